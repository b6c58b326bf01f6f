/*
 * Checks when the two guard kinds run their actions. A helper opens one of each over a pair of
 * counters, then may dismiss both and may throw, and the tests compare the counters once the scope
 * has ended.
 */
#include "VtScopeGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct TCounts {
  int Exit = 0;
  int Fail = 0;
};

void RunGuardedScope(TCounts& ACounts, bool AThrow, bool ADismiss)
{
  auto exit = VtOnScopeExit([&] { ++ACounts.Exit; });
  auto fail = VtOnScopeFail([&] { ++ACounts.Fail; });
  if (ADismiss) {
    // Dismissal has to come before the throw, since the guards act when the scope ends: with both
    // flags set, both counters stay 0.
    exit.Dismiss();
    fail.Dismiss();
  }
  if (AThrow) throw std::runtime_error("step failed");
}

// A scope run by a destructor while another exception unwinds is not a failure of its own.
struct TCleanupDuringUnwinding {
  TCounts& Counts;
  ~TCleanupDuringUnwinding() { RunGuardedScope(Counts, false, false); }
};

}  // namespace

TEST(VtScopeGuard, ExitAlwaysRunsFailOnlyWhenAnExceptionLeavesTheScope)
{
  struct TCase {
    bool Throw, Dismiss;
    int Exit, Fail;
  };
  for (const TCase c : {TCase{false, false, 1, 0}, TCase{true, false, 1, 1}, TCase{false, true, 0, 0},
                        TCase{true, true, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "throw " << c.Throw << " dismiss " << c.Dismiss);
    TCounts counts;
    if (c.Throw)
      EXPECT_THROW(RunGuardedScope(counts, true, c.Dismiss), std::runtime_error);
    else
      RunGuardedScope(counts, false, c.Dismiss);
    EXPECT_EQ(counts.Exit, c.Exit);
    EXPECT_EQ(counts.Fail, c.Fail);
  }
}

TEST(VtScopeGuard, AScopeEndingNormallyDuringUnwindingIsNoFailure)
{
  TCounts counts;
  try {
    // The counters live outside the try block, so they can still be read after unwinding has
    // destroyed this object.
    TCleanupDuringUnwinding cleanup{counts};
    throw std::runtime_error("outer");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(counts.Exit, 1);
  EXPECT_EQ(counts.Fail, 0);
}
