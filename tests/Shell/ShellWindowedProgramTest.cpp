// The windowed program run as a process of its own (offscreen): requests
// handed to a running instance through the launcher, and the ends that
// signals give it.
#include "ShellProgramTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <sstream>
#include <string>
#include <vector>

class ShellWindowedProgramTest : public ShellProgramTest {
protected:
  // A copy of the launcher whose "duvessa" runs the real program under the
  // name Tool, as a version-control tool's link would; its path.
  std::string LauncherForTool(const std::string& Tool) const
  {
    const std::string app = Root + "/app";
    std::filesystem::create_directory(app);
    std::filesystem::copy_file(DV_DVCLI_PROGRAM, app + "/dvcli");
    std::ofstream(app + "/duvessa") << "#!/bin/bash\nexec -a '" << Tool << "' '" << DV_DUVESSA_PROGRAM << "' \"$@\"\n";
    std::filesystem::permissions(app + "/duvessa", std::filesystem::perms::owner_all);
    return app + "/dvcli";
  }

  // The launcher sockets left in the runtime folder.
  std::vector<std::string> LauncherSockets() const
  {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(RuntimeDir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->path().filename().string().starts_with("dvcli.")) found.push_back(it->path().filename());
    return found;
  }
};

// A request through the launcher while an instance runs opens in that
// instance: the launcher follows the instance and waits while the
// comparison's tab is open (the instance still serving others); the program's
// end closes the tab, and the launcher answers the comparison's code, or 100
// (no result) when the end came before the comparison had it.
TEST_F(ShellWindowedProgramTest, LauncherRequestOpensInTheRunningInstance)
{
  const std::string log = Root + "/first.log";
  const pid_t first = StartServing(log);
  ASSERT_GT(first, 0);
  TShellRunOptions options = Offscreen();
  options.Program = DV_DVCLI_PROGRAM;
  const std::string cliLog = Root + "/cli.log";
  const pid_t cli = StartProgram({Files + "/a.txt", Files + "/c.txt"}, cliLog, options);
  ASSERT_GT(cli, 0);
  EXPECT_TRUE(WaitForLauncherFollowing(first, cli)) << ReadFile(cliLog) << ReadFile(log);
  std::string why;
  EXPECT_TRUE(Serves(first, why)) << why << ReadFile(log);
  int status = 0;
  EXPECT_EQ(::waitpid(cli, &status, WNOHANG), 0) << "the launcher did not wait: " << ReadFile(cliLog);
  ::kill(first, SIGINT);
  EXPECT_THAT(WaitProgram(first, 10000), testing::AnyOf(1, 100)) << ReadFile(log);
  EXPECT_THAT(WaitProgram(cli, 10000), testing::AnyOf(13, 100)) << ReadFile(cliLog);
  EXPECT_EQ(LauncherSockets(), std::vector<std::string>{});
}

// A version-control tool's request that its process hands to the running
// instance is answered in the tool's codes: the instance maps the result
// through the converter the handing process chose for the tool's command
// line (ClearCase's "compare": 0 for the same, 1 for different files). Each
// launcher waits while its tab is open; the program's end answers both.
TEST_F(ShellWindowedProgramTest, HandedOverToolRequestAnswersInTheToolsCodes)
{
  const std::string log = Root + "/first.log";
  const pid_t first = StartServing(log);
  ASSERT_GT(first, 0);
  const std::string a = Files + "/a.txt";
  const std::string b = WriteFile("b.txt", "one\ntwo\n");
  const std::string c = Files + "/c.txt";
  TShellRunOptions options = Offscreen();
  options.Program = LauncherForTool("compare");
  struct TCase {
    std::vector<std::string> Args;
    // The program's own 13 and 1; a comparison cut short by the end, 100
    // (no result), gives 1.
    std::vector<int> Codes;
    pid_t Launcher = -1;
  };
  TCase cases[] = {{{a, c}, {1}}, {{a, b}, {0, 1}}};
  for (TCase& test : cases) {
    test.Launcher = StartProgram(test.Args, Root + "/" + std::filesystem::path(test.Args[1]).filename().string() + ".log", options);
    ASSERT_GT(test.Launcher, 0);
    EXPECT_TRUE(WaitForLauncherFollowing(first, test.Launcher)) << test.Args[1] << ": " << ReadFile(log);
  }
  std::string why;
  EXPECT_TRUE(Serves(first, why)) << why << ReadFile(log);
  for (const TCase& test : cases) {
    int status = 0;
    EXPECT_EQ(::waitpid(test.Launcher, &status, WNOHANG), 0) << test.Args[1] << ": the launcher did not wait";
  }
  ::kill(first, SIGINT);
  EXPECT_THAT(WaitProgram(first, 10000), testing::AnyOf(1, 100)) << ReadFile(log);
  for (const TCase& test : cases)
    EXPECT_THAT(test.Codes, testing::Contains(WaitProgram(test.Launcher, 10000))) << test.Args[1];
}

