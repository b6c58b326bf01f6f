/*
 * Defines the commands of the folder compare and folder merge views: their texts, icons and keys
 * in DirActions, and their places in menus, toolbar and popup menu in DirTree. Both tables hold
 * the commands of the two kinds of session side by side. They are joined into DirLevel, which the
 * TDirActions constructor adds to its list. ValidateList then asks SessionClass which kind of
 * session it serves, removes the commands of the other kind and fills in the texts and icons that
 * depend on the kind. The end of the code ties each kind's command set class to its action list
 * and enters both in the registry of command classes at start-up.
 */
#include "ActnDir.h"

#include "ActnImages.h"
#include "DirSession.h"
#include "DvActions.h"

#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

namespace {

using ActnImg::imgCopyLeft;
using ActnImg::imgCopyRight;
using ActnImg::imgDelete;
using ActnImg::imgDown;
using ActnImg::imgFavAll;
using ActnImg::imgFavDiff;
using ActnImg::imgFavNone;
using ActnImg::imgFavSame;
using ActnImg::imgIgnored;
using ActnImg::imgReport;
using ActnImg::imgShowCenter;
using ActnImg::imgUp;
// These numbers are positions in the shared image list, and each one is the Image of a row in
// DirActions. They are plain integers to the compiler, so a wrong value still builds and simply
// shows a different picture. Icons used by other views too come from ActnImg through the using
// declarations above, and the icons that ValidateList computes start from the DvImage constants
// instead.
constexpr TImageIndex imgSpecsBack = 83;
constexpr TImageIndex imgSpecsForward = 84;
constexpr TImageIndex imgUpOneLevel = 87;
constexpr TImageIndex imgFilters = 92;
constexpr TImageIndex imgCompare = 95;
// The rows for copying right, copying left and copying by prompt share the short caption "Copy",
// so where only the short caption is shown the icon is what tells them apart.
constexpr TImageIndex imgCopyLeftOrRight = 98;
constexpr TImageIndex imgCopyToOutput = 99;
// The move icons follow the same pattern as the copy icons: three rows share the short caption
// "Move" and differ by picture. ValidateList removes all the move commands from a merge session,
// so these icons matter to compare sessions.
constexpr TImageIndex imgMoveRight = 100;
constexpr TImageIndex imgMoveLeft = 101;
constexpr TImageIndex imgMoveLeftOrRight = 102;
constexpr TImageIndex imgMoveBoth = 103;
constexpr TImageIndex imgCopyTo = 104;
constexpr TImageIndex imgMoveTo = 105;
constexpr TImageIndex imgRename = 107;
constexpr TImageIndex imgTouch = 108;
constexpr TImageIndex imgNewFolder = 109;
// The update and mirror icons belong to the children of SyncListAction. Those children also stand
// on the toolbar as separate buttons, which is why each has an icon while the parent row has none.
constexpr TImageIndex imgUpdateRight = 111;
constexpr TImageIndex imgUpdateLeft = 112;
constexpr TImageIndex imgUpdateBoth = 113;
constexpr TImageIndex imgMirrorRight = 114;
constexpr TImageIndex imgMirrorLeft = 115;
constexpr TImageIndex imgSelectAllFiles = 123;
// The four rows using this icon and the next three share GroupIndex 10 and dafAutoCheck, because
// they are alternative ways of handling folders. A fifth way would need the same group index, a
// node in the View menu and a node in the DirHandling submenu of the toolbar.
constexpr TImageIndex imgDirShowAll = 153;
constexpr TImageIndex imgDirCompareStructure = 154;
constexpr TImageIndex imgDirCompareFilesOnly = 155;
constexpr TImageIndex imgDirFlatten = 156;
// This icon and the next belong to commands that open the current base folders in a view of
// another kind. ValidateList drops both commands from a merge session.
constexpr TImageIndex imgDirMergeSession = 223;
constexpr TImageIndex imgDirSyncSession = 224;

// Rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
constexpr TDvActionDef DirActions[] = {
    // Session
    {.Name = "NameFilterEditAction", .Category = "Session", .ShortHint = "Name Filters Edit",
     .LongHint = "Focuses on edit listing current name file filters.", .ShortCaption = "Filters:"},
    {.Name = "NameFilterAction", .Category = "Session", .ShortHint = "Name Filters",
     .LongHint = "Edits name file filters.", .Image = imgFilters, .ShortCaption = "Filters"},
    {.Name = "SpecsBackAction", .Category = "Session", .Caption = "Back", .ShortHint = "Back",
     .LongHint = "Changes to previous base folders.", .Image = imgSpecsBack, .Mac = "Meta+[", .Other = "Alt+Left"},
    {.Name = "SpecsForwardAction", .Category = "Session", .Caption = "Forward", .ShortHint = "Forward",
     .LongHint = "Changes to next base folders.", .Image = imgSpecsForward, .Mac = "Meta+]", .Other = "Alt+Right"},
    {.Name = "UpOneLevelListAction", .Category = "Session", .Caption = "Up One Level", .ShortHint = "Up One Level",
     .LongHint = "Changes base folders on picked sides to their parent folders.", .Image = imgUpOneLevel,
     .Flags = dafNoHandler},
    {.Name = "UpOneLevelLeftAction", .Category = "Session", .Caption = "&Left Side",
     .ShortHint = "Up One Level on Left Side", .LongHint = "Changes left base folder to its parent folder."},
    {.Name = "UpOneLevelCenterAction", .Category = "Session", .Caption = "&Center Side",
     .ShortHint = "Up One Level on Center Side", .LongHint = "Changes center base folder to its parent folder."},
    {.Name = "UpOneLevelRightAction", .Category = "Session", .Caption = "&Right Side",
     .ShortHint = "Up One Level on Right Side", .LongHint = "Changes right base folder to its parent folder."},
    {.Name = "UpOneLevelOutputAction", .Category = "Session", .Caption = "&Output Side",
     .ShortHint = "Up One Level on Output Side", .LongHint = "Changes output base folder to its parent folder."},
    {.Name = "UpOneLevelAllAction", .Category = "Session", .Mac = "Meta+Up"},
    {.Name = "MergeBaseViewAction", .Category = "Session", .Caption = "&Merge Base Folders",
     .ShortHint = "Merge Base Folders", .LongHint = "Merges base folders in new view.", .Image = imgDirMergeSession,
     .ShortCaption = "Merge View", .Flags = dafNoToolbar},
    {.Name = "SyncBaseViewAction", .Category = "Session", .Caption = "S&ync Base Folders",
     .ShortHint = "Sync Base Folders", .LongHint = "Synchronizes base folders in new view.", .Image = imgDirSyncSession,
     .ShortCaption = "Sync View", .Flags = dafNoToolbar},
    {.Name = "CompareToOutputListAction", .Category = "Session", .Caption = "Compare to O&utput",
     .ShortHint = "Compare to Output", .LongHint = "Compares picked side and output in new view.",
     .Flags = dafNoHandler},
    {.Name = "CompareLeftToOutputAction", .Category = "Session", .Caption = "&Left Side",
     .ShortHint = "Compare Left to Output", .LongHint = "Compares left and output in new view."},
    {.Name = "CompareCenterToOutputAction", .Category = "Session", .Caption = "&Center Side",
     .ShortHint = "Compare Center to Output", .LongHint = "Compares center and output in new view."},
    {.Name = "CompareRightToOutputAction", .Category = "Session", .Caption = "&Right Side",
     .ShortHint = "Compare Right to Output", .LongHint = "Compares right and output in new view."},
    // Actions
    {.Name = "QuickCompareAction", .Category = "Actions", .Caption = "&Quick Compare", .ShortHint = "Quick Compare",
     .LongHint = "Quick compare selected files."},
    {.Name = "CompareToAction", .Category = "Actions", .Caption = "Compare To...", .ShortHint = "Compare To",
     .LongHint = "Marks item for comparing in new view.", .Other = "F7"},
    {.Name = "AlignWithAction", .Category = "Actions", .ShortHint = "Align With",
     .LongHint = "Marks item for manual realignment.", .Other = "F6"},
    {.Name = "CompareAction", .Category = "Actions", .Caption = "&Compare Contents", .ShortHint = "Compare Contents",
     .LongHint = "Determines overall comparison state for selected items.", .Image = imgCompare,
     .ShortCaption = "Compare", .Flags = dafNoToolbar},
    {.Name = "MergeAction", .Category = "Actions", .Caption = "&Merge...", .ShortHint = "Merge",
     .LongHint = "Performs automated merge of selected items.", .ShortCaption = "Merge"},
    {.Name = "CopyRightAction", .Category = "Actions", .Caption = "Cop&y to Right", .ShortHint = "Copy to Right",
     .LongHint = "Copies selected items from left to right.", .Image = imgCopyRight, .ShortCaption = "Copy",
     .Mac = "Alt+Meta+Right", .Other = "Ctrl+R", .Flags = dafNoMenu | dafNoToolbar},
    {.Name = "CopyLeftAction", .Category = "Actions", .Caption = "Cop&y to Left", .ShortHint = "Copy to Left",
     .LongHint = "Copies selected items from right to left.", .Image = imgCopyLeft, .ShortCaption = "Copy",
     .Mac = "Alt+Meta+Left", .Other = "Ctrl+L", .Flags = dafNoMenu | dafNoToolbar},
    {.Name = "CopyPromptAction", .Category = "Actions", .Caption = "Cop&y to Side...", .ShortHint = "Copy to Side",
     .LongHint = "Prompts which side to copy selected items to.", .Image = imgCopyLeftOrRight, .ShortCaption = "Copy",
     .Flags = dafNoMenu | dafNoToolbar},
    {.Name = "CopySideAction", .Category = "Actions", .ShortHint = "Copy to Other Side",
     .LongHint = "Copies selected items to other side.", .Flags = dafNoHandler},
    {.Name = "CopyToOutputAction", .Category = "Actions", .Caption = "Cop&y to Output...",
     .ShortHint = "Copy to Output", .LongHint = "Copies selected items to output folder.", .Image = imgCopyToOutput,
     .ShortCaption = "To Output"},
    {.Name = "MoveRightAction", .Category = "Actions", .Caption = "&Move to Right", .ShortHint = "Move to Right",
     .LongHint = "Moves selected items from left to right.", .Image = imgMoveRight, .ShortCaption = "Move",
     .Flags = dafNoMenu | dafNoToolbar},
    {.Name = "MoveLeftAction", .Category = "Actions", .Caption = "&Move to Left", .ShortHint = "Move to Left",
     .LongHint = "Moves selected items from right to left.", .Image = imgMoveLeft, .ShortCaption = "Move",
     .Flags = dafNoMenu | dafNoToolbar},
    {.Name = "MovePromptAction", .Category = "Actions", .Caption = "&Move to Side...", .ShortHint = "Move to Side",
     .LongHint = "Prompts which side to move selected items to.", .Image = imgMoveLeftOrRight, .ShortCaption = "Move",
     .Flags = dafNoMenu | dafNoToolbar},
    {.Name = "MoveSideAction", .Category = "Actions", .ShortHint = "Move to Other Side",
     .LongHint = "Moves selected items to other side.", .Flags = dafNoToolbar | dafNoHandler},
    {.Name = "MoveBothAction", .Category = "Actions", .Caption = "Exchange", .ShortHint = "Exchange",
     .LongHint = "Moves selected items to other side.", .Image = imgMoveBoth, .ShortCaption = "Exchange",
     .Flags = dafNoMenu | dafNoToolbar},
    {.Name = "CopyToAction", .Category = "Actions", .Caption = "Copy to &Folder...", .ShortHint = "Copy to Folder",
     .LongHint = "Copies selected items to another folder.", .Image = imgCopyTo, .ShortCaption = "Copy To",
     .Flags = dafNoToolbar},
    {.Name = "MoveToAction", .Category = "Actions", .Caption = "Mo&ve to Folder...", .ShortHint = "Move to Folder",
     .LongHint = "Moves selected items to another folder.", .Image = imgMoveTo, .ShortCaption = "Move To",
     .Flags = dafNoToolbar},
    {.Name = "DeleteAction", .Category = "Actions", .Caption = "&Delete", .ShortHint = "Delete",
     .LongHint = "Deletes selected items.", .Image = imgDelete, .ShortCaption = "Delete", .Mac = "Meta+BkSp",
     .Flags = dafNoToolbar},
    {.Name = "PermanentDeleteAction", .Category = "Actions", .ShortHint = "Delete Permanently",
     .LongHint = "Deletes selected items without moving them to the recycle bin.", .Mac = "Meta+Alt+BkSp",
     .Other = "Shift+Del"},
    {.Name = "RenameAction", .Category = "Actions", .Caption = "&Rename", .ShortHint = "Rename",
     .LongHint = "Renames selected items.", .Image = imgRename, .ShortCaption = "Rename", .Mac = "Alt+Enter",
     .Other = "F2", .Flags = dafNoToolbar},
    {.Name = "AttributesAction", .Category = "Actions", .Caption = "&Attributes...", .ShortHint = "Attributes",
     .LongHint = "Sets the DOS attributes of selected files."},
    {.Name = "TouchAction", .Category = "Actions", .Caption = "&Touch...", .ShortHint = "Touch",
     .LongHint = "Sets timestamps of selected items.", .Image = imgTouch, .ShortCaption = "Touch",
     .Flags = dafNoToolbar},
    {.Name = "NewFolderAction", .Category = "Actions", .Caption = "&New Folder...", .ShortHint = "New Folder",
     .LongHint = "Creates a new folder.", .Image = imgNewFolder, .ShortCaption = "Folder", .Mac = "Shift+Meta+N",
     .Other = "Ins", .Flags = dafNoToolbar},
    {.Name = "IgnoredAction", .Category = "Actions", .Caption = "I&gnored", .ShortHint = "Ignored",
     .LongHint = "Ignores or unignores differences in selected items.", .Image = imgIgnored, .ShortCaption = "Ignored",
     .Flags = dafNoToolbar},
    {.Name = "FileReportAction", .Category = "Actions", .Caption = "File Compare Re&port...",
     .ShortHint = "File Compare Report", .LongHint = "Produces file comparison report.", .Image = imgReport,
     .ShortCaption = "File Report", .Mac = "Alt+Meta+P", .Flags = dafNoToolbar},
    {.Name = "SyncListAction", .Category = "Actions", .Caption = "Synchroni&ze", .ShortHint = "Synchronize",
     .LongHint = "Synchronizes by picked method.", .Flags = dafNoHandler},
    {.Name = "UpdateRightAction", .Category = "Actions", .Caption = "Update &Right...", .ShortHint = "Update Right",
     .LongHint = "Synchronizes by copying newer and orphan items from left to right.", .Image = imgUpdateRight,
     .ShortCaption = "Update Right", .Flags = dafNoToolbar},
    {.Name = "UpdateLeftAction", .Category = "Actions", .Caption = "Update &Left...", .ShortHint = "Update Left",
     .LongHint = "Synchronizes by copying newer and orphan items from right to left.", .Image = imgUpdateLeft,
     .ShortCaption = "Update Left", .Flags = dafNoToolbar},
    {.Name = "UpdateBothAction", .Category = "Actions", .Caption = "Update &Both...", .ShortHint = "Update Both",
     .LongHint = "Synchronizes by copying newer and orphan items from left to right and from right to left.",
     .Image = imgUpdateBoth, .ShortCaption = "Update Both", .Flags = dafNoToolbar},
    {.Name = "MirrorRightAction", .Category = "Actions", .Caption = "Mirror to Ri&ght...",
     .ShortHint = "Mirror to Right",
     .LongHint = "Synchronizes by replacing all different items on right, deleting any orphan items on right, and copying any left orphan items to right.",
     .Image = imgMirrorRight, .ShortCaption = "Mirror Right", .Mac = "Ctrl+Meta+Right", .Other = "Shift+Ctrl+R",
     .Flags = dafNoToolbar},
    {.Name = "MirrorLeftAction", .Category = "Actions", .Caption = "Mirror to Le&ft...", .ShortHint = "Mirror to Left",
     .LongHint = "Synchronizes by replacing all different items on left, deleting any orphan items on left, and copying any right orphan items to left.",
     .Image = imgMirrorLeft, .ShortCaption = "Mirror Left", .Mac = "Ctrl+Meta+Left", .Other = "Shift+Ctrl+L",
     .Flags = dafNoToolbar},
    {.Name = "SourceControlListAction", .Category = "Actions", .Caption = "So&urce Control",
     .ShortHint = "Source Control", .LongHint = "Performs picked source control command.", .Flags = dafNoHandler},
    {.Name = "VcsAddAction", .Category = "Actions", .Caption = "&Add to Source Control",
     .ShortHint = "Add to Source Control", .LongHint = "Adds selected items to source control."},
    {.Name = "VcsRemoveAction", .Category = "Actions", .Caption = "&Remove from Source Control",
     .ShortHint = "Remove from Source Control", .LongHint = "Removes selected items from source control."},
    {.Name = "VcsGetLatestAction", .Category = "Actions", .Caption = "Get Latest &Version",
     .ShortHint = "Get Latest Version", .LongHint = "Gets latest version of items from source control."},
    {.Name = "VcsGetAction", .Category = "Actions", .Caption = "&Get...", .ShortHint = "Get",
     .LongHint = "Gets particular version of items from source control.", .Flags = dafNoMenu},
    {.Name = "VcsCheckInAction", .Category = "Actions", .Caption = "Check &In...", .ShortHint = "Check In",
     .LongHint = "Checks item into source control."},
    {.Name = "VcsCheckOutAction", .Category = "Actions", .Caption = "Check &Out", .ShortHint = "Check Out",
     .LongHint = "Checks out item from source control."},
    {.Name = "VcsUndoCheckOutAction", .Category = "Actions", .Caption = "&Undo Check Out",
     .ShortHint = "Undo Check Out", .LongHint = "Undoes checkout from source control."},
    {.Name = "VcsDiffAction", .Category = "Actions", .Caption = "Show &Differences", .ShortHint = "Show Differences",
     .LongHint = "Shows source control differences."},
    {.Name = "VcsHistoryAction", .Category = "Actions", .Caption = "Show &History", .ShortHint = "Show History",
     .LongHint = "Shows source control history."},
    {.Name = "VcsPropertiesAction", .Category = "Actions", .Caption = "Show &Properties",
     .ShortHint = "Show Properties", .LongHint = "Shows source control properties."},
    {.Name = "VcsRunAppAction", .Category = "Actions", .Caption = "Ru&n Source Control Application",
     .ShortHint = "Run Source Control Application", .LongHint = "Runs source control application."},
    // Edit
    {.Name = "SelectAllFilesAction", .Category = "Edit", .Caption = "Select All &Files",
     .ShortHint = "Select All Files", .LongHint = "Selects all visible files.", .Image = imgSelectAllFiles,
     .ShortCaption = "Files", .Mac = "Shift+Meta+A", .Other = "Shift+Ctrl+A"},
    {.Name = "SelectNewerListAction", .Category = "Edit", .Caption = "Select &Newer", .ShortHint = "Select Newer",
     .LongHint = "Selects all newer files on picked sides.", .Flags = dafNoHandler},
    {.Name = "SelectNewerLeftAction", .Category = "Edit", .Caption = "&Left Side", .ShortHint = "Select Left Newer",
     .LongHint = "Selects all newer files on the left."},
    {.Name = "SelectNewerRightAction", .Category = "Edit", .Caption = "&Right Side", .ShortHint = "Select Right Newer",
     .LongHint = "Selects all newer files on the right."},
    {.Name = "SelectNewerBothAction", .Category = "Edit", .Caption = "&Both Sides", .ShortHint = "Select Both Newer",
     .LongHint = "Selects all newer files on both sides."},
    {.Name = "SelectOrphanListAction", .Category = "Edit", .Caption = "Select &Orphans", .ShortHint = "Select Orphans",
     .LongHint = "Selects all orphan files on picked sides.", .Flags = dafNoHandler},
    {.Name = "SelectOrphanLeftAction", .Category = "Edit", .Caption = "&Left Side", .ShortHint = "Select Left Orphans",
     .LongHint = "Selects all orphan files on the left."},
    {.Name = "SelectOrphanRightAction", .Category = "Edit", .Caption = "&Right Side",
     .ShortHint = "Select Right Orphans", .LongHint = "Selects all orphan files on the right."},
    {.Name = "SelectOrphanBothAction", .Category = "Edit", .Caption = "&Both Sides", .ShortHint = "Select Both Orphans",
     .LongHint = "Selects all orphan files on both sides."},
    // Search
    {.Name = "DiffNextAction", .Category = "Search", .Caption = "&Next Difference", .ShortHint = "Next Difference",
     .LongHint = "Positions at next difference.", .Image = imgDown, .ShortCaption = "Next Diff", .Mac = "Ctrl+Alt+Down",
     .Other = "Ctrl+N", .Flags = dafNoToolbar},
    {.Name = "DiffPrevAction", .Category = "Search", .Caption = "&Previous Difference",
     .ShortHint = "Previous Difference", .LongHint = "Positions at previous difference.", .Image = imgUp,
     .ShortCaption = "Prev Diff", .Mac = "Ctrl+Alt+Up", .Other = "Ctrl+P", .Flags = dafNoToolbar},
    // Favorites
    {.Name = "FavCompareAllAction", .Category = "Favorites", .Caption = "Show All", .ShortHint = "Show All",
     .LongHint = "Shows same, left orphan, right orphan, left newer, right newer and difference items.",
     .Image = imgFavAll, .ShortCaption = "All", .Mac = "Meta+1"},
    {.Name = "FavSameAction", .Category = "Favorites", .Caption = "Show Same", .ShortHint = "Show Same",
     .LongHint = "Shows same items.", .Image = imgFavSame, .ShortCaption = "Same", .Mac = "Meta+3"},
    {.Name = "FavMergeAllAction", .Category = "Favorites", .Caption = "Show All", .ShortHint = "Show All",
     .LongHint = "Shows unchanged, same change, left add, right add, left delete, right delete, left change, right change, difference change and conflict items.",
     .Image = imgFavAll, .ShortCaption = "All", .Mac = "Meta+1"},
    {.Name = "FavUnchangedAction", .Category = "Favorites", .Caption = "Show Unchanged", .ShortHint = "Show Unchanged",
     .LongHint = "Shows unchanged items.", .Image = imgFavSame, .ShortCaption = "Same", .Mac = "Meta+7"},
    // DropDown
    {.Name = "FavDiffAction", .Category = "DropDown", .Caption = "Show Differences", .ShortHint = "Show Differences",
     .LongHint = "Shows left orphan, right orphan, left newer, right newer and difference items.", .Image = imgFavDiff,
     .ShortCaption = "Diffs", .Mac = "Meta+2"},
    {.Name = "FavNoOrphanAction", .Category = "DropDown", .Caption = "Show No Orphans", .ShortHint = "Show No Orphans",
     .LongHint = "Shows same, left newer, right newer and difference items.", .ShortCaption = "No Orphans"},
    {.Name = "FavDiffNoOrphanAction", .Category = "DropDown", .Caption = "Show Differences but No Orphans",
     .ShortHint = "Show Differences but No Orphans", .LongHint = "Shows left newer, right newer and difference items.",
     .ShortCaption = "Diffs No Orphans"},
    {.Name = "FavOrphanAction", .Category = "DropDown", .Caption = "Show Orphans", .ShortHint = "Show Orphans",
     .LongHint = "Shows left orphan and right orphan items.", .ShortCaption = "Orphans"},
    {.Name = "FavLeftNewerAction", .Category = "DropDown", .Caption = "Show Left Newer", .ShortHint = "Show Left Newer",
     .LongHint = "Shows left newer items.", .ShortCaption = "Left Newer"},
    {.Name = "FavRightNewerAction", .Category = "DropDown", .Caption = "Show Right Newer",
     .ShortHint = "Show Right Newer", .LongHint = "Shows right newer items.", .ShortCaption = "Right Newer"},
    {.Name = "FavLeftNewerOrphanAction", .Category = "DropDown", .Caption = "Show Left Newer and Left Orphans",
     .ShortHint = "Show Left Newer and Left Orphans", .LongHint = "Shows left orphan and left newer items.",
     .ShortCaption = "Left Newer, Orphans"},
    {.Name = "FavRightNewerOrphanAction", .Category = "DropDown", .Caption = "Show Right Newer and Right Orphans",
     .ShortHint = "Show Right Newer and Right Orphans", .LongHint = "Shows right orphan and right newer items.",
     .ShortCaption = "Right Newer, Orphans"},
    {.Name = "FavLeftOrphanAction", .Category = "DropDown", .Caption = "Show Left Orphans",
     .ShortHint = "Show Left Orphans", .LongHint = "Shows left orphan items.", .ShortCaption = "Left Orphans"},
    {.Name = "FavRightOrphanAction", .Category = "DropDown", .Caption = "Show Right Orphans",
     .ShortHint = "Show Right Orphans", .LongHint = "Shows right orphan items.", .ShortCaption = "Right Orphans"},
    {.Name = "FavChangedAction", .Category = "DropDown", .Caption = "Show Changes", .ShortHint = "Show Changes",
     .LongHint = "Shows left add, right add, left delete, right delete, left change, right change and conflict items.",
     .Image = imgFavDiff, .ShortCaption = "Diffs", .Mac = "Meta+2"},
    {.Name = "FavConflictAction", .Category = "DropDown", .Caption = "Show Conflicts", .ShortHint = "Show Conflicts",
     .LongHint = "Shows conflict items.", .ShortCaption = "Conflicts", .Mac = "Meta+3"},
    {.Name = "FavLeftAction", .Category = "DropDown", .Caption = "Show Left Changes", .ShortHint = "Show Left Changes",
     .LongHint = "Shows left add, left delete and left change items.", .ShortCaption = "Left", .Mac = "Meta+4"},
    {.Name = "FavRightAction", .Category = "DropDown", .Caption = "Show Right Changes",
     .ShortHint = "Show Right Changes", .LongHint = "Shows right add, right delete and right change items.",
     .ShortCaption = "Right", .Mac = "Meta+5"},
    {.Name = "FavMergeableAction", .Category = "DropDown", .Caption = "Show Mergeable", .ShortHint = "Show Mergeable",
     .LongHint = "Shows same change and difference change items.", .ShortCaption = "Okay", .Mac = "Meta+6"},
    // View
    {.Name = "FavCompareNoneAction", .Category = "View", .Caption = "Show None", .ShortHint = "Show None",
     .LongHint = "Hides all files.", .Image = imgFavNone, .ShortCaption = "None", .Flags = dafNoMenu | dafNoToolbar},
    {.Name = "FavMergeNoneAction", .Category = "View", .Caption = "Show None", .ShortHint = "Show None",
     .LongHint = "Shows no items.", .Image = imgFavNone, .ShortCaption = "None", .Mac = "Meta+8",
     .Flags = dafNoMenu | dafNoToolbar},
    {.Name = "DirShowAllAction", .Category = "View", .Caption = "&Always Show Folders",
     .ShortHint = "Always Show Folders", .LongHint = "Shows all folders, ignoring the display filter.",
     .Image = imgDirShowAll, .ShortCaption = "All", .Flags = dafAutoCheck, .GroupIndex = 10},
    {.Name = "DirCompareStructureAction", .Category = "View", .Caption = "Compare Files and Fol&der Structure",
     .ShortHint = "Compare Files and Folder Structure",
     .LongHint = "Shows folders if they, or items they contain, match the display filter.",
     .Image = imgDirCompareStructure, .ShortCaption = "Structure", .Flags = dafAutoCheck, .GroupIndex = 10},
    {.Name = "DirCompareFilesOnlyAction", .Category = "View", .Caption = "Only Compare &Files",
     .ShortHint = "Only Compare Files",
     .LongHint = "Shows folders only if they contain files matching the display filter.",
     .Image = imgDirCompareFilesOnly, .ShortCaption = "Files", .Flags = dafAutoCheck, .GroupIndex = 10},
    {.Name = "DirFlattenAction", .Category = "View", .Caption = "&Ignore Folder Structure",
     .ShortHint = "Ignore Folder Structure (Flatten)",
     .LongHint = "Compares all files as if they were in a single folder.", .Image = imgDirFlatten,
     .ShortCaption = "Flatten", .Flags = dafAutoCheck, .GroupIndex = 10},
    {.Name = "ShowCenterAction", .Category = "View", .Caption = "Ce&nter Pane", .ShortHint = "Center Pane",
     .LongHint = "Shows or hides center pane.", .Image = imgShowCenter, .ShortCaption = "Center",
     .Flags = dafNoToolbar | dafAutoCheck},
    // Toggles
    {.Name = "TogSameAction", .Category = "Toggles", .ShortHint = "Toggle Same",
     .LongHint = "Shows or hides same items.", .ShortCaption = "Same"},
    {.Name = "TogLeftOrphanAction", .Category = "Toggles", .ShortHint = "Toggle Left Orphans",
     .LongHint = "Shows or hides left orphan items.", .ShortCaption = "Left Orphans"},
    {.Name = "TogRightOrphanAction", .Category = "Toggles", .ShortHint = "Toggle Right Orphans",
     .LongHint = "Shows or hides right orphan items.", .ShortCaption = "Right Orphans"},
    {.Name = "TogLeftNewerAction", .Category = "Toggles", .ShortHint = "Toggle Left Newer",
     .LongHint = "Shows or hides left newer items.", .ShortCaption = "Left Newer"},
    {.Name = "TogRightNewerAction", .Category = "Toggles", .ShortHint = "Toggle Right Newer",
     .LongHint = "Shows or hides right newer items.", .ShortCaption = "Right Newer"},
    {.Name = "TogDiffAction", .Category = "Toggles", .ShortHint = "Toggle Differences",
     .LongHint = "Shows or hides difference items.", .ShortCaption = "Diffs"},
    {.Name = "TogNoModAction", .Category = "Toggles", .ShortHint = "Toggle Unchanged",
     .LongHint = "Shows or hides unchanged items.", .ShortCaption = "Same"},
    {.Name = "TogSameModAction", .Category = "Toggles", .ShortHint = "Toggle Same Changes",
     .LongHint = "Shows or hides same change items.", .ShortCaption = "Same Diffs"},
    {.Name = "TogLeftAddAction", .Category = "Toggles", .ShortHint = "Toggle Left Adds",
     .LongHint = "Shows or hides left add items.", .ShortCaption = "Left Adds"},
    {.Name = "TogRightAddAction", .Category = "Toggles", .ShortHint = "Toggle Right Adds",
     .LongHint = "Shows or hides right add items.", .ShortCaption = "Right Adds"},
    {.Name = "TogLeftDelAction", .Category = "Toggles", .ShortHint = "Toggle Left Deletes",
     .LongHint = "Shows or hides left delete items.", .ShortCaption = "Left Dels"},
    {.Name = "TogRightDelAction", .Category = "Toggles", .ShortHint = "Toggle Right Deletes",
     .LongHint = "Shows or hides right delete items.", .ShortCaption = "Right Dels"},
    {.Name = "TogLeftModAction", .Category = "Toggles", .ShortHint = "Toggle Left Changes",
     .LongHint = "Shows or hides left change items.", .ShortCaption = "Left Mods"},
    {.Name = "TogRightModAction", .Category = "Toggles", .ShortHint = "Toggle Right Changes",
     .LongHint = "Shows or hides right change items.", .ShortCaption = "Right Mods"},
    {.Name = "TogDiffModAction", .Category = "Toggles", .ShortHint = "Toggle Mergeable",
     .LongHint = "Shows or hides mergeable items.", .ShortCaption = "Diffs"},
    {.Name = "TogConflictAction", .Category = "Toggles", .ShortHint = "Toggle Conflicts",
     .LongHint = "Shows or hides conflict items.", .ShortCaption = "Conflicts"},
};
#pragma GCC diagnostic pop

// Nodes naming the commands of other levels (Swap, BrowseList, OpenWithList,
// Exclude, CopyFilenames, RefreshSelection, SelectAll, Info, Stop,
// SessionLocked and the separators of the base) continue there.
constexpr std::string_view DirTree = R"(
  'Session: Menu' (
    'Swap: MenuItem' 'SpecsBack: MenuItem' 'SpecsForward: MenuItem' 'BrowseList: SubmenuItem' ()
    'UpOneLevelList: SubmenuItem' (
      'UpOneLevelLeft: MenuItem' 'UpOneLevelCenter: MenuItem' 'UpOneLevelRight: MenuItem'
      'UpOneLevelOutput: MenuItem' 'UpOneLevelAll: MenuItem')
    'Views: SeparatorItem' 'MergeBaseView: MenuItem' 'SyncBaseView: MenuItem'
    'CompareToOutputList: SubmenuItem' (
      'CompareLeftToOutput: MenuItem' 'CompareCenterToOutput: MenuItem' 'CompareRightToOutput: MenuItem'))
  'Actions: Menu' (
    'OpenWithList: SubmenuItem' () 'QuickCompare: MenuItem' 'CompareTo: MenuItem' 'AlignWith: MenuItem'
    'Common: SeparatorItem' 'Compare: MenuItem' 'Merge: MenuItem' 'CopyRight: MenuItem' 'CopyLeft: MenuItem'
    'CopyPrompt: MenuItem' 'CopySide: MenuItem' 'CopyToOutput: MenuItem' 'MoveRight: MenuItem' 'MoveLeft: MenuItem'
    'MovePrompt: MenuItem' 'MoveSide: MenuItem' 'MoveBoth: MenuItem' 'CopyTo: MenuItem' 'MoveTo: MenuItem'
    'Delete: MenuItem' 'Rename: MenuItem' 'Attributes: MenuItem' 'Touch: MenuItem' 'Exclude: MenuItem'
    'NewFolder: MenuItem' 'CopyFilenames: MenuItem' 'Ignored: MenuItem' 'RefreshSelection: MenuItem'
    'FileReport: MenuItem' 'Sync: SeparatorItem'
    'SyncList: SubmenuItem' (
      'UpdateRight: MenuItem' 'UpdateLeft: MenuItem' 'UpdateBoth: MenuItem' 'MirrorRight: MenuItem'
      'MirrorLeft: MenuItem')
    'Last: SeparatorItem'
    'SourceControlList: SubmenuItem' (
      'VcsAdd: MenuItem' 'VcsRemove: MenuItem' 'VcsGetLatest: MenuItem' 'VcsGet: MenuItem' 'N1: SeparatorItem'
      'VcsCheckIn: MenuItem' 'VcsCheckOut: MenuItem' 'VcsUndoCheckOut: MenuItem' 'N2: SeparatorItem'
      'VcsDiff: MenuItem' 'VcsHistory: MenuItem' 'VcsProperties: MenuItem' 'N3: SeparatorItem'
      'VcsRunApp: MenuItem'))
  'Edit: Menu' (
    'SelectAll: MenuItem' 'SelectAllFiles: MenuItem'
    'SelectNewerList: SubmenuItem' (
      'SelectNewerLeft: MenuItem' 'SelectNewerRight: MenuItem' 'SelectNewerBoth: MenuItem')
    'SelectOrphanList: SubmenuItem' (
      'SelectOrphanLeft: MenuItem' 'SelectOrphanRight: MenuItem' 'SelectOrphanBoth: MenuItem'))
  'Search: Menu' ('DiffNext: MenuItem' 'DiffPrev: MenuItem')
  'View: Menu' (
    'FavCompareAll: MenuItem' 'FavDiff: MenuItem' 'FavSame: MenuItem' 'FavNoOrphan: MenuItem'
    'FavDiffNoOrphan: MenuItem' 'FavOrphan: MenuItem' 'FavLeftNewer: MenuItem' 'FavRightNewer: MenuItem'
    'FavLeftNewerOrphan: MenuItem' 'FavRightNewerOrphan: MenuItem' 'FavLeftOrphan: MenuItem'
    'FavRightOrphan: MenuItem' 'FavCompareNone: MenuItem' 'FavMergeAll: MenuItem' 'FavChanged: MenuItem'
    'FavConflict: MenuItem' 'FavLeft: MenuItem' 'FavRight: MenuItem' 'FavMergeable: MenuItem'
    'FavUnchanged: MenuItem' 'FavMergeNone: MenuItem' 'DirHandling: SeparatorItem' 'DirShowAll: MenuItem'
    'DirCompareStructure: MenuItem' 'DirCompareFilesOnly: MenuItem' 'DirFlatten: MenuItem'
    'InsigIgnored: SeparatorItem' 'Layout: SeparatorItem' 'ShowCenter: MenuItem')
  'Main: Toolbar' (
    'SessionLocked: ToolButton' 'DisplayFilters: SeparatorButton' 'FavCompareAll: ToolButton'
    'FavMergeAll: ToolButton'
    'DisplayFilters: SubmenuButton' (
      'FavDiff: MenuItem' 'FavNoOrphan: MenuItem' 'FavDiffNoOrphan: MenuItem' 'FavOrphan: MenuItem'
      'FavLeftNewer: MenuItem' 'FavRightNewer: MenuItem' 'FavLeftNewerOrphan: MenuItem'
      'FavRightNewerOrphan: MenuItem' 'FavLeftOrphan: MenuItem' 'FavRightOrphan: MenuItem' 'FavChanged: MenuItem'
      'FavConflict: MenuItem' 'FavLeft: MenuItem' 'FavRight: MenuItem' 'FavMergeable: MenuItem')
    'FavDiff: ToolButton' 'FavSame: ToolButton' 'FavNoOrphan: ToolButton' 'FavDiffNoOrphan: ToolButton'
    'FavOrphan: ToolButton' 'FavLeftNewer: ToolButton' 'FavRightNewer: ToolButton'
    'FavLeftNewerOrphan: ToolButton' 'FavRightNewerOrphan: ToolButton' 'FavLeftOrphan: ToolButton'
    'FavRightOrphan: ToolButton' 'FavCompareNone: ToolButton' 'FavChanged: ToolButton' 'FavConflict: ToolButton'
    'FavLeft: ToolButton' 'FavRight: ToolButton' 'FavMergeable: ToolButton' 'FavUnchanged: ToolButton'
    'FavMergeNone: ToolButton' 'TogSame: ToolButton' 'TogLeftOrphan: ToolButton' 'TogRightOrphan: ToolButton'
    'TogLeftNewer: ToolButton' 'TogRightNewer: ToolButton' 'TogDiff: ToolButton' 'TogNoMod: ToolButton'
    'TogSameMod: ToolButton' 'TogLeftAdd: ToolButton' 'TogRightAdd: ToolButton' 'TogLeftDel: ToolButton'
    'TogRightDel: ToolButton' 'TogLeftMod: ToolButton' 'TogRightMod: ToolButton' 'TogDiffMod: ToolButton'
    'TogConflict: ToolButton' 'DirHandling: SeparatorButton'
    'DirHandling: SubmenuButton' (
      'DirShowAll: MenuItem' 'DirCompareStructure: MenuItem' 'DirCompareFilesOnly: MenuItem' 'DirFlatten: MenuItem')
    'Actions: SeparatorButton' 'Compare: ToolButton' 'Merge: ToolButton' 'CopyRight: ToolButton'
    'CopyLeft: ToolButton' 'CopyPrompt: ToolButton' 'CopySide: ToolButton' 'CopyToOutput: ToolButton'
    'MoveRight: ToolButton' 'MoveLeft: ToolButton' 'MovePrompt: ToolButton' 'MoveSide: ToolButton'
    'MoveBoth: ToolButton' 'CopyTo: ToolButton' 'MoveTo: ToolButton' 'Delete: ToolButton' 'Rename: ToolButton'
    'Touch: ToolButton' 'NewFolder: ToolButton' 'Ignored: ToolButton' 'FileReport: ToolButton'
    'Sync: SeparatorButton' 'UpdateRight: ToolButton' 'UpdateLeft: ToolButton' 'UpdateBoth: ToolButton'
    'MirrorRight: ToolButton' 'MirrorLeft: ToolButton' 'SelectAll: ToolButton' 'SelectAllFiles: ToolButton'
    'Search: SeparatorButton' 'DiffNext: ToolButton' 'DiffPrev: ToolButton' 'Info: ToolButton'
    'MergeBaseView: ToolButton' 'SyncBaseView: ToolButton' 'Stop: ToolButton' 'View: SeparatorButton'
    'ShowCenter: ToolButton' 'FileFilters: SeparatorButton' 'NameFilterEdit: ComboBox' 'NameFilter: ToolButton')
  'Tree: PopupMenu' (
    'OpenWithList: SubmenuItem' () 'QuickCompare: MenuItem' 'CompareTo: MenuItem' 'AlignWith: MenuItem'
    'N1: SeparatorItem' 'Compare: MenuItem' 'Merge: MenuItem' 'CopyRight: MenuItem' 'CopyLeft: MenuItem'
    'CopyPrompt: MenuItem' 'CopySide: MenuItem' 'CopyToOutput: MenuItem' 'MoveRight: MenuItem' 'MoveLeft: MenuItem'
    'MovePrompt: MenuItem' 'MoveSide: MenuItem' 'MoveBoth: MenuItem' 'CopyTo: MenuItem' 'MoveTo: MenuItem'
    'Delete: MenuItem' 'Rename: MenuItem' 'Attributes: MenuItem' 'Touch: MenuItem' 'Exclude: MenuItem'
    'NewFolder: MenuItem' 'CopyFilenames: MenuItem' 'Ignored: MenuItem' 'RefreshSelection: MenuItem'
    'FileReport: MenuItem' 'N2: SeparatorItem'
    'SyncList: SubmenuItem' (
      'UpdateRight: MenuItem' 'UpdateLeft: MenuItem' 'UpdateBoth: MenuItem' 'MirrorRight: MenuItem'
      'MirrorLeft: MenuItem')
    'N3: SeparatorItem'
    'SourceControlList: SubmenuItem' (
      'VcsAdd: MenuItem' 'VcsRemove: MenuItem' 'VcsGetLatest: MenuItem' 'VcsGet: MenuItem' 'N1: SeparatorItem'
      'VcsCheckIn: MenuItem' 'VcsCheckOut: MenuItem' 'VcsUndoCheckOut: MenuItem' 'N2: SeparatorItem'
      'VcsDiff: MenuItem' 'VcsHistory: MenuItem' 'VcsProperties: MenuItem' 'N3: SeparatorItem'
      'VcsRunApp: MenuItem'))
)";

