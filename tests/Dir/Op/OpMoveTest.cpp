#include "OpMove.h"

#include "DirLoadTestSupport.h"
#include "DirSession.h"
#include "DirState.h"
#include "DirTree.h"
#include "Dv/DvMessageDlgTestSupport.h"
#include "DvGeneralPrefs.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "DvPrefs.h"
#include "TestFiles.h"
#include "Vfs/VfsArchiveTestSupport.h"
#include "VfsArchiveZip.h"
#include "VfsCopyJobs.h"
#include "VfsWriteJobs.h"
#include "VtClasses.h"
#include "VtFileAPI.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// Records the kind of every job made, and runs Created for each.
template <typename T>
class TMoveRecordingOp : public T {
public:
  using T::T;
  std::vector<std::string> Made;  // "mkdir <name>", "move <row>", "exchange <row>"
  std::function<void(PVtNode)> Created;

protected:
  void JobCreated(PVtNode Node, TJob* Job) override
  {
    T::JobCreated(Node, Job);
    const std::string row = DirTestRelPath(this->Tree(), Node);
    if (auto* make = dynamic_cast<TVfsMakeDirJob*>(Job))
      Made.push_back("mkdir " + make->Name());
    else if (dynamic_cast<TVfsMoveToJob*>(Job))
      Made.push_back("move " + row);
    else
      Made.push_back("exchange " + row);
    if (Created) Created(Node);
  }
};

// A dialog model that counts its completed runs.
template <typename T>
class TCountedModel : public T {
public:
  template <typename... TArgs>
  explicit TCountedModel(TArgs&&... Args) : T(std::forward<TArgs>(Args)...)
  {
    this->OnRunCompleted = VtMethod<&TCountedModel::Done>(this);
  }
  int Completions = 0;

private:
  void Done(void* /*Sender*/) { ++Completions; }
};

}  // namespace

class OpMove : public TDirLoadTest {
protected:
  OpMove()
  {
    Log->SetIncludes(TDvLogIncludes{liWarning, liOpSummary});
    PrefsManager = std::make_unique<TPrefsManager>();
  }
  ~OpMove() override
  {
    Session.reset();
    PrefsManager.reset();
  }
  void Select(const std::vector<std::string>& Rows, TVtSides Sides = TVtSides{vtsLeft})
  {
    for (const std::string& path : Rows) {
      PVtNode node = Find(path);
      ASSERT_NE(node, nullptr) << path;
      Tree().SetSelected(node, Sides);
    }
  }
  std::unique_ptr<TMoveRecordingOp<TOpMove>> MakeMove(TDirSide From = dsLeft)
  {
    auto op = std::make_unique<TMoveRecordingOp<TOpMove>>(&LogOwner, *Session);
    op->SetPermittedSides({From});
    return op;
  }
  std::unique_ptr<TMoveRecordingOp<TOpMoveBoth>> MakeExchange()
  {
    return std::make_unique<TMoveRecordingOp<TOpMoveBoth>>(&LogOwner, *Session);
  }
  std::string Read(const std::string& Rel) const { return ReadTestFile(Folder.File(Rel)); }
  bool Exists(const std::string& Rel) const
  {
    std::error_code error;
    return std::filesystem::symlink_status(Folder.File(Rel), error).type() != std::filesystem::file_type::not_found;
  }
  std::int64_t Inode(const std::string& Rel) const { return VtGetFileInode(Folder.File(Rel)); }
  std::vector<std::string> Summaries() const
  {
    std::vector<std::string> texts;
    for (int i = 0; i < Log->Count(); ++i)
      if (Log->Items(i).MessageType == lmtOpSummary) texts.push_back(Log->Messages(i));
    return texts;
  }
  std::vector<std::string> Names(const std::string& Rel) const { return TestFolderNames(Folder.File(Rel)); }
  // Runs a tool in the test folder: its output, once it exited 0.
  std::string Tool(const std::vector<std::string>& Argv) const
  {
    const auto [code, out] = VfsArcTestRunTool(Folder.Path(), Argv);
    EXPECT_EQ(code, 0) << Argv[0] << ": " << out;
    return out;
  }
};

