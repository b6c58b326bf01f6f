// The program as version-control tools and launchers meet it: run through
// links named after ClearCase's tools, its arguments are converted and its
// exit codes mapped; with -dvcliwnd a launcher's socket gets exactly one
// exit-code message from the process that answered.
#include "ShellProgramTestSupport.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// One datagram a launcher received, with the sender the kernel vouches for.
struct TShellLauncherMessage {
  std::uint32_t MsgId = 0;
  std::int32_t ProcessId = 0;
  std::uint32_t Value = 0;
  pid_t Sender = 0;
  std::size_t Size = 0;
};

class ShellLauncherProgramTest : public ShellProgramTest {
protected:
  void TearDown() override
  {
    if (Socket >= 0) ::close(Socket);
    if (Socket2 >= 0) ::close(Socket2);
    ShellProgramTest::TearDown();
  }

  // A link named Name to the program, in a folder of its own.
  std::string Link(const std::string& Name)
  {
    const std::string dir = Root + "/bin";
    ::mkdir(dir.c_str(), 0700);
    const std::string link = dir + "/" + Name;
    ::unlink(link.c_str());
    EXPECT_EQ(::symlink(DV_DUVESSA_PROGRAM, link.c_str()), 0) << std::strerror(errno);
    return link;
  }

  TShellRun RunAs(const std::string& Name, const std::vector<std::string>& Args)
  {
    TShellRunOptions options;
    options.Program = Link(Name);
    return RunProgram(Args, options);
  }

  // Binds launcher Id's socket where the program sends to: the runtime
  // folder's private folder of the program. Into Socket, or Socket2 when
  // Second is set.
  void BindLauncher(std::uint32_t Id, bool Second = false)
  {
    const std::string dir = RuntimeDir + "/duvessa-5";
    ASSERT_TRUE(::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST);
    int& sock = Second ? Socket2 : Socket;
    sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = dir + "/dvcli." + std::to_string(Id);
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    const int on = 1;
    ASSERT_EQ(::setsockopt(sock, SOL_SOCKET, SO_PASSCRED, &on, sizeof on), 0);
  }

  // Every message waiting on the launcher's socket (Socket2's when Second is
  // set).
  std::vector<TShellLauncherMessage> Received(bool Second = false) const
  {
    const int sock = Second ? Socket2 : Socket;
    std::vector<TShellLauncherMessage> messages;
    for (;;) {
      unsigned char buf[64];
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
      iovec iov{buf, sizeof buf};
      msghdr msg{};
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      const ssize_t n = ::recvmsg(sock, &msg, MSG_DONTWAIT);
      if (n < 0) break;
      TShellLauncherMessage m;
      m.Size = static_cast<std::size_t>(n);
      if (n >= 12) {
        std::memcpy(&m.MsgId, buf, 4);
        std::memcpy(&m.ProcessId, buf + 4, 4);
        std::memcpy(&m.Value, buf + 8, 4);
      }
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
          ucred cred;
          std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
          m.Sender = cred.pid;
        }
      messages.push_back(m);
    }
    return messages;
  }

  // Exactly one "DVdr" from the program itself, carrying Code.
  void ExpectOneExitCode(std::int32_t Code) const
  {
    const std::vector<TShellLauncherMessage> messages = Received();
    ASSERT_EQ(messages.size(), 1u);
    const TShellLauncherMessage& m = messages.front();
    EXPECT_EQ(m.Size, 12u);
    EXPECT_EQ(m.MsgId, 0x44566472u);  // "DVdr"
    EXPECT_EQ(m.Value, static_cast<std::uint32_t>(Code));
    EXPECT_GT(m.ProcessId, 0);
    EXPECT_NE(m.ProcessId, ::getpid());
    EXPECT_EQ(m.ProcessId, m.Sender);
  }

  int Socket = -1;
  int Socket2 = -1;
};

TEST_F(ShellLauncherProgramTest, CompareLinksAnswerClearCaseCodes)
{
  const std::string a = WriteFile("a.txt", "one\ntwo\n");
  const std::string same = WriteFile("same.txt", "one\ntwo\n");
  const std::string other = WriteFile("other.txt", "one\nthree\n");
  struct TCase {
    const char* Name;
    std::string Right;
    int Code;
  };
  const TCase cases[] = {
      {"compare", same, 0},      // binary same (1) is ClearCase's 0
      {"compare", other, 1},     // rules-based differences (13) its 1
      {"Compare.EXE", same, 0},
      {"Compare.EXE", other, 1},
      {"xcompare", other, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " " + c.Right);
    const TShellRun run =
        RunAs(c.Name, {"-status_only", "-fname", "a.txt@@/main/1", "-fname", "a.txt@@/main/2", a, c.Right});
    EXPECT_EQ(run.ExitCode, c.Code) << run.Err;
    EXPECT_EQ(run.Out, "");
  }
}

