// The text editor's selection, caret, mouse and wheel.
#include "UiTextEditor.h"

#include "UiDraw.h"
#include "UiUtils.h"

#include "VtUtf8.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <utility>

// ---------------------------------------------------------------------------
// Selection: queries

bool TUiTextSel::GetHasLines() const
{
  return GetExists() && (GetLow() != GetHigh() || CharBounds.High == 0);
}

TVtInteger2Pos TUiTextSel::GetNextW() const
{
  // The result is the place just after the selection: one column past a bounded end, the start of
  // the following line after an open end, or past the text when the last line of the document has
  // no line after it.
  const int last = GetHigh();
  if (CharBounds.High > 0) return {last, CharBounds.High + 1};
  if (last >= Editor->LineCount() - 1) return {last, static_cast<int>(Editor->LockLineW(last).Text.size()) + 1};
  return {last + 1, 1};
}

TVtRangePart TUiTextSel::GetPart(int Line) const
{
  if (!Lines.Items(Line)) return rpNone;
  const bool before = Line > 0 && Lines.Items(Line - 1);
  const bool after = Line + 1 < Editor->LineCount() && Lines.Items(Line + 1);
  if (before && after) return rpMiddle;
  if (before) return rpEnd;
  if (after) return rpBegin;
  return rpSingle;
}

TVtIntegerRangeDynArray TUiTextSel::GetCurRanges() const
{
  // Without a selection the caret's line stands in for one. An empty document has no such line, so
  // it gets the stored ranges instead.
  if (GetExists() || Editor->LineCount() == 0) return GetRanges();
  const int line = Editor->CurPos().Line;
  return {{line, line}};
}

TVtIntegerRange TUiTextSel::GetStrWRange(int Line) const
{
  if (!Lines.Items(Line)) return {1, 0};
  const int low = Line == GetLow() ? CharBounds.Low : 1;
  const int high = Line == GetHigh() && CharBounds.High != 0 ? CharBounds.High : MaxStrWIndex;
  return {low, high};
}

int TUiTextSel::GetStrWLen() const
{
  // Both bounds are inclusive, so 3..7 has length 5. A selection with whole lines is not measured
  // but reported as MaxStrWIndex.
  if (!GetExists()) return 0;
  if (GetHasLines()) return MaxStrWIndex;
  return CharBounds.High - CharBounds.Low + 1;
}

bool TUiTextSel::FindW(TVtInteger2Pos Pos) const
{
  if (!Lines.Items(Pos.Line)) return false;
  if (Pos.Line == GetLow() && Pos.Col < CharBounds.Low) return false;
  return !(Pos.Line == GetHigh() && CharBounds.High != 0 && Pos.Col > CharBounds.High);
}

TVtInteger2RangeDynArray TUiTextSel::GetRangesW() const
{
  TVtInteger2RangeDynArray result;
  const int count = Lines.RangeCount();
  Editor->Locked([&] {
    for (int i = 0; i < count; ++i) {
      const TVtIntegerRange r = Lines.Ranges(i);
      // Empty lines are trimmed from both ends of each range, and a range made only of them yields
      // nothing.
      int lo = r.Low;
      while (lo <= r.High && Editor->GetLineW(lo).GetIsEmpty()) ++lo;
      if (lo > r.High) continue;
      TVtInteger2Range w;
      w.StartPos = {lo, 1};
      // The first character bound belongs to the selection's very first line, so it is dropped
      // when that line was skipped as empty. The last bound is treated the same way below.
      if (i == 0 && lo == r.Low && CharBounds.Low > 1) w.StartPos.Col = CharBounds.Low;
      int last = r.High;
      TVtLineW text = Editor->GetLineW(last);
      while (last > lo && text.GetIsEmpty()) text = Editor->GetLineW(--last);
      if (i == count - 1 && last == r.High && CharBounds.High > 0)
        w.EndPos = {last, CharBounds.High};
      else if (text.Ending != leNone)
        w.EndPos = {last + 1, 0};
      else
        w.EndPos = {last, static_cast<int>(text.Text.size())};
      result.push_back(w);
    }
  });
  return result;
}

bool TUiTextSel::GetStrExists() const
{
  return Editor->Locked([&] {
    for (int i = 0; i < Lines.RangeCount(); ++i)
      for (int line : Lines.Ranges(i))
        if (!Editor->GetLineW(line).GetIsEmpty()) return true;
    return false;
  });
}

