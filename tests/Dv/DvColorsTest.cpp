/*
 * Tests how file colours are chosen, derived and stored. A set of conditions, with an optional
 * syntax element, goes through ranked rules that pick a palette slot, and the tests compare the
 * answer with that slot's colour in the light and dark palettes. Other tests change stored slots
 * and check the marks derived from them, or save the colours to a settings folder and load them
 * again. The palette flags, the element codes and the colours manager are global, so tests that
 * change them must put them back.
 */
#include "DvColors.h"
#include "DvRuntimeVars.h"
#include "DvSettingsTestSupport.h"
#include "DvSyntaxElements.h"
#include "VtFileAPI.h"
#include "VtSettingsTree.h"
#include "VtXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

using testing::HasSubstr;
using testing::Not;

namespace {

using TFCC = TFileColorConditions;

// A distinct, well-coloured value for every stored slot of a palette, so that
// the slot a rule picked can be told from the colour it answered and the
// derived marks stay distinct too.
TColor DistinctSlotColor(int Slot, bool Dark)
{
  // The hue is cut to a byte, so slot 40 gives 280 - 256 = 24. As 7 and 256 share no factor, slots
  // below 256 still get different hues. The lightness differs by palette, so an answer from the
  // wrong palette shows up too.
  return VtHSLToRGB(THSL{static_cast<std::uint8_t>(Slot * 7), 200, static_cast<std::uint8_t>(Dark ? 90 : 120)});
}

// Expected answer of a colour rule: a slot of the palette, or a system colour.
struct TColorRuleCase {
  const char* Name;
  TFCC Conditions;
  TFileColorIndex Slot;
  // Zero means that no system colour is expected and the answer is the colour in Slot.
  TColor System = 0;
  // This and the next field are options that Configure sets before the rule is asked.
  bool SelSystem = false;
  bool CurOverUnderOnly = false;
  // Syntax element passed to the rule; -1 stands for none.
  std::int32_t Element = -1;
};

// Syntax element codes as the sessions will install them: "E<index>".
std::int32_t ColorsTestCodeToElement(std::string_view Code)
{
  // Anything without a leading E and at least one more character is unknown and gives -1, as
  // "Nope" does; "E12" gives 12. Digits must follow the E, since std::stoi throws when it finds no
  // number.
  if (Code.size() < 2 || Code[0] != 'E') return -1;
  return std::stoi(std::string(Code.substr(1)));
}
std::string ColorsTestGetCode(std::int32_t Element)
{
  return "E" + std::to_string(Element);
}

}  // namespace

// A file colours object whose stored slots all hold distinct colours, with
// the palette flags reset afterwards.
class FileColorsRules : public testing::Test {
protected:
  FileColorsRules()
  {
    // Fills the stored slots of both palettes. The slots from FileUserColorCount on are derived by
    // the object itself as these are set.
    for (const bool dark : {false, true})
      for (int slot = 0; slot < FileUserColorCount; ++slot)
        Colors.SetColorsEx2(static_cast<TFileColorIndex>(slot), dark, DistinctSlotColor(slot, dark));
  }
  ~FileColorsRules() override
  {
    // The flags are globals that outlive the fixture, so a dark palette left on would change the
    // answers in later tests.
    UiDarkViews = false;
    UiDarkReports = false;
  }

  // A nonzero system colour takes priority over the slot, so Slot is just a filler in such rows.
  TColor Expected(const TColorRuleCase& Case, bool Dark) const
  {
    return Case.System ? Case.System : Colors.GetColorsEx(Case.Slot, Dark);
  }
  // Sets both options for each row, so one row's choice does not carry over into the next.
  void Configure(const TColorRuleCase& Case)
  {
    Colors.SetBools(TFileColors::ipSelSystem, Case.SelSystem);
    Colors.SetBools(TFileColors::ipCurOverUnderOnly, Case.CurOverUnderOnly);
  }

  TFileColors Colors;
};

TEST_F(FileColorsRules, DistinctSlotsKeepTheirDerivedMarksApart)
{
  // A mark may equal its source (a colour within the light palette's limits);
  // stored slots and derived marks are each distinct among themselves.
  for (const bool dark : {false, true})
    for (const auto& [first, last] : {std::pair{0, FileUserColorCount}, std::pair{FileUserColorCount, FileColorCount}}) {
      // Starts empty for each palette and each range, since a mark is allowed to equal a stored
      // colour.
      std::set<TColor> seen;
      for (int slot = first; slot < last; ++slot) {
        const auto s = static_cast<TFileColorIndex>(slot);
        // These three follow rules of their own and may repeat another colour: the selection mark
        // can be a system colour, the no-difference mark copies the text or background, and the
        // underline is blended from another mark.
        if (s == fiSel || s == fiNoDiff || s == fiDiffUnderline) continue;
        EXPECT_TRUE(seen.insert(Colors.GetColorsEx(s, dark)).second) << "slot " << slot << " dark " << dark;
      }
    }
}

