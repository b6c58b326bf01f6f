#include "TableAlign.h"

#include "DvJobs.h"
#include "DvLineSession.h"
#include "VtStrProcs.h"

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

TDvAlignSettings TTableMapAligner::GetSettings()
{
  return {.Kind = FAlignDef.AlignKind,
          .NeverAlignDiffs = FAlignDef.NeverAlignDiffs,
          .UseCloseness = FAlignDef.UseCloseness,
          .SkewTolerance = FAlignDef.SkewTolerance};
}

void TTableMapAligner::SetCapacity(std::int64_t Count)
{
  FMap.SetCapacity(FSheet, static_cast<std::int32_t>(std::min<std::int64_t>(Count + FMap.GetCount(FSheet), std::numeric_limits<std::int32_t>::max())));
}

void TTableMapAligner::Lock() { FMap.Session().Lock(); }
void TTableMapAligner::Unlock() { FMap.Session().Unlock(); }

std::int32_t TTableMapAligner::LineOf(TFile2Side Side, std::int32_t Index) const
{
  return FOrdered ? FOrders[Side][static_cast<std::size_t>(Index)] : Index;
}

bool TTableMapAligner::GetExists(TDvAlignSide Side, std::int32_t Index)
{
  const auto side = static_cast<TFile2Side>(Side);
  TTableConLineList* list = FLists[side];
  if (!list || Index < 0) return false;
  if (FOrdered) return static_cast<std::size_t>(Index) < FOrders[side].size();
  return list->Exists(Index) && !list->GetIsEmptyEOF(Index);
}

void TTableMapAligner::UpdateCols(TFile2Side Side, std::int32_t Line)
{
  FLists[Side]->Cellize(Line);
  while (FLists[Side]->ColCount > FColCounts[Side]) {
    const std::int32_t col = FMap.GetColCount(FSheet);
    FMap.ColInsert(FSheet, col, 1);
    for (TFile2Side side : {fsLeft, fsRight})
      if (FLists[side]) FMap.SetConColIndex(side, FSheet, col, FColCounts[side]++);
  }
}

const std::string& TTableMapAligner::RowText(TFile2Side Side, std::int32_t Index, bool Raw, bool ImportantOnly)
{
  const std::int32_t line = LineOf(Side, Index);
  UpdateCols(Side, line);
  const TTableValDynArray vals = FLists[Side]->GetCellVals(line);
  const TTableRgn& rgn = FLists[Side]->GetCon().Rgn();
  const std::int32_t cols = FMap.GetColCount(FSheet);
  bool any = false;
  if (ImportantOnly)
    for (std::int32_t c = 0; c < cols && !any; ++c) any = !Handling(c).Insig;
  FText.clear();
  for (std::int32_t c = 0; c < cols; ++c) {
    const TTableHandling& handling = Handling(c);
    const bool important = !handling.Insig;
    if (any && !important) continue;
    const std::int32_t con = FMap.GetConColIndex(Side, FSheet, c);
    if (con < 0 || static_cast<std::size_t>(con) >= vals.size()) continue;
    TTableVal val = vals[static_cast<std::size_t>(con)];
    if (handling.AsText) {
      if (!important || Raw || (!handling.StrCaseInsig && !handling.StrWSInsig)) {
        FText += val.Str;
        continue;
      }
    } else {
      if (val.Kind == valDetect) val.Detect(rgn);
      val.Str = val.ToStr();
    }
    std::string text = std::move(val.Str);
    if (important && !Raw) {
      if (handling.StrWSInsig) text = VtStripWhitespace(text);
      if (handling.StrCaseInsig) text = VtUpperCase(text);
    }
    FText += text;
  }
  return FText;
}

std::string TTableMapAligner::GetSigStr(TDvAlignSide Side, std::int32_t Index, bool Closeness)
{
  return RowText(static_cast<TFile2Side>(Side), Index, Closeness, true);
}

std::string TTableMapAligner::GetStr(TDvAlignSide Side, std::int32_t Index)
{
  return RowText(static_cast<TFile2Side>(Side), Index, true, false);
}

