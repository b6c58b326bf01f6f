#include "OpCopy.h"

#include "DirLoadTestSupport.h"
#include "DirRules.h"
#include "DirSession.h"
#include "DirState.h"
#include "DirTree.h"
#include "Dv/DvMessageDlgTestSupport.h"
#include "DvGeneralPrefs.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "DvPrefs.h"
#include "TestFiles.h"
#include "VfsMain.h"
#include "VfsWriteJobs.h"
#include "VtClasses.h"
#include "VtScopeGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// Records the kind of every job made, and runs Created for each.
template <typename T>
class TRecordingOp : public T {
public:
  using T::T;
  std::vector<std::string> Made;  // "mkdir <name>" or "copy <row>"
  std::function<void(PVtNode)> Created;

protected:
  void JobCreated(PVtNode Node, TJob* Job) override
  {
    T::JobCreated(Node, Job);
    if (auto* make = dynamic_cast<TVfsMakeDirJob*>(Job))
      Made.push_back("mkdir " + make->Name());
    else
      Made.push_back("copy " + DirTestRelPath(this->Tree(), Node));
    if (Created) Created(Node);
  }
};

}  // namespace

class OpCopy : public TDirLoadTest {
protected:
  OpCopy()
  {
    Log->SetIncludes(TDvLogIncludes{liWarning, liOpSummary});
    PrefsManager = std::make_unique<TPrefsManager>();
  }
  ~OpCopy() override
  {
    Session.reset();
    PrefsManager.reset();
  }
  void Select(const std::vector<std::string>& Rows, TDirSide Side = dsLeft)
  {
    for (const std::string& path : Rows) {
      PVtNode node = Find(path);
      ASSERT_NE(node, nullptr) << path;
      Tree().SetSelected(node, Side == dsLeft ? TVtSides{vtsLeft} : TVtSides{vtsRight});
    }
  }
  void SelectAll(TDirSide Side = dsLeft)
  {
    std::vector<std::string> rows;
    for (int i = 0; i < TVtMapTree::ChildCount(Tree().Root()); ++i)
      rows.push_back(DirTestRelPath(Tree(), TVtMapTree::Child(Tree().Root(), i)));
    Select(rows, Side);
  }
  std::unique_ptr<TRecordingOp<TOpCopy>> MakeCopy(TDirSide From = dsLeft)
  {
    auto op = std::make_unique<TRecordingOp<TOpCopy>>(&LogOwner, *Session);
    op->SetPermittedSides({From});
    return op;
  }
  std::string Read(const std::string& Rel) const { return ReadTestFile(Folder.File(Rel)); }
  std::vector<std::string> Summaries() const
  {
    std::vector<std::string> texts;
    for (int i = 0; i < Log->Count(); ++i)
      if (Log->Items(i).MessageType == lmtOpSummary) texts.push_back(Log->Messages(i));
    return texts;
  }
  std::vector<std::string> Names(const std::string& Rel) const { return TestFolderNames(Folder.File(Rel)); }
};

// Copying everything left to right: an empty folder is made, two files
// into one missing folder make one make-folder job, missing sibling folders
// are made in planned order, an older target is replaced; the trees then read equal to diff and rsync (contents, times, modes, links).
TEST_F(OpCopy, CopyAllMakesTheTreesEqual)
{
  MakeDir("L/empty");
  MakeFile("L/new/x", "x1", 5);
  MakeFile("L/new/y", "y1", 6, 0755);
  MakeFile("L/deep/a/f", "f", 7);
  MakeFile("L/deep/b/g", "g", 8);
  MakeFile("L/older", "new", 10);
  MakeFile("R/older", "old", 0);
  MakeFile("L/same", "same", 3);
  MakeFile("R/same", "same", 3);
  std::filesystem::create_symlink("same", Folder.File("L/link"));
  MakeDir("R");
  Load<TDirCompareSession>({{"L", "R"}});
  SelectAll();
  auto op = MakeCopy();
  op->Run(true);
  EXPECT_EQ(op->SidesWritten(), TDirSides{dsRight});
  EXPECT_EQ(op->ProgressImageIndex(), 96);
  const std::vector<std::string>& made = op->Made;
  EXPECT_EQ(std::count(made.begin(), made.end(), "mkdir new"), 1);
  const auto deepA = std::find(made.begin(), made.end(), "mkdir a");
  const auto deepB = std::find(made.begin(), made.end(), "mkdir b");
  EXPECT_TRUE(deepA < deepB && deepB != made.end());
  EXPECT_TRUE(std::filesystem::is_directory(Folder.File("R/empty")));
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully copied")));
  const std::string l = Folder.File("L"), r = Folder.File("R");
  EXPECT_EQ(TestShellOutput("diff -r '" + l + "' '" + r + "' 2>&1"), "");
  EXPECT_EQ(TestShellOutput("rsync -ani --modify-window=1 '" + l + "/' '" + r + "/' 2>&1"), "");
}

