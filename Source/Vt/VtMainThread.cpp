#include "VtMainThread.h"

#include "VtException.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct TMainQueue {
  std::mutex Lock;
  std::condition_variable Queued;
  std::deque<std::function<void()>> Calls;
  std::function<void()> Waker;
};

TMainQueue& MainQueue()
{
  // Never destroyed: threads may still queue calls while the process exits.
  static TMainQueue& queue = *new TMainQueue;
  return queue;
}

using TMainClock = std::chrono::steady_clock;

// How often the main loop asks the asynchronous waits at the latest.
constexpr auto AsyncWaitRecheck = std::chrono::milliseconds(10);

struct TAsyncWaitRec {
  std::function<bool()> Busy;
  std::function<void()> Done;
};

}  // namespace

struct TVtMainThreadTimer::TState {
  std::function<void()> OnTimer;
  int Interval = 1000;
  bool Enabled = false;
  bool Registered = false;  // in the main loop's list of running timers
  TMainClock::time_point Due;
};

namespace {

// What only the main thread touches: running timers and asynchronous waits.
struct TMainLoop {
  std::vector<std::shared_ptr<TVtMainThreadTimer::TState>> Timers;
  std::vector<TAsyncWaitRec> Waits;
  TMainClock::time_point NextWaitCheck;
};

TMainLoop& MainLoop()
{
  static TMainLoop& loop = *new TMainLoop;
  return loop;
}

void CheckMainThread(const char* What)
{
  if (!VtIsMainThread()) throw EAssertionFailed(std::string(What) + " called outside the main thread");
}

// The earliest timer tick or re-check of a wait; false when there is none.
bool EarliestMainDue(TMainClock::time_point& Due)
{
  const TMainLoop& loop = MainLoop();
  bool any = false;
  for (const auto& timer : loop.Timers)
    if (!any || timer->Due < Due) {
      Due = timer->Due;
      any = true;
    }
  if (!loop.Waits.empty() && (!any || loop.NextWaitCheck < Due)) {
    Due = loop.NextWaitCheck;
    any = true;
  }
  return any;
}

void CallMainThreadWaker()
{
  TMainQueue& queue = MainQueue();
  std::function<void()> waker;
  {
    std::lock_guard lock(queue.Lock);
    waker = queue.Waker;
  }
  if (waker) waker();
}

// Runs Change and calls the waker when it brought the earliest deadline forward.
template <typename F>
void ChangeMainDeadlines(F&& Change)
{
  TMainClock::time_point before, after;
  const bool hadDue = EarliestMainDue(before);
  Change();
  if (EarliestMainDue(after) && (!hadDue || after < before)) CallMainThreadWaker();
}

void RunGuarded(const std::function<void()>& Call)
{
  try {
    Call();
  } catch (...) {
    VtHandleApplicationException(nullptr, std::current_exception());
  }
}

bool RunDueMainTimers()
{
  TMainLoop& loop = MainLoop();
  const auto now = TMainClock::now();
  std::vector<std::shared_ptr<TVtMainThreadTimer::TState>> due;
  for (const auto& timer : loop.Timers)
    if (timer->Due <= now) due.push_back(timer);
  bool ran = false;
  for (const auto& timer : due) {
    // An earlier tick may have stopped, changed or destroyed this timer.
    if (!timer->Registered || timer->Due > now) continue;
    timer->Due = TMainClock::now() + std::chrono::milliseconds(timer->Interval);
    if (timer->OnTimer) RunGuarded(timer->OnTimer);
    ran = true;
  }
  return ran;
}

bool CheckMainAsyncWaits()
{
  TMainLoop& loop = MainLoop();
  if (loop.Waits.empty()) return false;
  // Taken out of the list first: a Done that registers waits or runs the loop
  // again must not see the list change under it, and runs only once.
  std::vector<TAsyncWaitRec> waits = std::move(loop.Waits);
  loop.Waits.clear();
  std::vector<TAsyncWaitRec> busy;
  bool ran = false;
  for (TAsyncWaitRec& wait : waits) {
    bool isBusy = false;
    try {
      isBusy = wait.Busy();
    } catch (...) {
      VtHandleApplicationException(nullptr, std::current_exception());
      continue;
    }
    if (isBusy) {
      busy.push_back(std::move(wait));
      continue;
    }
    RunGuarded(wait.Done);
    ran = true;
  }
  loop.Waits.insert(loop.Waits.begin(), std::make_move_iterator(busy.begin()), std::make_move_iterator(busy.end()));
  loop.NextWaitCheck = TMainClock::now() + AsyncWaitRecheck;
  return ran;
}

// Waits up to TimeoutMs for a queued call, but not past the next timer tick or
// re-check of the waits. The queue's lock is held on return.
void WaitForMainWork(std::unique_lock<std::mutex>& Lock, int TimeoutMs)
{
  if (TimeoutMs <= 0) return;
  TMainQueue& queue = MainQueue();
  auto until = TMainClock::now() + std::chrono::milliseconds(TimeoutMs);
  TMainClock::time_point due;
  if (EarliestMainDue(due) && due < until) until = due;
  queue.Queued.wait_until(Lock, until, [&queue] { return !queue.Calls.empty(); });
}

}  // namespace

