// Path normalisation, facts about the machine, the user and the program, and
// the hand-offs to the desktop (open a file or URL, reveal an item).
//
// Paths are UTF-8 byte strings with "/" as the only delimiter. Path and fact
// queries never raise: they answer empty strings, false, 0 or "unknown".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TStringList;

// ---------------------------------------------------------------------------
// Paths

// The normalised absolute form of a path a user typed, gave on the command line
// or dropped on a window:
// - a leading "~" or "~user" becomes that user's home folder ("\" escapes the
//   next character of the user name); an unknown user gives an empty result;
// - every "$NAME" of a defined environment variable is replaced by its value;
// - a "file://" URL becomes its decoded path; any other URL ("scheme://...")
//   is returned unchanged;
// - a relative path is taken from the current folder, and empty, "." and ".."
//   segments are removed (a trailing "/" stays);
// - with ResolveLinks, the path of an existing item is replaced by its real
//   path (every link resolved).
// An empty Name gives an empty result.
std::string VtNormalizeFilename(const std::string& Name, bool ResolveLinks);
// As VtNormalizeFilename for a path the program wrote itself and reads back
// (settings, sessions, reports): "$" is an ordinary character, and only the
// current user's home is expanded ("~" and "~/..."); a reference to another
// user's home ("~user/...") gives an empty result.
std::string VtNormalizeStoredFilename(const std::string& Name, bool ResolveLinks);

// The home folder of User, or of the current user (from $HOME when it is an
// absolute path, else from the password database) when User is empty. Empty
// when there is no such user.
std::string VtGetHomeDir(const std::string& User);
// Canonical absolute path of Path (every link resolved); false with Real empty
// when it cannot be resolved.
bool VtRealPath(const std::string& Path, std::string& Real);
// Alias files do not exist on this system: always false with Target empty.
bool VtResolveAlias(const std::string& Path, std::string& Target);
// The deepest existing folder from Path up towards its first component, with
// a trailing "/"; empty when none exists. The root itself is never answered.
std::string VtGetShellSafePath(const std::string& Path);
// Name with every "/" replaced by "_".
std::string VtReplaceInvalidFilenameChars(const std::string& Name);
// Long and short forms of a path are the same here: both answer Path.
std::string VtGetPath(const std::string& Path, int Kind);
std::string VtPathToShortPathA(const std::string& Path);
// The process's current folder (empty when it cannot be read); the setter
// changes it for the whole process and answers success.
std::string VtGetCurrentDir();
bool VtSetCurrentDir(const std::string& Path);
// True when at least one string of Specs names an existing folder.
bool VtSpecsAreDirs(const TStringList& Specs);

// ---------------------------------------------------------------------------
// Volumes

// Free bytes (including those reserved for the super-user) and total bytes of
// the volume holding Path; both 0 and false when it cannot be queried.
bool VtGetDiskFreeSpace(const std::string& Path, std::int64_t& FreeBytes, std::int64_t& TotalBytes);
// True unless the file system of the folder Path is one that compares names
// without regard to case (FAT, exFAT, NTFS, HFS, SMB) or the folder carries
// the case-folding flag; false when Path cannot be examined.
bool VtIsCaseSensitive(const std::string& Path);
// The same for a folder open as Folder (a descriptor opened O_RDONLY).
bool VtIsCaseSensitive(int Folder);
// Mounts the SMB share a URL ("smb://[user@]host[:port]/share/...", cifs
// alike) names through GVfs ("gio mount", already mounted shares are taken
// as they are): MountPath receives its local folder (below the user's GVfs
// folder), VolumeURL the share's URL (scheme, user, host, port and share,
// never a password). Credentials come from the desktop's keyring or login,
// never from the URL. Raises with a message naming the share (no password):
// ENotSupportedException for AFP or without gio, EOSError when it cannot be
// mounted or has no local folder.
void VtMountVolume(const std::string& URL, std::string& MountPath, std::string& VolumeURL);

// ---------------------------------------------------------------------------
// The program, the user and the machine

// True only when FileName is byte for byte the running executable's path and
// the program's version information is available; then the five numbers of
// "MainVersion", "SubVersion", "Release", "Built" and "Flags" (a value that is
// not a number raises EConvertError). Otherwise all five are 0.
bool VtGetFileVersion(const std::string& FileName, std::uint16_t& Major, std::uint16_t& Minor,
                      std::uint16_t& Release, std::uint16_t& Build, std::uint32_t& Flags);
// The running program's version string under Key (FileName is not consulted);
// empty when absent.
std::string VtGetFileVersionString(const std::string& FileName, const std::string& Key);
// Major version of the running program; 0 when its version information is not available.
int VtAppMajorVer();
// The application's title, a blank and its major version ("Duvessa 5").
std::string VtAppTitle();
// Login name of the effective user; "unknown" without an entry. Full is not consulted.
std::string VtGetUsername(bool Full = false);
// Name of the effective group; "unknown" without an entry.
std::string VtGetGroupName();
// The host's node name; "unknown" when empty.
std::string VtGetHostname();
// Number of processors configured, online or not.
int VtGetCpuCount();
inline bool VtIsInteractiveDesktop() { return true; }

// ---------------------------------------------------------------------------
// Desktop hand-offs. Called on the main thread. Each one goes through the
// installed handler; for a member left empty, "xdg-open" runs with the item as
// its single argument (waited for; success is its exit status 0).

struct TVtDesktopHandoffs {
  std::function<bool(const std::string& Path)> OpenFile;           // with its default application
  std::function<bool(const std::string& URL)> LaunchURL;           // with the URL scheme's handler
  std::function<bool(const std::string& FileURL)> OpenInWebBrowser;  // a "file://" URL
  std::function<void(const std::string& Path)> Reveal;             // show the item in a file manager
};

// Installs Handoffs (the GUI sets its own at start-up) and answers the
// handlers installed before.
TVtDesktopHandoffs VtSetDesktopHandoffs(TVtDesktopHandoffs Handoffs);

// Packages (bundles) do not exist on this system: always false.
inline bool VtIsBundle(const std::string& Path) { return false; }
// Opens Path (made absolute) with its default application. App is not consulted.
bool VtFileOpenWithAssocApp(const std::string& Path, const std::string& App = {});
// Opens URL with its handler; false without a scheme.
bool VtLaunchURL(const std::string& URL);
// Opens the file URL of Path (made absolute) with its handler, usually a web browser.
bool VtOpenInWebBrowser(const std::string& Path);
// Shows Path (made absolute) in a file manager; the default opens the folder
// that holds it.
void VtRevealInFinder(const std::string& Path);
