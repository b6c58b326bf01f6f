// Job resources: back-ends whose work runs over connections that are costly
// to open and cannot be shared between threads (a remote session, an open
// archive). A resource (TJobResource) says how a connection is made, opened,
// tested, committed, cancelled and closed; work for it is a resource job
// (TResourceJob). The job manager's resource pool (TJobResourcePool) gives
// each resource connection threads, each owning one connection from creation
// to close: it opens the connection (asking for login information when
// needed), runs the resource's jobs one after another, reopens a dropped
// connection once per job, commits the jobs that ended pending commit when no
// further job waits for it, and closes the connection after an idle time-out.
// Jobs of one resource are queued per context and shared fairly between the
// contexts, within the resource's limits on connections in all and per
// context.
//
// Threads: a resource's connection operations run only on that connection's
// thread, except Cancel (on the cancelling thread), the main-thread
// PromptForLoginInfo overload and the limits the pool reads. The pool's lock
// ranks after the worker pool's (see DvJobs.h); no resource code runs under
// it except Cancel (AConnection) and the limits, which must not take any of
// the engine's locks.
#pragma once

#include "DvJobs.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TComponent;
class TJobResourcePool;
class TJobResourceThread;
class TStringList;

// One connection of a resource; only the resource knows what it is. The
// connection thread owns it from CreateConnection until after FreeConnection.
class TJobConnection {
public:
  TJobConnection() = default;
  virtual ~TJobConnection();
  TJobConnection(const TJobConnection&) = delete;
  TJobConnection& operator=(const TJobConnection&) = delete;
};

// Ends of jobs decided under the engine's locks and carried out once the
// caller holds none of them: capturing a job's error, cancelling and
// completing a job take the manager's locks and the dependency lock.
class TJobAfterUnlock {
public:
  TJobAfterUnlock() = default;
  // Runs what is left.
  ~TJobAfterUnlock();
  TJobAfterUnlock(const TJobAfterUnlock&) = delete;
  TJobAfterUnlock& operator=(const TJobAfterUnlock&) = delete;

  void Add(std::function<void()> AAction) { FActions.push_back(std::move(AAction)); }
  // In the order added; what an action raises goes to the application's
  // exception handler and the next one runs.
  void Run();

private:
  std::vector<std::function<void()>> FActions;
};

// Answers a login prompt on the main thread: true when new login information
// was entered. May be called later (after an asynchronous dialog), once.
using TJobLoginDone = std::function<void(bool AEntered)>;

class TJobResource {
public:
  TJobResource();
  // Finalises the resource unless that happened already. A subclass that
  // closes connections in its own overrides calls Finalize in its own
  // destructor: the base destructor runs after the subclass's part is gone.
  virtual ~TJobResource();
  TJobResource(const TJobResource&) = delete;
  TJobResource& operator=(const TJobResource&) = delete;

  // The resource has closed its connections for good; its jobs fail at once.
  bool Finalized() const { return FFinalized.load(); }

