// The crash report dialog on real widgets: the report's lines, the machine
// summary from system files, saving through the save dialog, and Exit and
// Restart run in child processes of the test (they end the process).
#include "DlgUnixCrash.h"
#include "DvFileDlgs.h"
#include "DvGuiTestSupport.h"
#include "DvSessionAnswers.h"
#include "DvVersion.h"
#include "LclApplication.h"
#include "LclTestSupport.h"
#include "TestFiles.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiListBox.h"
#include "UnixUtils.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtSysUtils.h"
#include "VtTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QtGlobal>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// Puts the settings folder hook back to the real folder afterwards.
struct TSettingsDirHook {
  explicit TSettingsDirHook(std::function<std::string()> Hook) { UnixCrashSetSettingsDirHook(std::move(Hook)); }
  ~TSettingsDirHook() { UnixCrashSetSettingsDirHook({}); }
};

std::vector<std::string> ListItems(const TUnixCrashDialog& Dialog)
{
  std::vector<std::string> items;
  for (int i = 0; i < Dialog.ListBox->Items().Count(); ++i) items.push_back(Dialog.ListBox->Items().Strings(i));
  return items;
}

// Shows a crash dialog for Report through ShowModalEx; Look runs on it
// while it shows (the sessions it opens answered through Answers), then it
// continues.
void WithCrashDialog(TDvSessionAnswers& Answers, const std::string& Report,
                     const std::function<void(TUnixCrashDialog&)>& Look)
{
  bool looked = false;
  Answers.Add("TUnixCrashDialog", mrOK, [&](TCustomForm& W) {
    auto& dialog = dynamic_cast<TUnixCrashDialog&>(W);
    looked = true;
    Look(dialog);
    dialog.ContinueBtn->Click();
  });
  TUnixCrashDialog::ShowModalEx(nullptr, Report);
  EXPECT_TRUE(looked);
}

void WaitUntilTrue(const std::function<bool()>& Condition, std::chrono::milliseconds Limit)
{
  const auto deadline = std::chrono::steady_clock::now() + Limit;
  while (!Condition() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
}

// A folder of this test shared with the child processes its death tests
// run: the parent makes it and names it in the environment, the child (which
// runs the test again up to the statement) takes it from there.
class TSharedTestFolder {
public:
  TSharedTestFolder()
  {
    if (const char* inherited = std::getenv(Variable)) {
      FPath = inherited;
    } else {
      FOwn = std::make_unique<TTestFolder>();
      FPath = FOwn->Path();
      ::setenv(Variable, FPath.c_str(), 1);
    }
  }
  ~TSharedTestFolder()
  {
    if (FOwn) ::unsetenv(Variable);
  }
  const std::string& Path() const { return FPath; }

private:
  static constexpr const char* Variable = "DV_CRASH_TEST_FOLDER";
  std::unique_ptr<TTestFolder> FOwn;
  std::string FPath;
};

}  // namespace

