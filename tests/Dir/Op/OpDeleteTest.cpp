#include "OpDelete.h"

#include "DirFilters.h"
#include "OpTestSupport.h"
#include "DirSession.h"
#include "DirTree.h"
#include "Dv/DvMessageDlgTestSupport.h"
#include "DvGeneralPrefs.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "DvPrefs.h"
#include "DvVersion.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "TestMount.h"
#include "VfsArchiveZip.h"
#include "VfsManagerImpl.h"
#include "VfsWriteJobs.h"
#include "VtClasses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

namespace {

// Records every counted job made ("rm <path>" or "rmdir <path>", relative
// to the test folder), and runs Created for each.
class TRecordingDelete : public TOpDelete {
public:
  TRecordingDelete(TComponent* AOwner, TDirSession& ASession, std::string ARoot)
      : TOpDelete(AOwner, ASession), FRoot(std::move(ARoot))
  {
  }
  std::vector<std::string> Made;
  std::function<void(PVtNode)> Created;

protected:
  void JobCreated(PVtNode Node, TJob* Job) override
  {
    TOpDelete::JobCreated(Node, Job);
    const auto* write = dynamic_cast<TVfsEntryWriteJob*>(Job);
    const std::string path = !write                      ? "?"
                             : write->Entry()->IsLocal() ? write->Entry()->LocalSpec().substr(FRoot.size())
                                                         : "in archive: " + write->Entry()->Name();
    Made.push_back((dynamic_cast<TVfsRemoveDirJob*>(Job) ? "rmdir " : "rm ") + path);
    if (Created) Created(Node);
  }

private:
  std::string FRoot;
};

// A parent operation as the synchronisation is: its rows are deleted by a
// child delete operation.
class TParentOfDelete : public TOpBase {
public:
  TParentOfDelete(TComponent* AOwner, TDirSession& ASession)
      : TOpBase(AOwner, ASession, selMultiTarget, {ooAffectsFolderContents}), Child(AOwner, ASession)
  {
    SummaryFailed = "Failed to synchronize %s items.";
    SummarySucceeded = "Successfully synchronized %s items.";
    Child.SetParent(this);
  }
  TOpDelete Child;
  int Created = 0;

protected:
  void CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered) override
  {
    for (TDirSide side : {dsLeft, dsRight})
      if (Sides.Contains(side)) {
        bool allDeleted = true;
        Child.CreateDeleteJob(Node, side, IncludeFiltered, allDeleted);
      }
  }
  void JobCreated(PVtNode Node, TJob* Job) override
  {
    TOpBase::JobCreated(Node, Job);
    ++Created;
  }
};

}  // namespace

