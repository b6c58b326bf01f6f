/*
 * Pairs the lines of a sheet's left and right tables into map rows, either by merging on key
 * values or by comparing line texts in file order or sorted order. Run fills the map for a whole
 * sheet: the header row first, then each side through the sort list if keys or sorting are set,
 * then the text alignment unless keys have already placed the lines. The text alignment asks for
 * lines by index and hands back blocks of pairs through a callback. AlignCreate uses the same
 * aligner for a manual alignment, but there the callback collects rows in a vector instead of
 * writing them to the map.
 */
#include "TableAlign.h"

#include "DvJobs.h"
#include "TableMapEdit.h"
#include "DvLineSession.h"
#include "VtStrProcs.h"
#include "VtStreams.h"
#include "VtScopeGuard.h"
#include "VtSysUtils.h"

#include <algorithm>
#include <limits>
#include <mutex>

TTableMapAligner::TTableMapAligner(TTableMap& Map, std::int32_t Sheet) : FMap(Map), FSheet(Sheet)
{
  const TTableRules& rules = Map.GetRules();
  FAlignDef = *rules.GetAlignDefs(Sheet);
  FCols = *rules.GetCols();
  FKeys = FCols.GetKeys(Sheet);
  FSort = rules.GetAlignSort(Sheet);
  for (TFile2Side side : {fsLeft, fsRight}) {
    FLists[side] = Map.GetLists(side, Sheet);
    FColCounts[side] = Map.GetConColCount(side, Sheet);
    FStart[side] = FLists[side] && FLists[side]->HasColNames ? 1 : 0;
  }
}

// The cache fills from column 0 without gaps, so asking for column 5 first also fetches 0 to 4.
// Columns that UpdateCols adds later are fetched when they are first asked for. Col must not be
// negative, since it becomes an unsigned index.
const TTableHandling& TTableMapAligner::Handling(std::int32_t Col)
{
  const auto at = static_cast<std::size_t>(Col);
  while (FHandlings.size() <= at) FHandlings.push_back(FCols.GetHandlings(FSheet, static_cast<std::int32_t>(FHandlings.size())));
  return *FHandlings[at];
}

TDvAlignSettings TTableMapAligner::GetSettings()
{
  return {.Kind = FAlignDef.AlignKind,
          .NeverAlignDiffs = FAlignDef.NeverAlignDiffs,
          .UseCloseness = FAlignDef.UseCloseness,
          .SkewTolerance = FAlignDef.SkewTolerance};
}

void TTableMapAligner::SetCapacity(std::int64_t Count)
{
  // Realigned rows go to the caller's vector, so the map needs no extra room.
  if (FRealigned) return;
  // Count comes on top of the rows already there, such as the header. The sum is formed in 64 bits
  // and capped, so it cannot wrap to a negative capacity.
  FMap.SetCapacity(FSheet, static_cast<std::int32_t>(std::min<std::int64_t>(Count + FMap.GetCount(FSheet), std::numeric_limits<std::int32_t>::max())));
}

void TTableMapAligner::Lock() { FMap.Session().Lock(); }
void TTableMapAligner::Unlock() { FMap.Session().Unlock(); }

std::int32_t TTableMapAligner::LineOf(TFile2Side Side, std::int32_t Index) const
{
  return FOrdered ? FOrders[Side][static_cast<std::size_t>(Index)] : Index;
}

// Tells the aligner where a side ends. With an order the end is the order's length; otherwise the
// list decides, and an empty last line at the end of the file does not count as a line.
bool TTableMapAligner::GetExists(TDvAlignSide Side, std::int32_t Index)
{
  const auto side = static_cast<TFile2Side>(Side);
  TTableConLineList* list = FLists[side];
  if (!list || Index < 0) return false;
  if (FOrdered) return static_cast<std::size_t>(Index) < FOrders[side].size();
  return list->Exists(Index) && !list->GetIsEmptyEOF(Index);
}