// Joins the rows to the tree. A tree node gives the action name without its "Action" ending, so
// 'SpecsBack: MenuItem' stands for the row SpecsBackAction, and renaming a row means renaming its
// nodes in the menus, the toolbar and the popup menu. A row may do without a node:
// PermanentDeleteAction has none here and is reached by its keys. Node names repeat between
// parents, as N1 does in the popup menu and again in its source control submenu, so a name
// identifies a node only together with its parent and kind.
const TDvActionsLevel DirLevel{DirActions, DirTree};
// Must stay below DirLevel, since objects in one source file that are initialized at start-up are
// initialized in the order of their definitions. Nothing reads this object afterwards; it exists
// for what its constructor does.
const TDvActionsLevelRegistration DirLevelRegistration(DirLevel);

// The order matters, because ValidateList hands out icons by position. Entries 3 to 11,
// FavNoOrphanAction to FavRightOrphanAction, get consecutive images, while entries 0 to 2 and the
// last one keep the image from their rows. A new favourite put in the middle shifts the icons
// after it and also needs the loop bounds changed. Some keys in this set, such as Meta+1 to
// Meta+3, are used again by MergeFavs, so the two sets must not stay in one list together.
constexpr std::string_view CompareFavs[] = {
    "FavCompareAllAction",       "FavDiffAction",         "FavSameAction",
    "FavNoOrphanAction",         "FavDiffNoOrphanAction", "FavOrphanAction",
    "FavLeftNewerAction",        "FavRightNewerAction",   "FavLeftNewerOrphanAction",
    "FavRightNewerOrphanAction", "FavLeftOrphanAction",   "FavRightOrphanAction",
    "FavCompareNoneAction"};
