/*
 * Stores typed messages in a ring and passes each on to the auto-save file and the OnAdded
 * handler. An Add first walks to the end of the redirect chain and works on that log alone: its
 * filter, its lock, its ring. AddEx stores the entry and tries the file on the calling thread;
 * Added then reports the count, directly on the main thread or through FSync from another one. The
 * ring, the save state and the pending count share FLock, which is recursive because these steps
 * nest and a handler may call back in.
 */
#include "DvLog.h"

#include "DvAsyncSync.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtMainThread.h"
#include "VtStrProcs.h"
#include "VtStringLists.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

std::int64_t LogTickMs()
{
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  // At least 1, because 0 in FSaveRetryTick means that no save has failed.
  return std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// One entry, one line: the time, two blanks, the text with its line breaks
// as blanks, LF.
void AppendLogLine(std::string& Out, const TDvLogItem& Item)
{
  Out += VtDateTimeToStr(Item.Time);
  Out += "  ";
  // Only this entry's text is changed: Out may already hold earlier lines whose LF must stay. A CR
  // LF pair becomes two blanks.
  const std::size_t start = Out.size();
  Out += Item.Text;
  std::replace_if(Out.begin() + static_cast<std::ptrdiff_t>(start), Out.end(), [](char C) { return C == '\r' || C == '\n'; },
                  ' ');
  Out += '\n';
}

}  // namespace

TDvLog::TDvLog(TComponent* AOwner)
    : TComponent(AOwner)
{
}

TDvLog::~TDvLog()
{
  {
    std::lock_guard lock(FLock);
    // Entries kept back by a failed save get one more chance.
    if (FSaveRetryTick != 0) {
      // Without this reset UpdateAutoSaveFile could still be inside the retry wait and return
      // without writing.
      FSaveRetryTick = 0;
      UpdateAutoSaveFile();
    }
    // Set before RedirectTo(nullptr): that calls UpdateSynchronizer while the log may still be
    // enabled, and without the flag it would create a new synchronizer during destruction.
    FLogDestroying = true;
  }
  RedirectTo(nullptr);
  SetEnabled(false);
  OnAdded = {};
  OnCleared = {};
  std::lock_guard lock(FLock);
  ClearEntries();
  FSync.reset();
}

TDvLog* TDvLog::FinalLog()
{
  // With A redirected to B and B to C, a call on A ends at C. The walk ends because RedirectTo
  // refuses rings.
  TDvLog* log = this;
  while (TDvLog* next = log->FRedirectTarget.load()) log = next;
  return log;
}

const TDvLog* TDvLog::FinalLog() const
{
  return const_cast<TDvLog*>(this)->FinalLog();
}

bool TDvLog::Accepts(TDvLogMessageType AType) const
{
  switch (AType) {
    case lmtConnectionReceived:
    case lmtConnectionSent:
    case lmtConnectionStatus:
      return GetIncludes(liConnection);
    case lmtDebug:
      return GetIncludes(liDebug);
    case lmtOpDetails:
      return GetIncludes(liOpDetails);
    case lmtOpSummary:
      return GetIncludes(liOpSummary);
    case lmtWarning:
      return GetIncludes(liWarning);
    case lmtInfo:
      break;
  }
  return true;
}

void TDvLog::Add(const std::string& AText, TDvLogMessageType AType, void* AContext, void* AResource, void* AConnection)
{
  TDvLogItem item;
  item.Connection = AConnection;
  item.Context = AContext;
  item.Text = AText;
  item.MessageType = AType;
  item.Resource = AResource;
  // Time is left at 0 here; the overload called stamps the entry.
  Add(item);
}

void TDvLog::Add(const TStringList& AStrings, TDvLogMessageType AType, void* AContext, void* AResource,
                 void* AConnection)
{
  TDvLog* log = FinalLog();
  if (!log->Enabled() || !log->Accepts(AType) || AStrings.Count() == 0) return;
  // Held for the whole batch, so lines from other threads can't come between these and a single
  // Added call covers them all.
  std::lock_guard lock(log->FLock);
  const TVtTime now = VtNow();
  for (int i = 0; i < AStrings.Count(); ++i)
    log->AddEx({AConnection, AContext, AStrings.Strings(i), AType, AResource, now});
  log->Added(AStrings.Count());
}

void TDvLog::Add(const TDvLogItem& AItem)
{
  TDvLog* log = FinalLog();
  if (!log->Enabled() || !log->Accepts(AItem.MessageType)) return;
  TDvLogItem item = AItem;
  std::lock_guard lock(log->FLock);
  // Stamped under the lock, so the time is taken in the same order as the slots.
  item.Time = VtNow();
  log->AddEx(std::move(item));
  log->Added(1);
}

