/*
 * Holds the view settings of a picture comparison and opens them to access by index as well as by
 * name. The named setters go through SetField, which hands index and field to the common property
 * helper; SetInts converts a plain integer to the field's type and calls those same setters, so
 * the clamping applies either way.
 */
#include "PixSessionState.h"

#include "VtPersistent.h"

#include <algorithm>

constinit const TFileSessionStateClassRec TPixSessionState::ClassRec{
    VtClassRecInit<TPixSessionState>("TPixSessionState", [] {
      using S = TPixSessionState;
      return VtProps(VtProp<&S::CompareTags, &S::SetCompareTags>("CompareTags").Default(true),
                     VtProp<&S::DiffMode, &S::SetDiffMode>("DiffMode", PixDiffModeInfo).Default(diffTolerance),
                     VtProp<&S::Ghost, &S::SetGhost>("Ghost").Default(true),
                     VtProp<&S::Tolerance, &S::SetTolerance>("Tolerance").Default(S::ToleranceDefault));
    }),
    true};

constinit const TFileSessionStateClassRec TPixCompareSessionState::ClassRec{
    VtClassRecInit<TPixCompareSessionState>("TPixCompareSessionState"), true};

TPixSessionState::TPixSessionState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner) {}

void TPixSessionState::SetTolerance(std::int32_t Value) { SetField(ipTolerance, FTolerance, std::clamp(Value, 0, 255)); }

std::int32_t TPixSessionState::GetInts(std::int32_t Index) const
{
  switch (Index) {
    case ipCompareTags: return FCompareTags;
    case ipGhost: return FGhost;
    // Index 9 reads slot 9 - 7 = 2, pscSame; the four indexes and TPixStateColor have to keep the
    // same order.
    case ipBGColor: case ipSigDiffColor: case ipSameColor: case ipSimilarColor: return FColors[Index - ipBGColor];
    case ipTolerance: return FTolerance;
    case ipDiffMode: return FDiffMode;
    default: return Ints(Index);
  }
}

void TPixSessionState::SetInts(std::int32_t Index, std::int32_t Value)
{
  switch (Index) {
    // Any nonzero value counts as true.
    case ipCompareTags: SetCompareTags(Value != 0); break;
    case ipGhost: SetGhost(Value != 0); break;
    case ipBGColor: case ipSigDiffColor: case ipSameColor: case ipSimilarColor:
      SetStateColor(static_cast<TPixStateColor>(Index - ipBGColor), Value);
      break;
    case ipTolerance: SetTolerance(Value); break;
    // Clamped before the cast so that the mode is always a named one: 7 becomes diffBlend, -1
    // becomes diffTolerance.
    case ipDiffMode: SetDiffMode(static_cast<TPixDiffMode>(std::clamp(Value, 0, static_cast<int>(diffBlend)))); break;
    default: TVtPersistentOf::SetInts(Index, Value);
  }
}

bool TPixSessionState::PropModified(std::int32_t Index) const
{
  if (Index >= ipBGColor && Index <= ipSimilarColor) return false;
  return TVtPersistentOf::PropModified(Index);
}
