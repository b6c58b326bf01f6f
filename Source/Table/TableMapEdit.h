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

// Manual alignment: the map rows from Index on, Old replaced by New.
class TTableMapAlignItem : public TTableMapEditSideItem {
public:
  TTableMapAlignItem(TTableMap& Map, std::int32_t Sheet, std::int32_t Index, TTableContent& Con, TLineMapList Old,
                     TLineMapList New)
      : TTableMapEditSideItem(Map, Sheet, Index, Con), FOld(std::move(Old)), FNew(std::move(New))
  {
  }
  void Edit(TVtEditKind Kind) override;
  std::int32_t Row() const { return FIndex; }
  const TLineMapList& OldRows() const { return FOld; }
  const TLineMapList& NewRows() const { return FNew; }

private:
  TLineMapList FOld, FNew;
};
