/*
 * Carries Qt events to the controls and manages the link between a QWidget and its TControl. An
 * event enters through TLclWidget::event or the shared event filter, finds its control in the
 * Controls() map, and goes through LclWidgetEvent to TLclBridge::Event, which turns it into a
 * message for Perform. Painting takes its own way through TLclBridge::Paint. Both ways count the
 * widget in Dispatching(), which LclDeleteWidget reads to put off a deletion. The maps and the G
 * variables are plain shared state without locks, so all this belongs to the GUI thread.
 */
#include "LclWidgets.h"


#include "LclCursors.h"
#include "LclSystemColors.h"
#include "VtException.h"
#include "VtScopeGuard.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWheelEvent>

#include <typeindex>
#include <utility>
#include <unordered_map>
#include <vector>

// ---------------------------------------------------------------------------
// Exceptions

void LclHandleException(void* Sender)
{
  try {
    // Must run inside a catch block: std::current_exception() is null anywhere else.
    VtHandleApplicationException(Sender, std::current_exception());
  } catch (...) {
    // The handler itself failed: nothing may leave towards Qt.
  }
}

// ---------------------------------------------------------------------------
// Widgets and their controls

namespace {
// Neither side is owned. An entry goes when its widget is destroyed or given to LclDeleteWidget,
// or when its control is attached again.
std::unordered_map<const QObject*, TControl*>& Controls()
{
  static std::unordered_map<const QObject*, TControl*> map;
  return map;
}

// Widgets in the middle of handling one of their events (nesting counted):
// deleting one of them waits for the event loop.
std::unordered_map<const QObject*, int>& Dispatching()
{
  static std::unordered_map<const QObject*, int> map;
  return map;
}

// Class identifies the entry when a class registers again; Test decides whether a given control
// belongs to it.
struct TFactory {
  std::type_index Class;
  TLclControlTest Test;
  TLclWidgetFactory Factory;
};
std::vector<TFactory>& Factories()
{
  static std::vector<TFactory> list;
  return list;
}

TLclHintHooks GHintHooks;
TLclPopupMenuHook GPopupMenuHook = nullptr;
TLclCursorResolver GCursorResolver = nullptr;
// True just while a wheel event with pixel deltas or a scroll phase is being handled.
bool GWheelPrecise = false;
// The widget that lost the focus last, read by the next FocusIn to name the previous control; the
// QPointer turns null if that widget is deleted in between.
QPointer<QWidget> GLastFocusOut;

// Qt sends the second press of a double click, then the double click: the
// press is taken as the double click (as the controls expect: one MouseDown
// with ssDouble) and the double-click event that follows is skipped. A lone
// double-click event (a synthesised one) counts as the double click itself.
struct TLastPress {
  QPointer<QWidget> Widget;
  Qt::MouseButton Button = Qt::NoButton;
  quint64 Time = 0;
  QPoint Pos;
  // WasDouble keeps a third quick press from pairing with the second; SkipDoubleClick asks for the
  // coming double-click event to be dropped.
  bool WasDouble = false;
  bool SkipDoubleClick = false;
} GLastPress;

// Compares a press with the last one and then records it, so it must be called once per press.
// With an interval of 400 ms, presses at 1000, 1200 and 1350 on one spot give false, true, false:
// the third comes soon enough, but the second already was a double click.
bool IsSecondPress(QWidget& W, const QMouseEvent& E)
{
  const QPoint p = E.position().toPoint();
  const bool second = GLastPress.Widget == &W && GLastPress.Button == E.button() && !GLastPress.WasDouble &&
                      E.timestamp() >= GLastPress.Time &&
                      E.timestamp() - GLastPress.Time < static_cast<quint64>(QApplication::doubleClickInterval()) &&
                      (p - GLastPress.Pos).manhattanLength() <= QApplication::startDragDistance();
  GLastPress = {&W, E.button(), E.timestamp(), p, second, second};
  return second;
}

class TLclEventFilter : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    auto* w = qobject_cast<QWidget*>(Watched);
    TControl* c = LclControlOf(Watched);
    // True stops the event before the widget sees it; a widget without a control keeps its normal
    // handling.
    return w && c && LclWidgetEvent(*c, *w, *Event);
  }
};
}  // namespace

