/*
 * Exercises worker threads, calls queued for the main thread, exceptions that cross from one
 * thread to another, and a spinning mutex. The thread that runs the tests acts as the main thread,
 * so calls queued by workers wait until it pumps, through VtProcessMainThreadCalls or inside
 * WaitFor. Tests that block without pumping therefore also show that no main thread is needed. The
 * fixture gathers what reaches the application's exception handler in a locked list, and it drains
 * the queue before and after each test because queue, handler and waker outlive a single test.
 */
#include "VtException.h"
#include "VtMainThread.h"
#include "VtThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

VT_DECLARE_EXCEPTION(EThreadJobError, EVtException)

// Runs main-thread calls until Done answers true.
void PumpUntil(const std::function<bool()>& Done)
{
  while (!Done()) VtProcessMainThreadCalls(50);
}

void DrainMainThreadCalls()
{
  // One round is not enough: a call queued by a running call waits for the next round, so this
  // repeats until a round reports that it had nothing to run.
  while (VtProcessMainThreadCalls()) {
  }
}

// Records what reaches the application's exception handler, on any thread.
class ThreadsFixture : public testing::Test {
protected:
  void SetUp() override
  {
    // Calls left over from an earlier test run before the new handler is installed, so their
    // failures are not recorded here.
    DrainMainThreadCalls();
    VtSetApplicationExceptionHandler([this](void* Sender, const std::exception_ptr& E) {
      // Worker threads can get here at the same time, hence the lock. The count is set after the
      // entry is stored, so a test woken by the count finds the entry when it calls Handled.
      std::lock_guard lock(FLock);
      FHandled.push_back({Sender, VtCaptureException(E)});
      FHandledCount = static_cast<int>(FHandled.size());
      FHandledCount.notify_all();
    });
  }
  void TearDown() override
  {
    // The handler refers to this fixture, so it has to be removed before the fixture is destroyed.
    VtSetApplicationExceptionHandler(nullptr);
    VtSetMainThreadWaker(nullptr);
    DrainMainThreadCalls();
  }

  struct THandled {
    void* Sender;
    std::shared_ptr<Exception> Obj;
  };
  THandled Handled(int I)
  {
    std::lock_guard lock(FLock);
    // The entry is copied while the lock is held, so a later push_back that moves the list cannot
    // affect the caller. An index beyond the recorded entries throws.
    return FHandled.at(static_cast<std::size_t>(I));
  }

  // Follows the size of FHandled. Being atomic, it lets a test wait for or read the number without
  // the lock.
  std::atomic<int> FHandledCount{0};

private:
  std::mutex FLock;
  std::vector<THandled> FHandled;
};

// Counts OnTerminate calls and whether they ran on the main thread.
struct TTerminateRecorder {
  std::atomic<int> Count{0};
  std::atomic<bool> AllOnMain{true};
  std::vector<void*> Senders;  // written on the main thread only

  void Done(void* Sender)
  {
    if (!VtIsMainThread()) AllOnMain = false;
    Senders.push_back(Sender);
    // Raised last, so a test that waits for the count finds the sender already stored.
    ++Count;
  }
  // The event points to this recorder, which has to outlive any thread that may still raise it.
  TNotifyEvent Event() { return VtMethod<&TTerminateRecorder::Done>(this); }
};

// ---------------------------------------------------------------------------
// Thread names

TEST(ThreadsName, NameFromClassName)
{
  struct TCase {
    const char* ClassName;
    const char* Name;
  };
  // A trailing "Thread" is cut, and a leading T is dropped if an upper-case letter follows and the
  // name is long enough. TJobWorkerThread loses both; T1Thread loses only its ending, because 1 is
  // not an upper-case letter.
  const std::vector<TCase> cases = {
      {"TJobWorkerThread", "JobWorker"},
      {"TPixProcessorThread", "PixProcessor"},
      {"TWorker", "Worker"},
      {"Tabc", "Tabc"},            // second character not an upper-case letter
      {"TabThread", "Tab"},
      {"TX", "TX"},                // too short to drop the T
      {"T1Thread", "T1"},
      {"PlainThread", "Plain"},
  };
  for (const TCase& c : cases) EXPECT_EQ(VtThreadNameFromClassName(c.ClassName), c.Name) << c.ClassName;
}

