#include "ViewTagTree.h"

#include "DvTagSession.h"
#include "DvViews.h"
#include "UiStatusBar.h"
#include "UiUtils.h"
#include "ViewFile.h"
#include "ViewSession.h"
#include "VtFileFilters.h"
#include "VtFormat.h"

#include <array>
#include <memory>
#include <mutex>

bool TagRowNameMatches(const std::string& Name, const std::string& Typed)
{
  return !Typed.empty() && Name.size() >= Typed.size() && VtAnsiSameText(Name.substr(0, Typed.size()), Typed);
}

void TagSearchStatus(TUiStatusBar* Bar, const std::string& Typed)
{
  if (!Bar) return;
  if (Typed.empty()) {
    Bar->SetSimplePanel(false);
    return;
  }
  Bar->SetSimpleText(Format(VtLoadResString(SFindingDesc), {Typed}));
  Bar->SetSimplePanel(true);
}

bool TagFontWheel(TFileView& View, TControl* Tree, TShiftState Shift, int WheelDelta)
{
  const TShiftState mods = Shift * TShiftState{ssShift, ssCtrl, ssAlt, ssMeta};
  if (mods != TShiftState{ssShift, ssCtrl}) return false;
  View.DisplayFontInc(-UiWheelScrollAmt(Tree, WheelDelta));
  return true;
}

bool TagOpenValueComparison(TSessionView& View, TTagMapTree& Map, PVtNode Node, bool IsPicture,
                            TViewClass PictureClass)
{
  if (!Node || !TVtMapTree::IsLeaf(Node) || !HexCompareSessionClass) return false;
  // Each side's value in a stream of its own: the tag side keeps its own
  // streams and values.
  std::array<std::unique_ptr<TStream>, 2> values;
  std::array<std::string, 2> captions;
  bool any = false;
  {
    const std::scoped_lock lock(Map.Session().LockObject());
    for (TFile2Side side : {fsLeft, fsRight}) {
      values[side] = Map.GetHexStream(Node, side, captions[side]);
      any |= values[side] != nullptr;
    }
  }
  if (!any) return false;
  TViewClass viewClass = IsPicture ? PictureClass : nullptr;
  if (!viewClass) viewClass = GetSessionViewClass(HexCompareSessionClass);
  if (!viewClass) return false;
  auto* view = dynamic_cast<TSessionView*>(View.AddTab(viewClass));
  auto* target = view ? dynamic_cast<TFileSession*>(view->Session()) : nullptr;
  if (!target) return false;
  target->New(nullptr);
  for (TFile2Side side : {fsLeft, fsRight})
    if (TFileContent* con = target->GetCon(side)) con->InitHex(std::move(values[side]), captions[side]);
  view->SessionChanged();
  return true;
}

TTagRowPlace TagRowPlace(const TTagMapTree& Map, PVtNode Node, TFile2Side Side)
{
  TTagRowPlace place;
  if (!Node) return place;
  place.LongName = Map.GetConLongNames(Node, Side);
  if (place.LongName.empty()) {
    place.LongName = Map.GetConLongNames(Node, Side == fsLeft ? fsRight : fsLeft);
    place.OtherSide = !place.LongName.empty();
  }
  return place;
}

PVtNode TagRowFind(TTagMapTree& Map, const TTagRowPlace& Place, TFile2Side Side)
{
  if (Place.LongName.empty()) return nullptr;
  PVtNode node = Map.NodeOf(Place.OtherSide ? (Side == fsLeft ? fsRight : fsLeft) : Side, Place.LongName);
  if (!node) return nullptr;
  if (!TVtMapTree::Visible(node))
    for (PVtNode p = TVtMapTree::Parent(node); p && p != Map.Root(); p = TVtMapTree::Parent(p)) {
      Map.SetVisible(p, true);
      Map.SetExpanded(p, true);
    }
  return TVtMapTree::Visible(node) ? node : nullptr;
}