std::u16string TUiTextSel::GetStrW() const
{
  // The pieces are joined without a separator, since a range that includes line endings already
  // reaches past them.
  const TVtInteger2RangeDynArray ranges = GetRangesW();
  std::u16string result;
  Editor->Locked([&] {
    for (const TVtInteger2Range& r : ranges) result += Editor->FetchW(r);
  });
  return result;
}

std::string TUiTextSel::GetStr() const { return VtUtf16ToUtf8(GetStrW()); }

// ---------------------------------------------------------------------------
// Selection: changes

bool TUiTextSel::SetEx(int LowLine, int HighLine, int LowChar, int HighChar, bool Add)
{
  // FActiveRanges, set while a drag adds or removes lines, is the base for each new extent.
  // Starting from it again on every call lets the drag shrink without leaving lines behind. Only
  // when it is empty can Add take the current selection as the base.
  TVtIntegerRangeDynArray work = Editor->FActiveRanges;
  if (work.empty() && !Editor->Details() && Add) work = Lines.RangeArray();
  TVtIntegerRange bounds{1, 0};
  // An empty extent such as 0..-1 adds nothing: with no base it clears the selection, with a base
  // it restores the base.
  if (LowLine <= HighLine) {
    if (!work.empty()) {
      // With base 2..5 and amDeselect, an extent of 4..4 leaves 2..3 and 5..5. Merged selections
      // consist of whole lines, so the bounds stay {1, 0}.
      TVtBooleanList list;
      list.SetRangeArray(work);
      list.SetRange(LowLine, HighLine, Editor->FActiveMode != amDeselect);
      work = list.RangeArray();
    } else {
      // In details mode the selection cannot leave the caret's line, whatever lines were passed.
      const int line = Editor->FCurPos.Line;
      work = Editor->Details() ? TVtIntegerRangeDynArray{{line, line}}
                               : TVtIntegerRangeDynArray{{LowLine, HighLine}};
      bounds = {LowChar, HighChar};
    }
  }
  const TVtIntegerRangeDynArray old = Lines.RangeArray();
  // The result tells callers whether to send needSel, so an identical selection must return false
  // and repaint nothing.
  bool changed = old.size() != work.size() || bounds.Low != CharBounds.Low || bounds.High != CharBounds.High;
  for (std::size_t i = 0; !changed && i < old.size(); ++i)
    changed = old[i].Low != work[i].Low || old[i].High != work[i].High;
  if (!changed) return false;
  // This has to run before Lines and CharBounds are replaced, because it reads the old selection
  // from them.
  InvalidateDifference(work, bounds);
  Lines.SetRangeArray(work);
  CharBounds = bounds;
  return true;
}

void TUiTextSel::InvalidateDifference(const TVtIntegerRangeDynArray& New, TVtIntegerRange NewBounds)
{
  const TVtIntegerRangeDynArray old = Lines.RangeArray();
  const auto hasLines = [](const TVtIntegerRangeDynArray& R, TVtIntegerRange B) {
    return !R.empty() && (R.front().Low != R.back().High || B.High == 0);
  };
  // The lambda repeats the test of GetHasLines for lists that are not stored yet. The gutter is
  // repainted as a whole when its answer flips.
  if (hasLines(old, CharBounds) != hasLines(New, NewBounds)) Editor->Gutter()->Invalidate();
  // The stretches between the bounds of both lists, each selected on one
  // side only or on both.
  std::vector<std::int64_t> cuts;
  for (const auto* list : {&old, &New})
    for (const TVtIntegerRange& r : *list) {
      cuts.push_back(r.Low);
      // The cut is the first line after the range; the 64-bit sum keeps High + 1 from overflowing
      // at the largest int.
      cuts.push_back(std::int64_t{r.High} + 1);
    }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  const auto holds = [](const TVtIntegerRangeDynArray& R, std::int64_t Line) {
    return std::any_of(R.begin(), R.end(), [&](const TVtIntegerRange& X) { return X.Low <= Line && Line <= X.High; });
  };
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
    if (holds(old, cuts[i]) != holds(New, cuts[i]))
      Editor->InvalidateFrags(static_cast<int>(cuts[i]), static_cast<int>(cuts[i + 1] - 1));
  // Lines selected on both sides whose character extent may differ: the
  // first and the last line of either selection.
  if (!old.empty() && !New.empty()) {
    if (old.front().Low != New.front().Low || CharBounds.Low != NewBounds.Low) {
      Editor->InvalidateFrags(old.front().Low, -1);
      Editor->InvalidateFrags(New.front().Low, -1);
    }
    if (old.back().High != New.back().High || CharBounds.High != NewBounds.High) {
      Editor->InvalidateFrags(old.back().High, -1);
      Editor->InvalidateFrags(New.back().High, -1);
    }
  }
}

