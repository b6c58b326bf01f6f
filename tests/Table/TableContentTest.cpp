// Table sides on real files: sheets, names, header rows and first cells of
// every kind of source, the precedence of the side's overrides, and cell,
// row and column edits saved byte for byte, undone exactly, and read back
// by Miller.
#include "TableExtractTestSupport.h"

#include "../TestFiles.h"
#include "DvFileFormatManager.h"
#include "DvFileSessionHelpers.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "TableContent.h"
#include "TableFormat.h"
#include "TableRules.h"
#include "VtFileAPIRun.h"
#include "VtMainThread.h"
#include "DvVersion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// A table side that counts the needs it ran.
class TTableTestContent : public TTableContent {
public:
  using TTableContent::TTableContent;
  // Counts before handing over to the base, so a need whose run throws is counted as well. Need
  // indexes the four slots of Runs without a check and must lie in 0 to 3.
  void ProcessNeedRun(TJob* Job, int Need) override
  {
    ++Runs[static_cast<std::size_t>(Need)];
    TTableContent::ProcessNeedRun(Job, Need);
  }
  // Slot n holds the runs of need n. The counters are atomic, so a test may read them without
  // taking the session's lock.
  std::array<std::atomic<int>, 4> Runs{};
};

// A two-sided table comparison that only loads its sides. The property
// indexes of the sides' overrides re-run the needs they change, as the table
// session does: the cell format the lines (need 2), the header rows and
// regional settings the cells (need 3).
class TTableTestSession : public TVtPersistentOf<TTableTestSession, TLineSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTableTestSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
  // Ends the jobs while this class's overrides and Notices still exist. Left to a base destructor,
  // a job still running could meet a half-destroyed session.
  ~TTableTestSession() override { EndJobsForDestruction(); }

  // The unchecked cast holds because ClassRec names TTableTestContent as the content class. Change
  // one and the other must follow.
  TTableTestContent& Con(TFileSide Side) const { return static_cast<TTableTestContent&>(*GetCon(Side)); }
  // Relies in the same way on the format class set in ClassRec.
  TTableFormat& Format(TFileSide Side) const { return static_cast<TTableFormat&>(*GetFormats(Side)); }

  // A side without outstanding needs gets no job, so a second Load after an override re-runs just
  // what SetConNeeds marked.
  void JobsCreate(TJobContext* Context, TJobOptions Options) override
  {
    for (TFileSide side : {fsLeft, fsRight})
      if (GetCon(side)->GetHasNeeds()) GetCon(side)->JobCreate(Context, Options);
  }
  // Runs for both the opening and the closing notice of a change. The closing path is recorded
  // before the filtering below, so Notices also holds paths that have nothing to do with the
  // overrides.
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override
  {
    TInherited::PropChangingEx(Path, AChanging);
    if (!AChanging) Notices.push_back(Path);
    if (AChanging || Path.size() != 1) return;
    const std::int32_t index = Path[0];
    // The overrides sit in one run of indexes, two per property, one for either side. The upper
    // bound is ipRgnAlt + 1 so that the second side of the last property is still inside.
    if (index < TTableContent::ipFirstKindAlt || index > TTableContent::ipRgnAlt + 1) return;
    // An even distance from ipFirstKindAlt gives side 0, an odd one side 1. This needs
    // ipFirstKindAlt, ipFmtAlt and ipRgnAlt to lie an even number of places apart.
    const auto side = static_cast<TFileSide>((index - TTableContent::ipFirstKindAlt) % 2);
    SetConNeeds(side, index == std::int32_t{TTableContent::ipFmtAlt} + side ? 2 : 3);
  }
  // The closing notices' paths.
  std::vector<TVtIntegerDynArray> Notices;
};

// Being constinit, the record is filled in at compile time and does not depend on the order in
// which other static objects are initialised. The content and format classes named here are what
// Con and Format cast to.
constinit const TSessionClassRec TTableTestSession::ClassRec{
    VtClassRecInit<TTableTestSession>("TTableTestSession"),
    TSessionClassInfo()
        .SetCaption({"tabletests.stabletest", "Test Table Compare"})
        .SetTitleEn("Test Table Compare")
        .SetNoun(nounTable)
        .SetStateClass(&TFileSessionState::ClassRec)
        .SetRulesClass(&TTableRules::ClassRec)
        .SetFormatClass(&TTableFormat::ClassRec)
        .SetContentClass(FileContentClass<TTableTestContent>())
        .SetFileSides({fsLeft, fsRight})};

// Reads in binary mode, since the tests compare line endings byte for byte. A file that cannot be
// opened gives an empty string, the same as an empty file.
std::string TableReadFile(const std::string& Path)
{
  std::ifstream in(Path, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  return data.str();
}

}  // namespace

