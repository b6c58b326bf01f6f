#include "VtFileAPIRun.h"

#include "VtEvent.h"
#include "VtStreams.h"
#include "VtSysUtils.h"
#include "TestEnv.h"
#include "TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using testing::AllOf;
using testing::Field;
using testing::HasSubstr;
using testing::Property;
using testing::StartsWith;
using testing::Throws;

namespace {

std::string StreamText(TMemoryStream& Stream)
{
  return std::string(static_cast<const char*>(Stream.Memory()), static_cast<std::size_t>(Stream.Size()));
}

// Output of Argv with standard output and error captured.
struct TRunResult {
  std::string Out, Err;
  TVtProcessExit Exit;
};

TRunResult RunArgv(const std::vector<std::string>& Argv, TVtConsoleRunOptions Options = {})
{
  TMemoryStream out, err;
  Options.StdOut = &out;
  Options.StdErr = &err;
  TRunResult result;
  result.Exit = VtRunConsoleArgv(Argv, Options);
  result.Out = StreamText(out);
  result.Err = StreamText(err);
  return result;
}

// Whether a process of the group Group still runs. Members that have ended
// but wait to be reaped (orphans left to init) do not count.
bool GroupHasLiveMember(pid_t Group)
{
  if (kill(-Group, 0) != 0 && errno == ESRCH) return false;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string stat = ReadTestFile(entry.path().string() + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // After the name: state, parent, group.
    char state = 0;
    int parent = 0, group = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &group) == 3 && group == Group &&
        state != 'Z' && state != 'X')
      return true;
  }
  return false;
}

// The group has no live member within a short while (SIGKILL is delivered
// asynchronously).
bool GroupEnds(pid_t Group)
{
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (GroupHasLiveMember(Group)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The pid a child wrote to Path, once it is there; 0 after Limit.
pid_t AwaitPidFile(const std::string& Path, std::chrono::milliseconds Limit)
{
  const auto deadline = std::chrono::steady_clock::now() + Limit;
  for (;;) {
    const std::string text = ReadTestFile(Path);
    if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stoi(text));
    if (std::chrono::steady_clock::now() >= deadline) return 0;
    std::this_thread::sleep_for(5ms);
  }
}

// A stream whose every write fails, as a full disk would.
class TFailingStream : public TMemoryStream {
public:
  std::int64_t Write(const void*, std::int64_t) override { throw EWriteError("disk full"); }
};

auto ConsoleError(std::uint32_t ExitCode, TVtConsoleErrorKind Kind)
{
  return AllOf(Field(&EVtConsoleError::ExitCode, ExitCode), Field(&EVtConsoleError::Kind, Kind));
}

}  // namespace

TEST(VtFileAPIRun, StandardErrorAloneBeyondAPipesWorth)
{
  // Four megabytes on standard error and nothing on output: a runner that
  // read output alone would leave the child blocked on a full pipe.
  TMemoryStream out, err;
  EXPECT_EQ(VtRunConsoleApp("head -c 4000000 /dev/zero >&2; echo done", "", &out, &err, true), 0);
  EXPECT_EQ(StreamText(out), "done\n");
  EXPECT_EQ(StreamText(err), std::string(4000000, '\0'));

  // Both interleaved, in the argument form, land in their own streams.
  const TRunResult both = RunArgv({"/bin/sh", "-c", "i=0; while [ $i -lt 2000 ]; do echo o$i; echo e$i >&2; i=$((i+1)); done"});
  EXPECT_THAT(both.Out, AllOf(StartsWith("o0\no1\n"), testing::EndsWith("o1999\n"), testing::Not(HasSubstr("e"))));
  EXPECT_THAT(both.Err, AllOf(StartsWith("e0\ne1\n"), testing::EndsWith("e1999\n"), testing::Not(HasSubstr("o"))));
}

