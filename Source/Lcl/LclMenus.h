// Menus: the main menu of a form, popup menus, and their items.
//
// A menu item keeps its own state (caption, checked, enabled ...); its
// QAction (Handle) is made when first needed and follows. An item with items
// of its own also has a QMenu, set as its action's menu; the root item of a
// menu (Items) always has one. A popup menu shows that QMenu; a main menu's
// top items go into the QMenuBar of every form that shows it
// (LclFillMenuBar), the same QActions in each bar.
//
//   auto* menu = new TPopupMenu(Form);
//   auto* item = new TMenuItem(Form);
//   item->SetCaption("&Copy");
//   item->SetShortCut(ShortCut(VK_A + 2, {ssCtrl}));
//   item->OnClick = VtMethod<&TForm1::CopyClick>(Form);
//   menu->Items()->Add(item);
//   menu->Popup(X, Y);
//
// Shortcuts are text only: an item's shortcut shows after a tab in its
// action's text (QMenu draws it right-aligned) and is never registered with
// Qt; keys reach items through IsShortCut, which the forms call. Captions
// keep their mnemonics ("&File"): a menu bar opens its menus with Alt and
// the letter, which the key dispatch leaves to it.
// Radio items with the same GroupIndex under one parent are an exclusive
// group; a Default item shows in bold; images come from the menu's Images.
//
// Ownership: an item belongs to its TComponent owner (usually the form); its
// parent item only places it. Freeing an item takes it out of its parent and
// frees its own items; Clear frees them too, Delete only takes one out. An
// item may be freed from its own click handler: the menu finishes the click
// without touching it (Qt objects freed during a click go on the next pass of
// the event loop).
#pragma once

#include "LclActions.h"
#include "LclTypes.h"
#include "VtComponent.h"

#include <memory>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QObject;
class QString;
class TChangeLink;
class TCustomImageList;
class TMainMenu;
class TMenu;
class TMenuActionLink;
class TMenuItem;
struct TLMKey;

// Frees a Qt object of a menu: at once, or on the next pass of the event loop
// while a menu click runs (the object may be the one Qt is delivering).
struct TLclMenuQtDeleter {
  void operator()(QObject* Object) const;
};

// The widget-set side of a menu item class: makes the item's QAction and
// shows its shortcut. Item classes answer their own through
// TMenuItem::WSClass.
class TWSMenuItem {
public:
  virtual ~TWSMenuItem() = default;
  // Makes the item's QAction (owned by the item, which then pushes its
  // state into it, the text through SetShortCut).
  virtual QAction* CreateHandle(TMenuItem& Item) const;
  // Shows ShortCut after a tab in the action's text (nothing for 0); never
  // registers it with Qt.
  virtual void SetShortCut(TMenuItem& Item, TShortCut ShortCut) const;
};

class TMenuItem : public TComponent {
public:
  explicit TMenuItem(TComponent* AOwner);
  // Leaves its parent, frees its own items and its action link.
  ~TMenuItem() override;

  // "-" makes a separator line.
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  // Checking a radio item unchecks the radio items of its group.
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  bool RadioItem() const { return FRadioItem; }
  void SetRadioItem(bool Value);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int Value);
  TImageIndex ImageIndex() const { return FImageIndex; }
  void SetImageIndex(TImageIndex Value);
  TShortCut ShortCut() const { return FShortCut; }
  virtual void SetShortCut(TShortCut Value);
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value) { FHint = Value; }
  bool Default() const { return FDefault; }
  void SetDefault(bool Value);

  // Runs OnClick, or executes the action when OnClick is not set or is the
  // action's OnExecute; nothing for a disabled item. The menu calls it for a
  // click and when the item's own menu opens.
  virtual void Click();
  TNotifyEvent OnClick;
  void ClearEvents() override { TComponent::ClearEvents(); OnClick = {}; }

  // The linked action (nullptr: none): the item takes its caption, checked,
  // enabled and visible state, hint, image, shortcut and group, and follows
  // their changes through its link while they are the action's.
  TBasicAction* Action() const;
  void SetAction(TBasicAction* Value);
  TMenuActionLink* ActionLink() const { return FActionLink.get(); }

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError for a bad index.
  TMenuItem* Items(int Index) const;
  void Add(TMenuItem* Item) { Insert(Count(), Item); }
  // Item leaves its former parent first (also in another menu); a menu's
  // root, this item or one of its parents raises EInvalidOperation.
  virtual void Insert(int Index, TMenuItem* Item);
  // Takes the item out without freeing it.
  virtual void Delete(int Index);
  // Frees every item, the last first.
  virtual void Clear();
  int IndexOf(const TMenuItem* Item) const;
  // The index in the parent (-1 without one).
  int MenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }
  TMenuItem* Parent() const { return FParent; }
  // The menu whose tree holds the item (nullptr: none).
  TMenu* GetParentMenu() const;

  // The item's QAction, made when first asked for.
  QAction* Handle();
  bool HandleAllocated() const { return static_cast<bool>(FHandle); }
  void HandleNeeded() { Handle(); }
  // The QMenu of the item's own items (made with the handle when it has
  // items; always for a menu's root), or nullptr.
  QMenu* SubMenu() const { return FSubMenu.get(); }

  // The widget-set class of this item class.
  virtual const TWSMenuItem& WSClass() const;
  // The caption for Qt, which reads "&" as captions do.
  QString QtCaption() const;
  bool IsLine() const { return FCaption == "-"; }

