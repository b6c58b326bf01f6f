#include "DvJobs.h"

#include "DvJobResources.h"

#include "VtComponent.h"
#include "VtException.h"
#include "VtMainThread.h"
#include "VtPowerMgmt.h"
#include "VtPriorityQueue.h"
#include "VtStrProcsConvert.h"
#include "VtStringLists.h"
#include "VtThreads.h"


#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t JobWorkerStackSize = 4 * 1024 * 1024;

bool IsFinalJobStatus(TJobStatus S)
{
  return S == jsSuccess || S == jsCancelled || S == jsError;
}

// The rank stack of the engine's locks this thread holds (debug builds).
#ifndef NDEBUG
thread_local std::vector<std::uint8_t> HeldJobLocks;
#endif

// The thread pool of the worker running on this thread, if any.
thread_local TJobThreadPool* CurrentWorkerPool = nullptr;
thread_local int WorkerBlockDepth = 0;

std::mutex JobManagerLock;

// Guards every job's priority; taken last and alone.
TJobLock& JobPriorityLock()
{
  static TJobLock lock(TJobLock::jlPriority);
  return lock;
}
std::unique_ptr<TJobManager> TheJobManager;

// The manager whose job ends the calling thread batches, or null.
thread_local TJobManager* BatchingCompletionsFor = nullptr;

template <typename T>
void EraseFirst(std::vector<T>& AList, T AItem)
{
  const auto it = std::find(AList.begin(), AList.end(), AItem);
  if (it != AList.end()) AList.erase(it);
}

// How long a worker without work stays awake before it lets the machine
// sleep: asking the system to keep awake costs far more than a short job.
constexpr std::int32_t JobWorkerAwakeGraceMs = 20;

}  // namespace

// A worker blocked in a wait gives up its slot while the scope lasts, so the
// job it waits for can get one; nested waits count once.
class TJobWorkerBlockScope {
public:
  TJobWorkerBlockScope()
  {
    if (CurrentWorkerPool && WorkerBlockDepth++ == 0) CurrentWorkerPool->WorkerBlocked();
  }
  ~TJobWorkerBlockScope()
  {
    if (CurrentWorkerPool && --WorkerBlockDepth == 0) CurrentWorkerPool->WorkerUnblocked();
  }
  TJobWorkerBlockScope(const TJobWorkerBlockScope&) = delete;
  TJobWorkerBlockScope& operator=(const TJobWorkerBlockScope&) = delete;
};

// ---------------------------------------------------------------------------
// Locks

bool TJobLock::MayAcquire(const std::vector<std::uint8_t>& AHeld, std::uint8_t ARank)
{
  if (std::find(AHeld.begin(), AHeld.end(), ARank) != AHeld.end()) return true;
  for (std::uint8_t held : AHeld) {
    if (held >= ARank) return false;
    // The dependency lock never meets the four list and pool locks.
    if (ARank == jlDependency && held >= jlNewJobs && held <= jlResourcePool) return false;
  }
  return true;
}

void TJobLock::lock()
{
#ifndef NDEBUG
  if (!MayAcquire(HeldJobLocks, FRank)) {
    std::string held;
    for (std::uint8_t r : HeldJobLocks) held += " " + std::to_string(r);
    std::fprintf(stderr, "Job engine lock order violated: taking %d while holding%s\n", FRank, held.c_str());
    std::abort();
  }
#endif
  FMutex.lock();
#ifndef NDEBUG
  HeldJobLocks.push_back(FRank);
#endif
}

void TJobLock::unlock()
{
#ifndef NDEBUG
  // Locks are not always released in reverse order: drop the latest entry.
  for (auto it = HeldJobLocks.rbegin(); it != HeldJobLocks.rend(); ++it)
    if (*it == FRank) {
      HeldJobLocks.erase(std::next(it).base());
      break;
    }
#endif
  FMutex.unlock();
}

// ---------------------------------------------------------------------------
// Priorities

std::int32_t JobPriorityCompare(const TJobPriority& A, const TJobPriority& B)
{
  const std::size_t n = std::min(A.size(), B.size());
  for (std::size_t i = 0; i < n; ++i)
    if (A[i] != B[i]) return A[i] < B[i] ? 1 : -1;
  if (A.size() == B.size()) return 0;
  return A.size() < B.size() ? 1 : -1;
}

TJobPriority JobPriorityDownLevel(const TJobPriority& P)
{
  TJobPriority result = P;
  result.push_back(0);
  return result;
}

void JobPriorityInc(TJobPriority& P)
{
  if (!P.empty() && P.back() < 65535) ++P.back();
}

TJobPriorityQueue::TJobPriorityQueue()
    : FQueue(std::make_unique<TVtPriorityQueue>([](void* A, void* B) {
        // Called under the pool's lock and the priorities' lock, which the
        // queue's operations take once for all their comparisons.
        return JobPriorityCompare(static_cast<TJob*>(A)->FPriority, static_cast<TJob*>(B)->FPriority);
      }))
{
}

TJobPriorityQueue::~TJobPriorityQueue() { Clear(); }

void TJobPriorityQueue::Add(TJob* AJob)
{
  std::lock_guard lock(JobPriorityLock());
  AJob->FQueueNode = FQueue->Add(AJob);
  AJob->FQueueOwner = this;
}

TJob* TJobPriorityQueue::RemoveTop()
{
  std::lock_guard lock(JobPriorityLock());
  auto* job = static_cast<TJob*>(FQueue->RemoveTop());
  job->FQueueNode = nullptr;
  job->FQueueOwner = nullptr;
  return job;
}

TJob* TJobPriorityQueue::PeekTop() const { return static_cast<TJob*>(FQueue->PeekTop()); }

void TJobPriorityQueue::Delete(TJob* AJob)
{
  if (AJob->FQueueOwner != this) return;
  std::lock_guard lock(JobPriorityLock());
  FQueue->Delete(AJob->FQueueNode);
  AJob->FQueueNode = nullptr;
  AJob->FQueueOwner = nullptr;
}

void TJobPriorityQueue::Reprioritize(TJob* AJob)
{
  if (AJob->FQueueOwner != this) return;
  std::lock_guard lock(JobPriorityLock());
  FQueue->Reprioritize(AJob->FQueueNode);
}

void TJobPriorityQueue::Clear()
{
  for (int i = 0; i < FQueue->Count(); ++i) {
    auto* job = static_cast<TJob*>(FQueue->Items(i));
    job->FQueueNode = nullptr;
    job->FQueueOwner = nullptr;
  }
  FQueue->Clear();
}

bool TJobPriorityQueue::IsEmpty() const { return FQueue->IsEmpty(); }
int TJobPriorityQueue::Count() const { return FQueue->Count(); }
TJob* TJobPriorityQueue::Items(int Index) const { return static_cast<TJob*>(FQueue->Items(Index)); }

// ---------------------------------------------------------------------------
// Waiting

void TJobWaitForBlocker::Reblock()
{
  std::lock_guard lock(FLock);
  FBlocked = true;
}

void TJobWaitForBlocker::Unblock()
{
  std::lock_guard lock(FLock);
  FBlocked = false;
  FEvent.notify_all();
}

namespace {

std::function<void()> JobServeWhileWaitingProc;

}  // namespace

void JobSetServeWhileWaiting(std::function<void()> Serve) { JobServeWhileWaitingProc = std::move(Serve); }

void JobServeWhileWaiting()
{
  if (!JobServeWhileWaitingProc) return;
  // A copy: the window it serves may set another or none meanwhile.
  const std::function<void()> serve = JobServeWhileWaitingProc;
  serve();
}

bool TJobWaitForBlocker::WaitFor()
{
  if (!FBlocked) return true;
  if (VtIsMainThread()) {
    while (FBlocked) {
      VtProcessOneMainThreadCall(10);
      if (FBlocked) JobServeWhileWaiting();
    }
    return true;
  }
  TJobWorkerBlockScope scope;
  std::unique_lock lock(FLock);
  FEvent.wait(lock, [this] { return !FBlocked; });
  return true;
}

TJobPoolThread::TJobPoolThread() : TVtThread(true, JobWorkerStackSize) { SetFreeOnTerminate(true); }

void TJobPoolThread::Wake()
{
  std::lock_guard lock(FEventLock);
  FSignalled = true;
  FEvent.notify_one();
}