TControl* LclControlOf(const QObject* Widget)
{
  const auto it = Controls().find(Widget);
  return it == Controls().end() ? nullptr : it->second;
}

TControl* LclFindControl(const QObject* Widget)
{
  // Starts at the widget itself and climbs, so an inner widget of a composite control leads to
  // that control. Null gives null.
  for (const QObject* o = Widget; o; o = o->parent())
    if (TControl* c = LclControlOf(o)) return c;
  return nullptr;
}

namespace {
// Qt asks the control of a widget for its accessibility object first.
QAccessibleInterface* AccessibleFactory(const QString& /*ClassName*/, QObject* Object)
{
  auto* win = dynamic_cast<TWinControl*>(LclControlOf(Object));
  // Null for widgets without a TWinControl hands the choice back to Qt's other accessibility
  // factories.
  if (!win) return nullptr;
  QAccessibleInterface* result = nullptr;
  LclDispatch(win, [&] { result = win->CreateAccessibleObject(); });
  return result;
}
}  // namespace

void LclBridgeAttach(TControl& Control, QWidget* Widget)
{
  // The static's initialiser installs the factory at the first attach and not again.
  static const bool factoryInstalled = (QAccessible::installFactory(&AccessibleFactory), true);
  (void)factoryInstalled;
  // Drops the control's earlier widget first, so that a control has at most one entry. A null
  // Widget thus just detaches the control.
  auto& map = Controls();
  for (auto it = map.begin(); it != map.end();) {
    if (it->second == &Control)
      it = map.erase(it);
    else
      ++it;
  }
  if (!Widget) return;
  map[Widget] = &Control;
  // Widget serves as a key here and is not dereferenced. Without this a new widget at the same
  // address would be taken for the old one's control.
  QObject::connect(Widget, &QObject::destroyed, [Widget] { Controls().erase(Widget); });
}

void LclDeleteWidget(QWidget* Widget)
{
  if (!Widget) return;
  // Unlinked before hide(), so the events that hiding causes no longer reach the control.
  Controls().erase(Widget);
  Widget->hide();
  // Widgets of other controls are never deleted through Qt's parent chain,
  // also where they lie in an inner widget (a tab widget's pages, a scroll
  // area's content widget).
  const auto release = [](QWidget* Holder, const auto& Self) -> void {
    const QObjectList children = Holder->children();  // a copy: unparenting changes it
    for (QObject* child : children) {
      auto* w = qobject_cast<QWidget*>(child);
      if (!w) continue;
      if (LclControlOf(w)) {
        // The descent ends at a widget that has a control: it is taken out whole, with its own
        // children still inside.
        w->hide();
        w->setParent(nullptr);
      } else {
        Self(w, Self);
      }
    }
  };
  release(Widget, release);
  // Callers up the stack still use a widget that is handling an event, so it is deleted from the
  // event loop. It loses its parent first, since deleting the parent meanwhile would delete it
  // too.
  if (Dispatching().count(Widget)) {
    Widget->setParent(nullptr);
    Widget->deleteLater();
  } else {
    delete Widget;
  }
}

void LclInstallEventBridge(TControl& /*Control*/, QWidget& Widget)
{
  // One filter serves all widgets. A TLclWidget needs none, as its event() calls LclWidgetEvent
  // itself.
  static TLclEventFilter* filter = new TLclEventFilter(QCoreApplication::instance());
  Widget.installEventFilter(filter);
}

// Returns the hooks that were set before, so a caller can put them back.
TLclHintHooks LclSetHintHooks(TLclHintHooks Hooks) { return std::exchange(GHintHooks, Hooks); }
void LclSetPopupMenuHook(TLclPopupMenuHook Hook) { GPopupMenuHook = Hook; }

