#include "VfsLocalResourceImpl.h"

#include "VfsEntryImpl.h"
#include "VtFileAPIShell.h"
#include "VtStreams.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class TVfsLocalResourceFactory final : public IVfsRootResourceFactory {
public:
  std::string GetRegExpr() override { return "\\/|(afp|smb|cifs):\\/\\/"; }
  std::string GetRootId(const std::string&) override { return "/"; }
  std::unique_ptr<TVfsResource> CreateResource(const std::string&) override
  {
    return std::make_unique<TVfsLocalResource>();
  }
};

}  // namespace

std::unique_ptr<IVfsRootResourceFactory> NewVfsLocalResourceFactory()
{
  return std::make_unique<TVfsLocalResourceFactory>();
}

std::string TVfsLocalResource::AnsiClean(const std::string& AName)
{
  return AName;
}

std::string TVfsLocalResource::GetLocalSpec(IVfsEntry* AEntry)
{
  // Every file a comparison opens asks: the names are read under one hold
  // of the entry lock (so they agree with each other) and the path is put
  // together once, root first.
  std::vector<std::string> names;
  {
    TVfsEntryLockGuard lock;
    names.push_back(AEntry->Name());
    for (IVfsEntryRef parent = AEntry->Parent(); parent; parent = parent->Parent()) names.push_back(parent->Name());
  }
  std::string spec = std::move(names.back());
  for (auto it = names.rbegin() + 1; it != names.rend(); ++it) {
    if (spec.empty() || spec.back() != '/') spec += '/';
    spec += *it;
  }
  return spec;
}

std::string TVfsLocalResource::GetSpec(IVfsEntry* AEntry)
{
  return GetLocalSpec(AEntry);
}

TVfsResourceFeatures TVfsLocalResource::Features()
{
  return {vrfCaseSensitive, vrfDeleteToRecycleBin, vrfFastConnection, vrfIsLocalDisk,
          vrfSmartGetEntry, vrfTouchDir,           vrfUnixAttrs};
}

bool TVfsLocalResource::IsSameResource(IVfsEntry* A, IVfsEntry* B)
{
  return TVfsResource::IsSameResource(A, B) && GetDeviceId(A) == GetDeviceId(B);
}

std::int32_t TVfsLocalResource::MaxConnections()
{
  return 2147483647;
}

// Listings run side by side: each folder's change watch is taken on the
// listing's thread before it reads the folder, so none leaves a gap.
std::int32_t TVfsLocalResource::MaxConnectionsPerContext()
{
  return VfsLocalListingConnections;
}

namespace {

// The progress of a copy goes into the job; a cancelled job stops it.
TVtStreamCopyProgressEvent VfsLocalCopyProgress(TJob* AJob)
{
  if (!AJob) return nullptr;
  return [AJob](std::int64_t ACompleted, std::int64_t ATotal, bool& ACancelled) {
    AJob->SetProgressMax(ATotal);
    AJob->SetProgressPosition(ACompleted);
    ACancelled = AJob->IsCancelled();
  };
}


}  // namespace

