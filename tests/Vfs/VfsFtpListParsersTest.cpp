// The FTP listing parsers: listings of each format (as servers send them) to
// the fields the resource reads, the choice of parser, and the permission
// lines that a recursive listing must not take for section headers.
#include "VfsFtpListParsers.h"
#include "VtDateTime.h"

#include <gtest/gtest.h>

namespace {

// What one parsed line must give; "" and -1 where the format has nothing.
struct TParsedCase {
  // A single listing line, given to the parser alone, so a case cannot cover a header or an entry
  // wrapped over two lines; those have their own checks in the tests.
  const char* Line;
  const char* Name;
  TFtpListItemType Type;
  std::int64_t Size;
  const char* Time;  // "YYYY-MM-DD HH:MM" as listed, "" for none
  const char* Owner;
  const char* Group;
  const char* Permissions;  // the three triplets
  // The target as the server wrote it, not resolved: "./y" from a Unix line's "-> ./y",
  // "/etc/passwd" from the MLSD type "OS.unix=slink:/etc/passwd".
  const char* Link;
};

// Gives the modification time down to the minute. Seconds are decoded but dropped, so an MLSD time
// of 20240304123015 reads "2024-03-04 12:30".
std::string TimeText(const TFtpListItem& AItem)
{
  // Modified means something only when ModifiedAvail is set; the empty text then matches a case
  // whose Time is "", such as the migrated MVS data set.
  if (!AItem.ModifiedAvail) return "";
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  DecodeDate(AItem.Modified, y, mo, d);
  DecodeTime(AItem.Modified, h, mi, s, ms);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", y, mo, d, h, mi);
  return text;
}

// Listings without a year are read as of this day.
const TDateTime Now = EncodeDate(2024, 6, 15) + EncodeTime(10, 0, 0, 0);

// Parses each case's line as a listing of its own and compares the fields. A failed ASSERT leaves
// this function, so the remaining cases of that call are not run, but the calling test goes on
// with its next statement.
void CheckCases(const TFtpListParser& AParser, const std::vector<TParsedCase>& ACases)
{
  for (const TParsedCase& c : ACases) {
    SCOPED_TRACE(c.Line);
    std::vector<TFtpListItem> items;
    // The fixed Now keeps the year given to dates like "Jun 14 09:00" independent of the day the
    // tests run.
    ASSERT_TRUE(AParser.ParseListing(std::vector<std::string>{c.Line}, items, Now));
    // This must stop the function before items[0] is read, since indexing an empty vector is
    // undefined.
    ASSERT_EQ(items.size(), 1u);
    const TFtpListItem& item = items[0];
    EXPECT_EQ(item.FileName, c.Name);
    EXPECT_EQ(item.ItemType, c.Type);
    // SizeAvail separates an unknown size from an empty file: the Unix file " lead" must give 0,
    // while the character device, whose line has "1, 3" in the size's place, must give -1.
    EXPECT_EQ(item.SizeAvail ? item.Size : -1, c.Size);
    EXPECT_EQ(TimeText(item), c.Time);
    EXPECT_EQ(item.OwnerName, c.Owner);
    EXPECT_EQ(item.GroupName, c.Group);
    // The triplets are joined in the order user, group, other, so "rwxr-xr-x" checks all three at
    // once, and "" requires that all three are empty.
    EXPECT_EQ(item.UserPermissions + item.GroupPermissions + item.OtherPermissions, c.Permissions);
    EXPECT_EQ(item.LinkedItemName, c.Link);
  }
}

}  // namespace

