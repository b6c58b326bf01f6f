#include "DirRules.h"

#include <gtest/gtest.h>

TEST(DirRulesTest, Defaults)
{
  TDirRules rules;
  EXPECT_TRUE(rules.AutoBuild());
  EXPECT_EQ(rules.TimestampTolerance(), 2);
}
