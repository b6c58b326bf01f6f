// The folder tree's background work (DirTreeJobs.cpp): its job contexts, the
// content-compare job and the pool of file sessions it compares with, the
// base class of content-search jobs, and the tables that keep a row (or an
// entry) from being queued twice.
//
// Threads: queueing, Init, completions, pending counts and repaints run on
// the main thread. A content job's Execute and the pool run on workers; what
// a worker needs from the session (comparison kind, file-session classes and
// per-pair settings) is copied when the job is made, so no worker reads a
// setting the main thread may be changing.
//
// Only regular files (no link, FIFO, socket or device by the listing's type
// bits) are opened by any queue. A failed comparison or search leaves the pair
// undecided and marks the row (with its entries then): the row is not queued
// again until its entries change or ClearJobFailures, the error goes to the
// context's log, and the tree's job status answers jcsError while such marks
// last. A completed context leaves its slot inside its own notice and is freed
// at the next idle notification; cancelling takes contexts out of their slots
// before waiting for them. A row being freed drops its jobs, giving its
// pending count back without repainting.
#pragma once

#include "DirTree.h"
#include "DvJobs.h"
#include "DvQuickCompare.h"
#include "DvSessions.h"
#include "VfsMain.h"
#include "VtMapTree.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class TDirTree;
class TFileSession;
struct TDirTreeJobState;

// How many content comparisons of one tree run at once; 0 (the default): one
// per hardware thread. Read on the main thread when a job is made.
extern std::atomic<std::int32_t> DirContentCompareThreads;
// The value DirContentCompareThreads stands for (at least 1).
int DirContentCompareThreadCount();

// What the content-compare sessions of one pair are made from, chosen on the
// main thread: the file-session class, and a private copy of the pair's own
// settings (nullptr: the class's defaults, shared through the pool).
struct TDirCompareSessionRecipe {
  TSessionClass Class = nullptr;
  std::shared_ptr<const TFileSession> Settings;
  bool Private = false;  // the pair has settings of its own
};

// The file sessions of rules-based comparisons. Sessions of the classes'
// defaults go back to an idle list and are reused while any rules-based job
// runs; a session made from a pair's own settings is freed on release. Safe
// on any thread.
class TDirContentSessionPool {
public:
  TDirContentSessionPool() = default;
  ~TDirContentSessionPool();
  TDirContentSessionPool(const TDirContentSessionPool&) = delete;
  TDirContentSessionPool& operator=(const TDirContentSessionPool&) = delete;

  // An idle session of the recipe's class when the recipe has no settings of
  // its own, else a new one (Owner: the folder session's view owner).
  std::unique_ptr<TSession> GetSession(const TDirCompareSessionRecipe& Recipe, TComponent* Owner);
  void ReleaseSession(std::unique_ptr<TSession> Session);
  // The counter of running rules-based jobs; at 0 the idle sessions go.
  void AddRef();
  void Release();

  int RunningCount() const { return FRunning.load(); }
  int IdleCount() const;
  int PrivateCount() const;
  // Sessions handed out and not yet released.
  int BusyCount() const;

private:
  mutable std::mutex FLock;
  std::vector<std::unique_ptr<TSession>> FIdle;
  std::vector<const TSession*> FFreeOnRelease;
  std::vector<const TSession*> FBusy;
  std::atomic<int> FRunning{0};
};

// Compares the files of one row. Made on the main thread by
// TDirTreeWork::QueueContentComparisons; the row is re-checked in Init, since
// the row's files may have been replaced while the job waited.
class TDirTreeContentCompareJob : public TQuickCompareJob {
public:
  TDirTreeContentCompareJob(TJobContext* AContext, TDirTree& ATree, PVtNode ARow, TDirContentCompareKind AKind,
                            bool AExpandDiffs);
  ~TDirTreeContentCompareJob() override;

