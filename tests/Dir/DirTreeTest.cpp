// Folder tree rows: the session's class answers and layouts, row kinds and
// archive rows, record accessors, paths, the display filter, suppression
// counts, extra row data and the row icons, on rows made from real files.
#include "DirTreeTestSupport.h"

#include "DirFilters.h"
#include "VfsResource.h"

#include <gtest/gtest.h>

#include <vector>

// An archive's store attached to a file entry: with file content (an
// archive) or without (a snapshot).
class TDirTreeTestArchiveResource : public TVfsResource {
public:
  explicit TDirTreeTestArchiveResource(bool AContent) : FContent(AContent) {}
  std::string GetSpec(IVfsEntry* /*AEntry*/) override { return "archive://test"; }
  TVfsResourceFeatures Features() override { return {}; }
  TVfsResourceOperations Operations() override
  {
    return FContent ? TVfsResourceOperations{vroGetStream} : TVfsResourceOperations{};
  }

private:
  bool FContent;
};

// ---------------------------------------------------------------------------
// Sessions

TEST_F(TDirTreeTest, SessionClassAnswers)
{
  struct TCase {
    TSessionClass Class;
    const char* Caption;
    const char* ShortCaption;
    const char* Hint;
    const char* Title;
    int HomeImage, Image;
    TDirSides Sides;
    TSessionVerb Verb;
    TVtPersistentClass Rules, State;
    bool HasCenter, HasOutput;
  };
  const std::vector<TCase> cases = {
      {&TDirCompareSession::ClassRec, "&Folder Compare", "Folder Compare",
       "Visually compare folders to find differences, and optionally reconcile them or produce a report.",
       "Folder Compare", 0, 222, {dsLeft, dsRight}, verbCompare, &TDirRules::ClassRec,
       &TDirCompareSessionState::ClassRec, false, false},
      {&TDirMergeSession::ClassRec, "Fo&lder Merge", "Folder Merge",
       "Merge independent folder changes into a new location.", "Folder Merge", 1, 223,
       {dsLeft, dsRight, dsCenter, dsOutput}, verbMerge, &TDirMergeRules::ClassRec,
       &TDirMergeSessionState::ClassRec, true, true},
  };
  EXPECT_EQ(DirCompareSessionClass, &TDirCompareSession::ClassRec);
  EXPECT_EQ(DirMergeSessionClass, &TDirMergeSession::ClassRec);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    int index = -1;
    ASSERT_TRUE(GetSessionClasses().Find(c.Class->ClassName, index));
    EXPECT_EQ(GetSessionClasses().Items(index), c.Class);
    EXPECT_EQ(c.Class->ClassCaption(), c.Caption);
    EXPECT_EQ(c.Class->ClassShortCaption(), c.ShortCaption);
    EXPECT_EQ(c.Class->ClassLongHint(), c.Hint);
    EXPECT_EQ(c.Class->ClassTitleEn(), c.Title);
    EXPECT_EQ(c.Class->HomeImageIndex(), c.HomeImage);
    EXPECT_EQ(c.Class->ImageIndex(), c.Image);
    EXPECT_EQ(+c.Class->Noun(), +nounOther);
    EXPECT_EQ(+c.Class->Verb(), +c.Verb);
    for (TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
      EXPECT_EQ(c.Class->Supports(side), c.Sides.Contains(side)) << side;
    EXPECT_EQ(c.Class->RulesClass(), c.Rules);
    EXPECT_EQ(c.Class->StateClass(), c.State);
    std::unique_ptr<TSession> session = c.Class->CreateSession();
    auto& dir = static_cast<TDirSession&>(*session);
    EXPECT_EQ(dir.GetRules().ClassType(), c.Rules);
    EXPECT_EQ(dir.GetState().ClassType(), c.State);
    EXPECT_EQ(dir.Tree().HasCenter(), c.HasCenter);
    EXPECT_EQ(dir.Tree().HasOutput(), c.HasOutput);
    EXPECT_EQ(&dir.Tree().Session(), &dir);
  }
}

