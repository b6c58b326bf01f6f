/*
 * Gives each row of a folder comparison the operation a sync run would carry out, and writes the
 * state of both sides back to the sync memory. CalcSyncOp decides from the row's existence, status
 * and rules; SetSyncOp stores the result and keeps a count per operation in every folder above.
 * Rule changes and swaps do not recalculate at once: they raise SyncOpsNeedUpdate, which
 * SyncAfterProcessChanges works off from the deepest rows up. UpdateSyncMemory works per row, and
 * SaveSyncMemory hands the memory to its resource.
 */
#include "DirSyncTree.h"

#include "DirSyncSession.h"
#include "DirTreeWork.h"
#include "VfsSyncMemory.h"
#include "VtScopeGuard.h"

#include <vector>

// Operations without a direction, soLeave and soPrompt, come back unchanged.
TDirSyncOp DirSyncMirrorOp(TDirSyncOp Op)
{
  switch (Op) {
    case soCopyLeft: return soCopyRight;
    case soCopyRight: return soCopyLeft;
    case soDeleteLeft: return soDeleteRight;
    case soDeleteRight: return soDeleteLeft;
    default: return Op;
  }
}

TDirSyncTree::TDirSyncTree(TDirSession& ASession) : TDirTree(ASession)
{
  SetSizeOfDataEx(32);
  SetSizeOfLeafDataEx(16);
}

TDirSyncSession& TDirSyncTree::Session() const { return static_cast<TDirSyncSession&>(TDirTree::Session()); }
TDirSyncRules& TDirSyncTree::GetRules() const { return static_cast<TDirSyncRules&>(TDirTree::GetRules()); }
TDirSyncSessionState& TDirSyncTree::GetState() const
{
  return static_cast<TDirSyncSessionState&>(TDirTree::GetState());
}

// ---------------------------------------------------------------------------
// Row data (a folder's area begins as a leaf's)

TDirSyncOp TDirSyncTree::GetSyncOp(PVtNode Node) { return Leaf(Node).SyncOp; }

void TDirSyncTree::SetSyncOp(PVtNode Node, TDirSyncOp Op)
{
  TDirSyncOp& field = Leaf(Node).SyncOp;
  const TDirSyncOp old = field;
  if (old == Op) return;
  field = Op;
  // Each folder counts the rows below it, not itself, per operation. A folder is announced only
  // when a count starts or ends: the first soCopyLeft below it takes 0 to 1 and is announced, the
  // second takes 1 to 2 and is not.
  for (PVtNode p = Parent(Node); p; p = Parent(p)) {
    std::array<std::int32_t, 5>& counts = Folder(p).SyncOpCount;
    bool changed = false;
    if (old != soLeave) changed = --counts[old - 1] == 0 || changed;
    // The count stands to the left of ||, so it is updated even when changed is already true.
    // soLeave is not counted, which is why the index is the operation minus one.
    if (Op != soLeave) changed = ++counts[Op - 1] == 1 || changed;
    if (changed) NodeChanged(p);
  }
  NodeChanged(Node);
  if (OnSyncOpChanged) OnSyncOpChanged(this);
}

bool TDirSyncTree::GetSyncOpOverride(PVtNode Node) { return Leaf(Node).SyncOpOverride; }
void TDirSyncTree::SetSyncOpOverride(PVtNode Node, bool Value) { Leaf(Node).SyncOpOverride = Value; }

std::int32_t TDirSyncTree::GetSyncOpCount(PVtNode Folder, TDirSyncOp Op)
{
  // A leaf's area has no counts, so it must not be read as a folder's.
  if (Op == soLeave || IsLeaf(Folder)) return 0;
  return this->Folder(Folder).SyncOpCount[Op - 1];
}

void TDirSyncTree::SetSyncOpCount(PVtNode Folder, TDirSyncOp Op, std::int32_t Value)
{
  if (Op != soLeave && !IsLeaf(Folder)) this->Folder(Folder).SyncOpCount[Op - 1] = Value;
}

