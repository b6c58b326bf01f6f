// The map list box and the event-fed list.
#include "UiMapListBox.h"

#include "LclMenus.h"
#include "LclTimer.h"
#include "UiDraw.h"
#include "UiPanels.h"
#include "UiPostCallback.h"
#include "UiText.h"
#include "UiUtils.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// Interval of the drag timer in milliseconds; ActiveTimerTimer moves the cursor and scrolls at
// most once per tick, so this sets the auto-scroll speed.
constexpr int ListDragInterval = 40;

// Saturates instead of wrapping. Row and pixel arithmetic runs in 64 bits and comes back through
// here, so an extreme position ends at the int limit with its sign kept.
int ListToInt(std::int64_t V) { return static_cast<int>(std::clamp<std::int64_t>(V, INT32_MIN, INT32_MAX)); }

}  // namespace

// A view pane is a list that only shows: no selection, no cursor frame while unfocused and no tab
// stop. ASide is kept in the tag.
TUiMapListBox::TUiMapListBox(TComponent* AOwner, int ASide, bool AViewPane) : TUiMainControl(AOwner)
{
  SetTag(ASide);
  FActiveTimer = new TTimer(this);
  FActiveTimer->SetEnabled(false);
  FActiveTimer->SetInterval(ListDragInterval);
  FActiveTimer->SetOnTimer(VtMethod<&TUiMapListBox::ActiveTimerTimer>(this));
  FSelAllowed = !AViewPane;
  FShowUnfocused = !AViewPane;
  SetCursor(crArrow);
  VScrollBar().OnScroll = VtMethod<&TUiMapListBox::VScrollBarScroll>(this);
  HScrollBar().OnScroll = VtMethod<&TUiMapListBox::HScrollBarScroll>(this);
  SetTabStop(!AViewPane);
  // Sets FItemHeight and FHorzUnit, which the page and hit-test calculations divide by, from the
  // body's current font.
  BodyFontChanged();
}

// The timer belongs to the component tree and outlives this destructor body, so it is stopped here
// before it could tick into a partly destroyed list.
TUiMapListBox::~TUiMapListBox() { FActiveTimer->SetEnabled(false); }

bool TUiMapListBox::ActiveTimerRunning() const { return FActiveTimer->Enabled(); }

// ---------------------------------------------------------------------------
// Properties

void TUiMapListBox::SetHorzCount(int Value)
{
  if (Value == FHorzCount) return;
  FHorzCount = Value;
  // An empty result means the fix-up neither scrolled nor found a new page size and so left the
  // bar alone; the new count must then be passed on here.
  if (HScrollFixUp().Empty()) UpdateHScrollBar();
}

void TUiMapListBox::SetBodyMinHeight(int Value)
{
  FBodyMinHeight = Value;
  // Scrolling to the current top applies the limit again, since the minimum height decides how far
  // down the list may scroll.
  Notify(VScrollTo(FTopItem, false));
}

void TUiMapListBox::SetBodyMinWidth(int Value)
{
  FBodyMinWidth = Value;
  Notify(HScrollTo(FTopHorz, false));
}

void TUiMapListBox::SetBusy(bool Value) { SetCursor(Value ? crAppStart : crArrow); }

void TUiMapListBox::SetDrawHeight(int Value)
{
  // Value is the height wanted for the rows alone; a visible horizontal bar is added so that it
  // does not take space from them.
  SetHeight(Value + (HScrollBar().Visible() ? HScrollBar().Height() : 0));
}

void TUiMapListBox::SetSelAllowed(bool Value)
{
  if (Value == FSelAllowed) return;
  FSelAllowed = Value;
  // Drops the old selection and anchors at the cursor; the cursor row is selected again only if
  // selecting is now allowed.
  SetCur(FCur, false, false, false);
}

void TUiMapListBox::SetShowUnfocused(bool Value)
{
  FShowUnfocused = Value;
  InvalidateCur();
}

void TUiMapListBox::SetShowWS(bool Value)
{
  FShowWS = Value;
  InvalidateBody();
}

// ---------------------------------------------------------------------------
// Geometry and scrolling

int TUiMapListBox::ItemsInPageEx(int AHeight) const
{
  // Counts whole rows only, and at least one even in a tiny body. A negative AHeight means the
  // body's present height. With rows of 20 pixels, a height of 50 gives 2.
  return std::max(1, (AHeight < 0 ? Body().ClientHeight() : AHeight) / FItemHeight);
}

