// The program's form base.
#pragma once

#include "LclForms.h"

// ScaleFactor starts at 1.0 and follows every rescaling: times M / D in
// ChangeScale, times the proportion on a change of resolution.
// TextHeight is the text height the form was designed for (13 when unset).
class TUiForm : public TForm {
public:
  using TForm::TForm;

  float ScaleFactor() const { return FScaleFactor; }
  int TextHeight() const { return FTextHeight > 0 ? FTextHeight : 13; }
  void SetTextHeight(int Value) { FTextHeight = Value; }

  void ChangeScale(int M, int D) override;
  void DoAutoAdjustLayout(TLayoutAdjustmentPolicy Mode, double XProportion, double YProportion) override;

private:
  float FScaleFactor = 1.0f;
  int FTextHeight = 0;
};
