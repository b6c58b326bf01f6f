// The operations of the local resource that move content: uploads from a
// local file or a stream, copies and moves inside the local disk.
//
// Every write works inside the destination folder's descriptor, so a name is
// one component of that folder and a link on the way cannot redirect it. What
// lies at the target name is never written through: an existing file (or a
// link, or anything else but a folder) is replaced by a new file made beside
// it, flushed to disk and renamed over it only once complete, so a failed or
// cancelled copy leaves it byte for byte. A new target is written the same
// way, so a copy killed halfway leaves no half file at the name.
#include "VfsLocalResourceImpl.h"

#include "VfsEntryImpl.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtMainThread.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

TVfsLocalCopyHook LocalCopyHook;

// A descriptor of the folder APath; raises the OS error.
int VfsOpenLocalFolder(const std::string& APath)
{
  int fd;
  do fd = open(APath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) RaiseLastOSError();
  return fd;
}

// The folders a pool thread copied from and into last, kept open for the
// next files: copying a folder's files opens each folder once. A kept folder
// is taken again without a look at its path for the jobs of the context that
// last confirmed it, for a short while (the run of one copy's files);
// another context, or a later job, confirms first that the path still leads
// to that very folder (one stat instead of an open and a close), so a folder
// put in its place meanwhile gets the copy. The thread closes them when it
// ends. The main thread keeps nothing open.
class TVfsFolderCache {
public:
  // How long a confirmed folder is trusted for its context's jobs.
  static constexpr auto Trusted = std::chrono::milliseconds(20);

  TVfsFolderCache() = default;
  TVfsFolderCache(const TVfsFolderCache&) = delete;
  TVfsFolderCache& operator=(const TVfsFolderCache&) = delete;
  ~TVfsFolderCache()
  {
    for (TKept& kept : FKept) Drop(kept);
  }

  // A descriptor of the folder APath for a job of the context with serial
  // AContext (0: none): a kept one or a new one, kept from here on. Raises
  // the OS error.
  int Open(const std::string& APath, std::uint64_t AContext)
  {
    const auto now = std::chrono::steady_clock::now();
    TKept* slot = &FKept[0];
    for (TKept& kept : FKept) {
      if (kept.Fd >= 0 && kept.Path == APath) {
        if (Confirmed(kept, AContext, now)) {
          kept.Used = ++FUses;
          return kept.Fd;
        }
        slot = &kept;
        break;
      }
      if (kept.Used < slot->Used) slot = &kept;
    }
    Drop(*slot);
    const int fd = VfsOpenLocalFolder(APath);
    struct stat st;
    if (fstat(fd, &st) != 0) {
      const int error = errno;
      close(fd);
      RaiseLastOSError(error);
    }
    *slot = {APath, fd, st.st_dev, st.st_ino, AContext, now, ++FUses};
    return fd;
  }

private:
  struct TKept {
    std::string Path;
    int Fd = -1;
    dev_t Dev = 0;
    ino_t Ino = 0;
    std::uint64_t Context = 0;
    std::chrono::steady_clock::time_point Checked{};
    std::uint64_t Used = 0;
  };

  // The kept folder still serves AContext: trusted, or its path looked at.
  static bool Confirmed(TKept& AKept, std::uint64_t AContext, std::chrono::steady_clock::time_point ANow)
  {
    if (AContext && AKept.Context == AContext && ANow - AKept.Checked < Trusted) return true;
    struct stat st;
    if (stat(AKept.Path.c_str(), &st) != 0 || st.st_dev != AKept.Dev || st.st_ino != AKept.Ino) return false;
    AKept.Context = AContext;
    AKept.Checked = ANow;
    return true;
  }
  static void Drop(TKept& AKept)
  {
    if (AKept.Fd >= 0) close(AKept.Fd);
    AKept = TKept();
  }

  // The source's folder and the destination's.
  TKept FKept[2];
  std::uint64_t FUses = 0;
};

thread_local TVfsFolderCache VfsThreadFolders;

