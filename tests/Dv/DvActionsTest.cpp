/*
 * Tests how command sets take their items from an action module, keep the user's changes in a
 * settings file, and apply them to menus and toolbars. Modules derived from TActions define
 * actions and a layout tree, and each commands class supplies a factory for one of them. Tests of
 * the display build a second, live module and a window of fake widgets bound to its actions, call
 * AssignTo, and read which fakes are shown. The window keeps pointers into that live module, so
 * the module is made first and must outlive it. The last test checks the sorted command order
 * array by itself.
 */
#include "DvActions.h"

#include "DvSettingsTestSupport.h"
#include "VtStringLists.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using testing::HasSubstr;
using testing::Not;

// ---------------------------------------------------------------------------
// A small actions module: a File menu with a nested Recent submenu, a
// Bookmarks submenu filled at run time, a context menu, and a toolbar with a
// display-filter drop-down, a favourite filter, a toggle filter and a zoom box.

class TTestActions : public TActions {
public:
  // Tree nodes refer to actions by name: the node "Save" stands for "SaveAction". The local
  // references to nodes stay valid while siblings are added, because a node holds its children
  // through unique_ptr. Many tests depend on the exact set of actions and nodes, so an addition
  // here changes the expected lists.
  TTestActions()
  {
    TUiAction& save = AddAction("SaveAction", "File");
    save.SetShortCut(scCtrl | 'S');
    save.SetSecondaryShortCutStr("F2,Shift+F2");
    // The toolbar below does hold a Close button. Turning the permission off lets the tests check
    // that it outweighs the layout.
    AddAction("CloseAction", "File").ToolbarAllowed = false;
    AddAction("ReopenAction", "File");
    AddAction("HiddenAction", "Edit");
    AddAction("ShowAllAction", "Filters");
    AddAction("ShowDiffsAction", "Filters");
    // The category matters here: the tests expect a button of category "DropDown" to show in
    // modeFavorites, and one of "Toggles" in modeToggles.
    AddAction("FilterAAction", "DropDown");
    AddAction("ToggleAAction", "Toggles");
    AddAction("ZoomAction", "View");
    // An action of another scope is expected to be missing from the command items.
    AddAction("OtherScopeAction").Scope = "Elsewhere";
    // No tree node names this action, so it becomes an item with a shortcut but with neither the
    // menu nor the toolbar flag.
    AddAction("ListOnlyAction").SetShortCut(scAlt | 'L');

    TUiActionNode& menu = Tree.Root.Add("MainMenu", actnMenu);
    TUiActionNode& file = menu.Add("File", actnSubmenuItem);  // no "FileAction": adds nothing
    file.Add("Save", actnMenuItem);
    file.Add("Sep1", actnSeparatorItem);
    file.Add("Close", actnMenuItem);
    file.Add("Recent", actnSubmenuItem).Add("Reopen", actnMenuItem);
    Tree.Root.Add("Context", actnPopupMenu).Add("Hidden", actnMenuItem);
    TUiActionNode& bar = Tree.Root.Add("Toolbar", actnToolbar);
    bar.Add("Save", actnToolButton);
    bar.Add("Close", actnToolButton);
    // This node names no action, because DropdownBtnIsRadio answers true for this module. Only the
    // two items inside it stand for commands.
    TUiActionNode& filters = bar.Add("DisplayFilters", actnSubmenuButton);
    filters.Add("ShowAll", actnMenuItem);
    filters.Add("ShowDiffs", actnMenuItem);
    bar.Add("FilterA", actnToolButton);
    bar.Add("ToggleA", actnToolButton);
    bar.Add("Zoom", actnComboBox);
  }

  // The display-filter drop-down holds radio items in this module.
  bool DropdownBtnIsRadio(std::string_view /*Name*/) const override { return true; }
  // Singles out one action, so that a test can set Disjoint and see Close disappear while Save
  // stays.
  bool DisjointHide(const TUiAction& Action) const override { return Action.Name() == "CloseAction"; }
  // Needs both the name and the flag. The flag starts off, so one test can see Bookmarks hidden
  // first and shown after switching it on.
  bool MenuDynVisible(std::string_view Name) const override { return Name == "Bookmarks" && BookmarksDynamic; }

  bool BookmarksDynamic = false;
};

// A module with toggle filters only, and one with no filters at all.
class TTestToggleActions : public TActions {
public:
  TTestToggleActions() { AddAction("ToggleBAction", "Toggles"); }
};

class TTestCommands : public TVtPersistentOf<TTestCommands, TViewCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  // The factory makes a fresh module, so the one that supplies the items is never the object a
  // test passes to AssignTo. Changes a test makes to its live module do not reach the command
  // items.
  TActionsFactory ActionsClass() const override
  {
    return [] { return std::unique_ptr<TActions>(new TTestActions); };
  }
};