bool LclShowPopupMenu(TControl& Control, TPopupMenu& Menu, TPoint ScreenPos)
{
  return GPopupMenuHook && GPopupMenuHook(Control, Menu, ScreenPos);
}
bool LclWheelEventIsPrecise() { return GWheelPrecise; }

// ---------------------------------------------------------------------------
// Factories

void LclRegisterWidgetFactory(const std::type_info& Class, TLclControlTest Test, TLclWidgetFactory Factory)
{
  for (TFactory& f : Factories())
    if (f.Class == std::type_index(Class)) {
      // Replaced in place, which keeps the entry's position; LclFindWidgetFactory depends on that
      // order.
      f.Test = Test;
      f.Factory = Factory;
      return;
    }
  Factories().push_back({std::type_index(Class), Test, Factory});
}

bool LclWidgetFactoryRegistered(const std::type_info& Class)
{
  for (const TFactory& f : Factories())
    if (f.Class == std::type_index(Class)) return true;
  return false;
}

TLclWidgetFactory LclFindWidgetFactory(const TControl& Control)
{
  // A class registers after its base (WSRegisterClass calls the base's
  // first), so the last match is the most derived.
  const auto& list = Factories();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->Test(Control)) return it->Factory;
  // No registered class accepts the control; callers must expect null.
  return nullptr;
}

