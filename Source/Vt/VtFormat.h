// The run-time layer's number formatting: format settings and Delphi-style
// Format ("%s bytes", "%0:d minutes, %1:d seconds", "%-8s", "%.2f", "%*d").
// Numbers never go through the C locale: they are written with std::to_chars
// and then given the separators of the settings passed in.
//
// GCC 12 has no std::format, and the program's message texts are written for
// this Format. FormatSettingsEn() (fixed English, for everything written to
// files or sent to peers) and DefaultFormatSettings() (the user's locale, read
// once through GetNSFormatSettings) are functions returning function-local
// statics, so they are safe during static initialisation; separators are UTF-8
// texts. Format without settings reads the user's settings only for a
// conversion that needs them: the first read loads the locale's date patterns
// through ICU, which texts of "%s" alone never need.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

// Texts of numbers, dates and currency. Separators are UTF-8 texts, since a
// locale's separator may be more than one byte (a narrow no-break space, for one).
struct TFormatSettings {
  std::string DecimalSeparator;
  std::string ThousandSeparator;
  std::string ListSeparator;
  std::string DateSeparator;
  std::string TimeSeparator;
  std::string CurrencyString;
  std::uint8_t CurrencyDecimals = 0;
  std::uint8_t CurrencyFormat = 0;  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  std::uint8_t NegCurrFormat = 0;   // 0 to 15, the run-time's table of negative forms
  std::string ShortDateFormat;
  std::string LongDateFormat;
  std::string ShortTimeFormat;
  std::string LongTimeFormat;
  std::string TimeAMString;
  std::string TimePMString;
  std::array<std::string, 12> ShortMonthNames;
  std::array<std::string, 12> LongMonthNames;
  std::array<std::string, 7> ShortDayNames;  // Sunday first
  std::array<std::string, 7> LongDayNames;
  int TwoDigitYearCenturyWindow = 0;
};

// The settings of the user's locale: decimal and thousands separators from the
// default ICU locale, everything else English (United States). Built once.
const TFormatSettings& DefaultFormatSettings();

// One argument of Format. Keeps a view of a text argument, so it must not
// outlive the call it is passed to (temporaries live to the end of the call).
// A char is a number, as the other integer types are.
class TVtFormatArg {
public:
  enum class TKind : std::uint8_t { Integer, Float, String, Pointer };

  template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
  TVtFormatArg(T Value)
      : FKind(TKind::Integer), FSigned(std::is_signed_v<T>), FWide(sizeof(T) > 4),
        FInteger(static_cast<std::uint64_t>(Value))
  {
  }
  // A Boolean or an enumeration would otherwise pass as a number or a float;
  // the caller converts them explicitly.
  TVtFormatArg(bool) = delete;
  template <typename T>
    requires std::is_enum_v<T>
  TVtFormatArg(T) = delete;
  TVtFormatArg(double Value) : FKind(TKind::Float), FFloat(Value) {}
  TVtFormatArg(const char* Value) : FKind(TKind::String), FText(Value ? Value : "") {}
  TVtFormatArg(const std::string& Value) : FKind(TKind::String), FText(Value) {}
  TVtFormatArg(std::string_view Value) : FKind(TKind::String), FText(Value) {}
  TVtFormatArg(const void* Value) : FKind(TKind::Pointer), FPointer(Value) {}

  TKind Kind() const { return FKind; }
  // Integers: a negative value of a type of at most 32 bits reads as unsigned
  // 32-bit for "%u" and "%x", as in the run-time.
  bool IsNegative() const { return FSigned && static_cast<std::int64_t>(FInteger) < 0; }
  std::int64_t AsInt64() const { return static_cast<std::int64_t>(FInteger); }
  std::uint64_t AsUnsigned() const { return FSigned && !FWide ? static_cast<std::uint32_t>(FInteger) : FInteger; }
  double AsFloat() const { return FFloat; }
  std::string_view AsText() const { return FText; }
  const void* AsPointer() const { return FPointer; }

private:
  TKind FKind;
  bool FSigned = false;
  bool FWide = false;
  union {
    std::uint64_t FInteger = 0;
    double FFloat;
    const void* FPointer;
  };
  std::string_view FText;
};

// Format "%" [index ":"] ["-"] [width] ["." precision] type, where index, width
// and precision may be "*" (taken from the next argument). Types: d, u, x
// (upper-case hexadecimal): precision is the minimum number of digits; e, g:
// precision is significant digits (15 by default); f, n (with thousands
// separators), m (currency): precision is decimals (2, or CurrencyDecimals for
// m); s: precision is the maximum number of characters; p: a pointer in hex;
// "%%" writes "%". An index sets the argument for that and the following
// specifiers. Width and precision of texts count characters, not bytes.
// Raises EConvertError "Format '<Fmt>' invalid or incompatible with argument"
// on a bad format, a missing argument or an argument of the wrong kind.
std::string Format(std::string_view Fmt, std::initializer_list<TVtFormatArg> Args);
std::string Format(const TFormatSettings& Settings, std::string_view Fmt, std::initializer_list<TVtFormatArg> Args);

enum TFloatFormat : std::uint8_t { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// A floating-point value as text:
// - ffGeneral: at most Precision significant digits without trailing zeros;
//   fixed notation when the value is at least 1E-5 in magnitude and has at most
//   Precision integer digits, else scientific ("1E20", "1.5E-10") with at least
//   Digits exponent digits.
// - ffExponent: "-d.dddE+ddd" with Precision significant digits and at least
//   Digits exponent digits.
// - ffFixed, ffNumber (thousands separators), ffCurrency (as ffNumber, placed by
//   CurrencyFormat or NegCurrFormat): Digits decimals.
// Rounding is half away from zero on the shortest decimal text that reads back
// as the same double (so 1.125 and 0.15 round up, as they read). Precision is
// kept within 1 to 18, Digits within 0 to 4 for exponents and 0 to 18 for
// decimals. NaN and infinities give "NAN", "INF" and "-INF".
std::string FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits, const TFormatSettings& Settings);
