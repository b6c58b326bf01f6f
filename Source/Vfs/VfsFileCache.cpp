/*
 * Keeps the content of VFS entries in memory blocks or temporary files and hands it to get jobs as
 * a stream or a file name. A request delivers cached content at once or waits on a fill job, which
 * writes through a write stream or into a temporary file; when the fill ends, the waiting job asks
 * again. Items, byte totals and both eviction queues share one lock, which methods ending in
 * "Locked" expect to be held. References keep an item from eviction, while reader counts delay the
 * disposal of content in use. Temporary files are mostly unlinked by a separate thread.
 */
#include "VfsFileCache.h"

#include "VfsEntryImpl.h"
#include "VfsResource.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtFormat.h"
#include "VtPriorityQueue.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtThreads.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

// One cached entry. All fields are guarded by the cache's lock.
struct TVfsFileCacheItem {
  // Holds the entry for as long as the item exists, so the pointer used as key in FItems stays
  // valid.
  IVfsEntryRef Entry;
  // Order of the last request, not a time. It takes part in the queue order, so a change has to be
  // followed by ReprioritizeLocked.
  std::uint32_t UseStamp = 0;
  TVfsCacheMemory Memory;  // nil: no content in memory (empty content is an empty block)
  std::string FileName;    // "": no temporary file
  // One size serves both the memory block and the file. While a node is set, this amount is part
  // of that queue's byte total, so it may change only through UpdateItemSizeLocked or after
  // unqueueing.
  std::int64_t Size = 0;
  // Above zero, the item is neither evicted nor deleted; get jobs, fills and delivered content
  // each hold one.
  std::int32_t RefCount = 0;
  // Deliveries not yet reported back through CacheReadComplete. Each of them also holds one of the
  // references in RefCount.
  std::int32_t Readers = 0;
  // The job now fetching the content. New requests depend on it instead of starting a second fill,
  // and FillCacheCompleted sets it back to null.
  TJob* FillJob = nullptr;
  // Null means the content is neither queued nor counted in the byte total; QueueItemLocked and
  // UnqueueItemLocked rely on this to do nothing when called twice.
  PVtPriorityQueueEntry MemoryNode = nullptr;
  PVtPriorityQueueEntry FileNode = nullptr;
  // Content replaced while readers still used it.
  std::vector<TVfsCacheMemory> StaleMemory;
  std::vector<std::string> StaleFiles;

  bool HasData() const { return Memory || !FileName.empty(); }
};

// Deletes the cache's temporary files, most recently queued first, outside
// any lock of the cache.
class TVfsCacheDeleteThread final : public TVtThread {
public:
  TVfsCacheDeleteThread() : TVtThread(true, 4 * 1024 * 1024) {}

  void DeleteFile(std::string AName)
  {
    {
      std::lock_guard lock(FLock);
      FNames.push_back(std::move(AName));
    }
    // Worker and Flush callers wait on the same condition variable, so waking just one could wake
    // the wrong one.
    FEvent.notify_all();
  }
  // Pending names are still deleted before the thread ends.
  void Stop()
  {
    {
      std::lock_guard lock(FLock);
      FStop = true;
    }
    FEvent.notify_all();
  }
  // Returns when every name queued so far is deleted.
  void Flush()
  {
    std::unique_lock lock(FLock);
    // An empty list is not enough: the last name leaves the list before its file is unlinked, and
    // FBusy covers that gap.
    FEvent.wait(lock, [this] { return FNames.empty() && FBusy == 0; });
  }

protected:
  void DoExecute() override
  {
    std::unique_lock lock(FLock);
    for (;;) {
      // Names are looked at before FStop, which is what lets a stopped thread finish its backlog
      // first.
      if (!FNames.empty()) {
        const std::string name = std::move(FNames.back());
        FNames.pop_back();
        ++FBusy;
        // The file system call runs without the lock, so DeleteFile, which the cache calls under
        // its own lock, doesn't have to wait for a slow unlink.
        lock.unlock();
        ::unlink(name.c_str());
        lock.lock();
        --FBusy;
        FEvent.notify_all();
        continue;
      }
      if (FStop) return;
      FEvent.wait(lock);
    }
  }

private:
  std::mutex FLock;
  std::condition_variable FEvent;
  std::vector<std::string> FNames;
  int FBusy = 0;
  bool FStop = false;
};

// The cache's lock; entries whose last cache reference went meanwhile are
// released after it is given back.
class TVfsCacheLockScope {
public:
  explicit TVfsCacheLockScope(TVfsFileCache& ACache) : FCache(ACache) { FCache.FLock.lock(); }
  ~TVfsCacheLockScope()
  {
    // Swapping into a local moves the entry references out under the lock; the local is destroyed
    // at the end of this body, after the unlock. Destroying them earlier would run entry
    // destructors while the cache is locked.
    std::vector<IVfsEntryRef> released;
    released.swap(FCache.FReleasedEntries);
    FCache.FLock.unlock();
  }
  TVfsCacheLockScope(const TVfsCacheLockScope&) = delete;
  TVfsCacheLockScope& operator=(const TVfsCacheLockScope&) = delete;

private:
  TVfsFileCache& FCache;
};

