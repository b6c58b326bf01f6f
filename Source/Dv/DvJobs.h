// The job engine: every slow operation runs as a job (TJob) in a job context
// (TJobContext) that groups the jobs of one view or dialog for progress,
// pausing, cancelling and waiting. The process-wide job manager initialises
// started jobs on the main thread, holds them until their dependencies have
// ended, runs thread jobs on a bounded pool of worker threads and finalises
// every job on the main thread, where completion handlers run.
//
// Threads: jobs are made through TJobContext::MakeJob on any thread; they
// are started, finalised and their contexts driven on the main thread
// (contexts may also be run, paused, resumed and cancelled from other
// threads); Execute runs on a worker. The main thread is served by
// VtMainThread: without a GUI, a loop calling VtProcessMainThreadCalls.
//
// Workers: thread jobs run on at most MaxWorkers workers (four per hardware
// thread, at least 8); further runnable jobs wait by priority. A worker
// blocked in a WaitFor or in Synchronize gives its slot up while it waits, so
// a job never starves the job it waits for; four times the cap is a hard
// ceiling of threads. A thread group's next job runs on the worker its
// previous one ran on. Workers set their thread name only when it changes and
// stay awake 20 ms before clearing the keep-awake request, which is costly to
// renew after every small job.
//
// Lock order inside the engine: the manager's new-jobs lock, then its pending
// lock, then the worker pool's lock, then the resource pool's lock; the
// dependency lock is never held together with any of them, and a context's
// lock is taken last and alone. Debug builds check the order of the ranked
// locks (TJobLock) on every acquire.
#pragma once

#include "DvAsyncSync.h"
#include "DvLog.h"
#include "DvRuntimeVars.h"
#include "VtClasses.h"
#include "VtSysUtils.h"
#include "VtThreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <string>
#include <thread>
#include <vector>

class TComponent;
class TJob;
class TJobContext;
class TJobManager;
class TJobResource;
class TJobResourcePool;
class TJobResourceThread;
class TJobThreadPool;
class TJobWorkerThread;
class TThreadJob;
class TStringList;
class TVtMainThreadTimer;
class TVtStringList;
struct TVtPriorityQueueEntry;
class TVtPriorityQueue;

// ---------------------------------------------------------------------------
// Errors

VT_DECLARE_EXCEPTION(EJobError, EVtException)

// Raised by CheckForCancel; inside a job it cancels the job rather than
// failing it. Without a message it says "Operation cancelled".
class EJobCancelled : public EJobError {
public:
  explicit EJobCancelled(std::string Message = {}, int HelpContext = 0)
      : EJobError(Message.empty() ? std::string(DefaultMessage) : std::move(Message), HelpContext) {}
  static constexpr const char* DefaultMessage = "Operation cancelled";
  VT_EXCEPTION_BODY(EJobCancelled)
};

VT_DECLARE_EXCEPTION(EResourceError, EJobError)

// ---------------------------------------------------------------------------
// Shared types

// A job's state. The order matters: states are compared by value.
enum TJobStatus : std::int32_t {
  jsNew,                   // created, not yet handed to the job manager
  jsNeedsInit,             // waits for its initialisation on the main thread
  jsPending,               // initialised; waits for its dependencies, then a thread
  jsRunning,               // executing
  jsSuccessPendingCommit,  // a resource job's work is done, its commit is not
  jsSuccess,               // final
  jsCancelling,            // cancel requested, not yet completed
  jsCancelled,             // final
  jsErroring,              // an error was captured, not yet completed
  jsError,                 // final
};

// Strong: the dependent fails or is cancelled with its dependency. Weak: it
// only waits. The pending kinds release the dependent already when the
// dependency reaches jsSuccessPendingCommit (which the pending-strong kind
// counts as success).
enum TJobDependencyType : std::uint8_t { jdtPendingWeak, jdtWeak, jdtPendingStrong, jdtStrong };

enum TJobResultType : std::uint8_t {
  jrtUnassigned, jrtPointer, jrtInteger, jrtObject, jrtInterface, jrtString, jrtBoolean
};

// A job in immediate mode is not scheduled by its context: its owner runs and
// completes it, and cancelling it does not complete it.
enum TJobOption : std::uint8_t { joImmediateMode };
using TJobOptions = TVtSet<TJobOption>;

