#include "UiMenus.h"

#include "DvActions.h"
#include "LclActions.h"
#include "LclClasses.h"
#include "LclForms.h"
#include "LclTestSupport.h"
#include "LclTypes.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPoint>
#include <QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Records the clicked captions; frees an item or clears a dynamic group
// from the item's own click when asked.
class TClickLog {
public:
  void Clicked(void* Sender)
  {
    auto* item = static_cast<TMenuItem*>(Sender);
    Clicks.push_back(item->Caption());
    if (item == FreeOnClick) delete std::exchange(FreeOnClick, nullptr);
    if (ClearOnClick) UiClearDyn(*std::exchange(ClearOnClick, nullptr), "Recent");
  }
  TNotifyEvent Handler() { return VtMethod<&TClickLog::Clicked>(this); }

  std::vector<std::string> Clicks;
  TMenuItem* FreeOnClick = nullptr;
  TMenuItem* ClearOnClick = nullptr;
};

TUiMenuItem* NewItem(TComponent* Owner, TMenuItem* Parent, const std::string& Caption, TShortCut Key = 0)
{
  auto* item = new TUiMenuItem(Owner);
  item->SetCaption(Caption);
  item->SetShortCut(Key);
  if (Parent) Parent->Add(item);
  return item;
}

std::vector<std::string> Captions(TMenuItem& M)
{
  std::vector<std::string> result;
  for (int i = 0; i < M.Count(); ++i) result.push_back(M.Items(i)->Caption());
  return result;
}

const TShortCut CtrlW = ShortCut(VK_A + 22, {ssCtrl});
const TShortCut CtrlC = ShortCut(VK_A + 2, {ssCtrl});

// A module with a File menu (Save, Close, a Recent submenu), a Bookmarks
// submenu filled at run time and a context menu item.
class TMenuTestActions : public TActions {
public:
  TMenuTestActions()
  {
    for (const char* name : {"SaveAction", "CloseAction", "ReopenAction", "HiddenAction", "ToolsAction"})
      AddAction(name, "File");
    FindAction("ToolsAction")->DynVisible = true;
    TUiActionNode& menu = Tree.Root.Add("MainMenu", actnMenu);
    TUiActionNode& file = menu.Add("File", actnSubmenuItem);
    file.Add("Save", actnMenuItem);
    file.Add("Close", actnMenuItem);
    file.Add("Recent", actnSubmenuItem).Add("Reopen", actnMenuItem);
    menu.Add("Tools", actnSubmenuItem);
    Tree.Root.Add("Context", actnPopupMenu).Add("Hidden", actnMenuItem);
  }
  bool MenuDynVisible(std::string_view Name) const override { return Name == "Bookmarks"; }
};

class TMenuTestCommands : public TVtPersistentOf<TMenuTestCommands, TViewCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  TActionsFactory ActionsClass() const override
  {
    return [] { return std::unique_ptr<TActions>(new TMenuTestActions); };
  }
};
constinit const TVtPersistentClassRec TMenuTestCommands::ClassRec = VtClassRec<TMenuTestCommands>("TMenuTestCommands");

}  // namespace

// A submenu never reports its placeholder: it counts 0 when new, after its
// last item left (also by Clear) and keeps a QMenu throughout; moving its only
// item within it leaves no placeholder behind.
TEST(UiMenus, SubmenuPlaceholder)
{
  for (const int index : {0, 1}) {
    SCOPED_TRACE(index);
    TComponent owner(nullptr);
    auto* sub = new TUiSubmenuItem(&owner);
    EXPECT_EQ(sub->Count(), 0);
    EXPECT_TRUE(sub->HasPlaceholder());
    sub->HandleNeeded();
    ASSERT_NE(sub->SubMenu(), nullptr);
    TUiMenuItem* a = NewItem(&owner, nullptr, "A");
    sub->Insert(index, a);
    EXPECT_FALSE(sub->HasPlaceholder());
    ASSERT_EQ(sub->Count(), 1);
    EXPECT_EQ(sub->Items(0), a);
    EXPECT_EQ(sub->SubMenu()->actions(), QList<QAction*>{a->Handle()});

    sub->Insert(0, a);  // moved within the submenu
    EXPECT_EQ(sub->Count(), 1);
    EXPECT_FALSE(sub->HasPlaceholder());

    sub->Delete(0);
    EXPECT_EQ(sub->Count(), 0);
    EXPECT_TRUE(sub->HasPlaceholder());
    EXPECT_EQ(sub->Placeholder()->Parent(), sub);
    EXPECT_NE(sub->SubMenu(), nullptr);
    EXPECT_THROW(sub->Items(0), EListError);
    EXPECT_THROW(sub->Delete(0), EListError);

    sub->Add(a);
    NewItem(&owner, sub, "B");
    EXPECT_EQ(Captions(*sub), (std::vector<std::string>{"A", "B"}));
    sub->Clear();
    EXPECT_EQ(sub->Count(), 0);
    EXPECT_TRUE(sub->HasPlaceholder());
    delete sub;  // frees the placeholder with it
  }
}

