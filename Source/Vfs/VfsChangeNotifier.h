// The change notifier: entry change notices from any thread are queued and
// delivered on the main thread to the watchers registered for an entry (and
// everything below it) or for all entries, in passes of about one second so
// the main loop keeps running during a long burst.
//
// Beside it, local folders that a watcher covers and that were loaded are
// watched for changes other programs make (TVfsLocalWatch): such a change
// asks for a refresh of the folder through the refresh hook, whose listing
// then raises the ordinary notices.
#pragma once

#include "DvAsyncSync.h"
#include "VfsLocalWatch.h"
#include "VfsMain.h"
#include "VfsManagerImpl.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TDvLog;

class TVfsChangeNotifier final : public TAsyncThreadSynchronizer, public IVfsChangeSink {
public:
  TVfsChangeNotifier();
  // On the main thread, after the owner stopped feeding it.
  ~TVfsChangeNotifier() override;

  // Any thread: queues a notice (one reference to the entry is kept);
  // dropped while no watcher is registered.
  void AddChange(IVfsEntryEx* AEntry, TVfsEntryChangeType AChange) override;
  // Any thread: takes the oldest queued notice; false when none is queued.
  bool GetPendingChange(IVfsEntryExRef& AEntry, TVfsEntryChangeType& AChange);
  int PendingCount() const;

  // A watcher for AEntry and everything below it (nil: every entry). With
  // AResolveLinks it hears of a link's target rather than of the link.
  // Added during a delivery pass, its OnUpdating(true) comes at once.
  void AddWatch(IVfsEntry* AEntry, bool AResolveLinks, TVfsEntryChangedEvent AOnChange,
                TVfsEntryUpdatingEvent AOnUpdating = {});
  // Removes the first watcher with this entry and handler; during a delivery
  // pass its OnUpdating(false) comes at once. Waits for a pass running on
  // another thread to finish its current notice, so after the call the
  // handler is not running.
  void RemoveWatch(IVfsEntry* AEntry, TVfsEntryChangedEvent AOnChange);

  // Main thread: runs the main loop until no notice is queued.
  void WaitForPending();

  // Main thread: one delivery pass.
  void SyncProc() override;
  bool Delivering() const { return FDeliverDepth > 0; }

  // Live updates for local folders. A folder that a watcher covers is
  // watched once it was loaded: the notifier finds the loaded folders below
  // a new watcher itself, and whoever loads a folder later calls
  // FolderLoaded (any thread). Changes in a watched folder call the refresh
  // hook on the main thread; without a hook they are dropped.
  void FolderLoaded(IVfsEntry* AFolder) override;
  // Any thread, before the folder is listed: watched at once when a watcher
  // covers it.
  void FolderListing(IVfsEntry* AFolder) override;
  void SetRefreshHook(TVfsRefreshHook AHook);
  // Where the one warning goes when live updates stop (not owned; nil: none).
  void SetLog(TDvLog* ALog);
  TVfsLocalWatch& LocalWatch() { return *FLocalWatch; }

private:
  struct TWatcher {
    IVfsEntryRef Entry;
    bool ResolveLinks = false;
    TVfsEntryChangedEvent OnChange;
    TVfsEntryUpdatingEvent OnUpdating;
    bool Removed = false;
  };
  struct TChangeRec {
    IVfsEntryExRef Entry;
    TVfsEntryChangeType Change = ectNone;
  };

  void Deliver(IVfsEntryEx* AEntry, TVfsEntryChangeType AChange);
  void RemoveWatcher(const std::shared_ptr<TWatcher>& AWatcher);
  void NotifyUpdating(bool AStarting);
  bool Covered(IVfsEntry* AFolder);
  // Covered without the watcher lock (held on the main thread while
  // handlers run, which may wait for listings): from the copy of the
  // watchers' folders.
  bool CoveredAnyThread(IVfsEntry* AFolder);
  // Under the watcher lock: renews that copy.
  void UpdateCoverRoots();
  void WatchLoadedBelow(IVfsEntry* AFolder);
  void UpdateLocalWatches();

  mutable std::mutex FQueueLock;
  std::vector<TChangeRec> FQueue;  // a ring: FCount records from FReadIndex on
  int FCount = 0;
  int FWriteIndex = 0;
  int FReadIndex = 0;

  std::recursive_mutex FWatcherLock;
  std::vector<std::shared_ptr<TWatcher>> FWatchers;
  // Read without the watcher lock: notices arrive under the entry lock,
  // which handlers take under the watcher lock.
  std::atomic<int> FWatcherCount{0};
  std::atomic<int> FDeliverDepth{0};  // changed on the main thread only

  // The watchers' folders (a nil entry covers everything).
  std::mutex FCoverLock;
  std::shared_ptr<const std::vector<IVfsEntryRef>> FCoverRoots;

  std::unique_ptr<TVfsLocalWatch> FLocalWatch;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);  // false once destruction began
};
