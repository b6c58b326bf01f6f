/*
 * Keeps a tree of menu items and mirrors it into Qt actions and menus. These are built on demand:
 * asking an item for its handle creates its action and, through the rebuild of its submenu, the
 * handles of the items below. The setters here store a value first and touch Qt only if a handle
 * exists, so a handle made later picks up the whole state in one update. Clicks and opening menus
 * come back from Qt signals through a counted call, and that count decides whether freed Qt
 * objects go at once or later. A change in the tree rebuilds the parent's submenu and, at the
 * root, tells the menu, which lets a main menu refill its bars.
 */
#include "LclMenus.h"

#include "LclClasses.h"
#include "LclImageList.h"
#include "LclInput.h"
#include "LclMessages.h"
#include "LclWidgets.h"

#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtShortCuts.h"
#include "VtSysUtils.h"

#include <QAction>
#include <QActionGroup>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <map>

namespace {

// Above 0 while a menu runs our code from a click or an opening menu: Qt
// objects of menus freed then go on the next pass of the event loop.
int MenuCallDepth = 0;

// Runs Call from a Qt signal: no exception crosses Qt's loop.
template <typename F>
void RunMenuCall(F&& Call)
{
  // A click may run a nested event loop in which another menu is used; the depth is then 2, and
  // immediate deletion returns only when the outermost call has ended.
  ++MenuCallDepth;
  const auto leave = VtOnScopeExit([] { --MenuCallDepth; });
  LclDispatch(nullptr, Call);
}

// Visits an item before those below it. Count is read after the visit, so Visit must not free the
// item.
template <typename F>
void ForEachMenuItem(TMenuItem* Item, F&& Visit)
{
  Visit(Item);
  for (int i = 0; i < Item->Count(); ++i) ForEachMenuItem(Item->Items(i), Visit);
}

// Searches depth first: a child, then all below it, then the next sibling; the first match wins.
// Item itself is not tested.
TMenuItem* FindMenuShortCut(TMenuItem* Item, TShortCut ShortCut)
{
  for (int i = 0; i < Item->Count(); ++i) {
    TMenuItem* child = Item->Items(i);
    if (child->ShortCut() == ShortCut) return child;
    if (TMenuItem* found = FindMenuShortCut(child, ShortCut)) return found;
  }
  return nullptr;
}

// The property of a QMenuBar naming the main menu it shows.
constexpr char BarMenuProperty[] = "LclMainMenu";

}  // namespace

void TLclMenuQtDeleter::operator()(QObject* Object) const
{
  // Outside a menu call no Qt code of the object is on the stack, so it can go at once.
  if (MenuCallDepth == 0) {
    delete Object;
    return;
  }
  if (auto* action = qobject_cast<QAction*>(Object)) {
    // Deletion comes later, so the action is taken out of its menus and bars now; otherwise it
    // would stay visible there until then.
    for (QObject* user : action->associatedObjects())
      if (auto* widget = qobject_cast<QWidget*>(user)) widget->removeAction(action);
  } else if (auto* widget = qobject_cast<QWidget*>(Object)) {
    widget->hide();
  }
  // The connected lambdas hold a bare pointer to the menu item, which may be gone before the
  // deferred deletion; no signal may reach them any more.
  QObject::disconnect(Object, nullptr, nullptr, nullptr);
  Object->deleteLater();
}

// ---------------------------------------------------------------------------
// TWSMenuItem

QAction* TWSMenuItem::CreateHandle(TMenuItem& /*Item*/) const { return new QAction(); }

// Writes caption and shortcut as one text, so a change of either has to come through here.
void TWSMenuItem::SetShortCut(TMenuItem& Item, TShortCut ShortCut) const
{
  if (Item.IsLine()) {
    Item.Handle()->setText(QString());  // a line, no text
    return;
  }
  QString text = Item.QtCaption();
  // Qt shows what follows the tab in the shortcut column. The action gets no shortcut of its own:
  // keys are matched by TMenu::IsShortCut.
  if (ShortCut != 0) text += '\t' + QString::fromStdString(VtShortcutToStrDef(ShortCut, 0, false));
  Item.Handle()->setText(text);
}

