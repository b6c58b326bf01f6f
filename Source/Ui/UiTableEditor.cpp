// The table editor's construction, properties, geometry, scrolling,
// repainting and notification. Painting and hit testing are
// UiTableEditorPaint.cpp, the selection, moves, keys, mouse and count
// changes UiTableEditorSel.cpp.
#include "UiTableEditor.h"

#include "LclImageList.h"
#include "LclMenus.h"
#include "LclTimer.h"
#include "UiControls.h"
#include "UiImages.h"
#include "UiPanels.h"
#include "UiPostCallback.h"
#include "UiStatusBar.h"
#include "UiText.h"
#include "UiUtils.h"
#include "VtException.h"
#include "VtGraphics.h"
#include "VtStrProcsConvert.h"

#include <QApplication>

#include <algorithm>
#include <limits>

namespace {

// Milliseconds between two ticks of FActiveTimer, so about 25 ticks a second while it is enabled.
constexpr int TableDragInterval = 40;
// The width an index at or past the column count counts as while scrolling.
constexpr int TablePastColWidth = 15;

// The noreturn mark lets the queries that must answer a value consist of this call alone, with no
// return statement after it.
[[noreturn]] void TableAbstract(const char* AName)
{
  throw EVtException(std::string("TUiTableEditor::") + AName + " is abstract");
}

// Narrows a 64-bit sum to half the int range, not the full one, so that callers can still add a
// row height or a client offset without overflow: 3000000000 becomes 1073741823.
int TableToInt(std::int64_t V)
{
  return static_cast<int>(std::clamp<std::int64_t>(V, std::numeric_limits<int>::min() / 2,
                                                   std::numeric_limits<int>::max() / 2));
}

}  // namespace

// The text of an item or column number: empty for a negative one, a star for 0, otherwise letters
// or digits. UpdateGutterWidth measures the same text, so a change of format here also changes the
// gutter's width.
std::string UiTableNumText(int ANum, bool AAlpha)
{
  if (ANum < 0) return {};
  if (ANum == 0) return "*";
  return AAlpha ? VtNumToAlpha(ANum) : std::to_string(ANum);
}

// ---------------------------------------------------------------------------
// Construction

TUiTableEditor::TUiTableEditor(TComponent* AOwner, int ASide, bool AViewPane)
    : TUiMainControl(AOwner),
      FGutterImagesLink(std::make_unique<TChangeLink>()),
      FHeaderImagesLink(std::make_unique<TChangeLink>()),
      FSel(std::make_unique<TUiTableSel>(*this))
{
  SetTag(ASide);
  FParser.Fmt.Delimiters = TVtCharSet(u'\t');
  FParser.Fmt.Quote = u'"';
  // Owned by this control, which frees it as a component; the destructor therefore only disables
  // it.
  FActiveTimer = new TTimer(this);
  FActiveTimer->SetEnabled(false);
  FActiveTimer->SetInterval(TableDragInterval);
  FActiveTimer->SetOnTimer(VtMethod<&TUiTableEditor::ActiveTimerTimer>(this));
  FGutterImagesLink->OnChange = VtMethod<&TUiTableEditor::GutterImagesChange>(this);
  FHeaderImagesLink->OnChange = VtMethod<&TUiTableEditor::HeaderImagesChange>(this);
  DefaultGutterColors();
  SetCursor(crArrow);
  VScrollBar().OnScroll = VtMethod<&TUiTableEditor::VScrollBarScroll>(this);
  HScrollBar().OnScroll = VtMethod<&TUiTableEditor::HScrollBarScroll>(this);
  FViewPane = AViewPane;
  if (AViewPane) {
    // Details is the descendant's answer, unknown while the base is built:
    // Parented takes these back from a details pane.
    SetAlign(alClient);
    SetBorderKind(bkLowered);
    SetScrollBars(ssBoth);
    SetStatusVisible(true);
    SetTabStop(false);
  } else {
    SetTabStop(true);
  }
  // Must be called here, because it gives FItemHeight its measured value, and the header height
  // and gutter width follow from that. The geometry methods divide by FItemHeight.
  BodyFontChanged();
}

void TUiTableEditor::Parented()
{
  TUiMainControl::Parented();
  if (!Details()) return;
  // A details pane: no marker strip; as a view pane neither filling, border,
  // bars nor status bar, and the second pane has no header of its own.
  if (FViewPane) {
    SetAlign(alNone);
    SetBorderKind(bkNone);
    SetScrollBars(ssNone);
    SetStatusVisible(false);
    if (Tag() == 1) SetHeaderVisible(false);
  }
  UpdateGutterWidth(true);
  // Comes last, because the sum uses the header height and the visibility of the status bar and
  // horizontal bar, which are settled above.
  UpdateHeight();
}

