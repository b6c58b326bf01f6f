// The mixed report dialog ("File Compare Report") on its own state: its
// display filter choices, no "Just selection", the filter and the options
// stored through the state file and shown again; a screenshot light and
// dark.
#include "DlgFileReport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvGuiTestSupport.h"
#include "DvSessionAnswers.h"
#include "DvState.h"
#include "LclTestSupport.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiListBox.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class DlgReportTest : public TDvSettingsFolderTest {
protected:
  DlgReportTest()
  {
    StateManager = std::make_unique<TStateManager>();
    StateManager->LoadGlobal();
  }
  ~DlgReportTest() override { StateManager.reset(); }

  // Shows a mixed report dialog and runs Action in its session.
  static void WithMixedDialog(const std::function<void(TMixedReportDialog&)>& Action)
  {
    TDvSessionAnswers answers;
    bool ran = false;
    answers.Add("TMixedReportDialog", mrNone, [&](TCustomForm& W) {
      auto& dialog = dynamic_cast<TMixedReportDialog&>(W);
      Action(dialog);
      dialog.CloseBtn->Click();
      ran = true;
    });
    auto* dialog = new TMixedReportDialog(nullptr);
    dialog->ReportCreate();
    dialog->Autorelease();
    dialog->ShowModalAsync(TVtModalDoneProc([](bool) {}));
    EXPECT_TRUE(DvTestRunUntil([&] { return ran; }));
  }
};

TEST_F(DlgReportTest, MixedDialogFiltersAndOptionsRoundTrip)
{
  WithMixedDialog([](TMixedReportDialog& D) {
    EXPECT_EQ(D.Caption(), "File Compare Report");
    EXPECT_EQ(D.SelOnlyEdit, nullptr);
    ASSERT_EQ(D.DisplayFilterEdit->Items().Count(), 3);
    EXPECT_EQ(D.DisplayFilterEdit->Items().Strings(0), "All");
    EXPECT_EQ(D.DisplayFilterEdit->Items().Strings(1), "Differences");
    EXPECT_EQ(D.DisplayFilterEdit->Items().Strings(2), "Same");
    // The state's default: differences.
    EXPECT_EQ(D.DisplayFilterEdit->ItemIndex(), showDiff);
    EXPECT_EQ(D.TitleEdit->Text(), "File Compare");
    LclTestShot(*D.Widget(), "mixed-report-dialog");
    D.DisplayFilterEdit->ChangeItemIndex(showSame);
    D.InsigIgnoredEdit->ClickChecked(true);
    D.PlainTextEdit->ClickChecked(true);
    D.Apply();
  });
  TMixedReportState saved;
  saved.Load();
  EXPECT_EQ(saved.DisplayFilter(), showSame);
  EXPECT_TRUE(saved.InsigIgnored());
  EXPECT_EQ(saved.OutputFormat(), ofPlainText);
  WithMixedDialog([](TMixedReportDialog& D) {
    EXPECT_EQ(D.DisplayFilterEdit->ItemIndex(), showSame);
    EXPECT_TRUE(D.InsigIgnoredEdit->Checked());
    EXPECT_TRUE(D.PlainTextEdit->Checked());
    // Plain text: the file buttons without the browser, no option page.
    EXPECT_TRUE(D.BtnFilePanel->Visible());
    EXPECT_FALSE(D.WebBrowserBtn->Visible());
    EXPECT_FALSE(D.OutputPanelView->Visible());
    // The summary layout has no display filter.
    D.LayoutListBox->SetItemIndex(layoutSummary);
    D.SomethingChangedClick(nullptr);
    EXPECT_FALSE(D.DisplayFilterPanel->Visible());
  });
}

}  // namespace
