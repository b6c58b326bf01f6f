/*
 * Draws a row of column headings that can be resized and sorted, and fits their widths to the
 * control. A column has a preferred Width and a VisibleWidth, where 0 means hidden; ColAutoSize
 * derives the second from the first. A drag runs from MouseDown through MouseMove to TrackStop:
 * ColResize changes only the visible widths, and TrackEnd then stores them as preferred. A press
 * outside a grip ends in CmdSortBy instead. Changes reported through ColsChanged reach the parent
 * at once, or once at the outermost EndUpdate.
 */
#include "UiSpeedHeader.h"

#include "LclGraphics.h"
#include "VtScopeGuard.h"
#include "LclInput.h"
#include "UiDraw.h"
#include "UiNativeDraw.h"
#include "UiText.h"
#include "VtClasses.h"
#include "VtGraphicsGui.h"

#include <QCursor>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The least width the fitting and the resize commands give a shown column. It is used as it
// stands, without scaling.
constexpr int MinColWidth = 15;

// Shares Total among the columns Idx in proportion to their preferred
// widths (rounded half to even), each at least MinColWidth and leaving
// MinColWidth for every later one; the last takes what is left.
void ShareWidth(std::vector<TUiSpeedHeaderCol>& Cols, const std::vector<int>& Idx, int Sum, int Total)
{
  // Three columns preferring 100 each in a Total of 100 get 33, 33 and 34: the last one absorbs
  // the rounding, so the sum is exact. The caller must pass a Total of at least MinColWidth per
  // column, or the last would fall below it.
  int left = Total;
  for (std::size_t k = 0; k < Idx.size(); ++k) {
    TUiSpeedHeaderCol& col = Cols[Idx[k]];
    const int later = static_cast<int>(Idx.size() - k - 1);
    int w = left;
    if (later > 0) {
      // A Sum of 0 would divide by zero, so the columns before the last then get the least width.
      w = Sum > 0 ? static_cast<int>(std::nearbyint(static_cast<double>(col.Width) / Sum * Total)) : MinColWidth;
      w = std::max(MinColWidth, std::min(w, left - MinColWidth * later));
    }
    col.VisibleWidth = w;
    left -= w;
  }
}

}  // namespace

TUiSpeedHeader::TUiSpeedHeader(TComponent* AOwner) : TUiCustomControl(AOwner)
{
  TControlStyle style = ControlStyle();
  style.Include(csOpaque);
  SetControlStyle(style);
  SetAlign(alTop);
  SetParentColor(false);
  SetColor(clBtnFace);
  SetHeight(17);
  VtMacSmallSystemFont(Font());
}

void TUiSpeedHeader::CheckColIndex(int Index) const
{
  if (Index < 0 || Index >= FColCount) throw EListError("Column index out of bounds (" + std::to_string(Index) + ")");
}

void TUiSpeedHeader::BeginUpdate()
{
  // Only the outermost call clears the flag; a nested one must keep a change that is already
  // waiting.
  if (FUpdateCount++ == 0) FColsChangedPending = false;
}

void TUiSpeedHeader::EndUpdate()
{
  if (FUpdateCount == 0) return;
  // The count reaches 0 before ColsChanged is called, which would otherwise only set the flag
  // again. A surplus EndUpdate is ignored above.
  if (--FUpdateCount == 0 && FColsChangedPending) {
    FColsChangedPending = false;
    ColsChanged();
  }
}

void TUiSpeedHeader::ColsChanged()
{
  if (FUpdateCount > 0)
    FColsChangedPending = true;
  else
    ParentInvalidate();
}

void TUiSpeedHeader::ColInsert(int Index)
{
  // An Index equal to FColCount is allowed and appends. FColCount is kept beside the vector, so
  // both must change together here and in the other methods that add or remove columns.
  if (Index < 0 || Index > FColCount) throw EListError("Column index out of bounds (" + std::to_string(Index) + ")");
  if (FColCount == static_cast<int>(FCols.capacity())) FCols.reserve(VtNewLength(FColCount, 10));
  FCols.insert(FCols.begin() + Index, TUiSpeedHeaderCol());
  ++FColCount;
  Invalidate();
  if (Parent()) ParentInvalidate();
}

