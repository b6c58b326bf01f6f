/*
 * Turns an edit of a table comparison into one undo step that changes a side's line list and the
 * map's rows or columns together. The editing methods of TTableMap look up the list index, build
 * the content's change and push it with a map item through TablePush. When the item runs, it lets
 * its base class go first and then calls back into the map, with the opposite change for undo. The
 * map's rows or columns are changed inside a Guard scope, and the owner is told after that scope
 * has ended.
 */
#include "TableMapEdit.h"

#include "DvJobs.h"
#include "TableContent.h"
#include "VtStrProcs.h"
#include "VtSysUtils.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

// Any side other than right counts as left, so the result can index the two-element ConIndex
// arrays.
TFile2Side TTableMapEditSideItem::Side() const { return FCon.GetSide() == fsRight ? fsRight : fsLeft; }

void TTableMapInsertItem::Edit(TVtEditKind Kind)
{
  TTableMapEditAllItem::Edit(Kind);
  // Anything but undo takes the insert path, so doing and redoing are the same call. Side() is
  // asked on each run because the content may have changed sides since the last one.
  if (Kind == ekUndo)
    FMap.EditDelete(Side(), FSheet, FIndex, FConIndex, FNewRow);
  else
    FMap.EditInsert(Side(), FSheet, FIndex, FConIndex, FNewRow);
}

void TTableMapDeleteItem::Edit(TVtEditKind Kind)
{
  TTableMapEditAllItem::Edit(Kind);
  if (Kind == ekUndo)
    FMap.EditInsert(Side(), FSheet, FIndex, FConIndex, FNewRow);
  else
    FMap.EditDelete(Side(), FSheet, FIndex, FConIndex, FNewRow);
}

void TTableMapModifyItem::Edit(TVtEditKind Kind)
{
  TTableMapEditItem::Edit(Kind);
  // The same call serves every kind: the row keeps its lines, and only its result has to be worked
  // out again from the changed cell.
  FMap.ItemEdited(FSheet, FIndex);
}

void TTableMapInsertColItem::Edit(TVtEditKind Kind)
{
  TTableMapEditItem::Edit(Kind);
  FMap.EditCol(FSheet, Kind == ekUndo ? -1 : 1);
}

void TTableMapDeleteColItem::Edit(TVtEditKind Kind)
{
  TTableMapEditItem::Edit(Kind);
  FMap.EditCol(FSheet, Kind == ekUndo ? 1 : -1);
}

void TTableMapModifyColItem::Edit(TVtEditKind Kind)
{
  TTableMapEditItem::Edit(Kind);
  // A delta of 0 keeps the map's columns but still drops the results and list data that rest on
  // the old cell positions.
  FMap.EditCol(FSheet, 0);
}

// Picks the storage form. Runs are possible while each side's index is one more than that side's
// last line, and rows without a line (-1) are passed over. Left indices 3, -1, 4 qualify, because
// 4 is still the next line after 3; 5 followed by 2 does not. An empty list stays in run form with
// a count of 0.
TTableMapAlignRows::TTableMapAlignRows(std::vector<TFile2IntegerArray> Rows)
{
  std::int32_t next[2] = {-1, -1};
  for (const TFile2IntegerArray& row : Rows)
    for (TFile2Side side : {fsLeft, fsRight}) {
      if (row[side] < 0) continue;
      FAsRuns = FAsRuns && (next[side] < 0 || row[side] == next[side]);
      next[side] = row[side] + 1;
    }
  if (!FAsRuns) {
    FPairs = std::move(Rows);
    // Rows has been moved from here, so the loop below must not be reached.
    return;
  }
  for (const TFile2IntegerArray& row : Rows) FRuns.Add({row[0], row[1], -1});
}

// Counts map rows, which is how EditAlign uses it to delete and insert.
std::int32_t TTableMapAlignRows::Count() const { return FAsRuns ? FRuns.Count() : static_cast<std::int32_t>(FPairs.size()); }

