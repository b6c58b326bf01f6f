#include "VtFileAPI.h"

#include "VtFileAPIShell.h"
#include "VtStringLists.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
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

int OpenRetrying(const std::string& Path, int Flags, mode_t Mode = 0)
{
  int fd;
  do fd = open(Path.c_str(), Flags | O_CLOEXEC, Mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Closes a descriptor when it goes out of scope.
class TFdGuard {
public:
  explicit TFdGuard(int Fd) : FFd(Fd) {}
  TFdGuard(const TFdGuard&) = delete;
  TFdGuard& operator=(const TFdGuard&) = delete;
  ~TFdGuard()
  {
    if (FFd >= 0) CloseKeepingErrno(FFd);
  }
  int Fd() const { return FFd; }

private:
  int FFd;
};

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

// The process umask, read without changing it (umask() would, racing other threads).
mode_t ProcessUmask()
{
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "Umask:") == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 022;
}

TVtTime StatTimeToVtTime(std::time_t Seconds)
{
  if (Seconds >= std::numeric_limits<std::int32_t>::min() && Seconds <= std::numeric_limits<std::int32_t>::max())
    return FileDateToVtTime(static_cast<std::int32_t>(Seconds));
  // Past the 32-bit file dates: the current zone offset is as close as we get.
  return VtUTCToLocalTime(UnixTimeToVtTime(Seconds));
}

// Path with a final link replaced by the file it leads to; Path itself when it
// is no link or the link dangles.
std::string FollowFinalLink(const std::string& Path)
{
  struct stat st;
  std::string real;
  if (lstat(Path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && VtRealPath(Path, real)) return real;
  return Path;
}

void SyncFolderOf(const std::string& Path)
{
  const std::string folder = VtExtractFileDir(Path);
  const int fd = OpenRetrying(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// A name beside Target for a new entry that is renamed over Target once it is
// complete; unique in this process, hidden, and only ever created exclusively.
std::string SiblingName(const std::string& Target, const char* Ext)
{
  return VtExtractFilePath(Target) + "." + STempFilePrefix() + UpperHex(static_cast<std::uint64_t>(getpid())) + "_" +
         UpperHex(ManualTempId.fetch_add(1) + 1u) + Ext;
}

// A new file (mode 0600) beside a target, to be renamed over it once complete.
// Removed again unless committed.
class TSiblingTemp {
public:
  explicit TSiblingTemp(const std::string& Target)
  {
    FName = VtExtractFilePath(Target) + "." + STempFilePrefix() + "XXXXXX";
    FFd = mkostemp(FName.data(), O_CLOEXEC);
    if (FFd < 0) FName.clear();
  }
  TSiblingTemp(const TSiblingTemp&) = delete;
  TSiblingTemp& operator=(const TSiblingTemp&) = delete;
  ~TSiblingTemp()
  {
    TErrnoKeeper keep;
    if (FFd >= 0) close(FFd);
    if (!FName.empty()) unlink(FName.c_str());
  }

  bool Valid() const { return FFd >= 0; }
  int Fd() const { return FFd; }
  const std::string& Name() const { return FName; }

  // Flushes (when Sync), closes and renames over Target; false with errno set.
  bool Commit(const std::string& Target, bool Sync)
  {
    if (Sync && fsync(FFd) != 0) return false;
    const int fd = FFd;
    FFd = -1;
    if (close(fd) != 0) return false;
    if (rename(FName.c_str(), Target.c_str()) != 0) return false;
    FName.clear();
    if (Sync) SyncFolderOf(Target);
    return true;
  }

private:
  std::string FName;
  int FFd = -1;
};

// Copies all data from the current positions: a clone where the file system
// allows, else in-kernel copies, else reads and writes. False with errno set;
// ECANCELED when OnProgress cancelled.
bool CopyData(int Src, int Dst, std::int64_t Total, const TVtStreamCopyProgressEvent& OnProgress)
{
  if (ioctl(Dst, FICLONE, Src) == 0) return true;
  std::int64_t done = 0;
  bool inKernel = true;
  std::vector<char> buffer;
  for (;;) {
    ssize_t n;
    if (inKernel) {
      n = copy_file_range(Src, nullptr, Dst, nullptr, CopyChunk, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        // Both offsets moved with what was copied, so plain I/O carries on from there.
        inKernel = false;
        continue;
      }
    } else {
      if (buffer.empty()) buffer.resize(CopyChunk);
      n = read(Src, buffer.data(), buffer.size());
      if (n > 0 && !WriteAll(Dst, buffer.data(), static_cast<std::size_t>(n))) return false;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    done += n;
    if (OnProgress) {
      bool cancelled = false;
      OnProgress(done, Total, cancelled);
      if (cancelled) {
        errno = ECANCELED;
        return false;
      }
    }
  }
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

// User extended attributes, owner (where permitted), mode, then both times to
// the nanosecond, from an open source to an open destination.
void CopyMetadata(int Src, int Dst, const struct stat& SrcStat)
{
  CopyXAttrsWith([Src](char* L, std::size_t N) { return flistxattr(Src, L, N); },
                 [Src](const char* K, void* V, std::size_t N) { return fgetxattr(Src, K, V, N); },
                 [Dst](const char* K, const void* V, std::size_t N) { return fsetxattr(Dst, K, V, N, 0); }, true);
  // A change of owner clears set-id bits, so the mode comes after it.
  (void)!fchown(Dst, SrcStat.st_uid, SrcStat.st_gid);
  fchmod(Dst, SrcStat.st_mode & 07777);
  const timespec times[2] = {SrcStat.st_atim, SrcStat.st_mtim};
  futimens(Dst, times);
}

// Copies the regular file Source to Dest through a file beside Dest that is
// renamed over it. Raises on failure; Dest stays as it was then.
void CopyRegularFile(const std::string& Source, const std::string& Dest, const TVtStreamCopyProgressEvent& OnProgress,
                     bool WithMetadata)
{
  TFdGuard src(OpenRetrying(Source, O_RDONLY | O_NOFOLLOW));
  if (src.Fd() < 0) RaiseLastOSError();
  struct stat srcStat;
  if (fstat(src.Fd(), &srcStat) != 0) RaiseLastOSError();
  if (!S_ISREG(srcStat.st_mode)) RaiseLastOSError(S_ISDIR(srcStat.st_mode) ? EISDIR : EINVAL);

  const std::string target = FollowFinalLink(Dest);
  struct stat old;
  const bool replacing = lstat(target.c_str(), &old) == 0;
  if (replacing && S_ISDIR(old.st_mode)) RaiseLastOSError(EISDIR);

  TSiblingTemp temp(target);
  if (!temp.Valid() || !CopyData(src.Fd(), temp.Fd(), srcStat.st_size, OnProgress)) RaiseLastOSError();
  if (WithMetadata) {
    CopyMetadata(src.Fd(), temp.Fd(), srcStat);
  } else if (replacing) {
    (void)!fchown(temp.Fd(), old.st_uid, old.st_gid);
    fchmod(temp.Fd(), old.st_mode & 07777);
  } else {
    fchmod(temp.Fd(), 0666 & ~ProcessUmask());
  }
  if (!temp.Commit(target, replacing)) RaiseLastOSError();
}

// Calls Action(Path, Data) for every entry of Folder but "." and "..".
template <typename TAction>
void ForEachChild(const std::string& Folder, TAction Action)
{
  const std::string folder = VtIncludeTrailingPathDelimiter(Folder);
  TVtFindData data;
  if (!VtFindFirst(folder + "*", data)) return;
  struct TCloser {
    TVtFindData& Data;
    ~TCloser() { VtFindClose(Data); }
  } closer{data};
  do {
    if (data.Name != "." && data.Name != "..") Action(folder + data.Name, data);
  } while (VtFindNext(data));
}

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

// Prepares TrashDir with its "files" and "info" folders; false when it is unusable.
bool PrepareTrash(const std::string& TrashDir)
{
  return MakePrivateDir(TrashDir) && MakePrivateDir(TrashDir + "/files") && MakePrivateDir(TrashDir + "/info");
}

std::string HomeTrashDir()
{
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && dataHome[0] == '/') return VtExcludeTrailingPathDelimiter(dataHome) + "/Trash";
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return {};
  return VtExcludeTrailingPathDelimiter(home) + "/.local/share/Trash";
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
  ForEachChild(TempPath, [&](const std::string& Path, const TVtFindData& Data) {
    pid_t pid;
    if (Data.Attr != faDirectory || Data.Uid != uid || Data.Name.compare(0, prefix.size(), prefix) != 0 ||
        !ParsePrivateFolderPid(Data.Name.substr(prefix.size()), pid))
      return;
    // Called before this process makes its own folder, so one with our id is stale.
    if (pid == getpid() || (kill(pid, 0) != 0 && errno == ESRCH)) VtEraseDir(Path);
  });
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
  std::string result(256, '\0');
  for (;;) {
    const ssize_t n = readlink(Path.c_str(), result.data(), result.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < result.size()) {
      result.resize(static_cast<std::size_t>(n));
      return result;
    }
    result.resize(result.size() * 2);
  }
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

bool VtSetFileTime(const std::string& Path, TVtTime Time, bool FollowLinks)
{
  const double seconds = (VtLocalTimeToUTC(Time) - UnixTimeToVtTime(0)) * 86400.0;
  timespec when{static_cast<std::time_t>(std::floor(seconds)), 0};
  when.tv_nsec = std::lround((seconds - std::floor(seconds)) * 1e6) * 1000;  // to the microsecond
  if (when.tv_nsec >= 1000000000) {
    ++when.tv_sec;
    when.tv_nsec = 0;
  }
  const timespec times[2] = {when, when};
  return utimensat(AT_FDCWD, Path.c_str(), times, FollowLinks ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

void VtClearReadonly(const std::string& Path)
{
  struct stat st;
  if (VtGetStat(Path, st) && !(st.st_mode & S_IWUSR)) chmod(Path.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

void VtFileModeFixUp(const std::string& Folder)
{
  ForEachChild(Folder, [](const std::string& Path, const TVtFindData& Data) {
    if (Data.Attr == faDirectory) VtFileModeFixUp(Path);
    else if (!Data.IsLink && (Data.Mode & 07777) == 0) chmod(Path.c_str(), 0666);
  });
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

void VtSaveToFile(TStream& Stream, const std::string& Path)
{
  const std::string target = FollowFinalLink(Path);
  struct stat old;
  const bool replacing = lstat(target.c_str(), &old) == 0;
  TSiblingTemp temp(target);
  if (!temp.Valid()) RaiseLastOSError();
  {
    THandleStream out(temp.Fd());
    VtStreamCopy(Stream, out);
  }
  if (replacing) {
    (void)!fchown(temp.Fd(), old.st_uid, old.st_gid);
    fchmod(temp.Fd(), old.st_mode & 07777);
  } else {
    fchmod(temp.Fd(), 0666 & ~ProcessUmask());
  }
  if (!temp.Commit(target, true)) RaiseLastOSError();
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

  const std::string homeTrash = HomeTrashDir();
  struct stat trashStat;
  if (!homeTrash.empty() && VtForceDirs(VtExtractFileDir(homeTrash)) && PrepareTrash(homeTrash) &&
      stat(homeTrash.c_str(), &trashStat) == 0 && trashStat.st_dev == itemStat.st_dev)
    return MoveIntoTrash(homeTrash, item, name, absolute);

  // Another volume: its own trash at its top folder, with paths relative to that folder.
  std::string top = parent.empty() ? "/" : parent;
  while (top != "/") {
    const std::string up = VtExtractFileDir(top);
    struct stat upStat;
    if (stat(up.c_str(), &upStat) != 0 || upStat.st_dev != itemStat.st_dev) break;
    top = up;
  }
  const std::string volumeTrash = (top == "/" ? "" : top) + "/.Trash-" + std::to_string(getuid());
  if (!PrepareTrash(volumeTrash)) {
    errno = ENOTSUP;
    return rrTrashUnavailable;
  }
  return MoveIntoTrash(volumeTrash, item, name, top == "/" ? absolute.substr(1) : absolute.substr(top.size() + 1));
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
    const std::string name = SiblingName(New, ".lnk");
    if (text.empty() || symlink(text.c_str(), name.c_str()) != 0) RaiseLastOSError();
    if (rename(name.c_str(), New.c_str()) != 0) {
      const int error = errno;
      unlink(name.c_str());
      RaiseLastOSError(error);
    }
  } else if (S_ISREG(st.st_mode)) {
    CopyRegularFile(Old, New, OnProgress, true);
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
bool MakeBackup(const std::string& Target, const std::string& Backup)
{
  if (ReplaceFault(rsBackup) != 0) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = SiblingName(Backup, ".bak");
    if (link(Target.c_str(), name.c_str()) == 0) {
      const bool renamed = rename(name.c_str(), Backup.c_str()) == 0;
      // Also after success: rename leaves both names when Backup already is
      // a link of the same file.
      TErrnoKeeper keep;
      unlink(name.c_str());
      return renamed;
    }
    if (errno != EEXIST) break;
  }
  if (errno == EEXIST) return false;
  try {
    CopyRegularFile(Target, Backup, nullptr, true);
    return true;
  } catch (const EOSError& E) {
    errno = E.ErrorCode;
    return false;
  }
}

}  // namespace

bool VtReplaceFile(const std::string& Target, const std::string& Replacement, const std::string& Backup)
{
  const std::string target = FollowFinalLink(Target);
  struct stat old;
  if (lstat(target.c_str(), &old) != 0) return false;
  struct stat backupStat;
  if (!Backup.empty() && lstat(Backup.c_str(), &backupStat) == 0 && S_ISDIR(backupStat.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (!Backup.empty() && !MakeBackup(target, Backup)) return false;

  TFdGuard replacement(OpenRetrying(Replacement, O_RDONLY | O_NOFOLLOW));
  if (replacement.Fd() < 0) return false;
  struct stat replacementStat;
  if (fstat(replacement.Fd(), &replacementStat) != 0) return false;
  if (!S_ISREG(replacementStat.st_mode)) {
    errno = EINVAL;
    return false;
  }
  // The replacement is made to look like the old file and reaches the disk
  // before it takes Target's name.
  struct stat targetFolder;
  const std::string folder = VtExtractFileDir(target);
  if (stat(folder.empty() ? "." : folder.c_str(), &targetFolder) != 0) return false;
  std::unique_ptr<TSiblingTemp> copy;
  int fd = replacement.Fd();
  if (replacementStat.st_dev != targetFolder.st_dev) {
    // On another volume a rename cannot work: copy it beside Target first.
    copy = std::make_unique<TSiblingTemp>(target);
    if (!copy->Valid() || !CopyData(replacement.Fd(), copy->Fd(), replacementStat.st_size, nullptr)) return false;
    fd = copy->Fd();
  }
  if (ReplaceFault(rsPrepare) != 0) return false;
  (void)!fchown(fd, old.st_uid, old.st_gid);
  fchmod(fd, old.st_mode & 07777);
  futimens(fd, nullptr);
  if (fsync(fd) != 0) return false;

  if (ReplaceFault(rsRename) != 0) return false;
  if (copy) {
    if (!copy->Commit(target, false)) return false;
    unlink(Replacement.c_str());
  } else if (rename(Replacement.c_str(), target.c_str()) != 0) {
    return false;
  }
  SyncFolderOf(target);
  return true;
}

// ---------------------------------------------------------------------------
// Copying

void VtCopyFile(const std::string& Source, const std::string& Dest, const TVtStreamCopyProgressEvent& OnProgress,
                TVtCopyPreserveSet)
{
  std::string source;
  if (!VtRealPath(Source, source)) source = Source;
  CopyRegularFile(source, Dest, OnProgress, true);
}

void VtCopyDir(const std::string& Source, const std::string& Dest, const TVtStreamCopyProgressEvent& OnProgress,
               TVtCopyPreserveSet Preserve)
{
  if (!VtForceDirs(Dest)) RaiseLastOSError();
  const std::string dest = VtIncludeTrailingPathDelimiter(Dest);
  ForEachChild(Source, [&](const std::string& Path, const TVtFindData& Data) {
    if (Data.Attr == faDirectory) VtCopyDir(Path, dest + Data.Name, OnProgress, Preserve);
    else VtCopyFile(Path, dest + Data.Name, OnProgress, Preserve);
  });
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

void VtCopyFileStream(const std::string& Source, const std::string& Dest, const TVtStreamCopyProgressEvent& OnProgress)
{
  CopyRegularFile(Source, Dest, OnProgress, false);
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

bool VtForceDirs(const std::string& Path)
{
  if (Path.empty()) return false;
  if (VtDirExists(Path)) return true;
  const std::string path = Path.size() > 1 ? VtExcludeTrailingPathDelimiter(Path) : Path;
  const std::string parent = VtExtractFileDir(path);
  if (parent == path) return false;
  // A relative name's parent may be the current folder, which exists.
  return (parent.empty() || VtForceDirs(parent)) && (VtCreateDir(path) || (errno == EEXIST && VtDirExists(path)));
}

bool VtRemoveDir(const std::string& Path)
{
  return rmdir(Path.c_str()) == 0;
}

bool VtEraseDir(const std::string& Path)
{
  if (Path.empty()) return false;
  ForEachChild(Path, [](const std::string& Child, const TVtFindData& Data) {
    if (Data.Attr == faDirectory) VtEraseDir(Child);
    else VtDeleteFile(Child);
  });
  return VtRemoveDir(Path);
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
  Data.DirHandle = opendir(Data.FolderPath.c_str());
  if (!Data.DirHandle) return false;
  if (VtFindNext(Data)) return true;
  VtFindClose(Data);
  return false;
}

bool VtFindNext(TVtFindData& Data)
{
  if (!Data.DirHandle) return false;
  while (const dirent* entry = readdir(Data.DirHandle)) {
    if (fnmatch(Data.Mask.c_str(), entry->d_name, 0) != 0) continue;
    struct stat st;
    // An entry that vanished since the folder was read is skipped.
    if (lstat((Data.FolderPath + entry->d_name).c_str(), &st) != 0) continue;
    ExtractStatData(st, Data);
    Data.Name = entry->d_name;
    return true;
  }
  return false;
}

void VtFindClose(TVtFindData& Data)
{
  if (Data.DirHandle) closedir(Data.DirHandle);
  Data.DirHandle = nullptr;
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

std::string VtGetPrivateTempPath()
{
  static std::mutex lock;
  static std::set<std::string> cleanedUp;  // temporary folders already cleaned up
  static std::string base, path;
  static pid_t owner = 0;
  std::lock_guard<std::mutex> guard(lock);
  const std::string temp = VtGetTempPath();
  struct stat st;
  // A new process (after fork), another temporary folder or a folder removed
  // behind our back gets a new one.
  if (!path.empty() && owner == getpid() && base == temp && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return path;
  if (cleanedUp.insert(temp).second) CleanUpTempFolders(temp);
  std::string folder = temp + STempFilePrefix() + UpperHex(static_cast<std::uint64_t>(getpid())) + "_XXXXXX";
  if (!mkdtemp(folder.data())) RaiseLastOSError();
  owner = getpid();
  base = temp;
  path = folder + "/";
  return path;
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

namespace {

std::string ExpandFileName(const std::string& FileName)
{
  if (!FileName.empty() && FileName[0] == '/') return FileName;
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return FileName;
  std::string result = VtIncludeTrailingPathDelimiter(cwd) + FileName;
  std::free(cwd);
  return result;
}

int OpenFileStream(const std::string& FileName, std::uint16_t Mode, std::uint32_t Rights)
{
  const bool create = (Mode & fmCreate) == fmCreate;
  const int fd = create ? VtFileCreate(FileName, Rights) : VtFileOpen(FileName, Mode);
  if (fd >= 0) return fd;
  const std::string text = SysErrorMessage(errno);
  const std::string name = ExpandFileName(FileName);
  if (create) throw EFCreateError("Unable to create file \"" + name + "\": " + text);
  throw EFOpenError("Unable to open file \"" + name + "\": " + text);
}

}  // namespace

TVtFileStream::TVtFileStream(const std::string& FileName, std::uint16_t Mode, std::uint32_t Rights)
    : THandleStream(OpenFileStream(FileName, Mode, Rights)), FFileName(FileName)
{
}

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
