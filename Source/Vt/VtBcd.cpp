#include "VtBcd.h"

#include "VtException.h"
#include "VtFormat.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <limits>

namespace {

constexpr int MaxDigits = TVtBcd::MaxDigits;

// Digits one per byte, most significant first, zero past the digits in use.
using TDigits = std::array<std::uint8_t, MaxDigits>;

[[noreturn]] void RaiseBcdOverflow()
{
  throw EIntOverflow("Bcd");
}

// The digits of a record; raises for a record no operation can read (more than
// 64 digits, or more fraction digits than digits).
TDigits Unpack(const TVtBcd& Value)
{
  if (Value.DigitCount > MaxDigits || Value.FracDigits() > Value.DigitCount) RaiseBcdOverflow();
  TDigits d{};
  for (int i = 0; i < Value.DigitCount; ++i) d[i] = static_cast<std::uint8_t>(Value.GetDigit(i));
  return d;
}

// A record of Count digits (at most 64) of which Frac (at most 63) after the point.
TVtBcd Pack(const std::uint8_t* D, int Count, int Frac, bool Negative)
{
  TVtBcd r;
  r.DigitCount = static_cast<std::uint8_t>(Count);
  r.Flags = static_cast<std::uint8_t>(Frac | (Negative ? TVtBcd::SignBit : 0));
  for (int i = 0; i < Count; ++i) r.SetDigit(i, D[i]);
  return r;
}

int IntDigits(const TVtBcd& Value)
{
  return Value.DigitCount - Value.FracDigits();
}

bool IsDigit(char C)
{
  return C >= '0' && C <= '9';
}

bool ParseBcd(std::string_view Text, TVtBcd& Value, std::string_view Separator)
{
  Value.Clear();
  std::size_t i = 0;
  const auto skipBlanks = [&] {
    while (i < Text.size() && Text[i] == ' ') ++i;
  };

  skipBlanks();
  bool negative = false;
  if (i < Text.size() && (Text[i] == '-' || Text[i] == '+')) negative = Text[i++] == '-';

  TVtBcd r;
  bool anyDigit = false, nonZero = false, inFraction = false;
  while (i < Text.size() && Text[i] == '0') {
    anyDigit = true;
    ++i;
  }
  while (i < Text.size()) {
    const char c = Text[i];
    if (IsDigit(c)) {
      if (r.DigitCount == MaxDigits) return false;
      r.Add(c - '0', inFraction);
      anyDigit = true;
      nonZero = nonZero || c != '0';
      ++i;
    } else if (!Separator.empty() && Text.substr(i).starts_with(Separator)) {
      if (inFraction) return false;
      inFraction = true;
      // The point needs an integer digit in front of it (the leading zeros were skipped).
      if (r.DigitCount == 0) r.Add(0, false);
      i += Separator.size();
    } else if (c == ' ' || c == 'E' || c == 'e') {
      break;
    } else {
      return false;
    }
  }
  if (!anyDigit) return false;
  if (!nonZero) r.Clear();

  std::int64_t exponent = 0;
  if (i < Text.size() && (Text[i] == 'E' || Text[i] == 'e')) {
    ++i;
    bool expNegative = false;
    if (i < Text.size() && (Text[i] == '-' || Text[i] == '+')) expNegative = Text[i++] == '-';
    const std::size_t start = i;
    for (; i < Text.size() && IsDigit(Text[i]); ++i) {
      exponent = exponent * 10 + (Text[i] - '0');
      if (exponent > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return false;
    }
    if (i == start) return false;
    if (expNegative) exponent = -exponent;
    if (exponent > std::numeric_limits<std::int32_t>::max()) return false;
  }

  skipBlanks();
  if (i != Text.size()) return false;
  if (!r.AddScientific(static_cast<int>(exponent))) return false;
  r.AddDone(negative);
  Value = r;
  return true;
}

// The digits of a value that matter, [First, Last) of its unpacked digits:
// integer digits without leading zeros and fraction digits without trailing
// zeros; the fraction starts at IntDigits.
struct TSignificant {
  int First, IntDigits, Last;
};

TSignificant Significant(const TVtBcd& Value, const TDigits& D)
{
  TSignificant r{0, IntDigits(Value), Value.DigitCount};
  while (r.First < r.IntDigits && D[r.First] == 0) ++r.First;
  while (r.Last > r.IntDigits && D[r.Last - 1] == 0) --r.Last;
  return r;
}

void SignificantWidths(const TVtBcd& Value, int& IntWidth, int& FracWidth)
{
  const TSignificant r = Significant(Value, Unpack(Value));
  IntWidth = r.IntDigits - r.First;
  FracWidth = r.Last - r.IntDigits;
}

// Compares |A| and |B| place by place.
int CompareMagnitudes(const TVtBcd& A, const TVtBcd& B)
{
  const TDigits a = Unpack(A), b = Unpack(B);
  const int ia = IntDigits(A), ib = IntDigits(B);
  const auto digitAt = [](const TDigits& D, int Width, int Place) {
    const int i = Width - 1 - Place;
    return i >= 0 && i < MaxDigits ? D[i] : 0;
  };
  for (int place = std::max(ia, ib) - 1; place >= -std::max(A.FracDigits(), B.FracDigits()); --place) {
    const int x = digitAt(a, ia, place), y = digitAt(b, ib, place);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// TVtBcd

TVtBcd::TVtBcd(std::int32_t Value)
{
  char text[16];
  const std::int64_t magnitude = Value < 0 ? -std::int64_t{Value} : std::int64_t{Value};
  const char* end = std::to_chars(text, text + sizeof text, magnitude).ptr;
  for (const char* p = text; p != end; ++p) Add(*p - '0', false);
  AddDone(Value < 0);
}

void TVtBcd::Add(int Digit, bool IsFraction)
{
  if (DigitCount >= MaxDigits || (IsFraction && FracDigits() == FracMask)) RaiseBcdOverflow();
  SetDigit(DigitCount++, Digit);
  if (IsFraction) ++Flags;
}

bool TVtBcd::AddScientific(int Exponent)
{
  if (Exponent == 0 || DigitCount == 0) return true;
  const TDigits d = Unpack(*this);
  const int frac = FracDigits();
  if (Exponent > 0) {
    if (Exponent <= frac) {
      Flags = static_cast<std::uint8_t>(Flags - Exponent);
      return true;
    }
    // Every fraction digit becomes an integer digit, and zeros follow.
    const int zeros = Exponent - frac;
    if (zeros > MaxDigits - DigitCount) return false;
    *this = Pack(d.data(), DigitCount + zeros, 0, Sign());
    return true;
  }

  const std::int64_t shift = -std::int64_t{Exponent};
  const int intDigits = DigitCount - frac;
  if (shift < intDigits) {
    Flags = static_cast<std::uint8_t>(Flags + shift);
    return true;
  }
  // Too few integer digits: "0", then zeros, then the digits, all after the
  // point; of those at most 63 fit, and the ones cut off must be zero. The
  // integer zero leaves AddDone room for its padding digit.
  const std::int64_t zeros = shift - intDigits;
  const std::int64_t newFrac = std::min<std::int64_t>(zeros + DigitCount, FracMask);
  const int kept = static_cast<int>(std::clamp<std::int64_t>(FracMask - zeros, 0, DigitCount));
  if (std::any_of(d.begin() + kept, d.begin() + DigitCount, [](std::uint8_t D) { return D != 0; })) return false;
  TDigits shifted{};
  if (kept > 0) std::copy_n(d.begin(), kept, shifted.begin() + 1 + zeros);
  *this = Pack(shifted.data(), static_cast<int>(1 + newFrac), static_cast<int>(newFrac), Sign());
  return true;
}

void TVtBcd::AddDone(bool Negative)
{
  if (DigitCount == 0) return;
  if (DigitCount % 2 != 0) Add(0, true);
  if (Negative) ForceNegative();
}

int TVtBcd::GetDigit(int I) const
{
  if (I < 0 || I >= DigitCount || I >= MaxDigits) return 0;
  const std::uint8_t b = Digits[I / 2];
  return I % 2 == 0 ? b >> 4 : b & 0x0F;
}

void TVtBcd::SetDigit(int I, int D)
{
  assert(I >= 0 && I < MaxDigits && D >= 0 && D <= 9);
  std::uint8_t& b = Digits[I / 2];
  b = static_cast<std::uint8_t>(I % 2 == 0 ? (b & 0x0F) | (D << 4) : (b & 0xF0) | D);
}

bool TVtBcd::IsZero() const
{
  for (int i = 0; i < DigitCount && i < MaxDigits; ++i)
    if (GetDigit(i) != 0) return false;
  return true;
}

bool TVtBcd::Normalize(int NewDigitCount, int NewFracDigits)
{
  if (NewDigitCount < 0 || NewDigitCount > MaxDigits || NewFracDigits < 0 || NewFracDigits > FracMask ||
      NewFracDigits > NewDigitCount)
    return false;
  const TDigits d = Unpack(*this);
  // New position p holds the old digit of the same place value, at p + offset.
  const int offset = IntDigits(*this) - (NewDigitCount - NewFracDigits);
  bool kept = true;
  for (int q = 0; q < DigitCount; ++q)
    if (d[q] != 0 && (q - offset < 0 || q - offset >= NewDigitCount)) kept = false;
  TDigits moved{};
  for (int p = 0; p < NewDigitCount; ++p)
    if (p + offset >= 0 && p + offset < DigitCount) moved[p] = d[p + offset];
  *this = Pack(moved.data(), NewDigitCount, NewFracDigits, Sign());
  return kept;
}

TVtBcd TVtBcd::Simplify(const TVtBcd& Source, int& Exponent)
{
  const TDigits d = Unpack(Source);
  Exponent = 0;
  int first = 0, last = Source.DigitCount - 1;
  while (first <= last && d[first] == 0) ++first;
  if (first > last) return {};
  while (d[last] == 0) --last;
  Exponent = IntDigits(Source) - 1 - first;
  const int count = last - first + 1;
  return Pack(d.data() + first, count, count - 1, Source.Sign());
}

// ---------------------------------------------------------------------------
// Conversions

TVtBcd FloatToBcd(double Value)
{
  // Our own text with a point, so that the locale never matters.
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, Value, std::chars_format::general, 15);
  TVtBcd result;
  if (ec != std::errc()) return result;
  ParseBcd(std::string_view(text, end - text), result, ".");
  return result;
}

bool TryStrToBcd(std::string_view Text, TVtBcd& Value, const TFormatSettings& FormatSettings)
{
  return ParseBcd(Text, Value, FormatSettings.DecimalSeparator);
}

bool TryStrToBcd(std::string_view Text, TVtBcd& Value)
{
  return TryStrToBcd(Text, Value, DefaultFormatSettings());
}

std::string BcdToStr(const TVtBcd& Value, const TFormatSettings& FormatSettings)
{
  if (Value.DigitCount == 0) return "0";
  const TDigits d = Unpack(Value);
  const TSignificant r = Significant(Value, d);

  std::string s;
  if (Value.Sign() && !Value.IsZero()) s += '-';
  if (r.First == r.IntDigits) s += '0';
  for (int i = r.First; i < r.IntDigits; ++i) s += static_cast<char>('0' + d[i]);
  if (r.Last > r.IntDigits) {
    s += FormatSettings.DecimalSeparator;
    for (int i = r.IntDigits; i < r.Last; ++i) s += static_cast<char>('0' + d[i]);
  }
  return s;
}

std::string BcdToStr(const TVtBcd& Value)
{
  return BcdToStr(Value, DefaultFormatSettings());
}

// ---------------------------------------------------------------------------
// Arithmetic

TVtBcd operator+(const TVtBcd& A, const TVtBcd& B)
{
  TVtBcd x = A, y = B;
  if (x.DigitCount != y.DigitCount || x.FracDigits() != y.FracDigits()) {
    // One layout wide enough for the significant digits of both, at most 64
    // digits (fraction digits that do not fit are cut off), even when possible.
    int intA, fracA, intB, fracB;
    SignificantWidths(x, intA, fracA);
    SignificantWidths(y, intB, fracB);
    const int intDigits = std::max({intA, intB, 1});
    int fracDigits = std::min(std::max(fracA, fracB), MaxDigits - intDigits);
    if ((intDigits + fracDigits) % 2 != 0 && intDigits + fracDigits < MaxDigits) ++fracDigits;
    x.Normalize(intDigits + fracDigits, fracDigits);
    y.Normalize(intDigits + fracDigits, fracDigits);
  }
  TDigits a = Unpack(x), b = Unpack(y);
  const int n = x.DigitCount;
  const bool sameSign = x.Sign() == y.Sign();
  bool negative = x.Sign();
  int carry = 0;
  if (!sameSign) {
    // Adding the ten's complement of the smaller magnitude (nines' complement
    // plus an incoming carry) yields the difference once the carry out is dropped.
    // Of equal magnitudes the second operand counts as the smaller.
    const bool firstSmaller = std::lexicographical_compare(a.begin(), a.begin() + n, b.begin(), b.begin() + n);
    TDigits& smaller = firstSmaller ? a : b;
    negative = firstSmaller ? y.Sign() : x.Sign();
    for (int i = 0; i < n; ++i) smaller[i] = static_cast<std::uint8_t>(9 - smaller[i]);
    carry = 1;
  }
  for (int i = n - 1; i >= 0; --i) {
    const int sum = a[i] + b[i] + carry;
    carry = sum >= 10 ? 1 : 0;
    a[i] = static_cast<std::uint8_t>(sum - 10 * carry);
  }

  int count = n, frac = x.FracDigits();
  if (carry != 0 && sameSign) {
    // A new leading digit 1; a full number makes room by dropping a zero last fraction digit.
    if (count == MaxDigits) {
      if (frac == 0 || a[count - 1] != 0) RaiseBcdOverflow();
      --count;
      --frac;
    }
    std::copy_backward(a.begin(), a.begin() + count, a.begin() + count + 1);
    a[0] = 1;
    ++count;
  }
  return Pack(a.data(), count, frac, negative);
}

TVtBcd operator-(const TVtBcd& A, const TVtBcd& B)
{
  return A + -B;
}

TVtBcd operator-(const TVtBcd& A)
{
  TVtBcd r = A;
  r.Flags ^= TVtBcd::SignBit;
  return r;
}

TVtBcd BcdAbs(const TVtBcd& A)
{
  TVtBcd r = A;
  r.Flags &= static_cast<std::uint8_t>(~TVtBcd::SignBit);
  return r;
}

TVtBcd operator*(const TVtBcd& A, const TVtBcd& B)
{
  if (A.IsZero() || B.IsZero()) return {};
  int expA, expB;
  const TVtBcd ma = TVtBcd::Simplify(A, expA), mb = TVtBcd::Simplify(B, expB);
  const TDigits a = Unpack(ma), b = Unpack(mb);
  const int la = ma.DigitCount, lb = mb.DigitCount;

  // The product of the digit strings as integers: la + lb digits, the first
  // possibly zero.
  std::array<int, 2 * MaxDigits> p{};
  for (int i = 0; i < la; ++i)
    for (int j = 0; j < lb; ++j) p[i + j + 1] += a[i] * b[j];
  for (int k = la + lb - 1; k > 0; --k) {
    p[k - 1] += p[k] / 10;
    p[k] %= 10;
  }
  const int first = p[0] == 0 ? 1 : 0;
  const int length = la + lb - first;
  // A = a * 10^(expA - la + 1), the same for B.
  const int scale = expA + expB - la - lb + 2;
  const int frac = std::max(-scale, 0);
  const int count = scale >= 0 ? length + scale : std::max(length, frac);
  if (count > MaxDigits || frac > TVtBcd::FracMask) RaiseBcdOverflow();

  TDigits d{};
  const int leadingZeros = scale >= 0 ? 0 : count - length;
  for (int k = 0; k < length; ++k) d[leadingZeros + k] = static_cast<std::uint8_t>(p[first + k]);
  return Pack(d.data(), count, frac, A.Sign() != B.Sign());
}

TVtBcd operator/(const TVtBcd& A, const TVtBcd& B)
{
  if (B.IsZero()) throw EDivByZero("Bcd");
  if (A.IsZero()) return {};
  int expA, expB;
  const TVtBcd ma = TVtBcd::Simplify(A, expA), mb = TVtBcd::Simplify(B, expB);
  const TDigits a = Unpack(ma), b = Unpack(mb);
  const int la = ma.DigitCount, lb = mb.DigitCount;

  // The place value of the quotient's first significant digit decides how many
  // places the result keeps: 10 after the point, fewer when the integer part
  // has more than 54 digits.
  const int top = expA - expB - (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end()) ? 1 : 0);
  const int intDigits = std::max(top + 1, 0);
  if (intDigits > MaxDigits) RaiseBcdOverflow();
  const int lowest = -std::min(10, MaxDigits - intDigits);
  if (top < lowest) return {};

  // Long division of the digit strings, right-aligned in one digit more than
  // the divisor can have. Step j brings down digit j of the dividend and yields
  // the quotient digit of place firstPlace - j.
  using TWide = std::array<std::uint8_t, MaxDigits + 1>;
  TWide divisor{}, remainder{};
  std::copy_n(b.begin(), lb, divisor.end() - lb);
  const int firstPlace = expA - expB + lb - 1;
  TDigits q{};
  int place = firstPlace;
  for (int j = 0;; ++j, --place) {
    std::copy(remainder.begin() + 1, remainder.end(), remainder.begin());
    remainder.back() = j < la ? a[j] : 0;
    int digit = 0;
    while (!std::lexicographical_compare(remainder.begin(), remainder.end(), divisor.begin(), divisor.end())) {
      int borrow = 0;
      for (int k = MaxDigits; k >= 0; --k) {
        int v = remainder[k] - divisor[k] - borrow;
        borrow = v < 0 ? 1 : 0;
        remainder[k] = static_cast<std::uint8_t>(v + 10 * borrow);
      }
      ++digit;
    }
    if (place <= top) q[intDigits - 1 - place] = static_cast<std::uint8_t>(digit);
    const bool exact = j >= la - 1 && std::all_of(remainder.begin(), remainder.end(), [](std::uint8_t D) { return D == 0; });
    if (exact || place == lowest) break;
  }
  // Integer places below the last digit are zeros; fraction places end there.
  const int frac = std::max(-place, 0);
  return Pack(q.data(), intDigits + frac, frac, A.Sign() != B.Sign());
}

// ---------------------------------------------------------------------------
// Comparison

int BcdCompare(const TVtBcd& A, const TVtBcd& B)
{
  const bool zeroA = A.IsZero(), zeroB = B.IsZero();
  if (zeroA && zeroB) return 0;
  const bool negativeA = !zeroA && A.Sign(), negativeB = !zeroB && B.Sign();
  if (negativeA != negativeB) return negativeA ? -1 : 1;
  const int m = CompareMagnitudes(A, B);
  return negativeA ? -m : m;
}

TVtBcd BcdMax(const TVtBcd& A, const TVtBcd& B)
{
  return A > B ? A : B;
}
