#include "VfsJobs.h"

#include "DvSpecStrings.h"
#include "VfsArchive.h"
#include "VfsEntryImpl.h"
#include "VfsManagerImpl.h"
#include "VfsResource.h"
#include "VtCRC.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtHTTPSClient.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

namespace {

// Guards creating and filling the shared entry lists of every context.
std::mutex& SharedEntryListLock()
{
  static std::mutex lock;
  return lock;
}

// A load past its wait for a thread: its listing may have read the folder
// already. A cancelled one is replaced by the next load asked for.
bool VfsLoadStarted(const TJob* ALoad)
{
  if (!ALoad || ALoad->IsCancelled()) return false;
  const TJobStatus status = ALoad->Status();
  return status != jsNew && status != jsNeedsInit && status != jsPending;
}

// ASpec is shown as logs show specs (bytes that are not UTF-8 escaped).
std::string UnableToLoadPrefix(const std::string& ASpec)
{
  return Format(VtLoadResString(SUnableToLoad), {VtUtf8Escaped(ASpec)});
}

// A job's interface result holding one reference on a VFS interface; the
// reader casts it back to T.
template <class T>
std::shared_ptr<void> InterfaceResult(TVfsRef<T> ARef)
{
  T* p = ARef.Detach();
  return std::shared_ptr<void>(static_cast<void*>(p), [p](void*) {
    if (p) p->Release();
  });
}

TVfsEntry* EntryOf(IVfsEntry* AEntry)
{
  TVfsEntry* entry = AsTVfsEntry(AEntry);
  if (!entry) throw EJobError("No entry");
  return entry;
}

}  // namespace

// ---------------------------------------------------------------------------
// The base

TVfsJob::TVfsJob(TJobContext* AContext, TVfsResource* AResource) : TResourceJob(AContext, AResource) {}

TVfsResource* TVfsJob::GetResource() const { return static_cast<TVfsResource*>(Resource()); }

void TVfsJob::Init()
{
  TResourceJob::Init();
  SetNotifyInMainThread(false);
  // An archive's library needs a local copy of it first.
  if (auto* archive = dynamic_cast<TVfsArchiveResource*>(GetResource())) archive->InitArchiveFile(this);
}

void TVfsJob::Committed()
{
  if (!Counted() || !Context()->LogTarget()) return;
  if (const std::string text = LogMessage(); !text.empty()) Context()->Log(text, lmtOpDetails);
}

void TVfsJob::AddToSharedEntryList(const std::string& AName, IVfsEntry* AEntry)
{
  std::lock_guard lock(SharedEntryListLock());
  auto list = std::static_pointer_cast<TVfsEntryList>(Context()->SharedData(AName));
  if (!list) {
    list = std::make_shared<TVfsEntryList>();
    Context()->SetSharedData(AName, list);
  }
  if (list->IndexOf(AEntry) < 0) list->Add(AEntry);
}

std::shared_ptr<TVfsEntryList> VfsSharedEntryList(TJobContext* AContext, const std::string& AName)
{
  std::lock_guard lock(SharedEntryListLock());
  return std::static_pointer_cast<TVfsEntryList>(AContext->SharedData(AName));
}

std::shared_ptr<TVfsEntryList> VfsTakeSharedEntryList(TJobContext* AContext, const std::string& AName)
{
  std::lock_guard lock(SharedEntryListLock());
  auto list = std::static_pointer_cast<TVfsEntryList>(AContext->SharedData(AName));
  if (list) AContext->SetSharedData(AName, nullptr);
  return list;
}

// ---------------------------------------------------------------------------
// Loading, freshening, reading

TVfsLoadDirJob::TVfsLoadDirJob(TJobContext* AContext, IVfsEntry* AFolder, bool ARecursive)
    : TVfsJob(AContext, AFolder->Resource()), FFolder(EntryOf(AFolder))
{
  TVfsResource* resource = AFolder->Resource();
  FRecursive = ARecursive && resource && resource->Features().Contains(vrfRecursiveRefresh);
  SetInfoString(AFolder->Name());
  SetErrorStringPrefix(UnableToLoadPrefix(AFolder->LogSpec()));
}

TVfsLoadDirJob::~TVfsLoadDirJob()
{
  // A folder must never share a job that is gone.
  AsTVfsEntry(FFolder.get())->LoadCompleted(this, this);
}

