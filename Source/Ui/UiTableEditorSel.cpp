// The table editor's selection (TUiTableSel), cursor and anchor, moves by
// keys, selecting with the mouse (rows in the gutter, columns in the header,
// cell blocks in the body, rows added with Ctrl), the 40 ms drag timer that
// scrolls while the pointer is outside the body, and following rows and
// columns inserted or deleted by the descendant.
#include "UiTableEditor.h"

#include "LclTimer.h"
#include "UiUtils.h"
#include "VtEditStack.h"

#include <algorithm>

namespace {

// Stands for a selection of whole rows. Being a marker and not a real range, it stays right when
// columns are inserted or removed; code that needs real column numbers must replace the -1 first.
constexpr TVtIntegerRange TableWholeRows{0, -1};
// The pixels per column of a drag left or right of the body.
constexpr int TableDragColStep = 15;

// Orders the ends, since the anchor may lie on either side of the cursor.
TVtIntegerRange TableSpan(int A, int B) { return {std::min(A, B), std::max(A, B)}; }

}  // namespace

// ---------------------------------------------------------------------------
// TUiTableSel

void TUiTableSel::Clear() { SetRangesC(TVtIntegerRange{}, TableWholeRows, false); }

// Empties the selection without repainting or reporting a change. The count changes use it, and
// they invalidate the whole body themselves.
void TUiTableSel::ClearEx()
{
  FColRange = TableWholeRows;
  FItems.Clear();
}

void TUiTableSel::Assign(const TUiTableSel& AOther)
{
  // Takes over just the owner's cursor row from the other selection, with its columns. If that row
  // is not selected there, this selection is cleared.
  const int r = FOwner->FCurPosC.Line;
  if (AOther.FItems.Items(r))
    SetRangesC(TVtIntegerRange{r, r}, AOther.FColRange, false);
  else
    Clear();
}

// Tells whether a part counts as selected: a gutter cell when its row is selected as a whole, a
// header cell when one range covers every row and the column is included, a body cell when both
// its row and column are.
bool TUiTableSel::FindC(const TVtInteger2Pos& ACell, TUiTableHitPart APart) const
{
  if (APart == hpHeader) {
    if (FItems.RangeCount() != 1 || FItems.Ranges(0).Low != 0 || FItems.Ranges(0).High != FOwner->FItemCount - 1)
      return false;
  } else if (!FItems.Items(ACell.Line)) {
    return false;
  }
  if (APart == hpGutter) return GetWholeRows();
  // The -1 of a whole-row selection is read as the last column, so the comparison below works for
  // both kinds.
  const int high = FColRange.High < 0 ? FOwner->FColCount - 1 : FColRange.High;
  return ACell.Col >= FColRange.Low && ACell.Col <= high;
}

void TUiTableSel::Invalidate()
{
  for (int i = 0; i < FItems.RangeCount(); ++i) FOwner->InvalidateItems(FItems.Ranges(i).Low, FItems.Ranges(i).High);
}

