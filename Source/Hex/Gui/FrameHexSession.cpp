/*
 * Builds the page's controls and moves two settings between them and the session's hex rules: the
 * alignment kind and the size limit for loading into memory. Init fills the controls from the
 * rules and Apply writes them back. Both reach the rules through Rules() and do nothing when it
 * gives null. A change in a radio button or in the spin field goes to SomethingChangedClick.
 */
#include "FrameHexSession.h"

#include "HexRules.h"
#include "HexSession.h"
#include "UiButtons.h"
#include "UiEdits.h"

#include <algorithm>

constinit const TSettingsFrameClassRec THexSessionFrame::ClassRec =
    SettingsFrameClassRecOf<THexSessionFrame>("THexSessionFrame");

namespace {

template <class T>
T* MakeOnPage(TComponent* AOwner, TWinControl* AParent, const char* AName, int ALeft, int ATop, int AWidth, int AHeight)
{
  auto* control = new T(AOwner);
  control->SetName(AName);
  control->SetParent(AParent);
  control->SetBounds(ALeft, ATop, AWidth, AHeight);
  return control;
}

}  // namespace

THexSessionFrame::THexSessionFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(SHexSessionCaption));
  SetHelpKeyword("SessionHexComparison");
  const TNotifyEvent changed = VtMethod<&THexSessionFrame::SomethingChangedClick>(this);
  AlignKindLbl = MakeOnPage<TUiLabel>(this, this, "AlignKindLbl", 8, 8, 409, 15);
  AlignKindLbl->SetCaption(VtLoadResString(SHexSessionAlignKind));
  // The three choices share one column and one handler; their tops step by 21 (27, 48, 69).
  const auto radio = [&](const char* Name, int Top, const TVtResourceString& Caption) {
    auto* r = MakeOnPage<TUiRadioButton>(this, this, Name, 24, Top, 393, 19);
    r->SetCaption(VtLoadResString(Caption));
    r->OnClick = changed;
    return r;
  };
  AlignNoneEdit = radio("AlignNoneEdit", 27, SHexSessionAlignNone);
  AlignFastEdit = radio("AlignFastEdit", 48, SHexSessionAlignFast);
  AlignCompleteEdit = radio("AlignCompleteEdit", 69, SHexSessionAlignComplete);
  InMemoryLimitLbl = MakeOnPage<TUiLabel>(this, this, "InMemoryLimitLbl", 8, 102, 409, 15);
  InMemoryLimitLbl->SetCaption(VtLoadResString(SHexSessionInMemoryLimit));
  InMemoryLimitEdit = MakeOnPage<TUiSpinEdit>(this, this, "InMemoryLimitEdit", 24, 121, 50, 23);
  // The field holds whole MB from 0 to 32.
  InMemoryLimitEdit->SetMin(0);
  InMemoryLimitEdit->SetMax(32);
  InMemoryLimitEdit->OnChange = changed;
  InMemoryLimitLbl->SetFocusControl(InMemoryLimitEdit);
  InMemoryLimitMBLbl = MakeOnPage<TUiLabel>(this, this, "InMemoryLimitMBLbl", 80, 125, 60, 15);
  InMemoryLimitMBLbl->SetCaption(VtLoadResString(SHexSessionMB));
}

// Null without a session and also when the session's rules are not THexRules; CanAllow turns
// exactly this into its answer.
THexRules* THexSessionFrame::Rules() const
{
  TSession* session = GetSession();
  return session ? dynamic_cast<THexRules*>(&session->Rules()) : nullptr;
}

bool THexSessionFrame::CanAllow() { return Rules() != nullptr; }

void THexSessionFrame::Init()
{
  const THexRules* rules = Rules();
  if (!rules) return;
  AlignNoneEdit->SetChecked2(rules->AlignKind() == alignNone);
  AlignFastEdit->SetChecked2(rules->AlignKind() == alignFast);
  AlignCompleteEdit->SetChecked2(rules->AlignKind() == alignComplete);
  InMemoryLimitEdit->SetPosition(rules->InMemoryLimit());
}

void THexSessionFrame::Apply()
{
  THexRules* rules = Rules();
  if (!rules) return;
  // Complete is the fallback: it is stored whenever neither None nor Fast is checked, even if no
  // button is.
  rules->SetAlignKind(AlignNoneEdit->Checked() ? alignNone : AlignFastEdit->Checked() ? alignFast : alignComplete);
  // A negative position is stored as 0.
  rules->SetInMemoryLimit(std::max(InMemoryLimitEdit->Position(), 0));
}
