/*
 * Defines the commands the file views share and trims them to what a given session class can use.
 * The action table and the menu and toolbar tree form one level, which is registered at program
 * start and added by the TFileActions constructor. ValidateList then reads the session class: it
 * removes commands by verb, noun and editing support, generates commands that open files in
 * another kind of view, and fills in images and hints the table leaves out. Names tie these parts
 * together, so a rename has to be made in the table, the tree and ValidateList alike.
 */
#include "ActnFile.h"

#include "ActnImages.h"
#include "DvFileFormats.h"
#include "DvSessions.h"
#include "VtFormat.h"
#include "VtStrProcs.h"

#include <string_view>

namespace {

// Rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
constexpr TDvActionDef FileActions[] = {
    // Session
    {.Name = "FileFormatAction", .Category = "Session", .ShortHint = "Format", .LongHint = "Edits current File Format.",
     .ShortCaption = "Format"},
    {.Name = "ReloadAction", .Category = "Session", .Caption = "&Reload Files", .ShortHint = "Reload Files",
     .LongHint = "Reloads displayed files.", .Image = ActnImg::imgRefresh, .ShortCaption = "Reload", .Mac = "Meta+R",
     .Other = "F5"},
    {.Name = "RecompareAction", .Category = "Session", .Caption = "Reco&mpare Files", .ShortHint = "Recompare Files",
     .LongHint = "Recompares displayed files without reloading them.", .Image = ActnImg::imgRecompare,
     .ShortCaption = "Recompare", .Mac = "Shift+Meta+R", .Other = "Ctrl+F5", .Flags = dafNoToolbar},
    {.Name = "CompareUsingViewListAction", .Category = "Session", .Caption = "Compare Files &Using",
     .ShortHint = "Compare Files Using", .LongHint = "Compares files in picked new view.", .Flags = dafNoHandler},
    {.Name = "MergeViewAction", .Category = "Session", .Caption = "Mer&ge Files", .ShortHint = "Merge Files",
     .LongHint = "Merges files in new view.", .ShortCaption = "Merge", .Flags = dafNoToolbar},
    {.Name = "CompareToOutputListAction", .Category = "Session", .Caption = "Compare to O&utput",
     .ShortHint = "Compare to Output", .LongHint = "Compares picked side and output in new view.",
     .Flags = dafNoHandler},
    {.Name = "CompareLeftToOutputAction", .Category = "Session", .Caption = "&Left Side",
     .ShortHint = "Compare Left to Output", .LongHint = "Compares left and output in new view."},
    {.Name = "CompareCenterToOutputAction", .Category = "Session", .Caption = "&Center Side",
     .ShortHint = "Compare Center to Output", .LongHint = "Compares center and output in new view."},
    {.Name = "CompareRightToOutputAction", .Category = "Session", .Caption = "&Right Side",
     .ShortHint = "Compare Right to Output", .LongHint = "Compares right and output in new view."},
    // File
    {.Name = "OpenAction", .Category = "File", .Caption = "&Open File...", .ShortHint = "Open File",
     .LongHint = "Opens existing file into picked pane.", .Image = ActnImg::imgBrowse, .Mac = "Meta+O", .Other = "Ctrl+O"},
    {.Name = "OpenLocalAction", .Category = "File", .Caption = "Open File on File S&ystem...",
     .ShortHint = "Open File on File System", .LongHint = "Opens existing local file into picked pane.",
     .Flags = dafNoMenu},
    {.Name = "OpenProfileAction", .Category = "File", .Caption = "Open File Using &Profile...",
     .ShortHint = "Open File Using Profile", .LongHint = "Opens existing file into picked pane using profile.",
     .Flags = dafNoMenu},
    {.Name = "OpenClipboardAction", .Category = "File", .Caption = "Open &Clipboard", .ShortHint = "Open Clipboard",
     .LongHint = "Opens Clipboard contents into picked pane.", .Mac = "Shift+Meta+V", .Other = "Shift+Ctrl+V"},
    {.Name = "OpenWithListAction", .Category = "File", .Caption = "Open &With", .ShortHint = "Open With",
     .LongHint = "Opens picked file with picked application.", .Flags = dafNoHandler},
    {.Name = "AssocAppAction", .Category = "File", .Caption = "Associated Application",
     .ShortHint = "Associated Application", .LongHint = "Opens picked file with associated application."},
    {.Name = "RevealInFinderAction", .Category = "File", .Caption = "Reveal in Finder", .ShortHint = "Reveal in Finder",
     .LongHint = "Shows Finder and selects the picked file."},
    {.Name = "SaveAction", .Category = "File", .Caption = "&Save File", .ShortHint = "Save File",
     .LongHint = "Saves picked file which has been modified.", .Image = ActnImg::imgSave, .Mac = "Meta+S", .Other = "Ctrl+S"},
    {.Name = "SaveAsAction", .Category = "File", .Caption = "Save File &As...", .ShortHint = "Save File As",
     .LongHint = "Saves picked file with new name.", .Mac = "Shift+Meta+S", .Other = "F12"},
    {.Name = "SaveAsLocalAction", .Category = "File", .Caption = "Save File on Fi&le System As...",
     .ShortHint = "Save File on File System As", .LongHint = "Saves picked file with new name on file system.",
     .Flags = dafNoMenu},
    {.Name = "SaveAsProfileAction", .Category = "File", .Caption = "Save File Using Pro&file As...",
     .ShortHint = "Save File Using Profile As", .LongHint = "Saves picked file with new name using profile.",
     .Flags = dafNoMenu},
    {.Name = "ExplorerListAction", .Category = "File", .Caption = "E&xplorer", .ShortHint = "Explorer",
     .LongHint = "Shows Windows Explorer context menu for picked file.", .Flags = dafNoHandler},
    // Search
    {.Name = "DiffItemNextAction", .Category = "Search", .Caption = "&Next Difference Item",
     .ShortHint = "Next Difference Item", .LongHint = "Positions at next difference item.", .Image = ActnImg::imgDown,
     .ShortCaption = "Next Diff", .Mac = "Alt+Down", .Other = "Ctrl+N"},
    {.Name = "DiffItemPrevAction", .Category = "Search", .Caption = "&Previous Difference Item",
     .ShortHint = "Previous Difference Item", .LongHint = "Positions at previous difference item.", .Image = ActnImg::imgUp,
     .ShortCaption = "Prev Diff", .Mac = "Alt+Up", .Other = "Ctrl+P"},
    {.Name = "DiffFileNextAction", .Category = "Search", .Caption = "Next D&ifference Files",
     .ShortHint = "Next Difference Files", .LongHint = "Opens folder compare's next difference files.",
     .Image = ActnImg::imgDiffFileNext, .ShortCaption = "Next File", .Mac = "Alt+Meta+Down", .Other = "Ctrl+M",
     .Flags = dafNoToolbar},
    {.Name = "DiffFilePrevAction", .Category = "Search", .Caption = "Previ&ous Difference Files",
     .ShortHint = "Previous Difference Files", .LongHint = "Opens folder compare's previous difference files.",
     .Image = ActnImg::imgDiffFilePrev, .ShortCaption = "Prev File", .Mac = "Alt+Meta+Up", .Other = "Shift+Ctrl+M",
     .Flags = dafNoToolbar},
    // The copy and take commands share keys: a view shows one pair, by its folder session.
    // Ctrl+Alt+L locks the screen on the Linux desktops: the left ones add Shift.
    {.Name = "CopyFileRightAction", .Category = "Search", .Caption = "&Copy File to Right and Open Next Difference",
     .ShortHint = "Copy File to Right and Open Next Difference",
     .LongHint = "Copies left file to right and opens folder compare's next difference.", .Image = ActnImg::imgCopyFileRight,
     .ShortCaption = "Copy File", .Mac = "Ctrl+Alt+Right", .Other = "Ctrl+Alt+R", .Flags = dafNoToolbar},
    {.Name = "CopyFileLeftAction", .Category = "Search", .Caption = "Cop&y File to Left and Open Next Difference",
     .ShortHint = "Copy File to Left and Open Next Difference",
     .LongHint = "Copies right file to left and opens folder compare's next difference.", .Image = ActnImg::imgCopyFileLeft,
     .ShortCaption = "Copy File", .Mac = "Ctrl+Alt+Left", .Other = "Shift+Ctrl+Alt+L", .Flags = dafNoToolbar},
    {.Name = "TakeFileLeftAction", .Category = "Search", .Caption = "Take Left File and Open Next Difference",
     .ShortHint = "Take Left File and Open Next Difference",
     .LongHint = "Takes left file and opens folder merge's next difference.", .Image = ActnImg::imgCopyFileRight,
     .ShortCaption = "Take File", .Mac = "Ctrl+Alt+Left", .Other = "Shift+Ctrl+Alt+L", .Flags = dafNoToolbar},
    {.Name = "TakeFileRightAction", .Category = "Search", .Caption = "Take Right File and Open Next Difference",
     .ShortHint = "Take Right File and Open Next Difference",
     .LongHint = "Takes right file and opens folder merge's next difference.", .Image = ActnImg::imgCopyFileLeft,
     .ShortCaption = "Take File", .Mac = "Ctrl+Alt+Right", .Other = "Ctrl+Alt+R", .Flags = dafNoToolbar},
    {.Name = "ExistsNextAction", .Category = "Search", .ShortHint = "Next Existing Item",
     .LongHint = "Positions at next item, skipping over gaps.", .Mac = "Ctrl+Down", .Other = "Alt+Down"},
    {.Name = "ExistsPrevAction", .Category = "Search", .ShortHint = "Previous Existing Item",
     .LongHint = "Positions at previous item, skipping over gaps.", .Mac = "Ctrl+Up", .Other = "Alt+Up"},
    {.Name = "FindAction", .Category = "Search", .Caption = "&Find...", .ShortHint = "Find",
     .LongHint = "Finds search string.", .Image = ActnImg::imgFind, .ShortCaption = "Find", .Mac = "Meta+F",
     .Other = "Ctrl+F", .Flags = dafNoToolbar},
    {.Name = "FindNextAction", .Category = "Search", .Caption = "Find Ne&xt", .ShortHint = "Find Next",
     .LongHint = "Finds next occurrence of search string.", .Image = ActnImg::imgFindNext, .ShortCaption = "Next",
     .Mac = "Meta+G", .Other = "F3", .Flags = dafNoToolbar},
    {.Name = "FindPrevAction", .Category = "Search", .Caption = "Find Pre&vious", .ShortHint = "Find Previous",
     .LongHint = "Finds previous occurrence of search string.", .Image = ActnImg::imgFindPrev, .ShortCaption = "Prev",
     .Mac = "Shift+Meta+G", .Other = "Shift+F3", .Flags = dafNoToolbar},
    {.Name = "GoLeftAction", .Category = "Search", .ShortHint = "Go Left",
     .LongHint = "Positions in pane left of current one.", .Mac = "Shift+Ctrl+Left", .Other = "Alt+Left"},
    {.Name = "GoRightAction", .Category = "Search", .ShortHint = "Go Right",
     .LongHint = "Positions in pane right of current one.", .Mac = "Shift+Ctrl+Right", .Other = "Alt+Right"},
    {.Name = "GoNextAction", .Category = "Search", .ShortHint = "Go Next",
     .LongHint = "Positions in pane after current one.", .Mac = "F6", .Other = "F6"},
    {.Name = "GoPrevAction", .Category = "Search", .ShortHint = "Go Prev",
     .LongHint = "Positions in pane before current one.", .Mac = "Shift+F6", .Other = "Shift+F6"},
    // Display filters
    {.Name = "FavCompareAllAction", .Category = "Favorites", .Caption = "Show All", .ShortHint = "Show All",
     .LongHint = "Shows same, left orphan, right orphan and difference items.", .Image = ActnImg::imgFavAll,
     .ShortCaption = "All", .Mac = "Meta+1"},
    {.Name = "FavDiffAction", .Category = "Favorites", .Caption = "Show Differences", .ShortHint = "Show Differences",
     .LongHint = "Shows left orphan, right orphan and difference items.", .Image = ActnImg::imgFavDiff,
     .ShortCaption = "Diffs", .Mac = "Meta+2"},
    {.Name = "FavSameAction", .Category = "Favorites", .Caption = "Show Same", .ShortHint = "Show Same",
     .LongHint = "Shows same items.", .Image = ActnImg::imgFavSame, .ShortCaption = "Same", .Mac = "Meta+3"},
    {.Name = "FavCompareNoneAction", .Category = "View", .Caption = "Show None", .ShortHint = "Show None",
     .LongHint = "Shows no items.", .Image = ActnImg::imgFavNone, .ShortCaption = "None", .Mac = "Meta+4",
     .Flags = dafNoMenu | dafNoToolbar},
    {.Name = "TogSameAction", .Category = "Toggles", .ShortHint = "Toggle Same", .LongHint = "Shows or hides same items.",
     .ShortCaption = "Same"},
    {.Name = "TogLeftOrphanAction", .Category = "Toggles", .ShortHint = "Toggle Left Orphans",
     .LongHint = "Shows or hides left orphan items.", .ShortCaption = "Left"},
    {.Name = "TogRightOrphanAction", .Category = "Toggles", .ShortHint = "Toggle Right Orphans",
     .LongHint = "Shows or hides right orphan items.", .ShortCaption = "Right"},
    {.Name = "TogDiffAction", .Category = "Toggles", .ShortHint = "Toggle Differences",
     .LongHint = "Shows or hides difference items.", .ShortCaption = "Diffs"},
    // View
    {.Name = "ShowWSAction", .Category = "View", .Caption = "Visible &Whitespace", .ShortHint = "Visible Whitespace",
     .LongHint = "Shows or hides visible spaces, tabs.", .Image = ActnImg::imgShowWS, .ShortCaption = "Space",
     .Flags = dafAutoCheck | dafNoToolbar},
    {.Name = "DisplayFontAction", .Category = "View", .Caption = "Display &Font...", .Image = ActnImg::imgDisplayFont,
     .ShortCaption = "Font", .Flags = dafNoMenu | dafNoToolbar},
    {.Name = "DisplayFontIncreaseAction", .Category = "View", .Caption = "Increase Display Font Size",
     .Image = ActnImg::imgDisplayFontIncrease, .ShortCaption = "+Font", .Mac = "Meta++", .MacSecondary = "Meta+=",
     .Other = "Ctrl+Num +", .OtherSecondary = "Ctrl+=", .Flags = dafNoMenu | dafNoToolbar},
    {.Name = "DisplayFontDecreaseAction", .Category = "View", .Caption = "Decrease Display Font Size",
     .Image = ActnImg::imgDisplayFontDecrease, .ShortCaption = "-Font", .Mac = "Meta+-", .Other = "Ctrl+Num -",
     .OtherSecondary = "Ctrl+-", .Flags = dafNoMenu | dafNoToolbar},
    // The keypad's 0 has no key name in the stored texts: its key code (96).
    {.Name = "DisplayFontResetAction", .Category = "View", .Caption = "Reset Display Font Size",
     .Image = ActnImg::imgDisplayFontReset, .ShortCaption = "Font0", .Mac = "Meta+0", .Other = "Ctrl+K96",
     .Flags = dafNoMenu | dafNoToolbar},
    {.Name = "SideBySideAction", .Category = "View", .Caption = "&Side-by-Side Layout",
     .ShortHint = "Side-by-Side Layout", .LongHint = "Arranges panes left and right of each other.",
     .Image = ActnImg::imgSideBySide, .ShortCaption = "Normal", .Flags = dafAutoCheck | dafNoToolbar, .GroupIndex = 20},
    {.Name = "OverUnderAction", .Category = "View", .Caption = "&Over-Under Layout", .ShortHint = "Over-Under Layout",
     .LongHint = "Arranges panes above and below each other.", .Image = ActnImg::imgOverUnder, .ShortCaption = "Stacked",
     .Flags = dafAutoCheck | dafNoToolbar, .GroupIndex = 20},
    {.Name = "ShowSpecInfoAction", .Category = "View", .Caption = "File &Info", .ShortHint = "File Info",
     .LongHint = "Shows or hides file information.", .Image = ActnImg::imgInfo, .ShortCaption = "Info",
     .Flags = dafAutoCheck | dafNoToolbar},
};

// Items carry the action's name without its Action suffix: 'Reload' here is ReloadAction in the
// table. Some items have no row in FileActions: 'CompareUsingHexCompare' and 'OpenTextEdit', for
// example, match actions that ValidateList generates. One name may stand in several menus, as
// 'Open' does in File and MergeFile, and a separator may share its name with an item, as 'Find'
// does.
constexpr std::string_view FileTree = R"(
  'Session: Menu' (
    'Swap: MenuItem' 'Reload: MenuItem' 'Recompare: MenuItem' 'Views: SeparatorItem'
    'CompareUsingViewList: SubmenuItem' (
      'CompareUsingTextCompare: MenuItem' 'CompareUsingHexCompare: MenuItem' 'CompareUsingMediaCompare: MenuItem'
      'CompareUsingPixCompare: MenuItem' 'CompareUsingRegCompare: MenuItem' 'CompareUsingTableCompare: MenuItem'
      'CompareUsingVerCompare: MenuItem' 'CompareUsingXMLCompare: MenuItem')
    'MergeView: MenuItem'
    'CompareToOutputList: SubmenuItem' (
      'CompareLeftToOutput: MenuItem' 'CompareCenterToOutput: MenuItem' 'CompareRightToOutput: MenuItem'))
  'File: Menu' (
    'Open: MenuItem' 'OpenLocal: MenuItem' 'OpenProfile: MenuItem' 'OpenClipboard: MenuItem'
    'OpenWithList: SubmenuItem' (
      'AssocApp: MenuItem' 'RevealInFinder: MenuItem' 'N1: SeparatorItem' 'OpenTextEdit: MenuItem'
      'OpenTextPatch: MenuItem')
    'Save: MenuItem' 'SaveAs: MenuItem' 'SaveAsLocal: MenuItem' 'SaveAsProfile: MenuItem'
    'ExplorerList: SubmenuItem' ())
  'MergeFile: Menu' (
    'Open: MenuItem' 'OpenLocal: MenuItem' 'OpenProfile: MenuItem' 'OpenClipboard: MenuItem'
    'OpenWithList: SubmenuItem' () 'Save: MenuItem' 'SaveAs: MenuItem' 'SaveAsLocal: MenuItem'
    'SaveAsProfile: MenuItem' 'ExplorerList: SubmenuItem' () 'Settings: SeparatorItem' 'Swap: MenuItem'
    'Reload: MenuItem' 'Recompare: MenuItem')
  'Edit: Menu' ()
  'Search: Menu' (
    'DiffItemNext: MenuItem' 'DiffItemPrev: MenuItem' 'DiffFileNext: MenuItem' 'DiffFilePrev: MenuItem'
    'CopyFileRight: MenuItem' 'CopyFileLeft: MenuItem' 'TakeFileLeft: MenuItem' 'TakeFileRight: MenuItem'
    'Find: SeparatorItem' 'Find: MenuItem' 'FindNext: MenuItem' 'FindPrev: MenuItem')
  'View: Menu' (
    'FavCompareAll: MenuItem' 'FavDiff: MenuItem' 'FavSame: MenuItem' 'FavCompareNone: MenuItem'
    'InsigIgnored: SeparatorItem' 'InsigIgnored: MenuItem' 'SameModIgnored: MenuItem' 'Display: SeparatorItem'
    'ShowWS: MenuItem' 'DisplayFont: MenuItem' 'DisplayFontIncrease: MenuItem' 'DisplayFontDecrease: MenuItem'
    'DisplayFontReset: MenuItem' 'Layout: SeparatorItem' 'SideBySide: MenuItem' 'OverUnder: MenuItem'
    'ShowSpecInfo: MenuItem')
  'Main: Toolbar' (
    'SessionLocked: ToolButton' 'DisplayFilters: SeparatorButton' 'FavCompareAll: ToolButton' 'FavDiff: ToolButton'
    'FavSame: ToolButton' 'FavCompareNone: ToolButton' 'TogSame: ToolButton' 'TogLeftOrphan: ToolButton'
    'TogRightOrphan: ToolButton' 'TogDiff: ToolButton'
    'Rules: ToolButton' 'FileFormat: SubmenuButton' () 'Edit: SeparatorButton' 'Undo: ToolButton'
    'Redo: ToolButton' 'Copy: ToolButton' 'Search: SeparatorButton' 'DiffItemNext: ToolButton'
    'DiffItemPrev: ToolButton' 'DiffFileNext: ToolButton' 'DiffFilePrev: ToolButton' 'CopyFileRight: ToolButton'
    'CopyFileLeft: ToolButton' 'TakeFileLeft: ToolButton' 'TakeFileRight: ToolButton' 'Find: ToolButton'
    'FindNext: ToolButton' 'FindPrev: ToolButton'
    'Specs: SeparatorButton' 'Swap: ToolButton' 'Reload: ToolButton' 'Recompare: ToolButton'
    'Report: ToolButton' 'Info: ToolButton' 'MergeView: ToolButton' 'View: SeparatorButton' 'ShowWS: ToolButton'
    'DisplayFont: SubmenuButton' () 'DisplayFontIncrease: ToolButton' 'DisplayFontDecrease: ToolButton'
    'DisplayFontReset: ToolButton' 'SideBySide: ToolButton' 'OverUnder: ToolButton' 'ShowSpecInfo: ToolButton')
)";
#pragma GCC diagnostic pop

