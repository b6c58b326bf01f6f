// File sessions: the changes pipeline, compare status and exit codes, merge
// sides, NoEdit, format detection, swapping and view-less runs, on real files
// in a temporary folder through the test file kind.
#include "DvFileSession.h"
#include "DvAppHooks.h"
#include "DvFileFormats.h"
#include "Dv/DvFileSessionTestSupport.h"
#include "Dv/DvJobsTestSupport.h"
#include "TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

// The exit codes the sessions reported, by receiver.
std::vector<std::pair<std::uint64_t, std::int32_t>> FileSessionReported;
void FileSessionRecordExitCode(std::uint64_t Receiver, std::int32_t Code) { FileSessionReported.emplace_back(Receiver, Code); }

// Counts a session's notices.
struct TFileSessionProbe {
  int FormatsUpdated = 0;
  int CompareInfoChanged = 0;
  std::vector<TFileSide> Cleared;
  void Formats(void*) { ++FormatsUpdated; }
  void Compare(void*) { ++CompareInfoChanged; }
  void ConCleared(void*, TFileSide Side) { Cleared.push_back(Side); }
};

}  // namespace

class TFileSessionTest : public TJobsTest {
protected:
  TFileSessionTest()
  {
    FileSessionReported.clear();
    DvSetExitCodeHook(&FileSessionRecordExitCode);
  }
  ~TFileSessionTest() override { DvSetExitCodeHook(nullptr); }

  TTestFolder Folder;
};

// The exit code of a comparison follows its result; failures and empty
// sides report 100, merges 101 until their output is saved.
TEST_F(TFileSessionTest, ExitCodesFollowTheComparison)
{
  WriteTestFile(Folder.File("a.txt"), "alpha\n");
  WriteTestFile(Folder.File("a2.txt"), "alpha\n");
  WriteTestFile(Folder.File("b.txt"), "beta\n");
  std::filesystem::create_symlink(Folder.File("a2.txt"), Folder.File("link.txt"));
  struct TCase {
    const char* Name;
    bool Merge;
    std::string Left, Right;
    TFileCompareStatus Status;
    std::int32_t ExitCode;
  };
  const TCase cases[] = {
      {"empty right spec", false, Folder.File("a.txt"), "", fcsUnknownMod, 100},
      {"different", false, Folder.File("a.txt"), Folder.File("b.txt"), fcsSigMod, 13},
      {"through a link", false, Folder.File("a.txt"), Folder.File("link.txt"), fcsNoMod, 2},
      {"failed load", false, Folder.File("a.txt"), Folder.File("missing.txt"), fcsUnknownMod, 100},
      {"merge", true, Folder.File("a.txt"), Folder.File("b.txt"), fcsSigMod, 101},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TFileTestSession> session =
        c.Merge ? std::make_unique<TFileTestMergeSession>() : std::make_unique<TFileTestSession>();
    EXPECT_EQ(session->ExitCode(), c.Merge ? 101 : 0);
    session->SetSpecs(fsLeft, c.Left);
    session->SetSpecs(fsRight, c.Right);
    ASSERT_TRUE(FileTestRun(*session));
    EXPECT_EQ(session->GetCompareStatus2(), c.Status);
    EXPECT_EQ(session->ExitCode(), c.ExitCode);
    // Reported once, when the session goes.
    session->SetExitCodeReceiver(7);
    session.reset();
    ASSERT_EQ(FileSessionReported.size(), 1u);
    EXPECT_EQ(FileSessionReported[0], std::make_pair(std::uint64_t(7), c.ExitCode));
    FileSessionReported.clear();
  }
}

// A comparison that fails after a success does not keep the old result.
TEST_F(TFileSessionTest, AFailedRunAfterASuccessReports100)
{
  WriteTestFile(Folder.File("a.txt"), "a");
  WriteTestFile(Folder.File("b.txt"), "b");
  TFileTestSession session;
  session.SetSpecs(fsLeft, Folder.File("a.txt"));
  session.SetSpecs(fsRight, Folder.File("b.txt"));
  ASSERT_TRUE(FileTestRun(session));
  EXPECT_EQ(session.ExitCode(), 13);
  session.Content(fsRight)->FailNext("disk on fire");
  session.ConReload(fsRight);
  ASSERT_TRUE(FileTestRun(session));
  EXPECT_EQ(session.Content(fsRight)->ErrorMsg(), "disk on fire");
  EXPECT_EQ(session.ExitCode(), 100);
}