enum TJobContextStatus : std::int32_t {
  jcsNew, jcsRunning, jcsSuccess, jcsCancelling, jcsCancelled, jcsErroring, jcsError
};

// Hierarchical priority, compared level by level; the lexicographically
// smallest runs first and a prefix runs before its extensions.
using TJobPriority = std::vector<std::uint16_t>;

// 1 when A runs before B, -1 when B runs first, 0 for equal priorities.
std::int32_t JobPriorityCompare(const TJobPriority& A, const TJobPriority& B);
// P with one more level of 0: sorts right after P.
TJobPriority JobPriorityDownLevel(const TJobPriority& P);
// Adds 1 to the last level unless it is 65535 already.
void JobPriorityInc(TJobPriority& P);

// Events: Sender is the object that fires them (the job, or the context).
using TJobEvent = TVtMethodEvent<TJob*>;
// (completed, total, completed jobs, total jobs, has running jobs, description)
using TJobProgressUpdateEvent =
    TVtMethodEvent<std::int64_t, std::int64_t, std::int32_t, std::int32_t, bool, const std::string&>;

// A procedure run on the main thread on behalf of a job.
using TJobSynchronizeProc = std::function<void(TJob* AJob)>;
// Runs on the main thread with a busy flag that is true on entry; the job
// thread stays blocked until the procedure (or whatever it handed the flag
// to, such as an asynchronous dialog) sets it to false.
using TJobBusyFlag = std::shared_ptr<std::atomic<bool>>;
using TJobSynchronizedAsyncProc = std::function<void(const TJobBusyFlag& Busy)>;
// Run at the end of the next main-thread step of the job manager.
using TJobManagerIdleEvent = std::function<void()>;

// ---------------------------------------------------------------------------
// Waiting

// While the main thread waits for jobs it runs main-thread calls only. A
// window that must stay live meanwhile (the script window, whose script waits
// on the main thread) sets Serve, which handles the pending window events,
// for that time; empty restores. JobServeWhileWaiting runs it (nothing
// without); each main-thread wait calls it after every turn.
void JobSetServeWhileWaiting(std::function<void()> Serve);
void JobServeWhileWaiting();

// Blocked at creation; Unblock releases every waiter. Shared by the job (or
// context) and whoever waits on it.
class TJobWaitForBlocker {
public:
  void Reblock();
  void Unblock();
  bool Blocked() const { return FBlocked.load(); }
  // True at once when not blocked. On the main thread it runs main-thread
  // calls one at a time until unblocked; on a worker it gives up the worker's
  // slot in the pool while it waits.
  bool WaitFor();

private:
  std::atomic<bool> FBlocked{true};
  std::mutex FLock;
  std::condition_variable FEvent;
};
using IJobWaitForBlocker = std::shared_ptr<TJobWaitForBlocker>;

// A thread of one of the engine's pools: created suspended with a 4 MiB
// stack, frees itself when it ends, woken by its pool when it gets work or
// must stop.
class TJobPoolThread : public TVtThread {
public:
  TJobPoolThread();
  void Wake();
  void Stop()
  {
    Terminate();
    Wake();
  }

protected:
  // True when woken within the time (a negative time waits without limit);
  // resets the wake-up event.
  bool WaitEvent(std::int32_t ATimeoutMs);

private:
  std::mutex FEventLock;
  std::condition_variable FEvent;
  bool FSignalled = false;
};

// ---------------------------------------------------------------------------
// Jobs

// The result slot: one value of the kind ResultType names.
struct TJobResult {
  TJobResultType Type = jrtUnassigned;
  bool Boolean = false;
  std::int32_t Integer = 0;
  void* Pointer = nullptr;
  std::shared_ptr<void> Object;  // jrtObject and jrtInterface
  std::string String;
};

class TJob {
public:
  // Adds the job to AContext, which owns it from now on. Jobs are made
  // through TJobContext::MakeJob.
  explicit TJob(TJobContext* AContext, TJobOptions AOptions = {});
  virtual ~TJob();
  TJob(const TJob&) = delete;
  TJob& operator=(const TJob&) = delete;

