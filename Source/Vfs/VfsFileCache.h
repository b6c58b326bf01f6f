// TVfsFileCache: the content of entries whose store is not the local disk
// (archives, remote stores, HTTP), fetched once and kept, keyed by entry.
// Small contents live in memory, larger ones in temporary files of the
// cache's private folder (0700, files 0600). One fill job per entry serves
// everyone who asks meanwhile; unused content is evicted, least recently
// requested first, when a limit is exceeded (memory 16 MiB, files 64 MiB);
// temporary files are deleted by a background thread, so invalidation and
// eviction never wait for the file system.
//
// The manager owns one cache (TVfsManager::FileCache) and forwards its read
// requests here:
//   - GetReadFile(context, entry): a job whose result is the name of a local
//     file holding the content. The caller that takes the name
//     (TakeFileName) gives it back with CacheReadComplete(entry) when done.
//   - GetReadStream(context, entry, filling): a job whose result is a read
//     stream (TakeStream); freeing the stream gives it back.
//   - AddRefCache/ReleaseCache keep an entry's content from eviction.
// The jobs are owned by their context and run by the cache; callers wait for
// them. Contexts holding cache jobs must be freed before the cache.
//
// Lock order: the cache's lock is taken under the entry lock (change notices
// invalidate), never the other way round: nothing here touches an entry's
// locked state or drops an entry's last reference while holding it.
#pragma once

#include "VfsJobs.h"
#include "VfsMain.h"
#include "VtClasses.h"
#include "VtStreams.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class TVfsCacheDeleteThread;
class TVfsFileCache;
class TVtFileStream;
class TVtPriorityQueue;
struct TVfsFileCacheItem;

// Told when a fill for the entry starts and ends (on the connection thread).
using TVfsCacheFillingEvent = TVtMethodEvent<IVfsEntry*, TVfsCacheFillState>;

// The content of a cached item in memory; shared with the read streams over
// it, so a replaced block lives until its last reader is done.
using TVfsCacheMemory = std::shared_ptr<const std::vector<std::uint8_t>>;

// Where a fill writes: memory first (grown in steps of 8 KiB), a temporary
// file once the buffer would reach 64 KiB. Freeing the stream hands its
// content to the cache.
class TVfsCacheWriteStream final : public TStream {
public:
  TVfsCacheWriteStream(TVfsFileCache* ACache, IVfsEntry* AEntry);
  ~TVfsCacheWriteStream() override;

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t GetSize() override;
  void SetSize(std::int64_t NewSize) override;

  bool InMemory() const { return !FFile; }
  const std::string& FileName() const { return FFileName; }

private:
  friend class TVfsFileCache;
  void SetCapacity(std::int64_t ANewCapacity);
  void SwitchToFile();

  TVfsFileCache* FCache;
  IVfsEntryRef FEntry;
  std::shared_ptr<std::vector<std::uint8_t>> FMemory;  // capacity = its size
  std::int64_t FSize = 0;
  std::int64_t FPosition = 0;
  std::string FFileName;
  std::unique_ptr<TVtFileStream> FFile;
};

// A read-only stream over cached content (memory, or a temporary file opened
// on first use). One thread at a time; freeing it gives the content back.
class TVfsCacheReadStream final : public TStream {
public:
  TVfsCacheReadStream(TVfsFileCache* ACache, IVfsEntry* AEntry, TVfsCacheMemory AMemory, std::string AFileName);
  ~TVfsCacheReadStream() override;

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  // Raises EStreamError "Can't write to a read-only stream".
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t GetSize() override;
  void SetSize(std::int64_t NewSize) override;

private:
  TStream& Inner();

  TVfsFileCache* FCache;
  IVfsEntryRef FEntry;
  TVfsCacheMemory FMemory;
  std::string FFileName;
  std::unique_ptr<TStream> FInner;
};

// Base of the jobs that hand out cached content. Holds one cache reference
// from creation; it passes to whoever takes the result, else it is given
// back when the job is freed.
class TVfsGetCachedJob : public TJob {
public:
  TVfsGetCachedJob(TJobContext* AContext, TVfsFileCache* ACache, IVfsEntry* AEntry,
                   TVfsCacheFillingEvent AFillingEvent = {});

  IVfsEntry* Entry() const { return FEntry.get(); }

protected:
  friend class TVfsFileCache;
  // Under the cache lock: hands the item's content to the job.
  virtual void DeliverContent(TVfsFileCacheItem& AItem) = 0;
  void DoDependencyComplete(TJob* ADependency) override;