// Splits the line into cells, which can raise the list's ColCount, then gives the side map columns
// until its count has caught up. Each pass raises FColCounts[Side] by one, so the loop ends.
// Callers run this before they look up column indexes, because the mapping can change here.
void TTableMapAligner::UpdateCols(TFile2Side Side, std::int32_t Line)
{
  FLists[Side]->Cellize(Line);
  // A manual alignment leaves the columns as they are.
  if (FRealigned) return;
  while (FLists[Side]->ColCount > FColCounts[Side]) {
    // Map columns past the side's last one that it lacks take its next
    // columns first.
    std::int32_t free = -1;
    // The scan runs backwards and stops at the side's last mapped column, so free ends as the
    // leftmost of the trailing gaps. With 5 map columns and the side on 0 to 2, it ends at 3, and
    // the side's fourth column goes there.
    for (std::int32_t c = FMap.GetColCount(FSheet) - 1; c >= 0 && FMap.GetConColIndex(Side, FSheet, c) < 0; --c) free = c;
    if (free >= 0) {
      FMap.SetConColIndex(Side, FSheet, free, FColCounts[Side]++);
      continue;
    }
    const std::int32_t col = FMap.GetColCount(FSheet);
    FMap.ColInsert(FSheet, col, 1);
    if (FDetector) FDetector->Add(1);
    // Both sides get the new column, so the other side's count can run ahead of its own list. Its
    // wider lines then fit later without another insert.
    for (TFile2Side side : {fsLeft, fsRight})
      if (FLists[side]) FMap.SetConColIndex(side, FSheet, col, FColCounts[side]++);
  }
}

// Keeps one line per side. A different line overwrites the entry, so the returned reference holds
// that line's cells only until the next line of the same side is asked for. TextKind -1 matches no
// kind and forces RowText to build the text anew.
TTableMapAligner::TLineCache& TTableMapAligner::LineCells(TFile2Side Side, std::int32_t Line)
{
  TLineCache& cache = FCache[Side];
  if (cache.Line != Line) {
    FLists[Side]->GetCellVals(Line, cache.Vals);
    cache.Texts.assign(cache.Vals.size(), std::string());
    cache.Made.assign(cache.Vals.size(), false);
    cache.Line = Line;
    cache.TextKind = -1;
  }
  return cache;
}

// Builds the text by which a line is compared, joining its cells in map column order. Raw leaves
// out the case and whitespace folding; ImportantOnly leaves out unimportant columns. The result
// refers to the side's cache and is overwritten by the next text built for that side.
const std::string& TTableMapAligner::RowText(TFile2Side Side, std::int32_t Index, bool Raw, bool ImportantOnly)
{
  const std::int32_t line = LineOf(Side, Index);
  UpdateCols(Side, line);
  TLineCache& cells = LineCells(Side, line);
  TTableValDynArray& vals = cells.Vals;
  const TTableRgn& rgn = FLists[Side]->GetCon().Rgn();
  FMap.GetConColIndexes(Side, FSheet, FConCols);
  const auto cols = static_cast<std::int32_t>(FConCols.size());
  bool any = false, allImportant = true, anyFolds = false;
  for (std::int32_t c = 0; c < cols; ++c) {
    const TTableHandling& handling = Handling(c);
    any = any || !handling.Insig;
    allImportant = allImportant && !handling.Insig;
    anyFolds = anyFolds || (!handling.Insig && (handling.StrCaseInsig || handling.StrWSInsig));
  }
  // From here on any means that unimportant columns are to be skipped. If no column is important
  // it stays false and all columns are used, since otherwise every line would have the same empty
  // text.
  any = any && ImportantOnly;
  // The aligner asks a line's important text and its whole text one after
  // the other: without unimportant or folded columns they are one text.
  const int kind = allImportant && !anyFolds ? 0 : 1 + (Raw ? 1 : 0) + (ImportantOnly ? 2 : 0);
  // The column count is part of the test because a line of either side can add map columns after
  // this text was built.
  if (cells.TextKind == kind && cells.TextCols == cols) return cells.Text;
  // The decimal separator ToStr writes, when the side's regional settings
  // read the same one.
  const std::string& dec = TableValSettings().FormatSettings().DecimalSeparator;
  const char16_t rgnDec = (rgn.GetIsEmpty() ? TableValSettings().Rgn() : rgn).DecimalSeparator;
  // Stays 0, which turns the shortcut for plain numbers off, when the separator is longer than one
  // byte, is not ASCII or differs from the side's. If the side reads "1,5" but ToStr writes a
  // point, the cell has to go through Detect and ToStr.
  const char plainDec = dec.size() == 1 && static_cast<unsigned char>(dec[0]) < 0x80 && rgnDec == static_cast<unsigned char>(dec[0]) ? dec[0] : 0;
  std::string& text = cells.Text;
  text.clear();
  cells.TextKind = kind;
  cells.TextCols = cols;
  for (std::int32_t c = 0; c < cols; ++c) {
    const TTableHandling& handling = Handling(c);
    const bool important = !handling.Insig;
    if (any && !important) continue;
    const std::int32_t con = FConCols[static_cast<std::size_t>(c)];
    // The side lacks this map column or the line is too short to reach it, so the cell adds
    // nothing to the text.
    if (con < 0 || static_cast<std::size_t>(con) >= vals.size()) continue;
    const auto at = static_cast<std::size_t>(con);
    const bool folds = important && !Raw && (handling.StrCaseInsig || handling.StrWSInsig);
    if (handling.AsText && !folds) {
      text += vals[at].Str;
      continue;
    }
    if (!handling.AsText && !cells.Made[at]) {
      // The cached cell is typed in place: its text stays as read.
      // A number already in its normal form is its own text, detected or
      // not.
      TTableVal& val = vals[at];
      const bool plain = (val.Kind == valDetect || val.Kind == valNum) && plainDec != 0 && TableValPlainNum(val.Str, plainDec);
      if (!plain && val.Kind == valDetect) val.Detect(rgn);
      // An empty entry means that the cell's own Str is its text, which saves a copy. Made records
      // that the typing is done, so a text of another kind for the same line does not repeat it.
      if (plain || val.Kind == valStr) cells.Texts[at].clear();
      else cells.Texts[at] = val.ToStr();
      cells.Made[at] = true;
    }
    const std::string& typed = handling.AsText || cells.Texts[at].empty() ? vals[at].Str : cells.Texts[at];
    if (!folds) {
      text += typed;
      continue;
    }
    // Folding works on a copy, because a later Raw text of the same line still needs the unfolded
    // cell.
    std::string folded = typed;
    if (important && !Raw) {
      if (handling.StrWSInsig) folded = VtStripWhitespace(folded);
      if (handling.StrCaseInsig) folded = VtUpperCase(folded);
    }
    text += folded;
  }
  return text;
}

