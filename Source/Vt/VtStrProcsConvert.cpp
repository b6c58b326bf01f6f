/*
 * Turns numbers, Booleans, byte counts, durations, enumerations and sets into texts and back, and
 * orders texts through ICU collation. Bad input to a parser gives false or the caller's default;
 * only VtOctToInt does no checking. VtFloatToStr writes with the fixed English settings, while
 * texts for display use the default settings, the default locale and translatable captions. The
 * logical comparisons only choose options for VtNSStringCompare, which takes a collator from a
 * per-thread cache in CollatorFor. The full sort keys use that same cache, whereas the quick keys
 * rest on a rank table built once and shared by all threads.
 */
#include "VtStrProcsConvert.h"

// The shared captions ("%s bytes", "%0:d minutes, %1:d seconds", ...).
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/coleitr.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/stringpiece.h>
#include <unicode/tblcoll.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

// The settings are built on the first call and live until the program ends, so callers may keep
// the reference. Nothing here follows the user's locale, which keeps number texts the same on
// every machine.
const TFormatSettings& FormatSettingsEn()
{
  static const TFormatSettings settings{
      .DecimalSeparator = ".",
      .ThousandSeparator = ",",
      .ListSeparator = ",",
      .DateSeparator = "/",
      .TimeSeparator = ":",
      .CurrencyString = "$",
      .CurrencyDecimals = 2,
      .CurrencyFormat = 0,
      .NegCurrFormat = 0,
      .ShortDateFormat = "M/d/yyyy",
      .LongDateFormat = "dddd, MMMM dd, yyyy",
      .ShortTimeFormat = "h:mm AMPM",
      .LongTimeFormat = "h:mm:ss AMPM",
      .TimeAMString = "AM",
      .TimePMString = "PM",
      .ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
      .LongMonthNames = {"January", "February", "March", "April", "May", "June", "July", "August", "September",
                         "October", "November", "December"},
      .ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
      .LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
      .TwoDigitYearCenturyWindow = 50,
  };
  return settings;
}


// ---------------------------------------------------------------------------
// Number and Boolean texts

std::string VtBoolToStr(bool B)
{
  return B ? "True" : "False";
}

// An empty text stands for "equal to Default", so a reader needs the same Default to get the value
// back; Always writes the value regardless.
std::string VtBoolToStrDef(bool B, bool Default, bool Always)
{
  return B == Default && !Always ? std::string() : VtBoolToStr(B);
}

// The names are tried before the number: "TRUE" gives true, "0" false, "2" true, and "yes" gives
// Default.
bool VtStrToBoolDef(std::string_view S, bool Default)
{
  if (VtAsciiSameText(S, "true")) return true;
  if (VtAsciiSameText(S, "false")) return false;
  std::int64_t number;
  return TryStrToInt64(S, number) ? number != 0 : Default;
}

std::string VtIntToStrDef(std::int64_t N, std::int64_t Default, bool Always)
{
  return N == Default && !Always ? std::string() : std::to_string(N);
}

// The default locale is read once, at the first call; a later change of it does not alter the
// grouping. If ICU fails, the plain ungrouped digits are returned.
std::string VtIntToFormattedStr(std::int64_t N)
{
  // A localized number formatter is immutable and may be shared by threads.
  static const icu::number::LocalizedNumberFormatter formatter =
      icu::number::NumberFormatter::withLocale(icu::Locale::getDefault()).grouping(UNUM_GROUPING_ON_ALIGNED);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text = formatter.formatInt(N, status).toString(status);
  if (U_FAILURE(status)) return std::to_string(N);
  std::string result;
  return text.toUTF8String(result);
}

// Fifteen significant digits hide binary rounding noise (0.1 + 0.2 reads "0.3"), but two doubles
// that differ only beyond them give the same text.
std::string VtFloatToStr(double X)
{
  return FloatToStrF(X, ffGeneral, 15, 0, FormatSettingsEn());
}