void TTableMapAlignRows::Restore(const TLineMapSetConIndexProc& SetIndex, std::int32_t Sheet, std::int32_t Start,
                                 bool SwapSides) const
{
  if (FAsRuns) {
    FRuns.Restore(SetIndex, Sheet, Start, SwapSides);
    return;
  }
  for (std::size_t row = 0; row < FPairs.size(); ++row)
    for (TFile2Side side : {fsLeft, fsRight}) {
      const TFile2Side target = SwapSides ? (side == fsLeft ? fsRight : fsLeft) : side;
      // Rows without a line pass their -1 on too, so SetIndex is told both sides of each row.
      SetIndex(target, Sheet, Start + static_cast<std::int32_t>(row), FPairs[row][side]);
    }
}

void TTableMapAlignItem::Edit(TVtEditKind Kind)
{
  TTableMapEditSideItem::Edit(Kind);
  // The pairs are stored as left and right with FCon taken as the left content. If that content is
  // on the right now, the indices must change places as they go back into the map.
  const bool swapped = Side() != fsLeft;
  // Undo takes the new rows out and puts the old ones in; both start at FIndex, so only the two
  // row sets trade roles.
  if (Kind == ekUndo)
    FMap.EditAlign(FSheet, FIndex, FNew, FOld, swapped);
  else
    FMap.EditAlign(FSheet, FIndex, FOld, FNew, swapped);
}

// ---------------------------------------------------------------------------
// TTableMap's edits

namespace {

inline constexpr TVtResourceString STableMapEditNoLine{"tablemapedit.snoline",
                                                       "The row has no line on this side to edit"};
inline constexpr TVtResourceString STableMapEditNoCol{"tablemapedit.snocol",
                                                      "The column does not exist on this side"};

TFile2Side TableOtherSide(TFile2Side Side) { return Side == fsLeft ? fsRight : fsLeft; }

// The side's list of the sheet; raises when the side has none.
TTableConLineList& TableEditList(const TTableMap& Map, TFile2Side Side, std::int32_t Sheet)
{
  TTableConLineList* list = Map.GetLists(Side, Sheet);
  if (!list) throw EVtException(VtLoadResString(STableMapEditNoLine));
  return *list;
}

// The nearest row above Row holding a line of Side; -1 when none.
std::int32_t TableRowAbove(const TTableMap& Map, TFile2Side Side, std::int32_t Sheet, std::int32_t Row)
{
  // Starts one above Row, so a line in Row itself is not found. For row 0 the loop does not run
  // and the result is -1.
  std::int32_t r = Row - 1;
  while (r >= 0 && Map.GetConIndex(Side, Sheet, r) < 0) --r;
  return r;
}

// Pushes the content's change (Child, performed) with the map's item on top
// as one undo step; an error on the way frees both and passes on.
void TablePush(TVtEditStack& Stack, TVtEditParentList& Builder, TVtEditItemPtr MapItem)
{
  Builder.Add(std::move(MapItem));
  Stack.Add(Builder);
}

}  // namespace

void TTableMap::Delete(TFile2Side Side, std::int32_t Sheet, std::int32_t Row)
{
  TTableConLineList& list = TableEditList(*this, Side, Sheet);
  const std::int32_t line = GetConIndex(Side, Sheet, Row);
  if (line < 0) throw EVtException(VtLoadResString(STableMapEditNoLine));
  // With no line on the other side the row would be left empty, so the whole row goes. Otherwise
  // the row stays and only this side's index is cleared. The item keeps the flag so that undo
  // knows whether to bring back a row or just fill the gap.
  const bool newRow = GetConIndex(TableOtherSide(Side), Sheet, Row) < 0;
  TVtEditParentList builder;
  builder.SetChild(list.DeleteItemCreate(line), true);
  TablePush(Session().EditStack(), builder,
            std::make_unique<TTableMapDeleteItem>(*this, Sheet, Row, list.GetCon(), newRow, line));
}

