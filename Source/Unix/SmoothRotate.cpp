/*
 * Rotates one 32-bit pixel view into another by working backwards: for each destination pixel it
 * computes the source position and mixes the source pixels around it. Destination pixels whose
 * position falls outside the source are skipped and keep their content. The source is read while
 * the destination is written, so the two must not share memory.
 */
#include "SmoothRotate.h"

#include <cmath>
#include <numbers>

namespace {

// To nearest, ties to even, whatever the floating-point rounding mode.
double RoundEven(double Value)
{
  const double floor = std::floor(Value);
  const double fraction = Value - floor;
  // 2.5 goes to 2 and 3.5 to 4; -0.5 has the odd floor -1 and goes to 0.
  return fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0) ? floor + 1.0 : floor;
}

bool Usable(const TVtPixelView& View)
{
  // A negative stride, for rows stored bottom-up, is accepted; its magnitude must still cover a
  // full row.
  return View.Bits && View.BitsPerPixel == 32 && View.Width > 0 && View.Height > 0 &&
         (View.Stride < 0 ? -View.Stride : View.Stride) >= std::ptrdiff_t{View.Width} * 4;
}

}  // namespace

void VtSmoothRotate(const TVtPixelView& Src, const TVtPixelView& Dst, int CX, int CY, float Angle)
{
  if (!Usable(Src) || !Usable(Dst)) return;
  // The sign is turned because the loops map destination positions back to the source.
  const float a = static_cast<float>(-static_cast<double>(Angle) * std::numbers::pi / 180.0);
  const double s = std::sin(static_cast<double>(a)), c = std::cos(static_cast<double>(a));
  const int xDiff = (Dst.Width - Src.Width) / 2, yDiff = (Dst.Height - Src.Height) / 2;
  // Positions in double, so that no centre or size overflows an integer.
  const double cx = CX, cy = CY;
  for (int y = 0; y < Dst.Height; ++y) {
    std::uint8_t* out = Dst.Bits + y * Dst.Stride;
    const double py = 2.0 * (y - cy) + 1.0;
    for (int x = 0; x < Dst.Width; ++x, out += 4) {
      const double px = 2.0 * (x - cx) + 1.0;
      // Offsets are doubled with 1 added, so they refer to pixel centres. At angle 0 this reduces
      // to x - xDiff, which centres the source in a destination of another size.
      const double fx = cx + (px * c - py * s - 1.0) / 2.0 - xDiff;
      const double fy = cy + (px * s + py * c - 1.0) / 2.0 - yDiff;
      const double rx = RoundEven(fx), ry = RoundEven(fy);
      // Also false for a position that is not a number.
      if (!(rx >= 0 && rx < Src.Width && ry >= 0 && ry < Src.Height)) continue;
      const int ix = static_cast<int>(rx), iy = static_cast<int>(ry);
      const double ex = fx - ix, ey = fy - iy;
      // At the last column or row the neighbour is the pixel itself, so no read goes past the
      // edge.
      const int ix2 = TrimInt(ix + 1, 0, Src.Width - 1), iy2 = TrimInt(iy + 1, 0, Src.Height - 1);
      const std::uint8_t* row = Src.Bits + iy * Src.Stride;
      const std::uint8_t* row2 = Src.Bits + iy2 * Src.Stride;
      const std::uint8_t* nw = row + ix * 4;
      const std::uint8_t* ne = row + ix2 * 4;
      const std::uint8_t* sw = row2 + ix * 4;
      const std::uint8_t* se = row2 + ix2 * 4;
      // All four bytes are mixed alike, the alpha byte included.
      for (int b = 0; b < 4; ++b) {
        const double top = nw[b] + ex * (ne[b] - nw[b]);
        const double bottom = sw[b] + ex * (se[b] - sw[b]);
        out[b] = IntToByte(static_cast<int>(RoundEven(top + ey * (bottom - top))));
      }
    }
  }
}
