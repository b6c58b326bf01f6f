// One-time tips over the state file of the test's own settings folder:
// once per run, never again after "Don't show again".
#include "DlgTip.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvGuiTestSupport.h"
#include "DvSessionAnswers.h"
#include "LclTestSupport.h"
#include "UiButtons.h"
#include "UiEdits.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class DlgTipTest : public TDvSettingsFolderTest {
protected:
  DlgTipTest() { NewRun(); }
  ~DlgTipTest() override
  {
    StateManager.reset();
    TTipDialog::ResetShownAlready();
  }

  // The program starts again: nothing shown yet, the state read from its file.
  void NewRun()
  {
    TTipDialog::ResetShownAlready();
    StateManager = std::make_unique<TStateManager>();
    ASSERT_EQ(StateManager->LoadGlobal(), "");
  }

  // Asks for the tip; answers its dialog, if one shows, with the check box
  // set to DontShowAgain; the title shown, empty when nothing showed.
  std::string ShowTip(TTipType Type, bool DontShowAgain, const char* Shot = nullptr)
  {
    std::string title;
    bool closed = false;
    {
      TDvSessionAnswers answers;
      if (Expect) {
        answers.Add("Tip", mrNone, [&](TCustomForm& W) {
          auto& dialog = dynamic_cast<TTipDialog&>(W);
          title = dialog.TitleLbl->Caption();
          EXPECT_FALSE(dialog.CommentsLbl->Caption().empty());
          EXPECT_EQ(dialog.DontShowAgainEdit->Caption(), "&Don't show again");
          if (Shot) LclTestShot(*W.Widget(), Shot);
          dialog.DontShowAgainEdit->SetChecked(DontShowAgain);
          dialog.CloseBtn->Click();
          closed = true;
        });
      }
      TTipDialog::ShowModalAsyncEx(nullptr, Type);
      // A dialog that should not show fails the answers fixture when it does.
      DvTestRunUntil([&] { return closed; });
    }
    return title;
  }

  bool Expect = true;
};

TEST_F(DlgTipTest, OncePerRunAndNeverAfterDontShowAgain)
{
  struct TStep {
    const char* What;
    bool NewRun;
    TTipType Type;
    bool DontShowAgain;
    const char* Shown;  // the title, or "" when it must not show
  };
  const TStep steps[] = {
      {"first time", false, tipFastRefresh, false, "Fast Refresh"},
      {"again in the same run", false, tipFastRefresh, false, ""},
      {"another tip", false, tipEmptyDirs, false, "Where did that folder go?"},
      {"a later run", true, tipFastRefresh, true, "Fast Refresh"},
      {"the other tip in that run", false, tipTruncatedList, false, "Truncated listing received"},
      {"after don't show again, later run", true, tipFastRefresh, false, ""},
      {"the others still show", false, tipEmptyDirs, false, "Where did that folder go?"},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.What);
    if (s.NewRun) NewRun();
    Expect = *s.Shown != '\0';
    EXPECT_EQ(ShowTip(s.Type, s.DontShowAgain, s.Type == tipEmptyDirs ? "tip-dialog" : nullptr), s.Shown);
  }
  EXPECT_EQ(GetInstance<TTipState>(*StateManager).DontShowAgain(), TTipTypes{tipFastRefresh});
}
