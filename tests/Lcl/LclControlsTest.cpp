// The control tree: state and its messages, children, lazy widgets, posted
// messages, and freeing controls in the middle of their own events.
#include "LclActions.h"
#include "LclClasses.h"
#include "LclControls.h"
#include "LclGraphics.h"
#include "LclMenus.h"
#include "LclWidgets.h"
#include "LclWindowTest.h"

#include "VtException.h"
#include "VtScopeGuard.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

// A windowed control that counts the messages it gets and the widgets made
// for it.
class TCountingControl : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
  // Indexing a message that never came gives 0, so a test can expect 0 for it without looking it
  // up first.
  std::map<unsigned, int> Count;
  int CreateWndCount = 0;
  std::vector<unsigned> Order;

  // Counted before the inherited call, so a message is on record even when handling it changes or
  // frees other controls.
  void WndProc(TLMessage& Message) override
  {
    ++Count[Message.Msg];
    Order.push_back(Message.Msg);
    TCustomControl::WndProc(Message);
  }
  // RecreateWnd comes through here too, so the count tells a widget that was kept from one that
  // was made again.
  void CreateWnd() override
  {
    ++CreateWndCount;
    TCustomControl::CreateWnd();
  }
};

// Works on controls without a parent window: the messages come from the setters themselves, before
// any widget is asked for.
TEST(LclControls, StateChangesSendTheirMessageOnce)
{
  TCountingControl parent(nullptr);
  auto* child = new TCountingControl(&parent);
  child->SetParent(&parent);
  // Placing the child can send messages of its own; they must not count towards the cases.
  child->Count.clear();
  TFont big;
  big.SetSize(20);

  // Change runs twice with the same value. The lambdas capture child and big by reference, so both
  // have to outlive the table.
  struct TCase {
    const char* Name;
    std::function<void()> Change;
    unsigned Msg;
  };
  const TCase cases[] = {
      {"caption", [&] { child->SetCaption("One"); }, CM_TEXTCHANGED},
      {"enabled", [&] { child->SetEnabled(false); }, CM_ENABLEDCHANGED},
      {"visible", [&] { child->SetVisible(false); }, CM_VISIBLECHANGED},
      {"colour", [&] { child->SetColor(clRed); }, CM_COLORCHANGED},
      {"font", [&] { child->SetFont(big); }, CM_FONTCHANGED},
  };
  for (const TCase& c : cases) {
    // Cleared for each case, so the count of 1 belongs to this change and not to a side effect of
    // an earlier one.
    child->Count.clear();
    c.Change();
    EXPECT_EQ(child->Count[c.Msg], 1) << c.Name;
    c.Change();  // the same value again changes nothing
    EXPECT_EQ(child->Count[c.Msg], 1) << c.Name;
  }
  EXPECT_EQ(child->Text(), "One");
  // SetFont ended the child's following of its parent. That is why the bold font set on the parent
  // further down passes it by.
  EXPECT_FALSE(child->ParentFont());  // a font of its own

  // A parent's font reaches the children that follow it.
  auto* follower = new TCountingControl(&parent);
  // Being placed can already bring the parent's font along, so the counts start afresh after it.
  follower->SetParent(&parent);
  follower->Count.clear();
  TFont bold;
  bold.SetStyle({fsBold});
  parent.SetFont(bold);
  EXPECT_EQ(follower->Count[CM_PARENTFONTCHANGED], 1);
  EXPECT_EQ(follower->Count[CM_FONTCHANGED], 1);
  EXPECT_TRUE(follower->ParentFont());
  EXPECT_TRUE(follower->Font().Style().Contains(fsBold));
  // The child's counts were last cleared before its own font case, so this 0 covers the parent's
  // change as well.
  EXPECT_EQ(child->Count[CM_PARENTFONTCHANGED], 0);
}

// CM_CONTROLCHANGE goes to the parent for each arrival and each departure: two children placed
// make 2, taking b out makes 3 and deleting a makes 4.
TEST(LclControls, ChildrenAndControlChange)
{
  TCountingControl parent(nullptr);
  auto* a = new TCountingControl(&parent);
  auto* b = new TGraphicControl(&parent);
  a->SetParent(&parent);
  b->SetParent(&parent);
  EXPECT_EQ(parent.ControlCount(), 2);
  EXPECT_EQ(parent.Controls(1), b);
  EXPECT_EQ(parent.Count[CM_CONTROLCHANGE], 2);
  // The graphic control is a child like the other but has no place in the tab order, which holds
  // windowed controls.
  EXPECT_EQ(parent.TabList(), std::vector<TWinControl*>{a});
  // With two children the valid indexes are 0 and 1, so 2 is the first one out of range.
  EXPECT_THROW(parent.Controls(2), EListError);
  // The child a already sits in parent; accepting this would close the tree into a loop.
  EXPECT_THROW(parent.SetParent(a), EInvalidOperation);

  // Taking a control out does not free it: b still belongs to its owner, so reading its Parent
  // afterwards is valid.
  parent.RemoveControl(b);
  EXPECT_EQ(b->Parent(), nullptr);
  EXPECT_EQ(parent.Count[CM_CONTROLCHANGE], 3);
  // ShowHint follows the parent for children with ParentShowHint.
  parent.SetShowHint(true);
  EXPECT_TRUE(a->ShowHint());
  // Giving the control a value of its own also turns ParentShowHint off, so what the parent says
  // later no longer reaches it.
  a->SetShowHint(false);
  parent.SetShowHint(true);
  EXPECT_FALSE(a->ShowHint());
  EXPECT_FALSE(a->ParentShowHint());
  delete a;  // leaves its parent
  EXPECT_EQ(parent.ControlCount(), 0);
  EXPECT_EQ(parent.Count[CM_CONTROLCHANGE], 4);
}

// A light control that counts the style changes it gets.
class TStyleCountingGraphic : public TGraphicControl {
public:
  using TGraphicControl::TGraphicControl;
  int StyleChanged = 0;
  // A graphic control gets the message through this handler; calling the inherited one keeps its
  // normal reaction in place.
  void CMStyleChanged(TLMessage& Message) override
  {
    ++StyleChanged;
    TGraphicControl::CMStyleChanged(Message);
  }
};

