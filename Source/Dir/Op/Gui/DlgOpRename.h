// The rename dialog: the sides, DOS-compatible mask or regular expression,
// the old and new masks. An expression that does not compile shows the
// reason under the masks and keeps OK disabled.
#pragma once

#include "DlgOpBase.h"
#include "OpRename.h"

class TUiEdit;

class TOpRenameDialog : public TOpBaseDialog {
public:
  // APresetName: the new name, given already (the operation runs at once).
  TOpRenameDialog(TComponent* AOwner, TDirSession& ASession, const std::string& APresetName = {});

  TUiRadioButton* IsDOSEdit = nullptr;
  TUiRadioButton* IsRegExpEdit = nullptr;
  TUiLabel* OldMaskLbl = nullptr;
  TUiEdit* OldMaskEdit = nullptr;
  TUiLabel* NewMaskLbl = nullptr;
  TUiEdit* NewMaskEdit = nullptr;
  TUiLabel* ErrorLbl = nullptr;  // why the expression does not compile

protected:
  void Bind() override;

private:
  TOpRenameDialogModel& RenameModel() const { return static_cast<TOpRenameDialogModel&>(Model()); }
  void IsRegExpClick(void* Sender);
  void MaskEditChange(void* Sender);
  // The reason the old mask does not compile; empty when it does or is not
  // an expression.
  std::string ExpressionError() const;
};