TJob* TDirSyncTree::GetSyncJob(PVtNode Node) { return Leaf(Node).SyncJob; }
void TDirSyncTree::SetSyncJob(PVtNode Node, TJob* Job) { Leaf(Node).SyncJob = Job; }

// ---------------------------------------------------------------------------
// Operations

bool TDirSyncTree::CanDelete(PVtNode Folder) const
{
  // A folder that is not built yet, or that failed to open on a side, may hold things no row
  // shows. Deleting it could take them along, so the answer is no; the same goes for a filtered
  // row at any depth below. A built folder without rows may be deleted.
  if (!GetFlag(Folder, dirFlagBuilt) || GetOpenError(Folder, dsLeft) || GetOpenError(Folder, dsRight)) return false;
  for (int i = 0; i < ChildCount(Folder); ++i) {
    PVtNode child = Child(Folder, i);
    if (IsCompletelyDisplayFiltered(child)) return false;
    if (GetIsFolder(child) && !CanDelete(child)) return false;
  }
  return true;
}

TDirSyncOp TDirSyncTree::CalcSyncOp(PVtNode Node)
{
  const TDirSyncRules& rules = GetRules();
  // An empty display filter means that every status is ruled soLeave, see DeriveStateFromRules, so
  // there is nothing to look up.
  if (Node == Root() || GetState().DisplayFilter().Empty() || IsCompletelyFileFiltered(Node)) return soLeave;
  const bool left = GetExists2(Node, dsLeft);
  const bool right = GetExists2(Node, dsRight);
  // A row only the memory still holds: nothing is left to do.
  if (!left && !right) return soLeave;
  if (GetIsFolder(Node)) {
    // The memory tells a deletion from an addition. A folder found only on the left counts as
    // dssRightDeleted when it is remembered and as dssLeftAdded when it is not.
    const bool remembered = HasCenter() && GetEntry(Node, dsCenter);
    TDirSyncOp op;
    if (!right)
      op = rules.GetSyncOp(remembered ? dssRightDeleted : dssLeftAdded);
    else if (left)
      op = soLeave;
    else
      op = rules.GetSyncOp(remembered ? dssLeftDeleted : dssRightAdded);
    // With SyncEmptyFolders off, copying a folder none of whose rows act would only create an
    // empty one. This reads the operations of the children, so they must be up to date before the
    // folder is calculated.
    if ((op == soCopyLeft || op == soCopyRight) && !rules.SyncEmptyFolders() && GetHasCompletelyDisplayFiltered(Node)) {
      bool childActs = false;
      for (int i = 0; i < ChildCount(Node) && !childActs; ++i) childActs = GetSyncOp(Child(Node, i)) != soLeave;
      if (!childActs) op = soLeave;
    }
    if ((op == soDeleteLeft || op == soDeleteRight) && !CanDelete(Node)) op = soLeave;
    return op;
  }
  switch (GetStatus(Node)) {
    case dcsSame: return rules.GetSyncOp(dssSame);
    case dcsLeftChanged: return rules.GetSyncOp(dssLeftNewer);
    case dcsRightChanged: return rules.GetSyncOp(dssRightNewer);
    case dcsLeftAdded: return rules.GetSyncOp(dssLeftAdded);
    case dcsRightAdded: return rules.GetSyncOp(dssRightAdded);
    case dcsLeftDeleted: return rules.GetSyncOp(dssLeftDeleted);
    case dcsRightDeleted: return rules.GetSyncOp(dssRightDeleted);
    // A conflict can include a file that is missing on one side. Copying from the side that lacks
    // it cannot work, so the copy becomes the deletion that makes both sides agree: soCopyRight
    // without a left file gives soDeleteRight.
    case dcsConflict: {
      const TDirSyncOp op = rules.GetSyncOp(dssDiff);
      if (op == soCopyRight && !left) return soDeleteRight;
      if (op == soCopyLeft && !right) return soDeleteLeft;
      return op;
    }
    default: return soLeave;
  }
}

