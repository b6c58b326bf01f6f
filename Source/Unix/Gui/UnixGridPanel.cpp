/*
 * Lays out child controls in a grid of rows and columns whose sizes are absolute, a percentage or
 * automatic. A child joining the panel gets an entry in the control collection, which finds it a
 * free cell and adds a row or column when the expand style allows. Changes to rows, columns or
 * entries reach CellsChanged, which marks the sizes stale and asks for a realign; AlignControls
 * then recomputes the sizes and puts each control into its cell. Deleting an entry can delete its
 * control, so code that only detaches a control clears the entry's pointer first. The collections
 * call back into the panel, so it raises FGridDestroying before it frees them.
 */
#include "UnixGridPanel.h"

#include "LclControls.h"
#include "LclMessages.h"
#include "VtClasses.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtSysUtils.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace {

[[noreturn]] void RaiseFixedSize()
{
  throw EGridPanelException("Cannot add columns or rows while expand style is fixed size");
}

[[noreturn]] void RaiseColumnIndex(int Index)
{
  throw EGridPanelException(Format("Column index, %d, out of bounds", {Index}));
}

[[noreturn]] void RaiseRowIndex(int Index)
{
  throw EGridPanelException(Format("Row index, %d, out of bounds", {Index}));
}

// Both ranges are inclusive: column 1 with span 2 covers columns 1 and 2. An entry still at column
// -1 with span 1 covers no real cell, which the placing of new entries relies on.
bool Covers(const TControlItem& Item, int AColumn, int ARow)
{
  return Item.Column() <= AColumn && AColumn <= Item.Column() + Item.ColumnSpan() - 1 && Item.Row() <= ARow &&
         ARow <= Item.Row() + Item.RowSpan() - 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Border spacing as margins

int GetExplicitWidth(const TControl* AControl)
{
  // Measures the base bounds, not the current ones, so a control squeezed by a small cell still
  // reports the size it wants. Around counts on both sides: base width 80, Left 3, Right 5 and
  // Around 2 give 92.
  const TControlBorderSpacing& sp = AControl->BorderSpacing();
  return AControl->BaseBounds().Width() + sp.Left() + sp.Right() + 2 * sp.Around();
}

int GetExplicitHeight(const TControl* AControl)
{
  const TControlBorderSpacing& sp = AControl->BorderSpacing();
  return AControl->BaseBounds().Height() + sp.Top() + sp.Bottom() + 2 * sp.Around();
}

// The rectangle passed in includes the border spacing, which is taken off here: the counterpart of
// GetExplicitWidth and GetExplicitHeight, which add it.
void SetControlBounds(TControl* AControl, int ALeft, int ATop, int AWidth, int AHeight)
{
  const TControlBorderSpacing& sp = AControl->BorderSpacing();
  const int l = sp.GetSpace(akLeft), t = sp.GetSpace(akTop), r = sp.GetSpace(akRight), b = sp.GetSpace(akBottom);
  AControl->SetBoundsKeepBase(ALeft + l, ATop + t, AWidth - l - r, AHeight - t - b);
}

void SetControlBounds(TControl* AControl, const TRect& ARect)
{
  SetControlBounds(AControl, ARect.Left, ARect.Top, ARect.Width(), ARect.Height());
}

// ---------------------------------------------------------------------------
// TCellItem

void TCellItem::SetSizeStyle(TSizeStyle Value)
{
  if (FSizeStyle == Value) return;
  FSizeStyle = Value;
  Changed(false);
}

void TCellItem::SetValue(double Value)
{
  // An absolute value keeps its whole pixels: 10.7 twice is one change.
  const double stored = FSizeStyle == ssAbsolute ? std::trunc(Value) : Value;
  if (stored == FValue) return;
  // An absolute cell gets its size here because RecalcCellDimensions only subtracts such a cell
  // from the space; it calls SetSize for percent and automatic cells alone.
  if (FSizeStyle == ssAbsolute) FSize = static_cast<int>(stored);
  FValue = stored;
  Changed(false);
}

// Copies the stored fields directly, so the value is not truncated or compared again. The
// auto-added mark is not carried over.
void TCellItem::AssignTo(TPersistent* Dest)
{
  auto* dest = dynamic_cast<TCellItem*>(Dest);
  if (!dest) {
    TCollectionItem::AssignTo(Dest);
    return;
  }
  dest->FSizeStyle = FSizeStyle;
  dest->FValue = FValue;
  dest->FSize = FSize;
}

// ---------------------------------------------------------------------------
// TCellCollection

TCellCollection::TCellCollection(TPersistent* AOwner, TCollectionItemClass AItemClass)
    : TOwnedCollection(AOwner, std::move(AItemClass))
{
}

// Null when the owner is not a grid panel; the collections then still work as plain lists, so
// callers test the result.
TCustomGridPanel* TCellCollection::Owner() const { return dynamic_cast<TCustomGridPanel*>(GetOwner()); }

void TCellCollection::Update(TCollectionItem* Item)
{
  TOwnedCollection::Update(Item);
  if (TCustomGridPanel* panel = Owner()) panel->CellsChanged();
}

std::string TCellCollection::GetAttr(int Index) const
{
  switch (Index) {
    case 0: return "Member";
    case 1: return "Size Type";
    case 2: return "Value";
    default: return {};
  }
}

// Index 0, the member name, is answered by the row and column collections; here it gives an empty
// string.
std::string TCellCollection::GetItemAttr(int Index, int ItemIndex) const
{
  const TCellItem* item = Items(ItemIndex);
  if (Index == 1) {
    // Indexed by the size style itself, so the names must stay in the order of the TSizeStyle
    // values.
    static const char* const Names[] = {"Absolute", "Percent", "Auto"};
    return Names[item->SizeStyle()];
  }
  if (Index == 2) {
    switch (item->SizeStyle()) {
      case ssAbsolute: return std::to_string(static_cast<long long>(std::trunc(item->Value())));
      case ssPercent: return Format("%3.2f%%", {item->Value()});
      case ssAuto: return "Auto";
    }
  }
  return {};
}

TRowCollection::TRowCollection(TPersistent* AOwner) : TCellCollection(AOwner, VtCollectionItemClass<TRowItem>()) {}

std::string TRowCollection::GetItemAttr(int Index, int ItemIndex) const
{
  return Index == 0 ? Format("Row%d", {ItemIndex}) : TCellCollection::GetItemAttr(Index, ItemIndex);
}

// Checked when the collection deletes a row (before anything goes), so the
// refusal leaves the row and its neighbours as they were.
void TRowCollection::Notify(TCollectionItem* Item, TCollectionNotification Action)
{
  TCellCollection::Notify(Item, Action);
  TCustomGridPanel* panel = Owner();
  // During destruction or a batch update rows go unchecked and no entry is moved. FGridDestroying
  // is tested before Updating, which reads all three collections.
  if (Action != cnDeleting || !panel || panel->FGridDestroying || panel->Updating()) return;
  const int index = Item->Index();
  if (!panel->IsRowEmpty(index)) throw EGridPanelException("Cannot delete a row that contains controls");
  // The row is still counted at this point, so the entries below it move up while all old row
  // indexes are valid.
  panel->UpdateControlsRow(index);
}

TColumnCollection::TColumnCollection(TPersistent* AOwner)
    : TCellCollection(AOwner, VtCollectionItemClass<TColumnItem>())
{
}

std::string TColumnCollection::GetItemAttr(int Index, int ItemIndex) const
{
  return Index == 0 ? Format("Column%d", {ItemIndex}) : TCellCollection::GetItemAttr(Index, ItemIndex);
}

void TColumnCollection::Notify(TCollectionItem* Item, TCollectionNotification Action)
{
  TCellCollection::Notify(Item, Action);
  TCustomGridPanel* panel = Owner();
  if (Action != cnDeleting || !panel || panel->FGridDestroying || panel->Updating()) return;
  const int index = Item->Index();
  // While the panel is being read a column may go even with controls in it; the entries to its
  // right still move left.
  if (!panel->ComponentState().Contains(csReading) && !panel->IsColumnEmpty(index))
    throw EGridPanelException("Cannot delete a column that contains controls");
  panel->UpdateControlsColumn(index);
}

// ---------------------------------------------------------------------------
// TControlItem

TControlItem::~TControlItem()
{
  // Let go first, so that the control's removal finds no entry of it.
  TControl* control = std::exchange(FControl, nullptr);
  if (!control) return;
  auto* panel = dynamic_cast<TCustomGridPanel*>(control->Parent());
  // Past this line the entry owns its control's fate: deleting the entry deletes the control. In
  // the states listed here the control is only let go. A control whose parent is not a grid panel
  // is left alone as well.
  if (!panel || panel->FGridDestroying || panel->Destroying() || panel->Loading() || panel->Updating()) return;
  // Leaving the parent first sends the removal through CMControlChange, which looks for an entry
  // and finds none because FControl is already null.
  panel->RemoveControl(control);
  delete control;
}

TCustomGridPanel* TControlItem::GridPanel() const
{
  auto* controls = dynamic_cast<TControlCollection*>(Collection());
  return controls ? controls->Owner() : nullptr;
}

void TControlItem::SetControl(TControl* Value)
{
  if (FControl == Value) return;
  if (Value && Value == GridPanel()) throw EGridPanelException("ControlItem.Control cannot be set to owning GridPanel");
  FControl = Value;
  Changed();
}

void TControlItem::SetColumn(int Value)
{
  if (FColumn == Value) return;
  TCustomGridPanel* panel = GridPanel();
  // While loading, the value is stored as it comes: no range check, no exchange with another entry
  // and no change notice.
  if (panel && panel->Loading()) {
    FColumn = Value;
    return;
  }
  if (panel && (Value < 0 || Value >= panel->ColumnCount())) RaiseColumnIndex(Value);
  InternalSetLocation(Value, FRow, false, true);
}

void TControlItem::SetRow(int Value)
{
  if (FRow == Value) return;
  TCustomGridPanel* panel = GridPanel();
  if (panel && panel->Loading()) {
    FRow = Value;
    return;
  }
  if (panel && (Value < 0 || Value >= panel->RowCount())) RaiseRowIndex(Value);
  InternalSetLocation(FColumn, Value, false, true);
}

void TControlItem::SetLocation(int AColumn, int ARow, bool APushed) { InternalSetLocation(AColumn, ARow, APushed, true); }

// Moves the entry and, with MoveExisting, sends whatever covers the target cell to the place this
// entry leaves. With A at column 0 and B at column 1, moving A to 1 puts B at 0. The other entry
// moves without MoveExisting, so the exchange ends after one step. A move to the present cell
// returns early and leaves the pushed count alone.
void TControlItem::InternalSetLocation(int AColumn, int ARow, bool APushed, bool MoveExisting)
{
  if (FColumn == AColumn && FRow == ARow) return;
  if (MoveExisting) {
    auto* controls = dynamic_cast<TControlCollection*>(Collection());
    TControlItem* there = controls ? controls->GetControlItem(AColumn, ARow) : nullptr;
    if (there && there != this) there->InternalSetLocation(FColumn, FRow, false, false);
  }
  FColumn = AColumn;
  FRow = ARow;
  // FPushed is a count, not a flag: an entry pushed by two span changes needs two ordinary moves
  // to get back to 0. ChangeSpan brings back only entries that are still pushed.
  if (APushed)
    ++FPushed;
  else if (FPushed > 0)
    --FPushed;
  Changed();
}

void TControlItem::SetColumnSpan(TCellSpan Value)
{
  // Inside a panel the neighbours may have to move, so ChangeSpan does the work and raises values
  // below 1 to 1. In a collection without a panel such values are ignored, and an entry outside
  // any collection keeps its span.
  if (TCustomGridPanel* panel = GridPanel()) {
    panel->ChangeSpan(this, Value, false);
  } else if (Collection() && Value != FColumnSpan && Value >= 1) {
    FColumnSpan = Value;
    Changed();
  }
}

void TControlItem::SetRowSpan(TCellSpan Value)
{
  if (TCustomGridPanel* panel = GridPanel()) {
    panel->ChangeSpan(this, Value, true);
  } else if (Collection() && Value != FRowSpan && Value >= 1) {
    FRowSpan = Value;
    Changed();
  }
}

void TControlItem::AssignTo(TPersistent* Dest)
{
  auto* dest = dynamic_cast<TControlItem*>(Dest);
  if (!dest) {
    TCollectionItem::AssignTo(Dest);
    return;
  }
  dest->FControl = FControl;
  dest->FRow = FRow;
  dest->FColumn = FColumn;
  dest->Changed();
}

// ---------------------------------------------------------------------------
// TControlCollection

TControlCollection::TControlCollection(TPersistent* AOwner)
    : TOwnedCollection(AOwner, VtCollectionItemClass<TControlItem>())
{
}

TCustomGridPanel* TControlCollection::Owner() const { return dynamic_cast<TCustomGridPanel*>(GetOwner()); }

void TControlCollection::Update(TCollectionItem* Item)
{
  TOwnedCollection::Update(Item);
  if (TCustomGridPanel* panel = Owner()) panel->CellsChanged();
}

void TControlCollection::AddControl(TControl* AControl, int AColumn, int ARow)
{
  // A control has at most one entry here; adding it again keeps its present cell.
  if (IndexOf(AControl) >= 0) return;
  TControlItem* item = Add();
  try {
    item->SetControl(AControl);
    // The entry already holds its control, so it must cover no real cell during the search, or it
    // would find its own cell taken. From -1 each valid index also counts as a change, so the
    // setters do not return early.
    item->FColumn = -1;
    item->FRow = -1;
    PlaceInCell(item, AColumn, ARow);
  } catch (...) {
    // Cleared before the delete, since the entry's destructor would otherwise free a control that
    // belongs to the caller.
    item->FControl = nullptr;
    delete item;
    throw;
  }
}

// Column and Row follow the search; they are set through the checking
// setters, so an index outside the grid raises.
void TControlCollection::PlaceInCell(TControlItem* Item, int AColumn, int ARow)
{
  TCustomGridPanel* panel = Owner();
  const auto isFree = [&](int C, int R) { return !GetControl(C, R); };
  // An index of -1 means any. A given column or row is searched first, then the whole grid, and
  // only then does the grid grow and the search start again. In a full 2 by 2 grid with
  // emAddColumns, the first round adds column 2 and the second finds column 2, row 0.
  for (;;) {
    const int rows = panel ? panel->RowCount() : 0, columns = panel ? panel->ColumnCount() : 0;
    if (ARow == -1 && AColumn >= 0) {
      for (int r = 0; r < rows; ++r)
        if (isFree(AColumn, r)) {
          // After the first setter the entry stands at column -1, outside the grid, so no other
          // entry is exchanged on the way to the free cell.
          Item->SetRow(r);
          Item->SetColumn(AColumn);
          return;
        }
      AColumn = -1;
    } else if (AColumn == -1 && ARow >= 0) {
      for (int c = 0; c < columns; ++c)
        if (isFree(c, ARow)) {
          Item->SetColumn(c);
          Item->SetRow(ARow);
          return;
        }
      ARow = -1;
    } else if (AColumn != -1 || ARow != -1) {
      // A cell outside the grid also looks free, as no entry covers it; the setters below then
      // raise, and AddControl removes the half-made entry. A cell already in use falls back to the
      // search of the whole grid.
      if (isFree(AColumn, ARow)) {
        Item->SetColumn(AColumn);
        Item->SetRow(ARow);
        return;
      }
      AColumn = ARow = -1;
    }
    if (AColumn == -1 && ARow == -1)
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
          if (isFree(c, r)) {
            Item->SetColumn(c);
            Item->SetRow(r);
            return;
          }
    if (!panel || panel->ExpandStyle() == emFixedSize) RaiseFixedSize();
    // A grid without columns (rows) gets one first: rows (columns) alone
    // would never make a free cell.
    if (panel->ExpandStyle() == emAddColumns) {
      if (rows == 0) panel->AutoAddRow();
      panel->AutoAddColumn();
    } else {
      if (columns == 0) panel->AutoAddColumn();
      panel->AutoAddRow();
    }
    AColumn = ARow = -1;
  }
}

void TControlCollection::RemoveControl(TControl* AControl)
{
  for (int i = Count() - 1; i >= 0; --i) {
    TControlItem* item = Items(i);
    if (item->FControl != AControl) continue;
    // Detaching must not delete the control, which the entry's destructor would do if the pointer
    // were still set.
    item->FControl = nullptr;
    Delete(i);
    return;
  }
}

// A cell inside a span returns the spanning entry, not just its origin cell. Callers that must
// handle each entry once compare its Column and Row with the cell they asked for.
TControlItem* TControlCollection::GetControlItem(int AColumn, int ARow) const
{
  for (int i = 0; i < Count(); ++i)
    if (Covers(*Items(i), AColumn, ARow)) return Items(i);
  return nullptr;
}

TControl* TControlCollection::GetControl(int AColumn, int ARow) const
{
  const TControlItem* item = GetControlItem(AColumn, ARow);
  return item ? item->Control() : nullptr;
}

int TControlCollection::IndexOf(const TControl* AControl) const
{
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Control() == AControl) return i;
  return -1;
}

