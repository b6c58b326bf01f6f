// Passwords in the locations of version-3 sessions, against the test's own
// keyring daemon: moved to the keyring as network passwords, or dropped and
// counted when there is no keyring; never kept in the converted tree.
#include "Dv/DvUpgrade3TestSupport.h"
#include "DvProfileSecrets.h"
#include "DvUpgrade3.h"
#include "DvVersion.h"
#include "KeyringTestMode.h"
#include "VtKeyring.h"
#include "VtXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

// Converts a version-3 sessions tree with one folder session (in a named
// folder, so not a session default) whose two specs carry passwords, and
// checks that the saved result holds the rebuilt specs and no password.
void UpgradeKeyringSessions()
{
  TDv3SettingsTree tree("VUDuzezuzo");
  tree.AttrSetStr("Version", "0");
  TVtXMLElement* folder = tree.AddElement("TSessionFolder");
  folder->AttrSetStr("Value", "Servers");
  TVtXMLElement* session = folder->AddElement("Items")->AddElement("TDirCompareSession");
  session->AttrSetStr("Value", "Remote");
  TVtXMLElement* specs = session->AddElement("Specs");
  specs->AddElement("Left")->AttrSetStr("Value", "ftp://anna:s3cret pw@files.example:2121/pub");
  specs->AddElement("Right")->AttrSetStr("Value", "SFTP://bob:0ther@Backup.Example/x");
  DvUpgradeTree(tree, skSessions);
  const std::string text = DvUpgrade3TestSaved(tree, skSessions);
  EXPECT_THAT(text, HasSubstr("<Left Value=\"ftp://anna@files.example:2121/pub\"/>"));
  EXPECT_THAT(text, HasSubstr("<Right Value=\"SFTP://bob@Backup.Example/x\"/>"));
  EXPECT_THAT(text, Not(HasSubstr("s3cret")));
  EXPECT_THAT(text, Not(HasSubstr("0ther")));
}

// A version-3 preferences tree with one workspace tab whose session has a
// password in its left spec.
void UpgradeKeyringWorkspace(TDv3SettingsTree& Tree)
{
  Tree.AttrSetStr("Version", "0");
  TVtXMLElement* tab = Tree.AddElement("TDvPrefs")
                           ->AddElement("Workspaces")
                           ->AddElement("_0")
                           ->AddElement("Windows")
                           ->AddElement("_0")
                           ->AddElement("Tabs")
                           ->AddElement("_0");
  tab->AddElement("TTextCompareSession")
      ->AddElement("Specs")
      ->AddElement("Left")
      ->AttrSetStr("Value", "ftp://carl:tab-pass@files.example/a.txt");
}

}  // namespace

class UpgradeSessionsKeyringTest : public testing::Test {
protected:
  UpgradeSessionsKeyringTest()
  {
    DvSetSettingsProblemReporter([this](const std::string& Text) { Problems.push_back(Text); });
  }
  ~UpgradeSessionsKeyringTest() override { DvSetSettingsProblemReporter({}); }

  std::vector<std::string> Problems;
};

TEST_F(UpgradeSessionsKeyringTest, PasswordsMoveToTheKeyringAndLeaveTheTree)
{
  KEYRING_TEST_MODE_ONLY("unlocked");
  UpgradeKeyringSessions();
  EXPECT_THAT(Problems, ElementsAre(HasSubstr(": 2 moved to the desktop keyring, 0 dropped")));

  // Keyed by scheme, user, host and port; scheme and host in lower case.
  const TSecretToolRun lookup = RunSecretTool({"lookup", "application", std::string(ProfileKeyringApplication),
                                               "key-id", "network:ftp://anna@files.example:2121/"});
  EXPECT_EQ(lookup.Status, 0);
  EXPECT_EQ(lookup.Out, "s3cret pw");
  std::string password;
  EXPECT_EQ(DvLookupNetworkPassword("sftp", "bob", "backup.example", -1, password), krFound);
  EXPECT_EQ(password, "0ther");
  EXPECT_EQ(DvLookupNetworkPassword("sftp", "bob", "backup.example", 22, password), krNotFound);

  // Workspace tabs of the preferences go the same way.
  Problems.clear();
  TDv3SettingsTree prefs("DVPreferences");
  UpgradeKeyringWorkspace(prefs);
  DvUpgradeTree(prefs, skPrefs);
  const std::string prefsText = DvUpgrade3TestSaved(prefs, skPrefs);
  EXPECT_THAT(prefsText, HasSubstr("<Left Value=\"ftp://carl@files.example/a.txt\"/>"));
  EXPECT_THAT(prefsText, Not(HasSubstr("tab-pass")));
  EXPECT_THAT(Problems, ElementsAre(HasSubstr(": 1 moved to the desktop keyring, 0 dropped")));
  EXPECT_EQ(DvLookupNetworkPassword("ftp", "carl", "files.example", -1, password), krFound);
  EXPECT_EQ(password, "tab-pass");
}

TEST_F(UpgradeSessionsKeyringTest, WithoutABusPasswordsAreDroppedAndCounted)
{
  KEYRING_TEST_MODE_ONLY("nobus");
  VtKeyringSetTimeout(1000);
  UpgradeKeyringSessions();
  EXPECT_THAT(Problems, ElementsAre(HasSubstr(": 0 moved to the desktop keyring, 2 dropped")));
  VtKeyringSetTimeout(5000);
}
