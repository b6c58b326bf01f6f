// Table reports of real Table Compare sessions over CSV files and workbooks:
// which rows and sheets the meta report holds, the items' stream form, the
// three layouts in plain text and HTML against reference files in
// tests/Table/reports/, the column layout of the side-by-side rows and the
// statistic lines.
#include "TableReport.h"

#include "DvColors.h"
#include "DvFileFormatManager.h"
#include "DvJobs.h"
#include "DvMetaReport.h"
#include "DvReport.h"
#include "DvVersion.h"
#include "TableDriver.h"
#include "TableReportLayouts.h"
#include "TestFiles.h"
#include "TestXlsx.h"
#include "VtComponent.h"
#include "VtFormat.h"
#include "VtSettingsTree.h"
#include "VtStreams.h"
#include "VtUtf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

using testing::HasSubstr;
using testing::Not;

namespace {

// Both presets are copied from the shared table of favourite filters. OpenFiles installs
// TableReportAll on each new report, so a test that wants equal rows hidden has to set
// TableReportDiff after opening its files.
const TFileShowConditions TableReportAll = FileCompareFavShowConditions[favCompareAll];
const TFileShowConditions TableReportDiff = FileCompareFavShowConditions[favDiff];

// Output of a command run by the shell, and its exit status.
std::string TableReportRun(const std::string& Command, int& Status)
{
  std::string output;
  // Error output is merged into the captured text, so a caller that expects an empty string also
  // fails on warnings and on the shell's own "not found" message.
  FILE* pipe = ::popen((Command + " 2>&1").c_str(), "r");
  // Status is left untouched when the pipe cannot be opened, so callers must preset it to a value
  // that does not mean success.
  if (!pipe) return output;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = ::pclose(pipe);
  // A command ended by a signal has no exit code. It is reported as -1, which cannot be mistaken
  // for the 0 of a clean exit.
  Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

// Replaces the two parts of a report that vary between runs, so the rest can be compared exactly.
// Both patterns stop at "<" or at a line end, which keeps the markup that follows: "Produced:
// 5/1/2024<br>" becomes "Produced: DATE<br>".
std::string TableReportStable(const std::string& Text)
{
  static const std::regex produced("(Produced: )[^<\r\n]*"), version("Duvessa [0-9][^<\r\n]*");
  return std::regex_replace(std::regex_replace(Text, produced, "$1DATE"), version, "Duvessa VERSION");
}

void ExpectTableReportReference(const std::string& Name, const std::string& Actual)
{
  // A non-fatal check, so a caller looping over several layouts still reports the remaining ones
  // after a mismatch. The actual text is handed to the reader of the reference file as well.
  EXPECT_EQ(Actual, ReadReferenceFile(std::string(DV_TABLE_REPORT_REFERENCES) + "/" + Name, Actual))
      << "differs from " << Name;
}

// One side of a row item: its number, "-" in front for a missing side.
std::string TableReportSide(const TTableMetaItem& Item, TFile2Side Side)
{
  // A missing side still carries a number: Missing set with Nums 3 gives "-3", while a present row
  // 3 gives "3".
  return (Item.Missing[Side] ? "-" : "") + std::to_string(Item.Nums[Side]);
}

// The comparison of the report tests: a text column, a number, a Boolean
// and a date; one row changed, one left and one right orphan.
const char* const TableReportLeft =
    "Name,Count,Active,Day\nalpha,1,TRUE,1/5/2024\nbeta,2,FALSE,2/6/2024\ngamma,3,TRUE,3/7/2024\n"
    "delta,4,FALSE,4/8/2024\n";
// Against the left data, beta's count goes from 2 to 20, gamma is gone and epsilon is added at the
// end. Epsilon's name holds "<", ">" and "&", so the HTML layouts must escape it while plain text
// keeps it as it is. Tests rely on this row order when they address items by index.
const char* const TableReportRight =
    "Name,Count,Active,Day\nalpha,1,TRUE,1/5/2024\nbeta,20,FALSE,2/6/2024\ndelta,4,FALSE,4/8/2024\n"
    "epsilon <i> & co,5,TRUE,5/9/2024\n";

}  // namespace

// Runs a real comparison and binds a report to its session. One of the Open methods must come
// first, since State, Build and Save all need the report it creates. Build lists the meta items
// without rendering them, in a meta report of its own, whereas Save runs the whole job and returns
// the text of the file. The settings folder, format manager and colors manager are global, so they
// are set up and taken down around every test.
class TTableReportTest : public ::testing::Test {
protected:
  TTableReportTest()
  {
    // The settings folder is redirected before either manager calls LoadGlobal. Moving this line
    // down would let them load while the previous folder is still in force.
    DvSetSettingsDir(Settings.Path());
    auto store = std::make_unique<TFileFormatManager>();
    store->LoadGlobal();
    SetFileFormatManager(std::move(store));
    ColorsManager = std::make_unique<TColorsManager>();
    ColorsManager->LoadGlobal();
  }
  ~TTableReportTest() override
  {
    // The report was initialised with the driver's session, so it has to go before the driver. The
    // global managers follow, and the settings folder is cleared last.
    Report.reset();
    Driver.reset();
    ColorsManager.reset();
    SetFileFormatManager(nullptr);
    DvSetSettingsDir({});
  }