void TDirSyncTree::UpdateSyncOp(PVtNode Node)
{
  // An overridden operation outlives rule changes; UpdateCompareOnChange lifts the override when
  // an entry of the row changes.
  if (GetSyncOpOverride(Node)) return;
  SetSyncOp(Node, CalcSyncOp(Node));
}

void TDirSyncTree::UpdateAllSyncOps(PVtNode Node)
{
  PVtNode node = Node ? Node : Root();
  for (int i = 0; i < ChildCount(node); ++i) {
    PVtNode child = Child(node, i);
    // Children come first, because CalcSyncOp reads their operations when it decides on the
    // folder.
    if (!IsLeaf(child)) UpdateAllSyncOps(child);
    UpdateSyncOp(child);
  }
}

void TDirSyncTree::UpdateParentSyncOps(PVtNode Node)
{
  PVtNode parent = Parent(Node);
  if (!parent || parent == Root() || !GetFlag(parent, dirFlagBuilt)) return;
  // Only a folder on one side may be deleted, which depends on its rows.
  if (GetExists2(parent, dsLeft) == GetExists2(parent, dsRight)) return;
  const TDirSyncOp old = GetSyncOp(parent);
  UpdateSyncOp(parent);
  // The folder above may depend on this one in turn: when the last acting row of a folder goes to
  // soLeave, the folder's copy can be dropped, and then that of its parent.
  if (GetSyncOp(parent) != old) UpdateParentSyncOps(parent);
}

// ---------------------------------------------------------------------------
// Overrides

void TDirSyncTree::UpdateCompareStatus(PVtNode Node, TDirUpdateCompareOptions Options)
{
  // The inherited call goes first, since CalcSyncOp reads the status it sets.
  TDirTree::UpdateCompareStatus(Node, Options);
  if (Node == Root()) return;
  const TDirSyncOp old = GetSyncOp(Node);
  UpdateSyncOp(Node);
  if (GetSyncOp(Node) != old) UpdateParentSyncOps(Node);
}

void TDirSyncTree::UpdateCompareOnChange(PVtNode Node, TDirSide Side, IVfsEntry* Entry, TVfsEntryChangeType Change)
{
  SetSyncOpOverride(Node, false);
  // A row the change frees is detached from its folders before it goes:
  // NodeDestroy takes its operations off the folders noted here.
  const PVtNode outer = FChangedNode;
  // A nested call would overwrite the noted row and folders, so those of the outer call are put
  // aside and the guard brings them back, also after an exception. The moved-from vector is
  // cleared to give it a known state.
  std::vector<PVtNode> outerAncestors = std::move(FChangedAncestors);
  FChangedNode = Node;
  FChangedAncestors.clear();
  for (PVtNode p = Parent(Node); p; p = Parent(p)) FChangedAncestors.push_back(p);
  const auto restore = VtOnScopeExit([&] {
    FChangedNode = outer;
    FChangedAncestors = std::move(outerAncestors);
  });
  TDirTree::UpdateCompareOnChange(Node, Side, Entry, Change);
}

void TDirSyncTree::NodeDestroy(PVtNode Node)
{
  if (Node == FChangedNode && !FChangedAncestors.empty()) {
    // What leaves the tree is the row's own operation plus all those counted below it: a folder
    // set to soDeleteLeft with three such rows takes 4 off each noted folder.
    std::array<std::int32_t, 5> counts{};
    if (const TDirSyncOp op = GetSyncOp(Node); op != soLeave) ++counts[op - 1];
    if (!IsLeaf(Node))
      for (std::size_t i = 0; i < counts.size(); ++i) counts[i] += Folder(Node).SyncOpCount[i];
    for (PVtNode p : FChangedAncestors)
      for (std::size_t i = 0; i < counts.size(); ++i)
        if (counts[i] != 0 && (Folder(p).SyncOpCount[i] -= counts[i]) == 0) NodeChanged(p);
    // Taken off once only: rows below that are destroyed along with this one do not match and are
    // not subtracted a second time.
    FChangedNode = nullptr;
  }
  TDirTree::NodeDestroy(Node);
}

