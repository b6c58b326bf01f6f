/*
 * Converts between TDateTime values, calendar fields and text. A TDateTime counts days, with the
 * time of day as its fraction; decoding first rounds it to whole milliseconds in
 * DateTimeToTimeStamp, so date and time fields come from the same rounding. FormatDateTime decodes
 * the value once and then walks a pattern, while TryStrToDateTime runs a scanner over the text,
 * trying a date with an optional time first and a time alone second. Parsed fields go through
 * TryEncodeDate and TryEncodeTime, which do the range checks. Apart from the clock, read when a
 * text has no year or a short one, the functions keep no state between calls.
 */
#include "VtDateTime.h"

#include "VtSysUtils.h"
#include "VtUtf8.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

// ---------------------------------------------------------------------------
// Encoding and decoding

namespace {

// Days before each month, in common and in leap years.
constexpr int CDaysBefore[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// Days from 0001-01-01 to 1970-01-01.
constexpr int CUnixEpochDays = DateDelta + UnixDateDelta - 1;

struct TCivilDate {
  int Year;
  int Month;
  int Day;
};

// The proleptic Gregorian date of a count of days since 1970-01-01.
TCivilDate CivilFromDays(long long Days)
{
  // Worked example for day 0: 719468 lies in era 4 at day 135080, which is year 369 of the era and
  // day 306 of a year starting in March. That gives month index 10, so January, day 1, and the
  // year 369 + 1600 + 1 = 1970.
  Days += 719'468;  // count from 0000-03-01, so that leap days end each year
  // An era is 400 years, or 146097 days. Division truncates towards zero, so a negative count is
  // shifted first to round down: -1 belongs to era -1, not 0.
  const long long era = (Days >= 0 ? Days : Days - 146'096) / 146'097;
  const long long dayOfEra = Days - era * 146'097;
  // Takes out the leap days passed so far, so that the rest divides evenly by 365. The last term
  // matters on the final day of an era only: day 146096 would otherwise give year 400 instead of
  // 399.
  const long long yearOfEra = (dayOfEra - dayOfEra / 1'460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Five months from March on have 31 + 30 + 31 + 30 + 31 = 153 days, and this straight line
  // reproduces their uneven lengths in integers.
  const long long monthIndex = (5 * dayOfYear + 2) / 153;  // 0 = March
  const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  // January and February close the year that began the March before, so they get one year more.
  return {static_cast<int>(yearOfEra + era * 400 + (month <= 2)), month, day};
}

}  // namespace

bool IsLeapYear(int Year)
{
  return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
}

int DaysInAMonth(int Year, int Month)
{
  // Checked before the table is read, because Month - 1 and Month are both used as indexes.
  if (Month < 1 || Month > 12) return 0;
  const int leap = IsLeapYear(Year) ? 1 : 0;
  return CDaysBefore[leap][Month] - CDaysBefore[leap][Month - 1];
}

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date)
{
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInAMonth(Year, Month)) return false;
  const int y = Year - 1;
  // The sum numbers 0001-01-01 as day 1, and DateDelta moves that to TDateTime's own zero. For
  // 1970-01-01, y is 1969: 718685 + 492 - 19 + 4 + 0 + 1 = 719163. Date is left untouched when the
  // check above fails.
  Date = y * 365 + y / 4 - y / 100 + y / 400 + CDaysBefore[IsLeapYear(Year) ? 1 : 0][Month - 1] + Day - DateDelta;
  return true;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time)
{
  if (Hour < 0 || Hour >= HoursPerDay || Min < 0 || Min >= MinsPerHour || Sec < 0 || Sec >= SecsPerMin || MSec < 0 ||
      MSec >= MSecsPerSec)
    return false;
  // The cast applies to the millisecond count before the division; in integers the quotient would
  // be 0. 06:00 gives 0.25.
  Time = static_cast<double>(((Hour * MinsPerHour + Min) * SecsPerMin + Sec) * MSecsPerSec + MSec) / MSecsPerDay;
  return true;
}

TDateTime EncodeDate(int Year, int Month, int Day)
{
  TDateTime result;
  if (!TryEncodeDate(Year, Month, Day, result)) throw EConvertError("Invalid argument to date encode");
  return result;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec)
{
  TDateTime result;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, result)) throw EConvertError("Invalid argument to time encode");
  return result;
}

