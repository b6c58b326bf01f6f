/*
 * Translates canvas state and calls into QPainter operations. Helpers at the top convert colours,
 * rectangles, text and clip regions; TFont builds its Qt font on demand and drops it when a value
 * that shapes it changes. Drawing methods push the pen, brush or font to the painter just before
 * they draw, because text and lines share the painter's one pen and composition mode and the
 * previous call may have left either set differently. The device-context functions work on the
 * same canvas and painter, and their clip changes live in the painter, not in the canvas. Saved
 * states form a stack that BindPainter unwinds before it switches painters.
 */
#include "LclGraphics.h"

#include "LclBitmaps.h"
#include "VtUtf8.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

QColor QtColor(TColor Color, TColor Default)
{
  // Default replaces clDefault before the palette lookup, so the same clDefault can mean text
  // colour for a pen and window colour for a brush.
  const TColor rgb = ColorToRGB(Color == clDefault ? Default : Color);
  return {Red(rgb), Green(rgb), Blue(rgb)};
}

QRect QtRect(const TRect& R) { return {R.Left, R.Top, R.Width(), R.Height()}; }
// The corners are exclusive at right and bottom, so the differences are the size: (2, 3, 10, 7)
// becomes 8 wide and 4 high.
QRect QtRect(int X1, int Y1, int X2, int Y2) { return {X1, Y1, X2 - X1, Y2 - Y1}; }
// Goes through width and height because QRect::right() and bottom() name the last pixel inside,
// one less than the exclusive edges of a TRect.
TRect LclRect(const QRect& R) { return Bounds(R.x(), R.y(), R.width(), R.height()); }

QString QtText(std::string_view Text) { return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())); }

// Whether a line of text Height high at Top leaves no pixel inside the
// painter's clip (with half a line's margin for glyphs that overhang their
// line): a page drawn whole into a clipped strip skips the lines outside.
bool LineClippedOut(const QPainter& Painter, qreal Top, qreal Height)
{
  // Without clipping the clip's bounding rectangle is empty, and the test below would then drop
  // visible lines.
  if (!Painter.hasClipping()) return false;
  const QRectF clip = Painter.clipBoundingRect();
  return Top + Height * 1.5 <= clip.top() || Top - Height / 2 >= clip.bottom();
}

QPolygon QtPoints(const std::vector<TPoint>& Points)
{
  QPolygon polygon;
  polygon.reserve(static_cast<qsizetype>(Points.size()));
  for (const TPoint& p : Points) polygon.append({p.X, p.Y});
  return polygon;
}

// The painter's whole device in its logical coordinates.
QRect DeviceRect(const QPainter& Painter)
{
  const QPaintDevice* device = Painter.device();
  QSizeF size(device->width(), device->height());
  // Images and pixmaps report their size in device pixels, so the ratio is divided out to get
  // logical ones.
  if (device->devType() == QInternal::Image || device->devType() == QInternal::Pixmap)
    size /= device->devicePixelRatioF();
  // The inverse transform takes the device's area back to the coordinates callers draw in: on a
  // device 100 wide whose painter is translated by 10, x runs from -10 to 90. Rounding goes
  // outwards, so partly covered pixels stay included.
  return Painter.combinedTransform().inverted().mapRect(QRectF(QPointF(), size)).toAlignedRect();
}

QRegion CurrentClip(const QPainter& Painter)
{
  return Painter.hasClipping() ? Painter.clipRegion() : QRegion(DeviceRect(Painter));
}