// A windowed control that runs OnStyle when its style changes.
class TStyleHookControl : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
  std::function<void()> OnStyle;
  // The inherited handling comes first and the hook last. The hook runs while the parent is still
  // going through its children, so it can change that list under the walk.
  void CMStyleChanged(TLMessage& Message) override
  {
    TCustomControl::CMStyleChanged(Message);
    if (OnStyle) OnStyle();
  }
};

// The first half checks how far the message travels, the second what happens when a child changes
// the list of its siblings during the walk.
TEST(LclControls, AStyleChangeReachesEveryControlDownTheTreeOnce)
{
  TCountingControl parent(nullptr);
  auto* panel = new TCountingControl(&parent);
  panel->SetParent(&parent);
  auto* inner = new TCountingControl(&parent);
  inner->SetParent(panel);
  auto* light = new TStyleCountingGraphic(&parent);
  light->SetParent(panel);
  // Ownership alone is not enough: the message follows parent links, and this control has none.
  auto* apart = new TCountingControl(&parent);  // owned, never placed

  // Sent once to the top. It reaches panel as a child, and inner and light through panel, so each
  // count of 1 also shows that nobody is reached by two ways.
  parent.Perform(CM_STYLECHANGED);
  EXPECT_EQ(parent.Count[CM_STYLECHANGED], 1);
  EXPECT_EQ(panel->Count[CM_STYLECHANGED], 1);
  EXPECT_EQ(inner->Count[CM_STYLECHANGED], 1);
  EXPECT_EQ(light->StyleChanged, 1);
  EXPECT_EQ(apart->Count[CM_STYLECHANGED], 0);
  // Other messages stay with the control they are sent to.
  parent.Perform(CM_COLORCHANGED);
  EXPECT_EQ(panel->Count[CM_COLORCHANGED], 0);

  // A child that frees the sibling after it and takes the next one out:
  // neither gets the message, the others do.
  TCountingControl top(nullptr);
  auto* first = new TStyleHookControl(&top);
  first->SetParent(&top);
  auto* freed = new TCountingControl(&top);
  freed->SetParent(&top);
  auto* moved = new TCountingControl(&top);
  moved->SetParent(&top);
  auto* last = new TCountingControl(&top);
  last->SetParent(&top);
  // The first child is placed first, so freed, moved and last are still ahead in the walk when
  // this runs. Setting freed to null, through the reference, later shows that the hook did run.
  first->OnStyle = [&] {
    delete freed;
    freed = nullptr;
    moved->SetParent(nullptr);
  };
  top.Perform(CM_STYLECHANGED);
  EXPECT_EQ(freed, nullptr);
  EXPECT_EQ(moved->Count[CM_STYLECHANGED], 0);
  // The walk has to go on past the two missing siblings, not stop at the first gap.
  EXPECT_EQ(last->Count[CM_STYLECHANGED], 1);
  moved->SetParent(&top);
}

// Each result is read straight after the setter, with no widget made and no events processed in
// between.
TEST(LclControls, BoundsAreFinalAtOnce)
{
  TWinControl parent(nullptr);
  parent.SetBounds(0, 0, 300, 200);
  auto* c = LclTestAdd<TWinControl>(parent, 10, 20, 30, 40);
  EXPECT_EQ(c->BoundsRect(), Bounds(10, 20, 30, 40));
  // The width of 30 is over the new limit of 25, so setting the limit shrinks the control at once.
  c->Constraints().SetMaxWidth(25);
  EXPECT_EQ(c->Width(), 25);
  // Aligned to the top it would take the parent's full width of 300, but the limit holds it at 25.
  // The height stays at 40.
  c->SetAlign(alTop);
  EXPECT_EQ(c->BoundsRect(), Bounds(0, 0, 25, 40));  // clamped to the constraint
  // A maximum of 0 means no limit. Lifting it aligns the control again, and the width goes from 25
  // to 300.
  c->Constraints().SetMaxWidth(0);
  EXPECT_EQ(c->BoundsRect(), Bounds(0, 0, 300, 40));
}

// The client-size setters keep the frame outside the client rectangle, and a
// class's own setter is the one a caller of the base reaches.
TEST(LclControls, ClientSizeSetters)
{
  TWinControl framed(nullptr);
  framed.SetBounds(0, 0, 50, 50);
  framed.SetBorderStyle(bsSingle);
  // Taken from the style in use, since the frame's width differs between styles. With a frame of 0
  // the sums below would prove nothing, hence the assertion.
  const int frame = QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  ASSERT_GT(frame, 0);
  // Going through the base class checks that the setters are virtual: TControl alone would not add
  // the frame.
  TControl& control = framed;
  control.SetClientWidth(80);
  control.SetClientHeight(40);
  // The client size is what was asked for and the frame is added on both sides: with a frame of 2,
  // for example, 80 becomes a width of 84.
  EXPECT_EQ(framed.Width(), 80 + 2 * frame);
  EXPECT_EQ(framed.Height(), 40 + 2 * frame);
  EXPECT_EQ(framed.ClientRect(), Rect(0, 0, 80, 40));

  struct TRowsControl : TWinControl {  // whole rows of 16 pixels only
    using TWinControl::TWinControl;
    // Integer division drops the part of a row: 70 / 16 is 4, and 4 * 16 gives the 64 expected
    // below.
    void SetClientHeight(int Value) override { TWinControl::SetClientHeight(Value / 16 * 16); }
  } rows(nullptr);
  TControl& base = rows;
  base.SetClientHeight(70);
  EXPECT_EQ(rows.ClientHeight(), 64);
}

