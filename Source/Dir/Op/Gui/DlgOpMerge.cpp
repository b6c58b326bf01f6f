#include "DlgOpMerge.h"

#include "UiButtons.h"
#include "UiEdits.h"
#include "UiPanels.h"

TOpMergeDialog::TOpMergeDialog(TComponent* AOwner, TDirSession& ASession)
    : TOpBaseDialog(AOwner, std::make_unique<TOpMergeDialogModel>(ASession, AOwner))
{
  SetCaption(TOpMergeDialogModel::Caption());
  ActionDescLbl->SetCaption(TOpMergeDialogModel::ActionText());
  OkBtn->SetCaption(TOpMergeDialogModel::OkCaption());
  TUiPanel* summary = AddActionRow(48);
  SummaryLbl = new TUiLabel(this);
  SummaryLbl->SetName("SummaryLbl");
  SummaryLbl->SetParent(summary);
  SummaryLbl->SetAutoSize(false);
  SummaryLbl->SetWordWrap(true);
  SummaryLbl->SetShowAccelChar(false);
  SummaryLbl->SetBounds(72, 0, 360, 46);
  TUiPanel* force = AddActionRow(24);
  ForceEdit = new TUiCheckBox(this);
  ForceEdit->SetName("ForceEdit");
  ForceEdit->SetParent(force);
  ForceEdit->SetBounds(72, 0, 360, 19);
  ForceEdit->SetCaption(TOpMergeDialogModel::ForceCaption());
  ForceEdit->OnClick = VtMethod<&TOpMergeDialog::ForceClick>(this);
  Rebind();
}

void TOpMergeDialog::Bind()
{
  TOpBaseDialog::Bind();
  if (!ForceEdit) return;
  SummaryLbl->SetCaption(MergeModel().SummaryText());
  ForceEdit->SetEnabled(MergeModel().ForceEdit().Enabled);
  ForceEdit->SetChecked2(MergeModel().ForceEdit().Checked);
}

void TOpMergeDialog::ForceClick(void*)
{
  if (Binding()) return;
  MergeModel().ForceClick(ForceEdit->Checked());
  Rebind();
}
