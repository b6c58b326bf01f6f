// The program's list box, check list box and list view.
#include "UiListBox.h"

#include "LclDrag.h"
#include "LclGraphics.h"
#include "LclHints.h"
#include "LclSystemColors.h"
#include "UiControls.h"
#include "UiDraw.h"
#include "UiHints.h"
#include "UiImages.h"
#include "UiPostCallback.h"
#include "UiStreaming.h"
#include "UiText.h"
#include "UiUtils.h"
#include "VtGraphicsGui.h"

#include <QItemSelectionModel>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>

#include <algorithm>

namespace {

// A hint of the list that is showing goes with any change of its items.
void HideItemHint(const TControl* Control)
{
  // The active hint may belong to another control, and then it is left showing.
  const TLclActiveHint* hint = LclActiveHint();
  if (hint && hint->Control == Control) LclCancelHint();
}

// The item under the hint's cursor with a non-empty text, -1 when none.
int HintItem(const TCustomListBox& Box, const THintInfo& Info)
{
  // The true argument asks for existing items only, so a cursor below the last item gives -1 here
  // and brings up no hint.
  const int index = Box.ItemAtPos(Info.CursorPos, true);
  return index >= 0 && !Box.Items().Strings(index).empty() ? index : -1;
}

// The item's rectangle within the client width (the view lays a long item
// out wider).
TRect ClientItemRect(const TCustomListBox& Box, int Index)
{
  TRect r = Box.ItemRect(Index);
  r.Right = std::min(r.Right, Box.ClientWidth());
  return r;
}

// Shows the whole text of item Index when it does not fit in R (its text
// rectangle): over the item, in the list's font.
void ShowClippedItemHint(TCustomListBox& Box, THintInfo& Info, int Index, const TRect& R)
{
  const std::string& text = Box.Items().Strings(Index);
  // The test is strict: with a rectangle 100 wide, a text of 99 shows nothing, while a text of 100
  // already counts as clipped.
  if (UiTextWidth(Box.Font(), text) < R.Width()) return;
  Info.HintStr = text;
  Info.HintPos = Box.ClientToScreen(Point(R.Left - 1, R.Top - 2));
  // The hint belongs to this rectangle only, so moving to another item asks again and can bring up
  // that item's own text.
  Info.CursorRect = R;
  Info.HideTimeout = 4000;
  Info.HintWindowClass = UiNewEllipsisHintWindow;
}

// Brush and font of the list view's current row.
void PrepareCurrentRow(TUiListView& View, TListItem* Item)
{
  // With themes on, without an item, or for a row that is not current, the canvas keeps the
  // colours it already has.
  if (UiVistaThemes() || !Item || Item->Index() != View.ItemIndex()) return;
  TCanvas& canvas = View.Canvas();
  if (!View.Enabled()) {
    canvas.Brush().SetColor(static_cast<TColor>(0x808080));
    canvas.Font().SetColor(static_cast<TColor>(0xFFFFFF));
  } else if (View.IsEditing()) {
    // While a caption is being edited the row gets no highlight, and the brush style below is left
    // alone too.
    return;
  } else if (!View.Focused()) {
    canvas.Brush().SetColor(clBtnFace);
    canvas.Font().SetColor(clWindowText);
  } else {
    canvas.Brush().SetColor(clHighlight);
    canvas.Font().SetColor(clHighlightText);
  }
  canvas.Brush().SetStyle(bsSolid);
}

}  // namespace

// ---------------------------------------------------------------------------
// TUiListBox

TUiListBox::TUiListBox(TComponent* AOwner) : TListBox(AOwner) { SetStyle(lbOwnerDrawFixed); }

// The link to the image list is cut first, so no change report can reach ImagesChanged while the
// rest of the box is being torn down.
TUiListBox::~TUiListBox() { FImageLink.reset(); }

void TUiListBox::SetImages(TCustomImageList* Value)
{
  if (LclSwapImageList(*this, FImages, Value, FImageLink, VtMethod<&TUiListBox::ImagesChanged>(this))) Invalidate();
}

