// The edits of a hex map: the row primitives, the undo items that call them
// and the user's edits, which change a side's content and the rows together.
#include "HexMap.h"

#include "HexContent.h"
#include "HexSession.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace {

// An item of the map at row Index. Each runs its child (the content's edit)
// first, then its own change.
class THexMapEditItem : public TVtEditParentItem {
public:
  THexMapEditItem(THexMap& AMap, std::int64_t AIndex) : Map(AMap), Index(AIndex) {}
  void Edit(TVtEditKind Kind) override
  {
    // The order is the same for undo, so in either direction DoEdit finds the child's content
    // change already made.
    TVtEditParentItem::Edit(Kind);
    DoEdit(Kind == ekUndo);
  }

protected:
  virtual void DoEdit(bool Undo) = 0;
  THexMap& Map;
  std::int64_t Index;
};

// An item of one side; the side is looked up from its content when the item
// runs, so items made before the sides were swapped stay right.
class THexMapEditSideItem : public THexMapEditItem {
public:
  THexMapEditSideItem(THexMap& AMap, std::int64_t AIndex, TFile2Side ASide)
      : THexMapEditItem(AMap, AIndex), Con(AMap.GetCon(ASide))
  {
  }

protected:
  // After a swap the content of a former left item is found on the right, and OwnMod then gives
  // modSigRight, which matches the rows THexMap::Swap has turned over.
  TFile2Side Side() const { return Map.GetCon(fsLeft) == Con ? fsLeft : fsRight; }
  // The kind of rows that hold only this side's byte.
  TFile1Mod OwnMod() const { return static_cast<TFile1Mod>(File2SigMod[Side()]); }
  THexContent* Con;
};

class THexMapEditAmtItem : public THexMapEditSideItem {
public:
  THexMapEditAmtItem(THexMap& AMap, std::int64_t AIndex, TFile2Side ASide, std::int64_t AAmount)
      : THexMapEditSideItem(AMap, AIndex, ASide), Amount(AAmount)
  {
  }

protected:
  std::int64_t Amount;
};

// Amount rows of the side's own kind come (Insert) or go (Delete).
template <bool Inserts>
class THexMapInsertItemOf : public THexMapEditAmtItem {
public:
  using THexMapEditAmtItem::THexMapEditAmtItem;

protected:
  void DoEdit(bool Undo) override
  {
    // An insert item inserts when done (false != true) and deletes when undone; a delete item
    // deletes when done (false != false fails) and inserts when undone.
    if (Undo != Inserts) Map.EditInsert(Index, Amount, OwnMod());
    else Map.EditDelete(Index, Amount);
  }
};
using THexMapInsertItem = THexMapInsertItemOf<true>;
using THexMapDeleteItem = THexMapInsertItemOf<false>;

// What rows become: the side's own kind, or a fixed kind.
enum class THexMapRowKind : std::uint8_t { Side, No, Diff };

// Amount rows change from From to To (undo: back).
template <THexMapRowKind To, THexMapRowKind From>
class THexMapModifyItemOf : public THexMapEditAmtItem {
public:
  using THexMapEditAmtItem::THexMapEditAmtItem;

protected:
  // Undo gives all Amount rows the one kind From, so an item may only cover rows that all had that
  // kind before. Insert and Delete therefore make a separate item for each stretch of one kind.
  void DoEdit(bool Undo) override { Map.EditModify(Index, Amount, ModOf(Undo ? From : To)); }
  TFile1Mod ModOf(THexMapRowKind Kind) const
  {
    return Kind == THexMapRowKind::Side ? OwnMod() : Kind == THexMapRowKind::No ? modNo : modSigDiff;
  }
};
using THexMapModifyNoToSideItem = THexMapModifyItemOf<THexMapRowKind::Side, THexMapRowKind::No>;
using THexMapModifySideToNoItem = THexMapModifyItemOf<THexMapRowKind::No, THexMapRowKind::Side>;
using THexMapModifyBothToSideItem = THexMapModifyItemOf<THexMapRowKind::Side, THexMapRowKind::Diff>;
using THexMapModifySideToBothItem = THexMapModifyItemOf<THexMapRowKind::Diff, THexMapRowKind::Side>;

// One row of both sides changes between equal and different.
template <TFile1Mod To, TFile1Mod From>
class THexMapModifyBothItemOf : public THexMapEditItem {
public:
  using THexMapEditItem::THexMapEditItem;

protected:
  void DoEdit(bool Undo) override { Map.EditModify(Index, 1, Undo ? From : To); }
};
using THexMapModifyBothToNoItem = THexMapModifyBothItemOf<modNo, modSigDiff>;
using THexMapModifyNoToBothItem = THexMapModifyBothItemOf<modSigDiff, modNo>;

