// The folder sync view in windows offscreen over real folders (HOME, the
// XDG data folder and so the trash are the test's own; questions answered
// from the queue): the top panel's base folders, swap, presets with their
// arrows and descriptions, the statistics against the headless session's,
// per-row operations, runs (at once, armed during the comparison, dropped
// when it fails), conflicts, the sync tree's spacer images, memory marks and
// sorting, the run with sync memory against the headless run, and shots in
// light and dark.
#include "ActnDirSync.h"
#include "DirDriver.h"
#include "DirSyncSession.h"
#include "DirSyncStats.h"
#include "DirSyncTreeView.h"
#include "DvImageNames.h"
#include "FrameDirOpProgress.h"
#include "OpBase.h"
#include "OpSyncView.h"
#include "TestEnv.h"
#include "UiArrowShape.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiPanels.h"
#include "UiSpecCtrls.h"
#include "UiToolbars.h"
#include "ViewDirSync.h"
#include "ViewDirTestSupport.h"
#include "Views/DvSessionAnswers.h"
#include "VfsManagerImpl.h"
#include "VfsSyncMemory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <mutex>
#include <set>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Read in binary mode, so contents are compared byte for byte. A file that cannot be opened gives
// the same empty string as an empty file, so existence has to be checked separately.
std::string ReadAll(const std::string& Path)
{
  std::ifstream in(Path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file and folder below Root with its content ("/" for a folder).
std::map<std::string, std::string> TreeOf(const std::string& Root)
{
  // The map sorts by relative path, so two trees compare equal whatever order the file system
  // lists them in. Paths are relative to Root, so trees under different roots can be compared
  // directly.
  std::map<std::string, std::string> out;
  // The iterator throws when Root does not exist, so both folders must have been made before a
  // comparison.
  for (const auto& e : std::filesystem::recursive_directory_iterator(Root)) {
    const std::string rel = std::filesystem::relative(e.path(), Root).string();
    out[rel] = e.is_directory() ? "/" : ReadAll(e.path().string());
  }
  return out;
}

}  // namespace

// Each test gets a new fixture with its own folders below Folder. The environment is set in the
// constructor, before a test can open a view, and the helpers below drive the view, wait for it
// and set up a headless session to compare with.
class ViewDirSyncTest : public TViewDirFixture {
protected:
  ViewDirSyncTest()
  {
    // The test framework constructs the fixture anew for each test, but the VFS manager is shared
    // by the process, so the registration sits behind a static flag and runs once.
    static std::once_flag registered;
    std::call_once(registered, [] { VfsRegisterSyncMemory(*VfsManager()); });
    MakeDir("home");
    Home.emplace("HOME", Folder.File("home"));
    DataHome.emplace("XDG_DATA_HOME", Folder.File("data"));
  }

  // Opens the view on two folders and, with Wait, returns after the first comparison has
  // succeeded. Tests that act during the comparison pass false and wait themselves. The checks
  // here do not stop the test, so callers must assert that the result is not null before using it.
  TDirSyncView* OpenSync(const std::string& L = "L", const std::string& R = "R", bool Wait = true)
  {
    auto* view = Open<TDirSyncView>({{dsLeft, L}, {dsRight, R}}, 1100, 560);
    EXPECT_NE(view, nullptr);
    if (view && Wait) {
      EXPECT_TRUE(Until([view] { return Loaded(view) && view->JobStatus == jcsSuccess; }));
      Pump();
    }
    return view;
  }
  // Dereferences without a check: the view must exist and have its session.
  static TDirSyncSession& SessionOf(TDirSyncView* View) { return *View->GetSyncSession(); }
  static TDirSyncTree& TreeOfView(TDirSyncView* View) { return SessionOf(View).Tree(); }
  // Calls the action's handler directly and does not look at Enabled, so the state of a command
  // needs its own check. The assertions leave this helper alone, not the calling test.
  static void Run(TDirSyncView* View, const std::string& Name)
  {
    TUiAction* action = View->FindAction(Name);
    ASSERT_NE(action, nullptr) << Name;
    ASSERT_TRUE(action->OnExecute) << Name;
    action->OnExecute(action);
    Pump();
  }
  static bool Enabled(TDirSyncView* View, const std::string& Name)
  {
    // The states are brought up to date first, since the action would otherwise show what held at
    // the last update. An unknown name also answers false, so a negative check does not prove that
    // the action exists.
    View->EnableControlsEx();
    TUiAction* action = View->FindAction(Name);
    return action && action->Enabled();
  }
  // Waits for a run started from the view and the refresh after it.
  bool WaitRun(TDirSyncView* View, int Before)
  {
    // Before is the counter read ahead of the start; read after a quick run it would already
    // include that run and the wait would fail. A newly opened view has completed none, so 0
    // serves there. The last two conditions cover the comparison that follows the run.
    return Until([View, Before] {
      return View->OpCompletedCount() > Before && !View->SyncRunning && Loaded(View) && View->JobStatus == jcsSuccess;
    });
  }
  // The statistics of a headless session over the same folders.
  TDirSyncRunStats HeadlessStats(const std::string& L, const std::string& R)
  {
    TDirDriver driver(DirSyncSessionClass);
    // Uses the same folders on disk as the view, so this must be called while their content is
    // still what the view compared.
    driver.SetSpecs(Folder.File(L), Folder.File(R));
    EXPECT_TRUE(driver.Run());
    // The cast holds because the driver was made with the sync session class. The result is
    // returned by value, as the driver and its tree end here.
    return CalcRunStats(static_cast<TDirSyncTree&>(driver.Tree()));
  }
  // Gives a row's operation as one letter, '.' for left alone and 'L' for a copy to the left, or
  // '-' when there is no such row. Rows that exist only on the right must be looked up with
  // dsRight.
  char Op(TDirSyncView* View, const std::string& Rel, TDirSide Side = dsLeft)
  {
    PVtNode node = RowOf(TreeOfView(View), Rel, Side);
    EXPECT_NE(node, nullptr) << Rel;
    // The operation's enum value is the index into the string, so the letters must stay in the
    // order of the enum and cover all its values.
    return node ? ".LRlr?"[TreeOfView(View).GetSyncOp(node)] : '-';
  }
  // The update-both fixture: left newer, right newer, an orphan each side,
  // a folder only on the left, one same file.
  void MakeSyncFolders()
  {
    // Same content and same time offset on both sides, so this pair adds to no statistic and gets
    // no spacer image.
    MakeFile("L/same.txt", "same", 0);
    MakeFile("R/same.txt", "same", 0);
    MakeFile("L/lnew.txt", "left newer", 100);
    MakeFile("R/lnew.txt", "old", 0);
    MakeFile("L/rnew.txt", "old", 0);
    MakeFile("R/rnew.txt", "right newer", 100);
    MakeFile("L/lonly.txt", "left only", 0);
    MakeFile("R/ronly.txt", "right only", 0);
    // Making this file also makes the folder ldir, which the statistics count as a folder to copy
    // besides the file inside it.
    MakeFile("L/ldir/inner.txt", "inner", 0);
    MakeFile("L/empty.txt", "", 0);
  }

  // Optional, so the constructor body can fill them after the home folder has been made, not in
  // the initializer list before it.
  std::optional<TScopedEnv> Home, DataHome;
};

// Checks the mapping from operations to arrows alone, without a view. Mirroring expects the same
// arrows as updating to the same side, so the arrows tell the direction of the copies and not
// whether orphans are deleted.
TEST_F(ViewDirSyncTest, ArrowsFollowTheCopiesOfTheRules)
{
  struct TCase {
    TDirSyncPreset Preset;
    TDirSyncArrows Arrows;
  };
  const TCase cases[] = {
      {spUpdateLeft, {ahSingle, adLeftUp, adLeft, adDownLeft}},
      {spUpdateRight, {ahSingle, adDownRight, adRight, adRightUp}},
      {spUpdateBoth, {ahDouble, adLeftUp, adLeft, adRightUp}},
      {spMirrorToLeft, {ahSingle, adLeftUp, adLeft, adDownLeft}},
      {spMirrorToRight, {ahSingle, adDownRight, adRight, adRightUp}},
  };
  for (const TCase& c : cases) EXPECT_EQ(DirSyncArrowsOf(DirSyncPresetOps[c.Preset]), c.Arrows) << int(c.Preset);
  // With every status left alone there is no copy in either direction: the heads go, while the
  // three directions still have defined values.
  TDirSyncOps none{};
  none.fill(soLeave);
  EXPECT_EQ(DirSyncArrowsOf(none), (TDirSyncArrows{ahNone, adDownRight, adRight, adDownLeft}));
}

TEST_F(ViewDirSyncTest, OpensWithBaseFoldersStatisticsAndTheRunButton)
{
  MakeSyncFolders();
  TDirSyncView* view = OpenSync();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->SpecEdits[dsLeft]->Text(), Folder.File("L"));
  EXPECT_EQ(view->SpecEdits[dsRight]->Text(), Folder.File("R"));
  EXPECT_EQ(view->SpecBars[dsLeft]->Parent(), view->TopPanel);
  EXPECT_FALSE(view->PresetCustom);
  // Without the Custom entry the list index is the preset's own value, so the two can be compared
  // directly.
  EXPECT_EQ(view->PresetEdit->ItemIndex(), spUpdateBoth);
  EXPECT_EQ(view->PresetDescLbl->Caption(), VtLoadResString(SDirSyncUpdateBothDesc));
  EXPECT_EQ(view->LeftArrowShape->ArrowHeads(), ahDouble);
  // The statistics are the headless session's, line by line.
  const TDirSyncRunStats headless = HeadlessStats("L", "R");
  // The headless session reads the same folders on its own, so a view that counted from a stale or
  // partly loaded tree would differ here.
  EXPECT_EQ(view->RunStats, headless);
  EXPECT_EQ(view->RunStatsLbl->Caption(), RunStatsText(headless));
  EXPECT_EQ(headless[soCopyRight].Files, 4);  // lnew, lonly, ldir/inner, empty
  EXPECT_EQ(headless[soCopyRight].Folders, 1);
  // The empty file adds nothing to the bytes.
  EXPECT_EQ(headless[soCopyRight].Bytes, 10 + 9 + 5);
  // These are rnew.txt, newer on the right, and ronly.txt.
  EXPECT_EQ(headless[soCopyLeft].Files, 2);
  EXPECT_NE(view->RunStatsLbl->Caption().find("Copy 4 file(s) and 1 folder(s) to right"), std::string::npos);
  EXPECT_TRUE(Enabled(view, "Run"));
  EXPECT_EQ(view->FindAction("Run")->Caption(), "S&ync Now");
  EXPECT_EQ(view->RunBtn->Caption(), "S&ync Now");
  EXPECT_FALSE(view->RunNoPanel->Visible());
  // The toolbar's Swap button is left out: the top panel has its own.
  EXPECT_EQ(view->FindComponent("SwapToolButton"), nullptr);
  EXPECT_TRUE(view->SwapBtn->Visible());
}

