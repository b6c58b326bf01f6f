// The "Handling" page of a Folder Sync session, in place of the folder
// handling page: whether empty folders are synced, subfolders expanded on
// load, archives synced as folders; deletions to the trash, touching
// uploads, following symbolic links; and the automatic refresh in whole
// minutes (a stored interval that is no whole number of minutes shows, and
// is written back, as 1 minute). Changing the archive handling asks for the
// running operations to be cancelled first.
// Main thread only.
#pragma once

#include "DlgSession.h"

#include <cstdint>

class TDirSyncRules;
class TUiBevel;
class TUiCheckBox;
class TUiLabel;
class TUiSpinEdit;

inline constexpr TVtResourceString SDirSyncHandlingCaption{"framedirsyncsessionhandling.scaption", "Handling"};

// The minutes the page shows for a refresh interval of Seconds: the whole
// number of minutes (0 included), else 1.
std::int32_t DirSyncRefreshMinutes(std::int32_t Seconds);

class TDirSyncSessionHandlingFrame : public TSettingsFrameOf<TDirSyncSessionHandlingFrame, TSessionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TDirSyncSessionHandlingFrame(TComponent* AOwner);
  bool SupportsDummy() override { return true; }

  TUiLabel* DirHandlingLbl = nullptr;
  TUiCheckBox* SyncEmptyFoldersEdit = nullptr;
  TUiCheckBox* ExpandAllOnLoadEdit = nullptr;
  TUiCheckBox* ArchiveAsFolderEdit = nullptr;
  TUiBevel* FileHandlingBevel = nullptr;
  TUiLabel* FileHandlingLbl = nullptr;
  TUiCheckBox* UseRecycleBinEdit = nullptr;
  TUiCheckBox* TouchLocalOnUploadEdit = nullptr;
  TUiCheckBox* FollowSymLinksEdit = nullptr;
  TUiBevel* RefreshBevel = nullptr;
  TUiLabel* RefreshLbl = nullptr;
  TUiSpinEdit* RefreshIntervalEdit = nullptr;
  TUiLabel* RefreshMinutesLbl = nullptr;

  void Init() override;
  void Apply() override;
  // The archive box differs from the rules' ArchiveAsFolder.
  bool DirConfirmCancelOps() override;
  void Resize() override;

private:
  TDirSyncRules* Rules() const;
};
