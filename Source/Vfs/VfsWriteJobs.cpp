#include "VfsWriteJobs.h"

#include "VfsArchive.h"

#include "VfsEntryImpl.h"
#include "VfsManagerImpl.h"
#include "VfsResource.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <cerrno>

namespace {

std::string WriteJobText(const TVtResourceString& AText, const std::string& AArg)
{
  return Format(VtLoadResString(AText), {AArg});
}

IVfsEntryExRef WriteJobEntry(IVfsEntry* AEntry)
{
  TVfsEntry* entry = AsTVfsEntry(AEntry);
  if (!entry) throw EJobError("No entry");
  return IVfsEntryExRef(entry);
}

// The entry a delete or rename works on: a link's resolved target stands
// for the link itself.
IVfsEntryExRef WriteJobLinkOrEntry(IVfsEntry* AEntry)
{
  IVfsEntryExRef entry = WriteJobEntry(AEntry);
  if (entry->IsLinkTarget()) {
    IVfsEntryExRef parent = entry->ParentEx();
    IVfsEntryExRef link;
    if (parent && parent->FindChild(entry->Name(), link, false)) return link;
  }
  return entry;
}

// The pass number stored under AName, or -1.
std::int32_t WriteJobPass(TJobContext* AContext, const char* AName)
{
  auto pass = std::static_pointer_cast<std::int32_t>(AContext->SharedData(AName));
  return pass ? *pass : -1;
}

// An archive inside another is written into it before the outer one is put
// back: every outer archive of AList's item AIndex that is in AList moves to
// the list of the next pass. AIndex follows its item.
void WriteJobDeferOuterArchives(TVfsJob* AJob, TVfsEntryList& AList, int& AIndex)
{
  IVfsEntryExRef entry = WriteJobEntry(AList.Items(AIndex));
  for (IVfsEntryExRef up = entry->ParentEx(); up; up = up->ParentEx()) {
    const TVfsEntryType type = up->EntryType();
    if (type == etDir) continue;
    if (type != etFile) break;
    const int at = AList.IndexOf(up.get());
    if (at < 0) continue;
    AJob->AddToSharedEntryList(VFS_NEEDS_UPLOAD, up.get());
    AList.Delete(at);
    if (at < AIndex) --AIndex;
  }
}

// Puts an archive's working copy back over its host file. The host then
// holds the working copy: once the store has reported the upload, the
// host's new time and size are recorded and the archive is clean, so it is
// not taken for changed behind our back and fetched again. A store that
// reports changes only in its next listing leaves that to the re-listing
// after the uploads (RefreshIfOutOfDateArchive finds the archive dirty).
class TVfsArchiveUploadJob : public TVfsPutFileJob {
public:
  TVfsArchiveUploadJob(TJobContext* AContext, const std::string& AWorkingCopy, IVfsEntryEx* AHost,
                       IVfsEntry* AHostDir)
      : TVfsPutFileJob(AContext, AWorkingCopy, AHostDir, AHost->Name(), nullptr), FHost(AHost)
  {
    SetInfoString(AHost->Name());
    SetErrorStringPrefix(WriteJobText(SVfsUnableToUpload, AHost->LogSpec()));
  }

protected:
  void Committed() override
  {
    TVfsPutFileJob::Committed();
    if (GetResource()->Features().Contains(vrfPostOpRefresh)) return;
    if (auto* archive = dynamic_cast<TVfsArchiveResource*>(FHost->Resource())) archive->SetIsDirty(false);
  }

private:
  const IVfsEntryExRef FHost;
};

// The pass whose upload batch ran (whether or not it started anything).
constexpr const char* WriteJobBatchPassName = "TVfsWriteJob.UploadBatchPass";

// The upload batch of pass APass, run by the first of the context's jobs to
// hear of it. Every job of the context hears of each pass, one after the
// other on one thread: the others must not take the list of the next pass,
// which holds the outer archives deferred here, in this pass.
void WriteJobUploadBatch(TVfsJob* AJob, std::int32_t APass)
{
  TJobContext* context = AJob->Context();
  if (WriteJobPass(context, WriteJobBatchPassName) >= APass) return;
  context->SetSharedData(WriteJobBatchPassName, std::make_shared<std::int32_t>(APass));
  // Each round takes what the one before deferred, until a round starts
  // something (the next pass then takes the rest) or nothing is left.
  while (std::shared_ptr<TVfsEntryList> list = VfsTakeSharedEntryList(context, VFS_NEEDS_UPLOAD)) {
    for (int i = 0; i < list->Count(); ++i) WriteJobDeferOuterArchives(AJob, *list, i);
    bool started = false;
    for (int i = 0; i < list->Count(); ++i) {
      const IVfsEntryExRef entry = WriteJobEntry(list->Items(i));
      // A local archive was changed where it lies: its entry only needs its
      // new size and time (the freshen then records them on the archive).
      if (entry->IsLocal()) {
        VfsManager()->Freshen(context, entry.get());
        started = true;
        continue;
      }
      auto* archive = dynamic_cast<TVfsArchiveResource*>(entry->Resource());
      const IVfsEntryRef parent = entry->Parent();
      if (!archive || !parent || entry->IsDeleted()) continue;
      context->MakeJob<TVfsArchiveUploadJob>(archive->ArchiveFileName(), entry.get(), parent.get())->Run();
      started = true;
    }
    // Folders are listed again only after what was started here, in a
    // later pass; with nothing started no later pass would come.
    if (started) {
      context->SetSharedData(VFS_UPLOAD_ITERATION, std::make_shared<std::int32_t>(APass));
      return;
    }
  }
}

}  // namespace

