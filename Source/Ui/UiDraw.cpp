/*
 * Draws backgrounds, lines, borders, images, cell text and list-box items on a TCanvas, and
 * answers theme calls with the theme services or fixed colours. Some functions work through the
 * canvas's brush, pen and font and leave them changed for the caller's next step; others go
 * straight to the QPainter and do nothing, or little, when the canvas has none. Those that alter
 * the painter for a single text or line wrap the change in TSavedHandleState. List-box items go
 * through UiListBoxDrawPrep, UiListBoxDraw and UiListBoxDrawCleanup in that order, since each
 * relies on the brush and font left by the one before.
 */
#include "UiDraw.h"

#include "DvRuntimeVars.h"
#include "LclBitmaps.h"
#include "LclCheckLst.h"
#include "LclForms.h"
#include "LclImageList.h"
#include "LclShims.h"
#include "LclStdCtrls.h"
#include "UiControls.h"
#include "UiImages.h"
#include "UiText.h"
#include "UiUtils.h"
#include "VtGraphics.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QWidget>

#include <algorithm>
#include <array>

namespace {

// Restores the canvas's handle state when the scope ends, also on an
// exception.
class TSavedHandleState {
public:
  // Each save needs exactly one restore. The object must not outlive the canvas, which it holds by
  // reference.
  explicit TSavedHandleState(TCanvas& ACanvas) : FCanvas(ACanvas) { FCanvas.SaveHandleState(); }
  ~TSavedHandleState() { FCanvas.RestoreHandleState(); }
  // A copy would restore a second time for a single save, so copying is ruled out.
  TSavedHandleState(const TSavedHandleState&) = delete;
  TSavedHandleState& operator=(const TSavedHandleState&) = delete;

private:
  TCanvas& FCanvas;
};

}  // namespace

// ---------------------------------------------------------------------------
// Backgrounds and lines

void UiDrawBG(const TControl*, TCanvas& ACanvas, const TRect& R, int DX, int DY)
{
  TBrush& brush = ACanvas.Brush();
  switch (brush.Style()) {
    case bsClear:
      return;
    case bsSolid:
      // With clNone as its colour, a solid brush paints nothing, as does a clear one.
      if (brush.Color() != clNone) ACanvas.FillRect(R);
      return;
    default:
      break;
  }
  // For a pattern the roles change: the brush colour becomes the background between the pattern's
  // lines, and the font colour draws the lines. The colour is read first because the next
  // statement overwrites it.
  const TColor gaps = brush.Color();
  brush.SetColor(ACanvas.Font().Color() == clDefault ? clWindowText : ACanvas.Font().Color());
  // Opaque mode makes the gaps take the background colour; in transparent mode they would keep
  // what was there before.
  SetBkMode(ACanvas.Handle(), OPAQUE);
  SetBkColor(ACanvas.Handle(), ColorToRGB(gaps));
  QPainter* painter = ACanvas.Painter();
  if (!painter) return;
  const QPointF origin = painter->brushOrigin();
  // Shifts the pattern's starting point so that it can follow scrolled content. The old origin is
  // put back after the fill, or later pattern fills would be shifted too.
  painter->setBrushOrigin(DX, -DY);
  ACanvas.FillRect(R);
  painter->setBrushOrigin(origin);
}

int UiDrawBGHatchSize(const TControl*) { return 8; }

void UiDotTo(TCanvas& ACanvas, int X, int Y)
{
  if (!ACanvas.Painter()) {
    // Without a painter nothing is drawn, but the pen position still advances, so a following
    // LineTo starts where the caller expects.
    ACanvas.MoveTo(X, Y);
    return;
  }
  TSavedHandleState saved(ACanvas);
  TPen& pen = ACanvas.Pen();
  const TPenStyle style = pen.Style();
  // Puts the pen's own style back at scope end, also on an exception. It is declared after the
  // saved state and so is destroyed first, which resets the pen before the handle state returns.
  struct TStyleBack {
    TPen& Pen;
    TPenStyle Style;
    ~TStyleBack() { Pen.SetStyle(Style); }
  } back{pen, style};
  // Smoothing would blur the dots into a grey line.
  ACanvas.Painter()->setRenderHint(QPainter::Antialiasing, false);
  pen.SetStyle(psDot);
  ACanvas.LineTo(X, Y);
}

