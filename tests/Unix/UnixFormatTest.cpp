#include "UnixFormat.h"
#include "VtDateTime.h"
#include "VtStrProcsConvert.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

struct TPatternCase {
  const char* Pattern;
  bool KeepAll;
  const char* Expected;
};

TEST(UnixFormatTest, DatePatterns)
{
  const std::vector<TPatternCase> cases = {
      {"M/d/yy", false, "m/d/yy"},
      {"dd.MM.yy", false, "dd.mm.yy"},
      {"EEEE, MMMM d, y", true, "EEEE, mmmm d, yyyy"},  // letters kept, the lone year widened
      {"d MMM y", false, "d mm yyyy"},                   // short dates use numeric months
      {"d MMMM y", false, "d mm yyyy"},
      {"d MMMMM y", true, "d mmm yyyy"},                 // the narrow month name becomes the short one
      {"EEEE d MMMM y", false, "d mm yyyy"},             // weekday and its space dropped, ends trimmed
      {"d 'de' MMMM 'de' y", true, "d 'de' mmmm 'de' yyyy"},
      {"y/MM/dd G", false, "yyyy/mm/dd"},
      {"y年M月d日EEEE", true, "yyyy年m月d日EEEE"},      // other characters pass whole
      {"yyyy-MM-dd", false, "yyyy-mm-dd"},
  };
  for (const auto& c : cases) EXPECT_EQ(UniToRTLDateFormat(c.Pattern, c.KeepAll), c.Expected) << c.Pattern;
}

TEST(UnixFormatTest, TimePatterns)
{
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"h:mm a", "h:nn ampm"},
      {"HH:mm:ss z", "hh:nn:ss"},  // the zone dropped and the trailing space trimmed
      {"h:mm:ss\u202Fa zzzz", "h:nn:ss\u202Fampm"},
      {"K:mm:ss.SSS a", "h:nn:ss.zzz ampm"},
      {"kk:mm VV", "hh:nn"},
      {"HH 'h' mm", "hh 'h' nn"},
      {"a h:mm", "ampm h:nn"},
  };
  for (const auto& [pattern, expected] : cases) EXPECT_EQ(UniToRTLTimeFormat(pattern), expected) << pattern;
}

