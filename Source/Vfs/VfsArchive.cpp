#include "VfsArchive.h"

#include "DvJobs.h"
#include "DvProfiles.h"
#include "DvRuntimeVars.h"
#include "VfsEntryImpl.h"
#include "VfsFileCache.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStreams.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <string.h>

namespace {

bool ArcIsSeparator(char C) { return C == '/' || C == '\\'; }

bool ArcIsDriveLetter(const std::string& AComponent)
{
  return AComponent.size() >= 2 && AComponent[1] == ':' &&
         ((AComponent[0] >= 'A' && AComponent[0] <= 'Z') || (AComponent[0] >= 'a' && AComponent[0] <= 'z'));
}

// The extension of the host's name for the working copy, kept only when it
// is plain (letters, digits, "_", "-", "."), so the file name stays harmless.
std::string ArcWorkingCopyExt(const std::string& AHostName)
{
  std::string ext = VtExtractFileExt(AHostName);
  if (!ext.empty()) ext.erase(0, 1);
  const bool plain = std::all_of(ext.begin(), ext.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  });
  return plain && ext.size() <= 16 ? ext : std::string();
}

void ArcWipeU16(std::u16string& S)
{
  if (!S.empty()) explicit_bzero(S.data(), S.size() * sizeof(char16_t));
  S.clear();
}

// Copies the host's cached content into the working copy: runs once the
// manager's read-stream job for the host (its strong dependency) is done.
// The copy is written beside the working copy and renamed over it once
// complete, so a reader never sees half a copy.
class TVfsArchiveCachedFetchJob : public TThreadJob {
public:
  TVfsArchiveCachedFetchJob(TJobContext* AContext, TJob* AReadJob, std::string AFileName,
                            std::shared_ptr<TVfsArchiveCopyState> ACopy)
      : TThreadJob(AContext), FReadJob(AReadJob), FFileName(std::move(AFileName)), FCopy(std::move(ACopy))
  {
    SetInfoString(VtExtractFileName(FFileName));
  }

protected:
  void Execute() override
  {
    auto source = std::static_pointer_cast<TStream>(FReadJob->GetResult().Object);
    if (!source) throw EJobError("No content");
    const std::string part = VtGetSiblingTempFilename(FFileName);
    {
      const auto dropOnFailure = VtOnScopeFail([&] { VtDeleteFile(part); });
      {
        TVtFileStream target(part, fmOpenReadWrite);
        VtStreamCopy(*source, target,
                     [this](std::int64_t, std::int64_t, bool& ACancelled) { ACancelled = IsCancelled(); });
        if (IsCancelled()) throw EJobCancelled();
      }
      if (!VtRenameFile(part, FFileName)) RaiseLastOSError(errno);
    }
    FReadJob->FreeResult();
    FCopy->Valid = true;
  }

private:
  TJob* FReadJob;
  std::string FFileName;
  std::shared_ptr<TVfsArchiveCopyState> FCopy;
};

// Downloads the host into the working copy (through a file beside it,
// renamed over it once complete).
class TVfsArchiveFetchJob : public TVfsGetFileJob {
public:
  TVfsArchiveFetchJob(TJobContext* AContext, IVfsEntry* AHost, const std::string& AFileName,
                      std::shared_ptr<TVfsArchiveCopyState> ACopy)
      : TVfsGetFileJob(AContext, AHost, AFileName), FCopy(std::move(ACopy))
  {
  }

protected:
  void Execute(TJobConnection* AConnection) override
  {
    TVfsGetFileJob::Execute(AConnection);
    FCopy->Valid = true;
  }

private:
  std::shared_ptr<TVfsArchiveCopyState> FCopy;
};

}  // namespace

// ---------------------------------------------------------------------------
// Item paths

std::uint32_t VfsStoredPathAttr()
{
  static const std::uint32_t id = RegisterVfsStringAttribute("Stored path");
  return id;
}

std::vector<std::string> VfsArchiveCanonicalPath(const std::string& AStoredPath, bool* AIsFolder)
{
  std::vector<std::string> parts;
  bool folder = false;
  std::size_t start = 0;
  bool first = true;
  while (start <= AStoredPath.size()) {
    std::size_t end = start;
    while (end < AStoredPath.size() && !ArcIsSeparator(AStoredPath[end])) ++end;
    std::string part = AStoredPath.substr(start, end - start);
    const bool last = end >= AStoredPath.size();
    if (first && ArcIsDriveLetter(part)) part.erase(0, 2);
    if (!part.empty()) first = false;
    if (part.empty() || part == ".") {
      folder = true;
    } else if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      folder = true;
    } else {
      parts.push_back(std::move(part));
      folder = false;
    }
    if (last) break;
    start = end + 1;
  }
  if (AIsFolder) *AIsFolder = folder;
  return parts;
}

