/*
 * Checks how a control takes on a visual-effect material, and how an event monitor gets mouse
 * events before the control they are meant for. The material tests read the result from the widget
 * itself: its fill flag, its palette role and HasVisualEffect. The monitor tests click on a
 * counting control and compare the handler's calls with the presses that arrived. There the owner
 * holds the monitor whose handler runs on that same owner, so destroying the owner ends the
 * monitor too.
 */
#include "UiCocoaVisualEffectView.h"

#include "LclGraphics.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiControls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>

// A pane that names its material (for the screenshot).
class TUiMaterialPane : public TUiCustomControl {
public:
  using TUiCustomControl::TUiCustomControl;
  void DoPaint() override
  {
    // A clear brush keeps the text from painting a box over the material behind it.
    Canvas().Brush().SetStyle(bsClear);
    // The selected material fills with the highlight colour, so its text needs the matching
    // contrast colour.
    Canvas().Font().SetColor(Widget()->backgroundRole() == QPalette::Highlight ? clHighlightText : clWindowText);
    TTextStyle style;
    style.SingleLine = false;
    Canvas().TextRect(Rect(4, 4, Width() - 4, Height() - 4), 4, 4, Caption(), style);
  }
};

class UiVisualEffect : public TLclWindowTest {
protected:
  UiVisualEffect() : TLclWindowTest(580, 150) {}
};

namespace {

// All three signs must agree: the widget fills itself, with the expected palette role, and carries
// the effect. A control with no widget yet counts as not showing it, and that test has to come
// first because the others dereference the widget.
bool ShowsMaterial(TControl& Control, QPalette::ColorRole Role)
{
  QWidget* w = Control.Widget();
  return w && w->autoFillBackground() && w->backgroundRole() == Role &&
         TUiCocoaWSVisualEffectCustomControl::HasVisualEffect(*w);
}

}  // namespace

TEST_F(UiVisualEffect, EnablingRecreatesTheWidgetAndOtherChangesUpdateIt)
{
  // Both lambdas below ask the control for its widget at each call. A pointer kept here would
  // dangle once the widget is made again, and the mark goes away with the old widget.
  auto* c = Make<TUiCustomControl>(10, 10, 100, 50);
  // A mark on the current widget tells whether it was made again.
  const auto mark = [&] { c->Widget()->setProperty("testMark", true); };
  const auto same = [&] { return c->Widget()->property("testMark").isValid(); };
  ASSERT_TRUE(c->Widget());
  EXPECT_FALSE(TUiCocoaWSVisualEffectCustomControl::HasVisualEffect(*c->Widget()));
  EXPECT_FALSE(c->Widget()->autoFillBackground());
  mark();

  c->SetCocoaVisualEffect(UiCocoaSidebarVisualEffect);
  EXPECT_FALSE(same());
  EXPECT_TRUE(ShowsMaterial(*c, QPalette::Window));
  // The new widget has no mark, so it gets one before the next change can be judged.
  mark();

  c->SetCocoaVisualEffect(UiCocoaContentHeaderVisualEffect);
  EXPECT_TRUE(same());
  EXPECT_TRUE(ShowsMaterial(*c, QPalette::Button));
  c->SetCocoaVisualEffect({0, true, 10, 1});  // the state alone
  EXPECT_TRUE(same());

  // Going back to no effect makes the widget again, as enabling did. The new one must have no fill
  // left over and must be showing, as the old one was.
  c->SetCocoaVisualEffect(UiCocoaNoVisualEffect);
  EXPECT_FALSE(same());
  EXPECT_FALSE(TUiCocoaWSVisualEffectCustomControl::HasVisualEffect(*c->Widget()));
  EXPECT_FALSE(c->Widget()->autoFillBackground());
  EXPECT_TRUE(c->Widget()->isVisible());
}

