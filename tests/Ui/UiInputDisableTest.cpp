/*
 * Switches the input of one control off with UiCocoaInputDisable and checks which clicks, keys and
 * raw events still arrive there and beside it. The fixture names its controls and writes their
 * mouse and key handlers into one text log, so a single string shows who got what and in which
 * order. The blocks are kept in a list behind UiCocoaInputDisableEventFilter that outlives a test,
 * so the teardown empties it.
 */
#include "UnixControls.h"

#include "LclControls.h"
#include "LclStdCtrls.h"
#include "LclWindowTest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QTest>

#include <initializer_list>
#include <memory>
#include <string>

namespace {

// What reached the controls.
struct TInputLog {
  std::string Text;
  void MouseDown(void* Sender, TMouseButton, TShiftState, int, int)
  {
    Text += static_cast<TControl*>(Sender)->Name() + " down;";
  }
  void KeyDown(void* Sender, std::uint16_t& Key, TShiftState)
  {
    // The key is logged as its number: the C key reads "key 67", Shift "key 16".
    Text += static_cast<TControl*>(Sender)->Name() + " key " + std::to_string(Key) + ";";
  }
};

// Window holds Busy (a drawn control with the child Inner and the edit
// InnerEdit) and beside it Other and the edit OtherEdit.
class TInputDisableTest : public TLclWindowTest {
protected:
  TInputDisableTest() : TLclWindowTest(300, 200) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    // A fatal failure in the inherited SetUp leaves only that function, so it is asked for here
    // before the window is used.
    if (HasFatalFailure()) return;
    Busy = Make<TCustomControl>(10, 10, 140, 120);
    Inner = LclTestAdd<TCustomControl>(*Busy, 10, 10, 60, 40);
    InnerEdit = LclTestAdd<TEdit>(*Busy, 10, 70, 100, 24);
    Other = Make<TCustomControl>(160, 10, 100, 60);
    OtherEdit = Make<TEdit>(160, 100, 100, 24);
    int order = 0;
    // OtherEdit gets 0 and Busy 1, which puts Busy right behind OtherEdit. The Tab tests depend on
    // this order.
    for (TWinControl* c : {static_cast<TWinControl*>(OtherEdit), static_cast<TWinControl*>(Busy)}) c->SetTabOrder(order++);
    InnerEdit->SetTabStop(true);
    OtherEdit->SetTabStop(true);
    // These names stand in the order of the loop below. Its index is not checked against the
    // array, so a new control needs an entry in both.
    const char* names[] = {"busy", "inner", "inneredit", "other", "otheredit"};
    int i = 0;
    for (TWinControl* c : {static_cast<TWinControl*>(Busy), static_cast<TWinControl*>(Inner),
                           static_cast<TWinControl*>(InnerEdit), static_cast<TWinControl*>(Other),
                           static_cast<TWinControl*>(OtherEdit)}) {
      c->SetName(names[i++]);
      c->OnMouseDown = VtMethod<&TInputLog::MouseDown>(&Log);
      c->OnKeyDown = VtMethod<&TInputLog::KeyDown>(&Log);
    }
    Window->HandleNeeded();
  }
  // Each pass takes one entry of Busy off the list. The loop ends because only entries of Busy can
  // be left: a test that blocks another control has to unblock or free it itself.
  void TearDown() override
  {
    while (UiCocoaInputDisableEventFilter().Count() > 0) UiCocoaInputDisable(Busy, false);
  }
  // A click through the window, which finds the widget under the point.
  void Click(TWinControl* Control)
  {
    QWidget* window = Window->Handle();
    // Inner starts at 10,10 in Busy, so the point 5,5 of Busy misses it and hits Busy itself.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, Control->Handle()->mapTo(window, QPoint(5, 5)));
  }

  TInputLog Log;
  TCustomControl* Busy = nullptr;
  TCustomControl* Inner = nullptr;
  TEdit* InnerEdit = nullptr;
  TCustomControl* Other = nullptr;
  TEdit* OtherEdit = nullptr;
};

