// The folder tree's work: everything that runs beside the row model and
// writes into it. The tree owns one (TDirTree::Work) for its whole life.
//
// - Background work (DirTreeJobs.cpp, DirJobs.h): the four background
//   contexts, content comparisons, version reading, column values and content
//   searches, their pending counts and failure marks. The state for jobs
//   (TDirTreeJobState) is made on first use; a completed context leaves its
//   slot inside its own notice and is freed at the next idle notification,
//   and cancelling takes contexts out of their slots before waiting for them.
//   A failed comparison, search or listing marks its row with its entries of
//   then: the row is not queued again until they change or ClearJobFailures,
//   and GetJobStatus answers jcsError while such marks last. The first
//   background context makes the session's job status jcsRunning, the last
//   one's completion gives it GetJobStatus.
// - Building and expansion (DirTreeBuild.cpp, DirBuildJob, DirLoadJob): build
//   jobs on demand, the base-folder load, expand-all walks and the
//   interactive contexts of folder operations (owned by their callers; the
//   work keeps their slots, GetContexts 4...). Jobs hold AliveToken and leave
//   a tree that is gone alone; every build job of a row is told when the row
//   is freed.
// - Change processing (DirTreeChanges.cpp): setting changes add
//   TDirCompareNeeds and ProcessChanges does each kind of work once, counted
//   in ChangeCounts. The base rows' entries are watched through the smallest
//   covering set of recursive registrations. Change notices that arrive while
//   the session cancels and waits (the wait runs the main loop) are kept and
//   applied after it, and dropped when the tree is cleared; CancelAndClear
//   called during its own wait does nothing more, and a pass asked for then
//   does nothing.
//
// Everything here runs on the main thread but the jobs' workers.
#pragma once

#include "DirTree.h"
#include "DvJobs.h"
#include "VfsMain.h"
#include "VtMainThread.h"
#include "VtMapTree.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class TDirBuildFolderJob;
class TDirInteractiveContext;
class TDirSession;
class TDirTreeContentBatchJob;
class TDirTreeContentCompareJob;
class TDirTreeSearchJob;
class TComponent;
class TFileSession;
struct TDirTreeJobState;
struct TDirWalkRow;

class TDirTreeWork {
public:
  explicit TDirTreeWork(TDirTree& ATree);
  ~TDirTreeWork();
  TDirTreeWork(const TDirTreeWork&) = delete;
  TDirTreeWork& operator=(const TDirTreeWork&) = delete;

  // --- background contexts and status (DirTreeJobs.cpp) ---
  // The background context of a kind, made on first use and freed when it
  // completes; the static context instead when one is set.
  TJobContext* GetBkgndContext(TDirContext Which);
  TJobContext* GetBkgndContextIfAny(TDirContext Which) const;
  bool GetIsBkgndIdle() const;
  void SetStaticContext(TJobContext* Context);
  // 1 with a static context, else the four background contexts and the
  // interactive ones; GetContexts answers nullptr for a slot without one.
  int GetContextCount() const;
  TJobContext* GetContexts(int Index) const;
  // jcsRunning while background work runs; afterwards jcsSuccess, or
  // jcsError while rows with a failed comparison or search remain.
  TJobContextStatus GetJobStatus() const;
  // Rows whose comparison or search failed and whose entries are unchanged.
  int GetFailedRowCount() const;
  // The row's comparison or search failed and its entries are unchanged.
  bool GetJobFailed(PVtNode Node) const;
  // Forgets every failure mark (a refresh of the tree).
  void ClearJobFailures();
  // The job tables and the session pool.
  TDirTreeJobState& JobState() const;
  // A snapshot of the class's default settings for the current comparisons.
  std::shared_ptr<const TFileSession> DefaultCompareSettings(TSessionClass Class);
  // Called by the idle notification the first completion of a burst asked for.
  void JobManagerIdle();