void TDirSyncTree::NodeCanExpandBuildCompleted(TDirBuildFolderJob* Job, PVtNode Node)
{
  TDirTree::NodeCanExpandBuildCompleted(Job, Node);
  if (!Node || Node == Root()) return;
  const bool left = GetExists2(Node, dsLeft);
  const bool right = GetExists2(Node, dsRight);
  const TDirSyncRules& rules = GetRules();
  if ((left && !right && rules.GetSyncOp(dssLeftAdded) != soLeave) ||
      (right && !left && rules.GetSyncOp(dssRightAdded) != soLeave))
    for (PVtNode p = Node; p && p != Root(); p = Parent(p)) NodeChanged(p);
}

void TDirSyncTree::Swap(TDirSide Side1, TDirSide Side2)
{
  // Updating(true) waits for the first row that really changes. Once begun, the update lasts until
  // the inherited swap is over, since the guard ends with the method.
  bool updating = false;
  const auto endUpdating = VtOnScopeExit([&] {
    if (updating) Updating(false);
  });
  for (PVtNode node = Next(true, Root()); node; node = Next(true, node)) {
    // Only overridden rows are turned here, because the later recalculation skips them. An
    // overridden soCopyLeft becomes soCopyRight, so it still copies the same file once the sides
    // have changed places.
    if (!GetSyncOpOverride(node)) continue;
    const TDirSyncOp mirrored = DirSyncMirrorOp(GetSyncOp(node));
    if (mirrored == GetSyncOp(node)) continue;
    if (!updating) {
      Updating(true);
      updating = true;
    }
    SetSyncOp(node, mirrored);
  }
  SyncOpsNeedUpdate = true;
  TDirTree::Swap(Side1, Side2);
}

int TDirSyncTree::CompareNodesEx(PVtNode A, PVtNode B, TDirSortCol Column) const
{
  if (Column != TDirSortCol::colSyncOp) return TDirTree::CompareNodesEx(A, B, Column);
  // The row getters are not const; the cast only lets them be called, and nothing is written.
  auto& self = const_cast<TDirSyncTree&>(*this);
  return static_cast<int>(self.GetSyncOp(A)) - static_cast<int>(self.GetSyncOp(B));
}

bool TDirSyncTree::CanAlign() const
{
  return !Session().GetSpecs(dsLeft).empty() && !Session().GetSpecs(dsRight).empty();
}

// ---------------------------------------------------------------------------
// Change processing

void TDirSyncTree::DeriveStateFromRules()
{
  using enum TDirShowCondition;
  const TDirSyncRules& rules = GetRules();
  TDirSyncSessionState& state = GetState();
  TDirShowConditions conditions;
  // A status is shown just when its rule does something. If dssSame is ruled soLeave, showSame
  // stays out of the filter and equal files are hidden.
  const auto include = [&](TDirSyncStatus Status, TDirShowCondition Condition) {
    if (rules.GetSyncOp(Status) != soLeave) conditions.Include(Condition);
  };
  include(dssDiff, showConflict);
  include(dssLeftNewer, showLeftChanged);
  include(dssLeftAdded, showLeftAdded);
  include(dssLeftDeleted, showLeftDeleted);
  include(dssRightNewer, showRightChanged);
  include(dssRightAdded, showRightAdded);
  include(dssRightDeleted, showRightDeleted);
  include(dssSame, showSame);
  // Both setters are called only for a real difference, so deriving the state again from unchanged
  // rules sets nothing.
  if (state.DisplayFilter() != conditions) state.SetDisplayFilter(conditions);
  const TDirHandling handling = rules.SyncEmptyFolders() ? dirCompareStructure : dirCompareFilesOnly;
  if (state.DirHandling() != handling) state.SetDirHandling(handling);
}

