// The command modules of the folder compare and merge views in windows
// offscreen over real folders: what each kind keeps, that every command
// binds to a handler of the view, the keys, the commands left out while a
// mark is set, the drop-down buttons, the handlers of the display filters,
// selections and Up One Level, and the Actions menus in light and dark.
#include "ActnDir.h"
#include "DirRules.h"
#include "DirState.h"
#include "DirTreeView.h"
#include "UiButtons.h"
#include "UiMenus.h"
#include "UiToolbars.h"
#include "ViewDirDisjoint.h"
#include "ViewDirTestSupport.h"
#include "Views/DvGuiTestSupport.h"
#include "VtFileFilters.h"
#include "VtUtf8.h"

#include <gtest/gtest.h>

#include <QMenu>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

class ViewDirModuleTest : public TViewDirFixture {
protected:
  TDirMergeView* OpenMerge()
  {
    auto* view = Open<TDirMergeView>({{dsLeft, "L"}, {dsRight, "R"}, {dsCenter, "C"}});
    EXPECT_NE(view, nullptr);
    if (view) {
      EXPECT_TRUE(Until([view] { return Loaded(view); }));
    }
    Pump();
    return view;
  }
  static void Run(TDirView* View, const std::string& Name)
  {
    TUiAction* action = View->FindAction(Name);
    ASSERT_NE(action, nullptr) << Name;
    ASSERT_TRUE(action->OnExecute) << Name;
    action->OnExecute(action);
    Pump();
  }
  // The captions of the visible items of a menu of the view.
  static std::vector<std::string> Visible(TDirView* View, const std::string& Menu)
  {
    std::vector<std::string> out;
    auto* menu = dynamic_cast<TMenuItem*>(View->FindComponent(Menu));
    if (!menu) return out;
    for (int i = 0; i < menu->Count(); ++i)
      if (menu->Items(i)->Visible() && menu->Items(i)->Caption() != "-") out.push_back(menu->Items(i)->Caption());
    return out;
  }
  void ShootMenu(TDirView* View, const std::string& Menu, const std::string& Name)
  {
    auto* item = dynamic_cast<TMenuItem*>(View->FindComponent(Menu));
    ASSERT_NE(item, nullptr) << Menu;
    View->EnableControlsEx();
    item->Handle();
    QMenu* menu = item->SubMenu();
    ASSERT_NE(menu, nullptr) << Menu;
    for (const bool dark : {false, true}) {
      Images->SetAliasTarget(DvGetImageManager(dark));
      LclTestSetDark(dark);
      menu->popup(QPoint(60, 60));
      Pump();
      const QImage image = menu->grab().toImage();
      ASSERT_TRUE(QDir().mkpath(QStringLiteral(DV_TEST_SHOTS_DIR)));
      ASSERT_TRUE(image.save(QStringLiteral(DV_TEST_SHOTS_DIR) + "/" + QString::fromStdString(Name) +
                             (dark ? "-dark.png" : "-light.png")));
      menu->hide();
      Pump();
    }
    Images->SetAliasTarget(DvGetImageManager(false));
    LclTestSetDark(false);
  }
};

