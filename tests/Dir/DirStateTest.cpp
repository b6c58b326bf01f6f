/*
 * Tests the view state of folder sessions, and the rules stored beside it, through tables of cases
 * and short scripted runs. Tables that span several classes create each object from its class
 * record, so one loop serves the plain, compare and merge variants. Stored values are reached both
 * by key, through the property table, and by typed getter, and the two have to agree. Where
 * notices matter, a test session collects what the setters send it; TakeNotices hands over the
 * list and empties it, so leftovers from setup are taken out before the step under test. The
 * storing tests write to an XML tree and read the result into a second object.
 */
#include "DirState.h"

#include "DirSettingsTestSupport.h"
#include "VtSettingsTree.h"
#include "VtSysUtils.h"
#include "VtXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

// The state of a sync view: the display filter is not swapped.
class TDirStateSyncTestState : public TVtPersistentOf<TDirStateSyncTestState, TDirCompareSessionState> {
public:
  // A record of its own lets the swap table name this class and create it by pointer like the
  // others.
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  // This override is the one difference from a compare state, so a filter of 68 that stays 68 in
  // the swap test is due to it alone.
  bool IsSync() const override { return true; }
};

// constinit makes the compiler reject a record that would need run-time initialisation, so it is
// ready before any other static object's constructor could use it.
constinit const TVtPersistentClassRec TDirStateSyncTestState::ClassRec =
    VtClassRec<TDirStateSyncTestState>("TDirStateSyncTestState");

}  // namespace

// ---------------------------------------------------------------------------
// Defaults