// ---------------------------------------------------------------------------
// TNewLocations

void TNewLocations::AddNewLocation(TControlItem* AItem, int AColumn, int ARow, bool APushed)
{
  if (FCount == static_cast<int>(FRecs.size())) FRecs.resize(FRecs.size() + 10);
  FRecs[static_cast<std::size_t>(FCount++)] = {AItem, AColumn, ARow, APushed};
}

// Moves are collected first and applied together, because the code that plans them looks entries
// up by cell and needs the old layout until it is done. Nothing is exchanged here: the plan
// already gives every recorded entry its own target.
void TNewLocations::ApplyNewLocations()
{
  for (int i = 0; i < FCount; ++i) {
    const TNewLocationRec& rec = FRecs[static_cast<std::size_t>(i)];
    if (rec.Item) rec.Item->InternalSetLocation(rec.Column, rec.Row, rec.Pushed, false);
  }
}

// ---------------------------------------------------------------------------
// TCustomGridPanel

TCustomGridPanel::TCustomGridPanel(TComponent* AOwner)
    : TCustomPanel(AOwner),
      FRowCollection(std::make_unique<TRowCollection>(this)),
      FColumnCollection(std::make_unique<TColumnCollection>(this)),
      FControlCollection(std::make_unique<TControlCollection>(this))
{
  // Aligned once all four exist: an alignment in between would spread the
  // percent of the first alone.
  DisableAlign();
  const auto enable = VtOnScopeExit([&] { EnableAlign(); });
  FRowCollection->Add();
  FRowCollection->Add();
  FColumnCollection->Add();
  FColumnCollection->Add();
}

