// The list table of the option dialogs.
#include "UiListTable.h"

#include "LclDrag.h"
#include "LclFiler.h"
#include "LclForms.h"
#include "LclGraphics.h"
#include "LclHints.h"
#include "LclImageList.h"
#include "LclScreen.h"
#include "UiDraw.h"
#include "UiHints.h"
#include "UiImages.h"
#include "UiNativeDraw.h"
#include "UiPostCallback.h"
#include "UiStreaming.h"
#include "UiText.h"
#include "VtClipboard.h"
#include "VtGraphics.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"

#include <QCollator>
#include <QComboBox>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <charconv>
#include <utility>

namespace {

// Case-sensitive comparison in the collation of the user's locale: -1, 0, 1.
int LocaleCompareStr(const std::string& A, const std::string& B)
{
  // One collator per thread, built on that thread's first comparison from the default locale of
  // that moment; a locale set later does not reach it.
  thread_local QCollator collator = [] {
    QCollator c{QLocale()};
    c.setCaseSensitivity(Qt::CaseSensitive);
    return c;
  }();
  const int r = collator.compare(QString::fromStdString(A), QString::fromStdString(B));
  // Reduced to the sign, so that CompareRows can negate it for a descending sort.
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// True when the whole of S is a decimal number that fits an int. "120" passes; "", "12px", " 12"
// and an overflowing number fail. For "12px" from_chars has already stored 12 in Width, so callers
// go by the result and not by Width.
bool ParseWidth(const std::string& S, int& Width)
{
  const char* end = S.data() + S.size();
  const auto [ptr, ec] = std::from_chars(S.data(), end, Width);
  return ec == std::errc() && ptr == end;
}

}  // namespace

// ---------------------------------------------------------------------------
// TUiListTableHeader

TUiListTableHeader::TUiListTableHeader(TUiListTable* ATable) : TUiSpeedHeader(ATable), FTable(ATable)
{
  SetAlign(alNone);
}

void TUiListTableHeader::CmdSort() { FTable->Sort(); }

// While the header is tracking, the rows are repainted at once so that they keep up with the
// mouse; otherwise the repaint waits for the next paint cycle.
void TUiListTableHeader::ParentInvalidate()
{
  if (GetTracking())
    FTable->Body().Repaint();
  else
    FTable->Body().Invalidate();
}

void TUiListTableHeader::SetTrackLineX(int X) { FTable->SetTrackLineX(X); }

// ---------------------------------------------------------------------------
// TUiListTableHeaderCols

std::string TUiListTableHeaderCols::Get(int Index) const
{
  // A column as text is its caption and its width as two fields. A variable column has an empty
  // width field, which Insert reads back as variable, so text taken from here restores the same
  // kind of column.
  return VtFieldsToStr({FHeader->GetColText(Index),
                        FHeader->GetColIsVariable(Index) ? std::string() : std::to_string(FHeader->GetColWidth(Index))});
}

int TUiListTableHeaderCols::GetCount() const { return FHeader->ColCount(); }

void TUiListTableHeaderCols::Insert(int Index, const std::string& S)
{
  const std::vector<std::string> fields = VtStrToFields(S, 2);
  FHeader->BeginUpdate();
  // The guard ends the update on an exception too, which would otherwise leave the header locked.
  const auto end = VtOnScopeExit([&] { FHeader->EndUpdate(); });
  FHeader->ColInsert(Index);
  FHeader->SetColText(Index, fields[0]);
  int width = 0;
  // A width that is no plain number, the empty one included, makes the column variable. The column
  // must already exist here, since both calls address it by Index.
  if (ParseWidth(fields[1], width))
    FHeader->CmdColResize(Index, width);
  else
    FHeader->SetColIsVariable(Index, true);
  FHeader->ColAutoSize();
}

void TUiListTableHeaderCols::Delete(int Index) { FHeader->ColDelete(Index); }

void TUiListTableHeaderCols::Clear() { FHeader->ColClear(); }

// Maps the string list's update bracket to the header's, so that a caller can change several
// columns inside one BeginUpdate and EndUpdate pair.
void TUiListTableHeaderCols::SetUpdateState(bool Updating)
{
  if (Updating)
    FHeader->BeginUpdate();
  else
    FHeader->EndUpdate();
}

// ---------------------------------------------------------------------------
// TUiListTableListBox

TUiListTableListBox::TUiListTableListBox(TUiListTable* ATable) : TUiListBox(ATable), FTable(ATable)
{
  SetBorderStyle(bsNone);
  SetTabStop(true);
}

TPoint TUiListTableListBox::ToTable(int X, int Y) const
{
  // The way over screen coordinates takes in the body's offset in the table, which is the header's
  // height vertically, without this code having to know the layout.
  return FTable->ScreenToClient(ClientToScreen(Point(X, Y)));
}

void TUiListTableListBox::DrawItem(int Index, TRect ARect, TOwnerDrawState State)
{
  // Replaces the list box's own drawing altogether: its OnDrawItem, image column and drop
  // indicator play no part here. ARect stays in body coordinates, and the table draws on the
  // body's canvas.
  FTable->DrawItem(Index, ARect, State);
}

void TUiListTableListBox::Click()
{
  TUiListBox::Click();
  // The table's Click compares the current row with the edited one and moves the editor when they
  // differ.
  FTable->Click();
}

void TUiListTableListBox::DblClick()
{
  TUiListBox::DblClick();
  FTable->DblClick();
}

void TUiListTableListBox::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  // Delete and Insert count without modifiers, Ctrl+Insert copies; other combinations take the
  // ordinary way below. Key = 0 marks a key as taken.
  if (Key == VK_DELETE && Shift.Empty()) {
    Key = 0;
    FTable->DeleteSelected();
    return;
  }
  if (Key == VK_INSERT && Shift.Empty()) {
    Key = 0;
    FTable->AddItem();
    return;
  }
  if (Key == VK_INSERT && Shift == TShiftState{ssCtrl}) {
    Key = 0;
    FTable->CopyToClipboard();
    return;
  }
  TUiListBox::KeyDown(Key, Shift);
  // The table sees the key after the list box and not at all when the list box has used it up.
  // KeyPress and KeyUp follow the same rule.
  if (Key != 0) FTable->KeyDown(Key, Shift);
}