class OpDelete : public TOpSettingsTest {
protected:
  void Select(const std::vector<std::string>& Rows, TVtSides Sides = {vtsLeft})
  {
    for (const std::string& path : Rows) {
      PVtNode node = Find(path);
      ASSERT_NE(node, nullptr) << path;
      Tree().SetSelected(node, Sides);
    }
  }
  std::unique_ptr<TRecordingDelete> MakeDelete(bool ToTrash, TDirSides Sides = {dsLeft, dsRight})
  {
    auto op = std::make_unique<TRecordingDelete>(&LogOwner, *Session, Folder.File(Case));
    op->SetPermittedSides(Sides);
    op->SetUseRecycleBin(ToTrash);
    return op;
  }
  // The paths of a case: below its own folder, so that no listing of an
  // earlier case is taken for fresh.
  void File(const std::string& Rel, const std::string& Content, int Offset = 0, mode_t Mode = 0644)
  {
    MakeFile(Case + Rel, Content, Offset, Mode);
  }
  void Dir(const std::string& Rel) { MakeDir(Case + Rel); }
  std::string Read(const std::string& Rel) const { return ReadTestFile(Folder.File(Case + Rel)); }
  void LoadLR(const std::function<void(TDirSession&)>& Setup = {})
  {
    Load<TDirCompareSession>({{Case + "L", Case + "R"}}, Setup);
  }
  bool Exists(const std::string& Rel) const
  {
    return std::filesystem::exists(std::filesystem::symlink_status(Folder.File(Case + Rel)));
  }
  std::vector<std::string> Names(const std::string& Rel) const { return TestFolderNames(Folder.File(Case + Rel)); }
  // Every path below Rel, relative to it, sorted.
  std::vector<std::string> PathsBelow(const std::string& Rel) const
  {
    std::vector<std::string> paths;
    const std::filesystem::path root = Folder.File(Case + Rel);
    for (const auto& item : std::filesystem::recursive_directory_iterator(root))
      paths.push_back(std::filesystem::relative(item.path(), root).string());
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  // The original paths the trash's restore information holds (the trashed
  // names depend on which deletion came first).
  std::vector<std::string> Trashed() const
  {
    std::vector<std::string> items;
    if (!std::filesystem::exists(Folder.File("data/Trash/files"))) return items;
    for (const std::string& name : TestFolderNames(Folder.File("data/Trash/files"))) {
      const std::string info = ReadTestFile(Folder.File("data/Trash/info/" + name + ".trashinfo"));
      const std::size_t at = info.find("Path=");
      const std::string path = at == std::string::npos ? "?" : info.substr(at + 5, info.find('\n', at) - at - 5);
      const std::string root = Folder.File(Case);
      items.push_back(path.starts_with(root) ? path.substr(root.size()) : path);
    }
    return items;
  }
  std::vector<std::string> Summaries() const
  {
    std::vector<std::string> texts;
    for (int i = 0; i < Log->Count(); ++i)
      if (Log->Items(i).MessageType == lmtOpSummary) texts.push_back(Log->Messages(i));
    return texts;
  }
  void Reset()
  {
    Session.reset();
    Log->Clear();
    std::filesystem::remove_all(Folder.File("data"));
    Case = "case" + std::to_string(++FCaseCount) + "/";
  }

  std::string Case;

private:
  int FCaseCount = 0;
};

// To the trash a folder goes whole (one job, one item) and every item is in
// the home trash with its original path; permanently a folder goes item by
// item in the tree's order (folders first), its removal after its contents,
// and nothing is in the trash. A row
// only on the left, deleted with both sides chosen, makes one job.
TEST_F(OpDelete, ToTheTrashAndPermanently)
{
  struct TCase {
    bool ToTrash;
    std::vector<std::string> Made;
    std::vector<std::string> Trashed;
    const char* Summary;
  };
  const std::vector<TCase> cases = {
      {true,
       {"rmdir L/d", "rm L/f", "rm R/f", "rm L/link", "rm L/lonly"},
       {"L/d", "L/f", "R/f", "L/link", "L/lonly"},
       "Successfully deleted 5 items."},
      {false,
       {"rm L/d/sub/b", "rmdir L/d/sub", "rm L/d/a", "rmdir L/d", "rm L/f", "rm R/f", "rm L/link", "rm L/lonly"},
       {},
       "Successfully deleted 8 items."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ToTrash ? "trash" : "permanent");
    Reset();
    File("L/f", "left");
    File("R/f", "right");
    File("L/d/a", "a");
    File("L/d/sub/b", "b");
    File("L/lonly", "only");
    MakeLink(Case + "L/link", "f");
    File("L/kept", "kept");
    Dir("R");
    LoadLR();
    Select({"f", "lonly"}, {vtsLeft, vtsRight});
    Select({"d", "link"});
    auto op = MakeDelete(c.ToTrash);
    op->Run(true);
    EXPECT_EQ(op->ProgressImageIndex(), 106);
    EXPECT_EQ(op->Made, c.Made);
    EXPECT_THAT(Names("L"), ElementsAre("kept"));
    EXPECT_THAT(Names("R"), IsEmpty());
    EXPECT_THAT(Trashed(), testing::UnorderedElementsAreArray(c.Trashed));
    if (c.ToTrash) {
      EXPECT_EQ(ReadTestFile(Folder.File("data/Trash/files/d/sub/b")), "b");
    }
    EXPECT_THAT(Summaries(), ElementsAre(HasSubstr(c.Summary)));
  }
}

// A folder with a hidden item, hidden items excluded, keeps that item and
// itself, to the trash or not; its visible items go. With hidden items
// included the folder goes whole.
TEST_F(OpDelete, AFolderWithAHiddenItemKeepsItAndItself)
{
  struct TCase {
    bool ToTrash, IncludeHidden;
    std::vector<std::string> LeftAfter, DAfter, Trashed;
  };
  const std::vector<TCase> cases = {
      {true, false, {"d", "other"}, {"x.tmp"}, {"L/d/a", "L/d/sub"}},
      {false, false, {"d", "other"}, {"x.tmp"}, {}},
      {true, true, {"other"}, {}, {"L/d"}},
      {false, true, {"other"}, {}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.ToTrash ? "trash" : "permanent") + (c.IncludeHidden ? ", hidden included" : ""));
    Reset();
    File("L/d/a", "a");
    File("L/d/x.tmp", "hidden");
    File("L/d/sub/b", "b");
    File("L/other", "o");
    Dir("R");
    LoadLR([](TDirSession& S) { S.GetFilters()->SetNameFilter("-*.tmp"); });
    Select({"d"});
    auto op = MakeDelete(c.ToTrash);
    op->SetIncludeFiltered(c.IncludeHidden);
    op->Run(true);
    EXPECT_EQ(Names("L"), c.LeftAfter);
    if (!c.IncludeHidden) {
      EXPECT_EQ(Names("L/d"), c.DAfter);
      EXPECT_EQ(Read("L/d/x.tmp"), "hidden");
    }
    EXPECT_THAT(Trashed(), testing::UnorderedElementsAreArray(c.Trashed));
  }
}

