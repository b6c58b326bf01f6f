// The print renderer: page layout and drawing of rendered rows.
#include "DvPrintRenderer.h"

#include "DvMetaReport.h"
#include "DvPdfPrinter.h"
#include "DvPrintGraphics.h"
#include "DvReport.h"
#include "UiText.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

// Lays out a report's rows as pages and draws them on a printer's canvas or a preview image. Each
// pass sets a page range and renders the whole report again; rows arrive in Row, which wraps their
// cells and, at the foot of the page, calls PageFooter and PageHeader, which send their own rows
// back through Row. Pages before the range are stepped over with FSkipping set, using row heights
// remembered from earlier passes. Starting a page past the range throws EPrintRangeFinished, which
// RenderPass catches to end the pass.
inline constexpr TVtResourceString SReportPageNo{"dvprintrenderer.spageno", "Page %d"};

namespace {

// Y before the first row: far enough down that the first row starts a page.
constexpr std::int32_t PrintYBeforeFirstPage = INT32_MAX - 5000;
// The grey of subsection rules.
const QColor PrintSubsectionGrey(160, 160, 160);

QColor PrintQColor(TColor Color)
{
  const TColor rgb = ColorToRGB(Color);
  return {Red(rgb), Green(rgb), Blue(rgb)};
}

QString PrintQString(const std::u16string& Text)
{
  // The length is passed explicitly, so zero characters inside the text survive for FixupStr to
  // replace.
  return QString(reinterpret_cast<const QChar*>(Text.data()), static_cast<qsizetype>(Text.size()));
}

std::u16string PrintU16(const QString& Text)
{
  return {reinterpret_cast<const char16_t*>(Text.constData()), static_cast<std::size_t>(Text.size())};
}

bool PrintIsSpace(QChar C) { return C == u' ' || C == u'\t'; }

QString PrintTrimLeft(const QString& Text)
{
  qsizetype i = 0;
  while (i < Text.size() && PrintIsSpace(Text.at(i))) ++i;
  return Text.mid(i);
}

// How many leading characters of Text fit into Width (never half a surrogate pair).
qsizetype PrintCharsThatFit(const QFontMetrics& Metrics, const QString& Text, int Width)
{
  if (Width <= 0) return 0;
  qsizetype low = 0, high = Text.size();
  // A binary search for the longest prefix that fits. The midpoint rounds up, or low = mid could
  // repeat without end. With five characters of 10 pixels and a width of 32 it tries 3 (30, fits),
  // then 4 (40, too wide), and returns 3.
  while (low < high) {
    const qsizetype mid = (low + high + 1) / 2;
    if (Metrics.horizontalAdvance(Text.left(mid)) <= Width)
      low = mid;
    else
      high = mid - 1;
  }
  if (low > 0 && low < Text.size() && Text.at(low).isLowSurrogate()) --low;
  return low;
}

std::int32_t PrintClampedY(std::int64_t Value)
{
  // Before the first page FY is close to INT32_MAX, so adding a tall row would overflow 32 bits.
  // The clamped value still lies below the page's foot and so still starts a page.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(Value, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---------------------------------------------------------------------------
// Fonts and canvas styles

TPrintStyleSheet::TPrintStyleSheet(const TReportState& State)
{
  for (TFontType type : {fHeader, fFooter, fBody}) FFonts[type] = VtFontDefToFont(State.GetFontDefs(type));
}

// Sets brush, font and pen for a cell. A SegStyle of zero or more lays that segment's style over
// the cell's, replacing only what it defines; a negative one uses the cell's style alone. Text
// must be measured and drawn after the same call, or its widths won't match.
void TPrintStyleSheet::CanvasUpdate(TPrintRenderer& Renderer, const TRenderedCell& Cell, std::int32_t SegStyle) const
{
  TLayouter& layouter = *Renderer.Layouter();
  const bool mono = layouter.State().GetUseStyleKind() == skEmbeddedMono;
  TVtColorStyle style = layouter.CellColorStyles(Cell.Kind, mono);
  if (SegStyle >= 0) {
    const TVtColorStyle seg = layouter.SegColorStyles(SegStyle, mono);
    if (seg.BkColor != clDefault) style.BkColor = seg.BkColor;
    if (seg.TextColor != clDefault) style.TextColor = seg.TextColor;
    if (seg.FontStyle != fssInherit) style.FontStyle = seg.FontStyle;
  }
  // clDefault and clNone both end as clDefault, which FillRect takes as nothing to fill; for text
  // they give black.
  const TColor brush = style.BkColor == clDefault || style.BkColor == clNone ? clDefault : ColorToRGB(style.BkColor);
  const TColor text = style.TextColor == clDefault || style.TextColor == clNone ? 0 : ColorToRGB(style.TextColor);
  if (Renderer.BrushColor() != brush) Renderer.SetBrushColor(brush);
  if (Renderer.FontColor() != text) Renderer.SetFontColor(text);

  QFont font = FFonts[Cell.FontType];
  if (style.FontStyle != fssInherit) {
    font.setBold(style.FontStyle == fssBold || style.FontStyle == fssBoldItalic);
    font.setItalic(style.FontStyle == fssItalic || style.FontStyle == fssBoldItalic);
  }
  font.setStrikeOut(layouter.CellStrikeout(Cell.Kind));
  QPainter* canvas = Renderer.Canvas();
  if (canvas->font() != font) canvas->setFont(font);
  // Set even when FontColor is unchanged, because that value outlives a pass while a new painter
  // starts with a pen of its own.
  canvas->setPen(PrintQColor(text));
}

// ---------------------------------------------------------------------------
// TPrintRenderer

TPrintRenderer::TPrintRenderer(TDvReport& AReport)
    : TPrintRendererBase(AReport), FPrinter(AReport.Printer()), FStyleSheet(AReport.State())
{
  if (!FPrinter) throw EPrinter(VtLoadResString(SPrintingNotAvailable));
  FPrinter->CacheDpi();
  FCellInset = FPrinter->ScaleX(0.04);
  FLineWidth = FPrinter->ScaleX(0.005);
  const std::int32_t offsetX = FPrinter->GetPhysicalX();
  const std::int32_t offsetY = FPrinter->GetPhysicalY();
  // Coordinates have their origin at the printable area's corner, so the sheet starts at negative
  // values: with an offset of 75 and a width of 2550 it runs from -75 to 2475.
  FPageRect = {-offsetX, -offsetY, FPrinter->GetPhysicalW() - offsetX, FPrinter->GetPhysicalH() - offsetY};
  const TReportState& state = AReport.State();
  FContentRect = {FPageRect.Left + FPrinter->ScaleX(state.GetFloats(TReportState::ipMarginLeft)),
                  FPageRect.Top + FPrinter->ScaleY(state.GetFloats(TReportState::ipMarginTop)),
                  FPageRect.Right - FPrinter->ScaleX(state.GetFloats(TReportState::ipMarginRight)),
                  FPageRect.Bottom - FPrinter->ScaleY(state.GetFloats(TReportState::ipMarginBottom))};
  FY = PrintYBeforeFirstPage;
}

TPrintRenderer::~TPrintRenderer() = default;

// INT32_MAX stands for a count not yet known: only a pass that reached the end of the report sets
// FFinished.
std::int32_t TPrintRenderer::GetCompletedPageCount() const { return FFinished ? FMaxPage : INT32_MAX; }

std::int32_t TPrintRenderer::PictureWidth() const
{
  return FPrinter->PreviewMode() ? FPrinter->GetPhysicalW() : FPrinter->PageWidth();
}

std::int32_t TPrintRenderer::PictureHeight() const
{
  return FPrinter->PreviewMode() ? FPrinter->GetPhysicalH() : FPrinter->PageHeight();
}

// Resets what belongs to a single pass. FMaxPage, FFinished and the remembered row heights are
// kept, since later passes build on them.
void TPrintRenderer::SetPageRange(std::int32_t FromPage, std::int32_t ToPage, QPainter* Canvas)
{
  FFromPage = FromPage;
  FToPage = ToPage;
  FCanvas = Canvas;
  FPageNo = 0;
  FPageStarted = false;
  FRangeEnded = false;
  // A pass ended by an exception can leave a layouter marked as inside the body, and PageHeader
  // would then render the body's header on the next pass's first page.
  for (const TReportLayout& layout : Report().Layouts())
    if (layout.Layouter) layout.Layouter->SetInBody(false);
  if (TFileBaseLayouter* layouter = Report().FileBaseLayouter()) layouter->SetInBody(false);
  if (Layouter()) Layouter()->SetInBody(false);
}

void TPrintRenderer::RenderReport() { Report().Render(); }

void TPrintRenderer::RenderPass()
{
  try {
    RenderReport();
  } catch (const EPrintRangeFinished&) {
    // The requested pages are complete.
  }
}

void TPrintRenderer::PrintPass(std::int32_t FromPage, std::int32_t ToPage)
{
  auto* printer = dynamic_cast<TQtReportPrinter*>(FPrinter);
  if (!printer || !printer->Canvas()) throw EPrinter("No print document is open");
  SetPageRange(FromPage, ToPage, printer->Canvas());
  // A cancelled job aborts the document: its painter is gone.
  const auto noCanvas = VtOnScopeExit([this] { FCanvas = nullptr; });
  RenderPass();
}

void TPrintRenderer::PreviewPass(std::int32_t APageNo, TReportPicture& Picture)
{
  const std::int32_t width = PictureWidth(), height = PictureHeight();
  if (width <= 0 || height <= 0 || width > 20000 || height > 20000)
    throw EPrinter(Format("Invalid page size %d x %d", {width, height}));
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::white);
  // Dots per metre, from dots per inch: 600 / 0.0254 gives 23622. With it, fonts sized in points
  // come out on the image at the printer's scale.
  image.setDotsPerMeterX(static_cast<int>(std::lround(FPrinter->DpiX() / 0.0254)));
  image.setDotsPerMeterY(static_cast<int>(std::lround(FPrinter->DpiY() / 0.0254)));
  {
    // The inner block ends the painter before the pixels are read below.
    QPainter painter(&image);
    painter.setBrush(Qt::NoBrush);
    const auto noCanvas = VtOnScopeExit([this] { FCanvas = nullptr; });
    // Counting stops at 500 pages. A longer report leaves FMaxPage at 501, as PageHeader records
    // the page before it throws, so the count isn't repeated for each preview.
    if (APageNo == 0 && !FFinished && FMaxPage < 500) {
      // The first preview counts the pages for the page selector.
      FCountOnly = true;
      const auto counted = VtOnScopeExit([this] { FCountOnly = false; });
      SetPageRange(1, 500, &painter);
      RenderPass();
    }
    const std::int32_t page = APageNo == 0 ? 1 : APageNo;
    // A separate pass for the page itself: the counting pass drew nothing, but the heights it
    // remembered let this one step over earlier pages without laying out most of their rows.
    SetPageRange(page, page, &painter);
    RenderPass();
  }
  Picture.Width = width;
  Picture.Height = height;
  Picture.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    std::copy(line, line + width, Picture.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * width);
  }
}

