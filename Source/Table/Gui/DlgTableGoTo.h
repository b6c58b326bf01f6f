// The table view's small dialogs. Go To: a row number and a column (typed
// and shown as letters), the side whose numbers they are and, when that
// side's content has sheets, the sheet; its completion gets (OK, the side,
// the row number, the column number, the sheet number from 1). Resize
// Column: a width in pixels, never below 15, or Detect to follow the
// column's detected width; its completion gets (OK, Detect, the width).
// Both are shown asynchronously and released after their session.
#pragma once

#include "DvDialogs.h"
#include "DvFileSessionHelpers.h"
#include "VtStrProcs.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TTableSession;
class TUiBtnPanel;
class TUiCancelBtn;
class TUiCheckBox;
class TUiComboBox;
class TUiLabel;
class TUiNumEdit;
class TUiOkBtn;
class TUiRadioButton;
class TUiSpinEdit;

inline constexpr TVtResourceString STableGoTo{"dlgtablegoto.sgoto", "Go To"};
inline constexpr TVtResourceString STableGoToItem{"dlgtablegoto.sitem", "Ro&w:"};
inline constexpr TVtResourceString STableGoToCol{"dlgtablegoto.scol", "Col&umn:"};
inline constexpr TVtResourceString STableGoToSide{"dlgtablegoto.sside", "Side:"};
inline constexpr TVtResourceString STableGoToLeft{"dlgtablegoto.sleft", "&Left"};
inline constexpr TVtResourceString STableGoToRight{"dlgtablegoto.sright", "&Right"};
inline constexpr TVtResourceString STableGoToSheet{"dlgtablegoto.ssheet", "&Sheet:"};
inline constexpr TVtResourceString STableColResize{"dlgtablecolresize.scaption", "Resize Column"};
inline constexpr TVtResourceString STableColResizeDetect{"dlgtablecolresize.sdetect", "&Detect"};
inline constexpr TVtResourceString STableColResizeWidth{"dlgtablecolresize.swidth", "&Width in pixels:"};

// (OK, side, row number, column number, sheet number).
using TTableGoToDoneProc = std::function<void(bool, TFile2Side, int, int, int)>;

class TTableGoToDialog : public TDvDialog {
public:
  explicit TTableGoToDialog(TComponent* AOwner);

  // Shows a dialog owned by AOwner for Side, filled from Cell (display
  // indexes of Sheet) of Session, read under the session lock.
  static TTableGoToDialog* ShowModalAsyncEx(TComponent* AOwner, TTableSession& Session, TFile2Side Side,
                                            std::int32_t Sheet, const TVtInteger2Pos& Cell, TTableGoToDoneProc Done);

  // The chosen side's sheet names into the list, the selection kept while
  // it stays valid; the sheet choice only for a side with sheets.
  void SideClick(void* Sender);

  TUiLabel* ItemLbl = nullptr;
  TUiNumEdit* ItemEdit = nullptr;
  TUiLabel* ColLbl = nullptr;
  TUiNumEdit* ColEdit = nullptr;
  TUiLabel* SideLbl = nullptr;
  TUiRadioButton* LeftSideEdit = nullptr;
  TUiRadioButton* RightSideEdit = nullptr;
  TUiLabel* SheetLbl = nullptr;
  TUiComboBox* SheetEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;
  // Per side the names of its content's sheets.
  std::array<std::vector<std::string>, 2> SheetNames;

protected:
  void DoCreate() override;
};

// (OK, Detect, width).
using TTableColResizeDoneProc = std::function<void(bool, bool, int)>;

class TTableColResizeDialog : public TDvDialog {
public:
  explicit TTableColResizeDialog(TComponent* AOwner);

  static TTableColResizeDialog* ShowModalAsyncEx(TComponent* AOwner, bool Detect, int Width,
                                                 TTableColResizeDoneProc Done);
  // The width is edited only while Detect is off.
  void DetectClick(void* Sender);

  TUiCheckBox* DetectEdit = nullptr;
  TUiLabel* WidthLbl = nullptr;
  TUiSpinEdit* WidthEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

protected:
  void DoCreate() override;
};