// The central setter: it clamps the request, joins it with rows to be kept, and repaints old and
// new rows only if something changed. It does not notify; the returned needs go to the caller, who
// passes them to Notify.
TUiTableChangedNeeds TUiTableSel::SetRangesC(const TVtIntegerRange& ARows, const TVtIntegerRange& ACols, bool AAdd)
{
  TUiTableEditor& owner = *FOwner;
  // Only rows and columns that exist may be selected.
  TVtIntegerRange rows = ARows;
  rows.Low = std::max(rows.Low, 0);
  rows.High = std::min(rows.High, owner.FItemCount - 1);
  TVtIntegerRange cols = ACols;
  // Whole-row columns skip the clamp so that their marker survives. With 5 columns, 2 to 9 becomes
  // 2 to 4, while 7 to 9 becomes an empty range and falls back to whole rows.
  if (cols.High >= 0) cols = {std::max(cols.Low, 0), std::min(cols.High, owner.FColCount - 1)};
  if (!cols.Exists() && !(cols == TableWholeRows)) cols = TableWholeRows;
  // During a Ctrl drag the starting point is the rows saved at the press, not the current
  // selection. Recomputing from them lets a drag that shrinks again give back the rows it had
  // passed over.
  TVtIntegerRangeDynArray ranges = owner.FActiveItems;
  if (ranges.empty() && !owner.Details() && !owner.Simple() && AAdd) ranges = FItems.RangeArray();
  TVtIntegerRange colRange = TableWholeRows;
  if (rows.Exists()) {
    if (!ranges.empty()) {
      TVtBooleanList scratch;
      scratch.SetRangeArray(ranges);
      // The new rows are added to the kept ones, or taken out when deselecting. Kept 2 to 4 and 8
      // with rows 4 to 6 added gives 2 to 6 and 8; with row 3 taken out it gives 2, 4 and 8. A
      // joined selection has whole rows, as colRange is left alone.
      scratch.SetRange(rows.Low, rows.High, owner.FActiveMode != amDeselect);
      ranges = scratch.RangeArray();
    } else {
      const int cur = owner.FCurPosC.Line;
      // With nothing to join, the request replaces the selection and may keep its columns. In
      // details mode the cursor's row is used whatever rows were asked for.
      ranges = {owner.Details() ? TVtIntegerRange{cur, cur} : rows};
      colRange = cols;
    }
  }
  // An unchanged selection returns no needs, so repeated drag ticks over the same cells cause no
  // repaint or selection report from here.
  if (colRange == FColRange && ranges == FItems.RangeArray()) return {};
  // Must run while FItems still holds the old ranges, or rows that drop out of the selection would
  // keep their highlight.
  Invalidate();
  for (const TVtIntegerRange& r : ranges) owner.InvalidateItems(r.Low, r.High);
  if (ranges.empty())
    FItems.Clear();
  else
    FItems.SetRangeArray(ranges);
  FColRange = colRange;
  return {needSel};
}

void TUiTableSel::UpdateCol(int AAt, int ACount)
{
  if (ACount == 0 || !GetExists() || GetWholeRows()) return;
  // The first column after the change: the insertion point itself, or the one after the removed
  // block. Removing 2 columns at 1 gives 3.
  const int end = ACount > 0 ? AAt : AAt - ACount;
  // A selection wholly after the change shifts with its columns: 5 to 7 becomes 3 to 5 when 2
  // columns are removed at 1. Inserting right at its first column also shifts it.
  if (FColRange.Low >= end) {
    FColRange.Low += ACount;
    FColRange.High += ACount;
  } else if (ACount > 0 || FColRange.Low < AAt) {
    // A block cut by the change keeps just its part before it: 2 to 6 becomes 2 to 3 when a column
    // is inserted or removed at 4. A block that ends earlier is left as it is.
    if (FColRange.High >= AAt) FColRange.High = AAt - 1;
  } else {
    // Reached when the block's first column is among those removed.
    ClearEx();
  }
}

void TUiTableSel::UpdateItem(int AAt, int ACount)
{
  if (ACount == 0) return;
  if (GetExists() && !GetWholeRows()) {
    int position = 0;
    // An insertion counts as inside only when it falls after the first row of a selected range;
    // one at the first row simply pushes the range down.
    const bool inside = ACount > 0 && FItems.FindRange(AAt, position) && FItems.Ranges(position).Low < AAt;
    const bool removed = ACount < 0 && FItems.Range(AAt, AAt - ACount - 1);
    if (inside || removed) {
      const TVtIntegerRange all{FItems.Low(), FItems.High()};
      // SetRangesC would join its request with FActiveItems, so the saved rows are set aside
      // during the call and then put back. The block turns into whole rows from its first to its
      // last row.
      const TVtIntegerRangeDynArray saved = std::move(FOwner->FActiveItems);
      FOwner->FActiveItems.clear();
      SetRangesC(all, TableWholeRows, false);
      FOwner->FActiveItems = saved;
    }
  }
  FItems.Update(AAt, ACount);
}

// Gives the rows a command should act on: the selection, or the cursor's row when there is none.
// An empty table gives an empty list, since the cursor's row 0 does not exist then.
TVtIntegerRangeDynArray TUiTableSel::GetCurItemRanges() const
{
  if (FOwner->FItemCount <= 0) return {};
  if (GetExists()) return FItems.RangeArray();
  const int cur = FOwner->FCurPosC.Line;
  return {TVtIntegerRange{cur, cur}};
}

