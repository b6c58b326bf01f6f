// Measuring, fitting and shortening text, and laying out rows of controls.
#include "UiText.h"

#include "LclControls.h"
#include "LclExtCtrls.h"
#include "LclGraphics.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiControls.h"
#include "UiForms.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Mono stands for the system's font of fixed pitch.
const char* const Mono = "Mono";
const char* const Proportional = "DejaVu Sans";

void SetFont(TCanvas& Canvas, const char* Name, int PixelSize)
{
  Canvas.Font().SetName(Name);
  Canvas.Font().SetPitch(std::string_view(Name) == Mono ? fpFixed : fpDefault);
  Canvas.Font().SetHeight(-PixelSize);
}

// The advance of one character of Canvas's font (a font of fixed pitch).
qreal Advance(TCanvas& Canvas) { return QFontMetricsF(Canvas.Font().QtFont()).horizontalAdvance(u'x'); }

// A canvas whose font has the text height Height (found by pixel size).
bool SetTextHeight(TCanvas& Canvas, int Height)
{
  for (const char* name : {Proportional, Mono, "Liberation Sans", "Liberation Mono", "DejaVu Serif"})
    for (int pixels = 1; pixels < 64; ++pixels) {
      SetFont(Canvas, name, pixels);
      if (UiTextHeight(nullptr, &Canvas) == Height) return true;
    }
  return false;
}

// No unit of Text is half of a surrogate pair.
bool PairsWhole(const QString& Text)
{
  for (qsizetype i = 0; i < Text.size(); ++i) {
    if (Text.at(i).isHighSurrogate() && !(i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate())) return false;
    if (Text.at(i).isLowSurrogate() && !(i > 0 && Text.at(i - 1).isHighSurrogate())) return false;
  }
  return true;
}

const QString Emoji = QString::fromUtf8("a\xF0\x9F\x98\x80" "b");  // a, a surrogate pair, b

// A TrueType font "UiZeroWidth" whose printable ASCII characters are one
// glyph of no width, for text that measures 0.
QByteArray ZeroWidthFont()
{
  struct TTable {
    const char* Tag;
    QByteArray Data;
  };
  const auto u16 = [](QByteArray& B, int V) { B.append(char((V >> 8) & 0xFF)).append(char(V & 0xFF)); };
  const auto u32 = [&u16](QByteArray& B, std::uint32_t V) { u16(B, int(V >> 16)); u16(B, int(V & 0xFFFF)); };
  std::vector<TTable> tables;
  QByteArray cmap;  // one format 4 subtable: 0x20..0x7E to glyph 1
  for (const int v : {0, 1, 3, 1}) u16(cmap, v);
  u32(cmap, 12);
  // Two segments (0x20..0x7E through the glyph array, then the closing
  // 0xFFFF), then the glyph array: 95 times glyph 1.
  for (const int v : {4, 32 + 2 * 95, 0, 4, 4, 1, 0, 0x7E, 0xFFFF, 0, 0x20, 0xFFFF, 0, 1, 4, 0}) u16(cmap, v);
  for (int c = 0x20; c <= 0x7E; ++c) u16(cmap, 1);
  tables.push_back({"cmap", cmap});
  QByteArray glyf;  // glyph 1: a small triangle (a glyph without outline counts as missing)
  for (const int v : {1, 0, 0, 100, 100, 2, 0}) u16(glyf, v);  // contours, box, last point, no instructions
  glyf.append(QByteArray(3, 1));                                   // three points on the curve
  for (const int v : {0, 100, (-100) & 0xFFFF, 0, 0, 100}) u16(glyf, v);  // x then y steps
  glyf.append(QByteArray(3, 0));
  tables.push_back({"glyf", glyf});
  QByteArray head;
  u32(head, 0x00010000);
  u32(head, 0x00010000);
  u32(head, 0);
  u32(head, 0x5F0F3CF5);
  u16(head, 0);
  u16(head, 1000);  // units per em
  head.append(QByteArray(16, 0));  // created, modified
  for (const int v : {0, 0, 100, 100, 0, 8, 2, 0, 0}) u16(head, v);  // box, style, smallest size, direction, short loca
  tables.push_back({"head", head});
  QByteArray hhea;
  u32(hhea, 0x00010000);
  for (const int v : {800, (-200) & 0xFFFF, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2}) u16(hhea, v);
  tables.push_back({"hhea", hhea});
  tables.push_back({"hmtx", QByteArray(8, 0)});  // both glyphs: advance 0
  QByteArray loca;  // glyph 0 empty, glyph 1 the triangle (offsets halved)
  for (const int v : {0, 0, 16}) u16(loca, v);
  tables.push_back({"loca", loca});
  QByteArray maxp;
  u32(maxp, 0x00010000);
  for (const int v : {2, 3, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}) u16(maxp, v);
  tables.push_back({"maxp", maxp});
  QByteArray name, strings;
  const std::vector<std::pair<int, QString>> names = {
      {1, "UiZeroWidth"}, {2, "Regular"}, {4, "UiZeroWidth Regular"}, {6, "UiZeroWidth-Regular"}};
  u16(name, 0);
  u16(name, int(names.size()));
  u16(name, int(6 + 12 * names.size()));
  for (const auto& [id, text] : names) {
    for (const int v : {3, 1, 0x409, id, int(2 * text.size()), int(strings.size())}) u16(name, v);
    for (const QChar c : text) u16(strings, c.unicode());
  }
  tables.push_back({"name", name + strings});
  QByteArray post;
  u32(post, 0x00030000);
  post.append(QByteArray(28, 0));
  tables.push_back({"post", post});

  QByteArray font;
  u32(font, 0x00010000);
  for (const int v : {int(tables.size()), 128, 3, int(16 * tables.size() - 128)}) u16(font, v);
  std::uint32_t offset = 12 + 16 * std::uint32_t(tables.size());
  for (const TTable& t : tables) {
    font.append(t.Tag, 4);
    u32(font, 0);  // checksum (not checked)
    u32(font, offset);
    u32(font, std::uint32_t(t.Data.size()));
    offset += (std::uint32_t(t.Data.size()) + 3) & ~3u;
  }
  for (const TTable& t : tables) font.append(t.Data).append(QByteArray((4 - t.Data.size() % 4) % 4, 0));
  return font;
}

}  // namespace

