// The grid panel: a panel that lays its children out in a table of rows and
// columns.
//
// - Rows and columns are sized absolute (whole pixels), in percent of what
//   the absolute and automatic ones leave, or automatically (the widest or
//   tallest control whose origin cell lies in them). Percent values of 0
//   everywhere are spread evenly; the last column (row) takes the pixels the
//   truncation left when it is a percent one. The values are normalised at
//   each layout, so several percent cells are added inside one update of the
//   collection (BeginUpdate/EndUpdate) or with alignment disabled.
// - Each control entry covers a rectangle of cells (origin plus spans). A
//   control inserted into the panel gets empty anchors (it is centred in its
//   cell) and an entry in the first free cell; with no free cell a row or a
//   column is added as ExpandStyle says (emFixedSize fails).
// - The layout hooks the panel's AlignControls: the cell sizes are computed
//   when a row, column or entry changed or the panel was resized, then every
//   child is placed in its cell by its Align or anchors and border spacing.
// - Errors (EGridPanelException) are raised before anything changes; a span
//   change that fails re-enables alignment and applies none of its moves.
// - Growing a row span moves entries out of the way, marking them pushed:
//   with emAddRows and emFixedSize each entry of the column in the way moves
//   down just past the one before (rows are added only for what the free
//   cells cannot take, none with emFixedSize); with emAddColumns every entry
//   after it in cell order (down each column) moves on, columns are added at
//   the end. Shrinking pulls the pushed ones back and keeps the changed entry
//   at its origin. Column spans do the same with rows and columns exchanged.
//   A span below 1 counts as 1.
#pragma once

#include "LclClasses.h"
#include "LclExtCtrls.h"
#include "LclMessages.h"
#include "VtSysUtils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum TSizeStyle : std::uint8_t { ssAbsolute, ssPercent, ssAuto };
enum TExpandStyle : std::uint8_t { emAddRows, emAddColumns, emFixedSize };
// 1 ... 2147483647.
using TCellSpan = int;

VT_DECLARE_EXCEPTION(EGridPanelException, Exception)

class TCustomGridPanel;

// ---------------------------------------------------------------------------
// Rows and columns

// A row or a column: style ssPercent, value 0, size 0, not auto-added when new.
class TCellItem : public TCollectionItem {
public:
  explicit TCellItem(TCollection* ACollection) : TCollectionItem(ACollection) {}

  TSizeStyle SizeStyle() const { return FSizeStyle; }
  // The size is not recomputed here.
  void SetSizeStyle(TSizeStyle Value);
  double Value() const { return FValue; }
  // ssAbsolute keeps the whole pixels (truncated) and sets Size at once.
  void SetValue(double Value);
  // Pixels, computed by the layout.
  int Size() const { return FSize; }
  void SetSize(int Value) { FSize = Value; }
  bool AutoAdded() const { return FAutoAdded; }
  void SetAutoAdded(bool Value) { FAutoAdded = Value; }

protected:
  // Onto another cell item: style, value and size, without a change report.
  void AssignTo(TPersistent* Dest) override;

private:
  TSizeStyle FSizeStyle = ssPercent;
  double FValue = 0;
  int FSize = 0;
  bool FAutoAdded = false;
};

class TRowItem : public TCellItem {
public:
  using TCellItem::TCellItem;
};

class TColumnItem : public TCellItem {
public:
  using TCellItem::TCellItem;
};

// The rows or the columns of a grid panel (its owner).
class TCellCollection : public TOwnedCollection {
public:
  TCellCollection(TPersistent* AOwner, TCollectionItemClass AItemClass);

  TCustomGridPanel* Owner() const;
  TCellItem* Items(int Index) const { return static_cast<TCellItem*>(TCollection::Items(Index)); }

  // The collection editor's columns: "Member", "Size Type", "Value".
  int GetAttrCount() const { return 3; }
  std::string GetAttr(int Index) const;
  virtual std::string GetItemAttr(int Index, int ItemIndex) const;

protected:
  // The owner recomputes its cell sizes and realigns.
  void Update(TCollectionItem* Item) override;
};