  TJobContext* Context() const { return FContext; }
  TJobOptions Options() const { return FOptions; }
  bool ImmediateMode() const { return FOptions.Contains(joImmediateMode); }

  // The job counts as one item in its context's progress and counters.
  bool Counted() const { return FCounted.load(); }
  void SetCounted(bool Value) { FCounted = Value; }

  // Pending-kind dependency notices reach this job only on the main thread.
  bool NotifyInMainThread() const { return FNotifyInMainThread.load(); }
  void SetNotifyInMainThread(bool Value) { FNotifyInMainThread = Value; }

  std::int64_t Tag() const { return FTag.load(); }
  void SetTag(std::int64_t Value) { FTag = Value; }

  // Maintained by the job's work; read by its context's progress report.
  std::int64_t ProgressPosition() const { return FProgressPosition.load(); }
  std::int64_t ProgressMax() const { return FProgressMax.load(); }
  void SetProgressPosition(std::int64_t Value) { FProgressPosition = Value; }
  void SetProgressMax(std::int64_t Value) { FProgressMax = Value; }

  // The class name until set.
  std::string InfoString() const;
  void SetInfoString(const std::string& Value);
  // What the error string starts with; a job may override it to build the
  // text only when it is asked for.
  virtual std::string ErrorStringPrefix() const;
  void SetErrorStringPrefix(const std::string& Value);

  // Starting and stopping.
  virtual void Run();
  virtual void Cancel();

  // The receiver waits for AJob.
  virtual void AddDependency(TJob* AJob, TJobDependencyType AType);

  TJobPriority Priority() const;
  // Stores a copy when it differs and re-sorts the job where it waits.
  void SetPriority(const TJobPriority& APriority);

  // Results: SetResult on a job that is still jsNew completes it at once.
  void SetResult(bool Value);
  void SetResult(std::int32_t Value);
  void SetResult(const std::string& Value);
  void SetResult(const char* Value) { SetResult(std::string(Value)); }
  void SetResultPointer(void* Value);
  void SetResultObject(std::shared_ptr<void> Value);
  void SetResultInterface(std::shared_ptr<void> Value);
  // Waits for the job when no result is set yet; the result of a successful
  // job, else raises the job's error.
  virtual const TJobResult& GetResult();
  const TJobResult& ResultBad() { return GetResult(); }
  bool HasResult() const { return FResultType.load() != jrtUnassigned; }
  TJobResultType ResultType() const { return FResultType.load(); }
  // Releases an object result; true when the result was an object.
  bool FreeResult();

  // Waiting. On the main thread it runs main-thread calls meanwhile.
  bool WaitFor();
  bool WaitFor2() { return WaitFor(); }
  bool WaitForBad() { return WaitFor(); }
  // On the main thread: AProc runs once the job has completed and WaitFor
  // returns at once. Elsewhere: waits, then runs AProc.
  void WaitFor(std::function<void()> AProc);

  // Runs AProc on the main thread for this job and returns when it finished;
  // raises what AProc raised, and EJobCancelled when the job is cancelled.
  void Synchronize(const TJobSynchronizeProc& AProc);
  // Job threads only: returns when AProc's busy flag was cleared.
  void SynchronizedAsync(TJobSynchronizedAsyncProc AProc);

  // Errors; the first one captured counts.
  // Inside an exception handler: captures the exception being handled.
  virtual void CaptureError();
  void CaptureError(std::shared_ptr<Exception> E);
  void CaptureError(const TJob* AJob);
  void CaptureError(const std::string& AMessage);
  void CaptureError(const char* AMessage) { CaptureError(std::string(AMessage)); }
  void CaptureDependencyError(const TJob* AJob);
  void CaptureOSError(int ACode);
  void CaptureLastOSError();
  bool HasCapturedError() const;
  bool DependencyError() const { return FDependencyError.load(); }
  std::shared_ptr<Exception> CapturedException() const;
  std::string ErrorMessage() const;
  // Raises the job's error in the caller.
  [[noreturn]] void RaiseException();
  std::string GetErrorString() const;

