// The busy dialog over real jobs on the job engine's workers. The 500 ms
// timer is stopped right after ShowDelayed and fired by hand where a test
// means "the jobs outlived it", so no case depends on the machine's speed.
#include "DlgJobsCancel.h"
#include "Dv/DvJobsTestSupport.h"
#include "DvGuiTestSupport.h"
#include "DvSessionAnswers.h"
#include "LclTestSupport.h"
#include "LclTimer.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiEdits.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QProgressBar>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Told when the watched component is freed.
class TFreeWatch : public TComponent {
public:
  explicit TFreeWatch(TComponent* AWatched) : TComponent(nullptr) { AWatched->FreeNotification(this); }
  bool Freed = false;
  std::vector<std::string>* Events = nullptr;
  void Notification(TComponent* AComponent, TOperation Operation) override
  {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    Freed = true;
    if (Events) Events->push_back("freed");
  }
};

// A job that waits for Gate (polling for cancel), then fails when Fail is set.
TTestJob* MakeGateJob(TJobContext& Context, TTestGate& Gate, bool Fail = false)
{
  return Context.MakeJob<TTestJob>([&Gate, Fail](TTestJob& Job) {
    while (!Gate.IsOpen()) {
      CheckForCancel(&Job);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (Fail) throw ETestJobFailure("the work failed");
  });
}

}  // namespace

struct TCompletionProbe {
  std::vector<std::string>* Events = nullptr;
  bool SawVisible = false;
  void Completed(void* Sender)
  {
    Events->push_back("completed");
    SawVisible = static_cast<TJobsCancelDialog*>(Sender)->Visible();
  }
};

class DlgJobsCancelTest : public TJobsTest {
protected:
  TDvSessionAnswers Answers;
  std::vector<std::string> Events;
  TCompletionProbe Probe{&Events};

  TJobsCancelDialog* NewDialog()
  {
    return TJobsCancelDialog::CreateEx(nullptr, "Searching", "Searching R&D <b>notes</b>",
                                       VtMethod<&TCompletionProbe::Completed>(&Probe));
  }
};

TEST_F(DlgJobsCancelTest, JobsEndingBeforeTheTimerNeverShowIt)
{
  TJobsCancelDialog* dialog = NewDialog();
  TFreeWatch watch(dialog);
  watch.Events = &Events;
  TTestGate gate;
  gate.Open();
  MakeGateJob(*dialog->Context(), gate);
  dialog->ShowDelayed();
  EXPECT_TRUE(dialog->Timer->Enabled());
  EXPECT_EQ(dialog->Timer->Interval(), 500);
  // The 500 ms have not passed for this case, however slow the machine.
  dialog->Timer->SetEnabled(false);
  ASSERT_TRUE(DvTestWaitUntil([&] { return watch.Freed; }));
  EXPECT_EQ(Events, (std::vector<std::string>{"completed", "freed"}));
  EXPECT_FALSE(Probe.SawVisible);
  // No session was started: the answers fixture fails on any.
}

TEST_F(DlgJobsCancelTest, CancelKeepsItUntilTheJobsStopThenNoMessage)
{
  TJobsCancelDialog* dialog = NewDialog();
  TFreeWatch watch(dialog);
  TTestGate gate;  // never opened: only cancelling ends the job
  MakeGateJob(*dialog->Context(), gate);
  bool stayedAfterCancel = false;
  std::string shot;
  Answers.Add("Searching", mrNone, [&](TCustomForm& W) {
    auto& d = dynamic_cast<TJobsCancelDialog&>(W);
    // Plain text: neither an accelerator mark nor markup.
    EXPECT_EQ(d.DescLbl->Caption(), "Searching R&D <b>notes</b>");
    EXPECT_FALSE(d.DescLbl->ShowAccelChar());
    auto* bar = static_cast<QProgressBar*>(d.ProgressBar->Handle());
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0);
    shot = LclTestShot(*W.Widget(), "busy-dialog");
    d.CancelBtn->Click();
    stayedAfterCancel = d.Visible() && d.Context() != nullptr;
  });
  dialog->ShowDelayed();
  dialog->Timer->SetEnabled(false);
  dialog->TimerTimer(nullptr);  // the jobs outlived the delay
  ASSERT_TRUE(DvTestWaitUntil([&] { return watch.Freed; }));
  EXPECT_TRUE(stayedAfterCancel);
  EXPECT_EQ(Events, (std::vector<std::string>{"completed"}));
  EXPECT_TRUE(Probe.SawVisible);
  EXPECT_FALSE(shot.empty());
  // A few more passes: no error message follows a cancel.
  RunFor(50);
}

