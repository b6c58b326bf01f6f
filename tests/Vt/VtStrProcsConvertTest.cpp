/*
 * Checks conversions between values and texts (floating-point numbers, byte counts, durations,
 * integers, enumerations, sets) and the comparison of texts. Most tests run a table of inputs and
 * expected results, and where a reader exists the written text is often read back. Texts meant for
 * storage must stay the same under any locale, while texts meant for display use the separators of
 * DefaultFormatSettings, from which the expectations are built. For comparisons, the sort keys are
 * held against the comparison functions they stand in for.
 */
#include "VtStrProcsConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

const double Inf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// Floating-point texts

TEST(StrProcsConvertFloat, FloatToStrUsesTheGeneralFormat)
{
  // Rounding to 15 digits comes before the choice of notation: 999999999999999.9 rounds up to a
  // 16-digit number and so takes an exponent. Small values stay plain down to 0.00001. The sign of
  // a negative zero is dropped.
  const std::vector<std::pair<double, const char*>> cases = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {100.0, "100"},
      {0.1 + 0.2, "0.3"},  // 15 significant digits
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},  // 16 integer digits
      {999999999999999.9, "1E15"},
      {1e20, "1E20"},
      {-1.5e-10, "-1.5E-10"},
      {0.00001, "0.00001"},
      {0.0000123, "0.0000123"},
      {0.000001, "1E-6"},
      {1.7976931348623157e308, "1.79769313486232E308"},
      {Inf, "INF"},
      {-Inf, "-INF"},
      {std::nan(""), "NAN"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(VtFloatToStr(value), expected) << expected;
}

