/*
 * Turns the rows of a report into an HTML page or plain text and sends them to a file or the
 * clipboard. An output opens with WriteToFileBegin or WriteToClipboardBegin, takes the header,
 * rows, gaps and footer, and closes with WriteEnd; a file needs WriteCommit before that. File text
 * goes into a temporary file beside the target, which gets the target's name at the commit, so a
 * failed report leaves the old file in place. Both formats write through TFileRenderer::WriteLine,
 * which drops everything while the layouter is measuring and converts file text to the report's
 * code page.
 */
#include "DvReportRenderers.h"

#include "DvJobs.h"
#include "DvLog.h"
#include "DvMetaReport.h"
#include "DvReport.h"
#include "VtClipboard.h"
#include "VtCodePage.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtMainThread.h"
#include "VtStreams.h"
#include "VtUtf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <functional>
#include <mutex>
#include <utility>

namespace {

constexpr TVtResourceString SReportProduced{"dvreportrenderers.sproduced", "Produced:"};
constexpr TVtResourceString SReportLinkRefused{
    "dvreportrenderers.slinkrefused",
    "The report shows the address \"%s\" as text: only relative, file, http and https addresses are linked"};

constexpr std::int32_t ReportFileBufferSize = 64 * 1024;

// Text is bytes (names may be in any encoding): every byte that starts no
// well-formed sequence shows as U+FFFD.
std::string ReportValidUtf8(std::string_view Text)
{
  if (VtUtf8Valid(Text)) return std::string(Text);
  std::string result;
  result.reserve(Text.size() + 8);
  const char* p = Text.data();
  const char* end = p + Text.size();
  while (p < end) {
    // VtUtf8Next moves p itself; the loop ends only because p also advances past a bad byte.
    const char32_t c = VtUtf8Next(p, end);
    VtUtf8Append(result, c == VtUtf8Bad ? VtReplacementChar : c);
  }
  return result;
}

std::string ReportHTMLText(std::string_view Text)
{
  return VtHTMLEncode(ReportValidUtf8(Text));
}

// Part gets Text as VtHTMLEncode writes it, a character 0 as "<br>".
void ReportHTMLAppend(std::string& Part, std::string_view Text)
{
  // "from" marks the start of the text not copied yet, so plain runs are appended in one piece.
  // For "a<b" the loop appends "a" and "&lt;" and sets from to 2, and the last append adds "b".
  Part.reserve(Part.size() + Text.size() + 16);
  std::size_t from = 0;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    std::string_view with;
    switch (Text[i]) {
      case '<': with = "&lt;"; break;
      case '>': with = "&gt;"; break;
      case '"': with = "&quot;"; break;
      case '&': with = "&amp;"; break;
      case '\0': with = "<br>"; break;
      default: continue;
    }
    Part.append(Text.substr(from, i - from));
    Part.append(with);
    from = i + 1;
  }
  Part.append(Text.substr(from));
}

// The same of UTF-16 text, ASCII straight from its units.
void ReportHTMLAppend(std::string& Part, std::u16string_view Text)
{
  // Unlike the byte version, this one replaces what Part held, so a caller can reuse one buffer
  // for many segments.
  Part.clear();
  std::size_t i = 0;
  for (; i < Text.size() && Text[i] < 0x80; ++i) {
    switch (Text[i]) {
      case u'<': Part += "&lt;"; break;
      case u'>': Part += "&gt;"; break;
      case u'"': Part += "&quot;"; break;
      case u'&': Part += "&amp;"; break;
      case u'\0': Part += "<br>"; break;
      default: Part += static_cast<char>(Text[i]);
    }
  }
  // From the first unit above 127 on, the rest is converted as a whole and escaped by the byte
  // version. No surrogate pair is split, as the unit before the cut is ASCII.
  if (i < Text.size()) ReportHTMLAppend(Part, VtUtf16ToUtf8(Text.substr(i)));
}

// Out gets Text with its runs of spaces as two passes of replacing "  " by
// "&nbsp; " leave them (a run of n spaces: n / 2 times "&nbsp; ", the last
// of them "&nbsp;&nbsp; " when n is odd; a single space stays), then
// " </span> " replaced by "&nbsp;</span> ".
void ReportHTMLSpaces(std::string_view Text, std::string& Out)
{
  // Text comes with its tags, so a tag has to be built with single spaces between its attributes;
  // a run of two would put "&nbsp;" inside the tag.
  constexpr std::string_view nbsp = "&nbsp; ";
  Out.clear();
  Out.reserve(Text.size() + Text.size() / 4);
  std::size_t from = 0;
  for (std::size_t at = Text.find("  "); at != std::string_view::npos; at = Text.find("  ", from)) {
    Out.append(Text.substr(from, at - from));
    std::size_t run = 2;
    while (at + run < Text.size() && Text[at + run] == ' ') ++run;
    // An odd run gives up one pair, which the three-space ending below takes over: 5 spaces are 2
    // - 1 = 1 pair plus the ending for 3, and 3 spaces are the ending alone.
    for (std::size_t k = run / 2 - run % 2; k > 0; --k) Out.append(nbsp);
    if (run % 2 != 0) Out.append("&nbsp;&nbsp; ");
    from = at + run;
  }
  Out.append(Text.substr(from));
  // Two spaces with a closing tag between them are no run for the loop above, yet a browser would
  // show them as one. This comes after the loop so that a run ending just before the tag is caught
  // too.
  if (Out.find(" </span> ") != std::string::npos)
    Out = VtStringReplace(std::move(Out), " </span> ", "&nbsp;</span> ", {rfReplaceAll});
}

