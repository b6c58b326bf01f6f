// The map tree view's cursor, selection, scrolling, keys, mouse and the
// following of its tree's changes. The cursor is a row plus a range of
// headers; every selection operation applies to the sides under that range.
// A left press leaves the new selection pending (drawn through SelFind) and
// commits it to the tree on release; while the button is held a 40 ms timer
// drags the cursor and scrolls when the pointer leaves the body.
#include "UiMapTreeView.h"

#include "LclMenus.h"
#include "LclShims.h"
#include "LclTimer.h"
#include "UiPostCallback.h"
#include "UiUtils.h"
#include "VtScopeGuard.h"

#include <algorithm>

namespace {

// In milliseconds, for the drag timer that BodyMouseMove creates; it paces both the cursor drag
// and the scrolling outside the body.
constexpr int ActiveTimerInterval = 40;

}  // namespace

// ---------------------------------------------------------------------------
// Sides and positions

TVtSides TUiMapTreeView::SidesOf(const TVtIntegerRange& ARange) const
{
  // Clamping to the existing headers lets callers pass an unset or overlong range: with two
  // headers, -1..5 gives the sides of headers 0 and 1, and a range wholly outside gives the empty
  // set.
  TVtSides sides;
  for (int i = std::max(0, ARange.Low); i <= ARange.High && i < FHeaderCount; ++i) sides.Include(HeaderSide(i));
  return sides;
}

TVtSides TUiMapTreeView::SidesAll() const
{
  // With no headers the range becomes 0..-1, which SidesOf turns into the empty set.
  TVtIntegerRange all;
  all.Init(0, FHeaderCount - 1);
  return SidesOf(all);
}

// Answers for the selection as it will be once a running drag is committed: the tree's stored
// sides, plus or minus the cursor's sides for nodes between anchor and cursor. The final test is a
// subset test, so every side in ASides must be selected, not just one.
bool TUiMapTreeView::SelFind(PVtNode ANode, TVtSides ASides)
{
  if (FItemCount <= 0 || !FSelAllowed || !ANode) return false;
  TVtSides sides = TVtMapTree::Selected(ANode);
  if (FActiveMode != tamNone && FAnchor.Node && FCur.Node && TVtMapTree::InRange(ANode, FAnchor.Node, FCur.Node)) {
    if (FActiveMode == tamSelect)
      sides = sides + GetCurSides();
    else
      sides = sides - GetCurSides();
  }
  return ASides <= sides;
}

// Differs from HeaderLeft by one pixel for a later header without spacers. If header 0 is 100 wide
// and neither header has spacers, HeaderLeft(1) is 100 and this gives 101.
int TUiMapTreeView::HeaderPartLeft(int AHdr) const
{
  int x = 0;
  for (int i = 0; i < AHdr && i < FHeaderCount; ++i) x += SpacersWidth(i) + HeaderWidth(i);
  x += SpacersWidth(AHdr);
  if (AHdr > 0 && SpacersWidth(AHdr) == 0) ++x;
  return x;
}

// The header's own spacers count as lying before it, so an X inside them is still left of this
// value. FindPos relies on that to tell a gap from a header.
int TUiMapTreeView::HeaderLeft(int AHdr) const
{
  int x = 0;
  for (int i = 0; i < AHdr && i < FHeaderCount; ++i) x += SpacersWidth(i) + HeaderWidth(i);
  return x + SpacersWidth(AHdr);
}

// Fills APos with the nearest real row even when the point lies outside the body, and reports
// through the result whether the point was acceptable. Drag code ignores the result and uses the
// position. With no items APos is merely initialised, without a node.
bool TUiMapTreeView::FindPos(int X, int Y, TUiTreePos& APos)
{
  APos.Init(FHeaderCount);
  if (FItemCount <= 0) return false;
  int r = Y / std::max(1, FRowHeight);
  int lo = 0;
  while (lo + 1 < FHeaderCount && HeaderLeft(lo + 1) <= X) ++lo;
  // A point inside a header yields that header alone, a point in the gap between two headers
  // yields both. With header 0 at 0..99 and header 1 starting at 110, X = 50 gives 0..0, X = 105
  // gives 0..1 and X = 110 gives 1..1.
  int hi = FHeaderCount - 1;
  // Left of the first header hi is not lowered, so the range spans all headers and a press there
  // takes every side of the row.
  if (X >= HeaderLeft(0))
    while (hi > lo && X < HeaderLeft(hi - 1) + HeaderWidth(hi - 1)) --hi;
  APos.Range.Init(lo, hi);
  // r counts from the top row, so these bounds keep FTopRow + r within 0..FItemCount - 1 and the
  // lookup below on an existing row.
  r = std::clamp(r, -FTopRow, FItemCount - FTopRow - 1);
  APos.Row = FTopRow + r;
  // NextVisibleEx counts visible nodes from 1 when started at null, hence the + 1 on a zero-based
  // row.
  APos.Node = FItems->NextVisibleEx(nullptr, APos.Row + 1);
  return X >= 0 && X < Body().ClientWidth() && Y >= 0 && r <= FVisibleRows && r < FItemCount - FTopRow;
}

