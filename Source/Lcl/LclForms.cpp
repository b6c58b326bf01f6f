/*
 * Gives the form and frame classes their behaviour on top of Qt widgets. Property setters store a
 * value and pass it to the widget when there is one; PushStateToWidget repeats the stored values
 * on a newly made widget. Qt events come back through WindowEvent, which turns them into Close,
 * activation, state and drop handling. User handlers may free the form, so methods that call them
 * keep a copy of the shared FFormAlive flag and test it before touching the form again. Observed
 * components register through FreeNotification, and Notification clears the pointers to them.
 */
#include "LclForms.h"

#include "LclApplication.h"
#include "LclButtons.h"
#include "LclClasses.h"
#include "LclFiler.h"
#include "LclMenus.h"
#include "LclScreen.h"
#include "LclWidgets.h"
#include "VtScopeGuard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QActionEvent>
#include <QIcon>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include <algorithm>

// ShowModal reads this when a session starts, so a change does not affect a form already shown
// modally.
bool DialogsAreAppModal = true;

namespace {

// The local files of a drag from another program (empty when it has none).
std::vector<std::string> LocalFiles(const QMimeData* Data)
{
  std::vector<std::string> files;
  if (!Data || !Data->hasUrls()) return files;
  // URLs that are not local files are skipped: a drag of two files and a web address gives two
  // entries.
  for (const QUrl& url : Data->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  return files;
}

// The widget of a form: window events go to the form first.
class TLclFormWidget : public TLclWidget {
public:
  using TLclWidget::TLclWidget;

protected:
  bool event(QEvent* Event) override
  {
    if (auto* form = dynamic_cast<TCustomForm*>(Control())) {
      bool taken = false;
      LclDispatch(form, [&] { taken = form->WindowEvent(*Event); });
      // A taken event stops here, such as Close, which must not reach Qt's own closing. Activation
      // and state changes answer false, so the base class handles them as well.
      if (taken) return true;
    }
    return TLclWidget::event(Event);
  }
};

// A form's menu bar: tells the form once its items changed (the bar has
// taken them), so the client area follows the bar's height.
class TLclFormMenuBar : public QMenuBar {
public:
  // A native menu bar may live outside the window on some platforms. The form subtracts the bar's
  // height from its client area, so the bar has to be inside the widget.
  explicit TLclFormMenuBar(TCustomForm& Form) : FForm(Form) { setNativeMenuBar(false); }
  std::function<void()> OnItemsChanged;

protected:
  void actionEvent(QActionEvent* Event) override
  {
    // The base class goes first, so the size hint read by the callback already counts the changed
    // items.
    QMenuBar::actionEvent(Event);
    if (OnItemsChanged) LclDispatch(&FForm, OnItemsChanged);
  }

private:
  TCustomForm& FForm;
};

QWidget* NewFormWidget(TWinControl& Control, const TCreateParams& Params)
{
  // With a parent window the form is embedded as a child widget; without one it becomes a
  // top-level window.
  return new TLclFormWidget(Control, Params.WndParent, Params.WndParent ? Qt::Widget : Qt::Window);
}

// The focus moving to a control tells its form (SetFocusedControl).
void WatchFocus()
{
  // One connection serves all forms. While there is no QApplication the flag stays false, so a
  // form constructed later tries again.
  static bool watching = false;
  if (watching || !qApp) return;
  watching = true;
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* Now) {
    auto* control = dynamic_cast<TWinControl*>(LclFindControl(Now));
    // When the focus goes to nothing, or to a widget without a TWinControl, the form keeps its
    // last active control.
    if (!control) return;
    if (TCustomForm* form = GetParentForm(control, false))
      LclDispatch(form, [&] { form->SetFocusedControl(control); });
  });
}

Qt::WindowState QtWindowState(TWindowState State)
{
  switch (State) {
    case wsMinimized: return Qt::WindowMinimized;
    case wsMaximized: return Qt::WindowMaximized;
    case wsFullScreen: return Qt::WindowFullScreen;
    default: return Qt::WindowNoState;
  }
}

TWindowState FromQtWindowState(Qt::WindowStates State)
{
  // Qt's states are combined flags, so the order decides: a maximised window that is then
  // minimised carries both flags and gives wsMinimized.
  if (State & Qt::WindowMinimized) return wsMinimized;
  if (State & Qt::WindowFullScreen) return wsFullScreen;
  if (State & Qt::WindowMaximized) return wsMaximized;
  return wsNormal;
}

}  // namespace

