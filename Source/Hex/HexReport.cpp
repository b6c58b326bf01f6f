/*
 * Turns the compared rows of a hex session into a report and draws it. BuildMetaReport runs a
 * THexMetaBuilder, which walks the map, filters its rows, packs the bytes into THexMetaItem rows
 * and adds a THexMetaSummary last. The layouter chosen by GetLayouterClass reads these items back
 * and fills its cells from their segments. Items are also streamed, so Load and Save must agree
 * field by field. A new row layout or body font calls MetaChanged, because both shape the built
 * items. The script functions set up the same state from command words.
 */
#include "HexReport.h"

#include "DvColors.h"
#include "DvReport.h"
#include "DvReportLayouter.h"
#include "DvReportScript.h"
#include "HexContent.h"
#include "HexMap.h"
#include "HexSession.h"
#include "VtCodePage.h"
#include "VtException.h"
#include "VtFormat.h"
#include "VtStreams.h"
#include "VtUtf8.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

namespace {

// Atomic, because a report can be built on another thread than the one that installs the hook.
// Null selects the printable ASCII rule in THexMetaBuilder.
std::atomic<THexReportPrintsHook> HexReportPrintsHook{nullptr};

const TMetaItemClassRegistration<THexMetaItem> HexMetaItemRegistration("THexMetaItem");
const TMetaItemClassRegistration<THexMetaGap> HexMetaGapRegistration("THexMetaGap");
const TMetaItemClassRegistration<THexMetaSummary> HexMetaSummaryRegistration("THexMetaSummary");

// The filler segment wins over equal bytes, equal bytes over differing ones.
std::int32_t HexSegPriority(std::int32_t A, std::int32_t B)
{
  // Decides the kind of the space between two bytes. Next to an equal byte it is equal, so only a
  // space with differing bytes on both sides is marked as a difference.
  if (A == HexSegFiller || B == HexSegFiller) return HexSegFiller;
  if (A == HexSegEqual || B == HexSegEqual) return HexSegEqual;
  return HexSegDiff;
}

// Extends the last segment when the kind matches: the equal bytes 41 and 42 and their separator
// end up as one segment with Chars "AB" and Hex "41 42".
void HexSegAdd(THexMetaSegs& Segs, std::string_view Chars, std::string_view Hex, std::int32_t Kind)
{
  if (!Segs.empty() && Segs.back().Kind == Kind) {
    Segs.back().Chars += Chars;
    Segs.back().Hex += Hex;
  } else {
    Segs.push_back({std::string(Chars), std::string(Hex), Kind});
  }
}

// Turns the map rows into report rows (see HexReport.h).
class THexMetaBuilder {
public:
  // Both counts are raised to at least 1. BuildRange starts a new row when FPos equals FRowBytes,
  // and a length of 0 would never be met again once the first byte is counted. The hook is loaded
  // once, so one rule holds for the whole report.
  THexMetaBuilder(THexReportState& AState, IReportStateOwner* AReport, TMetaReport& AMeta, THexSession& ASession)
      : FState(AState), FReport(dynamic_cast<TDvReport*>(AReport)), FMeta(AMeta), FMap(ASession.GetMap()),
        FGroupBytes(std::max(AState.GroupByteCount(), 1)), FRowBytes(FGroupBytes * std::max(AState.GroupCount(), 1)),
        FFont(AState.GetFontDefs(fBody)), FPrints(HexReportPrintsHook.load())
  {
    for (const TFile2Side side : {fsLeft, fsRight}) FReaders.emplace_back(*ASession.GetCon(side));
    // Tests each byte value once, so BuildRange only looks up FChars. Without a hook 0x41 gives
    // "A" and 0x0A gives ".".
    for (int b = 0; b < 256; ++b) {
      std::string text;
      VtUtf8Append(text, VtAnsiByteToWideChar(static_cast<std::uint8_t>(b)));
      const bool prints = FPrints ? FPrints(FFont, text) : b >= 0x20 && b < 0x7F;
      FChars[static_cast<std::size_t>(b)] = prints ? text : ".";
    }
  }

