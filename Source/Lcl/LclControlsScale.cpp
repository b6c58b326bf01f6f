// Rescaling: ChangeScale(M, D) multiplies bounds, constraints and border
// spacing by M / D through MulDiv (fonts only when ChangeScaleScalesFonts);
// AutoAdjustLayout turns a change of resolution into proportions and hands
// them to DoAutoAdjustLayout. A parent holds its alignment until all its
// children are scaled, so anchors keep their scaled distances.
#include "LclControls.h"

#include "LclControlsFont.h"
#include "VtScopeGuard.h"

#include <cmath>

namespace {
// Rounds to nearest, halves away from zero: 5 at 1.5 gives 8, -5 gives -8.
int Scaled(int Value, double Proportion) { return static_cast<int>(std::lround(Value * Proportion)); }
}  // namespace

void TControlBorderSpacing::AutoAdjustLayout(double XProportion, double YProportion)
{
  FLeft = Scaled(FLeft, XProportion);
  FRight = Scaled(FRight, XProportion);
  FTop = Scaled(FTop, YProportion);
  FBottom = Scaled(FBottom, YProportion);
  // One value serves all four sides, so it follows the horizontal proportion: with 1.0 across and
  // 1.5 down it stays as it is.
  FAround = Scaled(FAround, XProportion);
}

void TSizeConstraints::AutoAdjustLayout(double XProportion, double YProportion)
{
  FMinWidth = Scaled(FMinWidth, XProportion);
  FMaxWidth = Scaled(FMaxWidth, XProportion);
  FMinHeight = Scaled(FMinHeight, YProportion);
  FMaxHeight = Scaled(FMaxHeight, YProportion);
}

void TControl::ChangeScale(int M, int D)
{
  if (M == D) return;
  // The limits are scaled before SetBounds at the end, so the new size is held against the new
  // limits.
  TSizeConstraints& k = *FConstraints;
  k.FMinWidth = MulDiv(k.FMinWidth, M, D);
  k.FMaxWidth = MulDiv(k.FMaxWidth, M, D);
  k.FMinHeight = MulDiv(k.FMinHeight, M, D);
  k.FMaxHeight = MulDiv(k.FMaxHeight, M, D);
  TControlBorderSpacing& sp = *FBorderSpacing;
  sp.FLeft = MulDiv(sp.FLeft, M, D);
  sp.FTop = MulDiv(sp.FTop, M, D);
  sp.FRight = MulDiv(sp.FRight, M, D);
  sp.FBottom = MulDiv(sp.FBottom, M, D);
  sp.FAround = MulDiv(sp.FAround, M, D);
  if (ChangeScaleScalesFonts) LclScaleFont(*FFont, M, D);
  SetBounds(MulDiv(FLeft, M, D), MulDiv(FTop, M, D), MulDiv(FWidth, M, D), MulDiv(FHeight, M, D));
}

void TWinControl::ChangeScale(int M, int D)
{
  if (M == D) return;
  DisableAlign();
  // Runs on every way out, after FAlignPending is set below, so EnableAlign does one ReAlign
  // unless an outer DisableAlign still holds.
  const auto enable = VtOnScopeExit([&] { EnableAlign(); });
  TControl::ChangeScale(M, D);
  // Loops over a copy, so a change to FControls during a child's scaling cannot upset the
  // iteration.
  for (TControl* child : std::vector<TControl*>(FControls)) child->ChangeScale(M, D);
  FAlignPending = true;
}

void TControl::AutoAdjustLayout(TLayoutAdjustmentPolicy Mode, int FromPPI, int ToPPI, int OldFormWidth,
    int NewFormWidth)
{
  // 1.0 leaves an axis alone, also when a resolution or width passed in is zero or negative.
  double x = 1.0, y = 1.0;
  switch (Mode) {
    case lapDefault:
    case lapAutoAdjustForDPI:
      if (FromPPI > 0 && ToPPI > 0) x = y = static_cast<double>(ToPPI) / FromPPI;
      break;
    case lapAutoAdjustWithoutHorizontalScrolling:
      if (FromPPI > 0 && ToPPI > 0) y = static_cast<double>(ToPPI) / FromPPI;
      // Width follows the form, height the resolution: 800 to 1000 wide gives x = 1.25, 96 to 144
      // PPI gives y = 1.5.
      if (OldFormWidth > 0 && NewFormWidth > 0) x = static_cast<double>(NewFormWidth) / OldFormWidth;
      break;
    case lapFixedLayout:
      return;
  }
  // The exact comparison is enough, as dividing equal integers gives exactly 1.0.
  if (x == 1.0 && y == 1.0) return;
  DoAutoAdjustLayout(Mode, x, y);
}

void TControl::DoAutoAdjustLayout(TLayoutAdjustmentPolicy /*Mode*/, double XProportion, double YProportion)
{
  FBorderSpacing->AutoAdjustLayout(XProportion, YProportion);
  FConstraints->AutoAdjustLayout(XProportion, YProportion);
  SetBounds(Scaled(FLeft, XProportion), Scaled(FTop, YProportion), Scaled(FWidth, XProportion),
      Scaled(FHeight, YProportion));
}

void TWinControl::DoAutoAdjustLayout(TLayoutAdjustmentPolicy Mode, double XProportion, double YProportion)
{
  DisableAlign();
  const auto enable = VtOnScopeExit([&] { EnableAlign(); });
  TControl::DoAutoAdjustLayout(Mode, XProportion, YProportion);
  // Children take the finished proportions directly, so Mode is turned into numbers just once, at
  // the control where the call began.
  for (TControl* child : std::vector<TControl*>(FControls)) child->DoAutoAdjustLayout(Mode, XProportion, YProportion);
  FAlignPending = true;
}
