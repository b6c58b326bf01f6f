// The edits of a hex content: the range primitives, the undo items that call
// them, the edit lists the map records and the edit state.
#include "HexContent.h"

#include "DvFileSession.h"
#include "HexSession.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

namespace {

std::atomic<THexContentEditHook> HexContentEditHook{nullptr};

// An inserted range's buffer made to hold Needed bytes.
void BufferReserve(TVtBytes& Bytes, std::int64_t Needed)
{
  // Only grows: a buffer that is already long enough keeps its spare bytes, so its size says
  // nothing about how long the range is. Lengths have to come from GetRangeItemCount.
  if (static_cast<std::int64_t>(Bytes.size()) >= Needed) return;
  // A quarter more than needed and at least 16 bytes, so that inserting byte by byte does not
  // resize each time: 4 needed bytes get 16, 100 get 125.
  Bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(Needed + Needed / 4, 16)));
}

// Base of the content's undo items: the edit, then the edit state.
class THexConEditItem : public TVtEditItem {
public:
  THexConEditItem(THexContent& AContent, std::int64_t APos) : Content(AContent), Pos(APos) {}
  void Edit(TVtEditKind Kind) override
  {
    // Only the first performance runs the hook, and before anything has changed, so a raise from
    // it leaves ranges and edit state alone. The pointer is loaded once, so the null test and the
    // call see the same hook.
    if (Kind == ekAdd)
      if (const THexContentEditHook hook = HexContentEditHook.load()) hook();
    TVtEditItem::Edit(Kind);
    DoEdit(Kind == ekUndo);
    // Counted after the edit, so one that raises is not counted. A redo adds 1 just as the first
    // performance does.
    Content.EditStateInc(Kind == ekUndo ? -1 : 1);
  }

protected:
  virtual void DoEdit(bool Undo) = 0;
  THexContent& Content;
  std::int64_t Pos;
};

// Keeps its own copy of the bytes, because an undo removes them from the range's buffer and a redo
// must put them in again. Pos holds only for the state right before or after this edit, so items
// have to be undone in reverse order.
class THexConInsertItem : public THexConEditItem {
public:
  THexConInsertItem(THexContent& AContent, std::int64_t APos, TVtBytes ABytes)
      : THexConEditItem(AContent, APos), Bytes(std::move(ABytes))
  {
  }

protected:
  void DoEdit(bool Undo) override
  {
    if (Undo) Content.EditDelete(Pos, static_cast<std::int64_t>(Bytes.size()));
    else Content.EditInsert(Pos, Bytes);
  }
  TVtBytes Bytes;
};

// The deleted bytes of an inserted range.
class THexConDeleteItem : public THexConInsertItem {
public:
  using THexConInsertItem::THexConInsertItem;

protected:
  // The same position and bytes with the direction swapped: performing takes the kept bytes out,
  // undoing puts them back at Pos.
  void DoEdit(bool Undo) override { THexConInsertItem::DoEdit(!Undo); }
};

// Holds no bytes, only where the run lies in the original. Originals are never written, so an
// offset and a count bring back a run of any length.
class THexConDeleteOriginalItem : public THexConEditItem {
public:
  THexConDeleteOriginalItem(THexContent& AContent, std::int64_t APos, std::int64_t ACount, std::int64_t AData)
      : THexConEditItem(AContent, APos), Count(ACount), Data(AData)
  {
  }

protected:
  void DoEdit(bool Undo) override
  {
    if (Undo) Content.EditInsertOriginal(Pos, Data, Count);
    else Content.EditDeleteOriginal(Pos, Data, Count);
  }
  std::int64_t Count;
  std::int64_t Data;
};

class THexConModifyItem : public THexConEditItem {
public:
  THexConModifyItem(THexContent& AContent, std::int64_t APos, std::uint8_t ANewByte, std::uint8_t AOldByte)
      : THexConEditItem(AContent, APos), NewByte(ANewByte), OldByte(AOldByte)
  {
  }

protected:
  void DoEdit(bool Undo) override { Content.EditModify(Pos, Undo ? OldByte : NewByte); }
  std::uint8_t NewByte;
  std::uint8_t OldByte;
};

// Performs and keeps each item; a raise takes back the ones performed.
class THexConListBuilder {
public:
  // Take leaves the list empty, so there is nothing to undo after a complete build. When an Add
  // raises before that, the items already performed are undone here.
  ~THexConListBuilder() { List.UndoClear(); }
  void Add(TVtEditItemPtr Item) { List.Add(std::move(Item), true); }
  TVtEditList Take() { return std::exchange(List, {}); }

private:
  TVtEditList List;
};

}  // namespace

void HexContentSetEditHook(THexContentEditHook Hook) { HexContentEditHook = Hook; }

