/*
 * Adds text forms of the shortcuts and hint to the base action, along with menu values passed on
 * to linked controls and a master whose state can be copied. The hint halves and the ellipsis have
 * no storage of their own: they are cut from, or joined into, the base's Hint and Caption on each
 * call. For a key press the list asks its actions in two passes, and the action that matches runs
 * its handler, after which neither the action nor the list may be touched.
 */
#include "UiActions.h"

#include "LclTypes.h"
#include "VtStringLists.h"

#include <utility>

namespace {

const std::string EllipsisText = "...";

// Sets Field to Value and hands it to every client link first, unless it is current.
template <typename T, typename TPush>
bool PushToLinks(TBasicAction& Action, T& Field, const T& Value, TPush&& Push)
{
  if (Field == Value) return false;
  // The links are told while Field still holds the old value, so a link that reads the property
  // back during the push sees the value from before the change.
  for (int i = 0; i < Action.ClientCount(); ++i) Push(*Action.Clients(i));
  Field = Value;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TUiAction

TUiAction::TUiAction(TComponent* AOwner) : TAction(AOwner) {}

std::string TUiAction::ShortCutStr() const
{
  return VtShortcutToStrDef(ShortCut(), 0, false);
}

void TUiAction::SetShortCutStr(std::string_view Value)
{
  SetShortCut(VtStrToShortcutDef(Value, 0));
}

std::string TUiAction::SecondaryShortCutStr() const
{
  TShortCutList& list = const_cast<TUiAction*>(this)->SecondaryShortCuts();
  return list.Count() == 0 ? std::string() : VtShortcutListToStr(list);
}

void TUiAction::SetSecondaryShortCutStr(std::string_view Value)
{
  VtStrToShortcutList(Value, SecondaryShortCuts());
}

std::string TUiAction::ShortHint() const
{
  const std::string& hint = Hint();
  // Without a bar, find gives npos and substr takes the whole text, so a plain "Copy" is all short
  // hint.
  return hint.substr(0, hint.find('|'));
}

std::string TUiAction::LongHint() const
{
  const std::string& hint = Hint();
  const std::size_t bar = hint.find('|');
  // Only the first bar splits: "A|B|C" has the long half "B|C".
  return bar == std::string::npos ? std::string() : hint.substr(bar + 1);
}

void TUiAction::SetShortHint(const std::string& Value)
{
  // The bar is written even when the long half is empty: "Copy" set to "Paste" becomes "Paste|".
  if (Value != ShortHint()) SetHint(Value + "|" + LongHint());
}

void TUiAction::SetLongHint(const std::string& Value)
{
  if (Value != LongHint()) SetHint(ShortHint() + "|" + Value);
}

bool TUiAction::Ellipsis() const
{
  return Caption().ends_with(EllipsisText);
}

void TUiAction::SetEllipsis(bool Value)
{
  // Past this test a removal is sure to find the dots, so the size below cannot drop under zero:
  // "Layout..." has 9 characters and keeps 6.
  if (Value == Ellipsis()) return;
  const std::string& caption = Caption();
  SetCaption(Value ? caption + EllipsisText : caption.substr(0, caption.size() - EllipsisText.size()));
}

void TUiAction::SetDefault(bool Value)
{
  if (PushToLinks(*this, FDefault, Value, [&](TActionLink& Link) { Link.SetDefault(Value); })) Change();
}

void TUiAction::SetMacDynGroup(bool Value)
{
  if (PushToLinks(*this, FMacDynGroup, Value, [&](TActionLink& Link) { Link.SetMacDynGroup(Value); })) Change();
}

void TUiAction::SetMacDynShiftState(TShiftState Value)
{
  if (PushToLinks(*this, FMacDynShiftState, Value, [&](TActionLink& Link) { Link.SetMacDynShiftState(Value); }))
    Change();
}

void TUiAction::SetShortCaption(const std::string& Value)
{
  if (PushToLinks(*this, FShortCaption, Value, [&](TActionLink& Link) { Link.SetShortCaption(Value); })) Change();
}

void TUiAction::SetMaster(TUiAction* Value)
{
  // An action cannot follow itself; passing it its own address clears the master.
  if (Value == this) Value = nullptr;
  if (FMaster == Value) return;
  // The free notification moves along with the pointer, since Notification relies on it to clear
  // FMaster when the master goes away.
  if (FMaster) FMaster->RemoveFreeNotification(this);
  FMaster = Value;
  if (FMaster) FMaster->FreeNotification(this);
}

// A one-time copy: later changes of the master arrive only with another call. The values go
// through the setters, so linked controls hear of them. Shortcuts are left alone.
void TUiAction::FollowMaster()
{
  if (!FMaster) return;
  SetCaption(FMaster->Caption());
  SetHint(FMaster->Hint());
  SetImageIndex(FMaster->ImageIndex());
  SetShortCaption(FMaster->ShortCaption());
  SetTag(FMaster->Tag());
  SetVisible(FMaster->Visible());
  SetEnabled(FMaster->Enabled());
  OnExecute = FMaster->OnExecute;
}

void TUiAction::Notification(TComponent* AComponent, TOperation Operation)
{
  TAction::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FMaster) FMaster = nullptr;
}

bool TUiAction::IsShortCut(std::uint16_t Key, TShiftState Shift, bool PrimaryOnly)
{
  const TShortCut shortCut = ::ShortCut(Key, Shift);
  // Zero also stands for an unset shortcut, so without this test such a key would match an action
  // that has none.
  if (shortCut == 0) return false;
  const bool matched = PrimaryOnly ? shortCut == ShortCut()
                                   : shortCut != ShortCut() && SecondaryShortCuts().IndexOfInt(shortCut) >= 0;
  if (!matched) return false;
  HandleShortCut();  // this action may be gone now
  return true;
}

// ---------------------------------------------------------------------------
// TUiActionList

TUiAction& TUiActionList::Add(const std::string& AName, const std::string& ACategory, const std::string& ACaption,
                              const std::string& AHint, TImageIndex AImageIndex, const std::string& AScope,
                              std::string_view ShortCutText, TNotifyEvent AOnExecute)
{
  auto* action = new TUiAction(Owner());
  action->SetActionList(this);
  action->SetName(AName);
  action->SetCategory(ACategory);
  action->SetCaption(ACaption);
  action->SetHint(AHint);
  action->SetImageIndex(AImageIndex);
  action->Scope = AScope;
  action->SetShortCutStr(ShortCutText);
  action->OnExecute = std::move(AOnExecute);
  return *action;
}

bool TUiActionList::IsShortCut(std::uint16_t Key, TShiftState Shift)
{
  // If an early action has Ctrl+R as a secondary shortcut and a later one has it as its primary,
  // the first pass already ends at the later one.
  for (bool primary : {true, false})
    for (int i = 0; i < ActionCount(); ++i)
      if (auto* action = dynamic_cast<TUiAction*>(Actions(i)))
        if (action->IsShortCut(Key, Shift, primary)) return true;  // the action and this list may be gone now
  return false;
}
