// Helpers of the drawing tests: a canvas on a white image at a device pixel
// ratio, and gallery shots of a painting at 1x and 2x in the light and the
// dark appearance.
#pragma once

#include "DvRuntimeVars.h"
#include "LclControls.h"
#include "LclGraphics.h"
#include "LclMessages.h"
#include "LclTestSupport.h"
#include "LclTypes.h"
#include "VtGraphics.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <cmath>
#include <functional>
#include <string>

// A canvas bound to a painter on a white Width x Height (logical pixels)
// image of device pixel ratio Ratio. Pixels are read in device pixels.
struct TUiTestCanvas {
  TUiTestCanvas(int Width, int Height, double Ratio = 1, QColor Background = Qt::white)
      : Image(static_cast<int>(std::lround(Width * Ratio)), static_cast<int>(std::lround(Height * Ratio)),
              QImage::Format_RGB32)
  {
    Image.setDevicePixelRatio(Ratio);
    Image.fill(Background);
    Painter.begin(&Image);
    Canvas.BindPainter(&Painter);
  }
  ~TUiTestCanvas()
  {
    Canvas.BindPainter(nullptr);
    if (Painter.isActive()) Painter.end();
  }
  TUiTestCanvas(const TUiTestCanvas&) = delete;
  TUiTestCanvas& operator=(const TUiTestCanvas&) = delete;

  TColor Pixel(int X, int Y) const
  {
    const QRgb rgb = Image.pixel(X, Y);
    return RGBToColor(static_cast<std::uint8_t>(qRed(rgb)), static_cast<std::uint8_t>(qGreen(rgb)),
                      static_cast<std::uint8_t>(qBlue(rgb)));
  }
  // The smallest rectangle holding every pixel that differs from the
  // background of (0, 0) before painting (white unless given).
  TRect Painted(QRgb Background = qRgb(255, 255, 255)) const
  {
    TRect r{};
    for (int y = 0; y < Image.height(); ++y)
      for (int x = 0; x < Image.width(); ++x)
        if (Image.pixel(x, y) != Background) UnionRect(r, r, Bounds(x, y, 1, 1));
    return r;
  }
  // The mean luminance (0-255) of R (device pixels).
  double MeanLuminance(const TRect& R) const
  {
    double sum = 0;
    for (int y = R.Top; y < R.Bottom; ++y)
      for (int x = R.Left; x < R.Right; ++x) sum += qGray(Image.pixel(x, y));
    return sum / std::max(1, R.Width() * R.Height());
  }

  QImage Image;
  QPainter Painter;
  TCanvas Canvas;
};

// Paints Paint(canvas, Width, Height) at 1x and 2x in the light and the dark
// appearance (palette and UiDarkViews) and writes
// <Name>-<1x|2x>-<light|dark>.png to the screenshot folder.
inline void UiTestGalleryShots(const std::string& Name, int Width, int Height,
                               const std::function<void(TCanvas&, int, int)>& Paint)
{
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    UiDarkViews = dark;
    for (const int ratio : {1, 2}) {
      TUiTestCanvas c(Width, Height, ratio, dark ? QColor(45, 45, 48) : QColor(Qt::white));
      Paint(c.Canvas, Width, Height);
      c.Canvas.BindPainter(nullptr);
      c.Painter.end();
      const QString path = folder + "/" + QString::fromStdString(Name) + (ratio == 1 ? "-1x" : "-2x") +
                           (dark ? "-dark.png" : "-light.png");
      EXPECT_TRUE(c.Image.save(path)) << path.toStdString();
    }
  }
  UiDarkViews = false;
  LclTestSetDark(false);
}

// Shows AWindow in the light and the dark appearance (palette, UiDarkViews
// and the style-changed message down its tree), grabs it and writes
// <Name>-<light|dark>.png to the screenshot folder.
inline void UiTestWindowShots(TWinControl& AWindow, const std::string& Name)
{
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    UiDarkViews = dark;
    AWindow.Perform(CM_STYLECHANGED);
    QApplication::processEvents();
    AWindow.Repaint();
    const QImage shot = AWindow.Handle()->grab().toImage();
    const QString path = folder + "/" + QString::fromStdString(Name) + (dark ? "-dark.png" : "-light.png");
    EXPECT_TRUE(shot.save(path)) << path.toStdString();
  }
  UiDarkViews = false;
  LclTestSetDark(false);
}