// Among the command classes here, only this one lists the filter mode as a stored property, which
// is why the file tests of the mode use it.
constinit const TVtPersistentClassRec TTestCommands::ClassRec = VtClassRec<TTestCommands>("TTestCommands", [] {
  return VtProps(
      VtProp<&TTestCommands::FDisplayFilterMode>("DisplayFilterMode", DisplayFilterModeInfo).Default(modeFavorites));
});
// Registration lets a manager supply the class through GetInstance. ClassRec is constinit and
// therefore ready before this dynamic initialiser runs. The classes without a registration are
// used only as plain local objects.
const TPrefsClassRegistration<TTestCommands> TTestCommandsRegistration(GetCommandsClasses());

// The test module's commands, counting the modules they make.
class TCountedCommands : public TVtPersistentOf<TCountedCommands, TViewCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  // Shared by all instances, so a test sets it to 0 before it counts.
  static inline int ModulesMade = 0;
  TActionsFactory ActionsClass() const override
  {
    // The count rises when the factory is called, not when ActionsClass returns it, so it measures
    // modules actually built.
    return [] {
      ++ModulesMade;
      return std::unique_ptr<TActions>(new TTestActions);
    };
  }
};
constinit const TVtPersistentClassRec TCountedCommands::ClassRec = VtClassRec<TCountedCommands>("TCountedCommands");
const TPrefsClassRegistration<TCountedCommands> TCountedCommandsRegistration(GetCommandsClasses());

class TTestToggleCommands : public TVtPersistentOf<TTestToggleCommands, TViewCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  TActionsFactory ActionsClass() const override
  {
    return [] { return std::unique_ptr<TActions>(new TTestToggleActions); };
  }
};
constinit const TVtPersistentClassRec TTestToggleCommands::ClassRec = VtClassRec<TTestToggleCommands>("TTestToggleCommands");

class TTestBareCommands : public TVtPersistentOf<TTestBareCommands, TViewCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  // A plain TActions has no actions and no layout added here, which gives the case of a module
  // without any filters.
  TActionsFactory ActionsClass() const override
  {
    return [] { return std::make_unique<TActions>(); };
  }
};
constinit const TVtPersistentClassRec TTestBareCommands::ClassRec = VtClassRec<TTestBareCommands>("TTestBareCommands");

// ---------------------------------------------------------------------------
// Fakes of the widgets

template <class Base>
class TFakeUiOf : public Base {
public:
  // A null action marks a widget bound to no command. The action is only pointed to and belongs to
  // the module. Widgets start out shown, so a test that finds one hidden knows that AssignTo hid
  // it.
  TFakeUiOf(std::string AName, TUiAction* AAction) : FName(std::move(AName)), FAction(AAction) {}
  std::string Name() const override { return FName; }
  TUiAction* Action() const override { return FAction; }
  bool Visible() const override { return FShown; }

protected:
  // Protected, so a test cannot set the state directly; it changes only through the code of the
  // base interface.
  void SetShown(bool Value) override { FShown = Value; }

private:
  std::string FName;
  TUiAction* FAction;
  bool FShown = true;
};

using TFakeMenuItem = TFakeUiOf<IUiMenuItem>;
using TFakeToolButton = TFakeUiOf<IUiToolButton>;

class TFakeSubmenu : public TFakeUiOf<IUiSubmenuItem> {
public:
  using TFakeUiOf::TFakeUiOf;
  std::vector<IUiMenuItem*> Items() const override { return FItems; }
  // Public so that a window can wire up its menus. The pointers do not own the items, which have
  // to live as long as the menu is used.
  std::vector<IUiMenuItem*> FItems;
};

class TFakeSubmenuButton : public TFakeUiOf<IUiSubmenuButton> {
public:
  using TFakeUiOf::TFakeUiOf;
  std::vector<IUiMenuItem*> Items() const override { return FItems; }
  std::vector<IUiMenuItem*> FItems;
};

// Implements the interface directly instead of through TFakeUiOf, since a combo box has a second
// part to show or hide. Separate flags for the box and its companion let a test see that both were
// told.
class TFakeComboBox : public IUiComboBox {
public:
  explicit TFakeComboBox(TUiAction* AAction) : FAction(AAction) {}
  std::string Name() const override { return "ZoomBox"; }
  TUiAction* Action() const override { return FAction; }
  bool Visible() const override { return Shown; }
  void SetVisible(bool Value) override { Shown = Value; }
  void SetCompanionVisible(bool Value) override { CompanionShown = Value; }
  bool Shown = true;
  bool CompanionShown = true;

private:
  TUiAction* FAction;
};

class TFakeMenuList : public IUiMainMenu {
public:
  std::vector<IUiMenuItem*> Items() const override { return FItems; }
  std::vector<IUiMenuItem*> FItems;
};

class TFakePopupMenu : public IUiPopupMenu {
public:
  std::vector<IUiMenuItem*> Items() const override { return FItems; }
  std::vector<IUiMenuItem*> FItems;
};