void TUiListBox::ImagesChanged(void*) { Invalidate(); }

void TUiListBox::Notification(TComponent* AComponent, TOperation Operation)
{
  TListBox::Notification(AComponent, Operation);
  // FImages is a plain pointer that drawing and hints dereference whenever it is set, so it must
  // become null as soon as the image list announces its removal.
  if (Operation == opRemove && AComponent == FImages) {
    FImages = nullptr;
    Invalidate();
  }
}

// In an empty list any value becomes -1; otherwise the value goes to the base class unchanged,
// with no range check here.
void TUiListBox::SetItemIndex(int Value) { TListBox::SetItemIndex(Count() == 0 ? -1 : Value); }

void TUiListBox::SetSelected(int Index, bool Value)
{
  if (Selected(Index) != Value) TListBox::SetSelected(Index, Value);
}

int TUiListBox::GetImageIndex(int Index)
{
  // Without a handler the answer stays -1, which DrawItem takes as no picture; the image column is
  // still kept free, so the texts stay aligned.
  int result = -1;
  if (OnGetImageIndex) OnGetImageIndex(this, Index, result);
  return result;
}

void TUiListBox::HintShowPrep(int Index, TRect& R)
{
  if (OnHintShowPrep) OnHintShowPrep(this, Index, R);
}

void TUiListBox::DblClick()
{
  // A double click is dropped when no item is current, so a handler can count on a valid
  // ItemIndex.
  if (ItemIndex() >= 0) TListBox::DblClick();
}

void TUiListBox::ChangeScale(int M, int D)
{
  TListBox::ChangeScale(M, D);
  // The item height is scaled by the first call only: 20 with M = 144 and D = 96 becomes 30, and
  // later calls leave it to the base class.
  if (FItemHeightScaled) return;
  FItemHeightScaled = true;
  SetItemHeight(MulDiv(ItemHeight(), M, D));
}

void TUiListBox::CMFontChanged(TLMessage& Message)
{
  TListBox::CMFontChanged(Message);
  Canvas().Font().Assign(&Font());
}

void TUiListBox::CMEnabledChanged(TLMessage& Message)
{
  TListBox::CMEnabledChanged(Message);
  UiEnabledChanged(this);
}

void TUiListBox::CMHintShow(TCMHintShow& Message)
{
  TListBox::CMHintShow(Message);
  THintInfo* info = Message.HintInfo;
  // A hint text set on the control itself wins over the hint for a clipped item.
  if (!info || !Hint().empty()) return;
  const int index = HintItem(*this, *info);
  if (index < 0) return;
  TRect r = ClientItemRect(*this, index);
  // The text starts after the image column, as in DrawItem, so that column must not count as room
  // for it. With an item 200 wide and images of 16, a text of 190 is clipped, since only 184
  // remain.
  if (FImages) r.Left += WidthForControl(*FImages, this);
  HintShowPrep(index, r);
  ShowClippedItemHint(*this, *info, index, r);
}

void TUiListBox::ItemDeleted(int Index)
{
  // The hint goes before the base class handles the deletion, so it never outlasts the item whose
  // text it shows.
  HideItemHint(this);
  TListBox::ItemDeleted(Index);
}

void TUiListBox::ItemChanged(int Index)
{
  HideItemHint(this);
  TListBox::ItemChanged(Index);
}

void TUiListBox::ItemsCleared()
{
  HideItemHint(this);
  TListBox::ItemsCleared();
}

