/*
 * Tests the history of spec sets, the records that describe a folder comparison to open, and the
 * file and folder sessions, using the small session kinds from the support unit. Table tests build
 * a fresh object per row, so a row cannot inherit state from the one before. Tests of stored
 * settings save into an in-memory tree and load it back, sometimes into another kind. Tests of
 * exit codes run under the fixture, whose hook writes into a list at file level.
 */
#include "DvAppHooks.h"
#include "DvDirSession.h"
#include "DvDirSessionTestSupport.h"
#include "DvSettingsTestSupport.h"
#include "VtFileAPI.h"
#include "VtSettingsFiler.h"
#include "VtSettingsTree.h"
#include "VtStringLists.h"
#include "VtSysUtils.h"
#include "VtXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Exit codes delivered through the hook, as (receiver, code).
std::vector<std::pair<std::uint64_t, std::int32_t>> DirTestExitCodes;
// The hook is a plain function with no object behind it, so what it receives has to go into the
// list above.
void DirTestRecordExitCode(std::uint64_t Receiver, std::int32_t Code) { DirTestExitCodes.emplace_back(Receiver, Code); }

}  // namespace

// A settings folder of the test's own, and the exit codes the sessions send.
class TDirSessionTest : public TDvSettingsFolderTest {
protected:
  TDirSessionTest()
  {
    // The list outlives a single test, so it is emptied before the hook can add to it; otherwise
    // the codes of an earlier test in the same run would be counted.
    DirTestExitCodes.clear();
    DvSetExitCodeHook(&DirTestRecordExitCode);
  }
  // Runs after the locals of the test body are gone, so sessions destroyed at the end of a body
  // still find the hook in place.
  ~TDirSessionTest() override { DvSetExitCodeHook(nullptr); }
};

// ---------------------------------------------------------------------------
// Spec history

TEST(DirSpecsStack, AcceptResetsOrDropsTheForwardHistory)
{
  struct TCase {
    int Before, IndexBefore;
    bool Reset;
    int Count, Index;
  };
  const TCase cases[] = {
      {0, -1, false, 1, 0},  // the first set
      {5, 4, true, 1, 0},    // reset after five
      {5, 1, false, 3, 2},   // back at the second of five: the later three go
      {5, 4, false, 6, 5},   // at the end: appended
  };
  for (const TCase& c : cases) {
    TDirSpecsStack stack;
    for (int i = 0; i < c.Before; ++i) stack.Accept({"L" + std::to_string(i), "R", "", ""}, false);
    // Filling with reset off leaves the index at the last set, and this moves it back where the
    // row asks. For the row with Before 5 and IndexBefore 1, L0 and L1 stay, L2 to L4 go and "new"
    // lands at 2, giving a count of 3. With no sets the index is -1 already.
    stack.SetItemIndex(c.IndexBefore);
    stack.Accept({"new", "R", "", ""}, c.Reset);
    EXPECT_EQ(stack.Count(), c.Count) << c.Before << " " << c.IndexBefore << " " << c.Reset;
    EXPECT_EQ(stack.ItemIndex(), c.Index);
    EXPECT_EQ(stack.Items(stack.ItemIndex())[0], "new");
    // The set just before the new one must be the one that was current: L1 for the row that steps
    // back to 1, L4 for the row that appends at the end.
    if (c.Index > 0) {
      EXPECT_EQ(stack.Items(c.Index - 1)[0], "L" + std::to_string(c.Index - 1));
    }
  }
}

