/*
 * Keeps the registry that maps a profile class to its page class, the list that fills a dialog
 * from it, and a helper for the saved-password box. Lookups scan the registry in order and pass on
 * what the functions in the found record return. The list's Profile pointer is the shared state: a
 * hosted page reads it through its list on every call, so Edit and Equals aim the same pages at
 * another profile by swapping that one pointer. Page classes must be registered before
 * ProfileChanged runs, or it finds no head class and adds no pages.
 */
#include "FrameProfile.h"

#include "DvAdminPolicies.h"
#include "DvProfiles.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "VtClasses.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"

#include <utility>

// constinit makes the record ready before any dynamic initialisation runs. It stores the addresses
// of the class answers, not their results, so each answer is worked out when it is asked for.
constinit const TProfileFrameClassRec TProfileFrame::ClassRec = [] {
  TProfileFrameClassRec rec;
  rec.Name = "TProfileFrame";
  rec.Parent = &TSettingsFrame::ClassRec;
  rec.CreateFunc = &TProfileFrame::CreateFunc;
  rec.OtherFrameClasses = &TProfileFrame::OtherFrameClasses;
  rec.ProfileClass = &TProfileFrame::ProfileClass;
  rec.UnnamedFrameClass = &TProfileFrame::UnnamedFrameClass;
  return rec;
}();

TProfileFrameClass FtpProfileServerFrameClass = nullptr;
TProfileFrameClass FtpProfileConnectionFrameClass = nullptr;
TProfileFrameClass FtpProfileProxyFrameClass = nullptr;
TProfileFrameClass FtpProfileListingFrameClass = nullptr;
TProfileFrameClass FtpProfileTransferFrameClass = nullptr;

TProfileFrame::TProfileFrame(TComponent* AOwner) : TSettingsFrame(AOwner)
{
  SetBounds(0, 0, 255, 309);
}

TProfile* TProfileFrame::Profile() const
{
  // The cast gives nullptr both for a page without a list and for a page in a plain settings list.
  const auto* list = dynamic_cast<const TProfileFrameList*>(List());
  return list ? list->Profile : nullptr;
}

void TProfileFrame::SpecChanged()
{
  if (OnSpecChanged) OnSpecChanged(this);
}

// ---------------------------------------------------------------------------
// The registry

void TProfileFrameClassList::Add(TProfileFrameClass FrameClass)
{
  if (FItems.size() == FItems.capacity())
    FItems.reserve(static_cast<std::size_t>(VtNewLength(Count(), 10)));
  FItems.push_back(FrameClass);
}

TProfileFrameClassList& GetProfileFrameClasses()
{
  static TProfileFrameClassList classes;
  return classes;
}

TProfileFrameClass GetProfileFrameClass(TVtPersistentClass ProfileClass)
{
  if (!ProfileClass) return nullptr;
  const TProfileFrameClassList& classes = GetProfileFrameClasses();
  // The scan compares class pointers and stops at the first match, which is what makes the
  // earliest registration win.
  for (int i = 0; i < classes.Count(); ++i)
    if (classes.Items(i)->ProfileClass() == ProfileClass) return classes.Items(i);
  return nullptr;
}

TProfileCreateFunc GetProfileFrameCreateFunc(TVtPersistentClass ProfileClass)
{
  const TProfileFrameClass frameClass = GetProfileFrameClass(ProfileClass);
  return frameClass ? frameClass->CreateFunc() : nullptr;
}

TProfileFrameClass GetProfileFrameUnnamedClass(TVtPersistentClass ProfileClass)
{
  const TProfileFrameClass frameClass = GetProfileFrameClass(ProfileClass);
  return frameClass ? frameClass->UnnamedFrameClass() : nullptr;
}

// ---------------------------------------------------------------------------
// TProfileFrameList

void TProfileFrameList::ProfileChanged()
{
  if (!Profile) return;
  const TProfileFrameClass head = GetProfileFrameClass(Profile->ClassType());
  if (!head) {
    // The hosts offer only kinds with pages; one that slipped through shows
    // an empty list.
    VtOutputDebugString(Format(VtLoadResString(SProfileNoPage), {std::string(Profile->ClassName())}));
    return;
  }
  AddEx(head);
  // Null entries are skipped because a head page may name a detail page whose pointer, such as
  // FtpProfileProxyFrameClass, was never set.
  for (TSettingsFrameClass other : head->OtherFrameClasses())
    if (other) AddEx(other);
}

void TProfileFrameList::Edit(TProfile* AProfile)
{
  TProfile* const edited = std::exchange(Profile, AProfile);
  const auto restore = VtOnScopeExit([&] { Profile = edited; });
  TSettingsFrameList::Edit();
}

bool TProfileFrameList::Equals(const TProfile& AProfile)
{
  TProfile* const edited = Profile;
  // Declared before the copy, so it runs after the copy is freed, and Profile ends on the edited
  // profile on every way out.
  const auto restore = VtOnScopeExit([&] { Profile = edited; });
  std::unique_ptr<TProfile> copy = DvNewProfile(AProfile.ClassType());
  if (edited) copy->Assign(*edited);
  // From here the pages' Profile() returns the copy, so Apply writes there.
  Profile = copy.get();
  Apply();
  return copy->Equals(AProfile);
}

// ---------------------------------------------------------------------------
// Saved passwords

void ProfileRemoveSavePasswordEditIfDisabled(TUiCheckBox*& Edit)
{
  ProfileRemoveSavePasswordEditIfDisabled(Edit, DvAdminPolicies);
}

void ProfileRemoveSavePasswordEditIfDisabled(TUiCheckBox*& Edit, const TDvAdminPolicies& Policies)
{
  if (!Edit || !Policies.GetBools(bapDisableSavedPasswords)) return;
  auto* notice = new TUiLabel(Edit->Owner());
  notice->SetParent(Edit->Parent());
  notice->SetCaption(VtLoadResString(SProfileSavedPasswordsDisabled));
  notice->SetLeft(Edit->Left());
  notice->SetTop(Edit->Top());
  // The label has already taken its owner, parent and position from the box, so the box can go;
  // the caller's pointer is null before the delete runs.
  delete std::exchange(Edit, nullptr);
}
