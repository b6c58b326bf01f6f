// The run-time layer's date-time type: a day count with the time of day as its
// fraction, its encoding and decoding, and its texts by format settings.
#pragma once

#include "VtFormat.h"

#include <string>
#include <string_view>

// Days since 1899-12-30 00:00; the fraction is the time of day. Before
// 1899-12-30 the value is negative and the fraction still counts forward from
// the start of the day: -1.25 is 1899-12-29 06:00.
using TDateTime = double;

// Milliseconds of the day and days since 0001-01-01 plus one (so 0001-01-01 is 1).
struct TTimeStamp {
  int Time;
  int Date;
};

inline constexpr int HoursPerDay = 24;
inline constexpr int MinsPerHour = 60;
inline constexpr int SecsPerMin = 60;
inline constexpr int MSecsPerSec = 1000;
inline constexpr int SecsPerDay = 86'400;
inline constexpr int MSecsPerDay = 86'400'000;
// Days from 0001-01-01 to 1899-12-30, and from 1899-12-30 to 1970-01-01.
inline constexpr int DateDelta = 693'594;
inline constexpr int UnixDateDelta = 25'569;

bool IsLeapYear(int Year);
// 0 for a month outside 1 to 12.
int DaysInAMonth(int Year, int Month);

// Years 1 to 9999; hours below 24, minutes and seconds below 60, milliseconds
// below 1000. The Try forms answer false on invalid fields; the others raise
// EConvertError "Invalid argument to date encode" / "... time encode".
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time);
TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);

// The value to the nearest millisecond.
TTimeStamp DateTimeToTimeStamp(TDateTime DateTime);

// Decoding goes through the time stamp, so 23:59:59.9999 decodes as the next
// day at 00:00:00.000. Values before 0001-01-01 decode as all zeros.
void DecodeDate(TDateTime Date, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime Time, int& Hour, int& Min, int& Sec, int& MSec);
// DOW is 1 for Sunday to 7 for Saturday; answers whether the year is a leap year.
bool DecodeDateFully(TDateTime Date, int& Year, int& Month, int& Day, int& DOW);

// The text of DateTime by the pattern letters (case does not matter):
//   d dd          day without / with a leading zero
//   ddd dddd      short / long day name;  ddddd dddddd  short / long date format
//   m mm          month (minutes right after h or hh); mmm mmmm  short / long month name
//   yy yyyy       two- / four-digit year
//   h hh          hour (12-hour clock when the pattern holds am/pm or ampm)
//   n nn s ss     minute, second;  z zzz  milliseconds
//   t tt          short / long time format
//   am/pm         "am" or "pm" in the case written;  ampm  TimeAMString or TimePMString
//   / :           DateSeparator, TimeSeparator
//   '...' "..."   literal text
// Any other character stands for itself.
std::string FormatDateTime(std::string_view Format, TDateTime DateTime, const TFormatSettings& Settings);

// Reads a date in the order of ShortDateFormat (day, month and year numbers
// separated by DateSeparator; the year may be left out or given with two
// digits, placed by TwoDigitYearCenturyWindow), optionally followed by a time
// (hour[:minute[:second[<DecimalSeparator>milliseconds]]] with an optional
// AM/PM text before or after), or a time alone.
bool TryStrToDateTime(std::string_view S, TDateTime& Value, const TFormatSettings& Settings);
