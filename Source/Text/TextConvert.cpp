/*
 * Runs the converter that belongs to a text side's kind, from one stream into another, and tells
 * by its result whether the kind was handled. TextConvertLoad chooses by kind; its PDF branch
 * wraps an outside program in a tool document, loads the input through it and writes the resulting
 * text to the target. Form resources also have a way back, which takes the BinaryForm value that
 * loading set.
 */
#include "TextConvert.h"

#include "DvFileConvert.h"
#include "VtConvert.h"
#include "VtStreams.h"

#include <string>
#include <vector>

namespace {

// The PDF conversion's program on a private copy, its text on standard
// output.
class TTextPDFDocument : public TVtToolDocument {
public:
  // The template is split here without substitutions just to learn the program's name, its first
  // word; an empty template leaves the name empty. FProgram has to be filled before FTool, which
  // is built from its buffer.
  explicit TTextPDFDocument(std::string_view Command) : FCommand(Command)
  {
    const std::vector<std::string> argv = DvCmdTemplateArgv(FCommand, {});
    FProgram = argv.empty() ? std::string() : argv.front();
    FTool = {FProgram.c_str(), "poppler-utils", "PDF document", "document.pdf"};
  }

protected:
  const TTool& Tool() const override { return FTool; }
  std::vector<std::string> Arguments(const std::string& File) const override
  {
    // The first word is the program itself, already named in FTool, so it is dropped: "pdftotext
    // %s %t" leaves the file and "-".
    std::vector<std::string> argv = DvCmdTemplateArgv(FCommand, {{'s', File}, {'t', "-"}});
    if (!argv.empty()) argv.erase(argv.begin());
    return argv;
  }

private:
  std::string FCommand;
  std::string FProgram;
  TTool FTool{};
};

}  // namespace

void TextPDFToTextU(TStream& Input, TStream& Output, std::string_view Command)
{
  TTextPDFDocument document(Command);
  // The whole document is converted, wherever the caller left the stream's position.
  Input.SetPosition(0);
  document.LoadFromStream(Input);
  Output.WriteBuffer(document.Text().data(), static_cast<std::int64_t>(document.Text().size()));
}

bool TextConvertIsDFM(TTextConvertKind Kind)
{
  return Kind == convertDFM;
}

bool TextConvertIsDocument(TTextConvertKind Kind)
{
  switch (Kind) {
    case convertMSWord:
    case convertOpenOffice:
    case convertPalmDoc:
    case convertPDF:
    case convertRTF:
    case convertWordPerfect:
      return true;
    default:
      return false;
  }
}

bool TextConvertFixesCodePage(TTextConvertKind Kind)
{
  return Kind == convertDFM || TextConvertIsDocument(Kind);
}

// A converter without a result counts as success once it returns. BinaryForm is passed on for form
// resources alone; with other kinds it keeps the caller's value.
bool TextConvertLoad(TTextConvertKind Kind, TStream& Source, TStream& Target, bool& BinaryForm,
                     std::string_view PDFCommand)
{
  switch (Kind) {
    case convertDFM:
      return VtBinaryDFMToTextU(Source, Target, BinaryForm);
    case convertMSWord:
      return VtMSWordToTextU(Source, Target);
    case convertOpenOffice:
      VtOpenOfficeToTextU(Source, Target);
      return true;
    case convertPalmDoc:
      VtPalmDocToTextU(Source, Target);
      return true;
    case convertPDF:
      TextPDFToTextU(Source, Target, PDFCommand);
      return true;
    case convertRTF:
      return VtRTFToTextU(Source, Target);
    case convertSort:
      VtTextSort(Source, Target);
      return true;
    case convertWordPerfect:
      VtWordPerfectToTextU(Source, Target);
      return true;
    case convertXMLSort:
      VtXMLSort(Source, Target);
      return true;
    case convertXMLTidy:
      VtXMLTidy(Source, Target);
      return true;
    default:
      return false;
  }
}

void TextConvertSaveDFM(TStream& Source, TStream& Target, bool BinaryForm)
{
  VtTextToBinaryDFM(Source, Target, BinaryForm);
}