void TUiListTableListBox::KeyPress(char& Key)
{
  // With WantReturns, Return acts as a double click. On an empty list it does nothing but is still
  // taken, so it does not travel further.
  if (Key == '\r' && FTable->WantReturns) {
    if (Count() > 0) DblClick();
    Key = 0;
    return;
  }
  TUiListBox::KeyPress(Key);
  if (Key != 0) FTable->KeyPress(Key);
}

void TUiListTableListBox::KeyUp(std::uint16_t& Key, TShiftState Shift)
{
  TUiListBox::KeyUp(Key, Shift);
  if (Key != 0) FTable->KeyUp(Key, Shift);
}

void TUiListTableListBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiListBox::MouseDown(Button, Shift, X, Y);
  // Handlers on the table expect table coordinates. The table's own MouseDown converts them back
  // to the body's to find the row and column.
  const TPoint p = ToTable(X, Y);
  FTable->MouseDown(Button, Shift, p.X, p.Y);
}

void TUiListTableListBox::MouseMove(TShiftState Shift, int X, int Y)
{
  TUiListBox::MouseMove(Shift, X, Y);
  const TPoint p = ToTable(X, Y);
  FTable->MouseMove(Shift, p.X, p.Y);
}

void TUiListTableListBox::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiListBox::MouseUp(Button, Shift, X, Y);
  const TPoint p = ToTable(X, Y);
  FTable->MouseUp(Button, Shift, p.X, p.Y);
}

void TUiListTableListBox::DoContextPopup(TPoint MousePos, bool& Handled)
{
  // While the in-place editor is visible, the request is reported as handled, so the list box's
  // popup processing does not run.
  if (FTable->Editor() && FTable->Editor()->Visible()) {
    Handled = true;
    return;
  }
  TUiListBox::DoContextPopup(MousePos, Handled);
}

namespace {

// The list table whose body is Source, else Source.
void* TableSource(void* Source)
{
  // Source is an untyped pointer and cannot be cast dynamically by itself. The typed drag source
  // stands in for it once both are shown to be the same object. Handlers then get the TUiListTable
  // and can compare Source with their tables, although the drag started in its body.
  TControl* dragged = LclDragSource();
  if (dragged && dragged == Source)
    if (auto* body = dynamic_cast<TUiListTableListBox*>(dragged)) return body->Table();
  return Source;
}

}  // namespace

void TUiListTableListBox::DragOver(void* Source, int X, int Y, TDragState State, bool& Accept)
{
  // Without a handler nothing is accepted. With one, Accept starts as true and the handler clears
  // it to refuse.
  Accept = static_cast<bool>(OnDragOver);
  if (OnDragOver) {
    const TPoint p = ToTable(X, Y);
    OnDragOver(FTable, TableSource(Source), p.X, p.Y, State, Accept);
  }
}

void TUiListTableListBox::DragDrop(void* Source, int X, int Y)
{
  const TPoint p = ToTable(X, Y);
  FTable->DragDrop(TableSource(Source), p.X, p.Y);
}

void TUiListTableListBox::CMHintShow(TCMHintShow& Message)
{
  // Calls TListBox and skips TUiListBox on purpose of scope: the latter's hint shows a whole
  // item's text, while a table needs the text of the one cell under the mouse.
  TListBox::CMHintShow(Message);
  THintInfo* info = Message.HintInfo;
  // A Hint set on the body itself wins over the cell text.
  if (!info || !Hint().empty()) return;
  const int row = ItemAtPos(info->CursorPos, true);
  const int col = FTable->ColAtX(info->CursorPos.X);
  if (row < 0 || col < 0) return;
  const std::string text = FTable->GetCellText(row, col);
  if (text.empty()) return;
  const TRect item = ItemRect(row);
  const int left = FTable->ColLeft(col);
  const TRect cell = Rect(left, item.Top, left + FTable->Header().GetColVisibleWidth(col), item.Bottom);
  TRect r = cell;
  bool hasChecked = false;
  if (FTable->OnGetHasChecked) FTable->OnGetHasChecked(FTable, row, col, hasChecked);
  // From here r shrinks to the room left for the text: the check box and the image take their
  // widths off the left, as they do in DrawItem, and the right edge stops short of the scroll bar.
  if (hasChecked) r.Left += GetUiCheckWidth(this) + 2;
  if (col == FTable->ImageColIndex() && FTable->Images()) r.Left += WidthForControl(*FTable->Images(), this) + 4;
  r.Left += 2;
  r.Right = std::min(r.Right, FTable->ClientWidth() - GetUiScrollWidth(this));
  // A text that fits its room needs no hint.
  if (UiTextWidth(Font(), text) < r.Width()) return;
  const int textHeight = UiTextHeight(Font());
  info->HintStr = text;
  // Places the hint's text over the cell's own, less 3 pixels on both axes. With a row of 20 and a
  // text height of 14 the top is item.Top + 3 - 3, the row's top.
  info->HintPos = ClientToScreen(Point(r.Left - 3, item.Top + (item.Height() - textHeight) / 2 - 3));
  // Bounds the hint to this cell: once the mouse leaves the rectangle, the hint is asked for anew
  // and can show the neighbour's text.
  info->CursorRect = cell;
  info->HideTimeout = 4000;
  info->HintWindowClass = UiNewEllipsisHintWindow;
}

// ---------------------------------------------------------------------------
// Editors

TUiListTableFloatEdit::TUiListTableFloatEdit(TUiListTable* ATable) : TUiEdit(ATable), FTable(ATable)
{
  // The editor starts hidden; ModifyShow fills and places it before showing it. Its parent is the
  // body, so its bounds count in the body's client coordinates, the ones ItemRect gives.
  SetVisible(false);
  SetBorderStyle(bsNone);
  Font().Assign(&ATable->Font());
  SetParent(&ATable->Body());
}

namespace {

// Up and Down move the table's selection a row, with Meta to the first or
// last row; true when the key was taken.
bool EditorKey(TUiListTable& Table, std::uint16_t Key, TShiftState Shift)
{
  if (Key != VK_UP && Key != VK_DOWN) return false;
  const int count = Table.Items().Count();
  // With no rows there is nowhere to move, yet the key is taken, so the editor does not act on it
  // either.
  if (count == 0) return true;
  int index = Table.GetItemIndex();
  // The row is clamped at both ends: with 5 rows, Down on row 4 stays at 4 and Up on row 0 stays
  // at 0. With no current row (-1) both keys give row 0.
  if (Shift.Empty())
    index = Key == VK_UP ? std::max(index - 1, 0) : std::min(index + 1, count - 1);
  else if (Shift == TShiftState{ssMeta})
    index = Key == VK_UP ? 0 : count - 1;
  else
    return false;
  // Goes through the table and not the body, because the table's SetItemIndex takes the editor
  // along to the new row.
  Table.SetItemIndex(index);
  return true;
}

}  // namespace