// Specs per base pair, side texts and no-edit flags, each announced with
// its index; a spec set on a side drops the further pairs and clears the tree.
TEST_F(TDirTreeTest, SessionSidesAndBasePairs)
{
  MakeFile("L/a", "x");
  MakeFile("R/a", "x");
  SetRoot<TDirCompareSession>("LR");
  AddRow(nullptr, "a", "LR");
  std::vector<TVtIntegerDynArray> changes;
  struct TRecorder {
    std::vector<TVtIntegerDynArray>* Changes;
    void Changed(void*, const TVtIntegerDynArray& Path) { Changes->push_back(Path); }
  } recorder{&changes};
  Session->OnPropChanged = VtMethod<&TRecorder::Changed>(&recorder);

  Session->SetBaseCount(3);
  Session->SetBaseSpecs(2, dsRight, "/b/r");
  Session->SetTitles(dsLeft, "Mine");
  Session->SetVcsSpecs(dsRight, "vcs");
  Session->SetNoEdit(dsRight, true);
  EXPECT_EQ(Session->GetBaseSpecs(2, dsRight), "/b/r");
  EXPECT_EQ(Session->GetTitles(dsLeft), "Mine");
  EXPECT_TRUE(Session->GetNoEdit(dsRight));
  EXPECT_FALSE(Session->GetNoEdit(dsLeft));
  Session->SetSpecs(dsLeft, "/new/left");
  EXPECT_EQ(Session->GetBaseCount(), 1);
  EXPECT_EQ(Session->GetSpecs(dsLeft), "/new/left");
  EXPECT_EQ(Session->GetTitles(dsLeft), "") << "a new spec drops the title";
  EXPECT_EQ(Session->GetVcsSpecs(dsRight), "vcs");
  EXPECT_EQ(TVtMapTree::ChildCount(Tree().Root()), 0);
  EXPECT_EQ(Session->GetEntry(dsLeft).get(), nullptr);
  const std::vector<TVtIntegerDynArray> expected = {{TDirSession::ipBaseCount},
                                                    {TDirSession::ipBaseSpecs},
                                                    {TDirSession::ipTitles + dsLeft},
                                                    {TDirSession::ipVcsSpecs + dsRight},
                                                    {TDirSession::ipNoEdit + dsRight},
                                                    {TDirSession::ipBaseCount},
                                                    {TDirSession::ipSpecs + dsLeft}};
  EXPECT_EQ(changes, expected);

  // The session's filters mark its rows; their changes arrive under index 27.
  changes.clear();
  MakeFile("L/b.txt", "x");
  SetRoot<TDirCompareSession>("LR");
  Session->OnPropChanged = VtMethod<&TRecorder::Changed>(&recorder);
  Session->SetNameFilter("*.txt");
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.front().front(), TDirSession::ipFilters);
  EXPECT_EQ(+Tree().GetStatus(AddRow(nullptr, "a", "LR")), +dcsNone);
  EXPECT_EQ(+Tree().GetStatus(AddRow(nullptr, "b.txt", "L")), +dcsLeftAdded);

  // In a merge only the side the merge side names may change.
  SetRoot<TDirMergeSession>("LRCO");
  Session->SetMergeSide(msLeft);
  for (TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput}) EXPECT_EQ(Session->GetNoEdit(side), side != dsLeft);
}

// ---------------------------------------------------------------------------
// Row kinds

