// Actions modules and the commands store.
//
// Every view kind has an actions module (TActions): its command actions, the
// layout of its main menu and toolbar as an action tree, and a few hooks. The
// user changes, per view kind, each command's shortcut, its secondary
// shortcuts and whether it shows in the menus and on the toolbar; a commands
// object (TCommands) keeps those changes in the commands file and applies
// them to a live module and to the menus and toolbars of a window.
//
// Nothing here knows a widget: menus and toolbars are reached through the
// small interfaces IUiMenuItem, IUiSubmenuItem, IUiPopupMenu, IUiMainMenu,
// IUiToolbar and its controls, which the GUI's widgets implement.
//
// A view kind declares its commands class and registers it in the commands
// file's class list (DvPrefs.h):
//
//   class TTextCompareCommands : public TVtPersistentOf<TTextCompareCommands, TCommands> {
//   public:
//     static const TVtPersistentClassRec ClassRec;
//     using TVtPersistentOf::TVtPersistentOf;
//     TActionsFactory ActionsClass() const override { return &NewTextCompareActions; }
//   };
//   // With display filters: the published mode with the view's own default.
//   constinit const TVtPersistentClassRec TTextCompareCommands::ClassRec = VtClassRec<TTextCompareCommands>(
//       "TTextCompareCommands", [] {
//         return VtProps(VtProp<&TTextCompareCommands::FDisplayFilterMode>("DisplayFilterMode", DisplayFilterModeInfo)
//                            .Default(modeFavorites));
//       });
//   const TPrefsClassRegistration<TTextCompareCommands> TTextCompareCommandsRegistration(GetCommandsClasses());
#pragma once

#include "DvPrefs.h"
#include "UiActionTree.h"
#include "UiActions.h"
#include "VtShortCuts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TStringList;

inline constexpr TVtResourceString SDvMenuSession{"dvactions.smenusession", "&Session"};
inline constexpr TVtResourceString SDvMenuActions{"dvactions.smenuactions", "&Actions"};
inline constexpr TVtResourceString SDvMenuFile{"dvactions.smenufile", "&File"};
inline constexpr TVtResourceString SDvMenuEdit{"dvactions.smenuedit", "&Edit"};
inline constexpr TVtResourceString SDvMenuSearch{"dvactions.smenusearch", "Sea&rch"};
inline constexpr TVtResourceString SDvMenuView{"dvactions.smenuview", "&View"};
inline constexpr TVtResourceString SDvMenuTools{"dvactions.smenutools", "&Tools"};
inline constexpr TVtResourceString SDvMenuWindow{"dvactions.smenuwindow", "Window"};
inline constexpr TVtResourceString SDvMenuHelp{"dvactions.smenuhelp", "&Help"};

// ---------------------------------------------------------------------------
// What the rules need of menus and toolbars (implemented by the GUI)

// Anything a menu, a toolbar or a window holds; identified by dynamic type.
class IUiElement {
public:
  virtual ~IUiElement() = default;
};

// Whether an element with a wanted-visible flag shows: the flag and, with a
// command action, the action's Visible.
inline bool UiShownFor(bool WantVisible, const TUiAction* Action)
{
  return WantVisible && (!Action || Action->Visible());
}

class IUiMenuItem : public IUiElement {
public:
  bool WantVisible() const { return FWantVisible; }
  void SetWantVisible(bool Value) { FWantVisible = Value; }
  virtual void UpdateVisible() { SetShown(UiShownFor(FWantVisible, Action())); }

  virtual std::string Name() const = 0;
  // The command action behind it; nullptr for none (or another kind of action).
  virtual TUiAction* Action() const = 0;
  virtual bool Visible() const = 0;

protected:
  virtual void SetShown(bool Value) = 0;

private:
  bool FWantVisible = true;
};