// Row and node must move together, because painting and scrolling use the row while the tree
// operations use the node. N is not checked here; callers clamp it so the row stays inside the
// list.
void TUiMapTreeView::IncPos(TUiTreePos& APos, int N)
{
  if (N == 0) return;
  APos.Row += N;
  APos.Node = FItems->NextVisibleEx(APos.Node, N);
}

// ---------------------------------------------------------------------------
// The cursor

TUiTreeChangedNeeds TUiMapTreeView::SetCur(const TUiTreePos& APos, bool AExtend, bool AKeep, bool ADefer)
{
  if (FItemCount <= 0) return {};
  // The old cursor place is repainted before FCur changes and the new one after; once FCur is
  // overwritten the old rows could no longer be found.
  InvalidateCur();
  FCur = APos;
  // A caller may leave the node null and give just a row.
  if (!FCur.Node) FCur.Node = FItems->NextVisibleEx(nullptr, FCur.Row + 1);
  // Extending leaves the anchor where it is and spans the headers of both ends: anchor range 1..1
  // and a new range 2..2 give 1..2. Otherwise, and in every case for a simple tree, the anchor
  // follows the cursor.
  if (AExtend && !IsSimpleTree()) {
    FCur.Range.Init(std::min(FAnchor.Range.Low, APos.Range.Low), std::max(FAnchor.Range.High, APos.Range.High));
  } else {
    FAnchor = FCur;
  }
  InvalidateCur();
  if (FSelAllowed) {
    const TVtSides cur = GetCurSides();
    // Without AKeep the old selection goes even when the new one is deferred; a deferred selection
    // is shown through SelFind until EndActiveMode writes it to the tree.
    if (!AKeep) FItems->SelectAll({});
    if (!ADefer && FAnchor.Node && FCur.Node) {
      const bool anchorFirst = FAnchor.Row <= FCur.Row;
      // The anchor may lie below the cursor, so the ends are put in row order first.
      PVtNode first = anchorFirst ? FAnchor.Node : FCur.Node, last = anchorFirst ? FCur.Node : FAnchor.Node;
      // The callback receives a node's sides and replaces them. Inside the range the expression
      // reduces to the cursor's sides; outside it the node loses its selection.
      FItems->SelectCustom([first, last, cur](void*, PVtNode ANode, TVtSides& ASides) {
        if (TVtMapTree::InRange(ANode, first, last))
          ASides = (ASides * cur) + cur;
        else
          ASides = {};
      });
    }
  }
  // Returned rather than reported, so that a caller can join it with the result of a scroll and
  // call Notify once.
  return {tneedCur, tneedSel};
}

TUiTreeChangedNeeds TUiMapTreeView::MoveTo(const TUiTreePos& APos, bool AExtend, TScrollStyle AStyle)
{
  // The cursor is set first because ScrollToCur works from FCur.Row.
  const TUiTreeChangedNeeds needs = SetCur(APos, AExtend, false, false);
  return needs + ScrollToCur(AStyle);
}

void TUiMapTreeView::CmdMoveTo(const TUiTreePos& APos, bool AExtend, TScrollStyle AStyle)
{
  Notify(MoveTo(APos, AExtend, AStyle));
}

void TUiMapTreeView::CmdMoveBy(int N, bool AExtend)
{
  if (FItemCount <= 0) return;
  TUiTreePos pos = FCur;
  // Clamps the target row, then turns it back into a distance: from row 8 of 10 with N = 5 the
  // target 13 becomes 9 and the step 1. At either end the step is 0, yet CmdMoveTo still runs and
  // reduces the selection to the cursor.
  IncPos(pos, std::clamp(FCur.Row + N, 0, FItemCount - 1) - FCur.Row);
  CmdMoveTo(pos, AExtend, ssBoth);
}

void TUiMapTreeView::CmdMoveToNode(PVtNode ANode, const TVtIntegerRange* ARange)
{
  const int row = ANode ? FItems->VisibleIndex(ANode) : -1;
  // A null node, or one without a visible row, for instance under a collapsed parent, leaves the
  // cursor alone.
  if (row < 0) return;
  TUiTreePos pos;
  if (ARange)
    pos.Range = *ARange;
  else
    pos.Range.Init(0, 0);
  pos.Row = row;
  pos.Node = ANode;
  CmdMoveTo(pos, false, ssBoth);
}

void TUiMapTreeView::CmdMoveToParent(bool ACollapseFirst)
{
  if (FItemCount <= 0 || !FCur.Node) return;
  // An expanded node uses up the command by collapsing; the cursor moves to the parent on the next
  // call.
  if (ACollapseFirst && TVtMapTree::Expanded(FCur.Node)) {
    FItems->SetExpanded(FCur.Node, false);
    return;
  }
  PVtNode parent = TVtMapTree::Parent(FCur.Node);
  // A parent with a negative level is not a row, so the cursor is on a top-level node. With
  // ACollapseFirst it stays and is selected alone; without it the cursor goes to the first row.
  if (!parent || TVtMapTree::Level(parent) < 0) {
    if (ACollapseFirst)
      CmdMoveBy(0, false);
    else
      CmdMoveBy(-FCur.Row, false);
    return;
  }
  CmdMoveBy(FItems->VisibleIndex(parent) - FCur.Row, false);
}

