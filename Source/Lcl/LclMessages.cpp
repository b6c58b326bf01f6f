/*
 * Packs a client position into one message parameter and back; the signed 16-bit casts keep
 * negatives, so (-1, 2) travels as 0x0002FFFF.
 */
#include "LclMessages.h"

LPARAM LclPointToLParam(int X, int Y)
{
  const auto low = static_cast<std::uint16_t>(static_cast<std::int16_t>(X));
  const auto high = static_cast<std::uint16_t>(static_cast<std::int16_t>(Y));
  return static_cast<LPARAM>((static_cast<std::uint32_t>(high) << 16) | low);
}

TPoint LclLParamToPoint(LPARAM LParam)
{
  const auto bits = static_cast<std::uint32_t>(LParam);
  return {static_cast<std::int16_t>(bits & 0xFFFF), static_cast<std::int16_t>(bits >> 16)};
}