void TUiTextSel::ClearEx()
{
  // Unlike SetEx, this resets the state without repainting, so a caller that needs the old lines
  // redrawn must see to it.
  Lines.Clear();
  CharBounds = {1, 0};
}

void TUiTextSel::Assign(const TUiTextSel& Source)
{
  // Only the part of Source on this editor's caret line is taken over. An open end comes back as
  // MaxStrWIndex and has to be turned into 0 again, the form SetEx stores.
  const int line = Editor->CurPos().Line;
  const TVtIntegerRange r = Source.GetStrWRange(line);
  if (r.Exists())
    SetEx(line, line, r.Low, r.High == MaxStrWIndex ? 0 : r.High, false);
  else
    SetEx(0, -1, 1, 0, false);
}

void TUiTextSel::Invalidate()
{
  for (int i = 0; i < Lines.RangeCount(); ++i) Editor->InvalidateFrags(Lines.Ranges(i).Low, Lines.Ranges(i).High);
}

void TUiTextSel::UpdateLine(int Index, int Delta)
{
  // Character bounds describe particular first and last lines. When lines are inserted inside the
  // selection or selected lines go away, the selection is widened to whole lines instead.
  if (GetExists() && (CharBounds.Low > 1 || CharBounds.High > 0)) {
    bool whole = false;
    if (Delta > 0) {
      // For a range 3..5, an insertion at 4 or 5 falls inside it. One at 3 only pushes the range
      // down, so its bounds can stay.
      for (int i = 0; i < Lines.RangeCount() && !whole; ++i)
        whole = Lines.Ranges(i).Low < Index && Index <= Lines.Ranges(i).High;
    } else if (Delta < 0) {
      // The removed lines are Index to Index - Delta - 1: Index 4 with Delta -2 asks about 4..5.
      whole = Lines.Range(Index, Index - Delta - 1);
    }
    // The widening uses the old line numbers, so it must come before Lines.Update shifts them.
    if (whole) SetEx(GetLow(), GetHigh(), 1, 0, false);
  }
  Lines.Update(Index, Delta);
  // If the update removed the last selected line, the bounds go back to their empty state so that
  // no later selection inherits them.
  if (!GetExists()) CharBounds = {1, 0};
}

void TUiTextSel::UpdateStrW(int Line, int Delta)
{
  if (!Lines.Items(Line)) return;
  // Clamping to 1 matters most for High: a bounded end that reached 0 would turn into an open one.
  // A High that is already 0 is left alone for the same reason.
  if (Line == GetLow()) CharBounds.Low = std::max(1, CharBounds.Low + Delta);
  if (Line == GetHigh() && CharBounds.High > 0) CharBounds.High = std::max(1, CharBounds.High + Delta);
}

// ---------------------------------------------------------------------------
// Caret

bool TUiTextEditor::SetCurPos(TVtInteger2Pos Pos, int Row)
{
  TUiTextEnum e;
  e.Init(this);
  e.SetPos(Pos, Row);
  // Column 0 asks for the remembered horizontal place instead of a column. FDesiredX is stored
  // only for moves with a real column, so a caret going through a short line returns to its former
  // x on a longer one.
  if (Pos.Col == 0) e.SetDocX(FDesiredX);
  const int row = e.GetRowIndex();
  if (e.Pos == FCurPos && row == FCurRow) return false;
  const int oldLine = FCurPos.Line;
  const bool lineChanged = e.Pos.Line != oldLine;
  // The old line may lie beyond the end after lines were deleted, hence the check against
  // FLineCount.
  if (lineChanged && oldLine < FLineCount) InvalidateFrags(oldLine, -1);
  FCurPos = e.Pos;
  FCurRow = row;
  // Drops the cached column, which GetCurColIndex works out again on demand.
  FCurColIndex = -1;
  if (Pos.Col > 0) FDesiredX = e.GetDocX();
  if (lineChanged) {
    // Details mode shows just the caret's line, so changing the line also changes the page and
    // needs a full repaint of the body.
    if (FDetails) {
      FTopLine = FCurPos.Line;
      FPage.Range.Init(FTopLine, FTopLine);
      FBody->Invalidate();
    }
    InvalidateFrags(FCurPos.Line, -1);
    if (FDetails && ResetHorzCount()) Notify({needHorzCount});
  }
  CaretMoved();
  UpdateCaret();
  return true;
}