TEST_F(ViewDirSyncTest, SwapButtonExchangesTheBaseFolders)
{
  MakeSyncFolders();
  TDirSyncView* view = OpenSync();
  ASSERT_NE(view, nullptr);
  view->SwapBtn->Click();
  EXPECT_TRUE(Until([view] { return Loaded(view) && view->JobStatus == jcsSuccess; }));
  Pump();
  EXPECT_EQ(SessionOf(view).GetSpecs(dsLeft), Folder.File("R"));
  EXPECT_EQ(view->SpecEdits[dsLeft]->Text(), Folder.File("R"));
  EXPECT_EQ(view->SpecEdits[dsRight]->Text(), Folder.File("L"));
  // After the swap lonly.txt lies in the right folder, so it is looked up there, and updating both
  // sides now copies it to the left.
  EXPECT_EQ(Op(view, "lonly.txt", dsRight), 'L');
  EXPECT_EQ(view->RunStats, HeadlessStats("R", "L"));
}

// Starts from rules that match no preset, then walks through all presets and compares list,
// description, rules, arrows and statistics after each choice.
TEST_F(ViewDirSyncTest, PresetChoiceSetsOperationsArrowsAndDescription)
{
  MakeSyncFolders();
  TDirSyncView* view = OpenSync();
  ASSERT_NE(view, nullptr);
  // The reference is kept for the whole test, so the checks in the loop read what each preset
  // choice wrote into the session's own rules.
  TDirSyncRules& rules = SessionOf(view).GetRules();
  // A rule set of no preset: "Custom" first, no description.
  rules.SetSyncOp(dssDiff, soLeave);
  // The presets do not set the deleted statuses; this value differs from a preset's choice on
  // purpose, so the loop can show that it survives each of them.
  rules.SetSyncOp(dssLeftDeleted, soLeave);
  SessionOf(view).ProcessChanges();
  Pump();
  EXPECT_TRUE(view->PresetCustom);
  // The Custom entry is added in front of the presets, which shifts each preset's index by one
  // while it is there.
  ASSERT_EQ(view->PresetEdit->Items().Count(), DirSyncPresetCount + 1);
  EXPECT_EQ(view->PresetEdit->Items().Strings(0), "Custom");
  EXPECT_EQ(view->PresetEdit->ItemIndex(), 0);
  EXPECT_EQ(view->PresetDescLbl->Caption(), "");
  SaveShot(view, "sync-custom");
  for (int p = 0; p < DirSyncPresetCount; ++p) {
    // For p = 0 the Custom entry is still first, so index 1 is chosen. That choice removes the
    // entry, and from then on the index equals p: p = 1 gives index 1 again, now the second
    // preset.
    const int index = p + (view->PresetCustom ? 1 : 0);
    view->PresetEdit->ChangeItemIndex(index);
    EXPECT_TRUE(Until([view] { return Loaded(view) && view->JobStatus == jcsSuccess; }));
    Pump();
    SCOPED_TRACE(p);
    EXPECT_FALSE(view->PresetCustom);
    EXPECT_EQ(view->PresetEdit->Items().Count(), DirSyncPresetCount);
    EXPECT_EQ(view->PresetEdit->ItemIndex(), p);
    EXPECT_EQ(view->PresetDescLbl->Caption(), VtLoadResString(DirSyncPresetDescriptions[p]));
    // These six statuses are the ones a preset writes, each looked up in the preset's row of the
    // table.
    for (const TDirSyncStatus s : {dssLeftNewer, dssRightNewer, dssLeftAdded, dssRightAdded, dssDiff, dssSame})
      EXPECT_EQ(rules.GetSyncOp(s), DirSyncPresetOps[p][s]) << int(s);
    // The deleted statuses keep what they were.
    EXPECT_EQ(rules.GetSyncOp(dssLeftDeleted), soLeave);
    // The test has not touched this one, so it still holds the value the session started with.
    EXPECT_EQ(rules.GetSyncOp(dssRightDeleted), soDeleteLeft);
    const TDirSyncArrows arrows = DirSyncArrowsOf(rules.SyncOps());
    EXPECT_EQ(view->LeftArrowShape->ArrowHeads(), arrows.Heads);
    EXPECT_EQ(view->LeftArrowShape->Direction(), arrows.Left);
    EXPECT_EQ(view->CenterArrowShape->Direction(), arrows.Center);
    EXPECT_EQ(view->RightArrowShape->Direction(), arrows.Right);
    EXPECT_EQ(view->RunStatsLbl->Caption(), RunStatsText(CalcRunStats(TreeOfView(view))));
  }
  // Update Left: only copies to the left, single heads left-up, left and
  // down-left; the orphans of the left are left alone.
  view->PresetEdit->ChangeItemIndex(spUpdateLeft);
  EXPECT_TRUE(Until([view] { return Loaded(view) && view->JobStatus == jcsSuccess; }));
  Pump();
  EXPECT_EQ(view->CenterArrowShape->ArrowHeads(), ahSingle);
  EXPECT_EQ(view->LeftArrowShape->Direction(), adLeftUp);
  EXPECT_EQ(view->CenterArrowShape->Direction(), adLeft);
  EXPECT_EQ(view->RightArrowShape->Direction(), adDownLeft);
  EXPECT_EQ(Op(view, "ronly.txt", dsRight), 'L');
  EXPECT_EQ(view->RunStats[soCopyRight], TDirSyncRunStat{});
}

