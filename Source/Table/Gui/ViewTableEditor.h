// The grids of the table view: TTableEditor, the table editor control
// (UiTableEditor.h) of one side filled from the view's table session, and
// TTableDetailsEditor, the same grid as the side's one-row details pane
// under the main grids. An editor holds no cell data: it answers the grid's
// questions (texts, segments, alignment, colours, names, numbers, widths,
// images) from the session's current sheet, turns the grid's edits into
// undoable session edits of its side, reports cursor, scroll and selection
// changes to the view (which keeps the other editors in step) and adds the
// table commands: copy rows or cells to the other side and move to the next
// difference cell, row or sheet, edit or existing row.
//
// Positions are display indexes of the view's current sheet (the rows and
// columns the display filter and column hiding show). Every read of session
// data sits between Lock and Unlock, the session's lock, because the map's
// job may add rows meanwhile.
//
// Main thread only.
#pragma once

#include "DvFileSessionHelpers.h"
#include "DvColors.h"
#include "DvFileMods.h"
#include "TableMap.h"
#include "UiTableEditor.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class TTableSession;
class TTableView;

// The undo groups of the view's own commands (the grid's are 1 to 5).
inline constexpr int TableGrpAlignWith = 6;
inline constexpr int TableGrpCopyToSide = 7;
inline constexpr int TableGrpReplace = 8;
inline constexpr int TableGrpSort = 9;
inline constexpr TVtResourceString STableGrp2[4]{
    {"viewtable.sgrpalignwith", "Align With"},
    {"viewtable.sgrpcopytoside", "Copy to Side"},
    {"viewtable.sgrpreplace", "Replace"},
    {"viewtable.sgrpsort", "Sort"},
};
inline constexpr TVtResourceString STableDataLost{"viewtableeditor.sdatalost",
                                                  "Data lost during editing because of format."};
inline constexpr TVtResourceString STableExistsNotFound{"viewtableeditor.sexistsnotfound",
                                                        "Existing item not found."};

// The narrowest a column is drawn.
inline constexpr int TableMinColWidth = 15;

// Runs of one difference kind cut where the drawing kind changes (text,
// spaces, a tab, a line end, control characters), so that a tab or a line
// break inside a cell is drawn as its mark on the cell's one line.
TFileSegDynArray TableSplitRuns(const TFileSegDynArray& Runs);

class TTableEditor : public TUiTableEditor {
public:
  // Owned by View, in its side's panel (a main grid) or its details panel.
  TTableEditor(TTableView* AView, TFile2Side ASide);

  TTableView& View() const { return *FView; }
  TTableSession& Session() const;
  TFile2Side Side() const { return FSide; }
  std::int32_t CurSheetIndex() const;
  // The colour conditions of a cell (under the lock).
  TFileColorConditions GetConditions(const TVtInteger2Pos& ACell);
  // The text the last paint drew in a cell from its row cache (empty for a
  // gap); false when that paint did not draw the cell.
  bool PaintedCellText(const TVtInteger2Pos& ACell, std::string& Text) const;

  // --- TUiTableEditor
  void BodyHeightChanged() override;
  void BodyWidthChanged() override;
  void ColDetectSize(int ACol) override;
  void DeleteCol(int ACol) override;
  void DeleteItem(int AItem) override;
  void DrawCellPrep(const TVtInteger2Pos& ACell) override;
  void DrawGutterPrep(int AItem) override;
  TAlignment GetCellAlignment(const TVtInteger2Pos& ACell) override;
  TUiDrawSegDynArray GetCellSegs(const TVtInteger2Pos& ACell) override;
  std::string GetCellStr(const TVtInteger2Pos& ACell) override;
  std::string GetColName(int ACol) override;
  int GetColNum(int ACol) override;
  int GetColWidth(int ACol) override;
  TVtEditStack* GetEditStack() override;
  int GetGutterImageIndex(int AItem) override;
  int GetHeaderImageIndex(int ACol) override;
  int GetItemNum(int AItem) override;
  void InsertCol(int ACol) override;
  void InsertItem(int AItem) override;
  void Lock() override;
  void NotifyEx(TUiTableChangedNeed ANeed) override;
  void* PosCreate() override;
  void SetColWidth(int ACol, int AWidth) override;
  void Unlock() override;
  void VScrollUpdate() override;
  void CmdColResize(int ACol, int AWidth) override;
  bool EditAllowed() override;
  void ErrorDlg() override;
  void ModifyCell(const TVtInteger2Pos& ACell, const std::string& AText, bool& ALost) override;
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  void BodyPaint() override;
  void BodyKeyDown(std::uint16_t& Key, TShiftState Shift) override;
  // While rows are marked for Align With, a left click in a main grid marks
  // this side or starts the realignment, as Return does.
  void BodyMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void BodyMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

  // --- The table commands
  // The selected rows copied from the other side to Target in one undo
  // group; then, unless data was lost, with NextDiffAfterCopy on to the next
  // difference row when the current row became the same.
  void CmdCopyTo(TFile2Side Target);
  // The selected cells copied from the other side to Target's main grid;
  // an empty source cell only where Target has both its row and column.
  void CmdCopyCellTo(TFile2Side Target);
  void CmdMoveToDiff(bool Next);
  bool CmdMoveToDiffItem(bool Next, bool Quiet);
  bool CmdMoveToDiffSheet(bool Next, bool Quiet);
  void CmdMoveToEdit(bool Next);
  void CmdMoveToExists(bool Next);
  // Moves to Row (clamped), shown as the fourth visible row.
  void CmdMoveScrollToItem(int Row);
  // The current cell of this side gets its text with every match of the
  // view's search replaced, in one undo group ("Replace"); nothing when it
  // holds no match.
  void CmdReplace();

  using TUiTableEditor::UpdateHeight;

private:
  bool Alive() const { return !Destroying(); }
  // The map column of a display column of the current sheet.
  std::int32_t MapCol(int ACol) const;

  // The colours and gap of the cell a paint asks about: the grid asks
  // three times per cell, and nothing changes while it paints.
  struct TCellLook {
    TVtInteger2Pos Cell{-1, -1};
    TFileColorConditions Conditions;
    bool Missing = false;
  };
  const TCellLook& LookOf(const TVtInteger2Pos& ACell);

  // The rows paints drew, each read once from the session: its values and
  // judgement, and per display column the side's cell as drawn. Kept from
  // paint to paint while the session's cells stamp, the sheet, the shown
  // columns and InsigIgnored stay; a row whose display index now shows
  // another map row is read again. Outside a paint nothing is cached.
  struct TPaintCell {
    bool Read = false;
    TTableMapCell Cell;
    TFileSegDynArray Runs;  // Cell.Segs cut by drawing kind
  };
  struct TPaintRow {
    TTableMapRow Row;
    std::vector<TPaintCell> Cells;
  };
  struct TPaintCache {
    std::uint64_t Stamp = 0;
    std::int32_t Sheet = -1;
    bool InsigIgnored = false;
    std::vector<std::int32_t> MapCols;  // per display column
    std::unordered_map<int, TPaintRow> Rows;
  };
  // Drops what no longer holds (at the start of a paint).
  void PaintCacheCheck();
  // The painted cell; nullptr outside a paint.
  const TPaintCell* PaintCell(const TVtInteger2Pos& ACell);

  TTableView* FView;
  TFile2Side FSide;
  bool FPainting = false;
  TCellLook FLook;
  TPaintCache FPaintCache;
};

class TTableDetailsEditor : public TTableEditor {
public:
  using TTableEditor::TTableEditor;
  bool Details() const override { return true; }
};