// ---------------------------------------------------------------------------
// TMenuItem

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem()
{
  // Each child's destructor takes it out of FItems through RemoveItem, which is what ends the
  // loop; the flag keeps these removals from rebuilding a submenu that is about to go.
  FFreeing = true;
  while (!FItems.empty()) delete FItems.back();
  // Done while the handle still exists, as the parent's rebuild clears a menu that contains it.
  if (FParent) FParent->RemoveItem(this);
  FRadioGroups.clear();
  FSubMenu.reset();
  FHandle.reset();
}

const TWSMenuItem& TMenuItem::WSClass() const
{
  static const TWSMenuItem ws;
  return ws;
}

QString TMenuItem::QtCaption() const
{
  // Qt reads "&" as LCL captions do: "&x" marks the mnemonic, "&&" is one "&".
  return QString::fromStdString(FCaption);
}

void TMenuItem::SetCaption(const std::string& Value)
{
  if (FCaption == Value) return;
  FCaption = Value;
  if (FHandle) UpdateHandle();
}

void TMenuItem::SetChecked(bool Value)
{
  if (FChecked == Value) return;
  FChecked = Value;
  // The siblings' fields are set directly, not through SetChecked; the single sync below then
  // brings all the actions up to date. Radio items with another group index or another parent are
  // left alone.
  if (Value && FRadioItem && FParent)
    for (TMenuItem* sibling : FParent->FItems)
      if (sibling != this && sibling->FRadioItem && sibling->FGroupIndex == FGroupIndex) sibling->FChecked = false;
  if (FParent)
    FParent->SyncCheckedHandles();
  else if (FHandle)
    UpdateHandle();
}

void TMenuItem::SetEnabled(bool Value)
{
  if (FEnabled == Value) return;
  FEnabled = Value;
  if (FHandle) FHandle->setEnabled(Value);
}

void TMenuItem::SetVisible(bool Value)
{
  if (FVisible == Value) return;
  FVisible = Value;
  if (FHandle) FHandle->setVisible(Value);
}

void TMenuItem::SetRadioItem(bool Value)
{
  if (FRadioItem == Value) return;
  FRadioItem = Value;
  if (Value && FChecked) {
    // SetChecked returns at once when the value is unchanged, so the field is dropped first to
    // make it do its work.
    FChecked = false;
    SetChecked(true);  // unchecks the group's others
  }
  if (FHandle) UpdateHandle();
  // Becoming or ceasing to be a radio item changes which action group the item belongs to, and the
  // groups are made only in the rebuild.
  if (FParent) FParent->RebuildSubMenu();
}

void TMenuItem::SetGroupIndex(int Value)
{
  if (FGroupIndex == Value) return;
  FGroupIndex = Value;
  // The index matters to Qt only through the radio groups, so other items need no rebuild.
  if (FRadioItem && FParent) FParent->RebuildSubMenu();
}

void TMenuItem::SetImageIndex(TImageIndex Value)
{
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  if (FHandle) UpdateImage();
}

void TMenuItem::SetShortCut(TShortCut Value)
{
  if (FShortCut == Value) return;
  FShortCut = Value;
  if (FHandle) WSClass().SetShortCut(*this, Value);
}

void TMenuItem::SetDefault(bool Value)
{
  if (FDefault == Value) return;
  FDefault = Value;
  if (FHandle) UpdateHandle();
}

void TMenuItem::Click()
{
  if (!FEnabled) return;
  TBasicAction* action = Action();
  // A handler of the item's own goes before the action. When OnClick is merely the action's
  // OnExecute, as ActionChange leaves it, the click goes through the link instead.
  if (OnClick && (!action || !(OnClick == action->OnExecute)))
    OnClick(this);
  else if (FActionLink)
    FActionLink->Execute(this);
  else if (OnClick)
    OnClick(this);
}

