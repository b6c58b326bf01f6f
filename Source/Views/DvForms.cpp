/*
 * Runs the window side of the application: one TDvApplication object, the TDvForm base window and
 * free functions for window ownership, blocking and placement. An event filter on the Qt
 * application notes activity, reports moves of top-level windows to their form and swallows input
 * for blocked windows. When the event dispatcher is about to sleep with work pending, one idle
 * pass is posted; AppIdle then runs the waiters that are no longer blocked and frees the
 * components queued for release. Modal sessions must call ModalStarted and ModalFinished in pairs,
 * since counters on the application and the owner form decide when actions return and waiters go
 * on.
 */
#include "DvForms.h"

#include "DvFormPos.h"
#include "DvMsgDlgs.h"
#include "DvState.h"
#include "Interfaces.h"
#include "LclActions.h"
#include "LclApplication.h"
#include "LclInput.h"
#include "LclScreen.h"
#include "LclWidgets.h"
#include "UiActions.h"
#include "UiMenus.h"
#include "UiPostCallback.h"
#include "UiUtils.h"
#include "VtShortCuts.h"
#include "VtStrProcs.h"

#include <QAbstractEventDispatcher>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cxxabi.h>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <typeinfo>

// Notified with a null sender when a TDvForm is activated, changes its window state or is
// destroyed.
TVtNotifyEventList DvWindowMenuChangedList;
// The last choice of GetActiveMenu, and the only menu that Activate attaches to a window without
// one of its own. Null means there is no fallback.
TUiMainMenu* DvDefaultMenu = nullptr;
// Both position hooks are empty until DvInstallFormPositionHooks or another caller sets them;
// while empty, forms neither load nor save a position.
std::function<void(TCustomForm*, const std::string&)> DvFormPositionLoad;
std::function<void(TCustomForm*, const std::string&)> DvFormPositionSave;
std::function<bool(std::uint16_t, TShiftState)> DvDefaultIsShortcut;

