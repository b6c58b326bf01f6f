// What the Sheets and Columns pages of the table session settings share:
// both show a pairing (per row the content index of each side, -1 where a
// side has none) in a TUiVirtualTableView over the page's own rows, let the
// user pick how the pairing is computed, move blocks of cells by hand and
// tidy away rows that pair nothing.
//
// A row type TRow has the fields Pair (TFile2IntegerArray) and Number (the
// row's 1-based position among the rows that pair something, -1 for a nil
// row). Names shown in the cells are plain text: the grid draws them as
// they are.
// Main thread only.
#pragma once

#include "TableRules.h"
#include "VtStrProcs.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TComponent;
class TStrings;
class TUiComboBox;
class TUiLabel;
class TUiSpeedButton;
class TUiTableEditor;
class TUiVirtualTableView;
class TWinControl;
struct TVtInteger2Pos;

inline constexpr TVtResourceString SAlignDefault{"frametablesessionsheets.saligndefault", "Unaligned"};
inline constexpr TVtResourceString SAlignDetect{"frametablesessionsheets.saligndetect", "Align by left name"};
inline constexpr TVtResourceString SAlignDetectRight{"frametablesessionsheets.saligndetectright",
                                                     "Align by right name"};
inline constexpr TVtResourceString SAlignCustom{"frametablesessionsheets.saligncustom", "Custom alignment"};
inline constexpr TVtResourceString SLeftFile{"frametablesessionsheets.sleftfile", "Left file"};
inline constexpr TVtResourceString SRightFile{"frametablesessionsheets.srightfile", "Right file"};
inline constexpr TVtResourceString STablePairsMoveUp{"frametablesessionsheets.smoveup", "Move Up"};
inline constexpr TVtResourceString STablePairsMoveDown{"frametablesessionsheets.smovedown", "Move Down"};
inline constexpr TVtResourceString STablePairsTidy{"frametablesessionsheets.stidy", "&Tidy"};
inline constexpr TVtResourceString STablePairsSheet{"frametablesessionsheets.ssheet", "S&heet:"};

// The pairing kind shown by a page's kind box, in the box's order.
inline TTableAlignKindEx TableKindOf(const TTableAlignList& Custom, TTableAlignKind Kind)
{
  return Custom.Count() > 0 ? alignCustom : static_cast<TTableAlignKindEx>(Kind);
}

// Rows from a pairing: at least max(list count, 1) rows; rows 0 to count - 1
// take the list's pairs and the numbers 1 to count; each further row k
// (from 0) pairs the positions past the content's ends, ConCount + k, with
// number -1. Rows added meanwhile are copies of Fresh.
template <class TRow>
void TablePairsUpdate(std::vector<TRow>& Rows, const TTableAlignList& List, const TFile2IntegerArray& ConCount,
                      const TRow& Fresh)
{
  const std::size_t count = List.Items.size();
  if (Rows.size() < std::max<std::size_t>(count, 1)) Rows.resize(std::max<std::size_t>(count, 1), Fresh);
  for (std::size_t i = 0; i < Rows.size(); ++i) {
    if (i < count) {
      Rows[i].Pair = List.Items[i];
      Rows[i].Number = static_cast<std::int32_t>(i + 1);
    } else {
      const auto k = static_cast<std::int32_t>(i - count);
      Rows[i].Pair = {ConCount[0] + k, ConCount[1] + k};
      Rows[i].Number = -1;
    }
  }
}

// The pairing shown: the pairs of the rows that pair something, in order.
template <class TRow>
TTableAlignList TablePairsList(const std::vector<TRow>& Rows)
{
  TTableAlignList list;
  for (const TRow& row : Rows)
    if (!ConIndexIsNil(row.Pair)) list.Add(row.Pair);
  return list;
}

template <class TRow>
bool TablePairsHaveNil(const std::vector<TRow>& Rows)
{
  return std::any_of(Rows.begin(), Rows.end(), [](const TRow& Row) { return ConIndexIsNil(Row.Pair); });
}

// Numbers the rows that pair something 1, 2, ... and nil rows -1,
// repainting the rows whose number changed in Editor (when given).
void TablePairsInvalidateRow(TUiTableEditor* Editor, int Row);
template <class TRow>
void TablePairsRenumber(std::vector<TRow>& Rows, TUiTableEditor* Editor)
{
  std::int32_t next = 0;
  for (std::size_t i = 0; i < Rows.size(); ++i) {
    const std::int32_t number = ConIndexIsNil(Rows[i].Pair) ? -1 : ++next;
    if (number == Rows[i].Number) continue;
    Rows[i].Number = number;
    TablePairsInvalidateRow(Editor, static_cast<int>(i));
  }
}

