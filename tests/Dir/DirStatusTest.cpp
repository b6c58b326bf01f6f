// Folder compare status: the pair rule on real files, the three-way rule of
// merges and syncs, merge actions, and the incremental roll-up checked
// against a recount after random changes.
#include "DirTreeTestSupport.h"

#include "Vfs/VfsTestStreamResource.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <vector>

// Class record of a sync session made for these tests: the rules and state classes of a compare,
// combined with the sync verb. It names left and right as its sides, while the sync memory test
// sets its root with center and output as well.
constinit const TSessionClassRec TDirTestSyncSession::ClassRec{
    VtClassRecInit<TDirTestSyncSession>("TDirTestSyncSession"),
    TSessionClassInfo()
        .SetCaption({"dirtests.sdirtestsync", "Test Folder S&ync"})
        .SetTitleEn("Test Folder Sync")
        .SetRulesClass(&TDirRules::ClassRec)
        .SetStateClass(&TDirCompareSessionState::ClassRec)
        .SetDirSides({dsLeft, dsRight})
        .SetVerb(verbSync)};

// ---------------------------------------------------------------------------
// The pair rule

// One case: the left and right files (name, content, time offset, mode; an
// empty name: none there, "->target": a link), the rules, the row's content
// result and flags, and the status the row gets.
struct TDirStatusPairCase {
  // Appears in the trace of a failure; the folder on disk is named after the case's position
  // instead.
  const char* Name;
  std::string Left, LeftContent;
  // Offset in seconds, on the same scale as RightTime; the difference between the two is what the
  // time rule sees.
  int LeftTime;
  std::string Right, RightContent;
  int RightTime;
  // Called on a fresh session before the row exists, so the row is judged under the changed rules
  // from the start.
  std::function<void(TDirRules&, TDirSessionState&)> Setup;
  // Stored for fsCenter, which in a two-sided compare is the left and right pair. fcsUnknownMod
  // stands for a pair not yet compared.
  TFileCompareStatus Content;
  TDirCompareStatus Expected;
  // Defaults to false so that the cases can leave it out; the single case that sets it has names
  // differing in case.
  bool Inexact = false;
};

