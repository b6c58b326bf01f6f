/*
 * Converts times between the TDateTime day count and file ticks, DOS dates, Unix seconds, streams
 * and texts, and compares them with tolerances. Fields travel in a TSystemTime, and Compose joins
 * date and time of day again on either side of day zero. VtTimeToFileDate and VtTimeToNSDate read
 * a time as local wall-clock time through LocalToTimeT, while the file tick and Unix time
 * conversions apply no zone. Readers of texts and file ticks answer 0 for input they cannot use.
 * Locale texts come from ICU formatters in a cache that threads share without a lock.
 */
#include "VtTime.h"

#include "UnixFormat.h"
#include "VtStreams.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>

namespace {

constexpr std::int64_t CTicksPerMSec = 10'000;
constexpr std::int64_t CTicksPerSec = 10'000'000;
// The TDateTime of 1601-01-01, where file times start.
constexpr double CFileTimeEpoch = -109'205;

// Date plus time of day; before 1899-12-30 the day count is negative and the
// time of day is subtracted, so that the fraction still counts forward.
TDateTime Compose(TDateTime Date, TDateTime Time)
{
  // Day -1 at 06:00 is -1.25, not -0.75.
  return Date >= 0 ? Date + Time : Date - Time;
}

// Days from 0001-01-01 to the date (valid fields), for any 16-bit year.
std::int64_t DayNumber(int Year, int Month, int Day)
{
  const std::int64_t y = Year - 1;
  // y counts the complete years before Year: for 1601-01-01 the sum is 584000 + 400 - 16 + 4 =
  // 584388.
  std::int64_t days = y * 365 + y / 4 - y / 100 + y / 400 + Day - 1;
  for (int m = 1; m < Month; ++m) days += DaysInAMonth(Year, m);
  return days;
}

// The signed difference A - B in whole seconds, each side cut to whole seconds.
std::int64_t SecondsBetween(TVtTime A, TVtTime B)
{
  const TTimeStamp a = DateTimeToTimeStamp(A);
  const TTimeStamp b = DateTimeToTimeStamp(B);
  // Each side loses its milliseconds before the subtraction, so 10:00:00.900 and 10:00:01.100 are
  // one second apart.
  return (static_cast<std::int64_t>(a.Date) - b.Date) * SecsPerDay + a.Time / MSecsPerSec - b.Time / MSecsPerSec;
}

TVtTime FromLocalTm(const std::tm& Local, int MSec)
{
  // A leap second reads as the last second of its minute.
  return Compose(EncodeDate(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday),
                 EncodeTime(Local.tm_hour, Local.tm_min, std::min(Local.tm_sec, 59), MSec));
}

// The instant of a local wall-clock time; in a daylight-saving change the
// C library decides which side an ambiguous or skipped time falls on.
std::time_t LocalToTimeT(TVtTime T)
{
  TSystemTime st;
  DateTimeToSystemTime(T, st);
  std::tm local{};
  local.tm_year = st.Year - 1900;
  local.tm_mon = st.Month - 1;
  local.tm_mday = st.Day;
  local.tm_hour = st.Hour;
  local.tm_min = st.Minute;
  local.tm_sec = st.Second;
  // -1 has mktime find out whether daylight-saving time applies; 0 would take a summer time for
  // standard time. The milliseconds of st are dropped.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

}  // namespace

// ---------------------------------------------------------------------------
// Current time and arithmetic

TVtTime VtNow()
{
  timespec now{};
  // One reading gives both date and time, so no midnight can fall between them.
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  return FromLocalTm(local, static_cast<int>(now.tv_nsec / 1'000'000));
}

TVtTime VtDate()
{
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

bool IsMidnight(TVtTime T)
{
  // True for the whole first second of a day, such as 00:00:00.500, and false just before
  // midnight, where the fraction is near 1.
  return std::fabs(T - std::trunc(T)) < 1.0 / SecsPerDay;
}

TVtTime VtEncodeDate(int Year, int Month, int Day)
{
  return EncodeDate(Year, Month, Day);
}

TVtTime VtEncodeTime(int Hour, int Minute, int Second, int Milliseconds)
{
  return EncodeTime(Hour, Minute, Second, Milliseconds);
}

TVtTime VtEncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int Milliseconds)
{
  return Compose(EncodeDate(Year, Month, Day), EncodeTime(Hour, Minute, Second, Milliseconds));
}

void VtDecodeDate(TVtTime T, int& Year, int& Month, int& Day)
{
  DecodeDate(T, Year, Month, Day);
}

void VtDecodeTime(TVtTime T, int& Hour, int& Minute, int& Second, int& Milliseconds)
{
  DecodeTime(T, Hour, Minute, Second, Milliseconds);
}

TVtTime VtDummyTime()
{
  return VtEncodeDateTime(1996, 6, 26, 9, 15, 30, 0);
}

std::int64_t VtSecondsDifference(TVtTime A, TVtTime B)
{
  const std::int64_t seconds = SecondsBetween(A, B);
  return seconds < 0 ? -seconds : seconds;
}

float VtElapsedSeconds(TVtTime Start, TVtTime Stop)
{
  const double span = Stop - Start;
  // Rounding to whole milliseconds removes the noise of the day fraction. Negative spans of any
  // length take this branch too and give negative seconds.
  if (span < 1) return static_cast<float>(std::llround(span * MSecsPerDay) / 1000.0);
  const double days = std::trunc(span);
  return static_cast<float>(days * SecsPerDay + std::llround((span - days) * MSecsPerDay) / 1000.0);
}

double OffsetFromUTC()
{
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff counts seconds east of UTC, so 3600 gives 1/24 of a day. It is the offset in force
  // now, whatever time the callers convert.
  return static_cast<double>(local.tm_gmtoff) / SecsPerDay;
}

TVtTime VtLocalTimeToUTC(TVtTime T)
{
  return T - OffsetFromUTC();
}

TVtTime VtUTCToLocalTime(TVtTime T)
{
  return T + OffsetFromUTC();
}

// ---------------------------------------------------------------------------
// Comparison

int CompareVtTime(TVtTime A, TVtTime B)
{
  const std::int64_t seconds = SecondsBetween(A, B);
  return seconds == 0 ? 0 : seconds < 0 ? -1 : 1;
}

// Gives the sign of T1 - T2, or 0 when Tolerance or an option explains the difference; the tests
// run from the plain tolerance to the truncated sides. Equality here is not transitive (a nil side
// equals everything), so the result cannot serve as a sort order.
int CompareVtTimestamps(TVtTime T1, TVtTime T2, TCompareVtTimeOptions Options, int Tolerance)
{
  if (IsNilTime(T1) || IsNilTime(T2)) return 0;
  const std::int64_t signedSeconds = SecondsBetween(T1, T2);
  const std::int64_t s = signedSeconds < 0 ? -signedSeconds : signedSeconds;
  const int result = s == 0 ? 0 : signedSeconds < 0 ? -1 : 1;
  if (s <= Tolerance) return 0;

  // One side written in daylight-saving time, the other not.
  if (Options.Contains(ctIgnoreDST)) {
    const std::int64_t offHour = s - DaylightBiasInSeconds;
    if ((offHour < 0 ? -offHour : offHour) <= Tolerance) return 0;
  }
  // The sides in different time zones: near a whole number of hours, below a day.
  if (Options.Contains(ctIgnoreTZ) && s / 3600 < 24) {
    // The distance to the nearest whole hour: with s = 7198 rest is 3598 and the distance 2, which
    // a Tolerance of 2 accepts.
    const std::int64_t rest = s % 3600;
    if ((rest <= 1800 ? rest : 3600 - rest) <= Tolerance) return 0;
  }

  // A side that keeps only the date or whole minutes.
  const bool trunc1 = Options.Contains(ctTrunc1);
  const bool trunc2 = Options.Contains(ctTrunc2);
  if ((!trunc1 && !trunc2) || s >= SecsPerDay) return result;
  TSystemTime a, b;
  DateTimeToSystemTime(T1, a);
  DateTimeToSystemTime(T2, b);
  // The sides must fall on the same calendar day, since cutting off the time of day does not
  // change the date.
  if (a.Year != b.Year || a.Month != b.Month || a.Day != b.Day) return result;
  auto atMidnight = [](const TSystemTime& T) { return T.Hour == 0 && T.Minute == 0 && T.Second == 0; };
  // With ctTrunc1, T1 at 00:00:00 equals any T2 of that day. Only a side named by its option may
  // be the cut one.
  if ((trunc1 && atMidnight(a)) || (trunc2 && atMidnight(b))) return 0;
  // With ctTrunc1, 10:20:00 equals 10:20:45, but 10:20:45 against 10:20:00 stays different unless
  // ctTrunc2 is set.
  if (a.Hour == b.Hour && a.Minute == b.Minute && ((trunc1 && a.Second == 0) || (trunc2 && b.Second == 0))) return 0;
  return result;
}

// ---------------------------------------------------------------------------
// Conversions

bool FILETIMEToSystemTime(std::int64_t F, TSystemTime& ST)
{
  if (F < 0 || F >= MaxFileTime) return false;
  const std::int64_t seconds = F / CTicksPerSec;
  const std::int64_t days = seconds / SecsPerDay;
  const int secondOfDay = static_cast<int>(seconds % SecsPerDay);
  int year, month, day;
  DecodeDate(CFileTimeEpoch + static_cast<double>(days), year, month, day);
  ST.Year = static_cast<std::uint16_t>(year);
  ST.Month = static_cast<std::uint16_t>(month);
  ST.DayOfWeek = static_cast<std::uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
  ST.Day = static_cast<std::uint16_t>(day);
  ST.Hour = static_cast<std::uint16_t>(secondOfDay / 3600);
  ST.Minute = static_cast<std::uint16_t>(secondOfDay / 60 % 60);
  ST.Second = static_cast<std::uint16_t>(secondOfDay % 60);
  ST.Milliseconds = static_cast<std::uint16_t>(F % CTicksPerSec / CTicksPerMSec);
  return true;
}

bool SystemTimeToFILETIME(const TSystemTime& ST, std::int64_t& F)
{
  // Cleared first: DateTimeToFILETIME ignores the result and relies on F being 0 after a failure.
  F = 0;
  // Beyond 30827 the tick count would not fit in 63 bits.
  if (ST.Milliseconds > 999 || ST.Second >= 60 || ST.Minute >= 60 || ST.Hour >= 24 || ST.Year < 1601 ||
      ST.Year > 30827 || ST.Day < 1 || ST.Day > DaysInAMonth(ST.Year, ST.Month))
    return false;
  const std::int64_t days = DayNumber(ST.Year, ST.Month, ST.Day) - DayNumber(1601, 1, 1);
  const std::int64_t seconds = days * SecsPerDay + ST.Hour * 3600 + ST.Minute * 60 + ST.Second;
  // 1601-01-02 00:00:00.005 gives (86400 * 1000 + 5) * 10000 = 864000050000 ticks.
  F = (seconds * 1000 + ST.Milliseconds) * CTicksPerMSec;
  return true;
}

std::int64_t DateTimeToFILETIME(TDateTime T)
{
  TSystemTime st;
  DateTimeToSystemTime(T, st);
  std::int64_t f;
  SystemTimeToFILETIME(st, f);
  return f;
}

std::int64_t VtTimeToFILETIME(TVtTime T)
{
  return DateTimeToFILETIME(T);
}

TDateTime FILETIMEToDateTime(std::int64_t F)
{
  TSystemTime st;
  TDateTime date, time;
  if (!FILETIMEToSystemTime(F, st) || !TryEncodeDate(st.Year, st.Month, st.Day, date) ||
      !TryEncodeTime(st.Hour, st.Minute, st.Second, st.Milliseconds, time))
    return 0;
  return Compose(date, time);
}

TVtTime FILETIMEToVtTime(std::int64_t F)
{
  return FILETIMEToDateTime(F);
}

void DateTimeToSystemTime(TDateTime T, TSystemTime& ST)
{
  int year, month, day, dow, hour, minute, second, msec;
  DecodeDateFully(T, year, month, day, dow);
  DecodeTime(T, hour, minute, second, msec);
  const auto field = [](int Value) { return static_cast<std::uint16_t>(Value); };
  // Filled by position, DayOfWeek before Day. dow is shifted down by one to match the zero-based
  // DayOfWeek that FILETIMEToSystemTime writes.
  ST = {field(year), field(month), field(dow > 0 ? dow - 1 : 0), field(day),
        field(hour), field(minute), field(second), field(msec)};
}

TSystemTime VtTimeToSystemTime(TVtTime T)
{
  TSystemTime st;
  DateTimeToSystemTime(T, st);
  return st;
}

TDateTime SystemTimeToDateTime(const TSystemTime& ST)
{
  return Compose(EncodeDate(ST.Year, ST.Month, ST.Day), EncodeTime(ST.Hour, ST.Minute, ST.Second, ST.Milliseconds));
}

TVtTime SystemTimeToVtTime(const TSystemTime& ST)
{
  return SystemTimeToDateTime(ST);
}

TVtTime DOSDateTimeToVtTime(std::uint32_t D)
{
  if (D == 0) return 0;
  // The shift binds tighter than the mask, so D is shifted first. From the top the fields take 7,
  // 4, 5, 5, 6 and 5 bits.
  const auto field = [D](int Shift, std::uint32_t Mask) { return static_cast<int>(D >> Shift & Mask); };
  return VtEncodeDateTime(1980 + field(25, 0x7F), field(21, 0xF), field(16, 0x1F), field(11, 0x1F), field(5, 0x3F),
                          field(0, 0x1F) * 2, 0);
}

std::uint32_t VtTimeToDOSDateTime(TVtTime T)
{
  const TSystemTime st = VtTimeToSystemTime(T);
  // Seven bits hold 0 to 127, hence the last year 1980 + 127 = 2107.
  if (st.Year < 1980 || st.Year > 2107) return 0;
  // Seconds are stored halved to fit five bits: 31 becomes 15 and reads back as 30.
  return std::uint32_t{st.Year - 1980u} << 25 | std::uint32_t{st.Month} << 21 | std::uint32_t{st.Day} << 16 |
         std::uint32_t{st.Hour} << 11 | std::uint32_t{st.Minute} << 5 | std::uint32_t{st.Second / 2u};
}

TVtTime FileDateToVtTime(std::int32_t S)
{
  // 0 means no time here rather than the first second of 1970; other values, negative ones too,
  // are Unix seconds shown in local time.
  if (S == 0) return 0;
  const std::time_t seconds = S;
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return 0;
  return FromLocalTm(local, 0);
}

std::int32_t VtTimeToFileDate(TVtTime T)
{
  // Times outside the 32-bit range are held at its ends rather than wrapped.
  constexpr std::time_t lowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::time_t highest = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(LocalToTimeT(T), lowest, highest));
}

