/*
 * Runs the application on Qt's event loop and routes exceptions, idle time, activation and hints
 * to their handlers. TLclQApplication creates Screen and Application, connects Qt's signals to
 * them and installs the engine's waker, exception handler and beep; its destructor takes these
 * down in an order that matters. Work from other threads reaches the loop through TMainThreadPump,
 * whose Serve runs the queued calls and sets a timer for the next due one. Events objects register
 * in FEvents, and the notifying methods walk a copy of that list, since a handler may change it.
 */
#include "LclApplication.h"

#include "LclHints.h"
#include "LclInput.h"
#include "LclScreen.h"
#include "VtBeep.h"
#include "VtException.h"
#include "VtMainThread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

TApplication* Application = nullptr;

namespace {

// Observes one component: Target becomes null when it is freed.
class TFreeGuard : public TComponent {
public:
  explicit TFreeGuard(TComponent* ATarget) : TComponent(nullptr), Target(ATarget)
  {
    if (Target) Target->FreeNotification(this);
  }
  ~TFreeGuard() override
  {
    if (Target) Target->RemoveFreeNotification(this);
  }
  // Clearing Target here also keeps the destructor from calling into a component that is already
  // gone.
  void Notification(TComponent* AComponent, TOperation Operation) override
  {
    if (Operation == opRemove && AComponent == Target) Target = nullptr;
  }
  TComponent* Target;
};

void WriteException(const Exception& E)
{
  std::fprintf(stderr, "%s: %s\n", E.ClassName().c_str(), E.Message().c_str());
}

}  // namespace

namespace LclApplicationDetail {

// Serves the engine's main-thread calls from Qt's loop (the waker contract of
// VtMainThread.h): each wake queues one Serve; after each Serve a single-shot
// timer waits for the next due timer or asynchronous wait.
class TMainThreadPump : public QObject {
public:
  TMainThreadPump()
  {
    FDue.setSingleShot(true);
    FDue.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FDue, &QTimer::timeout, this, [this] { Serve(); });
  }

  // From any thread, under the wake state's lock.
  void Wake()
  {
    // The exchange lets only the first wake since the last Serve post a call: three wakes in a row
    // queue one Serve.
    if (!FPending.exchange(true)) QMetaObject::invokeMethod(this, [this] { Serve(); }, Qt::QueuedConnection);
  }

  void Serve()
  {
    // Cleared before the calls run, so a wake that comes while they run queues another Serve;
    // clearing it afterwards could lose that wake.
    FPending = false;
    try {
      VtProcessMainThreadCalls(0);
    } catch (...) {
      if (Application) Application->HandleException(Application);
    }
    // A negative answer means nothing is due, so the timer stops; zero starts it for the next loop
    // pass.
    const int ms = VtMainThreadMsUntilDue();
    if (ms >= 0)
      FDue.start(ms);
    else
      FDue.stop();
  }

private:
  QTimer FDue;
  std::atomic<bool> FPending{false};
};

// Shared with the waker, which other threads may still be calling while the
// application goes away.
struct TWakeState {
  // Held by the waker during its whole call and by the destructor while it clears Pump, so the
  // pump cannot be deleted in the middle of a Wake.
  std::mutex Lock;
  TMainThreadPump* Pump = nullptr;
};

}  // namespace LclApplicationDetail

using namespace LclApplicationDetail;

// ---------------------------------------------------------------------------
// TApplication

TApplication::TApplication() : TComponent(nullptr), FHintWindowClass(&LclNewHintWindow)
{
  // Any change to the icon, also one made through the reference Icon() returns, reaches Qt by this
  // event.
  FIcon.OnChange = VtMethod<&TApplication::IconChanged>(this);
}

TApplication::~TApplication()
{
  // The owned components (forms, events objects, the hint machinery) go
  // first, last made first, while this object's members still exist: their
  // destructors may call it. Events objects that outlive it are not told.
  while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
  FEvents.clear();
}

void TApplication::Initialize()
{
  FTerminated = false;
  LclInstallInput();
  LclInstallHints();
}

void TApplication::Run()
{
  // Terminated is tested between rounds only, so a round in progress finishes its events first.
  while (!FTerminated) {
    try {
      HandleMessage();
    } catch (...) {
      HandleException(this);
    }
  }
}

void TApplication::HandleMessage() { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }

void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TApplication::WaitForEvents()
{
  // Tells DoIdle, which the dispatcher's notice calls just before it blocks, that the handlers
  // have already run for this wait.
  FIdleDone = true;
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  FIdleDone = false;
}

void TApplication::Idle(bool Wait)
{
  DoIdle();
  if (Wait) WaitForEvents();
}

