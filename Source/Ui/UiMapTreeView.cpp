/*
 * Shows a tree as rows of cells under one or more headers side by side, each header standing for
 * one side of the tree and able to have spacer cells before it. Tree events arrive through
 * handlers added in the constructor; they invalidate rows or raise needs, which an open update
 * bracket holds back until PerformUpdate. Header 0 is the master for columns, and ColsChanged
 * copies it to the others. Painting runs from BodyPaint through PaintRow and DrawItem to
 * PaintCell, with colours passed along in the body canvas's brush and font, so the order of the
 * preparing and drawing calls matters.
 */
#include "UiMapTreeView.h"

#include "LclGraphics.h"
#include "LclImageList.h"
#include "LclMenus.h"
#include "UiDraw.h"
#include "UiImages.h"
#include "UiNativeDraw.h"
#include "UiPanels.h"
#include "UiText.h"
#include "UiTreeAccessible.h"
#include "VtGraphics.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <limits>

namespace {

// The cell's content insets, 4 pixels on each side.
constexpr int CellInsets = 8;
constexpr TColor GreyColor = 0x808080;
constexpr TColor SpacerLineColor = 0xCCCCCC;

}  // namespace

// ---------------------------------------------------------------------------
// TUiMapTreeViewHeader

TUiMapTreeViewHeader::TUiMapTreeViewHeader(TUiMapTreeView* AView) : TUiSpeedHeader(AView), FView(AView)
{
  // No automatic alignment: the view places its headers itself in RepositionControls.
  SetAlign(alNone);
  AllowColResize = true;
  AllowSort = true;
  SetParent(AView);
}

void TUiMapTreeViewHeader::Click()
{
  TUiSpeedHeader::Click();
  // AllowSort is off while the tree is unsorted; the click then counts as a click on the body, if
  // the view has that enabled.
  if (!AllowSort && FView->ColClickEnabled) FView->BodyClick();
}

// The header does not know its own index, so it looks itself up by address and hands its sort
// state to the view. A header the view does not count yet finds no match and does nothing.
void TUiMapTreeViewHeader::CmdSort()
{
  for (int i = FView->HeaderCount() - 1; i >= 0; --i)
    if (&FView->Headers(i) == this) {
      FView->CmdSortByCol(i, SortCol(), SortDesc());
      return;
    }
}

void TUiMapTreeViewHeader::ColsChanged()
{
  // During an update bracket only the base class reacts, and the other headers are left with their
  // old columns meanwhile.
  if (UpdateCount() > 0) {
    TUiSpeedHeader::ColsChanged();
    return;
  }
  for (int i = 0; i < FView->HeaderCount(); ++i)
    if (&FView->Headers(i) != this) FView->Headers(i).ColAssign(*this);
  ParentInvalidate();
  FView->ColsChanged();
}

void TUiMapTreeViewHeader::ParentInvalidate()
{
  // While a column edge is being dragged the body is repainted at once, so that the cells follow
  // the mouse; otherwise a queued repaint will do.
  if (GetTracking())
    FView->Body().Repaint();
  else
    FView->InvalidateBody();
}

// Buffering is switched on for the length of the drag, when the immediate repaints of
// ParentInvalidate would otherwise flicker. TrackEnd switches it off again.
void TUiMapTreeViewHeader::TrackBegin() { FView->SetDoubleBuffered(true); }

void TUiMapTreeViewHeader::TrackEnd()
{
  TUiSpeedHeader::TrackEnd();
  FView->SetDoubleBuffered(false);
  FView->TrackEnd();
}

// ---------------------------------------------------------------------------
// TUiMapTreeView: construction

TUiMapTreeView::TUiMapTreeView(TComponent* AOwner, TVtMapTree& ATree, TVtSide ASide, bool AGrid)
    : TUiMainControl(AOwner), FItems(&ATree), FImagesLink(std::make_unique<TChangeLink>())
{
  if (ASide > 0) SetTag(ASide);
  // Both positions are set up before SetHeaderCount, which clamps their header ranges.
  FCur.Init(1);
  FAnchor.Init(1);
  // Creates header 0, which much of this class uses without a check, so it has to come early.
  SetHeaderCount(1);
  FImagesLink->OnChange = VtMethod<&TUiMapTreeView::ImageListChange>(this);
  // Each handler added here needs its matching Remove in the destructor.
  FItems->OnCountChanged.Add(VtMethod<&TUiMapTreeView::TreeCountChanged>(this));
  FItems->OnNodeVisibleChanged.Add(VtMethod<&TUiMapTreeView::TreeNodeVisibleChanged>(this));
  FItems->OnRangeChanged.Add(VtMethod<&TUiMapTreeView::TreeRangeChanged>(this));
  FItems->OnSelChanged.Add(VtMethod<&TUiMapTreeView::TreeSelChanged>(this));
  FItems->OnSortChanged.Add(VtMethod<&TUiMapTreeView::TreeSortChanged>(this));
  FRegistered = true;
  SetSpacerCount(1);
  // A grid tied to one side shows that side in its header 0 and allows no selection.
  if (AGrid && ASide >= 0) {
    FHeaders[0]->SetTag(ASide);
    FSelAllowed = false;
  }
  if (AGrid) {
    FShowLines = true;
    SetAlign(alClient);
    SetBorderKind(bkLowered);
    SetTabStop(false);
  } else {
    SetBorderKind(bkFlat);
    SetTabStop(true);
  }
  SetCursor(crArrow);
  SetScrollBars(ssVertical);
  VScrollBar().OnScroll = VtMethod<&TUiMapTreeView::VScroll>(this);
  // The tree may already hold nodes and be sorted, and its events report later changes alone, so
  // the present state is fetched here.
  FItemCount = std::max(0, FItems->VisibleCount());
  UpdateRowHeight();
  UpdateHeadersSort();
}

