// The spin edit: an integer field with up and down buttons, on a QSpinBox.
// Value stays within MinValue .. MaxValue (no limit when both are equal);
// every change of Value, typed, stepped or set by code, runs OnChange once.
#pragma once

#include "LclControls.h"

class TCustomSpinEdit : public TWinControl {
public:
  explicit TCustomSpinEdit(TComponent* AOwner);

  int Value() const { return FValue; }
  void SetValue(int NewValue);
  int MinValue() const { return FMinValue; }
  void SetMinValue(int NewValue);
  int MaxValue() const { return FMaxValue; }
  void SetMaxValue(int NewValue);
  // The step of the buttons and the arrow keys.
  int Increment() const { return FIncrement; }
  void SetIncrement(int NewValue);
  // The most characters typed (0: no limit).
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int NewValue);
  // The field's natural height.
  void CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool WithThemeSpace) override;

  TNotifyEvent OnChange;
  void WSRegisterClass() override;

protected:
  friend struct TLclSpinSignals;
  virtual void Change();
  void PushStateToWidget() override;

private:
  int Clamp(int V) const;

  int FValue = 0;
  int FMinValue = 0;
  int FMaxValue = 100;
  int FIncrement = 1;
  int FMaxLength = 0;
};

class TSpinEdit : public TCustomSpinEdit {
public:
  using TCustomSpinEdit::TCustomSpinEdit;
};
