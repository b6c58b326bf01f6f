// Job rules: priorities, results, cancellation, errors and what a
// dependency's outcome does to its dependent.
#include "DvJobsTestSupport.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <cstring>

using testing::ElementsAre;
using testing::Throws;
using testing::ThrowsMessage;

// ---------------------------------------------------------------------------
// Priorities

TEST(DvJobPriority, ComparesLevelByLevelWithAPrefixFirst)
{
  // Expected is 1 when A runs before B, -1 when B runs first and 0 when they are equal.
  struct TCase {
    TJobPriority A, B;
    std::int32_t Expected;
  };
  // Lower numbers run first. The empty priority is a prefix of {0} and so precedes it, and {0,
  // 65535} precedes {1} because the first level decides before the second is looked at.
  const TCase cases[] = {
      {{1}, {1, 0}, 1},   // a prefix runs before its extensions
      {{2}, {1, 5}, -1},  // the first differing level decides
      {{1, 5}, {2}, 1},
      {{3, 4}, {3, 4}, 0},
      {{}, {0}, 1},
      {{0, 65535}, {1}, 1},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(JobPriorityCompare(c.A, c.B), c.Expected) << testing::PrintToString(c.A) << " vs "
                                                         << testing::PrintToString(c.B);
    // Swapping the operands must flip the sign; a sort that relies on the comparison needs this
    // symmetry.
    EXPECT_EQ(JobPriorityCompare(c.B, c.A), -c.Expected);
  }
}

TEST(DvJobPriority, DownLevelAndIncGiveChildrenAfterTheirParent)
{
  // Going down a level appends a 0, and incrementing raises the last level: {3} becomes {3, 0},
  // then {3, 1}.
  TJobPriority child = JobPriorityDownLevel({3});
  EXPECT_THAT(child, ElementsAre(3, 0));
  JobPriorityInc(child);
  EXPECT_THAT(child, ElementsAre(3, 1));
  EXPECT_EQ(JobPriorityCompare({3}, child), 1);
  // However far the last level is raised, the child stays between its parent {3} and the parent's
  // next sibling {4}.
  EXPECT_EQ(JobPriorityCompare(child, {4}), 1);

  // The last level stops at 65535. Wrapping round to 0 would move the job ahead of its siblings.
  TJobPriority full{3, 65535};
  JobPriorityInc(full);
  EXPECT_THAT(full, ElementsAre(3, 65535));
}

TEST_F(TJobsTest, NewJobsArePrioritisedInCreationOrderUpTo65535)
{
  TJobContext* context = NewContext();
  // Indexes run from 0 to 65536, one beyond the highest level value, so the last two jobs share
  // 65535. None of them is run; the fixture's destructor cancels them.
  for (int i = 0; i < 65537; ++i) context->MakeJob<TJob>();
  EXPECT_THAT(context->Jobs(0)->Priority(), ElementsAre(0));
  EXPECT_THAT(context->Jobs(65534)->Priority(), ElementsAre(65534));
  EXPECT_THAT(context->Jobs(65535)->Priority(), ElementsAre(65535));  // the 65,536th job
  EXPECT_THAT(context->Jobs(65536)->Priority(), ElementsAre(65535));
}

// ---------------------------------------------------------------------------
// Results and states

TEST_F(TJobsTest, SetResultOnANewJobCompletesIt)
{
  TJobContext* context = NewContext();
  auto* job = context->MakeJob<TJob>();
  TTestProbe probe;
  job->OnCompleted = VtMethod<&TTestProbe::JobEvent>(&probe);
  // The context is never run: storing the result is what completes a job that has not started.
  job->SetResult("done");
  EXPECT_EQ(job->Status(), jsSuccess);
  EXPECT_EQ(job->GetResult().String, "done");
  EXPECT_EQ(job->ResultType(), jrtString);
  // The status changes inside SetResult, but finalisation needs the main loop, so the completion
  // event is counted after this wait.
  ASSERT_TRUE(RunUntil([&] { return job->Finalized(); }));
  EXPECT_EQ(probe.Count, 1);
}

