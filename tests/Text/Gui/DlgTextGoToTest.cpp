// The go-to dialog, answered through the dialog-session queue: the side
// choice per view, the reported values after OK and after Cancel, and
// values below 1 corrected.
#include "DlgTextGoTo.h"
#include "DvGuiTestSupport.h"
#include "DvSessionAnswers.h"
#include "LclTestSupport.h"
#include "UiButtons.h"
#include "UiEdits.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <functional>
#include <optional>
#include <string>

namespace {

// Gathers the four arguments of the dialog's completion callback, so that one EXPECT_EQ can check
// a whole answer.
struct TGoToAnswer {
  bool OK = false;
  TFileSide Side = fsLeft;
  int Line = 0;
  int Column = 0;
  // Compares member by member; the tests also use it through std::optional, where an empty
  // optional differs from any answer.
  bool operator==(const TGoToAnswer&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages,
// which would otherwise show raw bytes.
void PrintTo(const TGoToAnswer& A, std::ostream* Os)
{
  *Os << "{OK " << A.OK << ", side " << int{A.Side} << ", line " << A.Line << ", column " << A.Column << "}";
}

// Replaces the box's text by typing Text, as the keyboard does.
void Type(TUiNumEdit* Edit, const std::string& Text)
{
  auto* line = static_cast<QLineEdit*>(Edit->Handle());
  line->setFocus();
  // With the whole text selected, one Backspace empties the box. This also makes an empty Text
  // meaningful: the box is cleared and nothing is typed after it.
  line->selectAll();
  QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QApplication::sendEvent(line, &erase);
  for (const char ch : Text) {
    const QString text(QChar::fromLatin1(ch));
    // The key code is 0 and the character travels as the event's text, which is what QLineEdit
    // inserts. Unlike setText, this lets the box refuse a character.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(line, &press);
  }
}

void Click(TUiRadioButton* Radio) { static_cast<QAbstractButton*>(Radio->Handle())->click(); }

// Shows the dialog, runs Action on it in its session, and answers what the
// completion procedure got.
std::optional<TGoToAnswer> RunGoTo(TFileSides Sides, TFileSide Side, int Line, int Column,
                                   const std::function<void(TTextGoToDialog&)>& Action)
{
  TDvSessionAnswers answers;
  // Action has to press OK or Cancel itself, since nothing else here ends the dialog.
  answers.Add("TTextGoToDialog", mrNone, [&](TCustomForm& W) { Action(dynamic_cast<TTextGoToDialog&>(W)); });
  std::optional<TGoToAnswer> answer;
  TTextGoToDialog::ShowModalAsyncEx(nullptr, Sides, Side, Line, Column, [&](bool OK, TFileSide S, int L, int C) {
    answer = TGoToAnswer{OK, S, L, C};
  });
  // The call above returns before the dialog is answered, and its callback writes to a local
  // variable, so the wait must come before the return.
  EXPECT_TRUE(DvTestRunUntil([&] { return answer.has_value(); }));
  return answer;
}

}  // namespace

TEST(DlgTextGoTo, SidesOfferedPerView)
{
  struct TCase {
    const char* Name;
    TFileSides Sides;
    TFileSide Side;
    bool Choice, Center, Output;
    // Ignored when Choice is false: the edit view row names fsLeft here and still reports fsRight.
    TFileSide Pick;  // clicked before OK, when there is a choice
    TFileSide Reported;
  };
  const TCase cases[] = {
      {"edit view", {fsRight}, fsRight, false, false, false, fsLeft, fsRight},
      {"two-way compare", {fsLeft, fsRight}, fsRight, true, false, false, fsLeft, fsLeft},
      {"three-way merge with output", {fsLeft, fsRight, fsCenter, fsOutput}, fsOutput, true, true, true, fsCenter,
       fsCenter},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    int fullHeight = 0;
    {
      // A dialog that is built but not shown gives the designed height, the yardstick for the
      // checks below.
      TTextGoToDialog designed(nullptr);
      fullHeight = designed.ClientHeight();
    }
    const auto answer = RunGoTo(c.Sides, c.Side, 12, 3, [&](TTextGoToDialog& D) {
      EXPECT_EQ(D.Caption(), "Go To");
      EXPECT_EQ(D.SideLbl != nullptr, c.Choice);
      EXPECT_EQ(D.LeftSideEdit != nullptr, c.Choice);
      EXPECT_EQ(D.RightSideEdit != nullptr, c.Choice);
      EXPECT_EQ(D.CenterSideEdit != nullptr, c.Center);
      EXPECT_EQ(D.OutputSideEdit != nullptr, c.Output);
      if (c.Choice) {
        EXPECT_EQ(D.ClientHeight(), fullHeight);
        EXPECT_EQ(D.ChosenSide(), c.Side);  // the current side comes checked
        if (c.Center) {
          EXPECT_TRUE(D.OutputSideEdit->Checked());
          EXPECT_FALSE(D.LeftSideEdit->Checked());
        }
        // A pick other than left or center falls through to the right button.
        Click(c.Pick == fsLeft ? D.LeftSideEdit : c.Pick == fsCenter ? D.CenterSideEdit : D.RightSideEdit);
      } else {
        // Without a choice the side controls are gone, and the form must have shrunk by more than
        // 40 pixels.
        EXPECT_LT(D.ClientHeight(), fullHeight - 40);
      }
      if (c.Output || !c.Choice) LclTestShot(*D.Widget(), c.Choice ? "goto-dialog-four-sides" : "goto-dialog-one-side");
      D.OkBtn->Click();
    });
    EXPECT_EQ(answer, (TGoToAnswer{true, c.Reported, 12, 3}));
  }
}

TEST(DlgTextGoTo, CancelReportsFalseWithTheTypedValuesAndTheCurrentSide)
{
  const auto answer = RunGoTo({fsLeft, fsRight}, fsRight, 5, 1, [](TTextGoToDialog& D) {
    Type(D.ItemEdit, "250");
    Type(D.ColEdit, "17");
    Click(D.LeftSideEdit);
    D.CancelBtn->Click();
  });
  // The typed 250 and 17 come back even after Cancel, but the click on the left side is dropped in
  // favour of the side passed in.
  EXPECT_EQ(answer, (TGoToAnswer{false, fsRight, 250, 17}));
}

TEST(DlgTextGoTo, LineAndColumnNeverGoBelowOne)
{
  struct TCase {
    int Line, Column;          // given to the dialog
    const char *TypedLine, *TypedColumn;  // typed, when not null
    int ReportedLine, ReportedColumn;
  };
  // The first row is corrected without typing, 0 and -4 both becoming 1. In the second, the typed
  // "0" and "00" replace 8 and 9 and are raised to 1.
  const TCase cases[] = {
      {0, -4, nullptr, nullptr, 1, 1},
      {8, 9, "0", "00", 1, 1},
      // A letter is refused; an emptied box keeps its last value.
      {8, 9, "x", "", 8, 9},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Line) + "," + std::to_string(c.Column));
    const auto answer = RunGoTo({fsLeft}, fsLeft, c.Line, c.Column, [&](TTextGoToDialog& D) {
      // A null pointer leaves the box untouched, whereas "" empties it.
      if (c.TypedLine) Type(D.ItemEdit, c.TypedLine);
      if (c.TypedColumn) Type(D.ColEdit, c.TypedColumn);
      D.OkBtn->Click();
    });
    EXPECT_EQ(answer, (TGoToAnswer{true, fsLeft, c.ReportedLine, c.ReportedColumn}));
  }
}
