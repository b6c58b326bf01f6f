// File sessions: the changes pipeline, compare status and exit codes, merge
// sides, NoEdit, format detection, swapping and view-less runs, on real files
// in a temporary folder through the test file kind.
#include "DvFileSession.h"
#include "DvAppHooks.h"
#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "Dv/DvFormatTestSupport.h"
#include "Dv/DvDirSessionTestSupport.h"
#include "Dv/DvFileSessionTestSupport.h"
#include "Dv/DvJobsTestSupport.h"
#include "TestFiles.h"
#include "Vfs/VfsTestStreamResource.h"
#include "VfsFileCache.h"
#include "VfsManagerImpl.h"
#include "VtFileAPI.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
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

  TFileTestFormatStore Formats;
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
      {"byte-identical", false, Folder.File("a.txt"), Folder.File("a2.txt"), fcsBinaryNoMod, 1},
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
    // The file system hands the link's target, marked as reached through it.
    if (c.Right == Folder.File("link.txt")) {
      ASSERT_NE(session->GetEntry(fsRight), nullptr);
      EXPECT_TRUE(static_cast<IVfsEntryEx*>(session->GetEntry(fsRight))->IsLinkTarget());
    }
    // Reported once, when the session goes.
    session->SetExitCodeReceiver(7);
    session.reset();
    ASSERT_EQ(FileSessionReported.size(), 1u);
    EXPECT_EQ(FileSessionReported[0], std::make_pair(std::uint64_t(7), c.ExitCode));
    FileSessionReported.clear();
  }
}

// A session destroyed while its sides load reports what a cancelled run
// means for its kind, and no completion reaches the kind's part, already gone.
TEST_F(TFileSessionTest, DestroyedWhileLoadingReportsACancelledRun)
{
  const std::string fifo = Folder.File("silent");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  WriteTestFile(Folder.File("b.txt"), "b");
  for (const bool merge : {false, true}) {
    SCOPED_TRACE(merge ? "merge" : "compare");
    std::unique_ptr<TFileTestSession> session =
        merge ? std::make_unique<TFileTestMergeSession>() : std::make_unique<TFileTestSession>();
    session->CancelOnDestroy = false;
    session->SetSpecs(fsLeft, fifo);
    session->SetSpecs(fsRight, Folder.File("b.txt"));
    session->ProcessChanges();
    RunFor(100);
    ASSERT_EQ(session->JobStatus(), jcsRunning);
    session->SetExitCodeReceiver(3);
    session.reset();
    ASSERT_EQ(FileSessionReported.size(), 1u);
    EXPECT_EQ(FileSessionReported[0].second, merge ? 101 : 100);
    FileSessionReported.clear();
  }
}