class TRowCollection : public TCellCollection {
public:
  explicit TRowCollection(TPersistent* AOwner);
  TRowItem* Add() { return static_cast<TRowItem*>(TCollection::Add()); }
  TRowItem* Items(int Index) const { return static_cast<TRowItem*>(TCollection::Items(Index)); }
  // "Row%d" for attribute 0.
  std::string GetItemAttr(int Index, int ItemIndex) const override;

protected:
  // A row holding a control is not deleted; the rows below move up.
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override;
};

class TColumnCollection : public TCellCollection {
public:
  explicit TColumnCollection(TPersistent* AOwner);
  TColumnItem* Add() { return static_cast<TColumnItem*>(TCollection::Add()); }
  TColumnItem* Items(int Index) const { return static_cast<TColumnItem*>(TCollection::Items(Index)); }
  // "Column%d" for attribute 0.
  std::string GetItemAttr(int Index, int ItemIndex) const override;

protected:
  // A column holding a control is not deleted (except while the panel reads
  // its design); the columns to the right move left.
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override;
};

// ---------------------------------------------------------------------------
// Control entries

// One control's place: origin cell and spans; column 0, row 0, spans 1 and no
// control when new. Freeing an entry that holds a control frees the control
// (not while the panel loads, updates or is destroyed).
class TControlItem : public TCollectionItem {
public:
  explicit TControlItem(TCollection* ACollection) : TCollectionItem(ACollection) {}
  ~TControlItem() override;

  TControl* Control() const { return FControl; }
  // The owning panel itself is refused.
  void SetControl(TControl* Value);
  int Column() const { return FColumn; }
  int Row() const { return FRow; }
  // Outside the grid raises; otherwise moves the entry (swapping with the
  // entry at the target, if any). While the panel loads: stored as given.
  void SetColumn(int Value);
  void SetRow(int Value);
  TCellSpan ColumnSpan() const { return FColumnSpan; }
  TCellSpan RowSpan() const { return FRowSpan; }
  void SetColumnSpan(TCellSpan Value);
  void SetRowSpan(TCellSpan Value);
  // Moves the entry; the entry covering the target cell takes its place.
  void SetLocation(int AColumn, int ARow, bool APushed = false);
  // Pushed aside by a growing span, and not yet pulled back.
  bool Pushed() const { return FPushed > 0; }
  int PushCount() const { return FPushed; }
  TCustomGridPanel* GridPanel() const;

protected:
  // Onto another entry: control, row and column (not the spans).
  void AssignTo(TPersistent* Dest) override;

private:
  friend class TControlCollection;
  friend class TNewLocations;
  friend class TCustomGridPanel;
  void InternalSetLocation(int AColumn, int ARow, bool APushed, bool MoveExisting);
  void Changed() { TCollectionItem::Changed(false); }

  TControl* FControl = nullptr;
  int FColumn = 0;
  int FRow = 0;
  TCellSpan FColumnSpan = 1;
  TCellSpan FRowSpan = 1;
  int FPushed = 0;
};

class TControlCollection : public TOwnedCollection {
public:
  explicit TControlCollection(TPersistent* AOwner);

  TCustomGridPanel* Owner() const;
  TControlItem* Add() { return static_cast<TControlItem*>(TCollection::Add()); }
  TControlItem* Items(int Index) const { return static_cast<TControlItem*>(TCollection::Items(Index)); }
  // Column and Row -1 for "not given". Nothing when the control has an entry.
  void AddControl(TControl* AControl, int AColumn = -1, int ARow = -1);
  // The last entry holding the control goes (the control stays).
  void RemoveControl(TControl* AControl);
  // The first entry covering the cell, or none.
  TControlItem* GetControlItem(int AColumn, int ARow) const;
  TControl* GetControl(int AColumn, int ARow) const;
  int IndexOf(const TControl* AControl) const;

protected:
  void Update(TCollectionItem* Item) override;

private:
  void PlaceInCell(TControlItem* Item, int AColumn, int ARow);
};

// The moves of a span change, applied together at the end.
class TNewLocations {
public:
  void AddNewLocation(TControlItem* AItem, int AColumn, int ARow, bool APushed);
  void ApplyNewLocations();
  int Count() const { return FCount; }

private:
  struct TNewLocationRec {
    TControlItem* Item = nullptr;
    int Column = 0;
    int Row = 0;
    bool Pushed = false;
  };
  std::vector<TNewLocationRec> FRecs;
  int FCount = 0;
};

// ---------------------------------------------------------------------------
// The panel