  // --- content work of a row and the rows beneath it ---
  // Only regular files (no link, FIFO, socket or device by the listing's
  // type bits) are opened by any queue.
  void QueueContentComparisons(PVtNode Node, bool ExpandDiffs);
  void CancelContentComparisons(PVtNode Node);
  void QueueContentSearches(PVtNode Node);
  void CancelContentSearches(PVtNode Node);
  // Version reading for a row or the file rows beneath it.
  void QueueGetExeVersions(PVtNode Node);
  // Cancels every version job (version comparison was switched off).
  void CancelGetExeVersions();
  // Queues one column value (colVersion or colCRC) of an entry; Callback is
  // called with the entry when the value is read or failed to be read (not
  // when the job is cancelled).
  void FillEntryColData(IVfsEntry* Entry, TDirCol Col, TDirEntryNotifyEvent Callback);
  void UpdatePendingJobCount(PVtNode Node, std::int32_t Delta);
  // The row a content job works on (the tree shows its hour glass).
  PVtNode GetActiveCompareNode() const;
  void UpdateActiveCompareNode();
  // Results of finished jobs (main thread). A batch's rows update their
  // ancestors' counts at once and the ancestors' status sets once per parent
  // folder (ucoDeferAncestors), except when differences expand their folders.
  void ContentComparisonComplete(TDirTreeContentCompareJob* Job);
  void ContentBatchStarting(TDirTreeContentBatchJob* Job);
  void ContentBatchComplete(TDirTreeContentBatchJob* Job);
  void ContentSearchComplete(TDirTreeSearchJob* Job);

  // --- building, loading and expansion (DirTreeBuild.cpp) ---
  // A build job for Node (nullptr: the root) made in Context and run.
  TDirBuildFolderJob* BuildFolder(TJobContext* Context, PVtNode Node, TDirBuildOptions Options, TDirSides Sides);
  // Loads the base folders again: a TDirLoadBaseFoldersJob in the build
  // context, which is run.
  void Align();
  // The row's registered build job (the one that lists it), or nullptr.
  TDirBuildFolderJob* GetBuildJob(PVtNode Node) const;
  // TDirTree::NodeCanExpand: a built row may expand; an unbuilt one answers
  // false and gets a build job that expands it when it completes.
  bool NodeCanExpand(PVtNode Node);
  // Expands Node and every folder beneath it; unbuilt folders are built in
  // Context (nullptr: the build context) with Priority's levels below them
  // (nullptr: the default priority) and expand when their jobs complete.
  void ExpandAllEx(PVtNode Node, TJobContext* Context, const TJobPriority* Priority, bool FromLoad);
  // The rows were collapsed: builds still running no longer expand rows.
  void StopExpanding();
  // The context of a folder operation, tied to this tree (Owner nullptr: the
  // session's owner view). The caller owns it; the work counts it among its
  // contexts while it lives.
  std::unique_ptr<TDirInteractiveContext> CreateInteractiveContext(TComponent* Owner);
  // The context is being freed: the work forgets it.
  void InteractiveContextFreed(TDirInteractiveContext* Context);
  bool GetHasOpContexts() const;
  // A listing of Folder (Node's or a folder below it in a flattened tree)
  // failed: logged with the folder's spec and the error, and Node counts as
  // failed (GetJobStatus answers jcsError) until its entries change or the
  // marks are cleared. Without Folder, Node is only marked (a failed load
  // whose error is logged already).
  void MarkListingFailed(PVtNode Node, TJob* Listing, IVfsEntry* Folder);
  // Every build job of a row, from its making to its completion: a row
  // being freed tells them all (TDirBuildFolderJob::NodeFreed).
  void BuildJobMade(TDirBuildFolderJob* Job);
  void BuildJobDone(TDirBuildFolderJob* Job);
  // A token that lives as long as the tree (for contexts that may outlive it).
  std::weak_ptr<bool> AliveToken() const { return FBuildAlive; }
  // The tree is about to go: every job is cancelled and freed while the
  // session still answers for the tree (a job frees the rows it made), then
  // the token expires, so that nothing later reaches for the tree.
  void TreeGoing();

