/*
 * Declares the commands of the table views as two constant tables, one with the properties of the
 * commands and one, in text form, with their places in menus, toolbar and popup menus. Both are
 * joined into one level, which is registered during static initialisation and added by the
 * constructor of TTableActions on top of the file commands. The constructor then finds further
 * commands by name and rewords them from lines to rows. The overrides after it decide visibility
 * by category or name, and the end of the file links the comparison's command store to its factory
 * and registers it.
 */
#include "ActnTable.h"

#include "ActnImages.h"
#include "DvColors.h"
#include "DvState.h"
#include "TableDetect.h"
#include "TableSession.h"

#include <string_view>

namespace {

// Rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
constexpr TDvActionDef TableActions[] = {
    {.Name = "AlignWithAction", .Category = "Edit", .Caption = "Align &With...", .ShortHint = "Align With",
     .LongHint = "Marks selected rows for manual realignment.", .Mac = "Shift+Meta+A", .Other = "F7"},
    {.Name = "CopyRightAction", .Category = "Edit", .Caption = "Cop&y to Right", .ShortHint = "Copy to Right",
     .LongHint = "Copies selected rows to right pane.", .Image = ActnImg::imgCopyRight, .ShortCaption = "Copy",
     .Mac = "Alt+Meta+Right", .Other = "Ctrl+R", .Flags = dafNoMenu | dafNoToolbar},
    {.Name = "CopyLeftAction", .Category = "Edit", .Caption = "Cop&y to Left", .ShortHint = "Copy to Left",
     .LongHint = "Copies selected rows to left pane.", .Image = ActnImg::imgCopyLeft, .ShortCaption = "Copy",
     .Mac = "Alt+Meta+Left", .Other = "Ctrl+L", .Flags = dafNoMenu | dafNoToolbar},
    {.Name = "CopySideAction", .Category = "Edit", .ShortHint = "Copy to Other Side",
     .LongHint = "Copies selected rows to pane on other side.", .Flags = dafNoHandler},
    {.Name = "CopyCellRightAction", .Category = "Edit", .Caption = "Cop&y Cells to Right",
     .ShortHint = "Copy Cells to Right", .LongHint = "Copies selected cells to right pane.",
     .Image = ActnImg::imgCopyRight, .ShortCaption = "Copy Cells", .Mac = "Ctrl+Meta+Right",
     .Other = "Shift+Ctrl+R", .Flags = dafNoMenu | dafNoToolbar},
    {.Name = "CopyCellLeftAction", .Category = "Edit", .Caption = "Cop&y Cells to Left",
     .ShortHint = "Copy Cells to Left", .LongHint = "Copies selected cells to left pane.",
     .Image = ActnImg::imgCopyLeft, .ShortCaption = "Copy Cells", .Mac = "Ctrl+Meta+Left",
     .Other = "Shift+Ctrl+L", .Flags = dafNoMenu | dafNoToolbar},
    {.Name = "CopyCellSideAction", .Category = "Edit", .ShortHint = "Copy Cells to Other Side",
     .LongHint = "Copies selected cells to pane on other side.", .Flags = dafNoToolbar | dafNoHandler},
    {.Name = "DeleteAction", .Category = "Edit", .Caption = "&Delete", .ShortHint = "Delete",
     .LongHint = "Deletes selection.", .Image = ActnImg::imgDelete, .ShortCaption = "Delete",
     .Flags = dafNoToolbar},
    {.Name = "DeleteItemAction", .Category = "Edit", .Caption = "&Delete Row", .ShortHint = "Delete Row",
     .LongHint = "Deletes selected rows."},
    {.Name = "DeleteColAction", .Category = "Edit", .Caption = "&Delete Column", .ShortHint = "Delete Column",
     .LongHint = "Deletes selected columns."},
    {.Name = "InsertItemBeforeAction", .Category = "Edit", .Caption = "Insert Row &Before",
     .ShortHint = "Insert Row Before", .LongHint = "Inserts new rows before selected ones.",
     .Mac = "Shift+Ctrl+Enter", .Other = "Shift+Ctrl+Enter"},
    {.Name = "InsertItemAfterAction", .Category = "Edit", .Caption = "&Insert Row After",
     .ShortHint = "Insert Row After", .LongHint = "Inserts new rows after selected ones.", .Mac = "Ctrl+Enter",
     .Other = "Ctrl+Enter"},
    {.Name = "InsertColBeforeAction", .Category = "Edit", .Caption = "Insert Column B&efore",
     .ShortHint = "Insert Column Before", .LongHint = "Inserts new columns before selected ones."},
    {.Name = "InsertColAfterAction", .Category = "Edit", .Caption = "I&nsert Column After",
     .ShortHint = "Insert Column After", .LongHint = "Inserts new columns after selected ones."},
    {.Name = "ModifyAction", .Category = "Edit", .Caption = "&Modify...", .ShortHint = "Modify",
     .LongHint = "Modifies cell text.", .Mac = "Alt+Enter", .Other = "F2"},
    {.Name = "SortAction", .Category = "Edit", .Caption = "&Sort...", .ShortHint = "Sort",
     .LongHint = "Sorts selected data."},
    {.Name = "DiffNextAction", .Category = "Search", .Caption = "Nex&t Difference Cell",
     .ShortHint = "Next Difference Cell", .LongHint = "Positions at next difference cell.", .Mac = "Ctrl+Alt+Down",
     .Other = "Shift+Ctrl+N"},
    {.Name = "DiffPrevAction", .Category = "Search", .Caption = "Previo&us Difference Cell",
     .ShortHint = "Previous Difference Cell", .LongHint = "Positions at previous difference cell.",
     .Mac = "Ctrl+Alt+Up", .Other = "Shift+Ctrl+P"},
    {.Name = "DiffSheetNextAction", .Category = "Search", .Caption = "Next Difference &Sheet",
     .ShortHint = "Next Difference Sheet", .LongHint = "Positions at next difference sheet."},
    {.Name = "DiffSheetPrevAction", .Category = "Search", .Caption = "Previous Difference S&heet",
     .ShortHint = "Previous Difference Sheet", .LongHint = "Positions at previous difference sheet."},
    FileEditNextActionDef,
    FileEditPrevActionDef,
    FileReplaceActionDef,
    FileGoToActionDef("Positions at specified row and column."),
    {.Name = "ColHideSameAction", .Category = "View", .Caption = "&Hide Same Columns",
     .ShortHint = "Hide Same Columns", .LongHint = "Hides same columns.", .Flags = dafAutoCheck},
    {.Name = "ColDetectSizeAction", .Category = "View", .Caption = "&Resize Columns to Fit",
     .ShortHint = "Resize Columns to Fit", .LongHint = "Makes columns wide enough for data to be fully visible."},
    {.Name = "ShowItemNumAction", .Category = "View", .Caption = "Row &Numbers", .ShortHint = "Row Numbers",
     .LongHint = "Shows or hides row numbers.", .Image = ActnImg::imgShowItemNum, .ShortCaption = "Row #s",
     .Flags = dafAutoCheck | dafNoToolbar},
    {.Name = "ShowThumbnailAction", .Category = "View", .Caption = "Thu&mbnail", .ShortHint = "Thumbnail",
     .LongHint = "Shows or hides thumbnail view.", .Image = ActnImg::imgShowThumbnail, .ShortCaption = "Thumb",
     .Flags = dafAutoCheck | dafNoToolbar},
    {.Name = "ShowDetailsAction", .Category = "View", .Caption = "Text &Details", .ShortHint = "Text Details",
     .LongHint = "Shows or hides text details panel.", .Image = ActnImg::imgShowTextDetails,
     .ShortCaption = "Details", .Flags = dafAutoCheck | dafNoToolbar},
};
#pragma GCC diagnostic pop

// Entries read 'Name: Kind', with the children in parentheses, and use a command's name without
// "Action": 'AlignWith: MenuItem' stands for AlignWithAction. The compiler can't check these names
// against TableActions, so a renamed command has to be changed here too, in the main menu, the
// toolbar and the popup menus that list it. Names such as N1 may repeat because they sit under
// different parents: the Edit popup has an N1 and so has its OpenWithList submenu.
constexpr std::string_view TableTree = R"(
  'Edit: Menu' (
    'Redo: MenuItem' 'Sided: SeparatorItem' 'AlignWith: MenuItem' 'CopyRight: MenuItem' 'CopyLeft: MenuItem'
    'CopySide: MenuItem' 'CopyCellRight: MenuItem' 'CopyCellLeft: MenuItem' 'CopyCellSide: MenuItem'
    'Paste: MenuItem' 'Delete: MenuItem' 'DeleteItem: MenuItem' 'DeleteCol: MenuItem'
    'InsertItemBefore: MenuItem' 'InsertItemAfter: MenuItem' 'InsertColBefore: MenuItem'
    'InsertColAfter: MenuItem' 'Modify: MenuItem' 'Sort: MenuItem')
  'Search: Menu' (
    'DiffNext: MenuItem' 'DiffPrev: MenuItem' 'DiffItemPrev: MenuItem' 'DiffSheetNext: MenuItem'
    'DiffSheetPrev: MenuItem' 'TakeFileRight: MenuItem' 'Edit: SeparatorItem' 'EditNext: MenuItem'
    'EditPrev: MenuItem' 'Find: MenuItem' 'Replace: MenuItem' 'FindPrev: MenuItem' 'GoTo: SeparatorItem'
    'GoTo: MenuItem')
  'View: Menu' (
    'SameModIgnored: MenuItem' 'Cols: SeparatorItem' 'ColHideSame: MenuItem' 'ColDetectSize: MenuItem'
    'ShowWS: MenuItem' 'ShowItemNum: MenuItem' 'OverUnder: MenuItem' 'ShowThumbnail: MenuItem'
    'ShowDetails: MenuItem')
  'Main: Toolbar' (
    'Redo: ToolButton' 'CopyRight: ToolButton' 'CopyLeft: ToolButton' 'CopySide: ToolButton'
    'CopyCellRight: ToolButton' 'CopyCellLeft: ToolButton' 'CopyCellSide: ToolButton' 'Cut: ToolButton'
    'Copy: ToolButton' 'Paste: ToolButton' 'Delete: ToolButton' 'Find: ToolButton' 'Replace: ToolButton'
    'FindPrev: ToolButton' 'GoTo: ToolButton' 'ShowWS: ToolButton' 'ShowItemNum: ToolButton'
    'OverUnder: ToolButton' 'ShowThumbnail: ToolButton' 'ShowDetails: ToolButton')
  'Edit: PopupMenu' (
    'AlignWith: MenuItem' 'CopyRight: MenuItem' 'CopyLeft: MenuItem' 'CopySide: MenuItem'
    'CopyCellRight: MenuItem' 'CopyCellLeft: MenuItem' 'CopyCellSide: MenuItem' 'N1: SeparatorItem'
    'Cut: MenuItem' 'Copy: MenuItem' 'Paste: MenuItem' 'Delete: MenuItem' 'DeleteItem: MenuItem'
    'DeleteCol: MenuItem' 'InsertItemBefore: MenuItem' 'InsertItemAfter: MenuItem' 'InsertColBefore: MenuItem'
    'InsertColAfter: MenuItem' 'Modify: MenuItem' 'Sort: MenuItem' 'N2: SeparatorItem' 'Open: MenuItem'
    'OpenLocal: MenuItem' 'OpenProfile: MenuItem' 'OpenClipboard: MenuItem'
    'OpenWithList: SubmenuItem' (
      'AssocApp: MenuItem' 'RevealInFinder: MenuItem' 'N1: SeparatorItem' 'OpenTextEdit: MenuItem')
    'Save: MenuItem' 'SaveAs: MenuItem' 'SaveAsLocal: MenuItem' 'SaveAsProfile: MenuItem'
    'ExplorerList: SubmenuItem' ())
  'DetailsEdit: PopupMenu' (
    'CopyRight: MenuItem' 'CopyLeft: MenuItem' 'CopySide: MenuItem' 'CopyCellRight: MenuItem'
    'CopyCellLeft: MenuItem' 'CopyCellSide: MenuItem' 'N1: SeparatorItem' 'Cut: MenuItem' 'Copy: MenuItem'
    'Paste: MenuItem' 'Delete: MenuItem' 'Modify: MenuItem')
  'Header: PopupMenu' ('DeleteCol: MenuItem' 'InsertColBefore: MenuItem' 'InsertColAfter: MenuItem')
  'Gutter: PopupMenu' (
    'CopyRight: MenuItem' 'CopyLeft: MenuItem' 'CopySide: MenuItem' 'CopyCellRight: MenuItem'
    'CopyCellLeft: MenuItem' 'CopyCellSide: MenuItem' 'N1: SeparatorItem' 'DeleteItem: MenuItem'
    'InsertItemBefore: MenuItem' 'InsertItemAfter: MenuItem' 'N2: SeparatorItem' 'ShowItemNum: MenuItem')
)";