// A folder a copy works in: the thread's kept one or a new one.
class TVfsCopyFolder {
public:
  TVfsCopyFolder(const std::string& APath, TJob* AJob)
  {
    if (VtIsMainThread()) {
      FFd = VfsOpenLocalFolder(APath);
      FOwned = true;
      return;
    }
    FFd = VfsThreadFolders.Open(APath, AJob && AJob->Context() ? AJob->Context()->Serial() : 0);
  }
  TVfsCopyFolder(const TVfsCopyFolder&) = delete;
  TVfsCopyFolder& operator=(const TVfsCopyFolder&) = delete;
  ~TVfsCopyFolder()
  {
    if (FOwned) close(FFd);
  }
  int Fd() const { return FFd; }

private:
  int FFd = -1;
  bool FOwned = false;
};

// The progress of a copy goes into the job and past the test hook; a
// cancelled job stops it.
TVtStreamCopyProgressEvent VfsCopyProgressOf(TJob* AJob)
{
  return [AJob](std::int64_t ACompleted, std::int64_t ATotal, bool& ACancelled) {
    if (AJob) {
      AJob->SetProgressMax(ATotal);
      AJob->SetProgressPosition(ACompleted);
    }
    if (LocalCopyHook) LocalCopyHook(AJob, ACompleted);
    ACancelled = AJob && AJob->IsCancelled();
  };
}

// Raises for a failed step: a cancelled job ends cancelled, anything else
// with the system's error.
[[noreturn]] void VfsRaiseCopyError(TJob* AJob, int AError)
{
  if (AJob && AJob->IsCancelled()) CheckForCancel(AJob);
  RaiseLastOSError(AError);
}

// How a written file is dressed: Old describes the file it replaces (null
// for a new one), Made the new target as it was created (null for a file
// made beside the target), so that a mode it has already is not set again.
using TVfsDressFunc = std::function<bool(int AFd, const struct stat* AOld, const struct stat* AMade)>;
using TVfsFillFunc = std::function<bool(int AFd)>;

// Fills and dresses the open file AFd; false with errno (ECANCELED when the
// job was cancelled). What AFill or ADress raise passes on.
bool VfsFillAndDress(TJob* AJob, int AFd, const struct stat* AOld, const struct stat* AMade, const TVfsFillFunc& AFill,
                     const TVfsDressFunc& ADress)
{
  if (!AFill(AFd) || !ADress(AFd, AOld, AMade)) return false;
  if (AJob && AJob->IsCancelled()) {
    errno = ECANCELED;
    return false;
  }
  if (LocalCopyHook) LocalCopyHook(AJob, -1);  // complete, not yet in place
  if (AJob && AJob->IsCancelled()) {
    errno = ECANCELED;
    return false;
  }
  return true;
}

// Writes the entry AName of the folder ADir (see the head of the file).
// ASync flushes a new target too (a move deletes its source afterwards). A
// new target gets the permission bits ANewMode (less the umask), as a file
// created there with them would. Without ADressed the dressing is told how a
// new target was made; with it, the dressing is told nothing and leaves the
// finished file's status there. Answers whether something lay at the name
// before.
bool VfsWriteLocalTarget(TJob* AJob, int ADir, const std::string& AName, bool ASync, const TVfsFillFunc& AFill,
                         const TVfsDressFunc& ADress, mode_t ANewMode = 0666, const struct stat* ADressed = nullptr)
{
  struct stat old;
  const bool exists = fstatat(ADir, AName.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) RaiseLastOSError();
  if (exists && S_ISDIR(old.st_mode)) RaiseLastOSError(EISDIR);
  // Only a regular file passes its look on: never a link, pipe or device.
  const bool replacing = exists && S_ISREG(old.st_mode);
  std::string temp;
  const int fd = VtCreateSiblingTempAt(ADir, AName, temp);
  if (fd < 0) RaiseLastOSError();
  // A new target: the temporary's 0600 becomes the new file's mode first, so
  // the dressing sees the file as a new one made there.
  struct stat made;
  const mode_t newMode = ANewMode & ~static_cast<mode_t>(VtProcessUmask());
  if (!exists && ((newMode != 0600 && fchmod(fd, newMode) != 0) || fstat(fd, &made) != 0)) {
    const int error = errno;
    close(fd);
    unlinkat(ADir, temp.c_str(), 0);
    RaiseLastOSError(error);
  }
  const struct stat* madeNew = !exists && !ADressed ? &made : nullptr;
  bool done;
  {
    const auto dropOnFailure = VtOnScopeFail([&] {
      close(fd);
      unlinkat(ADir, temp.c_str(), 0);
    });
    done = VfsFillAndDress(AJob, fd, replacing ? &old : nullptr, madeNew, AFill, ADress) &&
           ((!ASync && !exists) || VtFlushBeforeRename(fd, ADir));
  }
  int error = errno;
  if (close(fd) != 0 && done) {
    done = false;
    error = errno;
  }
  if (done && renameat(ADir, temp.c_str(), ADir, AName.c_str()) != 0) {
    done = false;
    error = errno;
  }
  if (!done) {
    unlinkat(ADir, temp.c_str(), 0);
    VfsRaiseCopyError(AJob, error);
  }
  // A replaced file's data was flushed before the rename, so a power loss
  // leaves its old content or its new one; only a move, which deletes its
  // source next, needs the rename itself on disk.
  if (ASync) fsync(ADir);
  return exists;
}

