/*
 * Declares the commands, menus, toolbar and popups of the text views and fits them to the four
 * kinds of text session: compare, edit, merge and patch. One table and one tree hold the union of
 * what the kinds need; the module's constructor loads them, and ValidateList then takes away what
 * the session class's verb does not offer, adjusts images and toolbar places, and adds the
 * numbered bookmark commands. Tables, tree and lookups are tied together by command names alone,
 * so a rename has to be made in each of them. The command stores at the end lead to the right
 * module through a factory, and static objects register level and stores before they are used.
 */
#include "ActnText.h"

#include "ActnImages.h"
#include "DvSessions.h"
#include "TextSession.h"
#include "VtFormat.h"

#include <initializer_list>
#include <string_view>
#include <utility>

namespace {

// Rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
constexpr TDvActionDef TextActions[] = {
    // File
    {.Name = "CheckInAction", .Category = "File", .Caption = "Check &In...", .ShortHint = "Check In",
     .LongHint = "Checks file into source control."},
    {.Name = "CheckOutAction", .Category = "File", .Caption = "Check Ou&t", .ShortHint = "Check Out",
     .LongHint = "Checks out file from source control."},
    {.Name = "UndoCheckOutAction", .Category = "File", .Caption = "&Undo Check Out", .ShortHint = "Undo Check Out",
     .LongHint = "Undoes checkout from source control."},
    {.Name = "ApplyPatchAction", .Category = "File", .Caption = "&Apply Patch", .ShortHint = "Apply Patch",
     .LongHint = "Applies patch file."},
    // Edit
    {.Name = "AlignWithAction", .Category = "Edit", .Caption = "Align &With...", .ShortHint = "Align With",
     .LongHint = "Marks selected lines for manual realignment.", .Mac = "Shift+Meta+A", .Other = "F7"},
    {.Name = "IsolateAction", .Category = "Edit", .Caption = "I&solate", .ShortHint = "Isolate",
     .LongHint = "Realigns comparison so that selected lines are by themselves."},
    {.Name = "ReplacementAction", .Category = "Edit", .Caption = "Replace&ment...", .ShortHint = "Replacement",
     .LongHint = "Adds item to replacement list based on current difference."},
    {.Name = "CopyRightAction", .Category = "Edit", .Caption = "Cop&y to Right", .ShortHint = "Copy to Right",
     .LongHint = "Copies selected lines or current section to right pane.", .Image = ActnImg::imgCopyRight,
     .ShortCaption = "Copy", .Mac = "Alt+Meta+Right", .Other = "Ctrl+R", .Flags = dafNoMenu | dafNoToolbar},
    {.Name = "CopyLeftAction", .Category = "Edit", .Caption = "Cop&y to Left", .ShortHint = "Copy to Left",
     .LongHint = "Copies selected lines or current section to left pane.", .Image = ActnImg::imgCopyLeft,
     .ShortCaption = "Copy", .Mac = "Alt+Meta+Left", .Other = "Ctrl+L", .Flags = dafNoMenu | dafNoToolbar},
    // The view links the two "other side" commands to the copy toward the other side of its focused pane.
    {.Name = "CopySideAction", .Category = "Edit", .ShortHint = "Copy to Other Side",
     .LongHint = "Copies selected lines or current section to pane on other side.", .Flags = dafNoHandler},
    {.Name = "CopyItemRightAction", .Category = "Edit", .Caption = "Cop&y Line to Right",
     .ShortHint = "Copy Line to Right", .LongHint = "Copies current line to right pane.", .ShortCaption = "Copy Line",
     .Mac = "Ctrl+Meta+Right", .Other = "Shift+Ctrl+R", .Flags = dafNoMenu | dafNoToolbar},
    {.Name = "CopyItemLeftAction", .Category = "Edit", .Caption = "Cop&y Line to Left",
     .ShortHint = "Copy Line to Left", .LongHint = "Copies current line to left pane.", .ShortCaption = "Copy Line",
     .Mac = "Ctrl+Meta+Left", .Other = "Shift+Ctrl+L", .Flags = dafNoMenu | dafNoToolbar},
    {.Name = "CopyItemSideAction", .Category = "Edit", .ShortHint = "Copy Line to Other Side",
     .LongHint = "Copies current line to pane on other side.", .Flags = dafNoToolbar | dafNoHandler},
    {.Name = "ConflictAction", .Category = "Edit", .Caption = "&Conflict", .ShortHint = "Conflict",
     .LongHint = "Clears or sets conflict for selected lines or current section.", .Image = ActnImg::imgConflict,
     .ShortCaption = "Conflict", .Flags = dafAutoCheck},
    {.Name = "TakeLeftAction", .Category = "Edit", .Caption = "Ta&ke Left", .ShortHint = "Take Left",
     .LongHint = "Takes selected lines or current section from left pane.", .ShortCaption = "Left",
     .Mac = "Alt+Meta+Left", .Other = "Ctrl+L"},
    {.Name = "TakeCenterAction", .Category = "Edit", .Caption = "Ta&ke Center", .ShortHint = "Take Center",
     .LongHint = "Takes selected lines or current section from center pane.", .ShortCaption = "Center"},
    {.Name = "TakeRightAction", .Category = "Edit", .Caption = "Ta&ke Right", .ShortHint = "Take Right",
     .LongHint = "Takes selected lines or current section from right pane.", .ShortCaption = "Right",
     .Mac = "Alt+Meta+Right", .Other = "Ctrl+R"},
    {.Name = "TakeLeftRightAction", .Category = "Edit", .Caption = "Take Left Then Ri&ght",
     .ShortHint = "Take Left Then Right",
     .LongHint = "Takes selected lines or current section from left then right panes.", .Mac = "Meta+B",
     .Other = "Ctrl+B"},
    {.Name = "TakeRightLeftAction", .Category = "Edit", .Caption = "Take Rig&ht Then Left",
     .ShortHint = "Take Right Then Left",
     .LongHint = "Takes selected lines or current section from right then left panes.", .Mac = "Shift+Meta+B",
     .Other = "Shift+Ctrl+B"},
    {.Name = "TakeItemLeftAction", .Category = "Edit", .Caption = "Ta&ke Left Line", .ShortHint = "Take Left Line",
     .LongHint = "Takes current line from left pane.", .Mac = "Ctrl+Meta+Left", .Other = "Shift+Ctrl+L"},
    {.Name = "TakeItemCenterAction", .Category = "Edit", .Caption = "Ta&ke Center Line",
     .ShortHint = "Take Center Line", .LongHint = "Takes current line from center pane."},
    {.Name = "TakeItemRightAction", .Category = "Edit", .Caption = "Ta&ke Right Line", .ShortHint = "Take Right Line",
     .LongHint = "Takes current line from right pane.", .Mac = "Ctrl+Meta+Right", .Other = "Shift+Ctrl+R"},
    {.Name = "IncreaseIndentAction", .Category = "Edit", .Caption = "I&ncrease Indent", .ShortHint = "Increase Indent",
     .LongHint = "Increases indentation of selected lines.", .Mac = "Meta+]", .Other = "Shift+Ctrl+I"},
    {.Name = "DecreaseIndentAction", .Category = "Edit", .Caption = "D&ecrease Indent", .ShortHint = "Decrease Indent",
     .LongHint = "Decreases indentation of selected lines.", .Mac = "Meta+[", .Other = "Shift+Ctrl+U"},
    {.Name = "DeleteAction", .Category = "Edit", .Caption = "&Delete", .ShortHint = "Delete",
     .LongHint = "Deletes selection.", .Image = ActnImg::imgDelete, .ShortCaption = "Delete", .Flags = dafNoToolbar},
    {.Name = "DeleteItemAction", .Category = "Edit", .Caption = "&Delete Line", .ShortHint = "Delete Line",
     .LongHint = "Deletes current line.", .Flags = dafNoMenu},
    // The four delete-to commands are declared for the tree and removed by every kind's validation.
    {.Name = "DeleteItemBeginAction", .Category = "Edit", .Caption = "&Delete to Start of Line",
     .ShortHint = "Delete to Start of Line", .LongHint = "Deletes to start of current line.", .Mac = "Meta+BkSp",
     .Other = "Shift+Ctrl+BkSp", .Flags = dafNoMenu},
    {.Name = "DeleteItemEndAction", .Category = "Edit", .Caption = "&Delete to End of Line",
     .ShortHint = "Delete to End of Line", .LongHint = "Deletes to end of current line.", .Mac = "Ctrl+K",
     .Other = "Shift+Ctrl+Del", .Flags = dafNoMenu},
    {.Name = "DeleteWordAction", .Category = "Edit", .Caption = "&Delete Word", .ShortHint = "Delete Word",
     .LongHint = "Deletes current word.", .Flags = dafNoMenu},
    {.Name = "DeleteWordBeginAction", .Category = "Edit", .Caption = "&Delete to Start of Word",
     .ShortHint = "Delete to Start of Word", .LongHint = "Deletes to start of current word.", .Mac = "Alt+BkSp",
     .Other = "Ctrl+BkSp", .Flags = dafNoMenu},
    {.Name = "DeleteWordEndAction", .Category = "Edit", .Caption = "&Delete to End of Word",
     .ShortHint = "Delete to End of Word", .LongHint = "Deletes to end of current word.", .Mac = "Alt+Del",
     .Other = "Ctrl+Del", .Flags = dafNoMenu},
    {.Name = "InsertItemBeforeAction", .Category = "Edit", .Caption = "Insert Line &Before",
     .ShortHint = "Insert Line Before", .LongHint = "Inserts new line before current one.", .Mac = "Shift+Ctrl+Enter",
     .Other = "Shift+Ctrl+Enter", .Flags = dafNoMenu},
    {.Name = "InsertItemAfterAction", .Category = "Edit", .Caption = "&Insert Line After",
     .ShortHint = "Insert Line After", .LongHint = "Inserts new line after current one.", .Mac = "Ctrl+Enter",
     .Other = "Ctrl+Enter", .Flags = dafNoMenu},
    {.Name = "SelectSectionAction", .Category = "Edit", .Caption = "Select Secti&on", .ShortHint = "Select Section",
     .LongHint = "Selects all lines in current section.", .Mac = "Meta+D", .Other = "Ctrl+D"},
    {.Name = "CompareToClipboardAction", .Category = "Edit", .Caption = "Compare Se&lection to Clipboard",
     .ShortHint = "Compare Selection to Clipboard", .LongHint = "Compares selected text to clipboard in new view."},
    {.Name = "ConvertListAction", .Category = "Edit", .Caption = "Con&vert File", .ShortHint = "Convert File",
     .LongHint = "Performs picked file conversion.", .Flags = dafNoHandler},
    {.Name = "TrimTrailWSAction", .Category = "Edit", .Caption = "Trim &Trailing Whitespace",
     .ShortHint = "Trim Trailing Whitespace", .LongHint = "Strips off spaces and tab characters at the end of lines."},
    {.Name = "LeadSpaceToTabAction", .Category = "Edit", .Caption = "&Leading Spaces to Tabs",
     .ShortHint = "Leading Spaces to Tabs",
     .LongHint = "Replaces spaces at the beginning of lines with tab characters."},
    {.Name = "TabToSpaceAction", .Category = "Edit", .Caption = "Tabs to &Spaces", .ShortHint = "Tabs to Spaces",
     .LongHint = "Replaces tab characters with spaces."},
    {.Name = "EndingStyleListAction", .Category = "Edit", .Caption = "Line &Endings", .ShortHint = "Line Endings",
     .LongHint = "Converts line endings to picked style.", .Flags = dafNoHandler},
    {.Name = "ToWindowsAction", .Category = "Edit", .Caption = "To &Windows/DOS", .ShortHint = "To Windows/DOS",
     .LongHint = "Converts line endings to Windows/DOS style."},
    {.Name = "ToUnixAction", .Category = "Edit", .Caption = "To &Unix", .ShortHint = "To Unix",
     .LongHint = "Converts line endings to Unix style."},
    {.Name = "ToMacAction", .Category = "Edit", .Caption = "To &Macintosh", .ShortHint = "To Macintosh",
     .LongHint = "Converts line endings to Macintosh style."},
    // Search
    {.Name = "ConflictSectionOffNextAction", .Category = "Search", .Caption = "Clear &Conflict Section, Next",
     .ShortHint = "Clear Conflict Section, Next",
     .LongHint = "Clears conflict for current section and positions at next conflict section.",
     .Image = ActnImg::imgConflictSectionOffNext, .ShortCaption = "Clear Conflict, Next", .Flags = dafNoToolbar},
    {.Name = "ConflictSectionNextAction", .Category = "Search", .Caption = "Next &Conflict Section",
     .ShortHint = "Next Conflict Section", .LongHint = "Positions at next conflict section.",
     .Image = ActnImg::imgConflictSectionNext, .ShortCaption = "Next Conflict", .Mac = "Shift+Alt+Down",
     .Other = "Alt+N"},
    {.Name = "ConflictSectionPrevAction", .Category = "Search", .Caption = "Previous &Conflict Section",
     .ShortHint = "Previous Conflict Section", .LongHint = "Positions at previous conflict section.",
     .Image = ActnImg::imgConflictSectionPrev, .ShortCaption = "Prev Conflict", .Mac = "Shift+Alt+Up",
     .Other = "Alt+P"},
    // Shift+Ctrl+N is New Window's in every view, and the Mac keys Ctrl+Alt+Down and Up switch
    // workspaces on the Linux desktops: the pair takes Shift+Alt, which they leave alone.
    {.Name = "DiffNextAction", .Category = "Search", .Caption = "Nex&t Difference", .ShortHint = "Next Difference",
     .LongHint = "Positions at next difference text.", .Mac = "Ctrl+Alt+Down", .Other = "Shift+Alt+Down"},
    {.Name = "DiffPrevAction", .Category = "Search", .Caption = "Previo&us Difference",
     .ShortHint = "Previous Difference", .LongHint = "Positions at previous difference text.", .Mac = "Ctrl+Alt+Up",
     .Other = "Shift+Alt+Up"},
    {.Name = "DiffSectionNextAction", .Category = "Search", .Caption = "&Next Difference Section",
     .ShortHint = "Next Difference Section", .LongHint = "Positions at next unignored difference section.",
     .Image = ActnImg::imgDown, .ShortCaption = "Next Section", .Mac = "Alt+Down", .Other = "Ctrl+N"},
    {.Name = "DiffSectionPrevAction", .Category = "Search", .Caption = "&Previous Difference Section",
     .ShortHint = "Previous Difference Section", .LongHint = "Positions at previous unignored difference section.",
     .Image = ActnImg::imgUp, .ShortCaption = "Prev Section", .Mac = "Alt+Up", .Other = "Ctrl+P"},
    {.Name = "DiffReplacedNextAction", .Category = "Search", .Caption = "Next Repl&acement",
     .ShortHint = "Next Replacement", .LongHint = "Positions at next replacement text.", .Mac = "Shift+Ctrl+Alt+Down",
     .Other = "Shift+Ctrl+Alt+N"},
    {.Name = "DiffReplacedPrevAction", .Category = "Search", .Caption = "Previous Replace&ment",
     .ShortHint = "Previous Replacement", .LongHint = "Positions at previous replacement text.",
     .Mac = "Shift+Ctrl+Alt+Up", .Other = "Shift+Ctrl+Alt+P"},
    {.Name = "TakenLeftNextAction", .Category = "Search", .Caption = "Next Left T&aken", .ShortHint = "Next Left Taken",
     .LongHint = "Positions at next range of lines where left was taken."},
    {.Name = "TakenLeftPrevAction", .Category = "Search", .Caption = "Previous Left T&aken",
     .ShortHint = "Previous Left Taken", .LongHint = "Positions at previous range of lines where left was taken."},
    {.Name = "TakenRightNextAction", .Category = "Search", .Caption = "Next Rig&ht Taken",
     .ShortHint = "Next Right Taken", .LongHint = "Positions at next range of lines where right was taken."},
    {.Name = "TakenRightPrevAction", .Category = "Search", .Caption = "Previous Rig&ht Taken",
     .ShortHint = "Previous Right Taken", .LongHint = "Positions at previous range of lines where right was taken."},
    FileEditNextActionDef,
    FileEditPrevActionDef,
    FileReplaceActionDef,
    {.Name = "FindInFilesAction", .Category = "Search", .Caption = "Find in File&s...", .ShortHint = "Find in Files",
     .LongHint = "Finds search string in multiple files.", .Image = ActnImg::imgFindInFiles, .ShortCaption = "Files",
     .Mac = "Shift+Meta+F", .Other = "Shift+Ctrl+F"},
    {.Name = "MacFindUseSelAction", .Category = "Search", .Caption = "Use Selection for Find",
     .ShortHint = "Use Selection for Find", .LongHint = "Finds selected text.", .Mac = "Meta+E"},
    FileGoToActionDef("Positions at specified line and column."),
    {.Name = "BookmarkToggleListAction", .Category = "Search", .Caption = "Toggle &Bookmark",
     .ShortHint = "Toggle Bookmark", .LongHint = "Sets or clears picked bookmark.", .Flags = dafNoHandler},
    {.Name = "BookmarkGoToListAction", .Category = "Search", .Caption = "Go to Boo&kmark", .ShortHint = "Go to Bookmark",
     .LongHint = "Positions at picked bookmark.", .Flags = dafNoHandler},
    {.Name = "BookmarkClearAction", .Category = "Search", .Caption = "C&lear Bookmarks", .ShortHint = "Clear Bookmarks",
     .LongHint = "Removes all bookmarks."},
    {.Name = "GoInputAction", .Category = "Search", .ShortHint = "Go Input", .LongHint = "Positions in input pane.",
     .Mac = "Alt+PgUp", .Other = "Alt+PgUp"},
    {.Name = "GoOutputAction", .Category = "Search", .ShortHint = "Go Output", .LongHint = "Positions in output pane.",
     .Mac = "Alt+PgDn", .Other = "Alt+PgDn"},
    // View
    {.Name = "FavMergeNoneAction", .Category = "View", .Caption = "Show None", .ShortHint = "Show None",
     .LongHint = "Shows no lines.", .Image = ActnImg::imgFavNone, .ShortCaption = "None",
     .Flags = dafNoMenu | dafNoToolbar},
    {.Name = "ShowContextAction", .Category = "View", .Caption = "Show &Context", .ShortHint = "Show Context",
     .LongHint = "Shows lines surrounding difference.", .Image = ActnImg::imgShowContext, .ShortCaption = "Context",
     .Flags = dafAutoCheck},
    {.Name = "FavorLeftAction", .Category = "View", .Caption = "Favor &Left Changes", .ShortHint = "Favor Left Changes",
     .LongHint = "Suppresses highlighting of left-only changes in output.", .Image = ActnImg::imgFavorLeft,
     .ShortCaption = "Favor Left", .Flags = dafAutoCheck},
    {.Name = "FavorRightAction", .Category = "View", .Caption = "Fa&vor Right Changes",
     .ShortHint = "Favor Right Changes", .LongHint = "Suppresses highlighting of right-only changes in output.",
     .Image = ActnImg::imgFavorRight, .ShortCaption = "Favor Right", .Flags = dafAutoCheck},
    {.Name = "IgnoredAction", .Category = "View", .Caption = "I&gnored", .ShortHint = "Ignored",
     .LongHint = "Ignores or unignores differences in selected lines or current section.",
     .Image = ActnImg::imgIgnored, .ShortCaption = "Ignored", .Flags = dafAutoCheck | dafNoToolbar},
    {.Name = "ShowItemNumAction", .Category = "View", .Caption = "Line &Numbers", .ShortHint = "Line Numbers",
     .LongHint = "Shows or hides line numbers.", .Image = ActnImg::imgShowItemNum, .ShortCaption = "Line #s",
     .Flags = dafAutoCheck | dafNoToolbar},
    {.Name = "ShowSyntaxHighlightingAction", .Category = "View", .Caption = "Syntax &Highlighting",
     .ShortHint = "Syntax Highlighting", .LongHint = "Shows or hides syntax highlighting.",
     .Image = ActnImg::imgShowSyntaxHighlighting, .ShortCaption = "Syntax", .Flags = dafAutoCheck | dafNoToolbar},
    {.Name = "WordWrapAction", .Category = "View", .Caption = "Word Wra&p", .ShortHint = "Word Wrap",
     .LongHint = "Enables word wrapping in the main file view.", .Image = ActnImg::imgWordWrap, .ShortCaption = "Wrap",
     .Flags = dafAutoCheck | dafNoToolbar},
    {.Name = "OutputWindowAction", .Category = "View", .Caption = "Detached Out&put Pane",
     .ShortHint = "Detached Output Pane", .LongHint = "Shows output pane in separate window.",
     .Image = ActnImg::imgOutputWindow},
    {.Name = "ZoomAction", .Category = "View", .ShortHint = "Zoom", .LongHint = "Makes current pane larger.",
     .Other = "F11"},
    // Ctrl+Alt+Right and Left switch workspaces on the Linux desktops.
    {.Name = "ZoomLeftAction", .Category = "View", .ShortHint = "Zoom Left",
     .LongHint = "Makes left pane incrementally larger.", .Other = "Shift+Alt+Right"},
    {.Name = "ZoomRightAction", .Category = "View", .ShortHint = "Zoom Right",
     .LongHint = "Makes right pane incrementally larger.", .Other = "Shift+Alt+Left"},
    {.Name = "WebBrowserAction", .Category = "View", .Caption = "We&bpages", .ShortHint = "Webpages",
     .LongHint = "Shows or hides webpage panels.", .Image = ActnImg::imgWebBrowser, .ShortCaption = "Web",
     .Flags = dafAutoCheck | dafNoToolbar},
    {.Name = "ShowThumbnailAction", .Category = "View", .Caption = "Thu&mbnail", .ShortHint = "Thumbnail",
     .LongHint = "Shows or hides thumbnail view.", .Image = ActnImg::imgShowThumbnail, .ShortCaption = "Thumb",
     .Flags = dafAutoCheck | dafNoToolbar},
    {.Name = "ShowCenterAction", .Category = "View", .Caption = "C&enter Pane", .ShortHint = "Center Pane",
     .LongHint = "Shows or hides center pane.", .Image = ActnImg::imgShowCenter, .ShortCaption = "Center",
     .Flags = dafAutoCheck | dafNoToolbar},
    {.Name = "ShowTextDetailsAction", .Category = "View", .Caption = "Text &Details", .ShortHint = "Text Details",
     .LongHint = "Shows or hides text details panel.", .Image = ActnImg::imgShowTextDetails, .ShortCaption = "Details",
     .Flags = dafAutoCheck | dafNoToolbar},
    {.Name = "ShowHexDetailsAction", .Category = "View", .Caption = "He&x Details", .ShortHint = "Hex Details",
     .LongHint = "Shows or hides hexadecimal details panel.", .Image = ActnImg::imgShowHexDetails,
     .ShortCaption = "Hex", .Flags = dafAutoCheck | dafNoToolbar},
    {.Name = "ShowAlignDetailsAction", .Category = "View", .Caption = "&Alignment Details",
     .ShortHint = "Alignment Details", .LongHint = "Shows or hides alignment details panel.",
     .Image = ActnImg::imgShowAlignDetails, .ShortCaption = "Alignment", .Flags = dafAutoCheck | dafNoToolbar},
    {.Name = "ShowRulerAction", .Category = "View", .Caption = "&Ruler", .ShortHint = "Ruler",
     .LongHint = "Shows or hides ruler in details panel.", .Image = ActnImg::imgShowRuler, .ShortCaption = "Ruler",
     .Flags = dafAutoCheck | dafNoToolbar},
    {.Name = "OverwritingAction", .Category = "View", .ShortHint = "Overwrite",
     .LongHint = "Typing replaces characters instead of inserting them.", .Mac = "Ins", .Other = "Ins",
     .Flags = dafAutoCheck},
    // Merge display filters and toggles
    {.Name = "FavMergeAllAction", .Category = "Favorites", .Caption = "Show All", .ShortHint = "Show All",
     .LongHint = "Shows unchanged, same change, left change, right change, different change and conflict lines.",
     .Image = ActnImg::imgFavAll, .ShortCaption = "All"},
    {.Name = "FavUnchangedAction", .Category = "Favorites", .Caption = "Show Unchanged", .ShortHint = "Show Unchanged",
     .LongHint = "Shows unchanged lines.", .Image = ActnImg::imgFavSame, .ShortCaption = "Same"},
    {.Name = "FavChangedAction", .Category = "DropDown", .Caption = "Show Changes", .ShortHint = "Show Changes",
     .LongHint = "Shows same change, left change, right change, different change and conflict lines.",
     .Image = ActnImg::imgFavDiff, .ShortCaption = "Diffs"},
    {.Name = "FavConflictAction", .Category = "DropDown", .Caption = "Show Conflicts", .ShortHint = "Show Conflicts",
     .LongHint = "Shows conflict lines.", .ShortCaption = "Conflicts"},
    {.Name = "FavLeftAction", .Category = "DropDown", .Caption = "Show Left Changes", .ShortHint = "Show Left Changes",
     .LongHint = "Shows same change, left change, different change and conflict lines.", .ShortCaption = "Left"},
    {.Name = "FavRightAction", .Category = "DropDown", .Caption = "Show Right Changes",
     .ShortHint = "Show Right Changes",
     .LongHint = "Shows same change, right change, different change and conflict lines.", .ShortCaption = "Right"},
    {.Name = "FavMergeableAction", .Category = "DropDown", .Caption = "Show Mergeable", .ShortHint = "Show Mergeable",
     .LongHint = "Shows same change, left change, right change and different change lines.", .ShortCaption = "Okay"},
    {.Name = "TogNoModAction", .Category = "Toggles", .ShortHint = "Toggle Unchanged",
     .LongHint = "Shows or hides unchanged lines.", .ShortCaption = "Same"},
    {.Name = "TogSameModAction", .Category = "Toggles", .ShortHint = "Toggle Same Changes",
     .LongHint = "Shows or hides same change lines.", .ShortCaption = "Same Diffs"},
    {.Name = "TogLeftModAction", .Category = "Toggles", .ShortHint = "Toggle Left Changes",
     .LongHint = "Shows or hides left change lines.", .ShortCaption = "Left"},
    {.Name = "TogRightModAction", .Category = "Toggles", .ShortHint = "Toggle Right Changes",
     .LongHint = "Shows or hides right change lines.", .ShortCaption = "Right"},
    {.Name = "TogDiffModAction", .Category = "Toggles", .ShortHint = "Toggle Different Changes",
     .LongHint = "Shows or hides different change lines.", .ShortCaption = "Diffs"},
    {.Name = "TogConflictAction", .Category = "Toggles", .ShortHint = "Toggle Conflicts",
     .LongHint = "Shows or hides conflict lines.", .ShortCaption = "Conflicts"},
};
#pragma GCC diagnostic pop

// The Mac-only menus are dropped by the inherited node rules. Nodes naming
// the commands of other levels (Redo, Paste, Find, Info, ...) place those.
constexpr std::string_view TextTree = R"(
  'File: Menu' (
    'ExplorerList: SubmenuItem' () 'Vcs: SeparatorItem' 'CheckIn: MenuItem' 'CheckOut: MenuItem'
    'UndoCheckOut: MenuItem' 'ApplyPatch: MenuItem')
  'MergeFile: Menu' (
    'Info: MenuItem' 'Vcs: SeparatorItem' 'CheckIn: MenuItem' 'CheckOut: MenuItem' 'UndoCheckOut: MenuItem')
  'Edit: Menu' (
    'Redo: MenuItem' 'Sided: SeparatorItem' 'AlignWith: MenuItem' 'Isolate: MenuItem' 'Replacement: MenuItem'
    'CopyRight: MenuItem' 'CopyLeft: MenuItem' 'CopySide: MenuItem' 'CopyItemRight: MenuItem'
    'CopyItemLeft: MenuItem' 'CopyItemSide: MenuItem' 'Conflict: MenuItem' 'TakeLeft: MenuItem'
    'TakeCenter: MenuItem' 'TakeRight: MenuItem' 'TakeLeftRight: MenuItem' 'TakeRightLeft: MenuItem'
    'TakeItemLeft: MenuItem' 'TakeItemCenter: MenuItem' 'TakeItemRight: MenuItem' 'IncreaseIndent: MenuItem'
    'DecreaseIndent: MenuItem' 'Paste: MenuItem' 'Delete: MenuItem' 'DeleteItem: MenuItem'
    'DeleteItemBegin: MenuItem' 'DeleteItemEnd: MenuItem' 'DeleteWord: MenuItem' 'DeleteWordBegin: MenuItem'
    'DeleteWordEnd: MenuItem' 'InsertItemBefore: MenuItem' 'InsertItemAfter: MenuItem' 'SelectAll: MenuItem'
    'SelectSection: MenuItem' 'CompareToClipboard: MenuItem' 'Convert: SeparatorItem'
    'ConvertList: SubmenuItem' (
      'TrimTrailWS: MenuItem' 'LeadSpaceToTab: MenuItem' 'TabToSpace: MenuItem'
      'EndingStyleList: SubmenuItem' ('ToWindows: MenuItem' 'ToUnix: MenuItem' 'ToMac: MenuItem')))
  'Search: Menu' (
    'ConflictSectionOffNext: MenuItem' 'ConflictSectionNext: MenuItem' 'ConflictSectionPrev: MenuItem'
    'DiffNext: MenuItem' 'DiffPrev: MenuItem' 'DiffSectionNext: MenuItem' 'DiffSectionPrev: MenuItem'
    'TakeFileRight: MenuItem' 'DiffReplacedNext: MenuItem' 'DiffReplacedPrev: MenuItem' 'TakenLeftNext: MenuItem'
    'TakenLeftPrev: MenuItem' 'TakenRightNext: MenuItem' 'TakenRightPrev: MenuItem' 'Edit: SeparatorItem'
    'EditNext: MenuItem' 'EditPrev: MenuItem' 'Find: MenuItem' 'Replace: MenuItem' 'FindPrev: MenuItem'
    'FindInFiles: MenuItem' 'MacFindUseSel: MenuItem' 'GoTo: SeparatorItem' 'GoTo: MenuItem'
    'Bookmark: SeparatorItem'
    'BookmarkToggleList: SubmenuItem' (
      'BookmarkToggle0: MenuItem' 'BookmarkToggle1: MenuItem' 'BookmarkToggle2: MenuItem'
      'BookmarkToggle3: MenuItem' 'BookmarkToggle4: MenuItem' 'BookmarkToggle5: MenuItem'
      'BookmarkToggle6: MenuItem' 'BookmarkToggle7: MenuItem' 'BookmarkToggle8: MenuItem'
      'BookmarkToggle9: MenuItem')
    'BookmarkGoToList: SubmenuItem' (
      'BookmarkGoTo0: MenuItem' 'BookmarkGoTo1: MenuItem' 'BookmarkGoTo2: MenuItem' 'BookmarkGoTo3: MenuItem'
      'BookmarkGoTo4: MenuItem' 'BookmarkGoTo5: MenuItem' 'BookmarkGoTo6: MenuItem' 'BookmarkGoTo7: MenuItem'
      'BookmarkGoTo8: MenuItem' 'BookmarkGoTo9: MenuItem')
    'BookmarkClear: MenuItem')
  'View: Menu' (
    'FavCompareNone: MenuItem' 'FavMergeAll: MenuItem' 'FavChanged: MenuItem' 'FavConflict: MenuItem'
    'FavLeft: MenuItem' 'FavRight: MenuItem' 'FavMergeable: MenuItem' 'FavUnchanged: MenuItem'
    'FavMergeNone: MenuItem' 'InsigIgnored: SeparatorItem' 'ShowContext: MenuItem' 'SameModIgnored: MenuItem'
    'FavorLeft: MenuItem' 'FavorRight: MenuItem' 'Ignored: SeparatorItem' 'Ignored: MenuItem' 'ShowWS: MenuItem'
    'ShowItemNum: MenuItem' 'ShowSyntaxHighlighting: MenuItem' 'WordWrap: MenuItem' 'OverUnder: MenuItem'
    'OutputWindow: MenuItem' 'WebBrowser: MenuItem' 'ShowThumbnail: MenuItem' 'ShowCenter: MenuItem'
    'ShowTextDetails: MenuItem' 'ShowHexDetails: MenuItem' 'ShowAlignDetails: MenuItem' 'ShowRuler: MenuItem')
  'Main: Toolbar' (
    'FavCompareNone: ToolButton' 'FavMergeAll: ToolButton'
    'DisplayFilters: SubmenuButton' (
      'FavChanged: MenuItem' 'FavConflict: MenuItem' 'FavLeft: MenuItem' 'FavRight: MenuItem'
      'FavMergeable: MenuItem')
    'FavChanged: ToolButton' 'FavConflict: ToolButton' 'FavLeft: ToolButton' 'FavRight: ToolButton'
    'FavMergeable: ToolButton' 'FavUnchanged: ToolButton' 'FavMergeNone: ToolButton' 'TogDiff: ToolButton'
    'TogNoMod: ToolButton' 'TogSameMod: ToolButton' 'TogLeftMod: ToolButton' 'TogRightMod: ToolButton'
    'TogDiffMod: ToolButton' 'TogConflict: ToolButton' 'InsigIgnored: SeparatorButton' 'ShowContext: ToolButton'
    'SameModIgnored: ToolButton' 'FavorLeft: ToolButton' 'FavorRight: ToolButton' 'Redo: ToolButton'
    'CopyRight: ToolButton' 'CopyLeft: ToolButton' 'CopySide: ToolButton' 'CopyItemRight: ToolButton'
    'CopyItemLeft: ToolButton' 'CopyItemSide: ToolButton' 'Conflict: ToolButton' 'TakeLeft: ToolButton'
    'TakeCenter: ToolButton' 'TakeRight: ToolButton' 'Cut: ToolButton' 'Copy: ToolButton' 'Paste: ToolButton'
    'Delete: ToolButton' 'Search: SeparatorButton' 'ConflictSectionOffNext: ToolButton'
    'ConflictSectionNext: ToolButton' 'ConflictSectionPrev: ToolButton' 'DiffSectionNext: ToolButton'
    'DiffSectionPrev: ToolButton' 'Find: ToolButton' 'Replace: ToolButton' 'FindPrev: ToolButton'
    'GoTo: ToolButton' 'View: SeparatorButton' 'Ignored: ToolButton' 'ShowWS: ToolButton' 'ShowItemNum: ToolButton'
    'ShowSyntaxHighlighting: ToolButton' 'WordWrap: ToolButton' 'OverUnder: ToolButton' 'WebBrowser: ToolButton'
    'ShowThumbnail: ToolButton' 'ShowCenter: ToolButton' 'ShowTextDetails: ToolButton'
    'ShowHexDetails: ToolButton' 'ShowAlignDetails: ToolButton' 'ShowRuler: ToolButton')
  'Edit: PopupMenu' (
    'AlignWith: MenuItem' 'Isolate: MenuItem' 'Replacement: MenuItem' 'CopyRight: MenuItem' 'CopyLeft: MenuItem'
    'CopySide: MenuItem' 'CopyItemRight: MenuItem' 'CopyItemLeft: MenuItem' 'CopyItemSide: MenuItem'
    'IncreaseIndent: MenuItem' 'DecreaseIndent: MenuItem' 'N1: SeparatorItem' 'Cut: MenuItem' 'Copy: MenuItem'
    'Paste: MenuItem' 'Delete: MenuItem' 'DeleteItem: MenuItem' 'DeleteItemBegin: MenuItem'
    'DeleteItemEnd: MenuItem' 'DeleteWord: MenuItem' 'DeleteWordBegin: MenuItem' 'DeleteWordEnd: MenuItem'
    'InsertItemBefore: MenuItem' 'InsertItemAfter: MenuItem' 'N2: SeparatorItem' 'SelectSection: MenuItem'
    'CompareToClipboard: MenuItem' 'N3: SeparatorItem' 'Ignored: MenuItem' 'N4: SeparatorItem' 'New: MenuItem'
    'Open: MenuItem' 'OpenLocal: MenuItem' 'OpenProfile: MenuItem' 'OpenClipboard: MenuItem'
    'OpenWithList: SubmenuItem' (
      'AssocApp: MenuItem' 'RevealInFinder: MenuItem' 'N1: SeparatorItem' 'OpenTextEdit: MenuItem'
      'OpenTextPatch: MenuItem')
    'Save: MenuItem' 'SaveAs: MenuItem' 'SaveAsLocal: MenuItem' 'SaveAsProfile: MenuItem'
    'ExplorerList: SubmenuItem' () 'N5: SeparatorItem' 'CheckIn: MenuItem' 'CheckOut: MenuItem'
    'UndoCheckOut: MenuItem')
  'LeftEdit: PopupMenu' (
    'AlignWith: MenuItem' 'Isolate: MenuItem' 'Conflict: MenuItem' 'TakeLeft: MenuItem' 'TakeLeftRight: MenuItem'
    'TakeRightLeft: MenuItem' 'TakeItemLeft: MenuItem' 'N1: SeparatorItem' 'Copy: MenuItem' 'N2: SeparatorItem'
    'SelectSection: MenuItem' 'CompareToClipboard: MenuItem' 'N3: SeparatorItem' 'Ignored: MenuItem'
    'N4: SeparatorItem' 'Open: MenuItem' 'OpenLocal: MenuItem' 'OpenProfile: MenuItem' 'OpenClipboard: MenuItem'
    'OpenWithList: SubmenuItem' (
      'AssocApp: MenuItem' 'RevealInFinder: MenuItem' 'N1: SeparatorItem' 'OpenTextEdit: MenuItem'
      'OpenTextPatch: MenuItem')
    'SaveAs: MenuItem' 'SaveAsLocal: MenuItem' 'SaveAsProfile: MenuItem' 'ExplorerList: SubmenuItem' ())
  'CenterEdit: PopupMenu' (
    'AlignWith: MenuItem' 'Isolate: MenuItem' 'Conflict: MenuItem' 'TakeCenter: MenuItem'
    'TakeLeftRight: MenuItem' 'TakeRightLeft: MenuItem' 'TakeItemCenter: MenuItem' 'N1: SeparatorItem'
    'Copy: MenuItem' 'N2: SeparatorItem' 'SelectSection: MenuItem' 'CompareToClipboard: MenuItem'
    'N3: SeparatorItem' 'Ignored: MenuItem' 'N4: SeparatorItem' 'Open: MenuItem' 'OpenLocal: MenuItem'
    'OpenProfile: MenuItem' 'OpenClipboard: MenuItem'
    'OpenWithList: SubmenuItem' (
      'AssocApp: MenuItem' 'RevealInFinder: MenuItem' 'N1: SeparatorItem' 'OpenTextEdit: MenuItem'
      'OpenTextPatch: MenuItem')
    'SaveAs: MenuItem' 'SaveAsLocal: MenuItem' 'SaveAsProfile: MenuItem' 'ExplorerList: SubmenuItem' ())
  'RightEdit: PopupMenu' (
    'AlignWith: MenuItem' 'Isolate: MenuItem' 'Conflict: MenuItem' 'TakeRight: MenuItem' 'TakeLeftRight: MenuItem'
    'TakeRightLeft: MenuItem' 'TakeItemRight: MenuItem' 'N1: SeparatorItem' 'Copy: MenuItem' 'N2: SeparatorItem'
    'SelectSection: MenuItem' 'CompareToClipboard: MenuItem' 'N3: SeparatorItem' 'Ignored: MenuItem'
    'N4: SeparatorItem' 'Open: MenuItem' 'OpenLocal: MenuItem' 'OpenProfile: MenuItem' 'OpenClipboard: MenuItem'
    'OpenWithList: SubmenuItem' (
      'AssocApp: MenuItem' 'RevealInFinder: MenuItem' 'N1: SeparatorItem' 'OpenTextEdit: MenuItem'
      'OpenTextPatch: MenuItem')
    'SaveAs: MenuItem' 'SaveAsLocal: MenuItem' 'SaveAsProfile: MenuItem' 'ExplorerList: SubmenuItem' ())
  'OutputEdit: PopupMenu' (
    'Conflict: MenuItem' 'TakeLeft: MenuItem' 'TakeCenter: MenuItem' 'TakeRight: MenuItem'
    'TakeLeftRight: MenuItem' 'TakeRightLeft: MenuItem' 'TakeItemLeft: MenuItem' 'TakeItemCenter: MenuItem'
    'TakeItemRight: MenuItem' 'IncreaseIndent: MenuItem' 'DecreaseIndent: MenuItem' 'N1: SeparatorItem'
    'Cut: MenuItem' 'Copy: MenuItem' 'Paste: MenuItem' 'Delete: MenuItem' 'DeleteItem: MenuItem'
    'DeleteItemBegin: MenuItem' 'DeleteItemEnd: MenuItem' 'DeleteWord: MenuItem' 'DeleteWordBegin: MenuItem'
    'DeleteWordEnd: MenuItem' 'InsertItemBefore: MenuItem' 'InsertItemAfter: MenuItem' 'N2: SeparatorItem'
    'SelectSection: MenuItem' 'CompareToClipboard: MenuItem' 'N3: SeparatorItem' 'Ignored: MenuItem'
    'N4: SeparatorItem'
    'OpenWithList: SubmenuItem' (
      'AssocApp: MenuItem' 'RevealInFinder: MenuItem' 'N1: SeparatorItem' 'OpenTextEdit: MenuItem'
      'OpenTextPatch: MenuItem')
    'Save: MenuItem' 'SaveAs: MenuItem' 'SaveAsLocal: MenuItem' 'SaveAsProfile: MenuItem'
    'ExplorerList: SubmenuItem' ())
  'DetailsEdit: PopupMenu' (
    'Cut: MenuItem' 'Copy: MenuItem' 'Paste: MenuItem' 'Delete: MenuItem' 'DeleteItemBegin: MenuItem'
    'DeleteItemEnd: MenuItem' 'DeleteWord: MenuItem' 'DeleteWordBegin: MenuItem' 'DeleteWordEnd: MenuItem')
  'InputDetailsEdit: PopupMenu' ('Copy: MenuItem')
  'Gutter: PopupMenu' (
    'CopyRight: MenuItem' 'CopyLeft: MenuItem' 'CopySide: MenuItem' 'CopyItemRight: MenuItem'
    'CopyItemLeft: MenuItem' 'CopyItemSide: MenuItem' 'N1: SeparatorItem' 'ShowItemNum: MenuItem'
    'N2: SeparatorItem'
    'BookmarkToggleList: SubmenuItem' (
      'BookmarkToggle0: MenuItem' 'BookmarkToggle1: MenuItem' 'BookmarkToggle2: MenuItem'
      'BookmarkToggle3: MenuItem' 'BookmarkToggle4: MenuItem' 'BookmarkToggle5: MenuItem'
      'BookmarkToggle6: MenuItem' 'BookmarkToggle7: MenuItem' 'BookmarkToggle8: MenuItem'
      'BookmarkToggle9: MenuItem')
    'BookmarkGoToList: SubmenuItem' (
      'BookmarkGoTo0: MenuItem' 'BookmarkGoTo1: MenuItem' 'BookmarkGoTo2: MenuItem' 'BookmarkGoTo3: MenuItem'
      'BookmarkGoTo4: MenuItem' 'BookmarkGoTo5: MenuItem' 'BookmarkGoTo6: MenuItem' 'BookmarkGoTo7: MenuItem'
      'BookmarkGoTo8: MenuItem' 'BookmarkGoTo9: MenuItem')
    'BookmarkClear: MenuItem')
)";