// The image lists belong to others and may live on, so they must drop their pointers to the two
// change links before the unique_ptr members destroy those.
TUiTableEditor::~TUiTableEditor()
{
  FClosing = true;
  if (FActiveTimer) FActiveTimer->SetEnabled(false);
  if (FGutterImages) FGutterImages->UnRegisterChanges(FGutterImagesLink.get());
  if (FHeaderImages) FHeaderImages->UnRegisterChanges(FHeaderImagesLink.get());
}

// A colour is recomputed only while its default flag is set. The colour setters clear that flag,
// so a colour chosen by the program survives a style change.
void TUiTableEditor::DefaultGutterColors()
{
  if (FDefaultGutterBG) FGutterBGColor = ColorToRGB(clBtnFace);
  if (FDefaultGutterFG) FGutterFGColor = VtDimColor(ColorToRGB(clBtnText), 50, ColorToRGB(clBtnFace));
}

void TUiTableEditor::CMStyleChanged(TLMessage& Message)
{
  TUiMainControl::CMStyleChanged(Message);
  DefaultGutterColors();
  InvalidateBody();
}

// ---------------------------------------------------------------------------
// The abstract queries

void TUiTableEditor::ColDetectSize(int) { TableAbstract("ColDetectSize"); }
// A descendant has to override these queries; reaching one of the versions here raises
// EVtException with the method's name.
std::string TUiTableEditor::GetCellStr(const TVtInteger2Pos&) { TableAbstract("GetCellStr"); }
int TUiTableEditor::GetColWidth(int) { TableAbstract("GetColWidth"); }
void TUiTableEditor::SetColWidth(int, int) { TableAbstract("SetColWidth"); }

std::string TUiTableEditor::GetColName(int ACol) { return UiTableNumText(GetColNum(ACol), true); }

void TUiTableEditor::CmdColResize(int ACol, int AWidth)
{
  // The width is stored first, since ColWidthsChanged measures the columns again through
  // GetColWidth.
  SetColWidth(ACol, AWidth);
  ColWidthsChanged(ACol);
}

void TUiTableEditor::CmdDblClick()
{
  CmdModify();
  // Asked after CmdModify, because the base handler must not run on a control whose destruction
  // began during that call.
  if (!Destroying()) TUiMainControl::BodyDblClick();
}

// ---------------------------------------------------------------------------
// Properties

void TUiTableEditor::SetAlphaItemNum(bool Value)
{
  if (Value == FAlphaItemNum) return;
  FAlphaItemNum = Value;
  // New number texts need a repaint even when the gutter keeps its width. When the width does
  // change, UpdateGutterWidth has already invalidated the whole body.
  if (!UpdateGutterWidth(true)) InvalidateGutter();
}

void TUiTableEditor::SetBodyMinHeight(int Value)
{
  if (Value == FBodyMinHeight) return;
  FBodyMinHeight = Value;
  // Asks for the present top again: the scroll limit depends on FBodyMinHeight, so the same
  // request may now be clamped to another item. SetBodyMinWidth does the same for the columns.
  Notify(VScrollTo(FTopItem, false));
}

void TUiTableEditor::SetBodyMinWidth(int Value)
{
  if (Value == FBodyMinWidth) return;
  FBodyMinWidth = Value;
  Notify(HScrollTo(FTopCol, false));
}

void TUiTableEditor::SetBusy(bool Value)
{
  if (Value == FBusy) return;
  FBusy = Value;
  UpdateCursor();
}

void TUiTableEditor::SetDisjoint(bool Value)
{
  if (Value == FDisjoint) return;
  FDisjoint = Value;
  UpdateCursor();
}

void TUiTableEditor::SetCurPosC(const TVtInteger2Pos& Value)
{
  SetCurPosCEx(ClampCell(Value));
  // Copies the stored cell, not Value, which may lie outside the table. Anchor and current cell
  // then coincide.
  FAnchorC = FCurPosC;
}

void TUiTableEditor::SetFrozenItemCount(int Value)
{
  // Clamped before the comparison, so -3 counts as 0 and changes nothing when no row is frozen.
  Value = std::max(0, Value);
  if (Value == FFrozenItemCount) return;
  FFrozenItemCount = Value;
  UpdateHeight();
  InvalidateBody();
  // The first scrolled item may not lie below the frozen count; the fix-up raises FTopItem when
  // more rows are frozen than before.
  Notify(VScrollFixUp());
}

void TUiTableEditor::SetGutterBGColor(TColor Value)
{
  FDefaultGutterBG = false;
  FGutterBGColor = Value;
  InvalidateGutter();
  InvalidateHeader();
}

