/*
 * Defines the commands shared by session views and trims them to what a given session class can
 * use. A constant table and tree form one level that each TSessionActions adds when built;
 * ValidateList then asks for the module's session class and removes actions by its verb, its rules
 * class and the folder classes that are set. What survives of the report and info commands gets
 * the session's title in its texts. TSessionCommands supplies the factory for these lists and is
 * fetched from the global commands manager.
 */
#include "ActnSession.h"

#include "ActnImages.h"
#include "DvSessions.h"
#include "VtFormat.h"
#include "VtStrProcs.h"

#include <string_view>

namespace {

// Rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
constexpr TDvActionDef SessionActions[] = {
    {.Name = "SessionHomeAction", .Category = "Session", .ShortHint = "Home",
     .LongHint = "Replaces current view with Home view.", .Image = ActnImg::imgSessionHome, .ShortCaption = "Home",
     .Mac = "Shift+Meta+Home", .Other = "Alt+Home", .Scope = "Session"},
    {.Name = "SessionsComboAction", .Category = "Session", .ShortHint = "Sessions Button",
     .LongHint = "Focuses on dropdown button listing sessions that can be opened in this view.",
     .Image = ActnImg::imgSessionsCombo, .ShortCaption = "Sessions", .Scope = "Session"},
    {.Name = "SessionSaveAction", .Category = "Session", .Caption = "&Save Session", .ShortHint = "Save Session",
     .LongHint = "Saves this session.", .Image = ActnImg::imgSessionSave, .ShortCaption = "Save", .Mac = "Ctrl+Meta+S",
     .Other = "Shift+Ctrl+S", .Scope = "Session", .Flags = dafNoToolbar},
    {.Name = "SessionSaveAsAction", .Category = "Session", .Caption = "Save Session &As...",
     .ShortHint = "Save Session As", .LongHint = "Saves this session with new name.", .Image = ActnImg::imgSessionSaveAs,
     .ShortCaption = "Save As", .Scope = "Session", .Flags = dafNoToolbar},
    {.Name = "SessionEditAction", .Category = "Session", .Caption = "S&ession Settings...",
     .ShortHint = "Session Settings", .LongHint = "Edits current session settings.", .Image = ActnImg::imgSessionEdit,
     .Scope = "Session"},
    {.Name = "SessionLockedAction", .Category = "Session", .Caption = "&Locked", .ShortHint = "Locked",
     .LongHint = "Locks or unlocks current session.", .Image = ActnImg::imgSessionLocked, .ShortCaption = "Locked",
     .Scope = "Session", .Flags = dafNoToolbar},
    {.Name = "SessionClearAction", .Category = "Session", .Caption = "&Clear Session", .ShortHint = "Clear Session",
     .LongHint = "Replaces current view with empty session.", .Mac = "Ctrl+Meta+C", .Other = "Shift+Ctrl+C",
     .Scope = "Session"},
    {.Name = "RulesAction", .Category = "Session", .ShortHint = "Rules", .LongHint = "Edits current Rules definitions.",
     .Image = ActnImg::imgRules, .ShortCaption = "Rules"},
    {.Name = "SwapAction", .Category = "Session", .Caption = "Swap Si&des", .ShortHint = "Swap Sides",
     .LongHint = "Exchanges left, right files.", .Image = ActnImg::imgSwap, .ShortCaption = "Swap"},
    {.Name = "ReportAction", .Category = "Session", .Caption = "%s Re&port...", .ShortHint = "%0:s Report",
     .LongHint = "Produces %0:s report.", .Image = ActnImg::imgReport, .ShortCaption = "Report", .Mac = "Meta+P",
     .Flags = dafNoToolbar},
    {.Name = "InfoAction", .Category = "Session", .Caption = "%s &Info", .ShortHint = "%0:s Info",
     .LongHint = "Displays %0:s statistics.", .Image = ActnImg::imgInfo, .ShortCaption = "Info", .Mac = "Meta+I",
     .Other = "Ctrl+I", .Flags = dafNoToolbar},
    {.Name = "CompareParentsAction", .Category = "Session", .Caption = "Compare Parent &Folders",
     .ShortHint = "Compare Parent Folders", .LongHint = "Compares folders containing current items in new view.",
     .Scope = "Session"},
    {.Name = "MergeParentsAction", .Category = "Session", .Caption = "Merge Parent &Folders",
     .ShortHint = "Merge Parent Folders", .LongHint = "Merges folders containing current items in new view.",
     .Scope = "Session"},
    {.Name = "InsigIgnoredAction", .Category = "View", .Caption = "Ignore &Unimportant Differences",
     .ShortHint = "Ignore Unimportant Differences", .LongHint = "Treats unimportant differences as same.",
     .Image = ActnImg::imgInsigIgnored, .ShortCaption = "Minor", .Flags = dafAutoCheck},
    {.Name = "SameModIgnoredAction", .Category = "View", .Caption = "Ignore S&ame Changes",
     .ShortHint = "Ignore Same Changes", .LongHint = "Treats same changes as same.", .ShortCaption = "Same OK",
     .Flags = dafAutoCheck},
    {.Name = "ShowToolbarAction", .Category = "View", .Caption = "&Toolbar", .ShortHint = "Toolbar",
     .LongHint = "Shows or hides toolbar.", .Scope = "Session", .Flags = dafAutoCheck},
};

// "Report" names a separator and an item: two nodes.
constexpr std::string_view SessionTree = R"(
  'Session: Menu' (
    'Settings: SeparatorItem' 'SessionSave: MenuItem' 'SessionSaveAs: MenuItem' 'SessionEdit: MenuItem'
    'SessionLocked: MenuItem' 'SessionClear: MenuItem' 'CloseTab: MenuItem' 'Specs: SeparatorItem'
    'Swap: MenuItem' 'Report: SeparatorItem' 'Report: MenuItem' 'Info: MenuItem' 'Views: SeparatorItem'
    'CompareParents: MenuItem' 'MergeParents: MenuItem')
  'MergeFile: Menu' (
    'SessionEdit: MenuItem' 'Specs: SeparatorItem' 'Swap: MenuItem' 'Report: SeparatorItem' 'Report: MenuItem'
    'Info: MenuItem' 'Last: SeparatorItem')
  'View: Menu' ('InsigIgnored: MenuItem' 'SameModIgnored: MenuItem' 'Layout: SeparatorItem' 'ShowToolbar: MenuItem')
  'Main: Toolbar' (
    'SessionHome: ToolButton' 'SessionsCombo: TreeButton' 'SessionSave: ToolButton' 'SessionSaveAs: ToolButton'
    'SessionLocked: ToolButton' 'InsigIgnored: SeparatorButton' 'InsigIgnored: ToolButton'
    'SameModIgnored: ToolButton' 'Rules: SeparatorButton' 'Rules: ToolButton' 'Specs: SeparatorButton'
    'Swap: ToolButton' 'Report: ToolButton' 'Info: ToolButton')
)";
#pragma GCC diagnostic pop

