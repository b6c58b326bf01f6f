/*
 * Pairs the sheets, columns and rows of two table sides and judges how the pairs differ.
 * ProcessNeedsRun rebuilds sheets, columns, rows and judgements in that order, as each stage
 * builds on the one before; NeedsChanged discards what the same bits name. Rows are judged when
 * first asked: GetDiffs keeps the cell results in the line lists, KeepMod the worst of them in the
 * map. The session lock guards this state, and methods take it again while already holding it.
 * Passes that judge rows release it between rows.
 */
#include "TableMap.h"

#include "DvLineSession.h"

#include "VtBcd.h"
#include "VtStrProcs.h"
#include "TableAlign.h"
#include "VtStrProcsConvert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The value a side compares with: detected under its settings, or as text.
TTableVal TableCompareVal(const TTableCellSide& Side, bool AsText)
{
  // Works on a copy, so the detected kind does not reach the caller's value.
  TTableVal val = Side.Val;
  if (AsText) {
    val.Data.clear();
    val.Kind = valStr;
  } else if (val.Kind == valDetect) {
    // Without settings the empty value goes in, which stands for the system's.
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

// Judges one pair of cells, cheapest test first: empty or equal texts, then values of one common
// kind, then plain text. Tolerances and the case and white space options can only lower an
// important difference to diffInsig; they do not make it diffNo.
TFileDiff TableCellDiff(const TTableCellSide& Left, const TTableCellSide& Right, bool SameRgn,
                        const TTableHandling& Handling, bool Key)
{
  const std::string empty;
  const std::string& leftText = Left.HasValue ? Left.Val.Str : empty;
  const std::string& rightText = Right.HasValue ? Right.Val.Str : empty;
  // Two empty cells are equal, but an empty cell opposite no cell at all is an unimportant
  // difference, in key columns too.
  if (leftText.empty() && rightText.empty()) return Left.HasValue != Right.HasValue ? diffInsig : diffNo;
  // Equal texts prove equal values only under the same settings: "1.234" is above one thousand
  // where the point separates thousands and below two where it marks decimals.
  if (SameRgn && leftText == rightText) return diffNo;
  // The verdict for a real difference. A key column ignores the unimportant flag, because its
  // values decide which rows belong together.
  const TFileDiff preset = Handling.Insig && !Key ? diffInsig : diffSig;
  // A cell that is absent on one side leaves nothing to detect there, so the other is compared as
  // text with the empty string.
  const bool asText = Handling.AsText || !Left.HasValue || !Right.HasValue;
  const TTableVal left = TableCompareVal(Left, asText), right = TableCompareVal(Right, asText);
  TTableValKind kind = left.Kind;
  // Values compare only within one kind, one currency and the same date and time parts. Otherwise
  // $5 and €5 would pass as equal amounts, so such pairs fall back to their texts.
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
    // Equal numbers written differently, such as 1.0 and 1.00, are no difference.
    if (BcdCompare(a, b) == 0) return diffNo;
    if (tolerate) {
      TVtBcd tolerance = FloatToBcd(Handling.NumTolerance);
      // Relative tolerance is a percentage of the larger magnitude: with 1, the values 200 and 201
      // allow 1 / 100 * 201 = 2.01, and their distance of 1 is within it.
      if (Handling.NumToleranceRelative) tolerance = tolerance / TVtBcd(100) * BcdMax(BcdAbs(a), BcdAbs(b));
      if (BcdCompare(BcdAbs(a - b), tolerance) <= 0) return diffInsig;
    }
    return preset;
  }
  case valDateTime: {
    // Date values count days, hence the 86,400,000 milliseconds; rounding to whole ones removes
    // floating-point noise. The tolerance is in seconds, so 2 accepts a distance of up to 2000.
    const double ms = std::llround(std::fabs(left.GetDateTime() - right.GetDateTime()) * 86'400'000.0);
    if (ms == 0) return diffNo;
    if (tolerate && static_cast<double>(Handling.DateTimeTolerance) * 1000 >= ms) return diffInsig;
    return preset;
  }
  default:
    if (left.Str == right.Str) return diffNo;
    // Folding matters only for an important difference, as an unimportant one would get the same
    // result.
    if (preset == diffSig && TableTextFolded(left.Str, Handling) == TableTextFolded(right.Str, Handling))
      return diffInsig;
    return preset;
  }
}

// Gives one result per map column. Cols holds each side's content column or -1, and a null entry
// in Vals means that the side has no such row.
TFileDiffDynArray TableRowDiffs(const TTableValDynArray* const (&Vals)[2], const std::vector<TFile2IntegerArray>& Cols,
                                const TTableRgn* const (&Rgns)[2], const TTableCols& Rules, std::int32_t Sheet)
{
  // The shortcut below skips a column by leaving this diffNo in place.
  TFileDiffDynArray diffs(Cols.size(), diffNo);
  // A null pointer stands for a side without the row, and then the settings do not count as the
  // same.
  const bool sameRgn = Rgns[0] && Rgns[1] && *Rgns[0] == *Rgns[1];
  TTableCellSide sides[2];
  for (std::size_t c = 0; c < Cols.size(); ++c) {
    // Equal texts under the same regional settings are equal cells: most
    // cells, judged without copying their values.
    if (sameRgn && Vals[0] && Vals[1] && Cols[c][0] >= 0 && Cols[c][1] >= 0 &&
        static_cast<std::size_t>(Cols[c][0]) < Vals[0]->size() && static_cast<std::size_t>(Cols[c][1]) < Vals[1]->size() &&
        (*Vals[0])[static_cast<std::size_t>(Cols[c][0])].Str == (*Vals[1])[static_cast<std::size_t>(Cols[c][1])].Str)
      continue;
    for (int s = 0; s < 2; ++s) {
      const std::int32_t col = Vals[s] ? Cols[c][static_cast<std::size_t>(s)] : -1;
      TTableCellSide& side = sides[s];
      side.HasValue = col >= 0;
      side.Rgn = Rgns[s];
      // A mapped column past the end of a short row still has a value, an empty one: opposite an
      // empty text it gives diffNo, where an unmapped column (-1) would give diffInsig. The value
      // is set in both branches because sides is reused from column to column.
      if (side.HasValue && static_cast<std::size_t>(col) < Vals[s]->size()) side.Val = (*Vals[s])[static_cast<std::size_t>(col)];
      else side.Val = TTableVal{{}, valDetect, {}};
    }
    const auto col = static_cast<std::int32_t>(c);
    diffs[c] = TableCellDiff(sides[0], sides[1], sameRgn, *Rules.GetHandlings(Sheet, col), Rules.GetIsKey(Sheet, col));
  }
  return diffs;
}

