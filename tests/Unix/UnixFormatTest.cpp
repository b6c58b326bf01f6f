/*
 * Checks how ICU locale data and POSIX locale names become format settings, starting with single
 * patterns and characters and ending with whole locales. The middle tests load a named locale with
 * GetNSFormatSettings over an English base and look at the resulting fields. The last part deals
 * with the start-up settings, which depend on the environment. There a parent test runs this same
 * executable again with chosen variables, the disabled test writes its texts to a file in that
 * child, and the parent compares the file with one expected line.
 */
#include "UnixFormat.h"
#include "TestFiles.h"
#include "TestRunChild.h"
#include "VtDateTime.h"
#include "VtStrProcsConvert.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// KeepAll is handed on as the second argument of UniToRTLDateFormat. With true the weekday and
// quoted words survive and month names keep their width; with false the result is a numeric short
// date, so "d MMMM y" gives "d mm yyyy".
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

// In the target notation m means the month, so minutes must come out as n: "HH:mm" turns into
// "hh:nn". The 12-hour K and the 24-hour k both end as h, and fractions of a second, SSS, become
// zzz. Letters inside quotes are text and stay as they are, as in 'h'.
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
  // The separator is the first character that is neither a pattern letter nor a bidi mark. A
  // pattern without one, or an empty pattern, gives a space.
  EXPECT_EQ(GetSepChar("m/d/yy"), "/");
  EXPECT_EQ(GetSepChar("dd.mm.yy"), ".");
  EXPECT_EQ(GetSepChar("yyyymmdd"), " ");
  EXPECT_EQ(GetSepChar(""), " ");
  EXPECT_EQ(GetSepChar("yyyy年m月"), "年");        // a whole character, never a lone byte
  EXPECT_EQ(GetSepChar("d\u200F/m\u200F/yyyy"), "/");  // bidi marks are skipped

  // GetLocaleChar narrows a UTF-16 text of one character to a single-byte char, folding
  // typographic variants onto their plain forms. Zero means that there is no counterpart, which
  // covers a letter such as U+00E9, an empty text and a text of two characters.
  const std::vector<std::pair<std::u16string, char>> cases = {
      {u",", ','},      {u".", '.'},       {u" ", ' '},      {u"\u00A0", ' '}, {u"\u202F", ' '},
      {u"\u2009", ' '}, {u"\u00B7", '.'},  {u"\u2019", '\''}, {u"\u066C", '\''}, {u"\u066B", ','},
      {u"\u2E41", ','}, {u"\u2014", '-'},  {u"\u00E9", 0},    {u"", 0},          {u"ab", 0},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(GetLocaleChar(text), expected) << int(text.empty() ? 0 : text[0]);
}

TEST(UnixFormatTest, NamesWithoutCounterpartKeepTheirText)
{
  // Two names arrive for three slots, so the third keeps its "c".
  std::array<std::string, 3> names = {"a", "b", "c"};
  GetNames(names, {u"Mo", u"Di\u00E9"});
  EXPECT_EQ(names, (std::array<std::string, 3>{"Mo", "Di\u00E9", "c"}));
}

TEST(UnixFormatTest, UnitedStates)
{
  TFormatSettings s = FormatSettingsEn();
  // An unlikely separator is set first, so that the last check can tell a field left alone from
  // one overwritten with an ordinary value.
  s.ListSeparator = "#";
  GetNSFormatSettings(s, "en_US");
  EXPECT_EQ(s.ShortDateFormat, "m/d/yy");
  EXPECT_EQ(s.LongDateFormat, "EEEE, mmmm d, yyyy");
  EXPECT_EQ(s.DateSeparator, "/");
  // The space before the day period is U+202F, as the locale data has it, and is not turned into a
  // plain space inside a pattern.
  EXPECT_EQ(s.ShortTimeFormat, "h:nn\u202Fampm");
  EXPECT_EQ(s.LongTimeFormat, "h:nn:ss\u202Fampm");
  EXPECT_EQ(s.TimeSeparator, ":");
  EXPECT_EQ(s.TimeAMString, "AM");
  EXPECT_EQ(s.TimePMString, "PM");
  EXPECT_EQ(s.ShortMonthNames[0], "Jan");
  EXPECT_EQ(s.LongMonthNames[11], "December");
  // Day names count from Sunday at index 0 and month names from January at index 0, so index 6 is
  // Saturday and index 11 December.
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
  // The French group separator is U+202F, which does not fit in one byte. It goes through the same
  // folding as in SeparatorCharacters and ends as a plain space.
  EXPECT_EQ(s.ThousandSeparator, " ");
  EXPECT_EQ(s.DecimalSeparator, ",");
}

