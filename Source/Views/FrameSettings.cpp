/*
 * Keeps settings pages and the tab sheets of a page control in step and passes the host's calls on
 * to the pages. AddEx makes a page and its sheet as a pair, so the page control's active index
 * also serves as an index into the page vector. Loading and applying walk the whole vector, while
 * activation, shortcuts and focus go to the shown page. A change travels from a page through the
 * list to the host, and the page then enables its own controls. Page classes are created and
 * matched through static records linked to their base's record.
 */
#include "FrameSettings.h"

#include "UiComCtrls.h"
#include "UiControls.h"
#include "VtClasses.h"
#include "VtException.h"

#include <algorithm>
#include <string>

constinit const TSettingsFrameClassRec TSettingsFrame::ClassRec{"TSettingsFrame", nullptr, nullptr};

TSettingsFrame* TSettingsFrameClassRec::Create(TComponent* AOwner) const
{
  if (!Make) throw EVtAssertionFailed("Cannot create a page of the abstract class " + std::string(Name));
  return Make(AOwner);
}

bool TSettingsFrameClassRec::InheritsFrom(const TSettingsFrameClassRec* AClass) const
{
  // Records are compared by address and the walk starts at this one, so a class counts as
  // inheriting from itself. A null AClass matches nothing, because the loop ends before comparing
  // null.
  for (const TSettingsFrameClassRec* c = this; c; c = c->Parent)
    if (c == AClass) return true;
  return false;
}

TSettingsFrame::TSettingsFrame(TComponent* AOwner) : TUiFrame(AOwner)
{
  SetBounds(0, 0, 424, 424);
}

void TSettingsFrame::SomethingChanged()
{
  if (FList) FList->SomethingChanged();
  EnableControls();
}

void TSettingsFrame::UpdateAllowed()
{
  const bool allowed = CanAllow();
  // FAllowed starts true, so a page that is allowed from the start leaves its sheet alone. Without
  // a tab sheet as parent only the answer is stored.
  if (allowed == FAllowed) return;
  FAllowed = allowed;
  if (auto* sheet = dynamic_cast<TTabSheet*>(Parent())) sheet->SetTabVisible(FAllowed);
}

// ---------------------------------------------------------------------------
// TSettingsFrameList

namespace {

// The first control at any depth below Parent, in tab order, that takes the
// focus by Tab.
TWinControl* FirstTabStop(TWinControl& Parent)
{
  std::vector<TWinControl*> children;
  for (int i = 0; i < Parent.ControlCount(); ++i)
    if (auto* child = dynamic_cast<TWinControl*>(Parent.Controls(i))) children.push_back(child);
  std::stable_sort(children.begin(), children.end(),
                   [](TWinControl* A, TWinControl* B) { return A->TabOrder() < B->TabOrder(); });
  for (TWinControl* child : children) {
    // A child is tried before its own children, and one that cannot take the focus is still
    // searched inside.
    if (child->TabStop() && child->CanFocus()) return child;
    if (TWinControl* inner = FirstTabStop(*child)) return inner;
  }
  return nullptr;
}

bool HasHelp(const TControl& Control)
{
  if (!Control.HelpKeyword().empty()) return true;
  if (const auto* parent = dynamic_cast<const TWinControl*>(&Control))
    for (int i = 0; i < parent->ControlCount(); ++i)
      if (HasHelp(*parent->Controls(i))) return true;
  return false;
}

}  // namespace

TSettingsFrameList::TSettingsFrameList(TUiPageControl* APageControl) : FPageControl(APageControl) {}

TSettingsFrameList::~TSettingsFrameList()
{
  // An explicit loop fixes the order, which the vector's destructor does not promise. Each reset
  // nulls its slot while Count stays the same.
  for (auto& page : FItems) page.reset();
}

int TSettingsFrameList::Index() const
{
  return FPageControl->ActivePageIndex();
}

TComponent* TSettingsFrameList::Owner() const
{
  return FPageControl->Owner();
}