  PVtNode Row() const { return FRow; }
  bool ExpandDiffs() const { return FExpandDiffs; }
  // Init found the row's entries unchanged and counted the job as pending.
  bool CountedPending() const { return FCountedPending; }
  // Init completed the job without comparing (the row changed meanwhile).
  bool Skipped() const { return FSkipped; }
  // What the sessions of a comparison ([false]) or merge ([true]) are made
  // from.
  const TDirCompareSessionRecipe& Recipe(bool Merge) const { return FRecipes[Merge ? 1 : 0]; }
  // The results, corrected for sync memory; final once completed.
  const TFileCompareInfo& Result() const { return FResult; }
  // The row is being freed: the job reports nothing to it any more.
  void RowFreed();
  bool IsRowFreed() const { return FRowFreed; }

protected:
  void DoCompleted() override;
  void Init() override;
  void Execute() override;
  std::unique_ptr<TSession> CreateCompareSession(bool Merge) override;
  void FillCacheCallback(void* Sender, IVfsEntry* Entry, TVfsCacheFillState State) override;
  void FreeCompareSession(std::unique_ptr<TSession> Session) override;

private:
  void CorrectSyncResults();

  TDirTree& FTree;
  TDirTreeJobState& FState;
  PVtNode FRow;
  TDirEntryArray FRowEntries;  // the row's entries when the job was made
  bool FExpandDiffs;
  bool FRulesBased;
  bool FCountedPending = false;
  bool FSkipped = false;
  bool FPoolCounted = false;
  bool FRowFreed = false;
  std::string FThreadGroupName;
  TFileCompareInfo FResult;
  // [0] comparison of two files, [1] merge of three.
  std::array<TDirCompareSessionRecipe, 2> FRecipes;
  TComponent* FOwner = nullptr;
};

// How many rows, and how many bytes of listed file size, one batch of
// content comparisons takes at most.
inline constexpr int DirContentBatchRows = 64;
inline constexpr std::int64_t DirContentBatchBytes = 8 * 1024 * 1024;
// Item arrays of completed batches kept for later ones (TDirTreeJobState).
inline constexpr std::size_t DirContentBatchArraysKept = 32;

// Compares the files of several rows of one folder on one worker: two-way,
// by bytes or sums, local files of equal listed size no larger than
// QuickCompareWholeLimit (rows with other files get a
// TDirTreeContentCompareJob each). Each side's folder is opened once and its
// files through it. Init and the completion handle all rows in one pass each;
// a row that fails is marked failed on its own, and a row can be cancelled
// or freed on its own (DropRow): the job then leaves that row alone.
class TDirTreeContentBatchJob : public TThreadJob {
public:
  struct TItem {
    PVtNode Row = nullptr;
    TDirEntryArray RowEntries;  // the row's entries when the job was made
    std::string LeftName, RightName;
    std::array<std::int64_t, 2> Sizes{};  // listed (left, right)
    // Main thread: the row is counted as pending with its parent.
    bool CountedPending = false;
    // Main thread: the row changed before Init, or was dropped.
    bool Skipped = false;
    // Written by the main thread, read by the worker: cancelled or freed.
    std::atomic<bool> Dropped{false};
    // Worker: the entries' valid sums, read before comparing, and the sums
    // the comparison found, stored afterwards.
    std::array<bool, 2> CRCValid{};
    std::array<std::uint32_t, 2> CRC{};
    TQuickCompareLocalSums Sums;
    // The worker's answer, final once the job completed.
    TFileCompareStatus Status = fcsUnknownMod;
    bool Failed = false;
    std::string Error;

    // Back to a fresh item, its references let go (main thread, the job
    // completed): arrays are reused by later batches.
    void Reset();
  };

  // LeftFolder and RightFolder: the local paths of the folders that hold
  // every row's left and right file.
  TDirTreeContentBatchJob(TJobContext* AContext, TDirTree& ATree, TQuickCompareKind AKind, bool AExpandDiffs,
                          std::string ALeftFolder, std::string ARightFolder);
  ~TDirTreeContentBatchJob() override;

