// Fonts and pictures of printed reports.
#include "DvPrintGraphics.h"

#include <QBuffer>
#include <QGuiApplication>

#include <climits>
#include <cmath>

// Converts stored font definitions and PNG bytes into the Qt objects that drawing needs; grey
// copies are decoded, recoloured pixel by pixel and encoded again.
QFont VtFontDefToFont(const TVtFontDef& FontDef)
{
  QFont font = FontDef.Name == "default" || FontDef.Name.empty() ? QGuiApplication::font()
                                                                 : QFont(QString::fromStdString(FontDef.Name));
  if (FontDef.Pitch == fpFixed) {
    font.setFixedPitch(true);
    font.setStyleHint(QFont::Monospace);
  }
  // Only the magnitude counts: -10 and 10 both give 10 points.
  if (FontDef.Size != 0) font.setPointSizeF(std::abs(static_cast<double>(FontDef.Size)));
  if (FontDef.Style != fssInherit) {
    font.setBold(FontDef.Style == fssBold || FontDef.Style == fssBoldItalic);
    font.setItalic(FontDef.Style == fssItalic || FontDef.Style == fssBoldItalic);
  }
  return font;
}

QImage DvImageFromPng(const std::string& Png)
{
  QImage image;
  // The loader takes an int length, so larger data gives a null image instead of a truncated size.
  if (Png.size() > static_cast<std::size_t>(INT_MAX)) return image;
  image.loadFromData(reinterpret_cast<const uchar*>(Png.data()), static_cast<int>(Png.size()), "PNG");
  return image;
}

std::string DvGreyPngImage(const std::string& Png)
{
  QImage image = DvImageFromPng(Png);
  if (image.isNull()) return {};
  // In this format each scan line is an array of QRgb, as the loop's cast requires.
  image = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // qGray weights the channels: pure red, 255, becomes 87.
      const int grey = qGray(line[x]);
      line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}