void TUiMapTreeView::CmdMove(TUiTreeMoveKind AKind, bool AExtend)
{
  if (FItemCount <= 0) return;
  const bool sideways = AKind == tmkLeft || AKind == tmkRight;
  // With a single header there is no range to move sideways, so left and right walk the tree
  // instead, and AExtend has no effect.
  if (sideways && FHeaderCount == 1) {
    if (AKind == tmkLeft)
      CmdMoveToParent(true);
    else
      CmdExpand(ekMove, true);
    return;
  }
  if (sideways && AExtend) {
    TVtIntegerRange range = FCur.Range;
    // A single header grows towards the key, a wider range shrinks to its edge on that side. With
    // three headers, Right takes 1..1 to 1..2, and a second Right takes it to 2..2.
    if (range.Low == range.High) {
      if (AKind == tmkLeft && range.Low > 0) --range.Low;
      if (AKind == tmkRight && range.High < FHeaderCount - 1) ++range.High;
    } else if (AKind == tmkLeft) {
      range.High = range.Low;
    } else {
      range.Low = range.High;
    }
    if (range.Low != FCur.Range.Low || range.High != FCur.Range.High) {
      FCur.Range = range;
      // The anchor takes the same range; otherwise the next extended move would join in the
      // headers just left.
      FAnchor.Range = range;
      const TVtSides cur = GetCurSides();
      // The selected rows stay as they are; each row with some side selected now gets the new
      // sides, and unselected rows remain unselected.
      FItems->SelectCustom([cur](void*, PVtNode, TVtSides& ASides) {
        if (!ASides.Empty()) ASides = cur;
      });
      InvalidateCur();
      Notify({tneedCur, tneedSel});
    }
    return;
  }
  TUiTreePos pos = FCur;
  TUiTreeChangedNeeds needs;
  switch (AKind) {
    case tmkBegin:
      pos.Row = 0;
      pos.Node = FItems->NextVisibleEx(nullptr, 1);
      break;
    case tmkEnd:
      pos.Row = FItemCount - 1;
      pos.Node = FItems->NextVisibleEx(nullptr, -1);
      break;
    case tmkLeft:
      // A range over several headers first shrinks to one; the step to the neighbouring header
      // needs another key press.
      if (pos.Range.Low != pos.Range.High)
        pos.Range.High = pos.Range.Low;
      else if (pos.Range.Low > 0)
        pos.Range.Init(pos.Range.Low - 1, pos.Range.Low - 1);
      break;
    case tmkRight:
      if (pos.Range.Low != pos.Range.High)
        pos.Range.Low = pos.Range.High;
      else if (pos.Range.High < FHeaderCount - 1)
        pos.Range.Init(pos.Range.High + 1, pos.Range.High + 1);
      break;
    case tmkPageDown:
    case tmkPageUp: {
      // One row less than the visible count keeps a row of the old page in view: 10 visible rows
      // give a step of 9. The lower limit of 1 keeps the command moving in a very low view.
      const int n = (AKind == tmkPageDown ? 1 : -1) * std::max(1, FVisibleRows - 1);
      // View and cursor move by the same n, so the cursor keeps its place on screen unless one of
      // them is clamped at an end.
      needs = VScrollTo(FTopRow + n, false);
      IncPos(pos, std::clamp(pos.Row + n, 0, FItemCount - 1) - pos.Row);
      break;
    }
  }
  needs = needs + MoveTo(pos, AExtend, ssBoth);
  Notify(needs);
  if (AKind == tmkPageDown || AKind == tmkPageUp) VScrollUpdate();
}

void TUiMapTreeView::CmdExpand(TUiTreeExpandKind AKind, bool AExpand)
{
  if (FItemCount <= 0 || !FCur.Node) return;
  PVtNode node = FCur.Node;
  switch (AKind) {
    case ekAll:
      if (AExpand)
        FItems->ExpandAllVisible(node);
      else
        FItems->CollapseAll(node);
      break;
    case ekSingle:
      FItems->SetExpanded(node, AExpand);
      break;
    // Moving right does one thing per call: expand a closed node, else step to its first child,
    // which is the next row once expanded, else select a childless node if none of its sides is
    // selected.
    case ekMove:
      if (!AExpand) {
        CmdMoveToParent(true);
      } else if (!TVtMapTree::Expanded(node)) {
        FItems->SetExpanded(node, true);
      } else if (TVtMapTree::ChildCount(node) > 0) {
        CmdMoveBy(1, false);
      } else if (TVtMapTree::Selected(node).Empty()) {
        const TVtSides cur = GetCurSides();
        FItems->SelectCustom([node, cur](void*, PVtNode ANode, TVtSides& ASides) {
          ASides = ANode == node ? cur : TVtSides{};
        });
      }
      break;
  }
}

void TUiMapTreeView::CmdDblClick()
{
  if (FItemCount <= 0 || !FCur.Node) return;
  FItems->SetExpanded(FCur.Node, !TVtMapTree::Expanded(FCur.Node));
  TUiMainControl::BodyDblClick();
}

