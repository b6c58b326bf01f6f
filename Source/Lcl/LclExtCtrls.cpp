/*
 * Implements drawn controls that share one pattern: a setter stores its value, then repaints, and
 * first adjusts size or alignment where the value affects layout. Painting draws the control's own
 * content on Canvas and calls the inherited Paint last, so that OnPaint draws on top. The label
 * uses one routine for both measuring and drawing, which keeps its automatic size in step with its
 * text. The splitter keeps no pointer to its neighbour; it looks it up again at each mouse step
 * and works out sizes from the values recorded at the press.
 */
#include "LclExtCtrls.h"

#include "LclBitmaps.h"
#include "LclControlsFont.h"
#include "LclShims.h"

#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

namespace {
// The colour a drawn control fills: its own, else its parent's, else Default.
TColor FillColor(const TControl& C, TColor Default)
{
  // The walk goes up through all ancestors, not just the direct parent, until one has a real
  // colour.
  for (const TControl* c = &C; c; c = c->Parent())
    if (c->Color() != clDefault && c->Color() != clNone) return c->Color();
  return Default;
}
}  // namespace

// ---------------------------------------------------------------------------
// TCustomLabel

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner)
{
  FControlStyle.Exclude(csCaptureMouse);
  SetBounds(0, 0, 65, 17);
  SetAutoSize(true);
}

// For changes that can alter the text's extent. Alignment, layout and transparency leave the
// extent alone, so their setters only repaint.
void TCustomLabel::Changed()
{
  AdjustSize();
  Invalidate();
}

void TCustomLabel::SetWordWrap(bool Value)
{
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  Changed();
}

void TCustomLabel::SetAlignment(TAlignment Value)
{
  if (FAlignment == Value) return;
  FAlignment = Value;
  Invalidate();
}

void TCustomLabel::SetLayout(LclGraphics::TTextLayout Value)
{
  if (FLayout == Value) return;
  FLayout = Value;
  Invalidate();
}

void TCustomLabel::SetFocusControl(TWinControl* Value)
{
  if (FFocusControl == Value) return;
  // The label does not own the control. It moves its free notification along with the pointer, so
  // Notification can clear FFocusControl before it dangles.
  if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = Value;
  if (Value) Value->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent* AComponent, TOperation Operation)
{
  TGraphicControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

void TCustomLabel::SetShowAccelChar(bool Value)
{
  if (FShowAccelChar == Value) return;
  FShowAccelChar = Value;
  Changed();
}

void TCustomLabel::SetTransparent(bool Value)
{
  if (FTransparent == Value) return;
  FTransparent = Value;
  Invalidate();
}

std::string TCustomLabel::GetLabelText() { return Caption(); }

void TCustomLabel::TextChanged() { Changed(); }

void TCustomLabel::FontChanged()
{
  TGraphicControl::FontChanged();
  Changed();
}

unsigned TCustomLabel::DrawTextFlags() const
{
  unsigned flags = FAlignment == taCenter ? DT_CENTER : FAlignment == taRightJustify ? DT_RIGHT : DT_LEFT;
  if (FWordWrap) flags |= DT_WORDBREAK;
  if (!FShowAccelChar) flags |= DT_NOPREFIX;
  return flags;
}

void TCustomLabel::DoDrawText(TRect& Rect, unsigned Flags)
{
  const std::string text = GetLabelText();
  if (Flags & DT_CALCRECT) {
    // Measuring works from font metrics alone and leaves Canvas untouched, so it can run outside a
    // paint.
    const QFontMetrics metrics(LclQFont(Font()));
    int qtFlags = (Flags & DT_NOPREFIX) ? 0 : Qt::TextShowMnemonic;
    // The width limits wrapping, while the height is just a large bound that lets wrapped text run
    // to as many lines as it needs.
    QRect bound(0, 0, Rect.Width(), 100000);
    if (Flags & DT_WORDBREAK) qtFlags |= Qt::TextWordWrap;
    // Empty text is measured as one space, so an empty label with automatic size keeps a line's
    // height instead of collapsing.
    const QRect r = metrics.boundingRect(bound, qtFlags, QString::fromStdString(text.empty() ? " " : text));
    // Only Right and Bottom change; the caller's top left corner stays.
    Rect.Right = Rect.Left + r.width();
    Rect.Bottom = Rect.Top + std::max(r.height(), metrics.height());
    return;
  }
  TTextStyle style;
  style.Alignment = (Flags & DT_CENTER) ? taCenter : (Flags & DT_RIGHT) ? taRightJustify : taLeftJustify;
  style.Layout = FLayout;
  style.SingleLine = !(Flags & DT_WORDBREAK);
  style.ShowPrefix = !(Flags & DT_NOPREFIX);
  if (!IsEnabled()) Canvas().Font().SetColor(clGrayText);
  Canvas().TextRect(Rect, Rect.Left, Rect.Top, text, style);
}

void TCustomLabel::CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool /*WithThemeSpace*/)
{
  // Unwrapped text gets a width it will hardly reach, so the result is its natural width. Wrapped
  // text is measured at the current width, at least 1, and only the height follows: a label 65
  // wide stays 65 and grows downwards.
  TRect r = Rect(0, 0, FWordWrap ? std::max(1, Width()) : 100000, 0);
  DoDrawText(r, DrawTextFlags() | DT_CALCRECT);
  PreferredWidth = FWordWrap ? Width() : r.Width();
  PreferredHeight = r.Height();
}