TUiMapTreeView::~TUiMapTreeView()
{
  // Detach the accessibility object from the body widget before the view it describes goes away.
  if (Body().HandleAllocated()) UiTreeAccessibleAttach(Body().Widget(), nullptr);
  // The tree is not owned and may live on; a handler left in it would call into a destroyed view.
  if (FRegistered) {
    FItems->OnCountChanged.Remove(VtMethod<&TUiMapTreeView::TreeCountChanged>(this));
    FItems->OnNodeVisibleChanged.Remove(VtMethod<&TUiMapTreeView::TreeNodeVisibleChanged>(this));
    FItems->OnRangeChanged.Remove(VtMethod<&TUiMapTreeView::TreeRangeChanged>(this));
    FItems->OnSelChanged.Remove(VtMethod<&TUiMapTreeView::TreeSelChanged>(this));
    FItems->OnSortChanged.Remove(VtMethod<&TUiMapTreeView::TreeSortChanged>(this));
  }
  // The links belong to this view but the image lists do not, so each list must let go of its link
  // before the members are freed. FSpacerImages and FSpacerLinks run in parallel, one link per
  // list.
  if (FImages) FImages->UnRegisterChanges(FImagesLink.get());
  for (std::size_t j = 0; j < FSpacerImages.size(); ++j)
    if (FSpacerImages[j]) FSpacerImages[j]->UnRegisterChanges(FSpacerLinks[j].get());
}

// ---------------------------------------------------------------------------
// Tree events

void TUiMapTreeView::TreeRangeChanged(void*, std::int32_t AFirst, std::int32_t ALast)
{
  InvalidateItems(AFirst, ALast);
}

void TUiMapTreeView::TreeSelChanged(void*)
{
  InvalidateBody();
  Need(tneedSel);
}

// Inside an update bracket needs are gathered in a set, so a selection changed ten times leads to
// one notification when PerformUpdate runs.
void TUiMapTreeView::Need(TUiTreeChangedNeed ANeed)
{
  if (UpdateCount() > 0) {
    FPendingNeeds.Include(ANeed);
    return;
  }
  NotifyEx(ANeed);
}

void TUiMapTreeView::PerformUpdate()
{
  if (FScrollBarPending) UpdateScrollBar();
  // Copied and cleared before notifying, so that a need raised by a handler is not wiped out
  // afterwards.
  const TUiTreeChangedNeeds needs = FPendingNeeds;
  FPendingNeeds = {};
  for (const TUiTreeChangedNeed need : {tneedCur, tneedTopItem, tneedSel})
    if (needs.Contains(need)) NotifyEx(need);
}

// ---------------------------------------------------------------------------
// Scrolling

int TUiMapTreeView::PageRows() const
{
  // A minimum height of 0 or more replaces the real body height. Partly visible rows do not count:
  // 205 pixels with 17-pixel rows make 12. The result is at least 1, even before the row height is
  // known.
  const int height = FBodyMinHeight >= 0 ? FBodyMinHeight : Body().ClientHeight();
  return std::max(1, height / std::max(1, FRowHeight));
}

void TUiMapTreeView::SetBodyMinHeight(int Value)
{
  if (Value == FBodyMinHeight) return;
  FBodyMinHeight = Value;
  // The page size depends on this height, so the top row is put through SetTopRow again.
  SetTopRow(FTopRow);
}

void TUiMapTreeView::UpdateScrollBar()
{
  // Put off until PerformUpdate while an update bracket is open.
  if (UpdateCount() > 0) {
    FScrollBarPending = true;
    return;
  }
  FScrollBarPending = false;
  VScrollBar().SetParams(FTopRow, FItemCount, PageRows());
}


void TUiMapTreeView::UpdateVisibleRows()
{
  // Whole rows by the real height, without regard to FBodyMinHeight, unlike PageRows. Painting and
  // invalidating go one row further to cover a partial row at the bottom.
  FVisibleRows = std::max(1, Body().ClientHeight() / std::max(1, FRowHeight));
}

// ---------------------------------------------------------------------------
// Properties

void TUiMapTreeView::SetSelectionHidden(bool Value)
{
  if (Value == FSelectionHidden) return;
  FSelectionHidden = Value;
  InvalidateBody();
}

// Rounds up to a multiple of 4 and adds 1 for the bottom pixel line that PaintCell fills
// separately. A text height of 14 plus a 1-pixel grid line gives 15, then 16, then 17. The result
// is at least 2.
int TUiMapTreeView::CalcRowHeight(int ATextHeight) const
{
  int t = ATextHeight + (FShowLines ? ScaleValue(this, 1) : 0);
  t = (t + 3) / 4 * 4;
  return std::max(t, 1) + 1;
}

void TUiMapTreeView::UpdateRowHeight()
{
  const int height = CalcRowHeight(UiTextHeight(Body().Font()));
  if (height == FRowHeight) return;
  FRowHeight = height;
  // Depends on the new FRowHeight, and has to be right before the top row is set again.
  UpdateVisibleRows();
  SetTopRow(FTopRow);
  InvalidateBody();
}

void TUiMapTreeView::BodyFontChanged()
{
  TUiMainControl::BodyFontChanged();
  UpdateRowHeight();
}

// For flags that change what is painted but not the row height. SetShowLines is written out
// because the grid line counts in CalcRowHeight.
#define DV_TREE_FLAG_SETTER(Name, Field)     \
  void TUiMapTreeView::Set##Name(bool Value) \
  {                                          \
    if (Value == Field) return;              \
    Field = Value;                           \
    InvalidateBody();                        \
  }
DV_TREE_FLAG_SETTER(ShowExpandedBtn, FShowExpandedBtn)
DV_TREE_FLAG_SETTER(ShowItemSpot, FShowItemSpot)
DV_TREE_FLAG_SETTER(ShowLeafImage, FShowLeafImage)
DV_TREE_FLAG_SETTER(ShowLevels, FShowLevels)
DV_TREE_FLAG_SETTER(ShowWS, FShowWS)
#undef DV_TREE_FLAG_SETTER

void TUiMapTreeView::SetShowLines(bool Value)
{
  if (Value == FShowLines) return;
  FShowLines = Value;
  UpdateRowHeight();
  // Needed as well, since rounding can leave the height unchanged and UpdateRowHeight then returns
  // early: text heights 14 and 14 + 1 both give 17.
  InvalidateBody();
}

void TUiMapTreeView::SetSelThemeAllowed(bool Value)
{
  if (Value == FSelThemeAllowed) return;
  FSelThemeAllowed = Value;
  UpdateRowHeight();
  InvalidateBody();
}