void TUiTextEditor::SetCurPosC(TVtInteger2Pos Pos)
{
  if (FLineCount == 0) return;
  TUiTextEnum e;
  e.Init(this);
  // Pos.Col is a column index here, not an index into the text, so the enumerator converts it from
  // the start of the line. The selection is left as it is; only the anchor follows the caret.
  e.SetPosW(Pos.Line, 1);
  e.SetColIndex(Pos.Col, true);
  SetCurPos(e.Pos, e.GetRowIndex());
  FAnchorPos = FCurPos;
}

void TUiTextEditor::CmdMoveTo(TVtInteger2Pos Pos, int Row, TUiTextMoveFlags Flags)
{
  // Typing or deleting after a caret move starts a new undo step.
  if (!Destroying()) GetEditStack().GroupBreak();
  Updated([&] {
    const bool curChanged = SetCurPos(Pos, Row);
    TVtIntegerRange lines{0, -1};
    TVtIntegerRange bounds{1, 0};
    if (Flags.Contains(mfSelect) && FAnchorPos != FCurPos) {
      TVtInteger2Pos a = FAnchorPos;
      TVtInteger2Pos b = FCurPos;
      if (b < a) std::swap(a, b);
      if (--b.Col == 0) --b.Line;
      lines = {a.Line, b.Line};
      if (!Flags.Contains(mfWholeOnly)) bounds = {a.Col, b.Col};
    } else {
      FAnchorPos = FCurPos;
    }
    // A whole-line move always selects something: without an extent it takes the caret's line.
    if (Flags.Contains(mfWholeOnly) && !lines.Exists()) lines = {FCurPos.Line, FCurPos.Line};
    bool selChanged = curChanged;
    // With nothing selected before or after, SetEx is skipped and a caret move alone counts as a
    // selection change, since GetCurRanges then answers with the caret's line.
    if (lines.Exists() || FSel.GetExists()) selChanged = FSel.SetEx(lines.Low, lines.High, bounds.Low, bounds.High, false);
    if (!FDetails) VScrollToCur();
    if (!FWrap) HScrollToCur();
    TUiTextChangedNeeds needs;
    if (curChanged) needs.Include(needCur);
    if (selChanged) needs.Include(needSel);
    Notify(needs);
  });
}

void TUiTextEditor::CmdMoveToPosW(TVtInteger2Pos Pos, TUiTextMoveFlags Flags)
{
  if (FLineCount == 0) return;
  TUiTextEnum e;
  e.Init(this);
  e.SetPosW(Pos);
  CmdMoveTo(Pos, e.GetRowIndex(), Flags);
}

void TUiTextEditor::CmdMoveToPosC(TVtInteger2Pos Pos)
{
  if (FLineCount == 0) return;
  TUiTextEnum e;
  e.Init(this);
  e.SetPosW(Pos.Line, 1);
  e.SetColIndex(Pos.Col, true);
  CmdMoveTo(e.Pos, e.GetRowIndex(), {});
}

void TUiTextEditor::CmdMoveToLine(int Line)
{
  if (FLineCount == 0) return;
  // Column 0 keeps the caret's horizontal place, as SetCurPos explains.
  CmdMoveTo({Line, 0}, 0, {});
}

void TUiTextEditor::CmdSelect(TUiTextSelectKind Kind)
{
  // The empty range 0..-1 remains for an empty document, and then clears the selection.
  int low = 0;
  int high = -1;
  if (FLineCount > 0) {
    if (Kind == skAll) {
      high = FLineCount - 1;
    } else if (Kind == skSection || Kind == skSectionAdd) {
      low = LockSectionStart(FCurPos.Line);
      high = LockSectionStop(FCurPos.Line);
    }
  }
  CmdSelectLines(low, high, Kind == skSectionAdd);
}

void TUiTextEditor::CmdSelectLines(int Low, int High, bool Add)
{
  if (!Destroying()) GetEditStack().GroupBreak();
  Updated([&] {
    if (FSel.SetEx(Low, High, 1, 0, Add)) Notify({needSel});
  });
}

bool TUiTextEditor::UpdateCur()
{
  // During an update the text may still change, so the call is only noted in FCurPending.
  if (FUpdateCount > 0) {
    FCurPending = true;
    return false;
  }
  FCurPending = false;
  if (FLineCount == 0) return false;
  TUiTextEnum e;
  e.Init(this);
  e.SetPosW(FCurPos);
  // The caret is pulled back into a line that got shorter: column 12 with a count of 8 becomes 8.
  // The inner max keeps the upper limit from falling below 1, which clamp requires.
  const int col = std::clamp(FCurPos.Col, 1, std::max(1, e.GetLineW().GetCount()));
  e.SetStrWIndex(col);
  // The caret keeps its row (a filler row too) while its place stands.
  if (col == FCurPos.Col && FCurRow < e.GetMaxRowCount() && (FCurRow >= e.GetRowCount() || FCurRow == e.GetRowIndex()))
    e.RowIndex = FCurRow;
  return SetCurPos(e.Pos, e.GetRowIndex());
}

