/*
 * Measures and draws rows of styled text runs, each classed by its first byte as text, spaces,
 * tab, line end or control bytes. One path computes a run's width and the drawing uses that same
 * width, so measured and painted rows agree. The average and control character widths are passed
 * along as cached values, where a negative number means not measured yet. The canvas font's style
 * changes from run to run and a keeper puts it back at the end. Small helpers join runs to text,
 * split them into lines and check the one-kind-per-run rule that the classing relies on.
 */
#include "UiDrawSegs.h"

#include "LclTypes.h"
#include "UiText.h"
#include "VtLineParse.h"
#include "VtUtf8.h"

#include <QColor>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

enum TSegKind : std::uint8_t { skText, skSpaces, skTab, skLineEnd, skControl };

// Looks at the first byte alone, so a mixed run is treated wholly as the kind it starts with;
// UiSegsValid checks that the rest agrees. UTF-8 lead bytes are above 32 and count as text.
TSegKind SegKind(std::string_view Text)
{
  // An empty run passes as text, which gives it width 0 and draws nothing. The cast matters where
  // char is signed: a UTF-8 byte would otherwise be negative and look like a control.
  const auto b = static_cast<unsigned char>(Text.empty() ? 'a' : Text.front());
  if (b > 32) return skText;
  if (b == 32) return skSpaces;
  if (b == 9) return skTab;
  if (b == 10 || b == 13) return skLineEnd;
  return skControl;
}

bool IsLineEnd(const TUiDrawSeg& Seg) { return !Seg.Text.empty() && SegKind(Seg.Text) == skLineEnd; }

// U+FFFD for each byte that is not valid UTF-8.
QString QtSegText(std::string_view Text)
{
  const std::u16string wide = VtUtf8ToUtf16(Text);
  return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

QColor QtColor(TColor Color)
{
  // clDefault stands for the window text colour here; ColorToRGB then turns a system colour into
  // the plain components that QColor needs.
  const TColor rgb = ColorToRGB(Color == clDefault ? clWindowText : Color);
  return {Red(rgb), Green(rgb), Blue(rgb)};
}

// Gives the canvas font its style back when the measuring or drawing ends,
// also on an exception.
class TStyleKeeper {
public:
  explicit TStyleKeeper(TFont& Font) : FFont(Font), FStyle(Font.Style()) {}
  ~TStyleKeeper() { FFont.SetStyle(FStyle); }
  TStyleKeeper(const TStyleKeeper&) = delete;
  TStyleKeeper& operator=(const TStyleKeeper&) = delete;
  // The style found at construction. It stays the base to which run styles are added while Use
  // keeps changing the font's current style.
  TFontStyles Style() const { return FStyle; }

private:
  TFont& FFont;
  TFontStyles FStyle;
};

// The Qt fonts of the canvas font with the run styles added, made once per
// style while one array is measured and drawn (a font colour change would
// make the canvas font build its Qt font again).
class TSegFonts {
public:
  explicit TSegFonts(TFont& Font) : FFont(Font) {}

  struct TEntry {
    TFontStyles Style;
    QFont Font;
    QFontMetricsF Metrics;
    QRawFont Raw;
  };

  // The canvas font takes Style (as the drawing leaves it) and its Qt font.
  const TEntry& Use(TFontStyles Style)
  {
    // Set even when the entry is already cached, because callers also measure and draw through the
    // canvas font. It must come before QtFont below, which has to see the new style.
    FFont.SetStyle(Style);
    for (const TEntry& entry : FEntries)
      if (entry.Style == Style) return entry;
    const QFont font = FFont.QtFont();
    return FEntries.emplace_back(TEntry{Style, font, QFontMetricsF(font), QRawFont::fromFont(font)});
  }

  // Text as glyphs of the font itself with their advances, without shaping:
  // for Latin text that the font covers, which is what the rows of compare
  // views mostly hold, measuring and drawing then cost no text layout. False
  // when shaping is needed (other scripts, combining marks, glyphs of a
  // fallback font).
  struct TGlyphs {
    QList<quint32> Indexes;
    QList<QPointF> Positions;
    qreal Width = 0;
  };
  static bool SimpleGlyphs(const TEntry& Font, const QString& Text, TGlyphs& Glyphs)
  {
    if (!Font.Raw.isValid()) return false;
    for (const QChar c : Text) {
      // Surrogates lie above 0x300, so a text that passes has one UTF-16 unit per character. A
      // precomposed U+00E9 passes, while "e" followed by U+0301 needs shaping. U+FFFD is let
      // through so that invalid bytes alone do not force a layout.
      const char16_t u = c.unicode();
      // Controls, the soft hyphen (which a layout hides) and everything from
      // the combining marks on.
      if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0xAD || (u >= 0x300 && u != 0xFFFD)) return false;
    }
    Glyphs.Indexes = Font.Raw.glyphIndexesForString(Text);
    // Glyph 0 is the font's missing glyph, so a zero means that a fallback font is needed. Indexes
    // stays filled on this return; callers go by the result, not by the content of Glyphs.
    if (Glyphs.Indexes.size() != Text.size() || Glyphs.Indexes.contains(0)) return false;
    const QList<QPointF> advances = Font.Raw.advancesForGlyphIndexes(
        Glyphs.Indexes, Font.Font.kerning() ? QRawFont::KernedAdvances : QRawFont::SeparateAdvances);
    Glyphs.Positions.reserve(advances.size());
    // Each glyph starts where the advances before it end: advances 7, 7 and 8 give positions 0, 7
    // and 14 and a width of 22.
    for (const QPointF& advance : advances) {
      Glyphs.Positions.append({Glyphs.Width, 0});
      Glyphs.Width += advance.x();
    }
    return true;
  }

  // A text in one style, ready to measure and draw. The last one is kept, so
  // that a run drawn right after it was measured is converted only once.
  struct TShaped {
    TFontStyles Style;
    std::string Source;
    QString Text;
    bool Simple = false;
    TGlyphs Glyphs;
    qreal Width = 0;
  };
  // The reference points into the single kept text, so it holds until the next call with another
  // style or text. Width and DrawText both come through here, and so measure and draw the same
  // glyphs.
  const TShaped& Shape(TFontStyles Style, std::string_view Text)
  {
    // Comes before the cache test so that the canvas font takes the style on a hit too.
    const TEntry& font = Use(Style);
    if (FShaped && FShaped->Style == Style && FShaped->Source == Text) return *FShaped;
    TShaped shaped;
    shaped.Style = Style;
    shaped.Source = Text;
    shaped.Text = QtSegText(Text);
    shaped.Simple = SimpleGlyphs(font, shaped.Text, shaped.Glyphs);
    shaped.Width = shaped.Simple ? shaped.Glyphs.Width : font.Metrics.horizontalAdvance(shaped.Text);
    FShaped = std::move(shaped);
    return *FShaped;
  }
  float Width(TFontStyles Style, std::string_view Text) { return static_cast<float>(Shape(Style, Text).Width); }

private:
  TFont& FFont;
  std::deque<TEntry> FEntries;  // references stay valid as it grows
  std::optional<TShaped> FShaped;
};