// ---------------------------------------------------------------------------
// TTableMap

namespace {

TFile2Mod TableDiffToMod(TFileDiff Diff, bool Left, bool Right) { return FileDiffToMod(Diff, Left, Left && Right); }

}  // namespace

// With keys or a sorted alignment the rows need not follow the content's line order, and Find then
// gives up its binary search.
bool TTableMapOwner::ConSorted(std::int32_t Sheet)
{
  const TTableRules& rules = static_cast<const TTableRules&>(MapSession().GetRules());
  return !rules.GetCols()->GetKeys(Sheet).empty() || rules.GetAlignSort(Sheet);
}

TTableMap::TTableMap(TTableMapOwner& Owner) : FOwner(Owner) { FSheets.reserve(1); }

// The lock lasts as long as the returned object, so callers must keep it in a named variable.
TTableMap::TGuard TTableMap::Guard() const { return TGuard(Session().LockObject()); }

// Null when the side's content is absent or is not table content; callers have to test for it.
TTableContent* TTableMap::GetCon(TFile2Side Side) const { return dynamic_cast<TTableContent*>(Session().GetCon(Side)); }

const TTableRules& TTableMap::GetRules() const { return static_cast<const TTableRules&>(Session().GetRules()); }

TTableMapNeeds TTableMap::Needs() const
{
  auto lock = Guard();
  return FNeeds;
}

void TTableMap::AddNeeds(TTableMapNeeds Needs)
{
  auto lock = Guard();
  FNeeds |= Needs;
}

// Clears one bit under the lock, so other needs added while a stage ran stay pending.
void TTableMap::RemoveNeed(TTableMapNeed Need)
{
  auto lock = Guard();
  FNeeds &= static_cast<TTableMapNeeds>(~TableMapNeedBit(Need));
}

bool TTableMap::GetSameRgn() const
{
  auto lock = Guard();
  return FSameRgn;
}

// Throws away what the pending needs make stale, leaving the rebuilding to ProcessNeedsRun. The
// bits stay set here.
void TTableMap::NeedsChanged()
{
  auto lock = Guard();
  if (FNeeds == 0) return;
  // A pending judgement alone leaves sheets, columns and rows in place, so the edit stack survives
  // it; any other need clears the stack.
  if (FNeeds != TableMapNeedBit(needMapInfo)) Session().EditStack().Clear();
  // This takes the columns and rows with it, and MapSheets puts back bare sheets, so needMapCols
  // and needMapItems have to be set as well for those to be rebuilt.
  if (FNeeds & TableMapNeedBit(needMapSheets)) FSheets.clear();
  if (FNeeds & TableMapNeedBit(needMapCols)) {
    FSameRgn = false;
    for (TTableMapSheet& sheet : FSheets) sheet.Cols.clear();
  }
  if (FNeeds & TableMapNeedBit(needMapItems))
    for (TTableMapSheet& sheet : FSheets) sheet.Items.clear();
  if (FNeeds & TableMapNeedBit(needMapInfo)) {
    for (std::int32_t s = 0; s < GetSheetCount(); ++s) {
      TTableMapSheet& sheet = SheetAt(s);
      sheet.Mod = modUnknown;
      for (TTableMapCol& col : sheet.Cols) col.Mod = modUnknown;
      // For a sheet without rows the last index is -1 and the loop in Reset does not run.
      Reset(s, 0, GetCount(s) - 1);
    }
    Session().SetCompareStatus2(fcsUnknownMod);
  }
}

std::int32_t TTableMap::GetSheetCount() const
{
  auto lock = Guard();
  return static_cast<std::int32_t>(FSheets.size());
}

std::int32_t TTableMap::GetColCount(std::int32_t Sheet) const
{
  auto lock = Guard();
  // An index outside the map counts as a sheet without columns, so callers can ask before the
  // sheets are mapped.
  return Sheet >= 0 && Sheet < GetSheetCount() ? static_cast<std::int32_t>(SheetAt(Sheet).Cols.size()) : 0;
}

std::int32_t TTableMap::GetCount(std::int32_t Sheet) const
{
  auto lock = Guard();
  return Sheet >= 0 && Sheet < GetSheetCount() ? static_cast<std::int32_t>(SheetAt(Sheet).Items.size()) : 0;
}

std::int32_t TTableMap::GetConColIndex(TFile2Side Side, std::int32_t Sheet, std::int32_t Col) const
{
  auto lock = Guard();
  return SheetAt(Sheet).Cols.at(static_cast<std::size_t>(Col)).ConIndex[Side];
}

void TTableMap::GetConColIndexes(TFile2Side Side, std::int32_t Sheet, std::vector<std::int32_t>& Out) const
{
  auto lock = Guard();
  Out.clear();
  for (const TTableMapCol& col : SheetAt(Sheet).Cols) Out.push_back(col.ConIndex[Side]);
}

void TTableMap::SetConColIndex(TFile2Side Side, std::int32_t Sheet, std::int32_t Col, std::int32_t Value)
{
  auto lock = Guard();
  SheetAt(Sheet).Cols.at(static_cast<std::size_t>(Col)).ConIndex[Side] = Value;
}

std::int32_t TTableMap::GetConIndex(TFileInSide Side, std::int32_t Sheet, std::int32_t Row) const
{
  // The parameter's type has more values than the two sides; for those there is no index.
  if (Side != fsLeft && Side != fsRight) return -1;
  auto lock = Guard();
  return ItemAt(Sheet, Row).ConIndex[Side];
}

void TTableMap::SetConIndex(TFileInSide Side, std::int32_t Sheet, std::int32_t Row, std::int32_t Value)
{
  if (Side != fsLeft && Side != fsRight) return;
  auto lock = Guard();
  TTableMapItem& item = ItemAt(Sheet, Row);
  // An unchanged index returns early and so keeps the row's judgement.
  if (item.ConIndex[Side] == Value) return;
  // A judgement read while the row was half paired (the widths detector
  // reads rows as the key merge adds them) is of the old pairing.
  TTableMapSheet& sheet = SheetAt(Sheet);
  // Both sides are cleared because GetDiffs stores the same result with the line of each side that
  // takes part.
  for (TFile2Side side : {fsLeft, fsRight})
    if (sheet.Lists[side] && item.ConIndex[side] >= 0) sheet.Lists[side]->ClearDiffs(item.ConIndex[side]);
  item.ConIndex[Side] = Value;
  // The line now joining the row may bring results from an earlier pairing.
  if (sheet.Lists[Side] && Value >= 0) sheet.Lists[Side]->ClearDiffs(Value);
  item.Mod = modUnknown;
}

