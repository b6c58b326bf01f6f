// The table map's judgement of cells and rows: how the values of one map
// column in one row of the two sides compare under the column's handling (the table
// rules' TTableHandling), as same (diffNo), an unimportant difference
// (diffInsig) or an important one (diffSig).
//
//   TTableCellSide left{true, val1, &rgn1}, right{true, val2, &rgn2};
//   TableCellDiff(left, right, false, handling, false);   // diffInsig
//
// Per side a cell has a value when the column exists on that side (a row
// too short for it has the empty value); a column one side lacks has none.
// Values are detected with their own side's regional settings unless the
// handling compares as text. A key column ignores the tolerances and Insig
// (its rows are matched on it), but not the case and white-space rules.
#pragma once

#include "DvFileMods.h"
#include "DvFileSessionHelpers.h"
#include "TableContent.h"
#include "TableRules.h"
#include "TableVal.h"

#include <cstdint>
#include <vector>

struct TTableCellSide {
  bool HasValue = false;  // the column exists on the side
  TTableVal Val;          // the cell; its Str is the cell text
  const TTableRgn* Rgn = nullptr;  // the side's regional settings
};

// SameRgn: both sides read numbers and dates alike, so equal texts are
// the same values.
TFileDiff TableCellDiff(const TTableCellSide& Left, const TTableCellSide& Right, bool SameRgn,
                        const TTableHandling& Handling, bool Key);

// The judgement of every map column of one row. Vals holds per side the
// row's cell values, nullptr for a side without a line in the row; Cols
// gives per map column the content column of each side (-1: absent), and
// Rules the columns' handlings and keys of Sheet. A content column past the
// row's last cell reads as an empty cell.
TFileDiffDynArray TableRowDiffs(const TTableValDynArray* const (&Vals)[2], const std::vector<TFile2IntegerArray>& Cols,
                                const TTableRgn* const (&Rgns)[2], const TTableCols& Rules, std::int32_t Sheet);