// Gives each test its own folders, log and format manager, and keeps the sessions alive until the
// test ends. A test usually writes its data with File, loads it through Open or NewSession and
// Load, then inspects the sheets or the bytes from Saved.
class TTableContentTest : public ::testing::Test {
protected:
  // Points the settings at the test's own folder before the formats are loaded and installed, all
  // ahead of the first session. Warnings are included in the log because one test searches it for
  // a failed conversion.
  TTableContentTest()
  {
    Log->SetEnabled(true);
    Log->SetIncludes(TDvLogIncludes{liWarning});
    DvSetSettingsDir(Settings.Path());
    auto store = std::make_unique<TFileFormatManager>();
    store->LoadGlobal();
    SetFileFormatManager(std::move(store));
  }
  ~TTableContentTest() override
  {
    // The sessions go first, ending their jobs while the format manager, the settings folder and
    // the log owner are still there.
    Sessions.clear();
    SetFileFormatManager(nullptr);
    DvSetSettingsDir({});
    // These two are static and would carry over into the next test. Resetting them here also
    // covers a test that left early through a failed ASSERT.
    TTableContent::DelimitedLineLimit = 0;
    TTableConLineList::EditFault = nullptr;
  }

  // The returned reference stays valid when Sessions grows, because the vector moves the pointers
  // and not the sessions. It ends with the fixture.
  TTableTestSession& NewSession()
  {
    auto session = std::make_unique<TTableTestSession>();
    session->SetViewOwner(&LogOwner);
    TTableTestSession& result = *session;
    Sessions.push_back(std::move(session));
    return result;
  }
  // Writes into the test's folder and returns the full path. A name used twice is written again,
  // as happens with empty.csv whenever a test opens several sessions.
  std::string File(const std::string& Name, const std::string& Data)
  {
    WriteTestFile(Folder.File(Name), Data);
    return Folder.File(Name);
  }
  static void Load(TFileSession& Session)
  {
    // ProcessChanges sets the needed jobs going, and the wait keeps the main loop turning until
    // the session is no longer running. A failed ASSERT leaves just this helper, so the calling
    // test continues and has to check ErrorMsg itself.
    Session.ProcessChanges();
    ASSERT_TRUE(VtRunMainLoopUntil([&] { return Session.JobStatus() != jcsRunning; }, 20000));
  }
  // A session whose left side is Path (the right one an empty file), loaded.
  TTableTestSession& Open(const std::string& Path, TTableConvertKind Kind = TTableConvertKind::convertNone)
  {
    TTableTestSession& session = NewSession();
    session.SetSpecs(fsLeft, Path);
    session.SetSpecs(fsRight, File("empty.csv", ""));
    // The conversion has to be chosen before Load, as the load decides by it whether the file is
    // read as text or converted into sheets.
    session.Format(fsLeft).SetConvertKind(Kind);
    Load(session);
    return session;
  }
  // The first cells of each row of a sheet, up to Rows rows.
  static std::vector<std::vector<std::string>> Cells(TTableConLineList& List, std::int32_t Rows = 3)
  {
    std::vector<std::vector<std::string>> result;
    // One test calls this while it already holds the lock, so the session's lock must allow the
    // same thread to take it again.
    std::scoped_lock lock(List.Content().Session().LockObject());
    // The empty line after a final line break is a line of the list but not a row of data. For
    // "a\nb\n" the loop stops after two rows, even when Rows allows more.
    for (std::int32_t row = 0; row < Rows && List.Exists(row) && !List.GetIsEmptyEOF(row); ++row) {
      std::vector<std::string> cells;
      for (const TTableVal& val : List.GetCellVals(row)) cells.push_back(val.Str);
      result.push_back(cells);
    }
    return result;
  }
  // Saves the left side to a new file and answers its bytes.
  std::string Saved(TTableTestSession& Session, const std::string& Name)
  {
    // SaveAs answers an error text, empty on success. The caller must not hold the session's lock
    // here, because the save runs a job that takes it.
    EXPECT_EQ(Session.Con(fsLeft).SaveAs(Folder.File(Name), nullptr), "");
    return TableReadFile(Folder.File(Name));
  }
  // Miller's reading of a delimited file: the records it finds (short ones
  // filled with empty cells), written back as plain CSV and read here.
  std::vector<std::vector<std::string>> MillerRows(const std::string& Path, const std::string& Separator)
  {
    TMemoryStream out;
    TVtConsoleRunOptions options;
    options.TimeLimit = std::chrono::seconds(60);
    options.StdOut = &out;
    // The first line is read as data and no header is written, so the header row comes back as an
    // ordinary record. Short records are accepted and then filled up: "a,c" followed by "d" gives
    // {"a", "c"} and {"d", ""}. Whatever Separator was read, the output is comma-separated, which
    // is what TableReadCsv is given.
    VtRunConsoleArgv({VtWhich("mlr"), "--icsv", "--ifs", Separator, "--implicit-csv-header",
                      "--headerless-csv-output", "--allow-ragged-csv-input", "--ocsv", "cat", "then", "unsparsify", Path},
                     options);
    const std::string csv = Path + ".mlr.csv";
    // The size is passed explicitly, since the stream's memory is not a zero-terminated string.
    WriteTestFile(csv, std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.GetSize())));
    return TableReadCsv(csv);
  }

  // Declared first and so destroyed last, after the sessions that have it as their view owner.
  TComponent LogOwner{nullptr};
  // Created with LogOwner as its owner, which is why the fixture does not delete it.
  TDvLog* Log = new TDvLog(&LogOwner);
  TTestFolder Settings;
  TTestFolder Folder;
  std::vector<std::unique_ptr<TFileSession>> Sessions;
};