  TQuickCompareKind Kind() const { return FKind; }
  bool ExpandDiffs() const { return FExpandDiffs; }
  const std::string& LeftFolder() const { return FFolders[0]; }
  const std::string& RightFolder() const { return FFolders[1]; }
  // Adds a row before the job runs (main thread).
  void AddRow(PVtNode Row, std::string LeftName, std::string RightName, std::int64_t LeftSize,
              std::int64_t RightSize);
  int RowCount() const { return FCount; }
  std::int64_t Bytes() const { return FBytes; }
  // The rows, in the order they were added; final once completed.
  std::span<TItem> Items() { return {FItems.get(), static_cast<std::size_t>(FCount)}; }
  // The row's item; nullptr when the job has none.
  TItem* FindItem(PVtNode Row);
  // The item's row is cancelled or being freed: the job compares it no more
  // and reports nothing to it (its pending count is the caller's). True
  // when every row of the job is dropped now.
  bool Drop(TItem& Item);

protected:
  void Init() override;
  void Execute() override;
  void DoCompleted() override;

private:
  TDirTree& FTree;
  TDirTreeJobState& FState;
  TQuickCompareKind FKind;
  bool FExpandDiffs;
  std::array<std::string, 2> FFolders;
  std::string FThreadGroupName;
  // Room for DirContentBatchRows rows, made at once.
  std::unique_ptr<TItem[]> FItems;
  int FCount = 0;
  std::int64_t FBytes = 0;
  int FDropped = 0;
  PVtNode FLastRow = nullptr;  // the row compared last (worker)
};

// The base of the content-search job: it searches one row's files on a
// worker and reports per side whether the filters' content conditions
// exclude the file. A search that fails ends with an error; the row then
// stays undecided and is marked failed, never taken as "no match".
class TDirTreeSearchJob : public TThreadJob {
public:
  TDirTreeSearchJob(TJobContext* AContext, TDirTree& ATree, PVtNode ARow);

  TDirTree& Tree() const { return FTree; }
  PVtNode Row() const { return FRow; }
  // The row's entries when the job was made (left, right, center).
  const TDirEntryArray& Entries() const { return FEntries; }
  // Bit n: side n is excluded by the content conditions. Set by Execute.
  std::uint8_t ContentFiltered() const { return FContentFiltered; }
  void SetContentFiltered(std::uint8_t Value) { FContentFiltered = Value; }
  void RowFreed() { FRowFreed = true; }
  bool IsRowFreed() const { return FRowFreed; }

protected:
  // Calls TDirTreeWork::ContentSearchComplete.
  void DoCompleted() override;

private:
  TDirTree& FTree;
  PVtNode FRow;
  TDirEntryArray FEntries;
  std::uint8_t FContentFiltered = 0;
  bool FRowFreed = false;
};

// Makes the content-search job of a row (DirSearch.cpp).
TDirTreeSearchJob* DirCreateContentSearchJob(TJobContext* Context, TDirTree& Tree, PVtNode Row);

// The columns of an entry still being filled, and whom to tell.
struct TDirColFill {
  TDirCols Pending;
  TDirEntryNotifyEvent Callback;
};

// A file row a queueing walk compares: what it needs of the row's entries,
// read for a run of rows under one hold of the entry lock; the jobs are made
// after it.
struct TDirWalkRow {
  PVtNode Row = nullptr;
  // Into the batch of its pair of parent folders; otherwise a job of its own.
  bool Batch = false;
  std::array<IVfsEntry*, 2> Parents{};      // left, right (a batch row)
  std::array<const std::string*, 2> Folders{};  // their paths in WalkFolderSpecs
  std::array<std::string, 2> Names;
  std::array<std::int64_t, 2> Sizes{};
};

