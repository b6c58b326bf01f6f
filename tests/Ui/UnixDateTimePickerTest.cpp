// The date-time picker: which part of a value each setter replaces, that code
// never runs OnChange nor touches the edit for an unchanged value, that a
// value survives the edit unchanged and a new kind, and that the user's keys
// (the arrows included) stay with the edit.
#include "UnixControls.h"

#include "LclForms.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "VtDateTime.h"

#include <gtest/gtest.h>

#include <QDateTimeEdit>
#include <QSignalBlocker>
#include <QTest>

#include <memory>
#include <string>

namespace {

// A date is a whole number of days and a time a fraction of one, so adding them gives a full
// value. SetCases is built from these constants and must stay below them.
const TDateTime Day1 = EncodeDate(2024, 3, 5);
const TDateTime Day2 = EncodeDate(2025, 11, 20);
const TDateTime Morning = EncodeTime(9, 30, 15, 250);
const TDateTime Evening = EncodeTime(18, 5, 0, 0);

struct TCounter {
  int Changes = 0;
  int FormKeys = 0;
  void Change(void* /*Sender*/) { ++Changes; }
  void FormKeyDown(void* /*Sender*/, std::uint16_t& /*Key*/, TShiftState /*Shift*/) { ++FormKeys; }
};

enum class TSet { Date, Time };

// Value is what the setter receives, often with a part it should ignore; Expected is the picker's
// whole value afterwards.
struct TSetCase {
  const char* Name;
  TSet Setter;
  TDateTime Value;
  TDateTime Expected;
};

// Starting from Day1 + Morning.
const TSetCase SetCases[] = {
    {"date with no whole day", TSet::Date, Evening, Day1 + Morning},
    {"date keeps the time of day", TSet::Date, Day2 + Evening, Day2 + Morning},
    {"time keeps the date", TSet::Time, Day2 + Evening, Day1 + Evening},
    {"time 0 is midnight", TSet::Time, 0, Day1},
    {"a date before 1899-12-30", TSet::Date, EncodeDate(1850, 1, 1), EncodeDate(1850, 1, 1) - Morning},
};

TEST(UnixDateTimePicker, EachSetterReplacesItsPart)
{
  // Evening alone has 0 whole days, so as a date it changes nothing. For 1850 the day number is
  // negative and the time of day counts away from zero, so keeping the morning means subtracting
  // it.
  for (const TSetCase& c : SetCases) {
    SCOPED_TRACE(c.Name);
    TDateTimePicker picker(nullptr);
    picker.SetDate(Day1);
    picker.SetTime(Morning);
    ASSERT_EQ(picker.DateTime(), Day1 + Morning);
    if (c.Setter == TSet::Date)
      picker.SetDate(c.Value);
    else
      picker.SetTime(c.Value);
    EXPECT_EQ(picker.DateTime(), c.Expected);
  }
}

TEST(UnixDateTimePicker, ConversionKeepsTheMillisecond)
{
  // Compared exactly, without a tolerance, at the awkward places: years 1 and 9999, the last
  // millisecond of a day, and a negative value with a time.
  for (const TDateTime value : {Day1 + Morning, Day2, EncodeDate(1, 1, 1) + Evening, EncodeDate(1850, 6, 1) - Morning,
                                EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 999)}) {
    SCOPED_TRACE(value);
    const QDateTime q = UiDateTimeToQDateTime(value);
    EXPECT_EQ(UiQDateTimeToDateTime(q), value);
  }
  // The round trip would also pass if both directions were off by the same amount, so one value is
  // pinned to its calendar fields in UTC.
  EXPECT_EQ(UiDateTimeToQDateTime(Day1 + Morning), QDateTime(QDate(2024, 3, 5), QTime(9, 30, 15, 250), Qt::UTC));
}

class UnixDateTimePickerOnForm : public testing::Test {
protected:
  void SetUp() override
  {
    LclInstallInput();
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(40, 40, 320, 120);
    Form->OnKeyDown = VtMethod<&TCounter::FormKeyDown>(&Count);
    Picker = LclTestAdd<TDateTimePicker>(*Form, 10, 10, 160, 26);
    Picker->SetDate(Day1);
    Picker->SetTime(Morning);
    // Bound after the starting values are set, so Count begins at zero for the tests.
    Picker->OnChange = VtMethod<&TCounter::Change>(&Count);
    LclTestShowActive(*Form);
  }
  // Looked up at each use, because a new kind gives the picker a new edit and a kept reference
  // would go stale.
  QDateTimeEdit& Edit() { return *dynamic_cast<QDateTimeEdit*>(Picker->Handle()); }
  TDateTime Shown() { return UiQDateTimeToDateTime(Edit().dateTime()); }
  // Sent to the form's window rather than to the edit, so the key takes the normal route by focus
  // and the form's key preview can have its say.
  void Key(Qt::Key Key) { QTest::keyClick(Form->Handle()->windowHandle(), Key); }

