#include "VtFileAPI.h"

#include "VtFileAPIShell.h"
#include "VtStringLists.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>

TVtReplaceFaultHook VtReplaceFileFaultHook = nullptr;

namespace {

std::atomic<std::uint32_t> ManualTempId{0};

// Bytes per copy step: the granularity of progress notices.
constexpr std::size_t CopyChunk = 1 << 20;

std::string UpperHex(std::uint64_t Value)
{
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(Value));
  return buffer;
}

// Keeps errno across clean-up calls that may change it.
class TErrnoKeeper {
public:
  TErrnoKeeper() : FErrno(errno) {}
  ~TErrnoKeeper() { errno = FErrno; }

private:
  int FErrno;
};

void CloseKeepingErrno(int Fd)
{
  TErrnoKeeper keep;
  close(Fd);
}

int OpenAtRetrying(int Dir, const std::string& Name, int Flags, mode_t Mode = 0)
{
  int fd;
  do fd = openat(Dir, Name.c_str(), Flags | O_CLOEXEC, Mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

int OpenRetrying(const std::string& Path, int Flags, mode_t Mode = 0)
{
  return OpenAtRetrying(AT_FDCWD, Path, Flags, Mode);
}

bool WriteAll(int Fd, const char* Buffer, std::size_t Count)
{
  while (Count > 0) {
    const ssize_t n = write(Fd, Buffer, Count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    Buffer += n;
    Count -= static_cast<std::size_t>(n);
  }
  return true;
}

// The process umask, read without changing it (umask() would, racing other
// threads). A copy asks for each new file: one read into a buffer on the
// stack (the mask is among the first lines), no stream.
mode_t ProcessUmask()
{
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 022;
  char buffer[1024];
  ssize_t n;
  do n = read(fd, buffer, sizeof buffer - 1);
  while (n < 0 && errno == EINTR);
  close(fd);
  if (n <= 0) return 022;
  buffer[n] = 0;
  const char* line = buffer;
  while (line && std::strncmp(line, "Umask:", 6) != 0)
    if ((line = std::strchr(line, '\n'))) ++line;
  return line ? static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8)) : 022;
}

TVtTime StatTimeToVtTime(std::time_t Seconds)
{
  if (Seconds >= std::numeric_limits<std::int32_t>::min() && Seconds <= std::numeric_limits<std::int32_t>::max())
    return FileDateToVtTime(static_cast<std::int32_t>(Seconds));
  // Past the 32-bit file dates: the current zone offset is as close as we get.
  return VtUTCToLocalTime(UnixTimeToVtTime(Seconds));
}

// Path with its final links followed to the entry they lead to, which need not
// exist: a dangling link leads to the file it names. Path itself when it is no
// link. False (errno set) when a link cannot be read or there are too many.
bool ResolveFinalLink(const std::string& Path, std::string& Result)
{
  constexpr int MaxLinks = 40;  // the kernel's own limit
  Result = Path;
  for (int links = 0; links < MaxLinks; ++links) {
    struct stat st;
    if (lstat(Result.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    const std::string text = VtGetSymlinkTarget(Result);
    if (text.empty()) return false;
    Result = text[0] == '/' ? text : VtExtractFilePath(Result) + text;
  }
  errno = ELOOP;
  return false;
}

// An entry named relative to an open folder; AT_FDCWD and a path name the
// entry of a path.
struct TAt {
  int Dir;
  std::string Name;
};

void SyncFolderOf(const TAt& Entry)
{
  const std::string folder = VtExtractFileDir(Entry.Name);
  const int fd = OpenAtRetrying(Entry.Dir, folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// A name beside Target for a new entry that is renamed over Target once it is
// complete: a sibling temporary's name (VtIsSiblingTempName), unique in this
// process, and only ever created exclusively.
std::string SiblingName(const std::string& Target)
{
  return VtExtractFilePath(Target) + "." + STempFilePrefix() + UpperHex(static_cast<std::uint64_t>(getpid())) + "_" +
         UpperHex(ManualTempId.fetch_add(1) + 1u);
}

void RemoveStaleSiblingsOnce(int Dir);

// Tries free sibling names of Target until Make(Dir, Name) creates one
// (failing with EEXIST while a name is taken); false with errno otherwise.
// The folder's stale sibling temporaries go first.
constexpr int MaxSiblingAttempts = 1000;

template <typename TMake>
bool CreateSibling(const TAt& Target, std::string& Name, TMake Make)
{
  {
    TErrnoKeeper keep;
    const std::string folder = VtExtractFileDir(Target.Name);
    if (folder.empty()) {
      RemoveStaleSiblingsOnce(Target.Dir);
    } else {
      const int fd = OpenAtRetrying(Target.Dir, folder, O_RDONLY | O_DIRECTORY);
      if (fd >= 0) {
        RemoveStaleSiblingsOnce(fd);
        close(fd);
      }
    }
  }
  for (int attempt = 0; attempt < MaxSiblingAttempts; ++attempt) {
    Name = SiblingName(Target.Name);
    if (Make(Target.Dir, Name.c_str())) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// Makes a new entry beside Target with Make (a link, a named pipe) and renames
// it over Target, so that Target is replaced in one step. False with errno.
template <typename TMake>
bool MakeInPlaceOf(const TAt& Target, TMake Make)
{
  std::string name;
  if (!CreateSibling(Target, name, Make)) return false;
  const bool renamed = renameat(Target.Dir, name.c_str(), Target.Dir, Target.Name.c_str()) == 0;
  // Also after success: rename leaves both names when they are hard links of one file.
  TErrnoKeeper keep;
  unlinkat(Target.Dir, name.c_str(), 0);
  return renamed;
}

// A new file (mode 0600) beside a target, to be renamed over it once complete.
// Removed again unless committed.
class TSiblingTemp {
public:
  explicit TSiblingTemp(const TAt& Target) : FDir(Target.Dir)
  {
    FFd = VtCreateSiblingTempAt(Target.Dir, Target.Name, FName);
    if (FFd < 0) FName.clear();
  }
  TSiblingTemp(const TSiblingTemp&) = delete;
  TSiblingTemp& operator=(const TSiblingTemp&) = delete;
  ~TSiblingTemp()
  {
    TErrnoKeeper keep;
    if (FFd >= 0) close(FFd);
    if (!FName.empty()) unlinkat(FDir, FName.c_str(), 0);
  }

  bool Valid() const { return FFd >= 0; }
  int Fd() const { return FFd; }

  // Flushes (when Sync), closes and renames over Target; false with errno set.
  bool Commit(const TAt& Target, bool Sync)
  {
    if (Sync && fsync(FFd) != 0) return false;
    const int fd = FFd;
    FFd = -1;
    if (close(fd) != 0) return false;
    if (renameat(FDir, FName.c_str(), Target.Dir, Target.Name.c_str()) != 0) return false;
    FName.clear();
    if (Sync) SyncFolderOf(Target);
    return true;
  }

private:
  int FDir;
  std::string FName;
  int FFd = -1;
};

// Opens a regular file for reading. Its type is checked before it is opened,
// and the open itself never waits (a pipe swapped in meanwhile would block a
// plain open for ever): the descriptor is made blocking only once it is known
// to be a regular file. Stat receives its facts. -1 with errno: EISDIR for a
// folder, ELOOP for a link not followed, ENOTSUP for a pipe, socket or device.
int OpenRegularAt(const TAt& File, bool FollowLink, struct stat& Stat)
{
  if (fstatat(File.Dir, File.Name.c_str(), &Stat, FollowLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (S_ISREG(Stat.st_mode)) {
    const int fd = OpenAtRetrying(File.Dir, File.Name, O_RDONLY | O_NONBLOCK | (FollowLink ? 0 : O_NOFOLLOW));
    if (fd < 0) return -1;
    // Opened with no other status flag, so none but O_NONBLOCK is cleared.
    if (fstat(fd, &Stat) == 0 && S_ISREG(Stat.st_mode) && fcntl(fd, F_SETFL, 0) == 0) return fd;
    CloseKeepingErrno(fd);
    if (S_ISREG(Stat.st_mode)) return -1;  // a system error, errno set
  }
  errno = S_ISDIR(Stat.st_mode) ? EISDIR : S_ISLNK(Stat.st_mode) ? ELOOP : ENOTSUP;
  return -1;
}

// Copies Count bytes at Offset of Src to the same offset of Dst, in the
// kernel while it can (InKernel turns false when it cannot), else by reads and
// writes. Answers the bytes copied (fewer at the end of Src), -1 with errno.
ssize_t CopyRange(int Src, int Dst, off_t Offset, std::size_t Count, bool& InKernel, std::vector<char>& Buffer)
{
  for (;;) {
    if (InKernel) {
      off_t in = Offset, out = Offset;
      const ssize_t n = copy_file_range(Src, &in, Dst, &out, Count, 0);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
      InKernel = false;  // not between these files: reads and writes from here on
    }
    if (Buffer.empty()) Buffer.resize(CopyChunk);
    const ssize_t n = pread(Src, Buffer.data(), std::min(Count, Buffer.size()), Offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n;
    for (ssize_t written = 0; written < n;) {
      const ssize_t w = pwrite(Dst, Buffer.data() + written, static_cast<std::size_t>(n - written), Offset + written);
      if (w < 0 && errno != EINTR) return -1;
      if (w > 0) written += w;
    }
    return n;
  }
}

// Copies all of Src into the empty file Dst: a file below one copy step as
// it is, a larger one as a clone where the file system allows, else only the
// data regions (SEEK_DATA / SEEK_HOLE), so that holes
// stay holes, and Dst is given Src's size at the end. Progress counts file
// offsets, holes included. False with errno; ECANCELED when OnProgress
// cancelled.
bool CopyData(int Src, int Dst, std::int64_t Total, const TVtStreamCopyProgressEvent& OnProgress)
{
  bool inKernel = true;
  std::vector<char> buffer;
  // False (ECANCELED) when OnProgress cancels.
  auto progressed = [&](std::int64_t ADone) {
    bool cancelled = false;
    if (OnProgress) OnProgress(ADone, Total, cancelled);
    if (cancelled) errno = ECANCELED;
    return !cancelled;
  };
  // A small file (Total bytes when it was opened) in one step: a clone or a
  // search for holes would cost more calls than the copy itself.
  if (Total >= 0 && Total < static_cast<std::int64_t>(CopyChunk)) {
    for (off_t offset = 0; offset < Total;) {
      const ssize_t n = CopyRange(Src, Dst, offset, static_cast<std::size_t>(Total - offset), inKernel, buffer);
      if (n < 0) return false;
      if (n == 0) break;
      offset += n;
    }
    return progressed(Total);
  }
  if (ioctl(Dst, FICLONE, Src) == 0) return true;
  for (off_t offset = 0;;) {
    off_t end = std::numeric_limits<off_t>::max();
    const off_t data = lseek(Src, offset, SEEK_DATA);
    if (data >= 0) {
      offset = data;
      const off_t hole = lseek(Src, data, SEEK_HOLE);
      if (hole >= 0) end = hole;
    } else if (errno == ENXIO) {
      break;  // only a hole up to the end
    } else if (errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP) {
      return false;
    }  // else a file system without holes: everything is data
    while (offset < end) {
      const std::size_t step = static_cast<std::size_t>(std::min<off_t>(end - offset, CopyChunk));
      const ssize_t n = CopyRange(Src, Dst, offset, step, inKernel, buffer);
      if (n < 0) return false;
      if (n == 0) break;  // the end of the file
      offset += n;
      if (!progressed(offset)) return false;
    }
    if (end == std::numeric_limits<off_t>::max()) break;
  }
  struct stat st;
  return fstat(Src, &st) == 0 && ftruncate(Dst, st.st_size) == 0;
}

// Copies extended attributes through the given accessors, each failure of a
// single attribute skipped; false when the source's list is empty or unreadable.
template <typename TList, typename TGet, typename TSet>
bool CopyXAttrsWith(TList List, TGet Get, TSet Set, bool UserOnly)
{
  ssize_t size = List(nullptr, 0);
  if (size <= 0) return false;
  std::vector<char> names(static_cast<std::size_t>(size));
  size = List(names.data(), names.size());
  if (size <= 0) return false;
  std::vector<char> value;
  for (std::size_t pos = 0; pos < static_cast<std::size_t>(size);) {
    const char* name = names.data() + pos;
    const std::size_t len = strnlen(name, static_cast<std::size_t>(size) - pos);
    if (len == 0) break;
    pos += len + 1;
    if (UserOnly && std::strncmp(name, "user.", 5) != 0) continue;
    ssize_t valueSize = Get(name, nullptr, 0);
    if (valueSize < 0) continue;
    value.resize(static_cast<std::size_t>(valueSize));
    valueSize = Get(name, value.data(), value.size());
    if (valueSize >= 0) Set(name, value.data(), static_cast<std::size_t>(valueSize));
  }
  return true;
}

// Gives the open file Fd the owner, group and mode of Old. Only a privileged
// process may give a file to another user, so a refused change of owner is
// the normal case when Old belongs to someone else (EPERM), or to a user
// this system cannot name (EINVAL, outside our user namespace): the file then
// stays the caller's and keeps Old's group where the caller may set it.
// Every other failure, and any failure to set the mode, answers false.
bool GiveOwnerAndMode(int Fd, const struct stat& Old)
{
  auto refused = [] { return errno == EPERM || errno == EINVAL; };
  if (fchown(Fd, Old.st_uid, Old.st_gid) != 0) {
    if (!refused()) return false;
    if (fchown(Fd, static_cast<uid_t>(-1), Old.st_gid) != 0 && !refused()) return false;
  }
  // After the owner: a change of owner clears set-id bits.
  return fchmod(Fd, Old.st_mode & 07777) == 0;
}

// User extended attributes (single failures skipped), owner (where
// permitted), mode and both times to the nanosecond, from an open source to
// an open destination. False with errno when the mode or times cannot be set.
bool CopyMetadata(int Src, int Dst, const struct stat& SrcStat)
{
  CopyXAttrsWith([Src](char* L, std::size_t N) { return flistxattr(Src, L, N); },
                 [Src](const char* K, void* V, std::size_t N) { return fgetxattr(Src, K, V, N); },
                 [Dst](const char* K, const void* V, std::size_t N) { return fsetxattr(Dst, K, V, N, 0); }, true);
  const timespec times[2] = {SrcStat.st_atim, SrcStat.st_mtim};
  return GiveOwnerAndMode(Dst, SrcStat) && futimens(Dst, times) == 0;
}

// The look of a file that only gets new data: an existing file keeps its
// owner and mode, a new one gets 0666 less the umask (as a file made by
// VtFileCreate).
bool KeepLook(int Fd, const struct stat* Old, bool InPlace)
{
  if (InPlace) return true;
  if (Old) return GiveOwnerAndMode(Fd, *Old);
  return fchmod(Fd, 0666 & ~ProcessUmask()) == 0;
}

// Rewrites the regular file Target (Old: its facts) where it is, for a folder
// that takes no new file. The old contents are first copied to the private
// temporary folder and are put back when Fill or Dress fails or raises; the
// copy is removed afterwards, or kept and named in the error when they cannot
// be put back.
template <typename TFill, typename TDress>
TVtWriteResult RewriteInPlace(const TAt& Target, const struct stat& Old, TFill Fill, TDress Dress)
{
  struct stat st;
  TVtFdGuard file(OpenAtRetrying(Target.Dir, Target.Name, O_RDWR | O_NOFOLLOW));
  if (file.Fd() < 0) RaiseLastOSError();
  if (fstat(file.Fd(), &st) != 0) RaiseLastOSError();
  if (st.st_dev != Old.st_dev || st.st_ino != Old.st_ino) RaiseLastOSError(EAGAIN);  // replaced meanwhile
  const std::string keptName = VtGetTempFilename("", "");
  TVtFdGuard kept(OpenRetrying(keptName, O_RDWR | O_NOFOLLOW));
  if (kept.Fd() < 0 || !CopyData(file.Fd(), kept.Fd(), st.st_size, nullptr)) {
    TErrnoKeeper keep;
    unlink(keptName.c_str());
    RaiseLastOSError();
  }
  auto putBack = [&] {
    if (ftruncate(file.Fd(), 0) != 0 || !CopyData(kept.Fd(), file.Fd(), st.st_size, nullptr) || fsync(file.Fd()) != 0)
      return false;
    unlink(keptName.c_str());
    return true;
  };
  auto raiseKept = [&](int Error) {
    throw EOSError("Writing \"" + Target.Name + "\" failed and its old contents could not be put back; they are kept in \"" +
                       keptName + "\"",
                   0, Error);
  };
  bool written;
  try {
    written = ftruncate(file.Fd(), 0) == 0 && Fill(file.Fd()) && Dress(file.Fd(), &Old, true) && fsync(file.Fd()) == 0;
  } catch (...) {
    if (!putBack()) raiseKept(EIO);
    throw;
  }
  if (!written) {
    const int error = errno;
    if (!putBack()) raiseKept(error);
    RaiseLastOSError(error);
  }
  unlink(keptName.c_str());
  return wrRewrittenInPlace;
}

// Gives Target (not followed when a link) new contents: Fill(Fd) writes them
// into an empty file and Dress(Fd, Old, InPlace) gives it its look, Old being
// the facts of the regular file it replaces (null when there is none). The
// new file is made beside Target and renamed over it in one step, flushed to
// disk first when it replaces a file or Sync asks. Where the folder refuses a
// new file, an existing regular file is rewritten in place. Fill and Dress
// answer false with errno. Raises on failure.
template <typename TFill, typename TDress>
TVtWriteResult WriteFileAt(const TAt& Target, bool Sync, TFill Fill, TDress Dress)
{
  struct stat old;
  const bool exists = fstatat(Target.Dir, Target.Name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && S_ISDIR(old.st_mode)) RaiseLastOSError(EISDIR);
  // Only a regular file passes its look on: never a link, pipe or device.
  const bool replacing = exists && S_ISREG(old.st_mode);
  TSiblingTemp temp(Target);
  if (!temp.Valid()) {
    if (replacing && (errno == EACCES || errno == EPERM)) return RewriteInPlace(Target, old, Fill, Dress);
    RaiseLastOSError();
  }
  if (!Fill(temp.Fd()) || !Dress(temp.Fd(), replacing ? &old : nullptr, false) || !temp.Commit(Target, Sync || replacing))
    RaiseLastOSError();
  return wrReplaced;
}

// Copies the regular file Source to Target, which is replaced as WriteFileAt
// does; with its metadata (VtCopyFile) or data only (VtCopyFileStream).
TVtWriteResult CopyFileAt(const TAt& Source, bool FollowSource, const TAt& Target,
                          const TVtStreamCopyProgressEvent& OnProgress, bool WithMetadata)
{
  struct stat srcStat;
  TVtFdGuard src(OpenRegularAt(Source, FollowSource, srcStat));
  if (src.Fd() < 0) RaiseLastOSError();
  return WriteFileAt(
      Target, false, [&](int Fd) { return CopyData(src.Fd(), Fd, srcStat.st_size, OnProgress); },
      [&](int Fd, const struct stat* Old, bool InPlace) {
        return WithMetadata ? CopyMetadata(src.Fd(), Fd, srcStat) : KeepLook(Fd, Old, InPlace);
      });
}

// As CopyFileAt for paths; a link as Dest keeps linking.
TVtWriteResult CopyFilePath(const std::string& Source, bool FollowSource, const std::string& Dest,
                            const TVtStreamCopyProgressEvent& OnProgress, bool WithMetadata)
{
  std::string target;
  if (!ResolveFinalLink(Dest, target)) RaiseLastOSError();
  return CopyFileAt({AT_FDCWD, Source}, FollowSource, {AT_FDCWD, target}, OnProgress, WithMetadata);
}

// The text stored in the link Name of Dir; empty on failure.
std::string ReadLinkAt(int Dir, const std::string& Name)
{
  std::string result(256, '\0');
  for (;;) {
    const ssize_t n = readlinkat(Dir, Name.c_str(), result.data(), result.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < result.size()) {
      result.resize(static_cast<std::size_t>(n));
      return result;
    }
    result.resize(result.size() * 2);
  }
}

// ---------------------------------------------------------------------------
// Tree walks: relative to folder descriptors, never through a link

// Opens the folder Name of Dir; a link there is not followed unless FollowLink.
int OpenFolderAt(int Dir, const std::string& Name, bool FollowLink = false)
{
  return OpenAtRetrying(Dir, Name, O_RDONLY | O_DIRECTORY | (FollowLink ? 0 : O_NOFOLLOW));
}

// Adds the names in the open folder Fd, but "." and "..", to Names; false with errno.
bool ReadFolderNames(int Fd, std::vector<std::string>& Names)
{
  // A descriptor of its own for the stream, which closes it.
  const int own = OpenFolderAt(Fd, ".");
  if (own < 0) return false;
  DIR* dir = fdopendir(own);
  if (!dir) {
    CloseKeepingErrno(own);
    return false;
  }
  const dirent* entry;
  for (errno = 0; (entry = readdir(dir)) != nullptr; errno = 0)
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) Names.emplace_back(entry->d_name);
  const int error = errno;
  closedir(dir);
  errno = error;
  return error == 0;
}

// Whether the folder Fd lies on a file system that other machines share: the
// process ids in its temporaries' names may be theirs.
bool OnNetworkFileSystem(int Fd)
{
  struct statfs fs;
  if (fstatfs(Fd, &fs) != 0) return true;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x65735546UL:  // FUSE (sshfs and the like)
    case 0x01021997UL:  // 9P
    case 0x00C36400UL:  // Ceph
    case 0x5346414FUL:  // AFS
    case 0x6B414653UL:  // kAFS
    case 0x73757245UL:  // Coda
    case 0x564CUL:      // NCP
    case 0x7461636FUL:  // OCFS2
    case 0x01161970UL:  // GFS2
    case 0x0BD00BD0UL:  // Lustre
      return true;
    default: return false;
  }
}

// Removes the sibling temporaries in the open folder Dir that their owner
// left when it died: names of the exact pattern whose process is gone,
// regular files of this user, looked at and removed relative to Dir without
// following a link. A folder on a shared file system is left alone.
void RemoveStaleSiblings(int Dir)
{
  std::vector<std::string> names;
  if (OnNetworkFileSystem(Dir) || !ReadFolderNames(Dir, names)) return;
  const uid_t uid = getuid();
  for (const std::string& name : names) {
    pid_t owner;
    struct stat st;
    if (!VtIsSiblingTempName(name, &owner) || owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH ||
        fstatat(Dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != uid)
      continue;
    unlinkat(Dir, name.c_str(), 0);
  }
}

// RemoveStaleSiblings, at most once every few seconds per folder: a folder
// that many files are written into is read once for a run of them. A folder
// is told by its device, inode and path, so one made where another was
// removed, or at another place with its inode, is read at once.
void RemoveStaleSiblingsOnce(int Dir)
{
  constexpr auto Interval = std::chrono::seconds(5);
  constexpr std::size_t MaxKept = 1024;
  struct TKey {
    dev_t Dev;
    ino_t Ino;
    std::string Path;
    auto operator<=>(const TKey&) const = default;
  };
  static std::mutex lock;
  static std::map<TKey, std::chrono::steady_clock::time_point> done;
  struct stat st;
  if (fstat(Dir, &st) != 0) return;
  char path[PATH_MAX];
  const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(Dir)).c_str(), path, sizeof path);
  TKey key{st.st_dev, st.st_ino, length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string()};
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> guard(lock);
    if (done.size() >= MaxKept) std::erase_if(done, [&](const auto& AItem) { return now - AItem.second >= Interval; });
    if (done.size() >= MaxKept) done.clear();
    auto [item, added] = done.try_emplace(std::move(key), now);
    if (!added && now - item->second < Interval) return;
    item->second = now;
  }
  RemoveStaleSiblings(Dir);
}

// The folders from a walk's top down to where it is, as descriptors. Only the
// deepest MaxOpen stay open, so a deep tree needs no more descriptors than a
// shallow one; a closed folder is opened again through ".." of the folder
// below it when the walk climbs back, and must still be the same folder
// (device and inode): a folder moved away meanwhile ends the climb (ESTALE)
// instead of leading elsewhere.
class TFolderStack {
public:
  TFolderStack() = default;
  TFolderStack(const TFolderStack&) = delete;
  TFolderStack& operator=(const TFolderStack&) = delete;
  ~TFolderStack()
  {
    for (const TFrame& frame : FFrames)
      if (frame.Fd >= 0) CloseKeepingErrno(frame.Fd);
  }

  // Takes over the open folder Fd, whose facts are Stat.
  void Push(int Fd, const struct stat& Stat)
  {
    FFrames.push_back({Fd, Stat.st_dev, Stat.st_ino});
    if (FFrames.size() > MaxOpen) {
      TFrame& distant = FFrames[FFrames.size() - 1 - MaxOpen];
      if (distant.Fd >= 0) close(distant.Fd);
      distant.Fd = -1;
    }
  }
  int Top() const { return FFrames.back().Fd; }

  // Closes the deepest folder; false (errno set) when the one above it cannot be reached again.
  bool Pop()
  {
    const TFrame top = FFrames.back();
    FFrames.pop_back();
    bool reached = true;
    if (!FFrames.empty() && FFrames.back().Fd < 0) {
      TFrame& parent = FFrames.back();
      const int fd = OpenFolderAt(top.Fd, "..");
      struct stat st;
      if (fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == parent.Dev && st.st_ino == parent.Ino) {
        parent.Fd = fd;
      } else {
        if (fd >= 0) close(fd);
        errno = ESTALE;
        reached = false;
      }
    }
    CloseKeepingErrno(top.Fd);
    return reached;
  }

private:
  struct TFrame {
    int Fd;
    dev_t Dev;
    ino_t Ino;
  };
  static constexpr std::size_t MaxOpen = 32;
  std::vector<TFrame> FFrames;
};

using TWalkEntry = TVtWalkEntry;
using TTreeVisitor = TVtTreeVisitor;

// Walks the tree below the folder Name of Dir (a link there is followed only
// when FollowTop; Path names the folder in reports), handing every entry to
// Visitor, the entries of a folder before its Leave. Each entry is examined
// without following links and each folder opened relative to its parent with
// O_NOFOLLOW, so a folder swapped for a link during the walk is never
// entered. The walk keeps its own stack: a tree's depth is bounded by memory,
// not by the call stack or by descriptors. Entries that vanish during the walk
// are skipped. False (errno set) when the top folder cannot be opened or read,
// or a folder moved away during the walk cannot be reached again.
bool WalkTree(int Dir, const std::string& Name, const std::string& Path, bool FollowTop, TTreeVisitor& Visitor)
{
  struct TLevel {
    std::string Name;                // in its parent
    struct stat Stat;
    std::size_t PathLength;          // of its own path
    std::vector<std::string> Names;  // entries still to visit, the last first
  };
  TFolderStack folders;
  std::vector<TLevel> levels;
  std::string path = Path;

  // Opens and reads the folder Child of Parent and makes it the current one.
  auto descend = [&](int Parent, const std::string& Child, bool FollowLink) {
    TLevel level{Child, {}, path.size(), {}};
    const int fd = OpenFolderAt(Parent, Child, FollowLink);
    if (fd < 0) return false;
    if (fstat(fd, &level.Stat) != 0 || !ReadFolderNames(fd, level.Names)) {
      CloseKeepingErrno(fd);
      return false;
    }
    folders.Push(fd, level.Stat);
    levels.push_back(std::move(level));
    return true;
  };

  if (!descend(Dir, Name, FollowTop)) return false;
  while (!levels.empty()) {
    TLevel& level = levels.back();
    if (level.Names.empty()) {
      const TLevel done = std::move(level);
      levels.pop_back();
      if (!folders.Pop()) return false;
      path.resize(done.PathLength);
      if (!levels.empty()) Visitor.Leave({folders.Top(), done.Name, path, done.Stat});
      continue;
    }
    const std::string name = std::move(level.Names.back());
    level.Names.pop_back();
    path.resize(level.PathLength);
    path += '/';
    path += name;
    const int folder = folders.Top();
    struct stat st;
    const TWalkEntry entry{folder, name, path, st};
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      st = {};
      if (error != ENOENT) Visitor.Failed(entry, error);
    } else if (!S_ISDIR(st.st_mode)) {
      Visitor.Visit(entry);
    } else if (descend(folder, name, false)) {
      if (!Visitor.Enter({folder, name, path, levels.back().Stat})) {
        levels.pop_back();
        folders.Pop();  // back to a folder that is still open
      }
    } else if ((errno == ENOTDIR || errno == ELOOP) && fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               !S_ISDIR(st.st_mode)) {
      Visitor.Visit(entry);  // no longer a folder: swapped since it was examined
    } else {
      Visitor.Failed(entry, errno);
    }
  }
  return true;
}

// Removes every entry of a tree. Failures are skipped: what stays makes the
// removal of its folder fail.
class TTreeEraser : public TTreeVisitor {
public:
  void Visit(const TWalkEntry& Entry) override { unlinkat(Entry.Folder, Entry.Name.c_str(), 0); }
  void Leave(const TWalkEntry& Entry) override { unlinkat(Entry.Folder, Entry.Name.c_str(), AT_REMOVEDIR); }
  // A folder that cannot be read may still be empty.
  void Failed(const TWalkEntry& Entry, int) override { unlinkat(Entry.Folder, Entry.Name.c_str(), AT_REMOVEDIR); }
};

// Deletes the entry Name of Dir, a folder with everything inside; a link is
// removed, never followed. The result is that of removing Name itself.
bool EraseAt(int Dir, const std::string& Name)
{
  struct stat st;
  if (fstatat(Dir, Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(st.st_mode)) return unlinkat(Dir, Name.c_str(), 0) == 0;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  TTreeEraser eraser;
  WalkTree(Dir, Name, Name, false, eraser);
  return unlinkat(Dir, Name.c_str(), AT_REMOVEDIR) == 0;
}

// Gives files of mode 0 the mode 0666.
class TModeFixer : public TTreeVisitor {
public:
  void Visit(const TWalkEntry& Entry) override
  {
    if (!S_ISLNK(Entry.Stat.st_mode) && (Entry.Stat.st_mode & 07777) == 0)
      fchmodat(Entry.Folder, Entry.Name.c_str(), 0666, AT_SYMLINK_NOFOLLOW);
  }
};

// Copies the entries of a tree into a destination folder whose own stack of
// folders follows the walk. What cannot be copied is left out and reported
// at the end; a cancel stops at once.
class TTreeCopier : public TTreeVisitor {
public:
  explicit TTreeCopier(const TVtStreamCopyProgressEvent& OnProgress) : FOnProgress(OnProgress) {}

  // Opens the destination folder (a link there is followed); false with errno.
  bool Start(const std::string& Dest)
  {
    const int fd = OpenFolderAt(AT_FDCWD, Dest, true);
    if (fd < 0) return false;
    if (fstat(fd, &FDestTop) != 0) {
      CloseKeepingErrno(fd);
      return false;
    }
    FDest.Push(fd, FDestTop);
    return true;
  }

  bool Enter(const TWalkEntry& Entry) override
  {
    // The destination inside the source would be copied into itself without end.
    if (Entry.Stat.st_dev == FDestTop.st_dev && Entry.Stat.st_ino == FDestTop.st_ino) return LeaveOut(Entry.Path, EINVAL);
    if (mkdirat(FDest.Top(), Entry.Name.c_str(), 0777) != 0 && errno != EEXIST) return LeaveOut(Entry.Path, errno);
    const int fd = OpenFolderAt(FDest.Top(), Entry.Name);  // an existing link there is not followed
    struct stat st;
    if (fd < 0) return LeaveOut(Entry.Path, errno);
    if (fstat(fd, &st) != 0) {
      CloseKeepingErrno(fd);
      return LeaveOut(Entry.Path, errno);
    }
    FDest.Push(fd, st);
    return true;
  }

  void Leave(const TWalkEntry& Entry) override
  {
    if (FDest.Pop()) return;
    // The destination moved away: nothing more can go into it.
    LeaveOut(Entry.Path, errno);
    Finish();
  }

  void Visit(const TWalkEntry& Entry) override
  {
    const TAt source{Entry.Folder, Entry.Name}, target{FDest.Top(), Entry.Name};
    bool copied = true;
    try {
      switch (Entry.Stat.st_mode & S_IFMT) {
        case S_IFREG: CopyFileAt(source, false, target, FOnProgress, true); break;
        case S_IFLNK: {
          const std::string text = ReadLinkAt(source.Dir, source.Name);
          copied = !text.empty() && MakeInPlaceOf(target, [&](int Dir, const char* Name) {
            return symlinkat(text.c_str(), Dir, Name) == 0;
          });
          break;
        }
        case S_IFIFO:
          copied = MakeInPlaceOf(target, [&](int Dir, const char* Name) {
            return mkfifoat(Dir, Name, Entry.Stat.st_mode & 07777) == 0;
          });
          break;
        default:  // sockets and devices have no contents to copy
          errno = ENOTSUP;
          copied = false;
      }
    } catch (const EOSError& E) {
      if (E.ErrorCode == ECANCELED) throw;
      errno = E.ErrorCode;
      copied = false;
    }
    if (!copied) LeaveOut(Entry.Path, errno);
  }

  void Failed(const TWalkEntry& Entry, int Error) override { LeaveOut(Entry.Path, Error); }

  // Notes an item left out; false, for Enter.
  bool LeaveOut(const std::string& Path, int Error)
  {
    FLeftOut.push_back({Path, Error});
    return false;
  }
  // Raises EVtCopyDirError when anything was left out.
  void Finish()
  {
    if (!FLeftOut.empty()) throw EVtCopyDirError(std::move(FLeftOut));
  }

private:
  const TVtStreamCopyProgressEvent& FOnProgress;
  TFolderStack FDest;
  struct stat FDestTop {};
  std::vector<EVtCopyDirError::TItem> FLeftOut;
};

// ---------------------------------------------------------------------------
// Trash

std::string PercentEncodePath(const std::string& Path)
{
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string result;
  for (const unsigned char c : Path) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      result += static_cast<char>(c);
    } else {
      result += '%';
      result += Hex[c >> 4];
      result += Hex[c & 15];
    }
  }
  return result;
}

// The longest name of an item in the trash: its restore information is
// named after it with ".trashinfo" added, and names are at most 255 bytes.
constexpr std::size_t MaxTrashName = 255 - 10;

// "name.ext" as the N-th candidate in the trash: "name.N.ext" ("name.N"
// without extension). A name too long for the trash is cut (at the start of a
// character, keeping a short extension); the restore information keeps the
// full name.
std::string TrashCandidate(const std::string& Name, int N)
{
  const std::string counter = N == 1 ? "" : "." + std::to_string(N);
  const std::size_t dot = Name.rfind('.');
  const bool hasExt = dot != std::string::npos && dot != 0 && Name.size() - dot <= MaxTrashName / 4;
  std::string stem = hasExt ? Name.substr(0, dot) : Name;
  const std::string ext = hasExt ? Name.substr(dot) : "";
  if (stem.size() + counter.size() + ext.size() > MaxTrashName) {
    std::size_t keep = MaxTrashName - counter.size() - ext.size();
    while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
    stem.resize(keep);
  }
  return stem + counter + ext;
}

bool MakePrivateDir(const std::string& Path)
{
  if (mkdir(Path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  return lstat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

// Prepares TrashDir with its "files" and "info" folders (and, with Parents,
// the folders above it); false when it is unusable. A trash prepared once in
// this process is not made and looked at again for every item a run
// deletes: Dev receives the device it was found on then. Forget drops it, so
// a trash removed meanwhile is made again.
class TPreparedTrash {
public:
  static bool Prepare(const std::string& TrashDir, bool Parents, dev_t& Dev)
  {
    {
      std::lock_guard guard(Lock());
      if (const auto found = Folders().find(TrashDir); found != Folders().end()) {
        Dev = found->second;
        return true;
      }
    }
    struct stat st;
    if ((Parents && !VtForceDirs(VtExtractFileDir(TrashDir))) || !MakePrivateDir(TrashDir) ||
        !MakePrivateDir(TrashDir + "/files") || !MakePrivateDir(TrashDir + "/info") || stat(TrashDir.c_str(), &st) != 0)
      return false;
    Dev = st.st_dev;
    std::lock_guard guard(Lock());
    Folders()[TrashDir] = Dev;
    return true;
  }
  static void Forget(const std::string& TrashDir)
  {
    std::lock_guard guard(Lock());
    Folders().erase(TrashDir);
  }

private:
  static std::mutex& Lock()
  {
    static std::mutex lock;
    return lock;
  }
  static std::map<std::string, dev_t>& Folders()
  {
    static std::map<std::string, dev_t> folders;
    return folders;
  }
};

std::string HomeTrashDir()
{
  const std::string dataHome = VtXdgDataHome();
  return dataHome.empty() ? std::string() : dataHome + "/Trash";
}

// Moves Item into TrashDir under a name of its own, after writing its restore
// information (InfoPath) with O_EXCL so that concurrent trashing never clashes.
TVtRecycleResult MoveIntoTrash(const std::string& TrashDir, const std::string& Item, const std::string& Name,
                               const std::string& InfoPath)
{
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  const std::string info = "[Trash Info]\nPath=" + PercentEncodePath(InfoPath) + "\nDeletionDate=" + date + "\n";

  constexpr int MaxCandidates = 100000;
  for (int n = 1; n <= MaxCandidates; ++n) {
    const std::string candidate = TrashCandidate(Name, n);
    const std::string infoFile = TrashDir + "/info/" + candidate + ".trashinfo";
    const int fd = OpenRetrying(infoFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return rrFailed;
    }
    const bool written = WriteAll(fd, info.data(), info.size()) && fsync(fd) == 0;
    if (close(fd) != 0 || !written) {
      TErrnoKeeper keep;
      unlink(infoFile.c_str());
      return rrFailed;
    }
    const std::string dest = TrashDir + "/files/" + candidate;
    int moved = renameat2(AT_FDCWD, Item.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // No RENAME_NOREPLACE on this file system: check, then rename.
      struct stat st;
      if (lstat(dest.c_str(), &st) == 0) errno = EEXIST;
      else moved = rename(Item.c_str(), dest.c_str());
    }
    if (moved == 0) return rrTrashed;
    TErrnoKeeper keep;
    unlink(infoFile.c_str());
    if (errno != EEXIST) return rrFailed;
  }
  errno = EEXIST;
  return rrFailed;
}

// ---------------------------------------------------------------------------
// Temporary folders

// Name of a private temporary folder (after the prefix): the owner's process
// id in hexadecimal, "_" and six characters from mkdtemp.
bool ParsePrivateFolderPid(const std::string& Rest, pid_t& Pid)
{
  const std::size_t underscore = Rest.find('_');
  if (underscore == 0 || underscore == std::string::npos || underscore > 8 || Rest.size() != underscore + 7) return false;
  std::uint64_t pid = 0;
  for (std::size_t i = 0; i < underscore; ++i) {
    const char c = Rest[i];
    const bool digit = c >= '0' && c <= '9';
    if (!digit && (c < 'A' || c > 'F')) return false;
    pid = pid * 16 + static_cast<std::uint64_t>(digit ? c - '0' : c - 'A' + 10);
  }
  if (pid == 0 || pid > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) return false;
  Pid = static_cast<pid_t>(pid);
  return true;
}

// Removes this user's private temporary folders whose process has ended.
// Folders of other users, of running processes and anything that is not such
// a folder are left alone.
void CleanUpTempFolders(const std::string& TempPath)
{
  const std::string prefix = STempFilePrefix();
  const uid_t uid = getuid();
  TVtFdGuard temp(OpenFolderAt(AT_FDCWD, TempPath, true));
  std::vector<std::string> names;
  if (temp.Fd() < 0 || !ReadFolderNames(temp.Fd(), names)) return;
  for (const std::string& name : names) {
    pid_t pid;
    struct stat st;
    if (name.compare(0, prefix.size(), prefix) != 0 || !ParsePrivateFolderPid(name.substr(prefix.size()), pid) ||
        fstatat(temp.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid)
      continue;
    // Called before this process makes its own folder, so one with our id is stale.
    if (pid == getpid() || (kill(pid, 0) != 0 && errno == ESRCH)) EraseAt(temp.Fd(), name);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Errors

void RaiseLastOSError()
{
  RaiseLastOSError(errno);
}

void MacOSCheck(int Status)
{
  if (Status != 0) throw EOSError(SysErrorMessage(Status), 0, Status);
}

// ---------------------------------------------------------------------------
// Status

void ExtractStatData(const struct stat& Stat, TVtFindData& Data)
{
  if (S_ISDIR(Stat.st_mode)) Data.Attr = faDirectory;
  else if (S_ISLNK(Stat.st_mode)) Data.Attr = faSymLink;
  else if (!(Stat.st_mode & S_IWUSR)) Data.Attr = faReadOnly;
  else Data.Attr = 0;
  Data.Dev = static_cast<std::uint32_t>(Stat.st_dev);
  Data.Gid = Stat.st_gid;
  Data.Inode = static_cast<std::int64_t>(Stat.st_ino);
  Data.Mode = static_cast<std::uint16_t>(Stat.st_mode);
  Data.Uid = Stat.st_uid;
  Data.Size = Stat.st_size;
  Data.IsLink = S_ISLNK(Stat.st_mode);
  Data.Time = StatTimeToVtTime(Stat.st_mtime);
}

bool VtGetStat(const std::string& Path, struct stat& Stat)
{
  std::memset(&Stat, 0, sizeof Stat);
  return stat(Path.c_str(), &Stat) == 0;
}

bool VtGetLStat(const std::string& Path, struct stat& Stat)
{
  std::memset(&Stat, 0, sizeof Stat);
  return lstat(Path.c_str(), &Stat) == 0;
}

bool VtGetFStat(int Handle, struct stat& Stat)
{
  std::memset(&Stat, 0, sizeof Stat);
  return fstat(Handle, &Stat) == 0;
}

bool VtFStatHasStamp(int Handle, std::int64_t Size, const std::timespec& Time)
{
  struct stat st;
  return VtGetFStat(Handle, st) && st.st_size == Size && st.st_mtim.tv_sec == Time.tv_sec &&
         st.st_mtim.tv_nsec == Time.tv_nsec;
}

bool VtWriteAll(int Handle, const void* Buffer, std::size_t Count)
{
  std::size_t done = 0;
  while (done < Count) {
    const ssize_t n = ::write(Handle, static_cast<const char*>(Buffer) + done, Count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::int64_t VtPreadAll(int Handle, void* Buffer, std::int64_t Count, std::int64_t Offset)
{
  std::int64_t done = 0;
  while (done < Count) {
    const ssize_t n = ::pread(Handle, static_cast<char*>(Buffer) + done, static_cast<std::size_t>(Count - done),
                              static_cast<off_t>(Offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

bool VtFileExists(const std::string& Path)
{
  struct stat st;
  return VtGetStat(Path, st) && !S_ISDIR(st.st_mode);
}

bool VtDirExists(const std::string& Path)
{
  struct stat st;
  return VtGetStat(Path, st) && S_ISDIR(st.st_mode);
}

bool VtGetFileMode(const std::string& Path, std::uint16_t& Mode)
{
  struct stat st;
  if (!VtGetLStat(Path, st)) return false;
  Mode = static_cast<std::uint16_t>(st.st_mode);
  return true;
}

std::int64_t VtGetFilesize(const std::string& Path)
{
  struct stat st;
  return VtGetStat(Path, st) ? st.st_size : -1;
}

std::int64_t VtGetFilesize(int Handle)
{
  struct stat st;
  return VtGetFStat(Handle, st) ? st.st_size : -1;
}

std::int64_t VtGetFileInode(const std::string& Path)
{
  struct stat st;
  return VtGetLStat(Path, st) ? static_cast<std::int64_t>(st.st_ino) : -1;
}

TVtTime VtGetFileTime(const std::string& Path)
{
  struct stat st;
  return VtGetStat(Path, st) ? StatTimeToVtTime(st.st_mtime) : 0;
}

bool VtFileIsReadonly(const std::string& Path)
{
  return access(Path.c_str(), W_OK) != 0;
}

bool VtIsPipe(const std::string& Path)
{
  struct stat st;
  return VtGetStat(Path, st) && S_ISFIFO(st.st_mode);
}

bool VtIsPipe(TStream& Stream)
{
  const auto* handleStream = dynamic_cast<THandleStream*>(&Stream);
  struct stat st;
  return handleStream && VtGetFStat(handleStream->Handle(), st) && S_ISFIFO(st.st_mode);
}

std::string VtGetSymlinkTarget(const std::string& Path)
{
  return ReadLinkAt(AT_FDCWD, Path);
}

bool VtGetFileAttributesEx(const std::string& Path, TVtFindData& Data)
{
  Data = TVtFindData();
  struct stat st;
  if (!VtGetLStat(Path, st)) return false;
  ExtractStatData(st, Data);
  Data.Name = VtExtractFileName(Path);
  return true;
}

bool VtGetSymlinkTargetAttributes(const std::string& Path, TVtFindData& Data)
{
  Data = TVtFindData();
  struct stat st;
  if (!VtGetStat(Path, st)) return false;
  ExtractStatData(st, Data);
  return true;
}

// ---------------------------------------------------------------------------
// Setters

bool VtSetFileMode(const std::string& Path, std::uint16_t Mode)
{
  return chmod(Path.c_str(), Mode) == 0;
}

bool VtSetFileOwner(const std::string& Path, std::uint32_t Uid, std::uint32_t Gid)
{
  return chown(Path.c_str(), Uid, Gid) == 0;
}

bool VtSetFileFlags(const std::string&, std::uint32_t)
{
  errno = ENOTSUP;
  return false;
}

timespec VtTimeToTimespec(TVtTime Time)
{
  // The wall clock's seconds, then the instant with the offset of that date
  // (as the listings read it), not of today.
  const double wall = (Time - UnixTimeToVtTime(0)) * 86400.0;
  auto whole = static_cast<std::time_t>(std::floor(wall));
  long micros = std::lround((wall - std::floor(wall)) * 1e6);  // to the microsecond
  if (micros >= 1000000) {
    ++whole;
    micros = 0;
  }
  // The offset at the wall clock's reading taken as an instant, then at the
  // instant that gives: localtime_r, unlike mktime, does not read the zone
  // anew on each call (worker threads convert times concurrently).
  const auto offsetAt = [](std::time_t Instant) -> long {
    std::tm local{};
    return localtime_r(&Instant, &local) ? local.tm_gmtoff : 0;
  };
  const std::time_t instant = whole - offsetAt(whole - offsetAt(whole));
  return {instant, micros * 1000};
}

bool VtSetFileTime(const std::string& Path, TVtTime Time, bool FollowLinks)
{
  return VtSetFileTimeAt(AT_FDCWD, Path, Time, FollowLinks);
}

bool VtSetFileTimeAt(int Dir, const std::string& Name, TVtTime Time, bool FollowLinks)
{
  const timespec when = VtTimeToTimespec(Time);
  const timespec times[2] = {when, when};
  return utimensat(Dir, Name.c_str(), times, FollowLinks ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

void VtClearReadonly(const std::string& Path)
{
  struct stat st;
  if (VtGetStat(Path, st) && !(st.st_mode & S_IWUSR)) chmod(Path.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

void VtFileModeFixUp(const std::string& Folder)
{
  TModeFixer fixer;
  WalkTree(AT_FDCWD, Folder, Folder, true, fixer);
}

bool VtWalkTree(const std::string& Folder, TVtTreeVisitor& Visitor)
{
  return WalkTree(AT_FDCWD, Folder, Folder, true, Visitor);
}

// ---------------------------------------------------------------------------
// Creation and opening

int VtFileCreate(const std::string& Path, std::uint32_t Mode)
{
  return OpenRetrying(Path, O_RDWR | O_CREAT | O_TRUNC, Mode);
}

int VtFileOpen(const std::string& Path, std::uint16_t Mode)
{
  static constexpr int Access[] = {O_RDONLY, O_WRONLY, O_RDWR};
  if ((Mode & 3) == 3) {
    errno = EINVAL;
    return -1;
  }
  const int fd = OpenRetrying(Path, Access[Mode & 3]);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    errno = EISDIR;
    return -1;
  }
  if (Mode & fmNoLocking) return fd;
  int lock;
  switch (Mode & 0x70) {
    case fmShareCompat:
    case fmShareExclusive: lock = LOCK_EX; break;
    case fmShareDenyWrite:
    case fmShareDenyNone: lock = LOCK_SH; break;
    default:
      close(fd);
      errno = EINVAL;
      return -1;
  }
  int locked;
  do locked = flock(fd, lock | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  // Only a conflicting holder fails the open; a file system without locks does not.
  if (locked != 0 && (errno == EWOULDBLOCK || errno == EDEADLK)) {
    CloseKeepingErrno(fd);
    return -1;
  }
  return fd;
}

std::int64_t VtFileSeek(int Handle, std::int64_t Offset, int Origin)
{
  static constexpr int Whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (Origin < 0 || Origin > 2) {
    errno = EINVAL;
    return -1;
  }
  return lseek(Handle, Offset, Whence[Origin]);
}

void VtCreateEmptyFile(const std::string& Path)
{
  const int fd = VtFileCreate(Path);
  if (fd < 0) RaiseLastOSError();
  close(fd);
}

bool VtCreateSymlink(const std::string& Target, const std::string& LinkPath)
{
  return symlink(Target.c_str(), LinkPath.c_str()) == 0;
}

TVtWriteResult VtSaveToFile(TStream& Stream, const std::string& Path)
{
  std::string target;
  if (!ResolveFinalLink(Path, target)) RaiseLastOSError();
  return WriteFileAt(
      {AT_FDCWD, target}, true,
      [&Stream](int Fd) {
        THandleStream out(Fd);
        VtStreamCopy(Stream, out);
        return true;
      },
      KeepLook);
}

void VtRewriteFile(const std::string& Path, const std::string& Source)
{
  std::string target;
  if (!ResolveFinalLink(Path, target)) RaiseLastOSError();
  struct stat old;
  if (lstat(target.c_str(), &old) != 0) RaiseLastOSError();
  if (!S_ISREG(old.st_mode)) RaiseLastOSError(S_ISDIR(old.st_mode) ? EISDIR : ENOTSUP);
  struct stat sourceStat;
  TVtFdGuard source(OpenRegularAt({AT_FDCWD, Source}, false, sourceStat));
  if (source.Fd() < 0) RaiseLastOSError();
  RewriteInPlace(
      {AT_FDCWD, target}, old, [&](int Fd) { return CopyData(source.Fd(), Fd, sourceStat.st_size, nullptr); },
      [](int, const struct stat*, bool) { return true; });
}

// ---------------------------------------------------------------------------
// Deleting, renaming, moving, replacing

bool VtDeleteFile(const std::string& Path)
{
  return !Path.empty() && unlink(Path.c_str()) == 0;
}

bool VtDeletePermanently(const std::string& Path)
{
  struct stat st;
  if (VtGetLStat(Path, st) && S_ISDIR(st.st_mode)) return VtEraseDir(Path);
  return VtDeleteFile(Path);
}

TVtRecycleResult VtDeleteToRecycle(const std::string& Path)
{
  const std::string item = VtExcludeTrailingPathDelimiter(Path);
  const std::string name = VtExtractFileName(item);
  struct stat itemStat;
  if (name.empty() || name == "." || name == "..") {
    errno = EINVAL;
    return rrFailed;
  }
  if (lstat(item.c_str(), &itemStat) != 0) return rrFailed;
  std::string parent;
  if (!VtRealPath(VtExtractFilePath(item).empty() ? "." : VtExtractFilePath(item), parent)) return rrFailed;
  parent = VtExcludeTrailingPathDelimiter(parent);
  const std::string absolute = parent + "/" + name;

  // A prepared trash that has gone since (its restore information cannot be
  // written: ENOENT) is made again once.
  const auto intoTrash = [&](const std::string& TrashDir, bool Parents, const std::string& InfoPath) {
    TVtRecycleResult result = MoveIntoTrash(TrashDir, item, name, InfoPath);
    dev_t dev;
    if (result == rrFailed && errno == ENOENT && lstat(item.c_str(), &itemStat) == 0) {
      TPreparedTrash::Forget(TrashDir);
      if (!TPreparedTrash::Prepare(TrashDir, Parents, dev)) return rrFailed;
      result = MoveIntoTrash(TrashDir, item, name, InfoPath);
    }
    return result;
  };
  const std::string homeTrash = HomeTrashDir();
  dev_t trashDev;
  if (!homeTrash.empty() && TPreparedTrash::Prepare(homeTrash, true, trashDev) && trashDev == itemStat.st_dev)
    return intoTrash(homeTrash, true, absolute);

  // Another volume: its own trash at its top folder, with paths relative to that folder.
  std::string top = parent.empty() ? "/" : parent;
  while (top != "/") {
    const std::string up = VtExtractFileDir(top);
    struct stat upStat;
    if (stat(up.c_str(), &upStat) != 0 || upStat.st_dev != itemStat.st_dev) break;
    top = up;
  }
  const std::string volumeTrash = (top == "/" ? "" : top) + "/.Trash-" + std::to_string(getuid());
  if (!TPreparedTrash::Prepare(volumeTrash, false, trashDev)) {
    errno = ENOTSUP;
    return rrTrashUnavailable;
  }
  return intoTrash(volumeTrash, false, top == "/" ? absolute.substr(1) : absolute.substr(top.size() + 1));
}

bool VtRenameFile(const std::string& Old, const std::string& New)
{
  return Old == New || rename(Old.c_str(), New.c_str()) == 0;
}

void VtMoveFile(const std::string& Old, const std::string& New, const TVtStreamCopyProgressEvent& OnProgress)
{
  if (VtRenameFile(Old, New)) return;
  if (errno != EXDEV) RaiseLastOSError();
  struct stat st;
  if (lstat(Old.c_str(), &st) != 0) RaiseLastOSError();
  if (S_ISLNK(st.st_mode)) {
    const std::string text = VtGetSymlinkTarget(Old);
    if (text.empty() ||
        !MakeInPlaceOf({AT_FDCWD, New}, [&](int Dir, const char* Name) { return symlinkat(text.c_str(), Dir, Name) == 0; }))
      RaiseLastOSError();
  } else if (S_ISREG(st.st_mode)) {
    CopyFilePath(Old, false, New, OnProgress, true);
  } else {
    RaiseLastOSError(EXDEV);
  }
  if (unlink(Old.c_str()) != 0) RaiseLastOSError();
}

namespace {

int ReplaceFault(TVtReplaceStep Step)
{
  const int error = VtReplaceFileFaultHook ? VtReplaceFileFaultHook(Step) : 0;
  if (error != 0) errno = error;
  return error;
}

// Keeps the file Target also under Backup: a hard link, or a copy where the
// file system refuses links; made beside Backup and renamed over it, so an
// earlier backup is replaced only by a complete one.
bool KeepAlsoAt(const TAt& Target, const TAt& Backup)
{
  if (MakeInPlaceOf(Backup, [&](int Dir, const char* Name) {
        return linkat(Target.Dir, Target.Name.c_str(), Dir, Name, 0) == 0;
      }))
    return true;
  if (errno == EEXIST) return false;
  try {
    CopyFileAt(Target, false, Backup, nullptr, true);
    return true;
  } catch (const EOSError& E) {
    errno = E.ErrorCode;
    return false;
  }
}

bool MakeBackup(const std::string& Target, const std::string& Backup)
{
  return ReplaceFault(rsBackup) == 0 && KeepAlsoAt({AT_FDCWD, Target}, {AT_FDCWD, Backup});
}

}  // namespace

bool VtReplaceFile(const std::string& Target, const std::string& Replacement, const std::string& Backup)
{
  std::string target;
  if (!ResolveFinalLink(Target, target)) return false;
  struct stat old;
  if (lstat(target.c_str(), &old) != 0) return false;
  struct stat backupStat;
  if (!Backup.empty() && lstat(Backup.c_str(), &backupStat) == 0 && S_ISDIR(backupStat.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (!Backup.empty() && !MakeBackup(target, Backup)) return false;

  struct stat replacementStat;
  TVtFdGuard replacement(OpenRegularAt({AT_FDCWD, Replacement}, false, replacementStat));
  if (replacement.Fd() < 0) return false;
  // The replacement is made to look like the old file and reaches the disk
  // before it takes Target's name.
  struct stat targetFolder;
  const std::string folder = VtExtractFileDir(target);
  if (stat(folder.empty() ? "." : folder.c_str(), &targetFolder) != 0) return false;
  std::unique_ptr<TSiblingTemp> copy;
  int fd = replacement.Fd();
  if (replacementStat.st_dev != targetFolder.st_dev) {
    // On another volume a rename cannot work: copy it beside Target first.
    copy = std::make_unique<TSiblingTemp>(TAt{AT_FDCWD, target});
    if (!copy->Valid() || !CopyData(replacement.Fd(), copy->Fd(), replacementStat.st_size, nullptr)) return false;
    fd = copy->Fd();
  }
  if (ReplaceFault(rsPrepare) != 0) return false;
  if (!GiveOwnerAndMode(fd, old) || futimens(fd, nullptr) != 0 || fsync(fd) != 0) return false;

  if (ReplaceFault(rsRename) != 0) return false;
  if (copy) {
    if (!copy->Commit({AT_FDCWD, target}, false)) return false;
    unlink(Replacement.c_str());
  } else if (rename(Replacement.c_str(), target.c_str()) != 0) {
    return false;
  }
  SyncFolderOf({AT_FDCWD, target});
  return true;
}

// ---------------------------------------------------------------------------
// Copying

TVtWriteResult VtCopyFile(const std::string& Source, const std::string& Dest,
                          const TVtStreamCopyProgressEvent& OnProgress, TVtCopyPreserveSet)
{
  return CopyFilePath(Source, true, Dest, OnProgress, true);
}

EVtCopyDirError::EVtCopyDirError(std::vector<TItem> AItems)
    : EOSError({}, 0, AItems.empty() ? 0 : AItems.front().ErrorCode), Items(std::move(AItems))
{
  constexpr std::size_t Named = 10;  // the message names the first few; Items holds them all
  std::string message;
  for (std::size_t i = 0; i < Items.size() && i < Named; ++i)
    message += (i == 0 ? "" : "\n") + ("Unable to copy \"" + Items[i].Path + "\": ") + SysErrorMessage(Items[i].ErrorCode);
  if (Items.size() > Named) message += "\n(and " + std::to_string(Items.size() - Named) + " more)";
  SetMessage(message);
}

void VtCopyDir(const std::string& Source, const std::string& Dest, const TVtStreamCopyProgressEvent& OnProgress,
               TVtCopyPreserveSet)
{
  TTreeCopier copier(OnProgress);
  if (!VtForceDirs(Dest) || !copier.Start(Dest)) {
    const int error = errno;
    throw EVtCopyDirError({{Dest, error}});
  }
  const std::string source = Source.size() > 1 ? VtExcludeTrailingPathDelimiter(Source) : Source;
  if (!WalkTree(AT_FDCWD, source, source, true, copier)) copier.LeaveOut(source, errno);
  copier.Finish();
}

std::string VtCopyFiles(const std::string& SourceFolder, const std::string& DestFolder,
                        const std::vector<std::string>& Names)
{
  if (Names.empty()) return {};
  std::vector<std::string> found;
  TVtStringList missing;
  for (const std::string& name : Names) {
    const std::string path = SourceFolder + "/" + name;
    if (VtDirExists(path) || VtFileExists(path)) found.push_back(name);
    else missing.Add(name);
  }
  VtForceDirs(DestFolder);
  const TVtCopyPreserveSet preserve{cpMode, cpTimestamp};
  for (const std::string& name : found) {
    const std::string source = SourceFolder + "/" + name;
    const std::string dest = DestFolder + "/" + name;
    if (VtDirExists(source)) VtCopyDir(source, dest, nullptr, preserve);
    else VtCopyFile(source, dest, nullptr, preserve);
  }
  return missing.Text();
}

TVtWriteResult VtCopyFileStream(const std::string& Source, const std::string& Dest,
                                const TVtStreamCopyProgressEvent& OnProgress)
{
  return CopyFilePath(Source, false, Dest, OnProgress, false);
}

int VtOpenRegularFileAt(int Dir, const std::string& Name, bool FollowLink, struct stat& Stat)
{
  return OpenRegularAt({Dir, Name}, FollowLink, Stat);
}

namespace {

// The flushes of one file system (VtFlushBeforeRename): rounds one after the
// other, each begun by the first waiter that finds none running.
class TSharedFlush {
public:
  explicit TSharedFlush(int Fd)
  {
    struct statfs fs;
    FExt4 = fstatfs(Fd, &fs) == 0 && fs.f_type == EXT4_SUPER_MAGIC;
  }

  static TSharedFlush& Of(int Fd, dev_t Dev)
  {
    static std::mutex lock;
    static std::map<dev_t, std::unique_ptr<TSharedFlush>> flushes;
    std::lock_guard guard(lock);
    std::unique_ptr<TSharedFlush>& flush = flushes[Dev];
    if (!flush) flush = std::make_unique<TSharedFlush>(Fd);
    return *flush;
  }

  // Waits for a round that begins after the call; false with errno when it,
  // or a later one the caller slept through, failed.
  bool Wait(int Fd, int Dir)
  {
    std::unique_lock lock(FLock);
    const std::uint64_t needed = FBegun + 1;
    ++FJoined;
    while (FEnded < needed) {
      if (FRunning) {
        FRoundEnded.wait(lock);
        continue;
      }
      FRunning = true;
      const std::uint64_t round = ++FBegun;
      // A round for the caller's file alone flushes just that file.
      const bool alone = FJoined == 1;
      FJoined = 0;
      lock.unlock();
      const int error = alone ? (fdatasync(Fd) == 0 ? 0 : errno) : Flush(Dir);
      lock.lock();
      FRunning = false;
      FEnded = round;
      if (error != 0) {
        FFailedRound = round;
        FError = error;
      }
      FRoundEnded.notify_all();
    }
    if (FFailedRound < needed) return true;
    errno = FError;
    return false;
  }

private:
  // One round: 0 or the error.
  int Flush(int Dir) const
  {
    if (FExt4) {
      const int fd = openat(Dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
      if (fd >= 0) {
        const int error = fsync(fd) == 0 ? 0 : errno;
        close(fd);
        return error;
      }
    }
    return syncfs(Dir) == 0 ? 0 : errno;
  }

  bool FExt4 = false;
  std::mutex FLock;
  std::condition_variable FRoundEnded;
  std::uint64_t FBegun = 0, FEnded = 0, FFailedRound = 0;
  int FJoined = 0;  // the callers the next round serves
  bool FRunning = false;
  int FError = 0;
};

}  // namespace

bool VtFlushBeforeRename(int Fd, int Dir)
{
  struct stat st;
  if (fstat(Fd, &st) != 0) return false;
  // The file's own pages first: their write errors are its own, reported
  // once (a later fdatasync would not see them again). Where the call is not
  // offered the file gets its own fdatasync.
  if (sync_file_range(Fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0)
    return (errno == EINVAL || errno == ESPIPE || errno == ENOSYS) && fdatasync(Fd) == 0;
  return TSharedFlush::Of(Fd, st.st_dev).Wait(Fd, Dir);
}

bool VtCopyFileData(int Src, int Dst, std::int64_t Total, const TVtStreamCopyProgressEvent& OnProgress)
{
  return CopyData(Src, Dst, Total, OnProgress);
}

unsigned VtProcessUmask()
{
  return ProcessUmask();
}

int VtCreateSiblingTempAt(int Dir, const std::string& Name, std::string& TempName)
{
  int fd = -1;
  if (!CreateSibling({Dir, Name}, TempName, [&fd](int D, const char* N) {
        fd = OpenAtRetrying(D, N, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        return fd >= 0;
      }))
    return -1;
  return fd;
}

std::string VtGetSiblingTempFilename(const std::string& Target)
{
  const std::string folder = VtExtractFilePath(Target);
  TVtFdGuard dir(OpenFolderAt(AT_FDCWD, folder.empty() ? "." : folder, true));
  if (dir.Fd() < 0) RaiseLastOSError();
  std::string name;
  const int fd = VtCreateSiblingTempAt(dir.Fd(), VtExtractFileName(Target), name);
  if (fd < 0) RaiseLastOSError();
  close(fd);
  return VtExtractFilePath(Target) + name;
}

bool VtCreateSymlinkInPlaceAt(int Dir, const std::string& Name, const std::string& LinkText)
{
  return MakeInPlaceOf({Dir, Name}, [&](int D, const char* N) { return symlinkat(LinkText.c_str(), D, N) == 0; });
}

bool VtIsSiblingTempName(std::string_view Name, pid_t* Owner)
{
  const std::string& prefix = STempFilePrefix();
  if (Name.size() < prefix.size() + 4 || Name[0] != '.' || Name.substr(1, prefix.size()) != prefix) return false;
  // Upper-case hexadecimal without leading zeros, as UpperHex writes it.
  auto hex = [&Name](std::size_t& APos, std::uint64_t& AValue) {
    const std::size_t start = APos;
    AValue = 0;
    for (; APos < Name.size() && APos - start < 9; ++APos) {
      const char c = Name[APos];
      if (c >= '0' && c <= '9') AValue = AValue * 16 + static_cast<std::uint64_t>(c - '0');
      else if (c >= 'A' && c <= 'F') AValue = AValue * 16 + static_cast<std::uint64_t>(c - 'A' + 10);
      else break;
    }
    return APos > start && APos - start <= 8 && Name[start] != '0';
  };
  std::size_t pos = 1 + prefix.size();
  std::uint64_t pid, counter;
  if (!hex(pos, pid) || pos >= Name.size() || Name[pos] != '_' || !hex(++pos, counter) || pos != Name.size() ||
      pid > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max()))
    return false;
  if (Owner) *Owner = static_cast<pid_t>(pid);
  return true;
}

bool VtRenameNoReplaceAt(int FromDir, const std::string& From, int ToDir, const std::string& To)
{
  if (renameat2(FromDir, From.c_str(), ToDir, To.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // No RENAME_NOREPLACE on this file system: a hard link refuses a taken name too.
  if (linkat(FromDir, From.c_str(), ToDir, To.c_str(), 0) == 0) {
    unlinkat(FromDir, From.c_str(), 0);
    return true;
  }
  if (errno == EEXIST) return false;
  // No hard links either: check, then rename.
  struct stat st;
  if (fstatat(ToDir, To.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return renameat(FromDir, From.c_str(), ToDir, To.c_str()) == 0;
}

namespace {

// The errno the test hook gives Step, 0 to go on.
int ExchangeFault(TVtExchangeStep Step)
{
  const int error = VtExchangeFaultHook ? VtExchangeFaultHook(Step) : 0;
  errno = error;
  return error;
}

// The swap where the file system cannot make it in one step (or A and B lie
// on two): A's file is first kept under a visible name in B's folder (A's
// name followed by 0, 1, 2 ..., the first one free), then B's file replaces A
// and the kept file replaces B, each in one rename. So each name holds its
// old or its new file whenever it is looked at, and a process that dies
// between the steps leaves every file under some name: at worst the kept one
// beside B. Regular files and links only.
bool ExchangeThroughNamesAt(int ADir, const std::string& A, int BDir, const std::string& B)
{
  struct stat a, b;
  if (fstatat(ADir, A.c_str(), &a, AT_SYMLINK_NOFOLLOW) != 0 || fstatat(BDir, B.c_str(), &b, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  if (!(S_ISREG(a.st_mode) || S_ISLNK(a.st_mode)) || !(S_ISREG(b.st_mode) || S_ISLNK(b.st_mode))) {
    errno = S_ISDIR(a.st_mode) || S_ISDIR(b.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  if (ExchangeFault(esKeep) != 0) return false;
  // A's file beside B first under a temporary name, so that the visible one
  // only ever holds it whole.
  std::string staged;
  const int fd = VtCreateSiblingTempAt(BDir, B, staged);
  if (fd < 0) return false;
  close(fd);
  if (!KeepAlsoAt({ADir, A}, {BDir, staged})) {
    TErrnoKeeper keep;
    unlinkat(BDir, staged.c_str(), 0);
    return false;
  }
  std::string kept;
  for (int n = 0;; ++n) {
    kept = VtExtractFilePath(B) + VtExtractFileName(A) + std::to_string(n);
    if (VtRenameNoReplaceAt(BDir, staged, BDir, kept)) break;
    if (errno != EEXIST || n == 9999) {
      TErrnoKeeper keep;
      unlinkat(BDir, staged.c_str(), 0);
      return false;
    }
  }

  if (ExchangeFault(esPlace) != 0 || !KeepAlsoAt({BDir, B}, {ADir, A})) {
    TErrnoKeeper keep;
    unlinkat(BDir, kept.c_str(), 0);
    return false;
  }

  if (ExchangeFault(esFinish) == 0 && renameat(BDir, kept.c_str(), BDir, B.c_str()) == 0) return true;
  // A holds B's file already: A's comes back from the kept name, which stays
  // where even that fails.
  TErrnoKeeper keep;
  if (KeepAlsoAt({BDir, kept}, {ADir, A})) unlinkat(BDir, kept.c_str(), 0);
  return false;
}

}  // namespace

TVtExchangeFaultHook VtExchangeFaultHook = nullptr;

bool VtExchangeAt(int ADir, const std::string& A, int BDir, const std::string& B)
{
  if (ExchangeFault(esSwap) == 0 && renameat2(ADir, A.c_str(), BDir, B.c_str(), RENAME_EXCHANGE) == 0) return true;
  if (errno != EINVAL && errno != EXDEV && errno != ENOSYS) return false;
  return ExchangeThroughNamesAt(ADir, A, BDir, B);
}

bool VtCopyFileXAttr(const std::string& Source, const std::string& Dest, bool FollowLinks)
{
  const char* src = Source.c_str();
  const char* dst = Dest.c_str();
  if (FollowLinks)
    return CopyXAttrsWith([src](char* L, std::size_t N) { return listxattr(src, L, N); },
                          [src](const char* K, void* V, std::size_t N) { return getxattr(src, K, V, N); },
                          [dst](const char* K, const void* V, std::size_t N) { return setxattr(dst, K, V, N, 0); },
                          false);
  return CopyXAttrsWith([src](char* L, std::size_t N) { return llistxattr(src, L, N); },
                        [src](const char* K, void* V, std::size_t N) { return lgetxattr(src, K, V, N); },
                        [dst](const char* K, const void* V, std::size_t N) { return lsetxattr(dst, K, V, N, 0); },
                        false);
}

// ---------------------------------------------------------------------------
// Folders

bool VtCreateDir(const std::string& Path)
{
  return !Path.empty() && mkdir(Path.c_str(), 0777) == 0;
}

bool VtForceDirs(const std::string& Path, unsigned Mode)
{
  if (Path.empty()) return false;
  if (VtDirExists(Path)) return true;
  const std::string path = Path.size() > 1 ? VtExcludeTrailingPathDelimiter(Path) : Path;
  const std::string parent = VtExtractFileDir(path);
  if (parent == path) return false;
  // A relative name's parent may be the current folder, which exists.
  return (parent.empty() || VtForceDirs(parent, Mode)) &&
         (mkdir(path.c_str(), static_cast<mode_t>(Mode)) == 0 || (errno == EEXIST && VtDirExists(path)));
}

bool VtRemoveDir(const std::string& Path)
{
  return rmdir(Path.c_str()) == 0;
}

bool VtEraseDir(const std::string& Path)
{
  if (Path.empty()) return false;
  // With a trailing "/" a link would name the folder it leads to; the entry itself is meant.
  std::string path = Path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return EraseAt(AT_FDCWD, path);
}

// ---------------------------------------------------------------------------
// Enumeration

bool VtFindFirst(const std::string& Spec, TVtFindData& Data)
{
  Data = TVtFindData();
  Data.FolderPath = VtExtractFilePath(Spec);
  if (Data.FolderPath.empty()) {
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return false;
    Data.FolderPath = VtIncludeTrailingPathDelimiter(cwd);
    std::free(cwd);
  }
  Data.Mask = VtExtractFileName(Spec);
  if (Data.Mask == "*.*") Data.Mask = "*";
  Data.DirHandle.reset(opendir(Data.FolderPath.c_str()));
  if (!Data.DirHandle) return false;
  if (VtFindNext(Data)) return true;
  VtFindClose(Data);
  return false;
}

bool VtFindNext(TVtFindData& Data)
{
  if (!Data.DirHandle) return false;
  while (const dirent* entry = readdir(Data.DirHandle.get())) {
    if (fnmatch(Data.Mask.c_str(), entry->d_name, 0) != 0) continue;
    struct stat st;
    // An entry that vanished since the folder was read is skipped.
    if (fstatat(dirfd(Data.DirHandle.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    ExtractStatData(st, Data);
    Data.Name = entry->d_name;
    return true;
  }
  return false;
}

void VtFindClose(TVtFindData& Data)
{
  Data.DirHandle.reset();
}

// ---------------------------------------------------------------------------
// Temporary files

const std::string& STempFilePrefix()
{
  static const std::string prefix = "DV" + std::to_string(VtAppMajorVer()) + "_";
  return prefix;
}

std::string VtGetTempPath()
{
  const char* folder = std::getenv("TMPDIR");
  if (!folder || !*folder) return "/tmp/";
  return VtIncludeTrailingPathDelimiter(folder);
}

namespace {

// This process's private temporary folder, once made: the temporary folder
// it lies in, its path and the process that made it.
struct TVtPrivateTemp {
  std::mutex Lock;
  std::set<std::string> CleanedUp;  // temporary folders already cleaned up
  std::string Base, Path;
  pid_t Owner = 0;
};

TVtPrivateTemp& PrivateTemp()
{
  static TVtPrivateTemp temp;
  return temp;
}

}  // namespace

std::string VtGetPrivateTempPath()
{
  TVtPrivateTemp& state = PrivateTemp();
  std::lock_guard<std::mutex> guard(state.Lock);
  const std::string temp = VtGetTempPath();
  struct stat st;
  // A new process (after fork), another temporary folder or a folder removed
  // behind our back gets a new one.
  if (!state.Path.empty() && state.Owner == getpid() && state.Base == temp && lstat(state.Path.c_str(), &st) == 0 &&
      S_ISDIR(st.st_mode))
    return state.Path;
  if (state.CleanedUp.insert(temp).second) CleanUpTempFolders(temp);
  std::string folder = temp + STempFilePrefix() + UpperHex(static_cast<std::uint64_t>(getpid())) + "_XXXXXX";
  if (!mkdtemp(folder.data())) RaiseLastOSError();
  state.Owner = getpid();
  state.Base = temp;
  state.Path = folder + "/";
  return state.Path;
}

void VtRemoveEmptyPrivateTempPath()
{
  TVtPrivateTemp& state = PrivateTemp();
  std::lock_guard<std::mutex> guard(state.Lock);
  if (state.Path.empty() || state.Owner != getpid()) return;
  // A folder that still holds files keeps them; a later start removes it.
  if (rmdir(state.Path.c_str()) == 0 || errno == ENOENT) state.Path.clear();
}

std::string VtGetTempFilename(const std::string& Folder, const std::string& Ext)
{
  const std::string folder = Folder.empty() ? VtGetPrivateTempPath() : VtIncludeTrailingPathDelimiter(Folder);
  const std::string ext = !Ext.empty() && Ext[0] == '.' ? Ext.substr(1) : Ext;
  if (ext.empty()) {
    std::string name = folder + STempFilePrefix() + "XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);  // O_EXCL: never through a planted link
    if (fd < 0) RaiseLastOSError();
    close(fd);
    return name;
  }
  const std::string base = folder + STempFilePrefix() + UpperHex(static_cast<std::uint64_t>(getpid()));
  for (int attempt = 0; attempt < 10000; ++attempt) {
    const std::string name = base + UpperHex(ManualTempId.fetch_add(1) + 1u) + "." + ext;
    const int fd = OpenRetrying(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      close(fd);
      return name;
    }
    if (errno != EEXIST) RaiseLastOSError();
  }
  RaiseLastOSError(EEXIST);
}

std::string VtXdgDataHome()
{
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && dataHome[0] == '/') return VtExcludeTrailingPathDelimiter(dataHome);
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return {};
  return VtExcludeTrailingPathDelimiter(home) + "/.local/share";
}

std::string VtCreateTempDir()
{
  std::string name = VtGetPrivateTempPath() + STempFilePrefix() + "XXXXXX";
  if (!mkdtemp(name.data())) RaiseLastOSError();
  return name;
}

// ---------------------------------------------------------------------------
// Handle streams

std::int64_t THandleStream::Read(void* Buffer, std::int64_t Count)
{
  if (Count <= 0) return 0;
  ssize_t n;
  do n = read(FHandle, Buffer, static_cast<std::size_t>(Count));
  while (n < 0 && errno == EINTR);
  if (n < 0) throw EReadError(SysErrorMessage(errno));
  return n;
}

std::int64_t THandleStream::Write(const void* Buffer, std::int64_t Count)
{
  if (Count <= 0) return 0;
  ssize_t n;
  do n = write(FHandle, Buffer, static_cast<std::size_t>(Count));
  while (n < 0 && errno == EINTR);
  if (n < 0) throw EWriteError(SysErrorMessage(errno));
  return n;
}

std::int64_t THandleStream::Seek(std::int64_t Offset, TSeekOrigin Origin)
{
  const std::int64_t result = VtFileSeek(FHandle, Offset, Origin);
  if (result < 0) throw EStreamError(SysErrorMessage(errno));
  return result;
}

std::int64_t THandleStream::GetSize()
{
  const std::int64_t result = VtGetFilesize(FHandle);
  if (result < 0) throw EStreamError(SysErrorMessage(errno));
  return result;
}

void THandleStream::SetSize(std::int64_t NewSize)
{
  if (ftruncate(FHandle, NewSize) != 0) throw EStreamError(SysErrorMessage(errno));
}

std::string VtExpandFileName(const std::string& FileName)
{
  if (!FileName.empty() && FileName[0] == '/') return FileName;
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return FileName;
  std::string result = VtIncludeTrailingPathDelimiter(cwd) + FileName;
  std::free(cwd);
  return result;
}

namespace {

int OpenFileStream(const std::string& FileName, std::uint16_t Mode, std::uint32_t Rights)
{
  const bool create = (Mode & fmCreate) == fmCreate;
  const int fd = create ? VtFileCreate(FileName, Rights) : VtFileOpen(FileName, Mode);
  if (fd >= 0) return fd;
  const std::string text = SysErrorMessage(errno);
  const std::string name = VtExpandFileName(FileName);
  if (create) throw EFCreateError("Unable to create file \"" + name + "\": " + text);
  throw EFOpenError("Unable to open file \"" + name + "\": " + text);
}

}  // namespace

TVtFileStream::TVtFileStream(const std::string& FileName, std::uint16_t Mode, std::uint32_t Rights)
    : THandleStream(OpenFileStream(FileName, Mode, Rights)), FFileName(FileName)
{
}

TVtOwnedHandleStream::~TVtOwnedHandleStream() { close(FHandle); }

TVtFileStream::~TVtFileStream()
{
  close(FHandle);
}

void TVtFileStream::SetSize(std::int64_t NewSize)
{
  const std::int64_t position = Position();
  THandleStream::SetSize(NewSize);
  if (position > NewSize) Seek(NewSize, soBeginning);
}

TVtFdGuard::~TVtFdGuard()
{
  if (FFd >= 0) CloseKeepingErrno(FFd);
}
