// A drawn arrow for illustrations: straight or bent once, with no head, one
// at the end or one at each end, between the edges of its area.
//
// The first leg runs along the left (or right) edge, or the top (or bottom)
// edge, a margin of 8 design pixels inside; a straight arrow and the second
// leg reach the far edge. The bend is a bevel one pixel inside the angle,
// Radius design pixels from the corner (none below 1). Everything is drawn
// without anti-aliasing in the pen (clDefault: the theme's window text).
#pragma once

#include "LclGraphics.h"
#include "UiControls.h"

#include <cstdint>

// A single word is a straight arrow; two words name the first leg and then
// the turn (adDownRight: down, then right).
enum TUiArrowShapeDirection : std::uint8_t {
  adDown, adDownLeft, adDownRight, adLeft, adLeftDown, adLeftUp,
  adRight, adRightDown, adRightUp, adUp, adUpLeft, adUpRight
};

// ahSingle: a head at the end; ahDouble: heads at both ends.
enum TUiArrowShapeHeads : std::uint8_t { ahNone, ahSingle, ahDouble };

// A pen whose colour starts as clDefault and which tells OnChange when a
// value set through it differs.
class TUiArrowShapePen : public TPen {
public:
  TUiArrowShapePen();

  void SetColor(TColor Value);
  void SetWidth(int Value);
  void SetStyle(TPenStyle Value);
  void SetMode(TPenMode Value);
  // Takes every value of Source; OnChange once when anything differed.
  void Assign(const TPen& Source);

  TNotifyEvent OnChange;

private:
  void Changed();
};

class TUiArrowShape : public TUiGraphicControl {
public:
  // 65 x 65, adDownRight, ahSingle, radius 6; opaque.
  explicit TUiArrowShape(TComponent* AOwner);
  ~TUiArrowShape() override;

  TUiArrowShapeHeads ArrowHeads() const { return FArrowHeads; }
  void SetArrowHeads(TUiArrowShapeHeads Value);
  TUiArrowShapeDirection Direction() const { return FDirection; }
  void SetDirection(TUiArrowShapeDirection Value);
  // Changes of the owned pen repaint.
  TUiArrowShapePen& Pen() { return FPen; }
  // Copies Value into the owned pen.
  void SetPen(const TPen& Value) { FPen.Assign(Value); }
  // Design pixels.
  int Radius() const { return FRadius; }
  void SetRadius(int Value);

  void DoPaint() override;

private:
  TUiArrowShapeHeads FArrowHeads = ahSingle;
  TUiArrowShapeDirection FDirection = adDownRight;
  TUiArrowShapePen FPen;
  int FRadius = 6;

  void PenChange(void* Sender);
};

// Once per process (called by UiInitialize): the class for stored designs.
void UiArrowShapeInitialize();