// Pairs the command table with the node tree. A node is written without the suffix its command
// carries: 'CheckIn: MenuItem' stands for CheckInAction. The pair is the same for the four kinds,
// so a command added here turns up in every kind until a row in TextOffers limits it.
const TDvActionsLevel TextLevel{TextActions, TextTree};
// Exists for what its constructor does; nothing here reads the object. It has to stay below
// TextLevel, because objects at namespace scope in one source file are initialised in the order of
// their definitions, and the level must be filled in before it is handed over.
const TDvActionsLevelRegistration TextLevelRegistration(TextLevel);

// The kinds that offer a command, by the session class's verb.
enum : unsigned {
  // Each constant is a single bit placed by the verb's own value, so a set of kinds is written
  // with | and tested with &. ValidateList shifts 1u by the current verb in the same way; the two
  // shifts have to stay alike, and the verbs must be distinct and smaller than the bit width of
  // unsigned.
  kC = 1u << verbCompare,
  // Rows holding kC | kE cover the commands that change a whole file, such as the whitespace and
  // line ending conversions, and source control. The same conversions are thereby absent from
  // merge and patch.
  kE = 1u << verbEdit,
  // Several merge commands use the keys of compare commands: TakeLeftAction and CopyLeftAction
  // both have Ctrl+L, and TakeItemRightAction and CopyItemRightAction both have Shift+Ctrl+R. That
  // works because one of each pair is offered for kM and the other for kC. Before giving either of
  // them a further kind, check that the keys do not meet there.
  kM = 1u << verbMerge,
  // The patch kind is the most reduced one: it has no row for editing commands such as
  // IncreaseIndentAction or DeleteAction, but it shares the difference navigation and the details
  // panels with compare and merge.
  kP = 1u << verbPatch,
  // An empty set shares no bit with any kind, so ValidateList removes such a command whatever the
  // verb is. It serves for the four delete-to commands and for the inherited DiffItemNextAction
  // and DiffItemPrevAction.
  kNone = 0,
};

