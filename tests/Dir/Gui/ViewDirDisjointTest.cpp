// Compare To and Align With in a folder compare view offscreen over real
// folders: marking, picking and the views that open, the menus and the
// commands while a mark is set, the keys, a mark dropped with its row, and
// the marked row with the Actions menu in light and dark.
#include "DirColors.h"
#include "DirTreeView.h"
#include "DvHomePlaceholder.h"
#include "LclMenus.h"
#include "ViewDirDisjoint.h"
#include "ViewDirTestSupport.h"

#include <gtest/gtest.h>

#include <QMenu>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {
constexpr auto KeyF6 = static_cast<std::uint16_t>(VK_F1 + 5);
constexpr auto KeyF7 = static_cast<std::uint16_t>(VK_F1 + 6);
}  // namespace

class ViewDirDisjointTest : public TViewDirFixture {
protected:
  // The captions of the visible items of the Actions menu once it opened.
  static std::vector<std::string> ActionsMenu(TDirView* View)
  {
    std::vector<std::string> out;
    View->EnableControls();
    auto* menu = dynamic_cast<TMenuItem*>(View->FindComponent("ActionsMenu"));
    if (!menu) return out;
    if (menu->OnClick) menu->OnClick(menu);
    for (int i = 0; i < menu->Count(); ++i)
      if (menu->Items(i)->Visible() && menu->Items(i)->Caption() != "-") out.push_back(menu->Items(i)->Caption());
    return out;
  }
  static void Focus(TDirView* View)
  {
    View->Tree->SetFocus();
    EXPECT_TRUE(Until([View] { return View->Tree->Focused(); }));
  }
  static int Tabs()
  {
    int n = 0;
    for (TViewForm* form : ViewForms()) n += form->GetTabCount();
    return n;
  }
  // The views besides View, newest last.
  static std::vector<TView*> Others(TView* View)
  {
    std::vector<TView*> out;
    for (TViewForm* form : ViewForms())
      for (int i = 0; i < form->GetTabCount(); ++i)
        if (form->GetViews(i) != View) out.push_back(form->GetViews(i));
    return out;
  }
  static bool Enabled(TDirView* View, const char* Name)
  {
    TUiAction* action = View->FindAction(Name);
    return action && action->Visible() && action->Enabled();
  }
};

