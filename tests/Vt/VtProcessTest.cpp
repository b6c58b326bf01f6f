/*
 * Starts real programs through TVtProcess and checks how they start, use their descriptors and
 * end. Most tests fill a start description with ProcessInfo, start it and then wait for the
 * program or stop it; RunCapturing does this for programs whose output matters. What the object
 * says is compared with what the system shows from outside, through /proc and signal 0. Programs
 * that would sleep for long are ended by Stop within their test.
 */
#include "VtProcess.h"

#include "VtSysUtils.h"
#include "TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Everything the child writes to Fd until it closes its end.
std::string ReadProcessOutput(int Fd)
{
  std::string out;
  char buf[4096];
  for (;;) {
    // An interrupted read is tried again; on any other error the output read so far is returned.
    // errno counts only when n is negative.
    const ssize_t n = read(Fd, buf, sizeof buf);
    if (n > 0)
      out.append(buf, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR)
      return out;
  }
}

// Argv holds the program first and then its arguments. Whatever is not set here keeps the default
// of TVtProcessStartInfo.
TVtProcessStartInfo ProcessInfo(std::vector<std::string> Argv, std::string WorkingDir = {})
{
  TVtProcessStartInfo info;
  info.Argv = std::move(Argv);
  info.WorkingDir = std::move(WorkingDir);
  return info;
}

// Runs Argv with standard output to a pipe; answers the output and the exit.
std::pair<std::string, TVtProcessExit> RunCapturing(std::vector<std::string> Argv, std::string WorkingDir = {})
{
  TVtProcess process;
  TVtProcessStartInfo info = ProcessInfo(std::move(Argv), std::move(WorkingDir));
  info.StdOut = TVtProcessStdio::psPipe;
  process.Start(info);
  // Read to the end before waiting: a child that fills the pipe would block in its write, and Wait
  // would never return.
  std::string out = ReadProcessOutput(process.StdOutFd());
  return {out, process.Wait()};
}

// The process is gone: no entry in /proc, not even a zombie.
bool ProcessGone(pid_t Pid)
{
  return access(("/proc/" + std::to_string(Pid)).c_str(), F_OK) != 0;
}

// Signal 0 delivers nothing and only asks whether the group exists. Only ESRCH counts as gone,
// since EPERM would mean that there are still processes in it. Zombies keep a group alive too.
bool ProcessGroupGone(pid_t Group) { return kill(-Group, 0) != 0 && errno == ESRCH; }