// Runs in two passes over the same table: the first writes the files of all cases, the second
// builds a session and a row for each case and compares the status.
TEST_F(TDirTreeTest, PairRuleOnRealFiles)
{
  auto none = [](TDirRules&, TDirSessionState&) {};
  // Index and Value are captured by copy because the returned function runs long after this call
  // has ended.
  auto rule = [](std::int32_t Index, bool Value) {
    return [Index, Value](TDirRules& Rules, TDirSessionState&) { Rules.SetBools(Index, Value); };
  };
  // With the default tolerance of 2 s, 1 s apart is the same and 3 s makes the newer side the
  // changed one. Equal times with 1 and 3 bytes give a conflict, as neither side is newer. A
  // content result beats the times unless ContentCompareOverrides is off.
  const std::vector<TDirStatusPairCase> cases = {
      {"equal", "a", "x", 0, "a", "x", 0, none, fcsUnknownMod, dcsSame},
      {"1 s apart is within the tolerance", "a", "x", 1, "a", "x", 0, none, fcsUnknownMod, dcsSame},
      {"3 s apart: left newer", "a", "x", 3, "a", "x", 0, none, fcsUnknownMod, dcsLeftChanged},
      {"3 s apart: right newer", "a", "x", 0, "a", "x", 3, none, fcsUnknownMod, dcsRightChanged},
      {"tolerance 5 takes 3 s", "a", "x", 3, "a", "x", 0,
       [](TDirRules& Rules, TDirSessionState&) { Rules.SetTimestampTolerance(5); }, fcsUnknownMod, dcsSame},
      {"times off", "a", "x", 3, "a", "x", 0, rule(TDirRules::ipUseTimestampComparison, false), fcsUnknownMod,
       dcsSame},
      {"equal times, other sizes", "a", "x", 0, "a", "xyz", 0, none, fcsUnknownMod, dcsConflict},
      {"other sizes, sizes off", "a", "x", 0, "a", "xyz", 0, rule(TDirRules::ipUseSizeComparison, false),
       fcsUnknownMod, dcsSame},
      {"binary same overrides times", "a", "x", 3, "a", "x", 0, none, fcsBinaryNoMod, dcsSame},
      {"rules same overrides times", "a", "x", 0, "a", "x", 9, none, fcsNoMod, dcsSame},
      {"no override: the newer side", "a", "x", 3, "a", "x", 0,
       rule(TDirRules::ipContentCompareOverrides, false), fcsBinaryNoMod, dcsLeftChanged},
      {"binary different", "a", "x", 0, "a", "y", 0, none, fcsBinaryMod, dcsConflict},
      {"unimportant only", "a", "x", 0, "a", "y", 0, none, fcsInsigMod, dcsConflict},
      {"unimportant only, ignored", "a", "x", 0, "a", "y", 0,
       [](TDirRules&, TDirSessionState& State) { State.SetInsigIgnored(true); }, fcsInsigMod, dcsSame},
      {"important", "a", "x", 0, "a", "y", 0, none, fcsSigMod, dcsConflict},
      {"content pending", "a", "x", 0, "a", "x", 0, rule(TDirRules::ipUseContentComparison, true), fcsUnknownMod,
       dcsUnknown},
      {"content pending, same skipped",
       "a", "x", 0, "a", "x", 0,
       [](TDirRules& Rules, TDirSessionState&) {
         // A pair without a content result would be unknown, but skipping same pairs settles it
         // here, because size and time already agree.
         Rules.SetBools(TDirRules::ipUseContentComparison, true);
         Rules.SetBools(TDirRules::ipContentCompareSkipSame, true);
       },
       fcsUnknownMod, dcsSame},
      {"content pending, newer not skipped",
       "a", "x", 3, "a", "x", 0,
       [](TDirRules& Rules, TDirSessionState&) {
         // The same two rules as above, but 3 s exceeds the tolerance of 2, so the quick criteria
         // do not find the pair equal and it stays pending.
         Rules.SetBools(TDirRules::ipUseContentComparison, true);
         Rules.SetBools(TDirRules::ipContentCompareSkipSame, true);
       },
       fcsUnknownMod, dcsUnknown},
      {"names differ in case", "a", "x", 0, "A", "x", 0, rule(TDirRules::ipUseCaseSensitiveComparison, true),
       fcsUnknownMod, dcsConflict},
      {"names differ in case, inexact pair", "a", "x", 0, "A", "x", 0,
       rule(TDirRules::ipUseCaseSensitiveComparison, true), fcsUnknownMod, dcsSame, true},
      {"names differ in case, case ignored", "a", "x", 0, "A", "x", 0, none, fcsUnknownMod, dcsSame},
      {"left only", "a", "x", 0, "", "", 0, none, fcsUnknownMod, dcsLeftAdded},
      {"right only", "", "", 0, "a", "x", 0, none, fcsUnknownMod, dcsRightAdded},
      {"links to one target", "l", "->t", 0, "l", "->t", 9, none, fcsUnknownMod, dcsSame},
      {"links to one target, names differ in case", "l", "->t", 0, "L", "->t", 0,
       rule(TDirRules::ipUseCaseSensitiveComparison, true), fcsUnknownMod, dcsConflict},
      {"links to other targets, right newer", "l", "->t", 0, "l", "->u", 1, none, fcsUnknownMod,
       dcsRightChanged},
      {"links to other targets, left newer", "l", "->t", 1, "l", "->u", 0, none, fcsUnknownMod, dcsLeftChanged},
      {"links to other targets, times off", "l", "->t", 1, "l", "->u", 0,
       rule(TDirRules::ipUseTimestampComparison, false), fcsUnknownMod, dcsConflict},
      {"modes differ, not compared", "a", "x", 0, "a", "x", 0, none, fcsUnknownMod, dcsSame},
  };
  int n = 0;
  // Each case has its own folder, because nearly all of them use the name a and would overwrite
  // each other.
  for (const TDirStatusPairCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string dir = "case" + std::to_string(n++) + "/";
    // The pairs are written with mode 0644 on the left and 0600 on the right, so each dcsSame
    // result for plain files also shows that permissions are ignored by default.
    for (const auto& [side, name, content, time] :
         {std::tuple{'L', c.Left, c.LeftContent, c.LeftTime}, std::tuple{'R', c.Right, c.RightContent, c.RightTime}}) {
      // An empty name means the side has no file, which the second pass mirrors by leaving that
      // entry unset.
      if (name.empty()) continue;
      const std::string rel = std::string(1, side) + "/" + dir + name;
      // The text after the arrow is the target, so "->t" links to t. No file t is created here;
      // the cases compare the targets' names and the links' times.
      if (content.starts_with("->"))
        MakeLink(rel, content.substr(2), time);
      else
        MakeFile(rel, content, time, side == 'L' ? 0644 : 0600);
    }
  }
  // Counting restarts so that the second pass finds each case in the folder the first pass gave
  // it.
  n = 0;
  for (const TDirStatusPairCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string dir = "case" + std::to_string(n++);
    // Repeated for each case, because the next one expects default rules again after a Setup has
    // changed them.
    SetRoot<TDirCompareSession>("LR");
    c.Setup(Rules(), State());
    PVtNode folder = AddFolder(nullptr, dir, "LR");
    TDirEntryArray entries;
    // Resolve reads the entry from the real folder. A missing side stays empty, which is how a row
    // comes to be left only or right only.
    if (!c.Left.empty()) entries[dsLeft] = Resolve("L/" + dir + "/" + c.Left);
    if (!c.Right.empty()) entries[dsRight] = Resolve("R/" + dir + "/" + c.Right);
    PVtNode row = Tree().AddChildCompare(folder, entries);
    if (!c.Left.empty() && c.LeftContent.starts_with("->")) {
      // Makes sure the entry is the link itself and not something found by following it. The unary
      // plus turns the enum into an int, so a failure prints a number.
      ASSERT_EQ(+entries[dsLeft]->EntryType(), +etLink);
    }
    // The row already got a status when it was added. The flag and the content result come later,
    // so the status has to be worked out again before it is read.
    Tree().SetFlag(row, dirFlagInexact, c.Inexact);
    Tree().SetContentCompareStatus(row, fsCenter, c.Content);
    Tree().UpdateCompareStatus(row);
    EXPECT_EQ(+Tree().GetStatus(row), +c.Expected);
  }
}

// Permission bits count only where both stores keep Unix attributes.
TEST_F(TDirTreeTest, ModesDifferOnlyWhereTheStoresKeepUnixAttributes)
{
  // Size and time are equal on both sides, so the mode is the one difference the status can come
  // from.
  MakeFile("L/a", "x", 0, 0644);
  MakeFile("R/a", "x", 0, 0600);
  SetRoot<TDirCompareSession>("LR");
  Rules().SetBools(TDirRules::ipUsePermissionsComparison, true);
  EXPECT_EQ(+Tree().GetStatus(AddRow(nullptr, "a", "LR")), +dcsConflict);

  // The same files on a store without Unix attributes, then with them.
  TTestStreamStore left(Folder.File("L"), "stream://left");
  TTestStreamStore right(Folder.File("R"), "stream://right");
  for (const bool unixAttrs : {false, true}) {
    // The feature is switched on both sides together: false makes the rule skip the modes and true
    // brings back the conflict seen on real files.
    left.Resource->SetFeature(vrfUnixAttrs, unixAttrs);
    right.Resource->SetFeature(vrfUnixAttrs, unixAttrs);
    // A new row is added in each pass and gets its status under the features in force at that
    // moment. The entries stand in the order left, right, center, output.
    PVtNode row = Tree().AddChildCompare(nullptr, {left.Find("a"), right.Find("a"), nullptr, nullptr});
    EXPECT_EQ(+Tree().GetStatus(row), unixAttrs ? +dcsConflict : +dcsSame);
  }
  // The stores are locals while Session belongs to the fixture and would outlive them. Releasing
  // it first means no tree is left holding entries of a destroyed store.
  Session.reset();
}

