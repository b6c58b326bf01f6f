/*
 * Declares the commands that every view shares, as one table of actions plus a text tree of menus
 * and toolbars, and turns such tables into a working command module. TDvActions loads the table in
 * its constructor; Create then marks the declared actions, validates the list, assigns keys and
 * prunes the tree, in that order, because each step relies on the result of the one before. Levels
 * register themselves in a shared list during static initialisation, and key assignment reads that
 * list to keep keys equal across views. The rest maps window-closing keys to commands, tracks the
 * application's live module and registers the store for the general commands.
 */
#include "ActnGeneral.h"

#include "ActnImages.h"
#include "DvSessions.h"
#include "LclFiler.h"
#include "VtFormat.h"
#include "VtStrProcs.h"
#include "VtStringLists.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#ifndef DV_MAKER_WEB_ADDRESS
// A definition supplied by the build takes precedence, since this one applies only when the macro
// is not set yet. Whatever text ends up here still passes through DvCheckedWebAddress, so a value
// without an http or https scheme counts as no address.
#define DV_MAKER_WEB_ADDRESS ""
#endif

namespace {

// The ending shared by the action names in the table; DvDefaultExecuteName cuts it off to form
// handler names. Tree nodes are written without it: the row TabNewAction appears in the tree as
// TabNew.
constexpr std::string_view ActionSuffix = "Action";

// Rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
constexpr TDvActionDef GeneralActions[] = {
    {.Name = "MacCommandLineToolsAction", .Category = "Mac", .Caption = "Install Command Line Tools...",
     .ShortHint = "Install Command Line Tools",
     .LongHint = "Places dvcli and duvessa in ~/.local/bin/ folder to make Duvessa available from the terminal prompt.",
     .Scope = "Dv"},
    // Session
    {.Name = "SessionNewListAction", .Category = "Session", .Caption = "&New Session", .ShortHint = "New Session",
     .LongHint = "Opens empty session of picked type in new view.", .Scope = "Dv", .Flags = dafNoHandler},
    {.Name = "TabNewAction", .Category = "Session", .Caption = "New &Tab", .ShortHint = "New Tab",
     .LongHint = "Opens Home view in new tab.", .Mac = "Meta+T", .Other = "Ctrl+T", .Scope = "Dv"},
    // Ctrl+N is the next difference of file views: Shift+Ctrl+N, the desktop's key.
    {.Name = "WindowNewAction", .Category = "Session", .Caption = "New &Window", .ShortHint = "New Window",
     .LongHint = "Opens Home view in new window.", .Mac = "Meta+N", .Other = "Shift+Ctrl+N", .Scope = "Dv"},
    {.Name = "SessionOpenAction", .Category = "Session", .Caption = "&Open Session", .ShortHint = "Open Session",
     .LongHint = "Opens Home in new view.", .Mac = "Ctrl+Meta+O", .Other = "Shift+Ctrl+O", .Scope = "Dv"},
    {.Name = "WorkspaceLoadListAction", .Category = "Session", .Caption = "Load Wor&kspace",
     .ShortHint = "Load Workspace", .LongHint = "Restores picked saved view configuration.", .Scope = "Dv",
     .Flags = dafDynVisible},
    {.Name = "WorkspaceManagerAction", .Category = "Session", .Caption = "Manage Workspaces...",
     .ShortHint = "Manage Workspaces", .LongHint = "Manages the saved view configurations that can be restored.",
     .Scope = "Dv"},
    {.Name = "WorkspaceSaveAsAction", .Category = "Session", .Caption = "Sa&ve Workspace As...",
     .ShortHint = "Save Workspace As", .LongHint = "Stores current view configuration.", .Scope = "Dv"},
    {.Name = "CloseTabAction", .Category = "Session", .Caption = "Close Tab", .ShortHint = "Close Tab",
     .LongHint = "Closes active tab.", .Mac = "Meta+W", .Other = "Ctrl+W", .OtherSecondary = "Ctrl+F4",
     .Scope = "Dv"},
    {.Name = "ExitAction", .Category = "Session", .Caption = "E&xit", .ShortHint = "Exit",
     .LongHint = "Quits the application, prompts to save edits.", .Other = "Ctrl+Q", .Scope = "Dv"},
    // Edit: no scope, each view kind keeps its own keys
    {.Name = "UndoAction", .Category = "Edit", .ShortHint = "Undo", .LongHint = "Undoes previous action.",
     .Image = ActnImg::imgUndo, .ShortCaption = "Undo", .Mac = "Meta+Z", .Other = "Ctrl+Z", .OtherSecondary = "Alt+BkSp",
     .Flags = dafNoToolbar},
    {.Name = "RedoAction", .Category = "Edit", .ShortHint = "Redo", .LongHint = "Redoes previously undone action.",
     .Image = ActnImg::imgRedo, .ShortCaption = "Redo", .Mac = "Shift+Meta+Z", .Other = "Ctrl+Y",
     .OtherSecondary = "Shift+Ctrl+Z,Shift+Alt+BkSp", .Flags = dafNoToolbar},
    {.Name = "CutAction", .Category = "Edit", .Caption = "Cu&t", .ShortHint = "Cut",
     .LongHint = "Cuts selection and puts it on Clipboard.", .Image = ActnImg::imgCut, .ShortCaption = "Cut",
     .Mac = "Meta+X", .Other = "Ctrl+X", .OtherSecondary = "Shift+Del", .Flags = dafNoToolbar},
    {.Name = "CopyAction", .Category = "Edit", .Caption = "&Copy", .ShortHint = "Copy",
     .LongHint = "Copies selection and puts it on Clipboard.", .Image = ActnImg::imgCopy, .ShortCaption = "Copy",
     .Mac = "Meta+C", .Other = "Ctrl+C", .OtherSecondary = "Ctrl+Ins", .Flags = dafNoToolbar},
    {.Name = "PasteAction", .Category = "Edit", .Caption = "&Paste", .ShortHint = "Paste",
     .LongHint = "Inserts Clipboard contents.", .Image = ActnImg::imgPaste, .ShortCaption = "Paste", .Mac = "Meta+V",
     .Other = "Ctrl+V", .OtherSecondary = "Shift+Ins", .Flags = dafNoToolbar},
    {.Name = "SelectAllAction", .Category = "Edit", .Caption = "Select &All", .ShortHint = "Select All",
     .LongHint = "Selects all visible items.", .Mac = "Meta+A", .Other = "Ctrl+A"},
    // Tools
    {.Name = "ProgramOptionsAction", .Category = "Tools", .Caption = "&Options...", .ShortHint = "Options",
     .LongHint = "Sets global preferences.", .Image = ActnImg::imgOptions, .ShortCaption = "Options", .Mac = "Meta+,",
     .Scope = "Dv", .Flags = dafNoToolbar},
    {.Name = "FileFormatManagerAction", .Category = "Tools", .Caption = "File &Formats...",
     .ShortHint = "File Formats", .LongHint = "Manages file formats.", .Image = ActnImg::imgFileFormatManager,
     .ShortCaption = "File Formats", .Scope = "Dv", .Flags = dafNoToolbar},
    {.Name = "ProfileManagerAction", .Category = "Tools", .Caption = "&Profiles...", .ShortHint = "Profiles",
     .LongHint = "Manages profiles.", .Scope = "Dv"},
    {.Name = "SourceControlManagerAction", .Category = "Tools", .Caption = "Source Co&ntrol Integration...",
     .ShortHint = "Source Control Integration", .LongHint = "Manages integration with version control systems.",
     .Scope = "Dv", .Flags = dafNoMenu},
    {.Name = "ExportAction", .Category = "Tools", .Caption = "&Export Settings...", .ShortHint = "Export Settings",
     .LongHint = "Saves user settings as a file.", .Scope = "Dv"},
    {.Name = "ImportAction", .Category = "Tools", .Caption = "&Import Settings...", .ShortHint = "Import Settings",
     .LongHint = "Loads user settings from a file.", .Scope = "Dv"},
    {.Name = "RestoreAction", .Category = "Tools", .Caption = "&Restore Factory Defaults...",
     .ShortHint = "Restore Factory Defaults", .LongHint = "Loads factory default settings.", .Scope = "Dv"},
    {.Name = "SaveSnapshotAction", .Category = "Tools", .Caption = "Save Snaps&hot...", .ShortHint = "Save Snapshot",
     .LongHint = "Saves details of specified folder for future comparison.", .Image = ActnImg::imgSaveSnapshot,
     .ShortCaption = "Snapshot", .Scope = "Dv", .Flags = dafNoToolbar},
    {.Name = "EditTextFileAction", .Category = "Tools", .Caption = "E&dit Text File", .ShortHint = "Edit Text File",
     .LongHint = "Opens new Text Edit view.", .Image = ActnImg::imgTextEditSession, .ShortCaption = "Text Edit",
     .Scope = "Dv", .Flags = dafNoToolbar},
    {.Name = "ViewPatchAction", .Category = "Tools", .Caption = "View P&atch...", .ShortHint = "View Patch",
     .LongHint = "Opens picked patch file in new Text Patch view.", .Image = ActnImg::imgTextPatchSession,
     .ShortCaption = "Patch", .Scope = "Dv", .Flags = dafNoToolbar},
    {.Name = "DebugListAction", .Category = "Tools", .Scope = "Dv", .Flags = dafNoHandler},
    {.Name = "DebugIdentifyControlAction", .Category = "Tools", .Scope = "Dv"},
    {.Name = "DebugRaiseExceptionAction", .Category = "Tools", .Scope = "Dv"},
    // Windows and tabs
    {.Name = "MacWindowMinimizeAction", .Category = "MacWindow", .Caption = "Minimize", .ShortHint = "Minimize",
     .LongHint = "Minimizes active window.", .Mac = "Meta+M", .Scope = "Dv", .Flags = dafMacDynGroup},
    {.Name = "MacWindowMinimizeAllAction", .Category = "MacWindow", .Caption = "Minimize All",
     .ShortHint = "Minimize All", .LongHint = "Minimizes all application windows.", .Mac = "Alt+Meta+M",
     .Scope = "Dv", .Flags = dafMacDynGroup},
    {.Name = "MacWindowZoomAction", .Category = "MacWindow", .Caption = "Zoom", .ShortHint = "Zoom",
     .LongHint = "Maximizes or restores active window.", .Scope = "Dv", .Flags = dafMacDynGroup},
    {.Name = "MacWindowZoomAllAction", .Category = "MacWindow", .Caption = "Zoom All", .ShortHint = "Zoom All",
     .LongHint = "Maximizes all visible document windows.", .Scope = "Dv", .Flags = dafMacDynGroup | dafMacDynAlt},
    {.Name = "MacWindowNextAction", .Category = "MacWindow", .Caption = "Cycle Through Windows",
     .ShortHint = "Cycle Through Windows", .LongHint = "Selects window after active one.", .Mac = "Meta+`",
     .Scope = "Dv"},
    {.Name = "MacWindowPrevAction", .Category = "MacWindow", .Caption = "Cycle Back Through Windows",
     .ShortHint = "Cycle Back Through Windows", .LongHint = "Selects window before active one.",
     .Mac = "Shift+Meta+`", .Scope = "Dv", .Flags = dafNoMenu},
    {.Name = "TabNextAction", .Category = "MacWindow", .ShortHint = "Select Next Tab",
     .LongHint = "Selects tab after active one.", .Mac = "Shift+Meta+]", .Other = "Ctrl+Tab", .Scope = "Dv"},
    {.Name = "TabPrevAction", .Category = "MacWindow", .ShortHint = "Select Previous Tab",
     .LongHint = "Selects tab before active one.", .Mac = "Shift+Meta+[", .Other = "Shift+Ctrl+Tab", .Scope = "Dv"},
    {.Name = "MacTabToWindowAction", .Category = "MacWindow", .Caption = "Move Tab to New Window",
     .ShortHint = "Move Tab to New Window", .LongHint = "Removes active tab and makes it into new window.",
     .Scope = "Dv"},
    {.Name = "MacWindowMergeAllAction", .Category = "MacWindow", .Caption = "Merge All Windows",
     .ShortHint = "Merge All Windows", .LongHint = "Moves all tabs onto active window.", .Scope = "Dv"},
    {.Name = "MacWindowActivateAllAction", .Category = "MacWindow", .Caption = "Bring All to Front",
     .ShortHint = "Bring All to Front", .LongHint = "Brings all windows to the foreground.", .Scope = "Dv",
     .Flags = dafMacDynGroup},
    {.Name = "MacWindowArrangeAllAction", .Category = "MacWindow", .Caption = "Arrange in Front",
     .ShortHint = "Arrange in Front", .LongHint = "Arranges all visible windows.", .Scope = "Dv",
     .Flags = dafMacDynGroup | dafMacDynAlt},
    // Help
    {.Name = "HelpContentsAction", .Category = "Help", .Caption = "&Contents", .ShortHint = "Contents",
     .LongHint = "Shows help file.", .Image = ActnImg::imgHelpContents, .ShortCaption = "Help", .Scope = "Dv",
     .Flags = dafNoToolbar},
    {.Name = "ContextHelpAction", .Category = "Help", .Caption = "Context Sensitive &Help",
     .ShortHint = "Context Sensitive Help", .LongHint = "Shows context sensitive help for the active window.",
     .Other = "F1", .Scope = "Dv"},
    {.Name = "VisitSiteAction", .Category = "Help", .Caption = "Veltrano on the &Web",
     .ShortHint = "Veltrano on the Web", .LongHint = "Opens the Veltrano website in your browser.", .Scope = "Dv"},
    {.Name = "CheckForUpdatesAction", .Category = "Help", .Caption = "Check for &Updates",
     .ShortHint = "Check for Updates", .LongHint = "Checks our website to see if a newer version is available.",
     .Scope = "Dv"},
    {.Name = "SupportAction", .Category = "Help", .Caption = "&Support", .ShortHint = "Support",
     .LongHint = "Displays Veltrano contact information.", .Scope = "Dv"},
    {.Name = "AboutAction", .Category = "Help", .Caption = "&About %s", .ShortHint = "About %s",
     .LongHint = "Displays program information, version number and copyright.", .Scope = "Dv"},
};
#pragma GCC diagnostic pop

// The Install Command Line Tools item sits in Tools: the application menu
// that holds it elsewhere is not built here.
constexpr std::string_view GeneralTree = R"(
  'Mac: Menu' (
    'About: MenuItem' 'N1: SeparatorItem' 'ProgramOptions: MenuItem' 'FileFormatManager: MenuItem'
    'ProfileManager: MenuItem' 'N2: SeparatorItem' 'CheckForUpdates: MenuItem' 'MacCommandLineTools: MenuItem'
    'N3: SeparatorItem')
  'Session: Menu' (
    'SessionNewList: SubmenuItem' (
      'DirCompareNew: MenuItem' 'DirMergeNew: MenuItem' 'DirSyncNew: MenuItem' 'TextCompareNew: MenuItem'
      'TextMergeNew: MenuItem' 'HexCompareNew: MenuItem' 'MediaCompareNew: MenuItem' 'PixCompareNew: MenuItem'
      'RegCompareNew: MenuItem' 'TableCompareNew: MenuItem' 'VerCompareNew: MenuItem' 'XMLCompareNew: MenuItem')
    'TabNew: MenuItem' 'WindowNew: MenuItem' 'SessionOpen: MenuItem' 'Workspace: SeparatorItem'
    'WorkspaceLoadList: SubmenuItem' ('N1: SeparatorItem' 'WorkspaceManager: MenuItem')
    'WorkspaceSaveAs: MenuItem' 'Settings: SeparatorItem' 'CloseTab: MenuItem' 'Last: SeparatorItem'
    'Exit: MenuItem')
  'MergeFile: Menu' ('Exit: MenuItem')
  'Edit: Menu' (
    'Undo: MenuItem' 'Redo: MenuItem' 'Common: SeparatorItem' 'Cut: MenuItem' 'Copy: MenuItem' 'Paste: MenuItem'
    'Select: SeparatorItem' 'SelectAll: MenuItem')
  'View: Menu' ()
  'Tools: Menu' (
    'ProgramOptions: MenuItem' 'FileFormatManager: MenuItem' 'ProfileManager: MenuItem'
    'SourceControlManager: MenuItem' 'MacCommandLineTools: MenuItem' 'N1: SeparatorItem' 'Export: MenuItem'
    'Import: MenuItem' 'Restore: MenuItem' 'N2: SeparatorItem' 'SaveSnapshot: MenuItem' 'EditTextFile: MenuItem'
    'ViewPatch: MenuItem' 'N3: SeparatorItem'
    'DebugList: SubmenuItem' ('DebugIdentifyControl: MenuItem' 'DebugRaiseException: MenuItem'))
  'MacTools: Menu' (
    'Export: MenuItem' 'Import: MenuItem' 'Restore: MenuItem' 'N1: SeparatorItem' 'SaveSnapshot: MenuItem'
    'EditTextFile: MenuItem' 'ViewPatch: MenuItem' 'N2: SeparatorItem'
    'DebugList: SubmenuItem' ('DebugIdentifyControl: MenuItem' 'DebugRaiseException: MenuItem'))
  'MacWindow: Menu' (
    'MacWindowMinimize: MenuItem' 'MacWindowMinimizeAll: MenuItem' 'MacWindowZoom: MenuItem'
    'MacWindowZoomAll: MenuItem' 'MacWindowNext: MenuItem' 'MacWindowPrev: MenuItem' 'N1: SeparatorItem'
    'TabNext: MenuItem' 'TabPrev: MenuItem' 'MacTabToWindow: MenuItem' 'MacWindowMergeAll: MenuItem'
    'N2: SeparatorItem' 'MacWindowActivateAll: MenuItem' 'MacWindowArrangeAll: MenuItem' 'N3: SeparatorItem')
  'MacHelp: Menu' ('HelpContents: MenuItem' 'N1: SeparatorItem' 'VisitSite: MenuItem' 'Support: MenuItem')
  'Help: Menu' (
    'HelpContents: MenuItem' 'ContextHelp: MenuItem' 'N1: SeparatorItem' 'VisitSite: MenuItem'
    'CheckForUpdates: MenuItem' 'Support: MenuItem' 'N2: SeparatorItem' 'About: MenuItem')
  'Main: Toolbar' (
    'Tools: SeparatorButton' 'ProgramOptions: ToolButton' 'FileFormatManager: ToolButton'
    'SaveSnapshot: ToolButton' 'EditTextFile: ToolButton' 'ViewPatch: ToolButton' 'Help: SeparatorButton'
    'HelpContents: ToolButton')
)";

