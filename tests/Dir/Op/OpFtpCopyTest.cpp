// A folder mirrored from an FTP server to a local folder by the script
// engine, the server's listings holding hostile names besides the real
// files ("..", "../x", "a/b", "/abs", NUL, control bytes, a link to
// "../.."): only the real files arrive, all inside the target, and the
// login's password shows nowhere in the log.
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

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using testing::HasSubstr;
using testing::Not;

namespace {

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

  // Every path below Root, relative, sorted.
  static std::vector<std::string> Tree(const std::string& Root)
  {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Root))
      paths.push_back(std::filesystem::relative(entry.path(), Root).string());
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  TDvAdminPolicies Policies{Folder.File("no-policies")};

private:
  std::unique_ptr<TProfileManager> FSavedManager;
};

}  // namespace

TEST_F(TOpFtpCopyTest, AHostileListingMirroredLocallyWritesOnlyInsideTheTarget)
{
  if (!FtpTestHavePyftpdlib()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
  MakeFile("served/src/ok.txt", "fine");
  MakeFile("served/src/sub/inner.txt", "inside");
  MakeDir("out/target");
  const TTestServer server(std::vector<std::string>{FtpTestPython(), FtpTestServerScript(), "ftp", Folder.File("served"),
                                                    FtpTestUser, FtpTestPassword, "--hostile"});
  ASSERT_NE(server.Port(), 0);
  const std::string url = std::string("ftp://") + FtpTestUser + ":" + FtpTestPassword + "@127.0.0.1:" +
                          std::to_string(server.Port()) + "/src/";
  const int code = Run("load \"" + url + "\" " + Q("out/target") + "\nsync create-empty mirror:left->right\n");
  EXPECT_EQ(code, 0) << LogText();
  EXPECT_EQ(Tree(Folder.File("out")),
            (std::vector<std::string>{"target", "target/ok.txt", "target/sub", "target/sub/inner.txt"}));
  EXPECT_EQ(ReadTestFile(Folder.File("out/target/sub/inner.txt")), "inside");
  // Nothing beside the target, above it, or at the root of the disk.
  EXPECT_FALSE(std::filesystem::exists(Folder.File("escape.txt")));
  EXPECT_FALSE(std::filesystem::exists(Folder.File("out/escape.txt")));
  EXPECT_FALSE(std::filesystem::exists("/abs.txt"));
  EXPECT_THAT(LogText(), Not(HasSubstr(FtpTestPassword)));
}