// ---------------------------------------------------------------------------
// Edit state

TVtEditStack& THexContent::GetEditStack() const { return TFileContent::Session().EditStack(); }

// The count is signed. Undoing an edit made before the last save gives -1, which needs a save as
// much as 1 does, and redoing it returns to 0. The session hears only of a change between needing
// and not needing a save, so going from 1 to 2 is silent.
void THexContent::EditStateInc(std::int32_t Delta)
{
  const bool before = GetNeedsSave();
  if (Delta == 0) {
    FEditState = 0;
    FEditsLost = false;
  }
  FEditState += Delta;
  if (before == GetNeedsSave()) return;
  TFileSession& session = TFileContent::Session();
  session.CaptionChanged();
  session.ConNeedsSaveChanged(GetSide());
}

void THexContent::EditGroupsDeleted()
{
  // Below 0 the saved state can be reached by redo only. With those groups gone, an undo (-1) and
  // a new edit would count back to 0 over different bytes; the flag keeps GetNeedsSave true until
  // a reset. A count below 0 needed a save already, so there is nothing to announce.
  if (FEditState < 0) FEditsLost = true;
}

void THexContent::SaveCompletedEx(TJob* Job)
{
  TFileContent::SaveCompletedEx(Job);
  GetEditStack().GroupBreak();
  // Makes the present bytes the zero point; the undo stack is not cleared here, so undoing a saved
  // edit now gives -1.
  EditStateInc(0);
  // The side's file is what was just written.
  if (!FLocalSpec.empty()) FOrigIdentity = HexOrigIdentityOf(FLocalSpec);
}

// ---------------------------------------------------------------------------
// Range primitives

void THexContent::RangeInsert(std::int64_t RangeIndex, bool Inserted, std::int64_t Start, std::int64_t Offset)
{
  // No length is stored: a range ends where the next one starts, or at Count. A range added for
  // new bytes is therefore empty until the caller's RangeUpdate moves the ones after it. The size
  // is capped at 2^29 so that the cast to int cannot overflow.
  if (FRanges.size() == FRanges.capacity())
    FRanges.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(std::min<std::size_t>(FRanges.size(), 1 << 29)), 10)));
  THexConRange range;
  range.Start = Start;
  range.Inserted = Inserted;
  range.Offset = Offset;
  FRanges.insert(FRanges.begin() + RangeIndex, std::move(range));
}

void THexContent::RangeDelete(std::int64_t RangeIndex, std::int64_t N)
{
  FRanges.erase(FRanges.begin() + RangeIndex, FRanges.begin() + RangeIndex + N);
}

void THexContent::RangeUpdate(std::int64_t From, std::int64_t Delta)
{
  // Moving the ranges from From on changes the length of range From - 1, so passing r + 1 and N
  // makes range r N bytes longer. Count, the cached range and IsOriginal are brought up to date
  // here too, which is why edits that add or remove bytes end with this call.
  for (std::size_t r = static_cast<std::size_t>(From); r < FRanges.size(); ++r) FRanges[r].Start += Delta;
  FCount += Delta;
  FReader.Invalidate();
  // One original range as long as the whole original can only start at offset 0. Undoing all edits
  // thus returns reads to the direct path, provided the edit primitives have joined the original
  // runs again.
  FIsOriginal = FCount == FOrigSize &&
                ((FRanges.empty() && FCount == 0) || (FRanges.size() == 1 && !FRanges[0].Inserted));
}

void THexContent::RangeSplit(std::int64_t r, std::int64_t Offset)
{
  const std::int64_t length = GetRangeItemCount(r);
  const THexConRange& range = FRanges[static_cast<std::size_t>(r)];
  const std::int64_t start = range.Start + Offset;
  // Cutting a range that starts at 20 at offset 4 leaves 20..23 and a new range from 24 on; Count
  // does not change. An inserted tail is copied to a buffer of its own, and its old bytes stay
  // behind in the head's buffer as spare room.
  if (range.Inserted) {
    TVtBytes tail(range.Bytes.begin() + Offset, range.Bytes.begin() + length);
    RangeInsert(r + 1, true, start, 0);
    FRanges[static_cast<std::size_t>(r + 1)].Bytes = std::move(tail);
  } else {
    RangeInsert(r + 1, false, start, range.Offset + Offset);
  }
  FReader.Invalidate();
}

// ---------------------------------------------------------------------------
// Edit primitives

