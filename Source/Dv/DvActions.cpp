/*
 * Joins the actions a module declares with the user's settings for them and applies the result to
 * menus and toolbars. TCommands builds its item list on first use: BuildItems creates a module,
 * walks its node tree and records the actions of its scope with their default data. PropsRead and
 * PropsWrite carry the settings as texts, and texts read before the list exists wait in
 * FStoredItems until Init applies them. AssignTo then sets shortcuts and visibility on the live
 * interface. Items are found by binary search, so FItems must stay sorted by name.
 */
#include "DvActions.h"

#include "VtException.h"
#include "VtMainThread.h"
#include "VtScopeGuard.h"
#include "VtSettingsFiler.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"
#include "VtStringLists.h"
#include "VtUtf8.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

const std::string CommandsItemsId = "Items";
const std::string NoSecondaryShortCuts = "None";
const std::string DisplayFiltersBtnName = "DisplayFiltersDropDownBtn";
// The largest value, so that a command without an order compares after the ones that have a
// smaller one.
constexpr std::int32_t CommandOrderAbsent = std::numeric_limits<std::int32_t>::max();

bool IsMenuNode(TUiActionNodeKind Kind)
{
  return Kind == actnMenuItem || Kind == actnSubmenuItem;
}

}  // namespace

// ---------------------------------------------------------------------------
// Actions modules

TActions::TActions() = default;

TActions::~TActions() = default;

TUiAction& TActions::AddAction(const std::string& Name, const std::string& Category)
{
  return List.Add(Name, Category, {}, {}, -1, {}, {});
}

std::vector<TUiAction*> TActions::Actions() const
{
  std::vector<TUiAction*> result;
  for (int i = 0; i < List.ActionCount(); ++i)
    if (auto* action = dynamic_cast<TUiAction*>(List.Actions(i))) result.push_back(action);
  return result;
}

TUiAction* TActions::FindAction(std::string_view Name) const
{
  // Views look commands up by name many times in every enabling pass: the
  // name is compared first, the type only on a match.
  for (int i = 0; i < List.ActionCount(); ++i)
    if (TCustomAction* action = List.Actions(i); action && action->Name() == Name)
      if (auto* found = dynamic_cast<TUiAction*>(action)) return found;
  return nullptr;
}

// Asked by MenuItemsRule only when the module's Disjoint is set; a module that hides items in that
// state overrides the answer.
bool TActions::DisjointHide(const TUiAction& /*Action*/) const
{
  return false;
}

int TActions::DisplayFontProp() const
{
  return -1;
}

// Decides two things that must agree: ActionName gives a radio button no action of its own, and
// ToolbarRule shows such a button according to its items. Here all names but the display filters'
// button count as radio.
bool TActions::DropdownBtnIsRadio(std::string_view Name) const
{
  return Name != DisplayFiltersBtnName;
}

bool TActions::MenuDynVisible(std::string_view /*Name*/) const
{
  return false;
}

bool TActions::SupportsToolbar() const
{
  return false;
}

std::string TActions::SessionClassTitle() const
{
  return {};
}

int TActions::SessionClassImageIndex() const
{
  return -1;
}

// Builds the name under which FindAction looks for a node's action: a tool button named "Copy"
// gives "CopyAction". An empty result means the node has no action, and InitR relies on that to
// tell the two sorts of drop-down button apart.
std::string TActions::ActionName(const TUiActionNode& Node) const
{
  switch (Node.Kind) {
  case actnMenuItem:
  case actnSubmenuItem:
  case actnToolButton:
  case actnComboBox:
  case actnTreeButton:
    return Node.Name + "Action";
  case actnSubmenuButton:
    return DropdownBtnIsRadio(Node.Name + "DropDownBtn") ? std::string() : Node.Name + "Action";
  default:
    return {};
  }
}

