/*
 * Gives file reports their filter, colours and class names. The state copies its colour styles
 * from the user's file colours once, in its constructor, and the layouter answers colour and name
 * lookups from those copies and from small constant tables. The tables are read by position, as
 * the cell or segment index minus the first index of its range, so the constants in the header and
 * the table entries have to move together. The free functions at the end reduce differences,
 * modifications and statistics to those indexes, or to tokens for plain text. Indexes outside the
 * ranges go to the base layouter.
 */
#include "DvFileReport.h"

#include "DvFileSession.h"
#include "DvReport.h"
#include "DvRuntimeVars.h"
#include "DvSessions.h"
#include "VtException.h"
#include "VtFormat.h"
#include "VtStrProcs.h"

namespace {

// SummaryStr hands these texts out unfilled, so the count for the %d comes from whoever asks for
// the format, and a replacement text needs the same single placeholder.
constexpr TVtResourceString SFileReportSameItems{"dvfilereport.ssameitems", "%d same item(s)"};
constexpr TVtResourceString SFileReportInsigIgnoredItems{"dvfilereport.sinsigignoreditems",
                                                         "%d ignored unimportant difference item(s)"};
constexpr TVtResourceString SFileReportInsigLeftItems{"dvfilereport.sinsigleftitems",
                                                      "%d unimportant left orphan item(s)"};
constexpr TVtResourceString SFileReportInsigRightItems{"dvfilereport.sinsigrightitems",
                                                       "%d unimportant right orphan item(s)"};
constexpr TVtResourceString SFileReportInsigDiffItems{"dvfilereport.sinsigdiffitems",
                                                      "%d unimportant difference item(s)"};
constexpr TVtResourceString SFileReportSigLeftItems{"dvfilereport.ssigleftitems", "%d important left orphan item(s)"};
constexpr TVtResourceString SFileReportSigRightItems{"dvfilereport.ssigrightitems",
                                                     "%d important right orphan item(s)"};
constexpr TVtResourceString SFileReportSigDiffItems{"dvfilereport.ssigdiffitems", "%d important difference item(s)"};

// The cell styles 3 to 8 and the segment styles 1 to 3 by their state style.
constexpr TFileReportState::TStyle FileReportCellStyles[] = {
    TFileReportState::styleInsigDiffRow, TFileReportState::styleInsigOrphanRow, TFileReportState::styleNum,
    TFileReportState::styleSameRow,      TFileReportState::styleSigDiffRow,     TFileReportState::styleSigOrphanRow};
// Read with the segment index minus FileSegInsigDiff: segment 2 takes entry 1, styleReplacedText.
constexpr TFileReportState::TStyle FileReportSegStyles[] = {
    TFileReportState::styleInsigDiffText, TFileReportState::styleReplacedText, TFileReportState::styleSigDiffText};

// Starts at cell 2, one index earlier than FileReportCellStyles, because a heading cell has a
// class name but no colour style here. Cell 7 is therefore entry 5 in this table, ItemSigDiff, but
// entry 4 in the other, styleSigDiffRow.
constexpr const char* FileReportCellNames[] = {"ItemHeader", "ItemInsigDiff", "ItemInsigOrphan", "ItemNum",
                                               "ItemSame",   "ItemSigDiff",   "ItemSigOrphan"};
constexpr const char* FileReportSegNames[] = {"SegInsigDiff", "SegReplacedDiff", "SegSigDiff"};

constexpr TVtColorStyle FileReportMonoCell{clBlack, clWhite, fssPlain};

}  // namespace

// ---------------------------------------------------------------------------
// TFileReportState

constinit const TSessionReportStateClassRec TFileReportState::ClassRec{
    VtClassRecInit<TFileReportState>("TFileReportState"), nullptr};

