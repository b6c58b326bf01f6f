// File reports: the report state and the layouter base that the reports of
// every file comparison kind (text, hex, table, picture, media) derive from,
// and the mapping of difference values to style indexes and to the short
// tokens that mark a row's kind in plain-text reports.
//
// Style indexes of file reports; the HTML class of each is the state's ID
// followed by its name ("Text" + "ItemSigDiff" = "TextItemSigDiff"):
//   cells     2 ItemHeader, 3 ItemInsigDiff, 4 ItemInsigOrphan, 5 ItemNum,
//             6 ItemSame, 7 ItemSigDiff, 8 ItemSigOrphan
//   segments  1 SegInsigDiff, 2 SegReplacedDiff, 3 SegSigDiff
// Other indexes fall back to the base layouter (no class, the base colours).
//
// The colour styles are taken from the user's file colours (GetFileColors,
// with fcReport: UiDarkReports picks the palette) when the state is made, on
// the main thread; the layouters read the copies on the report's worker.
#pragma once

#include "DvColors.h"
#include "DvFileSessionHelpers.h"
#include "DvReportLayouter.h"
#include "DvReportStates.h"
#include "VtGraphics.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TSession;

inline constexpr std::int32_t FileCellItemHeader = 2;
inline constexpr std::int32_t FileCellInsigDiff = 3;
inline constexpr std::int32_t FileCellInsigOrphan = 4;
inline constexpr std::int32_t FileCellNum = 5;
inline constexpr std::int32_t FileCellSame = 6;
inline constexpr std::int32_t FileCellSigDiff = 7;
inline constexpr std::int32_t FileCellSigOrphan = 8;

inline constexpr std::int32_t FileSegInsigDiff = 1;
inline constexpr std::int32_t FileSegReplacedDiff = 2;
inline constexpr std::int32_t FileSegSigDiff = 3;

inline constexpr TVtResourceString SFileReportShowNone{"dvfilereport.sshownone", "None"};
inline constexpr TVtResourceString SFileReportLeftOrphans{"dvfilereport.sleftorphans", "Left Orphans"};
inline constexpr TVtResourceString SFileReportRightOrphans{"dvfilereport.srightorphans", "Right Orphans"};

// ---------------------------------------------------------------------------
// TFileReportState

// The report options of a file comparison: the display filter (not stored:
// All when made, the session's filter when bound to a session) and the
// colour styles of the rows and texts.
class TFileReportState : public TVtPersistentOf<TFileReportState, TSessionReportState> {
public:
  static const TSessionReportStateClassRec ClassRec;
  // BodyFontProp: the file colours' font of the report body (a TFileColors
  // font index: ipListFont here, ipEditorFont for text and tables, ipHexFont
  // for hex). It is an argument, not a virtual answer, because the styles
  // are made in this constructor.
  explicit TFileReportState(TVtPersistent* AOwner = nullptr, std::int32_t ABodyFontProp = TFileColors::ipListFont);

  // The colour styles, in the order of the file colours they come from.
  enum TStyle : std::uint8_t {
    styleInsigDiffRow,   // cell 3: fcHasInsigConflict
    styleInsigOrphanRow, // cell 4: fcHasInsigLeft
    styleSigDiffRow,     // cell 7: fcHasSigConflict
    styleSigOrphanRow,   // cell 8: fcHasSigLeft
    styleInsigDiffText,  // segment 1: fcInsigDiff, fcAllowInherit
    styleNum,            // cell 5: the gutter colours and the gutter font's style
    styleReplacedText,   // segment 2: fcReplacedDiff, fcAllowInherit
    styleSameRow,        // cell 6: no condition
    styleSigDiffText,    // segment 3: fcSigDiff, fcAllowInherit
  };
  static constexpr int StyleCount = styleSigDiffText + 1;
  const TVtColorStyle& ColorStyles(TStyle Style) const { return FColorStyles[Style]; }