// The level holds only views of the row array and the tree text, so both need static storage, as
// they have here. A temporary array or string in their place would leave the level dangling.
const TDvActionsLevel GeneralLevel{GeneralActions, GeneralTree};
// Exists for the side effect of its constructor, which puts the address of GeneralLevel in the
// shared list before main starts. Without it DeclaredOtherKeys would miss the general keys, and a
// scoped command could be given one of them.
const TDvActionsLevelRegistration GeneralLevelRegistration(GeneralLevel);

// The list is a local static so that it is built by the first caller. Registrations run during
// static initialisation, whose order across units is not fixed, and a plain global might be used
// before its constructor had run.
std::vector<const TDvActionsLevel*>& Levels()
{
  static std::vector<const TDvActionsLevel*> levels;
  return levels;
}

// Each row stores the address of a class variable, not its value, so the table can be built before
// the variable is set; ValidateList reads it at the time of use. Id followed by New must equal the
// node name under SessionNewList in GeneralTree, for example TextCompare and TextCompareNew, so a
// new kind needs both entries.
const TDvSessionKindNew SessionKindsNew[] = {
    {"DirCompare", &DirCompareSessionClass},   {"DirMerge", &DirMergeSessionClass},
    {"DirSync", &DirSyncSessionClass},         {"TextCompare", &TextCompareSessionClass},
    {"TextMerge", &TextMergeSessionClass},     {"HexCompare", &HexCompareSessionClass},
    {"MediaCompare", &MediaCompareSessionClass}, {"PixCompare", &PixCompareSessionClass},
    {"RegCompare", &RegCompareSessionClass},   {"TableCompare", &TableCompareSessionClass},
    {"VerCompare", &VerCompareSessionClass},   {"XMLCompare", &XmlCompareSessionClass},
};

