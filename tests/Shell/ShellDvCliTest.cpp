// The launcher dvcli: with the real program beside it, it exits with the
// program's codes; with a stand-in program beside a copy of it, what it
// passes on, when it waits, and which datagrams it believes; its socket
// folder, its signals, and what it leaves behind (nothing).
#include "ShellProgramTestSupport.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstdio>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef DV_DVCLI_PROGRAM
#error "DV_DVCLI_PROGRAM must name the launcher (build/dvcli)"
#endif
#ifndef DV_DVCLI_STANDIN
#error "DV_DVCLI_STANDIN must name the stand-in program"
#endif

class ShellDvCliTest : public ShellProgramTest {
protected:
  void SetUp() override
  {
    ShellProgramTest::SetUp();
    App = Root + "/app";
    ASSERT_EQ(::mkdir(App.c_str(), 0700), 0);
    // A copy: a link would resolve to the build folder and its real program.
    std::filesystem::copy_file(DV_DVCLI_PROGRAM, App + "/dvcli");
    ASSERT_EQ(::symlink(DV_DVCLI_STANDIN, (App + "/duvessa").c_str()), 0);
    ASSERT_EQ(::mkdir((Root + "/bin").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((App + "/dvcli").c_str(), (Root + "/bin/dvdiff").c_str()), 0);
    Log = Root + "/argv.log";
  }

  TShellRun RunCli(const std::vector<std::string>& Args, TShellRunOptions Options = {}) const
  {
    Options.Program = DV_DVCLI_PROGRAM;
    return RunProgram(Args, Options);
  }

  // The stand-in beside the copy, run as Name ("dvcli", or the link "dvdiff")
  // with Plan (and Plan2 for its second process).
  TShellRun RunStandIn(const std::string& Name, const std::vector<std::string>& Args, const std::string& Plan,
                       const std::string& Plan2 = {}) const
  {
    std::filesystem::remove(Log);
    TShellRunOptions options;
    options.Program = Name == "dvcli" ? App + "/dvcli" : Root + "/bin/" + Name;
    options.WorkDir = Files;
    options.Env = {{"DV_STANDIN", Plan}, {"DV_STANDIN2", Plan2}, {"DV_STANDIN_LOG", Log}};
    options.TimeoutMs = 20000;
    return RunProgram(Args, options);
  }

  // What "record" wrote: the working folder, then the arguments; waits for
  // a stand-in that may outlive the launcher.
  std::vector<std::string> Recorded() const
  {
    for (int i = 0; i < 500 && !Exists(Log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> items;
    std::istringstream in(ReadFile(Log));
    for (std::string item; std::getline(in, item, '\0');) items.push_back(item);
    return items;
  }

  // The launcher sockets left in Folder.
  static std::vector<std::string> Sockets(const std::string& Folder)
  {
    std::vector<std::string> found;
    if (DIR* dir = ::opendir(Folder.c_str())) {
      while (const dirent* e = ::readdir(dir))
        if (std::string(e->d_name).starts_with("dvcli.")) found.push_back(e->d_name);
      ::closedir(dir);
    }
    return found;
  }
  std::vector<std::string> Sockets() const { return Sockets(RuntimeDir + "/duvessa-5"); }

  // The texts as a vector for exec, ended by a null pointer.
  static std::vector<char*> Pointers(std::vector<std::string>& Texts)
  {
    std::vector<char*> pointers;
    for (std::string& text : Texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
  }

  // Runs the launcher in a process that first planted "dvcli.<its pid>" in
  // the socket folder: a socket (bound and closed), or a plain file; the
  // launcher keeps the process id across exec. Answers the exit status.
  int RunWithPlanted(bool Socket, const std::vector<std::string>& Args) const
  {
    const std::string folder = RuntimeDir + "/duvessa-5";
    ::mkdir(folder.c_str(), 0700);
    std::vector<std::string> env = ProgramEnv({});
    const std::vector<char*> envp = Pointers(env);
    std::vector<std::string> args{DV_DVCLI_PROGRAM};
    args.insert(args.end(), Args.begin(), Args.end());
    const std::vector<char*> argv = Pointers(args);
    const pid_t pid = ::fork();
    if (pid == 0) {
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/dvcli.%d", folder.c_str(), static_cast<int>(::getpid()));
      if (Socket) {
        const int sock = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        if (::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) ::_exit(90);
        ::close(sock);
      } else {
        const int fd = ::open(addr.sun_path, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) ::_exit(91);
        ::close(fd);
      }
      const int devnull = ::open("/dev/null", O_RDWR);
      ::dup2(devnull, STDIN_FILENO);
      ::dup2(devnull, STDERR_FILENO);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(92);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string App, Log;
};

TEST_F(ShellDvCliTest, ExitsWithTheProgramsCodes)
{
  // The usage is the launcher's own, under its name; no socket is made.
  const TShellRun usage = RunCli({"-H"});
  EXPECT_EQ(usage.ExitCode, 0) << usage.Err;
  EXPECT_NE(usage.Out.find("  dvcli [options] [<Left> [<Right> [<Center> [<Output>]]]]\n"), std::string::npos)
      << usage.Out;
  EXPECT_NE(usage.Out.find("-automerge"), std::string::npos);
  // Its first line names the version, as the program's does.
  const std::string version = usage.Out.substr(0, usage.Out.find('\n'));
  EXPECT_TRUE(version.starts_with("Duvessa v")) << version;
  const TShellRun program = RunProgram({"-h"});
  EXPECT_EQ(version, program.Out.substr(0, program.Out.find('\n')));
  EXPECT_FALSE(Exists(RuntimeDir + "/duvessa-5"));
  const std::string a = WriteFile("a.txt", "one\ntwo\n");
  const std::string b = WriteFile("b.txt", "one\ntwo \n");
  const std::string c = WriteFile("c.txt", "one\nthree\n");
  const std::string base = WriteFile("base.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n");
  const std::string left = WriteFile("left.txt", "1\n2L\n3\n4\n5\n6\n7\n8\n9\n");
  const std::string right = WriteFile("right.txt", "1\n2\n3\n4\n5\n6\n7\n8R\n9\n");
  const std::string conflict = WriteFile("conflict.txt", "1\n2R\n3\n4\n5\n6\n7\n8\n9\n");
  const std::string out = WriteFile("out.txt", "old\n");
  struct TCase {
    std::vector<std::string> Args;
    int Code;
    std::string Output;  // the merge output afterwards, when checked
  };
  const TCase cases[] = {
      {{"-qc", a, c}, 13, {}},
      {{"-qc=binary", a, b}, 11, {}},
      {{"-qc", a, a}, 1, {}},
      {{"-qc", a, Files + "/missing.txt"}, 100, {}},
      {{"-automerge", left, right, base, out}, 0, "1\n2L\n3\n4\n5\n6\n7\n8R\n9\n"},
      {{"-automerge", left, conflict, base, out}, 101, "1\n2L\n3\n4\n5\n6\n7\n8R\n9\n"},
      {{"-automerge", "-force", left, conflict, base, Files + "/forced.txt"}, 14, {}},
  };
  for (const TCase& test : cases) {
    const TShellRun run = RunCli(test.Args);
    EXPECT_EQ(run.ExitCode, test.Code) << test.Args[0] << " " << test.Args.back() << ": " << run.Err;
    if (!test.Output.empty()) {
      EXPECT_EQ(ReadFile(test.Args.back()), test.Output);
    }
    EXPECT_EQ(Sockets(), std::vector<std::string>{});
  }
  EXPECT_NE(ReadFile(Files + "/forced.txt").find("<<<<<<<"), std::string::npos);

  // With a path the switch is the program's.
  const TShellRun passed = RunCli({"-h", a});
  EXPECT_EQ(passed.Out.find("Syntax:"), std::string::npos) << passed.Out;
}

TEST_F(ShellDvCliTest, WaitsOnlyWhenTheRequestNeedsAResult)
{
  WriteFile("@x", "an existing file named like a script\n");
  const std::string a = WriteFile("a.txt", "a\n");
  const std::string b = WriteFile("b.txt", "b\n");
  struct TCase {
    std::vector<std::string> Args;
    bool Waits;
  };
  const TCase cases[] = {
      {{a, b}, false},
      {{"-qc", a, b}, true},
      {{"-qc=crc", a, b}, true},
      {{"-QuickCompare=binary", a, b}, true},
      {{"-automerge", a, b, a, b}, true},
      {{"@job.txt"}, true},
      {{"-automerge", "-reviewconflicts", a, b, a, b}, false},
      {{"@x", a}, false},
  };
  for (const TCase& test : cases) {
    const TShellRun run = RunStandIn("dvdiff", test.Args, "record dr 5");
    // Without waiting the stand-in's report reaches nobody.
    EXPECT_EQ(run.ExitCode, test.Waits ? 5 : 0) << test.Args[0] << ": " << run.Err;
    std::vector<std::string> recorded = Recorded();
    ASSERT_GE(recorded.size(), 2u) << test.Args[0];
    EXPECT_EQ(recorded[0], Files);
    EXPECT_EQ(recorded[1], "-sudodvcli");
    std::vector<std::string> args(recorded.begin() + 2, recorded.end());
    if (test.Waits) {
      ASSERT_FALSE(args.empty());
      EXPECT_TRUE(args.front().starts_with("-dvcliwnd=")) << args.front();
      args.erase(args.begin());
    }
    EXPECT_EQ(args, test.Args);
    EXPECT_EQ(Sockets(), std::vector<std::string>{});
  }

  // Under its own name it always waits; arguments pass byte for byte.
  const std::vector<std::string> odd{"-h", "with  blanks \"quoted\" 'single'", "\xff\xfe not UTF-8", ""};
  const TShellRun run = RunStandIn("dvcli", odd, "record dr 7");
  EXPECT_EQ(run.ExitCode, 7) << run.Err;
  const std::vector<std::string> recorded = Recorded();
  ASSERT_EQ(recorded.size(), odd.size() + 3);
  EXPECT_TRUE(recorded[2].starts_with("-dvcliwnd="));
  EXPECT_EQ(std::vector<std::string>(recorded.begin() + 3, recorded.end()), odd);
}

TEST_F(ShellDvCliTest, BelievesOnlyTheTrackedProcess)
{
  struct TCase {
    const char* What;
    std::string Plan, Plan2;
    int Code;
  };
  const TCase cases[] = {
      {"a report from an untracked process", "np second waitsecond dr 7", "dr 55", 7},
      {"a hand-over: the first's end no longer counts", "np second sleep 300 exit 0", "np sleep 700 dr 42", 42},
      {"a silent end", "np exit 3", "", 111},
      {"8 and 13 bytes", "short long 9 dr 3", "", 3},
      {"a payload unlike the credentials", "second waitsecond dr 3", "forge 9", 3},
      {"a hand-over naming another process", "second waitsecond dr 4", "npother", 4},
      {"a hand-over, report and end together", "second waitsecond exit 0", "np dr 21", 21},
  };
  for (const TCase& test : cases) {
    const TShellRun run = RunStandIn("dvcli", {"-qc", "a", "b"}, test.Plan, test.Plan2);
    EXPECT_FALSE(run.TimedOut) << test.What;
    EXPECT_EQ(run.ExitCode, test.Code) << test.What << ": " << run.Err;
    EXPECT_EQ(Sockets(), std::vector<std::string>{}) << test.What;
  }
}

TEST_F(ShellDvCliTest, SocketFolder)
{
  const std::string a = WriteFile("a.txt", "one\n");
  const std::string c = WriteFile("c.txt", "two\n");
  // A stale socket of a launcher that had this process id is replaced; any
  // other file of that name is left alone and refused.
  EXPECT_EQ(RunWithPlanted(true, {"-qc", a, c}), 13);
  EXPECT_EQ(Sockets(), std::vector<std::string>{});
  EXPECT_EQ(RunWithPlanted(false, {"-qc", a, c}), 100);
  EXPECT_EQ(Sockets().size(), 1u);
  for (const std::string& name : Sockets()) ::unlink((RuntimeDir + "/duvessa-5/" + name).c_str());

  // Without a runtime folder the settings folder serves.
  TShellRunOptions noRuntime;
  noRuntime.Unset = {"XDG_RUNTIME_DIR"};
  TShellRun run = RunCli({"-qc", a, c}, noRuntime);
  EXPECT_EQ(run.ExitCode, 13) << run.Err;
  EXPECT_TRUE(Exists(SettingsDir()));
  EXPECT_EQ(Sockets(SettingsDir()), std::vector<std::string>{});

  // A folder others may enter is refused: 100 and one line naming it.
  ASSERT_EQ(::chmod((RuntimeDir + "/duvessa-5").c_str(), 0755), 0);
  run = RunCli({"-qc", a, c});
  EXPECT_EQ(run.ExitCode, 100);
  EXPECT_NE(run.Err.find(RuntimeDir + "/duvessa-5"), std::string::npos) << run.Err;
  EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
}

namespace {

// The process ids whose parent is Parent.
std::vector<pid_t> ShellDvCliChildren(pid_t Parent)
{
  std::vector<pid_t> found;
  std::ifstream in("/proc/" + std::to_string(Parent) + "/task/" + std::to_string(Parent) + "/children");
  for (pid_t pid; in >> pid;) found.push_back(pid);
  return found;
}

}  // namespace

TEST_F(ShellDvCliTest, InterruptEndsTheComparison)
{
  // A side that never ends: the quick compare is still reading when the
  // launcher is interrupted.
  const std::string a = WriteFile("a.txt", std::string(1 << 20, 'x'));
  const std::string endless = Files + "/endless";
  ASSERT_EQ(::mkfifo(endless.c_str(), 0600), 0);
  std::vector<std::string> env = ProgramEnv({});
  const std::vector<char*> envp = Pointers(env);
  const std::string program = DV_DVCLI_PROGRAM;
  std::vector<std::string> args{program, "-qc", a, endless};
  const std::vector<char*> argv = Pointers(args);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  pid_t cli = -1;
  ASSERT_EQ(::posix_spawn(&cli, program.c_str(), nullptr, &attr, argv.data(), envp.data()), 0);
  posix_spawnattr_destroy(&attr);

  std::vector<pid_t> children;
  for (int i = 0; i < 1000 && (children.empty() || Sockets().empty()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    children = ShellDvCliChildren(cli);
  }
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(Sockets().size(), 1u);
  // The program has read its request and runs it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(::kill(cli, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(cli, &status, 0), cli);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  // Reaped by the launcher: gone.
  EXPECT_NE(::kill(children[0], 0), 0);
  EXPECT_EQ(Sockets(), std::vector<std::string>{});
}
