// The editable multi-column list of the option dialogs: a column header on
// top, an owner-drawn list box below it holding the rows, and at most one
// in-place editor over the editable cell of the selected row (a text field,
// or a read-only pick list when OnModifyInit gives choices).
//
// - A row is the string Items[i]; its cells (GetCells) are exactly as many as
//   the header has columns: from OnGetCells, else the row split at tabs with
//   '"' quoting (cells past the columns dropped, missing ones empty).
//   Writing a cell back joins the cells again (quoting where needed).
// - Keys in the body: Delete runs DeleteSelected, Insert AddItem, Ctrl+Insert
//   CopyToClipboard (tab-separated lines each ending in a line feed). The
//   body's clicks, keys and mouse events fire the table's events as well
//   (Sender the table, coordinates in the table's client area).
// - Deleting asks OnDeleteItemQuery / OnDeleteItemsQuery, whose answer may
//   come later; an answer that arrives after the table was freed, or after
//   the rows asked about changed, deletes nothing.
// - Sorting (AllowSort, CmdSortBy): by the sort column's cells, ties by the
//   first column, in the user's locale collation (case-sensitive), or by
//   OnCompareItems; the selected row stays selected.
// - Designs keep the columns as "Cols.Data" (widths, empty for a variable
//   column) and "Cols.Strings" (captions); the captions pass the design
//   reader's translator as one text, line i for column i (a missing line
//   keeps its caption).
#pragma once

#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiListBox.h"
#include "UiSpeedHeader.h"
#include "VtCellParse.h"
#include "VtClasses.h"

#include <memory>
#include <string>
#include <vector>

class TUiListTable;
class TUiPostCallbackHandler;

using TVtStringDynArray = std::vector<std::string>;

using TUiListTableCompareItemsEvent = TVtMethodEvent<int /*AItemIndex1*/, int /*AItemIndex2*/, int& /*AResult*/>;
using TUiListTableItemEvent = TVtMethodEvent<int /*AItemIndex*/>;
using TUiListTableDeleteItemQueryEvent = TVtMethodEvent<int /*AItemIndex*/, const TVtModalDoneProc& /*AOnModalDone*/>;
using TUiListTableDeleteItemsQueryEvent = TVtMethodEvent<const TVtModalDoneProc& /*AOnModalDone*/>;
using TUiListTableGetCellsEvent = TVtMethodEvent<int /*AItemIndex*/, TVtStringDynArray& /*ACells*/>;
using TUiListTableGetHasCheckedEvent = TVtMethodEvent<int /*AItemIndex*/, int /*AColIndex*/, bool& /*AHasChecked*/>;
using TUiListTableGetCheckedEvent = TVtMethodEvent<int /*AItemIndex*/, int /*AColIndex*/, bool& /*AChecked*/>;
using TUiListTableToggleCheckedEvent = TVtMethodEvent<int /*AItemIndex*/, int /*AColIndex*/>;
using TUiListTableModifyInitEvent = TVtMethodEvent<TVtStringDynArray& /*AStrs*/>;

// The table's header: sorting sorts the table, column changes repaint the
// body, the resize tracking line is drawn over the body.
class TUiListTableHeader : public TUiSpeedHeader {
public:
  explicit TUiListTableHeader(TUiListTable* ATable);
  void CmdSort() override;
  void ParentInvalidate() override;
  void SetTrackLineX(int X) override;

private:
  TUiListTable* FTable;
};

// The rows; drawn by the table, its input forwarded to the table.
class TUiListTableListBox : public TUiListBox {
public:
  explicit TUiListTableListBox(TUiListTable* ATable);
  TUiListTable* Table() const { return FTable; }