TEST_F(UiVisualEffect, MaterialSetBeforeTheWidgetAndHiddenControlsStayHidden)
{
  auto* early = new TUiCustomControl(Window.get());
  // There is no parent yet, so the control has to remember the material and apply it when its
  // widget is made.
  early->SetCocoaVisualEffect(UiCocoaUnderPageVisualEffect);
  early->SetParent(Window.get());
  early->SetBounds(10, 10, 50, 50);
  EXPECT_TRUE(ShowsMaterial(*early, QPalette::Mid));

  auto* hidden = Make<TUiCustomControl>(70, 10, 50, 50);
  hidden->SetVisible(false);
  // Enabling the material makes a new widget while the control is hidden. That widget must not
  // appear by itself, and must still have the material when the control is shown later.
  hidden->SetCocoaVisualEffect(UiCocoaTitleBarVisualEffect);
  ASSERT_TRUE(hidden->HandleAllocated());
  EXPECT_TRUE(ShowsMaterial(*hidden, QPalette::Window));
  EXPECT_TRUE(hidden->Widget()->isHidden());
  hidden->SetVisible(true);
  EXPECT_TRUE(hidden->Widget()->isVisible());
  EXPECT_TRUE(ShowsMaterial(*hidden, QPalette::Window));
}

TEST_F(UiVisualEffect, EachMaterialHasItsRoleAndKeepsItThroughColourChanges)
{
  struct TCase {
    const char* Name;
    TUiCocoaVisualEffect Effect;
    QPalette::ColorRole Role;
  } cases[] = {
      {"title bar", UiCocoaTitleBarVisualEffect, QPalette::Window},
      {"sidebar", UiCocoaSidebarVisualEffect, QPalette::Window},
      {"sidebar selected", UiCocoaSidebarSelectedVisualEffect, QPalette::Highlight},
      {"content background", UiCocoaContentBackgroundVisualEffect, QPalette::Base},
      {"content header", UiCocoaContentHeaderVisualEffect, QPalette::Button},
      {"under page", UiCocoaUnderPageVisualEffect, QPalette::Mid},
  };
  std::vector<TUiCustomControl*> controls;
  // Six panes of 90 pixels at steps of 95 run from 5 to 570, inside the window's width of 580.
  int x = 5;
  for (const TCase& c : cases) {
    auto* control = Make<TUiMaterialPane>(x, 5, 90, 140);
    control->SetCaption(c.Name);
    control->SetCocoaVisualEffect(c.Effect);
    controls.push_back(control);
    x += 95;
  }
  LclTestShot(*Window->Handle(), "visual-effects");  // light and dark palettes
  // The controls were added in the order of the cases, so one index serves both.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Name);
    EXPECT_EQ(TUiCocoaWSVisualEffectCustomControl::MaterialRole(cases[i].Effect.Material), cases[i].Role);
    // The application palette changed twice for the shots; a colour of the
    // control's own or of its parent does not take the material away.
    EXPECT_TRUE(ShowsMaterial(*controls[i], cases[i].Role));
    controls[i]->SetColor(clRed);
    EXPECT_TRUE(ShowsMaterial(*controls[i], cases[i].Role));
  }
  Window->SetColor(clYellow);
  // Taking the parent's colour is a second way for a colour to reach the control, after the red
  // set directly above.
  for (TUiCustomControl* c : controls) c->SetParentColor(true);
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_TRUE(ShowsMaterial(*controls[i], cases[i].Role));
}

// ---------------------------------------------------------------------------
// The event monitor

class TUiMonitorTarget : public TUiCustomControl {
public:
  using TUiCustomControl::TUiCustomControl;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override
  {
    ++Downs;
    TUiCustomControl::MouseDown(Button, Shift, X, Y);
  }
  int Downs = 0;
};

namespace {

// Owns a monitor and is the target of its handler. Proc binds this object's address, so the owner
// must stay in place while the monitor lives.
struct TMonitorOwner {
  void Handle(void* /*Sender*/, QEvent*& Event)
  {
    ++Calls;
    // Event is a reference to the monitor's own pointer; setting it to null swallows the event,
    // and leaving it lets the event pass.
    if (Swallow) Event = nullptr;
    // Destroys the monitor while its handler is still running, so this comes last and nothing here
    // uses the monitor afterwards.
    if (FreeInHandler) Monitor.reset();
  }
  TUiNSEventMonitorProc Proc() { return VtMethod<&TMonitorOwner::Handle>(this); }
  std::unique_ptr<TUiNSEventMonitor> Monitor;
  int Calls = 0;
  bool Swallow = false;
  bool FreeInHandler = false;
};

}  // namespace

