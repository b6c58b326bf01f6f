/*
 * Tests how TTableVal turns a text into a typed value, prints it back, orders it against other
 * values and stores it in a stream. Small helpers supply named settings, take a text through Init
 * and then Detect, and reduce the result to one line, so detection cases can be plain table rows.
 * Init sets the text and leaves the kind open or fixed; Detect settles an open kind, and ToStr,
 * TableValCompare and Save then work on the typed value. The sorting test joins these parts:
 * std::sort in memory and a sorter using Save and Load must agree under the same comparison.
 */
#include "TableVal.h"

#include "VtSort.h"
#include "VtStrProcs.h"
#include "VtStreams.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The system settings of the cases: English on a fixed clock (2026) with
// the century window 50 ("en"), the same with window 0 ("en0"), and
// English with designators and a currency of other letters ("local").
const TTableValSettings& TableValSystem(const std::string& Name)
{
  // Built on the first call and kept for the whole run, so the references handed out stay valid.
  // Each variant starts from a copy of the plain English settings and changes just the fields it
  // is about.
  static const std::map<std::string, TTableValSettings> systems = [] {
    std::map<std::string, TTableValSettings> result;
    TFormatSettings en = FormatSettingsEn();
    result.emplace("en", TTableValSettings(en, 2026));
    TFormatSettings en0 = en;
    en0.TwoDigitYearCenturyWindow = 0;
    result.emplace("en0", TTableValSettings(en0, 2026));
    TFormatSettings local = en;
    local.TimeAMString = "vorm.";
    local.TimePMString = "nachm.";
    local.CurrencyString = "kr";
    result.emplace("local", TTableValSettings(local, 2026));
    return result;
  }();
  // A name that is not in the map throws std::out_of_range, so a misspelled system stops the test
  // instead of running it under other settings.
  return systems.at(Name);
}

// The regional settings of the cases: "sys" the system's (empty), "dmy"
// day first with "." between date parts and as the thousands separator and
// "," as the decimal point, "ymd" year first with the English separators.
TTableRgn TableValRgn(const std::string& Name)
{
  // Unlike TableValSystem, an unknown name is not refused here: it gives the same empty settings
  // as "sys".
  TTableRgn rgn;
  // After the date order come the date separator, the decimal point and the thousands separator.
  // Under "dmy" the text "1.234,5" is therefore 1234.5, while "05.01.2020" is a date although it
  // uses the same dot.
  if (Name == "dmy") rgn = {dateDMY, u'.', u',', u'.'};
  else if (Name == "ymd") rgn = {dateYMD, u'/', u'.', u','};
  return rgn;
}

// What a value holds, in one line.
std::string TableValShow(const TTableVal& V)
{
  // Formats with fixed English settings whatever system detected the value, so the expected
  // strings do not depend on the row. A text shows only as "str" because its content is checked
  // through Str, and a value not yet detected falls to the default.
  switch (V.Kind) {
    case valBool: return V.GetBool() ? "bool true" : "bool false";
    case valNum: return "num " + BcdToStr(V.GetBcd(), FormatSettingsEn());
    case valCurrency: return "cur " + V.GetCurrencyStr() + " " + BcdToStr(V.GetBcd(), FormatSettingsEn());
    case valDateTime:
      // The parts number tells what the value carries: 1 a date, 16 a time, 17 both. A time alone
      // shows the date 1899-12-30, which is day zero of a TDateTime.
      return "dt " + std::to_string(V.GetDateTimeParts()) + " " +
             FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", V.GetDateTime(), FormatSettingsEn());
    case valStr: return "str";
    default: return "detect";
  }
}

// The defaults let a case name only the settings it depends on. The regional settings guide
// detection only, so they are not kept for later calls of ToStr.
TTableVal TableValOf(const std::string& Text, const std::string& Rgn = "sys", const std::string& System = "en")
{
  TTableVal v;
  v.Init(Text);
  v.Detect(TableValRgn(Rgn), TableValSystem(System));
  return v;
}

