/*
 * Turns the raw lines of an FTP folder listing into TFtpListItem records, with one stateless
 * parser class for each listing format. DetectListParser tries the formats in a fixed order and
 * returns the first whose CheckListing accepts the listing; MLSD is not among them, so a caller
 * has to pick that parser itself. ParseListing then walks the lines and hands each non-empty one
 * to the format's ParseEntry, which appends at most one item and returns how many lines it used, 0
 * for a line it cannot read. The helpers at the top cut lines into words and read numbers, dates
 * and clocks strictly, so that a line of another format fails instead of giving a wrong item.
 */
#include "VfsFtpListParsers.h"

#include "VtTime.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>

namespace {

// False for empty text, and for signs, blanks and separators, so callers can take true as "one or
// more plain digits".
bool IsDigits(std::string_view S)
{
  return !S.empty() && std::all_of(S.begin(), S.end(), [](char C) { return C >= '0' && C <= '9'; });
}

// The digit test comes first because from_chars alone would accept a leading minus for signed
// types. A number too large for T also gives false, as "99999999999" does for a 32-bit int. Value
// keeps its old content on every failure.
template <class T>
bool ToNumber(std::string_view S, T& Value)
{
  if (!IsDigits(S)) return false;
  const auto [end, error] = std::from_chars(S.data(), S.data() + S.size(), Value);
  return error == std::errc() && end == S.data() + S.size();
}

std::string Lower(std::string_view S)
{
  std::string out(S);
  // The cast matters: tolower is undefined for negative values, and bytes above 127 in a file name
  // are negative where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Upper(std::string_view S)
{
  std::string out(S);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A word of a line and where it starts.
struct TWord {
  std::string_view Text;
  std::size_t Start;
};

// The words are views into Line, so the text behind Line must outlive the result. Start is a byte
// offset into the same line; the parsers use it to cut a file name out of the original text with
// its inner blanks intact.
std::vector<TWord> Words(std::string_view Line)
{
  std::vector<TWord> words;
  std::size_t i = 0;
  while (i < Line.size()) {
    while (i < Line.size() && (Line[i] == ' ' || Line[i] == '\t')) ++i;
    if (i >= Line.size()) break;
    const std::size_t start = i;
    while (i < Line.size() && Line[i] != ' ' && Line[i] != '\t') ++i;
    words.push_back({Line.substr(start, i - start), start});
  }
  return words;
}

// 1 to 12 for "Jan" ... "Dec" in any letter case; 0 otherwise.
int MonthOf(std::string_view S)
{
  static constexpr std::array<std::string_view, 12> names{"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                           "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  if (S.size() != 3) return 0;
  const std::string upper = Upper(S);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == upper) return static_cast<int>(i) + 1;
  return 0;
}

// Writes Value only when both the date and the time can be encoded. The result counts days, with
// the time of day as the fraction, which is why milliseconds and seconds are divided by a day's
// length elsewhere.
bool MakeTime(int Year, int Month, int Day, int Hour, int Minute, int Second, TDateTime& Value)
{
  TDateTime date = 0;
  TDateTime time = 0;
  if (!TryEncodeDate(Year, Month, Day, date) || !TryEncodeTime(Hour, Minute, Second, 0, time)) return false;
  Value = date + time;
  return true;
}

// "HH:MM" or "HH:MM:SS".
bool ParseClock(std::string_view S, int& Hour, int& Minute, int& Second)
{
  Second = 0;
  const std::size_t colon = S.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view rest = S.substr(colon + 1);
  const std::size_t second = rest.find(':');
  // The seconds are split off first, so that rest holds only the minutes: "12:30:15" leaves "30".
  // Without a second colon, Second stays at the 0 set above.
  if (second != std::string_view::npos) {
    if (!ToNumber(rest.substr(second + 1), Second)) return false;
    rest = rest.substr(0, second);
  }
  return ToNumber(S.substr(0, colon), Hour) && ToNumber(rest, Minute) && Hour < 24 && Minute < 60 && Second < 62;
}

// Two-digit years: 70 to 99 are 19xx, the others 20xx.
int FullYear(int Year) { return Year >= 100 ? Year : (Year >= 70 ? 1900 + Year : 2000 + Year); }

// ---------------------------------------------------------------------------
// MLSD (RFC 3659): "fact=value;fact=value; name"

class TMlsdParser final : public TFtpListParser {
public:
  std::string_view Ident() const override { return "MLSD"; }

protected:
  bool CheckFirstLine(std::string_view Line, std::string_view) const override
  {
    const std::size_t space = Line.find(' ');
    // With no '=' in the line, find returns npos, the largest value, and the comparison fails. An
    // '=' that occurs only in the file name comes after the blank and fails too.
    return space != std::string_view::npos && Line.find('=') < space;
  }

  std::size_t ParseEntry(std::span<const std::string> Lines, std::size_t Index, TDateTime,
                         std::vector<TFtpListItem>& Items) const override
  {
    const std::string& line = Lines[Index];
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) return 0;
    TFtpListItem item;
    item.Style = lisMLSD;
    item.Data = line;
    // The first blank ends the facts; everything behind it is the name, further blanks included.
    // "type=file;size=12; a b.txt" gives the facts "type=file;size=12;" and the name "a b.txt".
    item.FileName = line.substr(space + 1);
    std::string_view facts(line.data(), space);
    bool typed = false;
    while (!facts.empty()) {
      const std::size_t semicolon = facts.find(';');
      const std::string_view fact = facts.substr(0, semicolon);
      facts = semicolon == std::string_view::npos ? std::string_view() : facts.substr(semicolon + 1);
      const std::size_t equals = fact.find('=');
      // Skips a piece without '='. The loop still ends, because facts was already moved past this
      // piece.
      if (equals == std::string_view::npos) continue;
      const std::string name = Lower(fact.substr(0, equals));
      const std::string_view value = fact.substr(equals + 1);
      if (name == "type") {
        typed = true;
        // The lowered type is kept in the item, so a caller can still tell "cdir" and "pdir" (the
        // listed folder and its parent) from an ordinary "dir", although all three become
        // litDirectory.
        item.MlsdType = Lower(value);
        if (item.MlsdType == "dir" || item.MlsdType == "cdir" || item.MlsdType == "pdir") {
          item.ItemType = litDirectory;
        } else if (item.MlsdType.starts_with("os.unix=slink") || item.MlsdType.starts_with("os.unix=symlink")) {
          item.ItemType = litSymbolicLink;
          // "OS.unix=slink:TARGET" names the target.
          const std::size_t target = value.find(':');
          // Cut from value and not from the lowered MlsdType, because the target's letter case
          // must survive.
          if (target != std::string_view::npos) item.LinkedItemName = value.substr(target + 1);
        } else if (item.MlsdType == "os.unix=blk" || item.MlsdType == "os.unix=blkdev") {
          item.ItemType = litBlockDev;
        } else if (item.MlsdType == "os.unix=chr" || item.MlsdType == "os.unix=chrdev") {
          item.ItemType = litCharDev;
        } else if (item.MlsdType == "os.unix=fifo") {
          item.ItemType = litFIFO;
        } else if (item.MlsdType == "os.unix=socket") {
          item.ItemType = litSocket;
        } else {
          // Any type value not matched above counts as a file.
          item.ItemType = litFile;
        }
      } else if (name == "size" || name == "sizd") {
        if (ToNumber(value, item.Size)) item.SizeAvail = true;
      } else if (name == "modify") {
        // YYYYMMDDHHMMSS[.sss], UTC.
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        const std::string_view digits = value.substr(0, 14);
        TDateTime t = 0;
        if (digits.size() == 14 && IsDigits(digits) && ToNumber(digits.substr(0, 4), y) &&
            ToNumber(digits.substr(4, 2), mo) && ToNumber(digits.substr(6, 2), d) && ToNumber(digits.substr(8, 2), h) &&
            ToNumber(digits.substr(10, 2), mi) && ToNumber(digits.substr(12, 2), s) && MakeTime(y, mo, d, h, mi, s, t)) {
          // The fraction is brought to three digits before use: ".5" is read as 5 and multiplied
          // by 10 twice to give 500, ".25" gives 250. Digits after the third are ignored, and an
          // unreadable fraction leaves 0 without losing the time itself.
          int ms = 0;
          if (value.size() > 15 && value[14] == '.') {
            std::string_view fraction = value.substr(15, 3);
            if (ToNumber(fraction, ms))
              for (std::size_t i = fraction.size(); i < 3; ++i) ms *= 10;
          }
          item.ModifiedUTC = t + ms / 86400000.0;
          // No shift to local time happens here: both fields hold the same UTC value.
          item.Modified = item.ModifiedUTC;
          item.ModifiedAvail = true;
        }
      } else if (name == "unix.owner") {
        item.OwnerName = value;
      } else if (name == "unix.group") {
        item.GroupName = value;
      }
    }
    // A line is refused only when it has neither a type fact nor a name; either one is enough for
    // an item.
    if (!typed && item.FileName.empty()) return 0;
    Items.push_back(std::move(item));
    return 1;
  }
};

// ---------------------------------------------------------------------------
// Unix long format:
//   drwxr-xr-x   2 anna  staff    4096 Mar  4 12:30 name
//   -rw-r--r--   1 1000  1000       12 Mar  4  2019 name
//   crw-rw-rw-   1 root  root     1,  3 Jan  1  2020 null
//   lrwxrwxrwx   1 anna  staff       5 Mar  4 12:30 link -> target
// and "total N" lines.

class TUnixParser final : public TFtpListParser {
public:
  std::string_view Ident() const override { return "Unix"; }

protected:
  bool CheckFirstLine(std::string_view Line, std::string_view) const override { return IsFtpPermissionLine(Line); }
  // A recursive listing may start with its first section's header.
  bool IsPreamble(std::string_view Line) const override
  {
    return Line.starts_with("total ") || IsFtpSectionHeader(Line);
  }

  std::size_t ParseEntry(std::span<const std::string> Lines, std::size_t Index, TDateTime Now,
                         std::vector<TFtpListItem>& Items) const override
  {
    const std::string& line = Lines[Index];
    // Returns 1 without an item, so the line counts as understood. The listing of an empty folder
    // may be just "total 0", and ParseListing must report that as success with no items.
    if (line.starts_with("total ") && IsDigits(std::string_view(line).substr(6))) {
      return 1;
    }
    // A section header of a recursive listing.
    if (IsFtpSectionHeader(line)) {
      // The header adds no item and its folder name is not recorded: the entries of all sections
      // go into Items one after the other.
      return 1;
    }
    if (!IsFtpPermissionLine(line)) return 0;
    const std::vector<TWord> words = Words(line);
    // The date: a month, a day and a year or a time of day.
    std::size_t m = 0;
    int month = 0;
    int day = 0;
    // The number of columns before the date varies, so the month is searched for from the fourth
    // word on. A day and a year or clock must follow it, so an owner called "mar" is not taken for
    // the month. In "-rw-r--r-- 1 anna staff 12 Mar 4 2019 name" the match is at index 5. As the
    // search starts at 3, m == 0 can stand for "not found".
    for (std::size_t i = 3; i + 2 < words.size(); ++i) {
      month = MonthOf(words[i].Text);
      if (month && ToNumber(words[i + 1].Text, day) && day >= 1 && day <= 31 &&
          (IsDigits(words[i + 2].Text) || words[i + 2].Text.find(':') != std::string_view::npos)) {
        m = i;
        break;
      }
    }
    if (m == 0) return 0;
    TFtpListItem item;
    item.Style = lisUnix;
    item.Data = line;
    // Lowered because IsFtpPermissionLine accepts either letter case. Kinds without a case of
    // their own, '-' among them, become files.
    const char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
    switch (kind) {
      case 'd': item.ItemType = litDirectory; break;
      case 'l': item.ItemType = litSymbolicLink; break;
      case 'b': item.ItemType = litBlockDev; break;
      case 'c': item.ItemType = litCharDev; break;
      case 'p': item.ItemType = litFIFO; break;
      case 's': item.ItemType = litSocket; break;
      default: item.ItemType = litFile; break;
    }
    // Fixed columns: IsFtpPermissionLine has already made sure that the line has at least ten
    // characters, so these cuts stay in range.
    item.UserPermissions = line.substr(1, 3);
    item.GroupPermissions = line.substr(4, 3);
    item.OtherPermissions = line.substr(7, 3);
    // Between the permissions and the date: links, owner, group, size (a
    // device lists "major, minor" instead of a size; some servers no group).
    std::vector<std::string_view> middle;
    for (std::size_t i = 1; i < m; ++i) middle.push_back(words[i].Text);
    if (item.ItemType == litBlockDev || item.ItemType == litCharDev) {
      // "1," "3" or "1,3": drop the device numbers.
      if (!middle.empty() && middle.back().find(',') == std::string_view::npos && middle.size() >= 2 &&
          middle[middle.size() - 2].ends_with(","))
        middle.resize(middle.size() - 2);
      else if (!middle.empty() && middle.back().find(',') != std::string_view::npos)
        middle.pop_back();
    } else {
      // The size is the last word before the date. If it is not a number the whole line is
      // refused, and nothing has been added to Items yet.
      if (middle.empty() || !ToNumber(middle.back(), item.Size)) return 0;
      item.SizeAvail = true;
      middle.pop_back();
    }
    // middle: [links] owner [group]
    if (!middle.empty() && IsDigits(middle.front()) && middle.size() >= 2) middle.erase(middle.begin());
    // A leading number was removed as the link count only when another word followed it. "1 1000
    // 1000" thus gives owner 1000 and group 1000, while a single number left alone is taken as the
    // owner.
    if (!middle.empty()) item.OwnerName = middle[0];
    if (middle.size() >= 2) item.GroupName = middle[1];
    // The time.
    const std::string_view yearOrTime = words[m + 2].Text;
    int hour = 0, minute = 0, second = 0;
    int year = 0;
    int nowYear = 0, nowMonth = 0, nowDay = 0;
    DecodeDate(Now, nowYear, nowMonth, nowDay);
    if (ParseClock(yearOrTime, hour, minute, second)) {
      // A clock in place of a year means a recent date, so the current year is tried first. With
      // Now at 10 January 2020, "Dec 30 12:30" would be 30 December 2020, far past Now + 1, and
      // becomes 2019. The one day of slack keeps this year for a server whose clock is ahead of
      // ours, for instance in another time zone.
      year = nowYear;
      TDateTime t = 0;
      // Dated in the future by more than a day: last year's.
      if (MakeTime(year, month, day, hour, minute, second, t) && t > Now + 1) --year;
    } else if (!ToNumber(yearOrTime, year) || year < 1900) {
      return 0;
    } else {
      // The line has a year but no time; the midnight stored in Modified is only a filler, and
      // this flag says so.
      item.DateOnly = true;
    }
    if (MakeTime(year, month, day, hour, minute, second, item.Modified)) item.ModifiedAvail = true;
    // The name: after exactly one blank behind the time (a name may start
    // with blanks).
    std::size_t start = words[m + 2].Start + yearOrTime.size();
    // Steps over exactly one blank: two blanks before "x" give the name " x". The test keeps start
    // within the line when nothing follows the time.
    if (start < line.size()) ++start;
    std::string name = line.substr(std::min(start, line.size()));
    if (item.ItemType == litSymbolicLink) {
      // Done for links only, so a plain file called "a -> b" keeps its full name. The first arrow
      // splits the text: "link -> target" gives the name "link" and the target "target".
      const std::size_t arrow = name.find(" -> ");
      if (arrow != std::string::npos) {
        item.LinkedItemName = name.substr(arrow + 4);
        name.resize(arrow);
      }
    }
    item.FileName = std::move(name);
    Items.push_back(std::move(item));
    return 1;
  }
};

// ---------------------------------------------------------------------------
// Windows / IIS:
//   03-04-19  12:30PM       <DIR>          name
//   03-04-2019  12:30       12345 name

bool ParseWindowsDate(std::string_view S, int& Year, int& Month, int& Day)
{
  // The length test must come first, since the next lines read S[2] and S[5] directly.
  if (S.size() != 8 && S.size() != 10) return false;
  if (S[2] != '-' && S[2] != '/') return false;
  if (S[5] != S[2]) return false;
  // The month comes before the day: "03-04-19" is 4 March 2019. The comma expression yields true,
  // so the year is widened only after all three numbers were read, and a year of 0 does not make
  // the test fail.
  return ToNumber(S.substr(0, 2), Month) && ToNumber(S.substr(3, 2), Day) && ToNumber(S.substr(6), Year) &&
         ((Year = FullYear(Year)), true);
}

bool ParseWindowsClock(std::string_view S, int& Hour, int& Minute)
{
  bool pm = false;
  bool am = false;
  if (S.size() > 2) {
    const std::string suffix = Upper(S.substr(S.size() - 2));
    pm = suffix == "PM";
    am = suffix == "AM";
    if (pm || am) S = S.substr(0, S.size() - 2);
  }
  int second = 0;
  if (!ParseClock(S, Hour, Minute, second)) return false;
  // With AM or PM the hour must be 1 to 12. Then "01:05PM" becomes 13:05, "12:30PM" stays 12:30
  // and "12:30AM" becomes 0:30. Without a suffix the hour is taken as a 24-hour one.
  if ((pm || am) && (Hour < 1 || Hour > 12)) return false;
  if (pm && Hour < 12) Hour += 12;
  if (am && Hour == 12) Hour = 0;
  return true;
}

class TWindowsParser final : public TFtpListParser {
public:
  std::string_view Ident() const override { return "Windows"; }

protected:
  bool CheckFirstLine(std::string_view Line, std::string_view) const override
  {
    const std::vector<TWord> words = Words(Line);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    return words.size() >= 4 && ParseWindowsDate(words[0].Text, y, mo, d) && ParseWindowsClock(words[1].Text, h, mi);
  }

  std::size_t ParseEntry(std::span<const std::string> Lines, std::size_t Index, TDateTime,
                         std::vector<TFtpListItem>& Items) const override
  {
    const std::string& line = Lines[Index];
    const std::vector<TWord> words = Words(line);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    if (words.size() < 4 || !ParseWindowsDate(words[0].Text, year, month, day) ||
        !ParseWindowsClock(words[1].Text, hour, minute))
      return 0;
    TFtpListItem item;
    item.Data = line;
    if (Upper(words[2].Text) == "<DIR>") {
      item.ItemType = litDirectory;
    } else if (ToNumber(words[2].Text, item.Size)) {
      item.SizeAvail = true;
    } else {
      return 0;
    }
    // A date that reads well but does not exist, such as 02-31-19, does not cost the entry: the
    // item is kept with ModifiedAvail false.
    item.ModifiedAvail = MakeTime(year, month, day, hour, minute, 0, item.Modified);
    // A file's name follows the one blank behind its right-aligned size (so
    // it may start with blanks); a folder's is padded after "<DIR>".
    std::size_t start = words[3].Start;
    // This relies on a new TFtpListItem starting out as litFile, because the size branch above
    // sets no type.
    if (item.ItemType == litFile) start = words[2].Start + words[2].Text.size() + 1;
    item.FileName = line.substr(start);
    Items.push_back(std::move(item));
    return 1;
  }
};

// ---------------------------------------------------------------------------
// VMS:
//   Directory DKA0:[USERS.ANNA]
//
//   LOGIN.COM;3          2/4      4-MAR-2019 12:30:15  [ANNA]  (RWED,RWED,RE,)
//   A_VERY_LONG_FILE_NAME.TXT;1
//                        1/4      4-MAR-2019 12:30     [ANNA]  (RWED,RWED,RE,)
//   SUB.DIR;1            1/4      4-MAR-2019 12:30     [ANNA]  (RWE,RWE,RE,E)
//
//   Total of 3 files, 4/12 blocks.
// Sizes are the used blocks of 512 bytes; a folder is NAME.DIR;N, listed as NAME.

bool ParseVmsDate(std::string_view S, int& Year, int& Month, int& Day)
{
  const std::size_t first = S.find('-');
  const std::size_t second = first == std::string_view::npos ? first : S.find('-', first + 1);
  if (second == std::string_view::npos) return false;
  // For "4-MAR-2019" the dashes are at 1 and 5, so the month is the three characters from 2 on.
  // The day may have one digit or two.
  Month = MonthOf(S.substr(first + 1, second - first - 1));
  return Month && ToNumber(S.substr(0, first), Day) && ToNumber(S.substr(second + 1), Year) &&
         ((Year = FullYear(Year)), true);
}

// The details after a VMS name: "used/allocated date time [owner] (perms)".
bool ParseVmsDetails(std::span<const TWord> Words, TFtpListItem& Item)
{
  if (Words.size() < 2) return false;
  std::int64_t blocks = 0;
  // Only the part before the slash counts: "2/4" gives 2 blocks, stored below as 1024 bytes.
  // Without a slash, find returns npos and the whole word is used.
  const std::string_view size = Words[0].Text.substr(0, Words[0].Text.find('/'));
  if (!ToNumber(size, blocks)) return false;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ParseVmsDate(Words[1].Text, year, month, day)) return false;
  Item.Size = blocks * 512;
  Item.SizeAvail = true;
  // Advances past the time only when there is one. Otherwise the third word may already be the
  // owner and must still be seen by the loop below. The cut at '.' drops fractions of a second,
  // which ParseClock would refuse.
  std::size_t next = 2;
  if (Words.size() > 2 && ParseClock(Words[2].Text.substr(0, Words[2].Text.find('.')), hour, minute, second))
    next = 3;
  else
    Item.DateOnly = true;
  Item.ModifiedAvail = MakeTime(year, month, day, hour, minute, second, Item.Modified);
  for (std::size_t i = next; i < Words.size(); ++i) {
    const std::string_view w = Words[i].Text;
    if (w.starts_with('[') && w.ends_with(']')) {
      // "[ANNA]" names only an owner; "[STAFF,ANNA]" is group STAFF and owner ANNA. Words not in
      // brackets, such as the permissions, are passed over.
      const std::string_view inner = w.substr(1, w.size() - 2);
      const std::size_t comma = inner.find(',');
      if (comma == std::string_view::npos) {
        Item.OwnerName = inner;
      } else {
        Item.GroupName = inner.substr(0, comma);
        Item.OwnerName = inner.substr(comma + 1);
      }
    }
  }
  return true;
}

bool LooksLikeVmsName(std::string_view S) { return S.find(';') != std::string_view::npos && S.find(' ') == S.npos; }

class TVmsParser final : public TFtpListParser {
public:
  std::string_view Ident() const override { return "VMS"; }

protected:
  bool CheckFirstLine(std::string_view Line, std::string_view SystemDescription) const override
  {
    // When the server calls itself VMS, whatever line comes first is accepted. DetectListParser
    // therefore has to rule out a Unix listing before it asks this parser.
    if (Upper(SystemDescription).starts_with("VMS") || Line.starts_with("Directory ")) return true;
    const std::vector<TWord> words = Words(Line);
    return !words.empty() && LooksLikeVmsName(words[0].Text);
  }