  // Compares two files written as Name with the left and right data (a
  // workbook when Name ends in ".xlsx").
  TTableSession& Open(const std::string& Left, const std::string& Right, const std::string& Ext = "csv")
  {
    // The extension matters beyond the name: the session detects the file format from it.
    WriteTestFile(Folder.File("left." + Ext), Left);
    WriteTestFile(Folder.File("right." + Ext), Right);
    return OpenFiles("left." + Ext, "right." + Ext);
  }
  TTableSession& OpenBooks(const std::vector<TTestXlsxSheet>& Left, const std::vector<TTestXlsxSheet>& Right)
  {
    WriteTestXlsx(Folder.File("left.xlsx"), Left);
    WriteTestXlsx(Folder.File("right.xlsx"), Right);
    return OpenFiles("left.xlsx", "right.xlsx");
  }
  TTableSession& OpenFiles(const std::string& Left, const std::string& Right)
  {
    // The old report still refers to the session of the old driver, so it is dropped before the
    // driver is replaced. For the same reason a session reference returned by an earlier Open is
    // no longer valid after this call.
    Report.reset();
    Driver = std::make_unique<TTableDriver>();
    // Loaded as a new session is: the formats are detected from the names.
    Driver->Session().LoadEx(nullptr);
    Driver->SetSpecs(Folder.File(Left), Folder.File(Right));
    // The titles are the bare file names, whereas the specs carry the full path of the test
    // folder.
    Driver->Session().SetTitles(fsLeft, Left);
    Driver->Session().SetTitles(fsRight, Right);
    // The fatal ASSERT macros need a function returning void, so these are EXPECT checks and a
    // failed comparison still goes on to build a report.
    EXPECT_TRUE(Driver->Run(60000));
    EXPECT_EQ(Driver->Session().JobStatus(), jcsSuccess);
    Report = std::make_unique<TDvReport>(&Owner, TTableReportState::ClassRec);
    Report->Init(&Driver->Session());
    // Each opening makes a new report with a new state. Options set for one case therefore do not
    // reach the next, and a test must set its own after opening.
    State().SetDisplayFilter(TableReportAll);
    return Driver->Session();
  }
  // The cast is unchecked. It holds because OpenFiles creates the report with
  // TTableReportState::ClassRec.
  TTableReportState& State() const { return static_cast<TTableReportState&>(Report->State()); }

  // The meta report of the session as the engine builds it (under the
  // session lock), each item read back from the item file: "H:" and the
  // sheet item indexes, "S:" the sheet's name and column count, or a row
  // "left,right token" with "|" after a last item.
  std::vector<std::string> Build()
  {
    Multi = std::make_unique<TMetaMultiReport>();
    Meta = Multi->NewReport();
    {
      // The lock covers only the building. Reading the items back afterwards works on the meta
      // report alone and leaves the session free.
      std::lock_guard lock(Driver->Session().LockObject());
      // No report is passed, so there is nothing to store header pictures in, and rows built here
      // have -1 in Images even when an image source is set.
      State().BuildMetaReport(nullptr, *Meta, Driver->Session());
    }
    std::vector<std::string> items;
    for (int i = 0; i < Meta->Count(); ++i) {
      // Every AddRef is paired with the Release at the end of the loop body. The item's text is
      // composed before that, as the reference should not be used after the release.
      TMetaItem& item = Meta->AddRef(i);
      if (const auto* header = dynamic_cast<TTableMetaHeader*>(&item)) {
        std::string text = "H:";
        for (const std::int32_t index : header->SheetItems) text += std::to_string(index) + ";";
        items.push_back(text);
      } else if (const auto* sheet = dynamic_cast<TTableMetaSheet*>(&item)) {
        items.push_back("S:" + sheet->Name + ":" + std::to_string(sheet->Columns.size()));
      } else {
        // The cast to a reference throws on an unexpected kind of item, so an unknown item fails
        // the test instead of being listed as a row.
        const auto& row = dynamic_cast<TTableMetaItem&>(item);
        items.push_back(TableReportSide(row, fsLeft) + "," + TableReportSide(row, fsRight) + " " +
                        StatToTokenStr(row.Stat) + (dynamic_cast<TTableMetaLastItem*>(&item) ? "|" : ""));
      }
      Meta->Release(i, false);
    }
    return items;
  }

