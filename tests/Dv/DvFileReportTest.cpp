// File reports: the mapping functions, the display filter's names and
// notices, the summary texts, the colour styles and the style sheets of a
// text and of a hex report.
#include "DvFileReport.h"

#include "DvColors.h"
#include "DvRuntimeVars.h"
#include "Dv/DvFileSessionTestSupport.h"
#include "TestFiles.h"
#include "VtScopeGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two report kinds on test sessions of the text and of the hex noun.
class TFileReportTestSession : public TVtPersistentOf<TFileReportTestSession, TFileTestSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TFileReportTestSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};
class TFileReportTestHexSession : public TVtPersistentOf<TFileReportTestHexSession, TFileTestSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TFileReportTestHexSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

class TFileReportTestState : public TVtPersistentOf<TFileReportTestState, TFileReportState> {
public:
  static const TSessionReportStateClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  // The ID becomes the prefix of the style sheet's class names: "Text" yields "td.TextItemSame"
  // and ".TextSegSigDiff" in the sheets checked below.
  std::string ID() const override { return "Text"; }
};
class TFileReportTestHexState : public TVtPersistentOf<TFileReportTestHexState, TFileReportState> {
public:
  static const TSessionReportStateClassRec ClassRec;
  // The inherited constructors would not name a font, so this one passes ipHexFont to the base
  // itself; the text state above takes the base's constructors as they are.
  explicit TFileReportTestHexState(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(AOwner, TFileColors::ipHexFont) {}
  std::string ID() const override { return "Hex"; }
  // A true result adds the "td.HexItemHeader" rule to this kind's style sheet; the text state does
  // not override it, and its sheet has no such rule.
  bool HasHeader() const override { return true; }
};

// constinit makes the compiler reject an initialiser that would have to run at start-up, so the
// record is complete before other static objects are constructed.
constinit const TSessionClassRec TFileReportTestSession::ClassRec{
    VtClassRecInit<TFileReportTestSession>("TFileReportTestSession"),
    TSessionClassInfo().SetTitleEn("File Report Text").SetNoun(nounText).SetStateClass(&TFileSessionState::ClassRec).SetFileSides({fsLeft, fsRight})};
constinit const TSessionClassRec TFileReportTestHexSession::ClassRec{
    VtClassRecInit<TFileReportTestHexSession>("TFileReportTestHexSession"),
    TSessionClassInfo().SetTitleEn("File Report Hex").SetNoun(nounHex).SetStateClass(&TFileSessionState::ClassRec).SetFileSides({fsLeft, fsRight})};
constinit const TSessionReportStateClassRec TFileReportTestState::ClassRec{
    VtClassRecInit<TFileReportTestState>("TFileReportTestState"), &TFileReportTestSession::ClassRec};
constinit const TSessionReportStateClassRec TFileReportTestHexState::ClassRec{
    VtClassRecInit<TFileReportTestHexState>("TFileReportTestHexState"), &TFileReportTestHexSession::ClassRec};

// Counts the meta reports a state drops.
class TFileReportTestOwner : public IReportStateOwner {
public:
  void MetaClear() override { ++Clears; }
  int Clears = 0;
};

}  // namespace

TEST(DvFileReport, DifferencesMapToSegmentStylesAndStatisticsToCellStylesAndTokens)
{
  EXPECT_EQ(DiffToSegStyleIndex(diffUnknown), 0);
  EXPECT_EQ(DiffToSegStyleIndex(diffNo), 0);
  EXPECT_EQ(DiffToSegStyleIndex(diffInsig), 1);
  EXPECT_EQ(DiffToSegStyleIndex(diffReplaced), 2);
  EXPECT_EQ(DiffToSegStyleIndex(diffSig), 3);

  // Plain is the cell style with the second argument false, Orphans with it true. The flag matters
  // for one-sided statistics alone: statInsigLeft goes from 3 to 4 and statSigLeft from 7 to 8,
  // while statInsigDiff stays 3 and statSigDiff 7.
  struct TCase {
    TFileStat Stat;
    std::int32_t Plain, Orphans;
    const char* Token;
  } cases[] = {
      {statNo, 6, 6, "="},           {statIgnored, 6, 6, "="},      {statInsigIgnored, 6, 6, "="},
      {statInsigLeft, 3, 4, "+-"},   {statInsigRight, 3, 4, "-+"},  {statInsigDiff, 3, 3, "<>"},
      {statSigLeft, 7, 8, "+-"},     {statSigRight, 7, 8, "-+"},    {statSigDiff, 7, 7, "<>"},
      {statSigSimilar, 6, 6, "="},   {statSigLeftInsigRight, 6, 6, "="},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(+c.Stat);
    EXPECT_EQ(StatToCellStyleIndex(c.Stat, false), c.Plain);
    EXPECT_EQ(StatToCellStyleIndex(c.Stat, true), c.Orphans);
    EXPECT_EQ(StatToTokenStr(c.Stat), c.Token);
  }
}

