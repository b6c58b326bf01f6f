#include "VfsLocalResourceImpl.h"

#include "VfsEntryImpl.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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
  const std::string local = GetLocalSpec(AEntry);
  std::lock_guard lock(FVolumesLock);
  for (const auto& [share, mountPoint] : FVolumes)
    if (VtStartsFilename(mountPoint, local)) {
      const std::string rest = local.substr(std::min(local.size(), mountPoint.size() + 1));
      return rest.empty() ? share : share + "/" + rest;
    }
  return local;
}

std::string TVfsLocalResource::MountVolume(const std::string& AURL)
{
  // Compared without a password the URL may hold.
  std::string scheme, user, host, path;
  int port = -1;
  VtParseURL(AURL, &scheme, &user, nullptr, &host, &port, &path);
  const std::string url = VtEncodeURL(scheme, user, {}, host, port, path);
  std::string share, mountPoint;
  {
    std::lock_guard lock(FVolumesLock);
    for (const auto& volume : FVolumes)
      if (VtStartsFilename(volume.first, url)) {
        std::tie(share, mountPoint) = volume;
        break;
      }
  }
  if (share.empty()) {
    VtMountVolume(AURL, mountPoint, share);
    std::lock_guard lock(FVolumesLock);
    FVolumes.emplace_back(share, mountPoint);
  }
  std::string sharePath;
  VtParseURL(share, nullptr, nullptr, nullptr, nullptr, nullptr, &sharePath);
  const std::string rest = path.size() > sharePath.size() ? path.substr(sharePath.size()) : std::string();
  return VtNormalizeFilename(mountPoint + "/" + rest, true);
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
  std::string path = VtIsURL(APath) ? MountVolume(APath) : APath;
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

// The entry type of a listed or found item (TVfsListedItem, TVtFindData).
template <typename TItem>
TVfsEntryType VfsItemEntryType(const TItem& AItem)
{
  if (AItem.IsLink) return etLink;
  if (AItem.Attr & faDirectory) return etDir;
  return S_ISREG(AItem.Mode) ? etFile : etUnknown;
}

// The listed hook can be replaced while listings run (a change watch may
// list a folder again at any time): a listing copies it under the lock.
std::mutex VfsLocalListedHookLock;
TVfsLocalListedHook VfsLocalListedHookFn;

void VfsLocalCallListedHook(const std::string& AFolder)
{
  TVfsLocalListedHook hook;
  {
    const std::lock_guard<std::mutex> guard(VfsLocalListedHookLock);
    hook = VfsLocalListedHookFn;
  }
  if (hook) hook(AFolder);
}

// What the write test of a listing may read from the status alone, taken
// once per folder (the process's ids can change between listings).
struct TVfsLocalWriteTest {
  // The folder's file system is writable and one whose permission bits and
  // immutable flag are the whole answer (no server, no mount option decides).
  bool BitsDecide = false;
  // CAP_DAC_OVERRIDE in effect, in the first user namespace (every owner is
  // mapped): a file the bits let no one write is writable all the same.
  bool Override = false;
  // The capability without the first namespace: only the test can tell.
  bool OverrideUnknown = false;
  uid_t Euid = 0;
};

bool VfsLocalInFirstUserNamespace()
{
  static const bool first = [] {
    std::FILE* map = std::fopen("/proc/self/uid_map", "re");
    if (!map) return false;
    unsigned long inside = 1, outside = 1, count = 0;
    const bool read = std::fscanf(map, "%lu %lu %lu", &inside, &outside, &count) == 3;
    std::fclose(map);
    return read && inside == 0 && outside == 0 && count == 4294967295UL;
  }();
  return first;
}

TVfsLocalWriteTest VfsLocalWriteTestOf(int ADir)
{
  TVfsLocalWriteTest test;
  struct statfs fs;
  if (fstatfs(ADir, &fs) != 0 || (fs.f_flags & ST_RDONLY)) return test;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // XFS
    case 0x9123683EUL:  // Btrfs
    case 0x01021994UL:  // tmpfs
    case 0xF2F52010UL:  // F2FS
      break;
    default: return test;
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capget, &header, caps) != 0) return test;
  const bool override = (caps[CAP_DAC_OVERRIDE / 32].effective & (1U << (CAP_DAC_OVERRIDE % 32))) != 0;
  test.BitsDecide = true;
  test.Override = override && VfsLocalInFirstUserNamespace();
  test.OverrideUnknown = override && !test.Override;
  test.Euid = geteuid();
  return test;
}