// A menu item with a menu of its own.
class IUiSubmenuItem : public IUiMenuItem {
public:
  // Set by the commands store: whether it has items to show (or is filled at
  // run time). Without, it is hidden whatever WantVisible says.
  bool HasVisibleItems() const { return FHasVisibleItems; }
  void SetHasVisibleItems(bool Value) { FHasVisibleItems = Value; }
  void UpdateVisible() override { SetShown(FHasVisibleItems && UiShownFor(WantVisible(), Action())); }

  // Separators and other entries that are no IUiMenuItem may be left out.
  virtual std::vector<IUiMenuItem*> Items() const = 0;

private:
  bool FHasVisibleItems = true;
};

// A context menu owned by a window.
class IUiPopupMenu : public IUiElement {
public:
  virtual std::vector<IUiMenuItem*> Items() const = 0;
};

class IUiMainMenu : public IUiElement {
public:
  virtual std::vector<IUiMenuItem*> Items() const = 0;
};

// A control of a toolbar.
class IUiToolControl : public IUiElement {
public:
  virtual std::string Name() const = 0;
  virtual TUiAction* Action() const = 0;
  virtual bool Visible() const = 0;
};

// A control whose visibility the rules set directly.
class IUiPlainToolControl : public IUiToolControl {
public:
  virtual void SetVisible(bool Value) = 0;
};

class IUiComboBox : public IUiPlainToolControl {
public:
  // Shows or hides the control linked to the combo box (its label), if any.
  virtual void SetCompanionVisible(bool Value) = 0;
};

class IUiTreeButton : public IUiPlainToolControl {};

class IUiToolButton : public IUiToolControl {
public:
  bool WantVisible() const { return FWantVisible; }
  void SetWantVisible(bool Value) { FWantVisible = Value; }
  void UpdateVisible() { SetShown(UiShownFor(FWantVisible, Action())); }

protected:
  virtual void SetShown(bool Value) = 0;

private:
  bool FWantVisible = true;
};

// A drop-down tool button.
class IUiSubmenuButton : public IUiToolButton {
public:
  virtual std::vector<IUiMenuItem*> Items() const = 0;
};

class IUiToolbar : public IUiElement {
public:
  virtual std::vector<IUiToolControl*> Controls() const = 0;
  virtual void SetListWantVisible(bool Value) = 0;
};

// A window as the commands see it: its main menu and the components it owns.
class IUiCommandsRoot {
public:
  virtual ~IUiCommandsRoot() = default;
  // nullptr when the window has no main menu.
  virtual IUiMainMenu* MainMenu() const = 0;
  // In order; toolbars and popup menus among them get the commands' rules.
  virtual std::vector<IUiElement*> Components() const = 0;
};

// ---------------------------------------------------------------------------
// Actions modules

// The base of every view kind's actions module.
class TActions {
public:
  TActions();
  TActions(const TActions&) = delete;
  TActions& operator=(const TActions&) = delete;
  virtual ~TActions();

  // The module's actions, in order (the list frees them).
  TUiActionList List{nullptr};
  // The menu and toolbar layout.
  TUiActionTree Tree{nullptr};
  // Set by a view while its comparison is disjoint.
  bool Disjoint = false;

  // Appends an action and answers it.
  TUiAction& AddAction(const std::string& Name, const std::string& Category = {});
  // The command actions of List, in order.
  std::vector<TUiAction*> Actions() const;
  // The action of that name; nullptr when there is none.
  TUiAction* FindAction(std::string_view Name) const;

  // Whether a menu item of Action is hidden while Disjoint is set.
  virtual bool DisjointHide(const TUiAction& Action) const;
  // The view font property that the module's font commands change; -1 for none.
  virtual int DisplayFontProp() const;
  // Whether the items of the drop-down toolbar button Name behave as radio items.
  virtual bool DropdownBtnIsRadio(std::string_view Name) const;
  // Whether the submenu Name is filled at run time and shown even without visible items.
  virtual bool MenuDynVisible(std::string_view Name) const;
  // Whether the view shows a toolbar.
  virtual bool SupportsToolbar() const;
  // The title (without its accelerator) and image of the session kind whose
  // commands the module keeps; empty and -1 when it keeps none.
  virtual std::string SessionClassTitle() const;
  virtual int SessionClassImageIndex() const;

