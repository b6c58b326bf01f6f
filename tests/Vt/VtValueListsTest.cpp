/*
 * Checks index ranges, text positions, sorted integer lists, a set, a stack, run-based boolean,
 * integer and float lists, and character sets and classes. Tables pin down the edge cases; for the
 * run lists and character sets, random edits with fixed seeds also go both to the tested object
 * and to a plain array or std::set, and the two are compared. Runs include both bounds and must
 * stay non-empty, ascending and disjoint, but touching runs are not always merged. Small helpers
 * turn an object into a vector or string, so that whole contents are compared at once.
 */
#include "VtValueLists.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <ostream>
#include <set>
#include <tuple>

// Readable failure messages for runs.
static void PrintTo(const TVtIntegerRange& Range, std::ostream* Out)
{
  *Out << Range.Low << ".." << Range.High;
}

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The ends of the index space, used where adding one or taking a difference would overflow 32
// bits.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// ---------------------------------------------------------------------------
// Ranges and positions

std::vector<int> Enumerate(const TVtIntegerRange& Range)
{
  std::vector<int> values;
  for (int i : Range) values.push_back(i);
  return values;
}

TEST(ValueListsRange, CountExistsContainsAndEnumeration)
{
  TVtIntegerRange r;
  EXPECT_FALSE(r.Exists());
  EXPECT_EQ(r.Count(), 0);

  // High below Low means empty, and then neither bound is contained.
  r.Init(3, 2);
  EXPECT_FALSE(r.Exists());
  EXPECT_EQ(r.Count(), 0);
  EXPECT_TRUE(Enumerate(r).empty());
  EXPECT_FALSE(r.Contains(2));
  EXPECT_FALSE(r.Contains(3));

  r.Init(-2, 1);
  // Both bounds count: 1 - (-2) + 1 = 4.
  EXPECT_EQ(r.Count(), 4);
  EXPECT_THAT(Enumerate(r), ElementsAre(-2, -1, 0, 1));
  EXPECT_TRUE(r.Contains(-2));
  EXPECT_TRUE(r.Contains(1));
  EXPECT_FALSE(r.Contains(2));

  // Ranges at the ends of the index space enumerate and stop.
  EXPECT_THAT(Enumerate({kMax - 1, kMax}), ElementsAre(kMax - 1, kMax));
  EXPECT_THAT(Enumerate({kMin, kMin + 1}), ElementsAre(kMin, kMin + 1));
}

TEST(ValueListsRange, UnionOfBoundsAndEquality)
{
  // The sum runs from the lower Low to the higher High, so the gap 4..6 between the operands is
  // covered too.
  EXPECT_EQ((TVtIntegerRange{1, 3} + TVtIntegerRange{7, 9}), (TVtIntegerRange{1, 9}));
  EXPECT_EQ((TVtIntegerRange{2, 8} + TVtIntegerRange{4, 5}), (TVtIntegerRange{2, 8}));
  // An empty operand is not special: its bounds still count.
  EXPECT_EQ((TVtIntegerRange{5, 6} + TVtIntegerRange{0, -1}), (TVtIntegerRange{0, 6}));
  EXPECT_NE((TVtIntegerRange{1, 2}), (TVtIntegerRange{1, 3}));
}

TEST(ValueListsInteger2Pos, OrderByLineThenColumn)
{
  struct TCase {
    TVtInteger2Pos A, B;
    int Sign;
  };
  // kMax - kMin is 4294967295, which would wrap to -1 in 32 bits and turn the order round; the
  // last two cases catch that for lines and columns.
  const std::vector<TCase> cases = {
      {{2, 9}, {3, 0}, -1},
      {{3, 0}, {2, 9}, 1},
      {{4, 1}, {4, 5}, -1},
      {{4, 5}, {4, 5}, 0},
      {{kMax, 0}, {kMin, 0}, 1},  // the difference does not fit 32 bits
      {{0, kMin}, {0, kMax}, -1},
  };
  for (const TCase& c : cases) {
    // Reduces the result to -1, 0 or 1, since CompareTo returns a difference and not a plain sign.
    int sign = (c.A.CompareTo(c.B) > 0) - (c.A.CompareTo(c.B) < 0);
    EXPECT_EQ(sign, c.Sign) << c.A.Line << "," << c.A.Col << " vs " << c.B.Line << "," << c.B.Col;
    EXPECT_EQ(c.A < c.B, c.Sign < 0);
    EXPECT_EQ(c.A <= c.B, c.Sign <= 0);
    EXPECT_EQ(c.A > c.B, c.Sign > 0);
    EXPECT_EQ(c.A >= c.B, c.Sign >= 0);
    EXPECT_EQ(c.A == c.B, c.Sign == 0);
    EXPECT_EQ(c.A != c.B, c.Sign != 0);
  }
  // The line difference 7 - 3 decides and the columns are ignored. Only on equal lines does the
  // column difference count, 2 - 9 = -7 in the next check.
  EXPECT_EQ((TVtInteger2Pos{7, 2}.CompareTo({3, 9})), 4);
  EXPECT_EQ((TVtInteger2Pos{3, 2}.CompareTo({3, 9})), -7);

  TVtInteger2Range range;
  range.Init(1, 2, 3, 4);
  EXPECT_EQ(range.StartPos, (TVtInteger2Pos{1, 2}));
  EXPECT_EQ(range.EndPos, (TVtInteger2Pos{3, 4}));
}