// Positions count here as well: entries 2 to 5, FavConflictAction to FavMergeableAction, take four
// consecutive images in ValidateList. The first two and the last two have an image in their rows.
// A name left out of this array would survive in compare sessions, because the array is also the
// list of what to remove there.
constexpr std::string_view MergeFavs[] = {"FavMergeAllAction",  "FavChangedAction",  "FavConflictAction",
                                          "FavLeftAction",      "FavRightAction",    "FavMergeableAction",
                                          "FavUnchangedAction", "FavMergeNoneAction"};
// Listed in the order of their images, starting at DvImageDirTogFirst. The length of this array
// also sets where the images of MergeTogs begin, so adding a toggle here moves the merge toggles'
// icons by one and requires a matching picture in the image list.
constexpr std::string_view CompareTogs[] = {"TogSameAction",      "TogLeftOrphanAction", "TogRightOrphanAction",
                                            "TogLeftNewerAction", "TogRightNewerAction", "TogDiffAction"};
// Listed in the order of their images, which follow directly after those of CompareTogs. The rows
// of both toggle sets carry no image of their own, so a toggle missing from its array would get no
// icon from this code and would not be removed from the other kind of session.
constexpr std::string_view MergeTogs[] = {
    "TogNoModAction",    "TogSameModAction", "TogLeftAddAction",  "TogRightAddAction", "TogLeftDelAction",
    "TogRightDelAction", "TogLeftModAction", "TogRightModAction", "TogDiffModAction",  "TogConflictAction"};

}  // namespace