  TVfsFileCache* const FCache;
  const IVfsEntryRef FEntry;
  // Given to the fills started for this job.
  const TVfsCacheFillingEvent FFillingEvent;
  // The job still owns its cache reference (not passed on).
  std::atomic<bool> FHoldsReference{true};
};

// Result: the name of a temporary file holding the content.
class TVfsGetCachedFileJob final : public TVfsGetCachedJob {
public:
  using TVfsGetCachedJob::TVfsGetCachedJob;
  ~TVfsGetCachedFileJob() override;

  // Taking the result makes the caller a reader of the file: it calls the
  // cache's CacheReadComplete(entry) when done with it.
  const TJobResult& GetResult() override;
  // The file name of a job that succeeded (taken as GetResult takes it), or
  // "" without one.
  std::string TakeFileName();

protected:
  void DeliverContent(TVfsFileCacheItem& AItem) override;

private:
  std::atomic<bool> FDelivered{false};
  std::atomic<bool> FTaken{false};
};

// Result: a TVfsCacheReadStream (object result).
class TVfsGetCachedStreamJob final : public TVfsGetCachedJob {
public:
  using TVfsGetCachedJob::TVfsGetCachedJob;
  ~TVfsGetCachedStreamJob() override;

  // The stream of a job that succeeded, taken over by the caller once; nullptr
  // otherwise.
  std::shared_ptr<TStream> TakeStream();

protected:
  void DeliverContent(TVfsFileCacheItem& AItem) override;
};

// Fetches one entry's content into the cache on the connection of the
// entry's host resource (its parent's).
class TVfsFillCacheJob final : public TVfsJob {
public:
  TVfsFillCacheJob(TJobContext* AContext, TVfsFileCache* ACache, IVfsEntry* AEntry, TVfsResource* AHostResource,
                   const std::string& AName, bool APreferStream, TVfsCacheFillingEvent AFillingEvent);
  ~TVfsFillCacheJob() override;

  IVfsEntry* Entry() const { return FEntry.get(); }

protected:
  void Init() override;
  void Execute(TJobConnection* AConnection) override;
  void DoCompleted() override;

private:
  TVfsFileCache* const FCache;
  const IVfsEntryRef FEntry;
  const bool FPreferStream;
  const TVfsCacheFillingEvent FFillingEvent;
  std::string FTargetName;
  std::unique_ptr<TVfsCacheWriteStream> FStream;
  std::atomic<bool> FHoldsReference{true};
};

class TVfsFileCache {
public:
  static constexpr std::int64_t MemoryLimit = 0x1000000;  // 16 MiB
  static constexpr std::int64_t FileLimit = 0x4000000;    // 64 MiB
  // A write stream switches to a file when its capacity would reach this.
  static constexpr std::int64_t MemoryContentMax = 65536;

  TVfsFileCache();
  // Deletes every temporary file and the cache's folder.
  ~TVfsFileCache();
  TVfsFileCache(const TVfsFileCache&) = delete;
  TVfsFileCache& operator=(const TVfsFileCache&) = delete;

  // Holding: a referenced item is never evicted.
  void AddRefCache(IVfsEntry* AEntry);
  void ReleaseCache(IVfsEntry* AEntry);
  bool IsCached(IVfsEntry* AEntry);
  // Forgets the content (of one entry, or of all); readers keep reading
  // what they have.
  void InvalidateCache(IVfsEntry* AEntry);
  void InvalidateCache();
  // Forgets the content of every entry below AHost: the members of an
  // archive whose file changed no longer hold what was read of them.
  void InvalidateCacheBelow(IVfsEntry* AHost);

  // Requests (any thread). The jobs are running or complete on return.
  TVfsGetCachedFileJob* GetReadFile(TJobContext* AContext, IVfsEntry* AEntry);
  TVfsGetCachedStreamJob* GetReadStream(TJobContext* AContext, IVfsEntry* AEntry,
                                        TVfsCacheFillingEvent AFillingEvent = {});
  // A reader (a taken file name, a read stream) is done.
  void CacheReadComplete(IVfsEntry* AEntry);

  // Fills the cache inside a running resource job of AEntry's host resource
  // (a store that fetches content inside its own job).
  void SynchronousFillCache(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntry* AEntry);

  // Filling.
  std::unique_ptr<TVfsCacheWriteStream> GetWriteStream(IVfsEntry* AEntry);
  // A new temporary file registered as the item's file.
  std::string GetWriteFile(IVfsEntry* AEntry);
  void EnforceLimits();
  // A new, empty temporary file for AEntry's content (named after the
  // counter, with the entry's extension).
  std::string GetTempFileName(IVfsEntry* AEntry);

