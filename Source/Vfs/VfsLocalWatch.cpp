/*
 * Keeps three things in step: the kernel's inotify watches, the folders behind each watch number
 * and the number of each folder. Watch opens the descriptors and starts the reading thread on
 * first use, then fills the tables. The thread gathers events and queues a batch, and HandleBatch
 * turns its numbers into calls of the refresh hook on the main thread. FLock guards the tables,
 * while FAlive tells queued calls whether the object still exists. Reaching a watch limit leads to
 * Stop, after which Watch does nothing.
 */
#include "VfsLocalWatch.h"

#include "DvLog.h"
#include "VtFormat.h"
#include "VtMainThread.h"
#include "VtSysUtils.h"
#include "VtThreads.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <set>

namespace {

constexpr std::uint32_t LocalWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                         IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                         IN_EXCL_UNLINK;

}  // namespace

// Reads the descriptor and posts batches; it sees watch numbers only.
class TVfsLocalWatch::TReaderThread final : public TVtThread {
public:
  TReaderThread(int AInotify, int AWake, TVfsLocalWatch* AOwner, std::shared_ptr<bool> AAlive)
      : TVtThread(true, 256 * 1024), FInotify(AInotify), FWake(AWake), FOwner(AOwner), FAlive(std::move(AAlive))
  {
  }

protected:
  void DoExecute() override
  {
    using TClock = std::chrono::steady_clock;
    alignas(inotify_event) char buffer[64 * 1024];
    std::set<int> dirty;
    std::set<int> gone;
    bool overflow = false;
    TClock::time_point deadline{};
    bool gathering = false;
    while (!Terminated()) {
      // With nothing gathered, poll waits without limit. While gathering it waits for the rest of
      // the period; a remainder under one millisecond becomes 0, and poll returns at once until
      // the deadline has passed.
      int timeout = -1;
      if (gathering) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
        timeout = static_cast<int>(std::max<long long>(left, 0));
      }
      pollfd fds[2] = {{FInotify, POLLIN, 0}, {FWake, POLLIN, 0}};
      const int n = ::poll(fds, 2, timeout);
      if (n < 0 && errno != EINTR) return;
      if (n > 0 && (fds[1].revents & POLLIN) != 0) return;
      if (n > 0 && (fds[0].revents & POLLIN) != 0) {
        const ssize_t got = ::read(FInotify, buffer, sizeof buffer);
        for (ssize_t pos = 0; got > 0 && pos + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
          inotify_event event;
          std::memcpy(&event, buffer + pos, sizeof event);
          pos += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
          // An overflow record carries watch number -1, so it is tested before the number is
          // looked at.
          if ((event.mask & IN_Q_OVERFLOW) != 0) overflow = true;
          else if ((event.mask & IN_IGNORED) != 0) gone.insert(event.wd);
          else if (event.wd >= 0) dirty.insert(event.wd);
        }
        if (!gathering && (overflow || !dirty.empty() || !gone.empty())) {
          // The first event alone sets the deadline and later ones do not move it, so a folder
          // under constant writing is still reported. Events at 0, 150 and 190 ms end up in one
          // batch at about 200 ms.
          gathering = true;
          deadline = TClock::now() + std::chrono::milliseconds(DebounceMs);
        }
      }
      if (gathering && TClock::now() >= deadline) {
        TBatch batch;
        batch.Dirty.assign(dirty.begin(), dirty.end());
        batch.Gone.assign(gone.begin(), gone.end());
        batch.Overflow = overflow;
        dirty.clear();
        gone.clear();
        overflow = false;
        gathering = false;
        // The lambda owns a copy of the flag, which outlives the object, and tests it before
        // touching owner. No lock covers the test and the call, so the object must be destroyed on
        // the main thread.
        VtQueueOnMainThread([owner = FOwner, alive = FAlive, batch = std::move(batch)] {
          if (*alive) owner->HandleBatch(batch);
        });
      }
    }
  }

private:
  const int FInotify;
  const int FWake;
  TVfsLocalWatch* const FOwner;
  const std::shared_ptr<bool> FAlive;
};

