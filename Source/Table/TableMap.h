// The table map's judgement of cells and rows: how the values of one map
// column in one row of the two sides compare under the column's handling (the table
// rules' TTableHandling), as same (diffNo), an unimportant difference
// (diffInsig) or an important one (diffSig).
//
//   TTableCellSide left{true, val1, &rgn1}, right{true, val2, &rgn2};
//   TableCellDiff(left, right, false, handling, false);   // diffInsig
//
// Per side a cell has a value when the column exists on that side (a row
// too short for it has the empty value); a column one side lacks has none.
// Values are detected with their own side's regional settings unless the
// handling compares as text. A key column ignores the tolerances and Insig
// (its rows are matched on it), but not the case and white-space rules.
#pragma once

#include "DvFileMods.h"
#include "DvFileSessionHelpers.h"
#include "TableContent.h"
#include "TableDetect.h"
#include "TableRules.h"
#include "TableVal.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct TTableCellSide {
  bool HasValue = false;  // the column exists on the side
  TTableVal Val;          // the cell; its Str is the cell text
  const TTableRgn* Rgn = nullptr;  // the side's regional settings
};

// SameRgn: both sides read numbers and dates alike, so equal texts are
// the same values.
TFileDiff TableCellDiff(const TTableCellSide& Left, const TTableCellSide& Right, bool SameRgn,
                        const TTableHandling& Handling, bool Key);

// The judgement of every map column of one row. Vals holds per side the
// row's cell values, nullptr for a side without a line in the row; Cols
// gives per map column the content column of each side (-1: absent), and
// Rules the columns' handlings and keys of Sheet. A content column past the
// row's last cell reads as an empty cell.
TFileDiffDynArray TableRowDiffs(const TTableValDynArray* const (&Vals)[2], const std::vector<TFile2IntegerArray>& Cols,
                                const TTableRgn* const (&Rgns)[2], const TTableCols& Rules, std::int32_t Sheet);

// One map row read once for drawing many of its cells (TTableMap::ReadRow):
// both sides' cell values and the row's judgement. Valid until the map or
// the row changes.
struct TTableMapRow {
  std::int32_t Sheet = -1;
  std::int32_t Row = -1;
  bool Part[2] = {false, false};  // the side has a line in the row
  TTableValDynArray Vals[2];      // the side's cells (content columns)
  TFileDiffDynArray Diffs;        // per map column; empty: no judgement
};

// A cell as a grid draws it on one side (TTableMap::RowCell): the answers
// of GetCellMissing, GetCellVal (its kind), GetCellVal as text (Str),
// GetCellSegs and GetCellMod.
struct TTableMapCell {
  bool Missing = true;
  TTableValKind Kind = valDetect;
  std::string Str;
  TFileSegDynArray Segs;
  TFile2Mod Mod = modNo;
};

class TJob;
class TLineSession;
class TTableMapAlignItem;
class TTableMapAlignRows;
class TTableRules;
class TVtEditItem;

// What the map asks of the session that owns it: its contents, rules, lock
// and compare status (Session), and the view-side answers below.
class TTableMapOwner {
public:
  virtual ~TTableMapOwner() = default;
  virtual TLineSession& MapSession() = 0;
  // A column's detected width changed.
  virtual void UpdateMapCol(std::int32_t /*Sheet*/, std::int32_t /*Col*/) {}
  // The column modifications were recomputed.
  virtual void MapColDiffsChanged() {}
  virtual bool GetMapColVisible(std::int32_t /*Sheet*/, std::int32_t /*Col*/) { return true; }
  // The sheet's rows are not in line order on a side (key columns or
  // sorted alignment): Find searches linearly.
  virtual bool ConSorted(std::int32_t Sheet);
  // What the column width detector reads of the sheet (the session's
  // display values and colours); nullptr: widths are not detected (no view).
  virtual ITableColWidthsSource* ColWidthsSource(std::int32_t /*Sheet*/) { return nullptr; }
  // Edits (on the main thread): a row's lines changed, Delta rows came
  // (positive) or went at Row, a column came or went at Col (Delta 0: the
  // side's cells shifted under the columns), column modifications changed.
  virtual void MapItemEdited(std::int32_t /*Sheet*/, std::int32_t /*Row*/) {}
  virtual void MapCountEdited(std::int32_t /*Sheet*/, std::int32_t /*Row*/, std::int32_t /*Delta*/) {}
  virtual void MapColEdited(std::int32_t /*Sheet*/, std::int32_t /*Col*/, std::int32_t /*Delta*/) {}
  virtual void ColDiffsChanged() {}
  // Manual alignment in pair mode ends its window at rows whose
  // unimportant differences count as none when the display ignores them.
  virtual bool MapInsigIgnored() { return false; }
};