// Joins the rows to their places in menus and toolbar. One action can have several nodes: Swap
// stands in the Session menu, the MergeFile menu and the main toolbar. The tree also places
// CloseTab, which has no row in this table.
const TDvActionsLevel SessionLevel{SessionActions, SessionTree};
const TDvActionsLevelRegistration SessionLevelRegistration(SessionLevel);

// Editing and patching are grouped because ValidateList drops the same commands for both: session
// saving and settings, rules, swap, report, info and unimportant differences.
bool SessionVerbEditsOrPatches(TSessionVerb Verb)
{
  return Verb == verbEdit || Verb == verbPatch;
}

}  // namespace

TSessionActions::TSessionActions()
{
  AddLevel(SessionLevel);
}

bool TSessionActions::SupportsToolbar() const
{
  return true;
}

// Works by removal from the full list, so an action added to the table stays for every session
// class until a condition is written for it here. With no session class, the five session commands
// and both parent folder commands stay, while rules, swap, report, info and the two ignore
// commands go.
void TSessionActions::ValidateList()
{
  // The inherited validation runs first, so the removals and text changes below work on its
  // outcome. That is also why FindAction results are tested for null.
  TDvActions::ValidateList();
  const TSessionClass c = SessionClass();
  // Without a class the verb falls back to verbCompare merely to have a value. Tests that must
  // treat a missing class differently check c themselves.
  const TSessionVerb verb = c ? c->Verb() : verbCompare;
  const bool editOrPatch = c && SessionVerbEditsOrPatches(verb);

  if (editOrPatch)
    for (std::string_view name : {"SessionSaveAction", "SessionSaveAsAction", "SessionEditAction",
                                  "SessionLockedAction", "SessionClearAction"})
      RemoveAction(name);
  // The order of the tests matters: c is checked before it is used, and a null RulesClass is
  // caught before InheritsFrom is called on it. Rules classes descending from TBasicSessionRules
  // also lose the command.
  if (!c || SessionVerbEditsOrPatches(verb) || verb == verbSync || !c->RulesClass() ||
      c->RulesClass()->InheritsFrom(&TBasicSessionRules::ClassRec))
    RemoveAction("RulesAction");
  // Swapping remains for compare, sync and merge classes.
  if (!c || SessionVerbEditsOrPatches(verb)) RemoveAction("SwapAction");

  // An empty title is never shown: without a class both commands that use it are removed.
  const std::string title = c ? c->ClassTitle() : std::string();
  // Reports are for comparing alone. A merge or sync class loses this command but keeps
  // InfoAction, whose condition below is wider.
  if (!c || verb != verbCompare) {
    RemoveAction("ReportAction");
  } else if (TUiAction* report = FindAction("ReportAction")) {
    // Fills the placeholder of the table's text: with the title "Text Compare", "%s Re&port..."
    // becomes "Text Compare Re&port...". The ampersand stays where the table put it.
    report->SetCaption(Format(report->Caption(), {title}));
    // The hint texts use %0:s, which names argument 0 outright, so one title can fill several
    // places in the same string.
    report->SetHint(Format(report->Hint(), {title}));
  }
  if (!c || SessionVerbEditsOrPatches(verb)) {
    RemoveAction("InfoAction");
  } else if (TUiAction* info = FindAction("InfoAction")) {
    // Same substitution as for the report: "%s &Info" gives "Text Compare &Info".
    info->SetCaption(Format(info->Caption(), {title}));
    info->SetHint(Format(info->Hint(), {title}));
  }

  // Both parent commands are removed only when a class is known. Comparing parents stays for
  // compare and sync, provided a folder compare class is set, since there would be no view to open
  // without one.
  if (c && (verb == verbEdit || verb == verbMerge || verb == verbPatch || !DirCompareSessionClass))
    RemoveAction("CompareParentsAction");
  // The counterpart for merging: only a merge class keeps it, and only while a folder merge class
  // is set. A merge class therefore never has both parent commands.
  if (c && (verb != verbMerge || !DirMergeSessionClass)) RemoveAction("MergeParentsAction");
  if (!c || SessionVerbEditsOrPatches(verb)) RemoveAction("InsigIgnoredAction");
  // Ignoring the same change on both sides has a meaning only in a merge, so compare and sync lose
  // this command while keeping InsigIgnoredAction.
  if (!c || verb != verbMerge) RemoveAction("SameModIgnoredAction");
}

// ---------------------------------------------------------------------------
// The session commands' store

constinit const TVtPersistentClassRec TSessionCommands::ClassRec = VtClassRec<TSessionCommands>("TSessionCommands");

// Hands out a function and not a list, so the caller decides when a TSessionActions is built.
TActionsFactory TSessionCommands::ActionsClass() const
{
  return &DvNewActions<TSessionActions>;
}

// Dereferences CommandsManager without a test, so it must not be called from static initialisers
// that may run before the manager is created.
TSessionCommands& GetSessionCommands()
{
  return GetInstance<TSessionCommands>(*CommandsManager);
}

namespace {

const TPrefsClassRegistration<TSessionCommands> SessionCommandsRegistration(GetCommandsClasses());
// Publishes the class through a global pointer, so code can reach it without including this
// module's header.
[[maybe_unused]] const bool SessionCommandsClassSet = (SessionCommandsClass = &TSessionCommands::ClassRec, true);

}  // namespace