  // State.
  TJobStatus Status() const { return FStatus.load(); }
  // Compare-and-swap.
  bool SetStatus(TJobStatus AOld, TJobStatus ANew);
  bool IsCompleted() const;
  bool IsCancelled() const;
  bool IsBlocked() const { return FDependencyCount.load() > 0; }
  bool IsRunnable() const { return Status() == jsPending && !IsBlocked(); }
  bool Finalized() const { return FFinalized; }

  // Ends the job on whichever thread finished it and hands it to the main
  // thread for its finalisation. Resource jobs call it themselves.
  virtual void Completed();
  // Releases the dependents this job may release now (see the rules of the
  // pending dependency kinds). Resource jobs call it on reaching
  // jsSuccessPendingCommit.
  void NotifyDependents();

  const IJobWaitForBlocker& WaitBlocker() const { return FWaitBlocker; }

  // Called on the main thread when the job is finalised.
  TJobEvent OnCompleted;

protected:
  // Overridables, in the order the engine calls them.
  virtual void DoDependencyComplete(TJob* ADependency);
  virtual void DoCompleted();
  virtual void ContextJobsCompleted(std::int32_t APass);
  virtual void Init();
  virtual void PriorityChanged();
  virtual void UnblockWaits();
  virtual std::int32_t GetProgressOverhead() const { return 1; }

private:
  friend class TJobContext;
  friend class TJobManager;
  friend class TJobThreadPool;
  friend class TJobPriorityQueue;
  friend class TJobResourcePool;
  friend class TJobResourceThread;

  struct TDependency {
    TJob* Job;
    TJobDependencyType Type;
  };

  void DependencyComplete(TJob* AJob);
  void ClearDependencies();
  TJobStatus SetCancelStatus();
  void SetErrorStatus();
  void Finalize();
  void StoreResult(TJobResultType AType, const std::function<void(TJobResult&)>& Store);

  TJobContext* const FContext;
  const TJobOptions FOptions;
  std::atomic<bool> FCounted{false};
  std::atomic<bool> FNotifyInMainThread{true};
  std::atomic<bool> FDependencyError{false};
  std::atomic<std::int64_t> FTag{0};
  std::atomic<std::int64_t> FProgressPosition{0};
  std::atomic<std::int64_t> FProgressMax{0};
  std::atomic<TJobStatus> FStatus{jsNew};
  std::atomic<TJobResultType> FResultType{jrtUnassigned};
  bool FFinalized = false;  // main thread only

  // Guards the texts, the captured error and the result.
  mutable std::mutex FLock;
  std::string FInfoString;
  std::string FErrorStringPrefix;
  std::string FErrorMessage;
  std::shared_ptr<Exception> FCapturedException;
  TJobResult FResult;

  // Under the manager's dependency lock; made on first use.
  std::unique_ptr<std::vector<TDependency>> FDependencies;
  std::unique_ptr<std::vector<TJob*>> FDependents;
  std::atomic<std::int32_t> FDependencyCount{0};

  // Under the engine's priority lock.
  TJobPriority FPriority;
  // Under the worker pool's lock: where the job waits, if in a queue.
  TVtPriorityQueueEntry* FQueueNode = nullptr;
  class TJobPriorityQueue* FQueueOwner = nullptr;
  // Under the manager's pending lock: the job is in the pending list.
  bool FInPendingList = false;
  // Under the context's lock: MakeJob has constructed the job, and a cancel
  // of the context passed over it while it was being made.
  bool FMade = false;
  bool FCancelWhenMade = false;

  IJobWaitForBlocker FWaitBlocker;
};

// A job its owner completes (Completed or SetResult); for an API that must
// return a job although the result is known already.
class TSimpleJob : public TJob {
public:
  explicit TSimpleJob(TJobContext* AContext) : TJob(AContext, {joImmediateMode}) {}
};

// A job whose work runs on a worker thread (or on the main thread when
// Synchronized). In immediate mode Run executes it inline in the caller.
class TThreadJob : public TJob {
public:
  explicit TThreadJob(TJobContext* AContext, TJobOptions AOptions = {});

