/*
 * Turns the meta report of a table comparison into rendered rows, in three layouts over one base.
 * The side by side and interleaved layouters rebuild their cells when measuring begins, sized for
 * the widest sheet, and share out the printed width when it ends. They then fill the same row
 * objects again for each meta item, so whatever an earlier item left in a cell has to be
 * overwritten. The column count taken at the start of measuring fixes the cell indexes used while
 * rendering, so measuring has to come first. The summary layouter walks the meta report itself and
 * prints counts per status.
 */
#include "TableReportLayouts.h"

#include "DvMetaReport.h"
#include "DvReport.h"
#include "DvReportPrint.h"
#include "DvReportRenderers.h"
#include "VtException.h"
#include "VtFormat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace {

// Inches: the number and token columns, and what a measured cell gets
// beyond its text. The token column is wider than a quarter inch: "<>" in
// the body font and the cell's insets need more, and a narrower column
// prints it as "##".
constexpr double TableNumWidth = 0.5;
constexpr double TableTokenWidth = 0.375;
constexpr double TableMeasuredPad = 0.08;

// Meta item Index of Meta, loaded for the caller's scope.
class TTableItemRef {
public:
  TTableItemRef(TMetaReport& Meta, std::int32_t Index) : FMeta(Meta), FIndex(Index), FItem(Meta.AddRef(Index)) {}
  // A copy would release the same item a second time.
  TTableItemRef(const TTableItemRef&) = delete;
  TTableItemRef& operator=(const TTableItemRef&) = delete;
  ~TTableItemRef() { FMeta.Release(FIndex, false); }
  // Good only while this object lives; copy out what is needed longer, as MaxColCount does with
  // the sheet list.
  TMetaItem& Item() const { return FItem; }

private:
  TMetaReport& FMeta;
  std::int32_t FIndex;
  TMetaItem& FItem;
};

TContentAlign TableKindAlign(TTableValKind Kind)
{
  switch (Kind) {
    case valBool: return caCenter;
    case valCurrency:
    case valDateTime:
    case valNum: return caRight;
    default: return caLeft;
  }
}

// A row with one body row in the interleaved layout: no difference on both
// sides to show apart.
bool TableStatIsSame(TFileStat Stat)
{
  // With both sides present, the other statuses take two body rows, left then right.
  return Stat == statNo || Stat == statIgnored || Stat == statInsigIgnored || Stat == statSameIgnored;
}

}  // namespace

// ---------------------------------------------------------------------------
// TTableLayouter

TTableLayouter::TTableLayouter(TReportState& AState) : TFileLayouter(AState)
{
  // This check is what makes the static_cast in GetState valid.
  if (!dynamic_cast<TTableReportState*>(&AState)) throw EVtAssertionFailed("A table layouter needs a table report state");
  AddCellEx(FSheetRow, caLeft, fBody, FileCellItemHeader, true, 0);
  Normalize(FSheetRow);
}

TTableReportState& TTableLayouter::GetState() const { return static_cast<TTableReportState&>(State()); }

// The sheets share one set of cells, so the widest decides: sheets of 3 and 5 columns give 5, and
// the narrower one leaves its last two cells empty. The result is 0 without a meta report or when
// item 0 is not the header.
std::int32_t TTableLayouter::MaxColCount() const
{
  TMetaReport* meta = Meta();
  if (!meta || meta->Count() == 0) return 0;
  std::vector<std::int32_t> sheets;
  {
    // The list is copied in its own scope, so the header is released before the sheet items are
    // loaded.
    const TTableItemRef ref(*meta, 0);
    const auto* header = dynamic_cast<const TTableMetaHeader*>(&ref.Item());
    if (!header) return 0;
    sheets = header->SheetItems;
  }
  std::int32_t result = 0;
  for (const std::int32_t index : sheets) {
    if (index < 0 || index >= meta->Count()) continue;
    const TTableItemRef ref(*meta, index);
    if (const auto* sheet = dynamic_cast<const TTableMetaSheet*>(&ref.Item()))
      result = std::max(result, static_cast<std::int32_t>(sheet->Columns.size()));
  }
  return result;
}