bool VtIsMainThread()
{
  // The initial thread's kernel id is the process id.
  thread_local const bool isMain = gettid() == getpid();
  return isMain;
}

void VtQueueOnMainThread(std::function<void()> Call)
{
  TMainQueue& queue = MainQueue();
  std::function<void()> waker;
  {
    std::lock_guard lock(queue.Lock);
    queue.Calls.push_back(std::move(Call));
    waker = queue.Waker;
  }
  queue.Queued.notify_one();
  if (waker) waker();
}

void VtSynchronize(const std::function<void()>& Call)
{
  if (VtIsMainThread()) {
    Call();
    return;
  }
  // The task keeps what Call raises for get() to raise again here.
  auto task = std::make_shared<std::packaged_task<void()>>(Call);
  std::future<void> done = task->get_future();
  VtQueueOnMainThread([task] { (*task)(); });
  done.get();
}

bool VtProcessMainThreadCalls(int TimeoutMs)
{
  CheckMainThread("VtProcessMainThreadCalls");
  TMainQueue& queue = MainQueue();
  std::unique_lock lock(queue.Lock);
  WaitForMainWork(lock, TimeoutMs);
  // A call may pump itself, so the queue is checked again before each pop.
  std::size_t pending = queue.Calls.size();
  bool ran = false;
  for (; pending > 0 && !queue.Calls.empty(); --pending) {
    std::function<void()> call = std::move(queue.Calls.front());
    queue.Calls.pop_front();
    lock.unlock();
    RunGuarded(call);
    ran = true;
    lock.lock();
  }
  lock.unlock();
  if (RunDueMainTimers()) ran = true;
  if (CheckMainAsyncWaits()) ran = true;
  return ran;
}

bool VtProcessOneMainThreadCall(int TimeoutMs)
{
  CheckMainThread("VtProcessOneMainThreadCall");
  TMainQueue& queue = MainQueue();
  std::unique_lock lock(queue.Lock);
  WaitForMainWork(lock, TimeoutMs);
  if (!queue.Calls.empty()) {
    std::function<void()> call = std::move(queue.Calls.front());
    queue.Calls.pop_front();
    lock.unlock();
    RunGuarded(call);
    return true;
  }
  lock.unlock();
  const bool ticked = RunDueMainTimers();
  return CheckMainAsyncWaits() || ticked;
}