// Closeness is passed on as Raw: a closeness text keeps case and whitespace even in columns that
// ignore them, while the normal text folds them.
std::string TTableMapAligner::GetSigStr(TDvAlignSide Side, std::int32_t Index, bool Closeness)
{
  return RowText(static_cast<TFile2Side>(Side), Index, Closeness, true);
}

std::string TTableMapAligner::GetStr(TDvAlignSide Side, std::int32_t Index)
{
  return RowText(static_cast<TFile2Side>(Side), Index, true, false);
}

// Compares value by value, and the first difference decides. If one list is the start of the
// other, the shorter comes first: {1, 2} is before {1, 2, 3}.
int TTableMapAligner::SortListCompare(const TTableValDynArray& A, const TTableValDynArray& B)
{
  const std::size_t n = std::min(A.size(), B.size());
  for (std::size_t i = 0; i < n; ++i)
    if (const int result = TableValCompare(A[i], B[i]); result != 0) return result;
  return A.size() < B.size() ? -1 : A.size() > B.size() ? 1 : 0;
}

// Returns exactly one value per key, in key order, so position i means the same key on both sides.
// A key whose column or cell is absent keeps its place with an empty value.
TTableValDynArray TTableMapAligner::KeyVals(TFile2Side Side, std::int32_t Line)
{
  const TTableValDynArray vals = FLists[Side]->GetCellVals(Line);
  const TTableRgn& rgn = FLists[Side]->GetCon().Rgn();
  TTableValDynArray result;
  for (const std::int32_t key : FKeys) {
    TTableVal val{{}, valDetect, {}};
    const std::int32_t con = key < FMap.GetColCount(FSheet) ? FMap.GetConColIndex(Side, FSheet, key) : -1;
    if (con >= 0 && static_cast<std::size_t>(con) < vals.size()) {
      const TTableHandling& handling = Handling(key);
      val = vals[static_cast<std::size_t>(con)];
      if (!handling.AsText && val.Kind == valDetect) val.Detect(rgn);
      if (handling.AsText || val.Kind == valStr) {
        // Text keys are reduced by the column's rules before comparing, so with case ignored "ab"
        // and "AB" become one key and their lines can share a row.
        std::string text = handling.StrWSInsig ? VtStripWhitespace(val.Str) : val.Str;
        if (handling.StrCaseInsig) text = VtUpperCase(text);
        val = TTableVal{{}, valStr, std::move(text)};
      }
    }
    result.push_back(std::move(val));
  }
  return result;
}