// ---------------------------------------------------------------------------
// Sorted integer arrays, integer set and stack

TEST(ValueListsIntList, FindInsertDeleteSortUpdate)
{
  TVtIntegerDynArray list = {9, -3, 5, 5, 0, 12};
  VtIntListSort(list);
  EXPECT_THAT(list, ElementsAre(-3, 0, 5, 5, 9, 12));

  struct TCase {
    std::int32_t Value;
    bool Found;
    int Index;
  };
  // On a miss the index is where the value would have to be inserted: 1 belongs between 0 and 5,
  // so 2, and 13 belongs after all six entries, so 6.
  for (const TCase& c : std::vector<TCase>{{-3, true, 0}, {-4, false, 0}, {1, false, 2}, {12, true, 5}, {13, false, 6}}) {
    int index = -1;
    EXPECT_EQ(VtIntListFind(list, c.Value, index), c.Found) << c.Value;
    EXPECT_EQ(index, c.Index) << c.Value;
  }
  int index = -1;
  // The value occurs at 2 and 3, and either index is a right answer, so the test checks the entry
  // found rather than its position.
  EXPECT_TRUE(VtIntListFind(list, 5, index));
  EXPECT_EQ(list[static_cast<std::size_t>(index)], 5);
  // The index is set on an empty list too: the 2 or 3 from the call before becomes 0.
  EXPECT_FALSE(VtIntListFind({}, 5, index));
  EXPECT_EQ(index, 0);

  // Arguments are position, then value. The insert gives -3, 0, 1, 5, 5, 9, 12, and the delete
  // then drops the -3.
  VtIntListInsert(list, 2, 1);
  VtIntListDelete(list, 0);
  EXPECT_THAT(list, ElementsAre(0, 1, 5, 5, 9, 12));
  // Adds -2 to each entry from position 4 on: 9 and 12 become 7 and 10, while the entries before
  // stay.
  VtIntListUpdate(list, 4, -2);
  EXPECT_THAT(list, ElementsAre(0, 1, 5, 5, 7, 10));
  // One more than the last value, 10 + 1, and not the number of entries, which is 6.
  EXPECT_EQ(VtIntListDataCount(list), 11);
  EXPECT_EQ(VtIntListDataCount({}), 0);
  EXPECT_TRUE(VtIntListEquals(list, {0, 1, 5, 5, 7, 10}));
  EXPECT_FALSE(VtIntListEquals(list, {0, 1, 5, 5, 7}));

  TVtIntegerDynArray empty;
  VtIntListSort(empty);
  EXPECT_TRUE(empty.empty());
}

std::vector<std::int32_t> Members(const TVtIntegerSet& Set)
{
  std::vector<std::int32_t> items;
  for (int i = 0; i < Set.Count(); ++i) items.push_back(Set.Items(i));
  return items;
}

TEST(ValueListsIntegerSet, AddKeepsOrderAndOperatorsMerge)
{
  TVtIntegerSet a;
  // The second 5 is dropped, as a set holds a value once.
  for (int v : {5, -1, 9, 5, 3}) a.Add(v);
  EXPECT_THAT(Members(a), ElementsAre(-1, 3, 5, 9));

  // The argument is a first member, not a capacity, so b becomes 3, 4, 9.
  TVtIntegerSet b(3);
  b.Add(4);
  b.Add(9);
  EXPECT_THAT(Members(a + b), ElementsAre(-1, 3, 4, 5, 9));
  EXPECT_THAT(Members(a - b), ElementsAre(-1, 5));
  EXPECT_THAT(Members(b - a), ElementsAre(4));
  EXPECT_EQ(a + b, b + a);
  EXPECT_NE(a, b);

  TVtIntegerSet copy;
  // Init takes the contents over: adding 100 to the source afterwards leaves the copy at four
  // members.
  copy.Init(a);
  a.Add(100);
  EXPECT_EQ(copy.Count(), 4);
  copy.Clear();
  EXPECT_EQ(copy, TVtIntegerSet());
}

TEST(ValueListsIntegerStack, LastInFirstOutAndEmptyStackRaises)
{
  TVtIntegerStack stack;
  // Reading an empty stack raises instead of returning some value; Peek does the same.
  EXPECT_THROW(stack.Pop(), EListError);
  EXPECT_THROW(stack.Peek(), EListError);
  for (int i = 0; i < 25; ++i) stack.Push(i * 3);
  EXPECT_EQ(stack.Count(), 25);
  // The last of 25 pushes is 24 * 3. Peek leaves it in place, so the loop below still pops all 25.
  EXPECT_EQ(stack.Peek(), 72);
  for (int i = 24; i >= 0; --i) EXPECT_EQ(stack.Pop(), i * 3);
  EXPECT_EQ(stack.Count(), 0);
  stack.Push(1);
  stack.Clear();
  EXPECT_EQ(stack.Count(), 0);
}

// ---------------------------------------------------------------------------
// Boolean list

TVtIntegerRangeDynArray Runs(const TVtBooleanList& List)
{
  return List.RangeArray();
}

// Runs must be non-empty, ascending and disjoint (adjacent runs are allowed).
void ExpectValidRuns(const TVtIntegerRangeDynArray& Runs)
{
  // A failed ASSERT leaves only this helper. Callers that must stop as well wrap the call in
  // ASSERT_NO_FATAL_FAILURE.
  for (std::size_t i = 0; i < Runs.size(); ++i) {
    ASSERT_LE(Runs[i].Low, Runs[i].High) << "run " << i;
    if (i > 0) {
      ASSERT_LT(Runs[i - 1].High, Runs[i].Low) << "run " << i;
    }
  }
}