  // The name of the action behind a tree node; empty for nodes without one.
  std::string ActionName(const TUiActionNode& Node) const;
  // The caption of a top-level menu by its component name; empty for others.
  static std::string MenuCaption(std::string_view Name);
  static std::string MenuHint(std::string_view Name);
};

using TActionsFactory = std::unique_ptr<TActions> (*)();

// ---------------------------------------------------------------------------
// Command data

struct TCommandData {
  bool InMenu = false;
  std::string SecondaryShortCuts;  // stored text; "None" for an explicitly empty list
  TShortCut ShortCut = 0;
  bool InToolbar = false;

  bool operator==(const TCommandData&) const = default;
};

struct TCommandItem {
  TCommandData Data;     // current values
  TCommandData Default;  // the module's own values
  std::string Name;      // the action's name
};

struct TCommandOrder {
  std::int32_t Value = 0;
  std::int32_t Command = 0;
};
using TCommandOrderDynArray = std::vector<TCommandOrder>;  // sorted by Command

// How a view offers its display filters.
enum TDisplayFilterMode : std::uint8_t { modeDropDown, modeFavorites, modeToggles };
using TDisplayFilterModes = TVtSet<TDisplayFilterMode>;
inline constexpr std::string_view DisplayFilterModeNames[] = {"modeDropDown", "modeFavorites", "modeToggles"};
inline constexpr TVtEnumTypeInfo DisplayFilterModeInfo{"TDisplayFilterMode", DisplayFilterModeNames};

// The stored text of command data: shortcut, in-menu flag, on-toolbar flag and
// secondary shortcuts joined by ";", each empty when it equals Default (all
// written with WriteAll), trailing empty fields dropped.
std::string CommandDataToStrDef(const TCommandData& Data, const TCommandData& Default, bool WriteAll);
// The data of a stored text; an empty or unreadable field gives Default's.
TCommandData StrToCommandDataDef(std::string_view Text, const TCommandData& Default);

// Orders by command for the customisation page.
bool CommandOrderFind(const TCommandOrderDynArray& Orders, std::int32_t Command, int& Index);
bool CommandOrderGetExists(const TCommandOrderDynArray& Orders, std::int32_t Command);
// The stored value; 2147483647 when absent.
std::int32_t CommandOrderGetValue(const TCommandOrderDynArray& Orders, std::int32_t Command);
void CommandOrderSetValue(TCommandOrderDynArray& Orders, std::int32_t Command, std::int32_t Value);

// ---------------------------------------------------------------------------
// The commands store

// The customisations of one actions module, stored as the class's element of
// the commands file: a child "Items" with one child per command that differs
// from the module, named after the action, its value the command data text.
class TCommands : public TVtPersistentOf<TCommands, TPrefs> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  // Makes a temporary instance of the module.
  virtual TActionsFactory ActionsClass() const = 0;
  virtual std::string ClassTitle() const;
  virtual int ImageIndex() const;
  // Only actions whose Scope equals it belong to the class.
  virtual std::string Scope() const = 0;

  // The items are built from a temporary module on first use (a class
  // cannot ask its own virtuals while it is being constructed), once, on
  // the main thread. Loading only keeps the stored texts until then, so a
  // run that shows no window and runs no script never builds a module.
  int Count() const { return static_cast<int>(ItemsList().size()); }
  const TCommandItem& Items(int Index) const { return ItemsList()[static_cast<std::size_t>(Index)]; }
  // Bisection by name (byte order); Index is the position or the insertion position.
  bool Find(std::string_view Name, int& Index) const;
  // Replaces the item's data when it differs, in one change of property 0.
  void SetData(int Index, const TCommandData& Data);
  // The named item's data from a stored text read against its default.
  void SetDataStrs(std::string_view Name, std::string_view Text);

  TDisplayFilterMode DisplayFilterMode() const { return FDisplayFilterMode; }
  TDisplayFilterModes DisplayFilterModes() const
  {
    ItemsList();
    return FDisplayFilterModes;
  }
  // A mode the module lacks becomes its lowest one (modeDropDown when it has none).
  void SetDisplayFilterMode(TDisplayFilterMode Mode);

  // Applies the stored data to a live module and to the main menu, popup
  // menus and toolbars of Root.
  void AssignTo(TActions& Actions, const IUiCommandsRoot& Root) const;

  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;