void TUiMapTreeView::CmdSelect(TUiTreeSelectKind AKind)
{
  // Comes before the item check and leaves the cursor range unchanged.
  if (AKind == tskClear) {
    FItems->SelectAll({});
    return;
  }
  if (FItemCount <= 0) return;
  // The cursor range is widened along with the selection, so later operations that use the
  // cursor's sides cover the same sides.
  FCur.Range.Init(0, FHeaderCount - 1);
  FItems->SelectAll(SidesAll());
  InvalidateCur();
  Notify({tneedCur, tneedSel});
}

void TUiMapTreeView::CmdSelectAdd(PVtNode ANode)
{
  if (FItemCount <= 0 || !ANode) return;
  // Adds to the sides the node already has; the cursor and other nodes are untouched.
  FItems->SetSelected(ANode, TVtMapTree::Selected(ANode) + GetCurSides());
}

void TUiMapTreeView::CmdSelectCustom(const TVtSelectCustomCallback& ACallback)
{
  if (FItemCount <= 0) return;
  FItems->SelectCustom(ACallback);
  // Starts from all headers and then trims both ends to the sides selected on the cursor node. Of
  // three headers with just the middle one selected, 1..1 remains; an unselected gap between two
  // selected headers stays inside the range.
  FCur.Range.Init(0, FHeaderCount - 1);
  const TVtSides selected = FCur.Node ? TVtMapTree::Selected(FCur.Node) : TVtSides{};
  if (!selected.Empty()) {
    int lo = 0, hi = FHeaderCount - 1;
    while (lo < hi && !selected.Contains(HeaderSide(lo))) ++lo;
    while (hi > lo && !selected.Contains(HeaderSide(hi))) --hi;
    FCur.Range.Init(lo, hi);
  }
  InvalidateCur();
  Notify({tneedCur, tneedSel});
}

// ---------------------------------------------------------------------------
// Scrolling

TUiTreeChangedNeeds TUiMapTreeView::VScrollTo(int ARow, bool ADeferBar)
{
  const int p = PageRows();
  // The last top row that still fills the page: 100 rows with a page of 20 give 80, and a list
  // shorter than the page gives 0.
  const int lastTop = p >= FItemCount ? 0 : FItemCount - p;
  const int row = std::clamp(ARow, 0, lastTop);
  // The empty result means nothing moved and the scroll bar was not updated; VScrollFixup,
  // SetTopRow and TreeCountChanged depend on this.
  if (row == FTopRow) return {};
  const int dy = (FTopRow - row) * FRowHeight;
  FTopRow = row;
  // A shift smaller than the body can reuse the pixels on screen. From a full body height on
  // nothing old stays visible, so everything is repainted.
  if (std::abs(dy) < Body().ClientHeight())
    Body().ScrollBy(0, dy);
  else
    InvalidateBody();
  // VScroll defers the update because it runs inside the scroll bar's own event.
  if (ADeferBar)
    PostCallbackHandler().PostCallback([this] { UpdateScrollBar(); });
  else
    UpdateScrollBar();
  return {tneedTopItem};
}

TUiTreeChangedNeeds TUiMapTreeView::VScrollFixup()
{
  // Scrolling to the current top row looks like a no-op but clamps it again after the item count
  // or the page has changed.
  const TUiTreeChangedNeeds needs = VScrollTo(FTopRow, false);
  const int old = FVisibleRows;
  UpdateVisibleRows();
  if (needs.Empty() && old != FVisibleRows) UpdateScrollBar();
  return needs;
}

TUiTreeChangedNeeds TUiMapTreeView::ScrollToCur(TScrollStyle AStyle)
{
  if (AStyle != ssVertical && AStyle != ssBoth) return {};
  // A cursor at or above the top row becomes the top row.
  if (FCur.Row <= FTopRow) return VScrollTo(FCur.Row, false);
  // Scrolls just far enough to make the cursor the last visible row. With top 10, 20 visible rows
  // and the cursor at 35, the new top is 16, showing rows 16..35; a cursor already in view gives
  // back FTopRow and nothing moves.
  return VScrollTo(std::max(FTopRow, FCur.Row - FVisibleRows + 1), false);
}

void TUiMapTreeView::CmdScrollToCur() { Notify(ScrollToCur(ssBoth)); }

void TUiMapTreeView::CmdVScrollTo(int ARow, bool ADeferBar) { Notify(VScrollTo(ARow, ADeferBar)); }

void TUiMapTreeView::CmdVScroll(TScrollCode ACode, int APosition, bool ADeferBar)
{
  // Rows computed here may be out of range, for example the last item for scBottom; VScrollTo
  // clamps them to the last full page.
  int row = FTopRow;
  switch (ACode) {
    case scLineUp: row -= 1; break;
    case scLineDown: row += 1; break;
    case scPageUp: row -= FVisibleRows; break;
    case scPageDown: row += FVisibleRows; break;
    case scTop: row = 0; break;
    case scBottom: row = FItemCount - 1; break;
    case scPosition:
    case scTrack: row = APosition; break;
    case scEndScroll: break;
  }
  CmdVScrollTo(row, ADeferBar);
}

void TUiMapTreeView::VScroll(void*, TScrollCode ACode, int& APos)
{
  CmdVScroll(ACode, APos, true);
  VScrollUpdate();
  // Hands the clamped row back to the scroll bar, so its thumb agrees with the view.
  APos = FTopRow;
}