// FBodyFontProp is set before the body runs, since GetFontDefsDefault and ColorStylesInit both
// read it. Virtual calls made here reach this class's versions even while a derived kind is being
// built, so an override there cannot change the font set now.
TFileReportState::TFileReportState(TVtPersistent* AOwner, std::int32_t ABodyFontProp)
    : TVtPersistentOf(AOwner), FBodyFontProp(ABodyFontProp),
      FDisplayFilter(FileCompareFavShowConditions[favCompareAll])
{
  // The base made the plain report's body font; a state that is never
  // loaded (no state file) has this kind's default all the same.
  SetFontDefs(fBody, GetFontDefsDefault(fBody));
  ColorStylesInit();
}

// Fills every entry of FColorStyles. Only the constructor calls it, so a state keeps the colours
// that were current when it was made, and a later change of the file colours shows only in states
// made afterwards.
void TFileReportState::ColorStylesInit()
{
  // Without the colours file (tools, tests) the styles are the monochrome ones.
  if (!ColorsManager) {
    // The fill has to come first: the three text styles then overwrite their own entries, while
    // the row and number styles stay black on white.
    FColorStyles.fill(FileReportMonoCell);
    FColorStyles[styleInsigDiffText] = {clDefault, clDefault, fssItalic};
    FColorStyles[styleReplacedText] = {clDefault, clDefault, fssItalic};
    FColorStyles[styleSigDiffText] = {clDefault, clDefault, fssBold};
    return;
  }
  const TFileColors& colors = GetFileColors();
  // Conditions is a copy, so adding fcReport here does not touch the caller's set, and no lookup
  // below can forget it. The font style is looked up for the body font this state was made with.
  const auto style = [&](TFileColorConditions Conditions) {
    Conditions.Include(fcReport);
    return TVtColorStyle{colors.GetFGColor(Conditions, -1), colors.GetBGColor(Conditions, -1),
                         colors.GetFontStyleEx(Conditions, FBodyFontProp, -1)};
  };
  FColorStyles[styleInsigDiffRow] = style({fcHasInsigConflict});
  // One orphan style serves both sides: the left conditions stand for right orphans too, as
  // ModsToCellStyleIndex answers the same cell for an orphan on either side.
  FColorStyles[styleInsigOrphanRow] = style({fcHasInsigLeft});
  FColorStyles[styleSigDiffRow] = style({fcHasSigConflict});
  FColorStyles[styleSigOrphanRow] = style({fcHasSigLeft});
  FColorStyles[styleInsigDiffText] = style({fcInsigDiff, fcAllowInherit});
  // The gutter lookups take no conditions, so fcReport cannot select their palette. The setting is
  // read once and passed to both, which keeps foreground and background in the same palette even
  // if it changes in between.
  const bool dark = UiDarkReports.load();
  FColorStyles[styleNum] = {colors.GetColorsEx(fiGutterFG, dark), colors.GetColorsEx(fiGutterBG, dark),
                            colors.GetFontDefs(TFileColors::ipItemNumFont).Style};
  FColorStyles[styleReplacedText] = style({fcReplacedDiff, fcAllowInherit});
  FColorStyles[styleSameRow] = style({});
  FColorStyles[styleSigDiffText] = style({fcSigDiff, fcAllowInherit});
}

void TFileReportState::SetDisplayFilter(TFileShowConditions Value) { SetField(FDisplayFilter, Value, ipDisplayFilter); }

std::string TFileReportState::DisplayFilterNameOf(TFileShowConditions Filter)
{
  switch (FileCompareDisplayFilterFav(Filter)) {
    case favCompareAll: return VtLoadResString(SReportShowAll);
    case favDiff: return VtLoadResString(SReportShowDiff);
    case favSame: return VtLoadResString(SReportShowSame);
    case favCompareNone: return VtLoadResString(SFileReportShowNone);
    case favCompareCustom: break;
  }
  std::string names;
  const auto add = [&](TFileShowCondition Condition, const TVtResourceString& Name) {
    if (Filter.Contains(Condition)) VtCommaAdd(names, VtLoadResString(Name));
  };
  // The order of these calls fixes the order of the names, whatever order the conditions were set
  // in: a custom filter of showDiffMod and showLeftMod reads "[Left Orphans, Differences]".
  add(showNoMod, SReportShowSame);
  add(showLeftMod, SFileReportLeftOrphans);
  add(showRightMod, SFileReportRightOrphans);
  add(showDiffMod, SReportShowDiff);
  return "[" + names + "]";
}

