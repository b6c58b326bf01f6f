/*
 * Checks which colours TDirColors gives to the rows of a folder comparison, and how it derives,
 * numbers and stores them. Colours sit in a light and a dark bank, and the globals UiDarkViews and
 * UiDarkReports choose the bank, so a test that sets them must put them back. The rule tests run
 * tables of condition sets through one shared check, which compares each answer with the colour
 * stored in the expected slot. The other tests cover defaults, marks computed from other slots,
 * property indexes with their key names, and a save and reload.
 */
#include "DirColors.h"
#include "DirSettingsTestSupport.h"
#include "DvRuntimeVars.h"
#include "VtScopeGuard.h"
#include "VtSettingsTree.h"
#include "VtXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

using testing::UnorderedElementsAre;

namespace {

using TDCC = TDirColorConditions;

// The hue is Slot * 7 cut to a byte. As 7 is odd, no hue byte repeats within 256 slots: slot 37
// gives 259, stored as 3, which falls between slot 0 at 0 and slot 1 at 7. The lightness tells the
// two banks of a slot apart.
TColor DirDistinctColor(int Slot, bool Dark)
{
  return VtHSLToRGB(THSL{static_cast<std::uint8_t>(Slot * 7), 200, static_cast<std::uint8_t>(Dark ? 90 : 120)});
}

// A condition set and the slot (or system colour) the rule chain answers.
struct TDirColorCase {
  const char* Name;
  TDCC Conditions;
  // Looked up in the bank under test, and only when System is 0.
  TDirColorIndex Slot;
  // 0 means that no system colour is expected. Another value is expected in both banks alike.
  TColor System = 0;
  bool SelSystem = false;
  bool UseStripes = true;
};

}  // namespace

// Folder colours whose stored slots all hold distinct colours; the palette
// switches are reset afterwards.
class DirColorsRules : public testing::Test {
protected:
  // Fills the slots below DirUserColorCount in both banks. The slots from there on are derived
  // marks and are left to TDirColors.
  DirColorsRules()
  {
    for (const bool dark : {false, true})
      for (int slot = 0; slot < DirUserColorCount; ++slot)
        Colors.SetColorsEx2(static_cast<TDirColorIndex>(slot), dark, DirDistinctColor(slot, dark));
  }
  // The switches are globals, not part of Colors, so their last values would carry over into the
  // next test.
  ~DirColorsRules() override
  {
    UiDarkViews = false;
    UiDarkReports = false;
  }

  // Each case in the four combinations of palette and bank: the views' and
  // the reports' switches set apart so that a wrong bank shows.
  template <class TGet>
  void Check(const TDirColorCase& Case, TGet Get)
  {
    // Both options are written for each case because a whole table shares Colors: otherwise the
    // case that turns stripes off would leave them off for the cases after it.
    Colors.SetBools(TDirColors::ipSelSystem, Case.SelSystem);
    Colors.SetBools(TDirColors::ipUseStripes, Case.UseStripes);
    for (const bool report : {false, true})
      for (const bool dark : {false, true}) {
        // For a dark report this gives UiDarkViews false and UiDarkReports true, so an answer
        // based on the views' switch would be the light colour and fail.
        UiDarkViews = report ? !dark : dark;
        UiDarkReports = report ? dark : !dark;
        TDCC c = Case.Conditions;
        if (report) c.Include(dcReport);
        // The expected colour is read from the slot itself, so a match proves the choice of slot
        // only because the fixture made the stored colours differ.
        const TColor expected = Case.System ? Case.System : Colors.GetColorsEx(Case.Slot, dark);
        EXPECT_EQ(Get(c), expected) << Case.Name << (report ? " report" : " view") << (dark ? " dark" : " light");
      }
  }

  TDirColors Colors;
};