// ---------------------------------------------------------------------------
// Measuring

TEST(UiTextMeasure, ControlCharacterCells)
{
  const struct {
    int TextHeight;
    float MinWidth;
    float Width;
    int Floor;
  } cases[] = {
      {13, 7, 13.0f / 11.0f * 13.0f, 15},  // about 15.36
      {9, 7, 11, 11},                      // the small fixed form
      {7, 0, 11, 11},
      {10, 12.5f, 12.5f, 12},              // the minimum wins
      {11, 0, 13, 13},
      {22, 0, 26, 26},
  };
  for (const auto& c : cases) {
    TCanvas canvas;
    ASSERT_TRUE(SetTextHeight(canvas, c.TextHeight)) << c.TextHeight;
    EXPECT_FLOAT_EQ(UiCtrlCharWidthEx(canvas, c.MinWidth), c.Width) << c.TextHeight;
    EXPECT_EQ(UiCtrlCharWidth(canvas, c.MinWidth), c.Floor) << c.TextHeight;
  }
}

TEST(UiTextMeasure, AverageCharacterWidthOfAFixedPitchFont)
{
  TCanvas canvas;
  SetFont(canvas, Mono, 12);
  const qreal advance = Advance(canvas);
  for (const bool digitsOnly : {true, false}) {
    // The sample's width is rounded up once, so the average lies within a
    // pixel per sample of the advance.
    EXPECT_GE(UiAveCharWidthEx(canvas, digitsOnly), advance - 1e-3) << digitsOnly;
    EXPECT_LE(UiAveCharWidthEx(canvas, digitsOnly), advance + 0.1) << digitsOnly;
    EXPECT_EQ(UiAveCharWidth(canvas, 100, digitsOnly), static_cast<int>(std::floor(100 * UiAveCharWidthEx(canvas, digitsOnly))));
  }
  EXPECT_EQ(UiAveCharWidth(canvas, 0, false), 0);
}

TEST(UiTextMeasure, AverageWidthOfTextThatMeasuresNothingIsOne)
{
  static const int id = QFontDatabase::addApplicationFontFromData(ZeroWidthFont());
  ASSERT_GE(id, 0);
  TCanvas canvas;
  SetFont(canvas, "UiZeroWidth", 13);
  ASSERT_EQ(TextWidth(canvas, "0123456789 abc XYZ"), 0);
  EXPECT_EQ(UiAveCharWidthEx(canvas, true), 1);
  EXPECT_EQ(UiAveCharWidthEx(canvas, false), 1);
  EXPECT_EQ(UiAveCharWidth(canvas, 12, false), 12);
}

