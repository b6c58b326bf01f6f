// The fixture of the folder window tests: TDirLoadTest with the settings in
// the test folder, the preferences, colours and state managers loaded, and
// the program's images drawn in the loaded colours as at start-up, the light
// set bound through Images (ImageManager).
#pragma once

#include "DirLoadTestSupport.h"
#include "DvColors.h"
#include "DvDynImages.h"
#include "DvForms.h"
#include "DvImages.h"
#include "DvPrefs.h"
#include "DvState.h"

#include <gtest/gtest.h>

#include <memory>

class TDirGuiLoadTest : public TDirLoadTest {
protected:
  TDirGuiLoadTest() : Images(TDvImages::CreateAlias(nullptr, DvGetImageManager(false)))
  {
    DvApplication->Install();
    MakeDir("settings");
    DvSetSettingsDir(Folder.File("settings"));
    PrefsManager = std::make_unique<TPrefsManager>();
    EXPECT_EQ(PrefsManager->LoadGlobal(), "");
    ColorsManager = std::make_unique<TColorsManager>();
    ColorsManager->LoadGlobal();
    StateManager = std::make_unique<TStateManager>();
    StateManager->LoadGlobal();
    // The pictures drawn in the loaded colours, as at start-up.
    DvInstallDynImages();
    TDvImages::OnLoaded = VtMethod<&TColorsManager::ImageManagerLoaded>(ColorsManager.get());
    for (const bool dark : {false, true})
      if (TDvImages* set = DvFindImageManager(dark)) ColorsManager->ImageManagerLoaded(nullptr, *set, dark);
    ImageManager = Images.get();
  }
  ~TDirGuiLoadTest() override
  {
    Session.reset();
    ImageManager = nullptr;
    TDvImages::OnLoaded = {};
    StateManager.reset();
    ColorsManager.reset();
    PrefsManager.reset();
    DvSetSettingsDir({});
  }

  std::unique_ptr<TDvImages> Images;
};
