// Folder tree change processing: what each setting change asks of the tree
// and what the pass then does (counted), the change watches on the base
// folders, files changed by another process reaching the rows, the
// automatic refresh, swapping sides, rows deleted under running jobs, and
// notices that arrive while the session cancels and waits.
#include "Dir/DirTreeTestSupport.h"

#include "DirFilters.h"
#include "DirJobs.h"
#include "DirRules.h"
#include "DirSession.h"
#include "DirState.h"
#include "DirTree.h"
#include "DirTreeWork.h"
#include "Dv/DvJobsTestSupport.h"
#include "VfsMain.h"
#include "VtMainThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Sample folders are written to disk, rows are laid out for them by hand instead of through a
// build, and one change at a time is then applied. Setting changes leave needs on Tree().Work(),
// which ProcessChanges turns into work; the tests compare those needs and the work counters from
// before and after. File changes arrive either from a shell and the watches or as notices passed
// in directly. Rows are checked as text lines, and folder counts against a recount once background
// work is idle, because running jobs still alter statuses. The tests share the fixture's session,
// so those that loop over cases replace it for each case.
class TDirChangesTest : public TDirTreeTest {
protected:
  // Files for BuildSample: equal, left newer, one-sided files, a folder on
  // both sides and one on the left only.
  void MakeSample()
  {
    MakeFile("L/same.txt", "abc");
    MakeFile("R/same.txt", "abc");
    // Both sides hold the same text, so the third argument alone makes this pair differ; its row
    // reads dcsLeftChanged.
    MakeFile("L/newer.txt", "abc", 10);
    MakeFile("R/newer.txt", "abc");
    MakeFile("L/lonly.txt", "l");
    MakeFile("R/ronly.txt", "r");
    MakeFile("L/d/a.txt", "a");
    // The offset sits on the right side here, which gives the sample a difference in each
    // direction, one at the root and one inside a folder.
    MakeFile("R/d/a.txt", "a", 5);
    MakeFile("L/d/b.txt", "b");
    MakeFile("L/lo/x.txt", "x");
    MakeFile("L/lo/y.txt", "y");
  }
  // The sample's rows, as the build would make them (files at the root in
  // a flattened tree).
  void BuildSample()
  {
    // A flattened tree has no folder rows: everything hangs off the root, giving 3 + 4 + 1 = 8
    // rows. The structured branch makes 10, because d and lo get rows of their own. Tests that
    // compare row counts rely on these totals.
    if (Tree().GetFlattened()) {
      for (const char* rel : {"same.txt", "newer.txt", "d/a.txt"}) AddRow(nullptr, rel, "LR");
      for (const char* rel : {"lonly.txt", "d/b.txt", "lo/x.txt", "lo/y.txt"}) AddRow(nullptr, rel, "L");
      AddRow(nullptr, "ronly.txt", "R");
      return;
    }
    AddRow(nullptr, "same.txt", "LR");
    AddRow(nullptr, "newer.txt", "LR");
    AddRow(nullptr, "lonly.txt", "L");
    AddRow(nullptr, "ronly.txt", "R");
    PVtNode d = AddFolder(nullptr, "d", "LR");
    AddRow(d, "d/a.txt", "LR");
    AddRow(d, "d/b.txt", "L");
    // The folder's status depends on the rows beneath it, so it is computed after they have been
    // added.
    Tree().UpdateCompareStatus(d);
    PVtNode lo = AddFolder(nullptr, "lo", "L");
    AddRow(lo, "lo/x.txt", "L");
    AddRow(lo, "lo/y.txt", "L");
    Tree().UpdateCompareStatus(lo);
  }

  // Every folder's counts equal a recount of the rows beneath it, and every
  // status a fresh computation.
  void ExpectCountsEqualRecount()
  {
    // Statuses after dcsConflict are compared only when the tree has a center side; a two-sided
    // tree is checked up to dcsConflict.
    const int last = Tree().HasCenter() ? dcsMergeable : dcsConflict;
    for (PVtNode node = Tree().Root(); node; node = Tree().Next(true, node)) {
      if (TDirTree::IsLeaf(node)) {
        // Read before the update, which overwrites the stored status; otherwise the fresh value
        // would be compared with itself. The unary plus turns the enum into a number that a
        // failure message can print.
        const TDirCompareStatus status = Tree().GetStatus(node);
        Tree().UpdateFileCompareStatus(node);
        EXPECT_EQ(+Tree().GetStatus(node), +status) << RowName(node);
        continue;
      }
      // A row adds one to the count of each status in its current set, so a row with two statuses
      // raises two counts, and folder rows beneath are counted like files. The walk relies on tree
      // order: the first row that is no longer a descendant ends the subtree.
      std::array<std::int32_t, DirCompareStatusCount> counts{};
      for (PVtNode below = Tree().Next(true, node); below && TDirTree::IsAncestor(node, below);
           below = Tree().Next(true, below))
        for (int s = dcsUnknown; s < DirCompareStatusCount; ++s)
          if (Tree().GetCurrentStatusSet(below).Contains(static_cast<TDirCompareStatus>(s))) ++counts[s];
      for (int s = dcsUnknown; s <= last; ++s)
        EXPECT_EQ(Tree().GetStatusCounts(node, static_cast<TDirCompareStatus>(s)), counts[s])
            << RowName(node) << " " << DirCompareStatusNames[s];
    }
  }

