// Loading base folders on real trees: one pair (the same folder on both
// sides, the rules' expansion on load), several pairs, flattened trees with
// archives and excluded folders, folders that cannot be listed, cancelling,
// expansion on demand and the contexts of folder operations.
#include "DirBuildJob.h"
#include "DirJobs.h"
#include "DirLoadJob.h"
#include "DirLoadTestSupport.h"
#include "DirTreeWork.h"
#include "VfsArchiveZip.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class TDirLoadJobTest : public TDirLoadTest {
protected:
  // The names of the root's rows ("name" or "left|right" when they differ).
  std::vector<std::string> RootNames() const
  {
    std::vector<std::string> names;
    for (int i = 0; i < TVtMapTree::ChildCount(Tree().Root()); ++i) {
      PVtNode row = TVtMapTree::Child(Tree().Root(), i);
      IVfsEntry* left = Tree().GetEntry(row, dsLeft);
      IVfsEntry* right = Tree().GetEntry(row, dsRight);
      const std::string l = left ? left->Name() : "-", r = right ? right->Name() : "-";
      names.push_back(l == r ? l : l + "|" + r);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Lets user nobody reach the test folder.
  void OpenToNobody()
  {
    const std::filesystem::path folder = std::filesystem::path(Folder.Path()).parent_path();
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.parent_path().c_str(), 0755), 0);
  }
};

// The same folder on both sides is aligned at the root and built no
// further; two folders are built recursively.
TEST_F(TDirLoadJobTest, SameFolderOnBothSidesBuildsTheFirstLevelOnly)
{
  MakeFile("L/sub/f", "1");
  MakeFile("R/sub/f", "1");
  struct TCase {
    const char* Right;
    std::vector<std::string> Built;
  };
  for (const TCase& c : {TCase{"L", {"."}}, TCase{"R", {".", "sub"}}}) {
    SCOPED_TRACE(c.Right);
    Session.reset();
    Load<TDirBuildTestSession>({{"L", c.Right}});
    EXPECT_EQ(BuildTree().Built, c.Built);
    EXPECT_EQ(Tree().GetEntry(Tree().Root(), dsLeft), Session->GetEntry(dsLeft).get());
    EXPECT_EQ(RootNames(), std::vector<std::string>{"sub"});
    EXPECT_EQ(+Tree().Work().GetJobStatus(), +jcsSuccess);
  }
}