TEST_F(FileColorsRules, BackgroundPicksTheFirstRuleWithAColour)
{
  // The stripe row below needs this option; with the condition alone the answer is the plain
  // background.
  Colors.SetBools(TFileColors::ipUseStripes, true);
  TFileColorStyle element;
  // Index 0 is the light colour and index 1 the dark one, so a bool can select between them.
  element.BG = {0x123456, 0x654321};
  Colors.ElementPSs().SetItems(5, element);
  // Many rows carry a second, lower-ranked condition to prove the order: "current line" also has
  // fcSigDiff yet must answer fiCurBG. Without fcMerge, left and right share the orphan colour and
  // a conflict takes the plain difference colour; with it they have separate slots. A find inside
  // a selection keeps its own colour even when system selection colours are on.
  const TColorRuleCase cases[] = {
      {"plain", {}, fiBG},
      {"find in selection", {fcSel, fcFind}, fiFindBG},
      {"focused selection", {fcSel, fcActive}, fiSelBG},
      {"unfocused selection", {fcSel}, fiSelUnfocusedBG},
      {"selection beats current line", {fcSel, fcActive, fcCur}, fiSelBG},
      {"system selection focused", {fcSel, fcActive}, fiBG, clHighlight, true},
      {"system selection in a find", {fcSel, fcFind}, fiFindBG, 0, true},
      {"system selection unfocused", {fcSel}, fiBG, clInactiveCaption, true},
      {"current line", {fcCur, fcSigDiff}, fiCurBG},
      {"current line only over-under: side by side", {fcCur, fcSigDiff}, fiSigDiffBG, 0, false, true},
      {"current line only over-under: over-under", {fcCur, fcOverUnder}, fiCurBG, 0, false, true},
      {"current line only over-under: merge", {fcCur, fcMerge}, fiCurBG, 0, false, true},
      {"element beats differences", {fcSigDiff}, fiBG, 0, false, false, 5},
      {"significant difference", {fcSigDiff, fcReplacedDiff, fcHasSigLeft}, fiSigDiffBG},
      {"replaced difference", {fcReplacedDiff, fcInsigDiff}, fiReplacedDiffBG},
      {"unimportant difference", {fcInsigDiff, fcOutput}, fiInsigDiffBG},
      {"output", {fcOutput, fcHasSigConflict}, fiOutputBG},
      {"two-way conflict", {fcHasSigConflict}, fiHasSigDiffBG},
      {"merge conflict", {fcHasSigConflict, fcMerge}, fiHasSigConflictBG},
      {"two-way left", {fcHasSigLeft}, fiHasSigOrphanBG},
      {"merge left", {fcHasSigLeft, fcMerge}, fiHasSigLeftBG},
      {"two-way right", {fcHasSigRight}, fiHasSigOrphanBG},
      {"merge right", {fcHasSigRight, fcMerge}, fiHasSigRightBG},
      {"two-way unimportant conflict", {fcHasInsigConflict}, fiHasInsigDiffBG},
      {"merge unimportant conflict", {fcHasInsigConflict, fcMerge}, fiHasInsigConflictBG},
      {"two-way unimportant left", {fcHasInsigLeft}, fiHasInsigOrphanBG},
      {"merge unimportant left", {fcHasInsigLeft, fcMerge}, fiHasInsigLeftBG},
      {"two-way unimportant right", {fcHasInsigRight}, fiHasInsigOrphanBG},
      {"merge unimportant right", {fcHasInsigRight, fcMerge}, fiHasInsigRightBG},
      {"significant row beats unimportant", {fcHasInsigLeft, fcHasSigRight, fcMerge}, fiHasSigRightBG},
      {"row kind beats white space", {fcHasSigLeft, fcWhitespace}, fiHasSigOrphanBG},
      {"white space", {fcWhitespace, fcStripe}, fiWhitespaceBG},
      {"stripe", {fcStripe}, fiStripeBG},
  };
  for (const bool dark : {false, true}) {
    UiDarkViews = dark;
    for (const TColorRuleCase& c : cases) {
      Configure(c);
      // Element 5 is the one given a style above, so its own colour is expected in place of the
      // slot.
      const TColor expected = c.Element == 5 ? element.BG[dark] : Expected(c, dark);
      EXPECT_EQ(Colors.GetBGColor(c.Conditions, c.Element), expected) << c.Name << (dark ? " (dark)" : " (light)");
    }
  }
}