void TUiSpeedHeader::ColDelete(int Index)
{
  CheckColIndex(Index);
  FCols.erase(FCols.begin() + Index);
  --FColCount;
  // A sort column that now lies past the end is dropped, because painting and the sort toggle
  // compare indexes with it.
  if (FSortCol >= FColCount) FSortCol = -1;
  Invalidate();
  if (Parent()) ParentInvalidate();
}

void TUiSpeedHeader::ColClear()
{
  if (FColCount == 0) return;
  FCols.clear();
  FColCount = 0;
  FSortCol = -1;
  Invalidate();
  if (Parent()) ParentInvalidate();
}

const std::string& TUiSpeedHeader::GetColText(int Index) const
{
  CheckColIndex(Index);
  return FCols[Index].Text;
}

void TUiSpeedHeader::SetColText(int Index, const std::string& Value)
{
  CheckColIndex(Index);
  if (FCols[Index].Text == Value) return;
  FCols[Index].Text = Value;
  InvalidateCol(Index);
}

int TUiSpeedHeader::GetColVisibleWidth(int Index) const
{
  CheckColIndex(Index);
  return FCols[Index].VisibleWidth;
}

int TUiSpeedHeader::GetColWidth(int Index) const
{
  CheckColIndex(Index);
  return FCols[Index].Width;
}

bool TUiSpeedHeader::GetColIsVariable(int Index) const
{
  CheckColIndex(Index);
  return FCols[Index].IsVariable;
}

void TUiSpeedHeader::SetColIsVariable(int Index, bool Value)
{
  CheckColIndex(Index);
  FCols[Index].IsVariable = Value;
}

void TUiSpeedHeader::SetColVisibleWidth(int Index, int Value)
{
  CheckColIndex(Index);
  if (FCols[Index].VisibleWidth == Value) return;
  FCols[Index].VisibleWidth = Value;
  // The later columns shift too, so the redraw runs from this column to the right edge. Neither
  // the fitting nor the parent is involved.
  InvalidateCols(Index, FColCount);
}

void TUiSpeedHeader::SetColWidth(int Index, int Value)
{
  CheckColIndex(Index);
  TUiSpeedHeaderCol& col = FCols[Index];
  col.Width = Value;
  // A hidden column only gets its preferred width; setting VisibleWidth as well would make it
  // appear.
  if (col.VisibleWidth > 0 && col.VisibleWidth != Value) SetColVisibleWidth(Index, Value);
}

// Changes the preferred width alone; what is shown follows at the next ColAutoSize.
void TUiSpeedHeader::SetColWidthEx(int Index, int Value)
{
  CheckColIndex(Index);
  FCols[Index].Width = Value;
}

void TUiSpeedHeader::SetHotColIndex(int Value)
{
  if (Value == FHotColIndex) return;
  // The old index may lie past the end after columns were deleted, hence the range checks on both
  // sides of the change.
  if (FHotColIndex >= 0 && FHotColIndex < FColCount) InvalidateCol(FHotColIndex);
  FHotColIndex = Value;
  if (FHotColIndex >= 0 && FHotColIndex < FColCount) InvalidateCol(FHotColIndex);
}

void TUiSpeedHeader::ColAssign(const TUiSpeedHeader& AOther)
{
  bool sameLayout = FColCount == AOther.FColCount, sameTexts = sameLayout;
  // The loop stops at the first layout difference; sameTexts may then be incomplete, but it no
  // longer matters since the columns are copied anyway.
  for (int i = 0; sameLayout && i < FColCount; ++i) {
    const TUiSpeedHeaderCol &a = FCols[i], &b = AOther.FCols[i];
    sameLayout = a.IsVariable == b.IsVariable && a.VisibleWidth == b.VisibleWidth && a.Width == b.Width;
    sameTexts = sameTexts && a.Text == b.Text;
  }
  // Also covers assigning a header to itself, where copying a vector from its own range would be
  // invalid.
  if (sameLayout && sameTexts) return;
  FColCount = AOther.FColCount;
  FCols.assign(AOther.FCols.begin(), AOther.FCols.begin() + AOther.FColCount);
  if (FSortCol >= FColCount) FSortCol = -1;
  if (FHotColIndex >= FColCount) FHotColIndex = -1;
  Invalidate();
  // The parent is told only about a changed layout; new texts concern just the header.
  if (!sameLayout && Parent()) ParentInvalidate();
}

