// Command-line processing against a window seam that records what it is
// asked: the post-update step, saved and automatic workspaces, a new main
// window, the launcher's answer when no comparison took it, and refusals
// without windows that change nothing.
#include "DvCmdLine.h"

#include "DirScriptRun.h"
#include "DvAppHooks.h"
#include "DvExitCodes.h"
#include "DvGeneralPrefs.h"
#include "DvInstances.h"
#include "DvMessageDlg.h"
#include "DvPrefs.h"
#include "DvSessions.h"
#include "DvShellWindows.h"
#include "DvVersion.h"
#include "DvWorkspaces.h"
#include "Shell/DvCmdLineTestSupport.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "VtSingleInst.h"
#include "VtStringLists.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Records each request; main windows are counted.
class TCmdLineTestWindows final : public TDvShellWindows {
public:
  bool Available() const override { return true; }
  void DirViewNew(const TDirSessionData&) override { Calls.push_back("DirViewNew"); }
  void FileViewNew(const TFileSessionData&) override { Calls.push_back("FileViewNew"); }
  void QuickCompareDialog(const TFileSessionData&) override { Calls.push_back("QuickCompareDialog"); }
  void Open(std::string_view Request) override { Calls.push_back("Open " + std::string(Request)); }
  int MainWindowCount() const override { return MainWindows; }
  void MainWindowNew() override
  {
    Calls.push_back("MainWindowNew");
    ++MainWindows;
  }
  void WorkspaceRestore(const std::string& Name) override { Calls.push_back("WorkspaceRestore " + Name); }
  void SessionViewNew(const TSessionClassRec& Class) override { Calls.push_back("SessionViewNew " + Class.ClassTitleEn()); }
  int ScriptRun(const TDirScriptData& Data) override
  {
    Calls.push_back("ScriptRun " + Data.ScriptFile);
    Script = Data;
    ScriptParams = Data.Params ? Data.Params->Text() : std::string();
    Script.Params = nullptr;
    return ScriptCode;
  }

  std::vector<std::string> Calls;
  int MainWindows = 0;
  // The last script run's record (its parameters as text) and the code the
  // script window answers.
  TDirScriptData Script;
  std::string ScriptParams;
  int ScriptCode = 0;
};

class DvCmdLineTest : public ::testing::Test {
protected:
  TTestFolder Folder;
  std::optional<TScopedEnv> Runtime;
  TCmdLineTestWindows Windows;
  std::vector<std::string> Messages;