  std::size_t ParseEntry(std::span<const std::string> Lines, std::size_t Index, TDateTime,
                         std::vector<TFtpListItem>& Items) const override
  {
    const std::string& line = Lines[Index];
    if (line.starts_with("Directory ") || line.starts_with("Total of ") ||
        line.starts_with("Grand total of ")) {
      return 1;
    }
    const std::vector<TWord> words = Words(line);
    // A name starts in the first column. An indented line holds the details of the name above it
    // and must not begin an entry of its own.
    if (words.empty() || words[0].Start != 0 || !LooksLikeVmsName(words[0].Text)) return 0;
    TFtpListItem item;
    item.Data = line;
    std::size_t used = 1;
    if (words.size() == 1) {
      // The details on the next line.
      if (Index + 1 >= Lines.size()) return 0;
      const std::vector<TWord> next = Words(Lines[Index + 1]);
      if (!ParseVmsDetails(next, item)) return 0;
      // Tells ParseListing to step over the details line as well. This is returned only when that
      // line exists and could be read.
      used = 2;
    } else if (!ParseVmsDetails(std::span<const TWord>(words).subspan(1), item)) {
      return 0;
    }
    std::string name(words[0].Text);
    const std::size_t semicolon = name.find(';');
    const std::string base = Upper(std::string_view(name).substr(0, semicolon));
    if (base.ends_with(".DIR")) {
      item.ItemType = litDirectory;
      // semicolon was found in name, but base is the same text in capitals and of equal length, so
      // the offsets agree. For "SUB.DIR;1" semicolon is 7 and the name shrinks to "SUB". A file
      // keeps its version: "LOGIN.COM;3" stays whole.
      name.resize(semicolon - 4);
    }
    item.FileName = std::move(name);
    Items.push_back(std::move(item));
    return used;
  }
};

// ---------------------------------------------------------------------------
// MVS data sets and members:
//   Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname
//   WYOSPT 3390   2019/03/04  1   15  FB      80  3120  PO  SRC.COBOL
//   WYOSPT 3390   2019/03/04  1    1  FB      80  3120  PS  DATA.TXT
//   Migrated                                               OLD.DATA
// and
//    Name     VV.MM   Created       Changed      Size  Init   Mod   Id
//   MEMBER1   01.02 2019/03/01 2019/03/04 12:30    10    10     0 ANNA
//   MEMBER2

bool ParseMvsDate(std::string_view S, int& Year, int& Month, int& Day)
{
  // The length is tested before the fixed positions are read, so a shorter word never gets
  // indexed.
  return S.size() == 10 && S[4] == '/' && S[7] == '/' && ToNumber(S.substr(0, 4), Year) &&
         ToNumber(S.substr(5, 2), Month) && ToNumber(S.substr(8, 2), Day);
}

class TMvsParser final : public TFtpListParser {
public:
  std::string_view Ident() const override { return "MVS"; }

protected:
  bool CheckFirstLine(std::string_view Line, std::string_view SystemDescription) const override
  {
    // A server that calls itself MVS is believed unless the line is in Unix form; the two headings
    // are enough by themselves for any server.
    return Line.starts_with("Volume ") || Line.starts_with(" Name ") ||
           (Upper(SystemDescription).starts_with("MVS") && !IsFtpPermissionLine(Line));
  }

