// "Name Filter Preset": the name and the mask of a name-filter preset (the
// name may be empty, OK needs a mask), with a line naming where the preset
// list is managed unless HideLink. Shown asynchronously and released after
// it closes; Done gets OK and the two texts, also when cancelled. The
// windowed start-up installs it as the settings window's preset editor
// (DirInstallFilterPresetEditor).
// Main thread only.
#pragma once

#include "DvDialogs.h"

#include <functional>
#include <string>

class TUiBtnPanel;
class TUiCancelBtn;
class TUiEdit;
class TUiLabel;
class TUiLinkLabel;
class TUiOkBtn;

inline constexpr TVtResourceString SDirNameFilterPresetCaption{"dlgdirnamefilterpreset.scaption", "Name Filter Preset"};

class TDirNameFilterPresetDialog : public TDvDialog {
public:
  using TDone = std::function<void(bool Ok, const std::string& Name, const std::string& Mask)>;
  explicit TDirNameFilterPresetDialog(TComponent* AOwner);

  static TDirNameFilterPresetDialog* ShowModalAsyncEx(TComponent* AOwner, const std::string& Name,
                                                      const std::string& Mask, bool HideLink, TDone Done);

  TUiLabel* NameLbl = nullptr;
  TUiEdit* NameEdit = nullptr;
  TUiLabel* MaskLbl = nullptr;
  TUiEdit* MaskEdit = nullptr;
  TUiLinkLabel* LinkLbl = nullptr;  // nullptr once hidden
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  void EnableControls();
  void SomethingChangedClick(void* Sender);
  // The link opens the settings window on the presets (the dialog stays).
  void LinkClick(void* Sender, const std::string& URL, bool& Handled);

protected:
  void DoShow() override;
};

// Makes the dialog the settings window's editor of the presets.
void DirInstallFilterPresetEditor();