TVfsLocalWatch::TVfsLocalWatch() : FAlive(std::make_shared<bool>(true)) {}

// The flag goes down first, so batches already queued do nothing. The eventfd write wakes a poll
// that may be waiting without limit, and the descriptors are closed only after the thread has
// ended, because it polls them until then.
TVfsLocalWatch::~TVfsLocalWatch()
{
  *FAlive = false;
  if (FThread) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(FWake, &one, sizeof one);
    FThread->WaitFor();
    FThread.reset();
  }
  if (FInotify >= 0) ::close(FInotify);
  if (FWake >= 0) ::close(FWake);
}

bool TVfsLocalWatch::Open()
{
  if (FInotify >= 0) return true;
  FInotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (FInotify < 0) return false;
  FWake = ::eventfd(0, EFD_CLOEXEC);
  if (FWake < 0) return false;
  FThread = std::make_unique<TReaderThread>(FInotify, FWake, this, FAlive);
  FThread->Start();
  return true;
}

bool TVfsLocalWatch::IsWatched(IVfsEntry* AFolder) const
{
  std::lock_guard lock(FLock);
  return FWatchOf.contains(AFolder);
}

void TVfsLocalWatch::Watch(IVfsEntry* AFolder)
{
  if (FStopped.load() || !AFolder || !AFolder->IsLocal() || IsWatched(AFolder)) return;
  // The path walks up the entries (entry lock): before the watch lock.
  std::string path;
  try {
    path = AFolder->LocalSpec();
  } catch (const Exception&) {
    return;
  }
  if (path.empty()) return;
  std::string stopped;
  {
    std::lock_guard lock(FLock);
    // Asked again: another thread may have added this folder or stopped live updates while the
    // path was made without the lock.
    if (FStopped.load() || FWatchOf.contains(AFolder)) return;
    if (!Open()) {
      // The text is made before Stop, whose system calls may change errno.
      stopped = SysErrorMessage(errno);
      Stop(stopped);
    } else if (FWatchLimit > 0 && static_cast<int>(FFolders.size()) >= FWatchLimit) {
      // The set limit counts watch numbers, not folders: with 2 set and two numbers in the table,
      // the next call stops live updates just as the kernel's ENOSPC does.
      stopped = SysErrorMessage(ENOSPC);
      Stop(stopped);
    } else {
      // The table entry is made under the same lock as the kernel's watch:
      // a batch naming the new watch finds its folder.
      const int wd = ::inotify_add_watch(FInotify, path.c_str(), LocalWatchMask);
      if (wd >= 0) {
        FFolders[wd].push_back(IVfsEntryRef(AFolder));
        FWatchOf[AFolder] = wd;
        FWatchedCount = static_cast<int>(FWatchOf.size());
      } else if (errno == ENOSPC) {
        // Gone, not a folder or not readable: nothing to watch, nothing to
        // report; only the limit stops live updates.
        stopped = SysErrorMessage(ENOSPC);
        Stop(stopped);
      }
    }
  }
  if (!stopped.empty()) LogStopped(stopped);
}

// Takes one folder out of both tables; needs FLock. The reference moves to AReleased instead of
// being dropped here, so the caller decides when an entry may lose its last one. The kernel's
// watch ends only with the last folder that shares it.
void TVfsLocalWatch::DropWatch(IVfsEntry* AFolder, bool ARemoveFromKernel, std::vector<IVfsEntryRef>& AReleased)
{
  const auto it = FWatchOf.find(AFolder);
  if (it == FWatchOf.end()) return;
  const int wd = it->second;
  FWatchOf.erase(it);
  FWatchedCount = static_cast<int>(FWatchOf.size());
  const auto folders = FFolders.find(wd);
  if (folders == FFolders.end()) return;
  std::vector<IVfsEntryRef>& list = folders->second;
  for (auto f = list.begin(); f != list.end();)
    if (f->get() == AFolder) {
      AReleased.push_back(std::move(*f));
      f = list.erase(f);
    } else {
      ++f;
    }
  if (!list.empty()) return;
  FFolders.erase(folders);
  if (ARemoveFromKernel && FInotify >= 0) ::inotify_rm_watch(FInotify, wd);
}