TVtIntegerRange TUiTableSel::GetCurColRange() const
{
  if (FOwner->FColCount <= 0) return TableWholeRows;
  // The whole-row marker is turned into real column numbers for the caller; just a table without
  // columns still gets the marker.
  if (GetExists()) return GetWholeRows() ? TVtIntegerRange{0, FOwner->FColCount - 1} : FColRange;
  const int cur = FOwner->FCurPosC.Col;
  return {cur, cur};
}

int TUiTableSel::GetCurItemLow() const { return GetExists() ? FItems.Low() : FOwner->FCurPosC.Line; }
int TUiTableSel::GetCurItemHigh() const { return GetExists() ? FItems.High() : FOwner->FCurPosC.Line; }

TVtInteger2Pos TUiTableSel::GetCurLowC() const
{
  if (!GetExists()) return FOwner->FCurPosC;
  // Needs no special case for whole rows, because the marker's low end is already column 0.
  return {FItems.Low(), FColRange.Low};
}

TVtInteger2Pos TUiTableSel::GetCurHighC() const
{
  if (!GetExists()) return FOwner->FCurPosC;
  if (!GetWholeRows()) return {FItems.High(), FColRange.High};
  // The marker's high end is -1 and cannot serve as a column, so the last one is worked out, with
  // 0 as the least value.
  return {FItems.High(), FOwner->FColCount < 2 ? 0 : FOwner->FColCount - 1};
}

// ---------------------------------------------------------------------------
// Cursor and moves

TUiTableChangedNeeds TUiTableEditor::SetCurPosCEx(const TVtInteger2Pos& ACell)
{
  // Stores the cell unchecked, so callers clamp it first. The anchor and the selection are left to
  // them as well.
  if (ACell == FCurPosC) return {};
  // The header marks the cursor's column with a triangle and the gutter marks its row, so the
  // header and the old row are repainted along with the new one.
  InvalidateHeader();
  InvalidateItems(FCurPosC.Line, -1);
  const bool rowChanged = ACell.Line != FCurPosC.Line;
  FCurPosC = ACell;
  if (rowChanged) {
    // Details mode shows a single row, so the top row has to follow the cursor.
    if (Details()) FTopItem = ACell.Line;
    InvalidateItems(ACell.Line, -1);
  }
  return {needCur, needSel};
}

TUiTableChangedNeeds TUiTableEditor::MoveTo(const TVtInteger2Pos& ACell, TUiTableMoveFlags AFlags,
                                            TScrollStyle AStyle)
{
  // Tells the edit stack to end its current group before the cursor moves.
  if (TVtEditStack* stack = GetEditStack()) stack->GroupBreak();
  TUiTableChangedNeeds needs = SetCurPosCEx(ClampCell(ACell));
  TVtIntegerRange rows, cols;
  // A selecting move spans from the anchor to the new cell: anchor row 2, column 1 and cursor row
  // 5, column 3 give rows 2 to 5 and columns 1 to 3. Otherwise the anchor moves along and the
  // ranges stay empty.
  if (AFlags.Contains(mfSelect) && !(FAnchorC == FCurPosC)) {
    rows = TableSpan(FAnchorC.Line, FCurPosC.Line);
    cols = TableSpan(FAnchorC.Col, FCurPosC.Col);
  } else {
    FAnchorC = FCurPosC;
  }
  // A drag begun in the gutter or header selects at least the row or column under it, even with no
  // span yet. FActivePart must therefore be set before a press calls this.
  if (FActivePart == hpGutter) {
    if (!rows.Exists()) rows = {FCurPosC.Line, FCurPosC.Line};
    cols = TableWholeRows;
  } else if (FActivePart == hpHeader) {
    rows = {0, std::max(0, FItemCount - 1)};
    if (!cols.Exists()) cols = {FCurPosC.Col, FCurPosC.Col};
  }
  // Empty ranges are passed on when a selection exists, which is how a plain move clears it.
  if (rows.Exists() || FSel->GetExists()) needs = needs + FSel->SetRangesC(rows, cols, false);
  return needs + ScrollToCur(AStyle);
}