// Text and hidden spaces are as wide as their glyphs, and a shown line end as its replacement
// glyph. The other runs get a fixed width per byte: Ave for shown spaces and tabs, Ctrl for
// controls and for tabs and line ends that are not shown. With Ave 7, four shown spaces are 28
// wide.
float SegWidth(TCanvas& Canvas, TSegFonts& Fonts, TFontStyles Own, const TUiDrawSeg& Seg, bool Show, float& Ave,
               float& Ctrl)
{
  const TSegKind kind = SegKind(Seg.Text);
  if (kind == skText || (kind == skSpaces && !Show)) return Fonts.Width(Seg.Style + Own, Seg.Text);
  if (kind == skLineEnd && Show) return Fonts.Width({}, UiLineEndingStrToGlyph(Seg.Text));
  // The fixed widths are measured in the plain style, so a bold or italic run does not change them
  // and one measurement serves the whole array.
  Fonts.Use({});
  if (Ave < 0) Ave = UiAveCharWidthEx(Canvas, false);
  float unit = Ave;
  if (!((kind == skSpaces || kind == skTab) && Show)) {
    // The control width is derived from Ave, which is why Ave is filled first even when the run
    // itself does not use it.
    if (Ctrl < 0) Ctrl = UiCtrlCharWidthEx(Canvas, Ave);
    unit = Ctrl;
  }
  return unit * static_cast<float>(Seg.Text.size());
}

// Draws strokes pixel by pixel: a line drawn to a point leaves that end
// point out, and a line of no length draws nothing. The pixels are filled as
// rectangles, so they stay whole pixels on every scale.
class TPixelPen {
public:
  TPixelPen(QPainter& Painter, QColor Color) : FPainter(Painter), FColor(Color) {}

