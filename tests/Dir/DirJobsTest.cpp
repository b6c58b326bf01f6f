// The folder tree's background work on real files: which rows the content
// queue takes, what finished, skipped, cancelled and failed comparisons
// leave on their rows, bursts of completions, version reading and column
// values.
#include "DirJobs.h"
#include "DirTreeTestSupport.h"
#include "DirTreeWork.h"
#include "VtCRC.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

class TDirJobsTest : public TDirTreeTest {
protected:
  // Files of one row: per side (left, right, center) a content, "" for no
  // file, "->target" for a link, "|fifo" for a named pipe.
  PVtNode MakeRow(const std::string& Name, const std::array<std::string, 3>& Sides)
  {
    static constexpr char letters[] = {'L', 'R', 'C'};
    std::string sides;
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string& spec = Sides[i];
      if (spec.empty()) continue;
      const std::string rel = std::string(1, letters[i]) + "/" + Name;
      sides += letters[i];
      if (spec.rfind("->", 0) == 0) {
        MakeLink(rel, spec.substr(2));
      } else if (spec == "|fifo") {
        EXPECT_EQ(::mkfifo(Folder.File(rel).c_str(), 0644), 0);
      } else {
        MakeFile(rel, spec);
      }
    }
    return AddRow(nullptr, Name, sides);
  }
  // Content comparison by bytes (no file-session kind needed).
  void UseBinary()
  {
    Rules().SetBools(TDirRules::ipUseContentComparison, true);
    Rules().SetContentCompareKind(ccBinary);
    // Merges skip rows whose sizes and times agree by default.
    Rules().SetBools(TDirRules::ipContentCompareSkipSame, false);
  }
  bool Queued(PVtNode Row) { return Tree().Work().JobState().CompareQueued(Row); }
  bool WaitIdle() { return RunUntil([this] { return Tree().Work().GetIsBkgndIdle(); }); }
};

// ---------------------------------------------------------------------------
// The content queue

struct TDirJobsQueueCase {
  const char* Name;
  bool Merge;
  std::array<std::string, 3> Files;  // left, right, center
  std::function<void(TDirTree&, TDirRules&, PVtNode)> Setup;
  bool Queued;
  // The results after the run, by slot (fsLeft, fsRight, fsCenter).
  std::array<TFileCompareStatus, 3> Results;
};