TTableConLineList* TTableMap::GetLists(TFile2Side Side, std::int32_t Sheet) const
{
  auto lock = Guard();
  return Sheet >= 0 && Sheet < GetSheetCount() ? SheetAt(Sheet).Lists[Side] : nullptr;
}

// Whether a side really has a line in the row: it needs a list, an index and an existing line that
// is not the empty one at the end of the file. It takes no lock itself, so callers must hold it.
bool TTableMap::TakesPart(TFile2Side Side, std::int32_t Sheet, std::int32_t Row) const
{
  TTableConLineList* list = SheetAt(Sheet).Lists[Side];
  const std::int32_t index = ItemAt(Sheet, Row).ConIndex[Side];
  return list && index >= 0 && list->Exists(index) && !list->GetIsEmptyEOF(index);
}

bool TTableMap::GetMissing(TFile2Side Side, std::int32_t Sheet, std::int32_t Row) const
{
  auto lock = Guard();
  return !TakesPart(Side, Sheet, Row);
}

bool TTableMap::GetCellMissing(TFile2Side Side, std::int32_t Sheet, std::int32_t Row, std::int32_t Col) const
{
  auto lock = Guard();
  return !TakesPart(Side, Sheet, Row) || GetConColIndex(Side, Sheet, Col) < 0;
}

std::int32_t TTableMap::GetNum(TFile2Side Side, std::int32_t Sheet, std::int32_t Row) const
{
  auto lock = Guard();
  TTableConLineList* list = GetLists(Side, Sheet);
  return list ? list->GetNum(ItemAt(Sheet, Row).ConIndex[Side]) : -1;
}

std::int32_t TTableMap::GetConColCount(TFile2Side Side, std::int32_t Sheet) const
{
  auto lock = Guard();
  std::int32_t result = 0;
  // This is the highest mapped column plus one, not the number of mapped columns: indexes 0, 2 and
  // -1 give 3.
  if (Sheet >= 0 && Sheet < GetSheetCount())
    for (const TTableMapCol& col : SheetAt(Sheet).Cols) result = std::max(result, col.ConIndex[Side] + 1);
  return result;
}

std::int32_t TTableMap::GetColNum(TFile2Side Side, std::int32_t Sheet, std::int32_t Col) const
{
  const std::int32_t index = GetConColIndex(Side, Sheet, Col);
  // Numbers shown to users start at 1; -1 marks a column the side lacks.
  return index < 0 ? -1 : index + 1;
}

std::string TTableMap::GetConColNames(TFile2Side Side, std::int32_t Sheet, std::int32_t Col) const
{
  const std::int32_t num = GetColNum(Side, Sheet, Col);
  return num < 0 ? std::string() : VtNumToAlpha(num);
}

namespace {

std::string TableBothNames(const std::string& Left, const std::string& Right)
{
  // "A" and "A" give "A", "A" and an empty name give "A/-", and two empty names give "-".
  const std::string left = Left.empty() ? "-" : Left, right = Right.empty() ? "-" : Right;
  return left == right ? left : left + "/" + right;
}

}  // namespace

std::string TTableMap::GetColNames(std::int32_t Sheet, std::int32_t Col) const
{
  return TableBothNames(GetConColNames(fsLeft, Sheet, Col), GetConColNames(fsRight, Sheet, Col));
}

std::uint8_t TTableMap::GetColNameSides(std::int32_t Sheet) const
{
  auto lock = Guard();
  // One bit per side, shifted by the side's value; MapCols tests for 3, which is both.
  std::uint8_t sides = 0;
  for (TFile2Side side : {fsLeft, fsRight})
    if (TTableConLineList* list = GetLists(side, Sheet); list && list->HasColNames) sides |= 1u << side;
  return sides;
}

std::string TTableMap::GetConSheetNames(TFile2Side Side, std::int32_t Sheet) const
{
  auto lock = Guard();
  TTableConLineList* list = GetLists(Side, Sheet);
  return list ? list->SheetName : std::string();
}

std::string TTableMap::GetSheetNames(std::int32_t Sheet) const
{
  return TableBothNames(GetConSheetNames(fsLeft, Sheet), GetConSheetNames(fsRight, Sheet));
}

std::int32_t TTableMap::GetMaxNum(std::int32_t Sheet) const
{
  auto lock = Guard();
  std::int32_t result = 0;
  for (TFile2Side side : {fsLeft, fsRight})
    if (TTableConLineList* list = GetLists(side, Sheet)) result = std::max(result, list->GetMaxNum());
  return result;
}

bool TTableMap::GetSaved(TFile2Side Side, std::int32_t Sheet, std::int32_t Row) const
{
  auto lock = Guard();
  TTableConLineList* list = GetLists(Side, Sheet);
  return list && list->GetSaved(ItemAt(Sheet, Row).ConIndex[Side]);
}

bool TTableMap::GetEdited(TFile2Side Side, std::int32_t Sheet, std::int32_t Row) const
{
  auto lock = Guard();
  TTableConLineList* list = GetLists(Side, Sheet);
  return list && list->GetEdited(ItemAt(Sheet, Row).ConIndex[Side]);
}

bool TTableMap::NumExists(TFile2Side Side, std::int32_t Sheet, std::int32_t Num, std::int32_t ColNum) const
{
  auto lock = Guard();
  TTableConLineList* list = GetLists(Side, Sheet);
  return list && Num >= 1 && list->Exists(Num - 1) && !list->GetIsEmptyEOF(Num - 1) && ColNum >= 1 &&
         GetConColCount(Side, Sheet) >= ColNum;
}

std::int32_t TTableMap::GetSheetNum(TFile2Side Side, std::int32_t Sheet) const
{
  auto lock = Guard();
  TTableConLineList* list = GetLists(Side, Sheet);
  // Zero means that the side has no such sheet, as real numbers start at 1.
  return list ? list->SheetIndex + 1 : 0;
}

bool TTableMap::SheetNumFind(TFile2Side Side, std::int32_t Num, std::int32_t& Sheet) const
{
  auto lock = Guard();
  // Sheet is the loop variable itself: it holds the match on success and the sheet count on
  // failure.
  for (Sheet = 0; Sheet < GetSheetCount(); ++Sheet)
    if (GetSheetNum(Side, Sheet) == Num) return true;
  return false;
}

std::uint8_t TTableMap::GetSheetSides() const
{
  std::uint8_t sides = 0;
  for (TFile2Side side : {fsLeft, fsRight})
    if (const TTableContent* con = GetCon(side); con && con->HasSheets()) sides |= 1u << side;
  return sides;
}

bool TTableMap::GetHasSheets() const { return GetSheetCount() > 1 || GetSheetSides() != 0; }