bool TPrintRenderer::MultiHeader()
{
  // Row indexes start again from 0, which is how a row finds the height that an earlier pass
  // stored for it.
  FRowIndex = -1;
  FY = PrintYBeforeFirstPage;
  TRenderedRow& footer = Layouter()->GetFontRow(fFooter);
  // Selects the footer's font on the canvas, because FontPixelHeight on the next line reads the
  // canvas font. The result is the space kept free at the foot of each page.
  if (footer.GetCount() > 0) FStyleSheet.CanvasUpdate(*this, footer.GetCells(0), -1);
  FFooterHeight = TLayouter::GetLineHeight(FontPixelHeight());
  return FPageNo < 1;
}

void TPrintRenderer::MultiFooter()
{
  TPrintRendererBase::MultiFooter();
  if (Layouter()->Measuring()) return;
  // No further row will overflow the last page, so its footer has to be drawn here.
  PageFooter();
  // A pass that stopped at the end of its range never reached the foot: its
  // page count is not the report's.
  if (!FRangeEnded) FFinished = true;
}

void TPrintRenderer::Gap()
{
  if (Layouter() && Layouter()->Measuring()) return;
  const std::int32_t gap = FPrinter->ScaleY(0.05);
  // A gap that would reach into the footer's space is dropped rather than carried to the next
  // page. This also drops gaps before the first page, where FY is near INT32_MAX.
  if (static_cast<std::int64_t>(FY) + gap > FContentRect.Bottom - FFooterHeight) return;
  RememberHeight(++FRowIndex, gap);
  FY += gap;
}

