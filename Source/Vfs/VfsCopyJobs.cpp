/*
 * Carries out the copy or move of one entry as a job that picks its route once and then follows
 * it. DoInit compares the stores and their operations, may switch the job to the source's store or
 * start a read job, and records the choice in FDirectWrite and FReadIsFile. DoExecute reads those
 * flags to transfer the content, and may run again after an interrupted attempt. Committed then
 * brings the tree up to date, and Completed gives back what the read job lent. A move reuses these
 * steps inside one store, and otherwise hands the transfer to a separate copy job and only deletes
 * the source itself.
 */
#include "VfsCopyJobs.h"

#include "VfsEntryImpl.h"
#include "VfsFileCache.h"
#include "VfsLocalResourceImpl.h"
#include "VfsManagerImpl.h"
#include "VfsResource.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtStreams.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace {

IVfsEntryExRef CopyJobEntry(IVfsEntry* AEntry)
{
  // Runs in the constructors' initializer lists, so an entry that gives no TVfsEntry fails the
  // construction before any body reads the source's name.
  TVfsEntry* entry = AsTVfsEntry(AEntry);
  if (!entry) throw EJobError("No entry");
  return IVfsEntryExRef(entry);
}

// The pass stored under AName by the context's write jobs, or -1.
std::int32_t CopyJobPass(TJobContext* AContext, const char* AName)
{
  // The cast is unchecked, so whatever is shared under AName must be an int32. The -1 lies below
  // every pass from 0 up, so a job kind that never ran does not hold back ContextJobsCompleted.
  auto pass = std::static_pointer_cast<std::int32_t>(AContext->SharedData(AName));
  return pass ? *pass : -1;
}

// A file of the private temporary folder, removed with the object.
class TCopyJobTempFile {
public:
  TCopyJobTempFile() : FName(VtGetTempFilename("", "")) {}
  TCopyJobTempFile(const TCopyJobTempFile&) = delete;
  TCopyJobTempFile& operator=(const TCopyJobTempFile&) = delete;
  ~TCopyJobTempFile() { unlink(FName.c_str()); }
  const std::string& Name() const { return FName; }

private:
  std::string FName;
};

}  // namespace

// ---------------------------------------------------------------------------
// Copy

TVfsCopyToJob::TVfsCopyToJob(TJobContext* AContext, IVfsEntry* ASource, IVfsEntry* ADestDir, const std::string& ANewName,
                             TVfsCopyToOptions AOptions)
    : TVfsDesParentJob(AContext, ADestDir), FSource(CopyJobEntry(ASource)), FNewName(ANewName), FOptions(AOptions)
{
  SetInfoString(ASource->Name());
}

TVfsCopyToJob::TVfsCopyToJob(TJobContext* AContext, IVfsEntry* ASource,
                             std::shared_ptr<TVfsEntryPlaceholder> ADestPlaceholder, const std::string& ANewName,
                             TVfsCopyToOptions AOptions)
    : TVfsDesParentJob(AContext, std::move(ADestPlaceholder)), FSource(CopyJobEntry(ASource)), FNewName(ANewName),
      FOptions(AOptions)
{
  SetInfoString(ASource->Name());
}

TVfsCopyToJob::TVfsCopyToJob(TJobContext* AContext, IVfsEntry* ASource, const std::string& ADestPath,
                             const std::string& ANewName, TVfsCopyToOptions AOptions)
    : TVfsDesParentJob(AContext, ADestPath), FSource(CopyJobEntry(ASource)), FNewName(ANewName), FOptions(AOptions)
{
  SetInfoString(ASource->Name());
}

TVfsCopyToJob::~TVfsCopyToJob() = default;

bool TVfsCopyToJob::IsSameResource()
{
  // Two local entries count as one store even when their resource objects differ.
  TVfsResource* dest = DestDir()->Resource();
  return FSource->HostResource() == dest || (FSource->IsLocal() && dest->IsLocal());
}

bool TVfsCopyToJob::UseCopyTo()
{
  return IsSameResource() && DestDir()->Resource()->Operations().Contains(vroCopyTo);
}

bool TVfsCopyToJob::UseReadJob()
{
  // A link needs no content, because DoExecute recreates it from its link path.
  return !UseCopyTo() && FSource->EntryType() != etLink;
}

bool TVfsCopyToJob::ModifiesResource()
{
  // On the direct route DoInit has made the source's store this job's resource, and that store is
  // only read, so the answer is false there. An upload runs on the destination's store and gives
  // true.
  return UseCopyTo() || GetResource() != FSource->HostResource();
}