TEST(LclControls, PerformCallsTheHandlerWithItsRecord)
{
  struct TKeyControl : TWinControl {
    using TWinControl::TWinControl;
    // The typed record is a view of the general message: what is written to CharCode and Result
    // here is what the sender finds in WParam and Result.
    void CNKeyDown(TLMKey& Message) override
    {
      EXPECT_EQ(Message.CharCode, VK_RETURN);
      Message.CharCode = 0;
      Message.Result = 7;
    }
  } c(nullptr);
  EXPECT_EQ(c.Perform(CN_KEYDOWN, VK_RETURN), 7);
  EXPECT_EQ(c.Perform(WM_APP + 1), 0);  // no handler: the default one
  // Perform builds its own record and returns just the result. Handing WndProc a record of the
  // test's own lets it see what the handler did to WParam.
  TLMessage m{CN_KEYDOWN, VK_RETURN, 0, 0};
  c.WndProc(m);
  EXPECT_EQ(m.WParam, 0u);  // the handler consumed the key
}

// Linking and later changes follow different rules: linking leaves a value the control has set
// itself, while a change in the action overwrites it.
TEST(LclControls, AnActionsValuesReachItsControl)
{
  struct TRuns {
    int Count = 0;
    void Run(void*) { ++Count; }
  } runs;
  // Held by a pointer so that the action can go before the control does.
  auto action = std::make_unique<TAction>(nullptr);
  action->SetCaption("Run");
  action->SetEnabled(false);
  action->SetHint("Runs it");
  action->OnExecute = VtMethod<&TRuns::Run>(&runs);
  TCountingControl c(nullptr);
  // Has to be set before the link is made; this is the value that linking must leave alone.
  c.SetHint("Own hint");
  c.SetAction(action.get());
  EXPECT_EQ(c.Caption(), "Run");
  EXPECT_FALSE(c.Enabled());
  EXPECT_EQ(c.Hint(), "Own hint");  // linking keeps a value of the control's own
  action->SetCaption("Go");
  action->SetEnabled(true);
  EXPECT_EQ(c.Caption(), "Go");
  EXPECT_TRUE(c.Enabled());
  EXPECT_EQ(c.Hint(), "Runs it");  // a change reaches every value
  c.Click();  // no OnClick: the action runs
  EXPECT_EQ(runs.Count, 1);
  // Freeing the action must clear the control's link to it. The click below would otherwise call
  // into a freed object; with the link gone the count stays at 1.
  action.reset();
  EXPECT_EQ(c.Action(), nullptr);
  EXPECT_EQ(c.ActionLink(), nullptr);
  c.Click();
  EXPECT_EQ(runs.Count, 1);
}

TEST(LclControls, PostMessageRunsLaterAndNeverForAFreedControl)
{
  // Both are made on the heap so that b can be freed while its message is still waiting.
  auto* a = new TCountingControl(nullptr);
  auto* b = new TCountingControl(nullptr);
  a->PostMessage(WM_APP + 1, 5);
  b->PostMessage(WM_APP + 1, 6);
  EXPECT_EQ(a->Count[WM_APP + 1], 0);
  delete b;
  // Delivers what is queued without running an event loop. The message for b must have gone with
  // it, since its control no longer exists.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(a->Count[WM_APP + 1], 1);
  delete a;
}

// State set before a widget exists has to show up in it when it is made, state set afterwards has
// to reach it directly, and both have to survive making it again.
TEST(LclControls, HandlesAreMadeLazilyAndKeepTheState)
{
  TCountingControl form(nullptr);
  form.SetBounds(10, 10, 300, 200);
  form.SetCaption("Window");
  auto* child = new TCountingControl(&form);
  child->SetParent(&form);
  child->SetBounds(5, 6, 70, 30);  // before the widget exists
  child->SetEnabled(false);
  child->SetCursor(crHandPoint);
  child->SetAccessibleName("Child");
  auto* graphic = LclTestAdd<TGraphicControl>(form, 100, 10, 20, 20);
  auto* hidden = new TCountingControl(&form);
  // Hidden before it is placed, so neither the placing nor the making of the form's widget gives
  // it one.
  hidden->SetVisible(false);
  hidden->SetParent(&form);
  EXPECT_FALSE(form.HandleAllocated());
  EXPECT_FALSE(child->HandleAllocated());
  EXPECT_EQ(graphic->Widget(), nullptr);

  // A child's widget needs the parent's to sit in, so asking for it makes the form's too. That in
  // turn gives the graphic control its widget, without a request of its own.
  child->HandleNeeded();  // the parent's first
  ASSERT_TRUE(form.HandleAllocated());
  QWidget* w = child->Widget();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->parentWidget(), form.Handle());
  EXPECT_EQ(w->geometry(), QRect(5, 6, 70, 30));
  EXPECT_FALSE(w->isEnabled());
  EXPECT_EQ(w->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(w->accessibleName(), "Child");
  EXPECT_EQ(form.Handle()->windowTitle(), "Window");
  ASSERT_NE(graphic->Widget(), nullptr);
  EXPECT_EQ(graphic->Widget()->parentWidget(), form.Handle());
  EXPECT_EQ(graphic->Widget()->focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(hidden->HandleAllocated());  // made when shown
  hidden->Show();
  EXPECT_TRUE(hidden->HandleAllocated());
  // A parentless one becomes a window when it becomes visible.
  TWinControl window(nullptr);
  // Hidden first, so that asking for the handle makes the widget without putting a window on the
  // screen.
  window.SetVisible(false);
  window.HandleNeeded();
  EXPECT_FALSE(window.Handle()->isVisible());
  TWinControl later(nullptr);
  // It has to be hidden first: setting Visible to the value it already has would change nothing
  // and make no widget.
  later.SetVisible(false);
  later.SetVisible(true);
  ASSERT_TRUE(later.HandleAllocated());
  EXPECT_TRUE(later.Handle()->isWindow());
  EXPECT_TRUE(later.Handle()->isVisible());

  // From here the setters have to pass the values on to the existing widget. The creation counts
  // of 1 below show that it was not replaced to do so.
  child->SetBounds(7, 8, 50, 20);  // after
  child->SetEnabled(true);
  form.SetCaption("Renamed");
  EXPECT_EQ(w->geometry(), QRect(7, 8, 50, 20));
  EXPECT_TRUE(w->isEnabled());
  EXPECT_EQ(form.Handle()->windowTitle(), "Renamed");
  EXPECT_EQ(child->CreateWndCount, 1);
  EXPECT_EQ(form.CreateWndCount, 1);

  // Turns null when the widget is destroyed, which shows that RecreateWnd replaced it. The plain
  // pointer w is stale from then until it is read again.
  QPointer<QWidget> old = w;
  // Disabled is not a new widget's default, so finding it there afterwards shows that it was taken
  // from the control's state.
  child->SetEnabled(false);
  child->RecreateWnd();
  EXPECT_TRUE(old.isNull());
  w = child->Widget();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->geometry(), QRect(7, 8, 50, 20));
  EXPECT_FALSE(w->isEnabled());
  EXPECT_EQ(w->accessibleName(), "Child");
  EXPECT_EQ(child->CreateWndCount, 2);
  EXPECT_EQ(child->Count[WM_DESTROY], 1);

  form.RecreateWnd();  // the children's widgets go and come with it, each once
  // The child had reached 2 widgets and 1 WM_DESTROY through its own RecreateWnd; the form's adds
  // exactly one to each.
  EXPECT_EQ(form.CreateWndCount, 2);
  EXPECT_EQ(child->CreateWndCount, 3);
  EXPECT_EQ(child->Count[WM_DESTROY], 2);
  EXPECT_EQ(child->Widget()->parentWidget(), form.Handle());
  EXPECT_EQ(graphic->Widget()->parentWidget(), form.Handle());
  EXPECT_EQ(child->Widget()->geometry(), QRect(7, 8, 50, 20));
}