TEST_F(ViewDirDisjointTest, CompareToMarksPicksAndOpensTheRightPair)
{
  MakeFile("L/one.txt", "left one");
  MakeFile("R/two.txt", "right two");
  MakeFile("L/R&D.txt", "x");
  MakeFile("L/fold/a.txt", "a");
  MakeFile("R/other/b.txt", "b");
  auto* view = OpenLoaded(false);
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  const PVtNode one = RowOf(tree, "one.txt"), two = RowOf(tree, "two.txt", dsRight);
  const PVtNode fold = RowOf(tree, "fold"), other = RowOf(tree, "other", dsRight), rd = RowOf(tree, "R&D.txt");
  ASSERT_TRUE(one && two && fold && other && rd);
  Focus(view);
  Select(view, {{one, TVtSides{dsLeft}}});
  const std::vector<std::string> free = ActionsMenu(view);

  // A file marked on the right and picked on the left: the picked one is left.
  Select(view, {{two, TVtSides{dsRight}}});
  view->EnableControls();
  ASSERT_TRUE(Enabled(view, "CompareTo"));
  view->CompareToExecute(nullptr);
  ASSERT_TRUE(view->GetDisjoint());
  EXPECT_EQ(view->CompareToSide, dsRight);
  EXPECT_FALSE(view->CompareToIsFolder);
  // The marked cell takes the disjoint colour, no other cell does.
  TColor color = DirNoDisjointColor;
  view->TreeViewGetDisjointColor(nullptr, two, dsRight, color);
  EXPECT_EQ(color, GetDirColors().GetViewColors(diDisjointFG));
  color = DirNoDisjointColor;
  view->TreeViewGetDisjointColor(nullptr, two, dsLeft, color);
  view->TreeViewGetDisjointColor(nullptr, one, dsLeft, color);
  EXPECT_EQ(color, DirNoDisjointColor);
  // While marked the commands on the selection are off and the Actions menu
  // holds the pending pick only (and the folder commands that stay).
  Select(view, {{one, TVtSides{dsLeft}}});
  view->EnableControls();
  for (const char* name : {"CompareTo", "AlignWith", "CopyRight", "Delete", "Rename", "QuickCompare", "Compare"})
    EXPECT_FALSE(Enabled(view, name)) << name;
  const std::vector<std::string> marked = ActionsMenu(view);
  ASSERT_GE(marked.size(), 2U);
  EXPECT_EQ(marked[0], "Comp&are to two.txt");
  EXPECT_NE(std::find(marked.begin(), marked.end(), "&Cancel \"Compare to two.txt\""), marked.end());
  for (const std::string& caption : marked) EXPECT_EQ(caption.find("Delete"), std::string::npos) << caption;
  EXPECT_LT(marked.size(), free.size());

  const int tabs = Tabs();
  view->TreeViewClick(nullptr);
  EXPECT_TRUE(view->GetDisjoint()) << "the pick completes once the click is done";
  ASSERT_TRUE(Until([&] { return Tabs() == tabs + 1; }));
  EXPECT_FALSE(view->GetDisjoint());
  ASSERT_FALSE(Others(view).empty());
  auto* child = dynamic_cast<TDvHomePlaceholderView*>(Others(view).back());
  ASSERT_NE(child, nullptr);
  const std::string text = child->Text();
  const std::size_t left = text.find(Folder.File("L/one.txt")), right = text.find(Folder.File("R/two.txt"));
  ASSERT_NE(left, std::string::npos) << text;
  ASSERT_NE(right, std::string::npos) << text;
  EXPECT_LT(left, right) << "the item picked on the lower side is the left one";
  // The Actions menu is whole again.
  Select(view, {{one, TVtSides{dsLeft}}});
  EXPECT_EQ(ActionsMenu(view), free);

  // A folder marked, a file picked: only Cancel; the menu names the folder.
  Select(view, {{fold, TVtSides{dsLeft}}});
  view->CompareToExecute(nullptr);
  ASSERT_TRUE(view->CompareToIsFolder);
  Select(view, {{rd, TVtSides{dsLeft}}});
  EXPECT_FALSE(view->CanCompareToSel());
  std::vector<std::string> items = ActionsMenu(view);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0], "&Cancel \"Compare to fold\"");
  view->TreeViewClick(nullptr);
  Pump();
  EXPECT_TRUE(view->GetDisjoint()) << "a file does not complete a folder's pick";
  view->DisjointCancelClick(nullptr);
  EXPECT_FALSE(view->GetDisjoint());

  // A name with "&" shows as written, no access key taken from it.
  Select(view, {{rd, TVtSides{dsLeft}}});
  view->CompareToExecute(nullptr);
  Select(view, {{one, TVtSides{dsLeft}}});
  items = ActionsMenu(view);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0], "Comp&are to R&&D.txt");
  // "Compare in" a file kind opens a comparison of that kind.
  auto* actions = dynamic_cast<TMenuItem*>(view->FindComponent("ActionsMenu"));
  ASSERT_NE(actions, nullptr);
  TMenuItem* in = nullptr;
  for (int i = 0; i < actions->Count(); ++i)
    if (const auto c = reinterpret_cast<TSessionClass>(actions->Items(i)->Tag()); c && c->ClassId() == "TextCompare")
      in = actions->Items(i);
  ASSERT_NE(in, nullptr) << "the text kind is linked";
  EXPECT_EQ(in->Caption().rfind("Compare in ", 0), 0U) << in->Caption();
  const TSessionClass textClass = reinterpret_cast<TSessionClass>(in->Tag());
  const int beforeIn = Tabs();
  in->Click();
  ASSERT_TRUE(Until([&] { return Tabs() == beforeIn + 1; }));
  EXPECT_FALSE(view->GetDisjoint());
  ASSERT_NE(Others(view).back()->Session(), nullptr);
  EXPECT_EQ(Others(view).back()->Session()->SessionClass(), textClass);

  // Folder to folder: a folder comparison of the two opens.
  Select(view, {{fold, TVtSides{dsLeft}}});
  view->CompareToExecute(nullptr);
  Select(view, {{other, TVtSides{dsRight}}});
  ASSERT_TRUE(view->CanCompareToSel());
  const int before = Tabs();
  view->CompareToX(nullptr);
  ASSERT_TRUE(Until([&] { return Tabs() == before + 1; }));
  TDirBaseView* opened = nullptr;
  for (TView* v : Others(view))
    if (auto* d = dynamic_cast<TDirBaseView*>(v)) opened = d;
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->GetSession()->GetSpecs(dsLeft), Folder.File("L/fold"));
  EXPECT_EQ(opened->GetSession()->GetSpecs(dsRight), Folder.File("R/other"));
  EXPECT_FALSE(view->GetDisjoint());
}

