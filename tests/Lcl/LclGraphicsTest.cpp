#include "LclBitmaps.h"
#include "LclGraphics.h"
#include "LclTestSupport.h"
#include "LclTypes.h"
#include "VtComponent.h"
#include "VtException.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <exception>
#include <memory>
#include <string>
#include <vector>

// A canvas bound to a painter on a white 40 x 30 image.
class LclCanvasTest : public testing::Test {
protected:
  LclCanvasTest() : FImage(40, 30, QImage::Format_RGB32)
  {
    FImage.fill(Qt::white);
    FPainter = std::make_unique<QPainter>(&FImage);
    Canvas.BindPainter(FPainter.get());
  }
  ~LclCanvasTest() override { Canvas.BindPainter(nullptr); }

  // The image as painted so far (the raster painter writes at once).
  const QImage& Image() const { return FImage; }
  TColor Pixel(int X, int Y) const
  {
    const QRgb rgb = FImage.pixel(X, Y);
    return RGBToColor(static_cast<std::uint8_t>(qRed(rgb)), static_cast<std::uint8_t>(qGreen(rgb)),
                      static_cast<std::uint8_t>(qBlue(rgb)));
  }
  // The smallest rectangle holding every pixel that is not white.
  TRect Painted() const
  {
    const QImage& image = FImage;
    TRect r{};
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != qRgb(255, 255, 255)) UnionRect(r, r, Bounds(x, y, 1, 1));
    return r;
  }

  TCanvas Canvas;

private:
  QImage FImage;
  std::unique_ptr<QPainter> FPainter;
};

namespace {

struct TChangeCounter {
  int Count = 0;
  void Changed(void*) { ++Count; }
};

}  // namespace

// Lines leave out their end pixel and move the pen position; a clear pen
// draws nothing.
TEST_F(LclCanvasTest, LinesEndBeforeTheirLastPixel)
{
  Canvas.MoveTo(2, 5);
  Canvas.LineTo(10, 5);
  EXPECT_EQ(Canvas.PenPos(), Point(10, 5));
  Canvas.LineTo(10, 12);
  EXPECT_EQ(Pixel(2, 5), clBlack);
  EXPECT_EQ(Pixel(9, 5), clBlack);
  EXPECT_EQ(Pixel(10, 5), clBlack);   // the start of the second line
  EXPECT_EQ(Pixel(10, 11), clBlack);
  EXPECT_EQ(Pixel(10, 12), clWhite);  // the end pixel
  EXPECT_EQ(Painted(), Rect(2, 5, 11, 12));

  Canvas.Pen().SetStyle(psClear);
  Canvas.MoveTo(20, 20);
  Canvas.LineTo(30, 20);
  EXPECT_EQ(Painted(), Rect(2, 5, 11, 12));

  // Dotted: every other pixel from the start; dashed: 4 on, 2 off.
  Canvas.Pen().SetStyle(psDot);
  Canvas.MoveTo(0, 25);
  Canvas.LineTo(9, 25);
  Canvas.Pen().SetStyle(psDash);
  Canvas.MoveTo(0, 27);
  Canvas.LineTo(12, 27);
  for (int x = 0; x < 12; ++x) {
    EXPECT_EQ(Pixel(x, 25), x % 2 == 0 && x < 9 ? clBlack : clWhite) << x;
    EXPECT_EQ(Pixel(x, 27), x % 6 < 4 ? clBlack : clWhite) << x;
  }
  Canvas.MoveTo(10, 12);

  Canvas.Pen().SetStyle(psSolid);
  Canvas.Pen().SetColor(clRed);
  Canvas.Polyline({{20, 2}, {30, 2}, {30, 8}});
  EXPECT_EQ(Canvas.PenPos(), Point(10, 12));
  EXPECT_EQ(Pixel(20, 2), clRed);
  EXPECT_EQ(Pixel(30, 7), clRed);
}