// The entries go before the children leave (which the inherited destruction
// does): they let go of their controls, which their owners free.
TCustomGridPanel::~TCustomGridPanel()
{
  // Set before any entry goes: it keeps the entries from deleting their controls, and CellsChanged
  // and the Notify methods from using collections that are being freed.
  FGridDestroying = true;
  FControlCollection.reset();
  FRowCollection.reset();
  FColumnCollection.reset();
}

// Reads all three collections, so it may be called only while they exist.
bool TCustomGridPanel::Updating() const
{
  return FRowCollection->UpdateCount() > 0 || FColumnCollection->UpdateCount() > 0 ||
         FControlCollection->UpdateCount() > 0;
}

void TCustomGridPanel::CellsChanged()
{
  // The null test covers notices that arrive before the control collection has been made.
  if (FGridDestroying || !FControlCollection) return;
  FRecalcCellSizes = true;
  Invalidate();
  ReAlign();
}

// Numbers the cells along rows for emAddRows, otherwise down columns. With 3 columns and
// emAddRows, index 4 is row 1, column 1; with 2 rows and emAddColumns, index 5 is column 2, row 1.
// An index past the grid gives a cell in a line yet to be added, which ChangeSpan uses. The count
// divided by must not be 0.
void TCustomGridPanel::CellIndexToCell(int AIndex, int& AColumn, int& ARow) const
{
  if (FExpandStyle == emAddRows) {
    ARow = AIndex / ColumnCount();
    AColumn = AIndex % ColumnCount();
  } else {
    AColumn = AIndex / RowCount();
    ARow = AIndex % RowCount();
  }
}