TEST(VfsFtpListParsersTest, UnixLongFormatLines)
{
  // A date with a year has no time of day and is read as midnight. Jun 14 lies before Now (June
  // 15, 2024) and stays in 2024. Days may be padded with a zero or a blank: "Mar 04" and "Mar  4"
  // give the same date.
  CheckCases(FtpUnixListParser(),
             {
                 {"drwxr-xr-x    2 anna     staff        4096 Mar 04 12:30 docs", "docs", litDirectory, 4096,
                  "2024-03-04 12:30", "anna", "staff", "rwxr-xr-x", ""},
                 // A date without a year later than today is last year's.
                 {"-rw-r--r--    1 1000     1000           12 Dec 24 18:05 gift.txt", "gift.txt", litFile, 12,
                  "2023-12-24 18:05", "1000", "1000", "rw-r--r--", ""},
                 {"-rw-r--r--    1 ftp      ftp      1048577 Jan  5  2019 big file.bin", "big file.bin", litFile,
                  1048577, "2019-01-05 00:00", "ftp", "ftp", "rw-r--r--", ""},
                 // A name that starts with a blank, one with a final colon, UTF-8.
                 {"-rw-r--r--    1 ftp      ftp             0 Jun 14 09:00  lead", " lead", litFile, 0,
                  "2024-06-14 09:00", "ftp", "ftp", "rw-r--r--", ""},
                 {"-rw-r--r--    1 ftp      ftp             3 Jun 14 09:00 notes:", "notes:", litFile, 3,
                  "2024-06-14 09:00", "ftp", "ftp", "rw-r--r--", ""},
                 {"-rw-------    1 ftp      ftp             7 Jun 14 09:00 \xc3\xa4rger.txt", "\xc3\xa4rger.txt",
                  litFile, 7, "2024-06-14 09:00", "ftp", "ftp", "rw-------", ""},
                 {"lrwxrwxrwx    1 anna     staff           5 Mar  4 12:30 current -> ./y", "current",
                  litSymbolicLink, 5, "2024-03-04 12:30", "anna", "staff", "rwxrwxrwx", "./y"},
                 {"crw-rw-rw-    1 root     root       1,   3 Jan  1  2020 null", "null", litCharDev, -1,
                  "2020-01-01 00:00", "root", "root", "rw-rw-rw-", ""},
                 // No group column (some servers).
                 {"-rwsr-x---    1 anna              100 Feb 29  2020 tool", "tool", litFile, 100,
                  "2020-02-29 00:00", "anna", "", "rwsr-x---", ""},
             });
  // "total" lines and section headers are no entries; a line of no format
  // is skipped.
  std::vector<TFtpListItem> items;
  // One readable line is enough for success, and the columns need no alignment: single blanks
  // separate them here.
  EXPECT_TRUE(FtpUnixListParser().ParseListing(
      std::vector<std::string>{"total 8", "garbage", "-rw-r--r-- 1 a b 1 Jan 1 2020 x"}, items, Now));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].FileName, "x");
  items.clear();
  // With no line understood, the result is false rather than success with an empty list.
  EXPECT_FALSE(FtpUnixListParser().ParseListing(std::vector<std::string>{"no listing here"}, items, Now));
}

