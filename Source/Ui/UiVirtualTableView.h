// A small stand-alone grid for forms: the table editor fed by events instead
// of overridden queries. Every event is optional; a var parameter arrives
// holding the starting value (empty text, width 50, image -1, the editor's
// own name and number), so a handler changes only what it needs. The grid
// has no edit stack: Delete, Backspace and typing do nothing, and column
// widths change only through OnSetColWidth.
//
//   auto* grid = new TUiVirtualTableView(form);
//   grid->OnGetCellStr = VtMethod<&TMyFrame::GridGetCellStr>(frame);
//   grid->ColCountChanged(0, 2);  grid->ItemCountChanged(0, rows);
#pragma once

#include "UiTableEditor.h"

#include <string>

using TUiTableEditorCellEvent = TVtMethodEvent<const TVtInteger2Pos& /*APosC*/>;
using TUiTableEditorColEvent = TVtMethodEvent<int /*AColIndex*/>;
using TUiTableEditorGetCellStrEvent = TVtMethodEvent<const TVtInteger2Pos& /*APosC*/, std::string& /*ACellStr*/>;
using TUiTableEditorGetColNameEvent = TVtMethodEvent<int /*AColIndex*/, std::string& /*AColName*/>;
using TUiTableEditorGetColWidthEvent = TVtMethodEvent<int /*AColIndex*/, int& /*AColWidth*/>;
using TUiTableEditorGetGutterImageIndexEvent = TVtMethodEvent<int /*AItemIndex*/, int& /*AGutterImageIndex*/>;
using TUiTableEditorGetItemNumEvent = TVtMethodEvent<int /*AItemIndex*/, int& /*AItemNum*/>;
using TUiTableEditorSetColWidthEvent = TVtMethodEvent<int /*AColIndex*/, int /*AColWidth*/>;

class TUiVirtualTableView : public TUiTableEditor {
public:
  // Side 0, not a view pane; flat border, vertical bar, row numbers shown.
  explicit TUiVirtualTableView(TComponent* AOwner);

  bool Simple() const override { return true; }
  void ColDetectSize(int ACol) override;
  void DrawCellPrep(const TVtInteger2Pos& ACell) override;
  std::string GetCellStr(const TVtInteger2Pos& ACell) override;
  std::string GetColName(int ACol) override;
  // At least 15.
  int GetColWidth(int ACol) override;
  int GetGutterImageIndex(int AItem) override;
  int GetItemNum(int AItem) override;
  void NotifyEx(TUiTableChangedNeed ANeed) override;
  void SetColWidth(int ACol, int AWidth) override;

  TNotifyEvent OnChanged;  // every change of the selection or the cursor
  TUiTableEditorColEvent OnColDetectSize;
  TUiTableEditorCellEvent OnDrawCellPrep;
  TUiTableEditorGetCellStrEvent OnGetCellStr;
  TUiTableEditorGetColNameEvent OnGetColName;
  TUiTableEditorGetColWidthEvent OnGetColWidth;
  TUiTableEditorGetGutterImageIndexEvent OnGetGutterImageIndex;
  TUiTableEditorGetItemNumEvent OnGetItemNum;
  TUiTableEditorSetColWidthEvent OnSetColWidth;
};