TBasicAction* TMenuItem::Action() const { return FActionLink ? FActionLink->Action() : nullptr; }

void TMenuItem::SetAction(TBasicAction* Value)
{
  if (!Value) {
    FActionLink.reset();  // the item keeps the values it has
    return;
  }
  if (Value == Action()) return;
  // The link is made once and reused when another action is set.
  if (!FActionLink) {
    FActionLink = CreateActionLink();
    FActionLink->OnChange = VtMethod<&TMenuItem::DoActionChange>(this);
  }
  FActionLink->SetAction(Value);
  // Asks to be told when the action is freed, so that Notification can drop the link.
  Value->FreeNotification(this);
  // While the action is still loading, CheckDefaults is true and the values the item already has
  // are kept.
  ActionChange(Value, Value->ComponentState().Contains(csLoading));
}

std::unique_ptr<TMenuActionLink> TMenuItem::CreateActionLink() { return std::make_unique<TMenuActionLink>(this); }

void TMenuItem::DoActionChange(void* Sender)
{
  // Changes from anything but the current action are ignored.
  if (Sender && Sender == Action()) ActionChange(Action(), false);
}

void TMenuItem::ActionChange(TBasicAction* Sender, bool CheckDefaults)
{
  const auto* action = dynamic_cast<TCustomAction*>(Sender);
  // Only a TCustomAction has the properties copied below; with another kind of action the item
  // keeps its values.
  if (!action) return;
  // With CheckDefaults an item captioned "Open" keeps that, while one with an empty caption takes
  // the action's. Without it the action's value replaces the item's in each line.
  if (!CheckDefaults || FCaption.empty()) SetCaption(action->Caption());
  if (!CheckDefaults || !FChecked) SetChecked(action->Checked());
  // Enabled and Visible count as untouched while true, so these tests run the other way round: an
  // item already disabled stays so.
  if (!CheckDefaults || FEnabled) SetEnabled(action->Enabled());
  if (!CheckDefaults || FHint.empty()) SetHint(action->Hint());
  if (!CheckDefaults || FImageIndex == -1) SetImageIndex(action->ImageIndex());
  if (!CheckDefaults || FShortCut == 0) SetShortCut(action->ShortCut());
  if (!CheckDefaults || FVisible) SetVisible(action->Visible());
  if (!CheckDefaults || FGroupIndex == 0) SetGroupIndex(action->GroupIndex());
  if (!CheckDefaults || !OnClick) OnClick = action->OnExecute;
}

void TMenuItem::Notification(TComponent* AComponent, TOperation Operation)
{
  TComponent::Notification(AComponent, Operation);
  // A freed action has unlinked the link already.
  if (Operation == opRemove && FActionLink && (!FActionLink->Action() || FActionLink->Action() == AComponent))
    FActionLink.reset();
}

TMenuItem* TMenuItem::Items(int Index) const
{
  if (Index < 0 || Index >= Count()) throw EListError(Format("Menu item index out of bounds (%d)", {Index}));
  return FItems[static_cast<std::size_t>(Index)];
}

// Moves Item here, out of any parent it has. Root items and cycles are refused before anything
// changes.
void TMenuItem::Insert(int Index, TMenuItem* Item)
{
  if (!Item) throw EInvalidOperation("No menu item to insert");
  if (Item->IsRoot()) throw EInvalidOperation("A menu's root item cannot be inserted");
  // The walk starts at this item, so inserting an item into itself is refused too.
  for (const TMenuItem* p = this; p; p = p->FParent)
    if (p == Item) throw EInvalidOperation("A menu item cannot be inserted below itself");
  // Detaching comes before the index check, so Index counts positions without Item: to move A to
  // the end of A, B, C under the same parent, pass 2.
  if (Item->FParent) Item->FParent->Delete(Item->MenuIndex());
  if (Index < 0 || Index > Count()) throw EListError(Format("Menu item index out of bounds (%d)", {Index}));
  FItems.insert(FItems.begin() + Index, Item);
  Item->FParent = this;
  // The image list belongs to the menu at the root, which may be another one now. Handles that
  // exist already would keep their old icons, as the rebuild does not renew them.
  if (Item->FHandle) ForEachMenuItem(Item, [](TMenuItem* I) { if (I->FHandle) I->UpdateImage(); });
  RebuildSubMenu();
}

