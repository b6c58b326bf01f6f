// Downloading and installing an update: the texts of the download's progress,
// whether the running program is a portable installation it may replace, and
// the verified install.
//
// A portable installation is a folder of the user's own holding bin/duvessa,
// bin/duvessa-gui and bin/dvcli with the settings beside them (the state file
// in bin/, so DvSettingsDir is that folder). Only such an installation is
// replaced; any other (a package, /usr, a folder the user cannot write) is
// told about the update and given the download page.
//
// The package is a zip archive with the installation's folders at its root
// (bin/...), with a detached signature made by
//   openssl dgst -sha256 -sign KEY -out PACKAGE.sig PACKAGE
// checked against the configured key (DvUpdateKey) before anything of it is
// unpacked. Nothing from the package runs but the new bin/duvessa, started
// with "-postupdate" once the new installation is in place.
#pragma once

#include "DlgCheckForUpdates.h"
#include "DvDialogs.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TTimer;
class TUiButton;
class TUiCancelBtn;
class TUiCloseBtn;
class TUiBtnPanel;
class TUiDlgIcon;
class TUiLabel;
class TUiPanel;
class TUiProgressBar;

inline constexpr TVtResourceString SDownloadUpdate{"dlgdownloadupdate.sdownloadupdate", "Download Update"};
inline constexpr TVtResourceString SDownloadUpdatePct{"dlgdownloadupdate.sdownloadupdatepct", "%d%% Downloading Update"};
inline constexpr TVtResourceString SDownloadRate{"dlgdownloadupdate.sdownloadrate", "%0:s of %1:s at %2:s KB/s"};
inline constexpr TVtResourceString SDownloadToDesktop{"dlgdownloadupdate.stodesktop", "Downloading to: Desktop"};
inline constexpr TVtResourceString SDownloadToTempFolder{"dlgdownloadupdate.stotempfolder",
                                                         "Downloading to: Temp folder"};
inline constexpr TVtResourceString SDownloading{"dlgdownloadupdate.sdownloading", "Downloading..."};
inline constexpr TVtResourceString SDownloadConfirm{
    "dlgdownloadupdate.sconfirm",
    "Clicking \"Install\" will close all Duvessa windows and run the downloaded file.  Save your work first!"};
inline constexpr TVtResourceString SDownloadError{"dlgdownloadupdate.serror", "Error downloading file."};
inline constexpr TVtResourceString SDownloadComplete{
    "dlgdownloadupdate.scomplete",
    "Download complete.  To install, close all Duvessa windows and run the setup program on your desktop."};
inline constexpr TVtResourceString SDownloadInstall{"dlgdownloadupdate.sinstall", "&Install"};
inline constexpr TVtResourceString SUnixInstallCmdFailure{"dlgdownloadupdate.sunixinstallcmdfailure",
                                                          "There was a failure during auto-update."};
inline constexpr TVtResourceString SUnixInstallManualInstall{"dlgdownloadupdate.sunixinstallmanualinstall",
                                                             "Please install manually from %s."};
inline constexpr TVtResourceString SUnixInstallErrMsg{"dlgdownloadupdate.sunixinstallerrmsg",
                                                      "Install Error Message:"};
inline constexpr TVtResourceString SUpdateNotInstallable{
    "dlgdownloadupdate.snotinstallable",
    "A new version is available. This installation cannot update itself (%s); the download opens in your "
    "browser."};
inline constexpr TVtResourceString SDownloadMinutesRemaining{"dlgdownloadupdate.sminutesremaining",
                                                             "%d Minutes Remaining"};
inline constexpr TVtResourceString SDownloadMinuteAndHalfRemaining{"dlgdownloadupdate.sminuteandhalfremaining",
                                                                   "1.5 Minutes Remaining"};
inline constexpr TVtResourceString SDownloadOneMinuteRemaining{"dlgdownloadupdate.soneminuteremaining",
                                                               "1 Minute Remaining"};
inline constexpr TVtResourceString SDownloadOneSecondRemaining{"dlgdownloadupdate.sonesecondremaining",
                                                               "1 Second Remaining"};
inline constexpr TVtResourceString SDownloadSecondsRemaining{"dlgdownloadupdate.ssecondsremaining",
                                                             "%d Seconds Remaining"};
inline constexpr TVtResourceString SDownloadVerifyFailed{"dlgdownloadupdate.sverifyfailed",
                                                         "The downloaded package failed verification: %s."};
inline constexpr TVtResourceString SDownloadMissingFiles{"dlgdownloadupdate.smacinstallmissingfiles",
                                                         "Downloaded package is missing needed files"};

// The remaining-time text of Seconds: minutes (rounded up from 20 s past a
// whole one) above 100 s, "1.5 Minutes" from 90 s, "1 Minute" from 60 s,
// else seconds.
std::string DownloadRemainingText(std::int64_t Seconds);

// A new private folder (0700, made with mkdtemp) that a download goes to.
std::string NewDownloadFolder();
// Moves the file Package into Folder under its own name (" (2)" and so on
// before the extension when taken), never through a link: Folder must be a
// folder itself, nothing at the new name is replaced or followed. True with
// Target the new path; false (Package where it was) with errno.
bool MovePackageToFolder(const std::string& Package, const std::string& Folder, std::string& Target);

