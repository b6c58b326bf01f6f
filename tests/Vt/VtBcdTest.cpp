/*
 * Checks the decimal record TVtBcd from its packed digits up to parsing, formatting, arithmetic
 * and comparison. Most tests turn text into records with Bcd, apply an operation and compare the
 * text from Str, so a fault in parsing or formatting can surface in the arithmetic tests too. Both
 * helpers use a fixed point as separator, which keeps the results independent of the user's
 * locale. The random test takes its expected values from 128-bit integers instead, formatted by
 * ScaledText without help from the record. The tests share no changing state and can run in any
 * order.
 */
#include "VtBcd.h"

#include "VtException.h"
#include "VtFormat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// Failure messages show the value.
void PrintTo(const TVtBcd& Value, std::ostream* Os)
{
  // GoogleTest finds PrintTo by argument-dependent lookup, so the function has to stay in the
  // namespace of TVtBcd and not move into the unnamed one below.
  TFormatSettings point;
  point.DecimalSeparator = ".";
  *Os << BcdToStr(Value, point);
}

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// __int128 is a compiler extension; __extension__ keeps pedantic builds from warning about it.
__extension__ typedef __int128 TInt128;

TFormatSettings SettingsWith(std::string Separator)
{
  TFormatSettings s;
  s.DecimalSeparator = std::move(Separator);
  return s;
}

const TFormatSettings& Point()
{
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const TFormatSettings s = SettingsWith(".");
  return s;
}

// Parses with a point; fails the test on a text that does not parse.
TVtBcd Bcd(const std::string& Text)
{
  TVtBcd v;
  // EXPECT_TRUE is needed because the ASSERT macros return without a value and do not compile in a
  // function with a result. After a failure the test goes on with whatever v holds.
  EXPECT_TRUE(TryStrToBcd(Text, v, Point())) << Text;
  return v;
}

std::string Str(const TVtBcd& Value)
{
  return BcdToStr(Value, Point());
}

std::string Repeat(char C, int Count)
{
  return std::string(static_cast<std::size_t>(Count), C);
}

// V / 10^Frac as BcdToStr writes it.
std::string ScaledText(TInt128 V, int Frac)
{
  // With V = -1250 and Frac = 2 the digits 1250 split into 12 and 50, the trailing zero goes, and
  // the result is -12.5. Zero yields no digits in the loop and gets its 0 from the padding below,
  // without a sign.
  const bool negative = V < 0;
  std::string digits;
  for (TInt128 m = negative ? -V : V; m != 0; m /= 10) digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
  // Pads until one digit is left before the point: V = 5 with Frac = 3 becomes 0005, which splits
  // into 0 and 005 and gives 0.005. Without it the substr calls would get a wrapped length.
  if (digits.size() <= static_cast<std::size_t>(Frac)) digits.insert(0, Frac + 1 - digits.size(), '0');
  std::string text = digits.substr(0, digits.size() - Frac);
  std::string fraction = digits.substr(digits.size() - Frac);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return (negative ? "-" : "") + text;
}

TInt128 Pow10(int N)
{
  // Exact up to N = 38; a larger power does not fit the signed 128-bit type.
  TInt128 r = 1;
  while (N-- > 0) r *= 10;
  return r;
}

// ---------------------------------------------------------------------------

