/*
 * Switches the application palette, saves a widget's picture in both palettes and fills bitmaps
 * for the control tests. The palette is shared by all widgets, so a shot restores the light one
 * after its loop.
 */
#include "LclTestSupport.h"

#include "LclBitmaps.h"
#include "LclGraphics.h"
#include "LclSystemColors.h"
#include "LclTypes.h"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QWidget>

#include <stdexcept>

#ifndef DV_TEST_SHOTS_DIR
#error "DV_TEST_SHOTS_DIR must name the screenshot folder"
#endif

void LclTestSetDark(bool Dark)
{
  QApplication::setPalette(Dark ? LclDarkPalette() : QApplication::style()->standardPalette());
  // Handles the queued events before returning, so callers go on with the switch already
  // delivered.
  QApplication::processEvents();
}

std::string LclTestShot(QWidget& Widget, const std::string& Name)
{
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  // mkpath also succeeds when the folder exists, so repeated shots are fine.
  if (!QDir().mkpath(folder)) throw std::runtime_error("cannot make " + folder.toStdString());
  std::string lightPath;
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    Widget.update();
    QApplication::processEvents();
    const QString path = folder + "/" + QString::fromStdString(Name) + (dark ? "-dark.png" : "-light.png");
    if (!Widget.grab().save(path)) throw std::runtime_error("cannot write " + path.toStdString());
    if (!dark) lightPath = path.toStdString();
  }
  LclTestSetDark(false);
  return lightPath;
}

void LclTestFillBitmap(TBitmap& Bitmap, int Width, int Height, TColor Color)
{
  Bitmap.SetPixelFormat(pf24bit);
  Bitmap.SetSize(Width, Height);
  Bitmap.Canvas().Brush().SetColor(Color);
  Bitmap.Canvas().FillRect(Rect(0, 0, Width, Height));
}