// An unknown name gives an empty caption. The captions may hold an ampersand, which MenuHint
// strips.
std::string TActions::MenuCaption(std::string_view Name)
{
  if (Name == "SessionMenu") return VtLoadResString(SDvMenuSession);
  if (Name == "ActionsMenu") return VtLoadResString(SDvMenuActions);
  if (Name == "FileMenu" || Name == "MergeFileMenu") return VtLoadResString(SDvMenuFile);
  if (Name == "EditMenu") return VtLoadResString(SDvMenuEdit);
  if (Name == "SearchMenu") return VtLoadResString(SDvMenuSearch);
  if (Name == "ViewMenu") return VtLoadResString(SDvMenuView);
  if (Name == "ToolsMenu" || Name == "MacToolsMenu") return VtLoadResString(SDvMenuTools);
  if (Name == "MacWindowMenu") return VtLoadResString(SDvMenuWindow);
  if (Name == "HelpMenu" || Name == "MacHelpMenu") return VtLoadResString(SDvMenuHelp);
  if (Name == "MacMenu") return "\xEF\xA3\xBF";  // U+F8FF, the application menu's mark
  return {};
}

std::string TActions::MenuHint(std::string_view Name)
{
  // This menu's caption is a glyph, not a word, so its hint is given separately.
  if (Name == "MacMenu") return "Duvessa";
  return VtStripAmpersand(MenuCaption(Name));
}

// ---------------------------------------------------------------------------
// Command data

std::string CommandDataToStrDef(const TCommandData& Data, const TCommandData& Default, bool WriteAll)
{
  // A field equal to its default is left empty unless WriteAll is set, and StrToCommandDataDef
  // must read the fields in this same order.
  return VtFieldsToStr({
      VtShortcutToStrDef(Data.ShortCut, Default.ShortCut, WriteAll),
      VtBoolToStrDef(Data.InMenu, Default.InMenu, WriteAll),
      VtBoolToStrDef(Data.InToolbar, Default.InToolbar, WriteAll),
      Data.SecondaryShortCuts == Default.SecondaryShortCuts && !WriteAll ? std::string() : Data.SecondaryShortCuts,
  });
}

// Reads what CommandDataToStrDef wrote. An empty secondary field means the default, so having no
// secondary shortcuts has to be stored as the word "None", which AssignTo turns into an empty
// list.
TCommandData StrToCommandDataDef(std::string_view Text, const TCommandData& Default)
{
  const std::vector<std::string> fields = VtStrToFields(Text, 4);
  TCommandData result;
  // A text that names no shortcut (other than "None") keeps the default.
  result.ShortCut = VtStrToShortcutDef(fields[0], Default.ShortCut);
  // Zero means no shortcut, and it is accepted only when the text says "None" in any letter case.
  // A zero from any other text gives way to the default.
  if (result.ShortCut == 0 && !VtAsciiSameText(fields[0], NoSecondaryShortCuts)) result.ShortCut = Default.ShortCut;
  result.InMenu = VtStrToBoolDef(fields[1], Default.InMenu);
  result.InToolbar = VtStrToBoolDef(fields[2], Default.InToolbar);
  result.SecondaryShortCuts = fields[3].empty() ? Default.SecondaryShortCuts : fields[3];
  return result;
}

// Orders must be sorted by Command. Index is set even on a miss, to the place where the command
// would go: in 3, 7, 9, looking for 7 gives true and 1, looking for 8 gives false and 2, and
// looking for 10 gives false and 3.
bool CommandOrderFind(const TCommandOrderDynArray& Orders, std::int32_t Command, int& Index)
{
  const auto it = std::lower_bound(Orders.begin(), Orders.end(), Command,
                                   [](const TCommandOrder& Order, std::int32_t Key) { return Order.Command < Key; });
  Index = static_cast<int>(it - Orders.begin());
  return it != Orders.end() && it->Command == Command;
}

bool CommandOrderGetExists(const TCommandOrderDynArray& Orders, std::int32_t Command)
{
  int index;
  return CommandOrderFind(Orders, Command, index);
}

// A missing command gives CommandOrderAbsent, so a stored value equal to it could not be told from
// absence.
std::int32_t CommandOrderGetValue(const TCommandOrderDynArray& Orders, std::int32_t Command)
{
  int index;
  return CommandOrderFind(Orders, Command, index) ? Orders[static_cast<std::size_t>(index)].Value : CommandOrderAbsent;
}

// Inserting at the index of the failed search keeps the list sorted and free of duplicates, as
// CommandOrderFind needs.
void CommandOrderSetValue(TCommandOrderDynArray& Orders, std::int32_t Command, std::int32_t Value)
{
  int index;
  if (CommandOrderFind(Orders, Command, index))
    Orders[static_cast<std::size_t>(index)].Value = Value;
  else
    Orders.insert(Orders.begin() + index, TCommandOrder{Value, Command});
}