TEST(UnixFormatTest, SeparatorCharacters)
{
  EXPECT_EQ(GetSepChar("m/d/yy"), "/");
  EXPECT_EQ(GetSepChar("dd.mm.yy"), ".");
  EXPECT_EQ(GetSepChar("yyyymmdd"), " ");
  EXPECT_EQ(GetSepChar(""), " ");
  EXPECT_EQ(GetSepChar("yyyy年m月"), "年");        // a whole character, never a lone byte
  EXPECT_EQ(GetSepChar("d\u200F/m\u200F/yyyy"), "/");  // bidi marks are skipped

  const std::vector<std::pair<std::u16string, char>> cases = {
      {u",", ','},      {u".", '.'},       {u" ", ' '},      {u"\u00A0", ' '}, {u"\u202F", ' '},
      {u"\u2009", ' '}, {u"\u00B7", '.'},  {u"\u2019", '\''}, {u"\u066C", '\''}, {u"\u066B", ','},
      {u"\u2E41", ','}, {u"\u2014", '-'},  {u"\u00E9", 0},    {u"", 0},          {u"ab", 0},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(GetLocaleChar(text), expected) << int(text.empty() ? 0 : text[0]);
}

TEST(UnixFormatTest, NamesWithoutCounterpartKeepTheirText)
{
  std::array<std::string, 3> names = {"a", "b", "c"};
  GetNames(names, {u"Mo", u"Di\u00E9"});
  EXPECT_EQ(names, (std::array<std::string, 3>{"Mo", "Di\u00E9", "c"}));
}

TEST(UnixFormatTest, UnitedStates)
{
  TFormatSettings s = FormatSettingsEn();
  s.ListSeparator = "#";
  GetNSFormatSettings(s, "en_US");
  EXPECT_EQ(s.ShortDateFormat, "m/d/yy");
  EXPECT_EQ(s.LongDateFormat, "EEEE, mmmm d, yyyy");
  EXPECT_EQ(s.DateSeparator, "/");
  EXPECT_EQ(s.ShortTimeFormat, "h:nn\u202Fampm");
  EXPECT_EQ(s.LongTimeFormat, "h:nn:ss\u202Fampm");
  EXPECT_EQ(s.TimeSeparator, ":");
  EXPECT_EQ(s.TimeAMString, "AM");
  EXPECT_EQ(s.TimePMString, "PM");
  EXPECT_EQ(s.ShortMonthNames[0], "Jan");
  EXPECT_EQ(s.LongMonthNames[11], "December");
  EXPECT_EQ(s.ShortDayNames[0], "Sun");
  EXPECT_EQ(s.LongDayNames[6], "Saturday");
  EXPECT_EQ(s.DecimalSeparator, ".");
  EXPECT_EQ(s.ThousandSeparator, ",");
  EXPECT_EQ(s.CurrencyString, "$");
  EXPECT_EQ(s.TwoDigitYearCenturyWindow, 80);  // ICU starts two-digit years 80 years back
  EXPECT_EQ(s.ListSeparator, "#");              // fields the locale does not give are kept
}

TEST(UnixFormatTest, Germany)
{
  TFormatSettings s = FormatSettingsEn();
  GetNSFormatSettings(s, "de_DE");
  EXPECT_EQ(s.ShortDateFormat, "dd.mm.yy");
  EXPECT_EQ(s.LongDateFormat, "EEEE, d. mmmm yyyy");
  EXPECT_EQ(s.DateSeparator, ".");
  EXPECT_EQ(s.ShortTimeFormat, "hh:nn");
  EXPECT_EQ(s.LongTimeFormat, "hh:nn:ss");
  EXPECT_EQ(s.LongMonthNames[2], "M\u00E4rz");
  EXPECT_EQ(s.LongDayNames[0], "Sonntag");
  EXPECT_EQ(s.DecimalSeparator, ",");
  EXPECT_EQ(s.ThousandSeparator, ".");
  EXPECT_EQ(s.CurrencyString, "\u20AC");
}

TEST(UnixFormatTest, NarrowNoBreakSpaceGroupsWithASpace)
{
  TFormatSettings s = FormatSettingsEn();
  GetNSFormatSettings(s, "fr_FR");
  EXPECT_EQ(s.ThousandSeparator, " ");
  EXPECT_EQ(s.DecimalSeparator, ",");
}

TEST(UnixFormatTest, UnknownLocaleMeansTheCurrentOne)
{
  TFormatSettings unknown = FormatSettingsEn();
  TFormatSettings current = FormatSettingsEn();
  GetNSFormatSettings(unknown, "xx_NOWHERE");
  GetNSFormatSettings(current, "");
  EXPECT_EQ(unknown.ShortDateFormat, current.ShortDateFormat);
  EXPECT_EQ(unknown.LongTimeFormat, current.LongTimeFormat);
  EXPECT_EQ(unknown.LongMonthNames, current.LongMonthNames);
  EXPECT_FALSE(GetNSCurrentLocaleID().empty());
}

// Dates written by a locale's settings read back by them.
TEST(UnixFormatTest, LocaleDatesReadBack)
{
  const TDateTime value = EncodeDate(2024, 3, 9) + EncodeTime(14, 5, 30, 0);
  for (const char* locale : {"en_US", "de_DE", "fr_FR", "ar_EG"}) {
    TFormatSettings s = FormatSettingsEn();
    GetNSFormatSettings(s, locale);
    const std::string text = FormatDateTime("ddddd tt", value, s);
    TDateTime back = 0;
    EXPECT_TRUE(TryStrToDateTime(text, back, s)) << locale << ": " << text;
    EXPECT_NEAR(back, value, 1e-9) << locale << ": " << text;
  }
}

}  // namespace
