// Table sessions: the file sessions whose two sides are tables of cells
// (Table Compare). A line session whose sides are TTableContent in a
// TTableFormat, with TTableRules; it owns the table map (TTableMap, the
// sheet, column and row pairs and their judgement) and the display filter
// (TTableFiltered, the rows and columns shown), and implements the map's
// owner interface.
//
// Jobs: a load job per side with needs, then "Map.ProcessNeeds" (the map's
// needs: sheets, columns, rows, information), which depends strongly on
// both, so a failed load fails it and the map keeps its needs. A view-less
// run gives a verdict only from a completed pass: a side that did not load,
// or a pass that failed or was cancelled, leaves the status unknown (exit
// code 100) and passes the error on.
//
// Needs: rules and format changes cancel the running jobs and wait before
// they change (PropChangingEx), then set the map need they call for; the
// display filter, InsigIgnored, ColHideSame, widths and hidden columns only
// mark the shown rows and columns for rebuilding, without cancelling.
//
// Indexes: the view-facing operations take display indexes (the rows and
// columns the filter shows) and translate them to map indexes.
//
// Stored: per side the first-line kinds, cell format and regional settings
// of its content (the overrides), the user's column widths ("ColWidths") and
// the columns hidden or shown against the default ("HiddenCols",
// "UnhiddenCols"); a defaults session writes none of these.
#pragma once

#include "DvLineSession.h"
#include "TableContent.h"
#include "TableFiltered.h"
#include "TableFormat.h"
#include "TableMap.h"
#include "TableRules.h"
#include "VtSparseList.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr TVtResourceString STableCompareCaption{"tablesession.stablecomparecaption", "Ta&ble Compare"};
inline constexpr TVtResourceString STableCompareLongHint{
    "tablesession.stablecomparelonghint", "Visually compare columnar data files to find differences."};
inline constexpr TVtResourceString STableCompareShortCaption{"tablesession.stablecompareshortcaption",
                                                             "Table Compare"};

// The display state a table session saves: the inherited display filter
// and InsigIgnored, and ColHideSame (hide columns without differences).
class TTableSessionState : public TVtPersistentOf<TTableSessionState, TFileSessionState> {
public:
  static const TFileSessionStateClassRec ClassRec;
  explicit TTableSessionState(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t { ipColHideSame = 4 };
  bool ColHideSame() const { return Bools(ipColHideSame); }
  void SetColHideSame(bool Value) { SetBools(ipColHideSame, Value); }
};

// The compared kinds' state: every condition but same-and-conflict shown.
class TTableCompareSessionState : public TVtPersistentOf<TTableCompareSessionState, TTableSessionState> {
public:
  static const TFileSessionStateClassRec ClassRec;
  explicit TTableCompareSessionState(TVtPersistent* AOwner = nullptr);
};

using TTableColWidthList = TVtSparseList<std::int32_t>;
using TTableColWidthsList = TVtSparseList<TTableColWidthList>;
using TTableColsList = TVtSparseList<TVtIntegerDynArray>;

// (sheet, display index, amount), (sheet, amount), (sheet, first, last),
// (amount).
using TTableSessionCountChangedEvent = TVtMethodEvent<std::int32_t, std::int32_t, std::int32_t>;
using TTableSessionMapCountChangedEvent = TVtMethodEvent<std::int32_t, std::int32_t>;
using TTableSessionRangeChangedEvent = TVtMethodEvent<std::int32_t, std::int32_t, std::int32_t>;
using TTableSessionSheetCountChangedEvent = TVtMethodEvent<std::int32_t>;

class TTableSession : public TVtPersistentOf<TTableSession, TLineSession>, public TTableMapOwner {
public:
  static const TSessionClassRec ClassRec;
  explicit TTableSession(TVtPersistent* AOwner = nullptr) : TTableSession(ClassRec, AOwner) {}
  // The jobs use the map and the filter: they end before those go.
  ~TTableSession() override;

  enum : std::int32_t { ipColWidths = 37, ipHiddenCols = 38, ipUnhiddenCols = 39 };

  TTableContent* GetCon(TFileSide Side) const;
  TTableFormat* GetFormats(TFileSide Side) const;
  TTableRules& GetRules() const { return static_cast<TTableRules&>(Rules()); }
  TTableSessionState& GetState() const { return static_cast<TTableSessionState&>(State()); }
  TTableMap& GetMap() const { return *FMap; }
  TTableFiltered& GetFiltered() const { return *FFiltered; }
  std::int32_t GetSheetCount() const { return FFiltered->SheetCount(); }

