// Cell values: the text of one table cell plus, once detected, its typed
// value (Boolean, number, currency amount, date and/or time), and the one
// order of values that sorting and key columns use.
//
// Detection runs once per cell, on first use, under a side's regional
// settings (TTableRgn; empty ones are the system's). It scans the bytes of
// the cell's upper-cased text (VtUpperCase) and builds nothing else; the
// system's values it reads besides (currency symbol, time separator, AM and
// PM designators, month names, century window and current year) come
// prepared, upper-cased once, in a TTableValSettings. Numbers are exact
// decimals of up to 64 digits (TVtBcd).
//
// Order (TableValCompare): times without date, then numbers and currency
// amounts by value (the symbol ignored), then other date-times, then texts by
// the root collator (case counts), then Booleans (false first). Date-times
// compare rounded to whole milliseconds, the most a text can give, which
// keeps the order total: "equal when less than a millisecond apart" is not
// transitive and would break any sort.
//
//   TTableVal v;
//   v.Init("1,234.50");
//   v.Detect(format.Rgn());          // valNum 1234.5
//   v.ToStr();                       // "1234.5"
#pragma once

#include "TableFormat.h"
#include "VtBcd.h"
#include "VtClasses.h"
#include "VtDateTime.h"
#include "VtFormat.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TStream;

enum TTableValKind : std::uint8_t { valDetect, valBool, valCurrency, valDateTime, valNum, valStr };

// The part flags of a date-time value.
inline constexpr std::uint8_t TableValHasDate = 1;
inline constexpr std::uint8_t TableValHasTime = 16;

// The most data bytes a value holds: the 34-byte number and a currency
// symbol of at most 64 bytes.
inline constexpr std::int32_t TableValCurrencyMax = 64;
inline constexpr std::int32_t TableValDataMax = static_cast<std::int32_t>(sizeof(TVtBcd)) + TableValCurrencyMax;

// The system's settings as detection and ToStr read them, prepared once.
class TTableValSettings {
public:
  // CurrentYear places two-digit years (with the settings' century window).
  TTableValSettings(const TFormatSettings& Settings, int CurrentYear);
  // The current year from the clock.
  explicit TTableValSettings(const TFormatSettings& Settings);

  const TFormatSettings& FormatSettings() const { return FSettings; }
  // The regional settings of the system (TTableRgn::Init).
  const TTableRgn& Rgn() const { return FRgn; }

  // Upper-cased texts; a symbol of more than TableValCurrencyMax bytes is
  // never matched.
  const std::string& CurrencyUpper() const { return FCurrency; }
  const std::string& AMUpper() const { return FAM; }
  const std::string& PMUpper() const { return FPM; }
  const std::array<std::string, 12>& LongMonthsUpper() const { return FLongMonths; }
  const std::array<std::string, 12>& ShortMonthsUpper() const { return FShortMonths; }
  // The words above, "TRUE", "FALSE", "AM" and "PM" that start with the
  // letter Upper ("A" to "Z"): a text starting with that letter is a value
  // only when one of them begins it.
  const std::vector<std::string>& LetterWords(char Upper) const { return FLetterWords[static_cast<std::size_t>(Upper - 'A')]; }
  int CenturyWindow() const { return FSettings.TwoDigitYearCenturyWindow; }
  int CurrentYear() const { return FCurrentYear; }

  // The formats of ToStr: the short date format, the long time format in
  // lower case completed to show hours, minutes, seconds and milliseconds,
  // and both.
  const std::string& DateFormat() const { return FSettings.ShortDateFormat; }
  const std::string& TimeFormat() const { return FTimeFormat; }
  const std::string& DateTimeFormat() const { return FDateTimeFormat; }

private:
  TFormatSettings FSettings;
  TTableRgn FRgn;
  int FCurrentYear;
  std::string FCurrency, FAM, FPM;
  std::array<std::string, 12> FLongMonths, FShortMonths;
  std::array<std::vector<std::string>, 26> FLetterWords;
  std::string FTimeFormat, FDateTimeFormat;
};

// The process's settings (DefaultFormatSettings, this year), made on first use.
const TTableValSettings& TableValSettings();

// The long time format Format completed as ToStr shows times: lower case,
// with hours, minutes, seconds and milliseconds.
std::string TableValTimeFormat(const std::string& Format);

struct TTableVal {
  TVtBytes Data;  // the typed value; empty for text
  TTableValKind Kind = valDetect;
  std::string Str;  // the text as read

  // Clears Data; Kind becomes AKind, or valStr for an empty text.
  void Init(std::string Text, TTableValKind AKind = valDetect);
  // Types a valDetect value (else nothing): Bool, number, currency, date,
  // time or text. The overload without settings reads the process's.
  void Detect(const TTableRgn& Rgn);
  void Detect(const TTableRgn& Rgn, const TTableValSettings& Settings);

  bool GetBool() const { return !Data.empty() && Data[0] != 0; }
  // The first 34 bytes, missing ones zero.
  TVtBcd GetBcd() const;
  // The bytes after the number (valCurrency), upper case.
  std::string GetCurrencyStr() const;
  TDateTime GetDateTime() const;
  // TableValHasDate and TableValHasTime; 0 unless Data has exactly 9 bytes.
  std::uint8_t GetDateTimeParts() const;

  // The normalised text: "True" or "False"; a number without grouping or
  // trailing fraction zeros, "-" and the currency symbol in front; a date-time
  // in the system's formats (a value of exactly 0 keeps its text); else Str.
  std::string ToStr() const;
  std::string ToStr(const TTableValSettings& Settings) const;

  // The stream form: a 32-bit byte count, the bytes, the kind's ordinal, the
  // text (VtWriteStrU). Load raises EReadError, leaving the value as it was,
  // for a count beyond what remains in the stream or beyond
  // TableValDataMax, an unknown kind, or a stream that ends early.
  void Save(TStream& Stream) const;
  void Load(TStream& Stream);
};
using TTableValDynArray = std::vector<TTableVal>;

// Whether Text is a number written as ToStr writes it with the decimal
// separator Dec: an optional "-", the whole digits without leading zeros
// ("0" when there are none), then perhaps Dec and fraction digits not ending
// in "0"; "-0" is not (zero shows without its sign). Such a text detected as a
// number under regional settings with that same decimal separator is its own
// normalised text.
bool TableValPlainNum(std::string_view Text, char Dec);

// Negative, zero or positive (-1, 0, 1): the order described above.
int TableValCompare(const TTableVal& A, const TTableVal& B);
