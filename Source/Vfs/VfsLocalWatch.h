// Live updates of local folders: loaded local folders are watched on one
// inotify descriptor, read by one thread. That thread knows watch numbers
// only, never entries: it gathers the numbers that saw events for about
// 200 ms and posts them to the main thread, which maps them back to folders
// and asks the refresh hook for a new listing of each. A lost event queue
// (IN_Q_OVERFLOW) refreshes every watched folder that has no watched folder
// above it, with everything below. A watched folder that goes away ends its
// watch quietly. When the system's limit of watches is reached, live updates
// stop: every watch is dropped and one warning goes to the log.
//
// A folder is watched before it is listed, on the listing's own thread, so
// that nothing created between the listing and its watch goes unreported:
// Watch may be called from any thread, and the watch tables are kept under a
// lock of their own (never held while an entry lock is taken or a hook runs).
// Batches, the refresh hook and the log belong to the main thread.
#pragma once

#include "VfsMain.h"
#include "VtThreads.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class TDvLog;

// Asks for a new listing of a local folder (and, when ARecursive, of the
// loaded folders below it). Called on the main thread.
using TVfsRefreshHook = std::function<void(IVfsEntry* AFolder, bool ARecursive)>;

inline constexpr TVtResourceString SVfsLiveUpdatesStopped{
    "vfslocalwatch.sliveupdatesstopped",
    "Changes other programs make in local folders are no longer shown: the system's limit of watched folders was "
    "reached (%0:s)"};

class TVfsLocalWatch {
public:
  TVfsLocalWatch();
  ~TVfsLocalWatch();
  TVfsLocalWatch(const TVfsLocalWatch&) = delete;
  TVfsLocalWatch& operator=(const TVfsLocalWatch&) = delete;

  // Starts watching a local folder (no-op when watched already, when live
  // updates stopped, or when the folder cannot be watched: gone, not
  // readable, not local). Any thread.
  void Watch(IVfsEntry* AFolder);
  void Unwatch(IVfsEntry* AFolder);
  // Drops the watches of the folders for which ADrop answers true (ADrop
  // runs without the watch lock).
  void UnwatchIf(const std::function<bool(IVfsEntry* AFolder)>& ADrop);
  // Any thread.
  bool IsWatched(IVfsEntry* AFolder) const;
  int WatchedCount() const { return FWatchedCount.load(); }

  void SetRefreshHook(TVfsRefreshHook AHook) { FRefreshHook = std::move(AHook); }
  void SetLog(TDvLog* ALog) { FLog = ALog; }
  // True once the watch limit stopped live updates.
  bool Stopped() const { return FStopped.load(); }
  // Counts more than ALimit watches as reaching the system's limit (0: only
  // the system's own limit counts).
  void SetWatchLimit(int ALimit) { FWatchLimit = ALimit; }
  // How long the reading thread gathers events before it posts them.
  static constexpr int DebounceMs = 200;

  // What the reading thread posts: watches that saw events, watches the
  // kernel ended, and whether events were lost.
  struct TBatch {
    std::vector<int> Dirty;
    std::vector<int> Gone;
    bool Overflow = false;
  };
  void HandleBatch(const TBatch& ABatch);

  class TReaderThread;

private:
  // Under FLock.
  bool Open();
  void Stop(const std::string& AReason);
  void DropWatch(IVfsEntry* AFolder, bool ARemoveFromKernel, std::vector<IVfsEntryRef>& AReleased);
  // Outside FLock: the one warning, on the main thread.
  void LogStopped(const std::string& AReason);

  mutable TVtSpinningMutex FLock;
  int FInotify = -1;
  int FWake = -1;  // eventfd that ends the reading thread
  std::unique_ptr<TReaderThread> FThread;
  std::shared_ptr<bool> FAlive;  // read on the main thread by posted batches
  // Several folders (spellings through links) may share one watch.
  std::unordered_map<int, std::vector<IVfsEntryRef>> FFolders;
  std::unordered_map<IVfsEntry*, int> FWatchOf;
  TVfsRefreshHook FRefreshHook;
  std::atomic<int> FWatchedCount{0};
  TDvLog* FLog = nullptr;
  std::atomic<bool> FStopped{false};
  std::atomic<int> FWatchLimit{0};
};