TEST_F(FileColorsRules, DefaultSlotsFallThroughToLaterRules)
{
  for (const bool dark : {false, true}) {
    UiDarkViews = dark;
    // clDefault in a slot means that the rule has no colour to give, and the search moves on to
    // the next rule that applies.
    Colors.SetColorsEx2(fiSigDiffBG, dark, clDefault);
    Colors.SetColorsEx2(fiWhitespaceBG, dark, clDefault);
    EXPECT_EQ(Colors.GetColorsEx(fiSigDiffBG, dark), clDefault);
    // The significant difference gives nothing now, so the row kind behind it decides.
    EXPECT_EQ(Colors.GetBGColor({fcSigDiff, fcHasSigLeft, fcMerge}, -1), Colors.GetColorsEx(fiHasSigLeftBG, dark));
    // With both matching slots on default, the search ends at the plain background.
    EXPECT_EQ(Colors.GetBGColor({fcSigDiff, fcWhitespace}, -1), Colors.GetColorsEx(fiBG, dark));
    // With fcAllowInherit the caller gets clDefault back instead of the background, and can tell
    // that no rule had a colour.
    EXPECT_EQ(Colors.GetBGColor({fcSigDiff, fcWhitespace, fcAllowInherit}, -1), clDefault);
    // The stripe needs the option as well as the condition.
    EXPECT_EQ(Colors.GetBGColor({fcStripe}, -1), Colors.GetColorsEx(fiBG, dark));
    // A slot that cannot be "default" takes its built-in colour instead.
    Colors.SetColorsEx2(fiBG, dark, clDefault);
    EXPECT_EQ(Colors.GetColorsEx(fiBG, dark), dark ? 0x1C1C1C : 0xFFFFFF);
  }
}

TEST_F(FileColorsRules, TextColourPicksTheFirstRuleWithAColour)
{
  TFileColorStyle element;
  element.FG = {0x123456, 0x654321};
  Colors.ElementPSs().SetItems(5, element);
  // Row kinds and stripes have no say in the text colour, so the "plain" row carries both and
  // still expects fiFG. An unfocused selection uses fiSelFG, unlike the background, which has a
  // separate unfocused slot.
  const TColorRuleCase cases[] = {
      {"plain", {fcHasSigLeft, fcStripe}, fiFG},
      {"find in selection", {fcSel, fcFind}, fiFindFG},
      {"selection", {fcSel}, fiSelFG},
      {"system selection focused", {fcSel, fcActive}, fiFG, clHighlightText, true},
      {"system selection in a find", {fcSel, fcFind}, fiFindFG, 0, true},
      {"system selection unfocused", {fcSel}, fiFG, clInactiveCaptionText, true},
      {"current line", {fcCur, fcSigDiff}, fiCurFG},
      {"current line only over-under", {fcCur, fcSigDiff}, fiSigDiffFG, 0, false, true},
      {"element", {fcSigDiff}, fiFG, 0, false, false, 5},
      {"significant difference", {fcSigDiff, fcReplacedDiff}, fiSigDiffFG},
      {"replaced difference", {fcReplacedDiff, fcInsigDiff}, fiReplacedDiffFG},
      {"unimportant difference", {fcInsigDiff, fcWhitespace}, fiInsigDiffFG},
      {"white space", {fcWhitespace}, fiWhitespaceFG},
  };
  for (const bool dark : {false, true}) {
    UiDarkViews = dark;
    for (const TColorRuleCase& c : cases) {
      Configure(c);
      const TColor expected = c.Element == 5 ? element.FG[dark] : Expected(c, dark);
      EXPECT_EQ(Colors.GetFGColor(c.Conditions, c.Element), expected) << c.Name << (dark ? " (dark)" : " (light)");
    }
  }
  Colors.SetBools(TFileColors::ipSelSystem, false);
  // Neither the stripe nor the inherit flag supplies a text colour, so the answer stays clDefault.
  EXPECT_EQ(Colors.GetFGColor({fcAllowInherit, fcStripe}, -1), clDefault);
}

TEST_F(FileColorsRules, ThumbnailMarksUseTheDerivedSlots)
{
  // Only row kinds and output count for a thumbnail: the "plain" row has fcSigDiff and a stripe
  // and still expects the background. A conflict outranks a left change, and a significant right
  // change outranks an unimportant conflict.
  const TColorRuleCase cases[] = {
      {"plain", {fcSigDiff, fcStripe}, fiBG},
      {"output", {fcOutput, fcHasSigConflict}, fiOutput},
      {"two-way conflict", {fcHasSigConflict, fcHasSigLeft}, fiSigDiff},
      {"merge conflict", {fcHasSigConflict, fcMerge}, fiSigConflict},
      {"two-way left", {fcHasSigLeft}, fiSigOrphan},
      {"merge left", {fcHasSigLeft, fcMerge}, fiSigLeft},
      {"two-way right", {fcHasSigRight, fcHasInsigConflict}, fiSigOrphan},
      {"merge right", {fcHasSigRight, fcMerge}, fiSigRight},
      {"two-way unimportant conflict", {fcHasInsigConflict}, fiInsigDiff},
      {"merge unimportant conflict", {fcHasInsigConflict, fcMerge}, fiInsigConflict},
      {"two-way unimportant left", {fcHasInsigLeft}, fiInsigOrphan},
      {"merge unimportant left", {fcHasInsigLeft, fcMerge}, fiInsigLeft},
      {"two-way unimportant right", {fcHasInsigRight}, fiInsigOrphan},
      {"merge unimportant right", {fcHasInsigRight, fcMerge}, fiInsigRight},
  };
  for (const bool dark : {false, true}) {
    UiDarkViews = dark;
    for (const TColorRuleCase& c : cases)
      EXPECT_EQ(Colors.GetThumbnailColor(c.Conditions), Expected(c, dark)) << c.Name << (dark ? " (dark)" : " (light)");
    // With no matching row kind, the inherit flag turns the background answer into clDefault.
    EXPECT_EQ(Colors.GetThumbnailColor({fcAllowInherit}), clDefault);
  }
}