TEST(VfsFtpListParsersTest, MlsdFactsWindowsVmsMvsAndEplfLines)
{
  // The link target comes from the type fact itself, after "slink:". UNIX.owner fills the owner,
  // but UNIX.mode=0644 leaves the permission triplets empty.
  CheckCases(FtpMlsdListParser(),
             {
                 {"type=file;size=12;modify=20240304123015;UNIX.mode=0644;UNIX.owner=anna; a b.txt", "a b.txt",
                  litFile, 12, "2024-03-04 12:30", "anna", "", "", ""},
                 {"type=dir;modify=20240304123015; sub", "sub", litDirectory, -1, "2024-03-04 12:30", "", "", "", ""},
                 {"type=OS.unix=slink:/etc/passwd;modify=20240304123015; pw", "pw", litSymbolicLink, -1,
                  "2024-03-04 12:30", "", "", "", "/etc/passwd"},
                 // A name with "; " inside: only the first blank ends the facts.
                 {"type=file;size=1; x; y", "x; y", litFile, 1, "", "", "", "", ""},
             });
  std::vector<TFtpListItem> items;
  // The second line has a fraction of a second in its time, which must not make the parser reject
  // the fact or the entry.
  ASSERT_TRUE(FtpMlsdListParser().ParseListing(
      std::vector<std::string>{"type=cdir;modify=20240304123015; .", "type=file;modify=20240304123015.5; f"}, items,
      Now));
  ASSERT_EQ(items.size(), 2u);
  // The entry for the listed directory itself is kept, with its raw type, so code using the items
  // can tell it from a subdirectory.
  EXPECT_EQ(items[0].MlsdType, "cdir");
  // Checks only that the time with the fraction was read at all, not its exact value.
  EXPECT_NE(items[1].ModifiedUTC, 0);

  // Dates are month first, with two or four digits for the year. On the 12-hour clock 12:05AM is
  // 00:05 and 12:30PM stays 12:30; without AM or PM the time is taken as 24-hour. One blank ends
  // the size, so a second one belongs to the name " spaced".
  CheckCases(FtpWindowsListParser(),
             {
                 {"03-04-24  12:30PM       <DIR>          My Docs", "My Docs", litDirectory, -1, "2024-03-04 12:30",
                  "", "", "", ""},
                 {"03-04-24  12:05AM                 1234 a.txt", "a.txt", litFile, 1234, "2024-03-04 00:05", "", "",
                  "", ""},
                 {"12-31-1999  23:59                   5  spaced", " spaced", litFile, 5, "1999-12-31 23:59", "", "",
                  "", ""},
             });

  // Sizes are the first number of the pair in blocks of 512 bytes: 2/4 gives 2 * 512 = 1024. In
  // [STAFF,ANNA] the group comes before the owner; [ANNA] is an owner alone. A directory loses its
  // ".DIR;1", while a file keeps its version, as in "LOGIN.COM;3".
  CheckCases(FtpVmsListParser(),
             {
                 {"LOGIN.COM;3          2/4      4-MAR-2024 12:30:15  [STAFF,ANNA]  (RWED,RWED,RE,)", "LOGIN.COM;3",
                  litFile, 1024, "2024-03-04 12:30", "ANNA", "STAFF", "", ""},
                 {"SUB.DIR;1            1/4      4-MAR-2024 12:30     [ANNA]  (RWE,RWE,RE,E)", "SUB", litDirectory,
                  512, "2024-03-04 12:30", "ANNA", "", "", ""},
             });
  // A long name puts its details on the next line; header and total lines
  // are no entries.
  items.clear();
  ASSERT_TRUE(FtpVmsListParser().ParseListing(
      std::vector<std::string>{"Directory DKA0:[USERS.ANNA]", "", "A_VERY_LONG_FILE_NAME_INDEED.TXT;1",
                               "                     3/4      4-MAR-2024 12:30     [ANNA]  (RWED,RWED,RE,)",
                               "NOTES.TXT;2          1/4      5-MAR-2024 08:00     [ANNA]  (RWED,RWED,RE,)", "",
                               "Total of 2 files, 4/8 blocks."},
      items, Now));
  // Seven lines give two entries: the wrapped name and its details count as one, and the blank
  // lines, the directory header and the total give none.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].FileName, "A_VERY_LONG_FILE_NAME_INDEED.TXT;1");
  // The size stands on the second line of the wrapped entry, so it proves that the details were
  // joined to the name before them.
  EXPECT_EQ(items[0].Size, 3 * 512);
  EXPECT_EQ(items[1].FileName, "NOTES.TXT;2");

  // PO data sets are listed as directories and PS ones as files, both without a size. A member
  // line has two dates; the later column with the time, 2024/03/04 12:30, is the one used, and its
  // user ANNA is not reported as owner.
  CheckCases(FtpMvsListParser(),
             {
                 {"WYOSPT 3390   2024/03/04  1   15  FB      80  3120  PO  SRC.COBOL", "SRC.COBOL", litDirectory, -1,
                  "2024-03-04 00:00", "", "", "", ""},
                 {"WYOSPT 3390   2024/03/04  1    1  FB      80  3120  PS  DATA.TXT", "DATA.TXT", litFile, -1,
                  "2024-03-04 00:00", "", "", "", ""},
                 {"Migrated                                                OLD.DATA", "OLD.DATA", litFile, -1, "", "",
                  "", "", ""},
                 {"MEMBER1   01.02 2024/03/01 2024/03/04 12:30    10    10     0 ANNA", "MEMBER1", litFile, 10,
                  "2024-03-04 12:30", "", "", "", ""},
             });

  // The number after "m" counts seconds since 1970 in UTC: 825718503 is 9556 days and 80103
  // seconds, which is 1996-03-01 22:15:03. "r" marks a file, "/" a directory, "s" the size, and
  // the name follows the tab.
  CheckCases(FtpEplfListParser(), {
                                      {"+i8388621.48594,m825718503,r,s280,\tdjb.html", "djb.html", litFile, 280,
                                       "1996-03-01 22:15", "", "", "", ""},
                                      {"+i8388621.50690,m824255907,/,\t514", "514", litDirectory, -1,
                                       "1996-02-13 23:58", "", "", "", ""},
                                  });
}

