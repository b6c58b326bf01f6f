// A queue of answers to the modal sessions of the windows (dialogs, and the
// alerts and panels built on them): installed for the fixture's life, each
// session that starts is checked against the next queued answer and answered
// on the next loop turn. A session with nothing queued, or the wrong window,
// fails the test at once, naming the window, and is cancelled: nothing
// blocks. The control library's Qt dialogs (colour, font, print, file) are
// answered the same way from a queue of their own (AddDialog).
#pragma once

#include "DvDialogs.h"
#include "LclApplication.h"
#include "LclDialogs.h"
#include "LclForms.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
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
};

class TDvSessionAnswers {
public:
  TDvSessionAnswers()
  {
    DvSetModalAnswerer([this](TCustomForm& Window) {
      const std::string name = VtClassName(typeid(Window));
      Sessions.push_back(name);
      TDvSessionAnswer answer;
      if (Answers.empty()) {
        ADD_FAILURE() << "a modal session with no answer queued: " << name << " \"" << Window.Caption() << '"';
      } else {
        answer = std::move(Answers.front());
        Answers.pop_front();
        if (!answer.Expected.empty() && answer.Expected != name && answer.Expected != Window.Caption())
          ADD_FAILURE() << "expected " << answer.Expected << ", the session is " << name << " \""
                        << Window.Caption() << '"';
      }
      LclQueueCall(&Window, [&Window, answer] {
        if (answer.Action) answer.Action(Window);
        else Window.SetModalResult(answer.Result);
      });
    });
  }
  ~TDvSessionAnswers()
  {
    DvSetModalAnswerer({});
    if (FDialogsAnswered) LclSetDialogAnswerer({});
  }
  TDvSessionAnswers(const TDvSessionAnswers&) = delete;
  TDvSessionAnswers& operator=(const TDvSessionAnswers&) = delete;

  // Queues an answer.
  void Add(std::string Expected, TModalResult Result, std::function<void(TCustomForm&)> Action = {})
  {
    Answers.push_back({std::move(Expected), Result, std::move(Action)});
  }

  // Queues the answer to a control-library dialog (Expected: the dialog
  // component's class name, or empty): Answer sets what the user would on
  // the built Qt dialog and returns true for OK. From the first call on,
  // no such dialog is shown to the user.
  void AddDialog(std::string Expected, std::function<bool(QDialog&)> Answer)
  {
    if (!FDialogsAnswered) {
      FDialogsAnswered = true;
      LclSetDialogAnswerer([this](TCommonDialog& Component, QDialog& Dialog) {
        const std::string name = VtClassName(typeid(Component));
        Sessions.push_back(name);
        if (DialogAnswers.empty()) {
          ADD_FAILURE() << "a dialog with no answer queued: " << name;
          return false;
        }
        TDialogAnswer answer = std::move(DialogAnswers.front());
        DialogAnswers.pop_front();
        if (!answer.Expected.empty() && answer.Expected != name)
          ADD_FAILURE() << "expected " << answer.Expected << ", the dialog is " << name;
        return answer.Answer(Dialog);
      });
    }
    DialogAnswers.push_back({std::move(Expected), std::move(Answer)});
  }

  std::deque<TDvSessionAnswer> Answers;
  struct TDialogAnswer {
    std::string Expected;
    std::function<bool(QDialog&)> Answer;
  };
  std::deque<TDialogAnswer> DialogAnswers;
  // The class names of the sessions and dialogs started, in order.
  std::vector<std::string> Sessions;

private:
  bool FDialogsAnswered = false;
};
