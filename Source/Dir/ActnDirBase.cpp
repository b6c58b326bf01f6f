/*
 * Builds the command set the folder views share from two constants, a table of commands and a text
 * tree that places them in menus, the toolbar and a popup. One level object joins the two, is
 * registered during program start and is added to a module by its constructor. ValidateList then
 * trims the set to the module's session class, adds a command for each registered session kind
 * that can open rows, and sets a few starting states. The kinds table ties the ids used in the
 * tree to session class variables, and OpenSessionAdd and DirOpenInViewKinds both read it.
 */
#include "ActnDirBase.h"

#include "ActnImages.h"
#include "DirSession.h"
#include "DvActions.h"
#include "VtFormat.h"

#include <array>
#include <string_view>

namespace {

constexpr TImageIndex imgSelectAll = 122;
// Rows of the table take their image from these constants or from ActnImg; a row that names none,
// such as BrowseLeftAction, keeps the field's default.
constexpr TImageIndex imgStopRed = 40;
constexpr TImageIndex imgExpandAll = 120;
constexpr TImageIndex imgCollapseAll = 121;
constexpr TImageIndex imgFullRefresh = 125;
constexpr TImageIndex imgSuppressFilters = 160;

// Rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
constexpr TDvActionDef DirBaseActions[] = {
    // Session
    {.Name = "BrowseListAction", .Category = "Session", .Caption = "B&rowse for Folder",
     .ShortHint = "Browse for Folder", .LongHint = "Browses for an existing folder on picked side.",
     .Image = ActnImg::imgBrowse, .Flags = dafNoHandler},
    {.Name = "BrowseLeftAction", .Category = "Session", .Caption = "&Left Side",
     .ShortHint = "Browse for Folder on Left Side", .LongHint = "Browses for an existing folder on left side."},
    {.Name = "BrowseCenterAction", .Category = "Session", .Caption = "&Center Side",
     .ShortHint = "Browse for Folder on Center Side", .LongHint = "Browses for an existing folder on center side."},
    {.Name = "BrowseRightAction", .Category = "Session", .Caption = "&Right Side",
     .ShortHint = "Browse for Folder on Right Side", .LongHint = "Browses for an existing folder on right side."},
    {.Name = "BrowseOutputAction", .Category = "Session", .Caption = "&Output Side",
     .ShortHint = "Browse for Folder on Output Side", .LongHint = "Browses for an existing folder on output side."},
    {.Name = "StopAction", .Category = "Session", .ShortHint = "Stop Loading", .LongHint = "Terminates comparison.",
     .Image = imgStopRed, .ShortCaption = "Stop"},
    // Actions
    {.Name = "ExpandAction", .Category = "Actions", .Caption = "Open Folder", .ShortHint = "Open Folder",
     .LongHint = "Opens selected folder."},
    {.Name = "CollapseAction", .Category = "Actions", .Caption = "Close Folder", .ShortHint = "Close Folder",
     .LongHint = "Closes selected folder."},
    {.Name = "ExpandSubfoldersAction", .Category = "Actions", .Caption = "Open Subfolders",
     .ShortHint = "Open Subfolders", .LongHint = "Opens selected folders and all their subfolders."},
    {.Name = "CollapseSubfoldersAction", .Category = "Actions", .Caption = "Close Subfolders",
     .ShortHint = "Close Subfolders", .LongHint = "Closes selected folders and their subfolders."},
    {.Name = "SetAsBaseFoldersAction", .Category = "Actions", .ShortHint = "Set as Base Folders",
     .LongHint = "Sets selected folders as base folders."},
    {.Name = "SetAsOtherBaseFolderAction", .Category = "Actions", .Caption = "Set as Base on Ot&her Side",
     .ShortHint = "Set as Base on Other Side", .LongHint = "Sets selected folder as base folder on other side."},
    {.Name = "OpenAction", .Category = "Actions", .ShortHint = "Open", .LongHint = "Opens selected items in new view."},
    {.Name = "OpenWithListAction", .Category = "Actions", .Caption = "Open &With", .ShortHint = "Open With",
     .LongHint = "Opens selected items in new view of picked type."},
    {.Name = "AssocAppAction", .Category = "Actions", .Caption = "Associated Application",
     .ShortHint = "Associated Application", .LongHint = "Opens selected items with associated application."},
    {.Name = "RevealInFinderAction", .Category = "Actions", .Caption = "Reveal in Finder",
     .ShortHint = "Reveal in Finder", .LongHint = "Shows Finder and selects the picked file."},
    {.Name = "ExcludeAction", .Category = "Actions", .Caption = "&Exclude", .ShortHint = "Exclude",
     .LongHint = "Filters selected items to remove them from comparison."},
    {.Name = "CopyFilenamesAction", .Category = "Actions", .Caption = "Copy F&ilename", .ShortHint = "Copy Filename",
     .LongHint = "Copies selected items' paths to Clipboard."},
    {.Name = "RefreshSelectionAction", .Category = "Actions", .Caption = "Refresh &Selection",
     .ShortHint = "Refresh Selection", .LongHint = "Refreshes selected items.", .Mac = "Alt+Meta+R",
     .Other = "Shift+F5"},
    {.Name = "ExplorerListAction", .Category = "Actions", .Flags = dafNoHandler},
    // Edit
    {.Name = "ExpandAllAction", .Category = "Edit", .Caption = "&Expand All", .ShortHint = "Expand All",
     .LongHint = "Opens all folders.", .Image = imgExpandAll, .ShortCaption = "Expand"},
    {.Name = "CollapseAllAction", .Category = "Edit", .Caption = "&Collapse All", .ShortHint = "Collapse All",
     .LongHint = "Closes all folders.", .Image = imgCollapseAll, .ShortCaption = "Collapse"},
    {.Name = "SelectInvertAction", .Category = "Edit", .Caption = "&Invert Selection", .ShortHint = "Invert Selection",
     .LongHint = "Selects all items not currently selected, and deselects all items currently selected."},
    {.Name = "RefreshAction", .Category = "Edit", .Caption = "&Refresh", .ShortHint = "Refresh",
     .LongHint = "Refreshes open folders.", .Image = ActnImg::imgRefresh, .ShortCaption = "Refresh", .Mac = "Meta+R",
     .Other = "F5"},
    {.Name = "FullRefreshAction", .Category = "Edit", .Caption = "F&ull Refresh", .ShortHint = "Full Refresh",
     .LongHint = "Refreshes entire comparison.", .Image = imgFullRefresh, .ShortCaption = "Full Refresh",
     .Mac = "Shift+Meta+R", .Other = "Ctrl+F5", .Flags = dafNoToolbar},
    // Search
    {.Name = "ExistsNextAction", .Category = "Search", .ShortHint = "Next Existing Filename",
     .LongHint = "Positions at next filename, skipping over gaps.", .Mac = "Ctrl+Down", .Other = "Alt+Down"},
    {.Name = "ExistsPrevAction", .Category = "Search", .ShortHint = "Previous Existing Filename",
     .LongHint = "Positions at previous filename, skipping over gaps.", .Mac = "Ctrl+Up", .Other = "Alt+Up"},
    {.Name = "FindFilenameAction", .Category = "Search", .Caption = "&Find Filename...", .ShortHint = "Find Filename",
     .LongHint = "Finds filename matching search string.", .Image = ActnImg::imgFind, .ShortCaption = "Find Filename",
     .Mac = "Meta+F", .Other = "Ctrl+F", .Flags = dafNoToolbar},
    {.Name = "FindFilenameNextAction", .Category = "Search", .Caption = "Find Ne&xt Filename",
     .ShortHint = "Find Next Filename", .LongHint = "Finds next filename matching search string.",
     .Image = ActnImg::imgFindNext, .ShortCaption = "Next Filename", .Mac = "Meta+G", .Other = "F3",
     .Flags = dafNoToolbar},
    {.Name = "FindFilenamePrevAction", .Category = "Search", .Caption = "Find Pre&vious Filename",
     .ShortHint = "Find Previous Filename", .LongHint = "Finds previous filename matching search string.",
     .Image = ActnImg::imgFindPrev, .ShortCaption = "Prev Filename", .Mac = "Shift+Meta+G", .Other = "Shift+F3",
     .Flags = dafNoToolbar},
    // View
    {.Name = "SuppressFiltersAction", .Category = "View", .Caption = "&Suppress Filters",
     .ShortHint = "Suppress Filters", .LongHint = "Temporarily suppresses display and file filters.",
     .Image = imgSuppressFilters, .ShortCaption = "Peek"},
    {.Name = "ColListAction", .Category = "View", .Caption = "&Columns", .ShortHint = "Columns",
     .LongHint = "Shows or hides picked column.", .Flags = dafDynVisible},
    {.Name = "LegendAction", .Category = "View", .Caption = "&Legend", .ShortHint = "Legend",
     .LongHint = "Shows or hides legend window.", .Mac = "Alt+Meta+L", .Other = "Ctrl+Alt+L"},
    {.Name = "ShowLogAction", .Category = "View", .Caption = "L&og", .ShortHint = "Log",
     .LongHint = "Shows or hides log panel.", .Flags = dafAutoCheck},
};
#pragma GCC diagnostic pop

// Nodes naming the commands of other levels (Swap, Paste, SelectAll, Rules,
// Info, SameModIgnored) place those.
constexpr std::string_view DirBaseTree = R"(
  'Session: Menu' (
    'Swap: MenuItem'
    'BrowseList: SubmenuItem' (
      'BrowseLeft: MenuItem' 'BrowseCenter: MenuItem' 'BrowseRight: MenuItem' 'BrowseOutput: MenuItem'))
  'Actions: Menu' (
    'Expand: MenuItem' 'Collapse: MenuItem' 'ExpandSubfolders: MenuItem' 'CollapseSubfolders: MenuItem'
    'SetAsBaseFolders: MenuItem' 'SetAsOtherBaseFolder: MenuItem' 'Open: MenuItem'
    'OpenWithList: SubmenuItem' (
      'AssocApp: MenuItem' 'RevealInFinder: MenuItem' 'N1: SeparatorItem' 'OpenTextEdit: MenuItem'
      'OpenTextPatch: MenuItem' 'N2: SeparatorItem' 'OpenDirCompare: MenuItem' 'OpenDirMerge: MenuItem'
      'OpenDirSync: MenuItem' 'OpenTextCompare: MenuItem' 'OpenTextMerge: MenuItem' 'OpenHexCompare: MenuItem'
      'OpenMediaCompare: MenuItem' 'OpenPixCompare: MenuItem' 'OpenRegCompare: MenuItem'
      'OpenTableCompare: MenuItem' 'OpenVerCompare: MenuItem' 'OpenXMLCompare: MenuItem')
    'Common: SeparatorItem' 'Exclude: MenuItem' 'CopyFilenames: MenuItem' 'RefreshSelection: MenuItem'
    'Last: SeparatorItem' 'ExplorerList: SubmenuItem' ())
  'Edit: Menu' (
    'Paste: MenuItem' 'Expand: SeparatorItem' 'ExpandAll: MenuItem' 'CollapseAll: MenuItem' 'SelectAll: MenuItem'
    'SelectInvert: MenuItem' 'Refresh: MenuItem' 'FullRefresh: MenuItem')
  'Search: Menu' ('FindFilename: MenuItem' 'FindFilenameNext: MenuItem' 'FindFilenamePrev: MenuItem')
  'View: Menu' (
    'SameModIgnored: MenuItem' 'SuppressFilters: MenuItem' 'Layout: SeparatorItem' 'ColList: SubmenuItem' ()
    'Legend: MenuItem' 'ShowLog: MenuItem')
  'Main: Toolbar' (
    'Rules: ToolButton' 'Actions: SeparatorButton' 'Edit: SeparatorButton' 'ExpandAll: ToolButton'
    'CollapseAll: ToolButton' 'SelectAll: ToolButton' 'Refresh: ToolButton' 'FullRefresh: ToolButton'
    'Search: SeparatorButton' 'FindFilename: ToolButton' 'FindFilenameNext: ToolButton'
    'FindFilenamePrev: ToolButton' 'Info: ToolButton' 'Stop: ToolButton' 'FileFilters: SeparatorButton'
    'SuppressFilters: ToolButton')
  'Tree: PopupMenu' (
    'Expand: MenuItem' 'Collapse: MenuItem' 'ExpandSubfolders: MenuItem' 'CollapseSubfolders: MenuItem'
    'SetAsBaseFolders: MenuItem' 'SetAsOtherBaseFolder: MenuItem' 'Open: MenuItem'
    'OpenWithList: SubmenuItem' (
      'AssocApp: MenuItem' 'RevealInFinder: MenuItem' 'N1: SeparatorItem' 'OpenTextEdit: MenuItem'
      'OpenTextPatch: MenuItem' 'N2: SeparatorItem' 'OpenDirCompare: MenuItem' 'OpenDirMerge: MenuItem'
      'OpenDirSync: MenuItem' 'OpenTextCompare: MenuItem' 'OpenTextMerge: MenuItem' 'OpenHexCompare: MenuItem'
      'OpenMediaCompare: MenuItem' 'OpenPixCompare: MenuItem' 'OpenRegCompare: MenuItem'
      'OpenTableCompare: MenuItem' 'OpenVerCompare: MenuItem' 'OpenXMLCompare: MenuItem')
    'N1: SeparatorItem' 'Exclude: MenuItem' 'CopyFilenames: MenuItem' 'RefreshSelection: MenuItem'
    'N2: SeparatorItem' 'ExplorerList: SubmenuItem' ())
)";