// One row of the table ValidateList walks: the full command name, with its "Action" ending, and
// the bits of the kinds that keep it. A command left out of the table is not limited by it, so
// forgetting a row shows a new command in all four kinds rather than in none.
struct TTextOffer {
  std::string_view Name;
  unsigned Kinds;
};
// The commands that some kind lacks; any other stays in all four. Inherited
// commands are named too (the next-item pair, which the text views replace).
constexpr TTextOffer TextOffers[] = {
    {"CheckInAction", kC | kE},
    {"CheckOutAction", kC | kE},
    {"UndoCheckOutAction", kC | kE},
    {"ApplyPatchAction", kP},
    {"AlignWithAction", kC | kM},
    {"IsolateAction", kC | kM},
    {"ReplacementAction", kC},
    {"CopyRightAction", kC},
    {"CopyLeftAction", kC},
    {"CopySideAction", kC},
    {"CopyItemRightAction", kC},
    {"CopyItemLeftAction", kC},
    {"CopyItemSideAction", kC},
    {"ConflictAction", kM},
    {"TakeLeftAction", kM},
    {"TakeCenterAction", kM},
    {"TakeRightAction", kM},
    {"TakeLeftRightAction", kM},
    {"TakeRightLeftAction", kM},
    {"TakeItemLeftAction", kM},
    {"TakeItemCenterAction", kM},
    {"TakeItemRightAction", kM},
    {"IncreaseIndentAction", kC | kE | kM},
    {"DecreaseIndentAction", kC | kE | kM},
    {"DeleteAction", kC | kE | kM},
    {"DeleteItemAction", kC | kE | kM},
    {"DeleteItemBeginAction", kNone},
    {"DeleteItemEndAction", kNone},
    {"DeleteWordAction", kC | kE | kM},
    {"DeleteWordBeginAction", kNone},
    {"DeleteWordEndAction", kNone},
    {"InsertItemBeforeAction", kC | kE | kM},
    {"InsertItemAfterAction", kC | kE | kM},
    {"SelectSectionAction", kC | kM | kP},
    {"CompareToClipboardAction", kC | kM},
    {"ConvertListAction", kC | kE},
    {"TrimTrailWSAction", kC | kE},
    {"LeadSpaceToTabAction", kC | kE},
    {"TabToSpaceAction", kC | kE},
    {"EndingStyleListAction", kC | kE},
    {"ToWindowsAction", kC | kE},
    {"ToUnixAction", kC | kE},
    {"ToMacAction", kC | kE},
    {"DiffItemNextAction", kNone},
    {"DiffItemPrevAction", kNone},
    {"ConflictSectionOffNextAction", kM},
    {"ConflictSectionNextAction", kM},
    {"ConflictSectionPrevAction", kM},
    {"DiffNextAction", kC | kM | kP},
    {"DiffPrevAction", kC | kM | kP},
    {"DiffSectionNextAction", kC | kM | kP},
    {"DiffSectionPrevAction", kC | kM | kP},
    {"DiffReplacedNextAction", kC},
    {"DiffReplacedPrevAction", kC},
    {"TakenLeftNextAction", kM},
    {"TakenLeftPrevAction", kM},
    {"TakenRightNextAction", kM},
    {"TakenRightPrevAction", kM},
    {"EditNextAction", kC | kE | kM},
    {"EditPrevAction", kC | kE | kM},
    {"ReplaceAction", kC | kE | kM},
    {"FindInFilesAction", kE},
    {"GoInputAction", kM},
    {"GoOutputAction", kM},
    {"FavMergeAllAction", kM},
    {"FavChangedAction", kM},
    {"FavConflictAction", kM},
    {"FavLeftAction", kM},
    {"FavRightAction", kM},
    {"FavMergeableAction", kM},
    {"FavUnchangedAction", kM},
    {"FavMergeNoneAction", kM},
    {"TogNoModAction", kM},
    {"TogSameModAction", kM},
    {"TogLeftModAction", kM},
    {"TogRightModAction", kM},
    {"TogDiffModAction", kM},
    {"TogConflictAction", kM},
    {"ShowContextAction", kC | kM},
    {"IgnoredAction", kC | kM},
    {"FavorLeftAction", kM},
    {"FavorRightAction", kM},
    {"OutputWindowAction", kM},
    {"ZoomAction", kC | kM | kP},
    {"ZoomLeftAction", kC | kP},
    {"ZoomRightAction", kC | kP},
    {"WebBrowserAction", kC | kE | kM},
    {"ShowThumbnailAction", kC | kM | kP},
    {"ShowTextDetailsAction", kC | kM | kP},
    {"ShowHexDetailsAction", kC | kM | kP},
    {"ShowAlignDetailsAction", kC | kP},
    {"ShowRulerAction", kC | kM | kP},
};