void TCustomLabel::Paint()
{
  if (!FTransparent) {
    Canvas().Brush().SetColor(FillColor(*this, clBtnFace));
    Canvas().Brush().SetStyle(bsSolid);
    Canvas().FillRect(ClientRect());
  }
  // A clear brush keeps the text from painting a background of its own over what lies behind a
  // transparent label.
  Canvas().Brush().SetStyle(bsClear);
  TRect r = ClientRect();
  DoDrawText(r, DrawTextFlags());
  TGraphicControl::Paint();
}

bool TCustomLabel::DialogChar(TLMKey& Message)
{
  // True is returned only when the focus really moved. A label without a focus control, or one
  // whose control cannot take the focus, leaves the key for others. With the caption "&Name", N
  // focuses the control.
  if (!FShowAccelChar || !FFocusControl || !IsAccel(Message.CharCode, GetLabelText())) return false;
  if (!FFocusControl->CanFocus()) return false;
  FFocusControl->SetFocus();
  return true;
}

// ---------------------------------------------------------------------------
// TBevel

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner)
{
  FControlStyle.Exclude(csCaptureMouse);
  SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape Value)
{
  if (FShape == Value) return;
  FShape = Value;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle Value)
{
  if (FStyle == Value) return;
  FStyle = Value;
  Invalidate();
}

void TBevel::Paint()
{
  const TRect r = ClientRect();
  // The inner ring is the opposite of the outer one. Together they look like a groove when lowered
  // and a ridge when raised; bsBox uses the outer ring alone.
  const unsigned outer = FStyle == bsLowered ? BDR_SUNKENOUTER : BDR_RAISEDOUTER;
  const unsigned inner = FStyle == bsLowered ? BDR_RAISEDINNER : BDR_SUNKENINNER;
  const unsigned all = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
  // A line is two pixels: the etched pair of rings on one side.
  const auto line = [&](const TRect& R, unsigned Side) { DrawEdge(Canvas().Handle(), R, outer | inner, Side); };
  switch (FShape) {
    case bsBox: DrawEdge(Canvas().Handle(), r, outer, all); break;
    case bsFrame: DrawEdge(Canvas().Handle(), r, outer | inner, all); break;
    case bsTopLine: line(Rect(r.Left, r.Top, r.Right, r.Top + 2), BF_TOP); break;
    // The strip lies at the bottom but is drawn with BF_TOP, so its two rows are shaded in the
    // same order as the top line. The right line uses BF_LEFT for the same reason.
    case bsBottomLine: line(Rect(r.Left, r.Bottom - 2, r.Right, r.Bottom), BF_TOP); break;
    case bsLeftLine: line(Rect(r.Left, r.Top, r.Left + 2, r.Bottom), BF_LEFT); break;
    case bsRightLine: line(Rect(r.Right - 2, r.Top, r.Right, r.Bottom), BF_LEFT); break;
    case bsSpacer: break;
  }
  TGraphicControl::Paint();
}

// ---------------------------------------------------------------------------
// TCustomPanel

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner)
{
  FControlStyle.Include(csAcceptsControls);
  // Matches the initial FParentBackground of false; SetParentBackground keeps the two in step from
  // then on.
  FControlStyle.Include(csOpaque);
  SetBounds(0, 0, 170, 50);
}