namespace {

// Writes the byte order mark FF FE and then the low byte of each unit before the high one, so
// U+00E9 becomes E9 00.
std::string TableUtf16(const std::u16string& Text)
{
  std::string bytes = "\xFF\xFE";
  for (char16_t c : Text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

using TTableRows = std::vector<std::vector<std::string>>;

}  // namespace

TEST_F(TTableContentTest, EachSourceGivesItsSheetsNamesHeadersAndCells)
{
  // Three tables with different traps: one with header cells, one with a single cell, and one with
  // quotes in a cell and a second row shorter than the first.
  const std::string page =
      "<html><body><table><tr><th>k</th><th>v</th></tr><tr><td>1</td><td>2</td></tr></table>"
      "<p>between</p><table><tr><td>only</td></tr></table>"
      "<table><tr><td>a \"q\"</td><td>b</td></tr><tr><td>c</td></tr></table></body></html>";
  struct TCase {
    const char* Name;
    std::string Bytes;
    TTableConvertKind Kind;
    std::vector<std::string> Sheets;
    bool HasColNames;
    std::int32_t ColCount;
    TTableRows First;
  };
  // The CRLF text has no final line break, yet its last row must be found. In the Latin-1 text the
  // byte E9 is not valid UTF-8 on its own, so a wrong guess of the encoding would show in the
  // expected C3 A9.
  const TCase cases[] = {
      {"comma", "id,name\n1,\"a, b\"\n2,\"say \"\"hi\"\"\"\n3,\"two\nlines\"\n4,x\n", TTableConvertKind::convertNone,
       {"1"}, true, 2, {{"id", "name"}, {"1", "a, b"}, {"2", "say \"hi\""}, {"3", "two\nlines"}, {"4", "x"}}},
      {"semicolon", "a;b;c\n1;2;3\n4;5;6\n", TTableConvertKind::convertNone, {"1"}, true, 3,
       {{"a", "b", "c"}, {"1", "2", "3"}, {"4", "5", "6"}}},
      {"tab", "x\ty\n1\t2\n", TTableConvertKind::convertNone, {"1"}, true, 2, {{"x", "y"}, {"1", "2"}}},
      {"CRLF", "a,b\r\n1,2\r\n3,4", TTableConvertKind::convertNone, {"1"}, true, 2,
       {{"a", "b"}, {"1", "2"}, {"3", "4"}}},
      {"UTF-16 with its mark", TableUtf16(u"n,v\n\u00E9,1\nx,2\n"), TTableConvertKind::convertNone, {"1"}, true, 2,
       {{"n", "v"}, {"\xC3\xA9", "1"}, {"x", "2"}}},
      {"Latin-1", "n,v\n\xE9t\xE9,1\nx,2\n", TTableConvertKind::convertNone, {"1"}, true, 2,
       {{"n", "v"}, {"\xC3\xA9t\xC3\xA9", "1"}, {"x", "2"}}},
      {"HTML", page, TTableConvertKind::convertHTMLTable, {"1", "2", "3"}, true, 2, {{"k", "v"}, {"1", "2"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The file names have no extension, so nothing in the name hints at the separator or the
    // encoding.
    TTableTestSession& session = Open(File(std::string("source-") + c.Name, c.Bytes), c.Kind);
    TTableContent& con = session.Con(fsLeft);
    EXPECT_EQ(con.ErrorMsg(), "");
    // An ASSERT, because the loop below indexes c.Sheets by the number of lists.
    ASSERT_EQ(con.ListCount(), static_cast<std::int32_t>(c.Sheets.size()));
    for (std::int32_t i = 0; i < con.ListCount(); ++i) {
      EXPECT_EQ(con.GetLists(i).SheetName, c.Sheets[static_cast<std::size_t>(i)]);
      EXPECT_EQ(con.GetLists(i).SheetIndex, i);
    }
    TTableConLineList& sheet = con.GetLists(0);
    EXPECT_EQ(sheet.HasColNames, c.HasColNames);
    EXPECT_EQ(sheet.ColCount, c.ColCount);
    EXPECT_EQ(Cells(sheet, 10), c.First);
    // A delimited file also has one list, named "1", but does not count as having sheets. Here
    // that is reserved for the converted HTML page.
    EXPECT_EQ(con.HasSheets(), c.Kind != TTableConvertKind::convertNone);
  }
  // The HTML page's other sheets, re-encoded as quoted tab-delimited lines.
  TTableTestSession& html = Open(File("page.html", page), TTableConvertKind::convertHTMLTable);
  TTableContent& con = html.Con(fsLeft);
  EXPECT_EQ(Cells(con.GetLists(1)), (TTableRows{{"only"}}));
  EXPECT_EQ(Cells(con.GetLists(2)), (TTableRows{{"a \"q\"", "b"}, {"c"}}));
  EXPECT_EQ(con.GetLists(2).ColCount, 2);
  // The text of a converted sheet is produced by the conversion in UTF-8, so its code page is not
  // open to editing.
  EXPECT_TRUE(con.GetCodePageNoEdit());
  for (std::int32_t i = 0; i < con.ListCount(); ++i) EXPECT_EQ(con.GetLists(i).GetCodePage(), CP_UTF8);
  {
    std::scoped_lock lock(html.LockObject());
    // Looks at the raw line and not the parsed cells: both cells are quoted, the inner quotes
    // doubled and a tab set between them. This is how a cell may itself hold a tab or a line
    // break.
    EXPECT_EQ(con.GetLists(2).GetItems(0)->Text, "\"a \"\"q\"\"\"\t\"b\"");
  }
}

TEST_F(TTableContentTest, AFixedWidthFileSplitsAtItsColumns)
{
  TTableTestSession& session = Open(File("fixed.txt", "name  qty\napple   3\npear   12\n"));
  TTableContent& con = session.Con(fsLeft);
  ASSERT_FALSE(con.GetFmt().Widths.empty());
  // All three lines are nine characters long, and the width per line must agree.
  EXPECT_EQ(con.CharPerLine(), 9);
  TTableRows rows = Cells(con.GetLists(0));
  ASSERT_EQ(rows.size(), 3u);
  std::string joined;
  // Joining the cells must give back the line with its spaces, which shows that splitting neither
  // trims nor drops characters. Where exactly the columns break is left open; there just have to
  // be at least two.
  for (const std::string& cell : rows[1]) joined += cell;
  EXPECT_EQ(joined, "apple   3");
  EXPECT_GE(rows[1].size(), 2u);
}

TEST_F(TTableContentTest, ASideLongerThanTheLinesKeptInMemoryLoadsWhole)
{
  // More lines than the line list holds in memory: once the load job has
  // ended the session cuts every list not read to its end, so the job reads
  // them all; a later reader on another thread finds every row.
  std::string text = "id,v\n";
  constexpr int rows = 40000;
  for (int i = 1; i <= rows; ++i) text += std::to_string(i) + ",x\n";
  TTableTestSession& session = Open(File("long.csv", text));
  TTableContent& con = session.Con(fsLeft);
  EXPECT_EQ(con.ErrorMsg(), "");
  TTableConLineList& list = con.GetLists(0);
  EXPECT_TRUE(list.GetLoaded());
  std::string last;
  std::thread reader([&] {
    std::scoped_lock lock(session.LockObject());
    // Row 0 is the header, so index 40000 is the row with id 40000, the last one.
    last = list.GetCellVals(rows).at(0).Str;
  });
  // Joining before last is read both waits for the value and makes the access to it free of a
  // race.
  reader.join();
  EXPECT_EQ(last, std::to_string(rows));
  EXPECT_EQ(list.GetCount(), rows + 2);  // the header, the rows and the empty end line
}

TEST_F(TTableContentTest, WorkbooksGiveTheirNamedSheets)
{
  if (TableSsconvert().empty()) GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
  // Both Excel files are exported from this one workbook, so a single set of expectations serves
  // for the two formats.
  TableWriteTestWorkbook(Folder.File("book.gnumeric"));
  for (const auto& [file, exporter] : std::vector<std::pair<std::string, std::string>>{
           {"book.xlsx", "Gnumeric_Excel:xlsx"}, {"book97.xls", "Gnumeric_Excel:excel_biff8"}}) {
    SCOPED_TRACE(file);
    TableRunSsconvert({"-T", exporter, Folder.File("book.gnumeric"), Folder.File(file)});
    TTableTestSession& session = Open(Folder.File(file), TTableConvertKind::convertMSExcel);
    TTableContent& con = session.Con(fsLeft);
    EXPECT_EQ(con.ErrorMsg(), "");
    ASSERT_EQ(con.ListCount(), 3);
    EXPECT_EQ(con.GetLists(0).SheetName, "Data");
    EXPECT_EQ(con.GetLists(1).SheetName, "Sheet2");
    EXPECT_EQ(con.GetLists(2).SheetName, "Notes");
    EXPECT_TRUE(con.GetLists(0).HasColNames);
    EXPECT_EQ(con.GetLists(0).ColCount, 5);
    const TTableRows rows = Cells(con.GetLists(0));
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "Name");
    // A line break inside a workbook cell has to survive the conversion as part of the cell and
    // not start a new row.
    EXPECT_EQ(rows[2][0], "line\nbreak");
  }
}

TEST_F(TTableContentTest, LoadErrorsSayWhy)
{
  // The quote opened in the second line never closes and 200 more characters follow it, against a
  // limit of 64. The limit is static, so it goes back to 0 before the next files load.
  TTableContent::DelimitedLineLimit = 64;
  TTableTestSession& open = Open(File("open.csv", "a,b\n1,\"never closed\n" + std::string(200, 'x') + "\n"));
  EXPECT_EQ(open.Con(fsLeft).ErrorMsg(), "Trailing Qualifier Not Found");
  TTableContent::DelimitedLineLimit = 0;

  TTableTestSession& page = Open(File("none.html", "<html><body><p>no table</p></body></html>"),
                                 TTableConvertKind::convertHTMLTable);
  EXPECT_THAT(page.Con(fsLeft).ErrorMsg(), StartsWith("Conversion Error: "));
  EXPECT_THAT(page.Con(fsLeft).ErrorMsg(), HasSubstr("none.html holds no table"));

  // Starts with the signature of a ZIP file, the container of xlsx, but holds nothing but zero
  // bytes after it. The checks below ask that some reason follows the prefix, without fixing its
  // wording.
  TTableTestSession& book = Open(File("damaged.xlsx", std::string("PK\x03\x04", 4) + std::string(64, '\0')),
                                 TTableConvertKind::convertMSExcel);
  EXPECT_THAT(book.Con(fsLeft).ErrorMsg(), StartsWith("Conversion Error: "));
  EXPECT_GT(book.Con(fsLeft).ErrorMsg().size(), std::string("Conversion Error: ").size());
}

TEST_F(TTableContentTest, OverridesWinOverTheFormatWhichWinsOverDetection)
{
  TVtCellFmt pipe;
  pipe.Delimiters = TVtCharSet(u'|');
  TVtCellFmt comma;
  comma.Delimiters = TVtCharSet(u',');
  TTableRgn german{dateDMY, u'.', u',', u'.'};
  TTableRgn us{dateMDY, u'/', u'.', u','};
  TTableRgn system;
  // Gives the regional settings expected when neither the side nor the format names any.
  system.Init();
  struct TCase {
    const char* Name;
    TVtCellFmt FmtAlt, FormatFmt;
    char16_t Delimiter;
    TTableRgn RgnAlt, FormatRgn, Rgn;
    TTableFirstKind KindAlt, FormatKind;
    bool HasColNames;
  };
  // The file itself is separated by semicolons, so another delimiter can come only from the format
  // or the side. In the third case the format says comma and the side says pipe, and pipe wins
  // although the text contains neither. The header kind follows the same order: firstNames on the
  // side beats firstData in the format.
  const TCase cases[] = {
      {"detected", {}, {}, u';', {}, {}, system, firstDetect, firstDetect, true},
      {"the format's", {}, comma, u',', {}, us, us, firstDetect, firstData, false},
      {"the side's", pipe, comma, u'|', german, us, german, firstNames, firstData, true},
      {"the side's data", {}, {}, u';', german, {}, german, firstData, firstNames, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Built by hand and not through Open, since the overrides must be in place before the first
    // load.
    TTableTestSession& session = NewSession();
    session.SetSpecs(fsLeft, File("p.csv", "a;b\n1;2\n3;4\n"));
    session.SetSpecs(fsRight, File("empty.csv", ""));
    session.Format(fsLeft).SetFmt(c.FormatFmt);
    session.Format(fsLeft).SetRgn(c.FormatRgn);
    session.Format(fsLeft).SetFirstKind(c.FormatKind);
    TTableContent& con = session.Con(fsLeft);
    con.SetFmtAlt(c.FmtAlt);
    con.SetRgnAlt(c.RgnAlt);
    con.SetFirstKindAlt(0, c.KindAlt);
    Load(session);
    ASSERT_EQ(con.GetFmt().Delimiters.Count(), 1);
    EXPECT_EQ(con.GetFmt().Delimiters.First(), c.Delimiter);
    EXPECT_EQ(con.Rgn(), c.Rgn);
    EXPECT_EQ(con.GetLists(0).HasColNames, c.HasColNames);
  }

  // firstData on sheet 0 takes effect by the cells' step alone.
  TTableTestSession& session = Open(File("names.csv", "id,name\n1,a\n2,b\n"));
  TTableTestContent& con = session.Con(fsLeft);
  EXPECT_TRUE(con.GetLists(0).HasColNames);
  // Snapshots of the counters. The change below travels from SetFirstKindAlt through
  // PropChangingEx, which marks need 3, so after the next Load Runs[3] is one higher while reading
  // and parsing stay as they were.
  const int reads = con.Runs[1], parses = con.Runs[2], cells = con.Runs[3];
  con.SetFirstKindAlt(0, firstData);
  Load(session);
  EXPECT_FALSE(con.GetLists(0).HasColNames);
  EXPECT_EQ(con.Runs[1], reads);
  EXPECT_EQ(con.Runs[2], parses);
  EXPECT_EQ(con.Runs[3], cells + 1);
  // Back to detection: the entry goes, the names come back.
  con.SetFirstKindAlt(0, firstDetect);
  // firstDetect is stored as the absence of an entry, so the list is already empty before the
  // reload.
  EXPECT_EQ(con.FirstKindAltList().Count(), 0);
  Load(session);
  EXPECT_TRUE(con.GetLists(0).HasColNames);
}

namespace {

// One edit of a sheet, made into an edit list.
using TTableEdit = std::function<void(TTableConLineList& Sheet, TVtEditList& List, bool& Lost)>;

// Runs Edit on the left side's sheet 0 as one undo step.
void TableApply(TTableTestSession& Session, const TTableEdit& Edit, bool& Lost)
{
  TTableConLineList& sheet = Session.Con(fsLeft).GetLists(0);
  TVtEditStack& stack = Session.EditStack();
  // Held from making the edits until they are on the undo stack, so no job can see or change the
  // sheet in between.
  std::scoped_lock lock(Session.LockObject());
  TVtEditList list;
  Edit(sheet, list, Lost);
  // An edit that produced nothing adds no undo step. Otherwise the next undo would be spent on an
  // empty one.
  if (list.Count() == 0) return;
  stack.BeginAdd(1, nullptr);
  stack.Add(list.ToItem(), false);
  stack.EndAdd(nullptr, 1);
}

TTableEdit TableSetCell(std::int32_t Row, std::int32_t Col, std::string Text)
{
  // Captures by value, because the returned edit runs after the arguments of this call are gone.
  return [=](TTableConLineList& Sheet, TVtEditList& List, bool& Lost) {
    Sheet.ModifyCellCreateList(List, Row, Col, Text, Lost);
  };
}

TTableEdit TableItem(bool Insert, std::int32_t Row)
{
  return [=](TTableConLineList& Sheet, TVtEditList& List, bool&) {
    // A null item, where no row can be inserted or deleted, adds nothing to the list, and
    // TableApply then leaves the undo stack alone.
    if (TVtEditItemPtr item = Insert ? Sheet.InsertItemCreate(Row) : Sheet.DeleteItemCreate(Row))
      List.Add(std::move(item), true);
  };
}

TTableEdit TableCol(bool Insert, std::int32_t Col)
{
  return [=](TTableConLineList& Sheet, TVtEditList& List, bool&) {
    if (Insert) Sheet.InsertColCreateList(List, Col);
    else Sheet.DeleteColCreateList(List, Col);
  };
}

TVtCellFmt TableFmt(char16_t Delimiter, char16_t Quote, TVtIntegerDynArray Widths = {})
{
  TVtCellFmt fmt;
  // A zero delimiter leaves the set empty, as the fixed-width cases need. A zero Quote means there
  // is no qualifier to protect a separator inside a cell.
  if (Delimiter) fmt.Delimiters = TVtCharSet(Delimiter);
  fmt.Quote = Quote;
  fmt.Widths = std::move(Widths);
  return fmt;
}

}  // namespace

TEST_F(TTableContentTest, EditsSaveAsQuotedTextAndUndoToTheOriginalBytes)
{
  struct TCase {
    const char* Name;
    std::string Bytes;
    TVtCellFmt Fmt;
    TTableEdit Edit;
    std::string Want;
    bool Lost;
    TTableRows Miller;  // what Miller reads of the saved file; none for fixed widths
  };
  // Lost is true where the saved text cannot hold all of the new cell. Without a qualifier "a,b"
  // becomes "ab"; in a width of 5 "abcdefg" is cut to "abcde". Shorter text is set to the right,
  // so "ab" is stored as three spaces and "ab". In the short row "ccc", column 0 is first filled
  // up with two spaces, then "d\re" loses its line break and is stored as "   de", which makes
  // five spaces in a row.
  const TCase cases[] = {
      {"a,b quoted", "x,y\n1,2\n", TableFmt(u',', u'"'), TableSetCell(1, 1, "a,b"), "x,y\n1,\"a,b\"\n", false,
       {{"x", "y"}, {"1", "a,b"}}},
      {"a,b without qualifier", "x,y\n1,2\n", TableFmt(u',', 0), TableSetCell(1, 1, "a,b"), "x,y\n1,ab\n", true,
       {{"x", "y"}, {"1", "ab"}}},
      {"doubled quotes", "x,y\n1,2\n", TableFmt(u',', u'"'), TableSetCell(0, 0, "say \"hi\""),
       "\"say \"\"hi\"\"\",y\n1,2\n", false, {{"say \"hi\"", "y"}, {"1", "2"}}},
      {"a cell past the row's end", "x,y,u,v\n1\n", TableFmt(u',', u'"'), TableSetCell(1, 3, "z"),
       "x,y,u,v\n1,,,z\n", false, {{"x", "y", "u", "v"}, {"1", "", "", "z"}}},
      {"a quoted line break", "x,y\n1,2\n", TableFmt(u',', u'"'), TableSetCell(1, 0, "two\nlines"),
       "x,y\n\"two\nlines\",2\n", false, {{"x", "y"}, {"two\nlines", "2"}}},
      {"abcdefg in width 5", "aaaaabbbbb\nccccc\n", TableFmt(0, 0, {5, 5}), TableSetCell(0, 0, "abcdefg"),
       "abcdebbbbb\nccccc\n", true, {}},
      {"ab in width 5", "aaaaabbbbb\nccccc\n", TableFmt(0, 0, {5, 5}), TableSetCell(0, 0, "ab"),
       "   abbbbbb\nccccc\n", false, {}},
      {"a short fixed row padded", "aaaaabbbbb\nccc\n", TableFmt(0, 0, {5, 5}), TableSetCell(1, 1, "d\re"),
       "aaaaabbbbb\nccc     de\n", true, {}},
      {"column 0 inserted", "a,b\nc,d\n", TableFmt(u',', u'"'), TableCol(true, 0), ",a,b\n,c,d\n", false,
       {{"", "a", "b"}, {"", "c", "d"}}},
      {"column 0 deleted", ",a,b\n,c,d\n", TableFmt(u',', u'"'), TableCol(false, 0), "a,b\nc,d\n", false,
       {{"a", "b"}, {"c", "d"}}},
      {"column 1 deleted", "a,b,c\nd\n", TableFmt(u',', u'"'), TableCol(false, 1), "a,c\nd\n", false,
       {{"a", "c"}, {"d", ""}}},
      {"a row appended after a last line without ending", "a,b\nc,d", TableFmt(u',', u'"'), TableItem(true, 2),
       "a,b\nc,d\n,\n", false, {{"a", "b"}, {"c", "d"}, {"", ""}}},
      {"a row inserted", "a,b\r\nc,d\r\n", TableFmt(u',', u'"'), TableItem(true, 1), "a,b\r\n,\r\nc,d\r\n", false,
       {{"a", "b"}, {"", ""}, {"c", "d"}}},
      {"a fixed row appended", "aaaaabbbbb\n", TableFmt(0, 0, {5, 5}), TableItem(true, 1), "aaaaabbbbb\n          \n",
       false, {}},
      {"a row deleted", "a,b\nc,d\ne,f\n", TableFmt(u',', u'"'), TableItem(false, 1), "a,b\ne,f\n", false,
       {{"a", "b"}, {"e", "f"}}},
      {"the last row deleted", "a,b\nc,d", TableFmt(u',', u'"'), TableItem(false, 1), "a,b\n", false, {{"a", "b"}}},
  };
  const bool miller = !VtWhich("mlr").empty();
  // A missing Miller fails the test but does not end it, so the byte comparisons still run.
  EXPECT_TRUE(miller) << "Miller (mlr) is not installed";
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string name = "edit" + std::to_string(++n) + ".csv";
    TTableTestSession& session = NewSession();
    session.SetSpecs(fsLeft, File(name, c.Bytes));
    session.SetSpecs(fsRight, File("empty.csv", ""));
    // The format is fixed here because detection could choose another delimiter or qualifier than
    // the case is about.
    session.Format(fsLeft).SetFmt(c.Fmt);
    Load(session);
    ASSERT_EQ(session.Con(fsLeft).ErrorMsg(), "");
    bool lost = false;
    TableApply(session, c.Edit, lost);
    EXPECT_EQ(lost, c.Lost);
    EXPECT_EQ(Saved(session, "saved-" + name), c.Want);
    if (miller && !c.Miller.empty()) {
      EXPECT_EQ(MillerRows(Folder.File("saved-" + name), ","), c.Miller);
    }
    // Undo has to restore the exact bytes, including a last line that had no ending before a row
    // was appended after it. The saves in between must leave the undo stack usable, since the redo
    // follows one.
    ASSERT_TRUE(session.EditStack().GetSuccess(ekUndo));
    EXPECT_EQ(Saved(session, "undone-" + name), c.Bytes);
    ASSERT_TRUE(session.EditStack().GetSuccess(ekRedo));
    EXPECT_EQ(Saved(session, "redone-" + name), c.Want);
  }
}

TEST_F(TTableContentTest, EditedCellsReadBackAsTheirValues)
{
  TTableTestSession& session = NewSession();
  session.SetSpecs(fsLeft, File("cells.csv", "x;y\n1;2\n"));
  session.SetSpecs(fsRight, File("empty.csv", ""));
  session.Format(fsLeft).SetFmt(TableFmt(u';', u'"'));
  Load(session);
  bool lost = false;
  // One cell with everything that needs quoting: the separator, a line break, quotes, and spaces
  // at both ends that must not be trimmed. The row then spans two lines of text, and the next edit
  // changes another cell of that same row.
  TableApply(session, TableSetCell(1, 1, " a;b\n\"c\" "), lost);
  TableApply(session, TableSetCell(1, 0, "3.5"), lost);
  TTableConLineList& sheet = session.Con(fsLeft).GetLists(0);
  // A unique_lock and not a scoped_lock, so that it can be released before the save further down.
  std::unique_lock lock(session.LockObject());
  EXPECT_EQ(Cells(sheet), (TTableRows{{"x", "y"}, {"3.5", " a;b\n\"c\" "}}));
  const TTableValDynArray vals = sheet.DetectCellVals(1);
  ASSERT_EQ(vals.size(), 2u);
  EXPECT_EQ(vals[0].Kind, valNum);
  EXPECT_EQ(vals[1].Kind, valStr);
  // Detected values stay with the row, numbers by their digits.
  const TTableValDynArray again = sheet.GetCellVals(1);
  EXPECT_EQ(again[0].Kind, valNum);
  // Compares the numbers by value, while the next check makes sure the cell's text is kept too.
  EXPECT_EQ(BcdCompare(again[0].GetBcd(), vals[0].GetBcd()), 0);
  EXPECT_EQ(again[0].Str, "3.5");
  EXPECT_THAT(sheet.GetColNames(), ElementsAre("x", "y"));
  sheet.SetDiffs(1, {diffNo, diffSig});
  EXPECT_THAT(sheet.GetDiffs(1), ElementsAre(diffNo, diffSig));
  // Row -1 is out of range: setting its differences must do nothing, and reading them must give an
  // empty list.
  sheet.SetDiffs(-1, {diffSig});
  EXPECT_TRUE(sheet.GetDiffs(-1).empty());
  lock.unlock();  // the save's job takes it
  if (!VtWhich("mlr").empty()) {
    EXPECT_EQ(session.Con(fsLeft).SaveAs(Folder.File("cells-saved.csv"), nullptr), "");
    EXPECT_EQ(MillerRows(Folder.File("cells-saved.csv"), ";"), (TTableRows{{"x", "y"}, {"3.5", " a;b\n\"c\" "}}));
  }
}

TEST_F(TTableContentTest, AnEditListThatFailsMidwayLeavesTheSheetAsItWas)
{
  const std::string bytes = "a,b\nc,d\ne,f\n";
  TTableTestSession& session = Open(File("fail.csv", bytes));
  // Row 2 is the last of the three, so the fault strikes when the column has yet to reach just
  // that row.
  TTableConLineList::EditFault = [](std::int32_t Row) {
    if (Row == 2) throw EVtException("fault at row 2");
  };
  TTableConLineList& sheet = session.Con(fsLeft).GetLists(0);
  TVtEditList list;
  {
    std::scoped_lock lock(session.LockObject());
    EXPECT_THROW(sheet.InsertColCreateList(list, 1), EVtException);
  }
  // The caller's list must be empty too, or applying it later would insert the column into some
  // rows and not others.
  EXPECT_EQ(list.Count(), 0);
  // Removed before saving, so that the check of the bytes runs without the fault.
  TTableConLineList::EditFault = nullptr;
  EXPECT_EQ(Saved(session, "fail-saved.csv"), bytes);
  EXPECT_FALSE(sheet.GetNeedsSave());
}

TEST_F(TTableContentTest, FixedWidthsOfTheLargestSizeAreSummedWithoutOverflow)
{
  // The largest 32-bit signed value. The widths huge, huge and 3 add up to 4294967297, which would
  // wrap round to 1 in 32 bits, so CharPerLine has to stop at huge.
  constexpr std::int32_t huge = 2147483647;
  TTableTestSession& session = NewSession();
  session.SetSpecs(fsLeft, File("wide.txt", "abc\n"));
  session.SetSpecs(fsRight, File("empty.csv", ""));
  session.Format(fsLeft).SetFmt(TableFmt(0, 0, {huge, huge, 3}));
  Load(session);
  TTableContent& con = session.Con(fsLeft);
  EXPECT_EQ(con.CharPerLine(), huge);
  // Column 1 starts at huge, column 2 at twice that, and column 3 lies behind the last width. None
  // can be reached by padding the row, so the text is reported as lost and no edit is made.
  for (std::int32_t col : {1, 2, 3}) {
    SCOPED_TRACE(col);
    bool lost = false;
    TVtEditList list;
    // Taken anew in each round and released at its end, so that Saved below can run its job.
    std::scoped_lock lock(session.LockObject());
    con.GetLists(0).ModifyCellCreateList(list, 0, col, "x", lost);
    EXPECT_TRUE(lost);
    EXPECT_EQ(list.Count(), 0);
  }
  EXPECT_EQ(Saved(session, "wide-saved.txt"), "abc\n");
}

TEST_F(TTableContentTest, AFailedConversionIsLoggedWithTheFile)
{
  TTableTestSession& session = Open(File("empty.html", "<p>nothing</p>"), TTableConvertKind::convertHTMLTable);
  EXPECT_THAT(session.Con(fsLeft).ErrorMsg(), StartsWith("Conversion Error: "));
  bool logged = false;
  // Searches for the full path, so a message that merely reports a failure without naming the file
  // does not count.
  for (int i = 0; i < Log->Count(); ++i)
    logged = logged || Log->Items(i).Text.find(Folder.File("empty.html")) != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(TTableContentTest, OverridesAnnounceTheirSideOnlyWhenTheyChange)
{
  TTableTestSession& session = Open(File("n.csv", "a,b\n1,2\n"));
  TTableContent& right = session.Con(fsRight);
  // Drops the notices from opening and loading, which would otherwise come ahead of the expected
  // ones.
  session.Notices.clear();
  TVtCellFmt fmt = TableFmt(u';', u'"');
  right.SetFmtAlt(fmt);
  right.SetFmtAlt(fmt);
  right.SetRgnAlt({dateYMD, u'-', u'.', u' '});
  right.SetRgnAlt({dateYMD, u'-', u'.', u' '});
  // A partly empty value is the empty one: no change.
  session.Con(fsLeft).SetRgnAlt({dateYMD, u'-', 0, u' '});
  right.SetFirstKindAlt(2, firstNames);
  right.SetFirstKindAlt(2, firstNames);
  // A list equal to the stored one must stay silent, just like a repeated single value. Adding
  // sheet 0 makes it differ and gives one more notice.
  TVtSparseList<TTableFirstKind> kinds;
  kinds.Set(2, firstNames);
  right.SetFirstKindAltList(kinds);
  kinds.Set(0, firstData);
  right.SetFirstKindAltList(kinds);
  // Nine calls give four notices, all for the right side: the cell format, the regional settings,
  // the header kind of sheet 2, and the list extended by sheet 0.
  EXPECT_THAT(session.Notices, ElementsAre(TVtIntegerDynArray{34}, TVtIntegerDynArray{36}, TVtIntegerDynArray{32},
                                           TVtIntegerDynArray{32}));
  EXPECT_EQ(right.GetFirstKindAlt(0), firstData);
  // A sheet without an entry answers firstDetect, even when sheets on both sides of it have one.
  EXPECT_EQ(right.GetFirstKindAlt(1), firstDetect);

  // Saving with another cell format or header kind asks first.
  TTableFormat other;
  other.Assign(session.Format(fsLeft));
  EXPECT_FALSE(session.Con(fsLeft).ConfirmSave(other));
  other.SetFirstKind(firstNames);
  EXPECT_TRUE(session.Con(fsLeft).ConfirmSave(other));
  // Puts the header kind back first, so that the cell format alone is what makes ConfirmSave ask.
  other.SetFirstKind(session.Format(fsLeft).FirstKind());
  other.SetFmt(fmt);
  EXPECT_TRUE(session.Con(fsLeft).ConfirmSave(other));
}
