// The text editor's page, scrolling and geometry: the children's drawing
// coordinates, the lines of the page, vertical scrolling by lines and
// horizontal scrolling by columns (moving the drawn pixels), the scroll
// bars, the child placement and the properties that change them.
#include "UiTextEditor.h"

#include "UiPanels.h"
#include "UiPostCallback.h"
#include "UiStatusBar.h"
#include "UiText.h"
#include "UiUtils.h"
#include "UnixControls.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// Children

TUiTextBaseChild::TUiTextBaseChild(TUiTextEditor* AMain) : TUiCustomControl(AMain), FMain(AMain)
{
  // Keys and text input belong to the editor.
  SetControlStyle(ControlStyle() + TControlStyle{csOpaque, csNoFocus});
  SetParentColor(false);
}

void TUiTextBaseChild::WSRegisterClass()
{
  TUiCustomControl::WSRegisterClass();
  TUiCocoaWSBodyControl::Register<TUiTextBaseChild>();
}

void TUiTextBody::WSRegisterClass()
{
  TUiTextChild::WSRegisterClass();
  TUiCocoaWSBodyControl::Register<TUiTextBody>();
}

void TUiTextGutter::WSRegisterClass()
{
  TUiTextChild::WSRegisterClass();
  TUiCocoaWSBodyControl::Register<TUiTextGutter>();
}

void TUiTextRuler::WSRegisterClass()
{
  TUiTextBaseChild::WSRegisterClass();
  TUiCocoaWSBodyControl::Register<TUiTextRuler>();
}

void TUiTextBaseChild::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
  TUiCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  // The document is kept at least as wide as the control. It only grows here; UpdateDocWidth is
  // what makes it narrower again.
  FDocWidth = std::max(FDocWidth, Width());
}

TRect TUiTextBaseChild::DrawVisibleRect() const
{
  return {FOrigin.X, FOrigin.Y, FOrigin.X + Width(), FOrigin.Y + Height()};
}

void TUiTextBaseChild::Rebase(int X)
{
  // The vertical origin goes to the middle of the drawing space, which leaves room to scroll both
  // ways before the next rebase. The drawn pixels no longer match it, so the whole child is
  // redrawn.
  FOrigin = {X, DocMiddle};
  Invalidate();
}

void TUiTextBaseChild::PosToDrawCoordsMappingChanged() { Rebase(0); }

void TUiTextBaseChild::ScrollBy(int DX, int DY)
{
  const int wantX = FOrigin.X - DX;
  const int x = std::max(wantX, 0);
  const int y = FOrigin.Y - DY;
  // The comparison with wantX matters at the left edge: a move that would go below 0 is not
  // dropped but goes on to the rebase.
  if (x == FOrigin.X && y == FOrigin.Y && wantX == x) return;
  // Drawn pixels can be kept only if the new visible area overlaps what is already drawn and the
  // origin stays within the document's height. Otherwise the child starts afresh from the middle.
  TRect moved = DrawVisibleRect();
  OffsetRect(moved, x - FOrigin.X, y - FOrigin.Y);
  const TRect cached = DrawCachedRect();
  const bool intersects = moved.Left < cached.Right && cached.Left < moved.Right && moved.Top < cached.Bottom &&
                          cached.Top < moved.Bottom;
  // A move that the left edge cut short cannot keep the pixels either.
  if (!intersects || y < 0 || y >= DocHeight || wantX != x) {
    Rebase(x);
    return;
  }
  // The distances have to be taken before FOrigin is overwritten.
  const int dx = FOrigin.X - x;
  const int dy = FOrigin.Y - y;
  FOrigin = {x, y};
  if (TUiCocoaCustomScrollControl* view = UiCocoaScrollControlOf(*this))
    view->ScrollRect(ClientRect(), dx, dy);
  else
    Invalidate();
}

bool TUiTextBaseChild::UpdateDocWidth(int W)
{
  const int w = std::max(W, Width());
  if (w == FDocWidth) return false;
  FDocWidth = w;
  return true;
}

