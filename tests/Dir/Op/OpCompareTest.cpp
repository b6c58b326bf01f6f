#include "OpCompare.h"

#include "DirJobs.h"
#include "OpTestSupport.h"
#include "DirRules.h"
#include "DirSession.h"
#include "DirTree.h"
#include "DvGeneralPrefs.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "DvPrefs.h"
#include "DvVersion.h"
#include "DvFileSessionHelpers.h"
#include "TestFiles.h"
#include "VfsManagerImpl.h"
#include "VfsSnapshot.h"
#include "VfsSnapshotWrite.h"
#include "VtClasses.h"
#include "VtScopeGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// Counts completions and keeps the rows OnNodesCompared reported.
class TOpCompareRecorder {
public:
  void Attach(TOpCompare& Op)
  {
    Op.OnCompleted = VtMethod<&TOpCompareRecorder::Done>(this);
    Op.OnNodesCompared = VtMethod<&TOpCompareRecorder::Compared>(this);
  }
  int Completions = 0;
  int Raised = 0;
  std::vector<PVtNode> Rows;

private:
  void Done(void*) { ++Completions; }
  void Compared(void*, const std::vector<PVtNode>& List)
  {
    ++Raised;
    Rows = List;
  }
};

}  // namespace

class OpCompare : public TOpSettingsTest {
protected:
  void Select(const std::vector<std::string>& Rows)
  {
    for (const std::string& path : Rows) {
      PVtNode node = Find(path);
      ASSERT_NE(node, nullptr) << path;
      Tree().SetSelected(node, TVtSides{vtsLeft, vtsRight});
    }
  }
  std::unique_ptr<TOpCompare> MakeOp(TDirContentCompareKind Kind, TOpCompareRecorder& Recorder)
  {
    auto op = std::make_unique<TOpCompare>(&LogOwner, *Session);
    op->SetKind(Kind);
    Recorder.Attach(*op);
    return op;
  }
  std::vector<std::string> RelPaths(const std::vector<PVtNode>& Rows) const
  {
    std::vector<std::string> paths;
    for (PVtNode row : Rows) paths.push_back(DirTestRelPath(Tree(), row));
    return paths;
  }
  std::vector<std::string> Summaries() const
  {
    std::vector<std::string> texts;
    for (int i = 0; i < Log->Count(); ++i)
      if (Log->Items(i).MessageType == lmtOpSummary) texts.push_back(Log->Messages(i));
    return texts;
  }
  TFileCompareStatus Status(const std::string& Rel) const { return Tree().GetContentCompareStatus(Find(Rel), fsCenter); }
  // A fresh session on Left and Right: each case writes folders of its own,
  // so no late change notice of an earlier case's files reaches it.
  void Reload(const std::string& Left = "L", const std::string& Right = "R")
  {
    Session.reset();
    Log->Clear();
    Load<TDirCompareSession>({{Left, Right}});
    Tree().SetExpanded(Find("d"), true);
  }
};

