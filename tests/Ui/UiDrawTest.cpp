/*
 * Draws with the Ui helpers into small in-memory images and checks the result pixel by pixel, or
 * against a second image painted directly with Qt or with TextOut. A typical test sets font, brush
 * or pen on a TUiTestCanvas, calls one helper, then compares single pixels, the painted bounds or
 * the whole image, and often the canvas state left behind. Border metrics, invalidation and list
 * rows need controls instead, some with a real widget and a run of the event loop. The gallery at
 * the end puts the helpers together in one picture, where the order of calls matters because they
 * share one canvas.
 */
#include "UiDraw.h"

#include "DvRuntimeVars.h"
#include "LclBitmaps.h"
#include "LclCheckLst.h"
#include "LclImageList.h"
#include "LclControls.h"
#include "LclForms.h"
#include "LclGraphics.h"
#include "LclMessages.h"
#include "LclStdCtrls.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiDrawTestSupport.h"
#include "UiText.h"
#include "VtGraphics.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Backgrounds

// The hatch follows the scroll offsets: the lines in the font colour at the
// pattern's phase (DX, -DY), the gaps in the brush colour.
TEST(UiDrawBG, HatchMovesWithTheScrollOffsets)
{
  const TColor lines = RGBToColor(200, 0, 0), gaps = RGBToColor(0, 0, 220);
  struct TCase {
    int DX, DY;
  };
  // 16 and 24 are multiples of the 8-pixel hatch, so that case has the same phase as 0, 0; only 3,
  // 5 shifts the lines.
  for (const TCase c : {TCase{16, 24}, TCase{3, 5}, TCase{0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.DX << ", " << c.DY);
    TUiTestCanvas drawn(40, 30);
    drawn.Canvas.Font().SetColor(lines);
    drawn.Canvas.Brush().SetColor(gaps);
    drawn.Canvas.Brush().SetStyle(bsCross);
    UiDrawBG(nullptr, drawn.Canvas, Rect(2, 3, 38, 27), c.DX, c.DY);
    // The call leaves the line colour in the brush, so a caller has to set the brush colour again
    // before it draws the next hatch.
    EXPECT_EQ(drawn.Canvas.Brush().Color(), lines);

    // The reference is painted by Qt alone, without the canvas classes, so an error in how they
    // set up the painter shows up as a difference.
    QImage expected(40, 30, QImage::Format_RGB32);
    expected.fill(Qt::white);
    QPainter painter(&expected);
    // A pattern brush leaves its gaps transparent by default; without opaque mode they would stay
    // white instead of taking the background colour.
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(QColor(0, 0, 220));
    painter.setBrushOrigin(c.DX, -c.DY);
    // QRect takes a size where Rect takes edges: 2 to 38 is 36 wide and 3 to 27 is 24 high.
    painter.fillRect(QRect(2, 3, 36, 24), QBrush(QColor(200, 0, 0), Qt::CrossPattern));
    painter.end();
    EXPECT_EQ(drawn.Image, expected);

    // Counting both colours guards against two images that agree but hold no hatch. One row and
    // one column of an 8 by 8 tile light 15 of 64 pixels, so gaps must outnumber lines.
    int lit = 0, dark = 0;
    for (int y = 3; y < 27; ++y)
      for (int x = 2; x < 38; ++x) {
        const TColor p = drawn.Pixel(x, y);
        ASSERT_TRUE(p == lines || p == gaps) << x << "," << y;
        (p == lines ? lit : dark) += 1;
      }
    EXPECT_GT(lit, 0);
    EXPECT_GT(dark, lit);
  }
}

// The phase really moves: offsets that are not multiples of the hatch size
// give another picture than no offset.
TEST(UiDrawBG, OffsetsOffTheHatchSizeShiftThePattern)
{
  const auto draw = [](int DX, int DY) {
    TUiTestCanvas c(24, 24);
    c.Canvas.Brush().SetStyle(bsCross);
    c.Canvas.Font().SetColor(clBlack);
    UiDrawBG(nullptr, c.Canvas, Rect(0, 0, 24, 24), DX, DY);
    return c.Image;
  };
  // Both offsets are whole multiples of the hatch size checked below, 2 * 8 and 3 * 8, so the
  // pattern lands on itself.
  EXPECT_EQ(draw(16, 24), draw(0, 0));
  EXPECT_NE(draw(3, 0), draw(0, 0));
  EXPECT_NE(draw(0, 5), draw(0, 0));
  EXPECT_EQ(UiDrawBGHatchSize(nullptr), 8);
}

TEST(UiDrawBG, ClearAndNoneBrushesLeaveTheImage)
{
  struct TCase {
    TBrushStyle Style;
    TColor Color;
  };
  // Either setting alone must suppress the fill: a clear style with a real colour, and a solid
  // style with no colour.
  for (const TCase c : {TCase{bsClear, clRed}, TCase{bsSolid, clNone}}) {
    TUiTestCanvas canvas(20, 20);
    canvas.Canvas.Brush().SetStyle(c.Style);
    canvas.Canvas.Brush().SetColor(c.Color);
    UiDrawBG(nullptr, canvas.Canvas, Rect(0, 0, 20, 20), 3, 4);
    EXPECT_EQ(canvas.Painted(), TRect{}) << c.Style;
  }
  // The counterpart to the cases above: a solid brush fills exactly the rectangle, right and
  // bottom edges excluded, which shows that the empty results come from the brush and not from a
  // call that draws nothing.
  TUiTestCanvas solid(20, 20);
  solid.Canvas.Brush().SetColor(clRed);
  UiDrawBG(nullptr, solid.Canvas, Rect(2, 2, 8, 9), 3, 4);
  EXPECT_EQ(solid.Painted(), Rect(2, 2, 8, 9));
  EXPECT_EQ(solid.Pixel(5, 5), clRed);
}

// ---------------------------------------------------------------------------
// Borders

TEST(UiDrawBorder, RectInsideTheBorderIsNeverInverted)
{
  struct TCase {
    int Width, Height;
    TUiBorderKind Kind;
    TRect Expected;
  };
  // Lowered takes one pixel off each side; flat keeps the origin and takes two off width and
  // height. Where that would cross over, the far edge stops at the near one: 1x1 lowered would
  // give Left 1 and Right 0 and yields 1 for both, and 1x1 flat would give -1 and yields 0.
  const TCase cases[] = {
      {100, 50, bkNone, Rect(0, 0, 100, 50)},   {100, 50, bkFlat, Rect(0, 0, 98, 48)},
      {100, 50, bkLowered, Rect(1, 1, 99, 49)}, {1, 1, bkLowered, Rect(1, 1, 1, 1)},
      {1, 1, bkFlat, Rect(0, 0, 0, 0)},         {0, 0, bkNone, Rect(0, 0, 0, 0)},
      {2, 0, bkLowered, Rect(1, 1, 1, 1)},
  };
  for (const TCase& c : cases) {
    TCustomControl control(nullptr);
    control.SetBounds(0, 0, c.Width, c.Height);
    const TRect r = UiDrawBorderRect(&control, c.Kind);
    EXPECT_EQ(r, c.Expected) << c.Width << "x" << c.Height << " kind " << int(c.Kind);
    EXPECT_GE(r.Right, r.Left);
    EXPECT_GE(r.Bottom, r.Top);
  }
}

TEST(UiDrawBorder, OnlyLoweredDrawsAndFlatAsksForTheClientEdge)
{
  for (const TUiBorderKind kind : {bkNone, bkFlat, bkLowered}) {
    TUiTestCanvas c(20, 20);
    c.Canvas.Brush().SetColor(clRed);
    UiDrawBorder(c.Canvas, Rect(2, 2, 12, 10), kind);
    EXPECT_EQ(c.Painted(), kind == bkLowered ? Rect(2, 2, 12, 10) : TRect{}) << int(kind);
    if (kind == bkLowered) {
      // Left and bottom right samples cover both ends of the frame; 11, 9 is the last pixel inside
      // the exclusive edges 12 and 10.
      EXPECT_EQ(c.Pixel(2, 5), static_cast<TColor>(0xC3C3C3));
      EXPECT_EQ(c.Pixel(11, 9), static_cast<TColor>(0xC3C3C3));
      EXPECT_EQ(c.Pixel(5, 5), clWhite);  // the clear brush fills nothing
    }
    TCreateParams params;
    // A bit set beforehand shows that the border style is added to ExStyle and does not replace
    // it.
    params.ExStyle = 0x10;
    UiDrawBorderCreate(params, kind);
    EXPECT_EQ(params.ExStyle, kind == bkFlat ? 0x10u | WS_EX_CLIENTEDGE : 0x10u);
  }
}

// A sunken outer edge is dark at the top left and light at the bottom right;
// sides left out stay untouched.
TEST(UiDrawBorder, EdgeTakesItsStylesAndSides)
{
  TUiTestCanvas c(20, 20);
  // The inner style comes before the outer one, so this asks for an outer ring only. Right and
  // bottom are missing from the set, hence the white pixels at 19.
  UiDrawEdge(c.Canvas, Rect(0, 0, 20, 20), esNone, esLowered, TEdgeBorders{ebLeft, ebTop});
  const QPalette palette = QApplication::palette();
  EXPECT_EQ(c.Image.pixel(0, 10), palette.color(QPalette::Dark).rgb());
  EXPECT_EQ(c.Image.pixel(10, 0), palette.color(QPalette::Dark).rgb());
  EXPECT_EQ(c.Image.pixel(19, 10), qRgb(255, 255, 255));
  EXPECT_EQ(c.Image.pixel(10, 19), qRgb(255, 255, 255));
  EXPECT_EQ(c.Image.pixel(1, 10), qRgb(255, 255, 255));  // no inner ring
}

namespace {

// A control whose border is a client edge.
class TFlatBordered : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
  void CreateParams(TCreateParams& Params) override
  {
    // The inherited parameters are set up first, and the border then adds its bit to them.
    TCustomControl::CreateParams(Params);
    UiDrawBorderCreate(Params, bkFlat);
  }
};

}  // namespace

