/*
 * Tests how sizes follow the scale factor of the form that holds a control, and how the two base
 * controls pass painting, resizing and rescaling on to their hooks. TScaledForm supplies a form
 * with a known factor for the scaling functions. TRecorder sits on top of either base, logs the
 * hook calls and can raise from inside them, so a test can compare the log and then look for state
 * left behind. The last tests join both halves: TRunTimeControls puts recorders on a form of
 * chosen text height, and UiChangeScale is judged by the new bounds and the logged ratio.
 */
#include "UiControls.h"

#include "LclForms.h"
#include "LclGraphics.h"
#include "LclShims.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiForms.h"
#include "UiText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QStyle>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A shown form scaled by M / D (its scale factor M / D) with a control on it.
struct TScaledForm {
  // The form is rescaled before the control is added, so the control keeps its 10 by 10 bounds and
  // the factor alone is what differs between cases.
  TScaledForm(int M, int D)
  {
    Form = std::make_unique<TUiForm>(nullptr);
    Form->SetBounds(0, 0, 200, 100);
    Form->ChangeScale(M, D);
    Control = LclTestAdd<TUiCustomControl>(*Form, 0, 0, 10, 10);
  }
  // The form is held here and freed with the struct; Control is a plain pointer that the struct
  // does not delete.
  std::unique_ptr<TUiForm> Form;
  TUiCustomControl* Control = nullptr;
};

}  // namespace

TEST(UiScaling, DpiScaleTakesZeroAs96)
{
  EXPECT_EQ(UiDpiScale(16, 0), 16);
  EXPECT_EQ(UiDpiScale(16, 144), 24);
  // -7 * 144 / 96 is -10.5, which is rounded away from zero to -11.
  EXPECT_EQ(UiDpiScale(-7, 144), -11);
  EXPECT_EQ(DefaultCheckWidth, 16);
  EXPECT_EQ(DefaultCheckHeight, 16);
}

TEST(UiScaling, IntegerValueRoundsThePercentHalfToEvenAndTheProductAwayFromZero)
{
  struct TCase {
    int M, D;  // the form's factor M / D
    // Two roundings follow each other: the factor becomes a whole percentage, then the product is
    // rounded. With 9 / 8 the percentage is 112, so 100 gives 112, where a single step from 112.5
    // would give 113.
    int V, Expected;
  } cases[] = {
      {3, 2, 7, 11},     // 10.5 away from zero
      {3, 2, -7, -11},
      {9, 8, 100, 112},  // 112.5 percent rounds to 112
      {9, 8, 8, 9},      // 8.96
      {2, 1, -3, -6},
      {1, 1, 7, 7},
      {5, 4, 2, 3},      // 2.5
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.M) + "/" + std::to_string(c.D) + " of " + std::to_string(c.V));
    TScaledForm f(c.M, c.D);
    EXPECT_FLOAT_EQ(GetScaleFactor(f.Control), static_cast<float>(c.M) / c.D);
    EXPECT_EQ(ScaleValue(f.Control, c.V), c.Expected);
  }
}

TEST(UiScaling, OtherFormsScaleEachCoordinate)
{
  TScaledForm f15(3, 2);
  const TControl* c = f15.Control;
  // The floating-point form is not rounded: 7 * 1.5 stays 10.5.
  EXPECT_DOUBLE_EQ(ScaleValue(c, 7.0), 10.5);
  EXPECT_EQ(ScaleValue(c, Point(7, -7)), Point(11, -11));
  // Edges are rounded one by one: 7 becomes 11 and 10 becomes 15, so a width of 3 turns into 4 and
  // not into a rounded 4.5.
  EXPECT_EQ(ScaleValue(c, Rect(7, 3, 10, 20)), Rect(11, 5, 15, 30));
  EXPECT_EQ(ScaleValue(c, TSize{7, 3}), (TSize{11, 5}));
  // Left and Top stay while Right and Bottom are scaled as coordinates: 20 * 1.5 = 30. The
  // rectangle thus grows from 10 to 20 wide, and at factor 2, below, to 30.
  EXPECT_EQ(ScaleRectSize(c, Rect(10, 10, 20, 20)), Rect(10, 10, 30, 30));

  TScaledForm f2(2, 1);
  EXPECT_EQ(ScaleRectSize(f2.Control, Rect(10, 10, 20, 20)), Rect(10, 10, 40, 40));
  EXPECT_EQ(ScaleValue(f2.Control, Rect(10, 10, 20, 20)), Rect(20, 20, 40, 40));
}

