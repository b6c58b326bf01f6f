// The column header: a drawn one-row strip of column captions above a
// list-like control (its parent), owning that control's column layout:
// captions, widths (a fixed preferred width, or a share of the spare width
// for a variable column), the sort column and direction. Descendants learn of
// layout changes and sort requests through the virtual hooks.
//
// A new column: not variable, empty caption, width and visible width 50. The
// smallest width layout and resizing give a visible column is 15 pixels.
//
// With AllowColResize the right edge of every visible column but the last is
// a grip ScaleValue(4) pixels either side: dragging it resizes the column
// live, taking the width from the columns to its right (none below 15), and
// the release makes the shown widths the preferred ones (TrackEnd). With
// AllowSort a click on a caption sorts by it, ascending, or descending when
// it is the ascending sort column; the release position plays no part.
// Cancel mode ends a press or a drag like a release. A hint shows a caption
// only when it does not fit.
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
  // Button face, opaque, aligned to the top, the small system font (every
  // font change makes it 25 pixels high and lays the columns out again);
  // sort, tracking and hot column -1.
  explicit TUiSpeedHeader(TComponent* AOwner);

  bool AllowColResize = false;
  bool AllowSort = false;

  int ColCount() const { return FColCount; }
  int SortCol() const { return FSortCol; }
  bool SortDesc() const { return FSortDesc; }
  bool GetTracking() const { return FTrackState != tsNone; }
  TUiSpeedHeaderTrackState TrackState() const { return FTrackState; }
  int TrackCol() const { return FTrackCol; }
  int HotColIndex() const { return FHotColIndex; }
  // Repaints the old and the new hot column.
  void SetHotColIndex(int Value);

  // Nestable; the last EndUpdate runs ColsChanged when one was asked for
  // meanwhile. An EndUpdate without a BeginUpdate does nothing.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // A new column at Index; repaints and tells the parent.
  void ColInsert(int Index);
  void ColDelete(int Index);
  void ColClear();

  const std::string& GetColText(int Index) const;
  // Repaints the column when the text changed.
  void SetColText(int Index, const std::string& Value);
  int GetColVisibleWidth(int Index) const;
  // A change repaints from the column to the right end.
  void SetColVisibleWidth(int Index, int Value);
  bool GetColVisible(int Index) const { return GetColVisibleWidth(Index) > 0; }
  int GetColWidth(int Index) const;
  // The preferred width; a visible column whose visible width differs takes
  // it too (no layout).
  void SetColWidth(int Index, int Value);
  // The preferred width only.
  void SetColWidthEx(int Index, int Value);
  bool GetColIsVariable(int Index) const;
  // Only stores.
  void SetColIsVariable(int Index, bool Value);
  const std::vector<TUiSpeedHeaderCol>& Cols() const { return FCols; }

  // Takes the other header's columns unless they are equal; the parent is
  // told only when the layout (not only captions) differed.
  void ColAssign(const TUiSpeedHeader& AOther);
  // The next visible column after AFrom (AForward) or before it; a negative
  // AFrom starts at the first (forward) or the last column; -1 for none.
  int ColNextVisible(bool AForward, int AFrom) const;
  // The visible column at X, and whether X is on its right edge's grip;
  // false right of all visible columns.
  bool ColFind(int X, int& ACol, bool& AOnGrip) const;
  // Live resize of one visible column to AWidth from the preferred layout,
  // the width taken from or given to the columns to its right.
  void ColResize(int ACol, int AWidth);

  // Fits the visible columns to the client width: fixed ones at their
  // preferred widths, variable ones share the rest in proportion to theirs.
  void ColAutoSize();
  // Width at least 15 becomes the preferred width; a visible column whose
  // visible width differs takes it, then the columns are laid out again.
  void CmdColResize(int Index, int Width);
  // Shows (at the preferred width) or hides a column, lays out again and
  // reports the change once.
  void CmdColShow(int Index, bool AShow);
  // Stores the sort column and direction (repainting both columns when they
  // change), then CmdSort.
  void CmdSortBy(int Col, bool Down);
  // Stores the sort state without CmdSort.
  void SetSort(int Col, bool Down);
  // Repaints the strip from column First's left edge to column Last's
  // right edge (a Last at or past the count: to the end).
  void InvalidateCols(int First, int Last);
  void InvalidateCol(int Index) { InvalidateCols(Index, Index); }

  // The hooks (nothing here): the parent must repaint after a column
  // change; a resize drag starts; the user asked for sorting; the x of a
  // resize tracking line (-1: none) for owners that draw one.
  virtual void ParentInvalidate() {}
  virtual void TrackBegin() {}
  // A resize drag ended: every visible column takes its visible width as
  // its preferred width; ColsChanged when any changed.
  virtual void TrackEnd();
  virtual void CmdSort() {}
  // While updating only remembered; else ParentInvalidate.
  virtual void ColsChanged();
  virtual void SetTrackLineX(int /*X*/) {}

  void DoChangeScale(int M, int D, bool ADpiChange) override;
  void DoPaint() override;
  void DoResize() override;
  void DblClick() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseLeave() override;
  void DoContextPopup(TPoint MousePos, bool& Handled) override;
  void CMFontChanged(TLMessage& Message) override;
  void CMHintShow(TCMHintShow& Message) override;
  void CMCancelMode(TCMCancelMode& Message) override;
  void WMCancelMode(TLMessage& Message) override;

protected:
  void CheckColIndex(int Index) const;
  // The column containing X (the last visible one takes what lies to its
  // right when AToEnd); -1 for none.
  int ColAt(int X, bool AToEnd = false) const;
  // The sum of the visible widths before Index.
  int ColLeft(int Index) const;

private:
  // Cursor and hot column for the pointer at X (not tracking).
  void Hover(int X);
  // Ends a press (sorting) or a drag (TrackEnd).
  void TrackStop();
  std::vector<TUiSpeedHeaderCol> FCols;  // capacity grows by VtNewLength
  int FColCount = 0;
  int FSortCol = -1;
  bool FSortDesc = false;
  int FTrackCol = -1;
  int FTrackX = 0;
  int FHotColIndex = -1;
  TUiSpeedHeaderTrackState FTrackState = tsNone;
  int FUpdateCount = 0;
  bool FColsChangedPending = false;
};
