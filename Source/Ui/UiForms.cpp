#include "UiForms.h"

void TUiForm::ChangeScale(int M, int D)
{
  TForm::ChangeScale(M, D);
  if (D != 0) FScaleFactor = FScaleFactor * static_cast<float>(M) / static_cast<float>(D);
}

void TUiForm::DoAutoAdjustLayout(TLayoutAdjustmentPolicy Mode, double XProportion, double YProportion)
{
  TForm::DoAutoAdjustLayout(Mode, XProportion, YProportion);
  FScaleFactor = static_cast<float>(FScaleFactor * XProportion);
}
