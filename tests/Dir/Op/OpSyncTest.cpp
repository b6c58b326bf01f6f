#include "OpSync.h"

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
#include "TestFiles.h"
#include "VfsCopyJobs.h"
#include "VfsWriteJobs.h"
#include "VtClasses.h"
#include "VtScopeGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// An action as a letter: "." leave, "L"/"R" copy to that side, "l"/"r"
// delete on that side.
char SyncOpLetter(TDirSyncOp Op) { return ".LRlr?"[Op]; }

// Every counted job the run made, as "<kind> <row path>" (a make-folder
// job counts once the sync has set it counted, after it was created).
template <typename T>
class TRecordingSync : public T {
public:
  using T::T;
  std::vector<std::string> Jobs() const
  {
    std::vector<std::string> texts;
    for (const auto& [job, text] : FJobs)
      if (job->Counted()) texts.push_back(text);
    return texts;
  }

protected:
  void JobCreated(PVtNode Node, TJob* Job) override
  {
    T::JobCreated(Node, Job);
    const TDirTree& tree = this->Tree();
    const auto sideOf = [&](IVfsEntry* Entry) { return Entry == tree.GetEntry(Node, dsLeft) ? dsLeft : dsRight; };
    std::string kind;
    if (auto* copy = dynamic_cast<TVfsCopyToJob*>(Job))
      kind = sideOf(copy->Source()) == dsLeft ? "copy-right" : "copy-left";
    else if (dynamic_cast<TVfsMakeDirJob*>(Job))
      kind = tree.GetExists2(Node, dsLeft) ? "empty-right" : "empty-left";
    else
      kind = tree.GetExists2(Node, dsLeft) ? "delete-left" : "delete-right";
    FJobs.emplace_back(Job, kind + " " + DirTestRelPath(tree, Node));
  }

private:
  std::vector<std::pair<TJob*, std::string>> FJobs;
};

}  // namespace

class OpSync : public TOpSettingsTest {
protected:
  std::unique_ptr<TRecordingSync<TOpSync>> MakeSync(TDirSyncPreset Preset)
  {
    auto op = std::make_unique<TRecordingSync<TOpSync>>(&LogOwner, *Session);
    op->SetSyncPreset(Preset);
    op->SetConfirmationMode(cmYesToAll);
    return op;
  }
  // Takes the selection and waits for its folders to load.
  void Acquire(TOpBase& Op)
  {
    Op.Acquire();
    ASSERT_TRUE(RunUntil([&] { return !Op.BuildContext() || Op.BuildContext()->IsCompleted(); }));
  }
  // A new pair of side folders, for another case in the same test (a
  // folder of the same name removed and made again would be another folder
  // to the file system layer's cache of entries).
  void NextRound()
  {
    Session.reset();
    Log->Clear();
    ++FRound;
    L = "L" + std::to_string(FRound);
    R = "R" + std::to_string(FRound);
  }
  std::string L = "L", R = "R";
  // Loads L and R, syncs them by Preset and waits.
  std::unique_ptr<TRecordingSync<TOpSync>> Sync(TDirSyncPreset Preset)
  {
    Load<TDirCompareSession>({{L, R}});
    auto op = MakeSync(Preset);
    Acquire(*op);
    op->Run(true);
    return op;
  }
  std::string Read(const std::string& Rel) const { return ReadTestFile(Folder.File(Rel)); }
  bool Exists(const std::string& Rel) const { return std::filesystem::exists(std::filesystem::symlink_status(Folder.File(Rel))); }
  std::vector<std::string> Summaries() const
  {
    std::vector<std::string> texts;
    for (int i = 0; i < Log->Count(); ++i)
      if (Log->Items(i).MessageType == lmtOpSummary) texts.push_back(Log->Messages(i));
    return texts;
  }
  // Each element as "<kind> <row path>".
  std::vector<std::string> Describe(const TOpSyncPreviewDynArray& Items) const
  {
    static constexpr const char* Kinds[] = {"empty-left", "empty-right", "copy-left", "copy-right", "delete-left",
                                            "delete-right"};
    std::vector<std::string> texts;
    for (const TOpSyncPreviewItem& item : Items) texts.push_back(std::string(Kinds[item.Kind]) + " " + DirTestRelPath(Tree(), item.Node));
    return texts;
  }
  // The log's texts.
  std::vector<std::string> LogLines() const
  {
    std::vector<std::string> texts;
    for (int i = 0; i < Log->Count(); ++i) texts.push_back(Log->Messages(i));
    return texts;
  }
  // The names in the home trash.
  std::vector<std::string> Trashed() const { return TestFolderNames(Folder.File("data/Trash/files")); }
  // Every file of a folder with its bytes, for a before/after comparison.
  std::string TreeText(const std::string& Rel) const
  {
    return TestShellOutput("cd '" + Folder.File(Rel) + "' && find . -printf '%y %p %s\\n' | sort && find . -type f | sort | xargs -r md5sum");
  }

private:
  int FRound = 0;
};