  // The resource job running on AConnection: the calling connection
  // thread's own job, else the job of the busy thread holding AConnection,
  // else nullptr. Any thread.
  virtual TJob* ActiveJob(TJobConnection* AConnection);
  // Aborts the operation in progress on AConnection (nothing here). Runs on
  // the cancelling thread under the pool's lock: it must not block or take
  // the engine's locks.
  virtual void Cancel(TJobConnection* AConnection);
  // May rewrite the message of an exception raised by a connection before a
  // job captures it (nothing here).
  virtual void CleanupErrorMessage(Exception& E);
  virtual void CloseConnection(TJobConnection* AConnection);
  // Writes the changes of AJobs (all jsSuccessPendingCommit). Nothing here.
  virtual void CommitChanges(TJobConnection* AConnection, const std::vector<TJob*>& AJobs);
  // Asked before each job; true here.
  virtual bool Connected(TJobConnection* AConnection);
  // Once per connection thread; nullptr here.
  virtual std::unique_ptr<TJobConnection> CreateConnection();
  // Main thread: closes all connections, then sets Finalized.
  virtual void Finalize();
  // Last call on a connection, also when closing it failed.
  virtual void FreeConnection(TJobConnection* AConnection);
  // True: try the login again. False here.
  virtual bool HandleLoginError(TJobConnection* AConnection, const Exception& E, TJob* AJob);
  // Milliseconds an idle connection stays open (500). 0 keeps it open, one of
  // at most MaxPermanentThreads such connections; below 0 keeps it open
  // uncapped (remote sites, whose folders hold them).
  virtual std::int32_t IdleTimeout();
  virtual bool IsDisconnectedError(TJobConnection* AConnection, const Exception& E);
  virtual bool IsLoginError(TJobConnection* AConnection, const Exception& E);
  // Connections of the resource at once (1), read when the pool first
  // serves the resource.
  virtual std::int32_t MaxConnections();
  // Connections one context may use at once (1).
  virtual std::int32_t MaxConnectionsPerContext();
  // Raises on failure. Nothing here.
  virtual void OpenConnection(TJobConnection* AConnection, TJob* AJob);
  // Connection thread: runs the other overload on the main thread for AJob's
  // context owner and waits for its answer; raises EJobCancelled when AJob
  // is cancelled.
  virtual bool PromptForLoginInfo(TJobConnection* AConnection, TJob* AJob);
  // Main thread: shows a login dialog and calls ADone with true when new
  // information was entered. Here ADone(false) at once.
  virtual void PromptForLoginInfo(TJobConnection* AConnection, TComponent* AOwner, TJobLoginDone ADone);
  // Reloads settings; AConnection is nullptr the first time.
  virtual void RefreshSettings(TJobConnection* AConnection);
  // True when newer login information was found without asking (another
  // connection asked already). False here.
  virtual bool UpdateLoginInfo(TJobConnection* AConnection);

  // Main thread: cancels the resource's queued and running jobs and waits
  // (running main-thread calls) until every connection is closed.
  void CloseAllConnections();
  // Ends the idle connection threads (they close their connections).
  void CloseIdleConnections();
  // Adds a message to the log of the context the calling connection thread
  // works for, tagged with this resource; nothing on other threads.
  void Log(const std::string& AText, TDvLogMessageType AType);
  void Log(const TStringList& AStrings, TDvLogMessageType AType);

private:
  friend class TJobResourcePool;

  std::atomic<bool> FFinalized{false};
  // The pool has served the resource: only then has it connections to close.
  std::atomic<bool> FServed{false};
};

// Work for a resource, run on one of its connections.
class TResourceJob : public TJob {
public:
  TResourceJob(TJobContext* AContext, TJobResource* AResource);

  TJobResource* Resource() const { return FResource; }
  // Only before the job starts.
  void SetResource(TJobResource* AResource);
  // Set when a connection thread takes the job: a dropped connection may be
  // reopened once for it.
  bool MayReconnect() const { return FMayReconnect.load(); }
  // Grants one more reconnect: a transfer that made progress since the last
  // one earns it, so a resumable transfer goes on through every drop that
  // did not stall it.
  void AllowReconnect() { FMayReconnect = true; }

  // Called by Execute when the work is done but the resource's commit is
  // not: the job ends jsSuccessPendingCommit, and dependents of the pending
  // kinds are released now. Raises EJobCancelled when the job was cancelled.
  void CompletedPendingCommit();

  // Runs Committed for a job that ran (or waits for its commit), then ends
  // the job.
  void Completed() override;

protected:
  // After the work (and its commit) succeeded or failed; empty here. What it
  // raises is captured on the job.
  virtual void Committed();
  // The work, on the connection thread.
  virtual void Execute(TJobConnection* AConnection) = 0;

  void PriorityChanged() override;

private:
  friend class TJobResourceThread;
  friend class TJobResourcePool;