// Constructors of the base classes finish before this body runs, so the folder level comes after
// any level they add. The whole level goes in regardless of the session kind; the choice between
// compare and merge is left to ValidateList, because a virtual call made here would not yet reach
// an override in a derived class.
TDirActions::TDirActions() { AddLevel(DirLevel); }

// Decides by category alone, so a row's Category in DirActions has an effect beyond grouping: the
// rows under the Actions heading, from QuickCompareAction to VcsRunAppAction, all match.
// ValidateList uses this to exempt the expand and collapse commands, by moving them to the
// category "Disjoint", which does not match. A new command that must stay available in that state
// needs a category other than "Actions".
bool TDirActions::DisjointHide(const TUiAction& Action) const { return Action.Category() == "Actions"; }

// Names the toolbar drop-downs whose menu entries are alternatives, where picking one replaces the
// choice before it, as opposed to a menu of independent commands.
bool TDirActions::DropdownBtnIsRadio(std::string_view Name) const
{
  // The two names are the tree nodes DisplayFilters and DirHandling with "DropDownBtn" added. They
  // are compared as text, so renaming a node in DirTree without changing it here makes the test
  // fail silently. Other names are left to the base class, whose own radio drop-downs would be
  // lost without that call.
  return Name == "DisplayFiltersDropDownBtn" || Name == "DirHandlingDropDownBtn" ||
         TDirBaseActions::DropdownBtnIsRadio(Name);
}

