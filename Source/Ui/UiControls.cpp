#include "UiControls.h"

#include "LclTypes.h"

int UiDpiScale(int AValue, int APPI)
{
  return MulDiv(AValue, APPI == 0 ? 96 : APPI, 96);
}
