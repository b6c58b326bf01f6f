// Folder synchronisation: the two sides of a folder comparison are made to
// agree by one of the five presets (update left, right or both; mirror to
// left or right). DirSyncOpOf decides each row's action from the preset and
// the row; TOpSyncBase walks the rows once, through a visitor, so the jobs of
// a run and the elements of the preview follow the same decisions in the
// same order. Copies go through TOpCopyToSide, deletions through a child
// TOpSyncDelete on the same job context.
//
// Before anything is made the sync refuses (a message naming the folders,
// nothing changed) when its base folders lie one inside the other, when a
// base folder could not be listed, or when a mirror's source lists nothing
// while its target holds items. A folder below that could not be listed on a
// side is left alone and counts as failed: its other side's items would
// otherwise read as orphans, to be deleted or copied over unseen files.
//
// By content, the rows are compared before they are decided, whether or not
// their folders were opened: the run waits for the comparisons the folder
// loading queued. A file whose comparison failed (its status stays unknown)
// is left alone and counts as failed.
//
// TOpSync is the sync dialog's operation (with the preview), TOpScriptSync
// the script command's (optionally visible rows only); TOpSyncDialogModel is
// the dialog as data, TOpSyncState its remembered settings.
#pragma once

#include "OpCopy.h"
#include "OpDelete.h"
#include "OpDialogModels.h"

#include "DirRules.h"
#include "DirTree.h"
#include "DvPrefs.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

inline constexpr TVtResourceString SOpSyncProgress{"opsync.sopsyncprogress", "Synchronizing %0:s of %1:s"};
inline constexpr TVtResourceString SOpSyncFailed{"opsync.sopsyncfailed", "Failed to synchronize %s items."};
inline constexpr TVtResourceString SOpSyncSucceeded{"opsync.sopsyncsucceeded", "Successfully synchronized %s items."};
inline constexpr TVtResourceString SOpSyncNested{
    "opsync.sopsyncnested", "%s lies inside %s: synchronizing them would copy a folder into itself.  Nothing was changed."};
inline constexpr TVtResourceString SOpSyncUnreadableBase{"opsync.sopsyncunreadablebase",
                                                         "%s could not be read.  Nothing was changed."};
inline constexpr TVtResourceString SOpSyncEmptySource{
    "opsync.sopsyncemptysource",
    "%s holds nothing, so mirroring it would delete everything in %s.  Nothing was changed."};
inline constexpr TVtResourceString SOpSyncUnreadableFolder{
    "opsync.sopsyncunreadablefolder", "%s could not be read: nothing in it was synchronized."};
inline constexpr TVtResourceString SOpSyncUncompared{"opsync.sopsyncuncompared",
                                                     "%s could not be compared: it was not synchronized."};
inline constexpr TVtResourceString SOpSyncCaption{"opsync.sopsynccaption", "Synchronize:"};
inline constexpr TVtResourceString SOpSyncJustSelection{"opsync.sopsyncjustselection", "&Just selection"};
inline constexpr TVtResourceString SOpSyncPreview{"opsync.sopsyncpreview", "Preview:"};
inline constexpr TVtResourceString SOpSyncUseRecycleBin{"opsync.sopsyncuserecyclebin", "Move to trash if possible"};
inline constexpr TVtResourceString SOpSyncStart{"opsync.sopsyncstart", "&Sync"};
inline constexpr TVtResourceString SOpSyncNothingToDo{"opsync.sopsyncnothingtodo", "Nothing to do!"};
inline constexpr TVtResourceString SOpSyncCreateEmptyLeft{"opsync.sopsynccreateemptyleft",
                                                          "Create %d empty folders on left"};
inline constexpr TVtResourceString SOpSyncCreateEmptyRight{"opsync.sopsynccreateemptyright",
                                                           "Create %d empty folders on right"};
inline constexpr TVtResourceString SOpSyncCopyLeft{"opsync.sopsynccopyleft", "Copy %d files/folders to left"};
inline constexpr TVtResourceString SOpSyncCopyRight{"opsync.sopsynccopyright", "Copy %d files/folders to right"};
inline constexpr TVtResourceString SOpSyncDeleteLeft{"opsync.sopsyncdeleteleft", "Delete %d files/folders on left"};
inline constexpr TVtResourceString SOpSyncDeleteRight{"opsync.sopsyncdeleteright", "Delete %d files/folders on right"};