TVfsCopyOptions ToResourceOpts(TVfsCopyToOptions AOptions)
{
  TVfsCopyOptions result;
  if (AOptions.Contains(ctoCopyACLs)) result.Include(coCopyACLs);
  if (AOptions.Contains(ctoCopyCreationDate)) result.Include(coCopyCreationDate);
  if (AOptions.Contains(ctoKeepShortName)) result.Include(coKeepShortName);
  return result;
}

// ---------------------------------------------------------------------------
// The base

TVfsWriteJob::TVfsWriteJob(TJobContext* AContext, TVfsResource* AResource) : TVfsJob(AContext, AResource) {}

void TVfsWriteJob::Execute(TJobConnection* AConnection)
{
  if (ModifiesResource()) GetResource()->RaiseExceptionIfReadOnly();
  DoExecute(AConnection);
}

void TVfsWriteJob::Committed()
{
  TVfsJob::Committed();
  // A changed archive is written back in the context's upload batch.
  if (!ModifiesResource()) return;
  if (auto* archive = dynamic_cast<TVfsArchiveResource*>(GetResource())) {
    AddToSharedEntryList(VFS_NEEDS_UPLOAD, archive->ArchiveEntry());
    archive->SetIsDirty(true);
  }
}

void TVfsWriteJob::ContextJobsCompleted(std::int32_t APass)
{
  TVfsJob::ContextJobsCompleted(APass);
  WriteJobUploadBatch(this, APass);
}

// ---------------------------------------------------------------------------
// Destination jobs

TVfsDesParentJob::TVfsDesParentJob(TJobContext* AContext, IVfsEntry* ADestDir)
    : TVfsWriteJob(AContext, ADestDir->Resource()), FDestDir(WriteJobEntry(ADestDir))
{}

TVfsDesParentJob::TVfsDesParentJob(TJobContext* AContext, std::shared_ptr<TVfsEntryPlaceholder> ADestPlaceholder)
    : TVfsWriteJob(AContext, nullptr), FDestPlaceholder(std::move(ADestPlaceholder))
{}

TVfsDesParentJob::TVfsDesParentJob(TJobContext* AContext, const std::string& ADestPath)
    : TVfsWriteJob(AContext, nullptr), FDestPath(ADestPath)
{}

void TVfsDesParentJob::Init()
{
  TVfsWriteJob::Init();
  if (!FDestPath.empty() && !FDestDir && !FDestPlaceholder) {
    auto* force = Context()->MakeJob<TVfsForceDirsJob>(FDestPath);
    AddDependency(force, jdtStrong);
    FDestPlaceholder = force->GetPlaceholder();
    force->Run();
  }
  ConvertPlaceholder();
  if (FDestDir) DoInit();
}

