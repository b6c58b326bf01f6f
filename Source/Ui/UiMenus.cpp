/*
 * Builds menus whose items show through Qt actions, and hands them to a commands store through
 * small adapter objects. An item makes its adapter on first request and owns it; UiCommandsItems
 * collects the adapters of a menu, and UiMenuItemOf leads from an adapter back to its item. Items
 * take over action changes through ActionChange and the action link, while HandleChanged puts text
 * and marks on the QAction. Items added at run time in a group get a generated name ending in that
 * group, by which UiClearDyn finds them again. Submenus keep a hidden placeholder while empty.
 */
#include "UiMenus.h"

#include "LclActions.h"
#include "LclControls.h"
#include "LclForms.h"
#include "LclScreen.h"
#include "UiDraw.h"
#include "UiImages.h"
#include "UiToolbars.h"
#include "VtCocoaVirtKeys.h"
#include "VtScopeGuard.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QPalette>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cstdio>

namespace {

// Numbers the dynamic items of the process.
int DynNum = 0;

// A dynamic name is this prefix, a zero-padded number and the group: number 12 in group "Foo"
// gives "_dynamic000000012Foo". UiAddDynEx writes that form and UiIsDynName checks it, so the two
// must change together.
constexpr std::string_view DynPrefix = "_dynamic";
// Must match the width in the "%09d" format of UiAddDynEx, or UiIsDynName would reject the names
// made there.
constexpr std::size_t DynDigits = 9;

// The bullet or diamond of an item's on state, painted in the text colour of
// the palette at hand when the menu draws it (light or dark).
class TMarkIconEngine : public QIconEngine {
public:
  // The mark is fixed for the engine's life; paint draws a bullet for mimBullet and a diamond for
  // any other value.
  explicit TMarkIconEngine(TUiMenuItemMark Mark) : FMark(Mark) {}

  void paint(QPainter* Painter, const QRect& Rect, QIcon::Mode Mode, QIcon::State /*State*/) override
  {
    // Read anew at each paint rather than kept, so the icon follows a switch between light and
    // dark.
    const QPalette palette = QGuiApplication::palette();
    Painter->save();
    Painter->setRenderHint(QPainter::Antialiasing);
    Painter->setPen(Qt::NoPen);
    Painter->setBrush(palette.color(Mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::Text));
    const QPointF c = QRectF(Rect).center();
    const double side = std::min(Rect.width(), Rect.height());
    // The radius is a share of the shorter side, so the mark stays undistorted in a rectangle that
    // isn't square. In 16 by 16 a bullet gets a radius of 2.88, and a diamond reaches 4.16 from
    // the centre (8, 8).
    const double r = side * (FMark == mimBullet ? 0.18 : 0.26);
    if (FMark == mimBullet)
      Painter->drawEllipse(c, r, r);
    else
      Painter->drawPolygon(QPolygonF({c + QPointF(0, -r), c + QPointF(r, 0), c + QPointF(0, r), c + QPointF(-r, 0)}));
    Painter->restore();
  }
  QPixmap pixmap(const QSize& Size, QIcon::Mode Mode, QIcon::State State) override
  {
    QPixmap result(Size);
    // A new QPixmap has undefined content, and paint covers just the mark, so the rest must be
    // cleared first.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paint(&painter, QRect(QPoint(0, 0), Size), Mode, State);
    return result;
  }
  // QIcon calls this when a shared icon needs an engine of its own; the caller owns the result.
  QIconEngine* clone() const override { return new TMarkIconEngine(FMark); }

private:
  TUiMenuItemMark FMark;
};

// The faces of items and menus for the commands store.
class TItemCommands : public IUiMenuItem {
public:
  // Holds a plain reference to the item. That works because the item owns this adapter and so
  // outlives its use.
  explicit TItemCommands(TUiMenuItem& AItem) : Item(AItem) {}
  std::string Name() const override { return Item.Name(); }
  TUiAction* Action() const override { return Item.CommandAction(); }
  bool Visible() const override { return Item.Visible(); }

