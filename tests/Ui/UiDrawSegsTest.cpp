#include "UiDrawSegs.h"

#include "DvColors.h"
#include "LclGraphics.h"
#include "LclTestSupport.h"
#include "LclTypes.h"
#include "UiText.h"
#include "VtException.h"
#include "VtSysUtils.h"
#include "VtUtf8.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr TColor clRun = 0x0000C0;   // dark red
constexpr TColor clBack = 0x80FFFF;  // light yellow

}  // namespace

// A canvas bound to a painter on a white image, in the default font at 13
// pixels.
class UiDrawSegsTest : public testing::Test {
protected:
  UiDrawSegsTest() : FImage(120, 20, QImage::Format_RGB32)
  {
    FImage.fill(Qt::white);
    FPainter = std::make_unique<QPainter>(&FImage);
    Canvas.BindPainter(FPainter.get());
    Canvas.Font().SetHeight(-13);
    Canvas.Pen().SetColor(clBlack);
  }
  ~UiDrawSegsTest() override { Canvas.BindPainter(nullptr); }

  void Clear() { FImage.fill(Qt::white); }
  const QImage& Image() const { return FImage; }
  TColor Pixel(int X, int Y) const
  {
    const QRgb rgb = FImage.pixel(X, Y);
    return RGBToColor(static_cast<std::uint8_t>(qRed(rgb)), static_cast<std::uint8_t>(qGreen(rgb)),
                      static_cast<std::uint8_t>(qBlue(rgb)));
  }
  // "#" for each pixel that is not white, "." else, one text per row.
  std::vector<std::string> Mask(int X, int Y, int W, int H) const
  {
    std::vector<std::string> rows;
    for (int y = Y; y < Y + H; ++y) {
      std::string row;
      for (int x = X; x < X + W; ++x) row += FImage.pixel(x, y) == qRgb(255, 255, 255) ? '.' : '#';
      rows.push_back(row);
    }
    return rows;
  }
  // The first column from the left with a pixel of Color (-1 when none).
  int FirstColumnOf(TColor Color) const
  {
    for (int x = 0; x < FImage.width(); ++x)
      for (int y = 0; y < FImage.height(); ++y)
        if (Pixel(x, y) == Color) return x;
    return -1;
  }
  int LastColumnOf(TColor Color) const
  {
    for (int x = FImage.width() - 1; x >= 0; --x)
      for (int y = 0; y < FImage.height(); ++y)
        if (Pixel(x, y) == Color) return x;
    return -1;
  }
  bool AllWhite() const
  {
    return Mask(0, 0, FImage.width(), FImage.height()) == WhiteMask(FImage.width(), FImage.height());
  }
  static std::vector<std::string> WhiteMask(int W, int H) { return std::vector<std::string>(H, std::string(W, '.')); }

  float Advance(std::u16string_view Text, TFontStyles Style = {})
  {
    QFont font = Canvas.Font().QtFont();
    font.setBold(Style.Contains(fsBold));
    return static_cast<float>(QFontMetricsF(font).horizontalAdvance(
        QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size()))));
  }

  TCanvas Canvas;

private:
  QImage FImage;
  std::unique_ptr<QPainter> FPainter;
};

namespace {

TUiDrawSeg Seg(std::string Text, TColor Back = clDefault, TFontStyles Style = {})
{
  return {Back, clRun, Style, std::move(Text)};
}

// The expected mask of a digit: its 3s x 5s rows with a blank column on each
// side and a blank row below (where the strokes' left-out end points lie).
std::vector<std::string> Padded(const std::vector<std::string>& Rows)
{
  std::vector<std::string> padded;
  for (const std::string& row : Rows) padded.push_back("." + row + ".");
  padded.push_back(std::string(Rows.front().size() + 2, '.'));
  return padded;
}

}  // namespace

// ---------------------------------------------------------------------------
// Control-character glyphs