// ---------------------------------------------------------------------------
// The commands store

constinit const TVtPersistentClassRec TCommands::ClassRec = VtClassRec<TCommands>("TCommands");
// With constinit the record is ready before any dynamic initialisation, so static initialisers
// elsewhere can use it in any order.
constinit const TVtPersistentClassRec TViewCommands::ClassRec = VtClassRec<TViewCommands>("TViewCommands");

std::string TCommands::ClassTitle() const
{
  return {};
}

int TCommands::ImageIndex() const
{
  return -1;
}

std::string TViewCommands::ClassTitle() const
{
  // A module is created just for this answer and destroyed at the end of the statement; the title
  // is returned by value and outlives it.
  return ActionsClass()()->SessionClassTitle();
}

int TViewCommands::ImageIndex() const
{
  return ActionsClass()()->SessionClassImageIndex();
}

TPrefsManager* TCommands::GlobalManager() const
{
  return CommandsManager.get();
}

const std::vector<TCommandItem>& TCommands::ItemsList() const
{
  if (!FInitDone) Init();
  return FItems;
}

// Const because it fills the list on demand from ItemsList. Other code gets at the items through
// ItemsList, so the work is put off until someone asks.
void TCommands::Init() const
{
  if (!VtIsMainThread()) throw EVtAssertionFailed("Command items are built on the main thread");
  // Set before the work, not after: Find below goes through ItemsList, which would otherwise call
  // Init again without end.
  FInitDone = true;
  const std::vector<std::pair<std::string, std::string>> stored = std::exchange(FStoredItems, {});
  BuildItems();
  // The stored texts of the loads so far change nothing anyone has seen:
  // no change notice.
  for (const auto& [name, text] : stored) {
    int index;
    if (!Find(name, index)) continue;
    TCommandItem& item = FItems[static_cast<std::size_t>(index)];
    // Each text is read against the item's own default, not against the result of an earlier text.
    item.Data = StrToCommandDataDef(text, item.Default);
  }
}

// Without a factory or a module the list stays empty, and Init does not try again.
void TCommands::BuildItems() const
{
  const TActionsFactory factory = ActionsClass();
  if (!factory) return;
  const std::unique_ptr<TActions> actions = factory();
  if (!actions) return;
  // The categories tell which display filter modes the module can offer; modeDropDown is added
  // later by InitR, when it meets the button itself.
  const TDisplayFilterModes both{modeFavorites, modeToggles};
  for (const TUiAction* action : actions->Actions()) {
    if (action->Category() == "DropDown" || action->Category() == "Favorites")
      FDisplayFilterModes.Include(modeFavorites);
    else if (action->Category() == "Toggles")
      FDisplayFilterModes.Include(modeToggles);
    // Nothing further can be learned from categories once both modes are in the set.
    if (FDisplayFilterModes >= both) break;
  }
  InitR(*actions, actions->Tree.Root);
  // Comes after the walk to pick up actions that no node shows. Add returns the existing item for
  // the others, so the menu and toolbar flags the walk gave them stay.
  for (const TUiAction* action : actions->Actions()) Add(*action);
}

// Finds or inserts the action's item, and returns nullptr for an action of another scope. The
// pointer goes into FItems, so it holds only until the next insertion.
TCommandItem* TCommands::Add(const TUiAction& Action) const
{
  if (Action.Scope != Scope()) return nullptr;
  const auto it = std::lower_bound(FItems.begin(), FItems.end(), Action.Name(),
                                   [](const TCommandItem& Item, const std::string& Key) { return Item.Name < Key; });
  if (it != FItems.end() && it->Name == Action.Name()) return &*it;
  // Kept as an offset because the reserve below may move the items and leave the iterator
  // dangling.
  const auto position = it - FItems.begin();
  if (FItems.size() == FItems.capacity())
    FItems.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(FItems.size()), 10)));
  TCommandItem item;
  item.Data.SecondaryShortCuts = Action.SecondaryShortCutStr();
  item.Data.ShortCut = Action.ShortCut();
  item.Default = item.Data;
  item.Name = Action.Name();
  return &*FItems.insert(FItems.begin() + position, std::move(item));
}

