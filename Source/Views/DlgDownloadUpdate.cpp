/*
 * Downloads an update package, checks its signature and swaps the new installation in for the
 * running one. ShowEx starts the one dialog, whose transfer object FGet reports back through
 * Progress, FileDone, SignatureDone and TransferError; these choose the page shown. Install only
 * sets a flag: DoClose then moves the package out of the dialog's folder and queues RunInstall,
 * which closes the windows and calls InstallUpdate. That function unpacks beside the installation
 * and swaps the two folders by name, so the download, the staging folder and the old installation
 * each have an owner that must remove or hand them on.
 */
#include "DlgDownloadUpdate.h"

#include "DvMsgDlgs.h"
#include "DvVersion.h"
#include "DvViews.h"
#include "LclTimer.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiPanels.h"
#include "VtBeep.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtMainThread.h"
#include "VtStrProcsConvert.h"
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

#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>

// The tests run from large to small and depend on that order. Adding 20 before the division rounds
// up from 40 s past a whole minute: 100 gives 120 / 60 = 2 minutes, 99 gives 1 and falls through
// to the 1.5 minute text, and 160 gives 3. 75 to 99 s read as 1.5 minutes, 60 to 74 s as one
// minute, and anything below 2, zero included, as one second.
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

// Paths relative to an installation's root. The same list is checked in the running installation
// and in an unpacked package, so a program added here becomes a condition for both.
constexpr const char* UpdatePrograms[] = {"bin/duvessa", "bin/duvessa-gui", "bin/dvcli"};

std::string Quote(const std::string& S) { return "\"" + S + "\""; }