// The list hands its entries out as integers; this narrows one back to the shortcut type so that
// it compares equal to keys from ShortCut() and VtStrToShortcutDef.
TShortCut ListShortCut(const TShortCutList& List, int Index)
{
  return static_cast<TShortCut>(List.Ints(Index));
}

// Collects the primary and secondary keys of one action. Zero stands for no shortcut and is left
// out, so the set holds real keys only.
void AddShortCuts(std::set<TShortCut>& Keys, TUiAction& Action)
{
  if (Action.ShortCut() != 0) Keys.insert(Action.ShortCut());
  TShortCutList& secondary = Action.SecondaryShortCuts();
  for (int i = 0; i < secondary.Count(); ++i)
    if (const auto key = ListShortCut(secondary, i); key != 0) Keys.insert(key);
}

// The Other keys of every declared level: what a scoped command meets in some view.
std::set<TShortCut> DeclaredOtherKeys()
{
  // Built afresh on each call from the levels registered so far, whether or not the asking module
  // uses them. A level registered after a module was created has no effect on the keys that module
  // already received.
  std::set<TShortCut> keys;
  for (const TDvActionsLevel* level : Levels())
    for (const TDvActionDef& def : level->Actions) {
      // The second argument is the fallback, so a row whose text gives no shortcut yields 0 and
      // adds nothing.
      if (const TShortCut key = VtStrToShortcutDef(def.Other, 0); key != 0) keys.insert(key);
      TShortCutList list;
      VtStrToShortcutList(def.OtherSecondary, list);
      for (int i = 0; i < list.Count(); ++i)
        if (const auto key = ListShortCut(list, i); key != 0) keys.insert(key);
    }
  return keys;
}

}  // namespace