bool ReportIsHexDigit(char C)
{
  return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
}

// An address as it may stand in an attribute: control characters, spaces,
// bytes above 127 and the characters that are never valid in a URL are
// percent-encoded, and so is a "%" that starts no escape (all of them when
// EncodePercent, for names that are not addresses yet).
std::string ReportPercentEncode(std::string_view S, bool EncodePercent)
{
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(S.size());
  for (std::size_t i = 0; i < S.size(); ++i) {
    // Unsigned, since a negative char would fail the range test for bytes above 127 and index
    // outside Hex.
    const auto byte = static_cast<unsigned char>(S[i]);
    bool encode = byte <= 0x20 || byte >= 0x7F;
    switch (byte) {
      case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}': encode = true; break;
      case '%':
        // "50%" becomes "50%25", while "a%20b" stays as it is unless EncodePercent is set, which
        // makes it "a%2520b".
        encode = EncodePercent || i + 2 >= S.size() || !ReportIsHexDigit(S[i + 1]) || !ReportIsHexDigit(S[i + 2]);
        break;
      default: break;
    }
    if (encode) {
      result += '%';
      result += Hex[byte >> 4];
      result += Hex[byte & 15];
    } else {
      result += S[i];
    }
  }
  return result;
}

// Whether an address may be linked: a relative reference (no scheme), or
// one of the schemes file, http and https. A scheme is a letter, then
// letters, digits, "+", "-" and ".", ended by ":" before any "/", "?" or "#".
bool ReportLinkAllowed(std::string_view URL)
{
  std::size_t i = 0;
  if (URL.empty() || !((URL[0] >= 'a' && URL[0] <= 'z') || (URL[0] >= 'A' && URL[0] <= 'Z'))) return true;
  while (i < URL.size()) {
    const char c = URL[i];
    const bool schemeChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                            c == '-' || c == '.';
    if (!schemeChar) break;
    ++i;
  }
  // The scan stops at the first character that cannot be in a scheme, so "a/b:c" is relative
  // although it has a colon. "C:\x" counts as having the scheme "c" and is refused.
  if (i == URL.size() || URL[i] != ':') return true;  // no scheme: relative
  std::string scheme(URL.substr(0, i));
  // Schemes compare without regard to case: "HTTP:" is accepted like "http:".
  for (char& c : scheme) c = VtAsciiLower(c);
  return scheme == "file" || scheme == "http" || scheme == "https";
}


// The folder of the style-sheet templates; empty: the executable's.
std::mutex ReportTemplateFolderLock;
// A local static is built on first use, so the folder can be set before the other globals of the
// program are ready. Callers hold ReportTemplateFolderLock while they use the reference.
std::string& ReportTemplateFolderValue()
{
  static std::string folder;
  return folder;
}

std::string ReportTemplateFolder()
{
  // The result is returned as a copy made under the lock, so a folder set meanwhile by another
  // thread cannot change it. It ends in a path delimiter, and the caller appends the file name
  // directly.
  const std::scoped_lock lock(ReportTemplateFolderLock);
  const std::string& folder = ReportTemplateFolderValue();
  return folder.empty() ? VtExePath() : VtIncludeTrailingPathDelimiter(folder);
}

}  // namespace

void DvSetReportTemplateFolder(const std::string& Folder)
{
  // Read each time an HTML header with an embedded style sheet is written, so a change applies
  // from the next such page on.
  const std::scoped_lock lock(ReportTemplateFolderLock);
  ReportTemplateFolderValue() = Folder;
}

// ---------------------------------------------------------------------------
// TRenderer

void TRenderer::MultiFooter()
{
  // A renderer without a layouter has no footer to write.
  if (FLayouter) FLayouter->RenderMultiFooter();
}

bool TRenderer::MultiHeader()
{
  return true;
}

TReportState& TRenderer::GetState() const
{
  return FReport.State();
}

// ---------------------------------------------------------------------------
// TFileRenderer

TFileRenderer::TFileRenderer(TDvReport& AReport) : TRenderer(AReport) {}