TEST(UiScaling, OnlyATUiFormThatHoldsTheControlScalesIt)
{
  TScaledForm scaled(2, 1);
  // A component owned by the form (not a control) finds it as its owner form.
  auto* component = new TComponent(scaled.Form.get());
  EXPECT_EQ(UiGetOwnerForm(component), scaled.Form.get());
  // A form counts as held by itself, so its own values scale too: 5 becomes 10.
  EXPECT_EQ(ScaleValue(dynamic_cast<const TControl*>(scaled.Form.get()), 5), 10);
  // A control owned by the form but not placed in it belongs to no form.
  auto* loose = new TUiCustomControl(scaled.Form.get());
  EXPECT_EQ(UiGetOwnerForm(loose), nullptr);

  TForm plain(nullptr);
  // The plain form is rescaled by 2 as well, yet the table below expects a factor of 1 for its
  // control: a TForm is found as the owner form but brings no factor.
  plain.ChangeScale(2, 1);
  auto* onPlain = LclTestAdd<TUiCustomControl>(plain, 0, 0, 10, 10);
  EXPECT_EQ(UiGetOwnerForm(onPlain), &plain);

  // An inner form placed in the scaled one: the top-level form counts.
  auto* inner = new TForm(scaled.Form.get());
  inner->SetParent(scaled.Form.get());
  auto* onInner = LclTestAdd<TUiCustomControl>(*inner, 0, 0, 10, 10);
  EXPECT_EQ(UiGetOwnerForm(onInner), scaled.Form.get());

  struct TCase {
    const char* Name;
    const TControl* Control;
    float Factor;
  } cases[] = {
      {"nullptr", nullptr, 1.0f},
      {"not placed", loose, 1.0f},
      {"plain form", onPlain, 1.0f},
      {"inner form of a TUiForm", onInner, 2.0f},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_FLOAT_EQ(GetScaleFactor(c.Control), c.Factor);
    // Repeats the percent step by hand. The factors here are 1 and 2, so the conversion to int
    // loses nothing.
    EXPECT_EQ(ScaleValue(c.Control, 7), MulDiv(7, static_cast<int>(c.Factor * 100), 100));
    EXPECT_EQ(ScaleValue(c.Control, 7.0), 7.0 * c.Factor);
  }
}

TEST(UiScaling, FormFactorFollowsRescalingAndResolutionChanges)
{
  TUiForm form(nullptr);
  form.SetBounds(0, 0, 100, 100);
  EXPECT_FLOAT_EQ(form.ScaleFactor(), 1.0f);
  form.ChangeScale(3, 2);
  form.ChangeScale(3, 2);
  // The factor builds up by multiplication: 1.5 * 1.5 = 2.25, and the step from 96 to 144 makes it
  // 3.375.
  EXPECT_FLOAT_EQ(form.ScaleFactor(), 2.25f);
  form.AutoAdjustLayout(lapAutoAdjustForDPI, 96, 144, 0, 0);
  EXPECT_FLOAT_EQ(form.ScaleFactor(), 3.375f);
  // The design text height is a setting of its own and still has its default of 13 after the three
  // rescalings.
  EXPECT_EQ(form.TextHeight(), 13);
  form.SetTextHeight(15);
  EXPECT_EQ(form.TextHeight(), 15);
}

