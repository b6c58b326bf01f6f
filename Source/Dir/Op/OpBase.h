// The base of every folder operation (copy, move, delete, touch, rename,
// merge, synchronise...): TOpBase takes the selection of a folder session's
// tree as records of (row, sides), simplifies it so a selected folder is not
// done twice, optionally loads the selected folders, counts files, folders
// and bytes per side, hands each record to the descendant's CreateJobs with
// fresh entries, runs the one job context with progress and a remaining-time
// estimate, pauses, resumes and cancels it, asks the confirmation questions
// with Yes to All and No to All, and logs one summary line at the end.
//
// Everything runs on the main thread. The waits (the refresh of a folder,
// the folder loading, Run(true)) serve the main loop meanwhile, so rows can
// be freed during job creation: the rows being worked on are kept on a stack
// (PushPreflightNode) whose entry becomes nullptr when its row is freed, and
// the operation then counts as cancelled.
//
// Skipped items: a question answered No (or No to All, or declined by the
// confirmation mode) counts its item as skipped, as JobSkipped does, so a
// run that did nothing never reads as complete.
//
// An operation never changes the tree itself. A child operation (SetParent:
// the sync's and the merge's deletions) makes its jobs in its parent's
// context, shares its confirmation mode and cancel flag and counts its
// skipped items into the parent's summary; every local deletion or replace
// waits for a TOpReplaceGuardJob (OpCopy.h).
#pragma once

#include "DirTree.h"
#include "DvGeneralPrefs.h"  // TOpConfirmationMode
#include "DvJobs.h"
#include "DvMessageDlg.h"
#include "DvSessions.h"
#include "VfsMain.h"
#include "VtClasses.h"
#include "VtDateTime.h"
#include "VtStrProcs.h"

#include <array>
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TComponent;
class TDirSession;

// How the selection is taken and how a dialog offers the sides.
enum TOpSelectionStyle : std::uint8_t {
  selSingleSource, selSingleTarget, selMultiSource, selMultiTarget, selCustom, selAll, selNone
};

// ooAffectsFolderContents: a folder row stands for all of its contents;
// ooSkipReadOnly: sides the session holds read-only leave the selection;
// ooAffectsFiltered: items hidden by filters are included.
enum TOpOption : std::uint8_t { ooAffectsFolderContents, ooSkipReadOnly, ooAffectsFiltered };
using TOpOptions = TVtSet<TOpOption>;

struct TOpSelectionRec {
  PVtNode Node = nullptr;
  TDirSides Sides;
  friend bool operator==(const TOpSelectionRec&, const TOpSelectionRec&) = default;
};
using TOpSelectionRecDynArray = std::vector<TOpSelectionRec>;

// (Sender, description)
using TOpBuildFoldersProgressUpdateEvent = TVtMethodEvent<const std::string&>;
using TOpErrorEvent = TVtMethodEvent<TJob*>;
// (Sender, whether a progress display shows)
using TOpProgressShowingEvent = TVtMethodEvent<bool&>;
// (Sender, description, remaining time or empty, done, total, percent or -1)
using TOpProgressUpdateEvent =
    TVtMethodEvent<const std::string&, const std::string&, std::int64_t, std::int64_t, std::int32_t>;

inline constexpr TVtResourceString SOpItemsSkipped{"opbase.sopitemsskipped", "%s items skipped."};
inline constexpr TVtResourceString SOpCancelledByUser{"opbase.sopcancelledbyuser", "Cancelled by user."};
inline constexpr TVtResourceString SOpCompletedIn{"opbase.sopcompletedin", "Completed in %s."};
inline constexpr TVtResourceString SOpFinalizing{"opbase.sopfinalizing", "Finalizing"};
inline constexpr TVtResourceString SOpRefreshing{"opbase.soprefreshing", "Refreshing..."};
inline constexpr TVtResourceString SOpScanningFolders{"opbase.sopscanningfolders", "Scanning folders:"};
inline constexpr TVtResourceString SOpMinutesRemaining{"opbase.sopminutesremaining", "%d Minutes Remaining"};
inline constexpr TVtResourceString SOpOneMinuteRemaining{"opbase.soponeminuteremaining", "1 Minute Remaining"};
inline constexpr TVtResourceString SOpSecondsRemaining{"opbase.sopsecondsremaining", "%d Seconds Remaining"};
inline constexpr TVtResourceString SOpOneSecondRemaining{"opbase.soponesecondremaining", "1 Second Remaining"};