TEST(BcdRecord, PackedLayoutOfIntegers)
{
  const TVtBcd zero;
  EXPECT_EQ(zero.Flags, 0);
  EXPECT_EQ(zero.DigitCount, 0);
  EXPECT_TRUE(zero.IsZero());

  // Five becomes the digits 5 and 0 with one fraction digit.
  const TVtBcd five(5);
  EXPECT_EQ(five.DigitCount, 2);
  // The low bits of Flags count the fraction digits, here the one padding zero.
  EXPECT_EQ(five.Flags, 0x01);
  // Two digits share a byte, the first in the high half.
  EXPECT_EQ(five.Digits[0], 0x50);
  EXPECT_EQ(Str(five), "5");

  const TVtBcd v(-1234);
  EXPECT_EQ(v.DigitCount, 4);
  // 0x40 marks the negative sign. Four digits are already an even count, so no fraction digit is
  // added.
  EXPECT_EQ(v.Flags, 0x40);
  EXPECT_EQ(v.Digits[0], 0x12);
  EXPECT_EQ(v.Digits[1], 0x34);
  EXPECT_EQ(v.Digits[2], 0x00);
  // Positions count from 0 at the leading digit; those outside the stored digits read as 0 instead
  // of failing.
  EXPECT_EQ(v.GetDigit(1), 2);
  EXPECT_EQ(v.GetDigit(4), 0);
  EXPECT_EQ(v.GetDigit(-1), 0);
  EXPECT_TRUE(v.Sign());

  EXPECT_EQ(Str(TVtBcd(0)), "0");
  EXPECT_EQ(Str(TVtBcd(std::numeric_limits<std::int32_t>::max())), "2147483647");
  // The magnitude 2147483648 does not fit an int32, so negating the argument in its own type would
  // overflow.
  EXPECT_EQ(Str(TVtBcd(std::numeric_limits<std::int32_t>::min())), "-2147483648");
}

TEST(BcdRecord, BuildDigitByDigit)
{
  TVtBcd v;
  // The second argument says whether the digit stands after the point, so these three calls build
  // 12.5.
  v.Add(1, false);
  v.Add(2, false);
  v.Add(5, true);
  EXPECT_EQ(v.FracDigits(), 1);
  EXPECT_TRUE(v.AddScientific(-3));  // 12.5 -> 0.0125
  v.AddDone(true);
  EXPECT_EQ(v.DigitCount % 2, 0);
  EXPECT_EQ(Str(v), "-0.0125");
  // The exponent can still be shifted after AddDone, and the sign stays: -0.0125 times 10^5 is
  // -1250.
  EXPECT_TRUE(v.AddScientific(5));
  EXPECT_EQ(Str(v), "-1250");

  TVtBcd empty;
  EXPECT_TRUE(empty.AddScientific(-100));
  empty.AddDone(true);
  EXPECT_EQ(empty.Flags, 0);  // zero stays unsigned
  EXPECT_EQ(empty.DigitCount, 0);

  // A non-zero digit pushed past the 63rd fraction digit fails and changes nothing.
  TVtBcd one(1);
  EXPECT_FALSE(one.AddScientific(-64));
  EXPECT_EQ(Str(one), "1");
  // The 63rd fraction digit is the last one available, so this shift just fits.
  EXPECT_TRUE(one.AddScientific(-63));
  EXPECT_EQ(Str(one), "0." + Repeat('0', 62) + "1");
  EXPECT_FALSE(TVtBcd(1).AddScientific(64));  // 65 digits

  TVtBcd full;
  // Fills the record to its limit; one more digit must raise instead of being dropped.
  for (int i = 0; i < TVtBcd::MaxDigits; ++i) full.Add(9, false);
  EXPECT_THROW(full.Add(9, false), EIntOverflow);
}

TEST(BcdRecord, NormalizeKeepsThePoint)
{
  TVtBcd v = Bcd("-12.5");  // digits 1 2 5 0, two fraction digits
  // Eight digits with four after the point turn 12.50 into 0012.5000. The value is unchanged, and
  // the leading 1 moves to position 2, as checked below.
  EXPECT_TRUE(v.Normalize(8, 4));
  EXPECT_EQ(v.DigitCount, 8);
  EXPECT_EQ(v.FracDigits(), 4);
  EXPECT_EQ(Str(v), "-12.5");
  EXPECT_EQ(v.GetDigit(2), 1);

  EXPECT_FALSE(v.Normalize(65, 0));  // impossible: no change
  EXPECT_EQ(v.DigitCount, 8);

  EXPECT_FALSE(v.Normalize(2, 1));  // the tens digit is cut off, the rest is laid out anyway
  EXPECT_EQ(Str(v), "-2.5");
  // Dropping the 5 also reports false, and the digits are cut, not rounded: -2.5 becomes -2.
  EXPECT_FALSE(v.Normalize(2, 0));
  EXPECT_EQ(Str(v), "-2");
}