void TUiListBox::DoDragMsg(TCMDrag& DragMsg)
{
  // The base class goes first because the test of Result below needs its answer on whether the
  // drag is accepted.
  TListBox::DoDragMsg(DragMsg);
  // Any other message, such as the drop itself, leaves the insertion mark where the last move put
  // it; DoEndDrag clears it.
  if (DragMsg.DragMessage != dmDragEnter && DragMsg.DragMessage != dmDragLeave &&
      DragMsg.DragMessage != dmDragMove)
    return;
  // The index stays -1, which removes the mark, when the drag leaves, is refused or comes from
  // another control.
  int index = -1;
  auto* object = DragMsg.DragRec ? dynamic_cast<TDragControlObject*>(DragMsg.DragRec->Source) : nullptr;
  if (DragMsg.Result != 0 && DragMsg.DragMessage != dmDragLeave && object && object->Control() == this) {
    // The false argument lets a position outside the items through. The mark is an insertion place
    // from 0 to Count(): with five items and item 1 current, hovering item 3 gives 4, hovering
    // item 4 gives 5 (the end of the list), and hovering item 0 stays 0.
    index = ItemAtPos(ScreenToClient(DragMsg.DragRec->Pos), false);
    // Dragging downwards drops after the hovered item.
    if (ItemIndex() < index && index < Count()) ++index;
  }
  SetDragDropIndex(index);
}

void TUiListBox::DoEndDrag(void* Target, int X, int Y)
{
  TListBox::DoEndDrag(Target, X, Y);
  // The mark is cleared only after the base class has run, so handlers of the drag's end can still
  // read where it stood.
  SetDragDropIndex(-1);
}

void TUiListBox::SetDragDropIndex(int Value)
{
  if (Value == FDragDropIndex) return;
  const int last = Count() - 1;
  // Both the row losing the mark and the row gaining it are repainted. The value Count() has no
  // row of its own and is drawn on the last one, hence the minimum: with five items, 5 repaints
  // row 4. An empty list gives last = -1 and repaints nothing.
  for (const int index : {FDragDropIndex, Value})
    if (index >= 0 && last >= 0) UiInvalidateRect(this, ItemRect(std::min(index, last)));
  FDragDropIndex = Value;
}

void TUiListBox::DrawItem(int Index, TRect ARect, TOwnerDrawState State)
{
  // This call and UiListBoxDrawCleanup at the end form a pair around both ways of drawing, so no
  // early return may be put between them.
  UiListBoxDrawPrep(this, Index, State);
  bool handled = false;
  if (OnDrawItem) OnDrawItem(this, Index, ARect, State, handled);
  if (!handled) {
    TRect r = ARect;
    if (FImages) {
      const TSize size = SizeForControl(*FImages, this);
      // The image column is filled even for an item without a picture, since UiListBoxDraw gets
      // only the rectangle to the right of it.
      Canvas().FillRect(TRect{r.Left, r.Top, r.Left + size.cx, r.Bottom});
      const int image = GetImageIndex(Index);
      if (image >= 0)
        UiDrawImage(this, Canvas(), r.Left, r.Top + (r.Height() - size.cy) / 2, FImages, image, Enabled(), false,
                    false);
      r.Left += size.cx;
    }
    UiListBoxDraw(this, Index, r);
  }
  const int count = Count();
  // The mark is a line at the top of the row it points to. For the place after the last item the
  // last row draws it at its bottom instead: with five items, 3 gives the top of row 3 and 5 the
  // bottom of row 4.
  const bool indicator = Index == FDragDropIndex || (FDragDropIndex == count && Index == count - 1);
  // This comes after the item's content and outside the handled test, so the mark also appears on
  // rows drawn by OnDrawItem.
  if (FDragDropIndex >= 0 && Dragging() && indicator) {
    const int h = ScaleValue(this, 1);
    const int y = FDragDropIndex == count ? ARect.Bottom - h : ARect.Top;
    Canvas().Brush().SetColor(clHighlight);
    Canvas().Brush().SetStyle(bsSolid);
    Canvas().FillRect(TRect{ARect.Left, y, ARect.Right, y + h});
  }
  UiListBoxDrawCleanup(this, State);
}

void TUiListBox::ClearEvents()
{
  TListBox::ClearEvents();
  OnDrawItem = {};
  OnGetImageIndex = {};
  OnHintShowPrep = {};
}

// ---------------------------------------------------------------------------
// TUiCheckListBox

