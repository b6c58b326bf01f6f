#include "TableMap.h"

#include "VtBcd.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"

#include <cmath>
#include <cstdint>

namespace {

// The value a side compares with: detected under its settings, or as text.
TTableVal TableCompareVal(const TTableCellSide& Side, bool AsText)
{
  TTableVal val = Side.Val;
  if (AsText) {
    val.Data.clear();
    val.Kind = valStr;
  } else if (val.Kind == valDetect) {
    val.Detect(Side.Rgn ? *Side.Rgn : TTableRgn());
  }
  return val;
}

std::string TableTextFolded(const std::string& Text, const TTableHandling& Handling)
{
  std::string text = Handling.StrWSInsig ? VtStripWhitespace(Text) : Text;
  return Handling.StrCaseInsig ? VtUpperCase(text) : text;
}

}  // namespace

TFileDiff TableCellDiff(const TTableCellSide& Left, const TTableCellSide& Right, bool SameRgn,
                        const TTableHandling& Handling, bool Key)
{
  const std::string empty;
  const std::string& leftText = Left.HasValue ? Left.Val.Str : empty;
  const std::string& rightText = Right.HasValue ? Right.Val.Str : empty;
  if (leftText.empty() && rightText.empty()) return Left.HasValue != Right.HasValue ? diffInsig : diffNo;
  if (SameRgn && leftText == rightText) return diffNo;
  const TFileDiff preset = Handling.Insig && !Key ? diffInsig : diffSig;
  const bool asText = Handling.AsText || !Left.HasValue || !Right.HasValue;
  const TTableVal left = TableCompareVal(Left, asText), right = TableCompareVal(Right, asText);
  TTableValKind kind = left.Kind;
  if (left.Kind != right.Kind || (kind == valCurrency && left.GetCurrencyStr() != right.GetCurrencyStr()) ||
      (kind == valDateTime && left.GetDateTimeParts() != right.GetDateTimeParts()))
    kind = valStr;
  const bool tolerate = preset == diffSig && !Key;
  switch (kind) {
  case valBool:
    return left.GetBool() == right.GetBool() ? diffNo : preset;
  case valCurrency:
  case valNum: {
    const TVtBcd a = left.GetBcd(), b = right.GetBcd();
    if (BcdCompare(a, b) == 0) return diffNo;
    if (tolerate) {
      TVtBcd tolerance = FloatToBcd(Handling.NumTolerance);
      if (Handling.NumToleranceRelative) tolerance = tolerance / TVtBcd(100) * BcdMax(BcdAbs(a), BcdAbs(b));
      if (BcdCompare(BcdAbs(a - b), tolerance) <= 0) return diffInsig;
    }
    return preset;
  }
  case valDateTime: {
    const double ms = std::llround(std::fabs(left.GetDateTime() - right.GetDateTime()) * 86'400'000.0);
    if (ms == 0) return diffNo;
    if (tolerate && static_cast<double>(Handling.DateTimeTolerance) * 1000 >= ms) return diffInsig;
    return preset;
  }
  default:
    if (left.Str == right.Str) return diffNo;
    if (preset == diffSig && TableTextFolded(left.Str, Handling) == TableTextFolded(right.Str, Handling))
      return diffInsig;
    return preset;
  }
}

TFileDiffDynArray TableRowDiffs(const TTableValDynArray* const (&Vals)[2], const std::vector<TFile2IntegerArray>& Cols,
                                const TTableRgn* const (&Rgns)[2], const TTableCols& Rules, std::int32_t Sheet)
{
  TFileDiffDynArray diffs(Cols.size(), diffNo);
  const bool sameRgn = Rgns[0] && Rgns[1] && *Rgns[0] == *Rgns[1];
  TTableCellSide sides[2];
  for (std::size_t c = 0; c < Cols.size(); ++c) {
    for (int s = 0; s < 2; ++s) {
      const std::int32_t col = Vals[s] ? Cols[c][static_cast<std::size_t>(s)] : -1;
      TTableCellSide& side = sides[s];
      side.HasValue = col >= 0;
      side.Rgn = Rgns[s];
      if (side.HasValue && static_cast<std::size_t>(col) < Vals[s]->size()) side.Val = (*Vals[s])[static_cast<std::size_t>(col)];
      else side.Val = TTableVal{{}, valDetect, {}};
    }
    const auto col = static_cast<std::int32_t>(c);
    diffs[c] = TableCellDiff(sides[0], sides[1], sameRgn, *Rules.GetHandlings(Sheet, col), Rules.GetIsKey(Sheet, col));
  }
  return diffs;
}
