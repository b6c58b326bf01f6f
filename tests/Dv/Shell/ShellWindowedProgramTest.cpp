// The windowed program run as a process of its own (offscreen): requests
// handed to a running instance through the launcher, and the ends that
// signals give it.
#include "ShellProgramTestSupport.h"

#include <gtest/gtest.h>

#include <string>

class ShellWindowedProgramTest : public ShellProgramTest {};

// A request through the launcher while an instance runs opens in that
// instance: the launcher answers the comparison's code, with the instance
// still running; the forwarding process has ended.
TEST_F(ShellWindowedProgramTest, LauncherRequestOpensInTheRunningInstance)
{
  const std::string a = WriteFile("a.txt", "one\ntwo\n");
  const std::string c = WriteFile("c.txt", "one\nthree\n");
  const std::string log = Root + "/first.log";
  const pid_t first = StartProgram({a, a}, log, Offscreen());
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitForInstance(first)) << ReadFile(log);

  TShellRunOptions options = Offscreen();
  options.Program = DV_DVCLI_PROGRAM;
  options.TimeoutMs = 20000;
  const TShellRun run = RunProgram({a, c}, options);
  EXPECT_FALSE(run.TimedOut);
  EXPECT_EQ(run.ExitCode, 13) << run.Err;
  int status = 0;
  EXPECT_EQ(::waitpid(first, &status, WNOHANG), 0) << "the instance ended: " << ReadFile(log);
  ::kill(first, SIGKILL);
  WaitProgram(first, 5000);
}

// Ctrl-C quits the windowed program without a question; a fatal signal
// writes the short report and ends the process by that signal.
TEST_F(ShellWindowedProgramTest, SignalsEndTheWindowedProgram)
{
  const std::string quitLog = Root + "/quit.log";
  pid_t pid = StartServing(quitLog);
  ASSERT_GT(pid, 0);
  // No question holds it (offscreen, nobody would answer): it ends with the
  // code of its own comparison, identical files.
  ::kill(pid, SIGINT);
  EXPECT_EQ(WaitProgram(pid, 10000), 1) << ReadFile(quitLog);
  EXPECT_EQ(ReadFile(quitLog).find("crashed"), std::string::npos) << ReadFile(quitLog);

  const std::string crashLog = Root + "/crash.log";
  pid = StartServing(crashLog);
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGSEGV);
  EXPECT_EQ(WaitProgram(pid, 10000), 128 + SIGSEGV) << ReadFile(crashLog);
  const std::string report = ReadFile(crashLog);
  EXPECT_NE(report.find("Duvessa crashed: fatal signal 11 (SIGSEGV)\nCrashed Thread BackTrace:\n"),
            std::string::npos)
      << report;
}