// Returns the row's cell results, one per map column, from the cache in the line lists or freshly
// judged. A row in which neither side takes part gives an empty array.
TFileDiffDynArray TTableMap::GetDiffs(std::int32_t Sheet, std::int32_t Row) const
{
  auto lock = Guard();
  const TTableMapSheet& sheet = SheetAt(Sheet);
  const TTableMapItem& item = ItemAt(Sheet, Row);
  const bool part[2] = {TakesPart(fsLeft, Sheet, Row), TakesPart(fsRight, Sheet, Row)};
  if (!part[0] && !part[1]) return {};
  // Either side's copy will do, so the first side that takes part is asked.
  const TFile2Side first = part[0] ? fsLeft : fsRight;
  TFileDiffDynArray cached = sheet.Lists[first]->GetDiffs(item.ConIndex[first]);
  // The length is the validity test. Reset stores an empty array, and a result made before a
  // column was inserted is too short, so both are judged again.
  if (cached.size() == sheet.Cols.size()) return cached;
  TTableValDynArray vals[2];
  // These point into vals and stay null for a side that takes no part, which TableRowDiffs reads
  // as an absent row.
  const TTableValDynArray* sides[2] = {nullptr, nullptr};
  const TTableRgn* rgns[2] = {nullptr, nullptr};
  for (TFile2Side side : {fsLeft, fsRight}) {
    if (!part[side]) continue;
    vals[side] = sheet.Lists[side]->GetCellVals(item.ConIndex[side]);
    sides[side] = &vals[side];
    rgns[side] = &sheet.Lists[side]->GetCon().Rgn();
  }
  std::vector<TFile2IntegerArray> cols;
  cols.reserve(sheet.Cols.size());
  for (const TTableMapCol& col : sheet.Cols) cols.push_back(col.ConIndex);
  TFileDiffDynArray diffs = TableRowDiffs(sides, cols, rgns, *GetRules().GetCols(), Sheet);
  // Stored on both sides so that the next call finds it whichever side it asks; code that drops
  // one copy must drop the other.
  for (TFile2Side side : {fsLeft, fsRight})
    if (part[side]) sheet.Lists[side]->SetDiffs(item.ConIndex[side], diffs);
  return diffs;
}

TFileDiff TTableMap::DiffOf(const TFileDiffDynArray& Diffs, std::int32_t Col, bool InsigIgnored)
{
  // A column outside the results counts as equal, which also covers the empty array of a row
  // without sides.
  if (Diffs.empty() || Col < 0 || static_cast<std::size_t>(Col) >= Diffs.size()) return diffNo;
  const TFileDiff diff = Diffs[static_cast<std::size_t>(Col)];
  return InsigIgnored && diff == diffInsig ? diffNo : diff;
}

TFileDiff TTableMap::GetCellDiff(std::int32_t Sheet, std::int32_t Row, std::int32_t Col, bool InsigIgnored) const
{
  return DiffOf(GetDiffs(Sheet, Row), Col, InsigIgnored);
}

TFile2Mod TTableMap::GetCellMod(std::int32_t Sheet, std::int32_t Row, std::int32_t Col, bool InsigIgnored) const
{
  auto lock = Guard();
  // The difference is asked for unfiltered, since FileInsigIgnoredMod does the ignoring on the
  // finished judgement.
  const TFile2Mod mod = TableDiffToMod(GetCellDiff(Sheet, Row, Col, false), !GetCellMissing(fsLeft, Sheet, Row, Col),
                                      !GetCellMissing(fsRight, Sheet, Row, Col));
  return InsigIgnored ? FileInsigIgnoredMod(mod) : mod;
}

TTableVal TTableMap::CellValOf(const TTableValDynArray& Vals, bool Part, TFile2Side Side, std::int32_t Sheet,
                               std::int32_t Col, bool AsText) const
{
  TTableVal val{{}, valDetect, {}};
  const std::int32_t col = GetConColIndex(Side, Sheet, Col);
  // A missing row, an unmapped column and a line too short for the column all give the same blank,
  // undetected value.
  if (!Part || col < 0 || static_cast<std::size_t>(col) >= Vals.size()) return val;
  val = Vals[static_cast<std::size_t>(col)];
  // Text is forced by the caller or by the column's own rule, and no number or date is then
  // detected.
  if (AsText || GetRules().GetCols()->GetHandlings(Sheet, Col)->AsText) {
    val.Data.clear();
    val.Kind = valStr;
  } else if (val.Kind == valDetect) {
    val.Detect(SheetAt(Sheet).Lists[Side]->GetCon().Rgn());
  }
  return val;
}

TTableVal TTableMap::GetCellVal(TFile2Side Side, std::int32_t Sheet, std::int32_t Row, std::int32_t Col, bool AsText) const
{
  auto lock = Guard();
  // Has to come before Lists[Side] is used, which is null when the sheet is absent on that side.
  if (!TakesPart(Side, Sheet, Row) || GetConColIndex(Side, Sheet, Col) < 0) return TTableVal{{}, valDetect, {}};
  const TTableValDynArray vals = SheetAt(Sheet).Lists[Side]->GetCellVals(ItemAt(Sheet, Row).ConIndex[Side]);
  return CellValOf(vals, true, Side, Sheet, Col, AsText);
}

TFileSegDynArray TTableMap::SegsOf(const TTableVal (&Vals)[2], TFile2Side Side, std::int32_t Sheet, std::int32_t Col,
                                   TFileDiff Diff, bool InsigIgnored) const
{
  const TTableVal& val = Vals[Side];
  // A detected number or date is shown as one segment in its converted form; only text is split
  // into equal and differing stretches.
  if (val.Kind != valStr) return {TFileSeg{val.ToStr(), Diff}};
  const TFile2Side other = Side == fsLeft ? fsRight : fsLeft;
  std::string texts[2];
  texts[Side] = val.Str;
  // Another kind on the other side leaves its text empty, so this side's text is compared with
  // nothing.
  if (Vals[other].Kind == valStr) texts[other] = Vals[other].Str;
  const TTableCols& rules = *GetRules().GetCols();
  const TTableHandling& handling = *rules.GetHandlings(Sheet, Col);
  TFileSegDynArray segs[2];
  FileSegsCompare(segs[0], segs[1], texts[0], texts[1], handling.Insig && !rules.GetIsKey(Sheet, Col),
                  handling.StrCaseInsig, handling.StrWSInsig, InsigIgnored);
  // An array element is not moved implicitly on return, so without std::move the segments would be
  // copied.
  return std::move(segs[Side]);
}