namespace {

// Items with a holder rank below every unreferenced one; among those, the
// least recently requested comes out first.
std::int32_t VfsCacheComparePriorities(void* A, void* B)
{
  const auto* a = static_cast<const TVfsFileCacheItem*>(A);
  const auto* b = static_cast<const TVfsFileCacheItem*>(B);
  const bool heldA = a->RefCount > 0;
  const bool heldB = b->RefCount > 0;
  if (heldA || heldB) return heldA == heldB ? 0 : heldA ? -1 : 1;
  if (a->UseStamp < b->UseStamp) return 1;
  if (a->UseStamp > b->UseStamp) return -1;
  return 0;
}

// Throws instead of returning null, so callers pass the result on without a check.
IVfsEntryEx* VfsCacheEntryEx(IVfsEntry* AEntry)
{
  TVfsEntry* entry = AsTVfsEntry(AEntry);
  if (!entry) throw EJobError("No entry");
  return entry;
}

// Returns -1 when the attributes can't be read, which keeps a missing file apart from an empty
// one.
std::int64_t VfsCacheFileSize(const std::string& AName)
{
  TVtFindData data;
  return VtGetFileAttributesEx(AName, data) ? data.Size : -1;
}

}  // namespace

// Most significant digit first, without padding: 0 gives "0", 36 gives "_", 37 gives "10" and 40
// gives "13". The do loop is what makes 0 yield a digit instead of an empty string.
std::string VfsCacheBase37(std::uint32_t AValue)
{
  static constexpr char Digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_";
  std::string text;
  do {
    text.insert(text.begin(), Digits[AValue % 37]);
    AValue /= 37;
  } while (AValue != 0);
  return text;
}

// Yields an extension fit for a temporary file name. An overlong one is dropped whole rather than
// cut, and control characters become underscores.
std::string VfsCacheExtension(const std::string& AName)
{
  std::string ext = VtExtractFileExt(AName);
  // A long one would leave no room for the rest of the name.
  if (ext.size() > 64) return {};
  ext = VtReplaceInvalidFilenameChars(ext);
  for (char& c : ext)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  return ext;
}

// ---------------------------------------------------------------------------
// TVfsCacheWriteStream

TVfsCacheWriteStream::TVfsCacheWriteStream(TVfsFileCache* ACache, IVfsEntry* AEntry)
    : FCache(ACache), FEntry(AEntry), FMemory(std::make_shared<std::vector<std::uint8_t>>())
{
}

// Closing the stream is what commits the content to the cache, whether or not writing went well; a
// failed fill has it cleared afterwards by FillCacheCompleted.
TVfsCacheWriteStream::~TVfsCacheWriteStream()
{
  try {
    // FSize isn't maintained once writes go to the file, so it is read back here, before the file
    // is closed and its name handed over.
    if (FFile) FSize = FFile->Size();
    FFile.reset();
    FCache->WriteStreamClosed(*this);
  } catch (...) {
    // Nothing is stored; a fill that needed it fails on its own.
  }
}

// The vector's size serves as capacity, while FSize is the real length. Requests are rounded up to
// 8192-byte steps, so 10000 becomes 16384, except when the request equals the current size. From
// MemoryContentMax on, the content moves to a file, so callers must check FFile again afterwards.
void TVfsCacheWriteStream::SetCapacity(std::int64_t ANewCapacity)
{
  if (ANewCapacity > 0 && ANewCapacity != FSize) ANewCapacity = (ANewCapacity + 8191) & ~std::int64_t(8191);
  if (ANewCapacity >= TVfsFileCache::MemoryContentMax) {
    SwitchToFile();
    return;
  }
  try {
    // Never goes below FSize, so asking for a smaller capacity can't cut off content already
    // written.
    FMemory->resize(static_cast<std::size_t>(std::max<std::int64_t>(ANewCapacity, FSize)));
  } catch (const std::bad_alloc&) {
    throw EStreamError("Out of memory while expanding memory stream");
  }
}

// Copies the content and position to a temporary file. The members change only after the copy has
// succeeded, so on an exception the stream still works from memory and the new file is deleted.
void TVfsCacheWriteStream::SwitchToFile()
{
  const std::string name = FCache->GetTempFileName(FEntry.get());
  {
    const auto dropOnFailure = VtOnScopeFail([&] { VtDeleteFile(name); });
    auto file = std::make_unique<TVtFileStream>(name, fmOpenReadWrite | fmNoLocking);
    file->WriteBuffer(FMemory->data(), FSize);
    file->SetPosition(FPosition);
    FFile = std::move(file);
  }
  FFileName = name;
  FMemory.reset();
}