int TDvLog::UseMaxSize() const
{
  // Once an entry has been overwritten the ring keeps its present size until ClearEntries, since
  // SlotOf relies on the oldest entry following FWritePos. Before that a new maximum applies at
  // once but drops nothing: 5 entries with FMaxSize 3 give a capacity of 5.
  const int count = static_cast<int>(FItems.size());
  if (FOverwrittenCount > 0) return count;
  return std::max({FMaxSize, count, 1});
}

void TDvLog::AddEx(TDvLogItem&& AItem)
{
  const int capacity = UseMaxSize();
  const int count = static_cast<int>(FItems.size());
  // FWritePos is the slot of the newest entry. With capacity 3, the first three entries take slots
  // 0, 1 and 2; the fourth wraps to 0 and replaces the oldest.
  ++FWritePos;
  if (FWritePos >= capacity) FWritePos = 0;
  if (FWritePos < count) {
    FItems[static_cast<std::size_t>(FWritePos)] = std::move(AItem);
    ++FOverwrittenCount;
  } else {
    if (FItems.size() == FItems.capacity())
      FItems.reserve(static_cast<std::size_t>(std::min(capacity, VtNewLength(count, 256))));
    FItems.push_back(std::move(AItem));
  }
  // An entry overwritten before it was saved is lost for the file.
  FUnsaved = std::min(FUnsaved + 1, static_cast<int>(FItems.size()));
  UpdateAutoSaveFile();
}

void TDvLog::Added(int ACount)
{
  FPendingAdded += ACount;
  if (FPendingAdded <= 0) return;
  if (VtIsMainThread()) {
    // The count is taken and zeroed before the call, as a handler that adds entries comes back
    // here and must not report the same ones again. If a worker's 3 are pending when the main
    // thread adds 1, the handler gets 4, and the queued sync then finds nothing to report.
    const std::int32_t added = FPendingAdded;
    FPendingAdded = 0;
    if (OnAdded) OnAdded(this, added);
  } else if (FSync) {
    FSync->QueueSyncProc();
  }
}

void TDvLog::SyncAdded(void*)
{
  std::lock_guard lock(FLock);
  // Adds nothing new; it only delivers what other threads left in FPendingAdded.
  Added(0);
}

void TDvLog::UpdateAutoSaveFile()
{
  if (FAutoSavePath.empty()) {
    // Entries stored while there is no file count as saved, so a name set later doesn't bring them
    // into the file.
    FUnsaved = 0;
    return;
  }
  if (FUnsaved == 0) return;
  // With a failure at tick 10000 and a wait of 5000, calls up to 14999 return here while FUnsaved
  // grows; the one at 15000 tries again.
  if (FSaveRetryTick != 0 && LogTickMs() - FSaveRetryTick < FSaveRetryMs) return;
  FSaveRetryTick = 0;
  if (SaveToAutoSaveFile()) return;
  sched_yield();
  if (SaveToAutoSaveFile()) return;
  FSaveRetryTick = LogTickMs();
}

bool TDvLog::SaveToAutoSaveFile()
{
  constexpr int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
  int fd = open(FAutoSavePath.c_str(), flags);
  // Only a missing file or folder leads to creation. Other errors return false and start the retry
  // wait.
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    if (!VtForceDirs(VtExtractFileDir(FAutoSavePath), 0700)) {
      // Nowhere to write these entries: they count as saved, later ones try again.
      FUnsaved = 0;
      return true;
    }
    fd = open(FAutoSavePath.c_str(), flags | O_CREAT, 0600);
  }
  if (fd < 0) return false;
  std::string lines;
  const int count = static_cast<int>(FItems.size());
  // Oldest unsaved entry first: with 10 entries and 3 unsaved, indexes 7, 8 and 9.
  for (int i = count - FUnsaved; i < count; ++i) AppendLogLine(lines, FItems[static_cast<std::size_t>(SlotOf(i))]);
  const bool written = VtWriteAll(fd, lines.data(), lines.size());
  // close comes first in the condition so that the descriptor is released after a failed write
  // too. On failure FUnsaved stays, and the next attempt covers the same entries.
  if (close(fd) != 0 || !written) return false;
  FUnsaved = 0;
  return true;
}

int TDvLog::SlotOf(int AIndex) const
{
  const int count = static_cast<int>(FItems.size());
  // Expects 0 <= AIndex < count. With 3 slots and FWritePos 0, index 0 gives -2 and wraps to slot
  // 1, the oldest; index 2 gives slot 0, the newest.
  const int slot = FWritePos + AIndex - count + 1;
  return slot < 0 ? slot + count : slot;
}