// Bevels take room from the children, so these are aligned again before the repaint.
void TCustomPanel::Changed()
{
  ReAlign();
  Invalidate();
}

void TCustomPanel::SetBevelOuter(TBevelCut Value)
{
  if (FBevelOuter == Value) return;
  FBevelOuter = Value;
  Changed();
}

void TCustomPanel::SetBevelInner(TBevelCut Value)
{
  if (FBevelInner == Value) return;
  FBevelInner = Value;
  Changed();
}

void TCustomPanel::SetBevelWidth(int Value)
{
  // Limited before the comparison, so setting 0 on a panel of width 1 counts as no change.
  Value = std::max(1, Value);
  if (FBevelWidth == Value) return;
  FBevelWidth = Value;
  Changed();
}

void TCustomPanel::SetAlignment(TAlignment Value)
{
  if (FAlignment == Value) return;
  FAlignment = Value;
  Invalidate();
}

void TCustomPanel::SetParentBackground(bool Value)
{
  if (FParentBackground == Value) return;
  FParentBackground = Value;
  // Opaque only while it fills its colour: the parent shows through otherwise.
  if (Value)
    FControlStyle.Exclude(csOpaque);
  else
    FControlStyle.Include(csOpaque);
  // WA_OpaquePaintEvent tells Qt that the widget paints all its pixels, so Qt skips the
  // background. It must be off when Paint skips the fill, or old pixels would remain.
  if (QWidget* w = Widget()) w->setAttribute(Qt::WA_OpaquePaintEvent, !Value);
  Invalidate();
}

int TCustomPanel::BevelSize() const
{
  // Each bevel other than bvNone counts once, bvSpace included: two bevels of width 3 take 6
  // pixels on each side.
  return ((FBevelOuter != bvNone) + (FBevelInner != bvNone)) * FBevelWidth;
}

void TCustomPanel::AdjustClientRect(TRect& ARect)
{
  TCustomControl::AdjustClientRect(ARect);
  // Negative amounts shrink the rectangle. This must match the room Paint uses for the bevels, or
  // children would cover them.
  InflateRect(ARect, -BevelSize(), -BevelSize());
}

void TCustomPanel::Paint()
{
  TRect r = ClientRect();
  if (!FParentBackground) {
    // Unlike the label and the splitter, the panel does not look for a parent's colour when its
    // own is the default.
    Canvas().Brush().SetColor(Color() == clDefault ? clBtnFace : Color());
    Canvas().Brush().SetStyle(bsSolid);
    Canvas().FillRect(r);
  }
  // Each call shrinks r past what it drew, so the order of the calls below sets the nesting: outer
  // bevel, border, inner bevel, caption. With two bevels of width 2 and a BorderWidth of 3, each
  // side loses 7, and a client area of 170 by 50 leaves 156 by 36 for the caption.
  const auto bevel = [&](TBevelCut Cut) {
    if (Cut == bvNone) return;
    if (Cut != bvSpace)
      for (int i = 0; i < FBevelWidth; ++i) {
        DrawEdge(Canvas().Handle(), r, Cut == bvLowered ? BDR_SUNKENOUTER : BDR_RAISEDOUTER,
                 BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM);
        InflateRect(r, -1, -1);
      }
    else
      InflateRect(r, -FBevelWidth, -FBevelWidth);
  };
  bevel(FBevelOuter);
  InflateRect(r, -BorderWidth(), -BorderWidth());
  bevel(FBevelInner);
  if (!Caption().empty()) {
    TTextStyle style;
    style.Alignment = FAlignment;
    style.Layout = LclGraphics::tlCenter;
    style.ShowPrefix = true;
    Canvas().Brush().SetStyle(bsClear);
    if (!IsEnabled()) Canvas().Font().SetColor(clGrayText);
    Canvas().TextRect(r, r.Left, r.Top, Caption(), style);
  }
  TCustomControl::Paint();
}

// ---------------------------------------------------------------------------
// TSplitter

TSplitter::TSplitter(TComponent* AOwner) : TGraphicControl(AOwner)
{
  FControlStyle.Exclude(csClickEvents);
  SetBounds(0, 0, 5, 100);
  SetAlign(alLeft);
  SetCursor(crSizeWE);
}