double VtTimeToNSDate(TVtTime T)
{
  // ICU takes milliseconds since 1970 as a double; LocalToTimeT works in whole seconds, so the
  // last three digits are 0.
  return static_cast<double>(LocalToTimeT(T)) * 1000.0;
}

// T is taken as it stands, without a zone. The final division cuts toward zero: 1500 ms before
// UnixDateDelta gives -1.
std::int64_t VtTimeToUnixTime(TVtTime T)
{
  // Whole milliseconds first, so that the rounding error of the day count
  // cannot pull an exact second below itself.
  return std::llround((T - UnixDateDelta) * MSecsPerDay) / MSecsPerSec;
}

TVtTime UnixTimeToVtTime(std::int64_t N)
{
  return UnixDateDelta + static_cast<double>(N) / SecsPerDay;
}

timeval VtTimeToTimeval(TVtTime T)
{
  return {static_cast<time_t>(VtTimeToUnixTime(T)), 0};
}

void VtWriteTime(TStream& Stream, TVtTime T)
{
  // A time of 0 is written as the ticks of 1899-12-30 and reads back as 0. A time before 1601 is
  // written as 0 ticks and reads back as 1601-01-01.
  VtWriteInt64(Stream, VtTimeToFILETIME(T));
}

TVtTime VtReadTime(TStream& Stream)
{
  return FILETIMEToVtTime(VtReadInt64(Stream));
}