namespace {

// Windows blocked by a modal session. The Qt widgets stay enabled; the block is the event filter
// dropping their input, so it takes effect only once Install has run.
std::set<const TCustomForm*> GDisabledForms;

// The class name without namespaces, as the stored positions key it.
std::string ClassNameOf(const TComponent& C)
{
  // For a class app::TMainForm the demangled text is "app::TMainForm" and the result "TMainForm".
  // If demangling fails the mangled name serves as the key. Renaming a form class changes its key,
  // so its stored position is no longer found.
  const char* mangled = typeid(C).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  if (const auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

// The search starts at C's owner, so a dialog that is itself a TDvForm is counted against the form
// that owns it and not against itself.
TDvForm* NearestDvForm(TComponent* C)
{
  for (TComponent* o = C ? C->Owner() : nullptr; o; o = o->Owner())
    if (auto* f = dynamic_cast<TDvForm*>(o)) return f;
  return nullptr;
}

// Only compares pointers and never dereferences Form, so it can be asked about a form that may
// already be freed.
bool IsScreenForm(const TCustomForm* Form)
{
  if (!Screen) return false;
  for (int i = 0; i < Screen->CustomFormCount(); ++i)
    if (Screen->CustomForms(i) == Form) return true;
  return false;
}

// Every component F owns, depth first in component order.
template <class TVisit>
void VisitOwned(TComponent* F, const TVisit& Visit)
{
  // The count is read again on each turn and c is used after Visit returns, so Visit must not free
  // the component it is given.
  for (int i = 0; i < F->ComponentCount(); ++i) {
    TComponent* c = F->Components(i);
    Visit(c);
    VisitOwned(c, Visit);
  }
}

// Computed from left plus width because QRect::right() is one less: a screen at 0 with width 1920
// gives Right = 1920, where right() would give 1919.
TRect ToRect(const QRect& R) { return {R.left(), R.top(), R.left() + R.width(), R.top() + R.height()}; }
TDvRect ToDvRect(const QRect& R) { return DvBounds(R.x(), R.y(), R.width(), R.height()); }

// Except is the form being placed; leaving it out keeps its own corner from counting as another
// window's. Hidden and minimized forms are left out too, and of the others only the top-left frame
// corner is recorded.
TDvScreenFacts ScreenFacts(const TCustomForm* Except)
{
  TDvScreenFacts facts;
  // The screen of the active window wins; the primary screen stands in when no window of the
  // application is active.
  QScreen* active = QGuiApplication::primaryScreen();
  if (QWidget* w = QApplication::activeWindow()) active = w->screen();
  if (active) facts.ActiveArea = ToDvRect(active->availableGeometry());
  for (QScreen* s : QGuiApplication::screens())
    facts.Monitors.push_back({ToDvRect(s->geometry()), ToDvRect(s->availableGeometry())});
  for (int i = 0; Screen && i < Screen->CustomFormCount(); ++i) {
    TCustomForm* f = Screen->CustomForms(i);
    if (f == Except || !f->HandleAllocated() || !f->Widget()->isVisible() || f->WindowState() == wsMinimized) continue;
    const QRect frame = f->Widget()->frameGeometry();
    facts.OtherForms.push_back({frame.x(), frame.y()});
  }
  return facts;
}

TDvFormFacts FormFacts(TCustomForm* Form)
{
  TDvFormFacts facts;
  facts.Bounds = DvBounds(Form->Left(), Form->Top(), Form->Width(), Form->Height());
  // Without a window handle there is no frame to measure, so the plain bounds stand in and
  // TitleHeight keeps its default.
  facts.NormalFrame = facts.Bounds;
  if (Form->HandleAllocated()) {
    QWidget* w = Form->Widget();
    const QRect frame = w->frameGeometry();
    facts.NormalFrame = ToDvRect(frame);
    // The height the frame adds to the client area: a frame 630 high around a client area of 600
    // gives 30. The clamp keeps a frame reported smaller than its client area from giving a
    // negative height.
    facts.TitleHeight = std::max(0, frame.height() - w->geometry().height());
  }
  facts.Sizeable = Form->BorderStyle() == bsSizeable || Form->BorderStyle() == bsSizeToolWin;
  // The search begins at the form's owner, because DvGetOwnerForm would return the form itself if
  // given it. A form found this way makes this one a dialog, placed relative to that owner's frame
  // and work area.
  if (TCustomForm* owner = DvGetOwnerForm(Form->Owner()); owner && owner != Form) {
    facts.IsDialog = true;
    const TDvRect ownerFrame = owner->HandleAllocated() ? ToDvRect(owner->Widget()->frameGeometry())
                                                        : DvBounds(owner->Left(), owner->Top(), owner->Width(), owner->Height());
    const TRect work = MonitorWorkAreaRectFromRect(
        {ownerFrame.Left, ownerFrame.Top, ownerFrame.Right, ownerFrame.Bottom});
    facts.Owner = TDvOwnerFacts{ownerFrame, {work.Left, work.Top, work.Right, work.Bottom}};
    if (auto* dvOwner = dynamic_cast<TDvForm*>(owner)) facts.SheetOffset = dvOwner->GetSheetOffset();
  }
  // A minimized form is reported as normal, so minimized never becomes a stored state.
  facts.WindowState = Form->WindowState() == wsMaximized ? wsMaximized : wsNormal;
  return facts;
}

}  // namespace

// ---------------------------------------------------------------------------
// TDvApplication's Qt side

struct TDvApplication::TPrivate : QObject {
  explicit TPrivate(TDvApplication& AApp) : App(AApp) {}

  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    // The posted idle pass itself is no reason for another one.
    if (Watched != this) EventSinceIdle = true;
    switch (Event->type()) {
      case QEvent::Move:
      case QEvent::Resize: {
        auto* widget = qobject_cast<QWidget*>(Watched);
        if (!widget || !widget->isWindow()) break;
        if (auto* form = dynamic_cast<TDvForm*>(LclFindControl(widget))) {
          // The form's own handling (its bounds) runs first.
          QPointer<QWidget> guard = widget;
          LclDispatch(form, [&] { form->WindowPositionChanged(); });
        }
        break;
      }
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel: {
        // A window disabled for a modal session takes no input.
        auto* widget = qobject_cast<QWidget*>(Watched);
        // The test is made on the top-level window, so input to a child control of a blocked form
        // is dropped as well. With no blocked forms the lookup is skipped.
        if (!widget || GDisabledForms.empty()) break;
        if (auto* form = dynamic_cast<TCustomForm*>(LclFindControl(widget->window())); form && FormWindowDisabled(form))
          return true;
        break;
      }
      default: break;
    }
    return false;
  }

  // Called each time the dispatcher is about to sleep. It posts a pass only if an event arrived
  // since the last one, none is already posted and something is waiting. Without the first test, a
  // waiter that stays blocked would cause a new pass before every sleep and the loop would never
  // rest.
  void AboutToBlock()
  {
    if (!EventSinceIdle || IdlePosted || (App.FAsyncWaiters.empty() && App.FAutoReleaseList.empty())) return;
    EventSinceIdle = false;
    IdlePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Cleared before AppIdle runs, so that a nested event loop started by a waiter's
          // procedure can post a pass of its own. Exceptions are caught here so that none leaves
          // through Qt's event loop.
          IdlePosted = false;
          try {
            App.AppIdle();
          } catch (...) {
            if (Application) Application->HandleException(&App);
          }
        },
        Qt::QueuedConnection);
  }

  TDvApplication& App;
  // True at the start, so that work queued before the first event still gets its idle pass.
  bool EventSinceIdle = true;
  bool IdlePosted = false;
  bool Installed = false;
  TApplicationEvents* Events = nullptr;  // owned by the application object
};