// Takes the item out without freeing it; the item lives on without a parent.
void TMenuItem::Delete(int Index)
{
  // Every item, also one a subclass's Count leaves out.
  if (Index < 0 || Index >= static_cast<int>(FItems.size()))
    throw EListError(Format("Menu item index out of bounds (%d)", {Index}));
  TMenuItem* item = FItems[static_cast<std::size_t>(Index)];
  FItems.erase(FItems.begin() + Index);
  item->FParent = nullptr;
  RebuildSubMenu();
}

// Frees the items, unlike Delete. Each destructor removes its item from FItems, so the loop moves
// on, and the submenu is rebuilt after each.
void TMenuItem::Clear()
{
  while (!FItems.empty()) delete FItems.back();
}

// Called by a child's destructor; an item not found here is ignored.
void TMenuItem::RemoveItem(TMenuItem* Item)
{
  const auto found = std::find(FItems.begin(), FItems.end(), Item);
  if (found == FItems.end()) return;
  FItems.erase(found);
  Item->FParent = nullptr;
  if (!FFreeing) RebuildSubMenu();
}

int TMenuItem::IndexOf(const TMenuItem* Item) const
{
  const auto found = std::find(FItems.begin(), FItems.end(), Item);
  return found == FItems.end() ? -1 : static_cast<int>(found - FItems.begin());
}

// Only the root carries the menu, so an item outside any menu answers nullptr.
TMenu* TMenuItem::GetParentMenu() const
{
  const TMenuItem* item = this;
  while (item->FParent) item = item->FParent;
  return item->FMenu;
}

QAction* TMenuItem::Handle()
{
  if (!FHandle) {
    FHandle.reset(WSClass().CreateHandle(*this));
    // The action is also the connection's context, so the connection ends with it.
    QObject::connect(FHandle.get(), &QAction::triggered, FHandle.get(), [this] { RunMenuCall([this] { Triggered(); }); });
    // Must follow the assignment of FHandle: the shortcut code calls Handle() again and would
    // otherwise create another action without end.
    UpdateHandle();
    // Asks each child for its handle in turn, and so builds the whole tree below.
    RebuildSubMenu();
  }
  return FHandle.get();
}

void TMenuItem::Triggered()
{
  // Qt toggled a checkable action: the item's own state stands.
  if (FParent)
    FParent->SyncCheckedHandles();
  else
    FHandle->setChecked(FChecked);
  // The click may free this item: nothing touches it afterwards.
  Click();
}

void TMenuItem::UpdateHandle()
{
  QAction& action = *FHandle;
  action.setSeparator(IsLine());
  // A plain item is checkable only while checked, so it shows no empty box when unchecked; a radio
  // item is checkable throughout.
  action.setCheckable(!IsLine() && (FChecked || FRadioItem));
  action.setChecked(FChecked);
  action.setEnabled(FEnabled);
  action.setVisible(FVisible);
  QFont font = action.font();
  font.setBold(FDefault);
  action.setFont(font);
  WSClass().SetShortCut(*this, FShortCut);
  UpdateImage();
}

void TMenuItem::UpdateImage()
{
  TMenu* menu = GetParentMenu();
  TCustomImageList* images = menu ? menu->Images() : nullptr;
  QIcon icon;
  // The width must be above 0, as it is the divisor of the pixel ratio below.
  if (images && FImageIndex >= 0 && FImageIndex < images->Count() && images->Width() > 0)
    // Every resolution of the list, so the icon has the pixels of the
    // screen's ratio.
    for (int i = 0; i < images->ResolutionCount(); ++i) {
      const int width = images->ResolutionByIndex(i).ResolutionWidth();
      QImage image = images->EffectImage(width, FImageIndex, gdeNormal);
      // In a list 16 wide, the 32 wide resolution gets a ratio of 2 and still takes up 16 units on
      // screen.
      image.setDevicePixelRatio(static_cast<double>(width) / images->Width());
      icon.addPixmap(QPixmap::fromImage(image));
    }
  // Without a usable image the icon is empty, which clears an earlier one.
  FHandle->setIcon(icon);
  HandleChanged();
}