bool TJobPoolThread::WaitEvent(std::int32_t ATimeoutMs)
{
  std::unique_lock lock(FEventLock);
  bool signalled = true;
  if (ATimeoutMs < 0)
    FEvent.wait(lock, [this] { return FSignalled; });
  else
    signalled = FEvent.wait_for(lock, std::chrono::milliseconds(ATimeoutMs), [this] { return FSignalled; });
  FSignalled = false;
  return signalled;
}

// ---------------------------------------------------------------------------
// Jobs

TJob::TJob(TJobContext* AContext, TJobOptions AOptions)
    : FContext(AContext),
      FOptions(AOptions),
      FWaitBlocker(std::make_shared<TJobWaitForBlocker>())
{
  FContext->Add(this);
}

TJob::~TJob() = default;

std::string TJob::InfoString() const
{
  {
    std::lock_guard lock(FLock);
    if (!FInfoString.empty()) return FInfoString;
  }
  // The class is complete only after construction, so the default is taken
  // when asked.
  return VtClassName(typeid(*this));
}

void TJob::SetInfoString(const std::string& Value)
{
  std::lock_guard lock(FLock);
  FInfoString = Value;
}

std::string TJob::ErrorStringPrefix() const
{
  std::lock_guard lock(FLock);
  return FErrorStringPrefix;
}

void TJob::SetErrorStringPrefix(const std::string& Value)
{
  std::lock_guard lock(FLock);
  FErrorStringPrefix = Value;
}

void TJob::Run() { JobManager()->Enqueue(this); }

TJobStatus TJob::SetCancelStatus()
{
  TJobStatus s = FStatus.load();
  while (!IsFinalJobStatus(s) && !FStatus.compare_exchange_weak(s, jsCancelling)) {
  }
  return s;
}

void TJob::Cancel()
{
  if (!FContext->IsCancelling()) JobManager()->JobCancelled(this);
  const TJobStatus previous = SetCancelStatus();
  ClearDependencies();
  if ((previous == jsNew || previous == jsNeedsInit || previous == jsPending) && !ImmediateMode()) Completed();
}

void TJob::AddDependency(TJob* AJob, TJobDependencyType AType)
{
  {
    std::lock_guard lock(JobManager()->DependencyLock());
    if (!AJob->FDependents) AJob->FDependents = std::make_unique<std::vector<TJob*>>();
    AJob->FDependents->push_back(this);
    if (!FDependencies) FDependencies = std::make_unique<std::vector<TDependency>>();
    FDependencies->push_back({AJob, AType});
    ++FDependencyCount;
  }
  // A completed dependency goes through finalisation again to release us.
  if (AJob->IsCompleted()) JobManager()->JobCompleted(AJob);
}

void TJob::ClearDependencies()
{
  std::vector<TJob*> unused;
  {
    std::lock_guard lock(JobManager()->DependencyLock());
    if (!FDependencies) return;
    for (const TDependency& d : *FDependencies) {
      TJob* j = d.Job;
      if (j->FDependents) {
        EraseFirst(*j->FDependents, this);
        if (j->FDependents->empty()) j->FDependents.reset();
      }
      // A strong dependency that serves nobody any more is stopped.
      if ((d.Type == jdtPendingStrong || d.Type == jdtStrong) && !j->FDependents && !j->FContext->IsCancelling())
        unused.push_back(j);
    }
    FDependencies.reset();
    FDependencyCount = 0;
  }
  for (TJob* j : unused) j->Cancel();
}

void TJob::DependencyComplete(TJob* AJob)
{
  TJobDependencyType type{};
  // Whether this was the last dependency: dependencies completing on two
  // threads at once both see the job runnable, and only the last one hands
  // it on, after its own completion step.
  bool last = false;
  {
    std::lock_guard lock(JobManager()->DependencyLock());
    if (!FDependencies) return;
    const auto it = std::find_if(FDependencies->begin(), FDependencies->end(),
                                 [AJob](const TDependency& d) { return d.Job == AJob; });
    if (it == FDependencies->end()) return;
    type = it->Type;
    FDependencies->erase(it);
    last = --FDependencyCount == 0;
    if (FDependencies->empty()) FDependencies.reset();
  }
  try {
    const TJobStatus s = AJob->Status();
    if ((type == jdtStrong && s != jsSuccess) ||
        (type == jdtPendingStrong && s != jsSuccessPendingCommit && s != jsSuccess))
      CaptureDependencyError(AJob);
    DoDependencyComplete(AJob);
  } catch (...) {
    CaptureError();
  }
  if (IsRunnable()) {
    if (last) JobManager()->JobUnblocked(this);
  } else if (Status() == jsErroring) {
    Completed();
  }
}

void TJob::NotifyDependents()
{
  std::size_t position = 0;
  bool defer = false;
  for (;;) {
    TJob* dependent = nullptr;
    {
      std::lock_guard lock(JobManager()->DependencyLock());
      if (!FDependents) break;
      if (Status() == jsSuccessPendingCommit) {
        const bool mainThread = VtIsMainThread();
        while (position < FDependents->size()) {
          TJob* d = (*FDependents)[position];
          bool pendingKind = false;
          if (d->FDependencies)
            for (const TDependency& dep : *d->FDependencies)
              if (dep.Job == this) pendingKind = dep.Type == jdtPendingWeak || dep.Type == jdtPendingStrong;
          if (pendingKind && (!d->NotifyInMainThread() || mainThread)) {
            dependent = d;
            FDependents->erase(FDependents->begin() + static_cast<std::ptrdiff_t>(position));
            break;
          }
          if (pendingKind) defer = true;
          ++position;
        }
        if (!dependent) break;
      } else {
        dependent = FDependents->front();
        FDependents->erase(FDependents->begin());
      }
      if (FDependents->empty()) FDependents.reset();
    }
    dependent->DependencyComplete(this);
  }
  if (defer) JobManager()->NotifyDependents(this);
}

TJobPriority TJob::Priority() const
{
  std::lock_guard lock(JobPriorityLock());
  return FPriority;
}

void TJob::SetPriority(const TJobPriority& APriority)
{
  {
    std::lock_guard lock(JobPriorityLock());
    if (FPriority == APriority) return;
    FPriority = APriority;
  }
  PriorityChanged();
}

void TJob::StoreResult(TJobResultType AType, const std::function<void(TJobResult&)>& Store)
{
  {
    std::lock_guard lock(FLock);
    FResult = TJobResult{};
    FResult.Type = AType;
    Store(FResult);
  }
  FResultType = AType;
  // The result completes a job nobody runs: a new one, or one its owner
  // completes (immediate mode) also when a cancel came first, which cannot
  // complete such a job itself; a running job completes when its work ends.
  const TJobStatus s = Status();
  if (s == jsNew || (ImmediateMode() && !IsFinalJobStatus(s))) Completed();
}

void TJob::SetResult(bool Value)
{
  StoreResult(jrtBoolean, [Value](TJobResult& R) { R.Boolean = Value; });
}

void TJob::SetResult(std::int32_t Value)
{
  StoreResult(jrtInteger, [Value](TJobResult& R) { R.Integer = Value; });
}

void TJob::SetResult(const std::string& Value)
{
  StoreResult(jrtString, [&Value](TJobResult& R) { R.String = Value; });
}

void TJob::SetResultPointer(void* Value)
{
  StoreResult(jrtPointer, [Value](TJobResult& R) { R.Pointer = Value; });
}

void TJob::SetResultObject(std::shared_ptr<void> Value)
{
  StoreResult(jrtObject, [&Value](TJobResult& R) { R.Object = std::move(Value); });
}

void TJob::SetResultInterface(std::shared_ptr<void> Value)
{
  StoreResult(jrtInterface, [&Value](TJobResult& R) { R.Object = std::move(Value); });
}

const TJobResult& TJob::GetResult()
{
  if (!HasResult()) WaitFor();
  if (Status() != jsSuccess) RaiseException();
  // Set before completion; no longer changed.
  return FResult;
}

bool TJob::FreeResult()
{
  std::lock_guard lock(FLock);
  const bool wasObject = FResult.Type == jrtObject;
  FResult.Object.reset();
  return wasObject;
}

bool TJob::WaitFor() { return FWaitBlocker->WaitFor(); }

