// Message boxes on real Qt widgets: the alert's buttons, Escape, help and
// suppression boxes, the text split, blocking and non-blocking sheets and
// application-modal runs, the drawn message form (copy, layout, buttons),
// and the engine's messages reaching the user. Every session is answered
// through TDvSessionAnswers.
#include "DvMsgDlgs.h"

#include "DvForms.h"
#include "DvGuiTestSupport.h"
#include "DvMessageDlg.h"
#include "DvSessionAnswers.h"
#include "LclApplication.h"
#include "LclScreen.h"
#include "LclTestSupport.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiImgList.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The captions of the alert's answer buttons, left to right.
std::vector<std::string> AlertRow(QMessageBox& Box, const QAbstractButton* Help)
{
  std::vector<QAbstractButton*> buttons;
  for (QAbstractButton* b : Box.buttons())
    if (b != Help && b->isVisible()) buttons.push_back(b);
  // Sorted by position on screen, since buttons() makes no promise about visual order. Global
  // coordinates stay comparable whichever widget a button sits in.
  std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* A, QAbstractButton* B) {
    return A->mapToGlobal(QPoint()).x() < B->mapToGlobal(QPoint()).x();
  });
  std::vector<std::string> captions;
  for (QAbstractButton* b : buttons) captions.push_back(b->text().toStdString());
  return captions;
}

// An alert can be without an escape button; the null pointer then reads as "(none)", which the
// table below can compare like a caption.
std::string CaptionOf(const QAbstractButton* Button) { return Button ? Button->text().toStdString() : "(none)"; }

}  // namespace

// Each case opens one alert, inspects it from inside the session callback and answers it there
// with the default button, because DvMessageDlg does not return before the alert is closed.
TEST(DvMsgDlgs, AlertButtonsComeInTheMessageOrder)
{
  struct TCase {
    TMsgDlgButtons Buttons;
    std::vector<std::string> Row;
    std::string Default;
    std::string Escape;
    bool Help;
    TModalResult DefaultResult;
  };
  // The order in which the buttons are given does not matter: {mbNo, mbYes} and {mbYes, mbNo} both
  // show Yes, No. Cancel stands next to the default, so Yes, No and Cancel show as Yes, Cancel,
  // No. Escape goes to Cancel if there is one, otherwise to No or Ignore, and to no button when OK
  // is the only answer.
  const TCase cases[] = {
      {{mbYes, mbNo, mbCancel}, {"Yes", "Cancel", "No"}, "Yes", "Cancel", false, mrYes},
      {{mbNo, mbYes}, {"Yes", "No"}, "Yes", "No", false, mrYes},
      {{mbYes, mbNo}, {"Yes", "No"}, "Yes", "No", false, mrYes},
      {{mbOK}, {"OK"}, "OK", "(none)", false, mrOK},
      {{mbHelp, mbOK}, {"OK"}, "OK", "(none)", true, mrOK},
      {{mbOK, mbCancel}, {"OK", "Cancel"}, "OK", "Cancel", false, mrOK},
      {{mbAbort, mbRetry, mbIgnore}, {"Retry", "Ignore", "Abort"}, "Retry", "Ignore", false, mrRetry},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Row.front() + " default, " + std::to_string(c.Row.size()) + " buttons");
    TDvSessionAnswers answers;
    // The expectations run inside the callback; this flag proves that it was called at all.
    bool inspected = false;
    answers.AddDialog("TDvCocoaAlert", [&](QDialog& Dialog) {
      auto& box = static_cast<QMessageBox&>(Dialog);
      QAbstractButton* help = nullptr;
      // Help is found by its role, so that AlertRow can leave it out and the row holds answers
      // only.
      for (QAbstractButton* b : box.buttons())
        if (box.buttonRole(b) == QMessageBox::HelpRole) help = b;
      EXPECT_EQ(AlertRow(box, help), c.Row);
      EXPECT_EQ(CaptionOf(box.defaultButton()), c.Default);
      EXPECT_EQ(CaptionOf(box.escapeButton()), c.Escape);
      EXPECT_EQ(help != nullptr, c.Help);
      EXPECT_EQ(box.windowModality(), Qt::ApplicationModal);
      inspected = true;
      box.defaultButton()->click();
    });
    // The number of modal sessions must be the same before and after the call; a difference would
    // mean a session that was not ended.
    const int modals = DvApplication->ModalCount();
    EXPECT_EQ(DvMessageDlg(nullptr, "Question", mtConfirmation, c.Buttons), c.DefaultResult);
    EXPECT_TRUE(inspected);
    EXPECT_EQ(DvApplication->ModalCount(), modals);
  }
}