// Each digit drawn as the low digit of a large box (a 13s x 11s cell) against
// its strokes, the end point of every line left out.
TEST_F(UiDrawSegsTest, DigitGlyphsFollowTheirStrokes)
{
  struct TCase {
    int Digit;
    int Scale;
    std::vector<std::string> Rows;
  } cases[] = {
      {0x0, 1, {"###", "#.#", "#.#", "#.#", "###"}},
      {0x1, 1, {"##.", ".#.", ".#.", ".#.", "###"}},
      {0x2, 1, {"###", "..#", "###", "#..", "###"}},
      {0x3, 1, {"###", "..#", ".##", "..#", "###"}},
      {0x4, 1, {"#.#", "#.#", "###", "..#", "..#"}},
      {0x5, 1, {"###", "#..", "###", "..#", "###"}},
      {0x6, 1, {"###", "#..", "###", "#.#", "###"}},
      {0x7, 1, {"###", "..#", "..#", "..#", "..#"}},
      {0x8, 1, {"###", "#.#", "###", "#.#", "###"}},
      {0x9, 1, {"###", "#.#", "###", "..#", "..#"}},
      {0xA, 1, {"###", "#.#", "###", "#.#", "#.#"}},
      {0xB, 1, {"##.", "#.#", "##.", "#.#", "##."}},
      {0xC, 1, {"###", "#..", "#..", "#..", "###"}},
      {0xD, 1, {"##.", "#.#", "#.#", "#.#", "##."}},
      {0xE, 1, {"###", "#..", "##.", "#..", "###"}},
      {0xF, 1, {"###", "#..", "##.", "#..", "#.."}},
      {0x0, 2, {"######", "#....#", "#....#", "#....#", "#....#", "#....#", "#....#", "#....#", "#....#", "######"}},
      {0x1, 2, {"###...", "..#...", "..#...", "..#...", "..#...", "..#...", "..#...", "..#...", "..#...", "######"}},
      {0x2, 2, {"######", ".....#", ".....#", ".....#", "######", "#.....", "#.....", "#.....", "#.....", "######"}},
      {0x3, 2, {"######", ".....#", ".....#", ".....#", "..####", ".....#", ".....#", ".....#", ".....#", "######"}},
      {0x4, 2, {"#....#", "#....#", "#....#", "#....#", "######", ".....#", ".....#", ".....#", ".....#", ".....#"}},
      {0x5, 2, {"######", "#.....", "#.....", "#.....", "######", ".....#", ".....#", ".....#", ".....#", "######"}},
      {0x6, 2, {"######", "#.....", "#.....", "#.....", "######", "#....#", "#....#", "#....#", "#....#", "######"}},
      {0x7, 2, {"######", ".....#", ".....#", ".....#", ".....#", ".....#", ".....#", ".....#", ".....#", ".....#"}},
      {0x8, 2, {"######", "#....#", "#....#", "#....#", "######", "#....#", "#....#", "#....#", "#....#", "######"}},
      {0x9, 2, {"######", "#....#", "#....#", "#....#", "######", ".....#", ".....#", ".....#", ".....#", ".....#"}},
      {0xA, 2, {"######", "#....#", "#....#", "#....#", "######", "#....#", "#....#", "#....#", "#....#", "#....#"}},
      {0xB, 2, {"####..", "#...#.", "#....#", "#...#.", "####..", "#...#.", "#....#", "#....#", "#...#.", "####.."}},
      {0xC, 2, {"######", "#.....", "#.....", "#.....", "#.....", "#.....", "#.....", "#.....", "#.....", "######"}},
      {0xD, 2, {"####..", "#...#.", "#....#", "#....#", "#....#", "#....#", "#....#", "#....#", "#...#.", "####.."}},
      {0xE, 2, {"######", "#.....", "#.....", "#.....", "###...", "#.....", "#.....", "#.....", "#.....", "######"}},
      {0xF, 2, {"######", "#.....", "#.....", "#.....", "###...", "#.....", "#.....", "#.....", "#.....", "#....."}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "digit " << c.Digit << " at scale " << c.Scale);
    Clear();
    const int s = c.Scale;
    UiDrawCtrlChars(Canvas, Rect(0, 0, 100, 100), 0, 0, 13.0f * s, 11 * s, std::string(1, static_cast<char>(c.Digit)));
    // Box at (s, s); the low digit at (7s, 3s).
    EXPECT_EQ(Mask(7 * s - 1, 3 * s, 3 * s + 2, 5 * s + 1), Padded(c.Rows));
  }
}