void TApplication::Terminate()
{
  FTerminated = true;
  // Modal sessions run loops of their own that do not test FTerminated, so each is told to quit.
  for (QEventLoop* loop : FModalLoops) loop->quit();
  // A HandleMessage blocked in its wait would otherwise not return until some event came, and Run
  // would not see the flag.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

void TApplication::HandleException(void* Sender)
{
  // Null when no exception is being handled, in which case there is nothing to report.
  const std::shared_ptr<Exception> e = VtCaptureException();
  if (!e) return;
  if (!OnException) {
    WriteException(*e);
    return;
  }
  try {
    OnException(Sender, *e);
  } catch (...) {
    // The handler itself failed: nothing is left to hand this one to.
    if (const auto inner = VtCaptureException()) WriteException(*inner);
  }
}

void TApplication::SetTitle(const std::string& Value)
{
  FTitle = Value;
  QGuiApplication::setApplicationDisplayName(QString::fromStdString(Value));
}

void TApplication::IconChanged(void*)
{
  QIcon icon;
  // Adds every size the icon holds, so Qt can choose one for each use; an empty icon clears the
  // window icon.
  for (const QImage& image : FIcon.Images()) icon.addPixmap(QPixmap::fromImage(image));
  QApplication::setWindowIcon(icon);
}

void TApplication::SetShowHint(bool Value)
{
  FShowHint = Value;
  if (!Value) CancelHint();
}

void TApplication::SetHintWindowClass(THintWindowClass Value)
{
  // Null brings back the default maker, so HintWindowClass() is never null.
  FHintWindowClass = Value ? Value : &LclNewHintWindow;
}

void TApplication::CancelHint() { LclCancelHint(); }

void TApplication::HintMouseMessage(TControl* Control, TLMessage& Message) { LclHintMouseMessage(Control, Message); }

void TApplication::DoShowHint(std::string& HintStr, bool& CanShow, THintInfo& HintInfo)
{
  // A handler may create or free events objects. The copy keeps the iteration valid, and the
  // search in FEvents skips an object freed meanwhile before it is dereferenced: if the first of
  // three frees the third, the third is not called. One added meanwhile waits for the next notice.
  const std::vector<TApplicationEvents*> events = FEvents;
  for (TApplicationEvents* e : events)
    if (std::find(FEvents.begin(), FEvents.end(), e) != FEvents.end() && e->OnShowHint)
      e->OnShowHint(e, HintStr, CanShow, HintInfo);
}

void TApplication::SetHint(const std::string& Value)
{
  if (FHint == Value) return;
  // Stored before the handlers run, so they read the new text, and a handler that sets the same
  // text again returns at once instead of recursing.
  FHint = Value;
  const std::vector<TApplicationEvents*> events = FEvents;
  for (TApplicationEvents* e : events)
    if (std::find(FEvents.begin(), FEvents.end(), e) != FEvents.end() && e->OnHint) e->OnHint(e);
}

void TApplication::AddOnDeactivateHandler(const TNotifyEvent& Handler, bool AsFirst)
{
  FDeactivateHandlers.insert(AsFirst ? FDeactivateHandlers.begin() : FDeactivateHandlers.end(), Handler);
}

void TApplication::RemoveOnDeactivateHandler(const TNotifyEvent& Handler)
{
  // Removes the first match only, so a handler added twice must be removed twice.
  const auto it = std::find(FDeactivateHandlers.begin(), FDeactivateHandlers.end(), Handler);
  if (it != FDeactivateHandlers.end()) FDeactivateHandlers.erase(it);
}

void TApplication::AddEvents(TApplicationEvents* Events) { FEvents.push_back(Events); }

void TApplication::RemoveEvents(TApplicationEvents* Events) { std::erase(FEvents, Events); }

void TApplication::DoIdle()
{
  // FInIdle stops recursion when an idle handler itself waits for events and the dispatcher
  // announces another block.
  if (FInIdle || FIdleDone) return;
  FInIdle = true;
  const std::vector<TApplicationEvents*> events = FEvents;
  for (TApplicationEvents* e : events) {
    if (std::find(FEvents.begin(), FEvents.end(), e) == FEvents.end() || !e->OnIdle) continue;
    // Each handler has its own try block, so a failing one neither keeps the rest from running nor
    // leaves FInIdle set, which would end idle handling for good.
    try {
      bool done = true;
      e->OnIdle(e, done);
    } catch (...) {
      HandleException(e);
    }
  }
  FInIdle = false;
}

void TApplication::SetActive(bool Value)
{
  if (FActive == Value) return;
  FActive = Value;
  if (!Value) {
    // Copied because a handler may add or remove handlers. These run before the OnDeactivate
    // events below.
    const std::vector<TNotifyEvent> handlers = FDeactivateHandlers;
    for (const TNotifyEvent& h : handlers) h(this);
  }
  const std::vector<TApplicationEvents*> events = FEvents;
  for (TApplicationEvents* e : events) {
    if (std::find(FEvents.begin(), FEvents.end(), e) == FEvents.end()) continue;
    const TNotifyEvent& event = Value ? e->OnActivate : e->OnDeactivate;
    if (event) event(e);
  }
}

// ---------------------------------------------------------------------------
// TApplicationEvents

TApplicationEvents::TApplicationEvents(TComponent* AOwner) : TComponent(AOwner)
{
  // An object made while there is no Application is not registered later, so its events stay
  // silent.
  if (Application) Application->AddEvents(this);
}

TApplicationEvents::~TApplicationEvents()
{
  if (Application) Application->RemoveEvents(this);
}

// ---------------------------------------------------------------------------
// TLclQApplication

struct TLclQApplication::TPrivate {
  std::unique_ptr<TScreen> ScreenObject;
  std::unique_ptr<TApplication> ApplicationObject;
  std::unique_ptr<TMainThreadPump> Pump;
  std::shared_ptr<TWakeState> Wake;
  TVtExceptionHandler SavedExceptionHandler;
};

TLclQApplication::TLclQApplication(int& argc, char** argv)
    : QApplication(argc, argv), FPrivate(std::make_unique<TPrivate>())
{
  TPrivate& p = *FPrivate;
  p.ScreenObject = std::make_unique<TScreen>();
  Screen = p.ScreenObject.get();
  p.ApplicationObject = std::make_unique<TApplication>();
  Application = p.ApplicationObject.get();

  // The dispatcher emits this before each wait, which is what drives the idle handlers.
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [] {
    if (Application) Application->DoIdle();
  });
  QObject::connect(this, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState State) {
    try {
      if (Application) Application->SetActive(State == Qt::ApplicationActive);
    } catch (...) {
      if (Application) Application->HandleException(Application);
    }
  });

  // Exceptions the engine reports go to HandleException on the main thread.
  p.SavedExceptionHandler = VtGetApplicationExceptionHandler();
  // On another thread the exception is only queued, and rethrown when the main thread serves its
  // calls; Sender is not carried along, as it may be gone by then. On the main thread it is
  // rethrown at once, because HandleException needs an exception in flight.
  VtSetApplicationExceptionHandler([](void* Sender, const std::exception_ptr& E) {
    if (!VtIsMainThread()) {
      VtQueueOnMainThread([E] { std::rethrow_exception(E); });
      return;
    }
    try {
      std::rethrow_exception(E);
    } catch (...) {
      if (Application)
        Application->HandleException(Sender);
      else if (const auto e = VtCaptureException())
        WriteException(*e);
    }
  });

  p.Pump = std::make_unique<TMainThreadPump>();
  p.Wake = std::make_shared<TWakeState>();
  p.Wake->Pump = p.Pump.get();
  // The waker holds its own reference to the wake state, so the lock outlives this object for as
  // long as a copy of the waker exists.
  VtSetMainThreadWaker([wake = p.Wake] {
    std::lock_guard lock(wake->Lock);
    if (wake->Pump) wake->Pump->Wake();
  });
  p.Pump->Wake();  // calls queued before the loop existed
  VtSetBeepHook([] { QApplication::beep(); });
}