// Images drawn at run time in the file colours, by kind.
struct TTextImage {
  // Matched through FindAction, so it is the full command name as in TextActions, not the shorter
  // node name of the tree.
  std::string_view Name;
  // Replaces whatever image the command had before. The commands named in the two tables below
  // give no Image in TextActions, so this is where their picture is chosen.
  TImageIndex Image;
};
constexpr TTextImage CompareImages[] = {
    {"CopyItemRightAction", DvImageArrowSelRight},
    {"CopyItemLeftAction", DvImageArrowSelLeft},
};
// Applied for merge sessions alone. FavMergeAllAction, FavUnchangedAction, FavChangedAction and
// FavMergeNoneAction are left out because they carry images of their own in TextActions. Each name
// here is also offered for kM in TextOffers; an entry for a command that merge does not keep would
// have no use.
constexpr TTextImage MergeImages[] = {
    {"TakeLeftAction", DvImageTakeLeft},         {"TakeCenterAction", DvImageTakeCenter},
    {"TakeRightAction", DvImageTakeRight},       {"FavConflictAction", DvImageFavConflict},
    {"FavLeftAction", DvImageFavLeft},           {"FavRightAction", DvImageFavRight},
    {"FavMergeableAction", DvImageFavMergeable}, {"TogNoModAction", DvImageTogNoMod},
    {"TogSameModAction", DvImageTogSameMod},     {"TogLeftModAction", DvImageTogLeftMod},
    {"TogRightModAction", DvImageTogRightMod},   {"TogDiffModAction", DvImageTogDiffMod},
    {"TogConflictAction", DvImageTogConflict},
};