  void Run()
  {
    if (FState.Layout() != THexLayout::layoutSummary) {
      const TFileShowConditions diffs{showLeftMod, showRightMod, showDiffMod};
      // Context belongs to the differences filter; with another filter FContext is 0 and hidden
      // rows are left out entirely. A negative setting counts as 0.
      FContext = FState.DisplayFilter() == diffs ? std::max(FState.ContextCount(), 0) : 0;
      const std::int64_t last = FMap.Count() - 1;
      if (FState.SelectionOnly() && !FState.MapSelection.empty()) {
        bool closed = false;
        for (const auto& [first, end] : FState.MapSelection) {
          // Added only after a pass that produced rows, so a selection does not open with a gap,
          // and a range without shown rows does not put two gaps in a row.
          if (closed) AddItem(std::make_unique<THexMetaGap>());
          // The end of a range is inclusive. Ranges are clamped to the map, and one that is empty
          // after that yields no rows.
          closed = Pass(std::max<std::int64_t>(first, 0), std::min(end, last));
        }
      } else {
        Pass(0, last);
      }
    }
    // The counts cover the whole map, even when a selection or a filter hides rows. The summary
    // must come last, where THexSummaryLayouter looks for it.
    auto summary = std::make_unique<THexMetaSummary>();
    for (std::int64_t r = 0; r < FMap.RangeCount(); ++r)
      summary->Counts[FMap.GetRangeMod(r)] += FMap.GetRangeItemCount(r);
    FMeta.Add(std::move(summary));
  }

private:
  void CheckForCancel() const
  {
    // FReport is null when the owner is not a TDvReport; the build then runs on without checking.
    if (FReport) FReport->CheckForCancel();
  }

  // One pass over rows First..Last; whether an item was closed.
  bool Pass(std::int64_t First, std::int64_t Last)
  {
    // Building lags behind the loop, because whether a hidden row is context depends on how far
    // away the next shown row is. segStart is the first row not yet built or skipped. trail counts
    // down from 2 * c through a hidden stretch; while it is above 0, the stretch is still short
    // enough to be shown whole.
    const TFileShowConditions filter = FState.DisplayFilter();
    const std::int64_t c = FContext;
    bool inShown = false;
    std::int64_t trail = 0, segStart = First;
    FGroupStart = true;
    for (std::int64_t row = First; row <= Last; ++row) {
      CheckForCancel();
      if (filter.Contains(FileModToShowCondition(FMap.GetMod(row)))) {
        // Rows between segStart and the context ahead of this row are skipped. A gap is recorded
        // only if FItem holds a row, so hidden rows before the first shown one leave none. Close
        // runs first to put the finished rows ahead of the gap.
        if (!inShown && trail == 0 && segStart < row - c) {
          if (FItem) {
            Close();
            AddItem(std::make_unique<THexMetaGap>());
          }
          segStart = row - c;
        }
        BuildRange(segStart, row - 1);
        inShown = true;
        trail = 0;
        segStart = row;
      } else if (inShown) {
        BuildRange(segStart, row - 1);
        inShown = false;
        trail = 2 * c;
        segStart = row;
      } else if (trail > 0 && --trail == 0) {
        // The stretch is now longer than 2 * c, so only its first c rows are built. With c = 2,
        // row 0 shown and rows 1 to 5 hidden, trail reaches 0 at row 5 and rows 1 and 2 are built;
        // a shown row 6 then skips row 3 and builds 4 and 5.
        BuildRange(segStart, segStart + c - 1);
        segStart += c;
      }
    }
    if (trail > 0 || inShown) BuildRange(segStart, Last);
    // Must be read before Close, which empties FItem. BuildRange leaves its last row open even
    // when full, so FItem is set exactly when something was built.
    const bool closed = FItem != nullptr;
    Close();
    return closed;
  }