void TUiMapTreeView::SetSelAllowed(bool Value)
{
  if (Value == FSelAllowed) return;
  FSelAllowed = Value;
  // A selection made under the other setting is not carried over. It is held by the tree, not by
  // this view.
  if (FItems->SelCount() > 0) FItems->SelectAll({});
  InvalidateBody();
}

void TUiMapTreeView::SetBusy(bool Value) { SetCursor(Value ? crHourGlass : crArrow); }

// Swaps a list held in any of the image fields. The old list must release the link while the field
// still points to it. The view does not own the list; the free notification lets Notification
// clear the field if the list is destroyed first.
void TUiMapTreeView::ImagesLink(TCustomImageList*& AField, TChangeLink& ALink, TCustomImageList* AValue)
{
  if (AValue == AField) return;
  if (AField) {
    AField->UnRegisterChanges(&ALink);
    AField->RemoveFreeNotification(this);
  }
  AField = AValue;
  if (AField) {
    AField->RegisterChanges(&ALink);
    AField->FreeNotification(this);
  }
  InvalidateBody();
}

void TUiMapTreeView::SetImages(TCustomImageList* Value) { ImagesLink(FImages, *FImagesLink, Value); }

TCustomImageList* TUiMapTreeView::SpacerImages(int Index) const
{
  return Index >= 0 && Index < FSpacerCount ? FSpacerImages[Index] : nullptr;
}

void TUiMapTreeView::SetSpacerImages(int Index, TCustomImageList* Value)
{
  if (Index < 0 || Index >= FSpacerCount) return;
  ImagesLink(FSpacerImages[Index], *FSpacerLinks[Index], Value);
}

void TUiMapTreeView::ImageListChange(void*) { InvalidateBody(); }

void TUiMapTreeView::Notification(TComponent* AComponent, TOperation Operation)
{
  TUiMainControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FImages) {
    FImages = nullptr;
    InvalidateBody();
  }
  // The loop goes on after a match, because one list can serve several spacers.
  for (TCustomImageList*& list : FSpacerImages)
    if (AComponent == list) {
      list = nullptr;
      InvalidateBody();
    }
}

void TUiMapTreeView::SetSpacerCount(int Value)
{
  Value = std::max(0, Value);
  if (Value == FSpacerCount) return;
  // Must run before FSpacerCount changes, as SetSpacerImages ignores indexes beyond it, and before
  // the links are destroyed, as the lists still refer to them.
  for (int j = Value; j < FSpacerCount; ++j) SetSpacerImages(j, nullptr);
  FSpacerImages.resize(Value, nullptr);
  while (static_cast<int>(FSpacerLinks.size()) > Value) FSpacerLinks.pop_back();
  while (static_cast<int>(FSpacerLinks.size()) < Value) {
    // Each link is allocated on its own, so its address stays the same when the vector grows while
    // a list is registered with it.
    FSpacerLinks.push_back(std::make_unique<TChangeLink>());
    FSpacerLinks.back()->OnChange = VtMethod<&TUiMapTreeView::ImageListChange>(this);
  }
  FSpacerCount = Value;
  // Spacer cells take their width from the headers, so the layout has to be redone.
  DoResize();
  Invalidate();
}

bool TUiMapTreeView::SpacersVisible(int Index) const
{
  return Index >= 0 && Index < MaxSpacerGroups && FSpacersVisible[Index];
}

void TUiMapTreeView::SetSpacersVisible(int Index, bool Value)
{
  if (Index < 0 || Index >= MaxSpacerGroups || FSpacersVisible[Index] == Value) return;
  FSpacersVisible[Index] = Value;
  Invalidate();
  InvalidateBody();
  DoResize();
}

int TUiMapTreeView::SpacersWidth(int Index) const
{
  // A hidden group takes no room; a visible one with two unscaled cells takes 60 pixels.
  return SpacersVisible(Index) ? ScaleValue(this, 30) * FSpacerCount : 0;
}

// ---------------------------------------------------------------------------
// Headers

TUiMapTreeViewHeader& TUiMapTreeView::Headers(int Index) const
{
  if (Index < 0 || Index >= FHeaderCount) throw EListError("Header index out of bounds (" + std::to_string(Index) + ")");
  return *FHeaders[Index];
}

void TUiMapTreeView::SetHeaderCount(int Value)
{
  // There is at least one header from here on, which is what the direct uses of FHeaders[0] rely
  // on.
  Value = std::clamp(Value, 1, MaxHeaders);
  if (Value == FHeaderCount) return;
  DisableAlign();
  // Turns alignment on again however the function is left, by an exception too.
  const auto enable = VtOnScopeExit([this] { EnableAlign(); });
  // Pull the current and anchor ranges back onto headers that remain: range 1 to 2 becomes 1 to 1
  // when two headers are left.
  for (TUiTreePos* pos : {&FCur, &FAnchor}) {
    pos->Range.High = std::min(pos->Range.High, Value - 1);
    pos->Range.Low = std::min(pos->Range.Low, Value - 1);
  }
  for (int i = FHeaderCount - 1; i >= Value; --i) {
    delete FHeaders[i];
    FHeaders[i] = nullptr;
  }
  for (int i = FHeaderCount; i < Value; ++i) {
    auto* header = new TUiMapTreeViewHeader(this);
    // A new header shows the side equal to its index until SetHeaderSide changes it.
    header->SetTag(i);
    if (i > 0) {
      const TUiMapTreeViewHeader& first = *FHeaders[0];
      header->SetFont(first.Font());
      header->SetHeight(first.Height());
      header->SetParentFont(first.ParentFont());
      header->SetPopupMenu(first.PopupMenu());
      header->SetVisible(first.Visible());
      header->SetWidth(first.Width());
      header->ColAssign(first);
      // The arrow of column 0 is shared by all headers; one on another column belongs to a single
      // header and is not copied.
      if (first.SortCol() == 0) header->SetSort(first.SortCol(), first.SortDesc());
    }
    FHeaders[i] = header;
  }
  // Raised after the new headers are complete, so loops over FHeaderCount do not meet an empty
  // slot. The sort arrows and layout below need the new count.
  FHeaderCount = Value;
  UpdateHeadersSort();
  DoResize();
}

int TUiMapTreeView::HeaderHeight() const { return FHeaders[0]->Height(); }