bool TFileReportState::HasHeader() const { return false; }

std::string TFileReportState::SummaryStr(TFileStat Stat, bool Merge) const
{
  if (Merge) return {};
  switch (Stat) {
    case statNo: return VtLoadResString(SFileReportSameItems);
    case statInsigIgnored: return VtLoadResString(SFileReportInsigIgnoredItems);
    case statInsigLeft: return VtLoadResString(SFileReportInsigLeftItems);
    case statInsigRight: return VtLoadResString(SFileReportInsigRightItems);
    case statInsigDiff: return VtLoadResString(SFileReportInsigDiffItems);
    case statSigLeft: return VtLoadResString(SFileReportSigLeftItems);
    case statSigRight: return VtLoadResString(SFileReportSigRightItems);
    case statSigDiff: return VtLoadResString(SFileReportSigDiffItems);
    default: return {};
  }
}

std::string TFileReportState::GetDisplayFilterName(const TSession* /*Session*/) const
{
  return DisplayFilterNameOf(FDisplayFilter);
}

TVtFontDef TFileReportState::GetFontDefsDefault(TFontType FontType) const
{
  if (FontType == fBody) return TFileColors::GetFontDefsDefault(FBodyFontProp);
  return TInherited::GetFontDefsDefault(FontType);
}

void TFileReportState::AssignMixed(const TReportState& State)
{
  TInherited::AssignMixed(State);
  // A state that is not a mixed one has no choice to translate, so the inherited copy is all that
  // happens.
  const auto* mixed = dynamic_cast<const TMixedReportState*>(&State);
  if (!mixed) return;
  // The mixed choice knows three values only, so a custom filter cannot arrive this way. There is
  // no default branch: another value would leave the filter as it is.
  switch (mixed->DisplayFilter()) {
    case showAll: SetDisplayFilter(FileCompareFavShowConditions[favCompareAll]); break;
    case showDiff: SetDisplayFilter(FileCompareFavShowConditions[favDiff]); break;
    case showSame: SetDisplayFilter(FileCompareFavShowConditions[favSame]); break;
  }
}

void TFileReportState::SessionInit(TSession& Session)
{
  TInherited::SessionInit(Session);
  // Any other kind of session leaves the filter alone, so the one set by the constructor or by a
  // former call stays in force.
  if (const auto* file = dynamic_cast<const TFileSession*>(&Session)) SetDisplayFilter(file->GetState().DisplayFilter());
}

// ---------------------------------------------------------------------------
// TFileLayouter

TFileLayouter::TFileLayouter(TReportState& AState) : TFileBaseLayouter(AState)
{
  // Checked once with a dynamic cast, because GetState casts statically at every colour and name
  // lookup and relies on the state being of this class.
  if (!dynamic_cast<TFileReportState*>(&AState)) throw EVtAssertionFailed("A file layouter needs a file report state");
}

TFileReportState& TFileLayouter::GetState() const { return static_cast<TFileReportState&>(State()); }

std::int32_t TFileLayouter::AddNumCell(double Width, std::int32_t HeaderIndex)
{
  return AddBodyCell(caRight, Width, FileCellNum, HeaderIndex, false);
}

TVtColorStyle TFileLayouter::CellColorStyles(std::int32_t Kind, bool Mono) const
{
  // The range test guards the table read below. Kind 2, the heading cell, lies just outside it and
  // so takes the base colours, although HTMLCellNames has a name for it.
  if (Mono || Kind < FileCellInsigDiff || Kind > FileCellSigOrphan) return TFileBaseLayouter::CellColorStyles(Kind, Mono);
  return GetState().ColorStyles(FileReportCellStyles[Kind - FileCellInsigDiff]);
}