std::string CurrentThreadName()
{
  // The zeroed buffer yields an empty name if the call writes nothing, since its result is not
  // checked.
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

class TJobWorkerThread : public TVtThread {
public:
  // Passing true keeps the thread waiting for Start, so DoExecute cannot run before the derived
  // object is complete.
  TJobWorkerThread() : TVtThread(true) {}
  // Written by the worker and read after WaitFor, so it needs no lock.
  std::string SeenName;

protected:
  void DoExecute() override { SeenName = CurrentThreadName(); }
};

class TVeryLongClassNameProbeThread : public TVtThread {
public:
  TVeryLongClassNameProbeThread() : TVtThread(true) {}
  std::string SeenName;

protected:
  void DoExecute() override { SeenName = CurrentThreadName(); }
};

TEST(ThreadsName, ThreadRunsUnderItsClassName)
{
  TJobWorkerThread worker;
  worker.Start();
  worker.WaitFor();
  EXPECT_EQ(worker.SeenName, "JobWorker");

  TVeryLongClassNameProbeThread probe;
  probe.Start();
  probe.WaitFor();
  EXPECT_EQ(probe.SeenName, "VeryLongClassNa");  // the system keeps 15 bytes
}

// ---------------------------------------------------------------------------
// Exceptions carried from a worker to the calling thread

struct TRaiseCase {
  const char* Name;
  std::function<void()> Raise;
  // Looks at the derived type and its own fields, which a copy sliced to Exception would have
  // lost.
  std::function<void(const Exception& Raised)> Check;
};

// The message is the same in each case because ExpectRaisedAgain compares it with that one text.
std::vector<TRaiseCase> RaiseCases()
{
  return {
      {"EOSError", [] { throw EOSError("File not found", 0, 2); },
       [](const Exception& e) {
         auto* os = dynamic_cast<const EOSError*>(&e);
         // Leaves the lambda on a null pointer, before the next line would dereference it.
         ASSERT_NE(os, nullptr);
         EXPECT_EQ(os->ErrorCode, 2);
       }},
      {"EVtAssertionFailed", [] { throw EVtAssertionFailed("File not found", 0, "queue: 3 jobs"); },
       [](const Exception& e) {
         auto* af = dynamic_cast<const EVtAssertionFailed*>(&e);
         ASSERT_NE(af, nullptr);
         EXPECT_EQ(af->DebugContext, "queue: 3 jobs");
       }},
      {"EThreadJobError", [] { throw EThreadJobError("File not found"); },
       [](const Exception& e) { EXPECT_NE(dynamic_cast<const EThreadJobError*>(&e), nullptr); }},
  };
}

// Clones the captured exception and raises the clone here; checks what arrives.
void ExpectRaisedAgain(const std::shared_ptr<Exception>& Captured, const TRaiseCase& Case)
{
  ASSERT_TRUE(Captured);
  std::shared_ptr<Exception> clone = VtCloneException(Captured);
  try {
    // Called through the base type, yet it has to throw the object's own class; otherwise the
    // dynamic_cast in Case.Check fails.
    clone->Raise();
    ADD_FAILURE() << "nothing raised";
  } catch (const Exception& e) {
    EXPECT_EQ(e.ClassName(), Case.Name);
    EXPECT_EQ(e.Message(), "File not found");
    Case.Check(e);
  }
}

class TRaisingThread : public TVtThread {
public:
  explicit TRaisingThread(std::function<void()> Raise) : TVtThread(true), FRaise(std::move(Raise)) {}

protected:
  // Nothing is caught here: the exception leaves DoExecute, and the base class keeps it for
  // FatalException.
  void DoExecute() override { FRaise(); }

private:
  std::function<void()> FRaise;
};

TEST(ThreadsException, EscapedFromThreadIsRaisedAgainOnCaller)
{
  for (const TRaiseCase& c : RaiseCases()) {
    SCOPED_TRACE(c.Name);
    TRaisingThread thread(c.Raise);
    thread.Start();
    thread.WaitFor();
    ASSERT_TRUE(thread.FatalException());
    ExpectRaisedAgain(VtCaptureException(thread.FatalException()), c);
  }
}

TEST(ThreadsException, CapturedInRunnerIsRaisedAgainOnCaller)
{
  for (const TRaiseCase& c : RaiseCases()) {
    SCOPED_TRACE(c.Name);
    // A promise can be moved but not copied, so capturing it directly would make the lambda
    // non-copyable. The shared pointer also keeps it alive until the runner has finished with it.
    auto captured = std::make_shared<std::promise<std::shared_ptr<Exception>>>();
    std::future<std::shared_ptr<Exception>> result = captured->get_future();
    TVtThread::ExecuteInThread([captured, raise = c.Raise] {
      try {
        raise();
      } catch (...) {
        // Works on the exception being handled, so it has to be called inside the catch block.
        captured->set_value(VtCaptureException());
      }
    });
    ExpectRaisedAgain(result.get(), c);
  }
}

TEST_F(ThreadsFixture, RunnerPassesExceptionsToApplicationHandler)
{
  TVtThread* thread = TVtThread::CreateAnonymousThread([] { throw EListError("List index out of bounds (3)"); });
  EXPECT_TRUE(thread->FreeOnTerminate());
  thread->Start();
  // Blocks until the count leaves 0. This thread does not pump meanwhile, so the handler has to be
  // reached without its help.
  FHandledCount.wait(0);
  THandled handled = Handled(0);
  EXPECT_EQ(handled.Sender, thread);  // compared only: the thread has freed itself
  EXPECT_EQ(handled.Obj->ClassName(), "EListError");
  EXPECT_EQ(handled.Obj->Message(), "List index out of bounds (3)");
}

// ---------------------------------------------------------------------------
// Runner threads

struct TObjectTarget {
  std::atomic<int> Value{0};
  void Run() { Value = 3; }
};

void SetToTwo(void* Data)
{
  *static_cast<std::atomic<int>*>(Data) = 2;
}

TEST_F(ThreadsFixture, ExecuteInThreadRunsEachFormAndTerminatesOnMainThread)
{
  std::atomic<int> anon{0}, data{0};
  std::atomic<bool> anonOnMain{true};
  TObjectTarget target;
  TTerminateRecorder recorder;

  TVtThread::ExecuteInThread(
      [&] {
        anonOnMain = VtIsMainThread();
        anon = 1;
      },
      recorder.Event());
  TVtThread::ExecuteInThread(SetToTwo, &data, recorder.Event());
  TVtThread::ExecuteInThread(VtThreadMethod<&TObjectTarget::Run>(&target), recorder.Event());

  // The terminate events run on this thread, so it has to pump; a plain wait would never end. At a
  // count of 3 all three jobs have ended, which is also what allows them to use the locals above
  // by reference.
  PumpUntil([&] { return recorder.Count == 3; });
  EXPECT_EQ(anon, 1);
  EXPECT_EQ(data, 2);
  EXPECT_EQ(target.Value, 3);
  EXPECT_FALSE(anonOnMain);
  EXPECT_TRUE(recorder.AllOnMain);
  for (void* sender : recorder.Senders) EXPECT_NE(sender, nullptr);
  EXPECT_EQ(FHandledCount, 0);
}

TEST_F(ThreadsFixture, RunnerWithoutTerminateEventNeedsNoMainThread)
{
  std::promise<void> ran;
  TVtThread::ExecuteInThread([&ran] { ran.set_value(); });
  ran.get_future().get();  // the main thread does not pump here
}

// ---------------------------------------------------------------------------
// TVtThread life cycle

class TSpinThread : public TVtThread {
public:
  TSpinThread(std::atomic<bool>& Running, std::atomic<bool>& Ended)
      : TVtThread(true), FRunning(Running), FEnded(Ended)
  {
  }

protected:
  void DoExecute() override
  {
    // Lets a test wait until the thread has really entered DoExecute.
    FRunning = true;
    FRunning.notify_all();
    while (!Terminated()) std::this_thread::yield();
    // Reached only after Terminated has answered true, so it proves that the loop was left in the
    // regular way.
    FEnded = true;
  }

private:
  std::atomic<bool>& FRunning;
  std::atomic<bool>& FEnded;
};

TEST_F(ThreadsFixture, OnTerminateRunsOnMainThreadBeforeWaitForReturns)
{
  std::atomic<bool> running{false}, ended{false};
  TTerminateRecorder recorder;
  TSpinThread thread(running, ended);
  thread.OnTerminate = recorder.Event();
  thread.Start();
  thread.Terminate();
  thread.WaitFor();  // pumps main-thread calls while it waits
  EXPECT_TRUE(thread.Finished());
  EXPECT_EQ(recorder.Count, 1);
  EXPECT_TRUE(recorder.AllOnMain);
  ASSERT_EQ(recorder.Senders.size(), 1u);
  EXPECT_EQ(recorder.Senders[0], &thread);
  EXPECT_FALSE(thread.FatalException());
}

TEST_F(ThreadsFixture, DestroyingARunningThreadStopsItFirst)
{
  std::atomic<bool> running{false}, ended{false};
  auto thread = std::make_unique<TSpinThread>(running, ended);
  thread->Start();
  // Makes sure that the destructor meets a running thread and not one that is still starting.
  running.wait(false);
  thread.reset();
  EXPECT_TRUE(ended);

  // Destroying a thread that was never started must not wait for a loop that nobody will run.
  auto neverStarted = std::make_unique<TSpinThread>(running, ended);
  neverStarted.reset();
}

TEST_F(ThreadsFixture, DestroyedFromAnotherThreadWhileOnTerminateIsPending)
{
  std::atomic<bool> running{false}, ended{false};
  TTerminateRecorder recorder;
  auto thread = std::make_unique<TSpinThread>(running, ended);
  thread->OnTerminate = recorder.Event();
  thread->Start();
  std::thread destroyer([&thread] { thread.reset(); });
  // Pumping has to come before the join: OnTerminate needs this thread, and a destroyer waiting
  // for it would never finish if this thread were blocked in join. Nothing waits for running here,
  // so the destructor may even act before DoExecute begins, and ended must still become true.
  PumpUntil([&] { return recorder.Count == 1; });
  destroyer.join();
  EXPECT_TRUE(ended);
}

TEST(ThreadsMisuse, RaisesAssertionFailed)
{
  std::atomic<bool> running{false}, ended{false};
  TSpinThread thread(running, ended);
  thread.Start();
  EXPECT_THROW(thread.Start(), EAssertionFailed);
  // Waiting for an object that may delete itself is refused. The flag is taken back before
  // Terminate because this thread object lives on the stack and must not free itself.
  thread.SetFreeOnTerminate(true);
  EXPECT_THROW(thread.WaitFor(), EAssertionFailed);
  thread.SetFreeOnTerminate(false);
  thread.Terminate();
  thread.WaitFor();

  struct TNotSuspended : TVtThread {
    TNotSuspended() : TVtThread(false) {}
    void DoExecute() override {}
  };
  // The constructor itself has to throw, since a thread started from the base constructor could
  // call DoExecute before the derived part exists.
  EXPECT_THROW(TNotSuspended(), EAssertionFailed);
}

// ---------------------------------------------------------------------------
// Main thread

TEST(MainThread, OnlyTheInitialThreadIsMain)
{
  EXPECT_TRUE(VtIsMainThread());
  // Starts as true, so a false afterwards shows that the worker really stored its answer.
  bool workerIsMain = true;
  std::thread([&] { workerIsMain = VtIsMainThread(); }).join();
  EXPECT_FALSE(workerIsMain);
}

TEST_F(ThreadsFixture, QueuedCallsRunInOrderOnMainThreadAndWakeTheLoop)
{
  std::atomic<int> wakes{0};
  VtSetMainThreadWaker([&wakes] { ++wakes; });
  std::vector<int> order;  // touched on the main thread only
  std::thread([&order] {
    for (int i = 1; i <= 4; ++i) {
      VtQueueOnMainThread([&order, i] {
        if (i == 2) throw EConvertError("queued call failed");
        order.push_back(i);
      });
    }
  }).join();
  // The worker has been joined, so all four calls are queued, and none has run because this thread
  // has not pumped yet.
  EXPECT_EQ(wakes, 4);
  EXPECT_TRUE(VtProcessMainThreadCalls());
  EXPECT_EQ(order, (std::vector<int>{1, 3, 4}));
  ASSERT_EQ(FHandledCount, 1);  // the failing call went to the handler, the rest still ran
  EXPECT_EQ(Handled(0).Obj->ClassName(), "EConvertError");
  EXPECT_FALSE(VtProcessMainThreadCalls());
}

TEST_F(ThreadsFixture, CallQueuedByACallWaitsForTheNextRound)
{
  int runs = 0;
  VtQueueOnMainThread([&runs] {
    ++runs;
    // A round takes only what was queued when it began. Otherwise a call that queues itself again
    // would keep the round from ending.
    VtQueueOnMainThread([&runs] { ++runs; });
  });
  EXPECT_TRUE(VtProcessMainThreadCalls());
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(VtProcessMainThreadCalls());
  EXPECT_EQ(runs, 2);
}

TEST_F(ThreadsFixture, SynchronizeRunsOnMainThreadAndRaisesAgainInCaller)
{
  std::atomic<bool> done{false};
  bool ranOnMain = false;
  std::string raisedClass;
  std::thread worker([&] {
    VtSynchronize([&] { ranOnMain = VtIsMainThread(); });
    try {
      VtSynchronize([] { throw EThreadJobError("on main"); });
    } catch (const Exception& e) {
      raisedClass = e.ClassName() + ": " + e.Message();
    }
    done = true;
  });
  // VtSynchronize holds the worker until this thread has run the call, so joining before pumping
  // would block both threads for good.
  PumpUntil([&] { return done.load(); });
  worker.join();
  EXPECT_TRUE(ranOnMain);
  EXPECT_EQ(raisedClass, "EThreadJobError: on main");
  // The exception went back to the caller of VtSynchronize and not to the application's handler,
  // unlike that of a queued call.
  EXPECT_EQ(FHandledCount, 0);

  bool atOnce = false;
  VtSynchronize([&atOnce] { atOnce = true; });  // on the main thread: no queue
  EXPECT_TRUE(atOnce);
}

// The spinning mutex excludes like a mutex, both while it spins and once a
// waiter has gone to sleep behind a hold longer than the spin.
TEST(SpinningMutex, ExcludesWhetherTheWaiterSpinsOrSleeps)
{
  TVtSpinningMutex mutex;
  std::int64_t counter = 0;  // guarded by mutex only
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        const std::lock_guard lock(mutex);
        ++counter;
      }
    });
  for (std::thread& thread : threads) thread.join();
  // Four threads add 20,000 each; an increment lost to a race would leave the sum below 80,000.
  EXPECT_EQ(counter, 80000);

  mutex.lock();
  std::atomic<bool> taken{false};
  std::thread waiter([&] {
    const std::lock_guard lock(mutex);
    taken = true;
  });
  // Ten times the spin time gives the waiter time to stop spinning and go to sleep. The unlock
  // below then has to wake it, or the join would not return.
  std::this_thread::sleep_for(TVtSpinningMutex::SpinTime * 10);
  EXPECT_FALSE(taken.load());
  mutex.unlock();
  waiter.join();
  EXPECT_TRUE(taken.load());
}

TEST(MainThread, ProcessingOutsideMainThreadIsAnError)
{
  bool raised = false;
  std::thread([&raised] {
    // Caught inside the thread, because an exception that leaves the function of a std::thread
    // ends the program.
    try {
      VtProcessMainThreadCalls();
    } catch (const EAssertionFailed&) {
      raised = true;
    }
  }).join();
  EXPECT_TRUE(raised);
}

}  // namespace