  TUiMenuItem& Item;

protected:
  void SetShown(bool Value) override { Item.SetVisible(Value); }
};

class TSubmenuCommands : public IUiSubmenuItem {
public:
  explicit TSubmenuCommands(TUiSubmenuItem& AItem) : Item(AItem) {}
  std::string Name() const override { return Item.Name(); }
  TUiAction* Action() const override { return Item.CommandAction(); }
  bool Visible() const override { return Item.Visible(); }
  // Collected afresh on each call, so the list reflects the submenu at that moment; the pointers
  // belong to the items.
  std::vector<IUiMenuItem*> Items() const override { return UiCommandsItems(Item); }

  TUiSubmenuItem& Item;

protected:
  void SetShown(bool Value) override { Item.SetVisible(Value); }
};

class TMainMenuCommands : public IUiMainMenu {
public:
  explicit TMainMenuCommands(TUiMainMenu& AMenu) : Menu(AMenu) {}
  std::vector<IUiMenuItem*> Items() const override { return UiCommandsItems(*Menu.Items()); }

  TUiMainMenu& Menu;
};

class TPopupMenuCommands : public IUiPopupMenu {
public:
  explicit TPopupMenuCommands(TUiPopupMenu& AMenu) : Menu(AMenu) {}
  std::vector<IUiMenuItem*> Items() const override { return UiCommandsItems(*Menu.Items()); }

  TUiPopupMenu& Menu;
};

}  // namespace

// The way back from Commands(). Gives null for a null argument and for an implementation of the
// interface other than the two adapters here.
TUiMenuItem* UiMenuItemOf(IUiMenuItem* Item)
{
  if (auto* plain = dynamic_cast<TItemCommands*>(Item)) return &plain->Item;
  if (auto* submenu = dynamic_cast<TSubmenuCommands*>(Item)) return &submenu->Item;
  return nullptr;
}

// Takes in just the TUiMenuItem children. Separators and a submenu's placeholder derive from
// TMenuItem directly and drop out, so positions here differ from menu indexes: for Open,
// separator, Exit the result has Exit at 1, while the menu has it at 2.
std::vector<IUiMenuItem*> UiCommandsItems(const TMenuItem& M)
{
  std::vector<IUiMenuItem*> result;
  for (int i = 0; i < M.Count(); ++i)
    if (auto* item = dynamic_cast<TUiMenuItem*>(M.Items(i))) result.push_back(&item->Commands());
  return result;
}

// ---------------------------------------------------------------------------
// TUiWSMenuItem

void TUiWSMenuItem::SetShortCut(TMenuItem& Item, TShortCut ShortCut) const
{
  // Items of a popup menu show no shortcut. The zero affects just the text built below; the item's
  // own ShortCut stays as it is.
  if (dynamic_cast<TPopupMenu*>(Item.GetParentMenu())) ShortCut = 0;
  if (Item.IsLine()) {
    Item.Handle()->setText(QString());
    return;
  }
  QString text = Item.QtCaption();
  // Qt menus show what follows a tab in the shortcut column. The key is part of the text here, so
  // the whole text has to be rebuilt whenever the caption or the shortcut changes.
  if (ShortCut != 0) text += '\t' + VtShortcutToKeySequence(ShortCut).toString(QKeySequence::NativeText);
  Item.Handle()->setText(text);
}

// ---------------------------------------------------------------------------
// TUiMenuItem

TUiMenuItem::TUiMenuItem(TComponent* AOwner) : TMenuItem(AOwner) {}

TUiMenuItem::~TUiMenuItem() = default;