// Many cases set two conditions to pin their order: dcLeftAdd with dcLeftMod must give diOrphanBG,
// so added ranks before changed, and dcSame with dcStripe gives diSameBG, so the stripe ranks
// after the status. Adding dcMerge changes the slot a status leads to, for example from diOrphanBG
// to diLeftBG.
TEST_F(DirColorsRules, BackgroundTakesTheFirstMatchingCondition)
{
  const TDirColorCase cases[] = {
      {"plain", {}, diBG},
      {"stripe", {dcStripe}, diStripeBG},
      {"stripe without stripes", {dcStripe}, diBG, 0, false, false},
      {"focused selection", {dcSel, dcFocused, dcConflict}, diSelBG},
      {"unfocused selection", {dcSel}, diSelUnfocusedBG},
      {"system selection focused", {dcSel, dcFocused}, diBG, clHighlight, true},
      {"system selection unfocused", {dcSel}, diBG, clInactiveCaption, true},
      {"filtered beats conflict", {dcFiltered, dcConflict}, diFilteredBG},
      {"conflict two-way", {dcConflict, dcLeftAdd}, diDiffBG},
      {"conflict merge", {dcConflict, dcMerge}, diConflictBG},
      {"left added two-way", {dcLeftAdd, dcLeftMod}, diOrphanBG},
      {"left added merge", {dcLeftAdd, dcMerge}, diLeftBG},
      {"left newer two-way", {dcLeftMod, dcMergeable}, diNewerBG},
      {"left changed merge", {dcLeftMod, dcMerge}, diLeftBG},
      {"mergeable", {dcMergeable, dcOlder}, diMergeableBG},
      {"older", {dcOlder, dcRightAdd}, diOlderBG},
      {"right added two-way", {dcRightAdd, dcRightMod}, diOrphanBG},
      {"right added merge", {dcRightAdd, dcMerge}, diRightBG},
      {"right newer two-way", {dcRightMod, dcUnknown}, diNewerBG},
      {"right changed merge", {dcRightMod, dcMerge}, diRightBG},
      {"unknown", {dcUnknown, dcSame}, diUnknownBG},
      {"same", {dcSame, dcStripe}, diSameBG},
      {"folder info does not colour a background", {dcFolderInfo}, diBG},
  };
  for (const TDirColorCase& c : cases) Check(c, [&](TDCC C) { return Colors.GetBGColor(C); });
}

// Unlike the background, the text has one stored selection colour with or without focus, while the
// system colours still differ by focus. dcFolderInfo ranks below the selection and above
// dcFiltered, and dcStripe alone leaves the text at diFG.
TEST_F(DirColorsRules, TextColourTakesTheFirstMatchingCondition)
{
  const TDirColorCase cases[] = {
      {"plain", {dcStripe}, diFG},
      {"selection focused or not", {dcSel, dcFolderInfo}, diSelFG},
      {"selection unfocused", {dcSel}, diSelFG},
      {"system selection focused", {dcSel, dcFocused}, diFG, clHighlightText, true},
      {"system selection unfocused", {dcSel}, diFG, clInactiveCaptionText, true},
      {"folder info beats filtered", {dcFolderInfo, dcFiltered}, diFolderInfoFG},
      {"filtered", {dcFiltered, dcConflict}, diFilteredFG},
      {"conflict two-way", {dcConflict}, diDiffFG},
      {"conflict merge", {dcConflict, dcMerge}, diConflictFG},
      {"left added two-way", {dcLeftAdd}, diOrphanFG},
      {"left added merge", {dcLeftAdd, dcMerge}, diLeftFG},
      {"left newer", {dcLeftMod, dcOlder}, diNewerFG},
      {"left changed merge", {dcLeftMod, dcMerge}, diLeftFG},
      {"mergeable", {dcMergeable}, diMergeableFG},
      {"older", {dcOlder, dcSame}, diOlderFG},
      {"right added two-way", {dcRightAdd}, diOrphanFG},
      {"right changed merge", {dcRightMod, dcMerge}, diRightFG},
      {"right newer", {dcRightMod}, diNewerFG},
      {"unknown", {dcUnknown, dcSame}, diUnknownFG},
      {"same", {dcSame}, diSameFG},
  };
  for (const TDirColorCase& c : cases) Check(c, [&](TDCC C) { return Colors.GetFGColor(C); });
}

