// Job contexts: running, reuse, errors, cancellation, progress and groups.
#include "DvJobsTestSupport.h"

#include "VtStrProcsConvert.h"

#include <gmock/gmock.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// Holds the arguments of one progress event, so that a test can look at them after the event has
// passed.
struct TProgressReport {
  std::int64_t Completed = 0, Total = 0;
  std::int32_t CompletedJobs = 0, TotalJobs = 0;
  bool HasRunning = false;
  std::string Description;
};

// Records the progress events of a context.
struct TProgressRecorder {
  std::vector<TProgressReport> Reports;
  int Starts = 0;
  int Ends = 0;

  void Update(void*, std::int64_t Completed, std::int64_t Total, std::int32_t CompletedJobs, std::int32_t TotalJobs,
              bool HasRunning, const std::string& Description)
  {
    Reports.push_back({Completed, Total, CompletedJobs, TotalJobs, HasRunning, Description});
  }
  void Start(void*) { ++Starts; }
  void End(void*) { ++Ends; }

  // The handlers are bound to this recorder, so it must live until the context has sent its last
  // event. The tests here wait for the context to complete before the recorder goes out of scope.
  void Attach(TJobContext* AContext)
  {
    AContext->OnProgressUpdate = VtMethod<&TProgressRecorder::Update>(this);
    AContext->OnProgressStart = VtMethod<&TProgressRecorder::Start>(this);
    AContext->OnProgressEnd = VtMethod<&TProgressRecorder::End>(this);
  }
};

}  // namespace

TEST_F(TJobsTest, RunningAnEmptyContextCompletesItAtOnce)
{
  TJobContext* context = NewContext();
  TTestProbe completed;
  TProgressRecorder progress;
  progress.Attach(context);
  context->OnCompleted = VtMethod<&TTestProbe::Notify>(&completed);
  // With no job to wait for, the context completes inside Run: the checks follow without any event
  // processing, and both the completion and the progress end have been reported by then.
  context->Run();
  EXPECT_EQ(context->Status(), jcsSuccess);
  EXPECT_EQ(completed.Count, 1);
  EXPECT_EQ(progress.Ends, 1);
  EXPECT_TRUE(context->WaitFor());
}

TEST_F(TJobsTest, AReusedContextStartsOnlyItsNewJobs)
{
  TJobContext* context = NewContext();
  auto* first = context->MakeJob<TTestJob>();
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  ASSERT_EQ(context->Status(), jcsSuccess);
  const double elapsed = context->ElapsedTime();
  // Time passes after completion, yet the elapsed time must stand still, as it measures the run
  // and not the age of the context.
  RunFor(20);
  EXPECT_EQ(context->ElapsedTime(), elapsed);

  context->Run();  // completed: nothing happens
  EXPECT_EQ(context->Status(), jcsSuccess);

  // A new job reopens the completed context: it is new again and counts a second pass. The first
  // job stays in the context but must not run twice, hence the count of 1 for each at the end.
  auto* second = context->MakeJob<TTestJob>();
  EXPECT_EQ(context->Status(), jcsNew);
  EXPECT_EQ(context->PassNumber(), 2);
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  EXPECT_EQ(first->Executed, 1);
  EXPECT_EQ(second->Executed, 1);
  EXPECT_EQ(context->Status(), jcsSuccess);
}

TEST_F(TJobsTest, AJobMadeOnAnotherThreadIsNotStartedByTheContext)
{
  TJobContext* context = NewContext();
  TTestJob* made = nullptr;
  // The inner job is made on a worker thread while the context is already running. It is written
  // to a variable of the test, which is read after the maker has finalized.
  auto* maker = context->MakeJob<TTestJob>([&](TTestJob&) { made = context->MakeJob<TTestJob>(); });
  context->Run();
  ASSERT_TRUE(RunUntil([&] { return maker->Finalized(); }));
  ASSERT_NE(made, nullptr);
  // This leaves time for a wrong start to show itself; without it the check for jsNew could pass
  // too early.
  RunFor(30);
  EXPECT_EQ(made->Status(), jsNew);
  made->Run();  // its maker starts it
  ASSERT_TRUE(context->WaitFor());
  EXPECT_EQ(made->Executed, 1);
}