// Times a store keeps truncated compare with the truncation the time rule
// allows for.
TEST_F(TDirTreeTest, TimestampsOfTruncatingStores)
{
  // 30 s is far beyond the tolerance of 2 s, so the left side is plainly newer until a rule is
  // switched off.
  MakeFile("L/a", "x", 30);
  MakeFile("R/a", "x", 0);
  SetRoot<TDirCompareSession>("LR");
  TTestStreamStore left(Folder.File("L"), "stream://left");
  TTestStreamStore right(Folder.File("R"), "stream://right");
  PVtNode row = Tree().AddChildCompare(nullptr, {left.Find("a"), right.Find("a"), nullptr, nullptr});
  EXPECT_EQ(+Tree().GetStatus(row), +dcsLeftChanged);
  // 1 means the left entry is the newer one.
  EXPECT_EQ(Tree().CompareTimestamps(left.Find("a").get(), right.Find("a").get()), 1);
  right.Resource->SetFeature(vrfTruncTimes, true);
  // Only the right store truncates, yet the whole comparison switches to ctTrunc2. The expected
  // value is computed with the same call and the tolerance of 2, rather than written as a number.
  EXPECT_EQ(Tree().CompareTimestamps(left.Find("a").get(), right.Find("a").get()),
            CompareVtTimestamps(left.Find("a")->LastModified(), right.Find("a")->LastModified(), {ctTrunc2}, 2));
  // With the time rule off the pair ignores times, but the comparison itself
  // stays exact for other callers.
  Rules().SetBools(TDirRules::ipUseTimestampComparison, false);
  // The feature is switched off again so that the last comparison is the plain one and has to
  // return 1 as it did at the start.
  right.Resource->SetFeature(vrfTruncTimes, false);
  Tree().UpdateCompareStatus(row);
  // Both files have one byte, so without the time rule nothing is left that differs.
  EXPECT_EQ(+Tree().GetStatus(row), +dcsSame);
  EXPECT_EQ(Tree().CompareTimestamps(left.Find("a").get(), right.Find("a").get()), 1);
  // As above, the session goes before the local stores whose entries its tree uses.
  Session.reset();
}

// Version comparison waits for versions still being read, then the newer
// version wins over the newer time.
TEST_F(TDirTreeTest, VersionsDecideOnceRead)
{
  // The right file is 9 s newer, so a result of left newer can come only from the versions.
  MakeFile("L/a.exe", "x", 0);
  MakeFile("R/a.exe", "x", 9);
  SetRoot<TDirCompareSession>("LR");
  Rules().SetBools(TDirRules::ipUseVersionComparison, true);
  // The entries are kept in a local so that their versions can be changed after the row has been
  // added, as a background read would do.
  const TDirEntryArray entries = Entries("a.exe", "LR");
  AsTVfsEntry(entries[dsLeft].get())->ClearExeVersion();
  AsTVfsEntry(entries[dsRight].get())->ClearExeVersion();
  PVtNode row = Tree().AddChildCompare(nullptr, entries);
  // With neither version known the row stays unknown, although the times alone would decide it.
  EXPECT_EQ(+Tree().GetStatus(row), +dcsUnknown);
  // One known version is not enough; the row waits for both.
  AsTVfsEntry(entries[dsLeft].get())->SetExeVersion(2, 0, 0, 0);
  Tree().UpdateCompareStatus(row);
  EXPECT_EQ(+Tree().GetStatus(row), +dcsUnknown);
  AsTVfsEntry(entries[dsRight].get())->SetExeVersion(1, 9, 0, 0);
  Tree().UpdateCompareStatus(row);
  EXPECT_EQ(+Tree().GetStatus(row), +dcsLeftChanged);
  AsTVfsEntry(entries[dsRight].get())->SetExeVersion(2, 0, 0, 0);
  Tree().UpdateCompareStatus(row);
  EXPECT_EQ(+Tree().GetStatus(row), +dcsRightChanged);
  AsTVfsEntry(entries[dsLeft].get())->ClearExeVersion();
  AsTVfsEntry(entries[dsRight].get())->ClearExeVersion();
}

// ---------------------------------------------------------------------------
// Three sides

// One case of a merge: the files of left, center and right (content, time;
// "" none), the rows' pair results and conflict count, and the status.
struct TDirStatusMergeCase {
  const char* Name;
  // This order, left, center, right, differs from that of the two tests after this one, which put
  // right before center.
  std::array<std::string, 3> Contents;  // left, center, right
  std::array<int, 3> Times;
  // Indexed by pair, not by side. fsCenter is the left and right pair, as "changed alike by
  // content" shows by setting just that one.
  std::array<TFileCompareStatus, 3> Results;  // fsLeft, fsRight, fsCenter
  // Matters once the pairs are known to differ: with the same results, 0 gives mergeable and 2
  // gives a conflict.
  std::int32_t Conflicts;
  TDirCompareStatus Expected;
  // Differs from Expected only where that is dcsSameDiff, which becomes dcsSame when equal changes
  // are ignored.
  TDirCompareStatus ExpectedSameModIgnored;
};

