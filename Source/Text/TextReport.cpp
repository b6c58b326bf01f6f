/*
 * Builds the stored form of a text comparison report and answers the layout questions of its
 * report state. BuildMetaReport makes a TTextMetaBuilder and runs it once: Run walks the map's
 * rows in order, hands each stretch to ReportRows or to CountRows, and adds the summary as the
 * last item. Both paths go through the same statistics, so hidden rows still reach the totals. An
 * item is held back until its successor is known, because only then can it be marked as the last
 * of its section. The Load and Save pairs must read and write the same fields in the same order.
 */
#include "TextReport.h"

#include "DvGeneralPrefs.h"
#include "DvMetaReport.h"
#include "DvReport.h"
#include "DvState.h"
#include "TextContent.h"
#include "TextFormat.h"
#include "TextMap.h"
#include "TextRules.h"
#include "TextSession.h"
#include "TextSessionState.h"
#include "VfsMain.h"
#include "VtCodePage.h"
#include "VtDateTime.h"
#include "VtException.h"
#include "VtStrProcsConvert.h"
#include "VtStreams.h"
#include "VtTime.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>

namespace {

// --- summary texts: two-way, then merge (one per statistic, statNo to statSigDiff)
constexpr TVtResourceString STextSumNo{"textreport.ssumno", "%d same line(s)"};
constexpr TVtResourceString STextSumIgnored{"textreport.ssumignored", "%d ignored difference line(s)"};
constexpr TVtResourceString STextSumInsigIgnored{"textreport.ssuminsigignored",
                                                 "%d ignored unimportant difference line(s)"};
constexpr TVtResourceString STextSumInsigLeft{"textreport.ssuminsigleft", "%d unimportant left orphan line(s)"};
constexpr TVtResourceString STextSumInsigRight{"textreport.ssuminsigright", "%d unimportant right orphan line(s)"};
constexpr TVtResourceString STextSumInsigDiff{"textreport.ssuminsigdiff", "%d unimportant difference line(s)"};
constexpr TVtResourceString STextSumSigLeft{"textreport.ssumsigleft", "%d important left orphan line(s)"};
constexpr TVtResourceString STextSumSigRight{"textreport.ssumsigright", "%d important right orphan line(s)"};
constexpr TVtResourceString STextSumSigDiff{"textreport.ssumsigdiff", "%d important difference line(s)"};

constexpr TVtResourceString STextMergeNo{"textreport.smergeno", "%d unchanged line(s)"};
constexpr TVtResourceString STextMergeIgnored{"textreport.smergeignored", "%d ignored change line(s)"};
constexpr TVtResourceString STextMergeInsigIgnored{"textreport.smergeinsigignored",
                                                   "%d ignored unimportant change line(s)"};
constexpr TVtResourceString STextMergeSameIgnored{"textreport.smergesameignored", "%d ignored same change line(s)"};
constexpr TVtResourceString STextMergeInsigLeft{"textreport.smergeinsigleft", "%d unimportant left change line(s)"};
constexpr TVtResourceString STextMergeInsigRight{"textreport.smergeinsigright",
                                                 "%d unimportant right change line(s)"};
constexpr TVtResourceString STextMergeInsigSame{"textreport.smergeinsigsame", "%d unimportant same change line(s)"};
constexpr TVtResourceString STextMergeInsigDiff{"textreport.smergeinsigdiff",
                                                "%d unimportant different change line(s)"};
constexpr TVtResourceString STextMergeSigLeft{"textreport.smergesigleft", "%d important left change line(s)"};
constexpr TVtResourceString STextMergeSigRight{"textreport.smergesigright", "%d important right change line(s)"};
constexpr TVtResourceString STextMergeSigLeftInsigRight{"textreport.smergesigleftinsigright",
                                                        "%d important left, unimportant right change line(s)"};
constexpr TVtResourceString STextMergeSigRightInsigLeft{"textreport.smergesigrightinsigleft",
                                                        "%d important right, unimportant left change line(s)"};
constexpr TVtResourceString STextMergeSigSame{"textreport.smergesigsame", "%d important same change line(s)"};
constexpr TVtResourceString STextMergeSigSimilar{"textreport.smergesigsimilar",
                                                 "%d important similar change line(s)"};
constexpr TVtResourceString STextMergeSigDiff{"textreport.smergesigdiff", "%d important different change line(s)"};

// Indexed by TFileStat, so the order must follow the enumeration. A null entry marks a statistic
// that has no two-way text, for which SummaryStr answers the empty text.
constexpr const TVtResourceString* TextSummaryTexts[] = {
    &STextSumNo,      &STextSumIgnored,    &STextSumInsigIgnored, nullptr, &STextSumInsigLeft,
    &STextSumInsigRight, nullptr,          &STextSumInsigDiff,    &STextSumSigLeft, &STextSumSigRight,
    nullptr,          nullptr,             nullptr,               nullptr, &STextSumSigDiff};
// The same indexes as in the two-way table, but without gaps: index 3, null above, is the ignored
// same change here.
constexpr const TVtResourceString* TextMergeSummaryTexts[] = {
    &STextMergeNo,          &STextMergeIgnored,       &STextMergeInsigIgnored,     &STextMergeSameIgnored,
    &STextMergeInsigLeft,   &STextMergeInsigRight,    &STextMergeInsigSame,        &STextMergeInsigDiff,
    &STextMergeSigLeft,     &STextMergeSigRight,      &STextMergeSigLeftInsigRight, &STextMergeSigRightInsigLeft,
    &STextMergeSigSame,     &STextMergeSigSimilar,    &STextMergeSigDiff};
// Catches a table that is too short or too long for the enumeration, but not two entries in the
// wrong order.
static_assert(std::size(TextSummaryTexts) == statSigDiff + 1 && std::size(TextMergeSummaryTexts) == statSigDiff + 1);

// The layouter classes by layout; constant-initialised, so the layouter
// units may register before or after this unit's statics.
constinit std::array<TLayouterClass, TextLayoutCount> TextLayouterClasses{};

constexpr TVtResourceString STextReportPatchFiles{"textreport.spatchfiles", "Patch files"};

// Used when the state is constructed while PrefsManager is null.
constexpr std::int32_t TextReportDefaultContextLines = 6;
constexpr std::int32_t TextReportDefaultTabSize = 8;
// What a control character other than a tab shows as.
constexpr char32_t TextReportControlPicture = 0x25A1;

// The section kind of a row's statistic.
TFileStat TextItemToSect(TFileStat Stat)
{
  // The importance of a one-sided or differing row is dropped: statInsigLeft and statSigLeft both
  // give statSigLeft. Ignored differences fall to the default and count as the same.
  switch (Stat) {
    case statInsigLeft:
    case statSigLeft: return statSigLeft;
    case statInsigRight:
    case statSigRight: return statSigRight;
    case statInsigDiff:
    case statSigDiff: return statSigDiff;
    default: return statNo;
  }
}

// The modification time of Entry as the summary writes it; empty without one.
std::string TextReportDate(IVfsEntry* Entry)
{
  if (!Entry) return {};
  // Entries hold local times at the current offset from UTC (VtUTCToLocalTime).
  const std::int64_t minutes = std::llround(OffsetFromUTC() * 24 * 60);
  // The sign is already in the text, so the digits are taken from the absolute value. An offset of
  // -5.5 hours is -330 minutes and becomes 330 here.
  const std::int64_t offset = minutes < 0 ? -minutes : minutes;
  std::string zone = minutes < 0 ? " -" : " +";
  // Hours first, then minutes, two digits each: 330 gives 5 and 30, so the zone reads " -0530".
  for (const std::int64_t part : {offset / 60 % 100, offset % 60}) {
    zone += static_cast<char>('0' + part / 10);
    zone += static_cast<char>('0' + part % 10);
  }
  return FormatDateTime("yyyy-mm-dd hh:nn:ss.000000000", Entry->LastModified(), FormatSettingsEn()) + zone;
}

// Segments in an item file: their count, then (when there are any) their
// display texts as one string, a string of nine bytes for each (display
// length and style, 32-bit little-endian, then 1 when its raw text is the
// display text, else 0), and the raw texts that differ.
constexpr std::size_t TextSegEntrySize = 9;

// Builds the value from the highest byte down. The cast to unsigned char keeps a byte of 0x80 or
// more from being sign-extended over the others. The bytes 2C 01 00 00 give 0x012C, which is 300.
std::int32_t TextSegEntryInt(const char* P)
{
  std::uint32_t value = 0;
  for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(P[k]);
  return static_cast<std::int32_t>(value);
}

// The inverse of TextSegEntryInt. Shifting the unsigned value makes negative numbers plain bit
// patterns: -1 is written as four FF bytes and reads back as -1.
void TextSegEntryPutInt(char* P, std::int32_t Value)
{
  const auto value = static_cast<std::uint32_t>(Value);
  for (int k = 0; k < 4; ++k) P[k] = static_cast<char>(value >> (8 * k) & 0xFF);
}

// Every length is checked before it is used, so damaged data ends in EMetaReportError and not in a
// read past a buffer.
void TextReadSegs(TStream& AStream, TTextMetaSegDynArray& Segs)
{
  const std::int32_t count = VtReadInt(AStream);
  if (count < 0) throw EMetaReportError("A text report item holds a negative segment count");
  Segs.clear();
  // TextWriteSegs stops after a count of 0, so no strings follow and reading on would take the
  // bytes of the next field.
  if (count == 0) return;
  const std::string display = VtReadStrU(AStream);
  const std::string entries = VtReadStrU(AStream);
  // Ties the table to the count before anything is reserved or walked: 3 segments need exactly 27
  // bytes. The loop below can then step nine bytes at a time without meeting a partial entry.
  if (entries.size() != static_cast<std::size_t>(count) * TextSegEntrySize)
    throw EMetaReportError("A text report item holds a damaged segment table");
  Segs.reserve(static_cast<std::size_t>(count));
  std::size_t at = 0;
  for (const char* entry = entries.data(); entry < entries.data() + entries.size(); entry += TextSegEntrySize) {
    TTextMetaSeg& seg = Segs.emplace_back();
    const std::int32_t length = TextSegEntryInt(entry);
    // The offset never passes the size of the display text, because each length is checked before
    // it is added, so this unsigned subtraction cannot wrap.
    if (length < 0 || static_cast<std::size_t>(length) > display.size() - at)
      throw EMetaReportError("A text report item holds a segment longer than its text");
    seg.DisplayStr.assign(display, at, static_cast<std::size_t>(length));
    at += static_cast<std::size_t>(length);
    seg.StyleIndex = TextSegEntryInt(entry + 4);
    // The differing raw texts follow both strings in segment order, so each one has to be read
    // from the stream just when its entry comes up.
    seg.RawStr = entry[8] != 0 ? seg.DisplayStr : VtReadStrU(AStream);
  }
}

// With a tab size of 8, the raw text "a", tab, "b" at column 0 shows as "a", seven spaces, "b".
// Its entry holds length 9 and flag 0, and the raw text follows later. A segment without control
// characters costs only its display bytes and one entry.
void TextWriteSegs(TStream& AStream, const TTextMetaSegDynArray& Segs)
{
  VtWriteInt(AStream, static_cast<std::int32_t>(Segs.size()));
  if (Segs.empty()) return;
  std::string display;
  std::string entries(Segs.size() * TextSegEntrySize, '\0');
  char* entry = entries.data();
  for (const TTextMetaSeg& seg : Segs) {
    display += seg.DisplayStr;
    TextSegEntryPutInt(entry, static_cast<std::int32_t>(seg.DisplayStr.size()));
    TextSegEntryPutInt(entry + 4, seg.StyleIndex);
    entry[8] = static_cast<char>(seg.RawStr == seg.DisplayStr ? 1 : 0);
    entry += TextSegEntrySize;
  }
  VtWriteStrU(AStream, display);
  VtWriteStrU(AStream, entries);
  // A second pass, because the reader needs the whole entry table before it can tell which raw
  // texts follow.
  for (const TTextMetaSeg& seg : Segs)
    if (seg.RawStr != seg.DisplayStr) VtWriteStrU(AStream, seg.RawStr);
}

// The range is checked before the cast, since a statistic serves as a table index and is compared
// by order elsewhere.
TFileStat TextReadStat(TStream& AStream)
{
  const std::int32_t value = VtReadInt(AStream);
  if (value < statNo || value > statSigDiff) throw EMetaReportError("A text report item holds an unknown statistic");
  return static_cast<TFileStat>(value);
}

// ---------------------------------------------------------------------------
// Building the meta report

class TTextMetaBuilder {
public:
  TTextMetaBuilder(TTextReportState& AState, IReportStateOwner* AReport, TMetaReport& AMeta, TTextSession& ASession);
  void Run();

private:
  void CheckForCancel()
  {
    if (FReport) FReport->CheckForCancel();
  }
  // Rows A to B: counted only, or reported (a new section at A).
  void CountRows(std::int32_t A, std::int32_t B);
  void ReportRows(std::int32_t A, std::int32_t B);
  // The row's statistic and missing sides, counted into the summary.
  void RowStats(std::int32_t Row, TFileStat& Stat, std::array<bool, 2>& Missing);
  // Item.Missing and Item.Stat must be set before the call; they decide which sides are read and
  // how their segments are styled.
  void RowData(std::int32_t Row, TTextMetaItem& Item);
  std::int32_t LineNumOf(TFile2Side Side, std::int32_t Row, bool Missing);
  // Line's text and ending in the code page List was read in; the first
  // line of a text that began with a byte-order mark gets the mark.
  std::string LineBytes(TFile2Side Side, TTextConLineList& List, const TVtLine& Line, bool First);
  TTextMetaSegDynArray SegsOf(TFile2Side Side, std::int32_t Row, TFileStat Stat);
  // The UTF-8 texts of the segments of Side's line in Row (GetSegStrsW's).
  std::vector<std::string> SegTexts(TFile2Side Side, std::int32_t Row);
  // Whether a token of Side's format can show a grammar element the report has.
  bool ShowsElements(TFile2Side Side);
  // The row's lines are equal, byte for byte, and so are their segments:
  // the right side's are the left side's.
  bool SameSegs(std::int32_t Row);
  // Closes the pending item as the last of its section.
  void AddLast();
  // Adds Item to the meta report (a section's first item with the current kind).
  void AddItem(std::unique_ptr<TTextMetaItem> Item);