TEST(UnixFormatTest, UnknownLocaleMeansTheCurrentOne)
{
  // The current locale differs from machine to machine, so two settings made from the same base
  // are compared with each other and not with fixed texts.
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
  // Day 9 and month 3 are both valid as a month. A locale whose field order was misread would give
  // 3 September instead of 9 March and fail the comparison.
  const TDateTime value = EncodeDate(2024, 3, 9) + EncodeTime(14, 5, 30, 0);
  for (const char* locale : {"en_US", "de_DE", "fr_FR", "ar_EG"}) {
    TFormatSettings s = FormatSettingsEn();
    GetNSFormatSettings(s, locale);
    // "ddddd" stands for the locale's short date and "tt" for its long time, so the seconds are
    // part of the text. The two-digit year of en_US has to come back as 2024.
    const std::string text = FormatDateTime("ddddd tt", value, s);
    TDateTime back = 0;
    EXPECT_TRUE(TryStrToDateTime(text, back, s)) << locale << ": " << text;
    // A TDateTime counts days, so 1e-9 is about 0.09 milliseconds: enough for floating-point
    // noise, far less than a second.
    EXPECT_NEAR(back, value, 1e-9) << locale << ": " << text;
  }
}

TEST(UnixFormatTest, PosixLocaleNames)
{
  // The codeset after the dot is dropped. A modifier after the @ matters when it names a script,
  // which then goes between language and region: "sr_RS@latin" becomes "sr_Latn_RS", while "@euro"
  // and "@valencia" vanish. C and POSIX map to en_US_POSIX, and a name with a slash or a space
  // gives an empty ID.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"de_DE.UTF-8", "de_DE"},       {"en_US.utf8", "en_US"},      {"fr_FR", "fr_FR"},
      {"de", "de"},                   {"de_DE@euro", "de_DE"},      {"de_DE.ISO-8859-15@euro", "de_DE"},
      {"sr_RS@latin", "sr_Latn_RS"},  {"uz_UZ.UTF-8@cyrillic", "uz_Cyrl_UZ"},
      {"sr@latin", "sr_Latn"},        {"ca_ES@valencia", "ca_ES"},  {"C", "en_US_POSIX"},
      {"C.UTF-8", "en_US_POSIX"},     {"POSIX", "en_US_POSIX"},     {"", ""},
      {".UTF-8", ""},                 {"/usr/share/i18n/de", ""},   {"de DE", ""},
  };
  for (const auto& [name, id] : cases) EXPECT_EQ(PosixLocaleToID(name), id) << name;
}

// Run by UnixFormatTest.CategoriesOfTheEnvironment in a child process: writes
// texts made with the start-up settings to the file the environment names.
TEST(UnixFormatTest, DISABLED_WriteStartUpTexts)
{
  // Without the variable there is nowhere to write, so the test stops here when someone runs it by
  // hand without setting it.
  const char* out = std::getenv("DV_LOCALE_PROBE");
  ASSERT_NE(out, nullptr);
  const TFormatSettings& s = DefaultFormatSettings();
  const TDateTime value = EncodeDate(2024, 3, 9) + EncodeTime(14, 5, 0, 0);
  // The bars split the line into the fields that TCategoryCase::Expected lists. 1.5 shows the
  // decimal separator and 1234 the grouping, so the numeric category is visible apart from the
  // date and the currency.
  WriteTestFile(out, FormatDateTime("ddddd|dddd d mmmm|t", value, s) + "|" + Format("%.1f|%.0n", {1.5, 1234.0}) +
                         "|" + s.CurrencyString);
}

