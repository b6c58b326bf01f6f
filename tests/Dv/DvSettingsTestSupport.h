// Settings stores under test: a settings folder of the test's own and the
// problems the stores report, collected instead of written to stderr.
#pragma once

#include "../TestFiles.h"
#include "DvVersion.h"
#include "VtPersistent.h"
#include "VtZipArchive.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

class TDvSettingsFolderTest : public testing::Test {
protected:
  TDvSettingsFolderTest()
  {
    DvSetSettingsDir(Folder.Path());
    DvSetSettingsProblemReporter([this](const std::string& Text) { Problems.push_back(Text); });
  }
  ~TDvSettingsFolderTest() override
  {
    DvSetSettingsProblemReporter({});
    DvSetSettingsDir({});
  }

  // A file of the settings folder by its name.
  std::string File(const std::string& Name) const { return Folder.File(Name); }

  TTestFolder Folder;
  std::vector<std::string> Problems;
};

// A settings file of format 2 with the root RootId and the given lines inside.
inline std::string DvSettingsFileText(const std::string& RootId, const std::string& Body, int Version = 2,
                                      int MinVersion = 2)
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + RootId + " Version=\"" + std::to_string(Version) +
         "\" MinVersion=\"" + std::to_string(MinVersion) + "\">\n" + Body + "</" + RootId + ">\n";
}

// A settings object of class T that records the index paths of its change
// notices (after each change), checking that every notice comes as a
// before-and-after pair.
template <typename T>
class TDvPropChangeRecorder : public T {
public:
  using T::T;
  std::vector<TVtIntegerDynArray> Paths;
  int Open = 0;
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override
  {
    T::PropChangingEx(Path, AChanging);
    Open += AChanging ? 1 : -1;
    if (!AChanging) Paths.push_back(Path);
  }
  // The paths recorded since the last call.
  std::vector<TVtIntegerDynArray> TakePaths()
  {
    EXPECT_EQ(Open, 0);
    return std::exchange(Paths, {});
  }
};

// The file members of a settings package, in archive order.
inline std::vector<std::string> DvTestPackageMembers(const std::string& Zip)
{
  std::vector<std::string> names;
  TVtZipArchive archive(Zip, zmRead);
  for (const TVtZipItem& item : archive.Items())
    if (!item.IsFolder) names.push_back(item.Name);
  return names;
}
