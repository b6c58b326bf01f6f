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
          if ((event.mask & IN_Q_OVERFLOW) != 0) overflow = true;
          else if ((event.mask & IN_IGNORED) != 0) gone.insert(event.wd);
          else if (event.wd >= 0) dirty.insert(event.wd);
        }
        if (!gathering && (overflow || !dirty.empty() || !gone.empty())) {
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
  if (FInotify < 0) {
    Stop(SysErrorMessage(errno));
    return false;
  }
  FWake = ::eventfd(0, EFD_CLOEXEC);
  if (FWake < 0) {
    Stop(SysErrorMessage(errno));
    return false;
  }
  FThread = std::make_unique<TReaderThread>(FInotify, FWake, this, FAlive);
  FThread->Start();
  return true;
}

void TVfsLocalWatch::Watch(IVfsEntry* AFolder)
{
  if (FStopped || !AFolder || IsWatched(AFolder) || !AFolder->IsLocal()) return;
  std::string path;
  try {
    path = AFolder->LocalSpec();
  } catch (const Exception&) {
    return;
  }
  if (path.empty() || !Open()) return;
  if (FWatchLimit > 0 && static_cast<int>(FFolders.size()) >= FWatchLimit) {
    Stop(SysErrorMessage(ENOSPC));
    return;
  }
  const int wd = ::inotify_add_watch(FInotify, path.c_str(), LocalWatchMask);
  if (wd < 0) {
    // Gone, not a folder or not readable: nothing to watch, nothing to report.
    if (errno == ENOSPC) Stop(SysErrorMessage(ENOSPC));
    return;
  }
  FFolders[wd].push_back(IVfsEntryRef(AFolder));
  FWatchOf[AFolder] = wd;
}

void TVfsLocalWatch::DropWatch(IVfsEntry* AFolder, bool ARemoveFromKernel)
{
  const auto it = FWatchOf.find(AFolder);
  if (it == FWatchOf.end()) return;
  const int wd = it->second;
  FWatchOf.erase(it);
  const auto folders = FFolders.find(wd);
  if (folders == FFolders.end()) return;
  std::erase_if(folders->second, [&](const IVfsEntryRef& e) { return e.get() == AFolder; });
  if (!folders->second.empty()) return;
  FFolders.erase(folders);
  if (ARemoveFromKernel && FInotify >= 0) ::inotify_rm_watch(FInotify, wd);
}

void TVfsLocalWatch::Unwatch(IVfsEntry* AFolder)
{
  DropWatch(AFolder, true);
}

void TVfsLocalWatch::UnwatchIf(const std::function<bool(IVfsEntry* AFolder)>& ADrop)
{
  std::vector<IVfsEntry*> drop;
  for (const auto& [folder, wd] : FWatchOf)
    if (ADrop(folder)) drop.push_back(folder);
  for (IVfsEntry* folder : drop) DropWatch(folder, true);
}

void TVfsLocalWatch::Stop(const std::string& AReason)
{
  if (FStopped) return;
  FStopped = true;
  if (FInotify >= 0)
    for (const auto& [wd, folders] : FFolders) ::inotify_rm_watch(FInotify, wd);
  FFolders.clear();
  FWatchOf.clear();
  if (FLog) FLog->Add(Format(VtLoadResString(SVfsLiveUpdatesStopped), {AReason}), lmtWarning);
}

void TVfsLocalWatch::HandleBatch(const TBatch& ABatch)
{
  for (const int wd : ABatch.Gone) {
    const auto it = FFolders.find(wd);
    if (it == FFolders.end()) continue;
    const std::vector<IVfsEntryRef> folders = it->second;
    for (const IVfsEntryRef& folder : folders) DropWatch(folder.get(), false);
  }
  // Refreshes may change the watches (a removed folder ends its own), so the
  // folders are collected first.
  std::vector<std::pair<IVfsEntryRef, bool>> refresh;
  if (ABatch.Overflow) {
    for (const auto& [folder, wd] : FWatchOf) {
      bool top = true;
      for (IVfsEntryRef up = folder->Parent(); up && top; up = up->Parent()) top = !IsWatched(up.get());
      if (top) refresh.emplace_back(IVfsEntryRef(folder), true);
    }
  } else {
    for (const int wd : ABatch.Dirty) {
      const auto it = FFolders.find(wd);
      if (it == FFolders.end()) continue;
      for (const IVfsEntryRef& folder : it->second) refresh.emplace_back(folder, false);
    }
  }
  if (!FRefreshHook) return;
  for (const auto& [folder, recursive] : refresh)
    if (!folder->IsDeleted()) FRefreshHook(folder.get(), recursive);
}