  // A run of map rows at a time: the kind once, each side's bytes read
  // from its content in contiguous spans.
  void BuildRange(std::int64_t First, std::int64_t Last)
  {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (std::int64_t row = First; row <= Last;) {
      std::int64_t r = 0, offset = 0;
      if (!FMap.ToRange(row, r, offset)) return;
      // The run stops at the end of the range or at Last. For rows 10 to 30, starting 4 rows into
      // a range of 12, n is 8 and the next round starts at row 18.
      const std::int64_t n = std::min(Last - row + 1, FMap.GetRangeItemCount(r) - offset);
      const TFile1Mod mod = FMap.GetRangeMod(r);
      const std::int32_t kind = mod == modNo ? HexSegEqual : HexSegDiff;
      std::array<std::int64_t, 2> con{};
      for (const TFile2Side side : {fsLeft, fsRight}) con[side] = FMap.GetConIndex(side, row);
      std::array<const std::uint8_t*, 2> p{};
      std::array<std::int64_t, 2> available{};
      for (std::int64_t k = 0; k < n; ++k) {
        // A full row is ended only when another byte arrives, so the last one stays open for
        // Close.
        if (!FItem || FPos == FRowBytes) {
          ItemEnd();
          FItem = std::make_unique<THexMetaItem>();
          // Set for the first row after a Close; later group starts are marked by ItemEnd where
          // HasDiff changes.
          FItem->GroupStart = FGroupStart;
          FGroupStart = false;
          FPos = 0;
        }
        if (mod != modNo) FItem->HasDiff = true;
        for (const TFile2Side side : {fsLeft, fsRight}) {
          // A negative index means that the side has no byte here. Blanks of the same width keep
          // the columns aligned.
          if (con[side] < 0) {
            AddByte(side, " ", "  ", HexSegFiller);
            continue;
          }
          const std::int64_t at = con[side] + k;
          if (FItem->Offsets[side] < 0) FItem->Offsets[side] = at;
          // Fetches the next span once the current one is used up. Pointer and count start empty
          // for each run, because the next run can lie elsewhere in the content.
          if (available[side] <= 0) FReaders[side].ToPointer(at, p[side], available[side]);
          const std::uint8_t byte = *p[side]++;
          --available[side];
          const char hex[2] = {digits[byte >> 4], digits[byte & 15]};
          AddByte(side, FChars[byte], std::string_view(hex, 2), kind);
        }
        NextSeparator();
      }
      row += n;
    }
  }

  void AddByte(TFile2Side Side, std::string_view Chars, std::string_view Hex, std::int32_t Kind)
  {
    THexMetaSegs& segs = FItem->Segs[Side];
    // The separator is added together with the byte after it, because its kind depends on both
    // neighbours. It goes into Hex only.
    if (!FSeparator.empty()) HexSegAdd(segs, "", FSeparator, HexSegPriority(segs.empty() ? Kind : segs.back().Kind, Kind));
    HexSegAdd(segs, Chars, Hex, Kind);
  }

  void NextSeparator()
  {
    // FPos is the number of bytes in the row so far. With two groups of 8, two spaces follow byte
    // 8, nothing follows byte 16 and one space follows the others. One-byte groups use single
    // spaces.
    ++FPos;
    if (FPos == FRowBytes) FSeparator.clear();
    else FSeparator = FGroupBytes >= 2 && FPos % FGroupBytes == 0 ? "  " : " ";
  }

  // Pads the current row and hands the previous one over.
  void ItemEnd()
  {
    if (!FItem) return;
    // A row of 5 bytes out of 8 gets three fillers on both sides, so its character column lines up
    // with full rows.
    while (FPos < FRowBytes) {
      for (const TFile2Side side : {fsLeft, fsRight}) AddByte(side, " ", "  ", HexSegFiller);
      NextSeparator();
    }
    FSeparator.clear();
    // A finished row waits in FPrevious until the next one is complete, because only then is it
    // known whether HasDiff changes and the group ends between them.
    if (FPrevious) {
      if (FPrevious->HasDiff != FItem->HasDiff) {
        FPrevious->GroupEnd = true;
        FItem->GroupStart = true;
      }
      AddItem(std::move(FPrevious));
    }
    FPrevious = std::move(FItem);
  }

