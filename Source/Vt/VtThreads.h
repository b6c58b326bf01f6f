// Worker threads: every thread runs under a debug name taken from its class,
// and runner threads run one procedure on a new thread in a single line.
#pragma once

#include "VtClasses.h"
#include "VtMainThread.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// The debug name of a thread class: a leading "T" is dropped when followed by
// an upper-case letter (and the name is longer than two characters), then a
// trailing "Thread" is dropped ("TJobWorkerThread" runs as "JobWorker").
std::string VtThreadNameFromClassName(std::string_view ClassName);

// The processor's hardware threads, at least 1 (asked once: the answer reads
// a system file each time).
unsigned VtHardwareThreads();

// One short pause of a thread waiting for another to let go.
inline void VtCpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// A mutex for the locks many threads take for short holds: lock tries again
// for up to SpinTime before it sleeps, since such a lock is soon free again
// and a thread put to sleep and woken again costs more than that wait.
class TVtSpinningMutex {
public:
  static constexpr std::chrono::microseconds SpinTime{200};

  void lock()
  {
    if (FMutex.try_lock()) return;
    const auto until = std::chrono::steady_clock::now() + SpinTime;
    while (Spins() && std::chrono::steady_clock::now() < until) {
      for (int i = 0; i < 16; ++i) VtCpuRelax();
      if (FMutex.try_lock()) return;
    }
    FMutex.lock();
  }
  bool try_lock() { return FMutex.try_lock(); }
  void unlock() { FMutex.unlock(); }

private:
  // Whether the process may run on more than one processor: on one, the
  // holder cannot let go while a waiter spins.
  static bool Spins();

  std::mutex FMutex;
};

// Runs First here and Second on a thread of its own (after First, here, when
// no thread can be had) and returns when both have ended, raising what
// Second raised, else what First raised: for two passes over separate data.
template <typename TFirst, typename TSecond>
void VtRunBoth(TFirst&& First, TSecond&& Second)
{
  std::exception_ptr secondError;
  const auto second = [&] {
    try {
      Second();
    } catch (...) {
      secondError = std::current_exception();
    }
  };
  std::thread other;
  try {
    other = std::thread(second);
  } catch (const std::system_error&) {
    // Second follows First here.
  }
  std::exception_ptr firstError;
  try {
    First();
  } catch (...) {
    firstError = std::current_exception();
  }
  if (other.joinable()) other.join();
  else second();
  if (secondError) std::rethrow_exception(secondError);
  if (firstError) std::rethrow_exception(firstError);
}

// Runs Body(Part) for each Part below Parts, part 0 here and every other on
// a thread of its own (here, after part 0, when no thread can be had), and
// returns when all have ended, raising what the lowest part that failed
// raised: for passes over separate stretches of one array.
template <typename TBody>
void VtRunParts(std::size_t Parts, TBody&& Body)
{
  std::vector<std::exception_ptr> errors(Parts);
  const auto run = [&](std::size_t Part) {
    try {
      Body(Part);
    } catch (...) {
      errors[Part] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(Parts > 0 ? Parts - 1 : 0);
  try {
    for (std::size_t part = 1; part < Parts; ++part) threads.emplace_back(run, part);
  } catch (const std::system_error&) {
    // The parts without a thread follow part 0 here.
  }
  run(0);
  for (std::size_t part = threads.size() + 1; part < Parts; ++part) run(part);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
}

using TVtThreadAnonProc = std::function<void()>;
using TVtThreadDataProc = void (*)(void* Data);

// A parameterless method: code and object.
struct TVtThreadObjectProc {
  void (*Code)(void* Object) = nullptr;
  void* Object = nullptr;

  explicit operator bool() const { return Code != nullptr; }
  void operator()() const { Code(Object); }
};

// The object procedure calling Obj->*Method().
template <auto Method, typename C>
TVtThreadObjectProc VtThreadMethod(C* Obj)
{
  return {[](void* Object) { (static_cast<C*>(Object)->*Method)(); }, Obj};
}

class TVtThread {
public:
  // Threads are always created suspended and run from Start: a thread started
  // in this constructor could call DoExecute before the subclass exists, so
  // CreateSuspended must be true. StackSize 0 takes the system's default.
  explicit TVtThread(bool CreateSuspended, std::size_t StackSize = 0);
  TVtThread(const TVtThread&) = delete;
  TVtThread& operator=(const TVtThread&) = delete;
  // Deleting a thread that still runs tells it to terminate and waits for its
  // end before any destructor runs, so DoExecute never sees a half-destroyed
  // object. An object that is not deleted (a local or a member) must be
  // stopped by its owner before it goes: its destructor stops the thread only
  // after the subclass's part is gone.
  void operator delete(TVtThread* Thread, std::destroying_delete_t);
  static void* operator new(std::size_t Size);
  static void operator delete(void* P);  // when a constructor raises
  virtual ~TVtThread();

  // Raises EAssertionFailed when started already.
  void Start();
  // Asks DoExecute to end; it polls Terminated.
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }
  // Waits for the thread's end (after OnTerminate ran); on the main thread it
  // runs main-thread calls meanwhile. Not for a free-on-terminate thread,
  // which may be gone at any moment (raises EAssertionFailed).
  void WaitFor();
  bool Finished() const { return FFinished; }

  // When set, the object deletes itself when the thread ends.
  bool FreeOnTerminate() const { return FFreeOnTerminate; }
  void SetFreeOnTerminate(bool Value) { FFreeOnTerminate = Value; }

  // Runs on the main thread after DoExecute, with the thread as sender.
  TNotifyEvent OnTerminate;
  // What escaped DoExecute; read it after the thread finished.
  std::exception_ptr FatalException() const { return FFatalException; }
  pthread_t ThreadID() const { return FHandle; }

  // A runner thread holding Proc, not started; it frees itself when it ends.
  static TVtThread* CreateAnonymousThread(TVtThreadAnonProc Proc);
  // Start a runner thread holding the procedure at once; it frees itself when
  // it ends.
  static void ExecuteInThread(TVtThreadAnonProc Proc, TNotifyEvent OnTerminate = {});
  static void ExecuteInThread(TVtThreadDataProc Proc, void* Data, TNotifyEvent OnTerminate = {});
  static void ExecuteInThread(TVtThreadObjectProc Proc, TNotifyEvent OnTerminate = {});

protected:
  // The thread's work, on the new thread.
  virtual void DoExecute() = 0;

private:
  static void* ThreadProc(void* Arg);
  void Execute();
  void Stop();
  void WaitForFinish();

  std::size_t FStackSize;
  std::mutex FStartLock;  // held by Start until the handle is stored
  pthread_t FHandle{};
  std::atomic<bool> FStarted{false};
  bool FJoined = false;  // or detached
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::atomic<bool> FMainWaiting{false};
  std::atomic<bool> FFreeOnTerminate{false};
  std::exception_ptr FFatalException;
};

// Runs one procedure: AnonProc, else DataProc(Data), else ObjectProc. Created
// suspended, with a 4 MiB stack and free-on-terminate set. What the procedure
// raises goes to the application's exception handler, with the thread as
// sender, and ends the thread normally.
class TVtRunnerThread : public TVtThread {
public:
  explicit TVtRunnerThread(TVtThreadAnonProc Proc);
  TVtRunnerThread(TVtThreadDataProc Proc, void* Data);
  explicit TVtRunnerThread(TVtThreadObjectProc Proc);

protected:
  void DoExecute() override;

private:
  TVtThreadAnonProc FAnonProc;
  TVtThreadDataProc FDataProc = nullptr;
  void* FData = nullptr;
  TVtThreadObjectProc FObjectProc;
};