TTimeStamp DateTimeToTimeStamp(TDateTime DateTime)
{
  // A negative value counts its whole days backwards and its fraction forwards,
  // so the day is the truncation and the time the magnitude of the remainder.
  const long long ms = std::llround(DateTime * MSecsPerDay);
  // For -1.25 the remainder is a quarter of a day, so the time is 06:00 and the day is one before
  // DateDelta. Rounding comes before the split, so a time just short of midnight moves on to the
  // next day and never yields a full day of milliseconds.
  return {static_cast<int>(std::llabs(ms) % MSecsPerDay), static_cast<int>(DateDelta + ms / MSecsPerDay)};
}

// The result tells whether the year is a leap year, not whether decoding worked. Values before
// 0001-01-01 set the four fields to 0, which the writer below relies on to leave out names.
bool DecodeDateFully(TDateTime Date, int& Year, int& Month, int& Day, int& DOW)
{
  const TTimeStamp stamp = DateTimeToTimeStamp(Date);
  if (stamp.Date <= 0) {
    Year = Month = Day = DOW = 0;
    return false;
  }
  const TCivilDate civil = CivilFromDays(static_cast<long long>(stamp.Date) - 1 - CUnixEpochDays);
  Year = civil.Year;
  Month = civil.Month;
  Day = civil.Day;
  // Sunday is 1 and Saturday 7: day 1 gives 1 % 7 + 1 = 2 for its Monday.
  DOW = stamp.Date % 7 + 1;  // day 1, 0001-01-01, was a Monday
  return IsLeapYear(Year);
}

void DecodeDate(TDateTime Date, int& Year, int& Month, int& Day)
{
  int dow;
  DecodeDateFully(Date, Year, Month, Day, dow);
}

void DecodeTime(TDateTime Time, int& Hour, int& Min, int& Sec, int& MSec)
{
  const int ms = DateTimeToTimeStamp(Time).Time;
  // 45296789 ms splits into 12, 34, 56 and 789.
  Hour = ms / 3'600'000;
  Min = ms / 60'000 % 60;
  Sec = ms / 1000 % 60;
  MSec = ms % 1000;
}

// ---------------------------------------------------------------------------
// Texts

namespace {


// Whether Text at Pos begins with Prefix, ignoring ASCII case.
bool HasPrefixAt(std::string_view Text, std::size_t Pos, std::string_view Prefix)
{
  // Pos must not exceed the text's size, or the unsigned difference wraps round. An empty prefix
  // never matches, so an empty AM or PM string in the settings is not found everywhere.
  if (Prefix.empty() || Text.size() - Pos < Prefix.size()) return false;
  for (std::size_t i = 0; i < Prefix.size(); ++i)
    if (VtAsciiUpper(Text[Pos + i]) != VtAsciiUpper(Prefix[i])) return false;
  return true;
}

// Writes a date-time by pattern letters; the patterns of the settings (ddddd,
// t, ...) are expanded in place, at most two levels deep.
class TDateTimeWriter {
public:
  TDateTimeWriter(TDateTime DateTime, const TFormatSettings& Settings) : FSettings(Settings)
  {
    DecodeDateFully(DateTime, FYear, FMonth, FDay, FDOW);
    DecodeTime(DateTime, FHour, FMin, FSec, FMSec);
  }

  void Write(std::string_view Format, int Level = 0);
  std::string Result;

private:
  static bool Uses12HourClock(std::string_view Format);
  void Number(int Value, int Digits)
  {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", Digits, Value);
    Result += text;
  }