TEST(LclControls, CreateParamsBecomeWindowFlagsAndAFrame)
{
  struct TPopup : TWinControl {
    using TWinControl::TWinControl;
    // The inherited call fills in the defaults, so it has to come first; the changes below are
    // made to its result.
    void CreateParams(TCreateParams& Params) override
    {
      TWinControl::CreateParams(Params);
      // The child style is taken out as the popup style goes in, since a window is one or the
      // other.
      Params.Style = (Params.Style & ~WS_CHILD) | WS_POPUP;
      Params.ExStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_CLIENTEDGE;
    }
  } popup(nullptr);
  popup.SetVisible(false);
  popup.SetBounds(0, 0, 100, 50);
  // Without a widget there is no frame yet, so the client area is the full width. Asking for the
  // handle on the next line applies the parameters, and the frame then takes its width off both
  // sides.
  EXPECT_EQ(popup.ClientWidth(), 100);
  const Qt::WindowFlags flags = popup.Handle()->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::Tool));
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  ASSERT_GT(popup.FrameWidth(), 0);
  EXPECT_EQ(popup.ClientWidth(), 100 - 2 * popup.FrameWidth());
  EXPECT_FALSE(popup.Handle()->isVisible());
}

// A control whose widget is a Qt label: its factory is registered once for
// the class and serves the classes derived from it.
int GLabelFactoryRegistrations = 0;

class TLabelControl : public TWinControl {
public:
  using TWinControl::TWinControl;
  int Downs = 0;
  // Can run for more than one control, and for derived classes as well, so it has to put up with
  // being called again.
  void WSRegisterClass() override
  {
    TWinControl::WSRegisterClass();
    // Asks for TLabelControl by name and not for the object's own class. A derived control
    // therefore finds the registration already there and does not add a second.
    if (LclWidgetFactoryRegistered(typeid(TLabelControl))) return;
    ++GLabelFactoryRegistrations;
    LclRegisterWidgetFactory<TLabelControl>([](TWinControl& Control, const TCreateParams& Params) -> QWidget* {
      auto* label = new QLabel(QString::fromStdString(Params.Caption), Params.WndParent);
      // A QLabel knows nothing of the control tree. The bridge passes its events to the control;
      // without it the click in the test below would not reach MouseDown.
      LclInstallEventBridge(Control, *label);
      return label;
    });
  }
  void MouseDown(TMouseButton, TShiftState, int, int) override { ++Downs; }
};

TEST(LclControls, AFactoryPerClassRegisteredOnce)
{
  // Adds nothing, so its label can come from nowhere but the base class's factory.
  struct TDerivedLabel : TLabelControl {
    using TLabelControl::TLabelControl;
  };
  TWinControl form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  auto* a = new TLabelControl(&form);
  auto* b = new TDerivedLabel(&form);
  auto* plain = new TCustomControl(&form);
  a->SetCaption("A");
  // The casts give the list one element type; the three pointers differ in type and the list could
  // not be deduced without them.
  for (TControl* c : {static_cast<TControl*>(a), static_cast<TControl*>(b), static_cast<TControl*>(plain)})
    c->SetParent(&form);
  form.HandleNeeded();
  ASSERT_NE(qobject_cast<QLabel*>(a->Widget()), nullptr);
  EXPECT_EQ(qobject_cast<QLabel*>(a->Widget())->text(), "A");
  EXPECT_NE(qobject_cast<QLabel*>(b->Widget()), nullptr);
  // A control without a factory of its own still gets the general widget, so the label's factory
  // does not leak to unrelated classes.
  EXPECT_NE(dynamic_cast<TLclWidget*>(plain->Widget()), nullptr);
  // Two label controls were given widgets, but the registration ran once.
  EXPECT_EQ(GLabelFactoryRegistrations, 1);
  EXPECT_EQ(LclFindControl(a->Widget()), a);
  QTest::mouseClick(a->Widget(), Qt::LeftButton);  // a Qt widget's events reach the control too
  EXPECT_EQ(a->Downs, 1);
}