TEST_F(ViewDirSyncTest, SelectedRowsTakeAnotherOperation)
{
  MakeSyncFolders();
  TDirSyncView* view = OpenSync();
  ASSERT_NE(view, nullptr);
  TDirSyncTree& tree = TreeOfView(view);
  PVtNode ronly = RowOf(tree, "ronly.txt", dsRight);
  PVtNode lonly = RowOf(tree, "lonly.txt");
  PVtNode ldir = RowOf(tree, "ldir");
  ASSERT_TRUE(ronly && lonly && ldir);
  view->Tree->SetFocus();
  // Copy Left to Right on a row only on the right: left alone, overridden.
  Select(view, {{ronly, TVtSides{dsLeft, dsRight}}});
  // A row takes the commands that make sense for the sides it has: ronly.txt can be copied to the
  // left or deleted on the right, but there is nothing on the left to copy or delete.
  EXPECT_TRUE(Enabled(view, "SyncCopyLeft"));
  EXPECT_FALSE(Enabled(view, "SyncCopyRight"));
  EXPECT_FALSE(Enabled(view, "SyncDeleteLeft"));
  EXPECT_TRUE(Enabled(view, "SyncDeleteRight"));
  // The checked command shows the operation the row has now, here the copy to the left given by
  // the rules.
  EXPECT_TRUE(view->FindAction("SyncCopyLeft")->Checked());
  // The action is disabled for this row, so the handler is called directly. It cannot copy a
  // missing file, so the row is left alone, and it still counts as overridden.
  view->SyncCopyRightExecute(nullptr);
  EXPECT_EQ(tree.GetSyncOp(ronly), soLeave);
  EXPECT_TRUE(tree.GetSyncOpOverride(ronly));
  // Delete Right on it, then Leave Alone on a folder: its rows too.
  Run(view, "SyncDeleteRight");
  EXPECT_EQ(tree.GetSyncOp(ronly), soDeleteRight);
  Select(view, {{ldir, TVtSides{dsLeft, dsRight}}});
  Run(view, "SyncLeave");
  EXPECT_EQ(tree.GetSyncOp(ldir), soLeave);
  EXPECT_EQ(Op(view, "ldir/inner.txt"), '.');
  EXPECT_TRUE(tree.GetSyncOpOverride(RowOf(tree, "ldir/inner.txt")));
  // The view's statistics follow a change of operation with a delay, so they are waited for before
  // the exact numbers are compared.
  EXPECT_TRUE(Until([view] { return view->RunStats[soDeleteRight].Files == 1; }));
  // Of the four files to the right, ldir/inner.txt has dropped out, which leaves lnew.txt,
  // lonly.txt and empty.txt. The folder count falls from 1 to 0 with ldir.
  EXPECT_EQ(view->RunStats[soCopyRight].Files, 3);
  EXPECT_EQ(view->RunStats[soCopyRight].Folders, 0);
  EXPECT_EQ(view->RunStats, CalcRunStats(tree));
  // Choosing a preset gives every row the rules' operation again.
  view->PresetEdit->ChangeItemIndex(spUpdateBoth);
  EXPECT_TRUE(Until([view] { return Loaded(view) && view->JobStatus == jcsSuccess; }));
  Pump();
  EXPECT_EQ(Op(view, "ronly.txt", dsRight), 'L');
}

