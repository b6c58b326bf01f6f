#include "TextConvert.h"

#include "VtConvert.h"
#include "VtStreams.h"

#include <string>
#include <vector>

namespace {

// pdftotext on a private copy, its text on standard output.
class TTextPDFDocument : public TVtToolDocument {
public:
  static std::unique_ptr<TVtTextDocument> Create() { return std::make_unique<TTextPDFDocument>(); }

protected:
  const TTool& Tool() const override
  {
    static const TTool tool{"pdftotext", "poppler-utils", "PDF document", "document.pdf"};
    return tool;
  }
  std::vector<std::string> Arguments(const std::string& File) const override
  {
    return {"-enc", "UTF-8", "-nopgbrk", File, "-"};
  }
};

}  // namespace

void TextPDFToTextU(TStream& Input, TStream& Output)
{
  VtMSWBaseToTextU(Input, Output, TTextPDFDocument::Create);
}

bool TextConvertIsDFM(std::int32_t Kind)
{
  return Kind == convertDFM;
}

bool TextConvertFixesCodePage(std::int32_t Kind)
{
  switch (Kind) {
    case convertDFM:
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

bool TextConvertLoad(std::int32_t Kind, TStream& Source, TStream& Target, bool& BinaryForm)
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
      TextPDFToTextU(Source, Target);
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
