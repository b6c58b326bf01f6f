#include "TableAlign.h"

#include "DvJobs.h"
#include "DvLineSession.h"
#include "VtStrProcs.h"
#include "VtStreams.h"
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
    if (!FKeys.empty()) KeysAdd(Side, item);
    else if (item) FOrders[Side].push_back(item->Index);
  });
}

void TTableMapAligner::KeysAdd(TFile2Side Side, const TTableMapSortItem* Item)
{
  std::scoped_lock lock(FMap.Session().LockObject());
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
  if (result != 0 || FPos[Side] >= FPos[other]) {
    FMap.InsertEx(FSheet, FPos[Side], 1);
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
  if (!FKeys.empty() || FSort) {
    FPos[fsLeft] = FPos[fsRight] = FMap.GetCount(FSheet);
    SortSide(Job, fsLeft);
    SortSide(Job, fsRight);
    if (!FKeys.empty()) return;
    FOrdered = true;
  }
  const std::int32_t start[2] = {FOrdered ? 0 : FStart[0], FOrdered ? 0 : FStart[1]};
  TDvAlignLines::Run(Job, VtMethod<&TTableMapAligner::AddRows>(this), start[0], start[1], -1, -1);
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

void TTableMapSortList::FillChunk()
{
  FChunk.clear();
  FChunkNext = 0;
  std::int64_t bytes = 0;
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

void* TTableMapSortList::GetNextItem()
{
  if (FChunkNext >= FChunk.size()) {
    if (FEnd) return nullptr;
    FillChunk();
    if (FChunk.empty()) return nullptr;
  }
  return &FChunk[FChunkNext++];
}
