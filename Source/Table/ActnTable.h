// The commands of the table views: the table module (TTableActions) over
// the file commands, its comparison kind (TTableCompareActions, answering the
// table comparison's session class) and that kind's command store
// (TTableCompareCommands), a separate set of customised keys and toolbar
// items. Handlers are bound by name: the command's name without "Action"
// followed by "Execute".
#pragma once

#include "ActnFile.h"
#include "DvSessions.h"

class TTableActions : public TFileActions {
public:
  TTableActions();

  // While an Align With mark is set only the Edit commands stay in the menus.
  bool DisjointHide(const TUiAction& Action) const override;
  // The colour scheme's table display font.
  int DisplayFontProp() const override;
  // Every submenu but Edit stays although none of its items shows.
  bool MenuDynVisible(std::string_view Name) const override;

protected:
  // Cut and Paste shown and enabled.
  void ValidateList() override;
};

class TTableCompareActions : public TTableActions {
public:
  TSessionClass SessionClass() const override;
};

class TTableCompareCommands : public TVtPersistentOf<TTableCompareCommands, TViewCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TActionsFactory ActionsClass() const override;
};