// Read-only items are asked about; No to All keeps every later read-only
// item of the run without a question, and the folders above them stay; Yes
// deletes; Cancel ends the operation before anything runs. With the
// question turned off nothing is asked.
TEST_F(OpDelete, ReadOnlyQuestion)
{
  struct TCase {
    std::vector<TDvMsgDlgBtn> Answers;
    bool Confirm;
    std::vector<std::string> Asked, Remaining;
    int Skipped;
  };
  const std::string ro1 = "ro1 is read-only.  Are you sure you want to delete it?";
  const std::string ro2 = "ro2 is read-only.  Are you sure you want to delete it?";
  const std::string ro3 = "ro3 is read-only.  Are you sure you want to delete it?";
  const std::vector<std::string> all = {"d", "d/plain", "d/ro1", "d/ro2", "e", "e/ro3"};
  const std::vector<TCase> cases = {
      {{dmbNoToAll}, true, {ro1}, {"d", "d/ro1", "d/ro2", "e", "e/ro3"}, 3},
      {{dmbNo, dmbYes, dmbYes}, true, {ro1, ro2, ro3}, {"d", "d/ro1"}, 1},
      {{dmbYesToAll}, true, {ro1}, {}, 0},
      {{dmbCancel}, true, {ro1}, all, 0},
      {{}, false, {}, {}, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Answers));
    Reset();
    File("L/d/plain", "p");
    File("L/d/ro1", "1", 0, 0444);
    File("L/d/ro2", "2", 0, 0444);
    File("L/e/ro3", "3", 0, 0444);
    Dir("R");
    LoadLR();
    Select({"d", "e"});
    GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmOverwriteReadOnly, c.Confirm);
    TDvTestAnswers answers;
    answers.Answers.assign(c.Answers.begin(), c.Answers.end());
    auto op = MakeDelete(false);
    op->Run(true);
    EXPECT_EQ(answers.Texts(), c.Asked);
    EXPECT_EQ(PathsBelow("L"), c.Remaining);
    EXPECT_EQ(op->SkippedCount(), c.Skipped);
  }
}

// An item changed by another process after the operation made its job
// fails "changed since it was compared" and keeps its bytes, to the trash or
// not; a folder given a new item is not trashed. The rest is deleted.
TEST_F(OpDelete, AnItemChangedSinceTheComparisonStays)
{
  struct TCase {
    bool ToTrash;
    const char* Changed;
  };
  for (const TCase& c : std::vector<TCase>{{false, "f"}, {true, "f"}, {true, "d"}}) {
    SCOPED_TRACE(std::string(c.Changed) + (c.ToTrash ? " to the trash" : ""));
    Reset();
    File("L/f", "listed");
    File("L/d/a", "a");
    Stamp(Case + "L/d", 0);  // listed long before the change
    File("L/other", "o");
    Dir("R");
    LoadLR();
    Select({"f", "d", "other"});
    auto op = MakeDelete(c.ToTrash);
    op->Created = [&](PVtNode Node) {
      if (DirTestRelPath(Tree(), Node) != c.Changed) return;
      if (std::string(c.Changed) == "f")
        File("L/f", "rewritten elsewhere", 20);
      else
        File("L/d/new", "new", 20);
    };
    op->Run(true);
    EXPECT_THAT(Names("L"), ElementsAre(c.Changed));
    if (std::string(c.Changed) == "f") {
      EXPECT_EQ(Read("L/f"), "rewritten elsewhere");
    } else {
      EXPECT_THAT(Names("L/d"), ElementsAre("a", "new"));
    }
    EXPECT_TRUE(Logged(std::string(c.Changed) + " changed since it was compared."));
    // Permanently the folder d is two items, its file and itself.
    const std::string deleted = c.ToTrash ? "2" : "3";
    EXPECT_THAT(Summaries(),
                ElementsAre(HasSubstr("Successfully deleted " + deleted + " items.  Failed to delete 1 items.")));
  }
}

