/*
 * Does the out-of-line work of the containers and helpers. In the hash lists a key goes through
 * the derived class's BucketFor to one bucket, which Locate scans; both ways of adding end in
 * AddItem, the one place where the table grows. The linked list appends and unlinks through
 * AddNode and RemoveNode, while Push, MoveAllFromList and Clear adjust head, tail and count
 * themselves. The queue keeps its deque and count in step under one mutex. The remaining functions
 * hold no state of their own.
 */
#include "VtClasses.h"

#include <unicode/uchar.h>

#include <charconv>

// ---------------------------------------------------------------------------
// Sorting and splitting

void VtQuickSort(int L, int R, const TVtSortBiggerFunc& Bigger, const TVtSortSwapProc& Swap)
{
  // Bigger must be strict: an item that counted as bigger than itself would let the scans below
  // run past the pivot and out of the range.
  while (L < R) {
    if (R == L + 1) {
      if (Bigger(L, R)) Swap(L, R);
      return;
    }
    int i = L, j = R, p = (L + R) / 2;
    do {
      while (Bigger(p, i)) ++i;
      while (Bigger(j, p)) --j;
      if (j < i) break;
      // With items 3,1,2 the pivot is the 1 at index 1; this swap gives 1,3,2 and the pivot index
      // becomes 0. The two-item case then orders 3,2.
      Swap(i, j);
      // The pivot index follows its item.
      if (p == i) p = j;
      else if (p == j) p = i;
      ++i;
      --j;
    } while (j >= i);
    // Recurse into the smaller part, loop over the larger one.
    if (R - i < j - L) {
      // Recursing only into the smaller part keeps the stack depth logarithmic even when the
      // splits are lopsided.
      if (i < R) VtQuickSort(i, R, Bigger, Swap);
      R = j;
    } else {
      if (j > L) VtQuickSort(L, j, Bigger, Swap);
      L = i;
    }
  }
}

std::vector<std::string> SplitString(std::string_view Text, std::string_view Delimiters)
{
  std::vector<std::string> result;
  std::size_t pos = 0;
  while (true) {
    // Starting each round at a non-delimiter is what rules out empty pieces: ",a,,b" with ","
    // gives "a" and "b". With no delimiters a non-empty text comes back whole.
    pos = Text.find_first_not_of(Delimiters, pos);
    if (pos == std::string_view::npos) break;
    std::size_t end = Text.find_first_of(Delimiters, pos);
    if (end == std::string_view::npos) end = Text.size();
    result.emplace_back(Text.substr(pos, end - pos));
    pos = end;
  }
  return result;
}

// ---------------------------------------------------------------------------
// TVtBucketListOf

template <typename TKey, typename TData>
void TVtBucketListOf<TKey, TData>::Resize(int Buckets)
{
  // Drops all pairs, so a caller that grows the table must move the old buckets out first. Buckets
  // must be a power of two, or the mask would leave some buckets unreachable.
  FBuckets.assign(static_cast<std::size_t>(Buckets), {});
  FMask = Buckets - 1;
  FGrowLimit = 12 * Buckets;
}

template <typename TKey, typename TData>
auto TVtBucketListOf<TKey, TData>::Locate(TKey Item) const -> const TPair*
{
  for (const TPair& pair : FBuckets[static_cast<std::size_t>(BucketFor(Item))])
    if (pair.Item == Item) return &pair;
  return nullptr;
}

template <typename TKey, typename TData>
void TVtBucketListOf<TKey, TData>::AddItem(int Bucket, TKey Item, TData Data)
{
  // Does not look for duplicates; callers have done so. With 256 buckets the limit is 3072, so the
  // 3072nd item doubles the table to 512 before it is stored.
  if (++FItemCount == FGrowLimit) {
    // Double the buckets and redistribute, keeping the order within each bucket.
    std::vector<TBucket> old = std::move(FBuckets);
    Resize(static_cast<int>(old.size()) * 2);
    for (TBucket& bucket : old)
      for (TPair& pair : bucket) FBuckets[static_cast<std::size_t>(BucketFor(pair.Item))].push_back(pair);
    // The mask has changed, so the bucket the caller computed may be wrong by now.
    Bucket = BucketFor(Item);
  }
  FBuckets[static_cast<std::size_t>(Bucket)].push_back({Item, Data});
}