// The write test of a listed item (with the effective ids, as an open for
// writing checks). From the status where it decides: the immutable flag,
// the capability, the owner's bits for the owner (an ACL's owner entry is
// those bits), and no write bit for group and others, which the ACL mask and
// the others' entry are. Links (the test follows them), other file systems
// and other cases ask the kernel.
bool VfsLocalReadOnly(int ADir, const char* AName, const struct statx& AStat, const TVfsLocalWriteTest& ATest)
{
  if (ATest.BitsDecide && !ATest.OverrideUnknown && !S_ISLNK(AStat.stx_mode) &&
      (AStat.stx_attributes_mask & STATX_ATTR_IMMUTABLE)) {
    if (AStat.stx_attributes & STATX_ATTR_IMMUTABLE) return true;
    if (ATest.Override) return false;
    if (AStat.stx_uid == ATest.Euid) return !(AStat.stx_mode & S_IWUSR);
    if (!(AStat.stx_mode & (S_IWGRP | S_IWOTH))) return true;
  }
  return faccessat(ADir, AName, W_OK, AT_EACCESS) != 0;
}

// The fields of a listed item that ExtractStatData reads.
struct stat VfsLocalStatOf(const struct statx& AStat)
{
  struct stat st{};
  st.st_mode = AStat.stx_mode;
  st.st_uid = AStat.stx_uid;
  st.st_gid = AStat.stx_gid;
  st.st_ino = AStat.stx_ino;
  st.st_size = static_cast<off_t>(AStat.stx_size);
  st.st_mtime = AStat.stx_mtime.tv_sec;
  st.st_dev = makedev(AStat.stx_dev_major, AStat.stx_dev_minor);
  return st;
}

constexpr unsigned VfsLocalListedFields = STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_INO | STATX_SIZE |
                                          STATX_MTIME;

