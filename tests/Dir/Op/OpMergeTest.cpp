// The folder merge on real three-way trees with the real text kinds: this
// executable links the text engine, which the operations never do.
#include "OpMerge.h"

#include "OpTestSupport.h"
#include "DirSession.h"
#include "DirState.h"
#include "DirTree.h"
#include "Dv/DvMessageDlgTestSupport.h"
#include "DvGeneralPrefs.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "DvPrefs.h"
#include "DvVersion.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "VtClasses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Merges cleanly: the sides changed different lines.
constexpr const char* CleanLeft = "x\n2\n3\n4\n5\n6\n";
constexpr const char* CleanCenter = "1\n2\n3\n4\n5\n6\n";
constexpr const char* CleanRight = "1\n2\n3\n4\n5\ny\n";
// Two conflicts: both sides changed lines 2 and 4.
constexpr const char* ConflictLeft = "1\nL2\n3\n4\n5\nL6\n7\n";
constexpr const char* ConflictCenter = "1\n2\n3\n4\n5\n6\n7\n";
constexpr const char* ConflictRight = "1\nR2\n3\n4\n5\nR6\n7\n";

}  // namespace

class OpMerge : public TOpSettingsTest {
protected:
  OpMerge()
  {
    Log->SetIncludes(TDvLogIncludes{liWarning, liOpSummary, liOpDetails});
  }
  // A folder merge of L, R, C and (unless NoOutput) O onto Side.
  void LoadMerge(TMergeSide Side, bool WithOutput = true)
  {
    Load<TDirMergeSession>({{Base + "L", Base + "R"}}, [&](TDirSession& S) {
      S.SetBaseSpecs(0, dsCenter, File("C"));
      if (WithOutput) S.SetBaseSpecs(0, dsOutput, File("O"));
      S.SetMergeSide(Side);
    });
  }
  // Each round of a table works in folders of its own (Base), so no listing
  // of an earlier round is met again.
  void NextRound()
  {
    Session.reset();
    Base = "round" + std::to_string(++FRound) + "/";
    Log->Clear();
  }
  std::string File(const std::string& Rel) const { return Folder.File(Base + Rel); }
  void Make(const std::string& Rel, const std::string& Content, int Time = 0)
  {
    MakeFile(Base + Rel, Content, Time);
  }
  void MakeTriple(const std::string& Name, const char* L, const char* C, const char* R)
  {
    Make("L/" + Name, L, 10);
    Make("C/" + Name, C, 0);
    Make("R/" + Name, R, 20);
  }
  void SelectAll()
  {
    for (int i = 0; i < TVtMapTree::ChildCount(Tree().Root()); ++i)
      Tree().SetSelected(TVtMapTree::Child(Tree().Root(), i), TVtSides{vtsLeft});
  }
  std::string Read(const std::string& Rel) const { return ReadTestFile(File(Rel)); }
  bool Exists(const std::string& Rel) const { return std::filesystem::exists(File(Rel)); }
  std::vector<std::string> Summaries() const
  {
    std::vector<std::string> texts;
    for (int i = 0; i < Log->Count(); ++i)
      if (Log->Items(i).MessageType == lmtOpSummary) texts.push_back(Log->Messages(i));
    return texts;
  }
  std::string GitMerge(const std::string& Name) const
  {
    return TestShellOutput("git merge-file -p '" + File("L/" + Name) + "' '" + File("C/" + Name) + "' '" + File("R/" + Name) +
                 "'");
  }
  std::string Base;

private:
  int FRound = 0;
};