TEST_F(TJobsTest, SetResultOnARunningJobOnlyStoresIt)
{
  TJobContext* context = NewContext();
  // Starts with a value the job cannot have while running, so a lambda that never ran would fail
  // the check.
  TJobStatus statusAfterSet = jsNew;
  auto* job = context->MakeJob<TTestJob>([&](TTestJob& J) {
    J.SetResult(std::int32_t{42});
    statusAfterSet = J.Status();
  });
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  EXPECT_EQ(statusAfterSet, jsRunning);
  // Success comes when the work returns, not when the result is stored.
  EXPECT_EQ(job->Status(), jsSuccess);
  EXPECT_EQ(job->GetResult().Integer, 42);
}

// A job its owner completes, cancelled with its context before the owner
// stores its result, still completes: the context ends instead of waiting
// for ever.
TEST_F(TJobsTest, AnOwnerCompletedJobCancelledBeforeItsResultStillEndsItsContext)
{
  TJobContext* context = NewContext();
  TTestGate release;
  // This job ignores the cancellation and watches the gate alone, which keeps the context
  // unfinished until the owner's job has been checked.
  context->MakeJob<TTestJob>([&](TTestJob&) {
    while (!release.IsOpen()) std::this_thread::yield();
  });
  context->Run();
  auto* simple = context->MakeJob<TSimpleJob>();
  context->Cancel();
  // The job has no work that could notice the cancellation, so it stays in this state until its
  // owner stores a result.
  EXPECT_EQ(simple->Status(), jsCancelling);
  release.Open();
  simple->SetResultInterface(std::make_shared<int>(1));
  // A result that arrives after the cancellation ends the job as cancelled, not as success.
  EXPECT_EQ(simple->Status(), jsCancelled);
  EXPECT_TRUE(RunUntil([&] { return context->IsCompleted(); }));
  EXPECT_EQ(context->Status(), jcsCancelled);
}

TEST_F(TJobsTest, GetResultOfAFailedJobRaisesItsErrorByClass)
{
  TJobContext* context = NewContext();
  auto* job = context->MakeJob<TTestJob>([](TTestJob&) { throw ETestJobFailure("not a number"); });
  context->Run();
  // There is no wait before this call: GetResult itself waits for the job to end and then raises
  // its error.
  EXPECT_THAT([&] { job->GetResult(); }, ThrowsMessage<ETestJobFailure>(testing::StrEq("not a number")));
  EXPECT_EQ(job->Status(), jsError);
}

TEST_F(TJobsTest, CancelEndsAPendingJobAtOnceARunningOneWhenItsWorkNoticesAndLeavesACompletedOne)
{
  TJobContext* context = NewContext();
  // Pending: blocked by a dependency that never runs.
  TJobContext* other = NewContext();
  // Its context is not run, so this job neither starts nor ends until the test cancels it.
  auto* never = other->MakeJob<TJob>();
  auto* pending = context->MakeJob<TTestJob>();
  pending->AddDependency(never, jdtWeak);
  // Running: waits for its cancellation.
  TTestGate started;
  auto* running = context->MakeJob<TTestJob>([&](TTestJob& J) {
    started.Open();
    while (!J.IsCancelled()) std::this_thread::yield();
    // Raises the cancellation, which ends the work and marks the job as cancelled; a plain return
    // would not show that the work had noticed it.
    CheckForCancel(&J);
  });
  auto* done = context->MakeJob<TTestJob>();
  context->Run();
  ASSERT_TRUE(RunUntil([&] { return started.IsOpen(); }));
  // All three jobs must have reached their intended states before the first cancel, otherwise the
  // cases would blur into one another.
  ASSERT_TRUE(RunUntil([&] { return done->Finalized() && pending->Status() == jsPending; }));

  pending->Cancel();
  EXPECT_EQ(pending->Status(), jsCancelled);
  EXPECT_EQ(pending->Executed, 0);

  done->Cancel();
  EXPECT_EQ(done->Status(), jsSuccess);

  running->Cancel();
  // The status is read once into a local. The worker may end the job at any moment, so two
  // separate reads could miss both values.
  const TJobStatus afterCancel = running->Status();
  EXPECT_TRUE(afterCancel == jsCancelling || afterCancel == jsCancelled);
  ASSERT_TRUE(context->WaitFor());
  EXPECT_EQ(running->Status(), jsCancelled);
  EXPECT_EQ(running->GetErrorString(), "Operation cancelled");
  EXPECT_EQ(context->Status(), jcsSuccess);  // cancelled jobs do not fail their context
  other->Cancel();
}

