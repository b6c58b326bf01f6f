// The row-alignment dialogs of table comparisons, built in code:
// TTableAlignDefDialog ("Row Alignment") edits one sheet's definition and
// whether the sheet uses the rules' default one (opened from the sheet-tab
// menu); TTableDefaultAlignDefDialog ("Default Row Alignment") edits the
// default definition without that box (opened from the Rows page). Both
// are shown without blocking and released after their session; the
// completion gets whether the user confirmed and the result, and the
// caller writes it.
// Main thread only.
#pragma once

#include "DvDialogs.h"
#include "DvLineSession.h"
#include "VtStrProcs.h"

#include <functional>

class TLineAlignDefFrame;
class TUiBtnPanel;
class TUiCancelBtn;
class TUiCheckBox;
class TUiOkBtn;

inline constexpr TVtResourceString SAlignDef{"frametablesessionrows.saligndef", "Row Alignment"};
inline constexpr TVtResourceString SDefaultAlignDef{"frametablesessionrows.sdefaultaligndef",
                                                    "Default Row Alignment"};
inline constexpr TVtResourceString SAlignDefUseDefault{"frametablesessionrows.saligndefusedefault", "Use &default"};

// The height that shows every control of the alignment frame.
inline constexpr int TableAlignDefFrameHeight = 196;

// (confirmed, "Use default" checked, the definition shown).
using TTableAlignDefDoneProc = std::function<void(bool, bool, const TLineAlignDef&)>;
using TTableDefaultAlignDefDoneProc = std::function<void(bool, const TLineAlignDef&)>;

class TTableAlignDefDialog : public TDvDialog {
public:
  explicit TTableAlignDefDialog(TComponent* AOwner) : TTableAlignDefDialog(AOwner, true) {}

  // A dialog owned by AOwner, freed after its session.
  static TTableAlignDefDialog* ShowModalAsyncEx(TComponent* AOwner, bool UseDefault, const TLineAlignDef& Def,
                                                TTableAlignDefDoneProc Done);

  TUiCheckBox* UseDefaultEdit = nullptr;  // nullptr in the default dialog
  TLineAlignDefFrame* Frame = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  void UseDefaultClick(void* Sender);

protected:
  TTableAlignDefDialog(TComponent* AOwner, bool WithUseDefault);
};

class TTableDefaultAlignDefDialog : public TTableAlignDefDialog {
public:
  explicit TTableDefaultAlignDefDialog(TComponent* AOwner) : TTableAlignDefDialog(AOwner, false) {}

  static TTableDefaultAlignDefDialog* ShowModalAsyncEx(TComponent* AOwner, const TLineAlignDef& Def,
                                                       TTableDefaultAlignDefDoneProc Done);
};