TEST(LclControls, AccessibilityObjectsComeFromTheControl)
{
  struct TButtonLike : TCustomControl {
    using TCustomControl::TCustomControl;
    // Runs when accessibility asks for the widget's interface, so the widget it is built on exists
    // by then.
    QAccessibleInterface* CreateAccessibleObject() override
    {
      return new QAccessibleWidget(Widget(), QAccessible::Button, "pressable");
    }
  };
  TWinControl form(nullptr);
  form.SetVisible(false);
  auto* button = new TButtonLike(&form);
  button->SetParent(&form);
  form.HandleNeeded();
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button->Widget());
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->role(), QAccessible::Button);
  QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(form.Handle());
  ASSERT_NE(plain, nullptr);
  // The same query on a control without the override must not give a button, or the check above
  // would say nothing.
  EXPECT_NE(plain->role(), QAccessible::Button);
  // The second way to set a role: by property, with no override. The form already has its widget,
  // so placing the bar is enough to give it one too.
  auto* bar = new TCustomControl(&form);
  bar->SetAccessibleRole(larToolBar);
  bar->SetAccessibleName("Tools");
  bar->SetParent(&form);
  QAccessibleInterface* barFace = QAccessible::queryAccessibleInterface(bar->Widget());
  ASSERT_NE(barFace, nullptr);
  EXPECT_EQ(barFace->role(), QAccessible::ToolBar);
  EXPECT_EQ(barFace->text(QAccessible::Name), "Tools");
}

// ---------------------------------------------------------------------------
// Events from the widgets

std::string ShiftText(TShiftState S)
{
  std::string t;
  // The names are looked up by the enumeration's value, so they have to stay in its order, with
  // "double" at ssDouble. Shift and the left button give "shift+left"; an empty set gives an empty
  // text, which is why some expected log lines end in a space.
  static const char* const Names[] = {"shift", "alt", "ctrl", "meta", "left", "right", "middle", "double"};
  for (int i = 0; i <= ssDouble; ++i)
    if (S.Contains(static_cast<TShiftStateEnum>(i))) t += std::string(t.empty() ? "" : "+") + Names[i];
  return t;
}

// Writes each event as one line of text, so that a test can compare a whole sequence, its order
// included. Several overrides log without calling the inherited method, which keeps further
// effects out of the log.
class TInputControl : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
  std::vector<std::string> Log;
  LRESULT HintResult = 0;
  // A copy, so that a test can look at the request after the message and its record are gone.
  THintInfo LastHint;

  void Add(const std::string& S) { Log.push_back(S); }
  static std::string At(int X, int Y) { return std::to_string(X) + "," + std::to_string(Y); }

  // Logged before the inherited call, because that call runs OnMouseDown, and a handler may free
  // this control. Nothing of it may be touched afterwards.
  void MouseDown(TMouseButton B, TShiftState S, int X, int Y) override
  {
    Add("down " + std::to_string(B) + " " + At(X, Y) + " " + ShiftText(S));
    TCustomControl::MouseDown(B, S, X, Y);
  }
  void MouseUp(TMouseButton B, TShiftState S, int X, int Y) override
  {
    Add("up " + std::to_string(B) + " " + At(X, Y) + " " + ShiftText(S));
    TCustomControl::MouseUp(B, S, X, Y);
  }
  void MouseMove(TShiftState S, int X, int Y) override { Add("move " + At(X, Y) + " " + ShiftText(S)); }
  void Click() override
  {
    Add("click");
    TCustomControl::Click();
  }
  void DblClick() override { Add("dblclick"); }
  void MouseEnter() override { Add("enter"); }
  void MouseLeave() override { Add("leave"); }
  // The precise flag is read here because it holds just while the wheel event is being handled.
  // Returning true reports the event as handled.
  bool DoMouseWheel(TShiftState S, int Delta, TPoint P) override
  {
    Add("wheel " + std::to_string(Delta) + " " + At(P.X, P.Y) + " " + ShiftText(S) +
        (LclWheelEventIsPrecise() ? " precise" : ""));
    return true;
  }
  bool DoMouseWheelHorz(TShiftState S, int Delta, TPoint P) override
  {
    Add("hwheel " + std::to_string(Delta) + " " + At(P.X, P.Y) + " " + ShiftText(S));
    return true;
  }
  // Off, the control claims the request for itself and no menu follows. A test turns it on to let
  // the request go on to the popup menu.
  bool Unhandled = false;
  void DoContextPopup(TPoint P, bool& Handled) override
  {
    Add("popup " + At(P.X, P.Y));
    Handled = !Unhandled;
  }
  void CMHintShow(TCMHintShow& Message) override
  {
    LastHint = *Message.HintInfo;
    Message.Result = HintResult;
  }
  // Off at first, so that focus changes do not get into the logs that the mouse tests compare in
  // full.
  bool LogFocus = false;
  void WMSetFocus(TLMSetFocus& Message) override
  {
    if (LogFocus) Add("setfocus " + Name(Message.FocusedWnd));
  }
  void WMKillFocus(TLMKillFocus& Message) override
  {
    if (LogFocus) Add("killfocus " + Name(Message.FocusedWnd));
  }
  void DoEnter() override
  {
    if (LogFocus) Add("doenter");
  }
  void DoExit() override
  {
    if (LogFocus) Add("doexit");
  }
  // Gives the old size and the new one. A pure move has the same size on both sides, and no resize
  // line follows it.
  void WMWindowPosChanged(TLMWindowPosChanged& Message) override
  {
    const TWindowPos& p = *Message.WindowPos;
    Add("poschanged " + std::to_string(p.OldWidth) + "x" + std::to_string(p.OldHeight) + " to " +
        std::to_string(p.cx) + "x" + std::to_string(p.cy));
  }
  void Resize() override
  {
    Add("resize");
    TCustomControl::Resize();
  }
  // Records whether the widget is still there when the message comes, which is what the destroy
  // test is about.
  void WMDestroy(TLMDestroy&) override { Add(Widget() ? "destroy with widget" : "destroy without widget"); }
  static std::string Name(TControl* C) { return C ? C->Name() : "none"; }
};

// Form owns Control and is declared before it, so it exists when Control is made with it as owner.
// A test may free Control itself, as the form then no longer holds it.
struct TInputFixture : testing::Test {
  TWinControl Form{nullptr};
  TInputControl* Control = new TInputControl(&Form);

