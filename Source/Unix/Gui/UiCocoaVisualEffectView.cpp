#include "UiCocoaVisualEffectView.h"

#include "LclWidgets.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QVariant>
#include <QWheelEvent>
#include <QWidget>

namespace {
// The material a widget shows, as a dynamic property (absent: none).
constexpr const char* MaterialProperty = "uiVisualEffectMaterial";
}  // namespace

// ---------------------------------------------------------------------------
// Visual effects

QWidget* TUiCocoaWSVisualEffectCustomControl::CreateHandleWithVisualEffect(TWinControl& AWinControl,
    const TCreateParams& AParams, const TUiCocoaVisualEffect& AEffect)
{
  QWidget* w = LclNewDrawnWidget(AWinControl, AParams);
  if (w && AEffect.Enabled) ApplyVisualEffect(*w, AEffect);
  return w;
}

void TUiCocoaWSVisualEffectCustomControl::SetVisualEffect(TWinControl& AControl, const TUiCocoaVisualEffect& AEffect)
{
  QWidget* w = AControl.Widget();
  if (!w) return;
  if (HasVisualEffect(*w) != AEffect.Enabled) {
    AControl.RecreateWnd();
  } else if (AEffect.Enabled) {
    ApplyVisualEffect(*w, AEffect);
  }
}

bool TUiCocoaWSVisualEffectCustomControl::HasVisualEffect(const QWidget& AWidget)
{
  return AWidget.property(MaterialProperty).isValid();
}

QPalette::ColorRole TUiCocoaWSVisualEffectCustomControl::MaterialRole(std::int64_t AMaterial)
{
  switch (AMaterial) {
  case 4:  // selection
    return QPalette::Highlight;
  case 10:  // header view
    return QPalette::Button;
  case 18:  // content background
    return QPalette::Base;
  case 22:  // under-page background
    return QPalette::Mid;
  default:  // title bar, sidebar and the rest
    return QPalette::Window;
  }
}

void TUiCocoaWSVisualEffectCustomControl::ApplyVisualEffect(QWidget& AWidget, const TUiCocoaVisualEffect& AEffect)
{
  AWidget.setProperty(MaterialProperty, QVariant::fromValue<qlonglong>(AEffect.Material));
  AWidget.setBackgroundRole(MaterialRole(AEffect.Material));
  AWidget.setAutoFillBackground(true);
  AWidget.update();
}

// ---------------------------------------------------------------------------
// The event monitor

namespace {
// The mask bit of a mouse event, 0 for other events.
std::uint64_t EventMaskBit(const QEvent& Event)
{
  switch (Event.type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick:
  case QEvent::MouseButtonRelease: {
    const bool down = Event.type() != QEvent::MouseButtonRelease;
    switch (static_cast<const QMouseEvent&>(Event).button()) {
    case Qt::LeftButton:
      return down ? UiNSEventMaskLeftMouseDown : UiNSEventMaskLeftMouseUp;
    case Qt::RightButton:
      return down ? UiNSEventMaskRightMouseDown : UiNSEventMaskRightMouseUp;
    default:
      return down ? UiNSEventMaskOtherMouseDown : UiNSEventMaskOtherMouseUp;
    }
  }
  case QEvent::MouseMove: {
    const Qt::MouseButtons buttons = static_cast<const QMouseEvent&>(Event).buttons();
    if (buttons == Qt::NoButton) return UiNSEventMaskMouseMoved;
    if (buttons & Qt::LeftButton) return UiNSEventMaskLeftMouseDragged;
    if (buttons & Qt::RightButton) return UiNSEventMaskRightMouseDragged;
    return UiNSEventMaskOtherMouseDragged;
  }
  case QEvent::Wheel:
    return UiNSEventMaskScrollWheel;
  default:
    return 0;
  }
}

}  // namespace

class TUiNSEventMonitor::TFilter : public QObject {
  // What tells one input event from the copies Qt makes of it on its way
  // (the window's, the widget's, the parents' when ignored).
  struct TEventKey {
    QEvent::Type Type = QEvent::None;
    quint64 Timestamp = 0;
    QPointF GlobalPos;
    int Button = 0;
    friend bool operator==(const TEventKey&, const TEventKey&) = default;
  };

  static TEventKey KeyOf(const QEvent& Event)
  {
    const auto& e = static_cast<const QSinglePointEvent&>(Event);
    return {Event.type(), e.timestamp(), e.globalPosition(), static_cast<int>(e.button())};
  }

public:
  TFilter(TUiNSEventMonitor& Monitor, std::uint64_t Mask) : FMonitor(&Monitor), FMask(Mask) {}

  // The monitor is going: no handler runs from now on.
  void Detach() { FMonitor = nullptr; }
  bool Filtering() const { return FDepth > 0; }

  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    if (!FMonitor || (!Watched->isWidgetType() && !Watched->isWindowType())) return false;
    if ((EventMaskBit(*Event) & FMask) == 0) return false;
    // Each event once: its copies on the way to the widget and its parents
    // get the first answer.
    const TEventKey key = KeyOf(*Event);
    if (FSeen && key == FLast) return FLastSwallowed;
    FSeen = true;
    FLast = key;
    FLastSwallowed = false;
    ++FDepth;
    QEvent* answer = Event;
    LclDispatch(nullptr, [&] { answer = FMonitor->HandleEvent(Event); });
    --FDepth;
    FLastSwallowed = answer == nullptr;
    return FLastSwallowed;
  }

private:
  TUiNSEventMonitor* FMonitor;
  std::uint64_t FMask;
  int FDepth = 0;
  bool FSeen = false;
  TEventKey FLast;
  bool FLastSwallowed = false;
};

TUiNSEventMonitor::TUiNSEventMonitor(std::uint64_t AMask, TUiNSEventMonitorProc AProc)
    : FProc(AProc), FFilter(std::make_unique<TFilter>(*this, AMask))
{
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(FFilter.get());
}

TUiNSEventMonitor::~TUiNSEventMonitor()
{
  FFilter->Detach();
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(FFilter.get());
  // Freed from its own handler: the filter is still on the stack.
  if (FFilter->Filtering()) FFilter.release()->deleteLater();
}

QEvent* TUiNSEventMonitor::HandleEvent(QEvent* AEvent)
{
  QEvent* answer = AEvent;
  if (FProc) FProc(this, answer);
  return answer;
}
