/*
 * Checks that requests queued from threads collapse into one pending run on the main thread.
 * QueueSyncProc posts a call, draining the main-thread queue executes it, and SyncProc then fires
 * OnSync with the synchronizer as sender. The tests drain the queue first, so calls left by
 * earlier tests cannot disturb the counts.
 */
#include "DvAsyncSync.h"
#include "VtMainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

void DrainAsyncSyncCalls()
{
  // Repeats until nothing was processed, since a call may post another one.
  while (VtProcessMainThreadCalls()) {
  }
}

class TCountingSynchronizer : public TAsyncThreadSynchronizer {
public:
  void SyncProc() override
  {
    ++Runs;
    // Sampled before the base SyncProc, to show that the flag is already down on entry.
    WasPendingInside = Pending();
    if (Runs == 1 && RequestAgainInside) QueueSyncProc();
    TAsyncThreadSynchronizer::SyncProc();
  }
  int Runs = 0;
  bool WasPendingInside = true;
  bool RequestAgainInside = false;
};

struct TSyncListener {
  void Synced(void* Sender)
  {
    ++Calls;
    LastSender = Sender;
  }
  int Calls = 0;
  void* LastSender = nullptr;
};

}  // namespace

TEST(AsyncThreadSynchronizer, ManyRequestsFromThreadsGiveOneRun)
{
  DrainAsyncSyncCalls();
  TCountingSynchronizer sync;
  TSyncListener listener;
  sync.OnSync = VtMethod<&TSyncListener::Synced>(&listener);
  EXPECT_FALSE(sync.Pending());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&sync] {
      for (int i = 0; i < 100; ++i) sync.QueueSyncProc();
    });
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(sync.Pending());
  DrainAsyncSyncCalls();
  EXPECT_EQ(sync.Runs, 1);
  EXPECT_FALSE(sync.WasPendingInside);  // cleared before SyncProc runs
  EXPECT_EQ(listener.Calls, 1);
  EXPECT_EQ(listener.LastSender, &sync);
  EXPECT_FALSE(sync.Pending());
}

TEST(AsyncThreadSynchronizer, RequestWhileRunningGivesAnotherRun)
{
  DrainAsyncSyncCalls();
  TCountingSynchronizer sync;
  sync.RequestAgainInside = true;
  sync.QueueSyncProc();
  // A single pass, so the request made inside the first run is still waiting afterwards.
  EXPECT_TRUE(VtProcessMainThreadCalls());
  EXPECT_EQ(sync.Runs, 1);
  EXPECT_TRUE(sync.Pending());
  DrainAsyncSyncCalls();
  EXPECT_EQ(sync.Runs, 2);
}

TEST(AsyncThreadSynchronizer, DestroyedOnesPostedCallDoesNothing)
{
  DrainAsyncSyncCalls();
  TSyncListener listener;
  auto sync = std::make_unique<TAsyncThreadSynchronizer>();
  sync->OnSync = VtMethod<&TSyncListener::Synced>(&listener);
  // Joined before the reset, so the call is already posted when its synchronizer is destroyed.
  std::thread([&sync] { sync->QueueSyncProc(); }).join();
  sync.reset();
  DrainAsyncSyncCalls();
  EXPECT_EQ(listener.Calls, 0);
}