// ---------------------------------------------------------------------------
// Texts

std::string DateTimeToDigitStr(TDateTime T)
{
  if (IsNilTime(T)) return {};
  const TSystemTime st = VtTimeToSystemTime(T);
  // Each field has passed through 16 bits, so six fields of at most five digits, five separators
  // and the ending zero need 36 bytes.
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", st.Year, st.Month, st.Day, st.Hour, st.Minute,
                st.Second);
  return text;
}

std::string VtTimeToDigitStr(TVtTime T)
{
  return DateTimeToDigitStr(T);
}

// Reads fields by position only: separators are not looked at and text after the nineteenth
// character is ignored, so "2024/01/02T03.04.05" reads as well. One missing or bad field makes the
// whole result 0. IsDateTimeDigitStr tests the exact shape.
TDateTime DateTimeOfDigitStr(std::string_view S)
{
  // The field at a 1-based position; a text that ends early gives a shorter field.
  const auto field = [S](std::size_t Pos, std::size_t Length, int& Value) {
    const std::string_view text = Pos <= S.size() ? S.substr(Pos - 1, Length) : std::string_view();
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), Value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
  };
  int year, month, day, hour, minute, second;
  TDateTime date, time;
  if (S.empty() || !field(1, 4, year) || !field(6, 2, month) || !field(9, 2, day) || !field(12, 2, hour) ||
      !field(15, 2, minute) || !field(18, 2, second) || !TryEncodeDate(year, month, day, date) ||
      !TryEncodeTime(hour, minute, second, 0, time))
    return 0;
  return Compose(date, time);
}