void TUiListTableFloatEdit::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  if (EditorKey(*FTable, Key, Shift)) {
    Key = 0;
    return;
  }
  TUiEdit::KeyDown(Key, Shift);
}

TUiListTableFloatListEdit::TUiListTableFloatListEdit(TUiListTable* ATable) : TUiComboBox(ATable), FTable(ATable)
{
  SetVisible(false);
  // A drop-down list without free text: the cell can take just one of the offered choices.
  SetStyle(csDropDownList);
  Font().Assign(&ATable->Font());
  SetParent(&ATable->Body());
}

void TUiListTableFloatListEdit::CreateWnd()
{
  TUiComboBox::CreateWnd();
  // The frame belongs to the widget, which exists only after the inherited call, so it is switched
  // off each time the window is created.
  if (QComboBox* combo = Combo()) combo->setFrame(false);
}

void TUiListTableFloatListEdit::SetStrs(const TVtStringDynArray& Value)
{
  // FStrs and Items hold the same strings in the same order; SetChoice and Choice rely on this
  // when they use a position in FStrs as the item index.
  FStrs = Value;
  Items().BeginUpdate();
  const auto end = VtOnScopeExit([&] { Items().EndUpdate(); });
  Items().Clear();
  for (const std::string& s : FStrs) Items().Add(s);
}

void TUiListTableFloatListEdit::SetChoice(const std::string& Value)
{
  const auto it = std::find(FStrs.begin(), FStrs.end(), Value);
  // A value that is not among the choices leaves the item index as it is; of equal choices the
  // first is taken.
  if (it != FStrs.end()) SetItemIndex(static_cast<int>(it - FStrs.begin()));
}

std::string TUiListTableFloatListEdit::Choice() const
{
  const int index = ItemIndex();
  // With no current item (-1) the answer is the empty string.
  return index >= 0 && index < static_cast<int>(FStrs.size()) ? FStrs[index] : std::string();
}

// Opens the list as well, so one click is enough. The table's MouseDown calls this too, for a
// click on the edited cell that reached the row instead of the editor.
void TUiListTableFloatListEdit::Click()
{
  SetDroppedDown(true);
  TUiComboBox::Click();
}

void TUiListTableFloatListEdit::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  // While the list is open, Up and Down belong to it and walk the choices; closed, they move the
  // table's row.
  if (!DroppedDown() && EditorKey(*FTable, Key, Shift)) {
    Key = 0;
    return;
  }
  TUiComboBox::KeyDown(Key, Shift);
}

// ---------------------------------------------------------------------------
// TUiListTable

TUiListTable::TUiListTable(TComponent* AOwner)
    : TUiCustomControl(AOwner),
      FHeader(new TUiListTableHeader(this)),
      FBody(new TUiListTableListBox(this)),
      FCols(std::make_unique<TUiListTableHeaderCols>(FHeader)),
      FPostCallbacks(new TUiPostCallbackHandler(this)),
      FAlive(std::make_shared<bool>(true))
{
  // A row is stored as one string with its cells separated by tabs and quoted with double quotes
  // where needed. FixUp follows the changes to the format, then the parser's own FixUp.
  FCellParser.Fmt.Delimiters = TVtCharSet{u'\t'};
  FCellParser.Fmt.Quote = u'"';
  FCellParser.Fmt.FixUp();
  FCellParser.FixUp();
  TControlStyle style = ControlStyle();
  // csOpaque: the control covers its whole area itself, so nothing behind it needs painting. The
  // header, the body and the corner drawn by DoPaint together fill it.
  style.Include(csOpaque);
  SetControlStyle(style);
  SetBorderStyle(bsSingle);
  SetParentColor(false);
  SetColor(clWindow);
  // The table is no tab stop; its body is, and takes the keyboard focus.
  SetTabStop(false);
  SetBounds(0, 0, 200, 150);
  FHeader->SetParent(this);
  FBody->SetItemHeight(15);
  FBody->SetParent(this);
  // The bounds were set before the children had their parent, so the layout is run once more by
  // hand.
  DoResize();
}

// The children go first, while the table they call back is whole.
TUiListTable::~TUiListTable()
{
  *FAlive = false;
  // The exchange clears the member before the deletion begins, so Notification and other callbacks
  // during it meet a null pointer and not a half-destroyed child. The body goes before the header
  // because drawing a row reads the header's columns, and FCols goes before the header it points
  // to.
  delete std::exchange(FEditor, nullptr);
  delete std::exchange(FBody, nullptr);
  FCols.reset();
  delete std::exchange(FHeader, nullptr);
  FImageLink.reset();
}

bool TUiListTable::EditorIsList() const { return dynamic_cast<TUiListTableFloatListEdit*>(FEditor) != nullptr; }

void TUiListTable::SetHorizLines(bool Value)
{
  if (FHorizLines == Value) return;
  FHorizLines = Value;
  // While a design is loading no repaint is asked for.
  if (!ComponentState().Contains(csLoading)) FBody->Invalidate();
}

void TUiListTable::SetVertLines(bool Value)
{
  if (FVertLines == Value) return;
  FVertLines = Value;
  if (!ComponentState().Contains(csLoading)) FBody->Invalidate();
}

void TUiListTable::SetImageColIndex(int Value)
{
  if (FImageColIndex == Value) return;
  FImageColIndex = Value;
  FBody->Invalidate();
}

void TUiListTable::SetImages(TCustomImageList* Value)
{
  // The helper answers false when there is nothing to do. After a real change the row height is
  // worked out again, since it depends on the image height.
  if (!LclSwapImageList(*this, FImages, Value, FImageLink, VtMethod<&TUiListTable::ImagesChanged>(this))) return;
  UpdateItemHeight();
  FBody->Invalidate();
}

void TUiListTable::ImagesChanged(void*) { FBody->Invalidate(); }