  // Jobs of one context with the same non-zero group run one at a time.
  std::uint16_t ThreadGroup() const { return FThreadGroup.load(); }
  void SetThreadGroup(std::uint16_t Value) { FThreadGroup = Value; }
  // Execute runs on the main thread instead of a worker.
  bool Synchronized() const { return FSynchronized.load(); }
  void SetSynchronized(bool Value) { FSynchronized = Value; }
  // Kept for subclasses; the scheduler does not use it.
  TThreadJobPriority ThreadPriority() const { return FThreadPriority.load(); }
  void SetThreadPriority(TThreadJobPriority Value) { FThreadPriority = Value; }

  void Run() override;

  TJobEvent OnExecute;
  TJobEvent OnRunCompleted;
  TJobEvent OnRunInit;

protected:
  // The work: calls OnExecute.
  virtual void Execute();
  // Main thread, after the job completed (calls OnRunCompleted).
  virtual void RunCompleted();
  // Main thread, at initialisation (calls OnRunInit).
  virtual void RunInit();

  void Init() override;
  void PriorityChanged() override;
  void UnblockWaits() override;

private:
  friend class TJobManager;
  friend class TJobWorkerThread;

  std::atomic<std::uint16_t> FThreadGroup{0};
  std::atomic<bool> FSynchronized{false};
  std::atomic<TThreadJobPriority> FThreadPriority{tjpNormal};
};

// Runs the inherited Execute, then waits for its cancellation; ends cancelled.
class TInfiniteJob : public TThreadJob {
public:
  using TThreadJob::TThreadJob;

protected:
  void Execute() override;
};

// Raise EJobCancelled when the job (or context) is cancelled; nothing for nil.
void CheckForCancel(const TJob* AJob);
void CheckForCancel(const TJobContext* AContext);
// An event that raises EJobCancelled when AJob is cancelled, for library
// loops that take a progress callback; an empty event for nil.
TNotifyEvent CheckForCancelEvent(TJob* AJob);

// ---------------------------------------------------------------------------
// Contexts

class TJobContext {
public:
  // Records the owner (which only identifies the requester and its log) and
  // the creating thread.
  explicit TJobContext(TComponent* AOwner);
  // Frees every job. Free a context only when none of its jobs is queued or
  // running: after completion, or after cancelling and waiting.
  virtual ~TJobContext();
  TJobContext(const TJobContext&) = delete;
  TJobContext& operator=(const TJobContext&) = delete;

  TComponent* Owner() const { return FOwner; }
  // A number no other context of this process bears, also after this one is
  // freed (an address can come back).
  std::uint64_t Serial() const { return FSerial; }

  // Starts the jobs added on the owner thread since the last Run; a context
  // without jobs completes at once. Nothing for a completed context.
  void Run();
  void Cancel();
  void Pause();
  void Resume();
  bool Paused() const { return FPaused.load(); }

  void CaptureError(const std::string& AMessage);
  // Erroring becomes running, error becomes success.
  void ClearErrorStatus();

  // 1, 2, 3... per name in first-use order.
  std::uint16_t GetThreadGroup(const std::string& AName);

  // Adds the message to the owner's log (found when the context was made),
  // tagged with the context; nothing when the owner has none.
  void Log(const std::string& AText, TDvLogMessageType AType, TJobResource* AResource = nullptr,
           void* AConnection = nullptr);
  void Log(const TStringList& AStrings, TDvLogMessageType AType, TJobResource* AResource = nullptr,
           void* AConnection = nullptr);
  TDvLog* LogTarget() const { return FLogTarget; }

  // Objects shared among the jobs by name; nullptr when none.
  std::shared_ptr<void> SharedData(const std::string& AName) const;
  void SetSharedData(const std::string& AName, std::shared_ptr<void> AObject);

  // True at once without jobs; else waits for completion.
  bool WaitFor();
  bool WaitFor2() { return WaitFor(); }
  bool WaitForBad() { return WaitFor(); }
  void WaitFor(std::function<void()> AProc);

