/*
 * Defines two test sessions by their class records, one comparing two sides and one merging four,
 * and the helpers that check their settings. Change notices are recorded on their way to the base
 * class, while objects go through a real settings file and back.
 */
#include "DirSettingsTestSupport.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

// Built at compile time, so it is ready before any dynamic initializer runs.
constinit const TSessionClassRec TDirSettingsTestSession::ClassRec{
    VtClassRecInit<TDirSettingsTestSession>("TDirSettingsTestSession"),
    TSessionClassInfo()
        .SetTitleEn("Folder Settings Test")
        .SetRulesClass(&TDirRules::ClassRec)
        .SetStateClass(&TDirCompareSessionState::ClassRec)
        .SetDirSides({dsLeft, dsRight})};

constinit const TSessionClassRec TDirSettingsTestMergeSession::ClassRec{
    VtClassRecInit<TDirSettingsTestMergeSession>("TDirSettingsTestMergeSession"),
    TSessionClassInfo()
        .SetTitleEn("Folder Settings Test Merge")
        .SetRulesClass(&TDirMergeRules::ClassRec)
        .SetStateClass(&TDirMergeSessionState::ClassRec)
        .SetDirSides({dsLeft, dsRight, dsCenter, dsOutput})};

void TDirSettingsTestSession::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging)
{
  // Recorded before forwarding, so notices raised by the inherited call would follow this one.
  Notices.emplace_back(Path, AChanging);
  TVtPersistentOf::PropChangingEx(Path, AChanging);
}

std::vector<std::string> DirSettingsChildNames(const TVtXMLElement& Node)
{
  std::vector<std::string> names;
  for (int i = 0; i < Node.ChildCount(); ++i) names.push_back(Node.Child(i)->Id());
  return names;
}

TVtXMLElement* DirSettingsSaveAndReload(const TVtPersistent& Object, const std::string& Name, TVtSettingsTree& Again)
{
  TTestFolder folder;
  TVtSettingsTree tree("Root");
  Object.SaveEx(tree.AddElement(Name), false);
  bool failed = false;
  tree.SaveToFile(folder.File("settings.xml"), failed);
  // ASSERT_FALSE cannot be used in a function returning a value, so loading goes on after a failed
  // save.
  EXPECT_FALSE(failed);
  Again.LoadFromFile(folder.File("settings.xml"));
  // Looked up in the caller's tree, since the local one dies on return.
  return Again.ElementOf(Name);
}