TEST_F(ViewDirSyncTest, RunSyncsTheFoldersAndShowsTheSummary)
{
  MakeSyncFolders();
  TDirSyncView* view = OpenSync();
  ASSERT_NE(view, nullptr);
  // Copied before the run, because the refresh after it recalculates the view's statistics.
  const TDirSyncRunStats stats = view->RunStats;
  TDvSessionAnswers answers;
  const int before = view->OpCompletedCount();
  Run(view, "Run");
  ASSERT_TRUE(WaitRun(view, before));
  EXPECT_TRUE(answers.Answers.empty());
  // Both sides hold the newer files and each other's orphans.
  EXPECT_EQ(TreeOf(Folder.File("L")), TreeOf(Folder.File("R")));
  EXPECT_EQ(ReadAll(Folder.File("R/lnew.txt")), "left newer");
  EXPECT_EQ(ReadAll(Folder.File("L/rnew.txt")), "right newer");
  EXPECT_EQ(ReadAll(Folder.File("R/ldir/inner.txt")), "inner");
  // The statistics were the jobs: every counted file arrived.
  int copiedRight = 0;
  // Existence is tested here, as an empty file and a missing one read alike. lnew.txt was on the
  // right before the run, so its copy is shown by the content check above.
  for (const char* f : {"lnew.txt", "lonly.txt", "ldir/inner.txt", "empty.txt"})
    copiedRight += std::filesystem::exists(Folder.File(std::string("R/") + f));
  EXPECT_EQ(copiedRight, stats[soCopyRight].Files);
  // The summary shows the run; nothing is left to do.
  EXPECT_NE(view->SummaryLbl->Caption().find("  "), std::string::npos);
  EXPECT_EQ(view->SummaryLbl->Caption(), SessionOf(view).Summary());
  EXPECT_TRUE(Until([view] { return view->RunStatsLbl->Caption().empty(); }));
  view->EnableControlsEx();
  EXPECT_TRUE(view->RunNoPanel->Visible());
  EXPECT_FALSE(Enabled(view, "Run"));
  SaveShot(view, "sync-after-run");
}

TEST_F(ViewDirSyncTest, RunDuringTheComparisonStartsWhenItCompletes)
{
  MakeSyncFolders();
  // The extra files lengthen the comparison so that it can be caught while it is still running.
  for (int i = 0; i < 200; ++i) MakeFile("L/many/f" + std::to_string(i) + ".txt", "x", 0);
  TDirSyncView* view = OpenSync("L", "R", false);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return view->JobStatus == jcsRunning; }));
  EXPECT_TRUE(Enabled(view, "Run"));
  EXPECT_EQ(view->FindAction("Run")->Caption(), "Auto S&ync");
  // Called without the helper, whose Pump could let the comparison finish and clear the flag
  // before it is checked.
  view->RunExecute(nullptr);
  EXPECT_TRUE(view->AutoSyncPending);
  // One request is enough: while it is pending the command is disabled.
  EXPECT_FALSE(Enabled(view, "Run"));
  // No second start is made here, so a completed run proves that the end of the comparison started
  // it.
  ASSERT_TRUE(WaitRun(view, 0));
  EXPECT_FALSE(view->AutoSyncPending);
  EXPECT_EQ(ReadAll(Folder.File("R/many/f199.txt")), "x");
  EXPECT_EQ(ReadAll(Folder.File("L/ronly.txt")), "right only");
}

// Both sides are equal, so the comparison succeeds with an empty job list. The request must then
// be cleared without a run, or it would stay armed for a later comparison.
TEST_F(ViewDirSyncTest, ComparisonWithNothingToDoClearsTheRequest)
{
  for (const char* side : {"L", "R"})
    for (int i = 0; i < 200; ++i) MakeFile(std::string(side) + "/f" + std::to_string(i) + ".txt", "same", 0);
  TDirSyncView* view = OpenSync("L", "R", false);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return view->JobStatus == jcsRunning; }));
  view->RunExecute(nullptr);
  EXPECT_TRUE(view->AutoSyncPending);
  ASSERT_TRUE(Until([view] { return Loaded(view) && view->JobStatus == jcsSuccess; }));
  Pump();
  EXPECT_FALSE(view->AutoSyncPending);
  // No run was started at all, as opposed to a run that had nothing to copy.
  EXPECT_EQ(view->OpCompletedCount(), 0);
  EXPECT_TRUE(view->RunStatsLbl->Caption().empty());
  view->EnableControlsEx();
  EXPECT_TRUE(view->RunNoPanel->Visible());
}