void TDirSyncTree::SyncPropChangingEx(const TVtIntegerDynArray& Path, bool Before)
{
  if (Path.empty()) return;
  TDirSyncSession& session = Session();
  // A changed rule arrives as a path of two indices, ipRules and the rule's own, while a property
  // of the session has a path of one. Only the notice after the change counts, when the new value
  // can be read.
  if (Path[0] == TSession::ipRules && Path.size() == 2 && !Before) {
    switch (Path[1]) {
      case TDirSyncRules::ipSyncEmptyFolders: DeriveStateFromRules(); break;
      case TDirSyncRules::ipSyncOps:
        DeriveStateFromRules();
        // The automatic name follows the operations.
        if (session.GetUnnamed()) session.CaptionChanged();
        SyncOpsNeedUpdate = true;
        Work().AddNeeds({dcNeedsInvalidate});
        break;
      case TDirSyncRules::ipUseSyncMemory:
        Work().CancelAndClear();
        // The rows are gone: the layout with or without the memory sides
        // holds from now on.
        SetDataSizes();
        break;
      default: break;
    }
    return;
  }
  const std::int32_t index = Path[0];
  if (Path.size() == 1 && !Before &&
      ((index >= TDirSession::ipSpecs && index < TDirSession::ipSpecs + 4) || index == TDirSession::ipBaseSpecs)) {
    // While the session is read, a stored GUID may still be on its way, so the decision is left to
    // PropsRead. Otherwise the new GUID sends its own notice, which comes back to this method and
    // clears the rows in the last line.
    if (session.Loading())
      session.SetSpecsChangedWhileLoadingFlag();
    else
      session.NewSyncMemoryGUID();
    return;
  }
  if (Path.size() == 1 && !Before && index == TDirSyncSession::ipSyncMemoryGUID) Work().CancelAndClear();
}

void TDirSyncTree::SyncBeforeProcessChanges()
{
  // A compare need alone raises the flag; compare together with align leaves it down, because the
  // rebuilt rows are calculated as they arrive.
  const TDirCompareNeeds needs = Work().Needs();
  // The rows of a rebuild get their operations as they come in.
  if (needs.Contains(dcNeedsAlign)) SyncOpsNeedUpdate = false;
  // A pass over every status goes from folder to rows: the folders'
  // operations, which read their rows, are done again afterwards.
  if (needs.Contains(dcNeedsCompare) || needs.Contains(dcNeedsFileFilter) || needs.Contains(dcNeedsDisplayFilter))
    SyncOpsNeedUpdate = !needs.Contains(dcNeedsAlign);
}

void TDirSyncTree::SyncAfterProcessChanges()
{
  if (!SyncOpsNeedUpdate) return;
  // Lowered before the pass, so that a request raised during it is kept for the next round.
  SyncOpsNeedUpdate = false;
  Updating(true);
  const auto endUpdating = VtOnScopeExit([&] { Updating(false); });
  UpdateAllSyncOps(nullptr);
}

// ---------------------------------------------------------------------------
// Sync memory

void TDirSyncTree::UpdateSyncMemory(PVtNode Node)
{
  // The two memories are used together or not at all: the left side is recorded in dsCenter, the
  // right side in dsOutput.
  if (!HasCenter() || !HasOutput()) return;
  UpdateSideMemory(Node, dsLeft, dsCenter);
  UpdateSideMemory(Node, dsRight, dsOutput);
}

namespace {

// The memory entry already holds what UpdateSideMemory would write: it is
// left untouched (no update bracket, no change notice).
bool DirSyncMemoryCurrent(IVfsEntry* Cur, IVfsEntry* Mem)
{
  // Sizes count for files only, as UpdateSideMemory never writes a folder's size and a difference
  // there would never go away.
  if (Cur->EntryType() != Mem->EntryType() || Cur->LastModified() != Mem->LastModified() ||
      Cur->DosAttr() != Mem->DosAttr() || Cur->UnixGroup() != Mem->UnixGroup() || Cur->UnixMode() != Mem->UnixMode() ||
      Cur->UnixOwner() != Mem->UnixOwner() || (!Cur->IsDir() && Cur->Size() != Mem->Size()) || Cur->Name() != Mem->Name())
    return false;
  std::uint32_t crc = 0, memCrc = 0;
  // Without a valid CRC on the current entry there is nothing more to compare. With one, the
  // memory must hold the same: an entry that has none yet is written again to take it in.
  if (Cur->GetCRC32(crc) != gaValid) return true;
  return Mem->GetCRC32(memCrc) == gaValid && memCrc == crc;
}

}  // namespace