void TPrintRenderer::ForcePageBreak()
{
  if (Layouter()->Measuring()) return;
  // Only sets a flag. The next row carries out the break, so one requested after the last row
  // leaves no empty page.
  if (Report().State().PageBreaks() && !Layouter()->SuppressPageBreaks()) FForceBreak = true;
}

void TPrintRenderer::RememberHeight(std::int32_t Index, std::int32_t Height)
{
  if (Index < 0) return;
  // Slots not yet filled hold -1, which Row reads as an unknown height.
  if (static_cast<std::size_t>(Index) >= FRowHeights.size()) FRowHeights.resize(static_cast<std::size_t>(Index) + 1, -1);
  FRowHeights[static_cast<std::size_t>(Index)] = Height;
}

TWrapMode TPrintRenderer::RowWrapMode() const
{
  const TReportState& state = Layouter()->State();
  return state.UsesWrapMode(state.GetLayout()) ? state.WrapMode() : wrapNone;
}

QString TPrintRenderer::FixupStr(const std::u16string& Text) const
{
  QString text = PrintQString(Text);
  // A line break inside a segment prints as a space.
  text.replace(QChar(0), u' ');
  // Characters that take no width in the current font become spaces, so the result depends on the
  // font CanvasUpdate has set.
  if (Layouter()->PrintAllChars()) {
    const QFontMetrics metrics = FCanvas->fontMetrics();
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text.at(i).isSurrogate()) continue;
      if (metrics.horizontalAdvance(text.at(i)) == 0) text[i] = u' ';
    }
  }
  return text;
}