TEST_F(TDirTreeTest, RowKindsByArchiveHandling)
{
  MakeFile("L/a.zip", "zip");
  MakeFile("R/a.zip", "zip");
  MakeFile("L/s.dvss", "snap");
  MakeFile("R/s.dvss", "snap");
  MakeFile("R/plain.zip", "zip");
  MakeDir("L/plain.zip");
  MakeLink("L/link", "a.zip");
  SetRoot<TDirCompareSession>("LR");
  const TDirEntryArray archives = Entries("a.zip", "LR");
  const TDirEntryArray snapshots = Entries("s.dvss", "LR");
  const TDirEntryArray mixed = Entries("plain.zip", "LR");
  for (const TDirEntryArray* entries : {&archives, &snapshots, &mixed})
    for (int side : {dsLeft, dsRight}) ASSERT_TRUE(entries->at(side)) << side;
  for (int side : {dsLeft, dsRight}) {
    AsTVfsEntry(archives[side].get())->SetResource(std::make_unique<TDirTreeTestArchiveResource>(true));
    AsTVfsEntry(snapshots[side].get())->SetResource(std::make_unique<TDirTreeTestArchiveResource>(false));
  }
  AsTVfsEntry(mixed[dsRight].get())->SetResource(std::make_unique<TDirTreeTestArchiveResource>(true));
  enum TKind { kLeaf, kFolder, kArchive };
  struct TCase {
    TDirArchiveHandling Handling;
    const TDirEntryArray* Entries;
    TKind Kind;
  };
  const std::vector<TCase> cases = {
      {ahFileAlways, &archives, kLeaf},
      {ahFolderAlways, &archives, kFolder},
      {ahFolderWhenOpened, &archives, kArchive},
      {ahFolderExcludingSnapshots, &archives, kFolder},
      {ahFolderExcludingSnapshots, &snapshots, kLeaf},
      {ahFolderAlways, &snapshots, kFolder},
      {ahFolderWhenOpened, &mixed, kFolder},  // a folder beside an archive
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Handling) + (c.Entries == &snapshots ? " snapshot" : c.Entries == &mixed ? " mixed" : ""));
    Rules().SetArchiveHandling(c.Handling);
    PVtNode row = Tree().AddChildCompare(nullptr, *c.Entries);
    EXPECT_EQ(TVtMapTree::IsLeaf(row), c.Kind == kLeaf);
    EXPECT_EQ(Tree().GetFlag(row, dirFlagArchive), c.Kind == kArchive);
    EXPECT_EQ(Tree().GetIsFile(row), c.Kind != kFolder);
    EXPECT_EQ(Tree().GetIsFolder(row), c.Kind == kFolder);
  }

  // Which entries may share a row.
  const IVfsEntryRef link = Resolve("L/link");
  EXPECT_FALSE(Tree().CanAlignEntries(link.get(), archives[dsRight].get())) << "a link only with a link";
  EXPECT_TRUE(Tree().CanAlignEntries(link.get(), link.get()));
  EXPECT_TRUE(Tree().CanAlignEntries(mixed[dsLeft].get(), mixed[dsRight].get())) << "two containers";
  Rules().SetArchiveHandling(ahFileAlways);
  EXPECT_FALSE(Tree().CanAlignEntries(mixed[dsLeft].get(), mixed[dsRight].get())) << "a folder and a file";
  EXPECT_TRUE(Tree().CanAlignEntries(archives[dsLeft].get(), archives[dsRight].get()));
  EXPECT_TRUE(Tree().IsAnyLink(Tree().AddChildCompare(nullptr, {link, nullptr, nullptr, nullptr})));

  // An archive row keeps its single status until it is opened as a folder.
  Rules().SetArchiveHandling(ahFolderWhenOpened);
  MakeFile("L/b.zip", "zip", 5);
  MakeFile("R/b.zip", "zip", 0);
  const TDirEntryArray newer = Entries("b.zip", "LR");
  for (int side : {dsLeft, dsRight})
    AsTVfsEntry(newer[side].get())->SetResource(std::make_unique<TDirTreeTestArchiveResource>(true));
  PVtNode archive = Tree().AddChildCompare(nullptr, newer);
  EXPECT_EQ(+Tree().GetStatus(archive), +dcsLeftChanged);
  EXPECT_EQ(Tree().GetStatusCounts(Tree().Root(), dcsLeftChanged), 1);
  EXPECT_FALSE(Tree().GetFileFiltered(archive, dsLeft));
  Tree().SetContentCompareStatus(archive, fsCenter, fcsBinaryMod);
  Tree().SetFlag(archive, dirFlagBuilt, true);
  Tree().SwitchArchiveToFolder(archive);
  EXPECT_TRUE(Tree().GetIsFile(archive));
  EXPECT_TRUE(Tree().GetIsFolder(archive));
  EXPECT_EQ(Tree().GetStatusSet(archive), TDirCompareStatusSet{dcsLeftChanged});
  EXPECT_EQ(+Tree().GetContentCompareStatus(archive, fsCenter), +fcsUnknownMod);
  Tree().UpdateCompareStatus(archive);
  EXPECT_EQ(Tree().GetStatusSet(archive), TDirCompareStatusSet{dcsSame}) << "opened and empty";
  EXPECT_EQ(Tree().GetStatusCounts(Tree().Root(), dcsLeftChanged), 0);

  Session.reset();
  for (const TDirEntryArray* entries : {&archives, &snapshots, &mixed, &newer})
    for (int side : {dsLeft, dsRight})
      if (entries->at(side) && entries->at(side)->IsFile()) AsTVfsEntry(entries->at(side).get())->SetResource(nullptr);
}