TEST(ValueListsBoolean, ItemsMergeAndSplitRuns)
{
  TVtBooleanList list;
  list.SetItems(5, true);
  list.SetItems(7, true);
  // Index 6 touches both neighbours, so 5..5 and 7..7 become one run. Clearing it again cuts that
  // run in two.
  list.SetItems(6, true);
  EXPECT_THAT(Runs(list), ElementsAre(TVtIntegerRange{5, 7}));
  list.SetItems(6, false);
  EXPECT_THAT(Runs(list), ElementsAre(TVtIntegerRange{5, 5}, TVtIntegerRange{7, 7}));
  list.SetItems(4, true);  // grows the run after down
  list.SetItems(8, true);  // grows the run before up
  EXPECT_THAT(Runs(list), ElementsAre(TVtIntegerRange{4, 5}, TVtIntegerRange{7, 8}));
  // Clearing at the bounds shrinks 4..5 to 5..5 and 7..8 to 7..7; the next write removes that run
  // whole, as an empty run may not stay.
  list.SetItems(4, false);
  list.SetItems(8, false);
  list.SetItems(7, false);
  EXPECT_THAT(Runs(list), ElementsAre(TVtIntegerRange{5, 5}));
  list.SetItems(5, false);
  EXPECT_EQ(list.RangeCount(), 0);

  // Negative indexes and the ends of the index space are ordinary indexes.
  list.SetItems(kMin, true);
  list.SetItems(kMax, true);
  list.SetItems(-1, true);
  // Grows the run at kMax downward. Looking for a neighbour at index + 1 or index - 1 must not
  // wrap round at either end.
  list.SetItems(kMax - 1, true);
  EXPECT_THAT(Runs(list), ElementsAre(TVtIntegerRange{kMin, kMin}, TVtIntegerRange{-1, -1},
                                      TVtIntegerRange{kMax - 1, kMax}));
  EXPECT_EQ(list.Low(), kMin);
  EXPECT_EQ(list.High(), kMax);
  EXPECT_TRUE(list.Range(kMin, kMax));
}

TEST(ValueListsBoolean, RangeWrites)
{
  struct TCase {
    const char* Name;
    TVtIntegerRangeDynArray Before;
    std::int32_t Low, High;
    bool Value;
    TVtIntegerRangeDynArray After;
  };
  // Writing true treats the two sides differently: a run ending just before Low is absorbed, but
  // one starting just after High stays apart. A single index joins both sides. In the case with
  // four runs, 4..13 swallows 5..6 and 8..8 and reaches 20 through 12..20, while 1..2 stays
  // because index 3 lies between.
  const std::vector<TCase> cases = {
      {"a run starting just after stays apart", {{10, 12}}, 5, 9, true, {{5, 9}, {10, 12}}},
      {"an overlapped run is absorbed", {{10, 12}}, 5, 10, true, {{5, 12}}},
      {"a run ending just before is absorbed", {{0, 4}}, 5, 9, true, {{0, 9}}},
      {"bounds in reverse", {{0, 4}}, 9, 5, true, {{0, 9}}},
      {"runs inside and across are absorbed", {{1, 2}, {5, 6}, {8, 8}, {12, 20}}, 4, 13, true, {{1, 2}, {4, 20}}},
      {"nothing nearby", {{0, 1}, {20, 21}}, 5, 9, true, {{0, 1}, {5, 9}, {20, 21}}},
      {"false cuts runs crossing both bounds", {{0, 5}, {7, 8}, {10, 15}}, 3, 12, false, {{0, 2}, {13, 15}}},
      {"false splits one run", {{0, 20}}, 5, 9, false, {{0, 4}, {10, 20}}},
      {"false deletes runs inside only", {{0, 1}, {4, 5}, {9, 9}}, 2, 8, false, {{0, 1}, {9, 9}}},
      {"false in reverse", {{0, 20}}, 9, 5, false, {{0, 4}, {10, 20}}},
      {"false over nothing", {{0, 1}}, 5, 9, false, {{0, 1}}},
      {"single index false", {{0, 4}}, 2, 2, false, {{0, 1}, {3, 4}}},
      {"single index true joins both sides", {{0, 1}, {3, 4}}, 2, 2, true, {{0, 4}}},
      {"whole index space", {{-5, 5}}, kMin, kMax, true, {{kMin, kMax}}},
      {"clear whole index space", {{kMin, -3}, {7, kMax}}, kMin, kMax, false, {}},
  };
  for (const TCase& c : cases) {
    TVtBooleanList list;
    list.SetRangeArray(c.Before);
    list.SetRange(c.Low, c.High, c.Value);
    EXPECT_THAT(Runs(list), ElementsAreArray(c.After)) << c.Name;
  }
}

TEST(ValueListsBoolean, RangeReads)
{
  TVtBooleanList list;
  list.SetRangeArray({{3, 3}, {10, 12}});
  struct TCase {
    std::int32_t Low, High;
    bool Expected;
  };
  // Range tells whether at least one index in the span is set. With the bounds reversed, 4 and 2
  // give false although 3 lies between them, because only index 4 is looked at.
  const std::vector<TCase> cases = {
      {3, 1, true},     // high below low: only the low index counts
      {4, 2, false},
      {0, 2, false},
      {0, 3, true},
      {4, 9, false},
      {4, 10, true},
      {11, 50, true},
      {13, 50, false},
      {kMin, kMax, true},
  };
  for (const TCase& c : cases) EXPECT_EQ(list.Range(c.Low, c.High), c.Expected) << c.Low << ".." << c.High;
}