TEST(DirSpecsStack, ChangesAnnouncedAndItemsAreCopies)
{
  struct TCounter {
    int Count = 0;
    void Changed(void*) { ++Count; }
  } counter;
  TDirSpecsStack stack;
  stack.OnChange = VtMethod<&TCounter::Changed>(&counter);
  EXPECT_EQ(stack.ItemIndex(), -1);
  TDirStringArray specs{"a", "b", "", ""};
  stack.Accept(specs, false);
  // The caller's array changes after Accept, so finding "a" later proves that the stack holds its
  // own copy. Passing in one of the stack's own items then checks that Accept copes with a source
  // inside the storage it is changing.
  specs[0] = "changed";
  stack.Accept(stack.Items(0), false);  // a set of its own items
  EXPECT_EQ(counter.Count, 2);
  EXPECT_EQ(stack.Items(1)[0], "a");

  // The second Accept already left the index at 1. Only a real move announces itself, so the count
  // goes from 2 to 3 at the next call.
  stack.SetItemIndex(1);  // unchanged: no notice
  EXPECT_EQ(counter.Count, 2);
  stack.SetItemIndex(0);
  EXPECT_EQ(counter.Count, 3);

  // Two sets are held, so 2 is the first index past the end. The index -1 is what ItemIndex gives
  // for an empty stack, but it is no valid argument for Items.
  EXPECT_THAT([&] { stack.Items(2); }, testing::Throws<EListError>());
  EXPECT_THAT([&] { stack.Items(-1); }, testing::Throws<EListError>());
}

// ---------------------------------------------------------------------------
// Records of folder comparisons to open

TEST(DirSessionData, SetToSide)
{
  struct TCase {
    TDirSides Sides;
    bool Result;
    TDirSide Side;
  };
  const TCase cases[] = {
      {{}, false, dsLeft},
      {{dsLeft}, true, dsLeft},
      {{dsCenter}, true, dsCenter},
      {{dsOutput}, true, dsOutput},
      {{dsLeft, dsRight}, false, dsLeft},
      {{dsLeft, dsRight, dsCenter, dsOutput}, false, dsLeft},
  };
  for (const TCase& c : cases) {
    // Starts as dsRight, which no successful row returns, so a failed call that wrote to the
    // variable anyway would show. A set converts only when it holds exactly one side.
    TDirSide side = dsRight;
    EXPECT_EQ(DirSetToSide(c.Sides, side), c.Result) << c.Sides.Bits();
    EXPECT_EQ(side, c.Result ? c.Side : dsRight) << c.Sides.Bits();
  }
}

TEST(DirSessionData, StringsToDirDataTakesUpToFourSpecs)
{
  TStringList specs;
  EXPECT_EQ(StringsToDirData(specs).Specs, TDirStringArray());
  specs.Add("/l");
  specs.Add("/r");
  EXPECT_EQ(StringsToDirData(specs).Specs, (TDirStringArray{"/l", "/r", "", ""}));
  // Brings the list to five strings; the fifth has no side to go to and is dropped without an
  // error.
  for (const char* s : {"/c", "/o", "/extra"}) specs.Add(s);
  const TDirSessionData data = StringsToDirData(specs);
  EXPECT_EQ(data.Specs, (TDirStringArray{"/l", "/r", "/c", "/o"}));
  EXPECT_EQ(data.SessionClass, nullptr);
  EXPECT_EQ(data.Entries[dsLeft], nullptr);
}

TEST(DirSessionData, NewTakesEntrySpecsAndChoosesTheClass)
{
  TDirTestEntries entries;
  const TSessionClass compare = &TDirTestDirSession::ClassRec, merge = &TDirTestDirMergeSession::ClassRec;
  struct TCase {
    TSessionClass MergeClass;  // DirMergeSessionClass
    TSessionClass Preset;
    TDirStringArray Specs;
    bool CenterEntry;
    TSessionClass Result;
  };
  const TCase cases[] = {
      {merge, nullptr, {"/l", "/r", "", ""}, false, compare},
      {merge, nullptr, {"/l", "/r", "", "/o"}, false, merge},
      {merge, nullptr, {"/l", "/r", "", ""}, true, merge},   // the center comes from its entry
      {nullptr, nullptr, {"/l", "/r", "/c", "/o"}, false, compare},  // no merge kind built
      {merge, compare, {"/l", "/r", "/c", ""}, false, compare},      // a class given stays
  };
  for (const TCase& c : cases) {
    // The two guards put the class variables back at the end of each pass, so a row without a
    // merge kind does not affect the next row or later tests.
    const TDirTestClassVar compareVar(DirCompareSessionClass, compare);
    const TDirTestClassVar mergeVar(DirMergeSessionClass, c.MergeClass);
    TDirSessionData data;
    data.Specs = c.Specs;
    data.SessionClass = c.Preset;
    data.Entries[dsLeft] = entries.Entry("/from/entry");
    // In this row the center spec is empty and only the entry supplies it. The merge class results
    // only if entry specs are filled in before the class is chosen.
    if (c.CenterEntry) data.Entries[dsCenter] = entries.Entry("/center");
    DirDataNew(data);
    // The left entry replaces the "/l" given in the row, while the right side has no entry and
    // keeps its text.
    EXPECT_EQ(data.Specs[dsLeft], "/from/entry");
    EXPECT_EQ(data.Specs[dsRight], c.Specs[dsRight]);
    EXPECT_EQ(data.SessionClass, c.Result) << c.Specs[dsCenter] << c.Specs[dsOutput] << c.CenterEntry;
  }
}

