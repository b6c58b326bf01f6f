// Compound folder reports: each file row of a side-by-side HTML report links
// to the report of its own file comparison (the real text and table kinds),
// saved into "DvFiles" beside the report.
#include "DirReportLayouts.h"
#include "DirReportTestSupport.h"
#include "DvColors.h"
#include "DvFileFormatManager.h"
#include "DvSessionManager.h"
#include "TestXlsx.h"
#include "VtFileAPI.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

using testing::HasSubstr;

namespace {

// The addresses the page links to.
std::vector<std::string> DirReportLinks(const std::string& Html)
{
  std::vector<std::string> links;
  const std::regex href("href=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(Html.begin(), Html.end(), href); it != std::sregex_iterator(); ++it)
    links.push_back((*it)[1]);
  return links;
}

// The files of a folder and their contents.
std::map<std::string, std::string> DirFolderFiles(const std::string& Folder)
{
  std::map<std::string, std::string> files;
  if (!VtDirExists(Folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(Folder))
    files[entry.path().filename().string()] = ReadTestFile(entry.path().string());
  return files;
}

}  // namespace

class TDirCompoundTest : public TDirReportTest {
protected:
  TDirCompoundTest()
  {
    Sessions.LoadGlobal();
    DvSetSessionManager(&Sessions);
    ColorsManager = std::make_unique<TColorsManager>();
  }
  ~TDirCompoundTest() override
  {
    DvSetSessionManager(nullptr);
    ColorsManager.reset();
  }

  void MakeTree()
  {
    File("A/a.txt", "one\ntwo\n");
    File("B/a.txt", "one\nthree\n");
    File("A/same.txt", "same\n");
    File("B/same.txt", "same\n");
    File("A/sub/deep.txt", "left\n");
    File("B/sub/deep.txt", "right\n");
    File("A/orphan.txt", "only left\n");
    Load();
  }
  // A compound report saved as Name; its text as written.
  std::string Compound(const std::string& Name)
  {
    std::unique_ptr<TDvReport> report = NewReport(layoutSideBySide, ofHTML);
    static_cast<TDirReportState&>(report->State()).SetCompound(true);
    Save(*report, Name);
    return ReadTestFile(Folder.File(Name));
  }

  TSessionManager Sessions;
};

TEST_F(TDirCompoundTest, EveryFileRowLinksToAReportOfItsOwnThatExists)
{
  MakeTree();
  const std::string html = Compound("report.html");
  const std::vector<std::string> links = DirReportLinks(html);
  // Each file row links both of its names.
  // Each file row links its names: both of a pair, the one of an orphan.
  ASSERT_EQ(links.size(), 7u) << html;
  std::set<std::string> distinct(links.begin(), links.end());
  EXPECT_EQ(distinct.size(), 4u);
  for (const std::string& link : distinct) {
    EXPECT_TRUE(link.starts_with("DvFiles/Dir") && link.ends_with(".html")) << link;
    const std::string child = ReadTestFile(Folder.File(link));
    EXPECT_THAT(child, HasSubstr("<html>")) << link;
  }
  const std::map<std::string, std::string> files = DirFolderFiles(Folder.File("DvFiles"));
  EXPECT_EQ(files.size(), 4u) << "nothing beside the linked reports";
  // Each child is the report of its own pair.
  bool found = false;
  for (const auto& [name, text] : files)
    found = found || (text.find("Text Compare") != std::string::npos && text.find(Folder.File("A/a.txt")) != std::string::npos &&
                      text.find(Folder.File("B/a.txt")) != std::string::npos);
  EXPECT_TRUE(found);
}

TEST_F(TDirCompoundTest, ALaterRunIntoTheSameFolderOverwritesNoChild)
{
  MakeTree();
  Compound("first.html");
  const std::map<std::string, std::string> before = DirFolderFiles(Folder.File("DvFiles"));
  ASSERT_EQ(before.size(), 4u);
  const std::string html = Compound("second.html");
  const std::map<std::string, std::string> after = DirFolderFiles(Folder.File("DvFiles"));
  EXPECT_EQ(after.size(), 8u);
  for (const auto& [name, text] : before) EXPECT_EQ(after.at(name), text) << name;
  for (const std::string& link : DirReportLinks(html))
    EXPECT_FALSE(before.contains(link.substr(std::string("DvFiles/").size()))) << link;
}

TEST(DirCompoundNames, ChildFilesAreCreatedExclusivelyUnderNewNames)
{
  // Names made within one millisecond differ.
  std::set<std::string> names;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(names.insert(DirCompoundNextName()).second);

  // An existing name is skipped, its file untouched.
  TTestFolder folder;
  WriteTestFile(folder.File("Dirx.html"), "an older report");
  int calls = 0;
  const std::string name = DirCompoundCreateFile(folder.Path(), [&] { return ++calls == 1 ? "x" : "y"; });
  EXPECT_EQ(name, "Diry.html");
  EXPECT_EQ(ReadTestFile(folder.File("Dirx.html")), "an older report");
  EXPECT_TRUE(VtFileExists(folder.File("Diry.html")));
  EXPECT_THROW(DirCompoundCreateFile(folder.File("missing"), [] { return "z"; }), Exception);
}

TEST_F(TDirCompoundTest, WithoutTheFolderTheRowsCarryNoLink)
{
  MakeTree();
  WriteTestFile(Folder.File("DvFiles"), "a file where the folder would go");
  const std::string html = Compound("report.html");
  EXPECT_TRUE(DirReportLinks(html).empty());
  EXPECT_THAT(html, HasSubstr("a.txt"));
  EXPECT_EQ(ReadTestFile(Folder.File("DvFiles")), "a file where the folder would go");
}

// The table kind linked: the rows of CSV files and workbooks link to table
// reports of their own pairs.
class TDirCompoundTableTest : public TDirCompoundTest {
protected:
  TDirCompoundTableTest()
  {
    // The program's formats: CSV files and workbooks are tables.
    auto formats = std::make_unique<TFileFormatManager>();
    formats->LoadGlobal();
    SetFileFormatManager(std::move(formats));
  }
  ~TDirCompoundTableTest() override { SetFileFormatManager(nullptr); }
};

TEST_F(TDirCompoundTableTest, CsvAndWorkbookRowsLinkToTableReportsOfTheirPairs)
{
  File("A/prices.csv", "item,price\npen,1\nink,2\n");
  File("B/prices.csv", "item,price\npen,1\nink,5\n");
  WriteTestXlsx(Folder.File("A/stock.xlsx"), {{"Stock", {{"item", "count"}, {"pen", "10"}}}});
  WriteTestXlsx(Folder.File("B/stock.xlsx"), {{"Stock", {{"item", "count"}, {"pen", "12"}}}});
  Load();
  const std::string html = Compound("report.html");
  const std::vector<std::string> links = DirReportLinks(html);
  ASSERT_EQ(links.size(), 4u) << html;
  const std::set<std::string> distinct(links.begin(), links.end());
  ASSERT_EQ(distinct.size(), 2u);
  std::set<std::string> pairs;
  for (const std::string& link : distinct) {
    SCOPED_TRACE(link);
    const std::string child = ReadTestFile(Folder.File(link));
    EXPECT_THAT(child, HasSubstr("<title>Table Compare</title>"));
    EXPECT_THAT(child, HasSubstr("TableItemSigDiff"));
    for (const char* name : {"prices.csv", "stock.xlsx"})
      if (child.find(std::string("A/") + name) != std::string::npos &&
          child.find(std::string("B/") + name) != std::string::npos)
        pairs.insert(name);
  }
  EXPECT_EQ(pairs, (std::set<std::string>{"prices.csv", "stock.xlsx"}));
  // Each child shows its own differing cell.
  std::string children;
  for (const std::string& link : distinct) children += ReadTestFile(Folder.File(link));
  EXPECT_THAT(children, HasSubstr(">5<"));
  EXPECT_THAT(children, HasSubstr(">12<"));
  EXPECT_THAT(children, HasSubstr("\nStock &nbsp;\n"));  // the workbook's sheet-name line
}