bool TVfsDesParentJob::ConvertPlaceholder()
{
  std::lock_guard lock(FConvertLock);
  if (FDestDir || !FDestPlaceholder || !IsRunnable() || HasCapturedError()) return false;
  IVfsEntryExRef folder = FDestPlaceholder->ConvertToEntry();
  if (!folder) throw EResourceError(VtLoadResString(SVfsTargetFolderNotExist));
  FDestDir = folder;
  SetResource(folder->Resource());
  return true;
}

void TVfsDesParentJob::DoDependencyComplete(TJob* ADependency)
{
  TVfsWriteJob::DoDependencyComplete(ADependency);
  if (ConvertPlaceholder()) DoInit();
}

void TVfsDesParentJob::DoInit()
{
  if (!FDestDir->IsContainer()) throw EResourceError(VtLoadResString(SVfsTargetNotDir));
}

void TVfsDesParentJob::QueueParentRefresh()
{
  if (GetResource()->Features().Contains(vrfPostOpRefresh)) AddToSharedEntryList(VFS_NEEDS_REFRESH, FDestDir.get());
}

void TVfsDesParentJob::ContextJobsCompleted(std::int32_t APass)
{
  TVfsWriteJob::ContextJobsCompleted(APass);
  // Folders are re-listed after the archives were put back, so the listing
  // shows them.
  if (WriteJobPass(Context(), VFS_UPLOAD_ITERATION) >= APass) return;
  std::shared_ptr<TVfsEntryList> list = VfsTakeSharedEntryList(Context(), VFS_NEEDS_REFRESH);
  if (!list) return;
  Context()->SetSharedData(VFS_REFRESH_ITERATION, std::make_shared<std::int32_t>(APass));
  VfsManager()->Refresh(Context(), *list, false);
}

// ---------------------------------------------------------------------------
// Uploading a file

TVfsPutFileJob::TVfsPutFileJob(TJobContext* AContext, const std::string& ALocalFile, IVfsEntry* ADestDir,
                               const std::string& AName, IVfsEntry* ATemplate)
    : TVfsDesParentJob(AContext, ADestDir), FLocalFile(ALocalFile), FName(AName), FTemplate(ATemplate)
{}

TVfsPutFileJob::TVfsPutFileJob(TJobContext* AContext, const std::string& ALocalFile,
                               std::shared_ptr<TVfsEntryPlaceholder> ADestPlaceholder, const std::string& AName,
                               IVfsEntry* ATemplate)
    : TVfsDesParentJob(AContext, std::move(ADestPlaceholder)), FLocalFile(ALocalFile), FName(AName),
      FTemplate(ATemplate)
{}

TVfsPutFileJob::~TVfsPutFileJob() = default;

void TVfsPutFileJob::DoInit()
{
  TVfsDesParentJob::DoInit();
  SetProgressMax(VtGetFilesize(FLocalFile));
}

void TVfsPutFileJob::DoExecute(TJobConnection* AConnection)
{
  QueueParentRefresh();
  TVfsResource* resource = GetResource();
  if (resource->Operations().Contains(vroPutFile)) {
    resource->PutFile(AConnection, this, FLocalFile, DestDir(), FName, FTemplate.get());
    return;
  }
  if (!FStream)
    FStream = std::make_unique<TVtFileStream>(FLocalFile, fmOpenRead | fmShareDenyNone);
  else if (!resource->Features().Contains(vrfResume))
    FStream->Seek(0, soBeginning);
  resource->PutStream(AConnection, this, FStream.get(), DestDir(), FName, FTemplate.get());
}

void TVfsPutFileJob::Completed()
{
  FStream.reset();
  TVfsDesParentJob::Completed();
}

// ---------------------------------------------------------------------------
// Creating a folder

TVfsMakeDirJob::TVfsMakeDirJob(TJobContext* AContext, IVfsEntry* ADestDir, const std::string& AName,
                               IVfsEntry* ATemplate, TVfsCopyToOptions AOptions)
    : TVfsDesParentJob(AContext, ADestDir), FName(AName), FTemplate(ATemplate), FOptions(AOptions)
{
  SetInfoString(AName);
  UpdateErrorStringPrefix();
}