void TTableLayouter::RenderSheetStart(const TTableMetaSheet& Sheet, std::int32_t Index)
{
  // Item 0 is the header, so the first sheet is item 1 and has nothing above it to be set apart
  // from.
  if (Index != 1) {
    if (THTMLRenderer* html = Report() ? Report()->GetHTMLRenderer() : nullptr)
      html->TableEnd();
    else if (OutputIsPlainText())
      RenderLine("");
    else
      RenderGap();
  }
  // Tested after the separation, so a sheet without a name is still set apart from the one before.
  if (Sheet.Name.empty()) return;
  FSheetRow.ClearSegs();
  TRenderedCell& cell = FSheetRow.GetCells(0);
  cell.ImageIndex = Sheet.Image;
  CellAddSeg(cell, Sheet.Name, 0);
  Render(FSheetRow);
}

// Fills Count cells of Row from First on with one side of Item. Segments are appended, so the
// caller clears the row first. With Align false the cells keep the alignment they were created
// with.
void TTableLayouter::CellsAdd(TRenderedRow& Row, std::int32_t First, std::int32_t Count, const TTableMetaItem& Item,
                              TFile2Side Side, bool Align) const
{
  const TTableMetaCellDynArray& cells = Item.Cells[Side];
  for (std::int32_t c = 0; c < Count; ++c) {
    TRenderedCell& cell = Row.GetCells(First + c);
    const auto at = static_cast<std::size_t>(c);
    if (Item.Missing[Side] || at >= cells.size()) {
      // The cell stays without text, but its kind and alignment must still be reset, or those of
      // the row rendered before would show.
      cell.Kind = FileCellSame;
      if (Align) cell.Align = caLeft;
      continue;
    }
    for (const TFileSeg& seg : cells[at].Segs) CellAddSeg(cell, seg.Text, DiffToSegStyleIndex(seg.Diff));
    // CellMods may be shorter than the cells; a cell without an entry counts as same.
    cell.Kind = at < Item.CellMods.size() ? ModsToCellStyleIndex(TFileMods{Item.CellMods[at]}, Side) : FileCellSame;
    if (Align) cell.Align = TableKindAlign(cells[at].Kind);
  }
}

void TTableLayouter::CellsClear()
{
  GetFontRow(fBody).Clear();
  GetFontRow(fHeader).Clear();
  // The entries are indexes into the body row just cleared, so they have to go with it.
  FMeasured.clear();
}

// Adds up the cells from First up to but not including Last, with both ends clamped to the row.
std::int32_t TTableLayouter::BodyWidth(std::int32_t First, std::int32_t Last)
{
  TRenderedRow& body = GetFontRow(fBody);
  std::int32_t width = 0;
  for (std::int32_t i = std::max(First, 0); i < std::min(Last, body.GetCount()); ++i) width += body.GetCells(i).Width;
  return width;
}

// Shares Total among the cells from First up to Last, for printers only. Unmeasured cells keep
// their width; measured ones get their text width plus the pad, scaled down together when that is
// too much. With Total 1000, fixed cells of 200 and 1000 wanted, the room is 800 and the ratio
// 0.8, so a cell wanting 500 gets 400.
void TTableLayouter::MeasuredWidthsApply(std::int32_t First, std::int32_t Last, std::int32_t Total)
{
  const TReportPrinter* printer = GetPrinter();
  if (!OutputIsPrinter() || !printer) return;
  TRenderedRow& body = GetFontRow(fBody);
  const std::int32_t pad = printer->ScaleX(TableMeasuredPad);
  std::int32_t fixed = 0, wanted = 0;
  std::vector<std::int32_t> cells;
  for (std::int32_t i = First; i < Last && i < body.GetCount(); ++i) {
    if (std::ranges::find(FMeasured, i) == FMeasured.end()) {
      fixed += body.GetCells(i).Width;
    } else {
      cells.push_back(i);
      wanted += body.GetCells(i).MaxWidth + pad;
    }
  }
  // Fixed cells wider than Total leave no room; the ratio then becomes 0 rather than negative.
  const std::int32_t room = std::max(Total - fixed, 0);
  const double ratio = wanted > room && wanted > 0 ? static_cast<double>(room) / wanted : 1.0;
  for (const std::int32_t i : cells) {
    TRenderedCell& cell = body.GetCells(i);
    // Rounding down keeps the sum of scaled cells within the room.
    const auto width = static_cast<std::int32_t>(std::floor((cell.MaxWidth + pad) * ratio));
    cell.Width = width;
    // The header cell follows its body cell, or the headings would no longer stand over their
    // columns.
    if (cell.HeaderCell) cell.HeaderCell->Width = width;
  }
}

