#include "UiText.h"

#include "LclControls.h"
#include "LclGraphics.h"
#include "UiControls.h"
#include "VtGraphics.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <QRawFont>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

QString QtString(std::string_view Text) { return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())); }

int Ceil(qreal V) { return static_cast<int>(std::ceil(V)); }

// Count units of Text, less a high surrogate whose low half lies beyond.
int WholeUnits(const QString& Text, int Count)
{
  Count = std::clamp(Count, 0, static_cast<int>(Text.size()));
  if (Count > 0 && Count < Text.size() && Text.at(Count - 1).isHighSurrogate() && Text.at(Count).isLowSurrogate())
    --Count;
  return Count;
}

// ---------------------------------------------------------------------------
// Advances of simple text. Printable ASCII in a font where no pair of those
// characters kerns or joins, or in which no pair of the text's own
// characters does, is measured by adding up cached advances; other text
// goes through a text layout.

constexpr char16_t FirstSimple = 0x20, LastSimple = 0x7E;
constexpr int SimpleCount = LastSimple - FirstSimple + 1;

// A text laid out once: its width and its glyphs on a line at (0, 0).
struct TShapedText {
  qreal Width = 0;
  QList<QGlyphRun> Runs;
  std::unique_ptr<QTextLayout> Layout;  // for the edges of a fit
  QTextLine Line;
};

struct TAdvances {
  bool Additive = false;  // every pair measures as the sum of its characters
  // Else per pair, found when first asked: 0 not yet known, 1 the pair
  // measures as the sum of its characters, 2 it kerns or joins.
  std::array<std::uint8_t, SimpleCount * SimpleCount> Pairs{};
  std::optional<QFontMetricsF> Metrics;
  std::array<qreal, SimpleCount> Advance{};
  qreal Height = 0;
  qreal FontHeight = 0;  // the font metrics' height, which TextExtent rounds up
  qreal Ascent = 0;
  // The font's own glyphs of the characters, for drawing without shaping;
  // not Drawable when the font lacks one of them.
  bool Drawable = false;
  QRawFont Raw;
  std::array<quint32, SimpleCount> Glyph{};
  // Other texts as laid out, the last ShapedKept, so that measuring and
  // drawing a text (and drawing it again) shape it once. The oldest goes as
  // a new one comes: clearing them all at once freed thousands of layouts in
  // one paint, the slowest step of paging through a long list.
  std::unordered_map<std::string, TShapedText> Shaped;
  std::deque<const std::string*> ShapedOrder;  // Shaped's keys, oldest first
};