void TTableMap::Insert(TFile2Side Side, std::int32_t Sheet, std::int32_t Row)
{
  TTableConLineList& list = TableEditList(*this, Side, Sheet);
  const std::int32_t count = GetCount(Sheet);
  // The index in the side's list at which the new line goes. At or past the map's end it is the
  // end of the list, but before an empty last line: a list of 5 with such a line gives 4. Inside
  // the map it is the index of the line in Row, or -1 if the side has a gap there.
  std::int32_t line = 0;
  if (count == 0)
    line = 0;
  else if (Row >= count)
    line = list.GetCount() - (list.GetHasEmptyEOF() ? 1 : 0);
  else
    line = GetConIndex(Side, Sheet, Row);
  // A line already in Row is pushed down by a new map row. A gap is filled instead and needs no
  // row.
  const bool newRow = line >= 0;
  if (!newRow) {
    // The gap's line must follow the nearest line above to keep the list in order. With side
    // indices 0, 1, -1, 2, an insert in row 2 finds 1 above and uses 2; EditInsert then raises the
    // old 2 to 3.
    const std::int32_t above = TableRowAbove(*this, Side, Sheet, Row);
    line = above >= 0 ? GetConIndex(Side, Sheet, above) + 1 : 0;
  }
  TVtEditParentList builder;
  builder.SetChild(list.InsertItemCreate(line), true);
  // Row is cut to the count, so an insert at row 9 of a 4-row map makes row 4.
  TablePush(Session().EditStack(), builder,
            std::make_unique<TTableMapInsertItem>(*this, Sheet, std::min(Row, count), list.GetCon(), newRow, line));
}

void TTableMap::ModifyCell(TFile2Side Side, std::int32_t Sheet, std::int32_t Row, std::int32_t Col,
                           const std::string& Text, bool& Lost)
{
  TTableConLineList& list = TableEditList(*this, Side, Sheet);
  // Both lookups can raise, and they come before any edit is built, so a refused cell leaves the
  // undo stack as it was.
  const std::int32_t line = GetConIndex(Side, Sheet, Row);
  if (line < 0) throw EVtException(VtLoadResString(STableMapEditNoLine));
  const std::int32_t col = GetConColIndex(Side, Sheet, Col);
  if (col < 0) throw EVtException(VtLoadResString(STableMapEditNoCol));
  TVtEditParentList builder;
  TVtEditList edits;
  list.ModifyCellCreateList(edits, line, col, Text, Lost);
  builder.SetChild(edits);
  TablePush(Session().EditStack(), builder, std::make_unique<TTableMapModifyItem>(*this, Sheet, Row));
}

void TTableMap::InsertCol(TFile2Side Side, std::int32_t Sheet, std::int32_t Col)
{
  TTableConLineList& list = TableEditList(*this, Side, Sheet);
  const std::int32_t n = GetConColCount(Side, Sheet);
  const std::int32_t cols = GetColCount(Sheet);
  // The side's own column index for the insert; past the map's last column it is the side's column
  // count.
  std::int32_t con = Col < cols ? GetConColIndex(Side, Sheet, Col) : n;
  // Where the side has no column at Col, this walks left to the nearest one it has and inserts
  // after it, or at 0 if there is none. With side indices 0, -1, 1, an insert at map column 1
  // finds 0 and uses 1.
  for (std::int32_t c = std::min(Col, cols) - 1; con < 0; --c)
    con = c < 0 ? 0 : GetConColIndex(Side, Sheet, c) >= 0 ? GetConColIndex(Side, Sheet, c) + 1 : -1;
  TVtEditParentList builder;
  TVtEditList edits;
  list.InsertColCreateList(edits, con);
  builder.SetChild(edits);
  TVtEditItemPtr item;
  // An insert at or past the side's last column adds a map column. One further left shifts the
  // cells under the columns already there.
  if (con >= n)
    item = std::make_unique<TTableMapInsertColItem>(*this, Sheet, Col);
  else
    item = std::make_unique<TTableMapModifyColItem>(*this, Sheet, Col);
  TablePush(Session().EditStack(), builder, std::move(item));
}

