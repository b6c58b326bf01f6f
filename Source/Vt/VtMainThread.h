// The main thread as a service of the engine: any thread may queue a call to
// run there later or run one there and wait; main-thread code may wait for a
// condition without blocking (VtAsyncWait) and run repeating timers
// (TVtMainThreadTimer). A GUI plugs its event loop in through the waker;
// without one, a plain loop that calls VtProcessMainThreadCalls serves
// (tests, scripts).
//
// Serving the main thread from an event loop (the waker contract):
// - The waker is called whenever a call is queued (on the queuing thread) and
//   whenever a new earliest deadline appears: a timer was enabled or its
//   interval changed, or an asynchronous wait was registered (on the main
//   thread). Each time, the loop schedules VtProcessMainThreadCalls(0) on the
//   main thread.
// - After each VtProcessMainThreadCalls, the loop asks VtMainThreadMsUntilDue
//   and, when it is not -1, arranges one more VtProcessMainThreadCalls(0)
//   after that many milliseconds (a single-shot timer). Calls, timers and
//   asynchronous waits are then all served without further hooks.
#pragma once

#include <functional>
#include <memory>

// True on the process's initial thread, the one that ran static initialisation.
bool VtIsMainThread();

// From any thread: runs Call later on the main thread; calls run in the order
// queued. An exception leaving Call goes to the application's exception handler.
void VtQueueOnMainThread(std::function<void()> Call);

// Runs Call on the main thread and waits for it; on the main thread it runs at
// once. An exception raised by Call is raised again in the caller. Blocks
// until the main thread processes its calls.
void VtSynchronize(const std::function<void()>& Call);

// Main thread only: one turn of the main loop. Waits up to TimeoutMs for the
// first queued call, ending the wait early when a timer or the re-check of an
// asynchronous wait is due; then runs the calls pending at that moment (calls
// queued meanwhile wait for the next turn), the timers that are due and the
// re-check of asynchronous waits. True when any call, timer tick or
// completion of an asynchronous wait ran.
bool VtProcessMainThreadCalls(int TimeoutMs = 0);

// Main thread only: runs at most one pending call, waiting up to TimeoutMs
// for one; true when one ran. When none is pending it serves due timers and
// asynchronous waits instead (true when any of them ran). For code that waits
// on the main thread for something other threads finish.
bool VtProcessOneMainThreadCall(int TimeoutMs = 0);

// Main thread only: runs the main loop (calls, timers, asynchronous waits)
// until Done answers true or TimeoutMs has passed; Done is asked at least
// every 10 ms. True when Done answered true. For tests and scripts.
bool VtRunMainLoopUntil(const std::function<bool()>& Done, int TimeoutMs);

// Main thread only: registers an asynchronous wait and returns at once. The
// main loop asks Busy whenever it processes calls and at least every 10 ms;
// the first time it answers false, the wait ends and Done runs once on the
// main thread. An exception from Busy or Done goes to the application's
// exception handler (an exception from Busy ends the wait without Done).
void VtAsyncWait(std::function<bool()> Busy, std::function<void()> Done);

// Main thread only: milliseconds until the earliest timer tick or re-check
// of an asynchronous wait is due; 0 when one is due now, -1 when there is
// none.
int VtMainThreadMsUntilDue();

// Sets the waker (see the contract at the top); an empty waker removes it.
void VtSetMainThreadWaker(std::function<void()> Waker);

// A repeating timer on the main thread. Created, changed and destroyed on the
// main thread only; OnTimer runs there, every Interval milliseconds while
// enabled, from VtProcessMainThreadCalls (or the GUI's loop serving it).
// A new timer is disabled, with an interval of 1000 ms. Enabling it or
// setting its interval starts a new period from now. Ticks that fell due
// while the loop was busy are not caught up: one tick runs, and the next
// period starts then. Destroying the timer (also from its own OnTimer) stops
// it; a tick that was due does not run any more.
class TVtMainThreadTimer {
public:
  explicit TVtMainThreadTimer(std::function<void()> OnTimer);
  ~TVtMainThreadTimer();
  TVtMainThreadTimer(const TVtMainThreadTimer&) = delete;
  TVtMainThreadTimer& operator=(const TVtMainThreadTimer&) = delete;

  // An interval of 0 or less stops the ticks while it is set.
  void SetInterval(int Ms);
  int Interval() const;
  void SetEnabled(bool Value);
  bool Enabled() const;

  struct TState;

private:
  std::shared_ptr<TState> FState;
};

// A main-thread timer that backs off: its interval starts at FirstMs and
// doubles every TicksPerStep ticks until it reaches MaxMs, where it stays
// (the refresh of rows that a job is still appending).
class TVtBackoffTimer {
public:
  TVtBackoffTimer(std::function<void()> OnTimer, int AFirstMs, int AMaxMs, int ATicksPerStep);

  // From the first interval, counting anew.
  void Enable();
  void Disable() { FTimer.SetEnabled(false); }
  bool Enabled() const { return FTimer.Enabled(); }
  int Interval() const { return FTimer.Interval(); }
  // Counts one tick; the tick handler calls it first (also when it is
  // called directly). Ticks is -1 once the interval stays.
  void Count();
  std::int32_t Ticks() const { return FTicks; }

private:
  TVtMainThreadTimer FTimer;
  int FFirstMs, FMaxMs, FTicksPerStep;
  std::int32_t FTicks = 0;
};