  TTextReportState& FState;
  // Null when the owner is not a TDvReport. The run then cannot be cancelled and shows no grammar
  // elements.
  TDvReport* FReport;
  TMetaReport& FMeta;
  TTextSession& FSession;
  TTextMap& FMap;
  bool FInsigIgnored;
  bool FCompareEndings;
  // Only the layouts with colour styles show the grammar elements of same
  // rows; the others skip the tokens.
  bool FElementStyles;
  // The patch, statistics and summary layouts show no segment styles: a
  // line is one segment of its whole text, and no segments are computed.
  bool FLineText;
  // The patch layout: every line with its own bytes and ending.
  bool FOwnBytes;
  // Per side, for code pages other than UTF-8: the encoder of those bytes.
  std::array<std::unique_ptr<TVtAnsiEncoder>, 2> FEncoders;
  // Always above 0, since SegsOf divides by it.
  std::array<std::int32_t, 2> FTabSize{};
  // Per side: ShowsElements, once known.
  std::array<std::int8_t, 2> FShowsElements{-1, -1};
  // Filled by RowStats and CountRows during the run and moved into the meta report at its end, so
  // a builder can run only once.
  std::unique_ptr<TTextMetaSummary> FSummary = std::make_unique<TTextMetaSummary>();
  // The rows are counted and reported in order: their lines are read in one pass.
  TTextMapLinePass FLinePass;