void TUiTableEditor::CmdMoveTo(const TVtInteger2Pos& ACell, TUiTableMoveFlags AFlags, TScrollStyle AStyle)
{
  Notify(MoveTo(ACell, AFlags, AStyle));
}

void TUiTableEditor::CmdMoveToItem(int AItem) { CmdMoveTo(TVtInteger2Pos{AItem, FCurPosC.Col}, {}, ssBoth); }

void TUiTableEditor::CmdMove(TUiTableMoveKind AKind, bool ASelect)
{
  const bool vertical = AKind == mkDown || AKind == mkPageDown || AKind == mkPageUp || AKind == mkUp;
  const bool sideways = AKind == mkItemBegin || AKind == mkItemEnd || AKind == mkLeft || AKind == mkRight;
  // A move along an axis that has no rows or columns is dropped before its target is computed.
  if ((vertical && FItemCount <= 0) || (sideways && FColCount <= 0)) return;
  const bool page = AKind == mkPageDown || AKind == mkPageUp;
  // With one row on show, jumps to either end, paging and selecting across rows are refused; a
  // plain up or down still changes the record.
  if (Details() && (AKind == mkBegin || AKind == mkEnd || page || (ASelect && (AKind == mkDown || AKind == mkUp))))
    return;
  // The target may run past the edges, for example up from row 0 to -1; MoveTo clamps it.
  TVtInteger2Pos target = FCurPosC;
  TUiTableChangedNeeds needs;
  switch (AKind) {
    case mkBegin: target = {0, 0}; break;
    case mkEnd: target = {std::max(0, FItemCount - 1), std::max(0, FColCount - 1)}; break;
    case mkDown: ++target.Line; break;
    case mkUp: --target.Line; break;
    case mkLeft: --target.Col; break;
    case mkRight: ++target.Col; break;
    case mkItemBegin: target.Col = 0; break;
    case mkItemEnd: target.Col = FColCount - 1; break;
    case mkPageDown:
    case mkPageUp: {
      const int d = AKind == mkPageDown ? FItemsInPage : -FItemsInPage;
      // The view scrolls by a page before the cursor moves by the same number of rows, so the
      // cursor keeps its place on screen unless an edge stops one of them.
      needs = VScrollTo(FTopItem + d, false);
      target.Line += d;
      break;
    }
  }
  needs = needs + MoveTo(target, ASelect ? TUiTableMoveFlags{mfSelect} : TUiTableMoveFlags{}, ssBoth);
  Notify(needs);
  if (page) VScrollUpdate();
}

void TUiTableEditor::CmdSelect(TUiTableSelectKind AKind)
{
  TVtIntegerRange rows;
  // For other kinds, or an empty table, the rows stay empty and the call below clears the
  // selection.
  if (AKind == skAll && FItemCount > 0 && FColCount > 0)
    rows = Details() ? TVtIntegerRange{FCurPosC.Line, FCurPosC.Line} : TVtIntegerRange{0, FItemCount - 1};
  CmdSelectItems(rows, false);
}

// In details and simple mode SetRangesC does not honour adding, so there the new row replaces the
// selection.
void TUiTableEditor::CmdSelectAdd(int AItem) { CmdSelectItems(TVtIntegerRange{AItem, AItem}, true); }

void TUiTableEditor::CmdSelectItems(const TVtIntegerRange& ARows, bool AAdd)
{
  if (TVtEditStack* stack = GetEditStack()) stack->GroupBreak();
  Notify(FSel->SetRangesC(ARows, TableWholeRows, AAdd));
}

// ---------------------------------------------------------------------------
// Count changes

