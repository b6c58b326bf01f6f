// The jobs through which the virtual file system reads its stores: the base
// of every VFS resource job, loading a folder (shared by everyone who waits
// for the same folder), the job forms of enumerating and refreshing a
// folder, freshening one entry, reading an entry's content as a stream and
// computing CRC-32 values.
//
// A job here never does storage work itself: it calls its resource's
// operation on the connection the resource pool hands it and keeps the entry
// tree informed. A job that works on an entry runs on the resource of the
// entry's parent (a file that is itself an archive carries the archive's
// resource); loading a folder runs on the folder's own resource.
#pragma once

#include "DvJobResources.h"
#include "VfsMain.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TStream;

// The names under which jobs of one context share entry lists.
inline constexpr const char* VFS_NEEDS_UPLOAD = "TVfsJob.NeedsUpload";
inline constexpr const char* VFS_UPLOAD_ITERATION = "TVfsJob.UploadIteration";
inline constexpr const char* VFS_NEEDS_REFRESH = "TVfsDesParentJob.NeedsRefresh";
inline constexpr const char* VFS_REFRESH_ITERATION = "TVfsDesParentJob.RefreshIteration";

inline constexpr TVtResourceString SDirNotLoaded{"vfsjobs.sdirnotloaded", "Folder isn't loaded"};
inline constexpr TVtResourceString SUnableToLoad{"vfsjobs.sunabletoload", "Unable to load %s:"};
inline constexpr TVtResourceString SUnableToGetCRC32{"vfsjobs.sunabletogetcrc32", "Unable to determine CRC32 of %s:"};

// Base of every VFS resource job.
class TVfsJob : public TResourceJob {
public:
  TVfsJob(TJobContext* AContext, TVfsResource* AResource);

  TVfsResource* GetResource() const;
  // Written to the context's log (operation details) when a counted job is
  // committed; empty unless a write job sets it. A job may override it to
  // build the text only when a log asks for it.
  virtual std::string LogMessage() const { return FLogMessage; }
  void SetLogMessage(const std::string& AValue) { FLogMessage = AValue; }

  // Adds AEntry once to the context's entry list of that name, made on
  // first use.
  void AddToSharedEntryList(const std::string& AName, IVfsEntry* AEntry);

protected:
  // Dependents of VFS jobs hear of completion on the thread that finished.
  void Init() override;
  void Committed() override;
  std::int32_t GetProgressOverhead() const override { return 10000; }

private:
  std::string FLogMessage;
};

// The entry list that the jobs of AContext share under AName; nullptr when
// no job added one yet.
std::shared_ptr<TVfsEntryList> VfsSharedEntryList(TJobContext* AContext, const std::string& AName);
// Takes the list away from the context: the next job to add to that name
// starts a new one.
std::shared_ptr<TVfsEntryList> VfsTakeSharedEntryList(TJobContext* AContext, const std::string& AName);

// An archive whose host file changed behind our back is listed again (the
// job runs on its own in AContext), unless it holds changes of ours waiting
// for upload; otherwise the host's current time and size are recorded as
// known and the archive counts as clean. Applies only to a file entry shown
// as an archive and listed already; any other entry is left alone.
void RefreshIfOutOfDateArchive(TJobContext* AContext, IVfsEntry* AEntry);

// Lists a folder through its own resource (mark and sweep inside the
// resource's LoadDir). After a listing of a store that serves file content,
// every archive in it (and, when recursive, in its listed subfolders) goes
// through RefreshIfOutOfDateArchive.
class TVfsLoadDirJob : public TVfsJob {
public:
  TVfsLoadDirJob(TJobContext* AContext, IVfsEntry* AFolder, bool ARecursive);
  ~TVfsLoadDirJob() override;

  IVfsEntryEx* Folder() const { return FFolder.get(); }
  // Asked for the subtree and the store lists it in one pass; after the
  // load, whether it did.
  bool Recursive() const { return FRecursive; }

protected:
  void Execute(TJobConnection* AConnection) override;

private:
  // The archives of the listing, looked at again.
  void RefreshArchives();

  IVfsEntryExRef FFolder;
  bool FRecursive;
};

// Brings one entry's metadata up to date, on its parent's resource; an
// archive it shows then goes through RefreshIfOutOfDateArchive.
class TVfsFreshenJob : public TVfsJob {
public:
  TVfsFreshenJob(TJobContext* AContext, IVfsEntry* AEntry);

protected:
  void Execute(TJobConnection* AConnection) override;

private:
  IVfsEntryExRef FEntry;
};

// Delivers an entry's content as a stream (the job's object result, a
// TStream): a local file is opened where it lies, any other is read by its
// store into memory.
class TVfsGetStreamJob : public TVfsJob {
public:
  TVfsGetStreamJob(TJobContext* AContext, IVfsEntry* AEntry);

  // The stream of a job that succeeded, taken over by the caller once.
  std::shared_ptr<TStream> TakeStream();

protected:
  void Execute(TJobConnection* AConnection) override;

private:
  IVfsEntryExRef FEntry;
};

// Downloads an entry to a local file, on its parent's resource: the store's
// GetFile when it has one, else its GetStream into the file (created on the
// first attempt; a retry starts over unless the store can resume).
class TVfsGetFileJob : public TVfsJob {
public:
  TVfsGetFileJob(TJobContext* AContext, IVfsEntry* AEntry, const std::string& ALocalFileName);
  ~TVfsGetFileJob() override;

  const std::string& LocalFileName() const { return FLocalFileName; }

protected:
  void Execute(TJobConnection* AConnection) override;
  void Completed() override;

private:
  IVfsEntryExRef FEntry;
  std::string FLocalFileName;
  // Through a stream the data goes to a new file beside the local file,
  // which takes its name once complete; freed (and a partial file deleted)
  // on completion.
  std::string FPartFileName;
  std::unique_ptr<TStream> FStream;
};

