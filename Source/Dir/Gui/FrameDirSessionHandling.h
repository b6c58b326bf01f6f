// The "Handling" page of a folder session: background scanning and expanding
// on load, how archives appear, touching uploads, following symbolic links
// and the automatic refresh (shown in seconds, or in minutes when it is a
// whole number of them). The merge view's subclass changes only the help
// keyword; the sync view has a handling page of its own.
// Main thread only.
#pragma once

#include "DlgSession.h"

#include <cstdint>

class TDirRules;
class TUiBevel;
class TUiCheckBox;
class TUiComboBox;
class TUiLabel;
class TUiSpinEdit;

inline constexpr TVtResourceString SDirSessionHandlingCaption{"framedirsessionhandling.scaption", "Handling"};

// A refresh interval of Seconds as the page shows it: the number and whether
// it is in minutes (a whole number of minutes, 0 included).
struct TDirRefreshShown {
  std::int32_t Number = 0;
  bool Minutes = true;
};
TDirRefreshShown DirRefreshShown(std::int32_t Seconds);

class TDirSessionHandlingFrame : public TSettingsFrameOf<TDirSessionHandlingFrame, TSessionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TDirSessionHandlingFrame(TComponent* AOwner);
  bool SupportsDummy() override { return true; }

  TUiLabel* DirHandlingLbl = nullptr;
  TUiCheckBox* AutoBuildEdit = nullptr;
  TUiCheckBox* AutoBuildTopOrphansEdit = nullptr;
  TUiCheckBox* ExpandAllOnLoadEdit = nullptr;
  TUiCheckBox* ExpandDiffsOnLoadEdit = nullptr;
  TUiLabel* ArchiveHandlingLbl = nullptr;
  TUiComboBox* ArchiveHandlingEdit = nullptr;
  TUiBevel* FileHandlingBevel = nullptr;
  TUiLabel* FileHandlingLbl = nullptr;
  TUiCheckBox* TouchLocalOnUploadEdit = nullptr;
  TUiCheckBox* FollowSymLinksEdit = nullptr;
  TUiLabel* RefreshLbl = nullptr;
  TUiSpinEdit* RefreshIntervalEdit = nullptr;
  TUiComboBox* RefreshGranularityEdit = nullptr;

  void Init() override;
  void Apply() override;
  void EnableControls() override;
  // The archive handling differs from the rules'.
  bool DirConfirmCancelOps() override;
  void Resize() override;
  // Both drop-down lists take their widest item again.
  void ChangeScale(int M, int D) override;

private:
  TDirRules* Rules() const;
};

class TDirMergeSessionHandlingFrame
    : public TSettingsFrameOf<TDirMergeSessionHandlingFrame, TDirSessionHandlingFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TDirMergeSessionHandlingFrame(TComponent* AOwner);
};