void UiDrawShadowLine(const TControl*, TCanvas& ACanvas, int Y, int X1, int X2)
{
  QPainter* painter = ACanvas.Painter();
  if (!painter) return;
  TSavedHandleState saved(ACanvas);
  const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  // One device pixel in logical units: 0.5 at a ratio of 2. The max keeps a ratio below 1 from
  // making the line thicker than one unit.
  const double lw = 1.0 / std::max(1.0, ratio);
  const bool dark = UiDarkViews;
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter->setBrush(Qt::NoBrush);
  // A stroke is centred on its coordinate, so half the line width is added to cover whole device
  // pixels: at a ratio of 2 the first line is centred on Y + 0.25 and the second on Y + 0.75.
  double y = Y + lw / 2;
  const auto stroke = [&](double Level) {
    QPen pen(QColor(0, 0, 0, static_cast<int>(std::lround(Level * 255))), lw);
    // Flat caps end the line exactly at X1 and X2.
    pen.setCapStyle(Qt::FlatCap);
    painter->setPen(pen);
    painter->drawLine(QPointF(X1, y), QPointF(X2, y));
  };
  // Only a finer screen has room for two lines within one unit: a faint one first and the stronger
  // one below it. At a ratio of 1 just the stronger one is drawn, centred on Y + 0.5.
  if (lw < 1) {
    stroke(dark ? 0.5 : 0.08);
    y += lw;
  }
  stroke(dark ? 1.0 : 0.2);
}