// Right to left copies the other way.
TEST_F(OpCopy, RightToLeft)
{
  MakeFile("L/a", "left");
  MakeFile("R/a", "right", 5);
  MakeFile("R/only", "only");
  Load<TDirCompareSession>({{"L", "R"}});
  SelectAll(dsRight);
  auto op = MakeCopy(dsRight);
  op->Run(true);
  EXPECT_EQ(Read("L/a"), "right");
  EXPECT_EQ(Read("L/only"), "only");
  EXPECT_EQ(op->ProgressImageIndex(), 97);
}

// A newer target asks the replace question; No to All skips every later
// newer target without asking, a read-only target is still asked. Declined
// items keep their bytes and count as skipped.
TEST_F(OpCopy, OverwriteQuestions)
{
  MakeFile("L/n1", "src", 0);
  MakeFile("R/n1", "newer1", 50);
  MakeFile("L/n2", "src", 0);
  MakeFile("R/n2", "newer2", 50);
  MakeFile("L/ro", "src", 50);
  MakeFile("R/ro", "readonly", 0, 0444);
  MakeFile("L/plain", "src", 50);
  MakeFile("R/plain", "old", 0);
  Load<TDirCompareSession>({{"L", "R"}});
  SelectAll();
  std::vector<std::string> replaceAsked;
  OpSetReplaceAnswerer([&](TComponent*, const TOpReplaceQuestion& Question) {
    replaceAsked.push_back(Question.Question);
    return dmbNoToAll;
  });
  TDvTestAnswers answers;
  answers.Answers = {dmbYes};
  auto op = MakeCopy();
  op->Run(true);
  OpSetReplaceAnswerer({});
  EXPECT_THAT(replaceAsked, ElementsAre("This folder contains a NEWER file named \"n1\"."));
  EXPECT_THAT(answers.Texts(), ElementsAre("ro is read-only.  Are you sure you want to overwrite it?"));
  EXPECT_EQ(Read("R/n1"), "newer1");
  EXPECT_EQ(Read("R/n2"), "newer2");
  EXPECT_EQ(Read("R/ro"), "src");
  EXPECT_EQ(Read("R/plain"), "src");
  EXPECT_EQ(op->SkippedCount(), 2);
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully copied 2 items.  2 items skipped.")));
}

// Each backup kind keeps the old bytes beside the new; the backup is the
// old file itself (a link to its inode), and none is made with backups off.
TEST_F(OpCopy, BackupsKeepTheOldBytes)
{
  struct TCase {
    bool On;
    TBackupKind Kind;
    const char* BackupName;
  };
  for (const TCase& c : std::vector<TCase>{{true, bkNameTildeExt, "f.~txt"},
                                           {true, bkNameExtBak, "f.txt.bak"},
                                           {true, bkNameExtTilde, "f.txt~"},
                                           {false, bkNameTildeExt, nullptr}}) {
    SCOPED_TRACE(c.BackupName ? c.BackupName : "off");
    Session.reset();
    std::filesystem::remove_all(Folder.File("L"));
    std::filesystem::remove_all(Folder.File("R"));
    MakeFile("L/f.txt", "new bytes", 50);
    MakeFile("R/f.txt", "old bytes", 0);
    MakeFile("R/f.txt.bak", "an older backup", 0);
    GetDvPrefs().SetBools(TDvPrefs::ipBackupOnCopy, c.On);
    GetDvPrefs().SetBackupKind(c.Kind);
    const std::int64_t oldInode = VtGetFileInode(Folder.File("R/f.txt"));
    Load<TDirCompareSession>({{"L", "R"}});
    Select({"f.txt"});
    MakeCopy()->Run(true);
    EXPECT_EQ(Read("R/f.txt"), "new bytes");
    std::vector<std::string> expected = {"f.txt", "f.txt.bak"};
    if (c.BackupName) {
      EXPECT_EQ(Read(std::string("R/") + c.BackupName), "old bytes");
      EXPECT_EQ(VtGetFileInode(Folder.File(std::string("R/") + c.BackupName)), oldInode);
      if (c.Kind != bkNameExtBak) expected.push_back(c.BackupName);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names("R"), expected);
    if (c.Kind != bkNameExtBak || !c.On) {
      EXPECT_EQ(Read("R/f.txt.bak"), "an older backup");
    }
  }
}

