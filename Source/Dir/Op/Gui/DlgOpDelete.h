// The delete dialog: the sides, the trash box (grayed for a permanent
// delete the caller asked for while the remembered setting is on, until it
// is clicked) and the warning that folders with hidden items stay.
#pragma once

#include "DlgOpBase.h"
#include "OpDelete.h"

class TOpDeleteDialog : public TOpBaseDialog {
public:
  TOpDeleteDialog(TComponent* AOwner, TDirSession& ASession, TOpDeleteOptions AOptions);

  TUiCheckBox* UseRecycleBinEdit = nullptr;
  TUiPanel* HiddenWarnRow = nullptr;

protected:
  void Bind() override;

private:
  TOpDeleteDialogModel& DeleteModel() const { return static_cast<TOpDeleteDialogModel&>(Model()); }
  void UseRecycleBinClick(void* Sender);
};