// ---------------------------------------------------------------------------
// Declared tables

const std::vector<const TDvActionsLevel*>& DvActionsLevels()
{
  // This is the live list, not a copy: a level registered later shows up through a reference
  // obtained earlier, but the same registration can invalidate iterators into it.
  return Levels();
}

TDvActionsLevelRegistration::TDvActionsLevelRegistration(const TDvActionsLevel& Level)
{
  // Only the address is kept, so Level must outlive every reader of the list; in practice it
  // should be a namespace-scope constant like GeneralLevel.
  Levels().push_back(&Level);
}

// Removes the ending once, if present, and appends Execute, so MacCommandLineToolsAction gives
// MacCommandLineToolsExecute. A name without the ending is kept whole: Foo would give FooExecute.
// Views bind handlers by this text, so renaming a row also renames the handler it looks for.
std::string DvDefaultExecuteName(std::string_view ActionName)
{
  if (ActionName.ends_with(ActionSuffix)) ActionName.remove_suffix(ActionSuffix.size());
  return std::string(ActionName) + "Execute";
}

// Clears the Meta bit and sets the Ctrl bit, leaving the key and the other modifiers alone:
// Shift+Meta+Z becomes Shift+Ctrl+Z. A shortcut that already has Ctrl merges the two, so
// Ctrl+Meta+O becomes Ctrl+O. One without Meta, including 0, comes back unchanged.
TShortCut DvMetaAsCtrl(TShortCut ShortCut)
{
  if (!(ShortCut & scMeta)) return ShortCut;
  return static_cast<TShortCut>((ShortCut & ~scMeta) | scCtrl);
}