// A control that spans into the column counts as being in it, even if it starts further left.
bool TCustomGridPanel::IsColumnEmpty(int AColumn) const
{
  if (AColumn < 0 || AColumn >= ColumnCount()) RaiseColumnIndex(AColumn);
  for (int r = 0; r < RowCount(); ++r)
    if (FControlCollection->GetControl(AColumn, r)) return false;
  return true;
}

bool TCustomGridPanel::IsRowEmpty(int ARow) const
{
  if (ARow < 0 || ARow >= RowCount()) RaiseRowIndex(ARow);
  for (int c = 0; c < ColumnCount(); ++c)
    if (FControlCollection->GetControl(c, ARow)) return false;
  return true;
}

// The mark lets RemoveEmptyAutoAddColumns take the column away again later. Being automatic, it
// takes no width until a control starts in it.
TColumnItem* TCustomGridPanel::AutoAddColumn()
{
  TColumnItem* item = FColumnCollection->Add();
  item->SetAutoAdded(true);
  item->SetSizeStyle(ssAuto);
  return item;
}

TRowItem* TCustomGridPanel::AutoAddRow()
{
  TRowItem* item = FRowCollection->Add();
  item->SetAutoAdded(true);
  item->SetSizeStyle(ssAuto);
  return item;
}

// Works from the last column and stops at the first that was not auto-added or is in use, so an
// empty one to the left of a used one stays and no entry has to move.
void TCustomGridPanel::RemoveEmptyAutoAddColumns()
{
  for (int i = ColumnCount() - 1; i >= 0; --i) {
    if (!FColumnCollection->Items(i)->AutoAdded() || !IsColumnEmpty(i)) return;
    FColumnCollection->Delete(i);
  }
}

