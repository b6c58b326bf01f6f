/*
 * Builds the command set of the picture views from a table of command definitions and a text tree
 * of menus and toolbars. Both are bundled into one level, which is registered during static
 * initialisation and added by the constructor on top of the file commands. The constructor then
 * adjusts some inherited commands, and the validation pass drops those that are listed as removed.
 * The comparison classes at the end tie this set to the picture comparison session through a class
 * record and a factory function.
 */
#include "ActnPix.h"

#include "ActnImages.h"
#include "DvState.h"
#include "PixSession.h"

#include <string_view>

namespace {

// Rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
constexpr TDvActionDef PixActions[] = {
    {.Name = "DiffToleranceAction", .Category = "View", .Caption = "To&lerance Mode", .ShortHint = "Tolerance Mode",
     .LongHint = "Detects pixel differences greater than configurable tolerance.",
     .Image = ActnImg::imgPixDiffTolerance, .ShortCaption = "Tol", .Mac = "Meta+1", .Flags = dafAutoCheck,
     .GroupIndex = 10},
    {.Name = "DiffRangeAction", .Category = "View", .Caption = "Mismatch Ran&ge Mode",
     .ShortHint = "Mismatch Range Mode", .LongHint = "Measures degree of pixel difference.",
     .Image = ActnImg::imgPixDiffRange, .ShortCaption = "Range", .Mac = "Meta+2", .Flags = dafAutoCheck,
     .GroupIndex = 10},
    {.Name = "DiffBlendAction", .Category = "View", .Caption = "&Blend Mode", .ShortHint = "Blend Mode",
     .LongHint = "Blends pictures based on configurable percentage.", .Image = ActnImg::imgPixDiffBlend,
     .ShortCaption = "Blend", .Mac = "Meta+3", .Flags = dafAutoCheck, .GroupIndex = 10},
    {.Name = "AutoScaleAction", .Category = "View", .Caption = "Auto S&cale", .ShortHint = "Auto Scale",
     .LongHint = "Makes smaller picture as large as other picture.", .Image = ActnImg::imgPixAutoScale,
     .ShortCaption = "Bigger", .Flags = dafAutoCheck | dafNoToolbar},
    {.Name = "RotateRightAction", .Category = "View", .Caption = "Rotate Cloc&kwise", .ShortHint = "Rotate Clockwise",
     .LongHint = "Spins current picture to right by 90 degrees.", .Image = ActnImg::imgPixRotateRight,
     .ShortCaption = "CW", .Flags = dafNoToolbar},
    {.Name = "RotateLeftAction", .Category = "View", .Caption = "Rotate Cou&nterclockwise",
     .ShortHint = "Rotate Counterclockwise", .LongHint = "Spins current picture to left by 90 degrees.",
     .Image = ActnImg::imgPixRotateLeft, .ShortCaption = "CCW", .Flags = dafNoToolbar},
    {.Name = "FlipHorzAction", .Category = "View", .Caption = "Flip &Horizontally", .ShortHint = "Flip Horizontally",
     .LongHint = "Swaps pixels of current picture relative to its horizontal center.",
     .Image = ActnImg::imgPixFlipHorz, .ShortCaption = "Horz", .Flags = dafNoToolbar},
    {.Name = "FlipVertAction", .Category = "View", .Caption = "Flip &Vertically", .ShortHint = "Flip Vertically",
     .LongHint = "Swaps pixels of current picture relative to its vertical center.",
     .Image = ActnImg::imgPixFlipVert, .ShortCaption = "Vert", .Flags = dafNoToolbar},
    {.Name = "OffsetResetAction", .Category = "View", .Caption = "&Reset Difference Offset",
     .ShortHint = "Reset Difference Offset", .LongHint = "Realigns top left corner of both pictures."},
    {.Name = "CompareTagsAction", .Category = "View", .Caption = "Compare &Metadata", .ShortHint = "Compare Metadata",
     .LongHint = "Compares and shows metadata.", .Image = ActnImg::imgPixCompareTags, .ShortCaption = "Meta",
     .Flags = dafAutoCheck},
    {.Name = "BlendToggleAction", .Category = "View", .Caption = "Blend T&oggle", .ShortHint = "Blend Toggle",
     .LongHint = "Switches between left and right pictures.", .Image = ActnImg::imgPixBlendToggle, .Mac = "F8",
     .Other = "F8"},
    {.Name = "FullScreenAction", .Category = "View", .Caption = "Full Scr&een", .ShortHint = "Full Screen",
     .LongHint = "Makes current picture show as large as possible.", .Image = ActnImg::imgFullScreen,
     .ShortCaption = "Full", .Mac = "F11", .Other = "F11", .Flags = dafNoToolbar},
    {.Name = "ZoomListAction", .Category = "View", .Caption = "&Zoom", .ShortHint = "Zoom",
     .LongHint = "Makes picture appear to change size in picked way.", .Flags = dafNoHandler},
    {.Name = "ZoomInAction", .Category = "View", .Caption = "Zoom &In", .ShortHint = "Zoom In",
     .LongHint = "Makes pictures appear to be larger.", .Image = ActnImg::imgZoomIn, .Mac = "Meta++",
     .MacSecondary = "Meta+=", .Other = "Ctrl+Num +", .OtherSecondary = "Ctrl+="},
    {.Name = "ZoomOutAction", .Category = "View", .Caption = "Zoom &Out", .ShortHint = "Zoom Out",
     .LongHint = "Makes pictures appear to be smaller.", .Image = ActnImg::imgZoomOut, .Mac = "Meta+-",
     .Other = "Ctrl+Num -", .OtherSecondary = "Ctrl+-"},
    {.Name = "ZoomActualAction", .Category = "View", .Caption = "&Actual Size", .ShortHint = "Actual Size",
     .LongHint = "Makes pictures appear in their actual size.", .Image = ActnImg::imgPixZoomActual},
    {.Name = "ZoomFitAction", .Category = "View", .Caption = "&Fit to Window", .ShortHint = "Fit to Window",
     .LongHint = "Makes pictures appear to fill panes.", .Image = ActnImg::imgPixZoomFit, .Flags = dafAutoCheck},
};
#pragma GCC diagnostic pop

// Each quoted entry is a name and a kind, and parentheses hold an entry's children. Names leave
// out the "Action" suffix, so 'ZoomIn: MenuItem' stands for ZoomInAction in the table above; a
// renamed command has to change in both places. Command entries without a row there, such as Copy
// or ShowSpecInfo, are not defined by this level. One command may appear under several parents, as
// FullScreen does in the view menu, the toolbar and two popup menus.
constexpr std::string_view PixTree = R"(
  'View: Menu' (
    'DiffTolerance: MenuItem' 'DiffRange: MenuItem' 'DiffBlend: MenuItem' 'DisplayFilters: SeparatorItem'
    'SameModIgnored: MenuItem' 'AutoScale: MenuItem' 'RotateRight: MenuItem' 'RotateLeft: MenuItem'
    'FlipHorz: MenuItem' 'FlipVert: MenuItem' 'OffsetReset: MenuItem' 'Display: SeparatorItem'
    'CompareTags: MenuItem' 'Layout: SeparatorItem' 'BlendToggle: MenuItem' 'ShowSpecInfo: MenuItem'
    'FullScreen: MenuItem'
    'ZoomList: SubmenuItem' ('ZoomIn: MenuItem' 'ZoomOut: MenuItem' 'ZoomActual: MenuItem' 'ZoomFit: MenuItem'))
  'Main: Toolbar' (
    'SessionLocked: ToolButton' 'DiffMode: SeparatorButton' 'DiffTolerance: ToolButton' 'DiffRange: ToolButton'
    'DiffBlend: ToolButton' 'InsigIgnored: ToolButton' 'AutoScale: ToolButton' 'RotateRight: ToolButton'
    'RotateLeft: ToolButton' 'FlipHorz: ToolButton' 'FlipVert: ToolButton' 'View: SeparatorButton'
    'CompareTags: ToolButton' 'ShowSpecInfo: ToolButton' 'FullScreen: ToolButton')
  'ScrollBox: PopupMenu' (
    'Copy: MenuItem' 'N1: SeparatorItem' 'AutoScale: MenuItem' 'RotateRight: MenuItem' 'RotateLeft: MenuItem'
    'FlipHorz: MenuItem' 'FlipVert: MenuItem' 'N2: SeparatorItem' 'FullScreen: MenuItem' 'N3: SeparatorItem'
    'Open: MenuItem' 'OpenLocal: MenuItem' 'OpenProfile: MenuItem' 'OpenClipboard: MenuItem'
    'OpenWithList: SubmenuItem' ('AssocApp: MenuItem' 'RevealInFinder: MenuItem')
    'ExplorerList: SubmenuItem' ())
  'CenterScrollBox: PopupMenu' (
    'Copy: MenuItem' 'N1: SeparatorItem' 'OffsetReset: MenuItem' 'N2: SeparatorItem' 'FullScreen: MenuItem')
  'Edit: PopupMenu' (
    'Copy: MenuItem' 'N1: SeparatorItem' 'Open: MenuItem' 'OpenLocal: MenuItem' 'OpenProfile: MenuItem'
    'OpenWithList: SubmenuItem' ('AssocApp: MenuItem' 'RevealInFinder: MenuItem')
    'ExplorerList: SubmenuItem' ())
)";