TEST(DirColorsDefaults, DefaultSlotsFallThroughAndReportsUseTheirOwnBank)
{
  TDirColors colors;
  // Runs however the test is left, as there is no fixture here to reset the globals.
  const auto reset = VtOnScopeExit([] { UiDarkViews = UiDarkReports = false; });
  // A newer row in a two-way compare: "default" background falls to the
  // stripe or the plain background, the text is red.
  EXPECT_EQ(colors.GetBGColor({dcLeftMod}), 0xFFFFFF);
  EXPECT_EQ(colors.GetBGColor({dcLeftMod, dcStripe}), 0xF9FAF8);
  // TColor keeps red in the low byte, so 0x0000FF is red and the 0xBFBF00 of the merge is a dark
  // cyan.
  EXPECT_EQ(colors.GetFGColor({dcLeftMod}), 0x0000FF);
  // The same row in a merge.
  EXPECT_EQ(colors.GetBGColor({dcLeftMod, dcMerge}), 0xFFFFD5);
  EXPECT_EQ(colors.GetFGColor({dcLeftMod, dcMerge}), 0xBFBF00);
  // Same files have no colour of their own.
  EXPECT_EQ(colors.GetFGColor({dcSame}), 0x000000);
  // A dark report while the views are light.
  UiDarkReports = true;
  // dcReport makes the lookup follow the reports' switch. The calls below without it still get
  // light colours, because UiDarkViews is false.
  EXPECT_EQ(colors.GetBGColor({dcReport}), 0x1C1C1C);
  EXPECT_EQ(colors.GetFGColor({dcReport, dcConflict}), 0x5555FF);
  EXPECT_EQ(colors.GetBGColor({}), 0xFFFFFF);
  EXPECT_EQ(colors.GetFGColor({dcFolderInfo}), 0x969696);
}

// Storing clDefault has two outcomes. Some slots answer with their built-in colour again, so a
// reader gets a real colour. The others keep clDefault, which the rule chain passes over, as it
// does for a newer row whose background falls to the stripe.
TEST(DirColorsDefaults, ResettingKeepsBuiltInColoursOnlyWhereASlotAlwaysHasOne)
{
  TDirColors colors;
  // Another colour goes in first; otherwise the built-in colour read back could simply be one that
  // was never replaced.
  colors.SetColorsEx2(diBG, false, 0x123456);
  colors.SetColorsEx2(diBG, true, 0x123456);
  colors.SetColorsEx2(diBG, false, clDefault);
  colors.SetColorsEx2(diBG, true, clDefault);
  EXPECT_EQ(colors.GetColorsEx(diBG, false), 0xFFFFFF);
  EXPECT_EQ(colors.GetColorsEx(diBG, true), 0x1C1C1C);
  colors.SetColorsEx2(diConflictBG, false, clDefault);
  EXPECT_EQ(colors.GetColorsEx(diConflictBG, false), clDefault);
  for (const TDirColorIndex slot : {diDisjointFG, diFG, diFolderInfoFG, diLog, diSelBG, diSelUnfocusedBG, diStripeBG, diUnknown}) {
    colors.SetColorsEx2(slot, true, clDefault);
    EXPECT_EQ(colors.GetColorsEx(slot, true), TDirColors::GetColorsExDefault(slot, true)) << int(slot);
  }
  for (const TDirColorIndex slot : {diDiffFG, diSameFG, diUnknownBG, diOrphanFG}) {
    colors.SetColorsEx2(slot, true, clDefault);
    EXPECT_EQ(colors.GetColorsEx(slot, true), clDefault) << int(slot);
  }
}