// Writes the data bytes directly, eight for the TDateTime and one for the parts, and so skips
// detection. This gives values that a text cannot, such as fractions of a millisecond or NaN. All
// values made here share the text "t", so only their data tells them apart.
TTableVal TableValDateTime(TDateTime Value, std::uint8_t Parts)
{
  TTableVal v;
  v.Init("t", valDateTime);
  v.Data.resize(9);
  std::memcpy(v.Data.data(), &Value, 8);
  v.Data[8] = Parts;
  return v;
}

TEST(TableValTest, DetectionTypesTextsUnderRegionalSettings)
{
  struct TCase {
    // A std::string and not a char pointer, because one row holds "5" followed by a zero byte. Its
    // length has to reach Init for the row to differ from a plain "5".
    std::string Text;
    const char* Rgn;
    const char* System;
    std::string Show;
    std::string ToStr;  // "=": the text itself
  };
  // Sixty-four digits are the most that still make a number; the row that appends one more digit
  // expects text.
  const std::string digits64 = "1234567890123456789012345678901234567890123456789012345678901234";
  // Some rows pin rules that are easy to break. A group after a thousands separator needs exactly
  // three digits, so "0,500" is 500 but "12,34" is text. The fraction of a second is a count of
  // milliseconds, so "10:30:15.5" ends in .005 and not .500. With the clock at 2026 and a window
  // of 50, two-digit years fall in 1976 to 2075, making 80 into 1980; with window 0 they stay in
  // the current century, making 99 into 2099.
  const TCase cases[] = {
      // Booleans
      {"  true ", "sys", "en", "bool true", "True"},
      {"False", "sys", "en", "bool false", "False"},
      {"TRUE x", "sys", "en", "str", "="},
      {"truex", "sys", "en", "str", "="},
      // Numbers and their separators
      {"1,234.50", "sys", "en", "num 1234.5", "1234.5"},
      {"(1,234.5)", "sys", "en", "num -1234.5", "-1234.5"},
      {"( 7 )", "sys", "en", "num -7", "-7"},
      {"1,234,567", "sys", "en", "num 1234567", "1234567"},
      {"12,34", "sys", "en", "str", "="},
      {"1,2345", "sys", "en", "str", "="},
      {"1,23.5", "sys", "en", "str", "="},
      {"0,500", "sys", "en", "num 500", "500"},
      {".5", "sys", "en", "num 0.5", "0.5"},
      {"5.", "sys", "en", "num 5", "5"},
      {"0.00", "sys", "en", "num 0", "0"},
      {"-0", "sys", "en", "num 0", "0"},
      {"-", "sys", "en", "str", "="},
      {"1e3", "sys", "en", "num 1000", "1000"},
      {"1E+3", "sys", "en", "num 1000", "1000"},
      {"25e-2", "sys", "en", "num 0.25", "0.25"},
      {"1e", "sys", "en", "str", "="},
      {"1e70", "sys", "en", "str", "="},
      {"1e99999999999", "sys", "en", "str", "="},
      {"1.234,5", "dmy", "en", "num 1234.5", "1234.5"},
      {"5 x", "sys", "en", "str", "="},
      {std::string("5\0", 2), "sys", "en", "str", "="},
      {"abc", "sys", "en", "str", "="},
      {"   ", "sys", "en", "str", "="},
      {"", "sys", "en", "str", ""},
      // Currency
      {"$-5", "sys", "en", "cur $ -5", "-$5"},
      {"-$5", "sys", "en", "cur $ -5", "-$5"},
      {"\u20AC 5", "sys", "en", "cur \u20AC 5", "\u20AC5"},
      {"\u00A31,000.25", "sys", "en", "cur \u00A3 1000.25", "\u00A31000.25"},
      {"kr 5", "sys", "local", "cur KR 5", "KR5"},
      {"+-5", "sys", "en", "str", "="},
      {"(-5)", "sys", "en", "str", "="},
      {"$-$5", "sys", "en", "str", "="},
      // Digit counts
      {digits64, "sys", "en", "num " + digits64, digits64},
      {digits64 + "5", "sys", "en", "str", "="},
      {"000000", "sys", "en", "num 0", "0"},
      // Dates
      {"1/5/2020", "sys", "en", "dt 1 2020-01-05 00:00:00.000", "1/5/2020"},
      {"JAN/5/2020", "sys", "en", "dt 1 2020-01-05 00:00:00.000", "1/5/2020"},
      {"january / 5 / 2020", "sys", "en", "dt 1 2020-01-05 00:00:00.000", "1/5/2020"},
      {"13/5/2020", "sys", "en", "str", "="},
      {"1/5", "sys", "en", "str", "="},
      {"1/5/20", "sys", "en", "dt 1 2020-01-05 00:00:00.000", "1/5/2020"},
      {"1/5/80", "sys", "en", "dt 1 1980-01-05 00:00:00.000", "1/5/1980"},
      {"1/5/20", "sys", "en0", "dt 1 2020-01-05 00:00:00.000", "1/5/2020"},
      {"1/5/99", "sys", "en0", "dt 1 2099-01-05 00:00:00.000", "1/5/2099"},
      {"05.01.2020", "dmy", "en", "dt 1 2020-01-05 00:00:00.000", "1/5/2020"},
      {"5.Jan.2020", "dmy", "en", "dt 1 2020-01-05 00:00:00.000", "1/5/2020"},
      {"2020/1/5", "ymd", "en", "dt 1 2020-01-05 00:00:00.000", "1/5/2020"},
      {"2020/Jan/5", "ymd", "en", "dt 1 2020-01-05 00:00:00.000", "1/5/2020"},
      {"Jan/5/2020", "ymd", "en", "str", "="},
      {"1/5/2020/7", "sys", "en", "str", "="},
      // Times
      {"10:30", "sys", "en", "dt 16 1899-12-30 10:30:00.000", "10:30:00.000 AM"},
      {"10:30 PM", "sys", "en", "dt 16 1899-12-30 22:30:00.000", "10:30:00.000 PM"},
      {"PM 10:30", "sys", "en", "dt 16 1899-12-30 22:30:00.000", "10:30:00.000 PM"},
      {"10:30 nachm.", "sys", "local", "dt 16 1899-12-30 22:30:00.000", "10:30:00.000 nachm."},
      {"10:30 pm", "sys", "local", "dt 16 1899-12-30 22:30:00.000", "10:30:00.000 nachm."},
      {"10:30:15.250", "sys", "en", "dt 16 1899-12-30 10:30:15.250", "10:30:15.250 AM"},
      {"10:30:15.5", "sys", "en", "dt 16 1899-12-30 10:30:15.005", "10:30:15.005 AM"},
      {"10:30:15.1000", "sys", "en", "str", "="},
      {"09:00", "sys", "en", "dt 16 1899-12-30 09:00:00.000", "9:00:00.000 AM"},
      {"13:00 PM", "sys", "en", "str", "="},
      {"24:00", "sys", "en", "str", "="},
      {"10:30 x", "sys", "en", "str", "="},
      {"12:00 AM", "sys", "en", "dt 16 1899-12-30 00:00:00.000", "12:00 AM"},
      // Dates with times
      {"2020/1/5 10:30", "ymd", "en", "dt 17 2020-01-05 10:30:00.000", "1/5/2020 10:30:00.000 AM"},
      {"1/5/2020 10:30 PM", "sys", "en", "dt 17 2020-01-05 22:30:00.000", "1/5/2020 10:30:00.000 PM"},
      {"1/5/2020 x", "sys", "en", "str", "="},
  };
  for (const TCase& c : cases) {
    // All rows run through the same three checks, so the trace is what tells which text and
    // settings failed.
    SCOPED_TRACE("\"" + c.Text + "\" " + c.Rgn + " " + c.System);
    const TTableVal v = TableValOf(c.Text, c.Rgn, c.System);
    EXPECT_EQ(TableValShow(v), c.Show);
    // Detection must leave the text alone, including outer spaces: "  true " becomes a boolean but
    // keeps its blanks in Str.
    EXPECT_EQ(v.Str, c.Text);
    // ToStr takes the system settings, not the regional ones, so "05.01.2020" read day first comes
    // back as "1/5/2020".
    EXPECT_EQ(v.ToStr(TableValSystem(c.System)), c.ToStr == "=" ? c.Text : c.ToStr);
  }
}