class TFakeToolbar : public IUiToolbar {
public:
  std::vector<IUiToolControl*> Controls() const override { return FControls; }
  // Only records the request, so a test can tell a hidden toolbar from one whose controls are all
  // hidden.
  void SetListWantVisible(bool Value) override { ListVisible = Value; }
  std::vector<IUiToolControl*> FControls;
  bool ListVisible = true;
};

// A window built from the live module, as the GUI would build it.
class TFakeCommandsWindow : public IUiCommandsRoot {
public:
  // Actions are looked up by name in the given module, and widgets that stand for no command get
  // null. The body then links the members by address. A copy of the window would still point at
  // the members of the original, so tests build it in place and pass it by reference.
  explicit TFakeCommandsWindow(TTestActions& A)
      : Save("Save", A.FindAction("SaveAction")), Close("Close", A.FindAction("CloseAction")),
        Reopen("Reopen", A.FindAction("ReopenAction")), Hidden("Hidden", A.FindAction("HiddenAction")),
        Bookmark1("Bookmark1", nullptr), File("File", nullptr), Recent("Recent", nullptr),
        Bookmarks("Bookmarks", nullptr), SaveBtn("SaveBtn", A.FindAction("SaveAction")),
        CloseBtn("CloseBtn", A.FindAction("CloseAction")),
        FiltersBtn("DisplayFiltersDropDownBtn", nullptr), ShowAll("ShowAll", A.FindAction("ShowAllAction")),
        ShowDiffs("ShowDiffs", A.FindAction("ShowDiffsAction")), FilterABtn("FilterABtn", A.FindAction("FilterAAction")),
        ToggleABtn("ToggleABtn", A.FindAction("ToggleAAction")), Zoom(A.FindAction("ZoomAction"))
  {
    // Reopen is the only item of Recent, and Recent is an item of File. Hiding Reopen can
    // therefore empty Recent without emptying File, which still has Save and Close.
    Recent.FItems = {&Reopen};
    File.FItems = {&Save, &Close, &Recent};
    Bookmarks.FItems = {&Bookmark1};
    Menu.FItems = {&File, &Bookmarks};
    Popup.FItems = {&Hidden};
    FiltersBtn.FItems = {&ShowAll, &ShowDiffs};
    Bar.FControls = {&SaveBtn, &CloseBtn, &FiltersBtn, &FilterABtn, &ToggleABtn, &Zoom};
  }
  // The interface asks for a mutable pointer from a const method, hence the cast. It is well
  // defined because the tests never create a const window.
  IUiMainMenu* MainMenu() const override { return const_cast<TFakeMenuList*>(&Menu); }
  // The main menu is not repeated here; this list holds only the popup menu and the toolbar.
  std::vector<IUiElement*> Components() const override
  {
    return {const_cast<TFakePopupMenu*>(&Popup), const_cast<TFakeToolbar*>(&Bar)};
  }

  TFakeMenuItem Save, Close, Reopen, Hidden, Bookmark1;
  TFakeSubmenu File, Recent, Bookmarks;
  TFakeMenuList Menu;
  TFakePopupMenu Popup;
  TFakeToolButton SaveBtn, CloseBtn;
  TFakeSubmenuButton FiltersBtn;
  TFakeMenuItem ShowAll, ShowDiffs;
  TFakeToolButton FilterABtn, ToggleABtn;
  TFakeComboBox Zoom;
  TFakeToolbar Bar;
};

// ---------------------------------------------------------------------------

class DvActions : public TDvSettingsFolderTest {
protected:
  std::string FileName() const { return File("DVCommands.xml"); }

  // Find reports the position through its second argument, and the entry at that position is
  // returned. The streamed name tells which command a failed lookup was for.
  static const TCommandItem& Item(const TCommands& Commands, const std::string& Name)
  {
    int index;
    EXPECT_TRUE(Commands.Find(Name, index)) << Name;
    return Commands.Items(index);
  }
};