// The actions of the five presets: folders by where they exist, files by
// their status.
TEST(OpSyncOp, ThePresetsDecideByStatusAndWhereAFolderExists)
{
  struct TCase {
    bool Folder, OnLeft, OnRight;
    TDirCompareStatus Status;
    const char* Ops;  // update left, update right, update both, mirror to left, mirror to right
  };
  const TCase cases[] = {
      {true, true, true, dcsSame, "....."},
      {true, true, true, dcsLeftChanged, "....."},
      {true, false, true, dcsRightAdded, "L.LLr"},
      {true, true, false, dcsLeftAdded, ".RRlR"},
      {true, false, false, dcsNone, ".RRlR"},
      {false, true, true, dcsLeftChanged, ".RRLR"},
      {false, true, true, dcsRightChanged, "L.LLR"},
      {false, true, false, dcsLeftAdded, ".RRlR"},
      {false, true, false, dcsLeftUnbuiltAdded, ".RRlR"},
      {false, false, true, dcsRightAdded, "L.LLr"},
      {false, false, true, dcsRightUnbuiltAdded, "L.LLr"},
      {false, true, true, dcsConflict, "...LR"},
      {false, true, true, dcsSame, "....."},
      {false, true, true, dcsUnknown, "....."},
      {false, true, true, dcsNone, "....."},
      {false, true, true, dcsMergeable, "....."},
  };
  for (const TCase& c : cases) {
    std::string ops;
    for (int preset = 0; preset < DirSyncPresetCount; ++preset)
      ops += SyncOpLetter(DirSyncOpOf(static_cast<TDirSyncPreset>(preset), c.Folder, c.OnLeft, c.OnRight, c.Status));
    EXPECT_EQ(ops, c.Ops) << (c.Folder ? "folder " : "file ") << DirCompareStatusNames[c.Status] << " " << c.OnLeft
                          << c.OnRight;
  }
}

// On generated trees the preview lists, in order, exactly the items the
// run makes jobs for, under every preset.
TEST_F(OpSync, ThePreviewListsWhatTheRunDoes)
{
  std::mt19937 random(5);
  const auto pick = [&](int N) { return static_cast<int>(random() % static_cast<unsigned>(N)); };
  for (int preset = 0; preset < DirSyncPresetCount; ++preset) {
    SCOPED_TRACE(DirSyncPresetNames[preset]);
    const std::string l = "L" + std::to_string(preset), r = "R" + std::to_string(preset);
    MakeDir(l);
    MakeDir(r);
    for (int i = 0; i < 40; ++i) {
      const std::string rel = "d" + std::to_string(pick(4)) + "/" + (pick(2) ? "e" + std::to_string(pick(3)) + "/" : "") +
                              "f" + std::to_string(i);
      switch (pick(5)) {
        case 0: MakeFile(l + "/" + rel, "left only"); break;
        case 1: MakeFile(r + "/" + rel, "right only"); break;
        case 2: MakeFile(l + "/" + rel, "same"), MakeFile(r + "/" + rel, "same"); break;
        case 3: MakeFile(l + "/" + rel, "newer", 10), MakeFile(r + "/" + rel, "older"); break;
        default: MakeFile(l + "/" + rel, "older"), MakeFile(r + "/" + rel, "newer", 10); break;
      }
    }
    MakeDir(l + "/emptyleft");
    MakeDir(r + "/emptyright/sub");
    Load<TDirCompareSession>({{l, r}});
    auto op = MakeSync(static_cast<TDirSyncPreset>(preset));
    op->SetCreateEmptyFolders(true);
    Acquire(*op);
    const std::vector<std::string> preview = Describe(op->GeneratePreview());
    EXPECT_GT(preview.size(), 3u);
    op->Run(true);
    EXPECT_EQ(op->Jobs(), preview);
    EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully synchronized"))) << testing::PrintToString(LogLines());
    Log->Clear();
  }
}