TEST_F(TJobsTest, CancelOnErrorCancelsTheSiblingsAndEndsInError)
{
  TJobContext* context = NewContext();
  context->CancelOnError = true;
  TTestProbe errors;
  context->OnJobError = VtMethod<&TTestProbe::JobEvent>(&errors);
  TTestGate siblingStarted;
  // The loop has no exit of its own: the job ends when CheckForCancel throws, so it would hang if
  // the error did not reach it.
  auto* sibling = context->MakeJob<TTestJob>([&](TTestJob& J) {
    siblingStarted.Open();
    for (;;) {
      CheckForCancel(&J);
      std::this_thread::yield();
    }
  });
  auto* failing = context->MakeJob<TTestJob>([&](TTestJob&) {
    // Failing before the sibling runs would test the cancelling of a job that has not started; the
    // gate makes sure that it is in its loop.
    siblingStarted.Wait();
    throw ETestJobFailure("broken input");
  });
  auto* later = context->MakeJob<TTestJob>();
  // The dependency keeps this job from starting before the failure, so that Executed can be
  // checked to be 0.
  later->AddDependency(failing, jdtWeak);
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  // The error outweighs the cancellations it caused: the context ends as jcsError with the message
  // of the exception, and the error event comes for the failing job alone, not for the cancelled
  // ones.
  EXPECT_EQ(context->Status(), jcsError);
  EXPECT_EQ(context->ErrorMessage(), "broken input");
  EXPECT_THAT(errors.Jobs, testing::ElementsAre(failing));
  EXPECT_EQ(sibling->Status(), jsCancelled);
  EXPECT_EQ(later->Status(), jsCancelled);
  EXPECT_EQ(later->Executed, 0);
}

TEST_F(TJobsTest, CancellingARunningContextCancelsItsJobs)
{
  TJobContext* context = NewContext();
  TTestGate started;
  auto* running = context->MakeJob<TTestJob>([&](TTestJob& J) {
    started.Open();
    for (;;) {
      // Here the context is asked and not the job, so the loop ends when the cancellation shows on
      // the context.
      CheckForCancel(J.Context());
      std::this_thread::yield();
    }
  });
  TJobContext* blockers = NewContext();
  auto* waiting = context->MakeJob<TTestJob>();
  // The job it depends on belongs to a context that is never run, so this one is still waiting
  // when the cancel comes. A running and a waiting job are thus covered together.
  waiting->AddDependency(blockers->MakeJob<TJob>(), jdtWeak);
  context->Run();
  ASSERT_TRUE(RunUntil([&] { return started.IsOpen(); }));
  context->Cancel();
  // Cancel asks the jobs to stop and does not wait for them; WaitFor sees the context through to
  // its end.
  EXPECT_TRUE(context->IsCancelling());
  ASSERT_TRUE(context->WaitFor());
  EXPECT_EQ(context->Status(), jcsCancelled);
  EXPECT_EQ(running->Status(), jsCancelled);
  EXPECT_EQ(waiting->Status(), jsCancelled);
}

namespace {

// A job whose constructor runs During before it ends; notes a Cancel that
// reached it unfinished.
class TMidConstructionJob : public TJob {
public:
  // During runs in the constructor body, when the base part is complete and both flags are already
  // false. A virtual call from another thread then reaches the Cancel below, which can tell by
  // Constructed that the job is unfinished. The flags are atomic because that thread reads or
  // writes them meanwhile.
  TMidConstructionJob(TJobContext* AContext, const std::function<void()>& During) : TJob(AContext)
  {
    During();
    Constructed = true;
  }
  void Cancel() override
  {
    if (!Constructed) CancelledUnfinished = true;
    TJob::Cancel();
  }
  std::atomic<bool> Constructed{false};
  std::atomic<bool> CancelledUnfinished{false};
};

// Makes the job on the calling (owner) thread or on a thread of its own.
TMidConstructionJob* MakeMidConstructionJob(TJobContext* AContext, bool OnOwnerThread,
                                            const std::function<void()>& During)
{
  if (OnOwnerThread) return AContext->MakeJob<TMidConstructionJob>(During);
  TMidConstructionJob* job = nullptr;
  std::thread maker([&] { job = AContext->MakeJob<TMidConstructionJob>(During); });
  // Joining before the return makes the pointer written by the thread visible here, and lets no
  // thread outlive the local variables it refers to.
  maker.join();
  return job;
}

}  // namespace

