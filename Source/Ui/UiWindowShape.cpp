/*
 * Draws a miniature window: a frame, a title line, a status line and two or three panes with an
 * image for each slot. Two surfaces share the work, the shape itself and a title panel laid over
 * its top. Both send their paint event to PaintShape, which uses the geometry of the whole shape
 * on either canvas. The setters store a value and invalidate, while scaling, resizing and widget
 * creation keep the title panel's bounds and rounded mask in step. UiWindowShapeInitialize
 * registers the class and its stored properties.
 */
#include "UiWindowShape.h"

#include "DvRuntimeVars.h"
#include "LclGraphics.h"
#include "LclMessages.h"
#include "LclStdCtrls.h"
#include "UiControls.h"
#include "UiDraw.h"
#include "UiImages.h"
#include "UiStreaming.h"
#include "VtStreams.h"

#include <QPainterPath>
#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <string>

namespace {

// The title panel's widget keeps only its two top corners rounded (radius
// 6), so the material stays inside the frame.
void RoundTopCorners(TUiPanel& Panel)
{
  // Without a widget there is nothing to mask; TUiWindowShape::CreateWnd calls again later.
  if (!Panel.HandleAllocated()) return;
  QWidget* w = Panel.Handle();
  const int width = Panel.Width();
  const int height = Panel.Height();
  if (width <= 0 || height <= 0) return;
  QPainterPath path;
  // The rounded rectangle reaches 6 below the panel, so its lower corners fall outside and the
  // intersection cuts them off. For a height of 17 the path ends at 23 and the curves lie between
  // 17 and 23.
  path.addRoundedRect(QRectF(0, 0, width, height + 6), 6, 6);
  w->setMask(QRegion(path.toFillPolygon().toPolygon()).intersected(QRegion(0, 0, width, height)));
}

}  // namespace

TUiWindowShape::TUiWindowShape(TComponent* AOwner)
    : TUiPanel(AOwner), FImageChangeLink(std::make_unique<TChangeLink>())
{
  FImageChangeLink->OnChange = VtMethod<&TUiWindowShape::ImageListChange>(this);
  SetBounds(Left(), Top(), 99, 91);
  SetBevelOuter(bvNone);
  OnPaint = VtMethod<&TUiWindowShape::PaintShape>(this);
  FTitlePanel = new TUiPanel(this);
  FTitlePanel->SetCocoaVisualEffect(UiCocoaTitleBarVisualEffect);
  FTitlePanel->SetBevelOuter(bvNone);
  // The height matches the title geometry of PaintShape: 4 + 10 plus three line widths, which is
  // 17 for a line width of 1.
  FTitlePanel->SetBounds(FLineWidth, FLineWidth, Width() - 2 * FLineWidth, 3 * FLineWidth + 14);
  FTitlePanel->SetParent(this);
  FTitlePanel->OnPaint = VtMethod<&TUiWindowShape::PaintShape>(this);
  FTitlePanel->OnMouseDown = VtMethod<&TUiWindowShape::TitleMouseDown>(this);
  UpdateColors();
}

TUiWindowShape::~TUiWindowShape()
{
  // The link dies with this object, so the list must forget it first or it would notify a
  // destroyed link.
  if (FImages) FImages->UnRegisterChanges(FImageChangeLink.get());
  if (FTitlePanel) {
    // The title panel can outlive this part of the object, as it is a component owned by it.
    // Clearing the handlers keeps a late paint or click from calling into a half-destroyed shape.
    FTitlePanel->OnPaint = {};
    FTitlePanel->OnMouseDown = {};
  }
  OnPaint = {};
}

void TUiWindowShape::Repaint2()
{
  Invalidate();
  // The title panel paints its own surface, so colour changes must invalidate it too. The setters
  // below skip it because images, content colour and dividers are not drawn there.
  if (FTitlePanel) FTitlePanel->Invalidate();
}

void TUiWindowShape::SetImageIndex(TUiWindowShapeImage Slot, TImageIndex Value)
{
  if (Value == FSlots[Slot].Index) return;
  FSlots[Slot].Index = Value;
  Invalidate();
}