void TUiTextBaseChild::InvalidateDrawRect(const TRect& R)
{
  // Only X is shifted: R has its X in drawing coordinates, while its Y already counts from the
  // control's top, as InvalidateLines delivers it.
  TRect r = R;
  OffsetRect(r, -FOrigin.X, 0);
  UiInvalidateRect(this, r);
}

void TUiTextChild::InvalidateLines(int Low, int High)
{
  // Starts from the whole drawn area, which can reach beyond the visible part. A line that is not
  // on the page leaves that edge as it is, so too much is redrawn rather than too little. A
  // negative High stands for Low alone.
  TRect r = DrawCachedRect();
  OffsetRect(r, 0, -DrawVisibleRect().Top);
  int y;
  if (Main()->Page().FindY(Low, y)) r.Top = y;
  if (Main()->Page().FindNextY(High < 0 ? Low : High, y)) r.Bottom = y;
  if (r.Bottom > r.Top && r.Right > r.Left) InvalidateDrawRect(r);
}

void TUiTextBody::InvalidateLines(int Low, int High) { TUiTextChild::InvalidateLines(Low, High); }

// ---------------------------------------------------------------------------
// Coordinates

bool TUiTextEditor::HeldInUpdate(bool& Pending)
{
  // Callers do their work only when this returns false. During an update the flag records that the
  // work is due; a call outside an update clears it again.
  Pending = FUpdateCount > 0;
  return Pending;
}

int TUiTextEditor::DocXToHorzIndex(double X, bool RoundUp) const
{
  // The small tolerance absorbs rounding errors in the division. A quotient of 2.9999999999 still
  // counts as column 3 when rounding down, and 3.0000000001 is not raised to 4 when rounding up.
  const double v = X / FHorzWidth;
  return static_cast<int>(RoundUp ? std::ceil(v - 1e-9) : std::floor(v + 1e-9));
}

double TUiTextEditor::BodyXToDocX(int X) const
{
  // The half column makes a later rounding down pick the nearest column edge. With columns of 8
  // and no scrolling, X = 3 becomes 7 and falls in column 0, while X = 5 becomes 9 and falls in
  // column 1.
  return X + GetTopDocX() + (GetIsFixed() ? 0.0 : FHorzWidth / 2.0);
}

// Rounds down rather than towards zero, so a point just left of the body gives -1 and not 0.
int TUiTextEditor::DocXToBodyX(double X) const { return static_cast<int>(std::floor(X - GetTopDocX())); }

// ---------------------------------------------------------------------------
// Page

bool TUiTextEditor::UpdateLinesInPage()
{
  if (HeldInUpdate(FLinesInPagePending)) return false;
  const int bodyHeight = FBody->Height();
  TUiTextEnum e;
  e.Init(this);
  e.SetPosW(FTopLine, 1);
  FPage.Init(FTopLine);
  for (;;) {
    FPage.Add(e.GetGapExpanded(false), e.GetLineHeight());
    if (FPage.Total >= bodyHeight || !e.LineNext(0)) break;
  }
  int n = FPage.Range.Count();
  // A last line cut off by the body's bottom is not counted, nor one without characters, but at
  // least one line remains. With a body of 100 and lines of 30 the totals run 30, 60, 90, 120, so
  // n goes from 4 to 3.
  if (n > 1 && !(FPage.Total < bodyHeight && e.GetHasChars())) n -= 1;
  if (n == FLinesInPage) return false;
  FLinesInPage = n;
  FLineList.SetCapacity(n);
  UpdateVScrollBar();
  return true;
}

int TUiTextEditor::LinesInPagePrev(int Line)
{
  TUiTextEnum e;
  e.Init(this);
  e.SetPosW(Line, 1);
  int h = FBody->Height();
  // Past the last line the question is how many lines the final page holds. A fixed minimum height
  // replaces the body's own if it is set, and the height of the trailing gap line is taken off
  // first.
  if (Line == FLineCount) {
    if (FBodyMinHeight >= 0) h = FBodyMinHeight;
    h -= e.GetLineHeight();
    if (!e.LinePrev()) return 1;
  }
  int count = 0;
  // Line itself is the first one counted. With a height of 100 and lines of 30, h runs 70, 40, 10,
  // -20, so the count is 3.
  while (e.GetHasChars()) {
    h -= e.GetLineHeight();
    if (h < 1) break;
    ++count;
    if (!e.LinePrev()) break;
  }
  return std::max(1, count);
}

