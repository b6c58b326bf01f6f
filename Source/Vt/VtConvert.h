// Documents that are not plain text, turned into text the text comparison can
// load: form files, RTF, OpenDocument and Word documents, PalmDoc and
// WordPerfect files, sorted text and tidied XML.
//
// Every converter reads Input from its start and writes UTF-8 text to Output,
// except the text sort, which keeps the input's encoding. Those that answer a
// Boolean answer false when Input is not of their format (the caller then
// loads the file as it is); the others convert or raise.
//
// Word 97-2003, PalmDoc and WordPerfect documents are read by external tools
// (antiword, txt2pdbdoc, wpd2text) on a private copy of the input, each run
// from an argument list with a time limit and a cap on its output. A tool that
// is not installed raises EVtConvertError naming the package that brings it.
#pragma once

#include "VtClasses.h"
#include "VtConvertDFM.h"
#include "VtConvertRTF.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TStream;

// How a file format definition has its files converted before they are
// compared as text.
enum TTextConvertKind : std::uint8_t {
  convertNone,         // loaded as text
  convertApp,          // an external program the user named (not here)
  convertAppAnsi,      // the same, its output in the system code page
  convertDFM,          // VtBinaryDFMToTextU, saved back with VtTextToBinaryDFM
  convertMSWord,       // VtMSWordToTextU
  convertOpenOffice,   // VtOpenOfficeToTextU
  convertPalmDoc,      // VtPalmDocToTextU
  convertPDF,          // not here: the loader reports the file as not converted
  convertRTF,          // VtRTFToTextU
  convertSort,         // VtTextSort
  convertWordPerfect,  // VtWordPerfectToTextU
  convertXMLSort,      // VtXMLSort
  convertXMLTidy,      // VtXMLTidy
};

// A document that cannot be converted: damaged, of the wrong kind, or its
// tool is missing or failed.
VT_DECLARE_EXCEPTION(EVtConvertError, EVtException)

// The most a member of a document's zip container may expand to in memory.
inline constexpr std::int64_t ConvertMaxMemberBytes = 256LL << 20;
// The time an external tool gets, and the most output it may write.
inline constexpr std::chrono::seconds ConvertToolTimeLimit{120};
inline constexpr std::int64_t ConvertToolOutputLimit = 256LL << 20;

// ---------------------------------------------------------------------------
// Word processor documents

// A document reduced to its text: its lines, each ended by a line feed.
class TVtTextDocument {
public:
  TVtTextDocument() = default;
  TVtTextDocument(const TVtTextDocument&) = delete;
  TVtTextDocument& operator=(const TVtTextDocument&) = delete;
  virtual ~TVtTextDocument() = default;

  // Reads the document from the start of Stream; raises for a damaged one.
  virtual void LoadFromStream(TStream& Stream) = 0;
  const std::string& Text() const { return FText; }

protected:
  std::string FText;
};

using TVtTextDocumentClass = std::unique_ptr<TVtTextDocument> (*)();

// Word 2007 and later (a zip container of XML parts): the paragraphs of the
// main document part, one a line; tabs and line breaks of its runs are kept,
// deleted text and field codes are not.
class TVtMSWord2007Document : public TVtTextDocument {
public:
  void LoadFromStream(TStream& Stream) override;
  static std::unique_ptr<TVtTextDocument> Create() { return std::make_unique<TVtMSWord2007Document>(); }
};

// A document an external tool reads: the stream is copied into a private
// folder and the tool runs on the copy, from an argument list, within
// ConvertToolTimeLimit and ConvertToolOutputLimit. A missing tool, or one
// that fails, raises EVtConvertError (with what the tool said).
class TVtToolDocument : public TVtTextDocument {
public:
  void LoadFromStream(TStream& Stream) override;

protected:
  struct TTool {
    const char* Program;   // looked up in PATH
    const char* Package;   // the Debian package that brings it
    const char* Document;  // what it reads, for messages ("Word 97-2003 document")
    const char* FileName;  // the name of the private copy
  };
  virtual const TTool& Tool() const = 0;
  // The arguments after the program; File is the private copy.
  virtual std::vector<std::string> Arguments(const std::string& File) const = 0;
  // The document's text from the tool's output.
  virtual std::string TextOf(std::string Output) const { return Output; }
};

// Word 97-2003 (a compound document), through antiword.
class TVtMSWord97Document : public TVtToolDocument {
public:
  static std::unique_ptr<TVtTextDocument> Create() { return std::make_unique<TVtMSWord97Document>(); }

protected:
  const TTool& Tool() const override;
  std::vector<std::string> Arguments(const std::string& File) const override;
};

// PalmDoc, through txt2pdbdoc; text that is not UTF-8 is read as Windows Latin.
class TVtPalmDocDocument : public TVtToolDocument {
public:
  static std::unique_ptr<TVtTextDocument> Create() { return std::make_unique<TVtPalmDocDocument>(); }

protected:
  const TTool& Tool() const override;
  std::vector<std::string> Arguments(const std::string& File) const override;
  std::string TextOf(std::string Output) const override;
};

// WordPerfect, through wpd2text.
class TVtWordPerfectDocument : public TVtToolDocument {
public:
  static std::unique_ptr<TVtTextDocument> Create() { return std::make_unique<TVtWordPerfectDocument>(); }

protected:
  const TTool& Tool() const override;
  std::vector<std::string> Arguments(const std::string& File) const override;
};

// Creates a document of the class, loads it from Input and writes its text
// to Output.
void VtMSWBaseToTextU(TStream& Input, TStream& Output, TVtTextDocumentClass DocumentClass);

// A compound document: Word 97-2003; a zip container: Word 2007; anything
// else is read as RTF (false when it is not RTF either).
bool VtMSWordToTextU(TStream& Input, TStream& Output);
// The paragraphs and headings of an OpenDocument text, one a line.
void VtOpenOfficeToTextU(TStream& Input, TStream& Output);
void VtPalmDocToTextU(TStream& Input, TStream& Output);
void VtWordPerfectToTextU(TStream& Input, TStream& Output);

// ---------------------------------------------------------------------------
// Sorting and tidying

// The lines of Input in ascending order (locale-independent collation, case
// counts), in Input's encoding, each with its own ending; a last line without
// one gets the first ending of the input. Large inputs are sorted through
// temporary files.
void VtTextSort(TStream& Input, TStream& Output);
// The XML document on Input written back in the tree's own layout; sorted
// first when Sort is set.
void VtXMLTidyEx(TStream& Input, TStream& Output, bool Sort);
inline void VtXMLTidy(TStream& Input, TStream& Output) { VtXMLTidyEx(Input, Output, false); }
inline void VtXMLSort(TStream& Input, TStream& Output) { VtXMLTidyEx(Input, Output, true); }