TEST_F(TDirTreeTest, ThreeWayRuleOfAMerge)
{
  constexpr TFileCompareStatus u = fcsUnknownMod, s = fcsSigMod, b = fcsBinaryNoMod;
  // The side that differs from the center counts as changed, even when it is older. Sides that
  // agree with each other but not with the center are dcsSameDiff. In "changed alike by content"
  // the times 5 and 9 are 4 s apart, beyond the tolerance of 2, so the content result alone makes
  // the pair equal.
  const std::vector<TDirStatusMergeCase> cases = {
      {"unchanged", {"x", "x", "x"}, {0, 0, 0}, {u, u, u}, 0, dcsSame, dcsSame},
      {"changed on the left", {"xy", "x", "x"}, {5, 0, 0}, {u, u, u}, 0, dcsLeftChanged, dcsLeftChanged},
      {"changed on the left, older", {"xy", "x", "x"}, {0, 5, 5}, {u, u, u}, 0, dcsLeftChanged, dcsLeftChanged},
      {"changed on the right", {"x", "x", "xy"}, {0, 0, 5}, {u, u, u}, 0, dcsRightChanged, dcsRightChanged},
      {"deleted on the left", {"", "x", "x"}, {0, 0, 0}, {u, u, u}, 0, dcsLeftDeleted, dcsLeftDeleted},
      {"deleted on the right", {"x", "x", ""}, {0, 0, 0}, {u, u, u}, 0, dcsRightDeleted, dcsRightDeleted},
      {"deleted on both sides", {"", "x", ""}, {0, 0, 0}, {u, u, u}, 0, dcsSameDiff, dcsSame},
      {"deleted left, changed right", {"", "x", "xy"}, {0, 0, 5}, {u, u, u}, 0, dcsConflict, dcsConflict},
      {"added on the left", {"x", "", ""}, {0, 0, 0}, {u, u, u}, 0, dcsLeftAdded, dcsLeftAdded},
      {"added on the right", {"", "", "x"}, {0, 0, 0}, {u, u, u}, 0, dcsRightAdded, dcsRightAdded},
      {"added alike on both sides", {"x", "", "x"}, {0, 0, 0}, {u, u, u}, 0, dcsSameDiff, dcsSame},
      {"added unlike on both sides", {"x", "", "xy"}, {0, 0, 0}, {u, u, u}, 0, dcsConflict, dcsConflict},
      {"changed alike", {"xy", "x", "xy"}, {5, 0, 5}, {u, u, u}, 0, dcsSameDiff, dcsSame},
      {"changed alike by content", {"xy", "x", "xy"}, {5, 0, 9}, {u, u, b}, 0, dcsSameDiff, dcsSame},
      {"changed unlike, not compared", {"xy", "x", "xyz"}, {5, 0, 5}, {u, u, u}, 0, dcsConflict, dcsConflict},
      {"changed unlike, merges", {"xy", "x", "xyz"}, {5, 0, 5}, {s, s, s}, 0, dcsMergeable, dcsMergeable},
      {"changed unlike, conflicts", {"xy", "x", "xyz"}, {5, 0, 5}, {s, s, s}, 2, dcsConflict, dcsConflict},
  };
  // Each file is named after the number of its case, under L, C or R, so both passes below can use
  // the same files.
  for (std::size_t n = 0; n < cases.size(); ++n)
    for (int side = 0; side < 3; ++side)
      if (!cases[n].Contents[side].empty())
        MakeFile(std::string(1, "LCR"[side]) + "/" + std::to_string(n), cases[n].Contents[side], cases[n].Times[side]);
  for (const bool sameModIgnored : {false, true}) {
    SetRoot<TDirMergeSession>("LRCO");
    // Merge rules compare contents by default; left on, the differing pairs without a result would
    // be pending and the quick criteria could not be tested.
    Rules().SetBools(TDirRules::ipUseContentComparison, false);
    State().SetSameModIgnored(sameModIgnored);
    ASSERT_TRUE(Tree().HasCenter());
    ASSERT_TRUE(Tree().HasOutput());
    for (std::size_t n = 0; n < cases.size(); ++n) {
      const TDirStatusMergeCase& c = cases[n];
      SCOPED_TRACE(std::string(c.Name) + (sameModIgnored ? ", same changes ignored" : ""));
      std::string sides;
      // Builds the side letters from what exists: contents of "", "x", "x" give "CR", so the row
      // has no left entry.
      for (int side = 0; side < 3; ++side)
        if (!c.Contents[side].empty()) sides += "LCR"[side];
      PVtNode row = AddRow(nullptr, std::to_string(n), sides);
      // The enumerators serve as indexes into Results, so the array has to keep the order fsLeft,
      // fsRight, fsCenter.
      for (TFileInSide pair : {fsLeft, fsRight, fsCenter}) Tree().SetContentCompareStatus(row, pair, c.Results[pair]);
      Tree().SetConflictCount(row, c.Conflicts);
      Tree().UpdateCompareStatus(row);
      EXPECT_EQ(+Tree().GetStatus(row), +(sameModIgnored ? c.ExpectedSameModIgnored : c.Expected));
    }
  }
  // With the merge rules' content comparison, a pair not yet compared is
  // pending unless its quick criteria find it equal.
  SetRoot<TDirMergeSession>("LRCO");
  // The new root brings back the default merge rules, with content comparison and the skipping of
  // same pairs both on. Case 0 has equal files, so it needs no content result.
  EXPECT_EQ(+Tree().GetStatus(AddRow(nullptr, "0", "LCR")), +dcsSame);
  // Case 1 has two bytes on the left against one in the center; the quick criteria differ, so the
  // row waits for a content result.
  EXPECT_EQ(+Tree().GetStatus(AddRow(nullptr, "1", "LCR")), +dcsUnknown);
}