void TUiMapTreeView::SetTopRow(int Value)
{
  Notify(VScrollTo(Value, false));
  // VScrollTo skips the bar when the row does not change, so it is brought up to date here in any
  // case.
  UpdateScrollBar();
}

// ---------------------------------------------------------------------------
// Reporting

void TUiMapTreeView::Notify(TUiTreeChangedNeeds ANeeds)
{
  // Needs gather in a set, so repeats within an update bracket merge into one. Outside a bracket
  // they go out at once in a fixed order: cursor, top item, selection.
  FPendingNeeds = FPendingNeeds + ANeeds;
  if (UpdateCount() > 0) return;
  for (const TUiTreeChangedNeed need : {tneedCur, tneedTopItem, tneedSel})
    if (FPendingNeeds.Contains(need)) {
      NotifyEx(need);
      FPendingNeeds.Exclude(need);
    }
}

// ---------------------------------------------------------------------------
// Keys

bool TUiMapTreeView::CmdPerform(std::uint16_t AKey, TShiftState AShift)
{
  const bool shift = AShift.Contains(ssShift);
  // Drops the other state flags, such as held mouse buttons, so that the exact comparisons below
  // see keyboard modifiers alone.
  const TShiftState mods = AShift * TShiftState{ssShift, ssAlt, ssCtrl, ssMeta};
  const bool none = mods.Empty(), onlyShift = mods == TShiftState{ssShift};
  const bool option = mods == TShiftState{ssAlt} || mods == TShiftState{ssAlt, ssShift};
  switch (AKey) {
    case VK_RETURN:
      if (!none) return false;
      CmdDblClick();
      return true;
    case VK_PRIOR:
    case VK_NEXT:
      // Page Up, Page Down, Home and End scroll the view and leave cursor and selection alone.
      if (!none) return false;
      CmdVScroll(AKey == VK_PRIOR ? scPageUp : scPageDown, 0, false);
      VScrollUpdate();
      return true;
    case VK_HOME:
    case VK_END:
      if (!none) return false;
      CmdVScroll(AKey == VK_HOME ? scTop : scBottom, 0, false);
      return true;
    case VK_LEFT:
    case VK_RIGHT: {
      const bool right = AKey == VK_RIGHT;
      if (none)
        CmdExpand(ekMove, right);
      else if (mods == TShiftState{ssAlt})
        CmdExpand(ekAll, right);
      else if (onlyShift)
        CmdMove(right ? tmkRight : tmkLeft, true);
      else
        return false;
      return true;
    }
    case VK_UP:
    case VK_DOWN: {
      const bool down = AKey == VK_DOWN;
      if (none || onlyShift)
        CmdMoveBy(down ? 1 : -1, shift);
      else if (option)
        CmdMove(down ? tmkEnd : tmkBegin, shift);
      else
        return false;
      return true;
    }
    case 'J':
      if (mods != TShiftState{ssCtrl}) return false;
      CmdScrollToCur();
      return true;
    default:
      return false;
  }
}

void TUiMapTreeView::BodyKeyDown(std::uint16_t& Key, TShiftState Shift)
{
  // The search sees each key first. If it takes the key, neither the inherited handler nor the
  // commands run.
  if (SearchKeyDown(Key)) {
    FKeyHandled = Key == 0;
    return;
  }
  TUiMainControl::BodyKeyDown(Key, Shift);
  // A key set to 0 counts as used: the inherited handler can stop the command this way, and a
  // performed command marks the key the same way.
  if (Key != 0 && CmdPerform(Key, Shift)) Key = 0;
  FKeyHandled = Key == 0;
}

void TUiMapTreeView::BodyKeyUp(std::uint16_t&, TShiftState) { FKeyHandled = false; }

void TUiMapTreeView::CmdPopup()
{
  TPopupMenu* menu = BodyGetPopupMenu();
  if (!menu) return;
  const int x = HeaderLeft(std::max(0, FCur.Range.Low)) + 4;
  // Opens at the lower edge of the cursor row: row 12 with top row 10 and a height of 20 gives 60.
  // The clamp keeps the menu within the body when the cursor is scrolled out of view.
  const int y = FItemCount > 0
                    ? std::clamp((FCur.Row - FTopRow + 1) * FRowHeight, 0, std::max(0, Body().ClientHeight() - 1))
                    : 0;
  const TPoint p = Body().ClientToScreen(TPoint{x, y});
  menu->Popup(p.X, p.Y);
}

// ---------------------------------------------------------------------------
// Mouse