std::int64_t TVfsCacheWriteStream::Read(void* Buffer, std::int64_t Count)
{
  if (FFile) return FFile->Read(Buffer, Count);
  // Negative after a seek past the end, in which case the read returns 0 bytes.
  const std::int64_t n = std::min(Count, FSize - FPosition);
  if (n <= 0) return 0;
  std::memcpy(Buffer, FMemory->data() + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

std::int64_t TVfsCacheWriteStream::Write(const void* Buffer, std::int64_t Count)
{
  if (FFile) return FFile->Write(Buffer, Count);
  if (Count <= 0) return 0;
  // Tested by subtraction, because the sum computed next could overflow.
  if (Count > INT64_MAX - FPosition) throw EWriteError("Stream write error");
  const std::int64_t end = FPosition + Count;
  if (end > static_cast<std::int64_t>(FMemory->size())) {
    SetCapacity(end);
    // SetCapacity may have moved the stream to a file, and FMemory is null then. SwitchToFile has
    // carried the position over, so the write simply goes on there.
    if (FFile) return FFile->Write(Buffer, Count);
  }
  // A gap left by a seek past the end reads as zeros.
  if (FPosition > FSize) std::memset(FMemory->data() + FSize, 0, static_cast<std::size_t>(FPosition - FSize));
  std::memcpy(FMemory->data() + FPosition, Buffer, static_cast<std::size_t>(Count));
  FPosition = end;
  FSize = std::max(FSize, end);
  return Count;
}

std::int64_t TVfsCacheWriteStream::Seek(std::int64_t Offset, TSeekOrigin Origin)
{
  if (FFile) return FFile->Seek(Offset, Origin);
  std::int64_t position = Offset;
  if (Origin == soCurrent)
    position += FPosition;
  else if (Origin == soEnd)
    position += FSize;
  if (position < 0) throw EStreamError("Invalid stream position");
  // Positions past the end are accepted without growing anything; the gap is filled only by a
  // later write.
  FPosition = position;
  return FPosition;
}

std::int64_t TVfsCacheWriteStream::GetSize()
{
  return FFile ? FFile->Size() : FSize;
}

void TVfsCacheWriteStream::SetSize(std::int64_t NewSize)
{
  if (NewSize < 0) throw EStreamError("Invalid stream size");
  if (!FFile) {
    SetCapacity(NewSize);
    if (!FFile) {
      // The buffer may still hold old bytes beyond FSize, from rounding or from an earlier shrink,
      // so the grown part is cleared explicitly. Shrinking from 100 to 10 and growing back to 100
      // reads zeros from 10 on.
      if (NewSize > FSize) std::memset(FMemory->data() + FSize, 0, static_cast<std::size_t>(NewSize - FSize));
      FSize = NewSize;
      FPosition = std::min(FPosition, NewSize);
      return;
    }
  }
  FFile->SetSize(NewSize);
}

// ---------------------------------------------------------------------------
// TVfsCacheReadStream

TVfsCacheReadStream::TVfsCacheReadStream(TVfsFileCache* ACache, IVfsEntry* AEntry, TVfsCacheMemory AMemory,
                                         std::string AFileName)
    : FCache(ACache), FEntry(AEntry), FMemory(std::move(AMemory)), FFileName(std::move(AFileName))
{
}

// Ends the delivery that TVfsGetCachedStreamJob::DeliverContent counted, giving back both the
// reader and the reference.
TVfsCacheReadStream::~TVfsCacheReadStream()
{
  // The inner stream goes first: it reads from the block or file that CacheReadComplete may
  // dispose of.
  FInner.reset();
  try {
    FCache->CacheReadComplete(FEntry.get());
  } catch (...) {
    // The cache keeps the reader counted: its content stays until the end.
  }
}

// Opened at the first read or seek rather than on delivery. The memory variant points straight
// into the block, which FMemory keeps alive even when the cache has replaced it.
TStream& TVfsCacheReadStream::Inner()
{
  if (!FInner) {
    if (FMemory)
      FInner = std::make_unique<TVtFixedMemoryStream>(FMemory->data(), static_cast<std::int64_t>(FMemory->size()));
    else
      FInner = std::make_unique<TVtFileStream>(FFileName, fmOpenRead | fmShareDenyNone);
  }
  return *FInner;
}

std::int64_t TVfsCacheReadStream::Read(void* Buffer, std::int64_t Count)
{
  return Inner().Read(Buffer, Count);
}

std::int64_t TVfsCacheReadStream::Write(const void*, std::int64_t)
{
  throw EStreamError(VtLoadResString(SCacheReadOnlyStream));
}

std::int64_t TVfsCacheReadStream::Seek(std::int64_t Offset, TSeekOrigin Origin)
{
  return Inner().Seek(Offset, Origin);
}

std::int64_t TVfsCacheReadStream::GetSize()
{
  // Answered from the block, without creating the inner stream.
  if (FMemory) return static_cast<std::int64_t>(FMemory->size());
  return Inner().Size();
}

void TVfsCacheReadStream::SetSize(std::int64_t)
{
  throw EStreamError(VtLoadResString(SCacheReadOnlyStream));
}

// ---------------------------------------------------------------------------
// Get jobs

TVfsGetCachedJob::TVfsGetCachedJob(TJobContext* AContext, TVfsFileCache* ACache, IVfsEntry* AEntry,
                                   TVfsCacheFillingEvent AFillingEvent)
    : TJob(AContext), FCache(ACache), FEntry(AEntry), FFillingEvent(AFillingEvent)
{
}

void TVfsGetCachedJob::DoDependencyComplete(TJob* ADependency)
{
  // A failed fill fails the request with the fill's words ("Unable to
  // retrieve ...:").
  if (ADependency->Status() == jsError && dynamic_cast<TVfsFillCacheJob*>(ADependency))
    SetErrorStringPrefix(ADependency->ErrorStringPrefix());
  FCache->ReadDependencyCompleted(this);
}

// Gives back what the job still holds. Delivered content counts as a reader as well as a reference
// and needs CacheReadComplete; an undelivered request has just the reference. Once the result was
// taken, nothing is given back here, and the taker's CacheReadComplete ends the use.
TVfsGetCachedFileJob::~TVfsGetCachedFileJob()
{
  if (!FHoldsReference || FTaken) return;
  try {
    if (FDelivered)
      FCache->CacheReadComplete(FEntry.get());
    else
      FCache->ReleaseCache(FEntry.get());
  } catch (...) {
  }
}

// Reading the result transfers the duty to call CacheReadComplete to the caller, so it isn't a
// harmless peek.
const TJobResult& TVfsGetCachedFileJob::GetResult()
{
  const TJobResult& result = TJob::GetResult();
  FTaken = true;
  return result;
}

std::string TVfsGetCachedFileJob::TakeFileName()
{
  if (Status() != jsSuccess || ResultType() != jrtString) return {};
  return GetResult().String;
}

void TVfsGetCachedFileJob::DeliverContent(TVfsFileCacheItem& AItem)
{
  ++AItem.Readers;
  FDelivered = true;
  SetResult(AItem.FileName);
}

TVfsGetCachedStreamJob::~TVfsGetCachedStreamJob()
{
  if (!FHoldsReference) return;
  try {
    FCache->ReleaseCache(FEntry.get());
  } catch (...) {
  }
}

// The job drops its own share of the stream here, so that the stream, and with it the hold on the
// content, ends with the caller's last reference instead of living as long as the job.
std::shared_ptr<TStream> TVfsGetCachedStreamJob::TakeStream()
{
  if (Status() != jsSuccess || ResultType() != jrtObject) return nullptr;
  auto stream = std::static_pointer_cast<TStream>(GetResult().Object);
  FreeResult();
  return stream;
}

void TVfsGetCachedStreamJob::DeliverContent(TVfsFileCacheItem& AItem)
{
  // Memory is preferred when both forms exist, and the file name is then left empty. The stream is
  // created before the reader is counted, so a failed allocation leaves the count as it was.
  auto stream = std::make_shared<TVfsCacheReadStream>(FCache, FEntry.get(), AItem.Memory,
                                                      AItem.Memory ? std::string() : AItem.FileName);
  ++AItem.Readers;
  // The job's reference now belongs to the stream.
  FHoldsReference = false;
  SetResultObject(std::static_pointer_cast<TStream>(stream));
}

// ---------------------------------------------------------------------------
// TVfsFillCacheJob

TVfsFillCacheJob::TVfsFillCacheJob(TJobContext* AContext, TVfsFileCache* ACache, IVfsEntry* AEntry,
                                   TVfsResource* AHostResource, const std::string& AName, bool APreferStream,
                                   TVfsCacheFillingEvent AFillingEvent)
    : TVfsJob(AContext, AHostResource), FCache(ACache), FEntry(AEntry), FPreferStream(APreferStream),
      FFillingEvent(AFillingEvent)
{
  SetInfoString(AName);
}

// Gives the reference back for a job destroyed without having gone through DoCompleted, which
// otherwise clears the flag.
TVfsFillCacheJob::~TVfsFillCacheJob()
{
  try {
    FStream.reset();
    if (FHoldsReference) FCache->ReleaseCache(FEntry.get());
  } catch (...) {
  }
}

void TVfsFillCacheJob::Init()
{
  SetErrorStringPrefix(Format(VtLoadResString(SCantDownload), {FEntry->LogSpec()}));
  TVfsJob::Init();
  // A negative entry size counts as 0 for the progress display.
  SetProgressMax(std::max<std::int64_t>(FEntry->Size(), 0));
}

void TVfsFillCacheJob::Execute(TJobConnection* AConnection)
{
  // Sends cfsFinished from a destructor, so each cfsStarted is matched even when the transfer
  // throws.
  struct TFinished {
    TVfsFillCacheJob* Job;
    ~TFinished()
    {
      if (Job->FFillingEvent) Job->FFillingEvent(Job, Job->FEntry.get(), cfsFinished);
    }
  };
  if (FFillingEvent) FFillingEvent(this, FEntry.get(), cfsStarted);
  const TFinished finished{this};

  TVfsResource* resource = GetResource();
  IVfsEntryEx* entry = VfsCacheEntryEx(FEntry.get());
  const bool resume = resource->Features().Contains(vrfResume);
  const TVfsResourceOperations ops = resource->Operations();
  if (!resume) SetProgressPosition(0);
  // A stream is used if the resource offers one and it is either preferred or the only choice;
  // GetFile is the fallback.
  if (ops.Contains(vroGetStream) && (FPreferStream || !ops.Contains(vroGetFile))) {
    // Kept across attempts, so a store that resumes continues where it was.
    if (!FStream) FStream = FCache->GetWriteStream(FEntry.get());
    // Without resume, the resource starts again from the beginning, so what an earlier attempt
    // left must go. If it had written 500 bytes and the content is now 300, the last 200 would
    // otherwise remain.
    if (!resume) FStream->SetSize(0);
    resource->GetStream(AConnection, this, entry, FStream.get());
    if (Status() != jsSuccessPendingCommit) FStream.reset();  // stores the content
    return;
  }
  if (!ops.Contains(vroGetFile))
    throw EResourceError(Format(VtLoadResString(SContentNotAvailable), {FEntry->Spec()}));
  // The name is kept across attempts too, so that a retry writes to the same file.
  if (FTargetName.empty()) FTargetName = FCache->GetWriteFile(FEntry.get());
  resource->GetFile(AConnection, this, entry, FTargetName);
}

// The order matters: closing the stream stores the content, FillCacheCompleted then measures or
// discards it, and the reference goes only after that, so the item can't be evicted in between.
// When the base class part runs, FillJob no longer points to this job, so a repeated request won't
// wait on it.
void TVfsFillCacheJob::DoCompleted()
{
  try {
    FStream.reset();
  } catch (...) {
  }
  FCache->FillCacheCompleted(this, FEntry.get(), Status() == jsSuccess);
  // The exchange makes sure that either this method or the destructor releases the reference, not
  // both.
  if (FHoldsReference.exchange(false)) FCache->ReleaseCache(FEntry.get());
  TVfsJob::DoCompleted();
}

// ---------------------------------------------------------------------------
// TVfsFileCache

TVfsFileCache::TVfsFileCache()
    : FMemoryQueue(std::make_unique<TVtPriorityQueue>(VfsCacheComparePriorities)),
      FFileQueue(std::make_unique<TVtPriorityQueue>(VfsCacheComparePriorities))
{
}

// The delete thread is ended first, because its pending files lie in the folder erased at the end.
// The remaining files are unlinked directly, as queueing them would need that thread.
TVfsFileCache::~TVfsFileCache()
{
  if (FDeleteThread) {
    FDeleteThread->Stop();
    FDeleteThread->WaitFor();
  }
  FMemoryQueue->Clear();
  FFileQueue->Clear();
  std::vector<IVfsEntryRef> entries;
  for (auto& [key, item] : FItems) {
    if (!item->FileName.empty()) ::unlink(item->FileName.c_str());
    for (const std::string& name : item->StaleFiles) ::unlink(name.c_str());
    // References are collected so that entries are released after FItems has been emptied, not
    // while it is being torn down.
    entries.push_back(std::move(item->Entry));
  }
  FItems.clear();
  if (!FTempFolder.empty()) VtEraseDir(FTempFolder);
}

TVfsFileCacheItem* TVfsFileCache::FindItem(IVfsEntry* AEntry)
{
  const auto it = FItems.find(AEntry);
  return it == FItems.end() ? nullptr : it->second.get();
}

// Creates the item on first use. Only the step from 0 to 1 changes the queue rank, so further
// references skip the reprioritizing.
TVfsFileCacheItem& TVfsFileCache::AddRefLocked(IVfsEntry* AEntry)
{
  TVfsFileCacheItem* item = FindItem(AEntry);
  if (!item) {
    auto created = std::make_unique<TVfsFileCacheItem>();
    created->Entry = AEntry;
    item = created.get();
    FItems.emplace(AEntry, std::move(created));
    FItemCount.store(FItems.size(), std::memory_order_release);
  }
  if (++item->RefCount == 1) ReprioritizeLocked(*item);
  return *item;
}

// The last release makes an item with content evictable, and the limits are applied at once; an
// item with neither content nor a fill is deleted. Either way the item may be gone on return, so
// pointers to it must not be used afterwards.
void TVfsFileCache::ReleaseLocked(IVfsEntry* AEntry)
{
  TVfsFileCacheItem* item = FindItem(AEntry);
  if (!item || item->RefCount <= 0) return;
  if (--item->RefCount > 0) return;
  if (item->HasData()) {
    ReprioritizeLocked(*item);
    EnforceLimitsLocked();
  } else if (!item->FillJob) {
    DeleteItemLocked(item);
  }
}

// The entry reference moves to FReleasedEntries, to be dropped by TVfsCacheLockScope after
// unlocking. The erase destroys the item, so its key is taken from the moved reference and AItem
// is invalid from there on.
void TVfsFileCache::DeleteItemLocked(TVfsFileCacheItem* AItem)
{
  DropMemoryLocked(*AItem);
  DropFileLocked(*AItem);
  AItem->StaleMemory.clear();
  for (std::string& name : AItem->StaleFiles) DeleteThread().DeleteFile(std::move(name));
  FReleasedEntries.push_back(std::move(AItem->Entry));
  FItems.erase(FReleasedEntries.back().get());
  FItemCount.store(FItems.size(), std::memory_order_release);
}

void TVfsFileCache::QueueItemLocked(TVfsFileCacheItem& AItem, bool AMemory)
{
  PVtPriorityQueueEntry& node = AMemory ? AItem.MemoryNode : AItem.FileNode;
  if (node) return;
  node = (AMemory ? FMemoryQueue : FFileQueue)->Add(&AItem);
  (AMemory ? FMemoryBytes : FFileBytes) += AItem.Size;
}

void TVfsFileCache::UnqueueItemLocked(TVfsFileCacheItem& AItem, bool AMemory)
{
  PVtPriorityQueueEntry& node = AMemory ? AItem.MemoryNode : AItem.FileNode;
  if (!node) return;
  (AMemory ? FMemoryQueue : FFileQueue)->Delete(node);
  node = nullptr;
  (AMemory ? FMemoryBytes : FFileBytes) -= AItem.Size;
}

void TVfsFileCache::ReprioritizeLocked(TVfsFileCacheItem& AItem)
{
  if (AItem.MemoryNode) FMemoryQueue->Reprioritize(AItem.MemoryNode);
  if (AItem.FileNode) FFileQueue->Reprioritize(AItem.FileNode);
}

// Corrects the total of each queue the item is in. Growing from 0 to 700 while queued as a file
// adds 700 to FFileBytes and leaves FMemoryBytes alone.
void TVfsFileCache::UpdateItemSizeLocked(TVfsFileCacheItem& AItem, std::int64_t ASize)
{
  const std::int64_t delta = ASize - AItem.Size;
  if (AItem.MemoryNode) FMemoryBytes += delta;
  if (AItem.FileNode) FFileBytes += delta;
  AItem.Size = ASize;
}

void TVfsFileCache::DropMemoryLocked(TVfsFileCacheItem& AItem)
{
  if (!AItem.Memory) return;
  // Unqueueing subtracts Size from the total, so it must come before Size is reset. The size stays
  // if a file still holds the same content.
  UnqueueItemLocked(AItem, true);
  AItem.Memory.reset();
  if (AItem.FileName.empty()) AItem.Size = 0;
}

void TVfsFileCache::DropFileLocked(TVfsFileCacheItem& AItem)
{
  if (AItem.FileName.empty()) return;
  UnqueueItemLocked(AItem, false);
  DeleteThread().DeleteFile(std::move(AItem.FileName));
  AItem.FileName.clear();
  if (!AItem.Memory) AItem.Size = 0;
}

// Empties the item but keeps it and its references. With readers, the old content is parked in the
// stale lists, outside the byte totals, and CacheReadComplete disposes of it.
void TVfsFileCache::ClearDataLocked(TVfsFileCacheItem& AItem)
{
  if (AItem.Readers > 0) {
    // Readers keep what they read until the last of them is done.
    if (AItem.Memory) {
      UnqueueItemLocked(AItem, true);
      AItem.StaleMemory.push_back(std::move(AItem.Memory));
      AItem.Memory.reset();
    }
    if (!AItem.FileName.empty()) {
      UnqueueItemLocked(AItem, false);
      AItem.StaleFiles.push_back(std::move(AItem.FileName));
      AItem.FileName.clear();
    }
    AItem.Size = 0;
    return;
  }
  DropMemoryLocked(AItem);
  DropFileLocked(AItem);
  AItem.Size = 0;
}

void TVfsFileCache::InvalidateLocked(TVfsFileCacheItem& AItem)
{
  if (AItem.RefCount == 0)
    DeleteItemLocked(&AItem);
  else
    ClearDataLocked(AItem);
}

// Evicts from the top until the total fits. With a limit of 100 and unheld items of 50, 40 and 30,
// oldest first, dropping the 50 leaves 70 and ends the loop.
void TVfsFileCache::EnforceLimitsLocked()
{
  while (FMemoryBytes > MemoryLimit && !FMemoryQueue->IsEmpty()) {
    auto* item = static_cast<TVfsFileCacheItem*>(FMemoryQueue->PeekTop());
    // Held items rank last, so one at the top means the rest are held too. The total may then stay
    // above the limit until references are released.
    if (item->RefCount > 0) break;
    DropMemoryLocked(*item);
    // An item still backed by a file lives on in the file queue; without one, nothing is left to
    // keep.
    if (!item->FileNode) DeleteItemLocked(item);
  }
  while (FFileBytes > FileLimit && !FFileQueue->IsEmpty()) {
    auto* item = static_cast<TVfsFileCacheItem*>(FFileQueue->PeekTop());
    if (item->RefCount > 0) break;
    DropFileLocked(*item);
    if (!item->Memory) DeleteItemLocked(item);
  }
}

// Gives file requests a name for content held in memory. With active readers the block stays next
// to the file, counted in both totals, until CacheReadComplete drops it. Callers hold a reference,
// so enforcing the limits can't evict this item.
void TVfsFileCache::ConvertMemoryToFileLocked(TVfsFileCacheItem& AItem, const std::string& AExtension)
{
  if (AItem.FileName.empty()) {
    const std::string name = NewTempNameLocked(AExtension);
    {
      const auto dropOnFailure = VtOnScopeFail([&] { DeleteThread().DeleteFile(name); });
      TVtFileStream file(name, fmOpenReadWrite | fmNoLocking);
      file.WriteBuffer(AItem.Memory->data(), static_cast<std::int64_t>(AItem.Memory->size()));
    }
    AItem.FileName = name;
  }
  if (AItem.Readers == 0) {
    UnqueueItemLocked(AItem, true);
    AItem.Memory.reset();
  }
  QueueItemLocked(AItem, false);
  EnforceLimitsLocked();
}

bool TVfsFileCache::AddFillDependentLocked(TVfsFileCacheItem& AItem, TVfsGetCachedJob* AJob)
{
  if (!AItem.FillJob) return false;
  if (AJob->Context()->PrioritizeCacheFills) AItem.FillJob->SetPriority({});
  // The dependency is added before Run, so the job is already tied to the fill when it starts.
  AJob->AddDependency(AItem.FillJob, jdtStrong);
  AJob->Run();
  return true;
}

void TVfsFileCache::StartFillLocked(TVfsGetCachedJob* AJob, TVfsFileCacheItem& AItem, const TVfsCacheEntryInfo& AInfo)
{
  ClearDataLocked(AItem);
  if (!AItem.FillJob) {
    auto* fill = AJob->Context()->MakeJob<TVfsFillCacheJob>(this, AItem.Entry.get(), AInfo.Host, AInfo.Name, true,
                                                            AJob->FFillingEvent);
    AItem.FillJob = fill;
    // Taken before the fill runs; this keeps the item in place even if the requesting job goes
    // away.
    AddRefLocked(AItem.Entry.get());  // the fill job's
    fill->Run();
  }
  AddFillDependentLocked(AItem, AJob);
}

// Decides how a request is served: wait on a running fill, deliver what is cached, or start a
// fill. It runs again for the same job after its fill, since the content may have been invalidated
// meanwhile. Errors end up in the job, not with the caller.
void TVfsFileCache::RequestLocked(TVfsGetCachedJob* AJob, TVfsFileCacheItem& AItem, const TVfsCacheEntryInfo& AInfo)
{
  try {
    if (AddFillDependentLocked(AItem, AJob)) return;
    if (!AItem.FileName.empty() && !VtFileExists(AItem.FileName)) {
      // The system may clean temporary folders: fetch the content again.
      UnqueueItemLocked(AItem, false);
      AItem.FileName.clear();
      if (!AItem.Memory) AItem.Size = 0;
    }
    const bool wantsFile = dynamic_cast<TVfsGetCachedFileJob*>(AJob) != nullptr;
    // A file request can't use a memory block, so the block is written out rather than fetched
    // again.
    if (wantsFile && AItem.Memory && AItem.FileName.empty()) ConvertMemoryToFileLocked(AItem, AInfo.Extension);
    if (wantsFile ? !AItem.FileName.empty() : AItem.HasData())
      AJob->DeliverContent(AItem);
    else
      StartFillLocked(AJob, AItem, AInfo);
  } catch (...) {
    AJob->CaptureError();
    if (!AJob->IsCompleted()) AJob->Completed();
  }
}

// Collects what is needed from the entry. Callers run it before locking, because the entry's own
// lock must not be taken under the cache lock.
TVfsFileCache::TVfsCacheEntryInfo TVfsFileCache::EntryInfo(IVfsEntry* AEntry)
{
  TVfsCacheEntryInfo info;
  info.Host = AEntry->HostResource();
  info.Name = AEntry->Name();
  info.Extension = VfsCacheExtension(info.Name);
  return info;
}

TVfsGetCachedFileJob* TVfsFileCache::GetReadFile(TJobContext* AContext, IVfsEntry* AEntry)
{
  const TVfsCacheEntryInfo info = EntryInfo(AEntry);
  TVfsCacheLockScope lock(*this);
  // This reference covers the method itself, so item stays valid through RequestLocked whatever
  // becomes of the job's own reference.
  TVfsFileCacheItem& item = AddRefLocked(AEntry);
  item.UseStamp = FUseCounter++;
  ReprioritizeLocked(item);
  auto* job = AContext->MakeJob<TVfsGetCachedFileJob>(this, AEntry);
  AddRefLocked(AEntry);  // the job's
  RequestLocked(job, item, info);
  ReleaseLocked(AEntry);
  return job;
}

TVfsGetCachedStreamJob* TVfsFileCache::GetReadStream(TJobContext* AContext, IVfsEntry* AEntry,
                                                      TVfsCacheFillingEvent AFillingEvent)
{
  const TVfsCacheEntryInfo info = EntryInfo(AEntry);
  TVfsCacheLockScope lock(*this);
  TVfsFileCacheItem& item = AddRefLocked(AEntry);
  item.UseStamp = FUseCounter++;
  ReprioritizeLocked(item);
  auto* job = AContext->MakeJob<TVfsGetCachedStreamJob>(this, AEntry, AFillingEvent);
  AddRefLocked(AEntry);  // the job's
  RequestLocked(job, item, info);
  ReleaseLocked(AEntry);
  return job;
}

void TVfsFileCache::ReadDependencyCompleted(TVfsGetCachedJob* AJob)
{
  const TJobStatus status = AJob->Status();
  // Only a job that hasn't run, isn't blocked and has no result may ask again; one that failed
  // with its fill, for instance, is left alone.
  if ((status != jsNew && status != jsNeedsInit && status != jsPending) || AJob->IsBlocked() || AJob->HasResult())
    return;
  const TVfsCacheEntryInfo info = EntryInfo(AJob->Entry());
  TVfsCacheLockScope lock(*this);
  TVfsFileCacheItem* item = FindItem(AJob->Entry());
  if (!item) return;
  RequestLocked(AJob, *item, info);
}

void TVfsFileCache::AddRefCache(IVfsEntry* AEntry)
{
  TVfsCacheLockScope lock(*this);
  AddRefLocked(AEntry);
}

void TVfsFileCache::ReleaseCache(IVfsEntry* AEntry)
{
  TVfsCacheLockScope lock(*this);
  ReleaseLocked(AEntry);
}

bool TVfsFileCache::IsCached(IVfsEntry* AEntry)
{
  TVfsCacheLockScope lock(*this);
  const TVfsFileCacheItem* item = FindItem(AEntry);
  return item && item->HasData();
}

void TVfsFileCache::InvalidateCache(IVfsEntry* AEntry)
{
  // Every change notice of the program passes here: most find nothing.
  if (FItemCount.load(std::memory_order_acquire) == 0) return;
  TVfsCacheLockScope lock(*this);
  if (TVfsFileCacheItem* item = FindItem(AEntry)) InvalidateLocked(*item);
}

void TVfsFileCache::InvalidateCache()
{
  TVfsCacheLockScope lock(*this);
  std::vector<TVfsFileCacheItem*> items;
  items.reserve(FItems.size());
  // Pointers are gathered first because InvalidateLocked can erase from FItems, which would break
  // a loop over the map.
  for (const auto& [key, item] : FItems) items.push_back(item.get());
  for (TVfsFileCacheItem* item : items) InvalidateLocked(*item);
}

void TVfsFileCache::InvalidateCacheBelow(IVfsEntry* AHost)
{
  if (FItemCount.load(std::memory_order_acquire) == 0) return;
  // The entries are walked up outside the cache lock (the entry lock is
  // never taken under it), and the references taken here dropped there.
  std::vector<IVfsEntryRef> cached;
  {
    TVfsCacheLockScope lock(*this);
    cached.reserve(FItems.size());
    for (const auto& [key, item] : FItems) cached.push_back(item->Entry);
  }
  for (const IVfsEntryRef& entry : cached) {
    bool below = false;
    // The walk starts at the parent, so AHost itself isn't invalidated, only what lies beneath it.
    for (IVfsEntryRef e = entry->Parent(); e && !below; e = e->Parent()) below = e.get() == AHost;
    if (below) InvalidateCache(entry.get());
  }
}

void TVfsFileCache::CacheReadComplete(IVfsEntry* AEntry)
{
  TVfsCacheLockScope lock(*this);
  TVfsFileCacheItem* item = FindItem(AEntry);
  if (!item) return;
  if (item->Readers > 0 && --item->Readers == 0) {
    // Finishes a conversion to a file that had to leave the block in place for its readers.
    if (item->Memory && !item->FileName.empty()) {
      UnqueueItemLocked(*item, true);
      item->Memory.reset();
    }
    item->StaleMemory.clear();
    for (std::string& name : item->StaleFiles) DeleteThread().DeleteFile(std::move(name));
    item->StaleFiles.clear();
  }
  ReleaseLocked(AEntry);
}

// Fills the cache on the calling thread. With AJob registered as FillJob, concurrent requests wait
// on it like on an ordinary fill.
void TVfsFileCache::SynchronousFillCache(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntry* AEntry)
{
  TVfsResource* resource = AEntry->HostResource();
  IVfsEntryEx* entry = VfsCacheEntryEx(AEntry);
  {
    TVfsCacheLockScope lock(*this);
    TVfsFileCacheItem& item = AddRefLocked(AEntry);
    ClearDataLocked(item);
    item.FillJob = AJob;
  }
  bool filled = false;
  // On an exception, filled is still false, so whatever was stored is cleared again. The stream is
  // in an inner scope and has closed by then, so its content is covered.
  const auto completed = VtOnScopeExit([&] {
    FillCacheCompleted(AJob, AEntry, filled);
    ReleaseCache(AEntry);
  });
  const TVfsResourceOperations ops = resource->Operations();
  if (ops.Contains(vroGetStream)) {
    std::unique_ptr<TVfsCacheWriteStream> stream = GetWriteStream(AEntry);
    resource->GetStream(AConnection, AJob, entry, stream.get());
    stream.reset();
  } else if (ops.Contains(vroGetFile)) {
    resource->GetFile(AConnection, AJob, entry, GetWriteFile(AEntry));
  }
  filled = true;
}

std::unique_ptr<TVfsCacheWriteStream> TVfsFileCache::GetWriteStream(IVfsEntry* AEntry)
{
  return std::make_unique<TVfsCacheWriteStream>(this, AEntry);
}

std::string TVfsFileCache::GetWriteFile(IVfsEntry* AEntry)
{
  const std::string extension = VfsCacheExtension(AEntry->Name());
  TVfsCacheLockScope lock(*this);
  TVfsFileCacheItem& item = AddRefLocked(AEntry);
  const auto release = VtOnScopeExit([&] { ReleaseLocked(AEntry); });
  // The name is created before the old content is cleared, so a failure here leaves the item as it
  // was.
  std::string name = NewTempNameLocked(extension);
  ClearDataLocked(item);
  item.FileName = name;
  // Queued with size 0, as nothing has been written yet; FillCacheCompleted adds the real size.
  QueueItemLocked(item, false);
  return name;
}

void TVfsFileCache::WriteStreamClosed(TVfsCacheWriteStream& AStream)
{
  TVfsCacheLockScope lock(*this);
  TVfsFileCacheItem& item = AddRefLocked(AStream.FEntry.get());
  ClearDataLocked(item);
  if (AStream.FFileName.empty()) {
    // Cuts the spare capacity, because readers take the vector's size as the content's length.
    AStream.FMemory->resize(static_cast<std::size_t>(AStream.FSize));
    AStream.FMemory->shrink_to_fit();
    item.Memory = std::move(AStream.FMemory);
    QueueItemLocked(item, true);
  } else {
    item.FileName = std::move(AStream.FFileName);
    QueueItemLocked(item, false);
  }
  // ClearDataLocked left the size at 0 and queueing added that 0, so the real size enters the
  // total exactly once, here.
  UpdateItemSizeLocked(item, AStream.FSize);
  ReleaseLocked(AStream.FEntry.get());
}

void TVfsFileCache::FillCacheCompleted(TJob* AJob, IVfsEntry* AEntry, bool ASucceeded)
{
  TVfsCacheLockScope lock(*this);
  TVfsFileCacheItem* item = FindItem(AEntry);
  if (!item) return;
  // Another fill may have registered in the meantime, and its pointer must survive.
  if (item->FillJob == AJob) item->FillJob = nullptr;
  if (ASucceeded && !item->Memory && !item->FileName.empty()) {
    // A resource writes the file itself, so its length is known only from disk. An unreadable size
    // leaves the recorded one unchanged.
    const std::int64_t size = VfsCacheFileSize(item->FileName);
    if (size >= 0) UpdateItemSizeLocked(*item, size);
  }
  if (!ASucceeded) ClearDataLocked(*item);
  EnforceLimitsLocked();
}

void TVfsFileCache::EnforceLimits()
{
  TVfsCacheLockScope lock(*this);
  EnforceLimitsLocked();
}

std::string TVfsFileCache::GetTempFileName(IVfsEntry* AEntry)
{
  const std::string extension = VfsCacheExtension(AEntry->Name());
  TVfsCacheLockScope lock(*this);
  return NewTempNameLocked(extension);
}

// Creates the file as well as the name: O_EXCL refuses an existing one, so the name is reserved
// from here on. The counter moves on with every attempt.
std::string TVfsFileCache::NewTempNameLocked(const std::string& AExtension)
{
  for (int attempt = 0;; ++attempt) {
    if (FTempFolder.empty()) {
      FTempFolder = VtExcludeTrailingPathDelimiter(VtCreateTempDir());
      if (!VtDirExists(FTempFolder)) {
        // Cleared before throwing, so that a later call tries to make a folder again.
        FTempFolder.clear();
        RaiseLastOSError();
      }
    }
    const std::string name =
        FTempFolder + "/" + STempFilePrefix() + "_" + VfsCacheBase37(++FTempNameCounter) + AExtension;
    const int handle = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (handle >= 0) {
      ::close(handle);
      return name;
    }
    const int error = errno;
    // The system may have removed the folder: make it again, once.
    if (attempt == 0 && error == ENOENT) {
      FTempFolder.clear();
      continue;
    }
    throw EFCreateError(Format("Unable to create file \"%s\": %s", {name, SysErrorMessage(error)}));
  }
}

std::int64_t TVfsFileCache::MemoryBytes()
{
  TVfsCacheLockScope lock(*this);
  return FMemoryBytes;
}

std::int64_t TVfsFileCache::FileBytes()
{
  TVfsCacheLockScope lock(*this);
  return FFileBytes;
}

std::string TVfsFileCache::TempFolder()
{
  TVfsCacheLockScope lock(*this);
  return FTempFolder;
}

// Started on first use, so a cache that never deletes a file has no such thread, and the
// destructor has to test for null.
TVfsCacheDeleteThread& TVfsFileCache::DeleteThread()
{
  std::call_once(FDeleteThreadStarted, [this] {
    FDeleteThread = std::make_unique<TVfsCacheDeleteThread>();
    FDeleteThread->Start();
  });
  return *FDeleteThread;
}

void TVfsFileCache::FlushDeletes()
{
  DeleteThread().Flush();
}
