/*
 * Fills a set of format settings from ICU's locale data. GetNSFormatSettings chooses a locale,
 * either the one asked for or one per POSIX category taken from the environment, and passes it to
 * separate steps for dates and times, number separators and currency. ICU patterns are translated
 * letter by letter into the settings' own notation, and the separators are then read from the
 * translated patterns. ICU texts are UTF-16 and become UTF-8 on the way out.
 */
#include "UnixFormat.h"

#include "VtUtf8.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

bool IsAsciiAlnum(char C)
{
  return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

// Removes control characters and spaces from both ends.
std::string Trim(std::string S)
{
  // The cast keeps UTF-8 bytes above 127 from being negative, and so from counting as blanks,
  // where char is signed.
  auto blank = [](char C) { return static_cast<unsigned char>(C) <= ' '; };
  std::size_t end = S.size();
  while (end > 0 && blank(S[end - 1])) --end;
  std::size_t start = 0;
  while (start < end && blank(S[start])) ++start;
  return S.substr(start, end - start);
}

void ReplaceFirst(std::string& S, std::string_view From, std::string_view To)
{
  const std::size_t at = S.find(From);
  if (at != std::string::npos) S.replace(at, From.size(), To);
}

std::string ToUTF8(const icu::UnicodeString& Text)
{
  std::string result;
  Text.toUTF8String(result);
  return result;
}

std::u16string ToUTF16(const icu::UnicodeString& Text)
{
  // The buffer need not end in a zero, so the length is passed along.
  return {Text.getBuffer(), static_cast<std::size_t>(Text.length())};
}

std::vector<std::u16string> ToUTF16(const icu::UnicodeString* Texts, int32_t Count)
{
  std::vector<std::u16string> result;
  for (int32_t i = 0; i < Count; ++i) result.push_back(ToUTF16(Texts[i]));
  return result;
}

std::string PatternOf(const icu::DateFormat* Format)
{
  // A null Format casts to null too, so a formatter ICU could not create ends as an empty pattern.
  const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(Format);
  if (!simple) return {};
  icu::UnicodeString pattern;
  simple->toPattern(pattern);
  return ToUTF8(pattern);
}

bool IsAvailableLocale(const std::string& LocaleID)
{
  int32_t count = 0;
  const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
  for (int32_t i = 0; i < count; ++i)
    if (LocaleID == locales[i].getName()) return true;
  return false;
}

// The separator text of GetLocaleChar's character: empty for none.
std::string SeparatorText(const icu::DecimalFormatSymbols& Symbols, icu::DecimalFormatSymbols::ENumberFormatSymbol Symbol)
{
  const char c = GetLocaleChar(ToUTF16(Symbols.getSymbol(Symbol)));
  return c ? std::string(1, c) : std::string();
}

// The current year minus the year of the two-digit-year start, in the
// formatter's calendar; the extended year runs on across eras.
bool CenturyWindow(const icu::SimpleDateFormat& Format, int& Window)
{
  UErrorCode status = U_ZERO_ERROR;
  const UDate start = Format.get2DigitYearStart(status);
  // The formatter's calendar is const and setTime changes its object, so a copy is used. It keeps
  // the calendar system, and both years are counted alike.
  std::unique_ptr<icu::Calendar> calendar(Format.getCalendar()->clone());
  if (U_FAILURE(status) || !calendar) return false;
  calendar->setTime(icu::Calendar::getNow(), status);
  const int32_t current = calendar->get(UCAL_EXTENDED_YEAR, status);
  calendar->setTime(start, status);
  const int32_t first = calendar->get(UCAL_EXTENDED_YEAR, status);
  // ICU calls do nothing once status holds an error, so one check covers the calls above. Window
  // is written only on success.
  if (U_FAILURE(status)) return false;
  // A start in 1944 seen from 2024 gives 80.
  Window = current - first;
  return true;
}

}  // namespace

std::string UniToRTLDateFormat(const std::string& Pattern, bool KeepAll)
{
  std::string result;
  for (char c : Pattern) {
    // Lower-case "m" is the month in the result; minutes become "n" in the time conversion.
    // Without KeepAll, letters such as those for weekday or era are dropped, but punctuation and
    // non-ASCII bytes remain.
    if (c == 'M') result += 'm';
    else if (c == 'd' || c == 'y' || KeepAll || !IsAsciiAlnum(c)) result += c;
  }
  // Five letters are ICU's narrow month, a single character; the abbreviated name takes its place.
  ReplaceFirst(result, "mmmmm", "mmm");
  if (!KeepAll) {
    // Short dates show the month as a number.
    ReplaceFirst(result, "mmmm", "mm");
    // Must follow the four-letter case: applied first, it would shorten "mmmm" only to "mmm". "MMM
    // d, y" goes through "mmm d, y" and "mm d, y" to "mm d, yyyy".
    ReplaceFirst(result, "mmm", "mm");
  }
  // A lone "y" is the full year in ICU, hence four letters; "yy" stays a two-digit year.
  if (result.find('y') != std::string::npos && result.find("yy") == std::string::npos)
    ReplaceFirst(result, "y", "yyyy");
  // Dropped letters can leave a blank at an end: "d.M.y G" would otherwise keep one after the
  // year.
  return Trim(std::move(result));
}