  // --- display indexes ---
  std::int32_t GetCount(std::int32_t Sheet) const { return FFiltered->GetCount(Sheet); }
  std::int32_t GetColCount(std::int32_t Sheet) const { return FFiltered->GetColCount(Sheet); }
  std::int32_t GetMapCount(std::int32_t Sheet) const { return FFiltered->GetMapCount(Sheet); }
  std::int32_t GetMapColCount(std::int32_t Sheet) const { return FFiltered->GetMapColCount(Sheet); }
  std::int32_t ToMapIndex(std::int32_t Sheet, std::int32_t Index) const { return FFiltered->GetItems(Sheet, Index); }
  std::int32_t ToMapColIndex(std::int32_t Sheet, std::int32_t Col) const { return FFiltered->GetCols(Sheet, Col); }
  bool Find(std::int32_t Sheet, std::int32_t MapIndex, std::int32_t& Index) const
  {
    return FFiltered->Find(Sheet, MapIndex, Index);
  }
  std::int32_t MapToIndex(std::int32_t Sheet, std::int32_t MapIndex) const;
  // A hidden column: where it would stand, never past the last shown one.
  std::int32_t MapToColIndex(std::int32_t Sheet, std::int32_t MapCol) const;

  std::string GetCellStr(TFile2Side Side, std::int32_t Sheet, const TVtInteger2Pos& Pos) const;
  TTableVal GetCellVal(TFile2Side Side, std::int32_t Sheet, const TVtInteger2Pos& Pos) const;
  TFileSegDynArray GetCellSegs(TFile2Side Side, std::int32_t Sheet, const TVtInteger2Pos& Pos) const;
  TFile2Mod GetCellMod(std::int32_t Sheet, const TVtInteger2Pos& Pos) const;
  bool GetCellMissing(TFile2Side Side, std::int32_t Sheet, const TVtInteger2Pos& Pos) const;
  TFile2Mod GetMod(std::int32_t Sheet, std::int32_t Index) const;
  bool GetMissing(TFile2Side Side, std::int32_t Sheet, std::int32_t Index) const;
  bool GetEdited(TFile2Side Side, std::int32_t Sheet, std::int32_t Index) const;
  std::int32_t GetNum(TFile2Side Side, std::int32_t Sheet, std::int32_t Index) const;
  std::int32_t GetConIndex(TFile2Side Side, std::int32_t Sheet, std::int32_t Index) const;
  std::string GetColNames(std::int32_t Sheet, std::int32_t Col) const;
  std::int32_t GetColNum(TFile2Side Side, std::int32_t Sheet, std::int32_t Col) const;
  std::int32_t GetConColIndex(TFile2Side Side, std::int32_t Sheet, std::int32_t Col) const;
  bool GetEditAllowed(TFile2Side Side, std::int32_t Sheet) const;
  // The cells of display row Index (map row and columns read once under the
  // lock) for a view that draws many of them: TTableMap::RowCell answers
  // each map column from Out.
  void ReadRow(std::int32_t Sheet, std::int32_t Index, TTableMapRow& Out) const;
  // Grows with every notice to the view, edit, need and setting change: what
  // a view read of the cells under another stamp may be stale.
  std::uint64_t CellsStamp() const { return FCellsStamp.load(std::memory_order_relaxed); }

  // --- edits (display indexes; Insert and InsertCol at or past the shown
  // count append) ---
  void ModifyCell(TFile2Side Side, std::int32_t Sheet, const TVtInteger2Pos& Pos, const std::string& Text, bool& Lost);
  void Delete(TFile2Side Side, std::int32_t Sheet, std::int32_t Index);
  void DeleteCol(TFile2Side Side, std::int32_t Sheet, std::int32_t Col);
  void CopyToSide(TFile2Side Src, TFile2Side Dst, std::int32_t Sheet, std::int32_t Index, bool& Lost);
  void Insert(TFile2Side Side, std::int32_t Sheet, std::int32_t Index);
  void InsertCol(TFile2Side Side, std::int32_t Sheet, std::int32_t Col);

  // --- column settings (map columns) ---
  std::int32_t GetMapColWidth(std::int32_t Sheet, std::int32_t MapCol) const;
  void SetMapColWidth(std::int32_t Sheet, std::int32_t MapCol, std::int32_t Width);
  void SetMapColVisible(std::int32_t Sheet, std::int32_t MapCol, bool Visible);
  const TTableColWidthsList& ColWidths() const { return FColWidths; }
  const TTableColsList& HiddenCols() const { return FHiddenCols; }
  const TTableColsList& UnhiddenCols() const { return FUnhiddenCols; }

  // --- navigation (display indexes) ---
  bool NextDiff(bool Down, std::int32_t Sheet, TVtInteger2Pos& Pos) const;
  bool NextDiffItem(bool Down, std::int32_t Sheet, std::int32_t& Index) const;
  // Takes the session lock; the answers are cached until MruClear. No
  // differing row: false for every index either way.
  bool NextDiffItemExists(bool Down, std::int32_t Sheet, std::int32_t Index);
  bool NextDiffSheet(bool Down, std::int32_t& Sheet) const;
  bool NextEdit(bool Down, TFile2Side Side, std::int32_t Sheet, std::int32_t& Index) const;
  bool NextExists(bool Down, TFile2Side Side, std::int32_t Sheet, std::int32_t& Index) const;
  bool NumFind(TFile2Side Side, std::int32_t Sheet, std::int32_t RowNum, std::int32_t ColNum, TVtInteger2Pos& Pos) const;
  void MruClear();

  // --- needs ---
  void SetMapNeeds(TTableMapNeed Need, bool Only);
  void SetNeeds(TTableFilteredNeed Need);