  // The newest item, not yet in the meta report. It goes out through AddItem when another row of
  // its section follows, or through AddLast when its section ends.
  std::unique_ptr<TTextMetaItem> FPending;
  int FSectionFirst = -1;  // the index of the current section's first item
  TFileStat FSectionKind = statNo;
  TFileStat FWrittenKind = statNo;  // the kind last written into that item
  // Per side: the last row whose number is known (-1 for none) and that number.
  std::array<std::int32_t, 2> FLastRow{-1, -1};
  std::array<std::int32_t, 2> FLastNum{};
};

// FElementStyles reads FReport, so FReport has to stay declared before it: members are initialised
// in the order of declaration. The statistics layout never ignores unimportant differences, which
// matches HasInsigIgnored.
TTextMetaBuilder::TTextMetaBuilder(TTextReportState& AState, IReportStateOwner* AReport, TMetaReport& AMeta,
                                   TTextSession& ASession)
    : FState(AState), FReport(dynamic_cast<TDvReport*>(AReport)), FMeta(AMeta), FSession(ASession),
      FMap(ASession.GetMap()), FInsigIgnored(AState.InsigIgnored() && AState.GetLayout() != layoutStats),
      FCompareEndings(ASession.GetRules().CompareEndings()),
      FElementStyles(FReport && AState.UsesStyleKind(AState.GetLayout())),
      FLineText(AState.GetLayout() == layoutPatch || AState.GetLayout() == layoutStats ||
                AState.GetLayout() == layoutSummary),
      FOwnBytes(AState.GetLayout() == layoutPatch)
{
  // A side without a format, or with a tab size of 0 or less, gets the default of 8.
  for (TFile2Side side : {fsLeft, fsRight}) {
    const TTextFormat* format = ASession.GetFormats(side);
    FTabSize[side] = format && format->TabSize() > 0 ? format->TabSize() : TextReportDefaultTabSize;
    FSummary->Dates[side] = TextReportDate(ASession.GetEntry(side));
  }
}

// One pass over each range, in which p is the first row not yet handled. Take context 2, rows 0 to
// 19 and only row 10 shown. At row 10, rows 0 to 7 are counted and 8 to 9 reported. At row 11, row
// 10 is reported and the countdown starts at 4. At row 15 it reaches 0 and rows 11 to 12 are
// reported. After the loop, rows 13 to 19 are counted.
void TTextMetaBuilder::Run()
{
  // The show mask and the context rows.
  const std::int32_t layout = FState.GetLayout();
  TFileShowConditions mask;
  std::int32_t context = 0;
  if (layout == layoutSummary || layout == layoutStats) {
    mask = FileCompareFavShowConditions[favCompareAll];
  } else if (layout == layoutPatch) {
    mask = FileCompareFavShowConditions[favDiff];
    // A normal patch carries no context rows, whatever the state's setting is.
    if (FState.PatchKind() != patchNormal) context = FState.ContextLines();
  } else {
    mask = FState.DisplayFilter();
    // Context only makes sense around something else: when the filter shows nothing beyond
    // unmodified rows, no context is added.
    TFileShowConditions others = mask;
    others.Exclude(showNoMod);
    if (FState.ShowContext() && !others.Empty()) context = FState.ContextLines();
  }
  // A negative count would put the start of the leading context behind the shown row itself.
  if (context < 0) context = 0;

  // The closing row past both ends of file is left out.
  std::int32_t last = FMap.Count() - 1;
  // An empty map leaves last at -1. The range from 0 to -1 then handles no row, and the report
  // holds only its summary.
  if (last >= 0 && FMap.GetDezedaEOF(fsLeft, last) && FMap.GetDezedaEOF(fsRight, last)) --last;

  std::vector<TVtIntegerRange> ranges;
  // When only the selection is wanted but none is stored, the whole map is reported.
  const bool selectionOnly = FState.SelectionOnly() && FState.Selection();
  if (selectionOnly) {
    // The upper end is cut to the last reported row and the lower end is raised to 0 below. A
    // range wholly past the end becomes empty and does nothing.
    for (const TVtIntegerRange& range : FState.Selection()->Ranges)
      ranges.push_back({range.Low, std::min(range.High, last)});
  } else {
    ranges.push_back({0, last});
  }

  for (std::size_t r = 0; r < ranges.size(); ++r) {
    const std::int32_t first = std::max(ranges[r].Low, 0), end = ranges[r].High;
    std::int32_t p = first;  // the first row neither reported nor counted
    if (layout == layoutStats) {
      CountRows(p, end);
      continue;
    }
    bool inBlock = false;
    std::int32_t countdown = 0;
    for (std::int32_t d = first; d <= end; ++d) {
      const bool shown = mask.Contains(FMap.GetShowCondition(d, FInsigIgnored));
      // The start of a shown block. Rows since the last block are either split into hidden rows
      // and leading context, or reported as a whole when the two contexts touch.
      if (shown && !inBlock) {
        // A countdown still running means that at most twice the context lies between the blocks,
        // so the whole stretch is reported. With context 2, four rows between two blocks are all
        // shown, while five hide one.
        if (countdown == 0 && p < d - context) {
          // Nothing is pending before the first reported row of a range, so hidden rows at its
          // start add no gap. The section is closed first, since its last item must stand before
          // the gap.
          if (FPending) {
            AddLast();
            FMeta.Add(std::make_unique<TTextMetaGap>());
          }
          CountRows(p, d - context - 1);
          p = d - context;
        }
        // Reports the leading context, or everything since the previous block. The range is empty,
        // and nothing happens, when p is already d.
        ReportRows(p, d - 1);
        inBlock = true;
        countdown = 0;
        p = d;
      } else if (!shown && inBlock) {
        ReportRows(p, d - 1);
        inBlock = false;
        // Twice the context, since the rows after this block may be its trailing context and the
        // leading context of the next one. Which it is shows only once a further block begins or
        // the countdown ends.
        countdown = 2 * context;
        p = d;
      } else if (!shown && countdown > 0) {
        if (--countdown == 0) {
          // No block came near enough, so only the first half is trailing context; the other half
          // stays open until the next block or the end of the range.
          ReportRows(p, p + context - 1);
          p += context;
        }
      }
    }
    if (countdown < 1 && !inBlock)
      CountRows(p, end);
    else
      ReportRows(p, end);
    const bool pending = FPending != nullptr;
    // Closes the section at the end of the range, so no section spans two ranges and the next one
    // starts with nothing pending.
    if (pending) AddLast();
    if (selectionOnly && pending && r + 1 < ranges.size()) FMeta.Add(std::make_unique<TTextMetaGap>());
  }
  // Added after all ranges, when the counts are complete.
  FMeta.Add(std::move(FSummary));
}

// Changes the summary only and adds no item. Long stretches of equal rows take a short cut that
// gives the same counts as RowStats would row by row.
void TTextMetaBuilder::CountRows(std::int32_t A, std::int32_t B)
{
  TFileStat stat;
  std::array<bool, 2> missing;
  // Rows the same on every side hold a line on each, alike in importance: a
  // stretch of them counts its left lines at once (up to a bound, for the
  // list's lock; never the map's last row, which may hold only the files'
  // ends).
  constexpr std::int32_t stretchRows = 4096;
  const std::int32_t stretchEnd = FMap.Count() - 1;
  for (std::int32_t row = A; row <= B;) {
    CheckForCancel();
    // The end is exclusive, as is that of SameRowsEnd. With rows 0 to 9999 all equal in a larger
    // map, the stretches are 0 to 4095, 4096 to 8191 and 8192 to 9999, with a check for
    // cancellation before each.
    const std::int32_t end = std::min({FMap.SameRowsEnd(row), B + 1, stretchEnd, row + stretchRows});
    if (end > row + 1) {
      // CountSig takes the last row itself, hence end - 1. Equal rows raise only the two original
      // counts, so whatever is not important goes into the other one.
      const std::int32_t sig = FMap.CountSig(fsLeft, row, end - 1, FLinePass);
      FSummary->SigOrigCount += sig;
      FSummary->InsigOrigCount += end - row - sig;
      row = end;
      continue;
    }
    // Called for its effect on the summary; the statistic and the missing sides are not used here.
    RowStats(row, stat, missing);
    ++row;
  }
}

// The first row of a call always starts a section, so blocks and their context never share one,
// even where the map sees no transition.
void TTextMetaBuilder::ReportRows(std::int32_t A, std::int32_t B)
{
  for (std::int32_t row = A; row <= B; ++row) {
    CheckForCancel();
    TFileStat stat;
    std::array<bool, 2> missing;
    RowStats(row, stat, missing);
    const bool newSection = row == A || FMap.GetSectionTransition(row, FInsigIgnored);
    const TFileStat kind = TextItemToSect(stat);
    if (newSection) {
      // The old section has to be closed first: AddLast still needs its kind and first index, and
      // the count taken next must include its last item.
      if (FPending) AddLast();
      // The index the new item will get. This holds because the pending item is the next one added
      // to the meta report.
      FSectionFirst = FMeta.Count();
      FSectionKind = kind;
      FPending = std::make_unique<TTextMetaSectionFirstItem>();
    } else {
      // A section of mixed kinds becomes a difference: a statSigLeft row followed by a statNo row
      // gives statSigDiff. This comes before the pending item is added, so a first item still held
      // back goes out with the new kind.
      if (kind != FSectionKind) FSectionKind = statSigDiff;
      if (FPending) AddItem(std::move(FPending));
      FPending = std::make_unique<TTextMetaItem>();
    }
    FPending->Missing = missing;
    FPending->Stat = stat;
    RowData(row, *FPending);
  }
}

// Must run once for each row handled, since every call adds to the summary. The left side is the
// original: a line only on the right is added, one only on the left is deleted.
void TTextMetaBuilder::RowStats(std::int32_t Row, TFileStat& Stat, std::array<bool, 2>& Missing)
{
  Stat = FMap.GetStat(Row, FInsigIgnored);
  Missing = {FMap.GetMissing(fsLeft, Row), FMap.GetMissing(fsRight, Row)};
  TTextMetaSummary& sum = *FSummary;
  // A row without a line on either side counts nowhere.
  if (Missing[fsLeft] && Missing[fsRight]) return;
  if (Missing[fsLeft]) {
    ++(FMap.GetIsSig(fsRight, Row, FLinePass) ? sum.SigAddCount : sum.InsigAddCount);
    return;
  }
  const bool leftSig = FMap.GetIsSig(fsLeft, Row, FLinePass);
  // Every left line counts as original, whatever becomes of it. A deleted or modified line is
  // therefore also part of this total.
  ++(leftSig ? sum.SigOrigCount : sum.InsigOrigCount);
  if (Missing[fsRight]) {
    ++(leftSig ? sum.SigDelCount : sum.InsigDelCount);
    return;
  }
  // Equal lines hold important text alike.
  if (FMap.GetLeftToRightDiff(Row) == diffNo || FMap.GetIsSig(fsRight, Row, FLinePass) == leftSig) {
    // Only real differences count as modified. A row whose difference is ignored adds nothing
    // beyond its original line.
    if (Stat == statInsigDiff) ++sum.InsigModCount;
    else if (Stat == statSigDiff) ++sum.SigModCount;
  } else if (leftSig) {
    // The two lines differ in importance, so one modified count could not hold both. They count as
    // an important line deleted and an unimportant one added; the branch below is the reverse.
    ++sum.InsigAddCount;
    ++sum.SigDelCount;
  } else {
    ++sum.InsigDelCount;
    ++sum.SigAddCount;
  }
}

// The left side is handled first because the right one may copy its segments.
void TTextMetaBuilder::RowData(std::int32_t Row, TTextMetaItem& Item)
{
  for (TFile2Side side : {fsLeft, fsRight}) {
    const bool missing = Item.Missing[side];
    // Stands for a missing line, and for every line when endings are neither compared nor written
    // out.
    Item.LineEnding[side] = leLF;
    Item.LineNum[side] = LineNumOf(side, Row, missing);
    if ((FCompareEndings || FOwnBytes) && !missing)
      if (TTextConLineList* list = FMap.GetList(side)) {
        // Held until the ending and the bytes are copied out, because the line below is only a
        // reference into the list.
        std::scoped_lock lock(list->FillLock());
        // Read in the pass's order, past the line store's cache where it can.
        const std::int32_t index = FMap.GetConIndex(side, Row);
        const TVtLine* passed = TTextMap::PassLine(side, *list, index, FLinePass);
        const TVtLine& line = passed ? *passed : *list->GetItems(index);
        Item.LineEnding[side] = line.Ending;
        if (FOwnBytes) Item.Bytes[side] = LineBytes(side, *list, line, Item.LineNum[side] == 1);
      }
    if (missing) continue;
    if (side == fsRight && !Item.Missing[fsLeft] && SameSegs(Row))
      Item.Segs[fsRight] = Item.Segs[fsLeft];
    else
      Item.Segs[side] = SegsOf(side, Row, Item.Stat);
  }
}

// The result has one text per segment, empty ones included, so its indexes fit those of the
// segment differences and elements. A side without a line or list gives no texts.
std::vector<std::string> TTextMetaBuilder::SegTexts(TFile2Side Side, std::int32_t Row)
{
  std::vector<std::string> texts;
  const std::int32_t line = FMap.GetSegConIndex(Side, Row);
  TTextConLineList* list = line >= 0 ? FMap.GetList(Side) : nullptr;
  if (!list) return texts;
  const std::vector<std::int32_t> starts = list->GetSegStrWIndexArray(line);
  // The array holds boundaries, one more than there are segments, so fewer than two mean no
  // segment.
  if (starts.size() < 2) return texts;
  {
    std::scoped_lock lock(list->FillLock());
    const std::string& text = list->GetItems(line)->Text;
    // ASCII text: a UTF-16 index is a byte index.
    if (std::all_of(text.begin(), text.end(), [](char C) { return static_cast<unsigned char>(C) < 0x80; })) {
      texts.reserve(starts.size() - 1);
      for (std::size_t seg = 0; seg + 1 < starts.size(); ++seg) {
        // As GetSegStrsW cuts it.
        const auto first = static_cast<std::size_t>(std::max(starts[seg], 1) - 1);
        // The starts are 1-based and the next start ends a segment. For the text "int x=1;" the
        // starts 1, 4, 4, 9 give "int", an empty text and " x=1;". A start below 1 is taken as 1.
        const auto stop = static_cast<std::size_t>(std::max(starts[seg + 1], 1) - 1);
        texts.push_back(first >= text.size() || stop <= first ? std::string() : text.substr(first, stop - first));
      }
      return texts;
    }
  }
  // Other text is cut as UTF-16, since the starts are no byte indexes there. The fill lock is
  // already released at this point.
  for (const std::u16string& text : FMap.GetSegStrsW(Side, Row)) texts.push_back(VtUtf16ToUtf8(text));
  return texts;
}

// The answer is worked out once per side, so the grammar and the number of elements must not
// change during the run.
bool TTextMetaBuilder::ShowsElements(TFile2Side Side)
{
  std::int8_t& known = FShowsElements[static_cast<std::size_t>(Side)];
  if (known < 0) {
    known = 0;
    const TTextConLineList* list = FMap.GetList(Side);
    const TTextFormat* format = list ? list->GetCon().GetFormat() : nullptr;
    // Without a report the count is 0, so no element qualifies and the answer is no.
    const std::int32_t elements = FReport ? FReport->ElementCount() : 0;
    if (format)
      for (std::int32_t i = 0; i < format->Grammar().Count() && known == 0; ++i) {
        const std::int32_t element = format->Grammar().GetItems(i)->Element();
        known = element >= 0 && element < elements;
      }
  }
  return known != 0;
}

// The tab sizes have to agree because display texts hold tabs as spaces: a tab at column 0 is four
// spaces for a size of 4 and eight for a size of 8. Whole-line layouts are refused, as SegsOf
// reads their text directly.
bool TTextMetaBuilder::SameSegs(std::int32_t Row)
{
  // Without element styles both sides' segments are plain text, at the
  // same starts when the row's lines do not differ.
  if (FLineText || FTabSize[fsLeft] != FTabSize[fsRight] || FMap.GetLeftToRightDiff(Row) != diffNo) return false;
  // Tokens may get their styles from each side's own format, so equal text does not prove equal
  // segments once elements can show.
  if (FElementStyles && (ShowsElements(fsLeft) || ShowsElements(fsRight))) return false;
  TTextConLineList* left = FMap.GetList(fsLeft);
  TTextConLineList* right = FMap.GetList(fsRight);
  const std::int32_t leftLine = FMap.GetConIndex(fsLeft, Row), rightLine = FMap.GetConIndex(fsRight, Row);
  if (!left || !right || left == right || leftLine < 0 || rightLine < 0) return false;
  TTextConFillGuard guard(left, right);
  // The texts themselves are compared as well, so that a copied raw text is exactly what the right
  // line holds. The guard must last until this is done.
  return left->GetItems(leftLine)->Text == right->GetItems(rightLine)->Text;
}

std::int32_t TTextMetaBuilder::LineNumOf(TFile2Side Side, std::int32_t Row, bool Missing)
{
  std::int32_t num;
  if (!Missing) {
    num = FMap.GetNum(Side, Row);
  } else {
    // A row above the last one handled starts a new selection range.
    if (Row < FLastRow[Side]) {
      FLastRow[Side] = -1;
      FLastNum[Side] = 0;
    }
    // The search upwards stops at the last row handled, whose number is already known. Without
    // that, each row of a long run of missing lines would walk back to the run's start.
    num = FLastNum[Side];
    for (std::int32_t above = Row - 1; above > FLastRow[Side]; --above)
      if (!FMap.GetMissing(Side, above)) {
        num = FMap.GetNum(Side, above);
        break;
      }
  }
  // Stored for present and missing rows alike, so the next search covers only the rows skipped in
  // between.
  FLastRow[Side] = Row;
  FLastNum[Side] = num;
  return num;
}

std::string TTextMetaBuilder::LineBytes(TFile2Side Side, TTextConLineList& List, const TVtLine& Line, bool First)
{
  TVtCodePage codePage = List.GetCodePage();
  // Read before the next call removes the mark from the code page.
  const bool mark = First && VtHasBOM(codePage);
  VtRemoveBOM(codePage);
  // The comparison with CP_UTF8 and the encoder below both use the code page as these two calls
  // leave it.
  VtDefToCodePage(codePage);
  std::string text = mark ? "\uFEFF" + Line.Text : Line.Text;
  // Added before the conversion, so the line ending is encoded together with the text.
  text += SLineEnding[Line.Ending];
  if (codePage == CP_UTF8) return text;
  // Made for the first line that needs it and kept for the side, which relies on the side's code
  // page staying the same through the run.
  if (!FEncoders[Side]) FEncoders[Side] = std::make_unique<TVtAnsiEncoder>(codePage);
  // Read from the code page, the text goes back into it as it was.
  bool error = false;
  std::string bytes;
  FEncoders[Side]->Convert(error, VtUtf8ToUtf16(text), bytes);
  return bytes;
}

// Each segment keeps its raw text beside a display text with tabs expanded and other control
// characters replaced.
TTextMetaSegDynArray TTextMetaBuilder::SegsOf(TFile2Side Side, std::int32_t Row, TFileStat Stat)
{
  TTextMetaSegDynArray segs;
  // Runs on through all segments of the line, so a tab stops where it would in the whole line and
  // not relative to its own segment.
  std::int32_t column = 0;
  // Raw is well-formed UTF-8: a byte that was not is U+FFFD by now.
  const auto add = [&](std::string Raw, std::int32_t StyleIndex) {
    TTextMetaSeg& seg = segs.emplace_back();
    seg.RawStr = std::move(Raw);
    seg.StyleIndex = StyleIndex;
    const std::string& raw = seg.RawStr;
    if (std::none_of(raw.begin(), raw.end(), [](char C) { return static_cast<unsigned char>(C) < 0x20; })) {
      // No tab and no other control character: shown as it is.
      seg.DisplayStr = raw;
      // Counts code points by leaving out UTF-8 continuation bytes: an "é" is two bytes but one
      // column.
      column += static_cast<std::int32_t>(
          std::count_if(raw.begin(), raw.end(), [](char C) { return (static_cast<unsigned char>(C) & 0xC0) != 0x80; }));
      return;
    }
    seg.DisplayStr.reserve(raw.size());
    const std::int32_t tabSize = FTabSize[Side];
    for (const char *p = raw.data(), *stop = p + raw.size(); p < stop;) {
      const char32_t c = VtUtf8Next(p, stop);
      if (c == U'\t') {
        // The distance to the next tab stop, never 0. With a tab size of 4, column 5 needs 3
        // spaces to reach 8, and column 8 needs 4 to reach 12.
        const std::int32_t spaces = (column / tabSize + 1) * tabSize - column;
        seg.DisplayStr.append(static_cast<std::size_t>(spaces), ' ');
        column += spaces;
        continue;
      }
      VtUtf8Append(seg.DisplayStr, c < 0x20 ? TextReportControlPicture : c);
      ++column;
    }
  };
  if (FLineText) {
    std::string text = FMap.GetStr(Side, Row, FLinePass);
    // An empty line yields no segment at all, not one with an empty text.
    if (!text.empty()) add(std::move(text), 0);
    return segs;
  }
  std::vector<std::string> strs = SegTexts(Side, Row);
  const auto count = static_cast<std::int32_t>(strs.size());
  segs.reserve(strs.size());
  std::vector<std::int32_t> elements;
  if (FElementStyles && Stat < statInsigLeft && ShowsElements(Side)) elements = FMap.GetSegElementsAll(Side, Row);
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t style = 0;
    // Statistics before statInsigLeft are the same and ignored rows. They are styled by grammar
    // element, all later ones by the difference of each segment.
    if (Stat < statInsigLeft) {
      const auto at = static_cast<std::size_t>(i);
      // The elements are left empty when none can show, and every segment then keeps style 0.
      const std::int32_t element = at < elements.size() ? elements[at] : -1;
      if (element >= 0 && FReport && element < FReport->ElementCount()) {
        // Element styles start at 4, so element 0 is style 4 and element 2 is style 6.
        // DiffToSegStyleIndex gives the styles of differing rows.
        style = element + 4;
        FReport->GetElements(element).Used = true;
      }
    } else {
      style = DiffToSegStyleIndex(FMap.GetSegDiff(Side, Row, i, FInsigIgnored));
    }
    add(std::move(strs[static_cast<std::size_t>(i)]), style);
  }
  return segs;
}