TUiCheckListBox::TUiCheckListBox(TComponent* AOwner) : TCheckListBox(AOwner)
{
  // This is the unscaled height; the first ChangeScale converts it.
  SetItemHeight(20);
  SetOptions({});
  SetStyle(lbOwnerDrawFixed);
}

TUiCheckListBox::~TUiCheckListBox() { FImageLink.reset(); }

void TUiCheckListBox::SetImages(TCustomImageList* Value)
{
  if (LclSwapImageList(*this, FImages, Value, FImageLink, VtMethod<&TUiCheckListBox::ImagesChanged>(this)))
    Invalidate();
}

void TUiCheckListBox::ImagesChanged(void*) { Invalidate(); }

// As in the list box, a removed image list must not stay in FImages, which also decides the indent
// and the text offset here.
void TUiCheckListBox::Notification(TComponent* AComponent, TOperation Operation)
{
  TCheckListBox::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FImages) {
    FImages = nullptr;
    Invalidate();
  }
}

void TUiCheckListBox::SetItemIndex(int Value) { TCheckListBox::SetItemIndex(Count() == 0 ? -1 : Value); }

void TUiCheckListBox::SetAllChecked(bool Value)
{
  for (int i = 0; i < Count(); ++i) SetChecked(i, Value);
}

TBooleanDynArray TUiCheckListBox::GetNotLast(int Index)
{
  // The length of the array is the item's depth, and entry k tells whether the tree line in column
  // k runs on below this row. Without a handler it is empty, so each item is at level 0 and the
  // list is flat.
  TBooleanDynArray result;
  if (OnGetNotLast) OnGetNotLast(this, Index, result);
  return result;
}

int TUiCheckListBox::GetLevel(int Index) { return static_cast<int>(GetNotLast(Index).size()); }

int TUiCheckListBox::GetImageIndex(int Index)
{
  int result = -1;
  if (OnGetImageIndex) OnGetImageIndex(this, Index, result);
  return result;
}

int TUiCheckListBox::GetOverlayIndex(int Index)
{
  int result = -1;
  if (OnGetOverlayIndex) OnGetOverlayIndex(this, Index, result);
  return result;
}

void TUiCheckListBox::HintShowPrep(int Index, TRect& R)
{
  if (OnHintShowPrep) OnHintShowPrep(this, Index, R);
}

void TUiCheckListBox::ValidateLevel(int Index)
{
  // An item without children keeps its own state, because the loop below then never changes s.
  TCheckBoxState s = State(Index);
  if (OnValidateLevel) {
    OnValidateLevel(this, Index, s);
  } else {
    const int level = GetLevel(Index);
    bool first = true;
    // The descendants are the rows directly below with a greater level, grandchildren included;
    // the first row at the same or a lower level ends the branch. States checked, checked,
    // unchecked make the parent grayed at the third row; if all agree, the parent takes their
    // common state.
    for (int i = Index + 1; i < Count() && GetLevel(i) > level; ++i) {
      const TCheckBoxState child = State(i);
      if (first) {
        s = child;
        first = false;
      } else if (child != s) {
        s = cbGrayed;
        break;
      }
    }
  }
  SetState(Index, s);
}

void TUiCheckListBox::ValidateLevels()
{
  // The walk runs from the bottom up, so nested parents are settled before the parents above them
  // read their states.
  for (int i = Count() - 1; i >= 0; --i) ValidateLevel(i);
}

void TUiCheckListBox::ClickCheck()
{
  const int index = ItemIndex();
  if (index >= 0 && index < Count()) {
    const int level = GetLevel(index);
    const TCheckBoxState s = State(index);
    // The new state is handed down to the whole branch under the clicked item.
    for (int i = index + 1; i < Count() && GetLevel(i) > level; ++i) SetState(i, s);
    // Going upwards, only a row with a smaller level than any met so far is an ancestor; siblings
    // and their branches are passed over. With levels 0, 1, 2, 2, 1 and a click on row 3, row 2 is
    // skipped, rows 1 and 0 are validated, and level 0 ends the walk.
    int smallest = level;
    for (int i = index - 1; i >= 0 && smallest > 0; --i) {
      const int l = GetLevel(i);
      if (l < smallest) {
        smallest = l;
        ValidateLevel(i);
      }
    }
  }
  // The base class is told last, when children and ancestors already hold their final states.
  TCheckListBox::ClickCheck();
}