// The action for one row: a folder by where it exists, a file by its status
// (soPrompt is never answered).
TDirSyncOp DirSyncOpOf(TDirSyncPreset Preset, bool Folder, bool OnLeft, bool OnRight, TDirCompareStatus Status);

// What the preview lists, in group order.
enum TOpSyncPreview : std::uint8_t {
  ospCreateEmptyLeft, ospCreateEmptyRight, ospCopyLeft, ospCopyRight, ospDeleteLeft, ospDeleteRight
};
inline constexpr int OpSyncPreviewCount = ospDeleteRight + 1;

struct TOpSyncPreviewItem {
  PVtNode Node;
  TOpSyncPreview Kind;
  bool operator==(const TOpSyncPreviewItem&) const = default;
};
using TOpSyncPreviewDynArray = std::vector<TOpSyncPreviewItem>;

// The deletions of a sync, made in its job context.
class TOpSyncDelete : public TOpDelete {
public:
  using TOpDelete::TOpDelete;
  using TOpDelete::CreateJobs;
};

class TOpSyncBase : public TOpCopyToSide {
public:
  TOpSyncBase(TComponent* AOwner, TDirSession& ASession, TOpSelectionStyle AStyle, TOpOptions AOptions);
  ~TOpSyncBase() override;

  TDirSyncPreset SyncPreset() const { return FSyncPreset; }
  void SetSyncPreset(TDirSyncPreset Value) { FSyncPreset = Value; }
  // A folder to copy whose contents make no job is created empty.
  bool CreateEmptyFolders() const { return FCreateEmptyFolders; }
  void SetCreateEmptyFolders(bool Value) { FCreateEmptyFolders = Value; }
  // Deletions go to the trash (on by default); where no trash takes an item
  // its deletion fails and the item stays.
  bool GetUseRecycleBin() const;
  void SetUseRecycleBin(bool Value);
  TOpSyncDelete& DeleteOp() const { return *FDeleteOp; }

  virtual TDirSyncOp GetSyncOp(PVtNode Node) const;

protected:
  // What a walk over the rows produces: the jobs of a run or the preview.
  class TVisitor {
  public:
    // Jobs or elements produced so far.
    virtual std::size_t Produced() = 0;
    // The row's action, never soLeave.
    virtual void Act(PVtNode Node, TDirSyncOp Op, bool EmptyFolder, bool IncludeFiltered) = 0;
    // A folder that could not be listed on a side: nothing below it is done.
    virtual void Unreadable(PVtNode Node, TDirSide Side) = 0;
    // A file on both sides whose comparison decided nothing.
    virtual void Uncompared(PVtNode Node) = 0;

  protected:
    ~TVisitor() = default;
  };

  // The refusals, then the jobs of every record.
  bool CreateJobs() override;
  void CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered) override;
  // A name that changes between file and folder is two rows: what is
  // written there waits for the deletion of what was there.
  void JobCreated(PVtNode Node, TJob* Job) override;
  std::int32_t GetProgressImageIndex() const override;
  // Rows left out with their contents: completely display-filtered ones.
  virtual bool SkipRow(PVtNode Node) const;
  // One row's decisions, its children's first where a folder is entered.
  void Walk(PVtNode Node, bool IncludeFiltered, TVisitor& Visitor);
  // The message of a refusal, or "" when the sync may run.
  std::string RefusalText();
  // Waits for the content comparisons queued in the tree (served from the
  // main loop meanwhile); they end or the operation is cancelled.
  void WaitForComparisons();

private:
  class TJobVisitor;
  // A name in a folder on a side.
  using TNameKey = std::tuple<PVtNode, std::string, TDirSide>;
  // The action whose jobs are being made.
  PVtNode FActNode = nullptr;
  TDirSyncOp FActOp = soLeave;
  std::map<TNameKey, std::vector<TJob*>> FWrites, FDeletes;
  TDirSyncPreset FSyncPreset = spUpdateLeft;
  bool FCreateEmptyFolders = false;
  std::unique_ptr<TOpSyncDelete> FDeleteOp;
};

// The sync dialog's operation: every row, with the preview.
class TOpSync : public TOpSyncBase {
public:
  TOpSync(TComponent* AOwner, TDirSession& ASession);
  // What a run would do, element by element in the order of its jobs.
  TOpSyncPreviewDynArray GeneratePreview();
};