// ---------------------------------------------------------------------------
// Accessors

TEST_F(TDirTreeTest, TwoSidedRowsKeepOneResultAndNoConflicts)
{
  MakeFile("L/a", "x");
  MakeFile("R/a", "x");
  SetRoot<TDirCompareSession>("LR");
  PVtNode row = AddRow(nullptr, "a", "LR");
  Tree().SetConflictCount(row, 4);
  EXPECT_EQ(Tree().GetConflictCount(row), 0);
  Tree().SetContentCompareStatus(row, fsLeft, fcsSigMod);
  for (TFileInSide pair : {fsLeft, fsRight, fsCenter}) EXPECT_EQ(+Tree().GetContentCompareStatus(row, pair), +fcsSigMod);
  EXPECT_TRUE(Tree().GetExists(row, vtsRight));
  EXPECT_FALSE(Tree().GetExists(row, vtsCenter));
  Tree().SetMergeAction(row, dmaTakeLeft);
  EXPECT_EQ(+Tree().GetStoredMergeAction(row), +dmaUnknown);
  EXPECT_FALSE(Tree().Supports(dsCenter));
  EXPECT_EQ(Tree().GetEntry(row, dsCenter), nullptr);

  // With a center every pair keeps its own result.
  MakeFile("C/a", "x");
  SetRoot<TDirMergeSession>("LRC");
  row = AddRow(nullptr, "a", "LRC");
  Tree().SetConflictCount(row, 4);
  Tree().SetContentCompareStatus(row, fsLeft, fcsSigMod);
  EXPECT_EQ(Tree().GetConflictCount(row), 4);
  EXPECT_EQ(+Tree().GetContentCompareStatus(row, fsLeft), +fcsSigMod);
  EXPECT_EQ(+Tree().GetContentCompareStatus(row, fsRight), +fcsUnknownMod);
}

