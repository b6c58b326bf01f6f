// Feeds arbitrary bytes to the settings import reader, as a package (when
// they start as a zip file does) or as a settings file: it must answer without raising, write
// nothing outside its work folder, and leave nothing there that may run.

#include "DvSettingsImport.h"

#include "VtFileAPI.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  static const std::string root = VtCreateTempDir() + "/";
  static const bool settingsDir = (DvSetSettingsDir(root), true);
  (void)settingsDir;
  const bool package = Size >= 2 && Data[0] == 'P' && Data[1] == 'K';
  const std::string input = root + (package ? "input.dvpkg" : "DVPreferences.xml");
  const std::string work = root + "work";
  std::filesystem::remove_all(work);
  std::filesystem::remove(root + "input.dvpkg");
  std::filesystem::remove(root + "DVPreferences.xml");
  std::filesystem::create_directory(work);
  std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));

  TDv3SettingsTreeArray trees;
  DvSettingsImport::UpgradePkg(input, work, trees);

  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (name != "work" && name != "input.dvpkg" && name != "DVPreferences.xml") std::abort();
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(work)) {
    struct stat st;
    if (lstat(entry.path().c_str(), &st) != 0) std::abort();
    if (S_ISDIR(st.st_mode)) continue;
    if (!S_ISREG(st.st_mode) || (st.st_mode & 07177) != 0) std::abort();
  }
  return 0;
}
