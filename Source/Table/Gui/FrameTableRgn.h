// The editor of a table's regional settings (TTableRgnFrame): Use system, or
// the decimal and thousands separators, the date order and the date
// separator. Shared by the format editor's Regional page and the view's
// regional override dialog. A separator beyond U+FFFF is refused as in the
// cell-format frame (IsValid false, the red hint). Main thread only.
#pragma once

#include "TableFormat.h"
#include "UiForms.h"
#include "VtStrProcs.h"

class TUiCheckBox;
class TUiComboBox;
class TUiEdit;
class TUiLabel;

inline constexpr TVtResourceString STableRgnUseSystem{"frametablergn.susesystem", "Use s&ystem"};
inline constexpr TVtResourceString STableRgnDecimal{"frametablergn.sdecimalseparator", "De&cimal separator:"};
inline constexpr TVtResourceString STableRgnThousand{"frametablergn.sthousandseparator", "&Thousands separator:"};
inline constexpr TVtResourceString STableRgnDateOrder{"frametablergn.sdateorder", "Date &order:"};
inline constexpr TVtResourceString STableRgnDateSeparator{"frametablergn.sdateseparator", "Date &separator:"};
inline constexpr TVtResourceString STableDateMonthDayYear{"frametablergn.sdatemonthdayyear", "MDY"};
inline constexpr TVtResourceString STableDateDayMonthYear{"frametablergn.sdatedaymonthyear", "DMY"};
inline constexpr TVtResourceString STableDateYearMonthDay{"frametablergn.sdateyearmonthday", "YMD"};

class TTableRgnFrame : public TUiFrame {
public:
  explicit TTableRgnFrame(TComponent* AOwner);

  // Use system is checked when Rgn is empty, and the controls then show
  // Shown.
  void Init(const TTableRgn& Rgn, const TTableRgn& Shown);
  // Empty with Use system; else the controls' values (a blank separator
  // makes the value empty once the receiver fixes it up).
  TTableRgn GetValue() const;
  // The separators in use are characters the settings can keep.
  bool IsValid() const;
  void EnableControls();
  void SomethingChangedClick(void* Sender);

  // Set by the host.
  TNotifyEvent OnChange;

  TUiCheckBox* UseSystemEdit = nullptr;
  TUiLabel* DecimalSeparatorLbl = nullptr;
  TUiEdit* DecimalSeparatorEdit = nullptr;
  TUiLabel* ThousandSeparatorLbl = nullptr;
  TUiEdit* ThousandSeparatorEdit = nullptr;
  TUiLabel* DateOrderLbl = nullptr;
  TUiComboBox* DateOrderEdit = nullptr;
  TUiLabel* DateSeparatorLbl = nullptr;
  TUiEdit* DateSeparatorEdit = nullptr;
  TUiLabel* CharHintLbl = nullptr;

protected:
  void Resize() override;

private:
  bool FIniting = false;
};
