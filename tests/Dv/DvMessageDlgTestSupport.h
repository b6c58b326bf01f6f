// A queue of answers to the questions of DvMessageDlg: installed for the
// fixture's life, it records every question and answers the next queued
// button; a question with nothing queued fails the test and is cancelled.
#pragma once

#include "DvMessageDlg.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

class TDvTestAnswers {
public:
  TDvTestAnswers()
  {
    DvSetMessageDlgAnswerer([this](const TDvMessageDlgQuestion& Question) {
      Questions.push_back(Question);
      if (Answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << Question.Text;
        return dmbCancel;
      }
      const TDvMsgDlgBtn answer = Answers.front();
      Answers.pop_front();
      return answer;
    });
  }
  ~TDvTestAnswers() { DvSetMessageDlgAnswerer({}); }
  TDvTestAnswers(const TDvTestAnswers&) = delete;
  TDvTestAnswers& operator=(const TDvTestAnswers&) = delete;

  // The texts of the questions asked, in order.
  std::vector<std::string> Texts() const
  {
    std::vector<std::string> texts;
    for (const TDvMessageDlgQuestion& question : Questions) texts.push_back(question.Text);
    return texts;
  }

  std::deque<TDvMsgDlgBtn> Answers;
  std::vector<TDvMessageDlgQuestion> Questions;
};