void TUiCheckListBox::ChangeScale(int M, int D)
{
  TCheckListBox::ChangeScale(M, D);
  if (FItemHeightScaled) return;
  FItemHeightScaled = true;
  SetItemHeight(MulDiv(ItemHeight(), M, D));
}

void TUiCheckListBox::CMEnabledChanged(TLMessage& Message)
{
  TCheckListBox::CMEnabledChanged(Message);
  UiEnabledChanged(this);
}

// One level is as wide as an image, or 16 scaled units without images. DrawItem and CMHintShow
// both use this value, so the lines and the hint rectangle agree.
int TUiCheckListBox::IndentWidth() { return FImages ? WidthForControl(*FImages, this) : ScaleValue(this, 16); }

int TUiCheckListBox::CheckWidth() const
{
  QListWidget* list = List();
  // Without a widget there is no style to ask, and the check box counts as having no width.
  if (!list) return 0;
  QStyleOptionViewItem option;
  option.initFrom(list);
  // At least one pixel each way keeps the rectangle from being empty before the list has been laid
  // out.
  option.rect = QRect(0, 0, std::max(1, list->viewport()->width()), std::max(1, ItemHeight()));
  // Without this feature the style would reserve no room for the check box.
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  const QRect check = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
  return check.x() + check.width() + 3;
}

void TUiCheckListBox::CMHintShow(TCMHintShow& Message)
{
  TCheckListBox::CMHintShow(Message);
  THintInfo* info = Message.HintInfo;
  if (!info || !Hint().empty()) return;
  const int index = HintItem(*this, *info);
  if (index < 0) return;
  TRect r = ClientItemRect(*this, index);
  // The offsets add up to the start of the text. With a check width of 20, level 2, an indent of
  // 16 and images of 16, the text starts 68 in; a header row leaves out the 20.
  if (!Header(index)) r.Left += CheckWidth();
  r.Left += GetLevel(index) * IndentWidth();
  if (FImages) r.Left += WidthForControl(*FImages, this);
  HintShowPrep(index, r);
  ShowClippedItemHint(*this, *info, index, r);
}

void TUiCheckListBox::ItemDeleted(int Index)
{
  HideItemHint(this);
  TCheckListBox::ItemDeleted(Index);
}

void TUiCheckListBox::ItemChanged(int Index)
{
  HideItemHint(this);
  TCheckListBox::ItemChanged(Index);
}

void TUiCheckListBox::ItemsCleared()
{
  HideItemHint(this);
  TCheckListBox::ItemsCleared();
}