// Sort values for a sheet without keys: the important columns, or all of them if none is
// important. Text is not folded here. A line read before a column was added can have fewer values
// than a later one, which SortListCompare allows for.
TTableValDynArray TTableMapAligner::SortVals(TFile2Side Side, std::int32_t Line)
{
  const std::int32_t cols = FMap.GetColCount(FSheet);
  bool any = false;
  for (std::int32_t c = 0; c < cols && !any; ++c) any = !Handling(c).Insig;
  const TTableValDynArray vals = FLists[Side]->GetCellVals(Line);
  const TTableRgn& rgn = FLists[Side]->GetCon().Rgn();
  TTableValDynArray result;
  for (std::int32_t c = 0; c < cols; ++c) {
    const TTableHandling& handling = Handling(c);
    if (any && handling.Insig) continue;
    const std::int32_t con = FMap.GetConColIndex(Side, FSheet, c);
    TTableVal val{{}, valDetect, {}};
    if (con >= 0 && static_cast<std::size_t>(con) < vals.size()) {
      val = vals[static_cast<std::size_t>(con)];
      if (handling.AsText) {
        val.Data.clear();
        val.Kind = valStr;
      } else if (val.Kind == valDetect) {
        val.Detect(rgn);
      }
    }
    result.push_back(std::move(val));
  }
  return result;
}

// The caller sets Item.Index and holds the session lock, since UpdateCols may add map columns.
// False means the side has no more lines, and Vals is then left as it was.
bool TTableMapAligner::SortListGetItem(TFile2Side Side, TTableMapSortItem& Item)
{
  TTableConLineList* list = FLists[Side];
  if (!list->Exists(Item.Index) || list->GetIsEmptyEOF(Item.Index)) return false;
  UpdateCols(Side, Item.Index);
  Item.Vals = FKeys.empty() ? SortVals(Side, Item.Index) : KeyVals(Side, Item.Index);
  return true;
}

void TTableMapAligner::SortSide(TJob* Job, TFile2Side Side)
{
  if (!FLists[Side]) {
    KeysAdd(Side, nullptr);
    return;
  }
  TTableMapSortList sorter(*this, Side, Job);
  sorter.Run([this, Side](void*, void* Item) {
    const auto* item = static_cast<const TTableMapSortItem*>(Item);
    // With keys, a null item is passed on too, because KeysMerge uses it to mark the side as done.
    // Without keys only real items count, and their lines form the order for the text alignment.
    if (!FKeys.empty()) KeysAdd(Side, item);
    else if (item) FOrders[Side].push_back(item->Index);
  });
}

void TTableMapAligner::KeysAdd(TFile2Side Side, const TTableMapSortItem* Item)
{
  std::int32_t count = 0;
  {
    std::scoped_lock lock(FMap.Session().LockObject());
    count = FMap.GetCount(FSheet);
    KeysMerge(Side, Item);
  }
  Added(count);
}

// Merges one sorted line into the rows. FPos[Side] is the row after the side's last placed line,
// and the rows from there to FPos[other] hold only lines of the other side. With left keys 1, 3 in
// rows 0 and 1, right key 1 joins row 0; right key 2 meets 3, so a row is inserted at 1 and the
// left end moves from 2 to 3; right key 3 then joins row 2. Items must arrive in sorted order, as
// FPos never moves back.
void TTableMapAligner::KeysMerge(TFile2Side Side, const TTableMapSortItem* Item)
{
  const TFile2Side other = Side == fsLeft ? fsRight : fsLeft;
  if (!Item) {
    FDone[Side] = true;
    return;
  }
  int result = 1;
  while (FPos[Side] < FPos[other]) {
    const std::int32_t line = FMap.GetConIndex(other, FSheet, FPos[Side]);
    result = SortListCompare(KeyVals(other, line), Item->Vals);
    if (result >= 0) break;
    ++FPos[Side];
  }
  // No equal key was found, so the line gets a row of its own. A matched row is passed at once, so
  // with duplicates each line pairs with at most one line: left 1, 1 against right 1 leaves the
  // second left line alone.
  if (result != 0 || FPos[Side] >= FPos[other]) {
    FMap.InsertEx(FSheet, FPos[Side], 1);
    // The insert pushed the other side's remaining rows down by one, and its end has to move with
    // them.
    if (FPos[Side] < FPos[other]) ++FPos[other];
  }
  FMap.SetConIndex(Side, FSheet, FPos[Side]++, Item->Index);
  if (FDone[other] && FPos[other] < FPos[Side]) FPos[other] = FPos[Side];
}

