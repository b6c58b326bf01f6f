/*
 * Turns numbers, strings and pointers into text from a percent-style format string, with
 * separators and currency patterns taken from format settings. Format runs a one-use formatter,
 * which copies literal text, parses each specifier and hands the matching argument to a
 * conversion. Floating-point values go on to FloatToStrF, which breaks them into decimal digits
 * and an exponent; the layout functions round those digits and then write them, so rounding is
 * decimal, not binary. A bad specifier or argument raises EConvertError instead of giving partial
 * text.
 */
#include "VtFormat.h"

#include "VtStrProcsConvert.h"
#include "VtSysUtils.h"
#include "UnixFormat.h"


#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

// Built at the first call and kept, so a locale changed later is not noticed.
const TFormatSettings& DefaultFormatSettings()
{
  // English names and patterns as the base, then whatever the user's locale defines.
  static const TFormatSettings settings = [] {
    TFormatSettings s = FormatSettingsEn();
    GetNSFormatSettings(s, {});
    return s;
  }();
  return settings;
}

// ---------------------------------------------------------------------------
// Floating-point texts

namespace {

// A finite value as decimal digits: 0.D1D2...Dn times 10^Exponent, without
// trailing zeros (Count 0 for zero).
struct TDecimal {
  char Digits[24];
  int Count = 0;
  // 1234.5 is held as digits 12345 with exponent 4, and 0.05 as digit 5 with exponent -1.
  int Exponent = 0;
  bool Negative = false;

  // Positions outside the stored digits read as zero, which supplies the trimmed zeros of 1000 and
  // the zero after the point in 0.05.
  char At(int K) const { return K >= 0 && K < Count ? Digits[K] : '0'; }
  bool IsZero() const { return Count == 0; }
};

// The shortest digits that read back as Value.
TDecimal ToDecimal(double Value)
{
  TDecimal d;
  d.Negative = std::signbit(Value);
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, std::fabs(Value), std::chars_format::scientific).ptr;
  const char* p = text;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') d.Digits[d.Count++] = *p;
  int exponent = 0;
  // from_chars takes a minus sign but no plus sign, so a plus is stepped over.
  if (p < end) std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
  // The text has one digit before the point, TDecimal none: 1.2345e+03 becomes 0.12345 times 10^4.
  d.Exponent = exponent + 1;
  while (d.Count > 0 && d.Digits[d.Count - 1] == '0') --d.Count;
  return d;
}

// Keeps the first Keep digits, rounding half away from zero; Keep may be zero
// or negative (the value then rounds to zero or to one unit of the next place).
void RoundDigits(TDecimal& D, int Keep)
{
  if (Keep >= D.Count) return;
  if (Keep < 0 || D.Digits[Keep] < '5') {
    D.Count = std::max(Keep, 0);
  } else {
    // Carries over nines. Keeping 3 digits of 99.96 finds only nines before the 6, so the digits
    // become a single 1 and the exponent goes from 2 to 3, giving 100. With Keep 0, 0.7 takes the
    // same path and becomes 1.
    int i = Keep - 1;
    while (i >= 0 && D.Digits[i] == '9') --i;
    if (i < 0) {
      D.Digits[0] = '1';
      D.Count = 1;
      ++D.Exponent;
    } else {
      ++D.Digits[i];
      D.Count = i + 1;
    }
  }
  while (D.Count > 0 && D.Digits[D.Count - 1] == '0') --D.Count;
}

// Pads with zeros up to MinDigits but never cuts: exponent 3 with a plus sign and three digits
// gives E+003.
void AppendExponent(std::string& Text, int Exponent, bool PlusSign, int MinDigits)
{
  Text += 'E';
  if (Exponent < 0) Text += '-';
  else if (PlusSign) Text += '+';
  char digits[8];
  char* end = std::to_chars(digits, digits + sizeof digits, std::abs(Exponent)).ptr;
  Text.append(static_cast<std::size_t>(std::max<std::ptrdiff_t>(MinDigits - (end - digits), 0)), '0');
  Text.append(digits, end);
}

// The integer digits, grouped by Thousands when it is not empty.
void AppendIntegerPart(std::string& Text, const TDecimal& D, const std::string& Thousands)
{
  int count = D.IsZero() ? 0 : std::max(D.Exponent, 0);
  if (count == 0) Text += '0';
  for (int k = 0; k < count; ++k) {
    // A separator goes in where a multiple of three digits remains: 1234567 gets one at k = 1 and
    // k = 4, giving 1,234,567 with a comma.
    if (k > 0 && (count - k) % 3 == 0) Text += Thousands;
    Text += D.At(k);
  }
}