TEST(DvMsgDlgs, EscapeBelongsToTheCancelButtonOnly)
{
  struct TCase {
    TMsgDlgButtons Buttons;
    TModalResult OnEscape;  // mrNone: Escape does nothing, OK answers
  };
  // Cancel takes Escape when it is present, and No takes it otherwise. With OK alone the key has
  // no button to press.
  const TCase cases[] = {{{mbYes, mbNo, mbCancel}, mrCancel}, {{mbNo, mbYes}, mrNo}, {{mbOK}, mrNone}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.OnEscape);
    TDvSessionAnswers answers;
    answers.AddDialog("TDvCocoaAlert", [&](QDialog& Dialog) {
      QTest::keyClick(&Dialog, Qt::Key_Escape);
      // Here the key must have left the alert open, so OK is clicked to end it; the blocking call
      // below would otherwise keep waiting.
      if (c.OnEscape == mrNone) {
        EXPECT_TRUE(Dialog.isVisible());
        DvAlertButtonOf(static_cast<QMessageBox&>(Dialog), mrOK)->click();
      }
    });
    EXPECT_EQ(DvMessageDlg(nullptr, "Escape?", mtWarning, c.Buttons), c.OnEscape == mrNone ? mrOK : c.OnEscape);
  }
}

// Clicking Help must leave the alert open and produce no result. The later click on OK is what
// ends the call, so mrOK shows that Help did not answer first.
TEST(DvMsgDlgs, HelpButtonNeitherAnswersNorCloses)
{
  TDvSessionAnswers answers;
  answers.AddDialog("TDvCocoaAlert", [](QDialog& Dialog) {
    auto& box = static_cast<QMessageBox&>(Dialog);
    for (QAbstractButton* b : box.buttons())
      if (box.buttonRole(b) == QMessageBox::HelpRole) b->click();
    EXPECT_TRUE(box.isVisible());
    DvAlertButtonOf(box, mrOK)->click();
  });
  EXPECT_EQ(DvMessageDlg(nullptr, "With help", mtInformation, {mbHelp, mbOK}), mrOK);
}

