// Helpers of the control tests. Screenshots: each named shot is written in a light
// and a dark palette as <name>-light.png and <name>-dark.png under the
// build's test-shots/lcl folder, for a person to look at.
#pragma once

#include "VtGraphics.h"

#include <string>

class QWidget;
class TBitmap;

// The application palette the shots use (Fusion's light one, or a dark one).
void LclTestSetDark(bool Dark);
// Grabs Widget in the light and the dark palette and writes both PNGs;
// returns the light one's path. The palette is light again afterwards.
std::string LclTestShot(QWidget& Widget, const std::string& Name);

// Makes Bitmap a pf24bit bitmap of Width by Height filled with Color.
void LclTestFillBitmap(TBitmap& Bitmap, int Width, int Height, TColor Color);