  void MoveTo(int X, int Y) { FX = X, FY = Y; }
  void LineTo(int X, int Y)
  {
    // Going left or up, the start is included and the end left out, hence the + 1: from 5 to 2
    // fills pixels 3, 4 and 5, from 2 to 5 fills 2, 3 and 4.
    if (FY == Y && FX != X) Fill(std::min(FX, X + 1), Y, std::abs(X - FX), 1);
    else if (FX == X && FY != Y) Fill(X, std::min(FY, Y + 1), 1, std::abs(Y - FY));
    else if (FX != X) Diagonal(X, Y);
    // The pen moves to the unpainted end point, so a following stroke paints it as its own start.
    // Connected strokes therefore leave no gap at the corners.
    MoveTo(X, Y);
  }
  void Line(int X1, int Y1, int X2, int Y2)
  {
    MoveTo(X1, Y1);
    LineTo(X2, Y2);
  }
  // The closed outline of W x H pixels at (X, Y).
  void Outline(int X, int Y, int W, int H)
  {
    // Each side paints its first corner and leaves the next to the following side; the last one
    // ends on the corner the first has painted.
    MoveTo(X, Y);
    LineTo(X + W - 1, Y);
    LineTo(X + W - 1, Y + H - 1);
    LineTo(X, Y + H - 1);
    LineTo(X, Y);
  }

private:
  void Fill(int X, int Y, int W, int H) { FPainter.fillRect(QRect(X, Y, W, H), FColor); }
  // Bresenham's line from the pen position, without its end point.
  void Diagonal(int X, int Y)
  {
    // dy is kept negative so that one error term serves both axes. From (0, 0) to (3, 3) both
    // tests below pass at each step, filling (0, 0), (1, 1) and (2, 2).
    const int dx = std::abs(X - FX), dy = -std::abs(Y - FY);
    const int sx = FX < X ? 1 : -1, sy = FY < Y ? 1 : -1;
    int err = dx + dy, x = FX, y = FY;
    while (x != X || y != Y) {
      Fill(x, y, 1, 1);
      const int e2 = 2 * err;
      if (e2 >= dy) err += dy, x += sx;
      if (e2 <= dx) err += dx, y += sy;
    }
  }

  QPainter& FPainter;
  QColor FColor;
  int FX = 0, FY = 0;
};

// The hexadecimal digit D as 3 x 5 strokes scaled by S at (X, Y).
void DrawDigit(TPixelPen& Pen, int X, int Y, int S, int D)
{
  // R and B are the last pixels of the digit, R1 and B1 lie one past them. A path that stops on an
  // edge runs to R1, B1 or L - 1, since the end point is not painted. With S = 1 at (0, 0), R is
  // 2, B is 4, and a stroke from L to R1 fills 0, 1 and 2.
  const int L = X, R = X + 3 * S - 1, R1 = X + 3 * S, T = Y, B = Y + 5 * S - 1, B1 = Y + 5 * S;
  const int Mx = X + (3 * S - 1) / 2, My = Y + (5 * S - 1) / 2, Q = X + 2 * S - 1;
  const int Y1 = Y + S, Y4 = Y + 4 * S - 1, Y3h = Y + (3 * S - 1) / 2, Y7h = Y + (7 * S - 1) / 2;
  const auto path = [&Pen](std::initializer_list<std::pair<int, int>> Points) {
    Pen.MoveTo(Points.begin()->first, Points.begin()->second);
    for (auto p = Points.begin() + 1; p != Points.end(); ++p) Pen.LineTo(p->first, p->second);
  };
  // D must be within 0 to 15, which callers ensure by masking; the default branch draws F.
  switch (D) {
    case 0x0: path({{L, T}, {R, T}, {R, B}, {L, B}, {L, T}}); break;
    case 0x1: path({{L, T}, {Mx, T}, {Mx, B}}), path({{L, B}, {R1, B}}); break;
    case 0x2: path({{L, T}, {R, T}, {R, My}, {L, My}, {L, B}, {R1, B}}); break;
    case 0x3: path({{L, T}, {R, T}, {R, B}, {L - 1, B}}), path({{Mx, My}, {R, My}}); break;
    case 0x4: path({{L, T}, {L, My}, {R, My}}), path({{R, T}, {R, B1}}); break;
    case 0x5: path({{R, T}, {L, T}, {L, My}, {R, My}, {R, B}, {L - 1, B}}); break;
    case 0x6: path({{R, T}, {L, T}, {L, B}, {R, B}, {R, My}, {L, My}}); break;
    case 0x7: path({{L, T}, {R, T}, {R, B1}}); break;
    case 0x8: path({{L, T}, {R, T}, {R, B}, {L, B}, {L, T}}), path({{X + 1, My}, {R, My}}); break;
    case 0x9: path({{R, B}, {R, T}, {L, T}, {L, My}, {R, My}}); break;
    case 0xA: path({{R, B}, {R, T}, {L, T}, {L, B1}}), path({{X + 1, My}, {R, My}}); break;
    case 0xB:
      // The diagonals cut the right-hand corners, which keeps B apart from 8, as they keep D apart
      // from 0. With S = 1 Y1 equals Y3h and Y4 equals Y7h, so those upright strokes have no
      // length and vanish.
      path({{L, T}, {L, B}, {Q, B}, {R, Y4}, {R, Y7h}, {Q, My}, {R, Y3h}, {R, Y1}, {Q, T}, {L, T}});
      path({{X + 1, My}, {Q, My}});
      break;
    case 0xC: path({{R, T}, {L, T}, {L, B}, {R1, B}}); break;
    case 0xD: path({{L, T}, {L, B}, {Q, B}, {R, Y4}, {R, Y1}, {Q, T}, {L, T}}); break;
    case 0xE: path({{R, T}, {L, T}, {L, B}, {R1, B}}), path({{Mx, My}, {L, My}}); break;
    default: path({{R, T}, {L, T}, {L, B1}}), path({{Mx, My}, {L, My}}); break;
  }
}

