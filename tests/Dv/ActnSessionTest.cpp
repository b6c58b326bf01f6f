/*
 * Builds session modules for different session classes and checks which commands survive, what
 * their texts say and where their nodes land in the menu and toolbar tree. Two inputs decide the
 * outcome: the class handed to the module and the kinds registered in TActnTestKinds at that
 * moment. So a test sets up its kinds first and builds the module afterwards. The last test looks
 * at the commands store instead, which holds the session commands with their default keys and
 * visibility.
 */
#include "ActnSession.h"

#include "ActnTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using testing::ElementsAre;

// What a session view keeps, by its session class; the folder kinds are
// registered unless the case says otherwise.
TEST(ActnSession, ValidationByVerbAndNoun)
{
  struct TCase {
    const char* Name;
    // Null builds a module without a session class, which is a valid state and not an error.
    TSessionClass Class;
    bool DirMergeRegistered;
    // Action names without their "Action" ending, parted by single spaces, in the order of the
    // list queried in the loop. The text is compared whole, so a name out of order fails like a
    // missing one.
    const char* Kept;
  };
  // Read the rows against each other: text compare keeps Report and CompareParents, text merge has
  // MergeParents and SameModIgnored in their place. Taking away the folder merge kind costs text
  // merge MergeParents and nothing else. Without a class both parent commands stay, but Rules,
  // Swap, Report and Info go.
  const TCase cases[] = {
      {"no class", nullptr, true,
       "SessionHome SessionsCombo SessionSave SessionSaveAs SessionEdit SessionLocked SessionClear CompareParents "
       "MergeParents ShowToolbar"},
      {"text compare", &ActnTextCompareClass, true,
       "SessionHome SessionsCombo SessionSave SessionSaveAs SessionEdit SessionLocked SessionClear Rules Swap Report "
       "Info CompareParents InsigIgnored ShowToolbar"},
      {"text merge", &ActnTextMergeClass, true,
       "SessionHome SessionsCombo SessionSave SessionSaveAs SessionEdit SessionLocked SessionClear Rules Swap Info "
       "MergeParents InsigIgnored SameModIgnored ShowToolbar"},
      {"text merge without folder merge", &ActnTextMergeClass, false,
       "SessionHome SessionsCombo SessionSave SessionSaveAs SessionEdit SessionLocked SessionClear Rules Swap Info "
       "InsigIgnored SameModIgnored ShowToolbar"},
      {"text edit", &ActnTextEditClass, true, "SessionHome SessionsCombo ShowToolbar"},
      {"text patch", &ActnTextPatchClass, true, "SessionHome SessionsCombo ShowToolbar"},
      {"folder sync", &ActnDirSyncClass, true,
       "SessionHome SessionsCombo SessionSave SessionSaveAs SessionEdit SessionLocked SessionClear Swap Info "
       "CompareParents InsigIgnored ShowToolbar"},
      {"basic rules", &ActnBasicCompareClass, true,
       "SessionHome SessionsCombo SessionSave SessionSaveAs SessionEdit SessionLocked SessionClear Swap Report Info "
       "CompareParents InsigIgnored ShowToolbar"},
  };
  for (const TCase& c : cases) {
    TActnTestKinds kinds;
    kinds.SetAll();
    // Has to follow SetAll, which would register the kind again, and precede the module's
    // construction, where the commands are dropped.
    if (!c.DirMergeRegistered) kinds.Set(DirMergeSessionClass, nullptr);
    const std::unique_ptr<TDvActions> actions = ActnNewKindActions<TSessionActions>(c.Class);
    EXPECT_EQ(ActnTestKept(*actions, {"SessionHome", "SessionsCombo", "SessionSave", "SessionSaveAs", "SessionEdit",
                                      "SessionLocked", "SessionClear", "Rules", "Swap", "Report", "Info",
                                      "CompareParents", "MergeParents", "InsigIgnored", "SameModIgnored",
                                      "ShowToolbar"}),
              c.Kept)
        << c.Name;
    EXPECT_TRUE(ActnTestTreeHasNoDanglingNodes(*actions)) << c.Name;
  }
}

TEST(ActnSession, CompareParentsNeedsFolderCompare)
{
  TActnTestKinds kinds;
  kinds.SetAll();
  // Text compare keeps this command in the table above, so the one kind removed here accounts for
  // its absence.
  kinds.Set(DirCompareSessionClass, nullptr);
  // The module is a temporary that dies at the end of the statement, so the found pointer may be
  // compared here but not kept.
  EXPECT_EQ(ActnNewKindActions<TSessionActions>(&ActnTextCompareClass)->FindAction("CompareParentsAction"), nullptr);
  // Without a class the command stays: the view decides at run time.
  EXPECT_NE(ActnNewKindActions<TSessionActions>(nullptr)->FindAction("CompareParentsAction"), nullptr);
}