std::string VfsArchiveCanonicalPathText(const std::string& AStoredPath)
{
  std::string text;
  for (const std::string& part : VfsArchiveCanonicalPath(AStoredPath)) {
    if (!text.empty()) text += '/';
    text += part;
  }
  return text;
}

// ---------------------------------------------------------------------------
// Decompression caps

TVfsArchiveCaps TVfsArchiveCaps::Current()
{
  return {VfsArchiveMaxItemBytes.load(), VfsArchiveMaxCommitBytes.load(), VfsArchiveMaxRatio.load(),
          VfsArchiveRatioFloor.load(),   VfsArchiveMaxItems.load(),      VfsArchiveMaxNameLength.load(),
          VfsArchiveMaxNesting.load()};
}

TVfsArchiveCapChecker::TVfsArchiveCapChecker(std::string AArchiveName, TVfsArchiveCaps ACaps)
    : FArchiveName(std::move(AArchiveName)), FCaps(ACaps)
{
}

void TVfsArchiveCapChecker::Breach(const TVtResourceString& AText, std::int64_t ALimit, bool AWithItem) const
{
  const std::string fmt = VtLoadResString(AText);
  if (AWithItem)
    throw EVfsArchiveLimit(Format(fmt, {VtUtf8Escaped(FItemName), FArchiveName, ALimit}));
  throw EVfsArchiveLimit(Format(fmt, {FArchiveName, ALimit}));
}

void TVfsArchiveCapChecker::CheckItemCount(std::int64_t ACount) const
{
  if (ACount > FCaps.MaxItems) Breach(SVfsArcTooManyItems, FCaps.MaxItems, false);
}

void TVfsArchiveCapChecker::CheckName(const std::string& AStoredPath) const
{
  if (static_cast<std::int64_t>(AStoredPath.size()) > FCaps.MaxNameLength)
    Breach(SVfsArcNameTooLong, FCaps.MaxNameLength, false);
}

void TVfsArchiveCapChecker::CheckNesting(IVfsEntry* AArchiveEntry) const
{
  if (VfsArchiveNestingDepth(AArchiveEntry) > FCaps.MaxNesting) Breach(SVfsArcTooDeep, FCaps.MaxNesting, false);
}

void TVfsArchiveCapChecker::BeginItem(const std::string& AItemName, std::int64_t ADeclaredSize)
{
  FItemName = AItemName;
  FDeclared = ADeclaredSize;
  FItemBytes = 0;
  FItemStored = 0;
}

void TVfsArchiveCapChecker::AddItemBytes(std::int64_t ABytes, std::int64_t AStoredBytes)
{
  FItemBytes += ABytes;
  FItemStored += AStoredBytes;
  FTotalBytes += ABytes;
  if (FDeclared >= 0 && FItemBytes > FDeclared) Breach(SVfsArcPastDeclaredSize, FDeclared, true);
  if (FItemBytes > FCaps.MaxItemBytes) Breach(SVfsArcItemTooLarge, FCaps.MaxItemBytes, true);
  if (FTotalBytes > FCaps.MaxCommitBytes) Breach(SVfsArcCommitTooLarge, FCaps.MaxCommitBytes, false);
  // The ratio counts once the item is large: small items compress well
  // without harm. Without stored counts there is nothing to compare.
  if (FItemBytes > FCaps.RatioFloor && FItemStored > 0 && FItemBytes / FItemStored >= FCaps.MaxRatio)
    Breach(SVfsArcRatioTooHigh, FCaps.MaxRatio, true);
}

std::int32_t VfsArchiveNestingDepth(IVfsEntry* AEntry)
{
  std::int32_t depth = 0;
  for (IVfsEntryRef e = AEntry; e; e = e->Parent())
    if (e->EntryType() == etFile && e->IsContainer()) ++depth;
  return depth;
}

// ---------------------------------------------------------------------------
// Passwords

