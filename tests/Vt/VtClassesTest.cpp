#include "VtClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

namespace {

void* P(std::uintptr_t N) { return reinterpret_cast<void*>(N); }

TEST(ClassesBucketList, GrowsAtTwelveItemsPerBucketAndKeepsEveryItem)
{
  TVtBucketList list;
  EXPECT_EQ(list.BucketCount(), 256);
  EXPECT_EQ(list.GrowLimit(), 3072);
  // Pointer-like keys: aligned addresses, as real objects have.
  for (std::uintptr_t i = 1; i < 3072; ++i) list.Add(P(i * 16), P(i));
  EXPECT_EQ(list.ItemCount(), 3071);
  EXPECT_EQ(list.BucketCount(), 256);
  list.Add(P(3072 * 16), P(3072));
  EXPECT_EQ(list.BucketCount(), 512);
  EXPECT_EQ(list.Mask(), 511);
  EXPECT_EQ(list.GrowLimit(), 6144);
  for (std::uintptr_t i = 1; i <= 3072; ++i) {
    void* data = nullptr;
    ASSERT_TRUE(list.Find(P(i * 16), data)) << i;
    EXPECT_EQ(data, P(i));
  }
}

TEST(ClassesBucketList, LargeInputAddRemoveAndLookups)
{
  TVtBucketList list;
  std::mt19937_64 random(7);
  std::vector<void*> keys;
  for (int i = 0; i < 100000; ++i) keys.push_back(P(random() | 1));
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  for (void* key : keys) list.Add(key, key);
  EXPECT_EQ(list.ItemCount(), static_cast<int>(keys.size()));
  EXPECT_GE(list.BucketCount(), static_cast<int>(keys.size()) / 12);

  // Every second key removed; the rest stay findable, the removed ones are gone.
  for (std::size_t i = 0; i < keys.size(); i += 2) EXPECT_EQ(list.Remove(keys[i]), keys[i]);
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(list.Exists(keys[i]), i % 2 == 1) << i;
  EXPECT_EQ(list.ItemCount(), static_cast<int>(keys.size() / 2));

  int visited = 0;
  list.ForEach([&](const void* item, void* data) { visited += item == data; return true; });
  EXPECT_EQ(visited, list.ItemCount());
}

TEST(ClassesBucketList, DuplicatesMissingKeysAndReplacing)
{
  TVtBucketList list;
  list.Add(P(8), P(1));
  EXPECT_THROW(list.Add(P(8), P(2)), EListError);
  EXPECT_THROW(list.Data(P(16)), EListError);
  list.AddOrSetValue(P(8), P(3));
  list.AddOrSetValue(P(16), P(4));
  EXPECT_EQ(list.Data(P(8)), P(3));
  void* data = P(99);
  EXPECT_FALSE(list.TryGetValue(P(24), data));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(list.Remove(P(24)), nullptr);
  list.Clear();
  EXPECT_EQ(list.ItemCount(), 0);
  EXPECT_FALSE(list.Exists(P(8)));
}

TEST(ClassesBucketList, IntegerKeysUseTheLowBits)
{
  TVtIntegerBucketList list;
  for (int i = 0; i < 10000; ++i) list.Add(i, i * 3);
  EXPECT_EQ(list.BucketCount(), 1024);
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(list.Data(i), i * 3);
  list.SetData(5, -1);
  EXPECT_EQ(list.Data(5), -1);
  EXPECT_EQ(list.Remove(5), -1);
  std::int32_t data = 0;
  EXPECT_FALSE(list.Find(5, data));
  EXPECT_THROW(list.SetData(5, 0), EListError);
  // Negative keys work too: the mask takes their low bits.
  list.Add(-7, 70);
  EXPECT_EQ(list.Data(-7), 70);
}

TEST(ClassesQuickSort, SortsLikeTheStandardLibrary)
{
  std::mt19937 random(42);
  for (int size : {0, 1, 2, 3, 7, 100, 100000}) {
    for (int distinct : {2, 1000000}) {
      std::vector<int> items(static_cast<std::size_t>(size));
      for (int& v : items) v = static_cast<int>(random() % static_cast<unsigned>(distinct));
      std::vector<int> expected = items;
      std::sort(expected.begin(), expected.end());
      VtQuickSort(
          0, size - 1, [&](int a, int b) { return items[a] > items[b]; },
          [&](int a, int b) { std::swap(items[a], items[b]); });
      ASSERT_EQ(items, expected) << size << " items, " << distinct << " values";
    }
  }
}

TEST(ClassesQuickSort, SortedAndReversedInputsAndSubranges)
{
  std::vector<int> items(1000);
  for (int i = 0; i < 1000; ++i) items[i] = 1000 - i;
  auto bigger = [&](int a, int b) { return items[a] > items[b]; };
  auto swap = [&](int a, int b) { std::swap(items[a], items[b]); };
  VtQuickSort(100, 199, bigger, swap);  // only this range moves
  EXPECT_TRUE(std::is_sorted(items.begin() + 100, items.begin() + 200));
  EXPECT_EQ(items[0], 1000);
  EXPECT_EQ(items[999], 1);
  VtQuickSort(0, 999, bigger, swap);
  EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));
  VtQuickSort(0, 999, bigger, swap);
  EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));
  VtQuickSort(5, 2, bigger, swap);  // L >= R: nothing
}