TEST(TableValTest, DetectionRunsOnceAndEmptyTextsAreTextAtOnce)
{
  TTableVal v;
  v.Init("");
  EXPECT_EQ(v.Kind, valStr);
  v.Init("5", valStr);  // a kind given stays
  v.Detect({}, TableValSystem("en"));
  EXPECT_EQ(v.Kind, valStr);
  // A new Init without a kind opens the value for detection again, although the same object was
  // fixed as text just before.
  v.Init("5");
  EXPECT_EQ(v.Kind, valDetect);
  v.Detect({}, TableValSystem("en"));
  EXPECT_EQ(TableValShow(v), "num 5");
  v.Str = "abc";  // detected already: nothing changes
  v.Detect({}, TableValSystem("en"));
  // Had the second Detect looked at "abc", the kind would now be valStr.
  EXPECT_EQ(v.Kind, valNum);
}

// The aligner takes a plain number's text as its normal text unmade: every
// text TableValPlainNum accepts is a number whose ToStr gives it back, and
// the near misses are not.
TEST(TableValTest, PlainNumbersAreTheirOwnNormalText)
{
  const struct {
    const char* Text;
    bool Plain;
  } cases[] = {{"0", true},      {"7", true},      {"-12", true},    {"1234.5", true},  {"0.25", true},
               {"-0.001", true}, {"-0", false},    {"007", false},   {"1.50", false},   {"1,234", false},
               {"+5", false},    {"1.", false},    {".5", false},    {" 5", false},     {"1e3", false},
               {"", false},      {"-", false},     {"1.2.3", false}, {"00", false},     {"10.01", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(TableValPlainNum(c.Text, '.'), c.Plain) << c.Text;
    // A near miss need not be text. "1.50" and "-0" are numbers too, but they print as "1.5" and
    // "0", so their own text cannot stand in for ToStr.
    if (!c.Plain) continue;
    TTableVal v;
    v.Init(c.Text);
    v.Detect({}, TableValSystem("en"));
    EXPECT_EQ(v.Kind, valNum) << c.Text;
    EXPECT_EQ(v.ToStr(TableValSystem("en")), c.Text);
  }
  // The decimal point is the one passed in, and with a comma given the dot is no longer accepted.
  EXPECT_FALSE(TableValPlainNum("1.5", ','));
  EXPECT_TRUE(TableValPlainNum("1,5", ','));
}

TEST(TableValTest, TheCompletedTimeFormatShowsEveryComponent)
{
  struct TCase {
    const char* Format;
    const char* Completed;
  };
  // Missing components are filled in before the designator, so "h ampm" gains minutes, seconds and
  // milliseconds in the middle. "HH:nn" has no designator and gets none, which keeps it a 24-hour
  // format, while an empty format becomes the 12-hour one. Letters come out in lower case, and
  // minutes written as "mm" stay so.
  const TCase cases[] = {
      {"h:mm:ss AMPM", "h:mm:ss.zzz ampm"}, {"HH:nn", "hh:nn:ss.zzz"},    {"h ampm", "h:nn:ss.zzz ampm"},
      {"hh:mm:ss.zzz", "hh:mm:ss.zzz"},     {"ampm", "h:nn:ss.zzz ampm"}, {"", "h:nn:ss.zzz ampm"},
  };
  for (const TCase& c : cases) EXPECT_EQ(TableValTimeFormat(c.Format), c.Completed) << c.Format;
}

// ---------------------------------------------------------------------------
// Order

TEST(TableValTest, KindsSortTimesNumbersDatesTextsBooleans)
{
  // Listed in ascending order, one value of each group, so the position in the chain gives the
  // expected result for a pair.
  const std::vector<TTableVal> chain{TableValOf("09:00"), TableValOf("5"), TableValOf("1/1/2000"), TableValOf("abc"),
                                     TableValOf("TRUE")};
  // Runs over all 25 pairs, both ways round and each value with itself, so a comparison right in
  // one direction only is caught.
  for (std::size_t i = 0; i < chain.size(); ++i)
    for (std::size_t j = 0; j < chain.size(); ++j)
      EXPECT_EQ(TableValCompare(chain[i], chain[j]), i < j ? -1 : i > j ? 1 : 0) << chain[i].Str << " " << chain[j].Str;

  struct TCase {
    const char* A;
    const char* B;
    int Expected;
  };
  // A currency compares with a number by amount alone, so "$5" ties with "5". Letter case decides
  // only between texts otherwise equal: "a" comes before "B", and also before "A".
  const TCase cases[] = {
      {"$5", "5", 0},          {"5.0", "5", 0},      {"-$5", "4", -1},     {"10", "9", 1},
      {"1/5/2020", "1/4/2020", 1}, {"false", "true", -1}, {"a", "B", -1}, {"a", "A", -1},
      {"abc", "abc", 0},       {"", "a", -1},        {"10:30", "10:30 AM", 0},
      {"1/5/2020 10:30", "1/5/2020", 1},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TableValCompare(TableValOf(c.A), TableValOf(c.B)), c.Expected) << c.A << " " << c.B;
    // Swapping the operands must flip the sign, which the sorts rely on.
    EXPECT_EQ(TableValCompare(TableValOf(c.B), TableValOf(c.A)), -c.Expected) << c.B << " " << c.A;
  }
}

