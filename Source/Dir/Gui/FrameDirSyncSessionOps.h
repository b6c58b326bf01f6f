// The "Sync" page of a Folder Sync session: the operation of each sync
// status the user sees (newer, added, different, same) with a preset
// shortcut. The preset list shows the first preset the six lists match, or
// an extra first item "Custom" while they match none; picking a preset sets
// the six lists. Each list offers only the operations that can apply to its
// status (nothing can be copied from, or deleted on, the side a file was not
// added on). The deleted statuses and the sync memory are neither shown nor
// changed: Apply writes only the six shown operations. The sync view opens
// its Rules command on this page.
// Main thread only.
#pragma once

#include "DirSyncRules.h"
#include "DlgSession.h"

#include <array>
#include <optional>

class TUiComboBox;
class TUiImage;
class TUiLabel;

inline constexpr TVtResourceString SDirSyncOpsCaption{"framedirsyncsessionops.scaption", "Sync"};

// The statuses the page shows, in its row order.
inline constexpr std::array<TDirSyncStatus, 6> DirSyncOpsShownStatuses{dssLeftNewer, dssRightNewer, dssLeftAdded,
                                                                       dssRightAdded, dssDiff,       dssSame};

// Whether Op can apply to a row of Status: no copy from or delete on the
// side the row is missing on.
bool DirSyncOpOffered(TDirSyncStatus Status, TDirSyncOp Op);

class TDirSyncSessionOpsFrame : public TSettingsFrameOf<TDirSyncSessionOpsFrame, TSessionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TDirSyncSessionOpsFrame(TComponent* AOwner);
  bool SupportsDummy() override { return true; }

  TUiLabel* PresetLbl = nullptr;
  TUiComboBox* PresetEdit = nullptr;
  TUiImage* LeftNewerImage = nullptr;
  TUiLabel* LeftNewerLbl = nullptr;
  TUiComboBox* LeftNewerEdit = nullptr;
  TUiImage* RightNewerImage = nullptr;
  TUiLabel* RightNewerLbl = nullptr;
  TUiComboBox* RightNewerEdit = nullptr;
  TUiImage* LeftAddedImage = nullptr;
  TUiLabel* LeftAddedLbl = nullptr;
  TUiComboBox* LeftAddedEdit = nullptr;
  TUiImage* RightAddedImage = nullptr;
  TUiLabel* RightAddedLbl = nullptr;
  TUiComboBox* RightAddedEdit = nullptr;
  TUiImage* DiffImage = nullptr;
  TUiLabel* DiffLbl = nullptr;
  TUiComboBox* DiffEdit = nullptr;
  TUiImage* SameImage = nullptr;
  TUiLabel* SameLbl = nullptr;
  TUiComboBox* SameEdit = nullptr;

  // The list of each shown status (nullptr for the deleted ones).
  std::array<TUiComboBox*, DirSyncStatusCount> StatusEdits{};
  // The lists match no preset and PresetEdit starts with "Custom".
  bool PresetCustom = false;

  void Init() override;
  void Apply() override;
  void Resize() override;

  void PresetEditChange(void* Sender);
  void PresetEditGetImageIndex(void* Sender, int Index, TImageIndex& Image);
  void StatusEditChange(void* Sender);
  // The operation of Status's selected item; with none selected (a stored
  // operation the list does not offer), the one Init loaded, so that Apply
  // keeps it.
  TDirSyncOp GetOp(TDirSyncStatus Status) const;
  // Selects the item of Status's list that carries Op (none when the list
  // does not offer it).
  void SetOp(TDirSyncStatus Status, TDirSyncOp Op);
  // The preset list after the six lists: "Custom" shown or removed, the
  // match (or "Custom") selected.
  void PresetChanged();
  // The preset PresetEdit shows; none for "Custom".
  std::optional<TDirSyncPreset> ShownPreset() const;

private:
  TDirSyncRules* Rules() const;
  TDirSyncOps FLoaded = DirSyncPresetOps[spUpdateBoth];
};