TControl* TSplitter::ResizeControl() const
{
  const TWinControl* parent = Parent();
  // Without a parent, or with an alignment that has no single side, there is nothing to resize.
  if (!parent || Align() == alNone || Align() == alClient) return nullptr;
  TControl* best = nullptr;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (c == this || !c->Visible() || c->Align() != Align()) continue;
    // The nearest on the side the bar grows from.
    switch (Align()) {
      case alLeft:
        // A candidate must end at or before the bar, and the one furthest along wins. With
        // siblings at 0 (width 100) and 100 (width 50) and the bar at 150, the second is chosen.
        // The other cases mirror this.
        if (c->Left() + c->Width() <= Left() && (!best || c->Left() > best->Left())) best = c;
        break;
      case alRight:
        if (c->Left() >= Left() + Width() && (!best || c->Left() < best->Left())) best = c;
        break;
      case alTop:
        if (c->Top() + c->Height() <= Top() && (!best || c->Top() > best->Top())) best = c;
        break;
      case alBottom:
        if (c->Top() >= Top() + Height() && (!best || c->Top() < best->Top())) best = c;
        break;
      default: break;
    }
  }
  return best;
}

// Mouse positions arrive relative to the bar, which itself moves as the neighbour is resized.
// Adding the bar's own position gives a value that stays comparable through the whole drag.
int TSplitter::ParentPos(int X, int Y) const
{
  const bool horizontal = Align() == alLeft || Align() == alRight;
  return horizontal ? Left() + X : Top() + Y;
}

int TSplitter::NeighbourSize(const TControl& C) const
{
  return Align() == alLeft || Align() == alRight ? C.Width() : C.Height();
}

// Needs a neighbour found by ResizeControl, which ensures a parent and one of the four side
// alignments; the default cases below therefore mean alBottom.
int TSplitter::MaxSize(const TControl& C) const
{
  // The room: from the neighbour's outer edge to the nearest control aligned
  // to the opposite side (or the parent's client edge), less the bar and
  // MinSize left for whatever lies between.
  const TWinControl* parent = Parent();
  const TRect client = parent->ClientRect();
  int far = 0;
  switch (Align()) {
    case alLeft: far = client.Right - C.Left(); break;
    case alRight: far = C.Left() + C.Width() - client.Left; break;
    case alTop: far = client.Bottom - C.Top(); break;
    default: far = C.Top() + C.Height() - client.Top; break;
  }
  const bool horizontal = Align() == alLeft || Align() == alRight;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    const TControl* o = parent->Controls(i);
    if (o == this || o == &C || !o->Visible()) continue;
    const TAlign a = o->Align();
    if (horizontal && (a == alLeft || a == alRight)) {
      // Only controls beyond the bar take room away. With a client width of 500, a neighbour at 0,
      // a bar of 5, an alRight panel of 80 and MinSize 30, the limit is 500 - 80 - 5 - 30 = 385.
      // An alClient control is not subtracted, as MinSize is what it keeps.
      if (Align() == alLeft && o->Left() >= Left() + Width()) far -= o->Width();
      if (Align() == alRight && o->Left() + o->Width() <= Left()) far -= o->Width();
    } else if (!horizontal && (a == alTop || a == alBottom)) {
      if (Align() == alTop && o->Top() >= Top() + Height()) far -= o->Height();
      if (Align() == alBottom && o->Top() + o->Height() <= Top()) far -= o->Height();
    }
  }
  return std::max(0, far - (horizontal ? Width() : Height()) - FMinSize);
}

void TSplitter::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  TControl* c = ResizeControl();
  if (Button != mbLeft || !c) return;
  FDragging = true;
  // Position and size at the press are the base for each later step, so limiting the size at one
  // step does not shift the following ones.
  FStartPos = ParentPos(X, Y);
  FStartSize = NeighbourSize(*c);
  FNewSize = FStartSize;
}

void TSplitter::MoveTo(int ParentPosition, bool Apply)
{
  TControl* c = ResizeControl();
  if (!c) return;
  // A neighbour on the right or bottom grows as the position falls: from size 100 at position 400,
  // moving to 380 gives 100 + 20 = 120.
  const int sign = Align() == alLeft || Align() == alTop ? 1 : -1;
  int size = FStartSize + sign * (ParentPosition - FStartPos);
  size = std::min(size, MaxSize(*c));
  // Snapping to 0 starts below half of MinSize. With 30, a size of 14 becomes 0 and 15 to 29
  // become 30; without AutoSnap all of them become 30.
  if (size < FMinSize) size = FAutoSnap && size < FMinSize / 2 ? 0 : FMinSize;
  bool accept = true;
  // The handler gets the size by reference after the limits, and what it leaves there is used
  // without limiting it again.
  if (OnCanResize) OnCanResize(this, size, accept);
  if (!accept) return;
  FNewSize = size;
  // An unchanged size returns here, so a release that adds nothing to the last live step does not
  // fire OnMoved again.
  if (!Apply || size == NeighbourSize(*c)) return;
  if (Align() == alLeft || Align() == alRight)
    c->SetWidth(size);
  else
    c->SetHeight(size);
  if (OnMoved) OnMoved(this);
}