TEST_F(TDirTreeTest, PathsOfRows)
{
  MakeFile("L/x/y/a", "x");
  MakeFile("R/x/y/a", "x");
  MakeFile("L/b", "x");
  SetRoot<TDirCompareSession>("LR");
  PVtNode x = AddFolder(nullptr, "x", "LR");
  PVtNode y = AddFolder(x, "x/y", "LR");
  PVtNode a = AddRow(y, "x/y/a", "LR");
  PVtNode b = AddRow(nullptr, "b", "L");
  EXPECT_EQ(Tree().GetPath(b, dsLeft), "./");
  EXPECT_EQ(Tree().GetPath(x, dsRight), "./");
  EXPECT_EQ(Tree().GetPath(a, dsLeft), "./x/y/");
  EXPECT_EQ(Tree().GetPath(a, dsRight), "./x/y/");
  // Rows are found from the folders that hold their entries.
  PVtNode found = nullptr;
  ASSERT_TRUE(Tree().FindParentCompare(Tree().Root(), dsLeft, Tree().GetEntry(y, dsLeft), found));
  EXPECT_EQ(found, y);
  EXPECT_FALSE(Tree().FindParentCompare(Tree().Root(), dsLeft, nullptr, found));
  // A flattened tree takes the entry's folders below the side's root.
  SetRoot<TDirCompareSession>("LR", [](TDirSession& Session) { Session.GetState().SetDirHandling(dirFlatten); });
  a = AddRow(nullptr, "x/y/a", "LR");
  b = AddRow(nullptr, "b", "L");
  EXPECT_EQ(Tree().GetPath(a, dsRight), "./x/y/");
  EXPECT_EQ(Tree().GetEntryPath(Tree().GetEntry(b, dsLeft), dsLeft), "./");
  EXPECT_EQ(Tree().GetEntryPath(nullptr, dsLeft), "");
  EXPECT_TRUE(Tree().IsFlattenedRoot(Tree().GetEntry(Tree().Root(), dsLeft), dsLeft));
}

// ---------------------------------------------------------------------------
// Display filter

TEST_F(TDirTreeTest, DisplayFilterTable)
{
  using enum TDirShowCondition;
  struct TCase {
    TDirCompareStatus Status;
    TDirShowConditions Shows;
  };
  const TDirShowConditions unknownShows{showSame,         showSameDifference, showLeftChanged,
                                        showRightChanged, showMergeable,      showConflict};
  const std::vector<TCase> cases = {
      {dcsNone, {}},
      {dcsUnknown, unknownShows},
      {dcsSame, {showSame}},
      {dcsLeftChanged, {showLeftChanged}},
      {dcsRightChanged, {showRightChanged}},
      {dcsLeftAdded, {showLeftAdded}},
      {dcsLeftUnbuiltAdded, {showLeftAdded}},
      {dcsRightAdded, {showRightAdded}},
      {dcsRightUnbuiltAdded, {showRightAdded}},
      {dcsConflict, {showConflict}},
      {dcsLeftDeleted, {showLeftDeleted}},
      {dcsRightDeleted, {showRightDeleted}},
      {dcsSameDiff, {showSameDifference}},
      {dcsMergeable, {showMergeable}},
  };
  MakeFile("L/a", "x");
  MakeFile("R/a", "x");
  MakeDir("L/f");
  MakeDir("R/f");
  SetRoot<TDirMergeSession>("LR");
  PVtNode file = AddRow(nullptr, "a", "LR");
  PVtNode folder = AddRow(nullptr, "f", "LR");
  for (const TCase& c : cases)
    for (int condition = 0; condition < 10; ++condition) {
      const TDirShowConditions one{static_cast<TDirShowCondition>(condition)};
      SCOPED_TRACE(std::string(DirCompareStatusNames[c.Status]) + " / " + std::string(DirShowConditionNames[condition]));
      Tree().SetStatus(file, c.Status);
      EXPECT_EQ(Tree().MatchesDisplayFilter(file, one), c.Shows.Contains(static_cast<TDirShowCondition>(condition)));
      // A folder shows when any of its statuses does, and always while
      // something beneath is undecided.
      Tree().SetStatusSet(folder, {c.Status, dcsSame});
      EXPECT_EQ(Tree().MatchesDisplayFilter(folder, one),
                c.Shows.Contains(static_cast<TDirShowCondition>(condition)) || condition == int(showSame) ||
                    c.Status == dcsUnknown);
    }
  Tree().SetStatusSet(folder, {dcsUnknown});
  EXPECT_TRUE(Tree().MatchesDisplayFilter(folder, {showLeftDeleted}));
  Tree().SetStatusSet(folder, {});
  EXPECT_FALSE(Tree().MatchesDisplayFilter(folder, {showSame}));
  State().SetDirHandling(dirShowAll);
  EXPECT_TRUE(Tree().MatchesDisplayFilter(folder, {}));

  // What the state's filter hides cannot show unless the filters are
  // suppressed or the row is.
  Tree().SetStatus(file, dcsSame);
  State().SetDisplayFilter({showConflict});
  EXPECT_TRUE(Tree().IsDisplayFiltered(file));
  EXPECT_TRUE(Tree().IsCompletelyDisplayFiltered(file));
  EXPECT_TRUE(Tree().GetFiltered(file, dsLeft));
  EXPECT_FALSE(Tree().NodeCanShow(file));
  EXPECT_TRUE(Tree().GetHasCompletelyDisplayFiltered(nullptr));
  State().SetSuppressFilters(true);
  EXPECT_TRUE(Tree().NodeCanShow(file));
  State().SetSuppressFilters(false);
  Tree().SetDisplayFilterSuppressed(file, true);
  EXPECT_FALSE(Tree().IsCompletelyDisplayFiltered(file));
  EXPECT_TRUE(Tree().NodeCanShow(file));
}

