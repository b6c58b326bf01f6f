// The table dialogs' control maker: a control of class T owned by AOwner,
// named and placed in AParent at the bounds given.
#pragma once

class TComponent;
class TWinControl;

template <class T>
T* TableDlgMake(TComponent* AOwner, TWinControl* AParent, const char* AName, int ALeft, int ATop, int AWidth,
                int AHeight)
{
  auto* control = new T(AOwner);
  control->SetName(AName);
  control->SetParent(AParent);
  control->SetBounds(ALeft, ATop, AWidth, AHeight);
  return control;
}