// A constructor may take a lock that another thread holds while it makes a
// job of the same context (entries are read, and listed, under the entry
// lock): that MakeJob must not wait for the construction.
TEST_F(TJobsTest, MakingAJobDoesNotWaitForAnotherBeingMade)
{
  for (const bool onOwnerThread : {true, false}) {
    SCOPED_TRACE(onOwnerThread ? "made on the owner thread" : "made on another thread");
    TJobContext* context = NewContext();
    TTestGate inConstructor, otherMade;
    // The two threads hand over through the gates: the constructor opens the first and waits at
    // the second, which opens after the other MakeJob has returned. If MakeJob waited for the
    // construction, the second gate would stay shut and the wait inside the constructor could not
    // succeed.
    std::thread other([&] {
      ASSERT_TRUE(inConstructor.Wait());
      context->MakeJob<TJob>();
      otherMade.Open();
    });
    bool otherMadeMeanwhile = false;
    MakeMidConstructionJob(context, onOwnerThread, [&] {
      inConstructor.Open();
      otherMadeMeanwhile = otherMade.Wait();
    });
    other.join();
    EXPECT_TRUE(otherMadeMeanwhile);
    EXPECT_EQ(context->JobCount(), 2);
  }
}

// Cancelling does not wait for a job being made either, and never calls
// into it unfinished: the job is cancelled as soon as it is made.
TEST_F(TJobsTest, ACancelDuringAJobsConstructionCancelsItOnceMade)
{
  for (const bool onOwnerThread : {true, false}) {
    SCOPED_TRACE(onOwnerThread ? "made on the owner thread" : "made on another thread");
    TJobContext* context = NewContext();
    TTestGate inConstructor, cancelled;
    std::thread canceller([&] {
      ASSERT_TRUE(inConstructor.Wait());
      // The cancel comes while the constructor is held at the second gate, so it has to return
      // with the job still unfinished.
      context->Cancel();
      cancelled.Open();
    });
    bool cancelReturnedMeanwhile = false;
    TMidConstructionJob* job = MakeMidConstructionJob(context, onOwnerThread, [&] {
      inConstructor.Open();
      cancelReturnedMeanwhile = cancelled.Wait();
    });
    canceller.join();
    EXPECT_TRUE(cancelReturnedMeanwhile);
    EXPECT_FALSE(job->CancelledUnfinished);
    // The context was never run. The cancel noted during construction is applied by the time
    // MakeJob returns, and the context can complete as cancelled from there.
    EXPECT_EQ(job->Status(), jsCancelled);
    ASSERT_TRUE(context->WaitFor());
    EXPECT_EQ(context->Status(), jcsCancelled);
  }
}