// The row's byte changed, its kind did not: the row is reported.
class THexMapResetItem : public THexMapEditItem {
public:
  using THexMapEditItem::THexMapEditItem;

protected:
  // Writing a row's own kind back leaves the runs as they are, but EditModify still calls
  // RangeEdited, which tells the session about the changed byte.
  void DoEdit(bool /*Undo*/) override { Map.EditModify(Index, 1, Map.GetMod(Index)); }
};

// The side's end of file moves from Index to NewEOF (undo: back).
class THexMapMoveEOFItem : public THexMapEditSideItem {
public:
  // Index holds the old end of file here, so unlike in the other items it can be -1, for a side
  // that had no bytes.
  THexMapMoveEOFItem(THexMap& AMap, std::int64_t AOldEOF, TFile2Side ASide, std::int64_t ANewEOF)
      : THexMapEditSideItem(AMap, AOldEOF, ASide), NewEOF(ANewEOF)
  {
  }

protected:
  void DoEdit(bool Undo) override
  {
    if (Undo) Map.EditMoveEOF(Side(), NewEOF, Index);
    else Map.EditMoveEOF(Side(), Index, NewEOF);
  }
  std::int64_t NewEOF;
};

}  // namespace

TVtEditStack& THexMap::GetEditStack() const { return FSession.EditStack(); }

// ---------------------------------------------------------------------------
// Run primitives

void THexMap::Locate(std::int64_t i, std::int64_t& r, std::int64_t& Offset) const
{
  // The end is answered without the cursor, since MruInit would step past the last run looking for
  // row FCount. EditInsert relies on this to append.
  if (i >= FCount) {
    r = RangeCount();
    Offset = 0;
    return;
  }
  MruInit(i);
  r = FMruRange;
  Offset = i - FMruFirst;
}

// Count must lie in 1 to RangeMax, as a larger one would spill into the kind bits. Neither FCount
// nor the cursor is adjusted here; the row primitives do that at their end through CountEdited or
// RangeEdited.
void THexMap::RangeInsert(std::int64_t r, TFile1Mod Mod, std::int64_t Count)
{
  if (FRanges.size() == FRanges.capacity())
    FRanges.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(std::min<std::size_t>(FRanges.size(), 1 << 29)), 10)));
  FRanges.insert(FRanges.begin() + r, (std::uint32_t{Mod} << 30) | static_cast<std::uint32_t>(Count));
}

// Offset must lie strictly inside the run, or one half would be empty. A run of 10 rows split at 4
// becomes runs of 4 and 6, and no row changes its index.
void THexMap::RangeSplit(std::int64_t r, std::int64_t Offset)
{
  const std::int64_t count = GetRangeItemCount(r);
  const TFile1Mod mod = GetRangeMod(r);
  FRanges[static_cast<std::size_t>(r)] = (std::uint32_t{mod} << 30) | static_cast<std::uint32_t>(Offset);
  RangeInsert(r + 1, mod, count - Offset);
}

// In a gap of the side the answer is the index of its next byte, which is also where a byte
// inserted there belongs. With 10 equal rows followed by 5 left-only rows, row 12 gives 10 for the
// right side. From FCount on it is the content's byte count.
std::int64_t THexMap::ConAt(TFile2Side Side, std::int64_t i) const
{
  if (i >= FCount) return GetCon(Side)->Count();
  MruInit(i);
  return FMruCon[Side] + (GetRangeExists(Side, FMruRange) ? i - FMruFirst : 0);
}

std::int64_t THexMap::GetConIndexIn(TFile2Side Side, std::int64_t First, std::int64_t Last) const
{
  First = std::max<std::int64_t>(First, 0);
  if (Last < First || First >= FCount) return -1;
  const std::int64_t first = ConAt(Side, First);
  // The side has bytes in the rows if its index moves between the two boundaries. For right and
  // rows 10 to 14 in a left-only run both boundaries give the same index, hence -1.
  return ConAt(Side, Last + 1) > first ? first : -1;
}

void THexMap::CountEdited(std::int64_t i, std::int64_t Delta)
{
  // The cursor and the count are brought up to date before the session is told, so a query made
  // from that call works on the new rows.
  MruClear();
  FCount += Delta;
  FSession.MapCountEdited(i, Delta);
}

void THexMap::RangeEdited(std::int64_t First, std::int64_t Last)
{
  MruClear();
  FSession.MapRangeEdited(First, Last);
}

