/*
 * Paints the overview strip and turns presses and drags on it into move requests to the owner.
 * Items map to pixel rows either one to one, shifted by FTopRow, or through FRows, where one row
 * stands for a run of items. UpdateVScrollBar chooses the mapping, and EnsureRows fills FRows when
 * geometry or painting first needs it. Setters change state and invalidate, and DoPaint later
 * draws from that state. Between BeginUpdate and EndUpdate, repaints, scrolls and scroll bar
 * changes collect in the pending fields until PerformUpdate carries them out.
 */
#include "UiThumbnail.h"

#include "LclGraphics.h"
#include "LclMessages.h"
#include "UiDraw.h"
#include "UiPanels.h"
#include "UiPostCallback.h"
#include "UiUtils.h"
#include "VtGraphics.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <limits>

namespace {

// Serves as an open-ended Last: InvalidateItems cuts a Last at or above FItemCount to the final
// item and extends the repaint through the bottom margin.
constexpr std::int64_t AllItems = 2147483647;
constexpr TColor FrameColor = 0x808080;
constexpr TColor MarkerColor = 0xFF9933;

// Stops at half the int range so that callers can still add margins or a few rows without
// overflow: 3000000000 becomes 1073741823.
int Clamp32(std::int64_t V)
{
  return static_cast<int>(std::clamp<std::int64_t>(V, std::numeric_limits<int>::min() / 2,
                                                   std::numeric_limits<int>::max() / 2));
}

}  // namespace

TUiThumbnail::TUiThumbnail(TComponent* AOwner) : TUiCustomControl(AOwner)
{
  FActiveTimer = new TTimer(this);
  FActiveTimer->SetEnabled(false);
  // In milliseconds: a held button repeats its move request up to 25 times a second.
  FActiveTimer->SetInterval(40);
  FActiveTimer->SetOnTimer(VtMethod<&TUiThumbnail::ActiveTimerTimer>(this));
  FPostCallbackHandler = new TUiPostCallbackHandler(this);
  SetColor(GetStyleColor(StyleServices(this), scWindow));
  SetParentColor(false);
  TControlStyle style = ControlStyle();
  // Declares that the control covers its whole rectangle itself, which DoPaint's background fill
  // and WMEraseBkgnd rely on.
  style.Include(csOpaque);
  SetControlStyle(style);
  SetTabStop(false);
  UpdateSize();
}

TUiThumbnail::~TUiThumbnail()
{
  // Without this the wheel target would later notify a strip that no longer exists.
  if (FWheelTarget) FWheelTarget->RemoveFreeNotification(this);
}

// ---------------------------------------------------------------------------
// Events

TUiThumbnailColors TUiThumbnail::GetColors(std::int64_t Start, std::int64_t Stop)
{
  // A column the handler leaves alone, or a strip without a handler, keeps clNone, which DoPaint
  // leaves as background.
  TUiThumbnailColors colors{clNone, clNone, clNone};
  if (OnGetColors) OnGetColors(this, Start, Stop, colors);
  return colors;
}

int TUiThumbnail::GetPriority(int Side, TColor Color)
{
  int priority = 0;
  if (OnGetPriority) OnGetPriority(this, Side, Color, priority);
  return priority;
}

void TUiThumbnail::Lock()
{
  if (OnLock) OnLock(this);
}

void TUiThumbnail::Unlock()
{
  if (OnUnlock) OnUnlock(this);
}

void TUiThumbnail::RequestMoveBy(std::int64_t Amount)
{
  if (!OnRequestMoveBy) return;
  Lock();
  // The guard releases the owner's lock even when the handler throws. The handler test comes
  // before Lock, so nothing is locked when there is nobody to ask.
  auto unlock = VtOnScopeExit([this] { Unlock(); });
  OnRequestMoveBy(this, Amount);
}

void TUiThumbnail::RequestMoveTo(std::int64_t Item)
{
  if (!OnRequestMoveTo) return;
  Lock();
  auto unlock = VtOnScopeExit([this] { Unlock(); });
  OnRequestMoveTo(this, Item);
}

// ---------------------------------------------------------------------------
// Properties

