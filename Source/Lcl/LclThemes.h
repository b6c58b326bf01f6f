// Themed parts drawn by the application style: check boxes, the combo-box
// drop-down button and the split drop-down part of tool buttons, each in its
// states. ThemeServices() is the application's one instance; OnThemeChange
// runs when the platform changes the application palette (light and dark),
// through IntfDoOnThemeChange, which the theme manager may also call itself.
#pragma once

#include "LclGraphics.h"
#include "LclTypes.h"

#include <string>

enum TThemedElement { teButton, teComboBox, teToolBar };

enum TThemedButton {
  tbCheckBoxUncheckedNormal,
  tbCheckBoxUncheckedHot,
  tbCheckBoxUncheckedPressed,
  tbCheckBoxUncheckedDisabled,
  tbCheckBoxCheckedNormal,
  tbCheckBoxCheckedHot,
  tbCheckBoxCheckedPressed,
  tbCheckBoxCheckedDisabled,
};

enum TThemedComboBox { tcDropDownButtonNormal, tcDropDownButtonHot, tcDropDownButtonPressed, tcDropDownButtonDisabled };

enum TThemedToolBar { ttbSplitButtonDropDownNormal };

// One element in one state: State is the element enumeration's value.
struct TThemedElementDetails {
  TThemedElement Element = teButton;
  int State = 0;
  friend bool operator==(const TThemedElementDetails&, const TThemedElementDetails&) = default;
};

class TThemeServices {
public:
  TThemeServices();
  TThemeServices(const TThemeServices&) = delete;
  TThemeServices& operator=(const TThemeServices&) = delete;

  bool ThemesEnabled() const { return true; }

  TThemedElementDetails GetElementDetails(TThemedButton Detail) const { return {teButton, Detail}; }
  TThemedElementDetails GetElementDetails(TThemedComboBox Detail) const { return {teComboBox, Detail}; }
  TThemedElementDetails GetElementDetails(TThemedToolBar Detail) const { return {teToolBar, Detail}; }

  // The element in R (cut to ClipRect when given) with the style's
  // primitives: PE_IndicatorCheckBox, a button panel with a down arrow, the
  // tool button's menu arrow.
  void DrawElement(HDC DC, const TThemedElementDetails& Details, const TRect& R, const TRect* ClipRect = nullptr);
  // Text on the element as DrawText (LclShims) draws it with Flags; a
  // disabled state draws in clGrayText. Flags2 is not used.
  void DrawText(HDC DC, const TThemedElementDetails& Details, const std::string& S, const TRect& R, unsigned Flags,
                unsigned Flags2 = 0);
  // The part of BoundingRect inside the element's frame.
  TRect GetElementContentRect(HDC DC, const TThemedElementDetails& Details, const TRect& BoundingRect);
  // The element's natural size at 96 pixels per inch (-1 for a side that
  // follows the rectangle).
  TSize GetDetailSize(const TThemedElementDetails& Details) const;

  // Calls OnThemeChange.
  void IntfDoOnThemeChange();
  TNotifyEvent OnThemeChange;
};

// The application's theme services (made at first use; they watch the
// palette from then on).
TThemeServices& ThemeServices();