void TTableMap::DeleteCol(TFile2Side Side, std::int32_t Sheet, std::int32_t Col)
{
  TTableConLineList& list = TableEditList(*this, Side, Sheet);
  const std::int32_t con = GetConColIndex(Side, Sheet, Col);
  if (con < 0) throw EVtException(VtLoadResString(STableMapEditNoCol));
  // The map's last column goes only if the other side does not need it. With 3 map columns on each
  // side and 3 in this side's list, it goes when the other list has 2 (2 < 3) and stays when that
  // has 3. A missing other list counts as 0.
  const TFile2Side other = TableOtherSide(Side);
  const TTableConLineList* otherList = GetLists(other, Sheet);
  // Decided before the content changes.
  const bool last = GetColCount(Sheet) > 0 && GetConColCount(Side, Sheet) == list.ColCount &&
                    (otherList ? otherList->ColCount : 0) < GetConColCount(other, Sheet);
  TVtEditParentList builder;
  TVtEditList edits;
  list.DeleteColCreateList(edits, con);
  builder.SetChild(edits);
  TVtEditItemPtr item;
  if (last)
    item = std::make_unique<TTableMapDeleteColItem>(*this, Sheet, Col);
  else
    item = std::make_unique<TTableMapModifyColItem>(*this, Sheet, Col);
  TablePush(Session().EditStack(), builder, std::move(item));
}

// Makes Dst's row match Src's by way of the ordinary edits, so Delete, Insert and each ModifyCell
// push an undo step of their own.
void TTableMap::CopyToSide(TFile2Side Src, TFile2Side Dst, std::int32_t Sheet, std::int32_t Row, bool& Lost)
{
  TTableConLineList* src = GetLists(Src, Sheet);
  // The order of the tests matters: the list must exist and the row must have a line before the
  // line's text can be read. An empty line counts as no line.
  const bool none = !src || GetMissing(Src, Sheet, Row) || src->GetItems(GetConIndex(Src, Sheet, Row))->Text.empty();
  if (none) {
    if (!GetMissing(Dst, Sheet, Row)) Delete(Dst, Sheet, Row);
    return;
  }
  // Src has a line here, so Dst's gap is filled without a new map row and Row still names the same
  // pair.
  if (GetMissing(Dst, Sheet, Row)) Insert(Dst, Sheet, Row);
  for (std::int32_t c = 0; c < GetColCount(Sheet); ++c) {
    // A column that either side lacks has no cell to read or write; ModifyCell would raise for it.
    if (GetConColIndex(Src, Sheet, c) < 0 || GetConColIndex(Dst, Sheet, c) < 0) continue;
    ModifyCell(Dst, Sheet, Row, c, GetCellVal(Src, Sheet, Row, c, true).Str, Lost);
  }
}

void TTableMap::EditSucceeded()
{
  if (UpdateColDiffs()) FOwner.ColDiffsChanged();
  // The status and sheet results are taken before UpdateCompareInfo, so that a change can be told
  // apart from an edit that left them alone.
  const TFileCompareStatus status = Session().GetCompareStatus(false);
  std::vector<TFile2Mod> mods;
  for (std::int32_t s = 0; s < GetSheetCount(); ++s) mods.push_back(GetSheetMod(s, false));
  UpdateCompareInfo();
  // Unless all jobs have succeeded the results are not compared and nothing is announced.
  if (Session().GetAllJobStatus() != jcsSuccess) return;
  bool changed = Session().GetCompareStatus(false) != status || static_cast<std::int32_t>(mods.size()) != GetSheetCount();
  for (std::int32_t s = 0; !changed && s < GetSheetCount(); ++s) changed = GetSheetMod(s, false) != mods[static_cast<std::size_t>(s)];
  if (changed) Session().CompareInfoChanged();
}

void TTableMap::EditInsert(TFile2Side Side, std::int32_t Sheet, std::int32_t Row, std::int32_t ConIndex, bool NewRow)
{
  {
    auto lock = Guard();
    // Lines from ConIndex on move down by one in every row. This must come before SetConIndex, or
    // the new line's own index would be raised as well.
    for (TTableMapItem& item : SheetAt(Sheet).Items)
      if (item.ConIndex[Side] >= ConIndex) ++item.ConIndex[Side];
    if (NewRow) InsertEx(Sheet, Row, 1);
    SetConIndex(Side, Sheet, Row, ConIndex);
  }
  if (NewRow)
    CountEdited(Sheet, Row, 1);
  else
    ItemEdited(Sheet, Row);
}