  // The first side that holds an entry names the row, left before right, then center and output.
  // Supports is asked first because a comparison tree need not have the last two sides.
  std::string RowName(PVtNode Node) const
  {
    if (Node == Tree().Root()) return "<root>";
    for (TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
      if (Tree().Supports(side) && Tree().GetEntry(Node, side)) return Tree().GetEntry(Node, side)->Name();
    return "<empty>";
  }
  // Each row as "path=LR:status" (the sides holding an entry, the status
  // name; folders "{...}" with their set), in tree order.
  std::vector<std::string> Rows() const
  {
    std::vector<std::string> rows;
    // Starting from nullptr gives the first row below the root, so the root is not listed and an
    // emptied tree yields an empty list.
    for (PVtNode node = Tree().Next(true, nullptr); node; node = Tree().Next(true, node)) {
      std::string text;
      // Names are put in front while climbing to the root: "a.txt" becomes "d/a.txt". In a
      // flattened tree the parent is already the root, so the same file reads just "a.txt".
      for (PVtNode p = node; p != Tree().Root(); p = TVtMapTree::Parent(p))
        text = RowName(p) + (text.empty() ? "" : "/") + text;
      text += "=";
      // The side's value is the index into the letters, so left, right, center and output have to
      // count 0 to 3 in this order.
      for (TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
        if (Tree().Supports(side) && Tree().GetEntry(node, side)) text += "LRCO"[side];
      text += ":";
      if (TDirTree::IsLeaf(node)) {
        text += DirCompareStatusNames[Tree().GetStatus(node)];
      } else {
        // Each status name is followed by a space, the last one included, so an expected folder
        // text must read like "lo=L:{dcsLeftAdded }" to match.
        text += "{";
        for (int s = dcsUnknown; s < DirCompareStatusCount; ++s)
          if (Tree().GetStatusSet(node).Contains(static_cast<TDirCompareStatus>(s)))
            text += std::string(DirCompareStatusNames[s]) + " ";
        text += "}";
      }
      rows.push_back(text);
    }
    return rows;
  }
  // The whole text must match, so a false result can mean a missing row, but also one with other
  // sides or another status. A check for absence is therefore best paired with a check that the
  // text was there before.
  bool HasRow(const std::string& Text) const
  {
    for (const std::string& row : Rows())
      if (row == Text) return true;
    return false;
  }
  // Gives false when the work has not come to rest within RunUntil's default time. Callers assert
  // the result, since a recount made while jobs run could meet half-updated statuses.
  bool WaitIdle() { return RunUntil([this] { return Tree().Work().GetIsBkgndIdle(); }); }
  // Another process changes the files: a shell runs Script in the test folder.
  void Shell(const std::string& Script)
  {
    // The folder is quoted for the shell, and && keeps the script from running anywhere else if cd
    // fails. std::system returns after the script has ended, so the files are changed by then,
    // though the notices about them may still be on their way.
    const std::string command = "cd '" + Folder.File("") + "' && " + Script;
    // A fatal failure leaves this helper but not the calling test, which goes on to its own row
    // checks.
    ASSERT_EQ(std::system(command.c_str()), 0) << Script;
  }
};

// ---------------------------------------------------------------------------
// Setting changes: the needs each one adds, then exactly that work

struct TDirChangesPropCase {
  // Shown in the failure trace. The text "RefreshInterval" also selects the timer checks in the
  // test below, so renaming that case would drop them without a failure.
  const char* Name;
  std::function<void(TDirSession&)> Setup;  // before the tree is loaded
  std::function<void(TDirSession&)> Change;
  // What the change adds to the needs already pending. Not read when Clears is set, because a
  // rebuild must leave dcNeedsAlign as the sole need.
  TDirCompareNeeds Needs;
  bool Clears = false;  // the tree is emptied at once (a rebuild)
};

// Each case starts from a new session with the same sample rows. The change is applied first and
// the needs it left are compared bit for bit; then one pass runs and its counters must have moved
// by exactly one for each kind of work needed and by zero for the others.
TEST_F(TDirChangesTest, EachSettingChangeAddsItsNeedsAndThePassDoesExactlyThatWork)
{
  using enum TDirShowCondition;
  auto none = [](TDirSession&) {};
  auto flat = [](TDirSession& S) { S.GetState().SetDirHandling(dirFlatten); };
  // Flips the present value instead of setting a fixed one, so the call is a real change whatever
  // the default is. The index is captured by value because the returned function outlives this
  // call.
  auto rule = [](std::int32_t Index) {
    return [Index](TDirSession& S) { S.GetRules().SetBools(Index, !S.GetRules().Bools(Index)); };
  };
  auto handling = [](TDirHandling Value) {
    return [Value](TDirSession& S) { S.GetState().SetDirHandling(Value); };
  };
  // The sets are told apart by the counters later: compare must give one recompute and no
  // background step, while jobsCompare must give one of both.
  const TDirCompareNeeds compare{dcNeedsCompare};
  const TDirCompareNeeds jobsCompare{dcNeedsBkgndJobs, dcNeedsCompare};
  const TDirCompareNeeds fileFilter{dcNeedsFileFilter};
  // Read the tail of a row as follows: an empty set alone means that the change asks nothing of
  // the tree, an empty set followed by true means that the rows are dropped at once.
  std::vector<TDirChangesPropCase> cases = {
      {"AutoBuild", none, rule(TDirRules::ipAutoBuild), {dcNeedsBkgndJobs}},
      {"ContentCompareSkipSame", none, rule(TDirRules::ipContentCompareSkipSame), jobsCompare},
      {"UseContentComparison", none, rule(TDirRules::ipUseContentComparison), jobsCompare},
      {"ContentCompareKind", none,
       [](TDirSession& S) {
         // Picks a kind other than the present one, whichever that is, because setting the same
         // value again would be no change to test.
         S.GetRules().SetContentCompareKind(S.GetRules().ContentCompareKind() == ccBinary ? ccCRC32 : ccBinary);
       },
       jobsCompare},
      {"TimestampTolerance", none, [](TDirSession& S) { S.GetRules().SetTimestampTolerance(7); }, compare},
      {"DOSAttrs", none, [](TDirSession& S) { S.GetRules().SetDOSAttrs(StrToDosAttrs("RH")); }, compare},
      {"FollowSymLinks", none, rule(TDirRules::ipFollowSymLinks), {}, true},
      {"IgnoreFileExts", none, rule(TDirRules::ipIgnoreFileExts), {}, true},
      {"NormalizedAlignment", none, rule(TDirRules::ipNormalizedAlignment), {}, true},
      {"AlignWiths", none,
       [](TDirSession& S) { S.GetRules().AlignWiths().Add(&TDirAlignWithItem::ClassRec); },
       {}, true},
      {"ArchiveHandling", none,
       [](TDirSession& S) {
         S.GetRules().SetArchiveHandling(S.GetRules().ArchiveHandling() == ahFileAlways ? ahFolderAlways : ahFileAlways);
       },
       {}, true},
      {"RefreshInterval", none, [](TDirSession& S) { S.GetRules().SetRefreshInterval(5); }, {}},
      // State
      {"DisplayFilter", none, [](TDirSession& S) { S.GetState().SetDisplayFilter({showLeftAdded}); },
       {dcNeedsDisplayFilter}},
      {"DisplayFilter while filters are suppressed", [](TDirSession& S) { S.GetState().SetSuppressFilters(true); },
       [](TDirSession& S) { S.GetState().SetDisplayFilter({showLeftAdded}); },
       {dcNeedsDisplayFilter, dcNeedsInvalidate}},
      {"InsigIgnored", none, [](TDirSession& S) { S.GetState().SetInsigIgnored(!S.GetState().InsigIgnored()); },
       {dcNeedsCompare, dcNeedsDisplayFilter}},
      {"SameModIgnored", none, [](TDirSession& S) { S.GetState().SetSameModIgnored(!S.GetState().SameModIgnored()); },
       {dcNeedsCompare, dcNeedsDisplayFilter}},
      {"SortDown", none, [](TDirSession& S) { S.GetState().SetSortDown(true); }, {dcNeedsSetSort}},
      {"SortCol", none, [](TDirSession& S) { S.GetState().SetSortCol(TDirSortCol::colSize); }, {dcNeedsSetSort}},
      {"SortSide", none, [](TDirSession& S) { S.GetState().SetSortSide(dsRight); }, {dcNeedsSetSort}},
      {"SuppressFilters", none, [](TDirSession& S) { S.GetState().SetSuppressFilters(true); },
       {dcNeedsDisplayFilter, dcNeedsInvalidate}},
      {"DirHandling structure to show all", none, handling(dirShowAll), {dcNeedsDisplayFilter}},
      {"DirHandling structure to files only", none, handling(dirCompareFilesOnly), compare},
      {"DirHandling files only to show all", handling(dirCompareFilesOnly), handling(dirShowAll),
       {dcNeedsCompare, dcNeedsDisplayFilter}},
      {"DirHandling to flattened", none, handling(dirFlatten), {}, true},
      {"DirHandling from flattened", flat, handling(dirCompareStructure), {}, true},
      {"ShowCenter", none, [](TDirSession& S) { S.GetState().SetShowCenter(!S.GetState().ShowCenter()); }, {}},
      {"column visibility", none, [](TDirSession& S) { S.GetState().SetColVisible(colSize, false); }, {}},
      {"column width", none, [](TDirSession& S) { S.GetState().SetColWidth(colSize, 80); }, {}},
      // Filters
      {"ExcludeHiddenSystem", none,
       [](TDirSession& S) { S.GetFilters()->SetExcludeHiddenSystem(!S.GetFilters()->ExcludeHiddenSystem()); },
       fileFilter},
      {"ExcludeHiddenSystem, flattened", flat,
       [](TDirSession& S) { S.GetFilters()->SetExcludeHiddenSystem(!S.GetFilters()->ExcludeHiddenSystem()); }, {},
       true},
      {"exclude-file masks", none, [](TDirSession& S) { S.GetFilters()->ExcludeFiles().Add("*.o"); }, fileFilter},
      {"exclude-file masks, flattened", flat, [](TDirSession& S) { S.GetFilters()->ExcludeFiles().Add("*.o"); },
       fileFilter},
      {"exclude-folder masks", none, [](TDirSession& S) { S.GetFilters()->ExcludeFolders().Add("obj"); }, fileFilter},
      {"exclude-folder masks, flattened", flat, [](TDirSession& S) { S.GetFilters()->ExcludeFolders().Add("obj"); },
       {}, true},
      {"include-folder masks, flattened", flat, [](TDirSession& S) { S.GetFilters()->IncludeFolders().Add("d"); },
       {}, true},
      {"include-file masks of one level, flattened", flat,
       [](TDirSession& S) { S.GetFilters()->IncludeFiles().Add("*.txt"); }, fileFilter},
      {"include-file masks of two levels, flattened", flat,
       [](TDirSession& S) { S.GetFilters()->IncludeFiles().Add("d/*.txt"); }, {}, true},
      {"include-file masks after two levels, flattened",
       [](TDirSession& S) {
         // The two-level mask is in place before the tree is loaded, so the tested change is its
         // removal. A flattened tree must be rebuilt when the old masks named a folder, not just
         // when the new ones do.
         S.GetState().SetDirHandling(dirFlatten);
         S.GetFilters()->IncludeFiles().Add("d/*.txt");
       },
       [](TDirSession& S) { S.GetFilters()->IncludeFiles().Clear(); }, {}, true},
      {"a size filter", none,
       [](TDirSession& S) {
         // Add returns the new item's index, which Items turns into the item; the cast has to name
         // the class whose ClassRec was added. Adding the item and setting its size are two steps,
         // but needs form a set, so what is checked is their union.
         static_cast<TDirSizeFilterItem*>(
             S.GetFilters()->OtherFilters().Items(S.GetFilters()->OtherFilters().Add(&TDirLargerThanSizeFilterItem::ClassRec)))
             ->SetSize(1000);
       },
       {dcNeedsFileFilter, dcNeedsInvalidate}},
      {"a content filter", none,
       [](TDirSession& S) {
         // The case with the most needs. File filter and compare are both in the set yet share one
         // recompute, so the pass must count one recompute, one invalidate, one content filter and
         // one background step, with no display filter and no sort.
         static_cast<TDirContentFilterItem*>(
             S.GetFilters()->OtherFilters().Items(S.GetFilters()->OtherFilters().Add(&TDirContentFilterItem::ClassRec)))
             ->SetFindText("abc");
       },
       {dcNeedsFileFilter, dcNeedsInvalidate, dcNeedsBkgndJobs, dcNeedsContentFilter, dcNeedsCompare}},
  };
  // The comparison criteria: each needs its statuses recomputed, sizes too.
  for (std::int32_t index :
       {TDirRules::ipContentCompareOverrides, TDirRules::ipIgnoreDST, TDirRules::ipIgnoreTimeZone,
        TDirRules::ipUseCaseSensitiveComparison, TDirRules::ipUseGroupComparison, TDirRules::ipUseOwnerComparison,
        TDirRules::ipUsePermissionsComparison, TDirRules::ipUseSizeComparison, TDirRules::ipUseTimestampComparison,
        TDirRules::ipUseVersionComparison})
    cases.push_back({"a comparison criterion", none, rule(index), compare});
  // Rules nothing shown depends on.
  for (std::int32_t index : {TDirRules::ipAutoBuildTopOrphans, TDirRules::ipCopyACLs, TDirRules::ipCopyCreationDates,
                             TDirRules::ipExpandAllOnLoad, TDirRules::ipExpandDiffsOnLoad, TDirRules::ipKeepShortNames,
                             TDirRules::ipTouchLocalOnUpload})
    cases.push_back({"a rule of operations", none, rule(index), {}});

  // The files are written once for the whole table: the cases change settings, not files, so each
  // session can load the same folders.
  MakeSample();
  int index = 0;
  for (const TDirChangesPropCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " (case " + std::to_string(index++) + ")");
    // The previous session goes together with its settings, so that one case's change is not still
    // in force when the next is measured.
    Session.reset();
    SetRoot<TDirCompareSession>("LR", c.Setup);
    BuildSample();
    const std::size_t rowCount = Rows().size();
    ASSERT_GT(rowCount, 5u);
    // A setup that flattens the tree can leave needs of its own. They are kept here and added to
    // the expected ones, so that a case answers just for its own change.
    const TDirCompareNeeds before = Tree().Work().Needs();
    // A copy that keeps the numbers from before the change; the reference taken after the change
    // goes on following the live counters through the pass.
    const TDirChangeCounts counts = Tree().Work().ChangeCounts();
    c.Change(*Session);
    const TDirChangeCounts& now = Tree().Work().ChangeCounts();
    // No pass has run at this point, so the rows and the root's entries must have gone within the
    // setting change itself. With nothing left to process, the rest of the loop body does not
    // apply.
    if (c.Clears) {
      EXPECT_EQ(now.Rebuilds, counts.Rebuilds + 1);
      EXPECT_EQ(TVtMapTree::ChildCount(Tree().Root()), 0);
      EXPECT_EQ(Tree().GetEntry(Tree().Root(), dsLeft), nullptr);
      EXPECT_EQ(Tree().Work().Needs(), TDirCompareNeeds{dcNeedsAlign});
      continue;
    }
    EXPECT_EQ(now.Rebuilds, counts.Rebuilds) << "no rebuild";
    // Compared for equality, so a need too many fails just as a missing one does.
    EXPECT_EQ(Tree().Work().Needs().Bits(), (before + c.Needs).Bits());
    if (std::string(c.Name) == "RefreshInterval") {
      EXPECT_TRUE(Tree().Work().RefreshTimer().Enabled());
      // The rule's value is multiplied by 1000 for the timer: 5 becomes 5000.
      EXPECT_EQ(Tree().Work().RefreshTimer().Interval(), 5000);
    }
    // The pass does the work of its needs, once each.
    if (!before.Empty()) continue;  // a setup of a flattened tree left a rebuild pending
    Tree().Work().ProcessChanges();
    const TDirCompareNeeds& n = c.Needs;
    EXPECT_TRUE(Tree().Work().Needs().Empty());
    EXPECT_EQ(now.Rebuilds, counts.Rebuilds);
    // Compare and file filter are served by the same recompute, so a case that needs both still
    // expects 1, not 2.
    EXPECT_EQ(now.Recomputes - counts.Recomputes, n.Contains(dcNeedsCompare) || n.Contains(dcNeedsFileFilter) ? 1 : 0);
    EXPECT_EQ(now.DisplayFilters - counts.DisplayFilters, n.Contains(dcNeedsDisplayFilter) ? 1 : 0);
    EXPECT_EQ(now.Sorts - counts.Sorts, n.Contains(dcNeedsSetSort) || n.Contains(dcNeedsSort) ? 1 : 0);
    EXPECT_EQ(now.Invalidates - counts.Invalidates, n.Contains(dcNeedsInvalidate) ? 1 : 0);
    EXPECT_EQ(now.ContentFilters - counts.ContentFilters, n.Contains(dcNeedsContentFilter) ? 1 : 0);
    EXPECT_EQ(now.BkgndJobs - counts.BkgndJobs, n.Contains(dcNeedsBkgndJobs) ? 1 : 0);
    // A filter may hide rows but must not take them out of the tree: the structured sample has its
    // 10 rows before and after the pass.
    EXPECT_EQ(Rows().size(), rowCount) << "no row made or lost";
    ASSERT_TRUE(WaitIdle());
    ExpectCountsEqualRecount();
    // Later cases would mostly repeat the same failure, so the first failing case ends the loop.
    if (HasFailure()) break;
  }
}

// A pass that leaves nothing running ends the session's run: success, or
// an error while a row's comparison failed.
TEST_F(TDirChangesTest, APassWithoutBackgroundWorkEndsTheSessionsRun)
{
  MakeSample();
  SetRoot<TDirCompareSession>("LR");
  BuildSample();
  // Put back to a state that is neither of the two expected ends, so that the status read
  // afterwards must come from the pass.
  Session->SetJobStatus(jcsNew);
  State().SetInsigIgnored(true);
  Session->ProcessChanges();
  EXPECT_EQ(Session->GetJobStatus(), jcsSuccess);
  PVtNode row = TVtMapTree::Child(Tree().Root(), 0);
  // Records a failure for the first row along with the entries it holds now, which gives the next
  // pass a failed comparison without having to provoke one.
  Tree().Work().JobState().Failed[row] = Tree().RowEntries(row);
  // Switching the setting back is a change again, so the second pass has needs to work through.
  State().SetInsigIgnored(false);
  Session->ProcessChanges();
  EXPECT_EQ(Session->GetJobStatus(), jcsError);
}

// A sort key set on the view state survives a rebuild; the key the tree
// hands to the state asks for no sort of its own.
TEST_F(TDirChangesTest, SortKeyOfTheStateSurvivesAClearAndTheTreesOwnKeyAsksNothing)
{
  MakeSample();
  SetRoot<TDirCompareSession>("LR");
  BuildSample();
  // The key is set on the tree itself here, and the check after it demands that no need arises
  // from that path. The same kind of change made on the state, as in the following step, does
  // leave one.
  Tree().SetDirSort(dsLeft, TDirSortCol::colSize, true);
  EXPECT_TRUE(Tree().Work().Needs().Empty());
  State().SetSortCol(TDirSortCol::colModified);
  Tree().Work().CancelAndClear();
  // Exactly these two: the rebuild needs its alignment, and the sort asked for before the clear is
  // still owed to the rows that will come.
  EXPECT_EQ(Tree().Work().Needs(), (TDirCompareNeeds{dcNeedsAlign, dcNeedsSetSort}));
}

// ---------------------------------------------------------------------------
// Watches

struct TDirChangesWatchCase {
  const char* Name;
  // Steps: "+x" watches x, "-x" stops watching it (paths below the test
  // folder); then the watched entries in order and which are active.
  std::vector<std::string> Steps;
  // Kept in the order of adding, with duplicates listed as often as they were added.
  std::vector<std::string> Watched;
  // Runs parallel to Watched: true where the entry holds a registration of its own, false where
  // the registration of the same folder or of one above it covers it.
  std::vector<bool> Active;
};

// Each case replays its steps on an empty watch list and then compares both the list and the
// flags. The list must hold what was asked for, covered or not, since a covered folder has to take
// over when the one covering it goes.
TEST_F(TDirChangesTest, WatchesKeepTheSmallestCoveringSetOfRegistrations)
{
  for (const char* dir : {"W/a/b/c", "W/a/x", "W/other"}) MakeDir(dir);
  // The case to trace is the removal of a parent with three folders beneath: while W/a is watched
  // it alone is active. Once it goes, b and x register because nothing above them is left, while
  // b/c stays inactive under b.
  const std::vector<TDirChangesWatchCase> cases = {
      {"one folder", {"+W/a"}, {"W/a"}, {true}},
      {"nested: the child is covered", {"+W/a", "+W/a/b"}, {"W/a", "W/a/b"}, {true, false}},
      {"parent after child replaces its registration", {"+W/a/b", "+W/a"}, {"W/a/b", "W/a"}, {false, true}},
      {"unrelated folders both register", {"+W/a", "+W/other"}, {"W/a", "W/other"}, {true, true}},
      {"two bases on one folder: one registration", {"+W/a", "+W/a"}, {"W/a", "W/a"}, {true, false}},
      {"two bases on one folder: removing one keeps it", {"+W/a", "+W/a", "-W/a"}, {"W/a"}, {true}},
      {"removing the parent registers the topmost children",
       {"+W/a", "+W/a/b", "+W/a/x", "+W/a/b/c", "-W/a"},
       {"W/a/b", "W/a/x", "W/a/b/c"},
       {true, true, false}},
      {"removing the parent: one of equal children registers",
       {"+W/a", "+W/a/b", "+W/a/b", "-W/a"},
       {"W/a/b", "W/a/b"},
       {true, false}},
      {"removing a covered child changes no registration", {"+W/a", "+W/a/b", "-W/a/b"}, {"W/a"}, {true}},
      {"removing the last watch", {"+W/a", "-W/a"}, {}, {}},
  };
  for (const TDirChangesWatchCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // No root is set on this session, so the watch list holds nothing but what the steps put
    // there.
    Session = std::make_unique<TDirCompareSession>();
    std::map<std::string, IVfsEntryRef> entries;
    for (const std::string& step : c.Steps) {
      // The first mention of a path creates an empty reference that is then resolved; later steps
      // find the same entry again. Removal thus passes the very pointer that was added, and adding
      // a path twice adds one entry object twice.
      IVfsEntryRef& entry = entries[step.substr(1)];
      if (!entry) entry = Resolve(step.substr(1));
      ASSERT_TRUE(entry) << step;
      if (step[0] == '+')
        Tree().Work().AddEntryWatch(entry.get());
      else
        Tree().Work().RemoveEntryWatch(entry.get());
    }
    std::vector<IVfsEntry*> expected;
    for (const std::string& rel : c.Watched) expected.push_back(entries[rel].get());
    std::vector<IVfsEntry*> watched;
    for (const IVfsEntryRef& entry : Tree().Work().WatchedEntries()) watched.push_back(entry.get());
    EXPECT_EQ(watched, expected);
    EXPECT_EQ(Tree().Work().WatchesActive(), c.Active);
    // The tree leaves no registration behind.
    for (const IVfsEntryRef& entry : std::vector<IVfsEntryRef>(Tree().Work().WatchedEntries()))
      Tree().Work().RemoveEntryWatch(entry.get());
    // The loop before this walks a copy of the list, because each removal shrinks the list it
    // would otherwise be reading.
    EXPECT_TRUE(Tree().Work().WatchedEntries().empty());
  }
}

// The root's entries are watched while they are set, swapped and cleared.
TEST_F(TDirChangesTest, RootEntriesAreWatchedWhileSet)
{
  MakeSample();
  // Has to be set before SetRoot for the two base folders to be watched from the start, as the
  // count of 2 right after it requires.
  WatchBases = true;
  SetRoot<TDirCompareSession>("LR");
  ASSERT_EQ(Tree().Work().WatchedEntries().size(), 2u);
  EXPECT_EQ(Tree().Work().WatchesActive(), (std::vector<bool>{true, true}));
  const std::vector<IVfsEntryRef> watched = Tree().Work().WatchedEntries();
  // A swap keeps the same folders watched, and changes below them (on the
  // side each moved to) still reach the rows.
  BuildSample();
  Session->Swap();
  ASSERT_TRUE(WaitIdle());
  const std::vector<IVfsEntryRef> after = Tree().Work().WatchedEntries();
  // A swap may list the two folders in the other order, so they are compared as a permutation;
  // giving both end iterators makes a difference in length fail too.
  EXPECT_TRUE(std::is_permutation(after.begin(), after.end(), watched.begin(), watched.end()));
  EXPECT_EQ(Tree().Work().WatchesActive(), (std::vector<bool>{true, true}));
  // Folder L is the right side after the swap, so a new file in L must show as dcsRightAdded, and
  // one in R/d as dcsLeftAdded. A watch still tied to the old side would produce the opposite.
  Shell("echo n > L/fresh.txt && echo m > R/d/fresh2.txt");
  EXPECT_TRUE(RunUntil([&] { return HasRow("fresh.txt=R:dcsRightAdded") && HasRow("d/fresh2.txt=L:dcsLeftAdded"); },
                       2000))
      << ::testing::PrintToString(Rows());
  ASSERT_TRUE(WaitIdle());
  ExpectCountsEqualRecount();
  // The clear takes the entries off the root, and their watches have to go with them.
  Tree().Work().CancelAndClear();
  EXPECT_TRUE(Tree().Work().WatchedEntries().empty());
}

// ---------------------------------------------------------------------------
// Files changed by another process

// Creating, writing, renaming and deleting files (also beside a one-sided
// file and in a subfolder) reach the rows within two seconds, and the
// counts then equal a recount.
TEST_F(TDirChangesTest, ChangesOfAnotherProcessReachTheRows)
{
  MakeSample();
  WatchBases = true;
  SetRoot<TDirCompareSession>("LR");
  BuildSample();
  // The second step expects this text to disappear, which proves something only if it was there to
  // begin with.
  ASSERT_TRUE(HasRow("lonly.txt=L:dcsLeftAdded"));
  struct TStep {
    const char* Script;
    std::vector<std::string> Present, Absent;
  };
  // The steps build on one another and cannot be reordered freely. In the second, printf writes
  // one byte without a newline, equal to the "l" on the left, and the shared time makes the pair
  // dcsSame. In the third, "longer" with its newline is 7 bytes against 3. The rename turns one
  // two-sided row into two one-sided rows.
  const std::vector<TStep> steps = {
      {"echo n > L/fresh.txt", {"fresh.txt=L:dcsLeftAdded"}, {}},
      // Beside a left-only file: the right one fills its row.
      {"printf l > R/lonly.txt && touch -d @1700000000 L/lonly.txt R/lonly.txt", {"lonly.txt=LR:dcsSame"},
       {"lonly.txt=L:dcsLeftAdded", "lonly.txt=R:dcsRightAdded"}},
      {"echo longer > R/same.txt && touch -d @1700000000 R/same.txt", {"same.txt=LR:dcsConflict"}, {}},
      {"mv L/newer.txt L/renamed.txt", {"renamed.txt=L:dcsLeftAdded", "newer.txt=R:dcsRightAdded"},
       {"newer.txt=LR:dcsLeftChanged"}},
      {"rm R/ronly.txt", {}, {"ronly.txt=R:dcsRightAdded"}},
      {"echo s > L/d/new.txt", {"d/new.txt=L:dcsLeftAdded"}, {}},
      {"rm L/d/a.txt L/d/b.txt", {"d/a.txt=R:dcsRightAdded"}, {"d/b.txt=L:dcsLeftAdded"}},
      // The last entry of a folder row goes: the row and its rows go.
      {"rm -r L/lo", {}, {"lo/x.txt=L:dcsLeftAdded", "lo=L:{dcsLeftAdded }"}},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Script);
    Shell(step.Script);
    // Present and absent rows are tested in the same poll, so a moment in which the new row is
    // there and the old one has not gone yet does not count as reached. For "rm R/ronly.txt" the
    // absent row is all there is to wait for.
    const bool reached = RunUntil(
        [&] {
          for (const std::string& row : step.Present)
            if (!HasRow(row)) return false;
          for (const std::string& row : step.Absent)
            if (HasRow(row)) return false;
          return true;
        },
        2000);
    EXPECT_TRUE(reached) << ::testing::PrintToString(Rows());
    ASSERT_TRUE(WaitIdle());
    ExpectCountsEqualRecount();
    // The next step starts from the files and rows this one left, so going on after a failure
    // would report follow-on errors.
    if (HasFailure()) break;
  }
}

