// The text editor's caret moves and scrolling commands.
#include "UiTextEditor.h"

#include "LclMenus.h"
#include "LclWidgets.h"

#include <algorithm>

namespace {

// The walker goes to the end of the previous line, on its last occupied row.
bool ToPrevLineEnd(TUiTextEnum& E)
{
  if (!E.LinePrev()) return false;
  E.LineEnd();
  E.RowIndex = E.GetMaxRowCount() - 1;
  return true;
}

// One row down within the line's occupied rows, keeping the character.
bool ToRowBelow(TUiTextEnum& E)
{
  const int row = E.GetRowIndex();
  if (row >= E.GetMaxRowCount() - 1) return false;
  E.RowIndex = row + 1;
  return true;
}

// Rows from GetRowCount up to GetMaxRowCount hold no text of this line; the caret can still stand
// on them.
bool OnFillerRow(TUiTextEnum& E) { return E.GetRowIndex() >= E.GetRowCount(); }

}  // namespace

// The walker is placed at a starting point, then moved, and the caret is set from it only at the
// end. An early return therefore leaves the caret and the selection as they were.
void TUiTextEditor::CmdMove(TUiTextMoveKind Kind, bool Select)
{
  if (FLineCount == 0) return;
  if (FDetails) {
    switch (Kind) {
      case mkBegin:
      case mkEnd:
      case mkPageBegin:
      case mkPageDown:
      case mkPageEnd:
      case mkPageUp: return;
      case mkDown:
      case mkUp:
        if (Select) return;
        break;
      default: break;
    }
  }
  const bool collapse = !Select && FSel.GetExists();
  // With Shift in a details editor a move never leaves the caret line.
  const bool stayOnLine = Select && FDetails;
  TUiTextEnum e;
  e.Init(this);
  switch (Kind) {
    case mkBegin: e.SetPos(0, 1, 0); break;
    case mkEnd: e.SetPosW(FLineCount - 1, 1); break;
    case mkPageBegin:
    case mkPageEnd: e.SetPosR(FTopLine, 0); break;
    default:
      if (collapse && Kind == mkLeft)
        e.SetPosW(FSel.GetLowW());
      else if (collapse && Kind == mkRight)
        e.SetPosW(FSel.GetNextW());
      else
        e.SetPos(FCurPos, FCurRow);
      break;
  }
  // Left and Right on a selection without Select only go to its edge, which the placing above has
  // already done; a further step would overshoot it.
  if (!(collapse && (Kind == mkLeft || Kind == mkRight))) {
    switch (Kind) {
      case mkBegin:
      case mkPageBegin: break;
      case mkEnd:
        e.LineEnd();
        e.RowIndex = e.GetMaxRowCount() - 1;
        break;
      case mkDown: e.RowNext(-1); break;
      case mkUp: e.RowPrev(); break;
      case mkPageDown: e.PageNext(); break;
      case mkPageUp: e.PagePrev(); break;
      case mkPageEnd: {
        // Goes one page on from the top line and one row back, to the last row of this page. If
        // PageNext did not move, stepping back would leave the page at its top.
        const TVtInteger2Pos top = e.Pos;
        e.PageNext();
        if (e.Pos != top || e.GetRowIndex() != 0) e.RowPrev();
        break;
      }
      case mkLeft:
      case mkWordLeft:
        // From a filler row the caret first climbs towards the text and keeps its character.
        // Otherwise it goes back by a character or word, and where that fails, to the end of the
        // previous line.
        if (OnFillerRow(e)) {
          e.RowIndex = e.GetRowIndex() - 1;
        } else if (!(Kind == mkLeft ? e.CharWPrev() : e.WordPrev())) {
          if (stayOnLine) return;
          ToPrevLineEnd(e);
        }
        break;
      case mkRight:
      case mkWordRight:
        if (!(Kind == mkRight ? e.CharWNext() : e.WordNext()) && !ToRowBelow(e)) {
          if (stayOnLine) return;
          e.LineNext(-1);
        }
        break;
      case mkLineBegin: {
        // Goes back in stages: from a filler row to the line's last position, from there to the
        // start of the row, then to the start of the line. With a row that starts at 41 and the
        // caret at 50, the first call goes to 41 and the second to 1.
        const int row = e.GetRowIndex();
        if (OnFillerRow(e)) {
          const int high = e.GetStrWHigh();
          e.SetPos(e.Pos.Line, high, e.GetRowCount() - 1);
        } else if (const int low = e.GetRowStrWLow(); e.Pos.Col > low) {
          e.SetPos(e.Pos.Line, low, row);
        } else if (e.Pos.Col > 1 || row > 0) {
          e.SetPos(e.Pos.Line, 1, 0);
        }
        break;
      }
      case mkLineEnd: {
        const int row = e.GetRowIndex();
        const int high = e.GetRowStrWHigh();
        if (e.Pos.Col < high) {
          e.SetPos(e.Pos.Line, high, row);
        } else {
          const int end = e.GetStrWHigh();
          const int textRow = e.GetRowCount() - 1;
          if (end != e.Pos.Col || textRow != row)
            e.SetPos(e.Pos.Line, end, textRow);
          else
            e.SetPos(e.Pos.Line, end, e.GetMaxRowCount() - 1);
        }
        break;
      }
      case mkTabLeft: {
        const int tab = std::max(1, FTabSize);
        const int c = GetCurColIndex();
        // Steps back to the previous tab stop: with tabs of 8, column 9 gives 8 and column 8 gives
        // 0.
        e.SetColIndex(c < 1 ? 0 : (c - 1) / tab * tab, true);
        break;
      }
    }
  }
  Updated([&] {
    CmdMoveTo(e.Pos, e.GetRowIndex(), Select ? TUiTextMoveFlags{mfSelect} : TUiTextMoveFlags{});
    if (Kind == mkEnd) CmdVScroll(scBottom, 0, false);
    if (Kind == mkPageDown) CmdVScroll(scPageDown, 0, false);
    if (Kind == mkPageUp) CmdVScroll(scPageUp, 0, false);
  });
  if (Kind == mkPageDown || Kind == mkPageUp) VScrollUpdate();
}