// Shapes: the outline in the pen on the outermost pixels, right and bottom
// exclusive, the inside in the brush.
TEST_F(LclCanvasTest, ShapesFillTheirRectangleRightAndBottomExclusive)
{
  Canvas.Pen().SetColor(clRed);
  Canvas.Brush().SetColor(clBlue);
  Canvas.Rectangle(2, 3, 12, 9);
  EXPECT_EQ(Painted(), Rect(2, 3, 12, 9));
  EXPECT_EQ(Pixel(2, 3), clRed);
  EXPECT_EQ(Pixel(11, 8), clRed);
  EXPECT_EQ(Pixel(11, 4), clRed);
  EXPECT_EQ(Pixel(3, 4), clBlue);
  EXPECT_EQ(Pixel(10, 7), clBlue);

  struct TCase {
    const char* Shape;
    TRect R;
  };
  for (const TCase& c : {TCase{"ellipse", Rect(14, 2, 38, 16)}, TCase{"round", Rect(14, 2, 38, 16)},
                         TCase{"no pen", Rect(14, 2, 38, 16)}}) {
    SCOPED_TRACE(c.Shape);
    TCanvas& k = Canvas;
    k.Brush().SetColor(clWhite);
    k.FillRect(Rect(0, 0, 40, 30));
    k.Brush().SetColor(clBlue);
    k.Pen().SetStyle(std::string(c.Shape) == "no pen" ? psClear : psSolid);
    if (std::string(c.Shape) == "ellipse") k.Ellipse(c.R);
    else if (std::string(c.Shape) == "round") k.RoundRect(c.R.Left, c.R.Top, c.R.Right, c.R.Bottom, 8, 6);
    else k.Rectangle(c.R);
    EXPECT_EQ(Painted(), c.R);
    EXPECT_EQ(Pixel(26, 9), clBlue);
  }
}

// FillRect covers exactly its rectangle with the brush, whatever the pen;
// a clear brush fills nothing; FrameRect draws the outermost pixels.
TEST_F(LclCanvasTest, FillRectAndFrameRectKeepTheirEdges)
{
  Canvas.Pen().SetWidth(3);
  Canvas.Pen().SetMode(pmXor);
  Canvas.Brush().SetColor(clGreen);
  Canvas.FillRect(Rect(5, 5, 10, 8));
  EXPECT_EQ(Painted(), Rect(5, 5, 10, 8));
  EXPECT_EQ(Pixel(9, 7), clGreen);

  Canvas.Brush().SetStyle(bsClear);
  Canvas.FillRect(Rect(20, 20, 30, 30));
  Canvas.FrameRect(Rect(20, 20, 30, 30));
  EXPECT_EQ(Painted(), Rect(5, 5, 10, 8));

  Canvas.Brush().SetStyle(bsSolid);
  Canvas.Brush().SetColor(clRed);
  Canvas.FrameRect(Rect(20, 10, 30, 20));
  EXPECT_EQ(Painted(), Rect(5, 5, 30, 20));
  EXPECT_EQ(Pixel(20, 10), clRed);
  EXPECT_EQ(Pixel(29, 19), clRed);
  EXPECT_EQ(Pixel(29, 15), clRed);
  EXPECT_EQ(Pixel(21, 11), clWhite);
  EXPECT_EQ(Pixel(28, 18), clWhite);
}

// An XOR line drawn twice gives back the pixels under it; pmNot inverts.
TEST_F(LclCanvasTest, XorLineTwiceRestoresThePixels)
{
  Canvas.Brush().SetColor(clTeal);
  Canvas.FillRect(Rect(0, 0, 20, 30));
  const QImage before = Image().copy();
  Canvas.Pen().SetColor(clWhite);
  Canvas.Pen().SetMode(pmXor);
  for (int pass = 1; pass <= 2; ++pass) {
    Canvas.MoveTo(10, 2);
    Canvas.LineTo(10, 28);
    Canvas.MoveTo(2, 3);
    Canvas.LineTo(37, 25);
    if (pass == 1) {
      EXPECT_EQ(Pixel(10, 5), ColorToRGB(clTeal) ^ 0xFFFFFF);
      EXPECT_EQ(Pixel(2, 3), ColorToRGB(clTeal) ^ 0xFFFFFF);
    }
  }
  EXPECT_EQ(Image(), before);

  Canvas.Pen().SetMode(pmNot);
  Canvas.MoveTo(30, 2);
  Canvas.LineTo(30, 5);
  EXPECT_EQ(Pixel(30, 3), clBlack);
}