protected:
  TPrefsManager* GlobalManager() const override;

  // For the classes that publish it as "DisplayFilterMode".
  TDisplayFilterMode FDisplayFilterMode = modeDropDown;

private:
  const std::vector<TCommandItem>& ItemsList() const;
  void Init() const;
  void BuildItems() const;
  void InitR(const TActions& Actions, const TUiActionNode& Node) const;
  TCommandItem* Add(const TUiAction& Action) const;
  void AddFromNode(const TActions& Actions, const std::string& Name, bool InMenu, bool InToolbar) const;
  // The item of an element's command action; -1 for none.
  int IndexOfAction(const TUiAction* Action) const;
  void MenuItemsRule(const TActions& Actions, const std::vector<IUiMenuItem*>& Items) const;
  void SubmenuRule(const TActions& Actions, IUiSubmenuItem& Submenu) const;
  void ToolbarRule(const TActions& Actions, IUiToolbar& Toolbar) const;

  mutable bool FInitDone = false;
  mutable std::vector<TCommandItem> FItems;  // sorted by Name
  // Until the items are built: the stored (name, command data text) pairs
  // of the last load, applied when they are.
  mutable std::vector<std::pair<std::string, std::string>> FStoredItems;
  mutable TDisplayFilterModes FDisplayFilterModes;
};

// The commands of one view kind: actions of the empty scope, titled and
// pictured by the session kind of the module (a temporary one is made).
class TViewCommands : public TVtPersistentOf<TViewCommands, TCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  std::string ClassTitle() const override;
  int ImageIndex() const override;
  std::string Scope() const override { return {}; }
};

// ---------------------------------------------------------------------------
// The commands file

class TCommandsClassList : public TPrefsClassList {};

// The classes of the commands file; made on first use.
TCommandsClassList& GetCommandsClasses();

class TCommandsManager : public TPrefsManager {
public:
  TCommandsManager();
};

// Made and loaded by the application at start-up, reset at shutdown.
extern std::unique_ptr<TCommandsManager> CommandsManager;

// The commands classes of the view kinds; nullptr when a kind is not built in.
extern TVtPersistentClass DvCommandsClass;
extern TVtPersistentClass SessionCommandsClass;
extern TVtPersistentClass HomeCommandsClass;
extern TVtPersistentClass DirCompareCommandsClass;
extern TVtPersistentClass DirMergeCommandsClass;
extern TVtPersistentClass DirSyncCommandsClass;
extern TVtPersistentClass TextCompareCommandsClass;
extern TVtPersistentClass TextMergeCommandsClass;
extern TVtPersistentClass HexCompareCommandsClass;
extern TVtPersistentClass MediaCompareCommandsClass;
extern TVtPersistentClass PixCompareCommandsClass;
extern TVtPersistentClass RegCompareCommandsClass;
extern TVtPersistentClass TableCompareCommandsClass;
extern TVtPersistentClass VerCompareCommandsClass;
extern TVtPersistentClass XMLCompareCommandsClass;
extern TVtPersistentClass TextEditCommandsClass;
extern TVtPersistentClass TextPatchCommandsClass;