void TJob::WaitFor(std::function<void()> AProc)
{
  if (VtIsMainThread()) {
    VtAsyncWait([this] { return !IsCompleted(); }, std::move(AProc));
    return;
  }
  WaitFor();
  AProc();
}

void TJob::Synchronize(const TJobSynchronizeProc& AProc) { JobManager()->JobSynchronized(this, AProc); }

void TJob::SynchronizedAsync(TJobSynchronizedAsyncProc AProc)
{
  JobManager()->JobSynchronizedAsync(this, std::move(AProc));
}

void TJob::CaptureError()
{
  VtNotifyIfBadException();
  if (HasCapturedError()) return;
  CaptureError(VtCaptureException());
}

void TJob::CaptureError(std::shared_ptr<Exception> E)
{
  if (!E || HasCapturedError()) return;
  if (dynamic_cast<EJobCancelled*>(E.get())) {
    Cancel();
    return;
  }
  const std::string message = E->Message();
  {
    std::lock_guard lock(FLock);
    if (FCapturedException || !FErrorMessage.empty()) return;
    FCapturedException = std::move(E);
  }
  CaptureError(message);
}

void TJob::CaptureError(const std::string& AMessage)
{
  {
    std::lock_guard lock(FLock);
    // The message of an exception captured just now is taken with it.
    if (!FErrorMessage.empty()) return;
    FErrorMessage = AMessage;
  }
  SetErrorStatus();
}

void TJob::CaptureError(const TJob* AJob)
{
  if (AJob->IsCancelled()) {
    Cancel();
    return;
  }
  const std::shared_ptr<Exception> e = AJob->CapturedException();
  if (!e)
    CaptureError(AJob->ErrorMessage());
  else
    CaptureError(VtCloneException(e));
}

void TJob::CaptureDependencyError(const TJob* AJob)
{
  FDependencyError = true;
  CaptureError(AJob);
}

void TJob::CaptureOSError(int ACode)
{
  if (HasCapturedError()) return;
  const std::string text = ACode == 0 ? std::string("A call to an OS function failed") : std::strerror(ACode);
  CaptureError(std::make_shared<EOSError>("System Error (" + std::to_string(ACode) + "): " + text, 0, ACode));
}

void TJob::CaptureLastOSError()
{
  const int code = errno;
  if (!HasCapturedError()) CaptureOSError(code);
}

bool TJob::HasCapturedError() const
{
  std::lock_guard lock(FLock);
  return FCapturedException || !FErrorMessage.empty();
}

std::shared_ptr<Exception> TJob::CapturedException() const
{
  std::lock_guard lock(FLock);
  return FCapturedException;
}

std::string TJob::ErrorMessage() const
{
  std::lock_guard lock(FLock);
  return FErrorMessage;
}

void TJob::SetErrorStatus()
{
  TJobStatus s = FStatus.load();
  for (;;) {
    if (s == jsCancelling || s == jsCancelled || s == jsError) return;
    if (FStatus.compare_exchange_weak(s, s == jsSuccess ? jsError : jsErroring)) return;
  }
}

void TJob::RaiseException()
{
  std::shared_ptr<Exception> e;
  std::string message;
  {
    std::lock_guard lock(FLock);
    e = std::move(FCapturedException);
    message = FErrorMessage;
  }
  if (e) e->Raise();
  if (!message.empty()) throw EJobError(message);
  if (IsCancelled()) throw EJobCancelled();
  throw EJobError("Unknown error");
}

std::string TJob::GetErrorString() const
{
  std::string result;
  const std::string prefix = ErrorStringPrefix();
  bool captured = false;
  {
    std::lock_guard lock(FLock);
    captured = FCapturedException != nullptr;
    if (captured) {
      const auto* os = dynamic_cast<const EOSError*>(FCapturedException.get());
      result = os && os->ErrorCode != 0 ? std::string(std::strerror(os->ErrorCode)) : FCapturedException->Message();
    } else {
      result = FErrorMessage;
    }
  }
  if (result.empty() && !captured && IsCancelled()) result = EJobCancelled::DefaultMessage;
  if (!result.empty() && !prefix.empty()) result = prefix + " " + result;
  return result;
}

bool TJob::SetStatus(TJobStatus AOld, TJobStatus ANew) { return FStatus.compare_exchange_strong(AOld, ANew); }

bool TJob::IsCompleted() const { return IsFinalJobStatus(Status()); }

bool TJob::IsCancelled() const
{
  const TJobStatus s = Status();
  return s == jsCancelling || s == jsCancelled;
}

void TJob::Completed()
{
  TJobStatus s = FStatus.load();
  for (;;) {
    // A job completes once: a final state stays.
    if (IsFinalJobStatus(s)) return;
    const TJobStatus next = s == jsCancelling ? jsCancelled : s == jsErroring ? jsError : jsSuccess;
    if (FStatus.compare_exchange_weak(s, next)) break;
  }
  FProgressPosition = FProgressMax.load();
  ClearDependencies();
  if (ImmediateMode()) UnblockWaits();
  JobManager()->JobCompleted(this);
}

void TJob::Finalize()
{
  if (FFinalized) {
    NotifyDependents();
    return;
  }
  FFinalized = true;
  try {
    DoCompleted();
  } catch (...) {
    CaptureError();
  }
  UnblockWaits();
  NotifyDependents();
  FContext->JobCompleted(this);
}

void TJob::DoDependencyComplete(TJob*) {}

void TJob::DoCompleted()
{
  if (Status() == jsError && !DependencyError()) {
    const std::string text = GetErrorString();
    if (!text.empty()) FContext->Log(text, lmtWarning);
  }
  if (OnCompleted) OnCompleted(this, this);
}

void TJob::ContextJobsCompleted(std::int32_t) {}
void TJob::Init() {}
void TJob::PriorityChanged() {}
void TJob::UnblockWaits() { FWaitBlocker->Unblock(); }

// ---------------------------------------------------------------------------
// Thread jobs

TThreadJob::TThreadJob(TJobContext* AContext, TJobOptions AOptions) : TJob(AContext, AOptions) {}

void TThreadJob::Run()
{
  if (!ImmediateMode()) {
    TJob::Run();
    return;
  }
  bool failed = false;
  try {
    RunInit();
    Execute();
  } catch (...) {
    CaptureError();
    failed = true;
  }
  Completed();
  if (failed) RaiseException();
}

void TThreadJob::Execute()
{
  if (OnExecute) OnExecute(this, this);
}

void TThreadJob::RunCompleted()
{
  if (OnRunCompleted) OnRunCompleted(this, this);
}

void TThreadJob::RunInit()
{
  if (OnRunInit) OnRunInit(this, this);
}

void TThreadJob::Init()
{
  TJob::Init();
  RunInit();
}

void TThreadJob::PriorityChanged() { JobManager()->ThreadPool().Reprioritize(this); }

void TThreadJob::UnblockWaits()
{
  TJob::UnblockWaits();
  try {
    RunCompleted();
  } catch (...) {
    CaptureError();
  }
}

