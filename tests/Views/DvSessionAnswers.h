// A queue of answers to the modal sessions of the windows (dialogs) and of
// Qt's dialogs that components run (alerts, file panels, matched by the
// component's class name or the dialog's title; an alert is answered by
// clicking its button of that result, another dialog accepts for mrOK and
// rejects otherwise): installed for the fixture's life, each
// session that starts is checked against the next queued answer and answered
// on the next loop turn. An answer taken by its session still counts in
// Answers.empty() until it runs, so waiting for the queue to empty waits for
// the answers themselves. A session with nothing queued, or the wrong window,
// fails the test at once, naming the window, and is cancelled: nothing
// blocks. The control library's Qt dialogs (colour, font, print, file) are
// answered the same way from a queue of their own (AddLclDialog).
#pragma once

#include "DvDialogs.h"
#include "LclApplication.h"
#include "LclDialogs.h"
#include "LclForms.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QString>
#include <QMessageBox>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

class QDialog;

struct TDvSessionAnswer {
  // The window's class name or its caption; empty matches any window.
  std::string Expected;
  TModalResult Result = mrCancel;
  // Runs instead of setting Result when given (e.g. to press a key).
  std::function<void(TCustomForm&)> Action;
  // For a Qt dialog: runs instead of the default answer.
  std::function<void(QDialog&)> DialogAction;
};

// The button of Box whose modal result is Result (the alert stores it in the
// property "dvModalResult"), or nullptr.
inline QAbstractButton* DvAlertButtonOf(QMessageBox& Box, TModalResult Result)
{
  for (QAbstractButton* b : Box.buttons())
    if (b->property("dvModalResult").toInt() == Result) return b;
  return nullptr;
}

// The queued answers. empty() also counts the answers their sessions took
// that have not run yet (they run a loop turn after the session starts), so
// that a wait for it to be true waits for what the answers do; Queued() is
// the queue alone.
class TDvSessionAnswerQueue : public std::deque<TDvSessionAnswer> {
public:
  using std::deque<TDvSessionAnswer>::deque;

  bool empty() const noexcept { return Queued() && *FTaken == 0; }
  bool Queued() const noexcept { return std::deque<TDvSessionAnswer>::empty(); }

  // Held by a taken answer until it runs, or until its call is dropped (its
  // window went first); it may outlive the queue.
  class TTaken {
  public:
    explicit TTaken(std::shared_ptr<int> Count) : FCount(std::move(Count)) { ++*FCount; }
    ~TTaken() { Release(); }
    TTaken(const TTaken&) = delete;
    TTaken& operator=(const TTaken&) = delete;
    // Called as the answer starts: a wait that the answer itself runs sees
    // only the answers still to come.
    void Release()
    {
      if (FCount) --*FCount;
      FCount.reset();
    }

  private:
    std::shared_ptr<int> FCount;
  };
  std::shared_ptr<TTaken> Take() const { return std::make_shared<TTaken>(FTaken); }

private:
  std::shared_ptr<int> FTaken = std::make_shared<int>(0);
};

