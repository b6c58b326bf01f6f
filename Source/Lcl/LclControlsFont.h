// What the controls need of the drawing unit's font and canvas, in one place:
// a control's font (made, watched, copied, scaled, turned into a QFont) and a
// drawn control's canvas (made, bound to the painter of one paint event).
#pragma once

#include "LclGraphics.h"
#include "VtClasses.h"

#include <QFont>

#include <memory>

class QPainter;

std::unique_ptr<TFont> LclNewControlFont();
void LclSetFontChangeHandler(TFont& Font, const TNotifyEvent& Handler);
void LclAssignFont(TFont& Dest, const TFont& Source);
QFont LclQFont(const TFont& Font);
// The font's size times M / D.
void LclScaleFont(TFont& Font, int M, int D);

std::unique_ptr<TCanvas> LclNewControlCanvas();
void LclBindCanvas(TCanvas& Canvas, QPainter* Painter);