TEST_F(FileColorsRules, ReportsUseTheirOwnPalette)
{
  // The two flags are set to opposite values so that reading the wrong one gives a colour from the
  // wrong palette.
  UiDarkViews = false;
  UiDarkReports = true;
  EXPECT_EQ(Colors.GetBGColor({fcReport, fcSigDiff}, -1), Colors.GetColorsEx(fiSigDiffBG, true));
  EXPECT_EQ(Colors.GetBGColor({fcSigDiff}, -1), Colors.GetColorsEx(fiSigDiffBG, false));
  EXPECT_EQ(Colors.GetFGColor({fcReport}, -1), Colors.GetColorsEx(fiFG, true));
  EXPECT_EQ(Colors.GetThumbnailColor({fcReport, fcHasSigLeft}), Colors.GetColorsEx(fiSigOrphan, true));
  // Takes no conditions and follows the flag of the views, not that of the reports.
  EXPECT_EQ(Colors.GetViewColors(fiBG), Colors.GetColorsEx(fiBG, false));
}

TEST_F(FileColorsRules, FontStyleFallsBackFromElementToDifferenceToFont)
{
  TFileColorStyle italic;
  italic.FontStyle = fssItalic;
  Colors.ElementPSs().SetItems(5, italic);
  Colors.SetFontStyles(TFileColors::ipSigDiffFontStyle, fssBold);
  TVtFontDef font = Colors.GetFontDefs(TFileColors::ipEditorFont);
  // The font has to defer as well, or its own style would answer where the later checks expect
  // plain or inherit.
  font.Style = fssInherit;
  Colors.SetFontDefs(TFileColors::ipEditorFont, font);
  const int ed = TFileColors::ipEditorFont;
  // The element's italic wins over the bold of the difference; the next line drops the element and
  // gets the bold.
  EXPECT_EQ(Colors.GetFontStyleEx({fcSigDiff}, ed, 5), fssItalic);
  EXPECT_EQ(Colors.GetFontStyleEx({fcSigDiff}, ed, -1), fssBold);
  // No style was set for replaced differences here, so this italic is the built-in one.
  EXPECT_EQ(Colors.GetFontStyleEx({fcReplacedDiff}, ed, -1), fssItalic);
  // Element, difference and font all give nothing, which ends in plain; with fcAllowInherit the
  // next line gets fssInherit instead.
  EXPECT_EQ(Colors.GetFontStyleEx({fcInsigDiff}, ed, -1), fssPlain);
  EXPECT_EQ(Colors.GetFontStyleEx({fcInsigDiff, fcAllowInherit}, ed, -1), fssInherit);
  EXPECT_EQ(Colors.GetFontStyleEx({}, ed, 0), fssBold);  // the keyword's built-in style
  font.Style = fssBoldItalic;
  Colors.SetFontDefs(ed, font);
  // Now the font has a style of its own and supplies it as the last step. GetFontStyle returns the
  // style as a set of flags, where GetFontStyleEx can also answer "inherit".
  EXPECT_EQ(Colors.GetFontStyle({fcInsigDiff}, ed, -1), (TFontStyles{fsBold, fsItalic}));
}

TEST_F(FileColorsRules, SegmentsTakeTheirRunsDifferenceKindAndWhiteSpace)
{
  Colors.SetFontStyles(TFileColors::ipSigDiffFontStyle, fssBold);
  // Covers the difference kinds, with and without white space. The tabbed run is both significant
  // and white space, and the empty run must not count as white space.
  const TFileSegDynArray runs = {
      {"same", diffNo}, {"sig", diffSig}, {"\tsig", diffSig}, {"rep", diffReplaced}, {"insig", diffInsig}, {" x", diffNo}, {"", diffNo},
  };
  const int font = TFileColors::ipEditorFont;
  const TUiDrawSegDynArray segs = Colors.GetSegs(runs, {}, font);
  ASSERT_EQ(segs.size(), runs.size());
  // Conditions that GetSegs should work out for the run at the same index.
  const TFCC expected[] = {{}, {fcSigDiff}, {fcSigDiff, fcWhitespace}, {fcReplacedDiff}, {fcInsigDiff}, {fcWhitespace}, {}};
  for (std::size_t i = 0; i < segs.size(); ++i) {
    EXPECT_EQ(segs[i].Text, runs[i].Text);
    EXPECT_EQ(segs[i].BackColor, Colors.GetBGColor(expected[i], -1)) << i;
    EXPECT_EQ(segs[i].TextColor, Colors.GetFGColor(expected[i], -1)) << i;
    EXPECT_EQ(segs[i].Style, Colors.GetFontStyle(expected[i], font, -1)) << i;
  }
  // The loop gets its expected values from the same rules, so these two lines pin the white space
  // and empty runs to named slots.
  EXPECT_EQ(segs[5].BackColor, Colors.GetColorsEx(fiWhitespaceBG, false));
  EXPECT_EQ(segs[6].BackColor, Colors.GetColorsEx(fiBG, false));
  // The given conditions apply to every run: the current line's colours
  // cover the colours of a difference, not its style.
  const TUiDrawSegDynArray current = Colors.GetSegs(runs, {fcCur}, font);
  EXPECT_EQ(current[1].TextColor, Colors.GetColorsEx(fiCurFG, false));
  EXPECT_EQ(current[1].Style, TFontStyles{fsBold});
}

