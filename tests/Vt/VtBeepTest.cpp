#include "VtBeep.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

// An installed beep takes every call; without one nothing is written into
// a stderr that is a file.
TEST(VtBeep, HookOrNothingIntoAFile)
{
  int beeps = 0;
  VtSetBeepHook([&beeps] { ++beeps; });
  VtBeep();
  VtBeep();
  VtSetBeepHook({});
  EXPECT_EQ(beeps, 2);

  FILE* file = ::tmpfile();
  ASSERT_NE(file, nullptr);
  const int saved = ::dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(::dup2(::fileno(file), STDERR_FILENO), STDERR_FILENO);
  VtBeep();
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  struct stat st {};
  ASSERT_EQ(::fstat(::fileno(file), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  ::fclose(file);
}