int TUiMapListBox::HorzInPageEx(int AWidth) const
{
  return std::max(1, (AWidth < 0 ? Body().ClientWidth() : AWidth) / FHorzUnit);
}

int TUiMapListBox::YToItem(int AY, bool AClamp) const
{
  if (FItemCount <= 0) return -1;
  // Rounds down for negative Y too, where plain division would round toward zero and hit the top
  // row. With rows of 20, Y = -1 gives (-1 - 19) / 20 = -1 and Y = -21 gives -2, counted from the
  // top item.
  const std::int64_t n = std::int64_t{AY < 0 ? (AY - FItemHeight + 1) / FItemHeight : AY / FItemHeight} + FTopItem;
  if (n >= 0 && n < FItemCount) return static_cast<int>(n);
  if (!AClamp) return -1;
  return n < 0 ? 0 : FItemCount - 1;
}

// Clamps the top item, moves the pixels and updates the bar, but reports nothing itself: the
// caller must pass the returned needs to Notify. An empty result means the position did not
// change. APost delays the bar update, as used when the bar itself started the scroll.
TUiListChangedNeeds TUiMapListBox::VScrollTo(int ATop, bool APost)
{
  // The last page stays filled: 100 items with 10 to a page give a limit of 90. A list shorter
  // than a page gives 0.
  const int limit = std::max(0, FItemCount - ItemsInPageEx(FBodyMinHeight));
  const int top = std::max(0, std::min(limit, ATop));
  if (top == FTopItem) return {};
  const std::int64_t dy = (std::int64_t{FTopItem} - top) * FItemHeight;
  FTopItem = top;
  const TRect client = Body().GetClientRect();
  // A jump of more than the body's height leaves no reusable pixels, so the distance is cut to one
  // pixel beyond it; this also keeps huge jumps within int.
  UiScrollWindow(&Body(), client, 0, ListToInt(std::clamp<std::int64_t>(dy, -client.Height() - 1, client.Height() + 1)));
  if (APost)
    PostCallbackHandler().PostCallback([this] { UpdateVScrollBar(); });
  else
    UpdateVScrollBar();
  return {needTopItem, needPage};
}

TUiListChangedNeeds TUiMapListBox::HScrollTo(int APosition, bool APost)
{
  const int limit = std::max(0, FHorzCount - HorzInPageEx(FBodyMinWidth));
  const int position = std::max(0, std::min(limit, APosition));
  if (position == FTopHorz) return {};
  const std::int64_t dx = (std::int64_t{FTopHorz} - position) * FHorzUnit;
  FTopHorz = position;
  // The cursor frame spans the body's width and does not move with the text, so its row must be
  // repainted or the moved pixels would drag the frame along.
  InvalidateCur();
  const TRect client = Body().GetClientRect();
  UiScrollWindow(&Body(), client, ListToInt(std::clamp<std::int64_t>(dx, -client.Width() - 1, client.Width() + 1)), 0);
  if (APost)
    PostCallbackHandler().PostCallback([this] { UpdateHScrollBar(); });
  else
    UpdateHScrollBar();
  return {needTopHorz};
}

// Run after the body height, the row height or the limits change. It clamps the top item again and
// refreshes the cached FItemsInPage, which paging, painting and invalidation rely on.
TUiListChangedNeeds TUiMapListBox::VScrollFixUp()
{
  TUiListChangedNeeds needs = VScrollTo(FTopItem, false);
  const int old = FItemsInPage;
  FItemsInPage = ItemsInPageEx(-1);
  // Covers a page size that changed without any scrolling, where VScrollTo has not touched the
  // bar.
  if (needs.Empty() && old != FItemsInPage) {
    UpdateVScrollBar();
    needs.Include(needPage);
  }
  return needs;
}

TUiListChangedNeeds TUiMapListBox::HScrollFixUp()
{
  TUiListChangedNeeds needs = HScrollTo(FTopHorz, false);
  const int old = FHorzInPage;
  FHorzInPage = HorzInPageEx(-1);
  // Makes the next paint with a visible horizontal bar measure the content width again.
  FHorzCountFixed = false;
  if (needs.Empty() && old != FHorzInPage) {
    UpdateHScrollBar();
    needs.Include(needHorzInPage);
  }
  return needs;
}

// Scrolls by the least amount that shows the cursor. With top 10 and a page of 5, cursor 17 gives
// top 13, cursor 12 leaves 10, and cursor 8 becomes the top itself.
TUiListChangedNeeds TUiMapListBox::ScrollToCur()
{
  int target = FCur;
  if (FTopItem < target) target = std::max(FTopItem, target - FItemsInPage + 1);
  return VScrollTo(target, false);
}

