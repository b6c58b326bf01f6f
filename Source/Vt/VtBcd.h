// Exact decimal numbers of up to 64 significant digits, stored as packed
// binary-coded decimal, so that numbers read from text compare and compute by
// value without binary floating-point error (1.10 equals 1.1, 0.1 + 0.2 is 0.3).
#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct TFormatSettings;

// The value is the integer formed by digits 0..DigitCount-1 divided by 10 to the
// power of FracDigits(), negated when the sign bit is set. Digits at DigitCount
// and above are zero; all-zero bytes are the value 0 with no digits. A negative
// zero can come out of arithmetic and counts as zero everywhere.
struct TVtBcd {
  static constexpr int MaxDigits = 64;
  static constexpr std::uint8_t FracMask = 0x3F;  // bits 0-5: number of fraction digits
  static constexpr std::uint8_t SignBit = 0x40;   // bit 6: negative

  std::uint8_t Flags = 0;
  std::uint8_t Digits[MaxDigits / 2] = {};  // two per byte, digit 0 in the high nibble of byte 0
  std::uint8_t DigitCount = 0;

  TVtBcd() = default;
  // The decimal digits of the magnitude, finished with AddDone (5 becomes the
  // digits 5 and 0 with one fraction digit).
  explicit TVtBcd(std::int32_t Value);
  template <std::floating_point T>
  TVtBcd(T) = delete;  // use FloatToBcd

  // Building a number digit by digit, as the parser does. Add raises
  // EIntOverflow ("Bcd") on a 65th digit or a 64th fraction digit.
  void Add(int Digit, bool IsFraction);
  // Moves the decimal point by Exponent places; false when more than 64 digits
  // would result or a non-zero digit would be lost.
  bool AddScientific(int Exponent);
  // Pads an odd digit count with a zero fraction digit and sets the sign; an
  // empty number stays an unsigned zero.
  void AddDone(bool Negative);

  // 0 outside the digits in use.
  int GetDigit(int I) const;
  // I in 0..63, D in 0..9.
  void SetDigit(int I, int D);
  int FracDigits() const { return Flags & FracMask; }
  bool Sign() const { return (Flags & SignBit) != 0; }
  bool IsZero() const;
  void Clear() { *this = TVtBcd(); }
  void ForceNegative() { Flags |= SignBit; }

  // Re-lays the digits for NewDigitCount digits of which NewFracDigits after the
  // point, keeping the point: digits that do not fit are cut off, new positions
  // are zero. False when a non-zero digit was cut off (the re-layout happens
  // anyway); false without change when the counts are impossible (more than 64
  // digits, more than 63 or more fraction digits than digits).
  bool Normalize(int NewDigitCount, int NewFracDigits);

  // The significant digits of Source as a number with one integer digit, and
  // in Exponent the power of ten of its first significant digit, so that
  // Source = result * 10^Exponent. The sign is kept; zero gives zero and 0.
  static TVtBcd Simplify(const TVtBcd& Source, int& Exponent);
};
using PVtBcd = TVtBcd*;

static_assert(sizeof(TVtBcd) == 34 && offsetof(TVtBcd, Digits) == 1 && offsetof(TVtBcd, DigitCount) == 33);

// The float's shortest general text (up to 15 significant digits) parsed;
// zero when it cannot be (infinities, NaN).
TVtBcd FloatToBcd(double Value);

// Parses [blanks] [sign] digits [separator digits] [E [sign] digits] [blanks],
// with the settings' decimal separator and at most 64 digits after leading
// zeros. Never raises; on failure answers false and Value is zero. The
// overload without settings uses DefaultFormatSettings().
bool TryStrToBcd(std::string_view Text, TVtBcd& Value, const TFormatSettings& FormatSettings);
bool TryStrToBcd(std::string_view Text, TVtBcd& Value);

// Plain decimal text without trailing fraction zeros, thousands separators or
// exponent ("-12.5", "0.003", "0"). Raises EIntOverflow ("Bcd") for a malformed
// record. The overload without settings uses DefaultFormatSettings().
std::string BcdToStr(const TVtBcd& Value, const TFormatSettings& FormatSettings);
std::string BcdToStr(const TVtBcd& Value);

// Arithmetic raises EIntOverflow ("Bcd") when a result needs more than 64
// digits (or, for *, more than 63 fraction digits). Sums are exact within the
// common layout of both operands (fraction digits beyond 64 digits in all are
// cut off). Quotients are truncated to 10 fraction digits, or to 64 digits in
// all when the integer part has more than 54; / raises EDivByZero ("Bcd").
TVtBcd operator+(const TVtBcd& A, const TVtBcd& B);
TVtBcd operator-(const TVtBcd& A, const TVtBcd& B);
TVtBcd operator-(const TVtBcd& A);  // flips the sign bit
TVtBcd operator*(const TVtBcd& A, const TVtBcd& B);
TVtBcd operator/(const TVtBcd& A, const TVtBcd& B);
TVtBcd BcdAbs(const TVtBcd& A);

// The sign of A - B (-1, 0 or 1), without computing the difference.
int BcdCompare(const TVtBcd& A, const TVtBcd& B);
inline bool operator==(const TVtBcd& A, const TVtBcd& B) { return BcdCompare(A, B) == 0; }
// Weak: equal values may have different records (1.10 and 1.1).
inline std::weak_ordering operator<=>(const TVtBcd& A, const TVtBcd& B) { return BcdCompare(A, B) <=> 0; }
// A when A > B, else B.
TVtBcd BcdMax(const TVtBcd& A, const TVtBcd& B);
