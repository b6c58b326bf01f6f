// The program's time value and its conversions: file times, DOS and Unix
// times, file dates, the comparison of file timestamps with the tolerance
// options of folder comparisons, and texts for settings files and display.
#pragma once

#include "VtClasses.h"
#include "VtDateTime.h"
#include "VtStrProcs.h"

#include <sys/time.h>

#include <cstdint>
#include <string>
#include <string_view>

class TStream;

// A local date-time of this machine as a TDateTime day count; 0 means no time.
using TVtTime = double;

struct TSystemTime {
  std::uint16_t Year;
  std::uint16_t Month;      // 1-12
  std::uint16_t DayOfWeek;  // 0 = Sunday
  std::uint16_t Day;
  std::uint16_t Hour;
  std::uint16_t Minute;
  std::uint16_t Second;
  std::uint16_t Milliseconds;
};

enum TCompareVtTimeOption : std::uint8_t {
  ctIgnoreDST,  // a difference of one hour counts as none
  ctIgnoreTZ,   // a difference of whole hours below a day counts as none
  ctTrunc1,     // side 1 keeps only the date or whole minutes
  ctTrunc2,     // side 2 likewise
};
using TCompareVtTimeOptions = TVtSet<TCompareVtTimeOption>;

enum TVtLocaleDateStyle : std::uint8_t { dsShortDate, dsMediumDate, dsLongDate, dsReallyLongDate, dsNoDate, dsAutoDate };
enum TVtLocaleTimeStyle : std::uint8_t { tsShortTime, tsMediumTime, tsLongTime, tsNoTime };

inline constexpr int DaylightBias = 60;  // minutes
inline constexpr int DaylightBiasInSeconds = 3600;

// File times are valid below this many 100-nanosecond ticks since 1601
// (the last instant is 3427-09-25 22:40:30.342).
inline constexpr std::int64_t MaxFileTime = std::int64_t{1} << 59;

inline constexpr TVtResourceString SMacToday{"vttime.smactoday", "Today"};
inline constexpr TVtResourceString SMacYesterday{"vttime.smacyesterday", "Yesterday"};
inline constexpr TVtResourceString SUTCDisplayName{"vttime.sutcdisplayname", "(UTC) Coordinated Universal Time"};

// ---------------------------------------------------------------------------
// Current time and arithmetic

constexpr TVtTime DateTimeToVtTime(TDateTime T) { return T; }
constexpr TDateTime VtTimeToDateTime(TVtTime T) { return T; }

TVtTime VtNow();
TVtTime VtDate();  // today at 00:00
constexpr bool IsNilTime(TVtTime T) { return T == 0; }
// The time of day is below one second.
bool IsMidnight(TVtTime T);
constexpr TVtTime VtIncDay(TVtTime T, int Days) { return T + Days; }

// Invalid fields raise EConvertError.
TVtTime VtEncodeDate(int Year, int Month, int Day);
TVtTime VtEncodeTime(int Hour, int Minute, int Second, int Milliseconds);
TVtTime VtEncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int Milliseconds);
void VtDecodeDate(TVtTime T, int& Year, int& Month, int& Day);
void VtDecodeTime(TVtTime T, int& Hour, int& Minute, int& Second, int& Milliseconds);

// 1996-06-26 09:15:30.000, for placeholder values.
TVtTime VtDummyTime();

// The absolute difference in whole seconds, each side cut to whole seconds
// first: 10:00:00.999 and 10:00:01.000 differ by 1, 10:00:00.001 and
// 10:00:00.999 by 0.
std::int64_t VtSecondsDifference(TVtTime A, TVtTime B);
// Seconds from Start to Stop (not before Start) to the millisecond.
float VtElapsedSeconds(TVtTime Start, TVtTime Stop);

// The local zone's current offset from UTC (east positive) in days.
double OffsetFromUTC();
// Apply the current offset, whatever the date of T.
TVtTime VtLocalTimeToUTC(TVtTime T);
TVtTime VtUTCToLocalTime(TVtTime T);