void TCustomGridPanel::RemoveEmptyAutoAddRows()
{
  for (int i = RowCount() - 1; i >= 0; --i) {
    if (!FRowCollection->Items(i)->AutoAdded() || !IsRowEmpty(i)) return;
    FRowCollection->Delete(i);
  }
}

// Goes left to right so that each column has been vacated before the next moves into it: deleting
// column 1 of 4 moves 2 to 1, then 3 to 2. Only the origin cell of an entry triggers its move, so
// a spanning entry moves once.
void TCustomGridPanel::UpdateControlsColumn(int AColumn)
{
  for (int c = AColumn + 1; c < ColumnCount(); ++c)
    for (int r = 0; r < RowCount(); ++r) {
      TControlItem* item = FControlCollection->GetControlItem(c, r);
      if (item && item->Column() == c && item->Row() == r) item->SetColumn(c - 1);
    }
}

void TCustomGridPanel::UpdateControlsRow(int ARow)
{
  for (int c = 0; c < ColumnCount(); ++c)
    for (int r = ARow + 1; r < RowCount(); ++r) {
      TControlItem* item = FControlCollection->GetControlItem(c, r);
      if (item && item->Column() == c && item->Row() == r) item->SetRow(r - 1);
    }
}

// Follows the order of the entries and passes on only controls owned by Root.
void TCustomGridPanel::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) const
{
  for (int i = 0; i < FControlCollection->Count(); ++i) {
    TControl* control = FControlCollection->Items(i)->Control();
    if (control && control->Owner() == Root) Proc(control);
  }
}

// The position changed: the cell sizes are recomputed before the inherited
// handling realigns the children.
void TCustomGridPanel::BoundsChanged(int OldLeft, int OldTop, int OldWidth, int OldHeight)
{
  FRecalcCellSizes = true;
  TCustomPanel::BoundsChanged(OldLeft, OldTop, OldWidth, OldHeight);
}

void TCustomGridPanel::CMControlChange(TCMControlChange& Message)
{
  TCustomPanel::CMControlChange(Message);
  if (FGridDestroying || Loading() || !Message.Control) return;
  if (Message.Inserting && Message.Control->Parent() == this) {
    DisableAlign();
    const auto enable = VtOnScopeExit([&] { EnableAlign(); });
    // Without anchors ArrangeControlInCell centres the control in its cell; anchors set afterwards
    // move it to an edge.
    Message.Control->SetAnchors(TAnchors());
    // Takes any free cell. In a full grid of fixed size this raises, and the control is left
    // without an entry.
    FControlCollection->AddControl(Message.Control, -1, -1);
  } else {
    FControlCollection->RemoveControl(Message.Control);
  }
}

