// Content searches of folder rows with the real text edit kind: which sides
// the filters' content items exclude, and what a search that cannot read its
// file leaves behind (an undecided, marked row, never "no match").
#include "DirTreeTestSupport.h"

#include "DirFilters.h"
#include "DirJobs.h"
#include "DirSearch.h"
#include "DirTreeWork.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

class TDirSearchTest : public TDirTreeTest {
protected:
  struct TItemDef {
    std::string Text;
    bool Non = false;
    bool RegExp = false;
    bool WholeWords = false;
    bool CaseSensitive = false;
  };
  void AddItems(const std::vector<TItemDef>& Items)
  {
    TDirOtherFilterList& list = Tree().GetFilters()->OtherFilters();
    for (const TItemDef& def : Items) {
      TVtPersistentClass cls = def.Non ? &TDirNonContentFilterItem::ClassRec : &TDirContentFilterItem::ClassRec;
      auto* item = static_cast<TDirContentFilterItem*>(list.GetItems(list.Add(cls)));
      item->SetFindText(def.Text);
      item->SetIsRegExp(def.RegExp);
      item->SetWholeWords(def.WholeWords);
      item->SetCaseSensitive(def.CaseSensitive);
    }
  }
  // Queues the searches of every row and runs the tree's work to its end.
  void SearchAll()
  {
    Tree().Work().QueueContentSearches(nullptr);
    ASSERT_TRUE(RunUntil([this] { return Tree().Work().GetIsBkgndIdle(); }));
  }
};

// Each case: the items, the left and right file (empty: none there), and
// whether each side ends up excluded.
TEST_F(TDirSearchTest, ContentItemsExcludeSides)
{
  struct TCase {
    const char* Name;
    std::vector<TItemDef> Items;
    const char* Left;
    const char* Right;
    bool LeftFiltered;
    bool RightFiltered;
  } cases[] = {
      {"plain item", {{"foo"}}, "one\nfoo bar\n", "one\ntwo\n", true, false},
      {"case ignored by default", {{"FOO"}}, "foo\n", "fo\n", true, false},
      {"case sensitive", {{"FOO", false, false, false, true}}, "foo\n", "FOO\n", false, true},
      // Only the right side is searched; the left keeps false.
      {"right only", {{"foo"}}, "", "foo\n", false, true},
      {"second item decides", {{"absent"}, {"bar"}}, "foo bar\n", "foo\n", true, false},
      {"negated item, text absent", {{"needle", true}}, "hay\nstack\n", "a needle\n", true, false},
      {"empty find text ignored", {{""}, {"", true}}, "foo\n", "bar\n", false, false},
      {"regular expression", {{"^fo+ba[rz]$", false, true}}, "x\nfoooobaz\n", "fobar \n", true, false},
      {"whole words", {{"foo", false, false, true}}, "food\n", "a foo.\n", false, true},
      // A match on the last line without a line ending, and in UTF-8 text.
      {"last line, UTF-8", {{"größe"}}, "a\nGRÖSSE größe", "groesse", true, false},
  };
  int n = 0;
  for (const TCase& c : cases) {
    const std::string name = "c" + std::to_string(n++) + ".txt";
    std::string sides;
    if (*c.Left) {
      MakeFile("L/" + name, c.Left);
      sides += 'L';
    }
    if (*c.Right) {
      MakeFile("R/" + name, c.Right);
      sides += 'R';
    }
    SetRoot<TDirCompareSession>("LR");
    AddItems(c.Items);
    PVtNode row = AddRow(nullptr, name, sides);
    SearchAll();
    EXPECT_EQ(Tree().GetContentFiltered(row, dsLeft), c.LeftFiltered) << c.Name;
    EXPECT_EQ(Tree().GetContentFiltered(row, dsRight), c.RightFiltered) << c.Name;
    EXPECT_FALSE(Tree().Work().GetJobFailed(row)) << c.Name;
    EXPECT_EQ(Tree().Work().GetJobStatus(), jcsSuccess) << c.Name;
  }
}

// Three sides: the center file is searched too.
TEST_F(TDirSearchTest, MergeRowsSearchTheCenter)
{
  MakeFile("L/a.txt", "plain\n");
  MakeFile("R/a.txt", "plain\n");
  MakeFile("C/a.txt", "has TODO\n");
  SetRoot<TDirMergeSession>("LRCO");
  AddItems({{"todo"}});
  PVtNode row = AddRow(nullptr, "a.txt", "LRC");
  SearchAll();
  EXPECT_FALSE(Tree().GetContentFiltered(row, dsLeft));
  EXPECT_FALSE(Tree().GetContentFiltered(row, dsRight));
  EXPECT_TRUE(Tree().GetContentFiltered(row, dsCenter));
}