void THexContent::EditInsert(std::int64_t Index, const TVtBytes& Bytes)
{
  const auto n = static_cast<std::int64_t>(Bytes.size());
  if (n == 0) return;
  std::int64_t r = 0, offset = 0;
  if (!RangeFind(Index, r, offset)) {
    RangeInsert(0, true, 0, 0);
  } else if (offset == 0 && r > 0 && FRanges[static_cast<std::size_t>(r - 1)].Inserted) {
    // At the border behind an inserted range the bytes are appended to that range, so typing
    // forward fills one buffer and two inserted ranges do not end up side by side.
    --r;
    offset = GetRangeItemCount(r);
  } else if (!FRanges[static_cast<std::size_t>(r)].Inserted) {
    const std::int64_t length = GetRangeItemCount(r);
    // Inside an original range the run is cut and the new range goes between the halves; at the
    // end of the content it goes behind the last range.
    if (offset > 0 && offset < length) RangeSplit(r, offset);
    if (offset > 0) ++r;
    RangeInsert(r, true, Index, 0);
    offset = 0;
  }
  const std::int64_t length = GetRangeItemCount(r);
  TVtBytes& buffer = FRanges[static_cast<std::size_t>(r)].Bytes;
  BufferReserve(buffer, length + n);
  std::memmove(buffer.data() + offset + n, buffer.data() + offset, static_cast<std::size_t>(length - offset));
  std::memcpy(buffer.data() + offset, Bytes.data(), static_cast<std::size_t>(n));
  RangeUpdate(r + 1, n);
}

void THexContent::EditDelete(std::int64_t Index, std::int64_t N)
{
  std::int64_t r = 0, offset = 0;
  if (N <= 0 || !RangeFind(Index, r, offset)) return;
  const std::int64_t length = GetRangeItemCount(r);
  if (offset == 0 && N == length) {
    // Removing a whole inserted range can bring two original runs together. They become one when
    // the first ends where the second begins, such as 10 bytes from offset 0 followed by offset
    // 10. If original bytes between them are deleted, they stay apart.
    const bool merge = r > 0 && r + 1 < RangeCount() && !FRanges[static_cast<std::size_t>(r - 1)].Inserted &&
                       !FRanges[static_cast<std::size_t>(r + 1)].Inserted &&
                       FRanges[static_cast<std::size_t>(r - 1)].Offset + GetRangeItemCount(r - 1) ==
                           FRanges[static_cast<std::size_t>(r + 1)].Offset;
    RangeDelete(r, merge ? 2 : 1);
    RangeUpdate(r, -N);
  } else {
    TVtBytes& buffer = FRanges[static_cast<std::size_t>(r)].Bytes;
    std::memmove(buffer.data() + offset, buffer.data() + offset + N, static_cast<std::size_t>(length - offset - N));
    RangeUpdate(r + 1, -N);
  }
}

void THexContent::EditModify(std::int64_t Index, std::uint8_t Byte)
{
  std::int64_t r = 0, offset = 0;
  if (!RangeFind(Index, r, offset)) return;
  // Valid for an inserted range only, since an original one has no Bytes to write to;
  // ModifyCreateList keeps to this. Neither the buffer nor a length changes, so no RangeUpdate is
  // needed.
  FRanges[static_cast<std::size_t>(r)].Bytes[static_cast<std::size_t>(offset)] = Byte;
}

void THexContent::EditDeleteOriginal(std::int64_t Index, std::int64_t /*Data*/, std::int64_t N)
{
  std::int64_t r = 0, offset = 0;
  if (N <= 0 || !RangeFind(Index, r, offset)) return;
  const std::int64_t length = GetRangeItemCount(r);
  if (offset == 0 && N == length) {
    if (r > 0 && r + 1 < RangeCount() && FRanges[static_cast<std::size_t>(r - 1)].Inserted &&
        FRanges[static_cast<std::size_t>(r + 1)].Inserted) {
      // The inserted ranges on both sides meet: one buffer.
      const std::int64_t before = GetRangeItemCount(r - 1), after = GetRangeItemCount(r + 1);
      TVtBytes& buffer = FRanges[static_cast<std::size_t>(r - 1)].Bytes;
      BufferReserve(buffer, before + after);
      std::memcpy(buffer.data() + before, FRanges[static_cast<std::size_t>(r + 1)].Bytes.data(),
                  static_cast<std::size_t>(after));
      RangeDelete(r, 2);
    } else {
      RangeDelete(r, 1);
    }
    RangeUpdate(r, -N);
  } else if (offset == 0) {
    FRanges[static_cast<std::size_t>(r)].Offset += N;
    RangeUpdate(r + 1, -N);
  } else if (offset + N < length) {
    // A run from the middle leaves two ranges. Deleting 3 bytes at 4 from a range of 10 at offset
    // 0 keeps 0..3 as the head; the tail still starts at index 4 but now at original offset 7, and
    // moving the later ranges back by 3 leaves it 3 bytes long.
    RangeSplit(r, offset);
    FRanges[static_cast<std::size_t>(r + 1)].Offset += N;
    RangeUpdate(r + 2, -N);
  } else {
    RangeUpdate(r + 1, -N);
  }
}