void TUiTextEditor::UpdateCaret()
{
  if (FUpdateCount > 0) {
    FCaretPending = true;
    return;
  }
  FCaretPending = false;
  if (Destroying()) return;
  FCaret.Destroy();
  if (!FInactiveCaretRect.IsEmpty()) {
    UiInvalidateRect(FBody, FInactiveCaretRect);
    FInactiveCaretRect = {};
  }
  const bool focused = Focused();
  if (FLineCount == 0 || !(focused || FShowUnfocused)) return;
  TUiTextEnum e;
  e.Init(this);
  e.InitBodyY(-1);
  if (!e.FindY(FCurPos, FCurRow)) return;
  int x = DocXToBodyX(e.GetDocX());
  const int y = e.GetCharsY();
  // Without focus, or in hex details, a rectangle is painted by the body instead of a real caret:
  // one character wide in hex, otherwise two pixels around x.
  if (!focused || GetHexDetails()) {
    TRect r{x, y, x, y + FLineHeight};
    if (GetHexDetails()) {
      r.Right += static_cast<int>(std::floor(e.GetCharWidth()));
    } else {
      --r.Left;
      ++r.Right;
    }
    FInactiveCaretRect = r;
    UiInvalidateRect(FBody, r);
    return;
  }
  // The two adjustments cancel out when overwriting, so at x = 40 the wide caret starts at 40, on
  // its character. The insert caret starts at 39 and straddles the boundary.
  if (FOverwriting) ++x;
  if (x < 0 || x > FBody->Width() - 1) return;
  --x;
  // The body's client coordinates are those of its visible area.
  const int width = FOverwriting ? static_cast<int>(std::floor(e.GetCharWidth() + 1)) : 2;
  FCaret.Create(*FBody, width, FLineHeight);
  FCaret.SetPos({x, y});
}

void TUiTextEditor::UpdateCursor()
{
  for (TUiTextChild* child : {static_cast<TUiTextChild*>(FBody), static_cast<TUiTextChild*>(FGutter)}) {
    const TPoint p = child->ScreenToClient(UiCursorPos());
    if (PtInRect(child->ClientRect(), p)) {
      TUiTextHitData hit;
      ChildUpdateCursor(child, p, hit);
    }
  }
}

int TUiTextEditor::GetCurColIndex()
{
  // A negative value marks the cache as unset.
  if (FCurColIndex < 0) {
    TUiTextEnum e;
    e.Init(this);
    e.SetPosW(FCurPos);
    FCurColIndex = FLineCount == 0 ? 0 : e.GetColIndex();
  }
  return FCurColIndex;
}

int TUiTextEditor::GetCurHorzCount()
{
  if (!FDetails || FLineCount == 0) return FHorzCount;
  TUiTextEnum e;
  e.Init(this);
  e.SetPosW(FCurPos.Line, 1);
  return e.GetHorzCount();
}

std::string TUiTextEditor::GetCurWordStr()
{
  if (FLineCount == 0) return {};
  TUiTextEnum e;
  e.Init(this);
  e.SetPosW(FCurPos);
  const std::u16string text = e.GetLineW().Text;
  if (text.empty()) return {};
  e.WordBegin(false);
  const int s = e.Pos.Col;
  // The search for the word's end restarts at the caret, not at the word's beginning.
  e.SetStrWIndex(FCurPos.Col);
  e.WordEnd(false);
  const int end = e.Pos.Col;
  if (s >= end) return {};
  // Columns count from 1 and end lies just past the word: s = 5 and end = 9 give substr(4, 4).
  return VtUtf16ToUtf8(text.substr(s - 1, end - s));
}

void TUiTextEditor::FocusChanged()
{
  FSel.Invalidate();
  UpdateCaret();
}

void TUiTextEditor::DoEnter()
{
  TUiCustomControl::DoEnter();
  FocusChanged();
}

void TUiTextEditor::DoExit()
{
  TUiCustomControl::DoExit();
  FocusChanged();
}

void TUiTextEditor::SetDisjoint(bool Value)
{
  if (FDisjoint == Value) return;
  FDisjoint = Value;
  // The pointer's shape depends on this flag and would otherwise change only with the next mouse
  // move. SetBusy refreshes it for the same reason.
  UpdateCursor();
}

