// The strip of document tabs across the top of a main window: one tab per
// open view, all tabs one width (75..250 scaled), a close button on every tab,
// a middle click closes too, two scroll buttons at the right end page through
// tabs that do not fit, and tabs are dragged within a strip or into another
// strip through the drag manager. Drawn, never focused.
//
// Tab indexes given to the accessors, TabDelete, TabMove, TabClose and
// TabActivate are checked: outside 0..TabCount-1 they raise EListError.
// A strip freed by its own OnTabClose or OnChange stops handling the click.
#pragma once

#include "LclClasses.h"
#include "LclImageList.h"
#include "UiControls.h"
#include "UiDrawnStrip.h"
#include "UiImgList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TUiTabHeaderTab {
  int ImageIndex = -1;
  int OverlayIndex = -1;
  std::string PostText;
  std::intptr_t Tag = 0;
  std::string Text;
};

enum TUiTabHeaderHitPart : std::uint8_t { hpDefault, hpCloseBtn, hpScrollBtn };
using TUiTabHeaderHitSide = TUiStripHitSide;
using TUiTabHeaderHitData = TUiStripHitData<TUiTabHeaderHitPart, hpScrollBtn>;

class TUiTabHeader;

// The tabs as strings: Text, ImageIndex, OverlayIndex, Tag, PostText joined by
// VtFieldsToStr (-1 images and a 0 tag as empty fields). Insert reads the
// numbers with those defaults, so a malformed item gives a plain tab.
class TUiTabHeaderStrings : public TStrings {
public:
  explicit TUiTabHeaderStrings(TUiTabHeader* AHeader) : FHeader(AHeader) {}
  void Insert(int Index, const std::string& S) override;
  void Delete(int Index) override;
  void Clear() override;

protected:
  std::string Get(int Index) const override;
  int GetCount() const override;

private:
  TUiTabHeader* FHeader;
};

using TUiTabHeaderTabCloseEvent = TVtMethodEvent<int, bool&>;
using TUiTabHeaderTabDragOverEvent = TVtMethodEvent<void*, int, TDragState, bool&>;
using TUiTabHeaderTabDragDropEvent = TVtMethodEvent<void*, int>;

class TUiTabHeader : public TUiDrawnStrip<TUiCustomControl> {
public:
  explicit TUiTabHeader(TComponent* AOwner);
  ~TUiTabHeader() override;

  int TabCount() const { return static_cast<int>(FTabs.size()); }
  int ActiveTabIndex() const { return FActiveTabIndex; }
  // Brings Index into view (as the last whole tab when it lies right of the
  // visible ones); fires nothing.
  void SetActiveTabIndex(int Index);
  int TabWidth() const { return FTabWidth; }
  int FirstTab() const { return FFirstTab; }
  int VisibleTabs() const { return FVisibleTabs; }
  bool ScrollButtonsVisible() const { return FScrollButtonsVisible; }
  int PopupTabIndex() const { return FPopupTabIndex; }
  const TUiTabHeaderHitData& HotHit() const { return FHotHit; }
  const TUiTabHeaderHitData& DownHit() const { return FDownHit; }

  TUiTabHeaderStrings& TabStrings() { return *FTabStrings; }
  // Copies Value's items through the tab strings.
  void SetTabStrings(TStrings* Value) { FTabStrings->Assign(Value); }

  // Index may be TabCount (the end).
  void TabInsert(int Index);
  void TabDelete(int Index);
  void TabClear();
  void TabMove(int FromIndex, int ToIndex);
  // Asks OnTabClose; when allowed and Index is active activates the next tab
  // (else the previous) and deletes Index. Answers whether it was allowed.
  bool TabClose(int Index);
  // SetActiveTabIndex and OnChange, nothing when Index is active already.
  void TabActivate(int Index);

  const std::string& TabText(int Index) const { return Tab(Index).Text; }
  void SetTabText(int Index, const std::string& Value);
  const std::string& TabPostText(int Index) const { return Tab(Index).PostText; }
  void SetTabPostText(int Index, const std::string& Value);
  int TabImageIndex(int Index) const { return Tab(Index).ImageIndex; }
  void SetTabImageIndex(int Index, int Value);
  int TabOverlayIndex(int Index) const { return Tab(Index).OverlayIndex; }
  void SetTabOverlayIndex(int Index, int Value);
  std::intptr_t TabTag(int Index) const { return Tab(Index).Tag; }
  void SetTabTag(int Index, std::intptr_t Value) { Tab(Index).Tag = Value; }

  TRect TabRect(int Index);
  TRect CloseBtnRect(int Index);
  TRect ScrollBtnRect(TUiTabHeaderHitSide Side);
  bool ScrollBtnEnabled(TUiTabHeaderHitSide Side) const;
  void HitTest(int X, int Y, TUiTabHeaderHitData& Hit);
  // Where a drop at X goes: past the last tab TabCount-1 for this strip,
  // TabCount for another source.
  int DragTabIndex(void* Source, int X) const;
  void InvalidateTab(int Index);
  void InvalidateCloseBtn(int Index);
  void InvalidateScrollBtn(TUiTabHeaderHitSide Side);

  // The one-width layout; returns to the first tab.
  void TabsResize();

  TNotifyEvent OnChange;
  TUiTabHeaderTabCloseEvent OnTabClose;
  TUiTabHeaderTabDragOverEvent OnTabDragOver;
  TUiTabHeaderTabDragDropEvent OnTabDragDrop;
  TMouseEvent OnDezedaTabsMouseDown;
  TNotifyEvent OnDezedaTabsDblClick;

  void DoPaint() override;
  void DoResize() override;
  void DoChangeScale(int M, int D, bool ADpiChange) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseLeave() override;
  void Click() override;
  void DblClick() override;
  void DoContextPopup(TPoint MousePos, bool& Handled) override;
  void DragOver(void* Source, int X, int Y, TDragState State, bool& Accept) override;
  void DragDrop(void* Source, int X, int Y) override;
  void WMLButtonUp(TLMMouse& Message) override;
  void WMLButtonDblClk(TLMMouse& Message) override;
  void CMHintShow(TCMHintShow& Message) override;
  void CMStyleChanged(TLMessage& Message) override;

private:
  TUiTabHeaderTab& Tab(int Index) { return UiCheckedItem(FTabs, Index, "Tab"); }
  const TUiTabHeaderTab& Tab(int Index) const { return UiCheckedItem(FTabs, Index, "Tab"); }
  void CheckTabIndex(int Index) const { UiCheckIndex(Index, TabCount(), "Tab"); }
  void CancelMode() override;
  void FetchImages();
  void RepaintHit(const TUiTabHeaderHitData& Hit);
  void DrawTab(int Index);
  void DrawScrollBtn(TUiTabHeaderHitSide Side);

  std::vector<TUiTabHeaderTab> FTabs;
  int FActiveTabIndex = -1;
  int FTabWidth = 180;
  int FFirstTab = 0;
  int FVisibleTabs = 1;
  bool FScrollButtonsVisible = false;
  int FPopupTabIndex = -1;
  TUiTabHeaderHitData FHotHit;
  TUiTabHeaderHitData FDownHit;
  TPoint FUpPos;
  TUiImageList* FScrollImages = nullptr;  // shared lists, never freed here
  TUiImageList* FCloseImages = nullptr;
  std::unique_ptr<TUiTabHeaderStrings> FTabStrings;
  TUiAliveFlag FAlive;  // last, so it turns false before the other members go
};