TEST(UiScaling, HelpersOnControlsFontsAndMargins)
{
  TUiCustomControl control(nullptr);
  // The control has no parent and so no form, which makes these helpers return their plain values.
  EXPECT_EQ(UiScaleFrom96(&control, 20), 20);
  EXPECT_EQ(UiScaleTo96(&control, 20), 20);
  EXPECT_EQ(GetUiCheckWidth(&control), 16);
  EXPECT_EQ(GetUiRadioWidth(&control), 16);
  EXPECT_EQ(GetUiCheckHeight(&control), 16);
  // Taken from the style in use, because the scroll bar's thickness differs between platforms.
  const int extent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  EXPECT_GT(extent, 0);
  EXPECT_EQ(GetUiScrollWidth(&control), extent);
  EXPECT_EQ(GetUiScrollHeight(&control), extent);
  EXPECT_GT(GetUiBtnDropdownWidth(&control), 0);

  SetAlignWithMargins(&control, true);
  // A reference to the control's own spacing, not a copy, so m shows what the later calls change.
  TControlBorderSpacing& m = GetMargins(&control);
  EXPECT_EQ(&m, &control.BorderSpacing());
  EXPECT_EQ((std::vector<int>{m.Left(), m.Top(), m.Right(), m.Bottom(), m.Around()}),
            (std::vector<int>{3, 3, 3, 3, 0}));
  // Set by hand so that switching the margins off has an Around value to clear; switching them on
  // had left it at 0.
  m.SetAround(5);
  SetAlignWithMargins(&control, false);
  EXPECT_EQ((std::vector<int>{m.Left(), m.Top(), m.Right(), m.Bottom(), m.Around()}),
            (std::vector<int>{0, 0, 0, 0, 0}));
  // Takes the spacing object and still moves the control it belongs to.
  SetControlBounds(m, 1, 2, 30, 40);
  EXPECT_EQ(control.BoundsRect(), Bounds(1, 2, 30, 40));

  TFont font;
  font.SetHeight(-13);
  ChangeScale(font, 3, 2);
  EXPECT_EQ(font.Height(), -20);  // -19.5 away from zero
  ChangeScale(font, 2, 0, true);
  // The zero divisor does not raise; the font ends with a height of -1.
  EXPECT_EQ(font.Height(), -1);
}

TEST(UiCanvas, FillRectLeavesTheCanvasAloneForClNone)
{
  struct TCase {
    TColor Brush;
    QRgb Expected;
  } cases[] = {{clNone, qRgb(0, 0, 255)}, {clRed, qRgb(255, 0, 0)}, {clWhite, qRgb(255, 255, 255)}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Brush);
    // Runs the same check on both overloads, the one with a rectangle and the one with four
    // coordinates.
    for (int form = 0; form < 2; ++form) {
      QImage image(8, 8, QImage::Format_RGB32);
      // Blue is none of the brush colours, so a pixel that is still blue was not painted.
      image.fill(qRgb(0, 0, 255));
      {
        QPainter painter(&image);
        TCanvas canvas;
        canvas.BindPainter(&painter);
        canvas.Brush().SetColor(c.Brush);
        if (form == 0)
          FillRect(canvas, Rect(2, 2, 6, 6));
        else
          FillRect(canvas, 2, 2, 6, 6);
        // The canvas lets go of the painter before the painter is destroyed, and the block ends
        // the painting before the pixels are read.
        canvas.BindPainter(nullptr);
      }
      EXPECT_EQ(image.pixel(3, 3), c.Expected);
      // Right and bottom edges are outside the filled area, so the pixel at 6, 6 keeps the
      // background in all cases.
      EXPECT_EQ(image.pixel(6, 6), qRgb(0, 0, 255));
    }
  }
}

// ---------------------------------------------------------------------------
// The bases' hooks