  // --- change processing (DirTreeChanges.cpp) ---
  // The pending set: grows between passes, emptied by ProcessChanges.
  TDirCompareNeeds Needs() const { return FNeeds; }
  void AddNeeds(TDirCompareNeeds Value) { FNeeds = FNeeds + Value; }
  const TDirChangeCounts& ChangeCounts() const { return FChangeCounts; }
  // Does the pending work in one pass. A pass that starts with no background
  // work sets the session's job status to running, and one that ends with
  // none to success, or error while failed rows remain.
  void ProcessChanges();
  // Maps a session property change onto pending work. A change of what is
  // listed (alignment rules, flattening, flattened filters) clears the tree
  // at once and leaves dcNeedsAlign (plus a pending dcNeedsSetSort); a sort
  // key the tree hands to the view state asks for no sort.
  void PropChangingEx(const TVtIntegerDynArray& Path, bool Before);
  // Cancels the tree's work and removes every row; the next pass rebuilds.
  void CancelAndClear();
  // CancelAndClear, the file system's full refresh, the session's pass.
  void FullRefresh();
  // Re-reads the selected rows' entries (SelectedOnly), else every watched
  // base folder after a pass that restarts the background work.
  void Refresh(bool SelectedOnly);
  // Change watches on the base folders: one item per base row side that
  // watches an entry; the active items are the smallest set of recursive
  // registrations that covers every item. The watch of a base row's side
  // moves from OldEntry to NewEntry (RemoveEntryWatch, then AddEntryWatch).
  void EntryWatchChanged(TDirSide Side, IVfsEntry* OldEntry, IVfsEntry* NewEntry);
  void AddEntryWatch(IVfsEntry* Entry);
  void RemoveEntryWatch(IVfsEntry* Entry);
  // The watched entries and which of them hold a registration.
  const TVfsEntryDynArray& WatchedEntries() const { return FWatches; }
  const std::vector<bool>& WatchesActive() const { return FWatchActive; }
  // The watch callback (main thread).
  void EntryChanged(void* Sender, IVfsEntry* Entry, TVfsEntryChangeType Change);
  // The existing row under Parent that should take a new entry on Side.
  bool FindNodeForAdd(PVtNode Parent, TDirSide Side, IVfsEntry* Entry, PVtNode& Row, bool& Inexact) const;
  // Applies one change of one side's entry to one row.
  void UpdateCompareOnChange(PVtNode Node, TDirSide Side, IVfsEntry* Entry, TVfsEntryChangeType Change);
  // The refresh timer (interval: the rules' RefreshInterval seconds).
  TVtMainThreadTimer& RefreshTimer() { return *FRefreshTimer; }
  void RefreshTimerTimer();

  // --- rows going away (TDirTree::NodeDestroy) ---
  // The row's jobs are dropped and cancelled (its pending count given back
  // without repainting), its build jobs told.
  void RowJobsFreed(PVtNode Node);

private:
  TDirTree& FTree;
  TDirSession& FSession;

  // DirTreeJobs.cpp
  // A background context shows its progress: so does the session.
  void ContextProgressShow(void* Sender);
  void CancelBkgndJobs();
  void ContextCompleted(void* Sender);
  void ContentComparisonProgress(void* Sender, std::int64_t, std::int64_t, std::int32_t, std::int32_t, bool,
                                 const std::string&);
  void GetExeVersionCompleted(void* Sender, TJob* Job);
  void FillEntryColDataCompleted(void* Sender, TJob* Job);
  bool QueueContentComparisonsWalk(PVtNode Node, bool ExpandDiffs, TJobContext*& Context);
  // A run of file rows of one folder: their entries are read under one
  // hold of the entry lock, then their jobs are made.
  bool QueueContentFileRows(std::span<const PVtNode> Nodes, bool ExpandDiffs, TJobContext*& Context);
  bool ContentComparisonWanted(PVtNode Node);
  bool ReadContentBatchRow(TDirWalkRow& Row);
  void AddContentBatchRow(TDirWalkRow& Row, bool ExpandDiffs, TJobContext* Context);
  void AddContentCompareJob(PVtNode Node, bool ExpandDiffs, TJobContext* Context);
  // Drops a batched row from its batch, giving back its pending count.
  void DropBatchRow(PVtNode Node, bool Repaint);
  // A batch's pending counts: added for its rows whose entries are
  // unchanged when it starts (the others are skipped), given back when it
  // completes.
  void AddBatchPendingCounts(TDirTreeContentBatchJob* Job, bool Starting);
  bool QueueGetExeVersionsWalk(PVtNode Node, TJobContext*& Context);
  bool QueueContentSearchesWalk(PVtNode Node, TJobContext*& Context);
  bool ContentWalkSkipsFolder(PVtNode Node) const;
  // The job failed: the row is marked and the error logged.
  void MarkJobFailed(PVtNode Node, TJob* Job);
  void RequestIdleNotification();
  // The first completion of a burst enters the updating state.
  void BeginJobBurst();
  // Adds Delta to the pending counts of Node and its ancestors below the
  // root; Repaint: rows whose busy mark changes are repainted.
  void AddPendingCount(PVtNode Node, std::int32_t Delta, bool Repaint);
  // Made on first use (shared_ptr: freed where complete).
  mutable std::shared_ptr<TDirTreeJobState> FJobState;