TVfsMakeDirJob::TVfsMakeDirJob(TJobContext* AContext, std::shared_ptr<TVfsEntryPlaceholder> ADestPlaceholder,
                               const std::string& AName, IVfsEntry* ATemplate, TVfsCopyToOptions AOptions)
    : TVfsDesParentJob(AContext, std::move(ADestPlaceholder)), FName(AName), FTemplate(ATemplate), FOptions(AOptions)
{
  SetInfoString(AName);
  UpdateErrorStringPrefix();
}

void TVfsMakeDirJob::UpdateErrorStringPrefix()
{
  std::string path = VtUtf8Escaped(FName);
  if (DestDir()) {
    path = VtIncludeTrailingPathDelimiter(DestDir()->LogSpec()) + path;
  }
  SetErrorStringPrefix(WriteJobText(SVfsUnableToCreate, path));
}

void TVfsMakeDirJob::DoInit()
{
  TVfsDesParentJob::DoInit();
  UpdateErrorStringPrefix();
}

void TVfsMakeDirJob::DoExecute(TJobConnection* AConnection)
{
  IVfsEntryEx* dest = DestDir();
  IVfsEntryExRef existing;
  if (dest->FindChild(FName, existing, false)) {
    if (MustBeNew) CaptureError(Format(VtLoadResString(SVfsNameExists), {FName}));
    return;
  }
  QueueParentRefresh();
  TVfsResource* resource = GetResource();
  if (!MustBeNew && (!FTemplate || FTemplate->EntryType() == etFile) && VfsManager()->CanCreateArchive(FName)) {
    // A new empty archive: its resource writes it to the store in the
    // upload batch.
    IVfsEntryExRef file = dest->GetChild(resource->AnsiClean(FName), etFile, true);
    auto* archive = dynamic_cast<TVfsArchiveResource*>(file->Resource());
    {
      const auto endUpdate = VtOnScopeExit([&] { file->EndUpdate(); });
      if (archive) archive->InitNewArchiveFile();
      file->BeginLoad();
      file->EndLoad({});
    }
    AddToSharedEntryList(VFS_NEEDS_UPLOAD, file.get());
    if (archive) archive->SetIsDirty(true);
    return;
  }
  resource->MakeDir(AConnection, this, dest, FName, FTemplate.get(), ToResourceOpts(FOptions));
}

// ---------------------------------------------------------------------------
// Deleting and renaming

TVfsEntryWriteJob::TVfsEntryWriteJob(TJobContext* AContext, IVfsEntry* AEntry, const TVtResourceString& AErrorPrefix,
                                     const TVtResourceString& ALogMessage)
    : TVfsWriteJob(AContext, AEntry->HostResource()), FEntry(WriteJobEntry(AEntry))
{
  SetInfoString(AEntry->Name());
  const std::string spec = AEntry->LogSpec();
  SetErrorStringPrefix(WriteJobText(AErrorPrefix, spec));
  SetLogMessage(WriteJobText(ALogMessage, spec));
}

TVfsRemoveDirJob::TVfsRemoveDirJob(TJobContext* AContext, IVfsEntry* AEntry, bool AToRecycleBin)
    : TVfsEntryWriteJob(AContext, AEntry, SVfsUnableToDelete, SVfsDeleted), FToRecycleBin(AToRecycleBin)
{}

void TVfsRemoveDirJob::DoExecute(TJobConnection* AConnection)
{
  GetResource()->RemoveDir(AConnection, this, FEntry.get(), FToRecycleBin);
}

TVfsDeleteFileJob::TVfsDeleteFileJob(TJobContext* AContext, IVfsEntry* AEntry, bool AToRecycleBin)
    : TVfsEntryWriteJob(AContext, WriteJobLinkOrEntry(AEntry).get(), SVfsUnableToDelete, SVfsDeleted),
      FToRecycleBin(AToRecycleBin)
{}

void TVfsDeleteFileJob::DoExecute(TJobConnection* AConnection)
{
  GetResource()->DeleteFile(AConnection, this, FEntry.get(), FToRecycleBin);
}