void TVfsLoadDirJob::Execute(TJobConnection* AConnection)
{
  bool recursive = FRecursive;
  GetResource()->LoadDir(AConnection, this, FFolder.get(), recursive);
  FRecursive = recursive;
  // Listed in full: a watcher covering it may start watching it.
  if (!AsTVfsEntry(FFolder.get())->IsLoaded()) return;
  VfsManager()->FolderLoaded(FFolder.get());
  if (Status() == jsRunning && GetResource()->IsFileContentAvailable()) RefreshArchives();
}

void TVfsLoadDirJob::RefreshArchives()
{
  // Folder by folder on a stack of their own: depth costs no recursion.
  std::vector<IVfsEntryExRef> folders{FFolder};
  while (!folders.empty()) {
    const IVfsEntryExRef folder = std::move(folders.back());
    folders.pop_back();
    // The children are read under one hold of the entry lock; only archives
    // open as folders are refreshed, after it (a refresh makes jobs).
    std::vector<IVfsEntryExRef> archives;
    {
      TVfsEntryLockGuard lock;
      const IVfsEnumEntriesExRef children = folder->EnumChildren(true);
      IVfsEntryExRef child;
      while (children->Next(child)) {
        if (child->IsDir() && child->IsLoaded()) {
          if (FRecursive) folders.push_back(child);
        } else if (TVfsEntry* entry = AsTVfsEntry(child.get());
                   entry && entry->IsFile() && entry->IsContainer() && entry->IsLoaded() && !entry->IsDeleted()) {
          archives.push_back(child);
        }
      }
    }
    for (const IVfsEntryExRef& archive : archives) RefreshIfOutOfDateArchive(Context(), archive.get());
  }
}

void RefreshIfOutOfDateArchive(TJobContext* AContext, IVfsEntry* AEntry)
{
  // The cheap flags first: a file that is not open as an archive gets no
  // resource made for it here.
  TVfsEntry* entry = AsTVfsEntry(AEntry);
  if (!entry || !entry->IsFile() || !entry->IsContainer() || !entry->IsLoaded() || entry->IsDeleted()) return;
  auto* archive = dynamic_cast<TVfsArchiveResource*>(entry->Resource());
  if (!archive) return;
  if (archive->IsOutOfDate() && !archive->IsDirty())
    entry->Refresh(AContext, false, 0);
  else
    archive->SetIsDirty(false);
}

TVfsFreshenJob::TVfsFreshenJob(TJobContext* AContext, IVfsEntry* AEntry)
    : TVfsJob(AContext, AEntry->HostResource()), FEntry(EntryOf(AEntry))
{
  SetInfoString(AEntry->Name());
}

void TVfsFreshenJob::Execute(TJobConnection* AConnection)
{
  GetResource()->Freshen(AConnection, this, FEntry.get());
  RefreshIfOutOfDateArchive(Context(), FEntry.get());
}

TVfsGetStreamJob::TVfsGetStreamJob(TJobContext* AContext, IVfsEntry* AEntry)
    : TVfsJob(AContext, AEntry->HostResource()), FEntry(EntryOf(AEntry))
{
  SetInfoString(AEntry->Name());
}

void TVfsGetStreamJob::Execute(TJobConnection* AConnection)
{
  std::shared_ptr<TStream> stream;
  if (GetResource()->IsLocal() && FEntry->EntryType() != etLink) {
    stream = std::make_shared<TVtFileStream>(FEntry->LocalSpec(), fmOpenRead | fmShareDenyNone);
  } else {
    auto memory = std::make_shared<TMemoryStream>();
    GetResource()->GetStream(AConnection, this, FEntry.get(), memory.get());
    memory->SetPosition(0);
    stream = memory;
  }
  SetResultObject(stream);
}

std::shared_ptr<TStream> TVfsGetStreamJob::TakeStream()
{
  if (Status() != jsSuccess || ResultType() != jrtObject) return nullptr;
  auto stream = std::static_pointer_cast<TStream>(GetResult().Object);
  FreeResult();
  return stream;
}

// ---------------------------------------------------------------------------
// Downloading

TVfsGetFileJob::TVfsGetFileJob(TJobContext* AContext, IVfsEntry* AEntry, const std::string& ALocalFileName)
    : TVfsJob(AContext, AEntry->HostResource()), FEntry(EntryOf(AEntry)), FLocalFileName(ALocalFileName)
{
  SetInfoString(AEntry->Name());
}

TVfsGetFileJob::~TVfsGetFileJob()
{
  FStream.reset();
  if (!FPartFileName.empty()) VtDeleteFile(FPartFileName);
}

