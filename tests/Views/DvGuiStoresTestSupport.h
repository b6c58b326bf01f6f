// The stores and images of a windowed start-up, made for one window test.
#pragma once

#include "DvColors.h"
#include "DvDynImages.h"
#include "DvForms.h"
#include "DvImages.h"
#include "DvPrefs.h"
#include "DvState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

// What a windowed start-up makes before the first window, for the life of a
// test: the settings in SettingsDir (made when missing), the preferences, colours and state
// managers loaded, the images drawn in the loaded colours, the light set
// bound through Images (ImageManager). DrawImages draws every made set again
// (after a further hook was installed).
struct TDvTestGuiStores {
  explicit TDvTestGuiStores(const std::string& SettingsDir)
      : Images(TDvImages::CreateAlias(nullptr, DvGetImageManager(false)))
  {
    DvApplication->Install();
    std::filesystem::create_directories(SettingsDir);
    DvSetSettingsDir(SettingsDir);
    PrefsManager = std::make_unique<TPrefsManager>();
    EXPECT_EQ(PrefsManager->LoadGlobal(), "");
    ColorsManager = std::make_unique<TColorsManager>();
    ColorsManager->LoadGlobal();
    StateManager = std::make_unique<TStateManager>();
    StateManager->LoadGlobal();
    DvInstallDynImages();
    TDvImages::OnLoaded = VtMethod<&TColorsManager::ImageManagerLoaded>(ColorsManager.get());
    DrawImages();
    ImageManager = Images.get();
  }
  ~TDvTestGuiStores()
  {
    ImageManager = nullptr;
    TDvImages::OnLoaded = {};
    StateManager.reset();
    ColorsManager.reset();
    PrefsManager.reset();
    DvSetSettingsDir({});
  }
  TDvTestGuiStores(const TDvTestGuiStores&) = delete;
  TDvTestGuiStores& operator=(const TDvTestGuiStores&) = delete;

  void DrawImages()
  {
    for (const bool dark : {false, true})
      if (TDvImages* set = DvFindImageManager(dark)) ColorsManager->ImageManagerLoaded(nullptr, *set, dark);
  }

  std::unique_ptr<TDvImages> Images;
};
