// The version-3 commands converter: the customised items of the 13 version-3
// command sets, copied set by set with the handling of each row of the
// conversion table below. Items that no row names are dropped.
#include "DvUpgrade3.h"

#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

// Named as well, so that the kinds of this file never meet those of another
// converter compiled in the same batch.
namespace DvUpgrade3CommandsImpl {
namespace {

// The command sets of version 3, in the order they are converted; the
// element of a set is "T" + name + "Commands".
enum TCommandKind {
  // Each value does two jobs: it indexes Upgrade3CmdKindNames and it is the bit position of the
  // set in a mask. A kind inserted in the middle shifts both, so the names below must move with
  // it.
  cmdGlobal,
  cmdSession,
  cmdDir,
  cmdDirSync,
  cmdText,
  cmdTextEdit,
  cmdTextMerge,
  cmdData,
  cmdHex,
  cmdMP3,
  cmdPix,
  cmdReg,
  cmdVer,
};
// Positions pair with TCommandKind. UpgradeCommands builds the element name from the entry: cmdDir
// is 2, entry 2 is "DirCompare", and the element is "TDirCompareCommands". The set of cmdGlobal is
// "TDvCommands".
constexpr std::string_view Upgrade3CmdKindNames[] = {
    "Dv",       "Session",   "DirCompare",  "DirSync",    "TextCompare", "TextEdit",  "TextMerge",
    "DataCompare", "HexCompare", "MP3Compare", "PixCompare", "RegCompare", "VerCompare"};
// Taken from the last enumerator: cmdVer is 12, so the count is 13. A kind added behind cmdVer
// must be named here instead, or the loop in UpgradeCommands ends before it.
constexpr int Upgrade3CmdKindCount = cmdVer + 1;
// Catches a missing or surplus name at compile time. Two names in the wrong order still pass, so
// the order has to be checked by eye.
static_assert(std::size(Upgrade3CmdKindNames) == Upgrade3CmdKindCount);

// Sets of command kinds as bit masks.
using TUpgrade3CmdSets = std::uint32_t;

// The mask of a single kind. It also ends the recursion of the template below, because a plain
// function is preferred to a template for one argument.
constexpr TUpgrade3CmdSets Upgrade3CmdSet(TCommandKind Kind)
{
  // The 1 takes the mask type before the shift, so the result is unsigned and 32 bits wide, enough
  // for kind values up to 31. cmdDir is 2 and gives 4.
  return TUpgrade3CmdSets{1} << Kind;
}

// Joins the masks of a list of kinds by peeling off the first and recursing on the rest. (cmdText,
// cmdTextEdit) gives 16 | 32 = 48. At least one kind is required.
template <class... TKinds>
constexpr TUpgrade3CmdSets Upgrade3CmdSet(TCommandKind Kind, TKinds... Kinds)
{
  return Upgrade3CmdSet(Kind) | Upgrade3CmdSet(Kinds...);
}

// Every kind from First to Last.
constexpr TUpgrade3CmdSets Upgrade3CmdRange(TCommandKind First, TCommandKind Last)
{
  // Both ends belong to the range, and First behind Last leaves the mask 0. For cmdData to cmdVer
  // the loop sets bits 7 to 12, which is 8064.
  TUpgrade3CmdSets result = 0;
  for (int k = First; k <= Last; ++k) result |= Upgrade3CmdSet(static_cast<TCommandKind>(k));
  return result;
}

// The column's shorthands: "all others" is every set from cmdDir on,
// "cmdText to cmdVer" every set from cmdText on, "cmdData to cmdVer" the six
// sets from cmdData on.
constexpr TUpgrade3CmdSets Upgrade3CmdAllOthers = Upgrade3CmdRange(cmdDir, cmdVer);
// Bits 4 to 12, or 8176. This takes in cmdTextEdit and cmdTextMerge, so a row meant for the
// comparing views alone has to combine cmdText with Upgrade3CmdDataToVer instead.
constexpr TUpgrade3CmdSets Upgrade3CmdTextToVer = Upgrade3CmdRange(cmdText, cmdVer);
constexpr TUpgrade3CmdSets Upgrade3CmdDataToVer = Upgrade3CmdRange(cmdData, cmdVer);
// cmdHex is left out on purpose of the table: its FavCompareAll and FavSame stand in a row of
// their own with mode 0, while the sets here get mode 2 for them.
constexpr TUpgrade3CmdSets Upgrade3CmdFavSets = Upgrade3CmdSet(cmdDir, cmdText, cmdData, cmdMP3, cmdReg, cmdVer);

// A command's old name and new name (the same unless a rename is given).
struct TUpgrade3CmdName {
  // Implicit, so that a bare string in a Names list becomes an entry whose old and new names
  // agree. The views keep no copy of the text, so the argument must outlive the entry, as a
  // literal does.
  constexpr TUpgrade3CmdName(const char* Same) : Old(Same), New(Same) {}  // NOLINT: the table's plain entries
  // Chosen by an inner brace pair in the table: {"ShowCol", "ColList"} reads the old "ShowCol" and
  // writes "ColList".
  constexpr TUpgrade3CmdName(const char* AOld, const char* ANew) : Old(AOld), New(ANew) {}
  std::string_view Old;
  std::string_view New;
};

// One row of the conversion table: the sets it applies to, the handling of
// its items, whether it passes the set's toggles flag, and its commands.
struct TUpgrade3CmdRow {
  // UpgradeCommands tests this mask against the bit of the set being converted, and a row without
  // that bit is passed over.
  TUpgrade3CmdSets Sets;
  // 0 keeps the fields as they are, 1 copies the second field into the third, 2 sets the third to
  // "True", and 3 keeps the fields but stores the command under the "ListAction" ending. The first
  // three are told apart in Dv3UpgradeCommandText, the last in UpgradeAction2.
  int Mode;
  bool Toggles;
  std::vector<TUpgrade3CmdName> Names;
};

// The conversion table, in the order the rows are applied. A set stops after
// the last row that names it.
const std::vector<TUpgrade3CmdRow>& Upgrade3CmdRows()
{
  // Built once, on the first call, and shared afterwards. One command may need different modes in
  // different sets: FavDiff has mode 1 for cmdDir, 0 for cmdHex and 2 for cmdText. The masks of
  // such rows must not overlap, or the later row would write the same item of a set again.
  static const std::vector<TUpgrade3CmdRow> rows = {
      {Upgrade3CmdSet(cmdGlobal), 0, false,
       {"About", "CheckForUpdates", "CloseTab", "ContextHelp", "EditTextFile", "EnterKey", "Exit", "Export",
        "FileFormatManager", "HelpContents", "Import", "ProgramOptions", "SaveSnapshot", "SessionOpen",
        "SourceControlManager", "Support", "TabNew", "TabNext", "TabPrev", "VisitSite", "WindowNew",
        "WorkspaceManager", "WorkspaceSaveAs"}},
      {Upgrade3CmdSet(cmdGlobal), 3, false, {"SessionNew", "WorkspaceLoad"}},
      {Upgrade3CmdSet(cmdSession), 0, false,
       {"CompareParents", "SessionClear", "SessionEdit", "SessionHome", "SessionLocked", "SessionSave",
        "SessionSaveAs", "SessionsCombo"}},
      {Upgrade3CmdAllOthers, 3, false, {"Explorer", "OpenWith"}},
      {Upgrade3CmdAllOthers, 0, false, {"Open", "SelectAll"}},
      {Upgrade3CmdAllOthers & ~Upgrade3CmdSet(cmdTextEdit), 0, false,
       {"ExistsNext", "ExistsPrev", "Info", "InsigIgnored", "Rules", "Swap", {"TextEdit", "OpenTextEdit"}}},
      {Upgrade3CmdFavSets, 2, false, {"FavCompareAll", "FavSame"}},
      {Upgrade3CmdFavSets, 1, false, {"FavCompareNone"}},
      {Upgrade3CmdFavSets, 2, true, {"TogDiff", "TogLeftOrphan", "TogRightOrphan", "TogSame"}},
      {Upgrade3CmdAllOthers & ~Upgrade3CmdSet(cmdDirSync, cmdTextEdit, cmdTextMerge), 0, false, {"Report"}},
      {Upgrade3CmdSet(cmdDir, cmdDirSync), 0, false,
       {"AssocApp", "Collapse", "CollapseAll", "CollapseSubfolders", "CopyFilenames", "Exclude", "Expand",
        "ExpandAll", "ExpandSubfolders", "FindFilename", "FindFilenameNext", "FindFilenamePrev", "FullRefresh",
        "Legend", "Refresh", "RefreshSelection", "SelectInvert", "SetAsBaseFolders", "SetAsOtherBaseFolder",
        "ShowLog", "SuppressFilters", {"ShowCol", "ColList"}}},
      {Upgrade3CmdSet(cmdDir), 0, false,
       {"Align",           "AlignWith",        "Attributes",       "BrowseLeft",        "BrowseRight",
        "Compare",         "CompareTo",        "Copy",             "CopyLeft",          "CopyRight",
        "CopySide",        "CopyTo",           "Delete",           "DiffNext",          "DiffPrev",
        "DirCompareFilesOnly", "DirCompareStructure", "DirFlatten", "DirShowAll",       "FileReport",
        "Ignored",         "MirrorLeft",       "MirrorRight",      "Move",              "MoveLeft",
        "MoveRight",       "MoveSide",         "MoveTo",           "NewFolder",         "PermanentDelete",
        "QuickCompare",    "Rename",           "SelectAllFiles",   "SelectNewerBoth",   "SelectNewerLeft",
        "SelectNewerRight", "SelectOrphanBoth", "SelectOrphanLeft", "SelectOrphanRight", "SpecsBack",
        "SpecsForward",    "Stop",             "SyncBaseView",     "Touch",             "UpdateBoth",
        "UpdateLeft",      "UpdateRight",      "UpOneLevelLeft",   "UpOneLevelRight",   "VcsAdd",
        "VcsCheckIn",      "VcsCheckOut",      "VcsDiff",          "VcsGet",            "VcsGetLatest",
        "VcsHistory",      "VcsProperties",    "VcsRemove",        "VcsRunApp",         "VcsUndoCheckOut"}},
      {Upgrade3CmdSet(cmdDir), 3, false,
       {"Browse", "SelectNewer", "SelectOrphan", "SourceControl", "Sync", "UpOneLevel"}},
      {Upgrade3CmdSet(cmdDir), 1, false,
       {"FavDiff", "FavDiffNoOrphan", "FavLeftNewer", "FavLeftNewerOrphan", "FavLeftOrphan", "FavNoOrphan",
        "FavOrphan", "FavRightNewer", "FavRightNewerOrphan", "FavRightOrphan"}},
      {Upgrade3CmdSet(cmdDir), 0, false,
       {{"Filters", "NameFilter"}, {"FiltersEdit", "NameFilterEdit"}, {"UpOneLevelBoth", "UpOneLevelAll"}}},
      {Upgrade3CmdSet(cmdDir), 2, true, {"TogLeftNewer", "TogRightNewer"}},
      {Upgrade3CmdSet(cmdDirSync), 0, false, {"CompareBaseView", "ConflictNext", "ConflictPrev", "Run"}},
      {Upgrade3CmdTextToVer, 0, false,
       {"Copy", "DisplayFont", "Find", "FindNext", "FindPrev", "GoTo", "OpenLocal", "ShowItemNum", "ShowSpecInfo",
        "ShowWS"}},
      {Upgrade3CmdSet(cmdText, cmdTextEdit, cmdTextMerge), 0, false,
       {"BookmarkClear",    "BookmarkGoTo0",    "BookmarkGoTo1",    "BookmarkGoTo2",    "BookmarkGoTo3",
        "BookmarkGoTo4",    "BookmarkGoTo5",    "BookmarkGoTo6",    "BookmarkGoTo7",    "BookmarkGoTo8",
        "BookmarkGoTo9",    "BookmarkToggle0",  "BookmarkToggle1",  "BookmarkToggle2",  "BookmarkToggle3",
        "BookmarkToggle4",  "BookmarkToggle5",  "BookmarkToggle6",  "BookmarkToggle7",  "BookmarkToggle8",
        "BookmarkToggle9",  "DecreaseIndent",   "DeleteItem",       "DeleteItemBegin",  "DeleteItemEnd",
        "DeleteWord",       "DeleteWordBegin",  "DeleteWordEnd",    "IncreaseIndent",   "InsertItemAfter",
        "InsertItemBefore", "Overwriting",      "Replace",          "ShowSyntaxHighlighting", "WebBrowser"}},
      {Upgrade3CmdSet(cmdText, cmdTextEdit, cmdTextMerge), 3, false, {"BookmarkGoTo", "BookmarkToggle"}},
      {Upgrade3CmdSet(cmdText, cmdTextEdit), 0, false,
       {"CheckIn", "CheckOut", "LeadSpaceToTab", "TabToSpace", "ToMac", "ToUnix", "ToWindows", "TrimTrailWS",
        "UndoCheckOut"}},
      {Upgrade3CmdSet(cmdText, cmdTextEdit), 3, false, {"Convert", "EndingStyle"}},
      {Upgrade3CmdSet(cmdText, cmdTextEdit, cmdTextMerge, cmdData), 0, false,
       {"Cut", "Delete", "EditNext", "EditPrev", "Paste", "Redo", "Save", "SaveAs", "SaveAsLocal", "Undo"}},
      {Upgrade3CmdSet(cmdTextEdit), 0, false, {"FindInFiles"}},
      {Upgrade3CmdSet(cmdText, cmdTextMerge) | Upgrade3CmdDataToVer, 0, false,
       {"FileFormat", "GoLeft", "GoNext", "GoPrev", "GoRight", "OpenClipboard", "Recompare", "Reload",
        "ShowThumbnail"}},
      {Upgrade3CmdSet(cmdText, cmdTextMerge), 0, false,
       {"AlignWith", "CompareToClipboard", "DiffNext", "DiffPrev", "DiffSectionNext", "DiffSectionPrev", "FullEdit",
        "Ignored", "Isolate", "SelectSection", "ShowContext", "ShowHexDetails", "ShowRuler", "ShowTextDetails",
        "Zoom"}},
      {(Upgrade3CmdSet(cmdText, cmdTextMerge) | Upgrade3CmdDataToVer) & ~Upgrade3CmdSet(cmdPix), 0, false,
       {"OverUnder", "SideBySide"}},
      {Upgrade3CmdSet(cmdTextMerge), 0, false,
       {"CompareCenterToOutput", "CompareLeftToOutput", "CompareRightToOutput", "Conflict", "ConflictSectionNext",
        "ConflictSectionOffNext", "ConflictSectionPrev", "FavorLeft", "FavorRight", "GoInput", "GoOutput",
        "OutputWindow", "SameModIgnored", "ShowCenter", "TakeCenter", "TakeItemCenter", "TakeItemLeft",
        "TakeItemRight", "TakeLeft", "TakeLeftRight", "TakenLeftNext", "TakenLeftPrev", "TakenRightNext",
        "TakenRightPrev", "TakeRight", "TakeRightLeft"}},
      {Upgrade3CmdSet(cmdTextMerge), 3, false, {"CompareToOutput"}},
      {Upgrade3CmdSet(cmdTextMerge), 1, false,
       {"FavChanged", "FavConflict", "FavLeft", "FavMergeable", "FavMergeNone", "FavRight"}},
      {Upgrade3CmdSet(cmdTextMerge), 2, false, {"FavMergeAll", "FavUnchanged"}},
      {Upgrade3CmdSet(cmdTextMerge), 2, true,
       {"TogConflict", "TogDiffMod", "TogLeftMod", "TogNoMod", "TogRightMod", "TogSameMod"}},
      {Upgrade3CmdSet(cmdText) | Upgrade3CmdDataToVer, 3, false, {"CompareUsingView"}},
      {Upgrade3CmdSet(cmdText) | Upgrade3CmdDataToVer, 0, false,
       {"CopyFileLeft", "CopyFileRight", "DiffFileNext", "DiffFilePrev", "DiffItemNext", "DiffItemPrev",
        "ShowDetails"}},
      {Upgrade3CmdSet(cmdText, cmdData, cmdReg), 0, false, {"CopyLeft", "CopyRight", "CopySide"}},
      {(Upgrade3CmdSet(cmdText) | Upgrade3CmdDataToVer) & ~Upgrade3CmdSet(cmdHex), 2, false, {"FavDiff"}},
      {Upgrade3CmdSet(cmdText), 0, false,
       {"CopyItemLeft", "CopyItemRight", "CopyItemSide", "DiffReplacedNext", "DiffReplacedPrev", "MergeView",
        "Replacement", "ShowAlignDetails", "ZoomLeft", "ZoomRight"}},
      {Upgrade3CmdSet(cmdData), 0, false, {"Edit", "Insert", "ResizeColsToFit", "ShowCols"}},
      {Upgrade3CmdSet(cmdHex), 3, false, {"BigEndian", "LittleEndian"}},
      {Upgrade3CmdSet(cmdHex), 0, false, {"FavCompareAll", "FavDiff", "FavSame", "ItemNum"}},
      {Upgrade3CmdSet(cmdMP3), 0, false, {"IsSig", "Play2", "Play"}},
      {Upgrade3CmdSet(cmdPix), 0, false,
       {{"Stretch", "AutoScale"},
        {"DiffPictureBlend", "DiffBlend"},
        {"DiffPictureRange", "DiffRange"},
        {"DiffPictureTolerance", "DiffTolerance"},
        {"ZoomAuto", "ZoomFit"}}},
      {Upgrade3CmdSet(cmdPix), 0, false,
       {"FlipHorz", "FlipVert", "OffsetReset", "RotateLeft", "RotateRight", "ZoomIn", "ZoomOut"}},
      {Upgrade3CmdSet(cmdPix), 3, false, {"Zoom"}},
      {Upgrade3CmdSet(cmdReg), 0, false,
       {"CollapseAll", "CopyKeyName", "Delete", "ExpandAll", "ExportAll", "ExportKey", "Modify", "NewKey", "NewVal",
        "OpenReg", "Redo", "Rename", "SetAsBases", "SetAsOtherBase", "SetBothAsBases", "ShowHexDetails",
        "ShowTextDetails", "Undo", "UpOneLevelBoth", "UpOneLevelLeft", "UpOneLevelRight"}},
      {Upgrade3CmdSet(cmdReg), 3, false, {"UpOneLevel"}},
      {Upgrade3CmdSet(cmdVer), 0, false, {"IsSig"}},
  };
  return rows;
}

// Copies one row's commands, old names to new names.
void Upgrade3CmdApplyRow(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, const TUpgrade3CmdRow& Row, bool* Toggles)
{
  // The row is split into two lists because UpgradeAction2 pairs old and new names by index. Both
  // grow in the same loop, so they have the same length and no pair is cut off.
  std::vector<std::string_view> oldNames;
  std::vector<std::string_view> newNames;
  oldNames.reserve(Row.Names.size());
  newNames.reserve(Row.Names.size());
  for (const TUpgrade3CmdName& name : Row.Names) {
    oldNames.push_back(name.Old);
    newNames.push_back(name.New);
  }
  // A row that does not pass the flag hands over null, so its commands cannot switch the set to
  // toggles mode even when their second field is true.
  UpgradeAction2(Src, Dst, oldNames, newNames, Row.Mode, Row.Toggles ? Toggles : nullptr);
}

}  // namespace
}  // namespace DvUpgrade3CommandsImpl