bool VtRunMainLoopUntil(const std::function<bool()>& Done, int TimeoutMs)
{
  CheckMainThread("VtRunMainLoopUntil");
  const auto until = TMainClock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Done()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - TMainClock::now()).count();
    if (left <= 0) return Done();
    VtProcessMainThreadCalls(static_cast<int>(std::min<decltype(left)>(left, 10)));
  }
  return true;
}

void VtAsyncWait(std::function<bool()> Busy, std::function<void()> Done)
{
  CheckMainThread("VtAsyncWait");
  ChangeMainDeadlines([&] {
    TMainLoop& loop = MainLoop();
    if (loop.Waits.empty()) loop.NextWaitCheck = TMainClock::now() + AsyncWaitRecheck;
    loop.Waits.push_back({std::move(Busy), std::move(Done)});
  });
}

int VtMainThreadMsUntilDue()
{
  CheckMainThread("VtMainThreadMsUntilDue");
  TMainClock::time_point due;
  if (!EarliestMainDue(due)) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - TMainClock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<decltype(left)>(left, INT_MAX));
}

void VtSetMainThreadWaker(std::function<void()> Waker)
{
  TMainQueue& queue = MainQueue();
  std::lock_guard lock(queue.Lock);
  queue.Waker = std::move(Waker);
}

// ---------------------------------------------------------------------------
// TVtMainThreadTimer

namespace {

// Puts the timer in or out of the running list after a change, starting a new
// period from now.
void RestartMainTimer(const std::shared_ptr<TVtMainThreadTimer::TState>& State)
{
  ChangeMainDeadlines([&State] {
    auto& timers = MainLoop().Timers;
    const bool run = State->Enabled && State->Interval > 0;
    if (run) State->Due = TMainClock::now() + std::chrono::milliseconds(State->Interval);
    if (run == State->Registered) return;
    State->Registered = run;
    if (run)
      timers.push_back(State);
    else
      std::erase(timers, State);
  });
}

}  // namespace

TVtMainThreadTimer::TVtMainThreadTimer(std::function<void()> OnTimer)
    : FState(std::make_shared<TState>())
{
  FState->OnTimer = std::move(OnTimer);
}

TVtMainThreadTimer::~TVtMainThreadTimer()
{
  // OnTimer itself stays with the state: this may run inside it.
  FState->Enabled = false;
  if (FState->Registered) {
    FState->Registered = false;
    std::erase(MainLoop().Timers, FState);
  }
}

void TVtMainThreadTimer::SetInterval(int Ms)
{
  CheckMainThread("TVtMainThreadTimer::SetInterval");
  FState->Interval = Ms;
  RestartMainTimer(FState);
}

int TVtMainThreadTimer::Interval() const
{
  return FState->Interval;
}

void TVtMainThreadTimer::SetEnabled(bool Value)
{
  CheckMainThread("TVtMainThreadTimer::SetEnabled");
  if (Value == FState->Enabled) return;
  FState->Enabled = Value;
  RestartMainTimer(FState);
}

bool TVtMainThreadTimer::Enabled() const
{
  return FState->Enabled;
}

// ---------------------------------------------------------------------------
// TVtBackoffTimer

TVtBackoffTimer::TVtBackoffTimer(std::function<void()> OnTimer, int AFirstMs, int AMaxMs, int ATicksPerStep)
    : FTimer(std::move(OnTimer)), FFirstMs(AFirstMs), FMaxMs(AMaxMs), FTicksPerStep(ATicksPerStep)
{
}

void TVtBackoffTimer::Enable()
{
  FTicks = 0;
  FTimer.SetInterval(FFirstMs);
  FTimer.SetEnabled(true);
}

void TVtBackoffTimer::Count()
{
  if (FTicks < 0 || ++FTicks < FTicksPerStep) return;
  const int doubled = FTimer.Interval() * 2;
  if (doubled < FMaxMs) {
    FTimer.SetInterval(doubled);
    FTicks = 0;
  } else {
    FTimer.SetInterval(FMaxMs);
    FTicks = -1;
  }
}