bool TVfsCopyToJob::StreamUpload()
{
  // A store without PutFile gets a stream. With both PutFile and PutStream, a remote source is
  // streamed, while a local one goes as a file since it already lies on disk.
  const TVfsResourceOperations ops = DestDir()->Resource()->Operations();
  return !ops.Contains(vroPutFile) || (!FSource->IsLocal() && ops.Contains(vroPutStream));
}

void TVfsCopyToJob::Init()
{
  // The name is settled before the base runs, since the transfer, the name lookups and the copy
  // job of a move all use FNewName as it stands. A negative size counts as a progress maximum of
  // 0.
  if (FNewName.empty()) FNewName = FSource->Name();
  if (FSource->IsFile()) SetProgressMax(std::max<std::int64_t>(FSource->Size(), 0));
  TVfsDesParentJob::Init();
}

void TVfsCopyToJob::DoInit()
{
  TVfsDesParentJob::DoInit();
  if (UseReadJob()) {
    // A cached source skips the direct route, so the read job can serve it from the cache instead
    // of fetching it again.
    if (!FOptions.Contains(ctoDontBypassCache) && DestDir()->Resource()->IsLocal() &&
        !VfsManager()->FileCache().IsCached(FSource.get())) {
      // The source's store writes the local target itself.
      FDirectWrite = true;
      // From here on GetResource() means the source's store, which ExecuteDirectLocalWrite relies
      // on; the destination's store is still reached through DestDir().
      SetResource(FSource->HostResource());
    } else if (StreamUpload()) {
      StartReadJob(VfsManager()->GetReadStream(Context(), FSource.get(), sbNormal));
    } else {
      FReadIsFile = true;
      StartReadJob(VfsManager()->GetReadFile(Context(), FSource.get()));
    }
  }
}

std::string TVfsCopyToJob::ErrorStringPrefix() const
{
  std::string prefix = TVfsDesParentJob::ErrorStringPrefix();
  // FFixedTexts keeps a move from being reported as a copy.
  if (prefix.empty() && !FFixedTexts) prefix = Format(VtLoadResString(SVfsUnableToCopy), {FSource->LogSpec()});
  return prefix;
}

std::string TVfsCopyToJob::LogMessage() const
{
  if (FFixedTexts || !DestDir()) return TVfsDesParentJob::LogMessage();
  return Format(VtLoadResString(SVfsCopied), {FSource->LogSpec(), DestDir()->LogSpec()});
}

void TVfsCopyToJob::StartReadJob(TJob* AJob)
{
  // A job already past jsNew is only waited for, not started a second time.
  FReadJob = AJob;
  AddDependency(AJob, jdtStrong);
  if (AJob->Status() == jsNew) AJob->Run();
}

void TVfsCopyToJob::DoExecute(TJobConnection* AConnection)
{
  TVfsResource* resource = GetResource();
  // Without resume a repeated attempt sends everything again, so the progress of the earlier one
  // must not be added to.
  if (!resource->Features().Contains(vrfResume)) SetProgressPosition(0);
  if (FDirectWrite) {
    ExecuteDirectLocalWrite(AConnection);
  } else {
    // The direct route queues no refresh, because Committed updates the one local entry itself.
    QueueParentRefresh();
    // Links are tested before UseCopyTo, so a link is recreated even where the store could copy
    // inside itself.
    if (FSource->EntryType() == etLink)
      resource->CreateSymLink(AConnection, this, DestDir(), FNewName, FSource->LinkPath(), FSource.get());
    else if (UseCopyTo())
      resource->CopyTo(AConnection, this, FSource.get(), DestDir(), FNewName, ToResourceOpts(FOptions));
    else
      ExecuteUpload(AConnection);
  }
  CopyNameCase(AConnection);
}

void TVfsCopyToJob::ExecuteDirectLocalWrite(TJobConnection* AConnection)
{
  TVfsResource* source = GetResource();
  // Every attempt writes a complete new file: what an interrupted attempt
  // wrote never reaches the target.
  VfsWriteLocalFile(
      this, DestDir()->LocalSpec(), FNewName,
      [&](TStream& AFile) {
        if (source->Operations().Contains(vroGetStream)) {
          source->GetStream(AConnection, this, FSource.get(), &AFile);
          return;
        }
        // A store that only delivers files fills a private copy first.
        const TCopyJobTempFile temp;
        // The temporary name is declared before the descriptor, so the file is closed first and
        // then unlinked, also when an exception leaves the block. The cast below requires AFile to
        // be a THandleStream, since the copy works on its descriptor.
        source->GetFile(AConnection, this, FSource.get(), temp.Name());
        struct stat st;
        const TVtFdGuard file(VtOpenRegularFileAt(AT_FDCWD, temp.Name(), false, st));
        if (file.Fd() < 0 ||
            !VtCopyFileData(file.Fd(), static_cast<THandleStream&>(AFile).Handle(), st.st_size, nullptr))
          RaiseLastOSError();
      },
      FSource.get(), FSyncTarget);
}

