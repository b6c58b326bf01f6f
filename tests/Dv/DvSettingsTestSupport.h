// Settings stores under test: a settings folder of the test's own and the
// problems the stores report, collected instead of written to stderr.
#pragma once

#include "../TestFiles.h"
#include "DvVersion.h"

#include <gtest/gtest.h>

#include <string>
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