// ---------------------------------------------------------------------------
// Comparison

// 0 when less than a second apart, else -1 when B is later, 1 when A is.
int CompareVtTime(TVtTime A, TVtTime B);
// -1 when T1 is older, 1 when newer, 0 when the two count as the same: either is
// nil, they are at most Tolerance seconds apart, or an option excuses the
// difference.
int CompareVtTimestamps(TVtTime T1, TVtTime T2, TCompareVtTimeOptions Options, int Tolerance);

// ---------------------------------------------------------------------------
// Conversions. File times are 100-nanosecond ticks since 1601-01-01 of the
// same wall clock; file dates are Unix seconds of the local time zone; Unix
// times are seconds since 1970-01-01 of the same wall clock.

// 0 when T is before 1601.
std::int64_t VtTimeToFILETIME(TVtTime T);
std::int64_t DateTimeToFILETIME(TDateTime T);
// 0 when F is negative or not below MaxFileTime.
TVtTime FILETIMEToVtTime(std::int64_t F);
TDateTime FILETIMEToDateTime(std::int64_t F);
// False when F is negative or not below MaxFileTime.
bool FILETIMEToSystemTime(std::int64_t F, TSystemTime& ST);
// False, and F = 0, when a field is out of range (years 1601 to 30827);
// DayOfWeek is ignored.
bool SystemTimeToFILETIME(const TSystemTime& ST, std::int64_t& F);

void DateTimeToSystemTime(TDateTime T, TSystemTime& ST);
TSystemTime VtTimeToSystemTime(TVtTime T);
// Invalid fields raise EConvertError.
TDateTime SystemTimeToDateTime(const TSystemTime& ST);
TVtTime SystemTimeToVtTime(const TSystemTime& ST);

// 0 for 0; invalid fields raise EConvertError.
TVtTime DOSDateTimeToVtTime(std::uint32_t D);
// 0 when the year is outside 1980 to 2107.
std::uint32_t VtTimeToDOSDateTime(TVtTime T);

// 0 for 0.
TVtTime FileDateToVtTime(std::int32_t S);
std::int32_t VtTimeToFileDate(TVtTime T);
// The instant of VtTimeToFileDate(T) as an ICU date: milliseconds since 1970 UTC.
double VtTimeToNSDate(TVtTime T);

std::int64_t VtTimeToUnixTime(TVtTime T);  // truncated toward zero
TVtTime UnixTimeToVtTime(std::int64_t N);
timeval VtTimeToTimeval(TVtTime T);

// T as an 8-byte little-endian file time.
void VtWriteTime(TStream& Stream, TVtTime T);
TVtTime VtReadTime(TStream& Stream);

// ---------------------------------------------------------------------------
// Texts

// "2024-03-09 07:05:00", whatever the locale; the empty text for 0.
std::string DateTimeToDigitStr(TDateTime T);
std::string VtTimeToDigitStr(TVtTime T);
// 0 when S does not hold a valid date and time at the digit positions.
TDateTime DateTimeOfDigitStr(std::string_view S);
TVtTime VtTimeOfDigitStr(std::string_view S);
bool IsDateTimeDigitStr(std::string_view S);

// The locale's short date and long time; the empty text for 0.
std::string DateTimeToStrEx(TDateTime T);
std::string VtDateTimeToStr(TVtTime T);
// The locale's short date; the empty text for 0.
std::string VtDateToStr(TVtTime T);
// S read with the locale's formats; 0 when it does not read.
TVtTime StrToVtDateTime(std::string_view S);
// ICU's text of T in the user's locale; with dsAutoDate, today and yesterday are
// named ("Today, 10:15 AM") and other days get the medium date. Safe on any thread.
std::string VtDateToLocaleStr(TVtTime T, TVtLocaleDateStyle DateStyle, TVtLocaleTimeStyle TimeStyle);