TFileRenderer::~TFileRenderer()
{
  // An output that was neither committed nor ended must not leave its temporary file behind.
  FFileStream.reset();
  if (!FTempName.empty()) unlink(FTempName.c_str());
}

void TFileRenderer::WriteToFileBegin(const std::string& AFileName)
{
  // A renderer can be used again: whatever an earlier output left uncommitted is dropped before
  // the new one starts.
  FFileStream.reset();
  if (!FTempName.empty()) unlink(FTempName.c_str());
  FTempName.clear();
  FFileName = AFileName;

  // The new file lies beside the target, so that it can take its name in one step.
  const std::string folder = VtExtractFilePath(AFileName);
  const std::string name = VtExtractFileName(AFileName);
  auto raise = [&AFileName](int Error) {
    throw EFCreateError("Unable to create file \"" + AFileName + "\": " + SysErrorMessage(Error));
  };
  // A path that ends in a delimiter names a folder, not a file.
  if (name.empty()) raise(EISDIR);
  const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) raise(errno);
  std::string tempName;
  const int fd = VtCreateSiblingTempAt(dir, name, tempName);
  // Saved at once, because close() may overwrite errno before the failure is reported.
  const int error = errno;
  close(dir);
  if (fd < 0) raise(error);
  // Set only once the file exists, so that WriteEnd and the destructor never delete a file this
  // renderer did not create. For "/out/a.html" the folder part is "/out/", delimiter included.
  FTempName = folder + tempName;
  FFileStream = std::make_unique<TVtBufferedStream>(std::make_unique<TVtOwnedHandleStream>(fd), ReportFileBufferSize);
}

void TFileRenderer::WriteToClipboardBegin()
{
  // This flag decides whether WriteEnd hands the lines over; WriteLine itself collects lines
  // whenever no file stream is open. The lines outlive WriteEnd, so they are cleared here.
  FToClipboard = true;
  FClipLines.Clear();
}

void TFileRenderer::WriteCommit()
{
  // Without an open file, as for the clipboard, there is nothing to commit.
  if (!FFileStream) return;
  // Both casts rely on WriteToFileBegin, which builds the stream as a buffer around a handle
  // stream. The flush has to come before fsync, which knows nothing of bytes still in the buffer.
  auto& buffered = static_cast<TVtBufferedStream&>(*FFileStream);
  buffered.Flush();
  const int fd = static_cast<THandleStream&>(buffered.Stream()).Handle();
  auto raise = [this](int Error) {
    throw EFCreateError("Unable to write file \"" + FFileName + "\": " + SysErrorMessage(Error));
  };
  struct stat target;
  // lstat looks at the name itself, so a symbolic link counts as an existing file even when what
  // it points to is gone.
  if (lstat(FFileName.c_str(), &target) == 0) {
    // An existing file: the new one takes its mode and owner and its place.
    if (fsync(fd) != 0) raise(errno);
    if (!VtReplaceFile(FFileName, FTempName, "")) raise(errno);
  } else {
    // Only a missing target leads to the plain rename; any other failure, such as a folder that
    // may not be searched, ends the commit.
    if (errno != ENOENT) raise(errno);
    // The new file gets the mode an ordinarily created one would have: with a umask of 022 that is
    // 0644. Its content is synced before the rename, so the name does not appear ahead of the
    // data.
    if (fchmod(fd, 0666 & ~VtProcessUmask()) != 0 || fsync(fd) != 0) raise(errno);
    if (rename(FTempName.c_str(), FFileName.c_str()) != 0) raise(errno);
  }
  // An empty name tells WriteEnd and the destructor that no temporary file is left. When the
  // commit raises, the name stays and they remove the file.
  FTempName.clear();
  FFileStream.reset();
}

// std::current_exception() is set inside a catch block, not during mere stack unwinding. To keep
// an incomplete report off the clipboard, a caller has to call this from its handler.
void TFileRenderer::WriteEnd()
{
  // Whatever the clipboard does, the output ends and an uncommitted file goes.
  struct TEnd {
    TFileRenderer& R;
    // Runs also when the clipboard hand-off throws. After a commit FTempName is empty, so the
    // finished file is not touched.
    ~TEnd()
    {
      R.FToClipboard = false;
      R.FFileName.clear();
      R.FFileStream.reset();
      if (!R.FTempName.empty()) unlink(R.FTempName.c_str());
      R.FTempName.clear();
    }
  } end{*this};
  // Called while a failure is being handled, the output is incomplete: the
  // clipboard keeps what it held.
  if (FToClipboard && !std::current_exception()) ClipboardHandOff();
}