TEST_F(DlgJobsCancelTest, AFailingJobShowsTheErrorAfterTheDialogHasGone)
{
  // Shown at once and never shown: the message comes after the dialog either way.
  for (const bool showAtOnce : {true, false}) {
    SCOPED_TRACE(showAtOnce);
    Events.clear();
    TJobsCancelDialog* dialog = NewDialog();
    TFreeWatch watch(dialog);
    watch.Events = &Events;
    TTestGate gate;
    MakeGateJob(*dialog->Context(), gate, true);
    bool done = false;
    if (showAtOnce) Answers.Add("Searching", mrNone, [&](TCustomForm&) { gate.Open(); });
    Answers.AddDialog("TDvCocoaAlert", [&](QDialog& D) {
      auto& box = dynamic_cast<QMessageBox&>(D);
      Events.push_back(watch.Freed || !dialog->Visible() ? "message after close" : "message while open");
      EXPECT_EQ(box.text().toStdString(), "Action could not be completed.");
      EXPECT_EQ(box.icon(), QMessageBox::Critical);
      if (QAbstractButton* ok = DvAlertButtonOf(box, mrOK)) ok->click();
      done = true;
    });
    if (showAtOnce) {
      dialog->ShowModalAsyncEx([&](bool) { Events.push_back("done"); });
    } else {
      dialog->ShowDelayed();
      dialog->Timer->SetEnabled(false);
      gate.Open();
    }
    ASSERT_TRUE(DvTestWaitUntil([&] { return done && watch.Freed; }));
    EXPECT_EQ(Events.front(), "completed") << testing::PrintToString(Events);
    EXPECT_NE(std::find(Events.begin(), Events.end(), "message after close"), Events.end())
        << testing::PrintToString(Events);
    EXPECT_EQ(Probe.SawVisible, showAtOnce);
    if (showAtOnce) {
      const auto doneAt = std::find(Events.begin(), Events.end(), "done");
      EXPECT_LT(doneAt - Events.begin(), std::find(Events.begin(), Events.end(), "message after close") - Events.begin());
    }
  }
}

TEST_F(DlgJobsCancelTest, FreeingTheOwnerDuringAShownSessionEndsItWithoutTheDialog)
{
  auto* owner = new TComponent(nullptr);
  auto* dialog = TJobsCancelDialog::CreateEx(owner, "Searching", "Searching notes", {});
  TFreeWatch watch(dialog);
  TTestGate gate;  // never opened: the owner going stops the job
  MakeGateJob(*dialog->Context(), gate, true);
  bool shown = false;
  std::vector<bool> done;
  Answers.Add("Searching", mrNone, [&](TCustomForm&) { shown = true; });
  dialog->ShowModalAsyncEx([&](bool OK) { done.push_back(OK); });
  ASSERT_TRUE(DvTestWaitUntil([&] { return shown; }));
  delete owner;
  EXPECT_TRUE(watch.Freed);
  ASSERT_TRUE(DvTestWaitUntil([&] { return !done.empty(); }));
  RunFor(50);
  EXPECT_EQ(done, std::vector<bool>{false});
  // No error message: the answers fixture fails on an unexpected alert.
}
