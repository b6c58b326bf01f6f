/*
 * Draws tool-tip windows and times them for the control under the pointer. One THintManager,
 * reached through Hints, filters the application's events and runs two single-shot timers: the
 * pause timer ends by sending a tool-tip event, which leads through the widget bridge's hooks to
 * Show, and the hide timer takes the window down again. Between these steps FPauseControl holds
 * the control that waits and FShowing the one being shown; both are under free notification, so a
 * freed control clears them. LclInstallHints needs Application to exist, and without a manager the
 * other entry points do nothing.
 */
#include "LclHints.h"

#include "LclApplication.h"
#include "LclControls.h"
#include "LclInput.h"
#include "LclScreen.h"
#include "LclWidgets.h"
#include "VtScopeGuard.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int HintMargin = 4;  // between the border and the text

QRect ToQRect(const TRect& R) { return QRect(R.Left, R.Top, R.Width(), R.Height()); }

}  // namespace

// The tool-tip window: paints through its hint window.
class THintWindow::TWidget : public QWidget {
public:
  // The focus flag and WA_ShowWithoutActivating together let the window appear without taking
  // activation or keyboard focus from the window the user works in.
  explicit TWidget(THintWindow& AOwner)
      : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), FOwner(AOwner)
  {
    setAttribute(Qt::WA_ShowWithoutActivating);
  }

protected:
  void paintEvent(QPaintEvent*) override
  {
    QPainter painter(this);
    // The painter lives on this stack frame, so both ways out unbind it from the canvas.
    // Exceptions stop here and go to the application, as they must not unwind through Qt's event
    // delivery.
    FOwner.FCanvas.BindPainter(&painter);
    try {
      FOwner.Paint();
    } catch (...) {
      FOwner.FCanvas.BindPainter(nullptr);
      if (Application) Application->HandleException(&FOwner);
      return;
    }
    FOwner.FCanvas.BindPainter(nullptr);
  }

private:
  THintWindow& FOwner;
};

THintWindow::THintWindow(TComponent* AOwner) : TComponent(AOwner) { FCanvas.Font().SetColor(clInfoText); }

// Defaulted here and not in the header because the unique_ptr can destroy TWidget only where that
// class is complete.
THintWindow::~THintWindow() = default;

QWidget* THintWindow::Handle()
{
  if (!FWidget) FWidget = std::make_unique<TWidget>(*this);
  return FWidget.get();
}

void THintWindow::ActivateHint(const TRect& ARect, const std::string& AHint) { ActivateHintData(ARect, AHint, nullptr); }

void THintWindow::ActivateHintData(const TRect& ARect, const std::string& AHint, void*)
{
  // Caption and bounds are stored before the window shows because Paint reads both. The closing
  // update repaints a window that is already up with unchanged geometry.
  FCaption = AHint;
  FBoundsRect = ARect;
  QWidget* w = Handle();
  w->setGeometry(ToQRect(ARect));
  w->show();
  w->update();
}

TRect THintWindow::CalcHintRect(int MaxWidth, const std::string& AHint, void*)
{
  const QFontMetrics metrics(Font().QtFont());
  // A MaxWidth of 8 or less, including the 0 that PrepareHint passes without a Screen, means
  // practically no wrapping. With 200 the text wraps at 192, and a text measured as 100 x 15 gives
  // a rectangle of 108 x 23.
  const int width = MaxWidth > 2 * HintMargin ? MaxWidth - 2 * HintMargin : 1 << 20;
  const QRect text = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft,
                                          QString::fromStdString(AHint));
  return Rect(0, 0, text.width() + 2 * HintMargin, text.height() + 2 * HintMargin);
}

void THintWindow::SetColor(TColor Value)
{
  FColor = Value;
  if (FWidget) FWidget->update();
}

bool THintWindow::Visible() const { return FWidget && FWidget->isVisible(); }

void THintWindow::Hide()
{
  if (FWidget) FWidget->hide();
}

void THintWindow::Paint()
{
  const TRect client = Rect(0, 0, FBoundsRect.Width(), FBoundsRect.Height());
  FCanvas.Brush().SetColor(FColor);
  FCanvas.Brush().SetStyle(bsSolid);
  FCanvas.FillRect(client);
  FCanvas.Brush().SetColor(clInfoText);
  FCanvas.FrameRect(client);
  // The clear brush keeps the text from filling over the background just drawn. The text rectangle
  // is inset by the same margin that CalcHintRect added.
  FCanvas.Brush().SetStyle(bsClear);
  TTextStyle style;
  style.SingleLine = false;
  TRect text = client;
  InflateRect(text, -HintMargin, -HintMargin);
  FCanvas.TextRect(text, text.Left, text.Top, FCaption, style);
}

THintWindow* LclNewHintWindow(TComponent* AOwner) { return new THintWindow(AOwner); }