TEST_F(ViewDirModuleTest, EachKindKeepsItsCommandsAndBindsThemAll)
{
  MakeFolders();
  MakeFile("C/same.txt", "abc");
  auto* compare = OpenLoaded();
  ASSERT_NE(compare, nullptr);
  auto* merge = OpenMerge();
  ASSERT_NE(merge, nullptr);

  struct TKind {
    const char* Name;
    TDirView* View;
    std::vector<std::string> Kept, Gone;
  };
  const std::vector<TKind> kinds = {
      {"compare",
       compare,
       {"SpecsBack",  "UpOneLevelAll", "MergeBaseView",    "SyncBaseView",   "AlignWith",
        "MoveRight",  "MoveSide",      "CopyTo",           "MoveTo",         "FileReport",
        "SyncList",   "MirrorLeft",    "FavCompareAll",    "FavRightOrphan", "TogDiff",
        "DirFlatten", "VcsRunApp",     "SelectOrphanBoth", "DiffNext",       "NameFilterEdit"},
       {"UpOneLevelCenter", "UpOneLevelOutput", "CompareToOutputList", "CompareLeftToOutput", "CopyToOutput", "Merge",
        "FavMergeAll", "FavChanged", "FavMergeNone", "TogNoMod", "TogConflict", "ShowCenter"}},
      {"merge",
       merge,
       {"UpOneLevelCenter", "UpOneLevelOutput", "CompareToOutputList", "CompareCenterToOutput", "CopyToOutput", "Merge",
        "FavMergeAll", "FavMergeable", "TogConflict", "ShowCenter", "VcsAdd", "DirShowAll"},
       {"MergeBaseView", "SyncBaseView", "AlignWith", "MoveRight", "MoveLeft", "MovePrompt", "MoveSide", "MoveBoth",
        "CopyTo", "MoveTo", "FileReport", "SyncList", "UpdateRight", "MirrorLeft", "FavCompareAll", "FavDiff",
        "FavCompareNone", "TogSame", "TogDiff"}},
  };
  // The commands whose handlers come with the marks and the reports.
  const std::set<std::string> later = {"CompareToAction", "AlignWithAction", "FileReportAction"};
  const std::set<std::string> general = {"UndoAction", "RedoAction", "CutAction", "CopyAction", "PasteAction"};
  for (const TKind& kind : kinds) {
    SCOPED_TRACE(kind.Name);
    for (const std::string& name : kind.Kept) EXPECT_NE(kind.View->FindAction(name), nullptr) << name;
    for (const std::string& name : kind.Gone) EXPECT_EQ(kind.View->FindAction(name), nullptr) << name;
    // Every command of the view's own that runs a handler has the view's
    // (the general Edit commands, disabled here, act on a focused text field).
    for (const std::string& name : kind.View->DummyBound())
      if (const TUiAction* action = kind.View->FindAction(name.substr(0, name.size() - 6));
          action && action->Scope.empty() && !action->ExecuteName.empty()) {
        EXPECT_TRUE(later.contains(name) || general.contains(name)) << name << " has no handler";
      }
    // No two enabled-or-not commands of the kind share a key, secondary keys
    // included.
    std::map<std::string, std::string> keys;
    for (TUiAction* action : kind.View->Actions()->Actions()) {
      std::vector<std::string> texts;
      if (action->ShortCut() != 0) texts.push_back(action->ShortCutStr());
      std::string rest = action->SecondaryShortCutStr();
      for (std::size_t at = 0; !rest.empty(); rest = at == std::string::npos ? "" : rest.substr(at + 1)) {
        at = rest.find(',');
        if (const std::string key = rest.substr(0, at); !key.empty()) texts.push_back(key);
      }
      for (const std::string& key : texts) {
        const auto [it, added] = keys.emplace(key, action->Name());
        EXPECT_TRUE(added) << action->Name() << " and " << it->second << " share " << key;
      }
    }
  }
  // The keys given for the Command key alone take Ctrl where it is free.
  EXPECT_EQ(compare->FindAction("FavCompareAll")->ShortCutStr(), "Ctrl+1");
  EXPECT_EQ(merge->FindAction("FavMergeNone")->ShortCutStr(), "Ctrl+8");
  EXPECT_EQ(compare->FindAction("CompareTo")->ShortCutStr(), "F7");
  EXPECT_EQ(compare->FindAction("CopyRight")->ShortCutStr(), "Ctrl+R");

  // Texts and images by kind.
  EXPECT_EQ(compare->FindAction("UpOneLevelAll")->Caption(), "&Both Sides");
  EXPECT_EQ(merge->FindAction("UpOneLevelAll")->Caption(), "&All Sides");
  EXPECT_EQ(merge->FindAction("Merge")->ImageIndex(), DvImageDirMerge);
  EXPECT_EQ(compare->FindAction("FavNoOrphan")->ImageIndex(), 237);
  EXPECT_EQ(compare->FindAction("FavRightOrphan")->ImageIndex(), 245);
  EXPECT_EQ(merge->FindAction("FavMergeable")->ImageIndex(), 249);
  EXPECT_EQ(compare->FindAction("TogDiff")->ImageIndex(), 255);
  EXPECT_EQ(merge->FindAction("TogNoMod")->ImageIndex(), 256);
  EXPECT_EQ(merge->FindAction("TogConflict")->ImageIndex(), 265);
  EXPECT_EQ(compare->FindAction("PermanentDelete")->LongHint(),
            "Deletes selected items without moving them to the trash.");
  EXPECT_EQ(compare->FindAction("Expand")->Category(), "Disjoint");

  // The menus, the toolbar and the tree's pop-up hold the module's commands.
  compare->EnableControlsEx();
  const std::vector<std::string> actions = Visible(compare, "ActionsMenu");
  for (const char* caption : {"Copy to &Folder...", "&Rename", "Synchroni&ze"})
    EXPECT_NE(std::find(actions.begin(), actions.end(), caption), actions.end())
        << caption << " not in " << testing::PrintToString(actions);
  EXPECT_NE(compare->FindComponent("CompareBtn"), nullptr);
  EXPECT_NE(compare->FindComponent("DirHandlingDropDownBtn"), nullptr);
  EXPECT_NE(merge->FindComponent("MergeBtn"), nullptr);
  EXPECT_EQ(merge->FindComponent("UpdateRightBtn"), nullptr);
  ASSERT_NE(compare->Tree->PopupMenu(), nullptr);
  EXPECT_NE(compare->FindComponent("TouchItem"), nullptr);

  ShootMenu(compare, "ActionsMenu", "dir-compare-actions-menu");
  ShootMenu(merge, "ActionsMenu", "dir-merge-actions-menu");
  ShootMenu(compare, "ViewMenu", "dir-compare-view-menu");
}