TLclQApplication::~TLclQApplication()
{
  TPrivate& p = *FPrivate;
  // The global stays set while the object is destroyed, so events objects it owns can still
  // unregister through it; only then is it cleared, and those that live longer skip the call.
  p.ApplicationObject.reset();
  Application = nullptr;
  p.ScreenObject.reset();
  Screen = nullptr;
  VtSetMainThreadWaker({});
  {
    // Waits for a Wake already under way; a later one finds null and does nothing. The pump may be
    // deleted only after this.
    std::lock_guard lock(p.Wake->Lock);
    p.Wake->Pump = nullptr;
  }
  p.Pump.reset();
  VtSetApplicationExceptionHandler(p.SavedExceptionHandler);
  VtSetBeepHook({});
}

bool TLclQApplication::notify(QObject* Receiver, QEvent* Event)
{
  try {
    return QApplication::notify(Receiver, Event);
  } catch (...) {
    if (Application)
      Application->HandleException(Application);
    else if (const auto e = VtCaptureException())
      WriteException(*e);
    // The receiver did not finish, so the event is reported as not handled.
    return false;
  }
}

// ---------------------------------------------------------------------------

void LclQueueCall(TComponent* Target, std::function<void()> Call)
{
  // Shared, because the target knows the guard by its address: copies of the queued call must
  // refer to one guard, which unregisters when the last copy goes.
  auto guard = std::make_shared<TFreeGuard>(Target);
  QMetaObject::invokeMethod(
      qApp,
      [guard, guarded = Target != nullptr, call = std::move(Call)] {
        // The flag tells a target freed since from one that was null at the start, as
        // guard->Target is null in both cases.
        if (guarded && !guard->Target) return;
        try {
          call();
        } catch (...) {
          // The call may have freed its target; the sender is then null instead of a dangling
          // pointer.
          if (Application) Application->HandleException(guard->Target);
        }
      },
      Qt::QueuedConnection);
}

void TApplicationEvents::ClearEvents()
{
  // An event added to this class needs a line below, or it keeps its handler after clearing.
  TComponent::ClearEvents();
  OnActivate = {};
  OnDeactivate = {};
  OnIdle = {};
  OnHint = {};
  OnShowHint = {};
}
