#include "UiArrowShape.h"

#include "LclGraphics.h"
#include "LclStdCtrls.h"
#include "UiDraw.h"
#include "UiStreaming.h"
#include "VtStreams.h"

#include <array>
#include <cstdlib>
#include <vector>

// ---------------------------------------------------------------------------
// Pen

TUiArrowShapePen::TUiArrowShapePen() { TPen::SetColor(clDefault); }

void TUiArrowShapePen::Changed()
{
  if (OnChange) OnChange(this);
}

void TUiArrowShapePen::SetColor(TColor Value)
{
  if (Value == Color()) return;
  TPen::SetColor(Value);
  Changed();
}

void TUiArrowShapePen::SetWidth(int Value)
{
  if (Value == Width()) return;
  TPen::SetWidth(Value);
  Changed();
}

void TUiArrowShapePen::SetStyle(TPenStyle Value)
{
  if (Value == Style()) return;
  TPen::SetStyle(Value);
  Changed();
}

void TUiArrowShapePen::SetMode(TPenMode Value)
{
  if (Value == Mode()) return;
  TPen::SetMode(Value);
  Changed();
}

void TUiArrowShapePen::Assign(const TPen& Source)
{
  if (Source.Color() == Color() && Source.Width() == Width() && Source.Style() == Style() &&
      Source.Mode() == Mode())
    return;
  TPen::SetColor(Source.Color());
  TPen::SetWidth(Source.Width());
  TPen::SetStyle(Source.Style());
  TPen::SetMode(Source.Mode());
  Changed();
}

// ---------------------------------------------------------------------------
// Geometry

