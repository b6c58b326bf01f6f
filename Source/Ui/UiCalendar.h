// A drawn month page: a header row of one-letter day names and 7 x 6 day
// cells (column 0 is Sunday), the chosen day highlighted. Page Up/Down move a
// month, Home/End a year, the arrows a day or a week, Ctrl+T goes to today;
// a click on a day of the month chooses it. Every effective change of Value
// fires OnChange once; another day of the same month repaints only the two
// cells.
#pragma once

#include "LclClasses.h"
#include "UiControls.h"
#include "VtDateTime.h"

#include <cstdint>

class TStrings;

class TUiCalendar : public TUiCustomControl {
public:
  explicit TUiCalendar(TComponent* AOwner);

  // Whole days.
  TDateTime Value() const { return FValue; }
  void SetValue(TDateTime ADate);
  // Value advanced by years, then months (the day clamped to the month's
  // length), then days.
  void MoveBy(int AYears, int AMonths, int ADays);
  // Grid cells of Value, of the month's day 1 and of its last day.
  int CurrentIndex() const { return FCurrentIndex; }
  int FirstIndex() const { return FFirstIndex; }
  int LastIndex() const { return FLastIndex; }

  int GetHeaderHeight() const;
  TRect GetItemsRect() const;
  int GetItemHeight() const;
  int GetItemWidth() const;
  // The cell's rectangle (column AIndex mod 7, row AIndex div 7).
  TRect GetItemRect(int AIndex) const;
  void InvalidateItem(int AIndex);

  TNotifyEvent OnChange;

  void DoPaint() override;
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DoEnter() override;
  void DoExit() override;
  void WMGetDlgCode(TLMGetDlgCode& Message) override;

protected:
  virtual void Change();

private:
  TDateTime FValue = 0;
  int FCurrentIndex = 0;
  int FFirstIndex = 0;
  int FLastIndex = 0;
  bool FMonthSet = false;
};

// Clears AList and adds the twelve long month names, January first.
void UiMonthStrings(TStrings& AList);