  std::size_t ParseEntry(std::span<const std::string> Lines, std::size_t Index, TDateTime,
                         std::vector<TFtpListItem>& Items) const override
  {
    const std::string& line = Lines[Index];
    if (line.starts_with("Volume ") || line.starts_with(" Name ")) {
      return 1;
    }
    const std::vector<TWord> words = Words(line);
    if (words.empty()) return 0;
    TFtpListItem item;
    item.Data = line;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // A member: name, version, created, changed date and time, size.
    if (words.size() >= 6 && words[1].Text.find('.') != std::string_view::npos &&
        ParseMvsDate(words[2].Text, year, month, day) && ParseMvsDate(words[3].Text, year, month, day)) {
      // Both dates were read into the same variables, so the created date is overwritten and the
      // changed one remains: 2019/03/04 in the example above.
      if (ParseClock(words[4].Text, hour, minute, second)) {
        item.ModifiedAvail = MakeTime(year, month, day, hour, minute, second, item.Modified);
        std::int64_t records = 0;
        if (ToNumber(words[5].Text, records)) {
          // The Size column is stored as it stands, without scaling to bytes, unlike the blocks of
          // a VMS listing.
          item.Size = records;
          item.SizeAvail = true;
        }
      }
      item.FileName = words[0].Text;
      Items.push_back(std::move(item));
      return 1;
    }
    // A data set: the name is the last word; PO (partitioned) is a folder.
    if (words.size() >= 9 && ParseMvsDate(words[2].Text, year, month, day)) {
      // The only date in such a line is the one under Referred, so that is what Modified holds
      // here.
      item.ModifiedAvail = MakeTime(year, month, day, 0, 0, 0, item.Modified);
      item.DateOnly = true;
      // Counted from the end, because a blank column earlier in the line would shift the index
      // from the front. That is also why nine words are enough, although a full line has ten.
      const std::string dsorg = Upper(words[words.size() - 2].Text);
      if (dsorg == "PO" || dsorg == "PO-E") item.ItemType = litDirectory;
      item.FileName = words.back().Text;
      Items.push_back(std::move(item));
      return 1;
    }
    // A member without statistics, or a data set migrated or not mounted.
    if (words.size() == 1 || Upper(words[0].Text) == "MIGRATED" || Upper(words[0].Text) == "ARCIVE" ||
        Upper(words[0].Text) == "PSEUDO") {
      // "Migrated" lines give only the name as their last word; for a single word, first and last
      // are the same. The item has neither size nor time.
      item.FileName = words.back().Text;
      Items.push_back(std::move(item));
      return 1;
    }
    return 0;
  }
};

// ---------------------------------------------------------------------------
// EPLF: "+facts,\tname" with "/" a folder, "r" a file, "s" size, "m" Unix time.

class TEplfParser final : public TFtpListParser {
public:
  std::string_view Ident() const override { return "EPLF"; }

protected:
  bool CheckFirstLine(std::string_view Line, std::string_view) const override
  {
    return Line.starts_with('+') && Line.find('\t') != std::string_view::npos;
  }

