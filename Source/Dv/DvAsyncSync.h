// Coalesces requests for one asynchronous call on the main thread: any number
// of QueueSyncProc calls between two runs cause one run of SyncProc, and a
// request made while SyncProc runs causes another run afterwards.
#pragma once

#include "VtClasses.h"

#include <atomic>
#include <memory>

class TAsyncThreadSynchronizer {
public:
  TAsyncThreadSynchronizer();
  // A call still posted does nothing when it runs. Destroy the synchroniser on
  // the main thread (or where no posted call can be running).
  virtual ~TAsyncThreadSynchronizer();
  TAsyncThreadSynchronizer(const TAsyncThreadSynchronizer&) = delete;
  TAsyncThreadSynchronizer& operator=(const TAsyncThreadSynchronizer&) = delete;

  // True while a call is posted and has not started yet.
  bool Pending() const { return FPending.load(); }

  // Any thread: posts one call (VtQueueOnMainThread) unless one is pending.
  // The call clears Pending first, then runs SyncProc.
  void QueueSyncProc();

  // Runs on the main thread for each posted call; calls OnSync (the
  // synchroniser is the sender) when it is set.
  virtual void SyncProc();

  TNotifyEvent OnSync;

private:
  std::atomic<bool> FPending{false};
  // False once the synchroniser is gone; posted calls hold it.
  std::shared_ptr<std::atomic<bool>> FAlive;
};