namespace {

struct TScaleCall {
  int M, D;
  bool DpiChange;
  // Lets whole vectors of calls be compared, which checks order and number at once.
  friend bool operator==(const TScaleCall&, const TScaleCall&) = default;
};

// Sits on top of either base control and logs what reaches its hooks. Because the base is a
// template parameter, inherited members have to be named through this-> or TBase.
template <typename TBase>
class TRecorder : public TBase {
public:
  using TBase::TBase;
  void DoChangeScale(int M, int D, bool ADpiChange) override
  {
    // Logged before the possible raise, so a call that fails is on record as well.
    Scales.push_back({M, D, ADpiChange});
    if (RaiseOnScale) throw std::runtime_error("scale hook");
  }
  void DoPaint() override
  {
    ++Paints;
    // Lets a test change the focus in the middle of a paint, before Focused() is asked.
    if (BeforeAsking) BeforeAsking();
    FocusedInPaint.push_back(this->Focused());
    // Spoils the canvas font on purpose; a test can then see whether Paint puts it back.
    this->Canvas().Font().SetHeight(-40);
    if (RaiseOnPaint) throw std::runtime_error("paint");
  }
  void DoResize() override
  {
    ++Resizes;
    // The base must be called here, since it is what runs OnResize.
    TBase::DoResize();
  }
  void Resized(void*) { ++ResizeEvents; }

  std::vector<TScaleCall> Scales;
  std::vector<bool> FocusedInPaint;
  std::function<void()> BeforeAsking;
  int Paints = 0;
  int Resizes = 0;
  int ResizeEvents = 0;
  bool RaiseOnScale = false;
  bool RaiseOnPaint = false;
};

}  // namespace

template <typename T>
class UiBases : public testing::Test {};
using TUiBaseTypes = testing::Types<TUiCustomControl, TUiGraphicControl>;
// Runs the typed tests below once for each of the two base controls.
TYPED_TEST_SUITE(UiBases, TUiBaseTypes);

TYPED_TEST(UiBases, RescalingCallsTheHookWithItsOrigin)
{
  TCustomControl parent(nullptr);
  parent.SetBounds(0, 0, 300, 300);
  auto* c = LclTestAdd<TRecorder<TypeParam>>(parent, 10, 10, 40, 20);
  c->AutoAdjustLayout(lapAutoAdjustForDPI, 96, 144, 0, 0);
  c->ChangeScale(4, 3);
  c->AutoAdjustLayout(lapAutoAdjustForDPI, 96, 96, 0, 0);  // no change: no call
  c->AutoAdjustLayout(lapAutoAdjustForDPI, 96, 120, 0, 0);
  // A resolution step arrives as a percentage with the flag set: 144 / 96 is logged as 150 / 100
  // and 120 / 96 as 125 / 100. ChangeScale passes its own 4 / 3 on, unflagged.
  EXPECT_EQ(c->Scales, (std::vector<TScaleCall>{{150, 100, true}, {4, 3, false}, {125, 100, true}}));
  EXPECT_EQ(c->BoundsRect(), Bounds(25, 25, 100, 50));  // 10*1.5*4/3*1.25, 40*2.5, 20*2.5
}

TYPED_TEST(UiBases, ResizingGoesThroughDoResizeAndKeepsTheEvent)
{
  TCustomControl parent(nullptr);
  parent.SetBounds(0, 0, 300, 300);
  auto* c = LclTestAdd<TRecorder<TypeParam>>(parent, 10, 10, 40, 20);
  c->OnResize = VtMethod<&TRecorder<TypeParam>::Resized>(c);
  // Placing the control may have resized it already, so just the calls from here on are counted.
  const int before = c->Resizes;
  c->SetBounds(10, 10, 50, 20);
  c->SetBounds(12, 12, 50, 20);  // moved only
  EXPECT_EQ(c->Resizes - before, 1);
  EXPECT_EQ(c->ResizeEvents, 1);
}