TEST_F(TJobsTest, ProgressReportsRunningJobsWithSizesElseWaiting)
{
  TJobContext* context = NewContext();
  context->ShowProgressImmediately = true;
  TProgressRecorder progress;
  progress.Attach(context);
  TTestGate started, release;
  auto* copy = context->MakeJob<TTestJob>([&](TTestJob& J) {
    J.SetProgressMax(2048);
    J.SetProgressPosition(1024);
    started.Open();
    release.Wait();
  });
  copy->SetInfoString("Copy");
  // Just this job is counted, so TotalJobs is 1 although the context has two. The other one still
  // adds to the work total.
  copy->SetCounted(true);
  TJobContext* blockers = NewContext();
  auto* blocked = context->MakeJob<TTestJob>();
  blocked->AddDependency(blockers->MakeJob<TJob>(), jdtWeak);

  context->Run();
  ASSERT_TRUE(RunUntil([&] { return started.IsOpen(); }));
  // The timer's first tick comes after 1 ms; it may have come before the job
  // set its sizes, so the report is asked for again.
  ASSERT_TRUE(RunUntil([&] { return progress.Starts == 1 && !progress.Reports.empty(); }));
  // The copy job is parked at the release gate, so its sizes stay as they are while the report is
  // made and checked.
  context->ProgressChanged();
  const TProgressReport running = progress.Reports.back();
  EXPECT_EQ(running.Description,
            "Copy   " + VtByteCountToStr(1024, false) + "/" + VtByteCountToStr(2048, false));
  EXPECT_TRUE(running.HasRunning);
  EXPECT_EQ(running.TotalJobs, 1);
  EXPECT_EQ(running.CompletedJobs, 0);
  // The total is 2048 + 1 for the copy and 1 for the blocked job, 2050 in all. Completed is 1024 +
  // 1 = 1025.
  EXPECT_EQ(running.Total, 2048 + 1 + 1);  // each job's work plus its overhead
  EXPECT_EQ(running.Completed, 1024 + 1);

  // Without a maximum there are no sizes to show, so the description shrinks to the job's text.
  copy->SetProgressMax(0);
  context->ProgressChanged();
  EXPECT_EQ(progress.Reports.back().Description, "Copy");

  release.Open();
  ASSERT_TRUE(RunUntil([&] { return copy->Finalized(); }));
  context->ProgressChanged();
  EXPECT_EQ(progress.Reports.back().Description, "Waiting");
  EXPECT_EQ(progress.Reports.back().CompletedJobs, 1);
  EXPECT_FALSE(progress.Reports.back().HasRunning);

  // The blocking job never runs; cancelling its context releases the job that weakly depends on
  // it, and the waiting context can end.
  blockers->Cancel();
  ASSERT_TRUE(context->WaitFor());
  EXPECT_EQ(progress.Ends, 1);
}

TEST_F(TJobsTest, ThreadGroupsAreNumberedByNamePerContext)
{
  TJobContext* context = NewContext();
  // Numbers start at 1 and a known name gets its number back. The second context starts afresh, so
  // "Write" is 2 in one and 1 in the other.
  EXPECT_EQ(context->GetThreadGroup("Read"), 1);
  EXPECT_EQ(context->GetThreadGroup("Write"), 2);
  EXPECT_EQ(context->GetThreadGroup("Read"), 1);
  TJobContext* other = NewContext();
  EXPECT_EQ(other->GetThreadGroup("Write"), 1);
}

TEST_F(TJobsTest, SharedDataIsKeptByName)
{
  TJobContext* context = NewContext();
  EXPECT_EQ(context->SharedData("TVfsJob.NeedsUpload"), nullptr);
  auto flag = std::make_shared<int>(7);
  context->SetSharedData("TVfsJob.NeedsUpload", flag);
  EXPECT_EQ(context->SharedData("TVfsJob.NeedsUpload"), flag);
  // Storing null removes the entry: the name then reads the same as one that was never set.
  context->SetSharedData("TVfsJob.NeedsUpload", nullptr);
  EXPECT_EQ(context->SharedData("TVfsJob.NeedsUpload"), nullptr);
}

TEST_F(TJobsTest, WaitForWithAProcedureOnTheMainThreadReturnsAtOnce)
{
  TJobContext* context = NewContext();
  TTestGate release;
  context->MakeJob<TTestJob>([&](TTestJob&) { release.Wait(); });
  context->Run();
  bool done = false;
  // The job is held at the gate, so the procedure cannot have been called when the check follows.
  // It is called later, while RunUntil keeps the main thread going.
  context->WaitFor([&] { done = true; });
  EXPECT_FALSE(done);
  release.Open();
  ASSERT_TRUE(RunUntil([&] { return done; }));
  EXPECT_TRUE(context->IsCompleted());
}

TEST_F(TJobsTest, AContextLogsToItsOwnersLogTaggedWithItself)
{
  TJobContext* logged = NewContext(true);
  ASSERT_EQ(logged->LogTarget(), Log);
  logged->Log("disk full", lmtWarning);
  ASSERT_EQ(Log->Count(), 1);
  EXPECT_EQ(Log->Items(0).Text, "disk full");
  EXPECT_EQ(Log->Items(0).Context, logged);

  // Without a log target the message is dropped quietly, and the count stays at the one entry of
  // the other context.
  TJobContext* silent = NewContext();
  EXPECT_EQ(silent->LogTarget(), nullptr);
  silent->Log("nowhere", lmtWarning);
  EXPECT_EQ(Log->Count(), 1);
}