void TInfiniteJob::Execute()
{
  TThreadJob::Execute();
  for (;;) {
    CheckForCancel(this);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void CheckForCancel(const TJob* AJob)
{
  if (AJob && AJob->IsCancelled()) throw EJobCancelled();
}

void CheckForCancel(const TJobContext* AContext)
{
  if (AContext && AContext->IsCancelling()) throw EJobCancelled();
}

TNotifyEvent CheckForCancelEvent(TJob* AJob)
{
  if (!AJob) return {};
  return {[](void* Object, void*) { CheckForCancel(static_cast<const TJob*>(Object)); }, AJob};
}

// ---------------------------------------------------------------------------
// Contexts

namespace {

// Runs Proc on the main thread: at once there, else through a synchronous call.
void RunOnMainThread(const std::function<void()>& Proc)
{
  if (VtIsMainThread())
    Proc();
  else
    VtSynchronize(Proc);
}

}  // namespace

void TJobContext::Log(const std::string& AText, TDvLogMessageType AType, TJobResource* AResource, void* AConnection)
{
  if (FLogTarget) FLogTarget->Add(AText, AType, this, AResource, AConnection);
}

void TJobContext::Log(const TStringList& AStrings, TDvLogMessageType AType, TJobResource* AResource,
                      void* AConnection)
{
  if (FLogTarget) FLogTarget->Add(AStrings, AType, this, AResource, AConnection);
}

namespace {
std::atomic<std::uint64_t> JobContextSerials{1};
}  // namespace

TJobContext::TJobContext(TComponent* AOwner)
    : FOwner(AOwner),
      FSerial(JobContextSerials.fetch_add(1, std::memory_order_relaxed)),
      FLogTarget(DvGetLog(AOwner)),
      FOwnerIsMain(VtIsMainThread()),
      FOwnerThreadId(std::this_thread::get_id()),
      FStartTime(std::chrono::steady_clock::now()),
      FWaitBlocker(std::make_shared<TJobWaitForBlocker>())
{
}

TJobContext::~TJobContext() = default;

void TJobContext::Add(TJob* AJob)
{
  std::lock_guard lock(FLock);
  ResetCompleted();
  AJob->FPriority = {static_cast<std::uint16_t>(std::min<std::size_t>(FJobs.size(), 65535))};
  FJobs.emplace_back(AJob);
  if (IsOwnerThread() && !AJob->ImmediateMode()) FNewJobs.push_back(AJob);
}

void TJobContext::JobMade(TJob* AJob)
{
  bool cancel = false;
  {
    std::lock_guard lock(FLock);
    AJob->FMade = true;
    cancel = AJob->FCancelWhenMade;
  }
  if (cancel) AJob->Cancel();
}

void TJobContext::CancelJobs()
{
  for (std::size_t i = 0;; ++i) {
    TJob* job = nullptr;
    {
      std::lock_guard lock(FLock);
      if (i >= FJobs.size()) return;
      job = FJobs[i].get();
      if (!job->FMade) {
        job->FCancelWhenMade = true;
        continue;
      }
    }
    job->Cancel();
  }
}

void TJobContext::ResetCompleted()
{
  if (!IsCompleted()) return;
  FStatus = jcsNew;
  FWaitBlocker->Reblock();
}

void TJobContext::Run()
{
  std::vector<TJob*> batch;
  bool completeNow = false;
  bool startTimer = false;
  {
    std::lock_guard lock(FLock);
    if (IsCompleted()) return;
    completeNow = FStatus == jcsNew && FJobs.empty();
    if (FStatus == jcsNew) {
      FStatus = jcsRunning;
      FStartTime = std::chrono::steady_clock::now();
      startTimer = !FJobs.empty() && (OnProgressStart || OnProgressUpdate);
    }
    batch.swap(FNewJobs);
  }
  if (startTimer) RunOnMainThread([this] { StartProgressTimer(); });
  if (!batch.empty()) JobManager()->Enqueue(batch);
  if (completeNow) RunOnMainThread([this] { JobsCompleted(); });
}

void TJobContext::StartProgressTimer()
{
  if (!FProgressTimer) FProgressTimer = std::make_unique<TVtMainThreadTimer>([this] { ProgressTick(); });
  FProgressTimer->SetInterval(ShowProgressImmediately ? 1 : 500);
  FProgressTimer->SetEnabled(true);
}

void TJobContext::ProgressTick()
{
  if (FProgressTimer && FProgressTimer->Interval() < 500) FProgressTimer->SetInterval(500);
  if (!FProgressStarted) {
    FProgressStarted = true;
    if (OnProgressStart) OnProgressStart(this);
  }
  ProgressChanged();
}

void TJobContext::ProgressChanged()
{
  if (!OnProgressUpdate) return;
  std::int64_t completed = 0;
  std::int64_t total = 0;
  std::int32_t completedJobs = 0;
  std::int32_t totalJobs = 0;
  bool hasRunning = false;
  std::string description;
  {
    std::lock_guard lock(FLock);
    for (const auto& job : FJobs) {
      // One still being made is not reached before MakeJob returns.
      if (!job->FMade) continue;
      const TJobStatus s = job->Status();
      const std::int64_t position = job->ProgressPosition();
      const std::int64_t max = job->ProgressMax();
      const std::int32_t overhead = job->GetProgressOverhead();
      total += max + overhead;
      completed += position;
      if (s >= jsRunning && s != jsSuccessPendingCommit) {
        completed += overhead;
        if (!IsFinalJobStatus(s)) hasRunning = true;
      }
      if (job->Counted()) {
        ++totalJobs;
        if (IsFinalJobStatus(s)) ++completedJobs;
      }
      if (description.empty() && s == jsRunning) {
        description = job->InfoString();
        if (max > 0 && position <= max)
          description += "   " + VtByteCountToStr(position, false) + "/" + VtByteCountToStr(max, false);
      }
    }
  }
  if (description.empty()) description = Paused() ? "Paused" : "Waiting";
  if (total != 0) OnProgressUpdate(this, completed, total, completedJobs, totalJobs, hasRunning, description);
}

void TJobContext::JobCompleted(TJob* AJob)
{
  if (AJob->Status() == jsError) JobErrored(AJob);
  bool allDone = false;
  std::int32_t pass = 0;
  std::vector<TJob*> jobs;
  {
    std::lock_guard lock(FLock);
    ++FCompletedCount;
    if (AJob->Counted()) ++(AJob->Status() == jsSuccess ? FSucceededCount : FFailedCount);
    allDone = FCompletedCount == static_cast<std::int32_t>(FJobs.size());
    if (allDone) {
      pass = FPassNumber;
      for (const auto& job : FJobs) jobs.push_back(job.get());
    }
  }
  if (!allDone) return;
  for (TJob* job : jobs) job->ContextJobsCompleted(pass);
  {
    std::lock_guard lock(FLock);
    ++FPassNumber;
    allDone = FCompletedCount == static_cast<std::int32_t>(FJobs.size());
  }
  if (allDone) JobsCompleted();
}

void TJobContext::JobErrored(TJob* AJob)
{
  SetErrorStatus();
  if (AJob->HasCapturedError() && !AJob->DependencyError()) {
    {
      std::lock_guard lock(FLock);
      FErrorMessage = AJob->GetErrorString();
    }
    if (OnJobError) OnJobError(this, AJob);
  }
}

void TJobContext::SetErrorStatus()
{
  bool cancel = false;
  {
    std::lock_guard lock(FLock);
    const TJobContextStatus s = FStatus;
    if (s != jcsNew && s != jcsRunning) return;
    FStatus = jcsErroring;
    cancel = CancelOnError;
  }
  if (cancel) Cancel();
}

void TJobContext::CaptureError(const std::string& AMessage)
{
  SetErrorStatus();
  std::lock_guard lock(FLock);
  if (FErrorMessage.empty()) FErrorMessage = AMessage;
}

void TJobContext::ClearErrorStatus()
{
  std::lock_guard lock(FLock);
  if (FStatus == jcsErroring)
    FStatus = jcsRunning;
  else if (FStatus == jcsError)
    FStatus = jcsSuccess;
}

void TJobContext::JobsCompleted()
{
  FProgressTimer.reset();
  {
    std::lock_guard lock(FLock);
    FElapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStartTime).count();
    const TJobContextStatus s = FStatus;
    // A context cancelled while new is cancelled already.
    if (s == jcsCancelling || s == jcsCancelled)
      FStatus = jcsCancelled;
    else if (s == jcsErroring || s == jcsError)
      FStatus = jcsError;
    else
      FStatus = jcsSuccess;
  }
  ProgressChanged();
  if (OnProgressEnd) OnProgressEnd(this);
  try {
    if (OnCompleted) OnCompleted(this);
  } catch (...) {
    VtHandleApplicationException(this, std::current_exception());
  }
  FWaitBlocker->Unblock();
}

void TJobContext::Cancel()
{
  bool wasPaused = false;
  {
    std::lock_guard lock(FLock);
    const TJobContextStatus s = FStatus;
    if (s == jcsSuccess || s == jcsCancelling || s == jcsCancelled || s == jcsError) return;
    if (s == jcsNew)
      FStatus = jcsCancelled;
    else if (s == jcsRunning || !CancelOnError)
      FStatus = jcsCancelling;
    FNewJobs.clear();
    wasPaused = FPaused;
  }
  JobManager()->ContextCancelled(this);
  if (wasPaused) Resume();
}

void TJobContext::Pause()
{
  if (FPaused || IsCancelling()) return;
  FPaused = true;
  JobManager()->ContextPaused(this);
}

void TJobContext::Resume()
{
  bool expected = true;
  if (!FPaused.compare_exchange_strong(expected, false)) return;
  JobManager()->ContextResumed(this);
}

std::uint16_t TJobContext::GetThreadGroup(const std::string& AName)
{
  std::lock_guard lock(FLock);
  if (!FThreadGroups) FThreadGroups = std::make_unique<TVtStringList>();
  int index = FThreadGroups->IndexOf(AName);
  if (index < 0) index = FThreadGroups->Add(AName);
  return static_cast<std::uint16_t>(index + 1);
}

std::shared_ptr<void> TJobContext::SharedData(const std::string& AName) const
{
  std::lock_guard lock(FLock);
  const auto it = FSharedData.find(AName);
  return it == FSharedData.end() ? nullptr : it->second;
}

void TJobContext::SetSharedData(const std::string& AName, std::shared_ptr<void> AObject)
{
  std::lock_guard lock(FLock);
  FSharedData[AName] = std::move(AObject);
}

bool TJobContext::WaitFor()
{
  if (JobCount() == 0) return true;
  // The wait runs the main loop, where the context's owner may free it (in
  // a completion notice): the blocker outlives the wait.
  const IJobWaitForBlocker blocker = FWaitBlocker;
  return blocker->WaitFor();
}

void TJobContext::WaitFor(std::function<void()> AProc)
{
  if (VtIsMainThread()) {
    VtAsyncWait([this] { return !IsCompleted(); }, std::move(AProc));
    return;
  }
  WaitFor();
  AProc();
}

bool TJobContext::IsCancelling() const
{
  const TJobContextStatus s = FStatus;
  return s == jcsCancelling || (s == jcsErroring && CancelOnError);
}

bool TJobContext::IsCompleted() const
{
  const TJobContextStatus s = FStatus;
  return s == jcsSuccess || s == jcsCancelled || s == jcsError;
}

double TJobContext::ElapsedTime() const
{
  std::lock_guard lock(FLock);
  if (IsCompleted()) return FElapsedSeconds;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - FStartTime).count();
}