int RegionKind(const QRegion& Region)
{
  // Must come before the count: an empty region has no rectangles and would otherwise be answered
  // as COMPLEXREGION.
  if (Region.isEmpty()) return NULLREGION;
  return Region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int SetClip(QPainter& Painter, const QRegion& Region)
{
  Painter.setClipRegion(Region);
  return RegionKind(Region);
}

// The font table: the family for Name and Pitch, in the application
// font's size where no other font stands for the name.
QFont FontOfTable(const std::string& Name, TFontPitch Pitch)
{
  const auto is = [&Name](std::string_view Other) { return VtAsciiSameText(Name, Other); };
  // Tested first, so a fixed pitch wins over any name, even that of an installed proportional
  // family.
  if (Pitch == fpFixed || is("Menlo") || is("Monaco") || is("Courier") || is("Terminal"))
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
  QFont font = QGuiApplication::font();
  if (is("default") || is("Small Fonts") || Name.empty()) return font;
  const QString family = QString::fromStdString(Name);
  // Only an installed family is set; otherwise Qt would pick a substitute of its own instead of
  // the application font.
  if (QFontDatabase::hasFamily(family)) font.setFamily(family);
  return font;
}

}  // namespace

// ---------------------------------------------------------------------------
// TFont

void TFont::Assign(TPersistent* Source)
{
  // A null Source fails the cast too and takes the same path as a foreign type.
  const auto* source = dynamic_cast<const TFont*>(Source);
  if (!source) return TPersistent::Assign(Source);
  const bool same = FName == source->FName && FHeight == source->FHeight && FStyle == source->FStyle &&
                    FColor == source->FColor && FPitch == source->FPitch &&
                    FPixelsPerInch == source->FPixelsPerInch;
  if (same) return;
  // The fields are written directly, not through the setters, so that OnChange runs once and sees
  // all the new values together.
  FName = source->FName;
  FHeight = source->FHeight;
  FStyle = source->FStyle;
  FColor = source->FColor;
  FPitch = source->FPitch;
  FPixelsPerInch = source->FPixelsPerInch;
  // The Qt font depends on the values only (never the colour): the
  // source's stays good.
  FQtFont = source->FQtFont;
  if (OnChange) OnChange(this);
}

void TFont::SetName(const std::string& Value)
{
  if (Value == FName) return;
  FName = Value;
  Changed();
}

// Only the height is stored; the size is worked out from it, whatever its sign. A height of -16 at
// 96 pixels per inch gives 16 * 72 / 96 = 12 points.
int TFont::Size() const { return MulDiv(std::abs(FHeight), 72, FPixelsPerInch); }

void TFont::SetSize(int Value) { SetHeight(-MulDiv(Value, FPixelsPerInch, 72)); }

void TFont::SetHeight(int Value)
{
  if (Value == FHeight) return;
  FHeight = Value;
  Changed();
}

