// Small containers and helpers every other part of the base library stands on:
// hash lists, linked lists, the locked queue, notification lists, byte arrays,
// the array growth rule, quick sort, sides and a few conversions.
#pragma once

#include "VtSysUtils.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Base of the program's own exception classes.
VT_DECLARE_EXCEPTION(EVtException, Exception)

// ---------------------------------------------------------------------------
// Small enumerations and sets

enum TVtTriBoolean : std::uint8_t { boolUnknown, boolFalse, boolTrue };
enum TVtRangePart : std::uint8_t { rpNone, rpBegin, rpEnd, rpMiddle, rpSingle };

// A set of up to 32 members of an enumeration (or of small integers), one bit each.
template <typename E>
class TVtSet {
public:
  constexpr TVtSet() = default;
  constexpr TVtSet(std::initializer_list<E> Members)
  {
    for (E m : Members) Include(m);
  }
  static constexpr TVtSet FromBits(std::uint32_t Bits)
  {
    TVtSet s;
    s.FBits = Bits;
    return s;
  }
  constexpr std::uint32_t Bits() const { return FBits; }
  constexpr bool Contains(E Member) const { return (FBits >> Bit(Member)) & 1u; }
  constexpr TVtSet& Include(E Member) { FBits |= 1u << Bit(Member); return *this; }
  constexpr TVtSet& Exclude(E Member) { FBits &= ~(1u << Bit(Member)); return *this; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr int Count() const { return __builtin_popcount(FBits); }

  friend constexpr TVtSet operator+(TVtSet A, TVtSet B) { return FromBits(A.FBits | B.FBits); }
  friend constexpr TVtSet operator*(TVtSet A, TVtSet B) { return FromBits(A.FBits & B.FBits); }
  friend constexpr TVtSet operator-(TVtSet A, TVtSet B) { return FromBits(A.FBits & ~B.FBits); }
  friend constexpr bool operator==(TVtSet A, TVtSet B) = default;
  // Subset and superset, as for Pascal sets.
  friend constexpr bool operator<=(TVtSet A, TVtSet B) { return (A.FBits & ~B.FBits) == 0; }
  friend constexpr bool operator>=(TVtSet A, TVtSet B) { return B <= A; }

private:
  static constexpr unsigned Bit(E Member) { return static_cast<unsigned>(Member) & 31u; }
  std::uint32_t FBits = 0;
};

// Sides of a comparison: 0 left, 1 right, 2 center, 3 output.
using TVtSide = int;
inline constexpr TVtSide vtsLeft = 0;
inline constexpr TVtSide vtsRight = 1;
inline constexpr TVtSide vtsCenter = 2;
inline constexpr TVtSide vtsOutput = 3;
using TVtSides = TVtSet<TVtSide>;

// The side set with the membership of left and right exchanged.
constexpr TVtSides VtSideSetSwapped(TVtSides Sides)
{
  TVtSides result = Sides - TVtSides{vtsLeft, vtsRight};
  if (Sides.Contains(vtsLeft)) result.Include(vtsRight);
  if (Sides.Contains(vtsRight)) result.Include(vtsLeft);
  return result;
}

// ---------------------------------------------------------------------------
// Events. A handler is a method of an object: TVtMethodEvent<TArgs...> calls
// Obj->Method(Sender, Args...) and is comparable (code and object), so it can
// be removed again; TVtMethodEventList<TArgs...> is its multicast list.
// TNotifyEvent and TVtNotifyEventList are the forms without arguments.
// Callbacks that are arguments of one call (comparators, progress, visitors)
// are std::function instead.

template <typename... TArgs>
struct TVtMethodEvent {
  using TCode = void (*)(void* Object, void* Sender, TArgs... Args);
  TCode Code = nullptr;
  void* Object = nullptr;

