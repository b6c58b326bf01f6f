/*
 * Gives three parts of the widget set their Qt side: the drawn body widget with its scrolling and
 * painting, an application-wide block on input to chosen controls, and the date-time picker. The
 * drawn widgets share one failure flag, so a failure in one turns all of them to plain background.
 * Input is filtered from the first entry in the filter's list until the last one goes. In the
 * picker FDateTime holds the value: setters push it to the edit field, the field's change signal
 * brings the user's edits back, and FBusy keeps the first way from setting off the second.
 */
#include "UnixControls.h"

#include "LclControls.h"
#include "LclInput.h"
#include "LclWidgets.h"
#include "VtException.h"
#include "VtScopeGuard.h"
#include "VtTime.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMetaObject>
#include <QObject>
#include <QPaintEvent>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <QRegularExpression>
#include <QTime>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

// Once a scroll or paint throws, ScrollRect returns at once and paintEvent only fills the
// background, so a failing painter is not run again at every repaint.
bool BadJuju = false;

namespace {

QRect BodyQRect(const TRect& R) { return QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top); }

// Raises the failure from the event loop, outside of painting, so that it
// reaches the application's exception handling.
void ReportPaintFailure(std::string Message)
{
  // Queued, so the throw happens in a later round of the event loop, after paintEvent has
  // returned. The lambda owns Message because it outlives this call.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [Message = std::move(Message)] {
        LclDispatch(nullptr, [&] { throw EVtAssertionFailed("BitmapContext Error in drawRect", 0, Message); });
      },
      Qt::QueuedConnection);
}

}  // namespace

TUiCocoaCustomScrollControl::TUiCocoaCustomScrollControl(TWinControl& Control, QWidget* Parent,
                                                         Qt::WindowFlags Flags)
    : TLclWidget(Control, Parent, Flags)
{
  // A control with a colour is taken to paint its whole area; with clNone what lies behind must
  // show through.
  setAttribute(Qt::WA_OpaquePaintEvent, Control.Color() != clNone);
}

void TUiCocoaCustomScrollControl::ScrollRect(const TRect& R, int DX, int DY)
{
  if (BadJuju || R.Right <= R.Left || R.Bottom <= R.Top) return;
  const auto markBad = VtOnScopeFail([] { BadJuju = true; });
  const QRect source = BodyQRect(R);
  // Pixels can be moved only when the source lies inside the widget and part of it stays in view.
  // For a source 100 wide and 50 high, DY -10 moves 40 rows and Qt repaints the strip of 10. DY 60
  // leaves nothing to reuse, so the rectangle around the old and new place is repainted, cut to
  // the widget.
  if (rect().contains(source) && std::abs(DX) < source.width() && std::abs(DY) < source.height())
    scroll(DX, DY, source);
  else
    update((source | source.translated(DX, DY)) & rect());
}

void TUiCocoaCustomScrollControl::SetNeedsDisplayInRect(const TRect& R) { update(BodyQRect(R)); }

void TUiCocoaCustomScrollControl::SyncOpaque()
{
  const TControl* c = Control();
  const bool opaque = c && c->Color() != clNone;
  // paintEvent calls this each time, so an update() without a change would repaint without end.
  if (opaque == testAttribute(Qt::WA_OpaquePaintEvent)) return;
  setAttribute(Qt::WA_OpaquePaintEvent, opaque);
  update();
}

bool TUiCocoaCustomScrollControl::event(QEvent* Event)
{
  switch (Event->type()) {
    case QEvent::Hide:
    case QEvent::Resize:
    case QEvent::ScreenChangeInternal:
      update();
      break;
    default:
      break;
  }
  return TLclWidget::event(Event);
}

void TUiCocoaCustomScrollControl::paintEvent(QPaintEvent* Event)
{
  TControl* c = Control();
  if (!c) return;
  SyncOpaque();
  QPainter painter(this);
  if (!BadJuju) {
    try {
      painter.setClipRegion(Event->region());
      LclPaintControl(*c, *this, painter);
      return;
    } catch (...) {
      // An exception must not pass through Qt's event delivery, so it ends here, and the fill
      // below covers what was half painted.
      BadJuju = true;
      const std::shared_ptr<Exception> e = VtCaptureException();
      ReportPaintFailure(e ? e->Message() : std::string());
    }
  }
  // The failed paint may have left a clip of its own, which would keep part of the area from being
  // filled.
  painter.setClipping(false);
  painter.fillRect(Event->rect(), palette().color(QPalette::Window));
}

QWidget* TUiCocoaWSBodyControl::CreateHandle(TWinControl& AWinControl, const TCreateParams& AParams)
{
  return new TUiCocoaCustomScrollControl(AWinControl, AParams.WndParent, LclWindowFlags(AParams));
}

