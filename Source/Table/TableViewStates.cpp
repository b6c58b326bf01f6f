/*
 * Publishes the table views' state as named properties with defaults, and enters the find and
 * comparison states in the list of state classes while static objects are initialised. The
 * constructor sizes the arrays behind the indexed properties and fills in the same defaults that
 * Props declares, so the two must change together.
 */
#include "TableViewStates.h"

constexpr auto TTableViewState::Props()
{
  using S = TTableViewState;
  return VtProps(VtBoolsProp("DetailsColDetectSize", S::ipDetailsColDetectSize).Default(false),
                 VtIntsProp<&TVtPersistentParent::SetRatios>("LeftRatio", S::ipLeftRatio).Default(500),
                 VtProp<&S::FLeftMRUSpecs>("LeftMRUSpecs"), VtProp<&S::FMRUFonts>("MRUFonts"),
                 VtProp<&S::OverUnder, &S::SetOverUnder>("OverUnder").Default(false),
                 VtProp<&S::FRightMRUSpecs>("RightMRUSpecs"),
                 VtBoolsProp("ShowDetails", S::ipShowDetails).Default(true),
                 VtBoolsProp("ShowDetailsWS", S::ipShowDetailsWS).Default(true),
                 VtBoolsProp("ShowItemNum", S::ipShowItemNum).Default(true),
                 VtProp<&S::ShowSpecInfo, &S::SetShowSpecInfo>("ShowSpecInfo").Default(true),
                 VtBoolsProp("ShowThumbnail", S::ipShowThumbnail).Default(true),
                 VtProp<&S::ShowToolbar, &S::SetShowToolbar>("ShowToolbar").Default(true),
                 VtProp<&S::ShowWS, &S::SetShowWS>("ShowWS").Default(false));
}

constinit const TVtPersistentClassRec TTableViewState::ClassRec =
    VtClassRec<TTableViewState>("TTableViewState", [] { return Props(); });
constinit const TVtPersistentClassRec TTableCompareState::ClassRec =
    VtClassRec<TTableCompareState>("TTableCompareState");

constinit const TVtPersistentClassRec TTableFindState::ClassRec = VtClassRec<TTableFindState>("TTableFindState", [] {
  return VtProps(VtBoolsProp("Replace", ipReplace).Default(false), VtProp<&TTableFindState::FReplaceItems>("ReplaceItems"));
});

namespace {
const TPrefsClassRegistration<TTableFindState> TableFindStateRegistration(GetStateClasses());
const TPrefsClassRegistration<TTableCompareState> TableCompareStateRegistration(GetStateClasses());
}  // namespace

TTableViewState::TTableViewState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  // Five Booleans, ipDetailsColDetectSize to ipShowThumbnail (14 - 10 + 1), and one integer,
  // LeftRatio. The arrays get their lengths before the calls below set values in them. A new
  // Boolean has to go inside that range of the enum, or the count misses it.
  SetArrayLengths(ipShowThumbnail - ipDetailsColDetectSize + 1, 0, 1, 0);
  // DetailsColDetectSize is left out because its declared default is false.
  for (std::int32_t i : {ipShowDetails, ipShowDetailsWS, ipShowItemNum, ipShowThumbnail}) SetBoolsEx(i, true);
  SetIntsEx(ipLeftRatio, 500);
}
