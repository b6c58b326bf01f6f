// The program's menus: the main menu of the windows, context menus and the
// items the command modules build from their action trees.
//
// Items are lcl's menu items (a QAction each, a QMenu for an item with
// items). Shortcuts show as text after a tab ("Ctrl+W", Qt's native text),
// never in Qt's shortcut map: the action lists and the forms resolve keys.
// Items of popup menus show no shortcut.
//
// A group of alternates (MacDynGroup: "Minimize" and "Minimize All") has no
// counterpart in Qt's menus: every item of the group shows as an ordinary
// item with its own shortcut text. Mark shows the on state with the check
// indicator (mimCheck) or the bullet and diamond pictures.
//
// Dynamic items (recent sessions, windows ...) are named "_dynamic", a
// nine-digit serial number and their group's name, and ClearDyn frees the
// items of one group:
//
//   UiAddDyn(*Menu, "Recent", "Session 1", "", VtMethod<&TMyForm::RecentClick>(this), 0);
//   UiClearDyn(*Menu, "Recent");
//
// The commands store sees items and menus through the small interfaces of
// DvActions.h (IUiMenuItem ...): each item and menu answers its face for them
// (Commands()), which reads and sets the item itself. An item's wanted
// visibility lives there.
#pragma once

#include "DvActions.h"
#include "LclMenus.h"

class QWidget;
class TCustomForm;

#include <memory>
#include <vector>

#include <string>
#include <string_view>

class TCustomForm;
class TCustomImageList;

enum TUiMenuItemMark : std::uint8_t { mimNone, mimBullet, mimCheck, mimDiamond };

// Item texts with the shortcut text: no text for the items of popup menus.
class TUiWSMenuItem : public TWSMenuItem {
public:
  void SetShortCut(TMenuItem& Item, TShortCut ShortCut) const override;
};

class TUiMenuItem : public TMenuItem {
public:
  explicit TUiMenuItem(TComponent* AOwner);
  ~TUiMenuItem() override;

  void Init(const std::string& ACaption, const std::string& AHint, TNotifyEvent AOnClick, std::intptr_t ATag = 0,
            int AGroupIndex = 0);
  // From a TUiMenuItem: Action, Caption, GroupIndex, ImageIndex,
  // WantVisible and OnClick, in this order; from another item its caption,
  // states, image, shortcut, hint, group and OnClick.
  using TMenuItem::Assign;
  virtual void Assign(const TMenuItem& Source);

  // One of a group of alternates; the group starts at an item with
  // MacDynGroupBreak. Stored and followed from the action; the items show as
  // ordinary ones.
  bool MacDynGroup() const { return FMacDynGroup; }
  void SetMacDynGroup(bool Value);
  bool MacDynGroupBreak() const { return FMacDynGroupBreak; }
  void SetMacDynGroupBreak(bool Value);
  TShiftState MacDynShiftState() const { return FMacDynShiftState; }
  void SetMacDynShiftState(TShiftState Value);
  // The picture of the on state; any mark but mimNone shows the item on.
  TUiMenuItemMark Mark() const { return FMark; }
  void SetMark(TUiMenuItemMark Value);
  // The visibility the owning code wants; UpdateVisible combines it with
  // the command action's.
  bool WantVisible() const { return Commands().WantVisible(); }
  void SetWantVisible(bool Value) { Commands().SetWantVisible(Value); }
  // Visible := WantVisible and the command action (if any) is visible;
  // a submenu also needs HasVisibleItems.
  void UpdateVisible() { Commands().UpdateVisible(); }
  // The command action linked (nullptr for none or another kind of action).
  TUiAction* CommandAction() const;

  // The item as the commands store sees it (an IUiSubmenuItem for a
  // submenu), made on first use.
  IUiMenuItem& Commands() const;

  // No default item here: always false, setting it does nothing.
  bool GetDefault() const { return false; }
  void SetDefault(bool /*Value*/) {}

  const TWSMenuItem& WSClass() const override;

protected:
  void HandleChanged() override;
  // Also the alternate values of a command action: each one unless
  // CheckDefaults and the item's own is set already; the item's visibility
  // then follows UpdateVisible.
  void ActionChange(TBasicAction* Sender, bool CheckDefaults) override;
  std::unique_ptr<TMenuActionLink> CreateActionLink() override;
  // Makes the face Commands answers.
  virtual std::unique_ptr<IUiMenuItem> CreateCommands();

private:
  bool FMacDynGroup = false;
  bool FMacDynGroupBreak = false;
  TShiftState FMacDynShiftState;
  TUiMenuItemMark FMark = mimNone;
  mutable std::unique_ptr<IUiMenuItem> FCommands;
};

// The item behind a face of the commands store (nullptr for another face).
TUiMenuItem* UiMenuItemOf(IUiMenuItem* Item);
// The faces of M's TUiMenuItem items, in order (other items left out).
std::vector<IUiMenuItem*> UiCommandsItems(const TMenuItem& M);

// Also passes a command action's alternate values to its item while the
// item's value is still the action's; there is no default item here.
class TUiMenuItemActionLink : public TMenuActionLink {
public:
  explicit TUiMenuItemActionLink(TUiMenuItem* AClient) : TMenuActionLink(AClient), FItem(AClient) {}

  bool IsDefaultLinked() const { return false; }
  bool IsMacDynGroupLinked() const;
  bool IsMacDynShiftStateLinked() const;
  void SetDefault(bool /*Value*/) override {}
  void SetMacDynGroup(bool Value) override;
  void SetMacDynShiftState(TShiftState Value) override;

private:
  TUiMenuItem* FItem;
};

