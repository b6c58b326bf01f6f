/*
 * Checks where messages and questions end up when no window shows them. A message goes to the
 * installed receiver, else to the owner's enabled log, else to the reporter, whose texts are read
 * from Problems. A question passes the modal-started hook and then the answerer. Receiver, hook
 * and answerer are shared by the whole program, so each test takes its own out again.
 */
#include "DvMessageDlg.h"

#include "DvLog.h"
#include "DvMessageDlgTestSupport.h"
#include "DvSettingsTestSupport.h"
#include "VtComponent.h"
#include "VtClasses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using testing::ElementsAre;

// Without a GUI the text reaches the owner's enabled log, else the problem
// reporter; an installed receiver takes everything.
class DvMessageDlg : public TDvSettingsFolderTest {};

TEST_F(DvMessageDlg, WithoutReceiverTextGoesToTheLogOrTheReporter)
{
  TComponent root(nullptr);
  auto* log = new TDvLog(&root);
  auto* view = new TComponent(&root);

  // The owner search finds the log above view, but it is not enabled yet, so the text goes to the
  // reporter.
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
  // Must come before shown goes out of scope, since the receiver holds a reference to it.
  DvSetMessageDlgReceiver({});
  EXPECT_THAT(shown, ElementsAre("shown (owned)"));
  EXPECT_EQ(log->Count(), 1);
  DvMessageDlgAsync(nullptr, "default again", dmtWarning);
  EXPECT_EQ(Problems.back(), "default again");
}

// A question runs the modal-started hook first, then the answerer; without
// one it is cancelled and logged like a message.
TEST_F(DvMessageDlg, QuestionsGoToTheHookThenTheAnswerer)
{
  TComponent root(nullptr);
  auto* log = new TDvLog(&root);
  log->SetEnabled(true);
  std::vector<std::string> calls;
  DvSetModalStartedHook([&calls, &root](TComponent* Owner) { calls.push_back(Owner == &root ? "hook" : "hook?"); });

  // The leading :: is needed because the fixture class has the same name and hides the function.
  EXPECT_EQ(::DvMessageDlg(&root, "Replace?", dmtConfirmation, DvMsgDlgButton(dmbYes) | DvMsgDlgButton(dmbNo)),
            dmbCancel);
  ASSERT_EQ(log->Count(), 1);
  EXPECT_EQ(log->Messages(0), "Replace?");

  {
    TDvTestAnswers answers;
    // Answers are given in this order. dmbNo is not among the buttons offered below and still
    // comes back as the result.
    answers.Answers = {dmbYesToAll, dmbNo};
    const std::uint32_t buttons = DvMsgDlgButton(dmbYes) | DvMsgDlgButton(dmbYesToAll);
    EXPECT_EQ(::DvMessageDlg(&root, "first", dmtConfirmation, buttons), dmbYesToAll);
    EXPECT_EQ(::DvMessageDlg(nullptr, "second", dmtWarning, buttons), dmbNo);
    EXPECT_THAT(answers.Texts(), ElementsAre("first", "second"));
    EXPECT_EQ(answers.Questions[0].Owner, &root);
    EXPECT_EQ(answers.Questions[1].Type, dmtWarning);
    EXPECT_EQ(answers.Questions[1].Buttons, buttons);
  }
  EXPECT_EQ(log->Count(), 1);
  // The unanswered question ran the hook too; "hook?" stands for the one asked without an owner.
  EXPECT_EQ(calls, (std::vector<std::string>{"hook", "hook", "hook?"}));

  // A hook that raises refuses the question before anyone is asked.
  DvSetModalStartedHook([](TComponent*) { throw EVtException("no modal windows"); });
  EXPECT_THROW(::DvMessageDlg(&root, "refused", dmtConfirmation, DvMsgDlgButton(dmbOK)), EVtException);
  DvSetModalStartedHook({});
  // A refused question is not logged either.
  EXPECT_EQ(log->Count(), 1);
}