  // A reference, so the settings have to outlive the writer.
  const TFormatSettings& FSettings;
  int FYear, FMonth, FDay, FDOW, FHour, FMin, FSec, FMSec;
};

bool TDateTimeWriter::Uses12HourClock(std::string_view Format)
{
  for (std::size_t i = 0; i < Format.size(); ++i) {
    const char c = Format[i];
    if (c == '\'' || c == '"') {
      const std::size_t close = Format.find(c, i + 1);
      if (close == std::string_view::npos) break;
      // The loop's increment then steps past the closing quote, so an "am/pm" inside quoted text
      // does not count.
      i = close;
    } else if (HasPrefixAt(Format, i, "am/pm") || HasPrefixAt(Format, i, "ampm")) {
      return true;
    }
  }
  return false;
}

void TDateTimeWriter::Write(std::string_view Format, int Level)
{
  // Ends the expansion when a setting refers to itself, such as a ShortDateFormat that contains
  // "ddddd".
  if (Level > 2) return;
  // Decided for each pattern by itself: a time format expanded by "t" looks for its own am/pm and
  // ignores one in the pattern around it.
  const bool twelveHours = Uses12HourClock(Format);
  char lastToken = ' ';
  std::size_t i = 0;
  while (i < Format.size()) {
    const char c = Format[i];
    char token = VtAsciiUpper(c);
    if (token >= 'A' && token <= 'Z') {
      // Separators and quoted text leave lastToken alone, so the colon in "h:mm" does not hide the
      // hour. The token is stored as N, so a further "m" means the month again, as does the one in
      // "mm:ss".
      if (token == 'M' && lastToken == 'H') token = 'N';  // "h:mm" means minutes
      lastToken = token;
    }
    // A run is one byte repeated, so "dD" makes two tokens. Cases that use a single character or a
    // fixed word set count again, as it decides how far the loop advances.
    std::size_t count = 1;
    while (i + count < Format.size() && Format[i + count] == c) ++count;
    switch (token) {
      case 'Y':
        if (count <= 2) Number(FYear % 100, 2);
        else Number(FYear, 4);
        break;
      case 'M':
        // An undecodable date has month 0, which is written as a number but skipped as a name,
        // where it would index before the array.
        if (count <= 2) Number(FMonth, static_cast<int>(count));
        else if (FMonth >= 1) Result += (count == 3 ? FSettings.ShortMonthNames : FSettings.LongMonthNames)[FMonth - 1];
        break;
      case 'D':
        if (count <= 2) Number(FDay, static_cast<int>(count));
        else if (count <= 4) {
          if (FDOW >= 1) Result += (count == 3 ? FSettings.ShortDayNames : FSettings.LongDayNames)[FDOW - 1];
        } else {
          Write(count == 5 ? FSettings.ShortDateFormat : FSettings.LongDateFormat, Level + 1);
        }
        break;
      case 'H': {
        int hour = FHour;
        // Hour 0 becomes 12, 12 stays and 15 becomes 3.
        if (twelveHours) hour = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
        Number(hour, count == 1 ? 1 : 2);
        break;
      }
      case 'N': Number(FMin, count == 1 ? 1 : 2); break;
      case 'S': Number(FSec, count == 1 ? 1 : 2); break;
      case 'Z': Number(FMSec, count == 1 ? 1 : 3); break;
      case 'T': Write(count == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, Level + 1); break;
      case 'A':
        count = 1;
        if (HasPrefixAt(Format, i, "am/pm")) {
          // At 15:00 "AM/PM" gives the two characters from offset 3, "PM".
          Result += Format.substr(FHour >= 12 ? i + 3 : i, 2);  // in the case the pattern writes it
          count = 5;
        } else if (HasPrefixAt(Format, i, "ampm")) {
          Result += FHour >= 12 ? FSettings.TimePMString : FSettings.TimeAMString;
          count = 4;
        } else {
          Result += c;
        }
        break;
      case '/': count = 1; Result += FSettings.DateSeparator; break;
      case ':': count = 1; Result += FSettings.TimeSeparator; break;
      case '\'':
      case '"': {
        const std::size_t close = Format.find(c, i + 1);
        // An unclosed quote takes the rest of the pattern; count then carries i one past the end,
        // which stops the loop.
        const std::size_t end = close == std::string_view::npos ? Format.size() : close;
        Result += Format.substr(i + 1, end - i - 1);
        count = end + 1 - i;
        break;
      }
      // Bytes of multi-byte UTF-8 characters also pass through here, one at a time.
      default: count = 1; Result += c; break;
    }
    i += count;
  }
}

// Reads the parts of a date or time text. Blanks are spaces, the no-break
// spaces that locale formats put before AM and PM, and the bidi marks around
// the separators of right-to-left locales.
class TDateTimeScanner {
public:
  explicit TDateTimeScanner(std::string_view S) : FText(S) {}