// Inherited commands whose texts name lines instead of items.
struct TTextHint {
  // The name of a command that a lower level declares; it has no row in TextActions, which is why
  // its text is replaced here instead of being written there.
  std::string_view Name;
  // The brief text. It replaces the inherited one together with LongHint, so a row has to give
  // both even when just one of them differs.
  std::string_view ShortHint;
  // The full sentence, joined to ShortHint by VtHint before it is set, in the same wording style
  // as the LongHint fields of TextActions.
  std::string_view LongHint;
};
// Read once, in the constructor, before the kind plays any part. Rows for commands that a kind
// later loses do no harm: the text is set first and the command is removed afterwards.
constexpr TTextHint TextHints[] = {
    {"SelectAllAction", "Select All", "Selects all visible lines."},
    {"ExistsNextAction", "Next Existing Line", "Positions at next existing line, skipping over gaps."},
    {"ExistsPrevAction", "Previous Existing Line", "Positions at previous existing line, skipping over gaps."},
    {"FavCompareAllAction", "Show All", "Shows same, left orphan, right orphan and difference lines."},
    {"FavDiffAction", "Show Differences", "Shows left orphan, right orphan and difference lines."},
    {"FavSameAction", "Show Same", "Shows same lines."},
    {"FavCompareNoneAction", "Show None", "Shows no lines."},
    {"TogSameAction", "Toggle Same", "Shows or hides same lines."},
    {"TogLeftOrphanAction", "Toggle Left Orphans", "Shows or hides left orphan lines."},
    {"TogRightOrphanAction", "Toggle Right Orphans", "Shows or hides right orphan lines."},
    {"TogDiffAction", "Toggle Differences", "Shows or hides difference lines."},
};