// What the replace question shows: the question (Format(Fmt, [target's
// name])), the specs of target and source, their exact sizes (-1 unknown),
// their last-modified times (VfsLastModifiedToStr, dsAutoDate), and whether
// Yes to All and No to All are offered.
struct TOpReplaceQuestion {
  std::string Question;
  std::string TargetSpec, SourceSpec;
  std::int64_t TargetSize = -1, SourceSize = -1;
  std::string TargetTime, SourceTime;
  bool ToAll = false;
};
// Answers with the button pressed (dmbYes, dmbYesToAll, dmbNo, dmbNoToAll,
// dmbCancel).
using TOpReplaceAnswerer = std::function<TDvMsgDlgBtn(TComponent* Owner, const TOpReplaceQuestion& Question)>;

// Asks the replace question: the modal-started hook first, then the
// installed answerer (the GUI's replace dialog, a test's queue); without one
// the answer is Cancel and the question is logged.
TDvMsgDlgBtn OpAskReplace(TComponent* Owner, const TOpReplaceQuestion& Question);
// Installs the answerer of OpAskReplace; an empty one restores the default.
void OpSetReplaceAnswerer(TOpReplaceAnswerer Answerer);

// A Boolean preference (a TDvPrefs index); Default without preferences
// (a headless run that loaded none).
bool OpPrefBool(std::int32_t Index, bool Default);

// The summary line: the succeeded, failed and skipped sentences (counts with
// digit grouping), then "Cancelled by user." when cancelled and the elapsed
// time, two spaces apart; empty when all three counts are 0.
std::string OpSummaryText(const std::string& SucceededFmt, const std::string& FailedFmt, std::int32_t Succeeded,
                          std::int32_t Failed, std::int32_t Skipped, bool Cancelled, double ElapsedSeconds);

// The progress line of the operation's jobs: empty without counted jobs;
// Format(Prompt, [the item at work, the items]) with digit grouping while
// items remain, "Finalizing" after; the running job's description behind
// two spaces.
std::string OpProgressText(const std::string& Prompt, std::int32_t ItemsDone, std::int32_t ItemsTotal, bool Running,
                           const std::string& Description);

// The remaining-time text of a running operation. Nothing before 2 seconds
// of work or 2 % done; every other update shows the previous text again, and
// an estimate that grows is taken only when it grew on two updates in a row.
class TOpRemainingEstimate {
public:
  std::string Update(double ElapsedSeconds, std::int32_t Percent);
  void Reset() { *this = TOpRemainingEstimate(); }

private:
  std::int32_t FLastRemaining = INT_MAX;
  bool FHoldEstimate = false;
  bool FReuseEstimate = false;
};

// Test hook: the steady clock of the run's elapsed time (the beep, the
// summary, the remaining time) and of the refresh budget; nullptr means
// std::chrono::steady_clock::now.
using TOpSteadyClock = std::chrono::steady_clock::time_point (*)();
extern TOpSteadyClock OpSteadyClockHook;

class TOpBase {
public:
  TOpBase(TComponent* AOwner, TDirSession& ASession, TOpSelectionStyle AStyle, TOpOptions AOptions);
  virtual ~TOpBase();
  TOpBase(const TOpBase&) = delete;
  TOpBase& operator=(const TOpBase&) = delete;

  TComponent* Owner() const { return FOwner; }
  TDirSession& Session() const { return FSession; }
  TDirTree& Tree() const;

  // Takes the selection: the list, the counts, then (with
  // ooAffectsFolderContents) the loading of the selected folders.
  // Descendants that act on one fixed row override it with an empty body.
  virtual void Acquire();
  // Starts the operation: with Wait it returns once the operation completed
  // (serving the main loop); without, job creation runs now (there is no form
  // to post it to) and the jobs run on.
  void Run(bool Wait);

  void Cancel();
  // Cancels and waits for the active context (once running: for Completed).
  void CancelAndWaitFor();
  void Pause();
  void Resume();
  bool GetPaused() const;
  bool GetCancelled() const;
  void SetCancelled(bool Value);

  TOpSelectionStyle SelectionStyle() const { return FSelectionStyle; }
  void SetSelectionStyle(TOpSelectionStyle Value);
  TOpOptions Options() const { return FOptions; }
  void SetOptions(TOpOptions Value);
  void SetIncludeFiltered(bool Value);
  TDirSides PermittedSides() const { return FPermittedSides; }
  void SetPermittedSides(TDirSides Value) { FPermittedSides = Value; }
  TOpBase* Parent() const { return FParent; }
  // Also takes the parent's confirmation mode.
  void SetParent(TOpBase* Op);
  TOpConfirmationMode ConfirmationMode() const;
  void SetConfirmationMode(TOpConfirmationMode Value);
  bool NoRefresh() const { return FNoRefresh; }
  // Folder listings loaded before this time are refreshed before use.
  TDateTime FreshTime() const { return Top().FFreshTime; }
  void SetNoRefresh(bool Value) { FNoRefresh = Value; }
  // A progress display was shown (a shown dialog): the jobs' progress shows
  // at once.
  void SetProgressShown(bool Value) { FProgressShown = Value; }