std::int32_t TPrintRenderer::TextWidth(const QString& Text) const
{
  return FCanvas->fontMetrics().horizontalAdvance(Text);
}

std::int32_t TPrintRenderer::FontPixelHeight() const
{
  const QFont& font = FCanvas->font();
  if (font.pixelSize() > 0) return font.pixelSize();
  // A point is 1/72 inch, so 10 points at 300 dpi are 41.67, rounded to 42 pixels.
  return static_cast<std::int32_t>(std::lround(font.pointSizeF() * FPrinter->DpiY() / 72.0));
}

const QImage* TPrintRenderer::ReportImage(std::int32_t Index)
{
  if (Index < 0) return nullptr;
  auto found = FImages.find(Index);
  if (found == FImages.end()) {
    const std::string* png = Report().GetImageBitmaps(Index);
    // Decoded once per index. A missing or unreadable picture is stored as a null image, so it
    // isn't tried again for each row.
    found = FImages.emplace(Index, png ? DvImageFromPng(*png) : QImage()).first;
  }
  return found->second.isNull() ? nullptr : &found->second;
}

// Stores a piece of text with its line and position for DrawCellLine and moves the pen position
// past it. A negative Width means measure it here, with the font now on the canvas.
void TPrintRenderer::AddRendered(TRenderedCell& Cell, TCellLayout& Layout, const QString& Text, std::int32_t Style,
                                 std::int32_t Width)
{
  Cell.Rendered.push_back({Layout.Line, {PrintU16(Text), Style}, Layout.X});
  Layout.LineStart = false;
  Layout.X += Width >= 0 ? Width : TextWidth(Text);
}