TEST(ValueListsBoolean, UpdateInsertsAndDeletes)
{
  struct TCase {
    const char* Name;
    TVtIntegerRangeDynArray Before;
    std::int32_t Index, Delta;
    TVtIntegerRangeDynArray After;
  };
  // A positive Delta inserts that many unset indexes at Index, a negative one deletes as many from
  // there on. Deleting 8 at 2 removes 2..9: 0..3 keeps 0..1, 5..6 goes, 10..12 remains of 8..12
  // and moves to 2..4, and 20..21 moves to 12..13. The touching runs 0..1 and 2..4 are not merged.
  // A Delta of kMin cannot be negated in 32 bits, and runs pushed past kMax are cut there or
  // dropped.
  const std::vector<TCase> cases = {
      {"delete inside a run leaves two runs", {{0, 9}}, 3, -2, {{0, 2}, {3, 7}}},
      {"insert inside a run splits it", {{0, 9}}, 5, 3, {{0, 4}, {8, 12}}},
      {"insert at a run start moves it", {{5, 9}}, 5, 2, {{7, 11}}},
      {"insert after every run", {{0, 4}}, 5, 3, {{0, 4}}},
      {"delete over several runs", {{0, 3}, {5, 6}, {8, 12}, {20, 21}}, 2, -8, {{0, 1}, {2, 4}, {12, 13}}},
      {"delete a whole run", {{1, 2}, {5, 6}}, 0, -3, {{2, 3}}},
      {"delete the end of a run", {{0, 4}, {10, 11}}, 3, -4, {{0, 2}, {6, 7}}},
      {"nothing", {{0, 4}}, 2, 0, {{0, 4}}},
      {"insert pushes runs past the top", {{0, 4}, {kMax - 5, kMax - 3}, {kMax, kMax}}, 2, 4,
       {{0, 1}, {6, 8}, {kMax - 1, kMax}}},
      {"delete beyond the top", {{0, 4}, {kMax - 5, kMax}}, kMax - 2, kMin, {{0, 4}, {kMax - 5, kMax - 3}}},
  };
  for (const TCase& c : cases) {
    TVtBooleanList list;
    list.SetRangeArray(c.Before);
    list.Update(c.Index, c.Delta);
    EXPECT_THAT(Runs(list), ElementsAreArray(c.After)) << c.Name;
  }
}

TEST(ValueListsBoolean, FindRangeLowHighAndRangeArray)
{
  TVtBooleanList list;
  // With no run there is no first or last index to return, so both calls raise.
  EXPECT_THROW(list.Low(), EListError);
  EXPECT_THROW(list.High(), EListError);
  list.SetRangeArray({{-4, -2}, {3, 3}, {4, 8}});  // adjacent runs are accepted
  int pos = -1;
  EXPECT_TRUE(list.FindRange(-3, pos));
  EXPECT_EQ(pos, 0);
  EXPECT_TRUE(list.FindRange(4, pos));
  EXPECT_EQ(pos, 2);
  // On a miss the position is that of the first run above the index: 0 lies before 3..3, so 1,
  // while 9 lies after all three runs, so 3.
  EXPECT_FALSE(list.FindRange(0, pos));
  EXPECT_EQ(pos, 1);
  EXPECT_FALSE(list.FindRange(9, pos));
  EXPECT_EQ(pos, 3);
  EXPECT_FALSE(list.FindRange(-9, pos));
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(list.Low(), -4);
  EXPECT_EQ(list.High(), 8);
  EXPECT_EQ(list.Ranges(1), (TVtIntegerRange{3, 3}));

  // Refused in turn: a run with High below Low, two runs sharing index 5, and runs in descending
  // order.
  for (const TVtIntegerRangeDynArray& bad : std::vector<TVtIntegerRangeDynArray>{
           {{5, 4}}, {{0, 5}, {5, 6}}, {{8, 9}, {0, 1}}}) {
    EXPECT_THROW(list.SetRangeArray(bad), EArgumentException);
  }
  EXPECT_EQ(list.RangeCount(), 3);  // unchanged by the refused arrays
  list.Clear();
  EXPECT_EQ(list.RangeCount(), 0);
  EXPECT_FALSE(list.Items(3));
}

// A plain array of values over 0..size-1 (beyond it every index holds the
// default), edited the way the lists are.
template <typename T>
struct TModel {
  std::vector<T> Values;
  T Default{};

  // Reading outside the array, negative indexes included, gives the default, just as the lists do
  // where they hold no run.
  T At(std::int64_t I) const
  {
    return I >= 0 && I < static_cast<std::int64_t>(Values.size()) ? Values[static_cast<std::size_t>(I)] : Default;
  }
  void Set(int I, T Value)
  {
    if (I >= static_cast<int>(Values.size())) Values.resize(static_cast<std::size_t>(I) + 1, Default);
    Values[static_cast<std::size_t>(I)] = Value;
  }
  void Update(int Index, int Delta)
  {
    // Beyond the end there are only defaults, and moving them changes nothing.
    if (Index >= static_cast<int>(Values.size())) return;
    // When deleting, Index - Delta is the end of the erased part: 3 with -2 erases 3 and 4. It is
    // limited to the size, since a deletion may reach past the last value. A Delta of 0 erases
    // nothing.
    if (Delta > 0)
      Values.insert(Values.begin() + Index, static_cast<std::size_t>(Delta), Default);
    else
      Values.erase(Values.begin() + Index, Values.begin() + std::min<int>(Index - Delta, static_cast<int>(Values.size())));
  }
};

