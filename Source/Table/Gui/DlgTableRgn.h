// The view's override of one side's regional settings ("Regional"): the
// regional frame whose Use system box reads "&Don't override" (checked: the
// side's override is removed), with OK and Cancel. Built in code. OK is
// disabled while a separator is a character the settings cannot keep.
// Shown asynchronously and released after its session.
#pragma once

#include "DvDialogs.h"
#include "TableFormat.h"
#include "VtStrProcs.h"

#include <functional>

class TTableRgnFrame;
class TUiBtnPanel;
class TUiCancelBtn;
class TUiOkBtn;

inline constexpr TVtResourceString STableRgnCaption{"frametablergn.srgn", "Regional"};
inline constexpr TVtResourceString STableRgnDontOverride{"frametablergn.srgnusesystem", "&Don't override"};

// (OK, the frame's value: empty for no override).
using TTableRgnModalDoneProc = std::function<void(bool, TTableRgn)>;

class TTableRgnDialog : public TDvDialog {
public:
  explicit TTableRgnDialog(TComponent* AOwner);

  // Rgn the side's override, Shown its effective regional settings.
  static TTableRgnDialog* ShowModalAsyncEx(TComponent* AOwner, const TTableRgn& Rgn, const TTableRgn& Shown,
                                           TTableRgnModalDoneProc Done);

  void FrameChange(void* Sender);

  TTableRgnFrame* Frame = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

protected:
  void DoCreate() override;
};
