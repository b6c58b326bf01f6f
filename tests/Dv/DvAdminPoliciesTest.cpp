/*
 * Checks how administrator policies are read from a text file of key=value lines: which lines
 * switch a policy on, which line supplies a string, and what a missing or unreadable file means. A
 * test writes its text into a temporary folder, builds a TDvAdminPolicies on that path and queries
 * it. The first query reads the file, so the content and the problem reporter must be in place
 * before that query, not before the constructor. The reporter is set through a free function and
 * would outlive a test's locals, so the tests that install one put an empty one back.
 */
#include "DvAdminPolicies.h"

#include "DvVersion.h"
#include "TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using TPolicyStates = std::array<bool, DvAdminPolicyCount>;

// The order of the queries is the order of TPolicyCase::Expected. A policy added to the count but
// not to this list would stay false in the array whatever the file says.
TPolicyStates StatesOf(const TDvAdminPolicies& Policies)
{
  return {Policies.GetBools(bapDisableCheckForUpdates), Policies.GetBools(bapDisableRemoteProfiles),
          Policies.GetBools(bapDisableSavedPasswords)};
}

struct TPolicyCase {
  const char* Name;
  std::string Text;
  TPolicyStates Expected;  // updates, remote profiles, saved passwords
};

}  // namespace

TEST(DvAdminPoliciesTest, LinesSwitchPoliciesOn)
{
  const TPolicyCase cases[] = {
      {"blanks around the equals sign", "DisableSavedPasswords = Yes\n", {false, false, true}},
      {"tabs around key and value", "\tDisableRemoteProfiles\t=\ty\n", {false, true, false}},
      {"key in lower case", "disablesavedpasswords=yes\n", {false, false, false}},
      {"commented out", "#DisableSavedPasswords=yes\n", {false, false, false}},
      {"every on value in any case",
       "DisableCheckForUpdates=ON\nDisableRemoteProfiles=True\nDisableSavedPasswords=1\n", {true, true, true}},
      {"values that are not on", "DisableCheckForUpdates=no\nDisableRemoteProfiles=2\nDisableSavedPasswords=\n",
       {false, false, false}},
      {"a later line never switches off", "DisableCheckForUpdates=on\nDisableCheckForUpdates=off\n",
       {true, false, false}},
      {"value with trailing control characters", "DisableRemoteProfiles=true\t\x01\x02\n", {false, true, false}},
      {"no equals sign", "DisableRemoteProfiles yes\n", {false, false, false}},
      {"second equals sign belongs to the value", "DisableSavedPasswords=yes=no\n", {false, false, false}},
      {"blank and empty lines between", "\n   \nDisableSavedPasswords=y\n\n", {false, false, true}},
      {"CR LF line endings", "DisableSavedPasswords=yes\r\nDisableCheckForUpdates=Y\r\n", {true, false, true}},
      {"unknown key", "DisableEverything=yes\n", {false, false, false}},
      {"empty file", "", {false, false, false}},
  };
  TTestFolder folder;
  for (const TPolicyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = folder.File("duvessa.conf");
    WriteTestFile(path, c.Text);
    // An object reads its file once, so a row needs a new one; the path is the same for all rows
    // and holds the text of the current row.
    TDvAdminPolicies policies(path);
    EXPECT_EQ(StatesOf(policies), c.Expected);
  }
}

TEST(DvAdminPoliciesTest, ValuesComeFromTheFirstLineNamingThem)
{
  const struct {
    const char* Name;
    std::string Text, Site, Key;
  } cases[] = {
      {"both, trimmed", "UpdateSite = https://u.example\nUpdateKey=\t/etc/dv.pem \n", "https://u.example",
       "/etc/dv.pem"},
      {"the first wins", "UpdateSite=https://a.example\nUpdateSite=https://b.example\n", "https://a.example", ""},
      {"an empty value sets nothing", "UpdateSite=\nUpdateSite=https://b.example\n", "https://b.example", ""},
      {"a second equals sign belongs to the value", "UpdateSite=https://a.example/?x=1\n",
       "https://a.example/?x=1", ""},
      {"key in lower case", "updatesite=https://a.example\n", "", ""},
      {"commented out", "#UpdateKey=/etc/dv.pem\n", "", ""},
  };
  TTestFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = folder.File("duvessa.conf");
    WriteTestFile(path, c.Text);
    const TDvAdminPolicies policies(path);
    EXPECT_EQ(policies.GetString(bavUpdateSite), c.Site);
    EXPECT_EQ(policies.GetString(bavUpdateKey), c.Key);
    // Lines that set a string leave the switches alone.
    EXPECT_FALSE(policies.GetBools(bapDisableCheckForUpdates));
  }
  const TDvAdminPolicies missing(folder.File("none.conf"));
  EXPECT_EQ(missing.GetString(bavUpdateSite), "");
}

TEST(DvAdminPoliciesTest, FileIsReadOnceOnTheFirstQuery)
{
  TTestFolder folder;
  const std::string path = folder.File("duvessa.conf");
  WriteTestFile(path, "DisableRemoteProfiles=yes\n");
  TDvAdminPolicies policies(path);
  // This query loads the file, although the policy it asks for is off in it.
  EXPECT_FALSE(policies.GetBools(bapDisableSavedPasswords));
  WriteTestFile(path, "DisableSavedPasswords=yes\n");
  // A second read would give {false, false, true}; the content of the first read still answers.
  EXPECT_EQ(StatesOf(policies), (TPolicyStates{false, true, false}));
}

TEST(DvAdminPoliciesTest, MissingFileSwitchesNothingOn)
{
  TTestFolder folder;
  EXPECT_EQ(StatesOf(TDvAdminPolicies(folder.File("none.conf"))), (TPolicyStates{}));
  // The parent is a plain file, so opening a path below it fails with ENOTDIR instead of ENOENT.
  // That too counts as no file, not as a file that cannot be read.
  WriteTestFile(folder.File("plain"), "DisableSavedPasswords=yes\n");
  EXPECT_EQ(StatesOf(TDvAdminPolicies(folder.File("plain/duvessa.conf"))), (TPolicyStates{}));
}

// A folder at the path cannot be read even by root: the policies fail closed,
// and the problem is told once however often they are asked.
TEST(DvAdminPoliciesTest, UnreadableFileSwitchesEverythingOnAndSaysSoOnce)
{
  TTestFolder folder;
  const std::string path = folder.File("duvessa.conf");
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  TDvAdminPolicies policies(path);
  std::vector<std::string> told;
  // The reporter holds a reference to told, so it has to be replaced before told goes out of
  // scope.
  DvSetSettingsProblemReporter([&](const std::string& Text) { told.push_back(Text); });
  EXPECT_EQ(StatesOf(policies), (TPolicyStates{true, true, true}));
  EXPECT_EQ(StatesOf(policies), (TPolicyStates{true, true, true}));
  DvSetSettingsProblemReporter({});
  // Six queries were made above; exactly one message may have come, and it has to name the file.
  EXPECT_THAT(told, testing::ElementsAre(testing::HasSubstr(path)));
}

TEST(DvAdminPoliciesTest, FileWithoutReadPermissionSwitchesEverythingOn)
{
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TTestFolder folder;
  const std::string path = folder.File("duvessa.conf");
  // The text switches nothing on, so three true answers can come only from the failed read.
  WriteTestFile(path, "# nothing switched on\n");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  DvSetSettingsProblemReporter([](const std::string&) {});
  EXPECT_EQ(StatesOf(TDvAdminPolicies(path)), (TPolicyStates{true, true, true}));
  DvSetSettingsProblemReporter({});
}
