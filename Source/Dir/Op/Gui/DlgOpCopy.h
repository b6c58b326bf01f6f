// The copy dialogs: to the other side (TOpCopyDialog, with the direction a
// copy-to-left or copy-to-right command gives) and to the output of a
// folder merge (TOpCopyToOutputDialog, with the center side).
#pragma once

#include "DlgOpBase.h"
#include "OpCopy.h"

class TOpCopyDialog : public TOpBaseDialog {
public:
  TOpCopyDialog(TComponent* AOwner, TDirSession& ASession, TOpCopyDirection ADirection);

protected:
  explicit TOpCopyDialog(TComponent* AOwner, std::unique_ptr<TOpCopyDialogModel> AModel);
};

class TOpCopyToOutputDialog : public TOpCopyDialog {
public:
  TOpCopyToOutputDialog(TComponent* AOwner, TDirSession& ASession);
};