// Null when the control has no widget or one of another class.
TUiCocoaCustomScrollControl* UiCocoaScrollControlOf(const TWinControl& Control)
{
  return dynamic_cast<TUiCocoaCustomScrollControl*>(Control.Widget());
}

// ---------------------------------------------------------------------------
// Input disabling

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

// Press is kept apart from Mouse because a blocked press still brings its inactive window to the
// front.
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
  // Qt offers an ignored key press to the parents too; only the widget with the focus counts.
  if (&Widget != QApplication::focusWidget()) return nullptr;
  TWinControl* control = WinControlOf(&Widget);
  if (!control || LclWantsTab(*control)) return nullptr;
  return LclFindNextControl(control, !back);
}

}  // namespace

TUiCocoaInputDisableEventFilter::TUiCocoaInputDisableEventFilter() : TComponent(nullptr) {}

TUiCocoaInputDisableEventFilter::~TUiCocoaInputDisableEventFilter() = default;

// Entries count: a control added twice stays blocked until it is removed twice.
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
  // Qt drops a destroyed event filter by itself, so no removeEventFilter is needed.
  if (FList.empty()) FHook.reset();
}

void TUiCocoaInputDisableEventFilter::Notification(TComponent* AComponent, TOperation Operation)
{
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // A control being freed loses all its entries at once, however often it was added, so Blocks
  // meets no dangling pointer.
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
    // isAncestorOf stops at window borders, so a separate window parented to a blocked control
    // still gets its input.
    if (blocked == widget || blocked->isAncestorOf(widget)) return true;
  }
  return false;
}

bool TUiCocoaInputDisableEventFilter::EventFilter(QObject* Watched, QEvent* Event)
{
  const TInputKind kind = InputKind(Event->type());
  // Qt hands input to the window object before the widget; the window object is no widget and
  // passes here.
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
    // When the next control in tab order is blocked, Tab is swallowed and the focus stays where it
    // is; it does not skip to the control after.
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

// ---------------------------------------------------------------------------
// Date-time picker

namespace {

// Day 0 of TDateTime; 1 January 1900 is day 2.
const QDate& DayZero()
{
  static const QDate day(1899, 12, 30);
  return day;
}

// The locale's short date format with a four-digit year, or its long time
// format without the time zone (the value has none).
QString DisplayFormat(TDateTimeKind Kind)
{
  const QLocale locale;
  if (Kind == dtkDate) {
    // The look-arounds match exactly two y: dd/MM/yy becomes dd/MM/yyyy, while yyyy stays as it
    // is.
    static const QRegularExpression shortYear(QStringLiteral("(?<!y)yy(?!y)"));
    return locale.dateFormat(QLocale::ShortFormat).replace(shortYear, QStringLiteral("yyyy"));
  }
  static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*"));
  return locale.timeFormat(QLocale::LongFormat).replace(zone, QString()).trimmed();
}

}  // namespace

double UiDayPart(TDateTime Value) { return DateTimeToTimeStamp(Value).Date - DateDelta; }

double UiTimeOfDay(TDateTime Value) { return static_cast<double>(DateTimeToTimeStamp(Value).Time) / MSecsPerDay; }

// Before day 0 the time counts away from zero: day -1 at 06:00 is -1.25. Adding would give -0.75,
// which reads as day 0 at 18:00.
TDateTime UiComposeDateTime(double Day, double Time) { return Day < 0 ? Day - Time : Day + Time; }

QDateTime UiDateTimeToQDateTime(TDateTime Value)
{
  const TTimeStamp stamp = DateTimeToTimeStamp(Value);
  // UTC has no daylight-saving gaps, so each time of day survives the way to the edit field and
  // back.
  return QDateTime(DayZero().addDays(stamp.Date - DateDelta), QTime::fromMSecsSinceStartOfDay(stamp.Time), Qt::UTC);
}

TDateTime UiQDateTimeToDateTime(const QDateTime& Value)
{
  return UiComposeDateTime(static_cast<double>(DayZero().daysTo(Value.date())),
                 static_cast<double>(Value.time().msecsSinceStartOfDay()) / MSecsPerDay);
}

TDateTimePicker::TDateTimePicker(TComponent* AOwner) : TWinControl(AOwner), FDateTime(VtTimeToDateTime(VtNow()))
{
  SetTabStop(true);
  SetBounds(0, 0, 110, 24);
}

void TDateTimePicker::WSRegisterClass()
{
  TWinControl::WSRegisterClass();
  if (!LclWidgetFactoryRegistered(typeid(TDateTimePicker)))
    LclRegisterWidgetFactory<TDateTimePicker>(&TUiCocoaWSDateTimePicker::CreateHandle);
}

void TDateTimePicker::CreateWnd()
{
  // Value changes while the widget is being made are not the user's, so DateTimeChanged must
  // ignore them.
  FBusy = true;
  const auto done = VtOnScopeExit([this] { FBusy = false; });
  TWinControl::CreateWnd();
}

void TDateTimePicker::SetDate(TDateTime Value)
{
  // A value without a day, such as 0.5, changes nothing. Otherwise only the day is taken: 45001.75
  // set over 45000.25 gives 45001.25.
  if (UiDayPart(Value) == 0) return;
  Store(UiComposeDateTime(UiDayPart(Value), UiTimeOfDay(FDateTime)));
}

void TDateTimePicker::SetTime(TDateTime Value) { Store(UiComposeDateTime(UiDayPart(FDateTime), UiTimeOfDay(Value))); }

void TDateTimePicker::Store(TDateTime Value)
{
  if (Value == FDateTime) return;
  FDateTime = Value;
  // OnChange is not raised for values set by code.
  PushValue();
}

void TDateTimePicker::PushValue()
{
  auto* edit = dynamic_cast<TUiCocoaDateTimePicker*>(Widget());
  if (!edit) return;
  FBusy = true;
  const auto done = VtOnScopeExit([this] { FBusy = false; });
  // setDateTime emits its change signal before it returns, while FBusy is still set.
  edit->setDateTime(UiDateTimeToQDateTime(FDateTime));
}

void TDateTimePicker::SetKind(TDateTimeKind Value)
{
  if (FKind == Value) return;
  FKind = Value;
  // The display format is chosen only in CreateHandle, so a new kind needs a new widget; the value
  // survives in FDateTime.
  if (HandleAllocated()) RecreateWnd();
}

void TDateTimePicker::DateTimeChanged()
{
  if (FBusy) return;
  auto* edit = dynamic_cast<TUiCocoaDateTimePicker*>(Widget());
  if (!edit) return;
  // Stored directly, not through Store, so the edit is not pushed back into the field. It comes
  // before OnChange, so the handler reads the new value.
  FDateTime = UiQDateTimeToDateTime(edit->dateTime());
  if (OnChange) OnChange(this);
}

void TDateTimePicker::CNKeyDown(TLMKey& Message)
{
  // The base class goes first; a key it has handled or cleared does not reach the edit field here.
  TWinControl::CNKeyDown(Message);
  if (Message.Result != 0 || Message.CharCode == 0) return;
  switch (Message.CharCode) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      if (auto* edit = dynamic_cast<TUiCocoaDateTimePicker*>(Widget())) {
        edit->ArrowKey(Message.CharCode);
        Message.Result = 1;
      }
      break;
    default:
      break;
  }
}