// Binds the properties to the tree. There is one such object for the whole program, and the
// TTableActions constructor passes this same one for its instances, so it must stay unchanged
// after start-up.
const TDvActionsLevel TableLevel{TableActions, TableTree};
// Has to stand below TableLevel: objects of one source file are initialised in the order of their
// definitions, and this one takes the level as its argument.
const TDvActionsLevelRegistration TableLevelRegistration(TableLevel);

// New hint texts for a command that gets its definition elsewhere. The views point at string
// literals, so nothing is copied or owned here.
struct TTableHint {
  // The full command name including "Action", as FindAction is given it, unlike the shortened
  // names in the tree.
  std::string_view Name;
  std::string_view ShortHint;
  std::string_view LongHint;
};
// Wording for commands that a table shows in terms of rows. Only hints are replaced by these
// entries; captions stay as they were, except for the two that the constructor sets itself.
// DiffItemNextAction, for example, gets its hints here and its caption "&Next Difference Row"
// there.
constexpr TTableHint TableHints[] = {
    {"SelectAllAction", "Select All", "Selects all visible rows."},
    {"DiffItemNextAction", "Next Difference Row", "Positions at next difference row."},
    {"DiffItemPrevAction", "Previous Difference Row", "Positions at previous difference row."},
    {"ExistsNextAction", "Next Existing Row", "Positions at next existing row, skipping over gaps."},
    {"ExistsPrevAction", "Previous Existing Row", "Positions at previous existing row, skipping over gaps."},
    {"FavCompareAllAction", "Show All", "Shows same, left orphan, right orphan and difference rows."},
    {"FavDiffAction", "Show Differences", "Shows left orphan, right orphan and difference rows."},
    {"FavSameAction", "Show Same", "Shows same rows."},
    {"FavCompareNoneAction", "Show None", "Shows no rows."},
    {"TogSameAction", "Toggle Same", "Shows or hides same rows."},
    {"TogLeftOrphanAction", "Toggle Left Orphans", "Shows or hides left orphan rows."},
    {"TogRightOrphanAction", "Toggle Right Orphans", "Shows or hides right orphan rows."},
    {"TogDiffAction", "Toggle Differences", "Shows or hides difference rows."},
};

}  // namespace