// Tries each scheme in turn; their order does not matter, because neither text is the beginning of
// the other. Once a scheme matches, the result is settled inside the loop: either the address as
// given or an empty string. The character test casts to unsigned char because bytes from 0x80 up
// are negative where char is signed and would otherwise count as control characters.
std::string DvCheckedWebAddress(std::string_view Address)
{
  for (std::string_view scheme : {"https://", "http://"}) {
    if (Address.size() <= scheme.size() || !VtAsciiSameText(Address.substr(0, scheme.size()), scheme)) continue;
    const char host = Address[scheme.size()];
    if (host == '/' || host == '?' || host == '#') return {};
    // Control characters and spaces never reach a browser's command line.
    for (const char c : Address)
      if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return {};
    return std::string(Address);
  }
  return {};
}

std::string DvProductName() { return "Duvessa"; }

// An empty result covers both no address set and one that failed the check, so callers need only
// one test.
std::string DvMakerWebAddress()
{
  return DvCheckedWebAddress(DV_MAKER_WEB_ADDRESS);
}

std::span<const TDvSessionKindNew> DvSessionKindsNew()
{
  return SessionKindsNew;
}

// ---------------------------------------------------------------------------
// The general module

TDvActions::TDvActions()
{
  // Runs before any derived constructor body, so the general tree is in place when a derived level
  // merges its nodes into it. Validation cannot happen here: a virtual call made during
  // construction would reach this class's ValidateList and not the derived one, which is why
  // Create is a separate step.
  AddLevel(GeneralLevel);
}