TVtColorStyle TFileLayouter::SegColorStyles(std::int32_t Kind, bool Mono) const
{
  const bool ours = Kind >= FileSegInsigDiff && Kind <= FileSegSigDiff;
  if (Mono) {
    TVtColorStyle style = TFileBaseLayouter::SegColorStyles(Kind, Mono);
    // Without colours the font style alone has to tell the kinds apart, so it is laid over the
    // base style. Unimportant and replaced text look alike here; only important differences are
    // bold.
    if (ours) style.FontStyle = Kind == FileSegSigDiff ? fssBold : fssItalic;
    return style;
  }
  if (!ours) return TFileBaseLayouter::SegColorStyles(Kind, Mono);
  return GetState().ColorStyles(FileReportSegStyles[Kind - FileSegInsigDiff]);
}

std::string TFileLayouter::HTMLCellNames(std::int32_t Kind) const
{
  if (Kind < FileCellItemHeader || Kind > FileCellSigOrphan) return TFileBaseLayouter::HTMLCellNames(Kind);
  return GetState().ID() + FileReportCellNames[Kind - FileCellItemHeader];
}

std::string TFileLayouter::HTMLSegNames(std::int32_t Kind) const
{
  if (Kind < FileSegInsigDiff || Kind > FileSegSigDiff) return TFileBaseLayouter::HTMLSegNames(Kind);
  return GetState().ID() + FileReportSegNames[Kind - FileSegInsigDiff];
}

void TFileLayouter::HTMLStylesheetBuild(std::vector<std::string>& Lines)
{
  TFileBaseLayouter::HTMLStylesheetBuild(Lines);
  const TFileReportState& state = GetState();
  const TSessionNoun noun = state.SessionClass()->Noun();
  const bool insig = state.HasInsigIgnored(-1);
  Lines.push_back("table." + HTMLTableName() +
                  " { border-top: 1px solid Black; border-left: 1px solid Black; width: 100%; "
                  "font-family: monospace; font-size: 10pt; }");
  if (state.HasHeader()) HTMLCellBuild(FileCellItemHeader, Lines, "", "background-color: #E7E7E7; padding-top: 8px; ");
  // Cells 3 and 4 and segment 1 get rules only when the state has ignored unimportant differences,
  // so the sheet has no rules for styles the report does not use.
  if (insig) {
    HTMLCellBuild(FileCellInsigDiff, Lines, "background-color: #F0F0F0; ", "");
    HTMLCellBuild(FileCellInsigOrphan, Lines, "background-color: #F0F0F0; ", "");
  }
  if (state.HasNums()) HTMLCellBuild(FileCellNum, Lines, "", "");
  HTMLCellBuild(FileCellSame, Lines, "", "");
  // The kind decides the rest: hex reports get no rules for important rows, only for important
  // segments, and the replaced style further down is written for text reports alone.
  if (noun != nounHex) {
    HTMLCellBuild(FileCellSigDiff, Lines, "background-color: #E5E5E5; ", "");
    HTMLCellBuild(FileCellSigOrphan, Lines, "background-color: #E5E5E5; ", "");
  }
  if (insig) HTMLSegBuild(FileSegInsigDiff, Lines, "font-style: italic; ");
  if (noun == nounText) HTMLSegBuild(FileSegReplacedDiff, Lines, "font-style: italic; ");
  HTMLSegBuild(FileSegSigDiff, Lines, "font-weight: bold; ");
}

