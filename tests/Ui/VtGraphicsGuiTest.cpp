#include "VtGraphicsGui.h"

#include "LclBitmaps.h"
#include "LclGraphics.h"
#include "LclTestSupport.h"
#include "LclTypes.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// A pf32bit bitmap of W x H pixels, each 0xAARRGGBB from Pixels row by row.
void SetArgb(TBitmap& Bitmap, int W, int H, const std::vector<QRgb>& Pixels)
{
  QImage image(W, H, QImage::Format_ARGB32);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) image.setPixel(x, y, Pixels[static_cast<std::size_t>(y * W + x)]);
  Bitmap.SetImage(image);
}

std::vector<QRgb> Argb(TBitmap& Bitmap)
{
  const QImage image = Bitmap.Image().convertToFormat(QImage::Format_ARGB32);
  std::vector<QRgb> pixels;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) pixels.push_back(image.pixel(x, y));
  return pixels;
}

}  // namespace

// The pixel records lie over the rows of our bitmaps: a 32-bit pixel reads
// and writes the colour of an ARGB32 row and keeps its alpha, a 24-bit one
// that of an RGB888 row.
TEST(VtPixels, RecordsMatchTheBitmapRows)
{
  TBitmap bitmap;
  SetArgb(bitmap, 2, 1, {qRgba(0x11, 0x22, 0x33, 0x80), qRgba(0, 0, 0, 0x40)});
  auto* row = reinterpret_cast<TPixel32*>(bitmap.ScanLine(0));
  EXPECT_EQ(row[0].GetVal(), RGBToColor(0x11, 0x22, 0x33));
  EXPECT_EQ(GetColor32(&row[0]), (TRGBs{0x11, 0x22, 0x33, 0}));
  row[1].SetVal(RGBToColor(0xAA, 0xBB, 0xCC));
  SetColor32(&row[0], TRGBs{1, 2, 3, 99});
  EXPECT_EQ(Argb(bitmap), (std::vector<QRgb>{qRgba(1, 2, 3, 0x80), qRgba(0xAA, 0xBB, 0xCC, 0x40)}));

  TBitmap rgb;
  LclTestFillBitmap(rgb, 2, 1, RGBToColor(0x10, 0x20, 0x30));
  auto* row24 = reinterpret_cast<TPixel24*>(rgb.ScanLine(0));
  EXPECT_EQ(row24[1].GetVal(), RGBToColor(0x10, 0x20, 0x30));
  row24[0].SetVal(RGBToColor(0xFF, 0x80, 0x01));
  EXPECT_EQ(rgb.Image().pixel(0, 0), qRgb(0xFF, 0x80, 0x01));
  EXPECT_EQ(VtBitsPerPixel[rgb.PixelFormat()], 24);
  EXPECT_EQ(VtBitsPerPixel[bitmap.PixelFormat()], 32);

  TRGBs bytes{};
  bytes.SetVal(clNone);
  EXPECT_EQ(bytes, (TRGBs{0xFF, 0xFF, 0xFF, 0x1F}));
  EXPECT_EQ(bytes.GetVal(), clNone);
}