TEST_F(ViewDirModuleTest, WhileDisjointOnlyOpeningAndClosingStay)
{
  MakeFolders();
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  const std::vector<std::string> before = Visible(view, "ActionsMenu");
  EXPECT_GT(before.size(), 5U);
  view->Actions()->Disjoint = true;
  view->UpdateCommands();
  const std::vector<std::string> after = Visible(view, "ActionsMenu");
  for (const std::string& caption : after) {
    SCOPED_TRACE(caption);
    const bool folderItem = caption == "Open Folder" || caption == "Close Folder" || caption == "Open Subfolders" ||
                            caption == "Close Subfolders";
    // Open With and the other submenus of other categories may stay.
    EXPECT_TRUE(folderItem || caption == "Open &With" || caption.find("Delete") == std::string::npos);
  }
  for (const char* caption : {"Copy to &Folder...", "&Rename", "Synchroni&ze"})
    EXPECT_EQ(std::find(after.begin(), after.end(), caption), after.end()) << caption;
  // Still a menu, filled at run time.
  auto* menu = dynamic_cast<TMenuItem*>(view->FindComponent("ActionsMenu"));
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->Visible());
  EXPECT_TRUE(view->Actions()->MenuDynVisible("ActionsMenu"));
  view->Actions()->Disjoint = false;
  view->UpdateCommands();
  EXPECT_EQ(Visible(view, "ActionsMenu"), before);
}

TEST_F(ViewDirModuleTest, DisplayFiltersSelectionsAndDropDownsFollowTheCommands)
{
  MakeFolders();
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TDirSession* session = view->GetSession();
  TDirTree& tree = session->Tree();
  using C = TDirShowCondition;

  Run(view, "FavOrphan");
  EXPECT_EQ(session->GetState().DisplayFilter(), (TDirShowConditions{C::showLeftAdded, C::showRightAdded}));
  view->PropsChanged(nullptr);
  EXPECT_TRUE(view->FindAction("FavOrphan")->Checked());
  auto* filters = dynamic_cast<TUiToolButton*>(view->FindComponent("DisplayFiltersDropDownBtn"));
  ASSERT_NE(filters, nullptr);
  EXPECT_EQ(filters->Action(), view->FindAction("FavOrphan"));
  // A toggle that gives a favourite's set checks that favourite.
  Run(view, "TogSame");
  Run(view, "TogLeftNewer");
  Run(view, "TogRightNewer");
  Run(view, "TogDiff");
  view->PropsChanged(nullptr);
  EXPECT_TRUE(view->FindAction("FavCompareAll")->Checked());

  Run(view, "DirFlatten");
  EXPECT_EQ(session->GetState().DirHandling(), dirFlatten);
  view->PropsChanged(nullptr);
  auto* handling = dynamic_cast<TUiToolButton*>(view->FindComponent("DirHandlingDropDownBtn"));
  ASSERT_NE(handling, nullptr);
  EXPECT_EQ(handling->Action(), view->FindAction("DirFlatten"));
  Run(view, "DirCompareStructure");
  ASSERT_TRUE(Until([view] { return Loaded(view); }));

  // Selections by status: only files, only the side named.
  view->Tree->CmdSelect(tskClear);
  Run(view, "SelectOrphanLeft");
  const PVtNode lonly = RowOf(tree, "lonly.txt"), ronly = RowOf(tree, "ronly.txt", dsRight);
  ASSERT_NE(lonly, nullptr);
  ASSERT_NE(ronly, nullptr);
  EXPECT_EQ(TDirTree::Selected(lonly), TVtSides{static_cast<TVtSide>(dsLeft)});
  EXPECT_TRUE(TDirTree::Selected(ronly).Empty());
  Run(view, "SelectOrphanBoth");
  EXPECT_EQ(TDirTree::Selected(ronly), TVtSides{static_cast<TVtSide>(dsRight)});
  Run(view, "SelectAllFiles");
  const PVtNode sub = RowOf(tree, "sub");
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(TDirTree::Selected(sub).Empty());
  EXPECT_FALSE(TDirTree::Selected(RowOf(tree, "same.txt")).Empty());

  // Up One Level on both sides: the parents of the base folders.
  Run(view, "UpOneLevelAll");
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  EXPECT_EQ(session->GetSpecs(dsLeft), std::filesystem::path(Folder.File("L")).parent_path().string());
}