// Needs a pending item, which all callers check. The first item of a longer section is already
// stored by now, perhaps with a kind that later rows have changed. For rows statSigLeft, statNo it
// may need statSigDiff, and it is corrected in place.
void TTextMetaBuilder::AddLast()
{
  if (!dynamic_cast<TTextMetaSectionFirstItem*>(FPending.get()) && FSectionKind != FWrittenKind) {
    // The reference is used only up to the Release below; the change has to be made between the
    // two calls.
    auto& first = FMeta.AddRefAs<TTextMetaSectionFirstItem>(FSectionFirst);
    first.SectionKind = FSectionKind;
    FMeta.Release(FSectionFirst, true);
    FWrittenKind = FSectionKind;
  }
  FPending->LastInSection = true;
  AddItem(std::move(FPending));
}

// A first item takes the section's kind as known now. Remembering it lets AddLast skip the stored
// item when nothing has changed since.
void TTextMetaBuilder::AddItem(std::unique_ptr<TTextMetaItem> Item)
{
  if (auto* first = dynamic_cast<TTextMetaSectionFirstItem*>(Item.get())) {
    first->SectionKind = FSectionKind;
    FWrittenKind = FSectionKind;
  }
  FMeta.Add(std::move(Item));
}

const TMetaItemClassRegistration<TTextMetaItem> TextMetaItemRegistration("TTextMetaItem");
const TMetaItemClassRegistration<TTextMetaSectionFirstItem> TextMetaSectionFirstItemRegistration(
    "TTextMetaSectionFirstItem");
