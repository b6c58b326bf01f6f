// The control helpers: switching actions, menu items and controls (nullptr
// answers the default), the keys a focused control keeps from the shortcuts,
// wheel deltas into rows, scrolling a control's pixels, modal results by
// name, cleared events and the hint hook of the start-up.
#include "UiUtils.h"

#include "UiActions.h"
#include "UiControls.h"
#include "UiHints.h"
#include "UnixControls.h"

#include "LclActions.h"
#include "LclApplication.h"
#include "LclButtons.h"
#include "LclComCtrls.h"
#include "LclForms.h"
#include "LclHints.h"
#include "LclMenus.h"
#include "LclSpin.h"
#include "LclStdCtrls.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "VtScopeGuard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QTest>
#include <QWheelEvent>

#include <memory>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Actions, menu items and controls

TEST(UiUtilsTest, NullActionsAndItemsAnswerTheDefault)
{
  // The null pointers are typed because the helpers have overloads for actions, menu items and
  // controls, and a bare nullptr would not say which one is meant. The setters up to the scroll
  // call have nothing to compare; they only have to return.
  TCustomAction* action = nullptr;
  TMenuItem* item = nullptr;
  UiCheck(action, true);
  UiCheck(item, true);
  UiEnable(action, true, true);
  UiEnable(item, true, true);
  UiEnable(static_cast<TControl*>(nullptr), true, true);
  UiEnableControls(nullptr, true);
  UiEnableList(action, {}, true);
  UiSetCursor(nullptr, crHourGlass);
  UiSetDisabled(nullptr, true);
  UiClearEvents(nullptr);
  UiScrollWindow(nullptr, Rect(0, 0, 10, 10), 0, 1);
  // Both defaults are tried, so a helper that answered a fixed true or false for null would fail
  // in one of the two rounds.
  for (bool def : {false, true}) {
    EXPECT_EQ(UiChecked(action, def), def);
    EXPECT_EQ(UiChecked(item, def), def);
    EXPECT_EQ(UiEnabled(action, def), def);
    EXPECT_EQ(UiEnabled(item, def), def);
  }
  // These three take no default, so a null action, window or form answers false.
  EXPECT_FALSE(UiExecute(nullptr));
  EXPECT_FALSE(UiIsWindowHighlighted(nullptr));
  EXPECT_FALSE(UiIsActiveShortcut(nullptr, VK_LEFT, {}));
}

TEST(UiUtilsTest, EnableSetsVisibleThenEnabledOfBoth)
{
  struct TCase {
    bool Visible, Enabled;
    // True only when both inputs are true: a hidden action or item ends up disabled even if the
    // caller asked for it to be enabled, as the third case shows.
    bool WantEnabled;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "visible " << c.Visible << " enabled " << c.Enabled);
    TAction action(nullptr);
    TMenuItem item(nullptr);
    UiEnable(&action, c.Visible, c.Enabled);
    UiEnable(&item, c.Visible, c.Enabled);
    EXPECT_EQ(action.Visible(), c.Visible);
    EXPECT_EQ(action.Enabled(), c.WantEnabled);
    // The default passed is the opposite of the wanted answer, so a getter that fell back to its
    // default for a real action would be caught. The UiChecked calls below do the same.
    EXPECT_EQ(UiEnabled(&action, !c.WantEnabled), c.WantEnabled);
    EXPECT_EQ(item.Visible(), c.Visible);
    EXPECT_EQ(item.Enabled(), c.WantEnabled);
    UiCheck(&action, c.Enabled);
    UiCheck(&item, c.Enabled);
    EXPECT_EQ(UiChecked(&action, !c.Enabled), c.Enabled);
    EXPECT_EQ(UiChecked(&item, !c.Enabled), c.Enabled);
  }
}

