#include "DvJobResources.h"

#include "VtComponent.h"
#include "VtException.h"
#include "VtMainThread.h"
#include "VtPowerMgmt.h"
#include "VtStringLists.h"
#include "VtThreads.h"

#include <pthread.h>

#include <algorithm>
#include <mutex>

namespace {

constexpr std::size_t MaxResourceThreadNameBytes = 15;
constexpr const char* ResourceUnavailableMessage = "Resource is unavailable";

thread_local TJob* CurrentResourceJob = nullptr;
thread_local TJobConnection* CurrentResourceConnection = nullptr;

template <typename T>
bool RemoveResourceListItem(std::vector<T>& AList, T AItem)
{
  const auto it = std::find(AList.begin(), AList.end(), AItem);
  if (it == AList.end()) return false;
  AList.erase(it);
  return true;
}

// Inside an exception handler: the exception being handled, its message
// cleaned by the resource, captured on AJob.
void CaptureResourceError(TJobResource* AResource, TJob* AJob)
{
  VtNotifyIfBadException();
  const std::shared_ptr<Exception> e = VtCaptureException();
  try {
    if (AResource && e) AResource->CleanupErrorMessage(*e);
  } catch (...) {
    VtNotifyIfBadException();
  }
  AJob->CaptureError(e);
}

}  // namespace

TJob* ThreadResourceJob() { return CurrentResourceJob; }
TJobConnection* ThreadResourceConnection() { return CurrentResourceConnection; }

// ---------------------------------------------------------------------------
// Deferred ends

TJobAfterUnlock::~TJobAfterUnlock() { Run(); }

void TJobAfterUnlock::Run()
{
  std::vector<std::function<void()>> actions;
  actions.swap(FActions);
  for (const auto& action : actions) {
    try {
      action();
    } catch (...) {
      VtHandleApplicationException(this, std::current_exception());
    }
  }
}

// ---------------------------------------------------------------------------
// Pool items

struct TJobResourcePool::TContextItem {
  TJobContext* Context = nullptr;
  TJobPriorityQueue Queue;
  std::vector<TResourceJob*> Running;
  std::int64_t LastServed = 0;
  bool Paused = false;
};

struct TJobResourcePool::TResourceItem {
  TJobResource* Resource = nullptr;
  std::vector<TJobResourceThread*> Idle;  // the most recently idled last
  std::vector<TJobResourceThread*> Busy;
  std::vector<TJobResourceThread*> Closing;
  std::vector<std::unique_ptr<TContextItem>> Contexts;
  std::int64_t FinishedSerial = 0;
  // Read from the resource when the item is made; MaxConnections is
  // lowered after connection failures.
  std::int32_t MaxConnections = 1;
  std::int32_t MaxConnectionsPerContext = 1;
  std::int32_t IdleTimeout = 500;
  // CloseAllConnections is running; Closed once no thread is left.
  bool ClosingAll = false;
  bool Closed = false;

  int Active() const { return static_cast<int>(Busy.size() + Closing.size()); }
  int Threads() const { return static_cast<int>(Idle.size() + Busy.size() + Closing.size()); }
};

// ---------------------------------------------------------------------------
// Connection threads

// Owns one connection of a resource from creation to close and runs the
// resource's jobs on it; frees itself when it ends.
class TJobResourceThread : public TJobPoolThread {
public:
  TJobResourceThread(TJobResourcePool* APool, TJobResource* AResource) : FPool(APool), FResource(AResource) {}
  ~TJobResourceThread() override { FPool->ThreadFreed(this); }

  // Under the pool's lock.
  void SetJob(TResourceJob* AJob)
  {
    FJob = AJob;
    FContext = AJob->Context();
    Wake();
  }

protected:
  void DoExecute() override;

private:
  friend class TJobResourcePool;

  TResourceJob* CurrentJob()
  {
    std::lock_guard lock(FPool->FLock);
    return FJob;
  }
  void SetName(const std::string& AState);
  bool Open(TResourceJob* AJob);
  void Close();
  void RunJob(TResourceJob* AJob, bool& ALeave);
  bool HandleFailure(TResourceJob* AJob, const std::shared_ptr<Exception>& E, bool& ALeave);
  void FinishJob(TResourceJob* AJob);
  void Commit();
  void Serve();

  TJobResourcePool* const FPool;
  TJobResource* const FResource;
  std::unique_ptr<TJobConnection> FConnection;
  std::vector<TJob*> FPendingCommit;
  bool FClosed = true;  // closed since it was last opened
  // Under the pool's lock.
  TResourceJob* FJob = nullptr;
  TJobContext* FContext = nullptr;
  TJobConnection* FSharedConnection = nullptr;  // FConnection while it may be used
  // This thread's own: the resource's class name and the name last given.
  std::string FClassName;
  std::string FThreadName;
};