void TTableMapAligner::AddRow(std::int32_t Left, std::int32_t Right)
{
  const std::int32_t row = FMap.GetCount(FSheet);
  FMap.InsertEx(FSheet, row, 1);
  FMap.SetConIndex(fsLeft, FSheet, row, Left);
  FMap.SetConIndex(fsRight, FSheet, row, Right);
}

// Callback of the text alignment in Run. A negative Left or Right means that side has a gap for
// the whole block: Left -1, Right 4, Count 2 adds two rows with only the right lines at 4 and 5.
// The widths are measured after the lock is released.
void TTableMapAligner::AddRows(void*, TJob*, std::int32_t Left, std::int32_t Right, std::int32_t Count)
{
  std::int32_t first = 0;
  {
    std::scoped_lock lock(FMap.Session().LockObject());
    first = FMap.GetCount(FSheet);
    for (std::int32_t i = 0; i < Count; ++i)
      AddRow(Left >= 0 ? LineOf(fsLeft, Left + i) : -1, Right >= 0 ? LineOf(fsRight, Right + i) : -1);
  }
  Added(first);
}

void TTableMapAligner::Added(std::int32_t First)
{
  if (!FDetector) return;
  const std::int32_t last = std::min(FMap.GetCount(FSheet), TTableMap::ColWidthRows) - 1;
  // Nothing to measure: either KeysMerge put the line into an existing row, or the sheet has
  // already passed the first ColWidthRows rows, which are the only ones measured.
  if (First > last) return;
  FDetector->Calc(First, last);
  FMap.UpdateColWidths(FSheet, *FDetector);
}

void TTableMapAligner::Run(TJob* Job)
{
  if (ITableColWidthsSource* source = FMap.Owner().ColWidthsSource(FSheet)) {
    std::vector<int> cols(static_cast<std::size_t>(FMap.GetColCount(FSheet)));
    for (std::size_t c = 0; c < cols.size(); ++c) cols[c] = static_cast<int>(c);
    FDetector = std::make_unique<TTableColWidthsDetector>(*source, std::move(cols));
    FDetector->CalcPrep();
    FMap.UpdateColWidths(FSheet, *FDetector);
  }
  {
    std::scoped_lock lock(FMap.Session().LockObject());
    // The header goes in before any other line, so it stays the top row and is not sorted or
    // matched by key. A side without column names has a gap there.
    if (FStart[fsLeft] || FStart[fsRight]) AddRow(FStart[fsLeft] ? 0 : -1, FStart[fsRight] ? 0 : -1);
  }
  Added(0);
  if (!FKeys.empty() || FSort) {
    // Both merge positions start below the header row, if there is one.
    FPos[fsLeft] = FPos[fsRight] = FMap.GetCount(FSheet);
    SortSide(Job, fsLeft);
    SortSide(Job, fsRight);
    if (!FKeys.empty()) return;
    FOrdered = true;
  }
  // In an order, index 0 is already the first line after the header, because the sort list starts
  // reading at FStart. Adding FStart again would skip a line.
  const std::int32_t start[2] = {FOrdered ? 0 : FStart[0], FOrdered ? 0 : FStart[1]};
  TDvAlignLines::Run(Job, VtMethod<&TTableMapAligner::AddRows>(this), start[0], start[1], -1, -1);
}

// Aligns only the given lines and appends the result to Rows. WindowStart and WindowEnd bound the
// old rows that may turn out unchanged; -1 as start turns that check off. WindowEnd comes back
// smaller if the alignment met the old rows again before the window's end.
void TTableMapAligner::Realign(TJob* Job, const std::array<TTableMapRealignLines, 2>& Lines,
                               std::int32_t WindowStart, std::int32_t& WindowEnd,
                               std::vector<TFile2IntegerArray>& Rows)
{
  FRealigned = &Rows;
  FRealignLines = &Lines;
  FCheckTrail = WindowStart >= 0 && WindowStart < WindowEnd;
  FNext = WindowStart;
  FWindowEnd = WindowEnd;
  // The aligner reads the lines by their place in the given order.
  for (TFile2Side side : {fsLeft, fsRight}) {
    FOrders[side].clear();
    for (const TTableMapRealignLine& line : Lines[side]) FOrders[side].push_back(line.Line);
  }
  FOrdered = true;
  // Runs on the exception path as well. The pointers refer to the caller's data, so they must not
  // outlive this call.
  const auto done = VtOnScopeExit([this] {
    FRealigned = nullptr;
    FRealignLines = nullptr;
    FOrdered = false;
    for (std::vector<std::int32_t>& order : FOrders) order.clear();
  });
  // A side without lines reads none: its first place does not exist.
  const auto last = [&](TFile2Side Side) { return static_cast<std::int32_t>(Lines[Side].size()) - 1; };
  try {
    TDvAlignLines::Run(Job, VtMethod<&TTableMapAligner::AddRealigned>(this), 0, 0, last(fsLeft), last(fsRight));
  } catch (const ERealignTrailSame&) {
    // From row FNext on the old rows are kept, so the part to replace ends one row above.
    WindowEnd = FNext - 1;
  }
}