void TVfsCopyToJob::ExecuteUpload(TJobConnection* AConnection)
{
  TVfsResource* resource = GetResource();
  if (FReadIsFile) {
    // The path is taken once and reused by later attempts; the flag tells Completed that a local
    // copy must be released.
    if (!FLocalCopyTaken) {
      FLocalCopy = FReadJob->GetResult().String;
      FLocalCopyTaken = true;
    }
    resource->PutFile(AConnection, this, FLocalCopy, DestDir(), FNewName, FSource.get());
    return;
  }
  // The stream stays in FReadStream for later attempts, as the read job's result is freed after
  // the first one takes it.
  if (!FReadStream) {
    FReadStream = std::static_pointer_cast<TStream>(FReadJob->GetResult().Object);
    // Ours alone from here: freeing it gives a cached content back.
    FReadJob->FreeResult();
  }
  if (!FReadStream) throw EJobError("No content");
  // An interrupted attempt may have left the stream in the middle, and a store that can't resume
  // needs the content from its first byte. With resume the position is left for PutStream.
  if (!resource->Features().Contains(vrfResume)) FReadStream->SetPosition(0);
  resource->PutStream(AConnection, this, FReadStream.get(), DestDir(), FNewName, FSource.get());
}

void TVfsCopyToJob::CopyNameCase(TJobConnection* AConnection)
{
  if (!FOptions.Contains(ctoCopyNameCase)) return;
  // A job that has left these two states, for example by failing, renames nothing.
  const TJobStatus status = Status();
  if (status != jsRunning && status != jsSuccessPendingCommit) return;
  const std::string name = FSource->Name();
  // Only a difference in case is corrected: "readme.txt" becomes the source's "README.txt", while
  // a copy deliberately named "notes.txt" keeps its name.
  if (FNewName == name || VfsUpperCase(FNewName) != VfsUpperCase(name)) return;
  IVfsEntryExRef child;
  if (!FDirectWrite) {
    if (!DestDir()->FindChild(FNewName, child, false)) return;
    try {
      GetResource()->Rename(AConnection, this, child.get(), name);
      FNewName = name;
    } catch (...) {
      // The copy stands under the destination's old case.
      VtNotifyIfBadException();
    }
    return;
  }
  // Never over another file that happens to have that spelling.
  const std::string folder = VtIncludeTrailingPathDelimiter(DestDir()->LocalSpec());
  if (renameat2(AT_FDCWD, (folder + FNewName).c_str(), AT_FDCWD, (folder + name).c_str(), RENAME_NOREPLACE) != 0)
    return;
  // The tree still knows the entry by the old spelling, so FNewName changes only after this
  // lookup. Committed then searches for the new one.
  if (DestDir()->FindChild(FNewName, child, false)) child->SetName(name, false);
  FNewName = name;
}

void TVfsCopyToJob::Committed()
{
  TVfsDesParentJob::Committed();
  if (FDirectWrite) {
    if (const IVfsEntryExRef child = UpdateLocalEntryAttributes(DestDir(), FNewName, {ueoForceChanged}))
      child->EndUpdate();
  }
  // An archive open in the tree that the copy replaced is listed again; a
  // store that reports changes only in its next listing does that there.
  if (TVfsResource* dest = DestDir()->Resource(); !dest->Features().Contains(vrfPostOpRefresh)) {
    IVfsEntryExRef child;
    if (DestDir()->FindChild(dest->AnsiClean(FNewName), child, false))
      RefreshIfOutOfDateArchive(Context(), child.get());
  }
  // Decided only on commit, so a copy that fails never changes the source's time.
  FTouch = FOptions.Contains(ctoTouchLocalOnUpload) && FSource->IsLocal() &&
           DestDir()->Resource()->Features().Contains(vrfIsFTP);
}