IVfsEntryExRef TVfsLocalResource::GetEntry(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                           const std::string& APath, std::string& ARemaining)
{
  ARemaining.clear();
  if (VtIsURL(APath)) throw EResourceError(VtLoadResString(SVfsSharesNotMounted) + " " + APath);
  std::string path = APath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();

  IVfsEntryExRef root = AEntry;
  std::uint32_t device = 0;
  if (!root->ExAttr().GetCustomAttr(VfsDeviceIdAttr(), &device)) UpdateLocalEntryAttributes(AJob, root.get(), {});
  if (VfsUpperCase(path) == VfsUpperCase(root->Name())) return root;

  // The deepest item of the path that exists.
  std::string existing = path;
  TVtFindData data;
  bool found = false;
  bool byName = false;
  while (!existing.empty()) {
    if (VtGetFileAttributesEx(existing, data)) {
      found = byName = true;
      break;
    }
    TVtFindData listing;
    if (VtFindFirst(VtIncludeTrailingPathDelimiter(existing) + "*", listing)) {
      VtFindClose(listing);
      found = true;
      break;
    }
    std::string up = VtExtractFileDir(existing);
    if (up.size() >= existing.size()) break;
    existing = std::move(up);
  }
  if (!found) {
    ARemaining = path;
    return root;
  }
  if (existing == "/") {
    ARemaining = path;
    return root;
  }
  ARemaining = path.substr(existing.size());

  // Walk the existing part down from the root. A component not in the tree
  // yet is read from the disk, so a link on the way is entered as a link.
  std::string rest = existing.substr(1);
  IVfsEntryExRef folder = root;
  while (true) {
    const std::string name = GetNextPathName(rest);
    if (rest.empty()) {
      const TVfsEntryType type = !byName || (data.Attr & faDirectory) ? etDir : data.IsLink ? etLink : etFile;
      IVfsEntryExRef item = folder->GetChild(name, type, true);
      if (byName) UpdateLocalEntryAttributes(item.get(), data, {});
      item->EndUpdate();
      if (item->EntryType() == etLink)
        if (IVfsEntryExRef target = item->LinkTarget()) return target;
      return item;
    }
    IVfsEntryExRef child;
    if (!folder->FindChild(name, child, false)) child = UpdateLocalEntryAttributes(folder.get(), name, {});
    if (child && child->EntryType() == etLink) {
      const IVfsEntryExRef target = child->LinkTarget();
      child = target && target->IsDir() ? target : nullptr;
    } else if (child && !child->IsDir()) {
      child = nullptr;
    }
    folder = child ? child : folder->GetChild(name, etDir, false);
  }
}