// Adds the Actions menu to the menus that the base class already treats this way.
bool TDirActions::MenuDynVisible(std::string_view Name) const
{
  // "ActionsMenu" is the node 'Actions: Menu' of DirTree written as one name, and has to follow
  // that node if it is renamed.
  return Name == "ActionsMenu" || TDirBaseActions::MenuDynVisible(Name);
}

// Fits the full command list to one kind of session. The steps depend on their order: the base
// class goes first, then the commands of the other kind are removed and the remaining ones get
// their texts and icons, and the clash of keys is settled last, when the list has its final
// content. An action that cannot be found is skipped by the image and text steps, so a misspelt
// name there has no visible effect except a missing icon or caption.
void TDirActions::ValidateList()
{
  // Runs first so that the changes below are applied on top of the base class's result and are not
  // overwritten by it.
  TDirBaseActions::ValidateList();
  // Comes from the derived class: the compare and the merge action lists each return the record of
  // their own session class. The value may be null, and both later uses allow for that.
  const TSessionClass c = SessionClass();
  // With no session class this is false, so a list without one is treated as a compare list.
  const bool merge = c && c->Verb() == verbMerge;
  // Takes names rather than action objects, so one call can drop a whole group without looking
  // anything up first.
  const auto remove = [this](std::initializer_list<std::string_view> Names) {
    for (const std::string_view name : Names) RemoveAction(name);
  };
  // Sets an icon by action name. The lookup may return null, for instance for a command that has
  // already been removed, and the call then does nothing.
  const auto image = [this](std::string_view Name, TImageIndex Image) {
    if (TUiAction* action = FindAction(Name)) action->SetImageIndex(Image);
  };
  // Replaces the caption and both hints together, so that a command cannot end up with a caption
  // for one kind of session and a hint for the other. The short caption and the icon are left
  // alone.
  const auto texts = [this](std::string_view Name, const char* Caption, const char* Short, const char* Long) {
    if (TUiAction* action = FindAction(Name)) {
      action->SetCaption(Caption);
      action->SetShortHint(Short);
      action->SetLongHint(Long);
    }
  };
  // Open and close stay while a Compare To or Align With mark is set.
  for (const std::string_view name :
       {"ExpandAction", "CollapseAction", "ExpandSubfoldersAction", "CollapseSubfoldersAction"})
    if (TUiAction* action = FindAction(name)) action->SetCategory("Disjoint");

  // The two branches mirror each other: each sets the wording of UpOneLevelAllAction, removes what
  // its kind of session cannot use, gives icons to its own favourites and toggles, and removes the
  // other kind's. A command added for one kind must be removed in the other branch, or it will
  // show up in both.
  if (merge) {
    // The row of UpOneLevelAllAction has no caption or hints, because the wording depends on the
    // number of sides. A merge has left, center, right and output, hence "All Sides"; the other
    // branch says "Both Sides".
    texts("UpOneLevelAllAction", "&All Sides", "Up One Level on All Sides",
          "Changes all base folders to their parent folders.");
    // The first two open a merge or sync view from the base folders, and the third marks an item
    // for manual realignment; none of them is offered within a merge.
    remove({"MergeBaseViewAction", "SyncBaseViewAction", "AlignWithAction"});
    // The row of MergeAction has no image, so it is supplied here. The other branch needs no
    // counterpart, since it removes the command.
    image("MergeAction", DvImageDirMerge);
    // Moving and copying to another folder go, while copying between sides and to the output stay.
    remove({"MoveRightAction", "MoveLeftAction", "MovePromptAction", "MoveSideAction", "MoveBothAction", "CopyToAction",
            "MoveToAction"});
    // SyncListAction is only the parent of the submenu. Its five children are removed by name as
    // well, because DirTree also places them on the toolbar, outside that submenu.
    remove({"FileReportAction", "SyncListAction", "UpdateRightAction", "UpdateLeftAction", "UpdateBothAction",
            "MirrorRightAction", "MirrorLeftAction"});
    // Besides clearing the menus, this leaves the shared keys with one owner: FavCompareAllAction
    // and FavMergeAllAction both have Meta+1 in their rows, and the same holds for Meta+2 and
    // Meta+3 with other pairs.
    for (const std::string_view name : CompareFavs) RemoveAction(name);
    // These toggles are removed, but the length of their array is still used below to find the
    // first merge toggle image.
    for (const std::string_view name : CompareTogs) RemoveAction(name);
    // Covers entries 2 to 5 of MergeFavs. With i = 0 FavConflictAction gets DvImageDirFavConflict
    // itself, and with i = 3 FavMergeableAction gets the image three places later. The bound of 4
    // is tied to the array's order and does not grow with it.
    for (int i = 0; i < 4; ++i) image(MergeFavs[2 + i], DvImageDirFavConflict + i);
    // The toggle images lie in one run, the six compare toggles first. The merge toggles therefore
    // start at offset 6: TogNoModAction (i = 0) gets DvImageDirTogFirst + 6 and TogConflictAction
    // (i = 9) gets DvImageDirTogFirst + 15.
    for (std::size_t i = 0; i < std::size(MergeTogs); ++i)
      image(MergeTogs[i], DvImageDirTogFirst + static_cast<TImageIndex>(std::size(CompareTogs) + i));
  } else {
    // A compare session has a left and a right side, so the entries for center and output go.
    remove({"UpOneLevelCenterAction", "UpOneLevelOutputAction"});
    // Fills in the texts that the row leaves empty, worded for two sides.
    texts("UpOneLevelAllAction", "&Both Sides", "Up One Level on Both Sides",
          "Changes both base folders to their parent folders.");
    // All of these need an output side or a merge. The parent CompareToOutputListAction is removed
    // together with its three children, so that no empty submenu is left behind.
    remove({"CompareToOutputListAction", "CompareLeftToOutputAction", "CompareCenterToOutputAction",
            "CompareRightToOutputAction", "CopyToOutputAction", "MergeAction"});
    // The compare favourites without a designed image: FavNoOrphan to
    // FavRightOrphan.
    for (std::size_t i = 3; i < 12; ++i) image(CompareFavs[i], DvImageDirFavFirst + static_cast<TImageIndex>(i - 3));
    // As in the other branch, this also frees the keys that both sets of favourites use. Meta+4 to
    // Meta+8, which only the merge favourites have among the two sets, go unused by favourites
    // here.
    for (const std::string_view name : MergeFavs) RemoveAction(name);
    // Starts at the beginning of the toggle images: TogSameAction gets DvImageDirTogFirst and
    // TogDiffAction, the sixth, gets DvImageDirTogFirst + 5. The merge branch continues from the
    // next offset.
    for (std::size_t i = 0; i < std::size(CompareTogs); ++i)
      image(CompareTogs[i], DvImageDirTogFirst + static_cast<TImageIndex>(i));
    // Must cover the whole array, since a merge toggle left in a compare list would also be left
    // without an icon.
    for (const std::string_view name : MergeTogs) RemoveAction(name);
  }
  // Replaces the long hint of the table row, which speaks of the recycle bin, in both kinds of
  // session. Changing the wording in DirActions alone therefore has no effect on what is shown.
  if (TUiAction* action = FindAction("PermanentDeleteAction"))
    action->SetLongHint("Deletes selected items without moving them to the trash.");
  // Asks the session class itself instead of relying on the merge flag, so the command follows
  // what the session supports. With no session class there is nothing to ask and the command is
  // removed.
  if (!c || !c->Supports(dsCenter)) RemoveAction("ShowCenterAction");
  // The folder commands' keys win over the alternative keys of the general
  // edit commands, which a folder view leaves disabled (Shift+Del is Delete
  // Permanently here, not Cut).
  std::set<std::string, std::less<>> own;
  // Collects the main keys of all actions now in the list, not just those of the folder level. It
  // runs after the removals so that a command dropped for this kind of session does not keep a key
  // reserved. A shortcut of 0 means no key and is left out.
  for (const TUiAction* action : Actions())
    if (action->ShortCut() != 0) own.insert(action->ShortCutStr());
  // Only the alternative keys of these five are thinned out; their main keys are not touched. An
  // alternative key that repeats any action's main key, even that of the same action, is dropped.
  for (const std::string_view name : {"UndoAction", "RedoAction", "CutAction", "CopyAction", "PasteAction"}) {
    TUiAction* action = FindAction(name);
    // An edit command that is not in the list is passed over, and the remaining ones are still
    // handled.
    if (!action) continue;
    std::string kept;
    // Kept in a named string because the views below point into its characters; a view of a
    // temporary string would dangle once the statement ended.
    const std::string keys = action->SecondaryShortCutStr();
    // The part of the list not yet read. It shrinks by one key and one comma per round, and an
    // action without alternative keys starts with an empty view and skips the loop.
    std::string_view rest = keys;
    while (!rest.empty()) {
      // Keys are separated by commas without further trimming, so a space after a comma would
      // become part of the key and keep it from matching.
      const std::size_t at = rest.find(',');
      // With no comma left, the position is npos and substr returns everything that remains, which
      // is the last key.
      const std::string_view key = rest.substr(0, at);
      // The test for npos is essential: npos + 1 wraps around to 0, so without it the rest would
      // stay the whole remaining text and the loop would never end. A comma at the very end leaves
      // an empty rest, which ends the loop normally.
      rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
      // Skips empty entries, such as the one between the commas of "A,,B", and keys that are
      // already a main key. The match is on the written text, so "Shift+Ctrl+A" and "Ctrl+Shift+A"
      // count as different keys. The std::less<> of the set lets it be searched with a
      // string_view, without building a string for each key.
      if (key.empty() || own.contains(key)) continue;
      // Puts the comma before every key except the first one kept, so dropping a key at either end
      // leaves no stray comma. For example, "Shift+Del,Ctrl+K" becomes "Ctrl+K" when Shift+Del is
      // taken and Ctrl+K is free.
      if (!kept.empty()) kept += ',';
      kept += key;
    }
    // Written back even if nothing was dropped, and as an empty string if every key was taken.
    // Running the method again on the result finds nothing more to drop as long as the main keys
    // are the same.
    action->SetSecondaryShortCutStr(kept);
  }
}