// AFrom itself is not considered, and a negative AFrom starts at the first or last column. With
// visible widths 50, 0 and 30, forward from 0 gives 2, backward from -1 gives 2 and backward from
// 0 gives -1.
int TUiSpeedHeader::ColNextVisible(bool AForward, int AFrom) const
{
  if (AForward) {
    for (int i = AFrom < 0 ? 0 : AFrom + 1; i < FColCount; ++i)
      if (FCols[i].VisibleWidth > 0) return i;
  } else {
    for (int i = AFrom < 0 ? FColCount - 1 : std::min(AFrom, FColCount) - 1; i >= 0; --i)
      if (FCols[i].VisibleWidth > 0) return i;
  }
  return -1;
}

bool TUiSpeedHeader::ColFind(int X, int& ACol, bool& AOnGrip) const
{
  ACol = -1;
  AOnGrip = false;
  const int last = ColNextVisible(false, -1);
  const int grip = ScaleValue(this, 4);
  int right = 0;
  for (int i = ColNextVisible(true, -1); i >= 0; i = ColNextVisible(true, i)) {
    right += FCols[i].VisibleWidth;
    // The grip is tested before the column's body, so it reaches into the next column: with an
    // edge at 100 and 96 dpi, X 97 to 103 grips the column left of the edge. The last shown column
    // has no grip.
    if (AllowColResize && i != last && std::abs(X - right) < grip) {
      ACol = i;
      AOnGrip = true;
      return true;
    }
    if (X < right) {
      ACol = i;
      return true;
    }
  }
  return false;
}

int TUiSpeedHeader::ColLeft(int Index) const
{
  int left = 0;
  for (int i = 0; i < Index && i < FColCount; ++i) left += FCols[i].VisibleWidth;
  return left;
}

// Widens or narrows a column at the expense of those to its right. AWidth is taken as given, so
// the caller keeps it in range, as MouseMove does.
void TUiSpeedHeader::ColResize(int ACol, int AWidth)
{
  CheckColIndex(ACol);
  if (FCols[ACol].VisibleWidth == AWidth) return;
  BeginUpdate();
  const auto done = VtOnScopeExit([this] { EndUpdate(); });
  Invalidate();
  const int next = ColNextVisible(true, ACol);
  // Starts again from the preferred widths, which stay unchanged during a drag, so neighbours
  // squeezed by one step recover when the mouse goes back. The difference must be taken after
  // this, as the column's own width may have changed.
  ColAutoSize();
  int d = AWidth - FCols[ACol].VisibleWidth;
  if (d < 0 && next >= 0) {
    // The difference is negative here, so subtracting it gives the freed pixels to the next shown
    // column.
    FCols[next].VisibleWidth -= d;
  } else {
    // The nearest column gives first. Growing from 100 to 140 before columns of 40 and 60 takes 25
    // from the first, down to 15, and 15 from the second, down to 45; the sum stays 200.
    for (int i = next; d > 0 && i >= 0; i = ColNextVisible(true, i)) {
      const int take = std::min(d, std::max(0, FCols[i].VisibleWidth - MinColWidth));
      FCols[i].VisibleWidth -= take;
      d -= take;
    }
  }
  FCols[ACol].VisibleWidth = AWidth;
  ColsChanged();
}

void TUiSpeedHeader::CmdColShow(int Index, bool AShow)
{
  CheckColIndex(Index);
  if (GetColVisible(Index) == AShow) return;
  BeginUpdate();
  const auto done = VtOnScopeExit([this] { EndUpdate(); });
  // Must come before ColAutoSize, which passes over columns with no visible width and so would not
  // make room for a new one.
  FCols[Index].VisibleWidth = AShow ? FCols[Index].Width : 0;
  ColAutoSize();
  Invalidate();
  ColsChanged();
}