// Sets the canvas's anti-aliasing mode and puts the old one back.
class TAntialiasingKeeper {
public:
  // The old mode is read in the initialiser list, before the body sets the new one.
  TAntialiasingKeeper(TCanvas& Canvas, TAntialiasingMode Mode) : FCanvas(Canvas), FMode(Canvas.AntialiasingMode())
  {
    FCanvas.SetAntialiasingMode(Mode);
  }
  ~TAntialiasingKeeper() { FCanvas.SetAntialiasingMode(FMode); }
  TAntialiasingKeeper(const TAntialiasingKeeper&) = delete;
  TAntialiasingKeeper& operator=(const TAntialiasingKeeper&) = delete;

private:
  TCanvas& FCanvas;
  TAntialiasingMode FMode;
};

// Saves the painter's state (clip, font, pen) and restores it.
class TPainterKeeper {
public:
  // Takes a reference, so the caller must have checked that the canvas has a painter. The save
  // also covers the composition mode.
  explicit TPainterKeeper(QPainter& Painter) : FPainter(Painter) { FPainter.save(); }
  ~TPainterKeeper() { FPainter.restore(); }
  TPainterKeeper(const TPainterKeeper&) = delete;
  TPainterKeeper& operator=(const TPainterKeeper&) = delete;

private:
  QPainter& FPainter;
};

// Y is the top of the row, not the baseline. A run that was measured just before is taken from the
// kept text without converting it again.
void DrawText(QPainter& Painter, TSegFonts& Fonts, TFontStyles Style, TColor Color, float X, int Y,
              std::string_view Text)
{
  const TSegFonts::TShaped& shaped = Fonts.Shape(Style, Text);
  const TSegFonts::TEntry& font = Fonts.Use(Style);
  // Qt places text by its baseline, so the ascent of this style's font is added to the top.
  const QPointF baseline(X, Y + font.Metrics.ascent());
  Painter.setPen(QtColor(Color));
  if (!shaped.Simple) {
    Painter.setFont(font.Font);
    Painter.drawText(baseline, shaped.Text);
    return;
  }
  QGlyphRun run;
  run.setRawFont(font.Raw);
  run.setGlyphIndexes(shaped.Glyphs.Indexes);
  run.setPositions(shaped.Glyphs.Positions);
  // A glyph run holds bare glyphs, so underline and strike-out have to be passed on from the font
  // or they would be lost.
  run.setUnderline(font.Font.underline());
  run.setStrikeOut(font.Font.strikeOut());
  Painter.drawGlyphRun(baseline, run);
}

int Px(float X) { return static_cast<int>(std::lround(X)); }

}  // namespace

// ---------------------------------------------------------------------------
// Measuring

