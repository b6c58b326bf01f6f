/*
 * Draws a straight or bent arrow inside a control and reads and writes its properties in stored
 * designs. A change to the pen or to a shape property invalidates the control, and DoPaint then
 * does all the work: it scales the measures, looks up the route for the direction, turns its
 * symbolic places into pixels and lets TArrowStroker fill them square by square. Two tables are
 * indexed by the direction's value, the routes and the stored names, so both must keep the order
 * of the enum.
 */
#include "UiArrowShape.h"

#include "LclGraphics.h"
#include "LclStdCtrls.h"
#include "UiDraw.h"
#include "UiStreaming.h"
#include "VtStreams.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <cstdlib>

// ---------------------------------------------------------------------------
// Pen

TUiArrowShapePen::TUiArrowShapePen() { TPen::SetColor(clDefault); }

// The setters and Assign end here after a real change; without a handler the change goes
// unannounced.
void TUiArrowShapePen::Changed()
{
  if (OnChange) OnChange(this);
}

// The value is written through TPen's own setter, and the early return keeps an equal value from
// causing a repaint. The other setters follow the same pattern.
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
  // All four values are compared first and then written through TPen, so an assignment causes one
  // notification however many of them differ.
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

// Corner has a meaning only when Bent is true. EndHead points the way the arrow travels; StartHead
// points outward from the other end, against the first leg.
struct TArrowRoute {
  TArrowPlace Start;
  bool Bent;
  TArrowPlace Corner;
  TArrowPlace End;
  THeadDir EndHead;
  THeadDir StartHead;
};