TEST_F(TDirTreeTest, SuppressionCounts)
{
  MakeFile("L/x/y/a", "x");
  MakeFile("L/x/y/b", "x");
  MakeFile("L/x/c", "x");
  SetRoot<TDirCompareSession>("LR");
  PVtNode x = AddFolder(nullptr, "x", "L");
  PVtNode y = AddFolder(x, "x/y", "L");
  PVtNode a = AddRow(y, "x/y/a", "L");
  PVtNode b = AddRow(y, "x/y/b", "L");
  PVtNode c = AddRow(x, "x/c", "L");
  auto counts = [&] {
    return std::vector<std::int32_t>{Tree().GetDisplayFilterSuppressedCount(Tree().Root()),
                                     Tree().GetDisplayFilterSuppressedCount(x), Tree().GetDisplayFilterSuppressedCount(y)};
  };
  Tree().SetDisplayFilterSuppressed(a, true);
  Tree().SetDisplayFilterSuppressed(a, true);
  Tree().SetDisplayFilterSuppressed(b, true);
  Tree().SetDisplayFilterSuppressed(c, true);
  EXPECT_EQ(counts(), (std::vector<std::int32_t>{3, 3, 2}));
  EXPECT_TRUE(Tree().GetDisplayFilterSuppressed(y));
  Tree().SetDisplayFilterSuppressed(b, false);
  Tree().SetDisplayFilterSuppressed(b, false);
  EXPECT_EQ(counts(), (std::vector<std::int32_t>{2, 2, 1}));
  // Clearing beneath a row takes exactly its count from its ancestors.
  Tree().ClearAllDisplayFilterSuppressed(y);
  EXPECT_EQ(counts(), (std::vector<std::int32_t>{1, 1, 0}));
  EXPECT_FALSE(Tree().GetDisplayFilterSuppressed(a));
  EXPECT_TRUE(Tree().GetDisplayFilterSuppressed(c));
  Tree().SetDisplayFilterSuppressed(a, true);
  Tree().ClearAllDisplayFilterSuppressed(nullptr);
  EXPECT_EQ(counts(), (std::vector<std::int32_t>{0, 0, 0}));
  EXPECT_FALSE(Tree().GetDisplayFilterSuppressed(c));
  // A suppressed row that becomes completely filtered loses its mark.
  Tree().SetDisplayFilterSuppressed(c, true);
  Tree().SetContentFiltered(c, dsLeft, true);
  Tree().UpdateCompareStatus(c);
  EXPECT_FALSE(Tree().GetDisplayFilterSuppressed(c));
  EXPECT_EQ(counts(), (std::vector<std::int32_t>{0, 0, 0}));
  // The content marks go when they are cleared.
  Tree().ClearContentFiltered(nullptr);
  EXPECT_FALSE(Tree().GetContentFiltered(c, dsLeft));
  EXPECT_FALSE(Tree().GetContentFilterNeeded(c));
}