  void SetUp() override
  {
    Form.SetBounds(0, 0, 200, 200);
    Control->SetName("control");
    Control->SetBounds(10, 10, 100, 100);
    Control->SetParent(&Form);
    Form.Show();
    // Mouse events and painting need a window that is really on the screen, so the tests start
    // after that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.Handle()));
    // Placing and showing have logged size changes; each test starts with an empty log.
    Control->Log.clear();
  }
  QWidget* W() { return Control->Widget(); }
  // Hands the log over and empties it in one step, so each comparison covers just the events since
  // the one before.
  std::vector<std::string> Take() { return std::exchange(Control->Log, {}); }
  using TLog = std::vector<std::string>;
};

TEST_F(TInputFixture, ClickDoubleClickAndReleaseOutside)
{
  QTest::mouseClick(W(), Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 6));
  // The click comes before the up, and the button is missing from the release's shift state
  // because it is no longer held.
  EXPECT_EQ(Take(), (TLog{"down 0 5,6 shift+left", "click", "up 0 5,6 shift"}));
  QTest::mouseMove(W(), QPoint(1, 1));  // Qt drops a move to where the pointer is (a test before left it)
  Take();
  QTest::mouseMove(W(), QPoint(20, 30));  // moves without a button reach the control too
  const TLog moved = Take();
  ASSERT_FALSE(moved.empty());
  // The last entry is compared because more than one move may arrive. The first 11 characters are
  // "move 20,30 "; the shift text after them is left open.
  EXPECT_EQ(moved.back().substr(0, 11), "move 20,30 ");

  // What a widget gets of a double click: press, release, press, double
  // click, release.
  const auto send = [&](QEvent::Type Type, Qt::MouseButtons Buttons, quint64 Time) {
    QMouseEvent e(Type, QPointF(7, 8), W()->mapToGlobal(QPointF(7, 8)), Qt::LeftButton, Buttons, Qt::NoModifier);
    e.setTimestamp(Time);
    QApplication::sendEvent(W(), &e);
  };
  send(QEvent::MouseButtonPress, Qt::LeftButton, 100000);
  send(QEvent::MouseButtonRelease, Qt::NoButton, 100010);
  send(QEvent::MouseButtonPress, Qt::LeftButton, 100100);
  send(QEvent::MouseButtonDblClick, Qt::LeftButton, 100100);
  send(QEvent::MouseButtonRelease, Qt::NoButton, 100110);
  // Five events give these six entries. The second press and the double-click event, both at time
  // 100100, together give one dblclick and one down marked double, not a down each.
  EXPECT_EQ(Take(), (TLog{"down 0 7,8 left", "click", "up 0 7,8 ", "dblclick", "down 0 7,8 left+double", "up 0 7,8 "}));
  QTest::mouseDClick(W(), Qt::LeftButton, {}, QPoint(7, 8));  // a lone double-click event
  EXPECT_EQ(Take(), (TLog{"dblclick", "down 0 7,8 left+double"}));

  QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(5, 5));
  // The control is 100 wide, so 150 lies outside. The release is still reported, with its real
  // position, but it makes no click.
  QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(150, 5));  // outside: no click
  EXPECT_EQ(Take(), (TLog{"down 0 5,5 left", "up 0 150,5 "}));

  QTest::mouseClick(W(), Qt::RightButton, Qt::ControlModifier, QPoint(1, 2));
  // The right button is number 1 and gives a down and an up but no click.
  EXPECT_EQ(Take(), (TLog{"down 1 1,2 ctrl+right", "up 1 1,2 ctrl"}));

  TControlStyle style = Control->ControlStyle();
  // Without this style the presses and releases still arrive; just the click between them is left
  // out.
  style.Exclude(csClickEvents);
  Control->SetControlStyle(style);
  QTest::mouseClick(W(), Qt::LeftButton, {}, QPoint(5, 6));
  EXPECT_EQ(Take(), (TLog{"down 0 5,6 left", "up 0 5,6 "}));
}