void TJobResourceThread::SetName(const std::string& AState)
{
  if (FClassName.empty()) {
    FClassName = VtClassName(typeid(*FResource));
    if (!FClassName.empty()) FClassName.erase(0, 1);
  }
  std::string name = FClassName + " (" + AState + ")";
  name.resize(std::min(name.size(), MaxResourceThreadNameBytes));
  // Naming the thread is a system call: skipped while the (shortened) name
  // stays the same, as it does from job to job of one resource.
  if (name == FThreadName) return;
  pthread_setname_np(pthread_self(), name.c_str());
  FThreadName = std::move(name);
}

bool TJobResourceThread::Open(TResourceJob* AJob)
{
  SetName("OpenConnection");
  // Stands for the opening in the job's context, so that log messages and
  // login prompts go there.
  auto* opening = AJob->Context()->MakeJob<TSimpleJob>();
  opening->SetErrorStringPrefix(AJob->ErrorStringPrefix());
  CurrentResourceJob = opening;
  TJobConnection* connection = FConnection.get();
  FClosed = false;
  try {
    for (;;) {
      FResource->RefreshSettings(connection);
      FResource->UpdateLoginInfo(connection);
      std::shared_ptr<Exception> error;
      try {
        FResource->OpenConnection(connection, opening);
        break;
      } catch (...) {
        error = VtCaptureException();
        if (!error || !FResource->IsLoginError(connection, *error)) throw;
      }
      FResource->RefreshSettings(connection);
      if (!FResource->UpdateLoginInfo(connection) && !FResource->HandleLoginError(connection, *error, opening) &&
          !FResource->PromptForLoginInfo(connection, opening))
        throw EJobCancelled();
    }
  } catch (...) {
    // The job that takes the failure over reports it.
    opening->FDependencyError = true;
    opening->CaptureError();
  }
  CurrentResourceJob = AJob;
  if (opening->Status() == jsNew) {
    opening->Completed();
    return true;
  }
  Close();
  // When other connections work the job moves to one of them and nothing
  // failed: the opening ends cancelled, so that its context does not end in
  // error. Otherwise the jobs take its failure over first.
  if (!FPool->OpenConnectionFailed(this, opening)) opening->SetCancelStatus();
  opening->Completed();
  return false;
}

void TJobResourceThread::Close()
{
  FClosed = true;
  try {
    FResource->CloseConnection(FConnection.get());
  } catch (...) {
    VtNotifyIfBadException();
  }
}

bool TJobResourceThread::HandleFailure(TResourceJob* AJob, const std::shared_ptr<Exception>& E, bool& ALeave)
{
  TJobConnection* connection = FConnection.get();
  FResource->CleanupErrorMessage(*E);
  if (FResource->IsLoginError(connection, *E)) {
    FResource->RefreshSettings(connection);
    if (FResource->UpdateLoginInfo(connection) || FResource->HandleLoginError(connection, *E, AJob) ||
        FResource->PromptForLoginInfo(connection, AJob)) {
      Close();
      if (!Open(AJob)) ALeave = true;
      return !ALeave;
    }
  } else if (FResource->IsDisconnectedError(connection, *E)) {
    Close();
    if (AJob->IsCancelled()) return false;
    if (AJob->FMayReconnect) {
      if (!Open(AJob)) {
        ALeave = true;
        return false;
      }
      AJob->FMayReconnect = false;
      return true;
    }
  }
  AJob->CaptureError(E);
  return false;
}

void TJobResourceThread::RunJob(TResourceJob* AJob, bool& ALeave)
{
  SetName(AJob->InfoString());
  CurrentResourceJob = AJob;
  AJob->FMayReconnect = true;
  TJobConnection* connection = FConnection.get();
  while (AJob->Status() == jsRunning) {
    std::shared_ptr<Exception> error;
    try {
      FResource->RefreshSettings(connection);
      if (!FResource->Connected(connection) && !Open(AJob)) {
        ALeave = true;
        return;
      }
      AJob->Execute(connection);
      return;
    } catch (...) {
      VtNotifyIfBadException();
      error = VtCaptureException();
    }
    // Outside the handler: a login prompt waits for the main thread.
    try {
      if (!HandleFailure(AJob, error, ALeave)) return;
    } catch (...) {
      CaptureResourceError(FResource, AJob);
      return;
    }
  }
}

void TJobResourceThread::FinishJob(TResourceJob* AJob)
{
  // The job leaves the pool's lists before it completes: once completed it
  // may be freed, and a new job may reuse its address.
  FPool->JobEnded(this, AJob);
  CurrentResourceJob = nullptr;
  if (AJob->Status() == jsSuccessPendingCommit)
    FPendingCommit.push_back(AJob);
  else
    AJob->Completed();
  FPool->JobFinished(this);
}