TEST_F(TDirJobsTest, ContentQueueTakesTheRowsDue)
{
  const auto none = [](TDirTree&, TDirRules&, PVtNode) {};
  constexpr auto U = fcsUnknownMod, S = fcsBinaryNoMod, D = fcsBinaryMod;
  const std::vector<TDirJobsQueueCase> cases = {
      {"equal files", false, {"abc", "abc", ""}, none, true, {U, U, S}},
      {"different bytes, equal sizes", false, {"abc", "abd", ""}, none, true, {U, U, D}},
      {"left only", false, {"abc", "", ""}, none, false, {U, U, U}},
      {"a link on the right", false, {"abc", "->abc", ""}, none, false, {U, U, U}},
      {"a FIFO on the right", false, {"abc", "|fifo", ""}, none, false, {U, U, U}},
      {"completely file-filtered", false, {"abc", "abc", ""},
       [](TDirTree& Tree, TDirRules&, PVtNode Row) {
         Tree.SetFileFiltered(Row, dsLeft, true);
         Tree.SetFileFiltered(Row, dsRight, true);
       },
       false, {U, U, U}},
      {"same, and same rows skipped", false, {"abc", "abc", ""},
       [](TDirTree& Tree, TDirRules& Rules, PVtNode Row) {
         Rules.SetBools(TDirRules::ipContentCompareSkipSame, true);
         Tree.UpdateCompareStatus(Row);
       },
       false, {U, U, U}},
      {"content search still needed", false, {"abc", "abc", ""},
       [](TDirTree& Tree, TDirRules&, PVtNode Row) { Tree.SetFlag(Row, dirFlagContentSearch, true); }, false,
       {U, U, U}},
      {"result known", false, {"abc", "abc", ""},
       [](TDirTree& Tree, TDirRules&, PVtNode Row) { Tree.SetContentCompareStatus(Row, fsCenter, D); }, false,
       {U, U, D}},
      {"content comparison off", false, {"abc", "abc", ""},
       [](TDirTree&, TDirRules& Rules, PVtNode) { Rules.SetBools(TDirRules::ipUseContentComparison, false); },
       false, {U, U, U}},
      {"merge: left and center", true, {"abc", "", "abc"}, none, true, {S, U, U}},
      {"merge: center and right", true, {"", "abd", "abc"}, none, true, {U, D, U}},
      {"merge: only left and right unknown", true, {"abc", "abd", "abc"},
       [](TDirTree& Tree, TDirRules&, PVtNode Row) {
         Tree.SetContentCompareStatus(Row, fsLeft, S);
         Tree.SetContentCompareStatus(Row, fsRight, D);
       },
       true, {S, D, D}},
      {"merge: every pair known", true, {"abc", "abd", "abc"},
       [](TDirTree& Tree, TDirRules&, PVtNode Row) {
         Tree.SetContentCompareStatus(Row, fsLeft, S);
         Tree.SetContentCompareStatus(Row, fsRight, D);
         Tree.SetContentCompareStatus(Row, fsCenter, D);
       },
       false, {S, D, D}},
      {"merge: a FIFO in the center", true, {"abc", "abc", "|fifo"}, none, false, {U, U, U}},
  };
  int index = 0;
  for (const TDirJobsQueueCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Session.reset();
    if (c.Merge)
      SetRoot<TDirMergeSession>("LRC");
    else
      SetRoot<TDirCompareSession>("LR");
    UseBinary();
    PVtNode row = MakeRow("case" + std::to_string(index++), c.Files);
    for (std::size_t i = 0; i < 3; ++i) {
      if (!c.Files[i].empty()) {
        ASSERT_NE(Tree().GetEntry(row, static_cast<TDirSide>(i)), nullptr) << "the listing has side " << i;
      }
    }
    c.Setup(Tree(), Rules(), row);
    Tree().Work().QueueContentComparisons(nullptr, false);
    EXPECT_EQ(Queued(row), c.Queued);
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(Queued(row));
    for (TFileSide slot : {fsLeft, fsRight, fsCenter}) {
      if (!c.Merge && slot != fsCenter) continue;
      EXPECT_EQ(+Tree().GetContentCompareStatus(row, slot), +c.Results[slot]) << "slot " << int(slot);
    }
    EXPECT_FALSE(Tree().Work().GetJobFailed(row));
    EXPECT_EQ(Tree().Work().GetJobStatus(), c.Queued ? jcsSuccess : jcsNew);
  }
}

// A row under a folder: its comparison's result reaches the row's status,
// the folder's pending count returns to 0, and a row is never queued twice.
TEST_F(TDirJobsTest, ResultsReachRowsAndCountsReturnToZero)
{
  SetRoot<TDirCompareSession>("LR");
  UseBinary();
  MakeFile("L/sub/a.txt", "same", 0);
  MakeFile("R/sub/a.txt", "same", 9);
  MakeFile("L/sub/b.txt", "left", 0);
  MakeFile("R/sub/b.txt", "righ", 0);
  PVtNode sub = AddFolder(nullptr, "sub", "LR");
  PVtNode a = AddRow(sub, "sub/a.txt", "LR");
  PVtNode b = AddRow(sub, "sub/b.txt", "LR");
  ASSERT_EQ(+Tree().GetStatus(a), +dcsUnknown);
  Tree().SetExpanded(Tree().Root(), true);
  ASSERT_FALSE(Tree().Expanded(sub));
  Tree().Work().QueueContentComparisons(sub, true);
  Tree().Work().QueueContentComparisons(sub, true);
  EXPECT_EQ(Tree().Work().JobState().CompareQueuedCount(), 2u);
  EXPECT_EQ(Tree().Work().GetJobStatus(), jcsRunning);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(+Tree().GetStatus(a), +dcsSame) << "equal bytes override the times";
  EXPECT_EQ(+Tree().GetStatus(b), +dcsConflict);
  EXPECT_EQ(Tree().GetPendingJobCount(sub), 0);
  EXPECT_EQ(Tree().Work().GetActiveCompareNode(), nullptr);
  EXPECT_EQ(Tree().Work().GetJobStatus(), jcsSuccess);
  EXPECT_TRUE(Tree().Expanded(sub)) << "a difference found is shown";
}