// A mirror leaves the target equal to the source in contents, times and
// modes; the updates copy orphans and newer files their way only and leave
// conflicts alone.
TEST_F(OpSync, EachPresetEndToEnd)
{
  const auto make = [this] {
    NextRound();
    MakeFile(L + "/same", "same", 0);
    MakeFile(R + "/same", "same", 0);
    MakeFile(L + "/newleft", "left newer", 20, 0600);
    MakeFile(R + "/newleft", "right", 0);
    MakeFile(L + "/newright", "left", 0);
    MakeFile(R + "/newright", "right newer", 20);
    MakeFile(L + "/conflict", "left conflict", 5);
    MakeFile(R + "/conflict", "right", 5);
    MakeFile(L + "/lonly/deep/f", "left only", 3);
    MakeFile(R + "/ronly/g", "right only", 4);
    MakeFile(R + "/ronlyfile", "right only file", 4);
  };
  struct TCase {
    TDirSyncPreset Preset;
    // newleft, newright, conflict on the left, then on the right.
    std::array<const char*, 6> Texts;
    bool LeftOnlyCopied, RightOnlyCopied;
  };
  const TCase cases[] = {
      {spUpdateLeft, {"left newer", "right newer", "left conflict", "right", "right newer", "right"}, false, true},
      {spUpdateRight, {"left newer", "left", "left conflict", "left newer", "right newer", "right"}, true, false},
      {spUpdateBoth, {"left newer", "right newer", "left conflict", "left newer", "right newer", "right"}, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(DirSyncPresetNames[c.Preset]);
    make();
    Sync(c.Preset);
    EXPECT_EQ(Read(L + "/newleft"), c.Texts[0]);
    EXPECT_EQ(Read(L + "/newright"), c.Texts[1]);
    EXPECT_EQ(Read(L + "/conflict"), c.Texts[2]);
    EXPECT_EQ(Read(R + "/newleft"), c.Texts[3]);
    EXPECT_EQ(Read(R + "/newright"), c.Texts[4]);
    EXPECT_EQ(Read(R + "/conflict"), c.Texts[5]);
    EXPECT_EQ(Exists(R + "/lonly/deep/f"), c.LeftOnlyCopied);
    EXPECT_EQ(Exists(L + "/ronly/g") && Exists(L + "/ronlyfile"), c.RightOnlyCopied);
    EXPECT_TRUE(Exists(L + "/lonly/deep/f") && Exists(R + "/ronly/g"));  // nothing deleted
  }
  for (const TDirSyncPreset preset : {spMirrorToRight, spMirrorToLeft}) {
    SCOPED_TRACE(DirSyncPresetNames[preset]);
    make();
    Sync(preset);
    const std::string source = Folder.File(preset == spMirrorToRight ? L : R);
    const std::string target = Folder.File(preset == spMirrorToRight ? R : L);
    EXPECT_EQ(TestShellOutput("rsync -rcn --delete -i '" + source + "/' '" + target + "/' 2>&1"), "");
    EXPECT_EQ(TestShellOutput("rsync -ani --modify-window=1 '" + source + "/' '" + target + "/' 2>&1"), "");
    EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully synchronized")));
    Log->Clear();
  }
}

// A mirror deletes to the trash (the home trash here, with its
// .trashinfo); with the trash off the items are gone; a folder holding a
// hidden item keeps it and itself, its visible contents deleted.
TEST_F(OpSync, MirrorDeletionsGoToTheTrashAndHiddenItemsStay)
{
  for (const bool trash : {true, false}) {
    SCOPED_TRACE(trash ? "trash" : "permanent");
    NextRound();
    std::filesystem::remove_all(Folder.File("data/Trash"));
    MakeFile(L + "/keep", "k");
    MakeFile(R + "/keep", "k");
    MakeFile(R + "/gone", "g");
    MakeFile(R + "/folder/a", "a");
    MakeFile(R + "/hiding/visible", "v");
    MakeFile(R + "/hiding/x.tmp", "hidden");
    Load<TDirCompareSession>({{L, R}}, [](TDirSession& S) { S.GetFilters()->SetNameFilter("-*.tmp"); });
    auto op = MakeSync(spMirrorToRight);
    op->SetUseRecycleBin(trash);
    Acquire(*op);
    op->Run(true);
    EXPECT_FALSE(Exists(R + "/gone") || Exists(R + "/folder") || Exists(R + "/hiding/visible"));
    EXPECT_EQ(Read(R + "/hiding/x.tmp"), "hidden");
    EXPECT_EQ(Read(R + "/keep"), "k");
    if (trash) {
      EXPECT_THAT(Trashed(), ElementsAre("folder", "gone", "visible"));
      const std::string info = ReadTestFile(Folder.File("data/Trash/info/gone.trashinfo"));
      EXPECT_THAT(info, HasSubstr("Path=" + Folder.File(R + "/gone")));
    } else {
      EXPECT_FALSE(Exists("data/Trash/files"));
    }
  }
}

// A left-only empty folder under update right is created on the right only
// when the tree compares folder structure, and is then previewed as an
// empty folder to create.
TEST_F(OpSync, EmptyFoldersAreCreatedOnlyWhenTheStructureIsCompared)
{
  for (const bool structure : {false, true}) {
    SCOPED_TRACE(structure ? "structure" : "files only");
    NextRound();
    MakeDir(L + "/empty");
    MakeFile(L + "/full/f", "f");
    MakeDir(R);
    Load<TDirCompareSession>({{L, R}}, [structure](TDirSession& S) {
      S.GetState().SetDirHandling(structure ? dirCompareStructure : dirCompareFilesOnly);
    });
    auto op = MakeSync(spUpdateRight);
    EXPECT_EQ(op->CreateEmptyFolders(), structure);
    Acquire(*op);
    const TOpSyncPreviewDynArray preview = op->GeneratePreview();
    op->Run(true);
    EXPECT_TRUE(Exists(R + "/full/f"));
    EXPECT_EQ(Exists(R + "/empty"), structure);
    const bool previewed = std::any_of(preview.begin(), preview.end(), [&](const TOpSyncPreviewItem& Item) {
      return Item.Kind == ospCreateEmptyRight && Item.Node == Find("empty");
    });
    EXPECT_EQ(previewed, structure);
  }
}

// A folder the sync makes has its source's permission bits, not what the
// umask leaves, at every level and for an empty one too (rsync -a, cp -a).
TEST_F(OpSync, MadeFoldersTakeTheirSourcesModes)
{
  const mode_t umaskBefore = umask(027);
  const auto restore = VtOnScopeExit([umaskBefore] { umask(umaskBefore); });
  MakeDir(L + "/empty");
  MakeFile(L + "/full/inner/f", "f");
  MakeDir(R);
  const struct {
    const char* Rel;
    mode_t Mode;
  } cases[] = {{"/empty", 0755}, {"/full", 0777}, {"/full/inner", 02755}};
  for (const auto& c : cases) ASSERT_EQ(chmod(Folder.File(L + c.Rel).c_str(), c.Mode), 0) << c.Rel;
  Load<TDirCompareSession>({{L, R}}, [](TDirSession& S) { S.GetState().SetDirHandling(dirCompareStructure); });
  auto op = MakeSync(spMirrorToRight);
  Acquire(*op);
  op->Run(true);
  EXPECT_EQ(op->GetContext()->FailedCount(), 0);
  EXPECT_EQ(Read(R + "/full/inner/f"), "f");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Rel);
    struct stat st;
    ASSERT_EQ(stat(Folder.File(R + c.Rel).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.Mode);
  }
}