void TJobResourceThread::Commit()
{
  SetName("Committing");
  std::vector<TJob*> jobs;
  jobs.swap(FPendingCommit);
  try {
    FResource->CommitChanges(FConnection.get(), jobs);
  } catch (...) {
    CaptureResourceError(FResource, jobs.front());
    for (std::size_t i = 1; i < jobs.size(); ++i) jobs[i]->CaptureDependencyError(jobs.front());
  }
  for (TJob* job : jobs)
    if (!job->IsCompleted()) job->Completed();
}

namespace {

// How long an idle connection thread keeps its keep-awake hold.
constexpr std::int32_t JobResourceKeepAwakeGraceMs = 250;

}  // namespace

void TJobResourceThread::Serve()
{
  TVtKeepAwakeHandle awake = VtPowerKeepAwakeAfter({});
  // The ends of jobs that follow each other reach the main thread in
  // batches; the first of a run, and whatever is left when the run ends, at
  // once.
  struct TBatchedEnds {
    TJobManager* Manager = nullptr;
    void Begin()
    {
      if (Manager) return;
      Manager = JobManager();
      Manager->BeginBatchedCompletions();
    }
    void End()
    {
      if (!Manager) return;
      Manager->EndBatchedCompletions();
      Manager = nullptr;
    }
    ~TBatchedEnds() { End(); }
  } batched;
  try {
    for (;;) {
      TResourceJob* job = CurrentJob();
      if (!job) {
        batched.End();
        // A batch is committed once no further job waits for the connection.
        if (!FPendingCommit.empty()) {
          Commit();
          continue;
        }
        if (Terminated()) break;
        SetName("Idle");
        // Work that follows at once (the next folder of a listing run) keeps
        // the keep-awake hold: taking one talks to the system bus.
        const std::int32_t timeout = FResource->IdleTimeout();
        const std::int32_t grace = timeout > 0 ? std::min(timeout, JobResourceKeepAwakeGraceMs) : JobResourceKeepAwakeGraceMs;
        if (WaitEvent(grace)) continue;
        VtPowerClearKeepAwake(awake);
        awake = 0;
        const bool signalled = WaitEvent(timeout > 0 ? std::max(timeout - grace, 0) : -1);
        if (!signalled && FPool->ThreadIdleTimeout(this)) continue;  // ends once its commit is done
        awake = VtPowerKeepAwakeAfter({});
        continue;
      }
      bool leave = false;
      RunJob(job, leave);
      // A failed reopening handed the job back to the pool.
      if (leave) break;
      FinishJob(job);
      batched.Begin();
    }
  } catch (...) {
    FPool->ThreadFailed(this);
    VtHandleApplicationException(this, std::current_exception());
  }
  VtPowerClearKeepAwake(awake);
}

void TJobResourceThread::DoExecute()
{
  WaitEvent(-1);
  TResourceJob* job = CurrentJob();
  if (job) {
    SetName("OpenConnection");
    bool created = false;
    try {
      FResource->RefreshSettings(nullptr);
      FConnection = FResource->CreateConnection();
      created = true;
    } catch (...) {
      // Taken over like a failure to open.
      auto* opening = job->Context()->MakeJob<TSimpleJob>();
      opening->FDependencyError = true;
      CaptureResourceError(FResource, opening);
      if (!FPool->OpenConnectionFailed(this, opening)) opening->SetCancelStatus();
      opening->Completed();
    }
    if (created) {
      {
        std::lock_guard lock(FPool->FLock);
        FSharedConnection = FConnection.get();
      }
      CurrentResourceConnection = FConnection.get();
      if (Open(job)) Serve();
      // Leaving: commit what waits, close the connection, free it.
      if (!FPendingCommit.empty()) Commit();
      if (!FClosed) Close();
      {
        std::lock_guard lock(FPool->FLock);
        FSharedConnection = nullptr;
      }
      try {
        FResource->FreeConnection(FConnection.get());
      } catch (...) {
        VtHandleApplicationException(this, std::current_exception());
      }
      FConnection.reset();
      CurrentResourceConnection = nullptr;
    }
  }
  CurrentResourceJob = nullptr;
  FPool->ThreadTerminated(this);
}

// ---------------------------------------------------------------------------
// Resources

TJobConnection::~TJobConnection() = default;

TJobResource::TJobResource() = default;

TJobResource::~TJobResource()
{
  if (!Finalized()) TJobResource::Finalize();
}

TJob* TJobResource::ActiveJob(TJobConnection* AConnection)
{
  if (AConnection && CurrentResourceConnection == AConnection) return CurrentResourceJob;
  return JobManager()->ResourcePool().GetActiveJob(this, AConnection);
}