TEST_F(TInputDisableTest, ClicksInsideAreSwallowedBesideDelivered)
{
  UiCocoaInputDisable(Busy, true);
  EXPECT_TRUE(UiCocoaInputDisableEventFilter().Installed());
  // Inner was never named in the call; its click is swallowed because its parent is blocked.
  for (TWinControl* c : {static_cast<TWinControl*>(Busy), static_cast<TWinControl*>(Inner), static_cast<TWinControl*>(Other)})
    Click(c);
  EXPECT_EQ(Log.Text, "other down;");
  UiCocoaInputDisable(Busy, false);
  EXPECT_FALSE(UiCocoaInputDisableEventFilter().Installed());
  // The log is not cleared in between, so the earlier entry stays in front of the new one.
  Click(Inner);
  EXPECT_EQ(Log.Text, "other down;inner down;");
}

// Counts the events of one type that reach a widget.
class TDeliveredEvents : public QObject {
public:
  // The counter is a filter on the widget itself, so an event stopped on its way there is not
  // counted. Qt drops the filter when this object dies, which lets a counter live for one loop
  // pass.
  TDeliveredEvents(QWidget* Widget, QEvent::Type Type) : FType(Type) { Widget->installEventFilter(this); }
  int Count = 0;

protected:
  bool eventFilter(QObject*, QEvent* Event) override
  {
    if (Event->type() == FType) ++Count;
    // False lets the event go on to the widget: counting must not change the delivery.
    return false;
  }

private:
  QEvent::Type FType;
};

TEST_F(TInputDisableTest, MouseWheelAndMenuEventsInsideAreSwallowed)
{
  const QPointF at(5, 5);
  QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, {});
  QMouseEvent twice(QEvent::MouseButtonDblClick, at, at, Qt::LeftButton, Qt::LeftButton, {});
  QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, {}, {});
  QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, {}, {});
  // An angle delta of 120 is one notch of a usual wheel: 15 degrees in eighths of a degree.
  QWheelEvent wheel(at, at, {}, QPoint(0, 120), {}, {}, Qt::NoScrollPhase, false);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
  QEvent hover(QEvent::HoverMove);
  UiCocoaInputDisable(Busy, true);
  // Each event goes to both widgets. The count of 1 at Other shows that the event can arrive,
  // without which the 0 at Inner would prove nothing.
  for (QEvent* e : std::initializer_list<QEvent*>{&press, &twice, &release, &move, &wheel, &menu, &hover}) {
    SCOPED_TRACE(testing::Message() << "event type " << e->type());
    TDeliveredEvents inner(Inner->Handle(), e->type());
    TDeliveredEvents other(Other->Handle(), e->type());
    QApplication::sendEvent(Inner->Handle(), e);
    QApplication::sendEvent(Other->Handle(), e);
    EXPECT_EQ(inner.Count, 0);
    EXPECT_EQ(other.Count, 1);
  }
}

TEST_F(TInputDisableTest, SwallowedClickActivatesItsWindow)
{
  // A second top-level control takes the activation first, so that the swallowed click has to win
  // it back.
  TCustomControl front(nullptr);
  front.SetBounds(400, 40, 100, 100);
  LclTestShowActive(front);
  if (HasFatalFailure()) return;
  ASSERT_EQ(QApplication::activeWindow(), front.Handle());
  UiCocoaInputDisable(Busy, true);
  Click(Inner);
  // Activation comes from the window system with a delay, so the test waits for it instead of
  // asking once.
  EXPECT_TRUE(QTest::qWaitForWindowActive(Window->Handle()));
  EXPECT_EQ(Log.Text, "");
}

TEST_F(TInputDisableTest, KeysWithFocusInsideAreSwallowed)
{
  InnerEdit->SetFocus();
  ASSERT_TRUE(InnerEdit->Focused());
  UiCocoaInputDisable(Busy, true);
  QTest::keyClicks(InnerEdit->Handle(), "ab");
  // Shift types no text, so only the log could show that it came through.
  Key(Qt::Key_Shift);
  EXPECT_EQ(InnerEdit->Text(), "");
  EXPECT_EQ(Log.Text, "");
  UiCocoaInputDisable(Busy, false);
  QTest::keyClicks(InnerEdit->Handle(), "c");
  Key(Qt::Key_Shift);
  EXPECT_EQ(InnerEdit->Text(), "c");
  EXPECT_EQ(Log.Text, "inneredit key 67;inneredit key 16;");
}