// The refusals: a message naming the folders, nothing changed on either
// side (the trees hash the same before and after).
TEST_F(OpSync, RefusalsChangeNothing)
{
  struct TCase {
    const char* Name;
    TDirSyncPreset Preset;
    std::function<void()> Make;
    std::function<std::string()> Message;
  };
  const std::vector<TCase> cases = {
      {"empty source", spMirrorToRight, [this] { MakeDir(L); },
       [this] { return Folder.File(L) + " holds nothing, so mirroring it would delete everything in " + Folder.File(R); }},
      {"missing source", spMirrorToRight, [] {},
       [this] { return Folder.File(L) + " holds nothing, so mirroring it would delete everything in " + Folder.File(R); }},
      {"target inside the source", spUpdateRight, [this] { MakeFile(L + "/x", "x"); },
       [this] { return Folder.File(L + "/R") + " lies inside " + Folder.File(L); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    NextRound();
    MakeFile(R + "/t/file", "target");
    c.Make();
    const bool nested = std::string(c.Name).find("inside") != std::string::npos;
    if (nested) {
      MakeFile(L + "/R/y", "y");
    }
    const std::string before = TreeText(""), target = nested ? L + "/R" : R;
    Load<TDirCompareSession>({{L, target}});
    TDvTestAnswers answers;
    answers.Answers = {dmbOK};
    auto op = MakeSync(c.Preset);
    Acquire(*op);
    op->Run(true);
    EXPECT_THAT(answers.Texts(), ElementsAre(HasSubstr(c.Message())));
    EXPECT_TRUE(op->Jobs().empty());
    EXPECT_EQ(TreeText(""), before);
  }
}

// A source folder that could not be read: at the base the sync refuses; a
// folder below is left alone on both sides and counts as failed while the
// rest is synchronised.
TEST_F(OpSync, UnreadableSourceFoldersDeleteNothing)
{
  for (const bool atBase : {true, false}) {
    SCOPED_TRACE(atBase ? "base" : "subfolder");
    NextRound();
    MakeFile(L + "/locked/f", "source");
    MakeFile(R + "/locked/f", "target");
    MakeFile(R + "/locked/extra", "target only");
    MakeFile(L + "/open", "new", 10);
    MakeFile(R + "/open", "old");
    MakeFile(R + "/orphan", "o");
    const std::string locked = Folder.File(atBase ? L : L + "/locked");
    // Root reads anything: the sync runs as user nobody, who may write the
    // test's folders but not read the locked one.
    const bool root = ::geteuid() == 0;
    const std::filesystem::path folder = std::filesystem::path(Folder.Path()).parent_path();
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.parent_path().c_str(), 0755), 0);
    ASSERT_EQ(TestShellOutput("chmod -R a+rwX '" + Folder.Path() + "' 2>&1"), "");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    const std::string before = TreeText(R);
    TDvTestAnswers answers;
    if (atBase) answers.Answers = {dmbOK};
    if (root) {
      ASSERT_EQ(::seteuid(65534), 0);
    }
    Load<TDirCompareSession>({{L, R}});
    auto op = MakeSync(spMirrorToRight);
    op->SetUseRecycleBin(false);  // the home trash is not nobody's
    Acquire(*op);
    op->Run(true);
    if (root) {
      ASSERT_EQ(::seteuid(0), 0);
    }
    ::chmod(locked.c_str(), 0755);
    if (atBase) {
      EXPECT_THAT(answers.Texts(), ElementsAre(Folder.File(L) + " could not be read.  Nothing was changed."));
      EXPECT_EQ(TreeText(R), before);
    } else {
      EXPECT_THAT(answers.Texts(), IsEmpty());
      EXPECT_EQ(Read(R + "/locked/f"), "target");
      EXPECT_EQ(Read(R + "/locked/extra"), "target only");
      EXPECT_EQ(Read(R + "/open"), "new");
      EXPECT_FALSE(Exists(R + "/orphan"));
      EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Failed to synchronize 1 items."))) << testing::PrintToString(LogLines());
    }
    Log->Clear();
  }
}

