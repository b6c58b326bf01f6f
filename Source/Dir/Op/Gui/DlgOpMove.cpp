/*
 * Builds the move and exchange dialogs on the shared operation dialog, with captions taken from
 * their models; the move dialog also refreshes a warning row on each bind.
 */
#include "DlgOpMove.h"

#include "UiEdits.h"
#include "UiPanels.h"

TOpMoveDialog::TOpMoveDialog(TComponent* AOwner, TDirSession& ASession, TOpMoveDirection ADirection)
    : TOpBaseDialog(AOwner, std::make_unique<TOpMoveDialogModel>(AOwner, ASession, ADirection))
{
  const auto& model = static_cast<const TOpMoveDialogModel&>(Model());
  SetCaption(model.Caption());
  ActionDescLbl->SetCaption(model.ActionText());
  // The row must exist before Rebind, which then sets its visibility from the model.
  HiddenWarnRow = AddActionWarning(model.HiddenWarnText());
  Rebind();
}

void TOpMoveDialog::Bind()
{
  TOpBaseDialog::Bind();
  // The row is still null if a bind comes before the constructor has added it.
  if (HiddenWarnRow) HiddenWarnRow->SetVisible(static_cast<const TOpMoveDialogModel&>(Model()).HiddenWarnVisible());
}

TOpMoveBothDialog::TOpMoveBothDialog(TComponent* AOwner, TDirSession& ASession)
    : TOpBaseDialog(AOwner, std::make_unique<TOpMoveBothDialogModel>(AOwner, ASession))
{
  const auto& model = static_cast<const TOpMoveBothDialogModel&>(Model());
  SetCaption(model.Caption());
  ActionDescLbl->SetCaption(model.ActionText());
}
