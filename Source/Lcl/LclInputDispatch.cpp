// The application's input filter: the key dispatch, dialog navigation and the
// mouse capture (the order is described in LclInput.h).
#include "LclInput.h"

#include "LclControls.h"
#include "LclDrag.h"
#include "LclMessages.h"
#include "LclWidgets.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <vector>

namespace {

// Observes one control: Control() turns nullptr once it is freed.
class TControlWatch final : public TComponent {
public:
  TControlWatch() : TComponent(nullptr) {}
  ~TControlWatch() override { Set(nullptr); }
  TControl* Control() const { return FControl; }
  void Set(TControl* Value)
  {
    if (FControl == Value) return;
    if (FControl) FControl->RemoveFreeNotification(this);
    FControl = Value;
    if (FControl) FControl->FreeNotification(this);
  }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override
  {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FControl) FControl = nullptr;
  }

private:
  TControl* FControl = nullptr;
};

// ---------------------------------------------------------------------------
// Mouse capture

struct TCaptureState {
  TControlWatch Control;
  bool Implicit = false;          // taken by a press, ends with the last release
  bool Grabbed = false;           // an explicit grab of the control's widget
  std::uint64_t PressTime = 0;    // the press that took it (a press goes up the parents)
  QPoint LastMousePos;
  bool LastMousePosKnown = false;
};

TCaptureState& Capture()
{
  static TCaptureState state;
  return state;
}

void DropCapture()
{
  TCaptureState& c = Capture();
  TControl* control = c.Control.Control();
  if (c.Grabbed && control && control->Widget()) control->Widget()->releaseMouse();
  c.Control.Set(nullptr);
  c.Implicit = false;
  c.Grabbed = false;
}

// The capture moves to NewControl (or nowhere); the one that had it hears
// CM_CANCELMODE when Cancel, and a drag it held ends.
void ChangeCapture(TControl* NewControl, bool Implicit, bool Cancel)
{
  TCaptureState& c = Capture();
  TControl* old = c.Control.Control();
  if (old == NewControl) {
    c.Implicit = c.Implicit && Implicit;
    return;
  }
  DropCapture();
  if (NewControl) {
    c.Control.Set(NewControl);
    c.Implicit = Implicit;
    if (!Implicit && NewControl->Widget()) {
      NewControl->Widget()->grabMouse();
      c.Grabbed = true;
    }
  }
  if (old && LclDragRunning() && LclDragSource() == old) LclCancelDrag();
  if (old && Cancel) LclDispatch(old, [&] { old->Perform(CM_CANCELMODE, reinterpret_cast<WPARAM>(NewControl)); });
}

// ---------------------------------------------------------------------------
// Keys

std::vector<std::pair<TWinControl*, ILclFormKeys*>> FormsOf(TControl* Control)
{
  std::vector<std::pair<TWinControl*, ILclFormKeys*>> forms;
  for (TControl* c = Control; c; c = c->Parent())
    if (auto* keys = dynamic_cast<ILclFormKeys*>(c); keys && dynamic_cast<TWinControl*>(c))
      forms.emplace_back(static_cast<TWinControl*>(c), keys);
  return forms;
}

// The innermost form with KeyPreview other than Control itself.
TWinControl* PreviewForm(TWinControl* Control)
{
  for (const auto& [form, keys] : FormsOf(Control))
    if (form != Control && keys->KeyPreview()) return form;
  return nullptr;
}

TWinControl* RootOf(TControl* Control)
{
  TWinControl* root = dynamic_cast<TWinControl*>(Control);
  for (TWinControl* p = Control->Parent(); p; p = p->Parent()) root = p;
  return root;
}

// What the widget of a Qt class claims itself, as native edit fields do: a
// plain control widget nothing, a text editor every key (Tab too unless it
// changes the focus), any other Qt widget the arrows and characters.
LRESULT NativeDlgCode(QWidget* Widget)
{
  if (!Widget || dynamic_cast<TLclWidget*>(Widget)) return 0;
  if (auto* text = dynamic_cast<QTextEdit*>(Widget))
    return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS | (text->tabChangesFocus() ? 0 : DLGC_WANTTAB);
  if (auto* text = dynamic_cast<QPlainTextEdit*>(Widget))
    return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS | (text->tabChangesFocus() ? 0 : DLGC_WANTTAB);
  return DLGC_WANTARROWS | DLGC_WANTCHARS;
}