// A row whose file was replaced between queueing and the job's start is not
// compared, and its folder's pending count never moves; a cancelled job
// changes no result either.
TEST_F(TDirJobsTest, ReplacedAndCancelledRowsKeepTheirResults)
{
  SetRoot<TDirCompareSession>("LR");
  UseBinary();
  MakeFile("L/sub/a.txt", "abc");
  MakeFile("R/sub/a.txt", "abc");
  MakeFile("L/sub/b.txt", "abc");
  MakeFile("R/sub/b.txt", "abc");
  PVtNode sub = AddFolder(nullptr, "sub", "LR");
  PVtNode a = AddRow(sub, "sub/a.txt", "LR");
  PVtNode b = AddRow(sub, "sub/b.txt", "LR");
  std::vector<std::int32_t> pending;
  // Resolving runs the main loop: done before queueing.
  MakeFile("L/sub/a2.txt", "abd");
  IVfsEntryRef replaced = Resolve("L/sub/a2.txt");
  Tree().Work().QueueContentComparisons(sub, false);
  ASSERT_TRUE(Queued(a));
  ASSERT_TRUE(Queued(b));
  // Jobs start on the main thread's next step: change the rows before it.
  Tree().SetEntry(a, dsLeft, replaced.get());
  Tree().Work().CancelContentComparisons(b);
  EXPECT_FALSE(Queued(b));
  ASSERT_TRUE(RunUntil([&] {
    pending.push_back(Tree().GetPendingJobCount(sub));
    return Tree().Work().GetIsBkgndIdle();
  }));
  for (std::int32_t count : pending) EXPECT_EQ(count, 0);
  EXPECT_EQ(+Tree().GetContentCompareStatus(a, fsCenter), +fcsUnknownMod);
  EXPECT_EQ(+Tree().GetContentCompareStatus(b, fsCenter), +fcsUnknownMod);
  EXPECT_FALSE(Tree().Work().GetJobFailed(a));
  EXPECT_FALSE(Tree().Work().GetJobFailed(b));
  // Queued again, both are compared now.
  Tree().Work().QueueContentComparisons(sub, false);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(+Tree().GetContentCompareStatus(a, fsCenter), +fcsBinaryMod);
  EXPECT_EQ(+Tree().GetContentCompareStatus(b, fsCenter), +fcsBinaryNoMod);
}

// Many completions in one step put the session in its updating state once.
TEST_F(TDirJobsTest, BurstOfCompletionsUpdatesOnce)
{
  SetRoot<TDirCompareSession>("LR");
  UseBinary();
  std::vector<PVtNode> rows;
  for (int i = 0; i < 24; ++i) {
    const std::string name = "f" + std::to_string(i);
    // Sizes differ: each job decides in its start, so all end in one step.
    rows.push_back(MakeRow(name, {"x", "xy", ""}));
    Tree().SetContentCompareStatus(rows.back(), fsCenter, fcsUnknownMod);
  }
  struct TCounter {
    int Begins = 0, Ends = 0;
    void Updating(void*, bool Begin) { ++(Begin ? Begins : Ends); }
  } counter;
  Session->OnUpdating = VtMethod<&TCounter::Updating>(&counter);
  Tree().Work().QueueContentComparisons(nullptr, false);
  ASSERT_EQ(Tree().Work().JobState().CompareQueuedCount(), rows.size());
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(RunUntil([&] { return counter.Ends > 0; }));
  EXPECT_EQ(counter.Begins, 1);
  EXPECT_EQ(counter.Ends, 1);
  for (PVtNode row : rows) EXPECT_EQ(+Tree().GetContentCompareStatus(row, fsCenter), +fcsBinaryMod);
  Session->OnUpdating = {};
}

