#include "ActnDirSync.h"

#include "ActnImages.h"
#include "DirSyncSession.h"
#include "DvActions.h"

namespace {

constexpr TImageIndex imgSyncRun = 49;
constexpr TImageIndex imgDirCompareSession = 222;

// Rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
constexpr TDvActionDef DirSyncActionDefs[] = {
    // Session
    {.Name = "RunAction", .Category = "Session", .ShortHint = "Run Sync", .LongHint = "Performs all sync operations.",
     .Image = imgSyncRun},
    {.Name = "CompareBaseViewAction", .Category = "Session", .Caption = "Co&mpare Base Folders",
     .ShortHint = "Compare Base Folders", .LongHint = "Compares base folders in new view.",
     .Image = imgDirCompareSession, .ShortCaption = "Compare View", .Flags = dafNoToolbar},
    // Actions
    {.Name = "SyncLeaveAction", .Category = "Actions", .Caption = "Lea&ve Alone", .ShortHint = "Leave Alone",
     .LongHint = "Changes sync operation to leave alone."},
    {.Name = "SyncCopyLeftAction", .Category = "Actions", .Caption = "Copy Right to &Left",
     .ShortHint = "Copy Right to Left", .LongHint = "Changes sync operation to copy right to left.",
     .Image = ActnImg::imgCopyLeft},
    {.Name = "SyncCopyRightAction", .Category = "Actions", .Caption = "Copy Left to &Right",
     .ShortHint = "Copy Left to Right", .LongHint = "Changes sync operation to copy left to right.",
     .Image = ActnImg::imgCopyRight},
    {.Name = "SyncDeleteLeftAction", .Category = "Actions", .Caption = "Delete Le&ft", .ShortHint = "Delete Left",
     .LongHint = "Changes sync operation to delete left.", .Image = ActnImg::imgDelete},
    {.Name = "SyncDeleteRightAction", .Category = "Actions", .Caption = "Delete Ri&ght", .ShortHint = "Delete Right",
     .LongHint = "Changes sync operation to delete right.", .Image = ActnImg::imgDelete},
    // Search
    {.Name = "ConflictNextAction", .Category = "Search", .Caption = "&Next Conflict", .ShortHint = "Next Conflict",
     .LongHint = "Positions at next conflict.", .Image = ActnImg::imgDown, .ShortCaption = "Next Conflict",
     .Mac = "Ctrl+Alt+Down", .Other = "Ctrl+N", .Flags = dafNoToolbar},
    {.Name = "ConflictPrevAction", .Category = "Search", .Caption = "&Previous Conflict",
     .ShortHint = "Previous Conflict", .LongHint = "Positions at previous conflict.", .Image = ActnImg::imgUp,
     .ShortCaption = "Prev Conflict", .Mac = "Ctrl+Alt+Up", .Other = "Ctrl+P", .Flags = dafNoToolbar},
};
#pragma GCC diagnostic pop

// Nodes naming the commands of other levels (Info, Swap and the separators
// of the base) place those.
constexpr std::string_view DirSyncTree = R"(
  'Session: Menu' ('Info: MenuItem' 'Run: MenuItem' 'Views: SeparatorItem' 'CompareBaseView: MenuItem')
  'Actions: Menu' (
    'SyncLeave: MenuItem' 'SyncCopyLeft: MenuItem' 'SyncCopyRight: MenuItem' 'SyncDeleteLeft: MenuItem'
    'SyncDeleteRight: MenuItem' 'N1: SeparatorItem')
  'Search: Menu' ('ConflictNext: MenuItem' 'ConflictPrev: MenuItem')
  'Main: Toolbar' (
    'Search: SeparatorButton' 'ConflictNext: ToolButton' 'ConflictPrev: ToolButton' 'Info: ToolButton'
    'CompareBaseView: ToolButton')
  'Tree: PopupMenu' (
    'SyncLeave: MenuItem' 'SyncCopyLeft: MenuItem' 'SyncCopyRight: MenuItem' 'SyncDeleteLeft: MenuItem'
    'SyncDeleteRight: MenuItem' 'First: SeparatorItem')
)";

const TDvActionsLevel DirSyncLevel{DirSyncActionDefs, DirSyncTree};
const TDvActionsLevelRegistration DirSyncLevelRegistration(DirSyncLevel);

}  // namespace

TDirSyncActions::TDirSyncActions() { AddLevel(DirSyncLevel); }

TSessionClass TDirSyncActions::SessionClass() const { return &TDirSyncSession::ClassRec; }

bool TDirSyncActions::ValidateNeedsDel(const TUiActionNode& Node) const
{
  if (TDirBaseActions::ValidateNeedsDel(Node)) return true;
  return Node.Kind == actnToolButton && Node.Name == "Swap";
}

constinit const TVtPersistentClassRec TDirSyncCommands::ClassRec = VtClassRec<TDirSyncCommands>("TDirSyncCommands");
constinit const TVtPersistentClassRec TDirSyncState::ClassRec = VtClassRec<TDirSyncState>("TDirSyncState");

TActionsFactory TDirSyncCommands::ActionsClass() const { return &DvNewActions<TDirSyncActions>; }

namespace {

const TPrefsClassRegistration<TDirSyncCommands> DirSyncCommandsRegistration(GetCommandsClasses());
const TPrefsClassRegistration<TDirSyncState> DirSyncStateRegistration(GetStateClasses());
[[maybe_unused]] const bool DirSyncCommandsClassSet = (DirSyncCommandsClass = &TDirSyncCommands::ClassRec, true);

}  // namespace