  // What is held now (for diagnostics and tests).
  std::int64_t MemoryBytes();
  std::int64_t FileBytes();
  // The cache's temporary folder ("" before the first file).
  std::string TempFolder();
  // Returns when the files dropped so far are deleted.
  void FlushDeletes();

private:
  friend class TVfsCacheWriteStream;
  friend class TVfsGetCachedJob;
  friend class TVfsGetCachedFileJob;
  friend class TVfsGetCachedStreamJob;
  friend class TVfsFillCacheJob;
  friend class TVfsCacheLockScope;

  TVfsFileCacheItem* FindItem(IVfsEntry* AEntry);
  TVfsFileCacheItem& AddRefLocked(IVfsEntry* AEntry);
  void ReleaseLocked(IVfsEntry* AEntry);
  void DeleteItemLocked(TVfsFileCacheItem* AItem);
  void QueueItemLocked(TVfsFileCacheItem& AItem, bool AMemory);
  void UnqueueItemLocked(TVfsFileCacheItem& AItem, bool AMemory);
  void ReprioritizeLocked(TVfsFileCacheItem& AItem);
  void UpdateItemSizeLocked(TVfsFileCacheItem& AItem, std::int64_t ASize);
  void DropMemoryLocked(TVfsFileCacheItem& AItem);
  void DropFileLocked(TVfsFileCacheItem& AItem);
  void ClearDataLocked(TVfsFileCacheItem& AItem);
  void InvalidateLocked(TVfsFileCacheItem& AItem);
  void EnforceLimitsLocked();
  // What a request needs of its entry, read before the lock is taken.
  struct TVfsCacheEntryInfo {
    TVfsResource* Host = nullptr;
    std::string Name;
    std::string Extension;
  };
  static TVfsCacheEntryInfo EntryInfo(IVfsEntry* AEntry);
  void ConvertMemoryToFileLocked(TVfsFileCacheItem& AItem, const std::string& AExtension);
  void StartFillLocked(TVfsGetCachedJob* AJob, TVfsFileCacheItem& AItem, const TVfsCacheEntryInfo& AInfo);
  bool AddFillDependentLocked(TVfsFileCacheItem& AItem, TVfsGetCachedJob* AJob);
  void RequestLocked(TVfsGetCachedJob* AJob, TVfsFileCacheItem& AItem, const TVfsCacheEntryInfo& AInfo);
  void ReadDependencyCompleted(TVfsGetCachedJob* AJob);
  void WriteStreamClosed(TVfsCacheWriteStream& AStream);
  void FillCacheCompleted(TJob* AJob, IVfsEntry* AEntry, bool ASucceeded);
  std::string NewTempNameLocked(const std::string& AExtension);

  std::mutex FLock;
  std::unordered_map<IVfsEntry*, std::unique_ptr<TVfsFileCacheItem>> FItems;
  std::atomic<std::size_t> FItemCount{0};  // FItems.size(), read without the lock
  std::unique_ptr<TVtPriorityQueue> FMemoryQueue;
  std::unique_ptr<TVtPriorityQueue> FFileQueue;
  std::int64_t FMemoryBytes = 0;
  std::int64_t FFileBytes = 0;
  std::uint32_t FUseCounter = 1;
  std::string FTempFolder;
  std::atomic<std::uint32_t> FTempNameCounter{0};
  // Entries whose last cache reference went while the lock was held; they
  // are released after it (a last release takes the entry lock).
  std::vector<IVfsEntryRef> FReleasedEntries;
  // Started with the first file to delete: most caches never make a file.
  std::once_flag FDeleteThreadStarted;
  std::unique_ptr<TVfsCacheDeleteThread> FDeleteThread;
  TVfsCacheDeleteThread& DeleteThread();
};

// AValue in base 37 with the digits "0-9A-Z_", most significant first ("0"
// for 0): the cache's temporary names.
std::string VfsCacheBase37(std::uint32_t AValue);
// The extension of AName (dot included) as the cache's temporary files carry
// it: characters that no file name may hold replaced by "_"; "" when the
// name has none or it is longer than 64 bytes.
std::string VfsCacheExtension(const std::string& AName);

inline constexpr TVtResourceString SCantDownload{"vfsfilecache.scantdownload", "Unable to retrieve %s:"};
inline constexpr TVtResourceString SContentNotAvailable{"vfsfilecache.scontentnotavailable",
                                                        "Content of %s is not available"};
inline constexpr TVtResourceString SCacheReadOnlyStream{"vfsfilecache.sreadonlystream",
                                                        "Can't write to a read-only stream"};
