// The widgets that stand for the controls' native views, the per-class
// widget factories (the widget-set classes), the bridge that turns Qt events
// into the controls' virtual methods and messages, and the one place where an
// exception from our code is caught before it could cross Qt's event loop.
//
// - TLclWidget is the plain widget of a windowed control (TWinControl); the
//   drawn controls' widget paints through the control's Canvas.
// - A factory makes the widget of one control class from its creation
//   parameters; TWinControl::WSRegisterClass registers it once per class
//   (LclRegisterWidgetFactory<TMyControl>).
// - The bridge: a widget made by a factory reports its events to
//   LclWidgetEvent (TLclWidget does so itself; a wrapped Qt widget, e.g. a
//   QLineEdit, gets LclInstallEventBridge). Mouse, wheel, enter, leave,
//   focus, move and resize, context menu, tool tip (hint request) and paint
//   events reach the control there, inside LclDispatch.
// - Keys: the bridge does not interpret key events; the key dispatch
//   (LclInput.h) filters the application's events and sees them first.
// - The other hooks, each installed by the unit that owns the feature: the
//   hint window (LclSetHintHook), popup menus (LclSetPopupMenuHook),
//   registered cursors (LclSetCursorResolver), the drag manager
//   (LclSetDragHooks, LclControls.h).
#pragma once

#include "LclControls.h"

#include <QCursor>
#include <QWidget>

#include <exception>
#include <functional>
#include <typeinfo>

class QEvent;

// Call inside a catch block: hands the exception in flight to the
// application's exception handler (Sender is the control or nullptr).
void LclHandleException(void* Sender = nullptr);

// Runs Call and hands any exception to the application's exception handler;
// false when one was caught. Every place Qt calls into our code uses it.
template <typename TCall>
bool LclDispatch(void* Sender, TCall&& Call) noexcept
{
  try {
    Call();
    return true;
  } catch (...) {
    LclHandleException(Sender);
    return false;
  }
}

// The control a widget stands for, or nullptr (also once the control is gone).
TControl* LclControlOf(const QObject* Widget);
// The control under a widget: its own or its nearest ancestor's.
TControl* LclFindControl(const QObject* Widget);

// Makes a control's widget from its creation parameters.
using TLclWidgetFactory = QWidget* (*)(TWinControl& Control, const TCreateParams& Params);
using TLclControlTest = bool (*)(const TControl& Control);
void LclRegisterWidgetFactory(const std::type_info& Class, TLclControlTest Test, TLclWidgetFactory Factory);
template <typename TClass>
void LclRegisterWidgetFactory(TLclWidgetFactory Factory)
{
  LclRegisterWidgetFactory(
      typeid(TClass), [](const TControl& C) { return dynamic_cast<const TClass*>(&C) != nullptr; }, Factory);
}
// Whether Class has a factory (WSRegisterClass registers once).
bool LclWidgetFactoryRegistered(const std::type_info& Class);
// The factory of the most derived registered class of Control.
TLclWidgetFactory LclFindWidgetFactory(const TControl& Control);

// Routes one Qt event of Widget to Control; true when the event was taken
// (the widget's own handling is then skipped).
bool LclWidgetEvent(TControl& Control, QWidget& Widget, QEvent& Event);
// Routes a Qt widget's events to Control through an event filter (for
// widgets of Qt's own classes that factories make).
void LclInstallEventBridge(TControl& Control, QWidget& Widget);

// True while a wheel event with pixel deltas or a scroll phase (a trackpad,
// a smooth mouse) is being dispatched.
bool LclWheelEventIsPrecise();

// The shift state of Qt modifiers and buttons (Ctrl is ssCtrl, Super ssMeta).
TShiftState LclShiftState(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons);

// A cursor for a TCursor: the standard shapes here; the cursor registry may
// install a resolver for registered cursors.
using TLclCursorResolver = QCursor (*)(TCursor Cursor);
void LclSetCursorResolver(TLclCursorResolver Resolver);
QCursor LclCursor(TCursor Cursor);
// The Qt shape of a standard cursor (crIBeam the I-beam, crHourGlass wait,
// crAppStart the arrow with the busy mark,
// crHandPoint the pointing hand, crHelp what's-this, crCross the cross,
// crSizeWE and crSizeNS the size arrows, crDrag drag-move; crDefault and
// anything else the arrow).
Qt::CursorShape LclCursorShape(TCursor Cursor);

// A tool-tip event on a control with ShowHint builds the hint information
// (HintControl, CursorPos, CursorRect the client rectangle, HintStr the
// control's Hint, HintPos below the pointer), lets the Prepare hook fill the
// application's defaults (the short part of the hint, HintWindowClass,
// HideTimeout, HintMaxWidth), asks CM_HINTSHOW with it, and when the control
// did not cancel it (Result 0), the Show hook shows it. The application
// installs the hooks; Qt's own tool tips are never shown.
using TLclHintHook = void (*)(TControl& Control, THintInfo& Info);
struct TLclHintHooks {
  TLclHintHook Prepare = nullptr;
  TLclHintHook Show = nullptr;
};
// Sets the hooks; answers the ones set before.
TLclHintHooks LclSetHintHooks(TLclHintHooks Hooks);

// A context-menu request that DoContextPopup left unhandled shows the
// control's popup menu (GetPopupMenu) at a screen point through this hook,
// which the menus install; it answers whether the menu showed.
using TLclPopupMenuHook = bool (*)(TControl& Control, TPopupMenu& Menu, TPoint ScreenPos);
void LclSetPopupMenuHook(TLclPopupMenuHook Hook);
bool LclShowPopupMenu(TControl& Control, TPopupMenu& Menu, TPoint ScreenPos);

// Window flags for creation parameters: a child widget for WS_CHILD with a
// parent, else a window; WS_POPUP a frameless tool window, the tool-window
// and topmost bits Qt::Tool and Qt::WindowStaysOnTopHint.
Qt::WindowFlags LclWindowFlags(const TCreateParams& Params);

// For factories: a Qt widget of class TWidget under Params.WndParent with
// the window flags of Params, its events routed to Control.
template <typename TWidget>
TWidget* LclMakeWidget(TControl& Control, const TCreateParams& Params)
{
  auto* w = new TWidget(Params.WndParent);
  w->setWindowFlags(LclWindowFlags(Params));
  LclInstallEventBridge(Control, *w);
  return w;
}

// The widget a TCustomControl gets (opaque painting with csOpaque).
QWidget* LclNewDrawnWidget(TWinControl& Control, const TCreateParams& Params);

// For TControl: registers Widget as Control's (nullptr: forgets Control's),
// and deletes a widget it gave up: hidden, its controls' child widgets
// unparented first, later when it is handling an event of its own.
void LclBridgeAttach(TControl& Control, QWidget* Widget);
void LclDeleteWidget(QWidget* Widget);

// Paints Control on Painter as TLclWidget's paint event does (the frame, the
// client offset, the control's drawing) but lets exceptions pass: for widgets
// of their own that guard their paint events themselves.
void LclPaintControl(TControl& Control, QWidget& Widget, QPainter& Painter);

// The plain widget of a windowed control; it reports its events to the
// bridge. The drawn controls' widget paints through the control.
class TLclWidget : public QWidget {
public:
  TLclWidget(TControl& Control, QWidget* Parent, Qt::WindowFlags Flags = {});
  TControl* Control() const;

protected:
  bool event(QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
};