TEST(VtFileAPIRun, FailingCommandsAndTheirStatus)
{
  // A command the shell cannot find.
  EXPECT_THAT([] { VtRunConsoleApp("duvessa-no-such-command 2>/dev/null", "", nullptr, nullptr, true); },
              Throws<EVtConsoleError>(AllOf(Property(&Exception::Message, "Process returned with a non-zero exit code (127)"),
                                            ConsoleError(127, TVtConsoleErrorKind::ceExitCode))));
  EXPECT_EQ(VtRunConsoleApp("duvessa-no-such-command 2>/dev/null", "", nullptr, nullptr, false), 127);
  EXPECT_EQ(VtRunConsoleApp("exit 3", "", nullptr, nullptr, false), 3);
  EXPECT_THAT([] { VtRunConsoleApp("exit 3", "", nullptr, nullptr, true); },
              Throws<EVtConsoleError>(ConsoleError(3, TVtConsoleErrorKind::ceExitCode)));
  EXPECT_THAT([] { VtRunConsoleApp("kill -KILL $$", "", nullptr, nullptr, true); },
              Throws<EVtConsoleError>(AllOf(Property(&Exception::Message, HasSubstr("signal 9 (SIGKILL)")),
                                            ConsoleError(137, TVtConsoleErrorKind::ceExitCode))));

  // A program of the argument form that cannot be executed is named.
  EXPECT_THAT([] { RunArgv({"duvessa-no-such-tool", "x"}); },
              Throws<EVtConsoleError>(AllOf(Property(&Exception::Message, HasSubstr("\"duvessa-no-such-tool\" cannot be run")),
                                            ConsoleError(127, TVtConsoleErrorKind::ceCannotStart))));
  TVtConsoleRunOptions quiet;
  quiet.RaiseOnError = false;
  EXPECT_EQ(RunArgv({"duvessa-no-such-tool"}, quiet).Exit.ExitCode, 127);

  // The message-only form carries no status.
  EXPECT_EQ(EVtConsoleError("conversion failed").ExitCode, 0u);
  EXPECT_EQ(EVtConsoleError("conversion failed").Kind, TVtConsoleErrorKind::ceMessage);
}

TEST(VtFileAPIRun, AbsentStreamsDropOutputAndWaitForTheChild)
{
  TTestFolder folder;
  // Much output on both pipes and nowhere to go; the marker is written last.
  EXPECT_EQ(VtRunConsoleApp("head -c 1000000 /dev/zero; head -c 1000000 /dev/zero >&2; sleep 0.2; echo x > marker",
                            folder.Path(), nullptr, nullptr, true),
            0);
  EXPECT_EQ(ReadTestFile(folder.File("marker")), "x\n");
  // Only one stream given.
  TMemoryStream err;
  VtRunConsoleApp("echo out; echo err >&2", "", nullptr, &err, true);
  EXPECT_EQ(StreamText(err), "err\n");
}

// The child reads /dev/null, not the caller's standard input: "cat" ends at
// once even though this process's input is a pipe nobody writes to.
TEST(VtFileAPIRun, StandardInputIsEmptyUnlessGiven)
{
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const int savedStdin = dup(STDIN_FILENO);
  dup2(input[0], STDIN_FILENO);
  auto run = std::async(std::launch::async, [] {
    TMemoryStream out;
    VtRunConsoleApp("cat; echo end", "", &out, nullptr, true);
    return StreamText(out);
  });
  const bool ended = run.wait_for(10s) == std::future_status::ready;
  close(input[1]);  // unblocks a child that read the caller's input
  dup2(savedStdin, STDIN_FILENO);
  close(savedStdin);
  close(input[0]);
  ASSERT_TRUE(ended);
  EXPECT_EQ(run.get(), "end\n");

  // Input the caller gives arrives whole, also when larger than a pipe holds
  // while the child's output fills the other pipe.
  std::string data;
  for (int i = 0; data.size() < 3'000'000; ++i) data += std::to_string(i) + '\n';
  TVtConsoleRunOptions options;
  options.StdIn = data;
  EXPECT_EQ(RunArgv({"cat"}, options).Out, data);
  // A child that stops reading ends the call without harm: the rest is
  // dropped, and writing to the closed pipe raises no SIGPIPE here.
  EXPECT_EQ(RunArgv({"true"}, options).Exit.ExitCode, 0);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(RunArgv({"head", "-n", "1"}, options).Out, "0\n");
}

// Only 0-2 reach the child, and the runner serves descriptors above 1023
// (where select could not watch them).
TEST(VtFileAPIRun, ChildSeesOnlyStandardDescriptorsWhileManyAreOpen)
{
  std::vector<int> opened;
  for (int fd = open("/dev/null", O_RDONLY); fd >= 0 && fd < 1100; fd = open("/dev/null", O_RDONLY)) opened.push_back(fd);
  ASSERT_FALSE(opened.empty());
  ASSERT_GE(opened.back(), 1098) << "the descriptor limit is too low for this test";
  const TRunResult result = RunArgv({"/bin/sh", "-c", "ls /proc/$$/fd; head -c 300000 /dev/zero >&2"});
  for (int fd : opened) close(fd);
  EXPECT_EQ(result.Out, "0\n1\n2\n");
  EXPECT_EQ(result.Err.size(), 300000u);
}