int TUiTextEditor::GetMaxTopLineIndex()
{
  // A negative value means the limit is not known. Code that changes the line heights or the
  // body's height sets it to -1, and it is worked out again on the next request.
  if (FMaxTopLine < 0) FMaxTopLine = FLineCount == 0 ? 0 : std::max(0, FLineCount - LinesInPagePrev(FLineCount));
  return FMaxTopLine;
}

bool TUiTextEditor::SetTopLineIndex(int Line, bool Deferred)
{
  const int target = std::max(0, std::min(GetMaxTopLineIndex(), Line));
  FVScrollPending = false;
  const int old = FTopLine;
  const int delta = target - old;
  if (delta == 0) return false;
  FTopLine = target;
  TUiTextEnum e;
  e.Init(this);
  e.SetPosW(old, 1);
  const TRect visible = FBody->DrawVisibleRect();
  const TRect cached = FBody->DrawCachedRect();
  // This is the distance after which none of the drawn pixels can be used again. Adding up heights
  // beyond it would gain nothing, so a jump across a long text stops measuring early.
  const int h = delta > 0 ? cached.Bottom - visible.Top : visible.Bottom - cached.Top;
  int amount = 0;
  // The old top is no longer a line that can be measured. A distance just over h makes ScrollBy
  // redraw everything.
  if (old < 0 || old >= FLineCount) {
    amount = h + 1;
  } else if (delta > 0) {
    for (;;) {
      amount += e.GetLineHeight();
      if (amount > h || !e.LineNext(-1) || e.Pos.Line == target) break;
    }
  } else {
    for (;;) {
      if (!e.LinePrev()) break;
      amount -= e.GetLineHeight();
      if (-amount > h || e.Pos.Line == target) break;
    }
  }
  if (amount != 0) {
    // Gutter and body have to move by the same distance, or the line numbers and the text would
    // drift apart.
    FGutter->ScrollBy(0, -amount);
    FBody->ScrollBy(0, -amount);
  }
  UpdateLinesInPage();
  // A change that comes from the scroll bar itself asks for the deferred way, so the bar's
  // parameters are set later from the posted callback and not in the middle of its own scroll
  // event.
  if (Deferred)
    FPostCallbackHandler->PostCallback(VtMethod<&TUiTextEditor::PostedVScrollBar>(this));
  else
    UpdateVScrollBar();
  UpdateCaret();
  return true;
}

void TUiTextEditor::UpdateWrap()
{
  if (HeldInUpdate(FWrapPending)) return;
  TUiTextEnum e;
  e.Init(this);
  e.SetPosW(FTopLine, 1);
  for (int line = FPage.Range.Low; line <= FPage.Range.High; ++line) {
    int y = 0;
    int next = 0;
    FPage.FindY(line, y);
    FPage.FindNextY(line, next);
    // Compares the height at which a line was placed on the page with its height now. The first
    // line that differs shifts all below it, so everything from there down is redrawn and the
    // search ends.
    if (y + e.GetLineHeight() != next) {
      FBody->InvalidateLines(line, MaxStrWIndex);
      FGutter->InvalidateLines(line, MaxStrWIndex);
      FMaxTopLine = -1;
      // SetTopLineIndex rebuilds the page only if the top moves, so otherwise it has to be done
      // here.
      if (!SetTopLineIndex(FTopLine, false)) UpdateLinesInPage();
      return;
    }
    if (line < FPage.Range.High && !e.LineNext(0)) break;
  }
}

// ---------------------------------------------------------------------------
// Horizontal extent

void TUiTextEditor::UpdateHorzWidth()
{
  FBody->InitCanvasFont();
  float w = UiAveCharWidthEx(FBody->Canvas(), false);
  // A byte in hexadecimal takes two digits and a space.
  if (GetHexDetails()) w *= 3;
  if (w == FHorzWidth) return;
  FHorzWidth = w;
  FRuler->Invalidate();
  InvalidateAll();
  BeginUpdate();
  ResetHorzCount();
  UpdateCaret();
  EndUpdate();
}