void TVfsGetFileJob::Execute(TJobConnection* AConnection)
{
  TVfsResource* resource = GetResource();
  const bool resume = resource->Features().Contains(vrfResume);
  if (!resume) SetProgressPosition(0);
  if (resource->Operations().Contains(vroGetFile)) {
    resource->GetFile(AConnection, this, FEntry.get(), FLocalFileName);
    return;
  }
  if (!FStream) {
    FPartFileName = VtGetSiblingTempFilename(FLocalFileName);
    FStream = std::make_unique<TVtFileStream>(FPartFileName, fmOpenReadWrite);
  } else if (!resume) {
    FStream->SetSize(0);
    FStream->SetPosition(0);
  }
  resource->GetStream(AConnection, this, FEntry.get(), FStream.get());
  FStream.reset();
  if (!VtRenameFile(FPartFileName, FLocalFileName)) RaiseLastOSError(errno);
  FPartFileName.clear();
}

void TVfsGetFileJob::Completed()
{
  FStream.reset();
  if (!FPartFileName.empty() && VtDeleteFile(FPartFileName)) FPartFileName.clear();
  TVfsJob::Completed();
}

// ---------------------------------------------------------------------------
// CRC-32

std::uint32_t VfsCalcCRC32(TJob* AJob, IVfsEntry* AEntry, TStream* AStream)
{
  constexpr std::int64_t MaxBlock = 16384;
  std::uint32_t crc = 0xFFFFFFFF;
  std::int64_t remaining = AStream->Size() - AStream->Position();
  if (remaining > 0) {
    std::int64_t block = std::min(MaxBlock, remaining);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(block));
    while (remaining > 0) {
      AStream->ReadBuffer(buffer.data(), block);
      crc = CRC32Bit(crc, buffer.data(), static_cast<std::size_t>(block));
      remaining -= block;
      if (AJob) {
        AJob->SetProgressPosition(AJob->ProgressPosition() + block);
        if (AJob->IsCancelled() || AJob->Context()->IsCancelling()) return 0;
      }
      block = std::min(block, remaining);
    }
  }
  crc ^= 0xFFFFFFFF;
  if (IVfsEntryEx* entry = AsTVfsEntry(AEntry)) entry->SetCRC32(crc);
  return crc;
}

TVfsGetCRC32Job::TVfsGetCRC32Job(TJobContext* AContext, IVfsEntry* AEntry)
    : TVfsJob(AContext, AEntry->HostResource()), FEntry(EntryOf(AEntry))
{
  SetInfoString(AEntry->Name());
  SetErrorStringPrefix(Format(VtLoadResString(SUnableToGetCRC32), {AEntry->LogSpec()}));
}

void TVfsGetCRC32Job::Init()
{
  TVfsJob::Init();
  SetProgressMax(std::max<std::int64_t>(FEntry->Size(), 0));
  if (GetResource()->Operations().Contains(vroGetCRC32)) return;
  FReadJob = Context()->MakeJob<TVfsGetStreamJob>(FEntry.get());
  auto* worker = Context()->MakeJob<TThreadJob>();
  FWorker = worker;
  worker->SetInfoString(FEntry->Name());
  worker->SetThreadGroup(Context()->GetThreadGroup("TVfsGetCRC32Job"));
  worker->OnExecute = VtMethod<&TVfsGetCRC32Job::CalcCRC32>(this);
  worker->AddDependency(FReadJob, jdtStrong);
  AddDependency(worker, jdtStrong);
  FReadJob->Run();
  worker->Run();
}

void TVfsGetCRC32Job::CalcCRC32(void*, TJob* AWorker)
{
  const std::shared_ptr<TStream> stream = FReadJob->TakeStream();
  if (!stream) throw EJobError("No content");
  VfsCalcCRC32(AWorker, FEntry.get(), stream.get());
}

void TVfsGetCRC32Job::DoDependencyComplete(TJob* ADependency)
{
  if (ADependency->Status() == jsError) FEntry->SetCRC32Error();
  if (ADependency == FWorker && IsRunnable()) Completed();
}

void TVfsGetCRC32Job::Execute(TJobConnection* AConnection)
{
  const auto errorOnFailure = VtOnScopeFail([this] { FEntry->SetCRC32Error(); });
  FEntry->SetCRC32(GetResource()->GetCRC32(AConnection, this, FEntry.get()));
}

// ---------------------------------------------------------------------------
// Enumeration and refresh