  void DrawItem(int Index, TRect ARect, TOwnerDrawState State) override;
  void Click() override;
  void DblClick() override;
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
  void KeyPress(char& Key) override;
  void KeyUp(std::uint16_t& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DoContextPopup(TPoint MousePos, bool& Handled) override;
  void DragOver(void* Source, int X, int Y, TDragState State, bool& Accept) override;
  void DragDrop(void* Source, int X, int Y) override;
  // A clipped cell's whole text over the cell for 4 seconds.
  void CMHintShow(TCMHintShow& Message) override;

private:
  TPoint ToTable(int X, int Y) const;
  TUiListTable* FTable;
};

// The column list as strings: each item is the caption and the width (empty
// for a variable column) as two fields.
class TUiListTableHeaderCols : public TStrings {
public:
  explicit TUiListTableHeaderCols(TUiSpeedHeader* AHeader) : FHeader(AHeader) {}
  // S: caption and width; a width that is not a number makes the column
  // variable.
  void Insert(int Index, const std::string& S) override;
  void Delete(int Index) override;
  void Clear() override;

protected:
  std::string Get(int Index) const override;
  int GetCount() const override;
  void SetUpdateState(bool Updating) override;

private:
  TUiSpeedHeader* FHeader;
};

// The text editor; each change of its text is applied to the cell.
class TUiListTableFloatEdit : public TUiEdit {
public:
  explicit TUiListTableFloatEdit(TUiListTable* ATable);
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;

private:
  TUiListTable* FTable;
};

// The pick-list editor: a frameless read-only combo box over the cell that
// shows only the chosen title; a pick is applied to the cell.
class TUiListTableFloatListEdit : public TUiComboBox {
public:
  explicit TUiListTableFloatListEdit(TUiListTable* ATable);
  const TVtStringDynArray& Strs() const { return FStrs; }
  void SetStrs(const TVtStringDynArray& Value);
  // Selects the first choice equal to Value; nothing when none is.
  void SetChoice(const std::string& Value);
  // The picked title.
  std::string Choice() const;
  // Opens the list.
  void Click() override;
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;

protected:
  // Without the box's frame.
  void CreateWnd() override;

private:
  TUiListTable* FTable;
  TVtStringDynArray FStrs;
};

class TUiListTable : public TUiCustomControl {
public:
  explicit TUiListTable(TComponent* AOwner);
  ~TUiListTable() override;

  TUiListTableHeader& Header() const { return *FHeader; }
  TUiListTableListBox& Body() const { return *FBody; }
  // The editor while one exists (nullptr before the first ModifyShow).
  TWinControl* Editor() const { return FEditor; }
  bool EditorIsList() const;
  TUiPostCallbackHandler& PostCallbacks() const { return *FPostCallbacks; }

  // --- Properties
  bool AllowColResize() const { return FHeader->AllowColResize; }
  void SetAllowColResize(bool Value) { FHeader->AllowColResize = Value; }
  bool AllowSort() const { return FHeader->AllowSort; }
  void SetAllowSort(bool Value) { FHeader->AllowSort = Value; }
  TStrings& Cols() const { return *FCols; }
  void SetCols(TStrings& Value) { FCols->Assign(&Value); }
  bool DeleteItemQueryDefault = false;
  // Deleting a row deletes its object (a TPersistent).
  bool FreeOnDelete = false;
  bool ExtendedSelect() const { return FBody->ExtendedSelect(); }
  void SetExtendedSelect(bool Value) { FBody->SetExtendedSelect(Value); }
  bool HorizLines() const { return FHorizLines; }
  void SetHorizLines(bool Value);
  int ImageColIndex() const { return FImageColIndex; }
  void SetImageColIndex(int Value);
  TCustomImageList* Images() const { return FImages; }
  // Watched through a change link and a free notification.
  void SetImages(TCustomImageList* Value);
  TStrings& Items() const { return FBody->Items(); }
  int ModifyColIndex() const { return FModifyColIndex; }
  // -1 or below the column count; shows the editor again.
  void SetModifyColIndex(int Value);
  int ModifyItemIndex() const { return FModifyItemIndex; }
  bool MultiSelect() const { return FBody->MultiSelect(); }
  void SetMultiSelect(bool Value) { FBody->SetMultiSelect(Value); }
  bool VertLines() const { return FVertLines; }
  void SetVertLines(bool Value);
  bool WantReturns = false;
  int TrackLineX() const { return FTrackLineX; }
  void SetTrackLineX(int X);
  int SortItemIndex() const { return FSortItemIndex; }
  // The captions one per line (each ended by a line feed), as the design
  // reader's translator gets them; setting gives line i to column i, and a
  // column without a line keeps its caption.
  std::string ColCaptionsText() const;
  void SetColCaptionsText(const std::string& Value);

