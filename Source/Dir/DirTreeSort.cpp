// The folder tree's row order: CompareNodes by any column and side, and the
// delayed sort for columns whose values jobs compute first (CRC, version).
#include "DirTree.h"

#include "DirFilters.h"
#include "DirJobs.h"
#include "DirSession.h"
#include "DirState.h"
#include "DirTreeWork.h"
#include "DvFileSessionHelpers.h"
#include "DvSessions.h"
#include "VfsMain.h"
#include "VtMainThread.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"
#include "VtTime.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

// -1, 0 or 1 of two ordered values.
template <typename T>
int DirSortSign(T A, T B)
{
  return A < B ? -1 : B < A ? 1 : 0;
}

bool DirSortHasUnixAttrs(IVfsEntry* Entry) { return VfsStoreFeatures(Entry).Contains(vrfUnixAttrs); }

std::uint64_t DirSortEntryValue(IVfsEntry* Entry, TDirSortCol Column)
{
  if (!Entry) return 0;
  if (Column == TDirSortCol::colCRC) {
    std::uint32_t crc = 0;  // what an entry without a value holds
    if (Entry->GetCRC32(crc) != gaValid) crc = 0;
    return crc;
  }
  TVfsVersion version = NIL_VERSION;
  if (Entry->GetExeVersion(version) != gaValid) version = NIL_VERSION;
  return version;
}

// The row's rank for colCompareStatus: fcsSigMod with conflicts, else its
// left-right content result.
int DirSortCompareRank(const TDirTree& Tree, PVtNode Node)
{
  if (Tree.GetConflictCount(Node) > 0) return fcsSigMod;
  return Tree.GetContentCompareStatus(Node, fsCenter);
}

}  // namespace

std::unique_ptr<TVtMainThreadTimer> TDirTree::MakeDelayedSortTimer()
{
  auto timer = std::make_unique<TVtMainThreadTimer>([this] { DelayedSortTimerTimer(FDelayedSortTimer.get()); });
  return timer;
}