void TUiWindowShape::SetImageVisible(TUiWindowShapeImage Slot, bool Value)
{
  if (Value == FSlots[Slot].Visible) return;
  FSlots[Slot].Visible = Value;
  Invalidate();
}

void TUiWindowShape::SetContentColor(TColor Value)
{
  if (Value == FContentColor) return;
  FContentColor = Value;
  Invalidate();
}

void TUiWindowShape::SetShowCenter(bool Value)
{
  if (Value == FShowCenter) return;
  FShowCenter = Value;
  Invalidate();
}

void TUiWindowShape::SetImages(TCustomImageList* Value)
{
  if (!LclSwapImageList(*this, FImages, Value, FImageChangeLink,
                        VtMethod<&TUiWindowShape::ImageListChange>(this)))
    return;
  // These names are the ones UiWindowShapeInitialize registers for the index properties, so both
  // places must change together.
  UiSetImages(this, FImages, "CenterImageIndex");
  UiSetImages(this, FImages, "LeftImageIndex");
  UiSetImages(this, FImages, "RightImageIndex");
  Invalidate();
}

void TUiWindowShape::ImageListChange(void*) { Invalidate(); }

void TUiWindowShape::TitleMouseDown(void*, TMouseButton Button, TShiftState Shift, int X, int Y)
{
  // A click on the title is reported as a click on the shape, in the shape's coordinates. With the
  // panel at Left 1, X 5 becomes 6.
  if (OnMouseDown && FTitlePanel) OnMouseDown(this, Button, Shift, X + FTitlePanel->Left(), Y + FTitlePanel->Top());
}

void TUiWindowShape::Notification(TComponent* AComponent, TOperation Operation)
{
  TUiPanel::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FImages) {
    // The list is going: nothing of it may be touched any more.
    FImages = nullptr;
    Invalidate();
  }
  // The panel can be destroyed before the shape; the other methods test the pointer before they
  // use it.
  if (AComponent == FTitlePanel) FTitlePanel = nullptr;
}

void TUiWindowShape::UpdateColors()
{
  // Only sets fields. A caller that changes the look of a visible shape has to repaint afterwards,
  // as CMStyleChanged does.
  FDarkOutline = UiDarkViews;
  FFrameColor = FDarkOutline ? cl3DLight : clBlack;
  FLineColor = FFrameColor;
  FRoundedFrame = true;
}

void TUiWindowShape::CMStyleChanged(TLMessage& Message)
{
  TUiPanel::CMStyleChanged(Message);
  UpdateColors();
  Repaint2();
}

void TUiWindowShape::DoChangeScale(int M, int D, bool AAutoAdjust)
{
  TUiPanel::DoChangeScale(M, D, AAutoAdjust);
  // The line width must be updated first, because the new bounds are computed from it. The 4 and
  // the 10 are scaled separately, just as in PaintShape; scaling 14 at once could round
  // differently and shift the title line against the panel's edge.
  FLineWidth = UiScaleFrom96(this, 1);
  if (!FTitlePanel) return;
  FTitlePanel->SetBounds(FLineWidth, FLineWidth, Width() - 2 * FLineWidth,
                         ScaleValue(this, 4) + ScaleValue(this, 10) + 3 * FLineWidth);
  RoundTopCorners(*FTitlePanel);
}

void TUiWindowShape::DoResize()
{
  TUiPanel::DoResize();
  // Resizing can happen before the title panel exists. When only the height changes, the panel's
  // width already fits and its mask stays valid.
  if (!FTitlePanel || FTitlePanel->Width() == Width() - 2 * FLineWidth) return;
  FTitlePanel->SetBounds(FTitlePanel->Left(), FTitlePanel->Top(), Width() - 2 * FLineWidth, FTitlePanel->Height());
  RoundTopCorners(*FTitlePanel);
}

void TUiWindowShape::CreateWnd()
{
  TUiPanel::CreateWnd();
  if (FTitlePanel) RoundTopCorners(*FTitlePanel);
}