class TCustomGridPanel : public TCustomPanel {
public:
  // Two rows and two columns of percent 0.
  explicit TCustomGridPanel(TComponent* AOwner);
  ~TCustomGridPanel() override;

  TRowCollection* RowCollection() const { return FRowCollection.get(); }
  TColumnCollection* ColumnCollection() const { return FColumnCollection.get(); }
  TControlCollection* ControlCollection() const { return FControlCollection.get(); }
  // Copies into the panel's own collections.
  void SetRowCollection(TRowCollection* Value) { FRowCollection->Assign(Value); }
  void SetColumnCollection(TColumnCollection* Value) { FColumnCollection->Assign(Value); }
  void SetControlCollection(TControlCollection* Value) { FControlCollection->Assign(Value); }
  TExpandStyle ExpandStyle() const { return FExpandStyle; }
  void SetExpandStyle(TExpandStyle Value) { FExpandStyle = Value; }

  int RowCount() const { return FRowCollection->Count(); }
  int ColumnCount() const { return FColumnCollection->Count(); }
  int GetCellCount() const { return RowCount() * ColumnCount(); }
  // Cells counted down each column (emAddColumns, emFixedSize) or along each
  // row (emAddRows).
  void CellIndexToCell(int AIndex, int& AColumn, int& ARow) const;
  int GetColumnSpanIndex(int AColumn, int ARow) const { return AColumn + ARow * ColumnCount(); }
  int GetRowSpanIndex(int AColumn, int ARow) const { return ARow + AColumn * RowCount(); }
  // No cell of the column (row) covered by an entry with a control; a bad
  // index raises.
  bool IsColumnEmpty(int AColumn) const;
  bool IsRowEmpty(int ARow) const;
  // An ssAuto column (row), marked auto-added.
  TColumnItem* AutoAddColumn();
  TRowItem* AutoAddRow();
  // From the end, while auto-added and empty.
  void RemoveEmptyAutoAddColumns();
  void RemoveEmptyAutoAddRows();
  // The entries right of (below) a deleted column (row) move one back.
  void UpdateControlsColumn(int AColumn);
  void UpdateControlsRow(int ARow);
  // The entries' controls owned by Root, in entry order.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) const;
  // The cell sizes are recomputed at the next alignment.
  bool NeedsRecalc() const { return FRecalcCellSizes; }

  void AlignControls(TControl* AControl, TRect& ARect) override;
  // An inserted child gets empty anchors and an entry; a removed one loses it.
  void CMControlChange(TCMControlChange& Message) override;

  // For alCustom children: may change the four values.
  virtual void CustomAlignPosition(TControl* AControl, int& ALeft, int& ATop, int& AWidth, int& AHeight) {}

protected:
  void BoundsChanged(int OldLeft, int OldTop, int OldWidth, int OldHeight) override;

private:
  friend class TCellCollection;
  friend class TRowCollection;
  friend class TColumnCollection;
  friend class TControlItem;
  friend class TControlCollection;
  void RecalcCellDimensions(const TRect& ARect);
  void ArrangeControls(const TRect& ARect);
  void ArrangeControlInCell(TControl* AControl, TRect ACell);
  void ArrangeControl(TControl* AControl, TAlign AAlign, const TRect& ARect);
  void ChangeSpan(TControlItem* AItem, TCellSpan AValue, bool ARows);
  void CellsChanged();
  bool Loading() const { return ComponentState().Contains(csLoading); }
  bool Updating() const;

  std::unique_ptr<TRowCollection> FRowCollection;
  std::unique_ptr<TColumnCollection> FColumnCollection;
  std::unique_ptr<TControlCollection> FControlCollection;
  bool FRecalcCellSizes = true;
  bool FGridDestroying = false;
  TExpandStyle FExpandStyle = emAddRows;
};

class TGridPanel : public TCustomGridPanel {
public:
  using TCustomGridPanel::TCustomGridPanel;
};

// The border spacing as a control's margins in the grid's layout.
// The base bounds' width (height) plus the spacing of both sides.
int GetExplicitWidth(const TControl* AControl);
int GetExplicitHeight(const TControl* AControl);
// The bounds inside the spacing of each side, the base bounds kept.
void SetControlBounds(TControl* AControl, int ALeft, int ATop, int AWidth, int AHeight);
void SetControlBounds(TControl* AControl, const TRect& ARect);