TVfsEnumChildrenJob::TVfsEnumChildrenJob(TJobContext* AContext, IVfsEntry* AFolder, bool AResolveLinks)
    : TJob(AContext), FFolder(EntryOf(AFolder)), FResolveLinks(AResolveLinks)
{
}

void TVfsEnumChildrenJob::Init()
{
  TJob::Init();
  AddDependency(FFolder->CreateLoadJob(this, true), jdtStrong);
}

void TVfsEnumChildrenJob::DoDependencyComplete(TJob* ADependency)
{
  if (Status() != jsPending) return;
  if (FFolder->IsLoaded()) {
    SetResultInterface(InterfaceResult(FFolder->EnumChildren(FResolveLinks)));
    return;
  }
  // A load that succeeded, and the folder is not loaded: a change made it
  // stale again before its children were taken (its parent listed it anew
  // meanwhile). It is listed once more, a few times at most.
  if (ADependency->Status() == jsSuccess && FReloads < MaxReloads) {
    ++FReloads;
    AddDependency(FFolder->CreateLoadJob(this, true), jdtStrong);
    return;
  }
  CaptureError(VtLoadResString(SDirNotLoaded));
}

void TVfsEnumChildrenJob::PriorityChanged() { FFolder->UpdateLoadJobPriority(this); }

TVfsRefreshJob::TVfsRefreshJob(TJobContext* AContext, IVfsEntry* AFolder, bool ARecursive)
    : TJob(AContext), FFolder(EntryOf(AFolder)), FRecursive(ARecursive)
{
}

void TVfsRefreshJob::Init()
{
  TJob::Init();
  TJob* load = FFolder->CreateLoadJob(this, FRecursive, &FAfterStartedLoad);
  FLoadJob = static_cast<TVfsLoadDirJob*>(load);
  // The earlier load's failure is not this refresh's: its own load follows.
  AddDependency(load, FAfterStartedLoad ? jdtWeak : jdtStrong);
}

void TVfsRefreshJob::DoDependencyComplete(TJob* ADependency)
{
  if (FAfterStartedLoad) {
    FAfterStartedLoad = false;
    if (Status() != jsPending) return;
    // The earlier load has let go of the folder: this one starts after it.
    TJob* load = FFolder->CreateLoadJob(this, FRecursive);
    FLoadJob = static_cast<TVfsLoadDirJob*>(load);
    AddDependency(load, jdtStrong);
    return;
  }
  if (ADependency->Status() != jsSuccess || !FRecursive || FLoadJob->Recursive()) return;
  const IVfsEnumEntriesExRef children = FFolder->EnumChildren(true);
  IVfsEntryExRef child;
  while (children->Next(child)) {
    if (child->IsContainer() && child->IsLoaded()) Context()->MakeJob<TVfsRefreshJob>(child.get(), true)->Run();
  }
}

IVfsEnumEntriesExRef VfsEnumJobResult(TJob* AJob)
{
  if (!AJob || AJob->Status() != jsSuccess || AJob->ResultType() != jrtInterface) return nullptr;
  return static_cast<IVfsEnumEntriesEx*>(AJob->GetResult().Object.get());
}

// ---------------------------------------------------------------------------
// The folder's side

TJob* TVfsEntry::EnumChildren(TJobContext* AContext, bool AResolveLinks)
{
  TVfsEntryLockGuard lock;
  if (FEntryType == etFile && IsContainer() && !IsContentAvailable()) {
    // An archive whose content cannot be read counts as loaded and empty.
    BeginLoad();
    EndLoad();
  }
  if (IsLoaded()) {
    auto* job = AContext->MakeJob<TSimpleJob>();
    job->SetInfoString("TVfsEntry.EnumChildren");
    job->SetResultInterface(InterfaceResult(EnumChildren(AResolveLinks)));
    return job;
  }
  auto* job = AContext->MakeJob<TVfsEnumChildrenJob>(this, AResolveLinks);
  job->Run();
  return job;
}

TJob* TVfsEntry::Refresh(TJobContext* AContext, bool ARecursive, TDateTime ASince)
{
  TVfsEntryLockGuard lock;
  const TVfsContainerData* data = ContainerData();
  // A first load that has begun listing counts as loaded: it may have read
  // the folder before the change this refresh is for.
  const bool listed = HasFlag(efIsLoaded) || (data && VfsLoadStarted(data->LoadJob));
  const bool needed = data && listed && (ASince == 0 || data->LoadTime <= ASince) &&
                      (FEntryType != etFile || IsContentAvailable());
  if (needed) {
    auto* job = AContext->MakeJob<TVfsRefreshJob>(this, ARecursive);
    job->Run();
    return job;
  }
  auto* job = AContext->MakeJob<TSimpleJob>();
  job->Completed();
  return job;
}

