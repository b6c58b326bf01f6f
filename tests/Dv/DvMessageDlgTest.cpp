#include "DvMessageDlg.h"

#include "DvLog.h"
#include "DvSettingsTestSupport.h"
#include "VtComponent.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

using testing::ElementsAre;

// Without a GUI the text reaches the owner's enabled log, else the problem
// reporter; an installed receiver takes everything.
class DvMessageDlg : public TDvSettingsFolderTest {};

TEST_F(DvMessageDlg, WithoutReceiverTextGoesToTheLogOrTheReporter)
{
  TComponent root(nullptr);
  auto* log = new TDvLog(&root);
  auto* view = new TComponent(&root);

  DvMessageDlgAsync(view, "disabled log", dmtError);
  DvMessageDlgAsync(nullptr, "no owner", dmtInformation);
  EXPECT_THAT(Problems, ElementsAre("disabled log", "no owner"));
  EXPECT_EQ(log->Count(), 0);

  log->SetEnabled(true);
  log->SetIncludes(TDvLogIncludes());  // even with every group filtered out
  DvMessageDlgAsync(view, "to the log", dmtError);
  ASSERT_EQ(log->Count(), 1);
  EXPECT_EQ(log->Messages(0), "to the log");
  EXPECT_EQ(Problems.size(), 2u);

  std::vector<std::string> shown;
  DvSetMessageDlgReceiver([&shown](TComponent* Owner, const std::string& Text, TDvMsgDlgType Type, std::uint32_t Buttons) {
    EXPECT_EQ(Type, dmtWarning);
    EXPECT_EQ(Buttons, DvMsgDlgButton(dmbOK));
    shown.push_back(Text + (Owner ? " (owned)" : ""));
  });
  DvMessageDlgAsync(view, "shown", dmtWarning);
  DvSetMessageDlgReceiver({});
  EXPECT_THAT(shown, ElementsAre("shown (owned)"));
  EXPECT_EQ(log->Count(), 1);
  DvMessageDlgAsync(nullptr, "default again", dmtWarning);
  EXPECT_EQ(Problems.back(), "default again");
}
