// Table reports: the report state of Table Compare and its meta items.
//
// TTableReportState (a TFileReportState, DvFileReport.h) builds, on the
// report job's worker while the engine holds the session lock, one meta
// report per table comparison, item by item so the engine's item file can
// hold them:
//   - item 0, a TTableMetaHeader, lists the index of each reported sheet's
//     TTableMetaSheet (a single entry when one sheet is reported);
//   - per reported sheet a TTableMetaSheet (the shown columns, the sheet's
//     image and name; no name when the table has no sheets), then one
//     TTableMetaItem per reported row, the last row of a walk (a sheet, or
//     a selected range) a TTableMetaLastItem.
// A row is reported when the layout is the summary, when it is row 0 and the
// sheet's first line holds column names, or when the display filter shows
// it. CurSheetOnly and the selection-only option report the view's current
// sheet alone (CurSheet, sheet 0 without a view); the selection's ranges are
// map rows of that sheet.
//
// Cell texts are the map's segments (UTF-8; the layouters' cells turn bytes
// that are not UTF-8 into U+FFFD and the HTML renderer escapes them).
// Images: the header, sheet and row images come from the state's image
// source (the view's HeaderImages); without one every image is -1.
#pragma once

#include "DvFileMods.h"
#include "DvFileReport.h"
#include "DvFileSessionHelpers.h"
#include "DvMetaReport.h"
#include "DvReportStates.h"
#include "TableVal.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TStream;
class TTableSession;

// The stored Layout of a table report.
enum class TTableLayout : std::int32_t { layoutSideBySide, layoutSummary, layoutInterleaved };

inline constexpr TVtResourceString STableSummaryNo{"dlgtablereport.ssummaryno", "%d same row(s)"};
inline constexpr TVtResourceString STableSummaryInsigIgnored{"dlgtablereport.ssummaryinsigignored",
                                                             "%d ignored unimportant difference row(s)"};
inline constexpr TVtResourceString STableSummaryInsigLeft{"dlgtablereport.ssummaryinsigleft",
                                                          "%d unimportant left orphan row(s)"};
inline constexpr TVtResourceString STableSummaryInsigRight{"dlgtablereport.ssummaryinsigright",
                                                           "%d unimportant right orphan row(s)"};
inline constexpr TVtResourceString STableSummaryInsigDiff{"dlgtablereport.ssummaryinsigdiff",
                                                          "%d unimportant difference row(s)"};
inline constexpr TVtResourceString STableSummarySigLeft{"dlgtablereport.ssummarysigleft",
                                                        "%d important left orphan row(s)"};
inline constexpr TVtResourceString STableSummarySigRight{"dlgtablereport.ssummarysigright",
                                                         "%d important right orphan row(s)"};
inline constexpr TVtResourceString STableSummarySigDiff{"dlgtablereport.ssummarysigdiff",
                                                        "%d important difference row(s)"};

// The header images of a table (key column 0, then by difference, see
// TableHeaderImageOf) as PNG bytes; the view supplies its HeaderImages.
// Asked on the report's worker thread, while the report is built.
class ITableReportImages {
public:
  // Empty when the image is not there.
  virtual std::string HeaderImage(std::int32_t Index) = 0;

protected:
  ~ITableReportImages() = default;
};

// The header image of a difference: modSigLeft and modSigRight 9,
// modSigDiff 12, modInsigLeft and modInsigRight 1, modInsigDiff 4, else -1.
std::int32_t TableHeaderImageOf(TFile2Mod Mod);
inline constexpr std::int32_t TableHeaderImageKey = 0;

// ---------------------------------------------------------------------------
// Meta items

// Always item 0: per reported sheet the index of its sheet item.
class TTableMetaHeader : public TMetaItem {
public:
  std::vector<std::int32_t> SheetItems;

  void Load(TStream& AStream) override;
  void Save(TStream& AStream) override;
};

struct TTableMetaCol {
  std::array<std::string, 2> SideNames;  // the column's name in each side's content
  std::int32_t Image = -1;
  std::int32_t MapCol = 0;
  std::string Names;  // the map's combined names
  friend bool operator==(const TTableMetaCol&, const TTableMetaCol&) = default;
};
using TTableMetaColDynArray = std::vector<TTableMetaCol>;

// A reported sheet, before its rows.
class TTableMetaSheet : public TMetaItem {
public:
  TTableMetaColDynArray Columns;
  std::int32_t Image = -1;
  std::string Name;  // empty when the table has no sheets

  void Load(TStream& AStream) override;
  void Save(TStream& AStream) override;
};

struct TTableMetaCell {
  TFileSegDynArray Segs;
  TTableValKind Kind = valStr;
};
using TTableMetaCellDynArray = std::vector<TTableMetaCell>;

// A reported row; the arrays are indexed by fsLeft and fsRight, the cells
// and cell modifications by the sheet item's columns.
class TTableMetaItem : public TMetaItem {
public:
  std::array<TTableMetaCellDynArray, 2> Cells;
  std::array<std::int32_t, 2> Images{-1, -1};
  std::array<bool, 2> Missing{};
  std::vector<TFile2Mod> CellMods;
  // 1-based; for a missing side the number of the nearest earlier row
  // that exists there (0 when none does).
  std::array<std::int32_t, 2> Nums{};
  TFileStat Stat = statNo;

  void Load(TStream& AStream) override;
  void Save(TStream& AStream) override;
};

// The last row of a walk.
class TTableMetaLastItem : public TTableMetaItem {};

// ---------------------------------------------------------------------------
// TTableReportState

class TTableReportState : public TVtPersistentOf<TTableReportState, TFileReportState> {
public:
  static const TSessionReportStateClassRec ClassRec;
  explicit TTableReportState(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t { ipCurSheetOnly = ipWrapMode + 1 };

  TTableLayout Layout() const { return static_cast<TTableLayout>(GetLayout()); }
  void SetTableLayout(TTableLayout Value) { SetLayout(static_cast<std::int32_t>(Value)); }
  // Stored ("CurSheetOnly"); nothing when unchanged, else between the
  // notices of ipCurSheetOnly, which drop the built meta report.
  bool CurSheetOnly() const { return FCurSheetOnly; }
  void SetCurSheetOnly(bool Value);

  // Not stored: set by the view before each report.
  std::int32_t CurSheet = 0;
  ITableReportImages* Images() const { return FImages; }
  void SetImages(ITableReportImages* Value) { FImages = Value; }

  TLayouterClass GetLayouterClass() const override;
  bool HasHeader() const override { return true; }
  bool HasNums() const override { return true; }
  // Side by side and interleaved.
  bool UsesStyleKind(std::int32_t Layout) const override;
  // The summary only.
  bool UsesWrapMode(std::int32_t Layout) const override;
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override;
  void BuildMetaReport(IReportStateOwner* Report, TMetaReport& Meta, TSession& Session) override;

  std::string ID() const override { return "Table"; }
  // The row texts ("%d same row(s)", ...); empty for a merge and for the
  // statistics without one.
  std::string SummaryStr(TFileStat Stat, bool Merge) const override;

  // The report image of header image Image (-1 for none): added to Report
  // once per built report (named "TableHeaderKey", "TableHeaderInsigAdd",
  // ...), then taken from the cache; -1 without an image source or report.
  std::int32_t ReportImage(IReportStateOwner* Report, std::int32_t Image);

private:
  bool FCurSheetOnly = false;
  ITableReportImages* FImages = nullptr;
  // The report images made for the header images: (image, report image),
  // checked against the report's images before use (they go with its meta
  // report).
  std::vector<std::pair<std::int32_t, std::int32_t>> FImageCodes;
};