void TUiMapTreeView::BodyMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiMainControl::BodyMouseDown(Button, Shift, X, Y);
  const bool dbl = Shift.Contains(ssDouble);
  // With expand buttons shown a double press goes on, so that quick clicks on a button each toggle
  // it; if it misses the button it ends at the later dbl test.
  if (Button == mbLeft && dbl && !FShowExpandedBtn) return;
  if (CanFocus() && !Body().Focused()) Body().SetFocus();
  TUiTreePos pos;
  if (!FindPos(X, Y, pos)) return;
  const bool simple = IsSimpleTree();
  if (Button == mbRight) {
    // Commits a left drag still in progress before the right press looks at the selection.
    BodyCancelMode();
    // A right press on selected sides keeps the whole selection, so a popup menu can act on it;
    // elsewhere the cursor moves there first.
    if (!SelFind(pos.Node, SidesOf(pos.Range))) {
      const TUiTreeChangedNeeds needs = SetCur(pos, Shift.Contains(ssShift), false, false);
      Notify(needs + ScrollToCur(ssBoth));
    }
    Notify({tneedCur, tneedSel});
    return;
  }
  if (Button == mbLeft) {
    PVtNode node = pos.Node;
    const int hdr = std::max(0, pos.Range.Low);
    if (FShowExpandedBtn && ColCount() > 0 && node && !TVtMapTree::IsLeaf(node) && !FItems->GetAsLeaf(node) &&
        FItems->GetExists(node, HeaderSide(hdr))) {
      // Unscaled, u is 1, h is 4 and s is 16, which makes a 9 pixel square starting 8 pixels into
      // the header part, moved right by 16 per level when levels are shown. In a row 20 high it
      // covers 6..14.
      const int u = ScaleValue(this, 1);
      const int h = 2 * u + ScaleValue(this, 2);
      const int s = ScaleValue(this, 16);
      int left = HeaderPartLeft(hdr) + 4 + s / 2 - h;
      if (FShowLevels) left += s * TVtMapTree::Level(node);
      const int right = left + 2 * h + u;
      const int top = (pos.Row - FTopRow) * FRowHeight + FRowHeight / 2 - h;
      const int bottom = top + 2 * h + u;
      if (X >= left && X < right && Y >= top && Y < bottom) {
        // Collapsing this node would take away the cursor's row, so the cursor moves up to the
        // node first and the change is reported before the tree changes.
        if (TVtMapTree::Expanded(node) && FCur.Node && TVtMapTree::IsAncestor(node, FCur.Node)) {
          const TUiTreeChangedNeeds needs = SetCur(pos, false, false, false);
          for (const TUiTreeChangedNeed need : {tneedCur, tneedTopItem, tneedSel})
            if (needs.Contains(need)) NotifyEx(need);
        }
        // Tells TreeCountChanged not to scroll for the cursor's sake, so the clicked row stays
        // under the pointer. The scope guard clears the flag even if the tree throws.
        FExpanding = true;
        const auto done = VtOnScopeExit([this] { FExpanding = false; });
        FItems->SetExpanded(node, !TVtMapTree::Expanded(node));
        return;
      }
    }
    if (dbl) return;
    FActiveMode = tamNone;
    const bool command = Shift.Contains(ssCtrl);
    // Shift extends and Ctrl keeps the old selection. Outside a simple tree the new part is
    // deferred until the button is released.
    TUiTreeChangedNeeds needs = simple ? SetCur(pos, false, false, false)
                                       : SetCur(pos, Shift.Contains(ssShift), command, true);
    needs = needs + ScrollToCur(ssBoth);
    // SelFind runs while the mode is still tamNone, so it sees the stored selection. A Ctrl press
    // on sides already selected therefore starts a deselecting drag, any other press a selecting
    // one.
    FActiveMode = !simple && command && SelFind(FCur.Node, GetCurSides()) ? tamDeselect : tamSelect;
    FDragPoint = TPoint{X, Y};
    // These rows now look different through SelFind although the tree has not changed, so no tree
    // event would repaint them.
    InvalidateItems(std::min(FAnchor.Row, FCur.Row), std::max(FAnchor.Row, FCur.Row));
    Notify(needs + TUiTreeChangedNeeds{tneedCur, tneedSel});
    return;
  }
  Notify({tneedCur, tneedSel});
}

bool TUiMapTreeView::ActiveTimerRunning() const { return FActiveTimer && FActiveTimer->Enabled(); }

void TUiMapTreeView::StopActiveTimer()
{
  if (FActiveTimer) FActiveTimer->SetEnabled(false);
}

void TUiMapTreeView::BodyMouseMove(TShiftState Shift, int X, int Y)
{
  TUiMainControl::BodyMouseMove(Shift, X, Y);
  // The tick reads this point, so scrolling goes on while the pointer rests outside the body.
  FDragPoint = TPoint{X, Y};
  if (FActiveMode == tamNone || FItemCount <= 0) {
    StopActiveTimer();
    return;
  }
  TUiTreePos pos;
  FindPos(X, Y, pos);
  // Still on the cursor's position and within the body height, so there is nothing to drag.
  // Otherwise the timer is started and the tick does the moving.
  if (pos == FCur && Y >= 0 && Y < Body().ClientHeight()) return;
  if (!FActiveTimer) {
    FActiveTimer = new TTimer(this);
    FActiveTimer->SetEnabled(false);
    FActiveTimer->SetInterval(ActiveTimerInterval);
    FActiveTimer->SetOnTimer(VtMethod<&TUiMapTreeView::ActiveTimerTick>(this));
  }
  FActiveTimer->SetEnabled(true);
}