  TFileShowConditions DisplayFilter() const { return FDisplayFilter; }
  // Nothing when unchanged; otherwise between the change notices of
  // ipDisplayFilter, which drop the built meta report.
  void SetDisplayFilter(TFileShowConditions Value);
  // The name of a display filter: "All", "Differences", "Same" or "None"
  // for the named filters, else the names of its conditions joined with
  // ", " in brackets ("[Same, Left Orphans]"; showSameMod and showConflict
  // have none, so a filter of showSameMod alone is "[]"). The report
  // dialog names its custom filter with this.
  static std::string DisplayFilterNameOf(TFileShowConditions Filter);

  // The file colours' font index of the body font.
  std::int32_t GetBodyFontProp() const { return FBodyFontProp; }
  // Whether items have heading rows (cell 2); false here.
  virtual bool HasHeader() const;
  // The kind word of the HTML class names ("Text", "Hex", "Table", "Pix", "Media").
  virtual std::string ID() const = 0;
  // The summary format of a statistic, with one "%d": "%d same item(s)"
  // and the like; empty for a merge and for statistics without a text.
  virtual std::string SummaryStr(TFileStat Stat, bool Merge) const;

  // DisplayFilterNameOf(DisplayFilter).
  std::string GetDisplayFilterName(const TSession* Session) const override;
  // The body font: the file colours' default font of GetBodyFontProp; the
  // header and footer as inherited.
  TVtFontDef GetFontDefsDefault(TFontType FontType) const override;
  // The inherited copy; then the display filter of the mixed state's
  // choice (All, Differences or Same).
  void AssignMixed(const TReportState& State) override;
  // The inherited step; then the display filter of the file session's state.
  void SessionInit(TSession& Session) override;

private:
  void ColorStylesInit();

  std::int32_t FBodyFontProp;
  TFileShowConditions FDisplayFilter;
  std::array<TVtColorStyle, StyleCount> FColorStyles{};
};

// ---------------------------------------------------------------------------
// TFileLayouter

// The layouter base of file reports: their cell and segment colours, HTML
// class names and embedded style sheet. Its state is a TFileReportState.
class TFileLayouter : public TFileBaseLayouter {
public:
  explicit TFileLayouter(TReportState& AState);

  TFileReportState& GetState() const;

  // A right-aligned, non-wrapping body cell of Width inches in cell style 5,
  // linked to header cell HeaderIndex (none when negative); answers its index.
  std::int32_t AddNumCell(double Width, std::int32_t HeaderIndex);

  // Monochrome, or an index outside 3 to 8: the base style; else the
  // state's style of the cell.
  TVtColorStyle CellColorStyles(std::int32_t Kind, bool Mono) const override;
  std::string HTMLCellNames(std::int32_t Kind) const override;
  std::string HTMLSegNames(std::int32_t Kind) const override;
  // The table rule, then the rules of the styles the state's kind uses.
  void HTMLStylesheetBuild(std::vector<std::string>& Lines) override;
  // Replaces the "$class$" placeholders of the same styles.
  void HTMLStylesheetReplace(std::string& Line) override;
  // Monochrome: the base style, italic for 1 and 2, bold for 3; else the
  // state's style of segments 1 to 3.
  TVtColorStyle SegColorStyles(std::int32_t Kind, bool Mono) const override;
};

// ---------------------------------------------------------------------------
// Mapping functions

// diffInsig 1, diffReplaced 2, diffSig 3, else 0.
std::int32_t DiffToSegStyleIndex(TFileDiff Diff);
// The cell style of a row's modifications drawn for Side (fsLeft or
// fsRight): modSigDiff 7; the side's own important change 8; modInsigDiff
// 3; the side's own unimportant change 4; else 6.
std::int32_t ModsToCellStyleIndex(TFileMods Mods, TFile2Side Side);
// "" for no modification; "<>" for a difference; "--" for changes on both
// sides, "+-" left only, "-+" right only; else "=".
std::string ModsToTokenStr(TFileMods Mods);
// Orphans 4 or 8 with UseOrphanColors, else 3 or 7; differences 3 or 7;
// everything else 6.
std::int32_t StatToCellStyleIndex(TFileStat Stat, bool UseOrphanColors);
// "+-" left orphans, "-+" right orphans, "<>" differences, else "=".
std::string StatToTokenStr(TFileStat Stat);
