// The folder merge operation: TOpMerge carries out the merge action of every
// selected row of a folder merge on the target side (the side the session's
// MergeSide names): the version to take is copied there (TOpCopyToSide), a
// deletion goes through the child TOpMergeDelete on the same job context, and
// each pair of changed versions is merged into the target file by a
// TOpAutoMergeJob, which runs a view-less file merge session of the kind
// FileDataNew picks. The merge jobs of one operation share the thread group
// "TOpAutoMergeJob" and so run one after another.
//
// A merge that leaves conflicts fails unless Force is set; a forced one
// writes conflict markers, logs the spec and the number of conflicts, and is
// counted apart in the summary, never as a clean merge. A merge that writes
// over an existing target (an input side) keeps a backup by the copy's
// backup rules first, behind the check that the target is still as listed.
//
// TOpMergeDialogModel is the merge dialog as data: the summary of what will
// be done, the force box remembered in TOpMergeState, "Don't show again" for
// the preference OpConfirmMerge.
#pragma once

#include "OpCopy.h"
#include "OpDelete.h"
#include "OpDialogModels.h"

#include "DirTree.h"
#include "DvFileSessionHelpers.h"
#include "DvJobs.h"
#include "DvPrefs.h"
#include "VtClasses.h"
#include "VtStrProcs.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class TDirSession;

inline constexpr TVtResourceString SOpMergeProgress{"opmerge.sopmergeprogress", "Merging %0:s of %1:s"};
inline constexpr TVtResourceString SOpMergeFailed{"opmerge.sopmergefailed", "Failed to merge %s items."};
inline constexpr TVtResourceString SOpMergeSucceeded{"opmerge.sopmergesucceeded", "Successfully merged %s items."};
inline constexpr TVtResourceString SOpMergeWithConflicts{"opmerge.sopmergewithconflicts",
                                                         "%s merged with conflict markers."};
inline constexpr TVtResourceString SOpMergeUnableTo{"opmerge.sopmergeunableto", "Unable to merge %s:"};
inline constexpr TVtResourceString SOpMergeNotSupported{"opmerge.sopmergenotsupported",
                                                        "Merging not supported for %s files."};
inline constexpr TVtResourceString SOpMergeConflicts{"opmerge.sopmergeconflicts", "%s conflict(s) detected"};
inline constexpr TVtResourceString SOpMerged{"opmerge.sopmerged", "Merged %s"};
inline constexpr TVtResourceString SOpMergedWithConflicts{"opmerge.sopmergedwithconflicts",
                                                          "Merged %0:s with %1:s conflict(s)"};
inline constexpr TVtResourceString SOpMergeCaption{"opmerge.sopmergecaption", "Merge"};
inline constexpr TVtResourceString SOpMergeAction{"opmerge.sopmergeaction",
                                                  "Merge all selected changes to target folder"};
inline constexpr TVtResourceString SOpMergeForce{"opmerge.sopmergeforce", "&Force automatic merges for conflicts"};
inline constexpr TVtResourceString SOpMergeOk{"opmerge.sopmergeok", "&Merge"};
inline constexpr TVtResourceString SOpMergeSummaryMerge{"opmerge.sopmergesummarymerge",
                                                        "Merge changes from %s file pair(s)"};
inline constexpr TVtResourceString SOpMergeSummaryLeft{"opmerge.sopmergesummaryleft", "Copy %s file(s) from left"};
inline constexpr TVtResourceString SOpMergeSummaryCenter{"opmerge.sopmergesummarycenter",
                                                         "Copy %s file(s) from center"};
inline constexpr TVtResourceString SOpMergeSummaryRight{"opmerge.sopmergesummaryright", "Copy %s file(s) from right"};
inline constexpr TVtResourceString SOpMergeSummaryDelete{"opmerge.sopmergesummarydelete", "Delete %s file(s)"};

// The deletions of a folder merge, made in its job context.
class TOpMergeDelete : public TOpDelete {
public:
  using TOpDelete::TOpDelete;
  using TOpDelete::CreateJobs;
};

