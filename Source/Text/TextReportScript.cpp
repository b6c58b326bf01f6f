// The text report's script words: the layouts, the display filters, the
// strike-out sides and the patch styles.
#include "DvFileSessionHelpers.h"
#include "DvReportScript.h"
#include "DvSessions.h"
#include "TextReport.h"
#include "VtStrProcs.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

// CmdTextReportParseArg passes this back through Warning when it meets stats-descriptive; the word
// still counts as accepted.
inline constexpr TVtResourceString STextReportStatsDescriptive{
    "textreport.sstatsdescriptive", "STATS-DESCRIPTIVE report is unavailable.  Switching to SUMMARY report."};

namespace {

// The flags have to start false here, because CmdTextReportParseArg has words that turn them on
// but none that turn them off. The layout is left as it was.
void CmdTextReportInit(TReportState& State)
{
  // The cast is unchecked; it holds because the registration below names TTextReportState as the
  // state class.
  auto& state = static_cast<TTextReportState&>(State);
  state.SetDisplayFilter(FileCompareFavShowConditions[0]);
  state.SetBools(TReportState::ipIncludeNums, false);
  state.SetBools(TReportState::ipInsigIgnored, false);
  state.SetLeftIsSrc(false);
  state.SetRightIsSrc(false);
  state.SetPatchKind(patchNormal);
}

// Each word acts on the state at once, so among words for the same setting the last one wins:
// patch-context followed by patch-unified leaves patchUnified. A false result means the word is
// unknown and the state is unchanged.
bool CmdTextReportParseArg(TReportState& State, const std::string& Word, TDirScriptReportArgType Type,
                           std::string& Warning)
{
  auto& state = static_cast<TTextReportState&>(State);
  if (Type == ratLayout) {
    static constexpr std::array<std::pair<std::string_view, std::int32_t>, 8> layouts{
        {{"side-by-side", layoutSideBySide},
         {"summary", layoutSummary},
         {"interleaved", layoutInterleaved},
         {"patch", layoutPatch},
         {"statistics", layoutStats},
         {"xml", layoutXML},
         {"composite", layoutInterleaved},
         {"over-under", layoutInterleaved}}};
    for (const auto& [name, layout] : layouts)
      if (Word == name) {
        state.SetLayout(layout);
        // Three names share layoutInterleaved; composite differs from the other two by also
        // striking out the left side.
        if (Word == "composite") state.SetLeftIsSrc(true);
        return true;
      }
    return false;
  }
  // In the order of the file compare favourites: all, mismatches, matches.
  static constexpr std::array<std::string_view, 3> displays{"display-all", "display-mismatches", "display-matches"};
  for (std::size_t i = 0; i < displays.size(); ++i)
    if (Word == displays[i]) {
      // The position in displays picks the condition: display-mismatches is i = 1 and takes entry
      // 1, so reordering one array alone would select the wrong filter.
      state.SetDisplayFilter(FileCompareFavShowConditions[i]);
      // Undoes an earlier display-context, which uses the same condition 1 as display-mismatches
      // and differs by this flag.
      state.SetShowContext(false);
      return true;
    }
  static constexpr std::array<std::pair<std::string_view, TFilePatchKind>, 3> patches{
      {{"patch-normal", patchNormal}, {"patch-context", patchContext}, {"patch-unified", patchUnified}}};
  for (const auto& [name, kind] : patches)
    if (Word == name) {
      state.SetPatchKind(kind);
      return true;
    }
  if (Word == "display-context") {
    state.SetDisplayFilter(FileCompareFavShowConditions[1]);
    state.SetShowContext(true);
  } else if (Word == "line-numbers") {
    state.SetBools(TReportState::ipIncludeNums, true);
  } else if (Word == "ignore-unimportant") {
    state.SetBools(TReportState::ipInsigIgnored, true);
  } else if (Word == "strikeout-left-diffs" || Word == "strikeout-left-orphans") {
    state.SetLeftIsSrc(true);
  } else if (Word == "strikeout-right-diffs" || Word == "strikeout-right-orphans") {
    state.SetRightIsSrc(true);
  } else if (Word == "stats-descriptive") {
    Warning = VtLoadResString(STextReportStatsDescriptive);
    // Overrides whatever layout an earlier layout word chose.
    state.SetLayout(layoutSummary);
  } else if (Word != "stats-tabular") {
    // The word stats-tabular does not enter this branch: it is accepted and changes nothing.
    return false;
  }
  return true;
}

const TReportScriptRegistration TextReportScriptRegistration({
    .Kind = "text",
    .Commands = {"text-report"},
    .StateClass = &TTextReportState::ClassRec,
    .SessionClass = &TextCompareSessionClass,
    .Init = CmdTextReportInit,
    .ParseArg = CmdTextReportParseArg,
});

}  // namespace