void TFileRenderer::WriteLine(std::string_view Text, TVtLineEnding LineEnding)
{
  // The measuring pass runs the same rows through the renderer just to collect widths.
  if (Layouter() && Layouter()->Measuring()) return;
  if (FFileStream) {
    TVtCodePage codePage = Report().GetCodePage();
    VtDefToCodePage(codePage);
    // Valid UTF-8 for a UTF-8 file is written straight from the caller's memory, without building
    // a string.
    if (codePage == CP_UTF8 && VtUtf8Valid(Text)) {
      const std::string_view ending = SLineEnding[LineEnding];
      FFileStream->WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
      FFileStream->WriteBuffer(ending.data(), static_cast<std::int64_t>(ending.size()));
      return;
    }
    std::string line = ReportValidUtf8(Text);
    line += SLineEnding[LineEnding];
    if (codePage != CP_UTF8) {
      bool error = false;
      // The line ending is converted together with the text, so it too is right in code pages with
      // wider units. The error flag is not read: a character the code page lacks does not stop the
      // report.
      line = VtWideToAnsiStr(error, VtUtf8ToUtf16(line), codePage);
    }
    FFileStream->WriteBuffer(line.data(), static_cast<std::int64_t>(line.size()));
  } else {
    // LineEnding plays no part here, as the string list joins its lines itself.
    FClipLines.Add(ReportValidUtf8(Text));
  }
}

// For content that already has its final encoding: a file gets the bytes without conversion or
// added line ending, so the caller includes the ending.
void TFileRenderer::WriteBytes(std::string_view Bytes)
{
  if (Layouter() && Layouter()->Measuring()) return;
  if (FFileStream) {
    FFileStream->WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    return;
  }
  std::string_view text = Bytes;
  // The list supplies line breaks itself, so one trailing break is removed: "abc\r\n" is added as
  // "abc", and "abc\n\n" keeps its first "\n".
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.ends_with('\r')) text.remove_suffix(1);
  FClipLines.Add(ReportValidUtf8(text));
}

void TFileRenderer::WriteToClipboardSync()
{
  VtSetClipboardText(FClipLines.Text());
}

// The clipboard is set on the main thread. The function passed on holds this renderer's address,
// so the renderer must live until it has run.
void TFileRenderer::ClipboardHandOff()
{
  Report().RunOnMainThread([this] { WriteToClipboardSync(); });
}

// ---------------------------------------------------------------------------
// THTMLRenderer

namespace {

std::string_view AlignClass(TContentAlign Align)
{
  switch (Align) {
    case caLeft: return "AlignLeft";
    case caCenter: return "AlignCenter";
    case caRight: return "AlignRight";
    default: return {};  // caWrap
  }
}

void AddClass(std::string& Classes, std::string_view Name)
{
  // AlignClass gives an empty name for caWrap; skipping it here keeps stray spaces out of the
  // attribute.
  if (Name.empty()) return;
  if (!Classes.empty()) Classes += ' ';
  Classes += Name;
}

// The layouters whose style-sheet rules the page carries: every layout's,
// or the current one while the report has built none.
std::vector<TLayouter*> StyleLayouters(const TRenderer& Renderer)
{
  // The pointers are borrowed from the report's layouts and serve only while the header is being
  // written.
  std::vector<TLayouter*> result;
  for (const TReportLayout& layout : Renderer.Report().Layouts())
    if (layout.Layouter) result.push_back(layout.Layouter.get());
  if (result.empty() && Renderer.Layouter()) result.push_back(Renderer.Layouter());
  return result;
}

void BuiltInStyleSheet(std::vector<std::string>& Lines, bool HTMLWrap)
{
  static constexpr std::string_view Aligns[][2] = {
      {"AlignLeft", "text-align: left; "}, {"AlignCenter", "text-align: center; "}, {"AlignRight", "text-align: right; "}};
  for (const auto& align : Aligns) Lines.push_back("." + std::string(align[0]) + " { " + std::string(align[1]) + "}");
  // Despite its name the class turns wrapping off. CellClasses adds it to cells under the same
  // condition, so the two must change together.
  if (!HTMLWrap) Lines.emplace_back(".Wrap { white-space: nowrap; }");
  Lines.emplace_back("body { font-family: sans-serif; font-size: 11pt; }");
  Lines.emplace_back("img.AutoScale { max-width: 100%; max-height: 100%; }");
  Lines.emplace_back("td { vertical-align: top; padding-left: 4px; padding-right: 4px; }");
  Lines.emplace_back();
  Lines.emplace_back("tr.SectionGap td { font-size: 4px; border-left: none; border-top: none; border-bottom: 1px solid "
                     "Black; border-right: 1px solid Black; }");
  // The bottom border makes the difference: rows that end a section or stand alone have one, while
  // first and middle rows leave it out so that the section looks like one block.
  static constexpr std::string_view Closed =
      " td { border-left: none; border-top: none; border-bottom: 1px solid Black; border-right: 1px solid Black; }";
  static constexpr std::string_view Open = " td { border-left: none; border-top: none; border-right: 1px solid Black; }";
  static constexpr std::string_view Sub =
      " td { border-left: none; border-top: none; border-bottom: 1px solid Gray; border-right: 1px solid Black; }";
  static constexpr std::string_view Sections[][2] = {{"SectionAll", Closed},    {"SectionBegin", Open},
                                                     {"SectionEnd", Closed},    {"SectionMiddle", Open},
                                                     {"SubsectionAll", Sub},    {"SubsectionEnd", Sub}};
  for (const auto& section : Sections) Lines.push_back("tr." + std::string(section[0]) + std::string(section[1]));
}

}  // namespace