// Within one volume a folder new on the target moves with one job: the
// folder and its files keep their inodes.
TEST_F(OpMove, FolderOnOneVolumeIsOneJob)
{
  MakeFile("L/dir/a", "a");
  MakeFile("L/dir/sub/b", "b");
  MakeDir("R");
  const std::int64_t folder = Inode("L/dir"), file = Inode("L/dir/sub/b");
  Load<TDirCompareSession>({{"L", "R"}});
  Select({"dir"});
  auto op = MakeMove();
  op->Run(true);
  EXPECT_THAT(op->Made, ElementsAre("move dir"));
  EXPECT_EQ(op->ProgressImageIndex(), 100);
  EXPECT_FALSE(Exists("L/dir"));
  EXPECT_EQ(Inode("R/dir"), folder);
  EXPECT_EQ(Inode("R/dir/sub/b"), file);
  EXPECT_EQ(Read("R/dir/a"), "a");
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully moved 1 items.")));
}

// Into a zip archive (another store) a folder is made on the target, each
// file moves by itself, and each source folder is removed only after its
// contents moved (a removal that ran first would fail: the folder was not
// empty).
TEST_F(OpMove, IntoAZipArchiveMovesPieceByPiece)
{
  struct TKinds {
    std::vector<int> Indexes = VfsRegisterZipArchiveKinds(*VfsManager());
    ~TKinds() { VfsUnregisterZipArchiveKinds(*VfsManager(), Indexes); }
  } kinds;
  MakeFile("L/dir/a", "a");
  MakeFile("L/dir/sub/b", "b");
  MakeFile("keep", "kept");
  Tool({"zip", "-q", "R.zip", "keep"});
  Load<TDirCompareSession>({{"L", "R.zip"}});
  ASSERT_NE(Find("keep"), nullptr) << "the archive is listed";
  Select({"dir"});
  auto op = MakeMove();
  op->Run(true);
  EXPECT_THAT(op->Made, ElementsAre("mkdir dir", "mkdir sub", "move dir/sub/b", "move dir/a"));
  EXPECT_FALSE(Exists("L/dir"));
  EXPECT_THAT(Names("L"), IsEmpty());
  std::vector<std::string> listing = SplitString(Tool({"unzip", "-Z1", "R.zip"}), "\n");
  std::sort(listing.begin(), listing.end());
  EXPECT_THAT(listing, ElementsAre("dir/", "dir/a", "dir/sub/", "dir/sub/b", "keep"));
  EXPECT_EQ(Tool({"unzip", "-p", "R.zip", "dir/sub/b"}), "b");
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully moved 2 items.")));
}

// A folder holding an item hidden by the filters is emptied of its visible
// items only: the folder and the hidden item stay on the source side.
TEST_F(OpMove, HiddenItemStaysWithItsFolder)
{
  MakeFile("L/dir/a.txt", "a");
  MakeFile("L/dir/deep/b.txt", "b");
  MakeFile("L/dir/deep/h.log", "hidden");
  MakeDir("R");
  Load<TDirCompareSession>({{"L", "R"}}, [](TDirSession& S) { S.SetNameFilter("*.txt"); });
  Select({"dir"});
  auto op = MakeMove();
  op->Run(true);
  EXPECT_THAT(Names("L/dir"), ElementsAre("deep"));
  EXPECT_THAT(Names("L/dir/deep"), ElementsAre("h.log"));
  EXPECT_EQ(Read("R/dir/a.txt"), "a");
  EXPECT_EQ(Read("R/dir/deep/b.txt"), "b");
  EXPECT_FALSE(Exists("R/dir/deep/h.log"));
}

// Right to left, onto a same-named older file: the target is replaced by
// the source's inode; a declined newer target keeps its bytes, its source
// and the folder above stay.
TEST_F(OpMove, RightToLeftReplacesAndADeclinedTargetKeepsItsFolder)
{
  MakeFile("R/f", "new", 50);
  MakeFile("L/f", "old", 0);
  MakeFile("R/dir/n", "src", 0);
  MakeFile("L/dir/n", "newer", 50);
  MakeFile("R/dir/plain", "plain", 0);
  Load<TDirCompareSession>({{"L", "R"}});
  Select({"f", "dir"}, TVtSides{vtsRight});
  const std::int64_t source = Inode("R/f");
  OpSetReplaceAnswerer([](TComponent*, const TOpReplaceQuestion&) { return dmbNo; });
  auto op = MakeMove(dsRight);
  op->Run(true);
  OpSetReplaceAnswerer({});
  EXPECT_EQ(op->ProgressImageIndex(), 101);
  EXPECT_EQ(Read("L/f"), "new");
  EXPECT_EQ(Inode("L/f"), source);
  EXPECT_FALSE(Exists("R/f"));
  EXPECT_EQ(Read("L/dir/n"), "newer");
  EXPECT_EQ(Read("R/dir/n"), "src");
  EXPECT_EQ(Read("L/dir/plain"), "plain");
  EXPECT_THAT(Names("R/dir"), ElementsAre("n"));
}