TEST(DirStateTest, NewRulesAndStatesHoldTheirDefaultsAndStoreNothing)
{
  // One column per class: TDirRules, TDirMergeRules, TDirCompareSessionState,
  // TDirMergeSessionState; No where the class has no such key.
  constexpr std::int32_t No = INT32_MIN;
  // The position here is the column index into each row's Values. The two rules classes have to
  // come first, because the loop below adds AlignWiths for c < 2.
  const std::array<TVtPersistentClass, 4> classes{&TDirRules::ClassRec, &TDirMergeRules::ClassRec,
                                                  &TDirCompareSessionState::ClassRec, &TDirMergeSessionState::ClassRec};
  // Values are compared as ordinals, so a flag is 0 or 1 and an enum its number. A missing key
  // needs the separate mark No, since 0 is a real default.
  struct TRow {
    const char* Key;
    std::array<std::int32_t, 4> Values;
  };
  // The rules columns differ in two keys, ContentCompareSkipSame and UseContentComparison, both
  // off for a compare and on for a merge. The state columns differ in DisplayFilter, 717 against
  // 1023, and in SameModIgnored and ShowCenter, which the merge state alone stores.
  const std::vector<TRow> rows{
      {"AutoBuild", {1, 1, No, No}},
      {"AutoBuildTopOrphans", {0, 0, No, No}},
      {"ContentCompareOverrides", {1, 1, No, No}},
      {"ContentCompareSkipSame", {0, 1, No, No}},
      {"CopyACLs", {0, 0, No, No}},
      {"CopyCreationDates", {0, 0, No, No}},
      {"ExpandAllOnLoad", {0, 0, No, No}},
      {"ExpandDiffsOnLoad", {0, 0, No, No}},
      {"FollowSymLinks", {0, 0, No, No}},
      {"IgnoreDST", {0, 0, No, No}},
      {"IgnoreFileExts", {0, 0, No, No}},
      {"IgnoreTimeZone", {0, 0, No, No}},
      {"KeepShortNames", {0, 0, No, No}},
      {"NormalizedAlignment", {1, 1, No, No}},
      {"TouchLocalOnUpload", {0, 0, No, No}},
      {"UseCaseSensitiveComparison", {0, 0, No, No}},
      {"UseContentComparison", {0, 1, No, No}},
      {"UseGroupComparison", {0, 0, No, No}},
      {"UseOwnerComparison", {0, 0, No, No}},
      {"UsePermissionsComparison", {0, 0, No, No}},
      {"UseSizeComparison", {1, 1, No, No}},
      {"UseTimestampComparison", {1, 1, No, No}},
      {"UseVersionComparison", {0, 0, No, No}},
      {"RefreshInterval", {0, 0, No, No}},
      {"TimestampTolerance", {2, 2, No, No}},
      {"ArchiveHandling", {ahFolderWhenOpened, ahFolderWhenOpened, No, No}},
      {"ContentCompareKind", {ccRulesBased, ccRulesBased, No, No}},
      {"DOSAttrs", {0, 0, No, No}},
      {"InsigIgnored", {No, No, 0, 0}},
      {"ColAttributesVisible", {No, No, 0, 0}},
      {"ColCRCVisible", {No, No, 0, 0}},
      {"ColExtVisible", {No, No, 0, 0}},
      {"ColModifiedVisible", {No, No, 1, 1}},
      {"ColSizeVisible", {No, No, 1, 1}},
      {"ColUnixGroupVisible", {No, No, 0, 0}},
      {"ColUnixOwnerVisible", {No, No, 0, 0}},
      {"ColVcsStatusVisible", {No, No, 0, 0}},
      {"ColVcsVersionVisible", {No, No, 0, 0}},
      {"ColVersionVisible", {No, No, 0, 0}},
      {"ColAttributesWidth", {No, No, 0, 0}},
      {"ColCRCWidth", {No, No, 0, 0}},
      {"ColExtWidth", {No, No, 0, 0}},
      {"ColModifiedWidth", {No, No, 0, 0}},
      {"ColPathWidth", {No, No, 0, 0}},
      {"ColSizeWidth", {No, No, 0, 0}},
      {"ColUnixGroupWidth", {No, No, 0, 0}},
      {"ColUnixOwnerWidth", {No, No, 0, 0}},
      {"ColVcsStatusWidth", {No, No, 0, 0}},
      {"ColVcsVersionWidth", {No, No, 0, 0}},
      {"ColVersionWidth", {No, No, 0, 0}},
      {"DirHandling", {No, No, dirCompareStructure, dirCompareStructure}},
      {"DisplayFilter", {No, No, 717, 1023}},
      {"SortCol", {No, No, 0, 0}},
      {"SortDown", {No, No, 0, 0}},
      {"SortSide", {No, No, dsLeft, dsLeft}},
      {"SameModIgnored", {No, No, No, 0}},
      {"ShowCenter", {No, No, No, 1}},
  };

  // Each class is checked in both directions: every key in its column must exist with that value,
  // and every key it stores must have a row.
  for (std::size_t c = 0; c < classes.size(); ++c) {
    SCOPED_TRACE(classes[c]->ClassName);
    const std::unique_ptr<TVtPersistent> object = classes[c]->Create();
    std::set<std::string> expected;
    for (const TRow& row : rows) {
      if (row.Values[c] == No) continue;
      expected.insert(row.Key);
      PVtPropInfo prop = VtGetPropInfo(classes[c], row.Key);
      // ASSERT leaves the test here, because the next line dereferences prop; EXPECT would carry
      // on with a null pointer.
      ASSERT_NE(prop, nullptr) << row.Key;
      EXPECT_EQ(VtGetOrdProp(*object, *prop), row.Values[c]) << row.Key;
    }
    // AlignWiths has no row with a number to compare, so only its name is added. Its default is
    // covered by the check that a new object writes no child elements.
    if (c < 2) expected.insert("AlignWiths");
    // Exactly these keys are stored, and each value made by the constructor
    // is the one the key declares, so a new object writes nothing.
    std::set<std::string> stored;
    // Walking the class's own table finds keys the rows do not know. A newly added stored key
    // fails the set comparison until it gets a row.
    for (PVtPropInfo prop : classes[c]->Table()) {
      if (prop->Stored == psNever) continue;
      stored.insert(std::string(prop->Name));
      if (prop->IsOrdinal()) {
        EXPECT_EQ(VtGetOrdProp(*object, *prop), prop->OrdDefault()) << prop->Name;
      }
    }
    EXPECT_EQ(stored, expected);
    TVtSettingsTree tree("junk");
    TVtXMLElement* node = tree.AddElement("Node");
    object->SaveEx(node, false);
    // This covers the stored keys that are not ordinal too, which the loop above cannot compare.
    EXPECT_EQ(node->ChildCount(), 0);
  }

  // Values that are not stored.
  TDirCompareSessionState compare;
  EXPECT_FALSE(compare.SuppressFilters());
  EXPECT_FALSE(compare.ShowCenter());
  // False because the default folder handling is dirCompareStructure, and the path column needs
  // dirFlatten.
  EXPECT_FALSE(compare.GetColVisible(colPath));
  EXPECT_EQ(compare.SortCol(), TDirSortCol::colName);
  TDirMergeSessionState merge;
  EXPECT_TRUE(merge.ShowCenter());
  TDirMergeRules mergeRules;
  EXPECT_TRUE(mergeRules.ContentCompareSkipSameValid());
}