  // --- Rows and cells
  TVtStringDynArray GetCells(int Row);
  std::string GetCellText(int Row, int Col);
  int GetItemIndex() const { return FBody->ItemIndex(); }
  // Hides and shows the editor again.
  void SetItemIndex(int Value);
  bool GetSelected(int Index) const;
  // Without MultiSelect: true selects the row, false clears the selection.
  void SetSelected(int Index, bool Value);
  void InvalidateItem(int Index);
  // P in the table's client coordinates.
  int ItemAtPos(TPoint P, bool Existing) const;
  // The column containing X of the body (the last takes everything to its
  // right); -1 without columns.
  int ColAtX(int X) const;
  // The left edge of column Col in the body.
  int ColLeft(int Col) const;

  // --- Commands
  void DeleteSelected();
  void CmdSortBy(int Col, bool Down);
  int GetSortColIndex() const { return FHeader->SortCol(); }
  bool GetSortDown() const { return FHeader->SortDesc(); }
  void Sort();
  void AddItem();
  void CopyToClipboard();
  // The row height from the body font, the images and OnModifyInit.
  void UpdateItemHeight();

  // --- In-place editing
  void ModifyShow();
  void ModifyHide();
  void ModifyApply();
  void ModifyReposition();

  // --- Events
  TNotifyEvent OnAddItem;
  TUiListTableCompareItemsEvent OnCompareItems;
  TUiListTableItemEvent OnDeleteItem;
  TUiListTableDeleteItemQueryEvent OnDeleteItemQuery;
  TUiListTableDeleteItemsQueryEvent OnDeleteItemsQuery;
  TUiListTableGetCellsEvent OnGetCells;
  TUiListTableGetHasCheckedEvent OnGetHasChecked;
  TUiListTableGetCheckedEvent OnGetChecked;
  TUiListTableToggleCheckedEvent OnToggleChecked;
  TUiGetImageIndexEvent OnGetImageIndex;
  TNotifyEvent OnItemsDeleted;
  TUiListTableModifyInitEvent OnModifyInit;
  TNotifyEvent OnModifyApply;

  // --- Overrides
  void DoPaint() override;
  void DoResize() override;
  void DoChangeScale(int M, int D, bool ADpiChange) override;
  void CMFontChanged(TLMessage& Message) override;
  void CMEnabledChanged(TLMessage& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Click() override;
  void DoEnter() override;
  void WMSetFocus(TLMSetFocus& Message) override;
  bool Focused() override;
  void SetFocus() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void ClearEvents() override;

  // Draws row Index of the body in ARect.
  void DrawItem(int Index, TRect ARect, TOwnerDrawState State);

private:
  friend class TUiListTableListBox;
  void ImagesChanged(void* Sender);
  void FocusCallback(void* Sender);
  void EditorChanged(void* Sender);
  // The editor's text: the field's, or the picked title.
  std::string EditorText() const;
  void DeleteRow(int Row);
  void Reselect(int Remembered);
  int CompareRows(int A, int B);

  TUiListTableHeader* FHeader;    // owned as a child component
  TUiListTableListBox* FBody;     // owned as a child component
  std::unique_ptr<TUiListTableHeaderCols> FCols;
  TWinControl* FEditor = nullptr;  // owned as a component
  TUiPostCallbackHandler* FPostCallbacks;  // owned as a component
  std::unique_ptr<TChangeLink> FImageLink;
  TVtCellParser FCellParser;
  TCustomImageList* FImages = nullptr;  // observed
  int FImageColIndex = 0;
  int FModifyColIndex = -1;
  int FModifyItemIndex = -1;
  int FSortItemIndex = -1;
  int FTrackLineX = -1;
  bool FHorizLines = false;
  bool FVertLines = false;
  // Shared with pending delete answers: false once the table is freed.
  std::shared_ptr<bool> FAlive;
};

// Registers the table for stored designs (from UiInitialize).
void UiListTableInitialize();
