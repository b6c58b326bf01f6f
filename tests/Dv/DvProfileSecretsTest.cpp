/*
 * Follows passwords and tokens of connection profiles from the profile object to the profiles file
 * and back. Each TProfileManager owns a secret store that must be configured before LoadGlobal,
 * because loading already needs the key and converts older forms. A stored secret is the text
 * "DVmp|1|" followed by Base64 of nonce, ciphertext and tag, while an attribute of the root
 * element tells where the key is found. The tests also cover damaged data, unreachable keys,
 * exports under a passphrase, a policy that forbids saved passwords, and use from several threads.
 * Messages for the user collect in Problems, which tests clear when earlier steps have already
 * added some.
 */
#include "DvAdminPolicies.h"
#include "DvProfileSecrets.h"
#include "TestFiles.h"
#include "DvProfilesTestSupport.h"
#include "DvSettingsTestSupport.h"
#include "VtFileAPI.h"
#include "VtSettingsTree.h"
#include "VtStrProcs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The "Value" of Name inside the profile element Profile of a profiles file text.
std::string StoredValue(const std::string& Text, const std::string& Profile, const std::string& Name)
{
  // A plain text search: the first mention of Profile, then the first matching tag after it, up to
  // the closing quote. It does not stop at the end of the profile's element, so Name should occur
  // in that profile when a later one has it too. A missing profile or tag gives an empty string.
  const std::size_t at = Text.find(Profile);
  if (at == std::string::npos) return {};
  const std::string open = "<" + Name + " Value=\"";
  const std::size_t start = Text.find(open, at);
  if (start == std::string::npos) return {};
  const std::size_t from = start + open.size();
  return Text.substr(from, Text.find('"', from) - from);
}