// Table and tree meet by name: a node drops the "Action" of the row it places, so 'BrowseLeft:
// MenuItem' places BrowseLeftAction. Renaming a row therefore means renaming its nodes too, and
// several commands have more than one: Exclude stands in both the Actions menu and the Tree popup.
// A row may also have no node here, as ExistsNextAction, which this level offers through its
// shortcut only.
const TDvActionsLevel DirBaseLevel{DirBaseActions, DirBaseTree};
// Objects of one source file are initialized from top to bottom, so the level has to stay above
// this line; otherwise the registration would receive a level that is not built yet.
const TDvActionsLevelRegistration DirBaseLevelRegistration(DirBaseLevel);

// The class variables are read when the module validates: every kind has
// registered by then.
const TDvSessionKindNew OpenInViewKinds[] = {
    {"TextEdit", &TextEditSessionClass},         {"TextPatch", &TextPatchSessionClass},
    {"DirCompare", &DirCompareSessionClass},     {"DirMerge", &DirMergeSessionClass},
    {"DirSync", &DirSyncSessionClass},           {"TextCompare", &TextCompareSessionClass},
    {"TextMerge", &TextMergeSessionClass},       {"HexCompare", &HexCompareSessionClass},
    {"MediaCompare", &MediaCompareSessionClass}, {"PixCompare", &PixCompareSessionClass},
    {"RegCompare", &RegCompareSessionClass},     {"TableCompare", &TableCompareSessionClass},
    {"VerCompare", &VerCompareSessionClass},     {"XMLCompare", &XmlCompareSessionClass},
};

}  // namespace