TEST(ValueListsBoolean, AgreesWithPlainArrayUnderRandomEdits)
{
  // The fixed seed repeats the same edits in every run, so a step number in a failure message can
  // be reached again.
  std::mt19937 random(20240611);
  auto uniform = [&random](int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(random); };
  TVtBooleanList list;
  TModel<char> model;
  for (int step = 0; step < 4000; ++step) {
    int index = uniform(0, 150);
    switch (uniform(0, 3)) {
      case 0: {
        bool value = uniform(0, 2) != 0;
        list.SetItems(index, value);
        model.Set(index, value ? 1 : 0);
        break;
      }
      case 1: {
        // May lie below index, which exercises reversed bounds. It stops at 0 because the model
        // has no negative indexes.
        int other = std::max(0, index + uniform(-15, 15));
        bool value = uniform(0, 2) != 0;
        list.SetRange(index, other, value);
        for (int i = std::min(index, other); i <= std::max(index, other); ++i) model.Set(i, value ? 1 : 0);
        break;
      }
      case 2:
      case 3: {
        int delta = uniform(-12, 12);
        list.Update(index, delta);
        model.Update(index, delta);
        break;
      }
    }
    // Starts again from empty halfway, to show that a cleared list takes edits like a new one.
    if (step == 2000) {
      list.Clear();
      model.Values.clear();
    }
    // Only the form of the runs is checked here, not their number, since SetRange and Update may
    // leave touching runs.
    ASSERT_NO_FATAL_FAILURE(ExpectValidRuns(list.RangeArray())) << "step " << step;
    // Goes past both ends of the model, where stray runs would otherwise stay unseen.
    for (int i = -3; i < static_cast<int>(model.Values.size()) + 20; ++i)
      ASSERT_EQ(list.Items(i), model.At(i) != 0) << "step " << step << " index " << i;
    int low = uniform(-5, 180);
    int high = low + uniform(-5, 30);
    bool any = false;
    // The upper limit is never below low, so reversed bounds look at index low alone, which is the
    // rule of Range.
    for (int i = low; i <= std::max(low, high); ++i) any = any || model.At(i) != 0;
    ASSERT_EQ(list.Range(low, high), any) << "step " << step << " range " << low << ".." << high;
  }
}

TEST(ValueListsBoolean, SetItemsAgreesWithRandomWritesExactly)
{
  // Single writes merge neighbours, so the runs are always the maximal ones.
  std::mt19937 random(7);
  TVtBooleanList list;
  std::vector<bool> model(300);
  for (int step = 0; step < 3000; ++step) {
    int index = static_cast<int>(random() % 300);
    bool value = random() % 3 != 0;
    list.SetItems(index, value);
    model[static_cast<std::size_t>(index)] = value;
  }
  // Collects the longest possible runs: an index directly after the last run extends it, any other
  // starts a new one. This exact comparison works because SetItems is the only edit used.
  TVtIntegerRangeDynArray expected;
  for (int i = 0; i < 300; ++i)
    if (model[static_cast<std::size_t>(i)]) {
      if (!expected.empty() && expected.back().High == i - 1)
        expected.back().High = i;
      else
        expected.push_back({i, i});
    }
  EXPECT_THAT(Runs(list), ElementsAreArray(expected));
}

// ---------------------------------------------------------------------------
// Integer and float lists

template <typename T>
std::vector<std::tuple<int, int, T>> RunsOf(const TVtBasicList<T>& List)
{
  // Tuples bring equality and readable failure output, so tests can compare bounds and value in
  // one go.
  std::vector<std::tuple<int, int, T>> runs;
  for (int i = 0; i < List.Count(); ++i) runs.emplace_back(List.Runs(i).Low, List.Runs(i).High, List.Runs(i).Value);
  return runs;
}

using TIntRun = std::tuple<int, int, std::int32_t>;

