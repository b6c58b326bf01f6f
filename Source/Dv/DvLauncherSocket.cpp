#include "DvLauncherSocket.h"

#include "DvVersion.h"
#include "VtSingleInst.h"

namespace {

std::string LauncherSocketLockFile() { return DvSettingsPath() + ".DVLOCK"; }

}  // namespace

std::string DvLauncherSocketFolder() { return VtSingleInstFolder(LauncherSocketLockFile()); }

int DvOpenLauncherSocketFolder(bool Create) { return VtSingleInstOpenFolder(LauncherSocketLockFile(), Create); }

std::string DvLauncherSocketName(std::uint32_t LauncherId)
{
  return "dvcli." + std::to_string(static_cast<std::int32_t>(LauncherId));
}