// The sign is taken off by hand because from_chars refuses a leading "+". The number must use "."
// and fill the whole text: " +1.5 " gives 1.5, while "1,5", "1.5x", "- 1" and the out-of-range
// "1e999" give Default.
double VtStrToFloatDef(std::string_view S, double Default)
{
  while (!S.empty() && S.front() == ' ') S.remove_prefix(1);
  while (!S.empty() && S.back() == ' ') S.remove_suffix(1);
  bool negative = !S.empty() && S.front() == '-';
  if (!S.empty() && (S.front() == '-' || S.front() == '+')) S.remove_prefix(1);
  if (VtAsciiSameText(S, "INF"))
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (VtAsciiSameText(S, "NAN")) return std::numeric_limits<double>::quiet_NaN();
  // from_chars would also take "infinity" and a second sign; only digits or a point may start the number.
  if (S.empty() || !((S.front() >= '0' && S.front() <= '9') || S.front() == '.')) return Default;
  double value = 0;
  auto [end, error] = std::from_chars(S.data(), S.data() + S.size(), value, std::chars_format::general);
  if (error != std::errc() || end != S.data() + S.size()) return Default;
  return negative ? -value : value;
}

// Keeps about three significant digits for values from 1 up: 123.4 gives "123", 12.34 gives "12.3"
// and 1.5 gives "1.5". Any negative value falls into the two-decimal case.
std::string VtFormatFloat(double X)
{
  // The patterns "#", "#.#" and "0.##": optional decimals, so trailing zeros go.
  int decimals = X >= 100 ? 0 : X >= 10 ? 1 : 2;
  // The text must be searched with the very settings it was written with, since the separator
  // depends on them and may be longer than one byte.
  const TFormatSettings& settings = DefaultFormatSettings();
  std::string text = FloatToStrF(X, ffFixed, 18, decimals, settings);
  if (decimals == 0 || !std::isfinite(X)) return text;
  std::size_t separator = text.rfind(settings.DecimalSeparator);
  if (separator == std::string::npos) return text;
  std::size_t fraction = separator + settings.DecimalSeparator.size(), end = text.size();
  while (end > fraction && text[end - 1] == '0') --end;
  // When the whole fraction was zeros the separator goes too: "2.00" becomes "2", not "2.".
  text.erase(end == fraction ? separator : end);
  return text;
}

std::string VtByteCountToStr(std::int64_t N, bool Exact)
{
  if (N < 0) return VtLoadResString(SInvalidBytes);
  if (Exact) return Format(VtLoadResString(SBytes), {VtIntToFormattedStr(N)});
  static constexpr const TVtResourceString* units[] = {&SBytes, &SKBytes, &SMBytes, &SGBytes, &STBytes};
  // Steps up a unit while N reaches the next power of 1024: 1023 stays in bytes, 1536 becomes 1.5
  // KB. The loop stops at TB, so the shift never passes 40 bits and larger counts simply show more
  // terabytes.
  int unit = 0;
  while (unit < 4 && N >= std::int64_t(1) << (10 * (unit + 1))) ++unit;
  double value = static_cast<double>(N) / static_cast<double>(std::int64_t(1) << (10 * unit));
  return Format(VtLoadResString(*units[unit]), {VtFormatFloat(value)});
}

std::string VtElapsedToStr(float Seconds)
{
  // Written as a negated comparison so that NaN, for which every ordering test is false, also ends
  // here and never reaches the integer conversion below.
  if (!(Seconds >= 60)) return Format(VtLoadResString(SSec), {VtFormatFloat(Seconds)});
  // Nearest whole second, ties to even; durations beyond the 64-bit range are clamped.
  double whole = std::floor(static_cast<double>(Seconds));
  double fraction = static_cast<double>(Seconds) - whole;
  // For example 90.5 stays at 90, while 61.5 becomes 62.
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
  // The clamp has to come before the cast, because converting a double outside the 64-bit range is
  // undefined. Infinity passes the test as well.
  std::int64_t s = whole >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(whole);
  // The caption is chosen after rounding, so 3599.7 counts as 3600 and reads as 1 hour, 0 minutes.
  // The smaller unit is cut, not rounded: 90000 seconds give 1 day, 1 hour.
  if (s <= 3599) return Format(VtLoadResString(SMinSec), {s / 60, s % 60});
  if (s >= 86400) return Format(VtLoadResString(SDayHour), {s / 86400, s / 3600 % 24});
  return Format(VtLoadResString(SHourMin), {s / 3600, s / 60 % 60});
}