// Made on first use, not in the constructor: CreateCommands is virtual, and a call from the base
// constructor would miss the override of TUiSubmenuItem. Later calls return the same object, so
// the store can hold on to its address while the item lives.
IUiMenuItem& TUiMenuItem::Commands() const
{
  if (!FCommands) FCommands = const_cast<TUiMenuItem*>(this)->CreateCommands();
  return *FCommands;
}

std::unique_ptr<IUiMenuItem> TUiMenuItem::CreateCommands() { return std::make_unique<TItemCommands>(*this); }

// Null when the item has no action or one that isn't a TUiAction.
TUiAction* TUiMenuItem::CommandAction() const { return dynamic_cast<TUiAction*>(Action()); }

const TWSMenuItem& TUiMenuItem::WSClass() const
{
  static const TUiWSMenuItem ws;
  return ws;
}

void TUiMenuItem::Init(const std::string& ACaption, const std::string& AHint, TNotifyEvent AOnClick,
                       std::intptr_t ATag, int AGroupIndex)
{
  SetCaption(ACaption);
  SetGroupIndex(AGroupIndex);
  SetHint(AHint);
  OnClick = AOnClick;
  SetTag(ATag);
}

// Between two TUiMenuItems the action is shared and carries part of the state, so Checked,
// Enabled, Hint and ShortCut aren't copied one by one. From any other item there is no action to
// take over, and the plain properties are copied instead.
void TUiMenuItem::Assign(const TMenuItem& Source)
{
  if (const auto* item = dynamic_cast<const TUiMenuItem*>(&Source)) {
    // Comes first because taking an action can fill in properties from it; the values set
    // afterwards then win.
    SetAction(item->Action());
    SetCaption(item->Caption());
    SetGroupIndex(item->GroupIndex());
    SetImageIndex(item->ImageIndex());
    // The wanted visibility is copied, not the effective one, which also depends on the action.
    SetWantVisible(item->WantVisible());
    OnClick = item->OnClick;
    return;
  }
  SetCaption(Source.Caption());
  SetChecked(Source.Checked());
  SetEnabled(Source.Enabled());
  SetVisible(Source.Visible());
  SetRadioItem(Source.RadioItem());
  SetGroupIndex(Source.GroupIndex());
  SetImageIndex(Source.ImageIndex());
  SetShortCut(Source.ShortCut());
  SetHint(Source.Hint());
  OnClick = Source.OnClick;
}

void TUiMenuItem::SetMacDynGroup(bool Value) { FMacDynGroup = Value; }

void TUiMenuItem::SetMacDynGroupBreak(bool Value) { FMacDynGroupBreak = Value; }

void TUiMenuItem::SetMacDynShiftState(TShiftState Value) { FMacDynShiftState = Value; }

// Does nothing when the mark is unchanged, which avoids a needless update of the handle.
void TUiMenuItem::SetMark(TUiMenuItemMark Value)
{
  if (FMark == Value) return;
  FMark = Value;
  // At once, making the handle when needed.
  if (HandleAllocated())
    UpdateHandle();
  else
    HandleNeeded();
}

// With CheckDefaults set, values the item already has are kept: a group flag that is true and a
// shift state that isn't empty survive, while false or empty ones are filled from the action.
// Without it the action's values replace both.
void TUiMenuItem::ActionChange(TBasicAction* Sender, bool CheckDefaults)
{
  TMenuItem::ActionChange(Sender, CheckDefaults);
  const auto* action = dynamic_cast<const TUiAction*>(Sender);
  if (!action) return;
  if (!CheckDefaults || !FMacDynGroup) SetMacDynGroup(action->MacDynGroup());
  if (!CheckDefaults || FMacDynShiftState.Empty()) SetMacDynShiftState(action->MacDynShiftState());
  // The action's visibility counts only with the wanted one: an item the
  // commands hid stays hidden when its action changes.
  UpdateVisible();
}

std::unique_ptr<TMenuActionLink> TUiMenuItem::CreateActionLink()
{
  return std::make_unique<TUiMenuItemActionLink>(this);
}


