/*
 * Links commands to the clients that show them and finds the command for a pressed key. A link's
 * FAction and the action's FClients mirror each other, and RegisterChanges and UnRegisterChanges
 * are where both sides are written together. A setter passes its new value to the links, stores
 * it, then calls Change, which reaches each link's OnChange. A key goes from
 * TActionList::IsShortCut through HandleShortCut to the virtual Execute, which updates the action
 * before testing whether it is enabled.
 */
#include "LclActions.h"

#include "VtScopeGuard.h"
#include "VtSysUtils.h"

#include <algorithm>
#include <string>

namespace {

[[noreturn]] void ActionListIndexError(int Index)
{
  throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

}  // namespace

// ---------------------------------------------------------------------------
// TActionLink

TActionLink::~TActionLink()
{
  if (FAction) FAction->UnRegisterChanges(this);
}

void TActionLink::SetAction(TBasicAction* Value)
{
  if (Value == FAction) return;
  // FAction is not assigned here: the action's register calls write it, so a null Value leaves the
  // link with no action.
  if (FAction) FAction->UnRegisterChanges(this);
  if (Value) Value->RegisterChanges(this);
}

bool TActionLink::Execute(TComponent*)
{
  return FAction && FAction->Execute();
}

bool TActionLink::Update()
{
  return FAction && FAction->Update();
}

void TActionLink::Change()
{
  if (OnChange) OnChange(FAction);
}

bool TActionLink::IsCustomAction() const
{
  // The cast of a null FAction gives null, so a link without an action also answers false.
  return dynamic_cast<TCustomAction*>(FAction) != nullptr;
}

// ---------------------------------------------------------------------------
// TBasicAction

TBasicAction::~TBasicAction()
{
  while (!FClients.empty()) UnRegisterChanges(FClients.back());
}

bool TBasicAction::Execute()
{
  if (!OnExecute) return false;
  OnExecute(this);
  // A constant is returned and no member is read, because the handler may have freed the action.
  return true;
}

bool TBasicAction::Update()
{
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

bool TBasicAction::HandleShortCut()
{
  // The call is virtual, so a TCustomAction still gets its update, enabled test and auto-check
  // when started by a key.
  return Execute();
}

TActionLink* TBasicAction::Clients(int Index) const
{
  // The test comes before the cast to size_t, which would turn -1 into a huge index.
  if (Index < 0 || Index >= ClientCount()) ActionListIndexError(Index);
  return FClients[static_cast<std::size_t>(Index)];
}

void TBasicAction::RegisterChanges(TActionLink* ALink)
{
  if (!ALink || ALink->FAction == this) return;
  // Leaving the former action first keeps a link in one client list at a time.
  if (ALink->FAction) ALink->FAction->UnRegisterChanges(ALink);
  FClients.push_back(ALink);
  ALink->FAction = this;
}

void TBasicAction::UnRegisterChanges(TActionLink* ALink)
{
  if (!ALink || ALink->FAction != this) return;
  std::erase(FClients, ALink);
  ALink->FAction = nullptr;
}

void TBasicAction::Change()
{
  // By index: a link may leave while it is told.
  for (std::size_t i = 0; i < FClients.size(); ++i) FClients[i]->Change();
}

// ---------------------------------------------------------------------------
// TCustomAction

TCustomAction::~TCustomAction()
{
  SetActionList(nullptr);
}

template <typename T, typename TPush>
void TCustomAction::Push(T& Field, const T& Value, TPush&& PushToLink)
{
  // Equal values stop here, which also ends the echo when a client hands the same value back after
  // it was stored.
  if (Field == Value) return;
  for (int i = 0; i < ClientCount(); ++i) PushToLink(*Clients(i), Value);
  Field = Value;
  Change();
}

void TCustomAction::SetCaption(const std::string& Value)
{
  Push(FCaption, Value, [](TActionLink& L, const std::string& V) { L.SetCaption(V); });
}

void TCustomAction::SetChecked(bool Value)
{
  // FChecking turns away nested calls for this action while its links and its group are being
  // told.
  if (FChecking || FChecked == Value) return;
  FChecking = true;
  const auto done = VtOnScopeExit([this] { FChecking = false; });
  for (int i = 0; i < ClientCount(); ++i) Clients(i)->SetChecked(Value);
  FChecked = Value;
  // FChecked is already stored here. With A, B and C in group 1 and B checked, checking A unchecks
  // B, while C returns at once as already unchecked. The copied vector keeps the loop valid if a
  // handler changes the list.
  if (FGroupIndex > 0 && FChecked && FActionList)
    for (TCustomAction* action : std::vector<TCustomAction*>(FActionList->FActions))
      if (action != this && action->FGroupIndex == FGroupIndex) action->SetChecked(false);
  Change();
}

void TCustomAction::SetEnabled(bool Value)
{
  Push(FEnabled, Value, [](TActionLink& L, bool V) { L.SetEnabled(V); });
}

void TCustomAction::SetVisible(bool Value)
{
  Push(FVisible, Value, [](TActionLink& L, bool V) { L.SetVisible(V); });
}

void TCustomAction::SetHint(const std::string& Value)
{
  Push(FHint, Value, [](TActionLink& L, const std::string& V) { L.SetHint(V); });
}

void TCustomAction::SetImageIndex(TImageIndex Value)
{
  Push(FImageIndex, Value, [](TActionLink& L, TImageIndex V) { L.SetImageIndex(V); });
}

void TCustomAction::SetShortCut(TShortCut Value)
{
  Push(FShortCut, Value, [](TActionLink& L, TShortCut V) { L.SetShortCut(V); });
}

void TCustomAction::SetAutoCheck(bool Value)
{
  Push(FAutoCheck, Value, [](TActionLink& L, bool V) { L.SetAutoCheck(V); });
}

void TCustomAction::SetGroupIndex(int Value)
{
  Push(FGroupIndex, Value, [](TActionLink& L, int V) { L.SetGroupIndex(V); });
}

TShortCutList& TCustomAction::SecondaryShortCuts()
{
  if (!FSecondaryShortCuts) FSecondaryShortCuts = std::make_unique<TShortCutList>();
  return *FSecondaryShortCuts;
}

void TCustomAction::SetActionList(TActionList* Value)
{
  if (Value == FActionList) return;
  if (FActionList) std::erase(FActionList->FActions, this);
  FActionList = Value;
  if (FActionList) FActionList->FActions.push_back(this);
}

bool TCustomAction::Execute()
{
  // OnUpdate runs first so that it can still change FEnabled before the tests below.
  Update();
  // Checked with group 0 becomes unchecked; checked with group 2 stays checked, so a group keeps
  // its choice.
  if (FEnabled && FAutoCheck && (!FChecked || FGroupIndex == 0)) SetChecked(!FChecked);
  // Nothing of this action is used after OnExecute: it may free the action.
  return FEnabled && TBasicAction::Execute();
}

// ---------------------------------------------------------------------------
// TActionList

TActionList::~TActionList()
{
  while (!FActions.empty()) delete FActions.back();
  // Withdraws the free notification, so the image list keeps no pointer to this list.
  SetImages(nullptr);
}

TCustomAction* TActionList::Actions(int Index) const
{
  if (Index < 0 || Index >= ActionCount()) ActionListIndexError(Index);
  return FActions[static_cast<std::size_t>(Index)];
}

void TActionList::SetImages(TComponent* Value)
{
  if (Value == FImages) return;
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (FImages) FImages->FreeNotification(this);
}

bool TActionList::IsShortCut(std::uint16_t Key, TShiftState Shift)
{
  const TShortCut shortCut = ::ShortCut(Key, Shift);
  // Actions without a shortcut hold 0, so a zero key would otherwise match the first of them.
  if (shortCut == 0) return false;
  for (TCustomAction* action : FActions) {
    // The field is read directly because SecondaryShortCuts() would create an empty list for each
    // action asked.
    if (action->ShortCut() != shortCut &&
        (!action->FSecondaryShortCuts || action->FSecondaryShortCuts->IndexOfInt(shortCut) < 0))
      continue;
    return action->HandleShortCut();  // the action and this list may be gone now
  }
  return false;
}

void TActionList::Notification(TComponent* AComponent, TOperation Operation)
{
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FImages) FImages = nullptr;
}