// A side held read-only is neither moved from nor moved into.
TEST_F(OpMove, ReadOnlySidesStay)
{
  for (const TDirSide readOnly : {dsLeft, dsRight}) {
    SCOPED_TRACE(readOnly == dsLeft ? "left read-only" : "right read-only");
    const std::string l = readOnly == dsLeft ? "L1" : "L2", r = readOnly == dsLeft ? "R1" : "R2";
    Session.reset();
    MakeFile(l + "/lonly", "l");
    MakeFile(r + "/ronly", "r");
    Load<TDirCompareSession>({{l, r}});
    Session->SetNoEdit(readOnly, true);
    Select({"lonly"}, TVtSides{vtsLeft});
    Select({"ronly"}, TVtSides{vtsRight});
    for (const TDirSide from : {dsLeft, dsRight}) MakeMove(from)->Run(true);
    EXPECT_THAT(Names(l), ElementsAre("lonly"));
    EXPECT_THAT(Names(r), ElementsAre("ronly"));
  }
}

// An item rewritten by another process after the comparison fails with
// "changed since it was compared" and keeps its bytes: a target about to be
// replaced, a source about to be moved, and either file of an exchange.
TEST_F(OpMove, ChangedItemFailsAndKeepsItsBytes)
{
  struct TCase {
    const char* Name;
    bool Exchange;
    const char* Changed;  // the side whose file is rewritten once the job is made
  };
  int n = 0;
  for (const TCase& c : std::vector<TCase>{{"target", false, "R"},
                                           {"source", false, "L"},
                                           {"exchange left", true, "L"},
                                           {"exchange right", true, "R"}}) {
    SCOPED_TRACE(c.Name);
    // Folders of their own: the store's listings of earlier ones may lag.
    const std::string l = "L" + std::to_string(++n), r = "R" + std::to_string(n);
    Session.reset();
    Log->Clear();
    MakeFile(l + "/f", "left", 50);
    MakeFile(r + "/f", "right", 0);
    Load<TDirCompareSession>({{l, r}});
    Select({"f"}, TVtSides{vtsLeft, vtsRight});
    const bool leftChanged = std::string(c.Changed) == "L";
    const std::string changed = (leftChanged ? l : r) + "/f", other = (leftChanged ? r : l) + "/f";
    const auto rewrite = [&](PVtNode) { MakeFile(changed, "rewritten elsewhere", 20); };
    if (c.Exchange) {
      auto op = MakeExchange();
      op->Created = rewrite;
      op->Run(true);
    } else {
      auto op = MakeMove();
      op->Created = rewrite;
      op->Run(true);
    }
    EXPECT_EQ(Read(changed), "rewritten elsewhere");
    EXPECT_EQ(Read(other), leftChanged ? "right" : "left");
    EXPECT_TRUE(Logged("f changed since it was compared."));
    EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Failed to")));
  }
}

// Same-named local files of one volume swap names in one step: each name
// now holds the other's inode, and nothing else appears in either folder.
TEST_F(OpMove, ExchangeOfSameNamedFilesSwapsInodes)
{
  MakeFile("L/f", "left", 10);
  MakeFile("R/f", "right", 0);
  MakeFile("R/f0", "taken");
  MakeFile("R/f1", "taken");
  const std::int64_t left = Inode("L/f"), right = Inode("R/f");
  Load<TDirCompareSession>({{"L", "R"}});
  Select({"f"}, TVtSides{vtsLeft, vtsRight});
  auto op = MakeExchange();
  op->Run(true);
  EXPECT_THAT(op->Made, ElementsAre("exchange f"));
  EXPECT_EQ(op->ProgressImageIndex(), 103);
  EXPECT_EQ(Inode("L/f"), right);
  EXPECT_EQ(Inode("R/f"), left);
  EXPECT_EQ(Read("L/f"), "right");
  EXPECT_EQ(Read("R/f"), "left");
  EXPECT_THAT(Names("L"), ElementsAre("f"));
  EXPECT_THAT(Names("R"), ElementsAre("f", "f0", "f1"));
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully exchanged 1 items.")));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Tree().GetEntry(Find("f"), dsLeft)->Size(), 5);
}