// Turns each row into an action in the list, then merges the level's tree. Rows are added in table
// order, and that order later decides which of two commands gets a contested key in
// ResolveMacKeys.
void TDvActions::AddLevel(const TDvActionsLevel& Level)
{
  for (const TDvActionDef& def : Level.Actions) {
    // With neither text, as for DebugListAction, the hint stays empty and VtHint is not asked to
    // join two blanks.
    std::string hint = def.ShortHint.empty() && def.LongHint.empty() ? std::string() : VtHint(def.ShortHint, def.LongHint);
    // A row without a caption (a command whose view gives it one as it
    // shows, or one offered only by key) is captioned by its short hint, on
    // tool buttons too, so no menu item, button or list of commands shows it
    // blank.
    const std::string_view caption = def.Caption.empty() ? def.ShortHint : def.Caption;
    // Other goes in as the primary shortcut here. The Mac texts are set separately below and are
    // only stored at this point; ResolveMacKeys reads them once the whole list is known.
    TUiAction& action = List.Add(std::string(def.Name), std::string(def.Category), std::string(caption), hint,
                                 def.Image, std::string(def.Scope), def.Other);
    if (!def.OtherSecondary.empty()) action.SetSecondaryShortCutStr(def.OtherSecondary);
    action.SetMacShortCutStr(def.Mac);
    action.SetMacSecondaryShortCutStr(def.MacSecondary);
    // A row's own short caption wins. The short hint steps in only when Caption is missing too, so
    // TabNextAction gets Select Next Tab, while a row with a Caption and no ShortCaption, such as
    // TabNewAction, has none set here.
    if (!def.ShortCaption.empty()) action.SetShortCaption(std::string(def.ShortCaption));
    else if (def.Caption.empty() && !def.ShortHint.empty()) action.SetShortCaption(std::string(def.ShortHint));
    action.MenuAllowed = !(def.Flags & dafNoMenu);
    action.ToolbarAllowed = !(def.Flags & dafNoToolbar);
    // The masked value is converted to bool, so a set flag counts as true whichever bit it
    // occupies.
    action.DynVisible = def.Flags & dafDynVisible;
    action.SetAutoCheck(def.Flags & dafAutoCheck);
    action.SetGroupIndex(def.GroupIndex);
    action.SetMacDynGroup(def.Flags & dafMacDynGroup);
    if (def.Flags & dafMacDynAlt) action.SetMacDynShiftState(TShiftState{ssAlt});
    // Rows flagged as having no handler keep the ExecuteName they were created with; they only
    // open a submenu. For other rows an explicit Handler replaces the derived name.
    if (!(def.Flags & dafNoHandler))
      action.ExecuteName = def.Handler.empty() ? DvDefaultExecuteName(def.Name) : std::string(def.Handler);
  }
  // The tree text is a series of top-level nodes, and the added parentheses make it the single
  // list value that the reader is given. A level that adds actions but no layout leaves Tree empty
  // and skips the merge.
  if (!Level.Tree.empty())
    TReader::ReadValue("(" + std::string(Level.Tree) + ")", [this](TReader& Reader) { Tree.ReadNodes(Reader); });
}

// Passes no shortcut and sets no Mac text, so an action made this way ends up without a key unless
// the caller sets one on the returned reference. That reference is good only until the action is
// removed.
TUiAction& TDvActions::AddValidatedAction(const std::string& Name, const std::string& Category,
                                          const std::string& Caption, const std::string& Hint, TImageIndex Image,
                                          const std::string& Scope, std::string ExecuteName)
{
  TUiAction& action = List.Add(Name, Category, Caption, Hint, Image, Scope, {});
  action.ExecuteName = std::move(ExecuteName);
  return action;
}

// Only the declared actions are marked: those made by validation are
// disabled while a modal window runs.
void TDvActions::Create()
{
  // A second pass would add the New session actions again and format texts that are already filled
  // in.
  if (FDesignMarked) return;
  for (TUiAction* action : Actions()) action->FModalExempt = true;
  // Set before validation, so DesignMarked() is already true inside every ValidateList override.
  FDesignMarked = true;
  // A virtual call, which is why Create must run on the fully constructed object, as DvNewActions
  // does.
  ValidateList();
  // Waits for validation so that keys of removed actions are free again and actions added there
  // have their keys counted.
  ResolveMacKeys();
  // Comes last because pruning looks up each node's action in the final list. Run earlier, it
  // would drop the New session nodes, whose actions only validation creates.
  Prune(Tree.Root);
}

TSessionClass TDvActions::SessionClass() const
{
  return nullptr;
}

