// The commands of the hex views: the hex module (THexActions) over the file
// commands, its comparison kind (THexCompareActions, answering the hex
// comparison's session class) and that kind's command store
// (THexCompareCommands), a separate set of customised keys and toolbar
// items. Handlers are bound by name: the command's name without "Action"
// followed by "Execute".
#pragma once

#include "ActnFile.h"
#include "DvSessions.h"

class THexActions : public TFileActions {
public:
  THexActions();

  // The colour scheme's hex font.
  int DisplayFontProp() const override;

protected:
  // Cut and Paste shown and enabled; the display filters and toggles that
  // do not apply to bytes removed.
  void ValidateList() override;
};

class THexCompareActions : public THexActions {
public:
  TSessionClass SessionClass() const override;
};

class THexCompareCommands : public TVtPersistentOf<THexCompareCommands, TViewCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TActionsFactory ActionsClass() const override;
};