// ---------------------------------------------------------------------------
// Change notices

TEST(DirStateTest, EveryStateValueReachesTheSessionAsThreeAndItsIndex)
{
  using enum TDirShowCondition;
  struct TCase {
    const char* What;
    // Each setter gets a value other than the compare state's default, so the first call is a real
    // change and the second a repeat.
    std::function<void(TDirSessionState&)> Change;
    // Second number of the notice path. Column flags and widths share 7, so a listener cannot tell
    // from the path which column changed.
    std::int32_t Index;
    // False for SuppressFilters alone, the value here that is not stored.
    bool Modifies;
  };
  // Setting the path column's flag counts as a change and sends notices although, without
  // flattened folders, GetColVisible still answers false for it.
  const std::vector<TCase> cases{
      {"DisplayFilter", [](TDirSessionState& S) { S.SetDisplayFilter({showSame}); }, 0, true},
      {"InsigIgnored", [](TDirSessionState& S) { S.SetInsigIgnored(true); }, 1, true},
      {"ShowCenter", [](TDirSessionState& S) { S.SetShowCenter(true); }, 4, true},
      {"SortDown", [](TDirSessionState& S) { S.SetSortDown(true); }, 5, true},
      {"SuppressFilters", [](TDirSessionState& S) { S.SetSuppressFilters(true); }, 6, false},
      {"ColVisible", [](TDirSessionState& S) { S.SetColVisible(colExt, true); }, 7, true},
      {"ColVisible path", [](TDirSessionState& S) { S.SetColVisible(colPath, true); }, 7, true},
      {"ColWidth", [](TDirSessionState& S) { S.SetColWidth(colSize, 120); }, 7, true},
      {"DirHandling", [](TDirSessionState& S) { S.SetDirHandling(dirFlatten); }, 8, true},
      {"SortCol", [](TDirSessionState& S) { S.SetSortCol(TDirSortCol::colSyncOp); }, 9, true},
      {"SortSide", [](TDirSessionState& S) { S.SetSortSide(dsCenter); }, 10, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // A new session for each case starts unmodified and with default values, so no case depends on
    // the one before it.
    TDirSettingsTestSession session;
    c.Change(session.DirState());
    const TVtIntegerDynArray path{3, c.Index};
    // The flag is true for the notice before the change and false for the one after it.
    // ElementsAre also fixes the order and allows no further notice.
    EXPECT_THAT(session.TakeNotices(), ElementsAre(std::pair{path, true}, std::pair{path, false}));
    // The state is modified (the session never is by its view state).
    EXPECT_EQ(session.DirState().Modified(), c.Modifies);
    EXPECT_FALSE(session.Modified());
    // The same value again: nothing, except that choosing the current folder
    // handling or display filter again tells the session after the fact.
    c.Change(session.DirState());
    // For these two the repeat sends the after notice without the before one, so a listener must
    // not count on the two coming in pairs.
    if (c.Index == TDirSessionState::ipDirHandling || c.Index == TDirSessionState::ipDisplayFilter)
      EXPECT_THAT(session.TakeNotices(), ElementsAre(std::pair{path, false}));
    else
      EXPECT_THAT(session.TakeNotices(), IsEmpty());
  }

  // A compare state's 1023 is its 717, the value it holds: the same again.
  TDirSettingsTestSession session;
  // The setter masks first and compares afterwards: 1023 & 717 is 717, the default already held,
  // so this takes the path of a repeated value.
  session.DirState().SetDisplayFilter(DirMergeShowConditions);
  EXPECT_EQ(session.DirState().DisplayFilter(), DirCompareShowConditions);
  EXPECT_THAT(session.TakeNotices(), ElementsAre(std::pair{TVtIntegerDynArray{3, 0}, false}));
}

// ---------------------------------------------------------------------------
// Columns, display filter, favourites

TEST(DirStateTest, ColumnsFollowTheirFlagsAndThePathColumnTheFolderHandling)
{
  TDirCompareSessionState state;
  EXPECT_TRUE(state.GetColVisible(colSize));
  EXPECT_TRUE(state.GetColVisible(colModified));
  // The name and merge columns answer false as well; they have no visibility key among the
  // defaults above.
  for (const TDirCol col : {colName, colExt, colVcsStatus, colVcsVersion, colVersion, colCRC, colAttributes, colUnixOwner,
                            colUnixGroup, colMergeStatus, colMergeAction})
    EXPECT_FALSE(state.GetColVisible(col)) << col;

  // The path column is shown with flattened folders only, whatever its flag.
  state.SetColVisible(colPath, true);
  EXPECT_FALSE(state.GetColVisible(colPath));
  // The flag stays set through the whole loop, so the answer follows the handling alone.
  // dirFlatten has to come last, because the check after the loop relies on it still being in
  // force.
  for (const TDirHandling handling : {dirShowAll, dirCompareStructure, dirCompareFilesOnly, dirFlatten}) {
    state.SetDirHandling(handling);
    EXPECT_EQ(state.GetColVisible(colPath), handling == dirFlatten) << handling;
  }
  // With the flag cleared and folders still flattened the column stays visible, so the flag has no
  // say in either direction.
  state.SetColVisible(colPath, false);
  EXPECT_TRUE(state.GetColVisible(colPath));

  // A negative width is stored as 0, as -5 shows; 0 and the positive widths are kept as given.
  for (const auto& [width, stored] : std::vector<std::pair<std::int32_t, std::int32_t>>{{-5, 0}, {0, 0}, {1, 1}, {900, 900}}) {
    state.SetColWidth(colCRC, width);
    EXPECT_EQ(state.GetColWidth(colCRC), stored) << width;
  }
}

TEST(DirStateTest, DisplayFiltersKeepTheirClasssConditions)
{
  // Set is handed to the setter as raw bits and Stored is what the getter has to return
  // afterwards.
  struct TCase {
    TVtPersistentClass Class;
    std::uint32_t Set, Stored;
  };
  // The compare class keeps Set & 717. The bits 2, 16, 32 and 256 are the ones 717 lacks below
  // 1024, so together they leave 0, while 68 = 64 + 4 lies inside the mask. The merge class keeps
  // the low ten bits, so 0x400 | 2 becomes 2. The base class masks nothing here.
  for (const TCase& c : std::vector<TCase>{{&TDirCompareSessionState::ClassRec, 1023, 717},
                                           {&TDirCompareSessionState::ClassRec, 0xFFFF, 717},
                                           {&TDirCompareSessionState::ClassRec, 2 | 16 | 32 | 256, 0},
                                           {&TDirCompareSessionState::ClassRec, 68, 68},
                                           {&TDirMergeSessionState::ClassRec, 0xFFFF, 1023},
                                           {&TDirMergeSessionState::ClassRec, 0x400 | 2, 2},
                                           {&TDirSessionState::ClassRec, 0xFFFF, 0xFFFF}}) {
    const std::unique_ptr<TVtPersistent> object = c.Class->Create();
    // The static_cast needs every class in the table to be TDirSessionState or derived from it,
    // since Create returns the general base.
    auto& state = static_cast<TDirSessionState&>(*object);
    state.SetDisplayFilter(TDirShowConditions::FromBits(c.Set));
    EXPECT_EQ(state.DisplayFilter().Bits(), c.Stored) << c.Class->ClassName << " " << c.Set;
  }
}

TEST(DirStateTest, FavouritesAreFoundByTheirExactSets)
{
  using enum TDirShowCondition;
  // The order is that of the favourites enum, because the loop casts the index to it. Inserting a
  // favourite in the middle shifts the later ones.
  const std::vector<std::uint32_t> compareValues{717, 716, 1, 705, 704, 12, 64, 128, 68, 136, 4, 8, 0};
  // Stops before the loop could index past the end of the expected values.
  ASSERT_EQ(compareValues.size(), static_cast<std::size_t>(DirCompareFavCount));
  for (int i = 0; i < DirCompareFavCount; ++i) {
    EXPECT_EQ(DirCompareFavShowConditions[i].Bits(), compareValues[i]) << i;
    // The lookup has to return the same index, which also fails if two favourites hold the same
    // set, as one index would then be returned for both.
    EXPECT_EQ(DirCompareDisplayFilterFav(DirCompareFavShowConditions[i]), static_cast<TDirCompareFavDisplayFilter>(i));
  }
  const std::vector<std::uint32_t> mergeValues{1023, 1022, 512, 854, 938, 510, 1, 0};
  ASSERT_EQ(mergeValues.size(), static_cast<std::size_t>(DirMergeFavCount));
  for (int i = 0; i < DirMergeFavCount; ++i) {
    EXPECT_EQ(DirMergeFavShowConditions[i].Bits(), mergeValues[i]) << i;
    EXPECT_EQ(DirMergeDisplayFilterFav(DirMergeFavShowConditions[i]), static_cast<TDirMergeFavDisplayFilter>(i));
  }

  EXPECT_EQ(DirCompareDisplayFilterFav(TDirShowConditions{showSameDifference}), TDirCompareFavDisplayFilter::favCompareCustom);
  // The lookup does not mask its argument: one bit above the conditions, 1024, is enough to make
  // 717 a custom filter.
  EXPECT_EQ(DirCompareDisplayFilterFav(TDirShowConditions::FromBits(717 | 1024)), TDirCompareFavDisplayFilter::favCompareCustom);
  // The empty set is itself a favourite, the last entry with value 0, and so is not reported as
  // custom.
  EXPECT_EQ(DirMergeDisplayFilterFav({}), TDirMergeFavDisplayFilter::favMergeNone);
  EXPECT_EQ(DirMergeDisplayFilterFav(TDirShowConditions{showSame, showConflict}), TDirMergeFavDisplayFilter::favMergeCustom);
}

TEST(DirStateTest, SwapExchangesLeftAndRightConditionsAndSortSidesSilently)
{
  struct TCase {
    TVtPersistentClass Class;
    std::uint32_t Filter;
    TDirSide Side;
    std::uint32_t SwappedFilter;
    TDirSide SwappedSide;
  };
  // Conditions swap in the pairs 4/8, 16/32 and 64/128. So 68 = 64 + 4 becomes 136 = 128 + 8, and
  // 854 = 512 + 256 + 64 + 16 + 4 + 2 becomes 938 = 512 + 256 + 128 + 32 + 8 + 2. 717 holds both
  // halves of the pairs it uses and stays the same.
  const std::vector<TCase> cases{
      {&TDirCompareSessionState::ClassRec, 68, dsLeft, 136, dsRight},    // favLeftNewerOrphan, favRightNewerOrphan
      {&TDirCompareSessionState::ClassRec, 717, dsCenter, 717, dsCenter},
      {&TDirMergeSessionState::ClassRec, 854, dsRight, 938, dsLeft},     // favLeft, favRight
      {&TDirMergeSessionState::ClassRec, 16 | 1 | 512, dsOutput, 32 | 1 | 512, dsOutput},
      // Bits above the ten conditions stay where they are.
      {&TDirSessionState::ClassRec, 0x8000 | 0x400 | 4 | 2, dsLeft, 0x8000 | 0x400 | 8 | 2, dsRight},
      // A sync view's filter stays; its sort side swaps.
      {&TDirStateSyncTestState::ClassRec, 68, dsLeft, 68, dsRight},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Class->ClassName << " " << c.Filter);
    TDirSettingsTestSession session;
    const std::unique_ptr<TVtPersistent> object = c.Class->Create(&session);
    auto& state = static_cast<TDirSessionState&>(*object);
    state.SetDisplayFilter(TDirShowConditions::FromBits(c.Filter));
    state.SetSortSide(c.Side);
    // Drops whatever the two setters sent, so that the empty list below speaks for Swap alone.
    session.TakeNotices();
    state.Swap();
    EXPECT_EQ(state.DisplayFilter().Bits(), c.SwappedFilter);
    // Left and right change places; center and output have no counterpart and stay.
    EXPECT_EQ(state.SortSide(), c.SwappedSide);
    EXPECT_THAT(session.TakeNotices(), IsEmpty());
  }
}