float UiSegWidth(TCanvas& Canvas, const TUiDrawSeg& Seg, bool ShowWhitespace, float& AveCharWidth,
                 float& CtrlCharWidth)
{
  // Reads the font's own style before the measuring changes it; run styles are added to that
  // style. The two widths are the caller's: pass negative values at first, then the filled ones
  // again for further runs in the same font.
  const TStyleKeeper keeper(Canvas.Font());
  TSegFonts fonts(Canvas.Font());
  return SegWidth(Canvas, fonts, keeper.Style(), Seg, ShowWhitespace, AveCharWidth, CtrlCharWidth);
}

float UiSegsWidth(TCanvas& Canvas, const TUiDrawSegDynArray& Segs, bool ShowWhitespace)
{
  const TStyleKeeper keeper(Canvas.Font());
  TSegFonts fonts(Canvas.Font());
  // Starting at -1 makes the first run that needs one of these widths measure it for the rest of
  // the array.
  float ave = -1, ctrl = -1, total = 0;
  for (const TUiDrawSeg& seg : Segs) total += SegWidth(Canvas, fonts, keeper.Style(), seg, ShowWhitespace, ave, ctrl);
  return total;
}

// ---------------------------------------------------------------------------
// Drawing

void UiDrawSegs(TCanvas& Canvas, const TRect& R, const TUiDrawSegDynArray& Segs, bool ShowWhitespace,
                TAlignment Alignment)
{
  if (Segs.empty()) return;
  const TStyleKeeper keeper(Canvas.Font());
  const TFontStyles own = keeper.Style();
  TSegFonts fonts(Canvas.Font());
  float ave = -1, ctrl = -1;
  // Left-justified runs need no total: each is measured once, as it is drawn.
  std::vector<float> widths;
  // Measuring everything first is needed for the other alignments, because the first run's
  // position depends on the total.
  float offset = 0;
  if (Alignment != taLeftJustify) {
    widths.reserve(Segs.size());
    float total = 0;
    for (const TUiDrawSeg& seg : Segs)
      total += widths.emplace_back(SegWidth(Canvas, fonts, own, seg, ShowWhitespace, ave, ctrl));
    const float room = static_cast<float>(R.Width()) - total;
    // A row wider than R keeps offset 0, so its beginning stays visible. With R 100 wide and a
    // total of 65, right alignment shifts by 35 and centring by 17, the half pixel dropped.
    if (room >= 0) offset = Alignment == taRightJustify ? room : std::floor(room / 2);
  }
  QPainter* painter = Canvas.Painter();
  if (!painter) return;
  const TPainterKeeper painterKeeper(*painter);
  // Intersecting keeps a clip that the caller has already set, instead of widening it to R.
  painter->setClipRect(QRect(R.Left, R.Top, R.Width(), R.Height()), Qt::IntersectClip);
  painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  const int H = R.Height();
  float right = static_cast<float>(R.Left) + offset;
  for (std::size_t i = 0; i < Segs.size(); ++i) {
    const TUiDrawSeg& seg = Segs[i];
    const float w = widths.empty() ? SegWidth(Canvas, fonts, own, seg, ShowWhitespace, ave, ctrl) : widths[i];
    const float left = right;
    right = left + w;
    if (seg.BackColor != clDefault && seg.BackColor != clNone) {
      Canvas.Brush().SetColor(seg.BackColor);
      Canvas.Brush().SetStyle(bsSolid);
      // Both edges are rounded from the same running position, so neighbouring backgrounds meet
      // without gap or overlap. A run from 10.4 with width 7.3 fills 10 to 18, and the next one
      // starts at 18.
      Canvas.FillRect(Px(left), R.Top, Px(right), R.Bottom);
    }
    const TSegKind kind = SegKind(seg.Text);
    if (kind == skText || (kind == skSpaces && !ShowWhitespace)) {
      Canvas.Brush().SetStyle(bsClear);
      Canvas.Font().SetColor(seg.TextColor);
      DrawText(*painter, fonts, seg.Style + own, seg.TextColor, left, R.Top, seg.Text);
    } else if (kind == skSpaces) {
      // UiDrawSpaces fills its dots with the canvas brush, so the brush has to be solid and in the
      // text colour, replacing the background colour set above.
      Canvas.Brush().SetStyle(bsSolid);
      Canvas.Brush().SetColor(seg.TextColor);
      Canvas.Pen().SetColor(seg.TextColor);
      UiDrawSpaces(Canvas, left, R.Top, w, H, static_cast<int>(seg.Text.size()));
    } else if (kind == skLineEnd && ShowWhitespace) {
      Canvas.Brush().SetStyle(bsClear);
      Canvas.Font().SetColor(seg.TextColor);
      // Uses the plain style, as SegWidth does for this glyph, so the drawing fits the measured
      // width.
      DrawText(*painter, fonts, {}, seg.TextColor, left, R.Top, UiLineEndingStrToGlyph(seg.Text));
    } else if (kind == skTab && ShowWhitespace) {
      Canvas.Pen().SetColor(seg.TextColor);
      // ave is already filled here, since measuring a shown tab sets it. It is the width of one
      // tab, and a valid tab run holds exactly one.
      UiDrawTab(Canvas, left, R.Top, ave, H);
    } else {
      // Tabs and line ends come here too when white space is not shown; they appear as their byte
      // values, in the control width they were measured with.
      Canvas.Pen().SetColor(seg.TextColor);
      UiDrawCtrlChars(Canvas, R, left, R.Top, w, H, seg.Text);
    }
    // Tested after drawing, so a run that crosses the right edge is still painted up to the clip.
    // Runs after it would lie outside, and left-justified ones are then not even measured.
    if (right > static_cast<float>(R.Right)) break;
  }
}