bool TUiTextEditor::ResetHorzCount()
{
  if (HeldInUpdate(FHorzCountPending)) return false;
  // Only the lines that fit the body from the top line on are looked at, not the whole text. The
  // horizontal extent therefore depends on the vertical position.
  int m = 0;
  if (FLineCount > 0) {
    TUiTextEnum e;
    e.Init(this);
    e.SetPosW(FTopLine, 1);
    int h = FBody->Height();
    for (;;) {
      m = std::max(m, e.GetHorzCount());
      h -= e.GetLineHeight();
      if (h < 1 || !e.LineNext(-1)) break;
    }
  }
  if (m == FHorzCount) return false;
  FHorzCount = m;
  FMaxTopHorz = -1;
  // A moved left column has already updated the columns in the page; otherwise that is still to
  // do.
  if (!SetTopHorzIndex(FTopHorz, false)) UpdateHorzInPage();
  UpdateHScrollBar();
  UpdateDocWidth();
  return true;
}

bool TUiTextEditor::IncreaseHorzCount(int N)
{
  // Only widens the extent, so a shorter line changes nothing. ResetHorzCount is the one that can
  // narrow it.
  if (FHorzCount >= N) return false;
  FHorzCount = N;
  FMaxTopHorz = -1;
  UpdateHorzInPage();
  UpdateHScrollBar();
  UpdateDocWidth();
  return true;
}

int TUiTextEditor::HorzInPagePrev(int Width) const
{
  const int w = Width < 0 ? FBody->Width() : Width;
  return std::max(1, static_cast<int>(std::floor(w / FHorzWidth)));
}

void TUiTextEditor::UpdateHorzInPage()
{
  if (HeldInUpdate(FHorzInPagePending)) return;
  int n = FHorzCount;
  // Near the right end fewer columns are left than would fit: with room for 80, a count of 100 and
  // the left column at 30, n is 70.
  if (!FWrap) n = std::min(HorzInPagePrev(-1), FHorzCount - FTopHorz);
  n = std::max(1, n);
  if (n == FHorzInPage) return;
  FHorzInPage = n;
  UpdateHScrollBar();
}

int TUiTextEditor::GetMaxTopHorzIndex()
{
  if (FMaxTopHorz < 0) {
    if (FWrap) {
      FMaxTopHorz = 0;
    } else {
      // A negative FBodyMinWidth stands for the body's current width. With room for 80 of 100
      // columns the last left column is 20.
      const int a = HorzInPagePrev(FBodyMinWidth);
      FMaxTopHorz = a < FHorzCount ? FHorzCount - a : 0;
    }
  }
  return FMaxTopHorz;
}

void TUiTextEditor::UpdateDocWidth()
{
  if (HeldInUpdate(FDocWidthPending)) return;
  const int w = FWrap ? FBody->Width() : static_cast<int>(std::floor(HorzIndexToDocX(FHorzCount)));
  FBody->UpdateDocWidth(w);
  FRuler->UpdateDocWidth(w);
}

bool TUiTextEditor::SetTopHorzIndex(int Index, bool Deferred)
{
  const int target = std::max(0, std::min(GetMaxTopHorzIndex(), Index));
  FHScrollPending = false;
  const int old = FTopHorz;
  if (target == old) return false;
  FTopHorz = target;
  // The content moves against the scroll direction, hence the minus sign. Ruler and body get the
  // same rounded distance and so stay in line.
  const int dx = -static_cast<int>(std::lround(HorzIndexToDocX(target - old)));
  FRuler->ScrollBy(dx, 0);
  FBody->ScrollBy(dx, 0);
  CenterGapBarText();
  UpdateHorzInPage();
  if (Deferred)
    FPostCallbackHandler->PostCallback(VtMethod<&TUiTextEditor::PostedHScrollBar>(this));
  else
    UpdateHScrollBar();
  UpdateCaret();
  return true;
}

// ---------------------------------------------------------------------------
// Scroll bars