void TJobResource::Cancel(TJobConnection*) {}
void TJobResource::CleanupErrorMessage(Exception&) {}
void TJobResource::CloseConnection(TJobConnection*) {}
void TJobResource::CommitChanges(TJobConnection*, const std::vector<TJob*>&) {}
bool TJobResource::Connected(TJobConnection*) { return true; }
std::unique_ptr<TJobConnection> TJobResource::CreateConnection() { return nullptr; }

void TJobResource::Finalize()
{
  // Set first: a job that arrives while the connections close fails at once
  // instead of opening a new one.
  if (FFinalized.exchange(true)) return;
  CloseAllConnections();
}

void TJobResource::FreeConnection(TJobConnection*) {}
bool TJobResource::HandleLoginError(TJobConnection*, const Exception&, TJob*) { return false; }
std::int32_t TJobResource::IdleTimeout() { return 500; }
bool TJobResource::IsDisconnectedError(TJobConnection*, const Exception&) { return false; }
bool TJobResource::IsLoginError(TJobConnection*, const Exception&) { return false; }
std::int32_t TJobResource::MaxConnections() { return 1; }
std::int32_t TJobResource::MaxConnectionsPerContext() { return 1; }
void TJobResource::OpenConnection(TJobConnection*, TJob*) {}

bool TJobResource::PromptForLoginInfo(TJobConnection* AConnection, TJob* AJob)
{
  if (AJob->IsCancelled()) throw EJobCancelled();
  auto entered = std::make_shared<std::atomic<bool>>(false);
  TComponent* owner = AJob->Context()->Owner();
  AJob->SynchronizedAsync([this, AConnection, owner, entered](const TJobBusyFlag& Busy) {
    PromptForLoginInfo(AConnection, owner, [entered, Busy](bool AEntered) {
      entered->store(AEntered);
      Busy->store(false);
    });
  });
  return entered->load();
}

void TJobResource::PromptForLoginInfo(TJobConnection*, TComponent*, TJobLoginDone ADone) { ADone(false); }
void TJobResource::RefreshSettings(TJobConnection*) {}
bool TJobResource::UpdateLoginInfo(TJobConnection*) { return false; }

// A resource the pool never served has nothing to close, and its end does
// not bring up the job manager (entries free resources also at exit).
void TJobResource::CloseAllConnections()
{
  if (FServed) JobManager()->ResourcePool().CloseAllConnections(this);
}

void TJobResource::CloseIdleConnections()
{
  if (FServed) JobManager()->ResourcePool().CloseIdleConnections(this);
}

void TJobResource::Log(const std::string& AText, TDvLogMessageType AType)
{
  if (TJob* job = CurrentResourceJob) job->Context()->Log(AText, AType, this, nullptr);
}

void TJobResource::Log(const TStringList& AStrings, TDvLogMessageType AType)
{
  if (TJob* job = CurrentResourceJob) job->Context()->Log(AStrings, AType, this, nullptr);
}

// ---------------------------------------------------------------------------
// Resource jobs

TResourceJob::TResourceJob(TJobContext* AContext, TJobResource* AResource) : TJob(AContext), FResource(AResource) {}

void TResourceJob::SetResource(TJobResource* AResource)
{
  if (Status() >= jsRunning) throw EJobError("The resource of a started job cannot change");
  FResource = AResource;
}

void TResourceJob::CompletedPendingCommit()
{
  if (!SetStatus(jsRunning, jsSuccessPendingCommit)) throw EJobCancelled();
  NotifyDependents();
}

void TResourceJob::Completed()
{
  const TJobStatus s = Status();
  if (s == jsRunning || s == jsSuccessPendingCommit) {
    try {
      Committed();
    } catch (...) {
      CaptureResourceError(FResource, this);
    }
  }
  TJob::Completed();
}

void TResourceJob::Committed() {}

void TResourceJob::PriorityChanged() { JobManager()->ResourcePool().Reprioritize(this); }

// ---------------------------------------------------------------------------
// The pool

TJobResourcePool::TJobResourcePool() = default;