struct TCategoryCase {
  std::vector<std::string> Env;
  std::string Expected;  // short date|day and month names|short time|numbers|currency
};

// Each case runs in a process of its own, as the settings are made once.
TEST(UnixFormatTest, CategoriesOfTheEnvironment)
{
  const std::string us = "3/9/24|Saturday 9 March|2:05\u202FPM";
  const std::string german = "09.03.24|Samstag 9 M\u00E4rz|14:05";
  // LC_ALL wins over the single categories, and those win over LANG. With LANG=en_US and
  // LC_TIME=de_DE, for example, the dates are German while numbers and currency stay American. A
  // category that nothing sets comes out as US English, as the second case shows.
  const std::vector<TCategoryCase> cases = {
      {{"LANG=en_US.UTF-8", "LC_TIME=de_DE.UTF-8"}, german + "|1.5|1,234|$"},
      {{"LC_NUMERIC=de_DE.UTF-8"}, us + "|1,5|1.234|$"},
      {{"LANG=en_US.UTF-8", "LC_MONETARY=de_DE.UTF-8"}, us + "|1.5|1,234|\u20AC"},
      {{"LANG=de_DE.UTF-8"}, german + "|1,5|1.234|\u20AC"},
      {{"LC_ALL=de_DE.UTF-8", "LANG=en_US.UTF-8", "LC_TIME=en_US.UTF-8", "LC_NUMERIC=en_US.UTF-8"},
       german + "|1,5|1.234|\u20AC"},
      {{"LC_ALL=en_US.UTF-8", "LC_TIME=de_DE.UTF-8", "LC_NUMERIC=de_DE.UTF-8", "LC_MONETARY=de_DE.UTF-8"},
       us + "|1.5|1,234|$"},
      {{"LC_ALL=", "LANG=en_US.UTF-8", "LC_TIME=de_DE.UTF-8"}, german + "|1.5|1,234|$"},  // empty is unset
      {{"LANG=de_DE.UTF-8", "LC_TIME=C.UTF-8"}, us + "|1,5|1.234|\u20AC"},
      {{"LANG=en_US.UTF-8", "LC_TIME=xx_NOWHERE.UTF-8"}, us + "|1.5|1,234|$"},  // unknown: ICU's default
  };
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe");
  TTestFolder folder;
  const std::string out = folder.File("texts.txt");
  for (const auto& c : cases) {
    std::string label;
    for (const auto& e : c.Env) label += e + " ";
    std::vector<std::string> env = c.Env;
    env.push_back("DV_LOCALE_PROBE=" + out);
    // The file is shared by the cases, so the old one goes first; otherwise a child that wrote
    // nothing could pass on the text of the case before it.
    std::filesystem::remove(out);
    // The filter picks the one writer test, and the second switch is needed because gtest skips
    // names that begin with DISABLED_. The expected texts hold only if the child sees no other
    // locale variables than those of the case.
    const int status = TestRunChild({exe, "--gtest_filter=UnixFormatTest.DISABLED_WriteStartUpTexts",
                                     "--gtest_also_run_disabled_tests"},
                                    TestChildEnv(env, {"LANG=", "LANGUAGE=", "LC_", "DV_LOCALE_PROBE="}));
    // WEXITSTATUS has a meaning only after a normal exit, hence the order. A failed assertion in
    // the child makes its exit status nonzero.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << label;
    EXPECT_EQ(ReadTestFile(out), c.Expected) << label;
  }
}

}  // namespace