// An unreadable file: the pair stays unknown, the row is marked failed, the
// error is logged with the file's spec and the job status is jcsError while
// the mark lasts; the row is not queued again until its entries change or
// the marks are cleared.
TEST_F(TDirJobsTest, FailedComparisonIsNeverSame)
{
  SetRoot<TDirCompareSession>("LR");
  Session->SetViewOwner(&LogOwner);
  UseBinary();
  PVtNode row = MakeRow("secret.txt", {"abc", "abc", ""});
  const std::string path = Folder.File("L/secret.txt");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  // Root reads anything: the comparison then runs as user nobody.
  const bool root = ::geteuid() == 0;
  Tree().Work().QueueContentComparisons(nullptr, false);
  if (root) {
    ASSERT_EQ(::seteuid(65534), 0);
  }
  const bool idle = WaitIdle();
  if (root) {
    ASSERT_EQ(::seteuid(0), 0);
  }
  ASSERT_TRUE(idle);
  EXPECT_EQ(+Tree().GetContentCompareStatus(row, fsCenter), +fcsUnknownMod);
  EXPECT_EQ(+Tree().GetStatus(row), +dcsUnknown);
  EXPECT_TRUE(Tree().Work().GetJobFailed(row));
  EXPECT_EQ(Tree().Work().GetFailedRowCount(), 1);
  EXPECT_EQ(Tree().Work().GetJobStatus(), jcsError);
  bool logged = false;
  for (const std::string& text : LogTexts()) logged |= text.find("secret.txt") != std::string::npos;
  EXPECT_TRUE(logged);

  Tree().Work().QueueContentComparisons(nullptr, false);
  EXPECT_FALSE(Queued(row)) << "a failed row waits for a change";
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  Tree().Work().ClearJobFailures();
  EXPECT_EQ(Tree().Work().GetJobStatus(), jcsSuccess);
  Tree().Work().QueueContentComparisons(nullptr, false);
  EXPECT_TRUE(Queued(row));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(+Tree().GetStatus(row), +dcsSame);
  EXPECT_EQ(Tree().Work().GetFailedRowCount(), 0);
}

// A failed row's mark ends with its entries: a new entry is queued again.
TEST_F(TDirJobsTest, FailedMarkEndsWhenTheEntriesChange)
{
  SetRoot<TDirCompareSession>("LR");
  UseBinary();
  PVtNode row = MakeRow("gone.txt", {"abc", "abc", ""});
  // Removed after listing: opening it fails.
  ASSERT_EQ(::unlink(Folder.File("R/gone.txt").c_str()), 0);
  Tree().Work().QueueContentComparisons(nullptr, false);
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(Tree().Work().GetJobFailed(row));
  EXPECT_EQ(Tree().Work().GetJobStatus(), jcsError);
  MakeFile("R/back.txt", "abc");
  Tree().SetEntry(row, dsRight, Resolve("R/back.txt").get());
  EXPECT_FALSE(Tree().Work().GetJobFailed(row));
  EXPECT_EQ(Tree().Work().GetFailedRowCount(), 0);
  Tree().Work().QueueContentComparisons(nullptr, false);
  EXPECT_TRUE(Queued(row));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(+Tree().GetContentCompareStatus(row, fsCenter), +fcsBinaryNoMod);
}

// A row freed while its job waits: the job reports nothing and the folder's
// count returns to 0.
TEST_F(TDirJobsTest, FreedRowDropsItsJob)
{
  SetRoot<TDirCompareSession>("LR");
  UseBinary();
  MakeFile("L/sub/a.txt", "abc");
  MakeFile("R/sub/a.txt", "abd");
  PVtNode sub = AddFolder(nullptr, "sub", "LR");
  PVtNode a = AddRow(sub, "sub/a.txt", "LR");
  Tree().Work().QueueContentComparisons(sub, false);
  ASSERT_TRUE(Queued(a));
  Tree().DeleteNode(a);
  EXPECT_EQ(Tree().Work().JobState().CompareQueuedCount(), 0u);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Tree().GetPendingJobCount(sub), 0);
}

// Sync memory keeps no contents: a side whose size and time equal the
// memory's counts as unchanged against it, and with an output the right
// side's result is the right-output pair's.
TEST_F(TDirJobsTest, SyncMemoryResultsAreCorrected)
{
  MakeFile("L/a", "abc");
  MakeFile("R/a", "abd");
  MakeFile("C/a", "xyz");
  MakeFile("O/a", "abd");
  SetRoot<TDirTestSyncSession>("LRCO");
  ASSERT_TRUE(Tree().HasCenter());
  ASSERT_TRUE(Tree().HasOutput());
  UseBinary();
  PVtNode row = AddRow(nullptr, "a", "LRCO");
  AsTVfsEntry(static_cast<IVfsEntryEx*>(Tree().GetEntry(row, dsCenter)))->SetCRC32Error();
  Tree().Work().QueueContentComparisons(nullptr, false);
  ASSERT_TRUE(Queued(row));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(+Tree().GetContentCompareStatus(row, fsLeft), +fcsNoMod) << "bytes differ, the memory has none";
  EXPECT_EQ(+Tree().GetContentCompareStatus(row, fsRight), +fcsNoMod) << "right and output: equal size and time";
  EXPECT_EQ(+Tree().GetContentCompareStatus(row, fsCenter), +fcsBinaryMod);
}