template <typename TKey, typename TData>
void TVtBucketListOf<TKey, TData>::Add(TKey Item, TData Data)
{
  // Checked before AddItem counts the item, so a throw leaves the list unchanged.
  if (Exists(Item)) throw EListError("Duplicate item");
  AddItem(BucketFor(Item), Item, Data);
}

template <typename TKey, typename TData>
void TVtBucketListOf<TKey, TData>::AddOrSetValue(TKey Item, TData Data)
{
  if (TPair* pair = Locate(Item)) pair->Data = Data;
  else AddItem(BucketFor(Item), Item, Data);
}

template <typename TKey, typename TData>
TData TVtBucketListOf<TKey, TData>::Remove(TKey Item)
{
  TBucket& bucket = FBuckets[static_cast<std::size_t>(BucketFor(Item))];
  for (auto it = bucket.begin(); it != bucket.end(); ++it)
    if (it->Item == Item) {
      TData data = it->Data;
      bucket.erase(it);
      --FItemCount;
      return data;
    }
  // A stored null or 0 gives the same answer as an absent key; use Exists first where the
  // difference matters.
  return TData{};
}

template <typename TKey, typename TData>
TData TVtBucketListOf<TKey, TData>::Data(TKey Item) const
{
  const TPair* pair = Locate(Item);
  if (!pair) throw EListError("Item not found");
  return pair->Data;
}

template <typename TKey, typename TData>
void TVtBucketListOf<TKey, TData>::SetData(TKey Item, TData Data)
{
  TPair* pair = Locate(Item);
  if (!pair) throw EListError("Item not found");
  pair->Data = Data;
}

template <typename TKey, typename TData>
void TVtBucketListOf<TKey, TData>::Clear()
{
  // The buckets themselves stay, so the mask and grow limit remain valid and a grown table does
  // not shrink.
  for (TBucket& bucket : FBuckets) bucket.clear();
  FItemCount = 0;
}

template <typename TKey, typename TData>
void TVtBucketListOf<TKey, TData>::ForEach(const std::function<bool(TKey Item, TData Data)>& Proc) const
{
  // Proc must not add or remove items, since that would invalidate the iterators in use here.
  for (const TBucket& bucket : FBuckets)
    for (const TPair& pair : bucket)
      if (!Proc(pair.Item, pair.Data)) return;
}

// The member bodies are visible only in this file, so another key and data pair needs its own
// instantiation here.
template class TVtBucketListOf<const void*, void*>;
template class TVtBucketListOf<std::int32_t, std::int32_t>;

int TVtBucketList::BucketFor(const void* Item) const
{
  // Only the low 32 bits are hashed. Pointers that differ above them share a bucket but stay
  // distinct, because Locate compares whole pointers.
  auto low = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(Item));
  return static_cast<int>(VtHash32(low) & static_cast<std::uint32_t>(Mask()));
}

// ---------------------------------------------------------------------------
// TVtLinkedList

PVtLinkedListNode TVtLinkedList::Add(void* Data)
{
  auto node = new TVtLinkedListNode{nullptr, nullptr, Data};
  AddNode(node);
  return node;
}

void TVtLinkedList::Add(const std::vector<void*>& List)
{
  for (void* p : List) Add(p);
}

void TVtLinkedList::Add(const TVtLinkedList& Other)
{
  // Count the nodes first so that adding a list to itself ends.
  PVtLinkedListNode node = Other.FHead;
  for (int n = Other.FCount; n > 0 && node; --n, node = node->Next) Add(node->Data);
}