  explicit operator bool() const { return Code != nullptr; }
  void operator()(void* Sender, TArgs... Args) const { Code(Object, Sender, Args...); }
  friend bool operator==(const TVtMethodEvent&, const TVtMethodEvent&) = default;
};

using TNotifyEvent = TVtMethodEvent<>;

// True when A and B call the same method (code) of the same object.
template <typename... TArgs>
bool VtSameMethod(const TVtMethodEvent<TArgs...>& A, const TVtMethodEvent<TArgs...>& B)
{
  return A == B;
}

// The done procedures of asynchronous questions. A dialog calls its
// TVtModalDoneProc exactly once when it closes (Confirmed or not), possibly
// after the asking call has returned; a browser calls its
// TVtBrowseModalDoneProc exactly once: Accepted with the chosen path or text,
// or false when cancelled. Both keep what they captured alive until then.
using TVtModalDoneProc = std::function<void(bool Confirmed)>;
using TVtBrowseModalDoneProc = std::function<void(bool Accepted, const std::string& Spec)>;

namespace VtEventDetail {
template <typename M>
struct TMethodOf;
template <typename C, typename... TArgs>
struct TMethodOf<void (C::*)(void*, TArgs...)> {
  using TEvent = TVtMethodEvent<TArgs...>;
};
template <typename C, typename... TArgs>
struct TMethodOf<void (C::*)(void*, TArgs...) const> : TMethodOf<void (C::*)(void*, TArgs...)> {};
}  // namespace VtEventDetail

// The event calling Obj->*Method(Sender, Args...); its argument types are the
// method's after Sender.
template <auto Method, typename C>
auto VtMethod(C* Obj)
{
  using TEvent = typename VtEventDetail::TMethodOf<decltype(Method)>::TEvent;
  return []<typename... TArgs>(C* O, TVtMethodEvent<TArgs...>*) {
    return TVtMethodEvent<TArgs...>{
        [](void* Object, void* Sender, TArgs... Args) { (static_cast<C*>(Object)->*Method)(Sender, Args...); }, O};
  }(Obj, static_cast<TEvent*>(nullptr));
}

// Handlers run in the order they were added; duplicates are allowed. Handlers
// must not be added or removed while a notification runs.
template <typename... TArgs>
class TVtMethodEventList {
public:
  using TEvent = TVtMethodEvent<TArgs...>;

  void Add(const TEvent& Event) { FItems.push_back(Event); }
  // Removes the first entry with the same code and object.
  void Remove(const TEvent& Event)
  {
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
      if (*it == Event) {
        FItems.erase(it);
        return;
      }
  }
  void Notify(void* Sender, TArgs... Args) const
  {
    for (const TEvent& event : FItems) event(Sender, Args...);
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  const TEvent& Items(int I) const { return FItems[I]; }

private:
  std::vector<TEvent> FItems;
};

using TVtNotifyEventList = TVtMethodEventList<>;

// ---------------------------------------------------------------------------
// Growth and sorting

// The size to grow a full array to: double the current, at least Minimum.
constexpr int VtNewLength(int Current, int Minimum)
{
  return 2 * Current > Minimum ? 2 * Current : Minimum;
}

using TVtSortBiggerFunc = std::function<bool(int AItemIndex1, int AItemIndex2)>;
using TVtSortSwapProc = std::function<void(int AItemIndex1, int AItemIndex2)>;

// Sorts the index range L..R of a sequence the caller holds, through the two
// callbacks. Not stable.
void VtQuickSort(int L, int R, const TVtSortBiggerFunc& Bigger, const TVtSortSwapProc& Swap);

// Splits at any of the characters of Delimiters; runs of delimiters count as
// one, so no piece is empty.
std::vector<std::string> SplitString(std::string_view Text, std::string_view Delimiters);

// ---------------------------------------------------------------------------
// Hash lists

// A hash list of (item, data) pairs keyed by the item, with 256 buckets at
// first, doubling whenever it holds twelve items per bucket on average.
template <typename TKey, typename TData>
class TVtBucketListOf {
public:
  TVtBucketListOf(const TVtBucketListOf&) = delete;
  TVtBucketListOf& operator=(const TVtBucketListOf&) = delete;
  virtual ~TVtBucketListOf() = default;

  int ItemCount() const { return FItemCount; }
  int BucketCount() const { return static_cast<int>(FBuckets.size()); }
  int Mask() const { return FMask; }
  int GrowLimit() const { return FGrowLimit; }

  bool Exists(TKey Item) const { return Locate(Item) != nullptr; }
  bool Find(TKey Item, TData& Data) const
  {
    const TPair* p = Locate(Item);
    Data = p ? p->Data : TData{};
    return p != nullptr;
  }
  bool TryGetValue(TKey Item, TData& Data) const { return Find(Item, Data); }
  // Raises EListError when the item is present already.
  void Add(TKey Item, TData Data);
  void AddOrSetValue(TKey Item, TData Data);
  // Removes the item and answers its data (the default when it was absent).
  TData Remove(TKey Item);
  // Raises EListError when the item is absent.
  TData Data(TKey Item) const;
  void SetData(TKey Item, TData Data);
  void Clear();
  // Calls Proc for every pair, bucket by bucket, until it answers false.
  void ForEach(const std::function<bool(TKey Item, TData Data)>& Proc) const;

protected:
  TVtBucketListOf() { Resize(256); }
  virtual int BucketFor(TKey Item) const = 0;

private:
  struct TPair {
    TKey Item;
    TData Data;
  };
  using TBucket = std::vector<TPair>;