enum TTableMapNeed : std::uint8_t { needMapSheets, needMapCols, needMapItems, needMapInfo };
using TTableMapNeeds = std::uint8_t;  // bit per TTableMapNeed
inline constexpr TTableMapNeeds TableMapNeedBit(TTableMapNeed Need) { return TTableMapNeeds(1u << Need); }
inline constexpr TTableMapNeeds TableMapAllNeeds = 0x0F;

struct TTableMapCol {
  TFile2IntegerArray ConIndex{-1, -1};
  std::int32_t DetectedWidth = 0;
  TFile2Mod Mod = modUnknown;
};

struct TTableMapItem {
  TFile2IntegerArray ConIndex{-1, -1};
  TFile2Mod Mod = modUnknown;
};

struct TTableMapSheet {
  std::vector<TTableMapCol> Cols;  // size = the column count
  TTableConLineList* Lists[2] = {nullptr, nullptr};
  std::vector<TTableMapItem> Items;  // size = the row count
  TFile2Mod Mod = modUnknown;
};

// The comparison result of a table session: sheet pairs, their column pairs
// and record rows (indices into the two sides' line lists), and every cell,
// row, column and sheet judged under the rules' column handling.
//
// Threads: the needs run on the session's job thread while views read. Every
// structural change happens under the session's lock, and every query takes
// it for the row or column it reads (re-entrant, so a caller holding it for
// a run of reads pays little); the cached cell differences and row
// modifications are written only under it. UpdateColDiffs and
// UpdateCompareInfo take it once per row.
class TTableMap {
public:
  explicit TTableMap(TTableMapOwner& Owner);

  TTableMapOwner& Owner() const { return FOwner; }
  TLineSession& Session() const { return FOwner.MapSession(); }
  TTableContent* GetCon(TFile2Side Side) const;
  const TTableRules& GetRules() const;

  // --- needs ---
  TTableMapNeeds Needs() const;
  void AddNeeds(TTableMapNeeds Needs);
  // Discards what the pending needs rebuild (nothing while none is pending).
  void NeedsChanged();
  // Rebuilds sheets, columns, rows and information in that order; each
  // need is removed once its step completed, so a cancelled or failed run
  // leaves it set.
  void ProcessNeedsRun(TJob* Job);
  bool GetSameRgn() const;