void TUiListTable::Notification(TComponent* AComponent, TOperation Operation)
{
  TUiCustomControl::Notification(AComponent, Operation);
  // A component this table points to is being freed: the pointer is dropped here, before anything
  // can use it. FBody is tested because the destructor clears it while notifications can still
  // arrive.
  if (Operation != opRemove) return;
  if (AComponent == FImages) {
    FImages = nullptr;
    if (FBody) FBody->Invalidate();
  } else if (AComponent == FEditor) {
    FEditor = nullptr;
  }
}

void TUiListTable::SetModifyColIndex(int Value)
{
  if (FModifyColIndex == Value) return;
  // The editor is hidden before the column changes and shown again after it. With -1 or a column
  // that does not exist ModifyShow returns early, so the editor stays hidden.
  ModifyHide();
  FModifyColIndex = Value;
  ModifyShow();
  FBody->Invalidate();
}

void TUiListTable::SetTrackLineX(int X)
{
  if (X == FTrackLineX) return;
  TCanvas& canvas = FBody->Canvas();
  const int bottom = FBody->ClientHeight();
  // The line is drawn once more at its old place before it moves to the new one. A negative X
  // draws no new line and so ends the tracking.
  if (FTrackLineX >= 0) UiDrawTrackLine(canvas, FTrackLineX, 0, bottom);
  FTrackLineX = X;
  if (X >= 0) UiDrawTrackLine(canvas, X, 0, bottom);
}

// --- Rows and cells

TVtStringDynArray TUiListTable::GetCells(int Row)
{
  // The result has exactly one entry per column, whatever its source. With 3 columns the row "a",
  // tab, "b" gives "a", "b" and an empty cell; a fourth cell would be dropped.
  TVtStringDynArray cells(FHeader->ColCount());
  if (OnGetCells) {
    OnGetCells(this, Row, cells);
    // The handler gets the array by reference and may have changed its length; callers index it by
    // column, so the length is restored.
    cells.resize(FHeader->ColCount());
    return cells;
  }
  const std::vector<std::string> parsed = FCellParser.CellsOf(Items().Strings(Row));
  for (std::size_t i = 0; i < cells.size() && i < parsed.size(); ++i) cells[i] = parsed[i];
  return cells;
}

std::string TUiListTable::GetCellText(int Row, int Col)
{
  TVtStringDynArray cells = GetCells(Row);
  return Col >= 0 && Col < static_cast<int>(cells.size()) ? cells[Col] : std::string();
}

void TUiListTable::SetItemIndex(int Value)
{
  // The editor belongs to one row, so it is closed before the move and opened on the new row after
  // it. Setting the index on the body directly, as Sort does, leaves the editor where it was.
  ModifyHide();
  FBody->SetItemIndex(Value);
  ModifyShow();
}

bool TUiListTable::GetSelected(int Index) const { return FBody->Selected(Index); }

void TUiListTable::SetSelected(int Index, bool Value)
{
  // Without multiple selection the selected row is the current row, so the item index does the
  // work.
  if (MultiSelect())
    FBody->SetSelected(Index, Value);
  else
    FBody->SetItemIndex(Value ? Index : -1);
}

void TUiListTable::InvalidateItem(int Index) { UiInvalidateRect(FBody, FBody->ItemRect(Index)); }

int TUiListTable::ItemAtPos(TPoint P, bool Existing) const
{
  // P is in the table's client coordinates. Over the header it lies above the body and has a
  // negative Y there.
  return FBody->ItemAtPos(FBody->ScreenToClient(ClientToScreen(P)), Existing);
}

// The sum of the visible widths before Col. With widths 50 and 30, column 1 starts at 50, and
// column 2, one past the last, gives the right edge 80.
int TUiListTable::ColLeft(int Col) const
{
  int left = 0;
  for (int i = 0; i < Col && i < FHeader->ColCount(); ++i) left += FHeader->GetColVisibleWidth(i);
  return left;
}

// With widths 50 and 30, X = 60 gives column 1. Beyond the last edge the last column answers, so X
// = 200 gives 1 too; -1 means that there are no columns.
int TUiListTable::ColAtX(int X) const
{
  const int count = FHeader->ColCount();
  if (count == 0) return -1;
  int right = 0;
  for (int i = 0; i < count; ++i) {
    right += FHeader->GetColVisibleWidth(i);
    if (X < right) return i;
  }
  return count - 1;
}

// --- Commands

void TUiListTable::DeleteRow(int Row)
{
  // The event comes first, while the row and its object can still be read.
  if (OnDeleteItem) OnDeleteItem(this, Row);
  // With FreeOnDelete the table owns the rows' objects. They must be stored as TPersistent
  // pointers, because the cast checks nothing; a row without an object deletes null, which does
  // nothing.
  if (FreeOnDelete) delete static_cast<TPersistent*>(Items().Objects(Row));
  Items().Delete(Row);
}

void TUiListTable::Reselect(int Remembered)
{
  const int count = Items().Count();
  // The same position is selected again, now holding the row that followed. If the last of 5 rows
  // (4) went, min(4, 3) selects row 3; an emptied list gives -1.
  SetItemIndex(std::min(Remembered, count - 1));
  if (OnItemsDeleted) OnItemsDeleted(this);
}

void TUiListTable::DeleteSelected()
{
  const int count = Items().Count();
  if (count == 0) return;
  const int remembered = GetItemIndex();
  // The rows asked about, by index and text: the answer deletes them only
  // while they are still there as they were.
  std::vector<std::pair<int, std::string>> rows;
  for (int i = 0; i < count; ++i)
    if (MultiSelect() ? FBody->Selected(i) : i == remembered) rows.emplace_back(i, Items().Strings(i));
  if (rows.empty()) return;
  // The answer may come later, after a dialog. The lambda therefore holds copies and shares
  // FAlive, which the destructor sets to false, so a late answer touches no member of a destroyed
  // table.
  const TVtModalDoneProc done = [this, alive = FAlive, remembered, rows](bool Confirmed) {
    if (!Confirmed || !*alive) return;
    // One row that moved, changed or vanished in the meantime cancels the whole deletion.
    for (const auto& [index, text] : rows)
      if (index >= Items().Count() || Items().Strings(index) != text) return;
    ModifyHide();
    // From the highest index down, so the remaining indexes stay valid: of rows 1 and 3, deleting
    // 1 first would move the other to 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) DeleteRow(it->first);
    Reselect(remembered);
  };
  // The query event that fits the selection mode decides. Without one, DeleteItemQueryDefault is
  // the answer, and false deletes nothing.
  if (MultiSelect() && OnDeleteItemsQuery)
    OnDeleteItemsQuery(this, done);
  else if (!MultiSelect() && OnDeleteItemQuery)
    OnDeleteItemQuery(this, remembered, done);
  else
    done(DeleteItemQueryDefault);
}

