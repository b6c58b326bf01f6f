// The Folder Sync session's run on real folders: what it copies and moves
// to the trash with and without sync memory, held to unison on the same
// history; its refusals; the statistics against the jobs it makes.
#include "DirSyncTestSupport.h"

#include "DirSyncStats.h"
#include "VfsCopyJobs.h"
#include "VfsWriteJobs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// Every counted job of a run as "<kind> <row path>".
class TDirSyncRecordingOp : public TOpSyncView {
public:
  using TOpSyncView::TOpSyncView;
  std::vector<std::string> Jobs() const
  {
    std::vector<std::string> texts;
    for (const auto& [job, text] : FJobs)
      if (job->Counted()) texts.push_back(text);
    std::sort(texts.begin(), texts.end());
    return texts;
  }

protected:
  void JobCreated(PVtNode Node, TJob* Job) override
  {
    TOpSyncView::JobCreated(Node, Job);
    const TDirTree& tree = Tree();
    std::string kind;
    if (auto* copy = dynamic_cast<TVfsCopyToJob*>(Job))
      kind = copy->Source() == tree.GetEntry(Node, dsLeft) ? "copy-right" : "copy-left";
    else if (dynamic_cast<TVfsMakeDirJob*>(Job))
      kind = "make-folder";
    else
      kind = tree.GetExists2(Node, dsLeft) ? "delete-left" : "delete-right";
    FJobs.emplace_back(Job, kind + " " + DirTestRelPath(tree, Node));
  }

private:
  std::vector<std::pair<TJob*, std::string>> FJobs;
};

}  // namespace

class DirSyncRunTest : public TDirSyncTest {
protected:
  std::string Read(const std::string& Rel) const { return ReadTestFile(Folder.File(Rel)); }
  bool Exists(const std::string& Rel) const { return std::filesystem::exists(Folder.File(Rel)); }
  std::vector<std::string> Trashed() const
  {
    return Exists("data/Trash/files") ? TestFolderNames(Folder.File("data/Trash/files")) : std::vector<std::string>{};
  }
  // Every path below a folder with its bytes, for a before-and-after check.
  std::string Listing(const std::string& Rel) const
  {
    return TestShellOutput("cd '" + Folder.File(Rel) + "' && find . -type f -exec md5sum {} + | sort");
  }
  // A sync session over the pair, with the memory of Guid when it is given.
  void LoadPair(const std::string& L, const std::string& R, bool Memory, const std::string& Guid = {})
  {
    LoadSyncSession(L, R, [&](TDirSyncSession& S) {
      S.GetRules().SetUseSyncMemory(Memory);
      if (!Guid.empty()) S.SetSyncMemoryGUID(Guid);
    });
  }
};

// The history: a first run, then a file deleted on the left, one added on
// the right, one changed on the left, one on the right and one on both.
TEST_F(DirSyncRunTest, MemoryCarriesDeletionsAndUnisonAgrees)
{
  const bool haveUnison = !TestShellOutput("command -v unison").empty();
  const std::vector<std::array<std::string, 2>> pairs{{"L", "R"}, {"NL", "NR"}, {"UL", "UR"}};
  for (const auto& [l, r] : pairs)
    for (const std::string& side : {l, r})
      for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "keep.txt", "sub/e.txt"}) MakeFile(side + "/" + name, name);
  // unison keeps its archive in a folder of the test's own.
  MakeDir("unison");
  const std::string unison = "UNISON='" + Folder.File("unison") + "' unison -batch -times -silent '" + Folder.File("UL") +
                             "' '" + Folder.File("UR") + "' >/dev/null 2>&1; echo $?";

  LoadPair("L", "R", true);
  const std::string guid = Sync().SyncMemoryGUID();
  Run();
  EXPECT_TRUE(Answers.Questions.empty());
  EXPECT_TRUE(std::filesystem::exists(SyncMemoryFileName(guid)));
  Session.reset();
  if (haveUnison) {
    EXPECT_EQ(TestShellOutput(unison), "0\n");
  }

  for (const auto& [l, r] : pairs) {
    std::filesystem::remove(Folder.File(l + "/a.txt"));
    MakeFile(r + "/new.txt", "new", 100);
    MakeFile(l + "/b.txt", "left b", 100);
    MakeFile(r + "/c.txt", "right c", 100);
    MakeFile(l + "/d.txt", "left d", 100);
    MakeFile(r + "/d.txt", "right dd", 110);
  }

  LoadPair("L", "R", true, guid);
  EXPECT_EQ(Op("a.txt"), 'r');
  EXPECT_EQ(Op("d.txt"), '?');
  Answers.Answers = {dmbYesToAll, dmbYesToAll};
  Run();
  EXPECT_THAT(Trashed(), ElementsAre("a.txt"));
  EXPECT_FALSE(Exists("R/a.txt"));
  EXPECT_EQ(Read("L/new.txt"), "new");
  EXPECT_EQ(Read("R/b.txt"), "left b");
  EXPECT_EQ(Read("L/c.txt"), "right c");
  EXPECT_EQ(Read("L/d.txt"), "left d");
  EXPECT_EQ(Read("R/d.txt"), "right dd");
  EXPECT_THAT(Session->Summary(), HasSubstr("Successfully synchronized 4 items."));
  // Once the file system's notices are in, the memory leaves only the
  // conflict to do.
  ASSERT_TRUE(RunUntil([&] {
    VfsManager()->WaitForPendingChangeNotifications();
    return RunStatsText(CalcRunStats(STree())) == "Prompt for 1 file(s)";
  })) << RunStatsText(CalcRunStats(STree()));
  Session.reset();
  // Read again from its file, the memory says the same.
  LoadPair("L", "R", true, guid);
  EXPECT_EQ(RunStatsText(CalcRunStats(STree())), "Prompt for 1 file(s)");
  Session.reset();

  // Without memory the deleted file is an orphan on the right: it comes back.
  LoadPair("NL", "NR", false);
  EXPECT_EQ(Op("a.txt"), 'L');
  Run();
  EXPECT_EQ(Read("NL/a.txt"), "a.txt");
  EXPECT_EQ(Read("NR/b.txt"), "left b");
  Session.reset();

  if (!haveUnison) GTEST_SKIP() << "unison is not installed";
  EXPECT_EQ(TestShellOutput(unison), "1\n");  // 1: some items (the conflict) were skipped
  EXPECT_EQ(TestShellOutput("diff -r '" + Folder.File("L") + "' '" + Folder.File("UL") + "' 2>&1"), "");
  EXPECT_EQ(TestShellOutput("diff -r '" + Folder.File("R") + "' '" + Folder.File("UR") + "' 2>&1"), "");
}

