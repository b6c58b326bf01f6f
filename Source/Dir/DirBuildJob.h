// The folder build job: lists one folder row on every side, pairs the
// children into new rows on a worker thread and hands them to the tree.
// Init, DoDependencyComplete and DoCompleted run on the main thread and are
// the only places that touch the tree; Execute (the pairing, "alignment")
// makes detached rows only. Everything the job reads on its worker is copied
// on the main thread
// (CaptureAlignSettings), so a change of rules, align-with items, filters,
// sort or base folders during the build reaches the next build, never this
// one. The job must end before its tree: it deletes the rows it still holds.
#pragma once

#include "DirAlign.h"
#include "DirRules.h"
#include "DirState.h"
#include "DirTree.h"
#include "DvJobs.h"
#include "DvSessions.h"
#include "VtClasses.h"
#include "VtMapTree.h"

#include "VfsMain.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TDirSession;
class TDirTree;

class TDirBuildFolderJob : public TThreadJob {
public:
  // Main thread. The job belongs to Context; Node is the folder row (the
  // root for nullptr). Runs in the context's "TDirBuildFolderJob" group.
  TDirBuildFolderJob(TJobContext* Context, TDirSession& Session, PVtNode Node, TDirBuildOptions Options,
                     TDirSides Sides);
  // Deletes the rows made and not handed over (ReleaseNewNodes).
  ~TDirBuildFolderJob() override;

  // New; owner: lists the row and is its registered build job; follower:
  // waits for the row's registered job and completes with it.
  enum TBuildState : std::uint8_t { bsNew, bsOwner, bsFollower };
  // A child addition or removal reported after a side's listing finished,
  // replayed once the rows are installed.
  struct TPendingChange {
    IVfsEntryRef Entry;
    TDirSide Side = dsLeft;
    TVfsEntryChangeType Change = ectNone;
  };

  // --- the build (main thread) ---
  // An entry inside the folder was added or removed: kept for the replay
  // when the side's listing has completed (earlier, the listing has it).
  void ChildEntryChanged(IVfsEntry* Entry, TDirSide Side, TVfsEntryChangeType Change);
  // The row is being deleted: its pending count goes back and the job is
  // cancelled.
  void NodeFreed();
  bool NodeIsFreed() const { return FNodeIsFreed; }
  TBuildState BuildState() const { return FBuildState; }
  const std::vector<TPendingChange>& PendingChanges() const { return FPendingChanges; }
  // The listing job of a side (nullptr: none).
  TJob* EnumJob(TDirSide Side) const { return FEnumJobs[Side]; }
  // Builds still running stop expanding rows (CollapseAll).
  void ExcludeBuildOptions(TDirBuildOptions Value) { FOptions = FOptions - Value; }
  // The listings of the sides whose listing jobs succeeded.
  std::unique_ptr<TDirAlignEnumerator> CreateSimpleEnum() const;
  // Sorted by CRC or version: value jobs for the files without one.
  void FillSortData(TDirAlignEnumerator& Enumerator);

  // Main thread: copies what alignment reads (rules, align-with items,
  // layout, flattened roots, the folder's entries and path, the sort).
  // The constructor calls it; a job whose base folders arrive later calls
  // it again before it runs.
  void CaptureAlignSettings();

  // --- alignment (worker thread) ---
  // The whole alignment of one folder; the caller owns Enumerator.
  void AlignComparison(TDirAlignEnumerator& Enumerator);
  // The alignment run ahead (TDirAlignAheadJob): aligns the listings unless
  // the job no longer wants it.
  void AlignAhead();
  // Applies the align-with items; nullptr when Enumerator is to be used as
  // it is, else an enumerator of the entries that remain.
  std::unique_ptr<TDirMutableAlignEnumerator> ReplaceSubAlignComparison(TDirAlignEnumerator& Enumerator);
  // The merge of the sorted listings; ambiguous runs go to the two below.
  void SubAlignComparison(TDirAlignEnumerator& Enumerator) { MergeAlign(Enumerator, false); }
  void CaseSensitiveSubAlignComparison(TDirMutableAlignEnumerator& Group);
  void FlattenSubAlignComparison(TDirMutableAlignEnumerator& Group);
  void FixupInexactAlignments();
  void AddChildNode(const TDirEntryArray& Row, bool Inexact);
  // Flattened entries ordered by their folders, nearest first, over at most
  // Levels folders; 0 when Levels <= 0.
  int FlattenCompareEntries(IVfsEntry* A, TDirSide SideA, IVfsEntry* B, TDirSide SideB, int Levels) const;
  int SortNodesComparison(PVtNode Node1, PVtNode Node2) const;
  // SortCompareEntries with the job's case sensitivity, over the names the
  // running alignment read once where it has them.
  int AlignCompare(IVfsEntry* A, IVfsEntry* B) const;
  // The entry a new row is sorted by (nullptr: none).
  IVfsEntry* SortEntryOf(PVtNode Node) const;
  // Sorts the new rows by SortNodesComparison's order.
  void SortNewNodes();

  // --- results ---
  PVtNode Node() const { return FNode; }
  TDirBuildOptions BuildOptions() const { return FOptions; }
  TDirSides Sides() const { return FSides; }
  // The rows made, in NewNodes[0, NewNodeCount).
  const std::vector<PVtNode>& NewNodes() const { return FNewNodes; }
  std::int32_t NewNodeCount() const { return FNewNodeCount; }
  // The installer takes the rows: the job no longer deletes them.
  void ReleaseNewNodes();