  // Skips blanks; answers whether any were skipped.
  bool SkipBlanks()
  {
    const std::size_t start = FPos;
    for (;;) {
      // The steps are the UTF-8 lengths of the characters. FPos never passes the end, where substr
      // gives an empty view that matches none of them.
      if (FText.substr(FPos, 1) == " ") FPos += 1;
      else if (FText.substr(FPos, 2) == "\u00A0") FPos += 2;
      else if (FText.substr(FPos, 3) == "\u202F" || FText.substr(FPos, 3) == "\u200E" || FText.substr(FPos, 3) == "\u200F")
        FPos += 3;
      else break;
    }
    return FPos > start;
  }
  // A number of at most nine digits, and how many digits it had.
  bool Number(int& Value, int& Digits)
  {
    SkipBlanks();
    std::size_t end = FPos;
    Value = 0;
    auto isDigit = [this](std::size_t At) { return At < FText.size() && FText[At] >= '0' && FText[At] <= '9'; };
    while (end - FPos < 9 && isDigit(end)) Value = Value * 10 + (FText[end++] - '0');
    Digits = static_cast<int>(end - FPos);
    // Nine digits fit an int, and a tenth fails the whole number instead of being left for the
    // next read. On failure the position stays before the digits, though past the blanks.
    if (Digits == 0 || isDigit(end)) return false;
    FPos = end;
    return true;
  }
  // A text, ignoring ASCII case; a separator of blanks matches any blanks.
  bool Text(std::string_view Value)
  {
    const bool skipped = SkipBlanks();
    if (HasPrefixAt(FText, FPos, Value)) {
      FPos += Value.size();
      return true;
    }
    // A separator such as " " has already been consumed by SkipBlanks and can no longer match as a
    // prefix, so the skipped blanks stand for it. They stay consumed when the answer is false too.
    return skipped && !Value.empty() && Value.find_first_not_of(' ') == std::string_view::npos;
  }
  bool AtEnd()
  {
    SkipBlanks();
    return FPos == FText.size();
  }

private:
  std::string_view FText;
  std::size_t FPos = 0;
};

int CurrentYear()
{
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

bool ScanDate(TDateTimeScanner& Scanner, TDateTime& Date, const TFormatSettings& Settings)
{
  int n1, l1, n2, l2, n3 = 0, l3 = 0;
  if (!Scanner.Number(n1, l1) || !Scanner.Text(Settings.DateSeparator) || !Scanner.Number(n2, l2)) return false;
  const bool hasYear = Scanner.Text(Settings.DateSeparator);
  // A second separator commits to a year: "5/3/" is refused.
  if (hasYear && !Scanner.Number(n3, l3)) return false;

  // The order of the fields is that of the first field letter of the short date format.
  const std::size_t first = Settings.ShortDateFormat.find_first_of("dDmMyY");
  const char order = first == std::string::npos ? 'M' : VtAsciiUpper(Settings.ShortDateFormat[first]);
  int year, month, day, yearDigits;
  // Two numbers are a day and month of the current year; a year-first format reads them month
  // first.
  if (!hasYear) {
    year = CurrentYear();
    yearDigits = 4;
    month = order == 'D' ? n2 : n1;
    day = order == 'D' ? n1 : n2;
  } else if (order == 'Y') {
    year = n1, yearDigits = l1, month = n2, day = n3;
  } else {
    year = n3, yearDigits = l3;
    month = order == 'D' ? n2 : n1;
    day = order == 'D' ? n1 : n2;
  }
  if (yearDigits <= 2) {
    // Only years written with one or two digits are moved, so "0024" stays 24. In 2030 with a
    // window of 50 the base is 1980: 85 becomes 1985, while 30 becomes 1930 and then 2030. With a
    // window of 0 the current century is kept.
    const int centuryBase = CurrentYear() - Settings.TwoDigitYearCenturyWindow;
    year += centuryBase / 100 * 100;
    if (Settings.TwoDigitYearCenturyWindow > 0 && year < centuryBase) year += 100;
  }
  return TryEncodeDate(year, month, day, Date);
}

// Whether the scanner is at an AM or PM text; BaseHour becomes 0 or 12.
bool ScanAmPm(TDateTimeScanner& Scanner, int& BaseHour, const TFormatSettings& Settings)
{
  if (Scanner.Text(Settings.TimeAMString) || Scanner.Text("AM")) BaseHour = 0;
  else if (Scanner.Text(Settings.TimePMString) || Scanner.Text("PM")) BaseHour = 12;
  else return false;
  return true;
}

// A time that runs to the end of the text.
bool ScanTime(TDateTimeScanner& Scanner, TDateTime& Time, const TFormatSettings& Settings)
{
  // Stays -1 when no AM or PM is found, and the hour is then read on the 24-hour clock.
  int baseHour = -1;
  const bool leadingAmPm = ScanAmPm(Scanner, baseHour, Settings);
  int hour, min = 0, sec = 0, msec = 0, digits;
  if (!Scanner.Number(hour, digits)) return false;
  if (Scanner.Text(Settings.TimeSeparator)) {
    if (!Scanner.Number(min, digits)) return false;
    if (Scanner.Text(Settings.TimeSeparator)) {
      if (!Scanner.Number(sec, digits)) return false;
      // The digits count milliseconds and are not a decimal fraction: "1.5" is one second and 5
      // ms.
      if (Scanner.Text(Settings.DecimalSeparator) && !Scanner.Number(msec, digits)) return false;
    }
  }
  // Skipped after a leading marker, so a second one remains in the text and AtEnd refuses it.
  if (!leadingAmPm) ScanAmPm(Scanner, baseHour, Settings);
  if (baseHour >= 0) {
    if (hour == 0 || hour > 12) return false;
    // 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15.
    hour = hour % 12 + baseHour;
  }
  return Scanner.AtEnd() && TryEncodeTime(hour, min, sec, msec, Time);
}

}  // namespace

std::string FormatDateTime(std::string_view Format, TDateTime DateTime, const TFormatSettings& Settings)
{
  TDateTimeWriter writer(DateTime, Settings);
  writer.Write(Format);
  // Result is a member and would be copied without the move.
  return std::move(writer.Result);
}

bool TryStrToDateTime(std::string_view S, TDateTime& Value, const TFormatSettings& Settings)
{
  TDateTime date = 0, time = 0;
  TDateTimeScanner scanner(S);
  if (ScanDate(scanner, date, Settings) && (scanner.AtEnd() || ScanTime(scanner, time, Settings))) {
    // Before day zero the fraction grows away from zero, as DateTimeToTimeStamp expects: day -1 at
    // 06:00 is -1.25.
    Value = date >= 0 ? date + time : date - time;
    return true;
  }
  // A fresh scanner, because the failed date attempt has already moved the first one. An hour
  // alone is enough here, so "5" is read as 05:00. Value is written on success only.
  TDateTimeScanner timeOnly(S);
  if (!ScanTime(timeOnly, time, Settings)) return false;
  Value = time;
  return true;
}