void TUiWindowShape::PaintShape(void* Sender)
{
  const bool onTitle = FTitlePanel && Sender == FTitlePanel;
  TRect r = ClientRect();
  // Moves the origin so that the shape's coordinates can be used on the panel's canvas. With the
  // panel at 1, 1 the rectangle starts at -1, -1, and the parts drawn on both surfaces meet.
  if (onTitle) OffsetRect(r, -FTitlePanel->Left(), -FTitlePanel->Top());
  TCanvas& canvas = onTitle ? FTitlePanel->Canvas() : Canvas();
  const int lw = FLineWidth;
  // Half the pen width, to keep a thick pen inside the edge. With a line width of 3 and a client
  // width of 100, the frame runs from 1 to 99, the right edge being exclusive.
  const int h = lw / 2;
  const TColor content = ColorToRGB(FContentColor);
  canvas.SetAntialiasingMode(amOff);

  // The frame: a black outline first in the dark appearance, then the frame.
  TRect f{r.Left + h, r.Top + h, r.Right + h - lw + 1, r.Bottom + h - lw + 1};
  canvas.Brush().SetStyle(bsClear);
  canvas.Pen().SetWidth(lw);
  canvas.Pen().SetStyle(psSolid);
  canvas.Pen().SetMode(pmCopy);
  const int corner = UiScaleFrom96(this, 6);
  const auto frame = [&](TColor Color) {
    canvas.Pen().SetColor(Color);
    if (FRoundedFrame)
      canvas.RoundRect(f.Left, f.Top, f.Right, f.Bottom, corner, corner);
    else
      canvas.Rectangle(f);
  };
  if (FDarkOutline) frame(clBlack);
  // The step inwards happens even when no outline was drawn, so the frame sits in the same place
  // in both appearances. That is why the inner area begins two line widths from the edge.
  InflateRect(f, -lw, -lw);
  frame(FFrameColor);
  // The clear brush kept the frame hollow; the fills below need a solid one.
  canvas.Brush().SetStyle(bsSolid);

  // The title line: a pen LW wide centred half a width below the top covers
  // LW rows from the top.
  TRect inner = r;
  InflateRect(inner, -2 * lw, -2 * lw);
  // At line width 1 and no scaling this gives 2 + 4 + 1 + 10 = 17, the last row covered by the
  // title panel.
  inner.Top += ScaleValue(this, 4) + lw + ScaleValue(this, 10);
  canvas.Brush().SetColor(FLineColor);
  canvas.FillRect(Rect(inner.Left, inner.Top, inner.Right, inner.Top + lw));
  // Everything below the title line belongs to the shape's own canvas.
  if (onTitle) return;

  // The status line and the pane area between.
  const int statusTop = ClientHeight() - 2 * lw - ScaleValue(this, 8);
  canvas.FillRect(Rect(inner.Left, statusTop, inner.Right, statusTop + lw));
  const TRect panes{inner.Left, inner.Top + lw, inner.Right, statusTop};
  canvas.Brush().SetColor(content);
  canvas.FillRect(panes);

  // The dividers.
  const int width = panes.Width();
  // Example with panes 95 wide and a line width of 1: two panes are (95 - 1) / 2 = 47 wide, three
  // are (95 - 2) / 3 = 31. Pixels lost in the division end up in the rightmost pane.
  const int pane = FShowCenter ? (width - 2 * lw) / 3 : (width - lw) / 2;
  canvas.Brush().SetColor(FLineColor);
  canvas.FillRect(Rect(panes.Left + pane, panes.Top, panes.Left + pane + lw, panes.Bottom));
  if (FShowCenter)
    canvas.FillRect(Rect(panes.Left + 2 * pane + lw, panes.Top, panes.Left + 2 * pane + 2 * lw, panes.Bottom));

  // The images.
  if (!FImages) return;
  const TSize size = SizeForControl(*FImages, this);
  const int y = panes.Top + (panes.Height() - size.cy) / 2;
  const int leftX = panes.Left + (pane - size.cx) / 2;
  const auto shows = [this](TUiWindowShapeImage Slot) { return FSlots[Slot].Visible && FSlots[Slot].Index >= 0; };
  if (shows(wsiLeft)) UiDrawImage(this, canvas, leftX, y, FImages, FSlots[wsiLeft].Index, true, false, false);
  if (shows(wsiRight)) {
    // Adds one pane and divider to the left position, or two with a centre pane, so both images
    // have the same offset within their panes.
    const int x = leftX + pane + lw + (FShowCenter ? pane + lw : 0);
    UiDrawImage(this, canvas, x, y, FImages, FSlots[wsiRight].Index, true, false, false);
  }
  if (shows(wsiCenter)) {
    const int x = panes.Left + (width - size.cx) / 2;
    // Without a centre pane the image lies on the middle divider. A patch in the content colour,
    // slightly taller than the image, first interrupts the line.
    if (!FShowCenter) {
      const int u = UiScaleFrom96(this, 2);
      canvas.Brush().SetColor(content);
      canvas.FillRect(Rect(x, y - u, x + size.cx, y + size.cy + u));
    }
    UiDrawImage(this, canvas, x, y, FImages, FSlots[wsiCenter].Index, true, false, false);
  }
}

