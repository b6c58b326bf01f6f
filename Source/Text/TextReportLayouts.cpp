/*
 * Turns the meta items of a text comparison into rendered rows or output lines, in side by side,
 * interleaved, summary, patch, CSV statistics and XML form. The shared base layouter turns text
 * segments into strings and cells and picks their colours and stylesheet names; the layouts below
 * it decide which items to show and in what order. Items are borrowed from the meta report by
 * index and handed back with Release, so a reference or pointer to one is good only while it is
 * held. Comparison-wide data such as counts and file dates is read from a summary item at the end
 * of the list, and walks over the rows stop there. For the CSV and XML forms the multi header, the
 * per-file parts and the multi footer must run in that order, as they share totals or nest
 * elements.
 */
#include "TextReportLayouts.h"

#include "DvGeneralPrefs.h"
#include "DvMetaReport.h"
#include "DvPrefs.h"
#include "DvReport.h"
#include "DvReportRenderers.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"
#include "VtXML.h"

#include <algorithm>
#include <utility>

namespace {

constexpr TVtResourceString STextCsvSourceFile{"textreportlayouts.scsvsourcefile", "SourceFile"};
constexpr TVtResourceString STextCsvCompareFile{"textreportlayouts.scsvcomparefile", "CompareFile"};
constexpr TVtResourceString STextCsvIOriginal{"textreportlayouts.scsvioriginal", "IOriginal"};
constexpr TVtResourceString STextCsvIAdded{"textreportlayouts.scsviadded", "IAdded"};
constexpr TVtResourceString STextCsvIDeleted{"textreportlayouts.scsvideleted", "IDeleted"};
constexpr TVtResourceString STextCsvIChanged{"textreportlayouts.scsvichanged", "IChanged"};
constexpr TVtResourceString STextCsvUOriginal{"textreportlayouts.scsvuoriginal", "UOriginal"};
constexpr TVtResourceString STextCsvUAdded{"textreportlayouts.scsvuadded", "UAdded"};
constexpr TVtResourceString STextCsvUDeleted{"textreportlayouts.scsvudeleted", "UDeleted"};
constexpr TVtResourceString STextCsvUChanged{"textreportlayouts.scsvuchanged", "UChanged"};
constexpr TVtResourceString STextCsvSourceError{"textreportlayouts.scsvsourceerror", "SourceError"};
constexpr TVtResourceString STextCsvCompareError{"textreportlayouts.scsvcompareerror", "CompareError"};
constexpr TVtResourceString STextCsvError{"textreportlayouts.scsverror", "Error"};
constexpr TVtResourceString STextCsvTotal{"textreportlayouts.scsvtotal", "Total"};

constexpr std::string_view TextNoNewline = "\\ No newline at end of file";
// U+25A1, which the display text shows for a control character.
constexpr std::string_view TextControlBox = "\xE2\x96\xA1";

// The printed marker column, in inches: "<>" in the text body font and the
// cell's insets need more than a quarter inch, which prints it as "##".
constexpr double TextMarkerWidth = 0.375;

// Modified lines reuse the base class's two difference kinds, so the stylesheet methods below list
// only the Add and Del kinds themselves.
constexpr std::int32_t TextCellInsigMod = FileCellInsigDiff;
constexpr std::int32_t TextCellSigMod = FileCellSigDiff;

constexpr std::string_view TextMonoInsig = "background-color: #F0F0F0; ";
constexpr std::string_view TextMonoSig = "background-color: #E5E5E5; ";
constexpr std::string_view TextStrikeout = "text-decoration: line-through; ";

// Depends on the order of TFileStat: the status of a changed row must not come before
// statInsigLeft.
bool TextStatIsChange(TFileStat Stat) { return Stat >= statInsigLeft; }

// The two Diff statuses pass this test and TextStatIsRight alike, so a modified row is counted and
// printed once for each side.
bool TextStatIsLeft(TFileStat Stat)
{
  return Stat == statInsigLeft || Stat == statInsigDiff || Stat == statSigLeft || Stat == statSigDiff;
}

bool TextStatIsRight(TFileStat Stat)
{
  return Stat == statInsigRight || Stat == statInsigDiff || Stat == statSigRight || Stat == statSigDiff;
}

bool TextStatIsInsig(TFileStat Stat)
{
  return Stat == statInsigLeft || Stat == statInsigRight || Stat == statInsigDiff;
}

// A row a patch writes as context: both lines, no change.
bool TextIsContext(const TTextMetaItem& Item)
{
  return !Item.Missing[fsLeft] && !Item.Missing[fsRight] && !TextStatIsChange(Item.Stat);
}

// The default branch gives "same" to every status that is not one of the six changes.
std::string TextXMLStatus(TFileStat Stat)
{
  switch (Stat) {
    case statInsigLeft: return "leftsimilar";
    case statInsigRight: return "rightsimilar";
    case statInsigDiff: return "similar";
    case statSigLeft: return "leftorphan";
    case statSigRight: return "rightorphan";
    case statSigDiff: return "different";
    default: return "same";
  }
}

// Meta item Index of Meta, loaded for the caller's scope.
class TTextItemRef {
public:
  TTextItemRef(TMetaReport& Meta, std::int32_t Index) : FMeta(Meta), FIndex(Index), FItem(Meta.AddRef(Index)) {}
  // A copy would release the same item twice.
  TTextItemRef(const TTextItemRef&) = delete;
  TTextItemRef& operator=(const TTextItemRef&) = delete;
  ~TTextItemRef() { FMeta.Release(FIndex, false); }
  // Valid only while this object lives, as the destructor releases the item.
  TMetaItem& Item() const { return FItem; }

private:
  TMetaReport& FMeta;
  std::int32_t FIndex;
  TMetaItem& FItem;
};

}  // namespace

// ---------------------------------------------------------------------------
// Pieces of the file formats