void TVfsLocalWatch::Unwatch(IVfsEntry* AFolder)
{
  // Declared before the guard and so destroyed after it: the references go once FLock is free.
  std::vector<IVfsEntryRef> released;
  std::lock_guard lock(FLock);
  DropWatch(AFolder, true, released);
}

void TVfsLocalWatch::UnwatchIf(const std::function<bool(IVfsEntry* AFolder)>& ADrop)
{
  std::vector<IVfsEntryRef> folders;
  {
    std::lock_guard lock(FLock);
    for (const auto& [folder, wd] : FWatchOf) folders.emplace_back(folder);
  }
  std::vector<IVfsEntry*> drop;
  for (const IVfsEntryRef& folder : folders)
    if (ADrop(folder.get())) drop.push_back(folder.get());
  if (drop.empty()) return;
  std::vector<IVfsEntryRef> released;
  std::lock_guard lock(FLock);
  for (IVfsEntry* folder : drop) DropWatch(folder, true, released);
}

void TVfsLocalWatch::Stop(const std::string&)
{
  if (FStopped.load()) return;
  // The reading thread runs on until the destructor; what it still posts finds no folder in the
  // emptied tables.
  FStopped = true;
  if (FInotify >= 0)
    for (const auto& [wd, folders] : FFolders) ::inotify_rm_watch(FInotify, wd);
  FFolders.clear();
  FWatchOf.clear();
  FWatchedCount = 0;
}

void TVfsLocalWatch::LogStopped(const std::string& AReason)
{
  const std::string text = Format(VtLoadResString(SVfsLiveUpdatesStopped), {AReason});
  if (VtIsMainThread()) {
    if (FLog) FLog->Add(text, lmtWarning);
    return;
  }
  VtQueueOnMainThread([this, alive = FAlive, text] {
    if (*alive && FLog) FLog->Add(text, lmtWarning);
  });
}

void TVfsLocalWatch::HandleBatch(const TBatch& ABatch)
{
  // Refreshes may change the watches (a removed folder ends its own), so the
  // folders are collected first, and the hook runs without the lock.
  std::vector<std::pair<IVfsEntryRef, bool>> refresh;
  std::vector<IVfsEntryRef> released;
  std::vector<IVfsEntryRef> watched;
  {
    std::lock_guard lock(FLock);
    // Ended watches go first, so a number that is also in Dirty refreshes nothing. A number that
    // Unwatch removed may arrive here as well and is no longer in the table.
    for (const int wd : ABatch.Gone) {
      const auto it = FFolders.find(wd);
      if (it == FFolders.end()) continue;
      // A copy, because DropWatch erases from the list being walked and finally the table entry
      // itself.
      const std::vector<IVfsEntryRef> folders = it->second;
      for (const IVfsEntryRef& folder : folders) DropWatch(folder.get(), false, released);
    }
    if (ABatch.Overflow) {
      for (const auto& [folder, wd] : FWatchOf) watched.emplace_back(folder);
    } else {
      for (const int wd : ABatch.Dirty) {
        const auto it = FFolders.find(wd);
        if (it == FFolders.end()) continue;
        for (const IVfsEntryRef& folder : it->second) refresh.emplace_back(folder, false);
      }
    }
  }
  if (ABatch.Overflow) {
    // The topmost watched folders, with everything below them.
    for (const IVfsEntryRef& folder : watched) {
      bool top = true;
      // With /a, /a/b/c and /d watched, c meets /a on its way up and is left out, though /a/b is
      // not watched; /a and /d are refreshed.
      for (IVfsEntryRef up = folder->Parent(); up && top; up = up->Parent()) top = !IsWatched(up.get());
      if (top) refresh.emplace_back(folder, true);
    }
  }
  if (!FRefreshHook) return;
  for (const auto& [folder, recursive] : refresh)
    if (!folder->IsDeleted()) FRefreshHook(folder.get(), recursive);
}