Qt::WindowFlags LclWindowFlags(const TCreateParams& Params)
{
  // WS_CHILD without a parent window falls through and becomes a top-level window.
  if ((Params.Style & WS_CHILD) && Params.WndParent) return Qt::Widget;
  Qt::WindowFlags flags = Qt::Window;
  // Assigned, not added, so it must come before the two extended styles. WS_POPUP with
  // WS_EX_TOPMOST gives Tool, FramelessWindowHint and WindowStaysOnTopHint.
  if (Params.Style & WS_POPUP) flags = Qt::Tool | Qt::FramelessWindowHint;
  if (Params.ExStyle & WS_EX_TOOLWINDOW) flags |= Qt::Tool;
  if (Params.ExStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  return flags;
}

// ---------------------------------------------------------------------------
// Input vocabulary

TShiftState LclShiftState(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons)
{
  TShiftState s;
  if (Modifiers & Qt::ShiftModifier) s.Include(ssShift);
  if (Modifiers & Qt::ControlModifier) s.Include(ssCtrl);
  if (Modifiers & Qt::AltModifier) s.Include(ssAlt);
  if (Modifiers & Qt::MetaModifier) s.Include(ssMeta);
  if (Buttons & Qt::LeftButton) s.Include(ssLeft);
  if (Buttons & Qt::RightButton) s.Include(ssRight);
  if (Buttons & Qt::MiddleButton) s.Include(ssMiddle);
  return s;
}

void LclSetCursorResolver(TLclCursorResolver Resolver) { GCursorResolver = Resolver; }

Qt::CursorShape LclCursorShape(TCursor Cursor)
{
  switch (Cursor) {
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    case crClosedHand: return Qt::ClosedHandCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crAppStart: return Qt::BusyCursor;
    case crDrag: return Qt::DragMoveCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
  }
}

QCursor LclCursor(TCursor Cursor)
{
  // A resolver that is set answers for all cursors; the fixed table below then goes unused.
  if (GCursorResolver) return GCursorResolver(Cursor);
  return LclCursorShape(Cursor);
}

// ---------------------------------------------------------------------------
// The bridge

struct TLclBridge {
  // Where the client area begins inside the widget. Subtracting it turns widget positions into
  // client ones: with an offset of (2, 2), a press at (30, 20) is reported at (28, 18).
  static QPoint ClientOffset(const TControl& C)
  {
    const auto* win = dynamic_cast<const TWinControl*>(&C);
    const TPoint offset = win ? win->ClientOffset() : TPoint{};
    return {offset.X, offset.Y};
  }

  static unsigned Keys(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons)
  {
    unsigned k = 0;
    if (Buttons & Qt::LeftButton) k |= MK_LBUTTON;
    if (Buttons & Qt::RightButton) k |= MK_RBUTTON;
    if (Buttons & Qt::MiddleButton) k |= MK_MBUTTON;
    if (Modifiers & Qt::ShiftModifier) k |= MK_SHIFT;
    if (Modifiers & Qt::ControlModifier) k |= MK_CONTROL;
    if (Modifiers & Qt::AltModifier) k |= MK_ALT;
    if (Modifiers & Qt::MetaModifier) k |= MK_META;
    return k;
  }

  static unsigned ButtonMessage(QEvent::Type Type, Qt::MouseButton Button)
  {
    // Any other button would count as the left one, so Event turns such buttons away before
    // calling this.
    const int b = Button == Qt::RightButton ? 1 : Button == Qt::MiddleButton ? 2 : 0;
    static constexpr unsigned Down[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static constexpr unsigned Up[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    static constexpr unsigned Dbl[] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
    if (Type == QEvent::MouseButtonPress) return Down[b];
    if (Type == QEvent::MouseButtonRelease) return Up[b];
    return Dbl[b];
  }

  // True when the event was taken.
  static bool Event(TControl& C, QWidget& W, QEvent& E, bool Ours)
  {
    // A handler may free the control during Perform. The copy stays readable then, and code after
    // a message checks it before touching C again.
    const auto alive = C.FAlive;
    const QPoint offset = ClientOffset(C);
    switch (E.type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove: {
        auto& me = static_cast<QMouseEvent&>(E);
        const QPoint p = me.position().toPoint() - offset;
        unsigned keys = Keys(me.modifiers(), me.buttons());
        unsigned msg = WM_MOUSEMOVE;
        if (E.type() != QEvent::MouseMove) {
          // Back, forward and further buttons have no message here and stay with Qt.
          if (me.button() != Qt::LeftButton && me.button() != Qt::RightButton && me.button() != Qt::MiddleButton)
            return false;
          QEvent::Type type = E.type();
          // In a normal double click the second press already sends the double-click message, and
          // the event that follows ends at the exchange below. A lone double-click event finds the
          // flag clear, sends the message itself and sets WasDouble, so the next press starts
          // afresh.
          if (type == QEvent::MouseButtonPress && IsSecondPress(W, me)) type = QEvent::MouseButtonDblClick;
          if (E.type() == QEvent::MouseButtonDblClick) {
            if (std::exchange(GLastPress.SkipDoubleClick, false)) return Ours;
            GLastPress.WasDouble = true;
          }
          msg = ButtonMessage(type, me.button());
          if (type == QEvent::MouseButtonDblClick) keys |= MK_DOUBLECLICK;
        }
        C.Perform(msg, keys, LclPointToLParam(p.x(), p.y()));
        // Our own widget ends the mouse event here; a Qt widget gets it as well and does its
        // normal work. C may be gone by now and is not used.
        return Ours;
      }
      case QEvent::Wheel: {
        auto& we = static_cast<QWheelEvent&>(E);
        const QPoint p = we.position().toPoint() - offset;
        GWheelPrecise = !we.pixelDelta().isNull() || we.phase() != Qt::NoScrollPhase;
        // Reset on leaving the case by any path, also when a handler throws.
        const auto reset = VtOnScopeExit([] { GWheelPrecise = false; });
        const unsigned keys = Keys(we.modifiers(), we.buttons());
        bool handled = false;
        const auto send = [&](unsigned Msg, int Delta) {
          // One event can carry both directions, and the handler of the first message may have
          // freed the control.
          if (Delta == 0 || !*alive) return;
          // The delta goes into the high word and the keys into the low one. A delta of -120
          // becomes 0xFF88, so without keys the value is 0xFF880000.
          const auto bits = (static_cast<std::uint32_t>(static_cast<std::uint16_t>(Delta)) << 16) | (keys & 0xFFFF);
          if (C.Perform(Msg, bits, LclPointToLParam(p.x(), p.y())) != 0) handled = true;
        };
        send(WM_MOUSEWHEEL, we.angleDelta().y());
        send(WM_MOUSEHWHEEL, -we.angleDelta().x());  // Qt counts leftwards positive
        if (handled) E.accept();
        // An unhandled wheel event stays untaken, so Qt can offer it to the parent widget.
        return handled;
      }
      case QEvent::Enter:
        // Set before the message, so that its handler already sees the new state.
        C.FMouseInClient = true;
        C.Perform(CM_MOUSEENTER);
        return false;
      case QEvent::Leave:
        C.FMouseInClient = false;
        C.Perform(CM_MOUSELEAVE);
        return false;
      case QEvent::FocusIn: {
        auto* win = dynamic_cast<TWinControl*>(&C);
        if (!win) return false;
        // Null when no focus was lost before, or when the widget that lost it is gone or has no
        // TWinControl.
        auto* other = dynamic_cast<TWinControl*>(LclFindControl(GLastFocusOut.data()));
        win->Perform(WM_SETFOCUS, reinterpret_cast<WPARAM>(other));
        if (*alive) win->DoEnter();
        return false;
      }
      case QEvent::FocusOut: {
        auto* win = dynamic_cast<TWinControl*>(&C);
        if (!win) return false;
        GLastFocusOut = &W;
        auto* other = dynamic_cast<TWinControl*>(LclFindControl(QApplication::focusWidget()));
        // Focus moving between inner widgets of one control would name the control itself as the
        // receiver; null is passed instead.
        win->Perform(WM_KILLFOCUS, reinterpret_cast<WPARAM>(other == win ? nullptr : other));
        if (*alive) win->DoExit();
        return false;
      }
      case QEvent::Move:
      case QEvent::Resize:
        // Only a window is moved or sized from outside; child widgets follow us.
        if (W.isWindow()) {
          const QRect g = W.geometry();
          // Bounds that already agree are not sent back, which ends the round from SetBounds to
          // the widget and back.
          if (g.x() != C.Left() || g.y() != C.Top() || g.width() != C.Width() || g.height() != C.Height())
            C.SetBounds(g.x(), g.y(), g.width(), g.height());
        }
        return false;
      case QEvent::ContextMenu: {
        auto& ce = static_cast<QContextMenuEvent&>(E);
        const QPoint p = ce.pos() - offset;
        return C.Perform(WM_CONTEXTMENU, 0, LclPointToLParam(p.x(), p.y())) != 0;
      }
      case QEvent::ToolTip: {
        auto& he = static_cast<QHelpEvent&>(E);
        if (C.ShowHint()) {
          THintInfo info;
          info.HintControl = &C;
          info.CursorPos = {he.pos().x() - offset.x(), he.pos().y() - offset.y()};
          info.CursorRect = C.ClientRect();
          info.HintStr = C.Hint();
          // Placed 16 pixels below the mouse: a position of (400, 300) gives (400, 316).
          info.HintPos = {he.globalPos().x(), he.globalPos().y() + 16};
          // A copy, so that Prepare and Show come from one set even if a handler changes the
          // hooks.
          const TLclHintHooks hooks = GHintHooks;
          if (hooks.Prepare) hooks.Prepare(C, info);
          // A result other than 0 suppresses the hint. The flag is checked on both sides of the
          // message, since Prepare and the handler can each free the control.
          if (*alive && C.Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0 && *alive && hooks.Show)
            hooks.Show(C, info);
        }
        // Taken even when no hint is shown, which keeps Qt's own tooltip away.
        return true;
      }
      case QEvent::ApplicationPaletteChange:
        // Comes before the colours are pushed, as a control with a system colour would otherwise
        // push the old one.
        LclRefreshSystemColors();
        C.PushColorToWidget();
        // Qt tells no child widget with a palette of its own: a window passes
        // the change on to those of its controls (a system colour then follows).
        if (W.isWindow())
          for (QWidget* child : W.findChildren<QWidget*>())
            if (child->testAttribute(Qt::WA_SetPalette))
              if (TControl* control = LclControlOf(child)) control->PushColorToWidget();
        return false;
      default:
        return false;
    }
  }

  static void Paint(TControl& C, QWidget& W, QPainter& P)
  {
    const auto* win = dynamic_cast<const TWinControl*>(&C);
    // The frame is drawn in widget coordinates, so it must come before the translation below.
    if (const int frame = win ? win->FrameWidth() : 0; frame > 0) {
      QStyleOptionFrame option;
      option.initFrom(&W);
      option.lineWidth = frame;
      option.frameShape = QFrame::StyledPanel;
      option.state |= QStyle::State_Sunken;
      W.style()->drawPrimitive(QStyle::PE_Frame, &option, &P, &W);
    }
    if (const QPoint offset = ClientOffset(C); !offset.isNull()) {
      // Moved first, because the clip rectangle is given in client coordinates. A zero offset sets
      // neither.
      P.translate(offset);
      P.setClipRect(0, 0, C.ClientWidth(), C.ClientHeight());
    }
    C.PaintWidget(P);
  }
};

bool LclWidgetEvent(TControl& Control, QWidget& Widget, QEvent& Event)
{
  bool taken = false;
  ++Dispatching()[&Widget];
  LclDispatch(&Control, [&] { taken = TLclBridge::Event(Control, Widget, Event, dynamic_cast<TLclWidget*>(&Widget) != nullptr); });
  // Nested events raise the count above 1, and the entry goes when the outermost one ends. Widget
  // is still valid here because LclDeleteWidget defers the deletion of a counted widget.
  if (--Dispatching()[&Widget] == 0) Dispatching().erase(&Widget);
  if (taken) Event.accept();  // a taken event goes no further up the widgets
  return taken;
}

void LclPaintControl(TControl& Control, QWidget& Widget, QPainter& Painter)
{
  ++Dispatching()[&Widget];
  // No LclDispatch stands in between here, so an exception passes to the caller; the guard lowers
  // the count on that way too.
  const auto done = VtOnScopeExit([&] {
    if (--Dispatching()[&Widget] == 0) Dispatching().erase(&Widget);
  });
  TLclBridge::Paint(Control, Widget, Painter);
}

// ---------------------------------------------------------------------------
// TLclWidget

TLclWidget::TLclWidget(TControl& Control, QWidget* Parent, Qt::WindowFlags Flags) : QWidget(Parent, Flags)
{
  (void)Control;
  // Without tracking, Qt sends moves just while a button is down.
  setMouseTracking(true);
}

// Looked up at each call and not stored, so it is null once the widget has been detached.
TControl* TLclWidget::Control() const { return LclControlOf(this); }

bool TLclWidget::event(QEvent* Event)
{
  // Paint goes on to QWidget::event, which calls paintEvent, where a QPainter may be opened on the
  // widget.
  if (Event->type() != QEvent::Paint)
    if (TControl* c = Control(); c && LclWidgetEvent(*c, *this, *Event)) return true;
  return QWidget::event(Event);
}

void TLclWidget::paintEvent(QPaintEvent* /*Event*/)
{
  TControl* c = Control();
  if (!c) return;
  ++Dispatching()[this];
  {
    // The inner block ends the painter before the count goes down, while the widget is still
    // protected from immediate deletion.
    QPainter painter(this);
    LclDispatch(c, [&] { TLclBridge::Paint(*c, *this, painter); });
  }
  if (--Dispatching()[this] == 0) Dispatching().erase(this);
}