TJobResourcePool::~TJobResourcePool()
{
  for (;;) {
    {
      std::lock_guard lock(FLock);
      for (const auto& item : FResources) {
        for (TJobResourceThread* thread : item->Idle) {
          item->Closing.push_back(thread);
          thread->Stop();
        }
        item->Idle.clear();
      }
      if (FResources.empty() && FEnded.empty()) break;
    }
    if (VtIsMainThread())
      VtProcessMainThreadCalls(1);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TJobResourcePool::TResourceItem* TJobResourcePool::FindResource(TJobResource* AResource)
{
  for (const auto& item : FResources)
    if (item->Resource == AResource) return item.get();
  return nullptr;
}

TJobResourcePool::TResourceItem* TJobResourcePool::FindOrCreateResource(TJobResource* AResource)
{
  if (TResourceItem* item = FindResource(AResource)) return item;
  if (FResources.size() == FResources.capacity())
    FResources.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(FResources.size()), 10)));
  auto item = std::make_unique<TResourceItem>();
  AResource->FServed = true;
  item->Resource = AResource;
  item->MaxConnections = std::max(1, AResource->MaxConnections());
  item->MaxConnectionsPerContext = std::max(1, AResource->MaxConnectionsPerContext());
  item->IdleTimeout = AResource->IdleTimeout();
  FResources.push_back(std::move(item));
  return FResources.back().get();
}

TJobResourcePool::TContextItem* TJobResourcePool::FindContext(TResourceItem* AItem, TJobContext* AContext)
{
  for (const auto& item : AItem->Contexts)
    if (item->Context == AContext) return item.get();
  return nullptr;
}

TJobResourcePool::TContextItem* TJobResourcePool::FindOrCreateContext(TResourceItem* AItem, TJobContext* AContext)
{
  if (TContextItem* item = FindContext(AItem, AContext)) return item;
  auto& contexts = AItem->Contexts;
  if (contexts.size() == contexts.capacity())
    contexts.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(contexts.size()), 10)));
  auto item = std::make_unique<TContextItem>();
  item->Context = AContext;
  // Paused contexts hold their jobs back here too.
  item->Paused = AContext->Paused();
  contexts.push_back(std::move(item));
  return contexts.back().get();
}

void TJobResourcePool::FreeContextIfEmpty(TResourceItem* AItem, TContextItem* AContextItem)
{
  if (!AContextItem->Queue.IsEmpty() || !AContextItem->Running.empty()) return;
  for (auto& item : AItem->Contexts)
    if (item.get() == AContextItem) {
      // The last item takes the freed one's place.
      item = std::move(AItem->Contexts.back());
      AItem->Contexts.pop_back();
      return;
    }
}

void TJobResourcePool::FreeResourceIfUnused(TResourceItem* AItem)
{
  if (AItem->Threads() > 0 || !AItem->Contexts.empty() || AItem->ClosingAll) return;
  for (auto& item : FResources)
    if (item.get() == AItem) {
      item = std::move(FResources.back());
      FResources.pop_back();
      return;
    }
}

bool TJobResourcePool::MayStart(TResourceItem* AItem, TContextItem* AContextItem)
{
  if (AContextItem->Paused || AItem->Active() >= AItem->MaxConnections ||
      static_cast<int>(AContextItem->Running.size()) >= AItem->MaxConnectionsPerContext)
    return false;
  // Connections that never close for idleness are capped in number; an idle
  // one may always take a job.
  return AItem->IdleTimeout != 0 || !AItem->Idle.empty() || FPermanentThreadCount < MaxPermanentThreads;
}

bool TJobResourcePool::StartJob(TResourceItem* AItem, TContextItem* AContextItem, TResourceJob* AJob,
                                TJobResourceThread* AThread)
{
  if (!AJob->SetStatus(jsPending, jsRunning)) return false;
  AContextItem->Running.push_back(AJob);
  if (AThread) {
    AThread->SetJob(AJob);
    return true;
  }
  if (!AItem->Idle.empty()) {
    AThread = AItem->Idle.back();
    AItem->Idle.pop_back();
    AItem->Busy.push_back(AThread);
    AThread->SetJob(AJob);
    return true;
  }
  auto thread = std::make_unique<TJobResourceThread>(this, AItem->Resource);
  if (AItem->IdleTimeout == 0) ++FPermanentThreadCount;
  AItem->Busy.push_back(thread.get());
  thread->SetJob(AJob);
  thread->Start();
  thread.release();  // frees itself when it ends
  return true;
}

TJobResourcePool::TContextItem* TJobResourcePool::ChooseContext(TResourceItem* AItem)
{
  TContextItem* best = nullptr;
  for (const auto& item : AItem->Contexts) {
    if (item->Queue.IsEmpty() || item->Paused ||
        static_cast<int>(item->Running.size()) >= AItem->MaxConnectionsPerContext)
      continue;
    if (!best || item->Running.size() < best->Running.size() ||
        (item->Running.size() == best->Running.size() && item->LastServed < best->LastServed))
      best = item.get();
  }
  return best;
}

bool TJobResourcePool::StartNext(TResourceItem* AItem, TJobResourceThread* AThread)
{
  for (;;) {
    if (!AThread && AItem->IdleTimeout == 0 && AItem->Idle.empty() && FPermanentThreadCount >= MaxPermanentThreads)
      return false;
    TContextItem* context = ChooseContext(AItem);
    if (!context) return false;
    auto* job = static_cast<TResourceJob*>(context->Queue.RemoveTop());
    if (StartJob(AItem, context, job, AThread)) return true;
    // Cancelled meanwhile: whoever cancelled it completes it.
    FreeContextIfEmpty(AItem, context);
  }
}