mode_t ModeOf(const std::string& Path)
{
  // Zeroed first, so that a path that cannot be read gives mode 0 and fails the comparison. The
  // mask removes the file type bits and leaves values such as 0600.
  struct stat st {};
  stat(Path.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace

// Profiles whose secrets are encrypted, the key in a key file of the test's
// own folder (no keyring: the keyring cases run under their own daemon).
class TProfileSecretsTest : public TDvSettingsFolderTest {
protected:
  // Runs after all members are initialized, so NewManager can already use KeyDir.
  TProfileSecretsTest() { Manager = NewManager(); }

  std::unique_ptr<TProfileManager> NewManager(const std::string& Passphrase = {},
                                              const TDvAdminPolicies* Policies = nullptr)
  {
    auto manager = std::make_unique<TProfileManager>();
    auto store = std::make_unique<TProfileCryptoStore>();
    // Without the keyring the store has to use a key file, which goes into the test's own folder.
    store->SetUseKeyring(false);
    store->SetKeyFileDir(KeyDir);
    if (!Passphrase.empty()) store->SetImportPassphrase(Passphrase);
    if (Policies) store->SetPolicies(Policies);
    // The store moves into the manager here, so every setting must be made before this line, and
    // the store must be in place before LoadGlobal, which may decrypt and re-encrypt what it
    // reads.
    manager->SetSecretStore(std::move(store));
    manager->LoadGlobal();
    return manager;
  }

  // Saves an FTP profile Name with Password and a token profile with two tokens.
  void SaveProfiles(TProfileManager& M, const std::string& Password = "hunter2")
  {
    TTestFtpProfile ftp;
    // Set before New and Save, so that the profile works on this manager and not on a global one.
    ftp.SetManager(&M);
    ftp.New();
    ftp.Host = "files.example";
    ftp.SetSecrets(TTestFtpProfile::ipPassword, Password);
    ftp.Save("Server");
    TTestTokenProfile tokens;
    tokens.SetManager(&M);
    tokens.New();
    tokens.SetSecrets(TTestTokenProfile::ipAccessToken, "access-token-1");
    tokens.SetSecrets(TTestTokenProfile::ipRefreshToken, "refresh-token-1");
    tokens.Save("Cloud");
  }

  std::string PasswordOf(TProfileManager& M, const std::string& Name = "Server")
  {
    TTestFtpProfile ftp;
    ftp.SetManager(&M);
    // false means that a missing profile is not created by looking for it.
    ftp.Open(M.NodeOf("TTestFtpProfile", Name, false));
    return ftp.GetSecrets(TTestFtpProfile::ipPassword);
  }

  std::string ProfilesFile() const { return File("DVProfiles.xml"); }
  std::string FileText() const { return ReadTestFile(ProfilesFile()); }

  TTestProfileKinds Kinds;
  // Lies inside the test folder but is not created here; it appears when the first key is written.
  // The blank in the name is why shell commands quote the path.
  std::string KeyDir = Folder.File("keys/Duvessa 5");
  std::unique_ptr<TProfileManager> Manager;
};

TEST_F(TProfileSecretsTest, SecretsAreEncryptedUnderAKeyKeptOutsideTheFile)
{
  SaveProfiles(*Manager);
  const std::string text = FileText();
  for (const char* clear : {"hunter2", "access-token-1", "refresh-token-1"})
    EXPECT_THAT(text, testing::Not(testing::HasSubstr(clear)));
  EXPECT_THAT(StoredValue(text, "Server", "Password"), testing::StartsWith("DVmp|1|"));
  EXPECT_THAT(StoredValue(text, "Cloud", "RefreshToken"), testing::StartsWith("DVmp|1|"));

  // The root names the key file; the key is not in the profiles file.
  const std::string attr = Manager->GetRoot().AttrStr(ProfileEncryptionAttr);
  // "keyfile:" has eight characters, so substr(8) below leaves the 32 hex digits that are also
  // part of the key file's name.
  ASSERT_THAT(attr, testing::MatchesRegex("keyfile:[0-9a-f]{32}"));
  const std::string keyFile = KeyDir + "/profiles-" + attr.substr(8) + ".key";
  const std::string keyText = ReadTestFile(keyFile);
  ASSERT_FALSE(keyText.empty());
  // Only the start of the key text is searched for, so that whatever ends the key file cannot make
  // the search miss a copy of the key.
  EXPECT_THAT(text, testing::Not(testing::HasSubstr(keyText.substr(0, 43))));
  EXPECT_EQ(ModeOf(keyFile), 0600u);
  EXPECT_EQ(ModeOf(KeyDir), 0700u);
  // Three secrets were stored, but the notice about the key file appears once.
  EXPECT_THAT(Problems, testing::ElementsAre(testing::HasSubstr("protected only by its file permissions")));

  // Another manager finds the key and decrypts.
  const std::unique_ptr<TProfileManager> other = NewManager();
  EXPECT_EQ(PasswordOf(*other), "hunter2");
  TTestTokenProfile tokens;
  tokens.SetManager(other.get());
  tokens.Open(other->NodeOf("TTestTokenProfile", "Cloud", false));
  EXPECT_EQ(tokens.GetSecrets(TTestTokenProfile::ipAccessToken), "access-token-1");
  EXPECT_EQ(tokens.GetSecrets(TTestTokenProfile::ipRefreshToken), "refresh-token-1");
}

TEST_F(TProfileSecretsTest, UnchangedSecretsSaveIdenticallyAndEachEncryptionHasItsOwnNonce)
{
  SaveProfiles(*Manager);
  const std::string first = StoredValue(FileText(), "Server", "Password");
  {
    TTestFtpProfile ftp;
    ftp.SetManager(Manager.get());
    ftp.Open(Manager->NodeOf("TTestFtpProfile", "Server", false));
    // Another field changes so that Save has something to write. Encrypting the password again
    // would use a new nonce and give another text, so an equal stored value proves that the old
    // one was kept.
    ftp.Host = "other.example";
    // The same text again is no change.
    ftp.SetSecrets(TTestFtpProfile::ipPassword, "hunter2");
    ftp.Save();
  }
  EXPECT_EQ(StoredValue(FileText(), "Server", "Password"), first);

  const TProfileKey key = TProfileKey::Random();
  const std::string a = ProfileEncryptSecret(key, "hunter2");
  const std::string b = ProfileEncryptSecret(key, "hunter2");
  // Equal ciphertexts would show that two profiles have the same password; a new nonce for each
  // encryption prevents that, and both still decrypt.
  EXPECT_NE(a, b);
  EXPECT_EQ(ProfileDecryptSecret(key, a), "hunter2");
  EXPECT_EQ(ProfileDecryptSecret(key, b), "hunter2");
}

TEST_F(TProfileSecretsTest, DecryptionFailuresRaiseTheirErrors)
{
  const TProfileKey key = TProfileKey::Random();
  std::string stored = ProfileEncryptSecret(key, "secret");
  // Skips the seven characters of "DVmp|1|". The last decoded byte belongs to the authentication
  // tag, so changing one bit of it must make decryption fail although the ciphertext is intact.
  TVtBytes bytes = VtBase64Decode(std::string_view(stored).substr(7));
  bytes.back() ^= 1;
  const std::string flippedTag = "DVmp|1|" + VtBase64Encode(bytes);
  const struct {
    std::string Stored;
    // A reference, yet the temporary key in the fourth row lives as long as the array, because
    // brace initialization of an aggregate extends it. "AAAA" decodes to three bytes, too few for
    // a nonce, and the last row lacks the prefix.
    const TProfileKey& Key;
    const char* Message;
  } cases[] = {
      {"DVmp|1|", key, "Encrypted data is too small"},
      {"DVmp|1|AAAA", key, "Encrypted data is too small"},
      {flippedTag, key, "Decryption failed"},
      {stored, TProfileKey::Random(), "Decryption failed"},
      {"c2VjcmV0", key, "Unrecognized encryption tag"},
  };
  for (const auto& c : cases)
    EXPECT_THAT([&] { ProfileDecryptSecret(c.Key, c.Stored); },
                testing::ThrowsMessage<EProfileCryptoError>(testing::StrEq(c.Message)))
        << c.Stored;
}

TEST_F(TProfileSecretsTest, AnUndecryptableSecretReadsEmptyAndKeepsItsStoredForm)
{
  SaveProfiles(*Manager);
  // Damage the FTP password: a flipped byte in the ciphertext.
  std::string text = FileText();
  const std::string good = StoredValue(text, "Server", "Password");
  TVtBytes bytes = VtBase64Decode(std::string_view(good).substr(7));
  // Bytes 0 to 15 are the nonce, so byte 17 is the second byte of the encrypted password.
  bytes[17] ^= 0x40;
  const std::string damaged = "DVmp|1|" + VtBase64Encode(bytes);
  text.replace(text.find(good), good.size(), damaged);
  WriteTestFile(ProfilesFile(), text);
  // Saving the profiles has already reported the key file notice, which would upset the exact
  // comparison below.
  Problems.clear();

  const std::unique_ptr<TProfileManager> other = NewManager();
  TTestFtpProfile ftp;
  ftp.SetManager(other.get());
  ftp.Open(other->NodeOf("TTestFtpProfile", "Server", false));
  EXPECT_EQ(ftp.GetSecrets(TTestFtpProfile::ipPassword), "");
  // Read twice on purpose: the failure may be reported only once, as the single element in
  // Problems confirms.
  EXPECT_EQ(ftp.GetSecrets(TTestFtpProfile::ipPassword), "");
  ftp.Host = "changed.example";
  ftp.Save();
  // Saving another field writes the unreadable text back exactly as it was. Writing the empty
  // string that was read would destroy a secret that might still be recovered.
  EXPECT_EQ(StoredValue(FileText(), "Server", "Password"), damaged);
  EXPECT_THAT(Problems, testing::ElementsAre(testing::AllOf(testing::HasSubstr("\"Server\""),
                                                            testing::HasSubstr("Decryption failed"))));
  // A new password replaces it.
  ftp.SetSecrets(TTestFtpProfile::ipPassword, "new one");
  ftp.Save();
  EXPECT_EQ(PasswordOf(*NewManager()), "new one");
}

TEST_F(TProfileSecretsTest, AKeyThatDoesNotAnswerKeepsEveryStoredFormAndMakesNoNewKey)
{
  SaveProfiles(*Manager);
  const std::string before = FileText();
  const std::string attr = Manager->GetRoot().AttrStr(ProfileEncryptionAttr);
  // The manager that already holds the key has to go, or the password could still be read from
  // memory.
  Manager.reset();
  // The key file's folder is now a plain file: reading the key fails without
  // saying that the key is gone.
  ASSERT_EQ(std::system(("rm -rf '" + KeyDir + "' && touch '" + KeyDir + "'").c_str()), 0);
  Problems.clear();

  Manager = NewManager();
  TTestFtpProfile ftp;
  ftp.SetManager(Manager.get());
  ftp.Open(Manager->NodeOf("TTestFtpProfile", "Server", false));
  EXPECT_EQ(ftp.GetSecrets(TTestFtpProfile::ipPassword), "");
  ftp.Host = "changed.example";
  ftp.Save();
  TTestTokenProfile tokens;
  tokens.SetManager(Manager.get());
  tokens.Open(Manager->NodeOf("TTestTokenProfile", "Cloud", false));
  // A new secret cannot be encrypted without the key. It must be neither written in clear text nor
  // encrypted under a fresh key, so it is reported as not saved.
  tokens.SetSecrets(TTestTokenProfile::ipAccessToken, "access-token-2");
  tokens.Save();

  const std::string after = FileText();
  // The attribute still names the old key. Replacing it would cut off every secret stored under
  // that key, should the key answer again later.
  EXPECT_EQ(Manager->GetRoot().AttrStr(ProfileEncryptionAttr), attr);
  EXPECT_EQ(StoredValue(after, "Server", "Password"), StoredValue(before, "Server", "Password"));
  EXPECT_EQ(StoredValue(after, "Cloud", "RefreshToken"), StoredValue(before, "Cloud", "RefreshToken"));
  EXPECT_THAT(after, testing::Not(testing::HasSubstr("access-token-2")));
  EXPECT_THAT(Problems, testing::Contains(testing::HasSubstr("was not saved")));
}

// The old scrambling combines each byte with a character of the key by XOR, and one value for each
// position does not come back. At position 0 the key has 'K', which is 75, so 180 is lost because
// 180 XOR 75 is 255. The test pins this down, so that a change to the routine cannot alter how old
// files are read.
TEST_F(TProfileSecretsTest, TheLegacyScrambleUndoesItselfExceptWhereTheXorIs255)
{
  const std::string key = "Korbintaluvex";
  for (std::size_t position = 0; position < key.size(); ++position)
    for (int value = 0; value < 256; ++value) {
      // The byte under test is the last one, so it meets the key character at its own position.
      TVtBytes bytes(position + 1, 0);
      bytes[position] = static_cast<std::uint8_t>(value);
      const TVtBytes original = bytes;
      // 0 scrambles and 1 reverses it.
      ProfileManglePassword(bytes, 0);
      ProfileManglePassword(bytes, 1);
      const bool lost = (value ^ static_cast<std::uint8_t>(key[position])) == 255;
      EXPECT_EQ(bytes[position] == original[position], !lost) << position << " " << value;
    }
}

TEST_F(TProfileSecretsTest, OlderClearAndLegacyFormsAreEncryptedOnLoadAndLeaveNoTrace)
{
  TVtBytes scrambled(std::begin("old pass") , std::end("old pass") - 1);
  ProfileManglePassword(scrambled, 0);
  // The legacy form is Base64 without any prefix, so nothing in the stored text itself marks it as
  // scrambled.
  const std::string legacy = VtBase64Encode(scrambled);
  const std::string body = "<TTestFtpProfile Value=\"Server\"><Password Value=\"" + legacy +
                           "\"/></TTestFtpProfile>\n"
                           // A token that happens to be valid Base64 is still clear text.
                           "<TTestTokenProfile Value=\"Cloud\"><AccessToken Value=\"c2VjcmV0\"/></TTestTokenProfile>\n";
  WriteTestFile(ProfilesFile(), DvSettingsFileText("DVProfiles", body));
  // Copies left by earlier saves hold the same secrets, so converting the main file alone would
  // not be enough.
  WriteTestFile(ProfilesFile() + ".bak", DvSettingsFileText("DVProfiles", body));
  WriteTestFile(ProfilesFile() + ".tmp", DvSettingsFileText("DVProfiles", body));

  // The fixture's first manager loaded before these files existed. This one converts them while
  // loading: no profile is saved here, yet the file read below is already encrypted.
  Manager = NewManager();
  EXPECT_EQ(PasswordOf(*Manager), "old pass");
  TTestTokenProfile tokens;
  tokens.SetManager(Manager.get());
  tokens.Open(Manager->NodeOf("TTestTokenProfile", "Cloud", false));
  EXPECT_EQ(tokens.GetSecrets(TTestTokenProfile::ipAccessToken), "c2VjcmV0");

  const std::string text = FileText();
  EXPECT_THAT(StoredValue(text, "Server", "Password"), testing::StartsWith("DVmp|1|"));
  EXPECT_THAT(StoredValue(text, "Cloud", "AccessToken"), testing::StartsWith("DVmp|1|"));
  for (const std::string& name : {ProfilesFile() + ".bak", ProfilesFile() + ".tmp"})
    if (VtFileExists(name)) {
      EXPECT_THAT(ReadTestFile(name), testing::Not(testing::HasSubstr(legacy))) << name;
      EXPECT_THAT(ReadTestFile(name), testing::Not(testing::HasSubstr("c2VjcmV0"))) << name;
    }
}

TEST_F(TProfileSecretsTest, AFileWithItsKeyEmbeddedMovesToANewKey)
{
  const TProfileKey oldKey = TProfileKey::Random();
  // Here the root attribute carries the key itself instead of naming where it is kept, so anyone
  // with the file could read its secrets.
  const std::string embedded = "DVmp|1|" + oldKey.ToBase64();
  const std::string stored = ProfileEncryptSecret(oldKey, "embedded pass");
  const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DVProfiles Version=\"2\" MinVersion=\"2\" "
                           "Encryption=\"" + embedded + "\">\n<TTestFtpProfile Value=\"Server\"><Password Value=\"" +
                           stored + "\"/></TTestFtpProfile>\n</DVProfiles>\n";
  WriteTestFile(ProfilesFile(), text);
  WriteTestFile(ProfilesFile() + ".bak", text);
  // A leftover temporary file whose name has a random-looking suffix, so it can only be found by
  // its beginning.
  WriteTestFile(ProfilesFile() + ".tmpAb12Cd", text);

  Manager = NewManager();
  EXPECT_THAT(Manager->GetRoot().AttrStr(ProfileEncryptionAttr), testing::StartsWith("keyfile:"));
  EXPECT_EQ(PasswordOf(*Manager), "embedded pass");
  // A second manager shows that the new key and the converted file were both written, and do not
  // just exist in the memory of the first.
  EXPECT_EQ(PasswordOf(*NewManager()), "embedded pass");
  const std::string oldKeyText = oldKey.ToBase64();
  for (const std::string& name : {ProfilesFile(), ProfilesFile() + ".bak", ProfilesFile() + ".tmpAb12Cd"})
    if (VtFileExists(name)) {
      EXPECT_THAT(ReadTestFile(name), testing::Not(testing::HasSubstr(oldKeyText))) << name;
      // The old ciphertext has to go as well, because a copy of the old key kept elsewhere would
      // still open it.
      EXPECT_THAT(ReadTestFile(name), testing::Not(testing::HasSubstr(stored))) << name;
    }
}

TEST_F(TProfileSecretsTest, ExportsCarrySecretsOnlyUnderAPassphrase)
{
  SaveProfiles(*Manager);
  // Without a passphrase: no secret at all.
  {
    const std::unique_ptr<TProfileManager> exported = DvNewProfileExport(*Manager, {});
    std::filesystem::create_directory(Folder.File("plain"));
    bool failed = false;
    exported->SaveToDir(Folder.File("plain"), failed);
    ASSERT_FALSE(failed);
    const std::string text = ReadTestFile(exported->FilenameOf(Folder.File("plain")));
    EXPECT_THAT(text, testing::HasSubstr("files.example"));
    // The element names are searched for too: an export without a passphrase leaves out the secret
    // elements and the encryption attribute altogether, not only their values.
    for (const char* name : {"Password", "AccessToken", "RefreshToken", "hunter2", "Encryption"})
      EXPECT_THAT(text, testing::Not(testing::HasSubstr(name)));
  }
  // With one: encrypted under the passphrase's key, which only it opens.
  const std::unique_ptr<TProfileManager> exported = DvNewProfileExport(*Manager, "correct horse");
  std::filesystem::create_directory(Folder.File("package"));
  bool failed = false;
  exported->SaveToDir(Folder.File("package"), failed);
  ASSERT_FALSE(failed);
  const std::string packageFile = exported->FilenameOf(Folder.File("package"));
  const std::string text = ReadTestFile(packageFile);
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("hunter2")));
  // The package must not refer to this installation's key, which the receiver does not have.
  EXPECT_THAT(text, testing::Not(testing::HasSubstr(Manager->GetRoot().AttrStr(ProfileEncryptionAttr))));
  EXPECT_THAT(StoredValue(text, "Server", "Password"), testing::StartsWith("DVmp|1|"));
  EXPECT_TRUE(ProfileNeedsPassphrase(exported->GetRoot()));
  // A wrong passphrase gives an empty result and no exception, so it can be checked before
  // anything is imported.
  EXPECT_FALSE(ProfilePassphraseKey(exported->GetRoot(), "wrong horse"));
  EXPECT_TRUE(ProfilePassphraseKey(exported->GetRoot(), "correct horse"));

  // Importing with the passphrase re-encrypts under this installation's key.
  TDv3SettingsTree package("DVProfiles");
  package.LoadFromFile(packageFile);
  for (const char* passphrase : {"correct horse", "wrong horse"}) {
    SCOPED_TRACE(passphrase);
    // NewManager loads whatever is in the folder, so the result of the first round would otherwise
    // reach the second one and hide a failed import.
    std::filesystem::remove_all(Folder.Path() + "/DVProfiles.xml");
    Problems.clear();
    std::unique_ptr<TProfileManager> imported = NewManager(passphrase);
    imported->LoadImport(package);
    const bool right = std::string(passphrase) == "correct horse";
    EXPECT_EQ(PasswordOf(*imported), right ? "hunter2" : "");
    // With the wrong passphrase no secret can be carried over, so no key is needed and none is
    // named in the root.
    EXPECT_EQ(imported->GetRoot().AttrStr(ProfileEncryptionAttr).starts_with("keyfile:"), right);
    const std::string importedText = FileText();
    // The description of the passphrase key belongs to the package and must not end up in the
    // installed file, whose secrets use another key.
    EXPECT_THAT(importedText, testing::Not(testing::HasSubstr("scrypt")));
    if (right)
      EXPECT_THAT(StoredValue(importedText, "Server", "Password"), testing::StartsWith("DVmp|1|"));
    else
      EXPECT_THAT(Problems, testing::ElementsAre(testing::HasSubstr("passphrase is missing or wrong")));
  }
}