// Whether Path is a folder (not a link) of this user that the user can write.
bool OwnWritableFolder(const std::string& Path, std::string& Why)
{
  struct stat st;
  // lstat looks at the entry itself, so a link to a folder fails the S_ISDIR test too.
  if (::lstat(Path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    Why = Quote(Path) + " is not a folder";
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    Why = Quote(Path) + " belongs to another user";
    return false;
  }
  // Making, renaming and removing entries in a folder takes both the write and the search
  // permission on it.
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
    // Other names that start with a dot are kept, so hidden settings files are carried over by
    // InstallUpdate as well.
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
    // A program has to be a regular file with its owner's execute bit set; a link in its place
    // counts as missing. Missing gets the first path that fails, such as "bin/dvcli".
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
  // Both names are resolved against this one descriptor, so every step of the swap works in the
  // same folder even if the path Parent comes to mean another one meanwhile.
  const int fd = ::open(Parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const auto closeFd = VtOnScopeExit([&] { ::close(fd); });
  if (VtExchangeAt(fd, A, fd, B)) return true;
  // These two errors lead to the renames below; any other one ends the swap with both entries as
  // they were.
  if (errno != EISDIR && errno != EINVAL) return false;
  // No swap in one step: by three renames, put back when one fails.
  const std::string aside = A + ".swap";
  if (::renameat(fd, B.c_str(), fd, aside.c_str()) != 0) return false;
  if (::renameat(fd, A.c_str(), fd, B.c_str()) != 0) {
    // The rename that puts B back may set errno itself, so the error that the caller reports is
    // saved around it.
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
  // The search starts at index 1, so a leading dot is not taken for an extension. "app.tar.gz"
  // with N = 2 becomes "app (2).tar.gz", and "notes" becomes "notes (2)".
  const std::size_t dot = Name.find('.', 1);
  const std::string number = " (" + std::to_string(N) + ")";
  return dot == std::string::npos ? Name + number : Name.substr(0, dot) + number + Name.substr(dot);
}
}  // namespace

bool MovePackageToFolder(const std::string& Package, const std::string& Folder, std::string& Target)
{
  // O_NOFOLLOW refuses a Folder that is itself a link. From here on files are named relative to
  // the two descriptors, so a folder renamed or replaced during the move cannot redirect it.
  const int dir = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return false;
  const auto closeDir = VtOnScopeExit([&] { ::close(dir); });
  const std::string from = VtExtractFileDir(Package), name = VtExtractFileName(Package);
  const int source = ::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (source < 0) return false;
  const auto closeSource = VtOnScopeExit([&] { ::close(source); });
  // The first round tries the plain name, the following ones " (2)" to " (100)". When all are
  // taken the function gives up with EEXIST.
  for (int n = 1; n <= 100; ++n) {
    const std::string candidate = NumberedName(name, n);
    if (VtRenameNoReplaceAt(source, name, dir, candidate)) {
      Target = VtIncludeTrailingPathDelimiter(Folder) + candidate;
      return true;
    }
    // A taken name is an expected result and leads to the next candidate. EXDEV, a rename across
    // file systems, leads to the copy below; other errors end the move.
    if (errno == EEXIST) continue;
    if (errno != EXDEV) return false;
    // Another volume: a new file there, then the old one goes.
    struct stat st;
    const int in = VtOpenRegularFileAt(source, name, false, st);
    if (in < 0) return false;
    const auto closeIn = VtOnScopeExit([&] { ::close(in); });
    // O_EXCL makes the creation itself the test for a free name, so a file that appears after the
    // rename attempt is not overwritten. Mode 0600 keeps the copy readable by its owner only.
    const int out = ::openat(dir, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0 && errno == EEXIST) continue;
    if (out < 0) return false;
    // The data is flushed to disk before the source is unlinked below; otherwise a crash could
    // leave neither file complete.
    const bool copied = VtCopyFileData(in, out, st.st_size, {}) && ::fsync(out) == 0;
    // Saved because close and unlinkat can change errno, which callers read after a false result.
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
  // Why is cleared first, since ShowEx takes an empty text to mean that no reason was given. The
  // checks stop at the first failure, so Why names one reason only.
  Why.clear();
  if (::geteuid() == 0) {
    Why = "the program runs as root";
    return false;
  }
  // A comparison of text, not of resolved paths: Installation has to come without a trailing
  // delimiter, while one on SettingsDir is dropped. Installation "/home/u/app" matches the
  // settings folder "/home/u/app/bin/".
  if (VtExcludeTrailingPathDelimiter(SettingsDir) != Installation + "/bin") {
    Why = "the settings are not kept in the installation";
    return false;
  }
  std::string missing;
  if (!ProgramsPresent(Installation, missing)) {
    Why = Quote(Installation + "/" + missing) + " is missing";
    return false;
  }
  // The folder above matters because InstallUpdate makes its staging folder there and swaps the
  // two installations by renaming entries in it.
  return OwnWritableFolder(Installation, Why) && OwnWritableFolder(Installation + "/bin", Why) &&
         OwnWritableFolder(VtExtractFileDir(Installation), Why);
}

std::string PreviousInstallationFolder(const std::string& Installation)
{
  // "/home/u/app" gives "/home/u/.app.previous". Being in the same parent folder, it can be
  // reached from the staging name by a plain rename.
  return VtExtractFileDir(Installation) + "/." + VtExtractFileName(Installation) + ".previous";
}

bool RemovePreviousInstallation(const std::string& Installation)
{
  const std::string previous = PreviousInstallationFolder(Installation);
  struct stat st;
  if (::lstat(previous.c_str(), &st) != 0) return true;
  // Something other than a folder at this name, a link for instance, is removed itself; what a
  // link points to is left alone.
  if (!S_ISDIR(st.st_mode)) return ::unlink(previous.c_str()) == 0;
  return VtEraseDir(previous);
}

void RemoveReplacedInstallation()
{
  const std::string installation = DvInstallationFolder();
  std::string why;
  // The same test that allows an update also guards this deletion, so a program run as root or
  // from an installation it may not replace removes nothing.
  if (IsPortableInstallation(installation, DvSettingsDir(), why)) RemovePreviousInstallation(installation);
}

bool InstallUpdate(const TUpdateInstall& Install, std::string& Error)
{
  Error.clear();
  std::string why;
  // The signature is checked before the staging folder exists, so a refused package leaves no
  // trace beside the installation.
  if (!VtVerifyFileSignature(Install.Package, Install.Signature, Install.KeyPEM, why)) {
    Error = Format(VtLoadResString(SDownloadVerifyFailed), {why});
    return false;
  }
  const std::string installation = VtExcludeTrailingPathDelimiter(Install.Installation);
  const std::string parent = VtExtractFileDir(installation);
  const std::string name = VtExtractFileName(installation);
  // The staging folder lies beside the installation so that the later swap is a rename and not a
  // copy. mkdtemp replaces the six X in this string, so staging holds the real name afterwards.
  std::string staging = parent + "/." + name + ".update-XXXXXX";
  if (!::mkdtemp(staging.data())) {
    Error = "Unable to make a folder beside " + Quote(installation) + ": " + SysErrorMessage(errno);
    return false;
  }
  bool keepStaging = false;
  // Every return below passes through this guard. It erases whatever is at the staging name at
  // that moment: the unpacked package before the swap, the old installation after it. keepStaging
  // must be set wherever that content has to survive.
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
  // Up to this point the work was done in the staging folder only. The copy of the settings has to
  // come before the swap, as the new program may be started right after it.
  if (!SwapFolders(parent, stagingName, name)) {
    Error = "Unable to put the new installation in place of " + Quote(installation) + ": " + SysErrorMessage(errno);
    return false;
  }
  // The old installation is now at the staging folder's name.
  TVtProcessStartInfo info;
  info.Argv = {installation + "/bin/duvessa"};
  info.Argv.insert(info.Argv.end(), Install.Arguments.begin(), Install.Arguments.end());
  info.WorkingDir = installation;
  // A session of its own detaches the new program from this one, which ends soon after a
  // successful install.
  info.NewSession = true;
  TVtProcess process;
  try {
    process.Start(info);
  } catch (const std::exception& E) {
    Error = E.what();
  }
  if (!process.Started()) {
    // An exception from Start has already filled Error; the start error is used only when there
    // was none.
    if (Error.empty()) Error = "Unable to start " + Quote(info.Argv[0]) + ": " + SysErrorMessage(process.StartError());
    // Swapping the same two names again undoes the first swap. The new installation is then back
    // at the staging name and the guard erases it.
    if (!SwapFolders(parent, stagingName, name)) {
      // Both stay: the old one under the staging folder's name.
      keepStaging = true;
      Error += "\n\nThe previous installation is kept in " + Quote(staging) + ".";
    }
    return false;
  }
  // An earlier previous installation has to go first, since rename does not replace a folder that
  // has content.
  RemovePreviousInstallation(installation);
  // After the rename nothing is left at the staging name to erase. If it fails, keepStaging stays
  // false and the guard removes the old installation; the update still counts as done, because the
  // new program runs.
  if (::rename(staging.c_str(), PreviousInstallationFolder(installation).c_str()) == 0) keepStaging = true;
  return true;
}

// ---------------------------------------------------------------------------
// The dialog

namespace {

// The open dialog, not owned through this pointer. ShowEx sets it; DoClose, the destructor and the
// failure path of ShowEx clear it.
TDownloadUpdateDialog* GCurrent = nullptr;

double SecondsNow()
{
  // A steady clock, so setting the system time during a download does not disturb the rate and the
  // estimate.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The package's own file name when it is a plain one, else "DvUpdate" with
// its extension.
std::string PackageName(const std::string& URL)
{
  // The query and fragment are cut off first, since they may contain slashes. A path ending in
  // "/app-2.1.zip?x=1" gives "app-2.1.zip". Without a slash, rfind returns npos and adding 1 wraps
  // to 0, so the whole text is taken.
  std::string path = URL.substr(0, URL.find_first_of("?#"));
  const std::string name = path.substr(path.rfind('/') + 1);
  const bool plain = !name.empty() && name.front() != '.' && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == '+';
  });
  if (plain) return name;
  const std::size_t dot = name.rfind('.');
  // "my app.zip" has a space and becomes "DvUpdate.zip"; an empty name, from a URL that ends in a
  // slash, becomes "DvUpdate".
  return "DvUpdate" + (dot == std::string::npos ? std::string() : name.substr(dot));
}

std::string DesktopFolder()
{
  if (!TDownloadUpdateDialog::DesktopOverride().empty()) return TDownloadUpdateDialog::DesktopOverride();
  return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
}

std::string InstallationToReplace()
{
  const std::string& other = TDownloadUpdateDialog::InstallationOverride();
  return other.empty() ? DvInstallationFolder() : other;
}


// The package goes to the Desktop; answers where it is.
std::string PackageToDesktop(const std::string& Package)
{
  std::string target;
  // A failed move is no error here: the package stays where it was, and that path goes into the
  // message.
  return MovePackageToFolder(Package, DesktopFolder(), target) ? target : Package;
}

// After the dialog: closes the windows, installs, or tells where the package is.
void RunInstall(const std::string& Package, const std::string& Signature)
{
  TUpdateInstall install;
  install.Package = Package;
  install.Signature = Signature;
  install.KeyPEM = DvUpdateKey();
  install.Installation = InstallationToReplace();
  std::string error, why;
  // Nothing closes for a package that would not install.
  bool ok = VtVerifyFileSignature(Package, Signature, install.KeyPEM, why);
  if (!ok) error = Format(VtLoadResString(SDownloadVerifyFailed), {why});
  if (ok && !OpenViewForms().empty()) {
    // The flag holds only while DvExit closes the windows. The guard resets it at the end of this
    // block, also when a window stays open or an exception passes.
    WorkspaceSaveForUpdate = true;
    const auto clear = VtOnScopeExit([] { WorkspaceSaveForUpdate = false; });
    DvExit();
    // A window the user kept open keeps the program: nothing is replaced.
    ok = OpenViewForms().empty();
  }
  // InstallUpdate verifies the package again; the check above only decides whether windows are
  // closed.
  if (ok) ok = InstallUpdate(install, error);
  if (ok) {
    if (DvTerminateIfDoneHook) DvTerminateIfDoneHook();
    return;
  }
  const std::string message = InstallFailedMessage(PackageToDesktop(Package), error);
  // The hook waits for the answer to this message, so the program does not end before the user has
  // seen where the package is.
  DvMessageDlgAsync(nullptr, message, mtWarning, TMsgDlgButtons{mbOK}, TVtModalResultProc([](TModalResult) {
                      if (DvTerminateIfDoneHook) DvTerminateIfDoneHook();
                    }));
}

}  // namespace

std::string InstallFailedMessage(const std::string& Target, const std::string& Error)
{
  std::string message = VtLoadResString(SUnixInstallCmdFailure) + "  " +
                        Format(VtLoadResString(SUnixInstallManualInstall), {Target});
  if (!Error.empty()) message += "\n\n" + VtLoadResString(SUnixInstallErrMsg) + "\n\n" + Error;
  return message;
}

std::string& TDownloadUpdateDialog::InstallationOverride()
{
  static std::string folder;
  return folder;
}

TDownloadUpdateDialog::TPortableCheck& TDownloadUpdateDialog::PortableCheck()
{
  // The default check, with the program's own settings folder. The function object is returned by
  // reference, so a caller can assign another one, which ShowEx then uses.
  static TPortableCheck check = [](const std::string& Installation, std::string& Why) {
    return IsPortableInstallation(Installation, DvSettingsDir(), Why);
  };
  return check;
}

std::string& TDownloadUpdateDialog::DesktopOverride()
{
  static std::string folder;
  return folder;
}

TDownloadUpdateDialog::TDownloadUpdateDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("DownloadUpdateDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsSingle);
    SetBorderIcons(TBorderIcons{biSystemMenu, biMinimize});
    SetClientWidth(420);
    SetClientHeight(150);

    BtnPanel = new TUiBtnPanel(this);
    BtnPanel->SetName("BtnPanel");
    BtnPanel->SetParent(this);
    LocationLbl = new TUiLabel(this);
    LocationLbl->SetName("LocationLbl");
    LocationLbl->SetParent(BtnPanel);
    LocationLbl->SetBounds(16, 16, 180, 16);
    LocationLbl->Font().SetColor(clGrayText);
    OkBtn = new TUiButton(this);
    OkBtn->SetName("OkBtn");
    OkBtn->SetParent(BtnPanel);
    OkBtn->SetBounds(230, 10, 90, 25);
    OkBtn->OnClick = VtMethod<&TDownloadUpdateDialog::OkBtnClick>(this);
    CancelBtn = new TUiCancelBtn(this);
    CancelBtn->SetName("CancelBtn");
    CancelBtn->SetParent(BtnPanel);
    CloseBtn = new TUiCloseBtn(this);
    CloseBtn->SetName("CloseBtn");
    CloseBtn->SetParent(BtnPanel);

    static constexpr const char* pageNames[] = {"DownloadingPage", "ConfirmPage", "ErrorPage", "ToDesktopPage"};
    // The index is the TPage value, so pageNames and the enum must keep the same order. ShowPage
    // relies on this too.
    for (int i = 0; i < 4; ++i) {
      Pages[i] = new TUiPanel(this);
      Pages[i]->SetName(pageNames[i]);
      Pages[i]->SetParent(this);
      Pages[i]->SetAlign(alClient);
      Pages[i]->SetBevelOuter(bvNone);
      Pages[i]->SetVisible(i == 0);
    }
    const auto label = [this](TWinControl* Parent, const char* Name, int Left, int Top, int Width) {
      auto* l = new TUiLabel(this);
      l->SetName(Name);
      l->SetParent(Parent);
      l->SetAutoSize(false);
      l->SetBounds(Left, Top, Width, 16);
      return l;
    };
    DownloadingLbl = label(Pages[pgDownloading], "DownloadingLbl", 16, 14, 200);
    ProgressLbl = label(Pages[pgDownloading], "ProgressLbl", 204, 14, 200);
    ProgressLbl->SetAlignment(taRightJustify);
    DownloadingProgressBar = new TUiProgressBar(this);
    DownloadingProgressBar->SetName("DownloadingProgressBar");
    DownloadingProgressBar->SetParent(Pages[pgDownloading]);
    DownloadingProgressBar->SetBounds(16, 36, 388, 16);
    // The bar counts in thousandths, which moves it more smoothly than whole percents; Progress
    // scales to the same 1000.
    DownloadingProgressBar->SetMax(1000);
    RateLbl = label(Pages[pgDownloading], "RateLbl", 16, 58, 240);
    RemainingLbl = label(Pages[pgDownloading], "RemainingLbl", 244, 58, 160);
    RemainingLbl->SetAlignment(taRightJustify);
    static constexpr const char* iconNames[] = {"ConfirmIcon", "ErrorIcon", "ToDesktopIcon"};
    static constexpr const char* textNames[] = {"ConfirmLbl", "ErrorLbl", "ToDesktopLbl"};
    static constexpr TUiDlgIconType icons[] = {diWarning, diError, diInformation};
    for (int i = 0; i < 3; ++i) {
      PageIcons[i] = new TUiDlgIcon(this);
      PageIcons[i]->SetName(iconNames[i]);
      // The downloading page has no icon or message, so entry i of the icons and labels belongs to
      // page i + 1: PageLbls[1] is the text of pgError.
      PageIcons[i]->SetParent(Pages[i + 1]);
      PageIcons[i]->SetBounds(16, 14, 48, 48);
      PageIcons[i]->SetIconType(icons[i]);
      PageLbls[i] = label(Pages[i + 1], textNames[i], 76, 14, 328);
      PageLbls[i]->SetWordWrap(true);
      PageLbls[i]->SetHeight(64);
    }

    Timer = new TTimer(this);
    Timer->SetName("Timer");
    Timer->SetEnabled(false);
    Timer->SetInterval(1000);
    Timer->SetOnTimer(VtMethod<&TDownloadUpdateDialog::TimerTick>(this));
  });
  FGet.OnProgress = VtMethod<&TDownloadUpdateDialog::Progress>(this);
  FGet.OnFileDone = VtMethod<&TDownloadUpdateDialog::FileDone>(this);
  FGet.OnText = VtMethod<&TDownloadUpdateDialog::SignatureDone>(this);
  FGet.OnError = VtMethod<&TDownloadUpdateDialog::TransferError>(this);
}

