/*
 * Turns an entry, or a folder and a name, into jobs that read, write, back up and commit a file. A
 * write job runs Init, which may first wait for a listing or freshen job, then Prepare, which
 * picks the temporary file and publishes it as the result. WriteCompleted later takes one of three
 * commit routes, by whether the target is local, exists and may be renamed over. A cancelled write
 * goes the same way, but its status makes WriteCompleted delete the temporary file. Finishing
 * finds a file write by name in the manager's list, and a stream write through the job pointer in
 * the stream.
 */
#include "VfsManagerFiles.h"

#include "VfsCopyJobs.h"
#include "VfsEntryImpl.h"
#include "VfsFileCache.h"
#include "VfsLocalResourceImpl.h"
#include "VfsManagerImpl.h"
#include "VfsResource.h"
#include "VfsWriteJobs.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStreams.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The one bit that decides read-only here: a file of mode 0464 counts as read-only although its
// group may write.
constexpr std::uint16_t OwnerWriteBit = S_IWUSR;

// Throws instead of giving an empty reference, so a job that fills its entry field through this
// has an entry from its constructor on.
IVfsEntryExRef ManagerFilesEntry(IVfsEntry* AEntry)
{
  TVfsEntry* entry = AsTVfsEntry(AEntry);
  if (!entry) throw EJobError("No entry");
  return IVfsEntryExRef(entry);
}

// The error is captured before the job is completed, so a caller that expects a job gets a
// finished one in error rather than an exception.
TJob* FailedSimpleJob(TJobContext* AContext, const std::string& AMessage)
{
  auto* job = AContext->MakeJob<TSimpleJob>();
  job->CaptureError(AMessage);
  job->Completed();
  return job;
}

// Whether the written file may take the target's place by a rename: the
// target (or the file a link leads to) is a file of one hard link. A file
// with other hard links is rewritten where it is instead, so they keep
// seeing it; so is a link that leads nowhere. A target whose status cannot
// be read counts as replaceable.
bool CanUseReplaceFile(const std::string& APath)
{
  struct stat st;
  if (!VtGetLStat(APath, st)) return true;
  // The second call overwrites st with the status of the file the link leads to, so the count
  // tested below is that file's and not the link's own.
  if (S_ISLNK(st.st_mode) && !VtGetStat(APath, st)) return false;
  return st.st_nlink <= 1;
}

