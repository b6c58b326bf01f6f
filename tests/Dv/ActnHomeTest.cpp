#include "ActnHome.h"

#include "ActnTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;

// The home view: the general commands, its panel commands in the View menu,
// find by its key alone, and no toolbar although the general tree has one.
TEST(ActnHome, HomeModule)
{
  const TActnTestKinds kinds;
  const std::unique_ptr<TActions> actions = DvNewActions<THomeActions>();
  EXPECT_FALSE(actions->SupportsToolbar());
  EXPECT_THAT(ActnTestTopNodes(*actions),
              ElementsAre("Session: Menu", "Edit: Menu", "View: Menu", "Tools: Menu", "MacWindow: Menu", "Help: Menu"));
  EXPECT_THAT(ActnTestChildNodes(*actions, {"View"}),
              ElementsAre("ShowManage: MenuItem", "MaximizeManage: MenuItem", "ShowWeb: MenuItem"));
  const TUiAction* find = actions->FindAction("FindAction");
  ASSERT_NE(find, nullptr);
  EXPECT_EQ(find->ShortCut(), scCtrl | 'F');
  EXPECT_EQ(find->ExecuteName, "FindExecute");
  EXPECT_TRUE(actions->FindAction("MaximizeManageAction")->AutoCheck());
  EXPECT_NE(actions->FindAction("TabNewAction"), nullptr);
  EXPECT_TRUE(ActnTestTreeHasNoDanglingNodes(*actions));
}

TEST(ActnHome, HomeCommandsStore)
{
  const TActnTestKinds kinds;
  EXPECT_EQ(HomeCommandsClass, &THomeCommands::ClassRec);
  THomeCommands commands;
  EXPECT_EQ(commands.ClassTitle(), "Home");
  EXPECT_EQ(commands.ImageIndex(), 70);
  int index = -1;
  EXPECT_TRUE(commands.Find("ShowWebAction", index));
  EXPECT_TRUE(commands.Find("FindAction", index));
  EXPECT_TRUE(commands.Find("UndoAction", index));     // the edit commands are each view kind's
  EXPECT_FALSE(commands.Find("TabNewAction", index));  // the general store's
}
