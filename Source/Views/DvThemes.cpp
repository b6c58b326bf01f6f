/*
 * Applies the theme setting to Qt's palette and carries the resulting look to images, shared
 * colours and windows. Later changes of the setting and notices from the desktop are posted and
 * end in UpdateActiveStyle, which sets the palette under FApplyingStyle and then raises a theme
 * change through ThemeServices. ThemeChange answers that by refreshing the colours first, then
 * restyling the forms, and last notifying OnChange, so listeners see the new state.
 */
#include "DvThemes.h"

#include "DvAppearancePortal.h"
#include "DvColors.h"
#include "DvImages.h"
#include "DvRuntimeVars.h"
#include "LclForms.h"
#include "LclMessages.h"
#include "LclScreen.h"
#include "LclSystemColors.h"
#include "LclThemes.h"
#include "UiPostCallback.h"
#include "VtGraphics.h"
#include "VtScopeGuard.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <functional>
#include <utility>

std::unique_ptr<TDvThemeManager> ThemeManager;

namespace {

// Qt's platform ThemeChange reaches every window; one notice is enough.
class TThemeEventWatch : public QObject {
public:
  explicit TThemeEventWatch(std::function<void()> AOnThemeChange) : FOnThemeChange(std::move(AOnThemeChange))
  {
    qApp->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject*, QEvent* Event) override
  {
    if (Event->type() == QEvent::ThemeChange) FOnThemeChange();
    // False lets the event go on to its receiver; the filter only listens.
    return false;
  }

private:
  std::function<void()> FOnThemeChange;
};

bool PaletteIsDark(const QPalette& Palette)
{
  // Window lightness 50 with text at 200 is dark; equal values count as light.
  return Palette.color(QPalette::Active, QPalette::Window).lightness() <
         Palette.color(QPalette::Active, QPalette::WindowText).lightness();
}

void EnsureFusion()
{
  if (QApplication::style() && QApplication::style()->name().compare("fusion", Qt::CaseInsensitive) == 0) return;
  QApplication::setStyle(QStyleFactory::create("Fusion"));
}

}  // namespace

QPalette DvLightPalette()
{
  std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
  return fusion ? fusion->standardPalette() : QPalette(Qt::white);
}

bool DvIsAppDark() { return PaletteIsDark(QApplication::palette()); }

void DvSetSharedViewColors(bool ADark)
{
  clAltPanel = ADark ? clNone : TColor(0xEDE7E3);
  clBlueLink = ADark ? TColor(0xFF6926) : TColor(0xBF510F);
  clFaintLine = ADark ? TColor(0x505050) : TColor(0xC0C0C0);
  clFindFail = ADark ? TColor(0x000047) : TColor(0xC4C4FF);
  clGrayEdge = ADark ? TColor(0x373737) : TColor(0x909090);
  clHexCurBgColor = ADark ? TColor(0x7F7F00) : TColor(0xFFFF00);
  clSearchHighlight = ADark ? TColor(0x800000) : TColor(0xC1FFFF);
  clSidebarEdge = ADark ? TColor(0x000000) : TColor(0x909090);
}

TDvThemeManager::TDvThemeManager()
{
  ThemeServices().OnThemeChange = VtMethod<&TDvThemeManager::ThemeChange>(this);
  // The handler must exist before the observer and the event watch, whose notices post through it.
  FPostCallbackHandler = std::make_unique<TUiPostCallbackHandler>(nullptr);
  FObserver = std::make_unique<TDvAppearancePortal>([this] { SystemChanged(false); });
  FEventWatch = std::make_unique<TThemeEventWatch>([this] { SystemChanged(true); });
  GetDvColors().OnPropChanged.Add(VtMethod<&TDvThemeManager::DvColorsPropChanged>(this));
  UpdateActiveStyle();
}

TDvThemeManager::~TDvThemeManager()
{
  if (ColorsManager) GetDvColors().OnPropChanged.Remove(VtMethod<&TDvThemeManager::DvColorsPropChanged>(this));
  FPostCallbackHandler.reset();
  FObserver.reset();
  FEventWatch.reset();
  // Cleared only while it still points here, so a handler installed by someone else stays.
  if (ThemeServices().OnThemeChange == VtMethod<&TDvThemeManager::ThemeChange>(this))
    ThemeServices().OnThemeChange = {};
}

void TDvThemeManager::DvColorsPropChanged(void*, std::int32_t Index)
{
  if (Index != TDvColors::ipThemeMode) return;
  FPostCallbackHandler->PostCallback([this] { UpdateActiveStyle(); });
}

void TDvThemeManager::SystemChanged(bool PlatformChanged)
{
  // The flag is accumulated, so a portal notice arriving before the posted call runs does not
  // cancel an earlier request to read the platform palette again.
  FRefreshPlatform = FRefreshPlatform || PlatformChanged;
  if (FSystemChangePosted) return;
  FSystemChangePosted = true;
  FPostCallbackHandler->PostCallback([this] {
    // Reset before the update, so a notice that arrives while it runs can post another one.
    FSystemChangePosted = false;
    UpdateActiveStyle();
  });
}

void TDvThemeManager::UpdateActiveStyle()
{
  {
    // Our own palette changes raise no theme change of their own.
    FApplyingStyle = true;
    // Resets the flag at the end of this block, also on an exception. It has to be down before
    // IntfDoOnThemeChange below, or ThemeChange would return at once.
    const auto restore = VtOnScopeExit([this] { FApplyingStyle = false; });
    EnsureFusion();
    if (FRefreshPlatform) {
      // The platform's palette shows only while none of ours is set, so ours is lifted, the
      // platform's copied, and ours put back. FRefreshPlatform starts true, so the first update
      // does this too.
      const QPalette applied = QApplication::palette();
      QApplication::setPalette(QPalette());
      FPlatformPalette = std::make_unique<QPalette>(QApplication::palette());
      QApplication::setPalette(applied);
      FRefreshPlatform = false;
    }
    switch (GetDvColors().ThemeMode()) {
    case tmLight:
      QApplication::setPalette(DvLightPalette());
      break;
    case tmDark:
      QApplication::setPalette(LclDarkPalette());
      break;
    case tmSystem:
      // An empty QPalette takes our own palette off and lets the platform's show again.
      QApplication::setPalette(IsSystemThemeDark() ? LclDarkPalette() : QPalette());
      break;
    default:
      break;
    }
    LclRefreshSystemColors();
  }
  ThemeServices().IntfDoOnThemeChange();
}

void TDvThemeManager::ThemeChange(void*)
{
  if (FApplyingStyle) return;
  UpdateColors();
  // Each window control passes the message on to its children; a form
  // placed inside another gets it from there, not a second time.
  if (Screen)
    for (int i = 0; i < Screen->CustomFormCount(); ++i)
      if (TCustomForm* form = Screen->CustomForms(i); !form->Parent()) form->Perform(CM_STYLECHANGED, 0, 0);
  OnChange.Notify(this);
}

void TDvThemeManager::UpdateColors()
{
  const bool dark = DvIsAppDark();
  UiDarkViews = dark;
  // ImageManager may still be empty when the constructor's first update gets here.
  if (ImageManager) ImageManager->SetAliasTarget(DvGetImageManager(dark));
  DvSetSharedViewColors(dark);
}

bool TDvThemeManager::IsSystemThemeDark() const
{
  // A portal answer of "not dark" is final too; only a missing answer falls back to the platform
  // palette, and without that the result is light.
  if (const std::optional<bool> portal = FObserver ? FObserver->Dark() : std::nullopt) return *portal;
  return FPlatformPalette ? PaletteIsDark(*FPlatformPalette) : false;
}