TEST_F(ViewDirSyncTest, CancelledComparisonDropsTheRequest)
{
  MakeSyncFolders();
  for (int i = 0; i < 400; ++i) MakeFile("L/many/f" + std::to_string(i) + ".txt", "x", 0);
  TDirSyncView* view = OpenSync("L", "R", false);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return view->JobStatus == jcsRunning; }));
  view->RunExecute(nullptr);
  // Asserted before the cancel, since without a pending request the checks below would show
  // nothing.
  ASSERT_TRUE(view->AutoSyncPending);
  SessionOf(view).Cancel();
  // Waits for the end of the job in whatever state and checks the state afterwards; waiting for
  // success would time out after a cancel.
  ASSERT_TRUE(Until([view] { return Loaded(view) && view->JobStatus != jcsRunning; }));
  Pump();
  EXPECT_EQ(view->JobStatus, jcsCancelled);
  EXPECT_FALSE(view->AutoSyncPending);
  EXPECT_EQ(view->OpCompletedCount(), 0);
  // A run would have copied this file to the left, so its absence shows that nothing was synced
  // from the half-finished comparison.
  EXPECT_FALSE(std::filesystem::exists(Folder.File("L/ronly.txt")));
  ASSERT_NE(view->MessageLbl, nullptr);
  EXPECT_EQ(view->MessageLbl->Caption(), VtLoadResString(SDirSyncAutoDropped));
  EXPECT_TRUE(view->MessagePanel->Visible());
  view->EnableControlsEx();
  EXPECT_TRUE(view->RunNoPanel->Visible());
  EXPECT_FALSE(Enabled(view, "Run"));
}

TEST_F(ViewDirSyncTest, ConflictsNextAndPrevious)
{
  // Same time, different content: conflicts.
  for (const char* name : {"a.txt", "m.txt", "z.txt"}) {
    MakeFile(std::string("L/") + name, "left", 0);
    // m.txt is equal on both sides and sorts between the other two, so stepping through the
    // conflicts has to pass over it: a.txt, z.txt and back.
    MakeFile(std::string("R/") + name, std::string(name) == "m.txt" ? "left" : "right!", 0);
  }
  TDirSyncView* view = OpenSync();
  ASSERT_NE(view, nullptr);
  TDirSyncTree& tree = TreeOfView(view);
  PVtNode a = RowOf(tree, "a.txt"), z = RowOf(tree, "z.txt");
  ASSERT_TRUE(a && z);
  ASSERT_EQ(tree.GetStatus(a), dcsConflict);
  EXPECT_EQ(tree.GetSyncOp(a), soPrompt);
  view->Tree->SetFocus();
  view->Tree->CmdMoveToNode(a);
  Pump();
  EXPECT_TRUE(Enabled(view, "ConflictNext"));
  Run(view, "ConflictNext");
  EXPECT_EQ(view->Tree->Cur().Node, z);
  Run(view, "ConflictPrev");
  EXPECT_EQ(view->Tree->Cur().Node, a);
  EXPECT_NE(view->RunStatsLbl->Caption().find("Prompt for 2 file(s)"), std::string::npos);
}

TEST_F(ViewDirSyncTest, SpacerImagesFolderSummariesAndSorting)
{
  MakeSyncFolders();
  MakeFile("R/rdir/x.txt", "x", 0);
  // The folder both exists on each side and holds one copy each way: a.txt is newer on the left
  // and b.txt is only on the right.
  MakeFile("L/both/a.txt", "a", 100);
  MakeFile("R/both/a.txt", "a0", 0);
  MakeFile("R/both/b.txt", "b", 0);
  TDirSyncView* view = OpenSync();
  ASSERT_NE(view, nullptr);
  TDirSyncTree& tree = TreeOfView(view);
  TDirSyncTreeView* control = view->SyncTree();
  ASSERT_NE(control, nullptr);
  // Gives the images of the outer spacers, 0 on the left and 2 on the right; -1 means no image.
  // The middle spacer, 1, is not looked at.
  const auto images = [&](const std::string& Rel, TDirSide Side = dsLeft) {
    PVtNode n = RowOf(tree, Rel, Side);
    return std::pair{control->GetSpacerImageIndex(n, 1, 0), control->GetSpacerImageIndex(n, 1, 2)};
  };
  // A copy's image stands on the side it copies from, so a copy to the right is drawn in the left
  // spacer.
  EXPECT_EQ(images("lonly.txt"), std::pair(int(imgCopyRight), -1));
  EXPECT_EQ(images("ronly.txt", dsRight), std::pair(-1, int(imgCopyLeft)));
  EXPECT_EQ(images("same.txt"), std::pair(-1, -1));
  // A deletion and a prompt.
  PVtNode lnew = RowOf(tree, "lnew.txt");
  Select(view, {{lnew, TVtSides{dsLeft, dsRight}}});
  view->SyncDeleteLeftExecute(nullptr);
  // A deletion's image stands on the side that loses the file, and the other spacer goes blank.
  EXPECT_EQ(images("lnew.txt"), std::pair(int(imgDelete), -1));
  view->SyncDeleteRightExecute(nullptr);
  EXPECT_EQ(images("lnew.txt"), std::pair(-1, int(imgDelete)));
  // Set straight on the tree, without a selection or a command of the view; the images follow the
  // tree's state.
  tree.SetSyncOp(lnew, soPrompt);
  EXPECT_EQ(images("lnew.txt"), std::pair(int(imgSyncPrompt), int(imgSyncPrompt)));
  // A folder on both sides left alone: expanded nothing, collapsed what its
  // rows will do (a copy each way).
  PVtNode both = RowOf(tree, "both");
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(tree.GetSyncOp(both), soLeave);
  control->CmdMoveToNode(both);
  tree.SetExpanded(both, true);
  EXPECT_EQ(images("both"), std::pair(-1, -1));
  tree.SetExpanded(both, false);
  // The summary keeps to the side copied from: a.txt goes from left to right and gives the left
  // spacer its image, b.txt goes the other way and gives the right one.
  EXPECT_EQ(images("both"), std::pair(int(imgSyncCopyLeft), int(imgSyncCopyRight)));
  // The rows below take other operations while the folder is open.
  tree.SetExpanded(both, true);
  Select(view, {{RowOf(tree, "both/b.txt", dsRight), TVtSides{dsLeft, dsRight}}});
  view->SyncDeleteRightExecute(nullptr);
  tree.SetExpanded(both, false);
  // a.txt still copies from the left; b.txt is now deleted on the right, which replaces the copy
  // image there.
  EXPECT_EQ(images("both"), std::pair(int(imgSyncCopyLeft), int(imgSyncDelete)));
  tree.SetSyncOp(RowOf(tree, "both/b.txt", dsRight), soCopyLeft);
  tree.SetSyncOp(RowOf(tree, "both/a.txt"), soDeleteRight);
  // b.txt copies from the right again and a.txt is deleted on the right, so both fall on the right
  // spacer and share a combined image, while the left one has nothing to show.
  EXPECT_EQ(images("both"), std::pair(-1, int(imgSyncCopyDeleteRight)));
  // The outer spacers sort by operation, the middle one by status.
  EXPECT_EQ(control->SortKindOf(control->ColCount()), int(TDirSortCol::colSyncOp));
  EXPECT_EQ(control->SortKindOf(control->ColCount() + 2), int(TDirSortCol::colSyncOp));
  EXPECT_EQ(control->SortKindOf(control->ColCount() + 1), int(TDirSortCol::colCompareStatus));
  // Two spacers sort by operation, and the way back from the sort kind gives the first of them.
  EXPECT_EQ(control->SortIndexOf(int(TDirSortCol::colSyncOp)), control->ColCount());
  control->CmdSortBySpacer(1, 0, false);
  Pump();
  EXPECT_EQ(tree.SortColumn(), int(TDirSortCol::colSyncOp));
  // Starts below every operation value, so the first file row passes.
  int last = -1;
  for (int i = 0; i < TDirTree::ChildCount(tree.Root()); ++i) {
    PVtNode row = TDirTree::Child(tree.Root(), i);
    // Folders are skipped and the order is checked among the files at the top level, where equal
    // operations may follow each other.
    if (!TDirTree::IsLeaf(row)) continue;
    const int op = tree.GetSyncOp(row);
    EXPECT_GE(op, last) << i;
    last = op;
  }
  control->CmdSortBySpacer(1, 1, false);
  Pump();
  EXPECT_EQ(tree.SortColumn(), int(TDirSortCol::colCompareStatus));
}

