/*
 * Describes the media commands as constant tables and ties them to the session kind and its
 * command store. The first table gives captions, hints, images and flags by action name, the tree
 * text places items in menus, the toolbar and the popups, and one level object joins the two. The
 * TMediaActions constructor adds that level on top of what the file commands set up, and static
 * objects register the level and the command store during start-up.
 */
#include "ActnMedia.h"

#include "ActnImages.h"
#include "DvState.h"
#include "MediaSession.h"

#include <string_view>

namespace {

// Rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
constexpr TDvActionDef MediaActions[] = {
    {.Name = "Play2Action", .Category = "Session", .Caption = "Play &Both", .ShortHint = "Play Both",
     .LongHint = "Plays both audio tracks.", .Image = ActnImg::imgMediaPlay2, .ShortCaption = "Play2"},
    {.Name = "PlayAction", .Category = "File", .Caption = "P&lay", .ShortHint = "Play",
     .LongHint = "Plays audio track.", .Image = ActnImg::imgMediaPlay},
    {.Name = "IsSigAction", .Category = "View", .Caption = "Item Is I&mportant", .ShortHint = "Item Is Important",
     .LongHint = "Marks selected item as important or unimportant.", .Flags = dafAutoCheck},
    {.Name = "ShowDetailsAction", .Category = "View", .Caption = "Text &Details", .ShortHint = "Text Details",
     .LongHint = "Shows or hides text details panel.", .Image = ActnImg::imgShowTextDetails,
     .ShortCaption = "Details", .Flags = dafAutoCheck | dafNoToolbar},
};
#pragma GCC diagnostic pop

// Item names leave out the Action ending of the table above: 'Play2' here is Play2Action there.
// Items such as 'Copy' or 'OverUnder' have no row in that table.
constexpr std::string_view MediaTree = R"(
  'Session: Menu' ('Info: MenuItem' 'Play2: MenuItem')
  'File: Menu' ('OpenClipboard: MenuItem' 'Play: MenuItem')
  'View: Menu' (
    'SameModIgnored: MenuItem' 'Sig: SeparatorItem' 'IsSig: MenuItem' 'OverUnder: MenuItem'
    'ShowDetails: MenuItem')
  'Main: Toolbar' ('MergeView: ToolButton' 'Play2: ToolButton' 'OverUnder: ToolButton' 'ShowDetails: ToolButton')
  'Edit: PopupMenu' (
    'Copy: MenuItem' 'N1: SeparatorItem' 'IsSig: MenuItem' 'N2: SeparatorItem' 'Open: MenuItem'
    'OpenLocal: MenuItem' 'OpenProfile: MenuItem' 'Play: MenuItem'
    'OpenWithList: SubmenuItem' ('AssocApp: MenuItem' 'RevealInFinder: MenuItem')
    'ExplorerList: SubmenuItem' ())
  'DetailsEdit: PopupMenu' ('Copy: MenuItem')
)";

// Stands before the registration because namespace-scope objects of one source file are
// initialized from top to bottom, and the registration's constructor is handed this object.
const TDvActionsLevel MediaLevel{MediaActions, MediaTree};
const TDvActionsLevelRegistration MediaLevelRegistration(MediaLevel);

}  // namespace

TMediaActions::TMediaActions() { AddLevel(MediaLevel); }

TSessionClass TMediaCompareActions::SessionClass() const { return &TMediaCompareSession::ClassRec; }

constinit const TVtPersistentClassRec TMediaCompareCommands::ClassRec =
    VtClassRec<TMediaCompareCommands>("TMediaCompareCommands");

TActionsFactory TMediaCompareCommands::ActionsClass() const { return &DvNewActions<TMediaCompareActions>; }

namespace {

const TPrefsClassRegistration<TMediaCompareCommands> MediaCompareCommandsRegistration(GetCommandsClasses());
// The comma expression makes the assignment run during static initialization; the constant itself
// is just true.
[[maybe_unused]] const bool MediaCommandsClassSet =
    (MediaCompareCommandsClass = &TMediaCompareCommands::ClassRec, true);

}  // namespace
