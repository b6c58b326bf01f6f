#include "VtFileAPIShell.h"

#include "UnixVersionInfo.h"
#include "VtFileAPI.h"
#include "VtFileAPIRun.h"
#include "VtProcess.h"
#include "VtStrProcs.h"
#include "VtStreams.h"
#include "VtStringLists.h"
#include "VtSysUtils.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr const char* AppTitle = "Duvessa";

// ---------------------------------------------------------------------------
// Password and group databases

// Runs a re-entrant database lookup (getpwnam_r and friends) with a buffer of
// the size the system recommends (SizeName), doubling it while the system
// reports it too small. Lookup answers the call's error number and copies what
// it needs out of the buffer before it returns.
template <typename TLookup>
void DatabaseLookup(int SizeName, TLookup Lookup)
{
  const long hint = sysconf(SizeName);
  std::vector<char> buf(hint > 0 ? static_cast<std::size_t>(hint) : 4096);
  while (Lookup(buf.data(), buf.size()) == ERANGE && buf.size() < (1u << 20))
    buf.resize(buf.size() * 2);
}

// The home folder field of the password entry of a user name, or of a user id
// when Name is null; empty without an entry.
std::string PasswdHome(const char* Name, uid_t Uid)
{
  std::string result;
  DatabaseLookup(_SC_GETPW_R_SIZE_MAX, [&](char* Buf, std::size_t Size) {
    passwd entry;
    passwd* found = nullptr;
    const int rc = Name ? getpwnam_r(Name, &entry, Buf, Size, &found) : getpwuid_r(Uid, &entry, Buf, Size, &found);
    if (rc == 0 && found && found->pw_dir) result = found->pw_dir;
    return rc;
  });
  return result;
}

// ---------------------------------------------------------------------------
// Path normalisation

bool StartsWithFileScheme(std::string_view S)
{
  constexpr std::string_view scheme = "file://";
  if (S.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    const char c = S[i] >= 'A' && S[i] <= 'Z' ? static_cast<char>(S[i] + ('a' - 'A')) : S[i];
    if (c != scheme[i]) return false;
  }
  return true;
}

// The decoded path of a "file://" URL: the host part is dropped, and so are a
// query and a fragment.
std::string FileURLPath(std::string_view URL)
{
  std::string_view rest = URL.substr(7);
  const std::size_t pathStart = rest.find('/');
  if (pathStart == std::string_view::npos) return {};
  rest.remove_prefix(pathStart);
  rest = rest.substr(0, rest.find_first_of("?#"));
  return VtPercentDecode(std::string(rest));
}

// A scheme followed by "://"; a name such as "notes:1.txt" is a file name.
bool IsSchemeURL(std::string_view S)
{
  int len;
  return VtFindURLScheme(S, len) && S.substr(static_cast<std::size_t>(len), 3) == "://";
}

// Removes empty, "." and ".." segments from an absolute path, left to right.
// A trailing "/" stays; ".." at the root is dropped.
void RemoveDotSegments(std::string& Path)
{
  std::size_t i = 0;  // always at a "/"
  while (i + 1 < Path.size()) {
    std::size_t j = Path.find('/', i + 1);
    if (j == std::string::npos) j = Path.size();
    const std::string_view segment(Path.data() + i + 1, j - i - 1);
    if (segment.empty()) {
      Path.erase(j, 1);
    } else if (segment == ".") {
      Path.erase(i + 1, 2);  // the "." and its "/" (only the "." at the end)
    } else if (segment == "..") {
      if (i > 0) i = Path.rfind('/', i - 1);
      Path.erase(i + 1, j - i - 1);  // the previous segment, its "/" and the ".."
    } else {
      i = j;
    }
  }
}

