// The program's start-up and shutdown, run as a process: the help switch,
// requests refused without windows, damaged settings files, parallel runs.
#include "ShellProgramTestSupport.h"
#include "ShellUsageText.h"

#include "DvCmdLine.h"
#include "DvExitCodes.h"
#include "DvGeneralPrefs.h"
#include "DvPrefs.h"
#include "DvState.h"
#include "DvUsage.h"
#include "DvVersion.h"
#include "DvWorkspaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <vector>

namespace {


std::string ShellStartupUsageText()
{
  std::string text = "Duvessa " + DvVersionStr() + "\n";
  for (const char* line : ShellUsageLinesAfterVersion) text += std::string(line) + "\n";
  return text;
}

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> ShellStartupFolderBytes(const std::string& Dir)
{
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(Dir, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  return files;
}

// A launcher's socket bound where the program sends exit codes for Id.
class TShellStartupLauncher {
public:
  TShellStartupLauncher(const std::string& RuntimeDir, std::uint32_t Id)
  {
    const std::string dir = RuntimeDir + "/duvessa-5";
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    FFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = dir + "/" + DvLauncherSocketName(Id);
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::bind(FFd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
  }
  ~TShellStartupLauncher() { ::close(FFd); }

  // The exit codes received, in order (other messages left out).
  std::vector<std::int32_t> ExitCodes() const
  {
    std::vector<std::int32_t> codes;
    unsigned char buf[64];
    ssize_t n;
    while ((n = ::recv(FFd, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
      if (n != 12) continue;
      std::uint32_t id = 0;
      std::int32_t value = 0;
      std::memcpy(&id, buf, 4);
      std::memcpy(&value, buf + 8, 4);
      if (id == DvMsgExitCode) codes.push_back(value);
    }
    return codes;
  }

private:
  int FFd = -1;
};

}  // namespace

class ShellStartupTest : public ShellProgramTest {
protected:
  // Settings files as a user's earlier runs left them: a workspace saved
  // for the post-update step (named U+0001) and a state file whose
  // first-start flag is still set.
  void WriteSettings()
  {
    std::filesystem::create_directories(SettingsDir());
    DvSetSettingsDir(SettingsDir());
    DvSessionStoreLoaded = true;
    PrefsManager = std::make_unique<TPrefsManager>();
    EXPECT_EQ(PrefsManager->LoadGlobal(), "");
    auto item = std::make_unique<TWorkspaceItem>();
    item->SetName("\x01");
    GetDvPrefs().Workspaces().Add(std::move(item));
    GetDvPrefs().SetModified(true);
    GetDvPrefs().Save(true);
    StateManager = std::make_unique<TStateManager>();
    EXPECT_EQ(StateManager->LoadGlobal(), "");
    GetDvState().SetBools(TDvState::ipBrowseUseProfile, false);
    GetDvState().SetModified(true);
    GetDvState().Save(true);
    ASSERT_TRUE(GetDvState().FirstStartup());
    StateManager.reset();
    PrefsManager.reset();
    DvSessionStoreLoaded = false;
    DvSetSettingsDir("");
    ASSERT_NE(ReadFile(SettingsDir() + "/DVPreferences.xml").find("Workspaces"), std::string::npos);
    ASSERT_TRUE(Exists(SettingsDir() + "/DVState.xml"));
  }
};

TEST_F(ShellStartupTest, HelpSwitchAlonePrintsTheUsageAndMakesNoSettingsFolder)
{
  const std::string usage = ShellStartupUsageText();
  ASSERT_EQ(std::count(usage.begin(), usage.end(), '\n'), 52);
  ASSERT_EQ(DvProgramUsageStr(), usage);
  for (const char* help : {"-?", "-h", "-HELP", "-Help", "-H"}) {
    SCOPED_TRACE(help);
    const TShellRun run = RunProgram({help});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, ShellStartupUsageText());
    EXPECT_EQ(run.Err, "");
    EXPECT_FALSE(Exists(SettingsDir()));
  }
}

TEST_F(ShellStartupTest, HelpAmongOtherArgumentsOrWithoutDashIsNoHelp)
{
  const std::string a = WriteFile("a.txt", "x\n"), b = WriteFile("b.txt", "x\n");
  const std::vector<std::vector<std::string>> cases = {
      {"-h", a}, {"-?", "-qc", a, b}, {"help"}, {"/help"}, {"-helpme"}, {"-h=1", "-h"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + " with " + std::to_string(args.size() - 1) + " more");
    const TShellRun run = RunProgram(args);
    EXPECT_FALSE(run.TimedOut);
    EXPECT_EQ(run.Out.find("Syntax:"), std::string::npos) << run.Out;
  }
  // A help switch beside a quick compare takes part in nothing else.
  EXPECT_EQ(RunProgram({"-h", "-qc", a, b}).ExitCode, 1);
}

// Downloads, SSH sessions, the desktop keyring, the login manager, archives
// and the code page guesser load their libraries at first use: the dynamic
// loader's list for the program holds none of them (nor the GLib libraries
// under the keyring's, nor the compression and XML libraries under
// libarchive).
TEST_F(ShellStartupTest, TheProgramStartsWithoutTheLibrariesOnlySomeRequestsNeed)
{
  TShellRunOptions options;
  options.Env = {{"LD_TRACE_LOADED_OBJECTS", "1"}};
  const TShellRun run = RunProgram({"-?"}, options);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  ASSERT_NE(run.Out.find("libc.so.6"), std::string::npos) << run.Out;
  for (const char* lib : {"libcurl", "libssl", "libsecret", "libglib", "libgio", "libgobject", "libsystemd", "libarchive",
                          "libxml2", "liblzma", "libzstd", "libbz2", "liblz4", "libacl", "libnettle", "libuchardet",
                          "libssh"})
    EXPECT_EQ(run.Out.find(lib), std::string::npos) << lib << " in\n" << run.Out;
}

// Small sides and a small merged text stay in memory: an automatic merge
// makes nothing in the temporary folder (no private folder, no copies).
TEST_F(ShellStartupTest, ASmallAutomaticMergeMakesNoTemporaryFiles)
{
  const std::string temp = Root + "/tmp";
  ASSERT_EQ(::mkdir(temp.c_str(), 0700), 0);
  const std::string base = WriteFile("base.txt", "a\nb\nc\nd\ne\n");
  const std::string left = WriteFile("left.txt", "A\nb\nc\nd\ne\n");
  const std::string right = WriteFile("right.txt", "a\nb\nc\nd\nE\n");
  const std::string out = Files + "/out.txt";
  TShellRunOptions options;
  options.Env = {{"TMPDIR", temp}};
  const TShellRun run = RunProgram({"-automerge", left, right, base, out}, options);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(ReadFile(out), "A\nb\nc\nd\nE\n");
  EXPECT_TRUE(std::filesystem::is_empty(temp));
}

TEST_F(ShellStartupTest, UsageThatCannotBeWrittenIsAnError)
{
  TShellRunOptions toFull;
  toFull.StdoutPath = "/dev/full";
  const TShellRun run = RunProgram({"-?"}, toFull);
  EXPECT_EQ(run.ExitCode, 100);
  EXPECT_NE(run.Err.find("usage"), std::string::npos) << run.Err;
  EXPECT_FALSE(Exists(SettingsDir()));
}

TEST_F(ShellStartupTest, RequestsNeedingAWindowAreRefusedAndChangeNothing)
{
  WriteSettings();
  const auto before = ShellStartupFolderBytes(SettingsDir());
  const std::string a = WriteFile("a.txt", "one\n"), b = WriteFile("b.txt", "two\n");
  const std::string script = WriteFile("script.txt", "load a b\n");
  const std::string package = WriteFile("old.DVPKG", "package");
  struct TCase {
    std::vector<std::string> Args;
    std::string Named;  // in the message
  };
  const std::vector<TCase> cases = {
      {{}, "A new main window"},
      {{a, b}, "The comparison of \"" + a + "\" and \"" + b + "\" needs a window"},
      {{"-edit"}, "Text Edit"},
      {{"@" + script}, "script"},
      {{package}, "settings package"},
      {{"-postupdate"}, "post-update"},
      {{"-fv=Text Compare"}, "Text Compare"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args.empty() ? std::string("no arguments") : c.Args[0]);
    const TShellRun run = RunProgram(c.Args);
    EXPECT_EQ(run.ExitCode, 100);
    EXPECT_EQ(run.Out, "");
    // One line, naming the request and the missing window.
    ASSERT_FALSE(run.Err.empty());
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
    EXPECT_NE(run.Err.find("needs a window"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find(c.Named), std::string::npos) << run.Err;
    EXPECT_EQ(ShellStartupFolderBytes(SettingsDir()), before);
  }
}

TEST_F(ShellStartupTest, RefusalAnswersAWaitingLauncherOnce)
{
  TShellStartupLauncher launcher(RuntimeDir, 4242);
  const TShellRun run = RunProgram({"-edit", "-dvcliwnd=4242"});
  EXPECT_EQ(run.ExitCode, 100) << run.Err;
  EXPECT_EQ(launcher.ExitCodes(), std::vector<std::int32_t>{100});
}

TEST_F(ShellStartupTest, DamagedSettingsFilesAreReportedAndTheRequestAnswered)
{
  std::filesystem::create_directories(SettingsDir());
  for (const char* name : {"DVColors.xml", "DVState.xml"}) {
    std::ofstream out(SettingsDir() + "/" + name, std::ios::binary);
    out << "<?xml version=\"1.0\"?>\n<DV broken";
  }
  const std::string a = WriteFile("a.txt", "same\n"), b = WriteFile("b.txt", "same\n");
  const TShellRun run = RunProgram({"-qc", a, b});
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_NE(run.Err.find("DVColors"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("DVState"), std::string::npos) << run.Err;
  // The next run starts from the recovered files without a warning.
  const TShellRun again = RunProgram({"-qc", a, b});
  EXPECT_EQ(again.ExitCode, 1);
  EXPECT_EQ(again.Err, "");
}

// The saved sessions load on the main thread when their file is small and on
// a thread of their own when it is large: either way a damaged one is
// reported with the request answered.
TEST_F(ShellStartupTest, ADamagedSessionStoreIsReportedWhetherSmallOrLarge)
{
  const std::string a = WriteFile("a.txt", "same\n"), b = WriteFile("b.txt", "same\n");
  for (const std::size_t padding : {std::size_t{0}, std::size_t{100'000}}) {
    SCOPED_TRACE(padding);
    std::filesystem::create_directories(SettingsDir());
    {
      std::ofstream out(SettingsDir() + "/VUDuzezuzo.xml", std::ios::binary);
      out << "<?xml version=\"1.0\"?>\n<!--" << std::string(padding, 'x') << "-->\n<DV broken";
    }
    const TShellRun run = RunProgram({"-qc", a, b});
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    EXPECT_NE(run.Err.find("VUDuzezuzo"), std::string::npos) << run.Err;
  }
}

TEST_F(ShellStartupTest, ParallelRunsShareOneSettingsFolderSafely)
{
  WriteSettings();
  // Every run finds this one damaged and recovers it at the same time.
  {
    std::ofstream out(SettingsDir() + "/DVColors.xml", std::ios::binary);
    out << "<?xml version=\"1.0\"?>\n<DV broken";
  }
  const std::string same1 = WriteFile("s1.txt", "a\nb\n"), same2 = WriteFile("s2.txt", "a\nb\n");
  const std::string diff = WriteFile("d.txt", "a\nc\n");
  const std::string base = WriteFile("base.txt", "1\n2\n3\n4\n5\n6\n7\n8\n");
  const std::string left = WriteFile("left.txt", "1 left\n2\n3\n4\n5\n6\n7\n8\n");
  const std::string right = WriteFile("right.txt", "1\n2\n3\n4\n5\n6\n7\n8 right\n");
  struct TCase {
    std::vector<std::string> Args;
    int ExitCode;
  };
  std::vector<TCase> cases;
  for (int i = 0; i < 8; ++i) {
    switch (i % 4) {
      case 0: cases.push_back({{"-qc", same1, same2}, 1}); break;
      case 1: cases.push_back({{"-qc", same1, diff}, 13}); break;
      case 2:
        cases.push_back({{"-automerge", left, right, base, Files + "/out" + std::to_string(i) + ".txt"}, 0});
        break;
      default: cases.push_back({{"-edit"}, 100}); break;
    }
  }
  std::vector<std::future<TShellRun>> runs;
  for (const TCase& c : cases)
    runs.push_back(std::async(std::launch::async, [this, &c] { return RunProgram(c.Args); }));
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const TShellRun run = runs[i].get();
    EXPECT_EQ(run.ExitCode, cases[i].ExitCode) << i << ": " << run.Err;
    if (cases[i].ExitCode == 0) {
      EXPECT_EQ(ReadFile(Files + "/out" + std::to_string(i) + ".txt"), "1 left\n2\n3\n4\n5\n6\n7\n8 right\n");
    }
  }
  // Every settings file still loads cleanly, and no temporary file is left.
  for (const auto& [name, bytes] : ShellStartupFolderBytes(SettingsDir()))
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  const TShellRun check = RunProgram({"-qc", same1, same2});
  EXPECT_EQ(check.ExitCode, 1);
  EXPECT_EQ(check.Err, "");
  EXPECT_NE(ReadFile(SettingsDir() + "/DVPreferences.xml").find("Workspaces"), std::string::npos);
}

TEST_F(ShellStartupTest, DvDoLogSendsTheOutputToLogFilesInTheSettingsFolder)
{
  std::filesystem::create_directories(SettingsDir());
  { std::ofstream marker(SettingsDir() + "/DvDoLog"); }
  const TShellRun run = RunProgram({"-edit"});
  EXPECT_EQ(run.ExitCode, 100);
  EXPECT_EQ(run.Err, "");
  EXPECT_NE(ReadFile(SettingsDir() + "/DvErr.log").find("needs a window"), std::string::npos);
  EXPECT_TRUE(Exists(SettingsDir() + "/DvOut.log"));
  // The usage is written before the redirection starts.
  const TShellRun help = RunProgram({"-h"});
  EXPECT_EQ(help.Out, ShellStartupUsageText());
}

TEST_F(ShellStartupTest, TheSamplesMergeWithoutConflicts)
{
  const std::string samples = DV_SAMPLES_DIR;
  const std::string merged = Files + "/merged.txt";
  const TShellRun run = RunProgram(
      {"-automerge", samples + "/left.txt", samples + "/right.txt", samples + "/base.txt", merged});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  const std::string text = ReadFile(merged);
  // Both sides' edits are in.
  EXPECT_NE(text.find("rye bread"), std::string::npos) << text;
  EXPECT_NE(text.find("picture hooks"), std::string::npos) << text;
}