TVtTime VtTimeOfDigitStr(std::string_view S)
{
  return DateTimeOfDigitStr(S);
}

bool IsDateTimeDigitStr(std::string_view S)
{
  static constexpr std::string_view shape = "0000-00-00 00:00:00";
  if (S.size() != shape.size()) return false;
  for (std::size_t i = 0; i < S.size(); ++i) {
    // Tests the shape, not the ranges: "9999-99-99 99:99:99" passes.
    const bool ok = shape[i] == '0' ? S[i] >= '0' && S[i] <= '9' : S[i] == shape[i];
    if (!ok) return false;
  }
  return true;
}

std::string DateTimeToStrEx(TDateTime T)
{
  return IsNilTime(T) ? std::string() : FormatDateTime("ddddd tt", T, DefaultFormatSettings());
}

std::string VtDateTimeToStr(TVtTime T)
{
  return DateTimeToStrEx(T);
}

std::string VtDateToStr(TVtTime T)
{
  return IsNilTime(T) ? std::string() : FormatDateTime("ddddd", T, DefaultFormatSettings());
}

TVtTime StrToVtDateTime(std::string_view S)
{
  TDateTime value;
  return TryStrToDateTime(S, value, DefaultFormatSettings()) ? value : 0;
}

namespace {

// ICU's date and time styles in slot order: full, long, medium, short, none.
constexpr int CStyleCount = 5;

int DateStyleIndex(TVtLocaleDateStyle Style)
{
  switch (Style) {
    case dsReallyLongDate: return 0;
    case dsLongDate: return 1;
    case dsMediumDate: return 2;
    case dsShortDate: return 3;
    default: return 4;
  }
}

int TimeStyleIndex(TVtLocaleTimeStyle Style)
{
  switch (Style) {
    case tsLongTime: return 1;
    case tsMediumTime: return 2;
    case tsShortTime: return 3;
    default: return 4;
  }
}

icu::DateFormat::EStyle IcuStyle(int Index)
{
  constexpr icu::DateFormat::EStyle styles[CStyleCount] = {icu::DateFormat::kFull, icu::DateFormat::kLong,
                                                           icu::DateFormat::kMedium, icu::DateFormat::kShort,
                                                           icu::DateFormat::kNone};
  // Index is not checked; it must come from DateStyleIndex or TimeStyleIndex, which stay within 0
  // to 4.
  return styles[Index];
}

// One formatter per pair of styles. A user takes the formatter out of its slot,
// leaving the slot empty, and puts it back afterwards unless another thread has
// put one back first; so no formatter is used by two threads at once and no
// lock is taken.
class TFormatterCache {
public:
  ~TFormatterCache()
  {
    for (auto& slot : FSlots) delete slot.exchange(nullptr);
  }