// Makes the dragged widths the preferred ones; otherwise the next ColAutoSize would undo the drag.
// Hidden columns keep the width they will be shown with again.
void TUiSpeedHeader::TrackEnd()
{
  bool changed = false;
  for (int i = 0; i < FColCount; ++i) {
    TUiSpeedHeaderCol& col = FCols[i];
    if (col.VisibleWidth > 0 && col.Width != col.VisibleWidth) {
      col.Width = col.VisibleWidth;
      changed = true;
    }
  }
  if (changed) ColsChanged();
}

void TUiSpeedHeader::ColAutoSize()
{
  std::vector<int> fixed, variable;
  int sumFixed = 0, sumVariable = 0;
  for (int i = 0; i < FColCount; ++i) {
    if (FCols[i].VisibleWidth <= 0) continue;
    if (FCols[i].IsVariable) {
      variable.push_back(i);
      sumVariable += FCols[i].Width;
    } else {
      fixed.push_back(i);
      sumFixed += FCols[i].Width;
    }
  }
  if (fixed.empty() && variable.empty()) return;
  const int w = ClientWidth();
  // What is left for the fixed columns when each variable one has its minimum. With fixed columns
  // of 60 and 40 and one variable, a client of 200 leaves 185: the fixed ones keep their widths
  // and the variable one gets 100. A client of 100 leaves 85: the variable one gets 15 and the
  // fixed ones 51 and 34.
  const int a = w - MinColWidth * static_cast<int>(variable.size());
  // Not even the minimums fit, so all columns get them and the row may run past the right edge.
  // Preferred widths are untouched, so a later, larger size restores the layout.
  if (MinColWidth * static_cast<int>(fixed.size()) >= a) {
    for (int i : fixed) FCols[i].VisibleWidth = MinColWidth;
    for (int i : variable) FCols[i].VisibleWidth = MinColWidth;
  } else if (sumFixed < a) {
    for (int i : fixed) FCols[i].VisibleWidth = FCols[i].Width;
    ShareWidth(FCols, variable, sumVariable, w - sumFixed);
  } else {
    for (int i : variable) FCols[i].VisibleWidth = MinColWidth;
    ShareWidth(FCols, fixed, sumFixed, a);
  }
}

void TUiSpeedHeader::CmdColResize(int Index, int Width)
{
  CheckColIndex(Index);
  Width = std::max(Width, MinColWidth);
  TUiSpeedHeaderCol& col = FCols[Index];
  col.Width = Width;
  if (col.VisibleWidth > 0 && col.VisibleWidth != Width) {
    // Only a first value: ColAutoSize computes the visible width again from the preferred one and
    // may settle on another.
    col.VisibleWidth = Width;
    ColAutoSize();
    Invalidate();
    ColsChanged();
  }
}

void TUiSpeedHeader::SetSort(int Col, bool Down)
{
  if (Col == FSortCol && Down == FSortDesc) return;
  if (FSortCol >= 0) InvalidateCol(FSortCol);
  FSortCol = Col;
  FSortDesc = Down;
  if (FSortCol >= 0) InvalidateCol(FSortCol);
}

void TUiSpeedHeader::CmdSortBy(int Col, bool Down)
{
  // The sort state is set before CmdSort runs. Unchanged arguments still sort again, since only
  // SetSort returns early.
  SetSort(Col, Down);
  CmdSort();
}

void TUiSpeedHeader::InvalidateCols(int First, int Last)
{
  int left = 0;
  for (int i = 0; i < First && i < FColCount; ++i) left += FCols[i].VisibleWidth;
  int right = left;
  // Last is inclusive; a value of FColCount or more stands for everything up to the right edge,
  // including the part without columns.
  if (Last >= FColCount)
    right = ClientWidth();
  else
    for (int i = std::max(First, 0); i <= Last; ++i) right += FCols[i].VisibleWidth;
  UiInvalidateRect(this, Rect(left, 0, right, ClientHeight()));
}

// Unlike ColFind it knows no grips and rejects a negative X. Past the last shown column it gives
// that column with AToEnd, else -1.
int TUiSpeedHeader::ColAt(int X, bool AToEnd) const
{
  int right = 0, last = -1;
  for (int i = 0; i < FColCount; ++i) {
    if (FCols[i].VisibleWidth <= 0) continue;
    right += FCols[i].VisibleWidth;
    last = i;
    if (X < right) return X >= 0 ? i : -1;
  }
  return AToEnd && X >= 0 ? last : -1;
}