TYPED_TEST(UiBases, PaintResetsTheCanvasFontAndTheFocusStateAlsoWhenItRaises)
{
  TCustomControl parent(nullptr);
  parent.SetBounds(0, 0, 300, 300);
  auto* c = LclTestAdd<TRecorder<TypeParam>>(parent, 10, 10, 40, 20);
  c->Font().SetHeight(-12);
  EXPECT_EQ(c->Canvas().Font().Height(), -12);  // font change reaches the canvas
  c->Paint();
  // DoPaint has set the height to -40, so -12 shows that Paint restored the control's own font.
  EXPECT_EQ(c->Canvas().Font().Height(), -12);
  c->RaiseOnPaint = true;
  EXPECT_THROW(c->Paint(), std::runtime_error);
  // Outside painting the live state answers again (the parent is not focused).
  EXPECT_FALSE(c->Focused());
  // Two entries, one for each Paint: the second was logged before the exception left the hook.
  EXPECT_EQ(c->FocusedInPaint, (std::vector<bool>{false, false}));
}

TEST(UiBases, GraphicControlIsFocusedThroughItsParent)
{
  TUiGraphicControl alone(nullptr);
  EXPECT_FALSE(alone.Focused());
  // Painting without parent or window must work and leave the answer at false.
  alone.Paint();
  EXPECT_FALSE(alone.Focused());
}

class UiBasesOnWindow : public TLclWindowTest {
protected:
  UiBasesOnWindow() : TLclWindowTest(300, 200) {}
};

TEST_F(UiBasesOnWindow, FocusedInsideDoPaintAnswersTheStateCapturedAtItsStart)
{
  auto* focus = Make<TRecorder<TUiCustomControl>>(10, 10, 100, 50);
  auto* other = Make<TCustomControl>(10, 70, 100, 50);
  focus->SetTabStop(true);
  other->SetTabStop(true);
  // The graphic control sits on the second control, so the two recorders gain and lose the focus
  // in turn.
  auto* light = LclTestAdd<TRecorder<TUiGraphicControl>>(*other, 10, 10, 50, 20);
  focus->SetFocus();
  QApplication::processEvents();
  ASSERT_TRUE(focus->Focused());
  EXPECT_FALSE(light->Focused());
  // Showing the window may have painted already; the logs start empty for the exact comparisons
  // below.
  focus->FocusedInPaint.clear();
  light->FocusedInPaint.clear();
  // While painting, the focus moves away: the paint still sees it captured.
  focus->BeforeAsking = [&] { other->SetFocus(); };
  focus->Paint();
  EXPECT_EQ(focus->FocusedInPaint, std::vector<bool>{true});
  EXPECT_FALSE(focus->Focused());

  // A graphic control is focused when its parent is.
  ASSERT_TRUE(other->Focused());
  EXPECT_TRUE(light->Focused());
  light->BeforeAsking = [&] { focus->SetFocus(); };
  light->Paint();
  EXPECT_EQ(light->FocusedInPaint, std::vector<bool>{true});
  EXPECT_FALSE(light->Focused());

  // The real paint road reaches DoPaint, with the focus captured there.
  ASSERT_TRUE(focus->Focused());
  const int paints = focus->Paints;
  // Drops the hook that moves the focus away, as this paint is to find and leave the control
  // focused.
  focus->BeforeAsking = nullptr;
  focus->Widget()->repaint();
  // repaint() paints at once, so the count can be checked without running the event loop.
  EXPECT_EQ(focus->Paints, paints + 1);
  EXPECT_EQ(focus->FocusedInPaint.back(), true);

  // A paint that raises leaves no captured state behind.
  focus->RaiseOnPaint = true;
  EXPECT_THROW(focus->Paint(), std::runtime_error);
  other->SetFocus();
  // The failed paint began with the focus, so a captured state that was not dropped would still
  // answer true here.
  EXPECT_FALSE(focus->Focused());
  light->RaiseOnPaint = true;
  // The hook set earlier is still in place, so this paint also moves the focus to the other
  // recorder before it raises.
  EXPECT_THROW(light->Paint(), std::runtime_error);
  focus->SetFocus();
  EXPECT_FALSE(light->Focused());
}