void TUiThumbnail::SetItemCount(std::int64_t Value)
{
  Value = std::max<std::int64_t>(Value, 0);
  // Setting the same count again keeps the viewport, the current item and the scroll position.
  if (Value == FItemCount) return;
  FViewportFirst = FViewportLast = -1;
  FCurItemIndex = -1;
  FItemCount = Value;
  FTopRow = 0;
  InvalidateAll();
}

void TUiThumbnail::SetCurItemIndex(std::int64_t Value)
{
  if (Value == FCurItemIndex) return;
  const int s3 = ScaleValue(this, 3);
  const int s5 = ScaleValue(this, 5);
  // While the rows wait to be built the whole strip repaints anyway.
  if (FCurItemIndex >= 0 && !FRowsPending) {
    // The old marker's band has to be invalidated before FCurItemIndex changes, or the old
    // triangle would stay on screen. At scale 1 and y 50 the band covers rows 47 to 54, and the
    // triangle spans 47 to 53.
    const int y = ItemToY(FCurItemIndex);
    InvalidateBand(y - s3, y + s5);
  }
  FCurItemIndex = Value >= 0 && Value < FItemCount ? Value : -1;
  if (FCurItemIndex >= 0 && !FRowsPending) {
    const int y = ItemToY(FCurItemIndex);
    InvalidateBand(y - s3, y + s5);
  }
  ScrollToView();
}

void TUiThumbnail::SetViewport(TUiThumbnailViewport Value)
{
  if (Value.First == FViewportFirst && Value.Last == FViewportLast) return;
  // The bands of the old frame and the new one (their lines lie one row
  // outside each end).
  auto band = [this](std::int64_t A, std::int64_t B) { InvalidateBand(ItemToY(A) - 1, ItemToY(B) + 2); };
  // Measuring the bands while rows are pending would make ItemToY build them and ask the owner for
  // colours, though the whole strip is due for repaint already.
  if (!FRowsPending) {
    if (FViewportFirst >= 0) band(FViewportFirst, FViewportLast);
    if (Value.First >= 0) band(Value.First, Value.Last);
  }
  FViewportFirst = Value.First;
  FViewportLast = Value.Last;
  // Comes after both bands, which are measured at the old scroll position, and after the fields it
  // reads are set.
  ScrollToView();
}

void TUiThumbnail::SetAllowScroll(bool Value)
{
  if (Value == FAllowScroll) return;
  FAllowScroll = Value;
  // Creates, shows or hides the scroll bar, adjusts the width and switches the row mapping, all of
  // which ScrollToView then depends on.
  DoResize();
  ScrollToView();
  InvalidateAll();
}

void TUiThumbnail::SetShowCenter(bool Value)
{
  if (Value == FShowCenter) return;
  FShowCenter = Value;
  DoResize();
}

void TUiThumbnail::SetDimPct(int Value)
{
  if (Value == FDimPct) return;
  FDimPct = Value;
  // Repainting is enough: the colours kept in FRows are undimmed, and DoPaint applies the
  // percentage.
  Invalidate();
}

void TUiThumbnail::SetWheelTarget(TControl* Value)
{
  if (Value == FWheelTarget) return;
  if (FWheelTarget) FWheelTarget->RemoveFreeNotification(this);
  FWheelTarget = Value;
  if (FWheelTarget) FWheelTarget->FreeNotification(this);
}

void TUiThumbnail::Notification(TComponent* AComponent, TOperation Operation)
{
  TUiCustomControl::Notification(AComponent, Operation);
  // Clears the pointer before DoMouseWheel could forward to a freed control.
  if (Operation == opRemove && AComponent == FWheelTarget) FWheelTarget = nullptr;
}

std::vector<std::int64_t> TUiThumbnail::RowStarts()
{
  // May call the owner's colour handler when the rows are still waiting to be built.
  EnsureRows();
  std::vector<std::int64_t> starts;
  starts.reserve(FRows.size());
  for (const TRow& row : FRows) starts.push_back(row.Start);
  return starts;
}

// ---------------------------------------------------------------------------
// Geometry

int TUiThumbnail::Margin() const { return ScaleValue(this, 7); }

