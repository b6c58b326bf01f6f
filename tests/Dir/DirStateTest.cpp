#include "DirState.h"

#include <gtest/gtest.h>

TEST(DirStateTest, Defaults)
{
  TDirCompareSessionState state;
  EXPECT_EQ(state.DisplayFilter().Bits(), 717u);
}