TEST(VtFileAPIRun, CancelStopsAChildThatIgnoresTerm)
{
  TTestFolder folder;
  TVtEvent cancel;
  TVtConsoleRunOptions options;
  options.CancelEvent = &cancel;
  options.StopGrace = 300ms;
  options.WorkDir = folder.Path();
  // A grandchild holds the pipes; both ignore SIGTERM.
  const std::vector<std::string> argv{"/bin/sh", "-c", "trap '' TERM; sleep 30 & echo $$ > pid; wait"};

  std::chrono::steady_clock::time_point cancelledAt;
  std::thread canceller([&] {
    if (AwaitPidFile(folder.File("pid"), 10s) != 0) {
      cancelledAt = std::chrono::steady_clock::now();
      cancel.SetEvent();
    }
  });
  EXPECT_THAT([&] { RunArgv(argv, options); },
              Throws<EVtConsoleError>(AllOf(Property(&EVtConsoleError::Cancelled, true),
                                            Field(&EVtConsoleError::ExitCode, 128 + SIGKILL))));
  const auto took = std::chrono::steady_clock::now() - cancelledAt;
  canceller.join();
  const pid_t group = AwaitPidFile(folder.File("pid"), 0ms);
  ASSERT_GT(group, 0);
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 2s);
  EXPECT_TRUE(GroupEnds(group));

  // Already set: nothing starts.
  VtDeleteFile(folder.File("pid"));
  EXPECT_THAT([&] { RunArgv(argv, options); }, Throws<EVtConsoleError>(Property(&EVtConsoleError::Cancelled, true)));
  EXPECT_FALSE(VtFileExists(folder.File("pid")));
  // Reset: the shell form runs to its end.
  cancel.ResetEvent();
  EXPECT_EQ(VtRunConsoleApp("exit 0", "", nullptr, nullptr, true, &cancel), 0);
}

// The limits a caller sets for a tool: each stops the child and its group.
TEST(VtFileAPIRun, TimeAndOutputLimitsStopTheChild)
{
  struct {
    const char* Script;
    std::chrono::milliseconds TimeLimit;
    std::uint64_t OutputLimit;
    TVtConsoleErrorKind Kind;
    const char* Message;
  } const cases[] = {
      {"sleep 30", 200ms, 0, TVtConsoleErrorKind::ceTimeLimit, "time limit of 200 ms"},
      {"exec 1>&-; exec 2>&-; sleep 30", 200ms, 0, TVtConsoleErrorKind::ceTimeLimit, "time limit of 200 ms"},
      {"yes", 200ms, 0, TVtConsoleErrorKind::ceTimeLimit, "time limit of 200 ms"},
      {"yes", 0ms, 100000, TVtConsoleErrorKind::ceOutputLimit, "limit of 100000 bytes"},
      {"yes >&2", 0ms, 100000, TVtConsoleErrorKind::ceOutputLimit, "limit of 100000 bytes"},
  };
  for (const auto& c : cases) {
    TTestFolder folder;
    TVtConsoleRunOptions options;
    options.WorkDir = folder.Path();
    options.TimeLimit = c.TimeLimit;
    options.OutputLimit = c.OutputLimit;
    options.StopGrace = 300ms;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THAT([&] { RunArgv({"/bin/sh", "-c", std::string("echo $$ > pid; ") + c.Script}, options); },
                Throws<EVtConsoleError>(AllOf(Field(&EVtConsoleError::Kind, c.Kind),
                                              Property(&Exception::Message, HasSubstr(c.Message)))))
        << c.Script;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << c.Script;
    const pid_t group = AwaitPidFile(folder.File("pid"), 0ms);
    EXPECT_TRUE(group > 0 && GroupEnds(group)) << c.Script;
  }
  // Output up to the limit is fine.
  TVtConsoleRunOptions options;
  options.OutputLimit = 6;
  EXPECT_EQ(RunArgv({"printf", "abcdef"}, options).Out, "abcdef");
}

TEST(VtFileAPIRun, FailingStreamStopsAndReapsTheChild)
{
  TTestFolder folder;
  TFailingStream failing;
  TVtConsoleRunOptions options;
  options.StdOut = &failing;
  options.WorkDir = folder.Path();
  options.StopGrace = 300ms;
  EXPECT_THAT([&] { VtRunConsoleArgv({"/bin/sh", "-c", "echo $$ > pid; trap '' TERM; exec yes"}, options); },
              Throws<EWriteError>());
  const pid_t child = AwaitPidFile(folder.File("pid"), 0ms);
  ASSERT_GT(child, 0);
  // Gone, not even a zombie.
  EXPECT_NE(access(("/proc/" + std::to_string(child)).c_str(), F_OK), 0);
}

