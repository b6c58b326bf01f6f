// The overview strip a comparison view shows beside its editors: the whole
// document as a column of coloured pixel rows, one per item (a line or row
// of the view) or, when the items do not fit, one per run of items. It
// frames the part the view shows (the viewport) and marks the current item
// with a small triangle, and turns clicks and drags into move requests.
//
// The strip knows nothing of the document: its owner gives the item count,
// the colours of an item range (OnGetColors, between OnLock and OnUnlock) and
// the priority of a colour, and carries out the moves asked for. Each item
// has three colours, one per column: 0 the centre (gutter) column, 1 the left
// side's, 2 the right side's.
//
// Without AllowScroll a strip shorter than the items compresses them: each
// pixel row then summarises a run of items, whose colours are asked once and
// kept until InvalidateAll or a resize; the rows are built when first needed
// (a paint, a click), so a hidden strip asks nothing and a burst of changes
// asks once. With AllowScroll there is always one
// pixel row per item and a vertical scroll bar. Main thread only.
#pragma once

#include "LclTimer.h"
#include "UiControls.h"

#include <array>
#include <cstdint>
#include <vector>

class TUiPostCallbackHandler;
class TUiScrollBar;

// The colours of an item range: 0 centre, 1 left, 2 right.
using TUiThumbnailColors = std::array<TColor, 3>;

struct TUiThumbnailViewport {
  std::int64_t First = -1;
  std::int64_t Last = -1;
  bool operator==(const TUiThumbnailViewport&) const = default;
};
inline constexpr TUiThumbnailViewport NilViewport{-1, -1};

// Fill the colours of items First..Last (preset to clNone).
using TUiThumbnailGetColorsEvent = TVtMethodEvent<std::int64_t, std::int64_t, TUiThumbnailColors&>;
// The priority (preset 0) of Color in column Side; the higher wins where a
// row hidden under a viewport line merges into the row inside the frame.
using TUiThumbnailGetPriorityEvent = TVtMethodEvent<int, TColor, int&>;
using TUiThumbnailMoveByEvent = TVtMethodEvent<std::int64_t>;
using TUiThumbnailMoveToEvent = TVtMethodEvent<std::int64_t>;

class TUiThumbnail : public TUiCustomControl {
public:
  explicit TUiThumbnail(TComponent* AOwner);
  ~TUiThumbnail() override;

  std::int64_t ItemCount() const { return FItemCount; }
  // The viewport and the current item are dropped, the strip scrolls home.
  void SetItemCount(std::int64_t Value);
  std::int64_t CurItemIndex() const { return FCurItemIndex; }
  // -1 (none) outside 0 .. ItemCount - 1. This and SetViewport only
  // invalidate: the strip is painted with the view's next frame, not at once
  // (a forced paint of the strip on every cursor move or scroll step delayed
  // the editors' own frame).
  void SetCurItemIndex(std::int64_t Value);
  TUiThumbnailViewport Viewport() const { return {FViewportFirst, FViewportLast}; }
  void SetViewport(TUiThumbnailViewport Value);
  bool AllowScroll() const { return FAllowScroll; }
  void SetAllowScroll(bool Value);
  // The centre column between the side columns, wider (the strip widens).
  bool ShowCenter() const { return FShowCenter; }
  void SetShowCenter(bool Value);
  // Percent by which every drawn colour moves toward Color.
  int DimPct() const { return FDimPct; }
  void SetDimPct(int Value);
  // Pixels per scroll-bar arrow click.
  int Increment() const { return FIncrement; }
  void SetIncrement(int Value) { FIncrement = Value; }
  // Receives the wheel while AllowScroll is off; forgotten when freed.
  TControl* WheelTarget() const { return FWheelTarget; }
  void SetWheelTarget(TControl* Value);
  TUiScrollBar* VScrollBar() const { return FVScrollBar; }
  // The pixel rows of a compressed strip (empty when none): the first item
  // of each row.
  std::vector<std::int64_t> RowStarts();
  int TopRow() const { return FTopRow; }

  void BeginUpdate() { ++FUpdateCount; }
  // Carries out what the bracket collected when it closes.
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }
  void InvalidateItems(std::int64_t First, std::int64_t Last);
  // Rebuilds the compressed rows and repaints everything.
  void InvalidateAll();
  void Invalidate() override;
  void Update() override;

  // Geometry: the columns' width, the y of an item, the item at a y.
  int GetItemWidth() const;
  // (Building the compressed rows first when they wait.)
  int ItemToY(std::int64_t Item);
  std::int64_t YToItem(int Y);

  TUiThumbnailGetColorsEvent OnGetColors;
  TUiThumbnailGetPriorityEvent OnGetPriority;
  TNotifyEvent OnLock;
  TNotifyEvent OnUnlock;
  TUiThumbnailMoveByEvent OnRequestMoveBy;
  TUiThumbnailMoveToEvent OnRequestMoveTo;

  void DoPaint() override;
  void DoResize() override;
  void DoChangeScale(int M, int D, bool ADpiChange) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void WMEraseBkgnd(TLMEraseBkgnd& Message) override;
  void CMStyleChanged(TLMessage& Message) override;
  void CMCancelMode(TCMCancelMode& Message) override;
  void WMCancelMode(TLMessage& Message) override;

  // The press-and-hold step (the timer's): a move request at the mouse.
  void MouseMoveEx(int X, int Y);
  void CancelMode();

private:
  struct TRow {
    std::int64_t Start;
    TUiThumbnailColors Colors;
  };

  TUiThumbnailColors GetColors(std::int64_t Start, std::int64_t Stop);
  int GetPriority(int Side, TColor Color);
  void Lock();
  void Unlock();
  void RequestMoveBy(std::int64_t Amount);
  void RequestMoveTo(std::int64_t Item);
  std::int64_t GetStopItemIndex(std::size_t Row) const;
  int Margin() const;
  int BarWidth() const;
  void UpdateSize();
  void UpdateVScrollBar();
  void EnsureRows();
  void PerformUpdate();
  void InvalidateBand(int Y1, int Y2);
  void ScrollBy(int Distance, bool UpdateBar);
  void ScrollToView();
  void VScrollBarScroll(void* Sender, TScrollCode Code, int& Position);
  void ActiveTimerTimer(void* Sender);

  TTimer* FActiveTimer = nullptr;
  TUiPostCallbackHandler* FPostCallbackHandler = nullptr;
  TUiScrollBar* FVScrollBar = nullptr;
  TControl* FWheelTarget = nullptr;
  std::vector<TRow> FRows;
  bool FAllowScroll = false;
  bool FRowsInvalid = false;
  bool FRowsPending = false;
  bool FShowCenter = false;
  bool FTracking = false;
  bool FUpdatePending = false;
  bool FVBarPending = false;
  int FDimPct = 0;
  int FIncrement = 8;
  int FTopRow = 0;
  int FPendingScroll = 0;
  int FUpdateCount = 0;
  std::int64_t FItemCount = 0;
  std::int64_t FCurItemIndex = -1;
  std::int64_t FViewportFirst = -1;
  std::int64_t FViewportLast = -1;
  std::int64_t FPendingFirst = -1;
  std::int64_t FPendingLast = -1;
};