const TMetaItemClassRegistration<TTextMetaGap> TextMetaGapRegistration("TTextMetaGap");
const TMetaItemClassRegistration<TTextMetaSummary> TextMetaSummaryRegistration("TTextMetaSummary");

}  // namespace

// ---------------------------------------------------------------------------
// Meta items

void TTextMetaItem::Load(TStream& AStream)
{
  TMetaItem::Load(AStream);
  for (TFile2Side side : {fsLeft, fsRight}) {
    const std::int32_t ending = VtReadInt(AStream);
    // Checked before the cast, because LineBytes uses such a value as an index into the ending
    // texts.
    if (ending < leNone || ending > leFake) throw EMetaReportError("A text report item holds an unknown line ending");
    LineEnding[side] = static_cast<TVtLineEnding>(ending);
  }
  LastInSection = VtReadBool(AStream);
  Missing[fsLeft] = VtReadBool(AStream);
  Missing[fsRight] = VtReadBool(AStream);
  LineNum[fsLeft] = VtReadInt(AStream);
  LineNum[fsRight] = VtReadInt(AStream);
  TextReadSegs(AStream, Segs[fsLeft]);
  // The flag says that the right segments equal the left ones and were not written, so the left
  // ones must be read before it.
  if (VtReadBool(AStream))
    Segs[fsRight] = Segs[fsLeft];
  else
    TextReadSegs(AStream, Segs[fsRight]);
  Bytes[fsLeft] = VtReadStrA(AStream);
  Bytes[fsRight] = VtReadStrA(AStream);
  Stat = TextReadStat(AStream);
}