// The file commands' constructor has already run when this body starts, so its work is done before
// the table level is added and the texts are adjusted.
TTableActions::TTableActions()
{
  AddLevel(TableLevel);
  // A name that isn't found is skipped without a message. A misspelt entry in TableHints therefore
  // shows only as a command that keeps its former hint.
  for (const TTableHint& hint : TableHints)
    if (TUiAction* action = FindAction(hint.Name)) action->SetHint(VtHint(hint.ShortHint, hint.LongHint));
  // The next and previous row commands need a new caption besides the hints set in the loop. The
  // ampersand marks the access key, N here and P for the previous one.
  if (TUiAction* next = FindAction("DiffItemNextAction")) next->SetCaption("&Next Difference Row");
  if (TUiAction* prev = FindAction("DiffItemPrevAction")) prev->SetCaption("&Previous Difference Row");
  // The command itself is kept and only its picture changes to the table one.
  if (TUiAction* format = FindAction("FileFormatAction")) format->SetImageIndex(ActnImg::imgTableFormatEdit);
}

// The widths detector measures in the same font definition.
static_assert(TableFontBody == TFileColors::ipEditorFont);
// Answers the constant that the assertion above ties to the editor font. If one of the two is
// changed alone, the build stops, rather than columns being sized for one font and drawn in
// another.
int TTableActions::DisplayFontProp() const { return TableFontBody; }

