/*
 * Turns the text of a table cell into a typed value, writes it back as text, streams it, and
 * orders two values. Settings are prepared first, with every word upper-cased, because detection
 * upper-cases the cell text and compares bytes. Detection then makes one left-to-right scan in
 * which the boolean, number, date and time steps share a position and the parts read so far, each
 * handing on what it could not finish. The result is a kind plus raw bytes, while the cell's own
 * text stays beside it as the fallback for display and as the key for comparing text.
 */
#include "TableVal.h"

#include "VtStrProcs.h"
#include "VtStreams.h"
#include "VtTime.h"
#include "VtUtf8.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

// ---------------------------------------------------------------------------
// Settings

namespace {

// The end of the run of ASCII letters from Pos.
std::size_t TableValLettersEnd(const std::string& Text, std::size_t Pos)
{
  while (Pos < Text.size() && ((Text[Pos] >= 'a' && Text[Pos] <= 'z') || (Text[Pos] >= 'A' && Text[Pos] <= 'Z'))) ++Pos;
  return Pos;
}

int TableValThisYear()
{
  int year, month, day;
  VtDecodeDate(VtNow(), year, month, day);
  return year;
}

}  // namespace

// Extends a time format until it shows seconds and milliseconds, keeping any designator behind
// them. For "h:mm AMPM" the lower-cased text has neither ".z" nor ":s", so ":ss.zzz" goes in after
// the letters of ":mm", giving "h:mm:ss.zzz ampm".
std::string TableValTimeFormat(const std::string& Format)
{
  std::string result = Format;
  for (char& c : result) c = VtAsciiLower(c);
  if (result.find(".z") != std::string::npos) return result;
  // What is missing goes after the last component there is.
  std::string addition = ".zzz";
  std::size_t at = result.find(":s");
  if (at == std::string::npos) {
    addition.insert(0, ":ss");
    at = result.find(":n");
    if (at == std::string::npos) at = result.find(":m");
    if (at == std::string::npos) {
      addition.insert(0, ":nn");
      at = result.find('h');
      // Without any hour there is nothing to extend, so the given format is dropped for
      // "h:nn:ss.zzz ampm".
      if (at == std::string::npos) return "h" + addition + " ampm";
      result.insert(TableValLettersEnd(result, at), addition);
      return result;
    }
  }
  // The search starts one past the colon, since a colon is no letter and would end the run at
  // once.
  result.insert(TableValLettersEnd(result, at + 1), addition);
  return result;
}

TTableValSettings::TTableValSettings(const TFormatSettings& Settings, int CurrentYear)
    : FSettings(Settings), FCurrentYear(CurrentYear)
{
  FRgn.Init(Settings);
  FCurrency = VtUpperCase(Settings.CurrencyString);
  // An empty symbol never matches in the scan, so clearing a too long one simply switches it off.
  if (FCurrency.size() > static_cast<std::size_t>(TableValCurrencyMax)) FCurrency.clear();
  FAM = VtUpperCase(Settings.TimeAMString);
  FPM = VtUpperCase(Settings.TimePMString);
  for (std::size_t i = 0; i < 12; ++i) {
    FLongMonths[i] = VtUpperCase(Settings.LongMonthNames[i]);
    FShortMonths[i] = VtUpperCase(Settings.ShortMonthNames[i]);
  }
  // This list must hold each letter word the scan accepts at the start of a text. A word the scan
  // knows but this list lacks would be refused as text before its step is reached.
  std::vector<std::string> words = {"TRUE", "FALSE", FCurrency, FAM, FPM, "AM", "PM"};
  words.insert(words.end(), FLongMonths.begin(), FLongMonths.end());
  words.insert(words.end(), FShortMonths.begin(), FShortMonths.end());
  // Words go into buckets by their first ASCII letter. A word starting with any other byte gets no
  // bucket and needs none, because the early refusal looks only at texts that start with A to Z.
  for (std::string& word : words)
    if (!word.empty() && word[0] >= 'A' && word[0] <= 'Z') FLetterWords[static_cast<std::size_t>(word[0] - 'A')].push_back(std::move(word));
  FTimeFormat = TableValTimeFormat(Settings.LongTimeFormat);
  FDateTimeFormat = Settings.ShortDateFormat + " " + FTimeFormat;
}