TEST(DvFileReport, ModificationsMapToTokensAndToTheSidesCellStyles)
{
  // Left and Right are the styles the same set gets on each side, which the token does not tell
  // apart. With {modInsigRight}, the right cell gets the unimportant orphan style 4 and the left
  // one stays at 6, the style of equal items.
  struct TCase {
    TFileMods Mods;
    const char* Token;
    std::int32_t Left, Right;
  } cases[] = {
      {{}, "", 6, 6},
      {{modNo}, "=", 6, 6},
      {{modSigDiff, modInsigLeft}, "<>", 7, 7},
      {{modInsigDiff}, "<>", 3, 3},
      {{modInsigDiff, modSigLeft}, "<>", 8, 3},  // the side's own important change before an unimportant difference
      {{modSigLeft}, "+-", 8, 6},                // not the right side's change
      {{modInsigRight}, "-+", 6, 4},
      {{modInsigLeft, modSigRight}, "--", 4, 8},
      {{modSigSame}, "=", 6, 6},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Token);
    // One token stands for the whole set, whichever side is drawn. Two-sided differences win over
    // one-sided changes, as {modInsigDiff, modSigLeft} still gives "<>", and changes on both sides
    // without such a difference give "--".
    EXPECT_EQ(ModsToTokenStr(c.Mods), c.Token);
    EXPECT_EQ(ModsToCellStyleIndex(c.Mods, fsLeft), c.Left);
    EXPECT_EQ(ModsToCellStyleIndex(c.Mods, fsRight), c.Right);
  }
}

TEST(DvFileReport, DisplayFiltersAreNamedByFavouriteOrByTheirConditions)
{
  // A set equal to a favourite gets the favourite's name; others get a bracketed list. showSameMod
  // and showConflict add no word to it, so a filter of showSameMod alone reads "[]" and the full
  // set of six lists four names.
  struct TCase {
    TFileShowConditions Filter;
    const char* Name;
  } cases[] = {
      {{showNoMod, showLeftMod, showRightMod, showDiffMod}, "All"},
      {{showLeftMod, showRightMod, showDiffMod}, "Differences"},
      {{showNoMod}, "Same"},
      {{}, "None"},
      {{showSameMod}, "[]"},
      {{showNoMod, showLeftMod}, "[Same, Left Orphans]"},
      {{showRightMod, showDiffMod, showConflict}, "[Right Orphans, Differences]"},
      {{showNoMod, showSameMod, showLeftMod, showRightMod, showDiffMod, showConflict},
       "[Same, Left Orphans, Right Orphans, Differences]"},
  };
  for (const TCase& c : cases) EXPECT_EQ(TFileReportState::DisplayFilterNameOf(c.Filter), c.Name);

  TFileReportTestState state;
  EXPECT_EQ(state.GetDisplayFilterName(nullptr), "All") << "a new state shows everything";
  state.SetDisplayFilter({showNoMod, showLeftMod});
  EXPECT_EQ(state.GetDisplayFilterName(nullptr), "[Same, Left Orphans]");
}