void TFont::SetStyle(TFontStyles Value)
{
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TFont::SetColor(TColor Value)
{
  if (Value == FColor) return;
  FColor = Value;
  // The colour is not part of the Qt font: keep it.
  if (OnChange) OnChange(this);
}

void TFont::SetPitch(TFontPitch Value)
{
  if (Value == FPitch) return;
  FPitch = Value;
  Changed();
}

// The pixel height stays, so the size in points follows the new resolution.
void TFont::SetPixelsPerInch(int Value)
{
  // Size divides by this value, so zero and negative resolutions are ignored. With a height of
  // -16, going from 96 to 144 turns a size of 12 into 8.
  if (Value == FPixelsPerInch || Value <= 0) return;
  FPixelsPerInch = Value;
  Changed();
}

QFont TFont::QtFont() const
{
  if (!FQtFont) {
    QFont font = FontOfTable(FName, FPitch);
    // Qt accepts only pixel sizes above zero; a height of 0 leaves the size the font table
    // supplied.
    if (FHeight != 0) font.setPixelSize(std::abs(FHeight));
    font.setBold(FStyle.Contains(fsBold));
    font.setItalic(FStyle.Contains(fsItalic));
    font.setUnderline(FStyle.Contains(fsUnderline));
    font.setStrikeOut(FStyle.Contains(fsStrikeOut));
    FQtFont = font;
  }
  return *FQtFont;
}

void TFont::Changed()
{
  // The cache goes before OnChange runs, so a handler that measures text gets the new font.
  FQtFont.reset();
  if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------
// TCanvas

TCanvas::TCanvas() = default;

// Unbinding may still call restore on the painter, so a bound painter has to be alive when the
// canvas is destroyed.
TCanvas::~TCanvas() { BindPainter(nullptr); }

void TCanvas::BindPainter(QPainter* Painter)
{
  // Undoes one painter save for each state saved while bound. States saved while unbound have no
  // matching save, and restoring for them would unbalance the painter's own stack. Binding the
  // same painter again unwinds it as well.
  if (FPainter)
    for (const TSavedState& saved : FSaved)
      if (saved.PainterSaved) FPainter->restore();
  FSaved.clear();
  FPainter = Painter;
  // The hint belongs to the painter, so the canvas's setting has to be handed to each newly bound
  // one.
  if (FPainter) FPainter->setRenderHint(QPainter::Antialiasing, FAntialiasingMode == amOn);
}

void TCanvas::ApplyPen()
{
  QPen pen(Qt::NoPen);
  if (FPen.Style() != psClear) {
    // Qt treats width 0 as a cosmetic pen that ignores scaling; at least 1 keeps the line growing
    // with the painter's transform.
    pen = QPen(QtColor(FPen.Color(), clWindowText), std::max(1, FPen.Width()));
    if (FPen.Style() == psDash) pen.setStyle(Qt::DashLine);
    if (FPen.Style() == psDot) pen.setDashPattern({1, 1});  // every other pixel
    // Qt's default square caps would lengthen each dash by half a pen width at both ends and close
    // the gaps of the dot pattern.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
  }
  FPainter->setPen(pen);
  // Set for a clear pen as well: a shape without an outline still combines its brush with the
  // pixels by the pen's mode.
  FPainter->setCompositionMode(FPen.Mode() == pmXor   ? QPainter::RasterOp_SourceXorDestination
                               : FPen.Mode() == pmNot ? QPainter::RasterOp_NotDestination
                                                      : QPainter::CompositionMode_SourceOver);
}

void TCanvas::ApplyBrush()
{
  // Indexed by the value of TBrushStyle, so the entries must keep the order of that enum: bsCross
  // is 6 and picks Qt::CrossPattern. A new style needs an entry at the same position.
  static constexpr Qt::BrushStyle Styles[] = {Qt::SolidPattern, Qt::NoBrush,     Qt::HorPattern,   Qt::VerPattern,
                                              Qt::FDiagPattern, Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
  FPainter->setBrush(QBrush(QtColor(FBrush.Color(), clWindow), Styles[FBrush.Style()]));
  FPainter->setBackgroundMode(FOpaque ? Qt::OpaqueMode : Qt::TransparentMode);
  FPainter->setBackground(QtColor(FBkColor, clWindow));
}

void TCanvas::ApplyFont()
{
  FPainter->setFont(FFont.QtFont());
  // Qt draws text with the painter's pen, so this replaces the canvas pen there until ApplyPen
  // runs again. The composition mode is reset with it, or text after a pmXor line would be
  // combined by exclusive or.
  FPainter->setPen(QtColor(FFont.Color(), clWindowText));
  FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TCanvas::LineTo(int X, int Y)
{
  if (FPainter) {
    ApplyPen();
    FPainter->drawLine(FPenPos.X, FPenPos.Y, X, Y);
  }
  // Moves even while unbound, so a sequence of lines leaves the same pen position whether or not
  // it is drawn.
  FPenPos = {X, Y};
}

void TCanvas::Polyline(const std::vector<TPoint>& Points)
{
  if (!FPainter || Points.empty()) return;
  ApplyPen();
  FPainter->drawPolyline(QtPoints(Points));
}

void TCanvas::Polygon(const std::vector<TPoint>& Points)
{
  if (!FPainter || Points.empty()) return;
  ApplyPen();
  ApplyBrush();
  FPainter->drawPolygon(QtPoints(Points));
}

// The outline runs through the outermost pixels (X2 - 1 and Y2 - 1 the last
// ones); without a pen the brush fills the whole area.
void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2)
{
  if (!FPainter || X2 <= X1 || Y2 <= Y1) return;
  ApplyPen();
  ApplyBrush();
  // A one-pixel outline reaches one pixel beyond the QRect's size. For (0, 0, 10, 10) a size of 9
  // by 9 puts the outline on pixels 0 to 9; without a pen the full 10 by 10 is needed to fill the
  // same area.
  if (FPen.Style() == psClear) FPainter->drawRect(QtRect(X1, Y1, X2, Y2));
  else FPainter->drawRect(QtRect(X1, Y1, X2 - 1, Y2 - 1));
}

void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int RX, int RY)
{
  if (!FPainter || X2 <= X1 || Y2 <= Y1) return;
  ApplyPen();
  ApplyBrush();
  // RX and RY are whole corner diameters while Qt takes radii, hence the halves; dividing by 2.0
  // keeps the half pixel of odd values.
  FPainter->drawRoundedRect(QRectF(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1), RX / 2.0, RY / 2.0);
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2)
{
  if (!FPainter || X2 <= X1 || Y2 <= Y1) return;
  ApplyPen();
  ApplyBrush();
  FPainter->drawEllipse(QtRect(X1, Y1, X2 - 1, Y2 - 1));
}

void TCanvas::FillRect(const TRect& R)
{
  if (!FPainter || IsRectEmpty(R) || FBrush.Style() == bsClear) return;
  ApplyBrush();
  // Without a pen the fill covers exactly R, and SourceOver keeps the pen's mode out of it.
  FPainter->setPen(Qt::NoPen);
  FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  FPainter->drawRect(QtRect(R));
}

void TCanvas::FrameRect(const TRect& R)
{
  if (IsRectEmpty(R)) return;
  // Top and bottom take the full width and the sides only the rows between: a 10 by 10 frame is
  // two strips of 10 pixels and two of 8, with no corner painted twice.
  FillRect(Rect(R.Left, R.Top, R.Right, R.Top + 1));
  FillRect(Rect(R.Left, R.Bottom - 1, R.Right, R.Bottom));
  FillRect(Rect(R.Left, R.Top + 1, R.Left + 1, R.Bottom - 1));
  FillRect(Rect(R.Right - 1, R.Top + 1, R.Right, R.Bottom - 1));
}

void TCanvas::TextOut(int X, int Y, const std::string& Text)
{
  const QString text = QtText(Text);
  // Measured before the painter is looked at, since the pen position must advance even when the
  // text is clipped out or nothing is bound.
  const QFontMetricsF metrics(FFont.QtFont());
  const qreal width = metrics.horizontalAdvance(text);
  if (FPainter && !LineClippedOut(*FPainter, Y, metrics.height())) {
    ApplyFont();
    if (FBrush.Style() == bsSolid)
      FPainter->fillRect(QRectF(X, Y, width, metrics.height()), QtColor(FBrush.Color(), clWindow));
    // Qt places text by its baseline, so the ascent is added to the top: Y 50 with an ascent of 12
    // draws at 62.
    FPainter->drawText(QPointF(X, Y + metrics.ascent()), text);
  }
  // Rounded up so that text continued from here does not overlap: X 5 and a width of 20.3 give 26.
  FPenPos = {X + static_cast<int>(std::ceil(width)), Y};
}

void TCanvas::TextRect(const TRect& R, int X, int Y, const std::string& Text, const TTextStyle& Style)
{
  if (!FPainter) return;
  // Keeps left and right literal; without it Qt swaps the two under a right-to-left layout
  // direction.
  int flags = Qt::AlignAbsolute;
  flags |= Style.Alignment == taRightJustify ? Qt::AlignRight : Style.Alignment == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
  flags |= Style.Layout == LclGraphics::tlBottom ? Qt::AlignBottom : Style.Layout == LclGraphics::tlCenter ? Qt::AlignVCenter : Qt::AlignTop;
  flags |= Style.SingleLine ? Qt::TextSingleLine : Qt::TextWordWrap;
  if (Style.ShowPrefix) flags |= Qt::TextShowMnemonic;
  if (!Style.Clipping) flags |= Qt::TextDontClip;
  // Left and top alignment start at X and Y; the others place within R.
  const int left = Style.Alignment == taLeftJustify ? X : R.Left;
  const int top = Style.Layout == LclGraphics::tlTop ? Y : R.Top;
  // An X or Y beyond R gives an empty box instead of one with a negative size.
  const QRect box(left, top, std::max(0, R.Right - left), std::max(0, R.Bottom - top));
  const QString text = QtText(Text);

  // The layout direction, font, pen and clip set below last only until the matching restore.
  FPainter->save();
  FPainter->setLayoutDirection(Style.RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  ApplyFont();
  // Intersecting keeps the caller's clip in force; replacing it would let R widen the area being
  // drawn.
  if (Style.Clipping) FPainter->setClipRect(QtRect(R), Qt::IntersectClip);
  if (FBrush.Style() == bsSolid) {
    // Needs ApplyFont first, as it measures with the painter's font, and the same box and flags as
    // drawText, so that the fill lies under the text.
    const QRectF extent = FPainter->boundingRect(QRectF(box), flags, text);
    FPainter->fillRect(extent, QtColor(FBrush.Color(), clWindow));
  }
  FPainter->drawText(box, flags, text);
  FPainter->restore();
}

int TCanvas::TextWidth(const std::string& Text) const { return TextExtent(Text).cx; }

int TCanvas::TextHeight(const std::string& Text) const { return TextExtent(Text).cy; }

TSize TCanvas::TextExtent(const std::string& Text) const
{
  // Needs no painter. The height is the font's and not the text's, so an empty string is 0 wide
  // but still a line high.
  const QFontMetricsF metrics(FFont.QtFont());
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(QtText(Text)))),
          static_cast<int>(std::ceil(metrics.height()))};
}