std::string UniToRTLTimeFormat(const std::string& Pattern)
{
  std::string result;
  for (char c : Pattern) {
    switch (c) {
      // The four hour letters differ in range and starting number; the result keeps only their
      // count, and "ampm" marks the 12-hour clock. "h:mm a" becomes "h:nn ampm".
      case 'H': case 'K': case 'h': case 'k': result += 'h'; break;
      case 'm': result += 'n'; break;
      case 'S': result += 'z'; break;
      case 'a': result += "ampm"; break;
      // Zone letters vanish, and the final trim removes the blank before them: "HH:mm:ss zzzz"
      // gives "hh:nn:ss". The "z" written for fractions is safe from this, as only the input is
      // examined.
      case 'A': case 'V': case 'Z': case 'v': case 'z': break;
      default: result += c; break;
    }
  }
  return Trim(std::move(result));
}

std::string GetSepChar(const std::string& Pattern)
{
  const char* const end = Pattern.data() + Pattern.size();
  // Returns the first character that is neither an ASCII letter or digit nor a format mark, with
  // all its UTF-8 bytes: "dd.mm.yyyy" gives ".". Malformed bytes are passed over, and a pattern
  // without a separator, even an empty one, gives a space.
  for (const char* p = Pattern.data(); p < end;) {
    const char* start = p;
    const char32_t c = VtUtf8Next(p, end);
    if (c == VtUtf8Bad) continue;
    // Bidi marks stand next to the separators of right-to-left locales.
    if (c < 128 ? !IsAsciiAlnum(static_cast<char>(c)) : u_charType(static_cast<UChar32>(c)) != U_FORMAT_CHAR)
      return std::string(start, p);
  }
  return " ";
}

char GetLocaleChar(const std::u16string& Text)
{
  // Longer texts, including surrogate pairs, give 0, the sign for no usable character.
  if (Text.size() != 1) return 0;
  const char16_t c = Text[0];
  if (c < 128) return static_cast<char>(c);
  switch (c) {
    case u'\u00A0': case u'\u2002': case u'\u2003': case u'\u2009': case u'\u202F': return ' ';
    case u'\u00B7': return '.';
    case u'\u02D9': case u'\u060C': case u'\u066C': case u'\u2019': case u'\u2396': return '\'';
    case u'\u066B': case u'\u2E41': return ',';
    case u'\u2014': return '-';
    default: return 0;
  }
}

void GetNames(std::span<std::string> Names, const std::vector<std::u16string>& Symbols)
{
  // Stops at the shorter side: surplus symbols are ignored, and names without a symbol keep their
  // text.
  for (std::size_t i = 0; i < Names.size() && i < Symbols.size(); ++i) {
    // toUTF8String appends, so the old name must go first.
    Names[i].clear();
    icu::UnicodeString(Symbols[i].data(), static_cast<int32_t>(Symbols[i].size())).toUTF8String(Names[i]);
  }
}

std::string GetNSCurrentLocaleID()
{
  return icu::Locale::getDefault().getName();
}

namespace {

// Patterns, separators, the century window, names and AM and PM texts.
void GetDateTimeSettings(TFormatSettings& Settings, const icu::Locale& Locale)
{
  std::unique_ptr<icu::DateFormat> shortDate(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, Locale));
  std::unique_ptr<icu::DateFormat> fullDate(icu::DateFormat::createDateInstance(icu::DateFormat::kFull, Locale));
  Settings.ShortDateFormat = UniToRTLDateFormat(PatternOf(shortDate.get()), false);
  // The long format keeps weekday letters and spelt-out months: "EEEE, MMMM d, y" becomes "EEEE,
  // mmmm d, yyyy".
  Settings.LongDateFormat = UniToRTLDateFormat(PatternOf(fullDate.get()), true);
  // Reads the converted pattern, so it must come after ShortDateFormat is set.
  Settings.DateSeparator = GetSepChar(Settings.ShortDateFormat);

  // When this cast fails, the century window, the names and the AM and PM texts keep the values
  // they had.
  if (const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(shortDate.get())) {
    int window;
    if (CenturyWindow(*simple, window)) Settings.TwoDigitYearCenturyWindow = window;
    if (const icu::DateFormatSymbols* symbols = simple->getDateFormatSymbols()) {
      using TSymbols = icu::DateFormatSymbols;
      int32_t count = 0;
      // FORMAT asks for the form used inside a date, which in some languages differs from the
      // month's name standing alone.
      const icu::UnicodeString* names = symbols->getMonths(count, TSymbols::FORMAT, TSymbols::ABBREVIATED);
      GetNames(Settings.ShortMonthNames, ToUTF16(names, count));
      names = symbols->getMonths(count, TSymbols::FORMAT, TSymbols::WIDE);
      GetNames(Settings.LongMonthNames, ToUTF16(names, count));
      // ICU's weekday arrays start with an empty entry, so that Sunday is 1.
      names = symbols->getWeekdays(count, TSymbols::FORMAT, TSymbols::ABBREVIATED);
      // With 8 entries, 7 are passed on and Sunday lands in the first place. The check avoids a
      // pointer past an empty array.
      if (count > 1) GetNames(Settings.ShortDayNames, ToUTF16(names + 1, count - 1));
      names = symbols->getWeekdays(count, TSymbols::FORMAT, TSymbols::WIDE);
      if (count > 1) GetNames(Settings.LongDayNames, ToUTF16(names + 1, count - 1));
      names = symbols->getAmPmStrings(count);
      if (count >= 2) {
        Settings.TimeAMString = ToUTF8(names[0]);
        Settings.TimePMString = ToUTF8(names[1]);
      }
    }
  }

