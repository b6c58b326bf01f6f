// The FTP profile's passwords against the test's own keyring daemon: stored
// encrypted under the key the keyring keeps, and read back by a new manager.
#include "Dv/DvSettingsTestSupport.h"
#include "DvAdminPolicies.h"
#include "DvProfileSecrets.h"
#include "KeyringTestMode.h"
#include "TestFiles.h"
#include "VfsFtpProfile.h"

#include <gmock/gmock.h>

class VfsFtpProfileKeyringTest : public TDvSettingsFolderTest {
protected:
  VfsFtpProfileKeyringTest() { VfsFtpRegisterProfileKinds(Policies); }
  ~VfsFtpProfileKeyringTest() override { VfsFtpUnregisterProfileKinds(); }

  std::unique_ptr<TProfileManager> NewManager()
  {
    auto manager = std::make_unique<TProfileManager>();
    manager->SetPolicies(&Policies);
    auto store = std::make_unique<TProfileCryptoStore>();
    store->SetKeyFileDir(Folder.File("keys"));
    store->SetPolicies(&Policies);
    manager->SetSecretStore(std::move(store));
    EXPECT_EQ(manager->LoadGlobal(), "");
    return manager;
  }

  TDvAdminPolicies Policies{Folder.File("no-policies")};
};

TEST_F(VfsFtpProfileKeyringTest, SavedPasswordsDecryptWithTheKeyringsKey)
{
  KEYRING_TEST_MODE_ONLY("unlocked");
  {
    const std::unique_ptr<TProfileManager> manager = NewManager();
    TFtpProfile profile;
    profile.SetManager(manager.get());
    profile.New();
    profile.Login().SetHost("files.example");
    profile.Login().SetSavePassword(true);
    profile.Login().SetPassword("keyring login");
    profile.SetBools(TFtpDefaultProfile::ipUseProxyDefaults, false);
    profile.Proxy().SetPassword("keyring proxy");
    profile.Save("Files");
    EXPECT_THAT(manager->GetRoot().AttrStr(ProfileEncryptionAttr), testing::StartsWith("keyring:"));
  }
  const std::string text = ReadTestFile(File("DVProfiles.xml"));
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("keyring login")));
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("keyring proxy")));
  EXPECT_FALSE(VtDirExists(Folder.File("keys")));

  const std::unique_ptr<TProfileManager> manager = NewManager();
  TFtpProfile profile;
  profile.SetManager(manager.get());
  profile.Open(manager->NodeOf("TFtpProfile", "Files", false));
  EXPECT_EQ(profile.Login().GetPassword(), "keyring login");
  EXPECT_EQ(profile.Proxy().GetPassword(), "keyring proxy");
  EXPECT_THAT(Problems, testing::IsEmpty());
}
