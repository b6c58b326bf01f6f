#include "ActnFile.h"
#include "ActnHome.h"

#include "ActnTestSupport.h"
#include "VtStringLists.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// A module level of the test's own (not registered with the declared levels).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
constexpr TDvActionDef TestActions[] = {
    {.Name = "FreeAction", .Mac = "Meta+J"},                           // Ctrl+J: nobody's
    {.Name = "ClashAction", .Mac = "Meta+T"},                          // Ctrl+T: New Tab's
    {.Name = "ScopedClashAction", .Mac = "Meta+O", .Scope = "Dv"},     // Ctrl+O: Open File's in file views
    {.Name = "ScopedFreeAction", .Mac = "Shift+Meta+K", .Scope = "Dv"},
    {.Name = "BothAction", .Mac = "Meta+B", .Other = "F9"},            // the other systems' key wins
    {.Name = "SecondAction", .Mac = "Meta+J"},                         // Ctrl+J went to the first
};
#pragma GCC diagnostic pop

constexpr std::string_view TestTree = R"(
  'Session: Menu' ('Missing: MenuItem' 'Free: MenuItem' 'Workspace: SeparatorItem')
  'Test: Menu' ('Sub: SubmenuItem' ('Clash: MenuItem') 'Both: MenuItem' 'Gone: MenuItem')
)";

const TDvActionsLevel TestLevel{TestActions, TestTree};

class TTestLevelActions : public TDvActions {
public:
  TTestLevelActions() { AddLevel(TestLevel); }
};

std::string KeyText(const TUiAction* Action)
{
  return Action && Action->ShortCut() ? Action->ShortCutStr() : "";
}

// The views whose commands are checked, each with its module.
struct TKeysView {
  std::string Name;
  std::function<std::unique_ptr<TActions>()> Make;
};

std::vector<TKeysView> Views()
{
  std::vector<TKeysView> views = {
      {"general", [] { return DvNewActions<TDvActions>(); }},
      {"home", [] { return DvNewActions<THomeActions>(); }},
      {"session without class", [] { return ActnNewKindActions<TSessionActions>(nullptr); }},
  };
  for (const TSessionClassRec* c : {&ActnDirCompareClass, &ActnDirMergeClass, &ActnDirSyncClass})
    views.push_back({c->ClassTitle(), [c] { return ActnNewKindActions<TSessionActions>(c); }});
  for (const TSessionClassRec* c :
       {&ActnTextCompareClass, &ActnTextMergeClass, &ActnTextEditClass, &ActnTextPatchClass, &ActnHexCompareClass,
        &ActnMediaCompareClass, &ActnBasicCompareClass})
    views.push_back({c->ClassTitle(), [c] { return ActnNewKindActions<TFileActions>(c); }});
  return views;
}

}  // namespace

// Every key text of every declared table names a key.
TEST(ActnKeys, DeclaredKeyTextsParse)
{
  ASSERT_FALSE(DvActionsLevels().empty());
  for (const TDvActionsLevel* level : DvActionsLevels())
    for (const TDvActionDef& def : level->Actions) {
      for (std::string_view text : {def.Mac, def.Other}) {
        if (text.empty()) continue;
        EXPECT_NE(VtStrToShortcutDef(text, 0), 0) << def.Name << " " << text;
      }
      for (std::string_view text : {def.MacSecondary, def.OtherSecondary}) {
        if (text.empty()) continue;
        TShortCutList list;
        VtStrToShortcutList(text, list);
        ASSERT_GT(list.Count(), 0) << def.Name << " " << text;
        for (int i = 0; i < list.Count(); ++i)
          EXPECT_NE(list.Ints(i), 0) << def.Name << " " << list.Strings(i);
      }
    }
}

// Per view, no two visible commands answer the same key. Copying and taking
// a file share their keys on purpose: a view shows one pair, by its folder session.
TEST(ActnKeys, NoTwoVisibleCommandsOfAViewShareAKey)
{
  TActnTestKinds kinds;
  kinds.SetAll();
  const std::set<std::pair<std::string, std::string>> shared = {
      {"CopyFileRightAction", "TakeFileRightAction"},
      {"CopyFileLeftAction", "TakeFileLeftAction"},
  };
  for (const TKeysView& view : Views()) {
    const std::unique_ptr<TActions> actions = view.Make();
    std::map<TShortCut, std::string> owners;
    for (TUiAction* action : actions->Actions()) {
      if (!action->Visible()) continue;
      std::vector<TShortCut> keys;
      if (action->ShortCut()) keys.push_back(action->ShortCut());
      for (int i = 0; i < action->SecondaryShortCuts().Count(); ++i)
        keys.push_back(static_cast<TShortCut>(action->SecondaryShortCuts().Ints(i)));
      for (const TShortCut key : keys) {
        const auto [it, added] = owners.emplace(key, action->Name());
        if (added || it->second == action->Name()) continue;
        EXPECT_TRUE(shared.contains({it->second, action->Name()}))
            << view.Name << ": " << VtShortcutToStrDef(key, 0, true) << " of " << it->second << " and "
            << action->Name();
      }
    }
  }
}

