/*
 * Carries entry changes from whichever thread reports them to watchers on the main thread, and
 * keeps a local watch on loaded folders that some watcher covers. AddChange fills a ring and posts
 * one delivery pass; SyncProc drains it, and Deliver offers each change to the watchers, newest
 * first. The watcher list has its own lock, held while handlers run, so that lock must allow its
 * own thread in again. Other threads ask about coverage through a separately locked copy of the
 * watched entries.
 */
#include "VfsChangeNotifier.h"

#include "VfsEntryImpl.h"
#include "VtException.h"
#include "VtMainThread.h"

#include <chrono>

namespace {

constexpr int NotifierInitialSlots = 16;
constexpr auto NotifierPassLength = std::chrono::milliseconds(1000);

// An entry counts as below itself. A null AFolder is never matched, so callers test for a watcher
// without an entry (one that hears everything) first.
bool NotifierIsBelow(IVfsEntry* AEntry, IVfsEntry* AFolder)
{
  for (IVfsEntryRef e(AEntry); e; e = e->Parent())
    if (e.get() == AFolder) return true;
  return false;
}

// Folders and roots; an archive is a container too, but not a folder on disk.
bool NotifierIsFolder(IVfsEntry* AEntry)
{
  return AEntry->IsDir() || AEntry->EntryType() == etRoot;
}

}  // namespace

TVfsChangeNotifier::TVfsChangeNotifier()
    : FQueue(NotifierInitialSlots), FLocalWatch(std::make_unique<TVfsLocalWatch>())
{
}

TVfsChangeNotifier::~TVfsChangeNotifier()
{
  // Stopping the reading thread runs the main loop, which may hold a
  // delivery pass of ours: it must find nothing to do.
  *FAlive = false;
  {
    std::lock_guard lock(FWatcherLock);
    FWatchers.clear();
    FWatcherCount = 0;
    // Publishes an empty list, so a listing on another thread finds nothing covered from here on.
    UpdateCoverRoots();
  }
  FLocalWatch.reset();
}

// ---------------------------------------------------------------------------
// The queue

void TVfsChangeNotifier::AddChange(IVfsEntryEx* AEntry, TVfsEntryChangeType AChange)
{
  // Nobody would hear it; queued, it would keep its entry (and the tree
  // above it) alive until the main loop runs, perhaps past its store.
  if (FWatcherCount.load() == 0) return;
  bool first;
  {
    std::lock_guard lock(FQueueLock);
    const int length = static_cast<int>(FQueue.size());
    if (FCount == length) {
      // Double the ring; the records from the read index to the old end move
      // up by the old length, so the order stays.
      FQueue.resize(2 * length);
      // A full ring has its write index at its read index. With 4 slots and both at 2, slots 2 and
      // 3 move to 6 and 7, reading goes on at 6, and slots 2 to 5 are free for writing.
      for (int i = length - 1; i >= FReadIndex; --i) FQueue[i + length] = std::move(FQueue[i]);
      FReadIndex += length;
    }
    FQueue[FWriteIndex] = {IVfsEntryExRef(AEntry), AChange};
    FWriteIndex = (FWriteIndex + 1) % static_cast<int>(FQueue.size());
    // Only the step from 0 to 1 posts a pass, as SyncProc drains the queue or posts its own
    // successor.
    first = ++FCount == 1;
  }
  if (first) QueueSyncProc();
}

// Moves the reference out to the caller, so the slot no longer keeps the entry alive. FCount
// decides emptiness, since the indexes are equal both when empty and when full.
bool TVfsChangeNotifier::GetPendingChange(IVfsEntryExRef& AEntry, TVfsEntryChangeType& AChange)
{
  std::lock_guard lock(FQueueLock);
  if (FCount == 0) return false;
  TChangeRec& rec = FQueue[FReadIndex];
  AEntry = std::move(rec.Entry);
  AChange = rec.Change;
  rec = {};
  --FCount;
  FReadIndex = (FReadIndex + 1) % static_cast<int>(FQueue.size());
  return true;
}

int TVfsChangeNotifier::PendingCount() const
{
  std::lock_guard lock(FQueueLock);
  return FCount;
}

// ---------------------------------------------------------------------------
// Watchers

void TVfsChangeNotifier::AddWatch(IVfsEntry* AEntry, bool AResolveLinks, TVfsEntryChangedEvent AOnChange,
                                  TVfsEntryUpdatingEvent AOnUpdating)
{
  {
    std::lock_guard lock(FWatcherLock);
    auto watcher = std::make_shared<TWatcher>();
    watcher->Entry = IVfsEntryRef(AEntry);
    watcher->ResolveLinks = AResolveLinks;
    watcher->OnChange = AOnChange;
    watcher->OnUpdating = AOnUpdating;
    FWatchers.push_back(std::move(watcher));
    FWatcherCount = static_cast<int>(FWatchers.size());
    UpdateCoverRoots();
    // A watcher joining during a pass missed its opening call, so it gets one now; the closing
    // call reaches it from NotifyUpdating.
    if (AOnUpdating && Delivering()) AOnUpdating(this, true);
  }
  // Folders loaded before this watch existed will not report their loading again, so they are
  // looked up now.
  if (AEntry && VtIsMainThread()) WatchLoadedBelow(AEntry);
}