// A target rewritten by another process after it was listed fails with
// "changed since it was compared" and keeps its bytes; the rest is copied.
TEST_F(OpCopy, ChangedTargetFailsAndKeepsItsBytes)
{
  MakeFile("L/changed", "source", 50);
  MakeFile("R/changed", "listed", 0);
  MakeFile("L/other", "source", 50);
  MakeFile("R/other", "listed", 0);
  Load<TDirCompareSession>({{"L", "R"}});
  SelectAll();
  auto op = MakeCopy();
  op->Created = [this](PVtNode Node) {
    if (DirTestRelPath(Tree(), Node) == "changed") MakeFile("R/changed", "rewritten elsewhere", 20);
  };
  op->Run(true);
  EXPECT_EQ(Read("R/changed"), "rewritten elsewhere");
  EXPECT_EQ(Read("R/other"), "source");
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully copied 1 items.  Failed to copy 1 items.")));
  bool logged = false;
  for (int i = 0; i < Log->Count(); ++i) logged |= Log->Messages(i).find("changed since it was compared") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_THAT(Names("R"), ElementsAre("changed", "other"));
}

// Copy to output takes the left entry of a row on both sides, the right of
// a right-only row, and marks the copied rows merged.
TEST_F(OpCopy, CopyToOutputTakesTheLeftAndMarksMerged)
{
  MakeFile("L/both", "left");
  MakeFile("R/both", "right");
  MakeFile("R/ronly", "right only");
  MakeDir("O");
  Load<TDirMergeSession>({{"L", "R"}}, [this](TDirSession& S) { S.SetBaseSpecs(0, dsOutput, Folder.File("O")); });
  for (const char* row : {"both", "ronly"}) Tree().SetSelected(Find(row), TVtSides{vtsLeft, vtsRight});
  auto op = std::make_unique<TRecordingOp<TOpCopyToOutput>>(&LogOwner, *Session);
  op->SetPermittedSides({dsLeft, dsRight});
  op->Run(true);
  EXPECT_EQ(Read("O/both"), "left");
  EXPECT_EQ(Read("O/ronly"), "right only");
  EXPECT_EQ(op->ProgressImageIndex(), 99);
  ASSERT_TRUE(WaitIdle());
  for (const char* row : {"both", "ronly"}) EXPECT_TRUE(Tree().GetFlag(Find(row), dirFlagMerged)) << row;
}

// In a flattened view a file whose namesake lies in the destination base
// folder but is aligned with another row asks the unaligned question and
// then overwrites that file; No keeps it.
TEST_F(OpCopy, FlattenedUnalignedTargetIsAskedThenOverwritten)
{
  for (const TDvMsgDlgBtn answer : {dmbNo, dmbYes}) {
    SCOPED_TRACE(answer == dmbYes ? "yes" : "no");
    Session.reset();
    std::filesystem::remove_all(Folder.File("L"));
    std::filesystem::remove_all(Folder.File("R"));
    MakeFile("L/f", "base", 0);
    MakeFile("L/sub/f", "from sub", 50);
    MakeFile("R/f", "base", 0);
    Load<TDirCompareSession>({{"L", "R"}}, [](TDirSession& S) { S.GetState().SetDirHandling(dirFlatten); });
    PVtNode row = nullptr;
    for (int i = 0; i < TVtMapTree::ChildCount(Tree().Root()); ++i) {
      PVtNode child = TVtMapTree::Child(Tree().Root(), i);
      if (Tree().GetEntry(child, dsLeft) && !Tree().GetEntry(child, dsRight)) row = child;
    }
    ASSERT_NE(row, nullptr);
    Tree().SetSelected(row, TVtSides{vtsLeft});
    TDvTestAnswers answers;
    answers.Answers = {answer};
    MakeCopy()->Run(true);
    EXPECT_THAT(answers.Texts(), ElementsAre("f is not aligned with the source file, but is in the base folder, so it "
                                             "will be overwritten.  Are you sure you want to overwrite it?"));
    EXPECT_EQ(Read("R/f"), answer == dmbYes ? "from sub" : "base");
    EXPECT_THAT(Names("R"), ElementsAre("f"));
  }
}

// ---------------------------------------------------------------------------
// One file row, and the check-out of controlled targets

