/*
 * Keeps an on-screen list in step with the list of items that a page hands in by reference, in two
 * variants: a table whose rows are blank and draw from that list, and a list box that holds a copy
 * of each text. Both variants funnel New, Edit and Clone into Run, which tells adding from editing
 * by comparing the target index with the item count, and funnel Control+arrow keys and drops into
 * MoveRow, which checks the range. The item list is changed first, then the control, then the
 * page's Changed callback is called. The item list must outlive both objects, and row numbers must
 * match item indexes throughout.
 */
#include "FrameRuleTable.h"

#include "DvImageNames.h"
#include "DvImages.h"
#include "UiButtons.h"
#include "UiImgList.h"
#include "UiListBox.h"
#include "UiListTable.h"
#include "UiUtils.h"
#include "VtPersistentList.h"

#include <algorithm>
#include <utility>

namespace {

// A glyph button of a rule list's row, placed at X (which moves on).
TUiSpeedButton* RuleButton(TWinControl* Page, const std::string& Name, const TVtResourceString& Hint,
                           const char* Key, int Image, TNotifyEvent Click, int& X)
{
  auto* b = new TUiSpeedButton(Page);
  b->SetName(Name);
  b->SetBounds(X, 316, 24, 24);
  // X is a reference, so successive calls set the buttons side by side: starting from 8, the next
  // ones land at 32, 56 and 80.
  X += 24;
  if (ImageManager) b->SetImages(ImageManager->MainImages);
  b->SetImageIndex(Image);
  const std::string hint = VtLoadResString(Hint);
  // With a key the hint reads like "New (Insert)"; a null Key leaves the bare text.
  b->SetHint(Key ? hint + " (" + Key + ")" : hint);
  b->SetShowHint(true);
  b->OnClick = Click;
  b->SetParent(Page);
  return b;
}

// The buttons' row ending at Bottom, from Left; the top of the row.
int PlaceRuleButtons(std::initializer_list<TUiSpeedButton*> Buttons, int Left, int Bottom)
{
  // The height comes from the first button, so that one must not be null. Later entries may be
  // null and leave no gap. With Bottom 340 and 24-pixel buttons the row starts at 316.
  const int top = Bottom - (*Buttons.begin())->Height();
  int x = Left;
  for (TUiSpeedButton* b : Buttons)
    if (b) {
      b->SetLeft(x);
      b->SetTop(top);
      x += b->Width();
    }
  return top;
}

}  // namespace

TRuleTable::TRuleTable(TWinControl* Page, const std::string& Prefix, TVtPersistentObjList& Working,
                       const std::vector<std::string>& Cols, int ImageCol, bool WithClone, TEvents Events)
    : TComponent(Page), FWorking(Working), FEvents(std::move(Events))
{
  Table = new TUiListTable(Page);
  Table->SetName(Prefix + "Table");
  Table->SetBounds(8, 8, 408, 300);
  for (const std::string& col : Cols) Table->Cols().Add(col);
  // A negative ImageCol leaves the table without images and without the image callback.
  if (ImageCol >= 0) {
    Table->SetImageColIndex(ImageCol);
    Table->OnGetImageIndex = VtMethod<&TRuleTable::TableGetImageIndex>(this);
    if (ImageManager) Table->SetImages(ImageManager->MainImages);
  }
  Table->DeleteItemQueryDefault = true;
  Table->OnGetCells = VtMethod<&TRuleTable::TableGetCells>(this);
  Table->OnDeleteItem = VtMethod<&TRuleTable::TableDeleteItem>(this);
  Table->OnItemsDeleted = VtMethod<&TRuleTable::TableItemsDeleted>(this);
  Table->OnAddItem = VtMethod<&TRuleTable::TableAddItem>(this);
  Table->OnDblClick = VtMethod<&TRuleTable::TableDblClick>(this);
  Table->OnClick = VtMethod<&TRuleTable::TableClick>(this);
  Table->OnKeyDown = VtMethod<&TRuleTable::TableKeyDown>(this);
  // The same handler serves the table and its body, so the shortcuts work whichever of the two
  // receives the key.
  Table->Body().OnKeyDown = VtMethod<&TRuleTable::TableKeyDown>(this);
  Table->Body().SetDragMode(dmAutomatic);
  Table->Body().OnDragOver = VtMethod<&TRuleTable::TableDragOver>(this);
  Table->OnDragDrop = VtMethod<&TRuleTable::TableDragDrop>(this);
  Table->SetParent(Page);

  int x = 8;
  NewBtn = RuleButton(Page, Prefix + "NewBtn", SRuleTableNew, "Insert", imgListAdd, VtMethod<&TRuleTable::NewClick>(this), x);
  DeleteBtn = RuleButton(Page, Prefix + "DeleteBtn", SRuleTableDelete, "Delete", imgListDelete,
                         VtMethod<&TRuleTable::DeleteClick>(this), x);
  EditBtn = RuleButton(Page, Prefix + "EditBtn", SRuleTableEdit, "F2", imgListEdit, VtMethod<&TRuleTable::EditClick>(this), x);
  if (WithClone)
    CloneBtn = RuleButton(Page, Prefix + "CloneBtn", SRuleTableClone, nullptr, imgListClone,
                          VtMethod<&TRuleTable::CloneClick>(this), x);
}