// Splits a cell's segments into placed pieces and sets its line height. It draws nothing, and
// needs Rect's left and right sides to be set already.
void TPrintRenderer::CellUpdate(TRenderedCell& Cell, TWrapMode WrapMode)
{
  TContentAlign align = Cell.Align;
  // Centred and right-aligned text is positioned as one piece; several segments would each be
  // placed on their own and overlap, so they run from the left.
  if ((align == caCenter || align == caRight) && Cell.SegCount() > 1) align = caLeft;
  const std::int32_t boxLeft = Cell.Rect.Left + (align == caWrap || align == caLeft ? FCellInset : 0);
  const std::int32_t boxRight = Cell.Rect.Right - (align == caWrap || align == caRight ? FCellInset : 0);
  TCellLayout layout{0, boxLeft, true, true};
  std::int32_t lineHeight = 0;
  bool hasText = false;
  const std::int32_t segCount = Cell.SegCount();
  for (std::int32_t segIndex = 0; segIndex < segCount; ++segIndex) {
    const TRenderedSeg& seg = Cell.Segs[static_cast<std::size_t>(segIndex)];
    FStyleSheet.CanvasUpdate(*this, Cell, seg.Style);
    QString text = FixupStr(seg.Text);
    if (!text.isEmpty()) {
      hasText = true;
      lineHeight = std::max(lineHeight, TLayouter::GetLineHeight(FontPixelHeight()));
    }
    if (layout.X == Cell.Rect.Left && WrapMode != wrapChar) text = PrintTrimLeft(text);
    bool dropRest = false;
    for (;;) {
      const QFontMetrics metrics = FCanvas->fontMetrics();
      const std::int32_t room = boxRight - layout.X;
      qsizetype fit;
      // Only caWrap cells wrap. Others take their text whole, except that the last segment of a
      // path is shortened to the room left.
      if (align != caWrap || WrapMode == wrapNone) {
        if (segIndex == segCount - 1 && Cell.Kind == CellKindPath) text = UiMinimizeName(text, metrics, room);
        fit = text.size();
      } else {
        fit = PrintCharsThatFit(metrics, text, room);
      }
      if (fit >= text.size()) {
        std::int32_t width = TextWidth(text);
        if (align == caCenter || align == caRight) {
          const std::int32_t boxWidth = boxRight - boxLeft;
          if (width >= boxWidth) {
            // Too wide to place by its alignment: as many "#" as it has characters, from the left.
            text = QString(text.size(), u'#');
            width = TextWidth(text);
            layout.X = boxLeft + FCellInset;
          } else if (align == caCenter) {
            layout.X = boxLeft + (boxWidth - width) / 2;
          } else {
            // For a cell from 0 to 600 with an inset of 24, the box ends at 576, so text 100 wide
            // starts at 476.
            layout.X = boxRight - width;
          }
        }
        AddRendered(Cell, layout, text, seg.Style, width);
        // Tells the next segment whether it carries on a word, in which case it may be split where
        // the room ends instead of moving to a new line.
        layout.WordContinues = !text.isEmpty() && text.back() != u' ';
        break;
      }
      // The text wraps.
      qsizetype breakAt = fit;
      if (WrapMode == wrapWord) {
        qsizetype space = -1;
        for (qsizetype i = fit - 1; i >= 0; --i)
          if (PrintIsSpace(text.at(i))) {
            space = i;
            break;
          }
        // The break comes after the last space that fits: "alpha beta" with room for 7 characters
        // leaves "alpha " here and carries "beta" over. Without a space, a word that is being
        // continued is split at the room's end, and any other moves whole to the next line.
        breakAt = space >= 0 ? space + 1 : layout.WordContinues ? fit : 0;
      }
      QString rest;
      if (breakAt > 0) {
        AddRendered(Cell, layout, text.left(breakAt), seg.Style, -1);
        rest = text.mid(breakAt);
        if (WrapMode != wrapChar) rest = PrintTrimLeft(rest);
      } else if (layout.LineStart) {
        // Not one character fits at the start of a line.
        dropRest = true;
        break;
      } else {
        rest = text;
      }
      if (rest.isEmpty()) break;
      ++layout.Line;
      layout.X = boxLeft;
      AddRendered(Cell, layout, QStringLiteral("? "), 0, -1);
      // Set again because adding the marker cleared it. The marker doesn't count as content, so if
      // not one character fits after it the cell stops, instead of adding lines forever.
      layout.LineStart = true;
      // A word that has already been moved to a new line may now be split, or one longer than the
      // line would be moved on again and again.
      layout.WordContinues = true;
      text = rest;
    }
    if (dropRest) break;
  }
  if (!hasText && Cell.ImageIndex >= 0) {
    if (const QImage* image = ReportImage(Cell.ImageIndex)) {
      const double toY = static_cast<double>(FPrinter->DpiY()) / TReportPrinter::ScreenDpi;
      const double toX = static_cast<double>(FPrinter->DpiX()) / TReportPrinter::ScreenDpi;
      // The picture's height scaled from screen to printer resolution, plus 3 pixels that
      // drawImage takes off again when it fits the picture into the cell.
      lineHeight = static_cast<std::int32_t>(std::lround(image->height() * toY)) + 3;
      const std::int32_t width = static_cast<std::int32_t>(std::lround(image->width() * toX));
      std::int64_t heightLeft = static_cast<std::int64_t>(FContentRect.Bottom) - FFooterHeight - FY;
      // Before the first page, or below the band, the row starts a new page.
      if (heightLeft <= 0) heightLeft = FContentRect.Bottom - FFooterHeight - FContentRect.Top;
      const double ratio = std::min(static_cast<double>(heightLeft) / lineHeight,
                                    static_cast<double>(Cell.Rect.Right - Cell.Rect.Left) / (width + 3));
      // Shrinks the line so the picture fits both the height left on the page and the cell's
      // width. With 3000 needed and 1500 left the ratio is 0.5 and the line becomes 1500.
      if (ratio < 1) lineHeight = static_cast<std::int32_t>(std::lround(lineHeight * std::max(ratio, 0.0)));
    }
  }
  Cell.LineHeight = lineHeight;
}