// Merges one row's pair into its merge spec. Made on the main thread (the
// tree is read here only); Execute runs on a worker.
class TOpAutoMergeJob : public TThreadJob {
public:
  // A forced merge that keeps conflicts adds 1 to ConflictMerges (when
  // given) once its output with conflict markers is written.
  TOpAutoMergeJob(TJobContext* AContext, TDirSession& ASession, PVtNode ARow, bool AForce,
                  std::shared_ptr<std::atomic<std::int32_t>> AConflictMerges = nullptr);
  const std::string& MergeSpec() const { return FMergeSpec; }

protected:
  void Execute() override;

private:
  TDirSession& FSession;
  TFileInEntryArray FEntries;  // left, right, center; missing ones nullptr
  bool FForce;
  std::string FMergeSpec;
  std::shared_ptr<std::atomic<std::int32_t>> FConflictMerges;
};

class TOpMerge : public TOpCopyToOutput {
public:
  TOpMerge(TComponent* AOwner, TDirSession& ASession);
  ~TOpMerge() override;

  bool Force() const { return FForce; }
  void SetForce(bool Value) { FForce = Value; }
  TOpMergeDelete& DeleteOp() const { return *FDeleteOp; }
  // The side every job writes to.
  TDirSide TargetSide() const;
  // The actions of the file rows that made at least one job.
  TVtSet<TDirMergeAction> MergeActions() const { return FMergeActions; }
  // The lines of what the selection will do, counted by action over rows
  // that are not completely display-filtered (a delete only where the row
  // exists on the target side), each ending in a line break; empty when
  // nothing is to be done.
  std::string MergeSummary() const;
  // Forced merges that wrote conflict markers so far.
  std::int32_t ConflictMergeCount() const { return FConflictMerges->load(); }

protected:
  void CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered) override;
  std::int32_t GetProgressImageIndex() const override;
  void LogSummary() override;

private:
  void CreateMergeJob(PVtNode Node);
  void CountSummary(PVtNode Node, std::array<std::int32_t, 5>& Counts) const;

  std::unique_ptr<TOpMergeDelete> FDeleteOp;
  bool FForce = false;
  TVtSet<TDirMergeAction> FMergeActions;
  // Counted by the merge jobs on their workers; shared, so a job never
  // reaches into the operation itself.
  std::shared_ptr<std::atomic<std::int32_t>> FConflictMerges = std::make_shared<std::atomic<std::int32_t>>(0);
};

// The merge dialog's remembered force box: stored as "TOpMergeState" in the
// state file.
class TOpMergeState : public TVtPersistentOf<TOpMergeState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TOpMergeState(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t { ipForceOutput };  // default false

  bool ForceOutput() const { return Bools(ipForceOutput); }
  void SetForceOutput(bool Value) { SetBools(ipForceOutput, Value); }
};

// The merge dialog: the summary (the loading's progress until the folders
// are loaded), the force box (from the remembered state; OK remembers it),
// "Don't show again" for OpConfirmMerge; skipped while that preference is
// off.
class TOpMergeDialogModel : public TOpBaseDialogModel {
public:
  TOpMergeDialogModel(TDirSession& ASession, TComponent* AOwner = nullptr);

  TOpMerge& MergeOp() const { return static_cast<TOpMerge&>(Op()); }
  static std::string Caption() { return VtLoadResString(SOpMergeCaption); }
  static std::string ActionText() { return VtLoadResString(SOpMergeAction); }
  static std::string ForceCaption() { return VtLoadResString(SOpMergeForce); }
  static std::string OkCaption() { return VtLoadResString(SOpMergeOk); }

  void ForceClick(bool Checked);
  const TOpDlgControl& ForceEdit() const { return FForceEdit; }
  // The loading's progress while the folders load, then the summary.
  std::string SummaryText() const;

protected:
  bool GetIsConfirmationNeeded() override;
  void RunOperation() override;
  void SelectionChanged() override;

private:
  TOpDlgControl FForceEdit;
  std::string FSummary;
};