TDownloadUpdateDialog::~TDownloadUpdateDialog()
{
  if (GCurrent == this) GCurrent = nullptr;
  // The transfer is stopped before its target folder is erased below.
  FGet.Abort();
  // A package nobody will install goes with its private folder; one moved
  // to the Desktop stays.
  if (!FFolder.empty()) VtEraseDir(FFolder);
}

TDownloadUpdateDialog* TDownloadUpdateDialog::Current() { return GCurrent; }

void TDownloadUpdateDialog::ShowEx(const std::string& URL, bool ToDesktop)
{
  if (GCurrent) {
    BringWindowToFront(GCurrent);
    return;
  }
  std::string why;
  const std::string installation = InstallationToReplace();
  // With ToDesktop nothing is installed, so neither the key nor the installation is checked.
  if (!ToDesktop && (DvUpdateKey().empty() || !PortableCheck()(installation, why))) {
    // A missing key ends the condition before PortableCheck runs, which leaves why empty.
    if (why.empty()) why = "no signing key is configured";
    DvMessageDlgAsync(nullptr, Format(VtLoadResString(SUpdateNotInstallable), {why}), mtInformation,
                      TMsgDlgButtons{mbOK}, TVtModalResultProc([URL](TModalResult) {
                        if (!VtLaunchURL(URL)) VtBeep();
                      }));
    return;
  }
  auto* dialog = new TDownloadUpdateDialog(nullptr);
  dialog->FURL = URL;
  dialog->FToDesktop = ToDesktop;
  // Set before the dialog is shown, so a further call of ShowEx finds this one and brings it to
  // the front.
  GCurrent = dialog;
  try {
    dialog->Autorelease();
    dialog->ShowModalAsync(TVtModalResultProc([](TModalResult) {}));
  } catch (...) {
    GCurrent = nullptr;
    delete dialog;
    throw;
  }
}

void TDownloadUpdateDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(Format(VtLoadResString(SDownloadUpdatePct), {std::int64_t{0}}));
  DownloadingLbl->SetCaption(VtLoadResString(SDownloading));
  PageLbls[0]->SetCaption(VtLoadResString(SDownloadConfirm));
  PageLbls[1]->SetCaption(VtLoadResString(SDownloadError));
  PageLbls[2]->SetCaption(VtLoadResString(SDownloadComplete));
  OkBtn->SetCaption(VtLoadResString(SDownloadInstall));
}

void TDownloadUpdateDialog::DoShow()
{
  TDvDialog::DoShow();
  ShowPage(pgDownloading);
  LocationLbl->SetCaption(VtLoadResString(FToDesktop ? SDownloadToDesktop : SDownloadToTempFolder));
  try {
    FFolder = NewDownloadFolder();
    FPackageFile = VtIncludeTrailingPathDelimiter(FFolder) + PackageName(FURL);
  } catch (const std::exception& E) {
    // Without a folder no transfer starts. FDownloading is still false, so the error page can be
    // closed at once.
    TransferError(nullptr, E.what());
    return;
  }
  // Set before the transfer begins, because Progress and CloseQuery both act on it.
  FDownloading = true;
  FStart = SecondsNow();
  FGet.GetFile(FURL, FPackageFile);
}