// ---------------------------------------------------------------------------
// The file-session base

TEST_F(TDirSessionTest, FileSessionStoresTheSpecsOfItsSides)
{
  TDirTestMergeFileSession merge;
  merge.SetSpecArray({"/l", "/r", "/c", "/o"});
  TVtSettingsTree tree("junk");
  merge.SaveEx(&tree, false);
  // The stored elements come out in alphabetical order, not in the order of the sides, while
  // ReadSpecs gives them back by side.
  EXPECT_THAT(DirTestChildNames(tree.ElementOf("Specs")), testing::ElementsAre("Center", "Left", "Output", "Right"));
  TVtSettingsFiler filer(&tree);
  EXPECT_EQ(TFileSession::ReadSpecs(filer), (TFileStringArray{"/l", "/r", "/c", "/o"}));

  // A two-sided kind reads only its own sides.
  TDirTestFileSession file;
  file.LoadEx(&tree);
  EXPECT_EQ(file.GetSpecs(fsLeft), "/l");
  EXPECT_EQ(file.GetSpecs(fsCenter), "");

  // The output is stored only while the merge writes to it; otherwise it
  // follows the side the merge writes to.
  merge.SetMergeSide(msLeft);
  // Saves into the same tree again, so the "Output" element of the first save has to be removed
  // and not merely left unwritten.
  merge.SaveEx(&tree, false);
  EXPECT_THAT(DirTestChildNames(tree.ElementOf("Specs")), testing::ElementsAre("Center", "Left", "Right"));
  TDirTestMergeFileSession reread;
  // A value set beforehand shows that loading replaces the output. The result "/l" needs the
  // stored merge side as well as the left spec.
  reread.SetSpecs(fsOutput, "/kept");
  reread.LoadEx(&tree);
  EXPECT_EQ(reread.GetSpecs(fsOutput), "/l");

  // Class defaults carry no specs, and read none.
  merge.SetDefaultsMode(true);
  // The tree still holds "Specs" from the save above, so a save in defaults mode must delete the
  // element.
  merge.SaveEx(&tree, false);
  EXPECT_EQ(tree.ElementOf("Specs"), nullptr);
  TVtSettingsTree withSpecs("junk");
  file.SaveEx(&withSpecs, false);
  TDirTestFileSession defaults;
  // Must come before LoadEx, since the mode decides whether the specs are read.
  defaults.SetDefaultsMode(true);
  defaults.LoadEx(&withSpecs);
  EXPECT_EQ(defaults.GetSpecArray(), TFileStringArray());
}

// ---------------------------------------------------------------------------
// Folder sessions