TEST(BcdRecord, Simplify)
{
  struct TCase {
    const char* Text;
    const char* Digits;
    int Exponent;
  };
  const std::vector<TCase> cases = {
      {"0.00120", "1.2", -3},
      {"-1500", "-1.5", 3},
      {"7", "7", 0},
      {"123.456", "1.23456", 2},
      {"0", "0", 0},
  };
  for (const TCase& c : cases) {
    // Starts at a value no case expects, so a Simplify that left the exponent unset would be
    // noticed, for zero as well.
    int exponent = 99;
    // The value is split into a mantissa and a power of ten: 0.00120 is 1.2 times 10^-3, and -1500
    // is -1.5 times 10^3.
    const TVtBcd s = TVtBcd::Simplify(Bcd(c.Text), exponent);
    EXPECT_EQ(Str(s), c.Digits) << c.Text;
    EXPECT_EQ(exponent, c.Exponent) << c.Text;
    // At most one integer digit may be left.
    EXPECT_LE(s.DigitCount - s.FracDigits(), 1) << c.Text;
  }
}

// ---------------------------------------------------------------------------

TEST(BcdText, ParseAndFormat)
{
  const std::string digits64 = "1234567890123456789012345678901234567890123456789012345678901234";
  struct TCase {
    std::string Text;
    std::string Formatted;
  };
  // The long rows sit on the limits of 64 digits and 63 fraction digits. Leading zeros do not
  // count towards them, and zero accepts an exponent that would push another digit out of range.
  // In the last row 10^63 times 10^-64 gives 0.1, because the zeros shifted past the limit carry
  // no value.
  const std::vector<TCase> cases = {
      {"  -0012.5000  ", "-12.5"},
      {".5", "0.5"},
      {"5.", "5"},
      {"+7", "7"},
      {"0", "0"},
      {"000", "0"},
      {"-0.000", "0"},
      {"0.000E5", "0"},
      {"1.5E3", "1500"},
      {"1.5e+3", "1500"},
      {"12E-3", "0.012"},
      {".5E1", "5"},
      {"-123.456e-1", "-12.3456"},
      {"5E-63", "0." + Repeat('0', 62) + "5"},
      {"1E63", "1" + Repeat('0', 63)},
      {"0E-2147483648", "0"},
      {"100", "100"},
      {"0.00100", "0.001"},
      {digits64, digits64},
      {"0000" + digits64, digits64},
      {"-0." + digits64.substr(1), "-0." + digits64.substr(1)},
      {digits64.substr(0, 32) + "." + digits64.substr(32), digits64.substr(0, 32) + "." + digits64.substr(32)},
      {digits64.substr(0, 63) + "E-63", "0." + digits64.substr(0, 63)},
      {"1" + Repeat('0', 63) + "E-64", "0.1"},
  };
  for (const TCase& c : cases) {
    TVtBcd v;
    ASSERT_TRUE(TryStrToBcd(c.Text, v, Point())) << c.Text;
    EXPECT_EQ(Str(v), c.Formatted) << c.Text;
    // Digits are packed in pairs, so an odd count must have been padded.
    EXPECT_EQ(v.DigitCount % 2, 0) << c.Text;
    // The text written parses back to the same record value.
    TVtBcd again;
    ASSERT_TRUE(TryStrToBcd(c.Formatted, again, Point())) << c.Formatted;
    EXPECT_EQ(again, v) << c.Text;
  }
}

