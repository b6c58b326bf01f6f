#include "SmoothRotate.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using TBytes = std::array<std::uint8_t, 4>;

// Pixels in rows of Stride pixels, of which the first Width are the view's;
// the rest and any rows past Height hold Fill as well, as a reader past the
// edges would see it.
struct TPixels {
  TPixels(int AWidth, int AHeight, TBytes Fill, int AStride = 0, int Rows = 0)
      : Width(AWidth), Height(AHeight), Stride(AStride ? AStride : AWidth),
        Data(static_cast<std::size_t>(Stride) * (Rows ? Rows : AHeight), Fill)
  {
  }
  TBytes& At(int X, int Y) { return Data[static_cast<std::size_t>(Y) * Stride + X]; }
  // The view's pixels from Pixels, row by row.
  void Set(const std::vector<TBytes>& Pixels)
  {
    for (std::size_t i = 0; i < Pixels.size(); ++i) At(static_cast<int>(i) % Width, static_cast<int>(i) / Width) = Pixels[i];
  }
  TVtPixelView View() { return {Data.data()->data(), std::ptrdiff_t{Stride} * 4, Width, Height, 32}; }
  // The view's pixels row by row.
  std::vector<TBytes> Pixels()
  {
    std::vector<TBytes> result;
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x) result.push_back(At(x, y));
    return result;
  }

  int Width, Height, Stride;
  std::vector<TBytes> Data;
};

constexpr TBytes Kept = {0xDE, 0xAD, 0xBE, 0xEF};
constexpr TBytes Beyond = {77, 77, 77, 77};

TEST(SmoothRotate, AngleZeroCopies)
{
  TPixels src(5, 4, {});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      src.At(x, y) = {static_cast<std::uint8_t>(x * 50), static_cast<std::uint8_t>(y * 60 + 3),
                      static_cast<std::uint8_t>(255 - x - y), static_cast<std::uint8_t>(x * y * 17)};
  TPixels dst(5, 4, Kept);
  VtSmoothRotate(src.View(), dst.View(), 2, 2, 0);
  EXPECT_EQ(dst.Pixels(), src.Pixels());
}

// A larger destination gets the source in its middle, the rest keeps its content.
TEST(SmoothRotate, PixelsMappingOutsideKeepTheirContent)
{
  TPixels src(2, 2, {});
  src.Set({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
  TPixels dst(4, 5, Kept);
  VtSmoothRotate(src.View(), dst.View(), 1, 1, 0);
  const TBytes K = Kept;
  EXPECT_EQ(dst.Pixels(), (std::vector<TBytes>{K, K, K, K,                        //
                                               K, {1, 2, 3, 4}, {5, 6, 7, 8}, K,  //
                                               K, {9, 10, 11, 12}, {13, 14, 15, 16}, K,  //
                                               K, K, K, K,                        //
                                               K, K, K, K}));
}

// A 2 x 2 source turned by 30 degrees about its top-left corner. Destination
// (0, 0) samples at (0.183, -0.317): ex = (cos 30 + sin 30 - 1) / 2 and
// ey = (cos 30 - sin 30 - 1) / 2 mix all four pixels, and the result leaves
// 0..255 in two bytes; (0, 1) samples at (0.683, 0.549), nearest the last
// column and row, so all four neighbours are that corner pixel; the other two
// fall outside. The source rows are longer than the view and followed by a
// row, both holding another value that must not show.
TEST(SmoothRotate, BilinearNeighboursRepeatTheEdge)
{
  TPixels src(2, 2, Beyond, 3, 3);
  src.Set({{0, 255, 16, 128}, {200, 0, 16, 255}, {100, 50, 240, 0}, {50, 100, 8, 64}});
  TPixels dst(2, 2, Kept);
  VtSmoothRotate(src.View(), dst.View(), 0, 0, 30);
  // Byte 0: top 0 + 0.183 * 200 = 36.60, bottom 100 + 0.183 * (50 - 100) = 90.85,
  // 36.60 - 0.317 * (90.85 - 36.60) = 19.41.
  EXPECT_EQ(dst.Pixels(), (std::vector<TBytes>{{19, 255, 0, 195}, Kept, {50, 100, 8, 64}, Kept}));
}

// 90 degrees turn the 3 x 2 source clockwise into 2 x 3: ABC over DEF
// becomes DA, EB, FC; every byte moves with its pixel.
TEST(SmoothRotate, QuarterTurn)
{
  const TBytes A = {0x10, 0x20, 0x30, 0x40}, B = {0x11, 0x21, 0x31, 0xFF}, C = {0xFF, 0x00, 0x80, 0x01};
  const TBytes D = {0x00, 0xFF, 0x00, 0xFF}, E = {0x55, 0xAA, 0x55, 0x00}, F = {0x01, 0x02, 0x03, 0x04};
  TPixels src(3, 2, {});
  src.Set({A, B, C, D, E, F});
  TPixels dst(2, 3, Kept);
  VtSmoothRotate(src.View(), dst.View(), 1, 1, 90);
  EXPECT_EQ(dst.Pixels(), (std::vector<TBytes>{D, A, E, B, F, C}));
}

// Views that are not 32-bit, are empty or have rows shorter than their width
// leave the destination alone.
TEST(SmoothRotate, UnusableViewsDoNothing)
{
  TPixels src(2, 2, {1, 2, 3, 4});
  TPixels dst(2, 2, Kept);
  const std::vector<TBytes> before = dst.Pixels();
  auto with = [](TVtPixelView View, auto Change) {
    Change(View);
    return View;
  };
  const std::vector<std::pair<TVtPixelView, TVtPixelView>> cases = {
      {with(src.View(), [](TVtPixelView& V) { V.BitsPerPixel = 24; }), dst.View()},
      {src.View(), with(dst.View(), [](TVtPixelView& V) { V.BitsPerPixel = 24; })},
      {with(src.View(), [](TVtPixelView& V) { V.Width = 0; }), dst.View()},
      {with(src.View(), [](TVtPixelView& V) { V.Height = -1; }), dst.View()},
      {with(src.View(), [](TVtPixelView& V) { V.Bits = nullptr; }), dst.View()},
      {src.View(), with(dst.View(), [](TVtPixelView& V) { V.Stride = 4; })},
      {src.View(), with(dst.View(), [](TVtPixelView& V) { V.Height = 0; })},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    VtSmoothRotate(cases[i].first, cases[i].second, 1, 1, 0);
    EXPECT_EQ(dst.Pixels(), before) << "case " << i;
  }
}

}  // namespace
