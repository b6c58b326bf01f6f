// The undo items of edits of a text map's input sides.
//
// An edit of a side changes the side's line list with the list's own undo
// item and keeps the map's rows in step with it: new lines fill gaps of the
// side where they can, removed lines leave gaps or take their rows with them,
// and the end-of-file rows follow. Each item below is a parent item: its
// child (the line list's item, or a compound of items) runs first for every
// kind, then the item changes the rows. Row numbers refer to the map as it
// is when the item runs; the edit stack undoes items in reverse order, so
// the map is always in the state the item expects.
//
// The edit operations themselves are methods of TTextMap (declared in
// TextMap.h, defined in TextMapEdit.cpp).
#pragma once

#include "DvFileSessionHelpers.h"
#include "DvLineSession.h"
#include "VtEditStack.h"

#include <cstdint>
#include <vector>

class TTextContent;
class TTextMap;

// What an align item does with one row, relative to the item's first row.
enum TTextAlignKind : std::uint8_t {
  alignItem,     // the line has a row of its own: rows are inserted or deleted
  alignEOF,      // two-way, row 0: the line shares row 0 with the other side's empty end-of-file line
  alignMissing,  // the line goes into (or leaves) an existing row where the side is missing
  alignSkip,     // the row is passed over
};

struct TTextAlignItem {
  std::int32_t Line = -1;
  TTextAlignKind Kind = alignItem;

  friend bool operator==(const TTextAlignItem&, const TTextAlignItem&) = default;
};
using TTextAlignItems = std::vector<TTextAlignItem>;

// An item of one map at one row.
class TTextMapEditItem : public TVtEditParentItem {
public:
  TTextMapEditItem(TTextMap& AMap, std::int32_t ARow) : FMap(AMap), FRow(ARow) {}
  TTextMap& Map() const { return FMap; }
  std::int32_t Row() const { return FRow; }

protected:
  TTextMap& FMap;
  std::int32_t FRow;
};

// An item of one side. The side is looked up from its content when the item
// runs, so items made before the sides were swapped stay right.
class TTextMapEditSideItem : public TTextMapEditItem {
public:
  TTextMapEditSideItem(TTextMap& AMap, std::int32_t ARow, TFileInSide ASide);
  // The side the content stands on now.
  TFileInSide Side() const;

private:
  TTextContent* FCon;
};

// Replaces the old rows at Row by the new rows (undo: the reverse). The
// snapshots are taken with the item's side on the left; after a swap they
// are restored with left and right exchanged.
class TTextMapAlignItem : public TTextMapEditSideItem {
public:
  TTextMapAlignItem(TTextMap& AMap, std::int32_t ARow, TLineMapList AOldRows, TLineMapList ANewRows);
  void Edit(TVtEditKind Kind) override;
  const TLineMapList& OldRows() const { return FOldRows; }
  const TLineMapList& NewRows() const { return FNewRows; }

private:
  TLineMapList FOldRows, FNewRows;
};

// Items with align items (one per row from Row on).
class TTextMapEditAlignItem : public TTextMapEditSideItem {
public:
  TTextMapEditAlignItem(TTextMap& AMap, std::int32_t ARow, TFileInSide ASide, TTextAlignItems AItems)
      : TTextMapEditSideItem(AMap, ARow, ASide), FItems(std::move(AItems))
  {
  }
  const TTextAlignItems& Items() const { return FItems; }

protected:
  TTextAlignItems FItems;
};

// Add and redo: EditInsert; undo: EditDelete.
class TTextMapInsertItem : public TTextMapEditAlignItem {
public:
  using TTextMapEditAlignItem::TTextMapEditAlignItem;
  void Edit(TVtEditKind Kind) override;
};

// Add and redo: EditDelete; undo: EditInsert.
class TTextMapDeleteItem : public TTextMapEditAlignItem {
public:
  using TTextMapEditAlignItem::TTextMapEditAlignItem;
  void Edit(TVtEditKind Kind) override;
};

// A move of one side from Row (the source) to Target.
class TTextMapMoveItem : public TTextMapEditSideItem {
public:
  TTextMapMoveItem(TTextMap& AMap, std::int32_t ARow, TFileInSide ASide, std::int32_t ATarget)
      : TTextMapEditSideItem(AMap, ARow, ASide), FTarget(ATarget)
  {
  }
  std::int32_t Target() const { return FTarget; }

protected:
  std::int32_t FTarget;
};

// The side's end-of-file row becomes Target (undo: the source).
class TTextMapMoveEOFItem : public TTextMapMoveItem {
public:
  using TTextMapMoveItem::TTextMapMoveItem;
  void Edit(TVtEditKind Kind) override;
};

// The side's line moves from the source row to Target (undo: back), leaving
// no line behind.
class TTextMapMoveEmptyEOFItem : public TTextMapMoveItem {
public:
  using TTextMapMoveItem::TTextMapMoveItem;
  void Edit(TVtEditKind Kind) override;
};

// Row's line changed: RangeEdited (Row, Row).
class TTextMapResetItem : public TTextMapEditItem {
public:
  using TTextMapEditItem::TTextMapEditItem;
  void Edit(TVtEditKind Kind) override;
};

// Every row's line may have changed: RangeEdited over the whole map.
class TTextMapResetAllItem : public TTextMapEditItem {
public:
  explicit TTextMapResetAllItem(TTextMap& AMap) : TTextMapEditItem(AMap, 0) {}
  void Edit(TVtEditKind Kind) override;
};

// Manual alignment of single lines on Row: the last row of the window
// realigned after it. It holds the ten rows after Row and goes on until a
// run of rows that hold every side without an important difference weighs
// more than 499 (each row its heaviest line's alignment weight); it ends
// before that run, or at the last row.
std::int32_t TextMapAlignWindowEnd(const TTextMap& Map, std::int32_t Row);

// The compound item of a map edit being assembled (VtEditStack.h).
using TTextMapEditBuilder = TVtEditBuilder;

// Opens one group (one undo step) on the stack for a user action; nested
// actions join the outer group.
class TTextMapEditGroup : public TVtEditGroupScope {
public:
  explicit TTextMapEditGroup(TVtEditStack& AStack) : TVtEditGroupScope(AStack, GroupId) {}

  // The group identifier of map edits.
  static constexpr std::int32_t GroupId = 1;
};