// Rewrites the four fields of one stored command. With mode 1 the fields a, True, False, None
// become a, True, True and an empty last field; with mode 0 the third stays False. InMenu may be
// null; otherwise it receives the second field as a boolean.
std::string Dv3UpgradeCommandText(std::string_view Text, int Mode, bool* InMenu)
{
  std::vector<std::string> fields = VtStrToFields(Text, 4);
  // Guarantees that the indices 1 to 3 below exist. A shorter text, even an empty one, is filled
  // up with empty fields.
  fields.resize(4);
  if (Mode == 1) fields[2] = fields[1];
  else if (Mode == 2) fields[2] = "True";
  // The second field is not touched by the modes above, so the result reflects the stored text
  // whatever the mode. The default for an unreadable value is false.
  if (InMenu) *InMenu = VtStrToBoolDef(fields[1], false);
  // The word "None" in the last field is replaced by an empty field; other texts there pass
  // unchanged.
  if (fields[3] == "None") fields[3].clear();
  return VtFieldsToStr(fields);
}

// Both filers must already stand inside the "Items" group of the set. Names are matched by index,
// and Toggles may be null when the caller has no use for the flag.
void UpgradeAction2(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, TDv3Names OldNames, TDv3Names NewNames, int Mode,
                    bool* Toggles)
{
  // The ending differs on the destination side alone; the source is looked up with "Action" in
  // every mode. With mode 3 "SessionNewAction" is written as "SessionNewListAction".
  const std::string_view suffix = Mode == 3 ? "ListAction" : "Action";
  // The shorter list sets the number of pairs, so a surplus name in the other one is ignored.
  for (std::size_t i = 0; i < OldNames.size() && i < NewNames.size(); ++i) {
    // Items without a customised entry are skipped, so nothing is written for them. A successful
    // Find also makes the item current, and the read with an empty name below depends on that.
    if (!Src.Find(std::string(OldNames[i]) + "Action")) continue;
    bool inMenu = false;
    const std::string text = Dv3UpgradeCommandText(Src.ReadStr({}, {}), Mode, &inMenu);
    // The flag is raised but not cleared here, so one command in the menu is enough for the whole
    // set, however many rows follow. The caller starts it at false.
    if (Toggles && inMenu) *Toggles = true;
    Dst.WriteStr(std::string(NewNames[i]) + std::string(suffix), text, {});
  }
}