// Must stay above the registration below: objects in one source file are initialized in the order
// of their definitions, so the level is complete when it is registered.
const TDvActionsLevel FileLevel{FileActions, FileTree};
const TDvActionsLevelRegistration FileLevelRegistration(FileLevel);

// The Id is the middle part of the generated names, so its spelling, capitals included, must agree
// with the items in FileTree. The order is also that of the CompareUsing items there. Each row
// holds the address of a session class variable, not its value, so the class is read when the row
// is used and may be null then.
const TDvSessionKindNew CompareUsingKinds[] = {
    {"TextCompare", &TextCompareSessionClass},   {"HexCompare", &HexCompareSessionClass},
    {"MediaCompare", &MediaCompareSessionClass}, {"PixCompare", &PixCompareSessionClass},
    {"RegCompare", &RegCompareSessionClass},     {"TableCompare", &TableCompareSessionClass},
    {"VerCompare", &VerCompareSessionClass},     {"XMLCompare", &XmlCompareSessionClass},
};

// The long hints of the four display-font commands for one font entry. Prop is the key, compared
// with what DisplayFontProp returns.
struct TFontHints {
  int Prop;
  std::string_view Set, Increase, Decrease, Reset;
};
// A module whose DisplayFontProp is in no row loses the display-font commands in ValidateList, so
// a new font entry needs a row here as well as its constant.
constexpr TFontHints FontHints[] = {
    {DvDisplayFontEditor, "Sets editor font.", "Increases editor font size.", "Decreases editor font size.",
     "Resets editor font size."},
    {DvDisplayFontHex, "Sets hex font.", "Increases hex font size.", "Decreases hex font size.",
     "Resets hex font size."},
    {DvDisplayFontListing, "Sets listing font.", "Increases listing font size.", "Decreases listing font size.",
     "Resets listing font size."},
};

