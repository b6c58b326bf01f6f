// The commands of every session view (save, session settings, swap, report,
// info, parent folders, toolbar) and the store of the session-wide ones.
//
// Validation keeps what the module's session class can use: a kind's module
// answers SessionClass, and its verb and noun decide what stays.
#pragma once

#include "ActnGeneral.h"

class TSessionActions : public TDvActions {
public:
  TSessionActions();

  bool SupportsToolbar() const override;

protected:
  void ValidateList() override;
};

// The customisation of the commands of scope "Session", shared by every
// session view.
class TSessionCommands : public TVtPersistentOf<TSessionCommands, TCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TActionsFactory ActionsClass() const override;
  std::string Scope() const override { return "Session"; }
};

// The commands store's instance; CommandsManager must exist.
TSessionCommands& GetSessionCommands();