  std::int32_t FileCount(TDirSide Side) const { return FFileCount[Side]; }
  std::int32_t FolderCount(TDirSide Side) const { return FFolderCount[Side]; }
  std::int64_t ByteCount(TDirSide Side) const { return FByteCount[Side]; }
  bool HasHiddenSelected() const { return FHasHiddenSelected; }
  bool HasHiddenContents() const { return FHasHiddenContents; }
  std::int32_t SelectionListCount() const { return static_cast<std::int32_t>(FSelectionList.size()); }
  const TOpSelectionRec& SelectionList(std::int32_t Index) const { return FSelectionList.at(static_cast<std::size_t>(Index)); }
  std::int32_t SkippedCount() const { return FSkippedCount; }
  // Items that failed: counted jobs that ended in an error (not cancelled
  // ones) and items failed without a job of their own.
  virtual std::int32_t FailedItemCount() const;
  std::string GetSummary() const;
  // The context of the operation's jobs, made on first use; a child's is its
  // parent's.
  TJobContext* GetContext();
  TJobContext* PreflightContext() const { return FPreflightContext.get(); }
  TJobContext* BuildContext() const { return FBuildContext.get(); }
  // Makes in Context the jobs that load the selected folders completely
  // (every folder for selAll), hidden items too with IncludeFiltered; the
  // caller runs the context.
  void BuildSelectedFoldersIn(TJobContext& Context, bool IncludeFiltered) const;
  std::int32_t ProgressImageIndex() const { return GetProgressImageIndex(); }

  // The sides of Node in the selection list (empty when it has no record).
  TDirSides GetNodeSelection(PVtNode Node) const;
  void SetNodeSelection(PVtNode Node, TDirSides Sides);

  TNotifyEvent OnBuildCompleted;
  TOpBuildFoldersProgressUpdateEvent OnBuildProgress;
  TNotifyEvent OnCompleted;
  TNotifyEvent OnDestroy;
  TOpErrorEvent OnError;
  TNotifyEvent OnProgressHide;
  TNotifyEvent OnProgressShow;
  TOpProgressShowingEvent OnProgressShowing;
  TOpProgressUpdateEvent OnProgressUpdate;
  TNotifyEvent OnSelectionAcquired;

protected:
  // --- for descendants ---
  // The row's entry on Side, its folder listing refreshed first when it is
  // local and older than the fresh time (once per folder and side in a row);
  // nullptr when a row being worked on was freed meanwhile.
  IVfsEntryRef GetFreshEntry(PVtNode Node, TDirSide Side);
  void PushPreflightNode(PVtNode Node);
  void PopPreflightNode();
  // The row on top of the stack was freed.
  bool IsPreflightNodeFreed() const;
  // Visit for each child row of Folder in order, pushed as the preflight row
  // around the call; a row freed meanwhile does not advance the index (the
  // next one has taken its place). Stops once the operation is cancelled.
  void ForEachChildRow(PVtNode Folder, const std::function<void(PVtNode Child)>& Visit);
  bool GetIncludeFiltered() const;
  bool IncludeFilteredChildren(PVtNode Node) const;
  bool HasFilteredChildren(PVtNode Node, TDirSides Sides);
  // Yes (True) or No (False) by the confirmation mode and the to-all
  // answers, else by asking Format(Fmt, [Entry's name]); No counts the item
  // as skipped, Cancel cancels the operation.
  bool ShowConfirmation(const std::string& Fmt, IVfsEntry* Entry, bool& YesToAll, bool& NoToAll);
  // The same decision, asked with the replace question about Target.
  bool ShowReplaceConfirmation(const std::string& Fmt, IVfsEntry* Source, IVfsEntry* Target, bool& YesToAll,
                               bool& NoToAll);
  // Whether the questions offer Yes to All and No to All.
  bool IncludeConfirmToAll() const;
  // One item was skipped: counted into the summary (the parent's for a
  // child operation).
  void JobSkipped();
  // Count items failed without a job of their own (a destination that
  // could not be read): counted into the summary.
  void ItemsFailed(std::int32_t Count);