// ---------------------------------------------------------------------------
// Vertical

void TUiTextEditor::CmdVScroll(TScrollCode Code, int Pos, bool DeferBar)
{
  int top = FTopLine;
  switch (Code) {
    case scLineUp: --top; break;
    case scLineDown: ++top; break;
    case scPageUp:
      // Line heights differ, so the lines above are measured, while FLinesInPage counts downwards
      // from the current top. The result may be out of range here; SetTopLineIndex clamps it.
      if (top > 0) top -= LinesInPagePrev(top);
      break;
    case scPageDown: top += FLinesInPage; break;
    case scTop: top = 0; break;
    case scBottom: top = FLineCount - 1; break;
    case scPosition:
    case scTrack: top = Pos; break;
    default: break;
  }
  CmdVScrollTo(top, DeferBar);
}

void TUiTextEditor::CmdVScrollTo(int Line, bool DeferBar)
{
  Updated([&] {
    if (SetTopLineIndex(Line, DeferBar)) Notify({needTopLine, needPage});
  });
}

void TUiTextEditor::CmdVScrollMoveBy(int Delta)
{
  Updated([&] {
    CmdVScrollBy(Delta);
    // Brings the caret back onto the page. With 20 lines from top 30, a caret on 25 gives d = 5
    // and goes to 30. One on 55 gives -25, then -6, and goes to 49, the page's last line.
    int d = FTopLine - FCurPos.Line;
    if (d < 0) d = std::min(0, FLinesInPage + d - 1);
    if (d != 0) CmdMoveToLine(FCurPos.Line + d);
  });
}