std::int32_t TJobContext::JobCount() const
{
  std::lock_guard lock(FLock);
  return static_cast<std::int32_t>(FJobs.size());
}

TJob* TJobContext::Jobs(std::int32_t Index) const
{
  std::lock_guard lock(FLock);
  return FJobs.at(static_cast<std::size_t>(Index)).get();
}

bool TJobContext::IsOwnerThread() const
{
  return FOwnerIsMain ? VtIsMainThread() : std::this_thread::get_id() == FOwnerThreadId;
}

std::string TJobContext::ErrorMessage() const
{
  std::lock_guard lock(FLock);
  return FErrorMessage;
}

std::int32_t TJobContext::CompletedCount() const
{
  std::lock_guard lock(FLock);
  return FCompletedCount;
}

std::int32_t TJobContext::SucceededCount() const
{
  std::lock_guard lock(FLock);
  return FSucceededCount;
}

std::int32_t TJobContext::FailedCount() const
{
  std::lock_guard lock(FLock);
  return FFailedCount;
}

std::int32_t TJobContext::PassNumber() const
{
  std::lock_guard lock(FLock);
  return FPassNumber;
}

// ---------------------------------------------------------------------------
// Worker threads

// Runs the jobs the pool gives it, one at a time; ends after 5000 ms without
// work or when the pool goes. Frees itself.
class TJobWorkerThread : public TJobPoolThread {
public:
  explicit TJobWorkerThread(TJobThreadPool* APool) : FPool(APool) {}
  ~TJobWorkerThread() override { FPool->ThreadFreed(this); }

  // Under the pool's lock.
  void SetJob(TThreadJob* AJob)
  {
    FJob = AJob;
    FContext = AJob->Context();
    FGroup = AJob->ThreadGroup();
    FRan = AJob->SetStatus(jsPending, jsRunning);
    Wake();
  }

protected:
  void DoExecute() override;

private:
  friend class TJobThreadPool;

  TJobThreadPool* const FPool;
  // Under the pool's lock.
  TThreadJob* FJob = nullptr;
  TJobContext* FContext = nullptr;
  std::uint16_t FGroup = 0;
  bool FRan = false;  // this worker moved the job to jsRunning and completes it
};

void TJobWorkerThread::DoExecute()
{
  CurrentWorkerPool = FPool;
  TVtKeepAwakeHandle awake = VtPowerKeepAwakeAfter({});
  try {
    // The thread keeps the name its class gave it ("JobWorker") for all its
    // jobs: cut to the system's 15 bytes, "JobWorker (" and a job's
    // description keep four characters of it, and naming the thread for
    // each of thousands of small jobs (and again when it went back to
    // waiting) cost two system calls a job.
    while (!Terminated()) {
      // A negative idle time waits for ever.
      const std::int32_t idleMs = FPool->IdleTimeoutMs();
      const std::int32_t graceMs = idleMs < 0 ? JobWorkerAwakeGraceMs : std::min(idleMs, JobWorkerAwakeGraceMs);
      if (!WaitEvent(0) && !WaitEvent(graceMs)) {
        // Idle: the machine may sleep.
        VtPowerClearKeepAwake(awake);
        awake = 0;
        const bool signalled = WaitEvent(idleMs < 0 ? idleMs : idleMs - graceMs);
        if (Terminated()) break;
        if (!signalled && FPool->ThreadIdleTimeout(this)) break;
        awake = VtPowerKeepAwakeAfter({});
      }
      if (Terminated()) break;
      TThreadJob* job = nullptr;
      bool ran = false;
      {
        std::lock_guard lock(FPool->FLock);
        job = FJob;
        ran = FRan;
      }
      if (!job) continue;
      if (ran && job->Status() == jsRunning) {
        try {
          job->Execute();
        } catch (...) {
          job->CaptureError();
        }
      }
      FPool->JobFinished(this);
    }
  } catch (...) {
    FPool->ThreadFailed(this);
    VtHandleApplicationException(this, std::current_exception());
  }
  VtPowerClearKeepAwake(awake);
}

// ---------------------------------------------------------------------------
// The worker pool

int JobDefaultMaxWorkers()
{
  return std::max(8, 4 * static_cast<int>(std::thread::hardware_concurrency()));
}

TJobThreadPool::TJobThreadPool() : FMaxWorkers(JobDefaultMaxWorkers()) {}

TJobThreadPool::~TJobThreadPool()
{
  // A worker that has just finished a job may still be on its way to the
  // idle list: it is ended when it gets there.
  for (;;) {
    {
      std::lock_guard lock(FLock);
      for (TJobWorkerThread* worker : FIdle) {
        FExiting.push_back(worker);
        worker->Stop();
      }
      FIdle.clear();
      if (FExiting.empty() && FBusy.empty()) break;
    }
    if (VtIsMainThread())
      VtProcessMainThreadCalls(1);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void TJobThreadPool::SetMaxWorkers(int Value)
{
  std::lock_guard lock(FLock);
  FMaxWorkers = std::max(1, Value);
  FillSlots();
}

void TJobThreadPool::SetIdleTimeoutMs(int Value)
{
  std::lock_guard lock(FLock);
  FIdleTimeoutMs = std::max(1, Value);
  for (TJobWorkerThread* worker : FIdle) worker->Wake();
}

int TJobThreadPool::BusyCount()
{
  std::lock_guard lock(FLock);
  return static_cast<int>(FBusy.size());
}

int TJobThreadPool::IdleCount()
{
  std::lock_guard lock(FLock);
  return static_cast<int>(FIdle.size());
}

int TJobThreadPool::ActiveCount()
{
  std::lock_guard lock(FLock);
  return FActive;
}

int TJobThreadPool::WaitingCount()
{
  std::lock_guard lock(FLock);
  return FWaiting.Count() + static_cast<int>(FHeld.size());
}

TJobThreadPool::TGroupItem* TJobThreadPool::FindGroup(TJobContext* AContext, std::uint16_t AGroup)
{
  for (const auto& item : FGroups)
    if (item->Context == AContext && item->Group == AGroup) return item.get();
  return nullptr;
}

void TJobThreadPool::FreeGroup(TGroupItem* AItem)
{
  for (auto& item : FGroups)
    if (item.get() == AItem) {
      // The last item takes the freed one's place.
      item = std::move(FGroups.back());
      FGroups.pop_back();
      return;
    }
}

void TJobThreadPool::Enqueue(const std::vector<TThreadJob*>& AJobs)
{
  std::lock_guard lock(FLock);
  for (TThreadJob* job : AJobs) {
    if (job->Status() != jsPending) continue;
    const std::uint16_t group = job->ThreadGroup();
    if (group == 0) {
      StartJob(job);
      continue;
    }
    TGroupItem* item = FindGroup(job->Context(), group);
    if (!item) {
      if (FGroups.size() == FGroups.capacity())
        FGroups.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(FGroups.size()), 10)));
      FGroups.push_back(std::make_unique<TGroupItem>());
      item = FGroups.back().get();
      item->Context = job->Context();
      item->Group = group;
    }
    if (item->Running) {
      item->Queue.Add(job);
    } else {
      item->Running = job;
      StartJob(job);
    }
  }
}

