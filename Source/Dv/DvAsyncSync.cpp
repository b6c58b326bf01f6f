/*
 * Posts one guarded call per batch of requests.
 */
#include "DvAsyncSync.h"

#include "VtMainThread.h"

TAsyncThreadSynchronizer::TAsyncThreadSynchronizer()
    : FAlive(std::make_shared<std::atomic<bool>>(true))
{
}

TAsyncThreadSynchronizer::~TAsyncThreadSynchronizer()
{
  FAlive->store(false);
}

void TAsyncThreadSynchronizer::QueueSyncProc()
{
  if (FPending.exchange(true)) return;
  // The lambda shares ownership of the flag, so it can be read after the synchroniser is
  // destroyed.
  VtQueueOnMainThread([this, alive = FAlive] {
    if (!alive->load()) return;
    FPending.store(false);
    SyncProc();
  });
}

void TAsyncThreadSynchronizer::SyncProc()
{
  if (OnSync) OnSync(this);
}