void TTextPatchRange::Add(bool Present, std::int32_t LineNum)
{
  if (Present) {
    if (FCount == 0) FStart = LineNum;
    FLast = LineNum;
    ++FCount;
  } else if (!FSeen) {
    // A missing first row leaves its line number as the place of a still empty range. A later
    // present line overwrites it, because FCount is still 0 then.
    FStart = LineNum;
    FLast = LineNum;
  }
  FSeen = true;
}

std::string TTextPatchRange::NormalText() const
{
  return FCount > 1 ? std::to_string(FStart) + "," + std::to_string(FLast) : std::to_string(FLast);
}

// An empty range is written with its end before its start: placed at 4, it gives "5,4".
std::string TTextPatchRange::ContextText() const
{
  return FCount == 0 ? std::to_string(FStart + 1) + "," + std::to_string(FStart) : NormalText();
}

std::string TTextPatchRange::UnifiedText() const
{
  return FCount == 1 ? std::to_string(FStart) : std::to_string(FStart) + "," + std::to_string(FCount);
}

// Puts the name in quotes with C-style escapes only if it holds a control character or starts with
// a quote. A backslash alone does not cause quoting, but it is doubled once the name is quoted.
std::string TextPatchName(std::string_view Name)
{
  const std::string name = VtUtf8Escaped(Name);
  // The cast keeps UTF-8 bytes from 0x80 up out of the test; as a signed char they would be
  // negative and so count as less than 0x20.
  const auto control = [](char C) { return static_cast<unsigned char>(C) < 0x20 || C == 0x7F; };
  if (std::none_of(name.begin(), name.end(), control) && (name.empty() || name.front() != '"')) return name;
  std::string quoted = "\"";
  for (const char c : name) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\a': quoted += "\\a"; break;
      case '\b': quoted += "\\b"; break;
      case '\f': quoted += "\\f"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      case '\v': quoted += "\\v"; break;
      default:
        if (control(c)) {
          const auto b = static_cast<unsigned char>(c);
          quoted += '\\';
          // Three octal digits, high bits first: 0x1B gives 0, 3, 3 and is written as \033.
          quoted += static_cast<char>('0' + (b >> 6));
          quoted += static_cast<char>('0' + ((b >> 3) & 7));
          quoted += static_cast<char>('0' + (b & 7));
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

// Joins from the last value to the first, adding a comma only once the line holds something. Empty
// values at the end therefore leave no commas, while one in the middle does: a, empty, c gives
// "a,,c".
std::string TextCsvLine(const std::vector<std::string>& Values)
{
  std::string line;
  for (std::size_t i = Values.size(); i-- > 0;) {
    // Inner quotes are doubled before the outer ones are added, or the outer ones would be doubled
    // too.
    std::string value = VtStringReplace(Values[i], "\"", "\"\"", {rfReplaceAll});
    if (value.find_first_of(",\"\r\n") != std::string::npos) value = "\"" + value + "\"";
    if (!line.empty())
      line = value + "," + line;
    else
      line = std::move(value);
  }
  return line;
}

// Makes text fit for XML: malformed UTF-8 and control characters that XML does not allow become
// the replacement character, then the markup characters are encoded. Text with neither problem
// goes straight to the encoder without being rebuilt.
std::string TextXMLText(std::string_view Text)
{
  // Below 0x20, XML 1.0 allows just tab, line feed and carriage return.
  const auto invalid = [](char C) {
    const auto b = static_cast<unsigned char>(C);
    return b < 0x20 && b != '\t' && b != '\n' && b != '\r';
  };
  if (VtUtf8Valid(Text) && std::none_of(Text.begin(), Text.end(), invalid)) return VtXMLEncode(Text, '\0');
  std::string text;
  text.reserve(Text.size() + 8);
  const char* p = Text.data();
  const char* const end = p + Text.size();
  while (p < end) {
    const char32_t c = VtUtf8Next(p, end);
    // The range test has to come before the cast: U+0101 cut to one byte would be 0x01 and be
    // taken for a control character.
    VtUtf8Append(text, c == VtUtf8Bad || (c < 0x80 && invalid(static_cast<char>(c))) ? VtReplacementChar : c);
  }
  return VtXMLEncode(text, '\0');
}

// ---------------------------------------------------------------------------
// TTextLayouter

TTextLayouter::TTextLayouter(TReportState& AState)
    : TFileLayouter(AState), FUseOrphanColor(PrefsManager && GetDvPrefs().Bools(TDvPrefs::ipTextUseOrphanColor))
{}

// The cast is not checked at run time, so this layouter must be created with a TTextReportState.
TTextReportState& TTextLayouter::GetState() const { return static_cast<TTextReportState&>(State()); }

std::string TTextLayouter::GetSegStr(const TTextMetaSeg& Seg) const
{
  std::string text;
  AppendSegStr(text, Seg);
  return text;
}

std::string TTextLayouter::GetStr(const TTextMetaSegDynArray& Segs) const
{
  if (Segs.size() == 1) return GetSegStr(Segs.front());
  std::string text;
  for (const TTextMetaSeg& seg : Segs) text += GetSegStr(seg);
  return text;
}

// The output format picks the text: a printer gets the display text, HTML the display text with
// its control boxes turned into question marks, and plain text the raw string.
void TTextLayouter::AppendSegStr(std::string& Out, const TTextMetaSeg& Seg) const
{
  switch (State().OutputFormat()) {
    case ofPrinter: Out += Seg.DisplayStr; return;
    case ofHTML:
      // Searching first spares text without a box the replacement copy.
      if (Seg.DisplayStr.find(TextControlBox) == std::string::npos)
        Out += Seg.DisplayStr;
      else
        Out += VtStringReplace(Seg.DisplayStr, TextControlBox, "?", {rfReplaceAll});
      return;
    case ofPlainText: break;
  }
  Out += Seg.RawStr;
}

// Collects a run of plain segments in a buffer and writes it as one segment as soon as a segment
// comes that cannot join it. Styled and empty segments are added on their own, so their order
// against the plain text is kept.
void TTextLayouter::CellAddSegs(TRenderedCell& Cell, const TTextMetaSegDynArray& Segs, std::int32_t CellStyle) const
{
  // A page or a text file shows consecutive plain segments as it shows one
  // segment of their texts (the printer breaks lines between segments):
  // those become one, unless a line ending would join across them.
  const TOutputFormat format = State().OutputFormat();
  // A cell with a link or an image keeps its segments apart, and so does a printed page.
  const bool join = (format == ofHTML || format == ofPlainText) && Cell.Link.empty() && Cell.ImageIndex < 0 &&
                    Cell.LineImageCount == 0;
  std::string& plain = FPlainSegs;
  // The buffer is a member reused between calls, so text left from the last cell has to go first.
  plain.clear();
  for (const TTextMetaSeg& seg : Segs) {
    const std::string& own = format == ofPlainText ? seg.RawStr : seg.DisplayStr;
    if (join && seg.StyleIndex == 0 && !own.empty()) {
      // "a\r" followed by "\nb" stays as two segments, since joined they would read as one CR LF
      // ending instead of two.
      if (!(plain.ends_with('\r') && own.front() == '\n')) {
        AppendSegStr(plain, seg);
        continue;
      }
    }
    if (!plain.empty()) CellAddSeg(Cell, plain, 0);
    plain.clear();
    // A plain segment gets here only when it could not join the run before it, and it starts the
    // next run.
    if (join && seg.StyleIndex == 0 && !own.empty())
      AppendSegStr(plain, seg);
    else
      CellAddSeg(Cell, GetSegStr(seg), seg.StyleIndex);
  }
  if (!plain.empty()) CellAddSeg(Cell, plain, 0);
  // An empty segment list, as passed for a missing side, still yields one empty segment.
  if (Cell.Segs.empty()) CellAddSeg(Cell, "", 0);
  Cell.Kind = CellStyle;
}

// In colour, added and deleted lines share the row colour of their importance, and the strikeout
// tells them apart. In mono the base class decides.
TVtColorStyle TTextLayouter::CellColorStyles(std::int32_t Kind, bool Mono) const
{
  if (!Mono) {
    if (Kind == TextCellInsigAdd || Kind == TextCellInsigDel)
      return GetState().ColorStyles(TFileReportState::styleInsigDiffRow);
    if (Kind == TextCellSigAdd || Kind == TextCellSigDel)
      return GetState().ColorStyles(TFileReportState::styleSigDiffRow);
  }
  return TFileLayouter::CellColorStyles(Kind, Mono);
}

bool TTextLayouter::CellStrikeout(std::int32_t Kind) const
{
  return Kind == TextCellInsigDel || Kind == TextCellSigDel || TFileLayouter::CellStrikeout(Kind);
}

std::string TTextLayouter::HTMLCellNames(std::int32_t Kind) const
{
  const char* name = nullptr;
  switch (Kind) {
    case TextCellInsigMod: name = "ItemInsigMod"; break;
    case TextCellSigMod: name = "ItemSigMod"; break;
    case TextCellInsigAdd: name = "ItemInsigAdd"; break;
    case TextCellInsigDel: name = "ItemInsigDel"; break;
    case TextCellSigAdd: name = "ItemSigAdd"; break;
    case TextCellSigDel: name = "ItemSigDel"; break;
    default: return TFileLayouter::HTMLCellNames(Kind);
  }
  return GetState().ID() + name;
}

// Segment kinds from TextSegElementBase up stand for the report's elements: the base plus 2 is
// element 2. Lower kinds, kinds past the last element and a layouter without a report fall back to
// the base class.
std::string TTextLayouter::HTMLSegNames(std::int32_t Kind) const
{
  if (Kind < TextSegElementBase || !Report() || Kind - TextSegElementBase >= Report()->ElementCount())
    return TFileLayouter::HTMLSegNames(Kind);
  return GetState().ID() + "SegElement" + Report()->GetElements(Kind - TextSegElementBase).Name;
}

// Adds rules for the Add and Del kinds and for those elements marked as used.
// HTMLStylesheetReplace has to cover the same kinds, so a kind added here belongs there as well.
void TTextLayouter::HTMLStylesheetBuild(std::vector<std::string>& Lines)
{
  TFileLayouter::HTMLStylesheetBuild(Lines);
  HTMLCellBuild(TextCellInsigAdd, Lines, TextMonoInsig, "");
  HTMLCellBuild(TextCellInsigDel, Lines, TextMonoInsig, TextStrikeout);
  HTMLCellBuild(TextCellSigAdd, Lines, TextMonoSig, "");
  HTMLCellBuild(TextCellSigDel, Lines, TextMonoSig, TextStrikeout);
  if (Report())
    for (std::int32_t k = 0; k < Report()->ElementCount(); ++k)
      if (Report()->GetElements(k).Used) HTMLSegBuild(TextSegElementBase + k, Lines, "");
}

void TTextLayouter::HTMLStylesheetReplace(std::string& Line)
{
  TFileLayouter::HTMLStylesheetReplace(Line);
  for (const std::int32_t kind : {TextCellInsigAdd, TextCellInsigDel, TextCellSigAdd, TextCellSigDel})
    HTMLCellReplace(kind, Line);
  if (Report())
    for (std::int32_t k = 0; k < Report()->ElementCount(); ++k)
      if (Report()->GetElements(k).Used) HTMLSegReplace(TextSegElementBase + k, Line);
}

// Maps kinds to elements as HTMLSegNames does, but in mono gives up the element colours and asks
// the base class.
TVtColorStyle TTextLayouter::SegColorStyles(std::int32_t Kind, bool Mono) const
{
  if (Mono || Kind < TextSegElementBase || !Report() || Kind - TextSegElementBase >= Report()->ElementCount())
    return TFileLayouter::SegColorStyles(Kind, Mono);
  return Report()->GetElements(Kind - TextSegElementBase).ColorStyle;
}

// ---------------------------------------------------------------------------
// Side by side

TTextSideBySideLayouter::TTextSideBySideLayouter(TReportState& AState) : TTextLayouter(AState)
{
  const bool nums = State().IncludeNums();
  // The cells are laid out from left to right as they are added: left number, left text, marker,
  // right number, right text.
  for (const TFile2Side side : {fsLeft, fsRight}) {
    // RenderItem writes a number only where FNum holds a cell index of zero or more.
    if (nums) FNum[side] = AddNumCell(0.5, -1);
    FText[side] = AddBodyCell();
    if (side == fsLeft) FToken = AddBodyCell(caCenter, TextMarkerWidth, CellKindPlain, -1, false);
  }
  Normalize(GetFontRow(fBody));
}

// A gap becomes a gap row, and an item that is neither a gap nor a text row adds nothing here.
// Every text row fills the same body row object.
void TTextSideBySideLayouter::RenderItem(TMetaItem& Item, std::int32_t Index)
{
  TTextLayouter::RenderItem(Item, Index);
  if (dynamic_cast<const TTextMetaGap*>(&Item)) {
    RenderGap();
    return;
  }
  const auto* item = dynamic_cast<const TTextMetaItem*>(&Item);
  if (!item) return;
  const auto* first = dynamic_cast<const TTextMetaSectionFirstItem*>(item);
  TRenderedRow& row = GetFontRow(fBody);
  // The row still holds the line before; without this, the number of a missing side would show
  // that line's value.
  row.ClearSegs();
  row.SetTreatmentEx(first != nullptr, item->LastInSection, false);
  for (const TFile2Side side : {fsLeft, fsRight}) {
    TRenderedCell& text = row.GetCells(FText[side]);
    if (item->Missing[side]) {
      // The side without a line gets an empty cell in the unchanged style, and its number cell
      // stays blank.
      CellAddSegs(text, {}, FileCellSame);
      continue;
    }
    if (FNum[side] >= 0) CellAddSeg(row.GetCells(FNum[side]), std::to_string(item->LineNum[side]), 0);
    // Mostly both sides hold the same text: the right cell takes the left one's.
    if (side == fsRight && !item->Missing[fsLeft] && item->Segs[fsRight] == item->Segs[fsLeft]) {
      // Works because the loop fills the left cell first. Only the segments are copied, so the
      // cell kind has to be set separately.
      text.Segs = row.GetCells(FText[fsLeft]).Segs;
      text.Kind = StatCellStyle(item->Stat);
      continue;
    }
    CellAddSegs(text, item->Segs[side], StatCellStyle(item->Stat));
  }
  // Only the first row of a section carries the marker; the others get an empty one.
  CellAddSeg(row.GetCells(FToken), first ? StatToTokenStr(first->SectionKind) : std::string(), 0);
  Render(row);
}

// ---------------------------------------------------------------------------
// Interleaved

TTextInterleavedLayouter::TTextInterleavedLayouter(TReportState& AState) : TTextLayouter(AState)
{
  // The order of these cells must match the indexes that CiNum and CiText give: the two numbers,
  // then the text.
  AddNumCell(0.5, -1);
  AddNumCell(0.5, -1);
  AddBodyCell();
  Normalize(GetFontRow(fBody));
}

// Runs over the items twice. The first pass groups them into sections and counts the changed lines
// of each side; the second writes a changed section as its left lines followed by its right lines,
// which needs both counts beforehand.
void TTextInterleavedLayouter::RenderBody()
{
  TMetaReport* meta = Meta();
  if (!meta) return;
  // Keeps item indexes rather than pointers, as each item is released again before the next one is
  // read.
  struct TSection {
    bool GapAfter = false;
    bool Diff = false;
    std::int32_t LeftCount = 0, RightCount = 0;
    std::int32_t First = 0, Last = 0;
  };
  std::vector<TSection> sections;
  for (std::int32_t index = 0; index < meta->Count(); ++index) {
    if (Report()) Report()->CheckForCancel();
    const TTextItemRef ref(*meta, index);
    if (dynamic_cast<const TTextMetaSummary*>(&ref.Item())) break;
    if (dynamic_cast<const TTextMetaGap*>(&ref.Item())) {
      // A gap before the first section is dropped, as there is no section to hang it on.
      if (!sections.empty()) sections.back().GapAfter = true;
      continue;
    }
    const auto* item = dynamic_cast<const TTextMetaItem*>(&ref.Item());
    if (!item) continue;
    // The first row opens a section even if it is not marked as a section's first item, so that
    // sections.back() exists below.
    if (dynamic_cast<const TTextMetaSectionFirstItem*>(item) || sections.empty())
      sections.push_back({false, TextStatIsChange(item->Stat), 0, 0, index, index});
    TSection& section = sections.back();
    section.Last = index;
    if (!section.Diff) continue;
    // Adds 0 or 1. A section with one left-only row and two modified rows ends with a LeftCount of
    // 3 and a RightCount of 2.
    section.LeftCount += TextStatIsLeft(item->Stat);
    section.RightCount += TextStatIsRight(item->Stat);
  }

  const TTextReportState& state = GetState();
  TRenderedRow& row = GetFontRow(fBody);
  // The cell style of a changed line of Side.
  const auto changeStyle = [&](TFile2Side Side, TFileStat Stat) {
    const bool insig = TextStatIsInsig(Stat);
    // The side that is the source counts as the old text, so its lines are struck out as deleted
    // and those of the other side are shown as added.
    const bool struck = Side == fsLeft ? state.LeftIsSrc() : state.RightIsSrc();
    // With no source side there is neither deletion nor addition, and both sides take the style of
    // the status.
    if (!state.LeftIsSrc() && !state.RightIsSrc()) return StatCellStyle(Stat);
    if (struck) return insig ? TextCellInsigDel : TextCellSigDel;
    return insig ? TextCellInsigAdd : TextCellSigAdd;
  };
  // Writes the changed lines of one side. k numbers the lines written, so that comparing it with
  // the count from the first pass finds the last one.
  const auto renderLines = [&](const TSection& Section, TFile2Side Side) {
    const std::int32_t count = Side == fsLeft ? Section.LeftCount : Section.RightCount;
    std::int32_t k = 0;
    for (std::int32_t index = Section.First; index <= Section.Last; ++index) {
      if (Report()) Report()->CheckForCancel();
      const TTextItemRef ref(*meta, index);
      const auto* item = dynamic_cast<const TTextMetaItem*>(&ref.Item());
      if (!item || !(Side == fsLeft ? TextStatIsLeft(item->Stat) : TextStatIsRight(item->Stat))) continue;
      ++k;
      row.ClearSegs();
      // Left and right lines form one block: the right side opens it only when there are no left
      // lines, and left rows are told when right lines follow. With 2 left and 1 right, only the
      // first left row passes true as its first argument.
      if (Side == fsLeft)
        row.SetTreatmentEx(k == 1, k == count, Section.RightCount > 0);
      else
        row.SetTreatmentEx(k == 1 && Section.LeftCount == 0, k == count, false);
      CellAddSeg(row.GetCells(CiNum(Side)), std::to_string(item->LineNum[Side]), 0);
      CellAddSegs(row.GetCells(CiText), item->Segs[Side], changeStyle(Side, item->Stat));
      Render(row);
    }
  };

  for (const TSection& section : sections) {
    if (section.Diff) {
      if (section.LeftCount > 0) renderLines(section, fsLeft);
      if (section.RightCount > 0) renderLines(section, fsRight);
    } else {
      for (std::int32_t index = section.First; index <= section.Last; ++index) {
        if (Report()) Report()->CheckForCancel();
        const TTextItemRef ref(*meta, index);
        const auto* item = dynamic_cast<const TTextMetaItem*>(&ref.Item());
        if (!item) continue;
        row.ClearSegs();
        row.SetTreatmentEx(dynamic_cast<const TTextMetaSectionFirstItem*>(item) != nullptr, item->LastInSection, false);
        // A missing side or a line number of zero leaves the number cell blank.
        for (const TFile2Side side : {fsLeft, fsRight})
          if (!item->Missing[side] && item->LineNum[side] != 0)
            CellAddSeg(row.GetCells(CiNum(side)), std::to_string(item->LineNum[side]), 0);
        // Both numbers share one text, and the right side's is the one shown.
        CellAddSegs(row.GetCells(CiText), item->Segs[fsRight], FileCellSame);
        Render(row);
      }
    }
    // Written after both halves of a changed section, never between them.
    if (section.GapAfter) RenderGap();
  }
}

// ---------------------------------------------------------------------------
// Summary

TTextSummaryLayouter::TTextSummaryLayouter(TReportState& AState) : TTextLayouter(AState)
{
  AddBodyCell();
  Normalize(GetFontRow(fBody));
}

// Counts rows by status, then writes a line for each status that occurs, in enum order, and after
// them the number of changed sections.
void TTextSummaryLayouter::RenderBody()
{
  TMetaReport* meta = Meta();
  if (!meta) return;
  // Indexed by status, so statSigDiff must stay the highest value of TFileStat.
  std::array<std::int64_t, statSigDiff + 1> counts{};
  std::int64_t sections = 0;
  for (std::int32_t index = 0; index < meta->Count(); ++index) {
    if (Report()) Report()->CheckForCancel();
    const TTextItemRef ref(*meta, index);
    if (dynamic_cast<const TTextMetaSummary*>(&ref.Item())) break;
    const auto* item = dynamic_cast<const TTextMetaItem*>(&ref.Item());
    if (!item) continue;
    ++counts[item->Stat];
    // The status of its first row decides whether a section counts as a difference.
    if (dynamic_cast<const TTextMetaSectionFirstItem*>(item) && TextStatIsChange(item->Stat)) ++sections;
  }
  for (std::size_t stat = 0; stat < counts.size(); ++stat)
    if (counts[stat] > 0)
      RenderLine(Format(GetState().SummaryStr(static_cast<TFileStat>(stat), false), {counts[stat]}));
  // Without a changed section, the blank separator line is left out too.
  if (sections > 0) {
    RenderLine("");
    RenderLine(Format(VtLoadResString(STextReportDiffSections), {sections}));
  }
}

// ---------------------------------------------------------------------------
// File formats

TTextFileFormatLayouter::TTextFileFormatLayouter(TReportState& AState) : TTextLayouter(AState)
{
  AddBodyCell();
  Normalize(GetFontRow(fBody));
}

void TTextPatchLayouter::RenderHeader()
{
  RenderErrors();
  TMetaReport* meta = Meta();
  // The summary alone: no row differs, and diff writes nothing either.
  if (InBody() || !meta || meta->Count() < 2) return;
  const std::string left = TextPatchName(meta->LeftSpec);
  const std::string right = TextPatchName(meta->RightSpec);
  // The normal form has one command line with both names and no dates.
  if (GetState().PatchKind() == patchNormal) {
    RenderLine("diff -r " + left + " " + right);
    return;
  }
  std::array<std::string, 2> dates;
  {
    // The dates are copied out of the last item, so the block can release it before the header
    // lines are written.
    const TTextItemRef ref(*meta, meta->Count() - 1);
    if (const auto* summary = dynamic_cast<const TTextMetaSummary*>(&ref.Item())) dates = summary->Dates;
  }
  // The tab goes with the date: an empty date leaves the name alone on the line.
  const auto line = [](const char* Mark, const std::string& Name, const std::string& Date) {
    return Mark + Name + (Date.empty() ? std::string() : "\t" + Date);
  };
  const bool context = GetState().PatchKind() == patchContext;
  // The same mark means different sides: "---" stands for the left file in the unified form, but
  // for the right one in the context form.
  RenderLine(line(context ? "*** " : "--- ", left, dates[fsLeft]));
  RenderLine(line(context ? "--- " : "+++ ", right, dates[fsRight]));
}

// Gathers rows until an item that is not a row, such as a gap or the summary, and writes them as
// one hunk. The hunk is gone over several times, hence the pointers to loaded rows.
void TTextPatchLayouter::RenderBody()
{
  TMetaReport* meta = Meta();
  if (!meta) return;
  // The rows of the hunk being read stay loaded until it is written.
  std::vector<std::int32_t> loaded;
  std::vector<TTextMetaItem*> hunk;
  // The pointers in hunk are dropped together with the rows, as they must not outlive the release.
  const auto releaseAll = [&] {
    while (!loaded.empty()) {
      meta->Release(loaded.back(), false);
      loaded.pop_back();
    }
    hunk.clear();
  };
  // Also releases the rows if the method is left by an exception.
  const auto release = VtOnScopeExit(releaseAll);
  const auto flush = [&] {
    if (!hunk.empty()) RenderHunk(hunk);
    releaseAll();
  };
  for (std::int32_t index = 0; index < meta->Count(); ++index) {
    if (Report()) Report()->CheckForCancel();
    TMetaItem& item = meta->AddRef(index);
    // Noted for every item, not just for rows, so gaps and the summary are released as well.
    loaded.push_back(index);
    if (auto* row = dynamic_cast<TTextMetaItem*>(&item)) {
      hunk.push_back(row);
      continue;
    }
    // Has to be worked out before flush, which releases this item.
    const bool summary = dynamic_cast<const TTextMetaSummary*>(&item) != nullptr;
    flush();
    if (summary) break;
  }
  // Writes the last rows if no summary ended the loop; after a flush in the loop there is nothing
  // left to write.
  flush();
}

// Writes nothing when the side has no line, so callers can pass each row of a change for both
// sides.
void TTextPatchLayouter::RenderSide(const TTextMetaItem& Item, TFile2Side Side, std::string_view Prefix)
{
  if (Item.Missing[Side]) return;
  TVtLineEnding ending = Item.LineEnding[Side];
  // Taken before the ending is replaced. Only leNone brings the note about the missing newline;
  // leFake just gets a line feed.
  const bool noNewline = ending == leNone;
  if (ending == leNone || ending == leFake) ending = leLF;
  // A patch file holds the line as the file does, its ending included.
  if (TPlainTextRenderer* renderer = Report() ? Report()->GetPlainTextRenderer() : nullptr;
      renderer && !renderer->ToClipboard() && !Item.Bytes[Side].empty()) {
    std::string bytes(Prefix);
    bytes += Item.Bytes[Side];
    // Bytes ends with the file's own line ending, so one is added only where the line has none of
    // its own.
    if (Item.LineEnding[Side] == leNone || Item.LineEnding[Side] == leFake) bytes += '\n';
    renderer->WriteBytes(bytes);
    if (noNewline) RenderLine(TextNoNewline);
    return;
  }
  // Otherwise the line is built from its segments: for the clipboard, for a renderer that is not
  // plain text, or when the row has no bytes.
  std::string line(Prefix);
  line += GetStr(Item.Segs[Side]);
  RenderLine(LineRow(), line, ending);
  if (noNewline) RenderLine(TextNoNewline);
}

// Cuts surplus context off the end, splits the rows into changes while adding up their line
// ranges, then writes the hunk in the chosen patch form. It may shorten the caller's vector, but
// the rows dropped are still released through the caller's own index list.
void TTextPatchLayouter::RenderHunk(std::vector<TTextMetaItem*>& Items)
{
  const TFilePatchKind kind = GetState().PatchKind();
  // At most the context rows after the last change (the meta report keeps
  // all rows of an open countdown at the end of its range).
  const auto lastChange = std::find_if(Items.rbegin(), Items.rend(), [](const TTextMetaItem* I) { return !TextIsContext(*I); });
  // A hunk of nothing but context writes nothing.
  if (lastChange == Items.rend()) return;
  // The first part is the index of the last change plus one. With that change at index 5 and 3
  // context lines, 9 rows are kept; the normal form keeps 6, and a negative setting counts as 0.
  const std::size_t keep = static_cast<std::size_t>(Items.rend() - lastChange) +
                           (kind == patchNormal ? 0 : static_cast<std::size_t>(std::max(GetState().ContextLines(), 0)));
  // Only ever shortens: growing the vector would fill it with null pointers.
  if (Items.size() > keep) Items.resize(keep);

  // Each change: the rows from a changed row up to the next context row.
  struct TChange {
    // End is one past the last row, so First equal to End is an empty change.
    std::size_t First, End;
    TTextPatchRange Left, Right;
  };
  std::vector<TChange> changes;
  // These cover the whole hunk with its context, for the headers of the context and unified forms;
  // the ranges in TChange cover changed rows only.
  TTextPatchRange left, right;
  for (std::size_t i = 0; i < Items.size(); ++i) {
    const TTextMetaItem& item = *Items[i];
    // Missing rows are passed on too, as an empty range takes its place from them.
    left.Add(!item.Missing[fsLeft], item.LineNum[fsLeft]);
    right.Add(!item.Missing[fsRight], item.LineNum[fsRight]);
    if (TextIsContext(item)) continue;
    // A new change starts when the last one did not end right before this row. If rows 1, 2 and 4
    // are changed, the result is 1 to 3 and 4 to 5, ends excluded.
    if (changes.empty() || changes.back().End != i) changes.push_back({i, i, {}, {}});
    TChange& change = changes.back();
    change.End = i + 1;
    change.Left.Add(!item.Missing[fsLeft], item.LineNum[fsLeft]);
    change.Right.Add(!item.Missing[fsRight], item.LineNum[fsRight]);
  }

  switch (kind) {
    case patchNormal:
      for (const TChange& change : changes) {
        const char* command = change.Left.Count() == 0 ? "a" : change.Right.Count() == 0 ? "d" : "c";
        RenderLine(change.Left.NormalText() + command + change.Right.NormalText());
        for (std::size_t i = change.First; i < change.End; ++i) RenderSide(*Items[i], fsLeft, "< ");
        // The separator stands between two blocks of lines, so it is needed only when both exist.
        if (change.Left.Count() > 0 && change.Right.Count() > 0) RenderLine("---");
        for (std::size_t i = change.First; i < change.End; ++i) RenderSide(*Items[i], fsRight, "> ");
      }
      break;
    case patchContext: {
      RenderLine("***************");
      for (const TFile2Side side : {fsLeft, fsRight}) {
        const bool isLeft = side == fsLeft;
        const TTextPatchRange& range = isLeft ? left : right;
        RenderLine((isLeft ? "*** " : "--- ") + range.ContextText() + (isLeft ? " ****" : " ----"));
        // A side without changed lines prints just its range line, without repeating the context.
        const bool changed = std::any_of(changes.begin(), changes.end(), [&](const TChange& C) {
          return (isLeft ? C.Left : C.Right).Count() > 0;
        });
        if (!changed) continue;
        auto change = changes.begin();
        for (std::size_t i = 0; i < Items.size(); ++i) {
          while (change != changes.end() && change->End <= i) ++change;
          const bool inChange = change != changes.end() && change->First <= i;
          const char* prefix = "  ";
          // The other side of the same change decides: if it has lines too, this is a modification
          // and gets "!", otherwise "-" on the left or "+" on the right.
          if (inChange) prefix = (isLeft ? change->Right : change->Left).Count() > 0 ? "! " : isLeft ? "- " : "+ ";
          RenderSide(*Items[i], side, prefix);
        }
      }
      break;
    }
    case patchUnified: {
      RenderLine("@@ -" + left.UnifiedText() + " +" + right.UnifiedText() + " @@");
      // Lives outside the loop, so that after each change it stands on the context rows that
      // follow it.
      std::size_t i = 0;
      for (const TChange& change : changes) {
        for (; i < change.First; ++i) RenderSide(*Items[i], fsLeft, " ");
        // The rows of a change are gone over twice, so that its removed lines all come before its
        // added ones.
        for (i = change.First; i < change.End; ++i) RenderSide(*Items[i], fsLeft, "-");
        for (i = change.First; i < change.End; ++i) RenderSide(*Items[i], fsRight, "+");
      }
      // The context after the last change.
      for (; i < Items.size(); ++i) RenderSide(*Items[i], fsLeft, " ");
      break;
    }
  }
}

// CSV statistics

void TTextStatsLayouter::RenderMultiHeader()
{
  // Starts the sums for this report; RenderBody adds to them and RenderMultiFooter prints them.
  FTotals.fill(0);
  // These titles must stay in the order of the values in RenderBody: two names, four Sig counts,
  // four Insig counts, three errors.
  RenderCells({VtLoadResString(STextCsvSourceFile), VtLoadResString(STextCsvCompareFile),
               VtLoadResString(STextCsvIOriginal), VtLoadResString(STextCsvIAdded), VtLoadResString(STextCsvIDeleted),
               VtLoadResString(STextCsvIChanged), VtLoadResString(STextCsvUOriginal), VtLoadResString(STextCsvUAdded),
               VtLoadResString(STextCsvUDeleted), VtLoadResString(STextCsvUChanged),
               VtLoadResString(STextCsvSourceError), VtLoadResString(STextCsvCompareError),
               VtLoadResString(STextCsvError)});
}

// Reads just the last item, which holds the finished counts. If it is not a summary, the
// comparison gets no line.
void TTextStatsLayouter::RenderBody()
{
  TMetaReport* meta = Meta();
  if (!meta || meta->Count() == 0) return;
  const TTextItemRef ref(*meta, meta->Count() - 1);
  const auto* summary = dynamic_cast<const TTextMetaSummary*>(&ref.Item());
  if (!summary) return;
  const std::array<std::int32_t, 8> counts{summary->SigOrigCount,   summary->SigAddCount,   summary->SigDelCount,
                                           summary->SigModCount,    summary->InsigOrigCount, summary->InsigAddCount,
                                           summary->InsigDelCount, summary->InsigModCount};
  std::vector<std::string> values{VtUtf8Escaped(meta->LeftSpec), VtUtf8Escaped(meta->RightSpec)};
  for (const std::int32_t count : counts) values.push_back(std::to_string(count));
  for (const std::string* error : {&meta->LeftError, &meta->RightError, &meta->Error})
    values.push_back(VtUtf8Escaped(*error));
  RenderCells(values);
  // A measuring pass must not reach the totals, or the comparison would be counted more than once.
  if (Measuring()) return;
  for (std::size_t i = 0; i < counts.size(); ++i) FTotals[i] += counts[i];
}

void TTextStatsLayouter::RenderMultiFooter()
{
  // With a single comparison the totals would only repeat its line.
  if (!Report() || !Report()->Meta() || Report()->Meta()->Count() <= 1) return;
  // The empty second value keeps the sums under their own columns, as the total line has no second
  // name.
  std::vector<std::string> values{VtLoadResString(STextCsvTotal), ""};
  for (const std::int64_t total : FTotals) values.push_back(std::to_string(total));
  RenderCells(values);
}

// XML

std::string TTextXMLLayouter::TabStr(std::int32_t Level) const
{
  // A negative level would turn into a huge size in the cast.
  const auto level = static_cast<std::size_t>(std::max(Level, 0));
  // A printed page indents by two spaces a level, the other formats by one tab.
  return State().OutputFormat() == ofPrinter ? std::string(2 * level, ' ') : std::string(level, '\t');
}

void TTextXMLLayouter::RenderNode(std::int32_t Level, std::string_view Name, std::string_view Value,
                                  std::string_view Attrs)
{
  // Attrs goes out as given, so the caller supplies the leading space and any encoding. Value is
  // encoded here, and an empty one gives a self-closing element.
  std::string line = TabStr(Level) + "<" + std::string(Name) + std::string(Attrs);
  if (Value.empty())
    line += "/>";
  else
    line += ">" + TextXMLText(Value) + "</" + std::string(Name) + ">";
  RenderLine(line);
}

// Text may hold attributes after the name and is not encoded here; RenderNodeEnd takes the bare
// name.
void TTextXMLLayouter::RenderNodeBegin(std::int32_t Level, std::string_view Text)
{
  RenderLine(TabStr(Level) + "<" + std::string(Text) + ">");
}

void TTextXMLLayouter::RenderNodeEnd(std::int32_t Level, std::string_view Name)
{
  RenderLine(TabStr(Level) + "</" + std::string(Name) + ">");
}

// Opens the root element, which RenderMultiFooter closes. Without report data, the date and the
// paths come out empty.
void TTextXMLLayouter::RenderMultiHeader()
{
  const TMetaMultiReport* meta = Report() ? Report()->Meta() : nullptr;
  const std::string charset = Report() ? Report()->GetCharset() : std::string("UTF-8");
  RenderLine("<?xml version=\"1.0\" encoding=\"" + VtXMLEncode(charset, '"') + "\"?>");
  RenderNodeBegin(0, "dvreport created=\"" + TextXMLText(meta ? meta->Produced : std::string()) + "\"");
  RenderNode(1, "ltpath", meta ? VtUtf8Escaped(meta->LeftBase) : std::string(), "");
  RenderNode(1, "rtpath", meta ? VtUtf8Escaped(meta->RightBase) : std::string(), "");
}

// Opens the element of one comparison, which RenderFooter closes. Errors, mode and flags are
// written only where they apply, so a missing element means no error or the default.
void TTextXMLLayouter::RenderHeader()
{
  const TMetaReport* meta = Meta();
  if (InBody() || !meta) return;
  const TTextReportState& state = GetState();
  RenderNodeBegin(1, "filecomparison created=\"" + TextXMLText(meta->Produced) + "\"");
  RenderNode(2, "filename1", VtUtf8Escaped(meta->LeftSpec), "");
  RenderNode(2, "filename2", VtUtf8Escaped(meta->RightSpec), "");
  if (!meta->LeftError.empty()) RenderNode(2, "error1", VtUtf8Escaped(meta->LeftError), "");
  if (!meta->RightError.empty()) RenderNode(2, "error2", VtUtf8Escaped(meta->RightError), "");
  if (!meta->Error.empty()) RenderNode(2, "error", VtUtf8Escaped(meta->Error), "");
  if (state.DisplayFilter() != FileCompareFavShowConditions[favCompareAll])
    RenderNode(2, "mode", state.GetDisplayFilterName(nullptr), "");
  if (state.InsigIgnored()) RenderNode(2, "ignoreunimportant", "", "");
  if (state.SelectionOnly()) RenderNode(2, "justselection", "", "");
}

// Writes text rows only; gaps and the summary leave no trace in the XML.
void TTextXMLLayouter::RenderItem(TMetaItem& Item, std::int32_t /*Index*/)
{
  const auto* item = dynamic_cast<const TTextMetaItem*>(&Item);
  if (!item) return;
  RenderNodeBegin(2, "linecomp status=\"" + TextXMLStatus(item->Stat) + "\"");
  const auto id = [&](const char* Name, TFile2Side Side) {
    return std::string(Name) + "=\"" + std::to_string(item->LineNum[Side]) + "\"";
  };
  // A changed row gets a text element for each side that has a line, with that side's number. An
  // unchanged row gets a single one with both numbers and the left side's text.
  if (TextStatIsChange(item->Stat)) {
    for (const TFile2Side side : {fsLeft, fsRight})
      if (!item->Missing[side])
        RenderLine(TabStr(3) + "<text " + id(side == fsLeft ? "ltid" : "rtid", side) + ">" +
                   TextXMLText(GetStr(item->Segs[side])) + "</text>");
  } else {
    RenderNode(3, "text", GetStr(item->Segs[fsLeft]), " " + id("ltid", fsLeft) + " " + id("rtid", fsRight));
  }
  RenderNodeEnd(2, "linecomp");
}

// The closing tag comes before the base class footer, so that nothing from there lands inside the
// element.
void TTextXMLLayouter::RenderFooter()
{
  RenderNodeEnd(1, "filecomparison");
  TTextFileFormatLayouter::RenderFooter();
}

void TTextXMLLayouter::RenderMultiFooter() { RenderNodeEnd(0, "dvreport"); }

// ---------------------------------------------------------------------------

namespace {
// These objects are not used by name: constructing them at program start is what ties each layout
// value to the class that draws it.
const TTextLayouterRegistration TextSideBySideRegistration(layoutSideBySide, LayouterClassOf<TTextSideBySideLayouter>);
const TTextLayouterRegistration TextSummaryRegistration(layoutSummary, LayouterClassOf<TTextSummaryLayouter>);
const TTextLayouterRegistration TextInterleavedRegistration(layoutInterleaved, LayouterClassOf<TTextInterleavedLayouter>);
const TTextLayouterRegistration TextPatchRegistration(layoutPatch, LayouterClassOf<TTextPatchLayouter>);
const TTextLayouterRegistration TextStatsRegistration(layoutStats, LayouterClassOf<TTextStatsLayouter>);
const TTextLayouterRegistration TextXMLRegistration(layoutXML, LayouterClassOf<TTextXMLLayouter>);
}  // namespace
