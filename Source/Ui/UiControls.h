// The bases of the program's drawn controls and the resolution scaling every
// control uses. Design sizes are given for 96 pixels per inch and the design
// text height of the form; ScaleValue and UiChangeScale turn them into
// pixels.
//
// - TUiCustomControl (windowed) and TUiGraphicControl (light) paint in one
//   step, DoPaint, during which Focused answers the state captured when the
//   paint began; they react to rescaling in DoChangeScale (from ChangeScale
//   with ADpiChange false, from a resolution change with true) and to
//   resizing in DoResize.
// - A windowed base may show a material behind its content
//   (CocoaVisualEffect) and redraw when its window becomes or stops being
//   active (RedrawOnKeyWindowChange); both may be set before the widget
//   exists.
// - The helpers on controls are free functions with the control first; a
//   nullptr control scales by 1.0.
#pragma once

#include "LclControls.h"
#include "LclTypes.h"
#include "UiCocoaVisualEffectView.h"

#include <cmath>
#include <cstdint>

class TCanvas;
class TCustomForm;
class TFont;

// The size of a check box or radio button mark: UiDpiScale(16, 0).
extern int DefaultCheckWidth;
extern int DefaultCheckHeight;

// AValue at APPI pixels per inch (96 when APPI is 0).
int UiDpiScale(int AValue, int APPI);
// The screen's resolution as the controls see it: always 96.
inline int UiScreenPixelsPerInch() { return 96; }

inline int UiCeil(float S) { return static_cast<int>(std::ceil(S)); }
inline int UiFloor(float S) { return static_cast<int>(std::floor(S)); }
inline float UiDiv(float A, float B) { return A / B; }
inline void UiInc(float& A, float B) { A += B; }

// ---------------------------------------------------------------------------
// Scaling

// The form a component belongs to: from AComponent along its owners to the
// first control, that control's top-level parent form; nullptr without one.
TCustomForm* UiGetOwnerForm(const TComponent* AComponent);

// The scale factor of the control's owner form when it is a TUiForm, else 1.0.
float GetScaleFactor(const TControl* AControl);
// V times the factor: the factor as a percentage (rounded half to even),
// then MulDiv(V, Percent, 100). The double form is not rounded; points and
// rectangles scale each coordinate, sizes cx and cy.
int ScaleValue(const TControl* AControl, int V);
double ScaleValue(const TControl* AControl, double V);
TPoint ScaleValue(const TControl* AControl, TPoint P);
TRect ScaleValue(const TControl* AControl, const TRect& R);
TSize ScaleValue(const TControl* AControl, TSize S);
// Left and Top kept, Right and Bottom scaled as a point.
TRect ScaleRectSize(const TControl* AControl, const TRect& R);
// Between 96 pixels per inch and the control's (always 96).
int UiScaleFrom96(const TControl* AControl, int V);
int UiScaleTo96(const TControl* AControl, int V);

int GetUiCheckWidth(const TControl* AControl);
int GetUiRadioWidth(const TControl* AControl);
int GetUiCheckHeight(const TControl* AControl);
// The style's scroll-bar extent (vertical bar's width, horizontal bar's height).
int GetUiScrollWidth(const TControl* AControl);
int GetUiScrollHeight(const TControl* AControl);
// The width of a split button's drop-down part at 96 pixels per inch.
int GetUiBtnDropdownWidth(const TControl* AControl);
// The control's border spacing.
TControlBorderSpacing& GetMargins(const TControl* AControl);
// True: 3 plain pixels on each side, Around 0; false: all 0.
void SetAlignWithMargins(TControl* AControl, bool AValue);
// SetBounds of the control that owns ASpacing.
void SetControlBounds(TControlBorderSpacing& ASpacing, int ALeft, int ATop, int AWidth, int AHeight);

// Brings a control made at run time to the scale of its form (a TUiForm;
// other forms leave it alone): the resolution step when the form is not at
// 96 pixels per inch, then ChangeScale(form's text height, design text
// height at 96), then the anchoring base bounds of the subtree, children
// first. Alignment of a windowed control is held meanwhile and released on
// every path.
void UiChangeScale(TControl* AControl);