void TUiMapTreeView::ActiveTimerTick(void*)
{
  if (FActiveMode == tamNone || FItemCount <= 0 || !FCur.Node) {
    StopActiveTimer();
    return;
  }
  const int x = FDragPoint.X, y = FDragPoint.Y;
  const int height = Body().ClientHeight();
  TUiTreePos pos = FCur;
  TUiTreeChangedNeeds needs;
  if (y < 0 || y >= height) {
    // Speed grows with distance. At a row height of 20, y = -30 gives (-30 - 20) / 20 = -2, two
    // rows up per tick; in a body 200 high, y = 230 gives (230 - 180) / 20 = 2 rows down.
    const int top = FRowHeight, bottom = height - FRowHeight;
    int g = 0;
    if (y < top) g = (y - top) / FRowHeight;
    if (y > bottom) g = (y - bottom) / FRowHeight;
    // Stops at the first and last item; there g becomes 0 and the view no longer scrolls.
    g = std::clamp(g, -pos.Row, FItemCount - 1 - pos.Row);
    IncPos(pos, g);
    if (g != 0) {
      if (pos.Row < FTopRow)
        needs = VScrollTo(pos.Row, false);
      else if (pos.Row >= FTopRow + FVisibleRows)
        needs = VScrollTo(FTopRow + (pos.Row - FTopRow - FVisibleRows + 1), false);
    }
  } else {
    FindPos(x, y, pos);
  }
  if (pos == FCur) {
    Notify(needs);
    return;
  }
  if (IsSimpleTree()) {
    needs = needs + SetCur(pos, false, false, false);
  } else {
    pos.Range.Init(std::min(FAnchor.Range.Low, pos.Range.Low), std::max(FAnchor.Range.High, pos.Range.High));
    const bool rangeChanged = pos.Range.Low != FCur.Range.Low || pos.Range.High != FCur.Range.High;
    // Rows between the old and new cursor change their look. If the header range changes, every
    // row back to the anchor does too: with the anchor at 2 and a move from 5 to 7, rows 5..7 are
    // repainted, or 2..7 when the range changed.
    int first = std::min(FCur.Row, pos.Row), last = std::max(FCur.Row, pos.Row);
    if (rangeChanged) {
      first = std::min(first, FAnchor.Row);
      last = std::max(last, FAnchor.Row);
    }
    InvalidateItems(first, last);
    // Set directly instead of through SetCur, which would write to the tree or clear the
    // selection; the drag stays pending.
    FCur = pos;
    needs = needs + TUiTreeChangedNeeds{tneedCur, tneedSel};
  }
  Notify(needs);
}

void TUiMapTreeView::EndActiveMode()
{
  StopActiveTimer();
  if (FItemCount <= 0) FActiveMode = tamNone;
  if (FActiveMode == tamNone) return;
  const TUiTreeActiveMode mode = FActiveMode;
  // Reset before the tree is changed, so that SelFind, if asked during the change, no longer adds
  // the pending range to the stored one.
  FActiveMode = tamNone;
  if (FSelAllowed && FAnchor.Node && FCur.Node) {
    const bool anchorFirst = FAnchor.Row <= FCur.Row;
    // The one place where a pending drag reaches the tree: the cursor's sides are added to or
    // removed from all rows between anchor and cursor.
    FItems->SelectRange(anchorFirst ? FAnchor.Node : FCur.Node, anchorFirst ? FCur.Node : FAnchor.Node, GetCurSides(),
                        mode == tamSelect);
  }
  InvalidateItems(std::min(FAnchor.Row, FCur.Row), std::max(FAnchor.Row, FCur.Row));
  Notify({tneedCur, tneedSel});
}

void TUiMapTreeView::BodyMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiMainControl::BodyMouseUp(Button, Shift, X, Y);
  EndActiveMode();
}

// Cancelling commits the pending selection just as a release does; it does not restore the earlier
// one.
void TUiMapTreeView::BodyCancelMode() { EndActiveMode(); }

// Gives -1 left of the header's content or when it has no visible column. Right of the last column
// it gives that last column.
int TUiMapTreeView::ColAtX(int AX) const
{
  int hdr = 0;
  while (hdr + 1 < FHeaderCount && HeaderLeft(hdr + 1) <= AX) ++hdr;
  int left = HeaderPartLeft(hdr);
  if (AX < left) return -1;
  const TUiMapTreeViewHeader& header = Headers(hdr);
  int last = -1;
  for (int c = header.ColNextVisible(true, -1); c >= 0; c = header.ColNextVisible(true, c)) {
    last = c;
    left += header.GetColVisibleWidth(c);
    if (AX < left) return c;
  }
  return last;
}

void TUiMapTreeView::BodyClick()
{
  TUiMainControl::BodyClick();
  if (!ColClickEnabled) return;
  // The click event carries no position, so the pointer's is read and converted to body
  // coordinates.
  TPoint p{};
  GetCursorPos(p);
  ColClick(ColAtX(Body().ScreenToClient(p).X));
}

void TUiMapTreeView::BodyDblClick()
{
  TUiTreePos pos;
  TPoint p{};
  GetCursorPos(p);
  p = Body().ScreenToClient(p);
  // Toggles just when the pointer is on the cursor's own node. CmdDblClick is the keyboard form
  // without this test.
  if (!FindPos(p.X, p.Y, pos) || pos.Node != FCur.Node || !FCur.Node) return;
  FItems->SetExpanded(FCur.Node, !TVtMapTree::Expanded(FCur.Node));
  TUiMainControl::BodyDblClick();
}