// The instance that serves a launcher's request ends before the comparison
// has a result (killed while it waits for a side from a web server that
// takes the connection and never answers): the launcher answers 111 and
// leaves no socket.
TEST_F(ShellWindowedProgramTest, ServerKilledDuringTheComparisonAnswersEndedSilently)
{
  const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(server, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(server, 4), 0);
  ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string side = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/b.txt";

  const std::string a = WriteFile("a.txt", "one\ntwo\n");
  TShellRunOptions options = Offscreen();
  options.Unset = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
  const std::string log = Root + "/first.log";
  const pid_t first = StartProgram({a, a}, log, options);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitForInstance(first)) << ReadFile(log);

  options.Program = DV_DVCLI_PROGRAM;
  const std::string cliLog = Root + "/cli.log";
  const pid_t cli = StartProgram({a, side}, cliLog, options);
  ASSERT_GT(cli, 0);
  // The instance reads the side of the handed-over request: its comparison
  // is under way.
  pollfd wait{server, POLLIN, 0};
  ASSERT_EQ(::poll(&wait, 1, 20000), 1) << "nobody asked for the side: " << ReadFile(log) << ReadFile(cliLog);
  const int conn = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
  EXPECT_GE(conn, 0);
  int status = 0;
  EXPECT_EQ(::waitpid(cli, &status, WNOHANG), 0) << "the launcher did not wait: " << ReadFile(cliLog);
  ::kill(first, SIGKILL);
  EXPECT_EQ(WaitProgram(first, 5000), 128 + SIGKILL);
  EXPECT_EQ(WaitProgram(cli, 10000), 111) << ReadFile(cliLog);
  if (conn >= 0) ::close(conn);
  ::close(server);
  EXPECT_EQ(LauncherSockets(), std::vector<std::string>{});
}

// Ctrl-C quits the windowed program without a question.
TEST_F(ShellWindowedProgramTest, CtrlCEndsTheWindowedProgram)
{
  const std::string quitLog = Root + "/quit.log";
  const pid_t pid = StartServing(quitLog);
  ASSERT_GT(pid, 0);
  // No question holds it (offscreen, nobody would answer): it ends by itself
  // with the code of its own comparison, identical files, which its tab gives
  // as it closes, or, when the signal comes before that comparison has its
  // result (a loaded machine serves the launcher's request first), with the
  // code of a comparison cut short, 100.
  ::kill(pid, SIGINT);
  EXPECT_THAT(WaitProgram(pid, 10000), testing::AnyOf(1, 100)) << ReadFile(quitLog);
  EXPECT_EQ(ReadFile(quitLog).find("crashed"), std::string::npos) << ReadFile(quitLog);
}

// A write to a peer that has gone (the display's connection, a helper's
// pipe) is an error the program handles, never the end of it.
TEST_F(ShellWindowedProgramTest, ABrokenPipeDoesNotEndTheWindowedProgram)
{
  const std::string log = Root + "/pipe.log";
  const pid_t pid = StartServing(log);
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGPIPE);
  std::string why = "no socket";
  EXPECT_TRUE(Serves(pid, why)) << why << ReadFile(log);
  ::kill(pid, SIGINT);
  EXPECT_THAT(WaitProgram(pid, 10000), testing::AnyOf(1, 100)) << ReadFile(log);
}

// A fatal signal writes the short report and ends the process by that signal
// (an instance of its own: nothing of an earlier one is left to meet).
TEST_F(ShellWindowedProgramTest, AFatalSignalWritesTheReportAndEndsTheWindowedProgram)
{
  const std::string crashLog = Root + "/crash.log";
  const pid_t pid = StartServing(crashLog);
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGSEGV);
  EXPECT_EQ(WaitProgram(pid, 10000), 128 + SIGSEGV) << ReadFile(crashLog);
  const std::string report = ReadFile(crashLog);
  EXPECT_NE(report.find("Duvessa crashed: fatal signal 11 (SIGSEGV)\nCrashed Thread BackTrace:\n"),
            std::string::npos)
      << report;
}