void TUiMapListBox::CmdVScroll(TScrollCode ACode, int APosition, bool APost)
{
  std::int64_t top = FTopItem;
  switch (ACode) {
    case scLineUp: --top; break;
    case scLineDown: ++top; break;
    case scPageUp: top -= FItemsInPage; break;
    case scPageDown: top += FItemsInPage; break;
    case scTop: top = 0; break;
    // Deliberately past the last valid top; VScrollTo cuts it back to the final page.
    case scBottom: top = std::int64_t{FItemCount} - 1; break;
    case scPosition:
    case scTrack: top = APosition; break;
    default: return;
  }
  CmdVScrollTo(ListToInt(top), APost);
}

void TUiMapListBox::CmdVScrollTo(int ATop, bool APost) { Notify(VScrollTo(ATop, APost)); }

void TUiMapListBox::CmdHScrollTo(int APosition, bool APost) { Notify(HScrollTo(APosition, APost)); }

void TUiMapListBox::VScrollBarScroll(void*, TScrollCode ACode, int& APos)
{
  CmdVScroll(ACode, APos, true);
  // Hands back the position really reached, which may differ from the requested one after
  // clamping.
  APos = FTopItem;
}

void TUiMapListBox::HScrollBarScroll(void*, TScrollCode ACode, int& APos)
{
  std::int64_t position = FTopHorz;
  switch (ACode) {
    case scLineUp: --position; break;
    case scLineDown: ++position; break;
    case scPageUp: position -= FHorzInPage; break;
    case scPageDown: position += FHorzInPage; break;
    case scTop: position = 0; break;
    case scBottom: position = std::int64_t{FHorzCount} - 1; break;
    case scPosition:
    case scTrack: position = APos; break;
    default: break;
  }
  Notify(HScrollTo(ListToInt(position), true));
  APos = FTopHorz;
}

void TUiMapListBox::UpdateVScrollBar()
{
  // Inside an update bracket only a flag is set, so many changes cost one bar update;
  // PerformUpdate makes up for it.
  if (UpdateCount() > 0) {
    FNeedsVScrollBar = true;
    return;
  }
  FNeedsVScrollBar = false;
  VScrollBar().SetParams(FTopItem, FItemCount, FItemsInPage);
}

void TUiMapListBox::UpdateHScrollBar()
{
  if (UpdateCount() > 0) {
    FNeedsHScrollBar = true;
    return;
  }
  FNeedsHScrollBar = false;
  HScrollBar().SetParams(FTopHorz, FHorzCount, FHorzInPage);
}

// Gathers needs and delivers them through NotifyEx in a fixed order. Inside an update bracket they
// stay in FNeeds until PerformUpdate; during destruction they are never delivered.
void TUiMapListBox::Notify(TUiListChangedNeeds ANeeds)
{
  FNeeds = FNeeds + ANeeds;
  if (UpdateCount() > 0 || ComponentState().Contains(csDestroying)) return;
  for (const TUiListChangedNeed need :
       {needHorzCount, needCur, needTopItem, needTopHorz, needPage, needSel, needHorzInPage})
    if (FNeeds.Contains(need)) {
      // Removed before the call, so that a handler which ends up in Notify again does not get the
      // same need twice.
      FNeeds.Exclude(need);
      NotifyEx(need);
    }
}

// Relies on UpdateCount being back at 0; otherwise the bar updates would only set their flags
// again.
void TUiMapListBox::PerformUpdate()
{
  TUiMainControl::PerformUpdate();
  if (FNeedsVScrollBar) UpdateVScrollBar();
  if (FNeedsHScrollBar) UpdateHScrollBar();
  // Adds nothing new, but delivers what was gathered during the bracket.
  Notify({});
}

// ---------------------------------------------------------------------------
// Repainting

void TUiMapListBox::InvalidateItems(int AFirst, int ALast)
{
  // A negative ALast means the single item AFirst.
  if (ALast < 0) ALast = AFirst;
  const int first = std::max(AFirst, FTopItem);
  // One row beyond the whole rows is included, because the body's bottom may show part of it. With
  // top 10 and a page of 5, rows 10 to 15 count as visible.
  const int last = std::min<std::int64_t>(ALast, std::int64_t{FTopItem} + FItemsInPage);
  if (first > last) return;
  const TRect client = Body().GetClientRect();
  const std::int64_t top = (std::int64_t{first} - FTopItem) * FItemHeight;
  const std::int64_t bottom = (std::int64_t{last} - FTopItem + 1) * FItemHeight;
  const TRect r = Rect(client.Left, ListToInt(top), client.Right, ListToInt(std::min<std::int64_t>(bottom, client.Bottom)));
  UiInvalidateRect(&Body(), r);
}

