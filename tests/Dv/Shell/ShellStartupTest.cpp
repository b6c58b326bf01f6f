// The program's start-up and shutdown, run as a process: where it keeps its
// settings, the help switch, damaged settings files, parallel runs.
#include "ShellProgramTestSupport.h"

#include <gtest/gtest.h>

#include <string>

class ShellStartupTest : public ShellProgramTest {};

TEST_F(ShellStartupTest, RunEndsAndKeepsItsSettingsInTheTemporaryConfigFolder)
{
  const TShellRun run = RunProgram({"-qc", WriteFile("a.txt", "x\n"), WriteFile("b.txt", "x\n")});
  EXPECT_FALSE(run.TimedOut);
  EXPECT_TRUE(Exists(SettingsDir())) << run.Err;
  EXPECT_FALSE(Exists(Home + "/.config"));
}