TEST(ValueListsIntegerList, ItemWritesGrowShrinkAndSplitRuns)
{
  TVtIntegerList list;
  list.SetItems(4, 7);
  list.SetItems(5, 7);
  EXPECT_THAT(RunsOf(list), ElementsAre(TIntRun{4, 5, 7}));
  list.SetItems(4, 0);
  EXPECT_THAT(RunsOf(list), ElementsAre(TIntRun{5, 5, 7}));
  list.SetItems(5, 3);  // a one-index run takes the value
  list.SetItems(4, 3);  // the run after grows down
  list.SetItems(6, 3);  // the run before grows up
  EXPECT_THAT(RunsOf(list), ElementsAre(TIntRun{4, 6, 3}));
  // Splits 4..6 into three runs, with the old value on both sides.
  list.SetItems(5, 9);  // another value in the middle gets a run of its own
  EXPECT_THAT(RunsOf(list), ElementsAre(TIntRun{4, 4, 3}, TIntRun{5, 5, 9}, TIntRun{6, 6, 3}));
  // Run 5..5 takes the value in place and is not joined to its neighbours, so equal values may
  // stand in touching runs.
  list.SetItems(5, 3);  // runs that come to meet are not merged
  EXPECT_THAT(RunsOf(list), ElementsAre(TIntRun{4, 4, 3}, TIntRun{5, 5, 3}, TIntRun{6, 6, 3}));
  list.SetItems(6, 8);
  list.SetItems(6, 8);  // the same value again changes nothing
  EXPECT_THAT(RunsOf(list), ElementsAre(TIntRun{4, 4, 3}, TIntRun{5, 5, 3}, TIntRun{6, 6, 8}));
  list.SetItems(20, 0);  // the default where the default is: nothing
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Items(5), 3);
  EXPECT_EQ(list.Items(7), 0);
  EXPECT_EQ(list.Items(kMin), 0);

  list.Clear();
  // Each write extends the run before, giving a single run 10..19. The next two writes cut it at
  // 12 and give 19 a value of its own.
  for (int i = 10; i < 20; ++i) list.SetItems(i, 1);
  list.SetItems(12, 0);
  list.SetItems(19, 2);
  EXPECT_THAT(RunsOf(list), ElementsAre(TIntRun{10, 11, 1}, TIntRun{13, 18, 1}, TIntRun{19, 19, 2}));
  // Two indexes holding the default go in at 14: 13..18 is split into 13..13 and 16..20, and 19
  // moves to 21.
  list.Update(14, 2);
  EXPECT_THAT(RunsOf(list),
              ElementsAre(TIntRun{10, 11, 1}, TIntRun{13, 13, 1}, TIntRun{16, 20, 1}, TIntRun{21, 21, 2}));
  // Deletes 11..14: 10..11 loses its end, 13..13 vanishes, 16..20 becomes 12..16 and 21 becomes
  // 17.
  list.Update(11, -4);
  EXPECT_THAT(RunsOf(list), ElementsAre(TIntRun{10, 10, 1}, TIntRun{12, 16, 1}, TIntRun{17, 17, 2}));
}

TEST(ValueListsFloatList, NaNIsNeverTheSameValue)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  TVtFloatList list;
  list.SetItems(1, nan);
  list.SetItems(2, nan);  // not the same as the run before: a run of its own
  EXPECT_EQ(list.Count(), 2);
  list.SetItems(1, nan);  // a one-index run takes the value again
  EXPECT_EQ(list.Count(), 2);
  EXPECT_TRUE(std::isnan(list.Items(1)));

  list.Clear();
  for (int i = 0; i < 3; ++i) list.SetItems(i, 1.5);
  EXPECT_EQ(list.Count(), 1);
  // The comparison with the default is by value, not by bits, so -0.0 clears index 0 and leaves
  // the run 1..2.
  list.SetItems(0, -0.0);  // equals the default 0.0, so the index is dropped
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Runs(0).Low, 1);
  list.SetItems(2, 1.5);
  EXPECT_EQ(list.Count(), 1);
}

// Applies the same random writes, inserts and deletions to a list and to the model and compares
// them after every step. Pool supplies the values; one listed more than once is drawn more often.
template <typename TList, typename T>
void RunRandomEdits(const std::vector<T>& Pool, unsigned Seed)
{
  // NaN differs from itself, so a plain == would report a mismatch where list and model both hold
  // NaN.
  auto same = [](T A, T B) { return A == B || (A != A && B != B); };  // NaN stands for NaN here
  std::mt19937 random(Seed);
  auto uniform = [&random](int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(random); };
  TList list;
  TModel<T> model;
  for (int step = 0; step < 4000; ++step) {
    int index = uniform(0, 120);
    if (uniform(0, 2) == 0) {
      int delta = uniform(-10, 10);
      list.Update(index, delta);
      model.Update(index, delta);
    } else {
      T value = Pool[static_cast<std::size_t>(uniform(0, static_cast<int>(Pool.size()) - 1))];
      list.SetItems(index, value);
      model.Set(index, value);
    }
    // Besides the order of the runs, no run may hold the default: such indexes have to be left
    // out. Touching runs with equal values are allowed.
    for (int i = 0; i < list.Count(); ++i) {
      ASSERT_LE(list.Runs(i).Low, list.Runs(i).High) << "step " << step;
      if (i > 0) {
        ASSERT_LT(list.Runs(i - 1).High, list.Runs(i).Low) << "step " << step;
      }
      ASSERT_FALSE(list.SameItems(list.Runs(i).Value, list.DefaultItem())) << "step " << step;
    }
    for (int i = -3; i < static_cast<int>(model.Values.size()) + 15; ++i)
      ASSERT_TRUE(same(list.Items(i), model.At(i))) << "step " << step << " index " << i;
  }
}

TEST(ValueListsIntegerList, AgreesWithPlainArrayUnderRandomEdits)
{
  // Two of the eight entries are the default, so about a quarter of the writes clear an index. The
  // three 1s make equal neighbours, and thus growing runs, frequent.
  RunRandomEdits<TVtIntegerList, std::int32_t>({0, 0, 1, 1, 1, 2, -5, kMax}, 99);
}

TEST(ValueListsFloatList, AgreesWithPlainArrayUnderRandomEdits)
{
  // Both zeros equal the default and so clear an index, while NaN can never extend a run.
  RunRandomEdits<TVtFloatList, double>({0.0, -0.0, 0.25, 0.25, 1e300, std::numeric_limits<double>::quiet_NaN()}, 12);
}

// ---------------------------------------------------------------------------
// Character sets

std::u16string Text(const TVtCharSet& Set)
{
  return {Set.Chars().begin(), Set.Chars().end()};
}