// The folder's raw entries, read with one descriptor into a buffer of the
// listing thread.
class TVfsLocalDirReader {
public:
  explicit TVfsLocalDirReader(int ADir) : FDir(ADir) {}
  // The next name ("." and ".." included); nullptr at the end or on a read
  // error (the names read so far are the listing, as readdir ends).
  const char* Next()
  {
    if (FPos >= FEnd) {
      const long read = syscall(SYS_getdents64, FDir, Buffer().data(), Buffer().size());
      if (read <= 0) return nullptr;
      FPos = 0;
      FEnd = static_cast<std::size_t>(read);
    }
    const char* record = Buffer().data() + FPos;
    std::uint16_t length = 0;
    std::memcpy(&length, record + offsetof(struct dirent64, d_reclen), sizeof length);
    FPos += length;
    return record + offsetof(struct dirent64, d_name);
  }

private:
  static std::vector<char>& Buffer()
  {
    thread_local std::vector<char> buffer(32768);
    return buffer;
  }
  int FDir;
  std::size_t FPos = 0, FEnd = 0;
};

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
  const int dir = open(spec.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (dir < 0) {
    const int error = errno;
    if (AJob) AJob->CaptureOSError(error);
    // Gone (ENOENT) removes the folder; any other failure keeps it and its
    // children as they were.
    UpdateLocalEntryAttributes(AJob, AEntry, {});
    return;
  }
  const TVtFdGuard folder(dir);
  // The whole folder is read first, without the entry lock: one status call
  // for each name (the fields kept), relative to the open folder, and the
  // write test where the status does not decide.
  TVfsListingBuffer buffer;
  std::vector<TVfsListedItem>& items = buffer.Items();
  std::optional<TVfsListedItem> self;
  const TVfsLocalWriteTest writeTest = VfsLocalWriteTestOf(dir);
  TVfsLocalDirReader reader(dir);
  TVtFindData data;
  while (const char* name = reader.Next()) {
    if (AJob) CheckForCancel(AJob);
    if (name[0] == '.' && name[1] == '.' && name[2] == 0) continue;
    // A file being written beside its target, or one left by a killed
    // write, is never offered for a comparison or a sync.
    if (VtIsSiblingTempName(name)) continue;
    struct statx status;
    // An entry that vanished since the folder was read is skipped.
    if (statx(dir, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, VfsLocalListedFields, &status) != 0) continue;
    ExtractStatData(VfsLocalStatOf(status), data);
    data.Name = name;
    if (data.Name == ".")
      self = VfsListedItem(data, VtFileIsReadonly(spec));
    else
      items.push_back(VfsListedItem(data, VfsLocalReadOnly(dir, name, status, writeTest)));
  }
  VfsLocalCallListedHook(spec);
  // In the list's order every new child is appended: the children already
  // listed are not moved, however large the folder.
  std::sort(items.begin(), items.end(), VfsListedBefore);

  const bool fresh = !AEntry->IsLoaded();
  const bool caseSensitive = fresh && VtIsCaseSensitive(dir);
  // A folder listed for the first time gets every child new: their objects
  // are made here, before the entry lock is taken, so that the lock is not
  // held while memory is found for them.
  TVfsEntry* folderEntry = AsTVfsEntry(AEntry);
  std::vector<TVfsRef<TVfsEntry>> made;
  if (fresh && folderEntry) {
    // Whether an archive kind claims each file is asked here as well: the
    // masks are matched by the listings side by side, not one at a time
    // under the lock.
    TVfsManager* manager = VfsManager();
    made.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
      if (const TVfsListedItem& item = items[i]; !item.IsLink) {
        const TVfsEntryType type = VfsItemEntryType(item);
        made[i] = TVfsEntry::MakeUnattached(folderEntry, item.Name, type,
                                            type == etFile && manager && !manager->ArchiveKindClaims(item.Name));
      }
  }
  // One hold of the entry lock for a run of children instead of one per
  // child (listings side by side would pass the lock to and fro for every
  // entry); a link reads its target from the disk, outside the lock, and a
  // long run lets go now and then, so the main thread is not held up. The
  // first run also covers the start of the load and the folder's own record,
  // and the last one the end of the load.
  std::optional<TVfsEntryLockGuard> lock;
  lock.emplace();
  std::size_t held = 0;
  if (fresh) AEntry->SetCaseSensitive(caseSensitive);
  AEntry->BeginLoad();
  // When unwinding, EndLoad keeps the folder's children.
  const auto endLoad = VtOnScopeExit([&] { AEntry->EndLoad(); });
  TVtFindData record;
  if (self && !AEntry->IsLink()) {
    VfsLoadFindData(*self, record);
    VfsCopyFindData(AEntry, record, spec, self->ReadOnly, {});
  }
  record.FolderPath = VtIncludeTrailingPathDelimiter(spec);
  const std::uint32_t device = GetDeviceId(AEntry);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TVfsListedItem& item = items[i];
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
    const IVfsEntryExRef child =
        i < made.size() && made[i] ? folderEntry->GetChildUsing(record.Name, VfsItemEntryType(item), false, &made[i])
                                   : GetChildFromFindData(AEntry, record, false);
    VfsCopyFindData(child.get(), record, childSpec, item.ReadOnly, {}, &device);
  }
}

void VfsSetLocalListedHook(TVfsLocalListedHook AHook)
{
  const std::lock_guard<std::mutex> guard(VfsLocalListedHookLock);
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
  return AParent->GetChild(AFindData.Name, VfsItemEntryType(AFindData), ABeginUpdate);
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