// Removes the rows whose number is negative, last first; true when any went.
template <class TRow>
bool TablePairsTidy(std::vector<TRow>& Rows)
{
  bool removed = false;
  for (std::size_t i = Rows.size(); i-- > 0;)
    if (Rows[i].Number < 0) {
      Rows.erase(Rows.begin() + static_cast<std::ptrdiff_t>(i));
      removed = true;
    }
  return removed;
}

// The block of rows Low to High moves one row by Direction (-1 up, +1 down)
// in the editor columns FirstCol to LastCol only, the row it displaces
// taking the block's other end; moving down from the last row first adds a
// copy of Fresh. Swap(a, b, col) exchanges column col's part of two rows.
// False when the block cannot move (up from the first row, or no rows).
template <class TRow, class TSwap>
bool TablePairsMove(std::vector<TRow>& Rows, int Low, int High, int FirstCol, int LastCol, int Direction,
                    const TRow& Fresh, const TSwap& Swap)
{
  if (Rows.empty() || Low < 0 || High < Low || High >= static_cast<int>(Rows.size())) return false;
  if (Direction < 0 && Low == 0) return false;
  if (Direction > 0 && High + 1 >= static_cast<int>(Rows.size())) Rows.push_back(Fresh);
  for (int col = FirstCol; col <= LastCol; ++col) {
    if (Direction < 0)
      for (int r = Low - 1; r < High; ++r) Swap(Rows[static_cast<std::size_t>(r)], Rows[static_cast<std::size_t>(r + 1)], col);
    else
      for (int r = High + 1; r > Low; --r) Swap(Rows[static_cast<std::size_t>(r)], Rows[static_cast<std::size_t>(r - 1)], col);
  }
  return true;
}

// A side cell's text: empty for -1; else Label(index), and after ": " the
// side's name for it when it has one (names past the list's end are none).
std::string TablePairsCellStr(std::int32_t Index, const std::string& Label, const std::vector<std::string>& Names);

// The page's grid at 8, 33, 409 x 288 with the header images as gutter
// images; the caller binds its events.
TUiVirtualTableView* TablePairsEditor(TWinControl* Page);
// The kind box at 8, 8, width 121, with the four kinds in order.
TUiComboBox* TablePairsKindEdit(TWinControl* Page);
// A glyph button with Hint and its shortcut; placed later.
TUiSpeedButton* TablePairsButton(TWinControl* Page, const char* Name, const std::string& Hint, const char* Key,
                                 int Image);
// The label "S&heet:" and its drop-down list at 352, 8, width 65.
void TablePairsSheetEdit(TWinControl* Page, TUiLabel*& Label, TUiComboBox*& Edit);
// Places the sheet box right-aligned 8 from the page's edge, as wide as its
// widest item but within the room right of LeftOf; the label 4 to its left.
void TablePairsPlaceSheetEdit(TWinControl* Page, TWinControl* LeftOf, TUiLabel* Label, TUiComboBox* Edit);
// The kind box as wide as its widest item.
void TablePairsFitKindEdit(TUiComboBox* Edit);

// The width of column Col's widest text (title or any row's cell) plus 12,
// within the editor's header width.
int TablePairsDetectWidth(TUiVirtualTableView& Editor, int Col);
// Drawing of a side cell: the inactive style for an empty one; the button
// face when the pairing is not custom and the cell is not selected.
void TablePairsDrawSide(TUiVirtualTableView& Editor, const TVtInteger2Pos& Cell, bool Empty, bool Custom);
// The inactive style of a cell that shows nothing.
void TablePairsDrawInactive(TUiVirtualTableView& Editor);
// The cell's text colour dimmed half way towards its background.
void TablePairsDrawDimmed(TUiVirtualTableView& Editor);
// Selects rows Low to High in columns FirstCol to LastCol, the cursor at
// (Cur row, Cur col).
void TablePairsSelect(TUiVirtualTableView& Editor, int Low, int High, int FirstCol, int LastCol, int CurRow,
                      int CurCol);
// Brings the editor's row count to Count (rows added or removed at the end)
// and repaints it.
void TablePairsSetRowCount(TUiVirtualTableView& Editor, int Count);