TEST_F(TDirSessionTest, CaptionFromShortSpecs)
{
  struct TCase {
    TDirStringArray Specs, Titles, VcsSpecs;
    std::string Caption;
  };
  const TCase cases[] = {
      {{"/a/same", "/b/same", "", ""}, {}, {}, "same"},
      {{"/a/left", "/b/right", "", ""}, {}, {}, "left <--> right"},
      {{"", "/b/right", "", ""}, {}, {}, "right"},
      {{"/a/left", "", "", ""}, {}, {}, "left"},
      {{"/a/left", "/b/right", "", ""}, {"Mine", "", "", ""}, {"", "/vcs/base", "", ""}, "Mine <--> base"},
      {{"/a/Same", "/b/same", "", ""}, {}, {}, "Same <--> same"},  // compared exactly
  };
  for (const TCase& c : cases) {
    TDirTestDirSession dir;
    // Rows with empty titles and version-control specs fall back to the last part of the spec. In
    // the row with "Mine", the left title wins over "left", and "/vcs/base" gives "base" in place
    // of "right".
    for (int side = dsLeft; side <= dsRight; ++side) {
      dir.SetSpecs(static_cast<TDirSide>(side), c.Specs[side]);
      dir.SetTitles(static_cast<TDirSide>(side), c.Titles[side]);
      dir.SetVcsSpecs(static_cast<TDirSide>(side), c.VcsSpecs[side]);
    }
    EXPECT_EQ(dir.GetAutoShortNameEx(), c.Caption);
    EXPECT_EQ(dir.GetCaption(), c.Caption);
  }
  // A merge names its output first, then the center, left and right.
  TDirTestDirMergeSession merge;
  merge.SetSpecs(dsLeft, "/a/left");
  merge.SetSpecs(dsCenter, "/a/base");
  EXPECT_EQ(merge.GetAutoShortNameEx(), "base");
  merge.SetSpecs(dsOutput, "/a/out");
  EXPECT_EQ(merge.GetAutoShortNameEx(), "out");
}

TEST_F(TDirSessionTest, OutputFollowsTheSideTheMergeWritesTo)
{
  TDirTestDirMergeSession merge;
  merge.SetMergeSide(msLeft);
  merge.SetSpecs(dsLeft, "/left");
  EXPECT_EQ(merge.GetSpecs(dsOutput), "/left");
  // A change on a side the merge does not write to must leave the output alone.
  merge.SetSpecs(dsRight, "/right");
  EXPECT_EQ(merge.GetSpecs(dsOutput), "/left");
  // Switching the side copies that side's spec at once, without waiting for the next change.
  merge.SetMergeSide(msRight);
  EXPECT_EQ(merge.GetSpecs(dsOutput), "/right");
  // Back on msOutput the output keeps its last value, "/right", and later changes to left and
  // right no longer reach it.
  merge.SetMergeSide(msOutput);
  merge.SetSpecs(dsRight, "/right2");
  merge.SetSpecs(dsLeft, "/left2");
  EXPECT_EQ(merge.GetSpecs(dsOutput), "/right");

  // A compare keeps msOutput and never gets an output.
  TDirTestDirSession compare;
  compare.SetMergeSide(msLeft);
  compare.SetSpecs(dsLeft, "/left");
  EXPECT_EQ(compare.GetSpecs(dsOutput), "");
}

TEST_F(TDirSessionTest, TitlesAndVcsSpecsNeverMarkModified)
{
  TDirTestDirSession dir;
  // Titles and version-control specs are announced like any other property and leave the caption
  // to be rebuilt, yet only the spec set further down counts as a modification.
  dir.SetTitles(dsLeft, "Mine");
  dir.SetVcsSpecs(dsRight, "/vcs");
  EXPECT_FALSE(dir.Modified());
  EXPECT_TRUE(dir.CaptionPending());
  dir.SetSpecs(dsLeft, "/left");
  EXPECT_TRUE(dir.Modified());
}

TEST_F(TDirSessionTest, ExitCodeZeroReportedOnceThroughTheHook)
{
  {
    TDirTestDirSession dir;
    dir.SetExitCodeReceiver(42);
    // Several changes in one session must still lead to a single report for receiver 42.
    dir.SetSpecs(dsLeft, "/other");
    dir.SetTitles(dsLeft, "t");
    dir.SetSpecs(dsRight, "/other2");
  }
  {
    TDirTestDirSession dir;
    dir.SetExitCodeReceiver(DvProcessExitCodeReceiver);
  }
  EXPECT_THAT(DirTestExitCodes, testing::ElementsAre(std::pair<std::uint64_t, std::int32_t>(42, 0),
                                                     std::pair<std::uint64_t, std::int32_t>(DvProcessExitCodeReceiver, 0)));
  // Nobody waiting: nothing sent.
  { TDirTestDirSession dir; }
  EXPECT_EQ(DirTestExitCodes.size(), 2u);
}