// Must run before FSelItems is cleared, as it finds the rows to repaint from the stored selection.
void TUiMapListBox::SelInvalidate()
{
  const int last = std::min(FItemCount - 1, FTopItem + FItemsInPage);
  for (int i = FTopItem; i <= last; ++i)
    if (FSelItems.Items(i)) InvalidateItems(i, -1);
}

bool TUiMapListBox::SelFind(int AItem) const
{
  // During a drag the range from anchor to cursor is not yet stored, so the drag mode answers for
  // it. With anchor 3 and cursor 6 in amDeselect, rows 3 to 6 read as unselected whatever
  // FSelItems holds.
  if (FSelAllowed && FActiveMode != amNone && AItem >= std::min(FAnchor, FCur) && AItem <= std::max(FAnchor, FCur))
    return FActiveMode == amSelect;
  return FSelItems.Items(AItem);
}

// ---------------------------------------------------------------------------
// Count changes, cursor and selection

void TUiMapListBox::ItemCountChanged(int AAt, int ACount)
{
  if (ACount == 0) return;
  FHorzCountFixed = false;
  const int old = FItemCount;
  FItemCount = std::max(0, FItemCount + ACount);
  const int oldCur = FCur, oldTop = FTopItem;
  if (FItemCount == 0) {
    FCur = FAnchor = FTopHorz = FTopItem = 0;
    FSelItems.Clear();
  } else if (old > 0) {
    // Stands in for a cursor or top item that VtCountChanged could not carry over. Removing 3 of
    // 10 items at 7 leaves 7 items, so the replacement is min(6, 7) = 6.
    const int replacement = std::min(FItemCount - 1, AAt);
    if (!VtCountChanged(FCur, AAt, ACount)) FCur = replacement;
    FCur = std::clamp(FCur, 0, FItemCount - 1);
    if (!VtCountChanged(FAnchor, AAt, ACount)) FAnchor = FCur;
    FAnchor = std::clamp(FAnchor, 0, FItemCount - 1);
    // Clears the removed items before the shift, so that their marks cannot land on the items that
    // move up. For AAt 7 and ACount -3 the range is 7 to 9.
    if (ACount < 0) FSelItems.SetRange(AAt, AAt - ACount - 1, false);
    FSelItems.Update(AAt, ACount);
    // Keeps the rule that nothing past the last item is selected, which RangeCount below depends
    // on.
    if (FItemCount < std::numeric_limits<int>::max()) FSelItems.SetRange(FItemCount, std::numeric_limits<int>::max(), false);
    if (!VtCountChanged(FTopItem, AAt, ACount)) FTopItem = replacement;
    FTopItem = std::clamp(FTopItem, 0, FItemCount - 1);
  } else {
    FCur = FAnchor = FTopItem = 0;
    FSelItems.Clear();
  }
  InvalidateItems(AAt, std::max(AAt, FTopItem + FItemsInPage));
  // A list that allows selecting does not stay without a selection; the cursor row takes over.
  if (FItemCount > 0 && FSelAllowed && FSelItems.RangeCount() == 0) {
    FSelItems.SetItems(FCur, true);
    InvalidateCur();
  }
  InvalidateBody();
  // Keeps the cursor on the same screen row. With top 10 and cursor 12, inserting 5 items at 0
  // moves the cursor to 17 and the top to 17 + 10 - 12 = 15.
  const TUiListChangedNeeds needs = VScrollTo(ListToInt(std::int64_t{FCur} + oldTop - oldCur), false);
  // The item count changed even if nothing scrolled, so the bar still needs it.
  if (needs.Empty()) UpdateVScrollBar();
  Notify(needs + TUiListChangedNeeds{needCur, needSel});
}

// Moves the cursor without scrolling, notifying or checking the range; callers do that. AExtend
// leaves the anchor in place, AKeep keeps the stored selection, and ADeferred leaves the new range
// out of FSelItems, as a drag needs until it ends.
void TUiMapListBox::SetCur(int AItem, bool AExtend, bool AKeep, bool ADeferred)
{
  if (!AKeep) {
    SelInvalidate();
    FSelItems.Clear();
  }
  // Called on both sides of the change, so that the row losing the cursor and the row gaining it
  // are both repainted.
  InvalidateCur();
  FCur = AItem;
  if (!AExtend) FAnchor = FCur;
  InvalidateCur();
  if (!ADeferred && FItemCount > 0 && FSelAllowed) {
    FSelItems.SetRange(std::min(FAnchor, FCur), std::max(FAnchor, FCur), true);
    InvalidateToAnchor();
  }
}