void TRuleTable::Reset()
{
  TStrings& items = Table->Items();
  items.Clear();
  // The rows are empty strings because only their number matters; TableGetCells fetches the
  // content by row index.
  for (int i = 0; i < FWorking.Count(); ++i) items.Add({});
  if (FWorking.Count() > 0) Table->SetItemIndex(0);
}

void TRuleTable::EnableControls()
{
  const bool selected = Table->GetItemIndex() >= 0;
  // CloneBtn is null when the table was made without Clone.
  for (TUiSpeedButton* b : {DeleteBtn, EditBtn, CloneBtn})
    if (b) b->SetEnabled(selected);
}

void TRuleTable::Place(int Left, int Top, int Width, int Bottom)
{
  const int top = PlaceRuleButtons({NewBtn, DeleteBtn, EditBtn, CloneBtn}, Left, Bottom);
  // Unscaled, a row top of 316 and Top 8 give 316 - 8 - 8 = 300 pixels. The lower limit of 1 keeps
  // the size positive on a page too small for the table.
  Table->SetBounds(Left, Top, std::max(1, Width), std::max(1, top - ScaleValue(Table, 8) - Top));
}

void TRuleTable::TableGetCells(void* /*Sender*/, int Index, TVtStringDynArray& Cells)
{
  // Cells gets one blank string per column first, so the callback can assign by column index, and
  // an index outside the working list shows as an empty row.
  Cells.assign(static_cast<std::size_t>(Table->Cols().Count()), {});
  if (Index >= 0 && Index < FWorking.Count() && FEvents.GetCells) FEvents.GetCells(Index, Cells);
}

void TRuleTable::TableGetImageIndex(void* /*Sender*/, int Index, int& ImageIndex)
{
  if (Index >= 0 && Index < FWorking.Count() && FEvents.GetImageIndex) FEvents.GetImageIndex(Index, ImageIndex);
}

void TRuleTable::Refocus()
{
  if (Table->CanFocus()) Table->SetFocus();
}

void TRuleTable::Run(int Source, int Target)
{
  if (!FEvents.RunDialog) return;
  // Decided before the dialog opens, because an accepted new item makes the list longer. With 3
  // items New passes target 3; afterwards the count is 4 and the comparison would take the
  // addition for an edit. The callback captures this object, which must still exist when the
  // dialog ends.
  const bool adding = Target == FWorking.Count();
  FEvents.RunDialog(Source, Target, [this, adding, Target](bool Ok) {
    if (Ok) {
      if (adding) {
        Table->Items().Add({});
        Table->SetItemIndex(Target);
      } else {
        // An edit leaves the row count alone, so redrawing the row is enough to show the new
        // cells.
        Table->InvalidateItem(Target);
      }
      if (FEvents.Changed) FEvents.Changed();
    }
    Refocus();
  });
}

