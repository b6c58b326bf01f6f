// The folder sync view: TDirBaseView over a Folder Sync session. Above the
// tree a top panel holds the two base folders with a swap button between
// them, the sync preset with arrows drawn in the direction data will flow,
// the name filter, the last run's summary, what a run would do per
// operation, and a large run button. The tree (TDirSyncTreeView) shows each
// row's operation in its spacers; the Actions commands give the selected
// rows another operation; the run button syncs at once, or, while the
// comparison runs, arms the run to start as soon as it completes.
//
// The preset match, the statistics and their lines are the session's
// (DirSyncMatchPreset, CalcRunStats, RunStatsText); the view only shows them.
// A run is a TOpSyncView handed to the base's OpRun with a progress strip.
// An armed run starts only when the comparison ends in success: a failed
// or cancelled comparison drops it and the message bar says so, so a run
// never acts on a partial tree. Statistics are not counted while the
// comparison or a run is going on nor inside an update bracket; row changes
// recount once per burst. The view registers with the view classes when the
// unit is linked. Its Session Settings are the folder session pages under
// the sync help keywords (the classes below) with the sync pages for the
// operations and the handling (FrameDirSyncSession*.h); Rules opens the
// operations page, the name-filter button the name filters.
// Main thread only.
#pragma once

#include "DirSyncStats.h"
#include "DirSyncTree.h"
#include "DlgDirInfo.h"
#include "FrameDirSessionComparison.h"
#include "FrameDirSessionMisc.h"
#include "FrameDirSessionNameFilter.h"
#include "FrameDirSessionOtherFilters.h"
#include "FrameDirSessionSpecs.h"
#include "ViewDirBase.h"

#include <cstdint>
#include <memory>
#include <optional>

class TDirSyncSession;
class TDirSyncTreeView;
class TUiArrowShape;
class TUiBitBtn;

inline constexpr TVtResourceString SDirSyncPresetLbl{"viewdirsync.spresetlbl", "Operations:"};
inline constexpr TVtResourceString SDirSyncFiltersLbl{"viewdirsync.sfilterslbl", "Filters:"};
inline constexpr TVtResourceString SDirSyncCustom{"viewdirsync.scustom", "Custom"};
inline constexpr TVtResourceString SDirSyncAccept{"viewdirsync.saccept", "Accept"};
inline constexpr TVtResourceString SDirSyncCancel{"viewdirsync.scancel", "Cancel"};
inline constexpr TVtResourceString SDirSyncNothing{"viewdirsync.snothing", "Nothing to sync!"};
inline constexpr TVtResourceString SDirSyncSwapHint{"viewdirsync.sswaphint",
                                                    "Swap Sides|Exchanges left, right base folders."};
inline constexpr TVtResourceString SDirSyncRulesHint{"viewdirsync.sruleshint",
                                                     "Rules|Edits current Rules definitions."};
inline constexpr TVtResourceString SDirSyncNameFilterHint{"viewdirsync.snamefilterhint",
                                                          "Name Filters|Edits name file filters."};
inline constexpr TVtResourceString SDirSyncAutoDropped{
    "viewdirsync.sautodropped", "The comparison did not complete, so the requested sync was not started."};

enum class TDirSyncViewNeed : std::uint8_t { needViewPreset, needViewSummary };
using TDirSyncViewNeeds = TVtSet<TDirSyncViewNeed>;

// The arrows' heads and directions for the operations: any copy to the left
// points the arrows left, any copy to the right right; both give double
// heads, neither none.
struct TDirSyncArrows {
  std::uint8_t Heads;  // TUiArrowShapeHeads
  std::uint8_t Left, Center, Right;  // TUiArrowShapeDirection
  bool operator==(const TDirSyncArrows&) const = default;
};
TDirSyncArrows DirSyncArrowsOf(const TDirSyncOps& Ops);

// The folder session pages of the sync view: each sets only its help
// keyword.
class TDirSyncSessionSpecsFrame : public TSettingsFrameOf<TDirSyncSessionSpecsFrame, TDirSessionSpecsFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TDirSyncSessionSpecsFrame(TComponent* AOwner);
};
class TDirSyncSessionComparisonFrame
    : public TSettingsFrameOf<TDirSyncSessionComparisonFrame, TDirSessionComparisonFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TDirSyncSessionComparisonFrame(TComponent* AOwner);
};
class TDirSyncSessionNameFilterFrame
    : public TSettingsFrameOf<TDirSyncSessionNameFilterFrame, TDirSessionNameFilterFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TDirSyncSessionNameFilterFrame(TComponent* AOwner);
};
class TDirSyncSessionOtherFiltersFrame
    : public TSettingsFrameOf<TDirSyncSessionOtherFiltersFrame, TDirSessionOtherFiltersFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TDirSyncSessionOtherFiltersFrame(TComponent* AOwner);
};
class TDirSyncSessionMiscFrame : public TSettingsFrameOf<TDirSyncSessionMiscFrame, TDirSessionMiscFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TDirSyncSessionMiscFrame(TComponent* AOwner);
};