  void SetUp() override
  {
    ASSERT_EQ(mkdir(Folder.File("run").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(Folder.File("settings").c_str(), 0700), 0);
    Runtime.emplace("XDG_RUNTIME_DIR", Folder.File("run"));
    DvSetSettingsDir(Folder.File("settings"));
    DvSessionStoreLoaded = true;
    PrefsManager = std::make_unique<TPrefsManager>();
    PrefsManager->LoadGlobal();
    DvInstallExitCodeDelivery();
    DvSetShellWindows(&Windows);
    DvSetMessageDlgReceiver(
        [this](TComponent*, const std::string& Text, TDvMsgDlgType, std::uint32_t) { Messages.push_back(Text); });
  }
  void TearDown() override
  {
    DvSetMessageDlgReceiver({});
    DvSetShellWindows(nullptr);
    DvSetExitCodeHook(nullptr);
    DvExitCodeConverterTable().clear();
    DvClearTerminateRequest();
    DvSetProcessExitCode(0);
    DvSolo = false;
    PrefsManager.reset();
    DvSessionStoreLoaded = false;
    DvSetSettingsDir("");
  }

  static void AddWorkspace(const std::string& Name) { DvTestAddWorkspace(Name); }
  static bool WorkspaceSaved(const std::string& Name) { return DvTestWorkspaceSaved(Name); }

  int Bind(std::uint32_t Id) { return Launchers.Bind(Id); }
  static std::vector<std::uint32_t> ExitCodes(int Sock) { return TDvTestLauncherSockets::ExitCodes(Sock); }

private:
  TDvTestLauncherSockets Launchers;
};

TEST_F(DvCmdLineTest, PostUpdateRestoresTheUpdatesWorkspaceOnceAndSaysSo)
{
  AddWorkspace("\x01");
  AddWorkspace("kept");
  DvProcessCmdLine({"-postupdate"}, nullptr);
  EXPECT_EQ(Windows.Calls, (std::vector<std::string>{"WorkspaceRestore \x01", "MainWindowNew"}));
  EXPECT_EQ(Messages, std::vector<std::string>{"Update successful."});
  EXPECT_FALSE(WorkspaceSaved("\x01"));
  EXPECT_TRUE(WorkspaceSaved("kept"));
  EXPECT_EQ(DvInProcessCmdLine, 0);
  // Once a main window is open it is no post-update step: a new window,
  // nothing said.
  Windows.Calls.clear();
  DvProcessCmdLine({"-postupdate"}, nullptr);
  EXPECT_EQ(Windows.Calls, std::vector<std::string>{"MainWindowNew"});
  EXPECT_EQ(Messages.size(), 1u);
}

TEST_F(DvCmdLineTest, WithoutWindowsPostUpdateIsRefusedAndKeepsItsWorkspace)
{
  AddWorkspace("\x01");
  DvSetShellWindows(nullptr);
  EXPECT_THROW(DvProcessCmdLine({"-postupdate"}, nullptr), EDvNoWindow);
  EXPECT_TRUE(WorkspaceSaved("\x01"));
  EXPECT_TRUE(Messages.empty());
  // A refused run is over.
  EXPECT_EQ(DvInProcessCmdLine, 0);
}

TEST_F(DvCmdLineTest, WithoutWindowsTheDevelopersSwitchesAreRefusedAndStillEndTheProgram)
{
  DvSetShellWindows(nullptr);
  for (const std::string arg : {"-exportdummy", "-showdfm=TUnixCrashDialog.dfm", "-showdfms"}) {
    SCOPED_TRACE(arg);
    DvClearTerminateRequest();
    try {
      DvProcessCmdLine({arg}, nullptr);
      ADD_FAILURE() << "not refused";
    } catch (const EDvNoWindow& E) {
      EXPECT_NE(E.Message().find(arg.substr(0, arg.find('='))), std::string::npos) << E.Message();
    }
    EXPECT_TRUE(DvTerminateRequested());
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(DvInProcessCmdLine, 0);
  }
}

TEST_F(DvCmdLineTest, RequestsWithoutPathsOpenWorkspacesOrMainWindows)
{
  AddWorkspace("daily");
  struct TCase {
    std::vector<std::string> Args;
    std::string AutoLoad;
    int OpenWindows;
    std::string Call;
  } cases[] = {
      {{}, "", 0, "MainWindowNew"},
      {{}, "daily", 0, "WorkspaceRestore daily"},
      {{}, "daily", 1, "MainWindowNew"},
      {{}, "missing", 0, "MainWindowNew"},
      {{"daily"}, "", 1, "WorkspaceRestore daily"},
      {{"-edit"}, "daily", 0, "SessionViewNew Text Edit"},
      {{"-fv=Text Compare"}, "daily", 0, "SessionViewNew Text Compare"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Call + " / " + c.AutoLoad);
    GetDvPrefs().SetStrs(TDvPrefs::ipWorkspaceAutoLoadName, c.AutoLoad);
    Windows.Calls.clear();
    Windows.MainWindows = c.OpenWindows;
    DvProcessCmdLine(c.Args, nullptr);
    EXPECT_EQ(Windows.Calls, std::vector<std::string>{c.Call});
    EXPECT_EQ(DvInProcessCmdLine, 0);
  }
}

TEST_F(DvCmdLineTest, ALauncherNoComparisonAnsweredHears102)
{
  const int sock = Bind(77);
  DvProcessCmdLine({"-edit", "-dvcliwnd=77"}, nullptr);
  EXPECT_EQ(ExitCodes(sock), std::vector<std::uint32_t>{102});
  // A solo instance answers through its own exit code instead.
  DvSolo = true;
  DvProcessCmdLine({"-edit", "-dvcliwnd=77"}, nullptr);
  EXPECT_TRUE(ExitCodes(sock).empty());
}

// A package without -silent goes to the import wizard; with -silent it is
// imported without a window, and one that cannot be read fails with 100.
TEST_F(DvCmdLineTest, PackagesOpenTheWizardOrImportSilently)
{
  const std::vector<std::vector<std::string>> cases = {{"a.DvPkg"}, {"a.dvpkg", "-dvcliwnd=5"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    Windows.Calls.clear();
    DvProcessCmdLine(args, nullptr);
    ASSERT_EQ(Windows.Calls.size(), 1u);
    EXPECT_TRUE(Windows.Calls[0].starts_with("Open Importing the settings package")) << Windows.Calls[0];
  }
  Windows.Calls.clear();
  DvProcessCmdLine({Folder.File("missing.dvpkg"), "-silent"}, nullptr);
  EXPECT_TRUE(Windows.Calls.empty());
  EXPECT_EQ(DvProcessExitCode(), 100);
}

// A script without -silent goes to the script window with its record filled
// from the request; the window's code is the process's and the launcher's,
// and the run ends the program.
TEST_F(DvCmdLineTest, ScriptRequestsFillTheScriptRecord)
{
  struct TCase {
    std::vector<std::string> Args;
    std::string File, Params;
    bool Close, NoLeft, NoRight;
  };
  const TCase cases[] = {
      {{"@s.script"}, "s.script", "", false, false, false},
      {{"x", "@s.script", "-closescript", "y z", "-ro"}, "s.script", "x\ny z\n", true, true, true},
      {{"@a", "@b", "-lro"}, "a", "@b\n", false, true, false},
      {{"-rightreadonly", "@/p/s", "-", "/dev/null"}, "/p/s", "-\n/dev/null\n", false, false, true},
  };
  const int sock = Bind(31);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args[0]);
    Windows.Calls.clear();
    Windows.ScriptCode = 104;
    DvClearTerminateRequest();
    std::vector<std::string> args = c.Args;
    args.push_back("-dvcliwnd=31");
    DvProcessCmdLine(args, nullptr);
    EXPECT_EQ(Windows.Calls, std::vector<std::string>{"ScriptRun " + c.File});
    EXPECT_EQ(Windows.ScriptParams, c.Params);
    EXPECT_EQ(Windows.Script.CloseScript, c.Close);
    EXPECT_EQ(Windows.Script.NoEdit[dsLeft], c.NoLeft);
    EXPECT_EQ(Windows.Script.NoEdit[dsRight], c.NoRight);
    EXPECT_FALSE(Windows.Script.Silent);
    EXPECT_EQ(DvProcessExitCode(), 104);
    EXPECT_EQ(ExitCodes(sock), std::vector<std::uint32_t>{104});
    EXPECT_TRUE(DvTerminateRequested());
    EXPECT_EQ(DvInProcessCmdLine, 0);
  }
}

