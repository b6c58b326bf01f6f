// Reading a request's command line: option matching, values, paths.
#include "DvCmdLineArgs.h"

#include <gtest/gtest.h>

TEST(DvCmdLineArgsTest, NoArgumentsNoOptions)
{
  std::string value = "x";
  EXPECT_FALSE(GetArgVal({}, {"qc"}, value));
  EXPECT_EQ(value, "");
  EXPECT_EQ(GetDvcliWnd({}), 0u);
}