// Rewrites the text first, for items with and without a mark. A marked item is then made checkable
// and checked whatever its Checked property says; mimCheck relies on the ordinary check mark, and
// the other marks add a painted icon, whose engine the QIcon owns.
void TUiMenuItem::HandleChanged()
{
  // Inserting into a popup menu hides the shortcut text.
  WSClass().SetShortCut(*this, ShortCut());
  if (FMark == mimNone) return;
  QAction& action = *Handle();
  action.setCheckable(true);
  action.setChecked(true);
  if (FMark != mimCheck) action.setIcon(QIcon(new TMarkIconEngine(FMark)));
}

// ---------------------------------------------------------------------------
// TUiMenuItemActionLink

bool TUiMenuItemActionLink::IsMacDynGroupLinked() const
{
  const auto* action = dynamic_cast<const TUiAction*>(Action());
  return action && FItem->MacDynGroup() == action->MacDynGroup();
}

bool TUiMenuItemActionLink::IsMacDynShiftStateLinked() const
{
  const auto* action = dynamic_cast<const TUiAction*>(Action());
  return action && FItem->MacDynShiftState() == action->MacDynShiftState();
}

void TUiMenuItemActionLink::SetMacDynGroup(bool Value)
{
  // The comparison uses the action's value at the time of the call, so this has to run before the
  // action stores the new one. If both are false, a change to true reaches the item; an item
  // already true under a false action is left alone.
  if (IsMacDynGroupLinked()) FItem->SetMacDynGroup(Value);
}

void TUiMenuItemActionLink::SetMacDynShiftState(TShiftState Value)
{
  if (IsMacDynShiftStateLinked()) FItem->SetMacDynShiftState(Value);
}

// ---------------------------------------------------------------------------
// TUiSeparatorItem

TUiSeparatorItem::TUiSeparatorItem(TComponent* AOwner) : TMenuItem(AOwner)
{
  // A caption of "-" is what makes an LCL menu item a line.
  SetCaption("-");
  SetHint(" ");
}

void TUiSeparatorItem::Assign(const TMenuItem& Source)
{
  // From another separator the group index is all that is taken; caption, hint and visibility come
  // over just from items of other kinds.
  SetGroupIndex(Source.GroupIndex());
  if (dynamic_cast<const TUiSeparatorItem*>(&Source)) return;
  SetCaption(Source.Caption());
  SetHint(Source.Hint());
  SetVisible(Source.Visible());
}

// ---------------------------------------------------------------------------
// TUiSubmenuItem

TUiSubmenuItem::TUiSubmenuItem(TComponent* AOwner) : TUiMenuItem(AOwner), FPlaceholder(new TMenuItem(this))
{
  FPlaceholder->SetVisible(false);  // an empty menu opens
  // Calls the base directly, past the Insert override, whose bookkeeping relies on
  // FHasPlaceholder; the flag is set once the placeholder is in.
  TMenuItem::Insert(0, FPlaceholder);
  FHasPlaceholder = true;
}

// Hides the placeholder from callers: an empty submenu reports 0 although the underlying list
// holds one item. Code in this class that needs the real number asks TUiMenuItem::Count().
int TUiSubmenuItem::Count() const { return FHasPlaceholder ? 0 : TUiMenuItem::Count(); }

void TUiSubmenuItem::Insert(int Index, TMenuItem* Item)
{
  // Moving an item within this submenu deletes it first: that leaves no
  // placeholder behind.
  FInserting = true;
  const auto done = VtOnScopeExit([this] { FInserting = false; });
  if (FHasPlaceholder && Item != FPlaceholder) {
    // Cleared before the removal, so that Count() reports the real list while the placeholder is
    // taken out.
    FHasPlaceholder = false;
    TUiMenuItem::Delete(0);
    // The placeholder held slot 0, so a position behind it moves down by one: 1 becomes 0, and 0
    // stays.
    if (Index > 0) --Index;
  }
  TUiMenuItem::Insert(Index, Item);
  // True just when the placeholder itself went in at the front, as Delete and Clear do it; any
  // other insertion leaves real items and false.
  FHasPlaceholder = Index == 0 && Item == FPlaceholder;
}

