#include "DlgDownloadUpdate.h"

#include "DvVersion.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtProcess.h"
#include "VtScopeGuard.h"
#include "VtSignature.h"
#include "VtStrProcs.h"
#include "VtZipArchive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

std::string DownloadRemainingText(std::int64_t Seconds)
{
  const std::int64_t minutes = (Seconds + 20) / 60;
  if (minutes >= 2) return Format(VtLoadResString(SDownloadMinutesRemaining), {minutes});
  if (Seconds >= 75) return VtLoadResString(SDownloadMinuteAndHalfRemaining);
  if (Seconds >= 60) return VtLoadResString(SDownloadOneMinuteRemaining);
  if (Seconds < 2) return VtLoadResString(SDownloadOneSecondRemaining);
  return Format(VtLoadResString(SDownloadSecondsRemaining), {Seconds});
}

// ---------------------------------------------------------------------------
// The installation

namespace {

constexpr const char* UpdatePrograms[] = {"bin/duvessa", "bin/duvessa-gui", "bin/dvcli"};

std::string Quote(const std::string& S) { return "\"" + S + "\""; }

// Whether Path is a folder (not a link) of this user that the user can write.
bool OwnWritableFolder(const std::string& Path, std::string& Why)
{
  struct stat st;
  if (::lstat(Path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    Why = Quote(Path) + " is not a folder";
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    Why = Quote(Path) + " belongs to another user";
    return false;
  }
  if (::access(Path.c_str(), W_OK | X_OK) != 0) {
    Why = Quote(Path) + " cannot be written";
    return false;
  }
  return true;
}

// The names in Folder (none for a folder that cannot be read).
std::vector<std::string> FolderNames(const std::string& Folder)
{
  std::vector<std::string> names;
  DIR* dir = ::opendir(Folder.c_str());
  if (!dir) return names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

bool ProgramsPresent(const std::string& Folder, std::string& Missing)
{
  for (const char* program : UpdatePrograms) {
    struct stat st;
    const std::string path = Folder + "/" + program;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0) {
      Missing = program;
      return false;
    }
  }
  return true;
}

// Swaps the entries A and B of the folder Parent; false with errno.
bool SwapFolders(const std::string& Parent, const std::string& A, const std::string& B)
{
  const int fd = ::open(Parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const auto closeFd = VtOnScopeExit([&] { ::close(fd); });
  if (VtExchangeAt(fd, A, fd, B)) return true;
  if (errno != EISDIR && errno != EINVAL) return false;
  // No swap in one step: by three renames, put back when one fails.
  const std::string aside = A + ".swap";
  if (::renameat(fd, B.c_str(), fd, aside.c_str()) != 0) return false;
  if (::renameat(fd, A.c_str(), fd, B.c_str()) != 0) {
    const int error = errno;
    ::renameat(fd, aside.c_str(), fd, B.c_str());
    errno = error;
    return false;
  }
  return ::renameat(fd, aside.c_str(), fd, A.c_str()) == 0;
}

}  // namespace

std::string NewDownloadFolder() { return VtCreateTempDir(); }

namespace {
// Name with " (N)" before its extension (the first "." after a leading one).
std::string NumberedName(const std::string& Name, int N)
{
  if (N < 2) return Name;
  const std::size_t dot = Name.find('.', 1);
  const std::string number = " (" + std::to_string(N) + ")";
  return dot == std::string::npos ? Name + number : Name.substr(0, dot) + number + Name.substr(dot);
}
}  // namespace

bool MovePackageToFolder(const std::string& Package, const std::string& Folder, std::string& Target)
{
  const int dir = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return false;
  const auto closeDir = VtOnScopeExit([&] { ::close(dir); });
  const std::string from = VtExtractFileDir(Package), name = VtExtractFileName(Package);
  const int source = ::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (source < 0) return false;
  const auto closeSource = VtOnScopeExit([&] { ::close(source); });
  for (int n = 1; n <= 100; ++n) {
    const std::string candidate = NumberedName(name, n);
    if (VtRenameNoReplaceAt(source, name, dir, candidate)) {
      Target = VtIncludeTrailingPathDelimiter(Folder) + candidate;
      return true;
    }
    if (errno == EEXIST) continue;
    if (errno != EXDEV) return false;
    // Another volume: a new file there, then the old one goes.
    struct stat st;
    const int in = VtOpenRegularFileAt(source, name, false, st);
    if (in < 0) return false;
    const auto closeIn = VtOnScopeExit([&] { ::close(in); });
    const int out = ::openat(dir, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0 && errno == EEXIST) continue;
    if (out < 0) return false;
    const bool copied = VtCopyFileData(in, out, st.st_size, {}) && ::fsync(out) == 0;
    const int error = errno;
    ::close(out);
    if (!copied) {
      ::unlinkat(dir, candidate.c_str(), 0);
      errno = error;
      return false;
    }
    ::unlinkat(source, name.c_str(), 0);
    Target = VtIncludeTrailingPathDelimiter(Folder) + candidate;
    return true;
  }
  errno = EEXIST;
  return false;
}

std::string DvInstallationFolder() { return VtExtractFileDir(VtExcludeTrailingPathDelimiter(VtExePath())); }

bool IsPortableInstallation(const std::string& Installation, const std::string& SettingsDir, std::string& Why)
{
  Why.clear();
  if (::geteuid() == 0) {
    Why = "the program runs as root";
    return false;
  }
  if (VtExcludeTrailingPathDelimiter(SettingsDir) != Installation + "/bin") {
    Why = "the settings are not kept in the installation";
    return false;
  }
  std::string missing;
  if (!ProgramsPresent(Installation, missing)) {
    Why = Quote(Installation + "/" + missing) + " is missing";
    return false;
  }
  return OwnWritableFolder(Installation, Why) && OwnWritableFolder(Installation + "/bin", Why) &&
         OwnWritableFolder(VtExtractFileDir(Installation), Why);
}

std::string PreviousInstallationFolder(const std::string& Installation)
{
  return VtExtractFileDir(Installation) + "/." + VtExtractFileName(Installation) + ".previous";
}

bool RemovePreviousInstallation(const std::string& Installation)
{
  const std::string previous = PreviousInstallationFolder(Installation);
  struct stat st;
  if (::lstat(previous.c_str(), &st) != 0) return true;
  if (!S_ISDIR(st.st_mode)) return ::unlink(previous.c_str()) == 0;
  return VtEraseDir(previous);
}

void RemoveReplacedInstallation()
{
  const std::string installation = DvInstallationFolder();
  std::string why;
  if (IsPortableInstallation(installation, DvSettingsDir(), why)) RemovePreviousInstallation(installation);
}

bool InstallUpdate(const TUpdateInstall& Install, std::string& Error)
{
  Error.clear();
  std::string why;
  if (!VtVerifyFileSignature(Install.Package, Install.Signature, Install.KeyPEM, why)) {
    Error = Format(VtLoadResString(SDownloadVerifyFailed), {why});
    return false;
  }
  const std::string installation = VtExcludeTrailingPathDelimiter(Install.Installation);
  const std::string parent = VtExtractFileDir(installation);
  const std::string name = VtExtractFileName(installation);
  std::string staging = parent + "/." + name + ".update-XXXXXX";
  if (!::mkdtemp(staging.data())) {
    Error = "Unable to make a folder beside " + Quote(installation) + ": " + SysErrorMessage(errno);
    return false;
  }
  bool keepStaging = false;
  const auto removeStaging = VtOnScopeExit([&] {
    if (!keepStaging) VtEraseDir(staging);
  });
  try {
    VtZipLoad(Install.Package, staging);
  } catch (const std::exception& E) {
    Error = E.what();
    return false;
  }
  std::string missing;
  if (!ProgramsPresent(staging, missing)) {
    Error = VtLoadResString(SDownloadMissingFiles) + " (" + missing + ")";
    return false;
  }
  // The settings beside the old programs go along.
  const std::vector<std::string> packaged = FolderNames(staging + "/bin");
  std::vector<std::string> settings;
  for (const std::string& entry : FolderNames(installation + "/bin"))
    if (std::find(packaged.begin(), packaged.end(), entry) == packaged.end()) settings.push_back(entry);
  try {
    if (!settings.empty()) VtCopyFiles(installation + "/bin", staging + "/bin", settings);
  } catch (const std::exception& E) {
    Error = std::string("The settings could not be carried over: ") + E.what();
    return false;
  }

  const std::string stagingName = VtExtractFileName(staging);
  if (!SwapFolders(parent, stagingName, name)) {
    Error = "Unable to put the new installation in place of " + Quote(installation) + ": " + SysErrorMessage(errno);
    return false;
  }
  // The old installation is now at the staging folder's name.
  TVtProcessStartInfo info;
  info.Argv = {installation + "/bin/duvessa"};
  info.Argv.insert(info.Argv.end(), Install.Arguments.begin(), Install.Arguments.end());
  info.WorkingDir = installation;
  info.NewSession = true;
  TVtProcess process;
  try {
    process.Start(info);
  } catch (const std::exception& E) {
    Error = E.what();
  }
  if (!process.Started()) {
    if (Error.empty()) Error = "Unable to start " + Quote(info.Argv[0]) + ": " + SysErrorMessage(process.StartError());
    if (!SwapFolders(parent, stagingName, name)) {
      // Both stay: the old one under the staging folder's name.
      keepStaging = true;
      Error += "\n\nThe previous installation is kept in " + Quote(staging) + ".";
    }
    return false;
  }
  RemovePreviousInstallation(installation);
  if (::rename(staging.c_str(), PreviousInstallationFolder(installation).c_str()) == 0) keepStaging = true;
  return true;
}