TEST(TableValTest, DateTimesCompareByWholeMillisecondsSoTheOrderIsTotal)
{
  // A TDateTime counts days, so one millisecond is this fraction of a day.
  const TDateTime ms = 1.0 / MSecsPerDay;
  const TDateTime t = 43'831.0 + 10.0 / 24;  // 2020-01-01 10:00
  EXPECT_EQ(TableValCompare(TableValDateTime(t, 17), TableValDateTime(t + 0.4 * ms, 17)), 0);
  EXPECT_EQ(TableValCompare(TableValDateTime(t, 17), TableValDateTime(t + ms, 17)), -1);

  // 0.6 ms steps: "less than a millisecond apart" would make a = b and
  // b = c but a < c.
  const TTableVal a = TableValDateTime(t, 17), b = TableValDateTime(t + 0.6 * ms, 17),
                  c = TableValDateTime(t + 1.2 * ms, 17);
  // Rounded to whole milliseconds, the offsets 0, 0.6 and 1.2 become 0, 1 and 1. Hence a is before
  // b, b ties with c, and a is before c.
  const int ab = TableValCompare(a, b), bc = TableValCompare(b, c), ac = TableValCompare(a, c);
  // These two conditional checks state transitivity for whatever the comparison returns; the exact
  // results are pinned after them.
  if (ab == 0 && bc == 0) {
    EXPECT_EQ(ac, 0);
  }
  if (ab <= 0 && bc <= 0) {
    EXPECT_LE(ac, 0);
  }
  EXPECT_EQ(ab, -1);
  EXPECT_EQ(bc, 0);

  // Values no text gives still have a place.
  const TTableVal nan = TableValDateTime(std::nan(""), 17), huge = TableValDateTime(1e300, 17);
  // As plain doubles, NaN is not equal even to itself, and 1e300 days is far too large for a
  // 64-bit count of milliseconds. Both still need a fixed result, or a sort containing them would
  // have no valid order.
  EXPECT_EQ(TableValCompare(nan, nan), 0);
  EXPECT_EQ(TableValCompare(huge, a), 1);
}