// Collects the pairs and, in a window, watches for the point where the new alignment meets the old
// one again. FNext is the first old row not yet passed and only moves forward.
void TTableMapAligner::AddRealigned(void*, TJob*, std::int32_t Left, std::int32_t Right, std::int32_t Count)
{
  for (std::int32_t i = 0; i < Count; ++i) {
    const TFile2IntegerArray at{Left >= 0 ? Left + i : -1, Right >= 0 ? Right + i : -1};
    if (FCheckTrail && at[0] >= 0 && at[1] >= 0) {
      // The window's rows hold their lines in the given order, so a row
      // comes before the new pair when it holds a line of a side from a
      // row above that side's new line.
      TFile2IntegerArray rows{-1, -1};
      for (TFile2Side side : {fsLeft, fsRight})
        rows[side] = (*FRealignLines)[side][static_cast<std::size_t>(at[side])].Row;
      std::scoped_lock lock(FMap.Session().LockObject());
      const std::int32_t count = FMap.GetCount(FSheet);
      const auto before = [&](std::int32_t Row) {
        for (TFile2Side side : {fsLeft, fsRight})
          if (FMap.GetConIndex(side, FSheet, Row) >= 0 && Row < rows[side]) return true;
        return false;
      };
      while (FNext <= FWindowEnd && FNext < count && before(FNext)) ++FNext;
      if (FNext <= FWindowEnd && FNext < count && rows[0] == FNext && rows[1] == FNext) throw ERealignTrailSame("");
    }
    FRealigned->push_back({at[0] >= 0 ? LineOf(fsLeft, at[0]) : -1, at[1] >= 0 ? LineOf(fsRight, at[1]) : -1});
  }
}

void TableMapAlignSheet(TTableMap& Map, TJob* Job, std::int32_t Sheet)
{
  TTableMapAligner aligner(Map, Sheet);
  aligner.Run(Job);
}

// ---------------------------------------------------------------------------
// TTableMapSortList

TTableMapSortList::TTableMapSortList(TTableMapAligner& Aligner, TFile2Side Side, TJob* Job)
    : FAligner(Aligner), FSide(Side), FJob(Job), FNext(Aligner.FStart[Side])
{
}

void TTableMapSortList::AssignItem(void* Dest, void* Source)
{
  *static_cast<TTableMapSortItem*>(Dest) = *static_cast<const TTableMapSortItem*>(Source);
}

// Equal values are ordered by line index, so equal lines keep their file order. FillChunk sorts by
// the same rule, and the two have to agree.
bool TTableMapSortList::Bigger(void* A, void* B)
{
  const auto& a = *static_cast<const TTableMapSortItem*>(A);
  const auto& b = *static_cast<const TTableMapSortItem*>(B);
  const int result = TTableMapAligner::SortListCompare(a.Vals, b.Vals);
  return result > 0 || (result == 0 && a.Index > b.Index);
}

void TTableMapSortList::CheckForCancel()
{
  if (FJob) ::CheckForCancel(FJob);
}

void* TTableMapSortList::CreateItem() { return new TTableMapSortItem; }

void TTableMapSortList::DestroyItem(void* Item) { delete static_cast<TTableMapSortItem*>(Item); }

void TTableMapSortList::LoadItem(void* Item, TStream& Stream)
{
  auto& item = *static_cast<TTableMapSortItem*>(Item);
  item.Index = VtReadInt(Stream);
  const std::int32_t count = VtReadInt(Stream);
  // Tested before the cast, which would turn a negative count into a huge size. The fields are
  // read in the order in which SaveItem writes them.
  if (count < 0) throw EVtException("Bad sort item");
  item.Vals.resize(static_cast<std::size_t>(count));
  for (TTableVal& val : item.Vals) val.Load(Stream);
}