  // Closes the open item: it ends its group.
  void Close()
  {
    // ItemEnd moves the open row to FPrevious. No later row can join its group, so it is marked
    // and handed over at once, leaving FItem and FPrevious empty.
    ItemEnd();
    if (FPrevious) {
      FPrevious->GroupEnd = true;
      AddItem(std::move(FPrevious));
    }
    FGroupStart = true;
  }

  void AddItem(std::unique_ptr<TMetaItem> Item)
  {
    // Item indexes are 32-bit. Rows over the limit are dropped, and stopping one short leaves room
    // for the summary, which Run adds directly.
    if (FMeta.Count() < std::numeric_limits<std::int32_t>::max() - 1) FMeta.Add(std::move(Item));
  }

  THexReportState& FState;
  TDvReport* FReport;
  TMetaReport& FMeta;
  const THexMap& FMap;
  // The order matters: members are initialised as declared, and FRowBytes is computed from
  // FGroupBytes.
  const std::int32_t FGroupBytes, FRowBytes;
  const TVtFontDef FFont;
  const THexReportPrintsHook FPrints;
  // The job's own readers: the contents' caches are the main thread's.
  std::vector<THexContentReader> FReaders;
  std::array<std::string, 256> FChars;
  std::int64_t FContext = 0;
  std::unique_ptr<THexMetaItem> FItem, FPrevious;
  std::int32_t FPos = 0;
  std::string FSeparator;
  bool FGroupStart = true;
};

// ---------------------------------------------------------------------------
// Layouters

// A meta item loaded while it is used.
class THexItemRef {
public:
  // AddRef and Release are tied to the object's lifetime, so early exits and exceptions also
  // release. The item must not be used after this object is gone.
  THexItemRef(TMetaReport& Meta, std::int32_t Index) : FMeta(Meta), FIndex(Index), FItem(Meta.AddRef(Index)) {}
  // A copy would release the same index twice.
  THexItemRef(const THexItemRef&) = delete;
  THexItemRef& operator=(const THexItemRef&) = delete;
  ~THexItemRef() { FMeta.Release(FIndex, false); }
  TMetaItem& Item() const { return FItem; }

private:
  TMetaReport& FMeta;
  std::int32_t FIndex;
  TMetaItem& FItem;
};

// Writes at least eight digits: 0x1A2B gives "00001A2B" and 0x123456789 gives "123456789". The
// first loop fills from the right; the second puts further digits in front.
std::string HexOffsetText(std::int64_t Offset)
{
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text(8, '0');
  for (int k = 7; k >= 0 && Offset > 0; --k, Offset >>= 4) text[static_cast<std::size_t>(k)] = digits[Offset & 15];
  for (; Offset > 0; Offset >>= 4) text.insert(text.begin(), digits[Offset & 15]);
  return text;
}

class THexLayouter : public TFileLayouter {
public:
  using TFileLayouter::TFileLayouter;

  // The hex digits, two spaces, the characters.
  static void CellAddSegs(TRenderedCell& Cell, const THexMetaSegs& Segs)
  {
    // Walks the segments twice, because all hex digits come before the first character. Filler
    // holds blanks in both strings and gets no difference style.
    for (const THexMetaSeg& seg : Segs) CellAddSeg(Cell, seg.Hex, seg.Kind == HexSegDiff ? FileSegSigDiff : 0);
    CellAddSeg(Cell, "  ", 0);
    for (const THexMetaSeg& seg : Segs) CellAddSeg(Cell, seg.Chars, seg.Kind == HexSegDiff ? FileSegSigDiff : 0);
    Cell.Kind = FileCellSame;
  }