// Copies AStream from its position into AFd.
bool VfsFillFromStream(TJob* AJob, TStream& AStream, int AFd)
{
  const TVtStreamCopyProgressEvent progress = VfsCopyProgressOf(AJob);
  const std::int64_t total = AStream.Size();
  std::int64_t done = AStream.Position();
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const std::int64_t n = AStream.Read(buffer.data(), static_cast<std::int64_t>(buffer.size()));
    if (n <= 0) break;
    for (std::int64_t written = 0; written < n;) {
      const ssize_t w = write(AFd, buffer.data() + written, static_cast<std::size_t>(n - written));
      if (w < 0 && errno != EINTR) return false;
      if (w > 0) written += w;
    }
    done += n;
    bool cancelled = false;
    progress(done, total, cancelled);
    if (cancelled) {
      errno = ECANCELED;
      return false;
    }
  }
  return true;
}

// Gives AFd the permission bits AMode unless it was made with them.
bool VfsSetModeOnce(int AFd, mode_t AMode, const struct stat* AMade)
{
  return (AMade && (AMade->st_mode & 07777) == AMode) || fchmod(AFd, AMode) == 0;
}

// The mode and time a template from any store gives a local file: its time
// when set, and its permission bits when it has a mode; set-user-id,
// set-group-id and sticky bits only from a local template.
bool VfsDressFromTemplate(int AFd, IVfsEntry* ATemplate, const struct stat* AMade)
{
  if (!ATemplate) return true;
  if (const std::uint16_t mode = ATemplate->UnixMode(); mode != 0) {
    const mode_t mask = ATemplate->IsLocal() ? 07777 : 0777;
    if (!VfsSetModeOnce(AFd, mode & mask, AMade)) return false;
  }
  if (const TDateTime time = ATemplate->LastModified(); time != 0) {
    const timespec when = VtTimeToTimespec(DateTimeToVtTime(time));
    const timespec times[2] = {when, when};
    if (futimens(AFd, times) != 0) return false;
  }
  return true;
}

// The look of a file that only gets new data: a replaced file keeps its
// owner (where permitted) and mode, made writable for its owner as a cleared
// read-only flag asks; a new one keeps the mode it was created with.
bool VfsKeepLook(int AFd, const struct stat* AOld)
{
  if (!AOld) return true;
  if (fchown(AFd, AOld->st_uid, AOld->st_gid) != 0 && errno != EPERM && errno != EINVAL) return false;
  return fchmod(AFd, (AOld->st_mode & 07777) | S_IWUSR) == 0;
}

// The folder part and the name of a local path.
struct TVfsLocalName {
  std::string Folder;
  std::string Name;
};
TVfsLocalName VfsSplitLocal(const std::string& APath)
{
  std::string folder = VtExtractFileDir(APath);
  return {folder.empty() ? std::string("/") : folder, VtExtractFileName(APath)};
}