// This record decides which branch ValidateList takes, through its verb, and whether the center
// pane command stays, through its support for dsCenter.
TSessionClass TDirCompareActions::SessionClass() const { return &TDirCompareSession::ClassRec; }
// Has to lead to a class whose verb is verbMerge; with any other verb ValidateList would treat
// this list as a compare list and remove the merge commands.
TSessionClass TDirMergeActions::SessionClass() const { return &TDirMergeSession::ClassRec; }

// With constinit the build fails if the record cannot be set up at compile time. That guarantees
// it is complete before any start-up code runs, including the registrations below and code in
// other source files that uses its address. The text is the class name written out by hand and has
// to be kept in step with the template argument.
constinit const TVtPersistentClassRec TDirCompareCommands::ClassRec =
    VtClassRec<TDirCompareCommands>("TDirCompareCommands");
// Set up at compile time for the same reason as the compare record.
constinit const TVtPersistentClassRec TDirMergeCommands::ClassRec = VtClassRec<TDirMergeCommands>("TDirMergeCommands");

// Returns the address of a function that makes the action list and does not call it, so asking for
// the factory creates nothing. This is the link from a command set to its list: compare commands
// lead to TDirCompareActions, whose SessionClass in turn selects the compare branch of
// ValidateList.
TActionsFactory TDirCompareCommands::ActionsClass() const { return &DvNewActions<TDirCompareActions>; }
// The type given here must be the merge list, as a mismatch would compile and then offer the
// compare commands in a merge view.
TActionsFactory TDirMergeCommands::ActionsClass() const { return &DvNewActions<TDirMergeActions>; }

namespace {

// Enters the class in the registry returned by GetCommandsClasses when the program starts. The
// object has no other use and lives until the program ends.
const TPrefsClassRegistration<TDirCompareCommands> DirCompareCommandsRegistration(GetCommandsClasses());
const TPrefsClassRegistration<TDirMergeCommands> DirMergeCommandsRegistration(GetCommandsClasses());
// Assigns two variables during start-up by way of the comma operator: both assignments run from
// left to right, and the final true becomes the value of the flag. The flag is never read, which
// is why it is marked maybe_unused. Code that runs during the start-up of another source file may
// still find the variables unset, since the order between source files is not fixed.
[[maybe_unused]] const bool DirCommandsClassesSet = (DirCompareCommandsClass = &TDirCompareCommands::ClassRec,
                                                     DirMergeCommandsClass = &TDirMergeCommands::ClassRec, true);

}  // namespace