void TSplitter::MouseMove(TShiftState Shift, int X, int Y)
{
  TGraphicControl::MouseMove(Shift, X, Y);
  // Styles other than rsUpdate still ask OnCanResize on each move, but leave the neighbour as it
  // is until the release.
  if (FDragging) MoveTo(ParentPos(X, Y), FResizeStyle == rsUpdate);
}

void TSplitter::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  if (FDragging && Button == mbLeft) {
    MoveTo(ParentPos(X, Y), true);
    FDragging = false;
  }
  TGraphicControl::MouseUp(Button, Shift, X, Y);
}

void TSplitter::Paint()
{
  Canvas().Brush().SetColor(FillColor(*this, clBtnFace));
  Canvas().Brush().SetStyle(bsSolid);
  Canvas().FillRect(ClientRect());
  TGraphicControl::Paint();
}

// ---------------------------------------------------------------------------
// TImage

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(std::make_unique<TPicture>())
{
  FControlStyle.Exclude(csCaptureMouse);
  SetBounds(0, 0, 90, 90);
  FPicture->OnChange = VtMethod<&TImage::PictureChanged>(this);
}

// The picture is destroyed after this body runs, so its callback is cut first and cannot reach an
// image already being torn down.
TImage::~TImage() { FPicture->OnChange = {}; }

// Assigns into the owned picture instead of replacing it, so references obtained from Picture()
// stay valid.
void TImage::SetPicture(TPicture* Value) { FPicture->Assign(Value); }

void TImage::PictureChanged(void* /*Sender*/)
{
  AdjustSize();
  Invalidate();
}

void TImage::SetStretch(bool Value)
{
  FStretch = Value;
  PictureChanged(this);
}

void TImage::SetProportional(bool Value)
{
  FProportional = Value;
  PictureChanged(this);
}

void TImage::SetCenter(bool Value)
{
  FCenter = Value;
  PictureChanged(this);
}

void TImage::SetTransparent(bool Value)
{
  FTransparent = Value;
  PictureChanged(this);
}

void TImage::SetAntialiasingMode(TAntialiasingMode Value)
{
  FAntialiasingMode = Value;
  Invalidate();
}

TRect TImage::DestRect() const
{
  const int cw = ClientWidth();
  const int ch = ClientHeight();
  int w = FPicture->Width();
  int h = FPicture->Height();
  if (w <= 0 || h <= 0) return Rect(0, 0, 0, 0);
  // Proportional alone only shrinks a picture that is too large; together with Stretch it also
  // enlarges a small one.
  if (FStretch || (FProportional && (w > cw || h > ch))) {
    if (FProportional) {
      // The largest size of the picture's shape that fits.
      if (static_cast<long long>(cw) * h <= static_cast<long long>(ch) * w) {
        h = MulDiv(h, cw, w);
        w = cw;
      } else {
        w = MulDiv(w, ch, h);
        h = ch;
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  TRect r = Rect(0, 0, w, h);
  // For a picture larger than the client area the offset is negative, which cuts both sides
  // evenly: width 200 in 90 starts at -55.
  if (FCenter) OffsetRect(r, (cw - w) / 2, (ch - h) / 2);
  return r;
}

void TImage::CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool /*WithThemeSpace*/)
{
  // The natural size, whatever the stretching; an image with automatic size follows its picture.
  PreferredWidth = FPicture->Width();
  PreferredHeight = FPicture->Height();
}

void TImage::Paint()
{
  // Without a graphic nothing is drawn here, but the inherited Paint still runs.
  if (TGraphic* g = FPicture->Graphic()) {
    Canvas().SetAntialiasingMode(FAntialiasingMode);
    Canvas().StretchDraw(DestRect(), *g);
  }
  TGraphicControl::Paint();
}

// Adds just a starting size; what appears comes from the inherited Paint.
TPaintBox::TPaintBox(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 105, 105); }