TFileSegDynArray TTableMap::GetCellSegs(TFile2Side Side, std::int32_t Sheet, std::int32_t Row, std::int32_t Col,
                                        bool InsigIgnored) const
{
  auto lock = Guard();
  const TTableVal vals[2] = {GetCellVal(fsLeft, Sheet, Row, Col, false), GetCellVal(fsRight, Sheet, Row, Col, false)};
  // Text cells get their differences from the segment comparison, so the row is judged here only
  // for the other kinds.
  const TFileDiff diff = vals[Side].Kind != valStr ? GetCellDiff(Sheet, Row, Col, InsigIgnored) : diffNo;
  return SegsOf(vals, Side, Sheet, Col, diff, InsigIgnored);
}

// Reads a row once so that RowCell can serve its cells without fetching values and differences
// again for each column. Out is a snapshot: it goes stale when the row, its lines or the columns
// change, as RowCell looks up the column mapping afresh.
void TTableMap::ReadRow(std::int32_t Sheet, std::int32_t Row, TTableMapRow& Out) const
{
  auto lock = Guard();
  Out.Sheet = Sheet;
  Out.Row = Row;
  for (TFile2Side side : {fsLeft, fsRight}) {
    Out.Part[side] = TakesPart(side, Sheet, Row);
    if (Out.Part[side])
      SheetAt(Sheet).Lists[side]->GetCellVals(ItemAt(Sheet, Row).ConIndex[side], Out.Vals[side]);
    else
      Out.Vals[side].clear();
  }
  Out.Diffs = GetDiffs(Sheet, Row);
}

TTableMapCell TTableMap::RowCell(const TTableMapRow& Row, TFile2Side Side, std::int32_t Col, bool InsigIgnored) const
{
  auto lock = Guard();
  TTableMapCell cell;
  const std::int32_t sheet = Row.Sheet;
  bool exists[2];
  // A cell exists when the side has both the row and the column.
  for (TFile2Side side : {fsLeft, fsRight}) exists[side] = Row.Part[side] && GetConColIndex(side, sheet, Col) >= 0;
  cell.Missing = !exists[Side];
  const TFile2Mod mod = TableDiffToMod(DiffOf(Row.Diffs, Col, false), exists[fsLeft], exists[fsRight]);
  cell.Mod = InsigIgnored ? FileInsigIgnoredMod(mod) : mod;
  const TTableVal vals[2] = {CellValOf(Row.Vals[fsLeft], Row.Part[fsLeft], fsLeft, sheet, Col, false),
                             CellValOf(Row.Vals[fsRight], Row.Part[fsRight], fsRight, sheet, Col, false)};
  cell.Kind = vals[Side].Kind;
  // Taken again as text, because the values above may have been detected as numbers or dates.
  cell.Str = CellValOf(Row.Vals[Side], Row.Part[Side], Side, sheet, Col, true).Str;
  cell.Segs = SegsOf(vals, Side, sheet, Col, DiffOf(Row.Diffs, Col, InsigIgnored), InsigIgnored);
  return cell;
}

TFile2Mod TTableMap::GetMod(std::int32_t Sheet, std::int32_t Row, bool InsigIgnored) const
{
  auto lock = Guard();
  TFile2Mod mod = ItemAt(Sheet, Row).Mod;
  // The cache holds the unfiltered judgement and the ignoring is applied on the way out, so
  // changing that option needs no new comparison.
  if (mod == modUnknown) mod = KeepMod(Sheet, Row, GetDiffs(Sheet, Row));
  return InsigIgnored ? FileInsigIgnoredMod(mod) : mod;
}

// Reports what is already known without comparing, so modUnknown is a possible answer and is
// passed through unconverted.
TFile2Mod TTableMap::GetKnownMod(std::int32_t Sheet, std::int32_t Row, bool InsigIgnored) const
{
  auto lock = Guard();
  const TFile2Mod mod = ItemAt(Sheet, Row).Mod;
  return InsigIgnored && mod != modUnknown ? FileInsigIgnoredMod(mod) : mod;
}

TFile2Mod TTableMap::KeepMod(std::int32_t Sheet, std::int32_t Row, const TFileDiffDynArray& Diffs) const
{
  TFileDiff worst = diffNo;
  for (TFileDiff diff : Diffs) {
    // Taking the maximum counts on the values rising from diffNo over diffInsig to diffSig; once
    // diffSig is met no later cell can change the result.
    worst = std::max(worst, diff);
    if (worst == diffSig) break;
  }
  const TFile2Mod mod = TableDiffToMod(worst, TakesPart(fsLeft, Sheet, Row), TakesPart(fsRight, Sheet, Row));
  const_cast<TTableMapItem&>(ItemAt(Sheet, Row)).Mod = mod;  // the cache, under the lock
  return mod;
}

TFile2Mod TTableMap::GetColMod(std::int32_t Sheet, std::int32_t Col, bool InsigIgnored) const
{
  auto lock = Guard();
  const TFile2Mod mod = SheetAt(Sheet).Cols.at(static_cast<std::size_t>(Col)).Mod;
  return InsigIgnored ? FileInsigIgnoredMod(mod) : mod;
}

TFile2Mod TTableMap::GetSheetMod(std::int32_t Sheet, bool InsigIgnored) const
{
  auto lock = Guard();
  const TFile2Mod mod = SheetAt(Sheet).Mod;
  return InsigIgnored ? FileInsigIgnoredMod(mod) : mod;
}

TFileShowCondition TTableMap::GetShowCondition(std::int32_t Sheet, std::int32_t Row, bool InsigIgnored) const
{
  return FileModToShowCondition(GetMod(Sheet, Row, InsigIgnored));
}

TFileStat TTableMap::GetStat(std::int32_t Sheet, std::int32_t Row, bool InsigIgnored) const
{
  return FileModToStat(GetMod(Sheet, Row, false), InsigIgnored, false);
}

bool TTableMap::GetCanShow(std::int32_t Sheet, std::int32_t Row, TFileShowConditions Filter, bool InsigIgnored) const
{
  // Row 0 holds the column names when either side has them, so no filter hides it.
  if (Row == 0 && GetColNameSides(Sheet) != 0) return true;
  // A filter that shows every judgement a row can have shows the row
  // without judging it.
  if (Filter.Contains(showNoMod) && Filter.Contains(showLeftMod) && Filter.Contains(showRightMod) &&
      Filter.Contains(showDiffMod))
    return true;
  return Filter.Contains(GetShowCondition(Sheet, Row, InsigIgnored));
}

// Index may run from 0 to the sheet count, and N must not be negative, since the cast would turn
// it into a huge count. The new entries are blank until the caller fills them.
void TTableMap::SheetInsert(std::int32_t Index, std::int32_t N)
{
  auto lock = Guard();
  FSheets.insert(FSheets.begin() + Index, static_cast<std::size_t>(N), TTableMapSheet{});
}