// ---------------------------------------------------------------------------
// Row primitives

void THexMap::EditInsert(std::int64_t i, std::int64_t N, TFile1Mod Mod)
{
  if (N <= 0) return;
  // grow and the loop below use N up, while the session has to be told the full number.
  const std::int64_t total = N;
  std::int64_t r = 0, offset = 0;
  Locate(i, r, offset);
  const auto grow = [&](std::int64_t R) {
    const std::int64_t n = std::min<std::int64_t>(N, RangeMax - GetRangeItemCount(R));
    FRanges[static_cast<std::size_t>(R)] += static_cast<std::uint32_t>(n);
    N -= n;
  };
  // Joining a neighbour of the same kind avoids a new run. Inserting 5 left-only rows at row 10,
  // between 10 equal and 3 left-only rows, finds run 1 at offset 0 and lengthens it to 8.
  if (offset == 0 && r > 0 && GetRangeMod(r - 1) == Mod) grow(r - 1);
  // The rows of a run are alike, so inside a run of the same kind only its length has to change,
  // whatever the offset. If it fills up, the rest goes in front of it as further runs of that
  // kind.
  if (N > 0 && r < RangeCount() && GetRangeMod(r) == Mod) {
    grow(r);
  } else if (N > 0 && offset > 0) {
    // Inside a run of another kind the new rows go between its two halves, so r moves on to the
    // second half.
    RangeSplit(r, offset);
    ++r;
  }
  for (; N > 0; ++r) {
    const std::int64_t n = std::min<std::int64_t>(N, RangeMax);
    RangeInsert(r, Mod, n);
    N -= n;
  }
  CountEdited(i, total);
}

void THexMap::EditDelete(std::int64_t i, std::int64_t N)
{
  N = std::min(N, FCount - i);
  if (N <= 0) return;
  std::int64_t r = 0, offset = 0;
  Locate(i, r, offset);
  if (offset > 0) {
    RangeSplit(r, offset);
    ++r;
  }
  // Whole runs are counted off and a partly covered last one is shortened. Deleting 12 rows from
  // row 8 of runs 10 equal, 5 left-only, 20 equal splits the first into 8 and 2, drops the 2 and
  // the 5, and cuts 20 to 15. The equal runs of 8 and 15 are then neighbours and are not merged,
  // so adjacent runs may have the same kind.
  std::int64_t left = N, last = r;
  while (left > 0 && left >= GetRangeItemCount(last)) left -= GetRangeItemCount(last++);
  if (left > 0) FRanges[static_cast<std::size_t>(last)] -= static_cast<std::uint32_t>(left);
  FRanges.erase(FRanges.begin() + r, FRanges.begin() + last);
  CountEdited(i, -N);
}

void THexMap::EditModify(std::int64_t i, std::int64_t N, TFile1Mod Mod)
{
  N = std::min(N, FCount - i);
  if (N <= 0) return;
  std::int64_t r = 0, offset = 0;
  Locate(i, r, offset);
  std::array<bool, 2> noted{false, false};
  // Each pass handles the part of one run inside the range. Changing rows 4 to 6 of a run of 10
  // splits it at 4 into 4 and 6, then the 6 into 3 and 3, and gives the middle run the new kind.
  // take is computed before the splits because they change the run's count.
  for (std::int64_t left = N; left > 0; ++r, offset = 0) {
    const std::int64_t take = std::min(left, GetRangeItemCount(r) - offset);
    left -= take;
    const TFile1Mod old = GetRangeMod(r);
    // Runs that already have the kind are passed over without a split.
    if (old == Mod) continue;
    if (offset > 0) {
      RangeSplit(r, offset);
      ++r;
    }
    if (take < GetRangeItemCount(r)) RangeSplit(r, take);
    FRanges[static_cast<std::size_t>(r)] = (std::uint32_t{Mod} << 30) | (FRanges[static_cast<std::size_t>(r)] & RangeMax);
    // A change to or from left-only rows alters where the right side has gaps, and the reverse for
    // right-only rows. A change between equal and different concerns neither side's gaps.
    for (const TFile1Mod kind : {old, Mod}) {
      if (kind == modSigLeft) noted[fsRight] = true;
      if (kind == modSigRight) noted[fsLeft] = true;
    }
  }
  // Reported even when no kind changed, which THexMapResetItem depends on. The sides noted follow
  // once each, after all runs are final.
  RangeEdited(i, i + N - 1);
  for (const TFile2Side side : {fsLeft, fsRight})
    if (noted[side]) FSession.ConEdited(side);
}