int TUiMapTreeView::HeaderWidth(int Index) const
{
  // Equal shares, with the remainder going to the last header: 500 pixels over 3 headers give 166,
  // 166 and 168.
  const int width = FHeadersWidth / FHeaderCount;
  return Index == FHeaderCount - 1 ? width + FHeadersWidth % FHeaderCount : width;
}

TVtSide TUiMapTreeView::HeaderSide(int Index) const { return static_cast<TVtSide>(Headers(Index).Tag()); }

void TUiMapTreeView::SetHeaderSide(int Index, TVtSide Value)
{
  Headers(Index).SetTag(Value);
  // Which header carries the sort arrow depends on the sides, so it is worked out again.
  UpdateHeadersSort();
  InvalidateBody();
}

// Searches from the end, so if two headers show the same side the one with the higher index is
// returned.
int TUiMapTreeView::HdrIndexOf(TVtSide ASide) const
{
  for (int i = FHeaderCount - 1; i >= 0; --i)
    if (HeaderSide(i) == ASide) return i;
  return -1;
}

TPopupMenu* TUiMapTreeView::HeaderPopupMenu() const { return FHeaders[0]->PopupMenu(); }

void TUiMapTreeView::SetHeaderPopupMenu(TPopupMenu* Value)
{
  for (int i = 0; i < FHeaderCount; ++i) FHeaders[i]->SetPopupMenu(Value);
}

// ---------------------------------------------------------------------------
// Columns

int TUiMapTreeView::ColAdd()
{
  // Columns are changed in header 0, and its ColsChanged then copies them to the other headers and
  // repaints. The other column editing methods that end in ColsChanged work the same way.
  TUiMapTreeViewHeader& first = *FHeaders[0];
  const int index = first.ColCount();
  first.ColInsert(index);
  first.ColsChanged();
  return index;
}

void TUiMapTreeView::ColClear()
{
  FHeaders[0]->ColClear();
  FHeaders[0]->ColsChanged();
}

void TUiMapTreeView::ColAssign(const TUiMapTreeView& AOther)
{
  for (int i = 0; i < FHeaderCount; ++i) FHeaders[i]->ColAssign(*AOther.FHeaders[0]);
}

void TUiMapTreeView::ColAutoSize()
{
  FHeaders[0]->ColAutoSize();
  FHeaders[0]->ColsChanged();
}

void TUiMapTreeView::ColBeginUpdate()
{
  // The view's bracket is opened first and closed last, so whatever the headers report while their
  // own brackets close is still gathered by the view.
  BeginUpdate();
  for (int i = 0; i < FHeaderCount; ++i) FHeaders[i]->BeginUpdate();
}

void TUiMapTreeView::ColEndUpdate()
{
  for (int i = 0; i < FHeaderCount; ++i) FHeaders[i]->EndUpdate();
  EndUpdate();
}

// Callers give the width of the content, while the header stores the whole column including its
// insets: 100 here becomes 108 there. ColWidth takes the 8 off again.
void TUiMapTreeView::CmdColResize(int ACol, int AWidth) { FHeaders[0]->CmdColResize(ACol, AWidth + CellInsets); }
void TUiMapTreeView::CmdColShow(int ACol, bool AShow) { FHeaders[0]->CmdColShow(ACol, AShow); }
int TUiMapTreeView::ColCount() const { return FHeaders[0]->ColCount(); }
const std::string& TUiMapTreeView::ColText(int ACol) const { return FHeaders[0]->GetColText(ACol); }

void TUiMapTreeView::SetColText(int ACol, const std::string& Value)
{
  FHeaders[0]->SetColText(ACol, Value);
  FHeaders[0]->ColsChanged();
}

bool TUiMapTreeView::ColVisible(int ACol) const { return FHeaders[0]->GetColVisible(ACol); }
int TUiMapTreeView::ColVisibleWidth(int ACol) const { return FHeaders[0]->GetColVisibleWidth(ACol); }
bool TUiMapTreeView::ColIsVariable(int ACol) const { return FHeaders[0]->GetColIsVariable(ACol); }

void TUiMapTreeView::SetColIsVariable(int ACol, bool Value)
{
  FHeaders[0]->SetColIsVariable(ACol, Value);
  FHeaders[0]->ColsChanged();
}

int TUiMapTreeView::ColNextVisible(bool AForward, int AFrom) const
{
  return FHeaders[0]->ColNextVisible(AForward, AFrom);
}

int TUiMapTreeView::ColWidth(int ACol) const { return FHeaders[0]->GetColWidth(ACol) - CellInsets; }

void TUiMapTreeView::SetColWidth(int ACol, int Value)
{
  // Sets the width in the headers directly, without going through ColsChanged.
  FHeaders[0]->SetColWidth(ACol, Value + CellInsets);
  // The others, while a bracket holds back the copy, may not have the column yet.
  for (int i = 1; i < FHeaderCount; ++i)
    if (ACol < FHeaders[i]->ColCount()) FHeaders[i]->SetColWidth(ACol, Value + CellInsets);
}

// ---------------------------------------------------------------------------
// Repainting

void TUiMapTreeView::InvalidateItems(int AFirst, int ALast)
{
  // A negative last row means just the first one. The range is then cut to the rows on screen:
  // with top row 10 and 17-pixel rows, rows 5 to 12 become 10 to 12, the top 51 pixels of the
  // body.
  if (ALast < 0) ALast = AFirst;
  const int first = std::max(AFirst, FTopRow), last = std::min(ALast, FTopRow + FVisibleRows);
  if (first > last) return;
  const TRect client = Body().GetClientRect();
  UiInvalidateRect(&Body(), Rect(client.Left, client.Top + (first - FTopRow) * FRowHeight, client.Right,
                                 client.Top + (last - FTopRow + 1) * FRowHeight));
}

void TUiMapTreeView::InvalidateCur() { InvalidateItems(FCur.Row, -1); }

void TUiMapTreeView::InvalidateCols(int AFirst, int ALast)
{
  if (!Body().HandleAllocated()) return;
  const int height = Body().ClientHeight();
  for (int i = 0; i < FHeaderCount; ++i) {
    const TUiMapTreeViewHeader& header = *FHeaders[i];
    const int left = header.Left() - Body().Left();
    // Add up the widths before the first column and up to the last. With widths 50, 60 and 70,
    // column 1 alone gives 50 to 110. The extra pixel covers the edge to the right.
    int a = 0, b = 0;
    for (int c = 0; c < header.ColCount(); ++c) {
      if (c < AFirst) a += header.GetColVisibleWidth(c);
      if (c <= ALast) b += header.GetColVisibleWidth(c);
    }
    UiInvalidateRect(&Body(), Rect(left + a, 0, left + std::max(a, b) + 1, height));
  }
}