void TTableMapSortList::SaveItem(void* Item, TStream& Stream)
{
  const auto& item = *static_cast<const TTableMapSortItem*>(Item);
  VtWriteInt(Stream, item.Index);
  VtWriteInt(Stream, static_cast<std::int32_t>(item.Vals.size()));
  for (const TTableVal& val : item.Vals) val.Save(Stream);
}

// Reads lines until their estimated size reaches the budget, then sorts them. Only the chunk is in
// order; the order across chunks depends on Bigger. The lock is taken for one line at a time, so
// other threads can get in between.
void TTableMapSortList::FillChunk()
{
  FChunk.clear();
  FChunkNext = 0;
  std::int64_t bytes = 0;
  // At least 1, so a call reads at least one line even with ChunkBytes at 0, and an empty chunk
  // can only mean the end.
  const std::int64_t budget = std::max<std::int64_t>(ChunkBytes.load(), 1);
  while (!FEnd && bytes < budget) {
    if (ReadFault) ReadFault(FRead);
    if ((FRead & 1023) == 0) CheckForCancel();
    ++FRead;
    TTableMapSortItem item;
    item.Index = FNext++;
    {
      std::scoped_lock lock(FAligner.FMap.Session().LockObject());
      FEnd = !FAligner.SortListGetItem(FSide, item);
    }
    if (FEnd) break;
    bytes += static_cast<std::int64_t>(sizeof(TTableMapSortItem));
    for (const TTableVal& val : item.Vals)
      bytes += static_cast<std::int64_t>(sizeof(TTableVal) + val.Str.size() + val.Data.size());
    FChunk.push_back(std::move(item));
  }
  std::sort(FChunk.begin(), FChunk.end(), [](const TTableMapSortItem& A, const TTableMapSortItem& B) {
    const int result = TTableMapAligner::SortListCompare(A.Vals, B.Vals);
    return result < 0 || (result == 0 && A.Index < B.Index);
  });
}

// The returned item belongs to the chunk and lasts only until a later call refills it, so it has
// to be copied before then. Items read before the end was found are still handed out, because FEnd
// is tested only once the chunk is used up.
void* TTableMapSortList::GetNextItem()
{
  if (FChunkNext >= FChunk.size()) {
    if (FEnd) return nullptr;
    FillChunk();
    if (FChunk.empty()) return nullptr;
  }
  return &FChunk[FChunkNext++];
}

// ---------------------------------------------------------------------------
// Manual alignment

namespace {

using TTableMapRows = std::vector<TFile2IntegerArray>;

// Drops a row with no line on either side, so taking lines out of rows leaves no blank ones
// behind.
void TableMapAddRow(TTableMapRows& Rows, const TFile2IntegerArray& Row)
{
  if (Row[0] >= 0 || Row[1] >= 0) Rows.push_back(Row);
}

// The side's lines of the rows First..Last, in row order.
TTableMapRealignLines TableMapLinesOf(const TTableMap& Map, TFile2Side Side, std::int32_t Sheet, std::int32_t First,
                                      std::int32_t Last)
{
  // Gaps are skipped, and each line keeps its old row, which AddRealigned needs to recognise
  // unchanged pairs.
  TTableMapRealignLines lines;
  for (std::int32_t r = First; r <= Last; ++r)
    if (const std::int32_t line = Map.GetConIndex(Side, Sheet, r); line >= 0) lines.push_back({line, r});
  return lines;
}

// Pair mode's window: the rows after Row, at least AlignWindowRows of
// them, then on until a run of rows without an important difference weighs
// AlignWindowWeight; the window ends before that run, else at the last row.
std::int32_t TableMapWindowEnd(const TTableMap& Map, std::int32_t Sheet, std::int32_t Row, bool InsigIgnored)
{
  const std::int32_t count = Map.GetCount(Sheet);
  const std::int32_t weight = DvWeightOf(false, true, 0);
  std::int32_t runStart = -1, sum = 0;
  // Starts past the first AlignWindowRows rows, so these are in the window whatever they hold, as
  // far as the sheet has them.
  for (std::int32_t r = Row + TTableMap::AlignWindowRows + 1; r < count; ++r) {
    const TFile2Mod mod = Map.GetMod(Sheet, r, InsigIgnored);
    const bool same = !Map.GetMissing(fsLeft, Sheet, r) && !Map.GetMissing(fsRight, Sheet, r) &&
                      mod != modSigLeft && mod != modSigRight && mod != modSigDiff;
    if (!same) {
      runStart = -1;
      sum = 0;
      continue;
    }
    if (runStart < 0) runStart = r;
    sum += weight;
    // If a row weighed 2 and the limit were 6, a run starting at row 40 would reach it at row 42
    // and the window would end at row 39.
    if (sum >= TTableMap::AlignWindowWeight) return runStart - 1;
  }
  return count - 1;
}

}  // namespace