// ---------------------------------------------------------------------------
// TLclDesignStep

void TLclDesignStep::Run(TComponent& Root, const std::function<void()>& Build)
{
  if (FRunning) throw EInvalidOperation("A design step is running already");
  // The root heads the list, so it is translated along with the rest and is the first to get
  // Loaded.
  FMade = {&Root};
  Root.BeginLoading();
  FRunning = true;
  {
    // Clears the flag also when Build throws; otherwise the next Run would be refused as already
    // running.
    const auto stop = VtOnScopeExit([this] { FRunning = false; });
    Build();
  }
  TranslateDesign(Root, FMade);
  // Each one once all exist; one freed meanwhile has left the list.
  while (!FMade.empty()) {
    TComponent* c = FMade.front();
    // Taken off before the call, because Loaded may free other components and Removed then edits
    // this same list. With a form, a button and an edit in the list, an edit freed by the button's
    // Loaded is never visited.
    FMade.erase(FMade.begin());
    c->Loaded();
  }
}

void TLclDesignStep::Inserted(TComponent* AComponent)
{
  // Components that join outside Build, including those made by a Loaded handler, are not
  // collected and get no Loaded from this step.
  if (!FRunning) return;
  AComponent->BeginLoading();
  FMade.push_back(AComponent);
}

void TLclDesignStep::Removed(TComponent* AComponent) { std::erase(FMade, AComponent); }

// ---------------------------------------------------------------------------
// TCustomForm

TCustomForm::TCustomForm(TComponent* AOwner) : TCustomForm(AOwner, 0) {}

TCustomForm::TCustomForm(TComponent* AOwner, int /*Num*/) : TWinControl(AOwner)
{
  // Calls the base class directly, since this class's SetVisible would treat it as hiding a
  // visible form, with FormDeactivated and DoHide.
  TWinControl::SetVisible(false);
  SetBounds(0, 0, 320, 240);
  FControlStyle.Include(csAcceptsControls);
  FIcon.OnChange = VtMethod<&TCustomForm::IconChanged>(this);
  if (Screen) Screen->AddForm(this);
  WatchFocus();
}

// The alive flag is cleared first, so a method further up the call stack that is waiting for a
// handler to return sees that the form is gone. OnDestroy runs while the members still exist and
// before the form leaves Screen's list.
TCustomForm::~TCustomForm()
{
  *FFormAlive = false;
  // Takes the caller's corner widget off the bar first, because deleting the bar would delete its
  // children too.
  SetMenuBarCorner(nullptr);
  delete FMenuBar.data();
  // Lets a running ShowModal return from its local loop; it then finds the alive flag cleared and
  // answers mrCancel.
  if (FModalLoop) FModalLoop->quit();
  if (OnDestroy) LclDispatch(this, [this] { OnDestroy(this); });
  if (Screen) Screen->RemoveForm(this);
}

void TCustomForm::InitializeNewForm() {}

void TCustomForm::Design(const std::function<void()>& Build)
{
  // When Design is called from a constructor, virtual calls reach only the overrides of the class
  // under construction or its bases. A further derived class's InitializeNewForm is then not run,
  // and FInitialized keeps it from running later; DoCreate is bound by the same rule.
  EnsureInitialized();
  const auto alive = FFormAlive;
  FDesignStep.Run(*this, Build);
  if (*alive) DoCreate();
}

void TCustomForm::DoCreate()
{
  if (OnCreate) OnCreate(this);
}

void TCustomForm::EnsureInitialized()
{
  if (FInitialized) return;
  // Set before the call, so an InitializeNewForm that shows the form does not enter itself again.
  FInitialized = true;
  InitializeNewForm();
}

void TCustomForm::WSRegisterClass()
{
  TWinControl::WSRegisterClass();
  // A factory registered earlier for TCustomForm is kept, and later calls change nothing.
  if (!LclWidgetFactoryRegistered(typeid(TCustomForm))) LclRegisterWidgetFactory<TCustomForm>(&NewFormWidget);
}

void TCustomForm::CreateParams(TCreateParams& Params)
{
  TWinControl::CreateParams(Params);
  Params.ExStyle &= ~WS_EX_CLIENTEDGE;  // a form's border is the window's frame
}