bool TUiTextEditor::VScrollToCur()
{
  // While an update is open the request is only noted, and the result says that nothing moved.
  if (FUpdateCount > 0) {
    FVScrollPending = true;
    return false;
  }
  FVScrollPending = false;
  const int line = FCurPos.Line;
  // Scrolls no further than needed: with 20 lines from top 10, a caret on 35 makes 16 the new top.
  const int top = line <= FTopLine ? line : std::max(FTopLine, line - FLinesInPage + 1);
  return SetTopLineIndex(top, false);
}

// ---------------------------------------------------------------------------
// Horizontal

void TUiTextEditor::CmdHScroll(TScrollCode Code, int Pos, bool DeferBar)
{
  int left = FTopHorz;
  switch (Code) {
    case scLineUp: --left; break;
    case scLineDown: ++left; break;
    case scPageUp: left -= HorzInPagePrev(-1); break;
    case scPageDown: left += FHorzInPage; break;
    case scTop: left = 0; break;
    case scBottom: left = FHorzCount - 1; break;
    case scPosition:
    case scTrack: left = Pos; break;
    default: break;
  }
  CmdHScrollTo(left, DeferBar);
}

void TUiTextEditor::CmdHScrollTo(int Column, bool DeferBar)
{
  Updated([&] {
    if (SetTopHorzIndex(Column, DeferBar)) Notify({needTopHorz});
  });
}

void TUiTextEditor::CmdHScrollToPosW(TVtInteger2Pos Pos, int Offset)
{
  TUiTextEnum e;
  e.Init(this);
  e.SetPosW(Pos);
  CmdHScrollTo(e.GetHorzIndex(false) + Offset, false);
}

void TUiTextEditor::CmdHScrollToStrW(TVtInteger2Pos Pos, int Length, int Margin)
{
  TUiTextEnum e;
  e.Init(this);
  e.SetPosW(Pos);
  const int s = e.GetHorzIndex(false);
  e.SetStrWIndex(Pos.Col + Length);
  const int end = e.GetHorzIndex(true);
  // Text already in view with its margin stays put. Otherwise its middle is centred, unless the
  // middle is visible from column 0. With 80 columns, margin 5 and text from 100 to 110, mid is
  // 105 and the new left column 65.
  if (s >= FTopHorz + Margin && end < FTopHorz + FHorzInPage - Margin) return;
  const int mid = (s + end) / 2;
  CmdHScrollTo(mid < FHorzInPage - Margin ? 0 : mid - FHorzInPage / 2, false);
}

bool TUiTextEditor::HScrollToCur()
{
  if (FUpdateCount > 0) {
    FHScrollPending = true;
    return false;
  }
  FHScrollPending = false;
  TUiTextEnum e;
  e.Init(this);
  e.SetPos(FCurPos, FCurRow);
  const int x = FLineCount == 0 ? 0 : e.GetHorzIndex(false);
  const int left = x <= FTopHorz ? x : std::max(FTopHorz, x - FHorzInPage + 1);
  return SetTopHorzIndex(left, false);
}

void TUiTextEditor::CmdScrollToCur(TScrollStyle Style)
{
  Updated([&] {
    if ((Style == ssVertical || Style == ssBoth) && !FDetails) VScrollToCur();
    if ((Style == ssHorizontal || Style == ssBoth) && !FWrap) HScrollToCur();
  });
}

void TUiTextEditor::CmdPopup()
{
  TPopupMenu* menu = FBody->PopupMenu();
  if (FLineCount == 0 || !menu) return;
  TUiTextEnum e;
  e.Init(this);
  e.InitBodyY(-1);
  int x = 0;
  if (e.FindY(FCurPos, FCurRow))
    x = DocXToBodyX(e.GetDocX());
  else
    e.InitBodyY(-1);
  // The inner max keeps the upper bound from falling below 0 when the body has no width or height,
  // as std::clamp needs ordered bounds.
  x = std::clamp(x, 0, std::max(0, FBody->Width() - 1));
  const int y = std::clamp(e.GetNextY(), 0, std::max(0, FBody->Height() - 1));
  LclShowPopupMenu(*FBody, *menu, FBody->ClientToScreen({x, y}));
}