TJob* TVfsEntry::CreateLoadJob(TJob* AJob, bool ARecursive, bool* AStarted)
{
  TVfsEntryLockGuard lock;
  TVfsContainerData* data = ContainerData();
  if (!data) throw EJobError(VtLoadResString(SDirNotLoaded));
  if (AStarted) *AStarted = VfsLoadStarted(data->LoadJob);
  if (!data->LoadJob || data->LoadJob->IsCancelled()) {
    auto* load = AJob->Context()->MakeJob<TVfsLoadDirJob>(this, ARecursive);
    load->SetPriority(AJob->Priority());
    load->OnCompleted = VtMethod<&TVfsEntry::LoadCompleted>(this);
    data->LoadJob = load;
    load->Run();
  }
  return data->LoadJob;
}

void TVfsEntry::UpdateLoadJobPriority(TJob* AJob)
{
  if (AJob->Status() != jsPending) return;
  TVfsEntryLockGuard lock;
  const TVfsContainerData* data = ContainerData();
  if (data && data->LoadJob && data->LoadJob->Status() == jsPending && data->LoadJob->Context() == AJob->Context())
    data->LoadJob->SetPriority(AJob->Priority());
}

void TVfsEntry::LoadCompleted(void*, TJob* AJob)
{
  TVfsEntryLockGuard lock;
  if (TVfsContainerData* data = ContainerData(); data && data->LoadJob == AJob) data->LoadJob = nullptr;
}

// ---------------------------------------------------------------------------
// Resolution

namespace {

struct TVfsResolutionHooks {
  std::mutex Lock;
  TVfsRootLookup RootLookup;
  TVfsArchiveOpener ArchiveOpener;
};

TVfsResolutionHooks& ResolutionHooks()
{
  static TVfsResolutionHooks hooks;
  return hooks;
}

IVfsEntryExRef EntryFromResult(TJob* AJob)
{
  if (AJob->ResultType() != jrtInterface) return nullptr;
  return static_cast<IVfsEntryEx*>(AJob->GetResult().Object.get());
}

// The path part of a URL or profile spec; false for any other spec.
bool SpecPathPart(const std::string& ASpec, std::string& APath)
{
  if (DvParseProfileSpec(ASpec, nullptr, &APath)) return true;
  return VtParseURL(ASpec, nullptr, nullptr, nullptr, nullptr, nullptr, &APath);
}

}  // namespace

void VfsSetResolutionHooks(TVfsRootLookup ARootLookup, TVfsArchiveOpener AArchiveOpener)
{
  TVfsResolutionHooks& hooks = ResolutionHooks();
  std::lock_guard lock(hooks.Lock);
  hooks.RootLookup = std::move(ARootLookup);
  hooks.ArchiveOpener = std::move(AArchiveOpener);
}

TVfsResourceGetEntryJob::TVfsResourceGetEntryJob(TJobContext* AContext, IVfsEntry* AStart, const std::string& APath)
    : TVfsJob(AContext, AStart->Resource()), FStart(EntryOf(AStart)), FPath(APath)
{
  SetInfoString(AStart->Resource()->GetLogSpec(APath));
  SetErrorStringPrefix(UnableToLoadPrefix(AStart->Resource()->GetLogSpec(APath)));
}

IVfsEntryExRef TVfsResourceGetEntryJob::Found() { return HasResult() ? EntryFromResult(this) : nullptr; }

void TVfsResourceGetEntryJob::Execute(TJobConnection* AConnection)
{
  TVfsResource* resource = GetResource();
  std::string path = FPath;
  std::string tail;
  for (;;) {
    std::string remaining;
    try {
      IVfsEntryExRef found = resource->GetEntry(AConnection, this, FStart.get(), path, remaining);
      FRemaining = remaining + tail;
      SetResultInterface(InterfaceResult(std::move(found)));
      return;
    } catch (const std::exception& E) {
      if (resource->Features().Contains(vrfSmartGetEntry) || VtIsBadException(E)) throw;
      if (const auto* e = dynamic_cast<const Exception*>(&E); e && resource->IsLoginError(AConnection, *e)) throw;
      std::string part;
      if (!SpecPathPart(path, part)) throw;
      // URL paths come without their leading "/": the first name is cut
      // off with the "/" in front of it.
      const std::size_t slash = part.rfind('/');
      std::size_t n = slash != std::string::npos ? part.size() - slash : part.size() + 1;
      if (part.empty() || n > path.size() || path[path.size() - n] != '/') throw;
      tail = path.substr(path.size() - n) + tail;
      path.resize(path.size() - n);
    }
  }
}