// In the order of TUiArrowShapeDirection.
constexpr std::array<TArrowRoute, 12> ArrowRoutes{{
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

int ArrowSign(int V) { return (V > 0) - (V < 0); }

// Strokes of the pen, pixel by pixel: every line is level, upright or at 45
// degrees; a stroke sets the pixels from its start up to its end, the end
// left out, each a square of the pen's width centred on it.
struct TArrowStroker {
  TCanvas& Canvas;
  int Width;
  TPoint Pos{};

  void MoveTo(TPoint P) { Pos = P; }
  void LineTo(TPoint P)
  {
    const int dx = ArrowSign(P.X - Pos.X);
    const int dy = ArrowSign(P.Y - Pos.Y);
    // On a level or upright line one distance is 0, and at 45 degrees both are equal, so the
    // larger one is the number of pixels to set.
    const int n = std::max(std::abs(P.X - Pos.X), std::abs(P.Y - Pos.Y));
    for (int i = 0; i < n; ++i) {
      // Width / 2 rounds down: a width of 3 covers x - 1 to x + 1, a width of 2 covers x - 1 and
      // x.
      const int x = Pos.X + i * dx - Width / 2;
      const int y = Pos.Y + i * dy - Width / 2;
      Canvas.FillRect(Rect(x, y, x + Width, y + Width));
    }
    Pos = P;
  }
  // Points must not be empty. The first LineTo goes to the current position and sets nothing; the
  // last point is left out like any stroke's end.
  void Polyline(std::initializer_list<TPoint> Points)
  {
    MoveTo(*Points.begin());
    for (const TPoint& p : Points) LineTo(p);
  }
  // A line from A to B, both end pixels drawn.
  void Line(TPoint A, TPoint B)
  {
    MoveTo(A);
    LineTo(B);
    // The way back starts on B, the pixel that the first stroke left out.
    LineTo(A);
  }

  // The two strokes from Tip to the wings of a head of length and half-width S.
  void HeadStrokes(TPoint Tip, THeadDir Dir, int S)
  {
    TPoint a{};
    TPoint b{};
    // With the tip at (10, 10), hdDown and S = 5, the wings are aimed at (5, 5) and (15, 5). As a
    // stroke leaves out its end, the last pixels set are (6, 6) and (14, 6).
    switch (Dir) {
      case hdDown: a = {Tip.X - S, Tip.Y - S}; b = {Tip.X + S, Tip.Y - S}; break;
      case hdUp: a = {Tip.X - S, Tip.Y + S}; b = {Tip.X + S, Tip.Y + S}; break;
      case hdRight: a = {Tip.X - S, Tip.Y - S}; b = {Tip.X - S, Tip.Y + S}; break;
      case hdLeft: a = {Tip.X + S, Tip.Y - S}; b = {Tip.X + S, Tip.Y + S}; break;
    }
    MoveTo(Tip);
    LineTo(a);
    MoveTo(Tip);
    LineTo(b);
  }

  // A head at P drawn twice: at P and one pixel back along the shaft (the
  // moved tip first for heads pointing down or left).
  void Head(TPoint P, THeadDir Dir, int S)
  {
    switch (Dir) {
      case hdDown: HeadStrokes({P.X, P.Y - 1}, Dir, S); HeadStrokes(P, Dir, S); break;
      case hdLeft: HeadStrokes({P.X + 1, P.Y}, Dir, S); HeadStrokes(P, Dir, S); break;
      case hdUp: HeadStrokes(P, Dir, S); HeadStrokes({P.X, P.Y + 1}, Dir, S); break;
      case hdRight: HeadStrokes(P, Dir, S); HeadStrokes({P.X - 1, P.Y}, Dir, S); break;
    }
  }
};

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

// The pen is a member and outlives this body, so its handler is cleared before it could call into
// a shape being destroyed.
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
  // Indexed by TAxisX, and the row below by TAxisY, so the order must match the enums. Right and
  // Bottom lie one past the last pixel, hence the - 1: a width of 65 from 0 with a margin of 8
  // gives 0, 8, 56 and 64.
  const std::array<int, 4> xs{rc.Left, rc.Left + m, rc.Right - 1 - m, rc.Right - 1};
  const std::array<int, 4> ys{rc.Top, rc.Top + m, rc.Bottom - 1 - m, rc.Bottom - 1};
  const auto at = [&](TArrowPlace P) { return TPoint{xs[P.X], ys[P.Y]}; };

  // A clear pen leaves out the heads as well as the shaft.
  if (FPen.Style() == psClear) return;
  // clDefault is resolved at each paint, so the arrow takes the window text colour of the style in
  // use at that time.
  const TColor color = FPen.Color() == clDefault ? GetSystemColor(StyleServices(this), clWindowText) : FPen.Color();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(color);
  TArrowStroker pen{canvas, std::max(1, ScaleValue(this, FPen.Width()))};

  const TArrowRoute& route = ArrowRoutes[FDirection];
  const TPoint start = at(route.Start);
  const TPoint end = at(route.End);
  if (!route.Bent) {
    pen.Line(start, end);
  } else {
    const TPoint corner = at(route.Corner);
    // Unit steps along each leg, and from the inside of the bend to the corner.
    const TPoint leg1{ArrowSign(corner.X - start.X), ArrowSign(corner.Y - start.Y)};
    const TPoint leg2{ArrowSign(end.X - corner.X), ArrowSign(end.Y - corner.Y)};
    // Each axis is moved along by one leg only, so the sign comes from leg1 if it moves there,
    // else from leg2 reversed. For adDownRight leg1 is (0, 1) and leg2 is (1, 0), which gives (-1,
    // 1), towards the lower left corner.
    const int fx = leg1.X != 0 ? leg1.X : -leg2.X;
    const int fy = leg1.Y != 0 ? leg1.Y : -leg2.Y;
    pen.MoveTo(start);
    // The leg stops short of the corner to leave room for the bend. With r = 0 the target lies one
    // step past the corner, so the corner pixel is set and the bend is square.
    pen.LineTo({corner.X - leg1.X * (r - 1), corner.Y - leg1.Y * (r - 1)});
    const TPoint q{corner.X - r * fx, corner.Y - r * fy};
    if (r == 1) {
      pen.Polyline({{q.X + fx, q.Y}, q});
    } else if (r > 1) {
      // For adDownRight with the corner at (8, 56) and r = 6, q is (14, 50). The first leg ends on
      // (8, 50), the second on (14, 56), and these strokes set (13, 55), (12, 55), (11, 54), (10,
      // 53), (9, 52) and (9, 51), which joins them.
      pen.Polyline({{q.X + fx, q.Y + fy * (r - 1)},
                    {q.X + 2 * fx, q.Y + fy * (r - 1)},
                    {q.X + fx * (r - 1), q.Y + 2 * fy},
                    {q.X + fx * (r - 1), q.Y}});
    }
    // The second leg runs from the end inward, because a stroke sets its start but not its end,
    // and the tip must be set.
    pen.MoveTo(end);
    pen.LineTo({corner.X + leg2.X * (r - 1), corner.Y + leg2.Y * (r - 1)});
  }
  if (FArrowHeads != ahNone) {
    const int s = ScaleValue(this, 5);
    pen.Head(end, route.EndHead, s);
    if (FArrowHeads == ahDouble) pen.Head(start, route.StartHead, s);
  }
}

// ---------------------------------------------------------------------------
// Stored designs

namespace {

// The position of a name is the enum value: reading casts the index and writing uses the value as
// the index.
constexpr std::array<const char*, 12> ArrowDirectionIdents{
    "adDown", "adDownLeft", "adDownRight", "adLeft", "adLeftDown", "adLeftUp",
    "adRight", "adRightDown", "adRightUp", "adUp", "adUpLeft", "adUpRight"};
constexpr std::array<const char*, 3> ArrowHeadsIdents{"ahNone", "ahSingle", "ahDouble"};

// The match is exact, case included; a name not in the list raises EReadError instead of falling
// back to a default.
template <class E, std::size_t N>
E ArrowReadIdent(TReader& R, const std::array<const char*, N>& Idents)
{
  const std::string ident = R.ReadIdent();
  for (std::size_t i = 0; i < N; ++i)
    if (ident == Idents[i]) return static_cast<E>(i);
  throw EReadError("Invalid property value: " + ident);
}

// The last argument of each call tells whether there is something to write. A value equal to the
// one tested is left out of the design, so a newly made shape must already hold ahSingle,
// adDownRight and 6 for it to load back unchanged. Reading goes through the setters, which repaint
// on a change.
void DefineArrowShape(TUiArrowShape& A, TFiler& Filer)
{
  Filer.DefineProperty(
      "ArrowHeads", [&A](TReader& R) { A.SetArrowHeads(ArrowReadIdent<TUiArrowShapeHeads>(R, ArrowHeadsIdents)); },
      [&A](TWriter& W) { W.WriteIdent(ArrowHeadsIdents[A.ArrowHeads()]); }, A.ArrowHeads() != ahSingle);
  Filer.DefineProperty(
      "Direction",
      [&A](TReader& R) { A.SetDirection(ArrowReadIdent<TUiArrowShapeDirection>(R, ArrowDirectionIdents)); },
      [&A](TWriter& W) { W.WriteIdent(ArrowDirectionIdents[A.Direction()]); }, A.Direction() != adDownRight);
  Filer.DefineProperty(
      "Radius", [&A](TReader& R) { A.SetRadius(static_cast<int>(R.ReadInteger())); },
      [&A](TWriter& W) { W.WriteInteger(A.Radius()); }, A.Radius() != 6);
}

}  // namespace

void UiArrowShapeInitialize()
{
  // Repeated calls do nothing, and as the flag is set before registering, so does a call made
  // during the registration.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterPropertiesOf<TUiArrowShape>(DefineArrowShape);
  UiRegisterControlClass<TUiArrowShape>("TUiArrowShape");
}