// The rules' expansion on load: everything, or only the folders with
// differences (and their ancestors).
TEST_F(TDirLoadJobTest, ExpansionOnLoad)
{
  for (const char* side : {"L", "R"}) {
    MakeFile(std::string(side) + "/same/inner/f", "1");
    MakeFile(std::string(side) + "/diff/inner/f", side[0] == 'L' ? "1" : "22");
    MakeFile(std::string(side) + "/diff/g", "1");
  }
  struct TCase {
    bool Diffs;
    std::vector<std::string> Expanded;
  };
  const std::vector<TCase> cases = {
      {false, {"diff", "diff/inner", "same", "same/inner"}},
      {true, {"diff", "diff/inner"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Diffs);
    Session.reset();
    Load<TDirBuildTestSession>({{"L", "R"}}, [&](TDirSession& S) {
      S.GetRules().SetBools(TDirRules::ipExpandAllOnLoad, true);
      S.GetRules().SetBools(TDirRules::ipExpandDiffsOnLoad, c.Diffs);
    });
    std::vector<std::string> expanded;
    for (const std::string& path : Paths())
      if (PVtNode row = Find(path); !Tree().IsLeaf(row) && TVtMapTree::Expanded(row)) expanded.push_back(path);
    EXPECT_EQ(expanded, c.Expanded);
    for (const char* built : {"same/inner", "diff/inner"}) EXPECT_TRUE(Tree().GetFlag(Find(built), dirFlagBuilt)) << built;
    ExpectCountsRecount();
  }
}

// Two base pairs: one row per pair holding its base folders, each built.
// A pair whose spec cannot be resolved fails the load with that spec.
TEST_F(TDirLoadJobTest, TwoBasePairsThenOneUnresolvable)
{
  MakeFile("L1/a", "1");
  MakeFile("R1/a", "2", 5);
  MakeFile("L2/sub/b", "1");
  MakeFile("R2/sub/b", "1");
  TTestProbe loaded;
  const auto watchLoad = [&loaded](TDirSession& S) { S.OnLoadDone = VtMethod<&TTestProbe::Notify>(&loaded); };
  Load<TDirCompareSession>({{"L1", "R1"}, {"L2", "R2"}}, watchLoad);
  EXPECT_EQ(loaded.Count, 1);
  ASSERT_EQ(TVtMapTree::ChildCount(Tree().Root()), 2);
  EXPECT_EQ(RootNames(), (std::vector<std::string>{"L1|R1", "L2|R2"}));
  PVtNode second = nullptr;
  for (int i = 0; i < 2; ++i)
    if (Tree().GetEntry(TVtMapTree::Child(Tree().Root(), i), dsLeft)->Name() == "L2") second = TVtMapTree::Child(Tree().Root(), i);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(Tree().GetFlag(second, dirFlagBuilt));
  EXPECT_NE(Find("sub", second), nullptr);
  EXPECT_EQ(Tree().GetEntry(Tree().Root(), dsLeft), nullptr) << "a multi-base root has no entries";
  EXPECT_EQ(+Tree().Work().GetJobStatus(), +jcsSuccess);
  ExpectCountsRecount();

  Session.reset();
  Load<TDirCompareSession>({{"L1", "R1"}, {"L2", "missing/deeper"}}, watchLoad);
  EXPECT_EQ(loaded.Count, 2) << "a failed load is done too";
  EXPECT_EQ(TVtMapTree::ChildCount(Tree().Root()), 0);
  EXPECT_FALSE(Tree().GetFlag(Tree().Root(), dirFlagBuilt));
  EXPECT_TRUE(Logged("Cannot find " + Folder.File("missing/deeper")));
  EXPECT_EQ(+Tree().Work().GetJobStatus(), +jcsError);
}

// A flattened tree lists every file of the base folders at the root: an
// archive is one file unless archives are always folders, and a folder
// the name filter excludes is not listed.
TEST_F(TDirLoadJobTest, FlattenedWithAZipAndAnExcludedFolder)
{
  struct TKinds {
    std::vector<int> Indexes = VfsRegisterZipArchiveKinds(*VfsManager());
    ~TKinds() { VfsUnregisterZipArchiveKinds(*VfsManager(), Indexes); }
  } kinds;
  for (const char* side : {"L", "R"}) {
    const std::string s = side;
    MakeFile(s + "/top.txt", "1");
    MakeFile(s + "/sub/deep/d.txt", s);
    MakeFile(s + "/excl/e.txt", "1");
    MakeFile(s + "/pack/z.txt", "zipped");
    const std::string zip = "cd " + Folder.File(s) + " && zip -qr arc.zip pack && rm -r pack";
    ASSERT_EQ(std::system(zip.c_str()), 0);
  }
  struct TCase {
    TDirArchiveHandling Handling;
    std::vector<std::string> Rows;
  };
  const std::vector<TCase> cases = {
      {ahFileAlways, {"arc.zip", "d.txt", "top.txt"}},
      {ahFolderWhenOpened, {"arc.zip", "d.txt", "top.txt"}},
      {ahFolderAlways, {"d.txt", "top.txt", "z.txt"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(DirArchiveHandlingNames[c.Handling]);
    Session.reset();
    Load<TDirCompareSession>({{"L", "R"}}, [&](TDirSession& S) {
      S.GetState().SetDirHandling(dirFlatten);
      S.GetRules().SetArchiveHandling(c.Handling);
      S.SetNameFilter("*.*;-excl/");
    });
    EXPECT_EQ(RootNames(), c.Rows);
    for (int i = 0; i < TVtMapTree::ChildCount(Tree().Root()); ++i)
      EXPECT_TRUE(Tree().GetIsFile(TVtMapTree::Child(Tree().Root(), i)));
    EXPECT_EQ(+Tree().Work().GetJobStatus(), +jcsSuccess);
    ExpectCountsRecount();
  }
}

// A subfolder of a flattened tree that cannot be listed is not left out
// silently: the failure is logged with the folder's spec and the run ends
// jcsError; the other files are listed.
TEST_F(TDirLoadJobTest, FlattenedUnreadableSubfolderIsReported)
{
  MakeFile("L/top.txt", "1");
  MakeFile("R/top.txt", "1");
  MakeFile("L/locked/f.txt", "1");
  MakeFile("R/locked/f.txt", "1");
  ASSERT_EQ(::chmod(Folder.File("L/locked").c_str(), 0), 0);
  OpenToNobody();
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::seteuid(65534), 0);
  }
  Load<TDirCompareSession>({{"L", "R"}}, [](TDirSession& S) { S.GetState().SetDirHandling(dirFlatten); });
  if (root) {
    ASSERT_EQ(::seteuid(0), 0);
  }
  ::chmod(Folder.File("L/locked").c_str(), 0755);
  EXPECT_EQ(RootNames(), (std::vector<std::string>{"-|f.txt", "top.txt"}));
  EXPECT_EQ(+Tree().Work().GetJobStatus(), +jcsError);
  EXPECT_TRUE(Logged(Folder.File("L/locked")));
}

// Cancelling the load marks the tree to align again.
TEST_F(TDirLoadJobTest, CancelledLoadAlignsAgain)
{
  MakeFile("L/a", "1");
  MakeFile("R/a", "1");
  Session = std::make_unique<TDirCompareSession>();
  Session->SetSpecs(dsLeft, Folder.File("L"));
  Session->SetSpecs(dsRight, Folder.File("R"));
  Tree().Work().Align();
  Tree().Work().GetBkgndContext(dctxBuild)->Cancel();
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(Tree().Work().Needs().Contains(dcNeedsAlign));
  EXPECT_FALSE(Tree().GetFlag(Tree().Root(), dirFlagBuilt));
}

// Asking to expand an unbuilt folder answers false and starts its build,
// which expands it; a collapse while the build runs keeps it collapsed; a
// hidden row is reported through OnNodeCanExpand.
TEST_F(TDirLoadJobTest, ExpandingAnUnbuiltFolderBuildsIt)
{
  for (const char* side : {"L", "R"})
    for (const char* rel : {"/a/f", "/b/f", "/c/f"}) MakeFile(side + std::string(rel), "1");
  Load<TDirCompareSession>({{"L", "R"}}, [](TDirSession& S) { S.GetRules().SetBools(TDirRules::ipAutoBuild, false); });
  PVtNode a = Find("a"), b = Find("b"), c = Find("c");
  ASSERT_TRUE(a && b && c);
  // Hidden (its parent collapsed): the view hears of the expansion.
  struct TExpandProbe {
    std::vector<PVtNode> Rows;
    void CanExpand(void*, PVtNode Node) { Rows.push_back(Node); }
  } probe;
  Tree().OnNodeCanExpand = VtMethod<&TExpandProbe::CanExpand>(&probe);
  Tree().SetExpanded(Tree().Root(), false);
  EXPECT_FALSE(Tree().Expand(c, -1));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(probe.Rows, std::vector<PVtNode>{c});
  EXPECT_TRUE(Tree().GetFlag(c, dirFlagBuilt));

  Tree().SetExpanded(Tree().Root(), true);
  EXPECT_FALSE(Tree().Expand(a, Tree().VisibleIndex(a)));
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(Tree().GetFlag(a, dirFlagBuilt));
  EXPECT_TRUE(TVtMapTree::Expanded(a));
  EXPECT_EQ(Tree().VisibleCount(), 5) << "a and c with their files, b";

  // A collapse while the build runs: the row is built, not expanded.
  TJobContext* context = Tree().Work().GetBkgndContext(dctxBuild);
  // Shared with the job: a test that stops early leaves it a live gate.
  const auto gate = std::make_shared<TTestGate>();
  auto* blocker = context->MakeJob<TTestJob>([gate](TTestJob&) { gate->Wait(); });
  blocker->SetThreadGroup(context->GetThreadGroup("TDirBuildFolderJob"));
  blocker->Run();
  context->Run();
  EXPECT_FALSE(Tree().Expand(b, Tree().VisibleIndex(b)));
  Tree().CollapseAll(nullptr);
  gate->Open();
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(Tree().GetFlag(b, dirFlagBuilt));
  EXPECT_FALSE(TVtMapTree::Expanded(b));
}

// The contexts of folder operations count among the tree's contexts while
// they live; freeing them shrinks the list past the empty slots at its end.
TEST_F(TDirLoadJobTest, InteractiveContextsCount)
{
  Session = std::make_unique<TDirCompareSession>();
  EXPECT_FALSE(Tree().Work().GetHasOpContexts());
  EXPECT_EQ(Tree().Work().GetContextCount(), DirContextCount);
  std::unique_ptr<TDirInteractiveContext> first = Tree().Work().CreateInteractiveContext(nullptr);
  std::unique_ptr<TDirInteractiveContext> second = Tree().Work().CreateInteractiveContext(&LogOwner);
  EXPECT_TRUE(Tree().Work().GetHasOpContexts());
  EXPECT_EQ(&first->Tree(), &Tree());
  EXPECT_EQ(second->Owner(), &LogOwner);
  EXPECT_EQ(Tree().Work().GetContextCount(), DirContextCount + 2);
  EXPECT_EQ(Tree().Work().GetContexts(DirContextCount), first.get());
  EXPECT_EQ(Tree().Work().GetContexts(DirContextCount + 1), second.get());
  first.reset();
  EXPECT_EQ(Tree().Work().GetContextCount(), DirContextCount + 2) << "an inner slot stays";
  EXPECT_EQ(Tree().Work().GetContexts(DirContextCount), nullptr);
  second.reset();
  EXPECT_EQ(Tree().Work().GetContextCount(), DirContextCount);
  EXPECT_FALSE(Tree().Work().GetHasOpContexts());
  // A context that outlives its tree does not reach it.
  std::unique_ptr<TDirInteractiveContext> late = Tree().Work().CreateInteractiveContext(nullptr);
  Session.reset();
  late.reset();
}

// Freeing the session while its load runs, at any point of it, cancels the
// jobs before the tree goes: nothing of the load reaches the freed tree.
TEST_F(TDirLoadJobTest, FreeingTheSessionDuringTheLoad)
{
  for (int i = 0; i < 40; ++i)
    for (const char* side : {"L", "R"}) MakeFile(side + ("/d" + std::to_string(i % 8) + "/f" + std::to_string(i)), "1");
  for (const int passes : {0, 1, 2, 4, 8, 16}) {  // milliseconds of the main loop
    SCOPED_TRACE(passes);
    Session = std::make_unique<TDirCompareSession>();
    Session->SetViewOwner(&LogOwner);
    Session->SetSpecs(dsLeft, Folder.File("L"));
    Session->SetSpecs(dsRight, Folder.File("R"));
    Tree().Work().Align();
    if (passes > 0) RunFor(passes);
    Session.reset();
    RunFor(20);
  }
}