  TJobResource* FResource;
  std::atomic<bool> FMayReconnect{false};
};

// The resource job (or the connection-opening job) the calling connection
// thread works for, and its connection; nullptr on other threads.
TJob* ThreadResourceJob();
TJobConnection* ThreadResourceConnection();

// The connection threads of all resources; owned by the job manager.
class TJobResourcePool {
public:
  // Most threads of resources whose IdleTimeout is 0 (never closed for
  // idleness) at once.
  static constexpr int MaxPermanentThreads = 5;

  TJobResourcePool();
  // Ends the idle threads and waits (running main-thread calls) until every
  // thread has ended. Only when no resource job is queued or running.
  ~TJobResourcePool();
  TJobResourcePool(const TJobResourcePool&) = delete;
  TJobResourcePool& operator=(const TJobResourcePool&) = delete;

  // Used by the job manager; Enqueue with its pending lock held. Jobs it
  // fails or cancels at once are ended through AAfter.
  void Enqueue(const std::vector<TResourceJob*>& AJobs, TJobAfterUnlock& AAfter);
  void Cancel(TJobContext* AContext);
  void Cancel(TJob* AJob);
  void Pause(TJobContext* AContext);
  void Resume(TJobContext* AContext);
  void Reprioritize(TJob* AJob);
  TJob* GetActiveJob(TJobResource* AResource, TJobConnection* AConnection);
  void CloseIdleConnections(TJobResource* AResource);
  void CloseAllConnections(TJobResource* AResource);

  // Counts for tests and diagnostics: the resource's connection threads by
  // state (busy includes those opening a connection), and its current
  // connection limit (0 while the pool does not serve it).
  int IdleCount(TJobResource* AResource);
  int BusyCount(TJobResource* AResource);
  int ThreadCount(TJobResource* AResource);
  int MaxConnections(TJobResource* AResource);

  TJobLock& Lock() { return FLock; }

private:
  friend class TJobResourceThread;
  struct TContextItem;
  struct TResourceItem;

  TResourceItem* FindResource(TJobResource* AResource);
  TResourceItem* FindOrCreateResource(TJobResource* AResource);
  TContextItem* FindContext(TResourceItem* AItem, TJobContext* AContext);
  TContextItem* FindOrCreateContext(TResourceItem* AItem, TJobContext* AContext);
  void FreeContextIfEmpty(TResourceItem* AItem, TContextItem* AContextItem);
  void FreeResourceIfUnused(TResourceItem* AItem);
  bool MayStart(TResourceItem* AItem, TContextItem* AContextItem);
  bool StartJob(TResourceItem* AItem, TContextItem* AContextItem, TResourceJob* AJob,
                TJobResourceThread* AThread);
  TContextItem* ChooseContext(TResourceItem* AItem);
  bool StartNext(TResourceItem* AItem, TJobResourceThread* AThread);
  void CancelRunning(TJobResourceThread* AThread);

  // Called by connection threads.
  // A thread's job is over (before it completes), then the thread looks
  // for more work (after).
  void JobEnded(TJobResourceThread* AThread, TResourceJob* AJob);
  void JobFinished(TJobResourceThread* AThread);
  // True when the jobs took the failure over (no connection works); false
  // when the thread's job moved to another connection.
  bool OpenConnectionFailed(TJobResourceThread* AThread, TJob* AOpeningJob);
  bool ThreadIdleTimeout(TJobResourceThread* AThread);
  void ThreadFailed(TJobResourceThread* AThread);
  void ThreadTerminated(TJobResourceThread* AThread);
  void ThreadFreed(TJobResourceThread* AThread);

  TJobLock FLock{TJobLock::jlResourcePool};
  std::vector<std::unique_ptr<TResourceItem>> FResources;
  std::vector<TJobResourceThread*> FEnded;  // ended, not yet freed
  int FPermanentThreadCount = 0;
};