void TUiMapTreeView::InvalidateHeader(int AHdr, int ASpacer)
{
  if (AHdr < 0 || AHdr >= FHeaderCount || !SpacersVisible(AHdr)) return;
  const int s = ScaleValue(this, 30);
  // Spacer cells lie directly left of their header: with the header at 60 and two 30-pixel cells,
  // spacer 1 starts at 30.
  const int left = FHeaders[AHdr]->Left() - SpacersWidth(AHdr) + ASpacer * s;
  UiInvalidateRect(this, Rect(left, FHeaders[AHdr]->Top(), left + s + 1, FHeaders[AHdr]->Top() + HeaderHeight()));
}

// ---------------------------------------------------------------------------
// Layout

void TUiMapTreeView::RepositionControls(const TRect& R)
{
  if (FHeaderCount == 0) {
    TUiMainControl::RepositionControls(R);
    return;
  }
  TRect rest = R;
  // Hidden headers are parked far above the view. HitTest reads their top, so the spacer cells
  // stop reacting to the mouse as well.
  int top = -1000;
  const int height = HeaderHeight();
  if (FHeaders[0]->Visible()) {
    top = R.Top;
    rest.Top += std::min(height, R.Height());
  }
  // The base class lays out the body first, because its width is what the headers then share.
  TUiMainControl::RepositionControls(rest);
  int width = Body().Width();
  // All visible spacer groups come off before the rest is divided, so that headers and spacers
  // together fill the body's width.
  for (int i = 0; i < FHeaderCount; ++i) width -= SpacersWidth(i);
  FHeadersWidth = std::max(0, width);
  int x = R.Left;
  for (int i = 0; i < FHeaderCount; ++i) {
    x += SpacersWidth(i);
    FHeaders[i]->SetBounds(x, top, HeaderWidth(i), height);
    x += HeaderWidth(i);
  }
}

void TUiMapTreeView::DoResize()
{
  TUiMainControl::DoResize();
  const int height = Body().ClientHeight();
  if (height != FBodyHeight) {
    FBodyHeight = height;
    BodyHeightChanged();
  }
  // A taller body can leave the top row too far down; VScrollFixup returns what it had to change,
  // and the scroll bar is set after that.
  Notify(VScrollFixup());
  UpdateScrollBar();
}

// ---------------------------------------------------------------------------
// Painting

void TUiMapTreeView::DoPaint()
{
  // The spacer header cells have no control of their own, so the view paints them here, along with
  // the filler above the scroll bar.
  TUiMainControl::DoPaint();
  if (FHeaderCount == 0 || !FHeaders[0]->Visible()) return;
  TCanvas& canvas = Canvas();
  const TRect inside = UiDrawBorderRect(this, BorderKind());
  const int top = inside.Top, bottom = inside.Top + HeaderHeight();
  const int s = ScaleValue(this, 30);
  canvas.Pen().SetColor(SpacerLineColor);
  canvas.Pen().SetWidth(1);
  for (int i = 0; i < FHeaderCount; ++i) {
    if (!SpacersVisible(i)) continue;
    int x = FHeaders[i]->Left() - SpacersWidth(i);
    for (int j = 0; j < FSpacerCount; ++j, x += s) {
      const TRect cell = Rect(x, top, x + s, bottom);
      if (!UiInClipRgn(canvas, cell)) continue;
      canvas.Brush().SetStyle(bsSolid);
      canvas.Brush().SetColor(FHeaders[0]->Color());
      canvas.FillRect(cell);
      const bool pressed = FSpacerPressed && FPressedSpacerHdr == i && FPressedSpacer == j;
      const bool hot = FHotSpacerHdr == i && FHotSpacer == j && !pressed;
      const bool sorted = FSortSpacerHdr == i && FSortSpacer == j;
      UiDrawHeaderItem(this, canvas, cell, nullptr, -1, "", false, hot, pressed, sorted, !FSortSpacerDesc);
      canvas.Pen().SetColor(SpacerLineColor);
      // The other cells use the right edge of their neighbour as their left line.
      if (j == 0) {
        canvas.MoveTo(cell.Left, top + 4);
        canvas.LineTo(cell.Left, bottom - 4);
      }
      canvas.MoveTo(cell.Right - 1, top + 4);
      canvas.LineTo(cell.Right - 1, bottom - 4);
    }
  }
  if (VScrollBar().Visible()) {
    const int vw = GetUiScrollWidth(this);
    const TRect filler = Rect(inside.Right - vw, top, inside.Right, bottom);
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(FHeaders[0]->Color());
    canvas.FillRect(filler);
    UiDrawHeaderItem(this, canvas, filler, nullptr, -1, "", true, 0, false, false, false);
    canvas.Pen().SetColor(SpacerLineColor);
    canvas.MoveTo(filler.Left, top + 4);
    canvas.LineTo(filler.Left, bottom - 4);
  }
}

void TUiMapTreeView::BodyPaint()
{
  TUiMainControl::BodyPaint();
  TCanvas& canvas = Body().Canvas();
  const TRect client = Body().GetClientRect();
  int y = client.Top;
  // NextVisibleEx counts steps from before the first node, so top row 0 needs one step and top row
  // 10 needs 11.
  PVtNode node = FTopRow < FItemCount ? FItems->NextVisibleEx(nullptr, FTopRow + 1) : nullptr;
  // One row more than FVisibleRows is painted, for the partial row at the bottom. Rows outside the
  // clip region are skipped but still advance y and the node.
  for (int k = 0, row = FTopRow; node && k <= FVisibleRows && row < FItemCount; ++k, ++row) {
    const TRect r = Rect(client.Left, y, client.Right, y + FRowHeight);
    if (UiInClipRgn(canvas, r)) PaintRow(r, node, row);
    y += FRowHeight;
    node = FItems->NextVisibleEx(node, 1);
  }
  const TRect rest = Rect(client.Left, y, client.Right, client.Bottom);
  if (y < client.Bottom && UiInClipRgn(canvas, rest)) {
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(DimColor(Color()));
    canvas.FillRect(rest);
  }
}