  std::size_t ParseEntry(std::span<const std::string> Lines, std::size_t Index, TDateTime,
                         std::vector<TFtpListItem>& Items) const override
  {
    const std::string& line = Lines[Index];
    const std::size_t tab = line.find('\t');
    if (!line.starts_with('+') || tab == std::string::npos) return 0;
    TFtpListItem item;
    item.Data = line;
    item.FileName = line.substr(tab + 1);
    // Leaves out the '+' and stops before the tab. For "+s12,m86400,\tname" the facts are
    // "s12,m86400,": size 12 and a time one day after the start of 1970. Facts not matched in the
    // loop, "r" included, change nothing, so a file keeps the type a new item starts with.
    std::string_view facts = std::string_view(line).substr(1, tab - 1);
    while (!facts.empty()) {
      const std::size_t comma = facts.find(',');
      const std::string_view fact = facts.substr(0, comma);
      facts = comma == std::string_view::npos ? std::string_view() : facts.substr(comma + 1);
      if (fact == "/") {
        item.ItemType = litDirectory;
      } else if (fact.starts_with('s')) {
        item.SizeAvail = ToNumber(fact.substr(1), item.Size);
      } else if (fact.starts_with('m')) {
        std::int64_t seconds = 0;
        if (ToNumber(fact.substr(1), seconds)) {
          // Unix time is UTC.
          item.ModifiedUTC = UnixDateDelta + static_cast<double>(seconds) / 86400.0;
          item.Modified = item.ModifiedUTC;
          item.ModifiedAvail = true;
        }
      }
    }
    Items.push_back(std::move(item));
    return 1;
  }
};

}  // namespace