void TVfsCopyToJob::ContextJobsCompleted(std::int32_t APass)
{
  TVfsDesParentJob::ContextJobsCompleted(APass);
  // Waits until the uploads and refreshes of this pass are over: for APass 3, a stored upload pass
  // of 3 returns here, while 2 for both goes on. FTouch is cleared before the lookup, so each copy
  // tries this once, even if the child isn't found.
  if (!FTouch || CopyJobPass(Context(), VFS_UPLOAD_ITERATION) >= APass ||
      CopyJobPass(Context(), VFS_REFRESH_ITERATION) >= APass)
    return;
  FTouch = false;
  IVfsEntryExRef child;
  if (!DestDir()->FindChild(FNewName, child, false)) return;
  // The time goes from the uploaded entry to the local source, not the other way, and equal times
  // start no job.
  const TDateTime time = child->LastModified();
  if (CompareVtTimestamps(DateTimeToVtTime(time), DateTimeToVtTime(FSource->LastModified()), {}, 0) != 0)
    Context()->MakeJob<TVfsSetLastModifiedJob>(FSource.get(), time)->Run();
}

void TVfsCopyToJob::Completed()
{
  // Freeing a cached stream gives it back; a local copy is handed back.
  FReadStream.reset();
  // Cleared before the release, so a repeated call can't give the same copy back twice.
  if (FLocalCopyTaken) {
    FLocalCopyTaken = false;
    VfsManager()->ReleaseReadFile(FSource.get());
  }
  TVfsDesParentJob::Completed();
}

// ---------------------------------------------------------------------------
// Move

TVfsMoveToJob::TVfsMoveToJob(TJobContext* AContext, IVfsEntry* ASource, IVfsEntry* ADestDir, const std::string& ANewName,
                             TVfsCopyToOptions AOptions)
    : TVfsCopyToJob(AContext, ASource, ADestDir, ANewName, AOptions)
{
}

TVfsMoveToJob::TVfsMoveToJob(TJobContext* AContext, IVfsEntry* ASource,
                             std::shared_ptr<TVfsEntryPlaceholder> ADestPlaceholder, const std::string& ANewName,
                             TVfsCopyToOptions AOptions)
    : TVfsCopyToJob(AContext, ASource, std::move(ADestPlaceholder), ANewName, AOptions)
{
}

TVfsMoveToJob::TVfsMoveToJob(TJobContext* AContext, IVfsEntry* ASource, const std::string& ADestPath,
                             const std::string& ANewName, TVfsCopyToOptions AOptions)
    : TVfsCopyToJob(AContext, ASource, ADestPath, ANewName, AOptions)
{
}

bool TVfsMoveToJob::UseMoveTo()
{
  return IsSameResource() && DestDir()->Resource()->Operations().Contains(vroMoveTo);
}

void TVfsMoveToJob::Init()
{
  FFixedTexts = true;
  SetErrorStringPrefix(Format(VtLoadResString(SVfsUnableToMove), {FSource->LogSpec()}));
  TVfsCopyToJob::Init();
}

void TVfsMoveToJob::DoInit()
{
  if (UseMoveTo() || UseCopyTo()) {
    // UseReadJob is overridden to false, so this starts no read job and leaves the resource as it
    // is.
    TVfsCopyToJob::DoInit();
  } else {
    // Reached across stores, and also inside one store that offers neither MoveTo nor CopyTo. The
    // copy's own DoInit is bypassed because the separate job below chooses the route.
    TVfsDesParentJob::DoInit();
    // The source's store deletes the source once the copy succeeded.
    SetResource(FSource->HostResource());
    auto* copy = Context()->MakeJob<TVfsCopyToJob>(FSource.get(), DestDir(), FNewName, FOptions);
    // Set before Run, since the copy may start writing at once.
    copy->FSyncTarget = true;
    FCopyJob = copy;
    AddDependency(copy, jdtStrong);
    copy->Run();
  }
  // Unlike the error prefix fixed in Init, this text needs DestDir(), and it is built while the
  // source still exists.
  SetLogMessage(Format(VtLoadResString(SVfsMoved), {FSource->LogSpec(), DestDir()->LogSpec()}));
}

void TVfsMoveToJob::DoExecute(TJobConnection* AConnection)
{
  QueueParentRefresh();
  if (UseMoveTo()) {
    GetResource()->MoveTo(AConnection, this, FSource.get(), DestDir(), FNewName);
    return;
  }
  if (UseCopyTo()) TVfsCopyToJob::DoExecute(AConnection);
  // An exception from the copy above skips this deletion. Across stores nothing is copied here, as
  // the strong dependency has already done it.
  GetResource()->DeleteFile(AConnection, this, FSource.get(), false);
}