void TSettingsFrameList::AddEx(TSettingsFrameClass FrameClass)
{
  // The local pointer owns the page until the push_back, so an exception from the growth of the
  // vector frees it.
  std::unique_ptr<TSettingsFrame> owned(FrameClass->Create(Owner()));
  TSettingsFrame* page = owned.get();
  page->SetList(this);
  if (FItems.size() == FItems.capacity())
    FItems.reserve(static_cast<std::size_t>(VtNewLength(Count(), 10)));
  FItems.push_back(std::move(owned));

  auto* sheet = new TUiTabSheet(FPageControl);
  sheet->SetPageControl(FPageControl);
  sheet->SetCaption(page->Caption());
  sheet->OnShow = VtMethod<&TSettingsFrameList::ItemShow>(this);
  page->SetParent(sheet);

  // Scaled while no page shows; the page shown before shows again.
  const int shown = FPageControl->ActivePageIndex();
  FPageControl->SetActivePageIndex(-1);
  UiChangeScale(page);
  FPageControl->SetActivePageIndex(shown);
  page->SetAlign(alClient);
}

void TSettingsFrameList::Init()
{
  for (auto& page : FItems) {
    page->Init();
    page->EnableControls();
    page->UpdateAllowed();
  }
}

void TSettingsFrameList::Edit()
{
  for (auto& page : FItems) {
    page->Init();
    page->SomethingChanged();
  }
}

void TSettingsFrameList::Apply()
{
  for (auto& page : FItems) {
    page->Activate();
    page->Apply();
  }
}

void TSettingsFrameList::Activate()
{
  // A page being freed (Clear, the destructor) is skipped: a dialog it owned
  // may reactivate the host window while it goes.
  const int index = Index();
  if (index >= 0 && index < Count() && Items(index)) Items(index)->Activate();
}

bool TSettingsFrameList::IsShortcut(std::uint16_t Key, TShiftState Shift)
{
  const int index = Index();
  return index >= 0 && index < Count() && Items(index) && Items(index)->IsShortcut(Key, Shift);
}

void TSettingsFrameList::SetFocus()
{
  const int index = Index();
  if (index < 0 || index >= Count()) return;
  if (TWinControl* control = FirstTabStop(*Items(index))) control->SetFocus();
}

int TSettingsFrameList::IndexOf(TSettingsFrameClass FrameClass) const
{
  // Searching from the end lets a later page win: with a base page at 0 and a derived one at 1,
  // asking for the base gives 1.
  for (int i = Count() - 1; i >= 0; --i)
    if (Items(i)->ClassType()->InheritsFrom(FrameClass)) return i;
  return -1;
}

TSettingsFrame* TSettingsFrameList::ItemOf(TSettingsFrameClass FrameClass) const
{
  const int index = IndexOf(FrameClass);
  if (index < 0 || !Items(index)->Allowed()) return nullptr;
  return Items(index);
}

int TSettingsFrameList::RefusingIndex() const
{
  for (int i = 0; i < Count(); ++i)
    if (!Items(i)->Refusal().empty()) return i;
  return -1;
}

bool TSettingsFrameList::NeedsHelp() const
{
  for (const auto& page : FItems)
    for (int i = 0; i < page->ControlCount(); ++i)
      if (HasHelp(*page->Controls(i))) return true;
  return false;
}

void TSettingsFrameList::SomethingChanged()
{
  if (OnSomethingChanged) OnSomethingChanged(this);
}

void TSettingsFrameList::Clear()
{
  for (auto& page : FItems) page.reset();
  FItems.clear();
  // Going down from the last sheet keeps the indexes still to be visited valid while PageCount
  // shrinks.
  for (int i = FPageControl->PageCount() - 1; i >= 0; --i) delete FPageControl->Pages(i);
}

void TSettingsFrameList::ItemShow(void* Sender)
{
  // Clear empties the vector before it deletes the sheets, so an OnShow raised by those deletions
  // ends here.
  if (FItems.empty()) return;
  const int index = static_cast<TTabSheet*>(Sender)->PageIndex();
  if (index >= 0 && index < Count()) Items(index)->Activate();
}