void TUiSpeedHeader::DoPaint()
{
  TUiCustomControl::DoPaint();
  TCanvas& canvas = Canvas();
  const TRect client = GetClientRect();
  canvas.Brush().SetColor(Color());
  canvas.Brush().SetStyle(bsSolid);
  canvas.FillRect(client);
  int lastVisible = -1;
  for (int i = 0; i < FColCount; ++i)
    if (FCols[i].VisibleWidth > 0) lastVisible = i;
  int x = client.Left;
  for (int i = 0; i < FColCount && x < client.Right; ++i) {
    const TUiSpeedHeaderCol& col = FCols[i];
    if (col.VisibleWidth <= 0) continue;
    TRect r = Rect(x, client.Top, x + col.VisibleWidth, client.Bottom);
    x = r.Right;
    // Widened after x was taken, so the last column's outer 4 pixels lie beyond its real end:
    // outside the control when the columns fill it, else painted over by the empty heading below.
    if (i == lastVisible) r.Right += 4;
    if (!UiInClipRgn(canvas, r)) continue;
    const bool pressed = FTrackState == tsPressed && FTrackCol == i;
    UiDrawHeaderItem(this, canvas, r, nullptr, -1, col.Text, false, FHotColIndex == i && !pressed, pressed,
                     FSortCol == i, !FSortDesc);
  }
  if (x < client.Right) {
    const TRect r = Rect(x, client.Top, client.Right, client.Bottom);
    UiDrawHeaderItem(this, canvas, r, nullptr, -1, "", true, 0, false, false, false);
  }
}

void TUiSpeedHeader::DoResize()
{
  TUiCustomControl::DoResize();
  ColAutoSize();
  Invalidate();
  if (Parent()) ParentInvalidate();
}

void TUiSpeedHeader::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiCustomControl::MouseDown(Button, Shift, X, Y);
  if (Parent() && Parent()->CanFocus()) Parent()->SetFocus();
  if (Button != mbLeft || !Enabled()) return;
  FTrackX = X;
  int col = -1;
  bool onGrip = false;
  if (!ColFind(X, col, onGrip)) {
    SetCursor(crDefault);
    return;
  }
  if (onGrip) {
    SetCursor(crSizeWE);
    TrackBegin();
    FTrackState = tsResizes;
  } else {
    SetCursor(crDefault);
    // Without sorting a press on a heading starts nothing, while grips still work because they
    // were handled above.
    if (!AllowSort) return;
    FTrackState = tsPressed;
  }
  FTrackCol = col;
  InvalidateCol(col);
}

void TUiSpeedHeader::Hover(int X)
{
  int col = -1;
  bool onGrip = false;
  if (Enabled() && ColFind(X, col, onGrip) && (AllowSort || onGrip)) {
    SetCursor(onGrip ? crSizeWE : crDefault);
    // A grip without sorting changes the cursor but lights no column, as pressing there would not
    // sort.
    SetHotColIndex(AllowSort ? col : -1);
  } else {
    SetCursor(crDefault);
    SetHotColIndex(-1);
  }
}