TEST_F(TJobsTest, AnErrorCapturedAfterSuccessTurnsTheJobIntoAnError)
{
  TJobContext* context = NewContext();
  auto* job = context->MakeJob<TTestJob>();
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  ASSERT_EQ(job->Status(), jsSuccess);
  // Success is not final: an error captured later replaces it.
  job->CaptureError("late failure");
  EXPECT_EQ(job->Status(), jsError);
  EXPECT_EQ(job->GetErrorString(), "late failure");
  job->CaptureError("second failure");  // the first error counts
  EXPECT_EQ(job->ErrorMessage(), "late failure");
}

TEST_F(TJobsTest, ErrorStringsNameTheCauseAfterThePrefix)
{
  TJobContext* context = NewContext();
  auto* os = context->MakeJob<TJob>();
  os->SetErrorStringPrefix("/tmp/x:");
  os->CaptureOSError(ENOENT);
  // The error string is the prefix, a space and the bare system text. The stored message below
  // adds the error number and leaves out the prefix.
  EXPECT_EQ(os->GetErrorString(), std::string("/tmp/x: ") + std::strerror(ENOENT));
  EXPECT_EQ(os->ErrorMessage(), "System Error (" + std::to_string(ENOENT) + "): " + std::strerror(ENOENT));
  EXPECT_THAT([&] { os->RaiseException(); }, Throws<EOSError>());
  os->Completed();  // never started: its owner ends it
  EXPECT_EQ(os->Status(), jsError);

  auto* cancelled = context->MakeJob<TJob>();
  cancelled->SetErrorStringPrefix("Copy");
  cancelled->Cancel();
  EXPECT_EQ(cancelled->GetErrorString(), "Copy Operation cancelled");
  // The prefix belongs to the error string; the exception carries the plain text.
  EXPECT_THAT([&] { cancelled->RaiseException(); }, ThrowsMessage<EJobCancelled>(testing::StrEq("Operation cancelled")));

  auto* plain = context->MakeJob<TJob>();
  // No error was captured and the job was not cancelled, so a general job error is raised instead.
  EXPECT_THAT([&] { plain->RaiseException(); }, ThrowsMessage<EJobError>(testing::StrEq("Unknown error")));
  plain->Cancel();
}

TEST_F(TJobsTest, AnImmediateThreadJobRunsInlineAndRaisesItsErrorToTheCaller)
{
  TJobContext* context = NewContext();
  auto* ok = context->MakeJob<TTestJob>([](TTestJob& J) { J.SetResult(true); }, TJobOptions{joImmediateMode});
  // The job is run directly, without the context or the main loop, so its final state can be
  // checked on the next line.
  ok->Run();
  EXPECT_EQ(ok->Status(), jsSuccess);
  EXPECT_EQ(ok->Executed, 1);

  auto* failing =
      context->MakeJob<TTestJob>([](TTestJob&) { throw ETestJobFailure("bad index"); }, TJobOptions{joImmediateMode});
  // The error goes both ways: it is thrown to the caller and kept in the job's status.
  EXPECT_THAT([&] { failing->Run(); }, ThrowsMessage<ETestJobFailure>(testing::StrEq("bad index")));
  EXPECT_EQ(failing->Status(), jsError);
  // The jobs have already ended, but the context completes only once the main loop has run.
  ASSERT_TRUE(RunUntil([&] { return context->IsCompleted(); }));
}

// ---------------------------------------------------------------------------
// Dependencies