  std::string HTMLSegNames(std::int32_t Kind) const override
  {
    // For a hex report state the name is "HexSegDiff"; other kinds keep the inherited names.
    return Kind == FileSegSigDiff ? GetState().ID() + "SegDiff" : TFileLayouter::HTMLSegNames(Kind);
  }
};

class THexSideBySideLayouter : public THexLayouter {
public:
  explicit THexSideBySideLayouter(TReportState& AState) : THexLayouter(AState)
  {
    const bool nums = State().IncludeNums();
    // Cells are created from left to right, with the token between the two sides. Without line
    // numbers FNum stays -1, which RenderItem tests before it writes an offset.
    for (const TFile2Side side : {fsLeft, fsRight}) {
      if (nums) FNum[side] = AddNumCell(0.75, -1);
      FText[side] = AddBodyCell();
      if (side == fsLeft) FToken = AddBodyCell(caCenter, 0.25, FileCellSame, -1, false);
    }
    Normalize(GetFontRow(fBody));
  }

  void RenderItem(TMetaItem& Item, std::int32_t Index) override
  {
    THexLayouter::RenderItem(Item, Index);
    if (dynamic_cast<const THexMetaGap*>(&Item)) {
      RenderGap();
      return;
    }
    const auto* item = dynamic_cast<const THexMetaItem*>(&Item);
    // The summary item leaves here without a row.
    if (!item) return;
    TRenderedRow& row = GetFontRow(fBody);
    // One row object serves all items, so the previous segments must be cleared first.
    row.ClearSegs();
    row.SetTreatmentEx(item->GroupStart, item->GroupEnd, false);
    for (const TFile2Side side : {fsLeft, fsRight}) {
      if (item->Offsets[side] < 0) continue;
      if (FNum[side] >= 0) CellAddSeg(row.GetCells(FNum[side]), HexOffsetText(item->Offsets[side]), 0);
      CellAddSegs(row.GetCells(FText[side]), item->Segs[side]);
    }
    // The token appears once per group, on its first row.
    CellAddSeg(row.GetCells(FToken), item->GroupStart ? (item->HasDiff ? "<>" : "=") : "", 0);
    Render(row);
  }

private:
  std::int32_t FNum[2] = {-1, -1};
  std::int32_t FText[2] = {};
  std::int32_t FToken = 0;
};

class THexInterleavedLayouter : public THexLayouter {
public:
  explicit THexInterleavedLayouter(TReportState& AState) : THexLayouter(AState)
  {
    // Cell 0 takes the left offset, cell 1 the right offset and cell 2 the text; RenderBody uses
    // these numbers directly.
    AddNumCell(0.75, -1);
    AddNumCell(0.75, -1);
    AddBodyCell();
    Normalize(GetFontRow(fBody));
  }

