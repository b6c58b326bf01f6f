// The three table report layouts, on TTableLayouter (a TFileLayouter,
// DvFileReport.h):
//   - side by side: per reported row the left cells, a token column ("=",
//     "+-", "-+", "<>") and the right cells; with IncludeNums a number
//     column before each side's cells. Data cells align by value kind:
//     Booleans centred, numbers, currency amounts and dates right;
//   - interleaved: a left and a right number column, then the data columns;
//     a row with a difference on both sides takes two rows (left, then
//     right), any other row one (the right side's cells, or the left's when
//     the right is missing);
//   - summary: per sheet ("[" name "]" when the table has sheets) one line
//     per row status with its count.
// A sheet item starts a new table: after the first, the HTML table is
// closed, or an empty line written (plain text), or a gap rendered (print);
// then the sheet-name line (when the sheet has a name) and the column
// header row.
//
// The rows' cells are made when measuring begins, for the largest column
// count of the meta report's sheets. Measuring runs for every output; only
// printing takes its widths: each measured cell its text's width plus 0.08
// inch, the measured cells narrowed in proportion where they would pass the
// width their part of the row (side by side: each half) had before.
#pragma once

#include "DvFileReport.h"
#include "TableReport.h"

#include <cstdint>
#include <vector>

class TTableLayouter : public TFileLayouter {
public:
  explicit TTableLayouter(TReportState& AState);

  TTableReportState& GetState() const;
  bool NeedsCellMeasuring() const override { return true; }

  // The largest column count of the current meta report's sheets; 0
  // without a meta report.
  std::int32_t MaxColCount() const;
  // The sheet-name row: one cell.
  TRenderedRow& SheetRow() { return FSheetRow; }

protected:
  // Before a sheet item other than the first (Index 1): the HTML table
  // closed, an empty line, or a gap; then the sheet-name line when the
  // sheet has a name.
  void RenderSheetStart(const TTableMetaSheet& Sheet, std::int32_t Index);
  // A side's cells into Row's data cells from First on (Count of them):
  // segments in their difference styles, the cell's style by its
  // modification; Align also sets each cell's alignment by value kind.
  void CellsAdd(TRenderedRow& Row, std::int32_t First, std::int32_t Count, const TTableMetaItem& Item,
                TFile2Side Side, bool Align) const;
  // Marks a body cell for measuring.
  void Measured(std::int32_t BodyIndex) { FMeasured.push_back(BodyIndex); }
  // Clears the header and body rows and the measured cells.
  void CellsClear();
  // Printing: the measured body cells from First to before Last (body
  // indexes) take their widths (see above) within the width Total.
  void MeasuredWidthsApply(std::int32_t First, std::int32_t Last, std::int32_t Total);
  // The width of body cells First to before Last.
  std::int32_t BodyWidth(std::int32_t First, std::int32_t Last);

private:
  TRenderedRow FSheetRow;
  std::vector<std::int32_t> FMeasured;
};

class TTableInterleavedLayouter : public TTableLayouter {
public:
  using TTableLayouter::TTableLayouter;

  static constexpr std::int32_t CINum(TFile2Side Side) { return Side == fsLeft ? 0 : 1; }
  static constexpr std::int32_t CIColsLow = 2;

  void CellMeasuringBegin() override;
  void CellMeasuringEnd() override;
  void RenderItem(TMetaItem& Item, std::int32_t Index) override;

private:
  std::int32_t FColCount = 0;
  std::int32_t FTotalWidth = 0;
};

class TTableSideBySideLayouter : public TTableLayouter {
public:
  using TTableLayouter::TTableLayouter;

  // With IncludeNums: left number 0, left data 1 to n, token n + 1, right
  // number n + 2, right data from n + 3; without: left data 0 to n - 1,
  // token n, right data from n + 1 (n the largest column count). The
  // number columns are -1 without IncludeNums.
  std::int32_t CINum(TFile2Side Side) const;
  std::int32_t CIColsLow(TFile2Side Side) const;
  std::int32_t CIToken() const;

  void CellMeasuringBegin() override;
  void CellMeasuringEnd() override;
  void RenderItem(TMetaItem& Item, std::int32_t Index) override;

private:
  bool Nums() const { return State().IncludeNums(); }

  std::int32_t FColCount = 0;
  std::int32_t FLeftWidth = 0;
  std::int32_t FTotalWidth = 0;
};

class TTableSummaryLayouter : public TTableLayouter {
public:
  explicit TTableSummaryLayouter(TReportState& AState);
  void RenderBody() override;
};