  // --- addressing ---
  std::int32_t GetSheetCount() const;
  std::int32_t GetColCount(std::int32_t Sheet) const;
  std::int32_t GetCount(std::int32_t Sheet) const;
  std::int32_t GetConColIndex(TFile2Side Side, std::int32_t Sheet, std::int32_t Col) const;
  // The side's content column of every map column, in order, under one lock.
  void GetConColIndexes(TFile2Side Side, std::int32_t Sheet, std::vector<std::int32_t>& Out) const;
  void SetConColIndex(TFile2Side Side, std::int32_t Sheet, std::int32_t Col, std::int32_t Value);
  std::int32_t GetConIndex(TFileInSide Side, std::int32_t Sheet, std::int32_t Row) const;
  void SetConIndex(TFileInSide Side, std::int32_t Sheet, std::int32_t Row, std::int32_t Value);
  TTableConLineList* GetLists(TFile2Side Side, std::int32_t Sheet) const;
  bool GetMissing(TFile2Side Side, std::int32_t Sheet, std::int32_t Row) const;
  bool GetCellMissing(TFile2Side Side, std::int32_t Sheet, std::int32_t Row, std::int32_t Col) const;
  std::int32_t GetNum(TFile2Side Side, std::int32_t Sheet, std::int32_t Row) const;
  std::int32_t GetConColCount(TFile2Side Side, std::int32_t Sheet) const;
  std::int32_t GetColNum(TFile2Side Side, std::int32_t Sheet, std::int32_t Col) const;
  std::string GetConColNames(TFile2Side Side, std::int32_t Sheet, std::int32_t Col) const;
  std::string GetColNames(std::int32_t Sheet, std::int32_t Col) const;
  // Bit per side whose list of the sheet has a header line.
  std::uint8_t GetColNameSides(std::int32_t Sheet) const;
  std::string GetConSheetNames(TFile2Side Side, std::int32_t Sheet) const;
  std::string GetSheetNames(std::int32_t Sheet) const;
  // Per side the names of all sheets of its content, in content order.
  std::array<std::vector<std::string>, 2> GetConSheetNameArray() const;
  // The larger of both lists' highest line numbers, at least 0.
  std::int32_t GetMaxNum(std::int32_t Sheet) const;
  bool GetSaved(TFile2Side Side, std::int32_t Sheet, std::int32_t Row) const;
  bool GetEdited(TFile2Side Side, std::int32_t Sheet, std::int32_t Row) const;
  // Line Num (1-based) and column ColNum (1-based) exist on the side.
  bool NumExists(TFile2Side Side, std::int32_t Sheet, std::int32_t Num, std::int32_t ColNum) const;
  // 1-based position of the side's sheet in its content, 0 when absent.
  std::int32_t GetSheetNum(TFile2Side Side, std::int32_t Sheet) const;
  bool SheetNumFind(TFile2Side Side, std::int32_t Num, std::int32_t& Sheet) const;
  // Bit per side whose content has sheets (extracted tables).
  std::uint8_t GetSheetSides() const;
  bool GetHasSheets() const;

  // --- differences ---
  // One entry per map column; empty when neither side takes part.
  TFileDiffDynArray GetDiffs(std::int32_t Sheet, std::int32_t Row) const;
  TFileDiff GetCellDiff(std::int32_t Sheet, std::int32_t Row, std::int32_t Col, bool InsigIgnored) const;
  TFile2Mod GetCellMod(std::int32_t Sheet, std::int32_t Row, std::int32_t Col, bool InsigIgnored) const;
  TTableVal GetCellVal(TFile2Side Side, std::int32_t Sheet, std::int32_t Row, std::int32_t Col, bool AsText) const;
  // The cell's text on Side in segments marked by how they differ from the
  // other side's: a typed value is one segment with the cell's judgement.
  TFileSegDynArray GetCellSegs(TFile2Side Side, std::int32_t Sheet, std::int32_t Row, std::int32_t Col,
                               bool InsigIgnored) const;
  TFile2Mod GetMod(std::int32_t Sheet, std::int32_t Row, bool InsigIgnored) const;
  // The row's judgement when it is already known, else modUnknown (nothing
  // is judged).
  TFile2Mod GetKnownMod(std::int32_t Sheet, std::int32_t Row, bool InsigIgnored) const;
  // The row's values and judgement, under one lock; RowCell then answers a
  // map column's cell on a side from it as the cell queries above would.
  void ReadRow(std::int32_t Sheet, std::int32_t Row, TTableMapRow& Out) const;
  TTableMapCell RowCell(const TTableMapRow& Row, TFile2Side Side, std::int32_t Col, bool InsigIgnored) const;
  TFile2Mod GetColMod(std::int32_t Sheet, std::int32_t Col, bool InsigIgnored) const;
  TFile2Mod GetSheetMod(std::int32_t Sheet, bool InsigIgnored) const;
  TFileShowCondition GetShowCondition(std::int32_t Sheet, std::int32_t Row, bool InsigIgnored) const;
  TFileStat GetStat(std::int32_t Sheet, std::int32_t Row, bool InsigIgnored) const;
  bool GetColCanShow(std::int32_t Sheet, std::int32_t Col) const { return FOwner.GetMapColVisible(Sheet, Col); }
  // Row 0 of a sheet with names is shown under any filter.
  bool GetCanShow(std::int32_t Sheet, std::int32_t Row, TFileShowConditions Filter, bool InsigIgnored) const;

