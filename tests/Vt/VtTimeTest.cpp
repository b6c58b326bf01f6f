/*
 * Checks conversions of TVtTime, a count of days from 1899-12-30, to and from file times, calendar
 * fields, DOS and Unix times, digit strings and locale texts, along with the comparisons that
 * allow for tolerance, time zones and truncation. Many tables hold the exact expected number and
 * are run in both directions, so two errors that cancel out in a round trip still show. The value
 * 0 also stands for "no time", which is why several conversions answer 0 for input outside their
 * range and why 0 turns into an empty text. The Berlin fixture changes the time zone of the whole
 * process and has to put it back.
 */
#include "VtTime.h"
#include "VtStreams.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs a test in the Europe/Berlin zone and restores the zone afterwards.
class TimeInBerlinTest : public testing::Test {
protected:
  void SetUp() override
  {
    // Copied into a string because the pointer from getenv may not survive setenv. FSaved stays
    // empty if TZ was not set, so TearDown can tell that from a TZ set to an empty text.
    if (const char* tz = std::getenv("TZ")) FSaved = tz;
    setenv("TZ", "Europe/Berlin", 1);
    // Makes the C library read TZ again; without it, local time conversions may go on using the
    // former zone.
    tzset();
  }
  void TearDown() override
  {
    if (FSaved) setenv("TZ", FSaved->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

private:
  std::optional<std::string> FSaved;
};

// Before 1899-12-30 the day is negative and the time of day is subtracted from it: 1899-12-29
// 06:00 is -1 - 0.25 = -1.25, and 18:00 is -1.75, so the later time is the smaller number.
TVtTime At(int Y, int M, int D, int H = 0, int N = 0, int S = 0, int Ms = 0)
{
  return VtEncodeDateTime(Y, M, D, H, N, S, Ms);
}

struct TFileTimeCase {
  TVtTime Time;
  // Ticks of 100 nanoseconds since 1601-01-01, so 1 millisecond is 10,000. For 1970-01-01 that is
  // 134,774 days of 864,000,000,000 ticks each, or 116,444,736,000,000,000.
  std::int64_t FileTime;
  // Counted from Sunday as 0, so 1601-01-01, a Monday, has 1.
  int DayOfWeek;
};

TEST(TimeTest, FileTimesConvertBothWays)
{
  const std::vector<TFileTimeCase> cases = {
      {At(1601, 1, 1), 0, 1},
      {At(1601, 1, 1, 0, 0, 0, 1), 10'000, 1},
      {At(1899, 12, 29, 6), 94'352'472'000'000'000, 5},
      {At(1970, 1, 1), 116'444'736'000'000'000, 4},
      {At(2000, 2, 29, 23, 59, 59, 999), 125'963'423'999'990'000, 2},
      {At(2024, 2, 29, 12, 34, 56, 789), 133'536'836'967'890'000, 4},
      {At(3427, 9, 25, 22, 40, 30, 342), 576'460'752'303'420'000, 2},  // the last valid instant
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VtTimeToFILETIME(c.Time), c.FileTime) << VtTimeToDigitStr(c.Time);
    EXPECT_EQ(FILETIMEToVtTime(c.FileTime), c.Time) << c.FileTime;
    TSystemTime st;
    ASSERT_TRUE(FILETIMEToSystemTime(c.FileTime, st));
    EXPECT_EQ(st.DayOfWeek, c.DayOfWeek) << c.FileTime;
  }
  // Ticks below the millisecond are dropped.
  EXPECT_EQ(FILETIMEToVtTime(116'444'736'000'009'999), At(1970, 1, 1));
  // Out of range.
  EXPECT_EQ(FILETIMEToVtTime(-1), 0);
  // The limit itself is already out of range. One tick less is still valid and is cut to the whole
  // millisecond, 342.
  EXPECT_EQ(FILETIMEToVtTime(MaxFileTime), 0);
  EXPECT_EQ(FILETIMEToVtTime(MaxFileTime - 1), At(3427, 9, 25, 22, 40, 30, 342));
  TSystemTime st;
  EXPECT_FALSE(FILETIMEToSystemTime(MaxFileTime, st));
  // A time before 1601 gives 0, the same number as 1601-01-01 itself, so such a time does not
  // survive the way back.
  EXPECT_EQ(VtTimeToFILETIME(At(1600, 12, 31, 23, 59, 59)), 0);
}

TEST(TimeTest, SystemTimeFieldsAreChecked)
{
  struct TCase {
    // The third field is the day of the week and stands before the day of the month: {2024, 2, 0,
    // 29, ...} is 29 February 2024.
    TSystemTime ST;
    bool Ok;
  };
  // Years divisible by 100 are leap years only if 400 divides them too, so 29 February exists in
  // 2000 but not in 2100.
  const std::vector<TCase> cases = {
      {{2024, 2, 0, 29, 0, 0, 0, 0}, true},
      {{2023, 2, 0, 29, 0, 0, 0, 0}, false},
      {{2100, 2, 0, 29, 0, 0, 0, 0}, false},
      {{2000, 2, 0, 29, 0, 0, 0, 0}, true},
      {{2024, 13, 0, 1, 0, 0, 0, 0}, false},
      {{2024, 0, 0, 1, 0, 0, 0, 0}, false},
      {{2024, 4, 0, 31, 0, 0, 0, 0}, false},
      {{2024, 4, 0, 0, 0, 0, 0, 0}, false},
      {{1600, 12, 0, 31, 0, 0, 0, 0}, false},
      {{1601, 1, 0, 1, 0, 0, 0, 0}, true},
      {{2024, 1, 0, 1, 24, 0, 0, 0}, false},
      {{2024, 1, 0, 1, 0, 60, 0, 0}, false},
      {{2024, 1, 0, 1, 0, 0, 60, 0}, false},
      {{2024, 1, 0, 1, 0, 0, 0, 1000}, false},
      {{30827, 12, 0, 31, 23, 59, 59, 999}, true},
      {{30828, 1, 0, 1, 0, 0, 0, 0}, false},  // beyond 63 bits of ticks
  };
  for (const auto& c : cases) {
    // Starts at -1, so a 0 after a rejected row proves that the function has written the result
    // even though it failed.
    std::int64_t f = -1;
    EXPECT_EQ(SystemTimeToFILETIME(c.ST, f), c.Ok) << c.ST.Year << "-" << c.ST.Month << "-" << c.ST.Day;
    if (!c.Ok) {
      EXPECT_EQ(f, 0);
    }
  }
  // The day of week is ignored on the way in and computed on the way out.
  std::int64_t f;
  // The 6 claims a Saturday for 1 May 2024, to show that a wrong weekday does no harm.
  ASSERT_TRUE(SystemTimeToFILETIME({2024, 5, 6, 1, 13, 14, 15, 16}, f));
  TSystemTime back;
  ASSERT_TRUE(FILETIMEToSystemTime(f, back));
  EXPECT_EQ(back.DayOfWeek, 3);  // a Wednesday
  EXPECT_EQ(SystemTimeToVtTime(back), At(2024, 5, 1, 13, 14, 15, 16));
  EXPECT_EQ(VtTimeToSystemTime(At(2024, 5, 1, 13, 14, 15, 16)).DayOfWeek, 3);
  // Before 1899-12-30 the time of day is subtracted.
  EXPECT_EQ(SystemTimeToDateTime({1899, 12, 0, 29, 6, 0, 0, 0}), -1.25);
  // The same impossible date only makes SystemTimeToFILETIME answer false, but this conversion
  // throws.
  EXPECT_THROW(SystemTimeToDateTime({2023, 2, 0, 29, 0, 0, 0, 0}), EConvertError);
}

TEST(TimeTest, DosTimes)
{
  // From the top bit down: 7 bits for the years since 1980, 4 for the month, 5 for the day, 5 for
  // the hour, 6 for the minute and 5 for half the seconds. 16 seconds are thus stored as 8.
  const std::vector<std::pair<TVtTime, std::uint32_t>> cases = {
      {At(1980, 1, 1), 0x0021'0000},
      {At(2024, 2, 29, 13, 14, 16), (44u << 25) | (2u << 21) | (29u << 16) | (13u << 11) | (14u << 5) | 8u},
      {At(2107, 12, 31, 23, 59, 58), (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u},
  };
  for (const auto& [time, dos] : cases) {
    EXPECT_EQ(VtTimeToDOSDateTime(time), dos) << VtTimeToDigitStr(time);
    EXPECT_EQ(DOSDateTimeToVtTime(dos), time) << dos;
  }
  // Seconds keep only even values: 17.9 is stored as 8 and comes back as 16.
  EXPECT_EQ(DOSDateTimeToVtTime(VtTimeToDOSDateTime(At(2024, 2, 29, 13, 14, 17, 900))), At(2024, 2, 29, 13, 14, 16));
  // Seven bits of years reach from 1980 to 2107; times on either side give 0.
  EXPECT_EQ(VtTimeToDOSDateTime(At(1979, 12, 31, 23, 59, 59)), 0u);
  EXPECT_EQ(VtTimeToDOSDateTime(At(2108, 1, 1)), 0u);
  // A plain 0 is read as "no time", although its month 0 would otherwise be an error, as in the
  // next line.
  EXPECT_EQ(DOSDateTimeToVtTime(0), 0);
  EXPECT_THROW(DOSDateTimeToVtTime(0x0001'0000), EConvertError);        // month 0
  EXPECT_THROW(DOSDateTimeToVtTime(0x0021'0000 | 30u), EConvertError);  // 60 seconds
}

TEST(TimeTest, UnixTimes)
{
  // The row for 2038 is one second past the largest signed 32-bit number, so the result has to be
  // 64 bits wide.
  const std::vector<std::pair<TVtTime, std::int64_t>> cases = {
      {At(1970, 1, 1), 0},
      {At(1969, 12, 31), -86'400},
      {At(2024, 2, 29, 12, 34, 56), 1'709'210'096},
      {At(2038, 1, 19, 3, 14, 8), 2'147'483'648},
      {At(1900, 3, 1), -2'203'891'200},
  };
  for (const auto& [time, unix] : cases) {
    EXPECT_EQ(VtTimeToUnixTime(time), unix) << VtTimeToDigitStr(time);
    // Most seconds are no exact fraction of a day in a double, hence the tolerance; 1e-10 days are
    // less than 9 microseconds.
    EXPECT_NEAR(UnixTimeToVtTime(unix), time, 1e-10) << unix;
  }
  // Every second of a day survives the trip through the day count.
  for (std::int64_t n = 1'709'164'800; n < 1'709'164'800 + 86'400; ++n) ASSERT_EQ(VtTimeToUnixTime(UnixTimeToVtTime(n)), n);
  // Fractions are truncated toward zero.
  EXPECT_EQ(VtTimeToUnixTime(UnixDateDelta + 1.5 / SecsPerDay), 1);
  // 1.5 seconds before the start of 1970 become -1; rounding down would give -2.
  EXPECT_EQ(VtTimeToUnixTime(UnixDateDelta - 1.5 / SecsPerDay), -1);
  const timeval tv = VtTimeToTimeval(At(2024, 2, 29, 12, 34, 56, 500));
  EXPECT_EQ(tv.tv_sec, 1'709'210'096);
  // The 500 milliseconds of the input are dropped and do not turn into microseconds.
  EXPECT_EQ(tv.tv_usec, 0);
}

TEST_F(TimeInBerlinTest, FileDatesUseTheLocalZone)
{
  // The times are local: noon on 15 January is 11:00 UTC, while noon on 1 July is 10:00 UTC. 03:30
  // on 31 March lies just after the clocks went from 02:00 to 03:00, so it is 01:30 UTC.
  const std::vector<std::pair<TVtTime, std::int32_t>> cases = {
      {At(2024, 1, 15, 12), 1'705'316'400},  // CET, UTC+1
      {At(2024, 7, 1, 12), 1'719'828'000},   // CEST, UTC+2
      {At(2024, 3, 31, 3, 30), 1'711'848'600},
      {At(1970, 1, 1, 1), 0 + 0},
  };
  for (const auto& [time, seconds] : cases) {
    EXPECT_EQ(VtTimeToFileDate(time), seconds) << VtTimeToDigitStr(time);
    // 01:00 on 1970-01-01 in Berlin is second 0, which FileDateToVtTime reads as "no time", so
    // this row works in one direction only.
    if (seconds != 0) {
      EXPECT_EQ(FileDateToVtTime(seconds), time) << seconds;
    }
  }
  EXPECT_EQ(FileDateToVtTime(0), 0);
  EXPECT_EQ(VtTimeToNSDate(At(2024, 7, 1, 12)), 1'719'828'000'000.0);
  // Out of the 32-bit range: held at its ends.
  EXPECT_EQ(VtTimeToFileDate(At(2100, 1, 1)), 2'147'483'647);
  // Milliseconds since 1970 in a double, so the year 2100 is not held at the 32-bit limit as it is
  // for a file date.
  EXPECT_EQ(VtTimeToNSDate(At(2100, 1, 1)), 4'102'441'200'000.0);
  // The offset belongs to the moment the test runs, so one hour and two hours are both right.
  const double offset = OffsetFromUTC();
  EXPECT_TRUE(offset == 1.0 / 24 || offset == 2.0 / 24) << offset;
  EXPECT_EQ(VtUTCToLocalTime(VtLocalTimeToUTC(At(2024, 1, 1, 10))), At(2024, 1, 1, 10));
  // That present offset is applied even to a January date: run in summer, the conversion takes off
  // two hours, not one.
  EXPECT_EQ(VtLocalTimeToUTC(At(2024, 1, 1, 10)), At(2024, 1, 1, 10) - offset);
}

TEST(TimeTest, SecondsDifferenceCutsMilliseconds)
{
  // Both times are cut to whole seconds before they are subtracted. 0.999 becomes 0, so the
  // distance to 1.000 is 1 second although only a millisecond has passed.
  EXPECT_EQ(VtSecondsDifference(At(2024, 1, 1, 10, 0, 0, 999), At(2024, 1, 1, 10, 0, 1)), 1);
  EXPECT_EQ(VtSecondsDifference(At(2024, 1, 1, 10, 0, 0, 1), At(2024, 1, 1, 10, 0, 0, 999)), 0);
  EXPECT_EQ(VtSecondsDifference(At(2024, 1, 1, 12, 0, 0, 900), At(2024, 1, 1, 12, 0, 1, 100)), 1);
  // The later time comes first here and the result is still positive, so the order of the
  // arguments does not matter.
  EXPECT_EQ(VtSecondsDifference(At(2024, 1, 2), At(2023, 12, 31, 23, 59, 59)), 86'401);
  EXPECT_EQ(CompareVtTime(At(2024, 1, 1, 10, 0, 0, 1), At(2024, 1, 1, 10, 0, 0, 999)), 0);
  EXPECT_EQ(CompareVtTime(At(2024, 1, 1, 10), At(2024, 1, 1, 10, 0, 1)), -1);
  EXPECT_EQ(CompareVtTime(At(2024, 1, 1, 10, 0, 1), At(2024, 1, 1, 10)), 1);
  // Before 1899-12-30 the order is the calendar's, not that of the numbers.
  EXPECT_EQ(CompareVtTime(At(1899, 12, 29, 18), At(1899, 12, 29, 6)), 1);
  // Milliseconds do count here, unlike in VtSecondsDifference.
  EXPECT_FLOAT_EQ(VtElapsedSeconds(At(2024, 1, 1, 10), At(2024, 1, 1, 10, 0, 1, 500)), 1.5f);
  EXPECT_FLOAT_EQ(VtElapsedSeconds(At(2024, 1, 1, 10), At(2024, 1, 2, 10, 0, 0, 250)), 86'400.25f);
  EXPECT_EQ(VtDummyTime(), At(1996, 6, 26, 9, 15, 30));
  // Midnight means the whole first second of the day, so 00:00:00.999 still belongs to it.
  EXPECT_TRUE(IsMidnight(At(2024, 1, 1, 0, 0, 0, 999)));
  EXPECT_FALSE(IsMidnight(At(2024, 1, 1, 0, 0, 1)));
  EXPECT_TRUE(IsMidnight(At(1899, 12, 29)));
  // Passes over 29 February of the leap year and keeps the time of day.
  EXPECT_EQ(VtIncDay(At(2024, 2, 28, 5), 2), At(2024, 3, 1, 5));
  EXPECT_TRUE(IsNilTime(0));
}

struct TCompareCase {
  TVtTime T1;
  TVtTime T2;
  // ctTrunc1 says that T1 may have lost its time of day or its seconds, ctTrunc2 says the same of
  // T2. 13:14 as T1 therefore equals 13:14:59 under ctTrunc1, but is earlier under ctTrunc2.
  TCompareVtTimeOptions Options;
  // In seconds, and inclusive: a difference of 2 passes with a tolerance of 2.
  int Tolerance;
  // -1 if T1 is earlier, 1 if it is later, 0 if the two count as equal.
  int Expected;
};

TEST(TimeTest, CompareTimestamps)
{
  const TVtTime base = At(2024, 5, 1, 13, 14, 15);
  const TVtTime hourLater = At(2024, 5, 1, 14, 14, 15);
  // Under ctIgnoreDST the tolerance also applies around one hour, in either direction: 13:14:15
  // against 14:14:17 is 3602 seconds, 2 off the hour, so a tolerance of 2 makes them equal.
  // ctIgnoreTZ does this for other whole hours as well, but only while the difference stays below
  // 24 hours.
  const std::vector<TCompareCase> cases = {
      // No time on either side.
      {0, base, {}, 0, 0},
      {base, 0, {ctTrunc1}, 0, 0},
      // Tolerance.
      {base, At(2024, 5, 1, 13, 14, 17), {}, 2, 0},
      {base, At(2024, 5, 1, 13, 14, 18), {}, 2, -1},
      {At(2024, 5, 1, 13, 14, 18), base, {}, 2, 1},
      // Exactly one hour.
      {base, hourLater, {}, 0, -1},
      {hourLater, base, {}, 0, 1},
      {base, hourLater, {ctIgnoreDST}, 0, 0},
      {base, hourLater, {ctIgnoreTZ}, 0, 0},
      {base, At(2024, 5, 1, 14, 14, 17), {ctIgnoreDST}, 2, 0},
      {base, At(2024, 5, 1, 14, 14, 18), {ctIgnoreDST}, 2, -1},
      {base, At(2024, 5, 1, 12, 14, 13), {ctIgnoreDST}, 2, 0},
      {base, At(2024, 5, 1, 15, 14, 15), {ctIgnoreDST}, 0, -1},  // two hours are not a DST shift
      // Time zones: near whole hours below a day.
      {base, At(2024, 5, 1, 15, 14, 17), {ctIgnoreTZ}, 2, 0},
      {base, At(2024, 5, 1, 15, 14, 17), {ctIgnoreTZ}, 1, -1},
      {base, At(2024, 5, 1, 15, 14, 13), {ctIgnoreTZ}, 2, 0},  // just under the hour
      {base, At(2024, 5, 2, 13, 14, 13), {ctIgnoreTZ}, 2, 0},  // just under 24 hours
      {base, At(2024, 5, 2, 13, 14, 15), {ctIgnoreTZ}, 0, -1}, // 24 hours
      {base, At(2024, 5, 2, 14, 14, 15), {ctIgnoreTZ}, 0, -1}, // 25 hours
      {base, At(2024, 5, 1, 13, 44, 15), {ctIgnoreTZ}, 1800, 0},
      // Truncation: date only, or whole minutes.
      {At(2024, 5, 1), base, {ctTrunc1}, 0, 0},
      {At(2024, 5, 1), base, {ctTrunc2}, 0, -1},
      {base, At(2024, 5, 1), {ctTrunc2}, 0, 0},
      {At(2024, 5, 1, 0, 0, 0, 500), base, {ctTrunc1}, 0, 0},  // milliseconds ignored
      {At(2024, 5, 1, 13, 14), At(2024, 5, 1, 13, 14, 59), {ctTrunc1}, 0, 0},
      {At(2024, 5, 1, 13, 14), At(2024, 5, 1, 13, 14, 59), {ctTrunc2}, 0, -1},
      {At(2024, 5, 1, 13, 14, 59), At(2024, 5, 1, 13, 14), {ctTrunc2}, 0, 0},
      {At(2024, 5, 1, 13, 15), At(2024, 5, 1, 13, 14, 59), {ctTrunc1}, 0, 1},
      {At(2024, 5, 1, 13, 15), At(2024, 5, 1, 13, 14, 59), {ctTrunc1}, 1, 0},
      {At(2024, 5, 2), At(2024, 5, 1, 13, 14, 15), {ctTrunc1}, 0, 1},  // the next day is no truncation
      {At(2024, 5, 1), At(2024, 4, 30, 23, 59, 59), {ctTrunc1, ctTrunc2}, 0, 1},
      {At(2024, 5, 1), At(2024, 5, 2, 0, 0, 1), {ctTrunc1}, 0, -1},  // a day or more apart
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // The rows have no names, so the index tells which one failed.
    EXPECT_EQ(CompareVtTimestamps(c.T1, c.T2, c.Options, c.Tolerance), c.Expected) << "case " << i;
  }
}

TEST(TimeTest, DigitStrings)
{
  const std::vector<std::pair<TVtTime, const char*>> cases = {
      {At(2024, 3, 9, 7, 5), "2024-03-09 07:05:00"},
      {At(2024, 2, 29, 23, 59, 59), "2024-02-29 23:59:59"},
      {At(1899, 12, 29, 6), "1899-12-29 06:00:00"},
      {At(1, 1, 1, 0, 0, 1), "0001-01-01 00:00:01"},
  };
  for (const auto& [time, text] : cases) {
    EXPECT_EQ(DateTimeToDigitStr(time), text);
    EXPECT_EQ(DateTimeOfDigitStr(text), time) << text;
    EXPECT_TRUE(IsDateTimeDigitStr(text)) << text;
  }
  EXPECT_EQ(VtTimeToDigitStr(At(2024, 3, 9, 7, 5, 0, 999)), "2024-03-09 07:05:00");
  EXPECT_EQ(DateTimeToDigitStr(0), "");
  // Text that cannot be read gives 0 and does not throw; the calendar is checked too, so 29
  // February 2023 is refused.
  for (const char* bad : {"", "2024-13-01 00:00:00", "2023-02-29 00:00:00", "2024-01-01", "2024-01-01 24:00:00",
                          "2024-01-01 00:60:00", "abcd-01-01 00:00:00", "2024-01-01 00:00:0x"})
    EXPECT_EQ(DateTimeOfDigitStr(bad), 0) << bad;
  // The characters between the fields are not checked when reading.
  EXPECT_EQ(VtTimeOfDigitStr("2024/03/09T07:05:00"), At(2024, 3, 9, 7, 5));
  // This check is stricter than the reader and insists on the separators and on the exact length.
  // The text with a leading blank does have 19 characters, so the place of each digit matters as
  // well.
  for (const char* notDigits : {"2024-01-01T00:00:00", "2024-01-01 00:00", "2024-01-01 00:00:000", "2024-1-01 00:00:00",
                                " 2024-01-01 00:00:0", "2024-01-01 00-00-00"})
    EXPECT_FALSE(IsDateTimeDigitStr(notDigits)) << notDigits;
}

TEST(TimeTest, StreamedAsFileTime)
{
  TMemoryStream stream;
  const TVtTime time = At(1970, 1, 1, 0, 0, 0, 1);
  VtWriteTime(stream, time);
  ASSERT_EQ(stream.Size(), 8);
  const auto* bytes = static_cast<const std::uint8_t*>(stream.Memory());
  // 116444736000010000 = 0x019DB1DED53EA710, little-endian.
  EXPECT_EQ((std::vector<std::uint8_t>(bytes, bytes + 8)),
            (std::vector<std::uint8_t>{0x10, 0xA7, 0x3E, 0xD5, 0xDE, 0xB1, 0x9D, 0x01}));
  VtWriteTime(stream, At(1500, 1, 1));  // before 1601: written as 0, read as 1601-01-01
  // The writes left the position at the end, so reading has to start over.
  stream.SetPosition(0);
  EXPECT_EQ(VtReadTime(stream), time);
  EXPECT_EQ(VtReadTime(stream), At(1601, 1, 1));
  // Both times of 8 bytes have been read; a third read must throw and not pass off the end of the
  // stream as "no time".
  EXPECT_THROW(VtReadTime(stream), EReadError);
}

TEST(TimeTest, LocaleTexts)
{
  const TVtTime date = At(2024, 3, 9, 14, 5, 30);
  EXPECT_EQ(DateTimeToStrEx(0), "");
  EXPECT_EQ(VtDateToStr(0), "");
  EXPECT_EQ(VtDateToLocaleStr(0, dsAutoDate, tsShortTime), "");
  EXPECT_FALSE(VtDateTimeToStr(date).empty());
  EXPECT_EQ(StrToVtDateTime("no date"), 0);

  // VtDate carries no time of day, so adding 0.5 gives noon today, and taking off 1/1440 of a day
  // gives 23:59 yesterday.
  const TVtTime today = VtDate();
  // The text between date and time depends on the locale, so the expected string is built from the
  // same setting.
  const std::string separator = DefaultFormatSettings().ListSeparator + " ";
  EXPECT_EQ(VtDateToLocaleStr(today + 0.5, dsAutoDate, tsNoTime), "Today");
  EXPECT_EQ(VtDateToLocaleStr(today - 1.0 / 1440, dsAutoDate, tsNoTime), "Yesterday");
  EXPECT_EQ(VtDateToLocaleStr(today - 1.0 / 1440, dsAutoDate, tsShortTime),
            "Yesterday" + separator + VtDateToLocaleStr(today - 1.0 / 1440, dsNoDate, tsShortTime));
  // Only today and yesterday are replaced by a word. Tomorrow, and below it the day before
  // yesterday, come out as under dsMediumDate.
  EXPECT_EQ(VtDateToLocaleStr(today + 1, dsAutoDate, tsNoTime), VtDateToLocaleStr(today + 1, dsMediumDate, tsNoTime));
  EXPECT_EQ(VtDateToLocaleStr(today - 2, dsAutoDate, tsShortTime),
            VtDateToLocaleStr(today - 2, dsMediumDate, tsShortTime));
  EXPECT_FALSE(VtDateToLocaleStr(date, dsReallyLongDate, tsNoTime).empty());
  EXPECT_EQ(VtDateToLocaleStr(date, dsNoDate, tsNoTime), "");
}

TEST(TimeTest, LocaleTextsOnManyThreads)
{
  const TVtTime date = At(2024, 3, 9, 14, 5, 30);
  // Made before any thread starts, as the reference for the 1,600 calls that eight threads then
  // make at once; state shared between the calls would show as a differing text.
  const std::string expected = VtDateToLocaleStr(date, dsMediumDate, tsMediumTime);
  ASSERT_FALSE(expected.empty());
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        if (VtDateToLocaleStr(date, dsMediumDate, tsMediumTime) != expected) ++mismatches;
    });
  // All threads have to end before the count is read and before the locals they refer to go away.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