TEST(BcdText, ParseFailures)
{
  const std::string digits64 = Repeat('7', 64);
  // Blanks are accepted around a number but not inside it. Near the limits, 64 digits followed by
  // .0 fail although the value would fit, and 64 sevens with E-64 need a 64th fraction digit. The
  // exponents 2147483648 and -2147483649 lie just outside an int32.
  const std::vector<std::string> texts = {
      "",
      "   ",
      "-",
      "+",
      ".",
      "-.",
      "1..5",
      "1.2.3",
      "1,5",
      "E5",
      "e5",
      "5E",
      "5E+",
      "5E-",
      "5E1.5",
      "1 2",
      "12 E3",
      "5 x",
      "0x10",
      "+-5",
      "1e--2",
      "5E-70",
      "1E64",
      digits64 + "1",
      digits64 + ".0",
      digits64 + "E-64",
      "1E2147483648",
      "1E-2147483649",
      "1E99999999999999999999",
  };
  for (const std::string& text : texts) {
    // Starts from 42 so that the check on DigitCount shows a failed parse clearing the result
    // instead of leaving the old value.
    TVtBcd v(42);
    EXPECT_FALSE(TryStrToBcd(text, v, Point())) << '"' << text << '"';
    EXPECT_EQ(v.DigitCount, 0) << text;
  }
}

TEST(BcdText, SeparatorOfTheSettings)
{
  const TFormatSettings comma = SettingsWith(",");
  TVtBcd v;
  ASSERT_TRUE(TryStrToBcd("-3,25", v, comma));
  EXPECT_EQ(BcdToStr(v, comma), "-3,25");
  EXPECT_EQ(Str(v), "-3.25");
  // With a comma set, the point is not accepted as a second choice.
  EXPECT_FALSE(TryStrToBcd("3.25", v, comma));

  // Separators may take more than one byte.
  const TFormatSettings arabic = SettingsWith("\u066B");
  ASSERT_TRUE(TryStrToBcd("0\u066B5", v, arabic));
  EXPECT_EQ(BcdToStr(v, arabic), "0\u066B5");

  // Without settings: the user's locale, both ways.
  const std::string& separator = DefaultFormatSettings().DecimalSeparator;
  EXPECT_EQ(BcdToStr(Bcd("2.5")), "2" + separator + "5");
  ASSERT_TRUE(TryStrToBcd("2" + separator + "5", v));
  EXPECT_EQ(v, Bcd("2.5"));
}

TEST(BcdText, MalformedRecordsRaise)
{
  TVtBcd v;
  // One digit more than a record can hold.
  v.DigitCount = 65;
  EXPECT_THAT([&] { BcdToStr(v, Point()); }, ThrowsMessage<EIntOverflow>(StrEq("Bcd")));
  v.DigitCount = 2;
  v.Flags = 3;  // more fraction digits than digits
  EXPECT_THROW(BcdToStr(v, Point()), EIntOverflow);
  EXPECT_THROW(v + v, EIntOverflow);
  // With both fields back at 0 the record is a valid zero again.
  v.DigitCount = 0;
  v.Flags = 0;
  EXPECT_EQ(Str(v), "0");
}

TEST(BcdText, FloatToBcd)
{
  struct TCase {
    double Value;
    const char* Text;
  };
  // The double is taken to 15 significant digits: 1.0 / 3 gives fifteen threes, and
  // 123456789012345678 is rounded to 123456789012346 followed by three zeros.
  const std::vector<TCase> cases = {
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1.0 / 3, "0.333333333333333"},
      {1e20, "100000000000000000000"},
      {1.5e-7, "0.00000015"},
      {123456789012345678.0, "123456789012346000"},
      {-0.0, "0"},
      {0.0, "0"},
      // Outside the format or no number at all: zero.
      {1e300, "0"},
      {1e-70, "0"},
      {std::numeric_limits<double>::infinity(), "0"},
      {std::nan(""), "0"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Str(FloatToBcd(c.Value)), c.Text) << c.Value;
  // Rounding to 15 digits removes the binary error of each operand, so the decimal sum matches
  // exactly.
  EXPECT_EQ(FloatToBcd(0.1) + FloatToBcd(0.2), FloatToBcd(0.3));
}

// ---------------------------------------------------------------------------