// Typed: the name comes from the user (environment variables and any user's
// home are expanded); otherwise the program wrote it itself.
std::string NormalizeFilename(const std::string& Name, bool ResolveLinks, bool Typed)
{
  if (Name.empty()) return {};
  std::string result;
  if (Name[0] == '~') {
    // The user name runs to the first "/"; a "\" takes the next character along.
    std::size_t end = 1;
    while (end < Name.size() && Name[end] != '/') end += Name[end] == '\\' ? 2 : 1;
    end = std::min(end, Name.size());
    const std::string user = Name.substr(1, end - 1);
    if (!Typed && !user.empty()) return {};
    result = VtGetHomeDir(user);
    if (result.empty()) return {};
    const std::string rest = Name.substr(end);
    result += Typed ? VtReplaceEnvVars(rest) : rest;
  } else {
    result = Typed ? VtReplaceEnvVars(Name) : Name;
  }

  if (StartsWithFileScheme(result)) result = FileURLPath(result);
  if (IsSchemeURL(result)) return result;

  if (result.empty() || result[0] != '/') {
    const std::string current = VtGetCurrentDir();
    if (current.empty()) return {};  // no folder to resolve a relative name against
    result.insert(0, VtIncludeTrailingPathDelimiter(current));
  }
  RemoveDotSegments(result);

  // Alias files do not exist here; resolving links covers what they would.
  std::string real;
  if (ResolveLinks && VtRealPath(result, real)) result = std::move(real);
  return result;
}

// ---------------------------------------------------------------------------
// Volumes

// File systems that compare names without regard to case, by statfs type. On
// SMB it depends on the server and cannot be asked, so it counts as insensitive.
bool IsCaseInsensitiveFileSystem(unsigned long Type)
{
  switch (Type) {
    case 0x4d44:      // msdos, vfat
    case 0x2011bab0:  // exfat
    case 0x5346544e:  // ntfs
    case 0x7366746e:  // ntfs3
    case 0x4244:      // hfs
    case 0x482b:      // hfsplus
    case 0x517b:      // smb
    case 0xff534d42:  // cifs
    case 0xfe534d42:  // smb2
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Version information

// The run-time's integer conversion: optional sign and decimal digits.
std::int32_t StrToInt(const std::string& S)
{
  std::int32_t value = 0;
  const char* first = S.data() + (!S.empty() && S[0] == '+' ? 1 : 0);
  const auto [end, error] = std::from_chars(first, S.data() + S.size(), value);
  if (S.empty() || error != std::errc() || end != S.data() + S.size())
    throw EConvertError("'" + S + "' is not a valid integer value");
  return value;
}

// ---------------------------------------------------------------------------
// Desktop hand-offs

std::mutex HandoffsLock;

TVtDesktopHandoffs& InstalledHandoffs()
{
  static TVtDesktopHandoffs handoffs;
  return handoffs;
}

TVtDesktopHandoffs CurrentHandoffs()
{
  std::lock_guard lock(HandoffsLock);
  return InstalledHandoffs();
}

// Runs "xdg-open Arg" with standard input from /dev/null and waits for it;
// true when it exits with status 0.
bool RunXdgOpen(const std::string& Arg)
{
  TVtProcessStartInfo info;
  info.Argv = {"xdg-open", Arg};
  TVtProcess process;
  try {
    process.Start(info);
  } catch (const EOSError&) {
    return false;  // no child could be made
  }
  return process.Wait().ShellStatus() == 0;
}

// Path taken from the current folder when relative, so that it never reads as
// an option of the program it is handed to.
std::string AbsolutePath(const std::string& Path)
{
  if (Path[0] == '/') return Path;
  const std::string current = VtGetCurrentDir();
  return current.empty() ? "./" + Path : VtIncludeTrailingPathDelimiter(current) + Path;
}

std::string FileURL(const std::string& Path)
{
  static const TVtByteSet escaped = [] {
    TVtByteSet set;
    set.set();
    for (int c = 'A'; c <= 'Z'; ++c) set.reset(c);
    for (int c = 'a'; c <= 'z'; ++c) set.reset(c);
    for (int c = '0'; c <= '9'; ++c) set.reset(c);
    for (unsigned char c : std::string_view("-._~/")) set.reset(c);
    return set;
  }();
  return "file://" + VtPercentEncode(AbsolutePath(Path), escaped);
}

}  // namespace

// ---------------------------------------------------------------------------
// Paths

std::string VtNormalizeFilename(const std::string& Name, bool ResolveLinks)
{
  return NormalizeFilename(Name, ResolveLinks, true);
}

std::string VtNormalizeStoredFilename(const std::string& Name, bool ResolveLinks)
{
  return NormalizeFilename(Name, ResolveLinks, false);
}

std::string VtGetHomeDir(const std::string& User)
{
  if (!User.empty()) return PasswdHome(User.c_str(), 0);
  // $HOME is taken as it stands ("$" and "~" in it are not expanded); one that
  // is not absolute would make every "~" relative, so the database decides then.
  std::string home;
  if (!VtGetEnvironmentVariable("HOME", home) || home.empty() || home[0] != '/')
    home = PasswdHome(nullptr, geteuid());
  return home.empty() || home[0] != '/' ? std::string() : VtNormalizeStoredFilename(home, true);
}

bool VtRealPath(const std::string& Path, std::string& Real)
{
  Real.clear();
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(Path.c_str(), nullptr), &std::free);
  if (!real) return false;
  Real = real.get();
  return true;
}