namespace {

TColor PixelOf(const QImage& Image, int X, int Y)
{
  // Converts to the same colour type and channel order as the named colours it is compared with.
  const QRgb p = Image.pixel(X, Y);
  return RGBToColor(qRed(p), qGreen(p), qBlue(p));
}

// The memory-sync history's first state: everything on the left.
void MakeMemoryHistory(const std::function<void(const std::string&, const std::string&, int)>& Make, const char* L)
{
  // The caller passes the function that writes the files, so the same history can be made for the
  // view's folders and for the headless session's.
  const std::string l = L;
  Make(l + "/a.txt", "a", 0);
  Make(l + "/keep.txt", "keep", 0);
  Make(l + "/del.txt", "del", 0);
  Make(l + "/sub/s.txt", "s", 0);
}

// Its second step, after the first run: a change, an addition, a deletion
// on the left, a deletion and a change in a folder on the right.
void ChangeMemoryHistory(const std::function<void(const std::string&, const std::string&, int)>& Make, const char* L,
                         const char* R, const std::function<std::string(const std::string&)>& Path)
{
  const std::string l = L, r = R;
  // The offsets 200 and 300 lie after the first state's 0, so the changed files are also the newer
  // ones.
  Make(l + "/a.txt", "a changed", 200);
  Make(l + "/new.txt", "new", 0);
  Make(l + "/newdir/x.txt", "x", 0);
  // After the first run both sides hold these files. Once one copy is gone the other looks like an
  // orphan, and only the remembered state tells a deletion from an addition.
  std::filesystem::remove(Path(l + "/del.txt"));
  std::filesystem::remove(Path(r + "/keep.txt"));
  Make(r + "/sub/s.txt", "s changed", 300);
}

}  // namespace

TEST_F(ViewDirSyncTest, CommandsBindToTheViewAndFillTheMenus)
{
  MakeSyncFolders();
  TDirSyncView* view = OpenSync();
  ASSERT_NE(view, nullptr);
  for (const char* name : {"Run", "CompareBaseView", "SyncLeave", "SyncCopyLeft", "SyncCopyRight", "SyncDeleteLeft",
                           "SyncDeleteRight", "ConflictNext", "ConflictPrev", "Swap", "Info"})
    EXPECT_NE(view->FindAction(name), nullptr) << name;
  // Commands of this kind must not be offered by the sync view, so looking them up has to give
  // nothing.
  for (const char* name : {"BrowseList", "BrowseLeft", "BrowseRight", "DiffNext", "SyncList", "MergeBaseView"})
    EXPECT_EQ(view->FindAction(name), nullptr) << name;
  // Every command of the module's own runs a handler of the view.
  const std::set<std::string> general = {"UndoAction", "RedoAction", "CutAction", "CopyAction", "PasteAction"};
  for (const std::string& name : view->DummyBound()) {
    // The names end in the six letters of "Action", which are cut off to find the action:
    // "CutAction" becomes "Cut".
    const TUiAction* action = view->FindAction(name.substr(0, name.size() - 6));
    if (action && action->Scope.empty() && !action->ExecuteName.empty()) {
      EXPECT_TRUE(general.contains(name)) << name << " has no handler";
    }
  }
  // Session Settings and the rules and name-filter buttons are offered.
  view->EnableControls();
  TUiAction* sessionEdit = view->FindAction("SessionEdit");
  ASSERT_NE(sessionEdit, nullptr);
  EXPECT_TRUE(sessionEdit->Visible());
  EXPECT_TRUE(sessionEdit->Enabled());
  EXPECT_TRUE(view->RulesBtn->Visible());
  EXPECT_TRUE(view->NameFilterBtn->Visible());
  EXPECT_EQ(view->FindAction("ConflictNext")->ShortCutStr(), "Ctrl+N");
  EXPECT_EQ(view->FindAction("SyncCopyRight")->Caption(), "Copy Left to &Right");
  // The top panel's swap button is the only one.
  EXPECT_EQ(dynamic_cast<TUiSpeedButton*>(view->FindComponent("SwapBtn")), view->SwapBtn);
  // The tree's pop-up opens with the five operations.
  auto* popup = view->Tree->PopupMenu();
  ASSERT_NE(popup, nullptr);
  std::vector<std::string> first;
  // Separators are skipped and the loop stops at five captions, so entries added further down do
  // not matter here.
  for (int i = 0; i < popup->Items()->Count() && first.size() < 5; ++i)
    if (popup->Items()->Items(i)->Caption() != "-") first.push_back(popup->Items()->Items(i)->Caption());
  EXPECT_EQ(first, (std::vector<std::string>{"Lea&ve Alone", "Copy Right to &Left", "Copy Left to &Right",
                                             "Delete Le&ft", "Delete Ri&ght"}));
  // Compare Base Folders opens a folder comparison of the same folders.
  const std::size_t before = ViewForms().size();
  Run(view, "CompareBaseView");
  TDirCompareView* compare = nullptr;
  // The comparison may open in a form of its own or as a tab of an existing one, so the tabs of
  // all forms are searched and the number of forms is merely required not to fall.
  EXPECT_TRUE(Until([&] {
    for (TViewForm* form : ViewForms())
      for (int i = 0; i < form->GetTabCount(); ++i)
        if (auto* c = dynamic_cast<TDirCompareView*>(form->GetViews(i))) compare = c;
    return compare != nullptr;
  }));
  ASSERT_NE(compare, nullptr);
  EXPECT_GE(ViewForms().size(), before);
  EXPECT_EQ(compare->GetSession()->GetSpecs(dsLeft), Folder.File("L"));
  EXPECT_EQ(compare->GetSession()->GetSpecs(dsRight), Folder.File("R"));
}

