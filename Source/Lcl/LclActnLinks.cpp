/*
 * Pushes an action's values into the control that shows them. Each setter acts only when the
 * client has the type it needs and the matching Is...Linked test holds; otherwise it does nothing.
 * The link classes share FClient and narrow it again by dynamic_cast where a check box or tool
 * button is needed, so a client of another kind is skipped without an error.
 */
#include "LclActnLinks.h"

#include "LclButtons.h"
#include "LclComCtrlsBars.h"

#include "VtScopeGuard.h"

TControlActionLink::TControlActionLink(TComponent* AClient) : TActionLink(AClient)
{
  // A virtual call from the base constructor cannot reach this override, so the client is set
  // here, once FClient exists.
  TControlActionLink::AssignClient(AClient);
}

void TControlActionLink::AssignClient(TComponent* AClient) { FClient = dynamic_cast<TControl*>(AClient); }

bool TControlActionLink::DoShowHint(std::string& HintStr)
{
  if (auto* action = dynamic_cast<TCustomAction*>(Action())) action->DoHint(HintStr);
  return true;
}

void TControlActionLink::SetCaption(const std::string& Value)
{
  if (FClient && IsCaptionLinked()) FClient->SetCaption(Value);
}

void TControlActionLink::SetEnabled(bool Value)
{
  if (FClient && IsEnabledLinked()) FClient->SetEnabled(Value);
}

void TControlActionLink::SetHint(const std::string& Value)
{
  if (FClient && IsHintLinked()) FClient->SetHint(Value);
}

void TControlActionLink::SetVisible(bool Value)
{
  if (FClient && IsVisibleLinked()) FClient->SetVisible(Value);
}

void TButtonActionLink::SetChecked(bool Value)
{
  auto* box = dynamic_cast<TCustomCheckBox*>(FClient);
  if (!box || !IsCheckedLinked()) return;
  const bool disabled = box->ClicksDisabled();
  // The guard restores the former value, not false, so clicks a caller had already disabled stay
  // disabled, also when SetChecked throws.
  box->SetClicksDisabled(true);
  const auto restore = VtOnScopeExit([&] { box->SetClicksDisabled(disabled); });
  box->SetChecked(Value);
}

void TToolButtonActionLink::SetChecked(bool Value)
{
  if (auto* button = dynamic_cast<TToolButton*>(FClient); button && IsCheckedLinked()) button->SetDown(Value);
}

void TToolButtonActionLink::SetImageIndex(TImageIndex Value)
{
  if (auto* button = dynamic_cast<TToolButton*>(FClient); button && IsImageIndexLinked()) button->SetImageIndex(Value);
}

std::unique_ptr<TActionLink> LclNewControlActionLink(TControl* Client)
{
  return std::make_unique<TControlActionLink>(Client);
}

std::unique_ptr<TActionLink> LclNewButtonActionLink(TControl* Client)
{
  return std::make_unique<TButtonActionLink>(Client);
}

std::unique_ptr<TActionLink> LclNewToolButtonActionLink(TControl* Client)
{
  return std::make_unique<TToolButtonActionLink>(Client);
}