// A script's sync of the visible rows only: rows below a collapsed folder
// are skipped, and folder rows are only entered, never deleted or created.
TEST_F(OpSync, AScriptSyncOfVisibleRowsOnlyEntersFolders)
{
  MakeFile("L/open/new", "n");
  MakeDir("R/open");
  MakeFile("L/closed/new", "n");
  MakeDir("R/closed");
  MakeFile("R/rfolder/old", "o");
  MakeFile("R/rfile", "r");
  MakeDir("L/lempty");
  Load<TDirCompareSession>({{"L", "R"}});
  Tree().SetExpanded(Tree().Root(), true);
  Tree().SetExpanded(Find("open"), true);
  Tree().SetExpanded(Find("rfolder"), true);
  TOpScriptSync op(&LogOwner, *Session);
  op.SetSyncPreset(spMirrorToRight);
  op.SetConfirmationMode(cmYesToAll);
  op.SetCreateEmptyFolders(true);
  op.VisibleOnly = true;
  Acquire(op);
  op.Run(true);
  EXPECT_TRUE(Exists("R/open/new"));
  EXPECT_FALSE(Exists("R/closed/new"));  // not shown
  EXPECT_FALSE(Exists("R/rfolder/old"));  // shown: deleted, its folder kept
  EXPECT_TRUE(Exists("R/rfolder"));
  EXPECT_FALSE(Exists("R/rfile"));
  EXPECT_FALSE(Exists("R/lempty"));  // never created
}