// ESC in the three forms: "1B" in a box, the small box with a stroke for the
// 1, and an empty box.
TEST_F(UiDrawSegsTest, EscapeInEachCellForm)
{
  struct TCase {
    const char* Name;
    int W, H;
    std::vector<std::string> Rows;
  } cases[] = {
      {"large 15 x 13", 15, 13,
       {"...............", "...............", "..###########..", "..#.........#..", "..#.##..##..#..",
        "..#..#..#.#.#..", "..#..#..##..#..", "..#..#..#.#.#..", "..#.###.##..#..", "..#.........#..",
        "..###########..", "...............", "..............."}},
      {"small 12 x 9", 12, 9,
       {"............", ".#.......#..", ".#.#.##..#..", ".#.#.#.#.#..", ".#.#.##..#..", ".#.#.#.#.#..",
        ".#.#.##..#..", ".#.......#..", "............"}},
      {"box only 8 x 6", 8, 6, {"#######.", "#.....#.", "#.....#.", "#.....#.", "#######.", "........"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Clear();
    UiDrawCtrlChars(Canvas, Rect(0, 0, 100, 100), 0, 0, static_cast<float>(c.W), c.H, "\x1B");
    EXPECT_EQ(Mask(0, 0, c.W, c.H), c.Rows);
    EXPECT_EQ(Canvas.AntialiasingMode(), amDontCare);  // put back
  }
}

// On a 2x image every logical pixel of the glyphs, the tab arrow and the dots
// is one whole 2 x 2 block: the masks are those of 1x.
TEST_F(UiDrawSegsTest, GlyphsKeepWholePixelsAtTwoTimes)
{
  const auto draw = [](TCanvas& C) {
    UiDrawCtrlChars(C, Rect(0, 0, 100, 100), 0, 0, 15, 13, "\x1B");
    UiDrawCtrlChars(C, Rect(0, 0, 100, 100), 15, 0, 12, 9, "\x1B");
    UiDrawTab(C, 28, 0, 12, 9);
    C.Brush().SetColor(clBlack);
    UiDrawSpaces(C, 40, 0, 21, 14, 3);
  };
  draw(Canvas);
  QImage twice(240, 40, QImage::Format_RGB32);
  twice.setDevicePixelRatio(2);
  twice.fill(Qt::white);
  {
    QPainter painter(&twice);
    TCanvas canvas;
    canvas.BindPainter(&painter);
    canvas.Pen().SetColor(clBlack);
    draw(canvas);
    canvas.BindPainter(nullptr);
  }
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 120; ++x) {
      const bool lit = Pixel(x, y) != clWhite;
      for (const int dy : {0, 1})
        for (const int dx : {0, 1})
          ASSERT_EQ(twice.pixel(2 * x + dx, 2 * y + dy) != qRgb(255, 255, 255), lit) << x << ", " << y;
    }
}

// Two bytes take one cell each; a cell outside the clip rectangle is left out,
// and the glyphs keep to the pen colour.
TEST_F(UiDrawSegsTest, CtrlCharsOneCellPerByteWithinTheClip)
{
  Canvas.Pen().SetColor(clRun);
  UiDrawCtrlChars(Canvas, Rect(0, 0, 100, 100), 2, 0, 30, 13, "\x1B\x1B");
  const std::vector<std::string> cell = Mask(2, 0, 15, 13);
  EXPECT_EQ(Mask(17, 0, 15, 13), cell);
  EXPECT_EQ(FirstColumnOf(clRun), 4);
  Clear();
  UiDrawCtrlChars(Canvas, Rect(20, 0, 100, 100), 2, 0, 30, 13, "\x1B\x1B");
  EXPECT_EQ(FirstColumnOf(clRun), 19);
}

// Zero and negative sizes and counts draw nothing and divide by nothing.
TEST_F(UiDrawSegsTest, DegenerateCellsDrawNothing)
{
  struct TCase {
    const char* Name;
    void (*Draw)(TCanvas&);
  } cases[] = {
      {"spaces count 0", [](TCanvas& C) { UiDrawSpaces(C, 0, 0, 20, 12, 0); }},
      {"spaces count -2", [](TCanvas& C) { UiDrawSpaces(C, 0, 0, 20, 12, -2); }},
      {"spaces width 0", [](TCanvas& C) { UiDrawSpaces(C, 0, 0, 0, 12, 3); }},
      {"spaces height -1", [](TCanvas& C) { UiDrawSpaces(C, 0, 0, 20, -1, 3); }},
      {"tab width 0", [](TCanvas& C) { UiDrawTab(C, 0, 0, 0, 12); }},
      {"tab width below one", [](TCanvas& C) { UiDrawTab(C, 0, 0, 0.5f, 12); }},
      {"tab height 0", [](TCanvas& C) { UiDrawTab(C, 0, 0, 10, 0); }},
      {"ctrl width 0", [](TCanvas& C) { UiDrawCtrlChars(C, Rect(0, 0, 99, 99), 0, 0, 0, 12, "\x01"); }},
      {"ctrl width -5", [](TCanvas& C) { UiDrawCtrlChars(C, Rect(0, 0, 99, 99), 0, 0, -5, 12, "\x01"); }},
      {"ctrl height 0", [](TCanvas& C) { UiDrawCtrlChars(C, Rect(0, 0, 99, 99), 0, 0, 13, 0, "\x01"); }},
      {"ctrl cells below one", [](TCanvas& C) { UiDrawCtrlChars(C, Rect(0, 0, 99, 99), 0, 0, 2, 12, "\x01\x02\x03"); }},
      {"ctrl no text", [](TCanvas& C) { UiDrawCtrlChars(C, Rect(0, 0, 99, 99), 0, 0, 13, 12, ""); }},
  };
  Canvas.Brush().SetColor(clBlack);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Clear();
    c.Draw(Canvas);
    EXPECT_TRUE(AllWhite());
  }
}