namespace {

// Where a point lies: the edges (L, T, R, B) or the margin lines inside them.
enum TAxisX : std::uint8_t { xEdgeL, xMarginL, xMarginR, xEdgeR };
enum TAxisY : std::uint8_t { yEdgeT, yMarginT, yMarginB, yEdgeB };
enum THeadDir : std::uint8_t { hdDown, hdLeft, hdRight, hdUp };

struct TArrowPlace {
  TAxisX X;
  TAxisY Y;
};

struct TArrowRoute {
  TArrowPlace Start;
  bool Bent;
  TArrowPlace Corner;
  TArrowPlace End;
  THeadDir EndHead;
  THeadDir StartHead;
};

// In the order of TUiArrowShapeDirection.
constexpr std::array<TArrowRoute, 12> Routes{{
    {{xMarginL, yEdgeT}, false, {}, {xMarginL, yEdgeB}, hdDown, hdUp},                           // adDown
    {{xMarginR, yEdgeT}, true, {xMarginR, yMarginB}, {xEdgeL, yMarginB}, hdLeft, hdUp},           // adDownLeft
    {{xMarginL, yEdgeT}, true, {xMarginL, yMarginB}, {xEdgeR, yMarginB}, hdRight, hdUp},          // adDownRight
    {{xEdgeR, yMarginT}, false, {}, {xEdgeL, yMarginT}, hdLeft, hdRight},                         // adLeft
    {{xEdgeR, yMarginT}, true, {xMarginL, yMarginT}, {xMarginL, yEdgeB}, hdDown, hdRight},        // adLeftDown
    {{xEdgeR, yMarginB}, true, {xMarginL, yMarginB}, {xMarginL, yEdgeT}, hdUp, hdRight},          // adLeftUp
    {{xEdgeL, yMarginT}, false, {}, {xEdgeR, yMarginT}, hdRight, hdLeft},                         // adRight
    {{xEdgeL, yMarginT}, true, {xMarginR, yMarginT}, {xMarginR, yEdgeB}, hdDown, hdLeft},         // adRightDown
    {{xEdgeL, yMarginB}, true, {xMarginR, yMarginB}, {xMarginR, yEdgeT}, hdUp, hdLeft},           // adRightUp
    {{xMarginL, yEdgeB}, false, {}, {xMarginL, yEdgeT}, hdUp, hdDown},                            // adUp
    {{xMarginR, yEdgeB}, true, {xMarginR, yMarginT}, {xEdgeL, yMarginT}, hdLeft, hdDown},         // adUpLeft
    {{xMarginL, yEdgeB}, true, {xMarginL, yMarginT}, {xEdgeR, yMarginT}, hdRight, hdDown},        // adUpRight
}};

int Sign(int V) { return (V > 0) - (V < 0); }

// A line from A to B, both end pixels drawn.
void Line(TCanvas& Canvas, TPoint A, TPoint B)
{
  Canvas.MoveTo(A.X, A.Y);
  Canvas.LineTo(B.X, B.Y);
  Canvas.LineTo(A.X, A.Y);
}

// The two strokes from Tip to the wings of a head of length and half-width S.
void HeadStrokes(TCanvas& Canvas, TPoint Tip, THeadDir Dir, int S)
{
  TPoint a{};
  TPoint b{};
  switch (Dir) {
    case hdDown: a = {Tip.X - S, Tip.Y - S}; b = {Tip.X + S, Tip.Y - S}; break;
    case hdUp: a = {Tip.X - S, Tip.Y + S}; b = {Tip.X + S, Tip.Y + S}; break;
    case hdRight: a = {Tip.X - S, Tip.Y - S}; b = {Tip.X - S, Tip.Y + S}; break;
    case hdLeft: a = {Tip.X + S, Tip.Y - S}; b = {Tip.X + S, Tip.Y + S}; break;
  }
  Canvas.MoveTo(Tip.X, Tip.Y);
  Canvas.LineTo(a.X, a.Y);
  Canvas.MoveTo(Tip.X, Tip.Y);
  Canvas.LineTo(b.X, b.Y);
}

// A head at P drawn twice: at P and one pixel back along the shaft (the
// moved tip first for heads pointing down or left).
void Head(TCanvas& Canvas, TPoint P, THeadDir Dir, int S)
{
  switch (Dir) {
    case hdDown: HeadStrokes(Canvas, {P.X, P.Y - 1}, Dir, S); HeadStrokes(Canvas, P, Dir, S); break;
    case hdLeft: HeadStrokes(Canvas, {P.X + 1, P.Y}, Dir, S); HeadStrokes(Canvas, P, Dir, S); break;
    case hdUp: HeadStrokes(Canvas, P, Dir, S); HeadStrokes(Canvas, {P.X, P.Y + 1}, Dir, S); break;
    case hdRight: HeadStrokes(Canvas, P, Dir, S); HeadStrokes(Canvas, {P.X - 1, P.Y}, Dir, S); break;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Arrow

TUiArrowShape::TUiArrowShape(TComponent* AOwner) : TUiGraphicControl(AOwner)
{
  FPen.OnChange = VtMethod<&TUiArrowShape::PenChange>(this);
  TControlStyle style = ControlStyle();
  style.Include(csOpaque);
  style.Include(csReplicatable);
  SetControlStyle(style);
  SetBounds(Left(), Top(), 65, 65);
}

TUiArrowShape::~TUiArrowShape() { FPen.OnChange = {}; }

void TUiArrowShape::SetArrowHeads(TUiArrowShapeHeads Value)
{
  if (Value == FArrowHeads) return;
  FArrowHeads = Value;
  Invalidate();
}

void TUiArrowShape::SetDirection(TUiArrowShapeDirection Value)
{
  if (Value == FDirection) return;
  FDirection = Value;
  Invalidate();
}

void TUiArrowShape::SetRadius(int Value)
{
  if (Value == FRadius) return;
  FRadius = Value;
  Invalidate();
}

void TUiArrowShape::PenChange(void*) { Invalidate(); }

void TUiArrowShape::DoPaint()
{
  TCanvas& canvas = Canvas();
  const TRect rc = ClientRect();
  const int m = ScaleValue(this, 8);
  const int r = ScaleValue(this, FRadius);
  const std::array<int, 4> xs{rc.Left, rc.Left + m, rc.Right - 1 - m, rc.Right - 1};
  const std::array<int, 4> ys{rc.Top, rc.Top + m, rc.Bottom - 1 - m, rc.Bottom - 1};
  const auto at = [&](TArrowPlace P) { return TPoint{xs[P.X], ys[P.Y]}; };

  TPen& pen = canvas.Pen();
  pen.SetColor(FPen.Color() == clDefault ? GetSystemColor(StyleServices(this), clWindowText) : FPen.Color());
  pen.SetWidth(ScaleValue(this, FPen.Width()));
  pen.SetStyle(FPen.Style());
  pen.SetMode(FPen.Mode());
  canvas.SetAntialiasingMode(amOff);

  const TArrowRoute& route = Routes[FDirection];
  const TPoint start = at(route.Start);
  const TPoint end = at(route.End);
  if (!route.Bent) {
    Line(canvas, start, end);
  } else {
    const TPoint corner = at(route.Corner);
    // Unit steps along each leg, and from the inside of the bend to the corner.
    const TPoint leg1{Sign(corner.X - start.X), Sign(corner.Y - start.Y)};
    const TPoint leg2{Sign(end.X - corner.X), Sign(end.Y - corner.Y)};
    const int fx = leg1.X != 0 ? leg1.X : -leg2.X;
    const int fy = leg1.Y != 0 ? leg1.Y : -leg2.Y;
    canvas.MoveTo(start.X, start.Y);
    canvas.LineTo(corner.X - leg1.X * (r - 1), corner.Y - leg1.Y * (r - 1));
    const TPoint q{corner.X - r * fx, corner.Y - r * fy};
    if (r == 1) {
      canvas.MoveTo(q.X + fx, q.Y);
      canvas.LineTo(q.X, q.Y);
    } else if (r > 1) {
      canvas.Polyline({{q.X + fx, q.Y + fy * (r - 1)},
                       {q.X + 2 * fx, q.Y + fy * (r - 1)},
                       {q.X + fx * (r - 1), q.Y + 2 * fy},
                       {q.X + fx * (r - 1), q.Y}});
    }
    canvas.MoveTo(end.X, end.Y);
    canvas.LineTo(corner.X + leg2.X * (r - 1), corner.Y + leg2.Y * (r - 1));
  }
  if (FArrowHeads != ahNone) {
    const int s = ScaleValue(this, 5);
    Head(canvas, end, route.EndHead, s);
    if (FArrowHeads == ahDouble) Head(canvas, start, route.StartHead, s);
  }
}

// ---------------------------------------------------------------------------
// Stored designs

namespace {

constexpr std::array<const char*, 12> DirectionIdents{
    "adDown", "adDownLeft", "adDownRight", "adLeft", "adLeftDown", "adLeftUp",
    "adRight", "adRightDown", "adRightUp", "adUp", "adUpLeft", "adUpRight"};
constexpr std::array<const char*, 3> HeadsIdents{"ahNone", "ahSingle", "ahDouble"};

template <class E, std::size_t N>
E ReadIdent(TReader& R, const std::array<const char*, N>& Idents)
{
  const std::string ident = R.ReadIdent();
  for (std::size_t i = 0; i < N; ++i)
    if (ident == Idents[i]) return static_cast<E>(i);
  throw EReadError("Invalid property value: " + ident);
}

void DefineArrowShape(TUiArrowShape& A, TFiler& Filer)
{
  Filer.DefineProperty(
      "ArrowHeads", [&A](TReader& R) { A.SetArrowHeads(ReadIdent<TUiArrowShapeHeads>(R, HeadsIdents)); },
      [&A](TWriter& W) { W.WriteIdent(HeadsIdents[A.ArrowHeads()]); }, A.ArrowHeads() != ahSingle);
  Filer.DefineProperty(
      "Direction",
      [&A](TReader& R) { A.SetDirection(ReadIdent<TUiArrowShapeDirection>(R, DirectionIdents)); },
      [&A](TWriter& W) { W.WriteIdent(DirectionIdents[A.Direction()]); }, A.Direction() != adDownRight);
  Filer.DefineProperty(
      "Radius", [&A](TReader& R) { A.SetRadius(static_cast<int>(R.ReadInteger())); },
      [&A](TWriter& W) { W.WriteInteger(A.Radius()); }, A.Radius() != 6);
}

}  // namespace

void UiArrowShapeInitialize()
{
  static bool done = false;
  if (done) return;
  done = true;
  RegisterPropertiesOf<TUiArrowShape>(DefineArrowShape);
  UiRegisterControlClass<TUiArrowShape>("TUiArrowShape");
}
