// The column-handling dialogs. TTableColHandlingDialog edits one column's
// handling: whether it is a key column, whether it uses the default
// handling, and its own handling (type, unimportant, the text options, the
// date and numeric tolerances). TTableDefaultColHandlingDialog edits the
// rules' default handling on the same form without the key and default
// boxes, the type choice and "Unimportant" moved up into their place.
//
// Both are shown without blocking and released after their session; the
// completion gets whether the user confirmed and the result, and the caller
// writes it into the rules. The date tolerance (seconds) shows in the largest
// unit that divides it evenly: 90 as 90 seconds, 120 as 2 minutes, 86400 as
// 1 day, 0 as 0 days. Disabled fields keep their values and still return
// them.
#pragma once

#include "DvDialogs.h"
#include "TableRules.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <functional>
#include <string>

class TUiBtnPanel;
class TUiCancelBtn;
class TUiCheckBox;
class TUiComboBox;
class TUiLabel;
class TUiNumEdit;
class TUiOkBtn;
class TUiSpinEdit;

inline constexpr TVtResourceString STableColHandling{"dlgtablecolhandling.scolhandling", "Column %s Handling"};
inline constexpr TVtResourceString STableDefaultColHandling{"dlgtablecolhandling.sdefaultcolhandling",
                                                            "Default Column Handling"};

// A column's handling as the column dialog edits it.
struct TTableHandlingEx {
  bool IsKey = false;
  bool UseDefault = false;
  TTableHandling Handling;
};

// The units of the date tolerance's drop-down, in its order.
enum TTableToleranceUnit : std::uint8_t { tolSeconds, tolMinutes, tolHours, tolDays };
// Seconds in the largest unit that divides them evenly (0: 0 days).
void TableToleranceToUnit(std::int32_t Seconds, std::int32_t& Value, TTableToleranceUnit& Unit);
// Value in Unit as seconds, at most the largest 32-bit number.
std::int32_t TableToleranceSeconds(std::int32_t Value, TTableToleranceUnit Unit);

using TTableColHandlingDoneProc = std::function<void(bool, const TTableHandlingEx&)>;
using TTableDefaultColHandlingDoneProc = std::function<void(bool, const TTableHandling&)>;

class TTableColHandlingDialog : public TDvDialog {
public:
  explicit TTableColHandlingDialog(TComponent* AOwner);

  // Shows a dialog owned by AOwner titled by ColName, starting from Value;
  // Default is what "Use default" gives.
  static TTableColHandlingDialog* ShowModalAsyncEx(TComponent* AOwner, const std::string& ColName,
                                                   const TTableHandlingEx& Value, const TTableHandling& Default,
                                                   TTableColHandlingDoneProc Done);

  TTableHandling GetValue() const;
  // Without WithKey the key and default boxes go and the left column's
  // type choice and "Unimportant" move up into their place.
  void SetValue(const TTableHandling& Value, bool WithKey);
  // The stored default when "Use default" is checked.
  TTableHandlingEx GetValueEx() const;
  void SetValueEx(const TTableHandlingEx& Value, const TTableHandling& Default);
  void EnableControls();
  void SomethingChangedClick(void* Sender);
  // The fields show the stored default (either way the box went).
  void UseDefaultClick(void* Sender);

  TUiCheckBox* IsKeyEdit = nullptr;
  TUiCheckBox* UseDefaultEdit = nullptr;
  TUiLabel* AsTextLbl = nullptr;
  TUiComboBox* AsTextEdit = nullptr;
  TUiCheckBox* InsigEdit = nullptr;
  TUiLabel* StrInsigLbl = nullptr;
  TUiCheckBox* StrCaseInsigEdit = nullptr;
  TUiCheckBox* StrWSInsigEdit = nullptr;
  TUiLabel* DateTimeToleranceLbl = nullptr;
  TUiSpinEdit* DateTimeToleranceEdit = nullptr;
  TUiComboBox* DateTimeToleranceKindEdit = nullptr;
  TUiLabel* NumToleranceLbl = nullptr;
  TUiNumEdit* NumToleranceEdit = nullptr;
  TUiComboBox* NumToleranceRelativeEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

protected:
  void DoCreate() override;

private:
  TTableHandling FDefault;
};

class TTableDefaultColHandlingDialog : public TTableColHandlingDialog {
public:
  using TTableColHandlingDialog::TTableColHandlingDialog;

  static TTableDefaultColHandlingDialog* ShowModalAsyncEx(TComponent* AOwner, const TTableHandling& Value,
                                                          TTableDefaultColHandlingDoneProc Done);
};