// One object serves both the registration below and the constructor's AddLevel. It stands above
// the registration because namespace-scope objects of a file are initialised in the order of their
// definitions.
const TDvActionsLevel PixLevel{PixActions, PixTree};
const TDvActionsLevelRegistration PixLevelRegistration(PixLevel);

// Full command names with the "Action" suffix, unlike the entries of the tree. No name here has an
// entry in the tree above; keep it so when adding to either.
constexpr std::string_view PixRemoved[] = {
    "DiffItemNextAction", "DiffItemPrevAction",  "ExistsNextAction",     "ExistsPrevAction",     "FindAction",
    "FindNextAction",     "FindPrevAction",      "FavCompareAllAction",  "FavDiffAction",        "FavSameAction",
    "FavCompareNoneAction", "TogSameAction",     "TogLeftOrphanAction",  "TogRightOrphanAction", "TogDiffAction",
    "SideBySideAction",   "OverUnderAction"};

}  // namespace

// The base constructor has already run here, so FindAction can reach the file commands as well as
// the rows added by this level. Every lookup is tested, so a command that is not found is passed
// over without an error.
TPixActions::TPixActions()
{
  AddLevel(PixLevel);
  // The file format command has no row in the table above; it is inherited, and only its image
  // changes.
  if (TUiAction* format = FindAction("FileFormatAction")) format->SetImageIndex(ActnImg::imgPixFormatEdit);
  // Their file-view keys belong to Zoom In and Zoom Out here.
  for (std::string_view name : {"DisplayFontIncreaseAction", "DisplayFontDecreaseAction"})
    if (TUiAction* action = FindAction(name)) {
      // All four key slots are emptied because Zoom In fills all four in the table: Meta++,
      // Meta+=, Ctrl+Num + and Ctrl+=. A slot left set could put one key on two commands.
      action->SetShortCutStr({});
      action->SetSecondaryShortCutStr({});
      action->SetMacShortCutStr({});
      action->SetMacSecondaryShortCutStr({});
    }
}