// Sorts detected values through the merge sorter's temporary files, in the
// values' stream form.
class TTableValSorter : public TVtSortList {
public:
  // Keeps a reference, so the input vector must outlive the sorter and must not be resized while
  // it runs.
  explicit TTableValSorter(const std::vector<TTableVal>& Input) : FInput(Input) {}

  // Copies each item as the sorter delivers it and skips a null one. The read position is not
  // reset, so one sorter serves for one call.
  std::vector<TTableVal> Sorted()
  {
    std::vector<TTableVal> result;
    Run([&](void*, void* Item) {
      if (Item) result.push_back(*static_cast<TTableVal*>(Item));
    });
    return result;
  }

protected:
  void AssignItem(void* Dest, void* Source) override { Val(Dest) = Val(Source); }
  // Strictly greater: equal values answer false both ways, which leaves their relative order open.
  bool Bigger(void* A, void* B) override { return TableValCompare(Val(A), Val(B)) > 0; }
  void CheckForCancel() override {}
  // Items made here are owned through raw pointers and end in DestroyItem, so new and delete must
  // keep matching.
  void* CreateItem() override { return new TTableVal; }
  void DestroyItem(void* Item) override { delete static_cast<TTableVal*>(Item); }
  // Hands out addresses inside the input vector, then null once it is used up. These elements
  // still belong to the vector, and the cast is there only because the interface takes a plain
  // void pointer.
  void* GetNextItem() override { return FNext < FInput.size() ? const_cast<TTableVal*>(&FInput[FNext++]) : nullptr; }
  void LoadItem(void* Item, TStream& Stream) override { Val(Item).Load(Stream); }
  void SaveItem(void* Item, TStream& Stream) override { Val(Item).Save(Stream); }

private:
  static TTableVal& Val(void* Item) { return *static_cast<TTableVal*>(Item); }