void TUiTableEditor::ItemCountChanged(int AAt, int ACount)
{
  if (ACount == 0) return;
  ModifyCountChange(false, AAt, ACount);
  // Removing rows from within the frozen block unfreezes it entirely; the count is not reduced to
  // match.
  if (ACount < 0 && AAt < FFrozenItemCount) FFrozenItemCount = 0;
  const int old = FItemCount;
  FItemCount = std::max(0, FItemCount + ACount);
  // The cursor's distance from the top row, taken before either changes, so the final scroll can
  // keep the cursor at the same height. Cursor 12 and top 5 give 7; after 3 rows inserted at 0 the
  // cursor is at 15 and the view goes to 8.
  const int offset = FCurPosC.Line - FTopItem;
  if (FItemCount == 0) {
    FCurPosC.Line = 0;
    FAnchorC = FCurPosC;
    FSel->ClearEx();
    FTopItem = 0;
    // No rows are left to select, so a running drag is ended together with its saved rows.
    BodyCancelMode();
  } else if (old > 0) {
    // Where a removed cursor lands: the row that moved up into the gap, or the last one. Removing
    // rows 8 and 9 of 10 gives min(7, 8) = 7.
    const int replacement = std::min(FItemCount - 1, AAt);
    if (!VtCountChanged(FCurPosC.Line, AAt, ACount)) FCurPosC.Line = replacement;
    FCurPosC.Line = std::clamp(FCurPosC.Line, 0, FItemCount - 1);
    if (!VtCountChanged(FAnchorC.Line, AAt, ACount)) FAnchorC = FCurPosC;
    FAnchorC.Line = std::clamp(FAnchorC.Line, 0, FItemCount - 1);
    FSel->UpdateItem(AAt, ACount);
    if (Details())
      FTopItem = FCurPosC.Line;
    else if (!VtCountChanged(FTopItem, AAt, ACount))
      FTopItem = replacement;
  } else {
    FCurPosC.Line = 0;
    FAnchorC = FCurPosC;
    FTopItem = 0;
  }
  if (FItemCount > 0 && FSel->GetExists() && FSel->Items().High() >= FItemCount) FSel->ClearEx();
  // The gutter's width may depend on the row count. A new width moves the columns, so horizontal
  // scrolling is settled again.
  if (UpdateGutterWidth(false))
    HScrollFixUp();
  else
    InvalidateGutter();
  InvalidateBody();
  FItemsInPage = ItemsInPageEx(-1);
  // The body is repainted whole: moving its pixels would be wasted.
  if (VScrollToEx(FCurPosC.Line - offset, false, false).Empty()) UpdateVScrollBar();
}

void TUiTableEditor::ColCountChanged(int AAt, int ACount)
{
  if (ACount == 0) return;
  ModifyCountChange(true, AAt, ACount);
  const int old = FColCount;
  FColCount = std::max(0, FColCount + ACount);
  // As with rows, keeps the cursor's column at its distance from the first visible one through the
  // change.
  const int offset = FCurPosC.Col - FTopCol;
  if (FColCount == 0) {
    FCurPosC.Col = 0;
    FTopCol = 0;
    FAnchorC = FCurPosC;
    FSel->ClearEx();
  } else if (old > 0) {
    // With 5 columns and 3 and 4 removed, a cursor on 3 goes to min(2, 3) = 2.
    const int replacement = std::min(FColCount - 1, AAt);
    if (!VtCountChanged(FCurPosC.Col, AAt, ACount)) FCurPosC.Col = replacement;
    FCurPosC.Col = std::clamp(FCurPosC.Col, 0, FColCount - 1);
    if (!VtCountChanged(FAnchorC.Col, AAt, ACount)) FAnchorC = FCurPosC;
    FAnchorC.Col = std::clamp(FAnchorC.Col, 0, FColCount - 1);
    if (!VtCountChanged(FTopCol, AAt, ACount)) FTopCol = replacement;
    FTopCol = std::clamp(FTopCol, 0, FColCount - 1);
    FSel->UpdateCol(AAt, ACount);
  } else {
    FCurPosC.Col = 0;
    FTopCol = 0;
    FAnchorC = FCurPosC;
  }
  InvalidateBody();
  if (HScrollTo(FCurPosC.Col - offset, false).Empty()) {
    FColsInPage = ColsInPageEx();
    UpdateHScrollBar();
  }
}

// ---------------------------------------------------------------------------
// Keys