  // Goes over the items twice. The first pass finds the blocks and counts the rows of each side,
  // because a differing block prints all its left rows before its right rows and has to know which
  // row is the last. Blocks keep only indexes; the items are loaded again for drawing.
  void RenderBody() override
  {
    TMetaReport* meta = Meta();
    if (!meta) return;
    struct TBlock {
      bool GapAfter = false;
      bool Diff = false;
      std::int32_t LeftRows = 0, RightRows = 0;
      std::int32_t First = 0, Last = 0;
    };
    std::vector<TBlock> blocks;
    for (std::int32_t index = 0; index < meta->Count(); ++index) {
      if (Report()) Report()->CheckForCancel();
      const THexItemRef ref(*meta, index);
      if (dynamic_cast<const THexMetaSummary*>(&ref.Item())) break;
      if (dynamic_cast<const THexMetaGap*>(&ref.Item())) {
        // Kept with the block before it, as gaps are drawn after a whole block.
        if (!blocks.empty()) blocks.back().GapAfter = true;
        continue;
      }
      const auto* item = dynamic_cast<const THexMetaItem*>(&ref.Item());
      if (!item) continue;
      if (item->GroupStart || blocks.empty()) blocks.push_back({false, item->HasDiff, 0, 0, index, index});
      TBlock& block = blocks.back();
      block.Last = index;
      // Adds 1 when the side has at least one byte in the row.
      block.LeftRows += item->Offsets[fsLeft] >= 0;
      block.RightRows += item->Offsets[fsRight] >= 0;
    }
    TRenderedRow& row = GetFontRow(fBody);
    const auto renderSide = [&](const TBlock& Block, TFile2Side Side) {
      const std::int32_t count = Side == fsLeft ? Block.LeftRows : Block.RightRows;
      std::int32_t k = 0;
      for (std::int32_t index = Block.First; index <= Block.Last; ++index) {
        if (Report()) Report()->CheckForCancel();
        const THexItemRef ref(*meta, index);
        const auto* item = dynamic_cast<const THexMetaItem*>(&ref.Item());
        if (!item || item->Offsets[Side] < 0) continue;
        ++k;
        row.ClearSegs();
        // Both sides form one group, opened by the right side only when there are no left rows.
        // With 2 left and 3 right rows, the first left row starts the group, and the last row of
        // each side is flagged as an end.
        if (Side == fsLeft) row.SetTreatmentEx(k == 1, k == count, Block.RightRows > 0);
        else row.SetTreatmentEx(k == 1 && Block.LeftRows == 0, k == count, false);
        CellAddSeg(row.GetCells(Side == fsLeft ? 0 : 1), HexOffsetText(item->Offsets[Side]), 0);
        CellAddSegs(row.GetCells(2), item->Segs[Side]);
        Render(row);
      }
    };
    for (const TBlock& block : blocks) {
      if (block.Diff) {
        renderSide(block, fsLeft);
        renderSide(block, fsRight);
      } else {
        for (std::int32_t index = block.First; index <= block.Last; ++index) {
          if (Report()) Report()->CheckForCancel();
          const THexItemRef ref(*meta, index);
          const auto* item = dynamic_cast<const THexMetaItem*>(&ref.Item());
          if (!item) continue;
          row.ClearSegs();
          row.SetTreatmentEx(item->GroupStart, item->GroupEnd, false);
          for (const TFile2Side side : {fsLeft, fsRight})
            if (item->Offsets[side] >= 0)
              CellAddSeg(row.GetCells(side == fsLeft ? 0 : 1), HexOffsetText(item->Offsets[side]), 0);
          // Without differences both sides hold the same bytes, so one row carries both offsets
          // and the right side's text.
          CellAddSegs(row.GetCells(2), item->Segs[fsRight]);
          Render(row);
        }
      }
      if (block.GapAfter) RenderGap();
    }
  }
};

class THexSummaryLayouter : public THexLayouter {
public:
  explicit THexSummaryLayouter(TReportState& AState) : THexLayouter(AState)
  {
    AddBodyCell();
    Normalize(GetFontRow(fBody));
  }