// Every merge action onto each target side: copies land on the target
// (none onto the side itself, which is still counted in the summary), a
// delete removes the target's file, a merge writes git merge-file's result.
TEST_F(OpMerge, EveryActionOntoEachTarget)
{
  struct TCase {
    TMergeSide Side;
    const char* Target;
    TVtSet<TDirMergeAction> Actions;
    std::int32_t Image;
  };
  for (const TCase& c : std::vector<TCase>{
           {msLeft, "L", {dmaTakeCenter, dmaTakeRight, dmaDelete, dmaAutoMerge}, 18},
           {msRight, "R", {dmaTakeLeft, dmaTakeCenter, dmaDelete, dmaAutoMerge}, 18},
           {msOutput, "O", {dmaTakeLeft, dmaTakeCenter, dmaTakeRight, dmaDelete, dmaAutoMerge}, 18}}) {
    SCOPED_TRACE(c.Target);
    NextRound();
    MakeTriple("tl.txt", "left\n", "center\n", "right\n");
    MakeTriple("tc.txt", "left\n", "center\n", "right\n");
    MakeTriple("tr.txt", "left\n", "center\n", "right\n");
    MakeTriple("del.txt", "left\n", "center\n", "right\n");
    MakeTriple("m.txt", CleanLeft, CleanCenter, CleanRight);
    for (const char* name : {"tl.txt", "tc.txt", "tr.txt", "del.txt", "m.txt"})
      Make(std::string("O/") + name, "output\n", 30);
    const std::string merged = GitMerge("m.txt");
    ASSERT_EQ(merged, "x\n2\n3\n4\n5\ny\n");
    LoadMerge(c.Side);
    const std::map<std::string, TDirMergeAction> actions{
        {"tl.txt", dmaTakeLeft}, {"tc.txt", dmaTakeCenter}, {"tr.txt", dmaTakeRight},
        {"del.txt", dmaDelete},  {"m.txt", dmaAutoMerge}};
    for (const auto& [name, action] : actions) {
      PVtNode row = Find(name);
      ASSERT_NE(row, nullptr) << name;
      Tree().SetMergeAction(row, action);
    }
    SelectAll();
    TOpMerge op(&LogOwner, *Session);
    op.SetConfirmationMode(cmYesToAll);  // the targets are newer
    op.Acquire();
    ASSERT_TRUE(RunUntil([&] { return !op.BuildContext() || op.BuildContext()->IsCompleted(); }));
    EXPECT_EQ(op.MergeSummary(),
              "Merge changes from 1 file pair(s)\nCopy 1 file(s) from left\nCopy 1 file(s) from center\n"
              "Copy 1 file(s) from right\nDelete 1 file(s)\n");
    op.Run(true);
    const std::string t = std::string(c.Target) + "/";
    EXPECT_EQ(Read(t + "tl.txt"), "left\n");
    EXPECT_EQ(Read(t + "tc.txt"), "center\n");
    EXPECT_EQ(Read(t + "tr.txt"), "right\n");
    EXPECT_FALSE(Exists(t + "del.txt"));
    EXPECT_EQ(Read(t + "m.txt"), merged);
    EXPECT_TRUE(op.MergeActions() == c.Actions);
    EXPECT_EQ(op.ProgressImageIndex(), c.Image);
    const std::int32_t jobs = static_cast<std::int32_t>(c.Actions.Count());
    EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully merged " + std::to_string(jobs) + " items.")));
    EXPECT_TRUE(Logged("Merged " + File(t + "m.txt")));
  }
}

// The progress image by target and the exact set of actions that made jobs;
// a delete whose target entry is missing makes no job and is not counted.
TEST_F(OpMerge, ProgressImageAndMissingDeleteTarget)
{
  struct TCase {
    TMergeSide Side;
    TDirMergeAction Action;
    std::int32_t Image;
  };
  for (const TCase& c : std::vector<TCase>{{msLeft, dmaTakeRight, 11},
                                           {msLeft, dmaDelete, 16},
                                           {msRight, dmaTakeLeft, 12},
                                           {msRight, dmaDelete, 17},
                                           {msOutput, dmaTakeLeft, 13},
                                           {msOutput, dmaTakeRight, 15},
                                           {msOutput, dmaTakeCenter, 18}}) {
    SCOPED_TRACE(c.Image);
    NextRound();
    MakeTriple("f.txt", "left\n", "center\n", "right\n");
    Make("O/f.txt", "output\n");
    Make("L/gone.txt", "left\n");
    Make("C/gone.txt", "center\n");
    LoadMerge(c.Side);
    Tree().SetMergeAction(Find("f.txt"), c.Action);
    // On no target side but the left: a delete has nothing to remove.
    Tree().SetMergeAction(Find("gone.txt"), c.Side != msLeft ? dmaDelete : dmaNone);
    SelectAll();
    TOpMerge op(&LogOwner, *Session);
    op.SetConfirmationMode(cmYesToAll);  // the targets are newer
    op.Acquire();
    ASSERT_TRUE(RunUntil([&] { return !op.BuildContext() || op.BuildContext()->IsCompleted(); }));
    if (c.Side != msLeft && c.Action == dmaDelete) {
      EXPECT_EQ(op.MergeSummary(), "Delete 1 file(s)\n");
    }
    op.Run(true);
    EXPECT_TRUE(op.MergeActions() == TVtSet<TDirMergeAction>{c.Action});
    EXPECT_EQ(op.ProgressImageIndex(), c.Image);
  }
}