TDvApplication::TDvApplication() : TComponent(nullptr), FPrivate(std::make_unique<TPrivate>(*this)) {}

// Components still queued are not deleted here; only the free notifications are withdrawn, and
// remaining waiters are dropped without running. The Qt application may already be gone by then,
// hence the instance test.
TDvApplication::~TDvApplication()
{
  SetDestroying();
  for (TComponent* c : FAutoReleaseList) c->RemoveFreeNotification(this);
  FAutoReleaseList.clear();
  FAsyncWaiters.clear();
  if (FPrivate->Installed && QCoreApplication::instance()) qApp->removeEventFilter(FPrivate.get());
}

void TDvApplication::Install()
{
  // The object exists before main and so before QCoreApplication. A call made too early leaves
  // Installed false and a later one tries again; once installed, further calls do nothing, so
  // every entry point may call this freely.
  if (FPrivate->Installed || !QCoreApplication::instance()) return;
  FPrivate->Installed = true;
  qApp->installEventFilter(FPrivate.get());
  // FPrivate is the context object of the connection, so Qt drops the connection when FPrivate is
  // destroyed.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, FPrivate.get(),
                     [p = FPrivate.get()] { p->AboutToBlock(); });
  FPrivate->Events = new TApplicationEvents(this);
  FPrivate->Events->OnActivate = VtMethod<&TDvApplication::AppActivate>(this);
  if (Application) Application->OnException = VtMethod<&TDvApplication::AppException>(this);
}