int TTableMapAligner::SortListCompare(const TTableValDynArray& A, const TTableValDynArray& B)
{
  const std::size_t n = std::min(A.size(), B.size());
  for (std::size_t i = 0; i < n; ++i)
    if (const int result = TableValCompare(A[i], B[i]); result != 0) return result;
  return A.size() < B.size() ? -1 : A.size() > B.size() ? 1 : 0;
}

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
        std::string text = handling.StrWSInsig ? VtStripWhitespace(val.Str) : val.Str;
        if (handling.StrCaseInsig) text = VtUpperCase(text);
        val = TTableVal{{}, valStr, std::move(text)};
      }
    }
    result.push_back(std::move(val));
  }
  return result;
}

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

std::vector<TTableMapAligner::TSortItem> TTableMapAligner::Sorted(TJob* Job, TFile2Side Side, bool Keys)
{
  std::vector<TSortItem> items;
  TTableConLineList* list = FLists[Side];
  if (!list) return items;
  for (std::int32_t line = FStart[Side];; ++line) {
    if ((line & 1023) == 0 && Job) CheckForCancel(Job);
    FMap.Session().Lock();
    const bool end = !list->Exists(line) || list->GetIsEmptyEOF(line);
    if (!end) {
      UpdateCols(Side, line);
      items.push_back({line, Keys ? KeyVals(Side, line) : SortVals(Side, line)});
    }
    FMap.Session().Unlock();
    if (end) break;
  }
  std::stable_sort(items.begin(), items.end(), [](const TSortItem& A, const TSortItem& B) {
    return SortListCompare(A.Vals, B.Vals) < 0;
  });
  return items;
}

void TTableMapAligner::AddRow(std::int32_t Left, std::int32_t Right)
{
  const std::int32_t row = FMap.GetCount(FSheet);
  FMap.InsertEx(FSheet, row, 1);
  FMap.SetConIndex(fsLeft, FSheet, row, Left);
  FMap.SetConIndex(fsRight, FSheet, row, Right);
}

void TTableMapAligner::AddRows(void*, TJob*, std::int32_t Left, std::int32_t Right, std::int32_t Count)
{
  std::scoped_lock lock(FMap.Session().LockObject());
  for (std::int32_t i = 0; i < Count; ++i)
    AddRow(Left >= 0 ? LineOf(fsLeft, Left + i) : -1, Right >= 0 ? LineOf(fsRight, Right + i) : -1);
}

void TTableMapAligner::Run(TJob* Job)
{
  {
    std::scoped_lock lock(FMap.Session().LockObject());
    if (FStart[fsLeft] || FStart[fsRight]) AddRow(FStart[fsLeft] ? 0 : -1, FStart[fsRight] ? 0 : -1);
  }
  if (!FKeys.empty()) {
    const std::vector<TSortItem> sides[2] = {Sorted(Job, fsLeft, true), Sorted(Job, fsRight, true)};
    std::size_t l = 0, r = 0;
    while (l < sides[0].size() || r < sides[1].size()) {
      if (((l + r) & 1023) == 0 && Job) CheckForCancel(Job);
      std::scoped_lock lock(FMap.Session().LockObject());
      const int order = l == sides[0].size()   ? 1
                        : r == sides[1].size() ? -1
                                               : SortListCompare(sides[0][l].Vals, sides[1][r].Vals);
      if (order < 0) AddRow(sides[0][l++].Index, -1);
      else if (order > 0) AddRow(-1, sides[1][r++].Index);
      else AddRow(sides[0][l++].Index, sides[1][r++].Index);
    }
    return;
  }
  std::int32_t start[2] = {FStart[0], FStart[1]};
  if (FSort) {
    for (TFile2Side side : {fsLeft, fsRight})
      for (const TSortItem& item : Sorted(Job, side, false)) FOrders[side].push_back(item.Index);
    FOrdered = true;
    start[0] = start[1] = 0;
  }
  TDvAlignLines::Run(Job, VtMethod<&TTableMapAligner::AddRows>(this), start[0], start[1], -1, -1);
}

void TableMapAlignSheet(TTableMap& Map, TJob* Job, std::int32_t Sheet)
{
  TTableMapAligner aligner(Map, Sheet);
  aligner.Run(Job);
}