// ---------------------------------------------------------------------------
// Versions and column values

TEST_F(TDirJobsTest, VersionsAreReadWithoutContentComparison)
{
  SetRoot<TDirCompareSession>("LR");
  Rules().SetBools(TDirRules::ipUseContentComparison, false);
  Rules().SetBools(TDirRules::ipUseVersionComparison, true);
  ExeFileMasksAdd("*.dirjobsexe");
  PVtNode row = MakeRow("tool.dirjobsexe", {"abc", "abd", ""});
  MakeRow("lone.dirjobsexe", {"abc", "", ""});
  MakeRow("text.txt", {"abc", "abd", ""});
  Tree().Work().QueueContentComparisons(nullptr, false);
  EXPECT_EQ(Tree().Work().JobState().CompareQueuedCount(), 0u);
  EXPECT_EQ(Tree().Work().JobState().VersionJobs.size(), 2u) << "both sides of the pair, not the lone file";
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(Tree().Work().JobState().VersionJobs.empty());
  TVfsVersion version;
  EXPECT_NE(Tree().GetEntry(row, dsLeft)->GetExeVersion(version), gaNotAvailable);
  Tree().Work().QueueGetExeVersions(nullptr);
  EXPECT_TRUE(Tree().Work().JobState().VersionJobs.empty()) << "read once";
}

TEST_F(TDirJobsTest, ColumnFillQueuesOnceAndCallsTheFirstCallback)
{
  SetRoot<TDirCompareSession>("LR");
  PVtNode row = MakeRow("a.txt", {"abc", "abc", ""});
  IVfsEntry* entry = Tree().GetEntry(row, dsLeft);
  struct TReceiver {
    std::vector<IVfsEntry*> Seen;
    void Filled(void*, IVfsEntry* Entry) { Seen.push_back(Entry); }
  } first, second;
  Tree().Work().FillEntryColData(entry, colCRC, VtMethod<&TReceiver::Filled>(&first));
  Tree().Work().FillEntryColData(entry, colCRC, VtMethod<&TReceiver::Filled>(&second));
  EXPECT_EQ(Tree().Work().JobState().ColFillJobs.size(), 1u);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(first.Seen, std::vector<IVfsEntry*>{entry});
  EXPECT_TRUE(second.Seen.empty());
  EXPECT_TRUE(Tree().Work().JobState().ColFills.empty());
  std::uint32_t crc = 0;
  EXPECT_EQ(entry->GetCRC32(crc), gaValid);

  // A named pipe is never opened.
  PVtNode pipe = MakeRow("pipe", {"|fifo", "", ""});
  Tree().Work().FillEntryColData(Tree().GetEntry(pipe, dsLeft), colCRC, VtMethod<&TReceiver::Filled>(&second));
  EXPECT_TRUE(Tree().Work().JobState().ColFillJobs.empty());
  EXPECT_TRUE(Tree().Work().GetIsBkgndIdle());
}

// ---------------------------------------------------------------------------
// Batches