  void Resize(int Buckets);
  void AddItem(int Bucket, TKey Item, TData Data);
  const TPair* Locate(TKey Item) const;
  TPair* Locate(TKey Item) { return const_cast<TPair*>(std::as_const(*this).Locate(Item)); }

  std::vector<TBucket> FBuckets;
  int FMask = 0;
  int FItemCount = 0;
  int FGrowLimit = 0;
};

// Keys and data are pointers; the key's address is hashed.
class TVtBucketList : public TVtBucketListOf<const void*, void*> {
public:
  TVtBucketList() = default;

protected:
  int BucketFor(const void* Item) const override;
};

// Keys and data are integers; keys are expected to be small consecutive
// numbers, so the bucket is the key itself masked.
class TVtIntegerBucketList : public TVtBucketListOf<std::int32_t, std::int32_t> {
public:
  TVtIntegerBucketList() = default;

protected:
  int BucketFor(std::int32_t Key) const override { return Key & Mask(); }
};

// Thomas Wang's 32-bit multiplicative shift hash.
constexpr std::uint32_t VtHash32(std::uint32_t X)
{
  X = (X ^ 0x3Du ^ (X >> 16)) * 9u;
  X ^= X >> 4;
  X *= 0x27D4EB2Du;
  X ^= X >> 15;
  return X;
}

extern template class TVtBucketListOf<const void*, void*>;
extern template class TVtBucketListOf<std::int32_t, std::int32_t>;

// ---------------------------------------------------------------------------
// Doubly linked list of pointers

struct TVtLinkedListNode {
  TVtLinkedListNode* Next = nullptr;
  TVtLinkedListNode* Prev = nullptr;
  void* Data = nullptr;
};
using PVtLinkedListNode = TVtLinkedListNode*;

// Nodes are allocated and freed by the list.
class TVtLinkedList {
public:
  TVtLinkedList() = default;
  TVtLinkedList(const TVtLinkedList&) = delete;
  TVtLinkedList& operator=(const TVtLinkedList&) = delete;
  ~TVtLinkedList() { Clear(); }

  int Count() const { return FCount; }
  PVtLinkedListNode Head() const { return FHead; }
  PVtLinkedListNode Tail() const { return FTail; }
  bool IsEmpty() const { return FHead == nullptr; }