  std::int32_t GetColDetectedWidth(std::int32_t Sheet, std::int32_t Col) const;
  void SetColDetectedWidth(std::int32_t Sheet, std::int32_t Col, std::int32_t Value);

  // --- structure (under the lock) ---
  void SheetInsert(std::int32_t Index, std::int32_t N);
  void ColInsert(std::int32_t Sheet, std::int32_t Index, std::int32_t N);
  void InsertEx(std::int32_t Sheet, std::int32_t Index, std::int32_t N);
  void DeleteEx(std::int32_t Sheet, std::int32_t Index, std::int32_t N);
  void Reset(std::int32_t Sheet, std::int32_t First, std::int32_t Last);
  void SetCapacity(std::int32_t Sheet, std::int32_t N);
  // Stores the detector's widths that differ, each reported to the owner.
  void UpdateColWidths(std::int32_t Sheet, const TTableColWidthsDetector& Detector);
  // Widths detected from the sheet's first 50 rows.
  static constexpr std::int32_t ColWidthRows = 50;
  void DetectColWidths(std::int32_t Sheet);
  // Found: the row holding ConIndex on Side; else Pos is where it would stand.
  bool Find(TFile2Side Side, std::int32_t Sheet, std::int32_t ConIndex, std::int32_t& Pos) const;
  bool ColFind(TFile2Side Side, std::int32_t Sheet, std::int32_t ConCol, std::int32_t& Pos) const;
  // Manual alignment: per side the inclusive range of map rows the user
  // selected, normalised: rows missing on the side are dropped from its
  // ends; a side left with none is widened over its neighbouring missing
  // rows and becomes the single row where it meets the other side's range.
  // True when a range holds several rows or the two single rows differ.
  bool CanAlign(std::int32_t Sheet, std::array<TFile2IntegerArray, 2>& Ranges) const;
  // The undo item realigning the normalised ranges (CanAlign): a range of
  // several rows realigns the lines of both ranges; two single rows pair
  // their lines and realign what follows over a window that ends where the
  // old alignment holds again. Each side's lines are realigned in the order
  // of the rows holding them, so rows sorted by key or by their cells
  // realign too. Null when CanAlign fails. Computed under the session lock;
  // adding the item to the edit stack applies it.
  std::unique_ptr<TTableMapAlignItem> AlignCreate(TJob* Job, std::int32_t Sheet, std::array<TFile2IntegerArray, 2> Ranges);
  // Manual alignment in pair mode: the window covers this many rows, then
  // runs on until a run of same rows weighs this much.
  static constexpr std::int32_t AlignWindowRows = 10;
  static constexpr std::int32_t AlignWindowWeight = 500;

