#include "Dv/DvProfilesTestSupport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvProfileSecrets.h"
#include "TestFiles.h"
#include "KeyringTestMode.h"
#include "VtFileAPI.h"
#include "VtKeyring.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

// The "Value" of the FTP password in a profiles file text.
std::string StoredPassword(const std::string& Text)
{
  const std::string open = "<Password Value=\"";
  const std::size_t start = Text.find(open);
  if (start == std::string::npos) return {};
  const std::size_t from = start + open.size();
  return Text.substr(from, Text.find('"', from) - from);
}

// A folder of the temporary HOME that the wrapper keeps from the
// "locked-setup" run to the "locked" one.
std::string KeptFolder()
{
  const std::string folder = std::string(std::getenv("HOME")) + "/profile-secrets";
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace

// The application's profile secrets against the test's own keyring daemon.
class ProfileSecretsKeyringTest : public testing::Test {
protected:
  ~ProfileSecretsKeyringTest() override
  {
    DvSetSettingsProblemReporter({});
    DvSetSettingsDir({});
  }

  // A manager of the settings folder Dir, its key files in KeyDir.
  std::unique_ptr<TProfileManager> NewManager(const std::string& Dir)
  {
    DvSetSettingsDir(Dir);
    DvSetSettingsProblemReporter([this](const std::string& Text) { Problems.push_back(Text); });
    auto manager = std::make_unique<TProfileManager>();
    auto store = std::make_unique<TProfileCryptoStore>();
    store->SetKeyFileDir(KeyDir);
    manager->SetSecretStore(std::move(store));
    manager->LoadGlobal();
    return manager;
  }

  void SavePassword(TProfileManager& Manager, const std::string& Password)
  {
    TTestFtpProfile ftp;
    ftp.SetManager(&Manager);
    ftp.New();
    ftp.SetSecrets(TTestFtpProfile::ipPassword, Password);
    ftp.Save("Server");
  }

  std::string PasswordOf(TProfileManager& Manager)
  {
    TTestFtpProfile ftp;
    ftp.SetManager(&Manager);
    ftp.Open(Manager.NodeOf("TTestFtpProfile", "Server", false));
    return ftp.GetSecrets(TTestFtpProfile::ipPassword);
  }

  TTestProfileKinds Kinds;
  TTestFolder Folder;
  std::string KeyDir = Folder.File("keys");
  std::vector<std::string> Problems;
};

TEST_F(ProfileSecretsKeyringTest, TheKeyLivesInTheKeyringAndNowhereInTheFiles)
{
  KEYRING_TEST_MODE_ONLY("unlocked");
  const std::unique_ptr<TProfileManager> manager = NewManager(Folder.Path());
  SavePassword(*manager, "keyring pass");
  // A second save renews nothing, a third makes the backup.
  SavePassword(*manager, "keyring pass 2");

  const std::string attr = manager->GetRoot().AttrStr(ProfileEncryptionAttr);
  ASSERT_THAT(attr, testing::MatchesRegex("keyring:[0-9a-f]{32}"));
  const TSecretToolRun lookup =
      RunSecretTool({"lookup", "application", std::string(ProfileKeyringApplication), "key-id", attr.substr(8)});
  ASSERT_EQ(lookup.Status, 0);
  ASSERT_TRUE(TProfileKey::FromBase64(lookup.Out));
  EXPECT_FALSE(VtDirExists(KeyDir));
  EXPECT_THAT(Problems, testing::IsEmpty());

  EXPECT_EQ(PasswordOf(*NewManager(Folder.Path())), "keyring pass 2");
  const std::string fileName = manager->GetFileName();
  for (const std::string& name : {fileName, fileName + ".bak"})
    if (VtFileExists(name)) {
      const std::string text = ReadTestFile(name);
      EXPECT_THAT(text, testing::Not(testing::HasSubstr(lookup.Out.substr(0, 40)))) << name;
      EXPECT_THAT(text, testing::Not(testing::HasSubstr("keyring pass"))) << name;
    }
}

TEST_F(ProfileSecretsKeyringTest, ALockedKeyringKeepsTheCiphertextsAndNewKeysGoToAPrivateFile)
{
  const std::string kept = KeptFolder();
  if (KeyringTestMode() == "locked-setup") {
    // Saved while the keyring is unlocked; the locked run reads it back.
    SavePassword(*NewManager(kept), "locked pass");
    return;
  }
  KEYRING_TEST_MODE_ONLY("locked");
  VtKeyringSetTimeout(1000);
  const std::unique_ptr<TProfileManager> manager = NewManager(kept);
  const std::string before = ReadTestFile(manager->GetFileName());
  ASSERT_THAT(StoredPassword(before), testing::StartsWith("DVmp|1|"));
  {
    TTestFtpProfile ftp;
    ftp.SetManager(manager.get());
    ftp.Open(manager->NodeOf("TTestFtpProfile", "Server", false));
    EXPECT_EQ(ftp.GetSecrets(TTestFtpProfile::ipPassword), "");
    ftp.Description().Add("changed while locked");
    ftp.Save();
  }
  const std::string after = ReadTestFile(manager->GetFileName());
  EXPECT_THAT(after, testing::HasSubstr("changed while locked"));
  EXPECT_EQ(StoredPassword(after), StoredPassword(before));
  EXPECT_THAT(Problems, testing::Contains(testing::HasSubstr("\"Server\"")));

  // A new file cannot wait for the keyring: its key goes to the key file.
  Problems.clear();
  const std::unique_ptr<TProfileManager> fresh = NewManager(Folder.Path());
  SavePassword(*fresh, "file pass");
  const std::string attr = fresh->GetRoot().AttrStr(ProfileEncryptionAttr);
  ASSERT_THAT(attr, testing::StartsWith("keyfile:"));
  struct stat st {};
  ASSERT_EQ(stat((KeyDir + "/profiles-" + attr.substr(8) + ".key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_THAT(Problems, testing::ElementsAre(testing::HasSubstr("protected only by its file permissions")));
  EXPECT_EQ(PasswordOf(*NewManager(Folder.Path())), "file pass");
  VtKeyringSetTimeout(5000);
}

TEST_F(ProfileSecretsKeyringTest, WithoutASessionBusTheKeyFileServes)
{
  KEYRING_TEST_MODE_ONLY("nobus");
  VtKeyringSetTimeout(1000);
  const std::unique_ptr<TProfileManager> manager = NewManager(Folder.Path());
  SavePassword(*manager, "no bus pass");
  EXPECT_THAT(manager->GetRoot().AttrStr(ProfileEncryptionAttr), testing::StartsWith("keyfile:"));
  EXPECT_EQ(PasswordOf(*NewManager(Folder.Path())), "no bus pass");
  VtKeyringSetTimeout(5000);
}