bool THTMLRenderer::MultiHeader()
{
  // A table left open by an earlier output would make the first row skip its table tag.
  FTableOpen = false;
  const TReportState& state = GetState();
  if (!ToClipboard()) WriteLine("<!DOCTYPE HTML>");
  WriteLine("<html>");
  WriteLine("<head>");
  // The named charset has to agree with the code page WriteLine converts to. The clipboard text
  // stays UTF-8, so it gets neither this line nor the document type.
  if (!ToClipboard())
    WriteLine("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + ReportHTMLText(Report().GetCharset()) +
              "\">");

  const TStyleKind styleKind = state.GetUseStyleKind();
  if (styleKind == skExternalCustom) {
    // A refused address leaves the page without any style sheet; the built-in one does not step
    // in.
    if (ReportLinkAllowed(state.StyleURL()))
      WriteLine("<link rel=\"stylesheet\" type=\"text/css\" href=\"" +
                VtHTMLEncode(ReportPercentEncode(state.StyleURL(), false)) + "\">");
    else
      LogRefusedLink(state.StyleURL());
  } else {
    std::vector<std::string> lines;
    const std::vector<TLayouter*> layouters = StyleLayouters(*this);
    const std::string templateName =
        ReportTemplateFolder() + (styleKind == skEmbeddedMono ? "HTMLMono" : "HTMLColor") + ".css";
    // The template file replaces the built-in rules completely. Layouters then fill in its lines
    // instead of adding rules of their own.
    if (VtFileExists(templateName)) {
      try {
        TVtStringList sheet;
        sheet.LoadFromFile(templateName);
        // A template ending in a line break has no empty line after it.
        if (sheet.Count() > 0 && sheet.Strings(sheet.Count() - 1).empty()) sheet.Delete(sheet.Count() - 1);
        for (int i = 0; i < sheet.Count(); ++i) {
          std::string line =
              VtStringReplace(sheet.Strings(i), "$WRAP$", state.HTMLWrap() ? "" : "white-space: nowrap; ");
          for (TLayouter* layouter : layouters) layouter->HTMLStylesheetReplace(line);
          lines.push_back(std::move(line));
        }
      } catch (...) {
        // A template that fails halfway must not leave part of a style sheet: the lines are
        // dropped and the page goes on without a style element.
        VtNotifyIfBadException();
        lines.clear();
      }
    } else {
      BuiltInStyleSheet(lines, state.HTMLWrap());
      for (TLayouter* layouter : layouters) layouter->HTMLStylesheetBuild(lines);
    }
    if (!lines.empty()) {
      WriteLine("<style>");
      for (const std::string& line : lines) WriteLine(line);
      WriteLine("</style>");
    }
  }

  // Encoded once here for both places it appears in, the title element and the first visible line.
  const std::string title = ReportHTMLText(state.GetUseTitle());
  WriteLine("<title>" + title + "</title>");
  WriteLine("</head>");
  WriteLine("<body>");
  if (ToClipboard()) WriteLine("<!--StartFragment-->");
  // SuppressTitle removes only the visible lines; the title element above is written in any case.
  if (!Layouter() || !Layouter()->SuppressTitle()) {
    WriteLine(title + "<br>");
    const TMetaMultiReport* meta = Report().Meta();
    WriteLine(VtLoadResString(SReportProduced) + " " + ReportHTMLText(meta ? meta->Produced : std::string()) + "<br>");
  }
  return true;
}