// Dynamic names: "_dynamic", nine digits counting up, the group. ClearDyn
// frees the group's items only: not another group's, not an item without a
// group, not an item whose name merely resembles a dynamic one.
TEST(UiMenus, DynamicItems)
{
  TComponent owner(nullptr);
  TUiMainMenu menu(&owner);
  TMenuItem& root = *menu.Items();
  TUiMenuItem* plain = UiAddDyn(root, "", "Plain", "", {}, 0);
  TUiMenuItem* r1 = UiAddDyn(root, "Recent", "One", "", {}, 1);
  TUiMenuItem* w = UiAddDyn(root, "Windows", "Win", "", {}, 2);
  TUiMenuItem* r2 = UiAddDynRadio(root, "Recent", "Two", "", true, {}, 3, 0);
  TUiSeparatorItem* line = UiAddDynSeparator(root, "Recent");
  TUiMenuItem* lookAlike = NewItem(&owner, &root, "Look-alike");
  lookAlike->SetName("_dynamicX00000000Recent");

  EXPECT_EQ(plain->Name(), "");
  EXPECT_EQ(r2->MenuIndex(), 0);
  EXPECT_TRUE(r2->RadioItem());
  EXPECT_TRUE(r2->Checked());
  EXPECT_EQ(r1->Tag(), 1);
  EXPECT_EQ(line->Caption(), "-");
  EXPECT_EQ(line->Hint(), " ");
  for (const TMenuItem* item : {static_cast<const TMenuItem*>(r1), static_cast<const TMenuItem*>(w)})
    EXPECT_TRUE(item->Name().starts_with("_dynamic")) << item->Name();
  const int first = std::stoi(r1->Name().substr(8, 9));
  EXPECT_EQ(w->Name(), "_dynamic" + std::string(9 - std::to_string(first + 1).size(), '0') +
                           std::to_string(first + 1) + "Windows");
  EXPECT_EQ(r1->Name().size(), 8 + 9 + 6u);

  UiClearDyn(root, "Recent");
  EXPECT_EQ(Captions(root), (std::vector<std::string>{"Plain", "Win", "Look-alike"}));
  UiClearDyn(root, "");
  EXPECT_EQ(root.Count(), 3);
}

