#include "UiControls.h"

#include <gtest/gtest.h>

TEST(UiScaling, DpiScaleTakesZeroAs96)
{
  EXPECT_EQ(UiDpiScale(16, 0), 16);
  EXPECT_EQ(UiDpiScale(16, 144), 24);
  EXPECT_EQ(UiDpiScale(-7, 144), -11);
}