int TUiThumbnail::BarWidth() const
{
  // Tests FAllowScroll as well, because a bar once created stays alive, only hidden, after
  // scrolling is turned off.
  return FAllowScroll && FVScrollBar ? FVScrollBar->Width() : 0;
}

// Each side column is as wide as a margin, so at scale 1 the columns take 17 pixels, or 19 with
// the centre shown.
int TUiThumbnail::GetItemWidth() const { return 2 * Margin() + ScaleValue(this, FShowCenter ? 5 : 3); }

// A run ends just before the next row's start, and the last run ends at the last item: starts 0,
// 2, 5 with 8 items give stops 1, 4, 7.
std::int64_t TUiThumbnail::GetStopItemIndex(std::size_t Row) const
{
  if (Row + 1 < FRows.size()) return FRows[Row + 1].Start - 1;
  return FItemCount - 1;
}

// The result is a client y that may lie above or below the visible part, so callers test it.
// Uncompressed, item 100 with FTopRow 40 and margin 7 gives 67. Compressed with starts 0, 2, 5,
// item 3 falls in row 1 and gives 8. The search needs ascending starts, which EnsureRows produces.
int TUiThumbnail::ItemToY(std::int64_t Item)
{
  EnsureRows();
  std::int64_t row = Item;
  if (!FRows.empty()) {
    // The entry whose range holds the item.
    auto it = std::upper_bound(FRows.begin(), FRows.end(), Item,
                               [](std::int64_t V, const TRow& R) { return V < R.Start; });
    row = it == FRows.begin() ? 0 : (it - FRows.begin()) - 1;
  }
  return Clamp32(row + Margin() - FTopRow);
}

// Reverses ItemToY and clamps: a y in the top margin gives item 0. A compressed row answers with
// its first item, but a y below the last row gives the last item, so a drag can reach the
// document's end. With no items the result can be -1, hence the count test in MouseMoveEx.
std::int64_t TUiThumbnail::YToItem(int Y)
{
  EnsureRows();
  const std::int64_t index = static_cast<std::int64_t>(Y) + FTopRow - Margin();
  if (index < 0) return 0;
  if (!FRows.empty())
    return index < static_cast<std::int64_t>(FRows.size()) ? FRows[static_cast<std::size_t>(index)].Start
                                                            : FItemCount - 1;
  return index >= FItemCount ? FItemCount - 1 : index;
}

void TUiThumbnail::UpdateSize()
{
  const int m = Margin();
  // Leaves at least one pixel row between the margins.
  if (Height() < 2 * m + 1) SetHeight(2 * m + 1);
  int width = GetItemWidth() + 2 * m;
  if (FAllowScroll && FVScrollBar) width += FVScrollBar->Width();
  if (Width() != width) SetWidth(width);
}

// ---------------------------------------------------------------------------
// Rows and repainting

void TUiThumbnail::UpdateVScrollBar()
{
  // Inside an update bracket even FRowsInvalid stays set, and PerformUpdate runs the whole method
  // again when the bracket closes.
  if (FUpdateCount > 0) {
    FVBarPending = true;
    return;
  }
  FVBarPending = false;
  const int m = Margin();
  const std::int64_t content = FItemCount + 2 * m;
  if (FRowsInvalid) {
    FRows.clear();
    FRowsInvalid = false;
  }
  // Scrolling shows one pixel row per item, so compressed rows are dropped and none are requested.
  if (FAllowScroll) {
    FRows.clear();
    FRowsPending = false;
    if (FVScrollBar) FVScrollBar->SetParams(FTopRow, Clamp32(content), std::max(1, ClientHeight()));
    return;
  }
  FTopRow = 0;
  FRowsPending = false;
  // No build is needed when valid rows exist, when everything fits, or when the margins leave no
  // room. With margin 7 and height 214, 200 items fit exactly, while 201 are compressed into 200
  // rows.
  if (!FRows.empty() || ClientHeight() >= content || ClientHeight() - 2 * m < 1) return;
  // Built when first needed (painting, a click), so that a burst of count
  // changes asks the colours once.
  FRowsPending = true;
}