// A sync with sync memory: the center holds the left and the output the
// right side as they were at the last sync.
TEST_F(TDirTreeTest, ThreeWayRuleOfASyncWithSyncMemory)
{
  struct TCase {
    const char* Name;
    // Letters and contents go by "LRCO" here, so the second entry is the right side and not the
    // center.
    std::array<std::string, 4> Contents;  // left, right, center (left at sync), output (right at sync)
    std::array<TFileCompareStatus, 3> Results;
    TDirCompareStatus Expected;
  };
  constexpr TFileCompareStatus u = fcsUnknownMod, s = fcsSigMod;
  // Each side is held against its own memory. In "right compared against the output" the right xy
  // differs from the center x but equals the output xy, so nothing has changed. Equal changes are
  // plainly the same here, not dcsSameDiff. Three differing results without conflicts, mergeable
  // in a merge, are a conflict in a sync.
  const std::vector<TCase> cases = {
      {"unchanged", {"x", "x", "x", "x"}, {u, u, u}, dcsSame},
      {"left changed since", {"xy", "x", "x", "x"}, {u, u, u}, dcsLeftChanged},
      {"right changed since", {"x", "xy", "x", "x"}, {u, u, u}, dcsRightChanged},
      {"right compared against the output", {"x", "xy", "x", "xy"}, {u, u, u}, dcsSame},
      {"both changed alike", {"xy", "xy", "x", "x"}, {u, u, u}, dcsSame},
      {"both changed, never mergeable", {"xy", "xyz", "x", "x"}, {s, s, s}, dcsConflict},
      {"deleted on the left since", {"", "x", "x", "x"}, {u, u, u}, dcsLeftDeleted},
  };
  // No time is passed, so the files share the default one and the sizes alone tell them apart.
  for (std::size_t n = 0; n < cases.size(); ++n)
    for (int side = 0; side < 4; ++side)
      if (!cases[n].Contents[side].empty())
        MakeFile(std::string(1, "LRCO"[side]) + "/" + std::to_string(n), cases[n].Contents[side]);
  // The session's rules class is TDirRules, where content comparison is off by default, so the
  // pairs without a result are judged by the quick criteria instead of staying pending.
  SetRoot<TDirTestSyncSession>("LRCO");
  ASSERT_TRUE(Tree().HasCenter());
  ASSERT_TRUE(Tree().HasOutput());
  for (std::size_t n = 0; n < cases.size(); ++n) {
    SCOPED_TRACE(cases[n].Name);
    std::string sides;
    for (int side = 0; side < 4; ++side)
      if (!cases[n].Contents[side].empty()) sides += "LRCO"[side];
    PVtNode row = AddRow(nullptr, std::to_string(n), sides);
    for (TFileInSide pair : {fsLeft, fsRight, fsCenter}) Tree().SetContentCompareStatus(row, pair, cases[n].Results[pair]);
    Tree().UpdateCompareStatus(row);
    EXPECT_EQ(+Tree().GetStatus(row), +cases[n].Expected);
  }
}

// Derived merge actions by status and merge side; a stored action wins; a
// merged row is same and needs nothing more.
TEST_F(TDirTreeTest, MergeActions)
{
  struct TCase {
    const char* Name;
    std::array<std::string, 4> Contents;  // left, right, center, output
    // Three entries only: the output's file is written with time 0 below.
    std::array<int, 3> Times;             // left, right, center
    // Indexed by the merge side itself, so the order has to follow the values of TMergeSide.
    std::array<TDirMergeAction, 3> Expected;  // MergeSide msLeft, msRight, msOutput
  };
  // The action is what brings the merge side to the merged result. A change on the left needs
  // nothing when merging into the left, and dmaTakeLeft for the right or the output. A deletion
  // needs an action only where a file is there to delete: with no output file dmaNone, with one
  // dmaDelete. For equal changes the output takes the left copy.
  const std::vector<TCase> cases = {
      {"unchanged, no output", {"x", "x", "x", ""}, {0, 0, 0}, {dmaNone, dmaNone, dmaTakeCenter}},
      {"unchanged, output there", {"x", "x", "x", "x"}, {0, 0, 0}, {dmaNone, dmaNone, dmaNone}},
      {"changed on the left", {"xy", "x", "x", ""}, {5, 0, 0}, {dmaNone, dmaTakeLeft, dmaTakeLeft}},
      {"changed on the right", {"x", "xy", "x", ""}, {0, 5, 0}, {dmaTakeRight, dmaNone, dmaTakeRight}},
      {"added on the left", {"x", "", "", ""}, {0, 0, 0}, {dmaNone, dmaTakeLeft, dmaTakeLeft}},
      {"conflict", {"xy", "xyz", "x", ""}, {5, 5, 0}, {dmaManualMerge, dmaManualMerge, dmaManualMerge}},
      {"deleted on the left", {"", "x", "x", ""}, {0, 0, 0}, {dmaNone, dmaDelete, dmaNone}},
      {"deleted on the left, output there", {"", "x", "x", "x"}, {0, 0, 0}, {dmaNone, dmaDelete, dmaDelete}},
      {"deleted on the right", {"x", "", "x", ""}, {0, 0, 0}, {dmaDelete, dmaNone, dmaNone}},
      {"changed alike", {"xy", "xy", "x", ""}, {5, 5, 0}, {dmaNone, dmaNone, dmaTakeLeft}},
      {"deleted on both, output there", {"", "", "x", "x"}, {0, 0, 0}, {dmaNone, dmaNone, dmaDelete}},
      {"deleted on both", {"", "", "x", ""}, {0, 0, 0}, {dmaNone, dmaNone, dmaNone}},
  };
  for (std::size_t n = 0; n < cases.size(); ++n)
    for (int side = 0; side < 4; ++side)
      if (!cases[n].Contents[side].empty())
        MakeFile(std::string(1, "LRCO"[side]) + "/" + std::to_string(n), cases[n].Contents[side],
                 side < 3 ? cases[n].Times[side] : 0);
  SetRoot<TDirMergeSession>("LRCO");
  // Without this the changed rows would be pending instead of having the statuses the actions are
  // derived from.
  Rules().SetBools(TDirRules::ipUseContentComparison, false);
  // The rows are added once and asked again for each merge side, which shows that an action is
  // derived from the current side when nothing is stored.
  std::vector<PVtNode> rows;
  for (std::size_t n = 0; n < cases.size(); ++n) {
    std::string sides;
    for (int side = 0; side < 4; ++side)
      if (!cases[n].Contents[side].empty()) sides += "LRCO"[side];
    rows.push_back(AddRow(nullptr, std::to_string(n), sides));
  }
  for (const TMergeSide merge : {msLeft, msRight, msOutput}) {
    // The tree has an output side only while the merge writes to it.
    Session->SetMergeSide(merge);
    // Has to follow SetMergeSide: it brings the tree's sides into line with the session, and the
    // assertion below checks this before any action is read.
    Tree().SetDataSizes();
    ASSERT_EQ(Tree().HasOutput(), merge == msOutput);
    for (std::size_t n = 0; n < cases.size(); ++n) {
      SCOPED_TRACE(std::string(cases[n].Name) + ", merge side " + std::to_string(merge));
      // A side's own number picks the column, so a wrong action is reported with the case and the
      // merge side from the trace.
      EXPECT_EQ(+Tree().GetMergeAction(rows[n]), +cases[n].Expected[merge]);
    }
  }
  // The merge side is still msOutput from the loop, for which row 2, changed on the left, would
  // derive dmaTakeLeft. Getting dmaTakeRight shows that the stored action comes first.
  Tree().SetMergeAction(rows[2], dmaTakeRight);
  EXPECT_EQ(+Tree().GetMergeAction(rows[2]), +dmaTakeRight);
  // Row 5 is the conflict that needed a manual merge. Being same is not enough for dmaNone, as row
  // 0 without an output file still asks for dmaTakeCenter; the merged flag makes the difference.
  Tree().NodeMerged(rows[5]);
  EXPECT_EQ(+Tree().GetStatus(rows[5]), +dcsSame);
  EXPECT_TRUE(Tree().GetFlag(rows[5], dirFlagMerged));
  EXPECT_EQ(+Tree().GetMergeAction(rows[5]), +dmaNone);
}

