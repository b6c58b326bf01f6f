// The links that carry an action's values into a control: each Set operation
// pushes the value into its client while the matching Is...Linked holds.
// - TControlActionLink: caption, enabled state, hint and visibility of any
//   control; DoShowHint lets the action see a hint before it shows;
// - TButtonActionLink: that, and the checked state of a check box or radio
//   button;
// - TToolButtonActionLink: that, the checked state as the tool button's Down
//   and the image index.
// A control's GetActionLinkClass answers the maker of its link.
#pragma once

#include "LclActions.h"
#include "LclControls.h"

#include <memory>
#include <string>

class TControlActionLink : public TActionLink {
public:
  explicit TControlActionLink(TComponent* AClient);
  TControl* Client() const { return FClient; }

  // Asks a TCustomAction's DoHint with HintStr (which it may change); answers
  // true (the hint shows).
  virtual bool DoShowHint(std::string& HintStr);

  void SetCaption(const std::string& Value) override;
  void SetEnabled(bool Value) override;
  void SetHint(const std::string& Value) override;
  void SetVisible(bool Value) override;

protected:
  void AssignClient(TComponent* AClient) override;

  TControl* FClient = nullptr;
};

class TButtonActionLink : public TControlActionLink {
public:
  explicit TButtonActionLink(TComponent* AClient) : TControlActionLink(AClient) {}
  void SetChecked(bool Value) override;
};

class TToolButtonActionLink : public TButtonActionLink {
public:
  explicit TToolButtonActionLink(TComponent* AClient) : TButtonActionLink(AClient) {}
  void SetChecked(bool Value) override;
  void SetImageIndex(TImageIndex Value) override;
};

// The makers for GetActionLinkClass.
std::unique_ptr<TActionLink> LclNewControlActionLink(TControl* Client);
std::unique_ptr<TActionLink> LclNewButtonActionLink(TControl* Client);
std::unique_ptr<TActionLink> LclNewToolButtonActionLink(TControl* Client);