// With -silent the script runs here without the window: a missing file is
// 105, for the process and the launcher.
TEST_F(DvCmdLineTest, SilentScriptsRunWithoutTheWindow)
{
  const int sock = Bind(32);
  DvProcessCmdLine({"@" + Folder.File("missing.script"), "-silent", "-dvcliwnd=32"}, nullptr);
  EXPECT_TRUE(Windows.Calls.empty());
  EXPECT_EQ(DvProcessExitCode(), 105);
  EXPECT_EQ(ExitCodes(sock), std::vector<std::uint32_t>{105});
}

// The instance that holds the lock takes a handed-over request whose
// exit-code converter it knows (or that needs none) and refuses one naming a
// converter it does not know: the sender then serves it itself, and its
// launcher gets no codes in the wrong meaning.
TEST_F(DvCmdLineTest, HandedOverRequestNamingAnUnknownConverterIsRefused)
{
  int ready[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    DvForwardedRequestRunner = [](const TDvCmdLineArgs&, TDvExitCodeConvertFunc) {};
    DvSetProcessCmdLine({});
    const char answer = DvIsAlreadyRunning(true) ? 'r' : 'h';
    if (write(ready[1], &answer, 1) != 1) _exit(1);
    // Serves from its listener until it is killed.
    for (;;) pause();
  }
  close(ready[1]);
  char answer = 0;
  EXPECT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  EXPECT_EQ(answer, 'h');
  const std::string lockFile = DvSettingsPath() + ".DVLOCK";
  const struct {
    const char* Converter;
    bool Taken;
  } cases[] = {{"", true}, {"clearcase", true}, {"another-tool", false}};
  for (const auto& test : cases) {
    const TVtInstanceRequest request{Folder.Path(), std::nullopt, {"a.txt", "b.txt"}, test.Converter};
    EXPECT_EQ(VtSendInstanceRequest(lockFile, request), test.Taken) << test.Converter;
  }
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
}

