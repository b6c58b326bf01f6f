/*
 * Registers the picture colours as a persistent class of the colours file and hands out the
 * instance reached through ColorsManager.
 */
#include "PixColors.h"

#include "VtPersistent.h"
#include "VtException.h"

constinit const TVtPersistentClassRec TPixColors::ClassRec = VtClassRec<TPixColors>("TPixColors", [] {
  return VtProps(VtColorsProp("BGColor", ipBGColor).Default(BGColorDefault),
                 VtColorsProp("DiffColor", ipDiffColor).Default(DiffColorDefault),
                 VtColorsProp("SameColor", ipSameColor).Default(SameColorDefault),
                 VtBoolsProp("ShowCheckerboard", ipShowCheckerboard).Default(true),
                 VtColorsProp("SimilarColor", ipSimilarColor).Default(SimilarColorDefault));
});

TPixColors::TPixColors(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  // The lengths are set first because the setters below store into these arrays: one boolean at
  // index 0, then four colours at indexes 1 to 4.
  SetArrayLengths(1, 4, 0, 0);
  SetBoolsEx(ipShowCheckerboard, true);
  SetColorsEx(ipBGColor, BGColorDefault);
  SetColorsEx(ipDiffColor, DiffColorDefault);
  SetColorsEx(ipSameColor, SameColorDefault);
  SetColorsEx(ipSimilarColor, SimilarColorDefault);
}

namespace {

const TPrefsClassRegistration<TPixColors> PixColorsRegistration(GetColorsClasses());

}  // namespace

TPixColors& GetPixColors()
{
  // Tested here because the return below dereferences the ColorsManager pointer.
  if (!ColorsManager) throw EVtAssertionFailed("The picture colours were asked for before the colours manager exists");
  return GetInstance<TPixColors>(*ColorsManager);
}