// The keys WM_GETDLGCODE can claim from dialog navigation.
LRESULT NavigationMask(std::uint16_t Key, TShiftState Shift)
{
  const TShiftState modifiers = Shift * TShiftState({ssCtrl, ssAlt, ssMeta});
  switch (Key) {
    case VK_TAB:
      return modifiers.Empty() ? DLGC_WANTTAB : 0;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      return modifiers.Empty() && !Shift.Contains(ssShift) ? DLGC_WANTARROWS : 0;
    case VK_RETURN:
    case VK_ESCAPE:
      return modifiers.Empty() ? DLGC_WANTALLKEYS : 0;
    default:
      return 0;
  }
}

// Runs the navigation of Key for Control; true when it took the key.
bool Navigate(TWinControl& Control, std::uint16_t Key, TShiftState Shift)
{
  switch (Key) {
    case VK_TAB:
      LclSelectNextControl(&Control, !Shift.Contains(ssShift));
      return true;
    case VK_LEFT:
    case VK_UP:
      return LclSelectNextControl(&Control, false);
    case VK_RIGHT:
    case VK_DOWN:
      return LclSelectNextControl(&Control, true);
    default:
      for (const auto& [form, keys] : FormsOf(&Control))
        if (keys->DialogKey(Key, Shift)) return true;
      return false;
  }
}

class TLclInputFilter final : public QObject {
public:
  TLclInputFilter() : QObject(qApp) {}

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  bool KeyPress(QWidget& Widget, TWinControl& Control, QKeyEvent& Event);
  bool KeyRelease(TWinControl& Control, QKeyEvent& Event);
  bool Text(QWidget& Widget, TWinControl& Control, QKeyEvent& Event, TControlWatch& Watch);
  void Mouse(QObject* Watched, QMouseEvent& Event);

  bool FResending = false;  // a key event with a changed text goes to the widget
};

bool TLclInputFilter::eventFilter(QObject* Watched, QEvent* Event)
{
  switch (Event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
      Mouse(Watched, *static_cast<QMouseEvent*>(Event));
      return false;
    case QEvent::WindowDeactivate: {
      TControl* captured = Capture().Control.Control();
      if (captured && captured->Widget() && Watched == captured->Widget()->window())
        ChangeCapture(nullptr, false, true);
      return false;
    }
    case QEvent::ApplicationDeactivate:
      if (Capture().Control.Control()) ChangeCapture(nullptr, false, true);
      return false;
    case QEvent::UngrabMouse: {
      TControl* captured = Capture().Control.Control();
      if (captured && Capture().Grabbed && Watched == captured->Widget()) {
        Capture().Grabbed = false;
        ChangeCapture(nullptr, false, true);
      }
      return false;
    }
    default:
      return false;
  }
  // A key event goes to the focus widget first, then up its parents: only
  // the first delivery is ours. An open popup (a menu, a combo box's list)
  // keeps its keys.
  // The receiver is compared first and asked nothing while a focus widget
  // exists: Qt also sends keys to objects of its own that are already being
  // destroyed (a web view's render widget hiding itself).
  if (FResending) return false;
  QWidget* focus = QApplication::focusWidget();
  QWidget* widget = focus;
  if (focus ? Watched != static_cast<QObject*>(focus) : !(widget = qobject_cast<QWidget*>(Watched)) || !widget->isWindow())
    return false;
  if (QApplication::activePopupWidget()) return false;
  TWinControl* control = nullptr;
  for (TControl* c = LclControlInWindow(widget); c && !control; c = c->Parent()) control = dynamic_cast<TWinControl*>(c);
  if (!control) return false;
  auto* key = static_cast<QKeyEvent*>(Event);
  bool taken = false;
  LclDispatch(control, [&] {
    if (Event->type() == QEvent::ShortcutOverride) {
      // No Qt shortcut takes a key from the dispatch: the key press follows.
      // Only Alt with a letter or digit is left to a menu bar's mnemonics.
      const std::uint16_t vk = LclKeyEventToVirtualKey(*key);
      const bool mnemonic = key->modifiers() == Qt::AltModifier &&
                            ((vk >= VK_0 && vk <= VK_0 + 9) || (vk >= VK_A && vk <= VK_A + 25));
      if (!mnemonic) Event->accept();
      taken = !mnemonic;
    } else if (Event->type() == QEvent::KeyPress) {
      taken = KeyPress(*widget, *control, *key);
    } else {
      taken = KeyRelease(*control, *key);
    }
  });
  return taken;
}

