// The Folder Sync session without a run of its own: rules and presets, the
// automatic name, the memory identity, and the operation every row gets
// from its status, the rules and the sync memory.
#include "DirSyncTestSupport.h"

#include "DirDriver.h"
#include "DirFilters.h"
#include "DirSyncStats.h"
#include "VtSettingsTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using testing::ElementsAre;

// ---------------------------------------------------------------------------
// Rules, presets, names

TEST(DirSyncRules, PresetsMatchTheirRulesAndNameTheSession)
{
  TDirSyncRules rules;
  EXPECT_EQ(rules.MatchPreset(), spUpdateBoth);
  // The deleted statuses do not count.
  rules.SetSyncOp(dssLeftDeleted, soLeave);
  EXPECT_EQ(rules.MatchPreset(), spUpdateBoth);
  rules.SetSyncOp(dssDiff, soLeave);
  EXPECT_EQ(rules.MatchPreset(), std::nullopt);
  for (int preset = 0; preset < DirSyncPresetCount; ++preset)
    EXPECT_EQ(DirSyncMatchPreset(DirSyncPresetOps[static_cast<std::size_t>(preset)]), static_cast<TDirSyncPreset>(preset));

  struct TCase {
    TDirSyncOps Ops;
    const char* Name;
  };
  TDirSyncOps custom = DirSyncPresetOps[spUpdateBoth];
  custom[dssDiff] = soLeave;
  const TCase cases[] = {
      {DirSyncPresetOps[spUpdateLeft], "Update: L <- R"},   {DirSyncPresetOps[spUpdateRight], "Update: L -> R"},
      {DirSyncPresetOps[spUpdateBoth], "Update: L <--> R"}, {DirSyncPresetOps[spMirrorToLeft], "Mirror: L <- R"},
      {DirSyncPresetOps[spMirrorToRight], "Mirror: L -> R"}, {custom, "Custom: L <--> R"},
  };
  for (const TCase& c : cases) EXPECT_EQ(DirSyncAutoName("L", "R", c.Ops), c.Name);
  EXPECT_EQ(DirSyncAutoName("", "R", custom), "R");
  EXPECT_EQ(DirSyncAutoName("L", "", custom), "L");

  // A sync never opens archives on demand.
  rules.SetArchiveHandling(ahFolderWhenOpened);
  EXPECT_EQ(rules.ArchiveHandling(), ahFileAlways);
  rules.SetArchiveHandling(ahFolderAlways);
  EXPECT_EQ(rules.ArchiveHandling(), ahFolderAlways);
}

TEST(DirSyncRules, StoreTheirOperationsAndOptions)
{
  TDirSyncRules rules;
  rules.SetSyncOp(dssRightAdded, soDeleteRight);
  rules.SetUseSyncMemory(true);
  rules.SetSyncEmptyFolders(false);
  rules.SetArchiveAsFolder(true);
  TVtSettingsTree tree("Root");
  rules.SaveEx(&tree, false);
  const auto stored = [&](const char* Name) {
    TVtXMLElement* node = tree.ElementOf(Name);
    return node ? node->AttrStr("Value") : std::string("-");
  };
  EXPECT_EQ(stored("RightAddedSyncOp"), "soDeleteRight");
  EXPECT_EQ(stored("ArchiveAsFolder"), "True");
  EXPECT_EQ(stored("ArchiveHandling"), "-");
  EXPECT_EQ(stored("LeftNewerSyncOp"), "-");  // a default
  TDirSyncRules loaded;
  loaded.LoadEx(&tree);
  EXPECT_EQ(loaded.GetSyncOp(dssRightAdded), soDeleteRight);
  EXPECT_TRUE(loaded.UseSyncMemory());
  EXPECT_FALSE(loaded.SyncEmptyFolders());
  EXPECT_EQ(loaded.ArchiveHandling(), ahFolderAlways);
  EXPECT_TRUE(loaded.AutoBuild());
  EXPECT_TRUE(loaded.AutoBuildTopOrphans());
  EXPECT_TRUE(loaded.ExpandAllOnLoad());
}