void TCustomGridPanel::AlignControls(TControl* /*AControl*/, TRect& ARect)
{
  // The rectangle arrives adjusted (AdjustClientRect) from the align engine.
  if (FRecalcCellSizes) RecalcCellDimensions(ARect);
  if (ControlCount() > 0) ArrangeControls(ARect);
}

void TCustomGridPanel::RecalcCellDimensions(const TRect& ARect)
{
  // Columns first, then rows: absolute and automatic sizes come off the
  // space, the percent ones share what is left.
  const auto sizeAxis = [&](TCellCollection& Cells, int Space, bool Columns) {
    long double sum = 0;
    int count = 0;
    for (int i = 0; i < Cells.Count(); ++i) {
      TCellItem* item = Cells.Items(i);
      switch (item->SizeStyle()) {
        case ssAbsolute: Space -= static_cast<int>(std::trunc(item->Value())); break;
        case ssPercent:
          sum += item->Value();
          ++count;
          break;
        case ssAuto: {
          int size = 0;
          const int across = Columns ? RowCount() : ColumnCount();
          for (int k = 0; k < across; ++k) {
            const int c = Columns ? i : k, r = Columns ? k : i;
            const TControlItem* entry = FControlCollection->GetControlItem(c, r);
            // An entry counts only in the cell where it starts, so a spanning control asks its
            // whole size of its first column or row.
            if (!entry || !entry->Control() || entry->Column() != c || entry->Row() != r) continue;
            const TControlBorderSpacing& sp = entry->Control()->BorderSpacing();
            size = std::max(size, Columns ? sp.ControlWidth() : sp.ControlHeight());
          }
          item->SetSize(size);
          Space -= size;
          break;
        }
      }
    }
    // The percentages all apply to this fixed amount, while rest counts down what is still to be
    // given out.
    const int room = Space;
    int rest = Space;
    for (int i = 0; i < Cells.Count(); ++i) {
      TCellItem* item = Cells.Items(i);
      if (item->SizeStyle() != ssPercent) continue;
      // Percentages that add up to nothing are shared evenly. Otherwise they are scaled to a total
      // of 100 and stored back, using the sum taken before any was changed.
      if (std::fabs(sum) < 1e-12L)
        item->SetValue(static_cast<double>(100.0f / static_cast<float>(count)));
      else
        item->SetValue(static_cast<double>(static_cast<long double>(item->Value()) / sum * 100));
      int size = static_cast<int>(static_cast<long double>(item->Value()) / 100 * room);
      rest -= size;
      // Pixels lost by truncation go to the last cell, provided it is a percent one: 100 pixels
      // over three equal columns give 33, 33 and 34.
      if (rest > 0 && i == Cells.Count() - 1) size += rest;
      item->SetSize(size);
    }
  };
  sizeAxis(*FColumnCollection, ARect.Right - ARect.Left, true);
  sizeAxis(*FRowCollection, ARect.Bottom - ARect.Top, false);
  // Cleared last, because storing the percentages above reports changes that set the flag again
  // through CellsChanged.
  FRecalcCellSizes = false;
}

void TCustomGridPanel::ArrangeControls(const TRect& ARect)
{
  int y = ARect.Top;
  for (int i = 0; i < RowCount(); ++i) {
    const int rowSize = FRowCollection->Items(i)->Size();
    int x = ARect.Left;
    for (int j = 0; j < ColumnCount(); ++j) {
      const int columnSize = FColumnCollection->Items(j)->Size();
      TRect cell{x, y, x + columnSize, y + rowSize};
      const TControlItem* entry = FControlCollection->GetControlItem(j, i);
      if (entry && entry->Control() && entry->Column() == j && entry->Row() == i) {
        // A span reaching past the grid is cut at its edge: with columns of 50, 60 and 70, an
        // entry at column 1 with span 5 gets 130. The running x still advances by the single
        // column.
        for (int k = j + 1; k <= std::min(ColumnCount() - 1, j + entry->ColumnSpan() - 1); ++k)
          cell.Right += FColumnCollection->Items(k)->Size();
        for (int k = i + 1; k <= std::min(RowCount() - 1, i + entry->RowSpan() - 1); ++k)
          cell.Bottom += FRowCollection->Items(k)->Size();
        ArrangeControlInCell(entry->Control(), cell);
      }
      x += columnSize;
    }
    y += rowSize;
  }
}