// Runs the same loose nodes through a plain TActions and through TTestActions, which treats every
// drop-down button as radio. The "DisplayFilters" button shows the difference: it names
// "DisplayFiltersAction" in the first and nothing in the second.
TEST(DvActionsModule, ActionNamesAndMenuTexts)
{
  TActions plain;
  TTestActions radio;
  struct TCase {
    std::string Name;
    TUiActionNodeKind Kind;
    std::string Plain, Radio;
  } cases[] = {
      {"Save", actnMenuItem, "SaveAction", "SaveAction"},
      {"Recent", actnSubmenuItem, "RecentAction", "RecentAction"},
      {"Zoom", actnComboBox, "ZoomAction", "ZoomAction"},
      {"Tree", actnTreeButton, "TreeAction", "TreeAction"},
      {"Btn", actnToolButton, "BtnAction", "BtnAction"},
      // A drop-down button names an action only when its items are no radio items.
      {"DisplayFilters", actnSubmenuButton, "DisplayFiltersAction", ""},
      {"Other", actnSubmenuButton, "", ""},
      {"Sep", actnSeparatorItem, "", ""},
      {"Context", actnPopupMenu, "", ""},
      {"Bar", actnToolbar, "", ""},
  };
  for (const TCase& c : cases) {
    // The node is not part of any tree; its own name and kind are all this check supplies.
    TUiActionNode node{c.Name, c.Kind, false, {}};
    EXPECT_EQ(plain.ActionName(node), c.Plain) << c.Name;
    EXPECT_EQ(radio.ActionName(node), c.Radio) << c.Name;
  }
  // The caption depends on the whole menu name, and "MergeFileMenu" shows simply as File. A name
  // that is not known gives an empty text, not the name itself.
  EXPECT_EQ(TActions::MenuCaption("MergeFileMenu"), "&File");
  EXPECT_EQ(TActions::MenuCaption("SearchMenu"), "Sea&rch");
  EXPECT_EQ(TActions::MenuCaption("Unknown"), "");
  EXPECT_EQ(TActions::MenuCaption("MacMenu"), "\xEF\xA3\xBF");
  EXPECT_EQ(TActions::MenuHint("SearchMenu"), "Search");
  EXPECT_EQ(TActions::MenuHint("MacMenu"), "Duvessa");
}

// Nothing has been loaded or set, so the items show purely what the module defines. SaveAction has
// a menu node and a tool button and gets both flags. Submenu nodes such as "File" produce no item,
// because the module has no action of that name.
TEST_F(DvActions, ItemsComeFromTheModulesLayout)
{
  TTestCommands commands;
  std::vector<std::string> names;
  for (int i = 0; i < commands.Count(); ++i) names.push_back(commands.Items(i).Name);
  // Sorted byte-wise; the other scope's action and the tree's unknown names are absent.
  EXPECT_THAT(names, testing::ElementsAre("CloseAction", "FilterAAction", "HiddenAction", "ListOnlyAction",
                                          "ReopenAction", "SaveAction", "ShowAllAction", "ShowDiffsAction",
                                          "ToggleAAction", "ZoomAction"));
  struct TCase {
    std::string Name;
    bool InMenu, InToolbar;
  } cases[] = {
      {"SaveAction", true, true},
      {"CloseAction", true, false},  // the action is not allowed on the toolbar
      {"ReopenAction", true, false},
      {"HiddenAction", false, false},  // context menus do not count
      {"ListOnlyAction", false, false},
      {"ShowAllAction", false, true},  // drop-down items count as toolbar items
      {"ZoomAction", false, true},
  };
  for (const TCase& c : cases) {
    const TCommandItem& item = Item(commands, c.Name);
    EXPECT_EQ(item.Data.InMenu, c.InMenu) << c.Name;
    EXPECT_EQ(item.Data.InToolbar, c.InToolbar) << c.Name;
    // Without stored texts the current data has to equal the default, whatever the flags are.
    EXPECT_EQ(item.Data, item.Default) << c.Name;
  }
  EXPECT_EQ(Item(commands, "SaveAction").Default.ShortCut, scCtrl | 'S');
  EXPECT_EQ(Item(commands, "SaveAction").Default.SecondaryShortCuts, "F2,Shift+F2");
  EXPECT_EQ(Item(commands, "ListOnlyAction").Default.ShortCut, scAlt | 'L');
  // All three modes are offered because this module has a filter drop-down as well as actions in
  // the categories "DropDown" and "Toggles".
  EXPECT_EQ(commands.DisplayFilterModes(), (TDisplayFilterModes{modeDropDown, modeFavorites, modeToggles}));
}