void THTMLRenderer::Row(TRenderedRow& Row)
{
  // Unlike the header, a row needs a layouter: there is no test for a missing one.
  TLayouter& layouter = *Layouter();
  // The cached class names come from one layouter, and another may name the same style or kind
  // differently, so a change empties both caches.
  if (&layouter != FNamesLayouter) {
    FSegNames.clear();
    FCellClasses.clear();
    FNamesLayouter = &layouter;
  }
  // The table opens with the first row that has a treatment. Normal rows before it are written as
  // plain lines ending in "<br>"; once it is open, normal rows become table rows too.
  if (!FTableOpen && Row.Treatment != rowNormal) {
    WriteLine("<table class=\"" + layouter.HTMLTableName() + "\" cellspacing=\"0\" cellpadding=\"0\">");
    FTableOpen = true;
  }
  if (FTableOpen) {
    FLineText.assign("<tr class=\"").append(RowTreatmentClass(Row.Treatment)).append("\">");
    WriteLine(FLineText);
  }
  const bool wrap = GetState().HTMLWrap();

  std::string& text = FCellText;
  std::string& part = FPartText;
  // Grows before the loop, never inside it, because the loop holds references to the elements. It
  // does not shrink, so later rows reuse the strings' memory.
  if (FCellLines.size() < static_cast<std::size_t>(Row.GetCount()))
    FCellLines.resize(static_cast<std::size_t>(Row.GetCount()));
  for (std::int32_t c = 0; c < Row.GetCount(); ++c) {
    const TRenderedCell& cell = Row.GetCells(c);
    std::string& line = FCellLines[static_cast<std::size_t>(c)];
    // A cell like an earlier one of the row (the two sides of an equal line) is written as that one.
    const auto same = [&cell](const TRenderedCell& Earlier) {
      return Earlier.Kind == cell.Kind && Earlier.Align == cell.Align && Earlier.Link.empty() && cell.Link.empty() &&
             Earlier.ImageIndex < 0 && cell.ImageIndex < 0 && Earlier.LineImageCount == 0 &&
             cell.LineImageCount == 0 && Earlier.Segs.size() == cell.Segs.size() &&
             std::equal(Earlier.Segs.begin(), Earlier.Segs.end(), cell.Segs.begin(),
                        [](const TRenderedSeg& A, const TRenderedSeg& B) { return A.Style == B.Style && A.Text == B.Text; });
    };
    std::int32_t earlier = 0;
    while (earlier < c && !same(Row.GetCells(earlier))) ++earlier;
    if (earlier < c) {
      // Entries below c were filled during this row, so the earlier cell's finished markup can be
      // copied even if that cell was a copy itself.
      line = FCellLines[static_cast<std::size_t>(earlier)];
      WriteLine(line);
      continue;
    }
    std::string link;
    if (!cell.Link.empty()) {
      // The link stays empty when the address is refused, and the cell's text is then written
      // without an anchor.
      if (ReportLinkAllowed(cell.Link))
        link = VtHTMLEncode(ReportPercentEncode(cell.Link, false));
      else
        LogRefusedLink(cell.Link);
    }
    text.clear();
    const std::int32_t segCount = cell.SegCount();
    for (std::int32_t s = 0; s < segCount; ++s) {
      const TRenderedSeg& seg = cell.Segs[static_cast<std::size_t>(s)];
      std::u16string_view rest = seg.Text;
      if (s == 0) {
        // The first LineImageCount characters of the first segment draw tree lines. With a count
        // of 3, "| +name" gives the images lineI, lineNone and lineT, then the text "name". The
        // count is limited to the segment's length.
        const std::size_t lineImages = std::min<std::size_t>(std::max(cell.LineImageCount, 0), rest.size());
        for (std::size_t i = 0; i < lineImages; ++i) {
          switch (rest[i]) {
            case u' ': text += ImageTag(ReportImageLineBase + lineNone); break;
            case u'|': text += ImageTag(ReportImageLineBase + lineI); break;
            case u'\\': text += ImageTag(ReportImageLineBase + lineL); break;
            case u'+': text += ImageTag(ReportImageLineBase + lineT); break;
            default: break;
          }
        }
        rest.remove_prefix(lineImages);
        if (cell.ImageIndex >= 0) text += ImageTag(cell.ImageIndex) + " ";
      }
      // Also guards front() and back() below, which need at least one character.
      if (rest.empty()) continue;
      // A line break inside a cell (character 0) breaks the line on the page too.
      ReportHTMLAppend(part, rest);
      // Browsers drop spaces at the edges of a cell, so the first and last become "&nbsp;". A cell
      // of one space is changed by the first line and no longer matches the second.
      if (s == 0 && part.front() == ' ') part.replace(0, 1, "&nbsp;");
      if (s == segCount - 1 && part.back() == ' ') part.replace(part.size() - 1, 1, "&nbsp;");
      // Spaces on both sides of an opening span would show as one: "a " followed by a styled " b"
      // becomes "a&nbsp;" and then the span. The closing side is handled in ReportHTMLSpaces.
      if (seg.Style != 0 && part.front() == ' ' && !text.empty() && text.back() == ' ')
        text.replace(text.size() - 1, 1, "&nbsp;");
      if (!link.empty()) {
        text += "<a href=\"";
        text += link;
        text += "\">";
      }
      if (seg.Style != 0) {
        text += "<span class=\"";
        text += SegNames(seg.Style);
        text += "\">";
        text += part;
        text += "</span>";
      } else {
        text += part;
      }
      if (!link.empty()) text += "</a>";
    }
    // Keeps an empty cell from collapsing, and with it its borders.
    if (text.empty()) text = "&nbsp;";
    if (FTableOpen) {
      const std::string& classes = CellClasses(cell.Kind, cell.Align, wrap);
      if (classes.empty())
        FLineText.assign("<td>");
      else
        FLineText.assign("<td class=\"").append(classes).append("\">");
      FLineText.append(text).append("</td>");
      // Swapping instead of copying lets both buffers keep their memory for the next cell.
      text.swap(FLineText);
    } else {
      // Without a table there are no columns, so this keeps neighbouring cells apart.
      text += " &nbsp;";
    }
    ReportHTMLSpaces(text, line);
    WriteLine(line);
  }
  // Gap spans its cell over this many columns.
  FLastRowCellCount = Row.GetCount();
  WriteLine(FTableOpen ? "</tr>" : "<br>");
}