void TCustomGridPanel::ArrangeControlInCell(TControl* AControl, TRect ACell)
{
  if (AControl->Align() != alNone) {
    ArrangeControl(AControl, AControl->Align(), ACell);
    return;
  }
  // Anchors choose a position and do not stretch: one anchor holds that edge, both or none centre.
  // In a cell from 0 to 100 a control of 40 starts at 0, 60 or 30. In a cell of 30 it is cut to 30
  // and starts at 0.
  const TAnchors a = AControl->Anchors();
  // One axis: the start and the extent inside [Start, End). A centred
  // control is centred by the size it gets here, not by its current one (a
  // control a small cell shrank would otherwise sit off-centre once the cell
  // grows).
  const auto place = [](bool Near, bool Far, int Start, int End, int Explicit, int& From, int& To) {
    const int room = End - Start, size = std::min(Explicit, room);
    if (Near && !Far)
      From = Start;
    else if (Far && !Near)
      From = std::max(Start, End - Explicit);
    else
      From = std::max(Start, Start + (room - size) / 2);
    To = From + size;
  };
  TRect r;
  place(a.Contains(akLeft), a.Contains(akRight), ACell.Left, ACell.Right, GetExplicitWidth(AControl), r.Left, r.Right);
  place(a.Contains(akTop), a.Contains(akBottom), ACell.Top, ACell.Bottom, GetExplicitHeight(AControl), r.Top, r.Bottom);
  SetControlBounds(AControl, r);
}

// Each cell is a rectangle of its own: what an aligned control leaves of it
// reaches no other control, so only the control's bounds are computed.
void TCustomGridPanel::ArrangeControl(TControl* AControl, TAlign AAlign, const TRect& ARect)
{
  const TControlBorderSpacing& sp = AControl->BorderSpacing();
  int width = ARect.Width(), height = ARect.Height();
  // Sides the alignment does not fill, or for which the cell has a negative extent, come from the
  // control itself. For alClient both extents stay those of the cell.
  if (AAlign == alLeft || AAlign == alRight || AAlign == alCustom || width < 0) width = sp.ControlWidth();
  if (AAlign == alTop || AAlign == alBottom || AAlign == alCustom || height < 0) height = sp.ControlHeight();
  int left = ARect.Left, top = ARect.Top;
  switch (AAlign) {
    case alBottom: top = ARect.Bottom - height; break;
    case alRight: left = ARect.Right - width; break;
    case alCustom:
      left = AControl->Left();
      top = AControl->Top();
      CustomAlignPosition(AControl, left, top, width, height);
      break;
    default: break;
  }
  SetControlBounds(AControl, left, top, width, height);
}

