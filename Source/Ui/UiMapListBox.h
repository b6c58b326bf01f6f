// The map list box: a drawn, virtual, single-column list for one side of a
// view. It knows only how many items there are and asks its descendant for
// each visible item's text or coloured runs and colours. It keeps a cursor
// item, a multiple selection, a top item and a horizontal position counted
// in average character widths (HorzUnit); the horizontal extent is the
// widest visible item, measured while painting.
//
// Rules the unit keeps:
// - Only visible items are asked for text or runs.
// - Cursor, anchor, top item and selection are clamped to the count after
//   every ItemCountChanged; with selection allowed the cursor item is then
//   selected when nothing else is.
// - Command is ssCtrl: Ctrl+Up/Down go to the ends, Ctrl+A selects all,
//   Ctrl-click toggles a dragged range.
// - Scroll bar updates and notifications made inside an update bracket wait
//   for its end (PerformUpdate).
//
//   class TLog : public TUiMapListBox {
//     std::string GetText(int AItem) override { return Lines[AItem]; }
//   };
//   list->ItemCountChanged(0, lines);
#pragma once

#include "UiDrawSegs.h"
#include "UiMainControl.h"
#include "VtClasses.h"
#include "VtValueLists.h"

#include <cstdint>
#include <memory>
#include <string>

class TTimer;
struct THintInfo;

// The unit's enumerations, scoped like the table editor's (their value
// names are shared): the list and descendants name them bare.
struct TUiListTypes {
  enum TUiListActiveMode : std::uint8_t { amNone, amSelect, amDeselect };
  enum TUiListChangedNeed : std::uint8_t {
    needHorzCount, needCur, needTopItem, needTopHorz, needPage, needSel, needHorzInPage
  };
  using TUiListChangedNeeds = TVtSet<TUiListChangedNeed>;
};
using TUiListActiveMode = TUiListTypes::TUiListActiveMode;
using TUiListChangedNeed = TUiListTypes::TUiListChangedNeed;
using TUiListChangedNeeds = TUiListTypes::TUiListChangedNeeds;

class TUiMapListBox : public TUiMainControl, public TUiListTypes {
public:
  TUiMapListBox(TComponent* AOwner, int ASide, bool AViewPane);
  explicit TUiMapListBox(TComponent* AOwner) : TUiMapListBox(AOwner, 0, false) {}
  ~TUiMapListBox() override;

  // --- State
  TUiListActiveMode ActiveMode() const { return FActiveMode; }
  bool ActiveTimerRunning() const;
  int Anchor() const { return FAnchor; }
  int Cur() const { return FCur; }
  int HorzCount() const { return FHorzCount; }
  void SetHorzCount(int Value);
  int HorzInPage() const { return FHorzInPage; }
  int HorzUnit() const { return FHorzUnit; }
  int ItemCount() const { return FItemCount; }
  int ItemHeight() const { return FItemHeight; }
  int ItemsInPage() const { return FItemsInPage; }
  const TVtBooleanList& SelItems() const { return FSelItems; }
  int TopHorz() const { return FTopHorz; }
  int TopItem() const { return FTopItem; }

  // --- Properties
  int BodyMinHeight() const { return FBodyMinHeight; }
  void SetBodyMinHeight(int Value);
  int BodyMinWidth() const { return FBodyMinWidth; }
  void SetBodyMinWidth(int Value);
  void SetBusy(bool Value);
  void SetDrawHeight(int Value);
  bool SelAllowed() const { return FSelAllowed; }
  void SetSelAllowed(bool Value);
  bool ShowUnfocused() const { return FShowUnfocused; }
  void SetShowUnfocused(bool Value);
  bool ShowWS() const { return FShowWS; }
  void SetShowWS(bool Value);

  // --- Count changes, cursor and commands
  void ItemCountChanged(int AAt, int ACount);
  void SetCur(int AItem, bool AExtend, bool AKeep, bool ADeferred);
  void CmdMoveToItem(int AItem, bool AExtend);
  void CmdMovePageDownBy(int APages, bool AExtend);
  void CmdSelectAll();
  bool CmdPerform(std::uint16_t AKey, TShiftState AShift);
  void CmdPopup();
  void CmdVScroll(TScrollCode ACode, int APosition, bool APost);
  void CmdVScrollTo(int ATop, bool APost);
  void CmdHScrollTo(int APosition, bool APost);