TEST_F(ViewDirDisjointTest, KeysWhileMarked)
{
  MakeFile("L/a.txt", "a");
  MakeFile("L/b.txt", "b");
  MakeFile("R/c.txt", "c");
  MakeFile("L/sub/in.txt", "i");
  auto* view = OpenLoaded(false);
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  const PVtNode a = RowOf(tree, "a.txt"), b = RowOf(tree, "b.txt"), c = RowOf(tree, "c.txt", dsRight);
  const PVtNode sub = RowOf(tree, "sub");
  ASSERT_TRUE(a && b && c && sub);
  Focus(view);

  // Space marks; Esc cancels, but only with the tree focused.
  Select(view, {{a, TVtSides{dsLeft}}});
  EXPECT_TRUE(view->IsShortcut(VK_SPACE, {}));
  ASSERT_EQ(view->CompareToEntry.get(), tree.GetEntry(a, dsLeft));
  view->SpecEdits[dsLeft]->SetFocus();
  ASSERT_TRUE(Until([view] { return !view->Tree->Focused(); }));
  view->IsShortcut(VK_ESCAPE, {});
  EXPECT_TRUE(view->GetDisjoint()) << "Esc outside the tree leaves the mark";
  Focus(view);
  EXPECT_TRUE(view->IsShortcut(VK_ESCAPE, {}));
  EXPECT_FALSE(view->GetDisjoint());

  // Space on the marked item cancels; on an item of the other kind moves the
  // mark; on another item of the same kind compares.
  Select(view, {{a, TVtSides{dsLeft}}});
  view->IsShortcut(VK_SPACE, {});
  ASSERT_TRUE(view->GetDisjoint());
  EXPECT_TRUE(view->IsShortcut(VK_SPACE, {}));
  EXPECT_FALSE(view->GetDisjoint());
  view->IsShortcut(VK_SPACE, {});
  Select(view, {{sub, TVtSides{dsLeft}}});
  EXPECT_TRUE(view->IsShortcut(VK_SPACE, {}));
  EXPECT_EQ(view->CompareToEntry.get(), tree.GetEntry(sub, dsLeft)) << "the mark moved to the folder";
  EXPECT_TRUE(view->CompareToIsFolder);
  view->DisjointCancel();
  Select(view, {{a, TVtSides{dsLeft}}});
  view->IsShortcut(VK_SPACE, {});
  Select(view, {{b, TVtSides{dsLeft}}});
  int tabs = Tabs();
  EXPECT_TRUE(view->IsShortcut(VK_SPACE, {}));
  EXPECT_TRUE(Until([&] { return Tabs() == tabs + 1; }));
  EXPECT_FALSE(view->GetDisjoint());

  // F7 is Compare To's key and Return completes the pick.
  Focus(view);
  Select(view, {{a, TVtSides{dsLeft}}});
  EXPECT_TRUE(view->IsShortcut(KeyF7, {}));
  ASSERT_TRUE(view->GetDisjoint());
  Select(view, {{c, TVtSides{dsRight}}});
  tabs = Tabs();
  EXPECT_TRUE(view->IsShortcut(VK_RETURN, {}));
  EXPECT_TRUE(Until([&] { return Tabs() == tabs + 1; }));
  EXPECT_FALSE(view->GetDisjoint());

  // F6 marks for Align With; again on another row of the same side moves the mark.
  Focus(view);
  Select(view, {{a, TVtSides{dsLeft}}});
  view->EnableControls();
  EXPECT_TRUE(view->IsShortcut(KeyF6, {}));
  Pump();
  ASSERT_EQ(view->AlignWithNode, a);
  EXPECT_EQ(view->AlignWithSide, dsLeft);
  Select(view, {{b, TVtSides{dsLeft}}});
  EXPECT_FALSE(view->CanAlignWithSel()) << "the same side";
  EXPECT_TRUE(view->IsShortcut(KeyF6, {}));
  Pump();
  EXPECT_EQ(view->AlignWithNode, b);
  Select(view, {{sub, TVtSides{dsLeft}}});
  EXPECT_TRUE(view->IsShortcut(VK_ESCAPE, {}));
  EXPECT_EQ(view->AlignWithNode, nullptr);
}

