/*
 * Finds a control's scale through its owner form, applies it to numbers, rectangles, fonts and
 * control trees, and supplies the paint, resize and rescale steps of the two drawn-control bases.
 * The ScaleValue overloads all reach the form through GetScaleFactor and UiGetOwnerForm. In both
 * bases ChangeScale and DoAutoAdjustLayout run the inherited step first and DoChangeScale after
 * it, while Paint and DoOnResize reach the inherited code only through DoPaint and DoResize, so an
 * override of those hooks must call the base to keep the events. Settings that need a widget are
 * kept in fields and applied again when the widget is made.
 */
#include "UiControls.h"

#include "LclForms.h"
#include "LclGraphics.h"
#include "LclShims.h"
#include "LclThemes.h"
#include "LclTypes.h"
#include "LclWidgets.h"
#include "UiForms.h"
#include "UiText.h"
#include "VtScopeGuard.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <cmath>

// Set at run time during start-up, so static objects in other source files must not count on these
// two values while they are being constructed.
int DefaultCheckWidth = UiDpiScale(16, 0);
int DefaultCheckHeight = UiDpiScale(16, 0);

int UiDpiScale(int AValue, int APPI)
{
  // The 0 case becomes 96 and leaves the value as it is; 16 at 144 gives 24.
  return MulDiv(AValue, APPI == 0 ? 96 : APPI, 96);
}

// ---------------------------------------------------------------------------
// Scaling

namespace {
// The factor as a percentage, rounded half to even.
int ScalePercent(const TControl* AControl)
{
  return static_cast<int>(std::nearbyint(GetScaleFactor(AControl) * 100.0f));
}

TPoint ScalePoint(TPoint P, int Percent) { return {MulDiv(P.X, Percent, 100), MulDiv(P.Y, Percent, 100)}; }

// Children before parents, each once.
void UpdateBaseBoundsTree(TControl& AControl)
{
  if (auto* win = dynamic_cast<TWinControl*>(&AControl))
    for (int i = 0; i < win->ControlCount(); ++i) UpdateBaseBoundsTree(*win->Controls(i));
  // Reached after the loop above, so the whole subtree below this control is already done; a
  // control without a window has no children to visit.
  AControl.UpdateBaseBounds(false, true, false);
}
}  // namespace

TCustomForm* UiGetOwnerForm(const TComponent* AComponent)
{
  // The search starts with AComponent itself and ends at the first control found, even when that
  // control has no parent form; owners further up are then not tried.
  for (const TComponent* c = AComponent; c; c = c->Owner())
    if (auto* control = dynamic_cast<const TControl*>(c)) return GetParentForm(const_cast<TControl*>(control), true);
  return nullptr;
}

float GetScaleFactor(const TControl* AControl)
{
  // The cast yields nullptr both for a missing form and for a form of another class, so both cases
  // fall back to 1.0.
  const auto* form = dynamic_cast<const TUiForm*>(UiGetOwnerForm(AControl));
  return form ? form->ScaleFactor() : 1.0f;
}

// Going through the whole percentage can differ from the double overload: with a factor of 1.333,
// 300 becomes 399 here and 399.9 there.
int ScaleValue(const TControl* AControl, int V) { return MulDiv(V, ScalePercent(AControl), 100); }

double ScaleValue(const TControl* AControl, double V) { return V * GetScaleFactor(AControl); }

TPoint ScaleValue(const TControl* AControl, TPoint P) { return ScalePoint(P, ScalePercent(AControl)); }

TRect ScaleValue(const TControl* AControl, const TRect& R)
{
  // Edges are scaled, not the width, so rectangles that share an edge still share it afterwards.
  // The width may differ by a pixel from one scaled alone: at 133 percent the edges 1 and 2 become
  // 1 and 3, while a width of 1 stays 1.
  const int percent = ScalePercent(AControl);
  const TPoint a = ScalePoint(R.TopLeft(), percent);
  const TPoint b = ScalePoint(R.BottomRight(), percent);
  return {a.X, a.Y, b.X, b.Y};
}

TSize ScaleValue(const TControl* AControl, TSize S) { return {ScaleValue(AControl, S.cx), ScaleValue(AControl, S.cy)}; }