TEST(ClassesLinkedList, AddsPushesPopsAndDeletes)
{
  TVtLinkedList list;
  EXPECT_TRUE(list.IsEmpty());
  list.Add(P(2));
  list.Add(std::vector<void*>{P(3), P(4)});
  list.Push(P(1));
  EXPECT_EQ(list.Count(), 4);
  list.Delete(P(3));
  list.Delete(P(99));
  EXPECT_EQ(list.Find(P(3)), nullptr);
  ASSERT_NE(list.Find(P(4)), nullptr);
  EXPECT_EQ(list.PopTail(), P(4));
  EXPECT_EQ(list.PopHead(), P(1));
  EXPECT_EQ(list.PopHead(), P(2));
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.Tail(), nullptr);
  EXPECT_THROW(list.PopHead(), EListError);
}

TEST(ClassesLinkedList, SplicesAndMovesNodesBetweenLists)
{
  TVtLinkedList a, b;
  a.Add(P(1));
  b.Add(P(2));
  b.Add(P(3));
  PVtLinkedListNode last = b.Add(P(4));
  a.MoveFromList(b, last);
  EXPECT_EQ(b.Count(), 2);
  EXPECT_EQ(b.Tail()->Data, P(3));
  a.MoveAllFromList(b);
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.Count(), 0);

  a.Add(a);  // appends copies of its own pointers once
  std::vector<void*> forward, backward;
  for (auto n = a.Head(); n; n = n->Next) forward.push_back(n->Data);
  for (auto n = a.Tail(); n; n = n->Prev) backward.push_back(n->Data);
  EXPECT_EQ(forward, (std::vector<void*>{P(1), P(4), P(2), P(3), P(1), P(4), P(2), P(3)}));
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(forward, backward);
  EXPECT_EQ(a.Count(), 8);

  PVtLinkedListNode node = a.Find(P(2));
  a.RemoveNode(node);  // unlinked, still ours to free
  EXPECT_EQ(a.Count(), 7);
  b.AddNode(node);
  EXPECT_EQ(b.Head(), node);
  EXPECT_EQ(b.Tail(), node);
}

TEST(ClassesLockFreeQueue, KeepsEachProducersOrderAcrossThreads)
{
  TVtLockFreeQueue queue;
  void* p = P(1);
  EXPECT_FALSE(queue.Pop(p));
  EXPECT_EQ(p, nullptr);

  constexpr int producers = 4, perProducer = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < producers; ++t)
    threads.emplace_back([&queue, t] {
      for (int i = 0; i < perProducer; ++i) queue.Push(P(static_cast<std::uintptr_t>(t) << 32 | (i + 1)));
    });
  std::vector<std::uintptr_t> next(producers, 1);
  int popped = 0;
  while (popped < producers * perProducer) {
    void* item;
    if (!queue.Pop(item)) continue;
    auto value = reinterpret_cast<std::uintptr_t>(item);
    auto producer = value >> 32;
    ASSERT_EQ(value & 0xFFFFFFFF, next[producer]++);
    ++popped;
  }
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(queue.IsEmpty());
}

struct TListener {
  std::vector<int>* Log;
  int Id;
  void Changed(void* Sender) { Log->push_back(Id * 10 + (Sender == Log)); }
};

