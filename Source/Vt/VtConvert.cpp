/*
 * Extracts plain UTF-8 text from word-processor documents, sorts the lines of a text and rewrites
 * XML. Zip-based formats are unpacked and their XML is read in memory, while the other document
 * classes run an external program on a temporary copy. Document text is gathered completely before
 * it is written, so a document that fails to load leaves Output without partial text. The sort
 * instead writes line by line as its sorted items arrive.
 */
#include "VtConvert.h"

#include "VtCodePage.h"
#include "VtFileAPI.h"
#include "VtFileAPIRun.h"
#include "VtFormat.h"
#include "VtLineParse.h"
#include "VtSort.h"
#include "VtStrProcsConvert.h"
#include "VtStreams.h"
#include "VtSysUtils.h"
#include "VtUtf8.h"
#include "VtXML.h"
#include "VtZipArchive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

void WriteText(TStream& Output, std::string_view Text)
{
  Output.WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
}

// An input shorter than the signature reads fewer bytes and answers false. The stream must be
// seekable: it is put back to its start afterwards, so the next test or reader sees the whole
// input.
bool StartsWith(TStream& Input, std::string_view Signature)
{
  std::string start(Signature.size(), '\0');
  Input.SetPosition(0);
  const bool result = Input.Read(start.data(), static_cast<std::int64_t>(start.size())) ==
                          static_cast<std::int64_t>(start.size()) && start == Signature;
  Input.SetPosition(0);
  return result;
}

constexpr std::string_view CompoundSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};
constexpr std::string_view ZipSignature{"PK\x03\x04", 4};

// ---------------------------------------------------------------------------
// External tools

// The most of a tool's error output that goes into a message.
constexpr std::int64_t ToolMessageLimit = 2000;

// Erases a tool's private folder on every way out.
struct TToolFolderGuard {
  // A reference, so the string must outlive the guard; declare it before the guard, as
  // LoadFromStream does.
  const std::string& Folder;
  ~TToolFolderGuard() { VtEraseDir(Folder); }
};

// ---------------------------------------------------------------------------
// Word 2007

// The local part of a qualified XML name.
std::string_view LocalName(std::string_view Name)
{
  // Both "w:p" and "p" give "p", so the parsers below work with whatever prefix a document binds
  // to the namespace.
  const std::size_t colon = Name.rfind(':');
  return colon == std::string_view::npos ? Name : Name.substr(colon + 1);
}

// The target of the package's main document relationship; empty when the
// package does not say.
class TOoxmlRelsParser : public TVtXMLParser {
public:
  using TVtXMLParser::TVtXMLParser;
  std::string Target;

protected:
  void AddElement(const std::string& Name, TVtXMLIDValDynArray& Attrs, bool) override
  {
    // The first matching relationship with a target wins; later ones are ignored.
    if (LocalName(Name) != "Relationship" || !Target.empty()) return;
    const std::string type = VtXMLAttrGetVal(Attrs, "Type");
    // Only the last 15 characters of the type are compared, so the URI in front of
    // "/officeDocument" may differ between packages.
    if (type.size() >= 15 && type.compare(type.size() - 15, 15, "/officeDocument") == 0)
      Target = VtXMLAttrGetVal(Attrs, "Target");
  }
};

// Collects the text of the paragraphs of a WordprocessingML document.
class TOoxmlTextParser : public TVtXMLParser {
public:
  using TVtXMLParser::TVtXMLParser;
  std::string Text;

protected:
  bool NormalizeDefault() override { return false; }

  void AddElement(const std::string& Name, TVtXMLIDValDynArray&, bool Empty) override
  {
    const std::string_view name = LocalName(Name);
    // An opened paragraph collects its text on the stack until its end tag. An empty element gets
    // no separate handling at the end, so its blank line is added at once.
    if (name == "p") {
      if (!Empty) FParagraphs.emplace_back();
      else Text += '\n';
    } else if (name == "r") {
      if (!Empty) ++FInRun;
    } else if (name == "t") {
      if (!Empty) FInText = true;
    } else if (FInRun > 0) {
      // These count only inside a run: in paragraph properties, "tab" defines a tab stop and is
      // not a character of the text.
      if (name == "tab") Append("\t");
      else if (name == "br" || name == "cr") LineBreak();
      else if (name == "noBreakHyphen") Append("-");
    }
  }