// ---------------------------------------------------------------------------
// Stored designs

namespace {

// An image index, written by name when the list being written has one.
void DefineShapeIndex(TFiler& Filer, TUiWindowShape& S, const char* Name, TUiWindowShapeImage Slot)
{
  Filer.DefineProperty(
      Name,
      [&S, Slot](TReader& R) {
        TImageIndex index = -1;
        // Accepts both forms that the writer below produces. An unknown name raises instead of
        // silently leaving the slot without an image.
        if (R.NextValue() == vaIdent) {
          const std::string ident = R.ReadIdent();
          if (!UiIdentToImageIndex(ident, index)) throw EReadError("Invalid property value: " + ident);
        } else {
          index = static_cast<TImageIndex>(R.ReadInteger());
        }
        S.SetImageIndex(Slot, index);
      },
      [&S, Slot](TWriter& W) {
        std::string name;
        if (UiImageIndexToIdent(S.ImageIndex(Slot), name))
          W.WriteIdent(name);
        else
          W.WriteInteger(S.ImageIndex(Slot));
      },
      S.ImageIndex(Slot) != -1);
}

void DefineShapeVisible(TFiler& Filer, TUiWindowShape& S, const char* Name, TUiWindowShapeImage Slot)
{
  // Written only when the image is hidden. With no stored entry the reader does not run and the
  // slot keeps its current value.
  Filer.DefineProperty(
      Name, [&S, Slot](TReader& R) { S.SetImageVisible(Slot, R.ReadBoolean()); },
      [&S, Slot](TWriter& W) { W.WriteBoolean(S.ImageVisible(Slot)); }, !S.ImageVisible(Slot));
}

void DefineWindowShape(TUiWindowShape& S, TFiler& Filer)
{
  DefineShapeIndex(Filer, S, "CenterImageIndex", wsiCenter);
  DefineShapeVisible(Filer, S, "CenterImageVisible", wsiCenter);
  DefineShapeIndex(Filer, S, "LeftImageIndex", wsiLeft);
  DefineShapeVisible(Filer, S, "LeftImageVisible", wsiLeft);
  DefineShapeIndex(Filer, S, "RightImageIndex", wsiRight);
  DefineShapeVisible(Filer, S, "RightImageVisible", wsiRight);
  // Stored only when true, like the other entries that leave out their usual value.
  Filer.DefineProperty(
      "ShowCenter", [&S](TReader& R) { S.SetShowCenter(R.ReadBoolean()); },
      [&S](TWriter& W) { W.WriteBoolean(S.ShowCenter()); }, S.ShowCenter());
}

}  // namespace

void UiWindowShapeInitialize()
{
  // Makes repeated calls harmless: the registrations below run once per process.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterPropertiesOf<TUiWindowShape>(DefineWindowShape);
  UiRegisterControlClass<TUiWindowShape>("TUiWindowShape");
  UiRegisterImageIndexProperty<TUiWindowShape, &TUiWindowShape::CenterImageIndex,
                               &TUiWindowShape::SetCenterImageIndex>("CenterImageIndex");
  UiRegisterImageIndexProperty<TUiWindowShape, &TUiWindowShape::LeftImageIndex,
                               &TUiWindowShape::SetLeftImageIndex>("LeftImageIndex");
  UiRegisterImageIndexProperty<TUiWindowShape, &TUiWindowShape::RightImageIndex,
                               &TUiWindowShape::SetRightImageIndex>("RightImageIndex");
}