// While measuring, only records the widest text per cell. Otherwise it places the cells side by
// side, lays them out if needed, then steps down line by line, changing page where a line doesn't
// fit, so a tall row can be split between pages.
void TPrintRenderer::Row(TRenderedRow& Row)
{
  TLayouter& layouter = *Layouter();
  const std::int32_t cellCount = Row.GetCount();
  if (layouter.Measuring()) {
    for (std::int32_t i = 0; i < cellCount; ++i) {
      TRenderedCell& cell = Row.GetCells(i);
      std::int32_t width = 0;
      for (const TRenderedSeg& seg : cell.Segs) {
        FStyleSheet.CanvasUpdate(*this, cell, seg.Style);
        width += TextWidth(FixupStr(seg.Text));
      }
      cell.MaxWidth = std::max(cell.MaxWidth, width);
      if (cell.HeaderCell) {
        // The header cell and the cells under it pass the maximum both ways, so the header's width
        // covers its widest cell.
        cell.HeaderCell->MaxWidth = std::max(cell.HeaderCell->MaxWidth, cell.MaxWidth);
        cell.MaxWidth = cell.HeaderCell->MaxWidth;
      }
    }
    return;
  }

  // Kept in a local because the header and footer rows of a page break come through this method
  // too and advance FRowIndex.
  const std::int32_t rowIndex = ++FRowIndex;
  const std::int32_t known = static_cast<std::size_t>(rowIndex) < FRowHeights.size()
                                 ? FRowHeights[static_cast<std::size_t>(rowIndex)]
                                 : -1;
  std::int32_t x = FContentRect.Left;
  for (std::int32_t i = 0; i < cellCount; ++i) {
    TRenderedCell& cell = Row.GetCells(i);
    cell.X = x;
    cell.Rect.Left = x;
    cell.Rect.Right = x + cell.Width;
    cell.Rendered.clear();
    x = cell.Rect.Right;
  }

  std::int32_t lineHeight = 0;
  std::int32_t lineCount = 1;
  const std::int64_t band = static_cast<std::int64_t>(FContentRect.Bottom) - FFooterHeight;
  // The layout can be left out only on a skipped page, for a row of known height that stays on it.
  // A row that crosses the foot is laid out even while skipping, because the page it continues on
  // may be one to draw.
  if (FForceBreak || !FSkipping || known < 0 || FY + static_cast<std::int64_t>(known) > band) {
    const TWrapMode wrapMode = RowWrapMode();
    lineCount = 0;
    for (std::int32_t i = 0; i < cellCount; ++i) {
      TRenderedCell& cell = Row.GetCells(i);
      CellUpdate(cell, wrapMode);
      lineHeight = std::max(lineHeight, cell.LineHeight);
      std::int32_t cellLines = 0;
      for (const TRendered& piece : cell.Rendered) cellLines = std::max(cellLines, piece.Line + 1);
      lineCount = std::max(lineCount, cellLines);
    }
    lineCount = std::max(lineCount, 1);
    RememberHeight(rowIndex, PrintClampedY(static_cast<std::int64_t>(lineCount) * lineHeight));
  } else {
    // The whole remembered height is stepped over as a single line: three lines of 50 count as one
    // of 150.
    lineHeight = known;
  }

  for (std::int32_t line = 0; line < lineCount; ++line) {
    std::int32_t bottom = PrintClampedY(static_cast<std::int64_t>(FY) + lineHeight);
    // Header and footer rows are exempt; a footer row reaching past the band would otherwise call
    // PageFooter again without end.
    if (!FInHeaderFooter && (FForceBreak || bottom > band)) {
      PageFooter();
      PageHeader();
      FForceBreak = false;
      // PageHeader has moved FY to the top of the new page and below its header rows, so the
      // earlier bottom no longer applies.
      bottom = PrintClampedY(static_cast<std::int64_t>(FY) + lineHeight);
    }
    for (std::int32_t i = 0; i < cellCount; ++i) {
      TRenderedCell& cell = Row.GetCells(i);
      // Repeated for each line, since a page break or the cell before may have left another font
      // and brush colour, and FillRect uses the latter.
      FStyleSheet.CanvasUpdate(*this, cell, -1);
      cell.Rect.Top = FY;
      cell.Rect.Bottom = bottom;
      if (FSkipping) continue;
      FillRect(cell.Rect);
      DrawCellLine(cell, line);
    }
    // Drawn after all cells of the line, because a neighbour's background fill would cover the
    // lines.
    if (!FSkipping && Row.Treatment != rowNormal) DrawGridLines(Row, line == 0, line == lineCount - 1, bottom);
    FY = bottom;
  }
}