TEST_F(ViewDirModuleTest, AlignWithWritesAnOverrideAndTheRowsBecomeOne)
{
  MakeFile("L/old name.txt", "a");
  MakeFile("R/New Name.txt", "a");
  MakeFile("L/Case.txt", "c");
  MakeFile("R/case.TXT", "c");
  MakeFile("L/sub/in.txt", "i");
  MakeFile("R/sub/in.txt", "i");
  MakeFile("L/R&D \xFF.txt", "x");
  MakeFile("R/other.txt", "x");
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TDirSession* session = view->GetSession();
  TDirTree& tree = session->Tree();
  TDirRules& rules = session->GetRules();
  const PVtNode oldRow = RowOf(tree, "old name.txt"), newRow = RowOf(tree, "New Name.txt", dsRight);
  const PVtNode sub = RowOf(tree, "sub"), inner = RowOf(tree, "sub/in.txt");
  ASSERT_TRUE(oldRow && newRow && sub && inner);

  // Not offered: the same side or row, a file against a folder, other parents.
  EXPECT_TRUE(DirCanAlignWith(tree, dsLeft, dsRight, oldRow, newRow));
  EXPECT_FALSE(DirCanAlignWith(tree, dsLeft, dsLeft, oldRow, newRow));
  EXPECT_FALSE(DirCanAlignWith(tree, dsLeft, dsRight, oldRow, oldRow));
  EXPECT_FALSE(DirCanAlignWith(tree, dsLeft, dsRight, oldRow, sub));
  EXPECT_FALSE(DirCanAlignWith(tree, dsLeft, dsRight, oldRow, inner));
  EXPECT_FALSE(DirCanAlignWith(tree, dsRight, dsLeft, oldRow, newRow));

  ASSERT_TRUE(DirAlignWithWrite(rules, tree, oldRow, newRow));
  ASSERT_EQ(rules.AlignWiths().Count(), 1);
  const TDirAlignWithItem* item = rules.AlignWiths().Items(0);
  EXPECT_EQ(item->FindText(), "old name.txt");
  EXPECT_EQ(item->ReplaceText(), "New Name.txt");
  EXPECT_EQ(item->PathMask(), "./");
  EXPECT_TRUE(item->LeftIsSrc());
  EXPECT_FALSE(item->IsRegExp());
  session->ProcessChanges();
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  const PVtNode paired = RowOf(tree, "old name.txt");
  ASSERT_NE(paired, nullptr);
  ASSERT_NE(tree.GetEntry(paired, dsRight), nullptr) << "the two rows became one";
  EXPECT_EQ(tree.GetEntry(paired, dsRight)->Name(), "New Name.txt");

  // A name that is not UTF-8 is written in the escaped form the rules read.
  const PVtNode odd = RowOf(tree, "R&D \xFF.txt"), other = RowOf(tree, "other.txt", dsRight);
  ASSERT_TRUE(odd && other);
  ASSERT_TRUE(DirAlignWithWrite(rules, tree, odd, other));
  EXPECT_EQ(rules.AlignWiths().Items(0)->FindText(), VtUtf8Escaped("R&D \xFF.txt"));
  session->ProcessChanges();
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  const PVtNode oddPaired = RowOf(tree, "R&D \xFF.txt");
  ASSERT_NE(oddPaired, nullptr);
  EXPECT_NE(tree.GetEntry(oddPaired, dsRight), nullptr);

  // Names equal but for letter case remove stale overrides for either name
  // in that folder and add none.
  rules.AlignWiths().Insert(0, &TDirAlignWithItem::ClassRec);
  rules.AlignWiths().Items(0)->SetFindStr("case.txt");
  rules.AlignWiths().Items(0)->SetReplaceStr("x.txt");
  rules.AlignWiths().Items(0)->SetPathMask("./");
  rules.AlignWiths().Insert(0, &TDirAlignWithItem::ClassRec);
  rules.AlignWiths().Items(0)->SetFindStr("y.txt");
  rules.AlignWiths().Items(0)->SetReplaceStr("CASE.TXT");
  rules.AlignWiths().Items(0)->SetPathMask("./");
  const int before = rules.AlignWiths().Count();
  // The rows are read once the rules' change has been processed.
  session->ProcessChanges();
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  const PVtNode caseLeft = RowOf(tree, "Case.txt");
  const PVtNode caseRight = RowOf(tree, "case.TXT", dsRight);
  ASSERT_TRUE(caseLeft && caseRight);
  ASSERT_TRUE(DirAlignWithWrite(rules, tree, caseLeft, caseRight));
  EXPECT_EQ(rules.AlignWiths().Count(), before - 2);
  for (int i = 0; i < rules.AlignWiths().Count(); ++i)
    EXPECT_FALSE(VtAnsiSameText(rules.AlignWiths().Items(i)->FindText(), "case.txt"));
}