// The name of the backup kept beside AFileName (a path).
std::string BackupPathOf(const std::string& AFileName)
{
  // The hook is read once, so the pointer tested is also the one called. Without a hook, a.txt
  // gets the backup a.txt.bak.
  const TVfsGetBackupName name = VfsGetBackupName.load();
  return name ? name(AFileName) : AFileName + ".bak";
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading

TVfsGetReadFileStreamJob::TVfsGetReadFileStreamJob(TJobContext* AContext, const std::string& AFileName,
                                                   TVfsStreamBuffering ABuffering)
    : TSimpleJob(AContext), FFileName(AFileName), FBuffering(ABuffering)
{
  SetInfoString(VtExtractFileName(AFileName));
  Completed();
}

// The first call opens the file and later calls return the same stream. The lock covers the test
// and the opening together, so two threads taking the result at once share one stream, and with it
// one read position.
const TJobResult& TVfsGetReadFileStreamJob::GetResult()
{
  std::lock_guard lock(FOpenLock);
  if (Status() == jsSuccess && !HasResult()) {
    try {
      auto file = std::make_shared<TVtFileStream>(FFileName, fmOpenRead | fmShareDenyNone);
      // Only a hint to the kernel, so its result is ignored. Offset 0 with length 0 stands for the
      // whole file.
      if (FBuffering == sbSequentialScan) posix_fadvise(file->Handle(), 0, 0, POSIX_FADV_SEQUENTIAL);
      SetResultObject(std::shared_ptr<TStream>(std::move(file)));
    } catch (...) {
      CaptureError();
      throw;
    }
  }
  return TSimpleJob::GetResult();
}

// A link is refused through a failed job, not an exception. A local entry is answered with its own
// path, so the caller then holds the real file and not a copy; other entries get a cached copy
// that ReleaseReadFile gives back.
TJob* TVfsManager::GetReadFile(TJobContext* AContext, IVfsEntry* AEntry)
{
  if (AEntry->EntryType() == etLink) return FailedSimpleJob(AContext, VtLoadResString(SVfsSymlinkAsFile));
  if (AEntry->IsLocal()) {
    auto* job = AContext->MakeJob<TSimpleJob>();
    job->SetInfoString(AEntry->Name());
    job->SetResult(AEntry->LocalSpec());
    return job;
  }
  return FFileCache->GetReadFile(AContext, AEntry);
}

// Counterpart of GetReadFile, to be called once the file has been read. For a local entry no copy
// was made, so there is nothing to give back.
void TVfsManager::ReleaseReadFile(IVfsEntry* AEntry)
{
  if (!AEntry->IsLocal()) FFileCache->CacheReadComplete(AEntry);
}

TJob* TVfsManager::GetReadStream(TJobContext* AContext, IVfsEntry* AEntry, TVfsStreamBuffering ABuffering,
                                 TVtMethodEvent<IVfsEntry*, TVfsCacheFillState> AOnFilling)
{
  // Unlike GetReadFile, a link is accepted here: its content is the text of the path it holds.
  // AOnFilling is used only on the cache route at the end.
  if (AEntry->EntryType() == etLink) {
    auto* job = AContext->MakeJob<TSimpleJob>();
    job->SetInfoString(AEntry->Name());
    auto text = std::make_shared<TMemoryStream>();
    const std::string path = AEntry->LinkPath();
    text->WriteBuffer(path.data(), static_cast<std::int64_t>(path.size()));
    // Writing left the position at the end, where a reader would find nothing.
    text->SetPosition(0);
    job->SetResultObject(std::shared_ptr<TStream>(std::move(text)));
    return job;
  }
  if (AEntry->IsLocal()) return AContext->MakeJob<TVfsGetReadFileStreamJob>(AEntry->LocalSpec(), ABuffering);
  return FFileCache->GetReadStream(AContext, AEntry, std::move(AOnFilling));
}

// ---------------------------------------------------------------------------
// The stream handed out for a write

TVfsWriteStream::TVfsWriteStream(const std::string& AFileName, std::uint16_t AMode, TVfsGetWriteBaseJob* AJob)
    : TVtFileStream(AFileName, AMode, 0666), FJob(AJob)
{
}

TVfsWriteStream::~TVfsWriteStream()
{
  // The file is closed before anything is done with it.
  close(FHandle);
  // The base destructor still runs after this body. The old descriptor number may by then belong
  // to another file, so it must not stay in the field.
  FHandle = -1;
  // FinishStreamWrite turns the flag off because it commits by itself and returns the commit job,
  // which a destructor could not do.
  if (!FCommitOnFree || !FJob) return;
  try {
    FJob->WriteCompleted();
  } catch (...) {
    // A destructor is noexcept by default, so an exception leaving it would end the process.
    VtHandleApplicationException(this, std::current_exception());
  }
}

// ---------------------------------------------------------------------------
// Write jobs

TVfsGetWriteBaseJob::TVfsGetWriteBaseJob(TJobContext* AContext, IVfsEntry* AFolder, const std::string& AName,
                                         TVfsWriteOptions AOptions)
    : TJob(AContext), FFolder(AsTVfsEntry(AFolder)), FName(AName), FOptions(AOptions)
{
  // A folder that is no TVfsEntry leaves FFolder null. Init refuses it, so nothing may use FFolder
  // before that check.
  SetInfoString(AName);
}

TVfsGetWriteBaseJob::~TVfsGetWriteBaseJob()
{
  // Once the manager is gone, VfsManager() would make a new one just to remove a job it does not
  // list.
  if (!VfsShutdown()) VfsManager()->WriteJobFreed(this);
  const std::string temp = TempFile();
  if (!temp.empty()) VtDeleteFile(temp);
}

std::string TVfsGetWriteBaseJob::TempFile() const
{
  std::lock_guard lock(FLock);
  return FTempFile;
}

void TVfsGetWriteBaseJob::SetTempFile(const std::string& AFileName)
{
  std::lock_guard lock(FLock);
  FTempFile = AFileName;
}

std::string TVfsGetWriteBaseJob::FinalPath() const
{
  return VtIncludeTrailingPathDelimiter(FFolder->LocalSpec()) + FName;
}

// Checks the target and decides where to write. The tree may be out of date, so a known local
// child is freshened and an unknown name makes the folder be listed; Prepare then looks the name
// up again.
void TVfsGetWriteBaseJob::Init()
{
  TJob::Init();
  if (!FFolder || !FFolder->IsContainer()) throw EResourceError(VtLoadResString(SVfsTargetNotDir));
  // The name is one component of the folder: it never reaches outside it.
  VfsCheckEntryName(FName);
  TVfsResource* resource = FFolder->Resource();
  resource->RaiseExceptionIfReadOnly();
  FLocal = resource->IsLocal();
  IVfsEntryExRef child;
  if (FFolder->FindChild(FName, child, false)) {
    FExisting = child;
    if (FLocal) {
      auto* freshen = Context()->MakeJob<TVfsFreshenJob>(child.get());
      AddDependency(freshen, jdtWeak);
      freshen->Run();
    }
  } else if (FOptions.Contains(woCreateBackup) || FLocal) {
    // A loaded folder is refreshed, another one listed for the first time. For a store elsewhere
    // this is done only when a backup is wanted, since CommitPut must then find the old file in
    // the tree.
    TJob* listing = FFolder->IsLoaded() ? FFolder->Refresh(Context(), false, 0) : FFolder->EnumChildren(Context(), true);
    AddDependency(listing, jdtWeak);
  }
  if (!FLocal) {
    // A temporary file in the private folder does not depend on what the listing finds, so it is
    // made without waiting.
    SetTempFile(VtGetTempFilename("", ""));
    SetResultFileName(TempFile());
  } else if (!IsBlocked()) {
    // When a dependency still blocks the job, DoDependencyComplete calls Prepare instead.
    Prepare();
  }
}

// With FLocal false, Init has already set the result, so the end of a listing changes nothing.
void TVfsGetWriteBaseJob::DoDependencyComplete(TJob*)
{
  if (FLocal && IsRunnable()) Prepare();
}

void TVfsGetWriteBaseJob::Prepare()
{
  // The freshen or listing job may have added or removed the child since Init. What is found here
  // decides in WriteCompleted between a new file and a replacement.
  IVfsEntryExRef child;
  if (FFolder->FindChild(FName, child, false)) FExisting = child;
  else FExisting.reset();
  // Beside the target, putting it in place is a rename on one volume. A
  // folder that takes no new file gets an existing target rewritten from the
  // private folder; a new one it cannot take.
  std::string temp;
  try {
    temp = VtGetSiblingTempFilename(FinalPath());
  } catch (const EOSError&) {
    if (!FExisting) throw;
    // With FLocal off, WriteCompleted takes CommitPut, whose job rewrites a regular target in
    // place and needs no new file in the folder.
    FLocal = false;
    temp = VtGetTempFilename("", "");
  }
  // Recorded before the result is set: should opening the stream throw, the destructor still knows
  // which file to delete.
  SetTempFile(temp);
  SetResultFileName(temp);
}

void TVfsGetWriteBaseJob::Cancel()
{
  TJob::Cancel();
  SetStatus(jsSuccess, jsCancelled);
}

// A new local file is renamed into place, a replaceable local one is swapped by a replace job, and
// the rest goes through CommitPut: other stores, targets with several hard links, links that lead
// nowhere, and folders that refused a temporary file.
TJob* TVfsGetWriteBaseJob::WriteCompleted()
{
  TJob* job = nullptr;
  // The exchange lets one caller through, whichever thread it is on. A second call gets the
  // completed job and does not commit again.
  if (!FCommitted.exchange(true)) {
    if (Status() != jsSuccess) {
      const std::string temp = TempFile();
      if (!temp.empty()) VtDeleteFile(temp);
    } else if (FLocal && !FExisting) {
      job = CommitLocalNew();
    } else if (FLocal && CanUseReplaceFile(FExisting->LocalSpec())) {
      job = CommitLocalReplace();
    } else {
      job = CommitPut();
    }
  }
  return job ? job : VfsManager()->GetCompletedJob(Context(), VtClassName(typeid(*this)) + ".WriteCompleted");
}

TJob* TVfsGetWriteBaseJob::CommitLocalNew()
{
  // The mode a file made there would have, not the temporary's 0600; the
  // name is taken only while it is free, as a file made there would be.
  const std::string temp = TempFile();
  // Carries errno out of the inner block, because closing the descriptor at its end may change
  // errno.
  int error = 0;
  {
    // O_NOFOLLOW makes the open fail if a link stands at the temporary name, so the mode is
    // changed only on a file opened there directly. With a umask of 022 the mode becomes 0666 &
    // ~022 = 0644.
    const TVtFdGuard file(open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.Fd() < 0 || fchmod(file.Fd(), 0666 & ~static_cast<mode_t>(VtProcessUmask())) != 0 ||
        !VtRenameNoReplaceAt(AT_FDCWD, temp, AT_FDCWD, FinalPath()))
      error = errno;
  }
  // After a successful rename nothing is left at the temporary name. The name is cleared in both
  // cases, so the destructor has nothing to delete.
  if (error) VtDeleteFile(temp);
  SetTempFile({});
  if (error) return FailedSimpleJob(Context(), FinalPath() + ": " + SysErrorMessage(error));
  UpdateLocalEntryAttributes(FFolder.get(), FName, {});
  return nullptr;
}

// With a backup folder, a separate copy job runs ahead of the replacement. Without one, the
// replace job gets a backup name and keeps the old content under it.
TJob* TVfsGetWriteBaseJob::CommitLocalReplace()
{
  std::string backupName;
  TJob* backup = nullptr;
  if (FOptions.Contains(woCreateBackup)) {
    const std::string backupDir = VfsBackupDir();
    if (!backupDir.empty())
      backup = NewBackupCopyJob(FExisting.get(), backupDir);
    else
      backupName = BackupPathOf(FinalPath());
  }
  auto* replace = Context()->MakeJob<TVfsReplaceLocalFileJob>(FFolder->Resource(), FExisting.get(), TempFile(),
                                                              backupName, FOptions.Contains(woKeepReadOnly));
  // Set before Run, so a job that ends quickly still has its temporary file removed.
  replace->OnCompleted = VtMethod<&TVfsGetWriteBaseJob::CommitJobCompleted>(this);
  if (backup) {
    // The dependency is in place before either job runs; otherwise the replacement could overwrite
    // the old content before it was copied.
    replace->AddDependency(backup, jdtStrong);
    backup->Run();
  }
  replace->Run();
  return replace;
}

TJob* TVfsGetWriteBaseJob::CommitPut()
{
  auto* put =
      Context()->MakeJob<TVfsPutLocalFileJob>(TempFile(), FFolder.get(), FName, FOptions.Contains(woKeepReadOnly));
  put->OnCompleted = VtMethod<&TVfsGetWriteBaseJob::CommitJobCompleted>(this);
  IVfsEntryExRef child;
  // The child is looked up anew, since FExisting is not filled for stores elsewhere until a
  // listing has ended. Without a child there is nothing to back up.
  if (FOptions.Contains(woCreateBackup) && FFolder->FindChild(FName, child, false)) {
    TJob* backup = nullptr;
    const std::string backupDir = VfsBackupDir();
    if (!backupDir.empty()) {
      backup = NewBackupCopyJob(child.get(), backupDir);
    } else {
      // BackupPathOf may work with whole paths, but the copy and the rename below stay in the
      // folder, so only the name part is used.
      const std::string backupName = VtExtractFileName(BackupPathOf(FName));
      // A local file rewritten where it is keeps its name, so its backup is
      // a copy: a rename would take its other hard links along.
      TVfsResource* resource = FFolder->Resource();
      if (resource->Features().Contains(vrfBackupAsCopy) || resource->IsLocal()) {
        backup = Context()->MakeJob<TVfsCopyToJob>(child.get(), FFolder.get(), backupName, TVfsCopyToOptions());
      } else {
        backup = Context()->MakeJob<TVfsRenameJob>(child.get(), backupName);
        IVfsEntryExRef old;
        if (FFolder->FindChild(backupName, old, false)) {
          // An older backup of that name is deleted first, so the rename does not meet an existing
          // file. The order is then delete, rename, put, each waiting for the one before.
          auto* remove = Context()->MakeJob<TVfsDeleteFileJob>(old.get(), false);
          backup->AddDependency(remove, jdtStrong);
          remove->Run();
        }
      }
    }
    put->AddDependency(backup, jdtStrong);
    backup->Run();
  }
  put->Run();
  return put;
}

void TVfsGetWriteBaseJob::CommitJobCompleted(void*, TJob*)
{
  // Put in place, uploaded or failed: the written file has served.
  const std::string temp = TempFile();
  if (temp.empty()) return;
  VtDeleteFile(temp);
  // Clearing the name keeps the job's destructor from deleting a file that another write may
  // meanwhile have made under it.
  SetTempFile({});
}

TJob* TVfsGetWriteBaseJob::NewBackupCopyJob(IVfsEntry* ASource, const std::string& ABackupDir)
{
  // The backup folder is made when it is missing.
  return Context()->MakeJob<TVfsCopyToJob>(ASource, ABackupDir, std::string(), TVfsCopyToOptions());
}

// Returns a copy under a lock of its own, since FindWriteFileJob may ask from another thread while
// the name is being set.
std::string TVfsGetWriteFileJob::ResultFileName() const
{
  std::lock_guard lock(FResultLock);
  return FResultFileName;
}

void TVfsGetWriteFileJob::SetResultFileName(const std::string& AFileName)
{
  {
    std::lock_guard lock(FResultLock);
    FResultFileName = AFileName;
  }
  // The name is stored first, so FindWriteFileJob can find it as soon as the caller sees the
  // result. The lock is already released, because the mutex is not recursive and whatever
  // SetResult sets off may ask for the name.
  SetResult(AFileName);
}

// FStream is freed after this body, when the job is half destroyed. Its destructor must not call
// WriteCompleted on such a job.
TVfsGetWriteStreamJob::~TVfsGetWriteStreamJob()
{
  if (FStream) FStream->SetCommitOnFree(false);
}

void TVfsGetWriteStreamJob::SetResultFileName(const std::string& AFileName)
{
  // The temporary file made for it, never a file at the target's name.
  auto stream = std::make_unique<TVfsWriteStream>(AFileName, fmOpenWrite | fmShareExclusive, this);
  // Taken before the move empties the local pointer. The result stays valid as long as the job, or
  // whoever called TakeStream, keeps the stream.
  TVfsWriteStream* result = stream.get();
  {
    std::lock_guard lock(FStreamLock);
    FStream = std::move(stream);
  }
  SetResultPointer(result);
}

std::unique_ptr<TVfsWriteStream> TVfsGetWriteStreamJob::TakeStream()
{
  if (Status() != jsSuccess) return nullptr;
  std::lock_guard lock(FStreamLock);
  // The move leaves FStream null, so a second call returns nullptr.
  return std::move(FStream);
}

// ---------------------------------------------------------------------------
// The manager's side of writing

void TVfsManager::AddWriteJob(TVfsGetWriteBaseJob* AJob)
{
  std::lock_guard lock(FLock);
  FWriteJobs.push_back(AJob);
}

// The list holds bare pointers and owns no job, so a job has to leave it before its memory goes.
void TVfsManager::WriteJobFreed(TVfsGetWriteBaseJob* AJob)
{
  std::lock_guard lock(FLock);
  std::erase(FWriteJobs, AJob);
}

// Committed jobs are passed over, so finishing the same name twice finds nothing the second time.
// The job's result lock is taken under the manager's lock; code holding the result lock must
// therefore not ask for the manager's.
TVfsGetWriteFileJob* TVfsManager::FindWriteFileJob(const std::string& AFileName)
{
  std::lock_guard lock(FLock);
  for (TVfsGetWriteBaseJob* job : FWriteJobs) {
    auto* fileJob = dynamic_cast<TVfsGetWriteFileJob*>(job);
    if (fileJob && !fileJob->Committed() && fileJob->ResultFileName() == AFileName) return fileJob;
  }
  return nullptr;
}

TVfsGetWriteFileJob* TVfsManager::GetWriteFile(TJobContext* AContext, IVfsEntry* AParent, const std::string& AName,
                                               TVfsWriteOptions AOptions)
{
  auto* job = AContext->MakeJob<TVfsGetWriteFileJob>(AParent, AName, AOptions);
  // Listed before it runs, so the file name can be looked up from the moment the job hands it out.
  AddWriteJob(job);
  job->Run();
  return job;
}

TVfsGetWriteStreamJob* TVfsManager::GetWriteStream(TJobContext* AContext, IVfsEntry* AParent, const std::string& AName,
                                                   TVfsWriteOptions AOptions)
{
  auto* job = AContext->MakeJob<TVfsGetWriteStreamJob>(AParent, AName, AOptions);
  AddWriteJob(job);
  job->Run();
  return job;
}

TJob* TVfsManager::FinishStreamWrite(std::unique_ptr<TVfsWriteStream> AStream)
{
  if (!AStream || !AStream->Job()) throw EResourceError(VtLoadResString(SVfsNotWriteStream));
  // The job is read from the stream before the stream goes. Freeing the stream closes the file,
  // which has to happen before WriteCompleted renames or uploads it.
  TVfsGetWriteBaseJob* job = AStream->Job();
  AStream->SetCommitOnFree(false);
  AStream.reset();
  return job->WriteCompleted();
}

TJob* TVfsManager::CancelStreamWrite(std::unique_ptr<TVfsWriteStream> AStream)
{
  if (!AStream || !AStream->Job()) throw EResourceError(VtLoadResString(SVfsNotWriteStream));
  // After Cancel the status is no longer success, so the finish below closes the stream and
  // discards what was written.
  AStream->Job()->Cancel();
  return FinishStreamWrite(std::move(AStream));
}

TJob* TVfsManager::FinishFileWrite(const std::string& AFileName)
{
  TVfsGetWriteFileJob* job = FindWriteFileJob(AFileName);
  if (!job) throw EResourceError(Format(VtLoadResString(SVfsNoPendingWrite), {AFileName}));
  return job->WriteCompleted();
}

TJob* TVfsManager::CancelFileWrite(const std::string& AFileName)
{
  TVfsGetWriteFileJob* job = FindWriteFileJob(AFileName);
  if (!job) throw EResourceError(Format(VtLoadResString(SVfsNoPendingWrite), {AFileName}));
  job->Cancel();
  return job->WriteCompleted();
}

// ---------------------------------------------------------------------------
// Committing local writes

TVfsReplaceLocalFileJob::TVfsReplaceLocalFileJob(TJobContext* AContext, TVfsResource* AResource, IVfsEntry* ATarget,
                                                 const std::string& ATempFile, const std::string& ABackupName,
                                                 bool AKeepReadOnly)
    : TVfsWriteJob(AContext, AResource), FTarget(ManagerFilesEntry(ATarget)), FTempFile(ATempFile),
      FBackupName(ABackupName), FKeepReadOnly(AKeepReadOnly)
{
  SetInfoString(ATarget->Name());
}

void TVfsReplaceLocalFileJob::DoExecute(TJobConnection*)
{
  const std::string target = FTarget->LocalSpec();
  std::uint16_t mode = 0;
  std::uint32_t flags = 0;
  const bool cleared = ClearReadOnly(target, mode, flags);
  if (!VtReplaceFile(target, FTempFile, FBackupName)) {
    // Saved at once, because ResetReadOnly makes system calls that may change errno.
    const int error = errno;
    // A failed save leaves the old file as it was, its mode too.
    if (cleared) ResetReadOnly(target, mode, flags);
    RaiseLastOSError(error);
  }
  if (FKeepReadOnly && cleared) ResetReadOnly(target, mode, flags);
  UpdateLocalEntryAttributes(this, FTarget.get(), {});
  // The backup is a second file in the same folder, so its entry is brought up to date as well.
  if (!FBackupName.empty()) {
    if (const IVfsEntryExRef folder = FTarget->ParentEx())
      UpdateLocalEntryAttributes(folder.get(), VtExtractFileName(FBackupName), {});
  }
}

void TVfsReplaceLocalFileJob::DoCompleted()
{
  // The tree shows what is on the disk after a failure.
  if (Status() == jsError) {
    if (const IVfsEntryExRef folder = FTarget->ParentEx()) folder->Refresh(Context(), false, 0);
  }
  TVfsWriteJob::DoCompleted();
}

TVfsPutLocalFileJob::TVfsPutLocalFileJob(TJobContext* AContext, const std::string& ALocalFile, IVfsEntry* ADestDir,
                                         const std::string& AName, bool AKeepReadOnly)
    : TVfsPutFileJob(AContext, ALocalFile, ADestDir, AName, nullptr), FKeepReadOnly(AKeepReadOnly)
{
}

void TVfsPutLocalFileJob::DoExecute(TJobConnection* AConnection)
{
  if (!GetResource()->IsLocal()) {
    TVfsPutFileJob::DoExecute(AConnection);
    return;
  }
  const std::string target = VtIncludeTrailingPathDelimiter(DestDir()->LocalSpec()) + Name();
  std::uint16_t mode = 0;
  std::uint32_t flags = 0;
  const bool cleared = ClearReadOnly(target, mode, flags);
  // Covers an exception from the rewriting and from the upload alike. When nothing throws, the
  // last line decides by FKeepReadOnly.
  const auto resetOnFailure = VtOnScopeFail([&] {
    if (cleared) ResetReadOnly(target, mode, flags);
  });
  struct stat st;
  // VtGetStat follows links, so a link to a regular file is rewritten through. A missing target or
  // a link that leads nowhere fails the call and goes to the plain upload.
  if (VtGetStat(target, st) && S_ISREG(st.st_mode)) {
    // An existing file keeps its hard links and the links that lead to
    // it: it gets the new content where it is.
    QueueParentRefresh();
    VtRewriteFile(target, LocalFile());
    UpdateLocalEntryAttributes(DestDir(), Name(), {});
  } else {
    TVfsPutFileJob::DoExecute(AConnection);
  }
  if (FKeepReadOnly && cleared) ResetReadOnly(target, mode, flags);
}

// ---------------------------------------------------------------------------
// Read-only state

bool ClearReadOnly(const std::string& APath, std::uint16_t& AMode, std::uint32_t& AFlags)
{
  struct stat st;
  // False tells the callers that there is nothing to put back, as for a target that does not exist
  // yet.
  if (!VtGetStat(APath, st)) return false;
  if (st.st_mode & OwnerWriteBit) return false;
  AFlags = 0;
  // The mask keeps the permission, set-id and sticky bits and drops the file type. A file of mode
  // 0444 gives AMode 0444 and is set to 0444 | 0200 = 0644.
  AMode = static_cast<std::uint16_t>(st.st_mode & 07777);
  return VtSetFileMode(APath, static_cast<std::uint16_t>(AMode | OwnerWriteBit));
}

void ResetReadOnly(const std::string& APath, std::uint16_t AMode, std::uint32_t)
{
  if (!(AMode & OwnerWriteBit)) VtSetFileMode(APath, AMode);
}

// ---------------------------------------------------------------------------
// Executable versions

TVfsGetExeVersionJob::TVfsGetExeVersionJob(TJobContext* AContext, IVfsEntry* AEntry)
    : TThreadJob(AContext), FEntry(ManagerFilesEntry(AEntry))
{
  SetInfoString(AEntry->Name());
  SetErrorStringPrefix(Format(VtLoadResString(SVfsUnableToGetVersion), {AEntry->LogSpec()}));
}

void TVfsGetExeVersionJob::Init()
{
  TThreadJob::Init();
  SetThreadGroup(Context()->GetThreadGroup("TVfsGetExeVersionJob"));
  FReadJob = VfsManager()->GetReadFile(Context(), FEntry.get());
  // Execute takes the file name from this job's result, so the copy has to be there first.
  AddDependency(FReadJob, jdtStrong);
}

void TVfsGetExeVersionJob::DoDependencyComplete(TJob* ADependency)
{
  // The guard in Execute covers only failures inside Execute, so a failed read is marked here.
  if (ADependency->Status() == jsError) FEntry->SetExeVersionError();
}

void TVfsGetExeVersionJob::Execute()
{
  // Declared first, so that it also covers an exception from taking the read job's result.
  const auto errorOnFailure = VtOnScopeFail([this] { FEntry->SetExeVersionError(); });
  const std::string file = FReadJob->GetResult().String;
  std::uint16_t major = 0, minor = 0, release = 0, build = 0;
  std::uint32_t flags = 0;
  bool found;
  {
    // The copy the manager handed out goes back once it was read.
    const auto giveBack = VtOnScopeExit([this] { VfsManager()->ReleaseReadFile(FEntry.get()); });
    found = VtGetFileVersion(file, major, minor, release, build, flags);
  }
  FEntry->SetExeVersion(found ? MakeVersion(major, minor, release, build) : NIL_VERSION);
}