TEST_F(TProfileSecretsTest, WithSavedPasswordsDisabledNoSecretIsWrittenAnywhere)
{
  const std::string policyFile = Folder.File("policies.conf");
  WriteTestFile(policyFile, "DisableSavedPasswords = yes\n");
  const TDvAdminPolicies policies(policyFile);
  Manager = NewManager({}, &policies);
  SaveProfiles(*Manager);
  const std::string text = FileText();
  for (const char* name : {"Password", "AccessToken", "hunter2", "Encryption"})
    EXPECT_THAT(text, testing::Not(testing::HasSubstr(name)));
  // Even the key is not created, since there is nothing to encrypt.
  EXPECT_FALSE(VtDirExists(KeyDir));
  auto store = std::make_unique<TProfileExportSecretStore>("passphrase");
  // The policy also overrides an export passphrase: the store has one, but the exported root gets
  // no encryption attribute.
  store->SetPolicies(&policies);
  TProfileManager exported;
  exported.SetSecretStore(std::move(store));
  exported.LoadExport(*Manager);
  EXPECT_FALSE(exported.GetRoot().AttrOf(ProfileEncryptionAttr));
}

TEST_F(TProfileSecretsTest, ThreadsThatFirstUseSecretsTogetherShareOneKey)
{
  SaveProfiles(*Manager, "shared");
  // A new manager has not decrypted a secret yet, so the first use of the key happens in the
  // threads.
  Manager = NewManager();
  std::vector<std::thread> threads;
  // One slot for each of the six threads, allocated beforehand. Each thread writes only its own
  // slot, so no lock is needed, and the results are read after the joins.
  std::vector<std::string> seen(6);
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] {
      // Every thread has its own profile object; the manager and its secret store are what they
      // share.
      TTestFtpProfile ftp;
      ftp.SetManager(Manager.get());
      ftp.Open(Manager->NodeOf("TTestFtpProfile", "Server", false));
      seen[i] = ftp.GetSecrets(TTestFtpProfile::ipPassword);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_THAT(seen, testing::Each(testing::StrEq("shared")));
  // One key, one file.
  int keys = 0;
  // Adds 1 for each file with the extension, so two threads that each made a key would give 2.
  for (const auto& entry : std::filesystem::directory_iterator(KeyDir)) keys += entry.path().extension() == ".key";
  EXPECT_EQ(keys, 1);
}

