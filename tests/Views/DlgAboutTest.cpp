// The About dialog over an update state of the test's own: the texts, the
// update link following the reported build while the dialog is open, and
// none at all when the administrator switched update checks off.
#include "DlgAbout.h"
#include "DlgCheckForUpdates.h"
#include "DvGuiTestSupport.h"
#include "DvSessionAnswers.h"
#include "DvVersion.h"
#include "LclTestSupport.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiLinkLabel.h"
#include "UiPanels.h"
#include "DvRuntimeVars.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Shows the About dialog over State; Look runs on it, then it closes.
void WithAboutDialog(TCheckForUpdatesState& State, const std::function<void(TAboutDialog&)>& Look)
{
  bool looked = false;
  TDvSessionAnswers answers;
  answers.Add("TAboutDialog", mrCancel, [&](TCustomForm& W) {
    auto& dialog = dynamic_cast<TAboutDialog&>(W);
    Look(dialog);
    looked = true;
    dialog.CloseBtn->Click();
  });
  TAboutDialog dialog(nullptr, &State);
  dialog.ShowModal();
  EXPECT_TRUE(looked);
}

}  // namespace

TEST(DlgAboutTest, TheUpdateLinkFollowsTheReportedBuild)
{
  TCheckForUpdatesState state;
  state.SetChecksDisabled(false);
  state.SetBuild(DvGetVersion().Build);
  WithAboutDialog(state, [&](TAboutDialog& D) {
    EXPECT_EQ(D.Caption(), "About Duvessa");
    EXPECT_EQ(D.ProductNameLbl->Caption(), "Duvessa " + std::to_string(DvGetVersion().Major));
    EXPECT_EQ(D.EditionLbl->Caption(), "");
    EXPECT_EQ(D.VersionEdit->Text(), DvVersionLongStr());
    EXPECT_TRUE(D.VersionEdit->ReadOnly());
    EXPECT_EQ(D.ActiveControl(), D.CloseBtn);
    ASSERT_NE(D.UpdateAvailableLinkLbl, nullptr);
    EXPECT_FALSE(D.UpdateAvailableLinkLbl->Visible());  // the same build: nothing newer
    LclTestShot(*D.Widget(), "about");
    // A reply that reports a newer build shows it at once.
    state.SetBuild(DvGetVersion().Build + 1);
    EXPECT_TRUE(D.UpdateAvailableLinkLbl->Visible());
    EXPECT_EQ(D.UpdateAvailableLinkLbl->Hint(), "Lists information for updating to newest version.");
    ASSERT_EQ(D.UpdateAvailableLinkLbl->SegCount(), 1);
    EXPECT_EQ(D.UpdateAvailableLinkLbl->Seg(0).Text, "New version available...");
    // The licence link ends where the Close button does.
    EXPECT_EQ(D.ShowLicenseLinkLbl->Left() + D.ShowLicenseLinkLbl->Width(), D.CloseBtn->Left() + D.CloseBtn->Width());
    LclTestShot(*D.Widget(), "about-update");
    state.SetBuild(0);
    EXPECT_FALSE(D.UpdateAvailableLinkLbl->Visible());
  });
  // The closed dialog listens no more.
  EXPECT_EQ(state.OnPropChanged.Count(), 0);
}

TEST(DlgAboutTest, ChecksSwitchedOffByPolicyLeaveNoUpdateLink)
{
  TCheckForUpdatesState state;
  state.SetChecksDisabled(true);
  state.SetBuild(DvGetVersion().Build + 1);
  WithAboutDialog(state, [&](TAboutDialog& D) {
    EXPECT_EQ(D.UpdateAvailableLinkLbl, nullptr);
    EXPECT_EQ(D.FindComponent("UpdateAvailableLinkLbl"), nullptr);
    state.SetBuild(DvGetVersion().Build + 2);
    LclTestShot(*D.Widget(), "about-no-update-checks");
  });
}

TEST(DlgAboutTest, TheDarkAppearanceTakesTheSystemColours)
{
  TCheckForUpdatesState state;
  state.SetChecksDisabled(false);
  state.SetBuild(DvGetVersion().Build + 1);
  const bool old = UiDarkViews.exchange(true);
  WithAboutDialog(state, [&](TAboutDialog& D) {
    EXPECT_EQ(D.BottomPanel->Color(), clBtnFace);
    EXPECT_TRUE(D.UpdateAvailableLinkLbl->Visible());
    LclTestShot(*D.Widget(), "about-dark-appearance");
  });
  UiDarkViews = old;
}