  void RenderBody() override
  {
    TMetaReport* meta = Meta();
    if (!meta || meta->Count() == 0) return;
    // The builder adds the summary last, so the other items need not be loaded.
    const THexItemRef ref(*meta, meta->Count() - 1);
    const auto* summary = dynamic_cast<const THexMetaSummary*>(&ref.Item());
    if (!summary) return;
    // Kinds with a count of 0 print nothing: 120 same and 3 differing bytes give two lines.
    for (const TFileStat stat : {statNo, statSigLeft, statSigRight, statSigDiff})
      if (const std::int64_t count = summary->StatAmt(stat); count > 0)
        RenderLine(Format(GetState().SummaryStr(stat, false), {count}));
  }
};

// ---------------------------------------------------------------------------
// The folder script's hex-report

void CmdHexReportInit(TReportState& State)
{
  // The cast relies on HexReportScriptRegistration, which pairs this function with
  // THexReportState.
  auto& state = static_cast<THexReportState&>(State);
  state.SetDisplayFilter(FileCompareFavShowConditions[0]);
  state.SetBools(TReportState::ipIncludeNums, false);
}

bool CmdHexReportParseArg(TReportState& State, const std::string& Word, TDirScriptReportArgType Type,
                          std::string& /*Warning*/)
{
  auto& state = static_cast<THexReportState&>(State);
  if (Type == ratLayout) {
    static constexpr std::pair<std::string_view, THexLayout> layouts[] = {
        {"side-by-side", THexLayout::layoutSideBySide},
        {"summary", THexLayout::layoutSummary},
        {"interleaved", THexLayout::layoutInterleaved}};
    for (const auto& [name, layout] : layouts)
      if (Word == name) {
        state.SetHexLayout(layout);
        return true;
      }
    return false;
  }
  // The position of a word is also its index into FileCompareFavShowConditions, so the order here
  // must follow that table.
  static constexpr std::string_view displays[] = {"display-all", "display-mismatches", "display-matches"};
  for (std::size_t i = 0; i < std::size(displays); ++i)
    if (Word == displays[i]) {
      state.SetDisplayFilter(FileCompareFavShowConditions[i]);
      return true;
    }
  if (Word == "display-context") {
    state.SetDisplayFilter(FileCompareFavShowConditions[1]);
  } else if (Word == "line-numbers") {
    state.SetBools(TReportState::ipIncludeNums, true);
  } else {
    // An unknown word leaves the state as it was.
    return false;
  }
  return true;
}

const TReportScriptRegistration HexReportScriptRegistration({
    .Kind = "hex",
    .Commands = {"hex-report"},
    .StateClass = &THexReportState::ClassRec,
    .SessionClass = &HexCompareSessionClass,
    .Init = CmdHexReportInit,
    .ParseArg = CmdHexReportParseArg,
});

}  // namespace

// Affects builders created afterwards; a running one keeps the hook it loaded. Null brings back
// the ASCII rule.
void HexReportSetPrintsHook(THexReportPrintsHook Hook) { HexReportPrintsHook = Hook; }

// ---------------------------------------------------------------------------
// Meta items

void THexMetaItem::Load(TStream& AStream)
{
  TMetaItem::Load(AStream);
  HasDiff = VtReadBool(AStream);
  GroupStart = VtReadBool(AStream);
  GroupEnd = VtReadBool(AStream);
  for (std::int64_t& offset : Offsets) offset = VtReadInt64(AStream);
  for (THexMetaSegs& segs : Segs) {
    // A negative count is read as an empty list.
    segs.resize(static_cast<std::size_t>(std::max(VtReadInt(AStream), 0)));
    for (THexMetaSeg& seg : segs) {
      seg.Chars = VtReadStrU(AStream);
      seg.Hex = VtReadStrU(AStream);
      seg.Kind = VtReadInt(AStream);
    }
  }
}

// Writes the fields in the order in which Load reads them; a change to one needs the same change
// in the other.
void THexMetaItem::Save(TStream& AStream)
{
  TMetaItem::Save(AStream);
  VtWriteBool(AStream, HasDiff);
  VtWriteBool(AStream, GroupStart);
  VtWriteBool(AStream, GroupEnd);
  for (const std::int64_t offset : Offsets) VtWriteInt64(AStream, offset);
  for (const THexMetaSegs& segs : Segs) {
    VtWriteInt(AStream, static_cast<std::int32_t>(segs.size()));
    for (const THexMetaSeg& seg : segs) {
      VtWriteStrU(AStream, seg.Chars);
      VtWriteStrU(AStream, seg.Hex);
      VtWriteInt(AStream, seg.Kind);
    }
  }
}

std::int64_t THexMetaSummary::StatAmt(TFileStat Stat) const
{
  switch (Stat) {
  case statNo: return Counts[modNo];
  case statSigLeft: return Counts[modSigLeft];
  case statSigRight: return Counts[modSigRight];
  case statSigDiff: return Counts[modSigDiff];
  default: return 0;
  }
}