// The span views a constant array with static storage, so callers may keep it for the program's
// whole run. Its Class fields hold the addresses of the class variables, not the classes: a caller
// has to dereference them when it needs them, after registration, and test the result for null.
std::span<const TDvSessionKindNew> DirOpenInViewKinds() { return OpenInViewKinds; }

// Nothing is trimmed here, because a virtual call made from a base constructor does not reach the
// SessionClass of the derived module. Whatever depends on the session kind has to wait for
// ValidateList.
TDirBaseActions::TDirBaseActions() { AddLevel(DirBaseLevel); }

// Looks the class up in OpenInViewKinds to find its id, then asks the class itself for caption,
// title and image. A class that has no row there adds nothing, so a new session kind needs a row
// in that table, and a node in both OpenWithList submenus to be placed there.
void TDirBaseActions::OpenSessionAdd(TSessionClass Class)
{
  // This test has to come before the loop: null would equal the variable of the first kind that is
  // not registered, and the calls on Class below would then go through a null pointer.
  if (!Class) return;
  for (const TDvSessionKindNew& kind : OpenInViewKinds) {
    if (*kind.Class != Class) continue;
    // The id's spelling, letter case included, has to match the tree. XMLCompare gives
    // OpenXMLCompareAction for the node 'OpenXMLCompare: MenuItem', although the class variable is
    // spelled XmlCompareSessionClass.
    const std::string id(kind.Id);
    // VtHint joins the short and the long hint before Format runs, so a single call fills both.
    // Both texts say %0:s, which names argument 0 each time, and one title is therefore enough: a
    // title of "Text Compare" gives "Open With Text Compare View" and "Opens selected items in new
    // Text Compare view." A translation has to keep the index. The handler name is passed
    // explicitly and follows the same pattern, for example OpenTextCompareExecute.
    AddValidatedAction("Open" + id + "Action", "Actions", Class->ClassCaption(),
                       Format(VtHint(VtLoadResString(SDirOpenWithView), VtLoadResString(SDirOpenWithViewLongHint)),
                              {Class->ClassTitle()}),
                       Class->ImageIndex(), {}, "Open" + id + "Execute");
    // The first matching row decides the id, so each call adds at most one command.
    return;
  }
}