TEST(UiTextMeasure, HeightsAndWidthsNeedNoWidget)
{
  TLabel label(nullptr);
  label.Font().SetName(Proportional);
  label.Font().SetHeight(-15);
  TCanvas canvas;
  canvas.SetFont(&label.Font());
  const QFontMetricsF metrics(label.Font().QtFont());
  const int height = static_cast<int>(std::nearbyint(metrics.ascent() + metrics.descent() + metrics.leading()));
  EXPECT_EQ(UiTextHeight(label.Font()), height);
  EXPECT_EQ(UiTextHeight(&label, nullptr), height);
  EXPECT_EQ(UiTextHeight(nullptr, &canvas), height);
  EXPECT_EQ(UiTextHeight(nullptr, nullptr), 0);

  const std::string text = "Width of a label's text";
  EXPECT_EQ(UiTextWidth(label.Font(), text), canvas.TextWidth(text));
  EXPECT_EQ(UiTextWidth(&label, text), canvas.TextWidth(text));
  EXPECT_EQ(TextWidth(canvas, text), canvas.TextWidth(text));
  for (const int width : {UiTextWidth(label.Font(), ""), UiTextWidth(&label, ""), TextWidth(canvas, ""), UiTextWidth(nullptr, text)})
    EXPECT_EQ(width, 0);
  EXPECT_GT(UiGetToolbarTextExtent("Compare").cx, 0);
  EXPECT_EQ(UiGetToolbarTextExtent("").cx, 0);

  // A windowed control measured before it is shown keeps without a widget.
  TCustomControl control(nullptr);
  control.Font().SetName(Proportional);
  control.Font().SetHeight(-15);
  EXPECT_EQ(UiTextWidth(&control, text), canvas.TextWidth(text));
  EXPECT_EQ(TextWidth(control.Canvas(), text), UiTextWidth(control.Canvas().Font(), text));  // the canvas's own font
  EXPECT_EQ(UiTextHeight(&control, nullptr), height);
  EXPECT_FALSE(control.HandleAllocated());
}

namespace {

// Where the ink of text drawn on a white image starts, column by column:
// the first column of each run of inked columns.
std::vector<int> InkStarts(const QImage& Image)
{
  std::vector<int> starts;
  bool inked = false;
  for (int x = 0; x < Image.width(); ++x) {
    bool column = false;
    for (int y = 0; y < Image.height() && !column; ++y) column = qGray(Image.pixel(x, y)) < 128;
    if (column && !inked) starts.push_back(x);
    inked = column;
  }
  return starts;
}

}  // namespace