// A text has up to four fields split by semicolons: shortcut, menu flag, toolbar flag and
// secondary shortcuts. An empty or absent field keeps the default. "Ctrl+Q;;True" thus changes the
// shortcut, keeps the menu flag true, turns the toolbar flag on and leaves "F2,Shift+F2" alone.
TEST(DvCommandData, FieldTextsFallBackFieldByField)
{
  // The two flags start out different, so a field that is skipped or swapped with its neighbour
  // shows up in the results.
  TCommandData def;
  def.InMenu = true;
  def.InToolbar = false;
  def.ShortCut = scCtrl | 'S';
  def.SecondaryShortCuts = "F2,Shift+F2";
  // "None" differs from an empty field: as the first field it sets the shortcut to 0, and as the
  // fourth it is kept as the text "None". Flags are read without regard to the case shown, as in
  // "false", and "1" counts as true.
  struct TCase {
    std::string Text;
    TShortCut ShortCut;
    bool InMenu, InToolbar;
    std::string Secondary;
  } cases[] = {
      {"", scCtrl | 'S', true, false, "F2,Shift+F2"},
      {";False", scCtrl | 'S', false, false, "F2,Shift+F2"},
      {"None", 0, true, false, "F2,Shift+F2"},
      {"Ctrl+Q;;True", scCtrl | 'Q', true, true, "F2,Shift+F2"},
      {";;;None", scCtrl | 'S', true, false, "None"},
      {"Shift+F3;false;1;F4", scShift | 0x72, false, true, "F4"},
      // Texts that do not parse keep the module's values.
      {"NoSuchKey+;maybe;perhaps", scCtrl | 'S', true, false, "F2,Shift+F2"},
  };
  for (const TCase& c : cases) {
    const TCommandData data = StrToCommandDataDef(c.Text, def);
    EXPECT_EQ(data.ShortCut, c.ShortCut) << c.Text;
    EXPECT_EQ(data.InMenu, c.InMenu) << c.Text;
    EXPECT_EQ(data.InToolbar, c.InToolbar) << c.Text;
    EXPECT_EQ(data.SecondaryShortCuts, c.Secondary) << c.Text;
    // What is written reads back as the same data.
    EXPECT_EQ(StrToCommandDataDef(CommandDataToStrDef(data, def, false), def), data) << c.Text;
    // With true as the third argument every field is written out; with false only those that
    // differ from the default. Both forms must read back alike.
    EXPECT_EQ(StrToCommandDataDef(CommandDataToStrDef(data, def, true), def), data) << c.Text;
  }
  EXPECT_EQ(CommandDataToStrDef(def, def, false), "");
  EXPECT_EQ(CommandDataToStrDef(def, def, true), "Ctrl+S;True;False;F2,Shift+F2");
  TCommandData hidden = def;
  hidden.InMenu = false;
  // Only the menu flag differs. The empty shortcut field before it has to stay, since position
  // gives a field its meaning, while the unchanged fields after it are dropped.
  EXPECT_EQ(CommandDataToStrDef(hidden, def, false), ";False");
}

// Starts from a file with one command the module lacks and one real change, then edits, saves and
// reads it back through separate managers.
TEST_F(DvActions, StoredFormRoundTripsThroughTheFile)
{
  WriteTestFile(FileName(), DvSettingsFileText("DVCommands", "\t<TTestCommands>\n\t\t<Items>\n"
                                                             "\t\t\t<GoneAction Value=\"Ctrl+G\"/>\n"
                                                             "\t\t\t<ZoomAction Value=\";;False\"/>\n"
                                                             "\t\t</Items>\n\t</TTestCommands>\n"));
  // This test puts its manager into the global variable, so it has to clear it again at the end.
  CommandsManager = std::make_unique<TCommandsManager>();
  CommandsManager->LoadGlobal();
  TTestCommands& commands = GetInstance<TTestCommands>(*CommandsManager);
  EXPECT_FALSE(Item(commands, "ZoomAction").Data.InToolbar);

  // Each text is relative to the module's defaults: ";False" takes Save off the menu but keeps
  // Ctrl+S and its secondary shortcuts.
  commands.SetDataStrs("SaveAction", ";False");
  commands.SetDataStrs("CloseAction", "Alt+F4;;;None");
  commands.SetDataStrs("ZoomAction", "");  // back to the default
  commands.SetDisplayFilterMode(modeToggles);
  EXPECT_TRUE(commands.Modified());
  commands.Save();
  const std::string text = ReadTestFile(FileName());
  // Only commands that differ from their defaults are written, in name order. ZoomAction was set
  // back and GoneAction has no item, so neither remains.
  EXPECT_THAT(text, HasSubstr("\t<TTestCommands>\n\t\t<DisplayFilterMode Value=\"modeToggles\"/>\n\t\t<Items>\n"
                              "\t\t\t<CloseAction Value=\"Alt+F4;;;None\"/>\n"
                              "\t\t\t<SaveAction Value=\";False\"/>\n\t\t</Items>\n"));
  EXPECT_THAT(text, Not(HasSubstr("GoneAction")));
  EXPECT_THAT(text, Not(HasSubstr("ZoomAction")));

  // Another manager reads the same; a command whose child is gone returns to its default.
  TCommandsManager other;
  other.LoadGlobal();
  TTestCommands& again = GetInstance<TTestCommands>(other);
  EXPECT_EQ(again.DisplayFilterMode(), modeToggles);
  EXPECT_FALSE(Item(again, "SaveAction").Data.InMenu);
  EXPECT_EQ(Item(again, "SaveAction").Data.ShortCut, scCtrl | 'S');
  EXPECT_EQ(Item(again, "SaveAction").Data.SecondaryShortCuts, "F2,Shift+F2");
  EXPECT_EQ(Item(again, "CloseAction").Data.SecondaryShortCuts, "None");
  // Clearing both texts leaves no command that differs, which is how the test reaches the case
  // without an "Items" element.
  commands.SetDataStrs("CloseAction", "");
  commands.SetDataStrs("SaveAction", "");
  commands.Save();
  // Only the mode is left: no empty "Items" stays behind.
  EXPECT_THAT(ReadTestFile(FileName()), HasSubstr("\t<TTestCommands>\n\t\t<DisplayFilterMode Value=\"modeToggles\"/>\n"
                                                  "\t</TTestCommands>\n"));
  TCommandsManager third;
  third.LoadGlobal();
  const TCommandItem& close = Item(GetInstance<TTestCommands>(third), "CloseAction");
  EXPECT_EQ(close.Data, close.Default);
  // Frees the manager together with the instance that commands refers to, so neither may be used
  // past this point.
  CommandsManager.reset();
}