void TUiThumbnail::EnsureRows()
{
  if (!FRowsPending) return;
  // Cleared before any handler runs, so a geometry call made from a handler does not start a
  // second build.
  FRowsPending = false;
  const int m = Margin();
  const int n = ClientHeight() - 2 * m;
  if (n < 1 || FItemCount <= n) return;
  const double ratio = static_cast<double>(FItemCount) / n;
  FRows.resize(static_cast<std::size_t>(n));
  // One lock spans all the rows, so the owner is asked about a single state of its data.
  Lock();
  auto unlock = VtOnScopeExit([this] { Unlock(); });
  std::int64_t last = -1;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    TRow& row = FRows[static_cast<std::size_t>(i)];
    row.Start = last + 1;
    sum += ratio;
    // Summing the fractional ratio spreads the remainder over the rows: 10 items in 4 rows give a
    // ratio of 2.5 and the runs 0..2, 3..5, 6..7 and 8..9. The maximum keeps at least one item in
    // a row, and the last row takes whatever is left, whatever the rounding did.
    last = i == n - 1 ? FItemCount - 1 : std::max(row.Start, static_cast<std::int64_t>(sum));
    last = std::min(last, FItemCount - 1);
    row.Colors = GetColors(row.Start, last);
  }
}

// Y2 is exclusive, and the scroll bar's width is left out of the rectangle.
void TUiThumbnail::InvalidateBand(int Y1, int Y2)
{
  if (Y2 < 0 || Y1 >= ClientHeight()) return;
  UiInvalidateRect(this, Rect(0, std::max(Y1, 0), ClientWidth() - BarWidth(), std::min(Y2, ClientHeight())));
}

void TUiThumbnail::InvalidateItems(std::int64_t First, std::int64_t Last)
{
  if (FUpdateCount > 0) {
    // Collects the smallest range covering all requests, with -1 meaning none: 5..8 followed by
    // 20..22 becomes 5..22.
    FPendingFirst = FPendingFirst < 0 ? First : std::min(FPendingFirst, First);
    FPendingLast = std::max(FPendingLast, Last);
    return;
  }
  // PerformUpdate passes these fields by value, so clearing them here does not disturb First and
  // Last.
  FPendingFirst = FPendingLast = -1;
  if (FRowsPending) {
    // The rows are built, with their colours, before the next paint.
    InvalidateBand(0, ClientHeight());
    return;
  }
  First = std::max<std::int64_t>(First, 0);
  bool toBottom = false;
  if (Last >= FItemCount) {
    Last = FItemCount - 1;
    toBottom = true;
  }
  if (!FRows.empty()) {
    Lock();
    auto unlock = VtOnScopeExit([this] { Unlock(); });
    for (std::size_t i = 0; i < FRows.size(); ++i) {
      const std::int64_t stop = GetStopItemIndex(i);
      // A row touched by the range is asked about its whole run, since its colours summarise all
      // of it: changing item 5 in the run 3..5 asks for 3..5.
      if (stop >= First && FRows[i].Start <= Last) FRows[i].Colors = GetColors(FRows[i].Start, stop);
    }
  }
  // A request for everything starts at 0 rather than at item 0's y, so the top margin is repainted
  // too, also with no items.
  const int y1 = First == 0 && toBottom ? 0 : ItemToY(First);
  const int y2 = ItemToY(Last);
  if (y2 < 0 && !toBottom) return;
  if (y1 >= ClientHeight()) return;
  InvalidateBand(y1, toBottom || y2 >= ClientHeight() ? ClientHeight() : y2 + 1);
}

void TUiThumbnail::InvalidateAll()
{
  // Must be set first: UpdateVScrollBar then discards the old rows, and InvalidateItems does not
  // refresh colours about to be thrown away.
  FRowsInvalid = true;
  UpdateVScrollBar();
  InvalidateItems(0, AllItems);
}

void TUiThumbnail::Invalidate()
{
  if (FUpdateCount > 0) {
    // Within a bracket this becomes a range over all items, so kept rows have their colours asked
    // again when it closes.
    FPendingFirst = 0;
    FPendingLast = AllItems;
    return;
  }
  TUiCustomControl::Invalidate();
  FPendingFirst = FPendingLast = -1;
}

void TUiThumbnail::Update()
{
  // Set before the bracket test, so that PerformUpdate finds the request.
  FUpdatePending = true;
  if (FUpdateCount > 0) return;
  TUiCustomControl::Update();
  FUpdatePending = false;
}