void THexContent::EditInsertOriginal(std::int64_t Index, std::int64_t Data, std::int64_t N)
{
  if (N <= 0) return;
  std::int64_t r = 0, offset = 0;
  if (!RangeFind(Index, r, offset)) {
    RangeInsert(0, false, 0, Data);
    RangeUpdate(1, N);
    return;
  }
  // The cases below undo the cuts of EditDeleteOriginal, joining the run to an original neighbour
  // wherever offsets continue. With the head 0..3 and the tail from 7, putting back 3 bytes of
  // offset 4 at index 4 fits both sides and gives one range of 10 again.
  const auto original = [this](std::int64_t R) { return !FRanges[static_cast<std::size_t>(R)].Inserted; };
  const auto endOf = [this](std::int64_t R) { return FRanges[static_cast<std::size_t>(R)].Offset + GetRangeItemCount(R); };
  const std::int64_t length = GetRangeItemCount(r);
  if (offset == 0 && r > 0 && original(r - 1) && endOf(r - 1) == Data) {
    // The range before absorbs the run, and the one at Index when it continues it.
    if (original(r) && FRanges[static_cast<std::size_t>(r)].Offset == Data + N) RangeDelete(r, 1);
    RangeUpdate(r, N);
  } else if (offset == 0 && original(r) && FRanges[static_cast<std::size_t>(r)].Offset == Data + N) {
    FRanges[static_cast<std::size_t>(r)].Offset = Data;
    RangeUpdate(r + 1, N);
  } else if (offset == length && original(r) && endOf(r) == Data) {
    RangeUpdate(r + 1, N);
  } else {
    // No neighbour continues the run. A split here separates inserted bytes that were merged into
    // one buffer when the run between them was deleted.
    if (offset > 0 && offset < length) RangeSplit(r, offset);
    const std::int64_t at = offset > 0 ? r + 1 : r;
    RangeInsert(at, false, Index, Data);
    RangeUpdate(at + 1, N);
  }
}

// ---------------------------------------------------------------------------
// Edit lists

TVtEditItemPtr THexContent::InsertCreate(std::int64_t Index, const TVtBytes& Bytes)
{
  auto item = std::make_unique<THexConInsertItem>(*this, Index, Bytes);
  item->Edit(ekAdd);
  return item;
}

TVtEditList THexContent::DeleteCreateList(std::int64_t First, std::int64_t Last)
{
  THexConListBuilder list;
  First = std::max<std::int64_t>(First, 0);
  Last = std::min(Last, FCount - 1);
  std::int64_t r = 0, offset = 0;
  if (Last < First || !RangeFind(Last, r, offset)) return list.Take();
  // From the end, so that every recorded position stays valid.
  std::int64_t end = Last;
  // A deletion may merge range r - 1 with what follows it, so its length can no longer be relied
  // on. The loop uses only its Start and the running end, which still mark the bytes left to
  // delete.
  for (; r >= 0 && end >= First; --r) {
    const THexConRange& range = FRanges[static_cast<std::size_t>(r)];
    const std::int64_t start = std::max(range.Start, First);
    const std::int64_t n = end - start + 1;
    const std::int64_t at = start - range.Start;
    if (range.Inserted) {
      TVtBytes bytes(range.Bytes.begin() + at, range.Bytes.begin() + at + n);
      list.Add(std::make_unique<THexConDeleteItem>(*this, start, std::move(bytes)));
    } else {
      list.Add(std::make_unique<THexConDeleteOriginalItem>(*this, start, n, range.Offset + at));
    }
    end = start - 1;
  }
  return list.Take();
}

TVtEditList THexContent::ModifyCreateList(std::int64_t Index, std::uint8_t Byte)
{
  THexConListBuilder list;
  std::int64_t r = 0, offset = 0;
  if (Index < 0 || Index >= FCount || !RangeFind(Index, r, offset)) return list.Take();
  const THexConRange& range = FRanges[static_cast<std::size_t>(r)];
  if (range.Inserted) {
    list.Add(std::make_unique<THexConModifyItem>(*this, Index, Byte, range.Bytes[static_cast<std::size_t>(offset)]));
  } else {
    // Deleted first, so that both items work at the same Index; after an insert the original byte
    // would have moved to Index + 1.
    list.Add(std::make_unique<THexConDeleteOriginalItem>(*this, Index, 1, range.Offset + offset));
    list.Add(std::make_unique<THexConInsertItem>(*this, Index, TVtBytes{Byte}));
  }
  return list.Take();
}