// Goes by the category in the command's definition and not by the menu it is placed in.
// AlignWithAction has the category "Edit" and gives false, so it stays; DiffNextAction has
// "Search" and gives true. A new command that must stay usable while a mark is set needs "Edit" as
// its category, spelled exactly so.
bool TTableActions::DisjointHide(const TUiAction& Action) const { return Action.Category() != "Edit"; }

// Compares the whole name, so "EditMenu" gives false and a name such as "SearchMenu" gives true.
bool TTableActions::MenuDynVisible(std::string_view Name) const { return Name != "EditMenu"; }

void TTableActions::ValidateList()
{
  // Runs first so that the settings made below have the last word. In the other order the
  // inherited step could overwrite them.
  TFileActions::ValidateList();
  // The two commands have no row in TableActions, so they are looked up by name, and one that
  // isn't found is passed over.
  for (std::string_view name : {"CutAction", "PasteAction"})
    if (TUiAction* action = FindAction(name)) {
      // Set without a condition: neither the selection nor the state of the clipboard is looked at
      // here. Code that needs one of them has to check it when the command is carried out.
      action->SetVisible(true);
      action->SetEnabled(true);
    }
}

// Answers the address of the session's static class record, so the result is the same for every
// instance and can be compared as a pointer.
TSessionClass TTableCompareActions::SessionClass() const { return &TTableCompareSession::ClassRec; }

// With constinit the record is filled in before any run-time initialisation starts. The
// registrations at the end of the file, and those of other source files, can therefore use its
// address and contents at once.
constinit const TVtPersistentClassRec TTableCompareCommands::ClassRec =
    VtClassRec<TTableCompareCommands>("TTableCompareCommands");

// Gives the address of a function that makes the command module, not a module. Nothing is created
// until a caller invokes it, and the type named here decides which session class the new module
// reports.
TActionsFactory TTableCompareCommands::ActionsClass() const { return &DvNewActions<TTableCompareActions>; }

namespace {

// Adds the store to the list of command classes as a side effect of its construction during static
// initialisation; nothing refers to the object afterwards.
const TPrefsClassRegistration<TTableCompareCommands> TableCompareCommandsRegistration(GetCommandsClasses());
// The comma expression assigns the class record to the shared variable and then yields true. The
// constant exists only so that the assignment runs during static initialisation, which is why it
// is marked as possibly unused. Code that reads TableCompareCommandsClass earlier than that
// doesn't see this value yet.
[[maybe_unused]] const bool TableCommandsClassSet =
    (TableCompareCommandsClass = &TTableCompareCommands::ClassRec, true);

}  // namespace