// Both byte kinds, on small files (compared in a batch per folder pair) and
// on files above the whole-read limit (a job each): equal, different at
// equal size, different in size, and a left orphan; the session's content
// comparison stays off, the summary counts rows, the compared rows are
// reported in the order they were walked.
TEST_F(OpCompare, ComparesTheSelectedFilesOnce)
{
  struct TCase {
    TDirContentCompareKind Kind;
    std::size_t Size;
  };
  for (const TCase& c : std::vector<TCase>{{ccBinary, 10}, {ccCRC32, 10}, {ccBinary, 1200000}, {ccCRC32, 1200000}}) {
    const std::string l = "L" + std::to_string(c.Kind) + "-" + std::to_string(c.Size), r = "R" + l.substr(1);
    SCOPED_TRACE(l);
    const std::string bytes(c.Size, 'x');
    MakeFile(l + "/d/same", bytes, 5);
    MakeFile(r + "/d/same", bytes, 5);
    MakeFile(l + "/d/diff", bytes, 5);
    MakeFile(r + "/d/diff", bytes.substr(1) + "y", 5);
    MakeFile(l + "/d/size", bytes, 5);
    MakeFile(r + "/d/size", bytes + "z", 5);
    MakeFile(l + "/lonly", bytes, 5);
    Reload(l, r);
    ASSERT_FALSE(Session->GetRules().UseContentComparison());
    Select({"d", "lonly"});
    TOpCompareRecorder recorder;
    auto op = MakeOp(c.Kind, recorder);
    op->Run(true);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(+Status("d/same"), +fcsBinaryNoMod);
    EXPECT_EQ(+Status("d/diff"), +fcsBinaryMod);
    EXPECT_EQ(+Status("d/size"), +fcsBinaryMod);
    EXPECT_EQ(+Status("lonly"), +fcsUnknownMod);
    EXPECT_EQ(recorder.Raised, 1);
    EXPECT_THAT(RelPaths(recorder.Rows), ElementsAre("d/diff", "d/same", "d/size", "lonly"));
    EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully compared 4 items.")));
    EXPECT_EQ(op->ProgressImageIndex(), 95);
    EXPECT_FALSE(Session->GetRules().UseContentComparison());
    EXPECT_EQ(Tree().GetPendingJobCount(Find("d")), 0);
  }
}