// The single-file copies take their row, not the selection, and ask
// nothing: a newer or read-only target is replaced; to the output the row
// is then marked merged.
TEST_F(OpCopy, OneFileRowCopiesWithoutQuestions)
{
  MakeFile("L/f", "left", 0);
  MakeFile("R/f", "newer right", 50, 0444);
  MakeFile("L/other", "left other", 50);
  MakeFile("R/other", "right other", 0);
  MakeDir("O");
  Load<TDirMergeSession>({{"L", "R"}}, [this](TDirSession& S) { S.SetBaseSpecs(0, dsOutput, Folder.File("O")); });
  Tree().SetSelected(Find("other"), TVtSides{vtsLeft, vtsRight});
  TDvTestAnswers answers;  // fails the test on any question
  OpSetReplaceAnswerer([](TComponent*, const TOpReplaceQuestion& Question) {
    ADD_FAILURE() << "unexpected question: " << Question.Question;
    return dmbCancel;
  });
  const auto reset = VtOnScopeExit([] { OpSetReplaceAnswerer({}); });

  TOpCopyFileToSide toLeft(&LogOwner, *Session, Find("f"), fsRight);
  toLeft.Run(true);
  EXPECT_EQ(Read("L/f"), "newer right");
  EXPECT_EQ(toLeft.ProgressImageIndex(), 97);
  ASSERT_TRUE(WaitIdle());

  TOpCopyFileToOutput toOutput(&LogOwner, *Session, Find("f"), fsLeft);
  toOutput.Run(true);
  EXPECT_EQ(Read("O/f"), "newer right");
  EXPECT_EQ(toOutput.ProgressImageIndex(), 99);
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(Tree().GetFlag(Find("f"), dirFlagMerged));
  EXPECT_FALSE(Tree().GetFlag(Find("other"), dirFlagMerged));
  EXPECT_THAT(Names("O"), ElementsAre("f"));
  EXPECT_EQ(Read("R/other"), "right other");
}

// A read-only target kept under version control but not checked out is
// checked out before anything runs; with no provider to do it the copy
// runs nothing, not even the files that needed no check-out.
TEST_F(OpCopy, ATargetToCheckOutStopsTheCopyWhenTheCheckOutFails)
{
  MakeFile("L/controlled", "new", 50);
  MakeFile("R/controlled", "old", 0, 0444);
  MakeFile("L/plain", "new", 50);
  MakeFile("R/plain", "old", 0);
  Load<TDirCompareSession>({{"L", "R"}});
  auto* entry = static_cast<IVfsEntryEx*>(Tree().GetEntry(Find("controlled"), dsRight));
  entry->SetVcsStatus(TVcsStatus{vcsControlled});
  SelectAll();
  TDvTestAnswers answers;
  answers.Answers = {dmbYes};  // the read-only question
  auto op = MakeCopy();
  op->Run(true);
  EXPECT_THAT(answers.Texts(), ElementsAre("controlled is read-only.  Are you sure you want to overwrite it?"));
  EXPECT_EQ(op->CheckOutList().Count(), 0);  // asked, then cleared
  EXPECT_EQ(Read("R/controlled"), "old");
  EXPECT_EQ(Read("R/plain"), "old");
}

// ---------------------------------------------------------------------------
// Missing base folders, letter case of existing targets, backups into the
// backup folder

// A copy whose base folder is missing on the target side (a folder merge
// given no output folder): the message is shown, the operation cancels and
// nothing is written.
TEST_F(OpCopy, MissingBaseFolderOnTheTargetSideCancels)
{
  MakeFile("L/a", "left");
  MakeFile("R/a", "right");
  MakeFile("L/b", "left only");
  Load<TDirMergeSession>({{"L", "R"}});
  ASSERT_EQ(Tree().GetEntry(Tree().Root(), dsOutput), nullptr);
  for (const char* row : {"a", "b"}) Tree().SetSelected(Find(row), TVtSides{vtsLeft, vtsRight});
  TDvTestAnswers answers;
  answers.Answers = {dmbOK};
  auto op = std::make_unique<TRecordingOp<TOpCopyToOutput>>(&LogOwner, *Session);
  op->SetPermittedSides({dsLeft, dsRight});
  op->Run(true);
  EXPECT_THAT(answers.Texts(), ElementsAre("Base folder does not exist."));
  ASSERT_EQ(answers.Questions.size(), 1u);
  EXPECT_EQ(answers.Questions[0].Type, dmtError);
  EXPECT_TRUE(op->GetCancelled());
  EXPECT_THAT(op->Made, IsEmpty());
  EXPECT_THAT(Summaries(), IsEmpty());
  EXPECT_THAT(Names("L"), ElementsAre("a", "b"));
  EXPECT_THAT(Names("R"), ElementsAre("a"));
}

