// What the views of tag sessions (the picture view's metadata tree, the
// media view's two tag trees) share about their tag rows: type-to-find on a
// row's name and its status-bar text, the font wheel, a value opened as a
// comparison of its own, and a row's place kept across a reload by its long
// name. Main thread only.
#pragma once

#include "DvTagMap.h"
#include "DvViews.h"
#include "LclTypes.h"
#include "VtClasses.h"

#include <string>

class TControl;
class TFileView;
class TSessionView;
class TUiStatusBar;

// Name starts with Typed, compared without regard to case (nothing typed:
// false).
bool TagRowNameMatches(const std::string& Name, const std::string& Typed);
// While Typed is not empty the bar shows "Searching for "..."" as simple
// text; empty, its panels again.
void TagSearchStatus(TUiStatusBar* Bar, const std::string& Typed);
// Shift+Control and the wheel over a tag tree change the view's display font
// size; true when it did.
bool TagFontWheel(TFileView& View, TControl* Tree, TShiftState Shift, int WheelDelta);
// A leaf row's values opened in a new tab: when GetHex answers true for a
// side, both sides' values go to a new comparison, each in a stream of its
// own (GetHexStream), the picture view class when PictureClass is given and
// the row is a picture (IsPicture), else the hex view's. False when nothing
// opened.
bool TagOpenValueComparison(TSessionView& View, TTagMapTree& Map, PVtNode Node, bool IsPicture,
                            TViewClass PictureClass);

// A row's place across a reload: its long name on Side, or on the other side
// (OtherSide set) when the row lacks Side.
struct TTagRowPlace {
  std::string LongName;
  bool OtherSide = false;
};
TTagRowPlace TagRowPlace(const TTagMapTree& Map, PVtNode Node, TFile2Side Side);
// The row of Place (on Side, mirrored when OtherSide), its ancestors made
// visible and expanded; nullptr when it is gone or stays hidden.
PVtNode TagRowFind(TTagMapTree& Map, const TTagRowPlace& Place, TFile2Side Side);