TEST(UiTextDraw, FixedAdvancesPerByteAndFractionalOrigins)
{
  const struct {
    const char* Name;
    std::string Text;
    int CharWidth;  // 0: TextOut at a fractional position
    std::vector<int> Offsets;  // of each character's ink from the first's
  } cases[] = {
      {"one advance per character", "lll", 15, {0, 15, 30}},
      {"two bytes, two advances", "l\xC3\xADl", 10, {0, 10, 30}},
      {"own advances", "l l", 0, {0, -1}},
  };
  for (const auto& c : cases) {
    QImage image(120, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    TCanvas canvas;
    canvas.BindPainter(&painter);
    SetFont(canvas, Mono, 16);
    canvas.Font().SetColor(clBlack);
    if (c.CharWidth > 0)
      TextRect(canvas, Rect(0, 0, 120, 30), 10, 4, c.Text, c.CharWidth);
    else
      TextOut(canvas, 10.5f, 4.25f, c.Text);
    canvas.BindPainter(nullptr);
    painter.end();
    const std::vector<int> starts = InkStarts(image);
    ASSERT_EQ(starts.size(), c.Offsets.size()) << c.Name;
    EXPECT_NEAR(starts[0], 10, 2) << c.Name;
    for (std::size_t i = 1; i < starts.size(); ++i) {
      const double expected = c.Offsets[i] >= 0 ? c.Offsets[i] : 2 * Advance(canvas);
      EXPECT_NEAR(starts[i] - starts[0], expected, 1) << c.Name << i;
    }
  }
}

TEST(UiTextMeasure, ExtentOfTheFirstUnits)
{
  TCanvas canvas;
  SetFont(canvas, Proportional, 13);
  const QString text = QStringLiteral("abc") + Emoji;  // a b c a <pair> b
  const auto extent = [&](int Count) { return UiGetTextExtentPointW(canvas, text, Count); };
  const auto of = [&](const QString& S) { return canvas.TextExtent(S.toStdString()); };
  const struct {
    int Count;
    TSize Expected;
  } cases[] = {
      {-1, {0, 0}},
      {0, {0, 0}},
      {2, of(QStringLiteral("ab"))},
      {5, of(QStringLiteral("abca"))},  // ends inside the pair: the half is not measured
      {6, of(text.left(6))},
      {99, of(text)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extent(c.Count).cx, c.Expected.cx) << c.Count;
    EXPECT_EQ(extent(c.Count).cy, c.Expected.cy) << c.Count;
  }
  TSize size{1, 1};
  EXPECT_FALSE(LCLGetTextExtentPointW(nullptr, text, 3, size));
  EXPECT_EQ(size.cx, 0);
}

// ---------------------------------------------------------------------------
// Fit counts

TEST(UiTextFit, LimitsAndTheStrictRightEdge)
{
  TCanvas canvas;
  SetFont(canvas, Mono, 12);
  const QString text = QStringLiteral("abcdef");
  const int three = static_cast<int>(std::ceil(3 * Advance(canvas) - 1e-9));  // right edge of "c", rounded up
  const struct {
    const char* Name;
    int Count;
    int MaxExtent;
    bool Answer;
    int Fit;
  } cases[] = {
      {"limit 0 fits nothing", 6, 0, true, 0},
      {"negative limit", 6, -1, false, 0},
      {"count 0", 0, 100, false, 0},
      {"edge equal to the limit does not fit", 6, three, true, 2},
      {"one pixel more fits it", 6, three + 1, true, 3},
      {"everything", 6, 1000, true, 6},
      {"count beyond the text", 60, 1000, true, 6},
      {"count cuts the text", 4, 1000, true, 4},
  };
  for (const auto& c : cases) {
    std::array<float, 8> positions;
    positions.fill(-1);
    int fit = -1;
    TSize size{-1, -1};
    EXPECT_EQ(UiGetTextExtentExPointW(canvas, text, c.Count, c.MaxExtent, fit, positions, size), c.Answer) << c.Name;
    EXPECT_EQ(fit, c.Fit) << c.Name;
    if (!c.Answer) {
      EXPECT_EQ(positions[0], 0) << c.Name;
      EXPECT_EQ(size.cx, 0) << c.Name;
      EXPECT_EQ(size.cy, 0) << c.Name;
    }
    for (int i = 0; i < c.Fit; ++i) EXPECT_NEAR(positions[i], (i + 1) * Advance(canvas), 0.01) << c.Name << i;
    if (c.Fit < 8) {
      EXPECT_EQ(positions[c.Fit], c.Answer ? -1 : 0) << c.Name;  // nothing written past the fit
    }
  }
}

// Counts and positions are UTF-16 units; both halves of a pair end where the
// pair does, and a pair fits whole or not at all.
TEST(UiTextFit, SurrogatePairsCountAsTwoUnitsAndStayWhole)
{
  TCanvas canvas;
  SetFont(canvas, Proportional, 13);
  std::array<float, 4> positions{};
  int fit = 0;
  TSize size;
  ASSERT_TRUE(UiGetTextExtentExPointW(canvas, Emoji, 4, 1000, fit, positions, size));
  EXPECT_EQ(fit, 4);
  EXPECT_EQ(positions[1], positions[2]);
  EXPECT_LT(positions[0], positions[1]);
  EXPECT_LT(positions[2], positions[3]);
  EXPECT_EQ(size.cx, static_cast<int>(std::lround(positions[3])));
  for (int limit = 0; limit <= size.cx + 2; ++limit) {
    ASSERT_TRUE(UiGetTextExtentExPointW(canvas, Emoji, 4, limit, fit, {}, size));
    EXPECT_NE(fit, 2) << limit;
  }
  // Between the edge of "a" and that of the pair only "a" fits.
  UiGetTextExtentExPointW(canvas, Emoji, 4, static_cast<int>(std::ceil(positions[2])), fit, {}, size);
  EXPECT_EQ(fit, 1);
}

// Plain ASCII in a font without kerning is added up from cached advances;
// it must give the edges a text layout gives the same text.
TEST(UiTextFit, CachedAdvancesAgreeWithTheLayout)
{
  for (const char* name : {Mono, Proportional}) {
    TCanvas canvas;
    SetFont(canvas, name, 13);
    const QString simple = QStringLiteral("Hello, world; (x + y) * 2 = {z}!");
    const QString laidOut = simple + QString::fromUtf8(" \xC3\xA9");  // not plain ASCII
    std::vector<float> a(simple.size()), b(laidOut.size());
    int fitA = 0, fitB = 0;
    TSize sizeA, sizeB;
    ASSERT_TRUE(UiGetTextExtentExPointW(canvas, simple, simple.size(), 10000, fitA, a, sizeA));
    ASSERT_TRUE(UiGetTextExtentExPointW(canvas, laidOut, laidOut.size(), 10000, fitB, b, sizeB));
    for (qsizetype i = 0; i < simple.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-3) << name << " " << i;
    EXPECT_EQ(sizeA.cy, sizeB.cy) << name;
    EXPECT_EQ(sizeA.cx, canvas.TextWidth(simple.toStdString())) << name;
  }
}

// In a font that kerns some pairs, a text none of whose pairs kerns is
// added up, one with such a pair ("ex", "re" in DejaVu Sans) laid out: the
// widths, edges and shortenings of both must be the layout's.
TEST(UiTextFit, TextsInAKerningFontAgreeWithTheLayout)
{
  TCanvas canvas;
  SetFont(canvas, Proportional, 13);
  for (const char* number : {"-1,234.56 %", "0123456789", "12/31 10:45", "...", "r123 c5", "longer text here"}) {
    const QString simple = QString::fromUtf8(number);
    const QString laidOut = simple + QString::fromUtf8(" \xC3\xA9");
    std::vector<float> a(simple.size()), b(laidOut.size());
    int fitA = 0, fitB = 0;
    TSize sizeA, sizeB;
    ASSERT_TRUE(UiGetTextExtentExPointW(canvas, simple, simple.size(), 10000, fitA, a, sizeA));
    ASSERT_TRUE(UiGetTextExtentExPointW(canvas, laidOut, laidOut.size(), 10000, fitB, b, sizeB));
    for (qsizetype i = 0; i < simple.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-3) << number << " " << i;
    EXPECT_EQ(canvas.TextWidth(number), UiTextWidth(canvas.Font(), number)) << number;
    if (std::string_view(number) == "...") continue;  // the ellipsis alone is no shorter
    TSize shortened;
    const std::string cut = UiCompressString(number, canvas, sizeA.cx - 1, "...", &shortened);
    EXPECT_LT(shortened.cx, sizeA.cx) << number;
    EXPECT_EQ(shortened.cx, canvas.TextWidth(cut)) << number;
  }
}

// More texts than the laid-out ones kept: the oldest make room one by one,
// and a text measured again after its layout went, or while it is kept,
// measures as it did.
TEST(UiTextMeasure, TextsMeasureAlikeWhileOlderLayoutsMakeRoom)
{
  TCanvas canvas;
  SetFont(canvas, Proportional, 13);
  auto text = [](int I) { return "\xC3\xA9t\xC3\xA9 " + std::to_string(I * 7); };
  constexpr int Count = 4096 + 1500;
  std::vector<int> widths;
  for (int i = 0; i < Count; ++i) widths.push_back(canvas.TextWidth(text(i)));
  for (int i : {0, 1, 1499, 1500, 3000, Count - 1, 0})
    EXPECT_EQ(canvas.TextWidth(text(i)), widths[static_cast<std::size_t>(i)]) << i;
  EXPECT_NE(widths.front(), widths.back());
}

// ---------------------------------------------------------------------------
// Shortening

TEST(UiTextCompress, CutsBeforeTheEllipsis)
{
  TCanvas canvas;
  SetFont(canvas, Proportional, 13);
  const std::string text = "abcdefghij";
  const int dots = canvas.TextWidth("...");
  const struct {
    const char* Name;
    int MaxWidth;
    const char* Expected;
  } cases[] = {
      {"fits", canvas.TextWidth(text), "abcdefghij"},
      {"four characters and the ellipsis", canvas.TextWidth("abcd") + dots + 1, "abcd..."},
      {"a pixel short of five", canvas.TextWidth("abcde") + dots, "abcd..."},
      {"only the ellipsis", dots + 1, "..."},
      {"not even the ellipsis", dots, "..."},
      {"nothing", 0, "..."},
  };
  for (const auto& c : cases) {
    TSize size;
    EXPECT_EQ(UiCompressString(text, canvas, c.MaxWidth, "...", &size), c.Expected) << c.Name;
    EXPECT_EQ(size.cx, canvas.TextWidth(c.Expected)) << c.Name;
    EXPECT_EQ(size.cy, canvas.TextHeight(c.Expected)) << c.Name;
  }
  EXPECT_EQ(UiCompressString("", canvas, 0, "..."), "");
}

TEST(UiTextCompress, NeverSplitsASurrogatePair)
{
  TCanvas canvas;
  SetFont(canvas, Proportional, 13);
  const std::string text = "ab\xF0\x9F\x98\x80\xF0\x9F\x98\x80" "cd\xF0\x9F\x98\x80";
  for (int width = 0; width <= canvas.TextWidth(text); ++width) {
    const std::string result = UiCompressString(text, canvas, width, "...");
    ASSERT_TRUE(PairsWhole(QString::fromStdString(result))) << width;
    ASSERT_EQ(QString::fromStdString(result).toStdString(), result) << width;  // valid UTF-8
  }
}

// Kerned, accented and CJK texts in two fonts taken in turn: every width
// gives a result measured as the canvas measures it, and a font asked for
// again answers as it did the first time (layouts are kept per font).
TEST(UiTextCompress, KeptLayoutsAnswerPerFont)
{
  TCanvas canvas;
  const std::string texts[] = {"AVAWAY To. Ty", "\xC3\x84rger \xC3\xBC" "ber \xC3\x96l",
                               "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E text"};
  const auto results = [&](int APixelSize) {
    SetFont(canvas, Proportional, APixelSize);
    std::vector<std::string> shown;
    for (const std::string& text : texts)
      for (int width = 0; width <= canvas.TextWidth(text) + 1; ++width) {
        TSize size;
        shown.push_back(UiCompressString(text, canvas, width, "...", &size));
        EXPECT_EQ(size.cx, canvas.TextWidth(shown.back())) << text << " " << width;
        EXPECT_EQ(size.cy, canvas.TextHeight(shown.back())) << text << " " << width;
        EXPECT_EQ(shown.back() == text, width >= canvas.TextWidth(text)) << text << " " << width;
      }
    return shown;
  };
  const std::vector<std::string> first = results(13);
  const std::vector<std::string> other = results(17);
  EXPECT_NE(first, other);
  EXPECT_EQ(results(13), first);
}

// With a shrinking width a path goes through every step of the shortening.
TEST(UiTextMinimize, PathLosesFoldersThenTheNameEnd)
{
  TCanvas canvas;
  SetFont(canvas, Mono, 12);
  const std::string path = "/Users/x/Documents/Projects/file.txt";
  std::vector<std::string> seen;
  for (int width = canvas.TextWidth(path); width >= 0; --width) {
    const std::string result = UiMinimizeName(path, canvas, width);
    if (seen.empty() || seen.back() != result) seen.push_back(result);
    ASSERT_TRUE(canvas.TextWidth(result) <= width || result == "...") << width;
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"/Users/x/Documents/Projects/file.txt", "/.../x/Documents/Projects/file.txt",
                                            "/.../Documents/Projects/file.txt", "/.../Projects/file.txt", "/.../file.txt",
                                            ".../file.txt", "file.txt", "file...", "fil...", "fi...", "f...", "..."}));
}