  void AddElementEnd(const std::string& Name) override
  {
    const std::string_view name = LocalName(Name);
    if (name == "p") {
      if (FParagraphs.empty()) return;
      Text += FParagraphs.back();
      Text += '\n';
      // The paragraph around a text box becomes the top of the stack again, so its remaining text
      // continues where it stopped.
      FParagraphs.pop_back();
    } else if (name == "r") {
      if (FInRun > 0) --FInRun;
    } else if (name == "t") {
      FInText = false;
    }
  }

  void Add(TVtXMLKind Kind, std::string, std::string Val) override
  {
    // Text outside a "t" element, such as the white space between tags, is dropped here.
    if (FInText && (Kind == xmlText || Kind == xmlData)) Append(Val);
  }

private:
  void Append(std::string_view S)
  {
    if (FParagraphs.empty()) FParagraphs.emplace_back();
    FParagraphs.back() += S;
  }
  // Moves what the innermost paragraph holds so far to Text and keeps the paragraph open: "a", a
  // break and "b" give "a\n" here and "b\n" at the end tag.
  void LineBreak()
  {
    if (FParagraphs.empty()) return;
    Text += FParagraphs.back();
    Text += '\n';
    FParagraphs.back().clear();
  }

  // The open paragraphs: a text box inside a paragraph holds paragraphs of
  // its own, which come out before the paragraph around them.
  std::vector<std::string> FParagraphs;
  // A count and not a flag, because a run can hold a text box with runs of its own; the end of an
  // inner run must not end the outer one.
  int FInRun = 0;
  bool FInText = false;
};

// ---------------------------------------------------------------------------
// OpenDocument

void ReplaceAll(std::string& S, std::string_view From, std::string_view To)
{
  // Works in one pass into a new string, so replaced text is not searched again. From must not be
  // empty, or the search would stay at the same position for ever.
  std::string result;
  std::size_t start = 0;
  for (std::size_t p; (p = S.find(From, start)) != std::string::npos; start = p + From.size()) {
    result.append(S, start, p - start);
    result.append(To);
  }
  // A match moves start past it, so 0 means that nothing was found and S can stay as it is.
  if (start == 0) return;
  result.append(S, start);
  S = std::move(result);
}

// Whether Content at Pos starts the tag Name (followed by a blank, "/" or ">").
bool OdfTagAt(std::string_view Content, std::size_t Pos, std::string_view Name)
{
  // Pos is the position after the "<". The character after the name is checked too, so "text:p"
  // does not match "text:page-number".
  if (Content.compare(Pos, Name.size(), Name) != 0) return false;
  const std::size_t after = Pos + Name.size();
  // strchr also finds the terminating null of its list, so a null byte in Content has to be
  // excluded separately.
  return after < Content.size() && std::strchr(" \t\r\n/>", Content[after]) && Content[after] != 0;
}

// The position of the "</Name>" that closes an element whose content starts
// at From, counting elements of the same name opened inside it; npos when
// there is none.
std::size_t OdfMatchingClose(std::string_view Content, std::size_t From, std::string_view Name)
{
  const std::string open = "<" + std::string(Name);
  const std::string close = "</" + std::string(Name) + ">";
  // With "a<text:p>b</text:p>c</text:p>" the inner opening tag raises depth to 1, the first
  // closing tag lowers it to 0, and the second is the answer.
  int depth = 0;
  for (std::size_t p = From; (p = Content.find('<', p)) != std::string_view::npos; ++p) {
    if (Content.compare(p, close.size(), close) == 0) {
      if (depth == 0) return p;
      --depth;
    } else if (OdfTagAt(Content, p + 1, Name)) {
      const std::size_t end = Content.find('>', p);
      if (end == std::string_view::npos) return std::string_view::npos;
      // A tag ending in "/>" has no closing tag, so counting it would make the search run past the
      // right one.
      if (Content[end - 1] != '/') ++depth;
    }
  }
  return std::string_view::npos;
}

// Drops every tag and keeps all text between them, including that of nested elements. A tag
// without ">" ends the text at that point.
std::string OdfParagraphText(std::string_view Inner)
{
  std::string text;
  for (std::size_t p = 0; p < Inner.size();) {
    const std::size_t lt = Inner.find('<', p);
    text.append(Inner.substr(p, lt == std::string_view::npos ? std::string_view::npos : lt - p));
    if (lt == std::string_view::npos) break;
    const std::size_t gt = Inner.find('>', lt);
    if (gt == std::string_view::npos) break;
    p = gt + 1;
  }
  ReplaceAll(text, "&quot;", "\"");
  ReplaceAll(text, "&apos;", "'");
  ReplaceAll(text, "&lt;", "<");
  ReplaceAll(text, "&gt;", ">");
  // The ampersand comes last: "&amp;lt;" must become "&lt;", and decoding it earlier would turn
  // that into "<".
  ReplaceAll(text, "&amp;", "&");
  return text;
}

