// Dialogs on real windows: blocking and asynchronous sessions, sheets over
// their window, the done procedure, CloseQuery, Escape, the preconditions and
// a session that fails while it is set up. Every session is answered through
// TDvSessionAnswers.
#include "DvDialogs.h"
#include "DvForms.h"
#include "DvGuiTestSupport.h"
#include "DvSessionAnswers.h"
#include "LclApplication.h"
#include "LclButtons.h"
#include "LclExtCtrls.h"
#include "LclForms.h"
#include "LclStdCtrls.h"
#include "LclTestSupport.h"
#include "LclTypes.h"
#include "VtClasses.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Most tests here run this dialog. Its three flags choose where a session goes wrong: the close
// query refuses, the close query raises, or showing raises. They are public so that a test can
// also change them while the session is up.
class TTestDialog : public TDvDialog {
public:
  explicit TTestDialog(TComponent* AOwner) : TDvDialog(AOwner, 0)
  {
    SetCaption("Test dialog");
    // The position matters: the sheet test expects an asynchronous dialog without an owner window
    // to stay at exactly (10, 10).
    SetBounds(10, 10, 240, 160);
  }
  bool CloseQuery() override
  {
    // Raises once only. The flag is cleared before the throw, so the query for the next result
    // gets through and the session can end.
    if (FailCloseQuery) {
      FailCloseQuery = false;
      throw Exception("close query failed");
    }
    return AllowClose;
  }
  void DoShow() override
  {
    // Raises before the inherited DoShow runs, and as a std::runtime_error, the type the set-up
    // failure test expects to reach the caller.
    if (FailShow) throw std::runtime_error("show failed");
    TDvDialog::DoShow();
  }
  bool AllowClose = true;
  bool FailShow = false;
  bool FailCloseQuery = false;
};

// Collects what reaches the application's exception event.
struct TReported {
  // The event holds a pointer to this object, so the object must stay where it is while installed,
  // and the destructor has to clear the event. Clearing leaves no handler at all; one set earlier
  // is not put back.
  TReported() { DvApplication->OnException = VtMethod<&TReported::Take>(this); }
  ~TReported() { DvApplication->OnException = {}; }
  void Take(void* /*Sender*/, Exception& E) { Messages.push_back(E.Message()); }
  std::vector<std::string> Messages;
};

// Counts its instances freed.
struct TCountedDialog : TTestDialog {
  explicit TCountedDialog(TComponent* AOwner) : TTestDialog(AOwner) {}
  ~TCountedDialog() override { ++Freed; }
  // Shared by all instances and still readable once a dialog is gone. A test has to set it to 0
  // before it counts.
  static inline int Freed = 0;
};


}  // namespace

TEST(DvDialogs, DoneProcedureAcceptsOnlyTheAcceptingResults)
{
  struct TCase {
    TModalResult Result;
    bool Accepted;
  };
  const TCase cases[] = {{mrOK, true},      {mrYes, true},     {mrAll, true},    {mrYesToAll, true},
                         {mrNo, false},     {mrCancel, false}, {mrAbort, false}, {mrRetry, false},
                         {mrIgnore, false}, {mrNoToAll, false}, {mrClose, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Result);
    TDvSessionAnswers answers;
    answers.Add("TTestDialog", c.Result);
    std::vector<bool> calls;
    // No dialog variable exists here: the call creates the dialog from the class given. The done
    // procedure gets a bool instead of the modal result, so mrYesToAll arrives as true and mrRetry
    // as false.
    TDvDialog::ShowModalAsync<TTestDialog>(nullptr, TVtModalDoneProc([&](bool Ok) { calls.push_back(Ok); }));
    ASSERT_TRUE(DvTestRunUntil([&] { return !calls.empty(); }));
    // One more round of events, so that a second call of the procedure would show up. The
    // comparison below is with a vector of exactly one element.
    QApplication::processEvents();
    EXPECT_EQ(calls, std::vector<bool>{c.Accepted});
  }
}