void TTableMap::ColInsert(std::int32_t Sheet, std::int32_t Index, std::int32_t N)
{
  auto lock = Guard();
  auto& cols = SheetAt(Sheet).Cols;
  cols.insert(cols.begin() + Index, static_cast<std::size_t>(N), TTableMapCol{});
}

void TTableMap::InsertEx(std::int32_t Sheet, std::int32_t Index, std::int32_t N)
{
  auto lock = Guard();
  auto& items = SheetAt(Sheet).Items;
  // Growing at least twofold keeps many small inserts from reallocating each time: with 1024 rows
  // in a full buffer, adding one reserves max(2048, 1025, 1024) = 2048. Row references taken
  // before the call may dangle afterwards.
  if (items.capacity() < items.size() + static_cast<std::size_t>(N))
    items.reserve(std::max<std::size_t>({items.size() * 2, items.size() + static_cast<std::size_t>(N), 1024}));
  items.insert(items.begin() + Index, static_cast<std::size_t>(N), TTableMapItem{});
}

void TTableMap::DeleteEx(std::int32_t Sheet, std::int32_t Index, std::int32_t N)
{
  auto lock = Guard();
  auto& items = SheetAt(Sheet).Items;
  // The whole range must lie inside the sheet, as nothing is clamped here.
  items.erase(items.begin() + Index, items.begin() + Index + N);
}

// Forgets the judgements of the rows First to Last, both included, on both sides. The pairing
// itself stays.
void TTableMap::Reset(std::int32_t Sheet, std::int32_t First, std::int32_t Last)
{
  auto lock = Guard();
  TTableMapSheet& sheet = SheetAt(Sheet);
  for (std::int32_t row = First; row <= Last; ++row) {
    TTableMapItem& item = ItemAt(Sheet, row);
    item.Mod = modUnknown;
    for (TFile2Side side : {fsLeft, fsRight})
      if (sheet.Lists[side] && item.ConIndex[side] >= 0) sheet.Lists[side]->SetDiffs(item.ConIndex[side], {});
  }
}

void TTableMap::SetCapacity(std::int32_t Sheet, std::int32_t N)
{
  auto lock = Guard();
  auto& items = SheetAt(Sheet).Items;
  if (items.capacity() < static_cast<std::size_t>(N)) items.reserve(static_cast<std::size_t>(N));
}

// Looks up the map row that holds a side's line. When it returns false, Pos is the place for an
// insertion: the end in a sorted sheet, otherwise behind the rows with smaller indexes.
bool TTableMap::Find(TFile2Side Side, std::int32_t Sheet, std::int32_t ConIndex, std::int32_t& Pos) const
{
  auto lock = Guard();
  const auto& items = SheetAt(Sheet).Items;
  const auto count = static_cast<std::int32_t>(items.size());
  if (FOwner.ConSorted(Sheet)) {
    // Content indexes are in no usable order here, so each row may have to be looked at; starting
    // at the end finds recently appended rows first.
    for (Pos = count - 1; Pos >= 0; --Pos)
      if (items[static_cast<std::size_t>(Pos)].ConIndex[Side] == ConIndex) return true;
    Pos = count;
    return false;
  }
  // Binary search over the rows present on Side; rows with -1 are skipped.
  std::int32_t low = 0, high = count - 1;
  while (low <= high) {
    // Rows without a line on this side cannot steer the search, so probe moves right to the next
    // one that has one. With indexes 0, -1, -1, 5, looking for 5 starts at row 1 and probes row 3.
    std::int32_t mid = low + (high - low) / 2, probe = mid;
    while (probe <= high && items[static_cast<std::size_t>(probe)].ConIndex[Side] < 0) ++probe;
    // Nothing from mid to high has a line on this side, so that whole stretch drops out.
    if (probe > high) {
      high = mid - 1;
      continue;
    }
    const std::int32_t index = items[static_cast<std::size_t>(probe)].ConIndex[Side];
    if (index == ConIndex) {
      Pos = probe;
      return true;
    }
    // When the probe is too large the search goes on left of mid, not of probe, because the rows
    // in between have no index.
    if (index < ConIndex) low = probe + 1;
    else high = mid - 1;
  }
  // In the example above, looking for 3 ends with low at 1: directly behind index 0 and before the
  // unpaired rows.
  Pos = low;
  return false;
}

// The same search over columns, without the linear variant: it relies on each side's mapped
// columns ascending from left to right, with gaps of -1 allowed.
bool TTableMap::ColFind(TFile2Side Side, std::int32_t Sheet, std::int32_t ConCol, std::int32_t& Pos) const
{
  auto lock = Guard();
  const auto& cols = SheetAt(Sheet).Cols;
  std::int32_t low = 0, high = static_cast<std::int32_t>(cols.size()) - 1;
  while (low <= high) {
    std::int32_t mid = low + (high - low) / 2, probe = mid;
    while (probe <= high && cols[static_cast<std::size_t>(probe)].ConIndex[Side] < 0) ++probe;
    if (probe > high) {
      high = mid - 1;
      continue;
    }
    const std::int32_t index = cols[static_cast<std::size_t>(probe)].ConIndex[Side];
    if (index == ConCol) {
      Pos = probe;
      return true;
    }
    if (index < ConCol) low = probe + 1;
    else high = mid - 1;
  }
  Pos = low;
  return false;
}

std::int32_t TTableMap::GetColDetectedWidth(std::int32_t Sheet, std::int32_t Col) const
{
  auto lock = Guard();
  return SheetAt(Sheet).Cols.at(static_cast<std::size_t>(Col)).DetectedWidth;
}

void TTableMap::SetColDetectedWidth(std::int32_t Sheet, std::int32_t Col, std::int32_t Value)
{
  auto lock = Guard();
  SheetAt(Sheet).Cols.at(static_cast<std::size_t>(Col)).DetectedWidth = Value;
}

void TTableMap::UpdateColWidths(std::int32_t Sheet, const TTableColWidthsDetector& Detector)
{
  for (std::size_t i = 0; i < Detector.Cols.size() && i < Detector.Widths.size(); ++i) {
    const std::int32_t col = Detector.Cols[i];
    {
      auto lock = Guard();
      // The columns may have changed since the detector was set up, so the index is checked again;
      // an unchanged width sends no notice.
      if (col >= GetColCount(Sheet) || GetColDetectedWidth(Sheet, col) == Detector.Widths[i]) continue;
      SetColDetectedWidth(Sheet, col, Detector.Widths[i]);
    }
    // Called after the inner lock has been released, so this method does not hold it while the
    // owner reacts.
    FOwner.UpdateMapCol(Sheet, col);
  }
}