  // The report saved to a file and read back, made stable.
  std::string Save(TOutputFormat Format, TTableLayout Layout)
  {
    // Format and layout are options of the state, so they must be set before the job is created
    // and run.
    State().SetOutputFormat(Format);
    State().SetTableLayout(Layout);
    TJobContext context(nullptr);
    TReportJob* job = Report->SaveToFileJobCreate(&context, Folder.File("report.out"));
    context.Run();
    EXPECT_TRUE(context.WaitFor());
    // The status is read only after WaitFor has returned, and the job's own error text is added to
    // a failure.
    EXPECT_EQ(job->Status(), jsSuccess) << job->ErrorMessage();
    // Only the returned text is made stable; the file keeps the raw report. Each save overwrites
    // the same file, so anything that inspects it must do so before the next save.
    return TableReportStable(ReadTestFile(Folder.File("report.out")));
  }

  TTestFolder Settings;
  TTestFolder Folder;
  // Owner is handed to each report's constructor. Being declared before Report, it is destroyed
  // after it.
  TComponent Owner{nullptr};
  std::unique_ptr<TTableDriver> Driver;
  std::unique_ptr<TDvReport> Report;
  std::unique_ptr<TMetaMultiReport> Multi;
  std::unique_ptr<TMetaReport> Meta;
};

TEST_F(TTableReportTest, TheMetaReportHoldsTheRowsAndSheetsTheOptionsAsk)
{
  // Only sheet Two differs, in its last row, so the expected lists show that equal sheets are
  // reported as well. For the whole workbook the header reads "1;4;8;": item 0 is the header,
  // sheet One is item 1 with rows 2 and 3, sheet Two is item 4 with rows 5 to 7, and sheet Three
  // is item 8.
  const std::vector<TTestXlsxSheet> left = {{"One", {{"k", "v"}, {"a", "1"}}},
                                             {"Two", {{"k", "v"}, {"b", "2"}, {"c", "3"}}},
                                             {"Three", {{"k", "v"}, {"d", "4"}}}};
  const std::vector<TTestXlsxSheet> right = {{"One", {{"k", "v"}, {"a", "1"}}},
                                              {"Two", {{"k", "v"}, {"b", "2"}, {"c", "30"}}},
                                              {"Three", {{"k", "v"}, {"d", "4"}}}};
  // Declared outside the cases because the state is given its address. It must live through the
  // Build of the case that uses it.
  TReportSelection selection;
  struct TCase {
    const char* Name;
    std::function<void()> Open;
    std::function<void(TTableReportState&)> Setup;
    // Row numbers are one-based and count the names row, so the first data row is "2,2". The
    // trailing "|" appears only when the last row of a sheet or of a selected range is itself
    // reported. In the orphan case under the difference filter, "4,5" is the last row but is
    // hidden, so "-3,4 -+" has no bar.
    std::vector<std::string> Expected;
  } cases[] = {
      {"a delimited table has one unnamed sheet",
       [&] { Open("id,v\n1,a\n2,b\n", "id,v\n1,a\n2,c\n"); }, {},
       {"H:1;", "S::2", "1,1 =", "2,2 =", "3,3 <>|"}},
      {"every sheet of a workbook",
       [&] { OpenBooks(left, right); }, {},
       {"H:1;4;8;", "S:One:2", "1,1 =", "2,2 =|", "S:Two:2", "1,1 =", "2,2 =", "3,3 <>|", "S:Three:2", "1,1 =",
        "2,2 =|"}},
      {"the current sheet only, recorded as the first entry",
       [&] { OpenBooks(left, right); },
       [](TTableReportState& S) { S.SetCurSheetOnly(true), S.CurSheet = 1; },
       {"H:1;", "S:Two:2", "1,1 =", "2,2 =", "3,3 <>|"}},
      {"two selected ranges, each ending in a last item",
       [&] { Open("id,v\n1,a\n2,b\n3,c\n4,d\n5,e\n", "id,v\n1,a\n2,b\n3,c\n4,d\n5,e\n"); },
       [&](TTableReportState& S) {
         // Ranges are zero-based and include both ends: {1, 1} gives row 2 alone. The table has
         // six rows, indexes 0 to 5, so {3, 9} runs past the end and is cut to rows 4 to 6. The
         // names row lies outside both ranges and is not reported.
         selection.Ranges = {{1, 1}, {3, 9}};
         S.SetSelection(&selection);
         S.SetBools(TReportState::ipSelectionOnly, true);
       },
       {"H:1;", "S::2", "2,2 =|", "4,4 =", "5,5 =", "6,6 =|"}},
      {"a missing row takes the number of the nearest earlier row of its side",
       [&] { Open("id,v\n1,a\n2,b\n3,c\n", "id,v\n1,a\n2,b\nx,new\n3,c\n"); },
       [](TTableReportState& S) { S.SetDisplayFilter(TableReportDiff); },
       {"H:1;", "S::2", "1,1 =", "-3,4 -+"}},
      {"the summary reports every row whatever the filter",
       [&] { Open("id,v\n1,a\n2,b\n3,c\n", "id,v\n1,a\n2,b\nx,new\n3,c\n"); },
       [](TTableReportState& S) { S.SetDisplayFilter({}), S.SetTableLayout(TTableLayout::layoutSummary); },
       {"H:1;", "S::2", "1,1 =", "2,2 =", "3,3 =", "-3,4 -+", "4,5 =|"}},
      {"a filter hiding the last row leaves no last item; the names row stays",
       [&] { Open("id,v\n1,a\n2,b\n", "id,v\n1,x\n2,b\n"); },
       [](TTableReportState& S) { S.SetDisplayFilter(TableReportDiff); },
       {"H:1;", "S::2", "1,1 =", "2,2 <>"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Open();
    // Cases without options leave Setup empty, and calling an empty std::function would throw.
    if (c.Setup) c.Setup(State());
    EXPECT_EQ(Build(), c.Expected);
    // Detaches the local selection from the state once the case is done, so that no pointer to it
    // is left behind.
    State().SetSelection(nullptr);
  }
}

TEST_F(TTableReportTest, RowItemsHoldTheMapsCellsKindsAndModifications)
{
  Open(TableReportLeft, TableReportRight);
  Build();
  // Items: header, sheet, the names row, alpha, beta.
  auto& beta = Meta->AddRefAs<TTableMetaItem>(4);
  ASSERT_EQ(beta.CellMods.size(), 4u);
  EXPECT_EQ(beta.CellMods[0], modNo);
  // CellMods has one entry per column, shared by both sides, while Cells, Nums and Missing are
  // held per side.
  EXPECT_EQ(beta.CellMods[1], modSigDiff);
  ASSERT_EQ(beta.Cells[fsRight].size(), 4u);
  EXPECT_EQ(beta.Cells[fsRight][0].Segs.at(0).Text, "beta");
  EXPECT_EQ(beta.Cells[fsRight][1].Kind, valNum);
  // The changed number is marked as a whole: 2 against 20 gives the segment "20", not a common "2"
  // followed by a different "0".
  EXPECT_EQ(beta.Cells[fsRight][1].Segs.at(0).Text, "20");
  EXPECT_EQ(beta.Cells[fsRight][1].Segs.at(0).Diff, diffSig);
  EXPECT_EQ(beta.Cells[fsRight][2].Kind, valBool);
  EXPECT_EQ(beta.Cells[fsRight][0].Kind, valStr);
  EXPECT_EQ(beta.Stat, statSigDiff);
  EXPECT_EQ(beta.Images, (std::array<std::int32_t, 2>{-1, -1})) << "no image source headless";
  Meta->Release(4, false);
  auto& sheet = Meta->AddRefAs<TTableMetaSheet>(1);
  ASSERT_EQ(sheet.Columns.size(), 4u);
  // Columns are named by letter, not by the text in the names row, so the "Count" column is "B".
  // Both sides agree here and the joined name is a single letter. MapCol is zero-based, hence 1
  // for the second column.
  EXPECT_EQ(sheet.Columns[1].SideNames, (std::array<std::string, 2>{"B", "B"}));
  EXPECT_EQ(sheet.Columns[1].Names, "B");
  EXPECT_EQ(sheet.Columns[1].MapCol, 1);
  EXPECT_EQ(sheet.Image, -1);
  Meta->Release(1, false);
}

TEST(TableReportItems, EveryItemKindReadsBackWhatItWrote)
{
  TTableMetaHeader header;
  // The values in these three items are picked to be distinct and to include -1, empty strings and
  // an empty segment list, so a field that is skipped or swapped shows up. They do not describe a
  // table that could be compared.
  header.SheetItems = {1, 7, -1};
  TTableMetaSheet sheet;
  sheet.Columns = {{{"A", "B"}, 9, 2, "A/B"}, {{"", "C"}, -1, 3, "-/C"}};
  sheet.Image = 12;
  sheet.Name = "Left sheet/Right sheet";
  TTableMetaLastItem item;
  // The second segment holds a two-byte UTF-8 character, so a length written in characters but
  // read in bytes would upset everything after it.
  item.Cells[fsLeft] = {{{{"ab", diffNo}, {"c\xC3\xA9", diffSig}}, valStr}, {{{"1.5", diffInsig}}, valNum}};
  item.Cells[fsRight] = {{{}, valStr}, {{{"2", diffSig}}, valCurrency}};
  item.Images = {4, -1};
  item.Missing = {false, true};
  item.CellMods = {modSigDiff, modInsigLeft};
  item.Nums = {12, 11};
  item.Stat = statSigLeft;

  // The three records are written back to back with nothing between them. Each Load must consume
  // exactly what its Save wrote, or the next record starts at the wrong place.
  TMemoryStream stream;
  header.Save(stream);
  sheet.Save(stream);
  item.Save(stream);
  stream.SetPosition(0);
  TTableMetaHeader header2;
  TTableMetaSheet sheet2;
  TTableMetaLastItem item2;
  header2.Load(stream);
  sheet2.Load(stream);
  item2.Load(stream);
  EXPECT_EQ(header2.SheetItems, header.SheetItems);
  EXPECT_EQ(sheet2.Columns, sheet.Columns);
  EXPECT_EQ(sheet2.Image, 12);
  EXPECT_EQ(sheet2.Name, sheet.Name);
  for (const TFile2Side side : {fsLeft, fsRight}) {
    // These size checks are fatal because the loops below index both lists with the same
    // positions.
    ASSERT_EQ(item2.Cells[side].size(), 2u);
    for (std::size_t c = 0; c < 2; ++c) {
      const TTableMetaCell &a = item.Cells[side][c], &b = item2.Cells[side][c];
      EXPECT_EQ(b.Kind, a.Kind);
      ASSERT_EQ(b.Segs.size(), a.Segs.size());
      for (std::size_t s = 0; s < a.Segs.size(); ++s) {
        EXPECT_EQ(b.Segs[s].Text, a.Segs[s].Text);
        EXPECT_EQ(b.Segs[s].Diff, a.Segs[s].Diff);
      }
    }
  }
  EXPECT_EQ(item2.Images, item.Images);
  EXPECT_EQ(item2.Missing, item.Missing);
  EXPECT_EQ(item2.CellMods, item.CellMods);
  EXPECT_EQ(item2.Nums, item.Nums);
  EXPECT_EQ(item2.Stat, item.Stat);
  // Nothing may be left over: a field that is written but not read by the last item would leave
  // the position short of the end.
  EXPECT_EQ(stream.Position(), stream.Size());

  // A damaged record is an error, not a huge allocation.
  TMemoryStream damaged;
  // The stream holds a single negative integer, so the first thing the row item reads is already
  // invalid.
  VtWriteInt(damaged, -5);
  damaged.SetPosition(0);
  TTableMetaItem bad;
  EXPECT_THROW(bad.Load(damaged), EMetaReportError);
}

TEST_F(TTableReportTest, LayoutsMatchTheirReferenceFiles)
{
  struct TCase {
    const char* Name;
    TOutputFormat Format;
    TTableLayout Layout;
    // Whether row numbers are included. It is set for every case, as the columns of the
    // side-by-side layout depend on it.
    bool Nums;
  } cases[] = {
      {"sidebyside-nums.txt", ofPlainText, TTableLayout::layoutSideBySide, true},
      {"sidebyside.txt", ofPlainText, TTableLayout::layoutSideBySide, false},
      {"sidebyside-nums.html", ofHTML, TTableLayout::layoutSideBySide, true},
      {"interleaved.txt", ofPlainText, TTableLayout::layoutInterleaved, false},
      {"interleaved.html", ofHTML, TTableLayout::layoutInterleaved, false},
      {"summary.txt", ofPlainText, TTableLayout::layoutSummary, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The files are compared afresh for each case, so no layout or option from the previous one
    // can affect the output.
    Open(TableReportLeft, TableReportRight);
    State().SetBools(TReportState::ipIncludeNums, c.Nums);
    const std::string text = Save(c.Format, c.Layout);
    ExpectTableReportReference(c.Name, text);
    if (c.Format == ofHTML) {
      // Preset to a failure value, since TableReportRun leaves it alone if the command cannot be
      // started.
      int status = -1;
      // Checks the raw file that Save has just written. With --noout the tool prints nothing but
      // its complaints, so an empty output together with status 0 means the HTML was parsed
      // without remarks. The tool has to be installed for this test to pass.
      EXPECT_EQ(TableReportRun("xmllint --html --noout '" + Folder.File("report.out") + "'", status), "");
      EXPECT_EQ(status, 0);
    }
  }
}

TEST_F(TTableReportTest, SideBySideColumnsAlignByKindAroundTheToken)
{
  Open(TableReportLeft, TableReportRight);
  for (const bool nums : {true, false}) {
    SCOPED_TRACE(nums);
    State().SetBools(TReportState::ipIncludeNums, nums);
    // The save comes first because it renders the report, and the checks below inspect the
    // layouter it leaves behind.
    const std::string text = Save(ofPlainText, TTableLayout::layoutSideBySide);
    ASSERT_FALSE(Report->Layouts().empty());
    auto* layouter = dynamic_cast<TTableSideBySideLayouter*>(Report->Layouts()[0].Layouter.get());
    ASSERT_NE(layouter, nullptr);
    // Four columns per side. With numbers the order is left number 0, left cells 1 to 4, token 5,
    // right number 6 and right cells 7 to 10, which makes 11 cells. Without them it is left 0 to
    // 3, token 4 and right 5 to 8, which makes 9, and the right number has index -1.
    const std::int32_t n = 4;
    EXPECT_EQ(layouter->CIToken(), nums ? n + 1 : n);
    EXPECT_EQ(layouter->CIColsLow(fsLeft), nums ? 1 : 0);
    EXPECT_EQ(layouter->CIColsLow(fsRight), nums ? n + 3 : n + 1);
    EXPECT_EQ(layouter->CINum(fsRight), nums ? n + 2 : -1);
    // The last row rendered: epsilon, a right orphan.
    const TRenderedRow& row = layouter->GetFontRow(fBody);
    ASSERT_EQ(row.GetCount(), 2 * n + 1 + (nums ? 2 : 0));
    EXPECT_EQ(row.GetCells(layouter->CIToken()).Text(), u"-+");
    const std::int32_t right = layouter->CIColsLow(fsRight);
    EXPECT_EQ(row.GetCells(right).Text(), u"epsilon <i> & co");
    EXPECT_EQ(row.GetCells(right).Align, caLeft);
    EXPECT_EQ(row.GetCells(right + 1).Align, caRight);   // a number
    EXPECT_EQ(row.GetCells(right + 2).Align, caCenter);  // a Boolean
    EXPECT_EQ(row.GetCells(right + 3).Align, caRight);   // a date
    // The missing left side is rendered as empty cells of the ordinary kind, so the row still has
    // its full number of cells.
    EXPECT_EQ(row.GetCells(layouter->CIColsLow(fsLeft)).Text(), u"");
    EXPECT_EQ(row.GetCells(layouter->CIColsLow(fsLeft)).Kind, FileCellSame);
    EXPECT_THAT(text, HasSubstr("epsilon"));
  }
}

TEST_F(TTableReportTest, TheSummaryCountsEachSheetAsTheSessionJudgedIt)
{
  // Prices has one changed row (ink) and one left orphan (cap), and Stock has one right orphan
  // (nib). Every kind of line checked at the end therefore occurs exactly once.
  const std::vector<TTestXlsxSheet> left = {{"Prices", {{"item", "price"}, {"pen", "1"}, {"ink", "2"}, {"cap", "3"}}},
                                             {"Stock", {{"item", "count"}, {"pen", "10"}}}};
  const std::vector<TTestXlsxSheet> right = {{"Prices", {{"item", "price"}, {"pen", "1"}, {"ink", "5"}}},
                                              {"Stock", {{"item", "count"}, {"pen", "10"}, {"nib", "4"}}}};
  TTableSession& session = OpenBooks(left, right);
  ASSERT_EQ(session.GetSheetCount(), 2);
  const std::string text = Save(ofPlainText, TTableLayout::layoutSummary);
  ExpectTableReportReference("summary-sheets.txt", text);
  // The counts are the session's own.
  for (std::int32_t sheet = 0; sheet < 2; ++sheet) {
    // Indexed directly by the row status, with statSigDiff as the highest index it can hold.
    std::array<int, statSigDiff + 1> counts{};
    for (std::int32_t row = 0; row < session.GetMap().GetCount(sheet); ++row)
      ++counts[session.GetMap().GetStat(sheet, row, false)];
    const std::string name = "[" + session.GetMap().GetSheetNames(sheet) + "]";
    const std::size_t at = text.find(name);
    ASSERT_NE(at, std::string::npos) << name;
    // Cuts out one sheet's section, from its bracketed name to the next blank line, so that a
    // count from another sheet cannot satisfy the check. If no blank line follows, the length
    // becomes larger than the rest and substr stops at the end of the text.
    const std::string part = text.substr(at, text.find("\n\n", at) - at);
    for (std::size_t stat = 0; stat < counts.size(); ++stat)
      if (counts[stat] > 0) {
        EXPECT_THAT(part, HasSubstr(Format(State().SummaryStr(static_cast<TFileStat>(stat), false), {counts[stat]})));
      }
  }
  // These literal lines do not depend on the session's map, so they also catch an error that the
  // session and the report would share.
  EXPECT_THAT(text, HasSubstr("1 important difference row(s)"));
  EXPECT_THAT(text, HasSubstr("1 important left orphan row(s)"));
  EXPECT_THAT(text, HasSubstr("1 important right orphan row(s)"));
}

TEST(TableReportState, StatisticLinesAndOptionAnswers)
{
  TTableReportState state;
  // The expected strings are the unfilled patterns; the summary test passes the same patterns to
  // Format with the count. The last two statuses have no line of their own and answer with an
  // empty string.
  const std::pair<TFileStat, const char*> lines[] = {
      {statNo, "%d same row(s)"},
      {statInsigIgnored, "%d ignored unimportant difference row(s)"},
      {statInsigLeft, "%d unimportant left orphan row(s)"},
      {statInsigRight, "%d unimportant right orphan row(s)"},
      {statInsigDiff, "%d unimportant difference row(s)"},
      {statSigLeft, "%d important left orphan row(s)"},
      {statSigRight, "%d important right orphan row(s)"},
      {statSigDiff, "%d important difference row(s)"},
      {statIgnored, ""},
      {statSigSimilar, ""},
  };
  for (const auto& [stat, line] : lines) {
    EXPECT_EQ(state.SummaryStr(stat, false), line);
    EXPECT_EQ(state.SummaryStr(stat, true), "");
  }
  EXPECT_EQ(state.ID(), "Table");
  EXPECT_TRUE(state.HasHeader());
  EXPECT_TRUE(state.HasNums());
  EXPECT_EQ(state.GetBodyFontProp(), TFileColors::ipEditorFont);
  EXPECT_TRUE(state.UsesStyleKind(0));
  EXPECT_FALSE(state.UsesStyleKind(1));
  EXPECT_TRUE(state.UsesStyleKind(2));
  EXPECT_TRUE(state.UsesWrapMode(1));
  EXPECT_FALSE(state.UsesWrapMode(2));
  // Compares addresses of class records: the lookup for a Table Compare session must return this
  // very record, not merely an equal one.
  EXPECT_EQ(GetSessionReportStateClass(&TTableCompareSession::ClassRec), &TTableReportState::ClassRec);
  EXPECT_EQ(TableHeaderImageOf(modSigDiff), 12);
  EXPECT_EQ(TableHeaderImageOf(modInsigRight), 1);
  // An unchanged cell has no picture, shown by the same -1 that rows and sheets use in their image
  // fields.
  EXPECT_EQ(TableHeaderImageOf(modNo), -1);
}

TEST(TableReportState, CurSheetOnlyDropsTheBuiltMetaReportOnlyWhenItChanges)
{
  // Stands in for the report and counts how often the state asks for the built meta report to be
  // dropped.
  class TOwner : public IReportStateOwner {
  public:
    void MetaClear() override { ++Clears; }
    int Clears = 0;
  } owner;
  TTableReportState state;
  state.SetReport(&owner);
  // False is the value the state starts with, so setting it again must not throw away a finished
  // build.
  state.SetCurSheetOnly(false);
  EXPECT_EQ(owner.Clears, 0);
  state.SetCurSheetOnly(true);
  EXPECT_EQ(owner.Clears, 1);
  state.SetCurSheetOnly(true);
  EXPECT_EQ(owner.Clears, 1);
  state.CurSheet = 2;  // the view's field: no notice
  EXPECT_EQ(owner.Clears, 1);
}

TEST_F(TTableReportTest, HeaderImagesBecomeReportImagesOncePerReport)
{
  // A picture for every header image the source is asked for.
  class TImages : public ITableReportImages {
  public:
    std::string HeaderImage(std::int32_t Index) override
    {
      Asked.push_back(Index);
      // The length is given explicitly because the literal contains zero bytes; without it the
      // string would end at the first one.
      std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10", 24);
      return png + std::string(16, '\0');
    }
    std::vector<std::int32_t> Asked;
  } images;
  Open(TableReportLeft, TableReportRight);
  // Set after Open, because opening creates a new state that knows nothing of an earlier image
  // source.
  State().SetImages(&images);
  for (int run = 0; run < 2; ++run) {
    const std::string html = Save(ofHTML, TTableLayout::layoutSideBySide);
    // A multiset keeps duplicates, so an image added twice shows as a count of 2. A plain set
    // would hide exactly the fault this test looks for.
    std::multiset<std::string> names;
    for (std::int32_t i = ReportImageUserBase; i < Report->GetImageCount(); ++i) {
      names.insert(Report->GetImageNames(i));
      EXPECT_EQ(Report->GetImageCues(i), "<COL>");
    }
    // The changed row and the two orphans: each image once.
    EXPECT_EQ(names.count("TableHeaderSigMod"), 1u);
    // Gamma and epsilon are orphans on opposite sides but share this one picture, so it must not
    // be added once per row.
    EXPECT_EQ(names.count("TableHeaderSigAdd"), 1u);
    for (const std::string& name : names) EXPECT_EQ(names.count(name), 1u) << name;
    EXPECT_THAT(html, HasSubstr("TableHeaderSigMod.png"));
    // The cue "<COL>" is plain text and has to be escaped inside the attribute.
    EXPECT_THAT(html, HasSubstr("alt=\"&lt;COL&gt;\""));
    // A new build (an option changed) adds its images again.
    State().SetBools(TReportState::ipIncludeNums, run == 0);
  }
  // The lambda builds first and then takes the reference, so item belongs to the new meta report.
  // The image source is still set at this point, which shows that the missing report alone leads
  // to -1.
  auto& item = [&]() -> TTableMetaItem& {
    Build();
    return Meta->AddRefAs<TTableMetaItem>(4);
  }();
  EXPECT_EQ(item.Images, (std::array<std::int32_t, 2>{-1, -1})) << "no report to hold them";
  Meta->Release(4, false);
}

TEST_F(TTableReportTest, ACancelledBuildStopsAtTheNextRowAndWritesNothing)
{
  // The image source runs on the report's worker while the rows are built:
  // it cancels the job there, at the first changed row.
  class TCanceller : public ITableReportImages {
  public:
    explicit TCanceller(TDvReport& AReport) : Report(AReport) {}
    std::string HeaderImage(std::int32_t /*Index*/) override
    {
      // The job is looked up at the time of the call, since it does not exist yet when the
      // canceller is constructed.
      if (Report.Job()) Report.Job()->Cancel();
      ++Calls;
      return {};
    }
    TDvReport& Report;
    int Calls = 0;
  };
  Open(TableReportLeft, TableReportRight);
  // Written before the job starts, so the test can tell a file left untouched from one emptied or
  // partly overwritten.
  WriteTestFile(Folder.File("report.out"), "an older report");
  TCanceller canceller(*Report);
  State().SetImages(&canceller);
  State().SetOutputFormat(ofPlainText);
  TJobContext context(nullptr);
  TReportJob* job = Report->SaveToFileJobCreate(&context, Folder.File("report.out"));
  context.Run();
  context.WaitFor();
  EXPECT_EQ(job->Status(), jsCancelled);
  // Alpha is equal and asks for no picture, so beta makes the first call. Gamma and epsilon come
  // later and would ask for theirs if the build went on.
  EXPECT_EQ(canceller.Calls, 1) << "nothing is built after the cancel";
  EXPECT_EQ(ReadTestFile(Folder.File("report.out")), "an older report");
}

// Stored: CurSheetOnly (with the base options, Layout among them); the
// view's current sheet is not.
TEST(TableReportState, CurSheetOnlyIsStoredAndReadBack)
{
  TTableReportState state;
  {
    TVtSettingsTree tree("DVState");
    state.SaveEx(tree.AddElement("TTableReportState"), false);
    EXPECT_EQ(tree.ElementOf("TTableReportState")->ChildCount(), 0) << "defaults write nothing";
  }
  state.SetCurSheetOnly(true);
  state.SetTableLayout(TTableLayout::layoutInterleaved);
  // Set to something other than its initial 0, so that storing it by mistake would show both in
  // the list of names and in the state read back.
  state.CurSheet = 3;
  TVtSettingsTree tree("DVState");
  state.SaveEx(tree.AddElement("TTableReportState"), false);
  TVtXMLElement* node = tree.ElementOf("TTableReportState");
  std::vector<std::string> names;
  for (int i = 0; i < node->ChildCount(); ++i) names.push_back(node->Child(i)->Id());
  // Requires exactly these two names in any order, so an extra stored option fails as surely as a
  // missing one.
  EXPECT_THAT(names, testing::UnorderedElementsAre("CurSheetOnly", "Layout"));
  TTableReportState read;
  read.LoadEx(node);
  EXPECT_TRUE(read.CurSheetOnly());
  EXPECT_EQ(read.Layout(), TTableLayout::layoutInterleaved);
  EXPECT_EQ(read.CurSheet, 0);
}