// ---------------------------------------------------------------------------
// Layout and extra data

TEST_F(TDirTreeTest, ExtraDataAndLayoutChangesEmptyTheTree)
{
  MakeFile("L/a", "x");
  MakeFile("R/a", "x");
  MakeDir("L/f");
  SetRoot<TDirCompareSession>("LR");
  PVtNode row = AddRow(nullptr, "a", "LR");
  EXPECT_EQ(Tree().GetDataEx(row), nullptr);
  Tree().SetSizeOfLeafDataEx(16);
  EXPECT_EQ(TVtMapTree::ChildCount(Tree().Root()), 0);
  row = AddRow(nullptr, "a", "LR");
  PVtNode folder = AddRow(nullptr, "f", "L");
  Tree().SetSizeOfLeafDataEx(16);  // the same size keeps the rows
  ASSERT_EQ(TVtMapTree::ChildCount(Tree().Root()), 2);
  auto* bytes = static_cast<unsigned char*>(Tree().GetDataEx(row));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 16), std::vector<unsigned char>(16, 0));
  bytes[15] = 7;
  EXPECT_EQ(Tree().GetDataEx(row), bytes);
  EXPECT_EQ(Tree().GetDataEx(folder), nullptr);
  Tree().SetSizeOfDataEx(8);
  EXPECT_EQ(TVtMapTree::ChildCount(Tree().Root()), 0);
  folder = AddRow(nullptr, "f", "L");
  EXPECT_NE(Tree().GetDataEx(folder), nullptr);
  // A change of the session's layout (sync memory gives a center) empties
  // the tree too; the same layout again keeps the rows.
  MakeFile("C/a", "x");
  Session = std::make_unique<TDirTestSyncSession>();
  auto& sync = static_cast<TDirTestSyncSession&>(*Session);
  sync.SyncMemory = false;
  Tree().SetDataSizes();
  EXPECT_FALSE(Tree().HasCenter());
  AddRow(nullptr, "a", "LR");
  Tree().SetDataSizes();
  EXPECT_EQ(TVtMapTree::ChildCount(Tree().Root()), 1);
  sync.SyncMemory = true;
  Tree().SetDataSizes();
  EXPECT_TRUE(Tree().HasCenter());
  EXPECT_TRUE(Tree().HasOutput());
  EXPECT_EQ(TVtMapTree::ChildCount(Tree().Root()), 0);
  PVtNode three = AddRow(nullptr, "a", "LRC");
  EXPECT_EQ(Tree().GetEntry(three, dsCenter), Resolve("C/a").get());
}

// ---------------------------------------------------------------------------
// Icons