void TUiTextEditor::UpdateVScrollBar()
{
  if (HeldInUpdate(FVScrollBarPending)) return;
  FVScrollBar->SetParams(FTopLine, FLineCount, FLinesInPage);
}

void TUiTextEditor::UpdateHScrollBar()
{
  if (HeldInUpdate(FHScrollBarPending)) return;
  FHScrollBar->SetParams(FTopHorz, FHorzCount, FHorzInPage);
}

void TUiTextEditor::PostedVScrollBar(void*) { UpdateVScrollBar(); }
void TUiTextEditor::PostedHScrollBar(void*) { UpdateHScrollBar(); }

void TUiTextEditor::VScrollBarScroll(void*, TScrollCode Code, int& Position)
{
  CmdVScroll(Code, Position, true);
  VScrollUpdate();
  // The bar is given back the top line really reached, which can differ from the one asked for
  // because of the clamping.
  Position = FTopLine;
}

void TUiTextEditor::HScrollBarScroll(void*, TScrollCode Code, int& Position)
{
  CmdHScroll(Code, Position, true);
  Position = FTopHorz;
}

TScrollStyle TUiTextEditor::GetScrollBars() const
{
  return UiScrollBarsOf(FHScrollBar->Visible(), FVScrollBar->Visible());
}

void TUiTextEditor::SetScrollBars(TScrollStyle Style)
{
  const bool horz = Style == ssHorizontal || Style == ssBoth;
  const bool vert = Style == ssVertical || Style == ssBoth;
  const bool horzChanged = horz != FHScrollBar->Visible();
  const bool vertChanged = vert != FVScrollBar->Visible();
  if (!horzChanged && !vertChanged) return;
  BeginUpdate();
  FHScrollBar->SetVisible(horz);
  FVScrollBar->SetVisible(vert);
  // Only the horizontal bar has a share in the height of a details editor; a change of the
  // vertical bar alone just moves the children.
  if (!horzChanged)
    RepositionControls();
  else
    UpdateHeightOrControls();
  if (vertChanged) UpdateVScrollBar();
  if (horzChanged) UpdateHScrollBar();
  EndUpdate();
}

// ---------------------------------------------------------------------------
// Heights

void TUiTextEditor::UpdateLineHeight()
{
  // Line spacing can be as low as -50, so the sum could fall to 0 or below without the lower
  // limit.
  const int h = std::max(1, UiTextHeight(FBody, &FBody->Canvas()) + FLineSpacing);
  if (h == FLineHeight) return;
  FLineHeight = h;
  if (FDetails) FPage.Total = h;
  FBody->Invalidate();
  FGutter->Invalidate();
  BeginUpdate();
  if (!FDetails) {
    FMaxTopLine = -1;
    UpdateLinesInPage();
  } else {
    UpdateHeight();
  }
  UpdateCaret();
  EndUpdate();
}

void TUiTextEditor::UpdateGapHeight()
{
  const int h = FShowGapBars ? ScaleValue(this, 8) : 1;
  if (h == FGapHeight) return;
  FGapHeight = h;
  FBody->Invalidate();
  FGutter->Invalidate();
  BeginUpdate();
  FMaxTopLine = -1;
  UpdateLinesInPage();
  UpdateCaret();
  EndUpdate();
}

void TUiTextEditor::UpdateHeight()
{
  int h = FLineHeight;
  if (FRuler->Visible()) h += FRuler->Height();
  if (FHScrollBar->Visible()) h += FHScrollBar->Height();
  // Height() minus the inner height is what the border takes. With a height of 100 and 98 inside,
  // 2 is added to the height of the content.
  SetHeight(h + Height() - UiDrawBorderRect(this, FBorderKind).Height());
}

void TUiTextEditor::UpdateHeightOrControls()
{
  const int old = Height();
  if (FDetails) UpdateHeight();
  // A changed height leads to DoResize, which places the children itself. Only when it stays the
  // same is the direct call needed.
  if (Height() == old) RepositionControls();
}

void TUiTextEditor::DoResize()
{
  TUiCustomControl::DoResize();
  RepositionControls();
}