TEST_F(ViewDirDisjointTest, AlignWithThroughTheViewMakesOneRow)
{
  MakeFile("L/old*.txt", "a");
  MakeFile("R/new?.txt", "a");
  MakeFile("L/p1.txt", "p");
  MakeFile("R/p2.txt", "p");
  MakeFile("L/sub/in.txt", "i");
  auto* view = OpenLoaded(false);
  ASSERT_NE(view, nullptr);
  TDirSession* session = view->GetSession();
  TDirTree& tree = session->Tree();
  Focus(view);

  // Mark on the right, pick on the left by a click: the override pairs them.
  Select(view, {{RowOf(tree, "new?.txt", dsRight), TVtSides{dsRight}}});
  view->EnableControls();
  ASSERT_TRUE(Enabled(view, "AlignWith"));
  EXPECT_EQ(view->FindAction("AlignWith")->Caption(), "A&lign With...");
  view->FindAction("AlignWith")->Execute();
  Pump();
  ASSERT_NE(view->AlignWithNode, nullptr);
  EXPECT_EQ(view->AlignWithSide, dsRight);
  // A folder is not offered; the file on the other side is.
  Select(view, {{RowOf(tree, "sub"), TVtSides{dsLeft}}});
  std::vector<std::string> items = ActionsMenu(view);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0], "&Cancel \"Align With new?.txt\"");
  Select(view, {{RowOf(tree, "old*.txt"), TVtSides{dsLeft}}});
  items = ActionsMenu(view);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0], "&Align With new?.txt");
  // The tree's pop-up offers the same.
  auto* popup = dynamic_cast<TPopupMenu*>(view->FindComponent("TreePopup"));
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->OnPopup);
  popup->OnPopup(popup);
  ASSERT_GE(popup->Items()->Count(), 2);
  EXPECT_EQ(popup->Items()->Items(0)->Caption(), "&Align With new?.txt");
  EXPECT_EQ(popup->Items()->Items(1)->Caption(), "&Cancel \"Align With new?.txt\"");
  view->TreeViewClick(nullptr);
  ASSERT_TRUE(Until([&] { return !view->GetDisjoint() && Loaded(view); }));
  Pump();
  const PVtNode paired = RowOf(tree, "old*.txt");
  ASSERT_NE(paired, nullptr);
  ASSERT_NE(tree.GetEntry(paired, dsRight), nullptr) << "the two rows became one";
  EXPECT_EQ(tree.GetEntry(paired, dsRight)->Name(), "new?.txt");

  // Two single-side items selected: "A&lign" pairs them at once.
  Select(view, {{RowOf(tree, "p2.txt", dsRight), TVtSides{dsRight}}, {RowOf(tree, "p1.txt"), TVtSides{dsLeft}}});
  view->EnableControls();
  TUiAction* align = view->FindAction("AlignWith");
  EXPECT_EQ(align->Caption(), "A&lign");
  EXPECT_EQ(align->Hint(), "Align With|Forces selected items to be aligned.");
  ASSERT_TRUE(align->Execute());
  ASSERT_TRUE(Until([&] { return Loaded(view); }));
  Pump();
  const PVtNode p = RowOf(tree, "p1.txt");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(tree.GetEntry(p, dsRight), nullptr);
  EXPECT_EQ(tree.GetEntry(p, dsRight)->Name(), "p2.txt");
  EXPECT_FALSE(view->GetDisjoint());
}