void TJobResourcePool::CancelRunning(TJobResourceThread* AThread)
{
  TResourceJob* job = AThread->FJob;
  if (!job) return;
  job->SetCancelStatus();
  if (AThread->FSharedConnection) {
    try {
      AThread->FResource->Cancel(AThread->FSharedConnection);
    } catch (...) {
      VtHandleApplicationException(this, std::current_exception());
    }
  }
}

void TJobResourcePool::Enqueue(const std::vector<TResourceJob*>& AJobs, TJobAfterUnlock& AAfter)
{
  std::lock_guard lock(FLock);
  for (TResourceJob* job : AJobs) {
    if (job->Status() != jsPending) continue;
    TJobResource* resource = job->Resource();
    if (!resource || resource->Finalized()) {
      job->CaptureError(std::make_shared<EResourceError>(ResourceUnavailableMessage));
      AAfter.Add([job] { job->Completed(); });
      continue;
    }
    TResourceItem* item = FindOrCreateResource(resource);
    if (item->ClosingAll) {
      AAfter.Add([job] { job->Cancel(); });
      continue;
    }
    TContextItem* context = FindOrCreateContext(item, job->Context());
    if (!MayStart(item, context))
      context->Queue.Add(job);
    else if (!StartJob(item, context, job, nullptr))
      FreeContextIfEmpty(item, context);
  }
}

void TJobResourcePool::Cancel(TJobContext* AContext)
{
  std::lock_guard lock(FLock);
  for (std::size_t i = FResources.size(); i-- > 0;) {
    TResourceItem* item = FResources[i].get();
    if (TContextItem* context = FindContext(item, AContext)) {
      context->Queue.Clear();
      FreeContextIfEmpty(item, context);
    }
    for (TJobResourceThread* thread : item->Busy)
      if (thread->FJob && thread->FJob->Context() == AContext) CancelRunning(thread);
  }
}

void TJobResourcePool::Cancel(TJob* AJob)
{
  auto* job = dynamic_cast<TResourceJob*>(AJob);
  if (!job || !job->Resource()) return;
  std::lock_guard lock(FLock);
  TResourceItem* item = FindResource(job->Resource());
  if (!item) return;
  if (TContextItem* context = FindContext(item, job->Context()); context && job->FQueueOwner == &context->Queue) {
    context->Queue.Delete(job);
    FreeContextIfEmpty(item, context);
    return;
  }
  for (TJobResourceThread* thread : item->Busy)
    if (thread->FJob == job) CancelRunning(thread);
}

void TJobResourcePool::Pause(TJobContext* AContext)
{
  std::lock_guard lock(FLock);
  for (const auto& item : FResources)
    if (TContextItem* context = FindContext(item.get(), AContext)) context->Paused = true;
}

void TJobResourcePool::Resume(TJobContext* AContext)
{
  std::lock_guard lock(FLock);
  // Starting a job may move the items: walk by index, from the end.
  for (std::size_t i = FResources.size(); i-- > 0;) {
    TResourceItem* item = FResources[i].get();
    TContextItem* context = FindContext(item, AContext);
    if (!context) continue;
    context->Paused = false;
    while (!context->Queue.IsEmpty() && MayStart(item, context)) {
      auto* job = static_cast<TResourceJob*>(context->Queue.RemoveTop());
      StartJob(item, context, job, nullptr);
    }
    FreeContextIfEmpty(item, context);
  }
}

void TJobResourcePool::Reprioritize(TJob* AJob)
{
  std::lock_guard lock(FLock);
  if (AJob->FQueueOwner) AJob->FQueueOwner->Reprioritize(AJob);
}

TJob* TJobResourcePool::GetActiveJob(TJobResource* AResource, TJobConnection* AConnection)
{
  if (!AConnection) return nullptr;
  std::lock_guard lock(FLock);
  TResourceItem* item = FindResource(AResource);
  if (!item) return nullptr;
  for (TJobResourceThread* thread : item->Busy)
    if (thread->FSharedConnection == AConnection) return thread->FJob;
  return nullptr;
}

void TJobResourcePool::CloseIdleConnections(TJobResource* AResource)
{
  std::lock_guard lock(FLock);
  TResourceItem* item = FindResource(AResource);
  if (!item) return;
  for (TJobResourceThread* thread : item->Idle) {
    item->Closing.push_back(thread);
    thread->Stop();
  }
  item->Idle.clear();
}