void TDvLog::ClearEntries()
{
  FItems.clear();
  FItems.shrink_to_fit();
  FSaveRetryTick = 0;
  FUnsaved = 0;
  // The next AddEx increments this to slot 0.
  FWritePos = -1;
  FOverwrittenCount = 0;
}

void TDvLog::Clear()
{
  TDvLog* log = FinalLog();
  {
    std::lock_guard lock(log->FLock);
    log->ClearEntries();
  }
  // Called after the lock is released, unlike OnAdded.
  if (log->OnCleared) log->OnCleared(log);
}

TDvLogItem TDvLog::Items(int AIndex) const
{
  const TDvLog* log = FinalLog();
  std::lock_guard lock(log->FLock);
  if (AIndex < 0 || AIndex >= static_cast<int>(log->FItems.size())) return {};
  return log->FItems[static_cast<std::size_t>(log->SlotOf(AIndex))];
}

std::string TDvLog::Messages(int AIndex) const
{
  return Items(AIndex).Text;
}

int TDvLog::Count() const
{
  std::lock_guard lock(FLock);
  return static_cast<int>(FItems.size());
}

int TDvLog::OverwrittenCount() const
{
  std::lock_guard lock(FLock);
  return FOverwrittenCount;
}

void TDvLog::SetEnabled(bool Value)
{
  if (Value == FEnabled.load()) return;
  FEnabled.store(Value);
  UpdateSynchronizer();
}

void TDvLog::SetIncludes(TDvLogInclude AGroup, bool Value)
{
  // Atomic bit operations change one group without the lock, which Accepts doesn't take either.
  const std::uint32_t bit = TDvLogIncludes{AGroup}.Bits();
  if (Value)
    FIncludes.fetch_or(bit);
  else
    FIncludes.fetch_and(~bit);
}

int TDvLog::MaxSize() const
{
  std::lock_guard lock(FLock);
  return FMaxSize;
}

void TDvLog::SetMaxSize(int Value)
{
  std::lock_guard lock(FLock);
  FMaxSize = Value;
}

std::string TDvLog::AutoSaveFilename() const
{
  std::lock_guard lock(FLock);
  return FAutoSaveFilename;
}

void TDvLog::SetAutoSaveFilename(const std::string& AName)
{
  std::lock_guard lock(FLock);
  if (AName == FAutoSaveFilename) return;
  FAutoSaveFilename = AName;
  // The name is kept as given for the getter and the comparison above; only the path is used for
  // opening. Entries waiting after a failed save go to the new file.
  FAutoSavePath = VtNormalizeStoredFilename(AName, false);
}

int TDvLog::SaveRetryMs() const
{
  std::lock_guard lock(FLock);
  return FSaveRetryMs;
}

void TDvLog::SetSaveRetryMs(int Value)
{
  std::lock_guard lock(FLock);
  FSaveRetryMs = Value;
}

void TDvLog::RedirectTo(TDvLog* ALog)
{
  TDvLog* old = FRedirectTarget.load();
  if (ALog == old) return;
  // A ring of redirects would send every message round it for ever.
  for (TDvLog* log = ALog; log; log = log->FRedirectTarget.load())
    if (log == this) throw EArgumentException("A log cannot be redirected to itself");
  // The free notification follows the redirect, so that Notification hears of the current target's
  // end and no longer of the old one's.
  if (old) old->RemoveFreeNotification(this);
  FRedirectTarget.store(ALog);
  if (ALog) ALog->FreeNotification(this);
  UpdateSynchronizer();
}

void TDvLog::UpdateSynchronizer()
{
  std::lock_guard lock(FLock);
  // A synchronizer exists only while this log stores entries itself. The callers change FEnabled
  // or FRedirectTarget first, as both are read here.
  if (!FEnabled.load() || FRedirectTarget.load() || FLogDestroying) {
    FSync.reset();
  } else if (!FSync) {
    FSync = std::make_unique<TAsyncThreadSynchronizer>();
    FSync->OnSync = VtMethod<&TDvLog::SyncAdded>(this);
  }
}

void TDvLog::Notification(TComponent* AComponent, TOperation Operation)
{
  TComponent::Notification(AComponent, Operation);
  // The target is partly destroyed already: only its address is compared.
  if (Operation == opRemove && AComponent == FRedirectTarget.load()) {
    // RedirectTo(nullptr) would call RemoveFreeNotification on the dying target, so the fields are
    // set directly.
    FRedirectTarget.store(nullptr);
    FEnabled.store(false);
    UpdateSynchronizer();
  }
}

TDvLog* DvGetLog(TComponent* AComponent)
{
  for (TComponent* owner = AComponent; owner; owner = owner->Owner())
    for (int i = 0; i < owner->ComponentCount(); ++i)
      if (auto* log = dynamic_cast<TDvLog*>(owner->Components(i))) return log;
  return nullptr;
}
