// A queue of answers to the modal sessions of the windows (dialogs, and the
// alerts and panels built on them): installed for the fixture's life, each
// session that starts is checked against the next queued answer and answered
// on the next loop turn. A session with nothing queued, or the wrong window,
// fails the test at once, naming the window, and is cancelled: nothing
// blocks.
#pragma once

#include "DvDialogs.h"
#include "LclApplication.h"
#include "LclForms.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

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
  ~TDvSessionAnswers() { DvSetModalAnswerer({}); }
  TDvSessionAnswers(const TDvSessionAnswers&) = delete;
  TDvSessionAnswers& operator=(const TDvSessionAnswers&) = delete;

  // Queues an answer.
  void Add(std::string Expected, TModalResult Result, std::function<void(TCustomForm&)> Action = {})
  {
    Answers.push_back({std::move(Expected), Result, std::move(Action)});
  }

  std::deque<TDvSessionAnswer> Answers;
  // The class names of the sessions started, in order.
  std::vector<std::string> Sessions;
};