namespace {

// Copies a find record into AEntry. ASpec is the item's path (empty: the
// entry's own), AReadOnly the answer of the write test; AParentDevice, when
// given, is the device of AEntry's parent.
void VfsCopyFindData(IVfsEntryEx* AEntry, const TVtFindData& AFindData, const std::string& ASpec, bool AReadOnly,
                     TUpdateEntryOptions AOptions, const std::uint32_t* AParentDevice = nullptr)
{
  AEntry->BeginUpdate();
  AEntry->SetDosAttr(AFindData.Attr);
  AEntry->SetLastModified(VtTimeToDateTime(AFindData.Time));
  AEntry->SetSize(AFindData.Size);
  if (AFindData.Name != "." || !AEntry->IsLink()) AEntry->SetIsLink(AFindData.IsLink);
  AEntry->SetUnixGroup(AFindData.Gid);
  AEntry->SetUnixMode(AFindData.Mode);
  AEntry->SetUnixOwner(AFindData.Uid);
  AEntry->SetIsReadOnly(AReadOnly);

  const std::uint32_t id = VfsDeviceIdAttr();
  bool sameDevice = false;
  if (AParentDevice) {
    sameDevice = *AParentDevice == AFindData.Dev;
  } else if (const IVfsEntryRef parent = AEntry->Parent()) {
    sameDevice = GetDeviceId(parent.get()) == AFindData.Dev;
  }
  if (sameDevice)
    AEntry->ExAttr().ClearCustomAttr(id);
  else
    AEntry->ExAttr().SetCustomAttr(id, &AFindData.Dev);

  if (AEntry->EntryType() == etLink) {
    const std::string spec = ASpec.empty() ? AEntry->LocalSpec() : ASpec;
    AEntry->SetLinkPath(VtGetSymlinkTarget(spec));
    // Stat gives up on loops and on chains of more than 40 links: those are
    // broken links.
    TVtFindData target;
    if (VtGetSymlinkTargetAttributes(spec, target)) {
      AEntry->SetIsLinkBroken(false);
      const bool isDir = target.Attr & faDirectory;
      const IVfsEntryExRef entry = AEntry->GetLinkTarget(isDir ? etDir : etFile, true);
      entry->SetLinkPath(AEntry->LinkPath());
      entry->SetLastModified(VtTimeToDateTime(target.Time));
      entry->SetSize(target.Size);
      if (isDir) entry->SetInode(target.Inode);
      entry->SetUnixGroup(target.Gid);
      entry->SetUnixMode(target.Mode);
      entry->SetUnixOwner(target.Uid);
      entry->SetIsReadOnly(AEntry->IsReadOnly());
      entry->EndUpdate();
    } else {
      AEntry->SetIsLinkBroken(true);
    }
  } else if (AEntry->IsDir()) {
    AEntry->SetInode(AFindData.Inode);
  }
  if (AOptions.Contains(ueoForceChanged)) AEntry->ContentChanged();
  AEntry->EndUpdate();
}

// One item of a folder as the listing read it, before any entry is touched.
struct TVfsListedItem {
  std::string Name;
  std::int32_t Attr;
  bool IsLink;
  bool ReadOnly;
  bool Ascii;
  TVtTime Time;
  std::int64_t Size;
  std::uint16_t Mode;
  std::uint32_t Gid;
  std::uint32_t Uid;
  std::uint32_t Dev;
  std::int64_t Inode;
};

// Takes the name out of AData.
TVfsListedItem VfsListedItem(TVtFindData& AData, bool AReadOnly)
{
  const bool ascii = VtIsASCII(AData.Name);
  return {std::move(AData.Name), AData.Attr, AData.IsLink, AReadOnly, ascii, AData.Time, AData.Size,
          AData.Mode, AData.Gid,  AData.Uid,    AData.Dev, AData.Inode};
}

// The order of a folder's children list (upper-case composed names), then
// the bytes. Only speed depends on it: the list finds every child's place.
bool VfsListedBefore(const TVfsListedItem& A, const TVfsListedItem& B)
{
  int c = 0;
  if (A.Ascii && B.Ascii) {
    const std::size_t n = std::min(A.Name.size(), B.Name.size());
    for (std::size_t i = 0; i < n && c == 0; ++i) {
      const auto a = static_cast<unsigned char>(VtAsciiUpper(A.Name[i]));
      const auto b = static_cast<unsigned char>(VtAsciiUpper(B.Name[i]));
      c = (a > b) - (a < b);
    }
    if (c == 0) c = (A.Name.size() > n) - (B.Name.size() > n);
  } else {
    c = VfsUpperCase(VfsNormalizeName(A.Name)).compare(VfsUpperCase(VfsNormalizeName(B.Name)));
  }
  return c != 0 ? c < 0 : A.Name < B.Name;
}

void VfsLoadFindData(const TVfsListedItem& AItem, TVtFindData& AData)
{
  AData.Name = AItem.Name;
  AData.Attr = AItem.Attr;
  AData.IsLink = AItem.IsLink;
  AData.Time = AItem.Time;
  AData.Size = AItem.Size;
  AData.Mode = AItem.Mode;
  AData.Gid = AItem.Gid;
  AData.Uid = AItem.Uid;
  AData.Dev = AItem.Dev;
  AData.Inode = AItem.Inode;
}

TVfsLocalListedHook VfsLocalListedHookFn;

// The children a listing installs under one hold of the entry lock.
constexpr std::size_t VfsLoadDirLockRun = 256;

// The listing buffer of this connection thread: kept between folders, so
// that its memory is not given back and faulted in again for each one; a
// buffer grown by a very large folder is freed.
class TVfsListingBuffer {
public:
  TVfsListingBuffer() : FItems(std::move(Take())) { FItems.clear(); }
  ~TVfsListingBuffer()
  {
    if (FItems.capacity() <= KeptItems) {
      FItems.clear();
      Take() = std::move(FItems);
    }
  }
  TVfsListingBuffer(const TVfsListingBuffer&) = delete;
  TVfsListingBuffer& operator=(const TVfsListingBuffer&) = delete;

  std::vector<TVfsListedItem>& Items() { return FItems; }

private:
  static constexpr std::size_t KeptItems = 16384;
  static std::vector<TVfsListedItem>& Take()
  {
    thread_local std::vector<TVfsListedItem> kept;
    return kept;
  }
  std::vector<TVfsListedItem> FItems;
};

}  // namespace