  const std::vector<TTableVal>& FInput;
  std::size_t FNext = 0;
};

TEST(TableValTest, InMemoryAndMergeSortsGiveTheSameOrder)
{
  // A fixed seed gives the generator the same number sequence on each run, so a failure can be
  // repeated.
  std::mt19937 random(20260101);
  // Gives 0 to N - 1, so N must be above zero.
  const auto pick = [&](int N) { return static_cast<int>(random() % static_cast<unsigned>(N)); };
  const char* words[] = {"abc", "Abc", "b", "TRUE", "false", "x y", "\u00E9t\u00E9", "ZZ"};
  std::vector<TTableVal> values;
  for (int i = 0; i < 10'000; ++i) {
    std::string text;
    // Picks 6 and 7 leave the text empty, which sends about a quarter of the values to the
    // date-times built below.
    switch (pick(8)) {
      case 0: text = std::to_string(pick(2000) - 1000) + "." + std::to_string(pick(100)); break;
      case 1: text = "$" + std::to_string(pick(50)); break;
      case 2: text = std::to_string(pick(12) + 1) + ":" + std::to_string(10 + pick(50)); break;
      // Minutes run from 10 to 59, so they have two digits without padding.
      case 3: text = std::to_string(pick(12) + 1) + "/" + std::to_string(pick(28) + 1) + "/" + std::to_string(1990 + pick(40)); break;
      // Days stop at 28 so that the date exists in every month.
      case 4: text = "1/" + std::to_string(pick(28) + 1) + "/2020 " + std::to_string(pick(24)) + ":00"; break;
      case 5: text = words[pick(8)]; break;
      default: break;
    }
    if (!text.empty()) {
      values.push_back(TableValOf(text));
      continue;
    }
    // Date-times between whole milliseconds, as no text gives them.
    const TDateTime t = 43'831.0 + pick(3) + pick(1000) / (10.0 * MSecsPerDay);
    // The steps are tenths of a millisecond within a tenth of a second, so many values round to
    // the same millisecond and tie. Parts 16 marks a time alone even though the number has a day
    // in it, which puts such values in another group than the same number with parts 17.
    values.push_back(TableValDateTime(t, pick(2) ? 17 : 16));
  }

  std::vector<TTableVal> inMemory = values;
  // std::sort requires a strict weak ordering. A comparison that is not transitive would make this
  // call undefined behaviour, not merely give a wrong order.
  std::sort(inMemory.begin(), inMemory.end(),
            [](const TTableVal& A, const TTableVal& B) { return TableValCompare(A, B) < 0; });
  const std::vector<TTableVal> merged = TTableValSorter(values).Sorted();

  // An assertion and not an expectation, because the loop below uses one index for both vectors.
  ASSERT_EQ(merged.size(), inMemory.size());
  for (std::size_t i = 0; i < merged.size(); ++i) {
    // Only a tie is required, not the same value: "$5" and "5.0" compare equal and the two sorts
    // may place them differently.
    ASSERT_EQ(TableValCompare(merged[i], inMemory[i]), 0) << i << ": " << merged[i].Str << " " << inMemory[i].Str;
    if (i > 0) {
      ASSERT_LE(TableValCompare(inMemory[i - 1], inMemory[i]), 0) << i;
      ASSERT_LE(TableValCompare(merged[i - 1], merged[i]), 0) << i;
    }
  }
  // The merge delivers every value it was given.
  const auto texts = [](const std::vector<TTableVal>& V) {
    std::vector<std::string> result;
    // The raw data joins the text in the key because the built date-times all have the text "t".
    // Sorting the keys removes the order of ties but keeps duplicates, so a value lost or
    // delivered twice shows up.
    for (const TTableVal& v : V) result.push_back(v.Str + "|" + std::string(v.Data.begin(), v.Data.end()));
    std::sort(result.begin(), result.end());
    return result;
  };
  EXPECT_EQ(texts(merged), texts(values));
}

