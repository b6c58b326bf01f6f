// Scheduling on real threads: batches, thread groups, pausing, the worker cap
// and the hand-off to the main thread.
#include "DvJobsTestSupport.h"

#include <gmock/gmock.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using testing::Throws;
using testing::ThrowsMessage;

// Most tests here build jobs in contexts the fixture owns, start them with Run and then drive the
// main loop through WaitFor, RunUntil or RunFor until the outcome can be checked. Job bodies
// report back through locals captured by reference, so those locals must outlive the jobs; mutexes
// guard shared vectors, and gates force two threads into a known order. Checks on things that must
// not happen run the loop for a fixed time first. Tests that change the worker cap or idle timeout
// rely on the fixture's destructor to restore them. The lock-order test is a plain table and needs
// neither jobs nor threads.
TEST_F(TJobsTest, ABatchIsInitialisedAsAWholeInListOrderBeforeAnyJobRuns)
{
  TJobContext* context = NewContext();
  std::mutex lock;
  std::vector<std::string> events;
  for (int i = 0; i < 100; ++i) {
    // The index is captured by copy because the loop has ended by the time the jobs run; the
    // vector and its mutex are shared by reference.
    auto* job = context->MakeJob<TTestJob>([&, i](TTestJob&) {
      std::lock_guard guard(lock);
      events.push_back("run " + std::to_string(i));
    });
    job->InitWork = [&, i](TTestJob&) {
      std::lock_guard guard(lock);
      events.push_back("init " + std::to_string(i));
    };
  }
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  // 100 init and 100 run entries make 200. This is an ASSERT because the loop below indexes the
  // first 100 entries.
  ASSERT_EQ(events.size(), 200u);
  // A job that ran before the last initialisation would put a "run" entry among the first 100. The
  // order of the runs themselves is left open, since ungrouped jobs may overlap.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(events[static_cast<std::size_t>(i)], "init " + std::to_string(i));
  EXPECT_EQ(context->Status(), jcsSuccess);
  EXPECT_EQ(context->CompletedCount(), 100);
}

// A long batch is handed on in slices: its first jobs run while the main
// thread still initialises its last ones.
TEST_F(TJobsTest, TheFirstJobsOfALongBatchRunWhileItsLastOnesAreInitialised)
{
  TJobContext* context = NewContext();
  std::vector<TTestJob*> jobs;
  // The length matters: the batch of 100 in the test above is initialised whole, so this one has
  // to be well beyond that size.
  for (int i = 0; i < 1000; ++i) jobs.push_back(context->MakeJob<TTestJob>());
  bool ranFirst = false;
  // Holding up the last initialisation proves the overlap: the first job can have executed here
  // only if it was handed on earlier. The 10 s limit turns a batch initialised whole into a failed
  // expectation instead of a hang.
  jobs.back()->InitWork = [&](TTestJob&) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (jobs.front()->Executed == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ranFirst = jobs.front()->Executed == 1;
  };
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  EXPECT_TRUE(ranFirst);
  EXPECT_EQ(context->Status(), jcsSuccess);
  EXPECT_EQ(context->CompletedCount(), 1000);
}

