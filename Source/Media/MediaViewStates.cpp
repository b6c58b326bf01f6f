/*
 * Gives the media state classes their class records and lists the properties a media view state
 * stores by name. The constructor and the property list form a pair: one sets the starting values,
 * the other names the same values as defaults. The compare and find states also register
 * themselves during static initialisation.
 */
#include "MediaViewStates.h"

constexpr auto TMediaViewState::Props()
{
  using S = TMediaViewState;
  return VtProps(VtIntsProp<&TVtPersistentParent::SetRatios>("LeftRatio", S::ipLeftRatio).Default(500),
                 VtProp<&S::FLeftMRUSpecs>("LeftMRUSpecs"), VtProp<&S::FMRUFonts>("MRUFonts"),
                 VtProp<&S::OverUnder, &S::SetOverUnder>("OverUnder").Default(false),
                 VtProp<&S::FRightMRUSpecs>("RightMRUSpecs"),
                 VtBoolsProp("ShowDetails", S::ipShowDetails).Default(true),
                 VtProp<&S::ShowSpecInfo, &S::SetShowSpecInfo>("ShowSpecInfo").Default(true),
                 VtProp<&S::ShowToolbar, &S::SetShowToolbar>("ShowToolbar").Default(true),
                 VtProp<&S::ShowWS, &S::SetShowWS>("ShowWS").Default(false));
}

constinit const TVtPersistentClassRec TMediaViewState::ClassRec =
    VtClassRec<TMediaViewState>("TMediaViewState", [] { return Props(); });
constinit const TVtPersistentClassRec TMediaCompareState::ClassRec =
    VtClassRec<TMediaCompareState>("TMediaCompareState");
constinit const TVtPersistentClassRec TMediaFindState::ClassRec = VtClassRec<TMediaFindState>("TMediaFindState");

namespace {
const TPrefsClassRegistration<TMediaCompareState> MediaCompareStateRegistration(GetStateClasses());
const TPrefsClassRegistration<TMediaFindState> MediaFindStateRegistration(GetStateClasses());
}  // namespace

TMediaViewState::TMediaViewState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  // Adds one Boolean and one integer slot, which must exist before the next two lines fill them.
  SetArrayLengths(1, 0, 1, 0);
  SetBoolsEx(ipShowDetails, true);
  // Half of the 0 to 1000 range; keep it equal to the Default given for LeftRatio.
  SetIntsEx(ipLeftRatio, 500);
}