TEST_F(ViewDirSyncTest, MemoryMarksAndRunsMatchTheHeadlessRun)
{
  const auto make = [this](const std::string& Rel, const std::string& Content, int Offset) {
    MakeFile(Rel, Content, Offset);
  };
  for (const auto& [l, r] : {std::pair{"L", "R"}, std::pair{"HL", "HR"}}) {
    MakeMemoryHistory(make, l);
    MakeDir(r);
  }
  // Opened without the helper, because the memory rule is switched on first and the comparison is
  // waited for after that.
  auto* view = Open<TDirSyncView>({{dsLeft, "L"}, {dsRight, "R"}}, 1100, 760);
  ASSERT_NE(view, nullptr);
  SessionOf(view).GetRules().SetUseSyncMemory(true);
  SessionOf(view).ProcessChanges();
  ASSERT_TRUE(Until([view] { return Loaded(view) && view->JobStatus == jcsSuccess; }));
  Pump();
  ASSERT_TRUE(view->SyncUsesMemory());
  TDirDriver driver(DirSyncSessionClass);
  auto& headless = static_cast<TDirSyncSession&>(driver.Session());
  // Set before the driver runs, so that the headless session's first comparison already uses the
  // memory.
  headless.GetRules().SetUseSyncMemory(true);
  driver.SetSpecs(Folder.File("HL"), Folder.File("HR"));
  ASSERT_TRUE(driver.Run());
  // Each call makes a new operation on the same session, so the second run builds on what the
  // first one left in the memory.
  const auto headlessRun = [&] {
    TOpSyncView op(nullptr, headless);
    op.Acquire();
    op.Run(true);
  };

  TDvSessionAnswers answers;
  Run(view, "Run");
  ASSERT_TRUE(WaitRun(view, 0));
  headlessRun();
  EXPECT_EQ(TreeOf(Folder.File("R")), TreeOf(Folder.File("HR")));

  for (const auto& [l, r] : {std::pair{"L", "R"}, std::pair{"HL", "HR"}})
    ChangeMemoryHistory(make, l, r, [this](const std::string& Rel) { return Folder.File(Rel); });
  // The files were changed on disk behind both sessions, so each needs a full refresh before its
  // marks and operations can reflect the second step.
  SessionOf(view).Tree().Work().FullRefresh();
  ASSERT_TRUE(Until([view] { return Loaded(view) && view->JobStatus == jcsSuccess; }));
  Pump();
  headless.Tree().Work().FullRefresh();
  ASSERT_TRUE(driver.WaitIdle());

  // The marks by status and side.
  TDirSyncTree& tree = TreeOfView(view);
  // Find is the side on which the row is looked up; del.txt is gone from the left and can be found
  // only on the right.
  struct TMarkCase {
    const char* Rel;
    TDirSide Find;
    TDirSyncMemoryMark Left, Right;
  };
  // A changed file is red on the side of the change and grey on the other, a new one green with no
  // mark opposite, and a deleted one hollow where it is missing. For a.txt, changed on the left,
  // that gives red and grey.
  const TMarkCase marks[] = {
      {"a.txt", dsLeft, smmRed, smmGrey},         {"new.txt", dsLeft, smmGreen, smmNone},
      {"del.txt", dsRight, smmHollow, smmGrey},   {"keep.txt", dsLeft, smmGrey, smmHollow},
      {"sub", dsLeft, smmGrey, smmGrey},          {"sub/s.txt", dsLeft, smmGrey, smmRed},
      {"newdir", dsLeft, smmGreen, smmNone},
  };
  for (const TMarkCase& c : marks) {
    PVtNode node = RowOf(tree, c.Rel, c.Find);
    ASSERT_NE(node, nullptr) << c.Rel;
    EXPECT_EQ(DirSyncMemoryMark(tree, node, dsLeft), c.Left) << c.Rel;
    EXPECT_EQ(DirSyncMemoryMark(tree, node, dsRight), c.Right) << c.Rel;
  }
  // The same by pixels: the middle of each 7 x 7 mark, the outline of a
  // hollow one.
  TDirSyncTreeView* control = view->SyncTree();
  // Painted anew before the grab, so the picture shows the refreshed marks.
  control->Body().Repaint();
  const QImage image = control->Body().Handle()->grab().toImage();
  image.save(QStringLiteral(DV_TEST_SHOTS_DIR "/sync-memory-body.png"));
  // The width of one spacer after scaling; three of them follow the first header, from x0 to x0 +
  // 3 * s.
  const int s = ScaleValue(control, 30);
  const int x0 = control->Headers(0).Left() - control->Body().Left() + control->HeaderWidth(0);
  const auto rowY = [&](PVtNode Node) {
    // The vertical middle of a row, counted from the first row on screen. With rows of 20 pixels,
    // the fourth visible row of an unscrolled view gives 3 * 20 + 10 = 70.
    return (tree.VisibleIndex(Node) - control->TopRow()) * control->RowHeight() + control->RowHeight() / 2;
  };
  const auto expectMark = [&](const char* Rel, TDirSide Find, TDirSide Side, TColor Fill, bool Hollow) {
    PVtNode node = RowOf(tree, Rel, Find);
    ASSERT_NE(node, nullptr);
    const int y = rowY(node);
    // The left mark starts 2 pixels into the first spacer, the right one 16 pixels before the end
    // of the third. With s = 30 they start at x0 + 2 and x0 + 74, and the middle of a mark lies 3
    // pixels further.
    const int left = Side == dsLeft ? x0 + 2 : x0 + 3 * s - 1 - 8 - 7;
    const TColor middle = PixelOf(image, left + 3, y), edge = PixelOf(image, left, y);
    // For a hollow mark the edge must be grey and the middle must not; Fill is not used, so those
    // calls pass 0.
    if (Hollow) {
      EXPECT_EQ(edge, ColorToRGB(clGray)) << Rel;
      EXPECT_NE(middle, ColorToRGB(clGray)) << Rel;
    } else {
      EXPECT_EQ(middle, Fill) << Rel << (Side == dsLeft ? " left" : " right");
    }
  };
  expectMark("a.txt", dsLeft, dsLeft, ColorToRGB(clRed), false);
  expectMark("new.txt", dsLeft, dsLeft, RGBToColor(140, 251, 94), false);
  expectMark("keep.txt", dsLeft, dsLeft, ColorToRGB(clGray), false);
  expectMark("keep.txt", dsLeft, dsRight, 0, true);
  expectMark("del.txt", dsRight, dsLeft, 0, true);
  expectMark("sub/s.txt", dsLeft, dsRight, ColorToRGB(clRed), false);
  SaveShot(view, "sync-memory-before-run");

  // The second run carries the deletions across, as the headless one does.
  const int before = view->OpCompletedCount();
  Run(view, "Run");
  ASSERT_TRUE(WaitRun(view, before));
  headlessRun();
  EXPECT_TRUE(answers.Answers.empty());
  EXPECT_EQ(TreeOf(Folder.File("L")), TreeOf(Folder.File("HL")));
  EXPECT_EQ(TreeOf(Folder.File("R")), TreeOf(Folder.File("HR")));
  EXPECT_EQ(TreeOf(Folder.File("L")), TreeOf(Folder.File("R")));
  // Without the memory an update of both sides would have copied del.txt and keep.txt back; here
  // each deletion reaches the other side.
  EXPECT_FALSE(std::filesystem::exists(Folder.File("R/del.txt")));
  EXPECT_FALSE(std::filesystem::exists(Folder.File("L/keep.txt")));
  EXPECT_EQ(ReadAll(Folder.File("L/sub/s.txt")), "s changed");
}