TEST(VtFileAPIRun, WhichLooksUpTheLiteralName)
{
  TTestFolder folder;
  const std::string bin = folder.File("bin");
  const std::string later = folder.File("later");
  VtCreateDir(bin);
  VtCreateDir(later);
  for (const char* name : {"tool", "my tool", "plain"}) WriteTestFile(later + "/" + name, "#!/bin/sh\n");
  chmod((later + "/tool").c_str(), 0755);
  chmod((later + "/my tool").c_str(), 0755);
  chmod((later + "/plain").c_str(), 0644);
  VtCreateDir(bin + "/tool");  // a folder of that name does not count
  const TScopedEnv path("PATH", bin + ":" + later + ":/usr/bin:/bin");

  struct {
    std::string Name;
    std::string Expected;
  } const cases[] = {
      {"tool", later + "/tool"},
      {"my tool", later + "/my tool"},
      {"plain", ""},
      {"sh x", ""},
      {"sh;", ""},
      {"$(echo sh)", ""},
      {"`sh`", ""},
      {"sh|cat", ""},
      {"sh\n", ""},
      {"", ""},
      {"duvessa-no-such-tool", ""},
      {later + "/tool", later + "/tool"},
      {later + "/plain", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(VtWhich(c.Name), c.Expected) << c.Name;
  EXPECT_THAT(VtWhich("sh"), AllOf(StartsWith("/"), testing::EndsWith("/sh")));
}

TEST(VtFileAPIRun, ShellScriptRunsExactlyAndReportsFailures)
{
  std::string output;
  // Quotes and backslashes reach the shell untouched.
  EXPECT_TRUE(VtOsxDoShellScript(R"(printf '%s|' "d\"q" 's\b' "b\\\\s" 'x"y')", output, false));
  EXPECT_EQ(output, R"(d"q|s\b|b\\s|x"y|)");

  // Success on the exit code but text on standard error is a failure.
  EXPECT_FALSE(VtOsxDoShellScript("echo out; echo \"bad thing\" >&2", output, false));
  EXPECT_EQ(output, "Script:\n/bin/sh -c \"echo out; echo \\\"bad thing\\\" >&2\"\n\nErrMsg:\nbad thing\n");
  // A non-zero exit with nothing on standard error as well.
  EXPECT_FALSE(VtOsxDoShellScript("exit 4", output, false));
  EXPECT_EQ(output, "Script:\n/bin/sh -c \"exit 4\"\n\nErrMsg:\n");

  EXPECT_FALSE(VtRunAppleScript("return 1", output));
  EXPECT_THAT(output, HasSubstr("AppleScript"));
}

TEST(VtFileAPIRun, ShellScriptAsAdministrator)
{
  TTestFolder folder;
  const std::string bin = folder.File("bin");
  VtCreateDir(bin);
  std::string output;
  {
    // No pkexec: a message says what is missing.
    const TScopedEnv path("PATH", bin);
    EXPECT_FALSE(VtOsxDoShellScript("true", output, true));
    EXPECT_THAT(output, HasSubstr("pkexec"));
  }
  const TScopedEnv path("PATH", bin + ":/usr/bin:/bin");
  // pkexec without an authentication agent fails with its own text.
  WriteTestFile(bin + "/pkexec", "#!/bin/sh\necho 'No authentication agent found.' >&2\nexit 127\n");
  chmod((bin + "/pkexec").c_str(), 0755);
  EXPECT_FALSE(VtOsxDoShellScript("true", output, true));
  EXPECT_THAT(output, AllOf(StartsWith("Script:\n" + bin + "/pkexec --disable-internal-agent /bin/sh -c true\n"),
                            HasSubstr("ErrMsg:\nNo authentication agent found.\n")));
  // With an agent it runs the script exactly as given, never through its own terminal agent.
  WriteTestFile(bin + "/pkexec", "#!/bin/sh\n[ \"$1\" = --disable-internal-agent ] || exit 1\nshift\nexec \"$@\"\n");
  EXPECT_TRUE(VtOsxDoShellScript(R"(printf '%s' "a\"b\\c")", output, true));
  EXPECT_EQ(output, R"(a"b\c)");
}

TEST(VtEvent, SetResetAndWait)
{
  TVtEvent event;
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.WaitFor(20ms));
  event.SetEvent();
  event.SetEvent();
  EXPECT_TRUE(event.IsSet());
  EXPECT_TRUE(event.IsSet());  // asking does not reset it
  event.ResetEvent();
  EXPECT_FALSE(event.IsSet());
  std::thread setter([&] {
    std::this_thread::sleep_for(50ms);
    event.SetEvent();
  });
  EXPECT_TRUE(event.WaitFor(10s));
  setter.join();
  EXPECT_TRUE(TVtEvent(true).IsSet());
}
