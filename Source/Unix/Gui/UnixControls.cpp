#include "UnixControls.h"

#include "LclControls.h"
#include "LclInput.h"
#include "LclWidgets.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

#include <algorithm>

namespace {

// The application event filter of a TUiCocoaInputDisableEventFilter.
class TInputDisableHook final : public QObject {
public:
  explicit TInputDisableHook(TUiCocoaInputDisableEventFilter& Filter) : FFilter(Filter) {}

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override { return FFilter.EventFilter(Watched, Event); }

private:
  TUiCocoaInputDisableEventFilter& FFilter;
};

enum class TInputKind { None, Mouse, Press, Key };

TInputKind InputKind(QEvent::Type Type)
{
  switch (Type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      return TInputKind::Press;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      return TInputKind::Mouse;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      return TInputKind::Key;
    default:
      return TInputKind::None;
  }
}

// The windowed control of Widget or of its nearest ancestor in its window.
TWinControl* WinControlOf(const QObject* Widget)
{
  for (TControl* c = LclControlInWindow(Widget); c; c = c->Parent())
    if (auto* win = dynamic_cast<TWinControl*>(c)) return win;
  return nullptr;
}

// The control a Tab or Backtab press on Widget moves the focus to, or nullptr.
TWinControl* TabTarget(QWidget& Widget, const QKeyEvent& Event)
{
  const bool back = Event.key() == Qt::Key_Backtab || (Event.modifiers() & Qt::ShiftModifier);
  if (Event.key() != Qt::Key_Tab && Event.key() != Qt::Key_Backtab) return nullptr;
  if (Event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return nullptr;
  if (&Widget != QApplication::focusWidget()) return nullptr;
  TWinControl* control = WinControlOf(&Widget);
  if (!control || LclWantsTab(*control)) return nullptr;
  return LclFindNextControl(control, !back);
}

}  // namespace

TUiCocoaInputDisableEventFilter::TUiCocoaInputDisableEventFilter() : TComponent(nullptr) {}

TUiCocoaInputDisableEventFilter::~TUiCocoaInputDisableEventFilter() = default;

void TUiCocoaInputDisableEventFilter::Add(TWinControl* Control)
{
  if (!Control) return;
  if (!FHook) {
    FHook = std::make_unique<TInputDisableHook>(*this);
    qApp->installEventFilter(FHook.get());
  }
  FList.push_back(Control);
  Control->FreeNotification(this);
}

void TUiCocoaInputDisableEventFilter::Remove(TWinControl* Control)
{
  const auto it = std::find(FList.begin(), FList.end(), Control);
  if (it == FList.end()) return;
  FList.erase(it);
  // The notification stays while another entry of Control is left.
  if (std::find(FList.begin(), FList.end(), Control) == FList.end()) Control->RemoveFreeNotification(this);
  if (FList.empty()) FHook.reset();
}

void TUiCocoaInputDisableEventFilter::Notification(TComponent* AComponent, TOperation Operation)
{
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  std::erase(FList, AComponent);
  if (FList.empty()) FHook.reset();
}

bool TUiCocoaInputDisableEventFilter::Blocks(const QObject* Target) const
{
  const auto* widget = qobject_cast<const QWidget*>(Target);
  if (!widget) return false;
  for (TWinControl* control : FList) {
    if (!control->HandleAllocated()) continue;
    const QWidget* blocked = control->Widget();
    if (blocked == widget || blocked->isAncestorOf(widget)) return true;
  }
  return false;
}

bool TUiCocoaInputDisableEventFilter::EventFilter(QObject* Watched, QEvent* Event)
{
  const TInputKind kind = InputKind(Event->type());
  if (kind == TInputKind::None || !Watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(Watched);
  if (Blocks(widget)) {
    QWidget* window = widget->window();
    if (kind == TInputKind::Press && !window->isActiveWindow()) {
      window->activateWindow();
      window->raise();
    }
    return true;
  }
  if (Event->type() == QEvent::KeyPress) {
    TWinControl* next = TabTarget(*widget, *static_cast<QKeyEvent*>(Event));
    return next && Blocks(next->Widget());
  }
  return false;
}

TUiCocoaInputDisableEventFilter& UiCocoaInputDisableEventFilter()
{
  static TUiCocoaInputDisableEventFilter filter;
  return filter;
}

void UiCocoaInputDisable(TWinControl* Control, bool Disable)
{
  if (Disable)
    UiCocoaInputDisableEventFilter().Add(Control);
  else
    UiCocoaInputDisableEventFilter().Remove(Control);
}
