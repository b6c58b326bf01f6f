// A folder comparison of an FTP folder (pyftpdlib serving a tree on
// 127.0.0.1) and of an SFTP folder (asyncssh) against its local copy through
// the headless driver: every row is the same; a file changed on the server
// makes exactly its row differ.
#include "DirDriver.h"
#include "DirPeerLists.h"
#include "Dv/DvJobsTestSupport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvAdminPolicies.h"
#include "DvProfileSecrets.h"
#include "DvProfiles.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "VfsFtpProfile.h"
#include "VfsFtpResourceImpl.h"
#include "VfsManagerImpl.h"
#include "Vfs/VfsFtpTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// The FTP profile kinds and resource as the program registers them, with a
// profile manager of the test's own.
class TDirFtpEndToEndTest : public TDvSettingsFolderTest {
protected:
  TDirFtpEndToEndTest()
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
  ~TDirFtpEndToEndTest() override
  {
    Driver.reset();
    ProfileManager->InstanceRemove(FtpDefaultProfile.get());
    FtpDefaultProfile.reset();
    ProfileManager = std::move(FSavedManager);
    VfsFtpUnregisterProfileKinds();
  }

  std::vector<std::string> Compare(const std::string& ALeft, const std::string& ARight)
  {
    Driver = std::make_unique<TDirDriver>();
    Driver->SetSpecs(ALeft, ARight);
    DirSetPeerRules(Driver->Rules(), TDirPeerMode::SizeAndTime);
    EXPECT_TRUE(Driver->Run(60000)) << "the load did not end";
    EXPECT_NE(Driver->JobStatus(), jcsError) << Driver->LogText();
    return DirDriverDiffList(Driver->Rows());
  }

  // The served tree and its copy, equal down to their times.
  static void MakeTrees(const TTestFolder& AServed, const TTestFolder& ACopy)
  {
    for (const std::string& root : {AServed.Path(), ACopy.Path()}) {
      VtForceDirs(root + "/sub/deeper");
      WriteTestFile(root + "/a.txt", "alpha");
      WriteTestFile(root + "/sub/b b.txt", std::string(70000, 'b'));
      WriteTestFile(root + "/sub/deeper/\xc3\xa4rger.txt", "umlaut");
      ASSERT_EQ(std::system(("find '" + root + "' -exec touch -h -d '2023-04-05 06:07:08' {} +").c_str()), 0);
    }
  }

  TDvAdminPolicies Policies{Folder.File("no-policies")};
  std::unique_ptr<TDirDriver> Driver;

private:
  std::unique_ptr<TProfileManager> FSavedManager;
};


TEST_F(TDirFtpEndToEndTest, AnFtpFolderMatchesItsLocalCopyUntilAFileChangesOnTheServer)
{
  if (!FtpTestHavePyftpdlib()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
  TTestFolder served;
  TTestFolder copy;
  MakeTrees(served, copy);
  // The manager keeps a listed FTP folder: the second comparison reads the
  // changed folder through a server of its own (a new login, a new tree).
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "changed" : "copied");
    if (changed) WriteTestFile(served.File("sub/b b.txt"), "changed");
    const TTestServer server(std::vector<std::string>{FtpTestPython(), FtpTestServerScript(), "ftp", served.Path(),
                                                      FtpTestUser, FtpTestPassword});
    ASSERT_NE(server.Port(), 0);
    const std::string url = std::string("ftp://") + FtpTestUser + ":" + FtpTestPassword + "@127.0.0.1:" +
                            std::to_string(server.Port()) + "/";
    EXPECT_EQ(Compare(url, copy.Path()),
              changed ? std::vector<std::string>{"D sub/b b.txt"} : std::vector<std::string>{});
  }
}

TEST_F(TDirFtpEndToEndTest, AnSftpFolderMatchesItsLocalCopyUntilAFileChangesOnTheServer)
{
  if (std::system((FtpTestPython() + " -c 'import asyncssh' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "python3-asyncssh is not installed";
  if (std::system(("ssh-keygen -q -t ed25519 -N '' -f '" + Folder.File("host") + "' >/dev/null").c_str()) != 0)
    GTEST_SKIP() << "ssh-keygen is not installed";
  TTestFolder served;
  TTestFolder copy;
  MakeTrees(served, copy);
  const std::string hostKey = ReadTestFile(Folder.File("host.pub"));
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "changed" : "copied");
    if (changed) WriteTestFile(served.File("sub/b b.txt"), "changed");
    const TTestServer server(
        std::vector<std::string>{FtpTestPython(), VFS_SFTP_TEST_SERVER, served.Path(), "secret", Folder.File("host")});
    ASSERT_NE(server.Port(), 0);
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.Port());
    FtpDefaultProfile->Global().TrustedKeys().Add(hostPort + "=" +
                                                  hostKey.substr(0, hostKey.find(' ', hostKey.find(' ') + 1)));
    EXPECT_EQ(Compare("sftp://anna:secret@" + hostPort + "/", copy.Path()),
              changed ? std::vector<std::string>{"D sub/b b.txt"} : std::vector<std::string>{});
  }
}