// At its own size in logical pixels: a bitmap's pixels divided by its
// device pixel ratio.
void TCanvas::Draw(int X, int Y, TGraphic& Graphic)
{
  if (!FPainter || Graphic.Empty()) return;
  const auto* bitmap = dynamic_cast<const TBitmap*>(&Graphic);
  // A bitmap 64 pixels wide with a ratio of 2 is drawn 32 logical pixels wide; other graphics
  // count one to one.
  const double ratio = bitmap ? bitmap->DevicePixelRatio() : 1.0;
  FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  Graphic.Draw(*this, Bounds(X, Y, static_cast<int>(std::lround(Graphic.Width() / ratio)),
                             static_cast<int>(std::lround(Graphic.Height() / ratio))));
}

void TCanvas::StretchDraw(const TRect& R, TGraphic& Graphic)
{
  if (!FPainter || Graphic.Empty() || IsRectEmpty(R)) return;
  FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  Graphic.Draw(*this, R);
}

TRect TCanvas::ClipRect() const
{
  if (!FPainter) return {};
  return LclRect(FPainter->hasClipping() ? FPainter->clipBoundingRect().toAlignedRect() : DeviceRect(*FPainter));
}

bool TCanvas::Clipping() const { return FPainter && FPainter->hasClipping(); }