TVfsRenameJob::TVfsRenameJob(TJobContext* AContext, IVfsEntry* AEntry, const std::string& ANewName)
    : TVfsWriteJob(AContext, AEntry->HostResource()), FEntry(WriteJobLinkOrEntry(AEntry)), FNewName(ANewName)
{
  SetInfoString(FEntry->Name());
  const std::string spec = FEntry->LogSpec();
  SetErrorStringPrefix(WriteJobText(SVfsUnableToRename, spec));
  SetLogMessage(Format(VtLoadResString(SVfsRenamed), {spec, VtUtf8Escaped(ANewName)}));
}

TVfsRenameJob::TVfsRenameJob(TJobContext* AContext, IVfsEntry* AParent, const std::string& AOldName,
                             const std::string& ANewName)
    : TVfsWriteJob(AContext, AParent->Resource()), FParent(WriteJobEntry(AParent)), FOldName(AOldName),
      FNewName(ANewName)
{
  SetInfoString(AOldName);
  const std::string spec = VtIncludeTrailingPathDelimiter(AParent->LogSpec()) + VtUtf8Escaped(AOldName);
  SetErrorStringPrefix(WriteJobText(SVfsUnableToRename, spec));
  SetLogMessage(Format(VtLoadResString(SVfsRenamed), {spec, VtUtf8Escaped(ANewName)}));
}

void TVfsRenameJob::DoExecute(TJobConnection* AConnection)
{
  if (FParent && !FEntry && !FParent->FindChild(FOldName, FEntry, false))
    // The message names the folder, as users of the job know it.
    throw EResourceError(VtLoadResString(SVfsTargetFolderNotExist));
  GetResource()->Rename(AConnection, this, FEntry.get(), FNewName);
}

// ---------------------------------------------------------------------------
// Attributes

TVfsSetDOSAttrJob::TVfsSetDOSAttrJob(TJobContext* AContext, IVfsEntry* AEntry, std::int32_t AAttr)
    : TVfsEntryWriteJob(AContext, AEntry, SVfsUnableToSetAttr, SVfsSetAttr), FAttr(AAttr)
{}

void TVfsSetDOSAttrJob::DoExecute(TJobConnection* AConnection)
{
  GetResource()->SetDOSAttributes(AConnection, this, FEntry.get(), FAttr);
}

TVfsSetUnixModeJob::TVfsSetUnixModeJob(TJobContext* AContext, IVfsEntry* AEntry, std::uint16_t AMode)
    : TVfsEntryWriteJob(AContext, AEntry, SVfsUnableToSetMode, SVfsSetMode), FMode(AMode)
{}

void TVfsSetUnixModeJob::DoExecute(TJobConnection* AConnection)
{
  GetResource()->SetUnixMode(AConnection, this, FEntry.get(), FMode);
}

namespace {

// The summary of an owner or group change (at least one is given).
const TVtResourceString& WriteJobOwnerMessage(std::uint32_t AOwner, std::uint32_t AGroup)
{
  if (AOwner == VFS_KEEP_ID) return SVfsSetGroup;
  return AGroup == VFS_KEEP_ID ? SVfsSetOwner : SVfsSetOwnerAndGroup;
}

}  // namespace

TVfsSetUnixOwnerJob::TVfsSetUnixOwnerJob(TJobContext* AContext, IVfsEntry* AEntry, std::uint32_t AOwner,
                                         std::uint32_t AGroup)
    : TVfsEntryWriteJob(AContext, AEntry, SVfsUnableToSetOwner, WriteJobOwnerMessage(AOwner, AGroup)), FOwner(AOwner),
      FGroup(AGroup)
{}

void TVfsSetUnixOwnerJob::DoExecute(TJobConnection* AConnection)
{
  GetResource()->SetUnixOwner(AConnection, this, FEntry.get(), FOwner, FGroup);
}