void TUiTableEditor::SetGutterFGColor(TColor Value)
{
  FDefaultGutterFG = false;
  FGutterFGColor = Value;
  InvalidateGutter();
  InvalidateHeader();
}

// Keeps two registrations in step with the field: the change link reports changes in the list, and
// the free notification lets Notification clear the field when the list is destroyed. The early
// return keeps the same list from being registered twice.
void TUiTableEditor::ImagesLink(TCustomImageList*& AField, TChangeLink& ALink, TCustomImageList* AValue)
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
}

void TUiTableEditor::SetGutterImages(TCustomImageList* Value)
{
  if (Value == FGutterImages) return;
  ImagesLink(FGutterImages, *FGutterImagesLink, Value);
  GutterImagesChange(nullptr);
}

void TUiTableEditor::SetHeaderImages(TCustomImageList* Value)
{
  if (Value == FHeaderImages) return;
  ImagesLink(FHeaderImages, *FHeaderImagesLink, Value);
  HeaderImagesChange(nullptr);
}

void TUiTableEditor::GutterImagesChange(void*) { UpdateGutterWidth(true); }
// A repaint is enough here, as the header's height is computed from the row height and not from
// the images.
void TUiTableEditor::HeaderImagesChange(void*) { InvalidateHeader(); }

void TUiTableEditor::SetGutterPopupMenu(TPopupMenu* Value)
{
  if (Value == FGutterPopupMenu) return;
  if (FGutterPopupMenu) FGutterPopupMenu->RemoveFreeNotification(this);
  FGutterPopupMenu = Value;
  if (Value) Value->FreeNotification(this);
}

void TUiTableEditor::SetHeaderPopupMenu(TPopupMenu* Value)
{
  if (Value == FHeaderPopupMenu) return;
  if (FHeaderPopupMenu) FHeaderPopupMenu->RemoveFreeNotification(this);
  FHeaderPopupMenu = Value;
  if (Value) Value->FreeNotification(this);
}

void TUiTableEditor::Notification(TComponent* AComponent, TOperation Operation)
{
  TUiMainControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // A list or menu being freed is forgotten without being called again.
  if (AComponent == FGutterImages) {
    // Cleared before the change handler runs, because UpdateGutterWidth measures the list as long
    // as the field is set.
    FGutterImages = nullptr;
    GutterImagesChange(nullptr);
  }
  // A separate test, not an else branch, since one list may serve both the gutter and the header.
  if (AComponent == FHeaderImages) {
    FHeaderImages = nullptr;
    HeaderImagesChange(nullptr);
  }
  if (AComponent == FGutterPopupMenu) FGutterPopupMenu = nullptr;
  if (AComponent == FHeaderPopupMenu) FHeaderPopupMenu = nullptr;
}

void TUiTableEditor::SetHeaderVisible(bool Value)
{
  if (Value == FHeaderVisible) return;
  FHeaderVisible = Value;
  UpdateHeaderHeight(true);
}

void TUiTableEditor::SetShowItemNum(bool Value)
{
  if (Value == FShowItemNum) return;
  FShowItemNum = Value;
  UpdateGutterWidth(true);
}

void TUiTableEditor::SetShowUnfocused(bool Value)
{
  if (Value == FShowUnfocused) return;
  FShowUnfocused = Value;
  // A negative last item stands for the first one, so just the current row is repainted.
  InvalidateItems(FCurPosC.Line, -1);
}

void TUiTableEditor::SetShowWS(bool Value)
{
  if (Value == FShowWS) return;
  FShowWS = Value;
  if (FItemCount > 0) InvalidateItems(0, FItemCount - 1);
}

// ---------------------------------------------------------------------------
// Sizes

int TUiTableEditor::HeaderWidth() const
{
  return UiDrawBorderRect(this, BorderKind()).Width() - FGutterWidth - GetUiScrollWidth(this);
}

bool TUiTableEditor::UpdateHeaderHeight(bool ANotify)
{
  // With rows of 18 pixels at 96 dpi a visible header is 8 + 18 = 26 pixels high. It depends on
  // FItemHeight, so the row height has to be set before this call.
  const int height = FHeaderVisible ? UiScaleFrom96(this, 8) + FItemHeight : 0;
  const bool changed = height != FHeaderHeight;
  FHeaderHeight = height;
  // Without ANotify the caller does the height update and the scroll fix-up itself, guided by the
  // returned flag, as BodyFontChanged does.
  if (ANotify) {
    UpdateHeight();
    InvalidateBody();
    Notify(VScrollFixUp());
  } else {
    InvalidateBody();
  }
  return changed;
}

