/*
 * Checks that the view states of folder comparisons and folder merges survive a round trip through
 * the state file. The fixture points the settings folder at one of its own; a test changes a state
 * got from Instance, saves it, reads the written keys with StoredKeys, then calls Reload and looks
 * at the values again. Reload replaces the store, so a state has to be fetched again after it.
 */
#include "DirViewStates.h"

#include "../TestFiles.h"
#include "DvVersion.h"
#include "VtSettingsTree.h"
#include "VtStringLists.h"
#include "VtSysUtils.h"
#include "VtXML.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A settings folder of the test's own with a state store over it.
class DirViewStatesTest : public testing::Test {
protected:
  DirViewStatesTest()
  {
    DvSetSettingsDir(Folder.Path());
    Reload();
  }
  ~DirViewStatesTest() override
  {
    // The store goes while the settings folder is still the test's own; Folder is a member and
    // outlives this body.
    StateManager.reset();
    DvSetSettingsDir({});
  }

  // A new store reads the state file, as at the next start.
  void Reload()
  {
    StateManager = std::make_unique<TStateManager>();
    ASSERT_EQ(StateManager->LoadGlobal(), "");
  }

  std::vector<std::string> StoredKeys(std::string_view ClassName) const
  {
    TVtSettingsTree tree(std::string(DvSettingsRootId(skState)));
    tree.LoadFromFile(StateManager->GetFileName());
    std::vector<std::string> keys;
    // GetNodes counts attributes first and children after them, so with 2 attributes and 5
    // children the loop runs from 2 to 6. Without an element for the class the list stays empty.
    if (TVtXMLElement* node = tree.ElementOf(ClassName))
      for (int i = node->GetAttrCount(); i < node->GetAttrCount() + node->GetChildCount(); ++i)
        keys.push_back(node->GetNodes(i)->GetId());
    return keys;
  }

  template <class T>
  T& Instance()
  {
    return GetInstance<T>(*StateManager);
  }

  TTestFolder Folder;
};

// Each kind stores its own keys apart from the other's; a new store reads
// them back, LogHeight 0 included (the log hidden at the next start).
TEST_F(DirViewStatesTest, EachKindStoresItsKeysAndReadsThemBack)
{
  struct TCase {
    std::string_view ClassName;
    bool Merge;
    std::vector<std::string> Keys;
  };
  const TCase cases[] = {
      {"TDirCompareState", false,
       {"LeftMRUSpecs", "LogHeight", "MRUFilters", "RightMRUSpecs", "ShowToolbar"}},
      {"TDirMergeState", true,
       {"CenterMRUSpecs", "LeftMRUSpecs", "LogHeight", "MRUFilters", "OutputMRUSpecs", "RightMRUSpecs",
        "ShowToolbar"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ClassName);
    const auto get = [&]() -> TDirBaseViewState& {
      if (c.Merge) return Instance<TDirMergeState>();
      return Instance<TDirCompareState>();
    };
    TDirBaseViewState& s = get();
    // In the merge pass these defaults also show that the values the compare pass saved did not
    // reach the other kind.
    EXPECT_EQ(s.LogHeight(), 100);
    EXPECT_EQ(s.MRUFilters().Count(), 0);
    s.Save(true);
    EXPECT_TRUE(StoredKeys(c.ClassName).empty()) << "defaults are not written";
    // Every side is filled for both kinds, yet the compare kind must store only left and right:
    // its expected keys lack the other two, and its center list is empty after the reload.
    for (const TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
      s.GetDirMRUSpecs(side).Add("/base/" + std::to_string(side));
    s.MRUFilters().Add("*.cpp");
    s.SetLogHeight(0);
    s.SetShowToolbar(false);
    s.Save();
    EXPECT_EQ(StoredKeys(c.ClassName), c.Keys);
    Reload();
    TDirBaseViewState& r = get();
    EXPECT_EQ(r.LogHeight(), 0);
    EXPECT_FALSE(r.ShowToolbar());
    ASSERT_EQ(r.MRUFilters().Count(), 1);
    EXPECT_EQ(r.MRUFilters().Strings(0), "*.cpp");
    EXPECT_EQ(r.GetDirMRUSpecs(dsLeft).Count(), 1);
    EXPECT_EQ(r.GetDirMRUSpecs(dsCenter).Count(), c.Merge ? 1 : 0);
  }
  EXPECT_EQ(Instance<TDirCompareState>().MRUFilters().Count(), 1) << "the merge kind's changes are its own";
}

TEST(DirViewStateTest, LogHeightBelowZeroIsZero)
{
  TDirCompareState state;
  state.SetLogHeight(-5);
  EXPECT_EQ(state.LogHeight(), 0);
  state.SetLogHeight(240);
  EXPECT_EQ(state.LogHeight(), 240);
}
