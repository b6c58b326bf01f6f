// The folder tree of a Folder Sync session: every row carries the sync
// operation a run will carry out for it, computed from its status and the
// session's sync rules (UpdateSyncOp) unless the user set it by hand (the
// override mark, kept until one of the row's files changes). Each folder
// row counts the operations of the rows beneath it, at any depth, so a
// collapsed folder can show what its contents will do.
//
// Row data lives in the tree's extra area: 16 bytes on leaves (the run's job
// of the row, the operation, the override mark) and 32 on folders (the same
// and the five counts, soCopyLeft to soPrompt). The job reference is only
// read while the run that set it is alive (TOpSyncView).
//
// With sync memory the tree has two more sides: dsCenter is the left base
// folder and dsOutput the right one as they were after the last run, served
// by the sync memory resource (VfsSyncMemory.h) under "sync:{GUID}:left/"
// and ":right/". The folder model gives a file missing on one side but
// remembered there the status dcsLeftDeleted or dcsRightDeleted; the tree
// maps them to operations, writes rows into the memory after a run
// (UpdateSyncMemory) and saves it (SaveSyncMemory), which replaces the
// memory file atomically.
//
// Main thread only, like the folder tree.
#pragma once

#include "DirSyncRules.h"
#include "DirTree.h"
#include "DvJobs.h"

#include <array>
#include <cstdint>
#include <vector>

class TDirSyncSession;
class TDirSyncSessionState;

// The extra area of a leaf row and of a folder row.
struct TDirSyncLeafDataEx {
  TJob* SyncJob;
  TDirSyncOp SyncOp;
  bool SyncOpOverride;
};
struct TDirSyncDataEx {
  TJob* SyncJob;
  TDirSyncOp SyncOp;
  bool SyncOpOverride;
  std::array<std::int32_t, 5> SyncOpCount;  // soCopyLeft .. soPrompt
};
static_assert(sizeof(TDirSyncLeafDataEx) <= 16 && sizeof(TDirSyncDataEx) <= 32);

class TDirSyncTree : public TDirTree {
public:
  explicit TDirSyncTree(TDirSession& ASession);

  TDirSyncSession& Session() const;
  TDirSyncRules& GetRules() const;
  TDirSyncSessionState& GetState() const;

  // --- per row ---
  TDirSyncOp GetSyncOp(PVtNode Node);
  // Stores the operation and moves the counts of every ancestor; the row
  // (and an ancestor whose counts start or stop showing an operation) is
  // repainted, then OnSyncOpChanged fires. Nothing for an unchanged value.
  void SetSyncOp(PVtNode Node, TDirSyncOp Op);
  bool GetSyncOpOverride(PVtNode Node);
  // No notice.
  void SetSyncOpOverride(PVtNode Node, bool Value);
  // A folder row's count of rows beneath it carrying Op (0 for soLeave).
  std::int32_t GetSyncOpCount(PVtNode Folder, TDirSyncOp Op);
  void SetSyncOpCount(PVtNode Folder, TDirSyncOp Op, std::int32_t Value);
  TJob* GetSyncJob(PVtNode Node);
  void SetSyncJob(PVtNode Node, TJob* Job);

  // Recomputes the row's operation from its status and the rules (an
  // overridden row keeps its own).
  void UpdateSyncOp(PVtNode Node);
  // Every row's operation, children before their folder.
  void UpdateAllSyncOps(PVtNode Node = nullptr);
  // A folder may be deleted as a whole: its listing is complete, it opened
  // on both sides where it exists, nothing in it is hidden by the display
  // filter, and the same holds for every folder in it.
  bool CanDelete(PVtNode Folder) const;

  // --- sync memory ---
  // Writes the row's current entries into the memory sides (the left into
  // dsCenter, the right into dsOutput); an entry gone from a side leaves the
  // memory there too. A row whose parent has no memory entry writes the
  // parent first.
  void UpdateSyncMemory(PVtNode Node);
  // Saves both memory sides to the memory file.
  void SaveSyncMemory();
  // Forgets the memory of the session's GUID (its file too) and drops the
  // rows' memory entries.
  void ClearSyncMemory();

  // --- the session's change processing ---
  // The derived state and pending work of a session property change (after
  // the folder tree's own handling).
  void SyncPropChangingEx(const TVtIntegerDynArray& Path, bool Before);
  // Around the folder tree's pass: whether the operations are recomputed
  // afterwards, then every operation when they need it.
  void SyncBeforeProcessChanges();
  void SyncAfterProcessChanges();
  // The display filter and folder handling the rules imply.
  void DeriveStateFromRules();

  // Set when the operations wait for the next pass.
  bool SyncOpsNeedUpdate = false;
  TNotifyEvent OnSyncOpChanged;

  // --- overrides ---
  bool CanAlign() const override;
  // colSyncOp orders by the operations' ordinals.
  int CompareNodesEx(PVtNode A, PVtNode B, TDirSortCol Column) const override;
  void NodeCanExpandBuildCompleted(TDirBuildFolderJob* Job, PVtNode Node) override;
  // A changed file drops the row's override; a row the change frees takes
  // its operations off its folders' counts.
  void UpdateCompareOnChange(PVtNode Node, TDirSide Side, IVfsEntry* Entry, TVfsEntryChangeType Change) override;
  // Overridden operations are mirrored, the others recomputed.
  void Swap(TDirSide Side1, TDirSide Side2) override;
  // The status, then the operation; a changed operation recomputes the
  // one-sided folders above it (whether they may be deleted depends on it).
  void UpdateCompareStatus(PVtNode Node, TDirUpdateCompareOptions Options = {}) override;

protected:
  // A row going away that a change notice freed (see UpdateCompareOnChange).
  void NodeDestroy(PVtNode Node) override;

private:
  TDirSyncLeafDataEx& Leaf(PVtNode Node) { return *static_cast<TDirSyncLeafDataEx*>(GetDataEx(Node)); }
  TDirSyncDataEx& Folder(PVtNode Node) { return *static_cast<TDirSyncDataEx*>(GetDataEx(Node)); }
  // The operation UpdateSyncOp gives a row that is not overridden.
  TDirSyncOp CalcSyncOp(PVtNode Node);
  void UpdateParentSyncOps(PVtNode Node);
  void UpdateSideMemory(PVtNode Node, TDirSide Side, TDirSide MemorySide);
  // The row a change notice is being applied to, and its folders.
  PVtNode FChangedNode = nullptr;
  std::vector<PVtNode> FChangedAncestors;
};

// The operation mirrored between the sides (copies and deletions change
// sides; leave and prompt stay).
TDirSyncOp DirSyncMirrorOp(TDirSyncOp Op);