class TDvSessionAnswers {
public:
  TDvSessionAnswers()
  {
    DvSetModalAnswerer([this](TCustomForm& Window) {
      const std::string name = VtClassName(typeid(Window));
      Sessions.push_back(name);
      // A busy dialog shows only when the work outlasts its delay (more often
      // on a loaded machine) and closes by itself when the work ends: it
      // takes an answer only when the next one names it or its caption.
      if (name == "TJobsCancelDialog" &&
          (Answers.Queued() || (Answers.front().Expected != name && Answers.front().Expected != Window.Caption())))
        return;
      TDvSessionAnswer answer;
      if (Answers.Queued()) {
        ADD_FAILURE() << "a modal session with no answer queued: " << name << " \"" << Window.Caption() << '"';
      } else {
        answer = std::move(Answers.front());
        Answers.pop_front();
        if (!answer.Expected.empty() && answer.Expected != name && answer.Expected != Window.Caption())
          ADD_FAILURE() << "expected " << answer.Expected << ", the session is " << name << " \""
                        << Window.Caption() << '"';
      }
      // mrNone only leaves the window open: nothing is queued that could
      // undo a button the test presses before the queue runs.
      if (!answer.Action && answer.Result == mrNone) return;
      LclQueueCall(&Window, [&Window, answer, taken = Answers.Take()] {
        taken->Release();
        if (answer.Action) answer.Action(Window);
        else Window.SetModalResult(answer.Result);
      });
    });
    DvSetDialogAnswerer([this](QDialog& Dialog, TComponent& Component) {
      const std::string name = VtClassName(typeid(Component));
      const std::string title = Dialog.windowTitle().toStdString();
      Sessions.push_back(name);
      TDvSessionAnswer answer;
      if (Answers.Queued()) {
        ADD_FAILURE() << "a dialog session with no answer queued: " << name << " \"" << title << '"';
      } else {
        answer = std::move(Answers.front());
        Answers.pop_front();
        if (!answer.Expected.empty() && answer.Expected != name && answer.Expected != title)
          ADD_FAILURE() << "expected " << answer.Expected << ", the session is " << name << " \"" << title << '"';
      }
      QTimer::singleShot(0, &Dialog, [&Dialog, answer, taken = Answers.Take()] {
        taken->Release();
        if (answer.DialogAction) {
          answer.DialogAction(Dialog);
        } else if (auto* box = qobject_cast<QMessageBox*>(&Dialog)) {
          if (QAbstractButton* b = DvAlertButtonOf(*box, answer.Result)) b->click();
          else ADD_FAILURE() << "the alert has no button for " << answer.Result;
        } else {
          Dialog.done(answer.Result == mrOK ? QDialog::Accepted : QDialog::Rejected);
        }
      });
    });
  }
  ~TDvSessionAnswers()
  {
    DvSetModalAnswerer({});
    DvSetDialogAnswerer({});
    if (FLclDialogsAnswered) LclSetDialogAnswerer({});
  }
  TDvSessionAnswers(const TDvSessionAnswers&) = delete;
  TDvSessionAnswers& operator=(const TDvSessionAnswers&) = delete;

  // Queues an answer.
  void Add(std::string Expected, TModalResult Result, std::function<void(TCustomForm&)> Action = {})
  {
    Answers.push_back({std::move(Expected), Result, std::move(Action), {}});
  }
  // Queues an answer that a Qt dialog's session runs.
  void AddDialog(std::string Expected, std::function<void(QDialog&)> Action)
  {
    Answers.push_back({std::move(Expected), mrNone, {}, std::move(Action)});
  }

  // Queues the answer to a control-library dialog (Expected: the dialog
  // component's class name, or empty): Answer sets what the user would on
  // the built Qt dialog and returns true for OK. From the first call on,
  // no such dialog is shown to the user.
  void AddLclDialog(std::string Expected, std::function<bool(QDialog&)> Answer)
  {
    if (!FLclDialogsAnswered) {
      FLclDialogsAnswered = true;
      LclSetDialogAnswerer([this](TCommonDialog& Component, QDialog& Dialog) {
        const std::string name = VtClassName(typeid(Component));
        Sessions.push_back(name);
        if (LclDialogAnswers.empty()) {
          ADD_FAILURE() << "a dialog with no answer queued: " << name;
          return false;
        }
        TDialogAnswer answer = std::move(LclDialogAnswers.front());
        LclDialogAnswers.pop_front();
        if (!answer.Expected.empty() && answer.Expected != name)
          ADD_FAILURE() << "expected " << answer.Expected << ", the dialog is " << name;
        return answer.Answer(Dialog);
      });
    }
    LclDialogAnswers.push_back({std::move(Expected), std::move(Answer)});
  }

  TDvSessionAnswerQueue Answers;
  struct TDialogAnswer {
    std::string Expected;
    std::function<bool(QDialog&)> Answer;
  };
  std::deque<TDialogAnswer> LclDialogAnswers;
  // The class names of the sessions and dialogs started, in order.
  std::vector<std::string> Sessions;

private:
  bool FLclDialogsAnswered = false;
};

// Answers a save dialog with File: chosen and confirmed (Qt's question
// before an existing file is replaced is not asked), or cancelled when empty.
inline void DvTestAnswerSave(QDialog& Dialog, const std::string& File)
{
  auto& panel = static_cast<QFileDialog&>(Dialog);
  EXPECT_EQ(panel.acceptMode(), QFileDialog::AcceptSave);
  if (File.empty()) {
    Dialog.reject();
    return;
  }
  panel.selectFile(QString::fromStdString(File));
  Dialog.done(QDialog::Accepted);
}