// A session that goes before it ever compared has no result to report: a
// comparison 100, not the 0 of success; a merge still 101.
TEST_F(TFileSessionTest, GoneBeforeItComparedReportsNoResult)
{
  for (const bool merge : {false, true}) {
    SCOPED_TRACE(merge ? "merge" : "compare");
    std::unique_ptr<TFileTestSession> session =
        merge ? std::make_unique<TFileTestMergeSession>() : std::make_unique<TFileTestSession>();
    session->SetSpecs(fsLeft, Folder.File("a.txt"));
    session->SetSpecs(fsRight, Folder.File("b.txt"));
    session->SetExitCodeReceiver(4);
    session.reset();
    ASSERT_EQ(FileSessionReported.size(), 1u);
    EXPECT_EQ(FileSessionReported[0], std::make_pair(std::uint64_t(4), merge ? 101 : 100));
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
  EXPECT_EQ(session.GetCompareStatus2(), fcsBinaryNoMod);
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

// Opened from a folder session, a comparison reports its exit code only
// when it leaves it; whether it may show a pair's differences depends on
// the two kinds.
TEST_F(TFileSessionTest, TheFolderSessionLinkDefersTheExitCode)
{
  TDirTestDirSession dir;
  TDirTestDirMergeSession dirMerge;
  TFileTestSession session;
  TFileTestMergeSession merge;
  EXPECT_FALSE(session.GetCanDiffFile());
  session.SetExitCodeReceiver(5);
  session.SetExitCode(13);
  session.SetDir(&dir);
  EXPECT_TRUE(FileSessionReported.empty());
  EXPECT_EQ(dir.ChildCount(), 1);
  EXPECT_TRUE(session.GetCanDiffFile());
  session.SetDir(nullptr);
  EXPECT_EQ(dir.ChildCount(), 0);
  EXPECT_EQ(FileSessionReported, (std::vector<std::pair<std::uint64_t, std::int32_t>>{{5, 13}}));
  // Reported once.
  session.SetDir(nullptr);
  EXPECT_EQ(FileSessionReported.size(), 1u);

  merge.SetDir(&dir);
  EXPECT_FALSE(merge.GetCanDiffFile());
  merge.SetDir(&dirMerge);
  EXPECT_TRUE(merge.GetCanDiffFile());
  merge.SetDir(nullptr);
}

// Short names: the title first, then the version-control spec, the spec, a
// registry marker; temporary specs make a temporary session.
TEST_F(TFileSessionTest, ShortSpecsAndTemporarySides)
{
  TFileTestSession session;
  session.SetSpecs(fsLeft, "/data/left.txt");
  EXPECT_EQ(session.GetShortSpecs(fsLeft), "left.txt");
  session.SetVcsSpecs(fsLeft, "/repo/trunk/left.txt");
  EXPECT_EQ(session.GetShortSpecs(fsLeft), "left.txt");
  EXPECT_EQ(session.GetSpecArray(true)[fsLeft], "/repo/trunk/left.txt");
  EXPECT_EQ(session.GetSpecArray(false)[fsLeft], "/data/left.txt");
  session.SetTitles(fsLeft, "Theirs");
  EXPECT_EQ(session.GetShortSpecs(fsLeft), "Theirs");
  session.SetSpecs(fsRight, "reg:\\\\HKEY_CURRENT_USER\\Software");
  EXPECT_EQ(session.GetShortSpecs(fsRight), "<registry>");
  EXPECT_EQ(session.GetAutoShortNameEx(), "Theirs <--> <registry>");
  // A new spec clears the title and version-control spec.
  session.SetSpecs(fsLeft, "/data/other.txt");
  EXPECT_EQ(session.GetTitles(fsLeft), "");
  EXPECT_EQ(session.GetVcsSpecs(fsLeft), "");
  EXPECT_FALSE(session.GetIsTemp());
  EXPECT_FALSE(session.GetIsEmpty());

  session.SetSpecs(fsRight, VtGetTempPath() + "/dv-temp-copy.txt");
  EXPECT_TRUE(session.GetIsTemp());
  session.SetSpecs(fsRight, "stdin://");
  EXPECT_FALSE(session.GetIsTemp());
  session.SetSpecs(fsLeft, "");
  session.SetSpecs(fsRight, "");
  EXPECT_TRUE(session.GetIsEmpty());
}

namespace {

// A patch kind: only its left side takes a spec.
class TFileTestPatchSession : public TVtPersistentOf<TFileTestPatchSession, TFileSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TFileTestPatchSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

constinit const TSessionClassRec TFileTestPatchSession::ClassRec{
    VtClassRecInit<TFileTestPatchSession>("TFileTestPatchSession"),
    TSessionClassInfo()
        .SetTitleEn("Test Patch")
        .SetStateClass(&TFileSessionState::ClassRec)
        .SetFileSides({fsLeft, fsRight})
        .SetVerb(verbPatch)};

// Records the sides whose loaded notice arrived.
struct TFileSessionLoadProbe {
  std::vector<TFileSide> Loaded;
  void ConLoaded(void*, TFileSide Side) { Loaded.push_back(Side); }
};

}  // namespace

// In a patch session a spec given for the right side is stored as empty.
TEST_F(TFileSessionTest, APatchSessionTakesNoRightSpec)
{
  TFileTestPatchSession patch;
  patch.SetSpecs(fsLeft, "/changes.diff");
  patch.SetSpecs(fsRight, "/target.txt");
  EXPECT_EQ(patch.GetSpecs(fsLeft), "/changes.diff");
  EXPECT_EQ(patch.GetSpecs(fsRight), "");
}

// Loaded notices wait while the edit stack is busy and arrive with the next
// completed edit.
TEST_F(TFileSessionTest, LoadedNoticesWaitForTheEditStack)
{
  WriteTestFile(Folder.File("a.txt"), "a");
  TFileTestSession session;
  TFileSessionLoadProbe probe;
  session.OnConLoaded = VtMethod<&TFileSessionLoadProbe::ConLoaded>(&probe);
  session.SetSpecs(fsLeft, Folder.File("a.txt"));
  session.SetSpecs(fsRight, Folder.File("a.txt"));
  ASSERT_TRUE(FileTestRun(session));
  EXPECT_THAT(probe.Loaded, testing::UnorderedElementsAre(fsLeft, fsRight));
  probe.Loaded.clear();

  session.EditStack().SetEditing(true);
  session.Content(fsLeft)->SetLoadedPending();
  session.CheckEvents();
  EXPECT_TRUE(probe.Loaded.empty());
  EXPECT_TRUE(session.Content(fsLeft)->LoadedPending());
  session.EditStack().SetEditing(false);
  session.EditStack().Completed();
  EXPECT_THAT(probe.Loaded, testing::ElementsAre(fsLeft));
  EXPECT_FALSE(session.Content(fsLeft)->LoadedPending());
}

// Detected format names: the first format of the session's class whose
// masks match a side's spec; empty sides take the first name found, and a
// merge uses the first name on every side.
TEST_F(TFileSessionTest, DetectedFormatNamesFollowTheMasks)
{
  TFileFormatManager& formats = FileFormatManager();
  for (const auto& [name, mask] : {std::pair<std::string, std::string>{"Sources", "*.cpp"}, {"Docs", "*.txt"}}) {
    const int index = formats.IndexOf(TTextFormat::ClassRec.ClassName, name, true);
    formats.SetMask(index, mask);
  }
  struct TCase {
    bool Merge;
    TFileStringArray Specs;
    TFileStringArray Names;
  };
  const TCase cases[] = {
      {false, {"/a.cpp", "/b.txt", "", ""}, {"Sources", "Docs", "Sources", "Sources"}},
      {false, {"", "/b.txt", "", ""}, {"Docs", "Docs", "Docs", "Docs"}},
      {false, {"/x.zzz", "/y.zzz", "", ""}, {"", "", "", ""}},
      {true, {"/a.cpp", "/b.txt", "/c.txt", "/o.txt"}, {"Sources", "Sources", "Sources", "Sources"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Specs[0] + " " + c.Specs[1]);
    std::unique_ptr<TFileTestSession> session =
        c.Merge ? std::make_unique<TFileTestMergeSession>() : std::make_unique<TFileTestSession>();
    EXPECT_EQ(session->GetDetectedFormatNameArray(c.Specs), c.Names);
  }

  // A flagged automatic format opens what was detected for its side.
  TFileTestSession session;
  session.SetSpecs(fsLeft, "/a.cpp");
  session.SetSpecs(fsRight, "/b.txt");
  session.FormatOpen(fsLeft, true, "");
  session.FormatOpen(fsRight, true, "");
  session.GetFormats(fsLeft)->Reopen();
  session.UpdateFormats();
  EXPECT_EQ(session.GetFormats(fsLeft)->Name(), "Sources");
  EXPECT_NE(session.GetFormats(fsRight)->Name(), "Docs");
}

// Editing is forced off for a side on a read-only store, for a side that
// failed to load, after a cancelled or failed run, and for sides the kind
// does not edit.
TEST_F(TFileSessionTest, EditingIsForcedOffWhereItCannotBeSaved)
{
  TTestFolder remote;
  WriteTestFile(remote.File("a.txt"), "a");
  WriteTestFile(Folder.File("a.txt"), "a");
  TTestStreamStore store(remote.Path());
  store.Resource->SetFeature(vrfReadOnly, true);
  const IVfsEntryExRef readOnly = store.Find("a.txt");
  ASSERT_TRUE(readOnly);
  TFileTestSession session;
  EXPECT_TRUE(session.GetForcedNoEdit(fsLeft));  // no run yet
  session.SetSpecs(fsLeft, Folder.File("a.txt"));
  session.SetEntry(fsRight, readOnly.get());
  ASSERT_TRUE(FileTestRun(session));
  ASSERT_EQ(session.GetAllJobStatus(), jcsSuccess);
  EXPECT_FALSE(session.GetForcedNoEdit(fsLeft));
  EXPECT_TRUE(session.GetForcedNoEdit(fsRight));
  EXPECT_TRUE(session.GetEditAllowed(fsLeft));
  EXPECT_FALSE(session.GetEditAllowed(fsRight));
  EXPECT_TRUE(session.GetForcedNoEdit(fsCenter));
  EXPECT_FALSE(session.SupportsEditing(fsCenter));

  TFileTestMergeSession merge;
  EXPECT_TRUE(merge.SupportsEditing(fsOutput));
  EXPECT_FALSE(merge.SupportsEditing(fsLeft));
  EXPECT_TRUE(merge.SupportsEditStack());
  session.CancelAndWaitFor();
  VfsManager()->FileCache().InvalidateCache();
}

// Three-way: each side that is the same as the center and byte-identical to
// it becomes binary same; the session's result is the worst pair.
TEST_F(TFileSessionTest, ThreeWayByteIdentityIsCheckedAgainstTheCenter)
{
  WriteTestFile(Folder.File("base.txt"), "base\n");
  WriteTestFile(Folder.File("mine.txt"), "base\n");
  WriteTestFile(Folder.File("theirs.txt"), "changed\n");
  TFileTestMergeSession merge;
  merge.SetSpecs(fsCenter, Folder.File("base.txt"));
  merge.SetSpecs(fsLeft, Folder.File("mine.txt"));
  merge.SetSpecs(fsRight, Folder.File("theirs.txt"));
  merge.SetSpecs(fsOutput, Folder.File("out.txt"));
  ASSERT_TRUE(FileTestRun(merge));
  EXPECT_EQ(merge.GetCompareInfo()[false].Status[fsLeft], fcsBinaryNoMod);
  EXPECT_EQ(merge.GetCompareInfo()[false].Status[fsRight], fcsSigMod);
  EXPECT_EQ(merge.GetCompareStatus2(), fcsSigMod);
  EXPECT_EQ(merge.ExitCode(), 101);
}

// A merge without a view answers its conflicts, or the cause it met.
TEST_F(TFileSessionTest, GenerateMergeOutputAnswersTheConflictsOrTheCause)
{
  WriteTestFile(Folder.File("l.txt"), "left");
  WriteTestFile(Folder.File("r.txt"), "right");
  WriteTestFile(Folder.File("c.txt"), "center");
  TFileSessionData data;
  data.Specs = {Folder.File("l.txt"), Folder.File("r.txt"), Folder.File("c.txt"), Folder.File("out.txt")};
  const TFileMergeOutcome merged = GenerateMergeOutput(data, false, true);
  EXPECT_FALSE(merged.Failed()) << merged.Error;
  EXPECT_GE(merged.Conflicts, 0);
  EXPECT_EQ(data.SessionClass, &TFileTestMergeSession::ClassRec);
  EXPECT_TRUE(data.Merge);

  // The side that did not load is named.
  data = {};
  data.Specs = {Folder.File("missing.txt"), Folder.File("r.txt"), Folder.File("c.txt"), Folder.File("out.txt")};
  EXPECT_EQ(GenerateMergeOutput(data, false, false).Error,
            "Left Side: \"" + Folder.File("missing.txt") + "\" was not found.");
}

TEST_F(TFileSessionTest, GenerateMergeOutputWithoutAFileKindFailsClearly)
{
  // The user's format of these files names a kind that is no file kind.
  WriteTestFile(Folder.File("l.txt"), "abc");
  WriteTestFile(Folder.File("r.txt"), "abcd");
  TFileSessionData data;
  data.Specs = {Folder.File("l.txt"), Folder.File("r.txt")};
  data.SessionClass = &TDirTestDirSession::ClassRec;
  EXPECT_EQ(GenerateMergeOutput(data, false, false).Error, VtLoadResString(SQuickCompareNoSessionClass));
}