void TTextMetaItem::Save(TStream& AStream)
{
  TMetaItem::Save(AStream);
  VtWriteInt(AStream, LineEnding[fsLeft]);
  VtWriteInt(AStream, LineEnding[fsRight]);
  VtWriteBool(AStream, LastInSection);
  VtWriteBool(AStream, Missing[fsLeft]);
  VtWriteBool(AStream, Missing[fsRight]);
  VtWriteInt(AStream, LineNum[fsLeft]);
  VtWriteInt(AStream, LineNum[fsRight]);
  TextWriteSegs(AStream, Segs[fsLeft]);
  // Mostly the rows are equal: their right segments are the left ones.
  const bool same = !Segs[fsLeft].empty() && Segs[fsRight] == Segs[fsLeft];
  // Two empty sides are not written as the same: the flag is false and a count of 0 follows, which
  // takes the reader through its other branch.
  VtWriteBool(AStream, same);
  if (!same) TextWriteSegs(AStream, Segs[fsRight]);
  VtWriteStrA(AStream, Bytes[fsLeft]);
  VtWriteStrA(AStream, Bytes[fsRight]);
  VtWriteInt(AStream, Stat);
}

void TTextMetaSectionFirstItem::Load(TStream& AStream)
{
  // The inherited fields come first, as in Save; the kind follows the complete row item.
  TTextMetaItem::Load(AStream);
  SectionKind = TextReadStat(AStream);
}

