/*
 * Carries font settings between stored definitions and live TFont objects, and changes the pixels
 * of bitmaps in place. The bitmap operations first turn away bitmaps they cannot handle and then
 * work row by row on the scan lines, reading each row as an array of pixel records. Rotation only
 * prepares views of the two bitmaps and leaves the arithmetic to the VtSmoothRotate that takes
 * pixel views.
 */
#include "VtGraphicsGui.h"

#include "LclTypes.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>

// ---------------------------------------------------------------------------
// Live fonts

void VtFontDefToFont(const TVtFontDef& FontDef, TFont& Font, int PPI)
{
  Font.SetName(FontDef.Name);
  Font.SetPitch(FontDef.Pitch);
  // With PPI 0 or the font's own resolution, Size is used as the height unchanged. VtFontToFontDef
  // stores the height in Size, so its definitions then give back the same number.
  Font.SetHeight(PPI != 0 && PPI != Font.PixelsPerInch() ? MulDiv(-FontDef.Size, PPI, 72) : FontDef.Size);
  Font.SetStyle(VtFontStyleToSet(FontDef.Style, {}));
}

TVtFontDef VtFontToFontDef(const TFont& Font, int /*PPI*/)
{
  return {0, Font.Name(), Font.Pitch(), Font.Height(), VtFontStyleOfSet(Font.Style())};
}

void VtIncFontSize(TFont& Font, int Delta, int /*N*/)
{
  if (Delta == 0) return;
  // Height 0 stands for the default size and has nothing to step from. A font realised at 13
  // pixels starts from -13, and a Delta of 2 makes it -15.
  if (Font.Height() == 0) Font.SetHeight(-QFontInfo(Font.QtFont()).pixelSize());
  Font.SetHeight(Font.Height() < 0 ? Font.Height() - Delta : Font.Height() + Delta);
}

void VtMacSmallSystemFont(TFont& Font)
{
  const int size = QFontInfo(QGuiApplication::font()).pixelSize();
  Font.SetName("default");
  // An application font of 16 pixels gives 13.54, rounded to 14, so the height is -14.
  Font.SetHeight(-static_cast<int>(std::nearbyint(size * 11.0 / 13.0)));
}

// ---------------------------------------------------------------------------
// Whole-bitmap operations

namespace {

bool Is32Bit(TBitmap& Bitmap) { return !Bitmap.Empty() && Bitmap.PixelFormat() == pf32bit; }

// Keeps the update bracket open while the rows are changed.
class TBitmapUpdate {
public:
  explicit TBitmapUpdate(TBitmap& Bitmap) : FBitmap(Bitmap) { FBitmap.BeginUpdate(); }
  // Running in the destructor, this closes the bracket on an exception as well.
  ~TBitmapUpdate() { FBitmap.EndUpdate(); }
  TBitmapUpdate(const TBitmapUpdate&) = delete;
  TBitmapUpdate& operator=(const TBitmapUpdate&) = delete;

private:
  TBitmap& FBitmap;
};

template <typename TPixel>
void GrayscaleRows(TBitmap& Bitmap, TColor Key)
{
  const int width = Bitmap.Width();
  for (int y = 0; y < Bitmap.Height(); ++y) {
    auto* row = reinterpret_cast<TPixel*>(Bitmap.ScanLine(y));
    for (int x = 0; x < width; ++x) {
      TPixel& p = row[x];
      // Leaving the key colour alone keeps the transparent areas of a transparent bitmap
      // recognisable after the conversion.
      if (p.GetVal() == Key) continue;
      // The mean of three values up to 255 fits a byte again: 200, 100 and 60 add up to 360 and
      // give 120.
      const auto grey = static_cast<std::uint8_t>((p.R + p.G + p.B) / 3);
      p.SetVal(RGBToColor(grey, grey, grey));
    }
  }
}

}  // namespace

void VtBitmapConvertToGrayscale(TBitmap& Bitmap)
{
  if (Bitmap.Empty()) return;
  const bool is24 = Bitmap.PixelFormat() == pf24bit;
  // For a bitmap that is not transparent this key changes nothing, as the grey of black is black.
  TColor key = clBlack;
  if (Bitmap.Transparent()) {
    key = Bitmap.TransparentColor();
    if (key == clDefault) {
      // Scan lines count from the top, so the last one starts with the bottom-left pixel. It is
      // read before any pixel changes.
      const std::uint8_t* corner = Bitmap.ScanLine(Bitmap.Height() - 1);
      key = is24 ? reinterpret_cast<const TPixel24*>(corner)->GetVal()
                 : reinterpret_cast<const TPixel32*>(corner)->GetVal();
    } else {
      key = ColorToRGB(key);
    }
  }
  TBitmapUpdate update(Bitmap);
  if (is24) GrayscaleRows<TPixel24>(Bitmap, key);
  else GrayscaleRows<TPixel32>(Bitmap, key);
}

void VtBitmapFillAlpha(TBitmap& Bitmap, std::optional<TRect> Rect)
{
  if (!Is32Bit(Bitmap)) return;
  // The parameter hides the function of the same name, hence the leading colons.
  const TRect r = Rect.value_or(::Rect(0, 0, Bitmap.Width(), Bitmap.Height()));
  // A rectangle from -5 to 10 on a bitmap 8 wide is cut to 0 to 8. One wholly outside leaves left
  // >= right or top >= bottom, and nothing is written.
  const int left = std::max(r.Left, 0), right = std::min(r.Right, Bitmap.Width());
  const int top = std::max(r.Top, 0), bottom = std::min(r.Bottom, Bitmap.Height());
  for (int y = top; y < bottom; ++y) {
    auto* row = reinterpret_cast<TPixel32*>(Bitmap.ScanLine(y));
    for (int x = left; x < right; ++x) row[x].A = 255;
  }
}

void VtBitmapPreMultiplyAlpha(TBitmap& Bitmap)
{
  if (!Is32Bit(Bitmap)) return;
  TBitmapUpdate update(Bitmap);
  const int width = Bitmap.Width();
  for (int y = 0; y < Bitmap.Height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(Bitmap.ScanLine(y));
    // Not repeatable: at alpha 128 a red of 255 becomes 128, and a second call would make it 64.
    std::transform(row, row + width, row, [](QRgb P) { return qPremultiply(P); });
  }
}

namespace {

// The rows of a pf32bit bitmap; call with the bitmap's update bracket open
// when its pixels are written.
TVtPixelView PixelsOf(TBitmap& Bitmap)
{
  const std::ptrdiff_t stride = Bitmap.Image().bytesPerLine();
  // The view only borrows the bitmap's memory, so the bitmap must outlive it and keep its size
  // meanwhile.
  return {Bitmap.ScanLine(0), stride, Bitmap.Width(), Bitmap.Height(), 32};
}

}  // namespace

void VtSmoothRotate(TBitmap& Src, TBitmap& Dst, int CX, int CY, float Angle)
{
  if (!Is32Bit(Src) || !Is32Bit(Dst)) return;
  // The rotation reads source pixels it has already written over otherwise.
  TBitmap copy;
  TBitmap* source = &Src;
  if (&Src == &Dst) {
    copy.Assign(&Src);
    source = &copy;
  }
  TBitmapUpdate update(Dst);
  const TVtPixelView from = PixelsOf(*source);
  VtSmoothRotate(from, PixelsOf(Dst), CX, CY, Angle);
}
