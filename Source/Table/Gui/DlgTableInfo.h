// The Table Compare information dialog: per sheet ("[name]" for a table
// with sheets, an empty line between sheets) the map's rows counted by
// status, one line per status present ("%d same row(s)" and the like).
#pragma once

#include "DlgInfo.h"

#include <string>

class TTableSession;

class TTableInfoDialog : public TListInfoDialog {
public:
  using TListInfoDialog::TListInfoDialog;
  void SetSession(::TSession& ASession) override;
};

// The dialog's lines for Session (read under its lock).
std::string TableInfoLines(TTableSession& Session);

// The view's information dialog class.
void TableInfoDialogShow(TComponent* AOwner, ::TSession& ASession);