  // --- edits (main thread; each pushes one undo item, see TableMapEdit.h) ---
  void Delete(TFile2Side Side, std::int32_t Sheet, std::int32_t Row);
  void Insert(TFile2Side Side, std::int32_t Sheet, std::int32_t Row);
  void ModifyCell(TFile2Side Side, std::int32_t Sheet, std::int32_t Row, std::int32_t Col, const std::string& Text,
                  bool& Lost);
  void InsertCol(TFile2Side Side, std::int32_t Sheet, std::int32_t Col);
  void DeleteCol(TFile2Side Side, std::int32_t Sheet, std::int32_t Col);
  // The row's source line onto Dst: a missing source deletes Dst's line,
  // else Dst gets a line (when missing) and every shared column's text.
  void CopyToSide(TFile2Side Src, TFile2Side Dst, std::int32_t Sheet, std::int32_t Row, bool& Lost);
  // After an edit, undo or redo: column and sheet modifications and the
  // compare status; the change is announced only when every job of the
  // session succeeded.
  void EditSucceeded();

  // The map's part of the undo items.
  void EditInsert(TFile2Side Side, std::int32_t Sheet, std::int32_t Row, std::int32_t ConIndex, bool NewRow);
  void EditDelete(TFile2Side Side, std::int32_t Sheet, std::int32_t Row, std::int32_t ConIndex, bool NewRow);
  void EditCol(std::int32_t Sheet, std::int32_t Delta);
  void EditAlign(std::int32_t Sheet, std::int32_t Row, const TTableMapAlignRows& Del, const TTableMapAlignRows& Ins,
                 bool Swapped);
  void ItemEdited(std::int32_t Sheet, std::int32_t Row);
  void CountEdited(std::int32_t Sheet, std::int32_t Row, std::int32_t Delta);

  // The session exchanged its sides: indices, lists and modifications too.
  void Swap();
  // Column modifications recomputed; whether any changed.
  bool UpdateColDiffs();
  // Sheet modifications and the session's compare status.
  void UpdateCompareInfo();

private:
  using TGuard = std::scoped_lock<std::recursive_mutex>;
  TGuard Guard() const;
  // The row's modification from its cell differences, kept as its judgement.
  TFile2Mod KeepMod(std::int32_t Sheet, std::int32_t Row, const TFileDiffDynArray& Diffs) const;
  TTableMapSheet& SheetAt(std::int32_t Sheet) { return FSheets.at(static_cast<std::size_t>(Sheet)); }
  const TTableMapSheet& SheetAt(std::int32_t Sheet) const { return FSheets.at(static_cast<std::size_t>(Sheet)); }
  TTableMapItem& ItemAt(std::int32_t Sheet, std::int32_t Row) { return SheetAt(Sheet).Items.at(static_cast<std::size_t>(Row)); }
  const TTableMapItem& ItemAt(std::int32_t Sheet, std::int32_t Row) const
  {
    return SheetAt(Sheet).Items.at(static_cast<std::size_t>(Row));
  }
  bool TakesPart(TFile2Side Side, std::int32_t Sheet, std::int32_t Row) const;
  // The cell of map column Col from its side's row values (under the lock).
  TTableVal CellValOf(const TTableValDynArray& Vals, bool Part, TFile2Side Side, std::int32_t Sheet, std::int32_t Col,
                      bool AsText) const;
  static TFileDiff DiffOf(const TFileDiffDynArray& Diffs, std::int32_t Col, bool InsigIgnored);
  TFileSegDynArray SegsOf(const TTableVal (&Vals)[2], TFile2Side Side, std::int32_t Sheet, std::int32_t Col,
                          TFileDiff Diff, bool InsigIgnored) const;
  void MapSheets();
  void MapCols();
  void MapItems(TJob* Job);
  void RemoveNeed(TTableMapNeed Need);

  friend class TTableMapAligner;
  TTableMapOwner& FOwner;
  TTableMapNeeds FNeeds = TableMapAllNeeds;
  bool FSameRgn = false;
  std::vector<TTableMapSheet> FSheets;
};

// Fills the rows of one sheet pair (header row, then key merge, sorted or
// line alignment); the rows added stay when Job is cancelled.
void TableMapAlignSheet(TTableMap& Map, TJob* Job, std::int32_t Sheet);