void THexMetaSummary::Load(TStream& AStream)
{
  TMetaItem::Load(AStream);
  // Reads a fixed number of counts without a length in front, so the size of Counts is part of the
  // stream format.
  for (std::int64_t& count : Counts) count = VtReadInt64(AStream);
}

void THexMetaSummary::Save(TStream& AStream)
{
  TMetaItem::Save(AStream);
  for (const std::int64_t count : Counts) VtWriteInt64(AStream, count);
}

// ---------------------------------------------------------------------------
// THexReportState

constinit const TSessionReportStateClassRec THexReportState::ClassRec{
    VtClassRecInit<THexReportState>("THexReportState"), &THexCompareSession::ClassRec};

namespace {
const TPrefsClassRegistration<THexReportState> HexReportStateRegistration(GetStateClasses());
}  // namespace

THexReportState::THexReportState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner, TFileColors::ipHexFont) {}

// Returns early when nothing changes, so binding to a session with the same values keeps the built
// report.
void THexReportState::SetRowLayout(std::int32_t AContextCount, std::int32_t AGroupByteCount, std::int32_t AGroupCount)
{
  if (FContextCount == AContextCount && FGroupByteCount == AGroupByteCount && FGroupCount == AGroupCount) return;
  FContextCount = AContextCount;
  FGroupByteCount = AGroupByteCount;
  FGroupCount = AGroupCount;
  MetaChanged();
}

TLayouterClass THexReportState::GetLayouterClass() const
{
  switch (Layout()) {
  case THexLayout::layoutSideBySide: return LayouterClassOf<THexSideBySideLayouter>;
  case THexLayout::layoutSummary: return LayouterClassOf<THexSummaryLayouter>;
  case THexLayout::layoutInterleaved: return LayouterClassOf<THexInterleavedLayouter>;
  }
  // Reached only when the stored layout number matches none of the three enumerators.
  throw EVtAssertionFailed("No hex report layout " + std::to_string(GetLayout()));
}

bool THexReportState::UsesStyleKind(std::int32_t Layout) const
{
  return Layout != static_cast<std::int32_t>(THexLayout::layoutSummary);
}

void THexReportState::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging)
{
  TInherited::PropChangingEx(Path, AChanging);
  // Acts only on the call after the change, so that a rebuild sees the new font. The path must
  // name the body font itself.
  if (!AChanging && Path.size() == 1 && Path[0] == ipFontDefs + static_cast<std::int32_t>(fBody)) MetaChanged();
}

void THexReportState::SessionInit(TSession& Session)
{
  TInherited::SessionInit(Session);
  // With another kind of session the present row layout stays.
  if (const auto* hex = dynamic_cast<const THexSession*>(&Session)) {
    const THexSessionState& state = hex->GetState();
    SetRowLayout(state.ContextCount(), state.GroupByteCount(), state.GroupCount());
  }
}

void THexReportState::BuildMetaReport(IReportStateOwner* Report, TMetaReport& Meta, TSession& Session)
{
  TInherited::BuildMetaReport(Report, Meta, Session);
  auto* hex = dynamic_cast<THexSession*>(&Session);
  if (!hex) throw EVtAssertionFailed("A hex report needs a hex session");
  // The builder lives only for this call, so its readers and half-built rows go away even if the
  // build is interrupted by an exception.
  THexMetaBuilder(*this, Report, Meta, *hex).Run();
}

std::string THexReportState::SummaryStr(TFileStat Stat, bool Merge) const
{
  // Merged summaries have no text here.
  if (Merge) return {};
  switch (Stat) {
  case statNo: return VtLoadResString(SHexSummaryNo);
  case statSigLeft: return VtLoadResString(SHexSummarySigLeft);
  case statSigRight: return VtLoadResString(SHexSummarySigRight);
  case statSigDiff: return VtLoadResString(SHexSummarySigDiff);
  default: return {};
  }
}
