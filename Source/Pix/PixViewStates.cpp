/*
 * Publishes the picture view settings as named properties and keeps their integers in range. The
 * constructor sizes the integer storage and stores the starting values. Later writes through
 * SetInts are clamped before the base class stores them.
 */
#include "PixViewStates.h"

#include <algorithm>

constexpr auto TPixViewState::Props()
{
  using S = TPixViewState;
  // These defaults repeat the numbers the constructor stores, such as 500 for the ratios. Change
  // both together, or a new object no longer starts at its declared default.
  return VtProps(
      VtIntsProp<&TVtPersistentParent::SetRatios>("CenterRatio", S::ipCenterRatio).Default(500),
      VtIntsProp<&TVtPersistentParent::SetRatios>("LeftRatio", S::ipLeftRatio).Default(500),
      VtProp<&S::FLeftMRUSpecs>("LeftMRUSpecs"), VtProp<&S::FMRUFonts>("MRUFonts"),
      VtProp<&S::OverUnder, &S::SetOverUnder>("OverUnder").Default(false),
      VtProp<&S::FRightMRUSpecs>("RightMRUSpecs"),
      VtProp<&S::ShowSpecInfo, &S::SetShowSpecInfo>("ShowSpecInfo").Default(true),
      VtProp<&S::ShowToolbar, &S::SetShowToolbar>("ShowToolbar").Default(true),
      VtProp<&S::ShowWS, &S::SetShowWS>("ShowWS").Default(false),
      VtIntsProp<&TVtPersistentParent::SetRatios>("TagLeftRatio", S::ipTagLeftRatio).Default(500),
      VtIntsProp<&TVtPersistentParent::SetPosInts>("TagWidth", S::ipTagWidth).Default(200),
      VtIntsProp<&TVtPersistentParent::SetInts>("ZoomPct", S::ipZoomPct).Default(100));
}

constinit const TVtPersistentClassRec TPixViewState::ClassRec =
    VtClassRec<TPixViewState>("TPixViewState", [] { return Props(); });
constinit const TVtPersistentClassRec TPixCompareState::ClassRec = VtClassRec<TPixCompareState>("TPixCompareState");

namespace {
const TPrefsClassRegistration<TPixCompareState> PixCompareStateRegistration(GetStateClasses());
}  // namespace

TPixViewState::TPixViewState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  // The indexes run from ipCenterRatio to ipZoomPct inclusive, hence the + 1: five integers.
  SetArrayLengths(0, 0, ipZoomPct - ipCenterRatio + 1, 0);
  for (std::int32_t i : {ipCenterRatio, ipLeftRatio, ipTagLeftRatio}) SetIntsEx(i, 500);
  SetIntsEx(ipTagWidth, 200);
  SetIntsEx(ipZoomPct, 100);
}

void TPixViewState::SetInts(std::int32_t Index, std::int32_t Value)
{
  // A ZoomPct of 5000 is stored as 2000, a TagWidth of 0 as 1 and a ratio of 1200 as 1000.
  if (Index == ipZoomPct) Value = std::clamp(Value, ZoomPctMin, ZoomPctMax);
  else if (Index == ipTagWidth) Value = std::max(Value, 1);
  else if (Index >= ipCenterRatio && Index <= ipTagLeftRatio) Value = std::clamp(Value, 0, 1000);
  TVtPersistentOf::SetInts(Index, Value);
}