// Adds one character at a time, so the order and repeats in Chars do not matter.
TVtCharSet SetOf(std::u16string_view Chars)
{
  TVtCharSet set;
  for (char16_t ch : Chars) set.Add(ch);
  return set;
}

// The Ascii mirror must match the members below 128.
void ExpectAsciiInStep(const TVtCharSet& Set)
{
  // Find is the reference here; the position it also returns is not needed.
  for (char16_t ch = 0; ch < 128; ++ch) {
    int pos;
    ASSERT_EQ(Set.Ascii()[ch], Set.Find(ch, pos)) << static_cast<int>(ch);
  }
}

TEST(ValueListsCharSet, AddFindContainsAndInit)
{
  // Six characters with two repeats leave four members, kept in ascending code order.
  TVtCharSet set = SetOf(u"z\u00e9a\u4e2da\u00e9");
  EXPECT_EQ(Text(set), u"az\u00e9\u4e2d");
  EXPECT_EQ(set.Count(), 4);
  EXPECT_EQ(set.Items(2), u'\u00e9');
  EXPECT_EQ(set.First(), u'a');
  EXPECT_TRUE(set.Contains(u'a'));
  EXPECT_TRUE(set.Contains(u'\u4e2d'));
  EXPECT_FALSE(set.Contains(u'b'));
  EXPECT_FALSE(set.Contains(u'\u4e2e'));
  int pos = -1;
  // As with the integer lists, a miss gives the insert position: b belongs between a at 0 and z at
  // 1.
  EXPECT_FALSE(set.Find(u'b', pos));
  EXPECT_EQ(pos, 1);
  EXPECT_THROW(TVtCharSet().First(), EListError);

  TVtCharSet ranges;
  // Each range is a first character and a count: x with 3 gives xyz, and a with 2 and b with 2
  // share the b. The last one ends exactly at 0xFFFF.
  ranges.Init({{u'x', 3}, {u'a', 2}, {u'b', 2}, {0xFFFE, 2}});  // unordered and overlapping
  EXPECT_EQ(Text(ranges), u"abcxyz\ufffe\uffff");
  ExpectAsciiInStep(ranges);
  // Two characters from 0xFFFF on would need 0x10000, which does not fit a char16_t; this must
  // raise and not wrap to 0.
  EXPECT_THROW(ranges.Init(std::vector<TVtCharRange>{{0xFFFF, 2}}), EArgumentException);

  TVtCharSet codes;
  // 127 is the last member the Ascii mirror covers and 200 lies beyond it, so both sides of that
  // border are filled.
  codes.Init(TVtIntegerDynArray{200, 65, 127, 66, 65});
  EXPECT_EQ(Text(codes), u"AB\u007f\u00c8");
  ExpectAsciiInStep(codes);
  EXPECT_THROW(codes.Init(TVtIntegerDynArray{65, 0x10000}), EArgumentException);
  EXPECT_THROW(codes.Init(TVtIntegerDynArray{-1}), EArgumentException);

  TVtCharSetA ascii;
  ascii.set('q').set('0');
  TVtCharSet fromAscii = SetOf(u"\u4e2d");
  // Assigning the ASCII set replaces the contents, so the earlier member is gone.
  fromAscii = ascii;
  EXPECT_EQ(Text(fromAscii), u"0q");
  EXPECT_EQ(Text(TVtCharSet(u'\u00e9')), u"\u00e9");
}

TEST(ValueListsCharSet, OperatorsAgreeWithStdSet)
{
  std::mt19937 random(5);
  // Half the members ASCII, so both halves of the sets take part.
  auto randomSet = [&random](std::set<char16_t>& Model) {
    TVtCharSet set;
    for (int i = 0, n = static_cast<int>(random() % 60); i < n; ++i) {
      // ASCII characters are drawn from only 128 values, so the two sets often share members and
      // the intersection is seldom empty.
      auto ch = static_cast<char16_t>(random() % 2 ? random() % 128 : random() % 0x10000);
      set.Add(ch);
      Model.insert(ch);
    }
    return set;
  };
  auto text = [](const std::set<char16_t>& Model) { return std::u16string(Model.begin(), Model.end()); };
  for (int round = 0; round < 200; ++round) {
    std::set<char16_t> ma, mb, expected;
    TVtCharSet a = randomSet(ma), b = randomSet(mb);
    // Random sets are hardly ever subsets of each other or equal, so every tenth round forces the
    // first and the next one the second.
    if (round % 10 == 0) {  // a proper subset
      b = a + SetOf(u"!");
      mb = ma;
      mb.insert(u'!');
    } else if (round % 10 == 1) {
      b = a;
      mb = ma;
    }

    std::set_union(ma.begin(), ma.end(), mb.begin(), mb.end(), std::inserter(expected, expected.end()));
    TVtCharSet sum = a + b;
    ASSERT_EQ(Text(sum), text(expected));
    ASSERT_NO_FATAL_FAILURE(ExpectAsciiInStep(sum));

    // The inserter only adds, so the result of the previous operation has to go first.
    expected.clear();
    std::set_intersection(ma.begin(), ma.end(), mb.begin(), mb.end(), std::inserter(expected, expected.end()));
    TVtCharSet product = a * b;
    ASSERT_EQ(Text(product), text(expected));
    ASSERT_NO_FATAL_FAILURE(ExpectAsciiInStep(product));

    expected.clear();
    std::set_difference(ma.begin(), ma.end(), mb.begin(), mb.end(), std::inserter(expected, expected.end()));
    TVtCharSet difference = a - b;
    ASSERT_EQ(Text(difference), text(expected));
    ASSERT_NO_FATAL_FAILURE(ExpectAsciiInStep(difference));

    bool subset = std::includes(mb.begin(), mb.end(), ma.begin(), ma.end());
    ASSERT_EQ(a <= b, subset);
    ASSERT_EQ(b >= a, subset);
    ASSERT_EQ(a == b, ma == mb);
    ASSERT_EQ(a != b, ma != mb);
    // std::set compares its sorted members one after another, which is the order Bigger must
    // follow.
    ASSERT_EQ(TVtCharSet::Bigger(a, b), mb < ma);

    TVtCharSet complement = -a;
    // A set and its complement share the 65536 code units between them without overlap, and
    // complementing twice gives the set back.
    ASSERT_EQ(complement.Count(), 0x10000 - a.Count());
    ASSERT_EQ((complement * a).Count(), 0);
    ASSERT_EQ(-complement, a);
    ASSERT_NO_FATAL_FAILURE(ExpectAsciiInStep(complement));
  }
}