  std::unique_ptr<icu::DateFormat> Take(int Slot)
  {
    // Null on first use or while another thread holds the formatter; the caller then makes its
    // own. Acquire pairs with the release in PutBack, so the formatter's last state is seen whole.
    return std::unique_ptr<icu::DateFormat>(FSlots[Slot].exchange(nullptr, std::memory_order_acquire));
  }

  void PutBack(int Slot, std::unique_ptr<icu::DateFormat> Format)
  {
    icu::DateFormat* expected = nullptr;
    // On success the slot owns the formatter. On failure Format keeps it and deletes the surplus
    // one on return.
    if (FSlots[Slot].compare_exchange_strong(expected, Format.get(), std::memory_order_release)) Format.release();
  }

private:
  std::array<std::atomic<icu::DateFormat*>, CStyleCount * CStyleCount> FSlots{};
};

TFormatterCache FormatterCache;

std::string FormatLocaleDate(TVtTime T, int DateStyle, int TimeStyle)
{
  // A medium date (2) with a short time (3) uses slot 2 * 5 + 3 = 13.
  const int slot = DateStyle * CStyleCount + TimeStyle;
  std::unique_ptr<icu::DateFormat> format = FormatterCache.Take(slot);
  if (!format) {
    // Locale and zone are set once, here; later uses of a cached formatter keep them.
    format.reset(icu::DateFormat::createDateTimeInstance(IcuStyle(DateStyle), IcuStyle(TimeStyle),
                                                         icu::Locale::getDefault()));
    if (!format) return {};
    // The zone of the process now, as the C library sees it.
    format->adoptTimeZone(icu::TimeZone::detectHostTimeZone());
  }
  icu::UnicodeString text;
  // T is wall-clock time: LocalToTimeT turns it into an instant and the formatter's zone turns it
  // back, so both must use the same zone or the text shifts.
  format->format(VtTimeToNSDate(T), text);
  FormatterCache.PutBack(slot, std::move(format));
  std::string result;
  text.toUTF8String(result);
  return result;
}

}  // namespace

std::string VtDateToLocaleStr(TVtTime T, TVtLocaleDateStyle DateStyle, TVtLocaleTimeStyle TimeStyle)
{
  if (IsNilTime(T)) return {};
  std::string result;
  if (DateStyle == dsAutoDate) {
    const TVtTime today = VtDate();
    // Covers yesterday's first moment up to, not including, tomorrow's. With today the 10th, the
    // 9th at 18:00 reads as yesterday and the 11th at 00:00 gets a medium date.
    if (T >= today - 1 && T < today + 1) {
      result = VtLoadResString(T >= today ? SMacToday : SMacYesterday);
      if (TimeStyle == tsNoTime) return result;
      result += DefaultFormatSettings().ListSeparator + ' ';
      // The day word takes the place of the date, so the formatter adds only the time.
      DateStyle = dsNoDate;
    } else {
      DateStyle = dsMediumDate;
    }
  }
  // Neither a date nor a time: nothing to format.
  if (DateStyle == dsNoDate && TimeStyle == tsNoTime) return result;
  return result + FormatLocaleDate(T, DateStyleIndex(DateStyle), TimeStyleIndex(TimeStyle));
}
