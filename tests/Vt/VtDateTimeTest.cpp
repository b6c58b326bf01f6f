#include "VtDateTime.h"
#include "VtStrProcsConvert.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

struct TDateCase {
  int Year, Month, Day;
  double Value;
  int DOW;  // 1 = Sunday
};

TEST(DateTimeTest, EncodeAndDecodeDates)
{
  const std::vector<TDateCase> cases = {
      {1899, 12, 30, 0, 7},         {1900, 1, 1, 2, 2},        {1970, 1, 1, 25569, 5},
      {2024, 2, 29, 45351, 5},      {2000, 2, 29, 36585, 3},   {1601, 1, 1, -109205, 2},
      {1, 1, 1, -693593, 2},        {9999, 12, 31, 2958465, 6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeDate(c.Year, c.Month, c.Day), c.Value) << c.Year << "-" << c.Month << "-" << c.Day;
    int y, m, d, dow;
    EXPECT_EQ(DecodeDateFully(c.Value, y, m, d, dow), IsLeapYear(c.Year));
    EXPECT_EQ((std::vector<int>{y, m, d, dow}), (std::vector<int>{c.Year, c.Month, c.Day, c.DOW})) << c.Value;
  }
}

TEST(DateTimeTest, InvalidFieldsRaise)
{
  const std::vector<std::vector<int>> dates = {{2023, 2, 29}, {2024, 13, 1}, {2024, 0, 1}, {2024, 4, 31},
                                               {0, 1, 1},     {10000, 1, 1}, {1900, 2, 29}};
  for (const auto& d : dates) {
    TDateTime value;
    EXPECT_FALSE(TryEncodeDate(d[0], d[1], d[2], value)) << d[0] << "-" << d[1] << "-" << d[2];
    try {
      EncodeDate(d[0], d[1], d[2]);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "Invalid argument to date encode");
    }
  }
  const std::vector<std::vector<int>> times = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
  for (const auto& t : times) {
    TDateTime value;
    EXPECT_FALSE(TryEncodeTime(t[0], t[1], t[2], t[3], value));
    EXPECT_THROW(EncodeTime(t[0], t[1], t[2], t[3]), EConvertError);
  }
  EXPECT_EQ(EncodeTime(23, 59, 59, 999), 86'399'999.0 / 86'400'000.0);
  EXPECT_EQ(DaysInAMonth(2024, 2), 29);
  EXPECT_EQ(DaysInAMonth(2100, 2), 28);
  EXPECT_EQ(DaysInAMonth(2024, 13), 0);
}

TEST(DateTimeTest, NegativeValuesCountTheTimeForward)
{
  // -1.25 is 1899-12-29 06:00: the day backwards, the time of day forwards.
  const TTimeStamp stamp = DateTimeToTimeStamp(-1.25);
  EXPECT_EQ(stamp.Date, DateDelta - 1);
  EXPECT_EQ(stamp.Time, 6 * 3'600'000);
  int y, m, d, h, n, s, ms;
  DecodeDate(-1.25, y, m, d);
  DecodeTime(-1.25, h, n, s, ms);
  EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, ms}), (std::vector<int>{1899, 12, 29, 6, 0, 0, 0}));
  EXPECT_EQ(DateTimeToTimeStamp(0).Date, DateDelta);
  EXPECT_EQ(DateTimeToTimeStamp(EncodeDate(1, 1, 1)).Date, 1);
}

TEST(DateTimeTest, DecodingRoundsToTheMillisecond)
{
  const TDateTime almostMidnight = EncodeDate(2024, 2, 28) + 86'399'999.6 / 86'400'000.0;
  int y, m, d, h, n, s, ms;
  DecodeDate(almostMidnight, y, m, d);
  DecodeTime(almostMidnight, h, n, s, ms);
  EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, ms}), (std::vector<int>{2024, 2, 29, 0, 0, 0, 0}));
}

TFormatSettings TestSettings()
{
  TFormatSettings s = FormatSettingsEn();
  s.DateSeparator = "-";
  s.TimeSeparator = ".";
  s.ShortDateFormat = "dd/mm/yyyy";
  s.LongDateFormat = "dddd d mmmm yyyy";
  s.ShortTimeFormat = "hh:nn";
  s.LongTimeFormat = "h:nn:ss ampm";
  return s;
}

TEST(DateTimeTest, FormatPatterns)
{
  const TFormatSettings settings = TestSettings();
  const TDateTime morning = EncodeDate(2024, 3, 9) + EncodeTime(7, 5, 3, 42);
  const TDateTime evening = EncodeDate(2024, 11, 30) + EncodeTime(19, 45, 0, 7);
  const std::vector<std::tuple<const char*, TDateTime, const char*>> cases = {
      {"d dd ddd dddd", morning, "9 09 Sat Saturday"},
      {"m mm mmm mmmm", morning, "3 03 Mar March"},
      {"yy yyyy", morning, "24 2024"},
      {"h hh n nn s ss z zzz", morning, "7 07 5 05 3 03 42 042"},
      {"hh:mm", morning, "07.05"},                 // "m" after "h" is the minute
      {"YYYY/MM/DD", morning, "2024-03-09"},       // letters in any case; "/" is the date separator
      {"ddddd", morning, "09-03-2024"},
      {"dddddd", morning, "Saturday 9 March 2024"},
      {"t", evening, "19.45"},
      {"tt", evening, "7.45.00 PM"},
      {"tt", morning, "7.05.03 AM"},
      {"h am/pm", evening, "7 pm"},
      {"h AM/PM", morning, "7 AM"},
      {"hh ampm", EncodeTime(0, 30, 0, 0), "12 AM"},
      {"hh", EncodeTime(0, 30, 0, 0), "00"},
      {"'dd' \"mm\" d", morning, "dd mm 9"},     // quoted literals
      {"ddddd tt", evening, "30-11-2024 7.45.00 PM"},
      {"Q x", morning, "Q x"},
  };
  for (const auto& [format, value, expected] : cases) EXPECT_EQ(FormatDateTime(format, value, settings), expected) << format;
}