// The form without renames: one list serves as old and new names. Mode 3 still changes the ending
// of the destination name.
void UpgradeAction(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, TDv3Names Names, int Mode, bool* Toggles)
{
  UpgradeAction2(Src, Dst, Names, Names, Mode, Toggles);
}

void UpgradeCommands(TVtSettingsFiler& Src, TVtSettingsFiler& Dst)
{
  using namespace DvUpgrade3CommandsImpl;
  for (int k = cmdGlobal; k < Upgrade3CmdKindCount; ++k) {
    const std::string setName = "T" + std::string(Upgrade3CmdKindNames[k]) + "Commands";
    // Declared inside the loop so that the toggles of one set do not leak into the next.
    bool toggles = false;
    // Both filers walk the same two levels, the set element and then "Items". The four Down calls
    // are matched by the four Up calls below, which brings both back to the starting level for the
    // next set.
    Dst.Find(setName);
    Dst.Down();
    Src.Find(setName);
    Src.Down();
    Dst.Find("Items");
    Dst.Down();
    Src.Find("Items");
    Src.Down();
    // Rows run in table order, and a row may serve several sets, so the table is scanned in full
    // for each set.
    for (const TUpgrade3CmdRow& row : Upgrade3CmdRows())
      if (row.Sets & Upgrade3CmdSet(static_cast<TCommandKind>(k))) Upgrade3CmdApplyRow(Src, Dst, row, &toggles);
    Src.Up();
    Dst.Up();
    // Written after leaving "Items" and before leaving the set, which places the key in the set
    // element itself beside "Items". It appears when a row such as the one of TogDiff met a
    // command whose second field was true.
    if (toggles) Dst.WriteStr("DisplayFilterMode", "modeToggles", {});
    Src.Up();
    Dst.Up();
  }
}