TVfsArchivePasswords::TVfsArchivePasswords()
    : FCache(std::make_unique<TVfsPasswordCache>(VtMethod<&TVfsArchivePasswords::Show>(this)))
{
}

void TVfsArchivePasswords::SetOnShowPassword(TVfsShowPasswordDialogAsyncEvent AValue)
{
  std::lock_guard lock(FLock);
  FOnShowPassword = AValue;
}

TVfsShowPasswordDialogAsyncEvent TVfsArchivePasswords::OnShowPassword()
{
  std::lock_guard lock(FLock);
  return FOnShowPassword;
}

bool TVfsArchivePasswords::GetPassword(TJob* AJob, const std::string& APrompt, const std::string& AKey,
                                       std::string& APassword)
{
  if (!OnShowPassword()) {
    // Nobody to ask: a remembered password other than the failed one still
    // serves; otherwise the job fails at once rather than wait.
    std::string known;
    const bool found = FCache->GetExistingPassword(AKey, known);
    if (found && known != APassword) {
      DvWipeString(APassword);
      APassword.swap(known);
      return true;
    }
    DvWipeString(known);
    throw EResourceError(Format(VtLoadResString(SVfsArcPasswordRequired), {APrompt.empty() ? AKey : APrompt}));
  }
  return FCache->GetPassword(AJob, APrompt, AKey, APassword);
}

void TVfsArchivePasswords::Show(void*, TComponent* AOwner, const std::string& APrompt, const std::string& APassword,
                                const TVfsGetPasswordModalDoneProc& ADone)
{
  const TVfsShowPasswordDialogAsyncEvent show = OnShowPassword();
  if (show)
    show(this, AOwner, APrompt, APassword, ADone);
  else
    ADone({}, false);  // the prompt went away meanwhile
}

TVfsArchivePasswords& ArcPasswords()
{
  static TVfsArchivePasswords passwords;
  return passwords;
}

// ---------------------------------------------------------------------------
// The resource

TVfsArchiveResource::TVfsArchiveResource(IVfsEntryEx* AArchiveEntry)
    : FArchiveEntry(AArchiveEntry), FHostIsLocal(AArchiveEntry->IsLocal()),
      FCopy(std::make_shared<TVfsArchiveCopyState>())
{
}

TVfsResourceFeatures TVfsReadOnlyArchiveResource::Features()
{
  return {vrfReadOnly, vrfRecursiveRefresh, vrfUnixAttrs};
}

TVfsArchiveResource::~TVfsArchiveResource()
{
  // No connection may still read the working copy.
  Finalize();
  if (!FHostIsLocal && !FArchiveFileName.empty()) VtDeleteFile(FArchiveFileName);
}

std::string TVfsArchiveResource::ArchiveFileName()
{
  std::lock_guard lock(FLock);
  return FArchiveFileName;
}

std::string TVfsArchiveResource::GetSpec(IVfsEntry* AEntry) { return FArchiveEntry->Spec() + EntryToPath(AEntry); }

std::string TVfsArchiveResource::GetLogSpec(IVfsEntry* AEntry)
{
  return FArchiveEntry->LogSpec() + VtUtf8Escaped(EntryToPath(AEntry));
}

std::string TVfsArchiveResource::EntryToPath(IVfsEntry* AEntry)
{
  std::vector<std::string> names;
  for (IVfsEntryRef e = AEntry; e && e.get() != static_cast<IVfsEntry*>(FArchiveEntry); e = e->Parent())
    names.push_back(e->Name());
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) path += "/" + *it;
  return path;
}

IVfsEntryExRef TVfsArchiveResource::GetChild(const std::string& APath, TVfsEntryType AEntryType, bool ABeginLoadFolder)
{
  bool isFolder = false;
  const std::vector<std::string> parts = VfsArchiveCanonicalPath(APath, &isFolder);
  if (parts.empty())
    throw EResourceError(Format(VtLoadResString(SVfsArcInvalidFilename), {VtUtf8Escaped(APath)}));
  // Every item passes here: the host's log spec is spelled only for a breach.
  if (static_cast<std::int64_t>(APath.size()) > VfsArchiveMaxNameLength.load())
    TVfsArchiveCapChecker(FArchiveEntry->LogSpec()).CheckName(APath);
  IVfsEntryExRef folder = FArchiveEntry;
  const std::size_t folders = isFolder ? parts.size() : parts.size() - 1;
  for (std::size_t i = 0; i < folders; ++i) {
    folder = folder->GetChild(parts[i], etDir, false);
    folder->BeginLoad();
  }
  IVfsEntryExRef result = folder;
  if (!isFolder) {
    result = folder->GetChild(parts.back(), AEntryType, false);
    if (ABeginLoadFolder && result->IsDir()) result->BeginLoad();
  }
  // The name as stored, where the tree shows another.
  std::string canonical;
  for (const std::string& part : parts) canonical += (canonical.empty() ? "" : "/") + part;
  if (isFolder) canonical += "/";
  const std::uint32_t stored = VfsStoredPathAttr();
  if (canonical != APath)
    result->ExAttr().SetStringAttr(stored, APath);
  else
    result->ExAttr().SetStringAttr(stored, {});
  return result;
}