void TUiMapListBox::SelectCurOnly()
{
  SelInvalidate();
  FSelItems.Clear();
  if (FItemCount > 0 && FSelAllowed) {
    FSelItems.SetItems(FCur, true);
    InvalidateCur();
  }
}

void TUiMapListBox::CmdMoveToItem(int AItem, bool AExtend)
{
  // Callers may pass positions off either end, such as -1 from Up on the first row. An empty list
  // gives 0.
  const int item = FItemCount > 0 ? std::clamp(AItem, 0, FItemCount - 1) : 0;
  const int old = FCur;
  SetCur(item, AExtend, false, false);
  TUiListChangedNeeds needs = ScrollToCur();
  if (!FSelItems.Items(FCur)) SelectCurOnly();
  needs.Include(needSel);
  if (FCur != old) needs.Include(needCur);
  Notify(needs);
}

void TUiMapListBox::CmdMovePageDownBy(int APages, bool AExtend)
{
  // One row less than a page, so a row of the old page stays in view. With a page of 10, top 20
  // and cursor 25 become 29 and 34.
  const int d = ListToInt(std::int64_t{APages} * (FItemsInPage - 1));
  // Scrolling first keeps the cursor on its screen row; the move then scrolls again only if the
  // cursor would be out of view.
  CmdVScrollTo(ListToInt(std::int64_t{FTopItem} + d), false);
  CmdMoveToItem(ListToInt(std::int64_t{FCur} + d), AExtend);
}

void TUiMapListBox::CmdSelectAll()
{
  if (FItemCount <= 0 || !FSelAllowed) return;
  FSelItems.SetRange(0, FItemCount - 1, true);
  InvalidateBody();
  Notify({needSel});
}

bool TUiMapListBox::CmdPerform(std::uint16_t AKey, TShiftState AShift)
{
  // Drops other state such as held mouse buttons, which would spoil the exact comparisons below.
  const TShiftState mods = AShift * TShiftState{ssShift, ssAlt, ssCtrl, ssMeta};
  const bool plain = mods.Empty(), shifted = mods == TShiftState{ssShift};
  const bool command = mods == TShiftState{ssCtrl} || mods == TShiftState{ssCtrl, ssShift};
  const bool shift = mods.Contains(ssShift);
  switch (AKey) {
    case VK_PRIOR:
    case VK_NEXT:
      // Without Shift, paging scrolls and leaves the cursor where it is; with Shift, it moves the
      // cursor and extends the selection.
      if (plain)
        CmdVScroll(AKey == VK_PRIOR ? scPageUp : scPageDown, 0, false);
      else if (shifted)
        CmdMovePageDownBy(AKey == VK_PRIOR ? -1 : 1, true);
      else
        return false;
      return true;
    case VK_HOME:
    case VK_END:
      if (!plain) return false;
      CmdVScroll(AKey == VK_HOME ? scTop : scBottom, 0, false);
      return true;
    case VK_UP:
    case VK_DOWN: {
      const bool up = AKey == VK_UP;
      if (command)
        CmdMoveToItem(up ? 0 : FItemCount - 1, shift);
      else if (plain || shifted)
        CmdMoveToItem(up ? FCur - 1 : FCur + 1, shift);
      else
        return false;
      return true;
    }
    case 'A':
      if (mods != TShiftState{ssCtrl}) return false;
      CmdSelectAll();
      return true;
    default: return false;
  }
}

void TUiMapListBox::CmdPopup()
{
  TPopupMenu* menu = PopupMenu();
  if (!menu) return;
  // The menu opens at the lower edge of the cursor row: cursor 12, top 10 and rows of 20 give 60.
  // A cursor scrolled out of view is clamped to the body's edge.
  const std::int64_t y = (std::int64_t{FCur} - FTopItem + 1) * FItemHeight;
  const int h = std::max(1, Body().ClientHeight());
  const TPoint p = Body().ClientToScreen(TPoint{0, ListToInt(std::clamp<std::int64_t>(y, 0, h - 1))});
  menu->Popup(p.X, p.Y);
}

// ---------------------------------------------------------------------------
// Keys and mouse