TRect ScaleRectSize(const TControl* AControl, const TRect& R)
{
  // The right edge is scaled from 0 and not from Left, so the size grows by the exact factor only
  // for a rectangle at the origin: at 150 percent, 10 to 30 becomes 10 to 45.
  const TPoint b = ScaleValue(AControl, R.BottomRight());
  return {R.Left, R.Top, b.X, b.Y};
}

int UiScaleFrom96(const TControl* AControl, int V)
{
  return MulDiv(V, AControl ? AControl->GetCurrentPPI() : 96, 96);
}

int UiScaleTo96(const TControl* AControl, int V)
{
  return MulDiv(V, 96, AControl ? AControl->GetCurrentPPI() : 96);
}

int GetUiCheckWidth(const TControl* /*AControl*/) { return DefaultCheckWidth; }
int GetUiRadioWidth(const TControl* /*AControl*/) { return DefaultCheckWidth; }
int GetUiCheckHeight(const TControl* /*AControl*/) { return DefaultCheckHeight; }
int GetUiScrollWidth(const TControl* /*AControl*/) { return GetSystemMetrics(SM_CXVSCROLL); }
int GetUiScrollHeight(const TControl* /*AControl*/) { return GetSystemMetrics(SM_CYHSCROLL); }

int GetUiBtnDropdownWidth(const TControl* /*AControl*/)
{
  TThemeServices& themes = ThemeServices();
  return themes.GetDetailSize(themes.GetElementDetails(ttbSplitButtonDropDownNormal)).cx;
}

TControlBorderSpacing& GetMargins(const TControl* AControl) { return AControl->BorderSpacing(); }

void SetAlignWithMargins(TControl* AControl, bool AValue)
{
  const int side = AValue ? 3 : 0;
  TControlBorderSpacing& spacing = AControl->BorderSpacing();
  spacing.SetLeft(side);
  spacing.SetTop(side);
  spacing.SetRight(side);
  spacing.SetBottom(side);
  // Around counts on top of the four sides, so it has to be 0 for each side to be exactly the
  // value set above.
  spacing.SetAround(0);
}

void SetControlBounds(TControlBorderSpacing& ASpacing, int ALeft, int ATop, int AWidth, int AHeight)
{
  ASpacing.Control()->SetBounds(ALeft, ATop, AWidth, AHeight);
}

void UiChangeScale(TControl* AControl)
{
  if (!AControl) return;
  auto* form = dynamic_cast<TUiForm*>(UiGetOwnerForm(AControl));
  if (!form) return;
  auto* win = dynamic_cast<TWinControl*>(AControl);
  if (win) win->DisableAlign();
  // Each DisableAlign needs one EnableAlign, or the control would stop aligning its children.
  // Running at scope end also means that the children are aligned once, with the final sizes.
  const auto enable = VtOnScopeExit([&] {
    if (win) win->EnableAlign();
  });
  // Forms and frames skip the resolution step and get only the text height step below.
  if (form->PixelsPerInch() != 96 && !AControl->AsCustomForm() && !dynamic_cast<TCustomFrame*>(AControl))
    AControl->AutoAdjustLayout(lapAutoAdjustForDPI, 96, form->PixelsPerInch(), 0, 0);
  const int m = UiTextHeight(form, nullptr);
  // The design text height is brought to 96 pixels per inch, because the step above has already
  // covered the resolution: 20 designed at 120 becomes 16.
  const int d = MulDiv(form->TextHeight(), 96, form->DesignTimePPI());
  AControl->ChangeScale(m, d);
  // Has to follow both scaling steps, since anchoring later measures from the bounds recorded
  // here.
  UpdateBaseBoundsTree(*AControl);
}

// A negative Height keeps its sign: -12 with M 3 and D 2 becomes -18.
void ChangeScale(TFont& AFont, int M, int D, bool /*AScaleFont*/) { AFont.SetHeight(MulDiv(AFont.Height(), M, D)); }

void FillRect(TCanvas& ACanvas, const TRect& R)
{
  if (ACanvas.Brush().Color() != clNone) ACanvas.FillRect(R);
}

void FillRect(TCanvas& ACanvas, int X1, int Y1, int X2, int Y2) { FillRect(ACanvas, Rect(X1, Y1, X2, Y2)); }

// ---------------------------------------------------------------------------
// TUiCustomControl

namespace {
// The proportion of a resolution change as the percentage DoChangeScale gets.
int ProportionPercent(double Proportion) { return static_cast<int>(std::nearbyint(Proportion * 100.0)); }
}  // namespace

