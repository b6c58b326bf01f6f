// What the controls need of the drawing unit's font and canvas, in one place:
// a control's font (made, watched, copied, turned into a QFont) and a drawn
// control's canvas (made, bound to the painter of one paint event).
#pragma once

#include "VtClasses.h"

#include <QFont>

#include <memory>

class QPainter;

#if __has_include("LclGraphics.h")
#include "LclGraphics.h"
#else
// Until the drawing unit is in: a font that only reports changes, a canvas
// that holds its painter.
class TFont {
public:
  TNotifyEvent OnChange;
};
class TCanvas {
public:
  QPainter* Painter = nullptr;
};
#endif

std::unique_ptr<TFont> LclNewControlFont();
void LclSetFontChangeHandler(TFont& Font, const TNotifyEvent& Handler);
void LclAssignFont(TFont& Dest, const TFont& Source);
QFont LclQFont(const TFont& Font);

std::unique_ptr<TCanvas> LclNewControlCanvas();
void LclBindCanvas(TCanvas& Canvas, QPainter* Painter);
// The font's size times M / D.
void LclScaleFont(TFont& Font, int M, int D);