TEST(DlgUnixCrash, ListHoldsTheReportLinesAndLeavesOutAnUnknownSettingsFolder)
{
  const TDvVersion& v = DvGetVersion();
  const std::string version =
      "DvVersion: " + std::to_string(v.Major) + "." + std::to_string(v.Minor) + v.SubVersion + " (build " +
      std::to_string(v.Build) + ")";
  // The caller's text: the error, then back-trace lines.
  const std::string report = "Access violation\n" + BacktraceStr(reinterpret_cast<const void*>(&UnixCrashFileName)) +
                             "\r\n" + BacktraceStr(reinterpret_cast<const void*>(&ListItems));
  struct TCase {
    const char* Name;
    std::function<std::string()> Hook;
    std::vector<std::string> SettingsLines;
  };
  const TCase cases[] = {
      {"known", [] { return std::string("/home/u/.config/Duvessa 5"); }, {"DvSettings: /home/u/.config/Duvessa 5"}},
      {"raises", []() -> std::string { throw EOSError("No such file or directory"); }, {}},
      {"empty", [] { return std::string(); }, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSettingsDirHook hook(c.Hook);
    TDvSessionAnswers answers;
    WithCrashDialog(answers, report, [&](TUnixCrashDialog& Dialog) {
      const std::vector<std::string> items = ListItems(Dialog);
      std::vector<std::string> expected{version, "DvExe: " + VtExeName()};
      expected.insert(expected.end(), c.SettingsLines.begin(), c.SettingsLines.end());
      const std::size_t time = expected.size() + 1;
      ASSERT_GT(items.size(), time);
      // The time line in the locale's text, a second apart at most.
      EXPECT_FALSE(items[time].empty());
      expected.insert(expected.end(), {"", items[time], "UUID: " + VtBundleUUID(), "Access violation",
                                       BacktraceStr(reinterpret_cast<const void*>(&UnixCrashFileName)),
                                       BacktraceStr(reinterpret_cast<const void*>(&ListItems)), ""});
      for (const std::string& line : UnixCrashProfileLines()) expected.push_back(line);
      EXPECT_EQ(items, expected);
      EXPECT_THAT(items[time], HasSubstr(":"));
    });
  }
}

TEST(DlgUnixCrash, MachineSummaryReadsWhatTheSystemFilesHold)
{
  TTestFolder root;
  const auto write = [&](const std::string& Name, const std::string& Data) {
    std::filesystem::create_directories(std::filesystem::path(root.File(Name)).parent_path());
    WriteTestFile(root.File(Name), Data);
  };
  const auto without = [](std::vector<std::string> Lines) {
    std::erase_if(Lines, [](const std::string& L) {
      return L.starts_with("Kernel: ") || L.starts_with("Qt: ") || L.starts_with("Screen ");
    });
    return Lines;
  };
  // Nothing there: the kernel, Qt and screen lines only.
  EXPECT_EQ(without(UnixCrashProfileLines(root.Path())), std::vector<std::string>{});

  write("usr/lib/os-release", "NAME=Other\nPRETTY_NAME='Other OS 1'\n");
  write("proc/cpuinfo", "processor\t: 0\nflags\t\t: fpu\n\nprocessor\t: 1\nflags\t\t: fpu\n");
  write("proc/meminfo", "MemFree:     100 kB\nMemTotal: 12 MB\n");
  EXPECT_EQ(without(UnixCrashProfileLines(root.Path())),
            (std::vector<std::string>{"Distribution: Other OS 1", "Processor: unknown, 2 logical processors"}));

  write("etc/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 \\\"bookworm\\\"\"\n");
  write("proc/cpuinfo", "processor\t: 0\nmodel name\t: Test CPU @ 2.00GHz\n\nprocessor\t: 1\n"
                        "model name\t: Test CPU @ 2.00GHz\n\nprocessor\t: 2\nmodel name\t: Test CPU @ 2.00GHz\n");
  write("proc/meminfo", "MemTotal:        2048000 kB\nMemFree:          100 kB\n");
  const std::vector<std::string> lines = UnixCrashProfileLines(root.Path());
  EXPECT_EQ(without(lines), (std::vector<std::string>{"Distribution: Debian GNU/Linux 12 \"bookworm\"",
                                                      "Processor: Test CPU @ 2.00GHz, 3 logical processors",
                                                      "Memory: 2000 MiB"}));
  EXPECT_THAT(lines, Contains(std::string("Qt: ") + qVersion() + ", platform offscreen"));
  EXPECT_THAT(lines, Contains(StartsWith("Screen 1: ")));
  ASSERT_FALSE(lines.empty());
  EXPECT_THAT(lines.front(), StartsWith("Kernel: Linux "));

  // A folder or a FIFO where a file should be is not read (nor waited for):
  // its line is left out.
  std::filesystem::remove(root.File("proc/meminfo"));
  std::filesystem::create_directory(root.File("proc/meminfo"));
  ASSERT_EQ(mkfifo(root.File("proc/cpuinfo.fifo").c_str(), 0600), 0);
  std::filesystem::rename(root.File("proc/cpuinfo.fifo"), root.File("proc/cpuinfo"));
  EXPECT_EQ(without(UnixCrashProfileLines(root.Path())),
            std::vector<std::string>{"Distribution: Debian GNU/Linux 12 \"bookworm\""});

  // The machine itself: its memory is always known to Linux.
  EXPECT_THAT(UnixCrashProfileLines(), Contains(StartsWith("Memory: ")));
}

TEST(DlgUnixCrash, SaveProposesANameEachSecondAndReplacesTheFileWhole)
{
  TTestFolder folder;
  const std::string target = folder.File("report.txt");
  const std::string old(100000, 'x');
  WriteTestFile(target, old);
  struct stat before{};
  ASSERT_EQ(stat(target.c_str(), &before), 0);
  TDvSessionAnswers answers;
  WithCrashDialog(answers, "Error\nline two", [&](TUnixCrashDialog& Dialog) {
    std::vector<std::string> proposed;
    for (const bool save : {true, false}) {
      // The next save a second later.
      if (!proposed.empty()) {
        const std::int32_t first = VtTimeToFileDate(VtNow());
        WaitUntilTrue([&] { return VtTimeToFileDate(VtNow()) != first; }, 2s);
      }
      answers.AddDialog("TDvSaveDialog", [&, save](QDialog& Panel) { DvTestAnswerSave(Panel, save ? target : ""); });
      Dialog.SaveBtn->Click();
      ASSERT_NE(Dialog.SaveDialog(), nullptr);
      proposed.push_back(Dialog.SaveDialog()->FileName());
      EXPECT_EQ(Dialog.SaveDialog()->DefaultExt(), "txt");
      EXPECT_EQ(Dialog.SaveDialog()->Filter(), "Text files|*.txt");
      // A second click while it is open opens no second one.
      Dialog.SaveBtn->Click();
      EXPECT_TRUE(DvTestRunUntil([&] { return Dialog.SaveDialog() == nullptr; }));
    }
    ASSERT_EQ(proposed.size(), 2u);
    EXPECT_NE(proposed[0], proposed[1]);
    for (const std::string& name : proposed) {
      EXPECT_THAT(name, StartsWith("DVCrash"));
      EXPECT_EQ(name.substr(name.size() - 4), ".txt");
    }
    // Every line, each followed by a line break; the old text is gone whole.
    std::string text;
    for (const std::string& line : ListItems(Dialog)) text += line + "\n";
    EXPECT_EQ(ReadTestFile(target), text);
    EXPECT_THAT(text, HasSubstr("\nError\nline two\n"));
  });
  EXPECT_EQ(answers.Sessions, (std::vector<std::string>{"TUnixCrashDialog", "TDvSaveDialog", "TDvSaveDialog"}));
  // A new file took the target's name: the old one was never rewritten.
  struct stat after{};
  ASSERT_EQ(stat(target.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(TestFolderNames(folder.Path()), std::vector<std::string>{"report.txt"});
}

TEST(DlgUnixCrash, FreedWhileItsSaveDialogIsOpenItWritesNothing)
{
  TTestFolder folder;
  TDvSessionAnswers answers;
  // Left open, a file chosen.
  bool answered = false;
  answers.AddDialog("TDvSaveDialog", [&](QDialog& Panel) {
    static_cast<QFileDialog&>(Panel).selectFile(QString::fromStdString(folder.File("report.txt")));
    answered = true;
  });
  auto dialog = std::make_unique<TUnixCrashDialog>(nullptr);
  dialog->FillList();
  const int modal = DvApplication->ModalCount();
  dialog->SaveBtn->Click();
  ASSERT_NE(dialog->SaveDialog(), nullptr);
  EXPECT_EQ(DvApplication->ModalCount(), modal + 1);
  ASSERT_TRUE(DvTestRunUntil([&] { return answered; }));
  dialog.reset();
  // The run ends with it; its done procedure, still to come, touches nothing.
  EXPECT_EQ(DvApplication->ModalCount(), modal);
  DvTestRunUntil([] { return false; });
  EXPECT_EQ(TestFolderNames(folder.Path()), std::vector<std::string>{});
  EXPECT_EQ(answers.Sessions, std::vector<std::string>{"TDvSaveDialog"});
}

TEST(DlgUnixCrashDeathTest, ExitEndsTheProcessWithTheErrorCode)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TUnixCrashDialog dialog(nullptr);
        dialog.ExitBtn->Click();
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(100), "");
}

TEST(DlgUnixCrashDeathTest, RestartEndsTheProcessAndThenStartsTheProgramOnce)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const TSharedTestFolder shared;
  const std::string base = shared.Path();
  const std::string folder = base + "a b\"c'd";
  const std::string program = folder + "/probe";
  if (!std::getenv("DV_CRASH_TEST_CHILD")) {
    // The program says whether the process it replaces is still there.
    WriteTestFile(base + "probe",
                  "#!/bin/sh\n"
                  "if kill -0 \"$(cat '" + base + "old.pid')\" 2>/dev/null; then s=alive; else s=gone; fi\n"
                  "echo \"$s\" >> '" + base + "started'\n");
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(base + "probe", program);
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  }
  ::setenv("DV_CRASH_TEST_CHILD", "1", 1);
  const auto unset = VtOnScopeExit([] { ::unsetenv("DV_CRASH_TEST_CHILD"); });
  EXPECT_EXIT(
      {
        WriteTestFile(base + "old.pid", std::to_string(getpid()));
        UnixCrashSetRestartExe(program);
        TUnixCrashDialog dialog(nullptr);
        dialog.RestartBtn->Click();
        std::this_thread::sleep_for(30s);
        std::_Exit(1);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  const std::string started = base + "started";
  WaitUntilTrue([&] { return ReadTestFile(started).find('\n') != std::string::npos; }, 10s);
  // Once, and only after the old process had gone.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(ReadTestFile(started), "gone\n");
}

TEST(DlgUnixCrash, ScreenshotAndContinue)
{
  TDvSessionAnswers answers;
  std::string shot;
  answers.Add("Crash Report", mrOK, [&](TCustomForm& W) {
    auto& dialog = dynamic_cast<TUnixCrashDialog&>(W);
    EXPECT_EQ(dialog.Lbl->Caption().substr(0, 38), "Click the \"Save Report\" button to save");
    std::vector<std::string> captions;
    for (int i = 0; i < dialog.BtnPanel->Count(); ++i) captions.push_back(dialog.BtnPanel->Items(i)->Caption());
    EXPECT_EQ(captions, (std::vector<std::string>{"Save Report", "Continue", "Exit", "Restart"}));
    EXPECT_TRUE(dialog.BtnPanel->SizeGripper());
    EXPECT_GE(dialog.Width(), 500);
    EXPECT_GE(dialog.Height(), 600);
    shot = LclTestShot(*W.Widget(), "crash-report");
    dialog.ContinueBtn->Click();
  });
  TUnixCrashDialog dialog(nullptr);
  dialog.Report = "Access violation\n" + BacktraceStr(reinterpret_cast<const void*>(&UnixCrashFileName));
  EXPECT_EQ(dialog.ShowModal(), mrOK);
  EXPECT_FALSE(shot.empty());
}