// A conflicting pair: without force the job fails naming the spec and the
// conflicts and the target keeps its bytes; with force the markers are
// written, the log names the spec and the conflicts, and the summary counts
// the merge apart from the clean one.
TEST_F(OpMerge, ConflictsFailUnlessForced)
{
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force);
    NextRound();
    MakeTriple("c.txt", ConflictLeft, ConflictCenter, ConflictRight);
    MakeTriple("m.txt", CleanLeft, CleanCenter, CleanRight);
    MakeDir(Base + "O");
    LoadMerge(msOutput);
    Tree().SetMergeAction(Find("c.txt"), dmaManualMerge);
    Tree().SetMergeAction(Find("m.txt"), dmaAutoMerge);
    SelectAll();
    TOpMerge op(&LogOwner, *Session);
    op.SetForce(force);
    op.Run(true);
    const std::string spec = File("O/c.txt");
    EXPECT_EQ(Read("O/m.txt"), GitMerge("m.txt"));
    if (!force) {
      EXPECT_TRUE(Logged("Unable to merge " + spec + ": 2 conflict(s) detected"));
      EXPECT_FALSE(Exists("O/c.txt"));
      EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully merged 1 items.  Failed to merge 1 items.")));
      EXPECT_TRUE(Tree().GetFlag(Find("m.txt"), dirFlagMerged));
      EXPECT_FALSE(Tree().GetFlag(Find("c.txt"), dirFlagMerged));
    } else {
      EXPECT_TRUE(Logged("Merged " + spec + " with 2 conflict(s)"));
      EXPECT_THAT(Read("O/c.txt"), HasSubstr("<<<<<<<"));
      EXPECT_THAT(Summaries(),
                  ElementsAre(HasSubstr("Successfully merged 1 items.  1 merged with conflict markers.  Completed")));
      EXPECT_EQ(op.ConflictMergeCount(), 1);
    }
  }
}

// A merge onto an input side replaces that side's file: its old bytes are
// kept under the copy's backup name first.
TEST_F(OpMerge, MergeOntoAnInputSideKeepsABackup)
{
  GetDvPrefs().SetBools(TDvPrefs::ipBackupOnCopy, true);
  GetDvPrefs().SetBackupKind(bkNameExtBak);
  MakeTriple("m.txt", CleanLeft, CleanCenter, CleanRight);
  LoadMerge(msLeft, false);
  Tree().SetMergeAction(Find("m.txt"), dmaAutoMerge);
  SelectAll();
  TOpMerge op(&LogOwner, *Session);
  op.Run(true);
  EXPECT_EQ(Read("L/m.txt"), "x\n2\n3\n4\n5\ny\n");
  EXPECT_EQ(Read("L/m.txt.bak"), CleanLeft);
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully merged 1 items.")));
}

// An output file removed after the folders were listed: the merge writes it
// anew rather than skipping the row unreported.
TEST_F(OpMerge, OutputRemovedSinceListedIsWrittenAnew)
{
  MakeTriple("m.txt", CleanLeft, CleanCenter, CleanRight);
  Make("O/m.txt", "old output\n");
  LoadMerge(msOutput);
  Tree().SetMergeAction(Find("m.txt"), dmaAutoMerge);
  SelectAll();
  std::filesystem::remove(File("O/m.txt"));
  TOpMerge op(&LogOwner, *Session);
  op.Run(true);
  EXPECT_EQ(Read("O/m.txt"), GitMerge("m.txt"));
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully merged 1 items.")));
}

