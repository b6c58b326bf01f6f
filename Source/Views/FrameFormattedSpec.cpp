/*
 * Splits one location into an icon, a profile name and the remaining text, and lays them out on a
 * single line. SetSpec stores a changed location and runs UpdateSpec, which decides the three
 * pieces, sets their visibility and then calls Arrange to place them. A resize runs Arrange alone,
 * so profiles and schemes are not looked up again.
 */
#include "FrameFormattedSpec.h"

#include "DvImages.h"
#include "DvProfiles.h"
#include "DvSpecStrings.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiControls.h"
#include "VfsManagerImpl.h"

#include <cctype>
#include <cmath>
#include <memory>

namespace {

// The lower-case scheme of a URL ("scheme://..."), empty for anything else.
std::string UrlScheme(const std::string& Spec)
{
  const std::size_t end = Spec.find("://");
  if (end == std::string::npos || end == 0) return {};
  std::string scheme;
  for (std::size_t i = 0; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(Spec[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
    scheme += static_cast<char>(std::tolower(c));
  }
  return std::isalpha(static_cast<unsigned char>(scheme[0])) ? scheme : std::string();
}

// The image of a profile kind, -1 without one.
int ProfileImageIndex(TVtPersistentClass Class)
{
  if (!Class) return -1;
  // The image belongs to an instance, so a temporary one is created to ask for it. A class that
  // fails to create costs the display its icon and nothing else.
  try {
    const std::unique_ptr<TVtPersistent> instance = Class->Create();
    const auto* profile = dynamic_cast<const TProfile*>(instance.get());
    return profile ? profile->ImageIndex() : -1;
  } catch (...) {
    return -1;
  }
}

}  // namespace

TFormattedSpecFrame::TFormattedSpecFrame(TComponent* AOwner) : TUiFrame(AOwner)
{
  SetName("FormattedSpecFrame");
  SetBounds(0, 0, 300, 16);

  SpecImage = new TUiImage(this);
  SpecImage->SetName("SpecImage");
  SpecImage->SetParent(this);
  SpecImage->SetBounds(0, 0, 16, 16);
  SpecImage->SetTransparent(true);
  if (ImageManager) SpecImage->SetImages(ImageManager->MainImages);

  SpecPreLbl = new TUiLabel(this);
  SpecPreLbl->SetName("SpecPreLbl");
  SpecPreLbl->SetParent(this);
  SpecPreLbl->SetShowAccelChar(false);
  SpecPreLbl->SetFontColor(clHotLight);

  SpecLbl = new TUiLabel(this);
  SpecLbl->SetName("SpecLbl");
  SpecLbl->SetParent(this);
  SpecLbl->SetShowAccelChar(false);
  SpecLbl->SetAutoSize(false);
  SpecLbl->SetHeight(16);

  // Sets the controls up for the empty location. A later SetSpec("") would return early and never
  // do it.
  UpdateSpec();
}

void TFormattedSpecFrame::SetSpec(const std::string& AValue)
{
  if (AValue == FSpec) return;
  FSpec = AValue;
  UpdateSpec();
}

void TFormattedSpecFrame::UpdateSpec()
{
  FPrefix.clear();
  FShown = FSpec;
  TVtPersistentClass profileClass = nullptr;
  std::string name;
  std::string rest;
  if (DvParseProfileSpec(FSpec, &name, &rest)) {
    FShown = rest;
    TVtXMLElement* node = nullptr;
    if (ProfileManager && ProfileManager->NameToNode(name, node) == pnFound && node) {
      profileClass = ProfileManager->GetProfileClass(node);
      FPrefix = ProfileManager->GetLongNames(node);
    }
  } else if (const std::string scheme = UrlScheme(FSpec); !scheme.empty()) {
    if (!VfsShutdown())
      if (TVfsManager* vfs = VfsManager()) profileClass = vfs->GetProfileClass(scheme);
  }
  const int image = ProfileImageIndex(profileClass);
  SpecImage->SetImageIndex(image);
  SpecImage->SetVisible(image >= 0);
  // Plain texts: TLabel's own setter keeps every "&".
  SpecPreLbl->TLabel::SetCaption(FPrefix);
  SpecPreLbl->SetVisible(!FPrefix.empty());
  SpecLbl->SetVisible(!FShown.empty());
  // Comes last because Arrange reads the visibility set above to decide which pieces take up room.
  Arrange();
}

void TFormattedSpecFrame::Arrange()
{
  const auto scaled = [this](int Pixels) { return static_cast<int>(std::lround(Pixels * GetScaleFactor(this))); };
  int left = 0;
  // At scale 1 a visible icon puts the next piece at 0 + 16 + 4 = 20. A prefix 50 wide moves the
  // text to 20 + 50 + 8 = 78, which leaves it 222 of a 300 wide frame.
  if (SpecImage->Visible()) left = SpecImage->Left() + SpecImage->Width() + scaled(4);
  if (SpecPreLbl->Visible()) {
    SpecPreLbl->SetLeft(left);
    left += SpecPreLbl->GetWidth() + scaled(8);
  }
  SpecLbl->SetBounds(left, 0, std::max(0, ClientWidth() - left), SpecLbl->Height());
  if (FShown.empty()) {
    SpecLbl->TLabel::SetCaption({});
    return;
  }
  // Shortened in the middle; the hint holds the whole text when it was cut.
  SpecLbl->MinimizeName(FShown);
}

void TFormattedSpecFrame::DoResize()
{
  TUiFrame::DoResize();
  // The constructor's SetBounds can resize the frame before the controls exist. SpecLbl is created
  // last, so once it is set the other two are as well.
  if (SpecLbl) Arrange();
}