// ---------------------------------------------------------------------------
// Storing

TEST(DirStateTest, SuppressFiltersNeverSurvivesStoringOrReading)
{
  TDirSettingsTestSession session;
  TDirSessionState& state = session.DirState();
  state.SetSuppressFilters(true);
  // A value that is not stored leaves nothing to save, so neither the session nor the state
  // becomes modified.
  EXPECT_FALSE(session.Modified());
  EXPECT_FALSE(state.Modified());

  TVtSettingsTree tree("junk");
  TVtXMLElement* node = tree.AddElement("State");
  state.SaveEx(node, true);
  EXPECT_EQ(node->ElementOf("SuppressFilters"), nullptr);

  // Even a hand-written value is not taken; any reading clears the flag.
  node->AddElement("SuppressFilters")->AttrSetStr("Value", "True");
  // Without this the {3, 6} pair from SetSuppressFilters above would still be in the list, and the
  // superset check would pass whatever LoadEx did.
  session.TakeNotices();
  state.LoadEx(node);
  EXPECT_FALSE(state.SuppressFilters());
  // (Folder handling and display filter, read again, refresh as chosen again.)
  EXPECT_THAT(session.TakeNotices(), ::testing::IsSupersetOf({std::pair{TVtIntegerDynArray{3, 6}, true},
                                                              std::pair{TVtIntegerDynArray{3, 6}, false}}));
  // A null node is accepted as a source with nothing in it.
  state.LoadEx(nullptr);
  EXPECT_FALSE(state.SuppressFilters());
}