IVfsEntryExRef TVfsArchiveResource::GetChild(const std::string& APath, std::int32_t ADosAttributes,
                                             bool ABeginLoadFolder)
{
  if (ADosAttributes & 16) return GetChild(APath, etDir, ABeginLoadFolder);
  return GetChild(APath, etFile, true);
}

void TVfsArchiveResource::EndLoadTree()
{
  // Folders in the order met; ended last first, so a folder ends after
  // everything below it.
  std::vector<IVfsEntryExRef> folders{IVfsEntryExRef(FArchiveEntry)};
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const IVfsEntryExRef folder = folders[i];
    const IVfsEnumEntriesExRef children = folder->EnumChildren(false);
    IVfsEntryExRef child;
    while (children->Next(child))
      if (child->EntryType() == etDir) folders.push_back(child);
  }
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) (*it)->EndLoad();
}

bool TVfsArchiveResource::GetPasswordA(std::string& APassword)
{
  // The job this connection thread works for.
  TJob* job = ThreadResourceJob();
  if (!job) throw EJobError("No job asks for the password");
  return ArcPasswords().GetPassword(job, FArchiveEntry->LogSpec(), FArchiveEntry->Spec(), APassword);
}

bool TVfsArchiveResource::GetPasswordW(std::u16string& APassword)
{
  std::string password = VtUtf16ToUtf8(APassword);
  const auto wipe = VtOnScopeExit([&] { DvWipeString(password); });
  if (!GetPasswordA(password)) return false;
  ArcWipeU16(APassword);
  APassword = VtUtf8ToUtf16(password);
  return true;
}

void TVfsArchiveResource::RaiseExceptionIfReadOnly()
{
  if (Features().Contains(vrfReadOnly)) throw EResourceError(VtLoadResString(SVfsArcReadOnly));
  const IVfsEntryRef parent = FArchiveEntry->Parent();
  if (TVfsResource* outer = parent ? parent->Resource() : nullptr) outer->RaiseExceptionIfReadOnly();
}

// The entry is read before FLock is taken: FLock is never held around
// entry calls, which take the entry lock.
void TVfsArchiveResource::RecordHost()
{
  const TDateTime time = FArchiveEntry->LastModified();
  const std::int64_t size = FArchiveEntry->Size();
  std::lock_guard lock(FLock);
  FHostLastModified = time;
  FHostSize = size;
}

bool TVfsArchiveResource::IsDirty()
{
  std::lock_guard lock(FLock);
  return FIsDirty;
}

void TVfsArchiveResource::SetIsDirty(bool AValue)
{
  if (!AValue) RecordHost();
  std::lock_guard lock(FLock);
  FIsDirty = AValue;
}

bool TVfsArchiveResource::IsOutOfDate()
{
  const TDateTime time = FArchiveEntry->LastModified();
  const std::int64_t size = FArchiveEntry->Size();
  std::lock_guard lock(FLock);
  return FArchiveFileName.empty() || !FCopy->Valid || time != FHostLastModified || size != FHostSize;
}

