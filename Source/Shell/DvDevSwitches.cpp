/*
 * Fills one folder with placeholder settings, one fresh manager per kind, as the callback of
 * DvWriteSettingsPackage.
 */
#include "DvDevSwitches.h"

#include "DvSettingsExport.h"
#include "DvVersion.h"
#include "VtFileAPI.h"
#include "VtFormat.h"

#include <memory>

void DvExportDummyPackage(const std::string& Target)
{
  DvWriteSettingsPackage(Target, [](const std::string& Folder) {
    for (int kind = skPrefs; kind <= skProfiles; ++kind) {
      const std::unique_ptr<TDvSettingsManager> manager = DvNewSettingsManager(static_cast<TDvSettingsKind>(kind));
      manager->LoadDummy();
      bool failed = false;
      manager->SaveToDir(Folder, failed);
      // SaveToDir reports failure through its flag; raising here leaves the callback, so later
      // kinds are not saved.
      if (failed) throw EFCreateError(Format("Unable to create file \"%s\"", {manager->FilenameOf(Folder)}));
    }
  });
}