  // --- Geometry and scrolling
  TUiListChangedNeeds VScrollTo(int ATop, bool APost);
  TUiListChangedNeeds HScrollTo(int APosition, bool APost);
  TUiListChangedNeeds VScrollFixUp();
  TUiListChangedNeeds HScrollFixUp();
  TUiListChangedNeeds ScrollToCur();
  int ItemsInPageEx(int AHeight) const;
  int HorzInPageEx(int AWidth) const;
  int YToItem(int AY, bool AClamp) const;
  // The widest visible item in HorzUnit; 0 when none is visible.
  int GetMinHorzCount();
  bool SelFind(int AItem) const;
  void SelInvalidate();
  void InvalidateItems(int AFirst, int ALast);
  void InvalidateCur() { InvalidateItems(FCur, -1); }
  void InvalidateToAnchor() { InvalidateItems(std::min(FCur, FAnchor), std::max(FCur, FAnchor)); }
  void UpdateVScrollBar();
  void UpdateHScrollBar();
  void Notify(TUiListChangedNeeds ANeeds);
  void ActiveTimerTimer(void* Sender);

  // --- Virtual operations of the descendant (base behaviour in brackets)
  virtual void BodyHeightChanged() {}
  virtual void BodyWidthChanged() {}
  // [selection or body colours]
  virtual void DrawPrep(int AItem);
  virtual TUiDrawSegDynArray GetSegs(int /*AItem*/) { return {}; }
  virtual bool GetShowWS(int /*AItem*/) { return FShowWS; }
  virtual std::string GetText(int /*AItem*/) { return {}; }
  virtual void NotifyEx(TUiListChangedNeed /*ANeed*/) {}

  // --- Main control
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  void DoResize() override;
  void PerformUpdate() override;
  void BodyCancelMode() override;
  void BodyFocusChanged() override;
  void BodyFontChanged() override;
  void BodyHintShow(THintInfo& AHintInfo) override;
  void BodyKeyDown(std::uint16_t& Key, TShiftState Shift) override;
  void BodyMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void BodyMouseMove(TShiftState Shift, int X, int Y) override;
  void BodyMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void BodyPaint() override;

private:
  void VScrollBarScroll(void* Sender, TScrollCode ACode, int& APos);
  void HScrollBarScroll(void* Sender, TScrollCode ACode, int& APos);
  // Repaints and clears the visible selection; selects the cursor item
  // alone when allowed and there are items.
  void SelectCurOnly();
  void DrawItem(const TRect& R, int AItem);

  TUiListActiveMode FActiveMode = amNone;
  TTimer* FActiveTimer;  // owned (component tree)
  int FAnchor = 0;
  int FBodyHeight = -1;
  int FBodyMinHeight = -1;
  int FBodyMinWidth = -1;
  int FBodyWidth = -1;
  int FCur = 0;
  int FHorzCount = 0;
  bool FHorzCountFixed = false;
  int FHorzInPage = 1;
  int FHorzUnit = 1;
  int FItemCount = 0;
  int FItemHeight = 1;
  int FItemsInPage = 1;
  TUiListChangedNeeds FNeeds;
  bool FNeedsHScrollBar = false;
  bool FNeedsVScrollBar = false;
  bool FSelAllowed = true;
  TVtBooleanList FSelItems;
  bool FShowUnfocused = true;
  bool FShowWS = false;
  int FTopHorz = 0;
  int FTopItem = 0;
};

using TUiListDrawPrepEvent = TVtMethodEvent<int /*AIndex*/>;
using TUiListGetTextEvent = TVtMethodEvent<int /*AIndex*/, std::string& /*AText*/>;

// The list fed by two events (log-like lists): flat border, vertical bar.
class TUiVirtualListBox : public TUiMapListBox {
public:
  explicit TUiVirtualListBox(TComponent* AOwner);

  void DrawPrep(int AItem) override;
  std::string GetText(int AItem) override;

  TUiListDrawPrepEvent OnDrawPrep;
  TUiListGetTextEvent OnGetText;
};