// Writes the items' own check states over whatever Qt has made of the actions' states.
void TMenuItem::SyncCheckedHandles()
{
  for (TMenuItem* item : FItems)
    if (item->FHandle) {
      item->FHandle->setCheckable(!item->IsLine() && (item->FChecked || item->FRadioItem));
      item->FHandle->setChecked(item->FChecked);
      item->HandleChanged();
    }
}

void TMenuItem::RebuildSubMenu()
{
  if (!FHandle) return;
  // An item that lost its last child becomes a plain entry again, while the root keeps its menu
  // even when empty.
  if (FItems.empty() && !IsRoot()) {
    if (FSubMenu) {
      FHandle->setMenu(static_cast<QMenu*>(nullptr));
      FRadioGroups.clear();
      FSubMenu.reset();
    }
    return;
  }
  if (!FSubMenu) {
    FSubMenu.reset(new QMenu());
    // Opening an item's submenu counts as a click on that item, so its OnClick runs before the
    // submenu is shown; at the root the menu itself is told.
    QObject::connect(FSubMenu.get(), &QMenu::aboutToShow, FSubMenu.get(), [this] {
      RunMenuCall([this] {
        if (IsRoot())
          FMenu->MenuOpening();
        else
          Click();
      });
    });
    FHandle->setMenu(FSubMenu.get());
  }
  FRadioGroups.clear();
  // The menu does not own these actions, so clear() takes them out without deleting them.
  FSubMenu->clear();
  std::map<int, QActionGroup*> groups;
  for (TMenuItem* item : FItems) {
    QAction* action = item->Handle();
    FSubMenu->addAction(action);
    if (!item->FRadioItem) continue;
    // One group per index: radio items with the indexes 0, 0 and 1 give two groups.
    QActionGroup*& group = groups[item->FGroupIndex];
    if (!group) {
      group = new QActionGroup(nullptr);
      // Optional, since all radio items of a group may be unchecked, which a strictly exclusive
      // group would not allow from the user's side.
      group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
      FRadioGroups.emplace_back(group);
    }
    group->addAction(action);
  }
  // Comes last, so that the items' states stand whatever the regrouping did to the actions.
  SyncCheckedHandles();
  if (IsRoot()) FMenu->MenuChanged();
}

// ---------------------------------------------------------------------------
// TMenuActionLink

TMenuActionLink::TMenuActionLink(TMenuItem* AClient) : TActionLink(AClient) { AssignClient(AClient); }

void TMenuActionLink::AssignClient(TComponent* AClient) { FClient = static_cast<TMenuItem*>(AClient); }

// Needs an action that is set and is a TCustomAction; the cast checks neither.
const TCustomAction& TMenuActionLink::CustomAction() const { return static_cast<const TCustomAction&>(*Action()); }

