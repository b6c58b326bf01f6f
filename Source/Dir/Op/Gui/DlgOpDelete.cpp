/*
 * Adds the recycle bin box and the hidden items warning to the base dialog. The model holds the
 * box's state; a click is reported to it and a Rebind shows the outcome.
 */
#include "DlgOpDelete.h"

#include "UiButtons.h"
#include "UiEdits.h"
#include "UiPanels.h"

TOpDeleteDialog::TOpDeleteDialog(TComponent* AOwner, TDirSession& ASession, TOpDeleteOptions AOptions)
    : TOpBaseDialog(AOwner, std::make_unique<TOpDeleteDialogModel>(AOwner, ASession, AOptions))
{
  SetCaption(TOpDeleteDialogModel::Caption());
  ActionDescLbl->SetCaption(TOpDeleteDialogModel::ActionText());
  OkBtn->SetCaption(TOpDeleteDialogModel::OkCaption());
  TUiPanel* row = AddActionRow(24);
  UseRecycleBinEdit = new TUiCheckBox(this);
  UseRecycleBinEdit->SetName("UseRecycleBinEdit");
  UseRecycleBinEdit->SetParent(row);
  UseRecycleBinEdit->SetBounds(72, 0, 300, 19);
  UseRecycleBinEdit->SetCaption(TOpDeleteDialogModel::UseRecycleBinCaption());
  UseRecycleBinEdit->OnClick = VtMethod<&TOpDeleteDialog::UseRecycleBinClick>(this);
  HiddenWarnRow = AddActionWarning(TOpDeleteDialogModel::WarnText());
  Rebind();
}

void TOpDeleteDialog::Bind()
{
  TOpBaseDialog::Bind();
  if (!UseRecycleBinEdit) return;
  const TOpDlgTriStateBox& box = DeleteModel().UseRecycleBinEdit();
  UseRecycleBinEdit->SetAllowGrayed(box.AllowGrayed);
  UseRecycleBinEdit->SetEnabled(box.Enabled);
  UseRecycleBinEdit->SetVisible(box.Visible);
  // Set without a click: the handler is for the user's.
  const TNotifyEvent click = UseRecycleBinEdit->OnClick;
  // The handler must be put back after SetState, or the user's later clicks would no longer reach
  // the model.
  UseRecycleBinEdit->OnClick = {};
  // Grayed wins over Checked: a box with both set is shown grayed.
  UseRecycleBinEdit->SetState(box.Grayed ? cbGrayed : box.Checked ? cbChecked : cbUnchecked);
  UseRecycleBinEdit->OnClick = click;
  HiddenWarnRow->SetVisible(DeleteModel().WarnVisible());
}

// The box's new state isn't passed on: the model works out its own, and Rebind sets the control to
// that, whatever the click did to it.
void TOpDeleteDialog::UseRecycleBinClick(void*)
{
  if (Binding()) return;
  DeleteModel().UseRecycleBinClick();
  Rebind();
}