// The sync view's Session Settings pages, in order.
TSettingsFrameClassDynArray DirSyncSessionFrameClasses();

class TDirSyncView : public TDirBaseView {
public:
  static const TViewClassRec ClassRec;
  explicit TDirSyncView(TComponent* AOwner);
  ~TDirSyncView() override;

  // --- Design (made in Parented)
  TUiPanel* TopPanel = nullptr;
  TUiSpeedButton* SwapBtn = nullptr;
  TUiArrowShape* LeftArrowShape = nullptr;
  TUiLabel* PresetLbl = nullptr;
  TUiLabel* PresetDescLbl = nullptr;
  TUiSpeedButton* RulesBtn = nullptr;
  TUiArrowShape* CenterArrowShape = nullptr;
  TUiLabel* NameFilterLbl = nullptr;
  TUiSpeedButton* NameFilterBtn = nullptr;
  TUiArrowShape* RightArrowShape = nullptr;
  TUiLabel* RunStatsLbl = nullptr;
  TUiLabel* SummaryLbl = nullptr;
  TUiComboBox* PresetEdit = nullptr;
  TUiBitBtn* AcceptBtn = nullptr;
  TUiBitBtn* CancelBtn = nullptr;
  TUiBitBtn* RunBtn = nullptr;
  TUiPanel* RunNoPanel = nullptr;
  TUiComboBox* GetNameFilterEdit() const { return FilterEdit; }

  // --- State
  // The session's job status at its last change; jcsCancelled before.
  TJobContextStatus JobStatus = jcsCancelled;
  TDirSyncViewNeeds SyncNeeds;
  bool RunStatsPending = false;
  bool AutoSyncPending = false;
  bool PresetCustom = false;
  bool SyncDone = false;
  bool SyncRunning = false;
  // What a run would do, as last counted.
  TDirSyncRunStats RunStats{};

  TDirSyncSession* GetSyncSession() const;
  TDirSyncTreeView* SyncTree() const;
  TVtPersistentClass ViewStateClass() const override;

  // --- Overrides
  void Parented() override;
  bool IsShortcut(std::uint16_t Key, TShiftState Shift) override;
  void PropsChangedEx(void* Sender) override;
  void EnableControlsEx() override;
  void SessionPropChanged(void* Sender, const TVtIntegerDynArray& Path) override;
  void SessionUpdating(void* Sender, bool Begin) override;
  void OpCompleted(void* Sender) override;
  void SessionBaseFolderCreated(void* Sender) override;
  void SessionLoadDone(void* Sender) override;
  void SessionJobStatusChanged(void* Sender) override;
  void SessionTreeEntryChanged(void* Sender, TDirSide Side) override;
  TInfoDialogClass InfoDialogClass() const override { return &DirSyncInfoDialogShow; }
  // The operations page (FrameDirSyncSessionOps.h).
  TSettingsFrameClass RulesFrameClass() const override;
  TDirTreeView* TreeViewCreate(TDirSession& ASession) override;
  void SpecPanelResize(void* Sender) override;
  bool SyncUsesMemory() const override;

  // --- Commands
  static const TDvViewHandlers Handlers;
  const TDvViewHandlers& GetHandlers() const override { return Handlers; }
  void RunExecute(void* Sender);
  void CompareBaseViewExecute(void* Sender);
  void SyncLeaveExecute(void* Sender);
  void SyncCopyLeftExecute(void* Sender);
  void SyncCopyRightExecute(void* Sender);
  void SyncDeleteLeftExecute(void* Sender);
  void SyncDeleteRightExecute(void* Sender);
  void ConflictNextExecute(void* Sender);
  void ConflictPrevExecute(void* Sender);

  // --- Handlers of the design
  void PresetEditChange(void* Sender);
  void PresetEditGetImageIndex(void* Sender, int Index, TImageIndex& Image);
  void ViewResize(void* Sender);
  void CancelClick(void* Sender);
  void SwapClick(void* Sender);
  // Session Settings at the name filters.
  void NameFilterClick(void* Sender);
  void SessionTreeSyncOpChanged(void* Sender);

  // --- Internal operations
  // Counts what a run would do (see the head) and shows it.
  void CalcRunStats();
  // The preset combo (when UpdateCombo), the arrows and the description.
  void PresetChanged(bool UpdateCombo);
  // Runs now, or arms the run while the comparison runs.
  void Sync();
  // The selected rows (and what lies below them) get Op.
  void UpdateSyncOp(TDirSyncOp Op);
  // UpdateSyncOp, then the commands' enabling (the commands' handlers).
  void UpdateSyncOpAndEnable(TDirSyncOp Op);
  // The preset combo's preset; none for "Custom".
  std::optional<TDirSyncPreset> ComboPreset() const;

private:
  void RunStatsLater();
  bool FStatsPosted = false;
  bool FLayingOut = false;
};