TEST(DvFileReport, TheDisplayFilterDropsTheMetaReportOnlyWhenItChanges)
{
  TFileReportTestOwner owner;
  TFileReportTestState state;
  // The state is given a plain pointer, and owner is declared before state so that it is destroyed
  // after it.
  state.SetReport(&owner);
  // A new state already shows everything, so setting the same conditions again leaves the count at
  // 0; the change to favDiff then brings it to 1.
  state.SetDisplayFilter(FileCompareFavShowConditions[favCompareAll]);
  EXPECT_EQ(owner.Clears, 0);
  state.SetDisplayFilter(FileCompareFavShowConditions[favDiff]);
  EXPECT_EQ(owner.Clears, 1);

  // A mixed report's choice, and a session's filter.
  TMixedReportState mixed;
  // The first element names std::pair so that the type of the list can be deduced; the braced
  // pairs after it convert to that type.
  for (const auto& [choice, fav] : {std::pair{showAll, favCompareAll}, {showSame, favSame}, {showDiff, favDiff}}) {
    mixed.SetDisplayFilter(choice);
    state.AssignMixed(mixed);
    EXPECT_EQ(state.DisplayFilter(), FileCompareFavShowConditions[fav]) << +choice;
  }
  TFileReportTestSession session;
  session.GetState().SetDisplayFilter({showRightMod});
  // The loop left the state at the favDiff conditions, so finding showRightMod alone shows that
  // the session's filter replaces the old one and is not merged into it.
  state.SessionInit(session);
  EXPECT_EQ(state.DisplayFilter(), TFileShowConditions{showRightMod});
}

TEST(DvFileReport, SummaryTextsAreEmptyForAMerge)
{
  TFileReportTestState state;
  EXPECT_EQ(state.SummaryStr(statNo, false), "%d same item(s)");
  EXPECT_EQ(state.SummaryStr(statInsigIgnored, false), "%d ignored unimportant difference item(s)");
  EXPECT_EQ(state.SummaryStr(statSigRight, false), "%d important right orphan item(s)");
  EXPECT_EQ(state.SummaryStr(statIgnored, false), "");
  EXPECT_EQ(state.SummaryStr(statSigSimilar, false), "");
  for (int stat = statNo; stat <= statSigDiff; ++stat)
    EXPECT_EQ(state.SummaryStr(static_cast<TFileStat>(stat), true), "") << stat;
}

TEST(DvFileReport, NumberCellsAreRightAlignedInStyleFiveLinkedToTheirHeader)
{
  TFileReportTestState state;
  TFileLayouter layouter(state);
  // Returns the cell's index in the header row, which AddNumCell takes below as the link to its
  // heading; -1 stands for no heading.
  const std::int32_t header = layouter.AddHeaderCell(caRight, 0.5, false);
  const std::int32_t linked = layouter.AddNumCell(0.5, header);
  const std::int32_t alone = layouter.AddNumCell(0.5, -1);
  TRenderedRow& body = layouter.GetFontRow(fBody);
  EXPECT_EQ(body.GetCells(linked).Align, caRight);
  EXPECT_EQ(body.GetCells(linked).Kind, FileCellNum);
  EXPECT_FALSE(body.GetCells(linked).Stretch);
  // The link is the address of the header cell itself, so that cell must stay where it is in the
  // header row for as long as the body cell uses it.
  EXPECT_EQ(body.GetCells(linked).HeaderCell, &layouter.GetFontRow(fHeader).GetCells(header));
  EXPECT_EQ(body.GetCells(alone).HeaderCell, nullptr);
}