// Hiding a control disables it and its direct children (not deeper ones); a
// second identical call leaves the children alone, so one re-enabled on
// purpose stays enabled.
TEST(UiUtilsTest, EnableControlSwitchesItsDirectChildrenOnlyOnAChange)
{
  TCustomControl parent(nullptr);
  auto* a = LclTestAdd<TCustomControl>(parent, 0, 0, 10, 10);
  auto* b = LclTestAdd<TButton>(parent, 10, 0, 10, 10);
  auto* grandChild = LclTestAdd<TButton>(*a, 0, 0, 5, 5);
  // Enabled is asked for but Visible is not, so the control ends up disabled, by the same rule as
  // for actions. The grandchild's own flag stays true because only the direct children are
  // switched.
  UiEnable(&parent, false, true);
  EXPECT_FALSE(parent.Visible());
  EXPECT_FALSE(parent.Enabled());
  EXPECT_FALSE(a->Enabled());
  EXPECT_FALSE(b->Enabled());
  EXPECT_TRUE(grandChild->Enabled());

  // The parent is already hidden and disabled, so repeating the call changes nothing on it and
  // must not reach the children. Otherwise this button would be disabled again.
  b->SetEnabled(true);
  UiEnable(&parent, false, true);
  EXPECT_TRUE(b->Enabled());
  EXPECT_FALSE(a->Enabled());

  // This time the parent's state does change, so the switch reaches the children again and the
  // first one, disabled until now, comes back.
  UiEnable(&parent, true, true);
  EXPECT_TRUE(parent.Visible());
  EXPECT_TRUE(parent.Enabled());
  EXPECT_TRUE(a->Enabled());
  EXPECT_TRUE(b->Enabled());
}