void TPixActions::ValidateList()
{
  // The inherited pass comes first, so that the states set and the removals made below have the
  // last word.
  TFileActions::ValidateList();
  if (TUiAction* action = FindAction("SelectAllAction")) {
    // Select All is not among the removed names, so the state given here outlasts the loop below.
    action->SetVisible(true);
    action->SetEnabled(false);
  }
  for (std::string_view name : PixRemoved) RemoveAction(name);
}

// Answers the address of the class record, so the session's class can be named without creating a
// session.
TSessionClass TPixCompareActions::SessionClass() const { return &TPixCompareSession::ClassRec; }

// Constant initialisation completes the record before any dynamic initialiser runs, so the
// registration below can rely on it whatever the order of the files.
constinit const TVtPersistentClassRec TPixCompareCommands::ClassRec =
    VtClassRec<TPixCompareCommands>("TPixCompareCommands");

// Answers the factory function itself, without calling it: no actions object is created here.
TActionsFactory TPixCompareCommands::ActionsClass() const { return &DvNewActions<TPixCompareActions>; }

namespace {

const TPrefsClassRegistration<TPixCompareCommands> PixCompareCommandsRegistration(GetCommandsClasses());
// The comma expression stores the record's address in PixCompareCommandsClass during static
// initialisation and then yields true. The constant exists only to carry that assignment and is
// not read in this file, hence maybe_unused; deleting it would also delete the assignment.
[[maybe_unused]] const bool PixCommandsClassSet = (PixCompareCommandsClass = &TPixCompareCommands::ClassRec, true);

}  // namespace
