// A table editor over a generated table: text columns, right-aligned number
// columns, gap rows and gap columns (numbers below 1, drawn hatched), cells
// with coloured runs and marker colours per row. It records every rule a
// data call breaks (a call outside the lock, a row or column outside the
// counts the grid was told, a call once destruction began), each Lock and
// Unlock, and the notifications in the order they came. The tests and the
// benchmark share it; it needs no test framework.
#pragma once

#include "UiTableEditor.h"

#include "LclGraphics.h"
#include "VtEditStack.h"
#include "VtGraphics.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class TTestTableEditor : public TUiTableEditor {
public:
  explicit TTestTableEditor(TComponent* AOwner, int ASide = 0, bool AViewPane = false)
      : TUiTableEditor(AOwner, ASide, AViewPane)
  {
  }
  ~TTestTableEditor() override { Gone = true; }

  // Marks the grid as the freeing of its owner does first.
  void BeginDestroy() { SetDestroying(); }

  // Replaces the table with ARows x ACols cells and tells the grid.
  void SetTable(int ARows, int ACols)
  {
    if (ItemCount() > 0) SetRows(0, -ItemCount());
    if (ColCount() > 0) SetCols(0, -ColCount());
    SetCols(0, ACols);
    SetRows(0, ARows);
  }
  // Rows (or columns) inserted (ACount > 0) or deleted at AAt: the counts
  // the descendant checks against follow, then the grid is told.
  void SetRows(int AAt, int ACount)
  {
    Rows += ACount;
    ItemCountChanged(AAt, ACount);
  }
  void SetCols(int AAt, int ACount)
  {
    Cols += ACount;
    ColCountChanged(AAt, ACount);
  }

  // Column ACol's kind: every third from 1 holds right-aligned numbers.
  static bool NumberCol(int ACol) { return ACol % 3 == 1; }
  // The generated text of a cell, unless Texts holds one; a gap has none.
  std::string CellText(int ARow, int ACol) const
  {
    if (const auto it = Texts.find({ARow, ACol}); it != Texts.end()) return it->second;
    if (GapRows.contains(ARow) || GapCols.contains(ACol)) return {};
    return GeneratedText(ARow, ACol);
  }
  // The same for every table: numbers from a fixed sequence, texts naming
  // their cell (a longer one in every third column from 2).
  static std::string GeneratedText(int ARow, int ACol)
  {
    if (NumberCol(ACol)) return std::to_string((static_cast<std::int64_t>(ARow) * 7919 + ACol * 104729) % 1000003);
    return "r" + std::to_string(ARow) + " c" + std::to_string(ACol) + (ACol % 3 == 2 ? " longer text here" : "");
  }

  void Lock() override
  {
    if (Gone || Destroying()) Faults.push_back("Lock after destruction began");
    ++LockDepth;
    ++Locks;
  }
  void Unlock() override
  {
    --LockDepth;
    ++Unlocks;
  }
  std::string GetCellStr(const TVtInteger2Pos& C) override
  {
    Check("GetCellStr", C.Line, C.Col);
    ++CellCalls;
    RowsAsked.insert(C.Line);
    return CellText(C.Line, C.Col);
  }
  TUiDrawSegDynArray GetCellSegs(const TVtInteger2Pos& C) override
  {
    Check("GetCellSegs", C.Line, C.Col);
    const auto it = Segs.find({C.Line, C.Col});
    return it == Segs.end() ? TUiDrawSegDynArray() : it->second;
  }
  TAlignment GetCellAlignment(const TVtInteger2Pos& C) override
  {
    Check("GetCellAlignment", C.Line, C.Col);
    if (const auto it = Alignments.find(C.Col); it != Alignments.end()) return it->second;
    return NumberCol(C.Col) ? taRightJustify : taLeftJustify;
  }
  int GetColWidth(int ACol) override
  {
    Check("GetColWidth", 0, ACol, false);
    if (const auto it = Widths.find(ACol); it != Widths.end()) return it->second;
    return DefaultWidth;
  }
  void SetColWidth(int ACol, int AWidth) override { Widths[ACol] = AWidth; }
  int GetItemNum(int AItem) override
  {
    if (AItem >= 0) Check("GetItemNum", AItem, 0, true, false);
    if (AItem < 0) return Rows - static_cast<int>(GapRows.size());
    if (GapRows.contains(AItem)) return 0;
    int before = 0;
    for (const int g : GapRows)
      if (g < AItem) ++before;
    return AItem - before + 1;
  }
  int GetColNum(int ACol) override
  {
    if (ACol >= 0) Check("GetColNum", 0, ACol, false);
    if (ACol < 0) return Cols - static_cast<int>(GapCols.size());
    if (GapCols.contains(ACol)) return 0;
    int before = 0;
    for (const int g : GapCols)
      if (g < ACol) ++before;
    return ACol - before + 1;
  }
  std::string GetColName(int ACol) override
  {
    Check("GetColName", 0, ACol, false);
    if (const auto it = ColNames.find(ACol); it != ColNames.end()) return it->second;
    return TUiTableEditor::GetColName(ACol);
  }
  int GetGutterImageIndex(int AItem) override
  {
    Check("GetGutterImageIndex", AItem, 0, true, false);
    const auto it = GutterImageIndexes.find(AItem);
    return it == GutterImageIndexes.end() ? -1 : it->second;
  }
  int GetHeaderImageIndex(int ACol) override
  {
    Check("GetHeaderImageIndex", 0, ACol, false);
    const auto it = HeaderImageIndexes.find(ACol);
    return it == HeaderImageIndexes.end() ? -1 : it->second;
  }
  // Gap rows and gap columns are hatched in the faint-line colour.
  void DrawCellPrep(const TVtInteger2Pos& C) override
  {
    Check("DrawCellPrep", C.Line, C.Col);
    CellsDrawn.push_back(C);
    TUiTableEditor::DrawCellPrep(C);
    if (GapRows.contains(C.Line) || GapCols.contains(C.Col)) {
      TCanvas& canvas = Body().Canvas();
      canvas.Brush().SetStyle(bsBDiagonal);
      canvas.Font().SetColor(clFaintLine);
    }
  }
  void DrawGutterPrep(int AItem) override
  {
    Check("DrawGutterPrep", AItem, 0, true, false);
    TUiTableEditor::DrawGutterPrep(AItem);
    if (const auto it = Markers.find(AItem); it != Markers.end()) Body().Canvas().Brush().SetColor(it->second);
  }
  void NotifyEx(TUiTableChangedNeed ANeed) override
  {
    static const char* const names[] = {"Cur", "TopItem", "TopCol", "Page", "Sel"};
    Notes.push_back(names[ANeed]);
  }
  void VScrollUpdate() override { ++VScrollUpdates; }
  void CmdDblClick() override
  {
    ++DblClicks;
    TUiTableEditor::CmdDblClick();
  }
  void ColDetectSize(int ACol) override { Calls.push_back("ColDetectSize " + std::to_string(ACol)); }

  // --- Editing (with Editable): a real edit stack; ModifyCell refuses
  // Refused and raises at Raise; rows and columns are inserted and deleted
  // in the counts only, so every change is in Calls.
  TVtEditStack* GetEditStack() override { return Editable ? &Stack : nullptr; }
  bool EditAllowed() override { return Allowed; }
  void ErrorDlg() override
  {
    ++ErrorDlgs;
    Calls.push_back(Stack.GetEditing() ? "ErrorDlg inside the group" : "ErrorDlg");
  }
  void ModifyCell(const TVtInteger2Pos& C, const std::string& AText, bool& AFailed) override
  {
    if (C.Line < 0 || C.Line >= Rows || C.Col < 0 || C.Col >= Cols)
      Faults.push_back("ModifyCell past the counts: " + std::to_string(C.Line) + "," + std::to_string(C.Col));
    if (C == Raise) throw std::runtime_error("owner failed");
    if (C == Refused) {
      AFailed = true;
      return;
    }
    Stack.Add(std::make_unique<TCellItem>(*this, C, AText), true);
  }
  void InsertItem(int AItem) override
  {
    Calls.push_back("InsertItem " + std::to_string(AItem));
    if (GrowRows) SetRows(AItem, 1);
  }
  void InsertCol(int ACol) override
  {
    Calls.push_back("InsertCol " + std::to_string(ACol));
    if (GrowCols) SetCols(ACol, 1);
  }
  void DeleteItem(int AItem) override { Calls.push_back("DeleteItem " + std::to_string(AItem)); }
  void DeleteCol(int ACol) override { Calls.push_back("DeleteCol " + std::to_string(ACol)); }
  int UndoSteps()
  {
    int steps = 0;
    while (Stack.GetCan(ekUndo)) {
      Stack.GetSuccess(ekUndo);
      ++steps;
    }
    return steps;
  }
  bool Simple() const override { return SimpleGrid; }
  bool Details() const override { return DetailsPane; }

  int Rows = 0;  // the counts the grid was told
  int Cols = 0;
  int DefaultWidth = 80;
  std::map<int, int> Widths;
  std::map<std::pair<int, int>, std::string> Texts;
  std::map<std::pair<int, int>, TUiDrawSegDynArray> Segs;
  std::map<int, TAlignment> Alignments;
  std::map<int, std::string> ColNames;
  std::map<int, int> GutterImageIndexes;
  std::map<int, int> HeaderImageIndexes;
  std::map<int, TColor> Markers;
  std::set<int> GapRows;
  std::set<int> GapCols;
  bool SimpleGrid = false;
  bool DetailsPane = false;
  bool Gone = false;

  int LockDepth = 0;
  int Locks = 0;
  int Unlocks = 0;
  std::int64_t CellCalls = 0;
  std::set<int> RowsAsked;
  std::vector<TVtInteger2Pos> CellsDrawn;
  std::vector<std::string> Faults;  // calls outside the rules
  std::vector<std::string> Notes;
  int VScrollUpdates = 0;
  int DblClicks = 0;

  bool Editable = false;
  bool Allowed = true;
  bool GrowRows = true;
  bool GrowCols = true;
  TVtEditStack Stack;
  TVtInteger2Pos Refused{-1, -1};
  TVtInteger2Pos Raise{-1, -1};
  int ErrorDlgs = 0;
  std::vector<std::string> Calls;

