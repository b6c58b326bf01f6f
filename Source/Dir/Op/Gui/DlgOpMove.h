// The move dialog (to the other side, with the direction a command gives)
// and the exchange dialog (both sides swapped).
#pragma once

#include "DlgOpBase.h"
#include "OpMove.h"

class TOpMoveDialog : public TOpBaseDialog {
public:
  TOpMoveDialog(TComponent* AOwner, TDirSession& ASession, TOpMoveDirection ADirection);

  // "Folders with hidden items will not be moved.", while hidden items are
  // not included.
  TUiPanel* HiddenWarnRow = nullptr;

protected:
  void Bind() override;
};

class TOpMoveBothDialog : public TOpBaseDialog {
public:
  TOpMoveBothDialog(TComponent* AOwner, TDirSession& ASession);
};