  PVtLinkedListNode Add(void* Data);                 // appends at the tail
  void Add(const std::vector<void*>& List);          // appends every pointer in order
  void Add(const TVtLinkedList& Other);              // appends copies of the other list's pointers
  PVtLinkedListNode Push(void* Data);                // inserts at the head
  void AddNode(PVtLinkedListNode Node);              // appends a node that belongs to no list
  void RemoveNode(PVtLinkedListNode Node);           // unlinks without freeing
  void DeleteNode(PVtLinkedListNode Node);           // unlinks and frees
  void Delete(void* Data);                           // the first node holding Data, if any
  PVtLinkedListNode Find(void* Data) const;
  void* PopHead();                                   // the list must not be empty
  void* PopTail();                                   // the list must not be empty
  void MoveAllFromList(TVtLinkedList& Other);        // splices in O(1), Other ends empty
  void MoveFromList(TVtLinkedList& Other, PVtLinkedListNode Node);
  void Clear();

private:
  int FCount = 0;
  PVtLinkedListNode FHead = nullptr;
  PVtLinkedListNode FTail = nullptr;
};

// ---------------------------------------------------------------------------
// A first-in-first-out queue of pointers that several threads share. Despite
// the name it takes a lock.

class TVtLockFreeQueue {
public:
  void Push(void* P);
  // True and the oldest pointer; false and nullptr when empty.
  bool Pop(void*& P);
  // A hint only: read without the lock.
  bool IsEmpty() const { return FCount.load(std::memory_order_relaxed) == 0; }

private:
  std::mutex FLock;
  std::deque<void*> FQueue;
  std::atomic<int> FCount{0};
};

// ---------------------------------------------------------------------------
// Byte arrays

using TVtBytes = std::vector<std::uint8_t>;

// A copy of Len bytes; with trimming, leading zero bytes are skipped but one
// byte is always kept (the minimal form of a big-endian number).
TVtBytes VtBytesOf(const void* P, int Len, bool TrimLeadingZeros = false);
TVtBytes VtBytesOf(std::string_view RawText);
// Fills Len bytes at P: zeros, then the array right-aligned; of a longer array
// the first Len bytes.
void VtBytesTo(const TVtBytes& Bytes, void* P, int Len);
std::string VtBytesTo(const TVtBytes& Bytes);
TVtBytes VtBytesConcat(const TVtBytes& A, const TVtBytes& B);
inline bool VtBytesEquals(const TVtBytes& A, const TVtBytes& B) { return A == B; }

// ---------------------------------------------------------------------------
// Small helpers

constexpr std::uint32_t VtSetBit(std::uint32_t Value, int Bit) { return Value | (1u << (Bit & 31)); }
constexpr std::uint32_t VtClearBit(std::uint32_t Value, int Bit) { return Value & ~(1u << (Bit & 31)); }
constexpr bool VtIsBit(std::uint32_t Value, int Bit) { return (Value >> (Bit & 31)) & 1u; }

// Keeps a stored position valid after Delta items were inserted (positive) or
// deleted (negative) at Index. Answers false when the position lay inside a
// deleted block (it is then left as it was).
bool VtCountChanged(int& Pos, int Index, int Delta);

inline void VtIntSwap(int& A, int& B) { std::swap(A, B); }
inline void VtStrSwap(std::string& A, std::string& B) { std::swap(A, B); }

// Digit values without validation.
constexpr int VtDecDigit(char32_t Ch) { return static_cast<int>(Ch) - '0'; }
constexpr int VtHexDigit(char32_t Ch)
{
  if (Ch >= 'A' && Ch <= 'F') return static_cast<int>(Ch - 'A') + 10;
  if (Ch >= 'a' && Ch <= 'f') return static_cast<int>(Ch - 'a') + 10;
  return static_cast<int>(Ch) - '0';
}

// Value clamped to Max first and then to Min, so Min wins when Min > Max.
constexpr std::int32_t MaxMin(std::int32_t Max, std::int32_t Min, std::int32_t Value)
{
  if (Value > Max) Value = Max;
  if (Value < Min) Value = Min;
  return Value;
}
constexpr std::int64_t MaxMin(std::int64_t Max, std::int64_t Min, std::int64_t Value)
{
  if (Value > Max) Value = Max;
  if (Value < Min) Value = Min;
  return Value;
}

inline int ComparePtr(const void* A, const void* B)
{
  auto a = reinterpret_cast<std::uintptr_t>(A), b = reinterpret_cast<std::uintptr_t>(B);
  return a < b ? -1 : a > b ? 1 : 0;
}

inline void* IntToPtr(std::int32_t Value) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(Value)); }
inline void* NativeIntToPtr(std::intptr_t Value) { return reinterpret_cast<void*>(Value); }
inline std::int32_t PtrToInt(const void* P) { return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(P)); }
inline std::intptr_t PtrToNativeInt(const void* P) { return reinterpret_cast<std::intptr_t>(P); }

std::string UIntToStr(std::uint64_t Value);
inline void ZeroMemory(void* P, int Len)
{
  if (Len > 0) std::memset(P, 0, static_cast<std::size_t>(Len));
}
// Simple Unicode case mapping of one UTF-16 unit.
char16_t ToLower(char16_t Ch);
char16_t ToUpper(char16_t Ch);

// The kind of byte at a 1-based position of a UTF-8 text.
enum TMbcsByteType : std::uint8_t { mbSingleByte, mbLeadByte, mbTrailByte };
TMbcsByteType ByteTypeA(std::string_view Text, int Index);

inline void VtCallProc(const std::function<void()>& Proc) { Proc(); }

// Publishes a lazily created shared object: stores Obj into Target when Target
// is still empty; when another thread was first, frees Obj. Answers the object
// that won.
template <typename T>
T* VtInterlockedInitOrFree(std::atomic<T*>& Target, T* Obj)
{
  T* expected = nullptr;
  if (Target.compare_exchange_strong(expected, Obj, std::memory_order_acq_rel)) return Obj;
  delete Obj;
  return expected;
}