void TTextMetaSectionFirstItem::Save(TStream& AStream)
{
  TTextMetaItem::Save(AStream);
  VtWriteInt(AStream, SectionKind);
}

void TTextMetaSummary::Load(TStream& AStream)
{
  TMetaItem::Load(AStream);
  Dates[fsLeft] = VtReadStrU(AStream);
  Dates[fsRight] = VtReadStrU(AStream);
  // The order of this list is the stored order and must match the one in Save: the four
  // unimportant counts, then the four important ones.
  for (std::int32_t* count : {&InsigAddCount, &InsigDelCount, &InsigModCount, &InsigOrigCount, &SigAddCount,
                              &SigDelCount, &SigModCount, &SigOrigCount})
    *count = VtReadInt(AStream);
}

void TTextMetaSummary::Save(TStream& AStream)
{
  TMetaItem::Save(AStream);
  VtWriteStrU(AStream, Dates[fsLeft]);
  VtWriteStrU(AStream, Dates[fsRight]);
  for (std::int32_t count : {InsigAddCount, InsigDelCount, InsigModCount, InsigOrigCount, SigAddCount, SigDelCount,
                             SigModCount, SigOrigCount})
    VtWriteInt(AStream, count);
}

// ---------------------------------------------------------------------------
// TTextReportState