// Copies the regular file ASourceName of the folder ASourceDir (a final link
// followed) into the entry AName of ADir with its mode and times, as
// VfsWriteLocalTarget writes. A new target is made with the source's
// permission bits, so it is never open to more people than the source, and
// its mode is set only when the umask or set-id bits make it differ.
// AWritten receives the finished file's status.
void VfsCopyLocalFileAt(TJob* AJob, int ASourceDir, const std::string& ASourceName, int ADir, const std::string& AName,
                        bool ASync, struct stat& AWritten)
{
  struct stat st;
  TVtFdGuard src(VtOpenRegularFileAt(ASourceDir, ASourceName, true, st));
  if (src.Fd() < 0) RaiseLastOSError();
  if (AJob) AJob->SetProgressMax(st.st_size);
  const TVtStreamCopyProgressEvent progress = VfsCopyProgressOf(AJob);
  const mode_t mode = st.st_mode & 07777;
  VfsWriteLocalTarget(
      AJob, ADir, AName, ASync, [&](int AFd) { return VtCopyFileData(src.Fd(), AFd, st.st_size, progress); },
      [&](int AFd, const struct stat*, const struct stat*) {
        const timespec times[2] = {st.st_atim, st.st_mtim};
        if (futimens(AFd, times) != 0 || fstat(AFd, &AWritten) != 0) return false;
        if ((AWritten.st_mode & 07777) == mode) return true;
        if (fchmod(AFd, mode) != 0) return false;
        AWritten.st_mode = (AWritten.st_mode & ~mode_t(07777)) | mode;
        return true;
      },
      mode & 0777, &AWritten);
}

}  // namespace

void VfsSetLocalCopyHook(TVfsLocalCopyHook AHook)
{
  LocalCopyHook = std::move(AHook);
}

bool VfsWriteLocalFile(TJob* AJob, const std::string& AFolder, const std::string& AName,
                       const std::function<void(TStream& AFile)>& AWrite, IVfsEntry* ATemplate, bool ASync)
{
  VfsCheckEntryName(AName);
  const TVtFdGuard folder(VfsOpenLocalFolder(AFolder));
  return VfsWriteLocalTarget(
      AJob, folder.Fd(), AName, ASync,
      [&](int AFd) {
        THandleStream file(AFd);
        AWrite(file);
        return true;
      },
      [&](int AFd, const struct stat* AOld, const struct stat* AMade) {
        return VfsKeepLook(AFd, AOld) && VfsDressFromTemplate(AFd, ATemplate, AMade);
      });
}