private:
  // One cell written: undo puts the text before back.
  class TCellItem : public TVtEditItem {
  public:
    TCellItem(TTestTableEditor& AGrid, TVtInteger2Pos ACell, std::string AText)
        : FGrid(AGrid), FCell(ACell), FText(std::move(AText))
    {
      if (const auto it = FGrid.Texts.find({ACell.Line, ACell.Col}); it != FGrid.Texts.end()) FOld = it->second;
    }
    void Edit(TVtEditKind Kind) override
    {
      const std::pair<int, int> key{FCell.Line, FCell.Col};
      if (Kind != ekUndo)
        FGrid.Texts[key] = FText;
      else if (FOld)
        FGrid.Texts[key] = *FOld;
      else
        FGrid.Texts.erase(key);
    }

  private:
    TTestTableEditor& FGrid;
    TVtInteger2Pos FCell;
    std::string FText;
    std::optional<std::string> FOld;
  };

  void Check(const char* Call, int ARow, int ACol, bool ARowToo = true, bool AColToo = true)
  {
    if (Gone || Destroying()) Faults.push_back(std::string(Call) + " after destruction began");
    if (LockDepth < 1) Faults.push_back(std::string(Call) + " outside the lock");
    // Inside the data and inside what the grid was told.
    const int rows = std::min(Rows, ItemCount()), cols = std::min(Cols, ColCount());
    if (ARowToo && (ARow < 0 || ARow >= rows))
      Faults.push_back(std::string(Call) + ": row " + std::to_string(ARow) + " of " + std::to_string(rows));
    if (AColToo && (ACol < 0 || ACol >= cols))
      Faults.push_back(std::string(Call) + ": column " + std::to_string(ACol) + " of " + std::to_string(cols));
  }
};