TUiCustomControl::TUiCustomControl(TComponent* AOwner) : TCustomControl(AOwner) {}

void TUiCustomControl::SetCocoaVisualEffect(const TUiCocoaVisualEffect& AValue)
{
  if (FCocoaVisualEffect == AValue) return;
  FCocoaVisualEffect = AValue;
  // Without a widget the stored value is enough, because CreateHandle reads it when the widget is
  // made.
  if (HandleAllocated()) TUiCocoaWSVisualEffectCustomControl::SetVisualEffect(*this, AValue);
}

void TUiCustomControl::SetRedrawOnKeyWindowChange(bool AValue)
{
  if (FRedrawOnKeyWindowChange == AValue) return;
  FRedrawOnKeyWindowChange = AValue;
  if (HandleAllocated()) TUiCocoaWSCustomControl::SetRedrawsOnWindowKeyOrMainChange(*this, AValue);
}

void TUiCustomControl::DoChangeScale(int /*M*/, int /*D*/, bool /*ADpiChange*/) {}

void TUiCustomControl::InitCanvasFont() { Canvas().SetFont(&Font()); }

void TUiCustomControl::DoPaint() { TCustomControl::Paint(); }

void TUiCustomControl::DoResize() { TCustomControl::DoOnResize(); }

void TUiCustomControl::Paint()
{
  // FPaintFocus is still None at this point, so Focused asks for the real focus; from here until
  // the reset it answers with the captured value.
  FPaintFocus = Focused() ? TUiPaintFocus::Focused : TUiPaintFocus::Unfocused;
  const auto reset = VtOnScopeExit([&] { FPaintFocus = TUiPaintFocus::None; });
  DoPaint();
  // Puts the control's font back on the canvas after DoPaint may have changed it, so that later
  // text measuring starts from the right font.
  InitCanvasFont();
}

bool TUiCustomControl::Focused()
{
  if (FPaintFocus != TUiPaintFocus::None) return FPaintFocus == TUiPaintFocus::Focused;
  return TCustomControl::Focused();
}

void TUiCustomControl::CMFontChanged(TLMessage& Message)
{
  TCustomControl::CMFontChanged(Message);
  InitCanvasFont();
}

void TUiCustomControl::ChangeScale(int M, int D)
{
  TCustomControl::ChangeScale(M, D);
  DoChangeScale(M, D, false);
}

void TUiCustomControl::DoAutoAdjustLayout(TLayoutAdjustmentPolicy Mode, double XProportion, double YProportion)
{
  TCustomControl::DoAutoAdjustLayout(Mode, XProportion, YProportion);
  // Only the horizontal proportion reaches the hook, as a fraction of 100: 1.25 arrives as M 125
  // and D 100.
  DoChangeScale(ProportionPercent(XProportion), 100, true);
}

void TUiCustomControl::DoOnResize() { DoResize(); }

void TUiCustomControl::CreateWnd()
{
  TCustomControl::CreateWnd();
  // A new widget starts without the activation filter, so a setting made earlier is applied here;
  // false needs no call.
  if (FRedrawOnKeyWindowChange) TUiCocoaWSCustomControl::SetRedrawsOnWindowKeyOrMainChange(*this, true);
}

void TUiCustomControl::WSRegisterClass()
{
  TCustomControl::WSRegisterClass();
  // Registration can be reached more than once, so the factory is added only when this type has
  // none yet.
  if (!LclWidgetFactoryRegistered(typeid(TUiCustomControl)))
    LclRegisterWidgetFactory<TUiCustomControl>(&TUiCocoaWSCustomControl::CreateHandle);
}

void TUiCustomControl::PushColorToWidget()
{
  TCustomControl::PushColorToWidget();
  // Comes after the inherited colour push, so the material is applied on top of whatever that call
  // has set.
  if (FCocoaVisualEffect.Enabled && Widget())
    TUiCocoaWSVisualEffectCustomControl::ApplyVisualEffect(*Widget(), FCocoaVisualEffect);
}

// ---------------------------------------------------------------------------
// TUiGraphicControl

TUiGraphicControl::TUiGraphicControl(TComponent* AOwner) : TGraphicControl(AOwner) {}

void TUiGraphicControl::DoChangeScale(int /*M*/, int /*D*/, bool /*ADpiChange*/) {}