void TPrintRenderer::DrawCellLine(TRenderedCell& Cell, std::int32_t Line)
{
  const TRenderedRect& box = Cell.Rect;
  const QRect clip(box.Left, box.Top, box.Right - box.Left, box.Bottom - box.Top);
  const std::int32_t middle = (box.Top + box.Bottom) / 2;
  bool imageDrawn = false;
  const auto drawImage = [&](std::int32_t& X) {
    imageDrawn = true;
    const QImage* image = ReportImage(Cell.ImageIndex);
    if (!image || image->width() <= 0 || image->height() <= 0) return;
    const double scale = std::min(static_cast<double>(box.Right - box.Left - 3) / image->width(),
                                  static_cast<double>(box.Bottom - box.Top - 3) / image->height());
    if (scale <= 0) return;
    const auto w = static_cast<std::int32_t>(std::lround(image->width() * scale));
    const auto h = static_cast<std::int32_t>(std::lround(image->height() * scale));
    // Centred on the line: in a box from 100 to 200 a picture 41 high starts at 150 + 20 - 41 =
    // 129.
    FCanvas->drawImage(QRect(X, middle + h / 2 - h, w, h), *image);
    // X is the caller's variable, so the text that follows starts to the right of the picture.
    X += w + FPrinter->ScaleX(0.05);
  };

  for (std::size_t index = 0; index < Cell.Rendered.size(); ++index) {
    const TRendered& piece = Cell.Rendered[index];
    if (piece.Line != Line) continue;
    FStyleSheet.CanvasUpdate(*this, Cell, piece.Seg.Style);
    std::int32_t x = piece.X;
    QString text = PrintQString(piece.Seg.Text);
    if (index == 0) {
      // The first piece begins with LineImageCount characters that stand for tree lines, not text.
      // The count is held between 0 and the piece's length.
      const qsizetype glyphs = std::min<qsizetype>(std::max(Cell.LineImageCount, 0), text.size());
      if (glyphs > 0) {
        QPen pen(FCanvas->pen().color());
        pen.setWidth(FLineWidth);
        FCanvas->save();
        FCanvas->setPen(pen);
        // Each character takes one column of equal width: "|" is a line through the cell, "+" the
        // same with a branch to the right, "\" a line that ends at the branch. Others leave the
        // column blank.
        for (qsizetype g = 0; g < glyphs; ++g) {
          const std::int32_t x1 = x + FPrinter->ScaleX(0.08);
          const std::int32_t x2 = x + FPrinter->ScaleX(0.18);
          switch (text.at(g).unicode()) {
            case u'|': FCanvas->drawLine(x1, box.Top, x1, box.Bottom); break;
            case u'+':
              FCanvas->drawLine(x1, box.Top, x1, box.Bottom);
              FCanvas->drawLine(x1, middle, x2, middle);
              break;
            case u'\\':
              FCanvas->drawLine(x1, box.Top, x1, middle);
              FCanvas->drawLine(x1, middle, x2, middle);
              break;
            default: break;
          }
          x += FPrinter->ScaleX(0.2);
        }
        FCanvas->restore();
        text = text.mid(glyphs);
      }
      if (Cell.ImageIndex >= 0) drawImage(x);
    }
    if (x < box.Right && !text.isEmpty()) {
      FCanvas->save();
      FCanvas->setClipRect(clip);
      // drawText places the baseline, so the ascent is added to put the text's top at the top of
      // the cell.
      FCanvas->drawText(QPoint(x, box.Top + FCanvas->fontMetrics().ascent()), text);
      FCanvas->restore();
    }
  }
  // A cell without text still shows its image.
  if (!imageDrawn && Line == 0 && Cell.Rendered.empty() && Cell.ImageIndex >= 0) {
    std::int32_t x = box.Left;
    drawImage(x);
  }
}