// The action calls a Set operation before it stores the new value: a value
// is linked while the item's equals the action's old one.
bool TMenuActionLink::IsCaptionLinked() const
{
  // While the action goes from "Open" to "Load", an item still captioned "Open" follows; one
  // changed to "Browse" keeps its caption. The other properties work alike.
  return TActionLink::IsCaptionLinked() && FClient->Caption() == CustomAction().Caption();
}
bool TMenuActionLink::IsCheckedLinked() const
{
  return TActionLink::IsCheckedLinked() && FClient->Checked() == CustomAction().Checked();
}
bool TMenuActionLink::IsEnabledLinked() const
{
  return TActionLink::IsEnabledLinked() && FClient->Enabled() == CustomAction().Enabled();
}
bool TMenuActionLink::IsHintLinked() const
{
  return TActionLink::IsHintLinked() && FClient->Hint() == CustomAction().Hint();
}
bool TMenuActionLink::IsImageIndexLinked() const
{
  return TActionLink::IsImageIndexLinked() && FClient->ImageIndex() == CustomAction().ImageIndex();
}
bool TMenuActionLink::IsShortCutLinked() const
{
  return TActionLink::IsShortCutLinked() && FClient->ShortCut() == CustomAction().ShortCut();
}
bool TMenuActionLink::IsVisibleLinked() const
{
  return TActionLink::IsVisibleLinked() && FClient->Visible() == CustomAction().Visible();
}
bool TMenuActionLink::IsGroupIndexLinked() const
{
  return TActionLink::IsGroupIndexLinked() && FClient->GroupIndex() == CustomAction().GroupIndex();
}

void TMenuActionLink::SetCaption(const std::string& Value)
{
  if (IsCaptionLinked()) FClient->SetCaption(Value);
}
void TMenuActionLink::SetChecked(bool Value)
{
  if (IsCheckedLinked()) FClient->SetChecked(Value);
}
void TMenuActionLink::SetEnabled(bool Value)
{
  if (IsEnabledLinked()) FClient->SetEnabled(Value);
}
void TMenuActionLink::SetHint(const std::string& Value)
{
  if (IsHintLinked()) FClient->SetHint(Value);
}
void TMenuActionLink::SetImageIndex(TImageIndex Value)
{
  if (IsImageIndexLinked()) FClient->SetImageIndex(Value);
}
void TMenuActionLink::SetShortCut(TShortCut Value)
{
  if (IsShortCutLinked()) FClient->SetShortCut(Value);
}
void TMenuActionLink::SetVisible(bool Value)
{
  if (IsVisibleLinked()) FClient->SetVisible(Value);
}
void TMenuActionLink::SetGroupIndex(int Value)
{
  if (IsGroupIndexLinked()) FClient->SetGroupIndex(Value);
}

// ---------------------------------------------------------------------------
// TMenu

TMenu::TMenu(TComponent* AOwner)
    : TComponent(AOwner), FItems(std::make_unique<TMenuItem>(nullptr)), FImageChangeLink(std::make_unique<TChangeLink>())
{
  // Marks this item as the one GetParentMenu finds at the top of the tree.
  FItems->FMenu = this;
  FImageChangeLink->OnChange = VtMethod<&TMenu::ImageListChange>(this);
}

TMenu::~TMenu()
{
  // Freeing the root frees all the items still below it.
  FItems.reset();
  FImageChangeLink.reset();
}

void TMenu::SetImages(TCustomImageList* Value)
{
  if (!LclSwapImageList(*this, FImages, Value, FImageChangeLink, VtMethod<&TMenu::ImageListChange>(this))) return;
  ImageListChange(FImages);
}

void TMenu::ImageListChange(void* /*Sender*/)
{
  // Items without a handle are passed over: UpdateImage needs one, and they get their image when
  // it is made.
  ForEachMenuItem(FItems.get(), [](TMenuItem* I) { if (I->FHandle) I->UpdateImage(); });
}

void TMenu::Notification(TComponent* AComponent, TOperation Operation)
{
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FImages) {
    // Cleared before the refresh, so that the icons are emptied and the list being freed is not
    // read.
    FImages = nullptr;  // it unregistered the change link itself
    ImageListChange(nullptr);
  }
}

QMenu* TMenu::Handle()
{
  FItems->HandleNeeded();
  return FItems->SubMenu();
}

TMenuItem* TMenu::FindItem(TShortCut ShortCut) const
{
  // 0 stands for no shortcut; searching for it would find the first item that has none.
  return ShortCut == 0 ? nullptr : FindMenuShortCut(FItems.get(), ShortCut);
}

bool TMenu::IsShortCut(TLMKey& Message)
{
  return IsShortCut(::ShortCut(Message.CharCode, KeyDataToShiftState(Message.KeyData)));
}

