// The folder build job on real trees: recursive builds in tree order, the
// one-level reach of boDontRecurseTopOrphans, changes reported between a
// listing and the installation, recursive links, unreadable folders, and
// the counts a build leaves on its ancestors.
#include "DirBuildJob.h"
#include "DirJobs.h"
#include "DirLoadTestSupport.h"
#include "DirPeerLists.h"
#include "DirTreeWork.h"
#include "VfsLocalResourceImpl.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class TDirBuildJobTest : public TDirLoadTest {};

// Each folder's whole subtree is installed before its next sibling, though
// the listings of later siblings may end first; every folder is built and
// every count equals a recount.
TEST_F(TDirBuildJobTest, SubtreesFinishBeforeLaterSiblings)
{
  for (const char* side : {"L", "R"})
    for (const char* rel : {"a/a1/x/f", "a/a1/y", "a/a2/f", "b/b1/f", "b/b2/b21/f", "c/f", "d/f"})
      MakeFile(std::string(side) + "/" + rel, std::string(rel));
  MakeFile("R/b/b1/g", "only right");
  Load<TDirBuildTestSession>({{"L", "R"}});
  const std::vector<std::string> expected = {".", "a",    "a/a1", "a/a1/x",   "a/a2", "b",
                                             "b/b1", "b/b2", "b/b2/b21", "c",    "d"};
  EXPECT_EQ(BuildTree().Built, expected);
  EXPECT_EQ(+Tree().Work().GetJobStatus(), +jcsSuccess);
  ExpectCountsRecount();
  // The file, its folder and that folder's folder.
  EXPECT_EQ(Tree().GetStatusCounts(Tree().Root(), dcsRightAdded), 3);
  EXPECT_TRUE(Tree().Work().JobState().BuildJobs.empty());
  EXPECT_EQ(Tree().GetPendingJobCount(Find("b")), 0);
}