// Grey keeps the key colour (black, the transparent colour, or the
// bottom-left pixel's for clDefault) and the alpha of 32-bit pixels.
TEST(VtBitmapOps, GrayscaleKeepsKeyColourAndAlpha)
{
  const QRgb red = qRgba(240, 0, 0, 0x80), lime = qRgba(0, 255, 0, 0xFF), black = qRgba(0, 0, 0, 0x20);
  const QRgb greyRed = qRgba(80, 80, 80, 0x80), greyLime = qRgba(85, 85, 85, 0xFF);
  struct TCase {
    const char* Name;
    bool Transparent;
    TColor TransparentColor;
    std::vector<QRgb> Expected;  // of red, lime; lime (the bottom-left pixel), black
  } cases[] = {
      {"opaque: black is the key", false, clDefault, {greyRed, greyLime, greyLime, black}},
      {"transparent lime", true, RGBToColor(0, 255, 0), {greyRed, lime, lime, black}},
      {"transparent default: the bottom-left pixel", true, clDefault, {greyRed, lime, lime, black}},
      {"transparent red", true, RGBToColor(240, 0, 0), {red, greyLime, greyLime, black}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap bitmap;
    SetArgb(bitmap, 2, 2, {red, lime, lime, black});
    bitmap.SetTransparent(c.Transparent);
    bitmap.SetTransparentColor(c.TransparentColor);
    VtBitmapConvertToGrayscale(bitmap);
    EXPECT_EQ(Argb(bitmap), c.Expected);
  }
  // A 24-bit bitmap: three bytes a pixel, red and green alike.
  TBitmap rgb;
  LclTestFillBitmap(rgb, 3, 1, RGBToColor(30, 60, 90));
  reinterpret_cast<TPixel24*>(rgb.ScanLine(0))[2].SetVal(clBlack);
  VtBitmapConvertToGrayscale(rgb);
  EXPECT_EQ(Argb(rgb), (std::vector<QRgb>{qRgb(60, 60, 60), qRgb(60, 60, 60), qRgb(0, 0, 0)}));
}

// The alpha becomes 255 only inside the rectangle (cut to the bitmap), or
// everywhere without one; premultiplying scales the colour by the alpha.
TEST(VtBitmapOps, FillAlphaAndPremultiply)
{
  const QRgb clear = qRgba(10, 20, 30, 0), solid = qRgba(10, 20, 30, 255);
  struct TCase {
    const char* Name;
    std::optional<TRect> Rect;
    std::vector<QRgb> Expected;
  } cases[] = {
      {"inner rectangle", Rect(1, 0, 3, 1), {clear, solid, solid, clear, clear, clear}},
      {"whole bitmap", std::nullopt, {solid, solid, solid, solid, solid, solid}},
      {"rectangle past the edges", Rect(-5, 1, 2, 9), {clear, clear, clear, solid, solid, clear}},
      {"empty rectangle", Rect(2, 1, 2, 2), {clear, clear, clear, clear, clear, clear}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap bitmap;
    SetArgb(bitmap, 3, 2, std::vector<QRgb>(6, clear));
    VtBitmapFillAlpha(bitmap, c.Rect);
    EXPECT_EQ(Argb(bitmap), c.Expected);
  }

  TBitmap bitmap;
  SetArgb(bitmap, 2, 1, {qRgba(200, 100, 50, 128), qRgba(7, 8, 9, 255)});
  VtBitmapPreMultiplyAlpha(bitmap);
  const auto* row = reinterpret_cast<const TPixel32*>(bitmap.ScanLine(0));
  EXPECT_EQ(GetColor32(&row[0]), (TRGBs{100, 50, 25, 0}));
  EXPECT_EQ(row[0].A, 128);
  EXPECT_EQ(GetColor32(&row[1]), (TRGBs{7, 8, 9, 0}));
}

// Empty and 24-bit bitmaps are left alone: nothing is written outside rows.
TEST(VtBitmapOps, EmptyAndTwentyFourBitBitmapsStayAsTheyAre)
{
  TBitmap empty;
  VtBitmapConvertToGrayscale(empty);
  VtBitmapFillAlpha(empty, Rect(0, 0, 10, 10));
  VtBitmapPreMultiplyAlpha(empty);
  EXPECT_TRUE(empty.Empty());

  TBitmap rgb;
  LclTestFillBitmap(rgb, 2, 2, RGBToColor(40, 50, 60));
  VtBitmapFillAlpha(rgb, std::nullopt);
  VtBitmapPreMultiplyAlpha(rgb);
  EXPECT_EQ(rgb.PixelFormat(), pf24bit);
  EXPECT_EQ(Argb(rgb), std::vector<QRgb>(4, qRgb(40, 50, 60)));
}

// A quarter turn moves every pixel of the rows whole, alpha included; the
// bitmap itself as destination is turned from a copy, and a destination
// sharing the source's image leaves the source as it was.
TEST(VtBitmapOps, SmoothRotateTurnsTheRows)
{
  const QRgb a = qRgba(0x10, 0x20, 0x30, 0x40), b = qRgba(0x11, 0x21, 0x31, 0xFF), c = qRgba(0xFF, 0, 0x80, 0x01);
  const QRgb d = qRgba(0, 0xFF, 0, 0xFF), e = qRgba(0x55, 0xAA, 0x55, 0), f = qRgba(1, 2, 3, 4);
  const QRgb kept = qRgba(9, 9, 9, 9);
  TBitmap src, dst;
  SetArgb(src, 3, 2, {a, b, c, d, e, f});
  SetArgb(dst, 2, 3, std::vector<QRgb>(6, kept));
  VtSmoothRotate(src, dst, 1, 1, 90);
  EXPECT_EQ(Argb(dst), (std::vector<QRgb>{d, a, e, b, f, c}));
  EXPECT_EQ(Argb(src), (std::vector<QRgb>{a, b, c, d, e, f}));

  TBitmap square;
  SetArgb(square, 2, 2, {a, b, c, d});
  VtSmoothRotate(square, square, 1, 1, 90);
  EXPECT_EQ(Argb(square), (std::vector<QRgb>{c, a, d, b}));

  QImage image(2, 2, QImage::Format_ARGB32);
  image.fill(a);
  image.setPixel(1, 1, b);
  TBitmap shared1, shared2;
  shared1.SetImage(image);
  shared2.SetImage(image);
  VtSmoothRotate(shared1, shared2, 1, 1, 180);
  EXPECT_EQ(Argb(shared2), (std::vector<QRgb>{b, a, a, a}));
  EXPECT_EQ(Argb(shared1), (std::vector<QRgb>{a, a, a, b}));
}

// Empty or 24-bit bitmaps on either side leave the destination alone.
TEST(VtBitmapOps, SmoothRotateNeedsTwoThirtyTwoBitBitmaps)
{
  const QRgb kept = qRgba(9, 9, 9, 9);
  TBitmap src, dst, rgb, empty;
  SetArgb(src, 2, 2, std::vector<QRgb>(4, qRgba(1, 2, 3, 4)));
  SetArgb(dst, 2, 2, std::vector<QRgb>(4, kept));
  LclTestFillBitmap(rgb, 2, 2, RGBToColor(40, 50, 60));
  VtSmoothRotate(rgb, dst, 1, 1, 0);
  VtSmoothRotate(empty, dst, 1, 1, 0);
  EXPECT_EQ(Argb(dst), std::vector<QRgb>(4, kept));
  VtSmoothRotate(src, rgb, 1, 1, 0);
  VtSmoothRotate(src, empty, 1, 1, 0);
  EXPECT_EQ(Argb(rgb), std::vector<QRgb>(4, qRgb(40, 50, 60)));
  EXPECT_TRUE(empty.Empty());
}

// ---------------------------------------------------------------------------
// Live fonts

// Stored definitions become fonts and come back unchanged.
TEST(VtLiveFonts, DefinitionRoundTrips)
{
  struct TCase {
    const char* Text;
    std::string Name;
    int Height;
    TFontStyles Style;
    TFontPitch Pitch;
  } cases[] = {
      {"Menlo;12;[B];;F", "Menlo", 12, {fsBold}, fpFixed},
      {"default", "default", 8, {}, fpDefault},
      {"Helvetica;-11;[B, I];;V", "Helvetica", -11, {fsBold, fsItalic}, fpVariable},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TFont font;
    font.SetStyle({fsUnderline});
    VtFontDefToFont(VtStrToFontDef(c.Text), font, 0);
    EXPECT_EQ(font.Name(), c.Name);
    EXPECT_EQ(font.Height(), c.Height);
    EXPECT_EQ(font.Style(), c.Style);
    EXPECT_EQ(font.Pitch(), c.Pitch);
    EXPECT_EQ(VtFontDefToStr(VtFontToFontDef(font, 0), false), c.Text);
  }
}

// The resolution converts the size only when it differs from the font's.
TEST(VtLiveFonts, ResolutionScalesTheHeight)
{
  const TVtFontDef def{0, "default", fpDefault, -12, fssInherit};
  struct TCase {
    int PPI;
    int Height;
  } cases[] = {{0, -12}, {72, -12}, {144, 24}, {96, 16}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.PPI);
    TFont font;
    font.SetStyle({fsBold});
    VtFontDefToFont(def, font, c.PPI);
    EXPECT_EQ(font.Height(), c.Height);
    EXPECT_TRUE(font.Style().Empty());  // an inherited style sets none
  }
}

// Size steps grow the magnitude; a font at the default size starts from the
// size it is realised at.
TEST(VtLiveFonts, IncFontSize)
{
  const int realised = QFontInfo(QGuiApplication::font()).pixelSize();
  ASSERT_GT(realised, 0);
  struct TCase {
    int Height, Delta, Expected;
  } cases[] = {
      {-12, 2, -14}, {12, 2, 14}, {-12, -3, -9}, {-12, 0, -12}, {0, 0, 0}, {0, 2, -realised - 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Height << " by " << c.Delta);
    TFont font;
    font.SetHeight(c.Height);
    VtIncFontSize(font, c.Delta, 99);
    EXPECT_EQ(font.Height(), c.Expected);
  }

  TFont small;
  small.SetName("Menlo");
  VtMacSmallSystemFont(small);
  EXPECT_EQ(small.Name(), "default");
  EXPECT_EQ(small.Height(), -static_cast<int>(std::nearbyint(realised * 11.0 / 13.0)));
}