// A run that shows no window never asks for the items: loading the file
// keeps the stored texts, and the module is made once, when they are asked.
TEST_F(DvActions, ItemsAreBuiltOnFirstUseNotOnLoading)
{
  // Uses the counting class, with one unknown command and two known ones stored, so that building
  // the items has texts to apply and one to ignore.
  WriteTestFile(FileName(), DvSettingsFileText("DVCommands", "\t<TCountedCommands>\n\t\t<Items>\n"
                                                             "\t\t\t<GoneAction Value=\"Ctrl+G\"/>\n"
                                                             "\t\t\t<SaveAction Value=\"Alt+S;False\"/>\n"
                                                             "\t\t\t<ZoomAction Value=\";;False\"/>\n"
                                                             "\t\t</Items>\n\t</TCountedCommands>\n"));
  TCountedCommands::ModulesMade = 0;
  TCommandsManager manager;
  manager.LoadGlobal();
  TCountedCommands& commands = GetInstance<TCountedCommands>(manager);
  // Has to come before the first call of Item, because that lookup is what builds the module.
  EXPECT_EQ(TCountedCommands::ModulesMade, 0);
  // The stored texts apply to the items as they are built, and change nothing to save.
  EXPECT_EQ(Item(commands, "SaveAction").Data.ShortCut, scAlt | 'S');
  EXPECT_FALSE(Item(commands, "SaveAction").Data.InMenu);
  // The stored text changes Data only; Default still holds the module's own shortcut, against
  // which later changes are compared.
  EXPECT_EQ(Item(commands, "SaveAction").Default.ShortCut, scCtrl | 'S');
  EXPECT_FALSE(Item(commands, "ZoomAction").Data.InToolbar);
  EXPECT_EQ(Item(commands, "CloseAction").Data, Item(commands, "CloseAction").Default);
  int index;
  EXPECT_FALSE(commands.Find("GoneAction", index));
  // Applying loaded texts must not count as an edit, or merely looking at the items would mark the
  // commands for saving.
  EXPECT_FALSE(commands.Modified());
  EXPECT_EQ(TCountedCommands::ModulesMade, 1);
  // Loading again reads into the built items: a text that is gone restores the default.
  WriteTestFile(FileName(), DvSettingsFileText("DVCommands", "\t<TCountedCommands>\n\t\t<Items>\n"
                                                             "\t\t\t<ZoomAction Value=\";;False\"/>\n"
                                                             "\t\t</Items>\n\t</TCountedCommands>\n"));
  TCommandsManager other;
  other.LoadGlobal();
  // The other manager only supplies the parsed node. Loading it into the existing object tests the
  // path where the items are already built: SaveAction no longer has a text and loses its Alt+S.
  commands.LoadEx(other.NodeOf("TCountedCommands", false));
  EXPECT_EQ(Item(commands, "SaveAction").Data, Item(commands, "SaveAction").Default);
  EXPECT_FALSE(Item(commands, "ZoomAction").Data.InToolbar);
  EXPECT_EQ(TCountedCommands::ModulesMade, 1);  // none for the other manager's instance
}

// The module decides which modes exist. The toggle module supports only modeToggles, so asking for
// modeFavorites gives modeToggles. The bare module has no filters, and even modeToggles ends up as
// modeDropDown.
TEST_F(DvActions, DisplayFilterModeFallsBackToTheLowestSupported)
{
  TTestCommands all;
  TTestToggleCommands toggles;
  TTestBareCommands bare;
  // Pointers to the base class let one table cover three different command classes.
  struct TCase {
    TCommands* Commands;
    TDisplayFilterMode Wanted, Expected;
  } cases[] = {
      {&all, modeToggles, modeToggles},      {&all, modeDropDown, modeDropDown},
      {&toggles, modeFavorites, modeToggles}, {&toggles, modeDropDown, modeToggles},
      {&bare, modeToggles, modeDropDown},
  };
  for (const TCase& c : cases) {
    c.Commands->SetDisplayFilterMode(c.Wanted);
    EXPECT_EQ(c.Commands->DisplayFilterMode(), c.Expected) << c.Commands->ClassName() << " " << int(c.Wanted);
  }
}

