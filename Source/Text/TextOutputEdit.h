// The undo items of edits of the merge output.
//
// Resolving: an edit of the output over rows that stand for conflict rows of
// the map (taking a side, typing, deleting) settles them: the map rows lose
// their conflict marks as part of the same undo step (TTextOutResolveItem),
// so the conflict count, the rows' section kind and everything drawn from
// them follow at once, and undo brings the conflict back. Rows without a
// map row (marker and typed lines) carry no mark.
//
// An edit of the output changes the output's line list with the list's own
// undo item and the output's row table with the items below, so that every
// output row keeps showing its line, its map row and the side it came from
// under undo and redo. Each item runs its child first for every kind, then
// changes the rows (TTextOutput's Edit... primitives, which notify the
// session but never touch text). The edit operations are methods of
// TTextOutput (declared in TextOutput.h, defined in TextOutputEdit.cpp).
#pragma once

#include "TextMapEdit.h"
#include "TextOutput.h"
#include "VtEditStack.h"

#include <cstdint>
#include <vector>

class TTextOutEditItem : public TVtEditParentItem {
public:
  TTextOutEditItem(TTextOutput& AOutput, std::int32_t ARow) : FOutput(AOutput), FRow(ARow) {}
  std::int32_t Row() const { return FRow; }

protected:
  TTextOutput& FOutput;
  std::int32_t FRow;
};

// Replaces the output rows of a map stretch: OldRows at Row by NewRows (the
// rows as they stand, lines and sides included); the map indices after the
// stretch move by MapDelta. Undo: the reverse.
class TTextOutAlignItem : public TTextOutEditItem {
public:
  TTextOutAlignItem(TTextOutput& AOutput, std::int32_t ARow, std::vector<TTextOutItem> AOldRows,
                    std::vector<TTextOutItem> ANewRows, std::int32_t AMapDelta)
      : TTextOutEditItem(AOutput, ARow), FOldRows(std::move(AOldRows)), FNewRows(std::move(ANewRows)),
        FMapDelta(AMapDelta)
  {
  }
  void Edit(TVtEditKind Kind) override;

private:
  std::vector<TTextOutItem> FOldRows, FNewRows;
  std::int32_t FMapDelta;
};

class TTextOutEditAlignItem : public TTextOutEditItem {
public:
  TTextOutEditAlignItem(TTextOutput& AOutput, std::int32_t ARow, TTextAlignItems AItems)
      : TTextOutEditItem(AOutput, ARow), FItems(std::move(AItems))
  {
  }

protected:
  TTextAlignItems FItems;
};

// Add and redo: EditDelete; undo: EditInsert.
class TTextOutDeleteItem : public TTextOutEditAlignItem {
public:
  using TTextOutEditAlignItem::TTextOutEditAlignItem;
  void Edit(TVtEditKind Kind) override;
};

// Add and redo: EditInsert; undo: EditDelete.
class TTextOutInsertItem : public TTextOutEditAlignItem {
public:
  using TTextOutEditAlignItem::TTextOutEditAlignItem;
  void Edit(TVtEditKind Kind) override;
};

// The line of Row moves to Target (undo: back).
class TTextOutMoveEOFItem : public TTextOutEditItem {
public:
  TTextOutMoveEOFItem(TTextOutput& AOutput, std::int32_t ARow, std::int32_t ATarget)
      : TTextOutEditItem(AOutput, ARow), FTarget(ATarget)
  {
  }
  void Edit(TVtEditKind Kind) override;

private:
  std::int32_t FTarget;
};

// The row's side becomes NewSide (undo: the side it had when made).
class TTextOutTakeItem : public TTextOutEditItem {
public:
  TTextOutTakeItem(TTextOutput& AOutput, std::int32_t ARow, TFileSide ANewSide);
  void Edit(TVtEditKind Kind) override;

private:
  TFileSide FOldSide, FNewSide;
};

// Redraws its row.
class TTextOutResetItem : public TTextOutEditItem {
public:
  using TTextOutEditItem::TTextOutEditItem;
  void Edit(TVtEditKind Kind) override;
};

// Redraws every row.
class TTextOutResetAllItem : public TTextOutEditItem {
public:
  explicit TTextOutResetAllItem(TTextOutput& AOutput) : TTextOutEditItem(AOutput, 0) {}
  void Edit(TVtEditKind Kind) override;
};

// Clears the conflict marks (both modes) of the map rows an output edit
// resolved and redraws them; undo puts back the marks they had.
class TTextOutResolveItem : public TTextOutEditItem {
public:
  struct TMark {
    std::int32_t MapRow;
    bool Mode0, Mode1;
  };
  TTextOutResolveItem(TTextOutput& AOutput, std::vector<TMark> AMarks)
      : TTextOutEditItem(AOutput, 0), FMarks(std::move(AMarks))
  {
  }
  void Edit(TVtEditKind Kind) override;

private:
  std::vector<TMark> FMarks;
};
