#include "FrameTextFind.h"

#include "Dv/DvSettingsTestSupport.h"
#include "DvGuiTestSupport.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "VtSettingsTree.h"
#include "VtXML.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class FrameTextFindTest : public TDvSettingsFolderTest {
protected:
  FrameTextFindTest() { Reload(); }
  ~FrameTextFindTest() override { StateManager.reset(); }
  void Reload()
  {
    StateManager = std::make_unique<TStateManager>();
    ASSERT_EQ(StateManager->LoadGlobal(), "");
  }
};

// The text views' bar keeps its options, the replacement history and the
// replace mode included, in the text views' find state.
TEST_F(FrameTextFindTest, KeepsItsOptionsInTheTextFindState)
{
  const auto window = DvTestWindow();
  auto* bar = new TTextFindFrame(window.get(), verbMerge, {});
  bar->Enable(fsOutput, true, {fsOutput}, true);
  bar->ShowNew(true);
  ASSERT_TRUE(bar->ReplaceMode());
  bar->FindStrEdit->ChangeText("needle");
  bar->ReplaceStrEdit->ChangeText("pin");
  bar->ReplaceBtn->Click();

  Reload();
  const TTextFindState& state = GetInstance<TTextFindState>(*StateManager);
  EXPECT_EQ(&bar->State(), &state);
  EXPECT_TRUE(state.Bools(TFileFindState::ipReplace));
  ASSERT_EQ(state.ReplaceItems().Count(), 1);
  EXPECT_EQ(state.ReplaceItems().Strings(0), "pin");
  TVtSettingsTree tree("DVState");
  tree.LoadFromFile(StateManager->GetFileName());
  TVtXMLElement* node = tree.ElementOf("TTextFindState");
  ASSERT_NE(node, nullptr);
  std::vector<std::string> keys;
  for (int i = node->GetAttrCount(); i < node->GetAttrCount() + node->GetChildCount(); ++i)
    keys.push_back(node->GetNodes(i)->GetId());
  // Replacing in a merge searches the output: the Sides list offers nothing else.
  EXPECT_EQ(keys, (std::vector<std::string>{"CurSideOnly", "FindItems", "OutputSideOnly", "Replace", "ReplaceItems"}));
}