// Asks the virtual SessionClass, so a derived module gets the right title and image by overriding
// that one method. Without a class the title is empty.
std::string TDvActions::SessionClassTitle() const
{
  const TSessionClass kind = SessionClass();
  return kind ? kind->ClassTitle() : std::string();
}

// Without a class the result is -1, the same value a table row has when it names no image.
int TDvActions::SessionClassImageIndex() const
{
  const TSessionClass kind = SessionClass();
  return kind ? kind->ImageIndex() : -1;
}

void TDvActions::RemoveAction(std::string_view Name)
{
  // FindAction gives null for a name that is not in the list and deleting null does nothing, so a
  // name may be removed twice. Pointers to a removed action are dead afterwards; look it up again
  // and test the result. Its tree nodes stay until Prune drops them.
  delete FindAction(Name);
}

// Fits the declared list to the program: adds a New action per available session kind, removes
// commands that are not offered, and fills in captions and starting states. Lookups are tested for
// null, so a missing action merely skips its step. Derived modules run this first and can then
// change what it set.
void TDvActions::ValidateList()
{
  for (const TDvSessionKindNew& kind : SessionKindsNew) {
    const TSessionClass sessionClass = *kind.Class;
    // A kind whose class variable is still null gets no action. Its tree node then names an action
    // the module lacks, and Prune takes the menu item out.
    if (!sessionClass) continue;
    const std::string title = sessionClass->ClassTitle();
    // The numbered placeholder %0:s occurs in both halves of the hint, so the single title
    // argument fills both. For the Id TextCompare this makes TextCompareNewAction with the handler
    // TextCompareNewExecute.
    AddValidatedAction(
        std::string(kind.Id) + "NewAction", "Session", sessionClass->ClassCaption(),
        Format(VtHint("New %0:s Session", "Opens empty %0:s session in new view."), {title}),
        sessionClass->ImageIndex(), "Dv", std::string(kind.Id) + "NewExecute");
  }

  // Closing tabs and windows and context help stay: no other item offers them here.
  for (std::string_view name :
       {"SourceControlManagerAction", "DebugListAction", "DebugIdentifyControlAction", "DebugRaiseExceptionAction"})
    RemoveAction(name);

  if (TUiAction* options = FindAction("ProgramOptionsAction")) {
    options->SetCaption("Settings...");
    options->SetHint(VtHint("Settings", {}));
  }
  for (std::string_view name :
       {"UndoAction", "RedoAction", "CutAction", "CopyAction", "PasteAction", "SelectAllAction"})
    if (TUiAction* action = FindAction(name)) {
      // The edit commands start shown but greyed out, so their menu items keep their place. A
      // module that supports them enables them in its own ValidateList, after this has run.
      action->SetVisible(true);
      action->SetEnabled(false);
    }
  if (TUiAction* next = FindAction("TabNextAction")) next->SetCaption("Select Next Tab");
  if (TUiAction* prev = FindAction("TabPrevAction")) prev->SetCaption("Select Previous Tab");
  if (TUiAction* help = FindAction("HelpContentsAction")) help->SetCaption(Format("%s Help", {DvProductName()}));
  if (TUiAction* about = FindAction("AboutAction")) {
    // The row's caption serves as the format text, so &About %s becomes &About Duvessa. The hint
    // on the next line is treated likewise, so a literal percent sign added to that row's texts
    // would be read as a placeholder.
    about->SetCaption(Format(about->Caption(), {DvProductName()}));
    about->SetHint(Format(about->Hint(), {DvProductName()}));
  }

  // Without the maker's address there is no site, update check or help page to open.
  if (DvMakerWebAddress().empty())
    for (std::string_view name : {"VisitSiteAction", "CheckForUpdatesAction", "HelpContentsAction",
                                  "ContextHelpAction"})
      if (TUiAction* action = FindAction(name)) {
        // Hidden rather than removed: the actions remain in the list, so their tree nodes survive
        // pruning and their keys still count as used. F1 of ContextHelpAction, for instance, is
        // not handed to another command.
        action->SetVisible(false);
        action->SetEnabled(false);
      }
}

// Gives a key to commands that have a Mac shortcut but no primary one. ProgramOptionsAction has
// only Meta+, and so asks for Ctrl+, while MacWindowMinimizeAllAction asks for Alt+Ctrl+M. When
// the wanted key is taken, the command stays without one.
void TDvActions::ResolveMacKeys()
{
  std::set<TShortCut> used;
  // Every existing key is gathered before any is assigned, so a declared key beats a translated
  // one wherever the two rows stand in the list.
  for (TUiAction* action : Actions()) AddShortCuts(used, *action);
  const std::set<TShortCut> declared = DeclaredOtherKeys();
  // Scoped commands first: their key must not depend on the view kind.
  for (const bool scoped : {true, false})
    for (TUiAction* action : Actions()) {
      // The first comparison picks the group for this pass: with scoped true it skips actions
      // whose Scope is empty, with scoped false those that have one. Commands that already have a
      // primary key or have no Mac text are passed over too.
      if (action->Scope.empty() == scoped || action->ShortCut() != 0 || action->MacShortCutStr().empty()) continue;
      const TShortCut key = DvMetaAsCtrl(VtStrToShortcutDef(action->MacShortCutStr(), 0));
      // Only scoped commands are tested against the declared keys. Otherwise one could receive
      // Ctrl plus a letter in a module where that key is free and lose it in another where a
      // command of that view uses it. An unscoped command belongs to its own view kind, so only
      // this module's keys matter.
      if (key == 0 || used.contains(key) || (scoped && declared.contains(key))) continue;
      action->SetShortCut(key);
      // Recorded at once, so when two commands want the same key the first in list order gets it
      // and the later one gets none.
      used.insert(key);
    }
}

