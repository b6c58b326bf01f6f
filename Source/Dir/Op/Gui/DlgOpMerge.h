// The folder merge dialog: the sides with the center, the summary of what
// the merge will do (the loading's progress until the folders are loaded),
// a line per kind of action, its row as tall as its lines (at least three),
// and the box that forces output files to be written.
#pragma once

#include "DlgOpBase.h"
#include "OpMerge.h"

class TOpMergeDialog : public TOpBaseDialog {
public:
  TOpMergeDialog(TComponent* AOwner, TDirSession& ASession);

  TUiLabel* SummaryLbl = nullptr;
  TUiCheckBox* ForceEdit = nullptr;

protected:
  void Bind() override;

private:
  TOpMergeDialogModel& MergeModel() const { return static_cast<TOpMergeDialogModel&>(Model()); }
  void ForceClick(void* Sender);

  TUiPanel* FSummaryRow = nullptr;
};
