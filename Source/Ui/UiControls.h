// Resolution scaling of the program's controls. Design sizes are given for
// 96 pixels per inch.
#pragma once

#include <cmath>

// AValue at APPI pixels per inch (96 when APPI is 0).
int UiDpiScale(int AValue, int APPI);
// The screen's resolution as the controls see it: always 96.
inline int UiScreenPixelsPerInch() { return 96; }

inline int UiCeil(float S) { return static_cast<int>(std::ceil(S)); }
inline int UiFloor(float S) { return static_cast<int>(std::floor(S)); }
inline float UiDiv(float A, float B) { return A / B; }
inline void UiInc(float& A, float B) { A += B; }