void TJobResourcePool::CloseAllConnections(TJobResource* AResource)
{
  TJobAfterUnlock after;
  {
    std::lock_guard lock(FLock);
    TResourceItem* item = FindResource(AResource);
    if (!item) return;
    item->ClosingAll = true;
    item->Closed = false;
    for (TJobResourceThread* thread : item->Idle) {
      item->Closing.push_back(thread);
      thread->Stop();
    }
    item->Idle.clear();
    for (std::size_t i = item->Contexts.size(); i-- > 0;) {
      TContextItem* context = item->Contexts[i].get();
      while (!context->Queue.IsEmpty()) {
        TJob* job = context->Queue.RemoveTop();
        after.Add([job] { job->Cancel(); });
      }
      FreeContextIfEmpty(item, context);
    }
    for (TJobResourceThread* thread : item->Busy) {
      thread->Terminate();
      CancelRunning(thread);
    }
    item->Closed = item->Busy.empty() && item->Closing.empty();
  }
  // Cancelling takes the manager's locks; the queued jobs complete cancelled.
  after.Run();
  // The threads close their connections meanwhile; login prompts and other
  // main-thread calls they wait for go on.
  for (;;) {
    {
      std::lock_guard lock(FLock);
      TResourceItem* item = FindResource(AResource);
      if (!item) return;
      if (item->Closed) {
        item->ClosingAll = false;
        // Jobs that were running when the close began are gone too.
        if (item->Threads() == 0) {
          item->Contexts.clear();
          FreeResourceIfUnused(item);
        }
        return;
      }
    }
    if (VtIsMainThread())
      VtProcessOneMainThreadCall(10);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int TJobResourcePool::IdleCount(TJobResource* AResource)
{
  std::lock_guard lock(FLock);
  const TResourceItem* item = FindResource(AResource);
  return item ? static_cast<int>(item->Idle.size()) : 0;
}

int TJobResourcePool::BusyCount(TJobResource* AResource)
{
  std::lock_guard lock(FLock);
  const TResourceItem* item = FindResource(AResource);
  return item ? static_cast<int>(item->Busy.size()) : 0;
}

int TJobResourcePool::ThreadCount(TJobResource* AResource)
{
  std::lock_guard lock(FLock);
  const TResourceItem* item = FindResource(AResource);
  return item ? item->Threads() : 0;
}

int TJobResourcePool::MaxConnections(TJobResource* AResource)
{
  std::lock_guard lock(FLock);
  const TResourceItem* item = FindResource(AResource);
  return item ? item->MaxConnections : 0;
}

void TJobResourcePool::JobEnded(TJobResourceThread* AThread, TResourceJob* AJob)
{
  std::lock_guard lock(FLock);
  AThread->FJob = nullptr;
  TResourceItem* item = FindResource(AThread->FResource);
  if (TContextItem* context = FindContext(item, AThread->FContext)) {
    RemoveResourceListItem(context->Running, AJob);
    context->LastServed = ++item->FinishedSerial;
    FreeContextIfEmpty(item, context);
  }
}

void TJobResourcePool::JobFinished(TJobResourceThread* AThread)
{
  bool dispatch = false;
  {
    std::lock_guard lock(FLock);
    TResourceItem* item = FindResource(AThread->FResource);
    // Only a context with work left still has an item here; the job that
    // just completed may have been its last, and the context may be gone.
    TContextItem* context = FindContext(item, AThread->FContext);
    dispatch = (!context || context->Queue.IsEmpty()) && !AThread->FPendingCommit.empty();
    bool started = false;
    if (context && !AThread->Terminated() && !context->Paused && !context->Queue.IsEmpty() &&
        (item->Active() < item->MaxConnections || item->Contexts.size() == 1)) {
      auto* next = static_cast<TResourceJob*>(context->Queue.RemoveTop());
      started = StartJob(item, context, next, AThread);
    }
    if (!started) {
      if (context) FreeContextIfEmpty(item, context);
      if (!AThread->Terminated()) started = StartNext(item, AThread);
    }
    if (!started) {
      RemoveResourceListItem(item->Busy, AThread);
      if (item->ClosingAll || AThread->Terminated()) {
        item->Closing.push_back(AThread);
        AThread->Stop();
      } else {
        item->Idle.push_back(AThread);
      }
    }
  }
  // Outside the pool's lock: the manager's dispatch takes its pending lock
  // first and then this one. Jobs it hands over may start on this thread,
  // which then runs them before it commits.
  if (dispatch) JobManager()->SubmitPendingJobsToResources();
}

bool TJobResourcePool::OpenConnectionFailed(TJobResourceThread* AThread, TJob* AOpeningJob)
{
  TJobAfterUnlock after;
  bool takenOver = false;
  {
    std::lock_guard lock(FLock);
    TResourceItem* item = FindResource(AThread->FResource);
    // The resource is limited to the connections that work.
    item->MaxConnections = std::max(1, static_cast<int>(item->Idle.size() + item->Busy.size()) - 1);
    RemoveResourceListItem(item->Busy, AThread);
    item->Closing.push_back(AThread);
    TResourceJob* current = AThread->FJob;
    AThread->FJob = nullptr;
    if (item->MaxConnections == 1 && item->Idle.empty() && item->Busy.empty()) {
      takenOver = true;
      // No connection works: every queued job fails with the same error,
      // reported once per context.
      for (const auto& context : item->Contexts) {
        context->Running.clear();
        bool first = context->Context != AThread->FContext;
        while (!context->Queue.IsEmpty()) {
          TJob* job = context->Queue.RemoveTop();
          if (first)
            after.Add([job, AOpeningJob] { job->CaptureError(AOpeningJob); });
          else
            after.Add([job, AOpeningJob] { job->CaptureDependencyError(AOpeningJob); });
          after.Add([job] { job->Completed(); });
          first = false;
        }
      }
      item->Contexts.clear();
      if (current) {
        // Last of all, as it keeps the opening job's context alive.
        after.Add([current, AOpeningJob] {
          current->CaptureError(AOpeningJob);
          current->Completed();
        });
      }
    } else if (current) {
      TJobStatus s = jsRunning;
      bool wasRunning = false;
      while (current->Status() == jsRunning)
        if (current->FStatus.compare_exchange_weak(s, jsPending)) {
          wasRunning = true;
          break;
        } else {
          s = jsRunning;
        }
      TContextItem* context = FindOrCreateContext(item, current->Context());
      RemoveResourceListItem(context->Running, current);
      if (wasRunning) {
        // That context is served next, on another connection.
        context->LastServed = 0;
        if (!MayStart(item, context))
          context->Queue.Add(current);
        else if (!StartJob(item, context, current, nullptr))
          FreeContextIfEmpty(item, context);  // cancelled meanwhile: the canceller completes it
      } else {
        FreeContextIfEmpty(item, context);
        after.Add([current] { current->Completed(); });
      }
    }
    AThread->Terminate();
  }
  after.Run();
  return takenOver;
}

bool TJobResourcePool::ThreadIdleTimeout(TJobResourceThread* AThread)
{
  std::lock_guard lock(FLock);
  TResourceItem* item = FindResource(AThread->FResource);
  if (item && RemoveResourceListItem(item->Idle, AThread)) {
    item->Closing.push_back(AThread);
    AThread->Terminate();
    return true;
  }
  return AThread->Terminated();
}

void TJobResourcePool::ThreadFailed(TJobResourceThread* AThread)
{
  std::lock_guard lock(FLock);
  TResourceItem* item = FindResource(AThread->FResource);
  if (!item) return;
  if (RemoveResourceListItem(item->Idle, AThread) || RemoveResourceListItem(item->Busy, AThread))
    item->Closing.push_back(AThread);
  AThread->Terminate();
}

void TJobResourcePool::ThreadTerminated(TJobResourceThread* AThread)
{
  std::lock_guard lock(FLock);
  FEnded.push_back(AThread);
  TResourceItem* item = FindResource(AThread->FResource);
  if (!item) return;
  RemoveResourceListItem(item->Closing, AThread);
  RemoveResourceListItem(item->Idle, AThread);
  RemoveResourceListItem(item->Busy, AThread);
  // Counted down also while all connections close, or the places of
  // connections that never idle out would be lost for good.
  const bool permanent = item->IdleTimeout == 0;
  if (permanent) --FPermanentThreadCount;
  std::size_t index = 0;
  while (FResources[index].get() != item) ++index;
  if (item->ClosingAll) {
    if (item->Threads() == 0) {
      item->Closed = true;
      // The closer waits on the main thread running its calls: an empty call
      // wakes it now instead of at its next look.
      if (!VtIsMainThread()) VtQueueOnMainThread([] {});
    }
  } else {
    while (item->Active() < item->MaxConnections && StartNext(item, nullptr)) {
    }
    FreeResourceIfUnused(item);
  }
  if (!permanent) return;
  // A place for a connection that never idles out: the next resource of
  // that kind with waiting jobs takes it.
  for (std::size_t i = index; i < FResources.size(); ++i) {
    TResourceItem* other = FResources[i].get();
    if (other->IdleTimeout != 0 || other->ClosingAll || other->Active() >= other->MaxConnections) continue;
    if (StartNext(other, nullptr)) break;
  }
}

void TJobResourcePool::ThreadFreed(TJobResourceThread* AThread)
{
  std::lock_guard lock(FLock);
  RemoveResourceListItem(FEnded, AThread);
}
