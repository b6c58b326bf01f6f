// The placeholder settings package: the settings files that unzip lists,
// an old package replaced whole, and a failure that leaves the target alone.
#include "DvDevSwitches.h"

#include "TestFiles.h"
#include "VtFileAPI.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

TEST(DvDevSwitches, DummyPackageHoldsTheSettingsFiles)
{
  TTestFolder folder;
  const std::string target = folder.File("Dummy.dvpkg");
  WriteTestFile(target, "an older package");
  DvExportDummyPackage(target);
  // Commands and profiles have placeholder content only where their kinds
  // are registered (the command modules, the remote profile kinds): without
  // any, their store writes no file. The general, session and home command
  // stores are always there.
  EXPECT_EQ(TestShellOutput("unzip -Z1 '" + target + "' 2>&1 | sort"),
            "DVColors.xml\nDVCommands.xml\nDVFileFormats.xml\nDVPreferences.xml\nDVState.xml\nVUDuzezuzo.xml\n");
  EXPECT_THAT(TestShellOutput("unzip -t '" + target + "' 2>&1"), HasSubstr("No errors detected"));
  // Nothing but the package is left beside it.
  EXPECT_EQ(TestFolderNames(folder.Path()), std::vector<std::string>{"Dummy.dvpkg"});
}

TEST(DvDevSwitches, PackageIntoAMissingFolderRaisesAndWritesNothing)
{
  TTestFolder folder;
  EXPECT_ANY_THROW(DvExportDummyPackage(folder.File("missing/Dummy.dvpkg")));
  EXPECT_TRUE(TestFolderNames(folder.Path()).empty());
}

}  // namespace