  // Declared before Form and so destroyed after it: the handlers bound to it stay valid for as
  // long as the form and picker exist.
  TCounter Count;
  std::unique_ptr<TForm> Form;
  TDateTimePicker* Picker = nullptr;
};

TEST_F(UnixDateTimePickerOnForm, CodeNeverRunsOnChange)
{
  EXPECT_EQ(Shown(), Day1 + Morning);
  Picker->SetDate(Day2);
  EXPECT_EQ(Shown(), Day2 + Morning);
  Picker->SetTime(Evening);
  EXPECT_EQ(Shown(), Day2 + Evening);
  Picker->SetKind(dtkTime);
  EXPECT_EQ(Picker->DateTime(), Day2 + Evening);
  EXPECT_EQ(Shown(), Day2 + Evening);  // the new edit shows the value again
  EXPECT_FALSE(Edit().displayFormat().contains(QLatin1Char('y')));
  EXPECT_TRUE(Edit().displayFormat().contains(QLatin1Char('s')));
  Picker->SetKind(dtkDate);
  EXPECT_TRUE(Edit().displayFormat().contains(QStringLiteral("yyyy")));
  EXPECT_FALSE(Picker->Busy());
  EXPECT_EQ(Count.Changes, 0);
}

TEST_F(UnixDateTimePickerOnForm, TheSameDateTwiceLeavesTheEditAlone)
{
  Picker->SetDate(Day2);
  {
    // With signals blocked the picker does not hear of the move: it holds Day2 + Morning while the
    // edit shows Day1.
    const QSignalBlocker block(&Edit());
    Edit().setDateTime(UiDateTimeToQDateTime(Day1));  // the edit moved on its own
  }
  // The date part is Day2 again and, below, the time part is Morning again, so neither call may
  // write. A write would bring the edit back to Day2, and Shown would tell.
  Picker->SetDate(Day2 + Evening);
  Picker->SetTime(Day1 + Morning);
  EXPECT_EQ(Shown(), Day1);
  EXPECT_EQ(Count.Changes, 0);
}

TEST_F(UnixDateTimePickerOnForm, AValueReadBackIsUnchanged)
{
  // One millisecond past midnight: a loss of precision on the way through the edit would show as a
  // different value.
  const TDateTime value = EncodeDate(2023, 7, 1) + EncodeTime(0, 0, 0, 1);
  Picker->SetDate(value);
  Picker->SetTime(value);
  Picker->DateTimeChanged();  // as the edit reports a change
  EXPECT_EQ(Picker->DateTime(), value);
  // The two setters add nothing; the one change comes from DateTimeChanged, which runs OnChange
  // even though the value read back is the same.
  EXPECT_EQ(Count.Changes, 1);
}

TEST_F(UnixDateTimePickerOnForm, KeysStayWithTheEdit)
{
  // With preview on, the form would normally see keys before the edit, so FormKeys staying at 0
  // below shows that the arrows are kept from it.
  Form->SetKeyPreview(true);
  Picker->SetFocus();
  ASSERT_TRUE(Edit().hasFocus());
  Edit().setCurrentSectionIndex(0);
  // The text is compared with itself, so the test need not know whether day, month or year comes
  // first.
  const QString section = Edit().sectionText(Edit().currentSection());
  Key(Qt::Key_Up);  // the first section one step up
  EXPECT_EQ(Count.Changes, 1);
  EXPECT_NE(Edit().sectionText(Edit().currentSection()), section);
  EXPECT_EQ(Picker->DateTime(), Shown());
  Key(Qt::Key_Down);
  EXPECT_EQ(Count.Changes, 2);
  // One step up and one down lead back to the start. From 5 March no step of day, month or year is
  // cut short by a month's length.
  EXPECT_EQ(Picker->DateTime(), Day1 + Morning);
  Key(Qt::Key_Right);  // the cursor moves in the edit
  Key(Qt::Key_Left);
  EXPECT_TRUE(Edit().hasFocus());
  EXPECT_EQ(Count.FormKeys, 0);
  Key(Qt::Key_F5);  // other keys do reach the previewing form
  EXPECT_EQ(Count.FormKeys, 1);
  EXPECT_EQ(Count.Changes, 2);
}

TEST_F(UnixDateTimePickerOnForm, Shots)
{
  auto* time = LclTestAdd<TDateTimePicker>(*Form, 10, 50, 160, 26);
  time->SetKind(dtkTime);
  time->SetTime(Evening);
  // Makes sure that the second picker has its widget before the picture is taken.
  time->HandleNeeded();
  LclTestShot(*Form->Handle(), "date-time-picker");
}

}  // namespace