void TUiTextEditor::SetShowUnfocused(bool Value)
{
  if (FShowUnfocused == Value) return;
  FShowUnfocused = Value;
  if (!Focused()) UpdateCaret();
}

void TUiTextEditor::SetOverwriting(bool Value)
{
  if (FOverwriting == Value) return;
  FOverwriting = Value;
  UpdateCaret();
}

void TUiTextEditor::SetBusy(bool Value)
{
  if (FBusy == Value) return;
  FBusy = Value;
  UpdateCursor();
  if (!FBusy) QueueHeldInput();
}

void TUiTextEditor::CancelMode()
{
  // Clearing the base makes the next SetEx start afresh; the lines already selected stay selected.
  FActiveRanges.clear();
  FActiveMode = amNone;
  if (FActiveTimer) FActiveTimer->SetEnabled(false);
  FAnchorKind = akNone;
}

void TUiTextEditor::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  if (UiMouseCaptured()) return;
  TUiCustomControl::KeyDown(Key, Shift);
  // Tab never reaches the widget of a control that claims it: it is taken
  // here (the other keys go to the widget's key table, KeyPressed).
  if (Key == VK_TAB && (Shift * TShiftState({ssCtrl, ssAlt, ssMeta})).Empty()) {
    const bool back = Shift.Contains(ssShift);
    const QKeyEvent tab(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab,
                        back ? Qt::ShiftModifier : Qt::NoModifier);
    // If HoldInput takes the key, the action is not performed here, but the key still counts as
    // handled.
    if (!HoldInput(tab, true)) PerformAction(back ? "insertBacktab:" : "insertTab:");
    UiMouseVanish();
    Key = 0;
  }
}

// ---------------------------------------------------------------------------
// Mouse

namespace {

TVtInteger2Range LineAnchorRange(int Line)
{
  TVtInteger2Range r;
  r.Init(Line, 1, Line + 1, 0);
  return r;
}

// Repaints the gutter button a hit names, when it names one.
void InvalidateHitBtn(TUiTextEditor* E, const TUiTextHitData& Hit)
{
  if (Hit.Part == hpGutterBtn) E->InvalidateGutterBtn(Hit.Pos.Line, Hit.Index);
}

}  // namespace

void TUiTextEditor::ChildMouseDown(TUiTextChild* Child, TMouseButton Button, TShiftState Shift, int X, int Y)
{
  // The hit is stored before any early return, because ChildDblClick, ChildClick and ChildMouseUp
  // compare or use it later.
  HitTest(Child, {X, Y}, FDownHit);
  if (Button == mbLeft && Shift.Contains(ssDouble)) return;
  if (CanFocus() && !Focused()) SetFocus();
  if (Button == mbLeft && FDownHit.Part == hpGutterBtn) {
    InvalidateHitBtn(this, FDownHit);
    return;
  }
  if (Button == mbRight) CancelMode();
  if ((Button != mbLeft && Button != mbRight) || FLineCount == 0) return;
  if (FDownHit.Part != hpBody && FDownHit.Part != hpGutter) return;
  // A right click inside the selection keeps it, so a popup menu can act on it.
  if (Button == mbRight && FSel.FindW(FDownHit.Pos)) return;
  TUiTextMoveFlags flags;
  if (Shift.Contains(ssShift)) flags.Include(mfSelect);
  const bool body = FDownHit.Part == hpBody;
  const bool command = Shift.Contains(ssCtrl);
  FDragLines = body && (command || (Shift.Contains(ssShift) && FSel.GetMulti()));
  if (Button == mbLeft) {
    FActiveMode = amSelect;
    if (!FDetails && (!body || FDragLines)) {
      flags.Include(mfWholeOnly);
      if (command) {
        // The ranges must be copied before CmdMoveTo replaces the selection. Pressing on a line
        // already selected turns the drag into one that deselects.
        FActiveRanges = FSel.GetRanges();
        if (FSel.FindW(FDownHit.Pos)) FActiveMode = amDeselect;
      }
    }
  }
  TUiTextEnum e;
  e.Init(this);
  e.SetPosR(FDownHit.Pos.Line, FDownHit.Row);
  // A press in the gutter keeps the start of the row; in the body the column under the mouse is
  // used.
  if (body) e.Pos.Col = FDownHit.Pos.Col;
  CmdMoveTo(e.Pos, e.GetRowIndex(), flags);
  if (flags.Contains(mfWholeOnly)) {
    FAnchorKind = akLine;
    FAnchorRange = LineAnchorRange(FDownHit.Pos.Line);
  }
}