void TUiSubmenuItem::Delete(int Index)
{
  // An empty submenu has no valid index for callers, so the placeholder can't be removed this way.
  if (FHasPlaceholder) throw EListError("Menu item index out of bounds (" + std::to_string(Index) + ")");
  TUiMenuItem::Delete(Index);
  // Removing the last real item brings the placeholder back. During an insertion this is held off,
  // since the item being moved is about to return and would otherwise share the submenu with the
  // placeholder.
  if (!FInserting && TUiMenuItem::Count() == 0) Insert(0, FPlaceholder);
}

void TUiSubmenuItem::Clear()
{
  if (FHasPlaceholder) return;
  TUiMenuItem::Clear();
  Insert(0, FPlaceholder);
}

std::unique_ptr<IUiMenuItem> TUiSubmenuItem::CreateCommands() { return std::make_unique<TSubmenuCommands>(*this); }


// ---------------------------------------------------------------------------
// TUiMainMenu

TUiMainMenu::TUiMainMenu(TComponent* AOwner)
    : TMainMenu(AOwner), FInitialOwner(AOwner), FCommands(std::make_unique<TMainMenuCommands>(*this))
{
  // Asks the owner to report its destruction; Notification then clears the pointer so it can't
  // dangle.
  if (FInitialOwner) FInitialOwner->FreeNotification(this);
}

void TUiMainMenu::Notification(TComponent* AComponent, TOperation Operation)
{
  TMainMenu::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FInitialOwner) FInitialOwner = nullptr;
}

void TUiMainMenu::SetImages(TCustomImageList* Value)
{
  if (Value == Images()) return;
  TMainMenu::SetImages(Value);
  UiSetImages(this, Images());
}

// Without a form the active one is used; if there is none either, nothing happens. A form that
// already has this menu isn't set again.
void TUiMainMenu::AttachToMenuBar(TCustomForm* Form)
{
  if (!Form && Screen) Form = Screen->ActiveCustomForm();
  if (Form && Form->Menu() != this) Form->SetMenu(this);
}