void TUiMapListBox::BodyKeyDown(std::uint16_t& Key, TShiftState Shift)
{
  TUiMainControl::BodyKeyDown(Key, Shift);
  // A key the base has already consumed arrives as 0 and is left alone; a key handled here is
  // consumed in the same way.
  if (Key != 0 && CmdPerform(Key, Shift)) Key = 0;
}

void TUiMapListBox::BodyMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiMainControl::BodyMouseDown(Button, Shift, X, Y);
  if (Button == mbLeft && Shift.Contains(ssDouble)) return;
  if (CanFocus() && !Body().Focused()) Body().SetFocus();
  const int item = YToItem(Y, true);
  // A right press ends a running left drag first, storing its range.
  if (Button == mbRight) BodyCancelMode();
  if (item < 0) return;
  if (Button == mbLeft) {
    // The old drag mode must go first, so that SelFind below reads the stored selection and not a
    // leftover drag range.
    FActiveMode = amNone;
    SetCur(item, Shift.Contains(ssShift), Shift.Contains(ssCtrl), true);
    // Ctrl on a selected row starts a deselecting drag; any other left press selects. The range is
    // stored only when BodyCancelMode ends the drag.
    FActiveMode = Shift.Contains(ssCtrl) && SelFind(FCur) ? amDeselect : amSelect;
    InvalidateToAnchor();
  } else if (Button == mbRight) {
    // A right press on a selected row keeps the whole selection, so a context menu can act on it.
    if (!SelFind(item)) SetCur(item, Shift.Contains(ssShift), false, false);
  }
  Notify({needCur, needSel});
}

void TUiMapListBox::BodyMouseMove(TShiftState Shift, int X, int Y)
{
  TUiMainControl::BodyMouseMove(Shift, X, Y);
  if (FActiveMode == amNone || FItemCount <= 0) {
    FActiveTimer->SetEnabled(false);
    return;
  }
  // The move only starts the timer once the pointer leaves the cursor row; the tracking itself
  // happens in the ticks.
  if (!ActiveTimerRunning() && YToItem(Y, true) != FCur) FActiveTimer->SetEnabled(true);
}

void TUiMapListBox::ActiveTimerTimer(void*)
{
  if (FActiveMode == amNone || FItemCount <= 0) {
    FActiveTimer->SetEnabled(false);
    return;
  }
  // The pointer is polled rather than taken from a mouse event, so scrolling goes on while it
  // rests outside the body.
  const TPoint p = Body().ScreenToClient(UiCursorPos());
  const TRect r = Body().GetClientRect();
  int target = FCur, top = FTopItem;
  if (p.Y >= r.Top && p.Y < r.Bottom) {
    target = YToItem(p.Y, true);
  } else {
    // Outside the body the step grows with the distance, and pulling the edges in by a row makes
    // it at least one. With rows of 20 and a bottom of 200, Y = 200 gives 20 / 20 = 1 and Y = 225
    // gives 45 / 20 = 2.
    const int shrunkTop = r.Top + FItemHeight, shrunkBottom = r.Bottom - FItemHeight;
    int step = p.Y < shrunkTop ? (p.Y - shrunkTop) / FItemHeight : (p.Y - shrunkBottom) / FItemHeight;
    step = std::clamp(step, -FCur, FItemCount - 1 - FCur);
    target = FCur + step;
    if (target < FTopItem)
      top = target;
    else
      top = FTopItem + std::max(0, target - FTopItem - FItemsInPage + 1);
  }
  TUiListChangedNeeds needs = VScrollTo(top, false);
  if (target != FCur) {
    const int old = FCur;
    SetCur(target, true, true, true);
    // Rows between the old and the new cursor entered or left the drag range, so all of them are
    // repainted.
    InvalidateItems(std::min(old, target), std::max(old, target));
    needs = needs + TUiListChangedNeeds{needCur, needSel};
  }
  Notify(needs);
}

void TUiMapListBox::BodyMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiMainControl::BodyMouseUp(Button, Shift, X, Y);
  BodyCancelMode();
}

// Ends a drag by storing its range, not by undoing it; a mouse release comes here as well. Without
// a running drag only the timer is stopped.
void TUiMapListBox::BodyCancelMode()
{
  TUiMainControl::BodyCancelMode();
  FActiveTimer->SetEnabled(false);
  if (FItemCount <= 0) FActiveMode = amNone;
  if (FActiveMode == amNone) return;
  // Must come before the mode is reset, since the mode decides whether the range is set or
  // cleared.
  if (FSelAllowed) FSelItems.SetRange(std::min(FAnchor, FCur), std::max(FAnchor, FCur), FActiveMode == amSelect);
  FActiveMode = amNone;
  InvalidateToAnchor();
  Notify({needCur, needSel});
}