void TUiTableEditor::BodyKeyDown(std::uint16_t& Key, TShiftState Shift)
{
  TUiMainControl::BodyKeyDown(Key, Shift);
  // A key the base control has used up arrives here as 0.
  if (Key == 0) return;
  // Drops mouse buttons and other states from the set, so the exact comparisons below see just the
  // modifier keys.
  const TShiftState mods = Shift * TShiftState{ssShift, ssAlt, ssCtrl, ssMeta};
  const bool plain = mods.Empty(), shifted = mods == TShiftState{ssShift};
  const bool command = mods == TShiftState{ssCtrl} || mods == TShiftState{ssCtrl, ssShift};
  const bool shift = mods.Contains(ssShift);
  bool handled = true;
  switch (Key) {
    case VK_BACK:
      // Without an edit stack the key is not handled and stays available to others.
      if ((plain || shifted) && GetEditStack())
        CmdDelete(dkSel);
      else
        handled = false;
      break;
    case VK_DELETE:
      if (plain && GetEditStack())
        CmdDelete(dkSel);
      else
        handled = false;
      break;
    case VK_RETURN:
      if (plain)
        CmdDblClick();
      else
        handled = false;
      break;
    case VK_PRIOR:
    case VK_NEXT:
      // Plain paging moves the view and leaves the cursor behind; with Shift the cursor moves too
      // and extends the selection.
      if (plain && !Details()) {
        CmdVScroll(Key == VK_PRIOR ? scPageUp : scPageDown, 0, false);
        VScrollUpdate();
      } else if (plain || shifted) {
        CmdMove(Key == VK_PRIOR ? mkPageUp : mkPageDown, shift);
      } else {
        handled = false;
      }
      break;
    case VK_HOME:
    case VK_END:
      if (plain && !Details())
        CmdVScroll(Key == VK_HOME ? scTop : scBottom, 0, false);
      else
        handled = false;
      break;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      static constexpr struct {
        std::uint16_t Key;
        TUiTableMoveKind Command, Plain;
      } moves[] = {{VK_LEFT, mkItemBegin, mkLeft},
                   {VK_UP, mkBegin, mkUp},
                   {VK_RIGHT, mkItemEnd, mkRight},
                   {VK_DOWN, mkEnd, mkDown}};
      // With Ctrl the arrows jump to the row's or table's ends, and Shift extends the selection
      // either way: Ctrl+Shift+Down becomes mkEnd with selecting.
      for (const auto& m : moves)
        if (m.Key == Key) {
          if (command)
            CmdMove(m.Command, shift);
          else if (plain || shifted)
            CmdMove(m.Plain, shift);
          else
            handled = false;
        }
      break;
    }
    default:
      handled = false;
  }
  if (handled) Key = 0;
}

// ---------------------------------------------------------------------------
// Mouse

