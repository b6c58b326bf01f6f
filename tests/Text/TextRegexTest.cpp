#include "TextRegex.h"

#include <gtest/gtest.h>

TEST(TextRegexTest, ApiLinks)
{
  TREStateTable table;
  EXPECT_TRUE(table.Empty());
}