void CopyAttributesToLocalEntry(IVfsEntry* ATemplate, const std::string& APath)
{
  if (!ATemplate) return;
  struct stat st;
  // A link there is left alone: neither its target's mode nor time change.
  if (lstat(APath.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
  if (const TDateTime time = ATemplate->LastModified(); time != 0) VtSetFileTime(APath, DateTimeToVtTime(time), false);
  if (const std::uint16_t mode = ATemplate->UnixMode(); mode != 0)
    chmod(APath.c_str(), mode & (ATemplate->IsLocal() ? 07777 : 0777));
}

void TVfsLocalResource::PutFile(TJobConnection*, TResourceJob* AJob, const std::string& ALocalFile,
                                IVfsEntryEx* ADestDir, const std::string& AName, IVfsEntry* ATemplate)
{
  VfsCheckEntryName(AName);
  struct stat st;
  TVtFdGuard src(VtOpenRegularFileAt(AT_FDCWD, ALocalFile, false, st));
  if (src.Fd() < 0) RaiseLastOSError();
  if (AJob) AJob->SetProgressMax(st.st_size);
  const TVtStreamCopyProgressEvent progress = VfsCopyProgressOf(AJob);
  const TVfsCopyFolder folder(GetLocalSpec(ADestDir), AJob);
  VfsWriteLocalTarget(
      AJob, folder.Fd(), AName, false, [&](int AFd) { return VtCopyFileData(src.Fd(), AFd, st.st_size, progress); },
      [&](int AFd, const struct stat* AOld, const struct stat* AMade) {
        return VfsKeepLook(AFd, AOld) && VfsDressFromTemplate(AFd, ATemplate, AMade);
      });
  UpdateLocalEntryAttributes(ADestDir, AnsiClean(AName), {ueoForceChanged});
}

void TVfsLocalResource::PutStream(TJobConnection*, TResourceJob* AJob, TStream* AStream, IVfsEntryEx* ADestDir,
                                  const std::string& AName, IVfsEntry* ATemplate)
{
  VfsWriteLocalFile(
      AJob, GetLocalSpec(ADestDir), AName,
      [&](TStream& AFile) {
        if (!VfsFillFromStream(AJob, *AStream, static_cast<THandleStream&>(AFile).Handle()))
          VfsRaiseCopyError(AJob, errno);
      },
      ATemplate);
  UpdateLocalEntryAttributes(ADestDir, AnsiClean(AName), {ueoForceChanged});
}

void TVfsLocalResource::CopyTo(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* ASource, IVfsEntryEx* ADestDir,
                               const std::string& ANewName, TVfsCopyOptions)
{
  VfsCheckEntryName(ANewName);
  const TVfsLocalName source = VfsSplitLocal(GetLocalSpec(ASource));
  const std::string destFolder = GetLocalSpec(ADestDir);
  const TVfsCopyFolder from(source.Folder, AJob);
  // A copy inside one folder uses one descriptor: a second look-up could
  // drop the first.
  std::optional<TVfsCopyFolder> to;
  if (destFolder != source.Folder) to.emplace(destFolder, AJob);
  const int dir = to ? to->Fd() : from.Fd();
  struct stat written;
  VfsCopyLocalFileAt(AJob, from.Fd(), source.Name, dir, ANewName, false, written);
  // The entry from the copy's own status and a write test inside the open
  // folder: no path is walked again.
  const bool readOnly = faccessat(dir, ANewName.c_str(), W_OK, 0) != 0;
  UpdateLocalEntryFromStat(ADestDir, AnsiClean(ANewName), written, readOnly, {ueoForceChanged});
}

void TVfsLocalResource::MoveTo(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, IVfsEntryEx* ADestDir,
                               const std::string& ANewName)
{
  VfsCheckEntryName(ANewName);
  const TVfsLocalName source = VfsSplitLocal(GetLocalSpec(AEntry));
  const std::string destFolder = GetLocalSpec(ADestDir);
  if (VtIncludeTrailingPathDelimiter(source.Folder) + source.Name == VtIncludeTrailingPathDelimiter(destFolder) + ANewName)
    return;
  const TVtFdGuard from(VfsOpenLocalFolder(source.Folder));
  const TVtFdGuard to(VfsOpenLocalFolder(destFolder));
  // A rename replaces what lies at the target in one step (a link there
  // itself, never what it leads to).
  if (renameat(from.Fd(), source.Name.c_str(), to.Fd(), ANewName.c_str()) != 0) {
    if (errno != EXDEV) RaiseLastOSError();
    // Another volume: a file is copied, flushed and put in place before the
    // source goes; a link is made anew; folders are not carried across.
    struct stat st;
    if (fstatat(from.Fd(), source.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) RaiseLastOSError();
    if (S_ISREG(st.st_mode)) {
      struct stat written;
      VfsCopyLocalFileAt(AJob, from.Fd(), source.Name, to.Fd(), ANewName, true, written);
    } else if (S_ISLNK(st.st_mode)) {
      const std::string target = VtGetSymlinkTarget(GetLocalSpec(AEntry));
      if (target.empty()) RaiseLastOSError();
      if (!VtCreateSymlinkInPlaceAt(to.Fd(), ANewName, target)) RaiseLastOSError();
    } else {
      RaiseLastOSError(EXDEV);
    }
    if (unlinkat(from.Fd(), source.Name.c_str(), 0) != 0) RaiseLastOSError();
  }
  const IVfsEntryExRef child = ADestDir->GetChild(AnsiClean(ANewName), AEntry->EntryType(), true);
  child->CloneFrom(AEntry);
  UpdateLocalEntryAttributes(AJob, child.get(), {ueoForceChanged});
  child->EndUpdate();
  if (const IVfsEntryExRef parent = AEntry->ParentEx()) parent->RemoveChild(AEntry);
}