// A form answers with its own menu, or null if that is of another class, without a look at its
// components. Anything else gives the first main menu it owns, and a frame owning none falls back
// to the menu of its parent form. Null gives null.
TUiMainMenu* TUiMainMenu::Get(const TComponent* AComponent)
{
  if (const auto* form = dynamic_cast<const TCustomForm*>(AComponent)) return dynamic_cast<TUiMainMenu*>(form->Menu());
  if (!AComponent) return nullptr;
  for (int i = 0; i < AComponent->ComponentCount(); ++i)
    if (auto* menu = dynamic_cast<TUiMainMenu*>(AComponent->Components(i))) return menu;
  if (const auto* frame = dynamic_cast<const TCustomFrame*>(AComponent)) {
    TCustomForm* form = GetParentForm(const_cast<TCustomFrame*>(frame));
    return form ? dynamic_cast<TUiMainMenu*>(form->Menu()) : nullptr;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// TUiPopupMenu

TUiPopupMenu::TUiPopupMenu(TComponent* AOwner)
    : TPopupMenu(AOwner), FCommands(std::make_unique<TPopupMenuCommands>(*this))
{
}

TUiPopupMenu::~TUiPopupMenu() = default;

void TUiPopupMenu::SetImages(TCustomImageList* Value)
{
  if (Value == Images()) return;
  TPopupMenu::SetImages(Value);
  UiSetImages(this, Images());
}

// Claims a key just for an item without an action. For an item with one the answer is false, so
// the popup doesn't take the key.
bool TUiPopupMenu::IsShortCut(TShortCut ShortCut)
{
  const TMenuItem* item = FindItem(ShortCut);
  if (!item || item->Action()) return false;
  return TPopupMenu::IsShortCut(ShortCut);
}

// ---------------------------------------------------------------------------
// TUiCommandsRoot

IUiMainMenu* TUiCommandsRoot::MainMenu() const
{
  TUiMainMenu* menu = TUiMainMenu::Get(&FRoot);
  return menu ? &menu->Commands() : nullptr;
}

// Popup menus and toolbars are tested first, as they are represented by their Commands() object.
// Other components count if they implement IUiElement themselves, and the rest are left out. The
// pointers stay owned by the components.
std::vector<IUiElement*> TUiCommandsRoot::Components() const
{
  std::vector<IUiElement*> result;
  for (int i = 0; i < FRoot.ComponentCount(); ++i) {
    TComponent* component = FRoot.Components(i);
    if (auto* popup = dynamic_cast<TUiPopupMenu*>(component))
      result.push_back(&popup->Commands());
    else if (auto* toolbar = dynamic_cast<TUiToolbar*>(component))
      result.push_back(&toolbar->Commands());
    else if (auto* element = dynamic_cast<IUiElement*>(component))
      result.push_back(element);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Dynamic items

bool UiIsDynName(std::string_view Name, std::string_view Group)
{
  // The exact length keeps groups apart when one name ends in another: "_dynamic000000012FooBar"
  // has 23 characters, but group "Bar" calls for 20. It also ensures that the substr below stays
  // in range.
  if (Name.size() != DynPrefix.size() + DynDigits + Group.size()) return false;
  if (!Name.starts_with(DynPrefix) || !Name.ends_with(Group)) return false;
  for (const char c : Name.substr(DynPrefix.size(), DynDigits))
    if (c < '0' || c > '9') return false;
  return true;
}

void UiAddDynEx(TMenuItem& M, std::string_view Group, int Index, TMenuItem* X)
{
  // Without a group the item gets no generated name, so UiClearDyn won't find it by one. The
  // counter runs across the whole process, which keeps names distinct among items with the same
  // owner.
  if (!Group.empty()) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%09d", DynNum++);
    X->SetName(std::string(DynPrefix) + digits + std::string(Group));
  }
  // A negative index appends. Count() is 0 for an empty submenu, so the first item goes to the
  // front.
  if (Index < 0) Index = M.Count();
  M.Insert(Index, X);
}

TUiMenuItem* UiAddDyn(TMenuItem& M, std::string_view Group, const std::string& Caption, const std::string& Hint,
                      TNotifyEvent OnClick, std::intptr_t Tag, int Index, int GroupIndex)
{
  // The owner of the parent item also owns the new one and frees it, unless UiClearDyn does so
  // earlier.
  auto* item = new TUiMenuItem(M.Owner());
  item->Init(Caption, Hint, OnClick, Tag, GroupIndex);
  UiAddDynEx(M, Group, Index, item);
  return item;
}

TUiMenuItem* UiAddDynRadio(TMenuItem& M, std::string_view Group, const std::string& Caption, const std::string& Hint,
                           bool Checked, TNotifyEvent OnClick, std::intptr_t Tag, int Index, int GroupIndex)
{
  TUiMenuItem* item = UiAddDyn(M, Group, Caption, Hint, OnClick, Tag, Index, GroupIndex);
  item->SetChecked(Checked);
  item->SetRadioItem(true);
  return item;
}

TUiSubmenuItem* UiAddDynSubmenu(TMenuItem& M, std::string_view Group, const std::string& Caption,
                                const std::string& Hint, TNotifyEvent OnClick, std::intptr_t Tag, int Index)
{
  auto* item = new TUiSubmenuItem(M.Owner());
  item->Init(Caption, Hint, OnClick, Tag, 0);
  UiAddDynEx(M, Group, Index, item);
  return item;
}

TUiSeparatorItem* UiAddDynSeparator(TMenuItem& M, std::string_view Group, int Index)
{
  auto* item = new TUiSeparatorItem(M.Owner());
  UiAddDynEx(M, Group, Index, item);
  return item;
}

void UiClearDyn(TMenuItem& M, std::string_view Group)
{
  // Runs from the end, because a removal shifts the items behind it and a forward loop would skip
  // the next one.
  for (int i = M.Count() - 1; i >= 0; --i)
    if (TMenuItem* item = M.Items(i); UiIsDynName(item->Name(), Group)) {
      M.Delete(i);  // a submenu gets its placeholder back
      delete item;
    }
}

// ---------------------------------------------------------------------------
// TUiMenuBarLink

class TUiMenuBarLink::TLabel : public QLabel {
public:
  explicit TLabel(TUiMenuBarLink& Link) : FLink(Link)
  {
    setTextFormat(Qt::PlainText);
    // Inside the bar a label would take the buttons' text role.
    setForegroundRole(QPalette::WindowText);
    setCursor(Qt::PointingHandCursor);
    setContentsMargins(6, 0, 8, 0);
    QFont font = this->font();
    font.setUnderline(true);
    setFont(font);
    ApplyPalette();
  }
  void ApplyPalette()
  {
    // The links' colour of the window text in use (light blue on dark).
    const auto rgb = static_cast<std::uint32_t>(ColorToRGB(UiLinkColor(clWindowText)));
    QPalette palette = this->palette();
    // The colour value has red in its lowest byte and blue in its third, so 0xFF8000 becomes red
    // 0, green 128, blue 255.
    palette.setColor(QPalette::WindowText, QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
    setPalette(palette);
  }

protected:
  void mouseReleaseEvent(QMouseEvent* Event) override
  {
    QLabel::mouseReleaseEvent(Event);
    // A click counts when the left button is released inside the label, so dragging off it
    // cancels. The handler gets the link as sender, not the label.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && FLink.OnClick)
      FLink.OnClick(&FLink);
  }
  // The colour follows the appearance in use when painted.
  void paintEvent(QPaintEvent* Event) override
  {
    ApplyPalette();
    QLabel::paintEvent(Event);
  }

private:
  TUiMenuBarLink& FLink;
};

TUiMenuBarLink::TUiMenuBarLink(TCustomForm* AOwner) : TComponent(AOwner), FForm(AOwner), FLabel(new TLabel(*this))
{
  // The label has no parent yet, and showing it now would open it as a window of its own.
  FLabel->hide();
}

// The corner is released before the label is deleted, or the form would keep pointing to a deleted
// widget. A corner that holds another widget is left alone.
TUiMenuBarLink::~TUiMenuBarLink()
{
  // A form being freed has let go of its corner already (and is no form any
  // more while it frees its components).
  if (FForm && !Destroying() && FForm->MenuBarCorner() == FLabel) FForm->SetMenuBarCorner(nullptr);
  delete FLabel;
}

std::string TUiMenuBarLink::Caption() const { return FLabel->text().toStdString(); }
void TUiMenuBarLink::SetCaption(const std::string& Value) { FLabel->setText(QString::fromStdString(Value)); }
void TUiMenuBarLink::SetHint(const std::string& Value) { FLabel->setToolTip(QString::fromStdString(Value)); }
QWidget* TUiMenuBarLink::Widget() const { return FLabel; }

// Repeating the current value leaves the corner untouched, so hiding an already hidden link
// doesn't push out another widget placed there.
void TUiMenuBarLink::SetVisible(bool Value)
{
  if (FVisible == Value) return;
  FVisible = Value;
  // The bar lays its corner out when it is given one: out of the bar while hidden.
  if (FForm) FForm->SetMenuBarCorner(Value ? FLabel : nullptr);
}