// A file that cannot be read fails its search: the row stays undecided (its
// search still needed), is marked failed, its error is logged with the
// file's spec, and the tree's work ends in jcsError. A negated item would
// otherwise have excluded the file silently.
TEST_F(TDirSearchTest, UnreadableFileLeavesTheRowUndecided)
{
  MakeFile("L/gone.txt", "needle\n");
  MakeFile("R/gone.txt", "needle\n");
  MakeFile("L/ok.txt", "hay\n");
  SetRoot<TDirCompareSession>("LR");
  Session->SetViewOwner(&LogOwner);
  AddItems({{"needle", true}});
  PVtNode gone = AddRow(nullptr, "gone.txt", "LR");
  PVtNode ok = AddRow(nullptr, "ok.txt", "L");
  // The listing still holds the file; reading it fails.
  ASSERT_EQ(::unlink(Folder.File("L/gone.txt").c_str()), 0);
  SearchAll();
  EXPECT_TRUE(Tree().Work().GetJobFailed(gone));
  EXPECT_TRUE(Tree().GetContentFilterNeeded(gone));
  EXPECT_FALSE(Tree().GetContentFiltered(gone, dsLeft));
  EXPECT_FALSE(Tree().GetContentFiltered(gone, dsRight));
  EXPECT_EQ(Tree().Work().GetFailedRowCount(), 1);
  EXPECT_EQ(Tree().Work().GetJobStatus(), jcsError);
  EXPECT_NE(Tree().GetStatus(gone), dcsNone) << "not taken as excluded";
  // The other row is decided as usual.
  EXPECT_TRUE(Tree().GetContentFiltered(ok, dsLeft));
  EXPECT_FALSE(Tree().GetContentFilterNeeded(ok));
  bool logged = false;
  for (const std::string& text : LogTexts())
    logged |= text.find("Searching ") == 0 && text.find("gone.txt failed:") != std::string::npos;
  EXPECT_TRUE(logged) << "the error names the file";
  // Not queued again while its entries stay the same.
  SearchAll();
  EXPECT_TRUE(Tree().Work().GetJobFailed(gone));
  EXPECT_TRUE(Tree().GetContentFilterNeeded(gone));
}

// A FIFO is never opened: its row is not searched (a read would block the
// worker) and the other rows are searched as usual.
TEST_F(TDirSearchTest, SpecialFilesAreNotSearched)
{
  MakeDir("L");
  ASSERT_EQ(::mkfifo(Folder.File("L/pipe").c_str(), 0644), 0);
  MakeFile("L/a.txt", "foo\n");
  SetRoot<TDirCompareSession>("LR");
  AddItems({{"foo"}, {"bar", true}});
  PVtNode pipe = AddRow(nullptr, "pipe", "L");
  PVtNode a = AddRow(nullptr, "a.txt", "L");
  ASSERT_NE(pipe, nullptr);
  SearchAll();
  EXPECT_FALSE(Tree().GetContentFiltered(pipe, dsLeft));
  EXPECT_FALSE(Tree().Work().GetJobFailed(pipe));
  EXPECT_TRUE(Tree().GetContentFiltered(a, dsLeft));
}

// A search cancelled with its row changes nothing on the row.
TEST_F(TDirSearchTest, CancelledSearchDecidesNothing)
{
  std::string big;
  for (int i = 0; i < 200000; ++i) big += "line without it\n";
  big += "needle\n";
  MakeFile("L/big.txt", big);
  SetRoot<TDirCompareSession>("LR");
  AddItems({{"needle"}});
  PVtNode row = AddRow(nullptr, "big.txt", "L");
  Tree().Work().QueueContentSearches(nullptr);
  Tree().Work().CancelContentSearches(nullptr);
  ASSERT_TRUE(RunUntil([this] { return Tree().Work().GetIsBkgndIdle(); }));
  EXPECT_FALSE(Tree().GetContentFiltered(row, dsLeft));
  EXPECT_TRUE(Tree().GetContentFilterNeeded(row));
  EXPECT_FALSE(Tree().Work().GetJobFailed(row));
  EXPECT_EQ(Tree().GetPendingJobCount(Tree().Root()), 0);
}