// A file another process rewrote after the comparison fails and keeps its
// bytes; the rest is synchronised.
TEST_F(OpSync, AFileChangedSinceTheComparisonKeepsItsBytes)
{
  MakeFile(L + "/a", "new a", 10);
  MakeFile(R + "/a", "old a");
  MakeFile(L + "/b", "new b", 10);
  MakeFile(R + "/b", "old b");
  Load<TDirCompareSession>({{L, R}});
  MakeFile(R + "/a", "rewritten elsewhere", 30);
  auto op = MakeSync(spMirrorToRight);
  op->SetNoRefresh(true);  // as a listing gone stale between refresh and run
  Acquire(*op);
  op->Run(true);
  EXPECT_EQ(Read(R + "/a"), "rewritten elsewhere");
  EXPECT_EQ(Read(R + "/b"), "new b");
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Failed to synchronize 1 items.")));
}

// ---------------------------------------------------------------------------
// The dialog

// The dialog by preset: caption, image and description; the trash box for
// the mirrors only; the preview's groups with counts, images and leaves;
// "Nothing to do!" disables Sync until the selection-only box rebuilds it.
TEST_F(OpSync, DialogModel)
{
  MakeFile(L + "/same", "same");
  MakeFile(R + "/same", "same");
  MakeFile(L + "/newer", "left newer", 20);
  MakeFile(R + "/newer", "right");
  MakeFile(R + "/ronly", "right only");
  MakeFile(L + "/sub/lonly", "left only");
  Load<TDirCompareSession>({{L, R}});
  struct TCase {
    TDirSyncPreset Preset;
    bool SelOnly;
    bool Trash;
    std::vector<std::string> Groups;  // "text: leaf (image), ..."
  };
  const std::vector<TCase> cases = {
      {spMirrorToRight, false, true,
       {"Copy 2 files/folders to right: sub/lonly (321), newer (323)", "Delete 1 files/folders on right: ronly (321)"}},
      {spUpdateLeft, false, false, {"Copy 1 files/folders to left: ronly (321)"}},
      {spMirrorToLeft, false, true,
       {"Copy 2 files/folders to left: newer (322), ronly (321)", "Delete 1 files/folders on left: sub/ (-1)"}},
      {spUpdateRight, true, false, {}},  // nothing selected
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(DirSyncPresetNames[c.Preset]);
    GetInstance<TOpSyncState>(*StateManager).SetBools(TOpSyncState::ipSelOnly, c.SelOnly);
    Tree().SelectAll({});
    TOpSyncDialogModel model(*Session, c.Preset, &LogOwner);
    EXPECT_EQ(model.Caption(), "Synchronize: " + VtLoadResString(DirSyncPresetCaptions[c.Preset]));
    EXPECT_EQ(model.PresetImage(), DirSyncPresetImages[c.Preset]);
    EXPECT_EQ(model.PresetDesc(), VtLoadResString(DirSyncPresetDescriptions[c.Preset]));
    EXPECT_EQ(model.UseRecycleBinEdit().Visible, c.Trash);
    EXPECT_TRUE(model.UseRecycleBinEdit().Checked);
    EXPECT_EQ(model.SelOnlyEdit().Checked, c.SelOnly);
    model.Run();
    ASSERT_TRUE(RunUntil([&] { return !model.ProgressVisible() || !model.OkBtn().Enabled; }));
    std::vector<std::string> groups;
    for (const TOpSyncPreviewGroup& group : model.Preview()) {
      std::string text = group.Text + ":";
      for (const TOpSyncPreviewLeaf& leaf : group.Leaves)
        text += (text.back() == ':' ? " " : ", ") + leaf.Text + " (" + std::to_string(leaf.ImageIndex) + ")";
      groups.push_back(text);
    }
    EXPECT_EQ(groups, c.Groups);
    if (c.Groups.empty()) {
      EXPECT_EQ(model.ProgressText(), "Nothing to do!");
      EXPECT_TRUE(model.ProgressVisible());
      EXPECT_FALSE(model.OkBtn().Enabled);
      model.SelOnlyClick(false);
      EXPECT_TRUE(model.OkBtn().Enabled);
      ASSERT_TRUE(RunUntil([&] { return !model.ProgressVisible(); }));
      EXPECT_EQ(model.Preview().size(), 1u);  // the left-only file, copied right
    }
    bool completed = false;
    model.OnCompleted = TNotifyEvent{[](void* Object, void*) { *static_cast<bool*>(Object) = true; }, &completed};
    EXPECT_TRUE(model.Close(false));
    EXPECT_TRUE(completed);
  }
  EXPECT_EQ(Read(R + "/newer"), "right");  // nothing ran
}