TEST_F(TInputFixture, WheelWithCoarseAndPixelDeltas)
{
  const QPointF at(5, 6), global = W()->mapToGlobal(QPointF(5, 6));
  QWheelEvent coarse(at, global, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
      false);
  QApplication::sendEvent(W(), &coarse);
  // Has a pixel delta as well, which marks it as precise. The control is still told the angle
  // delta: 40, not 3.
  QWheelEvent fine(at, global, QPoint(0, 3), QPoint(0, 40), Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
  QApplication::sendEvent(W(), &fine);
  // Qt counts leftwards positive; the controls count to the right.
  QWheelEvent sideways(at, global, QPoint(), QPoint(-240, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(W(), &sideways);
  EXPECT_EQ(Take(), (TLog{"wheel -120 5,6 ctrl", "wheel 40 5,6  precise", "hwheel 240 5,6 "}));
  // The flag must not stay set once the event is over, or a later coarse wheel would be taken for
  // a precise one.
  EXPECT_FALSE(LclWheelEventIsPrecise());
}

TEST_F(TInputFixture, EnterLeaveContextMenuAndPositionChanges)
{
  QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), W()->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(W(), &enter);
  EXPECT_TRUE(Control->MouseInClient());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(W(), &leave);
  EXPECT_FALSE(Control->MouseInClient());
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(3, 4), W()->mapToGlobal(QPoint(3, 4)));
  QApplication::sendEvent(W(), &menu);
  EXPECT_EQ(Take(), (TLog{"enter", "leave", "popup 3,4"}));

  // Unhandled, the request shows the popup menu (the parent's here).
  static std::vector<std::pair<TControl*, TPoint>> popups;
  popups.clear();
  TPopupMenu formMenu(nullptr);  // made first: making one installs the menus' own hook
  LclSetPopupMenuHook([](TControl& C, TPopupMenu&, TPoint P) {
    popups.emplace_back(&C, P);
    return true;
  });
  // Takes the hook out again on each way out of the test, including an assertion that returns
  // early.
  const auto unhook = VtOnScopeExit([] { LclSetPopupMenuHook(nullptr); });
  Control->Unhandled = true;
  QApplication::sendEvent(W(), &menu);
  EXPECT_TRUE(popups.empty());  // no menu
  Form.SetPopupMenu(&formMenu);
  QApplication::sendEvent(W(), &menu);
  ASSERT_EQ(popups.size(), 1u);
  // The menu belongs to the form, but the hook is told the control that was clicked, with the
  // point in screen coordinates.
  EXPECT_EQ(popups[0].first, Control);
  EXPECT_EQ(popups[0].second, Control->ClientToScreen(Point(3, 4)));
  // The menu is local to this test and goes before the fixture's form, so the form must let go of
  // it here.
  Form.SetPopupMenu(nullptr);
  Take();

  Control->SetBounds(10, 10, 120, 100);
  EXPECT_EQ(Take(), (TLog{"poschanged 100x100 to 120x100", "resize"}));
  Control->SetLeft(20);  // moved, same size
  EXPECT_EQ(Take(), (TLog{"poschanged 120x100 to 120x100"}));

  // Goes past the control and straight to its widget; the control's own size has to follow.
  Form.Handle()->resize(260, 220);  // a window sized from outside
  EXPECT_EQ(Form.Width(), 260);
  EXPECT_EQ(Form.Height(), 220);
}

TEST_F(TInputFixture, AHintRequestCarriesTheControlAndItsCursorRectangle)
{
  static std::vector<std::string> shown;
  shown.clear();
  // The hooks that were in place are kept and put back at the end, so that later tests find them
  // as they were.
  const TLclHintHooks before =
      LclSetHintHooks({.Show = [](TControl& C, THintInfo& Info) { shown.push_back(C.Name() + " " + Info.HintStr); }});
  const auto unhook = VtOnScopeExit([&] { LclSetHintHooks(before); });
  Control->SetHint("Tip");
  QHelpEvent help(QEvent::ToolTip, QPoint(7, 8), W()->mapToGlobal(QPoint(7, 8)));
  QApplication::sendEvent(W(), &help);
  EXPECT_TRUE(shown.empty());  // ShowHint is off

  Control->SetShowHint(true);
  QApplication::sendEvent(W(), &help);
  EXPECT_EQ(Control->LastHint.HintControl, Control);
  // The rectangle is the control's whole area in its own coordinates, so it starts at 0,0 and not
  // at the control's place in the form.
  EXPECT_EQ(Control->LastHint.CursorRect, Rect(0, 0, 100, 100));
  EXPECT_EQ(Control->LastHint.CursorPos, Point(7, 8));
  EXPECT_EQ(Control->LastHint.HintStr, "Tip");
  EXPECT_EQ(shown, std::vector<std::string>{"control Tip"});
  // A result other than 0 stops the request before the hook, so the count of hints shown stays at
  // 1.
  Control->HintResult = 1;  // the control cancels it
  QApplication::sendEvent(W(), &help);
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(TInputFixture, FocusMessagesNameTheOtherControl)
{
  auto* other = new TInputControl(&Form);
  other->SetName("other");
  other->SetBounds(120, 10, 50, 50);
  other->SetParent(&Form);
  Control->SetTabStop(true);
  other->SetTabStop(true);
  // Focus goes to widgets of the active window, so the form has to be active before SetFocus can
  // be checked.
  QApplication::setActiveWindow(Form.Handle());
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.Handle()));
  // Logging starts after the activation, which may move the focus by itself.
  Control->LogFocus = other->LogFocus = true;
  other->Log.clear();
  Control->SetFocus();
  ASSERT_TRUE(Control->Focused());
  other->SetFocus();
  EXPECT_TRUE(other->Focused());
  EXPECT_FALSE(Control->Focused());
  const TLog log = Take();
  // Gaining the focus and losing it give two entries each. The first one names whoever had the
  // focus before, which the test does not fix, so it is not compared.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1], "doenter");
  EXPECT_EQ(TLog(log.begin() + 2, log.end()), (TLog{"killfocus other", "doexit"}));
  EXPECT_EQ(other->Log, (TLog{"setfocus control", "doenter"}));
}

TEST_F(TInputFixture, DestroyComesWhileTheWidgetIsThere)
{
  QPointer<QWidget> w = W();
  // Taking the control out destroys its widget at once but leaves the control alive, so its log
  // can still be read.
  Form.RemoveControl(Control);
  EXPECT_TRUE(w.isNull());
  EXPECT_EQ(Take(), (TLog{"destroy with widget"}));
}

// ---------------------------------------------------------------------------
// Faults

struct TFaultHandlers {
  TControl* Victim = nullptr;
  int Runs = 0;
  void Throw(void*) { throw EInvalidOperation("boom"); }
  // Deletes a control, which may be the very one whose event is running. The handler's own data
  // lives outside it, so counting works in either case.
  void Free(void*)
  {
    ++Runs;
    delete Victim;
  }
  void FreeOnMouse(void*, TMouseButton, TShiftState, int, int)
  {
    ++Runs;
    delete Victim;
  }
};

// Collects what reaches the application's exception handler for as long as it lives. The handler
// holds a pointer to this object, so the destructor has to put the old one back.
struct TCaughtExceptions {
  std::vector<std::string> Texts;
  // Initialised before the constructor's body runs, so it still gets the handler that was there
  // before.
  TVtExceptionHandler Old = VtGetApplicationExceptionHandler();
  TCaughtExceptions()
  {
    VtSetApplicationExceptionHandler([this](void*, const std::exception_ptr& E) {
      try {
        // The handler is given a pointer to the exception; throwing it again is the way to get at
        // its text.
        std::rethrow_exception(E);
      } catch (const std::exception& e) {
        Texts.push_back(e.what());
      }
    });
  }
  ~TCaughtExceptions() { VtSetApplicationExceptionHandler(Old); }
};