// A scoped command's key comes from its store, built from the store's own
// module: every view must give it the same key.
TEST(ActnKeys, ScopedCommandsHaveOneKeyInEveryView)
{
  TActnTestKinds kinds;
  kinds.SetAll();
  const std::unique_ptr<TActions> general = DvNewActions<TDvActions>();
  const std::unique_ptr<TActions> session = DvNewActions<TSessionActions>();
  for (const TKeysView& view : Views()) {
    const std::unique_ptr<TActions> actions = view.Make();
    for (const TUiAction* action : actions->Actions()) {
      const TActions* store = action->Scope == "Dv" ? general.get() : action->Scope == "Session" ? session.get() : nullptr;
      if (!store) continue;
      const TUiAction* own = store->FindAction(action->Name());
      ASSERT_NE(own, nullptr) << view.Name << " " << action->Name();
      EXPECT_EQ(action->ShortCut(), own->ShortCut()) << view.Name << " " << action->Name();
      EXPECT_EQ(action->SecondaryShortCutStr(), own->SecondaryShortCutStr()) << view.Name << " " << action->Name();
    }
  }
}

// A row with only a Mac key gets it with Meta read as Ctrl where that key is
// free: an unscoped command among its view's commands, a scoped one among
// every view's.
TEST(ActnKeys, MacOnlyKeysTakeCtrlWhereFree)
{
  TActnTestKinds kinds;
  kinds.SetAll();
  struct TCase {
    const char* View;
    std::function<std::unique_ptr<TActions>()> Make;
    const char* Action;
    const char* Key;
  };
  const TCase cases[] = {
      {"folder", [] { return ActnNewKindActions<TSessionActions>(&ActnDirCompareClass); }, "ReportAction", "Ctrl+P"},
      // Ctrl+P is the previous difference of file views.
      {"text", [] { return ActnNewKindActions<TFileActions>(&ActnTextCompareClass); }, "ReportAction", ""},
      {"text", [] { return ActnNewKindActions<TFileActions>(&ActnTextCompareClass); }, "FavCompareAllAction",
       "Ctrl+1"},
      {"text", [] { return ActnNewKindActions<TFileActions>(&ActnTextCompareClass); }, "FavCompareNoneAction",
       "Ctrl+4"},
      {"text", [] { return ActnNewKindActions<TFileActions>(&ActnTextCompareClass); }, "MacWindowMinimizeAction", ""},
      {"folder", [] { return ActnNewKindActions<TSessionActions>(&ActnDirCompareClass); }, "MacWindowMinimizeAction",
       ""},
      {"home", [] { return DvNewActions<THomeActions>(); }, "ProgramOptionsAction", "Ctrl+,"},
      {"test", [] { return DvNewActions<TTestLevelActions>(); }, "FreeAction", "Ctrl+J"},
      {"test", [] { return DvNewActions<TTestLevelActions>(); }, "SecondAction", ""},
      {"test", [] { return DvNewActions<TTestLevelActions>(); }, "ClashAction", ""},
      {"test", [] { return DvNewActions<TTestLevelActions>(); }, "ScopedClashAction", ""},
      {"test", [] { return DvNewActions<TTestLevelActions>(); }, "ScopedFreeAction", "Shift+Ctrl+K"},
      {"test", [] { return DvNewActions<TTestLevelActions>(); }, "BothAction", "F9"},
  };
  for (const TCase& c : cases) {
    const std::unique_ptr<TActions> actions = c.Make();
    const TUiAction* action = actions->FindAction(c.Action);
    ASSERT_NE(action, nullptr) << c.View << " " << c.Action;
    EXPECT_EQ(KeyText(action), c.Key) << c.View << " " << c.Action;
  }
  EXPECT_EQ(DvMetaAsCtrl(scMeta | scShift | 'K'), scCtrl | scShift | 'K');
  EXPECT_EQ(DvMetaAsCtrl(scAlt | 'K'), scAlt | 'K');
}

// Pruning drops nodes that name a missing action (in submenus too) and the
// other platform's menus; menus and separators stay.
TEST(ActnKeys, PruningDropsNodesWithoutActions)
{
  const TActnTestKinds kinds;
  const std::unique_ptr<TActions> actions = DvNewActions<TTestLevelActions>();
  EXPECT_THAT(ActnTestChildNodes(*actions, {"Test"}), testing::ElementsAre("Both: MenuItem"));
  const std::vector<std::string> session = ActnTestChildNodes(*actions, {"Session"});
  EXPECT_THAT(session, testing::Contains("Free: MenuItem"));
  EXPECT_THAT(session, testing::Not(testing::Contains("Missing: MenuItem")));
  // The test level's Workspace separator continued at the inherited one: still one.
  EXPECT_EQ(std::count(session.begin(), session.end(), "Workspace: SeparatorItem"), 1);
  EXPECT_TRUE(ActnTestTreeHasNoDanglingNodes(*actions));
}