void TUiTextEditor::ChildMouseMove(TUiTextChild* Child, TShiftState, int X, int Y)
{
  const TUiTextHitData oldHot = FHotHit;
  ChildUpdateCursor(Child, {X, Y}, FHotHit);
  if (!FHotHit.Equals(oldHot)) {
    InvalidateHitBtn(this, oldHot);
    InvalidateHitBtn(this, FHotHit);
  }
  if (FActiveMode == amNone || FLineCount == 0) {
    FActiveTimer->SetEnabled(false);
    return;
  }
  if (FActiveTimer->Enabled()) return;
  // The drag timer starts only once the pointer has left the caret's place, so a click without
  // movement selects nothing further. From then on the timer extends the selection, even while the
  // mouse rests outside the body.
  const bool atCaret = (FHotHit.Part == hpBody || FHotHit.Part == hpGutter) && FHotHit.Pos == FCurPos &&
                       FHotHit.Row == FCurRow;
  if (!atCaret) FActiveTimer->SetEnabled(true);
}

void TUiTextEditor::ChildMouseLeave(TUiTextChild*)
{
  InvalidateHitBtn(this, FHotHit);
  FHotHit = {};
}

void TUiTextEditor::ChildMouseUp(TUiTextChild*, TMouseButton, TShiftState, int, int)
{
  InvalidateHitBtn(this, FDownHit);
  CancelMode();
}

void TUiTextEditor::ChildClick(TUiTextChild* Child)
{
  if (Child == FGutter) {
    TUiTextHitData hit;
    HitTest(Child, Child->ScreenToClient(UiCursorPos()), hit);
    // The button counts as clicked only if the mouse was released over the same one it was pressed
    // on.
    if ((hit.Part == hpGapBtn || hit.Part == hpGutterBtn) && hit.Equals(FDownHit)) {
      if (hit.Part == hpGutterBtn)
        GutterBtnClick(hit.Pos.Line, hit.Index, UiGetShiftState());
      // Gap buttons are the gutter painting's (they toggle the gap).
      return;
    }
  }
  Click();
}

void TUiTextEditor::ChildDblClick(TUiTextChild* Child)
{
  if (FDownHit.Part == hpGapBtn || FDownHit.Part == hpGutterBtn) {
    // A quick second press on a button acts as another click, so fast clicking is not lost.
    ChildClick(FGutter);
    return;
  }
  if (FLineCount == 0 || (FDownHit.Part != hpBody && FDownHit.Part != hpGutter)) return;
  if (!FDetails && (Child == FGutter || FDragLines)) {
    CmdSelect(skSection);
    // Taken after CmdSelect, so that dragging on adds lines to the section just selected.
    FActiveRanges = FSel.GetRanges();
    FActiveMode = amSelect;
    FAnchorKind = akSection;
    FAnchorRange.Init(LockSectionStart(FCurPos.Line), 1, LockSectionStop(FCurPos.Line) + 1, 0);
    return;
  }
  TUiTextEnum e;
  e.Init(this);
  e.SetPosW(FCurPos);
  if (e.GetLineW().Text.empty()) return;
  e.WordBegin(true);
  const TVtInteger2Pos start = e.Pos;
  e.SetStrWIndex(FCurPos.Col);
  e.WordEnd(true);
  const TVtInteger2Pos end = e.Pos;
  Updated([&] {
    // The first move drops the anchor at the word's start, the second extends the selection from
    // there to its end.
    CmdMoveToPosW(start, {});
    CmdMoveToPosW(end, {mfSelect});
  });
  FActiveMode = amSelect;
  FAnchorKind = akWord;
  FAnchorRange.StartPos = FAnchorPos;
  // The stored end is inclusive, one column before the caret; ActiveTimerTimer adds that 1 back.
  FAnchorRange.EndPos = {FCurPos.Line, FCurPos.Col - 1};
}

void TUiTextEditor::ChildUpdateCursor(TUiTextChild* Child, TPoint Point, TUiTextHitData& Hit)
{
  HitTest(Child, Point, Hit);
  TCursor cursor;
  if ((Hit.Part == hpBody || Hit.Part == hpGutter) && FDisjoint)
    cursor = crHelp;
  else if (Hit.Part == hpBody)
    cursor = FBusy ? TCursor{5} : crIBeam;
  else
    cursor = FBusy ? crAppStart : crArrow;
  Child->SetCursor(cursor);
}