struct TParseCase {
  const char* Text;
  const char* ShortDateFormat;
  const char* DateSeparator;
  bool Ok;
  TDateTime Expected;
};

TEST(DateTimeTest, ParseByTheSettings)
{
  TFormatSettings settings = FormatSettingsEn();
  settings.TwoDigitYearCenturyWindow = 0;
  const double march9 = EncodeDate(2024, 3, 9);
  const double t1030 = EncodeTime(10, 30, 0, 0);
  const std::vector<TParseCase> cases = {
      {"3/9/2024", "m/d/yyyy", "/", true, march9},
      {"9.3.2024", "dd.mm.yyyy", ".", true, march9},
      {"2024-3-9", "yyyy-mm-dd", "-", true, march9},
      {" 3 / 9 / 2024 ", "m/d/yyyy", "/", true, march9},
      {"3/9/2024 10:30", "m/d/yyyy", "/", true, march9 + t1030},
      {"3/9/2024 10:30:15.250", "m/d/yyyy", "/", true, march9 + EncodeTime(10, 30, 15, 250)},
      {"3/9/2024 10:30 PM", "m/d/yyyy", "/", true, march9 + EncodeTime(22, 30, 0, 0)},
      {"3/9/2024 12:05 am", "m/d/yyyy", "/", true, march9 + EncodeTime(0, 5, 0, 0)},
      {"3/9/2024 PM 1:00", "m/d/yyyy", "/", true, march9 + EncodeTime(13, 0, 0, 0)},
      {"3/9/2024 10:30\u202FAM", "m/d/yyyy", "/", true, march9 + t1030},
      {"10:30", "m/d/yyyy", "/", true, t1030},
      {"12/29/1899 06:00", "m/d/yyyy", "/", true, -1.25},
      {"9 3 2024", "d m yyyy", " ", true, march9},
      {"2/29/2023", "m/d/yyyy", "/", false, 0},
      {"13/1/2024", "m/d/yyyy", "/", false, 0},
      {"3/9/2024 25:00", "m/d/yyyy", "/", false, 0},
      {"3/9/2024 13:00 PM", "m/d/yyyy", "/", false, 0},
      {"3/9/2024 x", "m/d/yyyy", "/", false, 0},
      {"3-9-2024", "m/d/yyyy", "/", false, 0},
      {"", "m/d/yyyy", "/", false, 0},
      {"3/9/12345678901", "m/d/yyyy", "/", false, 0},
  };
  for (const auto& c : cases) {
    settings.ShortDateFormat = c.ShortDateFormat;
    settings.DateSeparator = c.DateSeparator;
    TDateTime value = -7;
    EXPECT_EQ(TryStrToDateTime(c.Text, value, settings), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_NEAR(value, c.Expected, 1e-9) << c.Text;
    }
  }
}

TEST(DateTimeTest, TwoDigitAndMissingYears)
{
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int year = local.tm_year + 1900;

  TFormatSettings settings = FormatSettingsEn();
  settings.TwoDigitYearCenturyWindow = 0;  // the current century
  TDateTime value;
  ASSERT_TRUE(TryStrToDateTime("1/2/05", value, settings));
  EXPECT_EQ(value, EncodeDate(year / 100 * 100 + 5, 1, 2));
  ASSERT_TRUE(TryStrToDateTime("1/2", value, settings));
  EXPECT_EQ(value, EncodeDate(year, 1, 2));

  // A window of 80 years: two-digit years run from 80 years ago to 19 years ahead.
  settings.TwoDigitYearCenturyWindow = 80;
  const int past = (year - 80) % 100;
  const int ahead = (year + 19) % 100;
  ASSERT_TRUE(TryStrToDateTime("1/2/" + std::to_string(past), value, settings));
  EXPECT_EQ(value, EncodeDate(year - 80, 1, 2));
  ASSERT_TRUE(TryStrToDateTime("1/2/" + std::to_string(ahead), value, settings));
  EXPECT_EQ(value, EncodeDate(year + 19, 1, 2));
}

TEST(DateTimeTest, FormatAndParseRoundTrip)
{
  const TFormatSettings settings = TestSettings();
  const TDateTime value = EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0);
  TDateTime back;
  ASSERT_TRUE(TryStrToDateTime(FormatDateTime("ddddd tt", value, settings), back, settings));
  EXPECT_NEAR(back, value, 1e-9);
}

}  // namespace