// An exchange that cannot finish leaves both names holding their files: the
// right file is immutable, so it cannot leave its name, and the left file
// must not have left its own meanwhile.
TEST_F(OpMove, FailedExchangeLeavesBothFilesInPlace)
{
  MakeFile("L/f", "left", 10);
  MakeFile("R/f", "right", 0);
  if (geteuid() != 0 || VfsArcTestRunTool(Folder.Path(), {"chattr", "+i", "R/f"}).first != 0)
    GTEST_SKIP() << "needs a file system and rights that make a file immutable";
  const auto mutableAgain = [this] { Tool({"chattr", "-i", "R/f"}); };
  Load<TDirCompareSession>({{"L", "R"}});
  Select({"f"}, TVtSides{vtsLeft, vtsRight});
  MakeExchange()->Run(true);
  mutableAgain();
  EXPECT_EQ(Read("L/f"), "left");
  EXPECT_EQ(Read("R/f"), "right");
  EXPECT_THAT(Names("L"), ElementsAre("f"));
  EXPECT_THAT(Names("R"), ElementsAre("f"));
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Failed to exchange 1 items.")));
}

// The exchange of rows on one side, or with differently named items, moves
// each item across; same-named folders are skipped.
TEST_F(OpMove, ExchangeMovesOneSidedRowsAndSkipsFolders)
{
  MakeFile("L/lonly", "l");
  MakeFile("R/ronly", "r");
  MakeFile("L/dir/x", "lx");
  MakeFile("R/dir/y", "ry");
  Load<TDirCompareSession>({{"L", "R"}});
  Select({"lonly", "ronly", "dir"}, TVtSides{vtsLeft, vtsRight});
  auto op = MakeExchange();
  op->Run(true);
  EXPECT_EQ(Read("R/lonly"), "l");
  EXPECT_EQ(Read("L/ronly"), "r");
  EXPECT_THAT(Names("L"), ElementsAre("dir", "ronly"));
  EXPECT_THAT(Names("R"), ElementsAre("dir", "lonly"));
  EXPECT_THAT(Names("L/dir"), ElementsAre("x"));
  EXPECT_THAT(Names("R/dir"), ElementsAre("y"));
  EXPECT_EQ(op->SkippedCount(), 1);
}

// The upload exchange of two local files: each file ends up with the
// other's bytes and time (the left one was the newer), although the right
// file is written before its bytes are put on the left.
TEST_F(OpMove, MoveBothJobSwapsContentsAndTimes)
{
  MakeFile("L/f", "left bytes", 100);
  MakeFile("R/f", "right", 0);
  Load<TDirCompareSession>({{"L", "R"}});
  PVtNode row = Find("f");
  const std::unique_ptr<TJobContext> context = Session->CreateOpContext(&LogOwner);
  TJob* job = context->MakeJob<TOpMoveBothJob>(Tree().GetEntry(row, dsLeft), Tree().GetEntry(row, dsRight));
  context->Run();
  context->WaitFor();
  EXPECT_EQ(job->Status(), jsSuccess) << job->ErrorMessage();
  EXPECT_EQ(Read("L/f"), "right");
  EXPECT_EQ(Read("R/f"), "left bytes");
  EXPECT_LT(VtGetFileTime(Folder.File("L/f")), VtGetFileTime(Folder.File("R/f")));
  EXPECT_THAT(Names("L"), ElementsAre("f"));
  EXPECT_THAT(Names("R"), ElementsAre("f"));
}

// Same-named files of a folder and a zip archive exchange their bytes
// through uploads: each side ends with the other's content, the archive
// still lists its other member.
TEST_F(OpMove, ExchangeWithAZipArchiveUploadsBothWays)
{
  struct TKinds {
    std::vector<int> Indexes = VfsRegisterZipArchiveKinds(*VfsManager());
    ~TKinds() { VfsUnregisterZipArchiveKinds(*VfsManager(), Indexes); }
  } kinds;
  MakeFile("L/f", "left bytes", 50);
  MakeFile("f", "zipped");
  MakeFile("keep", "kept");
  Tool({"zip", "-q", "R.zip", "f", "keep"});
  Load<TDirCompareSession>({{"L", "R.zip"}});
  Select({"f"}, TVtSides{vtsLeft, vtsRight});
  auto op = MakeExchange();
  op->Run(true);
  EXPECT_THAT(op->Made, ElementsAre("exchange f"));
  EXPECT_EQ(Read("L/f"), "zipped");
  EXPECT_EQ(Tool({"unzip", "-p", "R.zip", "f"}), "left bytes");
  EXPECT_EQ(Tool({"unzip", "-p", "R.zip", "keep"}), "kept");
  EXPECT_THAT(Names("L"), ElementsAre("f"));
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully exchanged 1 items.")));
}

// ---------------------------------------------------------------------------
// Dialog models

