// The Save Snapshot dialog: the folder to save (a base folder of the owner
// view's folder session, or any other path), what the snapshot holds, and
// the file, asked for with the save panel; the snapshot is then written by
// jobs while the dialog shows their progress and Cancel cancels them.
//
// The general command module opens it through DvShowSnapshotDialog, which
// SnapshotDialogInstall points here: as a sheet of a view holding a folder
// session, else as an application dialog.
//
// Saving waits on the main thread (the writers run their jobs and wait for
// them); while it waits, the window's events are served every 20 ms, so the
// progress repaints and Cancel is answered.
#pragma once

#include "DvDialogs.h"
#include "DvPrefs.h"
#include "UiSpecCtrls.h"
#include "VfsSnapshotWrite.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <memory>
#include <string>

class TDirSession;
class TJobContext;
class TUiActivePanel;
class TUiActivePanelView;
class TUiBtnPanel;
class TUiCancelBtn;
class TUiCheckBox;
class TUiLabel;
class TUiOkBtn;
class TUiProgressBar;
class TUiRadioButton;
class TUiSpecBar;
class TVtMainThreadTimer;

inline constexpr TVtResourceString SSnapshotCaption{"dlgsavesnapshot.scaption", "Save Snapshot"};
inline constexpr TVtResourceString SSnapshotDesc{"dlgsavesnapshot.ssnapshotdesc", "Snapshot files"};
inline constexpr TVtResourceString SSnapshotErrorSaving{"dlgsavesnapshot.serrorsaving", "Unable to save snapshot:"};
inline constexpr TVtResourceString SSnapshotCancelling{"dlgsavesnapshot.scancelling", "Cancelling"};

// The include options and the folder of the last snapshot saved.
class TSnapshotState : public TVtPersistentOf<TSnapshotState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TSnapshotState(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t {
    ipIncludeArchiveContents,
    ipIncludeCRCs,
    ipIncludeEmptyDirs,
    ipIncludeExeVersions,
    ipIncludeFiltered,
    ipIncludeSymlinkTargets,
    ipMRUDir,
  };
  const std::string& MRUDir() const { return Strs(ipMRUDir); }
};

class TSnapshotDialog : public TDvDialog {
public:
  explicit TSnapshotDialog(TComponent* AOwner);
  ~TSnapshotDialog() override;

  static TSnapshotState& State();

  TUiActivePanelView* PageView = nullptr;
  TUiActivePanel* ConfirmPanel = nullptr;
  TUiLabel* DirLbl = nullptr;
  TUiRadioButton* DirUseLeftEdit = nullptr;
  TUiRadioButton* DirUseRightEdit = nullptr;
  TUiRadioButton* DirUseOtherEdit = nullptr;
  TUiSpecBar* DirEdit = nullptr;
  TUiLabel* IncludeLbl = nullptr;
  TUiCheckBox* IncludeCRCsEdit = nullptr;
  TUiCheckBox* IncludeExeVersionsEdit = nullptr;
  TUiCheckBox* IncludeArchiveContentsEdit = nullptr;
  TUiCheckBox* IncludeEmptyDirsEdit = nullptr;
  TUiCheckBox* IncludeSymlinkTargetsEdit = nullptr;
  TUiCheckBox* IncludeFilteredEdit = nullptr;
  TUiActivePanel* ProgressPanel = nullptr;
  TUiLabel* ProgressLbl = nullptr;
  TUiProgressBar* ProgressBar = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  // The owner view's folder session, or nullptr.
  TDirSession* Session() const { return FSession; }
  // The running save's context, or nullptr.
  TJobContext* Context() const { return FContext.get(); }
  // The write options the five boxes choose.
  TDvssWriteOpts WriteOptions() const;

  void DirUseClick(void* Sender);
  void DirEditChange(void* Sender);
  // Asks for the file, then saves.
  void OkClick(void* Sender);
  void CancelClick(void* Sender);

  // Refused while saving: the save is cancelled and the dialog closes when
  // the writer returns.
  bool CloseQuery() override;

protected:
  void DoCreate() override;
  void DoShow() override;

private:
  void DirEditBrowse(void* Sender, const std::string& ASpec, TUiSpecKind AKind, const TVtBrowseModalDoneProc& ADone);
  void DirEditUpdateTitles(void* Sender, int& AImageIndex, std::string& ATitle, std::string& ASpec);
  void Apply();
  void EnableControls();
  void Save(const std::string& AFileName);
  void ProgressUpdate(void* Sender, std::int64_t ACompleted, std::int64_t ATotal, std::int32_t ACompletedJobs,
                      std::int32_t ATotalJobs, bool ARunning, const std::string& ADescription);
  // No session: the radio buttons and the filter box go, the rest moves up.
  void RemoveSessionControls();

  TDirSession* FSession = nullptr;
  std::string FLeftSpec;
  std::string FRightSpec;
  bool FUpdating = false;
  bool FAsking = false;  // the save panel is open
  std::unique_ptr<TJobContext> FContext;
  std::unique_ptr<TVtMainThreadTimer> FPump;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// Points the general module's Save Snapshot command here.
void SnapshotDialogInstall();