// Computes an entry's CRC-32 and stores it on the entry (GetCRC32 then
// answers gaValid); a failed read marks it gaError, a cancelled computation
// leaves it as it was. A store that computes sums itself is asked instead;
// otherwise the content is read once and summed on a worker, one sum at a
// time per context.
class TVfsGetCRC32Job : public TVfsJob {
public:
  TVfsGetCRC32Job(TJobContext* AContext, IVfsEntry* AEntry);

protected:
  void Init() override;
  void DoDependencyComplete(TJob* ADependency) override;
  void Execute(TJobConnection* AConnection) override;

private:
  // The worker's work.
  void CalcCRC32(void* ASender, TJob* AWorker);

  IVfsEntryExRef FEntry;
  TVfsGetStreamJob* FReadJob = nullptr;
  TThreadJob* FWorker = nullptr;
};

// The CRC-32 of AStream from its start, in blocks of at most 16 KiB,
// advancing AJob's progress per block; stored on AEntry. A cancelled AJob
// stops it after the block in progress and nothing is stored (0 answered).
std::uint32_t VfsCalcCRC32(TJob* AJob, IVfsEntry* AEntry, TStream* AStream);

// Waits for a folder's shared load and answers an enumerator of its
// children (the job's interface result, read with VfsEnumJobResult). A folder
// made stale again between its load and the answer is loaded once more.
class TVfsEnumChildrenJob : public TJob {
public:
  TVfsEnumChildrenJob(TJobContext* AContext, IVfsEntry* AFolder, bool AResolveLinks);

protected:
  void Init() override;
  void DoDependencyComplete(TJob* ADependency) override;
  void PriorityChanged() override;

private:
  static constexpr int MaxReloads = 3;
  TVfsRef<TVfsEntry> FFolder;
  const bool FResolveLinks;
  int FReloads = 0;
};

// Reloads a loaded folder through its shared load job; recursive, it then
// refreshes every loaded subfolder in jobs of their own. A load that was
// listing already when the refresh began may have read the folder before
// the change the refresh is for: the refresh waits for its end, whatever
// its outcome, and then lists the folder once more.
class TVfsRefreshJob : public TJob {
public:
  TVfsRefreshJob(TJobContext* AContext, IVfsEntry* AFolder, bool ARecursive);

protected:
  void Init() override;
  void DoDependencyComplete(TJob* ADependency) override;

private:
  TVfsRef<TVfsEntry> FFolder;
  const bool FRecursive;
  TVfsLoadDirJob* FLoadJob = nullptr;
  bool FAfterStartedLoad = false;  // FLoadJob is that earlier load
};

// The enumerator an enumeration job answered; nil before it succeeded.
IVfsEnumEntriesExRef VfsEnumJobResult(TJob* AJob);

// ---------------------------------------------------------------------------
// Resolving a spec to an entry

// Stand-ins for the manager's side of resolution (the root entry that
// serves a spec, normalising the spec in place; the opening of a file as an
// archive by a name), for stores the manager does not know; unset, the
// manager answers.
using TVfsRootLookup = std::function<IVfsEntryExRef(std::string& ASpec)>;
using TVfsArchiveOpener = std::function<void(IVfsEntryEx* AEntry, const std::string& AName)>;
void VfsSetResolutionHooks(TVfsRootLookup ARootLookup, TVfsArchiveOpener AArchiveOpener);

// Asks one resource for as much of APath below AStart as it can resolve. A
// store that cannot (and is not one that resolves whole paths) is asked
// again for shorter and shorter prefixes of a URL or profile spec; the names
// cut off are left in Remaining.
class TVfsResourceGetEntryJob : public TVfsJob {
public:
  TVfsResourceGetEntryJob(TJobContext* AContext, IVfsEntry* AStart, const std::string& APath);

  const std::string& Remaining() const { return FRemaining; }
  IVfsEntryExRef Found();

protected:
  void Execute(TJobConnection* AConnection) override;

private:
  IVfsEntryExRef FStart;
  std::string FPath;
  std::string FRemaining;
};

// Resolves a spec to its entry: the store resolves what it can, then each
// remaining name is looked up in a fresh listing of its folder. A missing
// name answers nil (success); a name below a plain file fails with "no such
// file or directory".
class TVfsGetEntryJob : public TJob {
public:
  // AArchiveName, when given, is the name by which the entry found is tested
  // for being an archive.
  TVfsGetEntryJob(TJobContext* AContext, const std::string& ASpec, const std::string& AArchiveName = {});

  // Waits for the job; the entry, or nil when the spec names nothing or the
  // job failed.
  IVfsEntryExRef Entry();
  const std::string& Spec() const { return FSpec; }

protected:
  // The tags of the jobs a resolution waits for.
  static constexpr std::int64_t StageResourceLookup = 1;
  static constexpr std::int64_t StageFolderLoad = 2;
  static constexpr std::int64_t StageFolderCreate = 3;

  void Init() override;
  void DoDependencyComplete(TJob* ADependency) override;
  void ProcessRemainingPath(IVfsEntryExRef AFound);
  void SetEntry(IVfsEntryEx* AEntry);
  IVfsEntryEx* SearchedFolder() const { return FFolder.get(); }
  const std::string& NextName() const { return FNextName; }

private:
  void QueueGetEntryJob(IVfsEntryEx* AEntry);

  std::string FSpec;
  std::string FArchiveName;
  IVfsEntryExRef FFolder;
  std::string FNextName;
  std::string FRemaining;
};
