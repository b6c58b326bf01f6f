// The commands of the folder views in windows offscreen over real folders:
// the command module per kind and the tree's pop-up, excluding (masks and
// the rows left), base folders, opening rows in new views, selecting,
// existing items, copying names, suppressed filters, the desktop hand-offs,
// Find Filename (the search over a snapshot, the dialog, a folder deleted
// while a search runs), the legend (its lines per kind, stripes), Open With
// (arguments, chains, refreshing, painting while a tool runs), the next
// different file of a child view, Enter, drops, and the column and Open With
// submenus; screenshots of the find dialog, the legends and the submenu.
#include "ActnDir.h"
#include "DirFilters.h"
#include "DirFind.h"
#include "DirState.h"
#include "DirColors.h"
#include "DirTreeView.h"
#include "DirTreeWork.h"
#include "DlgDirFind.h"
#include "DlgDirLegend.h"
#include "DlgOpPrompts.h"
#include "DlgTip.h"
#include "DvGeneralPrefs.h"
#include "DvLog.h"
#include "DvOpenWith.h"
#include "DvState.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiListBox.h"
#include "UiMenus.h"
#include "UiSpecCtrls.h"
#include "ViewDirTestSupport.h"
#include "Views/DvGuiTestSupport.h"
#include "Views/DvSessionAnswers.h"
#include "VfsMain.h"
#include "VtClipboard.h"
#include "VtFileAPIShell.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QMenu>
#include <QObject>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

// Adds two path-set builders that are meant to be compared: RowPaths collects what the tree shows,
// DiskPaths what a listing of the same folders gives after an exclusion rule. Both yield paths
// relative to a side's base folder, and both hold folders as well as files, so equal sets mean
// that no row is missing and none is left over.
class ViewDirCommandsTest : public TViewDirFixture {
protected:
  // The relative paths of the visible rows on either side.
  static std::set<std::string> RowPaths(TDirTree& Tree)
  {
    // A set merges the two sides: a row with a.txt on the left and on the right gives one path.
    // substr(2) cuts the two-character prefix of the tree's path, so that "./x/" and "a" become
    // "x/a"; on a path shorter than two characters substr throws. A center entry is not looked at.
    std::set<std::string> out;
    for (PVtNode n = Tree.NextVisible(true, nullptr); n; n = Tree.NextVisible(true, n))
      for (const TDirSide side : {dsLeft, dsRight})
        if (IVfsEntry* e = Tree.GetEntry(n, side)) out.insert(Tree.GetPath(n, side).substr(2) + e->Name());
    return out;
  }
  // What a listing of both folders gives, less the paths Excluded drops.
  std::set<std::string> DiskPaths(const std::function<bool(const std::string&)>& Excluded)
  {
    // The paths of L and R go into one set, so a file on both sides counts once, as it does in
    // RowPaths. Excluded gets the relative path of files and folders alike.
    std::set<std::string> out;
    for (const char* side : {"L", "R"}) {
      const std::filesystem::path root = Folder.File(side);
      // The iterator is written out instead of using a range-based for, because the body has to
      // reach it to stop the descent into a folder.
      for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::end(it); ++it) {
        const std::string rel = std::filesystem::relative(it->path(), root).string();
        if (Excluded(rel)) {
          // This has to happen before the loop's ++it, which would otherwise enter the folder. Its
          // children would then be tested one by one, and those that Excluded does not name would
          // land in the set although their folder is gone from the tree.
          if (it->is_directory()) it.disable_recursion_pending();
          continue;
        }
        out.insert(rel);
      }
    }
    return out;
  }
};

TEST_F(ViewDirCommandsTest, EachKindHasItsCommandsBoundToHandlers)
{
  MakeFile("L/a.txt", "a");
  MakeFile("R/a.txt", "a");
  auto* compare = OpenLoaded();
  ASSERT_NE(compare, nullptr);
  for (const char* name : {"Expand", "Collapse", "SetAsBaseFolders", "SetAsOtherBaseFolder", "Open", "Exclude",
                           "CopyFilenames", "RefreshSelection", "ExpandAll", "CollapseAll", "SelectInvert", "Refresh",
                           "FullRefresh", "ExistsNext", "ExistsPrev", "FindFilename", "FindFilenameNext",
                           "FindFilenamePrev", "SuppressFilters", "Legend", "ShowLog", "BrowseLeft", "BrowseRight",
                           "OpenDirCompare", "OpenDirMerge"}) {
    EXPECT_NE(compare->FindAction(name), nullptr) << name;
    // Being found is not enough, as a command may exist and still be bound to a dummy. The list of
    // dummies holds names with "Action" appended, so "Expand" is looked up as "ExpandAction", and
    // a count of 0 means a real handler.
    const std::vector<std::string>& dummies = compare->DummyBound();
    EXPECT_EQ(std::count(dummies.begin(), dummies.end(), std::string(name) + "Action"), 0) << name;
  }
  // No center or output side, no merge-only image; kinds not built into this
  // program give no open-in-view command; the file manager submenu goes.
  for (const char* name : {"BrowseCenter", "BrowseOutput", "SameModIgnored", "ExplorerList", "OpenPixCompare"})
    EXPECT_EQ(compare->FindAction(name), nullptr) << name;
  // The tree's pop-up is the module's.
  ASSERT_NE(compare->Tree->PopupMenu(), nullptr);
  EXPECT_EQ(compare->Tree->PopupMenu()->Name(), "TreePopup");
  EXPECT_EQ(compare->FindAction("OpenDirCompare")->Hint(),
            "Open With Folder Compare View|Opens selected items in new Folder Compare view.");

  // The merge view opened next also gets a center folder. That is why BrowseCenter, absent from
  // the compare view above, is expected there, while SetAsOtherBaseFolder is expected to be gone.
  MakeFile("C/a.txt", "a");
  auto* merge = Open<TDirMergeView>({{dsLeft, "L"}, {dsRight, "R"}, {dsCenter, "C"}});
  ASSERT_NE(merge, nullptr);
  EXPECT_EQ(merge->FindAction("SetAsOtherBaseFolder"), nullptr);
  EXPECT_NE(merge->FindAction("BrowseCenter"), nullptr);
  ASSERT_NE(merge->FindAction("SameModIgnored"), nullptr);
  EXPECT_EQ(merge->FindAction("SameModIgnored")->ImageIndex(), DvImageSameModIgnoredMerge);
}

