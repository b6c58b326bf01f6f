#include "VtFormat.h"
#include "UnixFormat.h"
#include "VtStrProcsConvert.h"
#include "VtSysUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Format over a run-time list of arguments (the tables below hold at most four).
std::string FormatList(const TFormatSettings& Settings, std::string_view Fmt, const std::vector<TVtFormatArg>& A)
{
  switch (A.size()) {
    case 0: return Format(Settings, Fmt, {});
    case 1: return Format(Settings, Fmt, {A[0]});
    case 2: return Format(Settings, Fmt, {A[0], A[1]});
    case 3: return Format(Settings, Fmt, {A[0], A[1], A[2]});
    default: return Format(Settings, Fmt, {A[0], A[1], A[2], A[3]});
  }
}

struct TFormatCase {
  const char* Fmt;
  std::vector<TVtFormatArg> Args;
  const char* Expected;
};

TEST(FormatSpecifiers, IntegersTextsIndexesWidthsAndPrecisions)
{
  // An argument keeps a view of its text, so the string must outlive the table.
  const std::string stdText = "std";
  const std::vector<TFormatCase> cases = {
      {"plain text", {}, "plain text"},
      {"100%% done", {}, "100% done"},
      {"%d", {42}, "42"},
      {"%D", {42}, "42"},
      {"%d", {-5}, "-5"},
      {"%d", {std::numeric_limits<std::int64_t>::min()}, "-9223372036854775808"},
      {"%d", {std::numeric_limits<std::uint64_t>::max()}, "18446744073709551615"},
      {"%5d|", {42}, "   42|"},
      {"%-5d|", {42}, "42   |"},
      {"%05d", {42}, "   42"},  // no zero flag: "05" is the width
      {"%.4d", {-12}, "-0012"},
      {"%6.4d", {-12}, " -0012"},
      {"%u", {-1}, "4294967295"},  // a 32-bit value reads as unsigned 32-bit
      {"%u", {std::int64_t(-1)}, "18446744073709551615"},
      {"%x", {255}, "FF"},
      {"%.4x", {255}, "00FF"},
      {"%x", {-1}, "FFFFFFFF"},
      {"%x", {std::int16_t(-1)}, "FFFFFFFF"},
      {"%s", {"abc"}, "abc"},
      {"%s", {stdText}, "std"},
      {"%s", {std::string_view("view")}, "view"},
      {"[%s]", {static_cast<const char*>(nullptr)}, "[]"},
      {"%.2s", {"abcdef"}, "ab"},
      {"%5s|", {"\xC3\xA4" "b"}, "   \xC3\xA4" "b|"},  // width counts characters
      {"%.1s", {"\xC3\xA4" "b"}, "\xC3\xA4"},          // precision never splits a character
      {"%-4s|%3s", {"ab", "c"}, "ab  |  c"},
      {"%0:s-%1:s-%0:s", {"a", "b"}, "a-b-a"},
      {"%1:s %s", {"a", "b", "c"}, "b c"},  // an index moves the pointer for what follows
      {"%2:s %0:s %s", {"a", "b", "c"}, "c a b"},
      {"%*d|", {4, 7}, "   7|"},
      {"%-*d|", {3, 7}, "7  |"},
      {"%.*s", {2, "abc"}, "ab"},
      {"%*.*f", {6, 1, 2.25}, "   2.3"},
      {"%*:s", {1, "x"}, "x"},  // the index itself from an argument
      {"%0:d minutes, %1:d seconds", {59, 59}, "59 minutes, 59 seconds"},
      {"%d %s", {1, "x", "unused"}, "1 x"},
  };
  for (const TFormatCase& c : cases)
    EXPECT_EQ(FormatList(FormatSettingsEn(), c.Fmt, c.Args), c.Expected) << c.Fmt;
}