void TDownloadUpdateDialog::ShowPage(TPage Page)
{
  FPage = Page;
  for (int i = 0; i < 4; ++i) Pages[i]->SetVisible(i == Page);
  OkBtn->SetVisible(Page == pgConfirm);
  OkBtn->SetEnabled(Page == pgConfirm);
  CancelBtn->SetVisible(Page == pgDownloading);
  CloseBtn->SetVisible(Page != pgDownloading);
  OkBtn->SetDefault(Page == pgConfirm);
  CloseBtn->SetDefault(Page != pgConfirm && Page != pgDownloading);
  BtnPanel->RepositionControls();
}

void TDownloadUpdateDialog::Progress(void* /*Sender*/, std::int64_t Total, std::int64_t Read)
{
  FTotal = Total;
  FRead = Read;
  // Without a known total there is no percentage to show, and this also keeps the divisions below
  // from dividing by zero.
  if (!FDownloading || Total <= 0) {
    SetCaption(VtLoadResString(SDownloadUpdate));
    return;
  }
  // Adding half of Total rounds to the nearest percent: 2 of 3 bytes give (200 + 1) / 3 = 67,
  // while the bar below is rounded down to 666 of 1000.
  FPercent = static_cast<int>((Read * 100 + Total / 2) / Total);
  SetCaption(Format(VtLoadResString(SDownloadUpdatePct), {std::int64_t{FPercent}}));
  DownloadingProgressBar->SetPosition(static_cast<int>(Read * 1000 / Total));
  ProgressLbl->SetCaption(std::to_string(FPercent) + "%");
  // Measured when data arrives, not at the tick, so FRead, FPercent and Elapsed in TimerTick
  // belong to the same moment.
  Elapsed = SecondsNow() - FStart;
  Timer->SetEnabled(true);
}