void TUiThumbnail::EndUpdate()
{
  // An unmatched call is ignored, and in nested brackets only the outermost one triggers the work.
  if (FUpdateCount <= 0) return;
  if (--FUpdateCount == 0 && !Destroying()) PerformUpdate();
}

void TUiThumbnail::PerformUpdate()
{
  // The bar comes first because it settles the row mapping that InvalidateItems uses. The forced
  // paint comes last, after everything has been invalidated.
  if (FVBarPending) UpdateVScrollBar();
  if (FPendingFirst >= 0) InvalidateItems(FPendingFirst, FPendingLast);
  if (FAllowScroll) {
    if (FPendingScroll != 0) {
      UiScrollWindow(this, Rect(0, 0, ClientWidth() - BarWidth(), ClientHeight()), 0, FPendingScroll);
      FPendingScroll = 0;
    } else {
      ScrollBy(0, true);
    }
  }
  if (FUpdatePending) Update();
}

// ---------------------------------------------------------------------------
// Scrolling

void TUiThumbnail::ScrollBy(int Distance, bool UpdateBar)
{
  if (!FAllowScroll) return;
  const std::int64_t content = FItemCount + 2 * Margin();
  // Keeps a move within the content, margins included: 1000 items with margin 7, height 300 and
  // FTopRow 700 leave 14 rows to go. A distance of 0 moves nothing and at most refreshes the bar.
  const std::int64_t most = std::max<std::int64_t>(0, content - FTopRow - ClientHeight());
  Distance = static_cast<int>(std::clamp<std::int64_t>(Distance, -FTopRow, most));
  FTopRow += Distance;
  if (Distance != 0) {
    if (FUpdateCount > 0) {
      // The picture moves against FTopRow, so the sum is kept with the opposite sign and
      // PerformUpdate can pass it on unchanged.
      FPendingScroll -= Distance;
    } else {
      FPendingScroll = 0;
      UiScrollWindow(this, Rect(0, 0, ClientWidth() - BarWidth(), ClientHeight()), 0, -Distance);
    }
  }
  if (UpdateBar) UpdateVScrollBar();
}

void TUiThumbnail::ScrollToView()
{
  if (!FAllowScroll || FViewportFirst < 0) return;
  int y1 = ItemToY(FViewportFirst) - 1;
  int y2 = ItemToY(FViewportLast) + 2;
  // When the viewport with its frame does not fit the strip, the current item is followed instead,
  // provided it lies inside the viewport.
  if (FCurItemIndex >= FViewportFirst && FCurItemIndex <= FViewportLast && y2 - y1 + 1 >= ClientHeight())
    y1 = y2 = ItemToY(FCurItemIndex);
  if (y1 < 0) {
    ScrollBy(y1, true);
    return;
  }
  // The number of rows by which the frame's end lies below the strip. With height 300, y2 at 320
  // gives 21 and the scroll brings it to 299. If y1 is only 10, the scroll stops at 10 so that the
  // frame's top stays visible.
  const int g = y2 - ClientHeight() + 1;
  ScrollBy(y1 < g ? y1 : std::max(g, 0), true);
}

void TUiThumbnail::VScrollBarScroll(void* /*Sender*/, TScrollCode Code, int& Position)
{
  int distance = 0;
  switch (Code) {
  case scLineUp: distance = -FIncrement; break;
  case scLineDown: distance = FIncrement; break;
  case scPageUp: distance = -ClientHeight(); break;
  case scPageDown: distance = ClientHeight(); break;
  case scPosition:
  // Position is an absolute row, while ScrollBy wants a distance. The extreme values for scTop and
  // scBottom are cut to the real ends there.
  case scTrack: distance = Position - FTopRow; break;
  case scTop: distance = -2147483647; break;
  case scBottom: distance = 2147483647; break;
  case scEndScroll: distance = 0; break;
  }
  ScrollBy(distance, false);
  // The bar is not refreshed within its own scroll event but from a posted callback.
  FPostCallbackHandler->PostCallback([this] { UpdateVScrollBar(); });
  // Hands back the row actually reached, after ScrollBy's clamping.
  Position = FTopRow;
}