void TUiTableEditor::BodyMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiMainControl::BodyMouseDown(Button, Shift, X, Y);
  // The second press of a double click is left to BodyDblClick; handling it here would start
  // another drag or resize.
  if (Button == mbLeft && Shift.Contains(ssDouble)) return;
  if (CanFocus() && !Body().Focused()) Body().SetFocus();
  // The drag timer works from this point, so it must be valid from the press on, even if the mouse
  // does not move.
  FDragPoint = TPoint{X, Y};
  TUiTableHitData hit;
  HitTestEx(X, Y, hit, false);
  if (Button == mbRight) BodyCancelMode();
  // A press on a header column's border starts resizing the column.
  if (Button == mbLeft && hit.Part == hpHeader && hit.OnBorder) {
    if (hit.PosC.Col < 0 || hit.PosC.Col >= FColCount) return;
    SetCursor(crHSplit);
    SetDoubleBuffered(true);
    // From here on BodyMouseMove passes moves to TrackMove, and BodyCancelMode undoes this state.
    FTrackStartX = FTrackX = X;
    FTrackState = tsResizes;
    FTrackCol = hit.PosC.Col;
    InvalidateHeader();
    return;
  }
  // Goes on for a row or a header column; a header press works without rows, and a gutter press
  // without columns.
  if (!((FItemCount > 0 || hit.Part == hpHeader) && (FColCount > 0 || hit.Part == hpGutter) &&
        (Button == mbLeft || Button == mbRight)))
    return;
  if (hit.Part == hpGutterTop) {
    if (TVtEditStack* stack = GetEditStack()) stack->GroupBreak();
    TUiTableChangedNeeds needs = SetCurPosCEx(ClampCell(hit.PosC));
    // Selects every cell as a block with real column numbers, not with the whole-row marker, so
    // FindC does not report the gutter as selected.
    needs = needs + FSel->SetRangesC(TVtIntegerRange{0, FItemCount - 1}, TVtIntegerRange{0, FColCount - 1}, false);
    Notify(needs);
    return;
  }
  // A right press inside the selection leaves it alone, so the popup menu can act on it.
  if (Button == mbRight && FSel->FindC(hit.PosC, hit.Part)) return;
  if (Button == mbLeft) {
    FActiveMode = amSelect;
    if (!Details()) {
      const bool command = Shift.Contains(ssCtrl);
      // Rows are selected from the gutter, and also from the body with Ctrl, or with Shift when
      // the selection's GetMulti answers true.
      const bool rows = hit.Part == hpGutter ||
                        (!Simple() && hit.Part == hpBody && (command || (Shift.Contains(ssShift) && FSel->GetMulti())));
      if (rows) {
        FActivePart = hpGutter;
        if (!Simple() && command) {
          // Saved before the move below changes the selection. If the pressed row was already
          // selected, the drag takes rows out instead of adding them.
          FActiveItems = FSel->GetItemRanges();
          if (FSel->Items().Items(hit.PosC.Line)) FActiveMode = amDeselect;
        }
      } else if (hit.Part == hpHeader) {
        FActivePart = hpHeader;
      }
    }
  }
  // No scrolling is asked for, since the pressed cell is under the pointer and a shift of the view
  // would put another cell there.
  CmdMoveTo(hit.PosC, Shift.Contains(ssShift) ? TUiTableMoveFlags{mfSelect} : TUiTableMoveFlags{}, ssNone);
}

void TUiTableEditor::BodyMouseMove(TShiftState Shift, int X, int Y)
{
  TUiMainControl::BodyMouseMove(Shift, X, Y);
  FDragPoint = TPoint{X, Y};
  BodyUpdateCursor(X, Y);
  if (FTrackState == tsResizes) {
    TrackMove(X, Y);
    return;
  }
  if (FActiveMode == amNone || (FItemCount <= 0 && FColCount <= 0)) {
    StopActiveTimer();
    return;
  }
  if (ActiveTimerRunning()) return;
  TUiTableHitData hit;
  HitTestEx(X, Y, hit, false);
  // A move does not select by itself: it starts the timer once the pointer leaves the cursor's
  // cell or the part pressed, and the ticks then extend the selection.
  if (hit.Part != FActivePart || !(hit.PosC == FCurPosC)) FActiveTimer->SetEnabled(true);
}