void TTableMap::DetectColWidths(std::int32_t Sheet)
{
  ITableColWidthsSource* source = FOwner.ColWidthsSource(Sheet);
  // Without a source the widths stay as they are.
  if (!source) return;
  std::vector<int> cols(static_cast<std::size_t>(GetColCount(Sheet)));
  for (std::size_t c = 0; c < cols.size(); ++c) cols[c] = static_cast<int>(c);
  TTableColWidthsDetector detector(*source, std::move(cols));
  detector.CalcPrep();
  // Measures no more than the first ColWidthRows rows; an empty sheet gives a last row of -1.
  detector.Calc(0, std::min(GetCount(Sheet), ColWidthRows) - 1);
  UpdateColWidths(Sheet, detector);
}

// Tells whether aligning the two selected row ranges would change anything, and narrows Ranges in
// place to the rows concerned. Both ends of a range are included.
bool TTableMap::CanAlign(std::int32_t Sheet, std::array<TFile2IntegerArray, 2>& Ranges) const
{
  auto lock = Guard();
  const std::int32_t count = GetCount(Sheet);
  bool empty[2] = {false, false};
  for (TFile2Side side : {fsLeft, fsRight}) {
    TFile2IntegerArray& range = Ranges[side];
    range[0] = std::max(range[0], 0);
    range[1] = std::min(range[1], count - 1);
    // Trims the range to the first and last row the side really has; low passes high when it has
    // none.
    std::int32_t low = range[0], high = range[1];
    while (low <= high && GetMissing(side, Sheet, low)) ++low;
    while (high > low && GetMissing(side, Sheet, high)) --high;
    if (low <= high) {
      range = {low, high};
      continue;
    }
    // The side has only a gap here, so the range is widened to the whole gap, up to the
    // neighbouring rows that exist.
    empty[side] = true;
    while (range[0] > 0 && GetMissing(side, Sheet, range[0] - 1)) --range[0];
    while (range[1] + 1 < count && GetMissing(side, Sheet, range[1] + 1)) ++range[1];
  }
  std::int32_t meet = std::numeric_limits<std::int32_t>::max();
  // The earliest point that matters: the start of a range with rows, or the end of a gap.
  for (int side = 0; side < 2; ++side) meet = std::min(meet, Ranges[side][empty[side] ? 1 : 0]);
  // A gap shrinks to one row, the one nearest that point. With a left row 4 and a right gap 3 to
  // 5, meet is min(4, 5) = 4 and the gap becomes row 4; with a left row 2, meet is 2 and the gap
  // becomes row 3.
  for (int side = 0; side < 2; ++side)
    if (empty[side]) Ranges[side][0] = Ranges[side][1] = std::max(Ranges[side][0], meet);
  if (Ranges[0][1] > Ranges[0][0] || Ranges[1][1] > Ranges[1][0]) return true;
  // Two single rows need aligning only when they differ: in the first case both are row 4 and the
  // answer is false, in the second 2 and 3 give true.
  return Ranges[0][0] != Ranges[1][0];
}

// Exchanges the sides without comparing again. Lists, indexes and judgements must change together
// under one lock; the cell results in the lists tell how much cells differ, not on which side, so
// they stay valid.
void TTableMap::Swap()
{
  auto lock = Guard();
  for (TTableMapSheet& sheet : FSheets) {
    std::swap(sheet.Lists[0], sheet.Lists[1]);
    FileModSwap(sheet.Mod);
    for (TTableMapCol& col : sheet.Cols) {
      std::swap(col.ConIndex[0], col.ConIndex[1]);
      FileModSwap(col.Mod);
    }
    for (TTableMapItem& item : sheet.Items) {
      std::swap(item.ConIndex[0], item.ConIndex[1]);
      FileModSwap(item.Mod);
    }
  }
}

// Judges the columns by their worst cell and returns whether a column's judgement changed. As a
// side effect the paired rows it passes get judged as well.
bool TTableMap::UpdateColDiffs()
{
  bool changed = false;
  const TTableCols& rules = *GetRules().GetCols();
  for (std::int32_t s = 0; s < GetSheetCount(); ++s) {
    std::vector<TFileDiff> worst;
    std::vector<TFile2IntegerArray> present;
    {
      auto lock = Guard();
      for (std::int32_t c = 0; c < GetColCount(s); ++c) {
        const TFile2IntegerArray con = SheetAt(s).Cols[static_cast<std::size_t>(c)].ConIndex;
        present.push_back(con);
        const bool unimportant = rules.GetHandlings(s, c)->Insig && !rules.GetIsKey(s, c);
        // A column only one side has starts as a difference before a cell is read, unimportant if
        // its rule says so and it is no key.
        worst.push_back(con[0] >= 0 && con[1] >= 0 ? diffNo : unimportant ? diffInsig : diffSig);
      }
    }
    // The lock is taken anew for each row so that other threads get a turn, and the row count is
    // therefore read again each time.
    for (std::int32_t row = 0;; ++row) {
      auto lock = Guard();
      if (row >= GetCount(s)) break;
      // A row of one side says nothing about a single column, so it is left out.
      if (!TakesPart(fsLeft, s, row) || !TakesPart(fsRight, s, row)) continue;
      // A row judged without a difference adds none; the judgement of the
      // others is kept for the row (the display filter asks it next).
      if (ItemAt(s, row).Mod == modNo) continue;
      const TFileDiffDynArray diffs = GetDiffs(s, row);
      if (ItemAt(s, row).Mod == modUnknown) KeepMod(s, row, diffs);
      for (std::size_t c = 0; c < diffs.size() && c < worst.size(); ++c) worst[c] = std::max(worst[c], diffs[c]);
    }
    auto lock = Guard();
    // The columns may have changed while the lock was free, so both sizes bound the loop.
    for (std::size_t c = 0; c < worst.size() && c < SheetAt(s).Cols.size(); ++c) {
      const TFile2Mod mod = TableDiffToMod(worst[c], present[c][0] >= 0, present[c][1] >= 0);
      TTableMapCol& col = SheetAt(s).Cols[c];
      // Collects over all sheets and has to be read before the new value is stored.
      changed = changed || col.Mod != mod;
      col.Mod = mod;
    }
  }
  return changed;
}

// Settles each sheet's judgement and the verdict of the whole comparison from the rows.
void TTableMap::UpdateCompareInfo()
{
  TFileDiff all = diffNo;
  for (std::int32_t s = 0; s < GetSheetCount(); ++s) {
    TFileDiff worst = diffNo;
    // Stops at the first important difference, as nothing can outrank it; rows behind it may stay
    // unjudged until asked for.
    for (std::int32_t row = 0; worst != diffSig; ++row) {
      auto lock = Guard();
      if (row >= GetCount(s)) break;
      worst = std::max(worst, FileModToDiff(GetMod(s, row, false)));
    }
    auto lock = Guard();
    // Which sides have the sheet follows from the lists, since a sheet mapped on one side has a
    // null list on the other.
    SheetAt(s).Mod = TableDiffToMod(worst, SheetAt(s).Lists[fsLeft] != nullptr, SheetAt(s).Lists[fsRight] != nullptr);
    all = std::max(all, worst);
  }
  Session().SetCompareStatus2(all == diffNo ? fcsNoMod : all == diffSig ? fcsSigMod : fcsInsigMod);
}