std::string FixedText(TDecimal& D, int Decimals, const TFormatSettings& Settings, bool Grouped)
{
  // Decimals count from the point, digits from the first one, hence the sum: 1234.567 with 2
  // decimals keeps 4 + 2 digits and gives 1234.57. The digits are the shortest that identify the
  // value, so 1.005 gives 1.01 although the stored double lies slightly below it.
  RoundDigits(D, D.Exponent + Decimals);
  std::string text;
  AppendIntegerPart(text, D, Grouped ? Settings.ThousandSeparator : std::string());
  if (Decimals > 0) {
    text += Settings.DecimalSeparator;
    // Reads the exponent again, because rounding may have raised it.
    for (int k = 0; k < Decimals; ++k) text += D.At(D.Exponent + k);
  }
  return text;
}

std::string GeneralText(TDecimal& D, int Precision, int ExpDigits, const TFormatSettings& Settings)
{
  RoundDigits(D, Precision);
  if (D.IsZero()) return "0";
  std::string text;
  // Plain notation covers exponents from -4 to Precision: 0.00001 stays as it is, while 0.000001
  // becomes 1E-6 when ExpDigits is 0. With Precision 3, 1234 likewise becomes 1.23E3.
  if (D.Exponent >= -4 && D.Exponent <= Precision) {
    AppendIntegerPart(text, D, {});
    if (D.Count > D.Exponent) {
      text += Settings.DecimalSeparator;
      for (int k = D.Exponent; k < D.Count; ++k) text += D.At(k);  // leading zeros for negative k
    }
  } else {
    text += D.Digits[0];
    if (D.Count > 1) {
      text += Settings.DecimalSeparator;
      text.append(D.Digits + 1, D.Digits + D.Count);
    }
    AppendExponent(text, D.Exponent - 1, false, ExpDigits);
  }
  return text;
}

std::string ExponentText(TDecimal& D, int Precision, int ExpDigits, const TFormatSettings& Settings)
{
  RoundDigits(D, Precision);
  std::string text(1, D.At(0));
  if (Precision > 1) {
    text += Settings.DecimalSeparator;
    for (int k = 1; k < Precision; ++k) text += D.At(k);
  }
  AppendExponent(text, D.IsZero() ? 0 : D.Exponent - 1, true, ExpDigits);
  return text;
}

// Places the currency string around an amount: "$" stands for the currency
// string, "1" for the amount.
std::string CurrencyText(const std::string& Amount, bool Negative, const TFormatSettings& Settings)
{
  static constexpr std::string_view positive[] = {"$1", "1$", "$ 1", "1 $"};
  static constexpr std::string_view negative[] = {"($1)", "-$1", "$-1", "$1-", "(1$)", "-1$", "1-$", "1$-",
                                                  "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};
  // Format numbers past the end of a table take its last pattern. Only the pattern is scanned, so
  // a 1 in the currency string is not replaced.
  std::string_view pattern = Negative ? negative[std::min<int>(Settings.NegCurrFormat, 15)]
                                      : positive[std::min<int>(Settings.CurrencyFormat, 3)];
  std::string text;
  for (char c : pattern)
    if (c == '$') text += Settings.CurrencyString;
    else if (c == '1') text += Amount;
    else text += c;
  return text;
}

}  // namespace

std::string FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits, const TFormatSettings& Settings)
{
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value > 0 ? "INF" : "-INF";
  TDecimal d = ToDecimal(Value);
  // Digits has two meanings below: the least number of exponent digits (up to 4) for ffGeneral and
  // ffExponent, the number of decimals (up to 18) for the others, which do not use Precision.
  Precision = std::clamp(Precision, 1, 18);
  std::string text;
  switch (Format) {
    case ffGeneral: text = GeneralText(d, Precision, std::clamp(Digits, 0, 4), Settings); break;
    case ffExponent: text = ExponentText(d, Precision, std::clamp(Digits, 0, 4), Settings); break;
    case ffFixed: text = FixedText(d, std::clamp(Digits, 0, 18), Settings, false); break;
    case ffNumber: text = FixedText(d, std::clamp(Digits, 0, 18), Settings, true); break;
    case ffCurrency:
      return CurrencyText(FixedText(d, std::clamp(Digits, 0, 18), Settings, true), d.Negative && !d.IsZero(), Settings);
  }
  // A value that rounds to zero is written without a sign.
  return d.Negative && !d.IsZero() ? "-" + text : text;
}