// Changing a difference background updates its overview mark, then the
// underline derived from that mark, and marks the image groups that show it.
TEST(FileColorsDerived, SigDiffBackgroundChainsToTheUnderline)
{
  for (const bool dark : {false, true}) {
    TFileColors colors;
    // A new object may count as modified, so the flag is cleared to let the later check speak for
    // this change alone.
    colors.SetModified(false);
    const TColor source = 0x3366CC;
    colors.SetColorsEx2(fiHasSigDiffBG, dark, source);
    // The expected mark is computed from the background just set; the underline is then computed
    // from the mark, not from the background. The mark therefore has to be refreshed before the
    // underline.
    const TColor mark = DerivedColor(source, dark, 0);
    EXPECT_EQ(colors.GetColorsEx(fiSigDiff, dark), mark);
    EXPECT_EQ(colors.GetColorsEx(fiDiffUnderline, dark), VtDimColor(mark, dark ? 25 : 50, colors.GetColorsEx(fiBG, dark)));
    // A change in one palette must leave the marks of the other alone.
    EXPECT_NE(colors.GetColorsEx(fiSigDiff, !dark), mark);
    // The header and main images show this mark and the gutter does not, so just those two groups
    // need redrawing, and only for the changed palette.
    EXPECT_TRUE(colors.ImageGroupChanged(igHeader, dark));
    EXPECT_TRUE(colors.ImageGroupChanged(igMain, dark));
    EXPECT_FALSE(colors.ImageGroupChanged(igGutter, dark));
    for (const TFileImageGroup group : {igGutter, igHeader, igMain}) EXPECT_FALSE(colors.ImageGroupChanged(group, !dark));
    EXPECT_TRUE(colors.Modified());
    // Announcing the change also clears the group flags, so they have to be read before this call.
    colors.PropsChanged();
    EXPECT_FALSE(colors.ImageGroupChanged(igHeader, dark));
    EXPECT_FALSE(colors.ImageGroupChanged(igMain, dark));
  }
}

TEST(FileColorsDerived, NoDiffTakesTheTextColourWhenItContrastsAsThePaletteExpects)
{
  struct TCase {
    bool Dark;
    TColor BG, FG;
    bool TakesText;
  };
  // The light palette expects a background lighter than its text and the dark palette the reverse.
  // When the pair fits, the mark takes the text colour; when it is inverted, the mark takes the
  // background.
  const TCase cases[] = {
      {false, 0xFFFFFF, 0x000000, true},   // light: black on white
      {false, 0x202020, 0xE0E0E0, false},  // light: a background darker than the text
      {true, 0x101010, 0xE0E0E0, true},    // dark: light text on black
      {true, 0xF0F0F0, 0x101010, false},   // dark: a background lighter than the text
  };
  for (const TCase& c : cases) {
    TFileColors colors;
    colors.SetColorsEx2(fiBG, c.Dark, c.BG);
    colors.SetColorsEx2(fiFG, c.Dark, c.FG);
    EXPECT_EQ(colors.GetColorsEx(fiNoDiff, c.Dark), c.TakesText ? c.FG : c.BG) << std::hex << c.BG << " " << c.FG;
  }
  // The built-in palettes take their text colours, and a new one marks every
  // image group of its palette.
  TFileColors colors;
  // Nothing has been set on this object, so these are the marks of the built-in palettes.
  EXPECT_EQ(colors.GetColorsEx(fiNoDiff, false), 0x000000);
  EXPECT_EQ(colors.GetColorsEx(fiNoDiff, true), 0xD0D0D0);
  // The text colour feeds the no-difference mark, which the three image groups all show, so the
  // whole dark set is flagged and the light set is not.
  colors.SetColorsEx2(fiFG, true, 0xC0C0C0);
  for (const TFileImageGroup group : {igGutter, igHeader, igMain}) {
    EXPECT_TRUE(colors.ImageGroupChanged(group, true));
    EXPECT_FALSE(colors.ImageGroupChanged(group, false));
  }
}