// MinDigits counts digits only, not the sign: -8 with 4 digits gives "-0010". Zero with MinDigits
// 0 gives an empty text.
std::string VtIntToOct(std::int64_t N, int MinDigits)
{
  // Negating in unsigned arithmetic also covers the lowest 64-bit value, whose magnitude has no
  // signed counterpart.
  std::uint64_t magnitude = N < 0 ? 0 - static_cast<std::uint64_t>(N) : static_cast<std::uint64_t>(N);
  // A 64-bit magnitude needs at most 22 octal digits, so to_chars cannot run out of room.
  char digits[24];
  // Zero has no digits of its own: it is all padding.
  char* end = magnitude == 0 ? digits : std::to_chars(digits, digits + sizeof digits, magnitude, 8).ptr;
  std::string text = N < 0 ? "-" : "";
  text.append(static_cast<std::size_t>(std::max<std::ptrdiff_t>(MinDigits - (end - digits), 0)), '0');
  text.append(digits, end);
  return text;
}

// The caller must pass only digits 0 to 7, without a sign: "755" gives 7 * 64 + 5 * 8 + 5 = 493.
// An empty text gives 0.
std::int64_t VtOctToInt(std::string_view S)
{
  std::uint64_t value = 0;  // unsigned, so that unchecked input wraps instead of overflowing
  for (char c : S) value = value * 8 + static_cast<std::uint64_t>(c - '0');
  return static_cast<std::int64_t>(value);
}

// Counts as spreadsheet columns do, with no letter for zero: 1 is "A", 26 is "Z", 27 is "AA".
// Lowering N before each division makes this work: 28 becomes 27, giving "B" and a rest of 1,
// which gives "A", so "AB". Zero and negative numbers give an empty text.
std::string VtNumToAlpha(int N)
{
  std::string text;
  while (N > 0) {
    --N;
    text.insert(text.begin(), static_cast<char>('A' + N % 26));
    N /= 26;
  }
  return text;
}

// Reverses VtNumToAlpha in either letter case: "ab" gives 1 * 26 + 2 = 28. An empty text succeeds
// with 0, and a refused one leaves N at 0.
bool VtTryAlphaToNum(std::string_view S, int& N)
{
  N = 0;
  std::int64_t value = 0;
  for (char c : S) {
    char upper = static_cast<char>(c & ~0x20);
    if (upper < 'A' || upper > 'Z' || (c & 0x80)) return false;
    value = value * 26 + (upper - 'A' + 1);
    // Checked after every letter, so that a long text cannot overflow even the 64-bit sum.
    if (value > std::numeric_limits<std::int32_t>::max()) return false;
  }
  N = static_cast<int>(value);
  return true;
}

// Dest must have room for Size bytes. An unsupported Size leaves it untouched; otherwise it is
// cleared first, so a failed parse leaves zero there.
bool VtTryStrToUInt(std::string_view S, void* Dest, int Size, bool AllowHex)
{
  if (Size != 1 && Size != 2 && Size != 4 && Size != 8) return false;
  std::memset(Dest, 0, static_cast<std::size_t>(Size));
  unsigned base = 10;
  if (AllowHex && !S.empty() && S.front() == '$') {
    base = 16;
    S.remove_prefix(1);
  }
  // Size 8 needs its own case because shifting a 64-bit value by 64 is undefined; Size 1 gives 256
  // - 1 = 255.
  const std::uint64_t max =
      Size == 8 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t(1) << (8 * Size)) - 1;
  std::uint64_t value;
  if (!VtParseDigits(S, base, max, value)) return false;
  // Copying bytes puts no alignment demand on Dest.
  auto store = [Dest](auto Value) { std::memcpy(Dest, &Value, sizeof Value); };  // native byte order
  switch (Size) {
    case 1: store(static_cast<std::uint8_t>(value)); break;
    case 2: store(static_cast<std::uint16_t>(value)); break;
    case 4: store(static_cast<std::uint32_t>(value)); break;
    default: store(value); break;
  }
  return true;
}

std::string VtDOSAttrToStr(std::uint32_t Attr)
{
  // A letter's index is its bit number and "." marks a bit that is not shown, so inserting or
  // removing a character shifts all later letters. 0x21 has bits 0 and 5 and gives "RA".
  static constexpr std::string_view letters = "RHS.DA.NTZLCOIEV.X.PU.M";
  if (Attr & (1u << 22)) Attr |= 1u << 12;  // recall on data access implies offline
  std::string text;
  for (std::size_t bit = 0; bit < letters.size(); ++bit)
    if ((Attr >> bit & 1u) && letters[bit] != '.') text += letters[bit];
  return text;
}