// Runs first in the thread group every comparison of the operation shares
// (one comparison thread), until it is opened: the comparisons made after it
// are initialised and wait.
class TOpCompareGateJob : public TThreadJob {
public:
  using TThreadJob::TThreadJob;
  std::atomic<bool> Running{false}, Open{false};

protected:
  void Init() override
  {
    TThreadJob::Init();
    SetThreadGroup(Context()->GetThreadGroup("TDirTreeContentCompareJob0"));
  }
  void Execute() override
  {
    Running = true;
    while (!Open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

class TOpGatedCompare : public TOpCompare {
public:
  using TOpCompare::TOpCompare;
  TOpCompareGateJob* Gate = nullptr;

protected:
  using TOpCompare::CreateJobs;
  bool CreateJobs() override
  {
    Gate = GetContext()->MakeJob<TOpCompareGateJob>();
    return TOpCompare::CreateJobs();
  }
};

// A row freed while its job waits (initialised, behind another job of its
// thread group) is cancelled, not listed and not counted, and the pending
// count its job gave the folder goes back; the other row of its batch or
// folder is compared.
TEST_F(OpCompare, RowDeletedWhileItsJobWaits)
{
  const std::int32_t threads = DirContentCompareThreads.exchange(1);
  const auto restore = VtOnScopeExit([&] { DirContentCompareThreads = threads; });
  for (const std::size_t size : {std::size_t{10}, std::size_t{1200000}}) {
    SCOPED_TRACE(size);
    const std::string l = "L" + std::to_string(size), r = "R" + std::to_string(size);
    for (const std::string& side : {l, r})
      for (const char* name : {"/d/gone", "/d/kept"}) MakeFile(side + name, std::string(size, 'k'));
    Reload(l, r);
    Select({"d"});
    TOpCompareRecorder recorder;
    TOpGatedCompare op(&LogOwner, *Session);
    op.SetKind(ccBinary);
    recorder.Attach(op);
    op.Run(false);
    ASSERT_NE(op.Gate, nullptr);
    // Opened on every way out: the operation waits for its jobs when freed.
    const auto open = VtOnScopeExit([&] { op.Gate->Open = true; });
    ASSERT_TRUE(RunUntil([&] { return op.Gate->Running && Tree().GetPendingJobCount(Find("d")) == 2; }));
    std::filesystem::remove(Folder.File(l + "/d/gone"));
    std::filesystem::remove(Folder.File(r + "/d/gone"));
    ASSERT_TRUE(RunUntil([&] { return Find("d/gone") == nullptr; }));
    EXPECT_EQ(Tree().GetPendingJobCount(Find("d")), 1);
    op.Gate->Open = true;
    ASSERT_TRUE(RunUntil([&] { return recorder.Completions == 1; }));
    EXPECT_THAT(RelPaths(recorder.Rows), ElementsAre("d/kept"));
    EXPECT_EQ(+Status("d/kept"), +fcsBinaryNoMod);
    EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully compared 1 items.")));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Tree().GetPendingJobCount(Find("d")), 0);
  }
}

// A cancelled run raises no results; a run whose comparison failed (in a
// job of its own: the context ends in error) does, with the failed row, and
// says so in its summary.
TEST_F(OpCompare, CancelledRunRaisesNothingAFailedOneDoes)
{
  for (const char* side : {"L", "R"}) {
    MakeFile(std::string(side) + "/d/secret", std::string(1200000, 's'));
    MakeFile(std::string(side) + "/d/open", "abc");
  }
  ASSERT_EQ(::chmod(Folder.File("L/d/secret").c_str(), 0), 0);
  Reload();
  Select({"d"});
  {
    TOpCompareRecorder recorder;
    auto op = MakeOp(ccBinary, recorder);
    op->Run(false);
    op->Pause();
    op->Cancel();
    ASSERT_TRUE(RunUntil([&] { return recorder.Completions == 1; }));
    EXPECT_EQ(recorder.Raised, 0);
    EXPECT_EQ(+Status("d/open"), +fcsUnknownMod);
  }
  Log->Clear();
  TOpCompareRecorder recorder;
  auto op = MakeOp(ccBinary, recorder);
  // Root reads anything: the comparison then runs as user nobody.
  const bool root = ::geteuid() == 0;
  op->Run(false);
  if (root) {
    ASSERT_EQ(::seteuid(65534), 0);
  }
  const bool done = RunUntil([&] { return recorder.Completions == 1; });
  if (root) {
    ASSERT_EQ(::seteuid(0), 0);
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(op->GetContext()->Status(), jcsError);
  EXPECT_EQ(recorder.Raised, 1);
  EXPECT_THAT(RelPaths(recorder.Rows), testing::Contains("d/secret"));
  EXPECT_EQ(+Status("d/secret"), +fcsUnknownMod);
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Failed to compare")));
  EXPECT_TRUE(Logged("secret"));
}

// The results as the dialog lists them: each group in order with its count,
// its rows in logical order and their icons (binary and rules-based same in
// one group with different icons; a right orphan by its right name and
// path); next difference walks the difference icons and finds nothing after
// the last; a row is found by its entries and opened with both entries; a
// freed row is forgotten.
TEST_F(OpCompare, ResultsGroupsIconsAndNavigation)
{
  for (const char* name : {"bsame10", "bsame9", "rsame", "similar", "bdiff", "sdiff", "unknown"}) {
    MakeFile(std::string("L/") + name, "1");
    MakeFile(std::string("R/") + name, "1");
  }
  MakeFile("L/lonly", "1");
  MakeFile("L/sub/both", "1");
  MakeFile("R/sub/both", "1");
  MakeFile("R/sub/ronly", "1");
  Load<TDirCompareSession>({{"L", "R"}});
  const std::vector<std::pair<const char*, TFileCompareStatus>> statuses = {
      {"bsame10", fcsBinaryNoMod}, {"bsame9", fcsBinaryNoMod}, {"rsame", fcsNoMod},
      {"similar", fcsInsigMod},    {"bdiff", fcsBinaryMod},    {"sdiff", fcsSigMod}};
  std::vector<PVtNode> rows;
  for (const auto& [name, status] : statuses) {
    Tree().SetContentCompareStatus(Find(name), fsCenter, status);
    rows.push_back(Find(name));
  }
  for (const char* name : {"unknown", "lonly", "sub/ronly"}) rows.push_back(Find(name));
  TOpCompareResultsModel results(*Session);
  int changed = 0;
  results.OnChanged = TNotifyEvent{[](void* Object, void*) { ++*static_cast<int*>(Object); }, &changed};
  results.Init(rows, true, false);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(results.Caption(), "Binary Comparison Results");
  std::vector<std::string> lines;
  for (int i = 0; i < results.ItemCount(); ++i) {
    const TOpCompareResultItem& item = results.Items(i);
    EXPECT_TRUE(item.Expanded);
    EXPECT_EQ(item.Heading, item.Node == nullptr);
    lines.push_back((item.Heading ? "" : "  ") + item.Text + " " + std::to_string(item.ImageIndex));
  }
  EXPECT_THAT(lines, ElementsAre("3 same file(s) 2", "  bsame9 1", "  bsame10 1", "  rsame 2",
                                 "1 similar file(s) 3", "  similar 3",
                                 "2 difference file(s) 4", "  bdiff 5", "  sdiff 4",
                                 "1 left orphan file(s) 9", "  lonly 9",
                                 "1 right orphan file(s) 10", "  sub/ronly 10",
                                 "1 uncompared file(s) -1", "  unknown -1"));
  for (const auto& [crc, binary, caption] : std::vector<std::tuple<bool, bool, std::string>>{
           {true, true, "CRC Comparison Results"}, {false, false, "Rules-Based Comparison Results"}}) {
    TOpCompareResultsModel other(*Session);
    other.Init(rows, binary, crc);
    EXPECT_EQ(other.Caption(), caption);
  }

  // Next difference from the top: similar, bdiff, sdiff, lonly, sub/ronly,
  // then nothing, the selection staying on the last.
  std::vector<std::string> walked;
  PVtNode row = nullptr;
  for (int from = -1; results.MoveToDiff(true, from, row); from = results.Selected())
    walked.push_back(DirTestRelPath(Tree(), row));
  EXPECT_THAT(walked, ElementsAre("similar", "bdiff", "sdiff", "lonly", "sub/ronly"));
  const int last = results.Selected();
  EXPECT_FALSE(results.MoveToDiff(true, last, row));
  EXPECT_EQ(results.Selected(), last);
  ASSERT_TRUE(results.MoveToDiff(false, last, row));
  EXPECT_EQ(DirTestRelPath(Tree(), row), "lonly");

  int index = -1;
  PVtNode bdiff = Find("bdiff");
  ASSERT_TRUE(results.FindNode(Tree().GetEntry(bdiff, dsLeft), Tree().GetEntry(bdiff, dsRight), index));
  EXPECT_EQ(results.Items(index).Text, "bdiff");
  EXPECT_FALSE(results.FindNode(Tree().GetEntry(bdiff, dsLeft), nullptr, index));
  TFileSessionData data;
  EXPECT_FALSE(results.OpenRequest(0, data));  // a heading
  ASSERT_TRUE(results.OpenRequest(index, data));
  EXPECT_EQ(data.Entries[fsLeft].get(), Tree().GetEntry(bdiff, dsLeft));
  EXPECT_EQ(data.Entries[fsRight].get(), Tree().GetEntry(bdiff, dsRight));

  std::filesystem::remove(Folder.File("L/bdiff"));
  std::filesystem::remove(Folder.File("R/bdiff"));
  ASSERT_TRUE(RunUntil([&] { return Find("bdiff") == nullptr; }));
  EXPECT_EQ(results.Items(index).Node, nullptr);
  EXPECT_FALSE(results.OpenRequest(index, data));
}

// The dialog: on a snapshot only CRC can be chosen and the stored kind stays
// as it was; elsewhere the stored kind is offered and the chosen one stored.
// With "Show results dialog" the results dialog the folder view supplies is
// filled; "Don't show again" turns OpConfirmCompare off, and the next run
// starts at once.
TEST_F(OpCompare, DialogForcesCRCOnASnapshotAndKeepsTheStoredKind)
{
  MakeFile("L/a", "same", 5);
  MakeFile("R/a", "same", 5);
  MakeDir("snap");
  const int snapshotKind = VfsRegisterSnapshotKind();
  const auto unregister = VtOnScopeExit([&] {
    Session.reset();
    VfsManager()->UnregisterArchiveResource(snapshotKind);
  });
  {
    TJobContext* context = NewContext();
    WriteSnapshot(context, Folder.File("R"), Folder.File("snap/r.dvss"), {bwoIncludeCRCs});
    ASSERT_TRUE(context->WaitFor());
    ASSERT_EQ(context->Status(), jcsSuccess) << context->ErrorMessage();
  }
  struct TCase {
    const char* Right;
    bool Forced;
    TDirContentCompareKind Chosen, StoredAfter;
  };
  for (const TCase& c : {TCase{"snap/r.dvss", true, ccCRC32, ccRulesBased}, TCase{"R", false, ccBinary, ccBinary}}) {
    SCOPED_TRACE(c.Right);
    Session.reset();
    TOpCompareDialogModel::State()->SetKind(ccRulesBased);
    GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmCompare, true);
    Load<TDirCompareSession>({{"L", c.Right}});
    Select({"a"});
    TOpCompareDialogModel model(*Session, &LogOwner);
    TOpCompareResultsModel results(*Session);
    model.OnGetResultsDlg = TOpCompareGetResultsDlgEvent{
        [](void* Object, void*, TOpCompareResultsModel*& Dlg) { Dlg = static_cast<TOpCompareResultsModel*>(Object); },
        &results};
    int completed = 0;
    model.OnRunCompleted = TNotifyEvent{[](void* Object, void*) { ++*static_cast<int*>(Object); }, &completed};
    ASSERT_TRUE(model.Run());
    EXPECT_EQ(model.ForceCRC32(), c.Forced);
    EXPECT_TRUE(model.KindEdit(ccCRC32).Checked == c.Forced);
    EXPECT_TRUE(model.KindEdit(ccRulesBased).Checked == !c.Forced);
    EXPECT_EQ(model.KindEdit(ccBinary).Enabled, !c.Forced);
    EXPECT_EQ(model.KindEdit(ccRulesBased).Enabled, !c.Forced);
    model.KindClick(ccBinary);
    EXPECT_EQ(model.KindEdit(c.Chosen).Checked, true);
    model.ShowResultsDlgClick(true);
    model.DontShowAgainClick(true);
    ASSERT_TRUE(model.Close(true));
    ASSERT_TRUE(RunUntil([&] { return completed == 1; }));
    EXPECT_EQ(model.CompareOp().Kind(), c.Chosen);
    EXPECT_EQ(+Status("a"), +fcsBinaryNoMod);
    // As saved: a new manager reads the state file.
    StateManager = std::make_unique<TStateManager>();
    ASSERT_EQ(StateManager->LoadGlobal(), "");
    EXPECT_EQ(TOpCompareDialogModel::State()->Kind(), c.StoredAfter);
    EXPECT_TRUE(TOpCompareDialogModel::State()->ShowResultsDlg());
    EXPECT_EQ(results.Caption(), c.Forced ? "CRC Comparison Results" : "Binary Comparison Results");
    ASSERT_EQ(results.ItemCount(), 2);
    EXPECT_EQ(results.Items(1).Text, "a");
    EXPECT_FALSE(GetDvPrefs().Bools(TDvPrefs::ipOpConfirmCompare));
    TOpCompareDialogModel again(*Session, &LogOwner);
    EXPECT_FALSE(again.Run()) << "started without the dialog";
    EXPECT_TRUE(again.ShowResultsDlgEdit().Checked);
    ASSERT_TRUE(RunUntil([&] { return again.Op().GetContext()->IsCompleted(); }));
  }
}
