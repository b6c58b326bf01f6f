// The busy dialog: it owns one job context in which its creator makes a
// batch of jobs, shows a caption, a one-line description, a busy progress
// bar and Cancel, and closes by itself once the jobs have ended.
//
// ShowDelayed runs the jobs and shows the dialog only when they are still
// running after 500 ms (Timer), so short work never flashes a window;
// ShowModalAsyncEx runs them and shows the dialog at once. Either way the
// dialog frees itself: after its session when it was shown, on the next
// loop pass when it never was.
//
// When the jobs have ended (main thread) the timer stops, the completion
// event runs with the dialog, the context goes (freed on a later loop pass:
// it is still inside its own notice), and the dialog closes with mrOK. A
// context that ended in error then shows "Action could not be completed."
// for the dialog's owner, after the dialog has gone; the details stay in the
// context's log. A cancelled context ends without a message.
//
// Cancel (or closing the window) while the jobs run cancels them and keeps
// the dialog until they have stopped.
#pragma once

#include "DvDialogs.h"
#include "VtStrProcs.h"

#include <memory>
#include <string>

class TJobContext;
class TTimer;
class TUiBtnPanel;
class TUiCancelBtn;
class TUiLabel;
class TUiProgressBar;

inline constexpr TVtResourceString SJobsCancelError{"dlgjobscancel.sjobscancelerror",
                                                    "Action could not be completed."};

class TJobsCancelDialog : public TDvDialog {
public:
  // The designed form; its context is made when the form is created (not
  // for a dummy instance).
  explicit TJobsCancelDialog(TComponent* AOwner);
  ~TJobsCancelDialog() override;

  // A dialog owned by AOwner with its caption, description and completion
  // event (may be empty). The caller then makes its jobs in Context().
  static TJobsCancelDialog* CreateEx(TComponent* AOwner, const std::string& ACaption,
                                     const std::string& ADescription, TNotifyEvent AOnCompleted = {});

  // The context the jobs are made in; nullptr once they have ended.
  TJobContext* Context() const { return FContext.get(); }

  // Runs the jobs and starts the timer: the dialog shows when it fires
  // before the jobs have ended.
  void ShowDelayed();
  // Runs the jobs and shows the dialog asynchronously at once; ADone runs
  // when it closes. The dialog is released after its session.
  void ShowModalAsyncEx(TVtModalDoneProc ADone);

  // The owner is going: the jobs stop (cancelled and waited for) without
  // their completion event or message, so that nothing of them reaches the
  // owner afterwards.
  void Abandon();

  // While the jobs run: cancels them and refuses to close.
  bool CloseQuery() override;

  // The timer's handler: stops the timer and shows the dialog
  // asynchronously, released after its session.
  void TimerTimer(void* Sender);
  // The context's completion event.
  void ContextCompleted(void* Sender);

  TUiLabel* DescLbl = nullptr;
  TUiProgressBar* ProgressBar = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;
  // 500 ms, off until ShowDelayed.
  TTimer* Timer = nullptr;

protected:
  void DoCreate() override;

private:
  // Shows the dialog asynchronously, released after its session; then
  // ADone, then the error message when the jobs failed.
  void StartSession(TVtModalDoneProc ADone);

  std::unique_ptr<TJobContext> FContext;
  // Set when failed jobs end a shown session; shared with the session's end.
  std::shared_ptr<TComponent*> FErrorOwner = std::make_shared<TComponent*>(nullptr);
  TNotifyEvent FOnCompleted;
  bool FShown = false;  // a session was started
};

// Every busy dialog Owner owns abandons its jobs: the first step of the
// destructor of an owner whose jobs read it (its components, the dialogs
// among them, go only after the owner's own parts).
void JobsCancelDialogsAbandon(TComponent& Owner);
