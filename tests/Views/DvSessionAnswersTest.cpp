// The test answers to sessions: an answer its session took still counts as
// pending until it has run, so a wait for the queue to empty sees what the
// answer did; an answer whose dialog goes before it runs is dropped, and
// nothing waits for it.
#include "DvDialogs.h"
#include "DvGuiTestSupport.h"
#include "DvSessionAnswers.h"
#include "VtComponent.h"
#include "LclForms.h"

#include <gtest/gtest.h>

#include <QDialog>

#include <memory>
#include <optional>

namespace {

class TAnsweredDialog : public TDvDialog {
public:
  explicit TAnsweredDialog(TComponent* AOwner) : TDvDialog(AOwner, 0)
  {
    SetCaption("Answered dialog");
    SetBounds(10, 10, 200, 120);
  }
};

}  // namespace

TEST(DvSessionAnswers, AWindowsAnswerIsPendingUntilItHasRun)
{
  struct TCase {
    bool ByAction;
  };
  for (const TCase c : {TCase{false}, TCase{true}}) {
    SCOPED_TRACE(c.ByAction);
    TDvSessionAnswers answers;
    if (c.ByAction) answers.Add("TAnsweredDialog", mrNone, [](TCustomForm& W) { W.SetModalResult(mrYes); });
    else answers.Add("TAnsweredDialog", mrYes);
    TAnsweredDialog dialog(nullptr);
    std::optional<TModalResult> result;
    dialog.ShowModalAsync(TVtModalResultProc([&](TModalResult R) { result = R; }));
    // Taken by the session, not run yet.
    EXPECT_TRUE(answers.Answers.Queued());
    EXPECT_FALSE(answers.Answers.empty());
    EXPECT_EQ(dialog.ModalResult(), mrNone);
    ASSERT_TRUE(DvTestRunUntil([&] { return answers.Answers.empty(); }));
    EXPECT_TRUE(result == mrYes || dialog.ModalResult() == mrYes);
    ASSERT_TRUE(DvTestRunUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, mrYes);
  }
}

TEST(DvSessionAnswers, ADialogsAnswerIsPendingUntilItHasRunAndDroppedWithItsDialog)
{
  struct TCase {
    bool DialogGoesFirst;
  };
  for (const TCase c : {TCase{false}, TCase{true}}) {
    SCOPED_TRACE(c.DialogGoesFirst);
    TDvSessionAnswers answers;
    bool ran = false;
    answers.AddDialog("TComponent", [&](QDialog& D) {
      ran = true;
      D.done(QDialog::Accepted);
    });
    auto dialog = std::make_unique<QDialog>();
    TComponent component(nullptr);
    dialog->open();
    DvDialogSessionStarted(*dialog, component);
    EXPECT_FALSE(answers.Answers.empty());
    if (c.DialogGoesFirst) dialog.reset();
    ASSERT_TRUE(DvTestRunUntil([&] { return answers.Answers.empty(); }));
    EXPECT_EQ(ran, !c.DialogGoesFirst);
    if (dialog) {
      EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }
  }
}
