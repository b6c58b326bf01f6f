/*
 * Checks a stopwatch that adds up the intervals between Start and Stop in Elapsed, in nanoseconds,
 * and the text form of such a time. An interval counts only once Stop has ended it, and Reset
 * clears the sum.
 */
#include "VtStopWatch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(StopWatch, OnlyCompletedIntervalsCount)
{
  TVtStopWatch watch;
  EXPECT_EQ(watch.ElapsedAsMilliseconds(), 0);
  watch.Start();
  EXPECT_TRUE(watch.Running);
  EXPECT_EQ(watch.ElapsedAsMilliseconds(), 0);  // started, never stopped
  watch.Stop();
  EXPECT_FALSE(watch.Running);
  std::int64_t first = watch.Elapsed;
  EXPECT_GE(first, 0);
  watch.Start();
  watch.Stop();
  // Not strictly greater, since two clock readings in a row may be equal.
  EXPECT_GE(watch.Elapsed, first);  // accumulates
  watch.Reset();
  EXPECT_EQ(watch.Elapsed, 0);
  EXPECT_FALSE(watch.Running);
}

TEST(StopWatch, StopWithoutStartAddsNothing)
{
  TVtStopWatch watch;
  watch.Stop();
  EXPECT_EQ(watch.Elapsed, 0);
  watch.Start();
  watch.Stop();
  std::int64_t once = watch.Elapsed;
  watch.Stop();  // a second Stop must not add the time since the last Start again
  EXPECT_EQ(watch.Elapsed, once);
}

TEST(StopWatch, ElapsedAsText)
{
  struct TCase {
    std::int64_t Ms;
    const char* Text;
  };
  // The part after the dot is the plain count of milliseconds, without leading zeros: 3'723'045 is
  // 1 h, 2 min, 3 s and 45 ms, which ends in ".45".
  const std::vector<TCase> cases = {
      {0, "0 days, 00:00:00.0"},
      {999, "0 days, 00:00:00.999"},
      {86'399'999, "0 days, 23:59:59.999"},
      {86'400'000, "1 days, 00:00:00.0"},
      {86'400'000 + 3'723'045, "1 days, 01:02:03.45"},
      {3 * 86'400'000LL + 45'296'007, "3 days, 12:34:56.7"},
      {400 * 86'400'000LL + 1, "400 days, 00:00:00.1"},
  };
  for (const TCase& c : cases) EXPECT_EQ(VtElapsedMillisecondsAsText(c.Ms), c.Text) << c.Ms;

  TVtStopWatch watch;
  // The extra 999'999 ns are less than a millisecond and are cut off, not rounded up.
  watch.Elapsed = (86'400'000LL + 61'500) * 1'000'000 + 999'999;  // a little over one day, in nanoseconds
  EXPECT_EQ(watch.ElapsedAsMilliseconds(), 86'461'500);
  EXPECT_EQ(watch.ElapsedAsText(), "1 days, 00:01:01.500");
}

}  // namespace