TEST(ValueListsCharSet, ComplementBiggerAndIgnoreCase)
{
  TVtCharSet all = -TVtCharSet();
  EXPECT_EQ(all.Count(), 65536);
  EXPECT_EQ(all.Items(65535), u'\uffff');
  EXPECT_EQ(all, AllCharsW());

  // The first difference decides: c is above b, although the other set has more members. If one
  // set is the start of the other, as in the next check, the longer one is bigger.
  EXPECT_TRUE(TVtCharSet::Bigger(SetOf(u"ac"), SetOf(u"abz")));
  EXPECT_TRUE(TVtCharSet::Bigger(SetOf(u"abc"), SetOf(u"ab")));
  EXPECT_FALSE(TVtCharSet::Bigger(SetOf(u"ab"), SetOf(u"ab")));
  EXPECT_FALSE(TVtCharSet::Bigger(TVtCharSet(), SetOf(u"a")));

  TVtCharSet set = SetOf(u"a");
  set.IgnoreCase();
  EXPECT_EQ(Text(set), u"Aa");
  set = SetOf(u"\u00c9x1_\u0430\u0131");  // É x 1 _ Cyrillic a, dotless i
  set.IgnoreCase();
  EXPECT_EQ(Text(set), u"1IX_x\u00c9\u00e9\u0131\u0410\u0430");
  ExpectAsciiInStep(set);
}

// ---------------------------------------------------------------------------
// Character classes

TEST(ValueListsCharClasses, ClassesHoldTheirMembers)
{
  TVtCharSet decimal = DecimalCharsW();
  // 34 blocks of ten digits and one block of eleven, 351 in all.
  EXPECT_EQ(decimal.Count(), 34 * 10 + 11);
  // Every member but U+19DA (the eleventh of its block) is a decimal digit.
  for (char16_t ch : decimal.Chars()) {
    if (ch != 0x19DA) {
      EXPECT_EQ(u_charType(ch), U_DECIMAL_DIGIT_NUMBER) << std::hex << static_cast<int>(ch);
    }
  }
  EXPECT_TRUE(decimal.Contains(0x19DA));
  EXPECT_TRUE(decimal.Contains(u'0'));
  EXPECT_TRUE(decimal.Contains(0xFF19));

  TVtCharSet word = WordCharsW();
  // 63 are the ASCII letters, digits and underscore. The ASCII digits are already among them, so
  // 33 blocks of ten remain beside the block of eleven: 404, which is 53 more than the decimal
  // set.
  EXPECT_EQ(word.Count(), 63 + 33 * 10 + 11);
  EXPECT_TRUE(decimal <= word);
  EXPECT_EQ(Text(word - decimal), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz");

  // Only these three count; a line feed or carriage return is not in the set.
  EXPECT_EQ(Text(SpaceCharsW()), u"\t\f ");
  EXPECT_EQ(AllCharsW().Count(), 65536);
}

TEST(ValueListsCharClasses, SpaceWordAndOperatorCharacters)
{
  struct TCase {
    char16_t Ch;
    bool Space, Word, Op;
  };
  // Each character falls into exactly one class, and the operators are what is neither space nor
  // word. So line feed, no-break space, NUL and letters outside ASCII count as operators, while
  // digits of other scripts are word characters.
  const std::vector<TCase> cases = {
      {u' ', true, false, false},   {u'\t', true, false, false},  {u'\f', true, false, false},
      {u'\n', false, false, true},  {u'\u00a0', false, false, true},
      {u'a', false, true, false},   {u'Z', false, true, false},   {u'_', false, true, false},
      {u'7', false, true, false},   {u'\u0663', false, true, false},  // Arabic-Indic three
      {u'\uff15', false, true, false},                                // fullwidth five
      {u'\u00e9', false, false, true}, {u'\u4e2d', false, false, true},
      {u'+', false, false, true},   {u'(', false, false, true},   {u'\0', false, false, true},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(VtIsSpaceCharW(c.Ch), c.Space) << static_cast<int>(c.Ch);
    EXPECT_EQ(VtIsWordCharW(c.Ch), c.Word) << static_cast<int>(c.Ch);
    EXPECT_EQ(VtIsOpCharW(c.Ch), c.Op) << static_cast<int>(c.Ch);
  }
}

}  // namespace