enum TDependencyOutcome { doSuccess, doPendingCommit, doError, doCancelled };

// One combination of dependency type and outcome, with the state and error text expected of the
// dependent.
struct TDependencyCase {
  TJobDependencyType Type;
  TDependencyOutcome Outcome;
  TJobStatus DependentStatus;
  const char* DependentError;
  bool ReleasedAtCommit;  // the dependent ran while its dependency waited for its commit
};

namespace {

// A job that ends as the case says; for a pending commit it reaches
// jsSuccessPendingCommit and, where the dependent may start then, waits for
// it before its commit ends as success.
class TOutcomeJob : public TThreadJob {
public:
  TOutcomeJob(TJobContext* AContext, TDependencyOutcome AOutcome) : TThreadJob(AContext), Outcome(AOutcome) {}
  TDependencyOutcome Outcome;
  // Null when the dependent must not start before the commit. Waiting in that case would block
  // until the gate times out, because each job would be waiting for the other.
  TTestGate* DependentStarted = nullptr;

protected:
  void Execute() override
  {
    switch (Outcome) {
    case doSuccess:
      break;
    case doPendingCommit:
      SetStatus(jsRunning, jsSuccessPendingCommit);
      // The status is moved first, so the dependents woken here find the pending commit and not a
      // running job.
      NotifyDependents();
      if (DependentStarted) DependentStarted->Wait();
      break;
    case doError:
      throw ETestJobFailure("dependency failed");
    case doCancelled:
      throw EJobCancelled();
    }
  }
};

}  // namespace

class DvJobDependencyTest : public TJobsTest, public testing::WithParamInterface<TDependencyCase> {};

TEST_P(DvJobDependencyTest, TheDependencysOutcomeDecidesTheDependents)
{
  const TDependencyCase& c = GetParam();
  // A context with the fixture's log, since the test also counts what is logged.
  TJobContext* context = NewContext(true);
  TTestProbe errors;
  context->OnJobError = VtMethod<&TTestProbe::JobEvent>(&errors);
  auto* dependency = context->MakeJob<TOutcomeJob>(c.Outcome);
  TTestGate dependentStarted;
  if (c.ReleasedAtCommit) dependency->DependentStarted = &dependentStarted;
  std::atomic<bool> ranBeforeCommit{false};
  auto* dependent = context->MakeJob<TTestJob>([&](TTestJob&) {
    // Read before the gate opens: until then the dependency is held at its pending commit, whereas
    // afterwards it may already have become a success.
    ranBeforeCommit = dependency->Status() == jsSuccessPendingCommit;
    dependentStarted.Open();
  });
  dependent->AddDependency(dependency, c.Type);
  context->Run();
  ASSERT_TRUE(context->WaitFor());

  EXPECT_EQ(dependent->Status(), c.DependentStatus);
  EXPECT_EQ(dependent->GetErrorString(), c.DependentError);
  EXPECT_EQ(ranBeforeCommit.load(), c.ReleasedAtCommit);
  // A dependent that takes over an error or a cancellation must end without its work having run.
  EXPECT_EQ(dependent->Executed, c.DependentStatus == jsSuccess ? 1 : 0);
  // A failure is reported once, by the job that failed first.
  if (c.Outcome == doError) {
    EXPECT_THAT(LogTexts(), ElementsAre("dependency failed"));
    EXPECT_EQ(Log->Items(0).Context, context);
    EXPECT_EQ(Log->Items(0).MessageType, lmtWarning);
    EXPECT_THAT(errors.Jobs, ElementsAre(dependency));
    EXPECT_EQ(context->ErrorMessage(), "dependency failed");
    // Tells an inherited error from one of the job's own; a weak dependent inherits none.
    EXPECT_EQ(dependent->DependencyError(), c.DependentStatus == jsError);
  } else {
    EXPECT_THAT(LogTexts(), testing::IsEmpty());
    EXPECT_EQ(errors.Count, 0);
  }
}