// Looks a style up in a short list and asks the layouter only the first time. Row uses the
// reference at once, before a later call can add an entry.
const std::string& THTMLRenderer::SegNames(std::int32_t Style)
{
  for (const auto& [style, names] : FSegNames)
    if (style == Style) return names;
  return FSegNames.emplace_back(Style, Layouter()->HTMLSegNames(Style)).second;
}

// The combination of all three values is the key. Right alignment with wrapping off adds
// "AlignRight Wrap" to the names the layouter gives for the kind.
const std::string& THTMLRenderer::CellClasses(std::int32_t Kind, TContentAlign Align, bool Wrap)
{
  for (const TCellClasses& entry : FCellClasses)
    if (entry.Kind == Kind && entry.Align == Align && entry.Wrap == Wrap) return entry.Classes;
  std::string classes = Layouter()->HTMLCellNames(Kind);
  AddClass(classes, AlignClass(Align));
  if (!Wrap) AddClass(classes, "Wrap");
  return FCellClasses.emplace_back(TCellClasses{Kind, Align, Wrap, std::move(classes)}).Classes;
}

void THTMLRenderer::Gap()
{
  // An open table means Row has run, so the column count is set by then.
  if (FTableOpen)
    WriteLine("<tr class=\"SectionGap\"><td colspan=\"" + std::to_string(FLastRowCellCount) + "\">&nbsp;</td></tr>");
  else
    WriteLine("<br>");
}

void THTMLRenderer::MultiFooter()
{
  // The layouter's footer comes first, so that it lies inside the body and the clipboard fragment.
  TFileRenderer::MultiFooter();
  if (ToClipboard()) WriteLine("<!--EndFragment-->");
  WriteLine("</body>");
  WriteLine("</html>");
}

void THTMLRenderer::WriteEnd()
{
  TFileRenderer::WriteEnd();
}

void THTMLRenderer::WriteLine(std::string_view Text, TVtLineEnding LineEnding)
{
  // A soft hyphen shows as a hyphen.
  constexpr std::string_view softHyphen = "\xC2\xAD";
  // The search spares lines without a soft hyphen a copy. The replacement must happen here, while
  // the text is still UTF-8 and the two bytes mean this character.
  if (Text.find(softHyphen) == std::string_view::npos)
    TFileRenderer::WriteLine(Text, LineEnding);
  else
    TFileRenderer::WriteLine(VtStringReplace(std::string(Text), softHyphen, "-", {rfReplaceAll}), LineEnding);
}

void THTMLRenderer::TableEnd()
{
  // May be called when no table is open. Clearing the flag lets the next treated row start a new
  // table.
  if (!FTableOpen) return;
  WriteLine("</table>");
  FTableOpen = false;
}

void THTMLRenderer::WriteImagesSync()
{
  // Set before the work, so a folder that cannot be made is not tried again for each image tag.
  FImagesWritten = true;
  // The folder lies beside the report file. WriteEnd clears the file name, so images have to be
  // written before it.
  const std::string folder = VtExtractFilePath(FileName()) + VtLoadResString(SReportImagesFolder);
  if (!VtForceDirs(folder)) return;
  TDvReport& report = Report();
  for (std::int32_t i = 0; i < report.GetImageCount(); ++i) {
    const std::string name = report.GetImageNames(i);
    // An image is a file of that folder: a name that is no single file name is left out.
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
      continue;
    // An image without a bitmap gets no file, and ImageTag then gives it a size of 0 by 0.
    const std::string* png = report.GetImageBitmaps(i);
    if (!png) continue;
    TVtFixedMemoryStream stream(png->data(), static_cast<std::int64_t>(png->size()));
    VtSaveToFile(stream, folder + "/" + name + ".png");
  }
}

