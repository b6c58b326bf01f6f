// The hex view's Layout dialog: bytes per group, groups per row (editable
// only while "Fit to window" is off) and the context count. Shown
// asynchronously and released after its session; its completion procedure
// gets (OK, the values as the fields hold them).
#pragma once

#include "DvDialogs.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <functional>

class TUiBtnPanel;
class TUiCancelBtn;
class TUiCheckBox;
class TUiLabel;
class TUiOkBtn;
class TUiSpinEdit;

inline constexpr TVtResourceString SHexLayout{"dlghexlayout.slayout", "Layout"};
inline constexpr TVtResourceString SHexLayoutGroupByteCount{"dlghexlayout.sgroupbytecount", "Bytes per group:"};
inline constexpr TVtResourceString SHexLayoutGroupCount{"dlghexlayout.sgroupcount", "Groups per item:"};
inline constexpr TVtResourceString SHexLayoutDetect{"dlghexlayout.sdetect", "Fit to window"};
inline constexpr TVtResourceString SHexLayoutContextCount{"dlghexlayout.scontextcount", "Context count:"};

// The values the dialog edits.
struct THexLayoutEx {
  std::int32_t ContextCount = 16;
  std::int32_t GroupByteCount = 8;
  std::int32_t GroupCount = 1;
  bool GroupCountDetect = true;
  friend bool operator==(const THexLayoutEx&, const THexLayoutEx&) = default;
};

using THexLayoutModalDoneProc = std::function<void(bool, const THexLayoutEx&)>;

class THexLayoutDialog : public TDvDialog {
public:
  explicit THexLayoutDialog(TComponent* AOwner);

  static void ShowModalAsyncEx(TComponent* AOwner, const THexLayoutEx& ALayout, THexLayoutModalDoneProc ADone);

  THexLayoutEx Layout() const;

  TUiLabel* GroupByteCountLbl = nullptr;
  TUiSpinEdit* GroupByteCountEdit = nullptr;
  TUiLabel* GroupCountLbl = nullptr;
  TUiSpinEdit* GroupCountEdit = nullptr;
  TUiCheckBox* GroupCountDetectEdit = nullptr;
  TUiLabel* ContextCountLbl = nullptr;
  TUiSpinEdit* ContextCountEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  void SomethingChangedClick(void* Sender);

protected:
  void DoCreate() override;
  void DoShow() override;
};