TEST(UiUtilsTest, EnableListShowsTheMasterWhenAMemberIsVisible)
{
  struct TCase {
    const char* Name;
    std::vector<bool> Members;  // their Visible
    bool WithNull;
    // The value also picks the type built below: -1 makes a plain TAction, while 0 and 1 make a
    // TUiAction whose DynVisible is false or true.
    int MasterDyn;  // -1: not a program action, else its DynVisible
    bool Want;
  } cases[] = {
      {"all hidden, plain master", {false, false}, false, -1, false},
      {"all hidden and a null one", {false}, true, -1, false},
      {"one visible", {false, true}, true, -1, true},
      {"no members", {}, false, -1, false},
      {"dynamically visible master", {false}, false, 1, true},
      {"master not dynamically visible", {false}, false, 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TAction> owner =
        c.MasterDyn < 0 ? std::make_unique<TAction>(nullptr) : std::make_unique<TUiAction>(nullptr);
    TAction& master = *owner;
    // The static cast is valid only under this condition, which is the same one that chose
    // TUiAction when the object was made.
    if (c.MasterDyn >= 0) static_cast<TUiAction&>(master).DynVisible = c.MasterDyn == 1;
    // The master starts with the opposite of the wanted state, so the Enabled check passes only if
    // UiEnableList really writes it.
    master.SetEnabled(!c.Want);
    // This vector keeps the actions alive while the other one holds the bare pointers the helper
    // takes. When it grows it moves the unique_ptrs and not the actions, so the pointers already
    // collected stay valid.
    std::vector<std::unique_ptr<TAction>> owned;
    std::vector<TCustomAction*> members;
    for (bool v : c.Members) {
      owned.push_back(std::make_unique<TAction>(nullptr));
      owned.back()->SetVisible(v);
      members.push_back(owned.back().get());
    }
    // A null entry must be skipped: it neither crashes the walk nor counts as visible, which is
    // why "all hidden and a null one" still hides the master.
    if (c.WithNull) members.push_back(nullptr);
    UiEnableList(&master, members);
    EXPECT_EQ(master.Visible(), c.Want);
    EXPECT_EQ(master.Enabled(), c.Want);
  }
  // The three-argument form sets the dynamic visibility first.
  TUiAction master(nullptr);
  // With an empty list no member can make the master visible, so the result follows the flag
  // alone, first on and then off.
  UiEnableList(&master, {}, true);
  EXPECT_TRUE(master.Visible());
  UiEnableList(&master, {}, false);
  EXPECT_FALSE(master.Visible());
}

TEST(UiUtilsTest, ExecuteAnswersWhetherTheActionRan)
{
  struct TSink {
    int Runs = 0;
    void Run(void*) { ++Runs; }
  } sink;
  TAction action(nullptr);
  // No handler is assigned yet, so nothing can run and the answer is false. Once OnExecute is set
  // the same call answers true, and the counter shows that the handler ran exactly once.
  EXPECT_FALSE(UiExecute(&action));
  action.OnExecute = VtMethod<&TSink::Run>(&sink);
  EXPECT_TRUE(UiExecute(&action));
  EXPECT_EQ(sink.Runs, 1);
}

TEST(UiUtilsTest, CursorsReachEveryControlInside)
{
  TCustomControl parent(nullptr);
  auto* child = LclTestAdd<TCustomControl>(parent, 0, 0, 10, 10);
  auto* grandChild = LclTestAdd<TButton>(*child, 0, 0, 5, 5);
  // The call is made on the parent only; the child and the grandchild must get the cursor through
  // it, so the helper has to descend through all levels.
  UiSetCursor(&parent, crHandPoint);
  for (TControl* c : {static_cast<TControl*>(&parent), static_cast<TControl*>(child),
                      static_cast<TControl*>(grandChild)})
    EXPECT_EQ(c->Cursor(), crHandPoint);

  // A disabled control shows busy itself only and gets no input meanwhile.
  const int blocked = UiCocoaInputDisableEventFilter().Count();
  // The count of the filter is compared with the value taken before the call, so entries that were
  // there already do not disturb the check. Enabling again must bring it back to that value.
  UiSetDisabled(&parent, true);
  EXPECT_EQ(parent.Cursor(), crHourGlass);
  EXPECT_EQ(child->Cursor(), crHandPoint);
  EXPECT_EQ(UiCocoaInputDisableEventFilter().Count(), blocked + 1);
  UiSetDisabled(&parent, false);
  // Switching back gives the default cursor and not the hand that was set before, so a caller who
  // wants a special cursor has to set it again afterwards.
  EXPECT_EQ(parent.Cursor(), crDefault);
  EXPECT_EQ(UiCocoaInputDisableEventFilter().Count(), blocked);
}

TEST(UiUtilsTest, ScrollBarsOfBothFlags)
{
  // The first flag stands for the horizontal bar and the second for the vertical one; the two
  // middle lines would fail if they were swapped.
  EXPECT_EQ(UiScrollBarsOf(false, false), ssNone);
  EXPECT_EQ(UiScrollBarsOf(true, false), ssHorizontal);
  EXPECT_EQ(UiScrollBarsOf(false, true), ssVertical);
  EXPECT_EQ(UiScrollBarsOf(true, true), ssBoth);
}

// The pointer is blank from the call to the next mouse move, once however
// often it is called.
TEST(UiUtilsTest, MouseVanishesUntilTheMouseMoves)
{
  QWidget target;
  target.resize(50, 50);
  // Qt keeps override cursors for the whole application, so one left over from elsewhere would
  // make the checks below meaningless. The test stops here in that case.
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  UiMouseVanish();
  // Qt stacks override cursors, and each one pushed needs its own restore. If the second call
  // pushed another, a single mouse move would leave one behind and the last check would fail.
  UiMouseVanish();
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), target.mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  // The event is sent straight to the widget and handled before the call returns, so the real
  // pointer need not move and no event loop is needed.
  QCoreApplication::sendEvent(&target, &move);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// ---------------------------------------------------------------------------
// Events and hints

TEST(UiUtilsTest, ClearEventsEmptiesTheEventsOfEveryOwnedComponent)
{
  struct TSink {
    void Notify(void*) {}
  } sink;
  const TNotifyEvent notify = VtMethod<&TSink::Notify>(&sink);
  // Every component below is linked to the form by its owner alone, given in the constructor.
  // UiClearEvents therefore has to follow ownership, through the panel, to find the button.
  TForm form(nullptr);
  auto* panel = new TCustomControl(&form);
  auto* button = new TButton(panel);  // owned one level deeper
  auto* action = new TAction(&form);
  auto* item = new TMenuItem(&form);
  auto* events = new TApplicationEvents(&form);
  form.OnShow = notify;
  form.OnDestroy = notify;
  panel->OnPaint = notify;
  panel->OnEnter = notify;
  button->OnClick = notify;
  action->OnExecute = notify;
  action->OnUpdate = notify;
  item->OnClick = notify;
  events->OnHint = notify;
  UiClearEvents(&form);
  EXPECT_FALSE(form.OnShow);
  EXPECT_FALSE(form.OnDestroy);
  EXPECT_FALSE(panel->OnPaint);
  EXPECT_FALSE(panel->OnEnter);
  EXPECT_FALSE(button->OnClick);
  EXPECT_FALSE(action->OnExecute);
  EXPECT_FALSE(action->OnUpdate);
  EXPECT_FALSE(item->OnClick);
  EXPECT_FALSE(events->OnHint);
}

// The program's hint windows get the hint record as their data; the text and
// whether the hint shows never change.
TEST(UiUtilsTest, TheProgramsHintWindowsGetTheHintRecord)
{
  // The hook is expected to be installed before the tests run; without it no hint record would be
  // stored and the cases below would say nothing.
  ASSERT_NE(UiUtilsAppEvents, nullptr);
  EXPECT_EQ(Application->HintWindowClass(), &UiNewHintWindow);
  struct TCase {
    THintWindowClass Class;
    bool Stored;
  } cases[] = {{&UiNewHintWindow, true}, {&UiNewEllipsisHintWindow, true}, {&LclNewHintWindow, false}};
  for (const TCase& c : cases) {
    THintInfo info;
    info.HintWindowClass = c.Class;
    std::string text = "tip";
    bool canShow = true;
    // The stored data is the address of the record itself, not of a copy, so it is good only as
    // long as the record lives. For the window class of the last case the field stays null.
    Application->DoShowHint(text, canShow, info);
    EXPECT_EQ(info.HintData, c.Stored ? &info : nullptr);
    EXPECT_EQ(text, "tip");
    EXPECT_TRUE(canShow);
  }
}

// ---------------------------------------------------------------------------
// Modal results

TEST(UiUtilsTest, ModalResultsByNameOnlyWhileAButtonStreams)
{
  std::string ident;
  int value = -1;
  // The flag is still off here, so even a valid number and a valid name are refused in both
  // directions.
  EXPECT_FALSE(UiModalResultToIdent(1, ident));
  EXPECT_FALSE(UiIdentToModalResult("mrOk", value));
  UiModalResultAsIdent = true;
  // The flag is global, so it is reset on every way out, including the early return of a failed
  // ASSERT in the loop below. Later tests would otherwise start with it on.
  const auto reset = VtOnScopeExit([] { UiModalResultAsIdent = false; });
  struct TCase {
    int Value;
    const char* Ident;
  } names[] = {{0, "mrNone"}, {1, "mrOk"},  {2, "mrCancel"}, {3, "mrAbort"},   {4, "mrRetry"},    {5, "mrIgnore"},
               {6, "mrYes"},  {7, "mrNo"}, {8, "mrAll"},     {9, "mrNoToAll"}, {10, "mrYesToAll"}};
  for (const TCase& c : names) {
    // Each pair is checked in both directions, so the number and the name must map onto each
    // other. The ASSERT stops before a stale name or number from the previous round could be
    // compared.
    ASSERT_TRUE(UiModalResultToIdent(c.Value, ident)) << c.Value;
    EXPECT_EQ(ident, c.Ident);
    ASSERT_TRUE(UiIdentToModalResult(c.Ident, value)) << c.Ident;
    EXPECT_EQ(value, c.Value);
  }
  // The refused numbers lie just outside the range 0 to 10 on either side.
  for (int none : {-1, 11, 12}) EXPECT_FALSE(UiModalResultToIdent(none, ident)) << none;
  // Names are matched with their case, so "mrok" fails, and a number written as text is not taken
  // as a name.
  for (const char* none : {"", "mrok", "mrClose", "1"}) EXPECT_FALSE(UiIdentToModalResult(none, value)) << none;
}

// ---------------------------------------------------------------------------
// Wheel

// Records the rows each wheel event gives.
template <typename TBase>
class TWheelControl : public TBase {
public:
  using TBase::TBase;
  bool DoMouseWheel(TShiftState /*Shift*/, int WheelDelta, TPoint /*MousePos*/) override
  {
    // The helper is called while the wheel event is being delivered, since only then can it tell a
    // precise delta from a coarse one.
    Rows.push_back(UiWheelScrollAmtEx(this, {}, WheelDelta, 100, Line));
    return true;
  }
  std::vector<int> Rows;
  int Line = 1;
};

class UiUtilsWheelTest : public TLclWindowTest {
protected:
  UiUtilsWheelTest() : TLclWindowTest(200, 100) {}
  // A wheel event on Control: precise ones carry pixel deltas and a phase.
  static void Wheel(TWinControl& Control, int Delta, bool Precise)
  {
    QWidget* w = Control.Handle();
    const QPointF at(5, 5);
    // A coarse event has no pixel delta and no scroll phase. A precise one gets a tenth of the
    // angle delta as pixels, so -50 becomes -5; deltas under 10 would round to zero pixels.
    QWheelEvent e(at, w->mapToGlobal(at), Precise ? QPoint(0, Delta / 10) : QPoint(), QPoint(0, Delta),
                  Qt::NoButton, Qt::NoModifier, Precise ? Qt::ScrollUpdate : Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
  }
};

TEST_F(UiUtilsWheelTest, DeltasBecomeRows)
{
  // Positive deltas go up and give negative rows. A notch is 120: 240 gives -2, -180 gives 1
  // because the half is cut off, and a coarse 40 still moves one whole row. Line multiplies the
  // result, so 360 with a line of 3 gives -9.
  struct TCase {
    const char* Name;
    bool Drawn;  // a TUiCustomControl, else a plain windowed control
    bool Precise;
    // On a drawn control precise deltas are summed until a notch is full: three times -50 reaches
    // -150 and gives a row at the third step. In the mixed case the sum runs -100, -40, 20, 80,
    // 140, so only the last step moves, and it moves up.
    std::vector<int> Deltas;
    std::vector<int> Rows;
    int Line = 1;
  } cases[] = {
      {"coarse up on a drawn control", true, false, {40}, {-1}},
      {"coarse down on a drawn control", true, false, {-40}, {1}},
      {"two notches on a drawn control", true, false, {240}, {-2}},
      {"coarse up elsewhere", false, false, {40}, {-1}},
      {"coarse down elsewhere", false, false, {-40}, {1}},
      {"two notches elsewhere", false, false, {240}, {-2}},
      {"notch and a half elsewhere", false, false, {-180}, {1}},
      {"precise steps add up", true, true, {-50, -50, -50}, {0, 0, 1}},
      {"precise steps both ways", true, true, {-100, 60, 60, 60, 60}, {0, 0, 0, 0, -1}},
      {"precise steps elsewhere each move", false, true, {-50, -50}, {1, 1}},
      {"rows times the line", true, false, {-120, 360}, {3, -9}, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // This points into the control itself, so it must be read before the control is deleted at the
    // end of the round.
    std::vector<int>* rows = nullptr;
    TWinControl* control = nullptr;
    if (c.Drawn) {
      auto* drawn = Make<TWheelControl<TUiCustomControl>>(10, 10, 80, 80);
      drawn->Line = c.Line;
      rows = &drawn->Rows;
      control = drawn;
    } else {
      auto* plain = Make<TWheelControl<TCustomControl>>(10, 10, 80, 80);
      plain->Line = c.Line;
      rows = &plain->Rows;
      control = plain;
    }
    for (int delta : c.Deltas) Wheel(*control, delta, c.Precise);
    EXPECT_EQ(*rows, c.Rows);
    // Each case gets a new control, so no remainder of a precise scroll carries over into the next
    // one.
    delete control;
  }
}

// Outside a wheel event nothing is precise: small deltas on a drawn control
// still move a row each and leave no remainder.
TEST(UiUtilsTest, SmallDeltasOutsideAWheelEventMoveARow)
{
  TUiCustomControl drawn(nullptr);
  EXPECT_EQ(UiWheelScrollAmt(&drawn, -50), 1);
  EXPECT_EQ(UiWheelScrollAmt(&drawn, 0), 0);
  // Had the -50 been treated as precise, it would have given no row and stayed here as a
  // remainder.
  EXPECT_EQ(drawn.WheelRemainder(), 0);
  EXPECT_EQ(UiWheelScrollAmt(nullptr, 240), -2);
}

// ---------------------------------------------------------------------------
// Keys that belong to the focused control

// Stand-ins for the classes other units register.
class TTestDropDown : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
};
class TTestShortCutEdit : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
};

// Gives a plain function whose address fits the class hooks. Derived classes match too, and a null
// control answers false because a dynamic_cast of null gives null.
template <typename T>
bool IsA(const TControl* C)
{
  return dynamic_cast<const T*>(C) != nullptr;
}

// The order is shared by FieldNames, the array of controls and the Want columns, so a new field
// must be inserted at the same place in all of them. fCount stays last because it sizes the
// arrays.
enum TField : std::uint8_t { fEdit, fMemo, fCombo, fSpin, fList, fInDropDown, fShortCut, fPlain, fCount };
constexpr const char* FieldNames[] = {"edit", "memo", "combo box", "spin field", "list view", "inside a drop-down",
                                      "shortcut field", "plain control"};

TEST(UiUtilsTest, KeysOfTheFocusedControlAreNoShortcuts)
{
  // The start-up's hooks come back afterwards.
  const TUiControlClassTest dropClass = UiDropControlClass;
  const TUiControlClassTest spinClass = UiSpinEditClass;
  const TUiControlClassTest shortCutClass = UiShortCutEditClass;
  UiDropControlClass = &IsA<TTestDropDown>;
  UiSpinEditClass = &IsA<TCustomSpinEdit>;
  UiShortCutEditClass = &IsA<TTestShortCutEdit>;
  // The lambda captures copies of the old hooks, so they come back even though the test sets two
  // of the globals to null further down.
  const auto restore = VtOnScopeExit([=] {
    UiDropControlClass = dropClass;
    UiSpinEditClass = spinClass;
    UiShortCutEditClass = shortCutClass;
  });
  TForm form(nullptr);
  auto* drop = LclTestAdd<TTestDropDown>(form, 0, 0, 100, 100);
  // The control inside the drop-down is an ordinary TCustomControl; it keeps its keys only because
  // of the control around it, so the check has to look at parents and not just at the focused
  // control.
  TWinControl* fields[fCount] = {
      LclTestAdd<TEdit>(form, 0, 0, 50, 20),          LclTestAdd<TMemo>(form, 0, 0, 50, 20),
      LclTestAdd<TComboBox>(form, 0, 0, 50, 20),      LclTestAdd<TSpinEdit>(form, 0, 0, 50, 20),
      LclTestAdd<TListView>(form, 0, 0, 50, 20),      LclTestAdd<TCustomControl>(*drop, 0, 0, 50, 20),
      LclTestAdd<TTestShortCutEdit>(form, 0, 0, 50, 20), LclTestAdd<TCustomControl>(form, 0, 0, 50, 20),
  };
  EXPECT_FALSE(UiIsActiveShortcut(&form, VK_LEFT, {})) << "no active control";

  const TShiftState none, shift{ssShift}, ctrl{ssCtrl}, alt{ssAlt}, ctrlShift{ssCtrl, ssShift}, meta{ssMeta};
  const TShiftState shiftMeta{ssShift, ssMeta}, altShift{ssAlt, ssShift};
  constexpr std::uint16_t F4 = VK_F1 + 3, F5 = VK_F1 + 4;
  // Want per field: edit, memo, combo, spin, list, in drop-down, shortcut field, plain.
  struct TCase {
    const char* Key;
    std::uint16_t VK;
    TShiftState Shift;
    // The columns for the drop-down and the shortcut field are set in every row and the plain
    // control's in none: the first two keep whatever key is pressed, the last gives up even the
    // arrow keys. The other five depend on key and modifiers.
    bool Want[fCount];
  } cases[] = {
      // The editing keys of a text field.
      {"Backspace", VK_BACK, none, {1, 1, 1, 1, 0, 1, 1, 0}},
      {"Ctrl+Backspace", VK_BACK, ctrl, {1, 1, 1, 1, 0, 1, 1, 0}},
      {"Shift+Backspace", VK_BACK, shift, {0, 0, 0, 0, 0, 1, 1, 0}},
      {"Delete", VK_DELETE, none, {1, 1, 1, 1, 0, 1, 1, 0}},
      {"Ctrl+Delete", VK_DELETE, ctrl, {1, 1, 1, 1, 0, 1, 1, 0}},
      {"Left", VK_LEFT, none, {1, 1, 1, 1, 0, 1, 1, 0}},
      {"Shift+Right", VK_RIGHT, shift, {1, 1, 1, 1, 0, 1, 1, 0}},
      {"Ctrl+Left", VK_LEFT, ctrl, {1, 1, 1, 1, 0, 1, 1, 0}},
      {"Ctrl+Shift+Right", VK_RIGHT, ctrlShift, {1, 1, 1, 1, 0, 1, 1, 0}},
      {"Alt+Left", VK_LEFT, alt, {0, 0, 0, 0, 0, 1, 1, 0}},
      {"Meta+Left", VK_LEFT, meta, {0, 0, 0, 0, 0, 1, 1, 0}},
      {"Home", VK_HOME, none, {1, 1, 1, 1, 1, 1, 1, 0}},
      {"Shift+End", VK_END, shift, {1, 1, 1, 1, 1, 1, 1, 0}},
      {"Ctrl+Home", VK_HOME, ctrl, {1, 1, 1, 1, 0, 1, 1, 0}},
      {"Ctrl+Shift+End", VK_END, ctrlShift, {1, 1, 1, 1, 0, 1, 1, 0}},
      {"Ctrl+C", 'C', ctrl, {1, 1, 1, 1, 0, 1, 1, 0}},
      {"Ctrl+V", 'V', ctrl, {1, 1, 1, 1, 0, 1, 1, 0}},
      {"Ctrl+X", 'X', ctrl, {1, 1, 1, 1, 0, 1, 1, 0}},
      {"Ctrl+A", 'A', ctrl, {1, 1, 1, 1, 0, 1, 1, 0}},
      {"Ctrl+Z", 'Z', ctrl, {1, 1, 1, 1, 0, 1, 1, 0}},
      {"Ctrl+Shift+Z", 'Z', ctrlShift, {1, 1, 1, 1, 0, 1, 1, 0}},
      {"Ctrl+Shift+C", 'C', ctrlShift, {0, 0, 0, 0, 0, 1, 1, 0}},
      {"Ctrl+Shift+A", 'A', ctrlShift, {0, 0, 0, 0, 0, 1, 1, 0}},
      {"Meta+C", 'C', meta, {0, 0, 0, 0, 0, 1, 1, 0}},
      {"Alt+Z", 'Z', alt, {0, 0, 0, 0, 0, 1, 1, 0}},
      // No editing keys here.
      {"Ctrl+E", 'E', ctrl, {0, 0, 0, 0, 0, 1, 1, 0}},
      {"F5", F5, none, {0, 0, 0, 0, 0, 1, 1, 0}},
      {"Meta+Up", VK_UP, meta, {0, 0, 0, 0, 0, 1, 1, 0}},
      {"Shift+Meta+Down", VK_DOWN, shiftMeta, {0, 0, 0, 0, 0, 1, 1, 0}},
      // Up and Down by the control's kind.
      {"Up", VK_UP, none, {0, 1, 0, 1, 1, 1, 1, 0}},
      {"Shift+Up", VK_UP, shift, {0, 1, 0, 0, 1, 1, 1, 0}},
      {"Ctrl+Up", VK_UP, ctrl, {0, 0, 0, 0, 0, 1, 1, 0}},
      {"Alt+Down", VK_DOWN, alt, {0, 0, 1, 0, 0, 1, 1, 0}},
      {"Alt+Shift+Down", VK_DOWN, altShift, {0, 0, 0, 0, 0, 1, 1, 0}},
      {"Page Down", VK_NEXT, none, {0, 0, 1, 0, 1, 1, 1, 0}},
      {"Shift+Page Up", VK_PRIOR, shift, {0, 0, 0, 0, 1, 1, 1, 0}},
      {"F4", F4, none, {0, 0, 1, 0, 0, 1, 1, 0}},
      {"Alt+F4", F4, alt, {0, 0, 0, 0, 0, 1, 1, 0}},
      {"Return", VK_RETURN, none, {0, 0, 0, 0, 0, 1, 1, 0}},
  };
  for (int f = 0; f < fCount; ++f) {
    // The form's active control decides whose rules apply, so the whole table is run again for
    // each field.
    form.SetActiveControl(fields[f]);
    for (const TCase& c : cases)
      EXPECT_EQ(UiIsActiveShortcut(&form, c.VK, c.Shift), c.Want[f]) << c.Key << " in the " << FieldNames[f];
  }
  // Mouse buttons held take no part.
  form.SetActiveControl(fields[fEdit]);
  EXPECT_TRUE(UiIsActiveShortcut(&form, 'C', TShiftState{ssCtrl, ssLeft}));
  // Without the registered classes those controls keep no key.
  UiDropControlClass = nullptr;
  UiShortCutEditClass = nullptr;
  // Both fields now fall back to the rules of their other classes and give up Ctrl+C, just as the
  // plain control does.
  for (TField f : {fInDropDown, fShortCut}) {
    form.SetActiveControl(fields[f]);
    EXPECT_FALSE(UiIsActiveShortcut(&form, 'C', ctrl)) << FieldNames[f];
  }
}

// ---------------------------------------------------------------------------
// Scrolling

// A drawn body that records the regions it paints.
class TRecordingBody : public TUiCustomControl {
public:
  using TUiCustomControl::TUiCustomControl;
  // The base class is registered first, and then this class under its own type, which the template
  // argument names.
  void WSRegisterClass() override
  {
    TUiCustomControl::WSRegisterClass();
    TUiCocoaWSBodyControl::Register<TRecordingBody>();
  }
  void DoPaint() override
  {
    // The clip region is added before anything is drawn, and regions are united. Several paints
    // between two resets therefore add up to one region, and areas painted twice count once.
    Paints += Canvas().Painter()->clipRegion();
    Canvas().Brush().SetColor(clWhite);
    Canvas().FillRect(ClientRect());
  }
  QRegion Paints;
};

class UiUtilsScrollTest : public testing::Test {
protected:
  void SetUp() override
  {
    Window = std::make_unique<TCustomControl>(nullptr);
    Window->SetBounds(40, 40, 240, 180);
    Body = LclTestAdd<TRecordingBody>(*Window, 20, 10, 200, 150);
    Window->Show();
    // Painting can be checked only once the window is really on screen. A failed ASSERT in SetUp
    // also keeps the test itself from running.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window->Handle()));
    Settle();
    // The first paint of the new window has covered the body by now; it is dropped so that the
    // tests see only what they cause.
    Body->Paints = {};
  }
  static void Settle()
  {
    // Handling one event can post another, such as an update that leads to a paint, so several
    // rounds are run before the results are read.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
  std::unique_ptr<TCustomControl> Window;
  TRecordingBody* Body = nullptr;
};

TEST_F(UiUtilsScrollTest, ScrollMovesPixelsOrRepaints)
{
  auto* graphic = LclTestAdd<TGraphicControl>(*Body, 30, 40, 100, 60);
  // Adding the control may cause a paint of its own, which has to be over before the first case is
  // measured.
  Settle();
  struct TCase {
    const char* Name;
    TControl* Control;
    // Rect takes left, top, right and bottom, while QRect takes x, y, width and height. Rect(0,
    // 20, 200, 120) is therefore 100 high.
    TRect R;
    int DX, DY;
    // Only the strip the move uncovers is painted. Moving 20 to 120 down by 10 leaves rows 20 to
    // 30; moving 150 rows up by 30 leaves 120 to 150. A move by 151 keeps no pixel of a height of
    // 150, so all is painted. The graphic control's strip is shifted by its position, 30 and 40,
    // into the body's coordinates.
    QRegion Repainted;
  } cases[] = {
      {"inside: the strip uncovered", Body, Rect(0, 20, 200, 120), 0, 10, QRect(0, 20, 200, 10)},
      {"upwards", Body, Rect(0, 0, 200, 150), 0, -30, QRect(0, 120, 200, 30)},
      {"sideways", Body, Rect(0, 0, 200, 150), 15, 0, QRect(0, 0, 15, 150)},
      {"farther than the rectangle", Body, Rect(0, 0, 200, 150), 0, 151, QRect(0, 0, 200, 150)},
      {"wider than the rectangle", Body, Rect(0, 0, 50, 50), -60, 0, QRect(0, 0, 50, 50)},
      {"larger than the view: cut to it", Body, Rect(-50, -50, 400, 400), 0, 20, QRect(0, 0, 200, 20)},
      {"outside the view", Body, Rect(300, 0, 400, 100), 0, 20, QRegion()},
      {"a graphic control in its parent", graphic, Rect(0, 0, 100, 60), 0, 10, QRect(30, 40, 100, 10)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Body->Paints = {};
    UiScrollWindow(c.Control, c.R, c.DX, c.DY);
    Settle();
    EXPECT_EQ(Body->Paints, c.Repainted);
  }
}

// A scroll of a hidden view paints nothing while it is hidden, and the whole
// view is painted once it shows again.
TEST_F(UiUtilsScrollTest, AHiddenViewPaintsAllWhenShownAgain)
{
  Window->Hide();
  Settle();
  // The move by 10 would uncover only a strip ten rows high in a visible view; here the pixels
  // cannot be moved, and the full 200 by 150 is painted on showing.
  UiScrollWindow(Body, Rect(0, 0, 200, 150), 0, 10);
  Settle();
  EXPECT_TRUE(Body->Paints.isEmpty());
  Window->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window->Handle()));
  Settle();
  EXPECT_EQ(Body->Paints, QRegion(0, 0, 200, 150));
}

TEST(UiUtilsTest, ScrollingAControlWithoutAWidgetDoesNothing)
{
  TRecordingBody body(nullptr);
  body.SetBounds(0, 0, 100, 100);
  UiScrollWindow(&body, Rect(0, 0, 100, 100), 0, 10);
  // The scroll must not create the widget as a side effect.
  EXPECT_FALSE(body.HandleAllocated());
  // A graphic control draws on its parent's widget, and this one has no parent to ask for it; the
  // call only has to return.
  TGraphicControl orphan(nullptr);
  UiScrollWindow(&orphan, Rect(0, 0, 10, 10), 0, 1);
}

// Other widgets repaint (at least) the rectangle.
TEST_F(UiUtilsScrollTest, APlainWidgetRepaintsTheRectangle)
{
  struct TPlain : TCustomControl {
    using TCustomControl::TCustomControl;
    void Paint() override
    {
      const TRect r = Canvas().ClipRect();
      Paints += QRect(r.Left, r.Top, r.Width(), r.Height());
    }
    QRegion Paints;
  };
  // The control takes the 20 pixels left of the body, which starts at x 20, so the two do not
  // overlap.
  auto* plain = LclTestAdd<TPlain>(*Window, 0, 0, 20, 100);
  Settle();
  // Without a visible widget no paint would come, so these two are checked before the scroll.
  ASSERT_TRUE(plain->HandleAllocated());
  ASSERT_TRUE(plain->Handle()->isVisible());
  plain->Paints = {};
  UiScrollWindow(plain, Rect(0, 10, 20, 50), 0, 5);
  Settle();
  EXPECT_TRUE(plain->Paints.contains(QRect(0, 10, 20, 40)));
}

}  // namespace
