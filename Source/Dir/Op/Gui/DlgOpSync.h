// The synchronise dialog: the preset with its picture and description,
// "Just selection", the preview of every action grouped by kind (its
// progress, "Cancelling" or "Nothing to do!" over it), the trash box of the
// mirror presets, and "Sync". It binds TOpSyncDialogModel, which owns the
// operation; OK and Cancel act in the close query as in the other
// operation dialogs.
#pragma once

#include "DvDialogs.h"
#include "OpSync.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TUiBtnPanel;
class TUiCancelBtn;
class TUiCheckBox;
class TUiImage;
class TUiLabel;
class TUiOkBtn;
class TUiPanel;
class TUiSimpleTreeView;

class TOpSyncDialog : public TDvDialog {
public:
  TOpSyncDialog(TComponent* AOwner, TDirSession& ASession, TDirSyncPreset APreset);
  ~TOpSyncDialog() override;

  TOpSyncDialogModel& Model() const { return *FModel; }
  // Takes the selection and shows the dialog; the folders load meanwhile.
  void Run();
  // The operation completed, or the dialog was cancelled.
  TNotifyEvent OnRunCompleted;

  TUiImage* PresetImage = nullptr;
  TUiLabel* PresetLbl = nullptr;
  TUiLabel* PresetDescLbl = nullptr;
  TUiCheckBox* SelOnlyEdit = nullptr;
  TUiLabel* PreviewLbl = nullptr;
  TUiSimpleTreeView* PreviewTree = nullptr;
  TUiPanel* ProgressPanel = nullptr;
  TUiLabel* ProgressLbl = nullptr;
  TUiCheckBox* UseRecycleBinEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

private:
  void Bind();
  void FillPreview();
  void ModelChanged(void* Sender);
  void ModelCompleted(void* Sender);
  void SelOnlyClick(void* Sender);
  void UseRecycleBinClick(void* Sender);
  void FormCloseQuery(void* Sender, bool& CanClose);

  std::unique_ptr<TOpSyncDialogModel> FModel;
  bool FBinding = false;
  bool FClosed = false;
  // The groups' and leaves' texts and images the tree holds, in order.
  std::vector<std::pair<std::string, std::int32_t>> FShownPreview;
};