// The build an update started ("-postupdate") does not hand its request to
// the instance it replaces: it waits until that one ended, then holds the
// lock itself and takes the requests of later instances.
TEST_F(DvCmdLineTest, ThePostUpdateBuildWaitsForTheOldInstanceThenServesLaterOnes)
{
  // The parent's ends of the pipes: a child keeps none of them.
  std::vector<int> parentEnds;
  const auto child = [&parentEnds](const TDvCmdLineArgs& Args, int Answer, int Hold) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    for (int fd : parentEnds) close(fd);
    DvForwardedRequestRunner = [](const TDvCmdLineArgs&, TDvExitCodeConvertFunc) {};
    DvSetProcessCmdLine(Args);
    const char started = 's';
    if (write(Answer, &started, 1) != 1) _exit(1);
    const char answer = DvIsAlreadyRunning(true) ? 'r' : 'h';
    if (write(Answer, &answer, 1) != 1) _exit(1);
    // Serves from its listener until Hold is closed, then ends normally.
    char byte = 0;
    while (read(Hold, &byte, 1) > 0) {
    }
    _exit(0);
  };
  // One byte from Fd within Ms milliseconds; 0 when none came.
  const auto next = [](int Fd, int Ms) {
    pollfd p{Fd, POLLIN, 0};
    char byte = 0;
    return poll(&p, 1, Ms) == 1 && read(Fd, &byte, 1) == 1 ? byte : '\0';
  };
  int oldAnswer[2], oldHold[2], newAnswer[2], newHold[2];
  for (int* p : {oldAnswer, oldHold, newAnswer, newHold}) ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  parentEnds = {oldAnswer[0], oldHold[1], newAnswer[0], newHold[1], newAnswer[1], newHold[0]};
  const pid_t old = child({}, oldAnswer[1], oldHold[0]);
  ASSERT_GT(old, 0);
  parentEnds = {oldAnswer[0], oldHold[1], newAnswer[0], newHold[1], oldAnswer[1], oldHold[0]};
  EXPECT_EQ(next(oldAnswer[0], 20000), 's');
  EXPECT_EQ(next(oldAnswer[0], 20000), 'h');

  const pid_t updated = child({"-postupdate"}, newAnswer[1], newHold[0]);
  ASSERT_GT(updated, 0);
  for (int fd : {oldAnswer[1], oldHold[0], newAnswer[1], newHold[0]}) close(fd);
  EXPECT_EQ(next(newAnswer[0], 20000), 's');
  // No answer while the old instance runs: the request was not handed to it.
  EXPECT_EQ(next(newAnswer[0], 500), '\0');
  const std::string lockFile = DvSettingsPath() + ".DVLOCK";
  const TVtInstanceRequest request{Folder.Path(), std::nullopt, {"a.txt", "b.txt"}, ""};
  // The old instance ends: the new build goes on and serves itself, also
  // while the old process is not yet reaped.
  close(oldHold[1]);
  EXPECT_EQ(next(newAnswer[0], 20000), 'h');
  int status = -1;
  EXPECT_EQ(waitpid(old, &status, 0), old);
  // It holds the lock now: a later instance's request reaches it.
  EXPECT_TRUE(VtSendInstanceRequest(lockFile, request));
  close(newHold[1]);
  EXPECT_EQ(waitpid(updated, &status, 0), updated);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(oldAnswer[0]);
  close(newAnswer[0]);
}

// A forwarded request runs with its own folder: relative paths and path
// values become absolute against it, saved names, options, URLs and absolute
// paths stay, and its launcher is named at the end.
TEST_F(DvCmdLineTest, ForwardedRequestsResolveAgainstTheirOwnFolder)
{
  AddWorkspace("work");
  const TVtInstanceRequest request{"/req/dir",
                                   42,
                                   {"a.txt", "sub/b.txt", "/abs/c", "work", "-ro", "-mergeoutput=out.txt",
                                    "-TITLE1=x.txt", "-Center=mid", "@script.txt", "https://host/x", "-dvcliwnd=7"},
                                   {}};
  EXPECT_EQ(DvForwardedRequestArgs(request),
            (TDvCmdLineArgs{"/req/dir/a.txt", "/req/dir/sub/b.txt", "/abs/c", "work", "-ro",
                            "-mergeoutput=/req/dir/out.txt", "-TITLE1=x.txt", "-Center=/req/dir/mid",
                            "@/req/dir/script.txt", "https://host/x", "-dvcliwnd=42"}));
  // No launcher: nothing added; no folder: paths stay as they are.
  EXPECT_EQ(DvForwardedRequestArgs({"", std::nullopt, {"a.txt"}, {}}), TDvCmdLineArgs{"a.txt"});
}