// ---------------------------------------------------------------------------
// Folders

TEST_F(TDirTreeTest, FolderSetsFromTheirRows)
{
  MakeFile("L/both/a", "x");
  MakeFile("R/both/a", "xy");
  MakeFile("L/both/b", "x");
  MakeFile("R/both/b", "x");
  MakeFile("L/only/a", "x");
  MakeFile("L/only/b", "x");
  MakeDir("R/empty");
  MakeDir("L/empty");
  SetRoot<TDirCompareSession>("LR");
  // In this mode a folder gets its statuses from the files beneath and not from its own presence
  // on a side.
  State().SetDirHandling(dirCompareFilesOnly);

  PVtNode both = AddRow(nullptr, "both", "LR");
  EXPECT_EQ(Tree().GetStatusSet(both), TDirCompareStatusSet{dcsUnknown}) << "not built";
  // Marks the contents as listed. From here on the set is made from the child rows, and the
  // dcsUnknown of an unlisted folder goes away.
  Tree().SetFlag(both, dirFlagBuilt, true);
  PVtNode a = AddRow(both, "both/a", "LR");
  AddRow(both, "both/b", "LR");
  // File a has one byte against two and is a conflict, b is equal, and the folder holds both
  // statuses at once.
  EXPECT_EQ(Tree().GetStatusSet(both), (TDirCompareStatusSet{dcsSame, dcsConflict}));
  // The root counts every row beneath: the folder and its file.
  EXPECT_EQ(Tree().GetStatusCounts(Tree().Root(), dcsConflict), 2);
  // The folder's earlier dcsUnknown has been taken out of the root's counts again, not just
  // replaced in its own set.
  EXPECT_EQ(Tree().GetStatusCounts(Tree().Root(), dcsUnknown), 0);

  // A left-only folder: unbuilt-added until listed, then added while a row
  // beneath is; its contents filtered away leave it empty.
  PVtNode only = AddRow(nullptr, "only", "L");
  EXPECT_EQ(Tree().GetStatusSet(only), TDirCompareStatusSet{dcsLeftUnbuiltAdded});
  Tree().SetFlag(only, dirFlagBuilt, true);
  PVtNode onlyA = AddRow(only, "only/a", "L");
  PVtNode onlyB = AddRow(only, "only/b", "L");
  EXPECT_EQ(Tree().GetStatusSet(only), TDirCompareStatusSet{dcsLeftAdded});
  // Both files have to be filtered before the folder becomes empty; with one left it would still
  // hold dcsLeftAdded.
  for (PVtNode row : {onlyA, onlyB}) {
    Tree().SetContentFiltered(row, dsLeft, true);
    Tree().UpdateCompareStatus(row);
  }
  // A row with no side left after filtering has dcsNone, which adds nothing to the folder's set.
  EXPECT_EQ(+Tree().GetStatus(onlyA), +dcsNone);
  EXPECT_TRUE(Tree().GetStatusSet(only).Empty());
  // When the structure is compared, a left-only folder is added at once.
  State().SetDirHandling(dirCompareStructure);
  // The folder is updated explicitly after the handling has changed, so that its set is worked out
  // under the new mode.
  Tree().UpdateCompareStatus(only);
  EXPECT_EQ(Tree().GetStatusSet(only), TDirCompareStatusSet{dcsLeftAdded});

  // A built folder with nothing beneath: same when the structure is compared.
  PVtNode empty = AddFolder(nullptr, "empty", "LR");
  // AddFolder gives a folder that counts as built, unlike the AddRow calls above, where the flag
  // had to be set by hand.
  EXPECT_EQ(Tree().GetStatusSet(empty), TDirCompareStatusSet{dcsSame});
  State().SetDirHandling(dirCompareFilesOnly);
  Tree().UpdateCompareStatus(empty);
  EXPECT_TRUE(Tree().GetStatusSet(empty).Empty());

  // A change beneath reaches the root's counts.
  Tree().SetContentCompareStatus(a, fsCenter, fcsBinaryNoMod);
  // The result "binary same" overrides the differing sizes, so a turns from conflict to same. The
  // root's count drops from 2 to 0, because the folder loses the status together with its file.
  Tree().UpdateCompareStatus(a);
  EXPECT_EQ(Tree().GetStatusSet(both), TDirCompareStatusSet{dcsSame});
  EXPECT_EQ(Tree().GetStatusCounts(Tree().Root(), dcsConflict), 0);
}