void TJobThreadPool::StartJob(TThreadJob* AJob)
{
  if (FActive < MaxWorkers() && static_cast<int>(FBusy.size()) < HardCeiling())
    RunOnWorker(AJob, nullptr);
  else
    FWaiting.Add(AJob);
}

void TJobThreadPool::RunOnWorker(TThreadJob* AJob, TJobWorkerThread* AWorker)
{
  if (const std::uint16_t group = AJob->ThreadGroup())
    if (TGroupItem* item = FindGroup(AJob->Context(), group)) item->Started = true;
  if (AWorker) {
    AWorker->SetJob(AJob);
    return;
  }
  if (!FIdle.empty()) {
    AWorker = FIdle.back();
    FIdle.pop_back();
    FBusy.push_back(AWorker);
    ++FActive;
    AWorker->SetJob(AJob);
    return;
  }
  auto worker = std::make_unique<TJobWorkerThread>(this);
  FBusy.push_back(worker.get());
  ++FActive;
  worker->SetJob(AJob);
  worker->Start();
  worker.release();  // frees itself when it ends
}

TThreadJob* TJobThreadPool::TakeWaiting()
{
  while (!FWaiting.IsEmpty()) {
    auto* job = static_cast<TThreadJob*>(FWaiting.RemoveTop());
    if (job->Context()->Paused()) {
      FHeld.push_back(job);
      continue;
    }
    return job;
  }
  return nullptr;
}

void TJobThreadPool::FillSlots()
{
  while (FActive < MaxWorkers() && static_cast<int>(FBusy.size()) < HardCeiling()) {
    TThreadJob* job = TakeWaiting();
    if (!job) break;
    RunOnWorker(job, nullptr);
  }
}

void TJobThreadPool::AdvanceGroup(TGroupItem* AItem, TJobWorkerThread* AWorker)
{
  AItem->Running = nullptr;
  AItem->Started = false;
  if (AItem->Queue.IsEmpty()) {
    FreeGroup(AItem);
    return;
  }
  if (AItem->Paused) return;
  auto* next = static_cast<TThreadJob*>(AItem->Queue.RemoveTop());
  AItem->Running = next;
  // The group goes on on the worker that ran its previous job.
  if (AWorker)
    RunOnWorker(next, AWorker);
  else
    StartJob(next);
}

void TJobThreadPool::JobFinished(TJobWorkerThread* AWorker)
{
  TThreadJob* job = nullptr;
  bool ran = false;
  {
    std::lock_guard lock(FLock);
    job = AWorker->FJob;
    ran = AWorker->FRan;
    AWorker->FJob = nullptr;
    AWorker->FRan = false;
  }
  // Outside the pool's lock: completion takes the dependency lock. From here
  // on the job may be gone; it is only compared.
  if (ran) job->Completed();
  std::lock_guard lock(FLock);
  if (AWorker->FGroup != 0)
    if (TGroupItem* item = FindGroup(AWorker->FContext, AWorker->FGroup); item && item->Running == job)
      AdvanceGroup(item, AWorker);
  if (!AWorker->FJob && FActive <= MaxWorkers())
    if (TThreadJob* next = TakeWaiting()) RunOnWorker(next, AWorker);
  if (!AWorker->FJob) {
    EraseFirst(FBusy, AWorker);
    FIdle.push_back(AWorker);
    --FActive;
  }
}

bool TJobThreadPool::ThreadIdleTimeout(TJobWorkerThread* AWorker)
{
  std::lock_guard lock(FLock);
  const auto it = std::find(FIdle.begin(), FIdle.end(), AWorker);
  if (it == FIdle.end()) return AWorker->Terminated();  // a job came at the same moment
  FIdle.erase(it);
  FExiting.push_back(AWorker);
  return true;
}

void TJobThreadPool::ThreadFailed(TJobWorkerThread* AWorker)
{
  std::lock_guard lock(FLock);
  EraseFirst(FIdle, AWorker);
  if (std::find(FBusy.begin(), FBusy.end(), AWorker) != FBusy.end()) {
    EraseFirst(FBusy, AWorker);
    --FActive;
  }
  if (std::find(FExiting.begin(), FExiting.end(), AWorker) == FExiting.end()) FExiting.push_back(AWorker);
}

void TJobThreadPool::ThreadFreed(TJobWorkerThread* AWorker)
{
  std::lock_guard lock(FLock);
  EraseFirst(FExiting, AWorker);
  // A pool being freed stops its workers and waits on the main thread,
  // running its calls, for the last to go: an empty call wakes it now
  // instead of at its next look.
  if (AWorker->Terminated() && FExiting.empty() && FBusy.empty() && !VtIsMainThread()) VtQueueOnMainThread([] {});
}

void TJobThreadPool::WorkerBlocked()
{
  std::lock_guard lock(FLock);
  --FActive;
  FillSlots();
}

void TJobThreadPool::WorkerUnblocked()
{
  std::lock_guard lock(FLock);
  ++FActive;
}

void TJobThreadPool::Cancel(TJobContext* AContext)
{
  std::lock_guard lock(FLock);
  std::vector<TJob*> waiting;
  for (int i = 0; i < FWaiting.Count(); ++i)
    if (FWaiting.Items(i)->Context() == AContext) waiting.push_back(FWaiting.Items(i));
  for (TJob* job : waiting) FWaiting.Delete(job);
  std::erase_if(FHeld, [AContext](TThreadJob* job) { return job->Context() == AContext; });
  for (std::size_t i = FGroups.size(); i-- > 0;) {
    TGroupItem* item = FGroups[i].get();
    if (item->Context != AContext) continue;
    item->Queue.Clear();
    if (item->Running && !item->Started) item->Running = nullptr;
    if (!item->Running) FreeGroup(item);
  }
}

void TJobThreadPool::Cancel(TJob* AJob)
{
  std::lock_guard lock(FLock);
  bool waiting = AJob->FQueueOwner == &FWaiting;
  if (const auto it = std::find(FHeld.begin(), FHeld.end(), AJob); it != FHeld.end()) {
    FHeld.erase(it);
    waiting = true;
  }
  if (AJob->FQueueOwner) AJob->FQueueOwner->Delete(AJob);
  if (!waiting) return;
  // A group's next job that was still waiting for a worker: the group goes on.
  if (auto* job = dynamic_cast<TThreadJob*>(AJob); job && job->ThreadGroup() != 0)
    if (TGroupItem* item = FindGroup(job->Context(), job->ThreadGroup()); item && item->Running == job)
      AdvanceGroup(item, nullptr);
}

void TJobThreadPool::Reprioritize(TJob* AJob)
{
  std::lock_guard lock(FLock);
  if (AJob->FQueueOwner) AJob->FQueueOwner->Reprioritize(AJob);
}

void TJobThreadPool::Pause(TJobContext* AContext)
{
  std::lock_guard lock(FLock);
  for (const auto& item : FGroups)
    if (item->Context == AContext) item->Paused = true;
}

void TJobThreadPool::Resume(TJobContext* AContext)
{
  std::lock_guard lock(FLock);
  std::vector<TThreadJob*> starts;
  for (const auto& item : FGroups) {
    if (item->Context != AContext) continue;
    item->Paused = false;
    if (!item->Running && !item->Queue.IsEmpty()) {
      item->Running = static_cast<TThreadJob*>(item->Queue.RemoveTop());
      item->Started = false;
      starts.push_back(item->Running);
    }
  }
  // Not inside the loop: starting a job may move the items.
  for (TThreadJob* job : starts) StartJob(job);
  std::vector<TThreadJob*> held;
  std::erase_if(FHeld, [&](TThreadJob* job) {
    if (job->Context() != AContext) return false;
    held.push_back(job);
    return true;
  });
  for (TThreadJob* job : held) FWaiting.Add(job);
  FillSlots();
}