TEST(BcdArithmetic, ExactWhereBinaryFloatingPointIsNot)
{
  // Confirms the premise: in doubles the same sum misses 0.3.
  ASSERT_NE(0.1 + 0.2, 0.3);
  EXPECT_EQ(Bcd("0.1") + Bcd("0.2"), Bcd("0.3"));
  EXPECT_EQ(Str(Bcd("0.1") + Bcd("0.2")), "0.3");
  EXPECT_EQ(Bcd("1.10"), Bcd("1.1"));
  // Quotients are cut after ten fraction digits and not rounded, hence the final 6 for 2/3 and
  // 0.9999999999 when 1/3 is multiplied back.
  EXPECT_EQ(Str(Bcd("1") / Bcd("3")), "0.3333333333");
  EXPECT_EQ(Str(Bcd("2") / Bcd("3")), "0.6666666666");
  EXPECT_EQ(Str(Bcd("1") / Bcd("3") * Bcd("3")), "0.9999999999");
}

TEST(BcdArithmetic, Table)
{
  struct TCase {
    std::string A;
    char Op;
    std::string B;
    std::string Result;
  };
  const std::string nines63 = Repeat('9', 63);
  // Division gives up to ten fraction digits, but fewer where the integer part leaves less room:
  // 1E59 / 3 has 59 integer digits and so 5 after the point, while 1E53 / 3 still gets its ten. A
  // quotient too small for ten places, such as 1 / 1E20, becomes 0 without an error.
  const std::vector<TCase> cases = {
      {"5", '-', "5", "0"},
      {"1.5", '+', "-2.25", "-0.75"},
      {"-1.5", '+', "2.25", "0.75"},
      {"-1.5", '-', "2.25", "-3.75"},
      {"0", '+', "-3", "-3"},
      {"1000", '-', "0.001", "999.999"},
      {"0.001", '-', "1000", "-999.999"},
      // A carry into a 65th digit drops a zero last fraction digit first.
      {nines63 + ".0", '+', "1", "1" + Repeat('0', 63)},
      {nines63 + ".5", '+', "0.5", "1" + Repeat('0', 63)},
      // Fraction digits beyond the common 64-digit layout are cut off.
      {"1E55", '+', "1E-20", "1" + Repeat('0', 55)},
      {"1.5", '*', "-2", "-3"},
      {"-0.5", '*', "-0.5", "0.25"},
      {"0.001", '*', "0.001", "0.000001"},
      {"1200", '*', "0.05", "60"},
      {"0", '*', "-7.5", "0"},
      {Repeat('9', 32), '*', Repeat('9', 32), Repeat('9', 31) + "8" + Repeat('0', 31) + "1"},
      {"1E-30", '*', "1E-33", "0." + Repeat('0', 62) + "1"},
      {"1E32", '*', "1E31", "1" + Repeat('0', 63)},
      {"100", '/', "1", "100"},
      {"1", '/', "300", "0.0033333333"},
      {"-7", '/', "2", "-3.5"},
      {"-7", '/', "-0.25", "28"},
      {"1", '/', "8", "0.125"},
      {"0", '/', "3", "0"},
      {"1", '/', "1E20", "0"},
      {"123.456", '/', "0.001", "123456"},
      {"1E59", '/', "3", Repeat('3', 59) + "." + Repeat('3', 5)},
      {"1E53", '/', "3", Repeat('3', 53) + "." + Repeat('3', 10)},
      {"9" + Repeat('0', 63), '/', "7", "1285714285714285714285714285714285714285714285714285714285714285"},
  };
  for (const TCase& c : cases) {
    const TVtBcd a = Bcd(c.A), b = Bcd(c.B);
    TVtBcd r;
    switch (c.Op) {
      case '+': r = a + b; break;
      case '-': r = a - b; break;
      case '*': r = a * b; break;
      case '/': r = a / b; break;
    }
    EXPECT_EQ(Str(r), c.Result) << c.A << ' ' << c.Op << ' ' << c.B;
  }
}