// Only the first line that is neither empty nor preamble decides; later lines are not looked at. A
// listing without such a line, an empty one for example, is accepted by no parser.
bool TFtpListParser::CheckListing(std::span<const std::string> Lines, std::string_view SystemDescription) const
{
  for (const std::string& line : Lines)
    if (!line.empty() && !IsPreamble(line)) return CheckFirstLine(line, SystemDescription);
  return false;
}

// Takes the current time as the reference for dates without a year. The overload with Now makes
// the result independent of the clock.
bool TFtpListParser::ParseListing(std::span<const std::string> Lines, std::vector<TFtpListItem>& Items) const
{
  return ParseListing(Lines, Items, VtNow());
}

// Appends to Items without clearing it. True means that at least one line was understood or that
// there were none; a blank line counts as understood. Single unreadable lines among good ones are
// dropped without notice, and false comes back only when nothing at all could be read.
bool TFtpListParser::ParseListing(std::span<const std::string> Lines, std::vector<TFtpListItem>& Items,
                                  TDateTime Now) const
{
  bool anyKnown = false;
  std::size_t i = 0;
  while (i < Lines.size()) {
    if (Lines[i].empty()) {
      anyKnown = true;
      ++i;
      continue;
    }
    const std::size_t used = ParseEntry(Lines, i, Now, Items);
    if (used == 0) {
      // A line this format cannot read is skipped.
      ++i;
      continue;
    }
    anyKnown = true;
    i += used;
  }
  return anyKnown || Lines.empty();
}