// The client edge is the widget's sunken frame: the client area starts
// inside it.
TEST(UiDrawBorder, ClientEdgeIsDrawnByTheWidget)
{
  TFlatBordered control(nullptr);
  control.SetBounds(0, 0, 60, 40);
  // The frame belongs to the widget, so the widget has to exist before its width can be compared
  // with the style's metric.
  control.HandleNeeded();
  EXPECT_EQ(control.FrameWidth(), QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
  EXPECT_GT(control.FrameWidth(), 0);
  EXPECT_EQ(control.ClientOffset(), Point(control.FrameWidth(), control.FrameWidth()));
  const QImage shot = control.Handle()->grab().toImage();
  // At half height, x 0 lies on the left frame and x 30 in the middle of the client area; equal
  // colours would mean that no frame was drawn.
  EXPECT_NE(shot.pixel(0, 20), shot.pixel(30, 20));
}

// ---------------------------------------------------------------------------
// Images

TEST(UiDrawImage, StatesPickTheDrawEffect)
{
  TImageList images(nullptr);
  images.SetWidth(8);
  images.SetHeight(8);
  // Image 0 becomes red and image 1 blue. The cases draw image 0 as the base and use index 1 as
  // the overlay, so the colour tells which one ended on top.
  for (const TColor c : {RGBToColor(200, 40, 40), RGBToColor(40, 40, 200)}) {
    TBitmap b;
    LclTestFillBitmap(b, 8, 8, c);
    images.Add(&b, nullptr);
  }
  struct TCase {
    const char* Name;
    bool Enabled, Pressed;
    // -2 only selects the function to call, while -1 is really passed on and means that there is
    // no overlay.
    int Overlay;  // -2: UiDrawImage
    TColor Expected;  // clNone: neither image's colour
  };
  const TCase cases[] = {
      {"normal", true, false, -2, RGBToColor(200, 40, 40)},
      {"disabled", false, false, -2, clNone},
      {"pressed", true, true, -2, clNone},
      {"overlay", true, false, 1, RGBToColor(40, 40, 200)},
      {"no overlay", true, false, -1, RGBToColor(200, 40, 40)},
      {"overlay disabled", false, false, 1, clNone},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TUiTestCanvas canvas(20, 20);
    if (c.Overlay == -2)
      UiDrawImage(nullptr, canvas.Canvas, 4, 6, &images, 0, c.Enabled, false, c.Pressed);
    else
      UiDrawImageOverlay(nullptr, canvas.Canvas, 4, 6, &images, 0, 0, 0, c.Overlay, c.Enabled);
    // The effect may change colours but not the extent: 8x8 at 4, 6 ends at 12, 14 in each state.
    EXPECT_EQ(canvas.Painted(), Rect(4, 6, 12, 14));
    const TColor p = canvas.Pixel(8, 10);
    if (c.Expected == clNone) {
      EXPECT_NE(p, RGBToColor(200, 40, 40));
      EXPECT_NE(p, RGBToColor(40, 40, 200));
    } else {
      EXPECT_EQ(p, c.Expected);
    }
  }
  // Pressed is darker, disabled is greyer.
  TUiTestCanvas pressed(20, 20), disabled(20, 20);
  UiDrawImage(nullptr, pressed.Canvas, 0, 0, &images, 0, true, false, true);
  UiDrawImage(nullptr, disabled.Canvas, 0, 0, &images, 0, false, false, false);
  EXPECT_LT(Red(pressed.Pixel(4, 4)), 200);
  // The plain image has red and blue 200 - 40 = 160 apart. Disabled has to bring them closer than
  // 120, a loose bound that does not tie the test to one exact grey.
  EXPECT_LT(std::abs(Red(disabled.Pixel(4, 4)) - Blue(disabled.Pixel(4, 4))), 160 - 40);
}

// ---------------------------------------------------------------------------
// Gradients

TEST(UiGradientFill, StepsMakeBandsAndAreKeptInRange)
{
  const TColor c1 = RGBToColor(250, 0, 0), c2 = RGBToColor(0, 0, 250);
  {
    TUiTestCanvas c(10, 4);
    // Two steps over ten pixels give two bands of five, each in a pure end colour with no blend
    // between them.
    UiGradientFill(c.Canvas, true, c1, c2, 0, 0, 10, 4, 2);
    for (int x = 0; x < 10; ++x)
      for (int y = 0; y < 4; ++y) EXPECT_EQ(c.Pixel(x, y), x < 5 ? c1 : c2) << x << "," << y;
  }
  {
    TUiTestCanvas c(4, 10);
    UiGradientFill(c.Canvas, false, c1, c2, 0, 0, 4, 10, 2);
    for (int y = 0; y < 10; ++y) EXPECT_EQ(c.Pixel(2, y), y < 5 ? c1 : c2) << y;
  }
  // Step counts outside 2..255: the ends still have the two colours (no
  // division by zero, no entry past the table).
  struct TCase {
    int Steps, Width;
  };
  // 0, 1 and -5 fall below the range, 256 and 100000 above it. The wide canvas has more pixels
  // than the 255 permitted steps, so the count is limited by the range and not by the width.
  for (const TCase s : {TCase{0, 10}, TCase{1, 10}, TCase{-5, 10}, TCase{256, 300}, TCase{100000, 300}}) {
    TUiTestCanvas c(s.Width, 2);
    UiGradientFill(c.Canvas, true, c1, c2, 0, 0, s.Width, 2, s.Steps);
    EXPECT_EQ(c.Pixel(0, 0), c1) << s.Steps;
    EXPECT_EQ(c.Pixel(s.Width - 1, 0), c2) << s.Steps;
  }
  // 255 steps over 255 pixels: each column its own band, in order.
  TUiTestCanvas fine(255, 1);
  UiGradientFill(fine.Canvas, true, clBlack, clWhite, 0, 0, 255, 1, 255);
  // Neighbours may be equal but must not get darker, so rounding between bands is tolerated while
  // a swapped or skipped band is not.
  for (int x = 1; x < 255; ++x) EXPECT_GE(Red(fine.Pixel(x, 0)), Red(fine.Pixel(x - 1, 0)));
  EXPECT_EQ(fine.Pixel(254, 0), clWhite);
}

TEST(UiGradientFill, EmptySizeDrawsNothingAndPositionCounts)
{
  // Zero width, zero height and a negative width must each end without a pixel.
  for (const TSize size : {TSize{0, 5}, TSize{5, 0}, TSize{-3, 5}}) {
    TUiTestCanvas c(20, 20);
    UiGradientFill(c.Canvas, true, clRed, clBlue, 2, 2, size.cx, size.cy, 4);
    EXPECT_EQ(c.Painted(), TRect{});
  }
  TUiTestCanvas c(20, 20);
  // The numbers after the colours are position and size, not edges: 3 + 5 = 8 and 4 + 6 = 10 give
  // the far corner.
  UiGradientFill(c.Canvas, false, clRed, clBlack, 3, 4, 5, 6, 3);
  EXPECT_EQ(c.Painted(), Rect(3, 4, 8, 10));
}

// ---------------------------------------------------------------------------
// Lines

TEST(UiDrawLines, TrackLineTwiceRestoresThePixels)
{
  TUiTestCanvas c(20, 20);
  // A banded background gives the inversion different values to work on; on plain white a line
  // that merely painted black would pass the first check.
  UiGradientFill(c.Canvas, true, RGBToColor(10, 200, 30), RGBToColor(240, 20, 120), 0, 0, 20, 20, 7);
  const QImage before = c.Image;
  UiDrawTrackLine(c.Canvas, 7, 2, 15);
  EXPECT_NE(c.Image, before);
  const QRgb was = before.pixel(7, 5);
  // Each channel v becomes 255 - v, and a second pass gives 255 - (255 - v) = v. That is how a
  // track line is erased without keeping a copy of the pixels beneath.
  EXPECT_EQ(c.Image.pixel(7, 5), qRgb(255 - qRed(was), 255 - qGreen(was), 255 - qBlue(was)));
  EXPECT_EQ(c.Image.pixel(8, 5), before.pixel(8, 5));
  // Pen mode and composition mode must be back to normal, or whatever is drawn next on this canvas
  // would be inverted too.
  EXPECT_EQ(c.Canvas.Pen().Mode(), pmCopy);
  EXPECT_EQ(c.Painter.compositionMode(), QPainter::CompositionMode_SourceOver);
  UiDrawTrackLine(c.Canvas, 7, 2, 15);
  EXPECT_EQ(c.Image, before);
}

TEST(UiDrawLines, DotToLightsEveryOtherPixelAndRestoresThePainter)
{
  TUiTestCanvas c(20, 10);
  // Switched on beforehand so that two things can be checked: the dots stay sharp, with the row
  // above still white, and the hint is on again afterwards.
  c.Painter.setRenderHint(QPainter::Antialiasing, true);
  c.Canvas.Pen().SetColor(clBlack);
  c.Canvas.MoveTo(1, 5);
  UiDotTo(c.Canvas, 13, 5);
  // The first dot lies on the start point, so 1, 3, 5 up to 11 are black and the even columns stay
  // white.
  for (int x = 1; x < 13; ++x) EXPECT_EQ(c.Pixel(x, 5), (x - 1) % 2 == 0 ? clBlack : clWhite) << x;
  EXPECT_EQ(c.Pixel(1, 4), clWhite);
  // The pen moves on to the end point although the dots stop short of it, so a following segment
  // continues from there.
  EXPECT_EQ(c.Canvas.PenPos(), Point(13, 5));
  EXPECT_EQ(c.Canvas.Pen().Style(), psSolid);
  EXPECT_TRUE(c.Painter.testRenderHint(QPainter::Antialiasing));
}

// One device pixel thick: at 2x a faint line above the strong one.
TEST(UiDrawLines, ShadowLineIsADevicePixelHairline)
{
  struct TCase {
    double Ratio;
    bool Dark;
    std::vector<int> Rows;  // expected grey of the device rows from 2 * 5 - 1 on (1x: from 4)
  };
  // At 2x, logical row 5 covers device rows 10 and 11. The list starts at row 9: white, the faint
  // line on 10, the strong one on 11, white again on 12.
  const TCase cases[] = {
      {1, false, {255, 204, 255}},
      {1, true, {255, 0, 255}},
      {2, false, {255, 235, 204, 255}},
      {2, true, {255, 128, 0, 255}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Ratio << (c.Dark ? " dark" : " light"));
    // UiDarkViews is shared by the whole program and read while drawing. It is set just around the
    // call, since leaving it on would make later tests draw in dark colours.
    UiDarkViews = c.Dark;
    TUiTestCanvas canvas(20, 10, c.Ratio);
    UiDrawShadowLine(nullptr, canvas.Canvas, 5, 2, 12);
    UiDarkViews = false;
    const int first = static_cast<int>(5 * c.Ratio) - 1;
    for (std::size_t i = 0; i < c.Rows.size(); ++i) {
      // The line is grey, so one channel is enough. Column 6 lies between the ends 2 and 12, and
      // the tolerance of 1 absorbs rounding in the blend.
      const int grey = qRed(canvas.Image.pixel(static_cast<int>(6 * c.Ratio), first + static_cast<int>(i)));
      EXPECT_NEAR(grey, c.Rows[i], 1) << "row " << first + static_cast<int>(i);
    }
    EXPECT_EQ(canvas.Image.pixel(static_cast<int>(12 * c.Ratio), static_cast<int>(5 * c.Ratio)),
              qRgb(255, 255, 255));  // X2 is left out
  }
}

// ---------------------------------------------------------------------------
// Cell text

TEST(UiFitToCell, LongTextIsShortenedAndShortTextPlaced)
{
  // Used only to measure and shorten text with the default font that the drawing canvases have as
  // well, so the expected values hold for whatever font is installed.
  TUiTestCanvas probe(10, 10);
  const std::string text = "The quick brown fox jumps over the lazy dog";
  const TRect cell = Rect(4, 3, 64, 23);
  TSize shortened{};
  const std::string shown = UiCompressString(text, probe.Canvas, cell.Width(), "...", &shortened);
  // Both conditions are prerequisites: if the text fitted into 60 pixels, the comparison below
  // would say nothing about shortening.
  ASSERT_NE(shown, text);
  ASSERT_TRUE(shown.ends_with("..."));
  {
    TUiTestCanvas c(120, 30);
    c.Canvas.Brush().SetStyle(bsClear);
    UiFitToCell(c.Canvas, cell, text, taLeftJustify, taAlignTop);
    const TRect painted = c.Painted();
    EXPECT_GE(painted.Left, cell.Left - 1);  // a glyph may overhang by its bearing
    EXPECT_LE(painted.Right, cell.Right);
    TUiTestCanvas expected(120, 30);
    expected.Canvas.Brush().SetStyle(bsClear);
    TextOut(expected.Canvas, cell.Left, cell.Top, shown);
    EXPECT_EQ(c.Image, expected.Image);
  }
  // Centred both ways: half the free width and height, halves truncated.
  const std::string word = "Mill";
  const TSize size = probe.Canvas.TextExtent(word);
  // With 0 the free space is 9 by 7 and the offsets are 4 and 3; with 1 it is 10 by 8 and they are
  // 5 and 4. So odd and even remainders are both covered.
  for (const int extra : {0, 1}) {
    const TRect r = Rect(5, 2, 5 + size.cx + 9 + extra, 2 + size.cy + 7 + extra);
    TUiTestCanvas c(80, 60);
    c.Canvas.Brush().SetStyle(bsClear);
    UiFitToCell(c.Canvas, r, word, taCenter, taVerticalCenter);
    TUiTestCanvas expected(80, 60);
    expected.Canvas.Brush().SetStyle(bsClear);
    TextOut(expected.Canvas, r.Left + (r.Width() - size.cx) / 2, r.Top + (r.Height() - size.cy) / 2, word);
    EXPECT_EQ(c.Image, expected.Image) << extra;
  }
  // Right and bottom: flush with the far edges.
  {
    const TRect r = Rect(5, 2, 70, 50);
    TUiTestCanvas c(80, 60);
    c.Canvas.Brush().SetStyle(bsClear);
    UiFitToCell(c.Canvas, r, word, taRightJustify, taAlignBottom);
    TUiTestCanvas expected(80, 60);
    expected.Canvas.Brush().SetStyle(bsClear);
    TextOut(expected.Canvas, r.Right - size.cx, r.Bottom - size.cy, word);
    EXPECT_EQ(c.Image, expected.Image);
  }
}

TEST(UiFitToCell, SolidBrushFillsTheCellAndEmptyTextDrawsNothing)
{
  // Empty text returns before the background is filled, even with a solid brush. The same canvas
  // can therefore serve the next call, where a text makes the whole cell yellow.
  TUiTestCanvas c(80, 30);
  c.Canvas.Brush().SetColor(clYellow);
  UiFitToCell(c.Canvas, Rect(2, 2, 60, 20), "", taLeftJustify, taAlignTop);
  EXPECT_EQ(c.Painted(), TRect{});
  UiFitToCell(c.Canvas, Rect(2, 2, 60, 20), "ab", taCenter, taVerticalCenter);
  EXPECT_EQ(c.Painted(), Rect(2, 2, 60, 20));
  EXPECT_EQ(c.Pixel(3, 3), clYellow);
  TUiTestCanvas none(80, 30);
  // Without a colour only the glyphs are drawn; 50, 15 is inside the cell but well to the right of
  // the two letters.
  none.Canvas.Brush().SetColor(clNone);
  UiFitToCell(none.Canvas, Rect(2, 2, 60, 20), "ab", taLeftJustify, taAlignTop);
  EXPECT_EQ(none.Pixel(50, 15), clWhite);
}

// ---------------------------------------------------------------------------
// Clipping and invalidating

TEST(UiDrawClip, InClipRgnMeetsTheClipRectangle)
{
  TUiTestCanvas c(40, 40);
  // The clip covers 10 to 19 in both directions. 0 to 11 shares just pixel 10, 10 with it, while
  // rectangles ending at 10 or starting at 20 only touch it and do not count.
  c.Painter.setClipRect(10, 10, 10, 10);
  EXPECT_TRUE(UiInClipRgn(c.Canvas, Rect(0, 0, 11, 11)));
  EXPECT_TRUE(UiInClipRgn(c.Canvas, Rect(15, 15, 16, 16)));
  EXPECT_FALSE(UiInClipRgn(c.Canvas, Rect(0, 0, 10, 40)));
  EXPECT_FALSE(UiInClipRgn(c.Canvas, Rect(20, 0, 30, 40)));
  // A canvas with no painter has no clip region to meet, so the answer is false.
  TCanvas unbound;
  EXPECT_FALSE(UiInClipRgn(unbound, Rect(0, 0, 10, 10)));
}

namespace {

// Records the paint regions a widget gets.
class TPaintRecorder : public QObject {
public:
  explicit TPaintRecorder(QWidget* Widget) { Widget->installEventFilter(this); }
  QRegion Painted;

protected:
  bool eventFilter(QObject*, QEvent* Event) override
  {
    // The cast is valid only after the type check. Regions add up over several events, so a test
    // has to clear Painted before it looks at a new step.
    if (Event->type() == QEvent::Paint) Painted += static_cast<QPaintEvent*>(Event)->region();
    // False lets the event go on to the widget, which still paints itself as usual.
    return false;
  }
};

void Settle()
{
  // Handling one event can post others, such as the paint that follows an update, so a single pass
  // might stop too early.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace

class UiInvalidateRectTest : public TLclWindowTest {
protected:
  UiInvalidateRectTest() : TLclWindowTest(200, 150) {}
};

TEST_F(UiInvalidateRectTest, GraphicControlRepaintsItsPartOfTheParent)
{
  auto* graphic = Make<TGraphicControl>(10, 20, 40, 30);
  auto* windowed = Make<TCustomControl>(80, 30, 50, 40);
  windowed->HandleNeeded();
  // The first paints after creation must be over before the recorders are installed; otherwise
  // they would add whole widgets to the regions.
  Settle();
  TPaintRecorder parent(Window->Handle());
  TPaintRecorder own(windowed->Handle());
  UiInvalidateRect(graphic, Rect(0, 0, 5, 5));
  Settle();
  // A graphic control has no widget of its own: its rectangle moves by its position 10, 20 and is
  // repainted by the parent.
  EXPECT_EQ(parent.Painted, QRegion(10, 20, 5, 5));
  parent.Painted = QRegion();
  UiInvalidateRect(windowed, Rect(3, 4, 9, 12));
  Settle();
  // The windowed control gets the rectangle in its own coordinates; edges 3, 4, 9, 12 are a size
  // of 6 by 8.
  EXPECT_EQ(own.Painted, QRegion(3, 4, 6, 8));
}

TEST(UiInvalidateRect, NothingBeforeTheWidgetExists)
{
  TCustomControl parent(nullptr);
  parent.SetBounds(0, 0, 100, 100);
  auto* graphic = new TGraphicControl(&parent);
  graphic->SetParent(&parent);
  graphic->SetBounds(10, 20, 30, 30);
  auto* windowed = new TCustomControl(&parent);
  windowed->SetParent(&parent);
  UiInvalidateRect(graphic, Rect(0, 0, 5, 5));
  UiInvalidateRect(windowed, Rect(0, 0, 5, 5));
  // Invalidating must not create a widget as a side effect; there is nothing on screen yet that
  // could be out of date.
  EXPECT_FALSE(parent.HandleAllocated());
  EXPECT_FALSE(windowed->HandleAllocated());
  // With neither parent nor widget there is nowhere to send the rectangle, and the call just has
  // to return.
  TGraphicControl orphan(nullptr);
  UiInvalidateRect(&orphan, Rect(0, 0, 5, 5));
}

// ---------------------------------------------------------------------------
// Owner-drawn list rows

namespace {

// Expected colours are read from the running application's palette, so the test does not depend on
// one theme.
TColor PaletteColour(QPalette::ColorGroup Group, QPalette::ColorRole Role)
{
  const QColor c = QApplication::palette().color(Group, Role);
  return RGBToColor(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                    static_cast<std::uint8_t>(c.blue()));
}

}  // namespace

TEST(UiListBoxDraw, RowColoursFollowSelectionFocusWindowAndEnabled)
{
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 200);
  auto* box = new TCheckListBox(&form);
  box->SetParent(&form);
  box->Items().Add("one");
  box->Items().Add("two");
  box->SetItemEnabled(1, false);
  const TColor highlight = PaletteColour(QPalette::Active, QPalette::Highlight);
  const TColor highlightText = PaletteColour(QPalette::Active, QPalette::HighlightedText);
  const TColor inactive = PaletteColour(QPalette::Inactive, QPalette::Highlight);
  const TColor windowText = PaletteColour(QPalette::Inactive, QPalette::WindowText);
  struct TCase {
    const char* Name;
    bool Active, BoxEnabled;
    int Index;
    TOwnerDrawState State;
    TColor Brush, Font;
    TBrushStyle Style;
  };
  // Disabled outranks the rest: a disabled item looks the same as one in a disabled box even when
  // focused in an active window. The active highlight needs selection, focus and an active window
  // together; losing one of the last two gives the inactive pair. Rows that are not selected get a
  // clear brush.
  const TCase cases[] = {
      {"selected focused active", true, true, 0, {odSelected, odFocused}, highlight, highlightText, bsSolid},
      {"selected focused inactive", false, true, 0, {odSelected, odFocused}, inactive, windowText, bsSolid},
      {"selected unfocused active", true, true, 0, {odSelected}, inactive, windowText, bsSolid},
      {"disabled box selected", true, false, 0, {odSelected}, static_cast<TColor>(0x808080), clWhite, bsSolid},
      {"disabled box plain", true, false, 0, {}, clWindow, static_cast<TColor>(0xA0A0A0), bsClear},
      {"disabled item selected", true, true, 1, {odSelected, odFocused}, static_cast<TColor>(0x808080), clWhite,
       bsSolid},
      {"plain", true, true, 0, {}, clWindow, clWindowText, bsClear},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    form.Perform(c.Active ? CM_ACTIVATE : CM_DEACTIVATE);
    box->SetEnabled(c.BoxEnabled);
    TCanvas& canvas = box->Canvas();
    // The box keeps one canvas for all cases, so colours left by the previous row have to be reset
    // before the next one is prepared.
    canvas.Brush().SetColor(clWindow);
    canvas.Font().SetColor(clWindowText);
    UiListBoxDrawPrep(box, c.Index, c.State);
    EXPECT_EQ(canvas.Brush().Color(), c.Brush);
    EXPECT_EQ(canvas.Font().Color(), c.Font);
    EXPECT_EQ(canvas.Brush().Style(), c.Style);
  }
}

TEST(UiListBoxDraw, ItemTextSitsTwoPixelsInAndCleanupResetsFocusedColours)
{
  TListBox box(nullptr);
  box.Items().Add("W&W");
  box.SetColor(clYellow);
  box.Font().SetColor(clGreen);
  QImage image(100, 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  TCanvas& canvas = box.Canvas();
  canvas.BindPainter(&painter);
  canvas.Brush().SetColor(clRed);
  canvas.Brush().SetStyle(bsSolid);
  canvas.Font().SetColor(clBlack);
  UiListBoxDraw(&box, 0, Rect(10, 0, 90, 20));
  // The canvas is released before the painter ends, so it does not keep a pointer to a painter
  // that can no longer draw.
  canvas.BindPainter(nullptr);
  painter.end();
  EXPECT_EQ(image.pixel(10, 1), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(9, 1), qRgb(255, 255, 255));
  // 100 means that no ink was found yet. The row is pure red, so its red channel is 255 and only
  // the black text brings it below 128. The break leaves just the inner loop; the changed value
  // stops the outer one.
  int firstInk = 100;
  for (int x = 10; x < 90 && firstInk == 100; ++x)
    for (int y = 0; y < 20; ++y)
      if (qRed(image.pixel(x, y)) < 128) {
        firstInk = x;
        break;
      }
  // The row starts at 10 and the text two pixels further in; the upper bound leaves room for the
  // first glyph's bearing.
  EXPECT_GE(firstInk, 12);
  EXPECT_LE(firstInk, 14);

  // Without odFocused the colours stay as they are, which is why the brush is still red; only the
  // second call goes back to the box's own colours.
  UiListBoxDrawCleanup(&box, TOwnerDrawState{odSelected});
  EXPECT_EQ(canvas.Brush().Color(), clRed);
  UiListBoxDrawCleanup(&box, TOwnerDrawState{odFocused});
  EXPECT_EQ(canvas.Brush().Color(), clYellow);
  EXPECT_EQ(canvas.Brush().Style(), bsSolid);
  EXPECT_EQ(canvas.Font().Color(), clGreen);
  EXPECT_EQ(canvas.Pen().Color(), clBlack);
}

// ---------------------------------------------------------------------------
// Gallery

namespace {

// The list rows draw on the box's canvas: it is bound to the gallery's
// painter meanwhile.
void PaintListRows(TCanvas& C, TCheckListBox& Box)
{
  Box.Canvas().BindPainter(C.Painter());
  // One state per item that the gallery adds, in the same order, so the box must hold at least
  // four. The last row is selected and focused but disabled.
  const TOwnerDrawState states[] = {{odSelected, odFocused}, {}, {odSelected}, {odSelected, odFocused}};
  for (int i = 0; i < 4; ++i) {
    TCanvas& canvas = Box.Canvas();
    // Needed for each row: cleanup does not reset a row that is selected without focus, so row 3
    // would otherwise start with the colours of row 2.
    canvas.Brush().SetColor(clWindow);
    canvas.Font().SetColor(clWindowText);
    UiListBoxDrawPrep(&Box, i, states[i]);
    // Four rows of 18 from 160 end at 232, just inside the gallery's height of 236.
    UiListBoxDraw(&Box, i, Bounds(8, 160 + i * 18, 200, 18));
    UiListBoxDrawCleanup(&Box, states[i]);
  }
  Box.Canvas().BindPainter(nullptr);
}

void PaintGallery(TCanvas& C, int Width, int Height, TImageList& Images, TCheckListBox& Box)
{
  C.Brush().SetColor(clWindow);
  C.Brush().SetStyle(bsSolid);
  C.FillRect(Rect(0, 0, Width, Height));
  C.Font().SetColor(clGrayText);
  C.Brush().SetStyle(bsBDiagonal);
  C.Brush().SetColor(clWindow);
  UiDrawBG(nullptr, C, Rect(8, 8, 88, 48), 3, 5);
  C.Brush().SetStyle(bsCross);
  // Set again because the hatch before it left the font colour in the brush; without this, lines
  // and gaps would have one colour.
  C.Brush().SetColor(clWindow);
  UiDrawBG(nullptr, C, Rect(96, 8, 176, 48), 0, 0);
  UiDrawBorder(C, Rect(184, 8, 264, 48), bkLowered);
  UiDrawEdge(C, Rect(272, 8, 352, 48), esRaised, esLowered, TEdgeBorders{ebLeft, ebTop, ebRight, ebBottom});
  UiGradientFill(C, true, RGBToColor(60, 120, 220), RGBToColor(240, 240, 250), 8, 56, 168, 24, 32);
  UiGradientFill(C, false, RGBToColor(230, 90, 40), RGBToColor(250, 230, 120), 184, 56, 168, 24, 12);
  UiDrawShadowLine(nullptr, C, 90, 8, 352);
  C.Pen().SetColor(clWindowText);
  C.MoveTo(8, 98);
  UiDotTo(C, 352, 98);
  C.Font().SetColor(clWindowText);
  C.Brush().SetStyle(bsClear);
  UiFitToCell(C, Rect(8, 104, 120, 124), "A text too long for its cell", taLeftJustify, taVerticalCenter);
  UiFitToCell(C, Rect(128, 104, 240, 124), "Centred", taCenter, taVerticalCenter);
  UiFitToCell(C, Rect(248, 104, 352, 124), "Right", taRightJustify, taVerticalCenter);
  UiDrawText(C, Rect(8, 128, 200, 146), "Translucent text", QColor(0, 120, 255, 160));
  // Inverts what is already there, so it has to come after the background fill.
  UiDrawTrackLine(C, 300, 128, 150);
  UiDrawImage(nullptr, C, 216, 162, &Images, 0, true, false, false);
  UiDrawImage(nullptr, C, 240, 162, &Images, 0, true, false, true);
  UiDrawImage(nullptr, C, 264, 162, &Images, 0, false, false, false);
  UiDrawImageOverlay(nullptr, C, 288, 162, &Images, 0, 0, 0, 1, true);
  PaintListRows(C, Box);
}

}  // namespace

TEST(UiDrawGallery, Shots)
{
  TImageList images(nullptr);
  images.SetWidth(16);
  images.SetHeight(16);
  TBitmap picture;
  LclTestFillBitmap(picture, 16, 16, RGBToColor(40, 140, 220));
  images.Add(&picture, nullptr);
  TBitmap overlay;
  LclTestFillBitmap(overlay, 16, 16, clWhite);
  TBitmap mask;
  // In the mask white is transparent and black opaque, so only the black square from 9 to 16
  // shows: a white 7 by 7 mark in the lower right corner of the picture.
  LclTestFillBitmap(mask, 16, 16, clWhite);
  mask.Canvas().Brush().SetColor(clBlack);
  mask.Canvas().FillRect(Rect(9, 9, 16, 16));
  images.Add(&overlay, &mask);
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 100);
  // The form is made active so that the focused row shows the active highlight and differs from
  // the row that is only selected.
  form.Perform(CM_ACTIVATE);
  auto* box = new TCheckListBox(&form);
  box->SetParent(&form);
  for (const char* item : {"Selected and focused", "Plain", "Selected, not focused", "Disabled item"})
    box->Items().Add(item);
  box->SetItemEnabled(3, false);
  // The callback holds references to the local image list and box, so it may run only while this
  // call lasts.
  UiTestGalleryShots("UiDrawGallery", 360, 236, [&](TCanvas& C, int Width, int Height) {
    PaintGallery(C, Width, Height, images, *box);
  });
}

TEST(UiLinkColor, StaysReadableBesideLightAndDarkText)
{
  // The argument is the colour of the neighbouring text. Black or dark grey text implies a light
  // background, where the standard link blue can stay.
  EXPECT_EQ(UiLinkColor(TColor(0x000000)), clBlueLink);
  EXPECT_EQ(UiLinkColor(TColor(0x303030)), clBlueLink);
  // White text implies a dark background and needs another blue. The low byte of a TColor is red,
  // and a value above 0x40 there means that the colour was lightened.
  const TColor onDark = UiLinkColor(TColor(0xFFFFFF));
  EXPECT_NE(onDark, clBlueLink);
  // Lighter than the text it stands beside on a dark background would need.
  EXPECT_GT(onDark & 0xFF, 0x40u);
}