// The count is bound to single digits. The tree lists ten toggle and ten go-to nodes, in the
// Search menu and again in the Gutter popup, and the keys are built from the digit: a count of 11
// would yield "Ctrl+10" and a command without a node. Raising it therefore needs changes in the
// tree and in the keys as well.
constexpr int BookmarkCount = 10;

// Takes the result of FindAction as it comes, so the loop in ValidateList needs no test of its
// own.
void ShowAndEnable(TUiAction* Action)
{
  // A command can be absent, for instance after validation has removed it; there is then nothing
  // to show and the call has no effect.
  if (!Action) return;
  Action->SetVisible(true);
  Action->SetEnabled(true);
}

// Sets the toolbar permission of one command for the current kind, overriding what its table flags
// said. It works in both directions: ValidateList uses true for edit sessions and false for merge
// sessions.
void AllowOnToolbar(TUiAction* Action, bool Value)
{
  // Tolerates null for the same reason as ShowAndEnable, so a name that finds no command is passed
  // over silently. A misspelt name in a caller's list therefore shows up as a missing change, not
  // as an error.
  if (Action) Action->ToolbarAllowed = Value;
}

}  // namespace

// ---------------------------------------------------------------------------
// The modules

TTextActions::TTextActions()
{
  // Brings in the union of commands and nodes for every kind. Nothing in this constructor asks for
  // the verb: a virtual call made here would not yet reach the class being built on top of this
  // one, so work that depends on the kind waits for ValidateList.
  AddLevel(TextLevel);
  // The commands named in TextHints come from the levels below, which the base class's
  // construction has set up by now. A hint whose command is not found is skipped.
  for (const TTextHint& hint : TextHints)
    if (TUiAction* action = FindAction(hint.Name)) action->SetHint(VtHint(hint.ShortHint, hint.LongHint));
  // FileFormatAction is inherited too; the text views give it their own picture, the same for the
  // four kinds, so it is set here and not in the image tables that ValidateList applies.
  if (TUiAction* format = FindAction("FileFormatAction")) format->SetImageIndex(ActnImg::imgTextFormatEdit);
}