// A mark is computed from its first source that is not clDefault. diSame shows two steps: without
// colours of its own it comes from the black diFG, and once diSameBG is 0x00C000 it comes from
// that, with no PropsChanged in between.
TEST(DirColorsDerived, MarksFollowTheirSourcesAndDiffEqualsNewer)
{
  TDirColors colors;
  // Text colour first, then the background, then diFG.
  EXPECT_EQ(colors.GetColorsEx(diNewer, false), DerivedColor(0x0000FF, false, clBlack));
  EXPECT_EQ(colors.GetColorsEx(diLeft, true), DerivedColor(0xDDDD00, true, clBlack));
  EXPECT_EQ(colors.GetColorsEx(diSame, false), DerivedColor(0x000000, false, clBlack));
  colors.SetColorsEx2(diSameBG, false, 0x00C000);
  EXPECT_EQ(colors.GetColorsEx(diSame, false), DerivedColor(0x00C000, false, clBlack));
  // The default views have equal difference and newer text colours.
  EXPECT_TRUE(colors.GetDiffEqualsNewer());
  EXPECT_TRUE(colors.TreeColorOptions().DiffEqualsNewer);
  // Moves the difference text away from the newer text, which turns the flag false; the same write
  // also updates the diDiff mark.
  colors.SetColorsEx2(diDiffFG, false, 0x00A0A0);
  EXPECT_FALSE(colors.GetDiffEqualsNewer());
  EXPECT_EQ(colors.GetColorsEx(diDiff, false), DerivedColor(0x00A0A0, false, clBlack));
  colors.SetBools(TDirColors::ipColoredFolders, false);
  EXPECT_FALSE(colors.TreeColorOptions().ColoredFolders);
  EXPECT_TRUE(colors.TreeColorOptions().CenterGradient);
}

TEST(DirColorsDerived, ChangingTheTextColourRecomputesEveryMarkOfItsBankAndTheImages)
{
  TDirColors colors;
  // Puts a marker colour into the derived slots, so a mark that the later writes failed to
  // recompute would still show 0x010203.
  for (int slot = DirUserColorCount; slot < DirColorCount; ++slot)
    colors.SetColorsEx2(static_cast<TDirColorIndex>(slot), true, 0x010203);
  colors.PropsChanged();
  // With these sources cleared, the marks fall through to diFG, so a single write to it must reach
  // them all.
  for (const TDirColorIndex slot : {diConflictFG, diConflictBG, diDiffFG, diFilteredFG, diFilteredBG, diLeftFG, diLeftBG,
                                    diMergeableFG, diMergeableBG, diNewerFG, diOlderFG, diOrphanFG, diRightFG, diRightBG})
    colors.SetColorsEx2(slot, true, clDefault);
  // Makes the current colours the state that ImageGroupChanged measures against. Without it the
  // writes above could count as changes and hide whether diFG causes one.
  colors.PropsChanged();
  colors.SetColorsEx2(diFG, true, 0x40C040);
  for (int slot = DirUserColorCount; slot < DirColorCount; ++slot)
    EXPECT_EQ(colors.GetColorsEx(static_cast<TDirColorIndex>(slot), true), DerivedColor(0x40C040, true, clBlack))
        << slot;
  EXPECT_TRUE(colors.ImageGroupChanged(digMain, true));
  EXPECT_TRUE(colors.ImageGroupChanged(digContent, true));
  EXPECT_FALSE(colors.ImageGroupChanged(digMain, false));
  colors.PropsChanged();
  EXPECT_FALSE(colors.ImageGroupChanged(digMain, true));
  // Only the mergeable mark changes: no image uses it.
  colors.SetColorsEx2(diMergeableFG, false, 0x00FF00);
  EXPECT_FALSE(colors.ImageGroupChanged(digMain, false));
  EXPECT_FALSE(colors.ImageGroupChanged(digContent, false));
  // The older mark is in the main images only.
  colors.SetColorsEx2(diOlderFG, false, 0x00FF00);
  // PropsChanged has not run since the mergeable write, so both changes are pending, yet only the
  // older mark makes this group count as changed.
  EXPECT_TRUE(colors.ImageGroupChanged(digMain, false));
  EXPECT_FALSE(colors.ImageGroupChanged(digContent, false));
}