TEST_F(ViewDirDisjointTest, AFreedMarkedRowCancelsTheMark)
{
  MakeFile("L/gone.txt", "g");
  MakeFile("R/gone.txt", "g");
  MakeFile("L/stay.txt", "s");
  auto* view = OpenLoaded(false);
  ASSERT_NE(view, nullptr);
  TDirSession* session = view->GetSession();
  TDirTree& tree = session->Tree();
  Focus(view);
  for (const bool compareTo : {false, true}) {
    SCOPED_TRACE(compareTo ? "Compare To" : "Align With");
    const PVtNode gone = RowOf(tree, "gone.txt");
    ASSERT_NE(gone, nullptr);
    Select(view, {{gone, TVtSides{dsLeft}}});
    view->EnableControls();
    if (compareTo)
      view->CompareToExecute(nullptr);
    else
      view->FindAction("AlignWith")->Execute();
    Pump();
    ASSERT_TRUE(view->GetDisjoint());
    // Another process deletes the file; the refresh frees its row.
    std::filesystem::remove(Folder.File("L/gone.txt"));
    std::filesystem::remove(Folder.File("R/gone.txt"));
    session->Tree().Work().Refresh(false);
    ASSERT_TRUE(Until([&] { return Loaded(view) && !RowOf(tree, "gone.txt"); }));
    Pump();
    EXPECT_FALSE(view->GetDisjoint());
    EXPECT_EQ(view->AlignWithNode, nullptr);
    // Painting and the menus read no mark.
    view->Tree->Repaint();
    ActionsMenu(view);
    MakeFile("L/gone.txt", "g");
    MakeFile("R/gone.txt", "g");
    session->Tree().Work().Refresh(false);
    ASSERT_TRUE(Until([&] { return Loaded(view) && RowOf(tree, "gone.txt"); }));
    Pump();
  }
}

TEST_F(ViewDirDisjointTest, MarkedRowWithTheActionsMenuInLightAndDark)
{
  MakeFolders();
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  Focus(view);
  Select(view, {{RowOf(tree, "lonly.txt"), TVtSides{dsLeft}}});
  view->CompareToExecute(nullptr);
  Select(view, {{RowOf(tree, "ronly.txt", dsRight), TVtSides{dsRight}}});
  view->EnableControls();
  SaveShot(view, "disjoint-marked");
  auto* item = dynamic_cast<TMenuItem*>(view->FindComponent("ActionsMenu"));
  ASSERT_NE(item, nullptr);
  item->Handle();
  QMenu* menu = item->SubMenu();
  ASSERT_NE(menu, nullptr);
  for (const bool dark : {false, true}) {
    Images->SetAliasTarget(DvGetImageManager(dark));
    LclTestSetDark(dark);
    menu->popup(QPoint(60, 60));
    Pump();
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().front()->text().toStdString(), "Comp&are to lonly.txt");
    const QImage image = menu->grab().toImage();
    ASSERT_TRUE(image.save(QStringLiteral(DV_TEST_SHOTS_DIR) + "/disjoint-menu" + (dark ? "-dark.png" : "-light.png")));
    menu->hide();
    Pump();
  }
  Images->SetAliasTarget(DvGetImageManager(false));
  LclTestSetDark(false);
}