// Turns the module's session class into the verb by which everything else here tells the kinds
// apart. The concrete modules at the end of this section each name one session class, and that
// choice decides which commands survive.
TSessionVerb TTextActions::Verb() const
{
  // The session class is a pointer to a class record, not to a session, so the verb can be asked
  // for without any session being open.
  const TSessionClass c = SessionClass();
  // Without a session class the module acts as compare. ValidateList tests the class pointer
  // separately for the center pane, so this fallback does not make up support for one.
  return c ? c->Verb() : verbCompare;
}

// Chooses by category, so a command added to TextActions under "Edit" is covered without a change
// here.
bool TTextActions::DisjointHide(const TUiAction& Action) const
{
  // IgnoredAction is named singly because its category is "View", while it acts on the selected
  // lines or the current section like the editing commands do. The other commands of the View
  // category, such as WordWrapAction, answer false.
  return Action.Category() == "Edit" || Action.Name() == "IgnoredAction";
}

// The same property for the four kinds: neither the verb nor the session class is consulted.
int TTextActions::DisplayFontProp() const
{
  return DvDisplayFontEditor;
}

// Extends the inherited answer by one button. The name is that of the tree node DisplayFilters
// with "DropDownBtn" appended, so renaming the node means changing this text too.
bool TTextActions::DropdownBtnIsRadio(std::string_view Name) const
{
  // The commands under that button are the display filters FavChanged, FavConflict, FavLeft,
  // FavRight and FavMergeable, alternatives to one another. For every other name the decision
  // stays with TFileActions.
  return Name == "DisplayFiltersDropDownBtn" || TFileActions::DropdownBtnIsRadio(Name);
}

// Answers for the Edit menu and gives false for any other name, without asking the base class.
bool TTextActions::MenuDynVisible(std::string_view Name) const
{
  const TSessionVerb verb = Verb();
  // Compare and merge are the kinds with commands that work across panes in that menu, the copy
  // family in one and the take family in the other. For edit and patch sessions the answer is
  // false.
  return Name == "EditMenu" && (verb == verbCompare || verb == verbMerge);
}

// Decides whether a node of the tree is dropped for the current kind. Commands are removed by
// ValidateList; this covers the nodes that have no command to remove, the popups and the filter
// button. For compare the tree keeps the popups Edit, DetailsEdit and Gutter; for merge it loses
// Edit and keeps the others, as far as the rules of this class go.
bool TTextActions::ValidateNeedsDel(const TUiActionNode& Node) const
{
  // The inherited rules come first and can only add removals: a node they reject is gone whatever
  // the kind, and the tests below never bring it back.
  if (TFileActions::ValidateNeedsDel(Node)) return true;
  const TSessionVerb verb = Verb();
  // The list and the captured node are used within this call alone, so holding the node by
  // reference is enough. Names are compared exactly, including case.
  const auto named = [&Node](std::initializer_list<std::string_view> Names) {
    for (std::string_view name : Names)
      if (Node.Name == name) return true;
    // Reached when no name matched; an empty list would also end here.
    return false;
  };
  // The drop-down of display filters belongs to merge, since the filters inside it are offered for
  // kM alone. In the other kinds it would be left as a button with an empty menu. Any other
  // submenu button is kept, and the return keeps such nodes from reaching the popup tests.
  if (Node.Kind == actnSubmenuButton) return verb != verbMerge && Node.Name == "DisplayFilters";
  // This test must come before the names are compared. The tree has both 'Edit: Menu' and 'Edit:
  // PopupMenu'; without the check on the kind of node, a merge session would lose its Edit menu
  // along with the popup.
  if (Node.Kind != actnPopupMenu) return false;
  // A merge session has a popup for each of its panes, LeftEdit, CenterEdit, RightEdit and
  // OutputEdit, so the common Edit popup gives way to them. The return also means that none of the
  // rules below applies to merge.
  if (verb == verbMerge) return Node.Name == "Edit";
  // From here on the verb is not merge, and the popups made for input panes, output pane and input
  // details go. The general Edit popup takes their place.
  if (named({"LeftEdit", "CenterEdit", "RightEdit", "OutputEdit", "InputDetailsEdit"})) return true;
  // An edit session also does without the DetailsEdit popup, in line with TextOffers, where the
  // text, hex and alignment details commands are not offered for kE. Compare and patch keep it.
  return verb == verbEdit && named({"DetailsEdit", "Nav"});
}

// Finds the command that sets or clears one bookmark. For 3 the name built is
// "BookmarkToggle3Action", which is the name ValidateList gives it. The commands are created
// during validation and not by the constructor, so a lookup made earlier cannot find them.
TUiAction* TTextActions::BookmarkToggleAction(int Digit) const
{
  // Digits outside 0 to 9 give null, so a caller may pass an unchecked number but has to test the
  // result.
  if (Digit < 0 || Digit >= BookmarkCount) return nullptr;
  return FindAction(Format("BookmarkToggle%dAction", {Digit}));
}

// The counterpart for jumping to a bookmark, with the same range and the same dependence on
// ValidateList: 0 leads to "BookmarkGoTo0Action", while -1 and 10 lead to null.
TUiAction* TTextActions::BookmarkGoToAction(int Digit) const
{
  // The bound is the constant that also limits the loop in ValidateList, so the range accepted
  // here and the commands created there cannot drift apart.
  if (Digit < 0 || Digit >= BookmarkCount) return nullptr;
  return FindAction(Format("BookmarkGoTo%dAction", {Digit}));
}