// ---------------------------------------------------------------------------
// Text sort

class TVtTextSortList : public TVtSortList {
public:
  TVtTextSortList(TStream& Input, TStream& Output)
      : FReader(Input), FWriter(Output, FReader.GetCodePage())
  {
  }

  void Execute()
  {
    Run([this](void*, void* Item) {
      // A null item carries no line; it is the signal to flush the writer.
      if (!Item) {
        FWriter.Flush();
        return;
      }
      const TVtLine& line = *static_cast<TVtLine*>(Item);
      bool error = false;
      // The input's last line may have no ending but can sort before others, where it would run
      // into the next line. It then takes the first line's ending: "b\na" is written as "a\nb\n".
      if (line.Ending == leNone && FFirstEnding != leNone) FWriter.NextLine(error, {line.Text, FFirstEnding});
      else FWriter.NextLine(error, line);
      if (error) throw EVtException("A sorted line cannot be written in the text's encoding");
    });
  }

protected:
  void AssignItem(void* Dest, void* Source) override { *Line(Dest) = *Line(Source); }
  // Only the text counts; lines that differ just in their ending compare as equal.
  bool Bigger(void* A, void* B) override { return VtNSStringCompare(Line(A)->Text, Line(B)->Text, {}) > 0; }
  void CheckForCancel() override {}
  void* CreateItem() override { return new TVtLine; }
  void DestroyItem(void* Item) override { delete Line(Item); }
  void* GetNextItem() override
  {
    // A line without an ending was the last one, so nothing more is read. FStarted lets the first
    // call through, when FLine holds no line yet.
    if (FStarted && FLine.Ending == leNone) return nullptr;
    FStarted = true;
    FReader.NextLine(FLine);
    // Raises instead of going on, as text that did not decode could not be written back as it was.
    if (FReader.CodePageError) throw EVtException("The text holds bytes that its encoding cannot decode");
    if (FLine.GetIsEmpty()) return nullptr;
    if (FFirstEnding == leNone) FFirstEnding = FLine.Ending;
    // Every call hands out the same FLine, so its content is good only until the next call.
    return &FLine;
  }
  void LoadItem(void* Item, TStream& Stream) override
  {
    TVtLine& line = *Line(Item);
    line.Text = VtReadStrU(Stream);
    const std::int32_t ending = VtReadInt(Stream);
    // Checked before the cast, so a damaged stored item cannot produce a value outside the
    // enumeration. The reading order must match SaveItem.
    if (ending < leNone || ending > leFake) throw EReadError("Stream read error");
    line.Ending = static_cast<TVtLineEnding>(ending);
  }
  void SaveItem(void* Item, TStream& Stream) override
  {
    VtWriteStrU(Stream, Line(Item)->Text);
    VtWriteInt(Stream, Line(Item)->Ending);
  }

private:
  static TVtLine* Line(void* Item) { return static_cast<TVtLine*>(Item); }

  // Must stay declared before FWriter, whose initializer asks the reader for its code page;
  // members are constructed in order of declaration.
  TVtLineParser FReader;
  TVtLineWriter FWriter;
  TVtLine FLine;
  TVtLineEnding FFirstEnding = leNone;
  bool FStarted = false;
};

}  // namespace

// ---------------------------------------------------------------------------

void TVtMSWord2007Document::LoadFromStream(TStream& Stream)
{
  const std::unique_ptr<TVtZipArchive> zip = TVtZipArchive::CreateFromStream(Stream, "Word document");
  // The usual place of the main document, used when the package has no relationships or they name
  // no target.
  std::string part = "word/document.xml";
  bool hasRels = false;
  for (const TVtZipItem& item : zip->Items())
    if (item.Name == "_rels/.rels") hasRels = true;
  if (hasRels) {
    const std::string rels = zip->ExtractToString("_rels/.rels", ConvertMaxMemberBytes);
    TVtFixedMemoryStream relsStream(rels.data(), static_cast<std::int64_t>(rels.size()));
    TOoxmlRelsParser relsParser(&relsStream);
    relsParser.Execute();
    // A target may be written from the package root, as "/word/document.xml", while zip member
    // names have no leading slash.
    if (!relsParser.Target.empty()) part = relsParser.Target[0] == '/' ? relsParser.Target.substr(1) : relsParser.Target;
  }
  const std::string xml = zip->ExtractToString(part, ConvertMaxMemberBytes);
  TVtFixedMemoryStream xmlStream(xml.data(), static_cast<std::int64_t>(xml.size()));
  TOoxmlTextParser parser(&xmlStream);
  parser.Execute();
  // Set only after the parse has finished, so an exception leaves the previous FText in place.
  FText = std::move(parser.Text);
}