TEST_F(TJobsTest, JobsOfOneGroupRunOneAtATimeInPriorityOrder)
{
  TJobContext* context = NewContext();
  const std::uint16_t group = context->GetThreadGroup("Copy");
  TConcurrencyMeter meter;
  std::mutex lock;
  std::vector<int> order;
  std::vector<TTestJob*> jobs;
  for (int i = 0; i < 6; ++i) {
    auto* job = context->MakeJob<TTestJob>([&, i](TTestJob&) {
      // Enter and Leave enclose the sleep as well, so two jobs of the group that overlapped would
      // lift the peak to 2.
      meter.Enter();
      {
        std::lock_guard guard(lock);
        order.push_back(i);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      meter.Leave();
    });
    job->SetThreadGroup(group);
    jobs.push_back(job);
  }
  // The last job is lifted above the others; the first one starts anyway.
  jobs[5]->SetPriority({0, 0});
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  EXPECT_EQ(meter.Peak(), 1);
  // Creation order gives the jobs {0} to {5}. The last one now has {0, 0}, which sorts after its
  // prefix {0} but before {1}, so it runs second and the rest keep their order.
  EXPECT_THAT(order, testing::ElementsAre(0, 5, 1, 2, 3, 4));
}

TEST_F(TJobsTest, TheSameGroupNumberInTwoContextsRunsInParallel)
{
  TJobContext* first = NewContext();
  TJobContext* second = NewContext();
  // The numbers must be equal for the test to mean anything: if groups were told apart by number
  // alone, the two jobs would run one after the other.
  ASSERT_EQ(first->GetThreadGroup("Scan"), second->GetThreadGroup("Scan"));
  TTestGate firstStarted, secondStarted;
  // Starts true and is cleared by a wait that times out. Each job opens its own gate before
  // waiting for the other's, so both waits succeed only while both jobs are in progress.
  std::atomic<bool> overlapped{true};
  auto* a = first->MakeJob<TTestJob>([&](TTestJob&) {
    firstStarted.Open();
    if (!secondStarted.Wait()) overlapped = false;
  });
  auto* b = second->MakeJob<TTestJob>([&](TTestJob&) {
    secondStarted.Open();
    if (!firstStarted.Wait()) overlapped = false;
  });
  a->SetThreadGroup(first->GetThreadGroup("Scan"));
  b->SetThreadGroup(second->GetThreadGroup("Scan"));
  first->Run();
  second->Run();
  ASSERT_TRUE(first->WaitFor());
  ASSERT_TRUE(second->WaitFor());
  EXPECT_TRUE(overlapped);
}

TEST_F(TJobsTest, PausingHoldsQueuedGroupJobsUntilResumeAndCancelsInsideTheQueue)
{
  TJobContext* context = NewContext();
  const std::uint16_t group = context->GetThreadGroup("Group");
  TTestGate firstStarted, releaseFirst;
  auto* first = context->MakeJob<TTestJob>([&](TTestJob&) {
    firstStarted.Open();
    releaseFirst.Wait();
  });
  auto* second = context->MakeJob<TTestJob>();
  auto* third = context->MakeJob<TTestJob>();
  auto* fourth = context->MakeJob<TTestJob>();
  // One shared group lets a single job run, so the other three have to queue behind the first.
  for (TTestJob* job : {first, second, third, fourth}) job->SetThreadGroup(group);
  context->Run();
  // Waiting until the first job holds the group ensures that the cancel and the pause below meet
  // jobs that are really queued.
  ASSERT_TRUE(RunUntil([&] { return firstStarted.IsOpen(); }));

  // Cancelled while it waits in the group's queue: done at once, never run.
  third->Cancel();
  EXPECT_EQ(third->Status(), jsCancelled);

  // The pause comes before the first job is released. In the other order the second job could
  // start in between.
  context->Pause();
  releaseFirst.Open();
  // The running job still finishes under the pause. Its end is the moment at which the group would
  // otherwise pass to the second job.
  ASSERT_TRUE(RunUntil([&] { return first->Finalized(); }));
  RunFor(100);
  EXPECT_EQ(second->Executed, 0);
  // Pending, not jsNeedsInit as in the next test: this job was initialised before the pause and is
  // held at a later stage.
  EXPECT_EQ(second->Status(), jsPending);

  std::string description;
  // The handler captures nothing; the string's address, given as the second value, comes back to
  // it as Object.
  context->OnProgressUpdate = {[](void* Object, void*, std::int64_t, std::int64_t, std::int32_t, std::int32_t, bool,
                                  const std::string& Desc) { *static_cast<std::string*>(Object) = Desc; },
                               &description};
  context->ProgressChanged();
  EXPECT_EQ(description, "Paused");

  context->Resume();
  ASSERT_TRUE(context->WaitFor());
  EXPECT_EQ(second->Executed, 1);
  EXPECT_EQ(third->Executed, 0);
  // The cancelled third job does not block the one queued behind it.
  EXPECT_EQ(fourth->Executed, 1);
}

TEST_F(TJobsTest, PausingBeforeTheStepHoldsNewJobsUntilResume)
{
  TJobContext* context = NewContext();
  auto* job = context->MakeJob<TTestJob>();
  context->Pause();
  context->Run();
  RunFor(50);
  // Run was called, but the main loop leaves the job uninitialised while its context is paused.
  EXPECT_EQ(job->Status(), jsNeedsInit);
  context->Resume();
  ASSERT_TRUE(context->WaitFor());
  EXPECT_EQ(job->Executed, 1);
}

TEST_F(TJobsTest, PausingTheManagerHoldsEverything)
{
  TJobContext* context = NewContext();
  auto* job = context->MakeJob<TTestJob>();
  PauseJobManager();
  context->Run();
  RunFor(100);
  EXPECT_EQ(job->Status(), jsNeedsInit);
  EXPECT_EQ(job->Executed, 0);
  // The pause belongs to the manager that all contexts share, and the fixture's destructor does
  // not lift it. It must be undone before the wait, which could not end otherwise.
  UnpauseJobManager();
  ASSERT_TRUE(context->WaitFor());
  EXPECT_EQ(job->Executed, 1);
}

TEST_F(TJobsTest, AnIdleNotificationRunsOnceAtTheEndOfTheNextStep)
{
  TJobContext* context = NewContext();
  auto* job = context->MakeJob<TTestJob>();
  int calls = 0;
  bool jobWasFinalized = false;
  // The job is finished first, so the step requested below has nothing else to do.
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  QueueJobManagerIdleNotification([&] {
    ++calls;
    jobWasFinalized = job->Finalized();
  });
  JobManager()->QueueSyncProc();
  ASSERT_TRUE(RunUntil([&] { return calls > 0; }));
  // A second step shows that the notification was dropped after its first call; if it were kept,
  // calls would reach 2.
  JobManager()->QueueSyncProc();
  RunFor(30);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(jobWasFinalized);
}

// ---------------------------------------------------------------------------
// Worker names

TEST_F(TJobsTest, AWorkerKeepsItsClassNameForEveryJob)
{
  TJobContext* context = NewContext();
  std::mutex lock;
  std::vector<std::string> seen;
  for (const char* info : {"copy a.txt", "delete b", "compare c"}) {
    TTestJob* job = context->MakeJob<TTestJob>([&](TTestJob&) {
      // Linux limits a thread name to 15 characters and a terminator, so 16 bytes hold any name.
      char name[16] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      std::lock_guard guard(lock);
      seen.emplace_back(name);
    });
    // Each job gets a different info string, so one that leaked into the thread's name would show
    // up in the comparison below.
    job->SetInfoString(info);
  }
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  EXPECT_EQ(seen, std::vector<std::string>(3, "JobWorker"));
}

// ---------------------------------------------------------------------------
// The worker cap

TEST_F(TJobsTest, ManyJobsNeverRunOnMoreWorkersThanTheCap)
{
  JobManager()->ThreadPool().SetMaxWorkers(4);
  TJobContext* context = NewContext();
  TConcurrencyMeter meter;
  for (int i = 0; i < 200; ++i)
    context->MakeJob<TTestJob>([&](TTestJob&) {
      meter.Enter();
      // The sleep keeps jobs overlapping long enough for the peak to rise above 1.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      meter.Leave();
    });
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  // The two bounds belong together: a pool that ran one job at a time would pass the first check
  // but not the second.
  EXPECT_LE(meter.Peak(), 4);
  EXPECT_GT(meter.Peak(), 1);
  EXPECT_EQ(context->CompletedCount(), 200);
}

TEST_F(TJobsTest, AChainOfJobsEachWaitingForTheNextCompletesBeyondTheCap)
{
  constexpr int cap = 4;
  JobManager()->ThreadPool().SetMaxWorkers(cap);
  TJobContext* context = NewContext();
  std::vector<TTestJob*> chain;
  // With a cap of 4 this makes five jobs. Jobs 0 to 3 can fill the four slots, each waiting for
  // its successor, so the chain ends only if job 4 gets to run as well.
  for (int i = 0; i <= cap; ++i) chain.push_back(context->MakeJob<TTestJob>());
  for (int i = 0; i < cap; ++i) {
    TTestJob* next = chain[static_cast<std::size_t>(i + 1)];
    chain[static_cast<std::size_t>(i)]->Work = [next](TTestJob&) { next->WaitFor(); };
  }
  // By creation order the last job is the one left without a slot.
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  for (TTestJob* job : chain) EXPECT_EQ(job->Status(), jsSuccess);
}

TEST_F(TJobsTest, TheHardCeilingHoldsWhenEveryWorkerWaits)
{
  JobManager()->ThreadPool().SetMaxWorkers(1);
  const int ceiling = JobManager()->ThreadPool().HardCeiling();
  TJobContext* context = NewContext();
  std::vector<TTestJob*> chain;
  // One job more than the ceiling: all but the last wait for their successor, and the last finds
  // no worker.
  for (int i = 0; i <= ceiling; ++i) chain.push_back(context->MakeJob<TTestJob>());
  for (int i = 0; i < ceiling; ++i) {
    TTestJob* next = chain[static_cast<std::size_t>(i + 1)];
    chain[static_cast<std::size_t>(i)]->Work = [next](TTestJob&) { next->WaitFor(); };
  }
  context->Run();
  TJobThreadPool& pool = JobManager()->ThreadPool();
  // Both counts are needed to recognise the stuck state: every permitted worker is busy and
  // exactly one job is left in the queue.
  ASSERT_TRUE(RunUntil([&] { return pool.BusyCount() == ceiling && pool.WaitingCount() == 1; }));
  RunFor(50);
  EXPECT_EQ(pool.BusyCount(), ceiling);
  TTestJob* last = chain.back();
  EXPECT_EQ(last->Status(), jsPending);
  // The waiting job leaves the pool's queue when cancelled; the chain unwinds.
  last->Cancel();
  ASSERT_TRUE(context->WaitFor());
  EXPECT_EQ(last->Executed, 0);
  // Waiting for a job is not a dependency on it: the cancelled last job wakes its waiter, which
  // ends as success, and so on back to the first.
  for (int i = 0; i < ceiling; ++i) EXPECT_EQ(chain[static_cast<std::size_t>(i)]->Status(), jsSuccess);
}

TEST_F(TJobsTest, IdleWorkersEndAfterTheIdleTimeoutAndNewOnesServeLaterJobs)
{
  TJobThreadPool& pool = JobManager()->ThreadPool();
  pool.SetIdleTimeoutMs(20);
  TJobContext* context = NewContext();
  for (int i = 0; i < 8; ++i) context->MakeJob<TTestJob>();
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  // Both counts must reach zero, because the idle count is also zero while every worker is busy.
  ASSERT_TRUE(RunUntil([&] { return pool.IdleCount() == 0 && pool.BusyCount() == 0; }));

  TJobContext* later = NewContext();
  auto* job = later->MakeJob<TTestJob>();
  // The pool now has no workers, so this job succeeds only if a new one is started.
  later->Run();
  ASSERT_TRUE(later->WaitFor());
  EXPECT_EQ(job->Status(), jsSuccess);
}

// ---------------------------------------------------------------------------
// The hand-off to the main thread

TEST_F(TJobsTest, AnExceptionInASynchronizeProcedureReachesTheWorkerWithItsClass)
{
  TJobContext* context = NewContext();
  bool ranOnMain = false;
  auto* job = context->MakeJob<TTestJob>([&](TTestJob& J) {
    // The procedure throws on the main thread. The exception comes out of this call on the worker,
    // leaves the job's work uncaught and so ends the job as an error.
    J.Synchronize([&](TJob*) {
      ranOnMain = VtIsMainThread();
      throw ETestJobFailure("bad value");
    });
  });
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  EXPECT_TRUE(ranOnMain);
  EXPECT_EQ(job->Status(), jsError);
  // Raising the stored error gives back the original class and text, not a general job error.
  EXPECT_THAT([&] { job->RaiseException(); }, ThrowsMessage<ETestJobFailure>(testing::StrEq("bad value")));
}

TEST_F(TJobsTest, ACancelledJobGetsEJobCancelledFromSynchronize)
{
  TJobContext* context = NewContext();
  TTestGate started;
  std::atomic<bool> procRan{false};
  std::atomic<bool> raisedCancelled{false};
  auto* job = context->MakeJob<TTestJob>([&](TTestJob& J) {
    // The gate opens before the spin, so the test cancels a job that is running, not one still
    // pending.
    started.Open();
    while (!J.IsCancelled()) std::this_thread::yield();
    try {
      J.Synchronize([&](TJob*) { procRan = true; });
    } catch (const EJobCancelled&) {
      raisedCancelled = true;
      // Rethrowing lets the job end as cancelled; swallowing the exception would make the work
      // look as if it had returned normally.
      throw;
    }
  });
  context->Run();
  ASSERT_TRUE(RunUntil([&] { return started.IsOpen(); }));
  job->Cancel();
  ASSERT_TRUE(context->WaitFor());
  EXPECT_TRUE(raisedCancelled);
  EXPECT_FALSE(procRan);
  EXPECT_EQ(job->Status(), jsCancelled);
}

TEST_F(TJobsTest, SynchronizedAsyncBlocksTheJobUntilTheBusyFlagIsClearedLater)
{
  TJobContext* context = NewContext();
  TJobBusyFlag busy;
  auto* job = context->MakeJob<TTestJob>([&](TTestJob& J) {
    // The flag handle is copied out so that the test can clear it long after this procedure has
    // returned.
    J.SynchronizedAsync([&](const TJobBusyFlag& Flag) { busy = Flag; });
  });
  context->Run();
  ASSERT_TRUE(RunUntil([&] { return busy != nullptr; }));
  EXPECT_TRUE(busy->load());
  RunFor(50);
  // The procedure has returned on the main thread, yet the job is still held by the set flag.
  EXPECT_EQ(job->Status(), jsRunning);
  *busy = false;
  ASSERT_TRUE(context->WaitFor());
  EXPECT_EQ(job->Status(), jsSuccess);
}

TEST_F(TJobsTest, ASynchronizedJobRunsOnTheMainThread)
{
  TJobContext* context = NewContext();
  bool onMain = false;
  auto* job = context->MakeJob<TTestJob>([&](TTestJob&) { onMain = VtIsMainThread(); });
  job->SetSynchronized(true);
  context->Run();
  // The test itself occupies the main thread, so this wait has to run the job; a wait that merely
  // blocked would never end.
  ASSERT_TRUE(context->WaitFor());
  EXPECT_TRUE(onMain);
}

// ---------------------------------------------------------------------------
// Lock order

TEST(DvJobLockOrder, ListLocksInOrderAndTheDependencyLockAlone)
{
  using L = TJobLock;
  // Held lists the locks a thread already has, Taking the one it asks for next.
  struct TCase {
    std::vector<std::uint8_t> Held;
    std::uint8_t Taking;
    bool Allowed;
  };
  // The list locks go in the order new jobs, pending, thread pool, resource pool, and going back
  // is refused. Holding pending and thread pool still allows pending again, while holding the
  // thread pool alone does not. The dependency lock mixes with no list lock in either direction,
  // and the priority lock comes after the thread pool's.
  const TCase cases[] = {
      {{}, L::jlNewJobs, true},
      {{L::jlNewJobs}, L::jlPending, true},
      {{L::jlNewJobs, L::jlPending}, L::jlThreadPool, true},
      {{L::jlNewJobs, L::jlPending, L::jlThreadPool}, L::jlResourcePool, true},
      {{L::jlPending}, L::jlNewJobs, false},
      {{L::jlThreadPool}, L::jlPending, false},
      {{L::jlPending, L::jlThreadPool}, L::jlPending, true},  // re-entry
      {{}, L::jlDependency, true},
      {{L::jlThreadPool}, L::jlDependency, false},
      {{L::jlNewJobs}, L::jlDependency, false},
      {{L::jlDependency}, L::jlNewJobs, false},
      {{L::jlThreadPool}, L::jlPriority, true},
      {{L::jlPriority}, L::jlThreadPool, false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TJobLock::MayAcquire(c.Held, c.Taking), c.Allowed)
        << "holding " << testing::PrintToString(c.Held) << ", taking " << int{c.Taking};
}

TEST_F(TJobsTest, AnInfiniteJobRunsUntilCancelledAndEndsCancelled)
{
  TJobContext* context = NewContext();
  auto* job = context->MakeJob<TInfiniteJob>();
  context->Run();
  // Cancelling before the job runs would test the pending case instead.
  ASSERT_TRUE(RunUntil([&] { return job->Status() == jsRunning; }));
  job->Cancel();
  ASSERT_TRUE(context->WaitFor());
  EXPECT_EQ(job->Status(), jsCancelled);
}

TEST_F(TJobsTest, ShuttingTheManagerDownEndsItsIdleWorkersAndANewOneServesLaterJobs)
{
  TJobContext* context = NewContext();
  context->MakeJob<TTestJob>();
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  // An idle worker must exist before the shutdown. The default idle timeout of 5 s makes it
  // unlikely to leave by itself first.
  ASSERT_TRUE(RunUntil([] { return JobManager()->ThreadPool().IdleCount() > 0; }));
  ShutdownJobManager();

  // Nothing restarts the manager explicitly; running a new context is enough.
  TJobContext* later = NewContext();
  auto* job = later->MakeJob<TTestJob>();
  later->Run();
  ASSERT_TRUE(later->WaitFor());
  EXPECT_EQ(job->Status(), jsSuccess);
}