void TUiTableEditor::ActiveTimerTimer(void*)
{
  if (Destroying() || FActiveMode == amNone || (FItemCount <= 0 && FColCount <= 0)) {
    StopActiveTimer();
    return;
  }
  const TLockGuard lock(*this);
  const TPoint p = FDragPoint;
  TRect r = Body().GetClientRect();
  r.Left += FGutterWidth;
  TVtInteger2Pos target = FCurPosC;
  int top = FTopItem, first = FTopCol;
  if (!Details() && FItemCount > 0) {
    if (p.Y >= r.Top && p.Y < r.Bottom) {
      int item = 0;
      YToItem(p.Y, item, true);
      target.Line = item;
      // A frozen row above the first scrolled one sends the view back up to it.
      if (item < FTopItem) top = item;
    } else {
      // The limits are drawn in by one row so that a pointer just outside already gives one step,
      // and more steps further out. With 20-pixel rows and a bottom of 400, y = 400 gives 20 / 20
      // = 1 and y = 445 gives 65 / 20 = 3.
      const int shrunkTop = r.Top + FItemHeight, shrunkBottom = r.Bottom - FItemHeight;
      int step = p.Y < shrunkTop ? (p.Y - shrunkTop) / FItemHeight : (p.Y - shrunkBottom) / FItemHeight;
      // Limits the step so that the target stays between the first and the last row.
      step = std::clamp(step, -target.Line, FItemCount - 1 - target.Line);
      target.Line += step;
      if (step != 0) {
        // Scrolls just far enough to show the target: top 5, 10 rows in a page and target 17 give
        // 5 + 3 = 8, so rows 8 to 17 are in view.
        if (target.Line < FTopItem)
          top = target.Line;
        else
          top = FTopItem + std::max(0, target.Line - FTopItem + 1 - FItemsInPage);
      }
    }
  }
  if (FColCount > 0) {
    if (p.X >= r.Left && p.X < r.Right) {
      target.Col = std::clamp(XToCol(p.X, nullptr), 0, FColCount - 1);
    } else {
      const int shrunkLeft = r.Left + TableDragColStep, shrunkRight = r.Right - TableDragColStep;
      // Works like the rows, at 15 pixels a column: with the left edge at 40, x = 10 gives (10 -
      // 55) / 15 = -3.
      int step = p.X < shrunkLeft ? (p.X - shrunkLeft) / TableDragColStep : (p.X - shrunkRight) / TableDragColStep;
      step = std::clamp(step, -target.Col, FColCount - 1 - target.Col);
      target.Col += step;
      if (step != 0) {
        if (target.Col < FTopCol)
          first = target.Col;
        else
          first = FTopCol + std::max(0, target.Col - FTopCol + 1 - FColsInPage);
      }
    }
  }
  // The anchor stays at the press while the cursor moves. The view was worked out above, so MoveTo
  // must not scroll on its own, and the needs of all three calls go out in one Notify.
  TUiTableChangedNeeds needs = MoveTo(target, TUiTableMoveFlags{mfSelect}, ssNone);
  needs = needs + VScrollTo(top, false);
  needs = needs + HScrollTo(first, false);
  Notify(needs);
}

void TUiTableEditor::BodyMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiMainControl::BodyMouseUp(Button, Shift, X, Y);
  BodyCancelMode();
}

// Ends a drag or a resize, and is harmless to call when neither runs. A mouse release, a right
// press and the loss of the last row all lead here.
void TUiTableEditor::BodyCancelMode()
{
  TUiMainControl::BodyCancelMode();
  StopActiveTimer();
  FActiveItems.clear();
  FActiveMode = amNone;
  // MoveTo reads this part, so leaving it on the gutter or header would make later key moves
  // select whole rows or columns.
  FActivePart = hpBody;
  if (FTrackState != tsNone) {
    // Cleared first, because UpdateCursor below leaves the pointer's shape alone while a resize is
    // on.
    FTrackState = tsNone;
    InvalidateHeader();
    // Paints the header at once, while double buffering is still on.
    Body().Update();
    SetDoubleBuffered(false);
    FTrackCol = -1;
    FTrackX = -1;
    UpdateCursor();
  }
}

void TUiTableEditor::BodyDblClick()
{
  // The event brings no coordinates, so the pointer's place is read and converted.
  const TPoint p = Body().ScreenToClient(UiCursorPos());
  TUiTableHitData hit;
  HitTestEx(p.X, p.Y, hit, false);
  if (hit.Part == hpBody) {
    TUiMainControl::BodyDblClick();
    // Handlers run by the base call may have begun to destroy the control, so that is checked
    // before editing starts.
    if (!Destroying()) CmdModify();
  } else if (hit.Part == hpHeader && hit.OnBorder && hit.PosC.Col >= 0 && hit.PosC.Col < FColCount) {
    ColDetectSize(hit.PosC.Col);
  }
}

void TUiTableEditor::BodyFocusChanged()
{
  TUiMainControl::BodyFocusChanged();
  // Selection colours and the cursor's frame depend on focus, so the cursor's row and the selected
  // rows are repainted along with the header.
  InvalidateHeader();
  InvalidateItems(FCurPosC.Line, -1);
  FSel->Invalidate();
}
