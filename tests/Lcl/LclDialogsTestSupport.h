// A queue of answers to the common dialogs: installed for the object's life
// (the answerer before it comes back afterwards), it answers each dialog that
// opens with the next queued answer, as the user would in Qt's dialog; a
// dialog with nothing queued fails the test at once and is cancelled.
#pragma once

#include "LclDialogs.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFont>
#include <QFontDialog>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct TLclTestDialogAnswer {
  bool Accept = true;
  // File dialogs: the names typed or picked (a path, or a name in the folder shown).
  std::vector<std::string> Files;
  int FilterIndex = 0;  // 1-based; 0 leaves the filter the dialog shows
  std::optional<QColor> Color;
  std::optional<QFont> Font;
  // Runs first, to look at the dialog as it was built.
  std::function<void(QDialog& Dialog)> Inspect;
};

// Answers that accept with the names (file dialogs, with the 1-based filter
// index when above 0), the colour or the font; and one that cancels.
inline TLclTestDialogAnswer LclAnswerFiles(std::vector<std::string> Files, int FilterIndex = 0)
{
  TLclTestDialogAnswer answer;
  answer.Files = std::move(Files);
  answer.FilterIndex = FilterIndex;
  return answer;
}
inline TLclTestDialogAnswer LclAnswerColor(const QColor& Color)
{
  TLclTestDialogAnswer answer;
  answer.Color = Color;
  return answer;
}
inline TLclTestDialogAnswer LclAnswerFont(const QFont& Font)
{
  TLclTestDialogAnswer answer;
  answer.Font = Font;
  return answer;
}
inline TLclTestDialogAnswer LclAnswerCancel(TLclTestDialogAnswer Answer = {})
{
  Answer.Accept = false;
  return Answer;
}
inline TLclTestDialogAnswer LclAnswerInspect(TLclTestDialogAnswer Answer, std::function<void(QDialog& Dialog)> Inspect)
{
  Answer.Inspect = std::move(Inspect);
  return Answer;
}

class TLclTestDialogAnswers {
public:
  TLclTestDialogAnswers() : FPrevious(LclGetDialogAnswerer())
  {
    LclSetDialogAnswerer([this](TCommonDialog& Component, QDialog& Dialog) {
      Titles.push_back(Dialog.windowTitle().toStdString());
      if (Answers.empty()) {
        ADD_FAILURE() << "unexpected dialog: " << Component.Name() << " \"" << Titles.back() << "\"";
        return false;
      }
      const TLclTestDialogAnswer answer = Answers.front();
      Answers.pop_front();
      if (answer.Inspect) answer.Inspect(Dialog);
      Apply(answer, Dialog);
      return answer.Accept;
    });
  }
  ~TLclTestDialogAnswers() { LclSetDialogAnswerer(FPrevious); }
  TLclTestDialogAnswers(const TLclTestDialogAnswers&) = delete;
  TLclTestDialogAnswers& operator=(const TLclTestDialogAnswers&) = delete;

  std::deque<TLclTestDialogAnswer> Answers;
  std::vector<std::string> Titles;  // of the dialogs opened, in order

private:
  static void Apply(const TLclTestDialogAnswer& Answer, QDialog& Dialog)
  {
    if (auto* files = qobject_cast<QFileDialog*>(&Dialog)) {
      if (Answer.FilterIndex > 0) files->selectNameFilter(files->nameFilters().value(Answer.FilterIndex - 1));
      if (Answer.Files.size() == 1) {
        files->selectFile(QString::fromStdString(Answer.Files.front()));
      } else if (!Answer.Files.empty()) {
        // Several names as the name field takes them: each in double quotes.
        QStringList quoted;
        for (const std::string& f : Answer.Files) quoted << '"' + QString::fromStdString(f) + '"';
        files->selectFile(quoted.join(' '));
      }
    } else if (auto* colors = qobject_cast<QColorDialog*>(&Dialog)) {
      if (Answer.Color) colors->setCurrentColor(*Answer.Color);
    } else if (auto* fonts = qobject_cast<QFontDialog*>(&Dialog)) {
      if (Answer.Font) fonts->setCurrentFont(*Answer.Font);
    }
  }

  TLclDialogAnswerer FPrevious;
};
