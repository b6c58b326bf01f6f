/*
 * Checks that system colours resolve to the matching entries of the application palette, first
 * light and then dark, so a value kept from the first pass would fail in the second.
 */
#include "LclSystemColors.h"
#include "LclTestSupport.h"
#include "LclTypes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

namespace {

TColor PaletteColor(QPalette::ColorGroup Group, QPalette::ColorRole Role)
{
  const QColor c = QApplication::palette().color(Group, Role);
  return RGBToColor(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                    static_cast<std::uint8_t>(c.blue()));
}

}  // namespace

// System colours follow the application palette, also after it changes.
TEST(LclSystemColors, FollowThePalette)
{
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    EXPECT_EQ(ColorToRGB(clWindow), PaletteColor(QPalette::Active, QPalette::Base)) << dark;
    EXPECT_EQ(ColorToRGB(clHighlight), PaletteColor(QPalette::Active, QPalette::Highlight)) << dark;
    EXPECT_EQ(ColorToRGB(clInactiveCaption), PaletteColor(QPalette::Inactive, QPalette::Highlight)) << dark;
    EXPECT_EQ(ColorToRGB(clGrayText), PaletteColor(QPalette::Disabled, QPalette::Text)) << dark;
    EXPECT_EQ(ColorToRGB(clBtnFace), PaletteColor(QPalette::Active, QPalette::Button)) << dark;
    // Red sits in the lowest byte of a TColor, hence 0x0000FF.
    EXPECT_EQ(ColorToRGB(clRed), 0x0000FF);  // plain colours are themselves
  }
  // The palette belongs to the whole application, so tests that run later would inherit the dark
  // one.
  LclTestSetDark(false);
}
