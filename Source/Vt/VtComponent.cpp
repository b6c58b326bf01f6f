/*
 * Keeps two sets of raw pointers between components consistent: owners with the components they
 * own, and free notifications, where an entry in one component's FFreeNotifies is mirrored in the
 * other's FWatched. Each notification link is made and cut on both sides, so either component can
 * be freed first without leaving a dangling pointer behind. Ownership lists are changed before
 * Notification runs, so an override sees the new state.
 */
#include "VtComponent.h"

#include "LclClasses.h"
#include "VtSysUtils.h"
#include "VtUtf8.h"

#include <algorithm>
#include <typeinfo>

void TPersistent::Assign(TPersistent* Source)
{
  if (!Source) AssignError(nullptr);
  Source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* Dest)
{
  // Reached when neither class knew the pair. Dest raises the error because the message ends with
  // the class of the destination.
  Dest->AssignError(this);
}

void TPersistent::AssignError(TPersistent* Source)
{
  const std::string source = Source ? VtClassName(typeid(*Source)) : "nil";
  throw EConvertError("Cannot assign a " + source + " to a " + VtClassName(typeid(*this)));
}

TComponent::TComponent(TComponent* AOwner)
    : FOwner(AOwner)
{
  if (!FOwner) return;
  FOwner->FComponents.push_back(this);
  // The derived part of this component is not constructed yet, so the owner's override sees a
  // plain TComponent here.
  FOwner->Notification(this, opInsert);
}

TComponent::~TComponent()
{
  SetDestroying();
  // Told one by one: a notified component may change its own lists meanwhile.
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    // The link is cut on both sides before the call, so nothing still points at this component if
    // other is deleted by its own override.
    std::erase(other->FWatched, this);
    other->Notification(this, opRemove);
  }
  // The watched components must forget this one, or their destructors would call Notification on
  // freed memory.
  for (TComponent* watched : FWatched) std::erase(watched->FFreeNotifies, this);
  FWatched.clear();
  // Each owned component leaves this list in its own destructor.
  while (!FComponents.empty()) delete FComponents.back();
  if (FOwner) {
    std::erase(FOwner->FComponents, this);
    // When the owner is deleting its list in ~TComponent, this reaches the base's empty
    // Notification, as the owner's derived part is already gone.
    FOwner->Notification(this, opRemove);
  }
}

TComponent* TComponent::Components(int Index) const
{
  if (Index < 0 || Index >= ComponentCount())
    throw EListError("Component index out of bounds (" + std::to_string(Index) + ")");
  return FComponents[static_cast<std::size_t>(Index)];
}

void TComponent::SetDestroying()
{
  if (FComponentState.Contains(csDestroying)) return;
  FComponentState.Include(csDestroying);
  for (TComponent* component : FComponents) component->SetDestroying();
}

void TComponent::InsertComponent(TComponent* AComponent)
{
  if (!AComponent || AComponent->FOwner == this) return;
  // Walks up the owners: if A owns B, inserting A into B meets A on the way up and raises, which
  // keeps ownership free of cycles.
  for (TComponent* c = this; c; c = c->FOwner)
    if (c == AComponent) throw EInvalidOperation("A component cannot own itself");
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent)
{
  if (!AComponent || AComponent->FOwner != this) return;
  std::erase(FComponents, AComponent);
  AComponent->FOwner = nullptr;
  Notification(AComponent, opRemove);
}

TComponent* TComponent::FindComponent(const std::string& AName) const
{
  if (AName.empty()) return nullptr;
  for (TComponent* component : FComponents)
    if (VtAsciiSameText(component->FName, AName)) return component;
  return nullptr;
}

void TComponent::Loaded()
{
  FComponentState.Exclude(csLoading);
}

void TComponent::FreeNotification(TComponent* AComponent)
{
  if (!AComponent || AComponent == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) != FFreeNotifies.end()) return;
  FFreeNotifies.push_back(AComponent);
  AComponent->FWatched.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent)
{
  if (!AComponent) return;
  const auto before = FFreeNotifies.size();
  std::erase(FFreeNotifies, AComponent);
  if (FFreeNotifies.size() != before) std::erase(AComponent->FWatched, this);
}

void TComponent::Notification(TComponent*, TOperation)
{
}