// Names and folders holding the characters that wildcards and masks read:
// each override pairs exactly the two names in exactly its folder, not the
// same names in a folder its text would match as a pattern.
TEST_F(ViewDirModuleTest, AlignWithOverridesMatchTheirNamesAndFolderLiterally)
{
  // Each folder with its look-alike, which a pattern would also match.
  const std::vector<std::pair<std::string, std::string>> folders = {
      {"st*r", "stAr"}, {"q?", "qZ"}, {"br[1]ck", "br1ck"}, {"semi;colon", "colon"}, {"dots...", "dots"}};
  for (const auto& [folder, alike] : folders)
    for (const std::string& f : {folder, alike}) {
      MakeFile("L/" + f + "/a*b.txt", "a");
      MakeFile("R/" + f + "/x?y$1.txt", "a");
    }
  MakeFile("L/n;[1].txt", "n");
  MakeFile("R/m[2];.txt", "n");
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TDirSession* session = view->GetSession();
  TDirTree& tree = session->Tree();
  TDirRules& rules = session->GetRules();
  // Each write changes the rules, which rebuilds the tree.
  const auto write = [&](const std::string& Left, const std::string& Right) {
    const PVtNode left = RowOf(tree, Left), right = RowOf(tree, Right, dsRight);
    ASSERT_TRUE(left && right) << Left;
    ASSERT_TRUE(DirAlignWithWrite(rules, tree, left, right));
    session->ProcessChanges();
    ASSERT_TRUE(Until([view] { return Loaded(view); }));
    Pump();
  };
  for (const auto& [folder, alike] : folders) write(folder + "/a*b.txt", folder + "/x?y$1.txt");
  write("n;[1].txt", "m[2];.txt");
  EXPECT_EQ(rules.AlignWiths().Count(), static_cast<int>(folders.size()) + 1);
  for (int i = 0; i < rules.AlignWiths().Count(); ++i)
    EXPECT_EQ(rules.AlignWiths().Items(i)->Problem(), "") << rules.AlignWiths().Items(i)->PathMask();
  for (const auto& [folder, alike] : folders) {
    SCOPED_TRACE(folder);
    const PVtNode paired = RowOf(tree, folder + "/a*b.txt");
    ASSERT_NE(paired, nullptr);
    ASSERT_NE(tree.GetEntry(paired, dsRight), nullptr) << "the two rows became one";
    EXPECT_EQ(tree.GetEntry(paired, dsRight)->Name(), "x?y$1.txt");
    const PVtNode apart = RowOf(tree, alike + "/a*b.txt");
    ASSERT_NE(apart, nullptr);
    EXPECT_EQ(tree.GetEntry(apart, dsRight), nullptr) << alike << " keeps its rows";
  }
  const PVtNode semi = RowOf(tree, "n;[1].txt");
  ASSERT_NE(semi, nullptr);
  ASSERT_NE(tree.GetEntry(semi, dsRight), nullptr);
  EXPECT_EQ(tree.GetEntry(semi, dsRight)->Name(), "m[2];.txt");

  // Aligning a pair again replaces its override, found in the form it was written.
  const int count = rules.AlignWiths().Count();
  const PVtNode again = RowOf(tree, "st*r/a*b.txt");
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(DirAlignWithWrite(rules, tree, again, again));
  EXPECT_EQ(rules.AlignWiths().Count(), count);

  // The folder masks, character by character.
  EXPECT_EQ(DirAlignWithPathMask("./a*b/c?d/"), "./a[*]b/c[?]d/");
  EXPECT_EQ(DirAlignWithPathMask("./x[1];y/"), "./x[[]1][;]y/");
  EXPECT_EQ(DirAlignWithPathMask("./dots.../"), "./dots..[.]/");
  EXPECT_EQ(DirAlignWithPathMask("./"), "./");
}