TEST(FileColorsDerived, SelectionMarkFollowsTheSystemOption)
{
  TFileColors colors;
  EXPECT_EQ(colors.GetColorsEx(fiSel, false), 0xF1CDA8);
  // The option replaces the mark in both palettes at once. Switching it off must recompute the
  // mark from the selection colour, as no colour is set in between.
  colors.SetBools(TFileColors::ipSelSystem, true);
  EXPECT_EQ(colors.GetColorsEx(fiSel, false), clHighlight);
  EXPECT_EQ(colors.GetColorsEx(fiSel, true), clHighlight);
  colors.SetBools(TFileColors::ipSelSystem, false);
  EXPECT_EQ(colors.GetColorsEx(fiSel, true), 0x734737);
}

TEST(FileColorsIndexes, PropertyIndexesMapToSlotsAndPalettes)
{
  TFileColorIndex slot;
  bool dark;
  // Light colours take property indexes 3 to 51 and dark ones 52 to 100. The same slot is thus 49
  // apart between the palettes: fiAligned is 3 and 52, fiSigRight is 51 and 100.
  EXPECT_EQ(TFileColors::GetPropIndex(fiAligned, false), 3);
  EXPECT_EQ(TFileColors::GetPropIndex(fiSigRight, true), 100);
  ASSERT_TRUE(TFileColors::GetColorIndex(52, slot, dark));
  EXPECT_EQ(slot, fiAligned);
  EXPECT_TRUE(dark);
  ASSERT_TRUE(TFileColors::GetColorIndex(51, slot, dark));
  EXPECT_EQ(slot, fiSigRight);
  EXPECT_FALSE(dark);
  // One below the first colour and, on the next line, one past the last; both must be refused.
  EXPECT_FALSE(TFileColors::GetColorIndex(2, slot, dark));
  EXPECT_FALSE(TFileColors::GetColorIndex(101, slot, dark));
  UiDarkViews = true;
  // Accepts an index only if it belongs to the palette the views are using: 53 is dark and passes,
  // while 4 is light and does not.
  EXPECT_TRUE(TFileColors::GetViewColorIndex(53, slot));
  EXPECT_FALSE(TFileColors::GetViewColorIndex(4, slot));
  // Reset by hand, because this test has no fixture to do it.
  UiDarkViews = false;
  // The key is the name used in the colours file and need not match the slot's name. Changing a
  // key would leave values already stored under the old one unread.
  EXPECT_EQ(TFileColors::ColorKey(fiSelBG, false), "SelFocusedBGColor");
  EXPECT_EQ(TFileColors::ColorKey(fiBG, true), "DarkBGColor");
}

TEST(FileElementStyles, EntriesExistOnlyWhileTheyDifferFromTheDefault)
{
  TFileElementColorStyleList list;
  int changes = 0;
  struct TCounter : TVtPersistent {
    using TVtPersistent::TVtPersistent;
    int* Count = nullptr;
    // Counts just the closing notification, the one with false, so a finished change adds exactly
    // one.
    void Changing(bool AChanging) override { *Count += AChanging ? 0 : 1; }
  } owner;
  owner.Count = &changes;
  list.SetOwner(&owner);
  // Storing the default value must neither add an entry nor notify the owner.
  list.SetItems(3, TFileElementColorStyleList::GetItemsDefault(3));
  EXPECT_TRUE(list.IsDefault());
  EXPECT_EQ(changes, 0);
  TFileColorStyle style = TFileElementColorStyleList::GetItemsDefault(3);
  style.BG[1] = 0x102030;
  list.SetItems(3, style);
  list.SetItems(1, style);
  // Repeats the value element 3 already has, so three calls make two changes.
  list.SetItems(3, style);
  EXPECT_EQ(changes, 2);
  ASSERT_EQ(list.Count(), 2);
  // Element 1 was added after element 3 but comes first: entries are ordered by element number.
  EXPECT_EQ(list.Items(0).Element, 1);
  // The dark half combines the built-in text colour with the background set above.
  EXPECT_EQ(list.GetItemsEx(3, true), (TVtColorStyle{0x72B895, 0x102030, fssInherit}));
  // Going back to the default removes the entry and counts as a change, yet the element still
  // reads as its default.
  list.SetItems(3, TFileElementColorStyleList::GetItemsDefault(3));
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetItems(3), TFileElementColorStyleList::GetItemsDefault(3));
}

// The colours file in a settings folder of the test's own.
class ColorsFile : public TDvSettingsFolderTest {
protected:
  ~ColorsFile() override
  {
    // The manager and the element codes are global; tests here replace them, so the standard codes
    // are installed again.
    ColorsManager.reset();
    DvInstallSyntaxElementCodes();
  }
  // Replaces the global manager with a new one that reads this test's folder. An empty result from
  // LoadGlobal means that no error was reported.
  void LoadManager()
  {
    ColorsManager = std::make_unique<TColorsManager>();
    EXPECT_EQ(ColorsManager->LoadGlobal(), "");
  }
  std::string FileText() const { return ReadTestFile(File("DVColors.xml")); }
};