// A new folder inside a flattened tree adds its files, not a row for itself.
TEST_F(TDirChangesTest, NewFolderInAFlattenedTreeAddsItsFiles)
{
  MakeSample();
  WatchBases = true;
  SetRoot<TDirCompareSession>("LR", [](TDirSession& S) { S.GetState().SetDirHandling(dirFlatten); });
  BuildSample();
  const std::size_t before = Rows().size();
  // The script makes files at two depths of a new folder and one in a folder that already existed,
  // so rows must come both from reading the new folders and from a plain notice.
  Shell("mkdir -p L/nf/deep && echo 1 > L/nf/one.txt && echo 2 > L/nf/deep/two.txt && echo 3 > L/d/three.txt");
  EXPECT_TRUE(RunUntil([&] { return HasRow("one.txt=L:dcsLeftAdded") && HasRow("three.txt=L:dcsLeftAdded"); }, 2000))
      << ::testing::PrintToString(Rows());
  EXPECT_TRUE(RunUntil([&] { return HasRow("two.txt=L:dcsLeftAdded"); }, 2000)) << ::testing::PrintToString(Rows());
  ASSERT_TRUE(WaitIdle());
  // A row for the new folder would put its name into the text. The letters also occur in
  // dcsConflict, so this check holds as long as no row here ends in conflict.
  for (const std::string& row : Rows()) EXPECT_EQ(row.find("nf"), std::string::npos) << row;
  // The 8 rows of the flattened sample become 11: one for each new file and none for nf or deep.
  EXPECT_EQ(Rows().size(), before + 3);
  // Flattened rows have no folder above them, so each one must hang directly off the root.
  for (PVtNode row = Tree().Next(true, nullptr); row; row = Tree().Next(true, row))
    EXPECT_EQ(TVtMapTree::Parent(row), Tree().Root()) << RowName(row);
  ExpectCountsEqualRecount();
}