TEST_F(TProfileSecretsTest, PythonCryptographyAndWeReadEachOthersCiphertexts)
{
  if (std::system("python3 -c 'import cryptography' 2>/dev/null") != 0) GTEST_SKIP() << "python3-cryptography missing";
  const TProfileKey key = TProfileKey::Random();
  const std::string ours = ProfileEncryptSecret(key, "from us");
  const std::string script = Folder.File("interop.py");
  // The script fixes the format independently of our own code: after the seven-character prefix
  // come 16 bytes of nonce, then the ciphertext with its tag, and no associated data. It first
  // decrypts our text, then prints one of its own.
  WriteTestFile(script,
                "import base64, os, sys\n"
                "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
                "key = base64.b64decode(sys.argv[1])\n"
                "data = base64.b64decode(sys.argv[2][7:])\n"
                "aes = AESGCM(key)\n"
                "print(aes.decrypt(data[:16], data[16:], None).decode())\n"
                "nonce = os.urandom(16)\n"
                "print('DVmp|1|' + base64.b64encode(nonce + aes.encrypt(nonce, b'from python', None)).decode())\n");
  const std::string output = Folder.File("interop.out");
  // The quotes are needed because the stored form contains '|', which the shell would otherwise
  // take for a pipe.
  ASSERT_EQ(std::system(("python3 '" + script + "' '" + key.ToBase64() + "' '" + ours + "' > '" + output + "'").c_str()),
            0);
  std::istringstream lines(ReadTestFile(output));
  std::string decrypted, theirs;
  // The order follows the script's two print calls.
  std::getline(lines, decrypted);
  std::getline(lines, theirs);
  EXPECT_EQ(decrypted, "from us");
  EXPECT_EQ(ProfileDecryptSecret(key, theirs), "from python");
}

TEST_F(TProfileSecretsTest, ClearPasswordRemovesTheSecretAndTheElementsItLeavesEmpty)
{
  TVtXMLElement node("TTestFtpProfile");
  TVtXMLElement* login = node.ElementOf("Login", true);
  // Password is the only child of Login, whereas Proxy also gets a Host, so the two show when the
  // parent goes and when it stays.
  login->ElementOf("Password", true)->AttrSetVal("Value", "x", false);
  node.ElementOf("Proxy", true)->ElementOf("Password", true);
  node.ElementOf("Proxy")->ElementOf("Host", true);
  // This removes Login too, so the pointer login must not be used from here on.
  TProfile::ClearPassword(node, "Login/Password");
  TProfile::ClearPassword(node, "Proxy/Password");
  // A path that does not exist is accepted and changes nothing.
  TProfile::ClearPassword(node, "Missing/Password");
  EXPECT_EQ(node.ElementOf("Login"), nullptr);
  ASSERT_NE(node.ElementOf("Proxy"), nullptr);
  EXPECT_NE(node.ElementOf("Proxy")->ElementOf("Host"), nullptr);
  EXPECT_EQ(node.ElementOf("Proxy")->ElementOf("Password"), nullptr);
}