bool TMenu::IsShortCut(TShortCut ShortCut)
{
  TMenuItem* item = FindItem(ShortCut);
  // A disabled item leaves the key unhandled.
  if (!item || !item->Enabled()) return false;
  item->Click();
  return true;
}

// ---------------------------------------------------------------------------
// TMainMenu

TMainMenu::TMainMenu(TComponent* AOwner) : TMenu(AOwner), FBarWatch(new QObject()) {}

TMainMenu::~TMainMenu()
{
  // A bar can outlive the menu. Clearing its property keeps LclFillMenuBar from later following a
  // pointer to a freed menu.
  for (QMenuBar* bar : FBars) {
    bar->clear();
    bar->setProperty(BarMenuProperty, QVariant());
  }
}

void TMainMenu::MenuChanged() { FillBars(); }

// Fills each bar anew with the top items' own actions, the same ones the root's submenu holds.
void TMainMenu::FillBars()
{
  for (QMenuBar* bar : FBars) {
    bar->clear();
    for (int i = 0; i < Items()->Count(); ++i) bar->addAction(Items()->Items(i)->Handle());
  }
}

void LclFillMenuBar(QMenuBar& Bar, TMainMenu* Menu)
{
  auto* shown = static_cast<TMainMenu*>(Bar.property(BarMenuProperty).value<void*>());
  // The bar showed another menu: it leaves that menu's list, and the watch on its destruction goes
  // too.
  if (shown && shown != Menu) {
    std::erase(shown->FBars, &Bar);
    QObject::disconnect(&Bar, &QObject::destroyed, shown->FBarWatch.get(), nullptr);
  }
  Bar.clear();
  Bar.setProperty(BarMenuProperty, Menu ? QVariant::fromValue(static_cast<void*>(Menu)) : QVariant());
  if (!Menu) return;
  // Filling again with the same menu must not list or watch the bar twice.
  if (shown != Menu) {
    Menu->FBars.push_back(&Bar);
    // FBarWatch is the context, so the connection ends with the menu. The bar's pointer is only
    // compared, as the bar is being destroyed by then.
    QObject::connect(&Bar, &QObject::destroyed, Menu->FBarWatch.get(),
                     [Menu, bar = &Bar] { std::erase(Menu->FBars, bar); });
  }
  Menu->Handle();
  // Needed also after Handle(): if the handles existed already, nothing was rebuilt and the bar
  // just added is still empty.
  Menu->FillBars();
}

// ---------------------------------------------------------------------------
// TPopupMenu

namespace {

// A context click a control left unhandled pops its menu up at the pointer.
bool PopupForControl(TControl& Control, TPopupMenu& Menu, TPoint ScreenPos)
{
  if (!Menu.AutoPopup()) return false;
  // Set before the menu opens, so OnPopup can already read it.
  Menu.SetPopupComponent(&Control);
  Menu.Popup(ScreenPos.X, ScreenPos.Y);
  return true;
}

}  // namespace

// Each popup menu sets the same function, so setting it again changes nothing.
TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) { LclSetPopupMenuHook(PopupForControl); }

// Returns at once, without waiting for a choice.
void TPopupMenu::Popup(int X, int Y) { Handle()->popup(QPoint(X, Y)); }

// Reached from the root's aboutToShow, so OnPopup can still change the items before they are seen.
void TPopupMenu::MenuOpening() { DoPopup(); }

void TPopupMenu::DoPopup()
{
  if (OnPopup) OnPopup(this);
}

void TPopupMenu::SetPopupComponent(TComponent* Value)
{
  if (Value == FPopupComponent) return;
  if (FPopupComponent) FPopupComponent->RemoveFreeNotification(this);
  FPopupComponent = Value;
  // Has Notification called when the component is freed, which then clears the pointer.
  if (Value) Value->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* AComponent, TOperation Operation)
{
  TMenu::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FPopupComponent) FPopupComponent = nullptr;
}