void TVfsLocalResource::LoadDir(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, bool& ARecursive)
{
  ARecursive = false;
  // Watched before it is read: a file created while (or just after) it is
  // listed is reported, never lost between the listing and its watch.
  if (TVfsManager* manager = VfsManager()) manager->FolderListing(AEntry);
  const std::string spec = GetLocalSpec(AEntry);
  TVtFindData data;
  if (!VtFindFirst(VtIncludeTrailingPathDelimiter(spec) + "*", data)) {
    const int error = errno;
    if (AJob) AJob->CaptureOSError(error);
    // Gone (ENOENT) removes the folder; any other failure keeps it and its
    // children as they were.
    UpdateLocalEntryAttributes(AJob, AEntry, {});
    return;
  }
  // The whole folder is read first, without the entry lock; the write test
  // runs relative to the open folder.
  TVfsListingBuffer buffer;
  std::vector<TVfsListedItem>& items = buffer.Items();
  std::optional<TVfsListedItem> self;
  try {
    do {
      if (AJob) CheckForCancel(AJob);
      if (data.Name == ".") {
        self = VfsListedItem(data, VtFileIsReadonly(spec));
      } else if (data.Name != "..") {
        // With the effective ids (those an open for writing uses), which
        // also spares the kernel a change of credentials for each entry.
        const bool readOnly = faccessat(dirfd(data.DirHandle.get()), data.Name.c_str(), W_OK, AT_EACCESS) != 0;
        items.push_back(VfsListedItem(data, readOnly));
      }
    } while (VtFindNext(data));
  } catch (...) {
    VtFindClose(data);
    throw;
  }
  VtFindClose(data);
  if (VfsLocalListedHookFn) VfsLocalListedHookFn(spec);
  // In the list's order every new child is appended: the children already
  // listed are not moved, however large the folder.
  std::sort(items.begin(), items.end(), VfsListedBefore);

  if (!AEntry->IsLoaded()) AEntry->SetCaseSensitive(VtIsCaseSensitive(spec));
  AEntry->BeginLoad();
  try {
    TVtFindData record;
    if (self && !AEntry->IsLink()) {
      VfsLoadFindData(*self, record);
      VfsCopyFindData(AEntry, record, spec, self->ReadOnly, {});
    }
    record.FolderPath = VtIncludeTrailingPathDelimiter(spec);
    const std::uint32_t device = GetDeviceId(AEntry);
    // One hold of the entry lock for a run of children instead of one per
    // child (listings side by side would pass the lock to and fro for every
    // entry); a link reads its target from the disk, outside the lock, and a
    // long run lets go now and then, so the main thread is not held up.
    std::optional<TVfsEntryLockGuard> lock;
    std::size_t held = 0;
    for (const TVfsListedItem& item : items) {
      if (AJob) CheckForCancel(AJob);
      if (item.IsLink) {
        lock.reset();
      } else if (!lock || held >= VfsLoadDirLockRun) {
        lock.reset();
        lock.emplace();
        held = 0;
      }
      ++held;
      VfsLoadFindData(item, record);
      const std::string childSpec = item.IsLink ? record.FolderPath + item.Name : std::string();
      const IVfsEntryExRef child = GetChildFromFindData(AEntry, record, false);
      VfsCopyFindData(child.get(), record, childSpec, item.ReadOnly, {}, &device);
    }
  } catch (...) {
    AEntry->EndLoad();  // unwinding: the folder keeps its children
    throw;
  }
  AEntry->EndLoad();
}

void VfsSetLocalListedHook(TVfsLocalListedHook AHook)
{
  VfsLocalListedHookFn = std::move(AHook);
}

void TVfsLocalResource::Freshen(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry)
{
  UpdateLocalEntryAttributes(AJob, AEntry, {});
}

void TVfsLocalResource::GetFile(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, const std::string& ALocalFile)
{
  VtCopyFileStream(GetLocalSpec(AEntry), ALocalFile, VfsLocalCopyProgress(AJob));
}

void TVfsLocalResource::GetStream(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, TStream* AStream)
{
  TVtFileStream file(GetLocalSpec(AEntry), fmOpenRead | fmShareDenyNone);
  VtStreamCopy(file, *AStream, VfsLocalCopyProgress(AJob));
}