void TRuleTable::NewClick(void* /*Sender*/) { Run(-1, FWorking.Count()); }

void TRuleTable::CloneClick(void* /*Sender*/)
{
  if (const int index = Table->GetItemIndex(); index >= 0) Run(index, FWorking.Count());
}

void TRuleTable::EditClick(void* /*Sender*/)
{
  if (const int index = Table->GetItemIndex(); index >= 0) Run(index, index);
}

void TRuleTable::DeleteClick(void* /*Sender*/)
{
  // The items themselves leave the working list in TableDeleteItem, which the table calls back.
  Table->DeleteSelected();
  Refocus();
}

void TRuleTable::TableAddItem(void* Sender) { NewClick(Sender); }
void TRuleTable::TableDblClick(void* Sender) { EditClick(Sender); }

void TRuleTable::TableClick(void* /*Sender*/)
{
  EnableControls();
}

void TRuleTable::TableDeleteItem(void* /*Sender*/, int Index)
{
  if (Index >= 0 && Index < FWorking.Count()) {
    FWorking.Delete(Index);
    // Counted so that TableItemsDeleted reports the whole batch once: three deleted rows cause a
    // single Changed call, and no deleted row causes none.
    ++FDeleted;
  }
}

void TRuleTable::TableItemsDeleted(void* /*Sender*/)
{
  if (FDeleted > 0 && FEvents.Changed) FEvents.Changed();
  FDeleted = 0;
  Refocus();
}

void TRuleTable::MoveRow(int From, int To)
{
  const int count = FWorking.Count();
  // Callers pass unchecked indexes and rely on this test: Control+Up on the first row asks for -1,
  // and without a selection From is -1.
  if (From < 0 || From >= count || To < 0 || To >= count || From == To) return;
  FWorking.Move(From, To);
  // The rows are all alike: the cells come from the list.
  Table->SetItemIndex(To);
  // Every row between From and To now shows a different item, so the whole table is redrawn.
  Table->Invalidate();
  if (FEvents.Changed) FEvents.Changed();
}

void TRuleTable::TableKeyDown(void* /*Sender*/, std::uint16_t& Key, TShiftState Shift)
{
  const int index = Table->GetItemIndex();
  if (Shift == TShiftState{ssCtrl} && (Key == VK_UP || Key == VK_DOWN)) {
    const int to = Key == VK_UP ? index - 1 : index + 1;
    // The key is consumed even when the move is refused at either end, so the table does not also
    // act on it.
    Key = 0;
    MoveRow(index, to);
    return;
  }
  // VK_F1 + 1 is F2. The button's enabled state decides whether editing is possible, so the key
  // follows EnableControls.
  if (Key == VK_F1 + 1 && Shift.Empty() && EditBtn->Enabled()) {
    Key = 0;
    EditClick(nullptr);
  }
}

void TRuleTable::TableDragOver(void* /*Sender*/, void* Source, int /*X*/, int /*Y*/, TDragState /*State*/,
                               bool& Accept)
{
  Accept = Source == Table;
}

void TRuleTable::TableDragDrop(void* /*Sender*/, void* Source, int X, int Y)
{
  if (Source != Table) return;
  const int from = Table->GetItemIndex();
  int to = Table->ItemAtPos({X, Y}, true);
  // A drop that hits no row counts as a drop on the last one: with 5 items, dragging row 1 below
  // the rows calls MoveRow(1, 4).
  if (to < 0) to = FWorking.Count() - 1;
  MoveRow(from, to);
}

// ---------------------------------------------------------------------------
// TRuleList