// A node whose name yields no action of the module adds nothing.
void TCommands::AddFromNode(const TActions& Actions, const std::string& Name, bool InMenu, bool InToolbar) const
{
  const TUiAction* action = Actions.FindAction(Name);
  if (!action) return;
  TCommandItem* item = Add(*action);
  if (!item) return;
  // Only the flag of the place just met is written, so an action that has both a menu node and a
  // toolbar node ends up with both flags. The action's own permission still decides whether the
  // flag becomes true.
  if (InMenu) item->Data.InMenu = action->MenuAllowed;
  if (InToolbar) item->Data.InToolbar = action->ToolbarAllowed;
  // The default has to follow, or a freshly built item would already look like a change made by
  // the user.
  item->Default = item->Data;
}

// Walks the node tree depth first. Popup menus are skipped with everything beneath them, and a
// drop-down button handles its own children instead of recursing, so they do not count as menu
// items.
void TCommands::InitR(const TActions& Actions, const TUiActionNode& Node) const
{
  if (Node.Kind == actnPopupMenu) return;
  const std::string name = Actions.ActionName(Node);
  if (!name.empty()) {
    const bool inMenu = IsMenuNode(Node.Kind);
    AddFromNode(Actions, name, inMenu, !inMenu);
  }
  if (Node.Kind == actnSubmenuButton) {
    if (Node.Name == "DisplayFilters") FDisplayFilterModes.Include(modeDropDown);
    // The items of a drop-down button count as toolbar items.
    if (name.empty())
      for (const std::unique_ptr<TUiActionNode>& child : Node.Children) {
        const std::string childName = Actions.ActionName(*child);
        if (!childName.empty()) AddFromNode(Actions, childName, false, true);
      }
    return;
  }
  for (const std::unique_ptr<TUiActionNode>& child : Node.Children) InitR(Actions, *child);
}

// Like CommandOrderFind, sets Index to the insertion place on a miss. The first call may build the
// list, which is allowed on the main thread only.
bool TCommands::Find(std::string_view Name, int& Index) const
{
  const std::vector<TCommandItem>& items = ItemsList();
  const auto it = std::lower_bound(items.begin(), items.end(), Name,
                                   [](const TCommandItem& Item, std::string_view Key) { return Item.Name < Key; });
  Index = static_cast<int>(it - items.begin());
  return it != items.end() && it->Name == Name;
}

// Equal data returns early, so a change notice means a real change. The two PropChanging calls
// bracket the assignment, true before it and false after it.
void TCommands::SetData(int Index, const TCommandData& Data)
{
  TCommandData& current = const_cast<TCommandItem&>(Items(Index)).Data;
  if (current == Data) return;
  PropChanging(0, true);
  current = Data;
  PropChanging(0, false);
}

void TCommands::SetDataStrs(std::string_view Name, std::string_view Text)
{
  int index;
  if (Find(Name, index)) SetData(index, StrToCommandDataDef(Text, Items(index).Default));
}

void TCommands::SetDisplayFilterMode(TDisplayFilterMode Mode)
{
  const TDisplayFilterModes modes = DisplayFilterModes();
  // An unavailable mode falls back to the first available in the order drop-down, favorites,
  // toggles. If the set holds only modeToggles, asking for modeFavorites gives modeToggles; with
  // an empty set the result is modeDropDown.
  if (!modes.Contains(Mode)) {
    Mode = modeDropDown;
    for (TDisplayFilterMode m : {modeDropDown, modeFavorites, modeToggles})
      if (modes.Contains(m)) {
        Mode = m;
        break;
      }
  }
  if (Mode == FDisplayFilterMode) return;
  PropChanging(0, true);
  FDisplayFilterMode = Mode;
  PropChanging(0, false);
}

void TCommands::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  std::vector<std::pair<std::string, std::string>> stored;
  Filer.Find(CommandsItemsId);
  Filer.Down();
  {
    // Balances the Down above even when reading a text throws.
    const auto up = VtOnScopeExit([&] { Filer.Up(); });
    for (bool more = Filer.First(); more; more = Filer.Next())
      stored.emplace_back(Filer.GetCurId(), Filer.ReadStr({}, {}));
  }
  // Items not built yet start from the module's defaults: the texts wait.
  if (!FInitDone) {
    // A second read before the list is built replaces the waiting texts, so commands named only in
    // the earlier read start from their defaults.
    FStoredItems = std::move(stored);
    return;
  }
  const int count = Count();
  // Marks the commands the file names; the loop at the end puts the rest back to their defaults,
  // so nothing from before the read survives.
  std::vector<bool> seen(static_cast<std::size_t>(count), false);
  for (const auto& [name, text] : stored) {
    int index;
    if (!Find(name, index)) continue;
    SetData(index, StrToCommandDataDef(text, Items(index).Default));
    seen[static_cast<std::size_t>(index)] = true;
  }
  for (int i = 0; i < count; ++i)
    if (!seen[static_cast<std::size_t>(i)]) SetData(i, Items(i).Default);
}