TUiCocoaDateTimePicker::TUiCocoaDateTimePicker(QWidget* Parent) : QDateTimeEdit(Parent)
{
  setTimeSpec(Qt::UTC);
  // The default minimum of QDateTimeEdit lies in 1752 and would clamp earlier dates.
  setMinimumDateTime(UiDateTimeToQDateTime(EncodeDate(1, 1, 1)));
}

void TUiCocoaDateTimePicker::ArrowKey(std::uint16_t Key)
{
  static constexpr std::pair<std::uint16_t, Qt::Key> keys[] = {
      {VK_LEFT, Qt::Key_Left}, {VK_RIGHT, Qt::Key_Right}, {VK_UP, Qt::Key_Up}, {VK_DOWN, Qt::Key_Down}};
  const auto it = std::find_if(std::begin(keys), std::end(keys), [Key](const auto& K) { return K.first == Key; });
  if (it == std::end(keys)) return;
  QKeyEvent event(QEvent::KeyPress, it->second, QApplication::keyboardModifiers());
  // Called directly rather than sent, so event filters do not see the key a second time.
  keyPressEvent(&event);
}

QWidget* TUiCocoaWSDateTimePicker::CreateHandle(TWinControl& AWinControl, const TCreateParams& AParams)
{
  auto& picker = static_cast<TDateTimePicker&>(AWinControl);
  auto* edit = new TUiCocoaDateTimePicker(AParams.WndParent);
  edit->setWindowFlags(LclWindowFlags(AParams));
  LclInstallEventBridge(picker, *edit);
  edit->setDisplayFormat(DisplayFormat(picker.Kind()));
  // Set before the signal is connected, so the starting value is not reported as a change.
  edit->setDateTime(UiDateTimeToQDateTime(picker.DateTime()));
  // The edit field is the context object, so the connection ends with it. The owner is looked up
  // at each signal instead of being captured, so a field without its picker reports nothing.
  QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, edit, [edit] {
    if (auto* owner = dynamic_cast<TDateTimePicker*>(LclControlOf(edit)))
      LclDispatch(owner, [owner] { owner->DateTimeChanged(); });
  });
  return edit;
}