void TUiMapTreeView::PaintRow(const TRect& R, PVtNode ANode, int ARow)
{
  TCanvas& canvas = Body().Canvas();
  const int s = ScaleValue(this, 30);
  int x = R.Left;
  for (int i = 0; i < FHeaderCount; ++i) {
    // A divider is one pixel wide and drawn at x, so the cell after it starts at x + 1 to keep it
    // visible. After a spacer, whose own line is at x + s - 1, the next cell starts at x.
    bool afterDivider = false;
    if (i > 0) {
      canvas.Pen().SetColor(DimColor(clFaintLine));
      canvas.Pen().SetWidth(1);
      canvas.MoveTo(x, R.Top);
      canvas.LineTo(x, R.Bottom);
      afterDivider = true;
    }
    if (SpacersVisible(i))
      for (int j = 0; j < FSpacerCount; ++j) {
        DrawSpacer(Rect(afterDivider ? x + 1 : x, R.Top, x + s - 1, R.Bottom), ANode, ARow, i, j);
        canvas.Pen().SetColor(DimColor(clFaintLine));
        canvas.Pen().SetWidth(1);
        canvas.MoveTo(x + s - 1, R.Top);
        canvas.LineTo(x + s - 1, R.Bottom);
        x += s;
        afterDivider = false;
      }
    DrawItem(Rect(afterDivider ? x + 1 : x, R.Top, x + HeaderWidth(i), R.Bottom), ANode, ARow, i);
    x += HeaderWidth(i);
  }
}

void TUiMapTreeView::DrawItem(const TRect& R, PVtNode ANode, int ARow, int AHdr)
{
  TCanvas& canvas = Body().Canvas();
  const TUiMapTreeViewHeader& header = *FHeaders[AHdr];
  int x = R.Left;
  for (int c = header.ColNextVisible(true, -1); c >= 0 && x < R.Right; c = header.ColNextVisible(true, c)) {
    // The last column is cut at the header's right edge; room left after the last one is filled
    // below.
    const int right = std::min(x + header.GetColVisibleWidth(c), static_cast<int>(R.Right));
    const TRect cell = Rect(x, R.Top, right, R.Bottom);
    if (UiInClipRgn(canvas, cell)) PaintCell(cell, ANode, ARow, AHdr, c);
    x = right;
  }
  if (x < R.Right) {
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(DimColor(Color()));
    canvas.FillRect(Rect(x, R.Top, R.Right, R.Bottom));
  }
}

void TUiMapTreeView::PaintCell(const TRect& R, PVtNode ANode, int ARow, int AHdr, int ACol)
{
  TCanvas& canvas = Body().Canvas();
  const TVtSide side = HeaderSide(AHdr);
  const bool exists = FItems->GetExists(ANode, side);
  // 1. The bottom line, never selected.
  {
    // Selection is switched off for the bottom pixel line, so that selected rows stay visibly
    // apart. The guard restores the flag even if a drawing call throws.
    const bool hidden = FSelectionHidden;
    FSelectionHidden = true;
    const auto restore = VtOnScopeExit([this, hidden] { FSelectionHidden = hidden; });
    DrawColPrep(ANode, ARow, AHdr, ACol);
  }
  canvas.Brush().SetColor(DimColor(canvas.Brush().Color()));
  DrawColBG(Rect(R.Left, R.Bottom - 1, R.Right, R.Bottom), ANode, ARow, AHdr, ACol);
  // 2. The rest.
  const TRect body = Rect(R.Left, R.Top, R.Right, R.Bottom - 1);
  DrawColPrep(ANode, ARow, AHdr, ACol);
  // DrawColPrep sets undimmed colours each time, so the dimming is repeated after each call.
  canvas.Brush().SetColor(DimColor(canvas.Brush().Color()));
  const TColor background = canvas.Brush().Color();
  DrawColBG(body, ANode, ARow, AHdr, ACol);
  // 3. The content.
  TRect c = Rect(body.Left + 4, body.Top, body.Right - 4, body.Bottom);
  // 4. The tree column.
  if (ACol == 0) {
    const int s = ScaleValue(this, 16);
    const int mid = (c.Top + c.Bottom) / 2;
    canvas.Pen().SetColor(DimColor(GreyColor));
    canvas.Pen().SetWidth(1);
    // Indent steps for the level, plus one for the button. With 16-pixel steps, level 2 and
    // buttons, depth is 3: the content moves from 4 to 52, the node's line is at 44 and the
    // ancestors' lines are at 28 and 12.
    const int depth = FShowLevels ? TVtMapTree::Level(ANode) + (FShowExpandedBtn ? 1 : 0) : 0;
    if (depth > 0) {
      c.Left += s * depth;
      int x = c.Left - s / 2;
      const int lineTop = FShowExpandedBtn && ARow == 0 && exists ? mid : c.Top;
      if (x < c.Right) {
        // With a later sibling on this side the line runs down through the row; otherwise it ends
        // in the middle. A node missing on this side gets no branch to the right, but lets a
        // sibling's line pass.
        if (NotLast(ANode, side)) {
          canvas.MoveTo(x, lineTop);
          UiDotTo(canvas, x, c.Bottom);
          if (exists) {
            canvas.MoveTo(x, mid);
            UiDotTo(canvas, c.Left + s / 8, mid);
          }
        } else if (exists) {
          canvas.MoveTo(x, lineTop);
          UiDotTo(canvas, x, mid);
          UiDotTo(canvas, c.Left + s / 8, mid);
        }
      }
      PVtNode ancestor = TVtMapTree::Parent(ANode);
      for (int k = 1; k < depth && ancestor; ++k, ancestor = TVtMapTree::Parent(ancestor)) {
        x -= s;
        // An ancestor's line passes this row only if the ancestor has a later sibling on this side
        // to connect to.
        if (x < c.Right && NotLast(ancestor, side)) {
          canvas.MoveTo(x, c.Top);
          UiDotTo(canvas, x, c.Bottom);
        }
      }
    }
    const bool leaf = TVtMapTree::IsLeaf(ANode);
    const bool asLeaf = FItems->GetAsLeaf(ANode);
    // The button of a branch goes in its last indent step, so that step is given back. The
    // advances that follow must stay in line with ItemContentWidth.
    if (FShowLevels && FShowExpandedBtn && !leaf && !asLeaf) c.Left -= s;
    if (exists && c.Left < c.Right) {
      if (leaf || (asLeaf && FShowExpandedBtn)) {
        if (FShowItemSpot) {
          DrawItemSpot(c, ANode, ARow, AHdr);
          // DrawItemSpot leaves its own colour in the brush.
          canvas.Brush().SetColor(background);
          c.Left += UiScaleFrom96(this, 8);
        }
        if (FShowLeafImage && FImages) {
          if (GetShowImages()) DrawItemImage(c, ANode, ARow, AHdr);
          // The width is added even when images are not being shown, so the text does not shift
          // when they appear.
          c.Left += WidthForControl(*FImages, &Body());
        }
        c.Left += 4;
      } else {
        if (FShowExpandedBtn) {
          DrawExpandBox(c, mid, ANode);
          c.Left += s;
          if (!FImages) c.Left += 4;
        }
        if (FImages) {
          if (GetShowImages()) DrawItemImage(c, ANode, ARow, AHdr);
          c.Left += WidthForControl(*FImages, &Body()) + 4;
        }
      }
    }
  }
  // 5. The text.
  if (exists) {
    // Drawing the tree part may have changed brush and font, so they are set again. The clear
    // brush keeps the text from filling over the background.
    DrawColPrep(ANode, ARow, AHdr, ACol);
    canvas.Brush().SetStyle(bsClear);
    canvas.Font().SetColor(DimColor(canvas.Font().Color()));
    TRect text = c;
    if (FShowLines) text.Bottom -= ScaleValue(this, 1);
    DrawColFG(text, ANode, ARow, AHdr, ACol);
    canvas.Brush().SetStyle(bsSolid);
  }
  // 6. The grid line under leaf rows.
  if (FShowLines && TVtMapTree::IsLeaf(ANode) && (ARow != FCur.Row || IsSimpleTree())) {
    // Prepared for column 0 in each cell, so that the line's colour is chosen from the same column
    // across the header.
    DrawColPrep(ANode, ARow, AHdr, 0);
    const TColor control = ColorToRGB(Color());
    const TColor fontColor = ColorToRGB(canvas.Font().Color());
    // The line is a blend of the text and control colours, with a different share on a row whose
    // background is not the plain one.
    int p = ColorToRGB(canvas.Brush().Color()) == control ? 90 : 75;
    if (VtIsDarkerColor(control, fontColor)) p -= 10;
    canvas.Pen().SetColor(DimColor(VtDimColor(fontColor, p, control)));
    canvas.Pen().SetWidth(ScaleValue(this, 1));
    const int start = ACol == 0 ? c.Left : R.Left;
    canvas.MoveTo(R.Right, R.Bottom - 1);
    // LineTo leaves out its end point, so going to start - 1 includes the pixel at start. In the
    // tree column the line begins where the content does.
    canvas.LineTo(start - 1, R.Bottom - 1);
    canvas.Pen().SetWidth(1);
  }
}