void TDownloadUpdateDialog::TimerTick(void* /*Sender*/)
{
  // Waits for the first whole percent and more than one second; this also keeps both divisors
  // above zero.
  if (FPercent <= 0 || Elapsed <= 1) return;
  // Assumes the average speed so far goes on. 25 % after 10 s gives a total of 40 s and so 30 s
  // remaining; 512000 bytes in that time are 50 KB/s.
  const double total = Elapsed * 100 / FPercent;
  const auto remaining = static_cast<std::int64_t>(std::nearbyint(total - Elapsed));
  const double rate = static_cast<double>(FRead) / Elapsed / 1024;
  RateLbl->SetCaption(Format(VtLoadResString(SDownloadRate),
                             {VtByteCountToStr(FRead, false), VtByteCountToStr(FTotal, false),
                              VtFormatFloat(std::round(rate * 100) / 100)}));
  // An estimate that grows is skipped once (so is the first one).
  if (remaining > FLastRemaining) {
    FLastRemaining = std::numeric_limits<std::int64_t>::max();
    return;
  }
  FLastRemaining = remaining;
  RemainingLbl->SetCaption(DownloadRemainingText(remaining));
}

void TDownloadUpdateDialog::FileDone(void* /*Sender*/)
{
  Timer->SetEnabled(false);
  if (FToDesktop) {
    SetCaption(VtLoadResString(SDownloadUpdate));
    FDownloading = false;
    std::string target;
    if (MovePackageToFolder(FPackageFile, DesktopFolder(), target)) FPackageFile = target;
    ShowPage(pgToDesktop);
    return;
  }
  // The detached signature next; a missing one installs nothing.
  FPackageDone = true;
  // The suffix belongs to the path, not the query: "app.zip?x=1" becomes "app.zip.sig?x=1".
  // FDownloading stays true meanwhile, so closing the dialog still aborts the transfer.
  const std::size_t query = FURL.find_first_of("?#");
  const std::string signature = query == std::string::npos ? FURL + ".sig"
                                                           : FURL.substr(0, query) + ".sig" + FURL.substr(query);
  FGet.GetString(signature, 64 * 1024);
}