void TFileLayouter::HTMLStylesheetReplace(std::string& Line)
{
  TFileBaseLayouter::HTMLStylesheetReplace(Line);
  const TFileReportState& state = GetState();
  const TSessionNoun noun = state.SessionClass()->Noun();
  const bool insig = state.HasInsigIgnored(-1);
  if (insig) {
    HTMLCellReplace(FileCellInsigDiff, Line);
    HTMLCellReplace(FileCellInsigOrphan, Line);
  }
  if (state.HasNums()) HTMLCellReplace(FileCellNum, Line);
  HTMLCellReplace(FileCellSame, Line);
  // The same test decides in HTMLStylesheetBuild whether cells 7 and 8 have rules. A change to one
  // of the two tests needs the same change in the other.
  if (noun != nounHex) {
    HTMLCellReplace(FileCellSigDiff, Line);
    HTMLCellReplace(FileCellSigOrphan, Line);
  }
  if (insig) HTMLSegReplace(FileSegInsigDiff, Line);
  if (noun == nounText) HTMLSegReplace(FileSegReplacedDiff, Line);
  HTMLSegReplace(FileSegSigDiff, Line);
}

// ---------------------------------------------------------------------------
// Mapping functions

std::int32_t DiffToSegStyleIndex(TFileDiff Diff)
{
  switch (Diff) {
    case diffInsig: return FileSegInsigDiff;
    case diffReplaced: return FileSegReplacedDiff;
    case diffSig: return FileSegSigDiff;
    // 0 lies outside the segment range 1 to 3, so the layouter passes such a segment on to its
    // base class for colours and name.
    default: return 0;
  }
}

// The order of the tests is the ranking. A row with modSigLeft and modInsigDiff gives 8 when drawn
// for the left side, but 3 for the right: modSigRight is missing there, so the test falls through
// to modInsigDiff.
std::int32_t ModsToCellStyleIndex(TFileMods Mods, TFile2Side Side)
{
  const bool left = Side == fsLeft;
  if (Mods.Contains(modSigDiff)) return FileCellSigDiff;
  if (Mods.Contains(left ? modSigLeft : modSigRight)) return FileCellSigOrphan;
  if (Mods.Contains(modInsigDiff)) return FileCellInsigDiff;
  if (Mods.Contains(left ? modInsigLeft : modInsigRight)) return FileCellInsigOrphan;
  return FileCellSame;
}

std::string ModsToTokenStr(TFileMods Mods)
{
  // An empty set gives no token at all, which differs from "=": that is reached only by a set
  // holding something other than the six modifications tested below. Importance does not show in a
  // token, so modSigLeft with modInsigRight gives "--".
  if (Mods.Empty()) return {};
  if (Mods.Contains(modSigDiff) || Mods.Contains(modInsigDiff)) return "<>";
  const bool left = Mods.Contains(modSigLeft) || Mods.Contains(modInsigLeft);
  const bool right = Mods.Contains(modSigRight) || Mods.Contains(modInsigRight);
  if (left) return right ? "--" : "+-";
  if (right) return "-+";
  return "=";
}

// A statistic carries its side in its value, so no side is passed in, and left and right orphans
// share a result. Without orphan colours statSigRight becomes 7, the same cell as an important
// difference.
std::int32_t StatToCellStyleIndex(TFileStat Stat, bool UseOrphanColors)
{
  switch (Stat) {
    case statInsigLeft:
    case statInsigRight: return UseOrphanColors ? FileCellInsigOrphan : FileCellInsigDiff;
    case statInsigDiff: return FileCellInsigDiff;
    case statSigLeft:
    case statSigRight: return UseOrphanColors ? FileCellSigOrphan : FileCellSigDiff;
    case statSigDiff: return FileCellSigDiff;
    default: return FileCellSame;
  }
}

// A statistic is a single value and cannot stand for changes on both sides, so there is no "--"
// here. Ignored unimportant differences (statInsigIgnored) reach the default and count as "=".
std::string StatToTokenStr(TFileStat Stat)
{
  switch (Stat) {
    case statInsigLeft:
    case statSigLeft: return "+-";
    case statInsigRight:
    case statSigRight: return "-+";
    case statInsigDiff:
    case statSigDiff: return "<>";
    default: return "=";
  }
}
