// The home view's commands: the general ones plus find and the three
// panel commands; no toolbar.
#pragma once

#include "ActnGeneral.h"

class THomeActions : public TDvActions {
public:
  THomeActions();
};

// The home view's own commands (those without a scope).
class THomeCommands : public TVtPersistentOf<THomeCommands, TViewCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TActionsFactory ActionsClass() const override;
  std::string ClassTitle() const override;
  int ImageIndex() const override;
};
