// Rotation of 32-bit pixels by an arbitrary angle about a centre point, with
// bilinear sampling, on pixel rows owned elsewhere (VtGraphicsGui has the
// form for TBitmap).
#pragma once

#include <cstddef>
#include <cstdint>

// Rows of pixels: row Y starts at Bits + Y * Stride; BitsPerPixel says what
// a pixel is (only 32 is rotated).
struct TVtPixelView {
  std::uint8_t* Bits = nullptr;
  std::ptrdiff_t Stride = 0;
  int Width = 0;
  int Height = 0;
  int BitsPerPixel = 32;
};

// Draws Src turned by Angle degrees (clockwise on the screen, y down) about
// (CX, CY) of Src into Dst, which keeps its size: Dst pixel (x, y) samples
// Src at the point that maps to it, shifted by half the difference of the
// sizes, from its four neighbours byte by byte (alpha included); neighbours
// past the last column or row repeat the edge. A Dst pixel whose nearest Src
// pixel lies outside Src keeps its content. Nothing happens when either view
// is not 32-bit, is empty, or has rows shorter than its width; Src and Dst
// must not share pixels.
void VtSmoothRotate(const TVtPixelView& Src, const TVtPixelView& Dst, int CX, int CY, float Angle);

// Value clamped to Min..Max.
constexpr int TrimInt(int Value, int Min, int Max) { return Value < Min ? Min : Value > Max ? Max : Value; }
// Value clamped to 0..255.
constexpr std::uint8_t IntToByte(int Value) { return static_cast<std::uint8_t>(TrimInt(Value, 0, 255)); }