bool VtResolveAlias(const std::string& Path, std::string& Target)
{
  Target.clear();
  return false;
}

std::string VtGetShellSafePath(const std::string& Path)
{
  std::string path = Path;
  while (!path.empty() && path != "/") {
    if (VtDirExists(path)) return VtIncludeTrailingPathDelimiter(path);
    const std::size_t slash = path.rfind('/');
    path.resize(slash == std::string::npos ? 0 : slash);
  }
  return {};
}

std::string VtReplaceInvalidFilenameChars(const std::string& Name)
{
  return VtStringReplace(Name, "/", "_", {rfReplaceAll});
}

std::string VtGetPath(const std::string& Path, int Kind)
{
  return Path;
}

std::string VtPathToShortPathA(const std::string& Path)
{
  return Path;
}

std::string VtGetCurrentDir()
{
  const std::unique_ptr<char, decltype(&std::free)> current(getcwd(nullptr, 0), &std::free);
  return current ? std::string(current.get()) : std::string();
}

bool VtSetCurrentDir(const std::string& Path)
{
  return chdir(Path.c_str()) == 0;
}

bool VtSpecsAreDirs(const TStringList& Specs)
{
  for (int i = 0; i < Specs.Count(); ++i)
    if (VtDirExists(Specs.Strings(i))) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Volumes

bool VtGetDiskFreeSpace(const std::string& Path, std::int64_t& FreeBytes, std::int64_t& TotalBytes)
{
  FreeBytes = 0;
  TotalBytes = 0;
  struct statfs fs;
  if (statfs(Path.c_str(), &fs) != 0) return false;
  // Block counts are in fragment units where the file system has them.
  const std::int64_t unit = fs.f_frsize > 0 ? fs.f_frsize : fs.f_bsize;
  FreeBytes = static_cast<std::int64_t>(fs.f_bfree) * unit;
  TotalBytes = static_cast<std::int64_t>(fs.f_blocks) * unit;
  return true;
}

bool VtIsCaseSensitive(const std::string& Path)
{
  const int fd = open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    struct statfs fs;
    return statfs(Path.c_str(), &fs) == 0 && !IsCaseInsensitiveFileSystem(static_cast<unsigned long>(fs.f_type));
  }
  const bool sensitive = VtIsCaseSensitive(fd);
  close(fd);
  return sensitive;
}

