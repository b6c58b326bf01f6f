// The undo items of table map edits. Each edit of a table comparison
// changes a side's content (a line list edit, the item's child) and the
// map's rows or columns that refer to it by index; one item does both, the
// child first for every kind, so content and map change in step when the
// edit is done, undone and redone.
//
// A side item keeps the content it edited, not a side: run after the user
// swapped the sides it acts on that content, now on the other side, and the
// manual alignment item replays its left and right pairs exchanged.
#pragma once

#include "DvLineSession.h"
#include "TableMap.h"
#include "VtEditStack.h"

#include <cstdint>
#include <utility>
#include <vector>

class TTableContent;

class TTableMapEditItem : public TVtEditParentItem {
public:
  // Index: a map row, or a map column for the column items.
  TTableMapEditItem(TTableMap& Map, std::int32_t Sheet, std::int32_t Index) : FMap(Map), FSheet(Sheet), FIndex(Index) {}

protected:
  TTableMap& FMap;
  const std::int32_t FSheet;
  const std::int32_t FIndex;
};

class TTableMapEditSideItem : public TTableMapEditItem {
public:
  TTableMapEditSideItem(TTableMap& Map, std::int32_t Sheet, std::int32_t Index, TTableContent& Con)
      : TTableMapEditItem(Map, Sheet, Index), FCon(Con)
  {
  }
  // The content's side now.
  TFile2Side Side() const;

protected:
  TTableContent& FCon;
};

// A line inserted or deleted: NewRow, the line has (or had) a map row of its
// own; ConIndex, its index in the side's list.
class TTableMapEditAllItem : public TTableMapEditSideItem {
public:
  TTableMapEditAllItem(TTableMap& Map, std::int32_t Sheet, std::int32_t Index, TTableContent& Con, bool NewRow,
                       std::int32_t ConIndex)
      : TTableMapEditSideItem(Map, Sheet, Index, Con), FNewRow(NewRow), FConIndex(ConIndex)
  {
  }

protected:
  const bool FNewRow;
  const std::int32_t FConIndex;
};

class TTableMapInsertItem : public TTableMapEditAllItem {
public:
  using TTableMapEditAllItem::TTableMapEditAllItem;
  void Edit(TVtEditKind Kind) override;
};

class TTableMapDeleteItem : public TTableMapEditAllItem {
public:
  using TTableMapEditAllItem::TTableMapEditAllItem;
  void Edit(TVtEditKind Kind) override;
};

// A cell edited: the row is judged again.
class TTableMapModifyItem : public TTableMapEditItem {
public:
  using TTableMapEditItem::TTableMapEditItem;
  void Edit(TVtEditKind Kind) override;
};

// A map column appended or the last one removed, or (Modify) a side's cells
// shifted under the existing columns.
class TTableMapInsertColItem : public TTableMapEditItem {
public:
  using TTableMapEditItem::TTableMapEditItem;
  void Edit(TVtEditKind Kind) override;
};

class TTableMapDeleteColItem : public TTableMapEditItem {
public:
  using TTableMapEditItem::TTableMapEditItem;
  void Edit(TVtEditKind Kind) override;
};

class TTableMapModifyColItem : public TTableMapEditItem {
public:
  using TTableMapEditItem::TTableMapEditItem;
  void Edit(TVtEditKind Kind) override;
};

// The rows a manual alignment takes out or puts in, both sides' lines of
// each. Kept as line runs (TLineMapList) while every side's lines follow
// each other row by row, as line alignment leaves them; rows sorted by key
// or by their cells are not in line order and are kept as explicit pairs.
class TTableMapAlignRows {
public:
  TTableMapAlignRows() = default;
  explicit TTableMapAlignRows(std::vector<TFile2IntegerArray> Rows);

  std::int32_t Count() const;
  // Tells SetIndex both sides' line index of every row, rows numbered from
  // Start; with SwapSides left and right trade places.
  void Restore(const TLineMapSetConIndexProc& SetIndex, std::int32_t Sheet, std::int32_t Start, bool SwapSides) const;

private:
  bool FAsRuns = true;
  TLineMapList FRuns;
  std::vector<TFile2IntegerArray> FPairs;
};

// Manual alignment: the map rows from Index on, Old replaced by New.
class TTableMapAlignItem : public TTableMapEditSideItem {
public:
  TTableMapAlignItem(TTableMap& Map, std::int32_t Sheet, std::int32_t Index, TTableContent& Con, TTableMapAlignRows Old,
                     TTableMapAlignRows New)
      : TTableMapEditSideItem(Map, Sheet, Index, Con), FOld(std::move(Old)), FNew(std::move(New))
  {
  }
  void Edit(TVtEditKind Kind) override;
  std::int32_t Row() const { return FIndex; }
  const TTableMapAlignRows& OldRows() const { return FOld; }
  const TTableMapAlignRows& NewRows() const { return FNew; }

private:
  TTableMapAlignRows FOld, FNew;
};