// Cuts the union of commands down to one kind and finishes it. The order is inherited validation,
// removals, images, toolbar and visibility changes, then the bookmarks. Changes to single commands
// come after the removals and go through FindAction with a null test, so they touch what is left
// and pass over the rest.
void TTextActions::ValidateList()
{
  // Has to run first: the steps below adjust or override the state it leaves behind, for example
  // by showing and enabling Cut and Paste. Run afterwards, it could undo them.
  TFileActions::ValidateList();
  // Kept beside the verb because it is needed for a question the verb cannot answer, whether the
  // session has a center pane. It may be null.
  const TSessionClass c = SessionClass();
  const TSessionVerb verb = Verb();
  // Built like kC, kE, kM and kP, so it equals exactly one of them for the four text verbs.
  const unsigned kind = 1u << verb;

  // Removes each command whose set lacks the current bit. In a merge session kind equals kM:
  // CheckInAction holds kC | kE, the & gives 0 and it goes; IncreaseIndentAction holds kC | kE |
  // kM, the & gives kM and it stays. In a patch session both go.
  for (const TTextOffer& offer : TextOffers)
    if (!(offer.Kinds & kind)) RemoveAction(offer.Name);
  // The center pane depends on what the session class supports and not on its verb, so the command
  // has no row in TextOffers. With a null class it is removed as well, although the verb then
  // reads as compare.
  if (!c || !c->Supports(fsCenter)) RemoveAction("ShowCenterAction");

  // Done after the removals and per kind, since the images differ with the commands: compare has
  // the arrows for copying a line, merge the takes, filters and toggles.
  if (verb == verbCompare)
    for (const TTextImage& image : CompareImages)
      if (TUiAction* action = FindAction(image.Name)) action->SetImageIndex(image.Image);
  // Edit and patch have no table of this sort and keep the images that the command tables gave
  // them.
  if (verb == verbMerge)
    for (const TTextImage& image : MergeImages)
      if (TUiAction* action = FindAction(image.Name)) action->SetImageIndex(image.Image);

  // Three of the kinds can change text, so Cut and Paste are forced visible and enabled there. In
  // a patch session the two keep the state that the inherited validation gave them. Neither has a
  // row in TextOffers, so they are not removed by the loop above.
  if (verb != verbPatch)
    for (std::string_view name : {"CutAction", "PasteAction"}) ShowAndEnable(FindAction(name));
  // An edit session shows a single file and has no copy, take or difference commands on its
  // toolbar, which leaves room for plain editing commands.
  if (verb == verbEdit) {
    // DeleteAction and ShowSyntaxHighlightingAction are declared with dafNoToolbar in TextActions;
    // this lifts the limit for edit sessions and leaves it standing for the other kinds. The tree
    // already has toolbar nodes for the four names, so allowing them is enough.
    for (std::string_view name : {"CutAction", "PasteAction", "DeleteAction", "ShowSyntaxHighlightingAction"})
      AllowOnToolbar(FindAction(name), true);
  }
  // In a merge the conflict section commands fill this place on the toolbar. The difference
  // section commands lose their buttons but remain as commands, since TextOffers keeps them for
  // kM, so menu and keys still reach them.
  if (verb == verbMerge)
    for (std::string_view name : {"DiffSectionNextAction", "DiffSectionPrevAction"})
      AllowOnToolbar(FindAction(name), false);

  // The bookmarks: the toggles first, then the go-tos, each for the digits 0 to 9.
  const std::string caption = VtLoadResString(SBookmark);
  // The first member serves both as the middle of the command name and as the mark by which the
  // keys are chosen below. The second is the combined hint, owned as a string because it is made
  // here; it is still a pattern, and the digit is put in for each command. Loading the texts here
  // does it once per kind of command instead of once per digit.
  const std::pair<std::string_view, std::string> kinds[] = {
      {"Toggle", VtHint(VtLoadResString(SBookmarkToggle), VtLoadResString(SBookmarkToggleLongHint))},
      {"GoTo", VtHint(VtLoadResString(SBookmarkGoTo), VtLoadResString(SBookmarkGoToLongHint))},
  };
  // Two times ten commands are added on each run. They come after the removal loop and have no
  // rows in TextOffers, so the four kinds all get them.
  for (const auto& [id, hint] : kinds)
    for (int n = 0; n < BookmarkCount; ++n) {
      // For "GoTo" and 7 this gives "BookmarkGoTo7": with "Action" it is the command's name, with
      // "Execute" the name of its handler, and bare it is the node in TextTree.
      // BookmarkToggleAction and BookmarkGoToAction build the same names, so the pattern must be
      // changed in all of these places together.
      const std::string name = Format("Bookmark%s%d", {id, n});
      // The commands are generated here and not written out in TextActions because their captions
      // and hints differ in the digit alone. The category is "Search", so DisjointHide answers
      // false for them.
      TUiAction& action = AddValidatedAction(name + "Action", "Search", Format(caption, {n}), Format(hint, {n}), -1,
                                             {}, name + "Execute");
      // Toggling takes the extra Shift: bookmark 4 is set with Shift+Ctrl+4 and reached with
      // Ctrl+4. A single text is used, where the rows of TextActions may give separate keys in Mac
      // and Other. Other commands of the text views should leave these twenty combinations free.
      action.SetShortCutStr(Format(id == "Toggle" ? "Shift+Ctrl+%d" : "Ctrl+%d", {n}));
    }
}

// Ties the compare module to its session class. Verb reads the verb from this record, and
// ValidateList also asks it about the center pane, so returning another record changes the whole
// set of commands.
TSessionClass TTextCompareActions::SessionClass() const
{
  return &TTextCompareSession::ClassRec;
}

// Gives the edit module its verb, and with it the reduced tree without the details popup and with
// the extra toolbar buttons.
TSessionClass TTextEditActions::SessionClass() const
{
  return &TTextEditSession::ClassRec;
}

// The merge module's choice brings the take commands, the filter drop-down and the popups for each
// pane.
TSessionClass TTextMergeActions::SessionClass() const
{
  return &TTextMergeSession::ClassRec;
}

// With this record the module keeps navigation and viewing commands, gains ApplyPatchAction, which
// no other kind has, and does not force Cut and Paste on.
TSessionClass TTextPatchActions::SessionClass() const
{
  return &TTextPatchSession::ClassRec;
}

// ---------------------------------------------------------------------------
// The command stores

constinit const TVtPersistentClassRec TTextCompareCommands::ClassRec =
    VtClassRec<TTextCompareCommands>("TTextCompareCommands", [] {
      // The lambda stands in the initialiser of a static member, so it may name the class's field
      // even where that is not public. The default given here must agree with the value the
      // constructor assigns; both are modeFavorites. If they differed, a fresh store would not
      // hold its own declared default.
      return VtProps(VtProp<&TTextCompareCommands::FDisplayFilterMode>("DisplayFilterMode", DisplayFilterModeInfo)
                         .Default(modeFavorites));
    });
// No list of properties is passed: the edit store adds none of its own, having no display filter
// mode to keep. As with the other records, constinit makes the compiler insist on static
// initialisation, so the record is complete before any registration runs.
constinit const TVtPersistentClassRec TTextEditCommands::ClassRec =
    VtClassRec<TTextEditCommands>("TTextEditCommands");
// A record separate from the compare one, though the property has the same name, so the two kinds
// can keep different filter modes.
constinit const TVtPersistentClassRec TTextMergeCommands::ClassRec =
    VtClassRec<TTextMergeCommands>("TTextMergeCommands", [] {
      // Merge starts from the drop-down mode, which fits the DisplayFilters button that
      // ValidateNeedsDel leaves to merge alone. Compare, without that button, starts from
      // favorites.
      return VtProps(VtProp<&TTextMergeCommands::FDisplayFilterMode>("DisplayFilterMode", DisplayFilterModeInfo)
                         .Default(modeDropDown));
    });
// Like the edit store it declares no property; the record is still needed, because the
// registration and the class variable at the end refer to it.
constinit const TVtPersistentClassRec TTextPatchCommands::ClassRec =
    VtClassRec<TTextPatchCommands>("TTextPatchCommands");

// Passes the owner on to the base and then fixes the filter mode, so a store that has never been
// loaded has a defined value.
TTextCompareCommands::TTextCompareCommands(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  // Keep this the same as the Default in ClassRec above.
  FDisplayFilterMode = modeFavorites;
}

// Links the store to its module: it returns the address of a factory function and creates nothing
// itself. The module made by it names its session class, and from there come the verb and the
// commands.
TActionsFactory TTextCompareCommands::ActionsClass() const
{
  return &DvNewActions<TTextCompareActions>;
}

// Each store must return the factory of its own kind. A mix-up would compile, since the four
// results have one type, and would show the commands of another kind.
TActionsFactory TTextEditCommands::ActionsClass() const
{
  return &DvNewActions<TTextEditActions>;
}

// Leads to the module whose SessionClass is TTextMergeSession, the one kind for which the per-pane
// popups are kept.
TActionsFactory TTextMergeCommands::ActionsClass() const
{
  return &DvNewActions<TTextMergeActions>;
}

// Leads to the module for patch sessions, by the same route as the others.
TActionsFactory TTextPatchCommands::ActionsClass() const
{
  return &DvNewActions<TTextPatchActions>;
}

namespace {

// In the order compare, edit, merge, patch.
const TPrefsClassRegistration<TTextCompareCommands> TextCompareCommandsRegistration(GetCommandsClasses());
// The order of these definitions is the order of registration, since objects of one source file
// are initialised from top to bottom. Moving a line changes it without any message.
const TPrefsClassRegistration<TTextEditCommands> TextEditCommandsRegistration(GetCommandsClasses());
// The list is reached through a function call, as in the other three registrations, and not as a
// global object named directly.
const TPrefsClassRegistration<TTextMergeCommands> TextMergeCommandsRegistration(GetCommandsClasses());
// A new kind of text session would need its own line here, besides its store, its module, its bit
// and its entries in TextOffers.
const TPrefsClassRegistration<TTextPatchCommands> TextPatchCommandsRegistration(GetCommandsClasses());
// Runs four assignments during static initialisation by means of the comma operator; the closing
// true just gives the constant a value, and nothing reads it. The variables let other code name a
// store class without this header's types. Code in other source files should not read them during
// its own static initialisation, because the order between source files is not fixed.
[[maybe_unused]] const bool TextCommandsClassesSet = (TextCompareCommandsClass = &TTextCompareCommands::ClassRec,
                                                      TextEditCommandsClass = &TTextEditCommands::ClassRec,
                                                      TextMergeCommandsClass = &TTextMergeCommands::ClassRec,
                                                      TextPatchCommandsClass = &TTextPatchCommands::ClassRec, true);

}  // namespace