void TUiTextEditor::DoChangeScale(int M, int D, bool ADpiChange)
{
  TUiCustomControl::DoChangeScale(M, D, ADpiChange);
  BeginUpdate();
  UpdateGapHeight();
  UpdateGutterWidth();
  UpdateHeightOrControls();
  EndUpdate();
}

// ---------------------------------------------------------------------------
// Child placement

void TUiTextEditor::RepositionControls()
{
  if (Destroying()) return;
  const TRect r = UiDrawBorderRect(this, FBorderKind);
  const int w = r.Width();
  const int scrollW = GetUiScrollWidth(this);
  const int scrollH = GetUiScrollHeight(this);
  int sw = 0;
  // The horizontal bar keeps at least five scroll bar widths beside the status bar. With w = 400
  // and scrollW = 16, a is 320, so panels of 350 in total are cut to 320. If a is not positive the
  // status bar gets no width.
  const int a = w - 5 * scrollW;
  if (FStatusBar->Visible() && a > 0) {
    if (FHScrollBar->Visible()) {
      int sum = 0;
      for (int i = 0; i < FStatusBar->Panels().Count(); ++i) sum += FStatusBar->Panels().Items(i)->Width();
      sw = std::clamp(sum, 0, a);
    } else {
      sw = w;
    }
  }
  const int vw = FVScrollBar->Visible() || FNav->Visible() ? scrollW : 0;
  const int bw = std::max(0, w - FGutterWidth - vw);
  // With the gutter on the right, the vertical bar changes to the left edge, so the body begins
  // after the bar instead of after the gutter.
  const int bl = FRightGutter ? r.Left + vw : r.Left + FGutterWidth;
  const int bh = FStatusBar->Visible() || FHScrollBar->Visible() ? scrollH : 0;
  const int bt = r.Bottom - bh;
  const int nh = FNav->Visible() ? 3 * scrollW : 0;
  int bodyTop = r.Top;
  int bodyHeight = r.Height() - bh;
  if (FRuler->Visible()) {
    bodyTop += FRuler->Height();
    bodyHeight -= FRuler->Height();
  }
  bodyHeight = std::max(0, bodyHeight);
  // Saved before the children are moved, so that the steps below run only for the dimension that
  // really changed.
  const TRect oldBody = FBody->BoundsRect();
  const bool widthChanged = bw != oldBody.Width();
  const bool heightChanged = bodyHeight != oldBody.Height();
  // The cached rows were broken at the old width, so they must go before UpdateWrap below measures
  // the line heights again.
  if (widthChanged && FWrap) FLineList.Invalidate(0, MaxStrWIndex, {lpFrags, lpMaxRowCount, lpRows});

  FRuler->SetBounds(bl, r.Top, bw, FRuler->Height());
  FBody->SetBounds(bl, bodyTop, bw, bodyHeight);
  FGutter->SetBounds(FRightGutter ? r.Right - FGutterWidth : r.Left, bodyTop, FGutterWidth, bodyHeight);
  FStatusBar->SetBounds(r.Left, bt, sw, bh);
  FHScrollBar->SetBounds(r.Left + sw, bt, w - sw, bh);
  const int vx = FRightGutter ? r.Left : r.Right - vw;
  FVScrollBar->SetBounds(vx, bodyTop, vw, bodyHeight - nh);
  FNav->SetBounds(vx, bodyTop + bodyHeight - nh, vw, nh);

  BeginUpdate();
  if (widthChanged && FWrap) {
    UpdateWrap();
    UpdateCur();
    FMaxTopLine = -1;
  }
  if (heightChanged && !FDetails) {
    BodyHeightChanged();
    // With a fixed minimum height the last top line does not depend on the body's real height, so
    // the stored limit stays valid. The same holds for the width below.
    if (FBodyMinHeight < 0) FMaxTopLine = -1;
    UpdateLinesInPage();
  }
  if (widthChanged) {
    if (!FDetails) BodyWidthChanged();
    if (FBodyMinWidth < 0) FMaxTopHorz = -1;
    UpdateHorzInPage();
    CenterGapBarText();
  }
  if (FBody->BoundsRect() != oldBody) UpdateCaret();
  EndUpdate();
}

// ---------------------------------------------------------------------------
// Properties