// ---------------------------------------------------------------------------
// Refreshing

TEST_F(TDirChangesTest, RefreshEveryFewSecondsLogsAutomaticRefresh)
{
  MakeSample();
  WatchBases = true;
  SetRoot<TDirCompareSession>("LR");
  // Attached before the interval is set, so that the very first automatic refresh can already be
  // found among the log texts.
  Session->SetViewOwner(&LogOwner);
  BuildSample();
  Rules().SetRefreshInterval(1);
  EXPECT_EQ(Tree().Work().RefreshTimer().Interval(), 1000);
  // Read before the main loop runs again, so a refresh made by the timer is certain to come after
  // this number.
  const int refreshes = Tree().Work().ChangeCounts().Refreshes;
  auto logged = [this] {
    for (const std::string& text : LogTexts())
      if (text == "Automatic refresh") return true;
    return false;
  };
  // With an interval of 1000 the limit of 3000 leaves room for a late first tick.
  EXPECT_TRUE(RunUntil(logged, 3000));
  ASSERT_TRUE(WaitIdle());
  EXPECT_GT(Tree().Work().ChangeCounts().Refreshes, refreshes);
  // Anything else pending holds the refresh back until the next pass.
  Rules().SetRefreshInterval(0);
  EXPECT_FALSE(Tree().Work().RefreshTimer().Enabled());
  Tree().Work().AddNeeds({dcNeedsSort});
  // Called directly with the timer switched off, so nothing depends on time. Since a sort is
  // pending, the call must not refresh but add dcNeedsAutoRefresh beside it.
  Tree().Work().RefreshTimerTimer();
  EXPECT_EQ(Tree().Work().Needs(), (TDirCompareNeeds{dcNeedsSort, dcNeedsAutoRefresh}));
}