void TCommands::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  Filer.Find(CommandsItemsId);
  Filer.Down();
  // Commands whose action is gone were dropped on reading; their children go now.
  std::vector<std::string> stale;
  int index;
  // The names are collected first and deleted after, so the filer's children do not change while
  // they are being walked. Find also builds the list if needed, which applies waiting texts before
  // they are written out again.
  for (bool more = Filer.First(); more; more = Filer.Next())
    if (!Find(Filer.GetCurId(), index)) stale.push_back(Filer.GetCurId());
  for (const std::string& name : stale) Filer.WriteDelete(name);
  for (const TCommandItem& item : ItemsList())
    Filer.WriteStr(item.Name, CommandDataToStrDef(item.Data, item.Default, Filer.WriteAll()), {});
  Filer.WriteSort();
  Filer.Up();
  Filer.WriteCleanup();
}

// Gives -1 for no action as well as for one without an item, so an index of 0 or more also proves
// that the action is not null.
int TCommands::IndexOfAction(const TUiAction* Action) const
{
  int index;
  return Action && Find(Action->Name(), index) ? index : -1;
}

// Shortcuts go onto the actions first, then visibility onto the menu bar's submenus, the toolbars
// and the popup menus. An action without an item keeps the shortcuts it has.
void TCommands::AssignTo(TActions& Actions, const IUiCommandsRoot& Root) const
{
  for (TUiAction* action : Actions.Actions()) {
    int index;
    if (!Find(action->Name(), index)) continue;
    const TCommandData& data = Items(index).Data;
    action->SetShortCut(data.ShortCut);
    if (data.SecondaryShortCuts == NoSecondaryShortCuts)
      action->SecondaryShortCuts().Clear();
    else
      action->SetSecondaryShortCutStr(data.SecondaryShortCuts);
  }
  if (const IUiMainMenu* menu = Root.MainMenu())
    for (IUiMenuItem* item : menu->Items())
      if (auto* submenu = dynamic_cast<IUiSubmenuItem*>(item)) SubmenuRule(Actions, *submenu);
  for (IUiElement* component : Root.Components()) {
    if (auto* toolbar = dynamic_cast<IUiToolbar*>(component))
      ToolbarRule(Actions, *toolbar);
    else if (auto* popup = dynamic_cast<IUiPopupMenu*>(component))
      MenuItemsRule(Actions, popup->Items());
  }
}

void TCommands::MenuItemsRule(const TActions& Actions, const std::vector<IUiMenuItem*>& Items) const
{
  for (IUiMenuItem* item : Items) {
    const int index = IndexOfAction(item->Action());
    // An item shows when the user wants it in menus and the module does not hide it for a disjoint
    // state. Items without a command keep their wanted state.
    if (index >= 0)
      item->SetWantVisible(this->Items(index).Data.InMenu && !(Actions.Disjoint && Actions.DisjointHide(*item->Action())));
    if (auto* submenu = dynamic_cast<IUiSubmenuItem*>(item))
      SubmenuRule(Actions, *submenu);
    else
      item->UpdateVisible();
  }
}

// The children are settled first, since the submenu's own visibility depends on theirs.
void TCommands::SubmenuRule(const TActions& Actions, IUiSubmenuItem& Submenu) const
{
  const std::vector<IUiMenuItem*> items = Submenu.Items();
  MenuItemsRule(Actions, items);
  // A submenu that fills itself at run time may be shown with no visible child. Otherwise one
  // visible child with an action is needed, so items without an action cannot keep it open.
  bool shown = Submenu.Action() ? Submenu.Action()->DynVisible : Actions.MenuDynVisible(Submenu.Name());
  for (const IUiMenuItem* item : items)
    if (item->Action() && item->Visible()) shown = true;
  Submenu.SetHasVisibleItems(shown);
  Submenu.UpdateVisible();
}