// Tab from OtherEdit goes to InnerEdit, inside Busy, unless Busy is blocked.
TEST_F(TInputDisableTest, TabIntoABlockedControlIsSwallowed)
{
  struct TCase {
    bool Blocked;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
  };
  // Both keys lead to InnerEdit: it comes next going forwards, and going backwards the order wraps
  // round to it. The unblocked cases prove that move, which the blocked ones must then prevent.
  for (const TCase& c : {TCase{false, Qt::Key_Tab, {}}, TCase{true, Qt::Key_Tab, {}},
                         TCase{false, Qt::Key_Backtab, Qt::ShiftModifier},
                         TCase{true, Qt::Key_Backtab, Qt::ShiftModifier}}) {
    SCOPED_TRACE(testing::Message() << "blocked " << c.Blocked << " key " << c.Key);
    OtherEdit->SetFocus();
    ASSERT_TRUE(OtherEdit->Focused());
    UiCocoaInputDisable(Busy, c.Blocked);
    Key(c.Key, c.Modifiers);
    EXPECT_EQ(InnerEdit->Focused(), !c.Blocked);
    EXPECT_EQ(OtherEdit->Focused(), c.Blocked);
    // In the unblocked cases there is no entry to remove. Such a call must not count below zero,
    // or the next case's single block would have no effect.
    UiCocoaInputDisable(Busy, false);
  }
}

// A memo that keeps its Tabs gets them even when the control after it in
// tab order is blocked.
TEST_F(TInputDisableTest, TabKeptByTheFocusedControlIsDelivered)
{
  // Placed at tab order 1, the memo comes between OtherEdit and Busy, so a Tab that moved on would
  // head for the blocked control.
  auto* memo = Make<TMemo>(160, 140, 100, 50);
  memo->SetWantTabs(true);
  memo->SetTabStop(true);
  memo->SetTabOrder(1);  // before Busy
  memo->SetFocus();
  ASSERT_TRUE(memo->Focused());
  UiCocoaInputDisable(Busy, true);
  Key(Qt::Key_Tab);
  EXPECT_TRUE(memo->Focused());
  EXPECT_EQ(memo->Text(), "\t");
}

TEST_F(TInputDisableTest, AddedTwiceStaysBlockedUntilRemovedTwice)
{
  UiCocoaInputDisable(Busy, true);
  UiCocoaInputDisable(Busy, true);
  UiCocoaInputDisable(Busy, false);
  // One of the two entries is left, and one is enough to keep the control blocked.
  Click(Inner);
  EXPECT_EQ(Log.Text, "");
  EXPECT_TRUE(UiCocoaInputDisableEventFilter().Installed());
  UiCocoaInputDisable(Busy, false);
  Click(Inner);
  EXPECT_EQ(Log.Text, "inner down;");
  EXPECT_FALSE(UiCocoaInputDisableEventFilter().Installed());
}

// A freed control leaves the list with every entry it had, also after one
// of two entries was removed; the filter goes with the last entry.
TEST_F(TInputDisableTest, FreedControlLeavesTheList)
{
  struct TCase {
    int Adds;
    int Removes;
  };
  for (const TCase& c : {TCase{1, 0}, TCase{2, 0}, TCase{2, 1}}) {
    SCOPED_TRACE(testing::Message() << c.Adds << " adds, " << c.Removes << " removes");
    auto* gone = Make<TCustomControl>(10, 140, 50, 20);
    gone->HandleNeeded();
    // Busy's own entry keeps the filter in place, so after the delete the count must be 1 however
    // many entries the freed control had.
    UiCocoaInputDisable(Busy, true);
    for (int i = 0; i < c.Adds; ++i) UiCocoaInputDisable(gone, true);
    for (int i = 0; i < c.Removes; ++i) UiCocoaInputDisable(gone, false);
    delete gone;
    EXPECT_EQ(UiCocoaInputDisableEventFilter().Count(), 1);
    Click(Other);  // the filter runs over the list
    UiCocoaInputDisable(Busy, false);
    EXPECT_EQ(UiCocoaInputDisableEventFilter().Count(), 0);
    EXPECT_FALSE(UiCocoaInputDisableEventFilter().Installed());

    // Now the freed control holds the only entries, so its end alone must take the filter away.
    gone = Make<TCustomControl>(10, 140, 50, 20);
    for (int i = 0; i < c.Adds; ++i) UiCocoaInputDisable(gone, true);
    delete gone;
    EXPECT_FALSE(UiCocoaInputDisableEventFilter().Installed());
  }
}

}  // namespace
