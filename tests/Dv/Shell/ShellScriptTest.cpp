// Folder scripts run from the command line of the program: "@script -silent"
// runs without a window, writes nothing to stdout (the fatal error and the
// log's warnings go to stderr) and ends with the script's exit code; without
// -silent the headless program refuses.
#include "ShellProgramTestSupport.h"

#include <gmock/gmock.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using ::testing::HasSubstr;

class ShellScriptTest : public ShellProgramTest {
protected:
  // Starts the program with Args in the test's root, stdout and stderr to
  // files under it; the process id, or -1.
  pid_t StartProgram(const std::vector<std::string>& Args) const
  {
    const std::string program = DV_DUVESSA_PROGRAM;
    std::vector<std::string> env = ProgramEnv({});
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string out = Root + "/stdout", err = Root + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, Root.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigfillset(&defaults);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(rc);
    return rc == 0 ? pid : -1;
  }

  // Waits for Pid; its exit code, 128 + N when signal N ended it.
  static int Reap(pid_t Pid)
  {
    int status = 0;
    while (::waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Polls Done until it holds or a minute passed.
  static bool WaitFor(const std::function<bool()>& Done)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!Done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // Runs Script (written to the file folder) with -silent and Params.
  TShellRun RunScript(const std::string& Script, const std::vector<std::string>& Params = {})
  {
    std::vector<std::string> args{"@" + WriteFile("run.script", Script), "-silent"};
    args.insert(args.end(), Params.begin(), Params.end());
    return RunProgram(args);
  }
};

// Without a window, the parameters reach the script (blanks kept, %9 the
// ninth), nothing goes to stdout and only the log's warning to stderr.
TEST_F(ShellScriptTest, SilentRunsTakeTheirParametersAndKeepStdoutEmpty)
{
  const std::string left = Files + "/left side", right = Files + "/right";
  WriteFile("left side/a.txt", "one\n");
  WriteFile("right/a.txt", "two\n");
  const std::string log = Root + "/script.log";
  const TShellRun run = RunScript("log verbose %9\ncriteria timestamp timezone:lt+1\nload %1 %2\ncompare\n",
                                  {left, right, "3", "4", "5", "6", "7", "8", log});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err, "WARNING: CRITERIA TIMEZONE:(LT|RT)(+|-)<0..12> is not currently implemented\n");
  const std::string text = ReadFile(log);
  EXPECT_THAT(text, HasSubstr(">> load " + left + " " + right));
  EXPECT_THAT(text, HasSubstr("Load comparison: " + left + " <-> " + right));
}

// The exit code of each kind of ending, with what stderr says about it.
TEST_F(ShellScriptTest, ExitCodes)
{
  WriteFile("a/x.txt", "x\n");
  WriteFile("b/x.txt", "x\n");
  const std::string script = WriteFile("ok.script", "load %1 %2\ncompare\n");
  const std::vector<std::string> folders{Files + "/a", Files + "/b"};
  struct TCase {
    std::string Name;
    std::vector<std::string> Args;
    int Code;
    std::string Err;  // a part of stderr; empty: stderr is empty
  };
  auto args = [&folders](std::vector<std::string> Args) {
    Args.insert(Args.end(), folders.begin(), folders.end());
    return Args;
  };
  const TCase cases[] = {
      {"a clean run", args({"@" + script, "-silent"}), 0, ""},
      {"an unknown command", args({"@" + WriteFile("u.script", "frobnicate\n"), "-silent"}), 106,
       "Fatal Scripting Error: Unknown command \"frobnicate\"\n"},
      {"too few arguments", args({"@" + WriteFile("n.script", "load\n"), "-silent"}), 106, "Not enough arguments"},
      {"a missing base folder", {"@" + script, "-silent", Files + "/none", Files + "/b"}, 107,
       "Unable to load base folder"},
      {"a question in a silent run", args({"@" + WriteFile("q.script", "option confirm:prompt\n"), "-silent"}), 100,
       "\"prompt\" is not a supported confirm type when running silently"},
      {"a missing script", {"@" + Files + "/missing.script", "-silent"}, 105,
       "Unable to open file \"" + Files + "/missing.script\""},
      {"no -silent", args({"@" + script}), 100, "Running the script \"" + script + "\" needs a window; add -silent"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TShellRun run = RunProgram(c.Args);
    EXPECT_EQ(run.ExitCode, c.Code) << run.Err;
    EXPECT_EQ(run.Out, "");
    if (c.Err.empty())
      EXPECT_EQ(run.Err, "");
    else
      EXPECT_THAT(run.Err, HasSubstr(c.Err));
  }
}

// SIGTERM while a script compares two (sparse) files far too large to finish
// cancels it: 103, the cancel in the log.
TEST_F(ShellScriptTest, SigtermCancelsALongRun)
{
  for (const char* side : {"a", "b"}) {
    const std::string big = WriteFile(std::string(side) + "/big", "");
    ASSERT_EQ(::truncate(big.c_str(), std::int64_t{256} << 30), 0) << std::strerror(errno);
  }
  const std::string log = Root + "/script.log";
  const std::string script = WriteFile("long.script", "log verbose %3\ncriteria binary\nload %1 %2\n");
  const pid_t pid = StartProgram({"@" + script, "-silent", Files + "/a", Files + "/b", log});
  ASSERT_GT(pid, 0);
  const bool started = WaitFor([&log] { return ReadFile(log).find(">> load ") != std::string::npos; });
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(Reap(pid), 103) << ReadFile(Root + "/stderr");
  ASSERT_TRUE(started);
  EXPECT_THAT(ReadFile(log), HasSubstr(">> User Cancelled"));
  EXPECT_EQ(ReadFile(Root + "/stdout"), "");
  EXPECT_THAT(ReadFile(Root + "/stderr"), HasSubstr("Interrupted by SIGTERM"));
}