// A separator line: caption "-", hint " ".
class TUiSeparatorItem : public TMenuItem {
public:
  explicit TUiSeparatorItem(TComponent* AOwner);
  // From another separator only its GroupIndex; from another item also its
  // caption, hint and visibility.
  using TMenuItem::Assign;
  void Assign(const TMenuItem& Source);
};

// An item with a menu of its own that always has a QMenu: while it has no
// items, a placeholder item (owned by it) is its only child, which Count
// and Items never report.
class TUiSubmenuItem : public TUiMenuItem {
public:
  explicit TUiSubmenuItem(TComponent* AOwner);

  int Count() const override;
  void Insert(int Index, TMenuItem* Item) override;
  void Delete(int Index) override;
  void Clear() override;

  TMenuItem* Placeholder() const { return FPlaceholder; }
  bool HasPlaceholder() const { return FHasPlaceholder; }
  // Set by the commands' rules: whether any item of it wants to show (or
  // it is filled at run time). Without, UpdateVisible hides it.
  bool HasVisibleItems() const { return Commands().HasVisibleItems(); }
  void SetHasVisibleItems(bool Value) { Commands().SetHasVisibleItems(Value); }
  IUiSubmenuItem& Commands() const { return static_cast<IUiSubmenuItem&>(TUiMenuItem::Commands()); }

protected:
  std::unique_ptr<IUiMenuItem> CreateCommands() override;

private:
  TMenuItem* FPlaceholder = nullptr;  // owned as a component
  bool FHasPlaceholder = false;
  bool FInserting = false;
};

class TUiMainMenu : public TMainMenu {
public:
  explicit TUiMainMenu(TComponent* AOwner);

  // The owner the menu was made with; a form that lets go of the menu gives
  // it back to it.
  TComponent* InitialOwner() const { return FInitialOwner; }
  void SetImages(TCustomImageList* Value);
  // Shows the menu's top items in the menu bar of Form, the window being
  // activated (nullptr: the screen's active form; nothing without one).
  void AttachToMenuBar(TCustomForm* Form = nullptr);

  // A form's menu; otherwise the first TUiMainMenu AComponent owns; for a
  // frame without one, the menu of its top-level form; else nullptr.
  static TUiMainMenu* Get(const TComponent* AComponent);

  // The menu as the commands store sees it.
  IUiMainMenu& Commands() const { return *FCommands; }

protected:
  // Forgets the initial owner when it is freed.
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TComponent* FInitialOwner;  // observed by free notification
  std::unique_ptr<IUiMainMenu> FCommands;
};

// A link at the right end of its form's menu bar (the bar's corner widget,
// TCustomForm::SetMenuBarCorner): the caption as plain text in the
// palette's link colour, underlined; a click raises OnClick. Hidden until
// shown; freed with the form.
class TUiMenuBarLink : public TComponent {
public:
  explicit TUiMenuBarLink(TCustomForm* AOwner);
  ~TUiMenuBarLink() override;

  std::string Caption() const;
  void SetCaption(const std::string& Value);
  void SetHint(const std::string& Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  QWidget* Widget() const;

  TNotifyEvent OnClick;

private:
  class TLabel;
  TCustomForm* FForm;
  TLabel* FLabel;  // owned: the bar only shows it
  bool FVisible = false;
};

class TUiPopupMenu : public TPopupMenu {
public:
  explicit TUiPopupMenu(TComponent* AOwner);
  ~TUiPopupMenu() override;

  void SetImages(TCustomImageList* Value);
  // False when no item has the shortcut or the item has an action (the
  // action lists resolve those); otherwise the item is clicked as usual.
  bool IsShortCut(TShortCut ShortCut) override;

  IUiPopupMenu& Commands() const { return *FCommands; }

private:
  std::unique_ptr<IUiPopupMenu> FCommands;
};

// A window or module for the commands store: the TUiMainMenu of Get(Root),
// and the components Root owns, each popup menu as its face and any
// component that is an IUiElement itself.
class TUiCommandsRoot : public IUiCommandsRoot {
public:
  explicit TUiCommandsRoot(const TComponent& ARoot) : FRoot(ARoot) {}
  IUiMainMenu* MainMenu() const override;
  std::vector<IUiElement*> Components() const override;

private:
  const TComponent& FRoot;
};

// Dynamic items of any menu item M.
// Names X "_dynamic" + the next serial number (nine digits) + Group when
// Group is not empty, then inserts X at Index (below 0: the end).
void UiAddDynEx(TMenuItem& M, std::string_view Group, int Index, TMenuItem* X);
// A new TUiMenuItem owned by M's owner, with Init's values.
TUiMenuItem* UiAddDyn(TMenuItem& M, std::string_view Group, const std::string& Caption, const std::string& Hint,
                      TNotifyEvent OnClick, std::intptr_t Tag, int Index = -1, int GroupIndex = 0);
TUiMenuItem* UiAddDynRadio(TMenuItem& M, std::string_view Group, const std::string& Caption, const std::string& Hint,
                           bool Checked, TNotifyEvent OnClick, std::intptr_t Tag, int Index = -1, int GroupIndex = 0);
TUiSubmenuItem* UiAddDynSubmenu(TMenuItem& M, std::string_view Group, const std::string& Caption,
                                const std::string& Hint, TNotifyEvent OnClick, std::intptr_t Tag, int Index = -1);
TUiSeparatorItem* UiAddDynSeparator(TMenuItem& M, std::string_view Group, int Index = -1);
// Frees, last first, the items of M named exactly "_dynamic", nine digits
// and Group.
void UiClearDyn(TMenuItem& M, std::string_view Group);
// Whether Name is a dynamic item's name of Group.
bool UiIsDynName(std::string_view Name, std::string_view Group);