// A handler in OnException replaces the default report entirely. The default box is shown without
// a loop of its own and deletes itself when closed, so this returns at once.
void TDvApplication::AppException(void* Sender, Exception& E)
{
  if (OnException) {
    OnException(Sender, E);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", E.ClassName().c_str(), E.Message().c_str());
  auto* box = new QMessageBox(QMessageBox::Critical, QString(), QString::fromStdString(E.Message()));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
}

void TDvApplication::AppActivate(void* /*Sender*/)
{
  if (auto* form = dynamic_cast<TDvForm*>(Screen ? Screen->ActiveCustomForm() : nullptr)) form->Activate();
}

// Queues the component to be deleted at the end of an idle pass. Null, a component already being
// destroyed and one already queued are ignored, so it is listed once at most.
void TDvApplication::AutoRelease(TComponent* AComponent)
{
  if (!AComponent || AComponent->Destroying()) return;
  if (std::find(FAutoReleaseList.begin(), FAutoReleaseList.end(), AComponent) != FAutoReleaseList.end()) return;
  Install();
  FAutoReleaseList.push_back(AComponent);
  AComponent->FreeNotification(this);
  // Makes the next sleep post a pass even if no further event arrives, for instance when this is
  // called from within an idle pass.
  FPrivate->EventSinceIdle = true;
}

// Tells whether the component was queued, which lets AsyncWaitIfOwnerHasModal restore that state
// later.
bool TDvApplication::CancelAutoRelease(TComponent* AComponent)
{
  const auto it = std::find(FAutoReleaseList.begin(), FAutoReleaseList.end(), AComponent);
  if (it == FAutoReleaseList.end()) return false;
  FAutoReleaseList.erase(it);
  AComponent->RemoveFreeNotification(this);
  return true;
}

void TDvApplication::Notification(TComponent* AComponent, TOperation Operation)
{
  TComponent::Notification(AComponent, Operation);
  // A queued component freed by someone else must leave the list, or AppIdle would delete it a
  // second time.
  if (Operation == opRemove) std::erase(FAutoReleaseList, AComponent);
}

// AProc runs from an idle pass, never from within this call, even when nothing blocks it. An empty
// AIsBlocked counts as not blocked.
void TDvApplication::AsyncWait(TIsBlockedFunc AIsBlocked, TProc AProc)
{
  Install();
  FAsyncWaiters.push_back({std::move(AIsBlocked), std::move(AProc)});
  FPrivate->EventSinceIdle = true;
}

// False means there is nothing to wait for and AProc was not run: the caller goes on itself. True
// means AProc has been taken over and runs after the owner form's modal count falls to zero.
bool TDvApplication::AsyncWaitIfOwnerHasModal(TComponent* AComponent, TProc AProc)
{
  auto* form = dynamic_cast<TDvForm*>(DvGetOwnerForm(AComponent ? AComponent->Owner() : nullptr));
  if (!form || form->ModalCount() <= 0) return false;
  // Taken off the release queue for the wait, since the next idle pass would otherwise delete the
  // component before its turn came.
  const bool wasQueued = CancelAutoRelease(AComponent);
  // The form may go before its dialog closes (then it blocks nothing), and the
  // waiting component may go meanwhile (then nothing of it runs): both are
  // watched through free notifications.
  struct TWatch : TComponent {
    TWatch(TComponent* AForm, TComponent* AWaiting) : TComponent(nullptr), Form(AForm), Waiting(AWaiting)
    {
      AForm->FreeNotification(this);
      if (AWaiting) AWaiting->FreeNotification(this);
    }
    ~TWatch() override
    {
      if (Form) Form->RemoveFreeNotification(this);
      if (Waiting) Waiting->RemoveFreeNotification(this);
    }
    void Notification(TComponent* AComponent, TOperation Operation) override
    {
      TComponent::Notification(AComponent, Operation);
      if (Operation != opRemove) return;
      if (AComponent == Form) Form = nullptr;
      if (AComponent == Waiting) Waiting = nullptr;
    }
    TComponent* Form;
    TComponent* Waiting;
  };
  auto watch = std::make_shared<TWatch>(form, AComponent);
  // The raw form pointer is used only while watch->Form is set; once the form is freed the waiter
  // counts as unblocked.
  AsyncWait([watch, form] { return watch->Form && form->ModalCount() > 0; },
            [this, watch, AComponent, wasQueued, Proc = std::move(AProc)] {
              if (AComponent && !watch->Waiting) return;
              // Queued again before Proc, so Proc finds the state a direct call would have had. If
              // Proc leaves it queued, the release loop of the same idle pass deletes it.
              if (wasQueued) AutoRelease(AComponent);
              Proc();
            });
  return true;
}

void TDvApplication::HandleMessage() { WidgetSet->HandleMessage(); }

void TDvApplication::ProcessMessages()
{
  if (Application) Application->ProcessMessages();
}

// OnModalStarted fires before any counter rises, and ModalFinished mirrors this by firing
// OnModalFinished after they have fallen. C is used in both calls, so it must stay alive until
// ModalFinished returns.
void TDvApplication::ModalStarted(TComponent* C)
{
  Install();
  if (OnModalStarted) OnModalStarted(C);
  ++FModalCount;
  if (TDvForm* form = NearestDvForm(C)) form->ModalStarted();
}

void TDvApplication::ModalFinished(TComponent* C)
{
  --FModalCount;
  // An application-modal alert without owner: the window under it is active again.
  if (C && !C->Owner() && dynamic_cast<TDvCocoaAlert*>(C))
    if (auto* active = dynamic_cast<TDvForm*>(Screen ? Screen->ActiveCustomForm() : nullptr)) active->Activate();
  if (TDvForm* form = NearestDvForm(C)) form->ModalFinished();
  if (OnModalFinished) OnModalFinished(C);
}

void TDvApplication::Run()
{
  Install();
  if (!Application || Application->Terminated()) return;
  if (OnStartup) OnStartup();
  do {
    try {
      HandleMessage();
    } catch (...) {
      Application->HandleException(nullptr);
    }
  } while (!(Application->Terminated() && FAsyncWaiters.empty()));
}

void TDvApplication::SetDialogsAreAppModal(bool Value) { FDialogsAreAppModal = Value; }

// Waiters run in the order they were added, skipping blocked ones, and queued components are freed
// only afterwards. With A blocked, B and C free, i moves to 1, B is erased and run, and C is then
// found at index 1.
void TDvApplication::AppIdle()
{
  for (std::size_t i = 0; i < FAsyncWaiters.size();) {
    if (FAsyncWaiters[i].IsBlocked && FAsyncWaiters[i].IsBlocked()) {
      ++i;
      continue;
    }
    // Moved out and erased before the call, because the procedure may add waiters, which can
    // reallocate the vector, or start a nested loop that reaches this code again.
    TProc proc = std::move(FAsyncWaiters[i].Proc);
    FAsyncWaiters.erase(FAsyncWaiters.begin() + static_cast<std::ptrdiff_t>(i));
    try {
      if (proc) proc();
    } catch (...) {
      if (Application) Application->HandleException(this);
    }
  }
  while (!FAutoReleaseList.empty()) {
    // Each component leaves the list before its delete, and the front is read anew each time,
    // since a destructor may queue or remove others.
    TComponent* c = FAutoReleaseList.front();
    FAutoReleaseList.erase(FAutoReleaseList.begin());
    c->RemoveFreeNotification(this);
    delete c;
  }
}

namespace {
// Made before main, freed after it.
const std::unique_ptr<TDvApplication> GApplication = std::make_unique<TDvApplication>();
}  // namespace

// Initialized after GApplication because both are in one source file and run in order of
// definition. A static initializer in another file may still find null here.
TDvApplication* DvApplication = GApplication.get();

// ---------------------------------------------------------------------------
// TDvForm

TDvForm::TDvForm(TComponent* AOwner) : TUiForm(AOwner)
{
  TControlStyle style = ControlStyle();
  style.Include(csNoFocus);
  SetControlStyle(style);
}

TDvForm::TDvForm(TComponent* AOwner, int Num) : TUiForm(AOwner, Num)
{
  TControlStyle style = ControlStyle();
  style.Include(csNoFocus);
  SetControlStyle(style);
}

TDvForm::~TDvForm()
{
  // Keeps a later form allocated at the same address from starting out blocked.
  GDisabledForms.erase(this);
  DvWindowMenuChangedList.Notify(nullptr);
}

void TDvForm::InitializeNewForm()
{
  TUiForm::InitializeNewForm();
  OnWindowStateChange = VtMethod<&TDvForm::WindowStateChange>(this);
  SetShowHint(true);
  // PostCallback relies on this handler, which is why each of its overloads calls
  // EnsureInitialized first.
  if (!FPostCallbackHandler) FPostCallbackHandler = new TUiPostCallbackHandler(this);
}

void TDvForm::PostCallback(const TVtMethodEvent<>& ACallback)
{
  EnsureInitialized();
  FPostCallbackHandler->PostCallback(ACallback);
}

void TDvForm::PostCallback(const TVtMethodEvent<void*>& ACallback, void* AData)
{
  EnsureInitialized();
  FPostCallbackHandler->PostCallback(ACallback, AData);
}

void TDvForm::PostCallback(std::function<void()> AProc)
{
  EnsureInitialized();
  FPostCallbackHandler->PostCallback(std::move(AProc));
}

// Takes the form's own menu, then that of the nearest owner having one, then the default.
// IsShortCut uses the result as it is, while Activate attaches it only when it is the default
// menu.
TUiMainMenu* TDvForm::GetActiveMenu() const
{
  if (TUiMainMenu* menu = GetMenu()) return menu;
  for (TComponent* o = Owner(); o; o = o->Owner())
    if (auto* f = dynamic_cast<TUiForm*>(o))
      if (TUiMainMenu* menu = f->GetMenu()) return menu;
  return DvDefaultMenu;
}

void TDvForm::SetWindowState(TWindowState Value)
{
  if (Value == WindowState()) return;
  TUiForm::SetWindowState(Value);
  if (!ComponentState().Contains(csLoading)) WindowStateChange(this);
}

void TDvForm::WindowStateChange(void* /*Sender*/)
{
  DvWindowMenuChangedList.Notify(nullptr);
  if (Screen && Screen->ActiveCustomForm() == this && WindowState() == wsMinimized && DvDefaultMenu)
    DvDefaultMenu->AttachToMenuBar(this);
}

void TDvForm::FormPositionSave()
{
  if (!DvFormPositionSave) return;
  const std::string name = FormPositionName();
  if (!name.empty()) DvFormPositionSave(this, name);
}

void TDvForm::FormPositionChanged()
{
  // Reset before saving, so a move that comes later can post a new save.
  FPositionChangePosted = false;
  FormPositionSave();
}

// An empty name means the position is neither stored nor restored. Only sizeable forms and those
// owned directly by Application have one, and two instances of a class share one entry.
std::string TDvForm::FormPositionName()
{
  if (BorderStyle() == bsSizeable || (Owner() && Owner() == Application)) return ClassNameOf(*this);
  return {};
}

void TDvForm::WindowPositionChanged()
{
  // A drag sends many move events; the flag folds them into one posted save. Hidden and modal
  // forms are skipped.
  if (FPositionChangePosted || !Visible() || FormState().Contains(fsModal)) return;
  FPositionChangePosted = true;
  PostCallback([this] { FormPositionChanged(); });
}

void TDvForm::ActivateEnabledForm()
{
  for (int i = 0; Screen && i < Screen->CustomFormCount(); ++i) {
    TCustomForm* f = Screen->CustomForms(i);
    if (f->HandleAllocated() && f->Visible() && f->Enabled() && !FormWindowDisabled(f)) {
      f->BringToFront();
      return;
    }
  }
}

void TDvForm::InvokeHelpTopic(const std::string& ATopic)
{
  std::string topic = ATopic;
  // Going through unsigned char matters because std::tolower is undefined for negative values. A
  // topic "Index" opens help/index.html; an empty topic, one with a slash or one without a file
  // does nothing.
  std::transform(topic.begin(), topic.end(), topic.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (topic.empty() || topic.find('/') != std::string::npos) return;
  const QString path = QString::fromStdString(VtBundleFilePath("help/" + topic + ".html"));
  if (QFileInfo(path).isFile()) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TDvForm::Activate()
{
  if (FormWindowDisabled(this)) {
    // Posted, so that another window is raised only after this activation has finished.
    PostCallback([this] { ActivateEnabledForm(); });
    return;
  }
  if (!FormState().Contains(fsModal)) FormPositionChanged();
  DvWindowMenuChangedList.Notify(nullptr);
  // A menu bar belongs to each main window: a window without a menu shows
  // the default one, but never takes an owner's (the bar would leave the
  // window behind it), and a dialog or a modal window shows none.
  if (!Menu() && BorderStyle() != bsDialog && !FormState().Contains(fsModal))
    if (TUiMainMenu* menu = GetActiveMenu(); menu && menu == DvDefaultMenu) menu->AttachToMenuBar(this);
  TUiForm::Activate();
}

void TDvForm::DoClose(TCloseAction& Action)
{
  TUiForm::DoClose(Action);
  FormPositionSave();
}

void TDvForm::DoShow()
{
  TUiForm::DoShow();
  if (!DvFormPositionLoad) return;
  const std::string name = FormPositionName();
  if (!name.empty()) DvFormPositionLoad(this, name);
}

bool TDvForm::SetFocusedControl(TWinControl* Control)
{
  if (Destroying()) return false;
  // Compared before and after, so ActiveChanged runs only when the active control really changed.
  TWinControl* before = ActiveControl();
  const bool result = TUiForm::SetFocusedControl(Control);
  if (ActiveControl() != before) ActiveChanged();
  return result;
}

// Covers everything the form owns, actions inside owned forms included. Only actions that this
// call switched off are marked and later switched on: one that was already disabled before the
// dialog stays disabled after it.
void TDvForm::SetActionsModalDisabled(bool Disable)
{
  VisitOwned(this, [Disable](TComponent* c) {
    auto* action = dynamic_cast<TUiAction*>(c);
    if (!action) return;
    if (Disable && action->Enabled() && !action->FModalExempt) {
      action->SetEnabled(false);
      action->FDisabledByModal = true;
    } else if (!Disable && action->FDisabledByModal) {
      action->FDisabledByModal = false;
      action->SetEnabled(true);
    }
  });
}

void TDvForm::ModalStarted()
{
  PostCallback([this] { Invalidate(); });
  // Only the first of several nested sessions disables the actions. Two overlapping dialogs take
  // the count through 1, 2, 1, 0, and ModalFinished acts only at 0.
  if (FModalCount == 0) SetActionsModalDisabled(true);
  ++FModalCount;
}

void TDvForm::ModalFinished()
{
  if (--FModalCount != 0) return;
  Activate();
  SetActionsModalDisabled(false);
}

bool TDvForm::IsShortcutEx(std::uint16_t Key, TShiftState Shift)
{
  bool handled = false;
  if (OnShortCut) OnShortCut(this, Key, Shift, handled);
  return handled;
}

namespace {

// An invisible frame is passed over with all its action lists, and owned forms are not entered, so
// their lists never answer for this window.
bool ActionListsTake(TComponent* C, std::uint16_t Key, TShiftState Shift)
{
  for (int i = 0; i < C->ComponentCount(); ++i) {
    TComponent* c = C->Components(i);
    if (auto* list = dynamic_cast<TActionList*>(c)) {
      if (list->IsShortCut(Key, Shift)) return true;
    } else if (auto* frame = dynamic_cast<TUiFrame*>(c)) {
      if (frame->Visible() && ActionListsTake(frame, Key, Shift)) return true;
    } else if (!dynamic_cast<TCustomForm*>(c) && ActionListsTake(c, Key, Shift)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// True means the key is used up, false leaves it to normal key handling. The default hook, the
// active menu, OnShortCut and the action lists are asked in that order, and the first to take it
// ends the search.
bool TDvForm::IsShortCut(TLMKey& Message)
{
  const std::uint16_t key = Message.CharCode;
  const TShiftState shift = KeyDataToShiftState(Message.KeyData);
  const bool captured = UiMouseCaptured();
  const bool modified = shift.Contains(ssAlt) || shift.Contains(ssCtrl) || shift.Contains(ssMeta);
  // While the mouse is captured, Ctrl+S is swallowed here without running anything, whereas a
  // plain F5 falls to the next line and goes on as an ordinary key.
  if (modified && captured && !UiIsActiveShortcut(this, key, shift)) return true;
  if (VtShortcut(key, shift) == 0 || captured || UiIsActiveShortcut(this, key, shift)) return false;
  if (DvDefaultIsShortcut && DvDefaultIsShortcut(key, shift)) return true;
  if (TUiMainMenu* menu = GetActiveMenu(); menu && menu->IsShortCut(Message)) return true;
  if (IsShortcutEx(key, shift)) return true;
  return ActionListsTake(this, key, shift);
}

// ---------------------------------------------------------------------------
// Window functions

bool FormWindowDisabled(const TCustomForm* Form) { return GDisabledForms.contains(Form); }

// Unlike NearestDvForm this starts at the component itself, so callers looking for the form above
// a form pass its Owner().
TCustomForm* DvGetOwnerForm(TComponent* AComponent)
{
  for (TComponent* c = AComponent; c; c = c->Owner())
    if (auto* f = dynamic_cast<TCustomForm*>(c)) return f;
  return nullptr;
}

QWidget* DvGetOwnerHandle(TComponent* AComponent)
{
  TCustomForm* f = DvGetOwnerForm(AComponent);
  return f ? f->Handle() : nullptr;
}

void BringWindowToFront(TCustomForm* AForm)
{
  if (!AForm) return;
  if (AForm->WindowState() == wsMinimized) {
    AForm->SetWindowState(wsNormal);
    AForm->Show();
  } else {
    AForm->BringToFront();
  }
}

// Returns only the forms this call has blocked. One already blocked by an outer session is left
// out, so ending the inner session does not release it early. The owner and the dialog are never
// blocked here, and a null owner handle blocks nothing.
std::vector<TCustomForm*> DisableFormWindows(QWidget* AOwnerHandle, QWidget* ADialogHandle)
{
  std::vector<TCustomForm*> list;
  if (!AOwnerHandle) return list;
  const bool appModal = DvApplication && DvApplication->DialogsAreAppModal();
  for (int i = 0; Screen && i < Screen->CustomFormCount(); ++i) {
    TCustomForm* f = Screen->CustomForms(i);
    if (!f->HandleAllocated() || f->Widget() == AOwnerHandle || f->Widget() == ADialogHandle) continue;
    if ((appModal || DvGetOwnerHandle(f->Owner()) == AOwnerHandle) && !FormWindowDisabled(f) && f->Visible()) {
      GDisabledForms.insert(f);
      list.push_back(f);
    }
  }
  return list;
}

void EnableFormWindows(const std::vector<TCustomForm*>& AList)
{
  // A form may have been freed during the session; pointers the screen no longer lists are
  // skipped.
  for (TCustomForm* f : AList)
    if (IsScreenForm(f)) GDisabledForms.erase(f);
}

// Gives the window of the form that owns AHandle's control, not AHandle's own window; null ends
// the walk in IsAncestorOfWindow, which therefore does not count a window as its own ancestor.
QWidget* GetWindow(QWidget* AHandle)
{
  TControl* c = AHandle ? LclFindControl(AHandle) : nullptr;
  return c ? DvGetOwnerHandle(c->Owner()) : nullptr;
}

bool IsAncestorOfWindow(QWidget* AAncestor, QWidget* AWindow)
{
  for (QWidget* w = GetWindow(AWindow); w; w = GetWindow(w))
    if (w == AAncestor) return true;
  return false;
}

// Picks the screen sharing the largest area with ARect. With two 1920 x 1080 screens side by side,
// a 600 high rectangle from x = 1800 to 2200 shares 72000 and 168000 pixels, so the second wins. A
// tie keeps the earlier screen, no overlap falls back to the primary one, and no screen at all
// gives an empty rectangle.
TRect MonitorWorkAreaRectFromRect(const TRect& ARect)
{
  const QRect r(ARect.Left, ARect.Top, ARect.Right - ARect.Left, ARect.Bottom - ARect.Top);
  QScreen* best = nullptr;
  long long bestArea = 0;
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect common = s->geometry().intersected(r);
    const long long area = static_cast<long long>(common.width()) * common.height();
    if (area > bestArea) {
      best = s;
      bestArea = area;
    }
  }
  if (!best) best = QGuiApplication::primaryScreen();
  return best ? ToRect(best->availableGeometry()) : TRect{};
}

namespace {

void ApplyPlacement(TCustomForm* Form, const TDvFormPlacement& Place)
{
  const TDvRect& b = Place.Bounds;
  switch (Place.Action) {
    case paKeep: break;
    case paNormal: Form->SetBounds(b.Left, b.Top, b.Width(), b.Height()); break;
    case paMaximize:
      // The bounds go first, so the form already has its normal position and size when it is
      // maximized.
      Form->SetBounds(b.Left, b.Top, b.Width(), b.Height());
      Form->SetWindowState(wsMaximized);
      break;
    case paRestore: Form->SetWindowState(wsNormal); break;
  }
}

}  // namespace

std::string DvFormPosToStr(TCustomForm* Form) { return FormPosToStr(FormFacts(Form)); }

void DvFormPosApply(TCustomForm* Form, const std::string& PosStr)
{
  ApplyPlacement(Form, StrToFormPos(PosStr, FormFacts(Form), ScreenFacts(Form)));
}

// Replaces whatever hooks were set. Loading then happens from DoShow, and saving from closing,
// activation and the posted save after a move.
void DvInstallFormPositionHooks()
{
  DvFormPositionLoad = [](TCustomForm* Form, const std::string& Name) {
    ApplyPlacement(Form, FormPosLoad(FormFacts(Form), ScreenFacts(Form), Name));
  };
  DvFormPositionSave = [](TCustomForm* Form, const std::string& Name) { FormPosSave(FormFacts(Form), Name); };
}
