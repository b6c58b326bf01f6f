// "Hidden Items": the items that filters hide inside the selected folders
// of an operation. On creation the selected folders are loaded completely,
// hidden items included, in a job context of the dialog's own; its
// completion fills the list (OpHiddenItemLines) in the folder colours of
// filtered rows. The dialog cannot close while it scans: a close cancels
// the scan, and its completion closes the dialog.
#pragma once

#include "DvDialogs.h"

#include <memory>
#include <string>
#include <vector>

class TJobContext;
class TOpBase;
class TUiCloseBtn;
class TUiLabel;
class TUiListBox;
class TUiPanel;

inline constexpr TVtResourceString SOpFilteredScanning{"dlgopfiltered.sscanning", "Scanning folders:"};

class TOpFilteredDialog : public TDvDialog {
public:
  TOpFilteredDialog(TComponent* AOwner, TOpBase& AOp);
  ~TOpFilteredDialog() override;

  // Shown owned by AOwner (the operation dialog), released when closed.
  static void ShowModalAsyncEx(TComponent* AOwner, TOpBase& AOp);

  bool Scanning() const { return FContext != nullptr; }
  const std::vector<std::string>& Lines() const { return FLines; }

  TUiLabel* PreviewLbl = nullptr;
  TUiListBox* ListBox = nullptr;
  TUiPanel* ProgressPanel = nullptr;  // over the list while it scans
  TUiLabel* ProgressLbl = nullptr;
  TUiCloseBtn* CloseBtn = nullptr;

  void DoCreate() override;
  void Resize() override;
  // The list follows the appearance: the folder colours of filtered rows.
  void CMStyleChanged(TLMessage& Message) override;

private:
  void ScanProgress(void* Sender, std::int64_t Done, std::int64_t Total, std::int32_t ItemsDone,
                    std::int32_t ItemsTotal, bool Running, const std::string& Description);
  void ScanCompleted(void* Sender);
  void FormCloseQuery(void* Sender, bool& CanClose);
  void ApplyColors();

  TOpBase& FOp;
  std::unique_ptr<TJobContext> FContext;  // while scanning
  std::vector<std::string> FLines;
};