void TCommands::ToolbarRule(const TActions& Actions, IUiToolbar& Toolbar) const
{
  bool anyVisible = false;
  for (IUiToolControl* control : Toolbar.Controls()) {
    const int index = IndexOfAction(control->Action());
    if (auto* plain = dynamic_cast<IUiPlainToolControl*>(control)) {
      if (index >= 0) {
        const bool visible = Items(index).Data.InToolbar && control->Action()->Visible();
        plain->SetVisible(visible);
        // A combo box has a companion control that must appear and vanish with it.
        if (auto* combo = dynamic_cast<IUiComboBox*>(control)) combo->SetCompanionVisible(visible);
      }
    } else if (auto* button = dynamic_cast<IUiToolButton*>(control)) {
      auto* dropDown = dynamic_cast<IUiSubmenuButton*>(button);
      if (dropDown && Actions.DropdownBtnIsRadio(dropDown->Name())) {
        // The items of the display filters' button count only in drop-down mode; in another mode
        // they are all unwanted. Other radio buttons do not depend on the mode.
        const bool modeShows = dropDown->Name() != DisplayFiltersBtnName || FDisplayFilterMode == modeDropDown;
        bool anyItem = false;
        for (IUiMenuItem* item : dropDown->Items()) {
          const int itemIndex = IndexOfAction(item->Action());
          if (itemIndex >= 0) item->SetWantVisible(Items(itemIndex).Data.InToolbar && modeShows);
          item->UpdateVisible();
          anyItem = anyItem || item->Visible();
        }
        button->SetWantVisible(anyItem);
      } else if (index >= 0) {
        // The category ties a button to the display filter modes: "Favorites" buttons show in
        // drop-down and favorites mode, "DropDown" ones in favorites mode only, "Toggles" ones in
        // toggles mode only. The user's toolbar choice must agree as well.
        const std::string& category = control->Action()->Category();
        bool allowed = true;
        if (category == "DropDown")
          allowed = FDisplayFilterMode == modeFavorites;
        else if (category == "Favorites")
          allowed = FDisplayFilterMode == modeDropDown || FDisplayFilterMode == modeFavorites;
        else if (category == "Toggles")
          allowed = FDisplayFilterMode == modeToggles;
        button->SetWantVisible(allowed && Items(index).Data.InToolbar);
      }
      button->UpdateVisible();
    }
    // Read after the control was updated, so the toolbar is wanted only if something on it really
    // shows.
    if (control->Visible()) anyVisible = true;
  }
  Toolbar.SetListWantVisible(anyVisible);
}

// ---------------------------------------------------------------------------
// The commands file

TCommandsClassList& GetCommandsClasses()
{
  // A local static is created on the first call, so classes can be listed during static
  // initialisation whatever the order of the source files.
  static TCommandsClassList list;
  return list;
}

TCommandsManager::TCommandsManager() : TPrefsManager(skCommands, GetCommandsClasses()) {}

// GlobalManager hands out this pointer without ownership, and it is null until a manager is
// created.
std::unique_ptr<TCommandsManager> CommandsManager;

// These references start out null, so code that uses one before it is assigned must allow for
// that.
TVtPersistentClass DvCommandsClass = nullptr;
TVtPersistentClass SessionCommandsClass = nullptr;
TVtPersistentClass HomeCommandsClass = nullptr;
TVtPersistentClass DirCompareCommandsClass = nullptr;
TVtPersistentClass DirMergeCommandsClass = nullptr;
TVtPersistentClass DirSyncCommandsClass = nullptr;
TVtPersistentClass TextCompareCommandsClass = nullptr;
TVtPersistentClass TextMergeCommandsClass = nullptr;
TVtPersistentClass HexCompareCommandsClass = nullptr;
TVtPersistentClass MediaCompareCommandsClass = nullptr;
TVtPersistentClass PixCompareCommandsClass = nullptr;
TVtPersistentClass RegCompareCommandsClass = nullptr;
TVtPersistentClass TableCompareCommandsClass = nullptr;
TVtPersistentClass VerCompareCommandsClass = nullptr;
TVtPersistentClass XMLCompareCommandsClass = nullptr;
TVtPersistentClass TextEditCommandsClass = nullptr;
TVtPersistentClass TextPatchCommandsClass = nullptr;
