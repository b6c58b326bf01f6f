// The folder report's script words: the layouts, the columns, the file
// comparisons included, and the display filters of the folder favourites.
#include "DirReport.h"
#include "DirState.h"
#include "DvReportScript.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace {

// The columns are still the initialiser's defaults: the first column word of
// a command replaces them. Scripts run on the main thread, one report at a time.
bool DirReportColsAreDefaults = false;

// Sets the starting point that the words of a command then change through CmdDirReportParseArg.
// The flag has to be raised here for each command, because an earlier command's column words will
// have lowered it.
void CmdDirReportInit(TReportState& State)
{
  auto& state = static_cast<TDirReportState&>(State);
  state.SetCols(TDirCols{colSize, colModified});
  DirReportColsAreDefaults = true;
  state.SetCompound(false);
  using enum TDirShowCondition;
  // A display word replaces this whole set and adds nothing to it.
  state.SetDisplayFilter(TDirShowConditions{showSame, showLeftAdded, showRightAdded, showLeftChanged,
                                            showRightChanged, showConflict});
}

// Answers true when the word was matched and applied, false when it is unknown, in which case the
// state is left as it was. Words are compared exactly, so case matters.
bool CmdDirReportParseArg(TReportState& State, const std::string& Word, TDirScriptReportArgType Type,
                          std::string& /*Warning*/)
{
  auto& state = static_cast<TDirReportState&>(State);
  if (Type == ratLayout) {
    static constexpr std::array<std::pair<std::string_view, TDirLayout>, 4> layouts{
        {{"side-by-side", layoutSideBySide}, {"summary", layoutSummary}, {"xml", layoutXML}, {"raw", layoutRaw}}};
    for (const auto& [name, layout] : layouts)
      if (Word == name) {
        state.SetLayout(layout);
        return true;
      }
    // A layout argument ends here, so a column or display word given in its place is refused.
    return false;
  }
  static constexpr std::array<std::pair<std::string_view, TDirCol>, 9> columns{{{"column-vcs", colVcsStatus},
                                                                                {"column-revision", colVcsVersion},
                                                                                {"column-version", colVersion},
                                                                                {"column-size", colSize},
                                                                                {"column-crc", colCRC},
                                                                                {"column-timestamp", colModified},
                                                                                {"column-attributes", colAttributes},
                                                                                {"column-owner", colUnixOwner},
                                                                                {"column-group", colUnixGroup}}};
  // Works once per command: with the defaults size and modified, "column-crc" empties the set and
  // leaves only colCRC, and a following "column-owner" finds the flag lowered and adds to it.
  const auto clearDefaults = [&state] {
    if (DirReportColsAreDefaults) state.SetCols({});
    DirReportColsAreDefaults = false;
  };
  if (Word == "column-none") {
    clearDefaults();
    // Also drops columns named earlier in the command, which clearDefaults leaves alone once the
    // flag is down: "column-size column-none column-crc" ends with colCRC alone.
    state.SetCols({});
    return true;
  }
  for (const auto& [name, col] : columns)
    if (Word == name) {
      clearDefaults();
      // Read after clearDefaults, otherwise the default columns would be carried back in.
      TDirCols cols = state.Cols();
      cols.Include(col);
      state.SetCols(cols);
      return true;
    }
  if (Word == "include-file-links") {
    state.SetCompound(true);
    return true;
  }
  // In the order of the folder compare favourites.
  static constexpr std::array<std::string_view, 12> displays{
      "display-all",         "display-mismatches",         "display-matches",
      "display-no-orphans",  "display-mismatches-no-orphans", "display-orphans",
      "display-left-newer",  "display-right-newer",        "display-left-newer-orphans",
      "display-right-newer-orphans", "display-left-orphans", "display-right-orphans"};
  // The position is the only link between a word and its filter: "display-matches" at 2 takes
  // DirCompareFavShowConditions[2]. Reordering or inserting in one table needs the same change in
  // the other. With several display words the last one wins.
  for (std::size_t i = 0; i < displays.size(); ++i)
    if (Word == displays[i]) {
      state.SetDisplayFilter(DirCompareFavShowConditions[i]);
      return true;
    }
  return false;
}

const TReportScriptRegistration DirReportScriptRegistration({
    .Kind = "folder",
    .Commands = {"folder-report"},
    .StateClass = &TDirReportState::ClassRec,
    .SessionClass = nullptr,
    .Init = CmdDirReportInit,
    .ParseArg = CmdDirReportParseArg,
});

}  // namespace