void UiDrawSpaces(TCanvas& Canvas, float X, int Y, float W, int H, int Count)
{
  if (Count <= 0 || W <= 0 || H <= 0) return;
  const int dot = std::max(H / 7, 1);
  const float cell = W / static_cast<float>(Count);
  // Centres each dot in its cell. With X 10, W 28, H 16 and 4 spaces, the dot is 2 and the cell 7,
  // so x0 is 12.5 and the dots start at 12, 19, 26 and 33.
  const float x0 = X + (cell - static_cast<float>(dot)) * 0.5f;
  const int top = Y + (H - dot) / 2;
  for (int i = 0; i < Count; ++i) {
    const int left = static_cast<int>(std::floor(x0 + static_cast<float>(i) * cell));
    Canvas.FillRect(left, top, left + dot, top + dot);
  }
}

void UiDrawTab(TCanvas& Canvas, float X, int Y, float W, int H)
{
  QPainter* painter = Canvas.Painter();
  const int w = static_cast<int>(std::floor(W));
  if (!painter || w <= 0 || H <= 0) return;
  // Draws two arrow heads pointing right. W 20 and H 12 give an arm of 4 and a margin of 8, hence
  // tips at x + 8 and x + 16. The lower limit of 1 keeps at least the tip pixel in very small
  // cells.
  const int arm = std::max(std::min(H / 3, w / 2), 1);
  const int margin = std::max(arm, (w - arm) / 2);
  const int x = static_cast<int>(std::floor(X)), yc = Y + H / 2;
  TPixelPen pen(*painter, QtColor(Canvas.Pen().Color()));
  for (const int tip : {x + margin, x + w + arm - margin}) {
    pen.Line(tip, yc, tip - arm, yc - arm);
    pen.Line(tip, yc, tip - arm, yc + arm);
  }
}