class UiEventMonitor : public TLclWindowTest {
protected:
  UiEventMonitor() : TLclWindowTest(200, 100) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    Target = Make<TUiMonitorTarget>(10, 10, 100, 50);
  }
  // On the widget, or through its window as the platform delivers it (the
  // window's event, then the widget's copy).
  void Click(Qt::MouseButton Button = Qt::LeftButton, bool ThroughWindow = false)
  {
    // The target sits at (10, 10), so (30, 30) in the window is the same spot as (20, 20) on the
    // widget.
    if (ThroughWindow)
      QTest::mouseClick(Window->Handle()->windowHandle(), Button, {}, QPoint(30, 30));
    else
      QTest::mouseClick(Target->Widget(), Button, {}, QPoint(20, 20));
  }
  TUiMonitorTarget* Target = nullptr;
};

TEST_F(UiEventMonitor, AnsweringNoneSwallowsTheClickAndAnsweringItLetsItPass)
{
  // Calls counts the events that match the mask: one for a press, two for press and release. In
  // "other kind" the handler would swallow, but a right click does not match the left mask, so it
  // is not called and the press arrives. In "window passed once" the window's event and the
  // widget's copy must count as one, giving 2 calls and not 4.
  struct TCase {
    const char* Name;
    std::uint64_t Mask;
    Qt::MouseButton Button;
    bool Swallow;
    int Calls, Downs;
    bool ThroughWindow = false;
  } cases[] = {
      {"swallowed", UiNSEventMaskLeftMouseDown, Qt::LeftButton, true, 1, 0},
      {"passed", UiNSEventMaskLeftMouseDown, Qt::LeftButton, false, 1, 1},
      {"press and release", UiNSEventMaskLeftMouseDown | UiNSEventMaskLeftMouseUp, Qt::LeftButton, false, 2, 1},
      {"other kind", UiNSEventMaskLeftMouseDown, Qt::RightButton, true, 0, 1},
      {"right swallowed", UiNSEventMaskRightMouseDown, Qt::RightButton, true, 1, 0},
      {"window swallowed", UiNSEventMaskLeftMouseDown, Qt::LeftButton, true, 1, 0, true},
      {"window passed once", UiNSEventMaskLeftMouseDown | UiNSEventMaskLeftMouseUp, Qt::LeftButton, false, 2, 1, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new owner for each case: its monitor goes at the end of the loop body and cannot see the
    // next case's click.
    TMonitorOwner owner;
    owner.Swallow = c.Swallow;
    owner.Monitor = std::make_unique<TUiNSEventMonitor>(c.Mask, owner.Proc());
    Target->Downs = 0;
    Click(c.Button, c.ThroughWindow);
    EXPECT_EQ(owner.Calls, c.Calls);
    EXPECT_EQ(Target->Downs, c.Downs);
  }
}

TEST_F(UiEventMonitor, AfterDestroyTheHandlerNeverRuns)
{
  TMonitorOwner owner;
  owner.Swallow = true;
  owner.Monitor = std::make_unique<TUiNSEventMonitor>(UiNSEventMaskLeftMouseDown, owner.Proc());
  Click();
  owner.Monitor.reset();
  Click();
  // The first click was swallowed and the second came after the reset, so one call and one press
  // remain.
  EXPECT_EQ(owner.Calls, 1);
  EXPECT_EQ(Target->Downs, 1);

  // Freed by its own handler (a drop-down closing on the click).
  owner.FreeInHandler = true;
  owner.Monitor = std::make_unique<TUiNSEventMonitor>(UiNSEventMaskLeftMouseDown, owner.Proc());
  // Swallow is still set, so this click adds a call but no press. The next finds no monitor and
  // adds a press but no call, which makes both totals 2.
  Click();
  EXPECT_FALSE(owner.Monitor);
  Click();
  QApplication::processEvents();
  EXPECT_EQ(owner.Calls, 2);
  EXPECT_EQ(Target->Downs, 2);
}