void TPrintRenderer::DrawGridLines(const TRenderedRow& Row, bool FirstLine, bool LastLine, std::int32_t LineBottom)
{
  const std::int32_t cellCount = Row.GetCount();
  if (cellCount == 0) return;
  const TRenderedRect& first = Row.GetCells(0).Rect;
  const TRenderedRect& last = Row.GetCells(cellCount - 1).Rect;
  FCanvas->save();
  QPen pen(Qt::black);
  pen.setWidth(FLineWidth);
  pen.setCapStyle(Qt::FlatCap);
  FCanvas->setPen(pen);
  for (std::int32_t i = 0; i < cellCount; ++i) {
    const TRenderedRect& box = Row.GetCells(i).Rect;
    // Shifted up by one pixel so that consecutive lines join: one from 100 to 150 is ruled from 99
    // to 149, and the next begins at 149.
    FCanvas->drawLine(box.Left, box.Top - 1, box.Left, LineBottom - 1);
  }
  // The closing line lies inside the last cell, as the horizontal ones lie
  // inside the row: nothing is drawn right of the content.
  FCanvas->drawLine(last.Right - 1, last.Top - 1, last.Right - 1, LineBottom - 1);
  const TRenderedRowTreatment treatment = Row.Treatment;
  // The top rule belongs to the row's first line and the bottom one to its last, so a row of
  // several lines gets no rules between them.
  if (FirstLine && (treatment == rowAll || treatment == rowBegin || treatment == rowSubAll))
    FCanvas->drawLine(first.Left, first.Top - 1, last.Right - 1, first.Top - 1);
  if (LastLine && (treatment == rowAll || treatment == rowEnd || treatment == rowSubAll || treatment == rowSubEnd)) {
    if (treatment == rowSubAll || treatment == rowSubEnd) {
      pen.setColor(PrintSubsectionGrey);
      pen.setWidth(FLineWidth * 2);
      FCanvas->setPen(pen);
    }
    FCanvas->drawLine(first.Left, LineBottom - 1, last.Right - 1, LineBottom - 1);
  }
  FCanvas->restore();
}

void TPrintRenderer::FillRect(const TRenderedRect& Rect)
{
  if (FBrushColor == clDefault) return;
  FCanvas->fillRect(QRect(Rect.Left, Rect.Top, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top),
                    PrintQColor(FBrushColor));
}

void TPrintRenderer::PageHeader()
{
  const std::int32_t page = FPageNo + 1;
  FMaxPage = std::max(FMaxPage, page);
  // The previous page already has its footer at this point, so throwing here leaves the requested
  // range complete. FPageNo still names the last page started.
  if (page > FToPage) {
    FRangeEnded = true;
    throw EPrintRangeFinished(Format("Page %d is past the requested range", {page}));
  }
  auto* printer = dynamic_cast<TQtReportPrinter*>(FPrinter);
  // FSkipping still describes the previous page here. For pages 3 to 5, page 3 follows a skipped
  // page and uses the sheet BeginDoc opened, while pages 4 and 5 each ask for a new one. A preview
  // draws on its own image and asks for none.
  if (!FSkipping && FPageNo > 0 && printer && printer->Canvas() == FCanvas && FCanvas) FPrinter->NewPage();
  FPageNo = page;
  FY = FContentRect.Top;
  FPageStarted = true;
  FSkipping = page < FFromPage || page > FToPage || FCountOnly;
  if (!FSkipping) {
    FCanvas->fillRect(QRect(FPageRect.Left, FPageRect.Top, FPageRect.Right - FPageRect.Left,
                            FPageRect.Bottom - FPageRect.Top),
                      Qt::white);
    FBrushColor = clDefault;
  }
  TLayouter& layouter = *Layouter();
  FInHeaderFooter = true;
  const auto inHeaderFooter = VtOnScopeExit([this] { FInHeaderFooter = false; });
  if (!layouter.SuppressTitle()) {
    TRenderedRow& header = layouter.PageHeaderRow();
    // The layouter keeps this row from page to page, so the last page's texts are cleared first.
    header.ClearSegs();
    const TMetaMultiReport* meta = Report().Meta();
    const std::string texts[3] = {meta ? meta->Produced : std::string(), Report().State().GetUseTitle(),
                                  Format(VtLoadResString(SReportPageNo), {page})};
    for (std::int32_t i = 0; i < 3 && i < header.GetCount(); ++i) TLayouter::CellAddSeg(header.GetCells(i), texts[i], 0);
    Row(header);
  }
  // When the break falls inside the body, the body's header is repeated at the top of the new
  // page.
  if (layouter.InBody()) layouter.RenderHeader();
}

void TPrintRenderer::PageFooter()
{
  // The first page break of a pass has no page before it, and so no footer to draw.
  if (!FPageStarted) return;
  TRenderedRow& footer = Layouter()->GetFontRow(fFooter);
  {
    FInHeaderFooter = true;
    const auto inHeaderFooter = VtOnScopeExit([this] { FInHeaderFooter = false; });
    footer.ClearSegs();
    if (footer.GetCount() > 0) TLayouter::CellAddSeg(footer.GetCells(0), Report().State().GetUseFooterStr(), 0);
    // Drawn at the current FY, directly below the last row, in the height that FFooterHeight keeps
    // free. On a skipped page it only moves FY on.
    Row(footer);
  }
  FPageStarted = false;
}
