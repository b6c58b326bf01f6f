// The strip of sheet tabs at the bottom of the table comparison view: tabs
// hang from a line along the top edge, each as wide as its caption and image,
// the active one in the window colour drawn over its neighbours; two scroll
// buttons, one at each end, page through tabs that do not fit. Drawn, never
// focused.
//
// Tab indexes given to the accessors, TabDelete and SetActiveTabIndex are
// checked: outside 0..TabCount-1 (TabInsert: 0..TabCount) they raise
// EListError. A strip freed by its own OnChange stops handling the click.
#pragma once

#include "LclClasses.h"
#include "LclImageList.h"
#include "UiControls.h"
#include "UiDrawnStrip.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TUiTabFooterTab {
  int ImageIndex = -1;
  std::string Text;
  int Width = 0;  // measured
};

// Scoped: the font pitch has an fpDefault of its own.
enum class TUiTabFooterHitPart : std::uint8_t { fpDefault, fpScrollBtn };
using TUiTabFooterHitSide = TUiStripHitSide;
using TUiTabFooterHitData = TUiStripHitData<TUiTabFooterHitPart, TUiTabFooterHitPart::fpScrollBtn>;

class TUiTabFooter : public TUiDrawnStrip<TUiCustomControl> {
public:
  explicit TUiTabFooter(TComponent* AOwner);
  ~TUiTabFooter() override;

  int TabCount() const { return static_cast<int>(FTabs.size()); }
  int ActiveTabIndex() const { return FActiveTabIndex; }
  // Brings Index into view (as the last whole tab when it lies right of the
  // visible ones); fires nothing.
  void SetActiveTabIndex(int Index);
  int FirstTab() const { return FFirstTab; }
  int VisibleTabs() const { return FVisibleTabs; }
  int ScrollBtnWidth() const { return FScrollBtnWidth; }
  int PopupTabIndex() const { return FPopupTabIndex; }
  const TUiTabFooterHitData& HotHit() const { return FHotHit; }
  const TUiTabFooterHitData& DownHit() const { return FDownHit; }

  int ScrollImageIndex(TUiTabFooterHitSide Side) const { return FScrollImageIndex[Side & 1]; }
  void SetScrollImageIndex(TUiTabFooterHitSide Side, int ImageIndex);

  // Index may be TabCount (the end). The first tab of an empty strip becomes
  // active without OnChange.
  void TabInsert(int Index, int ImageIndex, const std::string& Text);
  void TabDelete(int Index);
  const std::string& TabText(int Index) const { return Tab(Index).Text; }
  void SetTabText(int Index, const std::string& Text);
  int TabImageIndex(int Index) const { return Tab(Index).ImageIndex; }
  void SetTabImageIndex(int Index, int ImageIndex);
  int TabWidth(int Index) const { return Tab(Index).Width; }

  // Full: the client height; else 1 pixel shorter, an inactive tab 2, and
  // the active one's top 1 lower.
  TRect TabRect(int Index, bool Full = true) const;
  TRect ScrollBtnRect(TUiTabFooterHitSide Side) const;
  bool ScrollBtnEnabled(TUiTabFooterHitSide Side) const;
  void HitTest(int X, int Y, TUiTabFooterHitData& Hit) const;
  void InvalidateTab(int Index);
  // Scrolls by Delta tabs, never past the position where the last tabs fill
  // the area (a tab wider than the area alone at the end); 0 re-measures.
  void CmdScrollBy(int Delta);
  // Measures tab Index (-1: all of them) and re-measures the scroll range.
  void UpdateTabWidths(int Index);

  TNotifyEvent OnChange;
  TNotifyEvent OnScroll;
  void ClearEvents() override;

  void DoPaint() override;
  void DoResize() override;
  void DoChangeScale(int M, int D, bool ADpiChange) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseLeave() override;
  void Click() override;
  void DoContextPopup(TPoint MousePos, bool& Handled) override;
  void WMLButtonUp(TLMMouse& Message) override;
  void CMFontChanged(TLMessage& Message) override;
  void CMHintShow(TCMHintShow& Message) override;

private:
  TUiTabFooterTab& Tab(int Index) { return UiCheckedItem(FTabs, Index, "Tab"); }
  const TUiTabFooterTab& Tab(int Index) const { return UiCheckedItem(FTabs, Index, "Tab"); }
  void CheckTabIndex(int Index) const { UiCheckIndex(Index, TabCount(), "Tab"); }
  int MeasureTab(const TUiTabFooterTab& Tab);
  int ScrollArea() const;
  // The number of tabs from First on (backwards from the last when
  // Backwards) whose widths fit in the area.
  int FittingTabs(int First, bool Backwards) const;
  void UpdateScrollBtnWidth();
  void CancelMode() override;
  // The scroll buttons and tabs are measured again.
  void ImageListChanged() override;
  void InvalidateScrollBtn(TUiTabFooterHitSide Side);
  void RepaintHit(const TUiTabFooterHitData& Hit);
  void DrawTab(int Index);
  void DrawScrollBtn(TUiTabFooterHitSide Side);

  std::vector<TUiTabFooterTab> FTabs;
  int FActiveTabIndex = -1;
  int FFirstTab = 0;
  int FVisibleTabs = 1;
  int FScrollBtnWidth = 8;
  int FScrollImageIndex[2] = {-1, -1};
  int FPopupTabIndex = -1;
  TUiTabFooterHitData FHotHit;
  TUiTabFooterHitData FDownHit;
  TPoint FUpPos;
  TUiAliveFlag FAlive;  // last, so it turns false before the other members go
};
