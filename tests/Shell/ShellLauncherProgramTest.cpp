// The program as version-control tools and launchers meet it: run through
// links named after ClearCase's tools, its arguments are converted and its
// exit codes mapped; with -dvcliwnd a launcher's socket gets exactly one
// exit-code message from the process that answered.
#include "ShellProgramTestSupport.h"

#include <gmock/gmock.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class ShellLauncherProgramTest : public ShellProgramTest {
protected:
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
// answers it once, when it closes: the program's end closes it. The code is
// the comparison's, or 100 (no result) when the end came before the
// comparison had it.
TEST_F(ShellLauncherProgramTest, WithADisplayTheWindowedProgramAnswersTheLauncher)
{
  const std::string a = WriteFile("a.txt", "one\ntwo\n");
  const std::string c = WriteFile("c.txt", "one\nthree\n");
  BindLauncher(4720);
  const std::string log = Root + "/program.log";
  const pid_t pid = StartProgram({"-sudodvcli", "-dvcliwnd=4720", a, c}, log, Offscreen());
  ASSERT_GT(pid, 0);
  std::vector<TShellLauncherMessage> messages;
  WaitForMessages(messages, 1);
  ASSERT_EQ(messages.size(), 1u) << ReadFile(log);
  EXPECT_EQ(messages[0].MsgId, 0x44566E70u);  // "DVnp"
  EXPECT_EQ(static_cast<pid_t>(messages[0].Value), messages[0].Sender);
  EXPECT_EQ(messages[0].Sender, pid);
  // Its own request ran: the tab is open, and nobody is answered yet.
  std::string why = "no socket";
  EXPECT_TRUE(WaitForInstance(pid) && Serves(pid, why)) << why << ReadFile(log);
  EXPECT_TRUE(Received().empty());
  ::kill(pid, SIGINT);
  EXPECT_EQ(WaitProgram(pid, 10000), 0) << ReadFile(log);
  WaitForMessages(messages, 2);
  ASSERT_EQ(messages.size(), 2u) << ReadFile(log);
  EXPECT_EQ(messages[1].MsgId, 0x44566472u);  // "DVdr"
  EXPECT_THAT(messages[1].Value, testing::AnyOf(13u, 100u));
  EXPECT_EQ(messages[1].Sender, messages[0].Sender);
  EXPECT_TRUE(Received().empty());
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
// second's launcher that it serves it; the first then answers that launcher
// when the tab closes, as it does its own (the program's end closes both).
TEST_F(ShellLauncherProgramTest, ASecondInstanceHandsItsRequestToTheFirst)
{
  const std::string a = WriteFile("a.txt", "one\ntwo\n");
  const std::string c = WriteFile("c.txt", "one\nthree\n");
  WriteFile("d.txt", "four\n");
  WriteFile("e.txt", "five\n");
  BindLauncher(4730);
  BindLauncher(4731, true);
  const std::string log = Root + "/first.log";
  const pid_t first = StartProgram({"-sudodvcli", "-dvcliwnd=4730", a, c}, log, Offscreen());
  ASSERT_GT(first, 0);
  std::vector<TShellLauncherMessage> firstMessages;
  WaitForMessages(firstMessages, 1);
  ASSERT_EQ(firstMessages.size(), 1u) << ReadFile(log);
  const pid_t holder = firstMessages[0].Sender;
  ASSERT_TRUE(WaitForInstance(first)) << ReadFile(log);

  TShellRunOptions second;
  second.Env = {{"QT_QPA_PLATFORM", "offscreen"}};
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
  // Both requests ran, and neither tab closed.
  std::string why;
  EXPECT_TRUE(Serves(first, why)) << why << ReadFile(log);
  EXPECT_EQ(secondMessages.size(), 1u);
  EXPECT_TRUE(Received().empty());
  ::kill(first, SIGINT);
  EXPECT_EQ(WaitProgram(first, 10000), 0) << ReadFile(log);
  WaitForMessages(firstMessages, 2);
  WaitForMessages(secondMessages, 2, true);
  for (const auto* messages : {&firstMessages, &secondMessages}) {
    ASSERT_EQ(messages->size(), 2u) << ReadFile(log);
    EXPECT_EQ((*messages)[1].MsgId, 0x44566472u);
    EXPECT_THAT((*messages)[1].Value, testing::AnyOf(13u, 100u));
    EXPECT_EQ((*messages)[1].Sender, holder);
  }
}