TVfsSetUnixOwnerAndModeJob::TVfsSetUnixOwnerAndModeJob(TJobContext* AContext, IVfsEntry* AEntry, std::uint16_t AMode,
                                                       std::uint32_t AOwner, std::uint32_t AGroup)
    : TVfsEntryWriteJob(AContext, AEntry, SVfsUnableToSetMode, SVfsSetMode), FMode(AMode), FOwner(AOwner),
      FGroup(AGroup)
{
  if (FOwner == AEntry->UnixOwner()) FOwner = VFS_KEEP_ID;
  if (FGroup == AEntry->UnixGroup()) FGroup = VFS_KEEP_ID;
  if (FOwner == VFS_KEEP_ID && FGroup == VFS_KEEP_ID) return;  // the mode alone
  const std::string spec = AEntry->LogSpec();
  SetErrorStringPrefix(WriteJobText(SVfsUnableToSetOwner, spec));
  SetLogMessage(WriteJobText(FMode != AEntry->UnixMode() ? SVfsSetOwnerGroupAndMode : WriteJobOwnerMessage(FOwner, FGroup),
                             spec));
}

void TVfsSetUnixOwnerAndModeJob::DoExecute(TJobConnection* AConnection)
{
  if (FOwner != VFS_KEEP_ID || FGroup != VFS_KEEP_ID)
    GetResource()->SetUnixOwner(AConnection, this, FEntry.get(), FOwner, FGroup);
  // The owner change may have read the entry again.
  if (FEntry->UnixMode() != FMode) GetResource()->SetUnixMode(AConnection, this, FEntry.get(), FMode);
}

TVfsSetLastModifiedJob::TVfsSetLastModifiedJob(TJobContext* AContext, IVfsEntry* AEntry, TDateTime ATime)
    : TVfsEntryWriteJob(AContext, AEntry, SVfsUnableToSetTime, SVfsTouched), FTime(ATime)
{}

void TVfsSetLastModifiedJob::DoExecute(TJobConnection* AConnection)
{
  GetResource()->SetLastModified(AConnection, this, FEntry.get(), FTime);
}

// ---------------------------------------------------------------------------
// Creating missing folders

namespace {

// Converts to the force-folders job's folder. The job outlives every use:
// whoever converts the placeholder depends on it.
class TVfsForceDirsPlaceholder : public TVfsEntryPlaceholder {
public:
  explicit TVfsForceDirsPlaceholder(TVfsForceDirsJob* AJob) : FJob(AJob) {}
  IVfsEntryExRef ConvertToEntry() override { return FJob->Folder(); }

private:
  TVfsForceDirsJob* FJob;
};

}  // namespace

TVfsForceDirsJob::TVfsForceDirsJob(TJobContext* AContext, const std::string& ASpec, const std::string& AArchiveName)
    : TVfsGetEntryJob(AContext, ASpec, AArchiveName)
{}

IVfsEntryExRef TVfsForceDirsJob::Folder()
{
  IVfsEntryExRef folder = Entry();
  if (!folder && Status() != jsSuccess) RaiseException();
  return folder;
}

std::shared_ptr<TVfsEntryPlaceholder> TVfsForceDirsJob::GetPlaceholder()
{
  return std::make_shared<TVfsForceDirsPlaceholder>(this);
}

void TVfsForceDirsJob::Init()
{
  TVfsGetEntryJob::Init();
  // No store serves the spec: nothing can be created.
  if (HasResult() && !HasCapturedError()) CaptureOSError(ENOENT);
}

void TVfsForceDirsJob::DoDependencyComplete(TJob* ADependency)
{
  if (!IsRunnable()) return;
  if (ADependency->Tag() == StageFolderLoad) {
    IVfsEntryExRef child;
    if (SearchedFolder()->FindChild(NextName(), child, false)) {
      ProcessRemainingPath(std::move(child));
      return;
    }
    auto* make = Context()->MakeJob<TVfsMakeDirJob>(SearchedFolder(), NextName(), nullptr, TVfsCopyToOptions());
    make->SetTag(StageFolderCreate);
    AddDependency(make, jdtStrong);
    make->Run();
  } else if (ADependency->Tag() == StageFolderCreate) {
    IVfsEntryExRef child;
    if (SearchedFolder()->FindChild(NextName(), child, true))
      ProcessRemainingPath(std::move(child));
    else
      CaptureError(VtLoadResString(SVfsFolderNotFound));
  } else {
    TVfsGetEntryJob::DoDependencyComplete(ADependency);
  }
}
