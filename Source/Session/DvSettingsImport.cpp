/*
 * Reads an import file into one tree per settings kind and brings the trees up to date. UpgradePkg
 * first settles a source folder, the unpacked package or the folder of a loose file, and fills the
 * slots still empty through Load2, which relies on Load to tell the kind by root element. The
 * version 3 steps, gathering helpers and deriving colors, work on the trees as loaded, so they
 * come before DvUpgradeTree. Unpacked and gathered files go through RestrictModes before the
 * function returns true.
 */
#include "DvSettingsImport.h"

#include "DvFileFormats.h"
#include "DvUpgrade3.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtStrProcs.h"
#include "VtStringLists.h"
#include "VtUtf8.h"
#include "VtZipArchive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

// Serves both as the root element of a version 3 profiles file and, with ".xml", as its file name
// in Load2.
constexpr std::string_view Dv3ProfilesRoot = "DVFtpProfiles";

// Gives every file below the folder Fd mode 0600 and every folder 0700,
// walking by descriptor and never through a link.
void RestrictModesAt(int Fd)
{
  // The listing gets its own descriptor because closedir closes the one given to fdopendir, while
  // Fd is needed to the end and belongs to the caller.
  const int listFd = fcntl(Fd, F_DUPFD_CLOEXEC, 0);
  if (listFd < 0) return;
  DIR* dir = fdopendir(listFd);
  if (!dir) {
    close(listFd);
    return;
  }
  // Subfolders are only noted during the listing and entered after closedir, so the recursion does
  // not hold a directory stream open per level.
  std::vector<std::string> folders;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (fstatat(Fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      folders.push_back(name);
    } else if (S_ISREG(st.st_mode)) {
      // The entry may have changed since fstatat: O_NOFOLLOW refuses a link put in its place, and
      // O_NONBLOCK keeps a FIFO from blocking the open.
      const int file = openat(Fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (file >= 0) {
        fchmod(file, 0600);
        close(file);
      }
    }
  }
  closedir(dir);
  for (const std::string& name : folders) {
    const int sub = openat(Fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    // The mode is set before descending, since looking up names inside needs the folder's search
    // permission.
    fchmod(sub, 0700);
    RestrictModesAt(sub);
    close(sub);
  }
}

void RestrictModes(const std::string& Folder)
{
  const int fd = open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  RestrictModesAt(fd);
  close(fd);
}

}  // namespace

bool DvIsPackageName(const std::string& FileName)
{
  std::string ext = VtExtractFileExt(VtExtractFileName(FileName));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](char C) { return VtAsciiLower(C); });
  return ext == ".dvpkg" || ext == ".zip";
}