// The rows of one folder are compared in batches of up to
// DirContentBatchRows on one worker each: sizes, bytes and empty files
// answer as they do alone, equal pairs leave their sum on both entries, and
// a file too large to be read whole gets a job of its own.
TEST_F(TDirJobsTest, RowsOfAFolderAreComparedInBatches)
{
  SetRoot<TDirCompareSession>("LR");
  UseBinary();
  constexpr int count = DirContentBatchRows + 6;
  std::vector<std::string> lefts, rights;
  std::vector<TFileCompareStatus> expected;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 4) {
      case 0: lefts.push_back("same " + n), rights.push_back("same " + n), expected.push_back(fcsBinaryNoMod); break;
      case 1: lefts.push_back("left " + n), rights.push_back("rite " + n), expected.push_back(fcsBinaryMod); break;
      case 2: lefts.push_back("x"), rights.push_back("xy"), expected.push_back(fcsBinaryMod); break;
      default: lefts.push_back(""), rights.push_back(""), expected.push_back(fcsBinaryNoMod); break;
    }
    MakeFile("L/sub/f" + n, lefts.back());
    MakeFile("R/sub/f" + n, rights.back());
  }
  const std::string big(QuickCompareWholeLimit + 1, 'b');
  MakeFile("L/sub/big", big);
  MakeFile("R/sub/big", big);
  PVtNode sub = AddFolder(nullptr, "sub", "LR");
  std::vector<PVtNode> rows;
  for (int i = 0; i < count; ++i) rows.push_back(AddRow(sub, "sub/f" + std::to_string(i), "LR"));
  PVtNode bigRow = AddRow(sub, "sub/big", "LR");
  Tree().Work().QueueContentComparisons(sub, false);
  TDirTreeJobState& state = Tree().Work().JobState();
  EXPECT_EQ(state.CompareQueuedCount(), std::size_t(count + 1));
  EXPECT_TRUE(state.CompareJobs.contains(bigRow)) << "read in blocks by a job of its own";
  std::vector<TDirTreeContentBatchJob*> batches;
  for (const auto& [row, job] : state.CompareBatches)
    if (std::find(batches.begin(), batches.end(), job) == batches.end()) batches.push_back(job);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0]->RowCount() + batches[1]->RowCount(), count);
  ASSERT_TRUE(WaitIdle());
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(+Tree().GetContentCompareStatus(rows[i], fsCenter), +expected[i]);
    std::uint32_t crc = 0;
    // Equal bytes leave their sum; different ones none (empty files have
    // theirs from the listing).
    if (i % 4 == 1) {
      EXPECT_NE(Tree().GetEntry(rows[i], dsLeft)->GetCRC32(crc), gaValid);
    }
    if (i % 4 == 0) {
      ASSERT_EQ(Tree().GetEntry(rows[i], dsLeft)->GetCRC32(crc), gaValid);
      EXPECT_EQ(crc, CRC32Bit(lefts[i]));
      EXPECT_EQ(Tree().GetEntry(rows[i], dsRight)->GetCRC32(crc), gaValid);
    }
  }
  EXPECT_EQ(+Tree().GetContentCompareStatus(bigRow, fsCenter), +fcsBinaryNoMod);
  EXPECT_EQ(Tree().GetPendingJobCount(sub), 0);
  EXPECT_EQ(Tree().Work().GetActiveCompareNode(), nullptr);
  EXPECT_EQ(Tree().Work().GetJobStatus(), jcsSuccess);
  EXPECT_EQ(state.CompareQueuedCount(), 0u);
}

