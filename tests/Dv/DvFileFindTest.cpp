#include "DvFileFind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The sides a search visits on one row, in order.
std::string SidesVisited(const TFileFind& Find, bool Next)
{
  std::string visited;
  const auto first = Find.SideFirst(Next);
  if (!first) return visited;
  TFileSide side = *first;
  do visited += "LRCO"[side];
  while (Find.SideNext(side, Next));
  return visited;
}

}  // namespace

TEST(DvFileFindTest, SidesInSearchOrder)
{
  struct TCase {
    TFileSides Sides;
    std::string Forward, Back;
  };
  const TCase cases[] = {
      {{fsLeft, fsRight}, "LR", "RL"},
      {{fsLeft, fsRight, fsCenter}, "LCR", "RCL"},
      {{fsCenter}, "C", "C"},
      {{fsRight}, "R", "R"},
      {{fsOutput}, "O", "O"},
      {{fsOutput, fsLeft}, "O", "O"},  // the output alone
      {{}, "", ""},                    // nothing past the start row
  };
  for (const TCase& c : cases) {
    TFileFind find;
    find.Sides = c.Sides;
    EXPECT_EQ(SidesVisited(find, true), c.Forward) << c.Sides.Bits();
    EXPECT_EQ(SidesVisited(find, false), c.Back) << c.Sides.Bits();
  }
  // From a side the set does not hold, the walk goes on to the next one held.
  TFileFind find;
  find.Sides = {fsRight};
  TFileSide side = fsLeft;
  EXPECT_TRUE(find.SideNext(side, true));
  EXPECT_EQ(side, fsRight);
  EXPECT_FALSE(find.SideNext(side, true));
  find.Sides = {};
  side = fsLeft;
  EXPECT_FALSE(find.SideNext(side, true));
}