// ---------------------------------------------------------------------------
// Interleaved

void TTableInterleavedLayouter::CellMeasuringBegin()
{
  TTableLayouter::CellMeasuringBegin();
  // The report's head and foot have no meta report: the cells stay.
  if (!Meta()) return;
  CellsClear();
  FColCount = MaxColCount();
  std::array<std::int32_t, 2> numHeaders{};
  // Header cells are made before the body cells, which take the header indexes as arguments.
  for (const TFile2Side side : {fsLeft, fsRight}) numHeaders[side] = AddHeaderCell(caRight, TableNumWidth, false);
  std::vector<std::int32_t> headers;
  for (std::int32_t c = 0; c < FColCount; ++c) headers.push_back(AddHeaderCell(caWrap, 0, true));
  for (const TFile2Side side : {fsLeft, fsRight}) AddNumCell(TableNumWidth, numHeaders[side]);
  for (std::int32_t c = 0; c < FColCount; ++c)
    Measured(AddBodyCell(caLeft, 0, FileCellSame, headers[static_cast<std::size_t>(c)], true));
  Normalize(GetFontRow(fHeader));
  Normalize(GetFontRow(fBody));
  // Kept from before the text is measured: it is the width that CellMeasuringEnd shares out again.
  FTotalWidth = BodyWidth(0, GetFontRow(fBody).GetCount());
}

void TTableInterleavedLayouter::CellMeasuringEnd()
{
  TTableLayouter::CellMeasuringEnd();
  MeasuredWidthsApply(0, GetFontRow(fBody).GetCount(), FTotalWidth);
}

void TTableInterleavedLayouter::RenderItem(TMetaItem& Item, std::int32_t Index)
{
  if (const auto* sheet = dynamic_cast<const TTableMetaSheet*>(&Item)) {
    RenderSheetStart(*sheet, Index);
    TRenderedRow& header = GetFontRow(fHeader);
    header.ClearSegs();
    for (std::int32_t c = 0; c < FColCount; ++c) {
      TRenderedCell& cell = header.GetCells(CIColsLow + c);
      // Set before the column check, so a cell past this sheet's last column carries no image from
      // an earlier sheet.
      cell.ImageIndex = -1;
      if (static_cast<std::size_t>(c) >= sheet->Columns.size()) continue;
      const TTableMetaCol& col = sheet->Columns[static_cast<std::size_t>(c)];
      cell.ImageIndex = col.Image;
      CellAddSeg(cell, col.Names, 0);
    }
    Render(header);
    return;
  }
  const auto* item = dynamic_cast<const TTableMetaItem*>(&Item);
  // The header item is neither sheet nor row and renders nothing.
  if (!item) return;
  TRenderedRow& row = GetFontRow(fBody);
  const auto numbers = [&](TFile2Side Side) {
    TRenderedCell& cell = row.GetCells(CINum(Side));
    cell.ImageIndex = item->Missing[Side] ? -1 : item->Images[Side];
    // A missing side stays blank, although Nums still holds the number of an earlier row there.
    if (!item->Missing[Side]) CellAddSeg(cell, std::to_string(item->Nums[Side]), 0);
  };
  if (TableStatIsSame(item->Stat) || item->Missing[fsLeft] || item->Missing[fsRight]) {
    row.ClearSegs();
    row.Treatment = rowAll;
    numbers(fsLeft);
    numbers(fsRight);
    // One row stands for both sides, with the right side's text; the left text is used only when
    // the right row is missing.
    CellsAdd(row, CIColsLow, FColCount, *item, item->Missing[fsRight] ? fsLeft : fsRight, false);
    Render(row);
    return;
  }
  for (const TFile2Side side : {fsLeft, fsRight}) {
    row.ClearSegs();
    row.Treatment = side == fsLeft ? rowBegin : rowEnd;
    // The lambda sets only its own side's image, so the other side's is cleared here.
    row.GetCells(CINum(side == fsLeft ? fsRight : fsLeft)).ImageIndex = -1;
    numbers(side);
    CellsAdd(row, CIColsLow, FColCount, *item, side, false);
    Render(row);
  }
}

