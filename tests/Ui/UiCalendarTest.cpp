// The month page: where day 1 lies, month and year steps clamped to the
// month's length, one event per effective change, two-cell repaints within a
// month, clicks on blank cells ignored, the keys of the table.
#include "UiCalendar.h"

#include "LclClasses.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "VtDateTime.h"
#include "VtFormat.h"
#include "VtTime.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The regions the widget painted.
class TUiPaintRecorder : public QObject {
public:
  // The recorder is no child of the widget. Qt drops the filter by itself when the recorder is
  // destroyed at the end of the test.
  explicit TUiPaintRecorder(QWidget* Widget) { Widget->installEventFilter(this); }
  std::vector<QRegion> Regions;

protected:
  // Returning false passes the event on, so the widget still paints as usual while being watched.
  bool eventFilter(QObject* /*Watched*/, QEvent* Event) override
  {
    if (Event->type() == QEvent::Paint) Regions.push_back(static_cast<QPaintEvent*>(Event)->region());
    return false;
  }
};

QPoint Centre(const TRect& R) { return {(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2}; }

}  // namespace

// Each test gets a new calendar with its change event counted in Fired. Setting a start date may
// count as a change too, so tests that check the counter reset it after that.
class UiCalendarTest : public TLclWindowTest {
protected:
  UiCalendarTest() : TLclWindowTest(260, 220) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    Calendar = Make<TUiCalendar>(10, 10, 210, 180);
    Calendar->OnChange = VtMethod<&UiCalendarTest::Count>(this);
  }

public:
  void Count(void* /*Sender*/) { ++Fired; }
  int Fired = 0;
  TUiCalendar* Calendar = nullptr;
};

TEST_F(UiCalendarTest, DayOneLiesInTheColumnOfItsWeekday)
{
  struct TCase {
    int Year, Month;
    // Cells count from 0, seven to a row, with Sunday first. The last is the first plus the days
    // less one: June 2024 starts in cell 6 and has 30 days, so it ends in 35.
    int First, Last;
  };
  const std::vector<TCase> cases = {
      {2024, 9, 0, 29},   // starts on a Sunday
      {2024, 6, 6, 35},   // starts on a Saturday
      {2024, 2, 4, 32},   // Thursday, a leap February
      {2026, 2, 0, 27},   // Sunday, 28 days: four full rows
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Year) + "-" + std::to_string(c.Month));
    Calendar->SetValue(EncodeDate(c.Year, c.Month, 1));
    EXPECT_EQ(Calendar->FirstIndex(), c.First);
    EXPECT_EQ(Calendar->LastIndex(), c.Last);
    // The date set is day 1, so the current cell has to be the first one.
    EXPECT_EQ(Calendar->CurrentIndex(), c.First);
  }
}

TEST_F(UiCalendarTest, KeysMoveByTheTable)
{
  struct TCase {
    const char* Name;
    TDateTime From;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    TDateTime To;
  };
  // Page keys step a month, Home and End a year, the arrows a day or a week. Steps may cross a
  // month or year end, and a modifier outside the table has to leave the date alone.
  const std::vector<TCase> cases = {
      {"page down clamps to February", EncodeDate(2023, 1, 31), Qt::Key_PageDown, Qt::NoModifier,
       EncodeDate(2023, 2, 28)},
      {"page down, leap year", EncodeDate(2024, 1, 31), Qt::Key_PageDown, Qt::NoModifier, EncodeDate(2024, 2, 29)},
      {"page up over the year", EncodeDate(2024, 1, 15), Qt::Key_PageUp, Qt::NoModifier, EncodeDate(2023, 12, 15)},
      {"home from a leap day", EncodeDate(2024, 2, 29), Qt::Key_Home, Qt::NoModifier, EncodeDate(2023, 2, 28)},
      {"end", EncodeDate(2024, 3, 1), Qt::Key_End, Qt::NoModifier, EncodeDate(2025, 3, 1)},
      {"left over the month", EncodeDate(2024, 3, 1), Qt::Key_Left, Qt::NoModifier, EncodeDate(2024, 2, 29)},
      {"right", EncodeDate(2024, 3, 1), Qt::Key_Right, Qt::NoModifier, EncodeDate(2024, 3, 2)},
      {"up a week", EncodeDate(2024, 3, 10), Qt::Key_Up, Qt::NoModifier, EncodeDate(2024, 3, 3)},
      {"down a week", EncodeDate(2024, 12, 30), Qt::Key_Down, Qt::NoModifier, EncodeDate(2025, 1, 6)},
      {"ctrl+t today", EncodeDate(2001, 5, 5), Qt::Key_T, Qt::ControlModifier,
       std::floor(VtTimeToDateTime(VtDate()))},
      {"shifted page down does nothing", EncodeDate(2024, 1, 31), Qt::Key_PageDown, Qt::ShiftModifier,
       EncodeDate(2024, 1, 31)},
  };
  // The keys are meant for the calendar, so it takes the focus before the first case.
  Calendar->SetFocus();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Calendar->SetValue(c.From);
    // Set to 0 after SetValue, which may fire by itself when it moves to the start date.
    Fired = 0;
    Key(c.Key, c.Modifiers);
    EXPECT_EQ(Calendar->Value(), c.To);
    EXPECT_EQ(Fired, c.To == c.From ? 0 : 1);
  }
}

