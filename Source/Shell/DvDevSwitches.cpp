#include "DvDevSwitches.h"

#include "DvActions.h"
#include "DvColors.h"
#include "DvFileFormatManager.h"
#include "DvPrefs.h"
#include "DvProfileSecrets.h"
#include "DvProfiles.h"
#include "DvSessionManager.h"
#include "DvVersion.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtZipArchive.h"

#include <functional>
#include <memory>

void DvExportDummyPackage(const std::string& Target)
{
  const std::string folder = VtCreateTempDir();
  const auto erase = VtOnScopeExit([&folder] { VtEraseDir(folder); });
  const std::function<std::unique_ptr<TDvSettingsManager>()> kinds[] = {
      [] { return std::make_unique<TPrefsManager>(); },       [] { return std::make_unique<TColorsManager>(); },
      [] { return std::make_unique<TCommandsManager>(); },    [] { return std::make_unique<TStateManager>(); },
      [] { return std::make_unique<TSessionManager>(); },     [] { return std::make_unique<TFileFormatManager>(); },
      []() -> std::unique_ptr<TDvSettingsManager> { return DvNewProfileManager(); },
  };
  for (const auto& make : kinds) {
    const std::unique_ptr<TDvSettingsManager> manager = make();
    manager->LoadDummy();
    bool failed = false;
    manager->SaveToDir(folder, failed);
    if (failed) throw EFCreateError(Format("Unable to create file \"%s\"", {manager->FilenameOf(folder)}));
  }
  VtZipSave(folder, Target);
}
