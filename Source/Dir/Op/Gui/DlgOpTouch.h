// The touch dialog: the folder-contents box, the other side's times or a
// chosen one, its default (now or the last touch) and the chosen date and
// time (month, year, calendar, time of day; month names from the format
// settings, never the process locale).
#pragma once

#include "DlgOpBase.h"
#include "OpTouch.h"

class TUiDateTimePicker;
class TUiCalendar;
class TUiComboBox;
class TUiSpinEdit;

inline constexpr TVtResourceString SOpTouchRecursive{"dlgoptouch.srecursive", "Including folder co&ntents"};
inline constexpr TVtResourceString SOpTouchUseOtherSide{"dlgoptouch.suseotherside", "&Copy timestamps from other side"};
inline constexpr TVtResourceString SOpTouchUseDateTime{"dlgoptouch.susedatetime", "Set &timestamps to -->"};
inline constexpr TVtResourceString SOpTouchDefault{"dlgoptouch.sdefault", "Default:"};
inline constexpr TVtResourceString SOpTouchDefaultNow{"dlgoptouch.sdefaultnow", "Current s&ystem time"};
inline constexpr TVtResourceString SOpTouchDefaultLast{"dlgoptouch.sdefaultlast", "L&ast touch"};

class TOpTouchDialog : public TOpBaseDialog {
public:
  TOpTouchDialog(TComponent* AOwner, TDirSession& ASession);

  TOpTouchDialogModel& TouchModel() const { return static_cast<TOpTouchDialogModel&>(Model()); }

  TUiCheckBox* RecursiveEdit = nullptr;
  TUiRadioButton* UseOtherSideEdit = nullptr;
  TUiRadioButton* UseDateTimeEdit = nullptr;
  TUiPanel* DefaultTypePanel = nullptr;
  TUiRadioButton* DefaultNowEdit = nullptr;
  TUiRadioButton* DefaultLastEdit = nullptr;
  TUiComboBox* MonthEdit = nullptr;
  TUiSpinEdit* YearEdit = nullptr;
  TUiCalendar* Calendar = nullptr;
  TUiDateTimePicker* TimeEdit = nullptr;

protected:
  void Bind() override;

private:
  void RecursiveClick(void* Sender);
  void UseOtherSideClick(void* Sender);
  void DefaultTypeClick(void* Sender);
  void MonthEditChange(void* Sender);
  void YearEditChange(void* Sender);
  void CalendarChange(void* Sender);
  void TimeEditChange(void* Sender);
};
