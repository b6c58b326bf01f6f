#include "TableMap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TTableVal TableCellVal(const std::string& Text)
{
  TTableVal val;
  val.Init(Text);
  return val;
}

}  // namespace

TEST(TableCellDiffTest, ValuesAreJudgedUnderTheColumnsHandling)
{
  const TTableRgn us{dateMDY, u'/', u'.', u','};
  const TTableRgn german{dateDMY, u'.', u',', u'.'};
  const auto with = [](auto Set) {
    TTableHandling h;
    Set(h);
    return h;
  };
  const TTableHandling plain;
  const TTableHandling tolerance1 = with([](TTableHandling& h) { h.NumTolerance = 1; });
  const TTableHandling tolerance05 = with([](TTableHandling& h) { h.NumTolerance = 0.5; });
  const TTableHandling percent1 = with([](TTableHandling& h) {
    h.NumTolerance = 1;
    h.NumToleranceRelative = true;
  });
  const TTableHandling seconds2 = with([](TTableHandling& h) { h.DateTimeTolerance = 2; });
  const TTableHandling caseWs = with([](TTableHandling& h) {
    h.StrCaseInsig = true;
    h.StrWSInsig = true;
  });
  const TTableHandling insig = with([](TTableHandling& h) { h.Insig = true; });
  const TTableHandling asText = with([](TTableHandling& h) { h.AsText = true; });
  struct TCase {
    const char* Name;
    const char* Left;   // nullptr: the column is absent on the side
    const char* Right;
    const TTableRgn* LeftRgn;
    const TTableRgn* RightRgn;
    const TTableHandling* Handling;
    bool Key;
    TFileDiff Want;
  };
  const TCase cases[] = {
      {"1.0 against 1", "1.0", "1", &us, &us, &plain, false, diffNo},
      {"1.0 against 1 as text", "1.0", "1", &us, &us, &asText, false, diffSig},
      {"100 against 101, tolerance 1", "100", "101", &us, &us, &tolerance1, false, diffInsig},
      {"100 against 101, tolerance 0.5", "100", "101", &us, &us, &tolerance05, false, diffSig},
      {"100 against 101, 1 percent", "100", "101", &us, &us, &percent1, false, diffInsig},
      {"100 against 102, 1 percent", "100", "102", &us, &us, &percent1, false, diffSig},
      {"dates 2 seconds apart", "01/15/2024 10:00:00", "01/15/2024 10:00:02", &us, &us, &seconds2, false, diffInsig},
      {"dates 3 seconds apart", "01/15/2024 10:00:00", "01/15/2024 10:00:03", &us, &us, &seconds2, false, diffSig},
      {"a date against a date-time", "01/15/2024", "01/15/2024 00:00:00", &us, &us, &seconds2, false, diffSig},
      {"a b against AB", "a b", "AB", &us, &us, &caseWs, false, diffInsig},
      {"a b against AB, plain", "a b", "AB", &us, &us, &plain, false, diffSig},
      {"an unimportant column", "x", "y", &us, &us, &insig, false, diffInsig},
      {"an unimportant key column", "x", "y", &us, &us, &insig, true, diffSig},
      {"a key ignores tolerances", "100", "101", &us, &us, &tolerance1, true, diffSig},
      {"a key keeps case and white space", "a b", "AB", &us, &us, &caseWs, true, diffInsig},
      {"1.000 read per side", "1.000", "1.000", &german, &us, &plain, false, diffSig},
      {"1.000 against 1000 per side", "1.000", "1000", &german, &us, &plain, false, diffNo},
      {"an empty cell of a one-sided column", "", nullptr, &us, &us, &plain, false, diffInsig},
      {"a cell of a one-sided column", "x", nullptr, &us, &us, &plain, false, diffSig},
      {"an unimportant one-sided column", "x", nullptr, &us, &us, &insig, false, diffInsig},
      {"two empty cells", "", "", &us, &us, &plain, false, diffNo},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TTableCellSide left{c.Left != nullptr, TableCellVal(c.Left ? c.Left : ""), c.LeftRgn};
    const TTableCellSide right{c.Right != nullptr, TableCellVal(c.Right ? c.Right : ""), c.RightRgn};
    const bool sameRgn = *c.LeftRgn == *c.RightRgn;
    EXPECT_EQ(TableCellDiff(left, right, sameRgn, *c.Handling, c.Key), c.Want);
    // The judgement is the same either way round.
    EXPECT_EQ(TableCellDiff(right, left, sameRgn, *c.Handling, c.Key), c.Want);
  }
}

TEST(TableCellDiffTest, ARowIsJudgedColumnByColumnUnderTheSheetsRules)
{
  const TTableRgn us{dateMDY, u'/', u'.', u','};
  const auto row = [](std::vector<std::string> Texts) {
    TTableValDynArray vals;
    for (std::string& text : Texts) vals.push_back(TableCellVal(std::move(text)));
    return vals;
  };
  const TTableValDynArray left = row({"1", "a", "x"}), right = row({"1.0", "A", "y", "z"}), shortRow = row({"1"});
  TTableRules rules;
  TTableHandling caseInsig;
  caseInsig.StrCaseInsig = true;
  rules.SetColHandlings(3, 1, &caseInsig, false);
  TTableHandling insig;
  insig.Insig = true;
  rules.SetColHandlings(3, 2, &insig, false);
  // Columns: both, both, both, right only, left only (past the left row).
  const std::vector<TFile2IntegerArray> cols{{0, 0}, {1, 1}, {2, 2}, {-1, 3}, {5, -1}};
  const TTableRgn* const rgns[2] = {&us, &us};
  const TTableValDynArray* const both[2] = {&left, &right};
  EXPECT_EQ(TableRowDiffs(both, cols, rgns, *rules.GetCols(), 3),
            (TFileDiffDynArray{diffNo, diffInsig, diffInsig, diffSig, diffInsig}));
  // Sheet 0 has none of those handlings.
  EXPECT_EQ(TableRowDiffs(both, cols, rgns, *rules.GetCols(), 0),
            (TFileDiffDynArray{diffNo, diffSig, diffSig, diffSig, diffInsig}));
  // A row of one side: its cells against nothing.
  const TTableValDynArray* const leftOnly[2] = {&shortRow, nullptr};
  EXPECT_EQ(TableRowDiffs(leftOnly, cols, rgns, *rules.GetCols(), 3),
            (TFileDiffDynArray{diffSig, diffInsig, diffInsig, diffNo, diffInsig}));
}