void UiDrawCtrlChars(TCanvas& Canvas, const TRect& Clip, float X, int Y, float W, int H, std::string_view Text)
{
  QPainter* painter = Canvas.Painter();
  if (!painter || Text.empty() || W <= 0 || H <= 0) return;
  // Cells are equal whole pixels with the fraction dropped: 40 over 3 bytes gives 13 each and
  // leaves one pixel free at the right.
  const int cw = static_cast<int>(std::floor(W / static_cast<float>(Text.size())));
  if (cw <= 0) return;
  const int s = std::max(std::min(H / 11, cw / 13), 1);
  const TAntialiasingKeeper antialiasing(Canvas, amOff);
  TPixelPen pen(*painter, QtColor(Canvas.Pen().Color()));
  int x = static_cast<int>(std::floor(X));
  for (const char c : Text) {
    int b = static_cast<unsigned char>(c);
    // Skips bytes outside Clip to save work; it does not cut off partly visible ones, which is
    // left to the painter's clip. x still advances below, so later cells keep their places.
    if (x + cw >= Clip.Left && x <= Clip.Right) {
      if (cw >= 13 && H >= 11) {
        // The layout takes 13 x 11 units of s: a one-unit margin, then an 11 x 9 box with a digit
        // at 2 and at 6. Byte 0x1B shows 1 and B.
        const int bx = x + (cw - 13 * s) / 2 + s, by = Y + (H - 11 * s) / 2 + s;
        pen.Outline(bx, by, 11 * s, 9 * s);
        DrawDigit(pen, bx + 2 * s, by + 2 * s, s, b >> 4 & 15);
        DrawDigit(pen, bx + 6 * s, by + 2 * s, s, b & 15);
      } else if (cw >= 11 && H >= 7) {
        // The narrow form puts the value between two upright bars. In an 11-pixel cell, 0x1B has
        // bars at x + 1 and x + 9, a single stroke for the 1 at x + 3 and the B from x + 5.
        int px = x + (cw - 11) / 2 + 1;
        const int py = Y + (H - 7) / 2 + 1;
        pen.Line(px, py - 1, px, py + 6);
        px += 2;
        // One stroke is enough for the high digit, because control bytes are below 32 and it can
        // only be 0 or 1; a 0 is left out.
        if (b >= 16) {
          pen.Line(px, py, px, py + 5);
          b -= 16;
          px += 1;
        }
        px += 1;
        if ((b & 15) == 1) pen.Line(px + 1, py, px + 1, py + 5);
        else DrawDigit(pen, px, py, 1, b & 15);
        px += 4;
        pen.Line(px, py - 1, px, py + 6);
      } else {
        // Too small for digits: an empty box, one pixel short of the cell so that neighbouring
        // boxes stay apart.
        pen.Outline(x, Y, cw - 1, H - 1);
      }
    }
    x += cw;
  }
}

// ---------------------------------------------------------------------------
// Texts and lines

std::string UiSegsText(const TUiDrawSegDynArray& Segs)
{
  std::string text;
  for (const TUiDrawSeg& seg : Segs) text += seg.Text;
  return text;
}

TUiDrawSegDynArrayDynArray UiSegsToLines(const TUiDrawSegDynArray& Segs)
{
  TUiDrawSegDynArrayDynArray lines;
  if (Segs.empty()) return lines;
  lines.emplace_back();
  for (const TUiDrawSeg& seg : Segs) {
    lines.back().push_back(seg);
    // The line end stays as the last run of its line and opens a new one. So "ab", "\n" gives two
    // lines, the second without runs, while an empty array gives no lines at all.
    if (IsLineEnd(seg)) lines.emplace_back();
  }
  return lines;
}

void UiSegsUpdateEnding(TUiDrawSegDynArray& Segs, bool ShowEnding)
{
  // Drops at most one run, the last, which is where UiSegsToLines leaves the line end.
  if (!ShowEnding && !Segs.empty() && IsLineEnd(Segs.back())) Segs.pop_back();
}

bool UiSegsValid(const TUiDrawSegDynArray& Segs)
{
  const auto all = [](std::string_view Text, auto Pred) {
    return std::all_of(Text.begin(), Text.end(), [&Pred](char C) { return Pred(static_cast<unsigned char>(C)); });
  };
  return std::all_of(Segs.begin(), Segs.end(), [&all](const TUiDrawSeg& Seg) {
    const std::string_view text = Seg.Text;
    if (text.empty()) return false;
    switch (SegKind(text)) {
      case skText: return all(text, [](unsigned char B) { return B > 32; });
      case skSpaces: return all(text, [](unsigned char B) { return B == 32; });
      case skTab: return text == "\t";
      // A run holds one line break, since UiSegsToLines starts one new line per run; "\n\n" is
      // therefore refused, while "\r\r\n" counts as a single break.
      case skLineEnd: return text == "\n" || text == "\r" || text == "\r\n" || text == "\r\r\n";
      case skControl: return all(text, [](unsigned char B) { return B < 32 && B != 9 && B != 10 && B != 13; });
    }
    return false;
  });
}

std::string UiLineEndingStrToGlyph(std::string_view S)
{
  // The two tables are parallel: the index of the matching line ending selects its glyph. A glyph
  // of 0, or an ending that is not listed, gives an empty string, and the run then takes no width.
  for (std::size_t i = 0; i < SLineEnding.size(); ++i) {
    if (S != SLineEnding[i]) continue;
    if (UiLineEndingGlyph[i] == 0) return {};
    std::string glyph;
    VtUtf8Append(glyph, UiLineEndingGlyph[i]);
    return glyph;
  }
  return {};
}