bool TUiMapListBox::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
  if (TUiMainControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  if (FItemCount <= 0) return false;
  CmdVScrollTo(FTopItem + UiWheelScrollAmtEx(this, Shift, WheelDelta, FItemsInPage, 1), false);
  // Counts as handled even when the list is already at its end and does not move.
  return true;
}

void TUiMapListBox::BodyFocusChanged()
{
  TUiMainControl::BodyFocusChanged();
  InvalidateCur();
  SelInvalidate();
}

void TUiMapListBox::BodyFontChanged()
{
  TUiMainControl::BodyFontChanged();
  const int oldHeight = FItemHeight, oldUnit = FHorzUnit;
  // At least 1, because the row height is a divisor.
  FItemHeight = std::max(1, UiTextHeight(Body().Font()) + 3);
  TCanvas& canvas = Body().Canvas();
  canvas.SetFont(&Body().Font());
  FHorzUnit = std::max(1, UiAveCharWidth(canvas, 1, false));
  // Needs from both directions are joined, so that they are delivered only after both metrics are
  // up to date.
  TUiListChangedNeeds needs;
  if (oldHeight != FItemHeight) needs = needs + VScrollFixUp();
  if (oldUnit != FHorzUnit) needs = needs + HScrollFixUp();
  InvalidateBody();
  Notify(needs);
}

void TUiMapListBox::DoResize()
{
  TUiMainControl::DoResize();
  TUiListChangedNeeds needs;
  const int height = Body().ClientHeight(), width = Body().ClientWidth();
  // Compared with the cached size, so a resize in one direction leaves the other direction's
  // scroll state alone.
  if (height != FBodyHeight) {
    FBodyHeight = height;
    BodyHeightChanged();
    needs = needs + VScrollFixUp();
  }
  if (width != FBodyWidth) {
    FBodyWidth = width;
    BodyWidthChanged();
    needs = needs + HScrollFixUp();
  }
  Notify(needs);
}

// ---------------------------------------------------------------------------
// Painting and hints

void TUiMapListBox::DrawPrep(int AItem)
{
  TCanvas& canvas = Body().Canvas();
  canvas.Brush().SetStyle(bsSolid);
  canvas.SetFont(&Body().Font());
  canvas.Font().SetColor(ColorToRGB(Body().Font().Color() == clDefault ? clWindowText : Body().Font().Color()));
  if (SelFind(AItem)) {
    const bool focused = Body().Focused();
    canvas.Brush().SetColor(focused ? clHighlight : clInactiveCaption);
    canvas.Font().SetColor(focused ? clHighlightText : clInactiveCaptionText);
  } else {
    canvas.Brush().SetColor(Color());
  }
}

// Measures only the rows of the current page, which keeps long lists cheap; the result can
// therefore grow while scrolling.
int TUiMapListBox::GetMinHorzCount()
{
  TCanvas& canvas = Body().Canvas();
  canvas.SetFont(&Body().Font());
  float widest = 0;
  const int end = ListToInt(std::min<std::int64_t>(std::int64_t{FTopItem} + FItemsInPage, FItemCount));
  for (int i = FTopItem; i < end; ++i) {
    const TUiDrawSegDynArray segs = GetSegs(i);
    const float w = segs.empty() ? static_cast<float>(UiTextWidth(canvas.Font(), GetText(i)))
                                 : UiSegsWidth(canvas, segs, GetShowWS(i));
    widest = std::max(widest, w);
  }
  return static_cast<int>(widest) / FHorzUnit;
}