void TUiCheckListBox::DrawItem(int Index, TRect ARect, TOwnerDrawState State)
{
  UiListBoxDrawPrep(this, Index, State);
  TCanvas& canvas = Canvas();
  bool handled = false;
  if (OnDrawItem) OnDrawItem(this, Index, ARect, State, handled);
  if (!handled) {
    TRect r = ARect;
    const TBooleanDynArray notLast = GetNotLast(Index);
    const int level = static_cast<int>(notLast.size());
    if (level > 0) {
      const int w = IndentWidth();
      const int left = r.Left + w * level;
      // The indent is painted as background first, cut at the right edge for deep levels in a
      // narrow list.
      canvas.FillRect(TRect{r.Left, r.Top, std::min(left, r.Right), r.Bottom});
      const int middle = r.Top + r.Height() / 2;
      // Lines run down the middle of each column. With the row starting at 0, w = 16 and level 2,
      // left is 32, so the inner line is at 24 and the outer one at 8.
      int x = left - w / 2;
      canvas.Pen().SetColor(clWindowText);
      if (x < r.Right) {
        canvas.MoveTo(x, r.Top);
        // The item's own column goes down to the bottom when a sibling follows; otherwise it stops
        // at the middle and forms a corner with the horizontal line drawn next.
        UiDotTo(canvas, x, notLast[level - 1] ? r.Bottom : middle);
        canvas.MoveTo(x, middle);
        UiDotTo(canvas, std::min(left, r.Right), middle);
      }
      // The outer columns get a line over the full height only where that ancestor has more
      // siblings below. The step to the left is taken even when nothing is drawn, or the next line
      // would land in the wrong column.
      for (int k = level - 2; k >= 0; --k) {
        x -= w;
        if (notLast[k] && x < r.Right) {
          canvas.MoveTo(x, r.Top);
          UiDotTo(canvas, x, r.Bottom);
        }
      }
      r.Left = left;
    }
    if (FImages) {
      const TSize size = SizeForControl(*FImages, this);
      canvas.FillRect(TRect{r.Left, r.Top, r.Left + size.cx, r.Bottom});
      const int image = GetImageIndex(Index);
      if (image >= 0)
        UiDrawImageOverlay(this, canvas, r.Left, r.Top + (r.Height() - size.cy) / 2, FImages, image, 0, 0,
                           GetOverlayIndex(Index), Enabled() && ItemEnabled(Index));
      r.Left += size.cx;
    }
    // Deep indents can use up the whole width, and then there is no room left for the text.
    if (r.Left < r.Right) UiListBoxDraw(this, Index, r);
  }
  UiListBoxDrawCleanup(this, State);
}

void TUiCheckListBox::ClearEvents()
{
  TCheckListBox::ClearEvents();
  OnDrawItem = {};
  OnGetImageIndex = {};
  OnGetNotLast = {};
  OnGetOverlayIndex = {};
  OnHintShowPrep = {};
  OnValidateLevel = {};
}

// ---------------------------------------------------------------------------
// TUiListItem, TUiListItems

TUiListView* TUiListItem::GetListView() const { return dynamic_cast<TUiListView*>(ListView()); }

TUiListItems* TUiListItem::GetOwner2() const { return dynamic_cast<TUiListItems*>(Owner()); }

bool TUiListItem::EditCaption()
{
  if (TUiListView* view = GetListView()) {
    std::uint16_t key = VK_F1 + 1;  // F2
    view->KeyDown(key, {});
  }
  return true;
}

TUiListView* TUiListItems::Owner() const { return dynamic_cast<TUiListView*>(TListItems::Owner()); }

// This cast, like the ones in Insert, GetItems and the view's event calls, relies on
// TUiListView::CreateListItem making TUiListItem objects.
TUiListItem* TUiListItems::Add() { return static_cast<TUiListItem*>(TListItems::Add()); }

TUiListItem* TUiListItems::Insert(int Index) { return static_cast<TUiListItem*>(TListItems::Insert(Index)); }

TUiListItem* TUiListItems::GetItems(int Index) const { return static_cast<TUiListItem*>(Item(Index)); }

namespace {
void AssignListItem(TListItem& Dest, const TListItem& Source)
{
  Dest.SetCaption(Source.Caption());
  Dest.SubItems().Assign(&Source.SubItems());
  Dest.SetImageIndex(Source.ImageIndex());
  // The data value is taken over as it is, so both items then refer to the same data.
  Dest.SetData(Source.Data());
  Dest.SetChecked(Source.Checked());
}
}  // namespace

TUiListItem* TUiListItems::AddItem(const TListItem* Item, int Index)
{
  // A negative index appends. With a null Item the new row simply stays blank.
  TUiListItem* result = Index < 0 ? Add() : Insert(Index);
  if (Item) AssignListItem(*result, *Item);
  return result;
}

void TUiListItems::SetItems(int Index, const TListItem* Item)
{
  // A null Item leaves the row as it was.
  if (Item) AssignListItem(*GetItems(Index), *Item);
}

// ---------------------------------------------------------------------------
// TUiListView