// One-sided child folders of the started row stay unbuilt; the jobs made for
// its other children build their one-sided subfolders. Without the option
// every one-sided folder is built.
TEST_F(TDirBuildJobTest, DontRecurseTopOrphansActsOneLevelDeep)
{
  MakeFile("L/only/deep/f", "1");
  MakeFile("L/both/only2/f", "1");
  MakeFile("R/both/g", "1");
  MakeDir("R/ronly/sub");
  struct TCase {
    bool TopOrphans;
    std::vector<std::string> Built;
  };
  const std::vector<TCase> cases = {
      {false, {".", "both", "both/only2"}},
      {true, {".", "both", "both/only2", "only", "only/deep", "ronly", "ronly/sub"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.TopOrphans);
    Session.reset();
    Load<TDirBuildTestSession>({{"L", "R"}}, [&](TDirSession& S) {
      S.GetRules().SetBools(TDirRules::ipAutoBuildTopOrphans, c.TopOrphans);
    });
    EXPECT_EQ(BuildTree().Built, c.Built);
    EXPECT_EQ(Tree().GetFlag(Find("only"), dirFlagBuilt), c.TopOrphans);
    ExpectCountsRecount();
  }
}

// A child added after the side's listing ended is kept by the job and
// replayed through the tree once the rows are installed; an addition
// reported before the listing ended is left to the listing.
TEST_F(TDirBuildJobTest, ChangesAfterTheListingAreKeptForTheReplay)
{
  MakeFile("L/sub/a", "1");
  MakeFile("R/sub/a", "1");
  Load<TDirCompareSession>({{"L", "R"}}, [](TDirSession& S) { S.GetRules().SetBools(TDirRules::ipAutoBuild, false); });
  PVtNode sub = Find("sub");
  ASSERT_NE(sub, nullptr);
  ASSERT_FALSE(Tree().GetFlag(sub, dirFlagBuilt));

  // The build's installing waits behind a job of the build group.
  TJobContext* context = Tree().Work().GetBkgndContext(dctxBuild);
  // Shared with the job: a test that stops early leaves it a live gate.
  const auto gate = std::make_shared<TTestGate>();
  auto* blocker = context->MakeJob<TTestJob>([gate](TTestJob&) { gate->Wait(); });
  blocker->SetThreadGroup(context->GetThreadGroup("TDirBuildFolderJob"));
  blocker->Run();
  TDirBuildFolderJob* job = Tree().Work().BuildFolder(context, sub, {}, {dsLeft, dsRight});
  EXPECT_EQ(Tree().Work().GetBuildJob(sub), nullptr) << "registered in Init";
  ASSERT_TRUE(RunUntil([&] { return job->EnumJob(dsLeft) && job->EnumJob(dsLeft)->IsCompleted(); }));
  EXPECT_EQ(Tree().Work().GetBuildJob(sub), job);
  EXPECT_EQ(Tree().GetPendingJobCount(sub), 1);

  // Another process adds a file: the watch reports it to the job.
  MakeFile("L/sub/new", "2");
  ASSERT_TRUE(RunUntil([&] { return !job->PendingChanges().empty(); }));
  ASSERT_EQ(job->PendingChanges().size(), 1u);
  const IVfsEntryRef added = job->PendingChanges()[0].Entry;
  EXPECT_EQ(added->Name(), "new");
  EXPECT_EQ(job->PendingChanges()[0].Side, dsLeft);
  job->ChildEntryChanged(added.get(), dsLeft, ectChangeContent);  // not a child addition or removal
  job->ChildEntryChanged(added.get(), dsCenter, ectAdded);        // no listing on that side
  EXPECT_EQ(job->PendingChanges().size(), 1u);

  gate->Open();
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(Tree().GetFlag(sub, dirFlagBuilt));
  EXPECT_EQ(Tree().GetPendingJobCount(sub), 0);
  PVtNode row = Find("sub/new");
  ASSERT_NE(row, nullptr) << "replayed once the rows exist";
  EXPECT_EQ(+Tree().GetStatus(row), +dcsLeftAdded);
  EXPECT_EQ(TVtMapTree::ChildCount(sub), 2);
  ExpectCountsRecount();
  EXPECT_EQ(Tree().Work().GetBuildJob(sub), nullptr);
}

// Files created while many listings run side by side, some just after their
// folder was read: each folder is watched before it is read, so every new
// file is either listed or reported, and all of them get rows.
TEST_F(TDirBuildJobTest, FilesCreatedWhileListingsRunAllGetRows)
{
  constexpr int folders = 40;
  for (int i = 0; i < folders; ++i)
    for (const char* side : {"L", "R"})
      for (int k = 0; k < 10; ++k) MakeFile(std::string(side) + "/d" + std::to_string(i) + "/f" + std::to_string(k), "x");
  std::vector<std::string> created;
  for (int i = 0; i < folders; ++i) created.push_back("d" + std::to_string(i) + "/late");
  for (int i = 0; i < folders; ++i) created.push_back("d" + std::to_string(i) + "/busy");
  // Right after a left folder was read, a file appears in it.
  const std::string left = Folder.File("L") + "/";
  VfsSetLocalListedHook([left](const std::string& AFolder) {
    const std::string path = AFolder + "/";
    if (path.starts_with(left) && path.size() > left.size() && !std::filesystem::exists(path + "late"))
      std::ofstream(path + "late") << "late";
  });
  // Meanwhile another thread adds one file to every folder.
  std::atomic<bool> started{false};
  std::thread writer([&] {
    started = true;
    for (int i = 0; i < folders; ++i) {
      std::ofstream(left + created[folders + i]) << "busy";
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  while (!started) std::this_thread::yield();
  Load<TDirCompareSession>({{"L", "R"}});
  writer.join();
  VfsSetLocalListedHook(nullptr);
  const auto missing = [&] {
    std::vector<std::string> result;
    for (const std::string& rel : created)
      if (!Find(rel)) result.push_back(rel);
    return result;
  };
  EXPECT_TRUE(RunUntil([&] { return missing().empty() && Tree().Work().GetIsBkgndIdle(); }))
      << "missing " << testing::PrintToString(missing());
  ASSERT_TRUE(WaitIdle());
  for (const std::string& rel : created)
    if (PVtNode row = Find(rel)) {
      EXPECT_EQ(+Tree().GetStatus(row), +dcsLeftAdded) << rel;
    }
  ExpectCountsRecount();
}

// A link back to a folder above it, followed: the row gets its open error,
// the log says which link was skipped, and the rest of the tree builds.
TEST_F(TDirBuildJobTest, RecursiveLinkIsSkipped)
{
  MakeFile("L/sub/f", "1");
  MakeFile("R/sub/f", "1");
  MakeLink("L/sub/loop", "..");
  MakeLink("R/sub/loop", "..");
  Load<TDirCompareSession>({{"L", "R"}}, [](TDirSession& S) { S.GetRules().SetBools(TDirRules::ipFollowSymLinks, true); });
  PVtNode loop = Find("sub/loop");
  ASSERT_NE(loop, nullptr);
  EXPECT_TRUE(Tree().GetOpenError(loop, dsLeft));
  EXPECT_TRUE(Tree().GetOpenError(loop, dsRight));
  EXPECT_FALSE(Tree().GetFlag(loop, dirFlagBuilt));
  EXPECT_TRUE(Tree().GetFlag(Find("sub"), dirFlagBuilt));
  const IVfsEntryRef link = Resolve("L/sub/loop");
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(Logged("Skipping " + Tree().GetEntry(loop, dsLeft)->Spec() + ": Recursive symlink"));
  ExpectCountsRecount();
}

// A subfolder the user cannot read, at the top and deeper (where a recursive
// build lists it ahead of its build job): its row has the open error on that
// side, is left unbuilt, the error is logged once and the run ends jcsError;
// the rest of the tree is built.
TEST_F(TDirBuildJobTest, UnreadableSubfolderGivesItsOpenError)
{
  // Trees of their own for each case: the stores keep what they listed.
  for (const auto& [left, right, parent] : {std::array<std::string, 3>{"L", "R", ""}, {"L2", "R2", "a/b/"}}) {
    SCOPED_TRACE(parent);
    Session.reset();
    const std::string locked = parent + "locked";
    MakeFile(left + "/" + locked + "/f", "1");
    MakeFile(right + "/" + locked + "/f", "1");
    MakeFile(left + "/" + parent + "open/f", "1");
    MakeFile(right + "/" + parent + "open/f", "2");
    ASSERT_EQ(::chmod(Folder.File(left + "/" + locked).c_str(), 0), 0);
    // The test folders are the process's own; nobody passes through them.
    const std::filesystem::path folder = std::filesystem::path(Folder.Path()).parent_path();
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.parent_path().c_str(), 0755), 0);
    const bool root = ::geteuid() == 0;
    // Root reads anything: the load runs as user nobody.
    if (root) {
      ASSERT_EQ(::seteuid(65534), 0);
    }
    Load<TDirCompareSession>({{left, right}});
    if (root) {
      ASSERT_EQ(::seteuid(0), 0);
    }
    ::chmod(Folder.File(left + "/" + locked).c_str(), 0755);
    PVtNode row = Find(locked);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(Tree().GetOpenError(row, dsLeft));
    EXPECT_FALSE(Tree().GetOpenError(row, dsRight));
    EXPECT_FALSE(Tree().GetFlag(row, dirFlagBuilt));
    EXPECT_TRUE(Tree().GetFlag(Find(parent + "open"), dirFlagBuilt));
    EXPECT_EQ(+Tree().Work().GetJobStatus(), +jcsError);
    const std::string spec = Tree().GetEntry(row, dsLeft)->LogSpec();
    int logged = 0;
    for (const std::string& text : LogTexts()) logged += text.find("Unable to load " + spec + ":") != std::string::npos;
    EXPECT_EQ(logged, 1) << testing::PrintToString(LogTexts());
    EXPECT_TRUE(Logged("Cannot list " + spec));
    ExpectCountsRecount();
  }
}

// Batches of content comparisons recompute their folders' ancestors once:
// the statuses and counts they leave on every folder are those a row by row
// recomputation of the whole tree gives, for files the same, different, in
// size or bytes, and one-sided, at several depths.
TEST_F(TDirBuildJobTest, BatchResultsLeaveTheStatusesOfARecount)
{
  for (const char* side : {"L", "R"})
    for (const char* rel : {"a/same", "a/b/same", "a/b/c/same", "d/same", "d/e/same"})
      MakeFile(std::string(side) + "/" + rel, "same bytes");
  MakeFile("L/a/b/bytes", "left");
  MakeFile("R/a/b/bytes", "rite");
  MakeFile("L/a/b/c/size", "short");
  MakeFile("R/a/b/c/size", "longer");
  MakeFile("L/d/e/only", "left only");
  Load<TDirCompareSession>({{"L", "R"}}, [](TDirSession& S) { DirSetPeerRules(S.GetRules(), TDirPeerMode::Binary); });
  EXPECT_EQ(+Tree().GetStatus(Find("a/b/bytes")), +dcsConflict);
  std::vector<std::pair<std::string, TDirCompareStatusSet>> sets;
  for (const std::string& rel : Paths())
    if (PVtNode row = Find(rel); Tree().GetIsFolder(row)) sets.emplace_back(rel, Tree().GetCurrentStatusSet(row));
  ExpectCountsRecount();
  Tree().UpdateTreeCompareStatus(nullptr);
  for (const auto& [rel, set] : sets) {
    EXPECT_EQ(Tree().GetCurrentStatusSet(Find(rel)), set) << rel;
  }
  EXPECT_FALSE(Tree().GetCurrentStatusSet(Find("a")).Contains(dcsUnknown));
  ExpectCountsRecount();
}

// A second request for a row being built follows the first: it lists
// nothing, raises the first one's priority when more urgent and completes
// with it. A request for a built row completes at once.
TEST_F(TDirBuildJobTest, SecondRequestFollowsTheFirst)
{
  MakeFile("L/sub/a", "1");
  MakeFile("R/sub/a", "1");
  Load<TDirBuildTestSession>({{"L", "R"}}, [](TDirSession& S) { S.GetRules().SetBools(TDirRules::ipAutoBuild, false); });
  PVtNode sub = Find("sub");
  ASSERT_NE(sub, nullptr);
  // A context of the test's own: its jobs outlive their completion.
  TJobContext* context = NewContext();
  TDirBuildFolderJob* first = Tree().Work().BuildFolder(context, sub, {}, {dsLeft, dsRight});
  first->SetPriority({7});
  TDirBuildFolderJob* second = Tree().Work().BuildFolder(context, sub, {}, {dsLeft, dsRight});
  second->SetPriority({3});
  ASSERT_TRUE(RunUntil([context] { return context->IsCompleted(); }));
  EXPECT_EQ(first->BuildState(), TDirBuildFolderJob::bsOwner);
  EXPECT_EQ(second->BuildState(), TDirBuildFolderJob::bsFollower);
  EXPECT_EQ(second->EnumJob(dsLeft), nullptr);
  EXPECT_EQ(first->Priority(), (TJobPriority{3}));
  EXPECT_EQ(+second->Status(), +jsSuccess);
  EXPECT_EQ(BuildTree().Built, (std::vector<std::string>{".", "sub"}));
  EXPECT_EQ(TVtMapTree::ChildCount(sub), 1) << "installed once";

  TJobContext* later = NewContext();
  TDirBuildFolderJob* again = Tree().Work().BuildFolder(later, sub, {}, {dsLeft, dsRight});
  ASSERT_TRUE(RunUntil([later] { return later->IsCompleted(); }));
  EXPECT_EQ(again->BuildState(), TDirBuildFolderJob::bsNew);
  EXPECT_EQ(again->EnumJob(dsLeft), nullptr);
  EXPECT_EQ(TVtMapTree::ChildCount(sub), 1);
}

// A recursive build builds one-sided child folders only for the sides the
// request names: with only the right, right-only folders are built and
// left-only ones are not.
TEST_F(TDirBuildJobTest, SidesChooseTheOneSidedFoldersBuilt)
{
  MakeFile("L/lonly/f", "1");
  MakeFile("R/ronly/f", "1");
  struct TCase {
    TDirSides Sides;
    std::vector<std::string> Built;
  };
  const std::vector<TCase> cases = {
      {{dsRight}, {"ronly"}},
      {{dsLeft}, {"lonly"}},
      {{dsLeft, dsRight}, {"lonly", "ronly"}},
  };
  for (const TCase& c : cases) {
    Session.reset();
    Load<TDirBuildTestSession>({{"L", "R"}}, [](TDirSession& S) { S.GetRules().SetBools(TDirRules::ipAutoBuild, false); });
    BuildTree().Built.clear();
    Tree().Work().BuildFolder(Tree().Work().GetBkgndContext(dctxBuild), nullptr, {boRecursive}, c.Sides);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(BuildTree().Built, c.Built);
    ExpectCountsRecount();
  }
}

// Sorted by CRC: the files of a folder get their CRCs before it is aligned,
// and its rows are in CRC order.
TEST_F(TDirBuildJobTest, SortByCrcReadsTheValuesFirst)
{
  for (const char* name : {"a", "b", "c", "d"}) {
    MakeFile(std::string("L/sub/") + name, std::string("content of ") + name);
    MakeFile(std::string("R/sub/") + name, std::string("content of ") + name);
  }
  Load<TDirCompareSession>({{"L", "R"}}, [](TDirSession& S) {
    S.Tree().SetDirSort(dsLeft, TDirSortCol::colCRC, false);
  });
  PVtNode sub = Find("sub");
  ASSERT_TRUE(sub && Tree().GetFlag(sub, dirFlagBuilt));
  std::uint32_t previous = 0;
  for (int i = 0; i < TVtMapTree::ChildCount(sub); ++i) {
    std::uint32_t crc = 0;
    ASSERT_EQ(Tree().GetEntry(TVtMapTree::Child(sub, i), dsLeft)->GetCRC32(crc), gaValid);
    EXPECT_LE(previous, crc);
    previous = crc;
  }
}

constinit const TSessionClassRec TDirBuildTestSession::ClassRec{
    VtClassRecInit<TDirBuildTestSession>("TDirBuildTestSession"),
    TSessionClassInfo()
        .SetCaption({"dirtests.sdirbuildtest", "Test Folder B&uild"})
        .SetTitleEn("Test Folder Build")
        .SetRulesClass(&TDirRules::ClassRec)
        .SetStateClass(&TDirCompareSessionState::ClassRec)
        .SetDirSides({dsLeft, dsRight})};
