// The windowed program run as a process of its own (offscreen): requests
// handed to a running instance through the launcher, and the ends that
// signals give it.
#include "ShellProgramTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#ifndef DV_DUVESSA_GUI_PROGRAM
#error "DV_DUVESSA_GUI_PROGRAM must name the windowed program (build/duvessa-gui)"
#endif
#ifndef DV_DVCLI_PROGRAM
#error "DV_DVCLI_PROGRAM must name the launcher (build/dvcli)"
#endif

class ShellWindowedProgramTest : public ShellProgramTest {
protected:
  TShellRunOptions Offscreen() const
  {
    TShellRunOptions options;
    options.Env = {{"QT_QPA_PLATFORM", "offscreen"}};
    return options;
  }

  // Waits until a single-instance socket exists below the runtime folder:
  // the instance started serves others then.
  bool WaitForInstance(pid_t Pid) const
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(Pid, &status, WNOHANG) == Pid) return false;
      std::error_code ec;
      for (auto it = std::filesystem::recursive_directory_iterator(RuntimeDir, ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename().string().starts_with("lock-") && it->is_socket()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // A comparison through the launcher, which the running instance answers
  // from its event loop.
  TShellRun Launch(const std::vector<std::string>& Args) const
  {
    TShellRunOptions options = Offscreen();
    options.Program = DV_DVCLI_PROGRAM;
    options.TimeoutMs = 20000;
    return RunProgram(Args, options);
  }

  // Starts the windowed program with a comparison and waits until its event
  // loop serves a launcher's request (its signal handling is in place then).
  pid_t StartServing(const std::string& Log) const
  {
    const std::string a = WriteFile("a.txt", "one\ntwo\n");
    const std::string c = WriteFile("c.txt", "one\nthree\n");
    TShellRunOptions options = Offscreen();
    options.Program = DV_DUVESSA_GUI_PROGRAM;
    const pid_t pid = StartProgram({a, a}, Log, options);
    if (pid <= 0) return -1;
    if (!WaitForInstance(pid) || Launch({a, c}).ExitCode != 13) {
      ADD_FAILURE() << "the instance does not serve: " << ReadFile(Log);
      ::kill(pid, SIGKILL);
      WaitProgram(pid, 5000);
      return -1;
    }
    return pid;
  }
};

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