TEST_F(ShellLauncherProgramTest, OtherNamesAreNotConverted)
{
  const std::string a = WriteFile("a.txt", "one\n");
  const std::string b = WriteFile("b.txt", "two\n");
  // "-status_only" is no option of the program's: two files and no quick
  // compare ask for a window.
  const TShellRun run = RunAs("compare2", {"-status_only", a, b});
  EXPECT_EQ(run.ExitCode, 100) << run.Err;
  EXPECT_NE(run.Err, "");
  // The program's own options work under any name, and codes stay its own.
  const TShellRun qc = RunAs("compare2", {"-qc", a, b});
  EXPECT_EQ(qc.ExitCode, 13) << qc.Err;
}

TEST_F(ShellLauncherProgramTest, MergeLinkMergesAutomatically)
{
  const std::string base = WriteFile("base.txt", "1\n2\n3\n4\n5\n6\n7\n8\n");
  const std::string left = WriteFile("left.txt", "1 left\n2\n3\n4\n5\n6\n7\n8\n");
  const std::string right = WriteFile("right.txt", "1\n2\n3\n4\n5\n6\n7\n8 right\n");
  const std::string conflict = WriteFile("conflict.txt", "1 other\n2\n3\n4\n5\n6\n7\n8\n");
  const std::string out = Files + "/out.txt";

  // A clean merge: written, 0.
  TShellRun run = RunAs("merge", {"-base", base, "-out", out, left, right});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(ReadFile(out), "1 left\n2\n3\n4\n5\n6\n7\n8 right\n");

  // Conflicts: the review asks for a window, which there is none of (said
  // on stderr); with -abort it is not asked for. Either way ClearCase hears
  // 1 and the output stays as it was.
  WriteFile("out.txt", "kept\n");
  for (const bool abort : {false, true}) {
    SCOPED_TRACE(abort);
    std::vector<std::string> args = {"-base", base, "-out", out, left, conflict};
    if (abort) args.insert(args.begin(), "-abort");
    run = RunAs("merge", args);
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    EXPECT_EQ(run.Err.empty(), abort) << run.Err;
    EXPECT_EQ(ReadFile(out), "kept\n");
  }
}

TEST_F(ShellLauncherProgramTest, XmergeLinkAsksForTheMergeWindow)
{
  const std::string base = WriteFile("base.txt", "1\n2\n");
  const std::string left = WriteFile("left.txt", "1 left\n2\n");
  const std::string right = WriteFile("right.txt", "1\n2 right\n");
  const std::string out = Files + "/out.txt";
  // No automatic merge is added for xmerge: the merge needs its window.
  const TShellRun run = RunAs("xmerge", {"-base", base, "-fname", "f1", "-fname", "f2", "-fname", "f3", "-out",
                                         out, left, right});
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_NE(run.Err, "");
  EXPECT_FALSE(Exists(out));
}

TEST_F(ShellLauncherProgramTest, LauncherGetsOneExitCode)
{
  const std::string a = WriteFile("a.txt", "one\ntwo\n");
  const std::string b = WriteFile("b.txt", "one\nTwo\n");
  const std::string c = WriteFile("c.txt", "one\nthree\n");
  BindLauncher(4711);

  TShellRun run = RunProgram({"-qc", a, c, "-dvcliwnd=4711"});
  EXPECT_EQ(run.Err, "");
  ExpectOneExitCode(13);

  run = RunProgram({"-qc=binary", "-dvcliwnd=4711", a, b});
  ExpectOneExitCode(11);

  const std::string base = WriteFile("base.txt", "1\n2\n3\n4\n5\n6\n");
  const std::string left = WriteFile("left.txt", "1 left\n2\n3\n4\n5\n6\n");
  const std::string right = WriteFile("right.txt", "1\n2\n3\n4\n5\n6 right\n");
  const std::string out = Files + "/merged.txt";
  run = RunProgram({"-automerge", "-dvcliwnd=4711", left, right, base, out});
  EXPECT_EQ(ReadFile(out), "1 left\n2\n3\n4\n5\n6 right\n") << run.Err;
  ExpectOneExitCode(0);

  const std::string conflict = WriteFile("conflict.txt", "1 other\n2\n3\n4\n5\n6\n");
  run = RunProgram({"-automerge", "-dvcliwnd=4711", left, conflict, base, Files + "/merged2.txt"});
  ExpectOneExitCode(101);

  // Another launcher's id: nothing arrives here, and the run still ends.
  run = RunProgram({"-qc", a, c, "-dvcliwnd=4712"});
  EXPECT_FALSE(run.TimedOut);
  EXPECT_TRUE(Received().empty());
}