// Applies one set of commands repeatedly to the same window while the live module changes in
// between. Each AssignTo must work out visibility afresh, and the later steps build on the state
// left by the earlier ones.
TEST_F(DvActions, AssignToSetsShortcutsAndMenuVisibility)
{
  TTestCommands commands;
  commands.SetDataStrs("SaveAction", "Ctrl+Shift+S;;;None");
  commands.SetDataStrs("ReopenAction", ";False");
  TTestActions actions;
  TFakeCommandsWindow window(actions);
  commands.AssignTo(actions, window);

  TUiAction& save = *actions.FindAction("SaveAction");
  EXPECT_EQ(save.ShortCut(), scShift | scCtrl | 'S');
  // The live module brings "F2,Shift+F2" with it; the stored "None" has to remove them rather than
  // leave them in place.
  EXPECT_EQ(save.SecondaryShortCuts().Count(), 0);
  // This command was not customised and is in no menu, yet it still receives its shortcut.
  EXPECT_EQ(actions.FindAction("ListOnlyAction")->ShortCut(), scAlt | 'L');
  EXPECT_TRUE(window.Save.Visible());
  EXPECT_TRUE(window.Close.Visible());
  EXPECT_FALSE(window.Reopen.Visible());
  // Recent has no visible command item and no action: hidden; File keeps its visible items.
  EXPECT_FALSE(window.Recent.Visible());
  EXPECT_TRUE(window.File.Visible());
  // Bookmarks holds only items without a command action: hidden unless filled at run time.
  EXPECT_FALSE(window.Bookmarks.Visible());
  // Context menu items follow their data too.
  EXPECT_FALSE(window.Hidden.Visible());

  // Both switches act on the live module only. The command data is unchanged, so the new results
  // come from MenuDynVisible and DisjointHide.
  actions.BookmarksDynamic = true;
  actions.Disjoint = true;
  commands.AssignTo(actions, window);
  EXPECT_TRUE(window.Bookmarks.Visible());
  EXPECT_FALSE(window.Close.Visible());  // hidden while the comparison is disjoint
  EXPECT_TRUE(window.Save.Visible());

  // A submenu whose command action is filled at run time shows without items.
  TUiAction& recentAction = actions.AddAction("RecentAction");
  recentAction.DynVisible = true;
  TFakeSubmenu recent("Recent", &recentAction);
  recent.FItems = {&window.Reopen};
  window.File.FItems = {&recent};
  commands.AssignTo(actions, window);
  EXPECT_TRUE(recent.Visible());
  // An invisible action hides its item whatever the data says.
  actions.Disjoint = false;
  // Disjoint is off again, so the invisible action is the only reason left for Save to disappear.
  // With Save as the sole item of File, the submenu has to follow it.
  actions.FindAction("SaveAction")->SetVisible(false);
  window.File.FItems = {&window.Save};
  commands.AssignTo(actions, window);
  EXPECT_FALSE(window.Save.Visible());
  EXPECT_FALSE(window.File.Visible());
}

// A module whose File menu holds a Recent submenu bound to its own command.
class TSubmenuActions : public TActions {
public:
  // Unlike in TTestActions, RecentAction exists here, so the submenu is a command itself and has a
  // menu flag the user can change.
  TSubmenuActions()
  {
    AddAction("RecentAction", "File");
    AddAction("ReopenAction", "File");
    // Add returns the new node, so every further call in the chain goes one level deeper: Reopen
    // lies in Recent, Recent in File, File in MainMenu.
    Tree.Root.Add("MainMenu", actnMenu).Add("File", actnSubmenuItem).Add("Recent", actnSubmenuItem).Add("Reopen",
                                                                                                         actnMenuItem);
  }
};

class TSubmenuCommands : public TVtPersistentOf<TSubmenuCommands, TViewCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  TActionsFactory ActionsClass() const override
  {
    return [] { return std::unique_ptr<TActions>(new TSubmenuActions); };
  }
};
constinit const TVtPersistentClassRec TSubmenuCommands::ClassRec = VtClassRec<TSubmenuCommands>("TSubmenuCommands");

class TSubmenuWindow : public IUiCommandsRoot {
public:
  // File is bound to no action and Recent is bound to its own, the pairing that the test below
  // relies on.
  explicit TSubmenuWindow(TActions& A)
      : File("File", nullptr), Recent("Recent", A.FindAction("RecentAction")), Reopen("Reopen", A.FindAction("ReopenAction"))
  {
    Recent.FItems = {&Reopen};
    File.FItems = {&Recent};
    Menu.FItems = {&File};
  }
  IUiMainMenu* MainMenu() const override { return const_cast<TFakeMenuList*>(&Menu); }
  // No popup menus or toolbars, so AssignTo has only the main menu to work on.
  std::vector<IUiElement*> Components() const override { return {}; }
  TFakeSubmenu File, Recent;
  TFakeMenuItem Reopen;
  TFakeMenuList Menu;
};