// ---------------------------------------------------------------------------
// Roll-up against a recount

// After random changes of statuses, name and content filters and
// suppression, every count
// of every folder equals a recount of the rows beneath, no count is below
// zero, every set is what its row recomputes, and every suppression count is
// the number of marks beneath.
void TDirTreeTest::RollUpCheck(bool Merge, unsigned Seed)
{
  // A fixed seed lets a failing run be repeated with the same sequence of changes.
  std::mt19937 random(Seed);
  // The input sides, which get files and content filters. A merge's root also has an output, but
  // no item is placed there.
  const std::string base = Merge ? "LCR" : "LR";
  // A random tree of folders and files on the input sides.
  struct TItem {
    std::string Rel;
    std::string Sides;
    bool Folder;
    int Parent;  // index into items, -1 for the root
  };
  // A parent is pushed before its children, so its index is smaller than theirs. Building the rows
  // in a single pass depends on this.
  std::vector<TItem> items;
  // A std::function because the lambda calls itself; a plain auto lambda could not name itself in
  // its own body.
  std::function<void(const std::string&, int, int, const std::string&)> grow = [&](const std::string& Path, int Parent,
                                                                                    int Depth, const std::string& Sides) {
    // Gives 3 to 6 items in each folder.
    const int count = 3 + static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i) {
      const std::string rel = Path + (Path.empty() ? "" : "/") + "n" + std::to_string(i);
      // Now and then an item is missing on some of its folder's sides.
      std::string sides;
      // Each side is kept four times out of five. The letters come from the folder's own sides, so
      // an item cannot be on a side its folder lacks.
      for (char side : Sides)
        if (random() % 5 != 0) sides += side;
      // If chance removed every side, the item gets all of its folder's sides, since a row needs
      // at least one.
      if (sides.empty()) sides = Sides;
      // The first item is a folder down to depth 3, which guarantees a nested tree; at depth 4
      // there are files only, which ends the recursion.
      const bool folder = Depth < 4 && (i == 0 || random() % 3 == 0);
      items.push_back({rel, sides, folder, Parent});
      // Taken before the recursive call, which appends more items. An index stays valid when the
      // vector grows, where a reference might not.
      const int index = static_cast<int>(items.size()) - 1;
      // Sizes are 1 or 2 bytes and times 0 or 5 s. As 5 is beyond the tolerance of 2, both
      // criteria produce equal and differing pairs.
      for (char side : sides) {
        const std::string full = std::string(1, side) + "/" + rel;
        if (folder)
          MakeDir(full);
        else
          MakeFile(full, std::string(1 + random() % 2, 'x'), static_cast<int>(random() % 2) * 5);
      }
      if (folder) grow(rel, index, Depth + 1, sides);
    }
  };
  const std::string top = Merge ? "merge" : "compare";
  // The top folder has index 0, which is the Parent passed to the first call of grow, and it
  // exists on every input side.
  items.push_back({top, base, true, -1});
  for (char side : base) MakeDir(std::string(1, side) + "/" + top);
  grow(top, 0, 1, base);

  if (Merge)
    SetRoot<TDirMergeSession>("LRCO");
  else
    SetRoot<TDirCompareSession>("LR");
  // Already on for a merge and off by default for a compare. Switched on for both, so that pending
  // rows appear in the counts too.
  Rules().SetBools(TDirRules::ipUseContentComparison, true);
  // The highest status this kind of session counts; for those above it the tree's counts have to
  // be 0.
  const int last = Merge ? dcsMergeable : dcsConflict;
  std::vector<PVtNode> rows;
  for (const TItem& item : items) {
    // The parent's row is already there, because items lists parents first; -1 means directly
    // under the root.
    PVtNode parent = item.Parent < 0 ? nullptr : rows[static_cast<std::size_t>(item.Parent)];
    rows.push_back(item.Folder ? AddFolder(parent, item.Rel, item.Sides) : AddRow(parent, item.Rel, item.Sides));
  }

  // Holds for any seed: the top folder plus at least 3 items on each of 4 levels makes 13.
  ASSERT_GT(rows.size(), 12u);
  // Works through the whole tree and compares what is stored with what a fresh calculation gives,
  // both for single rows and for the sums above them.
  auto check = [&](int Step) {
    SCOPED_TRACE("step " + std::to_string(Step));
    for (PVtNode node = Tree().Root(); node; node = Tree().Next(true, node)) {
      // A file has nothing beneath to count. Its stored status is read first and must survive a
      // recalculation; a difference means an earlier change did not reach this row.
      if (TDirTree::IsLeaf(node)) {
        const TDirCompareStatus status = Tree().GetStatus(node);
        Tree().UpdateFileCompareStatus(node);
        EXPECT_EQ(+Tree().GetStatus(node), +status);
        continue;
      }
      std::array<std::int32_t, DirCompareStatusCount> counts{};
      std::int32_t suppressed = 0;
      // Next lists a node's descendants directly after it, so the first row that is not beneath
      // the node ends the recount.
      for (PVtNode below = Tree().Next(true, node); below && TDirTree::IsAncestor(node, below);
           below = Tree().Next(true, below)) {
        // A folder beneath counts once for each status in its set, so one row can add to several
        // counts. The loop starts at dcsUnknown, so dcsNone is not counted.
        for (int s = dcsUnknown; s < DirCompareStatusCount; ++s)
          if (Tree().GetCurrentStatusSet(below).Contains(static_cast<TDirCompareStatus>(s))) ++counts[s];
        // Suppression marks are counted on their own, whatever status the marked row has.
        if (Tree().GetFlag(below, dirFlagSuppressed)) ++suppressed;
      }
      for (int s = dcsUnknown; s < DirCompareStatusCount; ++s) {
        // Changes are applied to the counts as differences, so taking a status away twice would
        // show up here as a negative number.
        EXPECT_GE(Tree().GetStatusCounts(node, static_cast<TDirCompareStatus>(s)), 0);
        EXPECT_EQ(Tree().GetStatusCounts(node, static_cast<TDirCompareStatus>(s)), s <= last ? counts[s] : 0)
            << DirCompareStatusNames[s];
      }
      EXPECT_EQ(Tree().GetDisplayFilterSuppressedCount(node), suppressed);
      // The root is left out: it has counts, but no pair of its own from which a set could be
      // recomputed.
      if (node != Tree().Root()) {
        const TDirCompareStatusSet set = Tree().GetStatusSet(node);
        Tree().UpdateFolderCompareStatus(node);
        EXPECT_EQ(Tree().GetStatusSet(node), set);
      }
    }
  };
  // Checks the counts that adding the rows produced, before any change is made.
  check(0);
  constexpr TFileCompareStatus results[] = {fcsUnknownMod, fcsBinaryNoMod, fcsBinaryMod, fcsNoMod, fcsInsigMod,
                                            fcsSigMod};
  // A mixture of patterns for files, for folders with a trailing slash and for exclusions with a
  // leading minus. The names n0, n1 and n2 exist in every folder, since each has at least three
  // items.
  const char* const nameFilters[] = {"*.*", "n0*", "-n1", "-n1/", "./n2/", "n1/", "n*/n0"};
  for (int step = 1; step <= 200; ++step) {
    // Any row can be drawn, the top folder and nested folders included, so the calls below are
    // made on folders as well as on files.
    PVtNode row = rows[random() % rows.size()];
    switch (random() % 6) {
      case 0:  // a content result (with a center: of a pair, and conflicts)
        // A compare has the single pair fsCenter, while a merge draws one of its three pairs.
        Tree().SetContentCompareStatus(row, Merge ? static_cast<TFileInSide>(random() % 3) : fsCenter,
                                       results[random() % 6]);
        Tree().SetConflictCount(row, static_cast<std::int32_t>(random() % 2));
        Tree().UpdateCompareStatus(row);
        break;
      case 1:  // a content filter on a side
        Tree().SetContentFiltered(row, SideOf(base[random() % base.size()]), random() % 2 != 0);
        // This option also clears suppression marks, so the step tests the status counts and the
        // suppression counts together.
        Tree().UpdateCompareStatus(row, {ucoClearDisplayFiltersSuppressed});
        break;
      case 2:  // a suppression mark
        // No status update follows, so the suppression counts of the folders above have to be kept
        // right by this call itself.
        Tree().SetDisplayFilterSuppressed(row, random() % 2 != 0);
        break;
      case 3:  // suppression cleared beneath a row or everywhere
        // Three times out of four the marks beneath the drawn row are cleared; otherwise null
        // clears them in the whole tree.
        Tree().ClearAllDisplayFilterSuppressed(random() % 4 ? row : nullptr);
        break;
      case 4:  // a rule or a name filter that changes many statuses
        // Each of the three changes comes up about once in three: first the size rule, then the
        // rest is split evenly between the two others.
        if (random() % 3 == 0)
          Rules().SetBools(TDirRules::ipUseSizeComparison, random() % 2 != 0);
        else if (random() % 2 == 0)
          State().SetSameModIgnored(random() % 2 != 0);
        else
          Session->SetNameFilter(nameFilters[random() % std::size(nameFilters)]);
        // A rule or filter can affect any row, so the update starts at the root, which null stands
        // for, and not at the drawn row.
        Tree().UpdateTreeCompareStatus(nullptr);
        break;
      default:  // merged, or a content search pending
        // The flag is set or cleared at random, so removing a merged or pending state is tested as
        // well as entering it.
        Tree().SetFlag(row, random() % 2 ? dirFlagMerged : dirFlagContentSearch, random() % 2 != 0);
        Tree().UpdateCompareStatus(row);
        break;
    }
    // Checking after each step, and not once at the end, ties a wrong count to the change that
    // caused it through the step number in the trace.
    check(step);
    // Stops at the first failing step, because the counts stay wrong afterwards and every later
    // check would report them again.
    if (HasFailure()) break;
  }
}

TEST_F(TDirTreeTest, RollUpEqualsARecountAfterRandomChanges)
{
  // Compare runs first and merge second, each with its own seed and so with a different tree and
  // sequence of changes.
  for (const bool merge : {false, true}) {
    SCOPED_TRACE(merge ? "folder merge" : "folder compare");
    RollUpCheck(merge, merge ? 7 : 20261218);
  }
}