bool TUiThumbnail::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
  if (TUiCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  if (!FAllowScroll) return FWheelTarget && FWheelTarget->DoMouseWheel(Shift, WheelDelta, MousePos);
  // The delta is used as pixels, so a standard notch of 120 moves 120 rows, and a positive delta
  // scrolls up.
  ScrollBy(-WheelDelta, true);
  return true;
}

// ---------------------------------------------------------------------------
// Size and scale

void TUiThumbnail::DoResize()
{
  TUiCustomControl::DoResize();
  // Gathers the bar, scroll and repaint work below into one pass when the guard closes the
  // bracket.
  BeginUpdate();
  auto end = VtOnScopeExit([this] { EndUpdate(); });
  if (FVScrollBar) {
    FVScrollBar->SetVisible(FAllowScroll);
  } else if (FAllowScroll) {
    FVScrollBar = new TUiScrollBar(this);
    FVScrollBar->SetKind(sbVertical);
    FVScrollBar->SetParent(this);
    FVScrollBar->OnScroll = VtMethod<&TUiThumbnail::VScrollBarScroll>(this);
  }
  // Runs after the bar exists, since the width includes it, and before SetBounds, which places the
  // bar at the new right edge.
  UpdateSize();
  if (FAllowScroll && FVScrollBar) {
    FVScrollBar->SetBounds(ClientWidth() - FVScrollBar->Width(), 0, FVScrollBar->Width(), ClientHeight());
    ScrollBy(0, true);
  }
  // The number of compressed rows follows the height, so existing rows no longer match.
  FRowsInvalid = true;
  UpdateVScrollBar();
  Invalidate();
}

void TUiThumbnail::DoChangeScale(int M, int D, bool ADpiChange)
{
  TUiCustomControl::DoChangeScale(M, D, ADpiChange);
  UpdateSize();
}

// Reports the background as erased, since DoPaint fills it and a separate erase would flicker.
void TUiThumbnail::WMEraseBkgnd(TLMEraseBkgnd& Message) { Message.Result = 1; }

void TUiThumbnail::CMStyleChanged(TLMessage& Message)
{
  TUiCustomControl::CMStyleChanged(Message);
  SetColor(GetStyleColor(StyleServices(this), scWindow));
}

// ---------------------------------------------------------------------------
// Mouse

void TUiThumbnail::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiCustomControl::MouseDown(Button, Shift, X, Y);
  FTracking = Button == mbLeft;
  // The press itself sends the first request. Later ones come from the timer, which the first
  // mouse move starts.
  if (FTracking) MouseMoveEx(X, Y);
}

void TUiThumbnail::MouseMove(TShiftState Shift, int X, int Y)
{
  TUiCustomControl::MouseMove(Shift, X, Y);
  // Only switches the timer. Its ticks read the cursor, so requests go on while the mouse is held
  // still or outside the strip.
  FActiveTimer->SetEnabled(FTracking);
}

void TUiThumbnail::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiCustomControl::MouseUp(Button, Shift, X, Y);
  CancelMode();
}

void TUiThumbnail::ActiveTimerTimer(void* /*Sender*/)
{
  const TPoint p = ScreenToClient(UiCursorPos());
  MouseMoveEx(p.X, p.Y);
}

void TUiThumbnail::MouseMoveEx(int X, int Y)
{
  if (FItemCount == 0) return;
  if (FAllowScroll) {
    TRect r = Rect(0, 0, ClientWidth() - BarWidth(), ClientHeight());
    // Makes the strip's edge rows count as outside, which matters when the strip touches the
    // screen's edge. At height 300, y 0 asks for a move by -1, 299 asks for nothing and 310 asks
    // for 11, so a pointer farther away moves faster.
    InflateRect(r, -1, -1);
    if (Y < r.Top) {
      RequestMoveBy(Y - r.Top);
      return;
    }
    if (Y > r.Bottom) {
      RequestMoveBy(Y - r.Bottom);
      return;
    }
    if (X < r.Left || X >= r.Right || Y == r.Bottom) return;
  }
  RequestMoveTo(YToItem(Y));
}

void TUiThumbnail::CancelMode()
{
  FActiveTimer->SetEnabled(false);
  FTracking = false;
}