  // DirTreeBuild.cpp
  // Visits Node's subtree for ExpandAllEx with Node's priority.
  void ExpandAllWalk(PVtNode Node, const TJobPriority& Priority);
  // Whether the row may be expanded during an expand-all walk.
  bool WalkAllowsExpand(PVtNode Node) const;
  // Starts the build that expands Node (NodeCanExpand on an unbuilt row).
  void StartExpandBuild(PVtNode Node);
  void BuildJobsRowFreed(PVtNode Node);
  struct TDirExpandAllState {
    bool Active = false;
    TJobContext* Context = nullptr;
    bool FromLoad = false;
    PVtNode Start = nullptr;
    bool HasPriority = false;  // else jobs keep their default priority
    TJobPriority Priority;
  } FExpandAll;
  // The live interactive contexts (nullptr for a freed slot).
  std::vector<TDirInteractiveContext*> FInteractiveContexts;
  std::shared_ptr<bool> FBuildAlive = std::make_shared<bool>(true);
  std::unordered_multimap<PVtNode, TDirBuildFolderJob*> FRowBuildJobs;

  // DirTreeChanges.cpp
  TDirCompareNeeds FNeeds;
  TDirChangeCounts FChangeCounts;
  TVfsEntryDynArray FWatches;
  std::vector<bool> FWatchActive;
  std::unique_ptr<TVtMainThreadTimer> FRefreshTimer{MakeRefreshTimer()};
  std::unique_ptr<TVtMainThreadTimer> MakeRefreshTimer();
  TDirHandling FOldDirHandling{InitialDirHandling()};
  TDirHandling InitialDirHandling() const;
  bool FHadMultiLevelMask = false;
  bool FClearing = false;  // inside CancelAndClear
  // Change notices that arrived while the session cancelled and waited:
  // applied after the wait, dropped when the tree was cleared.
  std::vector<std::pair<IVfsEntryRef, TVfsEntryChangeType>> FDeferredChanges;
  // Retries the deferred notices until the wait is over.
  std::unique_ptr<TVtMainThreadTimer> FDeferredTimer;
  void ApplyDeferredChanges();
  // One change notice applied to the rows (EntryChanged's work).
  void ApplyEntryChange(IVfsEntry* Entry, TVfsEntryChangeType Change);
  // A row without entries leaves the tree, its counts with it: a folder row
  // takes every count it holds off its ancestors (up to the first unbuilt
  // one).
  void DeleteChangedRow(PVtNode Node);
  // A folder that lost its entry on Side but keeps another: its children's
  // entries on Side go, and the children left with none go at once.
  void RemoveChildrenOnChange(PVtNode Node, TDirSide Side);
  PVtNode FRemovingChildrenOf = nullptr;
  std::unordered_set<PVtNode> FRemovedChildren;  // DeleteChangedRow's rows under it
  // Lists a new folder's entry; the listing is handed to
  // UpdateCompareEnumCompleted.
  void ListNewFolder(IVfsEntry* Entry);
  // A listing started for a new folder completed: its entries are added.
  void UpdateCompareEnumCompleted(void* Sender, TJob* Job);
  // Raises the tree's OnEntryChanged.
  void EntryChangedEx(TDirSide Side);
  void RulesChanged(std::int32_t Index);
  void StateChanged(std::int32_t Index);
  void FiltersChanged(std::int32_t Index);
  void DirHandlingChanged();
};