// A span change, for rows (ARows) or columns. "Along" is the span's axis,
// "across" the other. Rows grow and shrink within the entry's column unless
// new columns take the overflow (emAddColumns): then the entries move in cell
// order, down each column and on to the next; columns the other way round.
void TCustomGridPanel::ChangeSpan(TControlItem* AItem, TCellSpan AValue, bool ARows)
{
  // A reference into the entry: writing span changes the entry at once, and with it every lookup
  // by cell. The moment of that write therefore matters in both directions below.
  int& span = ARows ? AItem->FRowSpan : AItem->FColumnSpan;
  AValue = std::max(AValue, 1);
  if (AValue == span) return;
  // Keeps the panel from arranging controls while entries are partly moved.
  DisableAlign();
  const auto enable = VtOnScopeExit([&] { EnableAlign(); });

  // Direct means the entry's own line takes the change, growing if it must. Otherwise the length
  // of a line is fixed and overflow runs on into the next line, in the order of CellIndexToCell.
  const bool direct = FExpandStyle != (ARows ? emAddColumns : emAddRows);
  const auto alongCount = [&] { return ARows ? RowCount() : ColumnCount(); };
  const auto acrossCount = [&] { return ARows ? ColumnCount() : RowCount(); };
  const auto at = [&](int A, int B) {
    return ARows ? FControlCollection->GetControlItem(B, A) : FControlCollection->GetControlItem(A, B);
  };
  const auto used = [&](int A, int B) {
    const TControlItem* e = at(A, B);
    return e && e->Control();
  };
  const auto posA = [&](const TControlItem* E) { return ARows ? E->FRow : E->FColumn; };
  const auto posB = [&](const TControlItem* E) { return ARows ? E->FColumn : E->FRow; };
  const auto spanOf = [&](const TControlItem* E) { return ARows ? E->FRowSpan : E->FColumnSpan; };
  const auto cellOf = [&](int Index, int& A, int& B) {
    int c = 0, r = 0;
    CellIndexToCell(Index, c, r);
    A = ARows ? r : c;
    B = ARows ? c : r;
  };
  TNewLocations moves;
  const auto record = [&](TControlItem* E, int A, int B, bool Pushed) {
    if (ARows)
      moves.AddNewLocation(E, B, A, Pushed);
    else
      moves.AddNewLocation(E, A, B, Pushed);
  };
  const int a0 = posA(AItem), b0 = posB(AItem), old = span;
  const int ownIndex = ARows ? GetRowSpanIndex(AItem->FColumn, AItem->FRow) : GetColumnSpanIndex(AItem->FColumn, AItem->FRow);

  if (AValue < old) {
    int d = old - AValue;
    // Cut before the lookups, so the cells given up no longer report this entry. In the direct
    // case, going from span 3 to 1 at row 0 brings a pushed entry from row 3 back to row 1.
    span = AValue;
    if (direct) {
      // The pushed entries below come back up, up to the first one not pushed.
      for (int a = a0 + old; a < alongCount(); ++a) {
        TControlItem* e = at(a, b0);
        if (!e || posA(e) != a || posB(e) != b0) continue;
        if (!e->Pushed()) break;
        record(e, a - d, b0, false);
      }
      moves.ApplyNewLocations();
      if (ARows)
        RemoveEmptyAutoAddRows();
      else
        RemoveEmptyAutoAddColumns();
    } else {
      // The changed entry stays at its origin with its new span.
      for (int i = ownIndex; i < GetCellCount(); ++i) {
        int a = 0, b = 0;
        cellOf(i, a, b);
        TControlItem* e = at(a, b);
        if (!e || e == AItem) continue;
        if (!e->Pushed()) break;
        if (posA(e) != a || posB(e) != b || i - d < 0) continue;
        int ta = 0, tb = 0;
        cellOf(i - d, ta, tb);
        // An entry that would stick out of its line goes further back. In a line of 3, a span of 2
        // landing at position 2 goes to 1, and the larger d then holds for the entries after it,
        // which keeps their order.
        if (ta > 0 && ta + spanOf(e) > alongCount()) {
          d += ta + spanOf(e) - alongCount();
          cellOf(std::max(0, i - d), ta, tb);
        }
        record(e, ta, tb, false);
      }
      moves.ApplyNewLocations();
      if (ARows)
        RemoveEmptyAutoAddColumns();
      else
        RemoveEmptyAutoAddRows();
    }
    AItem->Changed();
    return;
  }

  // Growing: the free cells right after the span, then at the end of the line.
  int d = AValue - old;
  for (int a = std::min(alongCount(), a0 + old); a <= std::min(alongCount() - 1, a0 + AValue - 1); ++a) {
    if (used(a, b0)) break;
    --d;
  }
  const int n1 = d;
  for (int a = alongCount() - 1; a >= std::max(0, alongCount() - n1); --a) {
    if (used(a, b0)) break;
    --d;
  }
  int n2 = d;

  if (direct) {
    // Each entry of the line in the way moves down just past the one before
    // (marked pushed), so no two overlap; lines are added only for what the
    // line's free cells cannot take.
    int next = a0 + AValue;
    for (int a = a0 + old; a < alongCount(); ++a) {
      TControlItem* e = at(a, b0);
      if (!e || !e->Control() || posA(e) != a || posB(e) != b0) continue;
      // This entry starts beyond everything placed so far, so a gap has absorbed the push and the
      // rest of the line can stay.
      if (a >= next) break;
      record(e, next, b0, true);
      next += spanOf(e);
    }
    const int needed = next - alongCount();
    // Raised while the moves are only recorded and the span is unwritten, so a refusal leaves the
    // layout as it was.
    if (needed > 0 && FExpandStyle == emFixedSize) RaiseFixedSize();
    for (int i = 0; i < needed; ++i)
      if (ARows)
        AutoAddRow();
      else
        AutoAddColumn();
    moves.ApplyNewLocations();
  } else if (n1 + n2 > 0) {
    // The distance, in cell order, by which later entries move on. With 2 columns and emAddRows,
    // widening the entry at column 0 to 2 gives k = 1, and its neighbour at column 1 goes to
    // column 0 of the next row.
    int k = std::max(n2, std::min(n1, alongCount()));
    int lastAcross = acrossCount() - 1;
    const int cellCount = GetCellCount();
    for (int i = ownIndex; i < cellCount; ++i) {
      int a = 0, b = 0;
      cellOf(i, a, b);
      TControlItem* e = at(a, b);
      if (!e || posA(e) != a || posB(e) != b) continue;
      const bool self = e == AItem;
      const int s = self ? AValue : spanOf(e);
      int t = self ? i : i + k;
      int ta = 0, tb = 0;
      cellOf(t, ta, tb);
      if (ta + s > alongCount()) {
        if (ta > 0) {
          // The entry does not fit in the rest of the line and starts the next one. The skipped
          // cells stay in k, so the entries behind it keep their order.
          k += alongCount() - ta;
          t = i + k - n2;
        } else if (!self) {
          k += std::min(alongCount(), s);
          t = i + k;
        } else {
          return;  // the span does not fit a whole line: nothing changes
        }
        cellOf(t, ta, tb);
      }
      // The changed entry is recorded too, but if its cell stays the same InternalSetLocation
      // ignores the move and does not count it as pushed.
      record(e, ta, tb, true);
      lastAcross = std::max(lastAcross, tb);
      n2 = 0;
    }
    // Lines are added before the moves so that the targets exist. Adding them does not upset the
    // planned cells, whose numbering depends only on the length of a line.
    while (acrossCount() - 1 < lastAcross)
      if (ARows)
        AutoAddColumn();
      else
        AutoAddRow();
    moves.ApplyNewLocations();
  }
  // Written after the moves, since the searches above had to see the old span.
  span = AValue;
  AItem->Changed();
}