void TUiThumbnail::CMCancelMode(TCMCancelMode& Message)
{
  TUiCustomControl::CMCancelMode(Message);
  CancelMode();
}

void TUiThumbnail::WMCancelMode(TLMessage& Message)
{
  TUiCustomControl::WMCancelMode(Message);
  CancelMode();
}

// ---------------------------------------------------------------------------
// Painting

void TUiThumbnail::DoPaint()
{
  // Has to precede every use of FRows and of the geometry below.
  EnsureRows();
  TCanvas& canvas = Canvas();
  const int m = Margin();
  const int height = ClientHeight();
  const TColor back = Color();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(back);
  canvas.FillRect(Rect(0, 0, ClientWidth() - BarWidth(), height));

  const bool compressed = !FRows.empty();
  const std::int64_t content = FItemCount + 2 * m;
  TRect area = Rect(m, 0, ClientWidth() - BarWidth() - m, height);
  TEdgeBorders borders{ebLeft, ebRight};
  if (compressed || height >= content) {
    borders = {ebLeft, ebTop, ebRight, ebBottom};
    area.Top = m;
    area.Bottom = compressed ? height - m : Clamp32(area.Top + FItemCount);
  } else {
    area.Top = m - FTopRow;
    area.Bottom = Clamp32(static_cast<std::int64_t>(area.Top) + FItemCount);
    // An edge is drawn only where the content really ends: with margin 7 and FTopRow 40 the top
    // lies at -33, so the area starts at 0 without a top edge.
    if (area.Top < 0) {
      area.Top = 0;
      borders.Exclude(ebTop);
    }
    if (area.Bottom > height) {
      area.Bottom = height;
      borders.Exclude(ebBottom);
    }
  }
  TRect edge = area;
  InflateRect(edge, 1, 1);
  UiDrawEdge(canvas, edge, esNone, esLowered, borders);
  if (FItemCount == 0) return;

  // The frame's lines lie on the rows just above the first and just below
  // the last viewport item; the rows under them are not drawn.
  const bool framed = FViewportFirst >= 0;
  const int frameTop = framed ? ItemToY(FViewportFirst) - 1 : std::numeric_limits<int>::min();
  const int frameBottom = framed ? ItemToY(FViewportLast) + 1 : std::numeric_limits<int>::min();

  // Rows (pixel-row indexes) to draw, narrowed to the clip rectangle with
  // one row of reach on each side for the merge at the frame's lines.
  std::int64_t first = FTopRow > m ? FTopRow - m : 0;
  // Scrolled content is limited to about a strip's height of rows, so painting cost does not grow
  // with the item count.
  std::int64_t last = compressed ? static_cast<std::int64_t>(FRows.size()) - 1
                                 : std::min<std::int64_t>(FItemCount - 1, first + height);
  const TRect clip = canvas.ClipRect();
  first = std::max<std::int64_t>(first, static_cast<std::int64_t>(clip.Top) - m + FTopRow - 1);
  last = std::min<std::int64_t>(last, static_cast<std::int64_t>(clip.Bottom) - m + FTopRow + 1);
  // Also keeps the size of the vector below positive.
  if (last < first) return;

  std::vector<TUiThumbnailColors> colors(static_cast<std::size_t>(last - first + 1));
  if (compressed) {
    for (std::int64_t r = first; r <= last; ++r)
      colors[static_cast<std::size_t>(r - first)] = FRows[static_cast<std::size_t>(r)].Colors;
  } else {
    // Uncompressed colours are asked anew for each paint and not kept. The lock ends with this
    // block, before any drawing.
    Lock();
    auto unlock = VtOnScopeExit([this] { Unlock(); });
    for (std::int64_t r = first; r <= last; ++r) colors[static_cast<std::size_t>(r - first)] = GetColors(r, r);
  }
  auto rowAt = [&](int Y) -> TUiThumbnailColors* {
    const std::int64_t r = static_cast<std::int64_t>(Y) - m + FTopRow;
    return r >= first && r <= last ? &colors[static_cast<std::size_t>(r - first)] : nullptr;
  };
  // A row hidden under a frame line gives its colour to the row next to it
  // inside the frame when that colour weighs more.
  auto merge = [&](int Hidden, int Inside) {
    TUiThumbnailColors* hidden = rowAt(Hidden);
    TUiThumbnailColors* inside = rowAt(Inside);
    if (!hidden || !inside) return;
    // Equal priorities keep the inside colour. The columns are judged separately, so a merged row
    // may mix colours from both rows.
    for (int c = 0; c < 3; ++c)
      if (GetPriority(c, (*hidden)[c]) > GetPriority(c, (*inside)[c])) (*inside)[c] = (*hidden)[c];
  };
  if (framed) {
    merge(frameTop, frameTop + 1);
    merge(frameBottom, frameBottom - 1);
  }

  // The columns from the area's left: centre 3, left 7, right 7, or with
  // the centre shown left 7, centre 5, right 7.
  const int s3 = ScaleValue(this, 3);
  const int s5 = ScaleValue(this, 5);
  const int s7 = ScaleValue(this, 7);
  struct TColumn {
    int Index;
    int Left;
    int Width;
  };
  std::array<TColumn, 3> columns{};
  if (FShowCenter)
    columns = {{{1, area.Left, s7}, {0, area.Left + s7, s5}, {2, area.Left + s7 + s5, s7}}};
  else
    columns = {{{0, area.Left, s3}, {1, area.Left + s3, s7}, {2, area.Left + s3 + s7, s7}}};

  canvas.Brush().SetStyle(bsSolid);
  for (const TColumn& column : columns) {
    TColor runColor = clNone;
    int runTop = 0;
    int runBottom = 0;
    // Draws the collected run as one rectangle and empties it. A clNone run is dropped, leaving
    // the background.
    auto flush = [&] {
      if (runBottom > runTop && runColor != clNone) {
        canvas.Brush().SetColor(runColor);
        canvas.FillRect(Rect(column.Left, runTop, column.Left + column.Width, runBottom));
      }
      runBottom = runTop;
    };
    for (std::int64_t r = first; r <= last; ++r) {
      const int y = Clamp32(r + m - FTopRow);
      // Also drops the extra rows that were fetched only for the merge.
      if (y < clip.Top || y >= clip.Bottom || y < area.Top || y >= area.Bottom) continue;
      if (framed && (y == frameTop || y == frameBottom)) {
        flush();
        continue;
      }
      TColor color = colors[static_cast<std::size_t>(r - first)][column.Index];
      if (color != clNone) {
        // Rows outside the frame are first moved 20 percent toward the background, then dimmed
        // like the rest.
        if (framed && (y < frameTop || y > frameBottom)) color = VtDimColor(color, 20, back);
        color = VtDimColor(color, FDimPct, back);
      }
      // A change of colour or a gap ends the run: red at y 10 and 11 and blue at 12 fill 10 to 12
      // in red, then start a new run at 12.
      if (runBottom > runTop && (color != runColor || y != runBottom)) flush();
      if (runBottom == runTop) {
        runTop = y;
        runColor = color;
      }
      runBottom = y + 1;
    }
    flush();
  }

  if (framed) {
    const int s2 = ScaleValue(this, 2);
    // A clear brush keeps the rows inside the frame visible.
    canvas.Brush().SetStyle(bsClear);
    canvas.Pen().SetStyle(psSolid);
    canvas.Pen().SetWidth(1);
    canvas.Pen().SetColor(VtDimColor(FrameColor, FDimPct, back));
    // Rectangle excludes its bottom, so the added 1 puts the lower line exactly on frameBottom.
    canvas.Rectangle(edge.Left - s2, frameTop, edge.Right + s2, frameBottom + 1);
  }
  if (FCurItemIndex >= 0) {
    const int y = ItemToY(FCurItemIndex);
    const int s1 = ScaleValue(this, 1);
    const int s4 = ScaleValue(this, 4);
    const TColor marker = VtDimColor(MarkerColor, FDimPct, back);
    canvas.Pen().SetStyle(psSolid);
    canvas.Pen().SetColor(marker);
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(marker);
    // The triangle lies in the left margin, its tip pointing right at the item's row.
    canvas.Polygon({Point(s1, y - s3), Point(s1, y + s3), Point(s4, y)});
  }
}