// A hatch brush draws Qt's 8-pixel pattern in the brush colour, moved by the
// painter's brush origin, over the background colour in opaque mode.
TEST_F(LclCanvasTest, HatchFollowsTheBrushOrigin)
{
  // The cross pattern: a row where Y - origin is 3 and a column where
  // X - origin is 4 (modulo 8) in each cell.
  const auto onCross = [](int X, int Y, TPoint Origin) {
    return ((X - Origin.X) % 8 + 8) % 8 == 4 || ((Y - Origin.Y) % 8 + 8) % 8 == 3;
  };
  for (const TPoint origin : {Point(16, -24), Point(3, -5), Point(0, 0)}) {
    SCOPED_TRACE(testing::Message() << origin.X << ", " << origin.Y);
    EXPECT_EQ(SetBkMode(Canvas.Handle(), OPAQUE), TRANSPARENT);
    EXPECT_EQ(SetBkColor(Canvas.Handle(), clYellow), clWhite);
    Canvas.Brush().SetStyle(bsCross);
    Canvas.Brush().SetColor(clNavy);
    Canvas.Painter()->setBrushOrigin(origin.X, origin.Y);
    Canvas.FillRect(Rect(0, 0, 40, 30));
    int wrong = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x)
        wrong += Pixel(x, y) != (onCross(x, y, origin) ? clNavy : clYellow);
    EXPECT_EQ(wrong, 0);
    SetBkMode(Canvas.Handle(), TRANSPARENT);
    SetBkColor(Canvas.Handle(), clWhite);
  }

  // Transparent: the gaps keep what was there.
  Canvas.Brush().SetStyle(bsSolid);
  Canvas.Brush().SetColor(clWhite);
  Canvas.FillRect(Rect(0, 0, 40, 30));
  Canvas.Brush().SetStyle(bsHorizontal);
  Canvas.Brush().SetColor(clBlack);
  Canvas.Painter()->setBrushOrigin(0, 0);
  Canvas.FillRect(Rect(0, 0, 40, 30));
  EXPECT_EQ(Pixel(5, 3), clBlack);
  EXPECT_EQ(Pixel(5, 4), clWhite);
}

// Clip operations narrow the region, ClipRect reports its bounds, and the
// saved state brings the earlier clip and background mode back.
TEST_F(LclCanvasTest, ClipRegionsAndSavedStates)
{
  EXPECT_FALSE(Canvas.Clipping());
  EXPECT_EQ(Canvas.ClipRect(), Rect(0, 0, 40, 30));
  Canvas.SaveHandleState();
  SetBkMode(Canvas.Handle(), OPAQUE);
  EXPECT_EQ(IntersectClipRect(Canvas.Handle(), 5, 5, 15, 15), SIMPLEREGION);
  EXPECT_EQ(ExcludeClipRect(Canvas.Handle(), 8, 8, 10, 10), COMPLEXREGION);
  EXPECT_TRUE(Canvas.Clipping());
  EXPECT_EQ(Canvas.ClipRect(), Rect(5, 5, 15, 15));
  Canvas.Brush().SetColor(clBlack);
  Canvas.FillRect(Rect(0, 0, 40, 30));
  EXPECT_EQ(Painted(), Rect(5, 5, 15, 15));
  EXPECT_EQ(Pixel(8, 8), clWhite);
  EXPECT_EQ(Pixel(10, 10), clBlack);
  EXPECT_EQ(IntersectClipRect(Canvas.Handle(), 20, 20, 25, 25), NULLREGION);
  Canvas.RestoreHandleState();
  EXPECT_FALSE(Canvas.Clipping());
  EXPECT_EQ(SetBkMode(Canvas.Handle(), TRANSPARENT), TRANSPARENT);

  const QRegion region = QRegion(0, 0, 4, 4) + QRegion(30, 20, 5, 5);
  EXPECT_EQ(SelectClipRgn(Canvas.Handle(), &region), COMPLEXREGION);
  Canvas.FillRect(Rect(0, 0, 40, 30));
  EXPECT_EQ(Pixel(3, 3), clBlack);
  EXPECT_EQ(Pixel(34, 24), clBlack);
  EXPECT_EQ(Pixel(20, 20), clWhite);
  SelectClipRgn(Canvas.Handle(), nullptr);
  EXPECT_FALSE(Canvas.Clipping());
  EXPECT_EQ(Canvas.ClipRect(), Rect(0, 0, 40, 30));
}