// The tree's background state (TDirTreeWork::JobState). Main thread, except the
// members marked otherwise.
struct TDirTreeJobState {
  TDirTreeJobState() = default;
  ~TDirTreeJobState();
  TDirTreeJobState(const TDirTreeJobState&) = delete;
  TDirTreeJobState& operator=(const TDirTreeJobState&) = delete;

  std::array<std::unique_ptr<TJobContext>, DirContextCount> Contexts;
  TJobContext* StaticContext = nullptr;
  // Completed contexts: still inside their own completion notice when they
  // leave their slot, so they are freed at the next idle notification.
  std::vector<std::unique_ptr<TJobContext>> Retired;

  // The job tables: build jobs (the build job keeps it) and content jobs by
  // row, version jobs and column fills by entry.
  std::unordered_map<PVtNode, TJob*> BuildJobs;
  std::unordered_map<PVtNode, TDirTreeContentCompareJob*> CompareJobs;
  // Rows compared in batches, by row.
  std::unordered_map<PVtNode, TDirTreeContentBatchJob*> CompareBatches;
  std::unordered_map<PVtNode, TDirTreeSearchJob*> SearchJobs;
  std::unordered_map<IVfsEntry*, TJob*> VersionJobs;
  std::unordered_map<IVfsEntry*, TDirColFill> ColFills;
  std::unordered_map<TJob*, std::pair<IVfsEntryRef, TDirCol>> ColFillJobs;
  // Listings a recursive build runs ahead of the folders' build jobs, by
  // folder entry (TDirListAheadJob): a build job waits for the one of its
  // folder and takes a failure over instead of listing (and logging) the
  // folder again. An entry goes when a build job takes it or its job goes.
  std::unordered_map<IVfsEntry*, TJob*> ListedAhead;

  // Rows whose comparison or search failed, with their entries then: the
  // mark lasts while the entries stay the same.
  std::unordered_map<PVtNode, TDirEntryArray> Failed;

  TDirContentSessionPool Pool;  // any thread
  // Snapshots of the file-session classes' default settings for this run's
  // comparisons (read by workers, never changed once made).
  std::unordered_map<TSessionClass, std::shared_ptr<const TFileSession>> DefaultSettings;

  // Written by workers when a comparison starts.
  std::atomic<PVtNode> ActiveCompareNode{nullptr};
  // Rows whose files are being copied into the content cache (workers).
  std::mutex CachingLock;
  std::vector<PVtNode> Caching;

  bool IdlePending = false;  // an idle notification was asked for
  bool InUpdate = false;     // the tree is in its updating state for a burst
  TJobContextStatus JobStatus = jcsNew;
  // Lets a queued idle notification find out that the tree is gone.
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
  // How many content jobs were made, for the round-robin of thread groups.
  std::uint32_t CompareJobSerial = 0;
  // During one walk that queues content jobs: each parent folder entry's
  // local path (empty: not local), so that a job gets its files' paths
  // without every worker walking the folders under the VFS entry lock.
  // Emptied when the walk ends: a folder may be renamed afterwards.
  std::unordered_map<IVfsEntry*, std::string> WalkFolderSpecs;
  // During one such walk: the batch still taking rows of each pair of
  // parent folders (left, right).
  std::map<std::pair<IVfsEntry*, IVfsEntry*>, TDirTreeContentBatchJob*> WalkBatches;
  // During one such walk: the current run of file rows (kept for its
  // capacity).
  std::vector<TDirWalkRow> WalkRows;
  // Item arrays of completed batches (fresh items), taken by the next ones:
  // a new array costs more than its rows (main thread).
  std::vector<std::unique_ptr<TDirTreeContentBatchJob::TItem[]>> BatchItemArrays;

  // Whether a content comparison of the row is queued, alone or in a batch.
  bool CompareQueued(PVtNode Row) const { return CompareJobs.contains(Row) || CompareBatches.contains(Row); }
  // The rows with a content comparison queued.
  std::size_t CompareQueuedCount() const { return CompareJobs.size() + CompareBatches.size(); }
};
