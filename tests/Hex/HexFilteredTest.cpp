// The display filter of hex sessions on real files: the rows shown for all,
// differences with context or same bytes, edits in filtered indexes, the
// rebuild while the alignment runs, difference navigation and MatchNext.
#include "HexTestSupport.h"

#include "HexFiltered.h"
#include "HexSessionState.h"
#include "VtMainThread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace {

const TFileShowConditions ShowDiffs{showLeftMod, showRightMod, showDiffMod};
const TFileShowConditions ShowSame{showNoMod};

// Size equal bytes with the bytes at Diffs changed on the right.
std::pair<TVtBytes, TVtBytes> PairWithDiffs(std::int64_t Size, const std::vector<std::int64_t>& Diffs)
{
  TVtBytes left(static_cast<std::size_t>(Size));
  for (std::size_t i = 0; i < left.size(); ++i) left[i] = static_cast<std::uint8_t>(i * 31 + i / 7);
  TVtBytes right = left;
  for (const std::int64_t d : Diffs) right[static_cast<std::size_t>(d)] ^= 0x5A;
  return {left, right};
}

class THexFilteredTest : public THexTest {
protected:
  std::unique_ptr<THexSession> Session;

  void Open(const TVtBytes& Left, const TVtBytes& Right, TFileShowConditions Filter, std::int32_t Context = 16)
  {
    Session = Create(File("left.bin", Left), File("right.bin", Right));
    Session->GetState().SetDisplayFilter(Filter);
    Session->GetState().SetContextCount(Context);
    ASSERT_EQ(Run(*Session), jcsSuccess);
  }
  THexFiltered& Filtered() const { return Session->GetFiltered(); }

  // The shown stretches as (first map row, last map row).
  std::vector<std::pair<std::int64_t, std::int64_t>> Stretches() const
  {
    std::vector<std::pair<std::int64_t, std::int64_t>> result;
    for (std::int64_t r = 0; r < Filtered().RangeCount(); ++r)
      result.emplace_back(Filtered().Ranges()[static_cast<std::size_t>(r)].MapIndex, Filtered().GetRangeStopMapIndex(r));
    return result;
  }

  // The filter built row by row over the map's first Rows rows.
  static std::vector<THexFilteredRange> FromScratch(const THexMap& Map, std::int64_t Rows, TFileShowConditions Filter,
                                                    std::int64_t Context)
  {
    const std::int64_t c = Filter == ShowDiffs ? Context : 0;
    std::vector<THexFilteredRange> list;
    std::int64_t count = 0, trail = 0, next = 0;
    for (std::int64_t k = 0; k < Rows; ++k) {
      if (Filter.Contains(FileModToShowCondition(Map.GetMod(k)))) trail = c + 1;
      if (trail <= 0) continue;
      for (std::int64_t row = std::max(next, k - c); row <= k; ++row) {
        if (list.empty() || list.back().MapIndex + (count - list.back().Index) != row) list.push_back({count, row});
        ++count;
      }
      next = k + 1;
      --trail;
    }
    return list;
  }
};

using TStretches = std::vector<std::pair<std::int64_t, std::int64_t>>;

// ---------------------------------------------------------------------------
// The shown rows

