// The event-fed table grid.
#include "UiVirtualTableView.h"

#include <algorithm>

namespace {

// The starting width applies when no handler answers; the minimum applies to every answer.
constexpr int VirtualColWidth = 50;
constexpr int VirtualMinColWidth = 15;

}  // namespace

TUiVirtualTableView::TUiVirtualTableView(TComponent* AOwner) : TUiTableEditor(AOwner, 0, false)
{
  SetBorderKind(bkFlat);
  SetScrollBars(ssVertical);
  SetShowItemNum(true);
  SetTabStop(true);
}

void TUiVirtualTableView::ColDetectSize(int ACol)
{
  if (OnColDetectSize) OnColDetectSize(this, ACol);
}

void TUiVirtualTableView::DrawCellPrep(const TVtInteger2Pos& ACell)
{
  // The base class prepares the cell first, so a handler can change what it has set.
  TUiTableEditor::DrawCellPrep(ACell);
  if (OnDrawCellPrep) OnDrawCellPrep(this, ACell);
}

std::string TUiVirtualTableView::GetCellStr(const TVtInteger2Pos& ACell)
{
  std::string s;
  // Without a handler the cell is empty text; the base class is not asked.
  if (OnGetCellStr) OnGetCellStr(this, ACell, s);
  return s;
}

std::string TUiVirtualTableView::GetColName(int ACol)
{
  std::string s = TUiTableEditor::GetColName(ACol);
  if (OnGetColName) OnGetColName(this, ACol, s);
  return s;
}

int TUiVirtualTableView::GetColWidth(int ACol)
{
  int width = VirtualColWidth;
  if (OnGetColWidth) OnGetColWidth(this, ACol, width);
  // The limit comes after the event, so a handler that answers 4 still yields 15.
  return std::max(VirtualMinColWidth, width);
}

int TUiVirtualTableView::GetGutterImageIndex(int AItem)
{
  int index = -1;
  if (OnGetGutterImageIndex) OnGetGutterImageIndex(this, AItem, index);
  return index;
}

int TUiVirtualTableView::GetItemNum(int AItem)
{
  int num = TUiTableEditor::GetItemNum(AItem);
  if (OnGetItemNum) OnGetItemNum(this, AItem, num);
  return num;
}

void TUiVirtualTableView::NotifyEx(TUiTableChangedNeed ANeed)
{
  // Other kinds of change raise no event, and the base class is not called for any of them.
  if (ANeed == needSel && OnChanged) OnChanged(this);
}

void TUiVirtualTableView::SetColWidth(int ACol, int AWidth)
{
  // Nothing is stored here. A new width shows only if the handler keeps it and OnGetColWidth
  // reports it later.
  if (OnSetColWidth) OnSetColWidth(this, ACol, AWidth);
}