// ---------------------------------------------------------------------------
// Side by side

std::int32_t TTableSideBySideLayouter::CINum(TFile2Side Side) const
{
  // RenderItem takes -1 as no number cell.
  if (!Nums()) return -1;
  return Side == fsLeft ? 0 : FColCount + 2;
}

std::int32_t TTableSideBySideLayouter::CIColsLow(TFile2Side Side) const
{
  if (Nums()) return Side == fsLeft ? 1 : FColCount + 3;
  return Side == fsLeft ? 0 : FColCount + 1;
}

// With 3 columns and numbers the cells are: 0 left number, 1 to 3 left, 4 token, 5 right number, 6
// to 8 right. Without numbers: 0 to 2 left, 3 token, 4 to 6 right.
std::int32_t TTableSideBySideLayouter::CIToken() const { return Nums() ? FColCount + 1 : FColCount; }

void TTableSideBySideLayouter::CellMeasuringBegin()
{
  TTableLayouter::CellMeasuringBegin();
  // The report's head and foot have no meta report: the cells stay.
  if (!Meta()) return;
  CellsClear();
  FColCount = MaxColCount();
  const bool nums = Nums();
  std::array<std::int32_t, 2> numHeaders{-1, -1};
  std::array<std::vector<std::int32_t>, 2> headers;
  // Cells must be added in the order that CINum, CIColsLow and CIToken count them.
  for (const TFile2Side side : {fsLeft, fsRight}) {
    if (nums) numHeaders[side] = AddHeaderCell(caRight, TableNumWidth, false);
    for (std::int32_t c = 0; c < FColCount; ++c) headers[side].push_back(AddHeaderCell(caWrap, 0, true));
    if (side == fsLeft) AddHeaderCell(caCenter, TableTokenWidth, false);
  }
  for (const TFile2Side side : {fsLeft, fsRight}) {
    if (nums) AddNumCell(TableNumWidth, numHeaders[side]);
    for (std::int32_t c = 0; c < FColCount; ++c)
      Measured(AddBodyCell(caLeft, 0, FileCellSame, headers[side][static_cast<std::size_t>(c)], true));
    if (side == fsLeft) AddBodyCell(caCenter, TableTokenWidth, FileCellSame, -1, false);
  }
  Normalize(GetFontRow(fHeader));
  Normalize(GetFontRow(fBody));
  FLeftWidth = BodyWidth(0, CIToken());
  FTotalWidth = BodyWidth(0, GetFontRow(fBody).GetCount());
}

void TTableSideBySideLayouter::CellMeasuringEnd()
{
  TTableLayouter::CellMeasuringEnd();
  // The left side is fitted into its own width first, so long texts there cannot take room from
  // the right.
  MeasuredWidthsApply(0, CIToken(), FLeftWidth);
  // Measured again after the left side was fitted, token included: of a total of 1000, a left side
  // now 300 wide and a token of 40 leave 660 for the right.
  const std::int32_t left = BodyWidth(0, CIToken() + 1);
  MeasuredWidthsApply(CIToken() + 1, GetFontRow(fBody).GetCount(), std::max(FTotalWidth - left, 0));
}