void THexMap::EditMoveEOF(TFile2Side Side, std::int64_t From, std::int64_t To)
{
  FEOF[Side] = To;
  // The earlier of the two rows is where the picture of the end starts to differ; it is -1 when
  // the side gains its first byte or loses its last.
  FSession.MapEofEdited(std::min(From, To));
}

// Searches the runs from the end for the last one holding a byte of the side, with end as the row
// after run r. With 35 rows of which the last 5 are right-only, the left side steps end back to 30
// and gets row 29. A side without bytes gets -1.
void THexMap::MoveEOFs()
{
  for (const TFile2Side side : {fsLeft, fsRight}) {
    std::int64_t last = -1, end = FCount;
    for (std::int64_t r = RangeCount() - 1; r >= 0; --r) {
      if (GetRangeExists(side, r)) {
        last = end - 1;
        break;
      }
      end -= GetRangeItemCount(r);
    }
    // An unchanged end records nothing. A changed one becomes an item of its own, inside the undo
    // group the calling edit still holds open.
    if (last != FEOF[side]) GetEditStack().Add(std::make_unique<THexMapMoveEOFItem>(*this, FEOF[side], side, last), true);
  }
}

// ---------------------------------------------------------------------------
// The user's edits

void THexMap::Insert(TFile2Side Side, std::int64_t i, const TVtBytes& Bytes)
{
  // i may equal FCount, which appends after the last row.
  if (Bytes.empty() || i < 0 || i > FCount) return;
  const TVtEditGroupScope group(GetEditStack(), EditGroupId, true);
  const auto other = static_cast<TFile2Side>(File2OtherSide[Side]);
  THexContent& con = *GetCon(Side);
  const std::int64_t pos = ConAt(Side, i);
  TVtEditBuilder builder(GetEditStack());
  builder.SetChild(con.InsertCreate(pos, Bytes), true);
  const auto n = static_cast<std::int64_t>(Bytes.size());
  // If rows i to i + 2 are right-only with bytes 41 42 43 and row i + 3 has a left byte, inserting
  // 41 42 99 00 on the left makes two rows equal and one different, then adds one left-only row at
  // i + 3.
  std::int64_t filled = 0;
  // The gap rows first: each already holds the other side's byte.
  while (filled < n && i + filled < FCount && !GetExists(Side, i + filled)) {
    const std::int64_t start = filled;
    // One item covers a stretch with the same outcome, so neighbouring gap rows that all match, or
    // all differ, share an item.
    const bool equal = GetBytes(other, i + filled) == Bytes[static_cast<std::size_t>(filled)];
    while (filled < n && i + filled < FCount && !GetExists(Side, i + filled) &&
           (GetBytes(other, i + filled) == Bytes[static_cast<std::size_t>(filled)]) == equal)
      ++filled;
    // The item is made for the other side, because the gap rows have that side's own kind until
    // they are filled.
    if (equal) builder.Add(std::make_unique<THexMapModifySideToNoItem>(*this, i + start, other, filled - start));
    else builder.Add(std::make_unique<THexMapModifySideToBothItem>(*this, i + start, other, filled - start));
  }
  if (filled < n) builder.Add(std::make_unique<THexMapInsertItem>(*this, i + filled, Side, n - filled));
  builder.Push();
  // Has to follow Push, since the ends are found from the rows as they are after the edit.
  MoveEOFs();
}

void THexMap::Delete(TFile2Side Side, std::int64_t First, std::int64_t Last)
{
  First = std::max<std::int64_t>(First, 0);
  Last = std::min(Last, FCount - 1);
  if (Last < First) return;
  const TVtEditGroupScope group(GetEditStack(), EditGroupId, true);
  const auto other = static_cast<TFile2Side>(File2OtherSide[Side]);
  // The pieces of runs inside the range, each with its first row.
  struct TPiece {
    std::int64_t Row, Count;
    TFile1Mod Mod;
  };
  std::vector<TPiece> pieces;
  for (std::int64_t row = First; row <= Last;) {
    std::int64_t r = 0, offset = 0;
    Locate(row, r, offset);
    const std::int64_t n = std::min(GetRangeItemCount(r) - offset, Last - row + 1);
    pieces.push_back({row, n, GetRangeMod(r)});
    row += n;
  }
  // Content indexes of the range's bounds, taken while the rows are still unchanged. They are
  // equal when the side has no byte in the range, and the content then needs no edit.
  const std::int64_t conFirst = ConAt(Side, First), conEnd = ConAt(Side, Last + 1);
  TVtEditBuilder builder(GetEditStack());
  if (conEnd > conFirst) {
    TVtEditList list = GetCon(Side)->DeleteCreateList(conFirst, conEnd - 1);
    builder.SetChild(list.ToItem(), true);
  }
  // From the last row backwards, so that every index stays valid.
  bool any = false;
  // A row that also holds the other side's byte stays and becomes that side's own kind; a row with
  // only this side's byte goes; a row with only the other side's byte is left alone.
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    if (it->Mod == modNo)
      builder.Add(std::make_unique<THexMapModifyNoToSideItem>(*this, it->Row, other, it->Count));
    else if (it->Mod == modSigDiff)
      builder.Add(std::make_unique<THexMapModifyBothToSideItem>(*this, it->Row, other, it->Count));
    else if (ModExists(it->Mod, Side))
      builder.Add(std::make_unique<THexMapDeleteItem>(*this, it->Row, Side, it->Count));
    else
      continue;
    any = true;
  }
  // Reached without an item when the range is all gap on this side, in which case no content child
  // was set either.
  if (!any) return;
  builder.Push();
  MoveEOFs();
}