TTableValSettings::TTableValSettings(const TFormatSettings& Settings)
    : TTableValSettings(Settings, TableValThisYear())
{
}

const TTableValSettings& TableValSettings()
{
  // Built on the first call and kept, so the upper-cased words, the extended formats and the
  // current year stay as they were at that moment.
  static const TTableValSettings settings(DefaultFormatSettings());
  return settings;
}

// ---------------------------------------------------------------------------
// Detection

namespace {

// A separator of the regional settings as UTF-8; empty for none (zero).
struct TTableValSep {
  // One UTF-16 unit takes at most three bytes in UTF-8. The zero fill matters: for an absent
  // separator the first byte is 0, which equals no letter or digit it is tested against.
  char Bytes[4] = {};
  std::size_t Size = 0;

  explicit TTableValSep(char16_t C)
  {
    if (C == 0) return;
    if (C < 0x80) {
      Bytes[0] = static_cast<char>(C);
      Size = 1;
      return;
    }
    const std::string text = VtUtf16ToUtf8(std::u16string_view(&C, 1));
    Size = std::min(text.size(), sizeof Bytes);
    std::memcpy(Bytes, text.data(), Size);
  }
  std::string_view View() const { return {Bytes, Size}; }
};

// A separator that is itself a digit has to be tried before the digit is read as a number, which
// costs a comparison per character. The scan asks this once and takes the quick way when neither
// separator is like that.
bool TableValDigitStart(const TTableValSep& Sep) { return Sep.Size > 0 && Sep.Bytes[0] >= '0' && Sep.Bytes[0] <= '9'; }

// One scan of an upper-cased text; Run answers false for text.
class TTableValScan {
public:
  // Serves one scan only, as position, sign and date parts are never reset. The text is a view, so
  // the caller's buffer must outlive the object. FDigitFirst reads FDec and FThou and therefore
  // has to stay declared after them.
  TTableValScan(std::string_view Text, const TTableRgn& Rgn, const TTableValSettings& Settings)
      : FText(Text), FEnd(Text.size()), FOrder(Rgn.DateOrder), FDate(Rgn.DateSeparator),
        FDec(Rgn.DecimalSeparator), FThou(Rgn.ThousandSeparator), FSettings(Settings),
        FDigitFirst(!TableValDigitStart(FDec) && !TableValDigitStart(FThou))
  {
  }