// Derived classes supply the program, its arguments and, through TextOf, the treatment of its
// output. The document is copied to a file in a new temporary folder, and the text is what the
// program prints on standard output.
void TVtToolDocument::LoadFromStream(TStream& Stream)
{
  const TTool& tool = Tool();
  // Looked up before anything is created, so a missing program costs no folder or copy, and the
  // message can name the package to install.
  const std::string program = VtWhich(tool.Program);
  if (program.empty())
    throw EVtConvertError(Format("Cannot read the %s: the program %s is not installed (Debian package %s)",
                                 {tool.Document, tool.Program, tool.Package}));
  const std::string folder = VtCreateTempDir();
  const TToolFolderGuard guard{folder};
  const std::string file = folder + "/" + tool.FileName;
  {
    // The block closes the copy before the program opens it. Mode 0600 lets only the user read the
    // document.
    TVtFileStream copy(file, fmCreate, 0600);
    VtStreamCopy(Stream, copy);
  }
  std::vector<std::string> argv{program};
  for (std::string& arg : Arguments(file)) argv.push_back(std::move(arg));
  TMemoryStream out, err;
  TVtConsoleRunOptions options;
  options.WorkDir = folder;
  options.StdOut = &out;
  options.StdErr = &err;
  options.TimeLimit = ConvertToolTimeLimit;
  options.OutputLimit = ConvertToolOutputLimit;
  try {
    VtRunConsoleArgv(argv, options);
  } catch (const EVtConsoleError& E) {
    // At most the first 2000 bytes of the error output are quoted. Trailing blanks are cut first,
    // so output of only line breaks counts as empty and adds nothing to the message.
    std::string said(static_cast<const char*>(err.Memory()),
                     static_cast<std::size_t>(std::min<std::int64_t>(err.Size(), ToolMessageLimit)));
    while (!said.empty() && std::strchr(" \t\r\n", said.back())) said.pop_back();
    throw EVtConvertError(Format("Cannot read the %s: %s%s", {tool.Document, E.Message(), said.empty() ? "" : "\n" + said}));
  }
  FText = TextOf(std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size())));
}

const TVtToolDocument::TTool& TVtMSWord97Document::Tool() const
{
  static const TTool tool{"antiword", "antiword", "Word 97-2003 document", "document.doc"};
  return tool;
}

std::vector<std::string> TVtMSWord97Document::Arguments(const std::string& File) const
{
  // Width 0 keeps each paragraph on one line instead of wrapping it, and the mapping file makes
  // the output UTF-8.
  return {"-m", "UTF-8.txt", "-w", "0", File};
}

const TVtToolDocument::TTool& TVtPalmDocDocument::Tool() const
{
  static const TTool tool{"txt2pdbdoc", "txt2pdbdoc", "PalmDoc document", "document.pdb"};
  return tool;
}

std::vector<std::string> TVtPalmDocDocument::Arguments(const std::string& File) const
{
  // With no output file named, the decoded text goes to standard output, where LoadFromStream
  // collects it.
  return {"-d", File};
}

std::string TVtPalmDocDocument::TextOf(std::string Output) const
{
  // Output that is valid UTF-8, which includes plain ASCII, is kept. Anything else is read as
  // 1252: a lone byte E9 hex is not valid UTF-8 and becomes U+00E9.
  if (VtUtf8Valid(Output)) return Output;
  bool error = false;
  return VtUtf16ToUtf8(VtAnsiToWideStr(error, Output, 1252));
}

const TVtToolDocument::TTool& TVtWordPerfectDocument::Tool() const
{
  static const TTool tool{"wpd2text", "libwpd-tools", "WordPerfect document", "document.wpd"};
  return tool;
}

std::vector<std::string> TVtWordPerfectDocument::Arguments(const std::string& File) const
{
  return {File};
}