  // Sets by each descendant: "Copying %0:s of %1:s", "Failed to copy %s
  // items.", "Successfully copied %s items." for copying.
  std::string ProgressPrompt;
  std::string SummaryFailed;
  std::string SummarySucceeded;

  // --- virtual operations ---
  virtual void ClearReadOnlySelections(PVtNode Node, TDirSides& Sides);
  virtual void Completed();
  // Every record's jobs; true when not cancelled and the context holds jobs.
  virtual bool CreateJobs();
  // The jobs of one record: made in GetContext(), each counted job standing
  // for one item of the summary, JobCreated called for each; a folder's
  // children are done here too, each pushed as a preflight node.
  virtual void CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered) = 0;
  virtual void JobCreated(PVtNode Node, TJob* Job);
  virtual void LogSummary();
  virtual void SelectionAcquired();
  virtual std::int32_t GetProgressImageIndex() const { return FProgressImageIndex; }

private:
  TOpBase& Top() { return FParent ? FParent->Top() : *this; }
  const TOpBase& Top() const { return FParent ? FParent->Top() : *this; }
  TJobContext* ActiveContext() const;
  void NodeFreed(void* Sender, PVtNode Node);
  void AppActivated(void* Sender);
  void BuildSelectionList();
  void SaveInitialSelection();
  void SimplifySelection();
  bool SimplifyFolderSelection(PVtNode Folder, TDirSides Sides);
  void ClearFolderSelection(PVtNode Folder, TDirSides Sides);
  void SortSelectionList();
  TOpSelectionRec* FindRecord(PVtNode Node);
  void CountSelectedItems();
  void CountItem(PVtNode Node, TDirSide Side, bool IncludeFiltered);
  void BuildSelectedFolders();
  void RunCallback();
  void SizeSelection();
  void CreatePreflightContext();
  void DestroyPreflightContext();
  void ContextCompleted(void* Sender);
  void BuildCompleted(void* Sender);
  void ContextProgressUpdate(void* Sender, std::int64_t Done, std::int64_t Total, std::int32_t ItemsDone,
                             std::int32_t ItemsTotal, bool Running, const std::string& Description);
  void ContextProgressShow(void* Sender);
  void ContextProgressHide(void* Sender);
  void ContextError(void* Sender, TJob* Job);
  void ShowProgress();
  // The mode and the to-all answers decide (Decided true), else nothing.
  bool DecideConfirmation(bool YesToAll, bool NoToAll, bool& Decided);
  // The answer's effect: to-all flags, skipped count, cancel.
  bool ConfirmationAnswered(TDvMsgDlgBtn Answer, bool& YesToAll, bool& NoToAll);
  double ElapsedSinceRun() const;

  TComponent* const FOwner;
  TDirSession& FSession;
  TOpSelectionStyle FSelectionStyle;
  TOpOptions FOptions;
  TDirSides FPermittedSides;
  TOpBase* FParent = nullptr;
  bool FAcquired = false;
  bool FSelectionBuilt = false;
  bool FWatchingActivation = false;
  TDateTime FFreshTime = 0;
  TOpSelectionRecDynArray FInitialSelection;  // by node address
  TOpSelectionRecDynArray FSelectionList;
  std::array<std::int32_t, 4> FFileCount{};
  std::array<std::int32_t, 4> FFolderCount{};
  std::array<std::int64_t, 4> FByteCount{};
  bool FHasHiddenSelected = false;
  bool FHasHiddenContents = false;
  std::map<std::pair<PVtNode, std::uint8_t>, bool> FFilteredCache;
  bool FCancelled = false;                   // read and written on the top operation
  TOpConfirmationMode FConfirmationMode = cmPrompt;
  std::unique_ptr<TJobContext> FContext;
  std::unique_ptr<TJobContext> FBuildContext;
  std::unique_ptr<TJobContext> FPreflightContext;
  TJob* FPreflightIdleJob = nullptr;         // owned by FPreflightContext
  std::vector<PVtNode> FPreflightNodes;      // kept on the top operation; nullptr: row freed
  bool FPreflightNodeFreed = false;          // kept on the top operation
  std::array<IVfsEntryRef, 4> FFreshParents;
  std::int64_t FRefreshMs = 0;
  bool FNoRefresh = false;
  std::int32_t FSkippedCount = 0;
  std::int32_t FFailedItems = 0;
  std::chrono::steady_clock::time_point FRunStart{};
  bool FRunning = false;                     // Run was called and Completed not yet
  bool FProgressShown = false;
  bool FPreflightReported = false;
  TOpRemainingEstimate FEstimate;
  std::int32_t FProgressImageIndex = -1;
  IJobWaitForBlocker FWaitBlocker;
};