// Text drawn into a clip strip shows exactly where an unclipped line would
// show inside the strip, for lines crossing its edges, touching them or lying
// outside; the pen position moves either way.
TEST_F(LclCanvasTest, TextLinesClippedToAStrip)
{
  Canvas.Font().SetSize(12);
  Canvas.Brush().SetStyle(bsClear);
  const int h = Canvas.TextHeight("Hg");
  const int strip = 12;  // the clip: rows 12 to 17
  for (int top = strip - 2 * h; top <= strip + 6 + h; ++top) {
    SCOPED_TRACE(top);
    for (const bool ext : {false, true}) {
      Canvas.Brush().SetStyle(bsSolid);
      Canvas.Brush().SetColor(clWhite);
      SelectClipRgn(Canvas.Handle(), nullptr);
      Canvas.FillRect(Rect(0, 0, 40, 30));
      Canvas.Brush().SetStyle(bsClear);
      if (ext)
        ExtTextOut(Canvas.Handle(), 2, top, 0, nullptr, "Hg", nullptr);
      else
        Canvas.TextOut(2, top, "Hg");
      const QImage whole = Image().copy(0, strip, 40, 6);
      Canvas.Brush().SetStyle(bsSolid);
      Canvas.FillRect(Rect(0, 0, 40, 30));
      Canvas.Brush().SetStyle(bsClear);
      IntersectClipRect(Canvas.Handle(), 0, strip, 40, strip + 6);
      if (ext) {
        ExtTextOut(Canvas.Handle(), 2, top, 0, nullptr, "Hg", nullptr);
      } else {
        Canvas.TextOut(2, top, "Hg");
        EXPECT_EQ(Canvas.PenPos(), Point(2 + Canvas.TextWidth("Hg"), top));
      }
      EXPECT_EQ(Image().copy(0, strip, 40, 6), whole) << (ext ? "ExtTextOut" : "TextOut");
    }
  }
  SelectClipRgn(Canvas.Handle(), nullptr);
}

