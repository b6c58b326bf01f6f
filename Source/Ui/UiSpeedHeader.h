// The column header: a drawn one-row strip of column captions above a
// list-like control (its parent), owning that control's column layout:
// captions, widths (a fixed preferred width, or a share of the spare width
// for a variable column), the sort column and direction. Descendants learn of
// layout changes and sort requests through the virtual hooks.
//
// A new column: not variable, empty caption, width and visible width 50. The
// smallest width layout and resizing give a visible column is 15 pixels.
#pragma once

#include "UiControls.h"

#include <string>
#include <vector>

struct TUiSpeedHeaderCol {
  bool IsVariable = false;
  std::string Text;
  int VisibleWidth = 50;  // 0: hidden
  int Width = 50;         // preferred; kept while hidden
};

enum TUiSpeedHeaderTrackState { tsNone, tsPressed, tsResizes };

class TUiSpeedHeader : public TUiCustomControl {
public:
  // 17 pixels high, button face, opaque, aligned to the top, the small
  // system font; sort, tracking and hot column -1.
  explicit TUiSpeedHeader(TComponent* AOwner);

  bool AllowColResize = false;
  bool AllowSort = false;

  int ColCount() const { return FColCount; }
  int SortCol() const { return FSortCol; }
  bool SortDesc() const { return FSortDesc; }
  bool GetTracking() const { return FTrackState != tsNone; }

  // Nestable; the last EndUpdate runs ColsChanged when one was asked for
  // meanwhile. An EndUpdate without a BeginUpdate does nothing.
  void BeginUpdate();
  void EndUpdate();

  // A new column at Index; repaints and tells the parent.
  void ColInsert(int Index);
  void ColDelete(int Index);
  void ColClear();

  const std::string& GetColText(int Index) const;
  // Repaints the column when the text changed.
  void SetColText(int Index, const std::string& Value);
  int GetColVisibleWidth(int Index) const;
  int GetColWidth(int Index) const;
  bool GetColIsVariable(int Index) const;
  // Only stores.
  void SetColIsVariable(int Index, bool Value);

  // Fits the visible columns to the client width: fixed ones at their
  // preferred widths, variable ones share the rest in proportion to theirs.
  void ColAutoSize();
  // Width at least 15 becomes the preferred width; a visible column whose
  // visible width differs takes it, then the columns are laid out again.
  void CmdColResize(int Index, int Width);
  // Stores the sort column and direction (repainting both columns when they
  // change), then CmdSort.
  void CmdSortBy(int Col, bool Down);
  // Stores the sort state without CmdSort.
  void SetSort(int Col, bool Down);
  // Repaints the strip from column First's left edge to column Last's
  // right edge (a Last at or past the count: to the end).
  void InvalidateCols(int First, int Last);
  void InvalidateCol(int Index) { InvalidateCols(Index, Index); }

  // The hooks (nothing here): the user asked for sorting; the parent must
  // repaint after a column change; the x of the resize tracking line (-1:
  // none).
  virtual void CmdSort() {}
  virtual void ParentInvalidate() {}
  virtual void SetTrackLineX(int /*X*/) {}
  // While updating only remembered; else ParentInvalidate.
  virtual void ColsChanged();

  void DoPaint() override;
  void DoResize() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

protected:
  void CheckColIndex(int Index) const;
  // The column containing X (the last visible one takes what lies to its
  // right when AToEnd); -1 for none.
  int ColAt(int X, bool AToEnd = false) const;

private:
  std::vector<TUiSpeedHeaderCol> FCols;  // capacity grows by VtNewLength
  int FColCount = 0;
  int FSortCol = -1;
  bool FSortDesc = false;
  int FTrackCol = -1;
  int FHotColIndex = -1;
  TUiSpeedHeaderTrackState FTrackState = tsNone;
  int FUpdateCount = 0;
  bool FColsChangedPending = false;
};