TEST(ClassesNotifyEventList, CallsInOrderAndRemovesTheFirstMatch)
{
  std::vector<int> log;
  TListener a{&log, 1}, b{&log, 2};
  TVtNotifyEventList list;
  list.Notify(&log);  // no handlers: nothing happens
  for (int i = 0; i < 12; ++i) list.Add(VtMethod<&TListener::Changed>(i % 2 ? &b : &a));
  list.Add(VtMethod<&TListener::Changed>(&a));
  EXPECT_EQ(list.Count(), 13);
  list.Remove(VtMethod<&TListener::Changed>(&b));
  list.Remove(VtMethod<&TListener::Changed>(&b));
  EXPECT_EQ(list.Count(), 11);
  list.Notify(&log);
  EXPECT_EQ(log, (std::vector<int>{11, 11, 11, 21, 11, 21, 11, 21, 11, 21, 11}));
  EXPECT_EQ(list.Items(0), VtMethod<&TListener::Changed>(&a));
  EXPECT_NE(list.Items(0), VtMethod<&TListener::Changed>(&b));
}

struct TOtherListener : TListener {
  void Other(void* Sender) { Changed(Sender); }
};

// Two references are the same method only when code and object both match.
TEST(ClassesNotifyEventList, SameMethodComparesCodeAndObject)
{
  std::vector<int> log;
  TOtherListener a{{&log, 1}}, b{{&log, 2}};
  const TNotifyEvent changedA = VtMethod<&TListener::Changed>(static_cast<TListener*>(&a));
  const struct {
    const char* Name;
    TNotifyEvent Other;
    bool Same;
  } cases[] = {
      {"same code and object", VtMethod<&TListener::Changed>(static_cast<TListener*>(&a)), true},
      {"other object", VtMethod<&TListener::Changed>(static_cast<TListener*>(&b)), false},
      {"other code", VtMethod<&TOtherListener::Other>(&a), false},
      {"empty", TNotifyEvent{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VtSameMethod(changedA, c.Other), c.Same) << c.Name;
    EXPECT_EQ(VtSameMethod(c.Other, changedA), c.Same) << c.Name;
  }
  EXPECT_TRUE(VtSameMethod(TNotifyEvent{}, TNotifyEvent{}));
}

TEST(ClassesBytes, CopiesTrimsAlignsAndJoins)
{
  const std::uint8_t zeros[3] = {0, 0, 0};
  EXPECT_EQ(VtBytesOf(zeros, 3, true), TVtBytes{0});
  const std::uint8_t number[4] = {0, 0, 1, 2};
  EXPECT_EQ(VtBytesOf(number, 4, true), (TVtBytes{1, 2}));
  EXPECT_EQ(VtBytesOf(number, 4), (TVtBytes{0, 0, 1, 2}));
  EXPECT_EQ(VtBytesOf(std::string_view("ab\0c", 4)), (TVtBytes{'a', 'b', 0, 'c'}));

  std::uint8_t four[4] = {9, 9, 9, 9};
  VtBytesTo(TVtBytes{1, 2}, four, 4);
  EXPECT_EQ(TVtBytes(four, four + 4), (TVtBytes{0, 0, 1, 2}));
  std::uint8_t two[2] = {9, 9};
  VtBytesTo(TVtBytes{1, 2, 3, 4}, two, 2);
  EXPECT_EQ(TVtBytes(two, two + 2), (TVtBytes{1, 2}));
  EXPECT_EQ(VtBytesTo(TVtBytes{'h', 0, 'i'}), std::string("h\0i", 3));

  EXPECT_EQ(VtBytesConcat({1}, {2, 3}), (TVtBytes{1, 2, 3}));
  EXPECT_EQ(VtBytesConcat({}, {2}), TVtBytes{2});
  EXPECT_TRUE(VtBytesEquals({1, 2}, {1, 2}));
  EXPECT_FALSE(VtBytesEquals({1, 2}, {1, 2, 0}));
}

TEST(ClassesHelpers, GrowthRuleSplittingAndPositions)
{
  EXPECT_EQ(VtNewLength(0, 10), 10);
  EXPECT_EQ(VtNewLength(3, 10), 10);
  EXPECT_EQ(VtNewLength(10, 10), 20);

  EXPECT_EQ(SplitString(",a,,b c,", ","), (std::vector<std::string>{"a", "b c"}));
  EXPECT_EQ(SplitString(" a;b ", " ;"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(SplitString(",,,", ",").empty());

  struct {
    int Pos, Index, Delta, ExpectedPos;
    bool Result;
  } cases[] = {
      {7, 5, -3, 7, false},  // inside the deleted block 5..7
      {9, 5, -3, 6, true},   // after it
      {8, 5, -3, 5, true},   // right at its end
      {4, 5, -3, 4, true},   // before it
      {5, 5, 2, 7, true},    // insertion at the position moves it
      {4, 5, 2, 4, true},
      {5, 5, 0, 5, true},
  };
  for (auto c : cases) {
    int pos = c.Pos;
    EXPECT_EQ(VtCountChanged(pos, c.Index, c.Delta), c.Result) << c.Pos << " " << c.Index << " " << c.Delta;
    EXPECT_EQ(pos, c.ExpectedPos) << c.Pos << " " << c.Index << " " << c.Delta;
  }
}

TEST(ClassesHelpers, BitsDigitsClampsAndCases)
{
  EXPECT_EQ(VtSetBit(0, 33), 2u);  // bit numbers are taken modulo 32
  EXPECT_TRUE(VtIsBit(0x80000000u, 31));
  EXPECT_EQ(VtClearBit(0xFFu, 0), 0xFEu);
  EXPECT_EQ(VtHexDigit('f'), 15);
  EXPECT_EQ(VtHexDigit('B'), 11);
  EXPECT_EQ(VtHexDigit('7'), 7);
  EXPECT_EQ(VtDecDigit(u'9'), 9);
  EXPECT_EQ(MaxMin(10, 0, 11), 10);
  EXPECT_EQ(MaxMin(10, 0, -1), 0);
  EXPECT_EQ(MaxMin(0, 5, 3), 5);  // Min wins over a smaller Max
  EXPECT_EQ(MaxMin(std::int64_t{1} << 40, std::int64_t{0}, std::int64_t{1} << 41), std::int64_t{1} << 40);
  EXPECT_EQ(UIntToStr(18446744073709551615u), "18446744073709551615");
  EXPECT_EQ(ToUpper(u'\u00e9'), u'\u00c9');
  EXPECT_EQ(ToLower(u'\u0130'), u'i');
  EXPECT_EQ(ToLower(u'1'), u'1');
  EXPECT_EQ(ComparePtr(P(1), P(2)), -1);
  EXPECT_EQ(PtrToInt(IntToPtr(-5)), -5);

  std::string text = "a\xC3\xA9";
  EXPECT_EQ(ByteTypeA(text, 1), mbSingleByte);
  EXPECT_EQ(ByteTypeA(text, 2), mbLeadByte);
  EXPECT_EQ(ByteTypeA(text, 3), mbTrailByte);
}

enum class TColor { Red, Green, Blue };

TEST(ClassesHelpers, SetsAndSides)
{
  TVtSet<TColor> warm{TColor::Red}, all{TColor::Red, TColor::Green, TColor::Blue};
  EXPECT_TRUE(warm <= all);
  EXPECT_FALSE(all <= warm);
  EXPECT_EQ((all - warm).Count(), 2);
  EXPECT_EQ(all * warm, warm);
  EXPECT_TRUE(TVtSet<TColor>().Empty());

  EXPECT_EQ(VtSideSetSwapped({vtsLeft, vtsOutput}), (TVtSides{vtsRight, vtsOutput}));
  EXPECT_EQ(VtSideSetSwapped({vtsLeft, vtsRight, vtsCenter}), (TVtSides{vtsLeft, vtsRight, vtsCenter}));
  EXPECT_EQ(VtSideSetSwapped({vtsRight}), TVtSides{vtsLeft});
}

TEST(ClassesHelpers, InterlockedInitKeepsTheFirstObject)
{
  std::atomic<int*> target{nullptr};
  int* first = new int(1);
  EXPECT_EQ(VtInterlockedInitOrFree(target, first), first);
  EXPECT_EQ(VtInterlockedInitOrFree(target, new int(2)), first);  // the second is freed
  EXPECT_EQ(*target.load(), 1);
  delete target.load();
}

}  // namespace