// An unmounted drive leaves an empty mount point: with a full memory every
// remembered item would read as deleted there.
TEST_F(DirSyncRunTest, AnEmptyBaseFolderWithAFullMemoryIsRefused)
{
  for (const char* side : {"L", "R"})
    for (const char* name : {"a.txt", "sub/b.txt"}) MakeFile(std::string(side) + "/" + name, name);
  LoadPair("L", "R", true);
  const std::string guid = Sync().SyncMemoryGUID();
  Run();
  Session.reset();
  std::filesystem::remove_all(Folder.File("L"));
  MakeDir("L");
  const std::string before = Listing("R");

  LoadPair("L", "R", true, guid);
  EXPECT_EQ(Op("a.txt"), 'r');
  Answers.Answers = {dmbOK};
  const auto op = Run();
  EXPECT_THAT(Answers.Texts(), ElementsAre(HasSubstr(Folder.File("L"))));
  EXPECT_THAT(Answers.Texts(), ElementsAre(HasSubstr("holds nothing, but the sync memory remembers items in it")));
  EXPECT_EQ(Listing("R"), before);
  EXPECT_THAT(Trashed(), IsEmpty());
  // The rows keep their operations to be reviewed.
  EXPECT_EQ(Op("a.txt"), 'r');

  // A comparison that did not complete is no ground for a run either.
  MakeFile("L/x.txt", "x");
  Session->SetJobStatus(jcsError);
  Answers.Answers = {dmbOK};
  Answers.Questions.clear();
  Run();
  EXPECT_THAT(Answers.Texts(), ElementsAre(VtLoadResString(SOpSyncViewIncomplete)));
  EXPECT_EQ(Listing("R"), before);
}

// The statistics count what the run makes a job of; zero and unknown
// sizes add no bytes.
TEST_F(DirSyncRunTest, StatisticsCountTheJobsOfTheRun)
{
  MakeFile("L/three.txt", "abc");
  MakeFile("L/empty.txt", "");
  MakeFile("L/newer.txt", "12345", 100);
  MakeFile("R/newer.txt", "1");
  MakeFile("R/five.txt", "12345");
  MakeFile("L/gone.txt", "1234567");
  LoadPair("L", "R", false);
  // The files on one side only are deleted there; the rest as by default.
  STree().SetSyncOp(Find("five.txt"), soDeleteRight);
  STree().SetSyncOpOverride(Find("five.txt"), true);
  STree().SetSyncOp(Find("gone.txt"), soDeleteLeft);
  STree().SetSyncOpOverride(Find("gone.txt"), true);
  const TDirSyncRunStats stats = CalcRunStats(STree());
  EXPECT_EQ(stats[soCopyRight], (TDirSyncRunStat{0, 3, 8}));
  EXPECT_EQ(stats[soDeleteRight], (TDirSyncRunStat{0, 1, 5}));
  EXPECT_EQ(stats[soDeleteLeft], (TDirSyncRunStat{0, 1, 7}));
  EXPECT_EQ(stats[soCopyLeft], (TDirSyncRunStat{}));
  EXPECT_EQ(RunStatsText(stats),
            "Copy 3 file(s) to right, 8 bytes\nDelete 1 file(s) on left, 7 bytes\nDelete 1 file(s) on right, 5 bytes");

  Answers.Answers = {dmbYesToAll, dmbYesToAll, dmbYesToAll};
  auto op = std::make_unique<TDirSyncRecordingOp>(&LogOwner, Sync());
  op->Acquire();
  ASSERT_TRUE(RunUntil([&] { return !op->BuildContext() || op->BuildContext()->IsCompleted(); }));
  op->Run(true);
  EXPECT_THAT(op->Jobs(), ElementsAre("copy-right empty.txt", "copy-right newer.txt", "copy-right three.txt",
                                      "delete-left gone.txt", "delete-right five.txt"));
}


// Forgetting the memory (a base folder the view created) drops its file and
// the rows' memory sides: a deleted file is an orphan again.
TEST_F(DirSyncRunTest, ClearedMemoryIsForgotten)
{
  for (const char* side : {"L", "R"}) MakeFile(std::string(side) + "/a.txt", "a");
  LoadPair("L", "R", true);
  const std::string guid = Sync().SyncMemoryGUID();
  Run();
  Session.reset();
  std::filesystem::remove(Folder.File("L/a.txt"));
  LoadPair("L", "R", true, guid);
  ASSERT_EQ(Op("a.txt"), 'r');
  STree().ClearSyncMemory();
  Process();
  EXPECT_FALSE(std::filesystem::exists(SyncMemoryFileName(guid)));
  EXPECT_FALSE(STree().GetExists2(Find("a.txt"), dsCenter));
  EXPECT_EQ(Op("a.txt"), 'L');
}