// A folder on a resource that deletes whole trees (in a zip archive) with
// nothing hidden inside goes in one job, one item, permanently.
TEST_F(OpDelete, AFolderInAnArchiveGoesInOneJob)
{
  struct TKinds {
    std::vector<int> Indexes = VfsRegisterZipArchiveKinds(*VfsManager());
    ~TKinds() { VfsUnregisterZipArchiveKinds(*VfsManager(), Indexes); }
  } kinds;
  MakeFile("L/pack/a.txt", "a");
  MakeFile("L/pack/sub/b.txt", "b");
  MakeFile("L/keep.txt", "k");
  const std::string zip = "cd " + Folder.File("L") + " && zip -qr arc.zip pack keep.txt && rm -r pack keep.txt";
  ASSERT_EQ(std::system(zip.c_str()), 0);
  MakeDir("R");
  Load<TDirCompareSession>({{"L", "R"}}, [](TDirSession& S) { S.GetRules().SetArchiveHandling(ahFolderAlways); });
  ASSERT_NE(Find("arc.zip"), nullptr);
  Tree().SetExpanded(Find("arc.zip"), true);
  ASSERT_TRUE(WaitIdle());
  Select({"arc.zip/pack"});
  {
    auto op = MakeDelete(false);
    op->Run(true);
    EXPECT_THAT(op->Made, ElementsAre("rmdir in archive: pack"));
  }
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully deleted 1 items.")));
  Session.reset();  // before the archive kinds go
  EXPECT_EQ(TestShellOutput("unzip -Z1 " + Folder.File("L/arc.zip")), "keep.txt\n");
}

// Where no trash takes an item (no home trash, none on its volume and none
// can be made there), its deletion fails and the item stays: a trash delete
// never becomes a permanent one.
TEST_F(OpDelete, WithoutATrashTheItemsStay)
{
  Dir("vol");
  TTestMount mount(Folder.File("vol"));
  if (!mount.Mounted()) GTEST_SKIP() << "needs a volume of the test's own (a privileged run)";
  WriteTestFile(Folder.File("vol/.Trash-" + std::to_string(getuid())), "not a folder");
  WriteTestFile(Folder.File("data"), "not a folder");
  File("vol/L/f", "f");
  File("vol/L/d/a", "a");
  Dir("vol/R");
  Load<TDirCompareSession>({{"vol/L", "vol/R"}});
  Select({"f", "d"});
  MakeDelete(true)->Run(true);
  EXPECT_THAT(Names("vol/L"), ElementsAre("d", "f"));
  EXPECT_THAT(Names("vol/L/d"), ElementsAre("a"));
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Failed to delete 2 items.")));
  EXPECT_FALSE(Logged("Successfully"));
  Session.reset();  // before the volume goes
}

// A child delete operation (SetParent) makes its jobs in its parent's
// context, which runs and counts them, and takes the parent's answers.
TEST_F(OpDelete, AsAChildItsJobsRunWithTheParent)
{
  File("L/f", "f");
  File("L/d/a", "a");
  File("L/ro", "r", 0, 0444);
  Dir("R");
  LoadLR();
  Select({"f", "d", "ro"});
  TParentOfDelete parent(&LogOwner, *Session);
  parent.SetPermittedSides({dsLeft});
  parent.SetConfirmationMode(cmNoToAll);
  parent.Child.SetUseRecycleBin(true);
  parent.Run(true);
  EXPECT_EQ(parent.Created, 2);
  EXPECT_THAT(Names("L"), ElementsAre("ro"));
  EXPECT_THAT(Trashed(), UnorderedElementsAre("L/d", "L/f"));
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully synchronized 2 items.")));
}

// ---------------------------------------------------------------------------
// The dialog

