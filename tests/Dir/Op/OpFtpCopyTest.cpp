// A folder mirrored from an FTP server to a local folder by the script
// engine, the server's listings holding hostile names besides the real
// files ("..", "../x", "a/b", "/abs", NUL, a link to "../.."): only the
// real files arrive (one named with control bytes too), all inside the
// target, the link as a link, and the login's password shows nowhere in the
// log.
#include "DirScriptTestSupport.h"
#include "DvAdminPolicies.h"
#include "DvProfileSecrets.h"
#include "DvProfiles.h"
#include "TestServers.h"
#include "VfsFtpProfile.h"
#include "VfsFtpResourceImpl.h"
#include "VfsManagerImpl.h"
#include "Vfs/VfsFtpTestSupport.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using testing::HasSubstr;
using testing::Not;

class TOpFtpCopyTest : public TDirScriptTest {
protected:
  TOpFtpCopyTest()
  {
    EXPECT_TRUE(VfsFtpRegisterProfileKinds(Policies));
    FSavedManager = std::move(ProfileManager);
    ProfileManager = std::make_unique<TProfileManager>();
    ProfileManager->SetPolicies(&Policies);
    EXPECT_EQ(ProfileManager->LoadGlobal(), "");
    FtpDefaultProfile = std::make_unique<TFtpDefaultProfile>();
    FtpDefaultProfile->Open();
    ProfileManager->InstanceAdd(FtpDefaultProfile.get());
    EXPECT_TRUE(VfsRegisterFtpResource(*VfsManager(), Policies));
  }
  ~TOpFtpCopyTest() override
  {
    Engine.reset();
    ProfileManager->InstanceRemove(FtpDefaultProfile.get());
    FtpDefaultProfile.reset();
    ProfileManager = std::move(FSavedManager);
    VfsFtpUnregisterProfileKinds();
  }

  // Every path below Root, relative, sorted; a link as "path -> target"
  // (never followed).
  static std::vector<std::string> Tree(const std::string& Root)
  {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Root)) {
      std::string path = entry.path().lexically_relative(Root).string();
      if (entry.is_symlink()) path += " -> " + std::filesystem::read_symlink(entry.path()).string();
      paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  TDvAdminPolicies Policies{Folder.File("no-policies")};

private:
  std::unique_ptr<TProfileManager> FSavedManager;
};


TEST_F(TOpFtpCopyTest, AHostileListingMirroredLocallyWritesOnlyInsideTheTarget)
{
  if (!FtpTestHavePyftpdlib()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
  MakeFile("served/src/ok.txt", "fine");
  MakeFile("served/src/sub/inner.txt", "inside");
  const std::string controls = "ctl\x01\x1b[2J.txt";
  MakeFile("served/src/" + controls, "odd name");
  // By MLSD, and by LIST (which also lists the link); a server of its own
  // each, as the manager keeps a listed FTP folder.
  for (const bool mlsd : {true, false}) {
    SCOPED_TRACE(mlsd ? "MLSD" : "LIST");
    std::vector<std::string> argv{FtpTestPython(), FtpTestServerScript(), "ftp", Folder.File("served"),
                                  FtpTestUser,     FtpTestPassword,        "--hostile"};
    if (!mlsd) argv.push_back("--no-mlsd");
    const TTestServer server(argv);
    ASSERT_NE(server.Port(), 0);
    const std::string url = std::string("ftp://") + FtpTestUser + ":" + FtpTestPassword + "@127.0.0.1:" +
                            std::to_string(server.Port()) + "/src/";
    std::filesystem::remove_all(Folder.File("out"));
    MakeDir("out/target");
    const int code = Run("load \"" + url + "\" " + Q("out/target") + "\nsync create-empty mirror:left->right\n");
    EXPECT_EQ(code, 0) << LogText();
    EXPECT_THAT(LogText(), HasSubstr(mlsd ? "Sent> MLSD" : "Sent> LIST"));
    // LIST shows the link "up -> ../..": recreated as the link it is, its
    // target (the server's root) never copied through it.
    std::vector<std::string> expected{"target", "target/" + controls, "target/ok.txt", "target/sub",
                                      "target/sub/inner.txt"};
    if (!mlsd) expected.insert(expected.end(), {"target/sub/up -> ../..", "target/up -> ../.."});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Tree(Folder.File("out")), expected);
    EXPECT_EQ(ReadTestFile(Folder.File("out/target/sub/inner.txt")), "inside");
    // Nothing beside the target, above it, or at the root of the disk.
    EXPECT_FALSE(std::filesystem::exists(Folder.File("escape.txt")));
    EXPECT_FALSE(std::filesystem::exists("/abs.txt"));
    EXPECT_THAT(LogText(), HasSubstr("Listed name skipped, it cannot name an entry here: ../escape.txt"));
    EXPECT_THAT(LogText(), Not(HasSubstr(FtpTestPassword)));
  }
}