void TUiTextEditor::SetLineSpacing(int Value)
{
  Value = std::clamp(Value, -50, 50);
  if (Value == FLineSpacing) return;
  FLineSpacing = Value;
  UpdateLineHeight();
}

void TUiTextEditor::SetTabSize(int Value)
{
  if (Value == FTabSize) return;
  FTabSize = Value;
  // The caret's stored column index is dropped because it was counted with the old tab stops.
  FCurColIndex = -1;
  InvalidateAll();
}

void TUiTextEditor::SetWrap(bool Value)
{
  if (Value == FWrap) return;
  FWrap = Value;
  // The old rows have to be dropped first; UpdateWrap would otherwise compare the page with the
  // heights of the former setting.
  FLineList.Invalidate(0, MaxStrWIndex, {lpFrags, lpMaxRowCount, lpRows});
  BeginUpdate();
  UpdateWrap();
  UpdateCur();
  FMaxTopLine = -1;
  UpdateLinesInPage();
  FMaxTopHorz = -1;
  UpdateHorzInPage();
  UpdateCaret();
  UpdateDocWidth();
  EndUpdate();
}

void TUiTextEditor::SetDetailsKind(TUiTextDetailsKind Value)
{
  if (Value == FDetailsKind) return;
  FDetailsKind = Value;
  InvalidateAll();
  BeginUpdate();
  UpdateHorzWidth();
  // UpdateHorzWidth returns early if the column width is the same, yet the lines can still have
  // other widths in the new kind.
  ResetHorzCount();
  UpdateCaret();
  EndUpdate();
}

void TUiTextEditor::SetShowWS(bool Value)
{
  if (Value == FShowWS) return;
  FShowWS = Value;
  // Hexadecimal rows show the bytes of blanks in any case. Elsewhere the fragments alone change,
  // so widths and rows are kept.
  if (!GetHexDetails() && FLineCount > 0) {
    FLineList.Invalidate(0, MaxStrWIndex, {lpFrags});
    FBody->Invalidate();
  }
}

void TUiTextEditor::SetShowGapBars(bool Value)
{
  if (Value == FShowGapBars) return;
  FShowGapBars = Value;
  UpdateGapHeight();
}

void TUiTextEditor::SetRightGutter(bool Value)
{
  if (Value == FRightGutter) return;
  FRightGutter = Value;
  FGutter->Invalidate();
  RepositionControls();
}

bool TUiTextEditor::ShowRuler() const { return FRuler->Visible(); }

void TUiTextEditor::SetShowRuler(bool Value)
{
  if (Value == FRuler->Visible()) return;
  FRuler->SetVisible(Value);
  UpdateHeightOrControls();
}

void TUiTextEditor::SetBodyMinHeight(int Value)
{
  if (Value == FBodyMinHeight) return;
  FBodyMinHeight = Value;
  FMaxTopLine = -1;
  // The new limit can lie above the current top line, so the top is set to itself again to have it
  // clamped.
  if (FUpdateCount == 0 && SetTopLineIndex(FTopLine, false)) Notify({needPage});
}

void TUiTextEditor::SetBodyMinWidth(int Value)
{
  if (Value == FBodyMinWidth) return;
  FBodyMinWidth = Value;
  FMaxTopHorz = -1;
  if (FUpdateCount == 0) SetTopHorzIndex(FTopHorz, false);
}

void TUiTextEditor::SetMarked(const TUiCocoaRange& Value)
{
  if (Value == FMarked) return;
  const TUiCocoaRange old = FMarked;
  FMarked = Value;
  // Both lines need new fragments: the old one to lose its mark and the new one to gain it.
  if (old.Exists()) InvalidateFrags(old.Pos.Line, -1);
  if (Value.Exists()) InvalidateFrags(Value.Pos.Line, -1);
}

void TUiTextEditor::SetGutterWidth(int Value)
{
  if (Value == FGutterWidth) return;
  FGutterWidth = Value;
  RepositionControls();
}

void TUiTextEditor::SetBorderKind(TUiBorderKind Value)
{
  if (Value == FBorderKind) return;
  FBorderKind = Value;
  Invalidate();
  RepositionControls();
}
