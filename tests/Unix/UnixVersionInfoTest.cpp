/*
 * Checks the version details built into the program, a list of Name=Value lines that also answers
 * single queries by name. The first test fixes the order and form of the numeric lines and derives
 * the dotted version from them; the others compare the two ways of reading.
 */
#include "UnixVersionInfo.h"

#include "VtStringLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(VersionInfo, BuildVersionAsNameValueLines)
{
  ASSERT_TRUE(VersionInfoAvailable());
  const TVtStringList& info = VersionInfoStrings();
  // The numbers first, in the order of a version resource, each in plain decimal.
  const std::vector<std::string> names = {"SubVersion", "MainVersion", "Built", "Release", "Flags"};
  // Stops the test if the list is too short, so the loop below does not ask for lines that are not
  // there.
  ASSERT_GE(info.Count(), static_cast<int>(names.size()));
  for (int i = 0; i < static_cast<int>(names.size()); ++i) {
    EXPECT_EQ(info.Names(i), names[i]);
    const std::string value = info.ValueFromIndex(i);
    // Needed beside the digit check, which finds nothing wrong in an empty text.
    EXPECT_FALSE(value.empty()) << names[i];
    EXPECT_EQ(value.find_first_not_of("0123456789"), std::string::npos) << names[i] << "=" << value;
    // Rules out leading zeros: "0" and "10" pass, "07" does not.
    EXPECT_TRUE(value == "0" || value[0] != '0') << names[i] << "=" << value;
  }
  EXPECT_EQ(info.Values("MainVersion"), "5");
  EXPECT_EQ(info.Values("Flags"), "0");

  // The dotted order is main, sub, release, built, which is not the order of the lines.
  const std::string version = info.Values("MainVersion") + "." + info.Values("SubVersion") + "." +
                              info.Values("Release") + "." + info.Values("Built");
  EXPECT_EQ(info.Values("FileVersion"), version);
  EXPECT_EQ(info.Values("ProductVersion"), version);
  EXPECT_EQ(info.Values("ProductName"), "Duvessa");
  EXPECT_EQ(info.Values("DevBranch"), "");  // a release build has no branch
}

TEST(VersionInfo, NamesIgnoreCaseAndTheListIsShared)
{
  EXPECT_EQ(VersionInfoStrings().Values("mainversion"), VersionInfoStrings().Values("MainVersion"));
  // Equal addresses show that both calls return the same object, not two equal copies.
  EXPECT_EQ(&VersionInfoStrings(), &VersionInfoStrings());
}

// The single value a small program reads without the list is the list's.
TEST(VersionInfo, ValueByNameIsTheListsValue)
{
  const TVtStringList& info = VersionInfoStrings();
  for (int i = 0; i < info.Count(); ++i) EXPECT_EQ(VersionInfoValue(info.Names(i)), info.ValueFromIndex(i)) << i;
  // Names in other letter case, absent, empty and a mere beginning of a real one must give the
  // same answer both ways.
  for (const char* name : {"MAINVERSION", "productname", "DevBranch", "", "Main"})
    EXPECT_EQ(VersionInfoValue(name), info.Values(name)) << name;
}

}  // namespace