TEST_F(TInputFixture, AnExceptionFromAHandlerStopsAtTheDispatcher)
{
  TCaughtExceptions caught;
  TFaultHandlers handlers;
  Control->OnClick = VtMethod<&TFaultHandlers::Throw>(&handlers);
  QTest::mouseClick(W(), Qt::LeftButton, {}, QPoint(5, 6));
  EXPECT_EQ(caught.Texts, std::vector<std::string>{"boom"});
  Control->OnPaint = VtMethod<&TFaultHandlers::Throw>(&handlers);
  caught.Texts.clear();
  // Paints at once, inside this call, so the exception has been through the dispatcher when it
  // returns. There may be more than one paint, hence the check of the last text.
  W()->repaint();
  ASSERT_FALSE(caught.Texts.empty());
  EXPECT_EQ(caught.Texts.back(), "boom");
  // The form may paint again, and the handler object is local to this test.
  Control->OnPaint = {};

  struct TThrowing : TWinControl {
    using TWinControl::TWinControl;
    int Later = 0;
    void DefaultHandler(TLMessage& M) override
    {
      if (M.Msg == WM_APP + 1) throw EInvalidOperation("posted");
      if (M.Msg == WM_APP + 2) ++Later;
    }
  } posting(nullptr);
  // The first message throws and the second counts. Both are delivered by one call below, so the
  // exception must not take the second with it.
  posting.PostMessage(WM_APP + 1);
  posting.PostMessage(WM_APP + 2);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(caught.Texts.back(), "posted");
  EXPECT_EQ(posting.Later, 1);  // the loop went on
}

TEST_F(TInputFixture, AControlFreedInItsOwnHandlerGetsNothingMore)
{
  TFaultHandlers handlers;
  handlers.Victim = Control;
  Control->OnClick = VtMethod<&TFaultHandlers::Free>(&handlers);
  QPointer<QWidget> w = W();
  // Kept in the test, because the control's own log goes with the control.
  int ups = 0;
  struct TUps {
    int* Count;
    void Up(void*, TMouseButton, TShiftState, int, int) { ++*Count; }
  } upCounter{&ups};
  Control->OnMouseUp = VtMethod<&TUps::Up>(&upCounter);
  QTest::mouseClick(W(), Qt::LeftButton, {}, QPoint(5, 6));
  EXPECT_EQ(handlers.Runs, 1);
  EXPECT_EQ(ups, 0);  // no MouseUp after the click freed it
  EXPECT_EQ(Form.ControlCount(), 0);
  // The widget was in the middle of its mouse event when its control went, so its deletion may be
  // put off. This carries out the deletions that are waiting.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());

  // Freed on the press: the release reaches a widget without a control.
  auto* second = new TInputControl(&Form);
  second->SetBounds(0, 0, 50, 50);
  second->SetParent(&Form);
  handlers.Victim = second;
  second->OnMouseDown = VtMethod<&TFaultHandlers::FreeOnMouse>(&handlers);
  w = second->Widget();
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(5, 6));
  ASSERT_FALSE(w.isNull());  // still handling its event when its control went
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(5, 6));
  // One run for each of the two controls freed: the release after the second one ran no handler.
  EXPECT_EQ(handlers.Runs, 2);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());
}

TEST(LclFaults, AWindowFreedFromItsChildsHandler)
{
  struct TFreeForm {
    std::unique_ptr<TWinControl> Form;
    void Free(void*) { Form.reset(); }
  } owner{std::make_unique<TWinControl>(nullptr)};
  owner.Form->SetBounds(0, 0, 100, 100);
  auto* button = new TCustomControl(owner.Form.get());
  button->SetBounds(10, 10, 30, 20);
  button->SetParent(owner.Form.get());
  button->OnClick = VtMethod<&TFreeForm::Free>(&owner);
  owner.Form->Show();
  // Taken before the click, since the form and the button cannot be asked for them afterwards.
  QPointer<QWidget> window = owner.Form->Handle(), w = button->Widget();
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(owner.Form, nullptr);
  // The window has to be gone as soon as the click returns. The button's widget, whose event was
  // running, is given until the deferred deletions are done.
  EXPECT_TRUE(window.isNull());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());
}

TEST(LclFaults, FreeingAnOwnerFreesEachControlAndWidgetOnce)
{
  // Static because the local classes below use them, and a local class cannot reach the function's
  // automatic variables. They are set to 0 separately for a repeated run.
  static int freed = 0, destroys = 0;
  freed = destroys = 0;
  struct TCounted : TCustomControl {
    using TCustomControl::TCustomControl;
    ~TCounted() override { ++freed; }
    // Counts the message just when the widget is still there, so one that came too late would
    // leave the total short.
    void WMDestroy(TLMDestroy&) override { destroys += Widget() != nullptr; }
  };
  struct TCountedGraphic : TGraphicControl {
    using TGraphicControl::TGraphicControl;
    ~TCountedGraphic() override { ++freed; }
  };
  auto form = std::make_unique<TCounted>(nullptr);
  form->SetBounds(0, 0, 200, 200);
  // Made before their parents, so the owner frees parents first.
  auto* graphic = new TCountedGraphic(form.get());
  auto* inner = new TCounted(form.get());
  auto* panel = new TCounted(form.get());
  panel->SetParent(form.get());
  inner->SetParent(panel);
  // The tree is now form, panel, inner, graphic, the reverse of the order in which the three
  // children were made.
  graphic->SetParent(inner);
  form->Show();
  std::map<QObject*, int> destroyed;
  std::vector<QPointer<QWidget>> widgets;
  for (TControl* c : {static_cast<TControl*>(form.get()), static_cast<TControl*>(panel),
           static_cast<TControl*>(inner), static_cast<TControl*>(graphic)}) {
    ASSERT_NE(c->Widget(), nullptr);
    widgets.emplace_back(c->Widget());
    // The address serves as a key and is not followed, as the object is on its way out. The map is
    // declared outside the loop and outlives the widgets.
    QObject::connect(c->Widget(), &QObject::destroyed, [&destroyed](QObject* O) { ++destroyed[O]; });
  }
  form.reset();
  EXPECT_EQ(freed, 4);
  // The panel and the inner control were told while their widgets were there
  // (the form's own override cannot run from its destructor).
  EXPECT_EQ(destroys, 2);
  // Four entries mean four different widgets, and a count of 1 for each means that neither the
  // owner nor the parent destroyed one a second time.
  EXPECT_EQ(destroyed.size(), 4u);
  for (const auto& [widget, count] : destroyed) EXPECT_EQ(count, 1);
  for (const auto& w : widgets) EXPECT_TRUE(w.isNull());
}

}  // namespace