TEST(DvDialogs, CloseQueryRefusingKeepsTheDialogWithResultZero)
{
  TDvSessionAnswers answers;
  TTestDialog dialog(nullptr);
  dialog.AllowClose = false;
  bool checked = false;
  // The result mrNone leaves the ending to the callback: mrOK is refused, the queued call finds
  // the dialog still up, allows closing and sets mrYes, which ShowModal then returns.
  answers.Add("TTestDialog", mrNone, [&](TCustomForm& W) {
    W.SetModalResult(mrOK);
    // Queued because the refusal has to be handled first. A check made right after SetModalResult
    // would run before the session had dealt with mrOK.
    LclQueueCall(&W, [&] {
      EXPECT_EQ(dialog.ModalResult(), mrNone);
      EXPECT_TRUE(dialog.Visible());
      checked = true;
      dialog.AllowClose = true;
      dialog.SetModalResult(mrYes);
    });
  });
  EXPECT_EQ(dialog.ShowModal(), mrYes);
  EXPECT_TRUE(checked);
  EXPECT_FALSE(dialog.Visible());
}

TEST(DvDialogs, ACloseQueryThatRaisesIsReportedAndTheDialogStays)
{
  TDvSessionAnswers answers;
  TReported reported;
  TTestDialog dialog(nullptr);
  dialog.FailCloseQuery = true;
  bool stayed = false;
  answers.Add("TTestDialog", mrNone, [&](TCustomForm& W) {
    // This result triggers the close query that raises. The exception must end up in the
    // application's event and not leave ShowModal, which goes on until the queued call sets mrNo.
    W.SetModalResult(mrOK);
    LclQueueCall(&W, [&] {
      stayed = dialog.ModalResult() == mrNone && dialog.Visible();
      dialog.SetModalResult(mrNo);
    });
  });
  EXPECT_EQ(dialog.ShowModal(), mrNo);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(reported.Messages, std::vector<std::string>{"close query failed"});
}

TEST(DvDialogs, SheetOverTheOwnerWindowCentredWithoutOne)
{
  // Blocking and asynchronous, with and without an owner window: a sheet sits
  // over its window, horizontally centred on it; a blocking dialog without
  // one is centred on the screen; the asynchronous mode never centres.
  const auto window = DvTestWindow();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  struct TCase {
    bool Owned;
    bool Async;
  };
  for (const TCase c : {TCase{true, false}, TCase{false, false}, TCase{true, true}, TCase{false, true}}) {
    SCOPED_TRACE(std::string(c.Owned ? "owned " : "free ") + (c.Async ? "async" : "blocking"));
    TDvSessionAnswers answers;
    TTestDialog dialog(c.Owned ? window.get() : nullptr);
    bool sheet = false;
    QRect frame;
    // The sheet state and the frame are read while the session is up, since they describe the
    // dialog as shown.
    answers.Add("TTestDialog", mrOK, [&](TCustomForm& W) {
      sheet = dialog.GetIsSheet();
      frame = W.Widget()->frameGeometry();
      W.SetModalResult(mrOK);
    });
    if (c.Async) {
      bool done = false;
      dialog.ShowModalAsync(TVtModalResultProc([&](TModalResult) { done = true; }));
      ASSERT_TRUE(DvTestRunUntil([&] { return done; }));
    } else {
      EXPECT_EQ(dialog.ShowModal(), mrOK);
    }
    EXPECT_EQ(sheet, c.Owned);
    const QRect owner = window->Widget()->frameGeometry();
    if (c.Owned) {
      EXPECT_EQ(frame.center().x(), owner.center().x()) << frame.left() << " " << owner.left();
      // The vertical rule uses geometry(), which leaves out the window frame: the sheet hangs from
      // the top of the client area plus the sheet offset. The horizontal rule above compares whole
      // frames.
      EXPECT_EQ(frame.top(), window->Widget()->geometry().top() + window->GetSheetOffset());
    } else if (!c.Async) {
      EXPECT_EQ(frame.center(), area.center());
    } else {
      EXPECT_EQ(frame.topLeft(), QPoint(10, 10));
    }
  }
}