// The script command's operation: every row, or with VisibleOnly only the
// rows shown, whose folders are only entered (never deleted or created).
class TOpScriptSync : public TOpSyncBase {
public:
  TOpScriptSync(TComponent* AOwner, TDirSession& ASession);
  bool VisibleOnly = false;
  TDirSyncOp GetSyncOp(PVtNode Node) const override;
  // The script stops on a refusal instead of asking.
  using TOpSyncBase::RefusalText;

protected:
  bool SkipRow(PVtNode Node) const override;
};

// The sync dialog's remembered settings.
class TOpSyncState : public TVtPersistentOf<TOpSyncState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TOpSyncState(TVtPersistent* AOwner = nullptr);
  enum : std::int32_t { ipSelOnly, ipUseRecycleBin, ipSyncPreset };
  TDirSyncPreset SyncPreset() const { return FSyncPreset; }
  // Change notices only for a new value.
  void SetSyncPreset(TDirSyncPreset Value);

private:
  TDirSyncPreset FSyncPreset = spUpdateRight;
};

// The state manager's instance; nullptr without a state manager.
TOpSyncState* GetOpSyncState();

// ---------------------------------------------------------------------------
// The dialog

// A group of the preview: its text (with its count), image and leaves.
struct TOpSyncPreviewLeaf {
  std::string Text;
  std::int32_t ImageIndex = -1;
  PVtNode Node = nullptr;
};
struct TOpSyncPreviewGroup {
  TOpSyncPreview Kind;
  std::string Text;
  std::int32_t ImageIndex = -1;
  std::vector<TOpSyncPreviewLeaf> Leaves;
};

// The image of a preview leaf: none for a folder, by status for a file.
std::int32_t OpSyncPreviewImage(TOpSyncPreview Kind, bool Folder, TDirCompareStatus Status);

// The sync dialog as data. Owns its TOpSync; Run takes the selection and
// loads the folders, after which the preview is built; the GUI rebinds on
// OnChanged and calls Close when the dialog closes. OnCompleted: the run
// ended, or the dialog was cancelled.
class TOpSyncDialogModel {
public:
  TOpSyncDialogModel(TDirSession& ASession, TDirSyncPreset APreset, TComponent* AOwner = nullptr);
  ~TOpSyncDialogModel();
  TOpSyncDialogModel(const TOpSyncDialogModel&) = delete;
  TOpSyncDialogModel& operator=(const TOpSyncDialogModel&) = delete;

  TOpSync& Op() const { return *FOp; }
  const std::string& Caption() const { return FCaption; }
  std::int32_t PresetImage() const;
  std::string PresetDesc() const;

  void Run();
  // Cancel while the folders load cancels and waits, refused (false) while
  // a cancel is in progress; OK runs the operation with the trash box's
  // setting and remembers the dialog's settings.
  bool Close(bool Ok);

  // --- the user's input ---
  // Just the selection, or every row: the preview is built again.
  void SelOnlyClick(bool Checked);
  void UseRecycleBinClick(bool Checked) { FUseRecycleBinEdit.Checked = Checked; }

  // --- the controls ---
  const TOpDlgControl& SelOnlyEdit() const { return FSelOnlyEdit; }
  // Shown for the mirror presets only.
  const TOpDlgControl& UseRecycleBinEdit() const { return FUseRecycleBinEdit; }
  const TOpDlgControl& OkBtn() const { return FOkBtn; }
  // Over the preview: the loading's progress, "Cancelling" or "Nothing to do!".
  const std::string& ProgressText() const { return FProgressText; }
  bool ProgressVisible() const { return FProgressVisible; }
  // The groups with leaves, in group order.
  const std::vector<TOpSyncPreviewGroup>& Preview() const { return FPreview; }
  bool Enabled() const { return FEnabled; }

  TNotifyEvent OnChanged;
  TNotifyEvent OnCompleted;

private:
  void BuildCompleted(void* Sender);
  void BuildProgress(void* Sender, const std::string& Description);
  void RunCompleted(void* Sender);
  void Changed();

  std::unique_ptr<TOpSync> FOp;
  std::string FCaption;
  TOpDlgControl FSelOnlyEdit;
  TOpDlgControl FUseRecycleBinEdit;
  TOpDlgControl FOkBtn;
  std::string FProgressText;
  bool FProgressVisible = true;
  std::vector<TOpSyncPreviewGroup> FPreview;
  bool FEnabled = true;
};