bool TLclInputFilter::KeyPress(QWidget& Widget, TWinControl& Control, QKeyEvent& Event)
{
  TControlWatch watch;
  watch.Set(&Control);
  const std::uint16_t vk = LclKeyEventToVirtualKey(Event);
  const TShiftState shift = LclShiftState(Event.modifiers(), {});
  const bool alt = shift.Contains(ssAlt) && !shift.Contains(ssCtrl);
  const LPARAM keyData = shift.Contains(ssAlt) ? KF_ALTDOWN_KEYDATA : 0;
  if (vk != VK_UNKNOWN) {
    for (const auto& [form, keys] : FormsOf(&Control)) {
      TLMKey shortCut;
      shortCut.Msg = CN_KEYDOWN;
      shortCut.CharCode = vk;
      shortCut.KeyData = keyData;
      if (keys->IsShortCut(shortCut)) return true;
      if (!watch.Control()) return true;
    }
    TLMessage notify{alt ? CN_SYSKEYDOWN : CN_KEYDOWN, vk, keyData, 0};
    Control.WndProc(notify);
    if (!watch.Control() || notify.Result != 0 || notify.WParam == 0) return true;
    std::uint16_t key = static_cast<std::uint16_t>(notify.WParam);

    if (const LRESULT mask = NavigationMask(key, shift)) {
      const LRESULT wanted = Control.Perform(WM_GETDLGCODE) | NativeDlgCode(Control.Widget());
      if (!watch.Control()) return true;
      if ((wanted & mask) == 0 && Navigate(Control, key, shift)) return true;
      if (!watch.Control()) return true;
    }

    if (TWinControl* form = PreviewForm(&Control)) {
      form->KeyDown(key, shift);
      if (!watch.Control() || key == 0) return true;
    }
    TLMessage down{alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, keyData, 0};
    Control.WndProc(down);
    if (!watch.Control() || down.WParam == 0) return true;

    const bool letterOrDigit = (key >= VK_0 && key <= VK_0 + 9) || (key >= VK_A && key <= VK_A + 25);
    if (alt && letterOrDigit) {
      // A key with Alt is no character: the window's accelerators may take it.
      TLMessage dialogChar{CM_DIALOGCHAR, key, keyData, 0};
      TWinControl* root = RootOf(&Control);
      root->WndProc(dialogChar);
      return dialogChar.Result != 0 || !watch.Control();
    }
    // A plain control widget moves no focus on a Tab it claimed.
    if (key == VK_TAB && dynamic_cast<TLclWidget*>(&Widget)) return true;
  }
  if (alt || Event.text().isEmpty()) return false;
  return Text(Widget, Control, Event, watch);
}

bool TLclInputFilter::Text(QWidget& Widget, TWinControl& Control, QKeyEvent& Event, TControlWatch& Watch)
{
  const std::string original = Event.text().toStdString();
  std::string text = original;
  TWinControl* form = PreviewForm(&Control);
  if (form) {
    form->UTF8KeyPress(text);
    if (!Watch.Control() || text.empty()) return true;
  }
  Control.UTF8KeyPress(text);
  if (!Watch.Control() || text.empty()) return true;
  if (text.size() == 1) {
    char ch = text[0];
    if (form) {
      form->KeyPress(ch);
      if (!Watch.Control() || ch == 0) return true;
    }
    TLMessage charMessage{WM_CHAR, static_cast<unsigned char>(ch), 0, 0};  // its handler calls KeyPress
    Control.WndProc(charMessage);
    if (!Watch.Control() || charMessage.WParam == 0) return true;
    text[0] = static_cast<char>(charMessage.WParam);
  }
  if (text == original) return false;
  QKeyEvent changed(Event.type(), Event.key(), Event.modifiers(), QString::fromStdString(text), Event.isAutoRepeat(),
                    static_cast<quint16>(Event.count()));
  FResending = true;
  QCoreApplication::sendEvent(&Widget, &changed);
  FResending = false;
  return true;
}

bool TLclInputFilter::KeyRelease(TWinControl& Control, QKeyEvent& Event)
{
  if (Event.isAutoRepeat()) return false;
  const std::uint16_t vk = LclKeyEventToVirtualKey(Event);
  if (vk == VK_UNKNOWN) return false;
  TControlWatch watch;
  watch.Set(&Control);
  const TShiftState shift = LclShiftState(Event.modifiers(), {});
  const LPARAM keyData = shift.Contains(ssAlt) ? KF_ALTDOWN_KEYDATA : 0;
  TLMessage notify{CN_KEYUP, vk, keyData, 0};
  Control.WndProc(notify);
  if (!watch.Control() || notify.Result != 0 || notify.WParam == 0) return true;
  std::uint16_t key = static_cast<std::uint16_t>(notify.WParam);
  if (TWinControl* form = PreviewForm(&Control)) {
    form->KeyUp(key, shift);
    if (!watch.Control() || key == 0) return true;
  }
  TLMessage up{WM_KEYUP, key, keyData, 0};
  Control.WndProc(up);
  return !watch.Control() || up.WParam == 0;
}