  TJobContextStatus Status() const { return FStatus.load(); }
  bool IsCancelling() const;
  bool IsCompleted() const;
  double ElapsedTime() const;
  std::int32_t JobCount() const;
  // Makes a job of this context, which owns it from then on: the one way
  // jobs are made, on any thread. The job is in the context's list from its
  // base constructor on, but cancelling the context and its progress report
  // pass over it until it is made, and a cancel that passed over it reaches
  // it here. No lock is held while the constructor runs: constructors read
  // entries and sessions under their locks, and jobs are made while those
  // locks are held (a folder listing makes its job under the entry lock).
  template <class TJobClass, class... TArgs>
  TJobClass* MakeJob(TArgs&&... Args)
  {
    auto* job = new TJobClass(this, std::forward<TArgs>(Args)...);
    JobMade(job);
    return job;
  }
  TJob* Jobs(std::int32_t Index) const;
  bool IsOwnerThread() const;
  std::string ErrorMessage() const;
  std::int32_t CompletedCount() const;
  std::int32_t SucceededCount() const;
  std::int32_t FailedCount() const;
  std::int32_t PassNumber() const;

  bool CancelOnError = false;
  bool ShowProgressImmediately = false;
  bool PrioritizeCacheFills = false;

  // Main thread only.
  TNotifyEvent OnCompleted;
  TJobEvent OnJobError;
  TNotifyEvent OnProgressEnd;
  TNotifyEvent OnProgressStart;
  TJobProgressUpdateEvent OnProgressUpdate;

  // Called by the engine.
  void Add(TJob* AJob);
  // Cancels the jobs that are made; those still being made are cancelled by
  // their maker.
  void CancelJobs();
  void JobCompleted(TJob* AJob);
  // The progress report, main thread.
  void ProgressChanged();

private:
  void JobMade(TJob* AJob);
  void ResetCompleted();
  void JobErrored(TJob* AJob);
  void SetErrorStatus();
  void JobsCompleted();
  void StartProgressTimer();
  void ProgressTick();

  TComponent* const FOwner;
  const std::uint64_t FSerial;
  TDvLog* const FLogTarget;
  const bool FOwnerIsMain;
  const std::thread::id FOwnerThreadId;

  mutable std::mutex FLock;  // lists, counters, texts, shared data
  std::atomic<TJobContextStatus> FStatus{jcsNew};
  std::atomic<bool> FPaused{false};
  std::vector<std::unique_ptr<TJob>> FJobs;
  std::vector<TJob*> FNewJobs;
  std::unique_ptr<TVtStringList> FThreadGroups;
  std::map<std::string, std::shared_ptr<void>> FSharedData;
  std::string FErrorMessage;
  std::int32_t FCompletedCount = 0;
  std::int32_t FSucceededCount = 0;
  std::int32_t FFailedCount = 0;
  std::int32_t FPassNumber = 1;
  std::chrono::steady_clock::time_point FStartTime;
  double FElapsedSeconds = 0;

  // Main thread.
  bool FProgressStarted = false;
  std::unique_ptr<TVtMainThreadTimer> FProgressTimer;

  IJobWaitForBlocker FWaitBlocker;
};

// ---------------------------------------------------------------------------
// The job manager

// The unit's functions: the process-wide manager (made on first use), its
// pause (main thread, in pairs), idle notifications and shutdown.
TJobManager* JobManager();
void PauseJobManager();
void UnpauseJobManager();
void QueueJobManagerIdleNotification(TJobManagerIdleEvent AEvent);
// Frees the manager (main thread, when no job is queued or running).
void ShutdownJobManager();

// The most workers that run jobs at once (a worker blocked in a wait does not
// count) and its default: four per hardware thread, at least 8.
int JobDefaultMaxWorkers();

// One of the engine's locks (re-entrant). Debug builds check on each acquire
// that the thread takes the engine's locks in their order.
class TJobLock {
public:
  enum TRank : std::uint8_t {
    jlNewJobs = 1,
    jlPending = 2,
    jlThreadPool = 3,
    jlResourcePool = 4,
    jlDependency = 5,  // never together with the four above
    jlPriority = 6,    // the jobs' priorities: taken last and alone
  };
  explicit TJobLock(TRank ARank) : FRank(ARank) {}
  void lock();
  void unlock();
  // For a lock held across main-thread turns (the manager's pause): not
  // entered in the thread's checked order.
  void LockHeld() { FMutex.lock(); }
  void UnlockHeld() { FMutex.unlock(); }
  TRank Rank() const { return FRank; }

  // The order rule: may a thread holding AHeld (ranks, any order) take
  // ARank? Re-taking a held rank is always allowed.
  static bool MayAcquire(const std::vector<std::uint8_t>& AHeld, std::uint8_t ARank);

private:
  std::recursive_mutex FMutex;
  const TRank FRank;
};