bool TUiMapTreeView::NotLast(PVtNode ANode, TVtSide ASide) const
{
  // Siblings that do not exist on this side are passed over, so the lines under each header end at
  // the last node shown there.
  for (PVtNode s = TVtMapTree::NextVisibleSibling(true, ANode); s; s = TVtMapTree::NextVisibleSibling(true, s))
    if (FItems->GetExists(s, ASide)) return true;
  return false;
}

void TUiMapTreeView::DrawExpandBox(const TRect& C, int AMid, PVtNode ANode)
{
  TCanvas& canvas = Body().Canvas();
  const int s = ScaleValue(this, 16);
  const int x0 = C.Left + s / 2;
  const int u = ScaleValue(this, 1);
  // Unscaled, u is 1 and h is 4, giving a box of 2 * 4 + 1 = 9 pixels centred on x0 and AMid. The
  // bar inside is 5 by 1, and a collapsed node gets a second one across it to form a plus.
  const int h = 2 * u + ScaleValue(this, 2);
  const TRect box = Rect(x0 - h, AMid - h, x0 - h + 2 * h + u, AMid - h + 2 * h + u);
  const TColor frame = VtDimColor(ColorToRGB(clWindowText), 20, ColorToRGB(Color()));
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(frame);
  canvas.FillRect(box);
  canvas.Brush().SetColor(DimColor(Color()));
  canvas.FillRect(Rect(box.Left + u, box.Top + u, box.Right - u, box.Bottom - u));
  canvas.Brush().SetColor(frame);
  canvas.FillRect(Rect(box.Left + 2 * u, box.Top + h, box.Right - 2 * u, box.Bottom - h));
  if (!TVtMapTree::Expanded(ANode)) canvas.FillRect(Rect(box.Left + h, box.Top + 2 * u, box.Right - h, box.Bottom - 2 * u));
}

void TUiMapTreeView::DrawItemSpot(const TRect& R, PVtNode ANode, int ARow, int AHdr)
{
  TCanvas& canvas = Body().Canvas();
  const int d = UiScaleFrom96(this, 8);
  const int mid = (R.Top + R.Bottom) / 2;
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(DimColor(GetItemSpotColor(ANode, ARow, AHdr)));
  const TColor control = ColorToRGB(Color());
  canvas.Pen().SetColor(DimColor(VtIsDarkerColor(control, GreyColor) ? control : clWhite));
  canvas.Pen().SetWidth(1);
  canvas.Ellipse(R.Left + 2, mid - d / 2 + 1, R.Left + d + 1, mid + d / 2 + 1);
}

void TUiMapTreeView::DrawItemImage(const TRect& R, PVtNode ANode, int ARow, int AHdr)
{
  if (!FImages) return;
  const int index = GetItemImageIndex(ANode, ARow, AHdr);
  // A negative index means no image; PaintCell keeps its space free all the same.
  if (index < 0) return;
  const int height = HeightForControl(*FImages, &Body());
  UiDrawImage(&Body(), Body().Canvas(), R.Left, (R.Top + R.Bottom - height) / 2 + 1, FImages, index, true, false,
              false);
}