TEST(DvDialogs, EscapeClicksCancelInAMemoOrCancelsWithoutCancelButton)
{
  // The cancel button answers mrNo, so its click shows in the result.
  for (const bool withCancel : {true, false}) {
    SCOPED_TRACE(withCancel ? "with Cancel" : "without Cancel");
    TDvSessionAnswers answers;
    TTestDialog dialog(nullptr);
    auto* memo = new TMemo(&dialog);
    memo->SetParent(&dialog);
    memo->SetBounds(8, 8, 200, 80);
    if (withCancel) {
      auto* cancel = new TButton(&dialog);
      cancel->SetParent(&dialog);
      cancel->SetBounds(8, 100, 80, 24);
      cancel->SetCaption("Cancel");
      cancel->SetCancel(true);
      cancel->SetModalResult(mrNo);
    }
    answers.Add("TTestDialog", mrNone, [&](TCustomForm&) {
      // The memo has the focus, so Escape goes to an editing control first and still has to reach
      // the dialog. The callback sets no result; the key press alone must end the blocking
      // session.
      memo->SetFocus();
      QTest::keyClick(memo->Widget(), Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.ShowModal(), withCancel ? mrNo : mrCancel);
  }
}

TEST(DvDialogs, AsyncDialogWaitsForTheOwnersOpenDialog)
{
  const auto window = DvTestWindow();
  TDvSessionAnswers answers;
  TTestDialog first(window.get());
  TTestDialog second(window.get());
  int firstDone = 0;
  int secondDone = 0;
  bool secondHiddenMeanwhile = false;
  answers.Add("TTestDialog", mrNone, [&](TCustomForm&) {
    // The second one is asked for while the first is up.
    second.ShowModalAsync(TVtModalResultProc([&](TModalResult) { ++secondDone; }));
    // Runs after the request for the second dialog, with the first still open, so a second dialog
    // that did not wait would be visible by now. Closing the first then lets the second start.
    LclQueueCall(&first, [&] {
      secondHiddenMeanwhile = !second.Visible();
      first.SetModalResult(mrOK);
    });
  });
  // Answers are used in the order they were added: this one is for the second dialog, whose
  // session starts only after the first has ended.
  answers.Add("TTestDialog", mrCancel);
  first.ShowModalAsync(TVtModalResultProc([&](TModalResult) { ++firstDone; }));
  ASSERT_TRUE(DvTestRunUntil([&] { return secondDone > 0; }));
  // Further rounds of events would bring out a repeated completion, which the counts of exactly 1
  // below would catch.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_TRUE(secondHiddenMeanwhile);
  EXPECT_EQ(firstDone, 1);
  EXPECT_EQ(secondDone, 1);
  EXPECT_EQ(answers.Sessions.size(), 2u);
  EXPECT_EQ(window->ModalCount(), 0);
}

TEST(DvDialogs, AQueuedDialogLivesThroughItsSessionAndGoesAfterItsCompletion)
{
  TCountedDialog::Freed = 0;
  TDvSessionAnswers answers;
  // Starts at -1, as does freedAtCompletion, so that a callback that never ran cannot pass for the
  // expected 0.
  int freedWhileUp = -1;
  answers.Add("", mrNone, [&](TCustomForm& W) {
    DvApplication->AppIdle();  // a release pass while it is up
    freedWhileUp = TCountedDialog::Freed;
    W.SetModalResult(mrOK);
  });
  int freedAtCompletion = -1;
  TDvDialog::ShowModalAsync<TCountedDialog>(
      nullptr, TVtModalResultProc([&](TModalResult) { freedAtCompletion = TCountedDialog::Freed; }));
  // Waits for the destructor and not for the completion, because the dialog is freed later: the
  // count is still 0 in the completion procedure and becomes 1 afterwards.
  ASSERT_TRUE(DvTestRunUntil([&] { return TCountedDialog::Freed > 0; }));
  EXPECT_EQ(freedWhileUp, 0);
  EXPECT_EQ(freedAtCompletion, 0);
  EXPECT_EQ(TCountedDialog::Freed, 1);
}

TEST(DvDialogs, AResultSetWhileTheDialogShowsItsOwnDialogWaitsForThatOne)
{
  const auto window = DvTestWindow();
  TDvSessionAnswers answers;
  TTestDialog outer(window.get());
  // Declared after its owner, so it is destroyed first. The same order keeps the window alive
  // longer than both dialogs.
  TTestDialog inner(&outer);
  bool outerUpWhileInner = false;
  TModalResult outerResult = mrNone;
  answers.Add("", mrNone, [&](TCustomForm&) {
    inner.ShowModalAsync(TVtModalResultProc());
    // The outer dialog has its result while the inner one is still pending. It must stay visible
    // and modal until the inner one closes, and then complete with this mrYes, not with the inner
    // mrOK.
    outer.SetModalResult(mrYes);
  });
  answers.Add("", mrNone, [&](TCustomForm&) {
    DvTestRunUntil([] { return false; });  // idle passes while the inner one is up
    outerUpWhileInner = outer.Visible() && outer.FormState().Contains(fsModal);
    inner.SetModalResult(mrOK);
  });
  outer.ShowModalAsync(TVtModalResultProc([&](TModalResult R) { outerResult = R; }));
  ASSERT_TRUE(DvTestRunUntil([&] { return outerResult != mrNone; }));
  EXPECT_TRUE(outerUpWhileInner);
  EXPECT_EQ(outerResult, mrYes);
  EXPECT_EQ(window->ModalCount(), 0);
}

TEST(DvDialogs, ADialogFreedDuringItsAsyncSessionEndsItAndCompletesOnce)
{
  const auto window = DvTestWindow();
  TDvForm other(window.get());
  other.Show();
  TDvSessionAnswers answers;
  auto* dialog = new TTestDialog(window.get());
  // The deletion is queued on the window, which outlives the dialog, so the dialog is not
  // destroyed inside its own answer callback.
  answers.Add("", mrNone, [&](TCustomForm&) { LclQueueCall(window.get(), [&] { delete dialog; }); });
  std::vector<TModalResult> results;
  dialog->ShowModalAsync(TVtModalResultProc([&](TModalResult R) { results.push_back(R); }));
  ASSERT_TRUE(DvTestRunUntil([&] { return !results.empty(); }));
  // The condition never holds, so this just keeps the program running for a while. A second
  // completion would add to results, which must hold a single mrCancel.
  DvTestRunUntil([] { return false; });
  EXPECT_EQ(results, std::vector<TModalResult>{mrCancel});
  EXPECT_EQ(window->ModalCount(), 0);
  EXPECT_FALSE(FormWindowDisabled(&other));
}

TEST(DvDialogs, ShowingAVisibleDisabledOrModalDialogRaisesBeforeAnythingChanges)
{
  const auto window = DvTestWindow();
  enum TKind { Visible, Disabled, Modal };
  for (const TKind kind : {Visible, Disabled, Modal}) {
    SCOPED_TRACE(kind);
    for (const bool async : {false, true}) {
      TDvSessionAnswers answers;
      TTestDialog dialog(window.get());
      // Tries to open the dialog in the current mode and expects the refusal to leave the window's
      // modal count as it was. Another type of exception would pass through the handler and fail
      // the test.
      const auto attempt = [&] {
        const int count = window->ModalCount();
        try {
          if (async) dialog.ShowModalAsync(TVtModalResultProc());
          else dialog.ShowModal();
          ADD_FAILURE() << "no exception";
        } catch (const EInvalidOperation& E) {
          EXPECT_STREQ(E.what(), "Cannot make a visible window modal");
        }
        EXPECT_EQ(window->ModalCount(), count);
      };
      if (kind == Visible) {
        dialog.Show();
        attempt();
      } else if (kind == Disabled) {
        dialog.SetEnabled(false);
        attempt();
        EXPECT_FALSE(dialog.FormState().Contains(fsModal));
      } else {
        // Here the attempt comes from inside the dialog's own session. The refusal must not damage
        // that session: fsModal stays set and mrOK still ends it.
        answers.Add("TTestDialog", mrNone, [&](TCustomForm& W) {
          attempt();
          EXPECT_TRUE(dialog.FormState().Contains(fsModal));
          W.SetModalResult(mrOK);
        });
        EXPECT_EQ(dialog.ShowModal(), mrOK);
      }
      EXPECT_EQ(window->ModalCount(), 0);
    }
  }
}

TEST(DvDialogs, ASessionThatFailsWhileSetUpIsStillEnded)
{
  // The failure comes as the dialog shows (before the windows are disabled)
  // or once the session runs (after): either way the windows come back,
  // fsModal goes and both modal counts return.
  const auto window = DvTestWindow();
  TDvForm other(window.get());
  other.Show();
  for (const bool failShow : {true, false}) {
    for (const bool async : {false, true}) {
      SCOPED_TRACE(std::string(failShow ? "show fails, " : "session fails, ") + (async ? "async" : "blocking"));
      TTestDialog dialog(window.get());
      dialog.FailShow = failShow;
      bool otherDisabled = false;
      // Takes the place of the usual answers and raises once the session runs. When showing
      // already failed it is never called, so otherDisabled keeps its false, which is why the
      // check below expects !failShow.
      DvSetModalAnswerer([&](TCustomForm&) {
        otherDisabled = FormWindowDisabled(&other);
        throw std::runtime_error("answer failed");
      });
      // The application's counts are compared with their values before the session, not with zero,
      // since they do not belong to this test's window.
      const int appCount = DvApplication->ModalCount();
      const int waiters = DvApplication->AsyncWaiterCount();
      // The asynchronous call must raise directly to its caller too, not report the failure later
      // through its procedure.
      if (async) EXPECT_THROW(dialog.ShowModalAsync(TVtModalResultProc()), std::runtime_error);
      else EXPECT_THROW(dialog.ShowModal(), std::runtime_error);
      DvSetModalAnswerer({});
      EXPECT_EQ(otherDisabled, !failShow);
      EXPECT_FALSE(FormWindowDisabled(&other));
      EXPECT_EQ(window->ModalCount(), 0);
      EXPECT_EQ(DvApplication->ModalCount(), appCount);
      EXPECT_FALSE(dialog.FormState().Contains(fsModal));
      EXPECT_FALSE(dialog.Visible());
      EXPECT_EQ(DvApplication->AsyncWaiterCount(), waiters);
    }
  }
}

TEST(DvDialogs, ScreenshotOfASheetOverItsWindow)
{
  const auto window = DvTestWindow();
  auto* label = new TLabel(window.get());
  label->SetParent(window.get());
  label->SetBounds(12, 200, 300, 20);
  label->SetCaption("The window behind the sheet");
  TDvSessionAnswers answers;
  TTestDialog dialog(window.get());
  auto* ok = new TButton(&dialog);
  ok->SetParent(&dialog);
  ok->SetBounds(150, 124, 80, 26);
  ok->SetCaption("OK");
  ok->SetDefault(true);
  std::vector<std::string> written;
  answers.Add("TTestDialog", mrOK, [&](TCustomForm& W) {
    const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
    // A failed ASSERT returns from this callback only, not from the test.
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const bool dark : {false, true}) {
      LclTestSetDark(dark);
      QApplication::processEvents();
      QWidget* owner = window->Widget();
      QPixmap shot = owner->grab();
      QPainter painter(&shot);
      // Offscreen windows have no frames: the shot outlines the sheet's.
      const QRect sheet = W.Widget()->geometry().translated(-owner->geometry().topLeft());
      // The owner's grab does not contain the sheet, a window of its own, so it is painted in at
      // its offset. With the owner at (100, 100) and the sheet at (130, 120), it lands at (30,
      // 20).
      painter.drawPixmap(sheet.topLeft(), W.Widget()->grab());
      painter.setPen(QApplication::palette().color(QPalette::Shadow));
      // drawRect reaches one pixel beyond the rectangle's width and height, so only the left and
      // top edges are moved. A sheet covering x 30 to 269 gets its lines at 29 and 270, just
      // outside the picture.
      painter.drawRect(sheet.adjusted(-1, -1, 0, 0));
      // The painter must let go of the pixmap before it is saved.
      painter.end();
      const QString path = folder + (dark ? "/DialogSheet-dark.png" : "/DialogSheet-light.png");
      EXPECT_TRUE(shot.save(path));
      written.push_back(path.toStdString());
    }
    // Dark mode applies to the whole application, so it is switched back for the tests that
    // follow.
    LclTestSetDark(false);
    W.SetModalResult(mrOK);
  });
  EXPECT_EQ(dialog.ShowModal(), mrOK);
  EXPECT_EQ(written.size(), 2u);
}