// ---------------------------------------------------------------------------
// The machinery

namespace {

class THintManager;
THintManager* Hints = nullptr;

// TComponent supplies ownership and the free notifications, QObject the event filter. The
// constructor publishes the instance in Hints.
class THintManager : public TComponent, public QObject {
public:
  explicit THintManager(TComponent* AOwner) : TComponent(AOwner)
  {
    FPause.setSingleShot(true);
    QObject::connect(&FPause, &QTimer::timeout, [this] { LclDispatch(this, [this] { PauseEnded(); }); });
    FHide.setSingleShot(true);
    QObject::connect(&FHide, &QTimer::timeout, [this] { Hide(); });
    qApp->installEventFilter(this);
    Hints = this;
  }

  ~THintManager() override
  {
    // Cleared first, so that the hooks and entry points find no manager while the rest is torn
    // down.
    Hints = nullptr;
    Hide();
    Watch(FPauseControl, nullptr);
  }

  // Points into the manager's own record, which Hide resets; callers copy whatever they need for
  // longer.
  const TLclActiveHint* Active() const { return FActive.Control ? &FActive : nullptr; }

  // The widget bridge's Show hook: the control did not cancel the hint.
  void Show(TControl& Control, THintInfo& Info)
  {
    if (!Application || !Application->ShowHint()) return;
    // A repeated request for the same control leaves the window and its running hide timer alone.
    if (FActive.Control == &Control && FWindow && FWindow->Visible()) return;  // showing already
    if (!Info.HintWindowClass) Info.HintWindowClass = Application->HintWindowClass();  // a handler cleared it
    std::string text = Info.HintStr;
    bool canShow = true;
    Watch(FShowing, &Control);  // an events handler may free it
    Application->DoShowHint(text, canShow, Info);
    // If the control was freed, Notification has already nulled FShowing, so comparing addresses
    // detects it without touching Control.
    if (FShowing != &Control || !canShow || text.empty()) {
      Hide();
      return;
    }
    Info.HintStr = text;
    if (!FWindow || FWindowClass != Info.HintWindowClass) {
      // The old window is destroyed before its successor is made. The new one gets no owner, so
      // FWindow alone deletes it.
      FWindow.reset();
      FWindow.reset(Info.HintWindowClass(nullptr));
      FWindowClass = Info.HintWindowClass;
    }
    FWindow->SetColor(Info.HintColor);
    TRect r = FWindow->CalcHintRect(Info.HintMaxWidth, text, Info.HintData);
    OffsetRect(r, Info.HintPos.X, Info.HintPos.Y);
    FWindow->ActivateHintData(r, text, Info.HintData);
    if (FShowing != &Control) {  // the window's code freed it
      Hide();
      return;
    }
    FActive = {FWindow.get(), &Control, Info};
    FActive.Info.HintData = nullptr;  // the caller's record does not outlive the call
    FHide.start(Info.HideTimeout);
  }

  void Hide()
  {
    FHide.stop();
    if (FWindow) FWindow->Hide();
    FActive = {};
    Watch(FShowing, nullptr);
  }

  void Cancel()
  {
    // Forgetting the waiting control as well lets the next pointer move over that same control
    // begin a fresh pause.
    FPause.stop();
    Watch(FPauseControl, nullptr);
    Hide();
  }

  // The pointer rests on Control at Global: the hint pause starts anew.
  void StartPause(TControl* Control, QWidget* Widget, QPoint Global)
  {
    // Read before Hide clears FActive: going straight from one shown hint to another control earns
    // the short pause.
    const bool shortPause = FActive.Control && FActive.Control != Control;
    if (FActive.Control && FActive.Control != Control) Hide();
    Watch(FPauseControl, Control);
    FPauseWidget = Widget;
    FPauseGlobal = Global;
    // The control stays recorded in FPauseControl even when it shows no hints, so further moves
    // over it return early in PointerMoved.
    if (!Control || !Control->ShowHint() || !Application || !Application->ShowHint()) {
      FPause.stop();
      return;
    }
    FPause.start(shortPause ? Application->HintShortPause() : Application->HintPause());
  }

  void MouseMessage(TControl* Control, const TLMessage& Message)
  {
    if (!Control) return;
    const TPoint p = LclLParamToPoint(Message.LParam);
    const TPoint g = Control->ClientToScreen(p);
    // Unlike PointerMoved, this restarts the pause even when the control is the one already
    // waiting.
    StartPause(Control, Control->Widget(), QPoint(g.X, g.Y));
  }