// The submenu's own menu flag and whether it has visible items both decide.
TEST_F(DvActions, ASubmenuTheUserHidStaysHiddenWithVisibleItems)
{
  struct TCase {
    const char* Recent;
    const char* Reopen;
    bool RecentShown;
  } cases[] = {
      {";False", "", false},
      {"", "", true},
      {"", ";False", false},
      {";False", ";False", false},
  };
  for (const TCase& c : cases) {
    TSubmenuCommands commands;
    commands.SetDataStrs("RecentAction", c.Recent);
    commands.SetDataStrs("ReopenAction", c.Reopen);
    TSubmenuActions actions;
    TSubmenuWindow window(actions);
    commands.AssignTo(actions, window);
    EXPECT_EQ(window.Recent.Visible(), c.RecentShown) << c.Recent << " / " << c.Reopen;
    // WantVisible reports the user's choice apart from the outcome. An empty text means the
    // default, which is to be in the menu, so it stays true even when Recent is hidden for lack of
    // items.
    EXPECT_EQ(window.Recent.WantVisible(), *c.Recent == '\0') << c.Recent << " / " << c.Reopen;
    // Recent is the only item of File, so File must share its state.
    EXPECT_EQ(window.File.Visible(), c.RecentShown) << c.Recent << " / " << c.Reopen;
  }
}

// Builds commands, module and window anew for each mode, so that no visibility carries over from
// the mode before.
TEST_F(DvActions, ToolbarFollowsTheDisplayFilterMode)
{
  struct TCase {
    TDisplayFilterMode Mode;
    bool DropDownItems, FilterA, ToggleA;
  } cases[] = {
      // In favourite mode the drop-down's items stay hidden while the "DropDown" buttons show.
      {modeFavorites, false, true, false},
      {modeDropDown, true, false, false},
      {modeToggles, false, false, true},
  };
  for (const TCase& c : cases) {
    TTestCommands commands;
    commands.SetDisplayFilterMode(c.Mode);
    TTestActions actions;
    TFakeCommandsWindow window(actions);
    commands.AssignTo(actions, window);
    EXPECT_EQ(window.ShowAll.Visible(), c.DropDownItems) << int(c.Mode);
    EXPECT_EQ(window.ShowDiffs.Visible(), c.DropDownItems) << int(c.Mode);
    // The drop-down button has no command of its own and follows its items: when the mode hides
    // both, an empty button must not remain.
    EXPECT_EQ(window.FiltersBtn.Visible(), c.DropDownItems) << int(c.Mode);
    EXPECT_EQ(window.FilterABtn.Visible(), c.FilterA) << int(c.Mode);
    EXPECT_EQ(window.ToggleABtn.Visible(), c.ToggleA) << int(c.Mode);
    EXPECT_TRUE(window.SaveBtn.Visible());
    EXPECT_FALSE(window.CloseBtn.Visible());  // not allowed on the toolbar
    // Zoom belongs to no filter category, so the mode must not affect the box or its companion.
    EXPECT_TRUE(window.Zoom.Shown && window.Zoom.CompanionShown);
    EXPECT_TRUE(window.Bar.ListVisible);
  }

  // Everything taken off the toolbar hides the toolbar; the combo box takes its label along.
  TTestCommands commands;
  // In this mode the FilterA and ToggleA buttons are hidden already, and Close is not allowed on
  // the toolbar. Taking off the four commands below therefore leaves no visible control at all.
  commands.SetDisplayFilterMode(modeDropDown);
  for (const char* name : {"SaveAction", "ShowAllAction", "ShowDiffsAction", "ZoomAction"})
    commands.SetDataStrs(name, ";;False");
  TTestActions actions;
  TFakeCommandsWindow window(actions);
  // The data has to be set before this call; AssignTo is what carries it over to the widgets.
  commands.AssignTo(actions, window);
  EXPECT_FALSE(window.Zoom.Shown);
  EXPECT_FALSE(window.Zoom.CompanionShown);
  EXPECT_FALSE(window.FiltersBtn.Visible());
  EXPECT_FALSE(window.Bar.ListVisible);
}

// Values go in out of order and one command is set twice. After 7, 3, 5 and 3 again the array
// holds 3, 5 and 7 with the values 31, 50 and 70: setting an existing command replaces its value
// instead of adding an entry.
TEST(DvCommandOrder, SortedInsertAndLookup)
{
  TCommandOrderDynArray orders;
  CommandOrderSetValue(orders, 7, 70);
  CommandOrderSetValue(orders, 3, 30);
  CommandOrderSetValue(orders, 5, 50);
  CommandOrderSetValue(orders, 3, 31);
  // An ASSERT, because the indexing that follows needs three entries to be there.
  ASSERT_EQ(orders.size(), 3u);
  EXPECT_EQ(orders[0].Command, 3);
  EXPECT_EQ(orders[2].Command, 7);
  EXPECT_EQ(CommandOrderGetValue(orders, 3), 31);
  // A command without an entry gives the largest 32-bit signed integer, so it sorts after any
  // smaller value.
  EXPECT_EQ(CommandOrderGetValue(orders, 4), 2147483647);
  EXPECT_TRUE(CommandOrderGetExists(orders, 5));
  int index;
  EXPECT_FALSE(CommandOrderFind(orders, 6, index));
  // A failed lookup still sets the index to where the command would go: 6 belongs after 5 at index
  // 1, in the place 7 now has at index 2.
  EXPECT_EQ(index, 2);
}