int TUiListTable::CompareRows(int A, int B)
{
  int result = 0;
  if (OnCompareItems) {
    // The handler's result is used as it stands, so a handler that wants to honour a descending
    // order has to negate it itself.
    OnCompareItems(this, A, B, result);
    return result;
  }
  const int col = FHeader->SortCol();
  // Column 0 breaks ties of any other sort column and is compared just once when it is the sort
  // column itself. The direction applies to the tie-break as well.
  if (col > 0) result = LocaleCompareStr(GetCellText(A, col), GetCellText(B, col));
  if (result == 0) result = LocaleCompareStr(GetCellText(A, 0), GetCellText(B, 0));
  return FHeader->SortDesc() ? -result : result;
}

void TUiListTable::Sort()
{
  // Hidden first because FModifyItemIndex is a row number, which names another row once the rows
  // have been exchanged.
  ModifyHide();
  FSortItemIndex = GetItemIndex();
  Items().BeginUpdate();
  const auto end = VtOnScopeExit([&] {
    // Runs on an exception too: the update ends, then the row that was current is selected at its
    // new place and edited again.
    Items().EndUpdate();
    FBody->SetItemIndex(FSortItemIndex);
    ModifyShow();
  });
  VtQuickSort(
      0, Items().Count() - 1, [this](int A, int B) { return CompareRows(A, B) > 0; },
      [this](int A, int B) {
        Items().Exchange(A, B);
        // Follows the current row through the exchanges. If it is row 2, Exchange(2, 5) makes it
        // 5, and a later Exchange(0, 5) makes it 0.
        if (FSortItemIndex == A)
          FSortItemIndex = B;
        else if (FSortItemIndex == B)
          FSortItemIndex = A;
      });
}

void TUiListTable::CmdSortBy(int Col, bool Down) { FHeader->CmdSortBy(Col, Down); }

void TUiListTable::AddItem()
{
  if (OnAddItem) OnAddItem(this);
}

void TUiListTable::CopyToClipboard()
{
  std::string text;
  // The rows are taken through GetCells, so with OnGetCells the copy holds what the table displays
  // and not the stored text. RawOf quotes and separates the cells as in a stored row.
  for (int i = 0; i < Items().Count(); ++i)
    if (FBody->Selected(i)) text += FCellParser.RawOf(GetCells(i)) + '\n';
  VtSetClipboardText(text);
}

// The tallest content sets the height. Text of 15 with images of 16 gives max(15, 18) = 18, and 22
// when OnModifyInit is set. The event is looked at when this runs; assigning it later takes effect
// with the next font, image or scale change.
void TUiListTable::UpdateItemHeight()
{
  int height = UiTextHeight(FBody->Font());
  if (FImages) height = std::max(height, ResolutionForControl(*FImages, FBody).Height() + 2);
  if (OnModifyInit) height += 4;
  FBody->SetItemHeight(height);
}

// --- In-place editing

std::string TUiListTable::EditorText() const
{
  if (auto* list = dynamic_cast<TUiListTableFloatListEdit*>(FEditor)) return list->Choice();
  if (auto* edit = dynamic_cast<TUiEdit*>(FEditor)) return edit->Text();
  return {};
}

void TUiListTable::EditorChanged(void*) { ModifyApply(); }

void TUiListTable::ModifyShow()
{
  const int row = GetItemIndex();
  if (row < 0 || FModifyColIndex < 0 || FModifyColIndex >= FHeader->ColCount()) return;
  // Set before OnModifyInit is raised. From here on ModifyApply knows the row to write to.
  FModifyItemIndex = row;
  auto* list = dynamic_cast<TUiListTableFloatListEdit*>(FEditor);
  // The handler starts from the present list's choices, so one that leaves the array alone keeps
  // them.
  TVtStringDynArray choices = list ? list->Strs() : TVtStringDynArray();
  if (OnModifyInit) OnModifyInit(this, choices);
  // The kind of editor no longer fits: a list without choices or a text edit with some. Both sides
  // are equal in exactly these two cases.
  if (FEditor && (choices.empty() == static_cast<bool>(list))) {
    TWinControl* old = FEditor;
    // Cleared before the deletion, so callbacks that run during it find no editor.
    FEditor = nullptr;
    delete old;
    list = nullptr;
  }
  if (!FEditor) {
    if (!choices.empty()) {
      list = new TUiListTableFloatListEdit(this);
      list->OnSelect = VtMethod<&TUiListTable::EditorChanged>(this);
      FEditor = list;
    } else {
      auto* edit = new TUiListTableFloatEdit(this);
      edit->OnChange = VtMethod<&TUiListTable::EditorChanged>(this);
      FEditor = edit;
    }
  }
  FEditor->SetEnabled(Enabled());
  const std::string text = GetCellText(row, FModifyColIndex);
  if (list) {
    // The choices go in before the choice, which is looked up among them.
    list->SetStrs(choices);
    list->SetChoice(text);
  } else if (auto* edit = dynamic_cast<TUiListTableFloatEdit*>(FEditor)) {
    // Setting the text can raise OnChange and so ModifyApply, which finds the cell unchanged and
    // writes nothing.
    edit->SetText(text);
    edit->SelectAll();
  }
  ModifyReposition();
  FEditor->Show();
  // The editor takes the focus only from the table's own body or when it has it already, so
  // selecting a row in code does not pull the focus from another control.
  if (FEditor->CanFocus() && (Focused() || FEditor->Focused())) FEditor->SetFocus();
  FBody->Invalidate();
}

void TUiListTable::ModifyReposition()
{
  if (!FEditor || FModifyItemIndex < 0) return;
  if (FEditor->Visible()) FBody->Invalidate();
  const bool list = EditorIsList();
  const TRect item = FBody->ItemRect(FModifyItemIndex);
  // The offsets fit the editor to the cell. With the column at 100, 80 wide, and the row from 40
  // to 60, the text edit covers 104 to 184 and 40 to 60, while the list covers 99 to 179 and 39 to
  // 65, a little beyond the row.
  const int left = ColLeft(FModifyColIndex) + (list ? -1 : 4);
  const int top = list ? item.Top - 1 : item.Top;
  const int bottom = list ? item.Bottom + 5 : item.Bottom;
  // Cut off at the table's right edge. A column wholly beyond it would give a negative width,
  // hence the max with 0 below.
  const int right = std::min(left + FHeader->GetColVisibleWidth(FModifyColIndex), ClientWidth());
  FEditor->SetBounds(left, top, std::max(right - left, 0), bottom - top);
}