void TUiTextEditor::ChildContextPopup(TUiTextChild* Child, TPoint Pos, bool&)
{
  TUiTextHitData hit;
  HitTest(Child, Pos, hit);
  // -1 means no gap was hit, and ChildGetPopupMenu then returns no menu.
  FPopupGapIndex = hit.Part == hpGapBar || hit.Part == hpGapBtn ? hit.Pos.Line : -1;
}

TPopupMenu* TUiTextEditor::ChildGetPopupMenu(TUiTextChild*) { return FPopupGapIndex >= 0 ? FGapPopupMenu : nullptr; }

void TUiTextEditor::ActiveTimerTimer(void*)
{
  if (FLineCount == 0) return;
  const TPoint p = FBody->ScreenToClient(UiCursorPos());
  TRect r = FBody->ClientRect();
  TUiTextEnum e;
  e.Init(this);
  e.SetPos(FCurPos, FCurRow);
  if (!FDetails) {
    if (r.Top <= p.Y && p.Y <= r.Bottom - 1) {
      // Inside the body, rows are walked down from the top until the one under the mouse is
      // reached.
      e.InitBodyY(p.Y + 1);
      while (e.RowYNext(-1)) {
      }
    } else {
      const int h = FLineHeight;
      // The limits are moved inward by one row so that leaving the body by a single pixel already
      // scrolls a row. With h = 20, a mouse 45 pixels below r.Bottom gives d = 65, and 65 / 20
      // moves 3 rows.
      const int top = r.Top + h;
      const int bottom = r.Bottom - h;
      int d = p.Y < top ? p.Y - top : p.Y > bottom ? p.Y - bottom : 0;
      d /= std::max(1, h);
      for (; d > 0 && e.RowNext(-1); --d) {
      }
      for (; d < 0 && e.RowPrev(); ++d) {
      }
    }
  }
  int dx = 0;
  if (p.X < r.Left || p.X > r.Right - 1) {
    // Sideways works alike: with a column width of 8, r.Right at 400 and the mouse at 410, dx is
    // 410 - 392 = 18, and the scroll below is ceil(18 / 8) = 3 columns.
    const int w = static_cast<int>(std::floor(FHorzWidth));
    r.Left += w;
    r.Right -= w;
    dx = p.X < r.Left ? p.X - r.Left : p.X - r.Right;
  }
  e.SetDocX(BodyXToDocX(p.X + dx));
  if (FAnchorKind != akNone) {
    if (e.Pos < FAnchorRange.StartPos) {
      // When the mouse is before the unit where the drag began, the anchor jumps to that unit's
      // far end, so the first word, line or section stays selected in both directions.
      FAnchorPos = {FAnchorRange.EndPos.Line, FAnchorRange.EndPos.Col + 1};
      switch (FAnchorKind) {
        case akSection: e.SetPosW(LockSectionStart(e.Pos.Line), 1); break;
        case akWord: e.WordBegin(true); break;
        default: e.LineBegin(); break;
      }
    } else {
      FAnchorPos = FAnchorRange.StartPos;
      if (FAnchorKind == akSection) e.SetPosW(LockSectionStop(e.Pos.Line), 1);
      // Lines and sections end at the start of the next line, which CmdMoveTo turns into an open
      // end. The last line has no next one, so its own end is used.
      if (FAnchorKind == akWord)
        e.WordEnd(true);
      else if (!e.LineNext(-1))
        e.LineEnd();
    }
  }
  Updated([&] {
    CmdMoveTo(e.Pos, e.GetRowIndex(), {mfSelect});
    if (!FWrap && dx != 0) CmdHScrollBy(static_cast<int>(std::ceil(dx / static_cast<double>(FHorzWidth))));
  });
}

// ---------------------------------------------------------------------------
// Wheel

bool TUiTextEditor::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
  if (TUiCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  // Returning false leaves the event unhandled, as there is nothing to scroll vertically.
  if (FDetails || FLineCount == 0) return false;
  CmdVScrollBy(UiWheelScrollAmtEx(this, Shift, WheelDelta, FLinesInPage, 1));
  VScrollUpdate();
  UpdateVScrollBar();
  return true;
}

bool TUiTextEditor::DoMouseWheelHorz(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
  if (TUiCustomControl::DoMouseWheelHorz(Shift, WheelDelta, MousePos)) return true;
  // A delta of 240 with 3 wheel lines scrolls 6 columns. With wrapping on, the event is consumed
  // without scrolling.
  if (!FWrap) CmdHScrollBy(MulDiv(WheelDelta, QApplication::wheelScrollLines(), 120));
  return true;
}