namespace {

template <class T>
const TFtpListParser& ParserOf()
{
  // Created on first use, once even with several threads, and kept until the program ends, so the
  // references and pointers handed out stay valid. Sharing one instance works because the parsers
  // have no fields to change.
  static const T parser;
  return parser;
}

}  // namespace

const TFtpListParser& FtpMlsdListParser() { return ParserOf<TMlsdParser>(); }
const TFtpListParser& FtpUnixListParser() { return ParserOf<TUnixParser>(); }
const TFtpListParser& FtpWindowsListParser() { return ParserOf<TWindowsParser>(); }
const TFtpListParser& FtpVmsListParser() { return ParserOf<TVmsParser>(); }
const TFtpListParser& FtpMvsListParser() { return ParserOf<TMvsParser>(); }
const TFtpListParser& FtpEplfListParser() { return ParserOf<TEplfParser>(); }

// Returns nullptr when no format fits, which includes an empty listing, so the caller must test
// the result.
const TFtpListParser* DetectListParser(std::string_view SystemDescription, std::span<const std::string> Lines)
{
  const std::string system = Upper(SystemDescription);
  // A VMS or MVS server may list in Unix form for Unix paths.
  if (FtpUnixListParser().CheckListing(Lines, SystemDescription)) return &FtpUnixListParser();
  if (system.starts_with("VMS") && FtpVmsListParser().CheckListing(Lines, SystemDescription))
    return &FtpVmsListParser();
  if (system.starts_with("MVS") && FtpMvsListParser().CheckListing(Lines, SystemDescription))
    return &FtpMvsListParser();
  // Reached when neither the Unix form nor the system name settled it. VMS comes last because its
  // test is loose: a semicolon in the first word of the line is enough.
  for (const TFtpListParser* parser : {&FtpEplfListParser(), &FtpWindowsListParser(), &FtpMvsListParser(),
                                       &FtpVmsListParser()})
    if (parser->CheckListing(Lines, SystemDescription)) return parser;
  return nullptr;
}

// Checks the first ten characters one by one, each against the letters allowed in its column,
// ignoring case. "drwxr-xr-x" passes; what follows the tenth character is not looked at. The first
// set contains '+', but an EPLF line such as "+r,s12" still fails, at the comma.
bool IsFtpPermissionLine(std::string_view Line)
{
  static constexpr std::array<std::string_view, 10> sets{"LD-BCPSE+IMW", "TSRWX-", "TSRWX-A", "TSRWX-L", "TSRWX-H",
                                                          "TSRWX-",       "TSRWX-YL", "TSRWX-A", "TSRWX-", "TSRWX-"};
  if (Line.size() < 10) return false;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(Line[i])));
    if (sets[i].find(c) == std::string_view::npos) return false;
  }
  return true;
}

// The second test keeps a long-format entry whose file name ends in a colon from being taken for a
// header: "docs:" is one, "-rw-r--r-- 1 anna staff 12 Mar 4 12:30 a:" is not.
bool IsFtpSectionHeader(std::string_view Line) { return Line.ends_with(':') && !IsFtpPermissionLine(Line); }