// ---------------------------------------------------------------------------
// Format

namespace {

// Characters of a UTF-8 text: the bytes that are not continuation bytes.
std::size_t CharCount(std::string_view S)
{
  return static_cast<std::size_t>(std::count_if(S.begin(), S.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The first Count characters of a UTF-8 text.
std::string_view LeftChars(std::string_view S, std::size_t Count)
{
  // Count drops only at the first byte of a character, and the cut falls on the first byte of the
  // one after the last kept, so no character is split.
  for (std::size_t i = 0; i < S.size(); ++i)
    if ((S[i] & 0xC0) != 0x80 && Count-- == 0) return S.substr(0, i);
  return S;
}

// MinDigits pads with zeros, and -1 adds none: 255 in base 16 with 4 digits gives 00FF.
std::string UnsignedText(std::uint64_t Value, int Base, int MinDigits)
{
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, Value, Base).ptr;
  std::transform(digits, end, digits, [](char c) { return c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c; });
  std::string text(static_cast<std::size_t>(std::max<std::ptrdiff_t>(MinDigits - (end - digits), 0)), '0');
  text.append(digits, end);
  return text;
}

// Walks the format once, with FPos as the reading position and FArg as the next argument. It holds
// views of the format and the arguments, so both must outlive Run.
class TFormatter {
public:
  // Settings nullptr: the user's settings, read only when a conversion needs
  // them (reading them the first time costs the locale's date patterns).
  TFormatter(const TFormatSettings* Settings, std::string_view Fmt, std::initializer_list<TVtFormatArg> Args)
      : FSettingsGiven(Settings), FFmt(Fmt), FArgs(Args)
  {
  }

  std::string Run()
  {
    std::string result;
    result.reserve(FFmt.size() + 16);
    while (FPos < FFmt.size()) {
      std::size_t percent = FFmt.find('%', FPos);
      if (percent == std::string_view::npos) percent = FFmt.size();
      result.append(FFmt, FPos, percent - FPos);
      FPos = percent;
      if (FPos < FFmt.size()) AppendSpecifier(result);
    }
    return result;
  }

private:
  [[noreturn]] void Fail() const
  {
    throw EConvertError("Format '" + std::string(FFmt) + "' invalid or incompatible with argument");
  }

  // The 0 given at the end stops the digit loops and fails as a type, so callers need no bounds
  // checks.
  char Peek() const { return FPos < FFmt.size() ? FFmt[FPos] : '\0'; }

  const TVtFormatArg& NextArg(TVtFormatArg::TKind Kind)
  {
    if (FArg >= FArgs.size()) Fail();
    const TVtFormatArg& arg = FArgs.begin()[FArg++];
    // Kinds are not converted: an integer given to %f fails.
    if (arg.Kind() != Kind) Fail();
    return arg;
  }

  // Digits or "*" (the next argument, an integer); false when there is neither.
  // A negative value taken from an argument counts as absent (-1).
  bool ReadNumber(int& Value)
  {
    if (Peek() == '*') {
      ++FPos;
      const TVtFormatArg& arg = NextArg(TVtFormatArg::TKind::Integer);
      if (arg.IsNegative()) Value = -1;
      else if (arg.AsUnsigned() > INT_MAX) Fail();
      else Value = static_cast<int>(arg.AsUnsigned());
      return true;
    }
    if (Peek() < '0' || Peek() > '9') return false;
    Value = 0;
    for (; Peek() >= '0' && Peek() <= '9'; ++FPos) {
      int digit = Peek() - '0';
      // Checked before multiplying, so Value cannot overflow: 2147483647 is accepted, 2147483648
      // fails.
      if (Value > (INT_MAX - digit) / 10) Fail();
      Value = Value * 10 + digit;
    }
    return true;
  }

  // "%" [index ":"] ["-"] [width] ["." precision] type, from the "%" at FPos.
  void AppendSpecifier(std::string& Result)
  {
    ++FPos;
    if (Peek() == '%') {
      Result += '%';
      ++FPos;
      return;
    }
    int number = -1, width = -1, precision = -1;
    bool left = false;
    // The first number may be an index or a width; only the colon tells. In %2:5d the 2 selects
    // the third argument and 5 is the width, and later specifiers go on from the fourth.
    bool haveNumber = ReadNumber(number);
    if (haveNumber && Peek() == ':') {
      if (number < 0) Fail();
      FArg = static_cast<std::size_t>(number);
      ++FPos;
      haveNumber = false;
    }
    if (!haveNumber) {
      if (Peek() == '-') {
        left = true;
        ++FPos;
      }
      haveNumber = ReadNumber(number);
    }
    if (haveNumber) width = number;
    if (Peek() == '.') {
      ++FPos;
      if (!ReadNumber(precision)) precision = 0;
    }
    char type = Peek();
    if (type == '\0') Fail();
    ++FPos;
    if (type >= 'A' && type <= 'Z') type = static_cast<char>(type - 'A' + 'a');

    // Comes after the * values are read, so those arguments stand before the value itself. The
    // width counts characters, not bytes, and never shortens the text.
    std::string text = Convert(type, precision);
    std::size_t chars = CharCount(text);
    if (width < 0 || static_cast<std::size_t>(width) <= chars) Result += text;
    else if (left) Result.append(text).append(static_cast<std::size_t>(width) - chars, ' ');
    else Result.append(static_cast<std::size_t>(width) - chars, ' ').append(text);
  }

  std::string Convert(char Type, int Precision)
  {
    using TKind = TVtFormatArg::TKind;
    switch (Type) {
      case 'd': {
        const TVtFormatArg& arg = NextArg(TKind::Integer);
        auto bits = static_cast<std::uint64_t>(arg.AsInt64());
        if (!arg.IsNegative()) return UnsignedText(bits, 10, Precision);
        // Negating as unsigned also works for the lowest 64-bit value, whose magnitude has no
        // signed form. The sign is not counted in Precision: -42 with 5 gives -00042.
        return "-" + UnsignedText(0 - bits, 10, Precision);
      }
      case 'u': return UnsignedText(NextArg(TKind::Integer).AsUnsigned(), 10, Precision);
      case 'x': return UnsignedText(NextArg(TKind::Integer).AsUnsigned(), 16, Precision);
      case 'e': return FloatToStrF(NextArg(TKind::Float).AsFloat(), ffExponent, Precision < 0 ? 15 : Precision, 3, Settings());
      case 'f': return FloatToStrF(NextArg(TKind::Float).AsFloat(), ffFixed, 18, Precision < 0 ? 2 : Precision, Settings());
      case 'g': return FloatToStrF(NextArg(TKind::Float).AsFloat(), ffGeneral, Precision < 0 ? 15 : Precision, 3, Settings());
      case 'n': return FloatToStrF(NextArg(TKind::Float).AsFloat(), ffNumber, 18, Precision < 0 ? 2 : Precision, Settings());
      case 'm':
        return FloatToStrF(NextArg(TKind::Float).AsFloat(), ffCurrency, 18,
                           Precision < 0 ? Settings().CurrencyDecimals : Precision, Settings());
      case 's': {
        std::string_view text = NextArg(TKind::String).AsText();
        return std::string(Precision < 0 ? text : LeftChars(text, static_cast<std::size_t>(Precision)));
      }
      case 'p':
        // Two hexadecimal digits for each byte of a pointer, 16 on a 64-bit system; a given
        // precision is ignored.
        return UnsignedText(reinterpret_cast<std::uintptr_t>(NextArg(TKind::Pointer).AsPointer()), 16,
                           static_cast<int>(2 * sizeof(void*)));
      default: Fail();
    }
  }

  const TFormatSettings& Settings() const { return FSettingsGiven ? *FSettingsGiven : DefaultFormatSettings(); }

  const TFormatSettings* const FSettingsGiven;
  std::string_view FFmt;
  std::initializer_list<TVtFormatArg> FArgs;
  std::size_t FPos = 0;
  std::size_t FArg = 0;
};

}  // namespace

std::string Format(const TFormatSettings& Settings, std::string_view Fmt, std::initializer_list<TVtFormatArg> Args)
{
  return TFormatter(&Settings, Fmt, Args).Run();
}

std::string Format(std::string_view Fmt, std::initializer_list<TVtFormatArg> Args)
{
  return TFormatter(nullptr, Fmt, Args).Run();
}