protected:
  // Takes the values of Sender (a TCustomAction); with CheckDefaults only
  // into the values still at their defaults.
  virtual void ActionChange(TBasicAction* Sender, bool CheckDefaults);
  // The link class of the item's actions.
  virtual std::unique_ptr<TMenuActionLink> CreateActionLink();
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  friend class TMenu;

  void DoActionChange(void* Sender);
  void Triggered();
  // Item was freed: it leaves the items.
  void RemoveItem(TMenuItem* Item);
  // Pushes the item's state into its action (text, states, font, image).
  void UpdateHandle();
  void UpdateImage();
  // The parent's QMenu (and radio groups) again, when its handle exists.
  void ParentChanged();
  void RebuildSubMenu();
  // Pushes the checked state of the items into their actions (a click lets
  // Qt toggle them).
  void SyncCheckedHandles();
  bool IsRoot() const { return FMenu != nullptr; }

  std::string FCaption;
  std::string FHint;
  bool FChecked = false;
  bool FEnabled = true;
  bool FVisible = true;
  bool FRadioItem = false;
  bool FDefault = false;
  bool FFreeing = false;  // in the destructor: items leaving rebuild nothing
  int FGroupIndex = 0;
  TImageIndex FImageIndex = -1;
  TShortCut FShortCut = 0;
  TMenu* FMenu = nullptr;          // set for a menu's root item
  TMenuItem* FParent = nullptr;    // places this item
  std::vector<TMenuItem*> FItems;  // placed here, freed with this item
  std::unique_ptr<TMenuActionLink> FActionLink;
  std::unique_ptr<QAction, TLclMenuQtDeleter> FHandle;
  std::unique_ptr<QMenu, TLclMenuQtDeleter> FSubMenu;
  std::vector<std::unique_ptr<QActionGroup, TLclMenuQtDeleter>> FRadioGroups;  // of the items' actions
};

// Pushes its action's values into its menu item while each is linked: the
// action is a TCustomAction and the item's value is still the action's.
class TMenuActionLink : public TActionLink {
public:
  explicit TMenuActionLink(TMenuItem* AClient);

  bool IsCaptionLinked() const override;
  bool IsCheckedLinked() const override;
  bool IsEnabledLinked() const override;
  bool IsHintLinked() const override;
  bool IsImageIndexLinked() const override;
  bool IsShortCutLinked() const override;
  bool IsVisibleLinked() const override;
  bool IsGroupIndexLinked() const override;

  void SetCaption(const std::string& Value) override;
  void SetChecked(bool Value) override;
  void SetEnabled(bool Value) override;
  void SetHint(const std::string& Value) override;
  void SetImageIndex(TImageIndex Value) override;
  void SetShortCut(TShortCut Value) override;
  void SetVisible(bool Value) override;
  void SetGroupIndex(int Value) override;

protected:
  void AssignClient(TComponent* AClient) override;
  TMenuItem* Client() const { return FClient; }
  // The action as the custom action the Is...Linked tests found.
  const TCustomAction& CustomAction() const;

private:
  TMenuItem* FClient = nullptr;
};

class TMenu : public TComponent {
public:
  explicit TMenu(TComponent* AOwner);
  ~TMenu() override;

  // The root item; the menu's items are its items.
  TMenuItem* Items() const { return FItems.get(); }
  // Where the items' images come from (nullptr: none).
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  // The root item's QMenu.
  QMenu* Handle();
  bool HandleAllocated() const { return FItems->HandleAllocated(); }

  // The first item (depth first) with ShortCut: when enabled it is clicked
  // and the answer is true; no item or a disabled one answers false.
  virtual bool IsShortCut(TShortCut ShortCut);
  // The same for a key message (CharCode and the shift state of KeyData).
  bool IsShortCut(TLMKey& Message);
  // The first item (depth first) with ShortCut, or nullptr.
  TMenuItem* FindItem(TShortCut ShortCut) const;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The root item's items changed (when its handle exists).
  virtual void MenuChanged() {}
  // The root item's QMenu is about to show.
  virtual void MenuOpening() {}

private:
  friend class TMenuItem;
  void ImageListChange(void* Sender);

  std::unique_ptr<TMenuItem> FItems;  // the root
  TCustomImageList* FImages = nullptr;  // observed, with a free notification
  std::unique_ptr<TChangeLink> FImageChangeLink;
};

class TMainMenu : public TMenu {
public:
  explicit TMainMenu(TComponent* AOwner);
  // Empties every bar that shows this menu.
  ~TMainMenu() override;

protected:
  void MenuChanged() override;

private:
  friend void LclFillMenuBar(QMenuBar& Bar, TMainMenu* Menu);
  void FillBars();

  std::vector<QMenuBar*> FBars;  // observed; each tells when it is destroyed
  std::unique_ptr<QObject, TLclMenuQtDeleter> FBarWatch;  // receives those notices
};

// Makes Bar show Menu's top items (nullptr: nothing) and keeps it in step
// until the bar or the menu is freed; a menu may show in several bars. The
// forms call it for their QMenuBar.
void LclFillMenuBar(QMenuBar& Bar, TMainMenu* Menu);

// Making one installs the controls' popup-menu hook: a context click a control
// leaves unhandled pops up its GetPopupMenu at the pointer when AutoPopup,
// with the control as PopupComponent.
class TPopupMenu : public TMenu {
public:
  explicit TPopupMenu(TComponent* AOwner);

  // Shows the menu at (X, Y) in screen coordinates and returns; OnPopup runs
  // before it appears.
  virtual void Popup(int X, int Y);
  // The component the menu pops up for (set by the caller; observed: a
  // component freed first leaves nullptr).
  TComponent* PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* Value);
  // Whether controls pop it up for a context click (true).
  bool AutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool Value) { FAutoPopup = Value; }

  TNotifyEvent OnPopup;

protected:
  void MenuOpening() override;
  // Runs OnPopup.
  virtual void DoPopup();
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TComponent* FPopupComponent = nullptr;
  bool FAutoPopup = true;
};