// The display going away (the X server ends under the program) ends the
// windowed program at once with the code of a run that did not finish, and
// without a crash report (the end of the process runs no completions of
// jobs and no dialogs against a toolkit already torn down).
TEST_F(ShellWindowedProgramTest, TheDisplayGoingAwayEndsTheProgramWithoutACrash)
{
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), const_cast<char*>("3"),
                  const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), nullptr};
  pid_t server = 0;
  const int spawned = ::posix_spawnp(&server, "Xvfb", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ready[1]);
  if (spawned != 0) {
    ::close(ready[0]);
    GTEST_SKIP() << "no X server to end here";
  }
  // The server writes its display number once it accepts clients.
  std::string display;
  pollfd wait{ready[0], POLLIN, 0};
  char c = 0;
  while (::poll(&wait, 1, 10000) == 1 && ::read(ready[0], &c, 1) == 1 && c != '\n') display += c;
  ::close(ready[0]);
  if (display.empty()) {
    ::kill(server, SIGKILL);
    WaitProgram(server, 5000);
    GTEST_SKIP() << "the X server did not start";
  }

  const std::string a = WriteFile("a.txt", "one\ntwo\n");
  const std::string log = Root + "/display.log";
  TShellRunOptions options = Offscreen();
  options.Program = DV_DUVESSA_GUI_PROGRAM;
  options.Env = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":" + display}};
  const pid_t pid = StartProgram({a, a}, log, options);
  ASSERT_GT(pid, 0);
  // Serving: its windows are up on the server.
  std::string why = "no socket";
  EXPECT_TRUE(WaitForInstance(pid) && Serves(pid, why)) << why << ReadFile(log);
  ::kill(server, SIGTERM);
  WaitProgram(server, 10000);
  const int code = WaitProgram(pid, 20000);
  const std::string text = ReadFile(log);
  EXPECT_EQ(code, 100) << text;
  EXPECT_EQ(text.find("Unhandled exception"), std::string::npos) << text;
  EXPECT_EQ(text.find("crashed"), std::string::npos) << text;
}

// A script without -silent runs in the script window of the windowed
// program: the committed compare script ends there with the code and the
// report of its silent run ("closescript": the window closes when it ends,
// nobody here would press Close); so does one a launcher waits for, which
// answers the script's code.
TEST_F(ShellWindowedProgramTest, TheScriptWindowEndsAsTheSilentRunDoes)
{
  const std::string samples = DV_SAMPLES_DIR;
  const std::string script = "@" + samples + "/compare-releases.script";
  const auto run = [&](const std::string& Report, const std::vector<std::string>& Words, const std::string& Program) {
    std::vector<std::string> args{script};
    args.insert(args.end(), Words.begin(), Words.end());
    args.insert(args.end(), {samples + "/release-1.0", samples + "/release-1.1", Root + "/" + Report});
    TShellRunOptions options = Offscreen();
    options.Program = Program;
    options.TimeoutMs = 30000;
    return RunProgram(args, options);
  };
  const TShellRun silent = run("silent.html", {"-silent"}, DV_DUVESSA_PROGRAM);
  ASSERT_EQ(silent.ExitCode, 0) << silent.Err;
  const TShellRun windowed = run("window.html", {"-closescript"}, DV_DUVESSA_GUI_PROGRAM);
  EXPECT_EQ(windowed.ExitCode, silent.ExitCode) << windowed.Out << windowed.Err;
  EXPECT_FALSE(windowed.TimedOut);
  // The report, but for the moment it was made.
  const auto timeless = [this](const std::string& File) {
    std::istringstream in(ReadFile(Root + "/" + File));
    std::string kept;
    for (std::string line; std::getline(in, line);)
      if (line.find("Produced") == std::string::npos) kept += line + "\n";
    return kept;
  };
  EXPECT_NE(timeless("silent.html").find("src/main.c"), std::string::npos);
  EXPECT_EQ(timeless("window.html"), timeless("silent.html"));

  const TShellRun launched = run("launched.html", {"-closescript"}, DV_DVCLI_PROGRAM);
  EXPECT_EQ(launched.ExitCode, 0) << launched.Out << launched.Err;
  EXPECT_EQ(timeless("launched.html"), timeless("silent.html"));
  EXPECT_EQ(LauncherSockets(), std::vector<std::string>{});
}