TEST_F(TDirSessionTest, OpenFileSessionsDetachedLastFirstWhenTheFolderSessionGoes)
{
  // Held by pointer so that the folder session can be destroyed while the file sessions live on.
  auto dir = std::make_unique<TDirTestDirSession>();
  TDirTestFileSession file;
  TDirTestMergeFileSession merge;
  TDirTestEventLog fileLog, mergeLog;
  fileLog.Attach(file);
  mergeLog.Attach(merge);
  file.SetDir(dir.get());
  merge.SetDir(dir.get());
  ASSERT_EQ(dir->ChildCount(), 2);
  EXPECT_EQ(dir->Children(1), &merge);
  {
    // A file session that goes first leaves the list.
    TDirTestFileSession shortLived;
    shortLived.SetDir(dir.get());
    EXPECT_EQ(dir->ChildCount(), 3);
  }
  EXPECT_EQ(dir->ChildCount(), 2);

  dir.reset();
  EXPECT_EQ(file.Dir(), nullptr);
  EXPECT_EQ(merge.Dir(), nullptr);
  // Losing the folder session announces the spec of every side the kind has, two here and four for
  // the merge, but closes with a single PropsChanged per session.
  EXPECT_THAT(fileLog.PropChanges, testing::ElementsAre(TVtIntegerDynArray{TFileSession::ipSpecs + fsLeft},
                                                        TVtIntegerDynArray{TFileSession::ipSpecs + fsRight}));
  EXPECT_EQ(mergeLog.PropChanges.size(), 4u);
  EXPECT_EQ(fileLog.PropsChanges, 1);
  EXPECT_EQ(mergeLog.PropsChanges, 1);
}

TEST_F(TDirSessionTest, AnyNoEdit)
{
  TDirTestEntries entries;
  struct TCase {
    TDirSide Side;
    bool NoEdit;
    int Entry;  // 0 none, 1 writable, 2 read-only
    bool Result;
  };
  const TCase cases[] = {
      {dsCenter, true, 2, false},  // a side the class lacks
      {dsLeft, false, 1, false},
      {dsLeft, true, 1, true},
      {dsLeft, false, 0, true},
      {dsRight, false, 2, true},
  };
  for (const TCase& c : cases) {
    TDirTestDirSession dir;
    // A supported side counts as not editable when its flag is set, when it has no entry, or when
    // its entry is read-only. The center row sets both flag and read-only entry and still gives
    // false.
    dir.SetNoEdit(c.Side, c.NoEdit);
    if (c.Entry) dir.SetEntry(c.Side, entries.Entry("/x", c.Entry == 2));
    EXPECT_EQ(dir.GetAnyNoEdit(c.Side), c.Result) << c.Side << c.NoEdit << c.Entry;
  }
}

TEST_F(TDirSessionTest, EmptyAndTemporaryCountOnlySupportedSides)
{
  const std::string temp = VtGetTempPath();  // with a trailing "/"
  struct TCase {
    TDirStringArray Specs;
    bool Empty, Temp;
  };
  const TCase cases[] = {
      {{"", "", "", ""}, true, false},
      {{"", "", "/c", "/o"}, true, false},  // the center and output of a compare do not count
      {{"/home/x", "", "", ""}, false, false},
      {{"", temp + "x", "", ""}, false, true},
      {{"/home/x", temp.substr(0, temp.size() - 1) + "x/y", "", ""}, false, false},  // a sibling of the folder
  };
  for (const TCase& c : cases) {
    TDirTestDirSession dir;
    // Sets all four sides even on a two-sided compare, so the center and output really hold text
    // that the checks must ignore. The last row cuts the slash: a temp folder "/tmp/" gives
    // "/tmpx/y", which a plain prefix test without the slash would accept.
    for (int side = dsLeft; side <= dsOutput; ++side) dir.SetSpecs(static_cast<TDirSide>(side), c.Specs[side]);
    EXPECT_EQ(dir.GetIsEmpty(), c.Empty) << c.Specs[0] << "|" << c.Specs[1];
    EXPECT_EQ(dir.GetIsTemp(), c.Temp) << c.Specs[0] << "|" << c.Specs[1];
  }
}
