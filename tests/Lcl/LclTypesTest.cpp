#include "LclTypes.h"

#include <gtest/gtest.h>

TEST(LclTypes, MulDiv)
{
  struct TCase {
    int N, M, D, Expected;
  };
  const TCase cases[] = {
      {5, 1, 2, 3},                        // 2.5 rounds away from zero
      {-5, 1, 2, -3},                      // -2.5 too
      {7, 3, 0, -1},                       // no divisor
      {123, 96, 96, 123},                  // M = D keeps N
      {100, 144, 96, 150},                 // 96 to 144 dots per inch
      {2000000000, 3, 4, 1500000000},      // the product is taken in 64 bits
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(MulDiv(c.N, c.M, c.D), c.Expected) << c.N << " * " << c.M << " / " << c.D;
  }
}

TEST(LclTypes, Rectangles)
{
  TRect r;
  EXPECT_TRUE(IntersectRect(r, Rect(0, 0, 10, 10), Rect(5, 5, 20, 20)));
  EXPECT_EQ(r, Rect(5, 5, 10, 10));
  EXPECT_FALSE(IntersectRect(r, Rect(0, 0, 10, 10), Rect(10, 0, 20, 10)));  // edges are exclusive
  EXPECT_EQ(r, TRect{});
  EXPECT_TRUE(UnionRect(r, Rect(0, 0, 0, 0), Rect(2, 3, 4, 5)));  // the empty one is left out
  EXPECT_EQ(r, Rect(2, 3, 4, 5));
  EXPECT_TRUE(PtInRect(Bounds(10, 10, 5, 5), Point(14, 14)));
  EXPECT_FALSE(PtInRect(Bounds(10, 10, 5, 5), Point(15, 14)));
  r = Bounds(10, 20, 30, 40);
  InflateRect(r, 2, -3);
  OffsetRect(r, 1, 1);
  EXPECT_EQ(r, Rect(9, 24, 43, 58));
  r.Offset(-9, 6);
  r.SetWidth(5);
  r.SetHeight(-2);  // a far side before the near one
  EXPECT_EQ(r, Rect(0, 30, 5, 28));
  struct TCase {
    TRect R;
    bool Empty;
  } cases[] = {{Rect(0, 0, 1, 1), false}, {Rect(0, 0, 0, 5), true}, {Rect(0, 0, 5, 0), true}, {Rect(5, 5, 2, 9), true}};
  for (const TCase& c : cases)
    EXPECT_EQ(c.R.IsEmpty(), c.Empty) << c.R.Left << "," << c.R.Top << "," << c.R.Right << "," << c.R.Bottom;
}

TEST(LclTypes, ShortCutRoundTrip)
{
  const TShortCut value = ShortCut(VK_F1 + 4, {ssCtrl, ssShift});
  EXPECT_EQ(value, scCtrl | scShift | 116);
  std::uint16_t key = 0;
  TShiftState shift;
  ShortCutToKey(value | scMeta, key, shift);
  EXPECT_EQ(key, 116);
  EXPECT_EQ(shift, TShiftState({ssCtrl, ssShift, ssMeta}));
  // Mouse and double-click members are not shortcut bits.
  EXPECT_EQ(ShortCut(VK_A, {ssLeft, ssDouble}), VK_A);
}
