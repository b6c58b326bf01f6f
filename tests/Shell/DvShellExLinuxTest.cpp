// The file managers' integration through the real helper: switched on with
// stand-in file managers on PATH, its files appear; an options write makes
// the static menus again; switched off, exactly its files go and a user's
// Thunar actions stay. The helper reads what the program's writer wrote.
#include "DvShellExLinux.h"

#include "TestFiles.h"
#include "VtFileAPI.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace {

using ::testing::HasSubstr;

// Plays one user's session in a temporary folder. The fixture points the XDG variables and PATH
// there, puts dummy executables named after file managers in bin and registers a real integration
// object; the test then calls the DvShellEx functions and checks which files come and go.
// Registration and environment are process-wide, so TearDown clears the one and writes back the
// saved values of the other.
class DvShellExLinuxTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // GTEST_SKIP returns from SetUp, but TearDown still runs; Saved is empty then, so it restores
    // nothing.
    if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "/usr/bin/python3 is not installed";
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "PATH"})
      if (const char* value = std::getenv(name)) Saved.emplace_back(name, value);
    Data = Folder.File("data"), Config = Folder.File("config");
    std::filesystem::create_directories(Folder.File("bin"));
    for (const char* manager : {"dolphin", "nemo", "thunar"}) {
      WriteTestFile(Folder.File(std::string("bin/") + manager), "#!/bin/sh\n");
      ::chmod(Folder.File(std::string("bin/") + manager).c_str(), 0755);
    }
    ::setenv("XDG_DATA_HOME", Data.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
    ::setenv("PATH", (Folder.File("bin") + ":/usr/bin:/bin").c_str(), 1);
    DvShellExSetPath(Data + "/duvessa-5/dvMenuIni.plist");
    Integration = std::make_unique<TDvShellExLinux>("/usr/bin/python3", DV_FM_HELPER, "/opt/duvessa/bin/duvessa");
    DvShellExSetIntegration(Integration.get());
  }
  void TearDown() override
  {
    // The registered pointer does not own its object, Integration does, so it is withdrawn before
    // the members are destroyed.
    DvShellExSetIntegration(nullptr);
    DvShellExSetPath({});
    for (const auto& [name, value] : Saved) ::setenv(name.c_str(), value.c_str(), 1);
  }

  TTestFolder Folder;
  std::string Data, Config;
  std::vector<std::pair<std::string, std::string>> Saved;
  std::unique_ptr<TDvShellExLinux> Integration;
};

TEST_F(DvShellExLinuxTest, SwitchingOnAndOffKeepsTheUsersFiles)
{
  const std::string thunar = Config + "/Thunar/uca.xml";
  std::filesystem::create_directories(Config + "/Thunar");
  const std::string user = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n"
                           "<action><name>Mine</name><unique-id>1</unique-id></action>\n</actions>\n";
  WriteTestFile(thunar, user);
  ASSERT_TRUE(DvShellExSetItemPos(siSync, spSub));
  // Storing a position must not switch the integration on by itself.
  EXPECT_FALSE(DvShellExEnabled());
  DvShellExSetEnabled(nullptr, true);
  EXPECT_TRUE(DvShellExEnabled());
  const std::string menus = Data + "/kio/servicemenus/";
  // Compare stands at its default, spMain, and siSync was set to spSub, so a main and a sub menu
  // are both due.
  EXPECT_TRUE(VtFileExists(menus + "duvessa-folders2-main.desktop"));
  EXPECT_TRUE(VtFileExists(menus + "duvessa-folders2-sub.desktop"));
  EXPECT_THAT(ReadTestFile(thunar), HasSubstr("<unique-id>duvessa-compare-folders</unique-id>"));
  EXPECT_TRUE(VtFileExists(Data + "/nemo/actions/duvessa-sync-folders.nemo_action"));

  // An options write makes the static menus again.
  ASSERT_TRUE(DvShellExSetItemPos(siSync, spNone));
  // No item is left at spSub, so the sub menu's file has to go, not merely become empty.
  EXPECT_FALSE(VtFileExists(menus + "duvessa-folders2-sub.desktop"));
  EXPECT_FALSE(VtFileExists(Data + "/nemo/actions/duvessa-sync-folders.nemo_action"));

  // The helper reads what the writer wrote.
  ASSERT_TRUE(DvShellExSetItemPos(siMerge, spSub));
  // The dump gives positions as numbers: 1 for the untouched Compare, 2 for Merge just set to
  // spSub, 0 for spNone.
  EXPECT_THAT(TestShellOutput("XDG_DATA_HOME='" + Data + "' /usr/bin/python3 '" + DV_FM_HELPER + "' --dump"),
              HasSubstr("\"Compare\": 1, \"CompareUsing\": 0, \"Merge\": 2, \"Sync\": 0"));

  DvShellExSetEnabled(nullptr, false);
  EXPECT_FALSE(DvShellExEnabled());
  EXPECT_EQ(ReadTestFile(thunar), user);
  // is_empty throws for a missing path, so the folder itself has to remain.
  EXPECT_TRUE(std::filesystem::is_empty(menus));
  EXPECT_FALSE(VtDirExists(Data + "/duvessa-5/fm"));
}

}  // namespace