// Orders waiting jobs by their priorities (top = runs first) and records each
// job's node, so that a waiting job can be removed or re-sorted.
class TJobPriorityQueue {
public:
  TJobPriorityQueue();
  ~TJobPriorityQueue();
  TJobPriorityQueue(const TJobPriorityQueue&) = delete;
  TJobPriorityQueue& operator=(const TJobPriorityQueue&) = delete;

  void Add(TJob* AJob);
  TJob* RemoveTop();
  TJob* PeekTop() const;
  void Delete(TJob* AJob);
  void Reprioritize(TJob* AJob);
  void Clear();
  bool IsEmpty() const;
  int Count() const;
  TJob* Items(int Index) const;

private:
  std::unique_ptr<TVtPriorityQueue> FQueue;
};

// The worker threads of thread jobs, at most MaxWorkers running at once.
// Further jobs wait by priority; a worker blocked in a wait (for a job, a
// context or the main thread) gives up its slot while it waits, within a hard
// ceiling of four times MaxWorkers threads. Jobs of one (context, group) run
// one at a time, each on the worker the previous one ran on.
class TJobThreadPool {
public:
  TJobThreadPool();
  // Ends the workers and waits for them; a worker still finishing a job is
  // waited for. Only when no job is queued or running.
  ~TJobThreadPool();
  TJobThreadPool(const TJobThreadPool&) = delete;
  TJobThreadPool& operator=(const TJobThreadPool&) = delete;

  int MaxWorkers() const { return FMaxWorkers.load(); }
  // At least 1.
  void SetMaxWorkers(int Value);
  int HardCeiling() const { return 4 * MaxWorkers(); }
  // How long a worker stays without work before it ends (5000 ms); idle
  // workers start their wait anew.
  int IdleTimeoutMs() const { return FIdleTimeoutMs.load(); }
  void SetIdleTimeoutMs(int Value);

  // Counts for tests and diagnostics.
  int BusyCount();
  int IdleCount();
  int ActiveCount();
  int WaitingCount();

  // Called by the manager; Enqueue under its pending lock.
  void Enqueue(const std::vector<TThreadJob*>& AJobs);
  void Cancel(TJobContext* AContext);
  void Cancel(TJob* AJob);
  void Reprioritize(TJob* AJob);
  void Pause(TJobContext* AContext);
  void Resume(TJobContext* AContext);

  TJobLock& Lock() { return FLock; }

private:
  friend class TJobWorkerThread;
  friend class TJobWorkerBlockScope;

  struct TGroupItem {
    TJobContext* Context;
    std::uint16_t Group;
    bool Paused = false;
    bool Started = false;  // the running job is on a worker
    TThreadJob* Running = nullptr;
    TJobPriorityQueue Queue;
  };

  TGroupItem* FindGroup(TJobContext* AContext, std::uint16_t AGroup);
  void FreeGroup(TGroupItem* AItem);
  void StartJob(TThreadJob* AJob);
  void RunOnWorker(TThreadJob* AJob, TJobWorkerThread* AWorker);
  TThreadJob* TakeWaiting();
  void FillSlots();
  void AdvanceGroup(TGroupItem* AItem, TJobWorkerThread* AWorker);

  // Worker side.
  void JobFinished(TJobWorkerThread* AWorker);
  bool ThreadIdleTimeout(TJobWorkerThread* AWorker);
  void ThreadFailed(TJobWorkerThread* AWorker);
  void ThreadFreed(TJobWorkerThread* AWorker);
  void WorkerBlocked();
  void WorkerUnblocked();

  TJobLock FLock{TJobLock::jlThreadPool};
  std::atomic<int> FMaxWorkers;
  std::atomic<int> FIdleTimeoutMs{5000};
  int FActive = 0;  // busy workers that are not blocked in a wait
  std::vector<TJobWorkerThread*> FIdle;
  std::vector<TJobWorkerThread*> FBusy;
  std::vector<TJobWorkerThread*> FExiting;
  std::vector<std::unique_ptr<TGroupItem>> FGroups;
  TJobPriorityQueue FWaiting;          // ready jobs without a worker yet
  std::vector<TThreadJob*> FHeld;      // of those, jobs of paused contexts
};