void TUiMapListBox::DrawItem(const TRect& R, int AItem)
{
  TCanvas& canvas = Body().Canvas();
  DrawPrep(AItem);
  canvas.Brush().SetColor(DimColor(canvas.Brush().Color()));
  canvas.Font().SetColor(DimColor(canvas.Font().Color()));
  UiDrawBG(&Body(), canvas, R, -FTopHorz * FHorzUnit, ListToInt(-std::int64_t{FTopItem} * FItemHeight));
  // The background is already drawn, so the text must not fill its own.
  canvas.Brush().SetStyle(bsClear);
  const int x = Body().GetClientRect().Left - FTopHorz * FHorzUnit + 2;
  TUiDrawSegDynArray segs = GetSegs(AItem);
  // An item without segments is drawn as plain text from GetText.
  if (!segs.empty()) {
    if (DimPct() != 0)
      for (TUiDrawSeg& seg : segs) {
        seg.BackColor = DimColor(seg.BackColor);
        seg.TextColor = DimColor(seg.TextColor);
      }
    UiDrawSegs(canvas, Rect(x, R.Top, R.Right, R.Bottom), segs, GetShowWS(AItem), taLeftJustify);
  } else {
    canvas.TextRect(R, x, R.Top, GetText(AItem));
  }
  if (AItem == FCur) {
    if (Body().Focused()) {
      UiDrawFocusRect(&Body(), canvas, R);
    } else if (FShowUnfocused) {
      canvas.Brush().SetStyle(bsClear);
      canvas.Pen().SetColor(DimColor(clFaintLine));
      canvas.Pen().SetWidth(1);
      canvas.Rectangle(R);
    }
  }
}

void TUiMapListBox::BodyPaint()
{
  TUiMainControl::BodyPaint();
  if (ComponentState().Contains(csDestroying)) return;
  if (HScrollBar().Visible()) {
    const int m = GetMinHorzCount();
    // After the first measurement the width only grows, so the bar does not shrink and jump while
    // scrolling; a cleared FHorzCountFixed permits a smaller value.
    if (m > FHorzCount || !FHorzCountFixed) {
      SetHorzCount(m);
      // Must follow SetHorzCount, whose fix-up clears the flag; the other way round, the next
      // paint would measure from scratch again.
      FHorzCountFixed = true;
      Notify({needHorzCount});
    }
  }
  TCanvas& canvas = Body().Canvas();
  const TRect client = Body().GetClientRect();
  int y = client.Top;
  const std::int64_t last = std::int64_t{FTopItem} + FItemsInPage;
  // Includes the row after the last whole one, which may be partly visible at the bottom.
  for (int i = FTopItem; i < FItemCount && i <= last && y < client.Bottom; ++i, y += FItemHeight) {
    const TRect r = Rect(client.Left, y, client.Right, y + FItemHeight);
    if (UiInClipRgn(canvas, r)) DrawItem(r, i);
  }
  // Fills the space below the last drawn row, which no item covers.
  if (y < client.Bottom) {
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(DimColor(Color()));
    canvas.FillRect(Rect(client.Left, y, client.Right, client.Bottom));
  }
}

void TUiMapListBox::BodyHintShow(THintInfo& AHintInfo)
{
  TUiMainControl::BodyHintShow(AHintInfo);
  // Without clamping, so the empty space below the last item gives no hint.
  const int item = YToItem(AHintInfo.CursorPos.Y, false);
  if (item < 0) return;
  const int top = ListToInt((std::int64_t{item} - FTopItem) * FItemHeight);
  AHintInfo.CursorRect = Rect(0, top, ClientWidth(), top + FItemHeight);
  TCanvas& canvas = Body().Canvas();
  canvas.SetFont(&Body().Font());
  const TUiDrawSegDynArray segs = GetSegs(item);
  if (!segs.empty()) {
    // The text becomes a hint only when it is too wide to be read in the list; otherwise the hint
    // is empty.
    AHintInfo.HintStr = UiSegsWidth(canvas, segs, GetShowWS(item)) > ClientWidth() ? UiSegsText(segs) : std::string();
  } else {
    AHintInfo.HintStr = GetText(item);
    if (UiTextWidth(canvas.Font(), AHintInfo.HintStr) <= ClientWidth()) AHintInfo.HintStr.clear();
  }
  AHintInfo.CursorPos = TPoint{AHintInfo.CursorRect.Left - 3, AHintInfo.CursorRect.Top - 3};
}

// ---------------------------------------------------------------------------
// The event-fed list

TUiVirtualListBox::TUiVirtualListBox(TComponent* AOwner) : TUiMapListBox(AOwner)
{
  SetBorderKind(bkFlat);
  SetScrollBars(ssVertical);
}

void TUiVirtualListBox::DrawPrep(int AItem)
{
  TUiMapListBox::DrawPrep(AItem);
  // Runs after the defaults are set, so the handler can replace the brush and font colours for
  // this item.
  if (OnDrawPrep) OnDrawPrep(this, AItem);
}

std::string TUiVirtualListBox::GetText(int AItem)
{
  std::string s = TUiMapListBox::GetText(AItem);
  // The handler receives the inherited text and may change it; without a handler that text is
  // used.
  if (OnGetText) OnGetText(this, AItem, s);
  return s;
}