// The trash box: checked from the remembered setting; grayed when the
// caller asks for a permanent delete while that setting is on, and then the
// delete is permanent and the setting stays; a click makes it a plain box
// whose value is used and remembered.
TEST_F(OpDelete, DialogTrashBox)
{
  struct TCase {
    bool Remembered;
    TOpDeleteOptions Options;
    int Clicks;
    bool Grayed, Checked, Trashed, RememberedAfter;
  };
  const std::vector<TCase> cases = {
      {true, {}, 0, false, true, true, true},
      {true, {doDontUseRecycleBin}, 0, true, true, false, true},
      {true, {doDontUseRecycleBin}, 1, false, true, true, true},
      {true, {doDontUseRecycleBin}, 2, false, false, false, false},
      {false, {doDontUseRecycleBin}, 0, false, false, false, false},
      {false, {}, 1, false, true, true, true},
      {true, {}, 1, false, false, false, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(i);
    Reset();
    File("L/f", "f");
    Dir("R");
    LoadLR();
    Select({"f"});
    GetInstance<TOpDeleteState>(*StateManager).SetUseRecycleBin(c.Remembered);
    TOpDeleteDialogModel model(&LogOwner, *Session, c.Options);
    EXPECT_EQ(model.UseRecycleBinEdit().AllowGrayed, c.Options.Contains(doDontUseRecycleBin) && c.Remembered);
    for (int click = 0; click < c.Clicks; ++click) model.UseRecycleBinClick();
    EXPECT_EQ(model.UseRecycleBinEdit().Grayed, c.Grayed);
    EXPECT_EQ(model.UseRecycleBinEdit().Checked, c.Checked);
    if (c.Clicks > 0) {
      EXPECT_FALSE(model.UseRecycleBinEdit().AllowGrayed);
    }
    bool completed = false;
    model.OnRunCompleted = TNotifyEvent{[](void* Object, void*) { *static_cast<bool*>(Object) = true; }, &completed};
    ASSERT_TRUE(model.Run());
    ASSERT_TRUE(model.Close(true));
    ASSERT_TRUE(RunUntil([&] { return completed; }));
    EXPECT_FALSE(Exists("L/f"));
    EXPECT_EQ(Trashed().size(), c.Trashed ? 1U : 0U);
    // Remembered in the state file.
    StateManager = std::make_unique<TStateManager>();
    EXPECT_EQ(StateManager->LoadGlobal(), "");
    EXPECT_EQ(GetInstance<TOpDeleteState>(*StateManager).UseRecycleBin(), c.RememberedAfter);
  }
}

// The texts, the warning that follows the include box, the side boxes left
// unchecked with OpConfirmDeleteNoSides, and no dialog with OpConfirmDelete
// off.
TEST_F(OpDelete, DialogTextsWarningAndPreferences)
{
  File("L/f", "f");
  File("R/f", "f");
  File("L/g", "g");
  LoadLR();
  Select({"f"}, {vtsLeft, vtsRight});
  {
    TOpDeleteDialogModel model(&LogOwner, *Session, {});
    EXPECT_EQ(model.Caption(), "Delete");
    EXPECT_EQ(model.ActionText(), "Delete selected files, folders.");
    EXPECT_EQ(model.OkCaption(), "&Delete");
    EXPECT_EQ(model.UseRecycleBinCaption(), "Move to trash if possible");
    EXPECT_EQ(model.WarnText(), "Folders with hidden items will not be deleted.");
    EXPECT_TRUE(model.WarnVisible());
    model.IncludeFilteredClick(true);
    EXPECT_FALSE(model.WarnVisible());
    EXPECT_TRUE(model.Run());
    EXPECT_TRUE(model.SideEdit(dsLeft).Checked && model.SideEdit(dsRight).Checked);
    EXPECT_TRUE(model.Close(false));
  }
  GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmDeleteNoSides, true);
  {
    TOpDeleteDialogModel model(&LogOwner, *Session, {});
    EXPECT_TRUE(model.Run());
    EXPECT_FALSE(model.SideEdit(dsLeft).Checked || model.SideEdit(dsRight).Checked);
    EXPECT_TRUE(model.Close(false));
  }
  GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmDelete, false);
  {
    TOpDeleteDialogModel model(&LogOwner, *Session, {});
    bool completed = false;
    model.OnRunCompleted = TNotifyEvent{[](void* Object, void*) { *static_cast<bool*>(Object) = true; }, &completed};
    model.DeleteOp().SetPermittedSides({dsLeft, dsRight});
    EXPECT_FALSE(model.Run());
    ASSERT_TRUE(RunUntil([&] { return completed; }));
  }
  EXPECT_THAT(Names("L"), ElementsAre("g"));
  EXPECT_THAT(Trashed(), UnorderedElementsAre("L/f", "R/f"));
}