// Refresh of the selection re-reads the selected rows' entries only: a file
// changed behind the tree's back is seen.
TEST_F(TDirChangesTest, RefreshOfTheSelectionReadsItsEntriesAgain)
{
  MakeSample();
  SetRoot<TDirCompareSession>("LR");
  BuildSample();
  PVtNode same = nullptr;
  for (PVtNode row = Tree().Next(true, nullptr); row; row = Tree().Next(true, row))
    if (RowName(row) == "same.txt") same = row;
  ASSERT_TRUE(same);
  // The tree watches nothing here: only the refresh brings the change.
  Shell("echo longer > R/same.txt && touch -d @1700000000 R/same.txt");
  // Just the right side is selected, which is the side whose file was rewritten.
  Tree().SetSelected(same, TVtSides{vtsRight});
  WatchBases = true;
  // The watch is added after the file was written, so the new status still has to come from the
  // refresh and not from a notice about that write.
  Tree().Work().AddEntryWatch(Tree().GetEntry(Tree().Root(), dsRight));
  Tree().Work().Refresh(true);
  EXPECT_TRUE(RunUntil([&] { return HasRow("same.txt=LR:dcsConflict"); }, 2000)) << ::testing::PrintToString(Rows());
  ASSERT_TRUE(WaitIdle());
  ExpectCountsEqualRecount();
}

