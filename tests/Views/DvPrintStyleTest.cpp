// Fonts from stored definitions and grey copies of report images.
#include "DvPrintGraphics.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>

// "Arial" is pinned to Liberation Sans by the installed fonts; "default" is
// the application's font; the size's magnitude is in points.
TEST(DvPrintStyleTest, FontDefinitionsBecomeQFonts)
{
  const QFont arial = VtFontDefToFont({0, "Arial", fpDefault, 9, fssBold});
  EXPECT_EQ(QFontInfo(arial).family().toStdString(), "Liberation Sans");
  EXPECT_DOUBLE_EQ(arial.pointSizeF(), 9);
  EXPECT_TRUE(arial.bold());
  EXPECT_FALSE(arial.italic());

  const QFont body = VtFontDefToFont({0, "default", fpDefault, -6, fssItalic});
  EXPECT_EQ(body.family(), QGuiApplication::font().family());
  EXPECT_DOUBLE_EQ(body.pointSizeF(), 6);
  EXPECT_TRUE(body.italic());

  // Size 0 keeps the application font's size; an inherited style its weight.
  const QFont plain = VtFontDefToFont({0, "default", fpDefault, 0, fssInherit});
  EXPECT_DOUBLE_EQ(plain.pointSizeF(), QGuiApplication::font().pointSizeF());
  EXPECT_EQ(plain.bold(), QGuiApplication::font().bold());
}

TEST(DvPrintStyleTest, GreyImageKeepsSizeAndAlpha)
{
  QImage image(3, 2, QImage::Format_ARGB32);
  image.fill(qRgba(255, 0, 0, 255));
  image.setPixel(1, 1, qRgba(0, 0, 255, 128));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "PNG"));

  const std::string grey = DvGreyPngImage(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  QImage back;
  ASSERT_TRUE(back.loadFromData(reinterpret_cast<const uchar*>(grey.data()), static_cast<int>(grey.size()), "PNG"));
  back = back.convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(back.size(), QSize(3, 2));
  for (const QPoint at : {QPoint(0, 0), QPoint(1, 1)}) {
    const QRgb pixel = back.pixel(at);
    EXPECT_EQ(qRed(pixel), qGreen(pixel));
    EXPECT_EQ(qGreen(pixel), qBlue(pixel));
    EXPECT_EQ(qAlpha(pixel), qAlpha(image.pixel(at)));
  }
  EXPECT_EQ(qRed(back.pixel(0, 0)), qGray(qRgb(255, 0, 0)));
  EXPECT_EQ(DvGreyPngImage("not a picture"), "");
  EXPECT_EQ(DvGreyPngImage(""), "");
}
