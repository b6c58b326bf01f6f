// Test support of the profile browsers: a saved profile's location served
// from a local folder tree (the root entry is the folder, the names below it
// the profile's path) for the tests' profile kind, and shots of a window in
// the light and the dark look.
#pragma once

#include "Dv/DvProfilesTestSupport.h"
#include "DvSpecStrings.h"
#include "LclMessages.h"
#include "LclTestSupport.h"
#include "DvImages.h"
#include "DvRuntimeVars.h"
#include "LclForms.h"
#include "VfsLocalResourceImpl.h"
#include "VfsManagerImpl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include <memory>
#include <string>

// The folder the next store of the test kind serves.
inline std::string NextStoreRoot;

// A saved profile's location served from a local folder: the root entry is
// the folder, the names below it are the profile's path.
class TTestFolderStore : public TVfsLocalResource {
public:
  TTestFolderStore(std::unique_ptr<TProfile> AProfile, std::string ARoot)
      : FProfile(std::move(AProfile)), FRoot(std::move(ARoot))
  {
  }
  TProfile* Profile() override { return FProfile.get(); }
  TVfsResourceFeatures Features() override { return {vrfCaseSensitive}; }
  std::string GetSpec(IVfsEntry* AEntry) override
  {
    const std::string path = PathOf(AEntry);
    return DvEncodeProfileSpec(FProfile->LongName(), path.empty() ? path : "/" + path);
  }
  std::string GetSchemeSpec(IVfsEntry* AEntry) override { return "testfolder://" + FProfile->LongName() + "/" + PathOf(AEntry); }
  std::string GetLocalSpec(IVfsEntry* AEntry) override
  {
    const std::string path = PathOf(AEntry);
    return path.empty() ? FRoot : FRoot + "/" + path;
  }
  // Every name of the spec's path is looked up in its folder's listing.
  IVfsEntryExRef GetEntry(TJobConnection*, TResourceJob*, IVfsEntryEx* AEntry, const std::string& ASpec,
                          std::string& ARemaining) override
  {
    DvParseProfileSpec(ASpec, nullptr, &ARemaining);
    return AEntry;
  }

private:
  static std::string PathOf(IVfsEntry* AEntry)
  {
    std::string path;
    for (IVfsEntryRef e = AEntry; e && e->EntryType() != etRoot; e = e->Parent())
      path = path.empty() ? e->Name() : e->Name() + "/" + path;
    return path;
  }

  std::unique_ptr<TProfile> FProfile;
  std::string FRoot;
};

// Once per process: profiles of the token kind are served from
// NextStoreRoot as it is when their root is first asked for.
inline void RegisterTestFolderStore()
{
  static const bool registered = [] {
    VfsManager()->RegisterRootResource(&TTestTokenProfile::ClassRec, [](std::unique_ptr<TProfile> AProfile) {
      return std::make_unique<TTestFolderStore>(std::move(AProfile), NextStoreRoot);
    });
    return true;
  }();
  (void)registered;
}

// Shots of Window in the light and the dark look, switched as the theme
// manager does: the palette, UiDarkViews, then a style pass over the window;
// the light look again afterwards. Images, when given, is the program's
// images alias, switched with the look.
inline void ShotBothLooks(TCustomForm& Window, const std::string& Name, TDvImages* Images = nullptr)
{
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  const auto look = [&](bool Dark) {
    LclTestSetDark(Dark);
    UiDarkViews = Dark;
    if (Images) Images->SetAliasTarget(DvGetImageManager(Dark));
    Window.Perform(CM_STYLECHANGED, 0, 0);
    QApplication::processEvents();
  };
  for (const bool dark : {false, true}) {
    look(dark);
    const QString path = folder + "/" + QString::fromStdString(Name) + (dark ? "-dark.png" : "-light.png");
    EXPECT_TRUE(Window.Widget()->grab().save(path));
  }
  look(false);
}