// Four types times four outcomes. Strong types pass on an error or a cancellation, while weak ones
// run after any end. The pending types differ from the others in one outcome: they start at the
// pending commit, where jdtWeak and jdtStrong wait for the final success.
INSTANTIATE_TEST_SUITE_P(
    TypesAndOutcomes, DvJobDependencyTest,
    testing::Values(
        TDependencyCase{jdtWeak, doSuccess, jsSuccess, "", false},
        TDependencyCase{jdtStrong, doSuccess, jsSuccess, "", false},
        TDependencyCase{jdtPendingWeak, doSuccess, jsSuccess, "", false},
        TDependencyCase{jdtPendingStrong, doSuccess, jsSuccess, "", false},
        TDependencyCase{jdtWeak, doPendingCommit, jsSuccess, "", false},
        TDependencyCase{jdtStrong, doPendingCommit, jsSuccess, "", false},
        TDependencyCase{jdtPendingWeak, doPendingCommit, jsSuccess, "", true},
        TDependencyCase{jdtPendingStrong, doPendingCommit, jsSuccess, "", true},
        TDependencyCase{jdtWeak, doError, jsSuccess, "", false},
        TDependencyCase{jdtStrong, doError, jsError, "dependency failed", false},
        TDependencyCase{jdtPendingWeak, doError, jsSuccess, "", false},
        TDependencyCase{jdtPendingStrong, doError, jsError, "dependency failed", false},
        TDependencyCase{jdtWeak, doCancelled, jsSuccess, "", false},
        TDependencyCase{jdtStrong, doCancelled, jsCancelled, "Operation cancelled", false},
        TDependencyCase{jdtPendingWeak, doCancelled, jsSuccess, "", false},
        TDependencyCase{jdtPendingStrong, doCancelled, jsCancelled, "Operation cancelled", false}));

TEST_F(TJobsTest, ADependencyOnACompletedJobStillReleasesTheDependent)
{
  TJobContext* context = NewContext();
  auto* first = context->MakeJob<TTestJob>();
  TTestProbe completions;
  first->OnCompleted = VtMethod<&TTestProbe::JobEvent>(&completions);
  context->Run();
  ASSERT_TRUE(context->WaitFor());

  // Added to a context that has already completed; running it again takes in the new job.
  auto* second = context->MakeJob<TTestJob>();
  // The first job will not end a second time, so the dependent has to be released from a state
  // reached before the link existed.
  second->AddDependency(first, jdtStrong);
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  EXPECT_EQ(second->Status(), jsSuccess);
  EXPECT_EQ(second->Executed, 1);
  EXPECT_EQ(completions.Count, 1);  // the second finalisation pass only notifies
}

TEST_F(TJobsTest, CancellingTheOnlyDependentStopsItsStrongDependency)
{
  TJobContext* context = NewContext();
  TJobContext* blockers = NewContext();
  // The blockers' context is not run, so this job holds the others until it is cancelled.
  auto* blocker = blockers->MakeJob<TJob>();
  auto* strong = context->MakeJob<TTestJob>();
  auto* weak = context->MakeJob<TTestJob>();
  strong->AddDependency(blocker, jdtWeak);  // keeps both pending
  weak->AddDependency(blocker, jdtWeak);
  auto* dependent = context->MakeJob<TTestJob>();
  dependent->AddDependency(strong, jdtStrong);
  dependent->AddDependency(weak, jdtWeak);
  context->Run();
  ASSERT_TRUE(RunUntil([&] { return strong->Status() == jsPending && weak->Status() == jsPending; }));

  // The strong dependency loses its only dependent and is cancelled within this call, since the
  // checks follow without running the main loop. The weak one stays pending.
  dependent->Cancel();
  EXPECT_EQ(dependent->Status(), jsCancelled);
  EXPECT_EQ(strong->Status(), jsCancelled);
  EXPECT_EQ(weak->Status(), jsPending);
  // The weak job depends weakly on the blocker, so even a cancelled blocker releases it and it
  // runs once.
  blocker->Cancel();
  ASSERT_TRUE(context->WaitFor());
  EXPECT_EQ(weak->Executed, 1);
}