TEST_F(UiCalendarTest, SameDateFiresNothingAnotherDayRepaintsTwoCells)
{
  // The fraction 0.75 stands for 18:00 and has to be dropped.
  Calendar->SetValue(EncodeDate(2024, 9, 3) + 0.75);
  EXPECT_EQ(Calendar->Value(), EncodeDate(2024, 9, 3));  // whole days
  // Lets paints that are still pending finish before the recorder is attached, so they are not
  // taken for the effect of the next change.
  QApplication::processEvents();
  TUiPaintRecorder recorder(Calendar->Handle());
  Fired = 0;

  Calendar->SetValue(EncodeDate(2024, 9, 3));
  EXPECT_EQ(Fired, 0);
  // Setting the day already shown must not cause a paint either.
  EXPECT_TRUE(recorder.Regions.empty());

  Calendar->SetValue(EncodeDate(2024, 9, 20));
  EXPECT_EQ(Fired, 1);
  // No events are processed in between, so the paint has to happen inside SetValue.
  ASSERT_EQ(recorder.Regions.size(), 1u);  // painted at once
  const QRegion painted = recorder.Regions[0];
  // September 2024 starts in cell 0, so day 3 lies in cell 2 and day 20 in cell 19: the old and
  // the new choice.
  EXPECT_TRUE(painted.contains(Centre(Calendar->GetItemRect(2))));
  EXPECT_TRUE(painted.contains(Centre(Calendar->GetItemRect(19))));
  // Cell 10 lies inside the rectangle that spans cells 2 and 19, so this fails if the two are
  // joined into one area.
  EXPECT_FALSE(painted.contains(Centre(Calendar->GetItemRect(10))));
  EXPECT_FALSE(painted.contains(Centre(Calendar->GetItemRect(30))));

  recorder.Regions.clear();
  Calendar->SetValue(EncodeDate(2024, 10, 20));  // another month: all of it
  ASSERT_EQ(recorder.Regions.size(), 1u);
  EXPECT_TRUE(recorder.Regions[0].contains(QRect(0, 0, Calendar->Width(), Calendar->Height())));
}

TEST_F(UiCalendarTest, ClicksChooseDaysOfTheMonthOnly)
{
  Calendar->SetValue(EncodeDate(2024, 6, 15));  // day 1 in cell 6
  struct TCase {
    const char* Name;
    int Cell;
    TDateTime Expected;
  };
  const std::vector<TCase> cases = {
      {"blank cell before day 1", 2, EncodeDate(2024, 6, 15)},
      {"day 1", 6, EncodeDate(2024, 6, 1)},
      {"last day", 35, EncodeDate(2024, 6, 30)},
      {"blank cell after the month", 36, EncodeDate(2024, 6, 30)},
  };
  // The cases build on each other: the click after the month expects 30 June because the case
  // before it chose that day.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QTest::mouseClick(Calendar->Handle(), Qt::LeftButton, {}, Centre(Calendar->GetItemRect(c.Cell)));
    EXPECT_EQ(Calendar->Value(), c.Expected);
  }
  // Only the left button chooses.
  QTest::mouseClick(Calendar->Handle(), Qt::RightButton, {}, Centre(Calendar->GetItemRect(10)));
  // Cell 10 is 5 June, a valid day, so only the button used can be why the date stays.
  EXPECT_EQ(Calendar->Value(), EncodeDate(2024, 6, 30));
}

TEST_F(UiCalendarTest, MonthStringsAreTheLongNames)
{
  TStringList list;
  // An old entry shows that the list is replaced and not added to: the count has to be 12, not 13.
  list.Add("stale");
  UiMonthStrings(list);
  ASSERT_EQ(list.Count(), 12);
  EXPECT_EQ(list.Strings(0), DefaultFormatSettings().LongMonthNames[0]);
  EXPECT_EQ(list.Strings(11), DefaultFormatSettings().LongMonthNames[11]);
}

TEST_F(UiCalendarTest, Screenshot)
{
  Calendar->SetValue(EncodeDate(2024, 2, 29));
  Calendar->SetFocus();
  // Lets the new date and the focus be painted before the picture is taken.
  QApplication::processEvents();
  LclTestShot(*Window->Handle(), "calendar");
}