TEST_F(UiBasesOnWindow, RedrawOnKeyWindowChangeRepaintsOnActivation)
{
  // Built by hand and not with Make, because the switch has to be set while the control has no
  // parent yet.
  auto* early = new TRecorder<TUiCustomControl>(Window.get());
  early->SetRedrawOnKeyWindowChange(true);  // before the widget exists
  early->SetParent(Window.get());
  early->SetBounds(10, 10, 50, 50);
  auto* later = Make<TRecorder<TUiCustomControl>>(70, 10, 50, 50);
  auto* plain = Make<TRecorder<TUiCustomControl>>(130, 10, 50, 50);
  later->SetRedrawOnKeyWindowChange(true);
  auto* off = Make<TRecorder<TUiCustomControl>>(190, 10, 50, 50);
  off->SetRedrawOnKeyWindowChange(true);
  off->SetRedrawOnKeyWindowChange(false);
  // Lets the first paints happen now, so that they are not taken for a reaction to the events
  // below.
  QApplication::processEvents();
  struct TCase {
    const char* Name;
    TRecorder<TUiCustomControl>* Control;
    bool Repaints;
  } cases[] = {
      {"set before", early, true}, {"set after", later, true}, {"never", plain, false}, {"switched off", off, false}};
  for (QEvent::Type type : {QEvent::WindowDeactivate, QEvent::WindowActivate}) {
    std::vector<int> before;
    for (const TCase& c : cases) before.push_back(c.Control->Paints);
    QEvent event(type);
    // The event goes to the window's widget and not to the controls, so they have to learn of it
    // from there.
    QApplication::sendEvent(Window->Handle(), &event);
    QApplication::processEvents();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(cases[i].Name);
      // Asks for more paints, not for exactly one, since a platform may add some of its own.
      EXPECT_EQ(cases[i].Control->Paints > before[i], cases[i].Repaints);
    }
  }
}