// OK runs the sync with the trash box's setting and remembers the dialog's
// boxes; Cancel remembers nothing.
TEST_F(OpSync, DialogRunsAndRemembers)
{
  MakeFile(L + "/keep", "k");
  MakeFile(R + "/keep", "k");
  MakeFile(R + "/gone", "g");
  Load<TDirCompareSession>({{L, R}});
  TOpSyncState& state = GetInstance<TOpSyncState>(*StateManager);
  state.SetBools(TOpSyncState::ipSelOnly, false);
  GetDvPrefs().SetOpSyncConfirmMode(cmYesToAll);
  {
    TOpSyncDialogModel cancelled(*Session, spMirrorToRight, &LogOwner);
    cancelled.Run();
    cancelled.UseRecycleBinClick(false);
    EXPECT_TRUE(cancelled.Close(false));
    EXPECT_TRUE(state.Bools(TOpSyncState::ipUseRecycleBin));
  }
  TOpSyncDialogModel model(*Session, spMirrorToRight, &LogOwner);
  EXPECT_EQ(model.Op().ConfirmationMode(), cmYesToAll);
  bool completed = false;
  model.OnCompleted = TNotifyEvent{[](void* Object, void*) { *static_cast<bool*>(Object) = true; }, &completed};
  model.Run();
  ASSERT_TRUE(RunUntil([&] { return !model.ProgressVisible(); }));
  model.UseRecycleBinClick(false);
  EXPECT_TRUE(model.Close(true));
  ASSERT_TRUE(RunUntil([&] { return completed; }));
  EXPECT_FALSE(Exists(R + "/gone"));
  EXPECT_FALSE(Exists("data/Trash/files/gone"));
  EXPECT_FALSE(state.Bools(TOpSyncState::ipUseRecycleBin));
  // As saved: a new manager reads the file.
  StateManager = std::make_unique<TStateManager>();
  ASSERT_EQ(StateManager->LoadGlobal(), "");
  EXPECT_FALSE(GetInstance<TOpSyncState>(*StateManager).Bools(TOpSyncState::ipUseRecycleBin));
}