  std::unique_ptr<icu::DateFormat> shortTime(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, Locale));
  std::unique_ptr<icu::DateFormat> fullTime(icu::DateFormat::createTimeInstance(icu::DateFormat::kFull, Locale));
  Settings.ShortTimeFormat = UniToRTLTimeFormat(PatternOf(shortTime.get()));
  Settings.LongTimeFormat = UniToRTLTimeFormat(PatternOf(fullTime.get()));
  // Depends on the short time format set above, as the date separator does on the short date.
  Settings.TimeSeparator = GetSepChar(Settings.ShortTimeFormat);
}

void GetSeparatorSettings(TFormatSettings& Settings, const icu::Locale& Locale)
{
  UErrorCode status = U_ZERO_ERROR;
  const icu::DecimalFormatSymbols numbers(Locale, status);
  // On failure both separators keep their former values.
  if (U_FAILURE(status)) return;
  Settings.DecimalSeparator = SeparatorText(numbers, icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
  Settings.ThousandSeparator = SeparatorText(numbers, icu::DecimalFormatSymbols::kGroupingSeparatorSymbol);
}

void GetCurrencySettings(TFormatSettings& Settings, const icu::Locale& Locale)
{
  UErrorCode status = U_ZERO_ERROR;
  const icu::DecimalFormatSymbols numbers(Locale, status);
  if (U_SUCCESS(status)) Settings.CurrencyString = ToUTF8(numbers.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
}

// The locale of a POSIX category when ICU has it or its language, else ICU's
// default (so a misspelt name does not give the root locale's ISO forms).
icu::Locale CategoryLocale(const char* Category)
{
  const std::string id = GetCategoryLocaleID(Category);
  if (!id.empty()) {
    const icu::Locale locale(id.c_str());
    // A known language is enough, so an unlisted territory still gets that language's conventions.
    if (!locale.isBogus() && (IsAvailableLocale(id) || IsAvailableLocale(locale.getLanguage()))) return locale;
  }
  return icu::Locale::getDefault();
}

}  // namespace

std::string PosixLocaleToID(std::string_view Name)
{
  const std::size_t at = Name.find('@');
  const std::string_view modifier = at == std::string_view::npos ? std::string_view() : Name.substr(at + 1);
  std::string_view base = Name.substr(0, at);
  // The encoding is cut off here; it has no influence on the locale chosen.
  base = base.substr(0, base.find('.'));
  if (base.empty()) return {};
  for (char c : base)
    if (!IsAsciiAlnum(c) && c != '_' && c != '-') return {};
  // Tested after the encoding is gone, so "C.UTF-8" arrives here as well.
  if (base == "C" || base == "POSIX") return "en_US_POSIX";
  std::string id(base);
  const char* script = modifier == "latin" ? "Latn" : modifier == "cyrillic" ? "Cyrl" : nullptr;
  if (script) {
    // The script stands between the language and the territory.
    const std::size_t language = id.find_first_of("_-");
    // "sr_RS.UTF-8@latin" has become "sr_RS" with the modifier "latin"; inserting at 2 gives
    // "sr_Latn_RS". Without a territory the script goes at the end. Other modifiers are ignored.
    id.insert(language == std::string::npos ? id.size() : language, std::string("_") + script);
  }
  return id;
}

std::string GetCategoryLocaleID(const char* Category)
{
  for (const char* variable : {"LC_ALL", Category, "LANG"}) {
    const char* value = std::getenv(variable);
    // The first variable with a value decides, even when its name cannot be converted: the result
    // is then empty and the later ones are not consulted.
    if (value && *value) return PosixLocaleToID(value);
  }
  return {};
}

void GetNSFormatSettings(TFormatSettings& Settings, const std::string& LocaleID)
{
  const bool given = !LocaleID.empty() && IsAvailableLocale(LocaleID);
  // An available LocaleID serves all three steps. Otherwise each category is looked up separately,
  // so dates and numbers may follow different locales.
  auto locale = [&](const char* Category) { return given ? icu::Locale(LocaleID.c_str()) : CategoryLocale(Category); };
  GetDateTimeSettings(Settings, locale("LC_TIME"));
  GetSeparatorSettings(Settings, locale("LC_NUMERIC"));
  GetCurrencySettings(Settings, locale("LC_MONETARY"));
}