PVtLinkedListNode TVtLinkedList::Push(void* Data)
{
  auto node = new TVtLinkedListNode{FHead, nullptr, Data};
  if (FHead) FHead->Prev = node;
  else FTail = node;
  FHead = node;
  ++FCount;
  return node;
}

void TVtLinkedList::AddNode(PVtLinkedListNode Node)
{
  // Old links are overwritten, so a node still in a list must go through RemoveNode first. It must
  // come from new, as DeleteNode and Clear delete it.
  Node->Next = nullptr;
  Node->Prev = FTail;
  if (FTail) FTail->Next = Node;
  else FHead = Node;
  FTail = Node;
  ++FCount;
}

void TVtLinkedList::RemoveNode(PVtLinkedListNode Node)
{
  // A null neighbour is taken to mean the end of this list, so passing a node of another list
  // would corrupt head, tail and count.
  if (Node->Prev) Node->Prev->Next = Node->Next;
  else FHead = Node->Next;
  if (Node->Next) Node->Next->Prev = Node->Prev;
  else FTail = Node->Prev;
  Node->Next = Node->Prev = nullptr;
  --FCount;
}

void TVtLinkedList::DeleteNode(PVtLinkedListNode Node)
{
  RemoveNode(Node);
  delete Node;
}

void TVtLinkedList::Delete(void* Data)
{
  if (PVtLinkedListNode node = Find(Data)) DeleteNode(node);
}

PVtLinkedListNode TVtLinkedList::Find(void* Data) const
{
  for (PVtLinkedListNode node = FHead; node; node = node->Next)
    if (node->Data == Data) return node;
  return nullptr;
}

void* TVtLinkedList::PopHead()
{
  if (!FHead) throw EListError("Linked list is empty");
  void* data = FHead->Data;
  DeleteNode(FHead);
  return data;
}

void* TVtLinkedList::PopTail()
{
  if (!FTail) throw EListError("Linked list is empty");
  void* data = FTail->Data;
  DeleteNode(FTail);
  return data;
}

void TVtLinkedList::MoveAllFromList(TVtLinkedList& Other)
{
  // Splicing a list onto itself would tie its tail to its own head and then empty it.
  if (&Other == this || !Other.FHead) return;
  if (FTail) {
    FTail->Next = Other.FHead;
    Other.FHead->Prev = FTail;
  } else {
    FHead = Other.FHead;
  }
  FTail = Other.FTail;
  FCount += Other.FCount;
  Other.FHead = Other.FTail = nullptr;
  Other.FCount = 0;
}

void TVtLinkedList::MoveFromList(TVtLinkedList& Other, PVtLinkedListNode Node)
{
  Other.RemoveNode(Node);
  AddNode(Node);
}

void TVtLinkedList::Clear()
{
  // Frees the nodes only; what their Data points to stays with the caller.
  while (FHead) {
    PVtLinkedListNode next = FHead->Next;
    delete FHead;
    FHead = next;
  }
  FTail = nullptr;
  FCount = 0;
}

// ---------------------------------------------------------------------------
// TVtLockFreeQueue

void TVtLockFreeQueue::Push(void* P)
{
  std::lock_guard lock(FLock);
  FQueue.push_back(P);
  // Stored while the lock is held, so counts are published in the order of the changes. Relaxed
  // order is enough for IsEmpty, which promises only a hint.
  FCount.store(static_cast<int>(FQueue.size()), std::memory_order_relaxed);
}

// Never waits for an item. A null pointer can be queued too, so only the result tells an empty
// queue from a stored null.
bool TVtLockFreeQueue::Pop(void*& P)
{
  std::lock_guard lock(FLock);
  if (FQueue.empty()) {
    P = nullptr;
    return false;
  }
  P = FQueue.front();
  FQueue.pop_front();
  FCount.store(static_cast<int>(FQueue.size()), std::memory_order_relaxed);
  return true;
}