void TUiGraphicControl::InitCanvasFont() { Canvas().SetFont(&Font()); }

void TUiGraphicControl::DoPaint() { TGraphicControl::Paint(); }

void TUiGraphicControl::DoResize() { TGraphicControl::DoOnResize(); }

void TUiGraphicControl::Paint()
{
  FPaintFocus = Focused() ? TUiPaintFocus::Focused : TUiPaintFocus::Unfocused;
  const auto reset = VtOnScopeExit([&] { FPaintFocus = TUiPaintFocus::None; });
  DoPaint();
  InitCanvasFont();
}

bool TUiGraphicControl::Focused()
{
  if (FPaintFocus != TUiPaintFocus::None) return FPaintFocus == TUiPaintFocus::Focused;
  // A control without a window cannot hold the focus itself and borrows the state of its parent.
  return Parent() && Parent()->Focused();
}

void TUiGraphicControl::CMFontChanged(TLMessage& Message)
{
  TGraphicControl::CMFontChanged(Message);
  InitCanvasFont();
}

void TUiGraphicControl::ChangeScale(int M, int D)
{
  TGraphicControl::ChangeScale(M, D);
  DoChangeScale(M, D, false);
}

void TUiGraphicControl::DoAutoAdjustLayout(TLayoutAdjustmentPolicy Mode, double XProportion, double YProportion)
{
  TGraphicControl::DoAutoAdjustLayout(Mode, XProportion, YProportion);
  DoChangeScale(ProportionPercent(XProportion), 100, true);
}

void TUiGraphicControl::DoOnResize() { DoResize(); }

void TUiGraphicControl::ScrollBy(int DX, int DY)
{
  // The control's pixels are its own widget's (it lies over the parent's).
  if (!Parent() || !Visible() || !Widget()) return;
  const TRect area = Rect(0, 0, Width(), Height());
  // The same area serves as scroll and clip rectangle, so pixels moved past the bounds are cut
  // off; SW_INVALIDATE queues the uncovered strip for repainting.
  ScrollWindowEx(Widget(), DX, DY, &area, &area, nullptr, nullptr, SW_INVALIDATE);
}

// ---------------------------------------------------------------------------
// TUiCocoaWSCustomControl

namespace {
// The object name is how SetRedrawsOnWindowKeyOrMainChange finds the filter again, so no field has
// to hold a pointer to it.
constexpr const char* RedrawFilterName = "uiRedrawOnActivation";

// Repaints its widget when the window's active state changes.
class TRedrawOnActivation : public QObject {
public:
  // The widget becomes the parent, so the filter is destroyed with it and can be found among its
  // direct children.
  explicit TRedrawOnActivation(QWidget& Widget) : QObject(&Widget) { setObjectName(RedrawFilterName); }

  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    const QEvent::Type type = Event->type();
    if (type == QEvent::WindowActivate || type == QEvent::WindowDeactivate || type == QEvent::ActivationChange)
      static_cast<QWidget*>(Watched)->update();
    // False passes the event on, so the widget still handles the activation itself.
    return false;
  }
};
}  // namespace

QWidget* TUiCocoaWSCustomControl::CreateHandle(TWinControl& AWinControl, const TCreateParams& AParams)
{
  // A control of another class gets a widget without a material.
  const auto* control = dynamic_cast<const TUiCustomControl*>(&AWinControl);
  return TUiCocoaWSVisualEffectCustomControl::CreateHandleWithVisualEffect(
      AWinControl, AParams, control ? control->CocoaVisualEffect() : UiCocoaNoVisualEffect);
}

void TUiCocoaWSCustomControl::SetRedrawsOnWindowKeyOrMainChange(TWinControl& AWinControl, bool AValue)
{
  QWidget* w = AWinControl.Widget();
  if (!w) return;
  // Only direct children are searched, so the filter of a nested control's widget is not mistaken
  // for this one.
  QObject* filter = w->findChild<QObject*>(RedrawFilterName, Qt::FindDirectChildrenOnly);
  // Asking for the state that already holds changes nothing, so repeated calls never install a
  // second filter.
  if (AValue && !filter) {
    w->installEventFilter(new TRedrawOnActivation(*w));
  } else if (!AValue && filter) {
    // Qt takes a destroyed object off the event filter list, so no separate removal is needed.
    delete filter;
  }
}
