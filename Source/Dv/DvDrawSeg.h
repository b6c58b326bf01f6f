// One coloured run of text, the unit in which views colour rows and cells:
// the file colours make runs (DvColors.h) and the controls draw them
// (UiDrawSegs.h), so both see this one record.
#pragma once

#include "VtGraphics.h"

#include <string>
#include <vector>

// BackColor clDefault (and clNone) paints no background of its own. Text is
// UTF-8; the drawing operations take only runs with text.
struct TUiDrawSeg {
  TColor BackColor = clDefault;
  TColor TextColor = clDefault;
  TFontStyles Style;
  std::string Text;
  friend bool operator==(const TUiDrawSeg&, const TUiDrawSeg&) = default;
};

using TUiDrawSegDynArray = std::vector<TUiDrawSeg>;