void TUiListTable::ModifyHide()
{
  if (FModifyItemIndex < 0) return;
  // Cleared before the editor is hidden, so a change event raised by hiding writes nothing. No
  // text is lost, since each change has already gone through ModifyApply.
  FModifyItemIndex = -1;
  if (FEditor) FEditor->Hide();
  FBody->Invalidate();
}

void TUiListTable::ModifyApply()
{
  const int row = FModifyItemIndex;
  // The row is checked against the present count because rows may have gone since the editor was
  // shown.
  if (!FEditor || row < 0 || row >= Items().Count() || FModifyColIndex < 0) return;
  TVtStringDynArray cells = GetCells(row);
  if (FModifyColIndex >= static_cast<int>(cells.size())) return;
  const std::string text = EditorText();
  // Unchanged text ends here, which also stops the echo from ModifyShow filling the editor.
  if (cells[FModifyColIndex] == text) return;
  cells[FModifyColIndex] = text;
  // The whole row is written back as one string, so its other cells are taken along from GetCells.
  // OnModifyApply follows when the new text can already be read.
  Items().SetStrings(row, FCellParser.RawOf(cells));
  if (OnModifyApply) OnModifyApply(this);
}

// --- Layout, painting, focus

void TUiListTable::DoResize()
{
  TUiCustomControl::DoResize();
  const TRect client = GetClientRect();
  const int headerHeight = FHeader->Height();
  // The header leaves the scroll bar's width free at its right. With a client area of 200 by 150,
  // a scroll bar of 16 and a header 20 high, the header is 184 wide and the body 200 by 130.
  FHeader->SetBounds(0, 0, std::max(client.Width() - GetUiScrollWidth(this), 0), headerHeight);
  FBody->SetBounds(0, headerHeight, client.Width(), std::max(client.Height() - headerHeight, 0));
  ModifyReposition();
}

void TUiListTable::DoChangeScale(int M, int D, bool ADpiChange)
{
  TUiCustomControl::DoChangeScale(M, D, ADpiChange);
  // The row height is measured anew from the font and images and not multiplied by M / D.
  UpdateItemHeight();
}

void TUiListTable::CMFontChanged(TLMessage& Message)
{
  TUiCustomControl::CMFontChanged(Message);
  // FBody is null once the destructor has deleted it.
  if (!FBody) return;
  UpdateItemHeight();
  DoResize();
}

void TUiListTable::CMEnabledChanged(TLMessage& Message)
{
  TUiCustomControl::CMEnabledChanged(Message);
  FBody->SetEnabled(Enabled());
  if (FEditor) FEditor->SetEnabled(Enabled());
}

void TUiListTable::DoPaint()
{
  TUiCustomControl::DoPaint();
  const TRect client = GetClientRect();
  const TRect corner = Rect(FHeader->Width(), 0, client.Right, FHeader->Height());
  if (corner.Width() <= 0) return;
  Canvas().Brush().SetColor(FHeader->Color());
  Canvas().Brush().SetStyle(bsSolid);
  Canvas().FillRect(corner);
  // The gap that DoResize leaves beside the header is drawn as an empty header item, so the header
  // seems to run the full width.
  UiDrawHeaderItem(this, Canvas(), corner, nullptr, -1, "", true, 0, false, false, false);
}

void TUiListTable::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  const TPoint p = FBody->ScreenToClient(ClientToScreen(Point(X, Y)));
  const int row = FBody->ItemAtPos(p, true);
  const int col = ColAtX(p.X);
  if (row < 0 || col < 0) return;
  // A click on the current row's cell in the edit column opens the list, and the check box test
  // below is skipped.
  if (col == FModifyColIndex && row == GetItemIndex() && EditorIsList()) {
    static_cast<TUiListTableFloatListEdit*>(FEditor)->Click();
    return;
  }
  bool hasChecked = false;
  if (OnGetHasChecked) OnGetHasChecked(this, row, col, hasChecked);
  // Only the box itself toggles: with the column at 100 and a box 16 wide, X up to 115 counts and
  // 116 does not. The table keeps no check state; the handler changes it, and the repainted row
  // asks for it through OnGetChecked.
  if (hasChecked && p.X - ColLeft(col) < GetUiCheckWidth(this)) {
    if (OnToggleChecked) OnToggleChecked(this, row, col);
    InvalidateItem(row);
  }
}

void TUiListTable::Click()
{
  TUiCustomControl::Click();
  // On the row already being edited the editor stays as it is, with its caret and selection.
  if (GetItemIndex() != FModifyItemIndex) {
    ModifyHide();
    ModifyShow();
  }
}

void TUiListTable::FocusCallback(void*)
{
  // This runs after the event that posted it, so whether the table is enabled and which child can
  // take the focus is decided here afresh.
  if (!Enabled()) return;
  if (FEditor && FEditor->Visible() && FEditor->CanFocus())
    FEditor->SetFocus();
  else if (FBody->CanFocus())
    FBody->SetFocus();
}

void TUiListTable::WMSetFocus(TLMSetFocus& Message)
{
  TUiCustomControl::WMSetFocus(Message);
  // The table itself is just a frame; the focus is passed on to the editor or body after the focus
  // change in progress has finished. During destruction nothing is posted.
  if (!ComponentState().Contains(csDestroying))
    FPostCallbacks->PostCallback(VtMethod<&TUiListTable::FocusCallback>(this));
}

void TUiListTable::DoEnter()
{
  TUiCustomControl::DoEnter();
  TWinControl* focused = Screen->ActiveControl();
  // When the focus already arrived in the body or the editor it is left there.
  if (focused != FBody && (!FEditor || focused != FEditor))
    FPostCallbacks->PostCallback(VtMethod<&TUiListTable::FocusCallback>(this));
}

bool TUiListTable::Focused() { return FBody->Focused(); }

void TUiListTable::SetFocus()
{
  if (FEditor && FEditor->Visible() && FEditor->CanFocus())
    FEditor->SetFocus();
  else
    FBody->SetFocus();
}