// Started by dvcli: the arguments after "-sudodvcli" are the request, and
// the launcher first learns which process serves it.
TEST_F(ShellLauncherProgramTest, LauncherRequestAfterSudoDvcli)
{
  const std::string a = WriteFile("a.txt", "one\ntwo\n");
  const std::string c = WriteFile("c.txt", "one\nthree\n");
  BindLauncher(4714);
  TShellRun run = RunProgram({"-sudodvcli", "-dvcliwnd=4714", "-qc", a, c});
  EXPECT_EQ(run.ExitCode, 13) << run.Err;
  std::vector<TShellLauncherMessage> messages = Received();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].MsgId, 0x44566E70u);  // "DVnp"
  EXPECT_EQ(messages[0].Size, 12u);
  EXPECT_EQ(messages[0].ProcessId, messages[0].Sender);
  EXPECT_EQ(static_cast<pid_t>(messages[0].Value), messages[0].Sender);
  EXPECT_EQ(messages[1].MsgId, 0x44566472u);  // "DVdr"
  EXPECT_EQ(messages[1].Value, 13u);
  EXPECT_EQ(messages[1].Sender, messages[0].Sender);

  // "-sudodvcli" is no option of the request: a lone settings package is
  // still one (and needs a window here).
  const std::string package = WriteFile("settings.dvpkg", "x");
  run = RunProgram({"-sudodvcli", "-dvcliwnd=4714", package});
  EXPECT_EQ(run.ExitCode, 100);
  EXPECT_NE(run.Err.find("settings package"), std::string::npos) << run.Err;
  messages = Received();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].MsgId, 0x44566E70u);
  EXPECT_EQ(messages[1].Value, 100u);
}

TEST_F(ShellLauncherProgramTest, LauncherOfAClearCaseToolGetsItsCode)
{
  const std::string a = WriteFile("a.txt", "one\n");
  const std::string b = WriteFile("b.txt", "two\n");
  BindLauncher(99);
  TShellRunOptions options;
  options.Program = Link("compare");
  RunProgram({"-status_only", a, b, "-dvcliwnd=99"}, options);
  ExpectOneExitCode(1);
}

// A script run answers its launcher once with the script's exit code, also
// when it fails or is refused.
TEST_F(ShellLauncherProgramTest, ScriptRunsAnswerTheLauncherOnce)
{
  const std::string ok = WriteFile("ok.script", "option confirm:yes-to-all\n");
  const std::string bad = WriteFile("bad.script", "frobnicate\n");
  BindLauncher(4713);
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"@" + ok, "-silent", "-dvcliwnd=4713"}, 0},
      {{"-dvcliwnd=4713", "@" + bad, "-silent"}, 106},
      {{"@" + Files + "/missing.script", "-silent", "-dvcliwnd=4713"}, 105},
      {{"@" + ok, "-dvcliwnd=4713"}, 100},
  };
  for (const auto& [args, code] : cases) {
    SCOPED_TRACE(args[0]);
    const TShellRun run = RunProgram(args);
    EXPECT_EQ(run.ExitCode, code) << run.Err;
    ExpectOneExitCode(code);
  }
}

// With a display the request goes to the windowed program in the same
// process: the launcher learns that process once, and the comparison's tab
// answers it once. The window stays open until the test ends the process.
TEST_F(ShellLauncherProgramTest, WithADisplayTheWindowedProgramAnswersTheLauncher)
{
  const std::string a = WriteFile("a.txt", "one\ntwo\n");
  const std::string c = WriteFile("c.txt", "one\nthree\n");
  BindLauncher(4720);
  TShellRunOptions options;
  options.Env = {{"QT_QPA_PLATFORM", "offscreen"}};
  options.TimeoutMs = 4000;
  const TShellRun run = RunProgram({"-sudodvcli", "-dvcliwnd=4720", a, c}, options);
  EXPECT_TRUE(run.TimedOut) << run.ExitCode << ' ' << run.Err;
  const std::vector<TShellLauncherMessage> messages = Received();
  ASSERT_EQ(messages.size(), 2u) << run.Err;
  EXPECT_EQ(messages[0].MsgId, 0x44566E70u);  // "DVnp"
  EXPECT_EQ(static_cast<pid_t>(messages[0].Value), messages[0].Sender);
  EXPECT_EQ(messages[1].MsgId, 0x44566472u);  // "DVdr"
  EXPECT_EQ(messages[1].Value, 13u);
  EXPECT_EQ(messages[1].Sender, messages[0].Sender);
}

