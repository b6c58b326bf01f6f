// The commands of the picture views: the picture module (TPixActions) over
// the file commands, its comparison kind (TPixCompareActions, answering the
// picture comparison's session class) and that kind's command store
// (TPixCompareCommands). Handlers are bound by name: the command's name
// without "Action" followed by "Execute" (the picture view's).
#pragma once

#include "ActnFile.h"
#include "DvSessions.h"

class TPixActions : public TFileActions {
public:
  TPixActions();

protected:
  // Select All shown but disabled; the item navigation, find, display
  // filters, toggles and layouts that do not apply to pictures removed.
  void ValidateList() override;
};

class TPixCompareActions : public TPixActions {
public:
  TSessionClass SessionClass() const override;
};

class TPixCompareCommands : public TVtPersistentOf<TPixCompareCommands, TViewCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TActionsFactory ActionsClass() const override;
};