TEST(DirStateTest, StateRoundTripsThroughAFileWritingOnlyWhatDiffersFromTheDefaults)
{
  // A merge state is used because SameModIgnored is stored by that class alone. Each of the ten
  // setters below moves one key off its default.
  TDirMergeSessionState state;
  state.SetShowCenter(false);
  state.SetSameModIgnored(true);
  state.SetColVisible(colSize, false);
  state.SetColVisible(colUnixOwner, true);
  state.SetColWidth(colPath, 240);
  // Flattening makes the path column visible without touching its flag, which is why
  // ColPathVisible is missing from the names written.
  state.SetDirHandling(dirFlatten);
  state.SetDisplayFilter(DirMergeFavShowConditions[static_cast<int>(TDirMergeFavDisplayFilter::favLeft)]);
  state.SetSortCol(TDirSortCol::colSyncOp);
  state.SetSortSide(dsCenter);
  state.SetSortDown(true);

  // Declared out here because node, which comes from reading into this tree, is used to the end of
  // the test.
  TVtSettingsTree again("Root");
  TVtXMLElement* node = DirSettingsSaveAndReload(state, "State", again);
  ASSERT_NE(node, nullptr);
  // The match is exact, so a key written although it holds its default fails as much as a missing
  // one.
  EXPECT_THAT(DirSettingsChildNames(*node),
              UnorderedElementsAre("ShowCenter", "SameModIgnored", "ColSizeVisible", "ColUnixOwnerVisible", "ColPathWidth",
                                   "DirHandling", "DisplayFilter", "SortCol", "SortSide", "SortDown"));

  TDirMergeSessionState loaded;
  loaded.LoadEx(node);
  EXPECT_TRUE(loaded.Equals(state));
  // The single getters follow Equals so that a value Equals might overlook is still checked.
  EXPECT_FALSE(loaded.ShowCenter());
  EXPECT_TRUE(loaded.SameModIgnored());
  EXPECT_FALSE(loaded.GetColVisible(colSize));
  EXPECT_TRUE(loaded.GetColVisible(colUnixOwner));
  EXPECT_TRUE(loaded.GetColVisible(colPath));
  EXPECT_EQ(loaded.GetColWidth(colPath), 240);
  EXPECT_EQ(loaded.DisplayFilter().Bits(), 854u);
  EXPECT_EQ(loaded.SortCol(), TDirSortCol::colSyncOp);
  EXPECT_EQ(loaded.SortSide(), dsCenter);
  EXPECT_TRUE(loaded.SortDown());

  // A compare state reads the merge conditions it cannot show as its own.
  TDirCompareSessionState compare;
  compare.LoadEx(node);
  // 854 & 717 is 512 + 64 + 4 = 580: the conditions 256, 16 and 2 are dropped on reading by the
  // same mask the setter applies.
  EXPECT_EQ(compare.DisplayFilter().Bits(), 854u & 717u);
}