void TVfsChangeNotifier::RemoveWatch(IVfsEntry* AEntry, TVfsEntryChangedEvent AOnChange)
{
  {
    std::lock_guard lock(FWatcherLock);
    for (const std::shared_ptr<TWatcher>& watcher : FWatchers)
      if (watcher->Entry.get() == AEntry && watcher->OnChange == AOnChange) {
        // Passes a copy, because erasing shifts the vector's elements and a reference into it
        // would then name another watcher. The loop must stop here for the same reason; a watcher
        // registered twice loses one registration per call.
        RemoveWatcher(std::shared_ptr<TWatcher>(watcher));
        break;
      }
  }
  if (VtIsMainThread()) UpdateLocalWatches();
}

// Under the watcher lock.
void TVfsChangeNotifier::RemoveWatcher(const std::shared_ptr<TWatcher>& AWatcher)
{
  std::erase(FWatchers, AWatcher);
  FWatcherCount = static_cast<int>(FWatchers.size());
  UpdateCoverRoots();
  // Deliver and NotifyUpdating walk copies of the list, where this flag is the only sign of the
  // removal.
  AWatcher->Removed = true;
  if (AWatcher->OnUpdating && Delivering()) AWatcher->OnUpdating(this, false);
}

// Delivery itself runs as a main-thread call, so this processes such calls rather than just
// sleeping.
void TVfsChangeNotifier::WaitForPending()
{
  while (PendingCount() > 0) VtProcessMainThreadCalls(10);
}

// ---------------------------------------------------------------------------
// Delivery

void TVfsChangeNotifier::NotifyUpdating(bool AStarting)
{
  std::lock_guard lock(FWatcherLock);
  const std::vector<std::shared_ptr<TWatcher>> watchers = FWatchers;
  for (auto it = watchers.rbegin(); it != watchers.rend(); ++it)
    if (!(*it)->Removed && (*it)->OnUpdating) (*it)->OnUpdating(this, AStarting);
}

void TVfsChangeNotifier::SyncProc()
{
  if (!*FAlive) return;
  NotifyUpdating(true);
  // A count rather than a flag, as a handler that processes main-thread calls can start a nested
  // pass.
  ++FDeliverDepth;
  const auto start = std::chrono::steady_clock::now();
  IVfsEntryExRef entry;
  TVfsEntryChangeType change;
  while (GetPendingChange(entry, change)) {
    Deliver(entry.get(), change);
    entry.reset();
    // Tested after a delivery, so each pass that finds a change makes progress. With changes left
    // over, the count never fell to 0 and AddChange would post nothing, hence the new pass queued
    // here.
    if (PendingCount() > 0 && std::chrono::steady_clock::now() - start > NotifierPassLength) {
      QueueSyncProc();
      break;
    }
  }
  --FDeliverDepth;
  NotifyUpdating(false);
}

void TVfsChangeNotifier::Deliver(IVfsEntryEx* AEntry, TVfsEntryChangeType AChange)
{
  // Local watches on a removed folder and below it go before any handler hears of the removal.
  if (AChange == ectRemoved && NotifierIsFolder(AEntry) && FLocalWatch->WatchedCount() > 0)
    FLocalWatch->UnwatchIf([AEntry](IVfsEntry* AFolder) { return NotifierIsBelow(AFolder, AEntry); });
  std::lock_guard lock(FWatcherLock);
  // Handlers may add and remove watchers; the removed ones are flagged.
  const std::vector<std::shared_ptr<TWatcher>> watchers = FWatchers;
  const bool addedLink = AChange == ectAdded && AEntry->IsLink();
  for (auto it = watchers.rbegin(); it != watchers.rend(); ++it) {
    const std::shared_ptr<TWatcher>& watcher = *it;
    if (watcher->Removed) continue;
    if (watcher->Entry && !NotifierIsBelow(AEntry, watcher->Entry.get())) continue;
    if (addedLink) {
      // A watcher that resolves links hears of the target instead of the
      // link; one that does not hears of the link, not of its target.
      if (watcher->ResolveLinks && AEntry->EntryType() == etLink && AEntry->LinkTarget()) continue;
      if (!watcher->ResolveLinks && AEntry->IsLinkTarget()) continue;
    }
    try {
      watcher->OnChange(this, AEntry, AChange);
    } catch (...) {
      // A handler that throws is dropped, so it cannot fail again on each later change, and the
      // remaining watchers still get this one. If it had already removed itself, a second removal
      // would repeat its closing update call.
      if (!watcher->Removed) RemoveWatcher(watcher);
      VtHandleApplicationException(this, std::current_exception());
    }
  }
}