// ---------------------------------------------------------------------------
// Enumeration and set texts

namespace {

// The ordinal named S, letter case ignored; -1 when there is none.
int FindName(std::string_view S, const TVtEnumTypeInfo& TypeInfo)
{
  for (std::size_t i = 0; i < TypeInfo.Names.size(); ++i)
    if (VtAsciiSameText(S, TypeInfo.Names[i])) return static_cast<int>(i);
  return -1;
}

}  // namespace

std::string VtEnumToStr(int Value, const TVtEnumTypeInfo& TypeInfo)
{
  if (Value < 0 || static_cast<std::size_t>(Value) >= TypeInfo.Names.size()) return {};
  return std::string(TypeInfo.Names[static_cast<std::size_t>(Value)]);
}

int VtStrToEnumDef(std::string_view S, const TVtEnumTypeInfo& TypeInfo, int Default)
{
  // An empty text goes straight to Default, even if the type's name table held an empty name.
  int value = S.empty() ? -1 : FindName(S, TypeInfo);
  return value < 0 ? Default : value;
}

// Members appear in ordinal order, so bits 0 and 2 give the first and third name. Bits without a
// name are dropped silently.
std::string VtSetToStr(std::uint32_t Value, const TVtEnumTypeInfo& TypeInfo)
{
  std::string text = "[";
  for (std::size_t bit = 0; bit < 32 && bit < TypeInfo.Names.size(); ++bit)
    if (Value >> bit & 1u) {
      if (text.size() > 1) text += ", ";
      text += TypeInfo.Names[bit];
    }
  text += ']';
  return text;
}

// All or nothing: one unknown name gives Default for the whole text, not a partial set. "[]" is
// the empty set. Spaces alone also separate names, so "[a b]" reads like "[a, b]".
std::uint32_t VtStrToSetDef(std::string_view S, const TVtEnumTypeInfo& TypeInfo, std::uint32_t Default)
{
  if (S.size() < 2 || S.front() != '[' || S.back() != ']') return Default;
  std::string_view body = S.substr(1, S.size() - 2);
  std::size_t i = 0;
  auto skipSpaces = [&] {
    while (i < body.size() && body[i] == ' ') ++i;
  };
  std::uint32_t result = 0;
  skipSpaces();
  while (i < body.size()) {
    std::size_t end = body.find_first_of(" ,]", i);
    if (end == std::string_view::npos) end = body.size();
    int member = FindName(body.substr(i, end - i), TypeInfo);
    // The upper limit keeps the shift below within 32 bits when a type has more names than a set
    // can hold.
    if (member < 0 || member >= 32) return Default;  // also an empty name: ",," or an inner "]"
    result |= 1u << member;
    i = end;
    skipSpaces();
    if (i < body.size() && body[i] == ',') {
      ++i;
      skipSpaces();
      if (i == body.size()) return Default;  // "," before the closing "]"
    }
  }
  return result;
}

// ---------------------------------------------------------------------------
// Comparison

namespace {

// A root-locale collator for the options, made once per thread (collators
// are not thread-safe); null when ICU cannot make one.
icu::Collator* CollatorFor(TVtStringCompareOptions Options)
{
  thread_local std::unique_ptr<icu::Collator> collators[8];
  // The low three option bits select one of eight slots, so each combination keeps its own
  // configured collator. The thread owns it; callers only borrow the pointer and must not hand it
  // to another thread.
  std::unique_ptr<icu::Collator>& slot = collators[Options.Bits() & 7u];
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !collator) return nullptr;
    // Secondary strength ignores case but not accents; forced ordering needs case.
    bool ignoreCase = Options.Contains(scoCaseInsensitive) && !Options.Contains(scoForcedOrdering);
    collator->setStrength(ignoreCase ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, Options.Contains(scoNumeric) ? UCOL_ON : UCOL_OFF, status);
    if (U_FAILURE(status)) return nullptr;
    // Stored only once fully configured, so a failure leaves the slot empty and the next call
    // tries again.
    slot = std::move(collator);
  }
  return slot.get();
}

// string_view::compare promises only the sign of its result; this brings it to -1, 0 or 1 like the
// collator's answers.
int Sign(int Value) { return (Value > 0) - (Value < 0); }

}  // namespace

