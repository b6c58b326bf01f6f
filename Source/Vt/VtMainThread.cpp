#include "VtMainThread.h"

#include "VtException.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>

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
  if (!VtIsMainThread()) throw EAssertionFailed("VtProcessMainThreadCalls called outside the main thread");
  TMainQueue& queue = MainQueue();
  std::unique_lock lock(queue.Lock);
  if (TimeoutMs > 0)
    queue.Queued.wait_for(lock, std::chrono::milliseconds(TimeoutMs), [&queue] { return !queue.Calls.empty(); });
  // A call may pump itself, so the queue is checked again before each pop.
  std::size_t pending = queue.Calls.size();
  bool ran = false;
  for (; pending > 0 && !queue.Calls.empty(); --pending) {
    std::function<void()> call = std::move(queue.Calls.front());
    queue.Calls.pop_front();
    lock.unlock();
    try {
      call();
    } catch (...) {
      VtHandleApplicationException(nullptr, std::current_exception());
    }
    ran = true;
    lock.lock();
  }
  return ran;
}

void VtSetMainThreadWaker(std::function<void()> Waker)
{
  TMainQueue& queue = MainQueue();
  std::lock_guard lock(queue.Lock);
  queue.Waker = std::move(Waker);
}
