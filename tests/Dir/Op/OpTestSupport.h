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
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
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

  // Root reads anything: a test that needs a read to fail opens the test's
  // folder (and the two above it) to everyone, locks what may not be read
  // and runs the step as user nobody (TTestAsNobody).
  void OpenFolderToAll()
  {
    const std::filesystem::path folder = std::filesystem::path(Folder.Path()).parent_path();
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.parent_path().c_str(), 0755), 0);
    ASSERT_EQ(TestShellOutput("chmod -R a+rwX '" + Folder.Path() + "' 2>&1"), "");
  }

  std::optional<TScopedEnv> Home, DataHome;
};

// Runs as user nobody from its making to its end when the test runs as root.
class TTestAsNobody {
public:
  TTestAsNobody() : FRoot(::geteuid() == 0)
  {
    if (FRoot) {
      EXPECT_EQ(::seteuid(65534), 0);
    }
  }
  ~TTestAsNobody()
  {
    if (FRoot) {
      EXPECT_EQ(::seteuid(0), 0);
    }
  }
  TTestAsNobody(const TTestAsNobody&) = delete;
  TTestAsNobody& operator=(const TTestAsNobody&) = delete;

private:
  bool FRoot;
};