TEST_F(TDirTreeTest, IconsByStatusAndSide)
{
  struct TCase {
    const char* Name;
    std::array<int, 4> Expected;  // left, right, center, output
  };
  // Two sides: rows made from real files.
  MakeFile("L/same", "x");
  MakeFile("R/same", "x");
  MakeFile("L/newer", "x", 5);
  MakeFile("R/newer", "x");
  MakeFile("L/conflict", "x");
  MakeFile("R/conflict", "xy");
  MakeFile("L/only", "x");
  MakeFile("L/filtered", "x");
  MakeFile("R/filtered", "x");
  MakeDir("L/f");
  MakeDir("R/f");
  SetRoot<TDirCompareSession>("LR");
  std::map<std::string, PVtNode> rows;
  for (const char* name : {"same", "newer", "conflict", "filtered"}) rows[name] = AddRow(nullptr, name, "LR");
  rows["only"] = AddRow(nullptr, "only", "L");
  rows["f"] = AddFolder(nullptr, "f", "LR");
  Tree().SetContentFiltered(rows["filtered"], dsRight, true);
  Tree().UpdateCompareStatus(rows["filtered"]);
  const std::vector<TCase> twoSided = {
      {"same", {316, 316, -1, -1}},     {"newer", {300, 306, -1, -1}}, {"conflict", {276, 276, -1, -1}},
      {"only", {308, -1, -1, -1}},      {"filtered", {316, 284, -1, -1}}, {"f", {316, 316, -1, -1}},
  };
  for (const TCase& c : twoSided)
    for (TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
      EXPECT_EQ(Tree().GetImageIndex(rows[c.Name], side), c.Expected[side]) << c.Name << " side " << side;
  // Undecided rows, expanded folders, folders drawn uncoloured.
  Rules().SetBools(TDirRules::ipUseContentComparison, true);
  Tree().UpdateCompareStatus(rows["same"]);
  EXPECT_EQ(Tree().GetImageIndex(rows["same"], dsLeft), 318);
  Tree().SetExpanded(Tree().Root(), true);
  Tree().SetExpanded(rows["f"], true);
  EXPECT_EQ(Tree().GetImageIndex(rows["f"], dsLeft), 317);
  Tree().SetColorOptions({.CenterGradient = true, .ColoredFolders = false, .DiffEqualsNewer = false});
  EXPECT_EQ(Tree().GetImageIndex(rows["f"], dsLeft), 319);

  // Three sides.
  for (const char* side : {"L", "C", "R"}) MakeFile(std::string(side) + "/same", "x");
  MakeFile("L/mergeable", "xy", 5);
  MakeFile("C/mergeable", "x");
  MakeFile("R/mergeable", "xyz", 5);
  MakeFile("L/left", "xy", 5);
  MakeFile("C/left", "x");
  MakeFile("R/left", "x");
  MakeFile("L/samediff", "xy", 5);
  MakeFile("C/samediff", "x");
  MakeFile("R/samediff", "xy", 5);
  MakeFile("L/added", "x");
  SetRoot<TDirMergeSession>("LRCO");
  Rules().SetBools(TDirRules::ipUseContentComparison, false);
  rows.clear();
  for (const char* name : {"same", "left", "samediff", "mergeable"}) rows[name] = AddRow(nullptr, name, "LCR");
  rows["added"] = AddRow(nullptr, "added", "L");
  for (TFileInSide pair : {fsLeft, fsRight, fsCenter}) Tree().SetContentCompareStatus(rows["mergeable"], pair, fcsSigMod);
  Tree().UpdateCompareStatus(rows["mergeable"]);
  ASSERT_EQ(+Tree().GetStatus(rows["mergeable"]), +dcsMergeable);
  ASSERT_EQ(+Tree().GetStatus(rows["samediff"]), +dcsSameDiff);
  const std::vector<TCase> threeSided = {
      {"same", {316, 316, 316, -1}},
      {"left", {286, 306, 306, -1}},
      {"samediff", {286, 286, 286, -1}},
      {"mergeable", {292, 292, 292, -1}},
      {"added", {286, -1, -1, -1}},
  };
  for (const TCase& c : threeSided)
    for (TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
      EXPECT_EQ(Tree().GetImageIndex(rows[c.Name], side), c.Expected[side]) << c.Name << " side " << side;
  // Without the center gradient a same change draws the center as same.
  Tree().SetColorOptions({.CenterGradient = false, .ColoredFolders = true, .DiffEqualsNewer = false});
  EXPECT_EQ(Tree().GetImageIndex(rows["samediff"], dsCenter), 316);
  EXPECT_EQ(Tree().GetImageIndex(rows["samediff"], dsLeft), 286);
}
