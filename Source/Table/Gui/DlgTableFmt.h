// The view's override of one side's cell format ("Type"): the cell-format
// frame without its two options, whose Detect box reads "&Don't override"
// (checked: the side's override is removed), with OK and Cancel. Built in
// code. OK is disabled while a one-character edit holds a character the
// format cannot keep. Shown asynchronously and released after its session.
#pragma once

#include "DvDialogs.h"
#include "VtCellParse.h"
#include "VtStrProcs.h"

#include <functional>

class TTableFmtFrame;
class TUiBtnPanel;
class TUiCancelBtn;
class TUiOkBtn;

inline constexpr TVtResourceString STableFmtCaption{"frametablefmt.sfmt", "Type"};
inline constexpr TVtResourceString STableFmtDontOverride{"frametablefmt.sfmtdetect", "&Don't override"};

// (OK, the frame's value: empty for no override).
using TTableFmtModalDoneProc = std::function<void(bool, TVtCellFmt)>;

class TTableFmtDialog : public TDvDialog {
public:
  explicit TTableFmtDialog(TComponent* AOwner);

  // Fmt the side's override, Shown its effective cell format.
  static TTableFmtDialog* ShowModalAsyncEx(TComponent* AOwner, const TVtCellFmt& Fmt, const TVtCellFmt& Shown,
                                           TTableFmtModalDoneProc Done);

  void FrameChange(void* Sender);

  TTableFmtFrame* Frame = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

protected:
  void DoCreate() override;
};