TEST(DirSyncStats, LinesOfEachOperation)
{
  struct TCase {
    TDirSyncOp Op;
    std::int32_t Folders, Files;
    std::int64_t Bytes;
    const char* Text;
  };
  const TCase cases[] = {
      {soCopyLeft, 2, 3, 2048, "Copy 3 file(s) and 2 folder(s) to left, 2 KB"},
      {soCopyLeft, 2, 0, 0, "Copy 2 folder(s) to left"},
      {soCopyLeft, 0, 3, 10, "Copy 3 file(s) to left, 10 bytes"},
      {soCopyRight, 1, 1, 5, "Copy 1 file(s) and 1 folder(s) to right, 5 bytes"},
      {soCopyRight, 4, 0, 0, "Copy 4 folder(s) to right"},
      {soCopyRight, 0, 7, 0, "Copy 7 file(s) to right, 0 bytes"},
      {soDeleteLeft, 1, 2, 3, "Delete 2 file(s) and 1 folder(s) on left, 3 bytes"},
      {soDeleteLeft, 1, 0, 0, "Delete 1 folder(s) on left"},
      {soDeleteLeft, 0, 2, 3, "Delete 2 file(s) on left, 3 bytes"},
      {soDeleteRight, 3, 1, 1, "Delete 1 file(s) and 3 folder(s) on right, 1 bytes"},
      {soDeleteRight, 3, 0, 0, "Delete 3 folder(s) on right"},
      {soDeleteRight, 0, 1, 1, "Delete 1 file(s) on right, 1 bytes"},
      {soPrompt, 0, 4, 99, "Prompt for 4 file(s)"},
      {soPrompt, 0, 0, 0, ""},
      {soCopyLeft, 0, 0, 0, ""},
      {soLeave, 1, 1, 1, ""},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(RunStatsStr(c.Op, c.Folders, c.Files, c.Bytes), c.Text) << DirSyncOpNames[c.Op] << " " << c.Folders
                                                                      << " " << c.Files;
  TDirSyncRunStats stats{};
  stats[soDeleteRight] = {0, 1, 1};
  stats[soCopyLeft] = {1, 0, 0};
  stats[soPrompt] = {0, 2, 0};
  EXPECT_EQ(RunStatsText(stats), "Copy 1 folder(s) to left\nDelete 1 file(s) on right, 1 bytes\nPrompt for 2 file(s)");
}

// ---------------------------------------------------------------------------
// The memory identity

class DirSyncSessionTest : public TDirSyncTest {};

TEST_F(DirSyncSessionTest, TheMemoryIdentityFollowsTheBaseFolders)
{
  TDirSyncSession session;
  EXPECT_EQ(session.SyncMemoryGUID(), "");
  session.SetSpecs(dsLeft, Folder.File("L"));
  const std::string first = session.SyncMemoryGUID();
  EXPECT_TRUE(VfsIsValidSyncGuid(first)) << first;
  EXPECT_EQ(first[15], '4') << first;  // version 4
  EXPECT_EQ(first.find_first_of("abcdef"), std::string::npos) << first;  // upper case
  session.SetSpecs(dsRight, Folder.File("R"));
  EXPECT_NE(session.SyncMemoryGUID(), first);
  EXPECT_TRUE(VfsIsValidSyncGuid(session.SyncMemoryGUID()));
  EXPECT_EQ(session.GetBaseSpecs(0, dsCenter), "sync:" + session.SyncMemoryGUID() + ":left/");
  EXPECT_EQ(session.GetBaseSpecs(0, dsOutput), "sync:" + session.SyncMemoryGUID() + ":right/");
  session.SetSyncMemoryGUID("abc");
  EXPECT_EQ(session.SyncMemoryGUID(), "");
  EXPECT_EQ(session.GetBaseSpecs(0, dsCenter), "");

  // Stored only with the memory in use.
  session.NewSyncMemoryGUID();
  const std::string kept = session.SyncMemoryGUID();
  const auto save = [&](TDirSyncSession& Session) {
    auto tree = std::make_unique<TVtSettingsTree>("Root");
    Session.SaveEx(tree.get(), false);
    return tree;
  };
  EXPECT_EQ(save(session)->ElementOf("SyncMemoryGUID"), nullptr);
  session.GetRules().SetUseSyncMemory(true);
  const std::unique_ptr<TVtSettingsTree> stored = save(session);
  ASSERT_NE(stored->ElementOf("SyncMemoryGUID"), nullptr);
  EXPECT_EQ(stored->ElementOf("SyncMemoryGUID")->AttrStr("Value"), kept);

  // Swapped folders: a memory of their own, never the other side's.
  const std::string beforeSwap = session.SyncMemoryGUID();
  session.Swap();
  EXPECT_TRUE(VfsIsValidSyncGuid(session.SyncMemoryGUID()));
  EXPECT_NE(session.SyncMemoryGUID(), beforeSwap);
  EXPECT_EQ(session.GetBaseSpecs(0, dsCenter), "sync:" + session.SyncMemoryGUID() + ":left/");
  session.SetSyncMemoryGUID(kept);

  // Read back: the specs set while reading keep the stored GUID.
  TDirSyncSession read;
  read.LoadEx(stored.get());
  EXPECT_EQ(read.GetSpecs(dsLeft), Folder.File("L"));
  EXPECT_EQ(read.SyncMemoryGUID(), kept);
  EXPECT_FALSE(read.SpecsChangedWhileLoading());
  // Changed afterwards: a new memory.
  read.SetSpecs(dsRight, Folder.File("R2"));
  EXPECT_NE(read.SyncMemoryGUID(), kept);

  // None stored: one is made.
  stored->ElementOf("SyncMemoryGUID")->AttrSetStr("Value", "abc");
  TDirSyncSession malformed;
  malformed.LoadEx(stored.get());
  EXPECT_TRUE(VfsIsValidSyncGuid(malformed.SyncMemoryGUID())) << malformed.SyncMemoryGUID();
  EXPECT_NE(malformed.SyncMemoryGUID(), kept);
  // Without specs a malformed one reads as empty.
  TVtSettingsTree bare("Root");
  bare.AddElement("SyncMemoryGUID")->AddAttr("Value", "abc");
  TDirSyncSession empty;
  empty.LoadEx(&bare);
  EXPECT_EQ(empty.SyncMemoryGUID(), "");
}

TEST_F(DirSyncSessionTest, AnUnnamedSessionIsNamedByItsPreset)
{
  MakeDir("L");
  MakeDir("R");
  LoadSync("L", "R", false);
  EXPECT_EQ(Session->GetAutoShortNameEx(), "Update: L <--> R");
  Sync().GetRules().SetSyncOp(dssDiff, soLeave);
  EXPECT_EQ(Session->GetAutoShortNameEx(), "Custom: L <--> R");
  EXPECT_EQ(Session->ClassTitleEn(), "Folder Sync");
  EXPECT_EQ(Session->ClassCaption(), "F&older Sync");
  EXPECT_EQ(Session->Verb(), verbSync);
  EXPECT_EQ(DirSyncSessionClass, &TDirSyncSession::ClassRec);
}

// ---------------------------------------------------------------------------
// Operations

namespace {

// What a row is, for the table.
struct TDirSyncRowCase {
  const char* Path;
  TDirSyncStatus Status;
  bool MissingLeft = false, MissingRight = false;
};

// The operation the rules give a row of the case.
char DirSyncExpected(const TDirSyncOps& Ops, const TDirSyncRowCase& Row)
{
  // A folder on both sides does nothing itself.
  if (std::string_view(Row.Path) == "dboth") return '.';
  TDirSyncOp op = Ops[Row.Status];
  if (Row.Status == dssDiff && op == soCopyRight && Row.MissingLeft) op = soDeleteRight;
  if (Row.Status == dssDiff && op == soCopyLeft && Row.MissingRight) op = soDeleteLeft;
  return DirSyncOpLetter(op);
}

}  // namespace

// One history with memory gives every status: the table holds every row's
// operation under every preset (chosen as the view chooses one: the
// deleted columns keep their operations), with the memory's folders.
TEST_F(DirSyncSessionTest, EveryStatusUnderEveryPreset)
{
  for (const char* side : {"L", "R"}) {
    const std::string s = side;
    for (const char* name : {"same.txt", "lnew.txt", "rnew.txt", "conf.txt", "ldel.txt", "rdel.txt", "ldelrchg.txt",
                             "dboth/x", "dldel/x", "drdel/x"})
      MakeFile(s + "/" + name, "1");
  }
  LoadSync("L", "R", true);
  ASSERT_EQ(Session->GetJobStatus(), jcsSuccess);
  const std::string guid = Sync().SyncMemoryGUID();
  Run();
  ASSERT_TRUE(std::filesystem::exists(SyncMemoryFileName(guid)));
  Session.reset();

  MakeFile("L/lnew.txt", "22", 100);
  MakeFile("R/rnew.txt", "22", 100);
  MakeFile("L/conf.txt", "22");
  MakeFile("R/conf.txt", "333");
  std::filesystem::remove(Folder.File("L/ldel.txt"));
  std::filesystem::remove(Folder.File("R/rdel.txt"));
  std::filesystem::remove(Folder.File("L/ldelrchg.txt"));
  MakeFile("R/ldelrchg.txt", "22", 100);
  MakeFile("L/lonly.txt", "1");
  MakeFile("R/ronly.txt", "1");
  std::filesystem::remove_all(Folder.File("L/dldel"));
  std::filesystem::remove_all(Folder.File("R/drdel"));
  MakeFile("L/dlnew/y", "1");
  MakeFile("R/drnew/z", "1");
  LoadSyncSession("L", "R", [&](TDirSyncSession& S) {
    S.GetRules().SetUseSyncMemory(true);
    S.SetSyncMemoryGUID(guid);
  });
  ASSERT_TRUE(STree().HasCenter());

  const TDirSyncRowCase rows[] = {
      {"same.txt", dssSame},         {"lnew.txt", dssLeftNewer},
      {"rnew.txt", dssRightNewer},   {"conf.txt", dssDiff},
      {"ldel.txt", dssLeftDeleted},  {"rdel.txt", dssRightDeleted},
      {"ldelrchg.txt", dssDiff, true}, {"lonly.txt", dssLeftAdded},
      {"ronly.txt", dssRightAdded},  {"dboth", dssSame},
      {"dboth/x", dssSame},          {"dldel", dssLeftDeleted},
      {"dldel/x", dssLeftDeleted},   {"drdel", dssRightDeleted},
      {"drdel/x", dssRightDeleted},  {"dlnew", dssLeftAdded},
      {"dlnew/y", dssLeftAdded},     {"drnew", dssRightAdded},
      {"drnew/z", dssRightAdded},
  };
  const auto expectTable = [&](const TDirSyncOps& Ops, const std::string& What) {
    for (const TDirSyncRowCase& row : rows) EXPECT_EQ(Op(row.Path), DirSyncExpected(Ops, row)) << What << " " << row.Path;
  };
  expectTable(Sync().GetRules().SyncOps(), "defaults");
  for (int preset = 0; preset < DirSyncPresetCount; ++preset) {
    TDirSyncRules& rules = Sync().GetRules();
    for (TDirSyncStatus status : {dssLeftNewer, dssRightNewer, dssLeftAdded, dssRightAdded, dssDiff, dssSame})
      rules.SetSyncOp(status, DirSyncPresetOps[static_cast<std::size_t>(preset)][status]);
    Process();
    EXPECT_EQ(rules.MatchPreset(), static_cast<TDirSyncPreset>(preset));
    expectTable(rules.SyncOps(), std::string(DirSyncPresetNames[preset]));
  }

  // A conflict on the right only, copied to the right: deleted there.
  Sync().GetRules().SetSyncOp(dssDiff, soCopyRight);
  Process();
  EXPECT_EQ(Op("ldelrchg.txt"), 'r');
  EXPECT_EQ(Op("conf.txt"), 'R');

  // Nothing to do at all: no row shows, every row is left.
  for (int status = 0; status < DirSyncStatusCount; ++status)
    Sync().GetRules().SetSyncOp(static_cast<TDirSyncStatus>(status), soLeave);
  Process();
  EXPECT_TRUE(Sync().GetState().DisplayFilter().Empty());
  for (const auto& [path, op] : Ops()) EXPECT_EQ(op, '.') << path;
}

// DirSyncOpOf, the sync dialog's decision, and each preset's rules agree on
// rows without memory (a prompt does what leaving does).
TEST_F(DirSyncSessionTest, PresetRulesAgreeWithTheSyncDialog)
{
  MakeFile("L/same.txt", "1");
  MakeFile("R/same.txt", "1");
  MakeFile("L/lnew.txt", "1", 100);
  MakeFile("R/lnew.txt", "1");
  MakeFile("L/rnew.txt", "1");
  MakeFile("R/rnew.txt", "1", 100);
  MakeFile("L/conf.txt", "1");
  MakeFile("R/conf.txt", "22");
  MakeFile("L/lonly.txt", "1");
  MakeFile("R/ronly.txt", "1");
  MakeFile("L/dl/a", "1");
  MakeFile("R/dr/a", "1");
  LoadSync("L", "R", false);
  for (int preset = 0; preset < DirSyncPresetCount; ++preset) {
    const auto p = static_cast<TDirSyncPreset>(preset);
    for (int status = 0; status < DirSyncStatusCount; ++status)
      Sync().GetRules().SetSyncOp(static_cast<TDirSyncStatus>(status), DirSyncPresetOps[p][status]);
    Process();
    for (const std::string& path : Paths()) {
      PVtNode node = Find(path);
      TDirSyncOp dialog = DirSyncOpOf(p, STree().GetIsFolder(node), STree().GetExists2(node, dsLeft),
                                      STree().GetExists2(node, dsRight), STree().GetStatus(node));
      TDirSyncOp ours = STree().GetSyncOp(node);
      if (ours == soPrompt) ours = soLeave;
      EXPECT_EQ(DirSyncOpLetter(ours), DirSyncOpLetter(dialog)) << DirSyncPresetNames[preset] << " " << path;
    }
  }
}

// A one-sided folder is deleted only as a whole that was listed completely
// and shows everything in it.
TEST_F(DirSyncSessionTest, FoldersThatMayNotBeDeletedAreLeft)
{
  MakeDir("L");
  MakeFile("R/gone/a.txt", "1");
  MakeFile("R/gone/sub/b.txt", "1");
  MakeFile("R/hidden/a.txt", "1");
  MakeFile("R/hidden/skip.tmp", "1");
  LoadSync("L", "R", false, [](TDirSyncRules& Rules) {
    for (int status = 0; status < DirSyncStatusCount; ++status)
      Rules.SetSyncOp(static_cast<TDirSyncStatus>(status), DirSyncPresetOps[spMirrorToRight][status]);
  });
  EXPECT_EQ(Op("gone"), 'r');
  EXPECT_EQ(Op("hidden"), 'r');
  // A listing that did not complete, below.
  STree().SetFlag(Find("gone/sub"), dirFlagBuilt, false);
  STree().UpdateSyncOp(Find("gone"));
  EXPECT_EQ(Op("gone"), '.');
  STree().SetFlag(Find("gone/sub"), dirFlagBuilt, true);
  STree().UpdateSyncOp(Find("gone"));
  EXPECT_EQ(Op("gone"), 'r');
  // A row the filters hide: deleting the folder would delete it unseen.
  Session->GetFilters()->SetNameFilter("-*.tmp");
  Process();
  EXPECT_EQ(Op("hidden"), '.');
  EXPECT_EQ(Op("hidden/a.txt"), 'r');
  EXPECT_EQ(Op("gone"), 'r');
}

TEST_F(DirSyncSessionTest, OverridesLastUntilTheFilesChangeAndSwapMirrorsThem)
{
  MakeFile("L/a.txt", "1", 100);
  MakeFile("R/a.txt", "1");
  MakeFile("L/b.txt", "1", 100);
  MakeFile("R/b.txt", "1");
  MakeFile("L/c.txt", "1");
  LoadSync("L", "R", false);
  ASSERT_EQ(Op("a.txt"), 'R');
  STree().SetSyncOp(Find("a.txt"), soDeleteLeft);
  STree().SetSyncOpOverride(Find("a.txt"), true);
  EXPECT_EQ(STree().GetSyncOpCount(STree().Root(), soDeleteLeft), 1);
  EXPECT_EQ(STree().GetSyncOpCount(STree().Root(), soCopyRight), 2);

  // A rule change recomputes the others only.
  Sync().GetRules().SetSyncOp(dssLeftNewer, soLeave);
  Process();
  EXPECT_EQ(Op("a.txt"), 'l');
  EXPECT_EQ(Op("b.txt"), '.');
  Sync().GetRules().SetSyncOp(dssLeftNewer, soCopyRight);
  Process();

  // Swapped: the override mirrored, the rest recomputed from the rules; the
  // memory off, a new one named all the same.
  const std::string guid = Sync().SyncMemoryGUID();
  Session->Swap();
  EXPECT_NE(Sync().SyncMemoryGUID(), guid);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Op("a.txt"), 'r');
  EXPECT_EQ(Op("b.txt"), 'L');
  EXPECT_EQ(Op("c.txt"), 'L');
  EXPECT_EQ(STree().GetSyncOpCount(STree().Root(), soDeleteRight), 1);
  EXPECT_EQ(STree().GetSyncOpCount(STree().Root(), soCopyLeft), 2);

  // Sorted by operation: leave, copy left, ..., delete right.
  STree().SetDirSort(dsLeft, TDirSortCol::colSyncOp, false);
  std::string order;
  for (int i = 0; i < TVtMapTree::ChildCount(STree().Root()); ++i)
    order += DirSyncOpLetter(STree().GetSyncOp(TVtMapTree::Child(STree().Root(), i)));
  EXPECT_EQ(order, "LLr");

  // A change of the file drops the override (its folder L is the right
  // side now).
  MakeFile("L/a.txt", "1", 200);
  ASSERT_TRUE(RunUntil([&] {
    VfsManager()->WaitForPendingChangeNotifications();
    return !STree().GetSyncOpOverride(Find("a.txt"));
  }));
  EXPECT_EQ(Op("a.txt"), 'L');
}