void TUiListTable::ClearEvents()
{
  // Without its events the table falls back on its own behaviour: cells parsed from the row text,
  // comparison by the locale, and DeleteItemQueryDefault as the answer to a deletion.
  TUiCustomControl::ClearEvents();
  OnAddItem = {};
  OnCompareItems = {};
  OnDeleteItem = {};
  OnDeleteItemQuery = {};
  OnDeleteItemsQuery = {};
  OnGetCells = {};
  OnGetHasChecked = {};
  OnGetChecked = {};
  OnToggleChecked = {};
  OnGetImageIndex = {};
  OnItemsDeleted = {};
  OnModifyInit = {};
  OnModifyApply = {};
}

// --- Drawing a row

void TUiListTable::DrawItem(int Index, TRect ARect, TOwnerDrawState State)
{
  TCanvas& canvas = FBody->Canvas();
  const TColor fontColor = Font().Color();
  const bool editable = FModifyColIndex >= 0;
  const TColor rowBrush = Index % 2 == 0 ? clMenu : clWindow;
  const bool selected = State.Contains(odSelected);
  TCustomForm* form = GetParentForm(this);
  // The editor's focus counts as the table's own, so the selected row keeps its active colours
  // while a cell is edited.
  const bool active =
      (FBody->Focused() || (FEditor && FEditor->Focused())) && (!form || form->Active());
  const TColor selBrush = active ? clHotLight : clInactiveCaption;
  const TColor selFont = active ? clMenu : clInactiveCaptionText;
  if (editable) {
    canvas.Brush().SetColor(rowBrush);
    canvas.Font().SetColor(fontColor);
  }
  if (selected) {
    canvas.Brush().SetColor(selBrush);
    canvas.Font().SetColor(selFont);
  }
  canvas.Brush().SetStyle(bsSolid);
  TRect fill = ARect;
  if (FModifyColIndex > 0) fill.Right = std::min(fill.Right, ColLeft(FModifyColIndex + 1));
  canvas.FillRect(fill);
  const int colCount = FHeader->ColCount();
  const bool listEditing = EditorIsList() && FEditor->Visible();
  if (colCount == 0) {
    canvas.TextOut(ARect.Left + 2, ARect.Top, Items().Strings(Index));
  } else {
    const TVtStringDynArray cells = GetCells(Index);
    int x = ARect.Left;
    for (int c = 0; c < colCount; ++c) {
      TRect cell = Rect(x, ARect.Top, x + FHeader->GetColVisibleWidth(c), ARect.Bottom);
      x = cell.Right;
      if (editable) {
        // In an editable table the edit column keeps the plain row colours even in the selected
        // row, which sets the editable cell apart.
        const bool selectedCell = selected && c != FModifyColIndex;
        canvas.Brush().SetColor(selectedCell ? selBrush : rowBrush);
        canvas.Font().SetColor(selectedCell ? selFont : fontColor);
      }
      bool hasChecked = false;
      if (OnGetHasChecked) OnGetHasChecked(this, Index, c, hasChecked);
      if (hasChecked) {
        bool checked = false;
        if (OnGetChecked) OnGetChecked(this, Index, c, checked);
        const int w = GetUiCheckWidth(this), h = GetUiCheckHeight(this);
        const int top = cell.Top + (cell.Height() - h) / 2;
        // The box is drawn smaller than the row, so the strip behind it is filled first; cell.Left
        // then moves on and leaves the image and text the rest.
        canvas.FillRect(Rect(cell.Left, cell.Top, cell.Left + w + 2, cell.Bottom));
        UiDrawCheckBox(this, canvas, Rect(cell.Left, top, cell.Left + w, top + h), checked, Enabled(), false, false);
        cell.Left += w + 2;
      }
      if (c == FImageColIndex && FImages) {
        int image = -1;
        if (OnGetImageIndex) OnGetImageIndex(this, Index, image);
        const TScaledImageListResolution res = ResolutionForControl(*FImages, FBody);
        canvas.FillRect(Rect(cell.Left, cell.Top, cell.Left + res.Width() + 4, cell.Bottom));
        if (image >= 0) res.Draw(canvas, cell.Left + 4, cell.Top + (cell.Height() - res.Height()) / 2, image, Enabled());
        // The room is reserved even when the row has no image (-1), so the texts of the column
        // stay aligned.
        cell.Left += res.Width() + 4;
      }
      canvas.FillRect(cell);
      TRect text = cell;
      text.Left += 6;
      if (editable && FVertLines) text.Right -= 2;
      // The text under an open list editor is left out; for a text edit the cell is drawn as
      // usual.
      if (!(listEditing && c == FModifyColIndex && Index == GetItemIndex()))
        UiFitToCell(canvas, text, cells[c], taLeftJustify, taVerticalCenter);
    }
  }
  // The current row was changed past the table's SetItemIndex, and the editor still stands on the
  // old one. Moving controls in the middle of painting is avoided by posting it. Afterwards both
  // indexes agree or the editor is hidden, so this does not repeat.
  if (listEditing && GetItemIndex() != FModifyItemIndex) {
    FPostCallbacks->PostCallback([this] {
      ModifyHide();
      ModifyShow();
    });
  }
  if (FHorizLines || FVertLines) {
    const TColor pen = canvas.Pen().Color();
    canvas.Pen().SetColor(clFaintLine);
    if (FHorizLines) {
      canvas.MoveTo(ARect.Left, ARect.Bottom - 1);
      canvas.LineTo(ARect.Right, ARect.Bottom - 1);
    }
    if (FVertLines) {
      // Starting at -1 puts each line on the last pixel of its column: widths 50 and 30 give lines
      // at 49 and 79.
      int x = -1;
      for (int c = 0; c < colCount; ++c) {
        x += FHeader->GetColVisibleWidth(c);
        canvas.MoveTo(x, ARect.Top - 1);
        canvas.LineTo(x, ARect.Bottom);
      }
    }
    canvas.Pen().SetColor(pen);
  }
}

// --- Designs

std::string TUiListTable::ColCaptionsText() const
{
  std::string text;
  for (int i = 0; i < FHeader->ColCount(); ++i) text += FHeader->GetColText(i) + '\n';
  return text;
}

