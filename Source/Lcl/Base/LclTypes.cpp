#include "LclTypes.h"

#include <algorithm>
#include <cmath>

bool PtInRect(const TRect& R, TPoint P)
{
  return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

bool IsRectEmpty(const TRect& R)
{
  return R.Right <= R.Left || R.Bottom <= R.Top;
}

bool IntersectRect(TRect& Dest, const TRect& R1, const TRect& R2)
{
  const TRect r{std::max(R1.Left, R2.Left), std::max(R1.Top, R2.Top), std::min(R1.Right, R2.Right),
                std::min(R1.Bottom, R2.Bottom)};
  if (IsRectEmpty(r)) {
    Dest = TRect{};
    return false;
  }
  Dest = r;
  return true;
}

bool UnionRect(TRect& Dest, const TRect& R1, const TRect& R2)
{
  const bool empty1 = IsRectEmpty(R1), empty2 = IsRectEmpty(R2);
  if (empty1 && empty2) {
    Dest = TRect{};
    return false;
  }
  if (empty1) Dest = R2;
  else if (empty2) Dest = R1;
  else
    Dest = TRect{std::min(R1.Left, R2.Left), std::min(R1.Top, R2.Top), std::max(R1.Right, R2.Right),
                 std::max(R1.Bottom, R2.Bottom)};
  return true;
}

bool OffsetRect(TRect& R, int DX, int DY)
{
  R.Left += DX;
  R.Right += DX;
  R.Top += DY;
  R.Bottom += DY;
  return true;
}

bool InflateRect(TRect& R, int DX, int DY)
{
  R.Left -= DX;
  R.Right += DX;
  R.Top -= DY;
  R.Bottom += DY;
  return true;
}

int MulDiv(int N, int M, int D)
{
  if (D == 0) return -1;
  if (M == D) return N;
  // std::round rounds halves away from zero.
  return static_cast<int>(std::round(static_cast<double>(static_cast<std::int64_t>(N) * M) / D));
}

TShortCut ShortCut(std::uint16_t Key, TShiftState Shift)
{
  TShortCut result = Key & 0x0FFF;
  if (Shift.Contains(ssShift)) result |= scShift;
  if (Shift.Contains(ssCtrl)) result |= scCtrl;
  if (Shift.Contains(ssAlt)) result |= scAlt;
  if (Shift.Contains(ssMeta)) result |= scMeta;
  return result;
}

void ShortCutToKey(TShortCut Value, std::uint16_t& Key, TShiftState& Shift)
{
  Key = Value & 0x0FFF;
  Shift = {};
  if (Value & scShift) Shift.Include(ssShift);
  if (Value & scCtrl) Shift.Include(ssCtrl);
  if (Value & scAlt) Shift.Include(ssAlt);
  if (Value & scMeta) Shift.Include(ssMeta);
}