// Light slots take indexes 5 to 46 and dark slots 47 to 88, 42 in each bank, with the font next at
// 89. Index 52 is therefore 52 - 47 = 5 slots after diBG in the dark bank.
TEST(DirColorsIndexes, PropertyIndexesMapToSlotsAndBanks)
{
  EXPECT_EQ(TDirColors::GetPropIndex(diBG, false), 5);
  EXPECT_EQ(TDirColors::GetPropIndex(diSame, false), 46);
  EXPECT_EQ(TDirColors::GetPropIndex(diBG, true), 47);
  EXPECT_EQ(TDirColors::GetPropIndex(diSame, true), 88);
  EXPECT_EQ(TDirColors::ipFont, 89);
  TDirColorIndex slot;
  bool dark;
  // 4 and 89 are the neighbours just outside the colour range and must be refused.
  EXPECT_FALSE(TDirColors::GetColorIndex(4, slot, dark));
  EXPECT_FALSE(TDirColors::GetColorIndex(89, slot, dark));
  // Stops the test on failure, because slot and dark hold no value until a lookup fills them.
  ASSERT_TRUE(TDirColors::GetColorIndex(52, slot, dark));
  EXPECT_EQ(slot, diBG + 5);
  EXPECT_TRUE(dark);
  EXPECT_TRUE(TDirColors::GetViewColorIndex(10, slot));
  // 10 and 52 name the same slot in the light and the dark bank; this lookup takes only the light
  // one.
  EXPECT_FALSE(TDirColors::GetViewColorIndex(52, slot));
  // The save test expects these strings as element names, so a renamed key must change in both
  // places.
  EXPECT_EQ(TDirColors::Ids(diBG, false), "BGColor");
  EXPECT_EQ(TDirColors::Ids(diBG, true), "DarkBGColor");
  EXPECT_EQ(TDirColors::Ids(diSelBG, false), "SelFocusedBGColor");
}

TEST(DirColorsStore, DefaultsWriteNothingAndChangedKeysReadBack)
{
  TDirColors colors;
  TVtSettingsTree again;
  TVtXMLElement* element = DirSettingsSaveAndReload(colors, "TDirColors", again);
  // No element at all and an element without children both count as nothing written.
  EXPECT_TRUE(element == nullptr || DirSettingsChildNames(*element).empty());

  colors.SetColorsEx2(diNewerBG, true, 0x102030);
  colors.SetColorsEx2(diBG, false, 0xEEEEEE);
  colors.SetBools(TDirColors::ipUseStripes, false);
  colors.SetColorsEx2(diOlder, false, 0x112233);  // derived: never stored
  TVtFontDef font = VtIconFontDef();
  font.Size += 3;
  colors.SetFontDef(font);
  element = DirSettingsSaveAndReload(colors, "TDirColors", again);
  // Must stop the test on null, as the next check dereferences the element.
  ASSERT_NE(element, nullptr);
  EXPECT_THAT(DirSettingsChildNames(*element), UnorderedElementsAre("UseStripes", "BGColor", "DarkNewerBGColor", "FontStr"));

  TDirColors read;
  read.LoadEx(element);
  EXPECT_EQ(read.GetColorsEx(diNewerBG, true), 0x102030);
  EXPECT_EQ(read.GetColorsEx(diBG, false), 0xEEEEEE);
  EXPECT_FALSE(read.UseStripes());
  // Its key is not in the element, so loading must leave the default in place.
  EXPECT_TRUE(read.CenterGradient());
  EXPECT_EQ(read.FontDef(), font);
  // The mark is computed from the newer text colour 0x5555FF and not from the loaded background
  // 0x102030, because the text comes first.
  EXPECT_EQ(read.GetColorsEx(diNewer, true), DerivedColor(0x5555FF, true, clBlack));
}