std::string THTMLRenderer::ImageTag(std::int32_t Index)
{
  // The first tag of a file report writes the whole set of images, so a report without images
  // makes no folder. Clipboard pages carry the tags but write no files.
  if (!FImagesWritten && !ToClipboard()) Report().RunOnMainThread([this] { WriteImagesSync(); });
  TDvReport& report = Report();
  std::string size;
  if (report.GetImageAutoScale(Index)) {
    size = "class=\"AutoScale\"";
  } else {
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (const std::string* png = report.GetImageBitmaps(Index)) DvPngSize(*png, width, height);
    size = Format("width=\"%d\" height=\"%d\"", {width, height});
  }
  // Names are not addresses yet, so each "%" is encoded: the file "a%20b.png" needs the address
  // "a%2520b.png", or the browser would look for "a b.png".
  return "<img src=\"" + VtHTMLEncode(ReportPercentEncode(VtLoadResString(SReportImagesFolder), true)) + "/" +
         VtHTMLEncode(ReportPercentEncode(report.GetImageNames(Index), true)) + ".png\" " + size + " alt=\"" +
         ReportHTMLText(report.GetImageCues(Index)) + "\" align=\"middle\">";
}

void THTMLRenderer::LogRefusedLink(std::string_view URL)
{
  // The warning needs a job's log; a report without one just shows the address as text.
  TReportJob* job = Report().Job();
  if (!job || !job->Context()) return;
  job->Context()->Log(Format(VtLoadResString(SReportLinkRefused), {VtUtf8Escaped(URL)}), lmtWarning);
}

// ---------------------------------------------------------------------------
// TPlainTextRenderer

bool TPlainTextRenderer::MultiHeader()
{
  if (!Layouter() || !Layouter()->SuppressTitle()) {
    WriteLine(GetState().GetUseTitle());
    const TMetaMultiReport* meta = Report().Meta();
    WriteLine(VtLoadResString(SReportProduced) + " " + (meta ? meta->Produced : std::string()));
  }
  return true;
}

void TPlainTextRenderer::Row(TRenderedRow& Row)
{
  const std::int32_t count = Row.GetCount();
  // The rows pass twice when columns are to line up: the measuring pass only records widths in the
  // cells and their header cells, and the writing pass pads to them.
  const bool measuring = Layouter() && Layouter()->Measuring();
  std::u16string line;
  for (std::int32_t c = 0; c < count; ++c) {
    TRenderedCell& cell = Row.GetCells(c);
    std::u16string text = cell.Text();
    // A line break inside a cell cannot break a column: it shows as a space.
    std::replace(text.begin(), text.end(), u'\0', u' ');
    const auto length = static_cast<std::int32_t>(text.size());
    // Widths count UTF-16 units and only ever grow.
    cell.MaxWidth = std::max(cell.MaxWidth, length);
    if (cell.HeaderCell) {
      // The header cell carries the column's width between rows. With a header of 4 and cells of 7
      // and 3, the header grows to 7 and the second cell is then padded by 4.
      const std::int32_t width = std::max(cell.MaxWidth, cell.HeaderCell->MaxWidth);
      cell.MaxWidth = width;
      cell.HeaderCell->MaxWidth = width;
    }
    if (measuring) continue;
    // A row with a single cell is free text: it is neither padded nor trimmed, and its width does
    // not matter to other columns here.
    if (count >= 2) {
      const std::int32_t pad = cell.MaxWidth - length;
      std::int32_t before = 0;
      // An odd rest goes to the right: a padding of 5 puts 2 spaces before centred text and 3
      // after it.
      if (cell.Align == caCenter) before = pad / 2;
      else if (cell.Align == caRight) before = pad;
      text.insert(0, static_cast<std::size_t>(before), u' ');
      text.append(static_cast<std::size_t>(pad - before), u' ');
      if (c < count - 1) text += u' ';
    }
    line += text;
  }
  if (!measuring) {
    // Removes the padding of the last columns, which would only leave spaces at the line's end.
    if (count >= 2) line = VtTrimRightW(std::move(line));
    WriteLine(VtUtf16ToUtf8(line), Row.LineEnding);
  }
  if (Row.Treatment == rowAll || Row.Treatment == rowEnd) {
    // One space between columns plus the column widths: widths 5 and 7 give 1 + 12 = 13 dashes. A
    // row without cells starts at -1, hence the limit to 0 below.
    std::int32_t width = count - 1;
    for (std::int32_t c = 0; c < count; ++c) width += Row.GetCells(c).MaxWidth;
    FLastRuleWidth = std::max(width, 0);
    WriteLine(std::string(static_cast<std::size_t>(FLastRuleWidth), '-'));
  }
}

void TPlainTextRenderer::Gap()
{
  // Repeats the width of the last rule, so the gap lines up with the section above it.
  WriteLine(std::string(static_cast<std::size_t>(std::max(FLastRuleWidth, 0)), '-'));
}

void TPlainTextRenderer::WriteEnd()
{
  TFileRenderer::WriteEnd();
}