void TDirSyncTree::UpdateSideMemory(PVtNode Node, TDirSide Side, TDirSide MemorySide)
{
  IVfsEntry* cur = GetEntry(Node, Side);
  IVfsEntryExRef mem(static_cast<IVfsEntryEx*>(GetEntry(Node, MemorySide)));
  // The item is gone on this side, so the memory has to forget it, or a later comparison would
  // still take it as remembered. The root is kept.
  if (!cur) {
    if (mem && Node != Root())
      if (const IVfsEntryExRef parent = mem->ParentEx()) parent->RemoveChild(mem.get());
    return;
  }
  if (mem) {
    if (DirSyncMemoryCurrent(cur, mem.get())) return;
    mem = mem->SetName(cur->Name(), true);
  } else {
    PVtNode parent = Parent(Node);
    if (!parent) return;
    // Missing folders are remembered from the top down: for a/b/c.txt the call for b first sees to
    // a. The recursion ends at a folder already in the memory or at the root.
    if (!GetEntry(parent, MemorySide)) UpdateSideMemory(parent, Side, MemorySide);
    auto* folder = static_cast<IVfsEntryEx*>(GetEntry(parent, MemorySide));
    // The parent could not be remembered (it is gone on this side).
    if (!folder) return;
    mem = folder->GetChild(cur->Name(), cur->EntryType(), true);
  }
  {
    const auto endUpdate = VtOnScopeExit([&] { mem->EndUpdate(); });
    // Compared before the setters below make both entries equal; afterwards a change could no
    // longer be seen.
    const bool changed = cur->Size() != mem->Size() || cur->LastModified() != mem->LastModified();
    mem->SetDosAttr(cur->DosAttr());
    mem->SetLastModified(cur->LastModified());
    if (!cur->IsDir()) mem->SetSize(cur->Size());
    mem->SetUnixGroup(cur->UnixGroup());
    mem->SetUnixMode(cur->UnixMode());
    mem->SetUnixOwner(cur->UnixOwner());
    std::uint32_t crc = 0;
    // If the current CRC is unknown, the remembered one stays only while size and time are
    // unchanged. After a change it would describe the old content, so it is marked as an error.
    if (cur->GetCRC32(crc) == gaValid)
      mem->SetCRC32(crc);
    else if (changed)
      mem->SetCRC32Error();
    // A new folder of the memory counts as listed; a listed one keeps its
    // children (a load would sweep them).
    if (mem->IsDir() && !mem->IsLoaded()) {
      mem->BeginLoad();
      mem->EndLoad();
    }
  }
  // The row learns of an entry it does not hold yet, and only after the update has ended, so it is
  // compared with the finished values.
  if (GetEntry(Node, MemorySide) != mem.get()) UpdateCompareOnChange(Node, MemorySide, mem.get(), ectAdded);
}

void TDirSyncTree::SaveSyncMemory()
{
  IVfsEntry* root = GetEntry(Root(), dsCenter);
  if (!root) return;
  // A root entry that belongs to another kind of resource is not saved.
  if (auto* resource = dynamic_cast<TVfsSyncMemoryResource*>(root->Resource())) resource->SaveMemory(root);
}

void TDirSyncTree::ClearSyncMemory()
{
  // The leading :: is needed: inside the class the plain name finds this method, which takes no
  // GUID.
  if (const std::string& guid = Session().SyncMemoryGUID(); !guid.empty()) ::ClearSyncMemory(guid);
  if (!HasCenter()) return;
  for (PVtNode node = Next(true, Root()); node; node = Next(true, node))
    for (TDirSide side : {dsCenter, dsOutput})
      if (GetEntry(node, side)) SetEntry(node, side, nullptr);
  // Every status may have rested on the memory: without it, a file found only on the left can no
  // longer count as deleted on the right.
  UpdateTreeCompareStatus(nullptr);
}