  // --- notices to the view ---
  void ColCountChanged(std::int32_t Sheet, std::int32_t Index, std::int32_t Amount);
  void ColRangeChanged(std::int32_t Sheet, std::int32_t First, std::int32_t Last);
  void CountChanged(std::int32_t Sheet, std::int32_t Index, std::int32_t Amount);
  void MapCountChanged(std::int32_t Sheet, std::int32_t Amount);
  void MapRangeChanged(std::int32_t Sheet, std::int32_t First, std::int32_t Last);
  void RangeChanged(std::int32_t Sheet, std::int32_t First, std::int32_t Last);
  void SheetCountChanged(std::int32_t Amount);
  TTableSessionCountChangedEvent OnColCountChanged;
  TNotifyEvent OnColDiffsChanged;
  TTableSessionRangeChangedEvent OnColRangeChanged;
  TTableSessionCountChangedEvent OnCountChanged;
  TTableSessionMapCountChangedEvent OnMapCountChanged;
  TTableSessionRangeChangedEvent OnMapRangeChanged;
  TTableSessionRangeChangedEvent OnRangeChanged;
  TTableSessionSheetCountChangedEvent OnSheetCountChanged;

  // --- TTableMapOwner ---
  TLineSession& MapSession() override { return *this; }
  void UpdateMapCol(std::int32_t Sheet, std::int32_t Col) override;
  void MapColDiffsChanged() override;
  bool GetMapColVisible(std::int32_t Sheet, std::int32_t MapCol) override;
  void MapItemEdited(std::int32_t Sheet, std::int32_t Row) override;
  void MapCountEdited(std::int32_t Sheet, std::int32_t Row, std::int32_t Delta) override;
  void MapColEdited(std::int32_t Sheet, std::int32_t Col, std::int32_t Delta) override;
  void ColDiffsChanged() override;
  bool MapInsigIgnored() override { return GetState().InsigIgnored(); }
  // The display's reader of cells for the widths detector; nullptr until a
  // view asks for detected widths.
  ITableColWidthsSource* ColWidthsSource(std::int32_t Sheet) override;

  // --- column width detection (a view's settings; under the lock) ---
  // Widths are detected once a view shows the session: with its white-space
  // setting and the width its header images add to a column's name.
  void SetColWidthsDisplay(bool ShowWhiteSpace, std::int32_t HeaderExtraWidth);

  // --- TFileSession ---
  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override;
  void PropsDummy(int DummyIndex) override;
  void Swap() override;
  void ConSaved(TFileSide Side) override;
  void DisabledChanged() override;
  void EditSucceeded() override;
  void JobsCreate(TJobContext* Context, TJobOptions Options) override;
  // A side that cannot be read as tables (a page without any, a damaged
  // workbook) leaves the comparison unknown, not a verdict of its bytes.
  TFileCompareStatus GenerateFailedStatus(TFileCompareStatus) const override { return fcsUnknownMod; }
  void JobStatusChanged() override;
  void JobStatusCompleting(TJobContextStatus Status) override;
  void SetConNeeds(TFileSide Side, int First) override;
  std::string GetOpenDefaultExt() const override { return "csv"; }
  void MapDiscard() override;
  void NeedsChanged() override;

protected:
  TTableSession(const TSessionClassRec& Class, TVtPersistent* AOwner);

private:
  // The default visibility of a map column: a key, ColHideSame off, or a
  // column with a difference.
  bool MapColVisibleDefault(std::int32_t Sheet, std::int32_t MapCol);
  // Column MapCol's entry in List (index Index) present or not, announced.
  void SetColListed(TTableColsList& List, std::int32_t Index, std::int32_t Sheet, std::int32_t MapCol, bool Listed);
  // The map's needs processed in a job, then the compare information.
  void MapProcessNeeds(void* Sender, TJob* Job);
  // The first load error of a side; empty when both loaded.
  std::string SideLoadError() const;
  void VerdictUnknown();
  // Map row of a display row; at or past the shown count the row count.
  std::int32_t InsertMapIndex(std::int32_t Sheet, std::int32_t Index) const;

  TTableColWidthsList FColWidths;
  std::unique_ptr<TTableFiltered> FFiltered;
  TTableColsList FHiddenCols;
  std::unique_ptr<TTableMap> FMap;
  // The last and first differing rows (-1 not known; none: the smallest
  // and the largest value).
  std::int32_t FMruLastDiff = -1;
  std::int32_t FMruFirstDiff = -1;
  bool FColDiffsChanged = false;
  TTableColsList FUnhiddenCols;
  std::atomic<std::uint64_t> FCellsStamp{0};
  void CellsChanged() { FCellsStamp.fetch_add(1, std::memory_order_relaxed); }
  bool FWidthsDisplayed = false;
  bool FWidthsShowWhiteSpace = false;
  std::int32_t FWidthsHeaderExtra = 0;
  class TWidthsSource;
  std::vector<std::unique_ptr<TWidthsSource>> FWidthsSources;
};

// The registered kind (TableCompareSessionClass): left and right, both
// editable.
class TTableCompareSession : public TVtPersistentOf<TTableCompareSession, TTableSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTableCompareSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};