// The folder the running program's installation is: the one above its
// executable's folder.
std::string DvInstallationFolder();
// Whether Installation may be replaced by this user: its bin/ folder is the
// settings folder (SettingsDir), and the installation and the folder above
// it are folders (no links) owned by the user and writable, and the user is
// not root. False with Why saying what is missing.
bool IsPortableInstallation(const std::string& Installation, const std::string& SettingsDir, std::string& Why);

struct TUpdateInstall {
  std::string Package;      // the downloaded zip archive
  std::string Signature;    // the bytes of its detached signature
  std::string KeyPEM;       // the signing key; empty installs nothing
  std::string Installation; // the folder to replace
  // What the new program is started with.
  std::vector<std::string> Arguments = {"-postupdate"};
};

// Verifies the package, unpacks it into a staging folder beside the
// installation, checks its programs, carries the settings over (what the old
// bin/ holds that the new one does not), puts the new installation in place
// of the old one, which stays beside it under a hidden name (".NAME.previous")
// for RemovePreviousInstallation, and starts the new bin/duvessa detached.
// True once it started. Any failure leaves the installation byte for byte,
// removes the staging folder and answers false with Error.
bool InstallUpdate(const TUpdateInstall& Install, std::string& Error);
// The folder an update left of the installation it replaced (".NAME.previous"
// beside it); removed when there. False when there was one it could not
// remove.
bool RemovePreviousInstallation(const std::string& Installation);
std::string PreviousInstallationFolder(const std::string& Installation);
// At start-up: the running portable installation's previous one goes.
void RemoveReplacedInstallation();

// The failure message of an install that did not happen: where the package
// is (Target) and the error text when there is one.
std::string InstallFailedMessage(const std::string& Target, const std::string& Error);

// The "Download Update" dialog: the package's transfer with progress, rate
// and remaining time, then its detached signature (URL + ".sig"); then the
// Install button (portable installations only) or, with Download to Desktop
// only, the package moved to the Desktop. Install closes every main window
// (WorkspaceSaveForUpdate), installs and ends the program; an install that
// fails moves the package to the Desktop and names it. At most one exists.
class TDownloadUpdateDialog : public TDvDialog {
public:
  explicit TDownloadUpdateDialog(TComponent* AOwner);
  ~TDownloadUpdateDialog() override;

  // Brings the open dialog to the front (the arguments ignored), else shows
  // a new one for URL without blocking. An installation that cannot replace
  // itself downloads nothing: a notice, then URL goes to the browser.
  static void ShowEx(const std::string& URL, bool ToDesktop);
  // The open dialog, nullptr when none.
  static TDownloadUpdateDialog* Current();

  enum TPage { pgDownloading, pgConfirm, pgError, pgToDesktop };
  TPage Page() const { return FPage; }
  const std::string& PackageFile() const { return FPackageFile; }
  // For tests: the installation replaced, the Desktop folder, and whether
  // an installation may replace itself (IsPortableInstallation).
  static std::string& InstallationOverride();
  static std::string& DesktopOverride();
  using TPortableCheck = std::function<bool(const std::string& Installation, std::string& Why)>;
  static TPortableCheck& PortableCheck();

  TUiPanel* Pages[4] = {};
  TUiLabel* DownloadingLbl = nullptr;
  TUiLabel* ProgressLbl = nullptr;
  TUiProgressBar* DownloadingProgressBar = nullptr;
  TUiLabel* RateLbl = nullptr;
  TUiLabel* RemainingLbl = nullptr;
  TUiLabel* PageLbls[3] = {};
  TUiDlgIcon* PageIcons[3] = {};
  TUiBtnPanel* BtnPanel = nullptr;
  TUiLabel* LocationLbl = nullptr;
  TUiButton* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;
  TUiCloseBtn* CloseBtn = nullptr;
  TTimer* Timer = nullptr;

  // The transfer's events and the timer (public for tests).
  void Progress(void* Sender, std::int64_t Total, std::int64_t Read);
  void TimerTick(void* Sender);
  void OkBtnClick(void* Sender);

  // The elapsed seconds the timer reads (tests set it).
  double Elapsed = 0;

protected:
  void DoCreate() override;
  void DoShow() override;
  bool CloseQuery() override;
  void DoClose(TCloseAction& Action) override;

private:
  void ShowPage(TPage Page);
  void FileDone(void* Sender);
  void SignatureDone(void* Sender, const std::string& Text);
  void TransferError(void* Sender, const std::string& Text);

  std::string FURL, FFolder, FPackageFile, FSignature;
  bool FToDesktop = false;
  bool FDownloading = false;
  bool FCloseRequested = false;
  bool FPackageDone = false;
  bool FInstallRequested = false;
  std::int64_t FRead = 0, FTotal = 0;
  int FPercent = 0;
  std::int64_t FLastRemaining = 0;
  double FStart = 0;
  TPage FPage = pgDownloading;
  TUpdateHTTPGet FGet;
};