TEST_F(ViewDirCommandsTest, ExcludeAddsItsMaskAndTheRowsGo)
{
  // The names hold characters with a meaning in masks: brackets, a star and the semicolon. These
  // files lie on both sides although the cases select on the left, so an exclusion that took out
  // just the selected side would leave right-hand rows behind and fail the comparison of the
  // paths.
  for (const char* side : {"L", "R"}) {
    const std::string s = side;
    MakeFile(s + "/a[1].txt", "a");
    MakeFile(s + "/x;y/a*b.c", "c");
    MakeFile(s + "/keep.dat", "k");
    MakeFile(s + "/dir1/f.bin", "f");
  }
  MakeFile("L/U.TXT", "u");
  MakeFile("L/v.txt", "v");

  // One exclusion: what is selected, how the prompt is answered, which masks must come out and
  // which paths must leave the tree. Gone is handed to DiskPaths, so the expected rows are worked
  // out from the disk and not from the masks under test.
  struct TCase {
    const char* Name;
    std::vector<std::string> Rows;  // selected on the left
    bool Prompt;                    // the exclude prompt opens
    bool ByType, WithPath;          // its answers
    std::vector<std::string> FileMasks, FolderMasks;
    std::function<bool(const std::string&)> Gone;
  };
  // A special character is put into brackets so that it stands for itself: "a[1].txt" becomes
  // "a[[]1].txt", where the closing bracket can stay, and "x;y/a*b.c" with its path becomes
  // "./x[;]y/a[*]b.c". Excluding by type turns "a[1].txt" into "*.txt", which must also remove
  // U.TXT, since masks ignore case.
  const std::vector<TCase> cases = {
      {"by name", {"a[1].txt"}, true, false, false, {"a[[]1].txt"}, {},
       [](const std::string& P) { return P == "a[1].txt"; }},
      {"by type", {"a[1].txt"}, true, true, false, {"*.txt"}, {},
       [](const std::string& P) { return P.ends_with(".txt") || P.ends_with(".TXT"); }},
      {"with a path holding ;", {"x;y/a*b.c"}, true, false, true, {"./x[;]y/a[*]b.c"}, {},
       [](const std::string& P) { return P == "x;y/a*b.c"; }},
      // Two masks of one type differing in case: the second is listed already.
      {".TXT and .txt share the type", {"U.TXT", "v.txt"}, true, true, false, {"*.TXT"}, {},
       [](const std::string& P) { return P.ends_with(".txt") || P.ends_with(".TXT"); }},
      {"a folder excludes by name with path silently", {"dir1", "keep.dat"}, false, false, true, {"./keep.dat"},
       {"./dir1"}, [](const std::string& P) { return P == "keep.dat" || P.starts_with("dir1"); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A view of its own for each case, closed at the end of the loop body. The wait for the first
    // mask below relies on filters that start out empty; masks left from an earlier case would end
    // it at once.
    auto* view = OpenLoaded();
    ASSERT_NE(view, nullptr);
    TDirTree& tree = view->GetSession()->Tree();
    std::vector<std::pair<PVtNode, TVtSides>> rows;
    for (const std::string& rel : c.Rows) {
      PVtNode row = RowOf(tree, rel);
      ASSERT_NE(row, nullptr) << rel;
      rows.push_back({row, TVtSides{dsLeft}});
    }
    Select(view, rows);
    {
      // The answer has to be queued before the command runs, and the queue has to live until the
      // prompt has been dealt with, so the block also encloses the wait for the mask.
      TDvSessionAnswers answers;
      if (c.Prompt)
        answers.Add("TOpExcludeDialog", mrNone, [&c](TCustomForm& Form) {
                       auto& dialog = static_cast<TOpExcludeDialog&>(Form);
                       (c.ByType ? dialog.AllOfFileTypeEdit : dialog.SelFilenamesEdit)->ClickChecked(true);
                       dialog.RelativeToBaseEdit->ClickChecked(c.WithPath);
                       dialog.OkBtn->Click();
                     });
      view->ExcludeExecute(nullptr);
      // Every case adds a mask, after the prompt has closed.
      TDirFilters& filters = *view->GetSession()->GetFilters();
      ASSERT_TRUE(
          DvTestWaitUntil([&] { return filters.ExcludeFiles().Count() + filters.ExcludeFolders().Count() > 0; }));
      // An empty queue proves that the prompt did open and took its answer. In the silent case
      // nothing was queued, so this holds from the start.
      EXPECT_TRUE(answers.Answers.empty());
    }
    TDirFilters& filters = *view->GetSession()->GetFilters();
    std::vector<std::string> files, folders;
    // The masks are compared in list order and in full, so a duplicate fails the test too: U.TXT
    // and v.txt together must give the single mask "*.TXT".
    for (int i = 0; i < filters.ExcludeFiles().Count(); ++i) files.push_back(filters.ExcludeFiles().Strings(i));
    for (int i = 0; i < filters.ExcludeFolders().Count(); ++i) folders.push_back(filters.ExcludeFolders().Strings(i));
    EXPECT_EQ(files, c.FileMasks);
    EXPECT_EQ(folders, c.FolderMasks);
    // RowPaths walks visible rows, so every folder has to be open before the comparison. Expanding
    // can bring in more to load, hence the second wait; without it the rows of x;y or dir1 could
    // still be missing.
    ASSERT_TRUE(Until([view] { return Loaded(view); }));
    view->ExpandAllExecute(nullptr);
    ASSERT_TRUE(Until([view] { return Loaded(view); }));
    Pump();
    EXPECT_EQ(RowPaths(tree), DiskPaths(c.Gone));

    view->CloseTab();
    Pump();
  }
}

TEST_F(ViewDirCommandsTest, TheExcludePromptsChoicesAreKeptWhenItIsNotToAskAgain)
{
  for (const char* side : {"L", "R"}) {
    MakeFile(std::string(side) + "/a.txt", "a");
    MakeFile(std::string(side) + "/b.txt", "b");
  }
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  TDirFilters& filters = *view->GetSession()->GetFilters();
  {
    // This answer covers the first exclusion alone. The second one runs after the block has ended,
    // with no answer waiting for it.
    TDvSessionAnswers answers;
    answers.Add("TOpExcludeDialog", mrNone, [](TCustomForm& Form) {
      auto& dialog = static_cast<TOpExcludeDialog&>(Form);
      dialog.SelFilenamesEdit->ClickChecked(true);
      dialog.RelativeToBaseEdit->ClickChecked(true);
      dialog.DontShowAgainEdit->ClickChecked(true);
      dialog.OkBtn->Click();
    });
    Select(view, {{RowOf(tree, "a.txt"), TVtSides{dsLeft}}});
    view->ExcludeExecute(nullptr);
    // The mask arrives once the prompt has been answered, which can be after ExcludeExecute has
    // returned, so the count is polled.
    ASSERT_TRUE(DvTestWaitUntil([&] { return filters.ExcludeFiles().Count() == 1; }));
  }
  EXPECT_TRUE(view->ExcludeDontAsk);
  EXPECT_TRUE(view->ExcludeWithPath);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  // No prompt now (none is queued): by name with path again.
  Select(view, {{RowOf(tree, "b.txt"), TVtSides{dsLeft}}});
  view->ExcludeExecute(nullptr);
  // Checked without a wait: with no prompt in between, the mask has to be in the list when
  // ExcludeExecute returns. The new mask follows the first one, so it is at index 1.
  ASSERT_EQ(filters.ExcludeFiles().Count(), 2);
  EXPECT_EQ(filters.ExcludeFiles().Strings(1), "./b.txt");
}

TEST_F(ViewDirCommandsTest, TwoLeftFoldersBecomeTheBaseFolders)
{
  MakeFile("L/one/a.txt", "a");
  MakeFile("L/two/b.txt", "b");
  MakeFile("R/one/a.txt", "a");
  auto* view = OpenLoaded(false);
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  PVtNode one = RowOf(tree, "one"), two = RowOf(tree, "two");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  // Both folders are selected on the left. They are handed out in row order: "one" becomes the
  // left base folder and "two" the right one, replacing L and R.
  Select(view, {{one, TVtSides{dsLeft}}, {two, TVtSides{dsLeft}}});
  view->SetAsBaseFoldersExecute(nullptr);
  EXPECT_EQ(view->GetSession()->GetSpecs(dsLeft), Folder.File("L/one"));
  EXPECT_EQ(view->GetSession()->GetSpecs(dsRight), Folder.File("L/two"));
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  // The paths are now relative to the new base folders, so a.txt from L/one and b.txt from L/two
  // appear without a folder in front. The nodes one and two belong to the former rows and are not
  // used after the change.
  EXPECT_EQ(RowPaths(tree), (std::set<std::string>{"a.txt", "b.txt"}));
}

TEST_F(ViewDirCommandsTest, TwoFoldersOfAMergeSetLeftAndRightAndLeaveTheOtherSidesEmpty)
{
  MakeFile("L/one/a.txt", "a");
  MakeFile("L/two/b.txt", "b");
  MakeFile("R/one/a.txt", "a");
  MakeFile("C/one/a.txt", "a");
  auto* view = Open<TDirMergeView>({{dsLeft, "L"}, {dsRight, "R"}, {dsCenter, "C"}});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  TDirTree& tree = view->GetSession()->Tree();
  PVtNode one = RowOf(tree, "one"), two = RowOf(tree, "two");
  ASSERT_TRUE(one && two);
  Select(view, {{one, TVtSides{dsLeft}}, {two, TVtSides{dsLeft}}});
  view->SetAsBaseFoldersExecute(nullptr);
  EXPECT_EQ(view->GetSession()->GetSpecs(dsLeft), Folder.File("L/one"));
  EXPECT_EQ(view->GetSession()->GetSpecs(dsRight), Folder.File("L/two"));
  // The merge was opened with C as its center. That folder has to go along with the old left and
  // right ones, or the new pair would be merged against a center that does not belong to it.
  EXPECT_EQ(view->GetSession()->GetSpecs(dsCenter), "");
  EXPECT_EQ(view->GetSession()->GetSpecs(dsOutput), "");
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
}

TEST_F(ViewDirCommandsTest, OpenOffersNothingForAMixedSelectionAndAFolderOpensAFolderView)
{
  MakeFile("L/sub/a.txt", "a");
  MakeFile("R/sub/a.txt", "b");
  MakeFile("L/f.txt", "f");
  auto* view = OpenLoaded(false);
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  PVtNode sub = RowOf(tree, "sub"), file = RowOf(tree, "f.txt");
  ASSERT_NE(sub, nullptr);
  ASSERT_NE(file, nullptr);
  view->Tree->SetFocus();
  Select(view, {{sub, TVtSides{dsLeft}}, {file, TVtSides{dsLeft}}});
  // Recomputes the state of the commands for the selection just made; Visible would otherwise
  // still reflect an earlier selection.
  view->EnableControlsEx();
  EXPECT_FALSE(view->FindAction("Open")->Visible());

  Select(view, {{sub, TVtSides{dsLeft, dsRight}}});
  // Counts tabs over all windows, because a new view may come up as another tab or in a window of
  // its own. Counting windows alone would miss the first of these.
  const auto viewsOf = [] {
    int n = 0;
    for (TViewForm* form : ViewForms()) n += form->GetTabCount();
    return n;
  };
  const int views = viewsOf();
  view->OpenExecute(nullptr);
  ASSERT_TRUE(Until([&] { return viewsOf() == views + 1; }));
  TDirBaseView* opened = nullptr;
  // The view to examine is the folder view that is not the one the test started from. Selecting
  // both sides of sub must have carried both paths over, L/sub and R/sub.
  for (TViewForm* form : ViewForms())
    for (int i = 0; i < form->GetTabCount(); ++i)
      if (auto* v = dynamic_cast<TDirBaseView*>(form->GetViews(i)); v && v != view) opened = v;
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->GetSession()->GetSpecs(dsLeft), Folder.File("L/sub"));
  EXPECT_EQ(opened->GetSession()->GetSpecs(dsRight), Folder.File("R/sub"));
}

TEST_F(ViewDirCommandsTest, InvertSelectionAndExistingItems)
{
  MakeFile("L/a.txt", "a");
  MakeFile("R/a.txt", "a");
  MakeFile("R/b.txt", "b");
  MakeFile("L/c.txt", "c");
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  // b.txt exists on the right only, so its row has to be looked up by that side; the lookup goes
  // by the left side unless told otherwise.
  PVtNode a = RowOf(tree, "a.txt"), b = RowOf(tree, "b.txt", dsRight), c = RowOf(tree, "c.txt");
  ASSERT_TRUE(a && b && c);
  Select(view, {{a, TVtSides{dsLeft}}});
  // Inverting works per side and not per row. Row a had its left side selected and keeps just the
  // right one; b and c had nothing selected and get both sides, including the side on which they
  // have no file.
  view->SelectInvertExecute(nullptr);
  EXPECT_EQ(TDirTree::Selected(a), (TVtSides{dsRight}));
  EXPECT_EQ(TDirTree::Selected(b), (TVtSides{dsLeft, dsRight}));
  EXPECT_EQ(TDirTree::Selected(c), (TVtSides{dsLeft, dsRight}));

  // From a on the left, the next existing left item skips b (right only).
  view->Tree->CmdSelect(tskClear);
  // The range 0 to 0 puts the cursor on the left header alone, which makes the commands below look
  // for left items. The rows are a, b, c, and b has nothing on the left, so next goes from a to c
  // and previous from c back to a.
  TVtIntegerRange left;
  left.Init(0, 0);
  view->Tree->CmdMoveToNode(a, &left);
  view->ExistsNextExecute(nullptr);
  EXPECT_EQ(view->Tree->Cur().Node, c);
  view->ExistsPrevExecute(nullptr);
  EXPECT_EQ(view->Tree->Cur().Node, a);
}

TEST_F(ViewDirCommandsTest, CopyFilenamesAndSuppressedFilters)
{
  MakeFile("L/a.txt", "a");
  MakeFile("R/a.txt", "a");
  MakeFile("L/b.log", "b");
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  // Rows in order, sides left to output within a row, one line each.
  Select(view, {{RowOf(tree, "a.txt"), TVtSides{dsLeft, dsRight}}, {RowOf(tree, "b.log"), TVtSides{dsLeft}}});
  // The handler writes into this local by reference, so it is taken out again right after the
  // command and before the string goes out of scope.
  std::string copied;
  VtSetClipboardHandler([&copied](const std::string& Text) { copied = Text; });
  view->CopyFilenamesExecute(nullptr);
  VtSetClipboardHandler({});
  // Three lines for two rows, as a.txt is selected on both sides. The line breaks separate the
  // names, and none follows the last.
  EXPECT_EQ(copied, Folder.File("L/a.txt") + "\n" + Folder.File("R/a.txt") + "\n" + Folder.File("L/b.log"));

  // A name filter hides b.log; Suppress Filters shows it until turned off.
  view->GetSession()->SetNameFilter("*.txt");
  // Setting the filter alone is not enough here: ProcessChanges makes the session act on it, and
  // the rows are read after the reload.
  view->GetSession()->ProcessChanges();
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  EXPECT_EQ(RowPaths(tree), (std::set<std::string>{"a.txt"}));
  // The command is a switch: the first call brings b.log back, the second hides it again. The
  // waits include the number of rows, because Loaded may still be true from before the reload and
  // would let the test go on too early.
  view->SuppressFiltersExecute(nullptr);
  ASSERT_TRUE(Until([&] { return Loaded(view) && RowPaths(tree).size() == 2; }));
  view->SuppressFiltersExecute(nullptr);
  ASSERT_TRUE(Until([&] { return Loaded(view) && RowPaths(tree).size() == 1; }));
}

TEST_F(ViewDirCommandsTest, TheDesktopGetsEverySelectedItemAndRevealTheFirstOfTheCursorRow)
{
  MakeFile("L/a b.txt", "a");
  MakeFile("R/a b.txt", "a");
  MakeFile("R/c.txt", "c");
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  // Records what would go to the desktop, in order, so that no program or file manager is started
  // by the test. The handlers hold a reference to this vector; the former ones are put back before
  // it is examined.
  std::vector<std::string> handed;
  TVtDesktopHandoffs handoffs;
  handoffs.OpenFile = [&handed](const std::string& Path) {
    handed.push_back("open " + Path);
    return true;
  };
  handoffs.Reveal = [&handed](const std::string& Path) { handed.push_back("reveal " + Path); };
  const TVtDesktopHandoffs old = VtSetDesktopHandoffs(handoffs);
  TDirTree& tree = view->GetSession()->Tree();
  Select(view, {{RowOf(tree, "a b.txt"), TVtSides{dsLeft, dsRight}}, {RowOf(tree, "c.txt", dsRight), TVtSides{dsRight}}});
  view->AssocAppExecute(nullptr);
  EXPECT_EQ(view->DisabledCount(), 0);
  view->RevealInFinderExecute(nullptr);
  VtSetDesktopHandoffs(old);
  // Opening takes each selected side: two files from the first row and one from the second, in row
  // order and left before right. Reveal adds one entry, the left file of the cursor row, although
  // three items are selected.
  EXPECT_EQ(handed, (std::vector<std::string>{"open " + Folder.File("L/a b.txt"), "open " + Folder.File("R/a b.txt"),
                                              "open " + Folder.File("R/c.txt"), "reveal " + Folder.File("L/a b.txt")}));
}

// ---------------------------------------------------------------------------
// Find Filename

namespace {

// A snapshot of rows named on two headers (left, right); "" for no entry.
TDirFindSnapshot Snapshot(const std::vector<std::pair<std::string, std::string>>& Rows, int Start)
{
  // Names and Present are flat lists with two entries per row, the left header first. Row i on
  // header h is at index 2 * i + h, so "y.txt" on the right of row 2 is at index 5.
  TDirFindSnapshot s;
  s.HeaderSides = {dsLeft, dsRight};
  for (std::size_t i = 0; i < Rows.size(); ++i) {
    // Made-up handles 1, 2, 3 and so on. Starting at 1 keeps the first from being null. They point
    // to no node, so the search has to treat them as plain values and must not follow them.
    s.Rows.push_back(reinterpret_cast<PVtNode>(i + 1));
    for (const std::string& name : {Rows[i].first, Rows[i].second}) {
      s.Names.push_back(name);
      s.Present.push_back(!name.empty());
    }
  }
  s.Start = Start;
  return s;
}

}  // namespace

TEST(DirFindRows, Cases)
{
  // Rows: 0 "x.txt" both, 1 "b" left, 2 "y.txt" right, 3 "c" both.
  const auto snap = Snapshot({{"x.txt", "x.txt"}, {"b", ""}, {"", "y.txt"}, {"c", "c"}}, 0);
  // Has a single match, in row 0. Started there, a search with wrap has to go through rows 1 and 2
  // and come back to the row it began with.
  const auto only = Snapshot({{"x.txt", ""}, {"b", ""}, {"c", ""}}, 0);
  // Start is the row the search begins from. Rows lists the matching rows, whereas Count counts
  // matching names, so the two differ when a name matches on both sides.
  struct TCase {
    const char* Name;
    const TDirFindSnapshot* Snap;
    bool Wrap, Down, All;
    int Start;
    std::vector<int> Rows;
    int Count;
    bool Wrapped;
  };
  const TDirSides both{dsLeft, dsRight};
  // With ".txt" the first snapshot matches in row 0 on both sides and in row 2 on the right. A
  // single search begins after the start row, so from 0 it finds 2. Selecting all includes the
  // start row: from 2 without wrap it gives row 2 and a count of 1, with wrap rows 0 and 2 and a
  // count of 2 + 1 = 3.
  const TCase cases[] = {
      {"next after a matching row", &snap, false, true, false, 0, {2}, 1, false},
      {"next from the last match without wrap", &snap, false, true, false, 2, {}, 0, false},
      {"wrap finds the start row again", &only, true, true, false, 0, {0}, 1, true},
      {"select all without wrap from the start row", &snap, false, true, true, 2, {2}, 1, false},
      {"select all with wrap covers all rows", &snap, true, true, true, 2, {0, 2}, 3, true},
      {"a name matching on both sides counts twice", &snap, false, true, true, 0, {0, 2}, 3, false},
      {"backwards", &snap, false, false, false, 3, {2}, 1, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A copy, because the cases share their snapshots and each sets its own start row.
    TDirFindSnapshot s = *c.Snap;
    s.Start = c.Start;
    TVtFind matcher;
    matcher.SetFindStr(".txt");
    const TDirFindOutcome out = DirFindRows(s, matcher, both, c.Wrap, c.Down, c.All);
    std::vector<int> rows;
    for (const TDirFindResult& r : out.Results) rows.push_back(r.Row);
    EXPECT_EQ(rows, c.Rows);
    EXPECT_EQ(out.Count, c.Count);
    EXPECT_EQ(out.Wrapped, c.Wrapped);
  }
  // The right side only: row 0 matches on its right header.
  TDirFindSnapshot s = snap;
  // From the last row the search has to wrap and so meets row 0 first. The order matters, since
  // the "x" it looks for is also in "y.txt" of row 2.
  s.Start = 3;
  TVtFind matcher;
  matcher.SetFindStr("x");
  const TDirFindOutcome out = DirFindRows(s, matcher, TDirSides{dsRight}, true, true, false);
  ASSERT_EQ(out.Results.size(), 1u);
  EXPECT_EQ(out.Results[0].Sides, TDirSides{dsRight});
  // Columns are counted by header, so the right side is column 1. A match on one side gives a
  // range of one column.
  EXPECT_EQ(out.FirstCol, 1);
  EXPECT_EQ(out.LastCol, 1);
}

TEST_F(ViewDirCommandsTest, FindStateStoresAnEmptySideSetAsTheThreeInputSides)
{
  TDirFindState& state = DirFindState();
  state.SetSides({});
  EXPECT_EQ(state.Sides(), (TDirSides{dsLeft, dsRight, dsCenter}));
  // The output side cannot be searched, so it is dropped from the set and the right side remains.
  // An empty set, as above, is replaced by all three input sides, so there is always something to
  // search.
  state.SetSides({dsOutput, dsRight});
  EXPECT_EQ(state.Sides(), TDirSides{dsRight});
  // The find state is shared by the tests in this program, so each one that changes it puts the
  // sides and switches back.
  state.SetSides({dsLeft, dsRight, dsCenter});
}

TEST_F(ViewDirCommandsTest, FindFilenameSelectsAllMatchesAndFindNextReusesIt)
{
  MakeFile("L/one.log", "1");
  MakeFile("R/one.log", "1");
  MakeFile("L/two.txt", "2");
  MakeFile("L/sub/three.log", "3");
  MakeFile("R/sub/three.log", "3");
  auto* view = OpenLoaded(false);  // sub stays collapsed: three.log is not searched
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  // The cursor marks where a search begins, so it is put on the first row to make the result
  // independent of where it was after loading.
  view->Tree->CmdMoveToNode(tree.NextVisible(true, nullptr));
  TDirFindState& state = DirFindState();
  state.FindItems().Clear();
  bool shot = false;
  {
    TDvSessionAnswers answers;
    answers.Add("TDirFindDialog", mrNone, [&](TCustomForm& Form) {
                   auto& dialog = static_cast<TDirFindDialog&>(Form);
                   EXPECT_EQ(dialog.CenterSideEdit, nullptr);  // a compare shows no center side
                   dialog.FindStrEdit->ChangeText(".log");
                   dialog.WrapEdit->SetChecked2(true);
                   // Unchecking the only checked side checks another.
                   dialog.LeftSideEdit->SetChecked2(true);
                   dialog.RightSideEdit->SetChecked2(false);
                   dialog.LeftSideEdit->SetChecked2(false);
                   dialog.SideEditClick(dialog.LeftSideEdit);
                   EXPECT_TRUE(dialog.RightSideEdit->Checked());
                   dialog.LeftSideEdit->SetChecked2(true);
                   SaveShot(&dialog, "find-dialog");
                   shot = true;
                   dialog.SelectAllBtn->Click();
                 });
    view->FindFilenameExecute(nullptr);
    // The view is disabled while the search runs and reports the result in its message bar, so
    // both together mark the end. The values streamed here show which of them was missing when the
    // wait times out.
    ASSERT_TRUE(DvTestWaitUntil([view] { return view->DisabledCount() == 0 && view->MessageShowing(); }))
        << view->DisabledCount() << " " << view->MessageShowing() << " " << DirFindState().FindStr();
  }
  EXPECT_TRUE(shot);
  EXPECT_TRUE(state.All());
  // Two occurrences in one row: one.log on the left and on the right. With sub open, three.log
  // would have added two more.
  EXPECT_EQ(view->MessageLbl->Caption(), "Selected 2 occurrences.");
  PVtNode one = RowOf(tree, "one.log");
  EXPECT_EQ(TDirTree::Selected(one), (TVtSides{dsLeft, dsRight}));
  EXPECT_TRUE(TDirTree::Selected(RowOf(tree, "two.txt")).Empty());

  // Find Next with the stored All selects all again; "three" is inside the
  // collapsed folder and not found.
  state.FindItems().Add("three");
  // The message of the first search has to go first. It would otherwise satisfy the wait below
  // before the second search had reported anything.
  view->HideMessagePanel();
  view->FindFilenameNextExecute(nullptr);
  ASSERT_TRUE(DvTestWaitUntil([view] { return view->DisabledCount() == 0 && view->MessageShowing(); }));
  EXPECT_EQ(view->MessageLbl->Caption(), "Text \"three\" not found.");
  state.SetBools(TDirFindState::ipAll, false);
  state.SetBools(TDirFindState::ipWrap, false);
}

TEST_F(ViewDirCommandsTest, FindNextMovesTheCursorAndReportsTheWrap)
{
  MakeFile("L/a.log", "a");
  MakeFile("L/b.txt", "b");
  MakeFile("R/c.txt", "c");
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  const PVtNode a = RowOf(tree, "a.log"), c = RowOf(tree, "c.txt", dsRight);
  ASSERT_TRUE(a && c);
  view->Tree->CmdMoveToNode(a);
  TDirFindState& state = DirFindState();
  state.FindItems().Clear();
  state.FindItems().Add("c");
  state.SetBools(TDirFindState::ipAll, false);
  state.SetBools(TDirFindState::ipWrap, true);
  state.SetSides({dsLeft, dsRight});
  // Down from a.log: c.txt on the right; the cursor covers the right header.
  view->FindFilenameNextExecute(nullptr);
  ASSERT_TRUE(DvTestWaitUntil([&] { return view->DisabledCount() == 0 && view->Tree->Cur().Node == c; }));
  // Header 1 is the right side, where c.txt is. The cursor thus lands on the matching side and not
  // just on the row. No message appears, as the end of the list was not passed.
  EXPECT_EQ(view->Tree->Cur().Range.Low, 1);
  EXPECT_FALSE(view->MessageShowing());
  // Again: past the end, back to c.txt, and the bar says so.
  view->FindFilenameNextExecute(nullptr);
  // c.txt is the only name containing "c", so the search goes round the whole list and ends on the
  // row it started from. The cursor does not move, which is why the message is what the wait looks
  // for.
  ASSERT_TRUE(DvTestWaitUntil([&] { return view->DisabledCount() == 0 && view->MessageShowing(); }));
  EXPECT_EQ(view->Tree->Cur().Node, c);
  EXPECT_EQ(view->MessageLbl->Caption(), "Search passed end of list.");
  // A stored expression that does not compile opens the dialog instead.
  state.SetBools(TDirFindState::ipIsRegExp, true);
  // An opening parenthesis alone is no valid regular expression. The command therefore has to ask
  // through the dialog, and the emptied queue proves that it did.
  state.FindItems().Add("(");
  {
    TDvSessionAnswers answers;
    answers.Add("TDirFindDialog", mrCancel);
    view->FindFilenameNextExecute(nullptr);
    ASSERT_TRUE(DvTestWaitUntil([&] { return answers.Answers.empty() && view->DisabledCount() == 0; }));
    Pump();
  }
  state.SetBools(TDirFindState::ipIsRegExp, false);
  state.SetBools(TDirFindState::ipWrap, false);
  state.SetSides({dsLeft, dsRight, dsCenter});
}

TEST_F(ViewDirCommandsTest, AFolderDeletedDuringASelectAllSearchDropsItsRows)
{
#ifdef DV_SANITIZED_TESTS
  // The number of files is large so that the search is still busy when the folder disappears.
  // Builds with sanitizers run slower and make do with fewer.
  const int n = 20000;
#else
  const int n = 100000;
#endif
  MakeDir("L/many");
  MakeDir("L/gone");
  MakeDir("R");
  for (int i = 0; i < n; ++i) WriteTestFile(Folder.File("L/many/f" + std::to_string(i) + ".dat"), "");
  for (int i = 0; i < n / 2; ++i) WriteTestFile(Folder.File("L/gone/g" + std::to_string(i) + ".dat"), "");
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  // Guards the premise of the test: with the folders closed there would be a handful of rows, and
  // the search would be over before anything was deleted.
  ASSERT_GE(tree.VisibleCount(), n);
  const PVtNode gone = RowOf(tree, "gone");
  ASSERT_NE(gone, nullptr);
  view->Tree->CmdMoveToNode(tree.NextVisible(true, nullptr));
  TDirFindState& state = DirFindState();
  state.FindItems().Clear();
  state.FindItems().Add(".dat");
  state.SetBools(TDirFindState::ipAll, true);
  state.SetBools(TDirFindState::ipWrap, true);
  TDvSessionAnswers answers;  // the busy dialog may show: it closes by itself
  // The search has to start before the folder is removed, so that its snapshot still lists the
  // rows of "gone". Its results then name rows that the refresh below frees, and those have to be
  // dropped instead of selected.
  view->FindFilenameNextExecute(nullptr);
  // Another process removes a folder while the search runs on its snapshot;
  // the tree frees the folder's rows on the main thread.
  std::filesystem::remove_all(Folder.File("L/gone"));
  tree.Work().Refresh(false);
  // Three things have to settle, in no fixed order: the search, the reload and the removal of the
  // folder's row.
  ASSERT_TRUE(DvTestWaitUntil([&] { return view->DisabledCount() == 0 && Loaded(view) && !RowOf(tree, "gone"); }));
  Pump();
  // Every selected row is a living row of the kept folder.
  int selected = 0;
  for (PVtNode r = tree.NextSelected(true, nullptr); r; r = tree.NextSelected(true, r)) {
    EXPECT_TRUE(TDirTree::IsAncestor(RowOf(tree, "many"), r));
    ++selected;
  }
  // Exactly n: a smaller number would mean that matches in the kept folder were lost along with
  // the dropped ones. The files exist on the left only, one row each.
  EXPECT_EQ(selected, n);
  state.SetBools(TDirFindState::ipAll, false);
  state.SetBools(TDirFindState::ipWrap, false);
}

// ---------------------------------------------------------------------------
// The legend

TEST(DirLegendItems, ListsOfEachKind)
{
  // Picks the folder lines, in order. A kind is a plain number that is used for folder and for
  // file lines, so IsFolder has to be checked before kinds are compared.
  const auto folders = [](const std::vector<TDirLegendItem>& Items) {
    std::vector<int> out;
    for (const TDirLegendItem& i : Items)
      if (i.IsFolder) out.push_back(i.Kind);
    return out;
  };
  const auto compare = DirLegendItems(llCompare, false);
  EXPECT_EQ(folders(compare), (std::vector<int>{ldUnknown, ldHollow, ldSame, ldOlder, ldOrphan, ldNewer, ldDiff,
                                                ldOrphanOlder, ldNewerOlder, ldNewerOrphan, ldDiffOlder, ldDiffOrphan,
                                                ldDiffNewer, ldFiltered}));
  EXPECT_EQ(compare.size(), 14u + 19u);
  // Equal difference and newer colours: no difference lines, the newer
  // lines say so.
  const auto equal = DirLegendItems(llCompare, true);
  // The four kinds with a difference in them are gone: ldDiff, ldDiffOlder, ldDiffOrphan and
  // ldDiffNewer. That leaves 10 of the 14 folder lines, in unchanged order.
  EXPECT_EQ(folders(equal), (std::vector<int>{ldUnknown, ldHollow, ldSame, ldOlder, ldOrphan, ldNewer, ldOrphanOlder,
                                              ldNewerOlder, ldNewerOrphan, ldFiltered}));
  EXPECT_EQ(DirLegendText({true, ldNewer}, true), "Contains newer/difference files");
  EXPECT_EQ(DirLegendText({true, ldNewer}, false), "Contains newer files");
  EXPECT_EQ(DirLegendText({false, lfNewer}, true), "Newer/difference file");
  // A merge: no orphan or newer lines, the conflict and mergeable one last.
  const auto merge = folders(DirLegendItems(llMerge, false));
  EXPECT_EQ(std::count(merge.begin(), merge.end(), ldOrphan), 0);
  EXPECT_EQ(std::count(merge.begin(), merge.end(), ldNewer), 0);
  EXPECT_EQ(merge[merge.size() - 2], ldConflictMergeable);
  // Sync with memory: left and right changes, nothing mergeable; without
  // memory the compare lines, and the unknown file after the scanning one.
  const auto memory = folders(DirLegendItems(llSyncUseMemory, false));
  EXPECT_EQ(std::count(memory.begin(), memory.end(), ldLeftRight), 0);
  EXPECT_EQ(std::count(memory.begin(), memory.end(), ldMergeable), 0);
  EXPECT_EQ(std::count(memory.begin(), memory.end(), ldRightOlder), 1);
  const auto sync = DirLegendItems(llSync, false);
  EXPECT_EQ(sync[0], (TDirLegendItem{true, ldHollow}));
  EXPECT_EQ(sync[1], (TDirLegendItem{false, lfUnknown}));
  // The image depends on the kind of list as well as on the line: the same unknown folder has one
  // picture in a sync and another in a compare.
  EXPECT_EQ(DirLegendImage(ldUnknown, llSync), 318);
  EXPECT_EQ(DirLegendImage(ldUnknown, llCompare), 319);
}

TEST_F(ViewDirCommandsTest, LegendOfEachKindAndStripesRepaintWithoutARebuild)
{
  MakeFile("L/a.txt", "a");
  MakeFile("R/a.txt", "b");
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  view->LegendExecute(nullptr);
  TDirLegendDialog* legend = TDirLegendDialog::Current();
  ASSERT_NE(legend, nullptr);
  Pump();
  EXPECT_EQ(legend->ListKind(), llCompare);
  TDirColors& colors = GetDirColors();
  const bool equal = colors.GetDiffEqualsNewer();
  // The expected number is computed with the colour setting in force, because equal difference and
  // newer colours shorten the list.
  EXPECT_EQ(legend->ListBox->Items().Count(), static_cast<int>(DirLegendItems(llCompare, equal).size()));
  EXPECT_EQ(legend->ListBox->Items().Strings(0), "Unknown, open to scan");
  SaveShot(legend, "legend-compare");

  const bool stripes = colors.UseStripes();
  // Both counters are read before the change. Stripes alter how lines are painted and not which
  // lines there are, so the repaint counter has to rise while the rebuild counter stays where it
  // is.
  const int rebuilds = legend->RebuildCount(), repaints = legend->RepaintCount();
  colors.SetBools(TDirColors::ipUseStripes, !stripes);
  colors.PropsChanged();
  Pump();
  EXPECT_EQ(legend->RebuildCount(), rebuilds);
  EXPECT_GT(legend->RepaintCount(), repaints);
  // The colours are shared by the whole program, so the former stripe setting is put back, again
  // followed by the notification.
  colors.SetBools(TDirColors::ipUseStripes, stripes);
  colors.PropsChanged();

  // The legend is reused and switched to the kind of the view asking.
  for (const TDirLegendListKind kind : {llMerge, llSync, llSyncUseMemory}) {
    EXPECT_EQ(TDirLegendDialog::ShowFor(kind), legend);
    Pump();
    EXPECT_EQ(legend->ListBox->Items().Count(), static_cast<int>(DirLegendItems(kind, equal).size()));
    SaveShot(legend, kind == llMerge ? "legend-merge" : kind == llSync ? "legend-sync" : "legend-sync-memory");
  }
  // After the close has been processed there is no current legend any more, and the pointer is not
  // used beyond this point.
  legend->Close();
  Pump();
  EXPECT_EQ(TDirLegendDialog::Current(), nullptr);
}

TEST_F(ViewDirCommandsTest, TheLegendLeavesWithItsTabAndComesBackAndAppCommandsRunTheirCommands)
{
  MakeFile("L/a.txt", "a");
  MakeFile("R/a.txt", "b");
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TViewForm* form = view->GetForm();
  ASSERT_NE(form, nullptr);
  view->LegendExecute(nullptr);
  TDirLegendDialog* legend = TDirLegendDialog::Current();
  ASSERT_NE(legend, nullptr);
  Pump();
  ASSERT_TRUE(legend->Visible());
  // Showing it left the folder view's window the active one.
  EXPECT_TRUE(legend->Handle()->testAttribute(Qt::WA_ShowWithoutActivating));
  // Another tab in front hides it, disabling the view disables it with the
  // view, and the folder tab back in front shows it again.
  TView* other = form->AddTab(nullptr, -1, false);
  form->SetActiveView(other);
  Pump();
  EXPECT_FALSE(legend->Visible());
  form->SetActiveView(view);
  Pump();
  EXPECT_TRUE(legend->Visible());
  // The legend is a window of its own and does not follow the view by itself. It has to be
  // disabled along with it, and to be enabled again with it.
  view->Disable();
  EXPECT_FALSE(legend->Enabled());
  view->Enable();
  EXPECT_TRUE(legend->Enabled());
  // A tab left with the legend closed does not bring it back.
  legend->Close();
  Pump();
  form->SetActiveView(other);
  Pump();
  form->SetActiveView(view);
  Pump();
  EXPECT_EQ(TDirLegendDialog::Current(), nullptr);

  // Copy (36) puts the selected names on the clipboard; stop (4) with nothing
  // running is not the view's; find (28) opens the find dialog.
  TDirTree& tree = view->GetSession()->Tree();
  BringWindowToFront(form);
  view->Tree->SetFocus();
  // Focus arrives through the event loop, so it is waited for; the commands below are then run
  // with the tree focused and, after EnableControls, with states that match the selection.
  ASSERT_TRUE(Until([&] { return view->Tree->Focused(); }));
  Select(view, {{RowOf(tree, "a.txt"), TVtSides{dsLeft}}});
  view->EnableControls();
  std::string copied;
  VtSetClipboardHandler([&copied](const std::string& Text) { copied = Text; });
  EXPECT_TRUE(view->AppCommandRun(36));
  VtSetClipboardHandler({});
  EXPECT_EQ(copied, Folder.File("L/a.txt"));
  EXPECT_FALSE(view->AppCommandRun(4));
  {
    TDvSessionAnswers answers;
    answers.Add("TDirFindDialog", mrCancel);
    EXPECT_TRUE(view->AppCommandRun(28));
    EXPECT_TRUE(Until([&] { return answers.Answers.empty(); }));
    Pump();
  }
  form->CloseTab(form->GetTabCount() - 1);
  Pump();
}

// ---------------------------------------------------------------------------
// Open With

namespace {

// Counts the paint events of a widget and its children.
class TPaintCounter : public QObject {
public:
  // An event filter sees the events of the objects it is installed on, not those of their
  // children, so the user has to install it on every child widget as well. Events are passed on
  // after counting, so painting goes ahead as usual.
  int Count = 0;
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    if (Event->type() == QEvent::Paint) ++Count;
    return QObject::eventFilter(Watched, Event);
  }
};

}  // namespace

TEST_F(ViewDirCommandsTest, OpenWithGivesEveryNameAsOneArgumentAndChainsTheRuns)
{
  // Blanks, quotes, "$" and a name that is not UTF-8.
  const std::vector<std::string> names = {"a b.txt", "q\"uote's.txt", "dollar $HOME.txt", "caf\xE9 `x`.txt"};
  for (const std::string& name : names) {
    MakeFile("L/" + name, "l");
    MakeFile("R/" + name, "r");
  }
  const std::string out = Folder.File("rec.txt");
  const std::string script = Folder.File("rec.sh");
  // The script writes each argument in brackets and ends the line after the last, so one line
  // stands for one run. A name split at its blank would show as "[a][b.txt]" rather than inside
  // one pair of brackets. SLEEP comes from the environment the tool inherits and delays its end,
  // after the output is written.
  WriteTestFile(script, "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> \"" + out + "\"; echo >> \"" + out +
                            "\"; if [ -n \"$SLEEP\" ]; then sleep \"$SLEEP\"; fi\n");
  TOpenWithList& list = GetDvPrefs().OpenWiths();
  // Adds an entry to the shared preferences and returns a reference into the list. The view waits
  // for these tools, which is what makes it disabled during a run and lets the runs be counted.
  const auto addTool = [&](const std::string& Description, const std::string& Args) -> TOpenWithItem& {
    TOpenWithItem* item = list.GetItems(list.Add(&TOpenWithItem::ClassRec));
    item->SetDescription(Description);
    item->SetCmdLine("/bin/sh \"" + script + "\" " + Args);
    item->SetWaitFor(true);
    return *item;
  };
  // "%f" takes one file, so the tool runs once per selected item. "%f1 %f2" takes a pair, so two
  // items, or the two sides of one row, go into a single run.
  TOpenWithItem& one = addTool("One", "%f");
  TOpenWithItem& two = addTool("Two", "%f1 %f2");
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  // The script appends, so the old output is removed first and the file holds this command's runs
  // alone. The counter rises by one for the whole chain: with four files selected the wait is
  // still for one, and all four lines have to be there by then.
  const auto run = [&](TOpenWithItem& Entry) {
    std::filesystem::remove(out);
    const int runs = view->OpenWithRunCount();
    view->OpenWithRun(Entry);
    EXPECT_TRUE(DvTestWaitUntil([&] { return view->OpenWithRunCount() == runs + 1; }));
    EXPECT_EQ(view->DisabledCount(), 0);
    return ReadTestFile(out);
  };
  const auto path = [&](const std::string& Side, const std::string& Name) { return Folder.File(Side + "/" + Name); };

  // One-sided: a run per item, rows in order (the tree sorts the names).
  std::vector<std::pair<PVtNode, TVtSides>> rows;
  for (const std::string& name : names) rows.push_back({RowOf(tree, name), TVtSides{dsLeft}});
  Select(view, rows);
  std::vector<std::string> expected;
  // The expected lines are taken by walking the selection in the tree, because its sorting need
  // not match the order in which the names were listed above.
  for (PVtNode r = tree.NextSelected(true, nullptr); r; r = tree.NextSelected(true, r))
    expected.push_back("[" + tree.GetEntry(r, dsLeft)->LocalSpec() + "]");
  std::string want;
  for (const std::string& line : expected) want += line + "\n";
  EXPECT_EQ(run(one), want);

  // Two-sided with exactly two items, both on the left: one run with both.
  Select(view, {{RowOf(tree, names[0]), TVtSides{dsLeft}}, {RowOf(tree, names[1]), TVtSides{dsLeft}}});
  // Which of the two files comes first is likewise read from the tree and not assumed from the
  // order of selection.
  const std::string first = tree.GetEntry(tree.NextSelected(true, nullptr), dsLeft)->LocalSpec();
  const std::string second =
      tree.GetEntry(tree.NextSelected(true, tree.NextSelected(true, nullptr)), dsLeft)->LocalSpec();
  EXPECT_EQ(run(two), "[" + first + "][" + second + "]\n");
  // Two-sided over one row's two sides.
  Select(view, {{RowOf(tree, names[2]), TVtSides{dsLeft, dsRight}}});
  EXPECT_EQ(run(two), "[" + path("L", names[2]) + "][" + path("R", names[2]) + "]\n");

  // RefreshWhenDone refreshes (the fast refresh logs itself).
  TTipState& tips = GetInstance<TTipState>(*StateManager);
  // Marks the tip about the fast refresh as not to be shown again, so that the refresh goes ahead
  // without it.
  tips.SetDontShowAgain(TTipTypes{tipFastRefresh});
  one.SetRefreshWhenDone(true);
  // Read before the run: the log may hold earlier lines, so it has to have grown and its last line
  // has to be the refresh.
  const int logged = view->Log->Count();
  run(one);
  EXPECT_GT(view->Log->Count(), logged);
  EXPECT_EQ(view->Log->Items(view->Log->Count() - 1).Text, "Fast refresh");
  one.SetRefreshWhenDone(false);

  // The window repaints while a sleeping tool runs.
  ::setenv("SLEEP", "1", 1);
  TPaintCounter counter;
  view->Tree->Handle()->installEventFilter(&counter);
  // The tree's child widgets get the filter too, since painting may take place in them and would
  // otherwise go uncounted.
  for (QWidget* child : view->Tree->Handle()->findChildren<QWidget*>()) child->installEventFilter(&counter);
  const int runs = view->OpenWithRunCount();
  view->OpenWithRun(one);
  EXPECT_GT(view->DisabledCount(), 0);
  // 600 milliseconds is well inside the tool's sleep of one second, so the count of runs checked
  // after the loop is still the old one and the paints counted fall within the run.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
  while (std::chrono::steady_clock::now() < end) {
    // Asks for a repaint in each round; processEvents can deliver it only if starting the tool has
    // not blocked the main thread.
    view->Tree->Invalidate();
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_EQ(view->OpenWithRunCount(), runs);  // still running
  EXPECT_GT(counter.Count, 0);
  EXPECT_TRUE(DvTestWaitUntil([&] { return view->OpenWithRunCount() == runs + 1; }));
  view->Tree->Handle()->removeEventFilter(&counter);
  for (QWidget* child : view->Tree->Handle()->findChildren<QWidget*>()) child->removeEventFilter(&counter);

  // Closing the view while a tool runs stops the tool; the view closes once
  // it has ended.
  ::setenv("SLEEP", "30", 1);
  // The tool would sleep for 30 seconds while the test allows 20 in all. Passing therefore proves
  // that closing ended the tool and did not just wait for it.
  const auto started = std::chrono::steady_clock::now();
  view->OpenWithRun(one);
  // The view refuses to close while the tool runs but remembers the request, and closes by itself
  // later. Removing SLEEP afterwards does not shorten the running tool, which has its own copy of
  // the environment.
  EXPECT_FALSE(view->CloseQuery());
  EXPECT_TRUE(view->CloseTabRequested);
  ::unsetenv("SLEEP");
  EXPECT_TRUE(DvTestWaitUntil([] { return ViewForms().empty(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  // The entries live in the shared preferences and are removed for the tests that follow. The
  // references one and two are invalid from here on.
  list.Clear();
}

// ---------------------------------------------------------------------------
// Child views, double click, drops

TEST_F(ViewDirCommandsTest, TheNextDifferenceOfTheViewAndOfAChildFollowWrapAndSameFolder)
{
  // a.txt differs, b.txt same, sub/c.txt differs, z.txt differs.
  for (const char* side : {"L", "R"}) {
    // The difference lies in size and time: "a" against "amore", 100 later on the right. b.txt has
    // the same text and time on both sides, so that there is an equal row to be skipped between
    // a.txt and z.txt.
    const std::string s = side;
    // The right files are longer and newer.
    const std::string more = s == "R" ? "more" : "";
    const int offset = s == "R" ? 100 : 0;
    MakeFile(s + "/b.txt", "same");
    MakeFile(s + "/sub/c.txt", "c" + more, offset);
    MakeFile(s + "/a.txt", "a" + more, offset);
    MakeFile(s + "/z.txt", "z" + more, offset);
  }
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  // Loaded rows may not have been compared yet. The searches below go by status, so an unknown one
  // would change what counts as a difference.
  ASSERT_TRUE(Until([&] { return tree.GetStatus(RowOf(tree, "sub/c.txt")) != dcsUnknown; }));
  const PVtNode a = RowOf(tree, "a.txt"), c = RowOf(tree, "sub/c.txt"), z = RowOf(tree, "z.txt");
  ASSERT_TRUE(a && c && z);
  // The differing files in visible order are c, a, z. The start row is never the answer, so c,
  // alone in its folder, finds nothing even with wrap. Going back from a within the base folder
  // skips c, which lies in sub, and wraps round to z.
  const struct {
    const char* Name;
    PVtNode From;
    bool Next, SameDir, Wrap;
    PVtNode Found;
  } cases[] = {
      // Folders sort first: sub, sub/c.txt, a.txt, b.txt, z.txt.
      {"next in visible order", c, true, false, false, a},
      {"the same row is skipped", a, true, false, false, z},
      {"past the last without wrap: none", z, true, false, false, nullptr},
      {"past the last with wrap: the first", z, true, false, true, c},
      {"in the same folder", a, true, true, false, z},
      {"backwards in the same folder with wrap", a, false, true, true, z},
      {"the only one of its folder with wrap: none", c, true, true, true, nullptr},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.Name);
    EXPECT_EQ(DirChildNextDiff(tree, t.From, t.Next, t.SameDir, t.Wrap, false), t.Found);
  }

  // The view's next difference: past the end the message, with wrap the
  // first one; a closed folder holding differences counts as one.
  TDvPrefs& prefs = GetDvPrefs();
  // Both settings belong to the shared preferences; they are saved here and put back at the end.
  const bool wrap = prefs.Bools(TDvPrefs::ipNextDiffWrap), show = prefs.Bools(TDvPrefs::ipNextDiffShowMsg);
  prefs.SetBools(TDvPrefs::ipNextDiffShowMsg, true);
  prefs.SetBools(TDvPrefs::ipNextDiffWrap, false);
  view->Tree->CmdMoveToNode(a);
  view->MoveToDiff(true);
  EXPECT_EQ(view->Tree->Cur().Node, z);
  // z is the last difference: without wrap the cursor has to stay there, and the message tells why
  // nothing moved.
  view->MoveToDiff(true);
  EXPECT_EQ(view->Tree->Cur().Node, z);
  EXPECT_TRUE(view->MessageShowing());
  prefs.SetBools(TDvPrefs::ipNextDiffWrap, true);
  view->MoveToDiff(true);
  EXPECT_EQ(view->Tree->Cur().Node, c);
  view->MoveToDiff(false);
  EXPECT_EQ(view->Tree->Cur().Node, z);
  const PVtNode sub = RowOf(tree, "sub");
  // With sub closed, c is no longer visible. Going on from z wraps to the top and has to stop at
  // sub itself, which stands for the difference inside it.
  tree.SetExpanded(sub, false);
  view->MoveToDiff(true);
  EXPECT_EQ(view->Tree->Cur().Node, sub);
  prefs.SetBools(TDvPrefs::ipNextDiffWrap, wrap);
  prefs.SetBools(TDvPrefs::ipNextDiffShowMsg, show);
}

TEST_F(ViewDirCommandsTest, EnterOnAFolderRowOpensItInTheTreeAndNoView)
{
  MakeFile("L/sub/a.txt", "a");
  MakeFile("R/sub/a.txt", "a");
  auto* view = OpenLoaded(false);
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  const PVtNode sub = RowOf(tree, "sub");
  ASSERT_NE(sub, nullptr);
  view->Tree->CmdMoveToNode(sub);
  const std::size_t forms = ViewForms().size();
  view->Tree->SetFocus();
  std::uint16_t key = VK_RETURN;
  view->Tree->BodyKeyDown(key, {});
  // Expanding can start loading the folder, so the test waits for both before it counts windows.
  ASSERT_TRUE(Until([&] { return TDirTree::Expanded(sub) && Loaded(view); }));
  Pump();
  // Both counts are needed: a view opened by mistake could appear as a new window or as another
  // tab of this one.
  EXPECT_EQ(ViewForms().size(), forms);
  EXPECT_EQ(view->GetForm()->GetTabCount(), 1);
}

TEST_F(ViewDirCommandsTest, DroppedFoldersGoToTheSideUnderThePoint)
{
  MakeFile("L/a.txt", "a");
  MakeFile("R/a.txt", "a");
  MakeFile("X/x.txt", "x");
  MakeFile("Y/y.txt", "y");
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  // One folder on the right half of the tree: the right side.
  const TPoint right = view->ScreenToClient(
      view->Tree->ClientToScreen(TPoint{view->Tree->Width() * 3 / 4, view->Tree->Height() / 2}));
  TStringList one;
  one.Add(Folder.File("X"));
  // The drop point is given in the view's own coordinates, which is why the point in the tree was
  // converted by way of the screen. Three quarters of the width lies in the right half, and the
  // left folder must stay as it was.
  view->DropFiles(right.X, right.Y, one, true);
  EXPECT_EQ(view->GetSession()->GetSpecs(dsRight), Folder.File("X"));
  EXPECT_EQ(view->GetSession()->GetSpecs(dsLeft), Folder.File("L"));
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  // One onto the left spec edit: the left side.
  const TPoint edit = view->ScreenToClient(view->SpecEdits[dsLeft]->ClientToScreen(TPoint{5, 5}));
  TStringList other;
  other.Add(Folder.File("Y"));
  view->DropFiles(edit.X, edit.Y, other, true);
  EXPECT_EQ(view->GetSession()->GetSpecs(dsLeft), Folder.File("Y"));
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  // Two fill the sides from the left.
  TStringList two;
  two.Add(Folder.File("L"));
  two.Add(Folder.File("R"));
  // The same point on the right is used again on purpose: with two folders it does not matter, and
  // the first goes to the left and the second to the right.
  view->DropFiles(right.X, right.Y, two, true);
  EXPECT_EQ(view->GetSession()->GetSpecs(dsLeft), Folder.File("L"));
  EXPECT_EQ(view->GetSession()->GetSpecs(dsRight), Folder.File("R"));
}

TEST_F(ViewDirCommandsTest, TheColumnAndOpenWithSubmenusListTheirItems)
{
  MakeFile("L/a.txt", "a");
  MakeFile("R/a.txt", "a");
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  auto* columns = new TUiSubmenuItem(view);
  view->ColListFill(*columns);
  ASSERT_EQ(columns->Count(), DirTreeColCount - 2);  // every column but name and path
  TDirSessionState& state = view->GetSession()->GetState();
  TMenuItem* size = nullptr;
  // The items are told apart by Tag, which holds the column they switch; captions and positions
  // are not relied on.
  for (int i = 0; i < columns->Count(); ++i)
    if (columns->Items(i)->Tag() == colSize) size = columns->Items(i);
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->Checked(), state.GetColVisible(colSize));
  const bool shown = state.GetColVisible(colSize);
  view->ColClick(size);
  EXPECT_EQ(state.GetColVisible(colSize), !shown);
  // Filling the same submenu again has to replace its items. If they were added to the old ones,
  // the count would double.
  view->ColListFill(*columns);
  EXPECT_EQ(columns->Count(), DirTreeColCount - 2);

  // Open With: the entries that suit the selection, after the two fixed items.
  TOpenWithList& list = GetDvPrefs().OpenWiths();
  TOpenWithItem* files = list.GetItems(list.Add(&TOpenWithItem::ClassRec));
  files->SetDescription("Files & more");
  files->SetCmdLine("/bin/true %f");
  TOpenWithItem* folders = list.GetItems(list.Add(&TOpenWithItem::ClassRec));
  folders->SetDescription("Folders only");
  folders->SetCmdLine("/bin/true %f");
  // This entry takes folders and no files. With the file a.txt selected it has to be left out of
  // the submenu.
  folders->SetHandleFiles(false);
  folders->SetHandleFolders(true);
  TDirTree& tree = view->GetSession()->Tree();
  Select(view, {{RowOf(tree, "a.txt"), TVtSides{dsLeft}}});
  auto* openWith = new TUiSubmenuItem(view);
  for (const char* name : {"AssocApp", "RevealInFinder"}) {
    auto* item = new TUiMenuItem(view);
    item->SetAction(view->FindAction(name));
    openWith->Add(item);
  }
  view->OpenWithListFill(*openWith);
  // The two fixed items plus the one entry that takes files. The second fill below has to remove
  // its own earlier entry but leave the fixed ones, so the count stays 3.
  ASSERT_EQ(openWith->Count(), 3);
  // A single ampersand in a caption marks the shortcut letter, so it is doubled there to be shown.
  // The hint has no such marks and keeps it single; a bar separates its short text from the long
  // one.
  EXPECT_EQ(openWith->Items(2)->Caption(), "Files && more");
  EXPECT_EQ(openWith->Items(2)->Hint(), "Files & more|Opens selected items with \"Files & more\".");
  view->OpenWithListFill(*openWith);
  EXPECT_EQ(openWith->Count(), 3);

  // The submenu as the menus show it, with the open-in-view commands.
  openWith->Add(new TUiSeparatorItem(view));
  for (const char* name : {"OpenDirCompare", "OpenDirMerge"}) {
    auto* item = new TUiMenuItem(view);
    item->SetAction(view->FindAction(name));
    openWith->Add(item);
  }
  // The commands were attached after the selection was made, so their states are refreshed before
  // the menu is created and drawn.
  view->EnableControlsEx();
  openWith->HandleNeeded();
  QMenu* menu = openWith->SubMenu();
  ASSERT_NE(menu, nullptr);
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    // The colours have just been switched, so style and size are brought up to date before the
    // picture is taken.
    menu->ensurePolished();
    menu->adjustSize();
    const QImage image = menu->grab().toImage();
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(DV_TEST_SHOTS_DIR)));
    ASSERT_TRUE(image.save(QStringLiteral(DV_TEST_SHOTS_DIR) + (dark ? "/open-with-menu-dark.png" : "/open-with-menu-light.png")));
  }
  LclTestSetDark(false);
  list.Clear();
}

// A large folder removed on disk: its rows leave at once, or become the other
// side's orphans, and the counts above them follow.
TEST_F(ViewDirCommandsTest, ALargeFolderRemovedOnDiskLeavesItsRowsAndCounts)
{
#ifdef DV_SANITIZED_TESTS
  const int n = 20000;
#else
  const int n = 100000;
#endif
  // What the root counts equals what the rows beneath it hold.
  const auto countsMatch = [](TDirTree& Tree) {
    // One counter per status. The walk uses Next and not NextVisible, so rows in closed folders
    // count too, and a row is added under every status its set contains. The root's own figures
    // must then be equal for each status, which catches counts that were not reduced when rows
    // left.
    std::array<std::int32_t, DirCompareStatusCount> rows{};
    for (PVtNode r = Tree.Next(true, Tree.Root()); r; r = Tree.Next(true, r))
      for (int st = dcsUnknown; st < DirCompareStatusCount; ++st)
        if (Tree.GetCurrentStatusSet(r).Contains(static_cast<TDirCompareStatus>(st))) ++rows[static_cast<std::size_t>(st)];
    for (int st = dcsUnknown; st < DirCompareStatusCount; ++st)
      if (rows[static_cast<std::size_t>(st)] != Tree.GetStatusCounts(Tree.Root(), static_cast<TDirCompareStatus>(st)))
        return false;
    return true;
  };
  for (const bool onBothSides : {false, true}) {
    SCOPED_TRACE(onBothSides ? "on both sides" : "on the left only");
    // Each pass has its own pair of base folders, A or B, so the files of the first pass do not
    // show up in the second.
    const std::string l = onBothSides ? "B/L" : "A/L", r = onBothSides ? "B/R" : "A/R";
    MakeFile(l + "/keep.txt", "k");
    MakeFile(r + "/keep.txt", "k");
    MakeDir(l + "/big");
    if (onBothSides) MakeDir(r + "/big");
    for (int i = 0; i < n; ++i) {
      WriteTestFile(Folder.File(l + "/big/f" + std::to_string(i) + ".dat"), "");
      // The right side gets the files with an even number, so half of the rows are pairs and half
      // exist on the left only. After the left folder is removed the pairs become right orphans
      // and the others have to vanish.
      if (onBothSides && i % 2 == 0) WriteTestFile(Folder.File(r + "/big/f" + std::to_string(i) + ".dat"), "");
    }
    auto* view = Open<TDirCompareView>({{dsLeft, l}, {dsRight, r}}, 1000, 420,
                                       [](TDirSessionData& D) { D.ExpandAll = true; });
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Until([view] { return Loaded(view); }));
    Pump();
    TDirTree& tree = view->GetSession()->Tree();
    // The n files, the folder big and keep.txt. This is the same in both passes, because the files
    // on the right share rows with those on the left.
    ASSERT_EQ(tree.VisibleCount(), n + 2);
    ASSERT_TRUE(countsMatch(tree));
    std::filesystem::remove_all(Folder.File(l + "/big"));
    tree.Work().Refresh(false);
    const PVtNode keep = RowOf(tree, "keep.txt");
    ASSERT_TRUE(DvTestWaitUntil([&] {
      // On the left only, everything but keep.txt goes, which leaves 1 row. On both sides n / 2
      // files, big and keep.txt remain. The lookup of "big" goes by its left entry, so it finds
      // nothing even when the row lives on for the right side.
      return Loaded(view) && tree.VisibleCount() == (onBothSides ? n / 2 + 2 : 1) && !RowOf(tree, "big");
    }));
    Pump();
    // The same node as before: the refresh takes out what is gone and does not rebuild the rows
    // that stay.
    EXPECT_EQ(RowOf(tree, "keep.txt"), keep);
    EXPECT_EQ(RowCount(view), tree.VisibleCount());
    EXPECT_TRUE(countsMatch(tree));
    if (onBothSides) {
      // Found by the right side now, as the left entry no longer exists. The folder's own count
      // has to have moved to right orphans too, and not just the status of each file in it.
      const PVtNode big = RowOf(tree, "big", dsRight);
      ASSERT_NE(big, nullptr);
      EXPECT_EQ(tree.GetStatusCounts(big, dcsRightAdded), n / 2);
      for (int i = 0; i < tree.ChildCount(big); ++i) {
        EXPECT_EQ(tree.GetEntry(tree.Child(big, i), dsLeft), nullptr);
        EXPECT_EQ(tree.GetStatus(tree.Child(big, i)), dcsRightAdded);
      }
    } else {
      EXPECT_EQ(tree.GetStatusCounts(tree.Root(), dcsLeftAdded), 0);
    }
  }
}
