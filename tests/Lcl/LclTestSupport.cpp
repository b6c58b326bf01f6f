#include "LclTestSupport.h"

#include "LclBitmaps.h"
#include "LclGraphics.h"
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

namespace {

QPalette DarkPalette()
{
  QPalette p;
  const QColor window(45, 45, 48), base(30, 30, 32), text(230, 230, 230), button(60, 60, 64);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Light, QColor(90, 90, 96));
  p.setColor(QPalette::Midlight, QColor(75, 75, 80));
  p.setColor(QPalette::Mid, QColor(50, 50, 54));
  p.setColor(QPalette::Dark, QColor(25, 25, 27));
  p.setColor(QPalette::Shadow, QColor(10, 10, 10));
  p.setColor(QPalette::Highlight, QColor(42, 110, 200));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Link, QColor(100, 160, 255));
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
  p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
  return p;
}

}  // namespace

void LclTestSetDark(bool Dark)
{
  QApplication::setPalette(Dark ? DarkPalette() : QApplication::style()->standardPalette());
  QApplication::processEvents();
}

std::string LclTestShot(QWidget& Widget, const std::string& Name)
{
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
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