// ---------------------------------------------------------------------------
// Live updates of local folders

bool TVfsChangeNotifier::Covered(IVfsEntry* AFolder)
{
  std::lock_guard lock(FWatcherLock);
  for (const std::shared_ptr<TWatcher>& watcher : FWatchers)
    if (!watcher->Entry || NotifierIsBelow(AFolder, watcher->Entry.get())) return true;
  return false;
}

// Called under the watcher lock. Replaces the list instead of editing it, so a reader keeps using
// the one it took.
void TVfsChangeNotifier::UpdateCoverRoots()
{
  auto roots = std::make_shared<std::vector<IVfsEntryRef>>();
  for (const std::shared_ptr<TWatcher>& watcher : FWatchers) roots->push_back(watcher->Entry);
  // Declared before the lock, so it is destroyed after the unlock and entry references are not
  // released under FCoverLock.
  std::shared_ptr<const std::vector<IVfsEntryRef>> old;
  std::lock_guard lock(FCoverLock);
  old = std::move(FCoverRoots);
  FCoverRoots = std::move(roots);
}

// Unlike Covered, this does not take the watcher lock, so a listing thread does not wait for
// running handlers.
bool TVfsChangeNotifier::CoveredAnyThread(IVfsEntry* AFolder)
{
  std::shared_ptr<const std::vector<IVfsEntryRef>> roots;
  {
    std::lock_guard lock(FCoverLock);
    roots = FCoverRoots;
  }
  if (!roots) return false;
  for (const IVfsEntryRef& root : *roots)
    if (!root || NotifierIsBelow(AFolder, root.get())) return true;
  return false;
}

void TVfsChangeNotifier::FolderListing(IVfsEntry* AFolder)
{
  if (!AFolder || FWatcherCount.load() == 0) return;
  if (NotifierIsFolder(AFolder) && !AFolder->IsDeleted() && AFolder->IsLocal() && CoveredAnyThread(AFolder))
    FLocalWatch->Watch(AFolder);
}

void TVfsChangeNotifier::FolderLoaded(IVfsEntry* AFolder)
{
  if (!AFolder) return;
  if (!VtIsMainThread()) {
    // Every listing passes here: without watchers, or with the folder
    // watched before its listing, nothing is posted.
    if (FWatcherCount.load() == 0 || FLocalWatch->IsWatched(AFolder)) return;
    // The call may run after the notifier is gone, so it tests its own copy of the alive flag
    // before using this. The captured reference keeps the folder, whose state is checked afresh on
    // the main thread.
    VtQueueOnMainThread([this, folder = IVfsEntryRef(AFolder), alive = FAlive] {
      if (*alive) FolderLoaded(folder.get());
    });
    return;
  }
  if (NotifierIsFolder(AFolder) && !AFolder->IsDeleted() && AsTVfsEntry(AFolder)->IsLoaded() && Covered(AFolder))
    FLocalWatch->Watch(AFolder);
}

// Walks down with a stack of its own. A folder not loaded yet ends its branch, and links are not
// entered, so a link to a parent cannot make the walk circle.
void TVfsChangeNotifier::WatchLoadedBelow(IVfsEntry* AFolder)
{
  if (!AFolder->IsLocal()) return;
  std::vector<IVfsEntryRef> stack{IVfsEntryRef(AFolder)};
  while (!stack.empty()) {
    const IVfsEntryRef folder = std::move(stack.back());
    stack.pop_back();
    TVfsEntry* impl = AsTVfsEntry(folder.get());
    if (!NotifierIsFolder(folder.get()) || !impl->IsLoaded()) continue;
    FLocalWatch->Watch(folder.get());
    const IVfsEnumEntriesExRef children = impl->EnumChildren(false);
    for (IVfsEntryRef child; children->Next(child);)
      if (child->IsDir() && !child->IsLink()) stack.push_back(child);
  }
}

void TVfsChangeNotifier::UpdateLocalWatches()
{
  // Tests each folder against the remaining watchers, so one covered by another watcher stays
  // watched.
  FLocalWatch->UnwatchIf([this](IVfsEntry* AFolder) { return !Covered(AFolder); });
}

void TVfsChangeNotifier::SetRefreshHook(TVfsRefreshHook AHook)
{
  FLocalWatch->SetRefreshHook(std::move(AHook));
}

void TVfsChangeNotifier::SetLog(TDvLog* ALog)
{
  FLocalWatch->SetLog(ALog);
}