TEST_F(ViewDirSyncTest, ShotsBeforeAndDuringARun)
{
  MakeSyncFolders();
  for (int i = 0; i < 300; ++i) MakeFile("L/many/f" + std::to_string(i) + ".txt", std::string(4096, 'x'), 0);
  TDirSyncView* view = OpenSync();
  ASSERT_NE(view, nullptr);
  // The fixture's 4 files and 1 folder to the right, plus the 300 files and the folder many.
  EXPECT_NE(view->RunStatsLbl->Caption().find("Copy 304 file(s) and 2 folder(s) to right"), std::string::npos)
      << view->RunStatsLbl->Caption();
  SaveShot(view, "sync-before-run");
  TDvSessionAnswers answers;
  // Called without the helper's Pump, so that the run is still going when its state and its
  // progress strip are looked at.
  view->RunExecute(nullptr);
  EXPECT_TRUE(view->SyncRunning);
  // The run's strip while it is held.
  const std::vector<TDirOpProgressFrame*> frames = view->ProgressFrames();
  // Asserted, as the first frame is used right below.
  ASSERT_EQ(frames.size(), 1u);
  TOpBase* op = frames[0]->Operation();
  ASSERT_NE(op, nullptr);
  // Held so that the checks and the shot see the run unfinished. It must be resumed before the
  // wait, which needs the run to complete.
  op->Pause();
  view->EnableControlsEx();
  EXPECT_FALSE(view->TopPanel->Enabled());
  EXPECT_FALSE(Enabled(view, "Run"));
  SaveShot(view, "sync-during-run");
  op->Resume();
  ASSERT_TRUE(WaitRun(view, 0));
  EXPECT_EQ(ReadAll(Folder.File("R/many/f299.txt")), std::string(4096, 'x'));
  EXPECT_TRUE(view->TopPanel->Enabled());
}

TEST_F(ViewDirSyncTest, EscapeAndReturnInThePresetEditCancelOrAcceptTypedFolders)
{
  MakeSyncFolders();
  // An empty folder that differs from R, so accepting it is visible in the session's folders.
  MakeDir("R2");
  TDirSyncView* view = OpenSync();
  ASSERT_NE(view, nullptr);
  view->PresetEdit->SetFocus();
  Pump();
  // Nothing typed: the keys are the edit's own.
  EXPECT_FALSE(view->IsShortcut(VK_ESCAPE, {}));
  // Typing changes the edit alone; the session keeps its folder until the text is accepted.
  view->SpecEdits[dsRight]->SetText(Folder.File("R2"));
  // The focus goes back to the preset list, because the keys are to act on the typed folders from
  // there.
  view->PresetEdit->SetFocus();
  Pump();
  view->EnableControlsEx();
  EXPECT_TRUE(view->AcceptBtn->Enabled());
  // While typed folders are neither accepted nor cancelled, the comparison shown does not belong
  // to them, and a run is not offered.
  EXPECT_FALSE(Enabled(view, "Run"));
  // True means the view has taken the key: the typed folder is dropped and the edit shows the
  // session's folder again.
  EXPECT_TRUE(view->IsShortcut(VK_ESCAPE, {}));
  EXPECT_EQ(view->SpecEdits[dsRight]->Text(), Folder.File("R"));
  view->SpecEdits[dsRight]->SetText(Folder.File("R2"));
  view->PresetEdit->SetFocus();
  Pump();
  // The same typing once more, now accepted: the session takes R2 and compares again.
  EXPECT_TRUE(view->IsShortcut(VK_RETURN, {}));
  EXPECT_TRUE(Until([view] { return Loaded(view) && view->JobStatus == jcsSuccess; }));
  EXPECT_EQ(SessionOf(view).GetSpecs(dsRight), Folder.File("R2"));
}
