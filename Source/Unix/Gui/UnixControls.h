// The native view of the large drawn areas (the compare bodies), which scroll
// often and repaint expensively. It stands on the window's backing store,
// which already keeps the drawn pixels:
// - the view is opaque (WA_OpaquePaintEvent), so Qt neither paints the parent
//   beneath it nor repaints what the view itself can keep; a control whose
//   colour is clNone gets a transparent view instead (the parent shows where
//   the control paints nothing);
// - ScrollRect moves pixels inside the backing store (QWidget::scroll) and
//   repaints only the strip they uncovered;
// - SetNeedsDisplayInRect is update(R): Qt merges the pending rectangles, so a
//   rectangle asked for twice paints once;
// - a resize, a hide and a change of screen repaint the whole view;
// - a paint event paints its dirty region through the control's Paint, the
//   canvas clipped to that region.
// The first failure while a view paints or scrolls sets BadJuju: from then
// on every such view fills plain and ignores scrolls. A paint failure never
// leaves the paint event; it is reported once, from the event loop after the
// paint, as EVtAssertionFailed "BitmapContext Error in drawRect" with the
// failure's message as its detail (DebugContext).
#pragma once

#include "LclControls.h"
#include "LclTypes.h"
#include "LclWidgets.h"

#include <typeinfo>

// Set by the first paint or scroll failure of a body view; stays set for the
// rest of the run (tests put it back).
extern bool BadJuju;

class TUiCocoaCustomScrollControl : public TLclWidget {
public:
  TUiCocoaCustomScrollControl(TWinControl& Control, QWidget* Parent, Qt::WindowFlags Flags = {});

  // Scrolls the pixels inside R (view coordinates) by DX to the right and DY
  // downwards, and repaints what they uncovered. Pixels are moved only when R
  // lies within the view and the moved pixels stay inside R (|DX| below R's
  // width, |DY| below its height); otherwise the union of R and R moved by
  // the delta is repainted, cut to the view. Nothing when BadJuju is set or R
  // is empty. A failure sets BadJuju and passes on.
  void ScrollRect(const TRect& R, int DX, int DY);
  // Schedules a repaint of R (view coordinates).
  void SetNeedsDisplayInRect(const TRect& R);

protected:
  bool event(QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;

private:
  // Opaque unless the control's colour is clNone; a change repaints all.
  void SyncOpaque();
};

// The widget-set class of the compare body controls: their handle creation
// makes a TUiCocoaCustomScrollControl the body's native view. A body class
// calls Register<TBody>() from its WSRegisterClass.
struct TUiCocoaWSBodyControl {
  static QWidget* CreateHandle(TWinControl& AWinControl, const TCreateParams& AParams);
  template <typename TBody>
  static void Register()
  {
    if (!LclWidgetFactoryRegistered(typeid(TBody))) LclRegisterWidgetFactory<TBody>(&CreateHandle);
  }
};

// The body view of Control; nullptr when its widget is not made or is of
// another kind.
TUiCocoaCustomScrollControl* UiCocoaScrollControlOf(const TWinControl& Control);