TEST(ActnSession, ReportAndInfoNameTheClass)
{
  TActnTestKinds kinds;
  kinds.SetAll();
  const std::unique_ptr<TDvActions> actions = ActnNewKindActions<TSessionActions>(&ActnDirCompareClass);
  const TUiAction* report = actions->FindAction("ReportAction");
  // Stops the test on a null action, which the next lines would dereference.
  ASSERT_NE(report, nullptr);
  // The class title is put into each text. The caption carries the accelerator mark and the dots;
  // the hint has neither, and its bar parts the short text from the long one.
  EXPECT_EQ(report->Caption(), "Folder Compare Re&port...");
  EXPECT_EQ(report->Hint(), "Folder Compare Report|Produces Folder Compare report.");
  const TUiAction* info = actions->FindAction("InfoAction");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Caption(), "Folder Compare &Info");
  EXPECT_EQ(info->Hint(), "Folder Compare Info|Displays Folder Compare statistics.");
}

// The session level's nodes merge into the general tree at their anchors;
// "Report" the separator and "Report" the item stay two nodes.
TEST(ActnSession, TreeMergesIntoTheGeneralTree)
{
  TActnTestKinds kinds;
  kinds.SetAll();
  const std::unique_ptr<TDvActions> actions = ActnNewKindActions<TSessionActions>(&ActnDirCompareClass);
  // ElementsAre checks order and count as well, so a node added to either level's tree must be
  // added here at its exact place.
  EXPECT_THAT(ActnTestChildNodes(*actions, {"Session"}),
              ElementsAre("SessionNewList: SubmenuItem", "TabNew: MenuItem", "WindowNew: MenuItem",
                          "SessionOpen: MenuItem", "Workspace: SeparatorItem", "WorkspaceLoadList: SubmenuItem",
                          "WorkspaceSaveAs: MenuItem", "Settings: SeparatorItem", "SessionSave: MenuItem",
                          "SessionSaveAs: MenuItem", "SessionEdit: MenuItem", "SessionLocked: MenuItem",
                          "SessionClear: MenuItem", "CloseTab: MenuItem", "Specs: SeparatorItem", "Swap: MenuItem",
                          "Report: SeparatorItem", "Report: MenuItem", "Info: MenuItem", "Views: SeparatorItem",
                          "CompareParents: MenuItem", "Last: SeparatorItem", "Exit: MenuItem"));
  // The general module alone ends at the Help menu; the toolbar comes last because this module has
  // one.
  EXPECT_THAT(ActnTestTopNodes(*actions),
              ElementsAre("Session: Menu", "Edit: Menu", "View: Menu", "Tools: Menu", "MacWindow: Menu", "Help: Menu",
                          "Main: Toolbar"));
  // Being a node here is not the same as being shown: SessionSave has a button in this tree, yet
  // the store test below finds it off toolbars by default.
  EXPECT_THAT(ActnTestChildNodes(*actions, {"Main"}),
              ElementsAre("SessionHome: ToolButton", "SessionsCombo: TreeButton", "SessionSave: ToolButton",
                          "SessionSaveAs: ToolButton", "SessionLocked: ToolButton", "InsigIgnored: SeparatorButton",
                          "InsigIgnored: ToolButton", "Rules: SeparatorButton", "Rules: ToolButton",
                          "Specs: SeparatorButton", "Swap: ToolButton", "Report: ToolButton", "Info: ToolButton",
                          "Tools: SeparatorButton", "ProgramOptions: ToolButton", "FileFormatManager: ToolButton",
                          "SaveSnapshot: ToolButton", "EditTextFile: ToolButton", "ViewPatch: ToolButton",
                          "Help: SeparatorButton", "HelpContents: ToolButton"));
}

TEST(ActnSession, SessionCommandsStore)
{
  const TActnTestKinds kinds;
  EXPECT_EQ(SessionCommandsClass, &TSessionCommands::ClassRec);
  TSessionCommands commands;
  int index = -1;
  // Find fills in the index, which is used right after, so a failed search must end the test
  // before Items is called.
  ASSERT_TRUE(commands.Find("SessionSaveAction", index));
  EXPECT_EQ(commands.Items(index).Default.ShortCut, scShift | scCtrl | 'S');
  EXPECT_TRUE(commands.Items(index).Default.InMenu);
  EXPECT_FALSE(commands.Items(index).Default.InToolbar);  // hidden on toolbars by default
  ASSERT_TRUE(commands.Find("SessionHomeAction", index));
  EXPECT_TRUE(commands.Items(index).Default.InToolbar);
  EXPECT_FALSE(commands.Find("SwapAction", index));   // no scope
  EXPECT_FALSE(commands.Find("TabNewAction", index));  // the general store's
}