  void Notification(TComponent* AComponent, TOperation Operation) override
  {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    // The field is nulled before Hide runs, so Watch finds nothing to do and does not call into
    // the control being freed.
    if (AComponent == FShowing) {
      FShowing = nullptr;
      Hide();
    }
    if (AComponent == FPauseControl) {
      FPauseControl = nullptr;
      FPause.stop();
    }
  }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    switch (Event->type()) {
      case QEvent::ToolTip:
        // Qt asks after its own delay: a request before our pause ended waits
        // for the pause.
        return !FSending && FPause.isActive() && Watched->isWidgetType() && LclFindControl(Watched);
      case QEvent::MouseMove:
        if (Watched->isWidgetType()) LclDispatch(this, [&] { PointerMoved(static_cast<QWidget*>(Watched), *static_cast<QMouseEvent*>(Event)); });
        return false;
      case QEvent::Leave:
        if (FActive.Control && Watched == FActive.Control->Widget()) Hide();
        if (FPauseControl && Watched == FPauseWidget) {
          FPause.stop();
          Watch(FPauseControl, nullptr);
        }
        return false;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::Wheel:
        // Plain typing or clicking with no hint shown or pending skips the cancel. The event goes
        // on to its receiver either way.
        if (FActive.Control || FPause.isActive()) Cancel();
        return false;
      default:
        return false;
    }
  }

private:
  void Watch(TControl*& Field, TControl* Value)
  {
    // Both fields may name the same control. The notification is removed only when neither field
    // holds the old control any more, which is why the field is assigned before that test.
    if (Field == Value) return;
    TControl* old = Field;
    Field = Value;
    if (old && old != FShowing && old != FPauseControl) old->RemoveFreeNotification(this);
    if (Value) Value->FreeNotification(this);
  }

  void PointerMoved(QWidget* Widget, const QMouseEvent& Event)
  {
    // Moves over the hint window itself count neither as leaving the control nor as reaching a new
    // one.
    if (Widget->window() == (FWindow ? FWindow->Handle() : nullptr)) return;
    TControl* control = LclFindControl(Widget);
    const QPoint global = Event.globalPosition().toPoint();
    if (FActive.Control) {
      // CursorRect is compared in the active control's client coordinates, hence the conversion
      // from the global position.
      const TPoint p = FActive.Control->ScreenToClient({global.x(), global.y()});
      if (!PtInRect(FActive.Info.CursorRect, p)) Hide();
    }
    // Moving within one control does not restart the timer; it just updates where the tool-tip
    // event will be placed.
    if (control == FPauseControl) {
      FPauseGlobal = global;
      return;
    }
    if (control && Application) Application->SetHint(GetLongHint(control->Hint()));
    StartPause(control, control ? Widget : nullptr, global);
  }

  void PauseEnded()
  {
    QWidget* w = FPauseWidget.data();
    // The widget may be gone by now, or the control's hint may already be up; in both cases no
    // event is sent.
    if (!FPauseControl || !w || FActive.Control == FPauseControl) return;
    QHelpEvent event(QEvent::ToolTip, w->mapFromGlobal(FPauseGlobal), FPauseGlobal);
    // Marks the event as our own so that eventFilter lets it pass. The scope guard resets the flag
    // even if a handler throws.
    FSending = true;
    const auto done = VtOnScopeExit([this] { FSending = false; });
    QCoreApplication::sendEvent(w, &event);
  }

  std::unique_ptr<THintWindow> FWindow;
  THintWindowClass FWindowClass = nullptr;
  TLclActiveHint FActive;
  TControl* FShowing = nullptr;  // the active hint's control, watched
  QTimer FHide;
  QTimer FPause;
  TControl* FPauseControl = nullptr;  // watched
  // Becomes null by itself when Qt destroys the widget, which free notification of the control
  // does not cover.
  QPointer<QWidget> FPauseWidget;
  QPoint FPauseGlobal;
  bool FSending = false;
};

// The widget bridge's Prepare hook: the application's defaults, before the
// control's CM_HINTSHOW sees the info.
void PrepareHint(TControl& Control, THintInfo& Info)
{
  Info.HintStr = GetShortHint(Control.Hint());
  if (!Application) return;
  Info.HintWindowClass = Application->HintWindowClass();
  Info.HideTimeout = Application->HintHidePause();
  Info.HintMaxWidth = Screen ? Screen->Width() : 0;
}

}  // namespace

void LclInstallHints()
{
  if (!Hints && Application) new THintManager(Application);  // owned by the application
  // The hooks are set on each call while the manager is made once. Show tests Hints because the
  // hooks stay installed after the manager is destroyed.
  LclSetHintHooks({.Prepare = &PrepareHint, .Show = [](TControl& Control, THintInfo& Info) {
                     if (Hints) Hints->Show(Control, Info);
                   }});
}

const TLclActiveHint* LclActiveHint() { return Hints ? Hints->Active() : nullptr; }

void LclCancelHint()
{
  if (Hints) Hints->Cancel();
}

void LclHintMouseMessage(TControl* Control, TLMessage& Message)
{
  if (Hints) Hints->MouseMessage(Control, Message);
}