void TCanvas::SetClipping(bool Value)
{
  if (FPainter) FPainter->setClipping(Value);
}

void TCanvas::SetAntialiasingMode(TAntialiasingMode Value)
{
  FAntialiasingMode = Value;
  if (FPainter) FPainter->setRenderHint(QPainter::Antialiasing, Value == amOn);
}

void TCanvas::SaveHandleState()
{
  if (FPainter) FPainter->save();
  // Recorded even while unbound, so that saves and restores stay paired; the last field tells
  // whether the painter has a state to take back.
  FSaved.push_back({FOpaque, FBkColor, FPainter != nullptr});
}

void TCanvas::RestoreHandleState()
{
  // A restore without a save does nothing. The canvas's pen, brush, font and pen position are not
  // part of a saved state.
  if (FSaved.empty()) return;
  const TSavedState saved = FSaved.back();
  FSaved.pop_back();
  if (saved.PainterSaved && FPainter) FPainter->restore();
  FOpaque = saved.Opaque;
  FBkColor = saved.BkColor;
}

void TCanvas::Refresh()
{
  if (!FPainter) return;
  // The order matters: ApplyFont and ApplyPen both set the painter's pen and composition mode, and
  // the canvas pen has to be the one that remains.
  ApplyFont();
  ApplyBrush();
  ApplyPen();
}