bool TDvActions::ValidateNeedsDel(const TUiActionNode& Node) const
{
  // Nodes that stand for no action give an empty name and pass this test; they can still be
  // dropped by the kind checks below.
  const std::string name = ActionName(Node);
  if (!name.empty() && !FindAction(name)) return true;
  // What these menus list in GeneralTree is also found under Session, Tools or Help, so dropping
  // them loses no general command. The kind is tested as well as the name, so a toolbar that
  // shares one of the names is not caught here.
  if (Node.Kind == actnMenu)
    for (std::string_view dropped : {"Mac", "MacTools", "MacHelp", "MergeFile"})
      if (Node.Name == dropped) return true;
  return Node.Kind == actnToolbar && !SupportsToolbar();
}

void TDvActions::Prune(TUiActionNode& Node)
{
  // Goes from the last child to the first, because deleting a child moves those after it down by
  // one and a forward loop would skip the next. Only kept children are searched further, since a
  // deleted one takes its subtree along. Node itself is not tested, so the root always stays, as
  // does a menu that merely ends up empty.
  for (int i = Node.Count() - 1; i >= 0; --i) {
    if (ValidateNeedsDel(Node.Child(i)))
      Tree.DeleteChild(Node, i);
    else
      Prune(Node.Child(i));
  }
}

// ---------------------------------------------------------------------------
// The application module

TDvCloseCommand DvCloseCommandForKey(std::uint16_t Key, TShiftState Shift, bool MultiTab, bool Modal)
{
  if (Key != 'W') return dccNone;
  // Reduces the state to the four modifier keys, so that other members of the set, such as mouse
  // buttons, do not upset the exact comparisons below.
  const TShiftState mods = Shift * TShiftState{ssShift, ssAlt, ssCtrl, ssMeta};
  // The tests that close all windows stand before the modal test, so they also work while a dialog
  // is open. With Alt+Ctrl+W and one tab the result is dccCloseAllWindows even then; with several
  // tabs a dialog makes it dccNone.
  if (mods == TShiftState{ssShift, ssAlt, ssCtrl}) return dccCloseAllWindows;
  if (mods == TShiftState{ssAlt, ssCtrl} && !MultiTab) return dccCloseAllWindows;
  if (Modal) return dccNone;
  if (mods == TShiftState{ssCtrl}) return MultiTab ? dccCloseTab : dccCloseWindow;
  if (mods == TShiftState{ssShift, ssCtrl}) return dccCloseWindow;
  // Reached only with several tabs, as the single-tab case of this combination has returned above.
  if (mods == TShiftState{ssAlt, ssCtrl}) return dccCloseOtherTabs;
  // Any other combination ends here, including W alone and every one that contains Meta.
  return dccNone;
}

// Refers to the module without owning it; whoever created the module destroys it.
TMacActions* MacActions = nullptr;

TMacActions::TMacActions()
{
  // The most recently constructed module becomes the current one. Construction only loads the
  // table, so Create still has to be called before the module is used, which DvNewActions does.
  MacActions = this;
}

TMacActions::~TMacActions()
{
  // Clears the pointer only if it still refers to this object. If a replacement was constructed
  // before the old module was destroyed, the replacement stays current.
  if (MacActions == this) MacActions = nullptr;
}

// ---------------------------------------------------------------------------
// The general commands' store

constinit const TVtPersistentClassRec TDvCommands::ClassRec = VtClassRec<TDvCommands>("TDvCommands");

TActionsFactory TDvCommands::ActionsClass() const
{
  // Hands out the address of the function, not a module: every call through it builds a new one,
  // already validated and pruned, and gives the caller ownership.
  return &DvNewActions<TDvActions>;
}

TDvCommands& GetDvCommands()
{
  return GetInstance<TDvCommands>(*CommandsManager);
}

namespace {

// Enters the store's class in the commands registry during static initialisation, so it is known
// before main starts.
const TPrefsClassRegistration<TDvCommands> DvCommandsRegistration(GetCommandsClasses());
// The comma expression performs the assignment and then yields true for the constant, which exists
// only to have this run at start-up. ClassRec is constant-initialised, so its contents are ready
// whatever order the units start in.
[[maybe_unused]] const bool DvCommandsClassSet = (DvCommandsClass = &TDvCommands::ClassRec, true);

}  // namespace