TDirSide TDirTree::GetSortSide(PVtNode Node, TDirSortCol Column, TDirSide Side) const
{
  if (Column != TDirSortCol::colName && Supports(Side) && GetEntry(Node, Side)) return Side;
  for (const TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
    if (Supports(side) && GetEntry(Node, side)) return side;
  return dsLeft;
}

int TDirTree::NodeCompare(PVtNode A, PVtNode B) const
{
  return CompareNodesWith(A, B, GetSortCol(), GetSortSideSetting(), SortDescending(), FSortValues);
}

int TDirTree::CompareNodes(PVtNode A, PVtNode B, TDirSortCol Column, TDirSide Side, bool Descending) const
{
  return CompareNodesWith(A, B, Column, Side, Descending, nullptr);
}

int TDirTree::CompareNodesWith(PVtNode A, PVtNode B, TDirSortCol Column, TDirSide Side, bool Descending,
                               const std::unordered_map<PVtNode, std::uint64_t>* Values) const
{
  // Folders before files, whatever the direction.
  const bool fileA = GetIsFile(A);
  const bool fileB = GetIsFile(B);
  if (fileA != fileB) return fileA ? 1 : -1;

  const TDirSide sideA = GetSortSide(A, Column, Side);
  const TDirSide sideB = GetSortSide(B, Column, Side);
  IVfsEntry* ea = GetEntry(A, sideA);
  IVfsEntry* eb = GetEntry(B, sideB);

  int result = 0;
  // Every column's key is a value of the row alone, so the comparison is a
  // strict weak order: a row without any entry has no key and sorts first.
  if (!ea || !eb) {
    result = ea ? 1 : eb ? -1 : 0;
  } else {
    if (!DirCompareEntriesByColumn(ea, eb, Column, result)) {
      const auto value = [Values, Column](PVtNode Node, IVfsEntry* Entry) {
        if (Values)
          if (const auto it = Values->find(Node); it != Values->end()) return it->second;
        return DirSortEntryValue(Entry, Column);
      };
      switch (Column) {
        case TDirSortCol::colPath:
          if (GetFlattened()) result = VtCompareLogicalStr(GetPath(A, sideA), GetPath(B, sideB));
          break;
        case TDirSortCol::colVersion: result = CompareVersion(value(A, ea), value(B, eb)); break;
        case TDirSortCol::colCRC: result = DirSortSign(value(A, ea), value(B, eb)); break;
        case TDirSortCol::colMergeStatus:
          if (fileA) result = static_cast<int>(GetStatus(A)) - static_cast<int>(GetStatus(B));
          break;
        case TDirSortCol::colMergeAction:
          if (fileA) result = static_cast<int>(GetMergeAction(A)) - static_cast<int>(GetMergeAction(B));
          break;
        case TDirSortCol::colCompareStatus:
          result = DirSortCompareRank(*this, A) - DirSortCompareRank(*this, B);
          break;
        case TDirSortCol::colSyncOp: result = CompareNodesEx(A, B, Column); break;
        default: break;
      }
    }
    if (result == 0 && Column != TDirSortCol::colName) result = VtCompareLogicalStr(ea->Name(), eb->Name());
  }
  return Descending ? -result : result;
}

void TDirTree::SortChildren(PVtNode Node)
{
  const TDirSortCol column = GetSortCol();
  const bool computed = column == TDirSortCol::colCRC || column == TDirSortCol::colVersion;
  if (!computed) {
    if (Node == Root()) {
      // Nothing to wait for: a wait for another column's values is over.
      FDelayedSortState = 0;
      FDelayedSortTimer->SetEnabled(false);
    }
    TVtMapTree::SortChildren(Node);
    return;
  }
  const TDirSide side = GetSortSideSetting();
  const TDirCol col = column == TDirSortCol::colCRC ? colCRC : colVersion;
  std::unordered_map<PVtNode, std::uint64_t> values;
  for (PVtNode row = Next(true, Node == Root() ? nullptr : Node); row; row = Next(true, row)) {
    if (Node != Root() && !IsAncestor(Node, row)) break;
    if (!GetIsFile(row)) continue;
    IVfsEntry* entry = GetEntry(row, GetSortSide(row, column, side));
    if (!entry) continue;
    // State 2 ends a wait: the values were queued when it began, and a
    // value that failed would be queued again at every end of the work.
    if (Node == Root() && FDelayedSortState != 2) {
      std::uint32_t crc = 0;
      TVfsVersion version = NIL_VERSION;
      const TVfsGetAttribute state = col == colCRC ? entry->GetCRC32(crc) : entry->GetExeVersion(version);
      if (state == gaNotAvailable) FWork->FillEntryColData(entry, col, {});
    }
    values.emplace(row, DirSortEntryValue(entry, column));
  }
  if (Node == Root()) {
    if (FDelayedSortState != 2 && FWork->GetBkgndContextIfAny(dctxFillCols)) {
      FDelayedSortState = 1;
      FDelayedSortTimer->SetInterval(DelayedSortInterval);
      FDelayedSortTimer->SetEnabled(true);
      // The rows move later; the chosen key is kept now.
      SortKeyToState();
      return;
    }
    FDelayedSortState = 0;
    FDelayedSortTimer->SetEnabled(false);
  }
  FSortValues = &values;
  const auto sorted = VtOnScopeExit([&] { FSortValues = nullptr; });
  TVtMapTree::SortChildren(Node);
}

void TDirTree::DelayedSortTimerTimer(void* Sender)
{
  FDelayedSortTimer->SetEnabled(false);
  // A rebuild sorts its new rows anyway.
  if (FWork->Needs().Contains(dcNeedsAlign)) return;
  FWork->AddNeeds({dcNeedsSort});
  if (TDirFilters* filters = GetFilters(); filters && filters->OtherFilters().UpdateDayDates())
    FWork->AddNeeds({dcNeedsFileFilter});
  // The sort that follows ends the wait with the values that are in.
  FDelayedSortState = 2;
  // A completing context's handler runs the pass itself.
  if (Sender == FDelayedSortTimer.get()) FWork->ProcessChanges();
}

void TDirTree::DelayedSortWorkEnded(TJobContext* Context)
{
  // Only a sort waiting for values, or one by values the work computes,
  // has anything to gain from the end of the work.
  const TDirSortCol column = GetSortCol();
  if (FDelayedSortTimer->Enabled() || FDelayedSortState != 0 || column == TDirSortCol::colCRC ||
      column == TDirSortCol::colVersion)
    DelayedSortTimerTimer(Context);
}

void TDirTree::SortChanged()
{
  TVtMapTree::SortChanged();
  SortKeyToState();
}

void TDirTree::SortKeyToState()
{
  const TDirSortKey key{GetSortCol(), GetSortSideSetting(), SortDescending()};
  if (key.Column == FStateSortKey.Column && key.Side == FStateSortKey.Side &&
      key.Descending == FStateSortKey.Descending)
    return;
  FStateSortKey = key;
  TDirSessionState& state = GetState();
  state.SetSortCol(key.Column);
  state.SetSortDown(key.Descending);
  state.SetSortSide(key.Side);
  FSession.PropsChanged();
}

bool DirColumnOfEntries(TDirSortCol Column)
{
  switch (Column) {
    case TDirSortCol::colName:
    case TDirSortCol::colExt:
    case TDirSortCol::colVcsStatus:
    case TDirSortCol::colVcsVersion:
    case TDirSortCol::colSize:
    case TDirSortCol::colModified:
    case TDirSortCol::colAttributes:
    case TDirSortCol::colUnixOwner:
    case TDirSortCol::colUnixGroup: return true;
    default: return false;
  }
}

bool DirCompareEntriesByColumn(IVfsEntry* A, IVfsEntry* B, TDirSortCol Column, int& Result)
{
  switch (Column) {
    case TDirSortCol::colName: Result = VtCompareLogicalStr(A->Name(), B->Name()); return true;
    case TDirSortCol::colExt:
      Result = VtCompareLogicalText(VtExtractFileExt(A->Name()), VtExtractFileExt(B->Name()));
      return true;
    case TDirSortCol::colVcsStatus:
      Result = static_cast<int>(static_cast<std::uint16_t>(A->VcsStatus().Bits())) -
               static_cast<int>(static_cast<std::uint16_t>(B->VcsStatus().Bits()));
      return true;
    case TDirSortCol::colVcsVersion: Result = VtCompareLogicalStr(A->VcsVersion(), B->VcsVersion()); return true;
    case TDirSortCol::colSize: Result = DirSortSign(A->Size(), B->Size()); return true;
    case TDirSortCol::colModified: Result = CompareVtTime(A->LastModified(), B->LastModified()); return true;
    case TDirSortCol::colAttributes: {
      // DOS attributes and Unix modes do not compare with each other:
      // entries of stores without Unix attributes come first.
      const bool unixA = DirSortHasUnixAttrs(A);
      const bool unixB = DirSortHasUnixAttrs(B);
      if (unixA != unixB)
        Result = unixA ? 1 : -1;
      else if (unixA)
        Result = static_cast<int>(A->UnixMode()) - static_cast<int>(B->UnixMode());
      else
        Result = DirSortSign(A->DosAttr(), B->DosAttr());
      return true;
    }
    case TDirSortCol::colUnixOwner: Result = DirSortSign(A->UnixOwner(), B->UnixOwner()); return true;
    case TDirSortCol::colUnixGroup: Result = DirSortSign(A->UnixGroup(), B->UnixGroup()); return true;
    default: return false;
  }
}