// Works by subtraction: the level lists the commands for every kind of folder session, and the
// steps below take away what this one lacks. A merge with center and output sides, for instance,
// keeps all the Browse commands, loses SetAsOtherBaseFolderAction and keeps SameModIgnoredAction
// with its own image.
void TDirBaseActions::ValidateList()
{
  // The inherited validation goes first, so the removals, additions and state changes below apply
  // to the list it leaves and have the last word in this method.
  TSessionActions::ValidateList();
  const TSessionClass c = SessionClass();
  // Without a session class the module is treated as a compare, but as one with neither center nor
  // output side, since the two Supports tests below count a null class as a no.
  const TSessionVerb verb = c ? c->Verb() : verbCompare;
  // The submenu's own command goes together with its left and right entries. Center and output are
  // not listed here because the next two tests decide them by side, whatever the verb.
  if (verb == verbSync)
    for (std::string_view name : {"BrowseListAction", "BrowseLeftAction", "BrowseRightAction"}) RemoveAction(name);
  if (!c || !c->Supports(dsCenter)) RemoveAction("BrowseCenterAction");
  if (!c || !c->Supports(dsOutput)) RemoveAction("BrowseOutputAction");
  if (verb == verbMerge) RemoveAction("SetAsOtherBaseFolderAction");
  // Stop starts out shown but disabled; enabling it while there is something to stop is left to
  // other code. The lookup is tested because FindAction can come back empty.
  if (TUiAction* stop = FindAction("StopAction")) {
    stop->SetVisible(true);
    stop->SetEnabled(false);
  }
  // Each class variable is read at this moment, so a kind that registers after validation gets no
  // command in this module. Kinds that are absent pass null, which OpenSessionAdd ignores.
  for (const TDvSessionKindNew& kind : OpenInViewKinds) OpenSessionAdd(*kind.Class);
  RemoveAction("ExplorerListAction");
  // SelectAllAction has no row in this file's table. It comes from another level, and this level's
  // tree only places it, so the code copes with its absence.
  if (TUiAction* all = FindAction("SelectAllAction")) {
    all->SetVisible(true);
    all->SetEnabled(true);
  }
  // Only a merge keeps this command, and it gets the merge picture in place of the one it came
  // with. Compare and sync sessions lose it, and so does a module without a session class, whose
  // verb defaults to compare.
  if (verb == verbMerge) {
    if (TUiAction* sameMod = FindAction("SameModIgnoredAction")) sameMod->SetImageIndex(DvImageSameModIgnoredMerge);
  } else {
    RemoveAction("SameModIgnoredAction");
  }
}