void THexMap::Modify(TFile2Side Side, std::int64_t i, std::uint8_t Byte)
{
  const std::int64_t pos = GetConIndex(Side, i);
  if (pos < 0) return;
  const TVtEditGroupScope group(GetEditStack(), EditGroupId, true);
  const TFile1Mod mod = GetMod(i);
  TVtEditBuilder builder(GetEditStack());
  TVtEditList list = GetCon(Side)->ModifyCreateList(pos, Byte);
  builder.SetChild(list.ToItem(), true);
  const auto other = static_cast<TFile2Side>(File2OtherSide[Side]);
  // The kind stays when the row has no other byte, or when equality agrees with it: an equal byte
  // in an equal row gives true != false, a different byte in a different row false != true.
  // Otherwise the row flips between equal and different.
  if (!GetExists(other, i) || (GetBytes(other, i) == Byte) != (mod == modSigDiff))
    builder.Add(std::make_unique<THexMapResetItem>(*this, i));
  else if (mod == modSigDiff)
    builder.Add(std::make_unique<THexMapModifyBothToNoItem>(*this, i));
  else
    builder.Add(std::make_unique<THexMapModifyNoToBothItem>(*this, i));
  // The row keeps its byte, so no end of file can move and MoveEOFs is not needed.
  builder.Push();
}

void THexMap::CopyToSide(TFile2Side Side, std::int64_t i)
{
  if (i < 0 || i >= FCount) return;
  const TVtEditGroupScope group(GetEditStack(), EditGroupId, true);
  const auto other = static_cast<TFile2Side>(File2OtherSide[Side]);
  THexContent& con = *GetCon(Side);
  const TFile1Mod mod = GetMod(i);
  TVtEditBuilder builder(GetEditStack());
  // Without a byte on the other side, the row holds this side's byte alone, so both the byte and
  // the row go.
  if (!GetExists(other, i)) {
    const std::int64_t pos = GetConIndex(Side, i);
    TVtEditList list = con.DeleteCreateList(pos, pos);
    builder.SetChild(list.ToItem(), true);
    builder.Add(std::make_unique<THexMapDeleteItem>(*this, i, Side, 1));
  } else if (!GetExists(Side, i)) {
    const std::uint8_t byte = GetBytes(other, i);
    // GetConIndex would give -1 for this gap, so ConAt supplies the position before the side's
    // next byte.
    builder.SetChild(con.InsertCreate(ConAt(Side, i), TVtBytes{byte}), true);
    builder.Add(std::make_unique<THexMapModifySideToNoItem>(*this, i, other, 1));
  } else {
    TVtEditList list = con.ModifyCreateList(GetConIndex(Side, i), GetBytes(other, i));
    builder.SetChild(list.ToItem(), true);
    // A row that is already equal is overwritten with the same byte and only reported.
    if (mod != modNo) builder.Add(std::make_unique<THexMapModifyBothToNoItem>(*this, i));
    else builder.Add(std::make_unique<THexMapResetItem>(*this, i));
  }
  builder.Push();
  MoveEOFs();
}

void THexMap::EditSucceeded()
{
  // Read first, because UpdateCompareInfo overwrites the status it is compared with.
  const TFileCompareStatus before = FSession.GetCompareStatus2();
  UpdateCompareInfo();
  if (FSession.GetAllJobStatus() == jcsSuccess && FSession.GetCompareStatus2() != before) FSession.CompareInfoChanged();
}