// The embedded style sheet in monochrome: the rules follow from the kind
// (hex reports have no important-row or replaced-text rules, a kind with
// item headings has the heading rule).
TEST(DvFileReport, StyleSheetRulesOfATextAndOfAHexReport)
{
  const std::string table =
      "table.fc { border-top: 1px solid Black; border-left: 1px solid Black; width: 100%; font-family: monospace; "
      "font-size: 10pt; }";
  TFileReportTestState text;
  text.SetStyleKind(skEmbeddedMono);
  TFileLayouter textLayouter(text);
  std::vector<std::string> lines;
  textLayouter.HTMLStylesheetBuild(lines);
  // The vectors are compared in order: the table rule, then the "td" cell rules, then the segment
  // rules, with the names sorted within each group. A style without a colour of its own still gets
  // its empty rule, as TextItemSame does.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       table,
                       "td.TextItemInsigDiff { background-color: #F0F0F0; }",
                       "td.TextItemInsigOrphan { background-color: #F0F0F0; }",
                       "td.TextItemSame { }",
                       "td.TextItemSigDiff { background-color: #E5E5E5; }",
                       "td.TextItemSigOrphan { background-color: #E5E5E5; }",
                       ".TextSegInsigDiff { font-style: italic; }",
                       ".TextSegReplacedDiff { font-style: italic; }",
                       ".TextSegSigDiff { font-weight: bold; }",
                   }));

  TFileReportTestHexState hex;
  hex.SetStyleKind(skEmbeddedMono);
  TFileLayouter hexLayouter(hex);
  lines.clear();
  hexLayouter.HTMLStylesheetBuild(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       table,
                       "td.HexItemHeader { background-color: #E7E7E7; padding-top: 8px; }",
                       "td.HexItemInsigDiff { background-color: #F0F0F0; }",
                       "td.HexItemInsigOrphan { background-color: #F0F0F0; }",
                       "td.HexItemSame { }",
                       ".HexSegInsigDiff { font-style: italic; }",
                       ".HexSegSigDiff { font-weight: bold; }",
                   }));

  // A template's placeholders: black on white for cells, the fonts for
  // segments; a hex report leaves the rules it does not have.
  std::string line = "$TextItemSigDiff$|$TextSegReplacedDiff$|$TextSegSigDiff$";
  // Works on the line in place. A placeholder is the class name between dollar signs and becomes
  // bare declarations without selector or braces. The cell colour here is #FFFFFF, not the #E5E5E5
  // of the embedded sheet above.
  textLayouter.HTMLStylesheetReplace(line);
  EXPECT_EQ(line, "color: #000000; background-color: #FFFFFF; |font-style: italic; |font-weight: bold; ");
  line = "$HexItemSigDiff$|$HexSegReplacedDiff$|$HexItemSame$";
  hexLayouter.HTMLStylesheetReplace(line);
  EXPECT_EQ(line, "$HexItemSigDiff$|$HexSegReplacedDiff$|color: #000000; background-color: #FFFFFF; ");
  EXPECT_EQ(textLayouter.HTMLCellNames(9), "") << "other indexes fall back to the base";
  EXPECT_EQ(textLayouter.HTMLSegNames(4), "");
}

// Colours: the report palette of the file colours (dark or light as the
// user chose for reports, whatever the views use), taken when the state is
// made.
TEST(DvFileReport, ColourStylesComeFromTheReportPaletteOfTheFileColours)
{
  // Declared first and so destroyed last: the scope guard below drops the colours manager and the
  // settings directory before the folder itself goes away.
  TTestFolder settings;
  DvSetSettingsDir(settings.Path());
  ColorsManager = std::make_unique<TColorsManager>();
  ColorsManager->LoadGlobal();
  const bool darkReports = UiDarkReports.load(), darkViews = UiDarkViews.load();
  const auto restore = VtOnScopeExit([&] {
    UiDarkReports = darkReports;
    UiDarkViews = darkViews;
    ColorsManager.reset();
    DvSetSettingsDir({});
  });
  TFileColors& colors = GetFileColors();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    // The two flags are set to opposite values, so a state that read the views' flag would pick
    // the wrong palette and fail. They are set before the state is made, because it takes its
    // colours on construction.
    UiDarkReports = dark;
    UiDarkViews = !dark;
    TFileReportTestState state;
    const TVtColorStyle row = state.ColorStyles(TFileReportState::styleSigDiffRow);
    EXPECT_EQ(row.BkColor, colors.GetBGColor({fcHasSigConflict, fcReport}, -1));
    EXPECT_NE(row.BkColor, colors.GetBGColor({fcHasSigConflict}, -1)) << "not the views' palette";
    EXPECT_EQ(state.ColorStyles(TFileReportState::styleNum).BkColor, colors.GetColorsEx(fiGutterBG, dark));
    TFileLayouter layouter(state);
    EXPECT_EQ(layouter.CellColorStyles(FileCellSigDiff, false), row);
    // The second argument asks for monochrome: cells become black on white and plain, and
    // important segments stand out by bold type instead of colour, matching the "font-weight:
    // bold" rule of the embedded sheet.
    EXPECT_EQ(layouter.CellColorStyles(FileCellSigDiff, true), (TVtColorStyle{clBlack, clWhite, fssPlain}));
    EXPECT_EQ(layouter.SegColorStyles(FileSegSigDiff, true).FontStyle, fssBold);
    EXPECT_EQ(layouter.SegColorStyles(FileSegInsigDiff, false),
              state.ColorStyles(TFileReportState::styleInsigDiffText));
  }
}