namespace DvSettingsImport {

std::string ExpectedRootOf(TDvSettingsKind Kind, int Major)
{
  if (Major < 3) return {};
  if (Major == 3) {
    if (Kind == skColors) return {};
    if (Kind == skProfiles) return std::string(Dv3ProfilesRoot);
  }
  return std::string(DvSettingsRootId(Kind));
}

std::unique_ptr<TDv3SettingsTree> Load(const std::string& FileName, TDvSettingsKind& Kind)
{
  // Kind is skPrefs after a failure too, so callers must test the returned pointer and not Kind.
  Kind = skPrefs;
  if (!VtFileExists(FileName)) return nullptr;
  auto tree = std::make_unique<TDv3SettingsTree>();
  try {
    tree->LoadFromFile(FileName);
  } catch (const Exception&) {
    VtNotifyIfBadException();
    return nullptr;
  }
  // The version decides which root names count, so it is read before the kinds are tried. Below
  // major version 3 no name is expected and the file is refused.
  const int major = tree->MajorVersion();
  for (int kind = skPrefs; kind <= skProfiles; ++kind) {
    const std::string expected = ExpectedRootOf(static_cast<TDvSettingsKind>(kind), major);
    if (!expected.empty() && tree->Id() == expected) {
      Kind = static_cast<TDvSettingsKind>(kind);
      return tree;
    }
  }
  return nullptr;
}

std::unique_ptr<TDv3SettingsTree> Load2(const std::string& Folder, TDvSettingsKind Kind, std::string Name)
{
  const bool standard = Name.empty();
  if (standard) Name = std::string(DvSettingsRootId(Kind));
  TDvSettingsKind found = skPrefs;
  std::unique_ptr<TDv3SettingsTree> tree = Load(VtIncludeTrailingPathDelimiter(Folder) + Name + ".xml", found);
  // A file that turns out to be of another kind counts as absent, so it cannot land in the wrong
  // slot.
  if (tree && found != Kind) tree.reset();
  // The retry passes a name, which makes standard false there and ends the recursion after one
  // step.
  if (!tree && standard && Kind == skProfiles) return Load2(Folder, Kind, std::string(Dv3ProfilesRoot));
  return tree;
}

bool UpgradePkg(const std::string& FileName, const std::string& WorkDir, TDv3SettingsTreeArray& Trees,
                std::string* HelpersDir)
{
  const bool package = DvIsPackageName(FileName);
  std::string source;
  if (package) {
    try {
      struct stat st;
      if (stat(FileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EVtZipError(Format("Unable to open the settings package \"%s\"", {FileName}));
      if (st.st_size > DvImportMaxPackage)
        throw EVtZipError(Format("The settings package \"%s\" is too large", {FileName}));
      VtZipLoad(FileName, WorkDir);
    } catch (const Exception&) {
      VtNotifyIfBadException();
      return false;
    }
    RestrictModes(WorkDir);
    source = WorkDir;
  } else {
    TDvSettingsKind kind = skPrefs;
    std::unique_ptr<TDv3SettingsTree> tree = Load(FileName, kind);
    if (!tree) return false;
    // Neighbouring files are read only when the file bears its standard name. A copy called
    // "mine.xml" is imported alone: source stays empty, and so does HelpersDir.
    if (VtExtractFileName(FileName) == tree->Id() + ".xml") source = VtExtractFileDir(FileName);
    Trees[kind] = std::move(tree);
  }
  // Filled slots are kept, so the file the user named wins over another of its kind in the same
  // folder.
  if (!source.empty())
    for (int kind = skPrefs; kind <= skProfiles; ++kind)
      if (!Trees[kind]) Trees[kind] = Load2(source, static_cast<TDvSettingsKind>(kind));

  if (HelpersDir) *HelpersDir = package ? WorkDir : source;
  if (const auto& formats = Trees[skFileFormats]; formats && formats->MajorVersion() == 3) {
    if (package) {
      VtCopyFiles(Dv3ExeDir(), WorkDir, {"Helpers"});
    } else if (!source.empty()) {
      // Loose helpers of an old settings folder are gathered in the work
      // folder; the old folder is only read.
      TVtStringList loose;
      Dv3GetHelpers(source, loose);
      std::vector<std::string> names;
      for (int i = 0; i < loose.Count(); ++i) names.push_back(loose.Strings(i));
      FormatHelpersCopyFound(source, VtIncludeTrailingPathDelimiter(WorkDir) + "Helpers", names);
      if (HelpersDir) *HelpersDir = WorkDir;
    }
    // Needed again because the helpers were copied in after the package was unpacked, or, for a
    // loose file, are the first files here.
    RestrictModes(WorkDir);
  }

  // Version 3 has no colors file, so the colors start as a copy of the prefs tree. This must
  // precede the upgrade loop, which then converts each copy as its own kind.
  if (Trees[skPrefs] && Trees[skPrefs]->MajorVersion() == 3 && !Trees[skColors]) {
    auto colors = std::make_unique<TDv3SettingsTree>();
    colors->Assign(*Trees[skPrefs]);
    Trees[skColors] = std::move(colors);
  }
  for (int kind = skPrefs; kind <= skProfiles; ++kind)
    if (Trees[kind]) {
      // A version that is refused costs only its own slot. The result is still true, even when no
      // slot is left filled, so callers must check the slots.
      try {
        DvUpgradeTree(*Trees[kind], static_cast<TDvSettingsKind>(kind));
      } catch (const EDvSettingsVersion&) {
        Trees[kind].reset();
      }
    }
  return true;
}

}  // namespace DvSettingsImport
