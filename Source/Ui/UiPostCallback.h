// Deferred calls: a control queues a method call that runs soon after the
// current event, on a later pass of the main loop, and never after the
// control's handler is gone.
//
// Each handler owns a QObject context; a posted call is a queued call on that
// context (Qt::QueuedConnection), so Qt delivers the calls of one handler in
// posting order, in every loop (also inside a menu's, a modal dialog's or a
// window resize's nested loop), and drops those still queued when the handler
// and with it the context are destroyed. A call posted while another one runs
// is delivered on a later pass. A call that raises is removed all the same;
// the exception goes to the application's exception handler and the later
// calls run normally. Main thread only: this is not a way to move work from
// other threads.
#pragma once

#include "VtClasses.h"
#include "VtComponent.h"

#include <functional>
#include <list>
#include <memory>

class QObject;
class TWinControl;

// A method without arguments of its own; Sender is the handler.
using TUiCallbackEvent = TVtMethodEvent<>;
// A method with one data pointer; Sender is the handler.
using TUiCallbackDataEvent = TVtMethodEvent<void*>;

// One posted call: Callback when set, else DataCallback(Data), else Proc.
struct TUiPostCallbackContext {
  TUiCallbackEvent Callback;
  void* Data = nullptr;
  TUiCallbackDataEvent DataCallback;
  std::function<void()> Proc;
};

class TUiPostCallbackHandler : public TComponent {
public:
  // AOwner frees the handler with itself.
  explicit TUiPostCallbackHandler(TWinControl* AOwner);
  // Drops every pending call.
  ~TUiPostCallbackHandler() override;

  void PostCallback(const TUiCallbackEvent& ACallback);
  void PostCallback(const TUiCallbackDataEvent& ACallback, void* AData);
  void PostCallbackEx(const TUiCallbackEvent& ACallback, void* AData, const TUiCallbackDataEvent& ADataCallback);
  // A call that is not a method of an object (e.g. one that carries its
  // own data); it never runs after the handler is gone either.
  void PostCallback(std::function<void()> AProc);

  // Runs one pending call: removes it from the pending list, calls it and
  // passes on its exception.
  void CallCallback(const std::shared_ptr<TUiPostCallbackContext>& AContext);
  // The calls posted and not yet run.
  int PendingCount() const { return static_cast<int>(FPending.size()); }
  // Drops every pending call (they are the handler's events).
  void ClearEvents() override;

private:
  void Post(std::shared_ptr<TUiPostCallbackContext> AContext);
  void FreeContext(const std::shared_ptr<TUiPostCallbackContext>& AContext);

  std::unique_ptr<QObject> FContext;
  std::list<std::shared_ptr<TUiPostCallbackContext>> FPending;  // in posting order
  bool FShutdown = false;
};