TEST(VfsFtpListParsersTest, TheSystemAndTheFirstLinesChooseTheParser)
{
  struct TCase {
    const char* System;
    std::vector<std::string> Lines;
    const char* Ident;  // nullptr: none
  };
  // The lines outweigh the system's name: VMS lines from a server calling itself UNIX still choose
  // VMS. For MVS a column header alone is enough, either of the data set list or of the member
  // list.
  const std::vector<TCase> cases = {
      {"UNIX Type: L8", {"total 4", "-rw-r--r-- 1 a b 1 Jan 1 2020 x"}, "Unix"},
      // Windows servers may list in Unix form.
      {"Windows_NT", {"-rw-r--r-- 1 owner group 1 Jan 1 2020 x"}, "Unix"},
      {"Windows_NT", {"03-04-24  12:30PM       <DIR>          d"}, "Windows"},
      {"VMS V7.3 ", {"Directory DKA0:[X]", "", "A.TXT;1  1/4  4-MAR-2024 12:30  [A]  (RWED,RWED,RE,)"}, "VMS"},
      {"UNIX", {"A.TXT;1  1/4  4-MAR-2024 12:30  [A]  (RWED,RWED,RE,)"}, "VMS"},
      {"MVS is the operating system of this server. FTP Server is running on z/OS.",
       {"Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname"}, "MVS"},
      {"MVS is the operating system", {" Name     VV.MM   Created       Changed      Size  Init   Mod   Id"}, "MVS"},
      {"UNIX", {"+i8388621.48594,m825718503,r,s280,\tdjb.html"}, "EPLF"},
      {"UNIX", {"what is this"}, nullptr},
  };
  for (const TCase& c : cases) {
    // Every case needs at least one line, because front() of an empty vector is undefined.
    SCOPED_TRACE(c.Lines.front());
    const TFtpListParser* parser = DetectListParser(c.System, c.Lines);
    if (!c.Ident) {
      EXPECT_EQ(parser, nullptr);
    } else {
      // Ends the test before a null parser is dereferenced in the next check.
      ASSERT_NE(parser, nullptr) << c.Ident;
      EXPECT_EQ(parser->Ident(), c.Ident);
    }
  }
}

TEST(VfsFtpListParsersTest, PermissionLinesAreEntriesNotSectionHeaders)
{
  struct TCase {
    const char* Line;
    bool Header;
  };
  // A final colon alone does not decide, since file names may end with one. A line starting with a
  // type character and nine permission characters is an entry, including special bits as in
  // "drwxr-sr-t"; "ab:" is too short for that, so it is a header.
  const std::vector<TCase> cases = {
      {"./sub:", true},
      {"/pub/a b:", true},
      {"-rw-r--r--   1 a b 3 Jan 1 2020 notes:", false},
      {"drwxr-sr-t   2 a b 3 Jan 1 2020 dir:", false},
      {"lrwxrwxrwx 1 a b 3 Jan 1 2020 x -> y:", false},
      {"-rw-r--r--", false},  // ends without a colon
      {"ab:", true},
      {"zrw-r--r--:", true},  // the first character is no type
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    EXPECT_EQ(IsFtpSectionHeader(c.Line), c.Header);
  }
}