// ---------------------------------------------------------------------------
// File attributes

TEST(DirStateTest, AttributesHaveLettersAndNamesAndTextsReadBack)
{
  // The position of a letter is the number of its attribute, and so its bit: R is bit 0, U is bit
  // 12.
  EXPECT_EQ(DirDOSAttrLetters, "RHSATZLCOIEPU");
  const std::vector<std::pair<char, std::string>> attrs{
      {'R', "Read-only"}, {'H', "Hidden"},     {'S', "System"},   {'A', "Archive"},  {'T', "Temporary"},
      {'Z', "Sparse"},    {'L', "Symbolic link / Reparse point"}, {'C', "Compressed"}, {'O', "Offline"},
      {'I', "Content not indexed"}, {'E', "Encrypted"}, {'P', "Pinned"}, {'U', "Unpinned"}};
  ASSERT_EQ(attrs.size(), static_cast<std::size_t>(DirDOSAttrCount));
  for (int i = 0; i < DirDOSAttrCount; ++i) {
    const auto attr = static_cast<TDirDOSAttr>(i);
    EXPECT_EQ(DirDOSAttrLetter(attr), attrs[i].first);
    EXPECT_EQ(DirDOSAttrDisplayName(attr), attrs[i].second);
    // Each letter alone, in either case, is its attribute.
    EXPECT_EQ(StrToDosAttrs(std::string(1, attrs[i].first)), TDirDOSAttrs{attr});
    // In ASCII a lower case letter is its capital plus 32: 'R' is 82 and 'r' is 114.
    EXPECT_EQ(StrToDosAttrs(std::string(1, static_cast<char>(attrs[i].first + 32))), TDirDOSAttrs{attr});
  }

  struct TCase {
    std::string Text;
    std::uint32_t Bits;
    std::string Error;  // the character named, or empty when it reads
  };
  // Order and repetition do not matter: "rha" and "ahr" both give 1 + 2 + 8 = 11, and "uUu" sets
  // one bit. All thirteen letters give 0x1FFF. The error names a whole UTF-8 character, so the two
  // bytes C3 A9 appear together, while the byte FF, which cannot occur in UTF-8, is shown as an
  // escape.
  for (const TCase& c : std::vector<TCase>{{"rha", 1 | 2 | 8, ""},
                                           {"", 0, ""},
                                           {"uUu", 1u << dosUnpinned, ""},
                                           {"ahr", 1 | 2 | 8, ""},
                                           {"RHSATZLCOIEPU", 0x1FFF, ""},
                                           {"RX", 0, "X"},
                                           {"R H", 0, " "},
                                           {"R\xC3\xA9", 0, "\xC3\xA9"},
                                           {"\xFFR", 0, "\\xFF"}}) {
    SCOPED_TRACE(c.Text);
    if (c.Error.empty()) {
      EXPECT_EQ(StrToDosAttrs(c.Text).Bits(), c.Bits);
      continue;
    }
    // Written out as try and catch because the message is compared, not just the exception type.
    try {
      StrToDosAttrs(c.Text);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& E) {
      EXPECT_EQ(E.Message(), "\"" + c.Error + "\" is not a valid attribute value");
    }
  }

  // There are no such attributes here, so criteria on them never differ.
  for (const std::uint32_t flags : {0u, 1u, 0x20u, 0xFFFFFFFFu}) EXPECT_TRUE(DosFlagsToAttrs(flags).Empty()) << flags;
}