// Works out a manual alignment and returns it as an item holding the old and the new rows from row
// lo on; it does not change the map's rows itself. Ranges gives the first and last selected row
// for each side. Returns null for an empty sheet or ranges that CanAlign refuses.
std::unique_ptr<TTableMapAlignItem> TTableMap::AlignCreate(TJob* Job, std::int32_t Sheet,
                                                           std::array<TFile2IntegerArray, 2> Ranges)
{
  auto lock = Guard();
  if (GetCount(Sheet) == 0 || !CanAlign(Sheet, Ranges)) return nullptr;
  const std::int32_t lo = std::min(Ranges[0][0], Ranges[1][0]), hi = std::max(Ranges[0][0], Ranges[1][0]);
  const std::int32_t minHigh = std::min(Ranges[0][1], Ranges[1][1]), maxHigh = std::max(Ranges[0][1], Ranges[1][1]);
  const bool several = Ranges[0][1] > Ranges[0][0] || Ranges[1][1] > Ranges[1][0];
  TTableMapRows rows;
  // Rows above the later start keep the lines of the side that starts later.
  for (std::int32_t r = lo; r < hi; ++r) {
    TFile2IntegerArray row{-1, -1};
    for (TFile2Side side : {fsLeft, fsRight})
      if (r < Ranges[side][0]) row[side] = GetConIndex(side, Sheet, r);
    TableMapAddRow(rows, row);
  }
  // The lines realigned are taken from the rows in row order: on rows
  // sorted by key or by their cells a side's lines do not follow each other.
  TTableMapAligner aligner(*this, Sheet);
  std::array<TTableMapRealignLines, 2> lines;
  std::int32_t end = 0;
  if (several) {
    for (TFile2Side side : {fsLeft, fsRight})
      lines[side] = TableMapLinesOf(*this, side, Sheet, Ranges[side][0], Ranges[side][1]);
    std::int32_t none = -1;
    aligner.Realign(Job, lines, -1, none, rows);
    // Rows below the earlier end keep the lines of the side that ended.
    for (std::int32_t r = minHigh + 1; r <= maxHigh; ++r) {
      TFile2IntegerArray row{-1, -1};
      for (TFile2Side side : {fsLeft, fsRight})
        if (Ranges[side][1] < r) row[side] = GetConIndex(side, Sheet, r);
      TableMapAddRow(rows, row);
    }
    end = maxHigh;
  } else {
    TFile2IntegerArray pair{-1, -1};
    for (TFile2Side side : {fsLeft, fsRight})
      if (!GetMissing(side, Sheet, Ranges[side][0])) pair[side] = GetConIndex(side, Sheet, Ranges[side][0]);
    TableMapAddRow(rows, pair);
    // The window is counted from the later selected row, so that it lies below both lines of the
    // pair.
    end = TableMapWindowEnd(*this, Sheet, hi, FOwner.MapInsigIgnored());
    // Per side the lines after its selected row up to the window's end.
    for (TFile2Side side : {fsLeft, fsRight})
      lines[side] = TableMapLinesOf(*this, side, Sheet, Ranges[side][0] + 1, end);
    if (!lines[0].empty() || !lines[1].empty()) {
      // Realign checks for unchanged rows only if the window has at least two rows below hi. A
      // shorter one is realigned in full and end stays as it is.
      const bool window = end > hi + 1;
      std::int32_t windowEnd = window ? end : -1;
      aligner.Realign(Job, lines, window ? hi + 1 : -1, windowEnd, rows);
      if (window) end = std::max(windowEnd, hi);
    }
  }
  // Taken after Realign because end may have moved up. Old and new rows must cover the same
  // stretch, or lines would be doubled or lost when one set replaces the other.
  TTableMapRows oldRows;
  for (std::int32_t r = lo; r <= end; ++r) oldRows.push_back({GetConIndex(fsLeft, Sheet, r), GetConIndex(fsRight, Sheet, r)});
  return std::make_unique<TTableMapAlignItem>(*this, Sheet, lo, *GetCon(fsLeft), TTableMapAlignRows(std::move(oldRows)),
                                              TTableMapAlignRows(std::move(rows)));
}