// A tab shows two chevrons with their arms of H / 3, the tips left out.
TEST_F(UiDrawSegsTest, TabArrow)
{
  UiDrawTab(Canvas, 0, 0, 12, 9);
  // arm 3, margin 4: tips at 4 and 11 on row 4.
  EXPECT_EQ(Mask(0, 0, 12, 9), (std::vector<std::string>{"............", "............", "..#......#..",
                                                          "...#......#.", "....#......#", "...#......#.",
                                                          "..#......#..", "............", "............"}));
}

// ---------------------------------------------------------------------------
// Measuring and layout

TEST_F(UiDrawSegsTest, EmptyArrayDrawsAndMeasuresNothing)
{
  EXPECT_EQ(UiSegsWidth(Canvas, {}, true), 0);
  for (const TAlignment alignment : {taLeftJustify, taRightJustify, taCenter})
    UiDrawSegs(Canvas, Rect(0, 0, 120, 20), {}, true, alignment);
  EXPECT_TRUE(AllWhite());
}

// Alignment places the runs by the room left; runs wider than the rectangle
// start at its left edge whatever the alignment.
TEST_F(UiDrawSegsTest, AlignmentOffsets)
{
  const TUiDrawSegDynArray segs = {Seg("abc", clBack), Seg("\x01", clBack)};
  const float total = UiSegsWidth(Canvas, segs, false);
  const int W = static_cast<int>(std::ceil(total)) + 7;  // room 7 up to 8
  struct TCase {
    const char* Name;
    int Width;
    TAlignment Alignment;
    int First;
  } cases[] = {
      {"left", W, taLeftJustify, 10},
      {"centre with room 7", W, taCenter, 13},
      {"right", W, taRightJustify, 10 + W - static_cast<int>(std::lround(total))},
      {"too wide, left", 20, taLeftJustify, 10},
      {"too wide, centre", 20, taCenter, 10},
      {"too wide, right", 20, taRightJustify, 10},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Clear();
    UiDrawSegs(Canvas, Rect(10, 0, 10 + c.Width, 20), segs, false, c.Alignment);
    EXPECT_EQ(FirstColumnOf(clBack), c.First);
    EXPECT_LE(LastColumnOf(clBack), 10 + c.Width - 1);  // clipped to the rectangle
  }
}

