/*
 * Registers two archive kinds and checks their indexes, masks and combined list.
 */
#include "DvRuntimeVars.h"

#include "VtSysUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

TEST(ArchiveResources, MasksPerKindAndAllSorted)
{
  const int first = VfsArchiveResourceCount();
  const int zip = VfsRegisterArchiveResource("Zip", "*.zip;*.jar");
  const int tar = VfsRegisterArchiveResource("tar.gz", "*.tgz;*.tar.gz;*.zip");
  EXPECT_EQ(zip, first);
  EXPECT_EQ(tar, first + 1);
  EXPECT_EQ(VfsGetArchiveResourceName(tar), "tar.gz");
  VfsSetArchiveResourceMasks(zip, "*.zip;*.apk");
  EXPECT_EQ(VfsGetArchiveResourceMasks(zip), "*.zip;*.apk");
  EXPECT_EQ(VfsGetArchiveResourceMasksDefault(zip), "*.zip;*.jar");
  const std::string all = VfsArchiveMasks();
  // *.zip, listed by both kinds, is merged into one entry; *.jar would sort right after *.apk, so
  // the replaced masks no longer count.
  EXPECT_THAT(all, testing::HasSubstr("*.apk;*.tar.gz;*.tgz;*.zip"));
  EXPECT_THAT([] { VfsGetArchiveResourceName(-1); }, testing::Throws<EListError>());
}