bool TUiMapTreeView::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
  // The inherited handler goes first, and a wheel turn it has used does not scroll the list.
  if (TUiMainControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  if (FItemCount <= 0) return false;
  CmdVScrollTo(FTopRow + UiWheelScrollAmtEx(this, Shift, WheelDelta, FVisibleRows, 1), false);
  VScrollUpdate();
  return true;
}

void TUiMapTreeView::BodyFocusChanged()
{
  InvalidateCur();
  PVtNode node = FTopRow < FItemCount ? FItems->NextVisibleEx(nullptr, FTopRow + 1) : nullptr;
  // Selected rows are repainted along with the cursor row, up to and including the row after the
  // visible count, which may show in part.
  for (int row = FTopRow; node && row <= FTopRow + FVisibleRows; ++row, node = FItems->NextVisibleEx(node, 1))
    if (node == FCur.Node || !TVtMapTree::Selected(node).Empty()) InvalidateItems(row, -1);
}

// ---------------------------------------------------------------------------
// Tree events

void TUiMapTreeView::TreeCountChanged(void*, std::int32_t ARow, std::int32_t ADelta)
{
  // A rename whose row went (a collapse) ends before its node can be freed.
  if (FRenameNode && FItems->VisibleIndex(FRenameNode) < 0) FloatCancel();
  const int oldCount = FItemCount;
  // Kept from before the change so that the cursor can be put back on the same line of the screen
  // below.
  const int oldTop = FTopRow, oldCur = FCur.Row;
  FItemCount = std::max(0, FItems->VisibleCount());
  TUiTreeChangedNeeds needs;
  const auto nodeAt = [this](int ARowIndex) { return FItems->NextVisibleEx(nullptr, ARowIndex + 1); };
  if (FItemCount == 0) {
    FCur.Init(FHeaderCount);
    FAnchor = FCur;
    FTopRow = 0;
    FActiveMode = tamNone;
    StopActiveTimer();
    needs = {tneedCur, tneedSel};
  } else if (oldCount > 0) {
    // Rows ARow .. ARow - ADelta - 1 went away (ADelta < 0) or ADelta rows came at ARow.
    const auto removed = [ARow, ADelta](int R) { return ADelta < 0 && R >= ARow && R < ARow - ADelta; };
    // With ARow = 3 and ADelta = -2, rows 3 and 4 are gone, row 5 becomes 3 and row 2 stays.
    const auto shifted = [ARow, ADelta](int R) { return R >= ARow ? R + ADelta : R; };
    // The row that moved up into the gap, or the last row when the tail was removed.
    const int replacement = std::min(FItemCount - 1, ARow);
    if (removed(FCur.Row)) {
      FCur.Row = replacement;
      needs = {tneedCur, tneedSel};
    } else {
      FCur.Row = shifted(FCur.Row);
    }
    // Nodes are looked up again from the new rows, so no pointer to a removed node is kept.
    FCur.Node = nodeAt(FCur.Row);
    if (removed(FAnchor.Row)) {
      FAnchor.Row = FCur.Row;
      FAnchor.Node = FCur.Node;
    } else {
      FAnchor.Row = shifted(FAnchor.Row);
      FAnchor.Node = nodeAt(FAnchor.Row);
    }
    FTopRow = removed(FTopRow) ? replacement : shifted(FTopRow);
    FCur.Row = std::clamp(FCur.Row, 0, FItemCount - 1);
    FAnchor.Row = std::clamp(FAnchor.Row, 0, FItemCount - 1);
    FTopRow = std::clamp(FTopRow, 0, FItemCount - 1);
  } else {
    // The first items to arrive put cursor, anchor and top on row 0.
    FCur.Row = FAnchor.Row = FTopRow = 0;
    FCur.Node = FAnchor.Node = nodeAt(0);
  }
  InvalidateItems(std::max(0, ARow), std::max(ARow, FTopRow + FVisibleRows));
  // Keeps the rule that a list with items and selection allowed has something selected.
  if (FItemCount > 0 && FSelAllowed && FItems->SelCount() == 0 && FCur.Node) {
    FItems->SetSelected(FCur.Node, GetCurSides());
    needs.Include(tneedSel);
  }
  TUiTreeChangedNeeds scroll;
  // Keeps the cursor on its screen line. With top 10 and cursor 15, four rows inserted at 12 move
  // the cursor to 19, and the target top is 19 + 10 - 15 = 14.
  if (!FExpanding) scroll = VScrollTo(FCur.Row + oldTop - oldCur, false);
  if (scroll.Empty() || FExpanding) {
    // While expanding, the top row moves just when it lies beyond the last full page, as after a
    // collapse near the end.
    if (FTopRow > std::max(0, FItemCount - PageRows())) scroll = VScrollTo(FTopRow, false);
    // The count changed even if the top row did not, so the bar needs its new range; a real scroll
    // has already updated it.
    UpdateScrollBar();
  }
  InvalidateBody();
  Notify(needs + scroll);
}

void TUiMapTreeView::TreeNodeVisibleChanged(void*, PVtNode ANode, std::int32_t)
{
  // The rename ends if its node, or an ancestor of it, changes visibility, since its row may then
  // no longer exist.
  if (FRenameNode && (FRenameNode == ANode || TVtMapTree::IsAncestor(ANode, FRenameNode))) FloatCancel();
}