// ---------------------------------------------------------------------------
// The job manager

struct TJobManager::TSyncRequest {
  TJob* Job = nullptr;
  TJobSynchronizeProc Proc;
  TJobSynchronizedAsyncProc AsyncProc;
  std::shared_ptr<Exception> Error;
  std::mutex Lock;
  std::condition_variable Event;
  bool Done = false;

  // Notifies under the lock: the waiter frees the request as soon as it sees
  // Done.
  void SetDone()
  {
    std::lock_guard lock(Lock);
    Done = true;
    Event.notify_all();
  }
};

TJobManager::TJobManager() : FResourcePool(std::make_unique<TJobResourcePool>()) {}

TJobManager::~TJobManager()
{
  // Its ticks would reach the manager while the pools wind down.
  FBatchTick.reset();
}

void TJobManager::Enqueue(TJob* AJob)
{
  bool request = false;
  {
    std::lock_guard lock(FNewJobsLock);
    if (!AJob->SetStatus(jsNew, jsNeedsInit)) return;
    if (AJob->Context()->Paused()) {
      FParked.push_back(AJob);
    } else {
      request = FQueueDepth == 0 && FNewJobs.empty();
      FNewJobs.push_back(AJob);
    }
  }
  if (request) QueueSyncProc();
}

void TJobManager::Enqueue(const std::vector<TJob*>& AJobs)
{
  BeginQueue();
  {
    std::lock_guard lock(FNewJobsLock);
    for (TJob* job : AJobs) {
      if (!job->SetStatus(jsNew, jsNeedsInit)) continue;
      (job->Context()->Paused() ? FParked : FNewJobs).push_back(job);
    }
  }
  EndQueue();
}

void TJobManager::BeginQueue() { ++FQueueDepth; }

void TJobManager::EndQueue()
{
  if (--FQueueDepth == 0) QueueSyncProc();
}

void TJobManager::JobCompleted(TJob* AJob)
{
  FCompleted.Push(AJob);
  // A batching thread leaves it to the main-thread step's tick.
  if (BatchingCompletionsFor != this) QueueSyncProc();
}

void TJobManager::BeginBatchedCompletions()
{
  BatchingCompletionsFor = this;
  ++FBatchingThreads;
  // A step after the count went up starts the tick.
  QueueSyncProc();
}

void TJobManager::EndBatchedCompletions()
{
  BatchingCompletionsFor = nullptr;
  --FBatchingThreads;
  // A step after the count went down collects the rest and stops the tick.
  QueueSyncProc();
}

void TJobManager::UpdateBatchedCompletionsTick()
{
  const bool batching = FBatchingThreads.load() > 0;
  if (!FBatchTick) {
    if (!batching) return;
    FBatchTick = std::make_unique<TVtMainThreadTimer>([this] { QueueSyncProc(); });
    FBatchTick->SetInterval(BatchedCompletionsTickMs);
  }
  if (FBatchTick->Enabled() != batching) FBatchTick->SetEnabled(batching);
}

void TJobManager::JobCancelled(TJob* AJob)
{
  if (AJob->ImmediateMode()) return;
  std::lock_guard newJobsLock(FNewJobsLock);
  if (AJob->Status() == jsNeedsInit) {
    EraseFirst(FNewJobs, AJob);
    EraseFirst(FParked, AJob);
    return;
  }
  std::lock_guard pendingLock(FPendingLock);
  if (AJob->Status() == jsPending) {
    if (AJob->FInPendingList) {
      EraseFirst(FPending, AJob);
      AJob->FInPendingList = false;
    }
    EraseFirst(FParked, AJob);
  }
  if (auto* job = dynamic_cast<TThreadJob*>(AJob)) {
    if (job->Synchronized())
      EraseFirst(FSynchronizedJobs, job);
    else
      FThreadPool.Cancel(job);
  } else if (dynamic_cast<TResourceJob*>(AJob)) {
    FResourcePool->Cancel(AJob);
  }
}

void TJobManager::JobUnblocked(TJob* AJob)
{
  {
    std::lock_guard lock(FPendingLock);
    if (AJob->Status() != jsPending || AJob->FInPendingList) return;
    FPending.push_back(AJob);
    AJob->FInPendingList = true;
  }
  QueueSyncProc();
}

void TJobManager::NotifyDependents(TJob* AJob)
{
  {
    std::lock_guard lock(FDependencyLock);
    FDeferredNotices.push_back(AJob);
  }
  QueueSyncProc();
}

void TJobManager::RemoveContextJobs(std::vector<TJob*>& AList, TJobContext* AContext)
{
  std::erase_if(AList, [AContext](TJob* job) { return job->Context() == AContext; });
}

void TJobManager::ContextCancelled(TJobContext* AContext)
{
  {
    std::lock_guard newJobsLock(FNewJobsLock);
    std::lock_guard pendingLock(FPendingLock);
    RemoveContextJobs(FNewJobs, AContext);
    RemoveContextJobs(FParked, AContext);
    std::erase_if(FPending, [AContext](TJob* job) {
      if (job->Context() != AContext) return false;
      job->FInPendingList = false;
      return true;
    });
    std::erase_if(FSynchronizedJobs, [AContext](TThreadJob* job) { return job->Context() == AContext; });
    FThreadPool.Cancel(AContext);
    FResourcePool->Cancel(AContext);
  }
  AContext->CancelJobs();
}

void TJobManager::ContextPaused(TJobContext* AContext)
{
  {
    std::lock_guard newJobsLock(FNewJobsLock);
    std::erase_if(FNewJobs, [&](TJob* job) {
      if (job->Context() != AContext) return false;
      FParked.push_back(job);
      return true;
    });
    std::lock_guard pendingLock(FPendingLock);
    std::erase_if(FPending, [&](TJob* job) {
      if (job->Context() != AContext) return false;
      job->FInPendingList = false;
      FParked.push_back(job);
      return true;
    });
  }
  FThreadPool.Pause(AContext);
  FResourcePool->Pause(AContext);
  QueueSyncProc();
}

void TJobManager::ContextResumed(TJobContext* AContext)
{
  {
    std::lock_guard newJobsLock(FNewJobsLock);
    std::lock_guard pendingLock(FPendingLock);
    std::erase_if(FParked, [&](TJob* job) {
      if (job->Context() != AContext) return false;
      if (job->Status() == jsNeedsInit) {
        FNewJobs.push_back(job);
      } else if (job->Status() == jsPending && !job->FInPendingList) {
        FPending.push_back(job);
        job->FInPendingList = true;
      }
      return true;
    });
  }
  FThreadPool.Resume(AContext);
  FResourcePool->Resume(AContext);
  QueueSyncProc();
}

void TJobManager::WaitForRequest(TSyncRequest& ARequest)
{
  FSyncQueue.Push(&ARequest);
  QueueSyncProc();
  TJobWorkerBlockScope scope;
  std::unique_lock lock(ARequest.Lock);
  ARequest.Event.wait(lock, [&ARequest] { return ARequest.Done; });
}

void TJobManager::JobSynchronized(TJob* AJob, const TJobSynchronizeProc& AProc)
{
  if (AJob->IsCancelled()) throw EJobCancelled();
  if (VtIsMainThread()) {
    AProc(AJob);
    return;
  }
  TSyncRequest request;
  request.Job = AJob;
  request.Proc = AProc;
  WaitForRequest(request);
  if (request.Error) request.Error->Raise();
}

void TJobManager::JobSynchronizedAsync(TJob* AJob, TJobSynchronizedAsyncProc AProc)
{
  if (AJob->IsCancelled()) throw EJobCancelled();
  // On the main thread the wait could never end.
  if (VtIsMainThread()) throw EVtAssertionFailed("SynchronizedAsync called on the main thread");
  TSyncRequest request;
  request.Job = AJob;
  request.AsyncProc = std::move(AProc);
  WaitForRequest(request);
  if (request.Error) request.Error->Raise();
}

void TJobManager::QueueIdleNotification(TJobManagerIdleEvent AEvent)
{
  std::lock_guard lock(FIdleLock);
  FIdleNotifications.push_back(std::move(AEvent));
}