// The condition is tested before the clock, so it is tried at least once, and then about every 10
// ms.
bool EventuallyTrue(const std::function<bool()>& Condition, std::chrono::milliseconds Limit)
{
  const auto deadline = std::chrono::steady_clock::now() + Limit;
  while (!Condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

}  // namespace

TEST(VtProcess, ExitStatusOfEndedPrograms)
{
  struct {
    std::vector<std::string> Argv;
    int ExitCode;
    int Signal;
    const char* Description;
  } const cases[] = {
      {{"true"}, 0, 0, "exit code 0"},
      {VtShellArgv("exit 3"), 3, 0, "exit code 3"},
      {VtShellArgv("kill -KILL $$"), 0, SIGKILL, "signal 9 (SIGKILL)"},
      {VtShellArgv("kill -SEGV $$"), 0, SIGSEGV, "signal 11 (SIGSEGV)"},
  };
  for (const auto& c : cases) {
    TVtProcess process;
    process.Start(ProcessInfo(c.Argv));
    ASSERT_TRUE(process.Started());
    EXPECT_GT(process.Pid(), 0);
    const TVtProcessExit exit = process.Wait();
    // A program ended by a signal has exit code 0 here, so only Signal tells it from one that
    // succeeded.
    EXPECT_EQ(exit.ExitCode, c.ExitCode) << c.Description;
    EXPECT_EQ(exit.Signal, c.Signal) << c.Description;
    EXPECT_EQ(exit.Description(), c.Description);
    // A shell reports a signal as 128 plus its number: SIGKILL, number 9, gives 137.
    EXPECT_EQ(exit.ShellStatus(), c.Signal ? 128 + c.Signal : c.ExitCode);
    EXPECT_TRUE(process.HasExited());
  }
}

TEST(VtProcess, ProgramThatCannotStartEndsWith127)
{
  TTestFolder folder;
  WriteTestFile(folder.File("not-executable"), "#!/bin/sh\n");
  // No execute bit for anybody, so even root gets EACCES.
  chmod(folder.File("not-executable").c_str(), 0644);
  struct {
    std::string Program;
    int Error;
  } const cases[] = {
      {"duvessa-no-such-program", ENOENT},
      {folder.File("missing"), ENOENT},
      {folder.File("not-executable"), EACCES},
      {folder.Path(), EACCES},
  };
  for (const auto& c : cases) {
    TVtProcess process;
    // A program that cannot be run raises nothing here; the reason is kept in StartError and the
    // exit looks like that of an ended process.
    process.Start(ProcessInfo({c.Program, "arg"}));
    EXPECT_FALSE(process.Started()) << c.Program;
    EXPECT_EQ(process.StartError(), c.Error) << c.Program;
    EXPECT_TRUE(process.HasExited());
    EXPECT_EQ(process.Wait().ExitCode, VtProcessCannotStartExitCode) << c.Program;
    // Stop answers the same exit, although there was never a child to signal.
    EXPECT_EQ(process.Stop().ExitCode, VtProcessCannotStartExitCode);
  }
  // Through a shell, a missing command gives the same status.
  TVtProcess shell;
  shell.Start(ProcessInfo(VtShellArgv("duvessa-no-such-program 2>/dev/null")));
  EXPECT_EQ(shell.Wait().ExitCode, 127);
}

TEST(VtProcess, StartRefusesWhatCannotRun)
{
  TTestFolder folder;
  WriteTestFile(folder.File("file"), "x");
  // Mode 0 keeps an ordinary user from entering the folder but not root, which is why the case
  // below is left out for root.
  mkdir(folder.File("closed").c_str(), 0);
  TVtProcess process;
  EXPECT_THAT([&] { process.Start(TVtProcessStartInfo()); }, testing::Throws<EArgumentException>());
  for (const std::string& dir : {folder.File("missing"), folder.File("file")}) {
    TVtProcess p;
    EXPECT_THAT([&] { p.Start(ProcessInfo({"true"}, dir)); },
                testing::ThrowsMessage<EOSError>(testing::HasSubstr("\"" + dir + "\" cannot be used")));
    EXPECT_FALSE(p.Started());
  }
  if (geteuid() != 0) {
    TVtProcess p;
    EXPECT_THAT([&] { p.Start(ProcessInfo({"true"}, folder.File("closed"))); }, testing::Throws<EOSError>());
  }
  // The refused start above has left the object unused, so it can still start a program. After one
  // real start a second is refused, whether or not the first program has ended yet.
  process.Start(ProcessInfo({"true"}));
  EXPECT_THAT([&] { process.Start(ProcessInfo({"true"})); }, testing::Throws<EArgumentException>());
  EXPECT_EQ(process.Wait().ExitCode, 0);
}

TEST(VtProcess, ArgumentsArriveByteForByteAndNoShellReadsThem)
{
  TTestFolder folder;
  const std::vector<std::string> args{"a;touch x $(id) \"q\"", "", "-n", "line\nbreak", "`touch y`", "$HOME *"};
  // printf repeats its format for each argument, so every argument comes back followed by a null
  // byte. That shows the borders between them, and an empty argument as a lone null.
  std::vector<std::string> argv{"printf", "%s\\0"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string expected;
  for (const std::string& arg : args) expected += arg + '\0';

  // Directly and as the positional parameters of a user-written command.
  const auto [direct, directExit] = RunCapturing(argv, folder.Path());
  EXPECT_EQ(direct, expected);
  EXPECT_EQ(directExit.ExitCode, 0);
  // VtShellArgv puts "sh" in the place of $0, so "$@" begins with the first of args.
  const auto [shell, shellExit] = RunCapturing(VtShellArgv("printf '%s\\0' \"$@\"", args), folder.Path());
  EXPECT_EQ(shell, expected);
  EXPECT_EQ(shellExit.ExitCode, 0);
  // Both commands ran in this folder, so a shell that had read the arguments would have left the
  // files x and y in it.
  EXPECT_FALSE(VtFileExists(folder.File("x")));
  EXPECT_FALSE(VtFileExists(folder.File("y")));
  EXPECT_EQ(VtShellArgv("c", {"1", "2"}), (std::vector<std::string>{"/bin/sh", "-c", "c", "sh", "1", "2"}));
}

TEST(VtProcess, StandardDescriptors)
{
  // Input is /dev/null unless asked otherwise: cat ends at once.
  TVtProcess cat;
  cat.Start(ProcessInfo({"cat"}));
  EXPECT_TRUE(cat.WaitFor(5s));
  EXPECT_EQ(cat.Exit().ExitCode, 0);

  // Pipes in every direction, output and errors apart.
  TVtProcess piped;
  TVtProcessStartInfo info = ProcessInfo(VtShellArgv("cat; echo err >&2"));
  info.StdIn = info.StdOut = info.StdErr = TVtProcessStdio::psPipe;
  piped.Start(info);
  ASSERT_EQ(write(piped.StdInFd(), "hello", 5), 5);
  // cat ends only at end of file, so without this close the reading below would wait forever.
  piped.CloseStdIn();
  EXPECT_EQ(piped.StdInFd(), -1);
  // Reading one pipe to its end before the other works because the error text is far too short to
  // fill its pipe.
  EXPECT_EQ(ReadProcessOutput(piped.StdOutFd()), "hello");
  EXPECT_EQ(ReadProcessOutput(piped.StdErrFd()), "err\n");
  EXPECT_EQ(piped.Wait().ExitCode, 0);

  // Output to /dev/null.
  TVtProcessStartInfo quiet = ProcessInfo(VtShellArgv("echo lost"));
  quiet.StdOut = TVtProcessStdio::psNull;
  TVtProcess dropped;
  dropped.Start(quiet);
  EXPECT_EQ(dropped.Wait().ExitCode, 0);
}

TEST(VtProcess, ChildGetsOnlyDescriptorsZeroToTwo)
{
  // A descriptor another part of the program opened without close-on-exec.
  const int leaked = open("/dev/null", O_RDONLY);
  // Numbers 0 to 2 are expected in the child anyway, so only a higher one can show a leak.
  ASSERT_GE(leaked, 3);
  // $$ is the process that was started, so the list shows the descriptors it was given.
  const auto [fds, exit] = RunCapturing(VtShellArgv("ls /proc/$$/fd"));
  close(leaked);
  EXPECT_EQ(fds, "0\n1\n2\n");
  EXPECT_EQ(exit.ExitCode, 0);
}

TEST(VtProcess, ChildStartsWithDefaultSignalsInItsOwnGroupAndFolder)
{
  TTestFolder folder;
  // The calling thread blocks a signal and the program ignores one.
  sigset_t blocked, old;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  // A child inherits the signal mask of the thread that starts it, and ignored signals stay
  // ignored across exec, so both would reach the program unless the start resets them.
  pthread_sigmask(SIG_BLOCK, &blocked, &old);
  struct sigaction ignore{}, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGUSR2, &ignore, &previous);
  // The shell reads its own status with builtins: while it waits for a
  // command it runs, it blocks every signal for a moment itself.
  const auto [status, exit] = RunCapturing(
      VtShellArgv("while read -r key value; do case $key in SigBlk:|SigIgn:) printf '%s\\t%s\\n' \"$key\" \"$value\";; "
                  "esac; done < /proc/$$/status; echo $(($(cut -d' ' -f5 /proc/$$/stat) == $$)); pwd"),
      folder.Path());
  // Both settings are put back before the first assertion, which could leave the test early and
  // let them spill over into later ones.
  sigaction(SIGUSR2, &previous, nullptr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // glibc's spawn leaves its two internal real-time signals (32 and 33)
  // ignored; every standard signal is at its default.
  const std::size_t ign = status.find("SigIgn:\t");
  ASSERT_NE(ign, std::string::npos) << status;
  // Signal n is bit n - 1, so the mask 0x7FFFFFFF covers signals 1 to 31 and leaves out 32 and 33,
  // which are bits 31 and 32.
  EXPECT_EQ(std::stoull(status.substr(ign + 8, 16), nullptr, 16) & 0x7FFFFFFFull, 0u) << status;
  EXPECT_EQ(status.substr(0, ign), "SigBlk:\t0000000000000000\n");
  // The label with its tab takes 8 characters, the value 16 and the line break 1, so the rest
  // begins 25 further on. Its "1" says that the group number equals the shell's own process
  // number.
  EXPECT_EQ(status.substr(ign + 25), "1\n" + VtExcludeTrailingPathDelimiter(folder.Path()) + "\n");
  EXPECT_EQ(exit.ExitCode, 0);
}

// A child in a session of its own leads it and its group; Stop still ends it.
TEST(VtProcess, ChildInASessionOfItsOwnLeadsItAndItsGroup)
{
  TVtProcess process;
  // Fields 5 and 6 of stat are the process group and the session.
  TVtProcessStartInfo info = ProcessInfo(VtShellArgv("cut -d' ' -f5,6 /proc/$$/stat; echo $$; sleep 1000"));
  info.StdOut = TVtProcessStdio::psPipe;
  info.NewSession = true;
  process.Start(info);
  std::string out;
  char buf[256];
  // Reads only until both lines are there: the shell goes on sleeping with the pipe open, so
  // waiting for end of file would hang.
  while (std::count(out.begin(), out.end(), '\n') < 2) {
    const ssize_t n = read(process.StdOutFd(), buf, sizeof buf);
    ASSERT_GT(n, 0) << out;
    out.append(buf, static_cast<std::size_t>(n));
  }
  const std::string pid = std::to_string(process.Pid());
  EXPECT_EQ(out, pid + " " + pid + "\n" + pid + "\n");
  EXPECT_NE(getsid(process.Pid()), getsid(0));
  EXPECT_EQ(process.Stop(100ms).Signal, SIGTERM);
}

TEST(VtProcess, StopEndsTheWholeGroup)
{
  // A command that left a program running in the background.
  TVtProcess process;
  process.Start(ProcessInfo(VtShellArgv("sleep 1000 & wait")));
  const pid_t group = process.Pid();
  // Waits until the shell has its background child; stopped earlier, the group might consist of
  // the shell alone and the test would prove little.
  ASSERT_TRUE(EventuallyTrue([&] { return ReadTestFile("/proc/" + std::to_string(group) + "/task/" + std::to_string(group) + "/children") != ""; }, 5s));
  // Running out of time answers false and leaves the program running.
  EXPECT_FALSE(process.WaitFor(50ms));
  const auto started = std::chrono::steady_clock::now();
  const TVtProcessExit exit = process.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  EXPECT_EQ(exit.Signal, SIGTERM);
  // The background program was the shell's child: once the shell is gone,
  // whoever adopted it reaps it, and until then it lingers as a zombie.
  EXPECT_TRUE(EventuallyTrue([&] { return ProcessGroupGone(group); }, 5s));
  EXPECT_TRUE(process.HasExited());
}

TEST(VtProcess, WaitEndsEarlyWhenWoken)
{
  TVtProcess process;
  process.Start(ProcessInfo({"sleep", "1000"}));
  int wake[2];
  ASSERT_EQ(pipe(wake), 0);
  std::thread waker([&] {
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(write(wake[1], "x", 1), 1);
  });
  const auto started = std::chrono::steady_clock::now();
  // The byte written after 50 ms ends the wait long before its 10 s. The answer is false because
  // the process itself has not ended.
  EXPECT_FALSE(process.WaitFor(10s, wake[0]));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  // Joined before the pipe is closed, so the write cannot meet a closed descriptor.
  waker.join();
  close(wake[0]);
  close(wake[1]);
  EXPECT_FALSE(process.HasExited());
  EXPECT_EQ(process.Stop().Signal, SIGTERM);
}

TEST(VtProcess, StopKillsWhatIgnoresTheRequest)
{
  TVtProcess process;
  // An ignored signal stays ignored in programs the shell starts, so the sleep does not react to
  // SIGTERM either.
  TVtProcessStartInfo info = ProcessInfo(VtShellArgv("trap '' TERM; echo ready; sleep 1000 & wait"));
  info.StdOut = TVtProcessStdio::psPipe;
  process.Start(info);
  char ready[6];
  // The 6 bytes are "ready" and its line break. They are written after the trap is set, so Stop
  // cannot come before it.
  ASSERT_EQ(read(process.StdOutFd(), ready, sizeof ready), 6);
  const auto started = std::chrono::steady_clock::now();
  const TVtProcessExit exit = process.Stop(300ms);
  const auto took = std::chrono::steady_clock::now() - started;
  // The program must get its full 300 ms before it is killed.
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 3s);
  EXPECT_EQ(exit.Signal, SIGKILL);
  EXPECT_TRUE(EventuallyTrue([&] { return ProcessGroupGone(process.Pid()); }, 3s));
  // Stopping an ended process only answers how it ended.
  EXPECT_EQ(process.Stop().Signal, SIGKILL);
}

TEST(VtProcess, ChildIsReapedWhenNobodyWaits)
{
  pid_t pid = 0;
  {
    TVtProcess process;
    // Runs long enough to still be there when the object is destroyed at the end of this block.
    process.Start(ProcessInfo({"sleep", "0.2"}));
    pid = process.Pid();
  }
  // Destroying the object neither waited for the child nor made it disappear.
  EXPECT_FALSE(ProcessGone(pid));
  // An ended child keeps its entry in /proc until it is reaped, so this holds only if that happens
  // without a call to Wait.
  EXPECT_TRUE(EventuallyTrue([&] { return ProcessGone(pid); }, 5s));
}