  bool CaseSensitive = true;
  bool CollectOrphans = false;
  std::unique_ptr<TVfsEntryList> LeftOrphans;
  std::unique_ptr<TVfsEntryList> RightOrphans;
  TDirSortCol SortCol = TDirSortCol::colName;
  TDirSide SortSide = dsLeft;
  bool SortDown = false;

protected:
  void DoDependencyComplete(TJob* ADependency) override;
  void DoCompleted() override;
  void Init() override;
  void PriorityChanged() override;
  void Execute() override;

  // Build jobs for the folder children of Node (recursively through built
  // ones), the first with Priority's levels and 0 below, the next 1, ...
  void BuildChildren(PVtNode Node, const TJobPriority& Priority);
  // The rows were installed under the folder row (DoCompleted's step 4).
  void InstallNewNodes();
  // Registers as the row's build job and starts the listings (Init's step 4).
  void StartListings();
  // Starts the listing of a side (after the listing run ahead of it, if any).
  void StartListing(TDirSide Side);
  // A job that waits for the folders before it in tree order aligns its
  // listings ahead, in a job of the same group, as soon as they are done;
  // when the wait ends the rows are made and Execute, which finds them, runs
  // on the main thread. Main thread.
  void StartAlignAhead();
  // Execute and DoCompleted: a queued alignment ahead is dropped and a
  // running one waited for; true when it made the rows.
  bool SettleAlignAhead();
  // Once the listings ended: a recursive build starts the listings of the
  // subfolders found, which its installing (in tree order, after the
  // folders before this one) would start only later; their build jobs then
  // find them loaded or join the running load. Only folders that every
  // recursive build lists: plain folders (no links, no archives), every
  // side, a tree that is not flattened.
  void ListSubfoldersAhead();
  void SetBuildState(TBuildState Value) { FBuildState = Value; }
  // False once the tree is gone (a job of a context that outlived it).
  bool TreeAlive() const { return !FTreeAlive.expired(); }
  TDirSession& Session() const { return FSession; }
  void SetEnumJob(TDirSide Side, TJob* Job) { FEnumJobs[Side] = Job; }
  const TDirBuildOptions& Options() const { return FOptions; }

  TDirTree& Tree() const;
  bool CanAlign(IVfsEntry* Entry1, IVfsEntry* Entry2) const;
  bool IsFlattenedRoot(IVfsEntry* Entry, TDirSide Side) const;

private:
  // Nested merges (of one kind's entries of an ambiguous run) never split
  // again: an entry that cannot share the row waits for a row of its own.
  void MergeAlign(TDirAlignEnumerator& Enumerator, bool Nested);
  using TMatchFunc = bool (*)(std::intptr_t, IVfsEntry*, TVfsEntryList&, int&);
  void FindInexactAlignments(TMatchFunc Match, bool Inexact);
  // One row of Src's item on SrcSide and Dst's on DstSide; both leave their lists.
  void PairAndRemove(TVfsEntryList& Src, int SrcIndex, TDirSide SrcSide, TVfsEntryList& Dst, int DstIndex,
                     TDirSide DstSide, bool Inexact);
  int FlattenDepth(IVfsEntry* Entry, TDirSide Side) const;

  // What the worker reads, copied on the main thread.
  struct TSettings {
    bool HasCenter = false;
    bool HasOutput = false;
    bool Flattened = false;
    bool NormalizedAlignment = true;
    bool IgnoreFileExts = false;
    TDirArchiveHandling ArchiveHandling = ahFolderWhenOpened;
    bool ContentConditions = false;  // the filters hold content items
    std::vector<std::unique_ptr<TDirAlignWithItem>> AlignWiths;
    std::array<IVfsEntryRef, 4> FolderEntries;
    std::string FolderPath;  // "./", or the folder's path below the base ending in "/"
    std::array<std::vector<IVfsEntry*>, 4> FlattenedRoots;  // held by FlattenedRootRefs
    std::vector<IVfsEntryRef> FlattenedRootRefs;
    TDirSortCol SortCol = TDirSortCol::colName;
    TDirSide SortSide = dsLeft;
    bool SortDown = false;
  };

  TDirSession& FSession;
  PVtNode FNode;
  TDirBuildOptions FOptions;
  TDirSides FSides;
  TSettings FSettings;
  std::vector<PVtNode> FNewNodes;
  std::int32_t FNewNodeCount = 0;
  std::array<TJob*, 4> FEnumJobs{};
  // The listings run ahead of this job that it waits for (TDirListAheadJob).
  std::array<TJob*, 4> FAheadJobs{};
  std::vector<TPendingChange> FPendingChanges;
  bool FNodeIsFreed = false;
  TBuildState FBuildState = bsNew;
  // The worker sorted the new rows by the tree's key (a column whose values
  // the entries hold); else the installer sorts them.
  bool FSortedByKey = false;
  // The running alignment's names (AlignCompare).
  const TDirSnapshotAlignEnumerator* FAlignNames = nullptr;
  bool FListingFailureMarked = false;
  bool FSubfoldersListed = false;
  // Waits for the folders before it in tree order (BuildChildren).
  bool FChained = false;
  enum TAlignAheadState : std::uint8_t { aasNone, aasQueued, aasRunning, aasDone, aasFailed, aasDropped };
  std::mutex FAlignLock;
  std::condition_variable FAlignSettled;
  TAlignAheadState FAlignState = aasNone;  // under FAlignLock
  TJob* FAlignJob = nullptr;
  // The recursive build's next job in tree order (BuildChildren), which
  // waits for this one and for this one's last child job.
  TDirBuildFolderJob* FSuccessor = nullptr;
  // Expires with the tree.
  std::weak_ptr<bool> FTreeAlive;
};
