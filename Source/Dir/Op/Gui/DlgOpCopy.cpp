/*
 * The copy dialogs differ in the model they create; the shared constructor takes the caption and
 * action text from it.
 */
#include "DlgOpCopy.h"

#include "UiEdits.h"

TOpCopyDialog::TOpCopyDialog(TComponent* AOwner, TDirSession& ASession, TOpCopyDirection ADirection)
    : TOpCopyDialog(AOwner, std::make_unique<TOpCopyDialogModel>(ASession, ADirection, AOwner))
{
}

TOpCopyDialog::TOpCopyDialog(TComponent* AOwner, std::unique_ptr<TOpCopyDialogModel> AModel)
    : TOpBaseDialog(AOwner, std::move(AModel))
{
  // AModel has been moved into the base, so the model is read back through Model().
  const auto& model = static_cast<const TOpCopyDialogModel&>(Model());
  SetCaption(model.Caption());
  ActionDescLbl->SetCaption(model.ActionText());
}

TOpCopyToOutputDialog::TOpCopyToOutputDialog(TComponent* AOwner, TDirSession& ASession)
    : TOpCopyDialog(AOwner, std::make_unique<TOpCopyToOutputDialogModel>(ASession, AOwner))
{
}