void TJobManager::SetPaused(bool Value)
{
  if (Value == FPaused) return;
  // Held from pause to unpause; across main-thread turns, so outside the
  // checked order (the main thread does no engine work meanwhile).
  if (Value) {
    FNewJobsLock.LockHeld();
    FPendingLock.LockHeld();
    FThreadPool.Lock().LockHeld();
    FResourcePool->Lock().LockHeld();
    FPaused = true;
  } else {
    FResourcePool->Lock().UnlockHeld();
    FThreadPool.Lock().UnlockHeld();
    FPendingLock.UnlockHeld();
    FNewJobsLock.UnlockHeld();
    FPaused = false;
    QueueSyncProc();
  }
}

void TJobManager::SyncProc()
{
  UpdateBatchedCompletionsTick();
  if (FPaused) return;
  RunSyncRequests();
  RunSynchronizedJobs();
  for (;;) {
    DeliverDeferredNotices();
    FinalizeCompletedJobs();
    // A batch is initialised as a whole, once it is complete.
    if (FQueueDepth > 0) return;
    InitNewJobs();
    bool newJobs = false;
    {
      std::lock_guard lock(FNewJobsLock);
      newJobs = !FNewJobs.empty();
    }
    if (FCompleted.IsEmpty() && !newJobs) break;
  }
  DispatchPendingJobs();
  SendIdleNotifications();
}

void TJobManager::RunSyncRequests()
{
  void* p = nullptr;
  while (FSyncQueue.Pop(p)) {
    auto* request = static_cast<TSyncRequest*>(p);
    if (request->AsyncProc) {
      auto busy = std::make_shared<std::atomic<bool>>(true);
      try {
        request->AsyncProc(busy);
      } catch (...) {
        request->Error = VtCaptureException();
        request->SetDone();
        continue;
      }
      VtAsyncWait([busy] { return busy->load(); }, [request] { request->SetDone(); });
      continue;
    }
    // Served on even when the procedure runs a nested main loop.
    QueueSyncProc();
    try {
      request->Proc(request->Job);
    } catch (...) {
      request->Error = VtCaptureException();
    }
    request->SetDone();
  }
}

void TJobManager::RunSynchronizedJobs()
{
  for (;;) {
    TThreadJob* job = nullptr;
    {
      std::lock_guard lock(FPendingLock);
      if (FSynchronizedJobs.empty()) return;
      job = FSynchronizedJobs.front();
      FSynchronizedJobs.erase(FSynchronizedJobs.begin());
    }
    QueueSyncProc();
    if (!job->SetStatus(jsPending, jsRunning)) continue;
    try {
      job->Execute();
    } catch (...) {
      job->CaptureError();
    }
    job->Completed();
  }
}

void TJobManager::DeliverDeferredNotices()
{
  for (;;) {
    TJob* job = nullptr;
    {
      std::lock_guard lock(FDependencyLock);
      if (FDeferredNotices.empty()) return;
      job = FDeferredNotices.front();
      FDeferredNotices.erase(FDeferredNotices.begin());
    }
    // Outside the lock: releasing a dependent takes the list locks.
    job->NotifyDependents();
  }
}

bool TJobManager::FinalizeCompletedJobs()
{
  bool any = false;
  void* p = nullptr;
  while (FCompleted.Pop(p)) {
    any = true;
    QueueSyncProc();
    try {
      static_cast<TJob*>(p)->Finalize();
    } catch (...) {
      VtHandleApplicationException(this, std::current_exception());
    }
  }
  return any;
}

void TJobManager::InitNewJobs()
{
  std::vector<TJob*> batch;
  {
    std::lock_guard lock(FNewJobsLock);
    batch.swap(FNewJobs);
  }
  // A long batch is handed on in slices: the pools start on the first jobs
  // while the main thread initialises the rest.
  constexpr std::size_t Slice = 256;
  for (std::size_t first = 0; first < batch.size(); first += Slice) {
    const std::size_t end = std::min(batch.size(), first + Slice);
    // Init runs outside the locks: it may add dependencies, which take the
    // dependency lock.
    for (std::size_t i = first; i < end; ++i) {
      TJob* job = batch[i];
      try {
        if (!job->SetStatus(jsNeedsInit, jsPending)) continue;  // cancelled meanwhile
        try {
          job->Init();
        } catch (...) {
          job->CaptureError();
          if (!job->IsCompleted()) job->Completed();
        }
      } catch (...) {
        VtHandleApplicationException(this, std::current_exception());
      }
    }
    {
      std::lock_guard lock(FPendingLock);
      for (std::size_t i = first; i < end; ++i) {
        TJob* job = batch[i];
        // Blocked jobs come back through JobUnblocked.
        if (job->IsRunnable() && !job->FInPendingList) {
          FPending.push_back(job);
          job->FInPendingList = true;
        }
      }
    }
    if (end < batch.size()) DispatchPendingJobs();
  }
}

void TJobManager::DispatchPendingJobs(bool AResourceJobsOnly)
{
  // A manager winding down (the resource pool is freed before the worker
  // pool, whose end still serves the main thread) dispatches nothing more.
  if (!FResourcePool) return;
  TJobAfterUnlock after;
  {
    std::lock_guard newJobsLock(FNewJobsLock);
    std::lock_guard pendingLock(FPendingLock);
    if (FPending.empty()) return;
    const bool hadSynchronized = !FSynchronizedJobs.empty();
    std::vector<TThreadJob*> threadJobs;
    std::vector<TResourceJob*> resourceJobs;
    std::vector<TJob*> kept;
    for (TJob* job : FPending) {
      auto* resourceJob = dynamic_cast<TResourceJob*>(job);
      if (AResourceJobsOnly && (!resourceJob || job->Context()->Paused())) {
        // Left for the main-thread step, which parks or dispatches them.
        kept.push_back(job);
        continue;
      }
      job->FInPendingList = false;
      if (job->Status() != jsPending) continue;
      if (job->Context()->Paused()) {
        FParked.push_back(job);
        continue;
      }
      if (auto* threadJob = dynamic_cast<TThreadJob*>(job)) {
        if (threadJob->Synchronized())
          FSynchronizedJobs.push_back(threadJob);
        else
          threadJobs.push_back(threadJob);
      } else if (resourceJob) {
        resourceJobs.push_back(resourceJob);
      } else {
        // A plain job that was started has nothing to run.
        after.Add([job] { job->Completed(); });
      }
    }
    FPending.swap(kept);
    if (!hadSynchronized && !FSynchronizedJobs.empty()) QueueSyncProc();
    FThreadPool.Enqueue(threadJobs);
    FResourcePool->Enqueue(resourceJobs, after);
  }
  after.Run();
}

void TJobManager::SubmitPendingJobsToResources() { DispatchPendingJobs(true); }

void TJobManager::SendIdleNotifications()
{
  std::vector<TJobManagerIdleEvent> events;
  {
    std::lock_guard lock(FIdleLock);
    events.swap(FIdleNotifications);
  }
  for (const auto& event : events) {
    try {
      event();
    } catch (...) {
      VtHandleApplicationException(this, std::current_exception());
    }
  }
}

// ---------------------------------------------------------------------------
// Unit functions

namespace {
std::atomic<TJobManager*> JobManagerInstance{nullptr};
}  // namespace

TJobManager* JobManager()
{
  if (TJobManager* manager = JobManagerInstance.load(std::memory_order_acquire)) return manager;
  std::lock_guard lock(JobManagerLock);
  if (!TheJobManager) {
    TheJobManager = std::make_unique<TJobManager>();
    JobManagerInstance.store(TheJobManager.get(), std::memory_order_release);
  }
  return TheJobManager.get();
}

void PauseJobManager() { JobManager()->SetPaused(true); }

void UnpauseJobManager() { JobManager()->SetPaused(false); }

void QueueJobManagerIdleNotification(TJobManagerIdleEvent AEvent)
{
  JobManager()->QueueIdleNotification(std::move(AEvent));
}

void ShutdownJobManager()
{
  std::unique_ptr<TJobManager> manager;
  {
    std::lock_guard lock(JobManagerLock);
    manager = std::move(TheJobManager);
    JobManagerInstance.store(nullptr, std::memory_order_release);
  }
}