int VtNSStringCompare(std::string_view A, std::string_view B, TVtStringCompareOptions Options)
{
  // Empty texts are settled without ICU, so a text of nothing but ignorable characters still sorts
  // after an empty one.
  if (A.empty() || B.empty()) return A.empty() && B.empty() ? 0 : A.empty() ? -1 : 1;
  int result = 0;
  icu::Collator* collator = CollatorFor(Options);
  if (collator) {
    UErrorCode status = U_ZERO_ERROR;
    result = collator->compareUTF8(icu::StringPiece(A.data(), static_cast<std::int32_t>(A.size())),
                                   icu::StringPiece(B.data(), static_cast<std::int32_t>(B.size())), status);
    // A failed comparison counts as a tie: forced ordering then decides by bytes, while without it
    // the texts are reported equal.
    if (U_FAILURE(status)) result = 0;
  }
  // Texts that collate equal (other normalisation, ignorable characters) are
  // ordered by their bytes under forced ordering, so only identical texts are equal.
  if (result == 0 && (Options.Contains(scoForcedOrdering) || !collator)) result = Sign(A.compare(B));
  return result;
}

std::string VtUpperCase(std::string_view S)
{
  std::string result(S);
  if (std::all_of(S.begin(), S.end(), [](char C) { return static_cast<unsigned char>(C) < 0x80; })) {
    for (char& c : result) c = VtAsciiUpper(c);
    return result;
  }
  // Kept apart from the result because a mapping may change the length ("ß" becomes "SS") and
  // because a failure must return S unchanged.
  std::string upper;
  icu::StringByteSink<std::string> sink(&upper, static_cast<std::int32_t>(S.size()));
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToUpper("", 0, icu::StringPiece(S.data(), static_cast<std::int32_t>(S.size())), sink, nullptr,
                            status);
  return U_FAILURE(status) ? result : upper;
}

// Answers 0 only for identical bytes. Forced ordering makes the collator tell case apart, so
// "File" and "file" differ here but are equal to VtCompareLogicalText.
int VtCompareLogicalStr(std::string_view A, std::string_view B)
{
  return VtNSStringCompare(A, B, {scoCaseInsensitive, scoNumeric, scoForcedOrdering});
}

int VtCompareLogicalText(std::string_view A, std::string_view B)
{
  return VtNSStringCompare(A, B, {scoCaseInsensitive, scoNumeric});
}

namespace {

// The code points the quick keys cover: printable ASCII and Latin letters up
// to U+017F.
constexpr char32_t QuickKeyLast = 0x17F;

// The primary rank (from 1) in the collation of each covered code point that
// has exactly one primary weight (no expansion, not ignorable), digits all at
// the rank of "0" (digit runs compare by value); 0 for the others. Empty when
// ICU cannot make the collator or the ranks do not fit a byte.
std::vector<std::uint8_t> QuickPrimaryRanks()
{
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RuleBasedCollator> collator(
      dynamic_cast<icu::RuleBasedCollator*>(icu::Collator::createInstance(icu::Locale::getRoot(), status)));
  if (U_FAILURE(status) || !collator) return {};
  collator->setStrength(icu::Collator::PRIMARY);
  std::vector<char32_t> chars;
  for (char32_t c = 0x20; c <= QuickKeyLast; ++c) {
    if ((c >= '1' && c <= '9') || (c >= 0x7F && c < 0xA0) || c == 0xB7) continue;  // U+00B7 joins in contractions
    const icu::UnicodeString text(static_cast<UChar32>(c));
    std::unique_ptr<icu::CollationElementIterator> it(collator->createCollationElementIterator(text));
    // Only elements with a primary weight are counted: "é" adds an accent element whose primary is
    // zero and still counts one, while "½" expands to several and is left out.
    int primaries = 0;
    UErrorCode s = U_ZERO_ERROR;
    for (std::int32_t ce = it->next(s); U_SUCCESS(s) && ce != icu::CollationElementIterator::NULLORDER;
         ce = it->next(s))
      primaries += icu::CollationElementIterator::primaryOrder(ce) != 0;
    if (U_SUCCESS(s) && primaries == 1) chars.push_back(c);
  }
  const auto compare = [&](char32_t A, char32_t B) {
    return collator->compare(icu::UnicodeString(static_cast<UChar32>(A)), icu::UnicodeString(static_cast<UChar32>(B)));
  };
  // At primary strength "a", "A" and "á" tie; sorting makes them neighbours, so the loop below can
  // give them one shared rank.
  std::stable_sort(chars.begin(), chars.end(), [&](char32_t A, char32_t B) { return compare(A, B) < 0; });
  std::vector<std::uint8_t> ranks(QuickKeyLast + 1, 0);
  int rank = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (i == 0 || compare(chars[i - 1], chars[i]) != 0) ++rank;
    if (rank > 255) return {};
    ranks[chars[i]] = static_cast<std::uint8_t>(rank);
  }
  for (char d = '1'; d <= '9'; ++d) ranks[static_cast<std::size_t>(d)] = ranks['0'];
  return ranks;
}

}  // namespace

