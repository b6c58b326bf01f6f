// Settings stores under test: a settings folder of the test's own and the
// problems the stores report, collected instead of written to stderr.
#pragma once

#include "../TestFiles.h"
#include "DvVersion.h"

#include <gtest/gtest.h>

#include <cstddef>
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

// The file a settings manager of Kind writes for a copy of Tree (loaded as an
// import, saved to a folder of its own), from the root element on: the
// comment line before it, which names the program, is left out.
inline std::string DvSavedSettingsRoot(const TDv3SettingsTree& Tree, TDvSettingsKind Kind)
{
  TTestFolder folder;
  TDvSettingsManager manager(Kind);
  manager.LoadImport(Tree);
  bool failed = false;
  manager.SaveToDir(folder.Path(), failed);
  EXPECT_FALSE(failed);
  const std::string text = ReadTestFile(manager.FilenameOf(folder.Path()));
  const std::size_t root = text.find("-->\n");
  return root == std::string::npos ? text : text.substr(root + 4);
}