TEST_F(ColorsFile, DefaultsLeaveNoFileAndOnlyChangedKeysAreStored)
{
  LoadManager();
  GetFileColors().Save(true);
  GetDvColors().Save(true);
  ColorsManager->Save();
  EXPECT_FALSE(VtFileExists(File("DVColors.xml")));  // an empty store keeps no file

  GetFileColors().SetColorsEx2(fiBG, true, 0x202020);
  GetFileColors().Save();
  const std::string text = FileText();
  // The opening bracket matters in these patterns: "DarkBGColor" contains "BGColor", so without it
  // the next check could not tell the two keys apart.
  EXPECT_THAT(text, HasSubstr("<DarkBGColor"));
  EXPECT_THAT(text, Not(HasSubstr("<BGColor")));
  // The no-difference mark is derived from the colours, so it is not written even though a
  // background changed.
  EXPECT_THAT(text, Not(HasSubstr("NoDiff")));
  EXPECT_THAT(text, Not(HasSubstr("TDvColors")));
  EXPECT_TRUE(Problems.empty());
}

TEST_F(ColorsFile, StoredValuesReadBackAndDeriveTheirMarks)
{
  // Element styles are stored under these codes, so the test pair has to be installed before
  // anything is written or read.
  DvSetFileElementCodes({&ColorsTestCodeToElement, &ColorsTestGetCode});
  LoadManager();
  TFileColors& colors = GetFileColors();
  colors.SetColorsEx2(fiHasSigLeftBG, false, 0x00C000);
  colors.SetColorsEx2(fiSigDiffBG, true, 0x000080);
  colors.SetBools(TFileColors::ipUseStripes, true);
  colors.SetFontStyles(TFileColors::ipReplacedDiffFontStyle, fssBold);
  TVtFontDef font;
  font.Name = "Mono Test";
  font.Size = 13;
  font.Style = fssBold;
  colors.SetFontDefs(TFileColors::ipHexFont, font);
  // Starts from the built-in style, so just the background and font style differ from the default.
  TFileColorStyle style = TFileElementColorStyleList::GetItemsDefault(6);
  style.BG[0] = 0xABCDEF;
  style.FontStyle = fssItalic;
  colors.ElementPSs().SetItems(6, style);
  colors.ElementPSs().SetItems(12, style);
  colors.Save();
  GetDvColors().SetThemeMode(tmDark);
  GetDvColors().Save();
  const std::string text = FileText();
  EXPECT_THAT(text, HasSubstr("ValueStr"));
  // "E12" sorts before "E6" as text, since 1 comes before 6; by element number it would be the
  // other way round.
  EXPECT_LT(text.find("E12"), text.find("E6"));  // ordered by code text

  // Drops the manager and its objects, so the values checked below can come only from the file.
  ColorsManager.reset();
  LoadManager();
  const TFileColors& again = GetFileColors();
  EXPECT_EQ(again.GetColorsEx(fiHasSigLeftBG, false), 0x00C000);
  // Loading a background has to bring its derived mark along, as setting it does.
  EXPECT_EQ(again.GetColorsEx(fiSigLeft, false), DerivedColor(0x00C000, false, 0));
  EXPECT_EQ(again.GetColorsEx(fiSigDiffBG, true), 0x000080);
  EXPECT_TRUE(again.UseStripes());
  EXPECT_EQ(again.GetFontStyles(TFileColors::ipReplacedDiffFontStyle), fssBold);
  EXPECT_EQ(again.GetFontDefs(TFileColors::ipHexFont), font);
  // This font was not changed, so reading the file must leave it at its default.
  EXPECT_EQ(again.GetFontDefs(TFileColors::ipEditorFont), TFileColors::GetFontDefsDefault(TFileColors::ipEditorFont));
  EXPECT_EQ(again.ElementPSs().GetItems(6), style);
  EXPECT_EQ(again.ElementPSs().GetItems(12), style);
  EXPECT_EQ(GetDvColors().ThemeMode(), tmDark);
  // Reading values from the file does not count as a change that needs saving.
  EXPECT_FALSE(again.Modified());
  EXPECT_TRUE(Problems.empty());
}

TEST_F(ColorsFile, ElementItemsWithUnknownCodesAreSkipped)
{
  DvSetFileElementCodes({&ColorsTestCodeToElement, &ColorsTestGetCode});
  // The first item has a well-formed value, so its unknown code alone must cause the skip. The
  // second leaves the text colour empty, gives a green background and bold, and omits the two dark
  // fields.
  WriteTestFile(File("DVColors.xml"),
                DvSettingsFileText("DVColors", "\t<TFileColors>\n\t\t<ElementPSs>\n"
                                               "\t\t\t<Item><ElementStr Value=\"Nope\"/><ValueStr Value=\"$0000FF\"/></Item>\n"
                                               "\t\t\t<Item><ElementStr Value=\"E2\"/><ValueStr Value=\";$00FF00;[B]\"/></Item>\n"
                                               "\t\t</ElementPSs>\n\t</TFileColors>\n"));
  LoadManager();
  const TFileElementColorStyleList& list = GetFileColors().ElementPSs();
  ASSERT_EQ(list.Count(), 1);
  // The empty first field falls back to the built-in text colour, while the background and style
  // come from the file.
  EXPECT_EQ(list.GetItemsEx(2, false), (TVtColorStyle{0x69922E, 0x00FF00, fssBold}));
  // The omitted dark fields keep their defaults; the font style is shared by both palettes.
  EXPECT_EQ(list.GetItemsEx(2, true), (TVtColorStyle{0x9CB872, clDefault, fssBold}));
}

