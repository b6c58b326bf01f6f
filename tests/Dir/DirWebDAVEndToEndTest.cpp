// A folder comparison of a WebDAV folder (apache's mod_dav, reached through
// a saved profile) against its local copy through the headless driver:
// every row is the same; a file changed on the server makes exactly its row
// differ.
#include "DirDriver.h"
#include "DirPeerLists.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvAdminPolicies.h"
#include "DvProfileSecrets.h"
#include "DvProfiles.h"
#include "TestFiles.h"
#include "Vfs/VfsDavTestSupport.h"
#include "VfsManagerImpl.h"
#include "VfsWebDAV.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Puts a profile manager of the test in place of the global one and hands it to the file system
// manager, so that "profile:" specs find the profiles saved here. The previous manager is kept and
// put back at the end.
class TDirWebDAVEndToEndTest : public TDvSettingsFolderTest {
protected:
  TDirWebDAVEndToEndTest()
  {
    FSavedManager = std::move(ProfileManager);
    ProfileManager = std::make_unique<TProfileManager>();
    ProfileManager->SetPolicies(&Policies);
    // Passwords encrypted with a key file of the test, no keyring.
    auto store = std::make_unique<TProfileCryptoStore>();
    store->SetUseKeyring(false);
    store->SetKeyFileDir(Folder.File("keys"));
    store->SetPolicies(&Policies);
    ProfileManager->SetSecretStore(std::move(store));
    EXPECT_EQ(ProfileManager->LoadGlobal(), "");
    EXPECT_TRUE(VfsRegisterWebDAV(*VfsManager(), Policies));
    VfsManager()->SetProfileManager(ProfileManager.get());
  }
  ~TDirWebDAVEndToEndTest() override
  {
    // The order matters: the driver goes while the profiles it loaded through still exist, and the
    // file system manager lets go of its raw pointer before the assignment below destroys the
    // test's manager.
    Driver.reset();
    VfsManager()->SetProfileManager(nullptr);
    ProfileManager = std::move(FSavedManager);
    GetProfileClasses().Remove(&TWebDAVProfile::ClassRec);
  }

  // Each call builds a new driver, so a second comparison starts without the rows of the first. An
  // empty result means no row differs; the log is kept in Logged for the caller's failure message.
  std::vector<std::string> Compare(const std::string& ALeft, const std::string& ARight)
  {
    Driver = std::make_unique<TDirDriver>();
    Driver->SetSpecs(ALeft, ARight);
    DirSetPeerRules(Driver->Rules(), TDirPeerMode::SizeAndTime);
    EXPECT_TRUE(Driver->Run(60000)) << "the load did not end";
    EXPECT_NE(Driver->JobStatus(), jcsError) << Driver->LogText();
    Logged = Driver->LogText();
    return DirDriverDiffList(Driver->Rows());
  }

  // Initialized before the constructor body, which passes its address to the manager and the
  // secret store, and destroyed only after the destructor body has replaced that manager.
  TDvAdminPolicies Policies{Folder.File("no-policies")};
  std::string Logged;
  std::unique_ptr<TDirDriver> Driver;

private:
  std::unique_ptr<TProfileManager> FSavedManager;
};

TEST_F(TDirWebDAVEndToEndTest, AWebDAVFolderMatchesItsLocalCopyUntilAFileChangesOnTheServer)
{
  TTestCertificates certificates;
  TDavApache apache(daDigest, true, false, certificates);
  ASSERT_TRUE(apache.Available()) << "apache2 with mod_dav is needed (scripts/install-deps)";
  TTestFolder copy;
  // Both roots get the same tree, with a blank and a non-ASCII letter in file names so that paths
  // needing escapes in a URL are covered.
  for (const std::string& root : {apache.Disk(), copy.Path()}) {
    VtForceDirs(root + "sub/deeper");
    WriteTestFile(root + "a.txt", "alpha");
    WriteTestFile(root + "sub/b b.txt", std::string(70000, 'b'));
    WriteTestFile(root + "sub/deeper/\xc3\xa4rger.txt", "umlaut");
    // Rows are compared by size and time, so both copies need one common time. The stamp comes
    // last because each write would set a new one.
    DavShell("find " + DavQuoted(root) + " -exec touch -h -d '2023-04-05 06:07:08' {} +");
  }
  apache.Own();
  // Two profiles for the same URL that differ in name and in the recursive flag, so that each way
  // of listing gets one of the comparisons below.
  for (const bool recursive : {true, false}) {
    TWebDAVProfile profile;
    profile.SetManager(ProfileManager.get());
    profile.New();
    profile.BaseURL = apache.URL();
    profile.Username = DavUser;
    profile.SetPassword(DavPassword);
    profile.SetRecursive(recursive);
    profile.Save(recursive ? "Tree" : "Levels");
  }
  EXPECT_EQ(Compare("profile:Tree", copy.Path()), std::vector<std::string>{}) << Logged;
  // The file shrinks from 70000 bytes to 7 and gets a new time, while the local copy keeps its old
  // state.
  WriteTestFile(apache.Disk() + "sub/b b.txt", "changed");
  apache.Own();
  EXPECT_EQ(Compare("profile:Levels", copy.Path()), std::vector<std::string>{"D sub/b b.txt"});
}