bool VtIsCaseSensitive(int Folder)
{
  struct statfs fs;
  int flags = 0;  // the kernel reads and writes an int here, whatever the request's size says
  const bool folded = ioctl(Folder, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
  return fstatfs(Folder, &fs) == 0 && !folded && !IsCaseInsensitiveFileSystem(static_cast<unsigned long>(fs.f_type));
}

void VtMountVolume(const std::string& URL, std::string& MountPath, std::string& VolumeURL)
{
  MountPath.clear();
  VolumeURL.clear();
  std::string scheme, user, host, path;
  int port = -1;
  if (!VtParseURL(URL, &scheme, &user, nullptr, &host, &port, &path) || host.empty())
    throw EArgumentException("Not a server volume's address.");
  if (scheme == "afp") throw ENotSupportedException("AFP server volumes cannot be mounted on this system.");
  if (scheme != "smb" && scheme != "cifs") throw ENotSupportedException("Only SMB server volumes can be mounted.");
  const std::string share = path.substr(0, path.find('/'));
  if (share.empty()) throw EArgumentException("The address names no shared folder of the server.");
  // The share of the server, without any password: the desktop's keyring
  // or login gives GVfs the credentials (a password in a command line would
  // be readable by every user of the machine).
  VolumeURL = VtEncodeURL(scheme, user, {}, host, port, share);
  const std::string gioURL = VtEncodeURL("smb", user, {}, host, port, share);
  const auto run = [&](std::vector<std::string> Argv, std::string& Out) {
    TMemoryStream out, err;
    TVtConsoleRunOptions options;
    options.StdOut = &out;
    options.StdErr = &err;
    options.RaiseOnError = false;
    options.TimeLimit = std::chrono::seconds(60);
    options.OutputLimit = 1 << 20;
    TVtProcessExit exit;
    try {
      exit = VtRunConsoleArgv(Argv, options);
    } catch (const EVtConsoleError& E) {
      throw EOSError(Format("Cannot mount %s: %s", {VolumeURL, std::string(E.what())}), 0, EIO);
    }
    const auto text = [](TMemoryStream& Stream) {
      return std::string(static_cast<const char*>(Stream.Memory()), static_cast<std::size_t>(Stream.Size()));
    };
    Out = text(out);
    std::string error = text(err);
    while (!error.empty() && std::isspace(static_cast<unsigned char>(error.back()))) error.pop_back();
    return std::make_pair(exit, error);
  };
  std::string out;
  if (VtWhich("gio").empty())
    throw ENotSupportedException(Format("Cannot mount %s: the gio program (GVfs) is not installed.", {VolumeURL}));
  const auto [mounted, mountError] = run({"gio", "mount", gioURL}, out);
  if (mounted.ExitCode != 0 && mountError.find("lready mounted") == std::string::npos)
    throw EOSError(Format("Cannot mount %s: %s", {VolumeURL, mountError.empty() ? mounted.Description() : mountError}),
                   0, EIO);
  const auto [info, infoError] = run({"gio", "info", "-a", "standard::name", gioURL}, out);
  for (std::size_t pos = 0; pos < out.size();) {
    const std::size_t end = std::min(out.find('\n', pos), out.size());
    const std::string_view line = std::string_view(out).substr(pos, end - pos);
    if (line.starts_with("local path: ")) MountPath = std::string(line.substr(12));
    pos = end + 1;
  }
  if (info.ExitCode != 0 || MountPath.empty() || MountPath.front() != '/') {
    MountPath.clear();
    throw EOSError(Format("Cannot mount %s: GVfs gives the share no local folder (is gvfsd-fuse running?)", {VolumeURL}),
                   0, ENOENT);
  }
}

// ---------------------------------------------------------------------------
// The program, the user and the machine

bool VtGetFileVersion(const std::string& FileName, std::uint16_t& Major, std::uint16_t& Minor,
                      std::uint16_t& Release, std::uint16_t& Build, std::uint32_t& Flags)
{
  Major = Minor = Release = Build = 0;
  Flags = 0;
  if (FileName.empty() || FileName != VtExeName() || !VersionInfoAvailable()) return false;
  const TVtStringList& info = VersionInfoStrings();
  const std::int32_t major = StrToInt(info.Values("MainVersion"));
  const std::int32_t minor = StrToInt(info.Values("SubVersion"));
  const std::int32_t release = StrToInt(info.Values("Release"));
  const std::int32_t build = StrToInt(info.Values("Built"));
  const std::int32_t flags = StrToInt(info.Values("Flags"));
  Major = static_cast<std::uint16_t>(major);
  Minor = static_cast<std::uint16_t>(minor);
  Release = static_cast<std::uint16_t>(release);
  Build = static_cast<std::uint16_t>(build);
  Flags = static_cast<std::uint32_t>(flags);
  return true;
}

std::string VtGetFileVersionString(const std::string& FileName, const std::string& Key)
{
  return VersionInfoAvailable() ? VersionInfoStrings().Values(Key) : std::string();
}

int VtAppMajorVer()
{
  std::uint16_t major, minor, release, build;
  std::uint32_t flags;
  try {
    if (VtGetFileVersion(VtExeName(), major, minor, release, build, flags)) return major;
  } catch (const EConvertError&) {
  }
  return 0;
}

std::string VtAppTitle()
{
  return std::string(AppTitle) + ' ' + std::to_string(VtAppMajorVer());
}

std::string VtGetUsername(bool Full)
{
  std::string result = "unknown";
  DatabaseLookup(_SC_GETPW_R_SIZE_MAX, [&](char* Buf, std::size_t Size) {
    passwd entry;
    passwd* found = nullptr;
    const int rc = getpwuid_r(geteuid(), &entry, Buf, Size, &found);
    if (rc == 0 && found && found->pw_name) result = found->pw_name;
    return rc;
  });
  return result;
}

std::string VtGetGroupName()
{
  std::string result = "unknown";
  DatabaseLookup(_SC_GETGR_R_SIZE_MAX, [&](char* Buf, std::size_t Size) {
    group entry;
    group* found = nullptr;
    const int rc = getgrgid_r(getegid(), &entry, Buf, Size, &found);
    if (rc == 0 && found && found->gr_name) result = found->gr_name;
    return rc;
  });
  return result;
}

std::string VtGetHostname()
{
  utsname names;
  if (uname(&names) != 0 || names.nodename[0] == '\0') return "unknown";
  return names.nodename;
}

int VtGetCpuCount()
{
  const long count = sysconf(_SC_NPROCESSORS_CONF);
  return count > 0 ? static_cast<int>(count) : 1;
}

// ---------------------------------------------------------------------------
// Desktop hand-offs

TVtDesktopHandoffs VtSetDesktopHandoffs(TVtDesktopHandoffs Handoffs)
{
  std::lock_guard lock(HandoffsLock);
  std::swap(InstalledHandoffs(), Handoffs);
  return Handoffs;
}

bool VtFileOpenWithAssocApp(const std::string& Path, const std::string& App)
{
  if (Path.empty()) return false;
  const std::string path = AbsolutePath(Path);
  const TVtDesktopHandoffs handoffs = CurrentHandoffs();
  return handoffs.OpenFile ? handoffs.OpenFile(path) : RunXdgOpen(path);
}

bool VtLaunchURL(const std::string& URL)
{
  // Only a well-formed URL: a scheme, and no blanks or control characters.
  if (!VtFindURLScheme(URL)) return false;
  for (unsigned char c : URL)
    if (c <= ' ' || c == 0x7f) return false;
  const TVtDesktopHandoffs handoffs = CurrentHandoffs();
  return handoffs.LaunchURL ? handoffs.LaunchURL(URL) : RunXdgOpen(URL);
}

bool VtOpenInWebBrowser(const std::string& Path)
{
  if (Path.empty()) return false;
  const std::string url = FileURL(Path);
  const TVtDesktopHandoffs handoffs = CurrentHandoffs();
  return handoffs.OpenInWebBrowser ? handoffs.OpenInWebBrowser(url) : RunXdgOpen(url);
}

void VtRevealInFinder(const std::string& Path)
{
  if (Path.empty()) return;
  const std::string path = AbsolutePath(Path);
  const TVtDesktopHandoffs handoffs = CurrentHandoffs();
  if (handoffs.Reveal) {
    handoffs.Reveal(path);
    return;
  }
  const std::string folder = VtExtractFileDir(VtExcludeTrailingPathDelimiter(path));
  RunXdgOpen(folder.empty() ? "/" : folder);
}