TEST(UiTextMinimize, UrlLosesUserPortAndSchemeFirst)
{
  TCanvas canvas;
  SetFont(canvas, Mono, 12);
  const std::string url = "ftp://anna@example.com:2121/dir/file.txt";
  std::vector<std::string> seen;
  for (int width = canvas.TextWidth(url); width >= 0; --width) {
    const std::string result = UiMinimizeName(url, canvas, width);
    if (seen.empty() || seen.back() != result) seen.push_back(result);
  }
  ASSERT_GE(seen.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 4),
            (std::vector<std::string>{url, "ftp://example.com:2121/dir/file.txt", "ftp://example.com/dir/file.txt",
                                      "example.com/dir/file.txt"}));
  EXPECT_EQ(seen[4], "...ple.com/dir/file.txt");  // then its start goes behind "..."
  EXPECT_EQ(seen.back(), "...");
  for (std::size_t i = 4; i < seen.size(); ++i) EXPECT_TRUE(seen[i].starts_with("...")) << seen[i];
}

// ---------------------------------------------------------------------------
// Rows and columns

TEST(UiTextReposition, RowsAndColumnsWithScaledGaps)
{
  const struct {
    const char* Name;
    float Scale;  // of the form the controls are on (0: no form)
    int Gap;
    bool Horizontal;
    std::array<int, 3> Expected;
  } cases[] = {
      {"row from the first", 0, 8, true, {10, 67, 124}},
      {"column from the first", 0, 8, false, {10, 67, 124}},
      {"row from the last", 0, -8, true, {-104, -47, 10}},
      {"gap 1 leaves none", 0, 1, true, {10, 60, 110}},
      {"gap 0 from the last, none", 0, 0, true, {-90, -40, 10}},
      {"scaled by 1.5", 1.5f, 8, true, {10, 71, 132}},
  };
  for (const auto& c : cases) {
    TUiForm form(nullptr);
    if (c.Scale != 0) form.ChangeScale(3, 2);
    std::vector<std::unique_ptr<TLabel>> labels;
    std::vector<TControl*> controls;
    for (int i = 0; i < 3; ++i) {
      labels.push_back(std::make_unique<TLabel>(nullptr));
      TLabel& label = *labels.back();
      label.SetAutoSize(false);
      if (c.Scale != 0) label.SetParent(&form);
      label.SetBounds(0, 0, 50, 50);
      controls.push_back(&label);
    }
    TControl& anchor = c.Gap > 0 ? *controls.front() : *controls.back();
    c.Horizontal ? anchor.SetLeft(10) : anchor.SetTop(10);
    c.Horizontal ? UiRepositionX(controls, c.Gap) : UiRepositionY(controls, c.Gap);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(c.Horizontal ? controls[i]->Left() : controls[i]->Top(), c.Expected[i]) << c.Name << i;
      EXPECT_EQ(c.Horizontal ? controls[i]->Top() : controls[i]->Left(), 0) << c.Name << i;  // the other side stays
    }
    for (TControl* control : controls) control->SetParent(nullptr);
  }
}

