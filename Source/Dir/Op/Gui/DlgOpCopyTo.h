// The copy-to-folder and move-to-folder dialogs: the destination (a spec
// bar with the proposed folders and the recent destinations, browsing for a
// folder), the folder-structure choice when some selected row lies below
// the top level, and, for a move, the warning that folders with hidden
// items stay. OK looks the destination up and asks before creating it.
#pragma once

#include "DlgOpBase.h"
#include "OpCopyTo.h"
#include "UiSpecCtrls.h"

#include <array>

class TOpCopyToDialog : public TOpBaseDialog {
public:
  TOpCopyToDialog(TComponent* AOwner, TDirSession& ASession);

  TUiSpecComboBar* DirEdit = nullptr;
  TUiPanel* DirStructurePanel = nullptr;
  TUiLabel* DirStructureLbl = nullptr;
  std::array<TUiRadioButton*, 3> DirStructureEdits{};  // keep relative, keep base, flatten

protected:
  explicit TOpCopyToDialog(TComponent* AOwner, std::unique_ptr<TOpCopyToDialogModel> AModel);
  void Bind() override;
  bool CloseWithOk() override;
  TOpCopyToDialogModel& CopyToModel() const { return static_cast<TOpCopyToDialogModel&>(Model()); }

private:
  void DirEditChange(void* Sender);
  void DirBrowse(void* Sender, const std::string& ASpec, TUiSpecKind AKind, const TVtBrowseModalDoneProc& ADone);
  void DirStructureClick(void* Sender);
};

class TOpMoveToDialog : public TOpCopyToDialog {
public:
  TOpMoveToDialog(TComponent* AOwner, TDirSession& ASession);

  TUiPanel* HiddenWarnRow = nullptr;

protected:
  void Bind() override;
};