// The merge side decides the output spec: the output follows the left spec
// while MergeSide is msLeft, and keeps its own with msOutput.
TEST_F(TFileSessionTest, TheOutputFollowsTheSideTheMergeWritesTo)
{
  TFileTestMergeSession merge;
  merge.SetSpecs(fsLeft, "/l");
  merge.SetSpecs(fsOutput, "/o");
  merge.SetMergeSide(msLeft);
  EXPECT_EQ(merge.GetSpecs(fsOutput), "/l");
  merge.SetSpecs(fsLeft, "/l2");
  EXPECT_EQ(merge.GetSpecs(fsOutput), "/l2");
  merge.SetSpecs(fsRight, "/r");
  EXPECT_EQ(merge.GetSpecs(fsOutput), "/l2");
  merge.SetMergeSide(msOutput);
  merge.SetSpecs(fsLeft, "/l3");
  EXPECT_EQ(merge.GetSpecs(fsOutput), "/l2");
  EXPECT_EQ(merge.GetAutoShortNameEx(), "l2");
}

// NoEdit drops unsaved edits (the side reloads); without edits it is only a flag.
TEST_F(TFileSessionTest, NoEditReloadsOnlyASideWithUnsavedChanges)
{
  WriteTestFile(Folder.File("a.txt"), "a");
  TFileTestSession session;
  session.SetSpecs(fsLeft, Folder.File("a.txt"));
  session.SetSpecs(fsRight, Folder.File("a.txt"));
  ASSERT_TRUE(FileTestRun(session));
  TFileTestContent& left = *session.Content(fsLeft);
  EXPECT_TRUE(session.GetEditAllowed(fsLeft));

  session.SetNoEdit(fsLeft, true);
  EXPECT_FALSE(left.GetHasNeeds());
  EXPECT_FALSE(session.GetEditAllowed(fsLeft));
  ASSERT_TRUE(FileTestRun(session));
  EXPECT_EQ(left.Reads(), 1);

  left.NeedsSaveFlag = true;
  EXPECT_TRUE(session.GetNeedsSave());
  session.SetNoEdit(fsLeft, false);
  EXPECT_TRUE(left.GetNeeds(0));
  left.NeedsSaveFlag = false;
  ASSERT_TRUE(FileTestRun(session));
  EXPECT_EQ(left.Reads(), 2);
  EXPECT_TRUE(session.GetEditAllowed(fsLeft));
}

// Formats are detected again only when a side's format asks for it.
TEST_F(TFileSessionTest, FormatsAreDetectedOnlyWhenFlagged)
{
  WriteTestFile(Folder.File("a.txt"), "a");
  TFileTestSession session;
  TFileSessionProbe probe;
  session.OnFormatsUpdated = VtMethod<&TFileSessionProbe::Formats>(&probe);
  session.SetSpecs(fsLeft, Folder.File("a.txt"));
  session.SetSpecs(fsRight, Folder.File("a.txt"));
  ASSERT_NE(session.GetFormats(fsLeft), nullptr);
  EXPECT_FALSE(session.GetFormats(fsLeft)->ReDetect());
  ASSERT_TRUE(FileTestRun(session));
  EXPECT_EQ(probe.FormatsUpdated, 0);

  // An automatic format that is reopened asks for detection.
  session.FormatOpen(fsLeft, true, "");
  session.GetFormats(fsLeft)->Reopen();
  ASSERT_TRUE(session.GetFormats(fsLeft)->ReDetect());
  ASSERT_TRUE(FileTestRun(session));
  EXPECT_EQ(probe.FormatsUpdated, 1);
  EXPECT_FALSE(session.GetFormats(fsLeft)->ReDetect());
  ASSERT_TRUE(FileTestRun(session));
  EXPECT_EQ(probe.FormatsUpdated, 1);
}

// With unimportant differences ignored, a result of only unimportant
// differences shows as same, and the byte check leaves it alone.
TEST_F(TFileSessionTest, IgnoredUnimportantDifferencesShowAsSame)
{
  TFileTestSession session;
  session.SetSpecs(fsLeft, "/l");
  session.SetSpecs(fsRight, "/r");
  session.SetCompareStatus2(fcsInsigMod);
  EXPECT_EQ(session.GetCompareStatus(false), fcsInsigMod);
  EXPECT_EQ(session.GetCompareStatus(true), fcsNoMod);
  EXPECT_FALSE(session.GetHasIgnored());
  session.State().SetInsigIgnored(true);
  EXPECT_TRUE(session.GetHasIgnored());
  EXPECT_EQ(session.GetCompareStatus2(), fcsNoMod);
  session.ProcessCompareInfo(nullptr);
  EXPECT_EQ(session.GetCompareStatus(false), fcsInsigMod);
  session.CompareInfoChanged();
  EXPECT_EQ(session.ExitCode(), 2);
}