// A merge into a folder missing on the output waits for the job that makes
// it and fails with it; display-filtered rows are neither merged nor
// counted.
TEST_F(OpMerge, MissingOutputFolderAndFilteredRows)
{
  MakeTriple("sub/m.txt", CleanLeft, CleanCenter, CleanRight);
  Make("L/sub/same.txt", "same\n");
  Make("C/sub/same.txt", "same\n");
  Make("R/sub/same.txt", "same\n");
  MakeDir(Base + "O");
  LoadMerge(msOutput);
  PVtNode sub = Find("sub");
  ASSERT_NE(sub, nullptr);
  Tree().SetExpanded(sub, true);
  ASSERT_TRUE(WaitIdle());
  Tree().SetMergeAction(Find("sub/m.txt"), dmaAutoMerge);
  Tree().SetMergeAction(Find("sub/same.txt"), dmaTakeLeft);
  State().SetDisplayFilter({TDirShowCondition::showLeftChanged, TDirShowCondition::showRightChanged,
                            TDirShowCondition::showConflict, TDirShowCondition::showMergeable});
  ASSERT_TRUE(Tree().IsCompletelyDisplayFiltered(Find("sub/same.txt")));
  ASSERT_FALSE(Tree().IsCompletelyDisplayFiltered(Find("sub/m.txt")));
  // The folder the make-folder job is to create is taken by a file.
  Make("O/sub", "in the way");
  SelectAll();
  TOpMerge op(&LogOwner, *Session);
  op.Acquire();
  ASSERT_TRUE(RunUntil([&] { return !op.BuildContext() || op.BuildContext()->IsCompleted(); }));
  EXPECT_EQ(op.MergeSummary(), "Merge changes from 1 file pair(s)\n");
  op.Run(true);
  EXPECT_EQ(Read("O/sub"), "in the way");
  EXPECT_TRUE(op.MergeActions() == TVtSet<TDirMergeAction>{dmaAutoMerge});
  // The merge failed with its folder; the hidden row made no copy (which
  // would have failed too).
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Failed to merge 1 items.")));
  EXPECT_FALSE(Logged("Merged "));
}

// The dialog: skipped while OpConfirmMerge is off; otherwise shown with the
// summary and the remembered force box, and OK with "Don't show again"
// turns the preference off and remembers the force box.
TEST_F(OpMerge, DialogConfirmationAndRememberedForce)
{
  MakeTriple("c.txt", ConflictLeft, ConflictCenter, ConflictRight);
  MakeDir(Base + "O");
  LoadMerge(msOutput);
  Tree().SetMergeAction(Find("c.txt"), dmaManualMerge);
  SelectAll();
  {
    TOpMergeDialogModel dialog(*Session, &LogOwner);
    EXPECT_FALSE(dialog.ForceEdit().Checked);
    ASSERT_TRUE(dialog.Run());
    ASSERT_TRUE(RunUntil([&] { return !dialog.Op().BuildContext() || dialog.Op().BuildContext()->IsCompleted(); }));
    EXPECT_EQ(dialog.SummaryText(), "Merge changes from 1 file pair(s)\n");
    EXPECT_TRUE(dialog.DontShowAgainEdit().Visible);
    dialog.ForceClick(true);
    dialog.DontShowAgainClick(true);
    bool completed = false;
    dialog.OnRunCompleted = TNotifyEvent{[](void* Object, void*) { *static_cast<bool*>(Object) = true; }, &completed};
    ASSERT_TRUE(dialog.Close(true));
    ASSERT_TRUE(RunUntil([&] { return completed; }));
  }
  EXPECT_FALSE(GetDvPrefs().Bools(TDvPrefs::ipOpConfirmMerge));
  EXPECT_TRUE(GetInstance<TOpMergeState>(*StateManager).ForceOutput());
  EXPECT_THAT(Read("O/c.txt"), HasSubstr("<<<<<<<"));
  std::filesystem::remove(File("O/c.txt"));
  Tree().SetMergeAction(Find("c.txt"), dmaManualMerge);
  SelectAll();
  // Not shown now: runs at once, forced by the remembered box.
  TOpMergeDialogModel dialog(*Session, &LogOwner);
  EXPECT_TRUE(dialog.ForceEdit().Checked);
  bool completed = false;
  dialog.OnRunCompleted = TNotifyEvent{[](void* Object, void*) { *static_cast<bool*>(Object) = true; }, &completed};
  EXPECT_FALSE(dialog.Run());
  ASSERT_TRUE(RunUntil([&] { return completed; }));
  EXPECT_FALSE(dialog.Shown());
  EXPECT_THAT(Read("O/c.txt"), HasSubstr("<<<<<<<"));
}
