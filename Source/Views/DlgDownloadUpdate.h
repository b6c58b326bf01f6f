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

#include "VtStrProcs.h"

#include <cstdint>
#include <string>
#include <vector>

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