TEST(FileColorConditions, RowModificationsAddTheFirstMatchingRowKind)
{
  struct TCase {
    TFileMods Mods;
    TFileInSide Side;
    bool Merge;
    TFCC Added;
  };
  // Significant kinds are tested before unimportant ones, so a row with modInsigRight and
  // modSigLeft becomes a significant conflict. A mixed kind answers by side: modSigLeftInsigRight
  // is significant on the left and unimportant on the right. In a merge, modSigLeft marks the left
  // side alone and adds nothing on the right; outside a merge it counts as a conflict.
  const TCase cases[] = {
      {{modSigDiff, modSigSimilar}, fsCenter, false, {fcHasSigConflict}},
      {{modSigSimilar}, fsLeft, false, {fcHasSigLeft}},
      {{modSigSimilar}, fsRight, false, {fcHasSigRight}},
      {{modSigSimilar, modInsigDiff}, fsCenter, false, {fcHasInsigConflict}},
      {{modSigSame}, fsRight, false, {fcHasSigLeft}},
      {{modSigLeftInsigRight}, fsLeft, false, {fcHasSigLeft}},
      {{modSigLeftInsigRight}, fsRight, false, {fcHasInsigRight}},
      {{modSigRightInsigLeft}, fsLeft, false, {fcHasInsigLeft}},
      {{modSigRightInsigLeft}, fsRight, false, {fcHasSigRight}},
      {{modSigLeft}, fsLeft, true, {fcHasSigLeft}},
      {{modSigLeft}, fsLeft, false, {fcHasSigConflict}},
      {{modSigLeft}, fsRight, true, {}},
      {{modSigRight}, fsRight, true, {fcHasSigRight}},
      {{modSigRight}, fsRight, false, {fcHasSigConflict}},
      {{modInsigSame}, fsLeft, false, {fcHasInsigLeft}},
      {{modInsigSame}, fsCenter, false, {}},
      {{modInsigLeft}, fsLeft, true, {fcHasInsigLeft}},
      {{modInsigLeft}, fsLeft, false, {fcHasInsigConflict}},
      {{modInsigRight}, fsRight, true, {fcHasInsigRight}},
      {{modInsigRight}, fsRight, false, {fcHasInsigConflict}},
      {{modInsigRight, modSigLeft}, fsLeft, false, {fcHasSigConflict}},
      {{modNo, modUnknown}, fsLeft, true, {}},
  };
  for (const TCase& c : cases) {
    // Starts with an unrelated condition to show that the update adds to the set and does not
    // replace it.
    TFCC conditions{fcActive};
    FileColorConditionsUpdate(conditions, c.Mods, c.Side, c.Merge);
    EXPECT_EQ(conditions, c.Added + TFCC{fcActive}) << "mods " << c.Mods.Bits() << " side " << int(c.Side) << " merge " << c.Merge;
  }
}

TEST_F(ColorsFile, SampleOfAllSettingsWritesEveryColourAndThePlaceholderStyles)
{
  DvSetFileElementCodes({&ColorsTestCodeToElement, &ColorsTestGetCode});
  // A local manager, separate from the global one, filled with sample values by LoadDummy instead
  // of being read from a file.
  TColorsManager manager;
  manager.LoadDummy();
  bool failed = false;
  const std::string folder = Folder.File("sample");
  ASSERT_TRUE(VtCreateDir(folder));
  // A failure is reported through the flag, so it has to be checked before the file is read.
  manager.SaveToDir(folder, failed);
  ASSERT_FALSE(failed);
  const std::string text = ReadTestFile(folder + "/DVColors.xml");
  // One key from each sort of setting: light and dark colours, a font and the theme.
  for (const char* key : {"<AlignedColor", "<DarkWhitespaceFGColor", "<CurBGColor", "<EditorFontStr", "<ThemeMode"})
    EXPECT_THAT(text, HasSubstr(key));
  // Derived marks have no key of their own, so even the full sample leaves this one out.
  EXPECT_THAT(text, Not(HasSubstr("NoDiffColor")));
  EXPECT_THAT(text, HasSubstr("<ElementStr Value=\"E0\""));
  EXPECT_THAT(text, HasSubstr("<ElementStr Value=\"E1\""));
  // The full form of a style has five fields: light text, light background, font style, dark text
  // and dark background.
  EXPECT_THAT(text, HasSubstr("$0000FF;$0000FF;[B];$0000FF;$0000FF"));
}