// ---------------------------------------------------------------------------
// Device-context functions

int SetBkMode(HDC DC, int Mode)
{
  if (!DC) return 0;
  const int previous = DC->FOpaque ? OPAQUE : TRANSPARENT;
  // Any mode other than OPAQUE counts as TRANSPARENT. The painter learns of it at the next
  // ApplyBrush.
  DC->FOpaque = Mode == OPAQUE;
  return previous;
}

TColor SetBkColor(HDC DC, TColor Color)
{
  if (!DC) return clNone;
  const TColor previous = DC->FBkColor;
  DC->FBkColor = Color;
  return previous;
}

bool ExtTextOut(HDC DC, int X, int Y, unsigned Options, const TRect* Rect, std::string_view Text, const int* Dx)
{
  QPainter* painter = DC ? DC->Painter() : nullptr;
  if (!painter) return false;
  painter->save();
  DC->ApplyFont();
  // Filled before the clip is narrowed, and in the background colour whatever the background mode
  // is.
  if (Rect && (Options & ETO_OPAQUE)) painter->fillRect(QtRect(*Rect), QtColor(DC->FBkColor, clWindow));
  if (Rect && (Options & ETO_CLIPPED)) painter->setClipRect(QtRect(*Rect), Qt::IntersectClip);
  const QFontMetricsF metrics(DC->Font().QtFont());
  const qreal baseline = Y + metrics.ascent();
  // Tested after ETO_CLIPPED has taken effect, so text outside Rect is skipped too; the call still
  // answers true.
  if (LineClippedOut(*painter, Y, metrics.height())) {
    // nothing of the text would show
  } else if (!Dx) {
    painter->drawText(QPointF(X, baseline), QtText(Text));
  } else {
    qreal x = X;
    const char* p = Text.data();
    const char* end = p + Text.size();
    // Draws character by character, each starting where the advances so far have led. For "aéb",
    // with é taking two bytes, Dx needs four entries; {7, 7, 0, 7} puts the characters at X, X + 7
    // and X + 14.
    while (p < end) {
      const char* start = p;
      VtUtf8Next(p, end);
      painter->drawText(QPointF(x, baseline), QtText({start, static_cast<std::size_t>(p - start)}));
      for (const char* b = start; b < p; ++b) x += Dx[b - Text.data()];
    }
  }
  painter->restore();
  return true;
}

int ExcludeClipRect(HDC DC, int Left, int Top, int Right, int Bottom)
{
  QPainter* painter = DC ? DC->Painter() : nullptr;
  if (!painter) return RGN_ERROR;
  // On an unclipped device 100 by 50, excluding the top 10 rows leaves one rectangle,
  // SIMPLEREGION; a hole in the middle leaves several, COMPLEXREGION.
  return SetClip(*painter, CurrentClip(*painter).subtracted(QtRect(Left, Top, Right, Bottom)));
}

int IntersectClipRect(HDC DC, int Left, int Top, int Right, int Bottom)
{
  QPainter* painter = DC ? DC->Painter() : nullptr;
  if (!painter) return RGN_ERROR;
  // A rectangle outside the current clip gives NULLREGION, and clipping stays on, so nothing more
  // is drawn until the clip changes.
  return SetClip(*painter, CurrentClip(*painter).intersected(QtRect(Left, Top, Right, Bottom)));
}

int SelectClipRgn(HDC DC, HRGN Rgn)
{
  QPainter* painter = DC ? DC->Painter() : nullptr;
  if (!painter) return RGN_ERROR;
  if (!Rgn) {
    painter->setClipping(false);
    // With no clip the drawable area is the whole device, a single rectangle.
    return SIMPLEREGION;
  }
  return SetClip(*painter, *Rgn);
}