// Turns started jobs into work on threads and brings their ends back to the
// main thread in one coalesced step (SyncProc).
class TJobManager : public TAsyncThreadSynchronizer {
public:
  TJobManager();
  ~TJobManager() override;

  // Any thread unless noted.
  void Enqueue(TJob* AJob);
  void Enqueue(const std::vector<TJob*>& AJobs);
  void BeginQueue();
  void EndQueue();
  void JobCompleted(TJob* AJob);
  void JobCancelled(TJob* AJob);
  void JobUnblocked(TJob* AJob);
  void NotifyDependents(TJob* AJob);
  void LockDependencies() { FDependencyLock.lock(); }
  void UnlockDependencies() { FDependencyLock.unlock(); }
  void ContextCancelled(TJobContext* AContext);
  void ContextPaused(TJobContext* AContext);
  void ContextResumed(TJobContext* AContext);
  void JobSynchronized(TJob* AJob, const TJobSynchronizeProc& AProc);
  void JobSynchronizedAsync(TJob* AJob, TJobSynchronizedAsyncProc AProc);
  void QueueIdleNotification(TJobManagerIdleEvent AEvent);
  // Main thread, in pairs.
  void SetPaused(bool Value);
  bool Paused() const { return FPaused.load(); }

  TJobThreadPool& ThreadPool() { return FThreadPool; }
  TJobResourcePool& ResourcePool() { return *FResourcePool; }
  TJobLock& DependencyLock() { return FDependencyLock; }

  // A thread that runs jobs back to back (a connection thread) tells the
  // main thread of their ends in batches: between Begin and End the ends of
  // jobs completed on the calling thread wake no one; the main-thread step
  // collects them at least every BatchedCompletionsTickMs instead, so a
  // dependent waits that long at most. End hands the rest over at once.
  // Calls in pairs, on the thread whose ends are batched.
  static constexpr int BatchedCompletionsTickMs = 2;
  void BeginBatchedCompletions();
  void EndBatchedCompletions();

  // Hands the pending resource jobs to the resource pool now, without
  // waiting for the main-thread step: a connection thread asks for it before
  // it commits, so that jobs its pending commit released can still run on
  // it. Call it holding none of the engine's locks.
  void SubmitPendingJobsToResources();

  // The main-thread step.
  void SyncProc() override;

private:
  struct TSyncRequest;

  void RunSyncRequests();
  void RunSynchronizedJobs();
  void DeliverDeferredNotices();
  bool FinalizeCompletedJobs();
  void InitNewJobs();
  void DispatchPendingJobs(bool AResourceJobsOnly = false);
  void SendIdleNotifications();
  void WaitForRequest(TSyncRequest& ARequest);
  static void RemoveContextJobs(std::vector<TJob*>& AList, TJobContext* AContext);

  // Main thread: the tick that collects batched ends runs while any thread
  // batches them.
  void UpdateBatchedCompletionsTick();

  TVtLockFreeQueue FCompleted;
  TVtLockFreeQueue FSyncQueue;
  std::atomic<std::int32_t> FBatchingThreads{0};
  std::unique_ptr<TVtMainThreadTimer> FBatchTick;  // main thread only
  TJobLock FDependencyLock{TJobLock::jlDependency};
  std::vector<TJob*> FDeferredNotices;  // under the dependency lock
  std::mutex FIdleLock;
  std::vector<TJobManagerIdleEvent> FIdleNotifications;
  std::atomic<std::int32_t> FQueueDepth{0};
  TJobLock FNewJobsLock{TJobLock::jlNewJobs};
  std::vector<TJob*> FNewJobs;
  std::atomic<bool> FPaused{false};
  std::vector<TJob*> FParked;  // jobs of paused contexts, under the new-jobs lock
  TJobLock FPendingLock{TJobLock::jlPending};
  std::vector<TJob*> FPending;
  std::vector<TThreadJob*> FSynchronizedJobs;  // under the pending lock
  TJobThreadPool FThreadPool;
  // Freed before the worker pool.
  std::unique_ptr<TJobResourcePool> FResourcePool;
};