TRuleList::TRuleList(TWinControl* Page, const std::string& Prefix, TVtPersistentObjList& Working, bool WithMove,
                     TEvents Events)
    : TComponent(Page), FWorking(Working), FEvents(std::move(Events))
{
  List = new TUiListBox(Page);
  List->SetName(Prefix + "ListBox");
  List->SetBounds(8, 8, 408, 300);
  List->OnClick = VtMethod<&TRuleList::ListClick>(this);
  List->OnDblClick = VtMethod<&TRuleList::EditClick>(this);
  List->OnKeyDown = VtMethod<&TRuleList::ListKeyDown>(this);
  List->SetDragMode(dmAutomatic);
  List->OnDragOver = VtMethod<&TRuleList::ListDragOver>(this);
  List->OnDragDrop = VtMethod<&TRuleList::ListDragDrop>(this);
  List->SetParent(Page);
  int x = 8;
  NewBtn = RuleButton(Page, Prefix + "NewBtn", SRuleTableNew, "Insert", imgListAdd, VtMethod<&TRuleList::NewClick>(this), x);
  DeleteBtn = RuleButton(Page, Prefix + "DeleteBtn", SRuleTableDelete, "Delete", imgListDelete,
                         VtMethod<&TRuleList::DeleteClick>(this), x);
  EditBtn = RuleButton(Page, Prefix + "EditBtn", SRuleTableEdit, "F2", imgListEdit, VtMethod<&TRuleList::EditClick>(this), x);
  CloneBtn = RuleButton(Page, Prefix + "CloneBtn", SRuleTableClone, nullptr, imgListClone,
                        VtMethod<&TRuleList::CloneClick>(this), x);
  if (WithMove) {
    UpBtn = RuleButton(Page, Prefix + "UpBtn", SRuleTableUp, "Ctrl+Up", imgUp, VtMethod<&TRuleList::UpClick>(this), x);
    DownBtn =
        RuleButton(Page, Prefix + "DownBtn", SRuleTableDown, "Ctrl+Down", imgDown, VtMethod<&TRuleList::DownClick>(this), x);
  }
}

void TRuleList::Reset()
{
  TStrings& items = List->Items();
  items.Clear();
  // The list box stores the texts themselves, so each later change to an item must also be written
  // to its row, as Run, DeleteClick and MoveRow do.
  for (int i = 0; i < FWorking.Count(); ++i) items.Add(FEvents.GetText ? FEvents.GetText(i) : std::string());
  if (FWorking.Count() > 0) List->SetItemIndex(0);
}

void TRuleList::EnableControls()
{
  const int index = List->ItemIndex();
  // These three buttons are made in every case and need no null check, unlike the two move
  // buttons.
  for (TUiSpeedButton* b : {DeleteBtn, EditBtn, CloneBtn}) b->SetEnabled(index >= 0);
  if (UpBtn) UpBtn->SetEnabled(index > 0);
  if (DownBtn) DownBtn->SetEnabled(index >= 0 && index < List->Items().Count() - 1);
}

void TRuleList::Place(int Left, int Top, int Width, int Bottom)
{
  const int top = PlaceRuleButtons({NewBtn, DeleteBtn, EditBtn, CloneBtn, UpBtn, DownBtn}, Left, Bottom);
  List->SetBounds(Left, Top, std::max(1, Width), std::max(1, top - ScaleValue(List, 8) - Top));
}

void TRuleList::Refocus()
{
  if (List->CanFocus()) List->SetFocus();
}

void TRuleList::Run(int Source, int Target)
{
  if (!FEvents.RunDialog) return;
  const bool adding = Target == FWorking.Count();
  FEvents.RunDialog(Source, Target, [this, adding, Target](bool Ok) {
    // The target must exist in the working list before its text is asked for; an accepted dialog
    // that added nothing changes no row.
    if (Ok && Target < FWorking.Count()) {
      const std::string text = FEvents.GetText ? FEvents.GetText(Target) : std::string();
      if (adding) List->Items().Add(text);
      else List->Items().SetStrings(Target, text);
      List->SetItemIndex(Target);
      if (FEvents.Changed) FEvents.Changed();
    }
    // Runs after a cancelled dialog too, so the buttons match the selection either way.
    EnableControls();
    Refocus();
  });
}