// ---------------------------------------------------------------------------
// Stream form

TEST(TableValTest, EveryKindRoundTripsThroughItsStreamForm)
{
  const std::vector<TTableVal> values{TableValOf("true"), TableValOf("-1,234.5"), TableValOf("\u20AC 5"),
                                      TableValOf("2020/1/5 10:30", "ymd"), TableValOf("10:30"), TableValOf("abc"),
                                      TableValOf(""), [] {
                                        TTableVal v;
                                        v.Init("undetected");
                                        return v;
                                      }()};
  // All values go into one stream back to back, so a Load that reads a byte too many or too few
  // upsets the value after it.
  TMemoryStream stream;
  for (const TTableVal& v : values) v.Save(stream);
  stream.SetPosition(0);
  for (const TTableVal& v : values) {
    TTableVal loaded;
    // Starts from a filled value to show that Load replaces the old kind and text.
    loaded.Init("old", valStr);
    loaded.Load(stream);
    EXPECT_EQ(loaded.Kind, v.Kind) << v.Str;
    EXPECT_EQ(loaded.Data, v.Data) << v.Str;
    EXPECT_EQ(loaded.Str, v.Str);
  }
  // The loads must consume exactly what the saves wrote.
  EXPECT_EQ(stream.Position(), stream.Size());
}

TEST(TableValTest, DamagedStreamsFailBeforeAnythingIsAllocated)
{
  const TTableVal currency = TableValOf("$5");
  TMemoryStream whole;
  currency.Save(whole);
  const std::int64_t size = whole.Size();

  struct TCase {
    const char* Name;
    std::function<void(TMemoryStream&)> Write;
  };
  // The stream form is a count, that many data bytes, the kind as a byte and then the text. Each
  // row breaks one thing: the first lacks the last byte, the second announces 50 bytes but has 10.
  // The row above TableValDataMax really supplies all its bytes, so only the limit itself can
  // refuse it.
  const std::vector<TCase> cases{
      {"truncated",
       [&](TMemoryStream& S) {
         whole.SetPosition(0);
         std::vector<char> bytes(static_cast<std::size_t>(size - 1));
         whole.ReadBuffer(bytes.data(), size - 1);
         S.WriteBuffer(bytes.data(), size - 1);
       }},
      {"count beyond the stream",
       [](TMemoryStream& S) {
         VtWriteInt(S, 50);
         S.WriteBuffer("0123456789", 10);
       }},
      {"count beyond a value",
       [](TMemoryStream& S) {
         VtWriteInt(S, TableValDataMax + 1);
         const std::string bytes(TableValDataMax + 1, 'x');
         S.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
         VtWriteByte(S, valCurrency);
         VtWriteStrU(S, "x");
       }},
      {"huge count", [](TMemoryStream& S) { VtWriteInt(S, 0x7FFFFFFF); }},
      {"unknown kind",
       [](TMemoryStream& S) {
         VtWriteInt(S, 0);
         VtWriteByte(S, 9);
         VtWriteStrU(S, "x");
       }},
      {"empty", [](TMemoryStream&) {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream stream;
    c.Write(stream);
    stream.SetPosition(0);
    // Starts as a number so that a failed load has something to spoil. A Load that stored fields
    // while reading would be caught by the truncated row, where the data is complete and only the
    // end is missing.
    TTableVal v = TableValOf("7");
    EXPECT_THROW(v.Load(stream), EReadError);
    EXPECT_EQ(TableValShow(v), "num 7");  // the value is as it was
    EXPECT_EQ(v.Str, "7");
  }

  // The largest value there can be reads back.
  TTableVal largest = currency;
  // Exactly TableValDataMax bytes must pass where one more was refused above, which fixes the
  // limit from both sides.
  largest.Data.resize(TableValDataMax, 'A');
  TMemoryStream stream;
  largest.Save(stream);
  stream.SetPosition(0);
  TTableVal loaded;
  loaded.Load(stream);
  EXPECT_EQ(loaded.Data, largest.Data);
}

}  // namespace