TEST(BcdArithmetic, RecordForms)
{
  const TVtBcd sum = Bcd("1.5") + Bcd("2.25");
  EXPECT_EQ(sum.DigitCount, 4);  // one integer digit, two fraction digits, one more to make it even
  EXPECT_EQ(sum.FracDigits(), 3);
  EXPECT_EQ(Str(sum), "3.75");

  const TVtBcd grown = Bcd("9.5") + Bcd("0.5");  // same layout, carry adds a digit
  EXPECT_EQ(Str(grown), "10");
  EXPECT_EQ(grown.FracDigits(), 1);

  // Division stops once the remainder is zero.
  EXPECT_EQ((TVtBcd(100) / TVtBcd(1)).FracDigits(), 0);
  // 1/8 is 0.125, so the digits end after three places although ten are allowed.
  EXPECT_EQ((TVtBcd(1) / TVtBcd(8)).FracDigits(), 3);
}

TEST(BcdArithmetic, OverflowAndDivisionByZero)
{
  const TVtBcd nines64 = Bcd(Repeat('9', 64));
  // The sum needs a 65th digit, and there is no fraction digit to give up for it.
  EXPECT_THAT([&] { (void)(nines64 + TVtBcd(1)); }, ThrowsMessage<EIntOverflow>(StrEq("Bcd")));
  EXPECT_THROW((void)(-nines64 - TVtBcd(1)), EIntOverflow);
  EXPECT_EQ(Str(nines64 - TVtBcd(1)), Repeat('9', 63) + "8");
  // Unlike .5 plus 0.5 in the table, the last fraction digit here is 1, so dropping it would
  // change the value and the sum raises.
  EXPECT_THROW((void)(Bcd(Repeat('9', 63) + ".5") + Bcd("0.6")), EIntOverflow);  // 1E63 + 0.1
  EXPECT_THROW((void)(Bcd("1E32") * Bcd("1E32")), EIntOverflow);
  // A product too small for the record raises too, whereas a small quotient is cut to 0.
  EXPECT_THROW((void)(Bcd("1E-40") * Bcd("1E-40")), EIntOverflow);
  EXPECT_THROW((void)(Bcd("1E63") / Bcd("0.01")), EIntOverflow);

  // The divisor is parsed to zero despite its sign and its written fraction digits.
  EXPECT_THAT([&] { (void)(TVtBcd(1) / Bcd("-0.000")); }, ThrowsMessage<EDivByZero>(StrEq("Bcd")));
  EXPECT_THROW((void)(TVtBcd() / TVtBcd()), EDivByZero);
}

TEST(BcdArithmetic, NegativeZero)
{
  const TVtBcd z = TVtBcd(-5) + TVtBcd(5);  // takes the sign of the first of equal magnitudes
  EXPECT_TRUE(z.IsZero());
  EXPECT_TRUE(z.Sign());
  // The sign bit is set, yet neither the text nor the comparisons below may show it.
  EXPECT_EQ(Str(z), "0");
  EXPECT_EQ(BcdCompare(z, TVtBcd()), 0);
  EXPECT_EQ(BcdCompare(TVtBcd(), z), 0);
  EXPECT_EQ(z, TVtBcd(0));
  EXPECT_LT(z, Bcd("0.001"));
  EXPECT_GT(z, Bcd("-0.001"));
  EXPECT_FALSE((TVtBcd(5) - TVtBcd(5)).Sign());
  EXPECT_EQ(Str(-TVtBcd()), "0");
}

TEST(BcdArithmetic, SignOperations)
{
  EXPECT_EQ(Str(-Bcd("2.5")), "-2.5");
  EXPECT_EQ(Str(-Bcd("-2.5")), "2.5");
  EXPECT_EQ(Str(BcdAbs(Bcd("-2.5"))), "2.5");
  EXPECT_EQ(Str(BcdAbs(Bcd("2.5"))), "2.5");
}