// The move dialog: a named direction checks its side and offers "Don't show
// again"; without one, OpConfirmMove off and items on one side only, the
// direction follows the side and the move runs at once; items on both
// sides show the dialog. The exchange dialog checks every side with items
// and is shown while OpConfirmMove is on.
TEST_F(OpMove, DialogModels)
{
  struct TCase {
    const char* Name;
    TOpMoveDirection Direction;
    bool Confirm;
    TVtSides Selected;
    bool Shown;
    bool DontShowAgain;
    TOpMoveDirection Taken;
    bool LeftChecked, RightChecked;
  };
  const std::vector<TCase> cases = {
      {"named, confirm", omLeftToRight, true, TVtSides{vtsLeft, vtsRight}, true, true, omLeftToRight, true, false},
      {"named right, confirm", omRightToLeft, true, TVtSides{vtsLeft, vtsRight}, true, true, omRightToLeft, false, true},
      {"named, no confirm", omRightToLeft, false, TVtSides{vtsLeft, vtsRight}, false, true, omRightToLeft, false, true},
      {"unknown, confirm", omUnknown, true, TVtSides{vtsRight}, true, false, omUnknown, false, true},
      {"unknown, one side", omUnknown, false, TVtSides{vtsRight}, false, false, omRightToLeft, false, true},
      {"unknown, both sides", omUnknown, false, TVtSides{vtsLeft, vtsRight}, true, false, omUnknown, true, false},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string l = "L" + std::to_string(++n), r = "R" + std::to_string(n);
    Session.reset();
    MakeFile(l + "/a", "l");
    MakeFile(r + "/a", "r");
    Load<TDirCompareSession>({{l, r}});
    Select({"a"}, c.Selected);
    GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmMove, c.Confirm);
    TCountedModel<TOpMoveDialogModel> model(&LogOwner, *Session, c.Direction);
    EXPECT_EQ(model.Caption(), "Move to Side");
    EXPECT_EQ(model.ActionText(), "Move selected files, folders.");
    EXPECT_EQ(model.HiddenWarnText(), "Folders with hidden items will not be moved.");
    EXPECT_TRUE(model.HiddenWarnVisible());
    EXPECT_EQ(model.Run(), c.Shown);
    ASSERT_TRUE(RunUntil([&] { return !model.Op().BuildContext() || model.Op().BuildContext()->IsCompleted(); }));
    EXPECT_EQ(model.DontShowAgainEdit().Visible, c.DontShowAgain);
    EXPECT_EQ(model.Direction(), c.Taken);
    EXPECT_EQ(model.SideEdit(dsLeft).Checked, c.LeftChecked);
    EXPECT_EQ(model.SideEdit(dsRight).Checked, c.RightChecked);
    if (c.Shown) {
      model.DontShowAgainClick(true);
      ASSERT_TRUE(model.Close(true));
    }
    ASSERT_TRUE(RunUntil([&] { return model.Completions == 1; }));
    EXPECT_EQ(GetDvPrefs().Bools(TDvPrefs::ipOpConfirmMove), c.Confirm && !(c.Shown && c.DontShowAgain));
    EXPECT_EQ(Read((c.LeftChecked ? r : l) + "/a"), c.LeftChecked ? "l" : "r");
    EXPECT_FALSE(Exists((c.LeftChecked ? l : r) + "/a"));
  }

  for (const bool confirm : {true, false}) {
    SCOPED_TRACE(confirm ? "exchange, confirm" : "exchange, no confirm");
    const std::string l = "L" + std::to_string(++n), r = "R" + std::to_string(n);
    Session.reset();
    MakeFile(l + "/a", "l");
    MakeFile(r + "/b", "r");
    Load<TDirCompareSession>({{l, r}});
    Select({"a"}, TVtSides{vtsLeft});
    GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmMove, confirm);
    TCountedModel<TOpMoveBothDialogModel> model(&LogOwner, *Session);
    EXPECT_EQ(model.Caption(), "Exchange");
    EXPECT_EQ(model.ActionText(), "Move selected files to other side.");
    EXPECT_EQ(model.Run(), confirm);
    ASSERT_TRUE(RunUntil([&] { return !model.Op().BuildContext() || model.Op().BuildContext()->IsCompleted(); }));
    EXPECT_TRUE(model.DontShowAgainEdit().Visible);
    EXPECT_EQ(model.Op().PermittedSides(), TDirSides{dsLeft});
    if (confirm) {
      model.DontShowAgainClick(true);
      ASSERT_TRUE(model.Close(true));
    }
    ASSERT_TRUE(RunUntil([&] { return model.Completions == 1; }));
    EXPECT_FALSE(GetDvPrefs().Bools(TDvPrefs::ipOpConfirmMove));
    EXPECT_EQ(Read(r + "/a"), "l");
  }
}