TEST(UiMenus, DynamicNamePattern)
{
  struct TCase {
    const char* Name;
    const char* Group;
    bool Dynamic;
  };
  const TCase cases[] = {
      {"_dynamic000000012Recent", "Recent", true},
      {"_dynamic999999999W", "W", true},
      {"_dynamicX00000012Recent", "Recent", false},  // not nine digits
      {"_dynamic00000012Recent", "Recent", false},   // eight
      {"_dynamic0000000123Recent", "Recent", false},  // ten
      {"_dynamic000000012MyRecent", "Recent", false},
      {"x_dynamic00000012Recent", "Recent", false},
      {"_dynamic000000012Recents", "Recent", false},
      {"_dynamic000000012", "", true},
      {"", "", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(UiIsDynName(c.Name, c.Group), c.Dynamic) << c.Name << " / " << c.Group;
}

// A dynamic item whose click clears its own group (the recent list rebuilt
// from a click on one of its entries): the menu does not touch it again, and
// the emptied submenu has its placeholder back.
TEST(UiMenus, ItemClearedFromItsOwnClick)
{
  TComponent owner(nullptr);
  TUiPopupMenu menu(nullptr);
  auto* recent = new TUiSubmenuItem(&owner);
  recent->SetCaption("Recent");
  menu.Items()->Add(recent);
  TClickLog log;
  TUiMenuItem* one = UiAddDyn(*recent, "Recent", "One", "", log.Handler(), 0);
  UiAddDyn(*recent, "Recent", "Two", "", log.Handler(), 0);
  menu.Handle();
  log.ClearOnClick = recent;
  one->Handle()->trigger();
  EXPECT_EQ(log.Clicks, std::vector<std::string>{"One"});
  EXPECT_EQ(recent->Count(), 0);
  EXPECT_TRUE(recent->HasPlaceholder());

  TUiMenuItem* three = NewItem(&owner, menu.Items(), "Three");
  three->OnClick = log.Handler();
  log.FreeOnClick = three;
  three->Handle()->trigger();
  EXPECT_EQ(menu.Items()->Count(), 1);
}

// The on state of a mark shows without the item being checked; mimNone
// gives the plain state back.
TEST(UiMenus, Marks)
{
  struct TCase {
    TUiMenuItemMark Mark;
    bool Checked;
    bool ShowsOn;
    bool Picture;
  };
  const TCase cases[] = {
      {mimNone, false, false, false},   {mimNone, true, true, false},    {mimBullet, false, true, true},
      {mimDiamond, false, true, true},  {mimCheck, false, true, false},  {mimBullet, true, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Mark) << " " << c.Checked);
    TComponent owner(nullptr);
    TUiPopupMenu menu(nullptr);
    TUiMenuItem* item = NewItem(&owner, menu.Items(), "Item");
    item->SetChecked(c.Checked);
    item->SetMark(c.Mark);
    if (c.Mark != mimNone) {
      EXPECT_TRUE(item->HandleAllocated()) << "the mark shows at once";
    }
    EXPECT_EQ(item->Checked(), c.Checked);
    EXPECT_EQ(item->Handle()->isChecked(), c.ShowsOn);
    EXPECT_EQ(!item->Handle()->icon().isNull(), c.Picture);
    menu.Handle();
    item->SetCaption("Renamed");  // the handle takes the item's state again
    EXPECT_EQ(item->Handle()->isChecked(), c.ShowsOn);
    item->SetMark(mimNone);
    EXPECT_EQ(item->Handle()->isChecked(), c.Checked);
    EXPECT_TRUE(item->Handle()->icon().isNull());
  }
}

// Shortcut texts after a tab in main menus, none in popup menus (also for an
// item whose handle was made before it went into the popup); never Qt's
// shortcut. Items of a group of alternates show as ordinary items.
TEST(UiMenus, ShortcutTexts)
{
  TComponent owner(nullptr);
  TUiMainMenu mainMenu(&owner);
  auto* window = NewItem(&owner, mainMenu.Items(), "Window");
  TUiMenuItem* close = NewItem(&owner, window, "&Close", CtrlW);
  TUiMenuItem* closeAll = NewItem(&owner, window, "Close All", ShortCut(VK_A + 22, {ssCtrl, ssAlt}));
  TUiMenuItem* zoom = NewItem(&owner, window, "Zoom All");
  for (TUiMenuItem* item : {close, closeAll, zoom}) item->SetMacDynGroup(true);
  close->SetMacDynGroupBreak(true);
  zoom->SetMacDynShiftState({ssAlt});
  mainMenu.Handle();
  EXPECT_EQ(close->Handle()->text(), "&Close\tCtrl+W");
  EXPECT_EQ(closeAll->Handle()->text(), "Close All\tCtrl+Alt+W");
  EXPECT_EQ(zoom->Handle()->text(), "Zoom All");
  for (TUiMenuItem* item : {close, closeAll, zoom}) {
    EXPECT_TRUE(item->Handle()->isVisible());
    EXPECT_TRUE(item->Handle()->shortcut().isEmpty());
  }
  EXPECT_EQ(window->SubMenu()->actions().size(), 3);

  TUiPopupMenu popup(nullptr);
  TUiMenuItem* copy = NewItem(&owner, popup.Items(), "Copy", CtrlC);
  popup.Handle();
  EXPECT_EQ(copy->Handle()->text(), "Copy");
  TUiMenuItem* moved = NewItem(&owner, nullptr, "Paste", ShortCut(VK_A + 21, {ssCtrl}));
  EXPECT_EQ(moved->Handle()->text(), "Paste\tCtrl+V");
  popup.Items()->Add(moved);
  EXPECT_EQ(moved->Handle()->text(), "Paste");
}

// A popup item's shortcut is the action lists' when it has an action: the
// menu answers false and runs nothing; without an action the item is clicked.
TEST(UiMenus, PopupIsShortCut)
{
  TComponent owner(nullptr);
  TUiPopupMenu popup(nullptr);
  TClickLog log;
  TUiMenuItem* copy = NewItem(&owner, popup.Items(), "Copy", CtrlC);
  copy->OnClick = log.Handler();
  TUiMenuItem* close = NewItem(&owner, popup.Items(), "Close", CtrlW);
  close->OnClick = log.Handler();
  TAction action(&owner);
  action.SetShortCut(CtrlC);
  action.SetCaption("Copy");
  copy->SetAction(&action);
  copy->OnClick = log.Handler();
  EXPECT_FALSE(popup.IsShortCut(CtrlC));
  EXPECT_TRUE(popup.IsShortCut(CtrlW));
  EXPECT_FALSE(popup.IsShortCut(ShortCut(VK_A, {ssCtrl})));
  EXPECT_EQ(log.Clicks, std::vector<std::string>{"Close"});
}

// The menu of a form, of a component owning one, of a frame on a form.
TEST(UiMenus, GetMenu)
{
  TForm form(nullptr);
  auto* menu = new TUiMainMenu(&form);
  form.SetMenu(menu);
  EXPECT_EQ(TUiMainMenu::Get(&form), menu);
  EXPECT_EQ(menu->InitialOwner(), &form);

  auto* frame = new TFrame(&form);
  EXPECT_EQ(TUiMainMenu::Get(frame), nullptr) << "a frame on no form";
  frame->SetParent(&form);
  EXPECT_EQ(TUiMainMenu::Get(frame), menu);
  auto* own = new TUiMainMenu(frame);
  EXPECT_EQ(TUiMainMenu::Get(frame), own);

  TComponent module(nullptr);
  new TComponent(&module);
  auto* moduleMenu = new TUiMainMenu(&module);
  EXPECT_EQ(TUiMainMenu::Get(&module), moduleMenu);
  EXPECT_EQ(TUiMainMenu::Get(nullptr), nullptr);
  TForm bare(nullptr);
  EXPECT_EQ(TUiMainMenu::Get(&bare), nullptr);
}

// Attaching puts the menu's top items into the window's bar; two windows
// show the same QActions. The shots show the bar and its open menu with
// shortcut texts, a bullet, a diamond, a check and alternates.
TEST(UiMenus, MenuBarShot)
{
  TComponent owner(nullptr);
  TUiMainMenu menu(&owner);
  TUiMenuItem* file = NewItem(&owner, menu.Items(), "&File");
  NewItem(&owner, menu.Items(), "&Edit");
  auto* window = new TUiSubmenuItem(&owner);
  window->SetCaption("Window");
  menu.Items()->Add(window);
  NewItem(&owner, file, "&New Session", ShortCut(VK_A + 13, {ssCtrl}));
  NewItem(&owner, file, "&Close", CtrlW);
  NewItem(&owner, file, "Close All", ShortCut(VK_A + 22, {ssCtrl, ssShift}));
  file->Add(new TUiSeparatorItem(&owner));
  NewItem(&owner, file, "Bullet")->SetMark(mimBullet);
  NewItem(&owner, file, "Diamond")->SetMark(mimDiamond);
  NewItem(&owner, file, "Checked")->SetMark(mimCheck);
  auto* recent = new TUiSubmenuItem(&owner);
  recent->SetCaption("Open Recent");
  file->Add(recent);
  UiAddDyn(*recent, "Recent", "a.txt", "", {}, 0);

  TForm one(nullptr);
  TForm two(nullptr);
  for (TForm* form : {&one, &two}) {
    form->SetBounds(0, 0, 320, 240);
    form->Show();
    menu.AttachToMenuBar(form);
  }
  auto* barOne = one.Widget()->findChild<QMenuBar*>();
  auto* barTwo = two.Widget()->findChild<QMenuBar*>();
  ASSERT_NE(barOne, nullptr);
  ASSERT_NE(barTwo, nullptr);
  EXPECT_EQ(barOne->actions().size(), 3);
  EXPECT_EQ(barOne->actions(), barTwo->actions());
  LclTestShot(*barOne, "menu-bar");

  ASSERT_NE(file->SubMenu(), nullptr);
  file->SubMenu()->popup(QPoint(20, 20));
  ASSERT_TRUE(file->SubMenu()->isVisible());
  LclTestShot(*file->SubMenu(), "menu-open");
  file->SubMenu()->hide();
  one.SetMenu(nullptr);
  two.SetMenu(nullptr);
}

// The commands store on real menus: the items the user took out of the
// menus are hidden in their QMenus, a submenu left without visible items
// disappears, one whose action has DynVisible or that the module fills at
// run time stays; a context menu's items follow too.
TEST(UiMenus, CommandsAssignToRealMenus)
{
  TMenuTestCommands commands;
  commands.SetDataStrs("CloseAction", ";False");
  commands.SetDataStrs("ReopenAction", ";False");
  commands.SetDataStrs("HiddenAction", ";False");
  TMenuTestActions actions;
  TForm form(nullptr);
  auto* menu = new TUiMainMenu(&form);
  form.SetMenu(menu);
  auto newSubmenu = [&](TMenuItem* Parent, const std::string& Name) {
    auto* sub = new TUiSubmenuItem(&form);
    sub->SetName(Name);
    sub->SetCaption(Name);
    Parent->Add(sub);
    return sub;
  };
  auto linked = [&](TMenuItem* Parent, const std::string& Action) {
    TUiMenuItem* item = NewItem(&form, Parent, "");
    item->SetAction(actions.FindAction(Action));
    return item;
  };
  TUiSubmenuItem* file = newSubmenu(menu->Items(), "File");
  TUiMenuItem* save = linked(file, "SaveAction");
  TUiMenuItem* close = linked(file, "CloseAction");
  TUiSubmenuItem* recent = newSubmenu(file, "Recent");
  linked(recent, "ReopenAction");
  TUiSubmenuItem* bookmarks = newSubmenu(menu->Items(), "Bookmarks");
  NewItem(&form, bookmarks, "Plain");
  TUiSubmenuItem* tools = newSubmenu(menu->Items(), "Tools");
  tools->SetAction(actions.FindAction("ToolsAction"));
  TUiSubmenuItem* empty = newSubmenu(menu->Items(), "Empty");
  NewItem(&form, empty, "Plain");
  auto* popup = new TUiPopupMenu(&form);
  TUiMenuItem* hidden = linked(popup->Items(), "HiddenAction");
  TUiMenuItem* kept = NewItem(&form, popup->Items(), "Kept");
  menu->Handle();
  popup->Handle();

  commands.AssignTo(actions, TUiCommandsRoot(form));
  struct TCase {
    TMenuItem* Item;
    bool Shown;
  };
  const TCase cases[] = {
      {file, true},  {save, true},      {close, false}, {recent, false}, {bookmarks, true},
      {tools, true}, {empty, false},    {hidden, false}, {kept, true},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(c.Item->Visible(), c.Shown) << c.Item->Name() << " " << c.Item->Caption();
    EXPECT_EQ(c.Item->Handle()->isVisible(), c.Shown) << c.Item->Name() << " " << c.Item->Caption();
  }
  EXPECT_FALSE(close->WantVisible());
  EXPECT_TRUE(file->SubMenu()->actions().contains(close->Handle())) << "hidden, not taken out";

  // A hidden command action hides its items whatever the user chose.
  actions.FindAction("SaveAction")->SetVisible(false);
  save->UpdateVisible();
  EXPECT_FALSE(save->Handle()->isVisible());
}

// An item takes its command action's alternate values (a plain action
// leaves its own); a link reports no default item.
TEST(UiMenus, ItemFollowsActionAlternates)
{
  TComponent owner(nullptr);
  TUiAction action(&owner);
  action.SetMacDynGroup(true);
  action.SetMacDynShiftState({ssAlt});
  TUiMenuItem* item = NewItem(&owner, nullptr, "Zoom All");
  item->SetAction(&action);
  EXPECT_TRUE(item->MacDynGroup());
  EXPECT_EQ(item->MacDynShiftState(), TShiftState({ssAlt}));
  auto* link = dynamic_cast<TUiMenuItemActionLink*>(item->ActionLink());
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->IsMacDynGroupLinked());
  EXPECT_TRUE(link->IsMacDynShiftStateLinked());
  EXPECT_FALSE(link->IsDefaultLinked());

  action.SetMacDynShiftState({ssAlt, ssShift});
  EXPECT_EQ(item->MacDynShiftState(), TShiftState({ssAlt, ssShift}));
  action.SetMacDynGroup(false);
  EXPECT_FALSE(item->MacDynGroup());
  action.SetDefault(true);
  EXPECT_FALSE(item->GetDefault());

  TAction plain(&owner);
  item->SetMacDynGroup(true);
  item->SetAction(&plain);
  EXPECT_TRUE(item->MacDynGroup());
  EXPECT_EQ(item->CommandAction(), nullptr);
  delete item;
}