// Sums, differences, products and truncated quotients of random operands of up
// to 18 digits with up to 4 fraction digits, against exact integer arithmetic.
TEST(BcdArithmetic, MatchesIntegerArithmetic)
{
  // The fixed seed repeats the same operands from run to run with the same standard library.
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<int> digitCount(1, 18), fracCount(0, 4), sign(0, 1);
  // Draws the length first, so short numbers come up as often as long ones. The largest magnitude
  // is 10^18 - 1, which fits an int64. Frac returns the scale: a drawn 5 with Frac 4 stands for
  // 0.0005.
  const auto operand = [&](int& Frac) {
    const int digits = digitCount(random);
    Frac = fracCount(random);
    std::uniform_int_distribution<std::int64_t> magnitude(0, static_cast<std::int64_t>(Pow10(digits)) - 1);
    const std::int64_t v = magnitude(random);
    return static_cast<TInt128>(sign(random) != 0 ? -v : v);
  };
  for (int i = 0; i < 3000; ++i) {
    int fa, fb;
    const TInt128 a = operand(fa), b = operand(fb);
    const TVtBcd x = Bcd(ScaledText(a, fa)), y = Bcd(ScaledText(b, fb));
    const int f = std::max(fa, fb);
    // Brings both operands to the larger scale: 1.5 and 2.25 are 15 with one fraction digit and
    // 225 with two, so they become 150 and 225, and the sum 375 is written as 3.75.
    const TInt128 sa = a * Pow10(f - fa), sb = b * Pow10(f - fb);
    const std::string context = ScaledText(a, fa) + " and " + ScaledText(b, fb);
    ASSERT_EQ(Str(x + y), ScaledText(sa + sb, f)) << context;
    ASSERT_EQ(Str(x - y), ScaledText(sa - sb, f)) << context;
    // The scales add up in a product: 15 times 225 is 3375 with three fraction digits, 3.375. The
    // product stays below 10^36 and fits 128 bits.
    ASSERT_EQ(Str(x * y), ScaledText(a * b, fa + fb)) << context;
    ASSERT_EQ(BcdCompare(x, y), sa < sb ? -1 : sa > sb ? 1 : 0) << context;
    if (b != 0) {
      // The quotient scaled by 10^10 is computed in integers, whose division cuts towards zero
      // just like the record's. For -7 / 300 it gives -233333333, written as -0.0233333333.
      ASSERT_EQ(Str(x / y), ScaledText(a * Pow10(fb + 10) / (b * Pow10(fa)), 10)) << context;
    }
  }
}

// ---------------------------------------------------------------------------

TEST(BcdCompare, ByValue)
{
  struct TCase {
    const char* A;
    const char* B;
    int Result;
  };
  const std::vector<TCase> cases = {
      {"1.10", "1.1", 0},
      {"-1", "1", -1},
      {"0.001", "0.0009", 1},
      {"-0.001", "-0.0009", -1},
      {"100", "99.999", 1},
      {"0", "-0.5", 1},
      {"0", "0.5", -1},
      {"1E63", "-1E63", 1},
      {"0.1", "0.10000000000000000000000000000000000000000000000000000000000001", -1},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(BcdCompare(Bcd(c.A), Bcd(c.B)), c.Result) << c.A << " " << c.B;
    // Swapping the operands must flip the sign of the result and leave 0 as it is.
    EXPECT_EQ(BcdCompare(Bcd(c.B), Bcd(c.A)), -c.Result) << c.A << " " << c.B;
  }
  // No difference is computed, so nothing overflows.
  EXPECT_EQ(BcdCompare(Bcd(Repeat('9', 64)), TVtBcd(-1)), 1);
}

TEST(BcdCompare, OperatorsAndMax)
{
  const TVtBcd one(1), half = Bcd("0.5");
  EXPECT_TRUE(half < one);
  EXPECT_TRUE(half <= one);
  EXPECT_TRUE(one > half);
  EXPECT_TRUE(one >= Bcd("1.000"));
  EXPECT_TRUE(one != half);
  EXPECT_FALSE(one == half);
  EXPECT_EQ(Str(BcdMax(one, half)), "1");
  EXPECT_EQ(Str(BcdMax(half, one)), "1");
  // Between negative values the smaller magnitude is the larger number, so comparing digits alone
  // would pick -4.
  EXPECT_EQ(Str(BcdMax(Bcd("-3"), Bcd("-4"))), "-3");
}

} // namespace