// Appends a key whose unsigned byte order is the primary order of the texts. Equal keys do not
// prove equal texts, since accents are not recorded. On false, Keys is as it was and the caller
// needs another way to compare.
bool VtAppendLogicalTextQuickKey(std::string_view S, std::string& Keys)
{
  static const std::vector<std::uint8_t> ranks = QuickPrimaryRanks();
  if (ranks.empty()) return false;
  const std::size_t at = Keys.size();
  const char* p = S.data();
  const char* const end = p + S.size();
  bool covered = true;
  while (p < end && covered) {
    if (*p >= '0' && *p <= '9') {
      // A digit run: its rank, the count of significant digits, the digits.
      const char* last = p;
      while (last < end && *last >= '0' && *last <= '9') ++last;
      while (p + 1 < last && *p == '0') ++p;
      // Leading zeros are already skipped, though the last digit always stays: "007" counts as "7"
      // and "000" as "0". The limit lets the count fit in one byte.
      covered = last - p <= 30;
      if (!covered) break;
      Keys += static_cast<char>(ranks['0']);
      // Putting the count before the digits orders runs by value: "9" is stored with count 1 and
      // "10" with count 2, so 9 comes first although "1" is below "9".
      Keys += static_cast<char>(last - p);
      Keys.append(p, last);
      p = last;
      continue;
    }
    const char32_t c = static_cast<unsigned char>(*p) < 0x80 ? static_cast<unsigned char>(*p++) : VtUtf8Next(p, end);
    // The range test must come first, as it guards the table index.
    covered = c <= QuickKeyLast && ranks[c] != 0;
    if (covered) Keys += static_cast<char>(ranks[c]);
  }
  if (covered) return true;
  // Removes what this text had already added, leaving earlier keys in the buffer alone.
  Keys.resize(at);
  return false;
}

std::string VtLogicalTextSortKey(std::string_view S)
{
  std::string key;
  VtAppendLogicalTextSortKey(S, key);
  return key;
}

// Appends a key for bytewise comparison, built with the options of VtCompareLogicalText. Nothing
// marks where a key ends, so a caller joining several must track the boundaries.
void VtAppendLogicalTextSortKey(std::string_view S, std::string& Keys)
{
  // An empty text sorts first; every other key starts with a byte above 0.
  if (S.empty()) return;
  icu::Collator* collator = CollatorFor({scoCaseInsensitive, scoNumeric});
  const std::size_t at = Keys.size();
  // The fallback discards any partial key; the leading 1 keeps a text that begins with a zero byte
  // above the empty one.
  const auto asBytes = [&] {
    Keys.resize(at);
    Keys += '\x01';
    Keys += S;
  };
  if (!collator) return asBytes();
  const icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(S.data(), static_cast<std::int32_t>(S.size())));
  std::size_t room = S.size() * 2 + 16;
  for (;;) {
    Keys.resize(at + room);
    // getSortKey answers the full length needed even when the buffer is too small, so a second
    // pass with exactly that room succeeds. The pointer is taken anew each time because resizing
    // may move the buffer.
    const std::int32_t n = collator->getSortKey(text, reinterpret_cast<std::uint8_t*>(Keys.data() + at),
                                                static_cast<std::int32_t>(room));
    if (n <= 0) return asBytes();
    if (static_cast<std::size_t>(n) <= room) {
      Keys.resize(at + static_cast<std::size_t>(n) - 1);  // without the closing zero byte
      return;
    }
    room = static_cast<std::size_t>(n);
  }
}
