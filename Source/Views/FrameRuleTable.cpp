#include "FrameRuleTable.h"

#include "DvImageNames.h"
#include "DvImages.h"
#include "UiButtons.h"
#include "UiImgList.h"
#include "UiListTable.h"
#include "UiUtils.h"
#include "VtPersistentList.h"

#include <algorithm>
#include <utility>

TRuleTable::TRuleTable(TWinControl* Page, const std::string& Prefix, TVtPersistentObjList& Working,
                       const std::vector<std::string>& Cols, int ImageCol, bool WithClone, TEvents Events)
    : TComponent(Page), FWorking(Working), FEvents(std::move(Events))
{
  Table = new TUiListTable(Page);
  Table->SetName(Prefix + "Table");
  Table->SetBounds(8, 8, 408, 300);
  for (const std::string& col : Cols) Table->Cols().Add(col);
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
  Table->Body().OnKeyDown = VtMethod<&TRuleTable::TableKeyDown>(this);
  Table->Body().SetDragMode(dmAutomatic);
  Table->Body().OnDragOver = VtMethod<&TRuleTable::TableDragOver>(this);
  Table->OnDragDrop = VtMethod<&TRuleTable::TableDragDrop>(this);
  Table->SetParent(Page);

  int x = 8;
  const auto button = [&](const char* Name, const TVtResourceString& Hint, const char* Key, int Image,
                          TNotifyEvent Click) {
    auto* b = new TUiSpeedButton(Page);
    b->SetName(Prefix + Name);
    b->SetBounds(x, 316, 24, 24);
    x += 24;
    if (ImageManager) b->SetImages(ImageManager->MainImages);
    b->SetImageIndex(Image);
    const std::string hint = VtLoadResString(Hint);
    b->SetHint(Key ? hint + " (" + Key + ")" : hint);
    b->SetShowHint(true);
    b->OnClick = Click;
    b->SetParent(Page);
    return b;
  };
  NewBtn = button("NewBtn", SRuleTableNew, "Insert", imgListAdd, VtMethod<&TRuleTable::NewClick>(this));
  DeleteBtn = button("DeleteBtn", SRuleTableDelete, "Delete", imgListDelete, VtMethod<&TRuleTable::DeleteClick>(this));
  EditBtn = button("EditBtn", SRuleTableEdit, "F2", imgListEdit, VtMethod<&TRuleTable::EditClick>(this));
  if (WithClone)
    CloneBtn = button("CloneBtn", SRuleTableClone, nullptr, imgListClone, VtMethod<&TRuleTable::CloneClick>(this));
}

void TRuleTable::Reset()
{
  TStrings& items = Table->Items();
  items.Clear();
  for (int i = 0; i < FWorking.Count(); ++i) items.Add({});
  if (FWorking.Count() > 0) Table->SetItemIndex(0);
}

void TRuleTable::EnableControls()
{
  const bool selected = Table->GetItemIndex() >= 0;
  for (TUiSpeedButton* b : {DeleteBtn, EditBtn, CloneBtn})
    if (b) b->SetEnabled(selected);
}

void TRuleTable::Place(int Left, int Top, int Width, int Bottom)
{
  const int gap = ScaleValue(Table, 8);
  const int top = Bottom - NewBtn->Height();
  int x = Left;
  for (TUiSpeedButton* b : {NewBtn, DeleteBtn, EditBtn, CloneBtn})
    if (b) {
      b->SetLeft(x);
      b->SetTop(top);
      x += b->Width();
    }
  Table->SetBounds(Left, Top, std::max(1, Width), std::max(1, top - gap - Top));
}

void TRuleTable::TableGetCells(void* /*Sender*/, int Index, TVtStringDynArray& Cells)
{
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
  const bool adding = Target == FWorking.Count();
  FEvents.RunDialog(Source, Target, [this, adding, Target](bool Ok) {
    if (Ok) {
      if (adding) {
        Table->Items().Add({});
        Table->SetItemIndex(Target);
      } else {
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
  if (From < 0 || From >= count || To < 0 || To >= count || From == To) return;
  FWorking.Move(From, To);
  // The rows are all alike: the cells come from the list.
  Table->SetItemIndex(To);
  Table->Invalidate();
  if (FEvents.Changed) FEvents.Changed();
}

void TRuleTable::TableKeyDown(void* /*Sender*/, std::uint16_t& Key, TShiftState Shift)
{
  const int index = Table->GetItemIndex();
  if (Shift == TShiftState{ssCtrl} && (Key == VK_UP || Key == VK_DOWN)) {
    const int to = Key == VK_UP ? index - 1 : index + 1;
    Key = 0;
    MoveRow(index, to);
    return;
  }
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
  if (to < 0) to = FWorking.Count() - 1;
  MoveRow(from, to);
}