TAdvances& AdvancesOf(const QFont& Font)
{
  // Per thread, so measuring needs no lock; a handful of fonts at a time.
  // The font asked for last is found without building its key.
  thread_local std::unordered_map<std::string, TAdvances> cache;
  thread_local QFont lastFont;
  thread_local TAdvances* last = nullptr;
  if (last && Font == lastFont) return *last;
  const std::string key = Font.key().toStdString();
  if (const auto found = cache.find(key); found != cache.end()) {
    lastFont = Font;
    return *(last = &found->second);
  }
  if (cache.size() >= 64) cache.clear();
  TAdvances& a = cache[key];
  lastFont = Font;
  last = &a;
  const QFontMetricsF metrics(Font);
  {
    // The height of a laid-out line, which the other text gets.
    QTextLayout layout(QStringLiteral("x"), Font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    a.Height = line.isValid() ? line.height() : metrics.ascent() + metrics.descent();
  }
  for (int i = 0; i < SimpleCount; ++i) a.Advance[i] = metrics.horizontalAdvance(QString(QChar(FirstSimple + i)));
  a.FontHeight = metrics.height();
  a.Ascent = metrics.ascent();
  a.Raw = QRawFont::fromFont(Font);
  a.Drawable = a.Raw.isValid();
  for (int i = 0; i < SimpleCount && a.Drawable; ++i) {
    const QList<quint32> glyphs = a.Raw.glyphIndexesForString(QString(QChar(FirstSimple + i)));
    a.Drawable = glyphs.size() == 1 && glyphs[0] != 0;
    if (a.Drawable) a.Glyph[i] = glyphs[0];
  }
  a.Additive = true;
  QString pair(2, QChar(u' '));
  for (int i = 0; i < SimpleCount && a.Additive; ++i)
    for (int j = 0; j < SimpleCount; ++j) {
      pair[0] = QChar(FirstSimple + i);
      pair[1] = QChar(FirstSimple + j);
      if (std::abs(metrics.horizontalAdvance(pair) - a.Advance[i] - a.Advance[j]) > 1e-6) {
        a.Additive = false;
        break;
      }
    }
  if (!a.Additive) a.Metrics.emplace(metrics);
  return a;
}

// The cached advances when UTF-8 Text is printable ASCII in a font whose
// advances add up, else nullptr (the text needs a layout).
const TAdvances* SimpleAdvances(const QFont& Font, std::string_view Text)
{
  for (const char c : Text)
    if (c < static_cast<char>(FirstSimple) || c > static_cast<char>(LastSimple)) return nullptr;
  TAdvances& a = AdvancesOf(Font);
  if (a.Additive) return &a;
  // A font that kerns some pairs: the text adds up when none of its pairs does.
  QString pair(2, QChar(u' '));
  for (std::size_t i = 1; i < Text.size(); ++i) {
    const int first = static_cast<unsigned char>(Text[i - 1]) - FirstSimple;
    const int second = static_cast<unsigned char>(Text[i]) - FirstSimple;
    std::uint8_t& known = a.Pairs[static_cast<std::size_t>(first * SimpleCount + second)];
    if (known == 0) {
      pair[0] = QChar(Text[i - 1]);
      pair[1] = QChar(Text[i]);
      known = std::abs(a.Metrics->horizontalAdvance(pair) - a.Advance[first] - a.Advance[second]) <= 1e-6 ? 1 : 2;
    }
    if (known != 1) return nullptr;
  }
  return &a;
}

// Whether Text lays out as drawText draws it: one line, no controls.
bool IsOneLine(std::string_view Text)
{
  return std::none_of(Text.begin(), Text.end(), [](char C) { return C >= 0 && C < static_cast<char>(FirstSimple); });
}

const TShapedText& ShapedOf(const QFont& Font, std::string_view Text)
{
  TAdvances& a = AdvancesOf(Font);
  std::string key(Text);
  if (const auto found = a.Shaped.find(key); found != a.Shaped.end()) return found->second;
  constexpr std::size_t ShapedKept = 4096;
  if (a.Shaped.size() >= ShapedKept) {
    a.Shaped.erase(a.Shaped.find(*a.ShapedOrder.front()));  // by position: the key is the entry's own
    a.ShapedOrder.pop_front();
  }
  const auto [entry, added] = a.Shaped.try_emplace(std::move(key));
  a.ShapedOrder.push_back(&entry->first);
  TShapedText& shaped = entry->second;
  shaped.Layout = std::make_unique<QTextLayout>(QtString(Text), Font);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  shaped.Layout->setTextOption(option);
  shaped.Layout->beginLayout();
  shaped.Line = shaped.Layout->createLine();
  shaped.Layout->endLayout();
  if (shaped.Line.isValid()) {
    shaped.Line.setPosition(QPointF(0, 0));
    shaped.Width = shaped.Line.naturalTextWidth();
    shaped.Runs = shaped.Line.glyphRuns();
  }
  return shaped;
}

qreal SimpleAdvance(const TAdvances& A, char C) { return A.Advance[static_cast<unsigned char>(C) - FirstSimple]; }

qreal SimpleWidth(const TAdvances& A, std::string_view Text)
{
  qreal width = 0;
  for (const char c : Text) width += SimpleAdvance(A, c);
  return width;
}

bool IsSimple(const QString& Text, int Count)
{
  for (int i = 0; i < Count; ++i)
    if (Text.at(i).unicode() < FirstSimple || Text.at(i).unicode() > LastSimple) return false;
  return true;
}

// The line of Text's first Count units: its size, and the right edge of
// each unit asked for in order (both halves of a surrogate pair get the
// pair's right edge). The edges of laid-out text are found as they are asked
// for, so a fit stops measuring where the text stops fitting.
class TLineEdges {
public:
  // The edges of a line laid out already (of the whole of Text).
  TLineEdges(const QString& Text, const QTextLine& Line)
      : FText(Text), FCount(static_cast<int>(Text.size())), FLine(Line)
  {
    if (FLine.isValid()) FSize = {FLine.naturalTextWidth(), FLine.height()};
  }
  TLineEdges(const QFont& Font, const QString& Text, int Count) : FText(Text), FCount(Count)
  {
    if (IsSimple(Text, Count)) {
      const TAdvances& advances = AdvancesOf(Font);
      if (advances.Additive) {
        FAdvances = &advances;
        qreal width = 0;
        for (int i = 0; i < Count; ++i) width += Advance(i);
        FSize = {width, advances.Height};
        return;
      }
    }
    FLayout.emplace(Text.left(Count), Font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    FLayout->setTextOption(option);
    FLayout->beginLayout();
    FLine = FLayout->createLine();
    FLayout->endLayout();
    if (FLine.isValid()) FSize = {FLine.naturalTextWidth(), FLine.height()};
  }

  QSizeF Size() const { return FSize; }

  qreal Edge(int I)
  {
    if (FAdvances) return FX += Advance(I);
    if (!FLine.isValid()) return 0;
    const bool pairStart = I + 1 < FCount && FText.at(I).isHighSurrogate() && FText.at(I + 1).isLowSurrogate();
    return FLine.cursorToX(pairStart ? I + 2 : I + 1);
  }

private:
  qreal Advance(int I) const { return FAdvances->Advance[FText.at(I).unicode() - FirstSimple]; }

  const QString& FText;
  int FCount;
  const TAdvances* FAdvances = nullptr;
  qreal FX = 0;
  std::optional<QTextLayout> FLayout;
  QTextLine FLine;
  QSizeF FSize;
};

QColor FontColor(TCanvas& Canvas)
{
  const TColor rgb = ColorToRGB(Canvas.Font().Color() == clDefault ? clWindowText : Canvas.Font().Color());
  return {Red(rgb), Green(rgb), Blue(rgb)};
}

// Removes the character (UTF-8 sequence) that starts at At.
void EraseCharAt(std::string& S, std::size_t At)
{
  if (At >= S.size()) return;
  const char* p = S.data() + At;
  VtUtf8Next(p, S.data() + S.size());
  S.erase(At, static_cast<std::size_t>(p - (S.data() + At)));
}

// Removes the character that ends just before At.
void EraseCharBefore(std::string& S, std::size_t At)
{
  if (At == 0 || At > S.size()) return;
  std::size_t start = At - 1;
  while (start > 0 && VtUtf8IsTrail(static_cast<std::uint8_t>(S[start]))) --start;
  S.erase(start, At - start);
}

std::string MinimizeName(std::string_view Name, const std::function<int(const std::string&)>& Width, int MaxWidth)
{
  static const std::string ellipsis = "...";
  std::string result(Name);
  const auto tooWide = [&] { return result != ellipsis && Width(result) > MaxWidth; };
  if (!tooWide()) return result;

  std::string scheme, user, host, path;
  int port = -1;
  if (VtParseURL(Name, &scheme, &user, nullptr, &host, &port, &path)) {
    while (tooWide()) {
      if (!user.empty()) {
        user.clear();
        result = VtEncodeURL(scheme, {}, {}, host, port, path);
      } else if (port != -1) {
        port = -1;
        result = VtEncodeURL(scheme, {}, {}, host, port, path);
      } else if (!scheme.empty()) {
        scheme.clear();
        result = host + "/" + path;
      } else if (result.starts_with(ellipsis)) {
        EraseCharAt(result, ellipsis.size());
      } else {
        result = ellipsis + result;
      }
    }
    return result;
  }

  std::string dir = VtExtractFilePath(Name), file = VtExtractFileName(Name);
  const std::size_t firstSep = dir.find_first_of("/\\");
  const std::string sep(1, firstSep == std::string::npos ? '/' : dir[firstSep]);
  while (tooWide()) {
    if (dir == sep + ellipsis + sep) {
      dir = ellipsis + sep;
    } else if (!dir.empty()) {
      const std::string before = dir;
      VtCutFirstDirectory(dir, sep);
      if (dir == before) dir.clear();  // nothing left that a cut could take
    } else if (file.ends_with(ellipsis)) {
      EraseCharBefore(file, file.size() - ellipsis.size());
    } else {
      file += ellipsis;
    }
    result = dir + file;
  }
  return result;
}

void Reposition(std::span<TControl* const> Controls, int Gap, bool Horizontal)
{
  if (Controls.empty() || !Controls.front()) return;
  const int d = std::max(0, ScaleValue(Controls.front()->Parent(), std::abs(Gap)) - 1);
  const auto start = [Horizontal](const TControl* C) { return Horizontal ? C->Left() : C->Top(); };
  const auto extent = [Horizontal](const TControl* C) { return Horizontal ? C->Width() : C->Height(); };
  const auto place = [Horizontal](TControl* C, int V) { Horizontal ? C->SetLeft(V) : C->SetTop(V); };
  if (Gap > 0) {
    for (std::size_t i = 1; i < Controls.size(); ++i)
      place(Controls[i], start(Controls[i - 1]) + extent(Controls[i - 1]) + d);
  } else {
    for (std::size_t i = Controls.size() - 1; i-- > 0;)
      place(Controls[i], start(Controls[i + 1]) - extent(Controls[i]) - d);
  }
}

}  // namespace

int UiTextHeight(const TFont& Font)
{
  const QFontMetricsF metrics(Font.QtFont());
  return static_cast<int>(std::nearbyint(std::abs(metrics.ascent()) + std::abs(metrics.descent()) +
                                         std::abs(metrics.leading())));
}

int UiTextHeight(const TControl* Control, TCanvas* Canvas)
{
  if (Canvas) return UiTextHeight(Canvas->Font());
  return Control ? UiTextHeight(Control->Font()) : 0;
}

int UiTextWidth(const TFont& Font, std::string_view Text)
{
  if (Text.empty()) return 0;
  return Ceil(QFontMetricsF(Font.QtFont()).horizontalAdvance(QtString(Text)));
}

int UiTextWidth(const TControl* Control, std::string_view Text)
{
  return Control ? UiTextWidth(Control->Font(), Text) : 0;
}

int TextWidth(TCanvas& Canvas, std::string_view Text)
{
  return Text.empty() ? 0 : Canvas.TextWidth(std::string(Text));
}

// The font's underline and strike-out over Width from the baseline at X, Y,
// drawn here: a glyph run's own decoration lands at twice the painter's
// offset when a widget is painted inside its window, so it never shows.
void DrawDecorations(QPainter& Painter, const QFont& Font, qreal X, qreal Y, qreal Width)
{
  if (!Font.underline() && !Font.strikeOut()) return;
  const QFontMetricsF metrics(Font);
  const qreal thickness = std::max<qreal>(1, std::round(metrics.lineWidth()));
  const QColor color = Painter.pen().color();
  if (Font.underline())
    Painter.fillRect(QRectF(X, std::round(Y + metrics.underlinePos()), Width, thickness), color);
  if (Font.strikeOut())
    Painter.fillRect(QRectF(X, std::round(Y - metrics.strikeOutPos()), Width, thickness), color);
}

void TextOut(TCanvas& Canvas, float X, float Y, std::string_view Text)
{
  QPainter* painter = Canvas.Painter();
  if (!painter || Text.empty()) return;
  const QFont font = Canvas.Font().QtFont();
  painter->save();
  painter->setClipping(false);
  painter->setPen(FontColor(Canvas));
  // Simple text goes as the font's own glyphs at its cached advances: the
  // same glyphs at the same places as a layout, without shaping.
  if (const TAdvances* a = SimpleAdvances(font, Text); a && a->Drawable) {
    QList<quint32> glyphs(static_cast<qsizetype>(Text.size()));
    QList<QPointF> positions(static_cast<qsizetype>(Text.size()));
    qreal x = 0;
    for (std::size_t i = 0; i < Text.size(); ++i) {
      glyphs[static_cast<qsizetype>(i)] = a->Glyph[static_cast<unsigned char>(Text[i]) - FirstSimple];
      positions[static_cast<qsizetype>(i)] = QPointF(x, 0);
      x += SimpleAdvance(*a, Text[i]);
    }
    QGlyphRun run;
    run.setRawFont(a->Raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter->drawGlyphRun(QPointF(X, Y + a->Ascent), run);
    DrawDecorations(*painter, font, X, Y + a->Ascent, x);
  } else if (IsOneLine(Text)) {
    const TShapedText& shaped = ShapedOf(font, Text);
    for (QGlyphRun run : shaped.Runs) {
      run.setUnderline(false);
      run.setStrikeOut(false);
      painter->drawGlyphRun(QPointF(X, Y), run);
    }
    if (shaped.Line.isValid()) DrawDecorations(*painter, font, X, Y + shaped.Line.ascent(), shaped.Width);
  } else {
    painter->setFont(font);
    painter->drawText(QPointF(X, Y + QFontMetricsF(font).ascent()), QtString(Text));
  }
  painter->restore();
}

bool UiDrawSimpleTextW(QPainter& Painter, const QFont& Font, const QPointF& Baseline, std::u16string_view Text)
{
  if (Text.empty()) return true;
  for (const char16_t c : Text)
    if (c < FirstSimple || c > LastSimple) return false;
  const TAdvances& a = AdvancesOf(Font);
  if (!a.Additive || !a.Drawable) return false;
  // Kept per thread: the run shares them only while it draws, so refilling
  // them allocates nothing once they are long enough.
  thread_local QList<quint32> glyphs;
  thread_local QList<QPointF> positions;
  const auto n = static_cast<qsizetype>(Text.size());
  glyphs.resize(n);
  positions.resize(n);
  qreal x = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const int k = Text[static_cast<std::size_t>(i)] - FirstSimple;
    glyphs[i] = a.Glyph[k];
    positions[i] = QPointF(x, 0);
    x += a.Advance[k];
  }
  QGlyphRun run;
  run.setRawFont(a.Raw);
  run.setGlyphIndexes(glyphs);
  run.setPositions(positions);
  run.setUnderline(Font.underline());
  run.setStrikeOut(Font.strikeOut());
  Painter.drawGlyphRun(Baseline, run);
  return true;
}

void TextRect(TCanvas& Canvas, const TRect& R, int X, int Y, std::string_view Text, int CharWidth)
{
  QPainter* painter = Canvas.Painter();
  if (!painter || Text.empty()) return;
  // Simple text goes as one run of the font's own glyphs at the fixed
  // advance, without shaping each character.
  const QFont font = Canvas.Font().QtFont();
  if (const TAdvances* a = SimpleAdvances(font, Text); a && a->Drawable) {
    thread_local QList<quint32> glyphs;
    thread_local QList<QPointF> positions;
    const auto n = static_cast<qsizetype>(Text.size());
    glyphs.resize(n);
    positions.resize(n);
    for (qsizetype i = 0; i < n; ++i) {
      glyphs[i] = a->Glyph[static_cast<unsigned char>(Text[static_cast<std::size_t>(i)]) - FirstSimple];
      positions[i] = QPointF(static_cast<qreal>(i) * CharWidth, 0);
    }
    QGlyphRun run;
    run.setRawFont(a->Raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    run.setUnderline(font.underline());
    run.setStrikeOut(font.strikeOut());
    painter->save();
    painter->setClipRect(QRect(R.Left, R.Top, R.Width(), R.Height()), Qt::IntersectClip);
    painter->setPen(FontColor(Canvas));
    painter->drawGlyphRun(QPointF(X, Y + a->Ascent), run);
    painter->restore();
    return;
  }
  const std::vector<int> advances(Text.size(), CharWidth);
  ExtTextOut(Canvas.Handle(), X, Y, ETO_CLIPPED, &R, Text, advances.data());
}

float UiAveCharWidthEx(TCanvas& Canvas, bool DigitsOnly)
{
  const std::string_view sample = DigitsOnly ? std::string_view("0123456789")
                                             : std::string_view("0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const float width = static_cast<float>(TextWidth(Canvas, sample)) / static_cast<float>(sample.size());
  return width > 0 ? width : 1;
}

int UiAveCharWidth(TCanvas& Canvas, int Count, bool DigitsOnly)
{
  return UiFloor(static_cast<float>(Count) * UiAveCharWidthEx(Canvas, DigitsOnly));
}

float UiCtrlCharWidthEx(TCanvas& Canvas, float MinWidth)
{
  const int h = UiTextHeight(nullptr, &Canvas);
  const float w = h >= 7 && h < 11 ? 11.0f : static_cast<float>(h) / 11.0f * 13.0f;
  return std::max(MinWidth, w);
}

int UiCtrlCharWidth(TCanvas& Canvas, float MinWidth) { return UiFloor(UiCtrlCharWidthEx(Canvas, MinWidth)); }

bool LCLGetTextExtentPointW(TCanvas* DC, const QString& Text, int Count, TSize& Size)
{
  Size = {};
  if (!DC) return false;
  const int count = WholeUnits(Text, Count);
  if (count > 0) Size = DC->TextExtent(Text.left(count).toStdString());
  return true;
}

TSize UiGetTextExtentPointW(TCanvas& Canvas, const QString& Text, int Count)
{
  TSize size;
  if (Count <= 0 || !LCLGetTextExtentPointW(&Canvas, Text, Count, size)) return {};
  return size;
}

namespace {

// The units of Text's first Count whose right edge, rounded up, stays
// strictly below MaxExtent; Positions gets their edges as far as it holds.
int FitUnits(TLineEdges& Line, const QString& Text, int Count, int MaxExtent, std::span<float> Positions)
{
  for (int i = 0; i < Count; ++i) {
    const qreal edge = Line.Edge(i);
    // A pair fits whole or not at all: its high half does not fit either.
    if (Ceil(edge) >= MaxExtent) return i > 0 && Text.at(i).isLowSurrogate() && Text.at(i - 1).isHighSurrogate() ? i - 1 : i;
    if (static_cast<std::size_t>(i) < Positions.size()) Positions[i] = static_cast<float>(edge);
  }
  return Count;
}

}  // namespace

bool UiGetTextExtentExPointW(TCanvas& Canvas, const QString& Text, int Count, int MaxExtent, int& Fit,
                             std::span<float> Positions, TSize& Size)
{
  Fit = 0;
  Size = {};
  Count = std::clamp(Count, 0, static_cast<int>(Text.size()));
  if (Count == 0 || MaxExtent < 0) {
    if (!Positions.empty()) Positions[0] = 0;
    return false;
  }
  TLineEdges line(Canvas.Font().QtFont(), Text, Count);
  Size = {static_cast<int>(std::lround(line.Size().width())), static_cast<int>(std::lround(line.Size().height()))};
  Fit = FitUnits(line, Text, Count, MaxExtent, Positions);
  return true;
}

QFont UiToolbarFont()
{
  QFont font = QApplication::font();
  // 11.25 points as a pixel size of 11.25, whatever the screen's resolution.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
  font.setPointSizeF(11.25 * 72.0 / (dpi > 0 ? dpi : 96.0));
  font.setWeight(QFont::Medium);
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.33);
  return font;
}

TSize UiGetToolbarTextExtent(std::string_view Text)
{
  if (Text.empty()) return {};
  const QFontMetricsF metrics(UiToolbarFont());
  return {Ceil(metrics.horizontalAdvance(QtString(Text))), Ceil(metrics.height())};
}

std::string UiCompressString(std::string_view Text, TCanvas& Canvas, int MaxWidth, std::string_view Ellipsis, TSize* Size)
{
  // Simple text and ellipsis add up cached advances, rounded as TextExtent
  // rounds, so the result is the same without a layout.
  const QFont font = Canvas.Font().QtFont();
  if (const TAdvances* a = SimpleAdvances(font, Text); a && SimpleAdvances(font, Ellipsis)) {
    const int height = Ceil(a->FontHeight);
    const int width = Ceil(SimpleWidth(*a, Text));
    if (MaxWidth >= width) {
      if (Size) *Size = {Text.empty() ? 0 : width, Text.empty() ? 0 : height};
      return std::string(Text);
    }
    const int e = Ceil(SimpleWidth(*a, Ellipsis));
    std::size_t fit = 0;
    if (e < MaxWidth)
      for (qreal x = 0; fit < Text.size(); ++fit)
        if (Ceil(x += SimpleAdvance(*a, Text[fit])) >= MaxWidth - e) break;
    std::string result(Text.substr(0, fit));
    result += Ellipsis;
    if (Size) *Size = result.empty() ? TSize{} : TSize{Ceil(SimpleWidth(*a, result)), height};
    return result;
  }
  // Other one-line texts are measured from their cached layouts.
  const bool cached = IsOneLine(Text) && IsOneLine(Ellipsis);
  const auto extent = [&](std::string_view S) {
    if (!cached) return UiGetTextExtentPointW(Canvas, QtString(S), static_cast<int>(QtString(S).size()));
    return S.empty() ? TSize{} : TSize{Ceil(ShapedOf(font, S).Width), Ceil(AdvancesOf(font).FontHeight)};
  };
  const QString w = QtString(Text);
  const TSize size = extent(Text);
  if (MaxWidth >= size.cx) {
    if (Size) *Size = size;
    return std::string(Text);
  }
  const int e = extent(Ellipsis).cx;
  int fit = 0;
  if (e < MaxWidth && cached) {
    TLineEdges line(w, ShapedOf(font, Text).Line);
    fit = FitUnits(line, w, static_cast<int>(w.size()), MaxWidth - e, {});
  } else if (e < MaxWidth) {
    TSize ignored;
    UiGetTextExtentExPointW(Canvas, w, static_cast<int>(w.size()), MaxWidth - e, fit, {}, ignored);
  }
  std::string result = w.left(WholeUnits(w, fit)).toStdString();
  result += Ellipsis;
  if (Size) *Size = extent(result);
  return result;
}

std::string UiMinimizeName(std::string_view Name, TCanvas& Canvas, int MaxWidth)
{
  return MinimizeName(Name, [&Canvas](const std::string& S) { return TextWidth(Canvas, S); }, MaxWidth);
}

QString UiMinimizeName(const QString& Name, const QFontMetrics& Metrics, int MaxWidth)
{
  return QString::fromStdString(MinimizeName(
      Name.toStdString(), [&Metrics](const std::string& S) { return Metrics.horizontalAdvance(QtString(S)); }, MaxWidth));
}

void UiRepositionX(std::span<TControl* const> Controls, int Gap) { Reposition(Controls, Gap, true); }

void UiRepositionY(std::span<TControl* const> Controls, int Gap) { Reposition(Controls, Gap, false); }