void VtMSWBaseToTextU(TStream& Input, TStream& Output, TVtTextDocumentClass DocumentClass)
{
  // DocumentClass is a function that makes the document object, so one routine serves every
  // document class.
  const std::unique_ptr<TVtTextDocument> document = DocumentClass();
  Input.SetPosition(0);
  document->LoadFromStream(Input);
  WriteText(Output, document->Text());
}

bool VtMSWordToTextU(TStream& Input, TStream& Output)
{
  if (StartsWith(Input, CompoundSignature)) {
    VtMSWBaseToTextU(Input, Output, TVtMSWord97Document::Create);
    return true;
  }
  if (StartsWith(Input, ZipSignature)) {
    VtMSWBaseToTextU(Input, Output, TVtMSWord2007Document::Create);
    return true;
  }
  // Whatever has neither signature is tried as RTF, and that reader's answer becomes the result.
  // StartsWith has left the stream at its start.
  return VtRTFToTextU(Input, Output);
}

void VtOpenOfficeToTextU(TStream& Input, TStream& Output)
{
  Input.SetPosition(0);
  const std::unique_ptr<TVtZipArchive> zip = TVtZipArchive::CreateFromStream(Input, "OpenDocument file");
  std::string content = zip->ExtractToString("content.xml", ConvertMaxMemberBytes);
  TVtCodePage codePage = CP_UTF8;
  VtDetectXMLCodePage(content.data(), content.size(), codePage);
  // A code page of 0 becomes UTF-8 here, so such content skips the conversion below.
  VtDefToCodePage(codePage);
  if (codePage != CP_UTF8) {
    bool error = false;
    const std::u16string wide = VtAnsiToWideStr(error, content, codePage);
    // The error flag is also set when single characters were replaced, which is accepted. Only an
    // empty result from non-empty content means that nothing was converted; errno then gives the
    // reason, or EILSEQ if it is 0.
    if (error && wide.empty() && !content.empty()) RaiseLastOSError(errno ? errno : EILSEQ);
    content = VtUtf16ToUtf8(wide);
  }
  // Has to happen before the paragraphs are read, since OdfParagraphText would drop the tag and
  // join the two lines.
  ReplaceAll(content, "<text:line-break/>", "\n");

  std::string text;
  const std::string_view c(content);
  for (std::size_t p = 0; (p = c.find("<text:", p)) != std::string_view::npos;) {
    std::size_t nameEnd = p + 1;
    while (nameEnd < c.size() && !std::strchr(" \t\r\n/>", c[nameEnd])) ++nameEnd;
    const std::string_view name = c.substr(p + 1, nameEnd - p - 1);
    // Only the name of another element is skipped, not its content, so paragraphs inside lists or
    // sections are still found.
    if (name != "text:p" && name != "text:h") {
      p = nameEnd;
      continue;
    }
    const std::size_t gt = c.find('>', nameEnd);
    if (gt == std::string_view::npos) break;
    if (c[gt - 1] == '/') {
      text += '\n';
      p = gt + 1;
      continue;
    }
    // Paragraphs nested in this one belong to its text and do not get a line of their own.
    const std::size_t close = OdfMatchingClose(c, gt + 1, name);
    if (close == std::string_view::npos) break;
    text += OdfParagraphText(c.substr(gt + 1, close - gt - 1));
    text += '\n';
    // Goes on after the closing tag, whose "</" and ">" add 3 to the name: 9 characters for
    // "</text:p>". Nested paragraphs are thus not written twice.
    p = close + name.size() + 3;
  }
  WriteText(Output, text);
}

void VtPalmDocToTextU(TStream& Input, TStream& Output)
{
  VtMSWBaseToTextU(Input, Output, TVtPalmDocDocument::Create);
}

void VtWordPerfectToTextU(TStream& Input, TStream& Output)
{
  VtMSWBaseToTextU(Input, Output, TVtWordPerfectDocument::Create);
}

void VtTextSort(TStream& Input, TStream& Output)
{
  TVtTextSortList(Input, Output).Execute();
}

void VtXMLTidyEx(TStream& Input, TStream& Output, bool Sort)
{
  TVtXMLTree tree;
  // The whole input becomes a tree before anything is written, so an exception while loading
  // leaves Output untouched.
  tree.LoadFromStream(Input);
  if (Sort) tree.Sort();
  tree.SaveToStream(Output);
}