void TTableSideBySideLayouter::RenderItem(TMetaItem& Item, std::int32_t Index)
{
  if (const auto* sheet = dynamic_cast<const TTableMetaSheet*>(&Item)) {
    RenderSheetStart(*sheet, Index);
    TRenderedRow& header = GetFontRow(fHeader);
    header.ClearSegs();
    for (const TFile2Side side : {fsLeft, fsRight})
      for (std::int32_t c = 0; c < FColCount; ++c) {
        TRenderedCell& cell = header.GetCells(CIColsLow(side) + c);
        cell.ImageIndex = -1;
        if (static_cast<std::size_t>(c) >= sheet->Columns.size()) continue;
        const TTableMetaCol& col = sheet->Columns[static_cast<std::size_t>(c)];
        const std::string& name = col.SideNames[side];
        // A column without a name on this side shows no image there either.
        if (!name.empty()) cell.ImageIndex = col.Image;
        CellAddSeg(cell, name, 0);
      }
    Render(header);
    return;
  }
  const auto* item = dynamic_cast<const TTableMetaItem*>(&Item);
  if (!item) return;
  TRenderedRow& row = GetFontRow(fBody);
  row.ClearSegs();
  row.Treatment = dynamic_cast<const TTableMetaLastItem*>(item) ? rowEnd : rowMiddle;
  for (const TFile2Side side : {fsLeft, fsRight}) {
    if (const std::int32_t num = CINum(side); num >= 0) {
      TRenderedCell& cell = row.GetCells(num);
      cell.ImageIndex = item->Missing[side] ? -1 : item->Images[side];
      if (!item->Missing[side]) CellAddSeg(cell, std::to_string(item->Nums[side]), 0);
    }
    CellsAdd(row, CIColsLow(side), FColCount, *item, side, true);
  }
  CellAddSeg(row.GetCells(CIToken()), StatToTokenStr(item->Stat), 0);
  Render(row);
}

// ---------------------------------------------------------------------------
// Summary

TTableSummaryLayouter::TTableSummaryLayouter(TReportState& AState) : TTableLayouter(AState)
{
  AddBodyCell();
  Normalize(GetFontRow(fBody));
}

void TTableSummaryLayouter::RenderBody()
{
  TMetaReport* meta = Meta();
  if (!meta) return;
  // Indexed by status up to statSigDiff; rows with a higher status are left out of the counts.
  std::array<std::int64_t, statSigDiff + 1> counts{};
  const auto writeCounts = [&] {
    for (std::size_t stat = 0; stat < counts.size(); ++stat)
      if (counts[stat] > 0) {
        const std::string format = GetState().SummaryStr(static_cast<TFileStat>(stat), false);
        // A status without a summary text prints nothing, even when rows were counted.
        if (!format.empty()) RenderLine(Format(format, {counts[stat]}));
      }
    counts.fill(0);
  };
  bool first = true;
  for (std::int32_t index = 0; index < meta->Count(); ++index) {
    if (Report()) Report()->CheckForCancel();
    const TTableItemRef ref(*meta, index);
    if (const auto* sheet = dynamic_cast<const TTableMetaSheet*>(&ref.Item())) {
      // A new sheet first closes the one before: its counts are written and reset ahead of the new
      // name.
      if (!first) {
        writeCounts();
        RenderLine("");
      }
      first = false;
      if (!sheet->Name.empty()) RenderLine("[" + sheet->Name + "]");
    } else if (const auto* item = dynamic_cast<const TTableMetaItem*>(&ref.Item())) {
      if (item->Stat <= statSigDiff) ++counts[item->Stat];
    }
  }
  // No sheet follows the last one, so its counts are written here.
  writeCounts();
}