void TLclInputFilter::Mouse(QObject* Watched, QMouseEvent& Event)
{
  TCaptureState& c = Capture();
  c.LastMousePos = Event.globalPosition().toPoint();
  c.LastMousePosKnown = true;
  if (Event.type() == QEvent::MouseButtonRelease) {
    if (c.Implicit && Event.buttons() == Qt::NoButton) DropCapture();
    return;
  }
  // A press reaches the window first, then the widget, then its parents.
  if (Event.type() == QEvent::MouseMove || !Watched->isWidgetType() || Event.timestamp() == c.PressTime) return;
  c.PressTime = Event.timestamp();
  TControl* control = LclControlInWindow(Watched);
  if (!control) return;
  TControlWatch watch;
  watch.Set(control);
  if (control->ControlStyle().Contains(csCaptureMouse)) LclDispatch(control, [&] { ChangeCapture(control, true, true); });
  // An automatic drag is armed by the left press, before MouseDown.
  if (watch.Control() && Event.type() == QEvent::MouseButtonPress && Event.button() == Qt::LeftButton &&
      control->DragMode() == dmAutomatic && control->DragKind() == dkDrag && control->IsEnabled())
    LclDispatch(control, [&] { control->BeginDrag(false); });
}

QPointer<TLclInputFilter> InputFilter;

// The windowed controls of Parent in tab order, each followed by its own.
void AddTabOrder(TWinControl& Parent, std::vector<TWinControl*>& List)
{
  for (TWinControl* child : Parent.TabList()) {
    List.push_back(child);
    AddTabOrder(*child, List);
  }
}

}  // namespace

void LclInstallInput()
{
  if (!InputFilter) {
    InputFilter = new TLclInputFilter();
    qApp->installEventFilter(InputFilter);
  }
  LclInstallDragManager();
}

TControl* LclControlInWindow(const QObject* Widget)
{
  const auto* widget = qobject_cast<const QWidget*>(Widget);
  if (!widget) return nullptr;
  const QWidget* window = widget->window();
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (TControl* c = LclControlOf(w)) return c;
    if (w == window) break;
  }
  return nullptr;
}

bool LclSelectNextControl(TWinControl* Control, bool GoForward)
{
  TWinControl* next = LclFindNextControl(Control, GoForward);
  if (!next) return false;
  next->SetFocus();
  return true;
}

bool LclWantsTab(TWinControl& Control)
{
  return ((Control.Perform(WM_GETDLGCODE) | NativeDlgCode(Control.Widget())) & DLGC_WANTTAB) != 0;
}

TWinControl* LclFindNextControl(TWinControl* Control, bool GoForward)
{
  if (!Control) return nullptr;
  std::vector<TWinControl*> list;
  AddTabOrder(*RootOf(Control), list);
  const int count = static_cast<int>(list.size());
  int at = -1;
  for (int i = 0; i < count && at < 0; ++i)
    if (list[i] == Control) at = i;
  if (at < 0) at = GoForward ? -1 : count;
  for (int step = 1; step <= count; ++step) {
    const int i = ((GoForward ? at + step : at - step) % count + count) % count;
    TWinControl* next = list[i];
    if (next == Control) return nullptr;
    if (next->TabStop() && next->CanFocus()) return next;
  }
  return nullptr;
}

TControl* LclCaptureControl()
{
  return Capture().Control.Control();
}

void SetCaptureControl(TControl* Control)
{
  ChangeCapture(Control, false, true);
}

QWidget* GetCapture()
{
  TControl* control = Capture().Control.Control();
  if (control && control->Widget()) return control->Widget();
  return QWidget::mouseGrabber();
}

QWidget* SetCapture(QWidget* Handle)
{
  QWidget* previous = GetCapture();
  SetCaptureControl(Handle ? LclFindControl(Handle) : nullptr);
  return previous;
}

bool ReleaseCapture()
{
  TControl* old = Capture().Control.Control();
  DropCapture();
  if (old && LclDragRunning() && LclDragSource() == old) LclCancelDrag();
  return true;
}

TPoint LclLastMousePos()
{
  const TCaptureState& c = Capture();
  const QPoint pos = c.LastMousePosKnown ? c.LastMousePos : QCursor::pos();
  return {pos.x(), pos.y()};
}

bool TControl::MouseCapture() const
{
  return LclCaptureControl() == this;
}

void TControl::SetMouseCapture(bool Value)
{
  if (Value)
    SetCaptureControl(this);
  else if (MouseCapture())
    ReleaseCapture();
}