void TUiTableEditor::UpdateHeight()
{
  if (!Details()) return;
  // A details pane is as high as its frozen rows, one more row and the header: with 1 frozen row,
  // rows of 18 and a header of 26 that is 2 * 18 + 26 = 62. The status bar or the horizontal bar
  // adds one scroll bar height plus a pixel.
  int height = (FFrozenItemCount + 1) * FItemHeight + FHeaderHeight;
  if (StatusVisible() || HScrollBar().Visible()) height += HScrollBar().Height() + 1;
  SetHeight(height);
}

bool TUiTableEditor::UpdateGutterWidth(bool ANotify)
{
  // While loading or being destroyed nothing is measured, and false tells callers that nothing was
  // repainted.
  if (ComponentState().Contains(csLoading) || Destroying()) return false;
  int width = Details() ? 0 : UiScaleFrom96(this, 8);
  if (FGutterImages) width += UiScaleFrom96(this, 2) + WidthForControl(*FGutterImages, &Body());
  if (FShowItemNum) {
    std::string widest = "0";
    if (FItemCount > 0) {
      // The lock is held only for the query of the item number, not for the measuring below.
      const TLockGuard lock(*this);
      widest = UiTableNumText(GetItemNum(-1), FAlphaItemNum);
    }
    TCanvas& canvas = Body().Canvas();
    canvas.SetFont(&Body().Font());
    // Reserves room by the number of characters, not by the text itself: a widest number of 1200
    // takes four average characters, with scaled margins of 2 and 4 pixels.
    width += UiScaleFrom96(this, 2) + UiAveCharWidth(canvas, static_cast<int>(widest.size()), !FAlphaItemNum) +
             UiScaleFrom96(this, 4);
  }
  if (width == FGutterWidth) return false;
  FGutterWidth = width;
  InvalidateBody();
  if (ANotify) Notify(HScrollFixUp());
  return true;
}

// Gathers the needs of both directions and notifies once at the end, so that handlers find row
// height, header, gutter and scroll positions all matching the new font. The row height comes
// first, as the others build on it.
void TUiTableEditor::BodyFontChanged()
{
  TUiMainControl::BodyFontChanged();
  const int oldItem = FItemHeight;
  // The lower bound of 1 keeps FItemHeight usable as a divisor in YToItem and ItemsInPageEx.
  FItemHeight = std::max(1, UiTextHeight(Body().Font()) + 3);
  const bool header = UpdateHeaderHeight(false);
  TUiTableChangedNeeds needs;
  if (header || oldItem != FItemHeight) {
    UpdateHeight();
    needs = needs + VScrollFixUp();
  }
  if (UpdateGutterWidth(false)) needs = needs + HScrollFixUp();
  InvalidateBody();
  Notify(needs);
}