// ---------------------------------------------------------------------------
// Byte arrays

TVtBytes VtBytesOf(const void* P, int Len, bool TrimLeadingZeros)
{
  if (Len <= 0) return {};
  auto first = static_cast<const std::uint8_t*>(P);
  const std::uint8_t* last = first + Len;
  // 00 00 05 becomes 05, and 00 00 becomes a single 00.
  if (TrimLeadingZeros)
    while (first + 1 < last && *first == 0) ++first;
  return TVtBytes(first, last);
}

TVtBytes VtBytesOf(std::string_view RawText)
{
  return TVtBytes(RawText.begin(), RawText.end());
}

void VtBytesTo(const TVtBytes& Bytes, void* P, int Len)
{
  if (Len <= 0) return;
  auto dest = static_cast<std::uint8_t*>(P);
  std::memset(dest, 0, static_cast<std::size_t>(Len));
  auto size = static_cast<int>(Bytes.size());
  // Bytes 01 02 written to four bytes give 00 00 01 02; 01 02 03 written to two give 01 02.
  if (size >= Len) std::memcpy(dest, Bytes.data(), static_cast<std::size_t>(Len));
  else if (size > 0) std::memcpy(dest + (Len - size), Bytes.data(), static_cast<std::size_t>(size));
}

std::string VtBytesTo(const TVtBytes& Bytes)
{
  return std::string(Bytes.begin(), Bytes.end());
}

TVtBytes VtBytesConcat(const TVtBytes& A, const TVtBytes& B)
{
  if (A.empty()) return B;
  if (B.empty()) return A;
  TVtBytes result;
  result.reserve(A.size() + B.size());
  result.insert(result.end(), A.begin(), A.end());
  result.insert(result.end(), B.begin(), B.end());
  return result;
}

// ---------------------------------------------------------------------------
// Small helpers

bool VtCountChanged(int& Pos, int Index, int Delta)
{
  if (Delta > 0) {
    if (Pos >= Index) Pos += Delta;
  } else if (Delta < 0) {
    // Index - Delta is the first position after the deleted block. With Index 5 and Delta -3,
    // positions 5 to 7 are gone: 8 becomes 5, 6 answers false and 4 stays.
    if (Pos >= Index - Delta) Pos += Delta;
    else if (Pos >= Index) return false;
  }
  return true;
}

std::string UIntToStr(std::uint64_t Value)
{
  // The largest 64-bit value has 20 digits, so the conversion cannot fail; to_chars writes no
  // terminator, hence the string is built up to end.
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, Value);
  return std::string(buffer, end);
}

char16_t ToLower(char16_t Ch)
{
  UChar32 c = u_tolower(Ch);
  return c <= 0xFFFF ? static_cast<char16_t>(c) : Ch;
}

char16_t ToUpper(char16_t Ch)
{
  // One unit maps to one unit, so a letter whose full uppercase is longer, such as U+00DF, comes
  // back unchanged.
  UChar32 c = u_toupper(Ch);
  return c <= 0xFFFF ? static_cast<char16_t>(c) : Ch;
}

TMbcsByteType ByteTypeA(std::string_view Text, int Index)
{
  if (Index < 1 || Index > static_cast<int>(Text.size())) return mbSingleByte;
  auto b = static_cast<std::uint8_t>(Text[static_cast<std::size_t>(Index - 1)]);
  if (b < 0x80) return mbSingleByte;
  if ((b & 0xC0) == 0x80) return mbTrailByte;
  // C0, C1 and F5 to FF never begin a well-formed sequence and count as single bytes. Only the one
  // byte is examined: C3 A9 gives lead then trail, but a stray A9 is also a trail byte.
  return b >= 0xC2 && b <= 0xF4 ? mbLeadByte : mbSingleByte;
}