TEST_F(UiBasesOnWindow, GraphicScrollByRepaintsOnlyAPlacedVisibleControl)
{
  auto* light = Make<TRecorder<TUiGraphicControl>>(10, 10, 80, 60);
  TRecorder<TUiGraphicControl> loose(nullptr);
  QApplication::processEvents();
  struct TCase {
    const char* Name;
    bool Visible;
    bool Repaints;
  } cases[] = {{"visible", true, true}, {"hidden", false, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    light->SetVisible(c.Visible);
    // Showing or hiding can cause a paint itself; it is worked off before the count is taken.
    QApplication::processEvents();
    const int before = light->Paints;
    light->ScrollBy(0, -20);  // the bottom 20 rows are uncovered
    QApplication::processEvents();
    EXPECT_EQ(light->Paints > before, c.Repaints);
  }
  loose.ScrollBy(5, 5);
  // Without a parent there is nothing to repaint, and the call must simply return.
  EXPECT_EQ(loose.Paints, 0);
}

// ---------------------------------------------------------------------------
// UiChangeScale

namespace {

// The pixel height of a font whose text height is Wanted, or 0.
int FontHeightFor(int Wanted)
{
  TFont font;
  for (int h = 8; h < 40; ++h) {
    font.SetHeight(-h);
    // Tries pixel heights from 8 to 39 and takes the first that fits. The result depends on the
    // fonts of the machine, so callers must be ready for 0.
    if (UiTextHeight(font) == Wanted) return -h;
  }
  return 0;
}

struct TRunTimeControls {
  explicit TRunTimeControls(int TextHeight)
  {
    Form = std::make_unique<TUiForm>(nullptr);
    Form->SetBounds(0, 0, 600, 400);
    const int height = FontHeightFor(TextHeight);
    // Without a fitting font Panel and Child stay null, which the tests take as the sign to skip.
    if (height == 0) return;
    Form->Font().SetHeight(height);
    Panel = new TRecorder<TUiCustomControl>(Form.get());
    Panel->SetParent(Form.get());
    // The sizes are multiples of 13, so scaling by 16 / 13 comes out whole and no rounding blurs
    // the comparison.
    Panel->SetBounds(13, 26, 130, 65);
    Child = new TRecorder<TUiGraphicControl>(Form.get());
    Child->SetParent(Panel);
    Child->SetBounds(78, 39, 26, 13);  // 26 from the right, 13 from the bottom
    Child->SetAnchors({akRight, akBottom});
  }
  std::unique_ptr<TUiForm> Form;
  TRecorder<TUiCustomControl>* Panel = nullptr;
  TRecorder<TUiGraphicControl>* Child = nullptr;
};

}  // namespace

TEST(UiChangeScale, ScalesARunTimeControlByTheFormsTextHeight)
{
  TRunTimeControls t(16);
  if (!t.Panel) GTEST_SKIP() << "no font size gives a text height of 16";
  ASSERT_EQ(UiTextHeight(t.Form.get(), nullptr), 16);
  UiChangeScale(t.Panel);
  // 16 / 13 at 96 pixels per inch: no resolution step.
  EXPECT_EQ(t.Panel->BoundsRect(), Rect(16, 32, 176, 112));
  EXPECT_EQ(t.Child->BoundsRect(), Rect(96, 48, 128, 64));
  EXPECT_EQ(t.Panel->Scales, (std::vector<TScaleCall>{{16, 13, false}}));
  EXPECT_EQ(t.Child->Scales, (std::vector<TScaleCall>{{16, 13, false}}));
  // The lock on aligning taken during the scaling must be given back.
  EXPECT_FALSE(t.Panel->AlignDisabled());
  // The child keeps its scaled distances from the panel's far edges.
  t.Panel->SetBounds(16, 32, 260, 200);
  // The distances 26 and 13 have become 32 and 16. In a panel of 260 by 200 the child therefore
  // ends at 228, 184 and keeps its size of 32 by 16.
  EXPECT_EQ(t.Child->BoundsRect(), Rect(196, 168, 228, 184));
  // The design text height decides the divisor.
  TRunTimeControls same(16);
  // With a design height of 16 the ratio is 16 / 16, so the panel keeps its bounds.
  same.Form->SetTextHeight(16);
  UiChangeScale(same.Panel);
  EXPECT_EQ(same.Panel->BoundsRect(), Rect(13, 26, 143, 91));
}

TEST(UiChangeScale, LeavesControlsOutsideATUiFormAlone)
{
  TForm plain(nullptr);
  auto* c = LclTestAdd<TRecorder<TUiCustomControl>>(plain, 13, 13, 26, 26);
  UiChangeScale(c);
  // Null is accepted and does nothing.
  UiChangeScale(nullptr);
  EXPECT_EQ(c->BoundsRect(), Bounds(13, 13, 26, 26));
  EXPECT_TRUE(c->Scales.empty());
}

TEST(UiChangeScale, ReleasesAlignmentWhenAHookRaises)
{
  TRunTimeControls t(16);
  if (!t.Panel) GTEST_SKIP() << "no font size gives a text height of 16";
  // The child's hook raises inside the panel's scaling, so the exception passes through while
  // aligning is held.
  t.Child->RaiseOnScale = true;
  EXPECT_THROW(UiChangeScale(t.Panel), std::runtime_error);
  EXPECT_FALSE(t.Panel->AlignDisabled());
  EXPECT_FALSE(t.Form->AlignDisabled());
  // Alignment works again: a right-aligned control follows the panel.
  auto* right = new TUiGraphicControl(t.Form.get());
  right->SetParent(t.Panel);
  right->SetAlign(alRight);
  right->SetWidth(10);
  // A lock that was still held would leave the new control where it was, instead of against the
  // panel's right edge.
  EXPECT_EQ(right->Left(), t.Panel->ClientWidth() - 10);
}