void TRuleList::NewClick(void* /*Sender*/) { Run(-1, FWorking.Count()); }

void TRuleList::EditClick(void* /*Sender*/)
{
  if (const int i = List->ItemIndex(); i >= 0) Run(i, i);
}

void TRuleList::CloneClick(void* /*Sender*/)
{
  if (const int i = List->ItemIndex(); i >= 0) Run(i, FWorking.Count());
}

void TRuleList::DeleteClick(void* /*Sender*/)
{
  const int i = List->ItemIndex();
  if (i < 0 || i >= FWorking.Count()) return;
  FWorking.Delete(i);
  List->Items().Delete(i);
  // Selects the item that moved up into the gap, or the new last one: deleting index 2 of 3 gives
  // min(2, 1) = 1. Deleting the only item gives -1, no selection, and EnableControls then disables
  // the buttons that need one.
  List->SetItemIndex(std::min(i, List->Items().Count() - 1));
  if (FEvents.Changed) FEvents.Changed();
  EnableControls();
  Refocus();
}

void TRuleList::MoveRow(int From, int To)
{
  const int count = FWorking.Count();
  if (From < 0 || From >= count || To < 0 || To >= count || From == To) return;
  FWorking.Move(From, To);
  TStrings& items = List->Items();
  // The text is copied before its row is deleted. To is the final position, counted after the
  // removal: moving 0 to 2 in A B C D leaves B C D, then B C A D.
  const std::string text = items.Strings(From);
  items.Delete(From);
  items.Insert(To, text);
  List->SetItemIndex(To);
  if (FEvents.Changed) FEvents.Changed();
  EnableControls();
}

void TRuleList::UpClick(void* /*Sender*/)
{
  const int i = List->ItemIndex();
  MoveRow(i, i - 1);
}

void TRuleList::DownClick(void* /*Sender*/)
{
  const int i = List->ItemIndex();
  MoveRow(i, i + 1);
}

void TRuleList::ListClick(void* /*Sender*/) { EnableControls(); }

void TRuleList::ListKeyDown(void* /*Sender*/, std::uint16_t& Key, TShiftState Shift)
{
  if (Shift == TShiftState{ssCtrl} && (Key == VK_UP || Key == VK_DOWN)) {
    // Remembered first, because Key is a reference and is cleared on the next line.
    const bool up = Key == VK_UP;
    Key = 0;
    // Called directly rather than through the buttons, so the keys also move items in a list made
    // without move buttons.
    if (up) UpClick(nullptr);
    else DownClick(nullptr);
    return;
  }
  if (!Shift.Empty()) return;
  TUiSpeedButton* button = Key == VK_INSERT ? NewBtn : Key == VK_DELETE ? DeleteBtn : Key == VK_F1 + 1 ? EditBtn : nullptr;
  // A disabled button leaves Key untouched, so the key goes on to the list box's own handling.
  if (button && button->Enabled()) {
    Key = 0;
    button->Click();
  }
}

void TRuleList::ListDragOver(void* /*Sender*/, void* Source, int /*X*/, int /*Y*/, TDragState /*State*/, bool& Accept)
{
  Accept = Source == List;
}

void TRuleList::ListDragDrop(void* /*Sender*/, void* Source, int X, int Y)
{
  if (Source != List) return;
  int to = List->ItemAtPos({X, Y}, true);
  // As in the table, a drop past the rows means the last position; in an empty list this gives -1,
  // which MoveRow refuses.
  if (to < 0) to = FWorking.Count() - 1;
  MoveRow(List->ItemIndex(), to);
}