// Edit and patch views are grouped because ValidateList takes the same commands from both: file
// format, reload, recompare, and copying or taking a file to reach the next difference.
bool FileVerbEditsOrPatches(TSessionVerb Verb)
{
  return Verb == verbEdit || Verb == verbPatch;
}

// One editable side is enough. A class that can edit just its output therefore counts as editing
// and keeps the save commands.
bool ClassSupportsAnyEditing(const TSessionClassRec& Class)
{
  // Walks the sides as integers from fsLeft up to and including fsOutput, so it depends on the
  // sides having consecutive values with fsOutput as the highest one to test.
  for (int side = fsLeft; side <= fsOutput; ++side)
    if (Class.SupportsEditing(static_cast<TFileSide>(side))) return true;
  return false;
}

// Sets both states, since an action could otherwise be visible but disabled or enabled but hidden.
void ShowAndEnable(TUiAction* Action)
{
  // Takes the result of FindAction directly, so a command that is not in the list is passed over
  // here and callers need no test of their own.
  if (!Action) return;
  Action->SetVisible(true);
  Action->SetEnabled(true);
}

}  // namespace

// The span refers to the static table, so it stays valid for the whole run. A caller has to
// dereference Class and test the result for null before using it, as ValidateList does.
std::span<const TDvSessionKindNew> DvCompareUsingKinds()
{
  return CompareUsingKinds;
}

