// A one-line display of a location (a path, a URL or a saved-profile
// location): the icon of its profile kind, the profile's name and the rest,
// shortened in the middle to fit.
//
// A saved-profile location whose profile is known shows the profile's kind
// icon and long name before the rest; an unknown profile shows the rest
// alone, without icon and name. A URL shows the icon of the profile kind the
// file system registered for its scheme, if any. Every text is plain: an
// "&" in a name or path is shown as it is.
#pragma once

#include "UiForms.h"

#include <string>

class TUiImage;
class TUiLabel;

class TFormattedSpecFrame : public TUiFrame {
public:
  explicit TFormattedSpecFrame(TComponent* AOwner);

  const std::string& Spec() const { return FSpec; }
  // Updates the display when AValue differs.
  void SetSpec(const std::string& AValue);

  // The prefix and the text shown, before shortening.
  const std::string& Prefix() const { return FPrefix; }
  const std::string& Shown() const { return FShown; }

  void DoResize() override;

  TUiImage* SpecImage = nullptr;
  TUiLabel* SpecPreLbl = nullptr;
  TUiLabel* SpecLbl = nullptr;

private:
  void UpdateSpec();
  void Arrange();

  std::string FSpec;
  std::string FPrefix;
  std::string FShown;
};