void TVfsArchiveResource::InitArchiveFile(TJob* AJob)
{
  TVfsArchiveCapChecker(FArchiveEntry->LogSpec()).CheckNesting(FArchiveEntry);
  if (!IsOutOfDate()) return;
  SetIsDirty(false);
  if (FHostIsLocal) {
    // Used where it lies: taking it again only records its time and size.
    const std::string local = FArchiveEntry->LocalSpec();
    std::lock_guard lock(FLock);
    FArchiveFileName = local;
    FCopy->Valid = true;
    return;
  }
  std::string fileName;
  {
    std::lock_guard lock(FLock);
    // A file of its own in the private temporary folder (0600).
    if (FArchiveFileName.empty()) FArchiveFileName = VtGetTempFilename({}, ArcWorkingCopyExt(FArchiveEntry->Name()));
    fileName = FArchiveFileName;
    // Out of date until a fetch completes: a job that comes meanwhile, or
    // after a failed fetch, fetches again (the renames make that harmless).
    FCopy->Valid = false;
  }
  TJobContext* context = AJob->Context();
  TJob* fetch;
  if (VfsManager()->FileCache().IsCached(FArchiveEntry)) {
    TJob* read = VfsManager()->GetReadStream(context, FArchiveEntry, sbSequentialScan);
    fetch = context->MakeJob<TVfsArchiveCachedFetchJob>(read, fileName, FCopy);
    fetch->AddDependency(read, jdtStrong);
  } else {
    fetch = context->MakeJob<TVfsArchiveFetchJob>(FArchiveEntry, fileName, FCopy);
  }
  AJob->AddDependency(fetch, jdtStrong);
  fetch->Run();
}

void TVfsArchiveResource::InitNewArchiveFile()
{
  std::string fileName;
  if (FHostIsLocal) {
    fileName = FArchiveEntry->LocalSpec();
    TVtFileStream file(fileName, fmCreate, 0666);
    WriteEmptyArchive(file);
  } else {
    // The upload puts this file on the store as it is: it holds the kind's
    // empty archive, as a new local one does, not zero bytes that the kind
    // could not read back.
    fileName = VtGetTempFilename({}, ArcWorkingCopyExt(FArchiveEntry->Name()));
    const auto dropOnFailure = VtOnScopeFail([&] { VtDeleteFile(fileName); });
    TVtFileStream file(fileName, fmOpenWrite);
    WriteEmptyArchive(file);
  }
  std::string old;
  {
    std::lock_guard lock(FLock);
    FIsDirty = true;
    FCopy->Valid = true;
    old = std::exchange(FArchiveFileName, fileName);
  }
  if (!FHostIsLocal && !old.empty() && old != fileName) VtDeleteFile(old);
  RecordHost();
}

void TVfsArchiveResource::WriteEmptyArchive(TStream&) {}

void TVfsArchiveResource::ReloadDir(TJobConnection* AConnection)
{
  try {
    bool recursive = true;
    LoadDir(AConnection, nullptr, FArchiveEntry, recursive);
  } catch (...) {
    VtNotifyIfBadException();
  }
}

void TVfsArchiveResource::DeferGetFile(TResourceJob* AJob, IVfsEntryEx* AEntry, const std::string& AFileName)
{
  {
    std::lock_guard lock(FLock);
    FPendingExtracts.push_back({AFileName, nullptr, IVfsEntryExRef(AEntry), AJob});
  }
  AJob->CompletedPendingCommit();
}

void TVfsArchiveResource::DeferGetStream(TResourceJob* AJob, IVfsEntryEx* AEntry, TStream* AStream)
{
  {
    std::lock_guard lock(FLock);
    FPendingExtracts.push_back({{}, AStream, IVfsEntryExRef(AEntry), AJob});
  }
  AJob->CompletedPendingCommit();
}

std::size_t TVfsArchiveResource::PendingExtractCount()
{
  std::lock_guard lock(FLock);
  return FPendingExtracts.size();
}

void TVfsArchiveResource::CommitChanges(TJobConnection* AConnection, const std::vector<TJob*>&)
{
  std::vector<TVfsArchivePendingExtract> pending;
  {
    std::lock_guard lock(FLock);
    pending.swap(FPendingExtracts);
  }
  // Reached through a failure: the batch was not written, nothing to serve;
  // the pool ends the jobs with the failure.
  if (std::current_exception()) return;
  for (const TVfsArchivePendingExtract& item : pending) {
    // Cancelled meanwhile: left to the pool.
    if (item.Job->Status() != jsSuccessPendingCommit) continue;
    try {
      if (!item.FileName.empty())
        GetFile(AConnection, item.Job, item.Entry.get(), item.FileName);
      else
        GetStream(AConnection, item.Job, item.Entry.get(), item.Stream);
    } catch (...) {
      item.Job->CaptureError();
    }
    // The pool completes only the jobs not completed yet.
    item.Job->Completed();
  }
}