// A three-way result is the worst of its pairs; an unused center leaves the
// pair's slot alone.
TEST_F(TFileSessionTest, ThreeWayStatusIsTheWorstPair)
{
  TFileTestMergeSession merge;
  merge.SetCompareStatus(fsCenter, fcsNoMod);
  merge.SetCompareStatus(fsLeft, fcsSigMod);
  EXPECT_EQ(merge.GetCompareStatus2(), fcsNoMod);
  merge.SetSpecs(fsCenter, "/c");
  EXPECT_EQ(merge.GetCompareStatus2(), fcsSigMod);
}

// Swapping exchanges the sides' contents and their status slots.
TEST_F(TFileSessionTest, SwapExchangesTheSides)
{
  WriteTestFile(Folder.File("a.txt"), "a");
  WriteTestFile(Folder.File("b.txt"), "b");
  TFileTestSession session;
  session.SetSpecs(fsLeft, Folder.File("a.txt"));
  session.SetSpecs(fsRight, Folder.File("b.txt"));
  session.SetTitles(fsLeft, "Mine");
  ASSERT_TRUE(FileTestRun(session));
  session.GetCompareInfo()[false].Status[fsLeft] = fcsBinaryMod;
  session.Swap();
  EXPECT_EQ(session.GetSpecs(fsLeft), Folder.File("b.txt"));
  EXPECT_EQ(session.GetSpecs(fsRight), Folder.File("a.txt"));
  EXPECT_EQ(session.GetShortSpecs(fsRight), "Mine");
  EXPECT_EQ(session.Content(fsLeft)->GetSide(), fsLeft);
  EXPECT_EQ(session.GetCompareInfo()[false].Status[fsRight], fcsBinaryMod);
  EXPECT_EQ(session.GetAutoShortNameEx(), "b.txt <--> Mine");
}

// A view-less run does all work in the calling thread; an information-only
// run fails with the load error's message instead of keeping it.
TEST_F(TFileSessionTest, GenerateRunsEverythingAtOnce)
{
  WriteTestFile(Folder.File("a.txt"), "a");
  TJobContext* context = NewContext();
  TFileTestSession session;
  session.SetSpecs(fsLeft, Folder.File("a.txt"));
  session.SetSpecs(fsRight, Folder.File("a.txt"));
  std::string error;
  EXPECT_TRUE(session.Generate(context, genCompareFull, error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(session.Compares(), 1);
  EXPECT_EQ(session.GetCompareStatus2(), fcsNoMod);
  EXPECT_FALSE(session.Disabled());

  TFileTestSession missing;
  missing.SetSpecs(fsLeft, Folder.File("a.txt"));
  missing.SetSpecs(fsRight, Folder.File("gone.txt"));
  EXPECT_FALSE(missing.Generate(NewContext(), genCompareInfo, error));
  EXPECT_EQ(error, "File Not Found (" + Folder.File("gone.txt") + ")");
  EXPECT_EQ(missing.GenerateLevel(), genCompareFull);
  EXPECT_FALSE(missing.Disabled());
}

// The display filter of a comparison drops the merge-only conditions; a
// merge state keeps them; swapping exchanges left and right.
TEST_F(TFileSessionTest, DisplayFiltersFollowTheKind)
{
  TFileTestSession compare;
  TFileTestMergeSession merge;
  const TFileShowConditions all{showNoMod, showSameMod, showLeftMod, showRightMod, showDiffMod, showConflict};
  compare.GetState().SetDisplayFilter(all);
  merge.GetState().SetDisplayFilter(all);
  EXPECT_EQ(compare.GetState().DisplayFilter(), (TFileShowConditions{showNoMod, showLeftMod, showRightMod, showDiffMod}));
  EXPECT_EQ(merge.GetState().DisplayFilter(), all);
  compare.GetState().SetDisplayFilter({showLeftMod});
  compare.GetState().Swap();
  EXPECT_EQ(compare.GetState().DisplayFilter(), TFileShowConditions{showRightMod});
}
