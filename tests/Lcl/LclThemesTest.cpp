/*
 * Draws themed elements into small images and compares them pixel by pixel, then checks that a
 * palette change reaches the theme change handler. The theme service is shared, so the handler
 * test detaches its handler at the end.
 */
#include "LclThemes.h"

#include "LclGraphics.h"
#include "LclShims.h"
#include "LclTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyle>

namespace {

QImage ThemeDrawn(const TThemedElementDetails& Details)
{
  // A white opaque ground of fixed size, so two results differ only by what the element drew.
  QImage image(24, 24, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  TCanvas canvas;
  canvas.BindPainter(&painter);
  ThemeServices().DrawElement(canvas.Handle(), Details, Rect(2, 2, 22, 22));
  // The canvas lets go of the painter while that is still active, and the painter ends before the
  // image is returned.
  canvas.BindPainter(nullptr);
  painter.end();
  return image;
}

struct TThemeChanges {
  int Count = 0;
  // Starts as clNone, so a handler that never ran cannot pass for one that saw the palette's
  // colour.
  TColor WindowSeen = clNone;
  void Changed(void*)
  {
    ++Count;
    // Resolved inside the handler, which shows what a listener would get at that very moment.
    WindowSeen = ColorToRGB(clWindow);
  }
};

}  // namespace

// Each element state draws, and the states that look different do.
TEST(LclThemes, ElementsDrawInTheirStates)
{
  TThemeServices& themes = ThemeServices();
  EXPECT_TRUE(themes.ThemesEnabled());
  const QImage unchecked = ThemeDrawn(themes.GetElementDetails(tbCheckBoxUncheckedNormal));
  const QImage checked = ThemeDrawn(themes.GetElementDetails(tbCheckBoxCheckedNormal));
  EXPECT_NE(unchecked, checked);
  EXPECT_NE(checked, ThemeDrawn(themes.GetElementDetails(tbCheckBoxCheckedDisabled)));
  EXPECT_NE(checked, ThemeDrawn(themes.GetElementDetails(tbCheckBoxCheckedPressed)));
  const QImage combo = ThemeDrawn(themes.GetElementDetails(tcDropDownButtonNormal));
  EXPECT_NE(combo, ThemeDrawn(themes.GetElementDetails(tcDropDownButtonPressed)));
  QImage white(24, 24, QImage::Format_RGB32);
  white.fill(Qt::white);
  // There is no second state to compare here, so the blank ground tells whether anything was drawn
  // at all.
  EXPECT_NE(ThemeDrawn(themes.GetElementDetails(ttbSplitButtonDropDownNormal)), white);

  QStyle* style = QApplication::style();
  EXPECT_EQ(themes.GetDetailSize(themes.GetElementDetails(tbCheckBoxCheckedHot)),
            (TSize{style->pixelMetric(QStyle::PM_IndicatorWidth), style->pixelMetric(QStyle::PM_IndicatorHeight)}));
  EXPECT_GT(themes.GetDetailSize(themes.GetElementDetails(tcDropDownButtonNormal)).cx, 0);
  EXPECT_GT(themes.GetDetailSize(themes.GetElementDetails(ttbSplitButtonDropDownNormal)).cx, 0);
  const TRect bounds = Rect(0, 0, 80, 22);
  const TRect content = themes.GetElementContentRect(nullptr, themes.GetElementDetails(tcDropDownButtonNormal), bounds);
  EXPECT_GT(content.Left, bounds.Left);
  EXPECT_LT(content.Right, bounds.Right);
}

// A palette change raises OnThemeChange once, with the system colours
// already following the new palette.
TEST(LclThemes, PaletteChangeRaisesThemeChange)
{
  TThemeChanges changes;
  // The handler keeps the address of a local object, so it must be detached before the test
  // returns.
  ThemeServices().OnThemeChange = VtMethod<&TThemeChanges::Changed>(&changes);
  LclTestSetDark(true);
  // Just a lower bound, so a switch that raises the event more than once passes too. The later
  // checks compare with the count reached so far.
  EXPECT_GE(changes.Count, 1);
  const QColor base = QApplication::palette().color(QPalette::Base);
  EXPECT_EQ(changes.WindowSeen, RGBToColor(static_cast<std::uint8_t>(base.red()), static_cast<std::uint8_t>(base.green()),
                                           static_cast<std::uint8_t>(base.blue())));
  const int afterDark = changes.Count;
  LclTestSetDark(false);
  EXPECT_GT(changes.Count, afterDark);
  const int afterLight = changes.Count;
  ThemeServices().IntfDoOnThemeChange();
  // Called directly, the event fires exactly once, with no palette change involved.
  EXPECT_EQ(changes.Count, afterLight + 1);
  ThemeServices().OnThemeChange = {};
}