TUiListView::TUiListView(TComponent* AOwner) : TListView(AOwner), FPost(new TUiPostCallbackHandler(this))
{
  VtMacSmallSystemFont(Font());
}

TUiListView::~TUiListView()
{
  // The items go before the view, with nothing reported.
  IgnoreChanges = true;
  // The connected function captures this, so it is cut before clearing the items can move the
  // current row.
  QObject::disconnect(FWatched);
  ClearEvents();
  Items().Clear();
}

TListItem* TUiListView::CreateListItem() { return new TUiListItem(&Items()); }

TListItems* TUiListView::CreateListItems() { return new TUiListItems(this); }

void TUiListView::SetItemIndex(int Value)
{
  // Values past the end pick the last row, so 9 among five items becomes 4. A negative value or an
  // empty view clears both focus and selection.
  const int count = Items().Count();
  if (Value >= count) Value = count - 1;
  if (Value < 0) {
    SetItemFocused(nullptr);
    if (Selected()) TListView::SetSelected(nullptr);
    return;
  }
  TListItem* item = Items().Item(Value);
  SetItemFocused(item);
  TListView::SetSelected(item);
}

int TUiListView::GetTopIndex() const
{
  TListItem* top = TopItem();
  return top ? top->Index() : -1;
}

int TUiListView::DropIndexAt(int X, int Y) const
{
  QTreeWidget* w = View();
  const int count = w ? w->topLevelItemCount() : 0;
  if (count == 0) return -1;
  const TPoint offset = ClientOffset();
  // The position is taken from client to widget coordinates by the offset and from there to the
  // viewport, in which Qt finds its rows. A negative y lies above the rows and hits none.
  const QPoint at = w->viewport()->mapFrom(w, QPoint(X + offset.X, Y + offset.Y));
  if (at.y() < 0) return -1;
  // A position left of the viewport is moved to its edge and so still finds the row at that
  // height.
  if (const QModelIndex index = w->indexAt(QPoint(std::max(at.x(), 0), at.y())); index.isValid()) return index.row();
  const QRect last = w->visualItemRect(w->topLevelItem(count - 1));
  // The space below the rows counts as the last row, while a place beside the columns at the
  // height of an earlier row gives -1.
  return at.y() >= last.bottom() ? count - 1 : -1;
}

int TUiListView::GetItemHeight() { return UiTextHeight(Font()) + 3; }

void TUiListView::ScrollToCur()
{
  if (ItemIndex() < 0 || !HandleAllocated()) return;
  // The distance d runs from the top row to the current one. If negative, the current row becomes
  // the top; if within the page, nothing moves; if below, it becomes the last visible row. With
  // ten rows a page, top 5 and current 20, d goes from 15 to 6, and rows 11 to 20 show.
  int d = ItemIndex() - GetTopIndex();
  if (d > 0) d = d < GetItemsInPage() ? 0 : d - GetItemsInPage() + 1;
  SetTopIndex(GetTopIndex() + d);
}

void TUiListView::Change(TListItem* Item, TItemChange AChange)
{
  // IgnoreChanges silences this report as well as the selection and check events below; the items
  // themselves still change.
  if (!IgnoreChanges) TListView::Change(Item, AChange);
}

void TUiListView::DoSelectItem(TListItem* Item, bool Selected)
{
  if (!IgnoreChanges && OnSelectItem) OnSelectItem(this, static_cast<TUiListItem*>(Item), Selected);
}

void TUiListView::ItemChecked(TListItem* Item)
{
  if (!IgnoreChanges && OnChecked) OnChecked(this, static_cast<TUiListItem*>(Item), Item->Checked());
}

bool TUiListView::CanEdit(TListItem* Item)
{
  bool allowed = true;
  if (OnEditing) OnEditing(this, static_cast<TUiListItem*>(Item), allowed);
  return allowed;
}

void TUiListView::Edit(TListItem* Item, std::string& S)
{
  if (OnEdited) OnEdited(this, static_cast<TUiListItem*>(Item), S);
}