// In folders that ignore letter case "A.txt" aligns with "a.txt": the copy
// writes into "a.txt" and makes no "A.txt"; with case-sensitive comparison
// in the folder rules the target takes the source's case.
TEST_F(OpCopy, AnExistingTargetKeepsItsLetterCase)
{
  for (const bool caseRule : {false, true}) {
    SCOPED_TRACE(caseRule ? "case-sensitive comparison" : "default rules");
    Session.reset();
    std::filesystem::remove_all(Folder.File("L"));
    std::filesystem::remove_all(Folder.File("R"));
    MakeFile("L/A.txt", "new", 50);
    MakeFile("R/a.txt", "old", 0);
    Load<TDirCompareSession>({{"L", "R"}}, [caseRule](TDirSession& S) {
      S.GetRules().SetBools(TDirRules::ipUseCaseSensitiveComparison, caseRule);
    });
    // The local disk tells case; the listed folders are told to ignore it
    // and aligned again.
    for (TDirSide side : {dsLeft, dsRight})
      static_cast<IVfsEntryEx*>(Tree().GetEntry(Tree().Root(), side))->SetCaseSensitive(false);
    Tree().Work().Align();
    ASSERT_TRUE(WaitIdle());
    PVtNode row = Find("A.txt");
    ASSERT_NE(row, nullptr);
    ASSERT_NE(Tree().GetEntry(row, dsRight), nullptr);
    ASSERT_EQ(Tree().GetEntry(row, dsRight)->Name(), "a.txt");
    Select({"A.txt"});
    MakeCopy()->Run(true);
    EXPECT_THAT(Names("R"), ElementsAre(caseRule ? "A.txt" : "a.txt"));
    EXPECT_EQ(Read(caseRule ? "R/A.txt" : "R/a.txt"), "new");
    EXPECT_THAT(Summaries().back(), HasSubstr("Successfully copied 1 items."));
  }
}

// Backups into the backup folder (missing, two levels): each replaced
// file's old bytes land there at its path below the base folder, so
// namesakes in different folders keep their own (on one disk the backup is
// the old file itself); a new target has none.
TEST_F(OpCopy, BackupsIntoTheBackupFolder)
{
  MakeFile("L/f1", "new1", 50);
  MakeFile("R/f1", "old1", 0);
  MakeFile("L/sub/f1", "new sub1", 50);
  MakeFile("R/sub/f1", "old sub1", 0);
  MakeFile("L/sub/f2", "new2", 50);
  MakeFile("R/sub/f2", "old2", 0);
  MakeFile("L/fresh", "fresh", 50);
  GetDvPrefs().SetBools(TDvPrefs::ipBackupOnCopy, true);
  GetDvPrefs().SetStrs(TDvPrefs::ipBackupDir, Folder.File("backups/deeper"));
  GetDvPrefs().SetBackupKind(bkCopyToDir);
  const auto restore = VtOnScopeExit([] {
    GetDvPrefs().SetBackupKind(bkNameTildeExt);
    GetDvPrefs().SetStrs(TDvPrefs::ipBackupDir, "");
  });
  const std::int64_t oldInode = VtGetFileInode(Folder.File("R/sub/f1"));
  Load<TDirCompareSession>({{"L", "R"}});
  SelectAll();
  MakeCopy()->Run(true);
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully copied 4 items.")));
  EXPECT_EQ(Read("R/f1"), "new1");
  EXPECT_EQ(Read("R/sub/f1"), "new sub1");
  EXPECT_EQ(Read("R/sub/f2"), "new2");
  EXPECT_EQ(Read("R/fresh"), "fresh");
  EXPECT_THAT(Names("backups/deeper"), ElementsAre("f1", "sub"));
  EXPECT_THAT(Names("backups/deeper/sub"), ElementsAre("f1", "f2"));
  EXPECT_EQ(Read("backups/deeper/f1"), "old1");
  EXPECT_EQ(Read("backups/deeper/sub/f1"), "old sub1");
  EXPECT_EQ(Read("backups/deeper/sub/f2"), "old2");
  EXPECT_EQ(VtGetFileInode(Folder.File("backups/deeper/sub/f1")), oldInode);
  EXPECT_THAT(Names("R"), ElementsAre("f1", "fresh", "sub"));
  EXPECT_THAT(Names("R/sub"), ElementsAre("f1", "f2"));
}