// ---------------------------------------------------------------------------
// A row of labels with shortened texts, for a person to look at.

class UiTextShot : public TLclWindowTest {
protected:
  UiTextShot() : TLclWindowTest(660, 64) {}
};

TEST_F(UiTextShot, ShortenedTextsInALabelRow)
{
  struct TItem {
    std::string Text;
    bool Name;  // a path or URL
    int Width;
  };
  const std::vector<TItem> items = {
      {"The quick brown fox jumps over the lazy dog", false, 130},
      {"/Users/x/Documents/Projects/file.txt", true, 150},
      {"ftp://anna@example.com:2121/dir/file.txt", true, 150},
      {"Smile \xF0\x9F\x98\x80\xF0\x9F\x98\x80 for the camera", false, 100},
      {"fits", false, 60},
  };
  std::vector<TControl*> row;
  int left = 8;
  for (const TItem& item : items) {
    auto* label = Make<TLabel>(left, 8, item.Width, 20);
    label->SetAutoSize(false);
    label->SetTransparent(false);
    label->SetColor(clWindow);
    TCanvas canvas;
    canvas.SetFont(&label->Font());
    const std::string shown = item.Name ? UiMinimizeName(item.Text, canvas, item.Width)
                                        : UiCompressString(item.Text, canvas, item.Width, "...");
    label->SetCaption(shown);
    if (shown != item.Text) label->SetHint(item.Text);
    EXPECT_LE(canvas.TextWidth(shown), item.Width) << item.Text;
    row.push_back(label);
    left += item.Width;
  }
  UiRepositionX(row, 8);
  EXPECT_EQ(row[1]->Left(), row[0]->Left() + row[0]->Width() + 7);
  EXPECT_EQ(static_cast<TLabel*>(row[4])->Caption(), "fits");
  EXPECT_TRUE(static_cast<TLabel*>(row[4])->Hint().empty());
  EXPECT_FALSE(static_cast<TLabel*>(row[0])->Hint().empty());
  LclTestShot(*Window->Handle(), "text-shortened-row");
}