// Text before the first "\n\n" becomes the main text and the rest the informative text. A single
// line break does not split, and later blank lines stay: "A\n\nB\n\nC" gives "A" and "B\n\nC". A
// message that starts with the blank line has an empty main text.
TEST(DvMsgDlgs, MessageSplitsAtTheFirstBlankLine)
{
  struct TCase {
    std::string Message, Main, Informative;
  };
  const TCase cases[] = {{"All main text\nsecond line", "All main text\nsecond line", ""},
                         {"First line\n\nSecond line", "First line", "Second line"},
                         {"\n\nOnly informative", "", "Only informative"},
                         {"A\n\nB\n\nC", "A", "B\n\nC"},
                         {"<b>not bold</b>\n\n<i>x</i>", "<b>not bold</b>", "<i>x</i>"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    // The alert is neither shown nor autoreleased here, so the test owns it and deletes it through
    // the pointer.
    const std::unique_ptr<TDvCocoaAlert> alert(DvCreateMessageAlert(nullptr, c.Message, mtWarning, {mbOK}));
    EXPECT_EQ(alert->Alert()->text().toStdString(), c.Main);
    EXPECT_EQ(alert->Alert()->informativeText().toStdString(), c.Informative);
    // Plain text keeps tags in a message literal; with Qt's automatic format, "<b>not bold</b>"
    // could be rendered as bold.
    EXPECT_EQ(alert->Alert()->textFormat(), Qt::PlainText);
  }
  const std::unique_ptr<TDvCocoaAlert> error(DvCreateMessageAlert(nullptr, "x", mtError, {mbOK}));
  EXPECT_EQ(error->AlertStyle(), asCritical);
  EXPECT_EQ(error->Alert()->icon(), QMessageBox::Critical);
}

// The Boolean overload reports true for mrOK and false for mrCancel. Both answers go through the
// same window in turn, so the first session must be fully over before the second begins.
TEST(DvMsgDlgs, DoneOverloadAcceptsOkAndRefusesCancel)
{
  const auto window = DvTestWindow();
  for (const TModalResult answer : {mrOK, mrCancel}) {
    SCOPED_TRACE(answer);
    TDvSessionAnswers answers;
    answers.Add("TDvCocoaAlert", answer);
    // A list rather than a single flag, so that a second call of the procedure would show up too.
    std::vector<bool> calls;
    DvMessageDlgAsync(window.get(), "Go on?", mtConfirmation, {mbOK, mbCancel},
                      TVtModalDoneProc([&](bool Ok) { calls.push_back(Ok); }));
    // A sheet on the window: the call returned first.
    EXPECT_TRUE(calls.empty());
    // The window already counts the sheet as modal when the call returns, before the event loop
    // has run and the answer has been given.
    EXPECT_EQ(window->ModalCount(), 1);
    ASSERT_TRUE(DvTestRunUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, std::vector<bool>{answer == mrOK});
    EXPECT_EQ(window->ModalCount(), 0);
    // The alert outlives its answer and is freed later from the application's list. Waiting for
    // the empty list keeps one round's alert out of the next.
    ASSERT_TRUE(DvTestRunUntil([] { return DvApplication->AutoReleaseList().empty(); }));
  }
  // Without an owner form the procedure runs before the call returns.
  TDvSessionAnswers answers;
  answers.Add("TDvCocoaAlert", mrCancel);
  std::vector<TModalResult> results;
  DvMessageDlgAsync(nullptr, "Alone", mtConfirmation, {mbOK, mbCancel},
                    TVtModalResultProc([&](TModalResult R) { results.push_back(R); }));
  EXPECT_EQ(results, std::vector<TModalResult>{mrCancel});
}

// Two sheets are requested for one window without running the event loop in between. The second
// has to wait until the first is answered and its procedure has run.
TEST(DvMsgDlgs, SecondSheetForAWindowOpensAfterTheFirst)
{
  const auto window = DvTestWindow();
  TDvSessionAnswers answers;
  std::vector<std::string> order;
  answers.AddDialog("First", [&](QDialog& Dialog) {
    order.push_back("first shown");
    EXPECT_EQ(Dialog.windowModality(), Qt::WindowModal);
    // The sheet is tied to its own window, so the window system keeps it above that window.
    EXPECT_EQ(Dialog.windowHandle()->transientParent(), window->Widget()->windowHandle());
    DvAlertButtonOf(static_cast<QMessageBox&>(Dialog), mrYes)->click();
  });
  answers.AddDialog("Second", [&](QDialog& Dialog) {
    order.push_back("second shown");
    DvAlertButtonOf(static_cast<QMessageBox&>(Dialog), mrNo)->click();
  });
  // The answers match the alerts by title.
  TDvCocoaAlert* first = DvCreateMessageAlert(window.get(), "One", mtConfirmation, {mbYes, mbNo});
  first->Alert()->setWindowTitle("First");
  // Autorelease hands the alert to the application's list, so the test does not delete it, and the
  // last expectation can wait for both to be gone.
  first->Autorelease();
  TDvCocoaAlert* second = DvCreateMessageAlert(window.get(), "Two", mtConfirmation, {mbYes, mbNo});
  second->Alert()->setWindowTitle("Second");
  second->Autorelease();
  first->ShowFormModalAsync([&](TModalResult R) { order.push_back("first done " + std::to_string(R)); });
  second->ShowFormModalAsync([&](TModalResult R) { order.push_back("second done " + std::to_string(R)); });
  // Both calls have returned, but only the first alert has a session; the second is still waiting.
  EXPECT_EQ(answers.Sessions.size(), 1u);
  ASSERT_TRUE(DvTestRunUntil([&] { return order.size() == 4; }));
  // The numbers are the modal results: 6 for the Yes clicked in the first alert, 7 for the No
  // clicked in the second. "first done" before "second shown" is the order that matters.
  EXPECT_EQ(order, (std::vector<std::string>{"first shown", "first done 6", "second shown", "second done 7"}));
  EXPECT_EQ(window->ModalCount(), 0);
  EXPECT_TRUE(DvTestRunUntil([] { return DvApplication->AutoReleaseList().empty(); }));
}

// With an owner window the blocking call uses a window-modal sheet, where the calls with a null
// owner above run application-modal. It still returns the answer directly, and the window's count
// goes from 1 back to 0.
TEST(DvMsgDlgs, BlockingSheetWaitsInTheApplicationLoop)
{
  const auto window = DvTestWindow();
  TDvSessionAnswers answers;
  answers.AddDialog("TDvCocoaAlert", [&](QDialog& Dialog) {
    EXPECT_EQ(Dialog.windowModality(), Qt::WindowModal);
    EXPECT_EQ(window->ModalCount(), 1);
    DvAlertButtonOf(static_cast<QMessageBox&>(Dialog), mrNo)->click();
  });
  EXPECT_EQ(DvMessageDlg(window.get(), "Replace it?", mtConfirmation, {mbYes, mbNo}), mrNo);
  EXPECT_EQ(window->ModalCount(), 0);
}

TEST(DvMsgDlgs, WarningWithSuppressionBoxIsShotAndReportsTheBox)
{
  const auto window = DvTestWindow();
  TDvSessionAnswers answers;
  std::string shot;
  answers.AddDialog("TDvCocoaAlert", [&](QDialog& Dialog) {
    auto& box = static_cast<QMessageBox&>(Dialog);
    ASSERT_NE(box.checkBox(), nullptr);
    EXPECT_EQ(box.checkBox()->text().toStdString(), "Do not ask again");
    box.checkBox()->setChecked(true);
    shot = LclTestShot(box, "AlertSuppression");
    DvAlertButtonOf(box, mrYes)->click();
  });
  // The test keeps ownership, because the state of the box is read after the session has closed.
  const std::unique_ptr<TDvCocoaAlert> alert(DvCreateMessageAlert(
      window.get(), "Move 3 files to the trash?\n\nThe files can be restored from the trash.", mtWarning,
      {mbYes, mbCancel}));
  alert->SetShowsSuppressionButton(true);
  alert->SetSuppressionButtonTitle("Do not ask again");
  EXPECT_FALSE(alert->GetSuppressionButtonChecked());
  EXPECT_EQ(alert->ShowFormModal(), mrYes);
  EXPECT_TRUE(alert->GetSuppressionButtonChecked());
  // The shot is taken only in the callback, so a non-empty result also shows that the callback
  // ran.
  EXPECT_FALSE(shot.empty());
}

TEST(DvMsgDlgs, AlertThatCannotOpenAnswersCancelOnTheNextIdlePass)
{
  const auto window = DvTestWindow();
  // The exception stands in for a sheet that fails to open. The caller must still get exactly one
  // answer, or code waiting for the result would wait forever.
  DvSetDialogAnswerer([](QDialog&, TComponent&) { throw std::runtime_error("no panel"); });
  const auto restore = [] { DvSetDialogAnswerer({}); };
  std::vector<TModalResult> results;
  TDvCocoaAlert* alert = DvCreateMessageAlert(window.get(), "Lost", mtError, {mbOK});
  alert->Autorelease();
  alert->ShowFormModalAsync([&](TModalResult R) { results.push_back(R); });
  // The failure is not reported inside the call; the procedure runs later, as it does for a sheet
  // that opened.
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(DvTestRunUntil([&] { return !results.empty(); }));
  restore();
  // Further idle passes give a repeated delivery the chance to happen; the single mrCancel below
  // rules it out.
  for (int i = 0; i < 5; ++i) DvApplication->AppIdle();
  EXPECT_EQ(results, std::vector<TModalResult>{mrCancel});
  EXPECT_EQ(window->ModalCount(), 0);
}

TEST(DvMsgDlgs, AlertFreedWhileItsSheetIsUpEndsTheSession)
{
  const auto window = DvTestWindow();
  TDvSessionAnswers answers;
  answers.AddDialog("TDvCocoaAlert", [](QDialog&) {});  // left open
  std::vector<TModalResult> results;
  // Not autoreleased, because the test deletes the alert itself while the sheet is up.
  auto* alert = DvCreateMessageAlert(window.get(), "Open", mtInformation, {mbOK});
  alert->ShowFormModalAsync([&](TModalResult R) { results.push_back(R); });
  QApplication::processEvents();
  EXPECT_EQ(window->ModalCount(), 1);
  delete alert;
  // The window is released by the deletion itself. The mrCancel for the procedure is waited for
  // separately, since it may come from the event loop.
  EXPECT_EQ(window->ModalCount(), 0);
  EXPECT_TRUE(DvTestRunUntil([&] { return !results.empty(); }));
  EXPECT_EQ(results, std::vector<TModalResult>{mrCancel});
}

TEST(DvMsgDlgs, MessageFormCopiesCaptionMessageAndButtons)
{
  const std::unique_ptr<TDvMessageForm> form(
      DvCreateMessageDialog(nullptr, "Save the changes?", mtConfirmation, {mbYes, mbNo}, 0, ""));
  const std::string d = std::string(27, '-') + "\n";
  // Dashed rules separate the caption, the message and the buttons. Each button caption is
  // followed by three spaces, the last one included, so the line reads "Yes   No   ".
  const std::string expected = d + "Confirm\n" + d + "Save the changes?\n" + d + "Yes   No   \n" + d;
  EXPECT_EQ(form->GetFormUTF8Text(), expected);
  form->Show();
  form->SetActiveControl(form->Buttons().front());
  QApplication::setActiveWindow(form->Widget());
  QApplication::processEvents();
  // Offscreen or without window activation there may be no focus widget; the key then goes to the
  // form itself.
  QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : form->Widget();
  // Cleared first, so that the text found afterwards can only come from the key press.
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(focused, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected);
  // Another key combination copies nothing.
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(focused, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

TEST(DvMsgDlgs, MessageFormLaysOutAWrappedTextWithACheckBox)
{
  const std::string text =
      "The folder holds files that were changed on disk while the comparison was open. Reloading them now "
      "discards every edit made since the last save, in all of the open sides.";
  const std::unique_ptr<TDvMessageForm> form(
      DvCreateMessageDialog(nullptr, text, mtWarning, {mbOK, mbCancel}, 0, ""));
  // The check box is added after the form was built, so the positions below also prove that the
  // form arranges itself anew for it.
  auto* check = new TUiCheckBox(form.get());
  check->SetCaption("Do not ask again");
  check->SetParent(form.get());
  EXPECT_EQ(form->CheckBox(), check);
  EXPECT_EQ(form->Caption(), "Warning");
  ASSERT_NE(form->Image(), nullptr);
  EXPECT_TRUE(form->Message()->WordWrap());
  EXPECT_EQ(form->Message()->Width(), Screen->Width() / 4);
  // Distances scale with the form's font: horizontal ones in quarters of the average character
  // width, vertical ones in eighths of its height. For a character of 8 by 16 pixels the margins
  // are 60 and 10 and the spacings 20 and 10.
  const TPoint ave = GetAveCharSize(form.get());
  const int hMargin = MulDiv(30, ave.X, 4), hSpacing = MulDiv(10, ave.X, 4);
  const int vMargin = MulDiv(5, ave.Y, 8), vSpacing = MulDiv(5, ave.Y, 8);
  const int icon = form->Image()->Width();
  EXPECT_EQ(icon, 32);
  EXPECT_EQ(form->Image()->Left(), hMargin);
  EXPECT_EQ(form->Image()->Top(), vMargin);
  EXPECT_EQ(form->Message()->Left(), hMargin + icon + hSpacing);
  EXPECT_EQ(form->Message()->Top(), vMargin);
  EXPECT_EQ(check->Left(), form->Message()->Left());
  EXPECT_EQ(check->Top(), form->Message()->Top() + form->Message()->Height() + vSpacing);
  const int textWidth = std::max(form->Message()->Width(), check->Width());
  const int textHeight = form->Message()->Height() + vSpacing + check->Height();
  int buttons = 0;
  // Each button takes its width plus 4, the last one too: two buttons of 75 need 158.
  for (int i = 0; i < form->BtnPanel()->Count(); ++i) buttons += form->BtnPanel()->Items(i)->Width() + 4;
  EXPECT_EQ(form->ClientWidth(), std::max(hSpacing + icon + textWidth, buttons) + 2 * hMargin);
  // The taller of icon and text column sets the height. With a text column of 60 and vertical
  // margin and spacing of 10, that is 60 + 10 + 23 + 20 = 113.
  EXPECT_EQ(form->ClientHeight(), std::max(icon, textHeight) + vSpacing + 23 + 2 * vMargin);
  form->Show();
  QApplication::processEvents();
  EXPECT_FALSE(LclTestShot(*form->Widget(), "MessageFormCheckBox").empty());
}

// Abort and Retry get no button on the drawn form, so its panel stays empty, unlike the alert,
// which shows them. A custom message has no icon and takes the application's title as its caption.
TEST(DvMsgDlgs, MessageFormButtonsByKind)
{
  const std::unique_ptr<TDvMessageForm> none(
      DvCreateMessageDialog(nullptr, "Abort or retry", mtError, {mbAbort, mbRetry}, 0, ""));
  EXPECT_EQ(none->BtnPanel()->Count(), 0);
  EXPECT_TRUE(none->Buttons().empty());
  const std::unique_ptr<TDvMessageForm> custom(
      DvCreateMessageDialog(nullptr, "Plain", mtCustom, {mbOK, mbCancel, mbYesToAll}, 0, ""));
  EXPECT_EQ(custom->Image(), nullptr);
  EXPECT_EQ(custom->Caption(), Application->Title());
  ASSERT_EQ(custom->Buttons().size(), 3u);
  EXPECT_EQ(custom->Buttons()[0]->ModalResult(), mrOK);
  EXPECT_EQ(custom->Buttons()[1]->ModalResult(), mrCancel);
  EXPECT_EQ(custom->Buttons()[2]->ModalResult(), mrYesToAll);
  // A bevel is refused.
  auto* bevel = new TUiBevel(custom.get());
  bevel->SetParent(custom.get());
  // Setting the parent does not throw; the bevel is simply left without one, and its owner still
  // frees it.
  EXPECT_EQ(bevel->Parent(), nullptr);
}

// Follows the engine's messages through the installed handlers: from the main thread, from a
// worker, as a question with an answer, and during termination.
TEST(DvMsgDlgs, EngineMessagesShowFromAnIdlePassAndAnswerQuestions)
{
  DvInstallMessageDlgHandlers();
  TDvSessionAnswers answers;
  answers.Add("TDvCocoaAlert", mrOK);
  answers.Add("TDvCocoaAlert", mrOK);
  ::DvMessageDlgAsync(nullptr, "Engine says", dmtInformation);
  // Queued, not shown inside the caller.
  EXPECT_TRUE(answers.Sessions.empty());
  ASSERT_TRUE(DvTestRunUntil([&] { return answers.Sessions.size() == 1; }));
  std::thread worker([] { ::DvMessageDlgAsync(nullptr, "From a worker", dmtWarning); });
  // The main thread is blocked here, so the worker's call must return without waiting for the
  // alert; otherwise join would never finish.
  worker.join();
  ASSERT_TRUE(DvTestRunUntil([&] { return answers.Sessions.size() == 2; }));
  // Both message alerts must be gone before the question opens, so that it starts with no modal
  // session running.
  ASSERT_TRUE(DvTestRunUntil([] { return DvApplication->AutoReleaseList().empty() && DvApplication->ModalCount() == 0; }));
  // A question waits for its answer.
  answers.Add("TDvCocoaAlert", mrNo);
  // The engine has button constants of its own: the alert is answered with mrNo, and the caller
  // gets dmbNo back.
  EXPECT_EQ(DvMessageDlg(nullptr, "Sure?", dmtConfirmation, DvMsgDlgButton(dmbYes) | DvMsgDlgButton(dmbNo)), dmbNo);
  // While the application terminates the text goes to stderr.
  Application->Terminate();
  testing::internal::CaptureStderr();
  ::DvMessageDlgAsync(nullptr, "Too late for a window", dmtError);
  const std::string err = testing::internal::GetCapturedStderr();
  Application->Initialize();
  EXPECT_NE(err.find("Too late for a window"), std::string::npos);
  DvRemoveMessageDlgHandlers();
  // Two messages and one question. The message sent during termination opened no session.
  EXPECT_EQ(answers.Sessions.size(), 3u);
}

TEST(DvMsgDlgs, OSErrorLogsOnlyFailures)
{
  TComponent object(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(OSError(0, &object, "Print", "PMSessionBegin", ""));
  // The last argument names a result to accept: -128 is passed there too, so the call counts as no
  // failure and logs nothing.
  EXPECT_FALSE(OSError(-128, &object, "Print", "PMSessionBegin", "", -128));
  EXPECT_TRUE(OSError(-50, &object, "Print", "PMSessionBegin", "pages"));
  const std::string err = testing::internal::GetCapturedStderr();
  // Comparing the whole output shows that the first two calls wrote nothing. The prefix is the
  // object's class name and the given method.
  EXPECT_EQ(err, "TComponent.Print Error: PMSessionBegin pages failed with result -50\n");
}