  bool Run(TTableVal& Value);

private:
  std::string_view Rest() const { return FText.substr(FPos, FEnd - FPos); }
  [[gnu::always_inline]] bool At(std::string_view S) const
  {
    // An empty string never matches, which is how missing separators, currency symbols, month
    // names and designators drop out without tests of their own. The first byte is compared before
    // the costlier prefix test.
    return !S.empty() && FPos < FEnd && FText[FPos] == S[0] && Rest().starts_with(S);
  }
  // The position moves only on a match, so callers can try alternatives one after another from the
  // same place.
  bool Take(std::string_view S)
  {
    if (!At(S)) return false;
    FPos += S.size();
    return true;
  }
  bool AtDigit() const { return FPos < FEnd && FText[FPos] >= '0' && FText[FPos] <= '9'; }
  void SkipSpaces()
  {
    while (FPos < FEnd && FText[FPos] == ' ') ++FPos;
  }
  // An optional "+" or "-"; false for a second sign.
  bool TakeSign()
  {
    if (FPos >= FEnd || (FText[FPos] != '+' && FText[FPos] != '-')) return true;
    // Parentheses set FSigned too, so "(-5)" and "-$-5" are both text, while "-$5" and "$-5" both
    // give minus five.
    if (FSigned) return false;
    FNegative = FText[FPos++] == '-';
    FSigned = true;
    return true;
  }
  // 1 to 4 digits into Value; false for none or a fifth.
  bool TakeDigits(int& Value, int& Count)
  {
    // On failure Count tells the two cases apart: 0 means no digit stood here, so Date may still
    // try a month name, and 4 means a fifth digit followed.
    Value = Count = 0;
    while (AtDigit() && Count < 4) {
      Value = Value * 10 + (FText[FPos++] - '0');
      ++Count;
    }
    return Count > 0 && !AtDigit();
  }
  // A month name (long ones first): its number 1 to 12, else 0.
  int TakeMonth()
  {
    // With the short names first, "MAR" would match the start of "MARCH" and leave "CH" behind to
    // spoil the scan.
    for (const auto* names : {&FSettings.LongMonthsUpper(), &FSettings.ShortMonthsUpper()})
      for (std::size_t i = 0; i < names->size(); ++i)
        if (Take((*names)[i])) return static_cast<int>(i) + 1;
    return 0;
  }
  // The AM (1) or PM (2) designator, the system's first; else 0.
  int TakeDesignator()
  {
    if (Take(FSettings.AMUpper())) return 1;
    if (Take(FSettings.PMUpper())) return 2;
    if (Take("AM")) return 1;
    if (Take("PM")) return 2;
    return 0;
  }

  bool Number(TTableVal& Value);
  bool Date(TTableVal& Value);
  bool Time(TTableVal& Value, TDateTime Date, std::uint8_t Parts, int Designator, bool FromNumber);

  std::string_view FText;
  std::size_t FPos = 0;
  std::size_t FEnd;
  const TTableDateOrder FOrder;
  const TTableValSep FDate, FDec, FThou;
  const TTableValSettings& FSettings;
  // No separator starts with a digit: a digit is taken as one at once.
  const bool FDigitFirst;