TEST(FormatSpecifiers, FloatingPoint)
{
  double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const std::vector<TFormatCase> cases = {
      {"%f", {1.5}, "1.50"},
      {"%.0f", {2.5}, "3"},      // half away from zero
      {"%.2f", {1.125}, "1.13"},
      {"%.1f", {0.15}, "0.2"},   // rounds the digits the value reads as
      {"%.2f", {-0.001}, "0.00"},  // no sign on a value that rounds to zero
      {"%.2f", {-1.005}, "-1.01"},
      {"%.3f", {1e20}, "100000000000000000000.000"},
      {"%f", {static_cast<float>(0.5)}, "0.50"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%.0n", {-999.5}, "-1,000"},
      {"%n", {12.0}, "12.00"},
      {"%e", {1234.5}, "1.23450000000000E+003"},
      {"%.3e", {0.000123456}, "1.23E-004"},
      {"%.1e", {-9.96}, "-1E+001"},
      {"%e", {0.0}, "0.00000000000000E+000"},
      {"%g", {0.1 + 0.2}, "0.3"},
      {"%g", {100.0}, "100"},
      {"%g", {1e20}, "1E020"},
      {"%g", {1.5e-10}, "1.5E-010"},
      {"%.3g", {1234.5}, "1.23E003"},
      {"%g", {0.0001}, "0.0001"},
      {"%m", {3.0}, "$3.00"},
      {"%m", {-1234.5}, "($1,234.50)"},
      {"%.0m", {7.5}, "$8"},
      {"%f|%g|%e", {nan, inf, -inf}, "NAN|INF|-INF"},
      {"%8.2f|", {-3.14159}, "   -3.14|"},
  };
  for (const TFormatCase& c : cases)
    EXPECT_EQ(FormatList(FormatSettingsEn(), c.Fmt, c.Args), c.Expected) << c.Fmt;
}

TEST(FormatSpecifiers, PointerIsFixedWidthUpperHex)
{
  int value = 0;
  std::string text = Format(FormatSettingsEn(), "%p", {static_cast<const void*>(&value)});
  ASSERT_EQ(text.size(), 2 * sizeof(void*));
  EXPECT_EQ(std::stoull(text, nullptr, 16), reinterpret_cast<std::uintptr_t>(&value));
  EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
  EXPECT_EQ(Format(FormatSettingsEn(), "%p", {static_cast<const void*>(nullptr)}), std::string(2 * sizeof(void*), '0'));
}

TEST(FormatSpecifiers, BadFormatsAndMismatchedArgumentsRaise)
{
  const std::vector<TFormatCase> cases = {
      {"%d", {}, nullptr},             // missing argument
      {"%d %d", {1}, nullptr},
      {"%2:d", {1, 2}, nullptr},       // index past the arguments
      {"%d", {"x"}, nullptr},          // text for a number
      {"%d", {1.5}, nullptr},          // float for an integer
      {"%f", {1}, nullptr},            // integer for a float
      {"%s", {1}, nullptr},            // number for a text
      {"%p", {1}, nullptr},
      {"%x", {"1"}, nullptr},
      {"%*d", {"x", 1}, nullptr},      // width argument that is not an integer
      {"abc%", {}, nullptr},           // "%" at the end
      {"%5", {1}, nullptr},            // no type
      {"%q", {1}, nullptr},            // unknown type
      {"%-", {1}, nullptr},
      {"%99999999999d", {1}, nullptr},  // width beyond int
  };
  for (const TFormatCase& c : cases)
    EXPECT_THROW(FormatList(FormatSettingsEn(), c.Fmt, c.Args), EConvertError) << c.Fmt;

  EXPECT_THAT([&] { Format("%d", {"x"}); },
              ThrowsMessage<EConvertError>(StrEq("Format '%d' invalid or incompatible with argument")));
}

TEST(FormatSettings, SeparatorsComeFromTheSettings)
{
  TFormatSettings german = FormatSettingsEn();
  german.DecimalSeparator = ",";
  german.ThousandSeparator = ".";
  german.CurrencyString = "\xE2\x82\xAC";  // euro sign
  german.CurrencyFormat = 3;
  german.NegCurrFormat = 8;
  EXPECT_EQ(Format(german, "%n|%.1f|%g|%e", {1234567.891, 2.25, 0.5, 1.5}),
            "1.234.567,89|2,3|0,5|1,50000000000000E+000");
  EXPECT_EQ(Format(german, "%m|%m", {1234.5, -2.0}), "1.234,50 \xE2\x82\xAC|-2,00 \xE2\x82\xAC");
  // A separator of several bytes (a narrow no-break space) is written whole.
  TFormatSettings french = german;
  french.ThousandSeparator = "\xE2\x80\xAF";
  EXPECT_EQ(Format(french, "%.0n", {1234567.0}), "1\xE2\x80\xAF" "234\xE2\x80\xAF" "567");
}

TEST(FormatSettings, DefaultSettingsAreTheUsersLocale)
{
  const TFormatSettings& settings = DefaultFormatSettings();
  EXPECT_FALSE(settings.DecimalSeparator.empty());
  EXPECT_EQ(&settings, &DefaultFormatSettings());
  TFormatSettings expected = FormatSettingsEn();
  GetNSFormatSettings(expected, {});
  EXPECT_EQ(settings.LongMonthNames, expected.LongMonthNames);
  EXPECT_EQ(settings.ShortDateFormat, expected.ShortDateFormat);
  EXPECT_EQ(Format("%.1f", {1.5}), "1" + settings.DecimalSeparator + "5");
  EXPECT_EQ(Format("%.0n", {1234.0}), "1" + settings.ThousandSeparator + "234");
}

TEST(FormatSettings, EnglishSettings)
{
  const TFormatSettings& en = FormatSettingsEn();
  EXPECT_EQ(en.DecimalSeparator, ".");
  EXPECT_EQ(en.ThousandSeparator, ",");
  EXPECT_EQ(en.ShortDateFormat, "M/d/yyyy");
  EXPECT_EQ(en.LongTimeFormat, "h:mm:ss AMPM");
  EXPECT_EQ(en.ShortMonthNames[11], "Dec");
  EXPECT_EQ(en.ShortDayNames[0], "Sun");
  EXPECT_EQ(en.LongDayNames[6], "Saturday");
  EXPECT_EQ(en.CurrencyDecimals, 2);
  EXPECT_EQ(en.TwoDigitYearCenturyWindow, 50);
}

}  // namespace
