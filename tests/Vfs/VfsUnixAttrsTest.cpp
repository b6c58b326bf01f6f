/*
 * Checks how Unix owners, groups and modes turn into text and back. Names the system does not know
 * get ids issued on demand from VFS_FIRST_SYNTHETIC_ID upward, and these stay known for later
 * calls, so the tests compare such ids with each other instead of with fixed numbers.
 */
#include "VfsUnixAttrs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pwd.h>

TEST(VfsUnixOwners, UnknownNamesGetStableSyntheticIds)
{
  const std::uint32_t first = StrToUnixOwner("no-such-user-on-this-machine");
  // Must follow the first lookup directly: another unknown owner asked for in between, or an
  // earlier use of either name in this process, would break the first + 1 check below.
  const std::uint32_t second = StrToUnixOwner("another-unknown-user");
  EXPECT_GE(first, VFS_FIRST_SYNTHETIC_ID);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(StrToUnixOwner("no-such-user-on-this-machine"), first);
  EXPECT_EQ(UnixOwnerToStr(first), "no-such-user-on-this-machine");
  // Owners and groups keep tables of their own.
  const std::uint32_t group = StrToUnixGroup("no-such-group-on-this-machine");
  EXPECT_GE(group, VFS_FIRST_SYNTHETIC_ID);
  EXPECT_EQ(UnixGroupToStr(group), "no-such-group-on-this-machine");
  EXPECT_NE(UnixOwnerToStr(group), "no-such-group-on-this-machine");
  // Decimal texts are ids; other texts with digits are names.
  EXPECT_EQ(StrToUnixOwner("4000"), 4000u);
  EXPECT_GE(StrToUnixOwner("x1"), VFS_FIRST_SYNTHETIC_ID);
  EXPECT_EQ(StrToUnixOwner(""), VFS_UNKNOWN_ID);
  EXPECT_EQ(UnixOwnerToStr(VFS_UNKNOWN_ID), "");
  // A synthetic id nobody issued shows as its number.
  EXPECT_EQ(UnixOwnerToStr(0xFFFFFFF0), "4294967280");
}

TEST(VfsUnixOwners, SystemDatabaseNamesAndIds)
{
  ASSERT_NE(getpwuid(0), nullptr) << "this machine knows no root";
  EXPECT_EQ(StrToUnixOwner("root"), 0u);
  EXPECT_EQ(UnixOwnerToStr(0), "root");
  EXPECT_EQ(StrToUnixGroup("root"), 0u);
  EXPECT_EQ(UnixGroupToStr(0), "root");
  // A machine that happens to have this user would give its name, so the number is expected only
  // where the lookup finds nobody.
  if (!getpwuid(3999999)) {
    EXPECT_EQ(UnixOwnerToStr(3999999), "3999999");
  }
}

TEST(VfsUnixOwners, SameOwner)
{
  const std::uint32_t remote = StrToUnixOwner("remote-only-user");
  EXPECT_TRUE(SameUnixOwner(VFS_UNKNOWN_ID, 5));
  EXPECT_TRUE(SameUnixOwner(5, VFS_UNKNOWN_ID));
  EXPECT_TRUE(SameUnixOwner(5, 5));
  EXPECT_FALSE(SameUnixOwner(0, 1));
  EXPECT_FALSE(SameUnixOwner(remote, 0));
  EXPECT_FALSE(SameUnixOwner(remote, StrToUnixOwner("other-remote-user")));
  EXPECT_TRUE(SameUnixGroup(VFS_UNKNOWN_ID, 0));
}

TEST(VfsUnixModes, TextsBothWays)
{
  // 0x89ED is octal 104755: a regular file, set-user-id, rwxr-xr-x. The small s means the execute
  // bit is set as well; 0x8924, octal 104444, lacks it and shows a capital S.
  struct {
    std::uint16_t Mode;
    const char* Text;
  } cases[] = {
      {0x41ED, "drwxr-xr-x"}, {0x89ED, "-rwsr-xr-x"}, {0x8924, "-r-Sr--r--"}, {0x85ED, "-rwxr-sr-x"},
      {0x85A4, "-rw-r-Sr--"}, {0x43FF, "drwxrwxrwt"}, {0x43FE, "drwxrwxrwT"}, {0xA1FF, "lrwxrwxrwx"},
      {0xC1ED, "srwxr-xr-x"}, {0x11A4, "prw-r--r--"}, {0x61B0, "brw-rw----"}, {0x2190, "crw--w----"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnixModeToStr(c.Mode), c.Text);
    EXPECT_EQ(StrToUnixMode(c.Text), c.Mode) << c.Text;
  }
  EXPECT_EQ(StrToUnixMode("-rw-r-lr--"), 0x85A4);  // mandatory locking, as some listings show it
  // An unknown type letter costs just the type bits; 0x0180 is octal 600. Printing that gives a
  // dash, so this text does not come back as it was.
  EXPECT_EQ(StrToUnixMode("?rw-------"), 0x0180);
  EXPECT_EQ(UnixModeToStr(0x0180), "-rw-------");
  // Only the ten characters of a listing count.
  EXPECT_EQ(StrToUnixMode("drwx"), 0);
  EXPECT_EQ(StrToUnixMode(""), 0);
  EXPECT_EQ(StrToUnixMode("drwxr-xr-x+"), 0);
}