  bool FNegative = false;
  bool FSigned = false;  // a sign or parentheses were read
  std::string_view FCurrency;
  bool FDatePossible = false;
  // The date parts begun by the leading digits: FPartCount are complete,
  // the part at FPartCount is being read.
  int FParts[3] = {};
  // A count of zero means the part has not begun. For the year, a count below three means it still
  // needs a century.
  int FPartDigits[3] = {};
  int FPartCount = 0;
  bool FFirstAtSeparator = false;  // a date separator ended the first part
};

bool TTableValScan::Run(TTableVal& Value)
{
  // 1. Spaces at both ends go; a character zero is never a value.
  while (FPos < FEnd && FText[FPos] == ' ') ++FPos;
  while (FEnd > FPos && FText[FEnd - 1] == ' ') --FEnd;
  if (FPos == FEnd || Rest().find('\0') != std::string_view::npos) return false;

  // A text starting with a letter that begins no word a value may start
  // with is text (most texts end here).
  if (const char first = FText[FPos]; first >= 'A' && first <= 'Z' && FDec.Bytes[0] != first && FThou.Bytes[0] != first) {
    // Only the bucket of the first letter is searched. "MARCH BUDGET" passes this test in English
    // settings and is refused by a later step.
    const std::vector<std::string>& words = FSettings.LetterWords(first);
    if (std::none_of(words.begin(), words.end(), [this](const std::string& Word) { return Rest().starts_with(Word); }))
      return false;
  }

  // 2. Booleans.
  for (const bool b : {false, true}) {
    const std::string_view word = b ? std::string_view("TRUE") : std::string_view("FALSE");
    if (!At(word)) continue;
    // The word must fill the whole text, so "TRUE STORY" is text at once.
    if (Rest().size() != word.size()) return false;
    Value.Data = {static_cast<std::uint8_t>(b)};
    Value.Kind = valBool;
    return true;
  }

  // 3. The sign: parentheses, then "+" or "-".
  if (FEnd - FPos >= 2 && FText[FPos] == '(' && FText[FEnd - 1] == ')') {
    // Parentheses make the amount negative, so "(12)" gives -12. They count as the sign, which
    // also rules out a date inside them.
    FNegative = FSigned = true;
    ++FPos;
    --FEnd;
    SkipSpaces();
    while (FEnd > FPos && FText[FEnd - 1] == ' ') --FEnd;
  }
  if (!TakeSign()) return false;

  // 4. A currency symbol, then spaces and perhaps the sign.
  for (const std::string_view symbol : {std::string_view(FSettings.CurrencyUpper()), std::string_view("$"),
                                        std::string_view("\u20AC"), std::string_view("\u00A3")}) {
    if (!At(symbol)) continue;
    // The symbol is cut from the upper-cased text, and in that form it is stored with the value.
    FCurrency = FText.substr(FPos, symbol.size());
    FPos += symbol.size();
    SkipSpaces();
    if (!TakeSign()) return false;
    break;
  }
  // A currency symbol or a sign excludes dates and times, so "-1/2/2020" ends as text.
  FDatePossible = FCurrency.empty() && !FSigned;
  return Number(Value);
}

// Collects a number and possible date parts in the same pass, because leading digits may begin
// either. Take "1.2.2020" where the point is both decimal and date separator: "1.2" is a good
// number so far, the second point breaks it, and Date goes on with parts 1 and 2 already read.
// "1.2" alone stays a number.
bool TTableValScan::Number(TTableVal& Value)
{
  // 5. Digits, the separators between them, and the date parts they begin.
  TVtBcd number;
  int zeros = 0;
  // Leading zeros are counted but not added, so they use up none of the number's digits.
  while (FPos < FEnd && FText[FPos] == '0') {
    ++FPos;
    ++zeros;
  }
  // The whole run of zeros counts as one digit of the first date part, so "07" has two.
  if (zeros > 0 && FDatePossible) FPartDigits[0] = 1;
  bool valid = zeros > 0 || At(FDec.View());
  bool allZero = true, inFraction = false, decSeen = false, thouSeen = false;
  int intDigits = zeros, sinceThou = 0;
  while (FPos < FEnd) {
    const bool atDigit = FDigitFirst && AtDigit();
    const bool isDec = !atDigit && At(FDec.View());
    if (isDec || (!atDigit && FThou.View() != FDec.View() && At(FThou.View()))) {
      const std::size_t start = FPos;
      const std::string_view separator = isDec ? FDec.View() : FThou.View();
      FPos += separator.size();
      if (FDatePossible) {
        // Only the date separator keeps a date possible, and only after a part that has digits. At
        // most two separators are taken here, as a date has three parts.
        if (separator == FDate.View() && FPartDigits[FPartCount] > 0 && FPartCount < 2) {
          FFirstAtSeparator = true;
          ++FPartCount;
        } else {
          FDatePossible = false;
        }
      }
      // No separator may follow the decimal one. A first thousand separator needs one to three
      // digits before it, and later separators need exactly three since the last, so "1,234,567"
      // passes but "1234,567" and "1,23,456" do not.
      bool ok = !decSeen && (thouSeen ? sinceThou == 3 : isDec || (intDigits >= 1 && intDigits <= 3));
      // A digit must follow the separator, except that a decimal separator may end a number, as in
      // "5.".
      if (ok && !AtDigit()) ok = isDec && number.DigitCount > 0;
      if (!ok) {
        valid = false;
        // Stepping back to the separator lets Date find it again and take it as its own.
        FPos = start;
        break;
      }
      if (isDec) {
        // Gives ".5" an integer digit before its fraction begins.
        if (number.DigitCount == 0) number.Add(0, false);
        decSeen = inFraction = true;
      } else {
        thouSeen = true;
        sinceThou = 0;
      }
      continue;
    }
    if (!AtDigit()) break;
    const int digit = FText[FPos++] - '0';
    // 64 digits at most, and no more fraction digits than the number holds.
    if (number.DigitCount >= TVtBcd::MaxDigits || (inFraction && number.FracDigits() == TVtBcd::FracMask))
      return false;
    number.Add(digit, inFraction);
    valid = true;
    allZero = allZero && digit == 0;
    if (!inFraction) {
      ++intDigits;
      ++sinceThou;
    }
    if (FDatePossible) {
      int& count = FPartDigits[FPartCount];
      // A fifth digit ends the chance of a date, but the digits still count for the number.
      if (count >= 4) FDatePossible = false;
      else {
        FParts[FPartCount] = FParts[FPartCount] * 10 + digit;
        ++count;
      }
    }
  }
  // The last group must be complete as well: "1,23" is no number.
  if (thouSeen && !decSeen && sinceThou != 3) valid = false;

  // 6. A valid number, perhaps with an exponent.
  if (valid) {
    if (allZero) number.Clear();
    if (FPos < FEnd && FText[FPos] == 'E') {
      ++FPos;
      bool expNegative = false;
      if (FPos < FEnd && (FText[FPos] == '+' || FText[FPos] == '-')) expNegative = FText[FPos++] == '-';
      if (!AtDigit()) return false;
      std::int64_t exponent = 0;
      while (AtDigit()) {
        exponent = exponent * 10 + (FText[FPos++] - '0');
        // Testing after each digit keeps the sum far from overflow and makes the cast to int below
        // lossless.
        if (exponent > INT_MAX) return false;
      }
      FDatePossible = false;
      if (!number.AddScientific(static_cast<int>(expNegative ? -exponent : exponent))) return false;
    }
    number.AddDone(FNegative);
    SkipSpaces();
    // Whatever is left means the digits were not the whole value. "10:30" stops before the colon,
    // and Date receives 10 as its first part.
    if (FPos == FEnd) {
      // The number's bytes come first and the currency symbol follows them. GetBcd and
      // GetCurrencyStr rely on this layout.
      Value.Data = VtBytesOf(&number, sizeof number);
      if (FCurrency.empty()) Value.Kind = valNum;
      else {
        Value.Data.insert(Value.Data.end(), FCurrency.begin(), FCurrency.end());
        Value.Kind = valCurrency;
      }
      return true;
    }
  }
  if (!FDatePossible) return false;
  return Date(Value);
}

// Completes the three parts, orders them and hands any remaining text to Time. It also sends texts
// with no date at all straight to Time, with a zero date and no date flag.
bool TTableValScan::Date(TTableVal& Value)
{
  // 7. The part being read when the digits ended is complete.
  if (FPartCount < 3 && FPartDigits[FPartCount] > 0) ++FPartCount;
  int designator = 0;
  if (FPartDigits[0] == 0) {
    // No leading digits: a month name (month first only), or a designator
    // before a time.
    const int month = FOrder == dateMDY ? TakeMonth() : 0;
    if (month == 0) {
      designator = TakeDesignator();
      if (designator == 0) return false;
      SkipSpaces();
      return Time(Value, 0, 0, designator, false);
    }
    FParts[0] = month;
    // A month name has no digits of its own; the part is marked as if two had been read.
    FPartDigits[0] = 2;
    FPartCount = 1;
  } else if (!FFirstAtSeparator && !At(FDate.View())) {
    // Digits with no date separator after them are the hour, as in "10:30" or "5 PM".
    return Time(Value, 0, 0, 0, true);
  }

  while (FPartCount < 3) {
    SkipSpaces();
    if (!Take(FDate.View())) return false;
    SkipSpaces();
    int part, digits;
    if (!TakeDigits(part, digits)) {
      // A month name may stand only in the middle, as in day-month-year or year-month-day; the
      // month-first order had its chance at the start. Five digits in a row are refused here too.
      if (digits > 0 || FPartCount != 1 || FOrder == dateMDY) return false;
      part = TakeMonth();
      if (part == 0) return false;
      digits = 2;
    }
    FParts[FPartCount] = part;
    FPartDigits[FPartCount] = digits;
    ++FPartCount;
  }
  SkipSpaces();

  static constexpr int Order[3][3] = {{2, 0, 1}, {2, 1, 0}, {0, 1, 2}};  // year, month, day per date order
  // The row tells which part is the year, month and day. In day-month-year order, 5/3/20 takes the
  // year from part 2, the month from part 1 and the day from part 0. An unknown order is read as
  // month first.
  const int* order = Order[FOrder <= dateYMD ? FOrder : dateMDY];
  int year = FParts[order[0]];
  if (FPartDigits[order[0]] < 3) {
    // A short year lands in the hundred years that start at the threshold. With a current year of
    // 2024 and a window of 50 the threshold is 1974: 80 becomes 1980, while 20 becomes 1920 and
    // then 2020. A window of 0 keeps the threshold's own century.
    const int window = FSettings.CenturyWindow();
    const int threshold = FSettings.CurrentYear() - window;
    year += threshold / 100 * 100;
    if (window != 0 && year < threshold) year += 100;
  }
  TDateTime date;
  if (!TryEncodeDate(year, FParts[order[1]], FParts[order[2]], date)) return false;
  if (FPos == FEnd) {
    // Eight bytes of date-time and one byte of flags; GetDateTimeParts recognizes the value by
    // this size of nine.
    std::uint8_t bytes[9];
    std::memcpy(bytes, &date, 8);
    bytes[8] = TableValHasDate;
    Value.Data.assign(bytes, bytes + 9);
    Value.Kind = valDateTime;
    return true;
  }
  return Time(Value, date, TableValHasDate, 0, false);
}

// Adds a time to Date, which is zero when there is none, and marks the flags in Parts. Minutes and
// seconds may be absent, so "5 PM" is 17:00 and an hour alone is enough after a date.
bool TTableValScan::Time(TTableVal& Value, TDateTime Date, std::uint8_t Parts, int Designator, bool FromNumber)
{
  // 8. Hours from the number read, or from digits; then minutes, seconds
  // and milliseconds.
  int fields[4] = {};
  if (FromNumber) fields[0] = FParts[0];
  else if (int digits; !TakeDigits(fields[0], digits)) return false;
  int count = 1;
  while (count < 4) {
    const std::string_view separator = count < 3 ? std::string_view(FSettings.FormatSettings().TimeSeparator) : FDec.View();
    if (!Take(separator)) break;
    int digits;
    if (!TakeDigits(fields[count], digits)) return false;
    ++count;
  }
  SkipSpaces();
  // A designator already read in front is kept; a second one behind the time stays unread and
  // makes the text fail at the end.
  if (Designator == 0) Designator = TakeDesignator();
  if (Designator != 0) {
    // With a designator the clock has twelve hours: 12 AM becomes 0, 12 PM becomes 0 and then 12,
    // and 3 PM becomes 15. "13 PM" is text.
    if (fields[0] > 12) return false;
    if (fields[0] == 12) fields[0] = 0;
    if (Designator == 2) fields[0] += 12;
  }
  SkipSpaces();
  TDateTime time;
  if (FPos != FEnd || !TryEncodeTime(fields[0], fields[1], fields[2], fields[3], time)) return false;
  // In a TDateTime the fraction counts away from zero even for negative days, so day -1 at 06:00
  // is -1.25 and the time must be subtracted.
  const TDateTime value = Date < 0 ? Date - time : Date + time;
  std::uint8_t bytes[9];
  std::memcpy(bytes, &value, 8);
  bytes[8] = static_cast<std::uint8_t>(Parts | TableValHasTime);
  Value.Data.assign(bytes, bytes + 9);
  Value.Kind = valDateTime;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TTableVal

bool TableValPlainNum(std::string_view Text, char Dec)
{
  // Accepts only the shortest spelling of a number: "12", "-0.5" and "3.25" pass, while "007",
  // "1.50", "5." and "+5" do not.
  std::size_t pos = Text.starts_with('-') ? 1 : 0;
  const std::size_t intStart = pos;
  while (pos < Text.size() && Text[pos] >= '0' && Text[pos] <= '9') ++pos;
  const std::size_t intDigits = pos - intStart;
  // "0" alone, or no leading zero.
  if (intDigits == 0 || (intDigits > 1 && Text[intStart] == '0')) return false;
  // Refuses "-0", which has a shorter spelling without the sign.
  if (pos == Text.size()) return intStart == 0 || Text[intStart] != '0';
  if (Text[pos] != Dec || pos + 1 == Text.size() || Text.back() == '0') return false;
  for (++pos; pos < Text.size(); ++pos)
    if (Text[pos] < '0' || Text[pos] > '9') return false;
  return true;
}

void TTableVal::Init(std::string Text, TTableValKind AKind)
{
  Data.clear();
  // An empty text needs no detection and is plain text whatever kind was asked for.
  Kind = Text.empty() ? valStr : AKind;
  Str = std::move(Text);
}

void TTableVal::Detect(const TTableRgn& Rgn) { Detect(Rgn, TableValSettings()); }

void TTableVal::Detect(const TTableRgn& Rgn, const TTableValSettings& Settings)
{
  // Detection runs once per Init, as it replaces the kind that permits it.
  if (Kind != valDetect) return;
  Data.clear();
  Kind = valStr;
  if (Str.empty()) return;
  // An ASCII text is upper-cased byte by byte on the stack, as VtUpperCase
  // would.
  char buffer[128];
  // The scan holds only a view, so both this string and the buffer have to live until Run returns.
  std::string heap;
  std::string_view upper;
  bool ascii = Str.size() <= sizeof buffer;
  for (std::size_t i = 0; ascii && i < Str.size(); ++i) {
    const char c = Str[i];
    ascii = static_cast<unsigned char>(c) < 0x80;
    buffer[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (ascii) upper = std::string_view(buffer, Str.size());
  else upper = heap = VtUpperCase(Str);
  // An empty region falls back to the one made from the settings.
  TTableValScan scan(upper, Rgn.GetIsEmpty() ? Settings.Rgn() : Rgn, Settings);
  if (!scan.Run(*this)) {
    Data.clear();
    Kind = valStr;
  }
}

namespace {

// The first Size bytes of Data at Dest, the ones Data lacks zero.
void TableValBytesTo(const TVtBytes& Data, void* Dest, std::size_t Size)
{
  // Zeroing first means that short or empty Data reads as zero instead of leaving bytes undefined.
  std::memset(Dest, 0, Size);
  if (!Data.empty()) std::memcpy(Dest, Data.data(), std::min(Size, Data.size()));
}

}  // namespace

TVtBcd TTableVal::GetBcd() const
{
  TVtBcd result;
  TableValBytesTo(Data, &result, sizeof result);
  return result;
}

std::string TTableVal::GetCurrencyStr() const
{
  if (Data.size() <= sizeof(TVtBcd)) return {};
  return std::string(Data.begin() + sizeof(TVtBcd), Data.end());
}

TDateTime TTableVal::GetDateTime() const
{
  TDateTime result = 0;
  TableValBytesTo(Data, &result, sizeof result);
  return result;
}

std::uint8_t TTableVal::GetDateTimeParts() const { return Data.size() == 9 ? Data[8] : 0; }

std::string TTableVal::ToStr() const { return ToStr(TableValSettings()); }

std::string TTableVal::ToStr(const TTableValSettings& Settings) const
{
  // Formats from the stored bytes, not from the text, so one value looks the same however it was
  // typed. The text itself decides only emptiness and the cases with nothing to format.
  if (Str.empty()) return {};
  switch (Kind) {
    case valBool: return VtBoolToStr(GetBool());
    case valNum:
    case valCurrency: {
      const TVtBcd number = GetBcd();
      // The sign is written ahead of the currency symbol, giving "-$5", so the number itself is
      // formatted without one. Zero gets no minus.
      std::string result = number.Sign() && !number.IsZero() ? "-" : "";
      if (Kind == valCurrency) result += GetCurrencyStr();
      return result + BcdToStr(BcdAbs(number), Settings.FormatSettings());
    }
    case valDateTime: {
      const TDateTime value = GetDateTime();
      // A zero date-time, such as a plain midnight, is shown as it was typed.
      if (value == 0) return Str;
      const std::uint8_t parts = GetDateTimeParts();
      const bool date = (parts & TableValHasDate) != 0, time = (parts & TableValHasTime) != 0;
      if (!date && !time) return Str;
      const std::string& format = date && time ? Settings.DateTimeFormat()
                                  : time       ? Settings.TimeFormat()
                                               : Settings.DateFormat();
      return FormatDateTime(format, value, Settings.FormatSettings());
    }
    default: return Str;
  }
}

// Load reads the fields in this same order; the two must change together.
void TTableVal::Save(TStream& Stream) const
{
  VtWriteInt(Stream, static_cast<std::int32_t>(Data.size()));
  if (!Data.empty()) Stream.WriteBuffer(Data.data(), static_cast<std::int64_t>(Data.size()));
  VtWriteByte(Stream, Kind);
  VtWriteStrU(Stream, Str);
}

void TTableVal::Load(TStream& Stream)
{
  // Reads into a local value, so an exception part way leaves this object as it was.
  TTableVal loaded;
  const std::int32_t count = VtReadInt(Stream);
  if (count > 0) {
    // The count is checked against the limit and the bytes left before memory is taken for it. A
    // negative count reads as no data.
    if (count > TableValDataMax || count > Stream.Size() - Stream.Position()) throw EReadError("Stream read error");
    loaded.Data.resize(static_cast<std::size_t>(count));
    Stream.ReadBuffer(loaded.Data.data(), count);
  }
  const std::uint8_t kind = VtReadByte(Stream);
  if (kind > valStr) throw EReadError("Stream read error");
  loaded.Kind = static_cast<TTableValKind>(kind);
  loaded.Str = VtReadStrU(Stream);
  *this = std::move(loaded);
}

// ---------------------------------------------------------------------------
// Order

namespace {

// Sets the order between kinds: times alone, numbers and currencies, dates, text, booleans. A
// value not yet detected ranks as text.
int TableValRank(const TTableVal& V)
{
  switch (V.Kind) {
    case valDateTime: return V.GetDateTimeParts() == TableValHasTime ? 1 : 3;
    case valNum:
    case valCurrency: return 2;
    case valBool: return 5;
    default: return 4;
  }
}

// A date-time in whole milliseconds; values no text gives (not finite, or
// beyond the 64-bit range) are clamped, so the order stays total.
std::int64_t TableValMSecs(TDateTime Value)
{
  constexpr double Limit = 9.0e15;
  // NaN goes first because clamp would let it through and llround has no defined result for it.
  // Rounding to milliseconds makes equal times equal despite tiny differences in the fraction.
  if (std::isnan(Value)) return 0;
  const double msecs = std::clamp(Value * MSecsPerDay, -Limit, Limit);
  return std::llround(msecs);
}

template <typename T>
int TableValSign(T A, T B)
{
  // Comparing instead of subtracting cannot overflow, and it also works for bool.
  return (A > B) - (A < B);
}

}  // namespace

// Returns -1, 0 or 1. Different ranks decide at once, so below that both sides can be read the
// same way. Currency symbols play no part: "$5" and "5" compare as equal.
int TableValCompare(const TTableVal& A, const TTableVal& B)
{
  const int rankA = TableValRank(A), rankB = TableValRank(B);
  if (rankA != rankB) return TableValSign(rankA, rankB);
  switch (rankA) {
    case 2: return TableValSign(BcdCompare(A.GetBcd(), B.GetBcd()), 0);
    case 1:
    case 3: return TableValSign(TableValMSecs(A.GetDateTime()), TableValMSecs(B.GetDateTime()));
    case 5: return TableValSign(A.GetBool(), B.GetBool());
    default: return VtNSStringCompare(A.Str, B.Str, {});
  }
}