// The TSessionActions constructor has already run when this level is added, so the file level
// comes after whatever that constructor set up.
TFileActions::TFileActions()
{
  AddLevel(FileLevel);
}

// The default for modules that don't override it. The result selects the row of FontHints: an
// override returning DvDisplayFontHex (102) gets "Sets hex font." as the hint, while a value
// without a row, such as 103, removes the font commands.
int TFileActions::DisplayFontProp() const
{
  return DvDisplayFontListing;
}

// The two named buttons answer false without asking the base class, because the && chain stops at
// the first false part. For other names the base class decides.
bool TFileActions::DropdownBtnIsRadio(std::string_view Name) const
{
  return Name != "FileFormatDropDownBtn" && Name != "DisplayFontDropDownBtn" && TSessionActions::DropdownBtnIsRadio(Name);
}

// Adapts the list to the session class in one pass. Most steps depend on the verb (compare, merge,
// edit or patch), some on the noun or on the related classes the session class names. Actions are
// looked up by name and may be absent, so a result of FindAction is tested before it is used.
void TFileActions::ValidateList()
{
  // The base class goes first so that the visibility, images and hints set below are applied after
  // its own changes and are not overwritten by them.
  TSessionActions::ValidateList();
  const TSessionClass c = SessionClass();
  // Without a session class there is no verb or noun to go by, so the list stays as the base class
  // left it. The lines below rely on this test when they dereference c.
  if (!c) return;
  const TSessionVerb verb = c->Verb();
  const TSessionNoun noun = c->Noun();
  const bool editOrPatch = FileVerbEditsOrPatches(verb);
  // Shortens the removal of several actions. The names are matched as text, so a misspelled one is
  // not noticed by the compiler.
  const auto removeAll = [this](std::initializer_list<std::string_view> Names) {
    for (std::string_view name : Names) RemoveAction(name);
  };

  // The order of the tests matters: FormatClass is checked for null before InheritsFrom is called
  // on it. The command thus survives for compare and merge classes that have a format class not
  // derived from TBasicFileFormat.
  if (editOrPatch || !c->FormatClass() || c->FormatClass()->InheritsFrom(&TBasicFileFormat::ClassRec))
    RemoveAction("FileFormatAction");
  if (editOrPatch) removeAll({"ReloadAction", "RecompareAction"});

  // Just compare views offer the other compare kinds. For the rest the submenu's own action goes
  // and no entries are generated for it.
  if (verb != verbCompare) {
    RemoveAction("CompareUsingViewListAction");
  } else {
    // Generates one command for each kind whose class is set, in table order. The current kind is
    // not left out, so a hex compare also lists hex compare.
    for (const TDvSessionKindNew& kind : CompareUsingKinds) {
      const TSessionClass other = *kind.Class;
      // The class variable is read here, at validation, and a kind whose variable is null simply
      // gets no command.
      if (!other) continue;
      // The Id TextCompare gives the action CompareUsingTextCompareAction and the name
      // CompareUsingTextCompareExecute, so a new row in the table also needs a handler named in
      // this way. The %0:s in both hint texts is replaced by the class title, while the caption
      // and image come from the class itself.
      AddValidatedAction("CompareUsing" + std::string(kind.Id) + "Action", "Session", other->ClassCaption(),
                         Format(VtHint("Compare Files Using %0:s", "Compares files in new %0:s view."),
                                {other->ClassTitle()}),
                         other->ImageIndex(), {}, "CompareUsing" + std::string(kind.Id) + "Execute");
    }
  }

  // The command needs a merge class to open. Where there is one, the command takes over that
  // class's image, since its row in the table names none.
  if (!c->MergeSessionClass())
    RemoveAction("MergeViewAction");
  else if (TUiAction* merge = FindAction("MergeViewAction"))
    merge->SetImageIndex(c->MergeSessionClass()->ImageIndex());
  // Comparing with the output needs a compare class to open the new view with. The submenu's
  // action and its three entries go together, so that no entry is left without its parent.
  if (!c->CompareSessionClass())
    removeAll({"CompareToOutputListAction", "CompareLeftToOutputAction", "CompareCenterToOutputAction",
               "CompareRightToOutputAction"});
  // Patch views lose the commands that open a file into a pane. The Open With commands added below
  // are not affected by this.
  if (verb == verbPatch) removeAll({"OpenAction", "OpenLocalAction", "OpenProfileAction", "OpenClipboardAction"});

  // Adds one Open With command by the same naming scheme as above: the Id TextEdit gives
  // OpenTextEditAction and OpenTextEditExecute, and FileTree has the matching item 'OpenTextEdit'.
  // A null class adds nothing.
  const auto addOpenWith = [this](std::string_view Id, TSessionClass Class) {
    if (!Class) return;
    AddValidatedAction("Open" + std::string(Id) + "Action", "File", Class->ClassCaption(),
                       Format(VtHint("Open With %0:s View", "Opens picked file in new %0:s view."),
                              {Class->ClassTitle()}),
                       Class->ImageIndex(), {}, "Open" + std::string(Id) + "Execute");
  };
  // Any of these nouns can be opened in the text editor, except from a view that is an editor
  // already. A hex compare gets Text Edit alone, a text compare gets both commands, a text patch
  // gets Text Edit and a text edit gets Text Patch.
  if (verb != verbEdit &&
      (noun == nounHex || noun == nounReg || noun == nounTable || noun == nounText || noun == nounXML))
    addOpenWith("TextEdit", TextEditSessionClass);
  // Narrower than the test above: the noun must be text, and the verb may be edit.
  if (verb != verbPatch && noun == nounText) addOpenWith("TextPatch", TextPatchSessionClass);

  // Worked out once, because both the save commands and Undo and Redo depend on it.
  const bool editing = ClassSupportsAnyEditing(*c);
  if (!editing) removeAll({"SaveAction", "SaveAsAction", "SaveAsLocalAction", "SaveAsProfileAction"});
  // Has no condition, unlike the steps around it, so the command is removed whatever the verb and
  // noun.
  RemoveAction("ExplorerListAction");
  // Undo and Redo have no row in FileActions. They are shown just where some side can be edited;
  // otherwise this pass leaves them as they were.
  if (editing)
    for (std::string_view name : {"UndoAction", "RedoAction"})
      if (TUiAction* action = FindAction(name)) {
        ShowAndEnable(action);
        // Edit views alone get the toolbar permission here. For other verbs the flag keeps the
        // value it had.
        if (verb == verbEdit) action->ToolbarAllowed = true;
      }
  // Copy does not depend on editing, since text can be copied from a view that cannot change it.
  // The toolbar permission follows the same rule as for Undo and Redo.
  if (TUiAction* copy = FindAction("CopyAction")) {
    ShowAndEnable(copy);
    if (verb == verbEdit) copy->ToolbarAllowed = true;
  }
  // Needs no test for null, because ShowAndEnable makes it. Select All gets no toolbar permission,
  // not even in edit views.
  ShowAndEnable(FindAction("SelectAllAction"));

  // Patch views keep these two commands; edit views are the only ones to lose them here.
  if (verb == verbEdit) removeAll({"DiffFileNextAction", "DiffFilePrevAction"});
  // Compare and merge views keep both the copy pair and the take pair after this step. The pairs
  // share shortcuts, so whatever narrows them further must leave one pair active at a time.
  if (editOrPatch)
    removeAll({"CopyFileRightAction", "CopyFileLeftAction", "TakeFileLeftAction", "TakeFileRightAction"});
  // Patch views keep the commands that skip gaps and move between panes, which is why the test is
  // on edit alone and not on editOrPatch.
  if (verb == verbEdit)
    removeAll({"ExistsNextAction", "ExistsPrevAction", "GoLeftAction", "GoRightAction", "GoNextAction",
               "GoPrevAction"});

  // The display filters sort items into same, orphan and different, and are kept for compare views
  // alone. A merge view loses them too, although it also shows differences.
  if (verb != verbCompare) {
    removeAll({"FavCompareAllAction", "FavDiffAction", "FavSameAction", "FavCompareNoneAction", "TogSameAction",
               "TogLeftOrphanAction", "TogRightOrphanAction", "TogDiffAction"});
  } else {
    // The rows of these toggles name no image, so without this step they would have none from the
    // table. The numbers come from the header, where they stand for images drawn in the user's
    // file colours.
    const std::pair<std::string_view, TImageIndex> toggles[] = {{"TogSameAction", DvImageTogSame},
                                                                {"TogLeftOrphanAction", DvImageTogLeftOrphan},
                                                                {"TogRightOrphanAction", DvImageTogRightOrphan},
                                                                {"TogDiffAction", DvImageTogDiff}};
    for (const auto& [name, image] : toggles)
      if (TUiAction* action = FindAction(name)) action->SetImageIndex(image);
  }
  // The opposite case to the filters above: this command is kept for merge views alone. It has no
  // row in FileActions, so the lookup is tested before the image is set.
  if (verb == verbMerge) {
    if (TUiAction* same = FindAction("SameModIgnoredAction")) same->SetImageIndex(DvImageSameModIgnored);
  } else {
    RemoveAction("SameModIgnoredAction");
  }

  // Stays null when no row matches, which the next step takes as having no display font.
  // DisplayFontProp is virtual, so a derived module's override is the one asked. The pointer
  // refers to the static table and stays valid.
  const TFontHints* hints = nullptr;
  for (const TFontHints& h : FontHints)
    if (h.Prop == DisplayFontProp()) hints = &h;
  // The four commands are removed together, since they all act on the same font entry.
  if (!hints) {
    removeAll({"DisplayFontAction", "DisplayFontIncreaseAction", "DisplayFontDecreaseAction",
               "DisplayFontResetAction"});
  } else {
    // Pairs each command with its text from the chosen row. For DvDisplayFontEditor (101) the
    // increase command gets "Increases editor font size."
    const std::pair<std::string_view, std::string_view> fonts[] = {{"DisplayFontAction", hints->Set},
                                                                   {"DisplayFontIncreaseAction", hints->Increase},
                                                                   {"DisplayFontDecreaseAction", hints->Decrease},
                                                                   {"DisplayFontResetAction", hints->Reset}};
    // The table gives these commands a caption but no hints, because the long hint depends on the
    // font. The caption serves as the first part of the hint and the text from the row as the
    // second.
    for (const auto& [name, longHint] : fonts)
      if (TUiAction* action = FindAction(name)) action->SetHint(VtHint(action->Caption(), longHint));
    // The row carries dafNoToolbar. Edit views permit the button after all, but for choosing the
    // font and not for the three size commands.
    if (TUiAction* font = FindAction("DisplayFontAction"); font && verb == verbEdit) font->ToolbarAllowed = true;
  }

  // The two layouts arrange panes in relation to each other. They form one group (GroupIndex 20),
  // so they are removed as a pair.
  if (verb == verbEdit) removeAll({"SideBySideAction", "OverUnderAction"});
  // Edit views keep the file information command; patch views are the only ones to lose it here.
  if (verb == verbPatch) RemoveAction("ShowSpecInfoAction");
}