// clDefault leaves the background; another colour fills the run's whole
// height and no more; clNone fills nothing either.
TEST_F(UiDrawSegsTest, BackgroundFillsTheRunRectangle)
{
  struct TCase {
    TColor Back;
    bool Filled;
  } cases[] = {{clDefault, false}, {clNone, false}, {clBack, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Back);
    Clear();
    const TUiDrawSegDynArray segs = {Seg("   ", c.Back)};
    const float w = UiSegsWidth(Canvas, segs, false);
    UiDrawSegs(Canvas, Rect(5, 2, 100, 18), segs, false, taLeftJustify);
    if (!c.Filled) {
      EXPECT_TRUE(AllWhite());
      continue;
    }
    const int right = 5 + static_cast<int>(std::lround(w));
    EXPECT_EQ(Pixel(5, 2), clBack);
    EXPECT_EQ(Pixel(right - 1, 17), clBack);
    EXPECT_EQ(Pixel(right, 10), clWhite);
    EXPECT_EQ(Pixel(5, 1), clWhite);
    EXPECT_EQ(Pixel(5, 18), clWhite);
  }
}

// The file colours' runs are the runs drawn here: a difference run gets its
// background from the colours.
TEST_F(UiDrawSegsTest, TheFileColoursRunsDrawWithTheirColours)
{
  TFileColors colors;
  colors.SetColorsEx2(fiSigDiffBG, false, clBack);
  const TFileSegDynArray runs = {{"same", diffNo}, {"changed", diffSig}};
  const TUiDrawSegDynArray segs = colors.GetSegs(runs, {}, TFileColors::ipEditorFont);
  ASSERT_TRUE(UiSegsValid(segs));
  EXPECT_EQ(UiSegsText(segs), "samechanged");
  const TColor back = ColorToRGB(segs[1].BackColor);
  ASSERT_EQ(back, clBack);
  Clear();
  UiDrawSegs(Canvas, Rect(0, 2, 300, 18), segs, false, taLeftJustify);
  const int start = static_cast<int>(std::lround(UiSegsWidth(Canvas, {segs[0]}, false)));
  EXPECT_EQ(Pixel(start + 1, 2), back);
  EXPECT_EQ(Pixel(start + 1, 17), back);
}

// Spaces: hidden they are text (blank, the text's width), shown they are one
// average character each with a dot in the run colour.
TEST_F(UiDrawSegsTest, SpacesShownAndHidden)
{
  const TUiDrawSegDynArray segs = {Seg("   ")};
  EXPECT_FLOAT_EQ(UiSegsWidth(Canvas, segs, false), Advance(u"   "));
  const float ave = UiAveCharWidthEx(Canvas, false);
  EXPECT_FLOAT_EQ(UiSegsWidth(Canvas, segs, true), 3 * ave);

  UiDrawSegs(Canvas, Rect(0, 0, 120, 14), segs, false, taLeftJustify);
  EXPECT_TRUE(AllWhite());
  UiDrawSegs(Canvas, Rect(0, 0, 120, 14), segs, true, taLeftJustify);
  // dot 14 div 7 = 2 pixels, rows 6 and 7.
  int dots = 0;
  for (int x = 0; x < 120; ++x)
    if (Pixel(x, 6) == clRun && (x == 0 || Pixel(x - 1, 6) != clRun)) ++dots;
  EXPECT_EQ(dots, 3);
  EXPECT_EQ(Mask(0, 5, 120, 1), WhiteMask(120, 1));
  EXPECT_EQ(Mask(0, 8, 120, 1), WhiteMask(120, 1));
  EXPECT_EQ(Pixel(static_cast<int>(std::floor((ave - 2) / 2)), 7), clRun);
}