// Each direction is handled only when its own size changed, and the notification waits until both
// are done, so a handler does not see a new height with an old width.
void TUiTableEditor::DoResize()
{
  TUiMainControl::DoResize();
  TUiTableChangedNeeds needs;
  const int height = Body().ClientHeight(), width = Body().ClientWidth();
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
// Geometry

int TUiTableEditor::ColWidthAt(int ACol)
{
  // Such an index is not passed to GetColWidth, so descendants are asked only about existing
  // columns.
  if (ACol < 0 || ACol >= FColCount) return TablePastColWidth;
  const TLockGuard lock(*this);
  // A negative width counts as 0, which keeps the running sums in XToCol and ColLeft from going
  // backwards.
  return std::max(0, GetColWidth(ACol));
}

int TUiTableEditor::BodyWidthOr(int AWidth) const { return AWidth < 0 ? Body().ClientWidth() : AWidth; }

// In an empty table the answer is 0 although no such cell exists. The count is tested first
// because std::clamp needs an upper bound not below the lower one.
TVtInteger2Pos TUiTableEditor::ClampCell(TVtInteger2Pos ACell) const
{
  ACell.Line = FItemCount > 0 ? std::clamp(ACell.Line, 0, FItemCount - 1) : 0;
  ACell.Col = FColCount > 0 ? std::clamp(ACell.Col, 0, FColCount - 1) : 0;
  return ACell;
}

int TUiTableEditor::ItemToY(int AItem, bool AClamp) const
{
  // Frozen items keep their own slot and the others follow from FTopItem on. With 2 frozen rows,
  // FTopItem 10, a header of 26 and rows of 18, item 12 has slot 2 + 12 - 10 = 4 and y 26 + 4 * 18
  // = 98.
  std::int64_t slot = AItem < FFrozenItemCount ? AItem : std::int64_t{FFrozenItemCount} + AItem - FTopItem;
  // When clamping, an item scrolled off above counts as the first row under the frozen ones, not
  // as one hidden behind them.
  if (AClamp && AItem >= FFrozenItemCount && AItem < FTopItem) slot = FFrozenItemCount;
  const std::int64_t y = FHeaderHeight + slot * FItemHeight;
  if (!AClamp) return TableToInt(y);
  // The clamped answer is the row's bottom edge, held within the body: item 12 from above gives 98
  // + 18 = 116, or 99 in a body 100 pixels high.
  return TableToInt(std::clamp<std::int64_t>(y + FItemHeight, 0, std::max(0, Body().ClientHeight() - 1)));
}

bool TUiTableEditor::YToItem(int AY, int& AItem, bool AScrolledOnly) const
{
  const int r = (AY - FHeaderHeight) / FItemHeight;
  // The reverse of ItemToY: with the same numbers y 100 is row 4 and item 10 + 4 - 2 = 12. With
  // AScrolledOnly the frozen rows stand for the items just above FTopItem, so y 30 gives item 8
  // instead of 0.
  const std::int64_t item = !AScrolledOnly && r < FFrozenItemCount ? r : std::int64_t{FTopItem} + r - FFrozenItemCount;
  const bool exists = item >= 0 && item < FItemCount;
  // AItem gets the nearest existing item even when the result is false, or 0 in an empty table.
  AItem = FItemCount > 0 ? static_cast<int>(std::clamp<std::int64_t>(item, 0, FItemCount - 1)) : 0;
  return exists;
}

int TUiTableEditor::XToCol(int AX, bool* AOnBorder)
{
  if (AOnBorder) *AOnBorder = false;
  if (FTopCol >= FColCount) return FTopCol;
  std::int64_t d = std::int64_t{AX} - FGutterWidth;
  for (int c = FTopCol; c < FColCount; ++c) {
    d -= ColWidthAt(c);
    // Within 3 pixels on either side of a right edge the column left of that edge is answered.
    // With a gutter of 40 and a first column of 100, x 142 gives d = 2 and hence the first column;
    // without AOnBorder it gives the second.
    if (AOnBorder && d > -4 && d < 4) {
      *AOnBorder = true;
      return c;
    }
    if (d < 0) return c;
  }
  // Right of all columns the last one is answered.
  return FColCount - 1;
}

// At most one of the loops runs. A column scrolled off to the left gets a position left of the
// gutter's edge, possibly negative; 64 bits hold the sum of many wide columns.
std::int64_t TUiTableEditor::ColLeft(int ACol)
{
  std::int64_t x = FGutterWidth;
  for (int c = FTopCol; c < ACol; ++c) x += ColWidthAt(c);
  for (int c = ACol; c < FTopCol; ++c) x -= ColWidthAt(c);
  return x;
}

TRect TUiTableEditor::GetCellRect(const TVtInteger2Pos& ACell)
{
  const TRect client = Body().GetClientRect();
  const int left = TableToInt(client.Left + ColLeft(ACell.Col));
  const int top = client.Top + ItemToY(ACell.Line, false);
  return Rect(left, top, TableToInt(std::int64_t{left} + ColWidthAt(ACell.Col)), top + FItemHeight);
}

int TUiTableEditor::ItemsInPageEx(int AHeight) const
{
  const int height = AHeight < 0 ? Body().ClientHeight() : AHeight;
  // Counts whole rows below the header and the frozen ones: a height of 400 with a header of 26,
  // rows of 18 and 2 frozen gives 374 / 18 = 20, less 2 = 18. At least 1, so that paging still
  // moves in a tiny body.
  return std::max(1, (height - FHeaderHeight) / FItemHeight - FFrozenItemCount);
}

int TUiTableEditor::ColsInPageEx()
{
  if (FTopCol >= FColCount) return 1;
  const std::int64_t width = std::int64_t{Body().ClientWidth()} - FGutterWidth;
  std::int64_t x = 0;
  int n = 0;
  for (int c = FTopCol; c < FColCount; ++c) {
    // The last column counts as soon as a part of it shows. With 300 pixels and columns of 120,
    // two are counted, but three when the third is the last.
    if (c == FColCount - 1 && x < width) {
      ++n;
      break;
    }
    x += ColWidthAt(c);
    if (x > width) break;
    ++n;
  }
  return std::max(1, n);
}

// Counts the columns that fit to the left of AEndCol, which is itself excluded; a negative AEndCol
// means FTopCol and a negative AWidth the present body width. One column is answered even when it
// is wider than the page.
int TUiTableEditor::ColsInPagePrev(int AEndCol, int AWidth)
{
  if (AEndCol < 0) AEndCol = FTopCol;
  const std::int64_t width = std::int64_t{BodyWidthOr(AWidth)} - FGutterWidth;
  std::int64_t x = 0;
  int n = 0;
  for (int c = std::min(AEndCol, FColCount) - 1; c >= 0; --c) {
    x += ColWidthAt(c);
    if (x > width) break;
    ++n;
  }
  return std::max(1, n);
}

// ---------------------------------------------------------------------------
// Scrolling

TUiTableChangedNeeds TUiTableEditor::VScrollTo(int ATop, bool APost) { return VScrollToEx(ATop, APost, true); }

TUiTableChangedNeeds TUiTableEditor::VScrollToEx(int ATop, bool APost, bool ABlit)
{
  // The top item of the last full page: 100 items with 18 to a page give 82, so a request for 200
  // ends there.
  const int limit = std::max(0, FItemCount - ItemsInPageEx(FBodyMinHeight));
  // The frozen count is applied last and wins over the limit, which can be smaller in a short
  // table.
  const int top = std::max(std::min(ATop, limit), FFrozenItemCount);
  if (top == FTopItem) return {};
  // Called only when the top really changes, and before FTopItem moves, so it still works with the
  // old position.
  ModifyAccept();
  const std::int64_t dy = (std::int64_t{FTopItem} - top) * FItemHeight;
  FTopItem = top;
  const TRect client = Body().GetClientRect();
  const int y = FFrozenItemCount * FItemHeight + FHeaderHeight;
  if (ABlit && y < client.Bottom) {
    // Beyond the client size the distance no longer matters. Going from item 10 to 5000 with rows
    // of 18 would be -89820 pixels; a client height of 400 makes it -401.
    const int move = TableToInt(std::clamp<std::int64_t>(dy, -client.Height() - 1, client.Height() + 1));
    UiScrollWindow(&Body(), Rect(client.Left, y, client.Right, client.Bottom), 0, move);
  }
  if (APost)
    PostCallbackHandler().PostCallback([this] { UpdateVScrollBar(); });
  else
    UpdateVScrollBar();
  return {needTopItem, needPage};
}

TUiTableChangedNeeds TUiTableEditor::HScrollTo(int AFirst, bool APost)
{
  // The first column of the last page, found by counting back from the end because the widths
  // differ.
  const int limit = std::max(0, FColCount - ColsInPagePrev(FColCount, FBodyMinWidth));
  const int first = std::max(0, std::min(limit, AFirst));
  if (first == FTopCol) return {};
  ModifyAccept();
  // FTopCol walks column by column to sum up the differing widths: from 2 to 4 over widths of 100
  // and 80 gives -180, a shift of the contents to the left.
  std::int64_t dx = 0;
  while (FTopCol < first) dx -= ColWidthAt(FTopCol++);
  while (FTopCol > first) dx += ColWidthAt(--FTopCol);
  const TRect client = Body().GetClientRect();
  if (FGutterWidth < client.Right) {
    const int move = TableToInt(std::clamp<std::int64_t>(dx, -client.Width() - 1, client.Width() + 1));
    UiScrollWindow(&Body(), Rect(client.Left + FGutterWidth, client.Top, client.Right, client.Bottom), move, 0);
  }
  // How many columns fit depends on which one is first, so the count is renewed after each move
  // and before the scroll bar reads it.
  FColsInPage = ColsInPageEx();
  if (APost)
    PostCallbackHandler().PostCallback([this] { UpdateHScrollBar(); });
  else
    UpdateHScrollBar();
  return {needTopCol};
}

TUiTableChangedNeeds TUiTableEditor::VScrollFixUp()
{
  const int old = FItemsInPage;
  // Renewed before VScrollTo, which passes it on to the scroll bar if it moves the top.
  FItemsInPage = ItemsInPageEx(-1);
  TUiTableChangedNeeds needs = VScrollTo(FTopItem, false);
  // VScrollTo leaves the bar alone when the top stays, so a changed page size has to reach it from
  // here.
  if (needs.Empty() && old != FItemsInPage) {
    UpdateVScrollBar();
    needs = {needPage};
  }
  return needs;
}

TUiTableChangedNeeds TUiTableEditor::HScrollFixUp()
{
  const TUiTableChangedNeeds needs = HScrollTo(FTopCol, false);
  // When the top column did move, HScrollTo has already renewed FColsInPage and the bar.
  if (needs.Empty()) {
    const int old = FColsInPage;
    FColsInPage = ColsInPageEx();
    if (old != FColsInPage) UpdateHScrollBar();
  }
  return needs;
}

// Computes in 64 bits and does not check the range; VScrollToEx limits the result, so scTop's 0
// ends at the first item after the frozen ones.
void TUiTableEditor::CmdVScroll(TScrollCode ACode, int APosition, bool APost)
{
  std::int64_t top = FTopItem;
  switch (ACode) {
    case scLineUp: top -= 1; break;
    case scLineDown: top += 1; break;
    case scPageUp: top -= FItemsInPage; break;
    case scPageDown: top += FItemsInPage; break;
    case scTop: top = 0; break;
    case scBottom: top = FItemCount - 1; break;
    case scPosition:
    // The bar's positions leave out the frozen rows: position 5 with 2 frozen rows is top item 7.
    case scTrack: top = std::int64_t{APosition} + FFrozenItemCount; break;
    case scEndScroll: break;
  }
  CmdVScrollTo(TableToInt(top), APost);
}

void TUiTableEditor::CmdVScrollTo(int ATop, bool APost) { Notify(VScrollTo(ATop, APost)); }

void TUiTableEditor::CmdHScroll(TScrollCode ACode, int APosition, bool APost)
{
  std::int64_t first = FTopCol;
  switch (ACode) {
    case scLineUp: first -= 1; break;
    case scLineDown: first += 1; break;
    // Paging left counts the columns that fit before FTopCol; FColsInPage counts those from
    // FTopCol on and may differ.
    case scPageUp: first -= ColsInPagePrev(-1, -1); break;
    case scPageDown: first += FColsInPage; break;
    case scTop: first = 0; break;
    case scBottom: first = FColCount - 1; break;
    case scPosition:
    case scTrack: first = APosition; break;
    case scEndScroll: break;
  }
  CmdHScrollTo(TableToInt(first), APost);
}

void TUiTableEditor::CmdHScrollTo(int AFirst, bool APost) { Notify(HScrollTo(AFirst, APost)); }

void TUiTableEditor::VScrollBarScroll(void*, TScrollCode ACode, int& APos)
{
  CmdVScroll(ACode, APos, true);
  VScrollUpdate();
  // Returns the position really reached, after the limits, in the bar's own count without the
  // frozen rows. The bar's parameters are updated later, by the posted callback.
  APos = FTopItem - FFrozenItemCount;
}

void TUiTableEditor::HScrollBarScroll(void*, TScrollCode ACode, int& APos)
{
  CmdHScroll(ACode, APos, true);
  APos = FTopCol;
}

TUiTableChangedNeeds TUiTableEditor::ScrollToCur(TScrollStyle AStyle)
{
  TUiTableChangedNeeds needs;
  // A frozen row is always on the page: it never scrolls the rows.
  if ((AStyle == ssVertical || AStyle == ssBoth) && !Details() && FCurPosC.Line >= FFrozenItemCount) {
    int target = FCurPosC.Line;
    if (FTopItem < target) target = std::max(FTopItem, target - FItemsInPage + 1);
    needs = needs + VScrollTo(target, false);
  }
  if (AStyle == ssHorizontal || AStyle == ssBoth) {
    int target = FCurPosC.Col;
    if (FTopCol < target) {
      // A column already on the page leaves the position as it is. One further right becomes the
      // last on the page: column 9, with three columns fitting up to it, gives 9 + 1 - 3 = 7.
      if (target < FTopCol + FColsInPage)
        target = FTopCol;
      else
        target = target + 1 - ColsInPagePrev(target + 1, -1);
    }
    needs = needs + HScrollTo(target, false);
  }
  return needs;
}

void TUiTableEditor::CmdScrollToCur() { Notify(ScrollToCur(ssBoth)); }

void TUiTableEditor::UpdateVScrollBar()
{
  // Inside an update only the wish is noted; PerformUpdate then sets the bar once with the final
  // values.
  if (UpdateCount() > 0) {
    FNeedsVScrollBar = true;
    return;
  }
  FNeedsVScrollBar = false;
  VScrollBar().SetParams(FTopItem - FFrozenItemCount, std::max(0, FItemCount - FFrozenItemCount), FItemsInPage);
}

void TUiTableEditor::UpdateHScrollBar()
{
  if (UpdateCount() > 0) {
    FNeedsHScrollBar = true;
    return;
  }
  FNeedsHScrollBar = false;
  HScrollBar().SetParams(FTopCol, FColCount, FColsInPage);
}

bool TUiTableEditor::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
  if (TUiMainControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  // False leaves the wheel unhandled in a details pane or an empty table.
  if (Details() || FItemCount <= 0) return false;
  CmdVScrollTo(FTopItem + UiWheelScrollAmtEx(this, Shift, WheelDelta, FItemsInPage, 1), false);
  VScrollUpdate();
  return true;
}

bool TUiTableEditor::DoMouseWheelHorz(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
  TUiMainControl::DoMouseWheelHorz(Shift, WheelDelta, MousePos);
  // A wheel notch is a delta of 120, so with 3 scroll lines set in the system one notch moves 3
  // columns.
  CmdHScrollTo(FTopCol + MulDiv(WheelDelta, QApplication::wheelScrollLines(), 120), false);
  return true;
}

// ---------------------------------------------------------------------------
// Repainting

void TUiTableEditor::InvalidateItems(int AFirst, int ALast)
{
  if (ALast < 0) ALast = AFirst;
  const TRect client = Body().GetClientRect();
  const auto rows = [&](int AFrom, int ATo) {
    if (AFrom > ATo) return;
    const int top = ItemToY(AFrom, false), bottom = ItemToY(ATo, false) + FItemHeight;
    UiInvalidateRect(&Body(), Rect(client.Left, client.Top + top, client.Right, client.Top + bottom));
  };
  // The range may touch both the frozen and the scrolled rows, which need not be adjacent items,
  // so each band is clipped and repainted on its own.
  rows(std::max(0, AFirst), std::min({ALast, FFrozenItemCount - 1, FItemCount - 1}));
  // Reaches one row beyond the full page, for the partly visible row at the bottom.
  rows(std::max(AFirst, FTopItem), std::min({ALast, FTopItem + FItemsInPage, FItemCount - 1}));
}

void TUiTableEditor::InvalidateCols(int AFirst, int ALast)
{
  if (ALast < 0) ALast = AFirst;
  const int first = std::max(AFirst, FTopCol);
  if (first > ALast) return;
  const TRect client = Body().GetClientRect();
  const std::int64_t left = ColLeft(first);
  if (left >= client.Right) return;
  std::int64_t right = left;
  // Stops at the right edge, so columns out of sight are not asked for their widths.
  for (int c = first; c <= ALast && right < client.Right; ++c) right += ColWidthAt(c);
  UiInvalidateRect(&Body(), Rect(TableToInt(left), client.Top, TableToInt(std::min<std::int64_t>(right, client.Right)),
                                 client.Bottom));
}

void TUiTableEditor::InvalidateCur()
{
  InvalidateHeader();
  InvalidateItems(FCurPosC.Line, -1);
}

void TUiTableEditor::InvalidateGutter()
{
  if (FGutterWidth > 0) UiInvalidateRect(&Body(), Rect(0, 0, FGutterWidth, Body().ClientHeight()));
}

void TUiTableEditor::InvalidateHeader()
{
  if (FHeaderHeight > 0) UiInvalidateRect(&Body(), Rect(0, 0, Body().ClientWidth(), FHeaderHeight));
}

void TUiTableEditor::ItemRangeChanged(int AFirst, int ALast)
{
  InvalidateGutter();
  InvalidateItems(AFirst, ALast);
}

void TUiTableEditor::ColRangeChanged(int AFirst, int ALast)
{
  InvalidateHeader();
  InvalidateCols(AFirst, ALast);
}

// A negative ACol means that any width may have changed. Otherwise the repaint runs from ACol to
// the last column, as those to its right shift with it.
void TUiTableEditor::ColWidthsChanged(int ACol)
{
  if (ACol < 0)
    InvalidateBody();
  else
    InvalidateCols(ACol, std::max(ACol, FColCount - 1));
  const TUiTableChangedNeeds needs = HScrollFixUp();
  if (ACol >= 0) Notify(needs);
  Body().Update();
}

// ---------------------------------------------------------------------------
// Notification

void TUiTableEditor::Notify(TUiTableChangedNeeds ANeeds)
{
  // Needs pile up during an update and are sent in the fixed order below once the update count is
  // back to 0; a need raised several times is sent once.
  FNeeds = FNeeds + ANeeds;
  if (UpdateCount() > 0 || Destroying()) return;
  for (const TUiTableChangedNeed need : {needCur, needTopItem, needTopCol, needPage, needSel})
    if (FNeeds.Contains(need)) {
      // Removed before the call, so a handler that raises the same need again does not lose it. A
      // nested Notify may also send the remaining needs, and this loop then finds them gone.
      FNeeds.Exclude(need);
      NotifyEx(need);
    }
}

void TUiTableEditor::PerformUpdate()
{
  TUiMainControl::PerformUpdate();
  if (FNeedsHScrollBar) UpdateHScrollBar();
  if (FNeedsVScrollBar) UpdateVScrollBar();
  // Adds no need of its own but sends those gathered during the update, after the scroll bars are
  // up to date.
  Notify({});
}

bool TUiTableEditor::ActiveTimerRunning() const { return FActiveTimer && FActiveTimer->Enabled(); }

void TUiTableEditor::StopActiveTimer()
{
  if (FActiveTimer) FActiveTimer->SetEnabled(false);
}