TEST(StrProcsConvertFloat, StrToFloatDefReadsStoredTextsOnly)
{
  // No accepted text has the value -7, so that result means the text was refused. Blanks around a
  // number are allowed, blanks inside are not, and an overflowing "1e999" is refused instead of
  // becoming infinity.
  const std::vector<std::pair<const char*, double>> cases = {
      {"1.5", 1.5},     {" 1.5 ", 1.5}, {"+2", 2},        {"-1e3", -1000}, {"1E20", 1e20},
      {"1.5E-10", 1.5e-10}, {".5", 0.5}, {"0", 0},       {"inf", Inf},    {"-INF", -Inf},
      {"1,5", -7},      {"", -7},       {" ", -7},        {"abc", -7},     {"1.5x", -7},
      {"--1", -7},      {"+-1", -7},    {"infinity", -7}, {"0x10", -7},    {"1e999", -7},
      {"1 000", -7},    {".", -7},      {"e5", -7},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(VtStrToFloatDef(text, -7), expected) << text;
  // NaN is unequal even to itself, so it can't be a row of the table above.
  EXPECT_TRUE(std::isnan(VtStrToFloatDef("NAN", 0)));
}

TEST(StrProcsConvertFloat, FloatTextsReadBackExactly)
{
  // These values survive because 15 significant digits are enough to identify them. 0.1 + 0.2
  // would not: it is written as "0.3", which reads back as a different double.
  for (double value : {0.1, 123.456, -98765.4321, 1e300, 5e-324, 1e-7, 42.0, 3.14159265358979})
    EXPECT_EQ(VtStrToFloatDef(VtFloatToStr(value), 0), value) << VtFloatToStr(value);
}

// Texts bound for files must not follow the process locale.
TEST(StrProcsConvertFloat, StoredTextsIgnoreADecimalCommaLocale)
{
  // Run once before and once after the locale change, so both lists come from the same calls.
  // "1,5" must be refused each time and give -1; a reader that follows the locale would accept it
  // under a decimal comma.
  auto storedTexts = [] {
    return std::vector<std::string>{
        VtFloatToStr(1234.5),
        VtFloatToStr(1.5e-10),
        VtFloatToStr(VtStrToFloatDef("2.75", 0)),
        VtFloatToStr(VtStrToFloatDef("1,5", -1)),
        Format(FormatSettingsEn(), "%f %.1g %e %n", {1234.5, 0.25, 1.5, 1234567.891}),
    };
  };
  std::vector<std::string> before = storedTexts();
  EXPECT_EQ(before[0], "1234.5");
  EXPECT_EQ(before[1], "1.5E-10");
  EXPECT_EQ(before[2], "2.75");
  EXPECT_EQ(before[3], "-1");
  EXPECT_EQ(before[4], "1234.50 0.3 1.50000000000000E+000 1,234,567.89");

  // Copied into a string, because later setlocale calls may overwrite the text behind the returned
  // pointer.
  std::string oldCLocale = std::setlocale(LC_ALL, nullptr);
  std::locale oldLocale;
  // A failed setlocale changes nothing, so the skip has nothing to restore.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  std::locale::global(std::locale("de_DE.UTF-8"));
  // Proves that the decimal comma is in force; without it the comparison below would show nothing.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  std::vector<std::string> after = storedTexts();
  // Both locales are restored before the check, so a failure doesn't affect later tests. The C
  // locale comes last, since std::locale::global sets it too when given a named locale.
  std::locale::global(oldLocale);
  std::setlocale(LC_ALL, oldCLocale.c_str());
  EXPECT_EQ(after, before);
}

TEST(StrProcsConvertFloat, FormatFloatDropsOptionalDecimals)
{
  const std::string& dot = DefaultFormatSettings().DecimalSeparator;
  // The number of decimals shrinks as the value grows: 1.125 keeps two, 12.34 keeps one and 123.6
  // none. Zeros at the end go, and the separator with them, so 99.96 rounds to "100" and not to
  // "100.0".
  const std::vector<std::pair<double, std::string>> cases = {
      {1.5, "1" + dot + "5"},   {1.0, "1"},         {1.125, "1" + dot + "13"}, {0.004, "0"},
      {0.005, "0" + dot + "01"}, {12.34, "12" + dot + "3"}, {12.0, "12"},       {99.96, "100"},
      {123.6, "124"},            {1e6, "1000000"},    {-1.5, "-1" + dot + "5"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(VtFormatFloat(value), expected) << value;
}

// ---------------------------------------------------------------------------
// Byte counts and durations

TEST(StrProcsConvertWords, ByteCounts)
{
  const std::string& dot = DefaultFormatSettings().DecimalSeparator;
  const std::string& group = DefaultFormatSettings().ThousandSeparator;
  EXPECT_EQ(VtByteCountToStr(-1, false), "Unknown size");
  EXPECT_EQ(VtByteCountToStr(-1, true), "Unknown size");
  EXPECT_EQ(VtByteCountToStr(0, false), "0 bytes");
  EXPECT_EQ(VtByteCountToStr(1023, false), "1023 bytes");
  EXPECT_EQ(VtByteCountToStr(1024, false), "1 KB");
  EXPECT_EQ(VtByteCountToStr(1536, false), "1" + dot + "5 KB");
  // 123456789 / 1048576 is about 117.74, which is shown without decimals as 118.
  EXPECT_EQ(VtByteCountToStr(123456789, false), "118 MB");
  EXPECT_EQ(VtByteCountToStr(std::int64_t(5) << 30, false), "5 GB");
  EXPECT_EQ(VtByteCountToStr(std::int64_t(3) << 40, false), "3 TB");
  // TB is the largest unit, so the number grows beyond 1024 here.
  EXPECT_EQ(VtByteCountToStr(std::int64_t(4096) << 40, false), "4096 TB");
  EXPECT_EQ(VtByteCountToStr(1234, true), "1" + group + "234 bytes");
}

TEST(StrProcsConvertWords, Durations)
{
  const std::string& dot = DefaultFormatSettings().DecimalSeparator;
  EXPECT_EQ(VtElapsedToStr(59.9f), "59" + dot + "9 seconds");
  EXPECT_EQ(VtElapsedToStr(0), "0 seconds");
  EXPECT_EQ(VtElapsedToStr(60), "1 minutes, 0 seconds");
  EXPECT_EQ(VtElapsedToStr(60.5f), "1 minutes, 0 seconds");  // ties to even
  EXPECT_EQ(VtElapsedToStr(61.5f), "1 minutes, 2 seconds");
  EXPECT_EQ(VtElapsedToStr(3599.4f), "59 minutes, 59 seconds");
  // Rounding to whole seconds comes before the split into units: 3599.6 becomes 3600, which gives
  // one hour and not "59 minutes, 60 seconds".
  EXPECT_EQ(VtElapsedToStr(3599.6f), "1 hours, 0 minutes");
  EXPECT_EQ(VtElapsedToStr(86399), "23 hours, 59 minutes");
  EXPECT_EQ(VtElapsedToStr(90000), "1 days, 1 hours");
  // The time is limited to the largest 64-bit signed integer, 9223372036854775807 seconds; divided
  // by 86400 that is 106751991167300 days, with 55807 seconds or 15 full hours left over.
  EXPECT_EQ(VtElapsedToStr(1e30f), "106751991167300 days, 15 hours");  // clamped, not undefined
}

// ---------------------------------------------------------------------------
// Integer and Boolean texts

TEST(StrProcsConvertNumbers, BooleansAndDefaults)
{
  EXPECT_EQ(VtBoolToStr(true), "True");
  EXPECT_EQ(VtBoolToStr(false), "False");
  // The last argument decides whether a value equal to the default is still written. A value other
  // than the default is written either way.
  EXPECT_EQ(VtBoolToStrDef(true, true, false), "");
  EXPECT_EQ(VtBoolToStrDef(true, true, true), "True");
  EXPECT_EQ(VtBoolToStrDef(false, true, false), "False");
  EXPECT_EQ(VtIntToStrDef(5, 5, false), "");
  EXPECT_EQ(VtIntToStrDef(5, 5, true), "5");
  EXPECT_EQ(VtIntToStrDef(-9000000000, 0, false), "-9000000000");
}

TEST(StrProcsConvertNumbers, FormattedIntegersGroupDigits)
{
  const std::string& group = DefaultFormatSettings().ThousandSeparator;
  EXPECT_EQ(VtIntToFormattedStr(0), "0");
  EXPECT_EQ(VtIntToFormattedStr(999), "999");
  EXPECT_EQ(VtIntToFormattedStr(1234), "1" + group + "234");
  // Groups of three or, in some locales, two digits above the thousands.
  std::string millions = VtIntToFormattedStr(-1234567);
  EXPECT_EQ(millions.substr(0, 2), "-1");
  // The expected end is four digits plus a separator that may be longer than one byte, hence the
  // use of group.size().
  EXPECT_EQ(millions.substr(millions.size() - 4 - group.size()), "4" + group + "567");
}

TEST(StrProcsConvertNumbers, Octal)
{
  // The second number is a minimum count of digits, filled with zeros and not counting the sign.
  // With a minimum of 0, zero gives an empty text. The smallest int64 has the magnitude 2^63 =
  // 8^21, a 1 followed by 21 zeros, which doesn't fit a signed 64-bit integer.
  const std::vector<std::tuple<std::int64_t, int, const char*>> cases = {
      {8, 4, "0010"}, {0, 0, ""},    {0, 3, "000"},      {511, 0, "777"},
      {-8, 4, "-0010"}, {7, 1, "7"}, {std::numeric_limits<std::int64_t>::min(), 0, "-1000000000000000000000"},
  };
  for (const auto& [value, digits, expected] : cases) {
    EXPECT_EQ(VtIntToOct(value, digits), expected) << value;
    if (value >= 0) {
      EXPECT_EQ(VtOctToInt(expected), value) << expected;
    }
  }
  EXPECT_EQ(VtOctToInt("0755"), 0755);
  EXPECT_EQ(VtOctToInt("9"), 9);  // unchecked: each byte is taken as a digit
}

TEST(StrProcsConvertNumbers, SpreadsheetColumnLetters)
{
  // The letters count in base 26 with digits from 1 to 26 and no zero: 702 is 26 * 26 + 26, "ZZ",
  // and 703 is 676 + 26 + 1, "AAA".
  const std::vector<std::pair<int, const char*>> cases = {
      {0, ""}, {-3, ""}, {1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {702, "ZZ"}, {703, "AAA"},
      {std::numeric_limits<std::int32_t>::max(), "FXSHRXW"},
  };
  for (const auto& [n, letters] : cases) EXPECT_EQ(VtNumToAlpha(n), letters) << n;
  // Names of one to three letters end at 26 + 676 + 17576 = 18278, so the loop covers all of them
  // and reaches into four letters.
  for (int n = 1; n <= 20000; ++n) {
    int back = -1;
    ASSERT_TRUE(VtTryAlphaToNum(VtNumToAlpha(n), back)) << n;
    ASSERT_EQ(back, n);
  }
  int n = -1;
  EXPECT_TRUE(VtTryAlphaToNum("", n));
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(VtTryAlphaToNum("aa", n));
  EXPECT_EQ(n, 27);
  EXPECT_TRUE(VtTryAlphaToNum("FXSHRXW", n));
  EXPECT_EQ(n, std::numeric_limits<std::int32_t>::max());
  // "FXSHRXX" is one more than the largest int32, and "@" and "[" are the ASCII neighbours of "A"
  // and "Z".
  for (const char* bad : {"a1", "A-", "FXSHRXX", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "\xC3\x84", "@", "["})
    EXPECT_FALSE(VtTryAlphaToNum(bad, n)) << bad;
}

TEST(StrProcsConvertNumbers, TryStrToUIntChecksDigitsAndRange)
{
  struct TCase {
    const char* Text;
    int Size;
    bool AllowHex;
    bool Ok;
    std::uint64_t Value;
  };
  const std::vector<TCase> cases = {
      {"255", 1, false, true, 255},
      {"256", 1, false, false, 0},
      {"$ff", 1, true, true, 255},
      {"$FF", 1, true, true, 255},
      {"$ff", 1, false, false, 0},
      {"$100", 1, true, false, 0},
      {"65535", 2, false, true, 65535},
      {"65536", 2, false, false, 0},
      {"4294967295", 4, false, true, 4294967295u},
      {"4294967296", 4, false, false, 0},
      {"18446744073709551615", 8, false, true, 18446744073709551615u},
      {"18446744073709551616", 8, false, false, 0},
      {"$FFFFFFFFFFFFFFFF", 8, true, true, 18446744073709551615u},
      {"007", 4, false, true, 7},
      {"", 4, false, false, 0},
      {"$", 4, true, false, 0},
      {"-1", 4, false, false, 0},
      {"+1", 4, false, false, 0},
      {" 1", 4, false, false, 0},
      {"1,000", 4, false, false, 0},
      {"ff", 4, true, false, 0},  // hex only after "$"
      {"12", 3, false, false, 0},  // no such size
  };
  for (const TCase& c : cases) {
    unsigned char dest[8];
    // The filler makes a byte written past Size visible. It also shows that a refused text sets
    // the destination to zero, since the expected 0 can't come from the memory's earlier content.
    std::memset(dest, 0xAA, sizeof dest);
    EXPECT_EQ(VtTryStrToUInt(c.Text, dest, c.Size, c.AllowHex), c.Ok) << c.Text;
    // For an unsupported size only the result is checked, not the destination.
    if (c.Size == 3) continue;
    std::uint64_t value = 0;
    std::memcpy(&value, dest, static_cast<std::size_t>(c.Size));  // little-endian host
    EXPECT_EQ(value, c.Value) << c.Text;
    if (c.Size < 8) {
      EXPECT_EQ(dest[c.Size], 0xAA) << "wrote past Size: " << c.Text;
    }
  }
}

TEST(StrProcsConvertNumbers, DOSAttributes)
{
  EXPECT_EQ(VtDOSAttrToStr(0), "");
  EXPECT_EQ(VtDOSAttrToStr(0x01), "R");
  // 0x37 has bits 0, 1, 2, 4 and 5 set, one for each letter.
  EXPECT_EQ(VtDOSAttrToStr(0x37), "RHSDA");  // bit 3 has no letter
  EXPECT_EQ(VtDOSAttrToStr(1u << 22), "OM");  // recall on data access implies offline
  EXPECT_EQ(VtDOSAttrToStr(0xFFFFFFFF), "RHSDANTZLCOIEVXPUM");
}

// ---------------------------------------------------------------------------
// Enumerations and sets

enum TFruit { frApple, frBanana, frCherry };
// A name is found by the enumerator's ordinal, so the names must stand in the order of the
// declaration.
constexpr std::string_view FruitNames[] = {"frApple", "frBanana", "frCherry"};
constexpr TVtEnumTypeInfo FruitInfo{"TFruit", FruitNames};
using TFruits = TVtSet<TFruit>;

TEST(StrProcsConvertEnums, EnumerationsReadBackAndFallBackToTheDefault)
{
  for (TFruit f : {frApple, frBanana, frCherry}) EXPECT_EQ(VtStrToEnumDef(VtEnumToStr(f, FruitInfo), FruitInfo, frApple), f);
  EXPECT_EQ(VtEnumToStr(frCherry, FruitInfo), "frCherry");
  EXPECT_EQ(VtStrToEnumDef("FRBANANA", FruitInfo, frApple), frBanana);
  // Unlike a set's text, an enumeration's is not trimmed. Beginnings of names and ordinals written
  // as digits are refused too.
  for (const char* bad : {"", "frDurian", "frApple ", "0", "frAppl"})
    EXPECT_EQ(VtStrToEnumDef(bad, FruitInfo, frCherry), frCherry) << bad;
  EXPECT_EQ(VtEnumToStr(3, FruitInfo), "");
  EXPECT_EQ(VtEnumToStr(-1, FruitInfo), "");
}

TEST(StrProcsConvertEnums, SetsReadBackWhatTheyWrite)
{
  // Three names have 2^3 = 8 subsets, so each possible set is tried.
  for (std::uint32_t bits = 0; bits < 8; ++bits) {
    TFruits set = TFruits::FromBits(bits);
    EXPECT_EQ(VtStrToSetDef(VtSetToStr(set, FruitInfo), FruitInfo, TFruits{frCherry}), set) << bits;
  }
  EXPECT_EQ(VtSetToStr(TFruits{}, FruitInfo), "[]");
  EXPECT_EQ(VtSetToStr(TFruits{frApple, frCherry}, FruitInfo), "[frApple, frCherry]");
  EXPECT_EQ(VtSetToStr(0x101u, FruitInfo), "[frApple]");  // bits without a name are left out
}

TEST(StrProcsConvertEnums, SetTexts)
{
  // Bit 31 belongs to no fruit, so this default can't be mistaken for a set that was read.
  const std::uint32_t def = 0x80000000u;
  // Each name adds 1 shifted by its ordinal: frApple 1, frBanana 2, frCherry 4. A comma must be
  // followed by another name, and a single unknown name refuses the whole text.
  const std::vector<std::pair<const char*, std::uint32_t>> cases = {
      {"[]", 0},
      {"[ ]", 0},
      {"[frBanana]", 2},
      {"[frApple,frCherry]", 5},
      {"[ FRAPPLE ,  frbanana ]", 3},
      {"[frApple frBanana]", 3},  // names separated by blanks only are both read
      {"[frApple, frApple]", 1},
      {"[frApple,]", def},
      {"[frApple, ]", def},
      {"[,frApple]", def},
      {"[frApple,,frBanana]", def},
      {"[frDurian]", def},
      {"[frApple]]", def},
      {"[frApple]x", def},
      {"[frApple", def},
      {"frApple]", def},
      {"frApple", def},
      {"[", def},
      {"]", def},
      {"", def},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(VtStrToSetDef(text, FruitInfo, def), expected) << text;
}

// ---------------------------------------------------------------------------
// Comparison

TEST(StrProcsConvertCompare, LogicalOrderComparesNumbersByValueAndCaseLast)
{
  std::vector<std::string> names = {"file10", "File2", "file2", "B", "file1", "a", "file02b", "", "\xC3\xA9t\xC3\xA9", "ete"};
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return VtCompareLogicalStr(a, b) < 0; });
  // Accents decide before later names but after the letters, so the accented word follows "ete"
  // and precedes "file1". "file02b" has the number 2 like "File2", and its extra letter puts it
  // behind.
  const std::vector<std::string> expected = {"", "a", "B", "ete", "\xC3\xA9t\xC3\xA9", "file1", "file2", "File2", "file02b", "file10"};
  EXPECT_EQ(names, expected);

  EXPECT_EQ(VtCompareLogicalStr("file2", "file10"), -1);
  EXPECT_EQ(VtCompareLogicalStr("file10", "file2"), 1);
  EXPECT_EQ(VtCompareLogicalStr("abc", "ABD"), -1);  // the letter decides before the case
  EXPECT_EQ(VtCompareLogicalStr("ABC", "abd"), -1);
  EXPECT_NE(VtCompareLogicalStr("a", "A"), 0);
  EXPECT_EQ(VtCompareLogicalStr("a", "A"), -VtCompareLogicalStr("A", "a"));
  EXPECT_EQ(VtCompareLogicalStr("same", "same"), 0);
  // A leading zero does not change a number's value, but only identical texts are equal.
  EXPECT_EQ(VtCompareLogicalStr("file02", "file3"), -1);
  EXPECT_NE(VtCompareLogicalStr("file02", "file2"), 0);
  // Canonically equivalent texts (composed and decomposed) still differ under forced ordering.
  EXPECT_NE(VtCompareLogicalStr("\xC3\xA9", "e\xCC\x81"), 0);
}

TEST(StrProcsConvertCompare, LogicalTextIgnoresCaseButNotAccents)
{
  EXPECT_EQ(VtCompareLogicalText("File2", "file2"), 0);
  // Composed and decomposed forms are equal here, whereas VtCompareLogicalStr tells them apart.
  EXPECT_EQ(VtCompareLogicalText("\xC3\xA9", "e\xCC\x81"), 0);
  EXPECT_EQ(VtCompareLogicalText("file9", "FILE10"), -1);
  EXPECT_NE(VtCompareLogicalText("e", "\xC3\xA9"), 0);
  EXPECT_EQ(VtCompareLogicalText("", ""), 0);
  EXPECT_EQ(VtCompareLogicalText("", "a"), -1);
  EXPECT_EQ(VtCompareLogicalText("a", ""), 1);
}

TEST(StrProcsConvertCompare, QuickKeysOrderAsTheComparison)
{
  // Random names of every printable ASCII character, Latin letters and signs,
  // digit runs and letters weighted up, against the collation itself.
  std::mt19937 random(167);
  std::vector<std::string> pool;
  for (char c : std::string(" !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~0123456789000111abcABCxyzXYZ")) pool.push_back({c});
  // Accented letters, other Latin letters and Latin-1 signs.
  for (const char* c : {"\xC3\xA9", "\xC3\x89", "\xC3\xA8", "\xC3\xA0", "\xC3\xB1", "\xC3\xB8", "\xC3\xBE", "\xC3\xB0",
                        "\xC4\xB1", "\xC5\x82", "\xC2\xA7", "\xC2\xB0", "\xC2\xA0", "\xC3\x97", "\xC2\xBF", "\xC5\xBF"})
    pool.push_back(c);
  // The literal with the accented letter before "a" is in two pieces because a hex escape takes in
  // every hex digit that follows, and "a" is one.
  std::vector<std::string> texts = {"", "a", "A", "a01", "a1", "a10", "a9", "a 1", "a-1", "a_1", "a.1", "1a", "01a",
                                    "e", "\xC3\xA9", "ez", "\xC3\xA9" "a", "f"};
  for (int i = 0; i < 700; ++i) {
    std::string text;
    for (std::size_t n = random() % 7; n > 0; --n) text += pool[random() % pool.size()];
    texts.push_back(text);
  }
  int quick = 0;
  for (const std::string& a : texts) {
    std::string keyA;
    if (!VtAppendLogicalTextQuickKey(a, keyA)) continue;  // a sign without a single primary weight
    ++quick;
    for (const std::string& b : texts) {
      std::string keyB;
      if (!VtAppendLogicalTextQuickKey(b, keyB)) continue;
      const int byKey = keyA.compare(keyB);
      const int byCompare = VtCompareLogicalText(a, b);
      // Only keys that differ must agree with the comparison. Equal keys don't settle the order: a
      // caller still has to run the full comparison.
      if (byKey != 0) {
        EXPECT_EQ((byKey > 0) - (byKey < 0), byCompare) << "\"" << a << "\" | \"" << b << "\"";
      }
    }
  }
  // Guards against a test that skips nearly everything: of the 18 fixed and 700 random texts, more
  // than 600 must get a key.
  EXPECT_GT(quick, 600);
  // The function appends to the key, so a refusal must leave what was there before. The refused
  // texts include a combining accent, letters that expand to two, a control character, a cut-off
  // UTF-8 sequence and a run of 31 digits.
  std::string key = "kept";
  for (const char* other : {"e\xCC\x81", "\xC3\x9F", "\xC3\xA6", "\xE6\x97\xA5", "tab\there", "\x7F", "\xC3",
                            "n1234567890123456789012345678901"}) {
    EXPECT_FALSE(VtAppendLogicalTextQuickKey(other, key)) << other;
    EXPECT_EQ(key, "kept");
  }
}

TEST(StrProcsConvertCompare, LogicalTextSortKeysOrderAsTheComparison)
{
  const char* texts[] = {"", "a", "A", "file9", "FILE10", "file010", "file2", "File2", "e", "\xC3\xA9",
                         "e\xCC\x81", ".hidden", "_x", "x y", "xy", "10", "9", "\xE6\x97\xA5", "Zeta", "zeta2"};
  for (const char* a : texts)
    for (const char* b : texts) {
      const int byKey = VtLogicalTextSortKey(a).compare(VtLogicalTextSortKey(b));
      const int byCompare = VtCompareLogicalText(a, b);
      // Where the comparison finds two texts equal, nothing is asked of their keys.
      if (byCompare != 0) {
        EXPECT_EQ((byKey > 0) - (byKey < 0), byCompare) << a << " | " << b;
      }
    }
}

TEST(StrProcsConvertCompare, OptionsSelectTheCollation)
{
  EXPECT_EQ(VtNSStringCompare("file2", "file10", {}), 1);  // not numeric: "1" < "2"
  EXPECT_EQ(VtNSStringCompare("file2", "file10", {scoNumeric}), -1);
  EXPECT_NE(VtNSStringCompare("a", "A", {}), 0);
  EXPECT_EQ(VtNSStringCompare("a", "A", {scoCaseInsensitive}), 0);
  // Collators are per thread: another thread answers the same.
  int other = 0;
  // The join comes before the read, so the variable is written and read in a fixed order.
  std::thread([&] { other = VtCompareLogicalStr("file2", "file10"); }).join();
  EXPECT_EQ(other, -1);
}

TEST(StrProcsConvertCompare, UpperCaseIsTheRootLocalesFullMapping)
{
  struct TCase {
    std::string Text, Upper;
  };
  // In the ill-formed row, 0xC3 announces a second byte that "(" can't be. The byte is kept, and
  // the letters after it are still converted.
  const TCase cases[] = {
      {"", ""},
      {"abc xyz 09 {}", "ABC XYZ 09 {}"},
      {"straße", "STRASSE"},           // one letter becomes two
      {"istanbul", "ISTANBUL"},        // no Turkish dotted capital I
      {"éçñ jan.", "ÉÇÑ JAN."},
      {"\xC3(ab", "\xC3(AB"},         // an ill-formed byte stays
      {"\xEF\xBF\xA5 5", "\xEF\xBF\xA5 5"},  // a symbol without case
  };
  for (const TCase& c : cases) EXPECT_EQ(VtUpperCase(c.Text), c.Upper) << c.Text;
}

}  // namespace
