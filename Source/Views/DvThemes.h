// The theme manager: keeps the program's look in line with the theme
// setting (ThemeMode of the colour settings: follow the system, light, dark)
// and the desktop's own light or dark choice.
//
// A theme change sets UiDarkViews from the application's effective palette,
// re-points the alias image set (ImageManager) to the light or dark set,
// writes the shared view colours of VtGraphics.h, sends CM_STYLECHANGED to
// every form in the screen's order that has no parent (each window control
// passes it on to its children, LclControls.h) and then notifies OnChange. It starts
// from the constructor, from a ThemeMode change (posted, so it runs on a
// later turn of the loop), from the desktop portal's appearance signal and
// from Qt's ThemeChange and ApplicationPaletteChange events (posted or
// raised through ThemeServices). UpdateActiveStyle applies Fusion with our
// light palette (tmLight), our dark palette (tmDark), or for tmSystem the
// platform's palette, our dark one when the desktop prefers dark; a mode
// outside those keeps the palette. Disabled pictures are Qt's disabled icon
// mode.
//
//   ThemeManager = std::make_unique<TDvThemeManager>();  // after the colours
//   ThemeManager->OnChange.Add(VtMethod<&TOptions::ThemeChanged>(this));
//
// Main thread only; one manager per process (ThemeManager).
#pragma once

#include "VtClasses.h"

#include <cstdint>
#include <memory>

class QObject;
class QPalette;
class TDvAppearancePortal;
class TUiPostCallbackHandler;

class TDvThemeManager {
public:
  // Registers for every change and applies the current setting at once;
  // creates no image set.
  TDvThemeManager();
  // Undoes every registration.
  ~TDvThemeManager();
  TDvThemeManager(const TDvThemeManager&) = delete;
  TDvThemeManager& operator=(const TDvThemeManager&) = delete;

  // Change handler on the colour settings: only ThemeMode (index 0) counts,
  // and UpdateActiveStyle is posted.
  void DvColorsPropChanged(void* Sender, std::int32_t Index);
  // Applies ThemeMode to the application, then runs a theme change.
  void UpdateActiveStyle();
  // The theme change itself (Sender is not used).
  void ThemeChange(void* Sender);
  // UiDarkViews, the alias image set and the shared view colours.
  void UpdateColors();
  // Whether the desktop prefers dark, whatever ThemeMode says: the portal's
  // answer, else the platform palette's window colour darker than its text.
  bool IsSystemThemeDark() const;

  // After each theme change, with the manager as sender.
  TVtNotifyEventList OnChange;

private:
  // Posts one UpdateActiveStyle for the desktop's notices; a platform theme
  // change also reads the platform palette again.
  void SystemChanged(bool PlatformChanged);

  std::unique_ptr<TUiPostCallbackHandler> FPostCallbackHandler;
  std::unique_ptr<TDvAppearancePortal> FObserver;
  std::unique_ptr<QObject> FEventWatch;
  std::unique_ptr<QPalette> FPlatformPalette;
  bool FApplyingStyle = false;
  bool FSystemChangePosted = false;
  bool FRefreshPlatform = true;
};

extern std::unique_ptr<TDvThemeManager> ThemeManager;

// Our light palette (Fusion's own, whatever the platform has).
QPalette DvLightPalette();
// The application's palette is a dark one (window darker than its text).
bool DvIsAppDark();
// Writes the shared view colours of one appearance.
void DvSetSharedViewColors(bool ADark);
