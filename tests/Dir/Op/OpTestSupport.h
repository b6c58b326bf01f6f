// The fixture of the folder operation tests that need stored settings: a
// test folder with the settings folder, the preferences and state managers
// loaded from it, and HOME and XDG_DATA_HOME ("home", "data") inside it, so
// the trash is the test's own; everything is put back afterwards.
#pragma once

#include "DirLoadTestSupport.h"
#include "DvLog.h"
#include "DvPrefs.h"
#include "DvVersion.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

class TOpSettingsTest : public TDirLoadTest {
protected:
  TOpSettingsTest()
  {
    Log->SetIncludes(TDvLogIncludes{liWarning, liOpSummary});
    MakeDir("home");
    MakeDir("settings");
    Home.emplace("HOME", Folder.File("home"));
    DataHome.emplace("XDG_DATA_HOME", Folder.File("data"));
    DvSetSettingsDir(Folder.File("settings"));
    PrefsManager = std::make_unique<TPrefsManager>();
    EXPECT_EQ(PrefsManager->LoadGlobal(), "");
    StateManager = std::make_unique<TStateManager>();
    EXPECT_EQ(StateManager->LoadGlobal(), "");
  }
  ~TOpSettingsTest() override
  {
    Session.reset();
    StateManager.reset();
    PrefsManager.reset();
    DvSetSettingsDir({});
  }

  std::optional<TScopedEnv> Home, DataHome;
};