// One line per column, ended by CR, LF or CR LF. "A", LF, LF, "C" gives "A", an empty caption and
// "C". Surplus lines are ignored, and columns without a line keep their captions.
void TUiListTable::SetColCaptionsText(const std::string& Value)
{
  std::size_t pos = 0;
  for (int i = 0; i < FHeader->ColCount() && pos < Value.size(); ++i) {
    std::size_t end = Value.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = Value.size();
    FHeader->SetColText(i, Value.substr(pos, end - pos));
    pos = end;
    if (pos < Value.size() && Value[pos] == '\r') ++pos;
    if (pos < Value.size() && Value[pos] == '\n') ++pos;
  }
}

namespace {

// Whether the columns differ from those of Ancestor (a table), or, without
// one, whether there are any.
bool ColsDiffer(const TUiListTable& Table, TPersistent* Ancestor)
{
  // A missing ancestor and one of another class both give null here.
  const auto* other = dynamic_cast<const TUiListTable*>(Ancestor);
  if (!other) return Table.Cols().Count() > 0;
  if (other->Cols().Count() != Table.Cols().Count()) return true;
  for (int i = 0; i < Table.Cols().Count(); ++i)
    if (other->Cols().Strings(i) != Table.Cols().Strings(i)) return true;
  return false;
}

void WriteList(TWriter& W, const std::vector<std::string>& Items)
{
  W.WriteListBegin();
  for (const std::string& item : Items) W.WriteString(item);
  W.WriteListEnd();
}

std::vector<std::string> ReadList(TReader& R)
{
  std::vector<std::string> items;
  R.ReadListBegin();
  while (!R.EndOfList()) items.push_back(R.ReadString());
  R.ReadListEnd();
  return items;
}

void DefineUiListTable(TUiListTable& T, TFiler& Filer)
{
  // Default decides only whether the value is written. It has to match what a new table starts
  // with, because a value left out is not set on reading.
  const auto flag = [&Filer](const char* Name, bool Value, bool Default, auto Set) {
    Filer.DefineProperty(
        Name, [Set](TReader& R) { Set(R.ReadBoolean()); }, [Value](TWriter& W) { W.WriteBoolean(Value); },
        Value != Default);
  };
  const auto number = [&Filer](const char* Name, int Value, int Default, auto Set) {
    Filer.DefineProperty(
        Name, [Set](TReader& R) { Set(static_cast<int>(R.ReadInteger())); },
        [Value](TWriter& W) { W.WriteInteger(Value); }, Value != Default);
  };
  flag("AllowColResize", T.AllowColResize(), false, [&T](bool V) { T.SetAllowColResize(V); });
  flag("AllowSort", T.AllowSort(), false, [&T](bool V) { T.SetAllowSort(V); });
  flag("DeleteItemQueryDefault", T.DeleteItemQueryDefault, false, [&T](bool V) { T.DeleteItemQueryDefault = V; });
  flag("ExtendedSelect", T.ExtendedSelect(), true, [&T](bool V) { T.SetExtendedSelect(V); });
  flag("FreeOnDelete", T.FreeOnDelete, false, [&T](bool V) { T.FreeOnDelete = V; });
  flag("HorizLines", T.HorizLines(), false, [&T](bool V) { T.SetHorizLines(V); });
  number("ImageColIndex", T.ImageColIndex(), 0, [&T](int V) { T.SetImageColIndex(V); });
  number("ModifyColIndex", T.ModifyColIndex(), -1, [&T](int V) { T.SetModifyColIndex(V); });
  flag("MultiSelect", T.MultiSelect(), false, [&T](bool V) { T.SetMultiSelect(V); });
  flag("VertLines", T.VertLines(), false, [&T](bool V) { T.SetVertLines(V); });
  flag("WantReturns", T.WantReturns, false, [&T](bool V) { T.WantReturns = V; });
  // Worked out once for both parts below, so widths and captions are written together or not at
  // all.
  const bool hasCols = ColsDiffer(T, Filer.Ancestor);
  Filer.DefineObject("Cols", [&T, hasCols](TFiler& Nested) {
    TUiSpeedHeader& header = T.Header();
    Nested.DefineProperty(
        "Data",
        [&T](TReader& R) {
          const std::vector<std::string> widths = ReadList(R);
          T.Cols().BeginUpdate();
          const auto end = VtOnScopeExit([&] { T.Cols().EndUpdate(); });
          T.Cols().Clear();
          // Data creates the columns, with an empty width for a variable one. It has to be read
          // before Strings, which only gives captions to columns that exist.
          for (const std::string& width : widths) T.Cols().Add(VtFieldsToStr({"", width}));
        },
        [&header](TWriter& W) {
          std::vector<std::string> widths;
          for (int i = 0; i < header.ColCount(); ++i)
            widths.push_back(header.GetColIsVariable(i) ? std::string() : std::to_string(header.GetColWidth(i)));
          WriteList(W, widths);
        },
        hasCols);
    Nested.DefineProperty(
        "Strings",
        [&header](TReader& R) {
          const std::vector<std::string> captions = ReadList(R);
          for (int i = 0; i < header.ColCount() && i < static_cast<int>(captions.size()); ++i)
            header.SetColText(i, captions[i]);
        },
        [&header](TWriter& W) {
          std::vector<std::string> captions;
          for (int i = 0; i < header.ColCount(); ++i) captions.push_back(header.GetColText(i));
          WriteList(W, captions);
        },
        hasCols);
  });
  Filer.DefineObject("Items", [&T](TFiler& Nested) {
    Nested.DefineProperty(
        "Strings",
        [&T](TReader& R) {
          const std::vector<std::string> rows = ReadList(R);
          T.Items().BeginUpdate();
          const auto end = VtOnScopeExit([&] { T.Items().EndUpdate(); });
          T.Items().Clear();
          // Rows are stored and read as their raw text, quotes and tabs included; they are split
          // into cells later, when they are drawn.
          for (const std::string& row : rows) T.Items().Add(row);
        },
        [&T](TWriter& W) {
          std::vector<std::string> rows;
          for (int i = 0; i < T.Items().Count(); ++i) rows.push_back(T.Items().Strings(i));
          WriteList(W, rows);
        },
        T.Items().Count() > 0);
  });
}

}  // namespace

void UiListTableInitialize()
{
  // Ties the properties above and the class name to TUiListTable, so that designs can create the
  // table by name and read its properties.
  RegisterPropertiesOf<TUiListTable>(DefineUiListTable);
  UiRegisterControlClass<TUiListTable>("TUiListTable");
}