TEST_F(THexFilteredTest, DifferencesShowWithTheirContextAndHiddenRowsMakeGaps)
{
  struct TCase {
    const char* Name;
    std::vector<std::int64_t> Diffs;
    TFileShowConditions Filter;
    TStretches Shown;
    std::vector<std::int64_t> GapsBefore;  // filtered indexes with hidden rows just before
  } cases[] = {
      {"one difference shows 16 rows on each side", {100}, ShowDiffs, {{84, 116}}, {0, 33}},
      {"differences 20 rows apart share one stretch", {100, 120}, ShowDiffs, {{84, 136}}, {0, 53}},
      {"differences 40 rows apart make two stretches", {100, 140}, ShowDiffs, {{84, 116}, {124, 156}}, {0, 33, 66}},
      {"a difference in the first 16 rows shows context from row 0", {5}, ShowDiffs, {{0, 21}}, {22}},
      {"a difference at the end", {199}, ShowDiffs, {{183, 199}}, {0}},
      {"all rows", {100}, TFileShowConditions{showNoMod, showLeftMod, showRightMod, showDiffMod}, {{0, 199}}, {}},
      {"same bytes only", {100, 101}, ShowSame, {{0, 99}, {102, 199}}, {100}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto [left, right] = PairWithDiffs(200, c.Diffs);
    Open(left, right, c.Filter);
    const std::scoped_lock lock(Session->LockObject());
    EXPECT_EQ(Stretches(), c.Shown);
    std::int64_t count = 0;
    for (const auto& [first, last] : c.Shown) count += last - first + 1;
    EXPECT_EQ(Session->GetCount(), count);
    for (std::int64_t i = 0; i <= Session->GetCount(); ++i)
      EXPECT_EQ(Session->GetAfterGap(i), std::find(c.GapsBefore.begin(), c.GapsBefore.end(), i) != c.GapsBefore.end())
          << "index " << i;
    // Filtered and map indexes translate both ways.
    for (std::int64_t i = 0; i < Session->GetCount(); ++i) {
      std::int64_t back = -1;
      ASSERT_TRUE(Session->Find(Session->ToMapIndex(i), back));
      EXPECT_EQ(back, i);
    }
    EXPECT_EQ(Session->ToMapIndex(Session->GetCount()), c.Shown.back().second + 1);
    EXPECT_EQ(Session->Fetch(fsLeft, 0, Session->GetCount() - 1).size(), static_cast<std::size_t>(count));
  }
}

// Changing the filter or the context rebuilds the shown rows on the next
// tick without realigning; the rebuilt list equals one made from scratch.
TEST_F(THexFilteredTest, FilterAndContextChangesRebuildTheListOnTheNextTick)
{
  const auto [left, right] = PairWithDiffs(400, {50, 200, 260});
  Open(left, right, ShowDiffs);
  for (const std::int32_t context : {0, 3, 40, 16}) {
    Session->GetState().SetContextCount(context);
    EXPECT_FALSE(Session->GetMap().GetHasNeeds());
    Filtered().TimerTimer();
    const std::scoped_lock lock(Session->LockObject());
    EXPECT_EQ(Filtered().Ranges(), FromScratch(Session->GetMap(), Session->GetMapCount(), ShowDiffs, context))
        << "context " << context;
  }
  Session->GetState().SetDisplayFilter(ShowSame);
  Filtered().TimerTimer();
  EXPECT_EQ(Filtered().Ranges(), FromScratch(Session->GetMap(), Session->GetMapCount(), ShowSame, 0));
}

// The interval goes 250, 500, 1,000, 2,000, 4,000, 8,000 ms, ten ticks
// each, and stays at 8,000 ms.
TEST_F(THexFilteredTest, TheTimerIntervalReaches8000MsAfter50Ticks)
{
  const auto [left, right] = PairWithDiffs(100, {10});
  Open(left, right, ShowDiffs);
  Filtered().TimerEnable();
  std::vector<int> intervals;
  for (int tick = 1; tick <= 60; ++tick) {
    Filtered().TimerTimer();
    if (tick % 10 == 9 || tick % 10 == 0) intervals.push_back(Filtered().TimerInterval());
  }
  EXPECT_EQ(intervals, (std::vector<int>{250, 500, 500, 1000, 1000, 2000, 2000, 4000, 4000, 8000, 8000, 8000}));
  Filtered().TimerDisable();
  EXPECT_FALSE(Filtered().TimerEnabled());
  Filtered().TimerEnable();
  EXPECT_EQ(Filtered().TimerInterval(), 250);
  Filtered().TimerDisable();
}

// While a large pair aligns, each tick takes over the rows appended so far:
// at every tick the list equals a filter built from scratch over them.
TEST_F(THexFilteredTest, AtEveryTickWhileAligningTheListEqualsOneBuiltFromScratch)
{
  std::vector<std::int64_t> diffs;
  for (std::int64_t d = 1000; d < (std::int64_t{3} << 20); d += 997 + (d % 13) * 50) diffs.push_back(d);
  const auto [left, right] = PairWithDiffs(std::int64_t{3} << 20, diffs);
  Session = Create(File("left.bin", left), File("right.bin", right));
  Session->GetState().SetDisplayFilter(ShowDiffs);
  std::int64_t reported = 0;
  Session->OnCountChanged = {[](void* Data, void*, std::int64_t, std::int64_t Delta) {
                               *static_cast<std::int64_t*>(Data) += Delta;
                             },
                             &reported};
  Session->ProcessChanges();
  TJobContext* context = Session->ChangesContext();
  ASSERT_NE(context, nullptr);
  int ticks = 0, partial = 0;
  for (bool done = false; !done; ++ticks) {
    done = Session->GetMap().Aligned();
    // The load jobs hand over to the alignment through the main thread.
    VtProcessMainThreadCalls(1);
    Filtered().TimerTimer();
    const std::scoped_lock lock(Session->LockObject());
    ASSERT_EQ(Filtered().Ranges(), FromScratch(Session->GetMap(), Filtered().MapCount(), ShowDiffs, 16))
        << "tick " << ticks;
    ASSERT_EQ(reported, Filtered().Count());
    if (Filtered().MapCount() < static_cast<std::int64_t>(left.size())) ++partial;
  }
  context->WaitFor();
  EXPECT_EQ(Session->JobStatus(), jcsSuccess);
  EXPECT_EQ(Filtered().MapCount(), Session->GetMapCount());
  EXPECT_EQ(Filtered().Ranges(), FromScratch(Session->GetMap(), Session->GetMapCount(), ShowDiffs, 16));
  RecordProperty("ticks", ticks);
  RecordProperty("partial", partial);
}

// ---------------------------------------------------------------------------
// Edits in filtered indexes

// Rows an edit inserts or changes stay shown until the next rebuild, even
// when they no longer pass the filter; a deletion across hidden rows is one
// map deletion per shown stretch, all in one undo step.
TEST_F(THexFilteredTest, EditedRowsStayShownAndADeletionIsOnePerStretch)
{
  const auto [left, right] = PairWithDiffs(200, {100, 140});
  Open(left, right, ShowDiffs);
  const std::scoped_lock lock(Session->LockObject());
  ASSERT_EQ(Stretches(), (TStretches{{84, 116}, {124, 156}}));
  // The differing byte made equal: its row stays.
  std::int64_t diff = -1;
  ASSERT_TRUE(Session->Find(100, diff));
  Session->CopyToSide(fsRight, diff);
  EXPECT_EQ(Session->GetMod(diff), modNo);
  EXPECT_EQ(Stretches(), (TStretches{{84, 116}, {124, 156}}));
  // Bytes typed in: their rows are shown at once.
  Session->Insert(fsLeft, 2, TVtBytes{'x', 'y', 'z'});
  EXPECT_EQ(Stretches(), (TStretches{{84, 119}, {127, 159}}));
  EXPECT_EQ(Session->GetMod(2), modSigLeft);
  // Undo both; the rows follow.
  TVtEditStack& stack = Session->EditStack();
  ASSERT_TRUE(stack.GetSuccess(ekUndo));
  ASSERT_TRUE(stack.GetSuccess(ekUndo));
  EXPECT_EQ(Stretches(), (TStretches{{84, 116}, {124, 156}}));
  // A rebuild hides what no longer passes.
  Filtered().TimerTimer();
  EXPECT_EQ(Stretches(), (TStretches{{84, 116}, {124, 156}}));

  // The deletion drops the two undone groups and makes one of its own.
  ASSERT_EQ(stack.Index(), 0);
  Session->Delete(fsLeft, 0, Session->GetCount() - 1);
  EXPECT_EQ(stack.GroupCount(), 1);
  EXPECT_EQ(stack.ItemCount(), 2);
  // The hidden left bytes are kept; the shown ones are gone.
  TVtBytes kept(left.begin(), left.begin() + 84);
  kept.insert(kept.end(), left.begin() + 117, left.begin() + 124);
  kept.insert(kept.end(), left.begin() + 157, left.end());
  THexContent& con = *Session->GetCon(fsLeft);
  EXPECT_EQ(con.Fetch(0, con.Count() - 1), kept);
  ASSERT_TRUE(stack.GetSuccess(ekUndo));
  EXPECT_EQ(con.Fetch(0, con.Count() - 1), left);
}

// ---------------------------------------------------------------------------
// Navigation and matching

TEST_F(THexFilteredTest, DifferenceNavigationStepsBetweenStretches)
{
  const auto [left, right] = PairWithDiffs(200, {10, 11, 50, 120});
  struct TStep {
    bool Forward;
    std::int64_t From;  // map index, or -1
    bool Found;
    std::int64_t To;  // map index
  };
  const std::vector<TStep> steps{
      {true, -1, true, 10},  {true, 0, true, 10},    {true, 10, true, 50},  {true, 11, true, 50},
      {true, 50, true, 120}, {true, 120, false, 0},  {false, 120, true, 50}, {false, 50, true, 10},
      {false, 11, false, 0}, {false, -1, true, 120}, {false, 199, true, 120}, {false, 5, false, 0},
  };
  Open(left, right, TFileShowConditions{showNoMod, showLeftMod, showRightMod, showDiffMod});
  const std::scoped_lock lock(Session->LockObject());
  for (const TStep& step : steps) {
    SCOPED_TRACE((step.Forward ? "next from " : "previous from ") + std::to_string(step.From));
    std::int64_t index = step.From;
    EXPECT_EQ(Session->NextDiffItem(step.Forward, index), step.Found);
    if (step.Found) {
      EXPECT_EQ(Session->ToMapIndex(index), step.To);
    }
  }
  EXPECT_TRUE(Session->NextDiffItemExists(true, 50));
  EXPECT_FALSE(Session->NextDiffItemExists(true, 120));
  EXPECT_TRUE(Session->NextDiffItemExists(false, 50));
  EXPECT_FALSE(Session->NextDiffItemExists(false, 11));
  std::int64_t end = -1;
  ASSERT_TRUE(Filtered().NextDiffItem(&end, nullptr, -1));
  EXPECT_EQ(end, 11);

  // Showing only equal rows there is nothing to step to.
  Session->GetState().SetDisplayFilter(ShowSame);
  Filtered().TimerTimer();
  for (const bool forward : {true, false}) {
    std::int64_t index = 0;
    EXPECT_FALSE(Session->NextDiffItem(forward, index));
    EXPECT_EQ(index, 0);
  }
}

TEST_F(THexFilteredTest, MatchNextCoversShownItemsAndNeverSpansHiddenRows)
{
  // Two stretches around differences at 100 and 140; the rows between 117
  // and 123 are hidden.
  const auto [left, right] = PairWithDiffs(200, {100, 140});
  Open(left, right, ShowDiffs);
  {
  const std::scoped_lock lock(Session->LockObject());
  // A lambda captures no structured binding (C++20 as clang 14 reads it).
  const TVtBytes& leftBytes = left;
  const auto bytes = [&leftBytes](std::int64_t First, std::int64_t Count) {
    const TVtBytes& left = leftBytes;
    return TVtBytes(left.begin() + First, left.begin() + First + Count);
  };
  struct TCase {
    const char* Name;
    std::int64_t First, Last;
    TVtBytes Pattern;
    bool IgnoreCase;
    std::int64_t Covered;
  } cases[] = {
      {"inside a stretch", 0, 33, bytes(84, 5), false, 5},
      {"up to the stretch's last row", 28, 33, bytes(112, 5), false, 5},
      {"across the hidden rows", 30, 40, bytes(114, 6), false, 0},
      {"longer than First..Last", 0, 3, bytes(84, 5), false, 0},
      {"at the last item", 65, 66, bytes(156, 1), false, 1},
      {"a mismatch", 0, 33, {left[84], static_cast<std::uint8_t>(left[85] ^ 1)}, false, 0},
      {"First not below Last", 5, 5, bytes(89, 1), false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Session->MatchNext(fsLeft, c.First, c.Last, c.Pattern, c.IgnoreCase), c.Covered);
  }
  }
  // Letters fold only with IgnoreCase.
  const auto [text, other] = std::pair{TVtBytes{'a', 'B', 'c', '1'}, TVtBytes{'a', 'B', 'c', '1'}};
  Open(text, other, TFileShowConditions{showNoMod, showLeftMod, showRightMod, showDiffMod});
  const std::scoped_lock relock(Session->LockObject());
  EXPECT_EQ(Session->MatchNext(fsLeft, 0, 4, {'A', 'b', 'C', '1'}, true), 4);
  EXPECT_EQ(Session->MatchNext(fsLeft, 0, 4, {'A', 'b', 'C', '1'}, false), 0);
  EXPECT_EQ(Session->MatchNext(fsLeft, 0, 4, {'a', 'B', 'c', '!'}, true), 0);
}

}  // namespace