void UiDrawTrackLine(TCanvas& ACanvas, int X, int Y1, int Y2)
{
  TPen& pen = ACanvas.Pen();
  pen.SetColor(clWhite);
  // Combining with white by exclusive or inverts the pixels, so drawing the same line a second
  // time removes it. The pen stays white afterwards.
  pen.SetMode(pmXor);
  ACanvas.MoveTo(X, Y1);
  ACanvas.LineTo(X, Y2);
  pen.SetMode(pmCopy);
  // The painter copies again too: drawing that does not go through the
  // canvas's pen must not invert.
  if (QPainter* painter = ACanvas.Painter()) painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void UiGradientFill(TCanvas& ACanvas, bool Horizontal, TColor C1, TColor C2, int X, int Y, int W, int H,
                    int Steps)
{
  QPainter* painter = ACanvas.Painter();
  if (!painter || W <= 0 || H <= 0) return;
  // The colour table has 256 entries; the stripes divide by Steps - 1.
  Steps = std::clamp(Steps, 2, 255);
  const TColor a = ColorToRGB(C1), b = ColorToRGB(C2);
  const auto component = [&](std::uint8_t From, std::uint8_t To, int I) {
    // MulDiv works on the signed difference, so a component can fall as well as rise. Entry 0 is
    // C1 and entry Steps - 1 is C2; later entries run past C2, and the clamp keeps them in a byte:
    // from 0 to 100 with 2 steps, entry 3 would be 300 and becomes 255.
    return static_cast<std::uint8_t>(std::clamp(From + MulDiv(I, To - From, Steps - 1), 0, 255));
  };
  std::array<QRgb, 256> table{};
  for (int i = 0; i < 256; ++i)
    table[i] = qRgb(component(Red(a), Red(b), i), component(Green(a), Green(b), i), component(Blue(a), Blue(b), i));
  QImage image(W, H, QImage::Format_RGB32);
  QPainter stripes(&image);
  // The last pass, with i equal to Steps, begins at the far edge and so falls outside the image.
  // It still reads table[Steps], which is one reason Steps stays at or below 255.
  for (int i = 0; i <= Steps; ++i) {
    if (Horizontal) {
      // Each stripe ends where the next begins, so rounding leaves no gaps: a width of 10 in 3
      // steps gives the edges 0, 3, 7 and 10.
      const int from = MulDiv(i, W, Steps), to = MulDiv(i + 1, W, Steps);
      stripes.fillRect(QRect(from, 0, to - from, H), QColor(table[i]));
    } else {
      const int from = MulDiv(i, H, Steps), to = MulDiv(i + 1, H, Steps);
      stripes.fillRect(QRect(0, from, W, to - from), QColor(table[i]));
    }
  }
  // Painting on the image has to end before the image is used as a source.
  stripes.end();
  painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter->drawImage(QPoint(X, Y), image);
}

// ---------------------------------------------------------------------------
// Borders, edges and focus

void UiDrawBorder(TCanvas& ACanvas, const TRect& R, TUiBorderKind Kind)
{
  // Only the lowered kind is drawn here; the flat kind gets its edge from the window style set in
  // UiDrawBorderCreate.
  if (Kind != bkLowered) return;
  // A clear brush limits Rectangle to the outline, so the content inside stays.
  ACanvas.Brush().SetStyle(bsClear);
  ACanvas.Pen().SetWidth(1);
  ACanvas.Pen().SetColor(static_cast<TColor>(0xC3C3C3));
  ACanvas.Rectangle(R);
}

void UiDrawBorderCreate(TCreateParams& Params, TUiBorderKind Kind)
{
  if (Kind == bkFlat) Params.ExStyle |= WS_EX_CLIENTEDGE;
}

TRect UiDrawBorderRect(const TControl* AControl, TUiBorderKind Kind)
{
  // The area left for content, starting from the control's full size. A control of 100 by 50 gives
  // 0, 0, 98, 48 when flat and 1, 1, 99, 49 when lowered.
  TRect r = Rect(0, 0, AControl->Width(), AControl->Height());
  switch (Kind) {
    case bkNone:
      break;
    case bkFlat:
      r.Right -= 2;
      r.Bottom -= 2;
      break;
    case bkLowered:
      r = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
      break;
  }
  // A control smaller than its border would give a negative size; here it becomes an empty
  // rectangle. A lowered one of width 1 has Left 1 and Right 0, and Right is raised to 1.
  r.Right = std::max(r.Right, r.Left);
  r.Bottom = std::max(r.Bottom, r.Top);
  return r;
}

void UiDrawEdge(TCanvas& ACanvas, const TRect& R, TEdgeStyle Inner, TEdgeStyle Outer, TEdgeBorders Borders)
{
  // Both tables are indexed by TEdgeStyle, so their order has to match the values of that
  // enumeration: none, raised, lowered.
  static constexpr unsigned InnerFlags[] = {0, BDR_RAISEDINNER, BDR_SUNKENINNER};
  static constexpr unsigned OuterFlags[] = {0, BDR_RAISEDOUTER, BDR_SUNKENOUTER};
  unsigned flags = 0;
  if (Borders.Contains(ebLeft)) flags |= BF_LEFT;
  if (Borders.Contains(ebTop)) flags |= BF_TOP;
  if (Borders.Contains(ebRight)) flags |= BF_RIGHT;
  if (Borders.Contains(ebBottom)) flags |= BF_BOTTOM;
  DrawEdge(ACanvas.Handle(), R, InnerFlags[Inner] | OuterFlags[Outer], flags);
}

void UiDrawFocusRectPrep(const TControl* AControl, TCanvas& ACanvas)
{
  // Only prepares the canvas and draws no rectangle itself; the colours of a selected item are
  // replaced by the control's own.
  ACanvas.Brush().SetColor(AControl->Color());
  ACanvas.Brush().SetStyle(bsSolid);
  ACanvas.Font().SetColor(AControl->Font().Color());
  ACanvas.Pen().SetColor(clBlack);
}

// ---------------------------------------------------------------------------
// Images and text

void UiDrawGlyph(TCanvas& ACanvas, int X, int Y, TBitmap& Bitmap, bool, bool) { ACanvas.Draw(X, Y, Bitmap); }

void UiDrawText(TCanvas& ACanvas, const TRect& R, const std::string& Text, const QColor& Color)
{
  QPainter* painter = ACanvas.Painter();
  if (!painter) return;
  TSavedHandleState saved(ACanvas);
  const QFont font = ACanvas.Font().QtFont();
  painter->setFont(font);
  painter->setPen(Color);
  painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  // Qt places text by its baseline, so the ascent is added to make R.Top the top of the text. Only
  // Left and Top of R are used: the text is neither shortened nor clipped to the rectangle.
  painter->drawText(QPointF(R.Left, R.Top + QFontMetricsF(font).ascent()), QString::fromStdString(Text));
}

void UiDrawImage(const TControl* AControl, TCanvas& ACanvas, int X, int Y, TCustomImageList* Images, int Index,
                 bool Enabled, bool, bool Pressed)
{
  if (!Images) return;
  // Disabled outranks pressed, so a disabled image looks the same whether or not it is held down.
  const TGraphicsDrawEffect effect = !Enabled ? gdeDisabled : Pressed ? gdeShadowed : gdeNormal;
  Draw(*Images, AControl, ACanvas, X, Y, Index, effect);
}

void UiDrawImageOverlay(const TControl* AControl, TCanvas& ACanvas, int X, int Y, TCustomImageList* Images,
                        int Index, int, int, int Overlay, bool Enabled)
{
  if (!Images) return;
  // The overlay is left out for a disabled image as well as for a negative index.
  if (Overlay < 0 || !Enabled) {
    UiDrawImage(AControl, ACanvas, X, Y, Images, Index, Enabled, false, false);
    return;
  }
  // Both images come from one resolution and share one position, so the overlay lies exactly over
  // the base; it has to be drawn second.
  const TScaledImageListResolution resolution = ResolutionForControl(*Images, AControl);
  resolution.Draw(ACanvas, X, Y, Index, gdeNormal);
  resolution.Draw(ACanvas, X, Y, Overlay, gdeNormal);
}

void UiFitToCell(TCanvas& ACanvas, const TRect& R, const std::string& Text, TAlignment Alignment,
                 TVerticalAlignment VAlignment)
{
  // Returns before the fill below, so a cell with empty text keeps its background untouched.
  if (Text.empty()) return;
  TSize size{};
  const std::string shown = UiCompressString(Text, ACanvas, R.Width(), "...", &size);
  int dx = 0, dy = 0;
  // The offsets come from the size of the shortened text. In a cell 100 wide, a text of 60 starts
  // 40 in when right-aligned and 20 in when centred.
  if (Alignment != taLeftJustify) {
    dx = R.Width() - size.cx;
    if (Alignment == taCenter) dx /= 2;
  }
  if (VAlignment != taAlignTop) {
    dy = R.Height() - size.cy;
    if (VAlignment == taVerticalCenter) dy /= 2;
  }
  if (ACanvas.Brush().Style() == bsSolid) FillRect(ACanvas, R);
  TextOut(ACanvas, static_cast<float>(R.Left + dx), static_cast<float>(R.Top + dy), shown);
}

// ---------------------------------------------------------------------------
// Clipping and invalidating

bool UiInClipRgn(TCanvas& ACanvas, const TRect& R)
{
  TRect common;
  return IntersectRect(common, R, ACanvas.ClipRect());
}

void UiInvalidateRect(TControl* AControl, const TRect& R)
{
  if (auto* win = dynamic_cast<TWinControl*>(AControl)) {
    // Before the window exists there is nothing to repaint, and the first paint will cover
    // everything anyway.
    if (!win->HandleAllocated()) return;
    const TPoint offset = win->ClientOffset();
    TRect r = R;
    OffsetRect(r, offset.X, offset.Y);
    // The last argument asks for the background to be erased, which an opaque control does not
    // need because it covers its whole area.
    InvalidateRect(win->Handle(), &r, !win->ControlStyle().Contains(csOpaque));
    return;
  }
  TWinControl* parent = AControl->Parent();
  if (!parent || !parent->HandleAllocated() || !parent->ChildWidgetParent()) return;
  const TPoint offset = parent->ChildWidgetOffset();
  TRect r = R;
  // A control without a window is repainted through its parent, so R moves from the control's
  // coordinates to those of the parent's child area. For a control at 10, 20 and no further
  // offset, 0, 0, 5, 5 becomes 10, 20, 15, 25.
  OffsetRect(r, AControl->Left() + offset.X, AControl->Top() + offset.Y);
  const bool opaque = AControl->ControlStyle().Contains(csOpaque) || parent->ControlStyle().Contains(csOpaque);
  InvalidateRect(parent->ChildWidgetParent(), &r, !opaque);
}

// ---------------------------------------------------------------------------
// Owner-drawn list-box items

namespace {

// A palette colour as a TColor, its components times its alpha.
TColor PaletteColor(QPalette::ColorGroup Group, QPalette::ColorRole Role)
{
  const QColor c = QApplication::palette().color(Group, Role);
  // A TColor carries no alpha, so the colour is darkened as if laid over black: 200 at half alpha
  // becomes 100.
  const auto scaled = [&](int V) { return static_cast<std::uint8_t>(std::lround(V * c.alphaF())); };
  return RGBToColor(scaled(c.red()), scaled(c.green()), scaled(c.blue()));
}

}  // namespace

void UiListBoxDrawPrep(TCustomListBox* Box, int Index, TOwnerDrawState State)
{
  TCanvas& canvas = Box->Canvas();
  const auto* checkList = dynamic_cast<const TCustomCheckListBox*>(Box);
  // A check list can disable single items, so an item may count as disabled in an enabled box.
  const bool disabled = !Box->IsEnabled() || (checkList && !checkList->ItemEnabled(Index));
  if (disabled) {
    if (State.Contains(odSelected)) {
      canvas.Brush().SetColor(static_cast<TColor>(0x808080));
      canvas.Font().SetColor(clWhite);
    } else {
      canvas.Font().SetColor(static_cast<TColor>(0xA0A0A0));
    }
  } else if (State.Contains(odSelected)) {
    // The active colours need both the focused item and a highlighted window; otherwise the
    // selection takes the inactive ones. An enabled item that is not selected keeps the colours
    // already on the canvas.
    if (State.Contains(odFocused) && UiIsWindowHighlighted(Box)) {
      canvas.Brush().SetColor(PaletteColor(QPalette::Active, QPalette::Highlight));
      canvas.Font().SetColor(PaletteColor(QPalette::Active, QPalette::HighlightedText));
    } else {
      canvas.Brush().SetColor(PaletteColor(QPalette::Inactive, QPalette::Highlight));
      canvas.Font().SetColor(PaletteColor(QPalette::Inactive, QPalette::WindowText));
    }
  }
  // Has to come last, since it tests the colour chosen above. The plain window colour becomes a
  // clear brush, so such items do not cover the box's own background.
  canvas.Brush().SetStyle(canvas.Brush().Color() == clWindow ? bsClear : bsSolid);
}

void UiListBoxDraw(TCustomListBox* Box, int Index, const TRect& R)
{
  TCanvas& canvas = Box->Canvas();
  canvas.FillRect(R);
  TRect r = R;
  r.Left += 2;
  // DT_NOPREFIX shows an ampersand as it is instead of underlining the next letter. Index must
  // name an existing item.
  DrawText(canvas.Handle(), Box->Items().Strings(Index), r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void UiListBoxDrawCleanup(TCustomListBox* Box, TOwnerDrawState State)
{
  // Replaces the selection colours with the box's own, so that a focus rectangle drawn next does
  // not use them.
  if (State.Contains(odFocused)) UiDrawFocusRectPrep(Box, Box->Canvas());
}

// ---------------------------------------------------------------------------
// Theme services

TThemeServices& StyleServices(const TControl*) { return ThemeServices(); }
TThemeServices& CocoaThemeServices() { return ThemeServices(); }

bool DrawElement(TThemeServices& Services, TCanvas& ACanvas, const TThemedElementDetails& Details, const TRect& R,
                 const TRect* ClipRect)
{
  Services.DrawElement(ACanvas.Handle(), Details, R, ClipRect);
  return true;
}

bool DrawText(TThemeServices& Services, TCanvas& ACanvas, const TThemedElementDetails& Details,
              const std::string& Text, TRect& R, UiDraw::TTextFormats Flags)
{
  using namespace UiDraw;
  // Only formats listed here are translated; others are dropped without notice.
  static constexpr struct {
    TTextFormat Format;
    unsigned Flag;
  } Map[] = {{tfCalcRect, DT_CALCRECT},   {tfCenter, DT_CENTER},         {tfLeft, DT_LEFT},
             {tfNoPrefix, DT_NOPREFIX},   {tfRight, DT_RIGHT},           {tfRtlReading, DT_RTLREADING},
             {tfSingleLine, DT_SINGLELINE}, {tfVerticalCenter, DT_VCENTER}};
  unsigned flags = 0;
  for (const auto& m : Map)
    if (Flags.Contains(m.Format)) flags |= m.Flag;
  // Measuring goes to the plain DrawText, which writes the needed size back into R and draws
  // nothing; drawing goes to the theme.
  if (flags & DT_CALCRECT)
    ::DrawText(ACanvas.Handle(), Text, R, flags);
  else
    Services.DrawText(ACanvas.Handle(), Details, Text, R, flags);
  return true;
}

bool GetElementContentRect(TThemeServices& Services, TCanvas& ACanvas, const TThemedElementDetails& Details,
                           const TRect& BoundingRect, TRect& ContentRect)
{
  ContentRect = Services.GetElementContentRect(ACanvas.Handle(), Details, BoundingRect);
  return true;
}

TColor GetStyleColor(const TThemeServices&, TStyleColor Color)
{
  switch (Color) {
    case scBorder:
      return clWindowFrame;
    // The two gradients run in opposite directions: category buttons go from light to dark, the
    // generic one from dark to light.
    case scCategoryButtonsGradientBase:
    case scGenericGradientEnd:
      return static_cast<TColor>(0xF0F0F0);
    case scCategoryButtonsGradientEnd:
    case scGenericGradientBase:
      return static_cast<TColor>(0xD0D0D0);
    case scCategoryPanelGroup:
      return static_cast<TColor>(0xA4A0A0);
    case scComboBox:
    case scComboBoxDisabled:
    case scEdit:
    case scEditDisabled:
    case scGrid:
    case scListBox:
    case scListBoxDisabled:
    case scListView:
    case scTreeView:
      return clWindow;
    case scHintGradientBase:
    case scHintGradientEnd:
      return clInfoBk;
    default:
      return clBtnFace;
  }
}

TColor GetStyleFontColor(const TThemeServices&, TStyleFont Font)
{
  switch (Font) {
    case sfButtonTextDisabled:
    case sfCheckBoxTextDisabled:
    case sfComboBoxItemDisabled:
    case sfEditBoxTextDisabled:
    case sfGroupBoxTextDisabled:
    case sfHeaderSectionTextDisabled:
    case sfListItemTextDisabled:
    case sfMenuItemTextDisabled:
    case sfPanelTextDisabled:
    case sfPopupMenuItemTextDisabled:
    case sfRadioButtonTextDisabled:
    case sfStatusPanelTextDisabled:
    case sfTabTextActiveDisabled:
    case sfTextLabelDisabled:
    case sfToolItemTextDisabled:
    case sfTreeItemTextDisabled:
      // The same grey that UiListBoxDrawPrep gives to disabled items without a selection; change
      // both together to keep them alike.
      return static_cast<TColor>(0xA0A0A0);
    case sfComboBoxItemSelected:
    case sfEditBoxTextSelected:
    case sfGridItemSelected:
    case sfListItemTextSelected:
    case sfMenuItemTextSelected:
    case sfPopupMenuItemTextSelected:
    case sfTreeItemTextSelected:
      return clHighlightText;
    default:
      return clWindowText;
  }
}

TColor GetSystemColor(const TThemeServices&, TColor Color) { return ColorToRGB(Color); }

TColor UiLinkColor(TColor AText)
{
  const auto rgb = static_cast<std::uint32_t>(ColorToRGB(AText));
  // Brightness from 0 to 255, with weights that add up to 1000. Red is the lowest byte of a
  // TColor, so it is taken without a shift.
  const std::uint32_t luma = ((rgb & 0xFF) * 299 + ((rgb >> 8) & 0xFF) * 587 + ((rgb >> 16) & 0xFF) * 114) / 1000;
  constexpr TColor LightBlueLink = 0xFFAD5E;  // RGB 5E ADFF
  // Light text suggests a dark background, where the lighter link colour reads better. White text
  // gives 255 and the light blue, black gives 0 and clBlueLink; exactly 128 still counts as dark
  // text.
  return luma > 128 ? LightBlueLink : clBlueLink;
}