void TUiSpeedHeader::MouseMove(TShiftState Shift, int X, int Y)
{
  TUiCustomControl::MouseMove(Shift, X, Y);
  // A pressed heading stays pressed wherever the mouse goes, with no hover on other columns.
  if (FTrackState == tsPressed) return;
  if (FTrackState != tsResizes) {
    Hover(X);
    return;
  }
  const int current = FCols[FTrackCol].VisibleWidth;
  int spare = 0;
  for (int i = ColNextVisible(true, FTrackCol); i >= 0; i = ColNextVisible(true, i))
    spare += FCols[i].VisibleWidth - MinColWidth;
  // The column may grow only by what those to its right can give. At 100 before columns of 40 and
  // 60 the spare is 25 + 45 = 70, so the width stays within 15 to 170. The inner max keeps the
  // upper bound from falling below the lower one, which clamp requires.
  const int width = std::clamp(current + (X - FTrackX), MinColWidth, std::max(MinColWidth, current + spare));
  if (width == current) return;
  const int left = ColLeft(FTrackCol);
  ColResize(FTrackCol, width);
  const int newLeft = ColLeft(FTrackCol);
  // ColAutoSize inside ColResize can also refit the columns to the left. The edge then moves away
  // from the mouse, so the pointer is put back on it and tracking goes on from there.
  if (newLeft != left) {
    const int right = newLeft + FCols[FTrackCol].VisibleWidth;
    const TPoint p = ClientToScreen(Point(right, Y));
    QCursor::setPos(p.X, p.Y);
    FTrackX = right;
  } else {
    // Advances by the width really gained, not by the mouse's way. From 100 with FTrackX 200, a
    // move to 400 limited to 170 gives 270, and the column shrinks only once the mouse is back
    // left of that.
    FTrackX += FCols[FTrackCol].VisibleWidth - current;
  }
}

void TUiSpeedHeader::TrackStop()
{
  if (FTrackState == tsNone) return;
  const TUiSpeedHeaderTrackState state = FTrackState;
  const int col = FTrackCol;
  // Reset before sorting or storing widths, so a second call, as from a cancel message after the
  // release, does nothing.
  FTrackState = tsNone;
  FTrackCol = -1;
  InvalidateCol(col);
  // Pressing the column already sorted upwards turns it downwards; any other press sorts upwards.
  if (state == tsPressed)
    CmdSortBy(col, col == FSortCol && !FSortDesc);
  else
    TrackEnd();
}

void TUiSpeedHeader::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiCustomControl::MouseUp(Button, Shift, X, Y);
  TrackStop();
}

void TUiSpeedHeader::CMCancelMode(TCMCancelMode& Message)
{
  TUiCustomControl::CMCancelMode(Message);
  TrackStop();
}

void TUiSpeedHeader::WMCancelMode(TLMessage& Message)
{
  TUiCustomControl::WMCancelMode(Message);
  TrackStop();
}

void TUiSpeedHeader::DblClick()
{
  TUiCustomControl::DblClick();
  // A double-click brings no position of its own, so cursor and hot column are refreshed from the
  // last known mouse position.
  Hover(ScreenToClient(LclLastMousePos()).X);
}

void TUiSpeedHeader::MouseLeave()
{
  TUiCustomControl::MouseLeave();
  SetHotColIndex(-1);
}

void TUiSpeedHeader::DoContextPopup(TPoint MousePos, bool& Handled)
{
  SetHotColIndex(-1);
  TUiCustomControl::DoContextPopup(MousePos, Handled);
}

void TUiSpeedHeader::CMFontChanged(TLMessage& Message)
{
  TUiCustomControl::CMFontChanged(Message);
  SetHeight(25);
  ColAutoSize();
  Invalidate();
  if (Parent()) ParentInvalidate();
}

void TUiSpeedHeader::CMHintShow(TCMHintShow& Message)
{
  TUiCustomControl::CMHintShow(Message);
  THintInfo* info = Message.HintInfo;
  if (!info) return;
  info->HintStr.clear();
  int col = -1;
  bool onGrip = false;
  if (FColCount == 0 || !ColFind(info->CursorPos.X, col, onGrip) || onGrip) return;
  const std::string& text = FCols[col].Text;
  // The hint appears once the text comes within 12 pixels of the column's width: in a column of
  // 80, from a text width of 68 on.
  if (!text.empty() && UiTextWidth(Font(), text) >= FCols[col].VisibleWidth - 12) info->HintStr = text;
}

void TUiSpeedHeader::DoChangeScale(int M, int D, bool ADpiChange)
{
  TUiCustomControl::DoChangeScale(M, D, ADpiChange);
  VtMacSmallSystemFont(Font());
  // Both widths are scaled alike, so a preferred 100 becomes 150 from 96 to 144 dpi and a hidden
  // column stays at 0.
  for (TUiSpeedHeaderCol& col : FCols) {
    col.Width = MulDiv(col.Width, M, D);
    col.VisibleWidth = MulDiv(col.VisibleWidth, M, D);
  }
}