namespace {

// The alignment-list update rule of sheets and columns.
void TableMapUpdateList(TTableAlignList& List, const std::vector<std::string> (&Names)[2], TTableAlignKind Kind,
                        bool BothNamed)
{
  // Names are matched only for an empty list, a detecting kind and names on both sides. Pairs
  // already in the list are therefore not detected anew.
  if (List.Count() == 0 && (Kind == alignDetect || Kind == alignDetectRight) && BothNamed)
    List.InitDetect(Names, Kind == alignDetectRight);
  else
    List.Grow(Names);
}

}  // namespace

std::array<std::vector<std::string>, 2> TTableMap::GetConSheetNameArray() const
{
  std::array<std::vector<std::string>, 2> names;
  auto lock = Guard();
  // A side without table content leaves its array empty.
  for (TFile2Side side : {fsLeft, fsRight})
    if (const TTableContent* con = GetCon(side))
      for (std::int32_t i = 0; i < con->ListCount(); ++i) names[side].push_back(con->GetLists(i).SheetName);
  return names;
}

void TTableMap::MapSheets()
{
  const std::array<std::vector<std::string>, 2> array = GetConSheetNameArray();
  const std::vector<std::string> names[2] = {array[0], array[1]};
  const std::uint8_t sheetSides = GetSheetSides();
  const bool hasSheets[2] = {(sheetSides & 1) != 0, (sheetSides & 2) != 0};
  TTableAlignList list;
  // Updates a copy, so mapping leaves the alignment list in the rules untouched.
  list.Assign(&GetRules().SheetAlignList());
  TableMapUpdateList(list, names, GetRules().SheetAlignKind(), hasSheets[0] && hasSheets[1]);
  list.Shrink(names);
  // Clearing and filling happen under one lock, so other threads do not see sheets without their
  // lists.
  auto lock = Guard();
  FSheets.clear();
  SheetInsert(0, list.Count());
  // A negative index means that the side lacks the sheet, and its list pointer is left unset. The
  // others point into the content without owning it, so the sheets must be mapped again when those
  // lists are replaced.
  for (std::int32_t s = 0; s < list.Count(); ++s)
    for (TFile2Side side : {fsLeft, fsRight})
      if (const std::int32_t index = list.Items[static_cast<std::size_t>(s)][side]; index >= 0)
        SheetAt(s).Lists[side] = &GetCon(side)->GetLists(index);
}

void TTableMap::MapCols()
{
  const TTableContent* cons[2] = {GetCon(fsLeft), GetCon(fsRight)};
  {
    auto lock = Guard();
    FSameRgn = cons[0] && cons[1] && cons[0]->Rgn() == cons[1]->Rgn();
  }
  const TTableCols& rules = *GetRules().GetCols();
  for (std::int32_t s = 0; s < GetSheetCount(); ++s) {
    std::vector<std::string> names[2];
    TTableConLineList* lists[2] = {GetLists(fsLeft, s), GetLists(fsRight, s)};
    for (TFile2Side side : {fsLeft, fsRight})
      if (lists[side]) {
        auto lock = Guard();
        names[side] = lists[side]->GetColNames();
      }
    TTableAlignList list;
    list.Assign(rules.GetAlignLists(s));
    // Three means that both sides have column names, which matching by name needs.
    TableMapUpdateList(list, names, rules.GetAlignKinds(s), GetColNameSides(s) == 3);
    // A column past the cells a side has is absent there (an extra column
    // of one side is judged as such); a longer line read later adds it.
    for (TFile2IntegerArray& item : list.Items)
      for (TFile2Side side : {fsLeft, fsRight})
        if (lists[side] && item[side] >= static_cast<std::int32_t>(names[side].size())) item[side] = -1;
    // Drops pairs that the loop above emptied: with two columns left and three right, (4, 4)
    // becomes (-1, -1) and goes, while (2, 2) becomes (-1, 2) and stays.
    std::erase_if(list.Items, [](const TFile2IntegerArray& Item) { return Item[0] < 0 && Item[1] < 0; });
    auto lock = Guard();
    SheetAt(s).Cols.clear();
    ColInsert(s, 0, list.Count());
    for (std::int32_t c = 0; c < list.Count(); ++c)
      for (TFile2Side side : {fsLeft, fsRight})
        if (lists[side]) SheetAt(s).Cols[static_cast<std::size_t>(c)].ConIndex[side] = list.Items[static_cast<std::size_t>(c)][side];
  }
  // Rows that stay are measured now; rebuilt ones after their alignment.
  if (!(Needs() & TableMapNeedBit(needMapItems)))
    for (std::int32_t s = 0; s < GetSheetCount(); ++s) DetectColWidths(s);
}

void TTableMap::MapItems(TJob* Job)
{
  for (std::int32_t s = 0; s < GetSheetCount(); ++s) {
    {
      auto lock = Guard();
      // The old rows go under a short lock that is released before the alignment, which gets the
      // job and adds the new rows.
      SheetAt(s).Items.clear();
    }
    TableMapAlignSheet(*this, Job, s);
    // Widths are measured from map rows, so this has to follow the alignment.
    DetectColWidths(s);
  }
}

// Works off the pending needs. Needs() is read again before each stage, so a later need added
// meanwhile is still handled in this run.
void TTableMap::ProcessNeedsRun(TJob* Job)
{
  if (Needs() & TableMapNeedBit(needMapSheets)) {
    MapSheets();
    RemoveNeed(needMapSheets);
  }
  if (Needs() & TableMapNeedBit(needMapCols)) {
    MapCols();
    // Bits go only after their stage: MapCols looks at needMapItems to decide whether to measure
    // widths now, so that bit must still be set while it runs.
    RemoveNeed(needMapCols);
  }
  if (Needs() & TableMapNeedBit(needMapItems)) {
    MapItems(Job);
    RemoveNeed(needMapItems);
  }
  if (Needs() & TableMapNeedBit(needMapInfo)) {
    // Column modifications are for views; a verdict alone needs the rows'.
    if (Session().GenerateLevel() != genCompareInfo) UpdateColDiffs();
    // Comes after UpdateColDiffs, whose row judgements it finds in the cache.
    UpdateCompareInfo();
    FOwner.MapColDiffsChanged();
    RemoveNeed(needMapInfo);
  }
}