void TTableMap::EditDelete(TFile2Side Side, std::int32_t Sheet, std::int32_t Row, std::int32_t ConIndex, bool NewRow)
{
  {
    auto lock = Guard();
    // Only lines after the deleted one move up. With indices 0, 1, 2, deleting 1 turns the 2 into
    // 1, and the row that held the deleted line is then removed or cleared.
    for (TTableMapItem& item : SheetAt(Sheet).Items)
      if (item.ConIndex[Side] > ConIndex) --item.ConIndex[Side];
    if (NewRow)
      DeleteEx(Sheet, Row, 1);
    else
      SetConIndex(Side, Sheet, Row, -1);
  }
  if (NewRow)
    CountEdited(Sheet, Row, -1);
  else
    ItemEdited(Sheet, Row);
}

void TTableMap::EditCol(std::int32_t Sheet, std::int32_t Delta)
{
  std::int32_t at = 0;
  {
    auto lock = Guard();
    TTableMapSheet& sheet = SheetAt(Sheet);
    // A column change touches the cells of every row, so no row's result can be kept.
    for (TTableMapItem& item : sheet.Items) item.Mod = modUnknown;
    for (TTableConLineList* list : sheet.Lists)
      if (list) {
        list->ColCount = 0;
        list->ClearData();
      }
    if (Delta < 0 && !sheet.Cols.empty()) {
      sheet.Cols.pop_back();
      at = static_cast<std::int32_t>(sheet.Cols.size());
    } else if (Delta > 0) {
      at = static_cast<std::int32_t>(sheet.Cols.size());
      // Read before ColInsert: the new last column refers to each side's next column index. A side
      // without a list gets no index.
      const std::int32_t next[2] = {GetConColCount(fsLeft, Sheet), GetConColCount(fsRight, Sheet)};
      ColInsert(Sheet, at, 1);
      for (TFile2Side side : {fsLeft, fsRight})
        if (sheet.Lists[side]) SetConColIndex(side, Sheet, at, next[side]);
    }
  }
  FOwner.MapColEdited(Sheet, Delta == 0 ? 0 : at, Delta);
}

void TTableMap::EditAlign(std::int32_t Sheet, std::int32_t Row, const TTableMapAlignRows& Del,
                          const TTableMapAlignRows& Ins, bool Swapped)
{
  // Rows go out and come in as two separate changes, each reported with its own delta. Replacing 3
  // rows by 2 at row 5 reports -3 and then 2, both at row 5.
  if (Del.Count() > 0) {
    {
      auto lock = Guard();
      DeleteEx(Sheet, Row, Del.Count());
    }
    CountEdited(Sheet, Row, -Del.Count());
  }
  if (Ins.Count() == 0) return;
  {
    auto lock = Guard();
    InsertEx(Sheet, Row, Ins.Count());
    Ins.Restore([this](TFileInSide Side, std::int32_t S, std::int32_t Index,
                       std::int32_t ConIndex) { SetConIndex(Side, S, Index, ConIndex); },
                Sheet, Row, Swapped);
  }
  CountEdited(Sheet, Row, Ins.Count());
}

void TTableMap::ItemEdited(std::int32_t Sheet, std::int32_t Row)
{
  Reset(Sheet, Row, Row);
  FOwner.MapItemEdited(Sheet, Row);
}

void TTableMap::CountEdited(std::int32_t Sheet, std::int32_t Row, std::int32_t Delta)
{
  // Row 5 with a delta of 2 resets rows 5 to 6. After a removal there are no new rows to reset.
  if (Delta > 0) Reset(Sheet, Row, Row + Delta - 1);
  FOwner.MapCountEdited(Sheet, Row, Delta);
}