// Hidden tabs and line feeds are boxed codes one control cell wide; shown
// line endings are their glyphs in the font.
TEST_F(UiDrawSegsTest, TabsAndLineEnds)
{
  const float ave = UiAveCharWidthEx(Canvas, false);
  const float ctrl = UiCtrlCharWidthEx(Canvas, ave);
  std::vector<std::vector<std::string>> boxes;
  for (const char* text : {"\t", "\n"}) {
    SCOPED_TRACE(text[0] == '\t' ? "tab" : "line feed");
    Clear();
    const TUiDrawSegDynArray segs = {Seg(text)};
    EXPECT_FLOAT_EQ(UiSegsWidth(Canvas, segs, false), ctrl);
    UiDrawSegs(Canvas, Rect(0, 0, 120, 13), segs, false, taLeftJustify);
    boxes.push_back(Mask(0, 0, 120, 13));
    int top = 0;
    while (top < 12 && Mask(0, top, 120, 1)[0] == std::string(120, '.')) ++top;
    EXPECT_EQ(std::count(boxes.back()[top].begin(), boxes.back()[top].end(), '#'), 11);  // the box's top
    EXPECT_LT(LastColumnOf(clRun), static_cast<int>(ctrl));
  }
  EXPECT_NE(boxes[0], boxes[1]);  // 09 and 0A

  // Shown: a tab is one average character wide and shows the arrow.
  EXPECT_FLOAT_EQ(UiSegsWidth(Canvas, {Seg("\t")}, true), ave);

  struct TCase {
    const char* Text;
    std::u16string Glyph;
  } cases[] = {{"\r\n", u"\u00A4"}, {"\n", u"\u00B6"}, {"\r", u"\u00AB"}, {"\r\r\n", u"\u00A4"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const std::string glyph = UiLineEndingStrToGlyph(c.Text);
    EXPECT_EQ(VtUtf8ToUtf16(glyph), c.Glyph);
    EXPECT_FLOAT_EQ(UiSegsWidth(Canvas, {Seg(c.Text)}, true), Advance(c.Glyph));
    Clear();
    UiDrawSegs(Canvas, Rect(0, 0, 120, 20), {Seg(c.Text)}, true, taLeftJustify);
    const QImage drawn = Image().copy();
    Clear();
    Canvas.Brush().SetStyle(bsClear);
    Canvas.Font().SetColor(clRun);
    Canvas.TextOut(0, 0, glyph);
    EXPECT_EQ(drawn, Image());
  }
  for (const char* other : {"", "x", "\n\n", "\r\r", "\n\r"}) EXPECT_EQ(UiLineEndingStrToGlyph(other), "") << other;
}

// A bold run is measured bold and the next run starts at its right edge; the
// canvas font keeps its own style on every path.
TEST_F(UiDrawSegsTest, BoldRunAndFontStyleKept)
{
  Canvas.Font().SetStyle({fsItalic});
  const TUiDrawSegDynArray segs = {Seg("Wide", clDefault, {fsBold}), Seg("   ", clBack)};
  float ave = -1, ctrl = -1;
  const float bold = UiSegWidth(Canvas, segs[0], false, ave, ctrl);
  EXPECT_EQ(Canvas.Font().Style(), TFontStyles({fsItalic}));
  QFont font = Canvas.Font().QtFont();
  font.setBold(true);
  EXPECT_FLOAT_EQ(bold, static_cast<float>(QFontMetricsF(font).horizontalAdvance("Wide")));
  font.setBold(false);
  EXPECT_GT(bold, static_cast<float>(QFontMetricsF(font).horizontalAdvance("Wide")));
  EXPECT_EQ(ave, -1);  // no average needed for text

  // Whatever kind of run comes last, and also when drawing stops early.
  const TUiDrawSegDynArray lasts[] = {
      segs, {Seg("x"), Seg("Wide", clDefault, {fsBold})}, {Seg("x"), Seg("\x01")}, {Seg("x"), Seg("  ")},
      {Seg("x"), Seg("\n")},  {Seg("Wide", clDefault, {fsBold}), Seg(std::string(40, '\x01')), Seg("x")},
  };
  for (const TUiDrawSegDynArray& last : lasts) {
    SCOPED_TRACE(UiSegsText(last));
    for (const bool show : {false, true}) {
      UiSegsWidth(Canvas, last, show);
      EXPECT_EQ(Canvas.Font().Style(), TFontStyles({fsItalic}));
      float a = -1, c = -1;
      UiSegWidth(Canvas, last.back(), show, a, c);
      EXPECT_EQ(Canvas.Font().Style(), TFontStyles({fsItalic}));
      for (const TAlignment alignment : {taLeftJustify, taCenter}) {
        UiDrawSegs(Canvas, Rect(0, 0, 120, 20), last, show, alignment);
        EXPECT_EQ(Canvas.Font().Style(), TFontStyles({fsItalic}));
      }
    }
  }
  Clear();
  UiDrawSegs(Canvas, Rect(0, 0, 120, 20), segs, false, taLeftJustify);
  EXPECT_EQ(FirstColumnOf(clBack), static_cast<int>(std::lround(bold)));
}

// A text run is as wide and looks as the canvas draws its text, in Latin,
// with kerning pairs, in other scripts, with combining marks; invalid UTF-8
// is measured and drawn with U+FFFD for each bad byte.
TEST_F(UiDrawSegsTest, TextRunsAsTheCanvasDrawsThem)
{
  struct TCase {
    std::string Text;
    std::u16string Shown;
  } cases[] = {
      {"main(argc)", u"main(argc)"},
      {"AVATAR To Wa", u"AVATAR To Wa"},
      {"\xC3\xA9t\xC3\xA9 \xC2\xA7", u"\u00E9t\u00E9 \u00A7"},
      {"e\xCC\x81", u"e\u0301"},
      {"soft\xC2\xADhyphen", u"soft\u00ADhyphen"},
      {"\xCE\xA9\xD0\x96", u"\u03A9\u0416"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
      {"a\xFF\xFE" "b", u"a\uFFFD\uFFFDb"},
      {"z\xE2\x82", u"z\uFFFD\uFFFD"},
      {"\xC3", u"\uFFFD"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_FLOAT_EQ(UiSegsWidth(Canvas, {Seg(c.Text)}, false), Advance(c.Shown));
    Clear();
    UiDrawSegs(Canvas, Rect(0, 0, 120, 20), {Seg(c.Text)}, false, taLeftJustify);
    const QImage drawn = Image().copy();
    Clear();
    Canvas.Brush().SetStyle(bsClear);
    Canvas.Font().SetColor(clRun);
    Canvas.TextOut(0, 0, VtUtf16ToUtf8(c.Shown));
    EXPECT_EQ(drawn, Image());
  }
}

// Drawing stops after the first run past the right edge: later runs are not
// drawn even where their fill would fall inside the clip.
TEST_F(UiDrawSegsTest, StopsAfterTheRunPastTheRightEdge)
{
  Canvas.Font().SetColor(clRun);
  UiDrawSegs(Canvas, Rect(0, 0, 30, 20), {Seg("\x01\x01\x01"), Seg("x", clBack)}, false, taLeftJustify);
  EXPECT_EQ(FirstColumnOf(clBack), -1);
  EXPECT_LT(LastColumnOf(clRun), 30);
}

// ---------------------------------------------------------------------------
// Lines, texts and checks

TEST(UiSegs, ToLines)
{
  const TUiDrawSeg text = Seg("text"), lf = Seg("\n"), crlf = Seg("\r\n"), more = Seg("more");
  struct TCase {
    const char* Name;
    TUiDrawSegDynArray Segs;
    TUiDrawSegDynArrayDynArray Lines;
  } cases[] = {
      {"none", {}, {}},
      {"text", {text}, {{text}}},
      {"text LF text", {text, lf, more}, {{text, lf}, {more}}},
      {"text LF", {text, lf}, {{text, lf}, {}}},
      {"CR LF pairs", {text, crlf, more, crlf}, {{text, crlf}, {more, crlf}, {}}},
      {"LF only", {lf}, {{lf}, {}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(UiSegsToLines(c.Segs), c.Lines);
  }
  EXPECT_EQ(UiSegsText({text, Seg(" "), crlf, more}), "text \r\nmore");
}

TEST(UiSegs, UpdateEnding)
{
  const TUiDrawSeg text = Seg("text"), lf = Seg("\n"), cr = Seg("\r");
  struct TCase {
    TUiDrawSegDynArray Segs;
    bool Show;
    TUiDrawSegDynArray Expected;
  } cases[] = {
      {{text, lf}, false, {text}}, {{text, cr}, false, {text}},    {{text, lf}, true, {text, lf}},
      {{lf, text}, false, {lf, text}}, {{}, false, {}},          {{text}, false, {text}},
  };
  for (TCase& c : cases) {
    UiSegsUpdateEnding(c.Segs, c.Show);
    EXPECT_EQ(c.Segs, c.Expected);
  }
}

TEST(UiSegs, Valid)
{
  struct TCase {
    std::string Text;
    bool Valid;
  } cases[] = {
      {"text", true},      {"\xC3\xA9t\xC3\xA9", true}, {"   ", true},    {"\t", true},      {"\n", true},
      {"\r", true},        {"\r\n", true},              {"\r\r\n", true}, {"\x01\x1B\x1F", true},
      {"", false},         {"a b", false},              {" \t", false},   {"\t\t", false},   {"\r\r", false},
      {"\n\n", false},     {"\n\r", false},             {"\x01\t", false}, {"\x01" "a", false}, {"\x1B\n", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Text));
    EXPECT_EQ(UiSegsValid({Seg(c.Text)}), c.Valid);
    EXPECT_EQ(UiSegsValid({Seg("ok"), Seg(c.Text), Seg(" ")}), c.Valid);
  }
  EXPECT_TRUE(UiSegsValid({}));
}

// ---------------------------------------------------------------------------
// Screenshots

namespace {

// Rows of runs: whitespace hidden and shown, control characters, line ends,
// alignments, backgrounds and bold, in the palette's colours.
void PaintSampleRows(TCanvas& Canvas, int Width)
{
  Canvas.Brush().SetColor(clWindow);
  Canvas.FillRect(Rect(0, 0, Width, 400));
  Canvas.Font().SetHeight(-13);
  const TColor changed = clHighlight;
  const TUiDrawSegDynArray row = {
      {clDefault, clWindowText, {}, "int"},       {clDefault, clWindowText, {}, " "},
      {clDefault, clWindowText, {}, "main()"},   {clDefault, clGrayText, {}, "\t"},
      {changed, clHighlightText, {fsBold}, "changed"}, {clDefault, clWindowText, {}, "   "},
      {clDefault, clWindowText, {}, "\x1B\x01\x7F"}, {clDefault, clGrayText, {}, "\r\n"},
  };
  int y = 4;
  for (const bool show : {false, true})
    for (const TAlignment alignment : {taLeftJustify, taCenter, taRightJustify}) {
      UiDrawSegs(Canvas, Rect(4, y, Width - 4, y + 18), row, show, alignment);
      y += 20;
    }
  for (const char* ending : {"\n", "\r", "\r\r\n"}) {
    const TUiDrawSegDynArray segs = {{clDefault, clWindowText, {}, "line"}, {clDefault, clGrayText, {}, ending}};
    UiDrawSegs(Canvas, Rect(4, y, Width - 4, y + 18), segs, true, taLeftJustify);
    y += 20;
  }
  // Control glyphs in the three cell forms.
  Canvas.Pen().SetColor(clWindowText);
  UiDrawCtrlChars(Canvas, Rect(0, 0, Width, 400), 4, y, 15 * 4, 13, std::string("\x00\x09\x0A\x1F", 4));
  UiDrawCtrlChars(Canvas, Rect(0, 0, Width, 400), 80, y, 12 * 4, 9, std::string("\x00\x09\x0A\x1F", 4));
  UiDrawCtrlChars(Canvas, Rect(0, 0, Width, 400), 140, y, 8 * 4, 6, "\x01\x02\x03\x04");
  UiDrawCtrlChars(Canvas, Rect(0, 0, Width, 400), 180, y, 26 * 2, 22, "\x0B\x1B");
}

class TSegsWidget : public QWidget {
protected:
  void paintEvent(QPaintEvent*) override
  {
    try {
      QPainter painter(this);
      TCanvas canvas;
      canvas.BindPainter(&painter);
      PaintSampleRows(canvas, width());
      canvas.BindPainter(nullptr);
    } catch (...) {
      VtHandleApplicationException(this, std::current_exception());
    }
  }
};

}  // namespace

TEST(UiDrawSegsShot, RowsAtOneAndTwoTimes)
{
  TSegsWidget widget;
  widget.resize(320, 240);
  const std::string path = LclTestShot(widget, "draw-segs");
  EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());

  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    QImage image(640, 480, QImage::Format_ARGB32);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      TCanvas canvas;
      canvas.BindPainter(&painter);
      PaintSampleRows(canvas, 320);
      canvas.BindPainter(nullptr);
    }
    EXPECT_TRUE(image.save(folder + (dark ? "/draw-segs-2x-dark.png" : "/draw-segs-2x-light.png")));
  }
  LclTestSetDark(false);
}