// Without a display (and no Qt platform named) both programs refuse a
// request that needs a window with 100, also to the launcher.
TEST_F(ShellLauncherProgramTest, WithoutADisplayWindowRequestsAreRefused)
{
  const std::string a = WriteFile("a.txt", "one\n");
  const std::string c = WriteFile("c.txt", "two\n");
  BindLauncher(4721);
  TShellRun run = RunProgram({"-sudodvcli", "-dvcliwnd=4721", a, c});
  EXPECT_EQ(run.ExitCode, 100);
  // The windowed program is there: the refusal says why no window opens.
  EXPECT_NE(run.Err.find("needs a window, and none can be shown: "), std::string::npos) << run.Err;
  std::vector<TShellLauncherMessage> messages = Received();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].Value, 100u);

  TShellRunOptions gui;
  gui.Program = DV_DUVESSA_GUI_PROGRAM;
  run = RunProgram({"-sudodvcli", "-dvcliwnd=4721", a, c}, gui);
  EXPECT_EQ(run.ExitCode, 100);
  EXPECT_NE(run.Err.find("cannot show its windows"), std::string::npos) << run.Err;
  messages = Received();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].MsgId, 0x44566E70u);
  EXPECT_EQ(messages[1].Value, 100u);
}

// The requests that need no window stay in the windowless program, display
// or not: no Qt library is loaded.
TEST_F(ShellLauncherProgramTest, QuickCompareLoadsNoQtLibrary)
{
  const std::string a = WriteFile("a.txt", "one\n");
  const std::string c = WriteFile("c.txt", "two\n");
  TShellRunOptions options;
  options.Env = {{"QT_QPA_PLATFORM", "offscreen"}, {"LD_DEBUG", "libs"}};
  const TShellRun run = RunProgram({"-qc", a, c}, options);
  EXPECT_EQ(run.ExitCode, 13);
  EXPECT_NE(run.Err.find("libc.so"), std::string::npos) << "the loader's report is missing";
  EXPECT_EQ(run.Err.find("libQt6"), std::string::npos);
}

// A second instance hands its request (relative paths, its own folder) to
// the first and ends with 0 once the first acknowledged it and told the
// second's launcher that it serves it; the first then answers that launcher.
TEST_F(ShellLauncherProgramTest, ASecondInstanceHandsItsRequestToTheFirst)
{
  const std::string a = WriteFile("a.txt", "one\ntwo\n");
  const std::string c = WriteFile("c.txt", "one\nthree\n");
  WriteFile("d.txt", "four\n");
  WriteFile("e.txt", "five\n");
  BindLauncher(4730);
  BindLauncher(4731, true);
  TShellRunOptions options;
  options.Env = {{"QT_QPA_PLATFORM", "offscreen"}};
  options.TimeoutMs = 8000;
  TShellRun firstRun;
  std::thread first([&] { firstRun = RunProgram({"-sudodvcli", "-dvcliwnd=4730", a, c}, options); });
  std::vector<TShellLauncherMessage> firstMessages;
  const auto waitFor = [](std::vector<TShellLauncherMessage>& Into, std::size_t Count, const auto& Take) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (Into.size() < Count && std::chrono::steady_clock::now() < end) {
      for (const TShellLauncherMessage& m : Take()) Into.push_back(m);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  waitFor(firstMessages, 2, [this] { return Received(); });
  ASSERT_EQ(firstMessages.size(), 2u);
  const pid_t holder = firstMessages[0].Sender;

  TShellRunOptions second;
  second.Env = options.Env;
  second.WorkDir = Files;
  const auto started = std::chrono::steady_clock::now();
  const TShellRun secondRun = RunProgram({"d.txt", "e.txt", "-dvcliwnd=4731"}, second);
  EXPECT_EQ(secondRun.ExitCode, 0) << secondRun.Err;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  // "DVnp" came before the second ended.
  std::vector<TShellLauncherMessage> secondMessages = Received(true);
  ASSERT_GE(secondMessages.size(), 1u);
  EXPECT_EQ(secondMessages[0].MsgId, 0x44566E70u);
  EXPECT_EQ(static_cast<pid_t>(secondMessages[0].Value), holder);
  waitFor(secondMessages, 2, [this] { return Received(true); });
  ASSERT_EQ(secondMessages.size(), 2u);
  EXPECT_EQ(secondMessages[1].MsgId, 0x44566472u);
  EXPECT_EQ(secondMessages[1].Value, 13u);
  EXPECT_EQ(secondMessages[1].Sender, holder);
  first.join();
  EXPECT_TRUE(firstRun.TimedOut);
}
