// The live half of colours, pixels and font definitions: stored font
// definitions turned into the controls' TFont and back, font size steps, and
// whole-bitmap operations on the rows of a TBitmap. The stored texts and the
// pixel records are in VtGraphics.
#pragma once

#include "LclBitmaps.h"
#include "LclGraphics.h"
#include "SmoothRotate.h"
#include "VtGraphics.h"

#include <array>
#include <optional>

// Bits per pixel by pixel format: device 0, 1, 4, 8, 15, 16, 24, 32, custom 0.
inline constexpr std::array<int, 9> VtBitsPerPixel = {0, 1, 4, 8, 15, 16, 24, 32, 0};

// ---------------------------------------------------------------------------
// Live fonts (through the font table of TFont)

// Name, pitch and style (fssInherit: none) of FontDef; the height is
// MulDiv(-Size, PPI, 72) when PPI is not 0 and differs from the font's own
// resolution, else Size.
void VtFontDefToFont(const TVtFontDef& FontDef, TFont& Font, int PPI);
// Name, pitch, height and style (bold and italic) of Font; PPI is not used.
TVtFontDef VtFontToFontDef(const TFont& Font, int PPI);
// Grows the font's height by Delta in magnitude (a negative height gets more
// negative); a font at the default size (0) first takes the height it is
// realised at. N is not used.
void VtIncFontSize(TFont& Font, int Delta, int N);
// The default font at the small system size: the application font's pixel
// size times 11 / 13, rounded, as a negative height.
void VtMacSmallSystemFont(TFont& Font);

// ---------------------------------------------------------------------------
// Whole-bitmap operations (nothing on an empty bitmap)

// Every pixel whose colour differs from the key colour becomes grey, (red +
// green + blue) / 3; alpha stays. The key colour is the transparent colour of
// a transparent bitmap (its bottom-left pixel's when that is clDefault),
// else black.
void VtBitmapConvertToGrayscale(TBitmap& Bitmap);
// The alpha of every pixel in Rect (the whole bitmap without one, cut to the
// bitmap) becomes 255. Only pf32bit bitmaps.
void VtBitmapFillAlpha(TBitmap& Bitmap, std::optional<TRect> Rect = std::nullopt);
// Multiplies red, green and blue by alpha, so the rows hold premultiplied
// pixels (QImage::Format_ARGB32_Premultiplied's bytes). Only pf32bit bitmaps.
void VtBitmapPreMultiplyAlpha(TBitmap& Bitmap);
// VtSmoothRotate on the rows of two pf32bit bitmaps: Src turned by Angle
// degrees about (CX, CY) into Dst, which keeps its size and, where the turned
// source does not reach, its pixels. Nothing when either bitmap is empty or
// not pf32bit; Dst may be Src (a copy of it is read).
void VtSmoothRotate(TBitmap& Src, TBitmap& Dst, int CX, int CY, float Angle);