// Text lies inside its extent; TextRect places and clips it in its
// rectangle; a solid brush fills behind the text, a clear one does not.
TEST_F(LclCanvasTest, TextStaysInItsRectangle)
{
  Canvas.Font().SetSize(12);
  const TSize extent = Canvas.TextExtent("Hig");
  EXPECT_EQ(extent.cx, Canvas.TextWidth("Hig"));
  EXPECT_EQ(extent.cy, Canvas.TextHeight("Hig"));
  EXPECT_GT(extent.cx, 10);
  EXPECT_GE(extent.cy, 12);

  Canvas.Brush().SetStyle(bsClear);
  Canvas.TextOut(3, 2, "Hig");
  EXPECT_EQ(Canvas.PenPos(), Point(3 + extent.cx, 2));
  TRect painted = Painted();
  TRect inside;
  EXPECT_TRUE(IntersectRect(inside, painted, Bounds(3, 2, extent.cx, extent.cy)));
  EXPECT_EQ(inside, painted);

  Canvas.Brush().SetStyle(bsSolid);
  Canvas.Brush().SetColor(clWhite);
  Canvas.FillRect(Rect(0, 0, 40, 30));
  Canvas.Brush().SetColor(clRed);
  Canvas.TextOut(3, 2, "Hig");
  EXPECT_EQ(Painted(), Bounds(3, 2, extent.cx, extent.cy));

  struct TCase {
    const char* Name;
    TTextStyle Style;
    TRect Expected;  // what the drawing may fill
  };
  const TRect r = Rect(4, 4, 36, 26);
  const TCase cases[] = {
      {"centred", {taCenter, LclGraphics::tlCenter}, r},
      {"right bottom", {taRightJustify, LclGraphics::tlBottom}, r},
      {"clipped at the right", {taLeftJustify, LclGraphics::tlTop, true, true}, Rect(4, 4, 10, 26)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Canvas.Brush().SetColor(clWhite);
    Canvas.FillRect(Rect(0, 0, 40, 30));
    Canvas.Brush().SetStyle(bsClear);
    const TRect box = std::string(c.Name) == "clipped at the right" ? Rect(4, 4, 10, 26) : r;
    Canvas.TextRect(box, box.Left, box.Top, "Hig", c.Style);
    painted = Painted();
    EXPECT_FALSE(IsRectEmpty(painted));
    EXPECT_TRUE(IntersectRect(inside, painted, c.Expected));
    EXPECT_EQ(inside, painted);
    Canvas.Brush().SetStyle(bsSolid);
  }
  // Centred: as much room on the left as on the right, and above and below
  // the text cell.
  Canvas.Brush().SetColor(clWhite);
  Canvas.FillRect(Rect(0, 0, 40, 30));
  Canvas.Brush().SetColor(clRed);
  Canvas.TextRect(r, 0, 0, "Hig", {taCenter, LclGraphics::tlCenter});
  painted = Painted();
  EXPECT_NEAR(painted.Left - r.Left, r.Right - painted.Right, 1);
  EXPECT_NEAR(painted.Top - r.Top, r.Bottom - painted.Bottom, 1);
  EXPECT_EQ(painted.Width(), extent.cx);

  // Without clipping the text runs on past the rectangle.
  Canvas.Brush().SetColor(clWhite);
  Canvas.FillRect(Rect(0, 0, 40, 30));
  Canvas.Brush().SetStyle(bsClear);
  TTextStyle unclipped;
  unclipped.Clipping = false;
  Canvas.TextRect(Rect(4, 4, 10, 26), 4, 4, "Hig", unclipped);
  EXPECT_GT(Painted().Right, 10);
}

// Wrapping, prefixes and right-to-left text.
TEST_F(LclCanvasTest, TextStyleWrapsAndShowsPrefixes)
{
  Canvas.Font().SetSize(10);
  Canvas.Brush().SetStyle(bsClear);
  TTextStyle wrapped;
  wrapped.SingleLine = false;
  Canvas.TextRect(Rect(0, 0, 25, 30), 0, 0, "ab cd ef", wrapped);
  EXPECT_GT(Painted().Height(), Canvas.TextHeight("ab"));

  // "&&" with prefixes shows as "&" does without them; "&b" without them
  // shows the "&".
  const auto drawn = [this](const std::string& Text, bool Prefix) {
    Canvas.Brush().SetStyle(bsSolid);
    Canvas.Brush().SetColor(clWhite);
    Canvas.FillRect(Rect(0, 0, 40, 30));
    Canvas.Brush().SetStyle(bsClear);
    TTextStyle style;
    style.ShowPrefix = Prefix;
    Canvas.TextRect(Rect(0, 0, 40, 30), 2, 2, Text, style);
    return Image().copy();
  };
  EXPECT_EQ(drawn("&&", true), drawn("&", false));
  EXPECT_NE(drawn("&b", false), drawn("b", false));
  EXPECT_NE(drawn("&b", true), drawn("b", false));  // underlined

  TTextStyle rtl;
  rtl.RightToLeft = true;
  Canvas.Brush().SetStyle(bsSolid);
  Canvas.FillRect(Rect(0, 0, 40, 30));
  Canvas.Brush().SetStyle(bsClear);
  Canvas.TextRect(Rect(0, 0, 40, 30), 2, 2, "ab", rtl);
  EXPECT_LT(Painted().Left, 6);  // left-justified stays on the left
}

// ExtTextOut places each character by the advances of its bytes, fills and
// clips by its rectangle.
TEST_F(LclCanvasTest, ExtTextOutUsesOneAdvancePerByte)
{
  Canvas.Font().SetName("Menlo");
  Canvas.Font().SetSize(10);
  Canvas.Brush().SetStyle(bsClear);
  const int dx[] = {12, 5, 5, 12};  // "a", "é" (two bytes), "b"
  ASSERT_TRUE(ExtTextOut(Canvas.Handle(), 2, 4, 0, nullptr, "a\xC3\xA9" "b", dx));
  const QImage fixed = Image().copy();
  Canvas.Brush().SetStyle(bsSolid);
  Canvas.FillRect(Rect(0, 0, 40, 30));
  Canvas.Brush().SetStyle(bsClear);
  Canvas.TextOut(2, 4, "a");
  Canvas.TextOut(14, 4, "\xC3\xA9");
  Canvas.TextOut(24, 4, "b");
  EXPECT_EQ(Image(), fixed);

  SetBkColor(Canvas.Handle(), clLime);
  const TRect r = Rect(2, 4, 9, 20);
  ASSERT_TRUE(ExtTextOut(Canvas.Handle(), 2, 4, ETO_OPAQUE | ETO_CLIPPED, &r, "abcdef", nullptr));
  EXPECT_EQ(Pixel(8, 19), clLime);
  int changedOutside = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      changedOutside += !PtInRect(r, Point(x, y)) && Image().pixel(x, y) != fixed.pixel(x, y);
  EXPECT_EQ(changedOutside, 0);

  TCanvas unbound;
  EXPECT_FALSE(ExtTextOut(unbound.Handle(), 0, 0, 0, nullptr, "a", nullptr));
  EXPECT_EQ(IntersectClipRect(unbound.Handle(), 0, 0, 1, 1), RGN_ERROR);
}

// Draw puts a graphic at its own size in logical pixels, StretchDraw over
// the rectangle, both whatever the pen mode.
TEST_F(LclCanvasTest, DrawAndStretchDrawPlaceTheGraphic)
{
  TBitmap bitmap;
  LclTestFillBitmap(bitmap, 8, 6, clRed);
  Canvas.Pen().SetColor(clWhite);
  Canvas.Pen().SetMode(pmXor);
  Canvas.MoveTo(0, 29);
  Canvas.LineTo(1, 29);
  Canvas.Draw(2, 3, bitmap);
  EXPECT_EQ(Painted(), Rect(0, 3, 10, 30));
  EXPECT_EQ(Pixel(9, 8), clRed);
  EXPECT_EQ(Pixel(10, 9), clWhite);

  Canvas.StretchDraw(Rect(20, 10, 36, 22), bitmap);
  EXPECT_EQ(Pixel(20, 10), clRed);
  EXPECT_EQ(Pixel(35, 21), clRed);
  EXPECT_EQ(Pixel(36, 22), clWhite);

  bitmap.SetDevicePixelRatio(2);
  Canvas.Brush().SetColor(clWhite);
  Canvas.FillRect(Rect(0, 0, 40, 30));
  Canvas.Draw(2, 3, bitmap);
  EXPECT_EQ(Painted(), Bounds(2, 3, 4, 3));
}

// The pen mode is for lines and shapes: text backgrounds and fills that
// follow an XOR line are plain.
TEST_F(LclCanvasTest, PenModeLeavesTextAndFillsPlain)
{
  Canvas.Pen().SetColor(clWhite);
  Canvas.Pen().SetMode(pmXor);
  Canvas.MoveTo(0, 29);
  Canvas.LineTo(40, 29);
  Canvas.Brush().SetColor(clRed);
  Canvas.TextOut(2, 2, "ab");
  EXPECT_EQ(Pixel(2, 2), clRed);
  Canvas.LineTo(0, 29);
  SetBkColor(Canvas.Handle(), clLime);
  const TRect r = Rect(20, 2, 38, 20);
  ExtTextOut(Canvas.Handle(), 20, 2, ETO_OPAQUE, &r, "", nullptr);
  EXPECT_EQ(Pixel(37, 19), clLime);
  Canvas.LineTo(40, 29);
  Canvas.Brush().SetColor(clGreen);
  Canvas.FillRect(Rect(0, 22, 10, 26));
  EXPECT_EQ(Pixel(0, 22), clGreen);
}

// Unbound, a canvas measures as when it draws and draws nothing.
TEST(LclCanvas, UnboundMeasuresOnly)
{
  TCanvas canvas;
  canvas.Font().SetSize(13);
  EXPECT_FALSE(canvas.HandleAllocated());
  EXPECT_EQ(canvas.ClipRect(), TRect{});
  const TSize unbound = canvas.TextExtent("Measure");
  canvas.Rectangle(0, 0, 10, 10);
  canvas.TextOut(1, 1, "x");
  EXPECT_EQ(canvas.PenPos(), Point(1 + canvas.TextWidth("x"), 1));

  QImage image(10, 10, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  canvas.BindPainter(&painter);
  EXPECT_TRUE(canvas.HandleAllocated());
  EXPECT_EQ(canvas.TextExtent("Measure"), unbound);
  canvas.SetAntialiasingMode(amOn);
  EXPECT_TRUE(painter.testRenderHint(QPainter::Antialiasing));
  canvas.SetAntialiasingMode(amOff);
  EXPECT_FALSE(painter.testRenderHint(QPainter::Antialiasing));
  canvas.SaveHandleState();  // unbinding restores what is still saved
  canvas.BindPainter(nullptr);
  painter.end();
}

// The font table, sizes and styles.
TEST(LclFont, FontTable)
{
  const QString app = QGuiApplication::font().family();
  const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  QString installed;
  for (const QString& family : QFontDatabase::families())
    if (family != app && family != fixed && QFontDatabase::hasFamily(family)) installed = family;
  struct TCase {
    std::string Name;
    TFontPitch Pitch;
    QString Family;
  };
  const TCase cases[] = {
      {"default", fpDefault, app},          {"Menlo", fpDefault, fixed},
      {"Monaco", fpDefault, fixed},         {"Courier", fpVariable, fixed},
      {"courier", fpDefault, fixed},        {"Terminal", fpDefault, fixed},
      {"Small Fonts", fpDefault, app},      {"default", fpFixed, fixed},
      {"No Such Family Here", fpDefault, app}, {installed.toStdString(), fpDefault, installed},
  };
  for (const TCase& c : cases) {
    if (c.Family.isEmpty()) continue;
    TFont font;
    font.SetName(c.Name);
    font.SetPitch(c.Pitch);
    EXPECT_EQ(font.QtFont().family(), c.Family) << c.Name;
  }

  TFont font;
  EXPECT_EQ(font.Name(), "default");
  EXPECT_EQ(font.PixelsPerInch(), 72);
  EXPECT_EQ(font.Size(), 0);
  EXPECT_EQ(font.QtFont(), QGuiApplication::font());
  font.SetSize(12);
  EXPECT_EQ(font.Height(), -12);
  EXPECT_EQ(font.QtFont().pixelSize(), 12);
  font.SetHeight(-15);
  EXPECT_EQ(font.Size(), 15);
  EXPECT_EQ(font.QtFont().pixelSize(), 15);
  font.SetPixelsPerInch(96);
  EXPECT_EQ(font.Size(), 11);  // 15 pixels at 96 per inch
  font.SetStyle({fsBold, fsUnderline});
  EXPECT_TRUE(font.QtFont().bold());
  EXPECT_FALSE(font.QtFont().italic());
  EXPECT_TRUE(font.QtFont().underline());
  font.SetStyle({fsItalic, fsStrikeOut});
  EXPECT_FALSE(font.QtFont().bold());
  EXPECT_TRUE(font.QtFont().italic());
  EXPECT_TRUE(font.QtFont().strikeOut());
}

// OnChange runs once per change, never for a value set again; Assign copies
// all values with one notice.
TEST(LclFont, OnChangeOncePerChangeAndAssign)
{
  TChangeCounter counter;
  TFont font;
  font.OnChange = VtMethod<&TChangeCounter::Changed>(&counter);
  font.SetSize(12);
  font.SetSize(12);
  EXPECT_EQ(counter.Count, 1);
  font.SetName("Menlo");
  font.SetStyle({fsBold});
  font.SetColor(clRed);
  font.SetPitch(fpFixed);
  font.SetHeight(-12);
  font.SetStyle({fsBold});
  EXPECT_EQ(counter.Count, 5);

  TFont other;
  other.SetName("default");
  other.SetHeight(-20);
  other.SetStyle({fsItalic});
  other.SetColor(clBlue);
  other.SetPixelsPerInch(96);
  font.Assign(&other);
  EXPECT_EQ(counter.Count, 6);
  EXPECT_EQ(font.Name(), "default");
  EXPECT_EQ(font.Height(), -20);
  EXPECT_EQ(font.Style(), TFontStyles{fsItalic});
  EXPECT_EQ(font.Color(), clBlue);
  EXPECT_EQ(font.Pitch(), fpDefault);
  EXPECT_EQ(font.PixelsPerInch(), 96);
  EXPECT_EQ(font.QtFont(), other.QtFont());
  font.Assign(&other);
  font.Assign(&font);
  EXPECT_EQ(counter.Count, 6);
  TPersistent notAFont;
  EXPECT_THROW(font.Assign(&notAFont), EConvertError);
  EXPECT_THROW(font.Assign(nullptr), EConvertError);
  EXPECT_EQ(counter.Count, 6);

  TCanvas canvas;
  canvas.SetFont(&other);
  EXPECT_EQ(canvas.Font().Height(), -20);
}

namespace {

// A widget painting a sample through a canvas in system colours.
class TSampleDrawing : public QWidget {
protected:
  void paintEvent(QPaintEvent*) override
  {
    try {
      QPainter painter(this);
      TCanvas canvas;
      canvas.BindPainter(&painter);
      canvas.Brush().SetColor(clWindow);
      canvas.FillRect(Rect(0, 0, width(), height()));
      SetBkMode(canvas.Handle(), OPAQUE);
      SetBkColor(canvas.Handle(), clWindow);
      canvas.Brush().SetStyle(bsDiagCross);
      canvas.Brush().SetColor(clGrayText);
      canvas.FillRect(Rect(10, 10, 110, 60));
      canvas.Brush().SetStyle(bsSolid);
      canvas.Pen().SetColor(clWindowText);
      canvas.Brush().SetColor(clHighlight);
      canvas.Rectangle(120, 10, 200, 60);
      canvas.Brush().SetColor(clInfoBk);
      canvas.SetAntialiasingMode(amOn);
      canvas.Ellipse(210, 10, 290, 60);
      canvas.RoundRect(10, 70, 110, 100, 10, 10);
      canvas.SetAntialiasingMode(amOff);
      canvas.Pen().SetStyle(psDash);
      canvas.MoveTo(120, 85);
      canvas.LineTo(290, 85);
      canvas.Pen().SetStyle(psSolid);
      canvas.Brush().SetStyle(bsClear);
      canvas.Font().SetColor(clWindowText);
      canvas.Font().SetSize(13);
      canvas.TextOut(10, 110, "Default font 13");
      canvas.Font().SetName("Menlo");
      canvas.Font().SetStyle({fsBold});
      canvas.TextOut(10, 130, "Menlo bold 13");
      canvas.Font().SetName("default");
      canvas.Font().SetStyle({});
      canvas.Brush().SetStyle(bsSolid);
      canvas.Brush().SetColor(clBtnFace);
      canvas.FrameRect(Rect(150, 105, 290, 150));
      TTextStyle style;
      style.Alignment = taCenter;
      style.Layout = LclGraphics::tlCenter;
      style.ShowPrefix = true;
      canvas.Brush().SetStyle(bsClear);
      canvas.TextRect(Rect(150, 105, 290, 150), 0, 0, "Centred &text", style);
      canvas.BindPainter(nullptr);
    } catch (...) {
      VtHandleApplicationException(this, std::current_exception());
    }
  }
};

}  // namespace

TEST(LclCanvas, SampleDrawingShot)
{
  TSampleDrawing widget;
  widget.resize(300, 160);
  const std::string path = LclTestShot(widget, "canvas-sample");
  EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
}