// In one batch, each row fails, is cancelled or is freed on its own: the
// others still get their answers, the failed one alone is marked (and
// logged with its file), and every pending count returns. Cancelling every
// row of a batch cancels the batch.
TEST_F(TDirJobsTest, ABatchRowFailsOrGoesOnItsOwn)
{
  SetRoot<TDirCompareSession>("LR");
  Session->SetViewOwner(&LogOwner);
  UseBinary();
  for (const char* name : {"ok", "diff", "gone", "cancelled", "freed"}) {
    MakeFile(std::string("L/sub/") + name, "abc");
    MakeFile(std::string("R/sub/") + name, name == std::string("diff") ? "abd" : "abc");
  }
  PVtNode sub = AddFolder(nullptr, "sub", "LR");
  PVtNode ok = AddRow(sub, "sub/ok", "LR");
  PVtNode diff = AddRow(sub, "sub/diff", "LR");
  PVtNode gone = AddRow(sub, "sub/gone", "LR");
  PVtNode cancelled = AddRow(sub, "sub/cancelled", "LR");
  PVtNode freed = AddRow(sub, "sub/freed", "LR");
  // Removed after listing: opening it fails.
  ASSERT_EQ(::unlink(Folder.File("R/sub/gone").c_str()), 0);
  Tree().Work().QueueContentComparisons(sub, false);
  TDirTreeJobState& state = Tree().Work().JobState();
  ASSERT_EQ(state.CompareBatches.size(), 5u);
  for (PVtNode row : {diff, gone, cancelled, freed}) EXPECT_EQ(state.CompareBatches.at(row), state.CompareBatches.at(ok));
  Tree().Work().CancelContentComparisons(cancelled);
  EXPECT_FALSE(Queued(cancelled));
  Tree().DeleteNode(freed);
  EXPECT_FALSE(state.CompareBatches.contains(freed));
  std::int32_t most = 0;
  ASSERT_TRUE(RunUntil([&] {
    most = std::max(most, Tree().GetPendingJobCount(sub));
    return Tree().Work().GetIsBkgndIdle();
  }));
  EXPECT_LE(most, 3) << "the cancelled and freed rows are not counted";
  EXPECT_EQ(Tree().GetPendingJobCount(sub), 0);
  EXPECT_EQ(+Tree().GetContentCompareStatus(ok, fsCenter), +fcsBinaryNoMod);
  EXPECT_EQ(+Tree().GetContentCompareStatus(diff, fsCenter), +fcsBinaryMod);
  EXPECT_EQ(+Tree().GetContentCompareStatus(gone, fsCenter), +fcsUnknownMod);
  EXPECT_EQ(+Tree().GetContentCompareStatus(cancelled, fsCenter), +fcsUnknownMod);
  EXPECT_TRUE(Tree().Work().GetJobFailed(gone));
  EXPECT_FALSE(Tree().Work().GetJobFailed(cancelled));
  EXPECT_FALSE(Tree().Work().GetJobFailed(ok));
  EXPECT_EQ(Tree().Work().GetFailedRowCount(), 1);
  EXPECT_EQ(Tree().Work().GetJobStatus(), jcsError);
  int logged = 0;
  for (const std::string& text : LogTexts()) logged += text.find("gone") != std::string::npos;
  EXPECT_EQ(logged, 1);

  // A batch whose every row is cancelled is cancelled itself.
  Tree().Work().QueueContentComparisons(sub, false);
  ASSERT_TRUE(Queued(cancelled));
  TDirTreeContentBatchJob* batch = state.CompareBatches.at(cancelled);
  Tree().Work().CancelContentComparisons(sub);
  EXPECT_EQ(state.CompareQueuedCount(), 0u);
  EXPECT_TRUE(batch->IsCancelled());
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(+Tree().GetContentCompareStatus(cancelled, fsCenter), +fcsUnknownMod);
  EXPECT_EQ(Tree().GetPendingJobCount(sub), 0);
}

// By sums: valid sums on both entries answer without reading, other pairs
// are read and leave a sum on each file.
TEST_F(TDirJobsTest, BatchesCompareBySums)
{
  SetRoot<TDirCompareSession>("LR");
  UseBinary();
  Rules().SetContentCompareKind(ccCRC32);
  PVtNode same = MakeRow("same", {"abc", "abc", ""});
  PVtNode other = MakeRow("other", {"abc", "abd", ""});
  PVtNode summed = MakeRow("summed", {"abc", "abc", ""});
  // Sums known beforehand decide, whatever the bytes are now.
  AsTVfsEntry(Tree().GetEntry(summed, dsLeft))->SetCRC32(1);
  AsTVfsEntry(Tree().GetEntry(summed, dsRight))->SetCRC32(2);
  Tree().Work().QueueContentComparisons(nullptr, false);
  EXPECT_EQ(Tree().Work().JobState().CompareBatches.size(), 3u);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(+Tree().GetContentCompareStatus(same, fsCenter), +fcsBinaryNoMod);
  EXPECT_EQ(+Tree().GetContentCompareStatus(other, fsCenter), +fcsBinaryMod);
  EXPECT_EQ(+Tree().GetContentCompareStatus(summed, fsCenter), +fcsBinaryMod);
  std::uint32_t crc = 0;
  ASSERT_EQ(Tree().GetEntry(other, dsRight)->GetCRC32(crc), gaValid);
  EXPECT_EQ(crc, CRC32Bit(std::string("abd")));
  ASSERT_EQ(Tree().GetEntry(summed, dsLeft)->GetCRC32(crc), gaValid);
  EXPECT_EQ(crc, 1u) << "not read again";
}