std::uint32_t VfsDeviceIdAttr()
{
  static const std::uint32_t id = RegisterVfsCustomAttribute("st_dev", sizeof(std::uint32_t));
  return id;
}

std::uint32_t GetDeviceId(IVfsEntry* AEntry)
{
  const std::uint32_t id = VfsDeviceIdAttr();
  IVfsEntryRef e = AEntry;
  while (e) {
    std::uint32_t device = 0;
    if (e->ExAttr().GetCustomAttr(id, &device)) return device;
    e = e->Parent();
  }
  return 0;
}

IVfsEntryExRef GetChildFromFindData(IVfsEntryEx* AParent, const TVtFindData& AFindData, bool ABeginUpdate)
{
  TVfsEntryType type = etUnknown;
  if (AFindData.IsLink)
    type = etLink;
  else if (AFindData.Attr & faDirectory)
    type = etDir;
  else if (S_ISREG(AFindData.Mode))
    type = etFile;
  return AParent->GetChild(AFindData.Name, type, ABeginUpdate);
}

void UpdateLocalEntryAttributes(IVfsEntryEx* AEntry, const TVtFindData& AFindData, TUpdateEntryOptions AOptions)
{
  // A listed record knows its folder: no walk up the tree for the path.
  const std::string spec = AFindData.FolderPath.empty() || AFindData.Name == "." ? AEntry->LocalSpec()
                                                                                 : AFindData.FolderPath + AFindData.Name;
  VfsCopyFindData(AEntry, AFindData, spec, VtFileIsReadonly(spec), AOptions);
}

void UpdateLocalEntryAttributes(TJob*, IVfsEntryEx* AEntry, TUpdateEntryOptions AOptions)
{
  IVfsEntryExRef entry = AEntry;
  if (entry->IsLinkTarget()) {
    IVfsEntryExRef link;
    if (const IVfsEntryExRef parent = entry->ParentEx(); parent && parent->FindChild(entry->Name(), link, false))
      entry = link;
  }
  TVtFindData data;
  if (VtGetFileAttributesEx(entry->LocalSpec(), data)) {
    if (entry->IsDeleted() && !entry->IsLinkTarget()) {
      const IVfsEntryExRef parent = entry->ParentEx();
      if (!parent) return;
      entry = GetChildFromFindData(parent.get(), data, true);
    } else {
      entry->BeginUpdate();
    }
    UpdateLocalEntryAttributes(entry.get(), data, AOptions);
    entry->EndUpdate();
  } else if (errno == ENOENT) {
    if (const IVfsEntryExRef parent = entry->ParentEx()) parent->RemoveChild(entry.get());
  }
}

IVfsEntryExRef UpdateLocalEntryAttributes(IVfsEntryEx* AParent, const std::string& AName, TUpdateEntryOptions AOptions)
{
  TVtFindData data;
  if (VtGetFileAttributesEx(VtIncludeTrailingPathDelimiter(AParent->LocalSpec()) + AName, data)) {
    data.Name = AName;
    IVfsEntryExRef child = GetChildFromFindData(AParent, data, true);
    UpdateLocalEntryAttributes(child.get(), data, AOptions - TUpdateEntryOptions{ueoUpdating});
    if (!AOptions.Contains(ueoUpdating)) child->EndUpdate();
    return child;
  }
  if (errno == ENOENT) {
    IVfsEntryExRef child;
    if (AParent->FindChild(AName, child, false)) AParent->RemoveChild(child.get());
  }
  return nullptr;
}

IVfsEntryExRef UpdateLocalEntryFromStat(IVfsEntryEx* AParent, const std::string& AName, const struct stat& AStat,
                                        bool AReadOnly, TUpdateEntryOptions AOptions)
{
  TVtFindData data;
  ExtractStatData(AStat, data);
  data.Name = AName;
  IVfsEntryExRef child = GetChildFromFindData(AParent, data, true);
  VfsCopyFindData(child.get(), data, std::string(), AReadOnly, AOptions - TUpdateEntryOptions{ueoUpdating});
  if (!AOptions.Contains(ueoUpdating)) child->EndUpdate();
  return child;
}