void TUiMapTreeView::DrawSpacer(const TRect& R, PVtNode ANode, int ARow, int AHdr, int ASpacer)
{
  TCanvas& canvas = Body().Canvas();
  {
    // Same two passes as PaintCell, with the bottom pixel line painted unselected first.
    const bool hidden = FSelectionHidden;
    FSelectionHidden = true;
    const auto restore = VtOnScopeExit([this, hidden] { FSelectionHidden = hidden; });
    DrawSpacerBGPrep(ANode, ARow, AHdr, ASpacer);
  }
  canvas.Brush().SetColor(DimColor(canvas.Brush().Color()));
  FillBG(Rect(R.Left, R.Bottom - 1, R.Right, R.Bottom));
  DrawSpacerBGPrep(ANode, ARow, AHdr, ASpacer);
  canvas.Brush().SetColor(DimColor(canvas.Brush().Color()));
  FillBG(Rect(R.Left, R.Top, R.Right, R.Bottom - 1));
  TCustomImageList* images = SpacerImages(ASpacer);
  if (!images || !GetShowImages()) return;
  const int index = GetSpacerImageIndex(ANode, AHdr, ASpacer);
  if (index < 0) return;
  const int w = WidthForControl(*images, &Body()), h = HeightForControl(*images, &Body());
  UiDrawImage(&Body(), canvas, (R.Left + R.Right - w) / 2, (R.Top + R.Bottom - h) / 2, images, index, true, false,
              false);
}

void TUiMapTreeView::DrawColPrep(PVtNode ANode, int /*ARow*/, int AHdr, int /*ACol*/)
{
  TCanvas& canvas = Body().Canvas();
  canvas.Brush().SetStyle(bsSolid);
  // Starts again from the body font, which also brings back the normal text colour after a
  // selected cell.
  canvas.SetFont(&Body().Font());
  if (GetDrawSelected(ANode, AHdr)) {
    const bool focused = Body().Focused();
    canvas.Brush().SetColor(focused ? clHighlight : clInactiveCaption);
    canvas.Font().SetColor(focused ? clHighlightText : clInactiveCaptionText);
  } else {
    canvas.Brush().SetColor(Color());
  }
}

void TUiMapTreeView::DrawSpacerBGPrep(PVtNode ANode, int /*ARow*/, int AHdr, int /*ASpacer*/)
{
  TCanvas& canvas = Body().Canvas();
  canvas.Brush().SetStyle(bsSolid);
  if (GetDrawSpacerSelected(ANode, AHdr))
    canvas.Brush().SetColor(Body().Focused() ? clHighlight : clInactiveCaption);
  else
    canvas.Brush().SetColor(Color());
}

bool TUiMapTreeView::GetDrawSelected(PVtNode ANode, int AHdr)
{
  if (FSelectionHidden) return false;
  return SelFind(ANode, TVtSides{HeaderSide(AHdr)});
}

bool TUiMapTreeView::GetDrawSpacerSelected(PVtNode ANode, int AHdr)
{
  if (FSelectionHidden) return false;
  if (SelFind(ANode, TVtSides{HeaderSide(AHdr)})) return true;
  // A spacer group stands between two headers and is highlighted with either. The first group has
  // no header to its left and takes the last one instead: with two headers, group 0 looks at
  // headers 0 and 1.
  if (AHdr > 0) return SelFind(ANode, TVtSides{HeaderSide(AHdr - 1)});
  return FHeaderCount > 1 && SelFind(ANode, TVtSides{HeaderSide(FHeaderCount - 1)});
}

void TUiMapTreeView::FillBG(const TRect& R)
{
  TCanvas& canvas = Body().Canvas();
  // The offset is the height of the rows scrolled away, 170 for top row 10 with 17-pixel rows.
  UiDrawBG(&Body(), canvas, R, 0, FTopRow * FRowHeight);
  // A hatch leaves the background opaque; text drawn later must not fill.
  if (canvas.Brush().Style() != bsSolid && canvas.Brush().Style() != bsClear) SetBkMode(canvas.Handle(), TRANSPARENT);
}

void TUiMapTreeView::DrawColBG(const TRect& R, PVtNode, int, int, int) { FillBG(R); }

void TUiMapTreeView::DrawColFG(const TRect& R, PVtNode ANode, int ARow, int AHdr, int ACol)
{
  TCanvas& canvas = Body().Canvas();
  TUiDrawSegDynArray segs = GetColSegs(ANode, ARow, AHdr, ACol);
  const TAlignment alignment = GetColAlignment(ANode, ARow, AHdr, ACol);
  if (!segs.empty()) {
    // Segments carry their own colours, which PaintCell has not dimmed. Plain text below uses the
    // canvas font that it prepared.
    for (TUiDrawSeg& seg : segs) {
      seg.TextColor = DimColor(seg.TextColor);
      seg.BackColor = DimColor(seg.BackColor);
    }
    UiDrawSegs(canvas, R, segs, GetColShowWS(ANode, ARow, AHdr, ACol), alignment);
    return;
  }
  UiFitToCell(canvas, R, GetColText(ANode, ARow, AHdr, ACol, R.Width()), alignment, taVerticalCenter);
}

std::string TUiMapTreeView::GetColText(PVtNode ANode, int ARow, int AHdr, int ACol, int AWidth)
{
  // The cell being renamed stays blank under the floating edit. Code that needs its text meanwhile
  // must call GetColTextEx.
  if (ANode == FRenameNode && AHdr == FRenameHdr && ACol == 0) return {};
  return GetColTextEx(ANode, ARow, AHdr, ACol, AWidth);
}

// FRenameText is left alone, because RenameHidden compares the new text with it after this call.
void TUiMapTreeView::RenameCleanup()
{
  FRenameHdr = -1;
  FRenameNode = nullptr;
}

void TUiMapTreeView::RenameInit(bool& /*AStem*/)
{
  // GetColText would return an empty string here, as Rename has already marked the cell, so
  // GetColTextEx is called, with no limit on the width. Without a valid node and header the text
  // is empty.
  FRenameText = FRenameNode && FRenameHdr >= 0 && FRenameHdr < FHeaderCount
                    ? GetColTextEx(FRenameNode, FCur.Row, FRenameHdr, 0, std::numeric_limits<int>::max())
                    : std::string();
}