// Font Height times M / D (AScaleFont is not consulted).
void ChangeScale(TFont& AFont, int M, int D, bool AScaleFont = false);

// Fill R with the brush, nothing when the brush colour is clNone.
void FillRect(TCanvas& ACanvas, const TRect& R);
void FillRect(TCanvas& ACanvas, int X1, int Y1, int X2, int Y2);

// ---------------------------------------------------------------------------
// The control bases

// Paint focus state: 0 outside painting, 1 painting without focus, 2 with.
enum class TUiPaintFocus : std::uint8_t { None, Unfocused, Focused };

class TUiCustomControl : public TCustomControl {
public:
  explicit TUiCustomControl(TComponent* AOwner);

  const TUiCocoaVisualEffect& CocoaVisualEffect() const { return FCocoaVisualEffect; }
  // Stores; an existing widget is updated, or made again when Enabled changed.
  void SetCocoaVisualEffect(const TUiCocoaVisualEffect& AValue);
  bool RedrawOnKeyWindowChange() const { return FRedrawOnKeyWindowChange; }
  void SetRedrawOnKeyWindowChange(bool AValue);
  // The wheel delta not yet turned into whole rows.
  int WheelRemainder() const { return FWheelRemainder; }
  void SetWheelRemainder(int AValue) { FWheelRemainder = AValue; }

  // The rescaling hook (the base does nothing).
  virtual void DoChangeScale(int M, int D, bool ADpiChange);
  // Canvas.Font := Font.
  virtual void InitCanvasFont();
  // The paint proper; the base raises OnPaint.
  virtual void DoPaint();
  // A size change; the base raises OnResize.
  virtual void DoResize();

  // Captures the focus state, DoPaint, InitCanvasFont; the state is reset
  // also when painting raises.
  void Paint() override;
  // The captured state while painting, else the widget's focus.
  bool Focused() override;
  void CMFontChanged(TLMessage& Message) override;
  void ChangeScale(int M, int D) override;
  void DoAutoAdjustLayout(TLayoutAdjustmentPolicy Mode, double XProportion, double YProportion) override;
  void DoOnResize() override;
  void CreateWnd() override;
  void WSRegisterClass() override;

protected:
  void PushColorToWidget() override;

private:
  TUiCocoaVisualEffect FCocoaVisualEffect;
  bool FRedrawOnKeyWindowChange = false;
  TUiPaintFocus FPaintFocus = TUiPaintFocus::None;
  int FWheelRemainder = 0;
};

class TUiGraphicControl : public TGraphicControl {
public:
  explicit TUiGraphicControl(TComponent* AOwner);

  virtual void DoChangeScale(int M, int D, bool ADpiChange);
  virtual void InitCanvasFont();
  virtual void DoPaint();
  virtual void DoResize();

  void Paint() override;
  // The captured state while painting, else whether it has a parent that
  // is focused.
  virtual bool Focused();
  void CMFontChanged(TLMessage& Message) override;
  void ChangeScale(int M, int D) override;
  void DoAutoAdjustLayout(TLayoutAdjustmentPolicy Mode, double XProportion, double YProportion) override;
  void DoOnResize() override;
  // Scrolls the parent's pixels inside the bounds by DX, DY and repaints what
  // was uncovered; nothing without a parent or when hidden.
  void ScrollBy(int DX, int DY);

private:
  TUiPaintFocus FPaintFocus = TUiPaintFocus::None;
};

// The widget-set side of TUiCustomControl.
class TUiCocoaWSCustomControl {
public:
  // The widget of a TUiCustomControl, with its material when enabled.
  static QWidget* CreateHandle(TWinControl& AWinControl, const TCreateParams& AParams);
  // The widget repaints when its window's active state changes (AValue) or
  // no longer does.
  static void SetRedrawsOnWindowKeyOrMainChange(TWinControl& AWinControl, bool AValue);
};