// ---------------------------------------------------------------------------
// Swapping

namespace {

// Everything of a row that a swap moves.
struct TDirChangesRowState {
  // Entries are compared as pointers: a swap has to move the same entry objects, not equal ones
  // read anew.
  std::array<IVfsEntry*, 4> Entries{};
  TDirCompareStatus Status = dcsNone;
  std::uint32_t StatusSet = 0;
  std::array<std::int32_t, DirCompareStatusCount> Counts{};
  std::array<TFileCompareStatus, 3> Results{};
  std::int32_t Conflicts = 0;
  std::uint32_t Selected = 0;
  std::array<bool, 4> ExplInclude{}, ImplInclude{}, ContentFiltered{}, FileFiltered{};
  // The defaulted comparison takes in each member, so a field added to this struct is compared
  // without further code, provided the snapshot fills it.
  bool operator==(const TDirChangesRowState&) const = default;
};

// Element 0 is the root and the rows follow in tree order. Snapshots are compared by index, which
// works because a swap is expected to leave the order of the rows alone.
std::vector<TDirChangesRowState> DirChangesSnapshot(TDirTree& Tree)
{
  std::vector<TDirChangesRowState> rows;
  for (PVtNode node = Tree.Root(); node; node = Tree.Next(true, node)) {
    TDirChangesRowState row;
    for (TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput}) {
      row.Entries[side] = Tree.GetEntry(node, side);
      row.ExplInclude[side] = Tree.GetExplInclude(node, side);
      row.ImplInclude[side] = Tree.GetImplInclude(node, side);
      row.ContentFiltered[side] = Tree.GetContentFiltered(node, side);
      row.FileFiltered[side] = Tree.GetFileFiltered(node, side);
    }
    row.Status = Tree.GetStatus(node);
    row.StatusSet = Tree.GetStatusSet(node).Bits();
    for (int s = 0; s < DirCompareStatusCount; ++s)
      row.Counts[s] = Tree.GetStatusCounts(node, static_cast<TDirCompareStatus>(s));
    for (TFileInSide pair : {fsLeft, fsRight, fsCenter}) row.Results[pair] = Tree.GetContentCompareStatus(node, pair);
    row.Conflicts = Tree.GetConflictCount(node);
    row.Selected = Tree.GetSelected(node).Bits();
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

TEST_F(TDirChangesTest, SwappingTwiceRestoresStatusesCountsResultsAndSelection)
{
  MakeSample();
  for (const bool merge : {false, true}) {
    SCOPED_TRACE(merge ? "merge" : "compare");
    // With content comparison off, no job should come along and replace the results that are
    // planted on the rows below.
    auto setup = [](TDirSession& S) { S.GetRules().SetBools(TDirRules::ipUseContentComparison, false); };
    if (merge)
      SetRoot<TDirMergeSession>("LRCO", setup);
    else
      SetRoot<TDirCompareSession>("LR", setup);
    BuildSample();
    // Results, conflicts and selections of their own on some rows.
    int i = 0;
    // The index gives neighbouring rows different states. Row 0 has fcsNoMod and fcsBinaryNoMod
    // with the left side selected, row 1 has fcsBinaryMod and fcsNoMod with the right side
    // selected, and row 2 has fcsNoMod twice with nothing selected. Folders use up an index as
    // well but get no results.
    for (PVtNode row = Tree().Next(true, nullptr); row; row = Tree().Next(true, row), ++i) {
      if (TDirTree::IsLeaf(row)) {
        Tree().SetContentCompareStatus(row, fsLeft, i % 2 ? fcsBinaryMod : fcsNoMod);
        Tree().SetContentCompareStatus(row, fsRight, i % 3 ? fcsNoMod : fcsBinaryNoMod);
        if (merge) Tree().SetConflictCount(row, i % 2);
      }
      Tree().SetSelected(row, i % 3 == 0 ? TVtSides{vtsLeft} : i % 3 == 1 ? TVtSides{vtsRight} : TVtSides{});
      // The planted results can change a row's status, so it is computed again before the snapshot
      // is taken.
      Tree().UpdateCompareStatus(row);
    }
    ASSERT_TRUE(WaitIdle());
    const std::vector<TDirChangesRowState> before = DirChangesSnapshot(Tree());

    Session->Swap();
    ASSERT_TRUE(WaitIdle());
    const std::vector<TDirChangesRowState> swapped = DirChangesSnapshot(Tree());
    ASSERT_EQ(swapped.size(), before.size());
    for (std::size_t r = 0; r < before.size(); ++r) {
      SCOPED_TRACE("row " + std::to_string(r));
      EXPECT_EQ(swapped[r].Entries[dsLeft], before[r].Entries[dsRight]);
      EXPECT_EQ(swapped[r].Entries[dsRight], before[r].Entries[dsLeft]);
      EXPECT_EQ(swapped[r].Selected, VtSideSetSwapped(TVtSides::FromBits(before[r].Selected)).Bits());
      // The mirrored counts are checked for the comparison only; a merge is covered by the recount
      // and by the second swap having to restore everything.
      if (!merge) {
        EXPECT_EQ(swapped[r].Counts[dcsLeftAdded], before[r].Counts[dcsRightAdded]);
        EXPECT_EQ(swapped[r].Counts[dcsRightChanged], before[r].Counts[dcsLeftChanged]);
      }
      // Index 0 is the root, which is no row of its own and is left out here.
      if (r > 0 && before[r].Status == dcsLeftAdded) {
        EXPECT_EQ(+swapped[r].Status, +dcsRightAdded);
      }
    }
    ExpectCountsEqualRecount();

    Session->Swap();
    ASSERT_TRUE(WaitIdle());
    const std::vector<TDirChangesRowState> back = DirChangesSnapshot(Tree());
    ASSERT_EQ(back.size(), before.size());
    // Comparing inside EXPECT_TRUE makes a failure name the row number, as the struct has no
    // readable text form.
    for (std::size_t r = 0; r < before.size(); ++r) EXPECT_TRUE(back[r] == before[r]) << "row " << r;
    ExpectCountsEqualRecount();
    Session.reset();
  }
}

// ---------------------------------------------------------------------------
// Rows going away

// A folder row whose last entry goes takes everything it counted off its
// ancestors, unbuilt and unknown rows beneath included.
TEST_F(TDirChangesTest, RemovingAFolderRowTakesAllItsCountsOffItsAncestors)
{
  MakeFile("L/top/lo/x.txt", "x");
  MakeDir("L/top/lo/unbuilt");
  MakeFile("L/top/lo/both.txt", "b");
  // Present on disk on the right as well, but the rows below are added with the left side alone.
  // To the tree, lo is a left-only folder, whose row goes when that one entry goes.
  MakeFile("R/top/lo/both.txt", "b");
  MakeDir("R/top");
  // Files only: a one-sided folder not built yet counts as unbuilt.
  SetRoot<TDirCompareSession>("LR", [](TDirSession& S) { S.GetState().SetDirHandling(dirCompareFilesOnly); });
  PVtNode top = AddFolder(nullptr, "top", "LR");
  PVtNode lo = AddFolder(top, "top/lo", "L");
  AddRow(lo, "top/lo/x.txt", "L");
  // Added without any rows beneath it, so it counts as a folder not built yet.
  AddRow(lo, "top/lo/unbuilt", "L");
  AddRow(lo, "top/lo/both.txt", "L");
  // The inner folder comes first, because the counts of top include what lo holds.
  Tree().UpdateCompareStatus(lo);
  Tree().UpdateCompareStatus(top);
  ExpectCountsEqualRecount();
  // Makes sure there is an unbuilt count to take away; otherwise the zeros checked later would
  // prove little.
  ASSERT_GT(Tree().GetStatusCounts(top, dcsLeftUnbuiltAdded), 0);

  int freed = 0;
  struct TFreed {
    int* Count;
    void Freed(void*, PVtNode) { ++*Count; }
  } probe{&freed};
  Tree().OnNodeFreed.Add(VtMethod<&TFreed::Freed>(&probe));
  // The left entry is the last one lo has, so this single notice must free lo and its three rows,
  // 4 in all, while top stays with both of its entries.
  Tree().Work().EntryChanged(nullptr, Tree().GetEntry(lo, dsLeft), ectRemoved);
  EXPECT_EQ(freed, 4) << "the row and the three beneath";
  EXPECT_EQ(TVtMapTree::ChildCount(top), 0);
  for (int s = dcsUnknown; s <= dcsConflict; ++s)
    EXPECT_EQ(Tree().GetStatusCounts(top, static_cast<TDirCompareStatus>(s)), 0) << DirCompareStatusNames[s];
  ExpectCountsEqualRecount();
  // The probe ends with this function, but the session lives on in the fixture, so the handler
  // must be taken off before the probe is gone.
  Tree().OnNodeFreed.Remove(VtMethod<&TFreed::Freed>(&probe));
}

// Clearing the tree for a rebuild tells the watchers of every row before it
// goes; the tree's own end tells of its root alone, after which a watcher
// may not touch the tree (it does not remove itself).
TEST_F(TDirChangesTest, ARebuildAndTheTreesEndTellOfTheFreedRows)
{
  MakeSample();
  SetRoot<TDirCompareSession>("LR");
  BuildSample();
  std::set<PVtNode> rows;
  for (PVtNode n = Tree().Next(true, Tree().Root()); n; n = Tree().Next(true, n)) rows.insert(n);
  ASSERT_GT(rows.size(), 5u);
  struct TFreed {
    std::vector<PVtNode> Nodes;
    void Freed(void*, PVtNode Node) { Nodes.push_back(Node); }
  } probe;
  Tree().OnNodeFreed.Add(VtMethod<&TFreed::Freed>(&probe));
  const PVtNode root = Tree().Root();
  Tree().Work().CancelAndClear();
  // Equal sets show that no row was missed and no other node was named; the equal sizes then show
  // that none was reported twice.
  EXPECT_EQ(std::set<PVtNode>(probe.Nodes.begin(), probe.Nodes.end()), rows);
  EXPECT_EQ(probe.Nodes.size(), rows.size());
  probe.Nodes.clear();
  // The probe is still attached on purpose and outlives the session. The rows went with the clear,
  // so the root is all that is left to report.
  Session.reset();
  // The saved root pointer is compared but not followed, since the node no longer exists.
  EXPECT_EQ(probe.Nodes, std::vector<PVtNode>{root});
}

// The tree's events raised while a change notice and a pass are processed
// name the tree as their sender, as the views that listen to it expect.
TEST_F(TDirChangesTest, EventsOfChangeProcessingComeFromTheTree)
{
  MakeFile("L/a.txt", "a");
  MakeFile("L/b.txt", "b");
  SetRoot<TDirCompareSession>("LR");
  PVtNode a = AddRow(nullptr, "a.txt", "L");
  AddRow(nullptr, "b.txt", "L");
  // The row is selected so that its removal also changes the selection; without this there would
  // be no "sel" event to expect.
  Tree().SetSelected(a, TVtSides{dsLeft});
  struct TProbe {
    std::vector<std::string> Heard;
    void* Tree;
    // A sender other than the tree adds a question mark to the event's text, so one comparison of
    // the list checks names, order and sender together.
    void Note(void* Sender, const char* Event) { Heard.push_back(std::string(Event) + (Sender == Tree ? "" : "?")); }
    void Freed(void* Sender, PVtNode) { Note(Sender, "freed"); }
    void Entry(void* Sender, TDirSide) { Note(Sender, "entry"); }
    void Sel(void* Sender) { Note(Sender, "sel"); }
    void Range(void* Sender, std::int32_t, std::int32_t) { Note(Sender, "range"); }
  } probe{{}, &Tree()};
  Tree().OnNodeFreed.Add(VtMethod<&TProbe::Freed>(&probe));
  // This event takes one handler by assignment, while the others keep a list. It is therefore
  // cleared with an empty value at the end rather than removed.
  Tree().OnEntryChanged = VtMethod<&TProbe::Entry>(&probe);
  Tree().OnSelChanged.Add(VtMethod<&TProbe::Sel>(&probe));
  Tree().OnRangeChanged.Add(VtMethod<&TProbe::Range>(&probe));

  Tree().Work().EntryChanged(nullptr, Tree().GetEntry(a, dsLeft), ectRemoved);
  // The order is part of the check: the row is reported as freed before the selection and the
  // entry are.
  EXPECT_EQ(probe.Heard, (std::vector<std::string>{"freed", "sel", "entry"}));
  probe.Heard.clear();
  // An invalidate is the one need pending, so the pass must raise a single range event and nothing
  // else.
  Tree().Work().AddNeeds({dcNeedsInvalidate});
  Tree().Work().ProcessChanges();
  EXPECT_EQ(probe.Heard, (std::vector<std::string>{"range"}));

  Tree().OnRangeChanged.Remove(VtMethod<&TProbe::Range>(&probe));
  Tree().OnSelChanged.Remove(VtMethod<&TProbe::Sel>(&probe));
  Tree().OnEntryChanged = {};
  Tree().OnNodeFreed.Remove(VtMethod<&TProbe::Freed>(&probe));
}

// Deleting the left file of a two-sided row keeps it right-only; rows whose
// content comparisons are running go with their jobs.
TEST_F(TDirChangesTest, RowsDeletedUnderRunningJobs)
{
  const std::string big(256 * 1024, 'x');
  for (int i = 0; i < 24; ++i) {
    // The two files of a pair share 262144 equal bytes and differ in the number after them, such
    // as 3 against 4 for f3. A binary comparison has to read to the end to see that, which helps
    // to keep jobs busy while the rows go. Only f9 also differs in length, with 9 against 10.
    MakeFile("L/j/f" + std::to_string(i), big + std::to_string(i));
    MakeFile("R/j/f" + std::to_string(i), big + std::to_string(i + 1));
  }
  SetRoot<TDirCompareSession>("LR", [](TDirSession& S) {
    S.GetRules().SetBools(TDirRules::ipUseContentComparison, true);
    S.GetRules().SetContentCompareKind(ccBinary);
  });
  PVtNode j = AddFolder(nullptr, "j", "LR");
  std::vector<PVtNode> rows;
  for (int i = 0; i < 24; ++i) rows.push_back(AddRow(j, "j/f" + std::to_string(i), "LR"));
  Tree().UpdateCompareStatus(j);
  Tree().Work().QueueContentComparisons(nullptr, false);
  // Guards the point of the test: if nothing were queued, the removals below would not meet any
  // jobs.
  ASSERT_NE(Tree().Work().JobState().CompareQueuedCount(), 0u);
  // Half the rows lose both files at once, the rest their left one.
  for (int i = 0; i < 24; ++i) {
    PVtNode row = rows[i];
    // After this the row still holds its right entry, so the row pointer stays valid for the
    // removal that may follow.
    Tree().Work().UpdateCompareOnChange(row, dsLeft, Tree().GetEntry(row, dsLeft), ectRemoved);
    // Taking the second entry frees the row, so the pointer must not be used again. This happens
    // for even indexes, which leaves 12 of the 24 rows.
    if (i % 2 == 0) Tree().Work().UpdateCompareOnChange(row, dsRight, Tree().GetEntry(row, dsRight), ectRemoved);
  }
  EXPECT_EQ(TVtMapTree::ChildCount(j), 12);
  ASSERT_TRUE(WaitIdle());
  // Jobs of rows that have gone must be taken off the folder's pending count too, or it would
  // never come back to zero.
  EXPECT_EQ(Tree().GetPendingJobCount(j), 0);
  for (int i = 0; i < TVtMapTree::ChildCount(j); ++i)
    EXPECT_EQ(+Tree().GetStatus(TVtMapTree::Child(j, i)), +dcsRightAdded);
  ExpectCountsEqualRecount();
  // The folder itself goes while its rows' jobs run.
  Tree().Work().QueueContentComparisons(nullptr, false);
  // The first notice leaves the folder right-only; the second takes its last entry, and the row
  // goes together with the 12 beneath it.
  Tree().Work().UpdateCompareOnChange(j, dsLeft, Tree().GetEntry(j, dsLeft), ectRemoved);
  Tree().Work().UpdateCompareOnChange(j, dsRight, Tree().GetEntry(j, dsRight), ectRemoved);
  EXPECT_EQ(TVtMapTree::ChildCount(Tree().Root()), 0);
  ASSERT_TRUE(WaitIdle());
  ExpectCountsEqualRecount();
}

// ---------------------------------------------------------------------------
// Notices while the session cancels and waits

TEST_F(TDirChangesTest, NoticesDuringAWaitAreAppliedAfterItOrDroppedWithTheRows)
{
  MakeSample();
  // The file is on disk from the start, but BuildSample makes no row for it, so a row for late.txt
  // can come only from the notice sent below.
  MakeFile("L/late.txt", "late");
  for (const int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode == 0 ? "wait only" : mode == 1 ? "cancel and clear" : "a clear asked for during the clear");
    Session.reset();
    SetRoot<TDirCompareSession>("LR");
    BuildSample();
    // The reference is held through the whole round, because the queued function passes the bare
    // pointer to the tree.
    const IVfsEntryRef late = Resolve("L/late.txt");
    ASSERT_TRUE(late);
    // A job that holds the wait until the main loop delivered the notice.
    TTestGate gate;
    auto* job = Tree().Work().GetBkgndContext(dctxCompare)->MakeJob<TTestJob>([&gate](TTestJob&) { gate.Wait(); });
    Tree().Work().GetBkgndContext(dctxCompare)->Run();
    // The job has to be running before the cancel. One that was still queued could be dropped, and
    // the wait might end before the queued function had its turn.
    ASSERT_TRUE(RunUntil([job] { return job->Executed.load() > 0; }));
    const int rebuilds = Tree().Work().ChangeCounts().Rebuilds;
    // Queued now but run later, from within the wait, as the Cancelling check confirms. It refers
    // to locals of this round, which is fine because the wait cannot finish before the gate is
    // opened at its end.
    VtQueueOnMainThread([&] {
      EXPECT_TRUE(Session->Cancelling());
      Tree().Work().EntryChanged(nullptr, late.get(), ectAdded);
      // The third mode changes a setting that asks for a rebuild while a clear is already under
      // way. It must be absorbed by that clear, not start another inside it.
      if (mode == 2) {
        Rules().SetBools(TDirRules::ipFollowSymLinks, true);
        Tree().Work().ProcessChanges();
      }
      // Opened last, so that the job, and with it the wait, outlasts the delivery of the notice.
      gate.Open();
    });
    if (mode == 0)
      Session->CancelAndWaitFor();
    else
      Tree().Work().CancelAndClear();
    // Shows that the queued function ran before the wait returned; without that the checks below
    // would say nothing about notices during a wait.
    EXPECT_TRUE(gate.IsOpen());
    if (mode == 0) {
      EXPECT_FALSE(HasRow("late.txt=L:dcsLeftAdded")) << "not during the wait";
      // The notice was held back, not lost: once the main loop runs again, its row must appear.
      EXPECT_TRUE(RunUntil([&] { return HasRow("late.txt=L:dcsLeftAdded"); }, 1000));
      ExpectCountsEqualRecount();
    } else {
      EXPECT_EQ(Tree().Work().ChangeCounts().Rebuilds, rebuilds + 1) << "one clear";
      // Gives a notice that was wrongly kept the time to surface, before the tree is checked to be
      // still empty.
      RunFor(100);
      EXPECT_TRUE(Rows().empty());
      EXPECT_EQ(Tree().Work().Needs(), TDirCompareNeeds{dcNeedsAlign});
    }
  }
}