TVfsGetEntryJob::TVfsGetEntryJob(TJobContext* AContext, const std::string& ASpec, const std::string& AArchiveName)
    : TJob(AContext), FSpec(ASpec), FArchiveName(AArchiveName)
{
  // A URL's password stays out of messages and logs.
  SetErrorStringPrefix(UnableToLoadPrefix(VtURLWithoutPassword(ASpec)));
}

IVfsEntryExRef TVfsGetEntryJob::Entry()
{
  if (!HasResult() && !IsCompleted()) WaitFor();
  if (Status() != jsSuccess && !HasResult()) return nullptr;
  return EntryFromResult(this);
}

void TVfsGetEntryJob::SetEntry(IVfsEntryEx* AEntry) { SetResultInterface(InterfaceResult(IVfsEntryExRef(AEntry))); }

void TVfsGetEntryJob::Init()
{
  TJob::Init();
  TVfsRootLookup lookup;
  {
    TVfsResolutionHooks& hooks = ResolutionHooks();
    std::lock_guard lock(hooks.Lock);
    lookup = hooks.RootLookup;
  }
  // What the lookup raises fails the job.
  const IVfsEntryExRef root = lookup ? lookup(FSpec) : VfsManager()->GetRootEntry(FSpec);
  if (!root) {
    SetEntry(nullptr);
    return;
  }
  QueueGetEntryJob(root.get());
}

void TVfsGetEntryJob::QueueGetEntryJob(IVfsEntryEx* AEntry)
{
  auto* job = Context()->MakeJob<TVfsResourceGetEntryJob>(AEntry, FSpec);
  job->SetTag(StageResourceLookup);
  AddDependency(job, jdtStrong);
  job->Run();
}

void TVfsGetEntryJob::DoDependencyComplete(TJob* ADependency)
{
  if (!IsRunnable()) return;
  if (ADependency->Tag() == StageResourceLookup) {
    auto* lookup = static_cast<TVfsResourceGetEntryJob*>(ADependency);
    FRemaining = lookup->Remaining();
    IVfsEntryExRef found = lookup->Found();
    if (!found) {
      SetEntry(nullptr);
      return;
    }
    TVfsResource* resource = found->Resource();
    if (resource != lookup->Resource() && resource && resource->Operations().Contains(vroGetEntry))
      QueueGetEntryJob(found.get());
    else
      ProcessRemainingPath(std::move(found));
  } else if (ADependency->Tag() == StageFolderLoad) {
    IVfsEntryExRef found;
    if (FFolder->FindChild(FNextName, found, true))
      ProcessRemainingPath(std::move(found));
    else
      SetEntry(nullptr);
  }
}

void TVfsGetEntryJob::ProcessRemainingPath(IVfsEntryExRef AFound)
{
  for (;;) {
    FNextName = GetNextPathName(FRemaining);
    if (FNextName.empty()) break;
    if (!AFound->IsContainer()) {
      CaptureOSError(ENOENT);
      return;
    }
    FFolder = AFound;
    IVfsEntryExRef child;
    const bool hit = FFolder->FindChild(FNextName, child, true);
    const IVfsEntryRef root = GetRootEntry(FFolder.get());
    if (hit && root && FFolder->Resource() != root->Resource()) {
      // Inside a nested store whose listing is complete in memory.
      AFound = std::move(child);
      continue;
    }
    FFolder->ForceReload(false);
    TJob* load = FFolder->EnumChildren(Context(), true);
    load->SetTag(StageFolderLoad);
    AddDependency(load, jdtStrong);
    return;
  }
  if (AFound && !FArchiveName.empty()) {
    TVfsArchiveOpener opener;
    {
      TVfsResolutionHooks& hooks = ResolutionHooks();
      std::lock_guard lock(hooks.Lock);
      opener = hooks.ArchiveOpener;
    }
    if (opener)
      opener(AFound.get(), FArchiveName);
    else
      VfsManager()->CreateResourceIfArchive(AFound.get(), FArchiveName);
  }
  SetEntry(AFound.get());
}