constinit const TSessionReportStateClassRec TTextReportState::ClassRec{
    VtClassRecInit<TTextReportState>("TTextReportState",
                                     [] {
                                       return VtProps(
                                           VtProp<&TTextReportState::FLeftIsSrc, &TTextReportState::SetLeftIsSrc>(
                                               "LeftIsSrc")
                                               .Default(false),
                                           VtProp<&TTextReportState::FPatchKind, &TTextReportState::SetPatchKind>(
                                               "PatchKind", FilePatchKindInfo)
                                               .Default(patchNormal),
                                           VtProp<&TTextReportState::FRightIsSrc, &TTextReportState::SetRightIsSrc>(
                                               "RightIsSrc")
                                               .Default(false));
                                     }),
    &TTextCompareSession::ClassRec};

namespace {
const TPrefsClassRegistration<TTextReportState> TextReportStateRegistration(GetStateClasses());
}  // namespace

TTextReportState::TTextReportState(TVtPersistent* AOwner)
    : TVtPersistentOf(AOwner, TFileColors::ipEditorFont),
      FContextLines(PrefsManager ? GetDvPrefs().Ints(TDvPrefs::ipTextContextLines) : TextReportDefaultContextLines)
{}

void TTextReportState::SetLeftIsSrc(bool Value) { SetField(FLeftIsSrc, Value, ipLeftIsSrc); }
void TTextReportState::SetPatchKind(TFilePatchKind Value) { SetField(FPatchKind, Value, ipPatchKind); }
void TTextReportState::SetRightIsSrc(bool Value) { SetField(FRightIsSrc, Value, ipRightIsSrc); }
void TTextReportState::SetShowContext(bool Value) { SetField(FShowContext, Value, ipShowContext); }

// Notifies by itself, and only on a real change, since the value is set directly and not through
// SetField.
void TTextReportState::SetContextLines(std::int32_t Value)
{
  if (FContextLines == Value) return;
  FContextLines = Value;
  MetaChanged();
}

TLayouterClass TTextReportState::GetLayouterClass() const
{
  const std::int32_t layout = GetLayout();
  const TLayouterClass result =
      layout >= 0 && layout < TextLayoutCount ? TextLayouterClasses[static_cast<std::size_t>(layout)] : nullptr;
  // Reached for a layout out of range and for one whose layouter has not registered, as the table
  // starts out with null entries.
  if (!result) throw EVtAssertionFailed("No text report layouter is registered for layout " + std::to_string(layout));
  return result;
}

std::string TTextReportState::GetDisplayFilterName(const TSession* Session) const
{
  std::string name = TInherited::GetDisplayFilterName(Session);
  if (FShowContext) VtCommaAdd(name, VtLoadResString(STextReportWithContext));
  return name;
}

bool TTextReportState::HasInsigIgnored(std::int32_t Layout) const { return Layout != layoutStats; }

bool TTextReportState::UsesDisplayFilter(std::int32_t Layout) const
{
  // XML follows the display filter like the two visual layouts, but it is left out of
  // UsesStyleKind below and so gets no grammar element styles.
  return Layout == layoutSideBySide || Layout == layoutInterleaved || Layout == layoutXML;
}

bool TTextReportState::UsesStyleKind(std::int32_t Layout) const
{
  return Layout == layoutSideBySide || Layout == layoutInterleaved;
}

void TTextReportState::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging)
{
  TInherited::PropChangingEx(Path, AChanging);
  // Acts after the change and only for a path of length 1, that is, a property of this object and
  // not of one nested in it. Both properties alter which rows are reported, so an already built
  // meta report no longer fits.
  if (!AChanging && Path.size() == 1 && (Path[0] == ipPatchKind || Path[0] == ipShowContext)) MetaChanged();
}

void TTextReportState::SessionInit(TSession& Session)
{
  TInherited::SessionInit(Session);
  // Takes the context setting over from the session's view. Any other kind of session leaves it as
  // it was.
  if (const auto* text = dynamic_cast<const TTextSession*>(&Session)) SetShowContext(text->GetState().ShowContext());
}

void TTextReportState::BuildMetaReport(IReportStateOwner* Report, TMetaReport& Meta, TSession& Session)
{
  TInherited::BuildMetaReport(Report, Meta, Session);
  auto* text = dynamic_cast<TTextSession*>(&Session);
  // The builder needs the map, rules and formats of a text session, so another type fails here
  // before anything is built.
  if (!text) throw EVtAssertionFailed("A text report needs a text session");
  TTextMetaBuilder(*this, Report, Meta, *text).Run();
}

std::string TTextReportState::SummaryStr(TFileStat Stat, bool Merge) const
{
  // Values past the last statistic have no table entry and answer the empty text.
  if (Stat > statSigDiff) return {};
  const TVtResourceString* text = (Merge ? TextMergeSummaryTexts : TextSummaryTexts)[Stat];
  return text ? VtLoadResString(*text) : std::string();
}

TTextLayouterRegistration::TTextLayouterRegistration(std::int32_t Layout, TLayouterClass Class)
{
  // The check comes first because the layout is used directly as an index. A second registration
  // for the same layout replaces the first.
  if (Layout < 0 || Layout >= TextLayoutCount)
    throw EVtAssertionFailed("No text report layout " + std::to_string(Layout));
  TextLayouterClasses[static_cast<std::size_t>(Layout)] = Class;
}

TReportSaveDialogInit TextReportSaveDialogInit(const TTextReportState& State)
{
  TReportSaveDialogInit result = ReportSaveDialogInit(State);
  // HTML output keeps the general dialog settings for every layout; the special file types below
  // apply only to the other formats.
  if (State.OutputFormat() == ofHTML) return result;
  const std::string stem = VtLoadResString(SReportFileName);
  const auto extDesc = [](const char* Kind) { return Format(VtLoadResString(SExtDesc), {std::string(Kind)}); };
  switch (State.GetLayout()) {
    // The fields are the extension, the proposed file name and the filter, whose description and
    // pattern are divided by a bar, as in "Patch files|*.patch".
    case layoutPatch: return {"patch", stem + ".patch", VtLoadResString(STextReportPatchFiles) + "|*.patch"};
    case layoutStats: return {"csv", stem + ".csv", extDesc("CSV") + "|*.csv"};
    case layoutXML: return {"xml", stem + ".xml", extDesc("XML") + "|*.xml"};
    default: return result;
  }
}
