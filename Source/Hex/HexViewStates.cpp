/*
 * Declares the stored properties of the hex views and the Go To dialog and gives new objects their
 * defaults. Static registrations add the comparison view's state and the dialog's state to the
 * state classes, while THexViewState serves as their shared base for views only and is not
 * registered itself.
 */
#include "HexViewStates.h"

// The defaults here are repeated as literals in the constructor, so a changed value has to be
// changed in both places. LeftRatio 500 on its scale of 0 to 1000 gives the left pane half.
constexpr auto THexViewState::Props()
{
  using S = THexViewState;
  return VtProps(
      VtIntsProp<&TVtPersistentParent::SetUInts>("ContextCount", S::ipContextCount).Default(16),
      VtIntsProp<&TVtPersistentParent::SetPosInts>("GroupByteCount", S::ipGroupByteCount).Default(8),
      VtIntsProp<&TVtPersistentParent::SetPosInts>("GroupCount", S::ipGroupCount).Default(1),
      VtBoolsProp("GroupCountDetect", S::ipGroupCountDetect).Default(true),
      VtIntsProp<&TVtPersistentParent::SetRatios>("LeftRatio", S::ipLeftRatio).Default(500),
      VtProp<&S::FLeftMRUSpecs>("LeftMRUSpecs"), VtProp<&S::FMRUFonts>("MRUFonts"),
      VtProp<&S::OverUnder, &S::SetOverUnder>("OverUnder").Default(false),
      VtBoolsProp("Overwriting", S::ipOverwriting).Default(false), VtProp<&S::FRightMRUSpecs>("RightMRUSpecs"),
      VtBoolsProp("ShowItemNum", S::ipShowItemNum).Default(true),
      VtProp<&S::ShowSpecInfo, &S::SetShowSpecInfo>("ShowSpecInfo").Default(true),
      VtBoolsProp("ShowThumbnail", S::ipShowThumbnail).Default(true),
      VtProp<&S::ShowToolbar, &S::SetShowToolbar>("ShowToolbar").Default(true),
      VtProp<&S::ShowWS, &S::SetShowWS>("ShowWS").Default(false));
}

constinit const TVtPersistentClassRec THexViewState::ClassRec =
    VtClassRec<THexViewState>("THexViewState", [] { return Props(); });
constinit const TVtPersistentClassRec THexCompareState::ClassRec = VtClassRec<THexCompareState>("THexCompareState");

constinit const TVtPersistentClassRec THexGoToState::ClassRec = VtClassRec<THexGoToState>("THexGoToState", [] {
  return VtProps(VtProp<&THexGoToState::Kind, &THexGoToState::SetKind>("Kind", HexGoToKindInfo).Default(gotoDec));
});

namespace {
const TPrefsClassRegistration<THexCompareState> HexCompareStateRegistration(GetStateClasses());
const TPrefsClassRegistration<THexGoToState> HexGoToStateRegistration(GetStateClasses());
}  // namespace

// The early return keeps an unchanged value from sending notices; otherwise the first notice goes
// out while Kind still returns the old value.
void THexGoToState::SetKind(THexGoToKind Value)
{
  if (FKind == Value) return;
  PropChanging(ipKind, true);
  FKind = Value;
  PropChanging(ipKind, false);
}

THexViewState::THexViewState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  // Counts this class's own slots: Booleans 10 to 13 make 4 and integers 14 to 17 make 4. A new
  // index has to fall inside its group for these differences to stay right.
  SetArrayLengths(ipShowThumbnail - ipGroupCountDetect + 1, 0, ipLeftRatio - ipContextCount + 1, 0);
  // ipOverwriting is left out because its default is false.
  for (std::int32_t i : {ipGroupCountDetect, ipShowItemNum, ipShowThumbnail}) SetBoolsEx(i, true);
  SetIntsEx(ipContextCount, 16);
  SetIntsEx(ipGroupByteCount, 8);
  SetIntsEx(ipGroupCount, 1);
  SetIntsEx(ipLeftRatio, 500);
}