// The folders count the operations below them; a row a change notice
// removes takes its own and its rows' off them.
TEST_F(DirSyncSessionTest, FoldersCountTheOperationsBelowThem)
{
  MakeFile("L/sub/a.txt", "1");
  MakeFile("R/sub/b.txt", "1");
  MakeFile("R/sub/deep/c.txt", "1");
  MakeFile("R/sub/deep/d.txt", "1");
  LoadSync("L", "R", false);
  PVtNode sub = Find("sub");
  EXPECT_EQ(STree().GetSyncOpCount(sub, soCopyRight), 1);
  EXPECT_EQ(STree().GetSyncOpCount(sub, soCopyLeft), 4);  // b, deep and its two files
  EXPECT_EQ(STree().GetSyncOpCount(STree().Root(), soCopyLeft), 4);
  std::filesystem::remove_all(Folder.File("R/sub/deep"));
  ASSERT_TRUE(RunUntil([&] {
    VfsManager()->WaitForPendingChangeNotifications();
    return !Find("sub/deep");
  }));
  EXPECT_EQ(STree().GetSyncOpCount(sub, soCopyLeft), 1);
  EXPECT_EQ(STree().GetSyncOpCount(STree().Root(), soCopyLeft), 1);
  EXPECT_EQ(STree().GetSyncOpCount(STree().Root(), soCopyRight), 1);
}

// Without a view: the headless folder driver makes the kind and loads it.
TEST_F(DirSyncSessionTest, TheHeadlessDriverLoadsASyncSession)
{
  MakeFile("L/a.txt", "1", 100);
  MakeFile("R/a.txt", "1");
  MakeFile("R/b.txt", "1");
  TDirDriver driver(DirSyncSessionClass);
  auto* session = dynamic_cast<TDirSyncSession*>(&driver.Session());
  ASSERT_NE(session, nullptr);
  driver.SetSpecs(Folder.File("L"), Folder.File("R"));
  ASSERT_TRUE(driver.Run());
  EXPECT_EQ(driver.JobStatus(), jcsSuccess);
  TDirSyncTree& tree = session->Tree();
  std::string ops;
  for (int i = 0; i < TVtMapTree::ChildCount(tree.Root()); ++i)
    ops += DirSyncOpLetter(tree.GetSyncOp(TVtMapTree::Child(tree.Root(), i)));
  EXPECT_EQ(ops, "RL");
  EXPECT_EQ(RunStatsText(CalcRunStats(tree)), "Copy 1 file(s) to left, 1 bytes\nCopy 1 file(s) to right, 1 bytes");
}