void TDownloadUpdateDialog::SignatureDone(void* /*Sender*/, const std::string& Text)
{
  FSignature = Text;
  SetCaption(VtLoadResString(SDownloadUpdate));
  FDownloading = false;
  ShowPage(pgConfirm);
}

void TDownloadUpdateDialog::TransferError(void* /*Sender*/, const std::string& Text)
{
  SetCaption(VtLoadResString(SDownloadUpdate));
  Timer->SetEnabled(false);
  FDownloading = false;
  // Tested first, since a transfer the user cancelled should close the dialog and not show an
  // error page. FDownloading is already false here, so CloseQuery no longer holds the close back.
  if (FCloseRequested) {
    SetModalResult(mrCancel);
    return;
  }
  if (FPackageDone) {
    // The package came but its signature did not: Install refuses it and
    // names where it is.
    ShowPage(pgConfirm);
    return;
  }
  PageLbls[1]->SetCaption(VtLoadResString(SDownloadError) + (Text.empty() ? "" : "\n" + Text));
  ShowPage(pgError);
}

void TDownloadUpdateDialog::OkBtnClick(void* /*Sender*/)
{
  // Only records the choice. The install starts from DoClose, once the dialog is on its way out.
  FInstallRequested = true;
  SetModalResult(mrOK);
}

bool TDownloadUpdateDialog::CloseQuery()
{
  if (!FDownloading) return TDvDialog::CloseQuery();
  // Set before Abort, so an error reported from within that call already finds it. The close is
  // refused for now, and TransferError completes it with mrCancel.
  FCloseRequested = true;
  FGet.Abort();
  return false;
}

void TDownloadUpdateDialog::DoClose(TCloseAction& Action)
{
  TDvDialog::DoClose(Action);
  if (GCurrent == this) GCurrent = nullptr;
  // Closing in any other way leaves the package to the destructor, which erases it with its
  // folder.
  if (!FInstallRequested) return;
  Hide();
  // The package leaves the dialog's folder, which goes with the dialog.
  std::string package = FPackageFile, signature = FSignature;
  std::string kept;
  // A second private folder, because the destructor erases FFolder and RunInstall needs the
  // package after that.
  const std::string holding = NewDownloadFolder();
  if (MovePackageToFolder(FPackageFile, holding, kept)) package = kept;
  // Queued so that the install runs after this handler has returned. The two strings are captured
  // by value, as the dialog may be gone by then.
  VtQueueOnMainThread([package, signature] { RunInstall(package, signature); });
}