// Answering true for all targets and stages makes the base class call the two custom draw methods
// below.
bool TUiListView::IsCustomDrawn(TCustomDrawTarget, TCustomDrawStage) { return true; }

bool TUiListView::CustomDrawItem(TListItem* Item, TCustomDrawState State, TCustomDrawStage Stage)
{
  bool defaultDraw = true;
  if (OnCustomDrawItem) OnCustomDrawItem(this, static_cast<TUiListItem*>(Item), State, defaultDraw);
  // The current row's colours are set after the handler has run, so at this stage they replace any
  // brush and font colours the handler chose.
  if (Stage == cdPrePaint) PrepareCurrentRow(*this, Item);
  return defaultDraw;
}

bool TUiListView::CustomDrawSubItem(TListItem* Item, int SubItem, TCustomDrawState State, TCustomDrawStage Stage)
{
  bool defaultDraw = true;
  if (OnCustomDrawSubItem) OnCustomDrawSubItem(this, static_cast<TUiListItem*>(Item), SubItem, State, defaultDraw);
  if (Stage == cdPrePaint) PrepareCurrentRow(*this, Item);
  return defaultDraw;
}

void TUiListView::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  // These keys belong to the caption editor, so the view neither acts on them nor clears Key.
  if ((Key == VK_RETURN || Key == VK_ESCAPE) && FIsEditing) return;
  if (Key == VK_F1 + 1 && Shift.Empty()) {  // F2
    if (TListItem* item = Selected()) {
      if (!TListView::IsEditing()) item->EditCaption();
      // The key is used up even when an edit is already open, so it goes no further.
      Key = 0;
      return;
    }
  }
  TListView::KeyDown(Key, Shift);
}

void TUiListView::ChangeScale(int M, int D)
{
  TListView::ChangeScale(M, D);
  VtMacSmallSystemFont(Font());
}

void TUiListView::CMEnabledChanged(TLMessage& Message)
{
  TListView::CMEnabledChanged(Message);
  UiEnabledChanged(this);
}

void TUiListView::PushStateToWidget()
{
  TListView::PushStateToWidget();
  QTreeWidget* w = View();
  // The selection model stands for the widget it came from: an unchanged one is already connected,
  // and connecting again would post every repair twice.
  if (!w || w->selectionModel() == FWatchedModel) return;
  QObject::disconnect(FWatched);
  FWatchedModel = w->selectionModel();
  // With the widget as context, Qt ends the connection when the widget is destroyed.
  FWatched = QObject::connect(FWatchedModel, &QItemSelectionModel::currentChanged, w, [this] {
    // The repair is posted instead of done inside Qt's signal, so it looks at the selection after
    // the change has been dealt with.
    if (!IgnoreChanges) FPost->PostCallback([this] { RepairSelection(); });
  });
}

void TUiListView::RepairSelection()
{
  QTreeWidget* w = View();
  // The state may have changed between posting and running, so everything is tested again. An
  // existing selection is kept; only a current row without any selection gets selected.
  if (IgnoreChanges || !w || Selected()) return;
  const int row = w->indexOfTopLevelItem(w->currentItem());
  // The row is -1 without a current item, and the widget's rows need not match the items at this
  // moment, so both ends are checked.
  if (row >= 0 && row < Items().Count()) TListView::SetSelected(Items().Item(row));
}

void TUiListView::ClearEvents()
{
  TListView::ClearEvents();
  OnCancelEdit = {};
  OnCanCheck = {};
  OnChecked = {};
  OnCustomDrawItem = {};
  OnCustomDrawSubItem = {};
  OnEdited = {};
  OnEditing = {};
  OnSelectItem = {};
}

// ---------------------------------------------------------------------------
// Start-up

void UiListBoxInitialize()
{
  // Only the first call registers the classes; further calls do nothing.
  static bool done = false;
  if (done) return;
  done = true;
  UiRegisterControlClass<TUiCheckListBox>("TUiCheckListBox");
  UiRegisterControlClass<TUiListBox>("TUiListBox");
  UiRegisterControlClass<TUiListView>("TUiListView");
}