// Replays what the setters stored while there was no widget, or for a widget that has since been
// destroyed. A new property that reaches the widget needs its line here as well as in its setter.
void TCustomForm::PushStateToWidget()
{
  TWinControl::PushStateToWidget();
  QWidget* w = Widget();
  if (!w) return;
  w->setWindowTitle(QString::fromStdString(Caption()));
  ApplyWindowFlags();
  w->setAcceptDrops(FAllowDropFiles);
  IconChanged(nullptr);
  if (FWindowState != wsNormal) w->setWindowState(QtWindowState(FWindowState));
  LayoutMenuBar();
}

// After the bar is detached, LayoutMenuBar puts it on the next widget when PushStateToWidget runs.
void TCustomForm::DestroyWnd()
{
  if (FMenuBar) FMenuBar->setParent(nullptr);  // the bar outlives the widget
  TWinControl::DestroyWnd();
}

void TCustomForm::ApplyWindowFlags()
{
  QWidget* w = Widget();
  // A form with a parent is a child widget and has no window frame to set up.
  if (!w || Parent()) return;
  Qt::WindowFlags flags = Qt::Window;
  const bool tool = FFormBorderStyle == bsToolWindow || FFormBorderStyle == bsSizeToolWin;
  const bool dialog = FFormBorderStyle == bsDialog;
  const bool sizeable = FFormBorderStyle == bsSizeable || FFormBorderStyle == bsSizeToolWin;
  if (FFormBorderStyle == bsNone) {
    flags |= Qt::FramelessWindowHint;
  } else {
    if (tool) flags = Qt::Tool;
    if (dialog) flags = Qt::Dialog;
    // CustomizeWindowHint turns off Qt's default title buttons, so just the ones added below
    // appear. A bsDialog form with the default icons gets the system menu and close button, but
    // neither minimise nor maximise.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (FBorderIcons.Contains(biSystemMenu)) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (FBorderIcons.Contains(biMinimize) && !tool && !dialog) flags |= Qt::WindowMinimizeButtonHint;
    if (FBorderIcons.Contains(biMaximize) && sizeable && !tool) flags |= Qt::WindowMaximizeButtonHint;
    if (FBorderIcons.Contains(biHelp)) flags |= Qt::WindowContextHelpButtonHint;
  }
  if (FFormStyle == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
  if (w->windowFlags() != flags) {
    // Qt hides a widget when its window flags change, so a visible window has to be shown again.
    const bool shown = w->isVisible();
    w->setWindowFlags(flags);
    if (shown) w->show();
  }
  // Sizeable and borderless windows have their size limits lifted; the other border styles are
  // pinned to the form's current size.
  if (sizeable || FFormBorderStyle == bsNone) {
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    w->setFixedSize(Width(), Height());
  }
}

void TCustomForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
  QWidget* w = Widget();
  // Equal minimum and maximum sizes are the mark of a window pinned by ApplyWindowFlags. The
  // limits must be lifted before the base class resizes, or Qt would hold the widget at its old
  // size.
  const bool fixed = w && !Parent() && w->minimumSize() == w->maximumSize();
  if (fixed) {  // the widget takes the new size, then keeps it
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  // Pins the new size only if the same widget is still there after the base call.
  if (fixed && Widget() == w) w->setFixedSize(Width(), Height());
  LayoutMenuBar();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value)
{
  if (FFormBorderStyle == Value) return;
  FFormBorderStyle = Value;
  ApplyWindowFlags();
}

void TCustomForm::SetBorderIcons(TBorderIcons Value)
{
  if (FBorderIcons == Value) return;
  FBorderIcons = Value;
  ApplyWindowFlags();
}

void TCustomForm::SetFormStyle(TFormStyle Value)
{
  if (FFormStyle == Value) return;
  FFormStyle = Value;
  ApplyWindowFlags();
}

void TCustomForm::SetWindowState(TWindowState Value)
{
  if (FWindowState == Value) return;
  // Stored before Qt is told, so the state change event that follows normally finds equal values
  // and does not fire OnWindowStateChange.
  FWindowState = Value;
  if (QWidget* w = Widget()) w->setWindowState(QtWindowState(Value));
}

void TCustomForm::IconChanged(void*)
{
  QWidget* w = Widget();
  if (!w) return;
  QIcon icon;
  // Adds each image of the icon, so Qt can pick the size that suits the title bar or task
  // switcher. Without images the window icon is cleared.
  for (const QImage& image : FIcon.Images()) icon.addPixmap(QPixmap::fromImage(image));
  w->setWindowIcon(icon);
}

void TCustomForm::SetMenu(TMainMenu* Value)
{
  if (FMenu == Value) return;
  FMenu = Value;
  // Asks to be told when the menu is freed; Notification then drops the pointer and the bar.
  if (Value) Value->FreeNotification(this);
  UpdateMenuBar();
}

QWidget* TCustomForm::MenuBarCorner() const { return FMenuBarCorner.data(); }

void TCustomForm::SetMenuBarCorner(QWidget* Value)
{
  if (FMenuBarCorner == Value) return;
  // The old corner leaves the bar, which would free it with itself.
  if (FMenuBarCorner && FMenuBar && FMenuBar->cornerWidget(Qt::TopRightCorner) == FMenuBarCorner) {
    FMenuBarCorner->hide();
    FMenuBarCorner->setParent(nullptr);
    FMenuBar->setCornerWidget(nullptr, Qt::TopRightCorner);
  }
  FMenuBarCorner = Value;
  if (FMenuBar && Value) {
    FMenuBar->setCornerWidget(Value, Qt::TopRightCorner);
    Value->show();
  }
  // A corner widget can change the bar's height, and with it the client area.
  LayoutMenuBar();
}

void TCustomForm::UpdateMenuBar()
{
  if (!FMenu) {
    // The corner belongs to the caller and leaves the bar before the bar is deleted.
    // FMenuBarCorner still points to it, so a bar made later takes it up again.
    if (FMenuBarCorner && FMenuBar) {
      FMenuBarCorner->setParent(nullptr);
      FMenuBar->setCornerWidget(nullptr, Qt::TopRightCorner);
    }
    // The QPointer turns null with the deletion, so LayoutMenuBar below computes a height of 0 and
    // gives the space back to the client area.
    delete FMenuBar.data();
  } else {
    if (!FMenuBar) {
      auto* bar = new TLclFormMenuBar(*this);
      bar->OnItemsChanged = [this] { LayoutMenuBar(); };
      FMenuBar = bar;
      if (FMenuBarCorner) {
        bar->setCornerWidget(FMenuBarCorner, Qt::TopRightCorner);
        FMenuBarCorner->show();
      }
    }
    LclFillMenuBar(*FMenuBar, FMenu);
  }
  LayoutMenuBar();
}

void TCustomForm::LayoutMenuBar()
{
  int height = 0;
  if (FMenuBar) {
    QWidget* w = Widget();
    if (w && FMenuBar->parentWidget() != w) {
      // Reparenting hides a widget in Qt, hence the show that follows.
      FMenuBar->setParent(w);
      FMenuBar->show();
    }
    height = FMenuBar->sizeHint().height();
    FMenuBar->setGeometry(0, 0, Width(), height);
  }
  // Reports a change of height only. A first bar 22 pixels high moves the stored value from 0 to
  // 22 and realigns the children once; later calls with the same height just place the bar.
  if (height == FMenuBarHeight) return;
  FMenuBarHeight = height;
  ClientAreaChanged();
}

TRect TCustomForm::GetClientRect() const
{
  TRect r = TWinControl::GetClientRect();
  // With a base rectangle from 0 to 240 and a bar of 22 the bottom becomes 218. A form lower than
  // its bar gets an empty client area, not a negative height.
  r.Bottom = std::max(r.Top, r.Bottom - FMenuBarHeight);
  return r;
}

TPoint TCustomForm::ClientOffset() const
{
  TPoint offset = TWinControl::ClientOffset();
  offset.Y += FMenuBarHeight;
  return offset;
}

// ---------------------------------------------------------------------------
// Life cycle

void TCustomForm::PlaceForShow()
{
  const TCustomForm* over = nullptr;
  switch (FPosition) {
    case poMainFormCenter:
    case poOwnerFormCenter:
      // Finds the nearest visible form up the owner chain, for both positions alike. If there is
      // none, the fallthrough centres on the screen's work area.
      for (TComponent* o = Owner(); o && !over; o = o->Owner())
        if (auto* f = dynamic_cast<TCustomForm*>(o); f && f->Visible()) over = f;
      [[fallthrough]];
    case poScreenCenter: {
      TRect area = over ? over->BoundsRect() : (Screen ? Screen->WorkAreaRect() : TRect{});
      if (IsRectEmpty(area)) return;
      // A 320 by 240 form in a 1920 by 1080 area at the origin goes to left 800, top 420. The size
      // is passed unchanged.
      SetBounds(area.Left + (area.Width() - Width()) / 2, area.Top + (area.Height() - Height()) / 2, Width(),
                Height());
      break;
    }
    default:
      break;
  }
}

void TCustomForm::SetVisible(bool Value)
{
  // This copy of the shared pointer outlives the form, so the flag can be read even after a
  // handler deleted the form.
  const auto alive = FFormAlive;
  if (!Value) {
    const bool was = Visible();
    TWinControl::SetVisible(false);
    // Hiding a form that was hidden already calls no OnHide.
    if (!*alive || !was) return;
    if (Screen) Screen->FormDeactivated(this);
    DoHide();
    return;
  }
  EnsureInitialized();
  // Visible alone is not enough: the property can be true while no window is on screen, and such a
  // form still needs DoShow and placing.
  const bool was = Visible() && HandleAllocated() && Widget()->isVisible();
  if (!was) {
    DoShow();
    if (!*alive) return;
    // Comes after DoShow, so a size set in OnShow counts when the form is centred.
    PlaceForShow();
  }
  TWinControl::SetVisible(true);
  if (!*alive) return;
  HandleNeeded();
  // An embedded form is neither shown nor activated as a window of its own.
  if (Parent() || was) return;
  QWidget* w = Widget();
  w->show();
  w->activateWindow();
  // Gives the focus to the control that SetActiveControl remembered while the form was hidden.
  if (FActiveControl && FActiveControl->CanFocus()) FActiveControl->SetFocus();
}

void TCustomForm::DoShow()
{
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide()
{
  if (OnHide) OnHide(this);
}

bool TCustomForm::CloseQuery()
{
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::DoClose(TCloseAction& Action)
{
  if (OnClose) OnClose(this, Action);
}

void TCustomForm::Close()
{
  // A modal form just gets a result here; CloseModal then asks CloseQuery and DoClose, so they are
  // not asked twice.
  if (FFormState.Contains(fsModal)) {
    SetModalResult(mrCancel);
    return;
  }
  const auto alive = FFormAlive;
  if (!CloseQuery() || !*alive) return;
  TCloseAction action = caHide;
  DoClose(action);
  if (!*alive) return;
  switch (action) {
    case caNone: break;
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
  }
}

void TCustomForm::Release()
{
  // Two requests queue a single deletion; a second one would delete the form twice.
  if (FReleasing) return;
  FReleasing = true;
  // Deferred because Release is often reached from the form's own handlers, which still need the
  // object when they return.
  LclQueueCall(this, [this] { delete this; });
}

// ---------------------------------------------------------------------------
// Modal sessions

void TCustomForm::SetModalResult(TModalResult Value)
{
  FModalResult = Value;
  // Setting mrNone only stores the value and leaves the loop running.
  if (Value != mrNone && FModalLoop) FModalLoop->quit();
}

void TCustomForm::CloseModal()
{
  const auto alive = FFormAlive;
  try {
    // Starts as a refusal: if CloseQuery says no, the action stays caNone, the result goes back to
    // mrNone and ShowModal keeps looping. With caHide or caMinimize the result stands and the
    // session ends.
    TCloseAction action = caNone;
    if (CloseQuery() && *alive) {
      action = caHide;
      DoClose(action);
    }
    if (!*alive) return;
    if (action == caNone)
      FModalResult = mrNone;
    else if (action == caFree)
      Release();
  } catch (...) {
    // An exception in a closing handler counts as a refusal, so the form stays open.
    if (*alive) FModalResult = mrNone;
    if (Application) Application->HandleException(this);
  }
}

TModalResult TCustomForm::ShowModal()
{
  if (Visible() || FFormState.Contains(fsModal)) throw EInvalidOperation("Cannot make a visible window modal");
  const auto alive = FFormAlive;
  EnsureInitialized();
  FModalResult = mrNone;
  FFormState.Include(fsModal);
  const TFocusState focus = SaveFocusState();
  HandleNeeded();
  // Qt applies a new modality when the window is next shown, so it is set before Show.
  Widget()->setWindowModality(DialogsAreAppModal ? Qt::ApplicationModal : Qt::WindowModal);
  QEventLoop loop;
  FModalLoop = &loop;
  if (Application) Application->AddModalLoop(&loop);
  const auto unregister = VtOnScopeExit([&loop] {
    if (Application) Application->RemoveModalLoop(&loop);
  });
  Show();
  while (*alive) {
    // OnShow may have set a result already. Quitting a loop that has not started has no effect, so
    // exec must be skipped in that case or the form would wait for a second result.
    if (FModalResult == mrNone && !(Application && Application->Terminated())) loop.exec(QEventLoop::DialogExec);
    if (!*alive) break;
    if (Application && Application->Terminated()) {
      FModalResult = mrCancel;
      break;
    }
    if (FModalResult == mrNone) FModalResult = mrCancel;  // the loop was ended from outside
    // Suppose a button sets a result other than mrNone: the loop quits and CloseModal asks the
    // form. If it refuses, the result is mrNone again and the next round returns to exec.
    CloseModal();
    if (!*alive || FModalResult != mrNone) break;
  }
  if (!*alive) {
    RestoreFocusState(focus);
    return mrCancel;
  }
  // The loop is a local variable, so the pointer must not outlive this call.
  FModalLoop = nullptr;
  Hide();
  if (*alive && HandleAllocated()) Widget()->setWindowModality(Qt::NonModal);
  FFormState.Exclude(fsModal);
  RestoreFocusState(focus);
  return FModalResult;
}

// ---------------------------------------------------------------------------
// Activation

void TCustomForm::SetActive(bool Value)
{
  // Repeated activation messages for the same state cause no second OnActivate or OnDeactivate.
  if (FActive == Value) return;
  FActive = Value;
  if (Value) {
    // Screen's list is updated first, so an OnActivate handler finds this form already recorded
    // there.
    if (Screen) Screen->FormActivated(this);
    Activate();
  } else {
    Deactivate();
  }
}

void TCustomForm::CMActivate(TLMessage& /*Message*/) { SetActive(true); }

void TCustomForm::CMDeactivate(TLMessage& /*Message*/) { SetActive(false); }

void TCustomForm::Activate()
{
  if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate()
{
  if (OnDeactivate) OnDeactivate(this);
}

void TCustomForm::BringToFront()
{
  QWidget* w = Widget();
  if (!w || Parent()) return;
  w->raise();
  w->activateWindow();
}

// ---------------------------------------------------------------------------
// Focus and keys

void TCustomForm::SetActiveControl(TWinControl* Value)
{
  if (FActiveControl != Value) {
    FActiveControl = Value;
    if (Value) Value->FreeNotification(this);
  }
  // On a form that is not on screen the control is just remembered, and SetVisible focuses it
  // later.
  if (Value && Visible() && HandleAllocated() && Widget()->isVisible() && Value->CanFocus()) Value->SetFocus();
}

namespace {

// Tells every button placed within Parent that the focus is now on Focused.
void TellButtons(TWinControl& Parent, TControl* Focused)
{
  for (int i = 0; i < Parent.ControlCount(); ++i) {
    TControl* child = Parent.Controls(i);
    if (auto* button = dynamic_cast<TCustomButton*>(child)) button->ActiveDefaultControlChanged(Focused);
    // Goes down through nested containers, so a button on a panel within a panel is told as well.
    if (auto* container = dynamic_cast<TWinControl*>(child)) TellButtons(*container, Focused);
  }
}

}  // namespace

bool TCustomForm::SetFocusedControl(TWinControl* Control)
{
  if (FActiveControl != Control) {
    FActiveControl = Control;
    if (Control) Control->FreeNotification(this);
    // A focused button shows itself as the default; on any other control
    // the Default button does.
    TellButtons(*this, Control);
  }
  return true;
}

bool TCustomForm::IsShortCut(TLMKey& Message) { return FMenu && FMenu->IsShortCut(Message); }

bool TCustomForm::DialogKey(std::uint16_t Key, TShiftState Shift)
{
  // Any modifier leaves the key unhandled, so Ctrl+Return does not click the default control.
  if (!Shift.Empty()) return false;
  TControl* target = Key == VK_RETURN ? FDefaultControl : Key == VK_ESCAPE ? FCancelControl : nullptr;
  // Answers false for a missing, disabled or hidden target, so the caller knows the key was not
  // used.
  if (!target || !target->IsEnabled() || !target->Visible()) return false;
  target->Click();
  return true;
}

void TCustomForm::SetDefaultControl(TControl* Value)
{
  FDefaultControl = Value;
  if (Value) Value->FreeNotification(this);
}

void TCustomForm::SetCancelControl(TControl* Value)
{
  FCancelControl = Value;
  if (Value) Value->FreeNotification(this);
}

void TCustomForm::SetAllowDropFiles(bool Value)
{
  FAllowDropFiles = Value;
  if (QWidget* w = Widget()) w->setAcceptDrops(Value);
}

void TCustomForm::DoDropFiles(TPoint /*ClientPos*/, const std::vector<std::string>& Files)
{
  if (OnDropFiles) OnDropFiles(this, Files);
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation)
{
  TWinControl::Notification(AComponent, Operation);
  if (Operation == opInsert) {
    FDesignStep.Inserted(AComponent);
    return;
  }
  // Operations other than opInsert count as a removal. The component must leave the design list
  // and every observed pointer here, since none of them may be used once it is freed.
  FDesignStep.Removed(AComponent);
  if (AComponent == FActiveControl) FActiveControl = nullptr;
  if (AComponent == FDefaultControl) FDefaultControl = nullptr;
  if (AComponent == FCancelControl) FCancelControl = nullptr;
  if (AComponent == FMenu) {
    // Cleared before UpdateMenuBar, which then deletes the bar and does not read items from the
    // departing menu.
    FMenu = nullptr;
    UpdateMenuBar();
  }
}

// ---------------------------------------------------------------------------
// The window's events

bool TCustomForm::WindowEvent(QEvent& Event)
{
  switch (Event.type()) {
    case QEvent::Close:
      // Keeps Qt from closing the window itself; Close decides, and may leave it open, hide it,
      // minimise it or release the form.
      Event.ignore();
      Close();
      return true;
    case QEvent::WindowActivate:
      // Reaches SetActive through the CM_ACTIVATE message, so a subclass can step in by overriding
      // CMActivate.
      Perform(CM_ACTIVATE);
      return false;
    case QEvent::WindowDeactivate:
      Perform(CM_DEACTIVATE);
      return false;
    case QEvent::WindowStateChange: {
      const TWindowState state = FromQtWindowState(Widget()->windowState());
      // Differs mainly when the user or the window system changed the state, which is when
      // OnWindowStateChange fires.
      if (state != FWindowState) {
        FWindowState = state;
        if (OnWindowStateChange) OnWindowStateChange(this);
      }
      return false;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast fits both event types.
      auto& drag = static_cast<QDragMoveEvent&>(Event);
      if (!FAllowDropFiles || LocalFiles(drag.mimeData()).empty()) return false;
      drag.acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto& drop = static_cast<QDropEvent&>(Event);
      const std::vector<std::string> files = LocalFiles(drop.mimeData());
      if (!FAllowDropFiles || files.empty()) return false;
      drop.acceptProposedAction();
      const QPoint at = drop.position().toPoint();
      const TPoint offset = ClientOffset();
      // The position arrives in widget coordinates, menu bar included. A drop at 50, 60 with a
      // client offset of 0, 22 is reported as 50, 38.
      DoDropFiles(TPoint{at.x() - offset.X, at.y() - offset.Y}, files);
      return true;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// TCustomFrame

TCustomFrame::TCustomFrame(TComponent* AOwner) : TCustomControl(AOwner)
{
  FControlStyle.Include(csAcceptsControls);
  SetBounds(0, 0, 320, 240);
}

void TCustomFrame::SetParentBackground(bool Value)
{
  if (FParentBackground == Value) return;
  FParentBackground = Value;
  Invalidate();
}

// Feeds the frame's own design step, as a form does for its own. The frame class adds no observed
// pointers, so nothing else is cleared here.
void TCustomFrame::Notification(TComponent* AComponent, TOperation Operation)
{
  TCustomControl::Notification(AComponent, Operation);
  if (Operation == opInsert)
    FDesignStep.Inserted(AComponent);
  else
    FDesignStep.Removed(AComponent);
}

// Drops the handlers of every event TCustomForm declares; an event added to the class needs its
// line here. Afterwards CloseQuery answers true and the destructor calls no OnDestroy.
void TCustomForm::ClearEvents()
{
  TWinControl::ClearEvents();
  OnWindowStateChange = {};
  OnCreate = {};
  OnDestroy = {};
  OnShow = {};
  OnHide = {};
  OnCloseQuery = {};
  OnClose = {};
  OnActivate = {};
  OnDeactivate = {};
  OnDropFiles = {};
}
