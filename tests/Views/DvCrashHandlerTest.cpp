// The crash handler: report texts as a table, a real exception raised in an
// event handler (stdout, the crash file and the dialog), a worker's crash
// shown by the main thread while the worker waits, the clean-up of older
// reports, a report that cannot be written, and the signal paths (Ctrl-C,
// SIGSEGV, std::terminate) in child processes.
#include "DvCrashHandler.h"

#include "DlgUnixCrash.h"
#include "DvSessionAnswers.h"
#include "LclApplication.h"
#include "TestFiles.h"
#include "UiButtons.h"
#include "UnixUtils.h"
#include "VtException.h"
#include "VtFileMapping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

// Raises in an event handler: a function of the test program with external
// linkage, so that its exported name shows in the trace.
[[gnu::noinline]] void ThrowFromEventHandler(const std::string& Message);
// Kept out of line so that it has a stack frame of its own; inlined into event(), its name would
// be missing from the backtrace that the event handler test searches.
void ThrowFromEventHandler(const std::string& Message) { throw EAccessViolation(Message); }

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Loop rounds that block (the main-thread calls and idle passes need them)
// until Done, at most about five seconds.
template <class F>
bool CrashLoopUntil(F Done)
{
  // Done is tested before every round, so a condition that already holds costs no wait; 500 rounds
  // of about 10 ms give the five seconds.
  for (int round = 0; round < 500 && !Done(); ++round) {
    // WaitForMoreEvents blocks until something arrives. This timer wakes the loop even when
    // nothing else does, so Done is looked at again and the round limit holds.
    QTimer::singleShot(10, [] {});
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // Asked once more because the last round may have fulfilled it; Done therefore has to bear
  // repeated calls.
  return Done();
}

// Counts overlapping matches too, since the search resumes one character after the last hit: ".."
// is found twice in "...".
int CrashCountOf(const std::string& Text, const std::string& Part)
{
  int n = 0;
  for (std::size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) ++n;
  return n;
}

TEST(DvCrashHandler, ReportTexts)
{
  // Starts plays two parts: with "Duvessa " it is only the beginning of a full report, otherwise
  // it is the whole expected text. An empty Has matches everything.
  struct TCase {
    std::shared_ptr<Exception> E;
    std::string Starts;
    std::string Has;
  };
  // The first three are plain messages: "File not found" gains a full stop, "Disk full." keeps its
  // single one and an empty message stays empty. The last two exception types yield a full report
  // with class name and address instead.
  const TCase cases[] = {
      {std::make_shared<Exception>("File not found"), "File not found.", ""},
      {std::make_shared<EOSError>("Disk full."), "Disk full.", ""},
      {std::make_shared<Exception>(""), "", ""},
      {std::make_shared<EAccessViolation>("Access violation at 0x10"), "Duvessa ",
       "\nEAccessViolation: Access violation at 0x10\n"},
      {std::make_shared<EListError>("List index (3) out of bounds"), "Duvessa ", "\nEListError: List index"},
  };
  for (const TCase& c : cases) {
    const std::string text = DvExceptionString(*c.E);
    EXPECT_THAT(text, StartsWith(c.Starts)) << c.E->Message();
    EXPECT_THAT(text, HasSubstr(c.Has)) << c.E->Message();
    if (c.Starts == "Duvessa ") {
      EXPECT_THAT(text, HasSubstr("\nException occurred at: ")) << c.E->Message();
    } else {
      EXPECT_EQ(text, c.Starts);
    }
    // Catches a full stop added to a message that already ends in one, which would turn "Disk
    // full." into "Disk full..".
    EXPECT_EQ(CrashCountOf(text, ".."), 0) << text;
  }

  // Unsymbolised addresses: one marker per run.
  const void* symbolised = reinterpret_cast<const void*>(&std::fflush);
  // Three addresses without a symbol, one with, then another without: the first three share one
  // marker, fflush gets its own line and 0x40 starts a new run, hence two markers in all.
  const void* addresses[] = {reinterpret_cast<const void*>(0x10), reinterpret_cast<const void*>(0x20),
                             reinterpret_cast<const void*>(0x30), symbolised, reinterpret_cast<const void*>(0x40)};
  const std::string lines = DvBacktraceLines(addresses, 5);
  EXPECT_EQ(CrashCountOf(lines, "\n   <No Symbols Available>"), 2) << lines;
  // The symbol's line has to follow the first marker directly, which proves that 0x20 and 0x30
  // left no line of their own.
  EXPECT_THAT(lines, StartsWith("\n   <No Symbols Available>\n" + BacktraceStr(symbolised)));
  EXPECT_THAT(lines, EndsWith("\n   <No Symbols Available>"));

  // An assertion adds its debug context; the crashed thread's heading.
  const EVtAssertionFailed assertion("Assertion failed", 0, "row 7 of 3");
  // Nothing is thrown here: the report is built straight from the object, on the thread that runs
  // the test, which is why the heading says MainThread.
  const std::string report = DvExceptionReport(assertion);
  EXPECT_THAT(report, HasSubstr("EVtAssertionFailed: Assertion failed\n"));
  EXPECT_THAT(report, HasSubstr("\nDebug Context:\nrow 7 of 3\nCrashed Thread (MainThread) BackTrace:"));
}


// Throws only on QEvent::User; other events go to QObject as usual. Tests set Message first and
// post the event, so the exception leaves event() through Qt's dispatch and not through the test's
// own call.
class TThrowingObject : public QObject {
public:
  std::string Message;
  bool event(QEvent* E) override
  {
    if (E->type() != QEvent::User) return QObject::event(E);
    ThrowFromEventHandler(Message);
    return true;
  }
};

class DvCrashHandlerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    DvCrashInstall();
    // The "settings" folder is only named here, not created, so a test can start without it, fill
    // it beforehand or put a plain file in its place. No separator is added, so Path() has to end
    // in one.
    DvCrashSetReportDir(Folder.Path() + "settings");
  }
  void TearDown() override
  {
    DvCrashSetReportDir({});
    DvCrashUninstall();
  }
  // The reports the dialog showed.
  void AnswerCrashDialog()
  {
    // Queues a single answer, so a test calls this once before each crash it causes. The report is
    // copied before the click, as the dialog need not outlive it.
    Answers.Add("TUnixCrashDialog", mrOK, [this](TCustomForm& W) {
      auto& dialog = dynamic_cast<TUnixCrashDialog&>(W);
      Shown.push_back(dialog.Report);
      dialog.ContinueBtn->Click();
    });
  }
  std::vector<std::string> Reports() const
  {
    std::vector<std::string> names;
    // A folder that does not exist yet counts as holding no reports.
    if (std::filesystem::exists(Folder.Path() + "settings")) names = TestFolderNames(Folder.Path() + "settings");
    return names;
  }

  TTestFolder Folder;
  TDvSessionAnswers Answers;
  std::vector<std::string> Shown;
};

TEST_F(DvCrashHandlerTest, ExceptionInAnEventHandlerIsReportedTwiceLeavesTheSecondFile)
{
  TThrowingObject object;
  for (const char* message : {"first crash", "second crash"}) {
    AnswerCrashDialog();
    object.Message = message;
    // Capturing starts before the event is posted, so that the whole report lands in the captured
    // text and can be compared with the dialog and the file.
    testing::internal::CaptureStdout();
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    // Looks for this round's message in the newest report; merely having a report would already be
    // true in the second round because of the first crash.
    CrashLoopUntil([&] { return Answers.Answers.empty() && !Shown.empty() && Shown.back().find(message) != std::string::npos; });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(Shown.empty());
    EXPECT_THAT(out, HasSubstr(std::string("EAccessViolation: ") + message));
    EXPECT_THAT(out, HasSubstr("ThrowFromEventHandler"));
    EXPECT_THAT(out, HasSubstr("\nCrashed Thread (MainThread) BackTrace:"));
    EXPECT_EQ(out, Shown.back() + "\n");
    const std::vector<std::string> names = Reports();
    // Holds in both rounds: after the second crash the first report is no longer there beside the
    // new one.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_THAT(names[0], StartsWith("DvCrashReport-"));
    const std::string file = Folder.Path() + "settings/" + names[0];
    EXPECT_EQ(ReadTestFile(file), Shown.back() + "\n");
    struct stat st{};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask keeps the set-id and sticky bits as well, so the mode must be exactly read and
    // write for the owner.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
  EXPECT_EQ(Shown.size(), 2u);
}

TEST_F(DvCrashHandlerTest, WorkerCrashWaitsForTheDialogOnTheMainThread)
{
  std::atomic<pid_t> workerTid{0};
  std::atomic<bool> workerDone{false};
  // Taken while the dialog is still open; it would become true if the worker had come back from
  // the exception handler without waiting for the answer.
  std::atomic<bool> doneBeforeDialogClosed{false};
  Answers.Add("TUnixCrashDialog", mrOK, [&](TCustomForm& W) {
    auto& dialog = dynamic_cast<TUnixCrashDialog&>(W);
    Shown.push_back(dialog.Report);
    doneBeforeDialogClosed = workerDone.load();
    dialog.ContinueBtn->Click();
  });
  // Another thread that stays alive meanwhile and answers.
  std::atomic<bool> stop{false};
  std::thread bystander([&] {
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  testing::internal::CaptureStdout();
  std::thread worker([&] {
    // The kernel's thread id, the number that the report prints after "Thread ". For the main
    // thread it equals getpid() on Linux, which the checks below use.
    workerTid = static_cast<pid_t>(syscall(SYS_gettid));
    try {
      throw EAccessViolation("worker crash");
    } catch (...) {
      VtHandleApplicationException(nullptr, std::current_exception());
    }
    workerDone = true;
  });
  // The main thread has to run its loop before joining: the worker waits for a dialog that only
  // this thread can show, so joining first would block both.
  CrashLoopUntil([&] { return workerDone.load(); });
  worker.join();
  stop = true;
  bystander.join();
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_FALSE(doneBeforeDialogClosed);
  const std::string& report = Shown[0];
  EXPECT_THAT(report, HasSubstr("EAccessViolation: worker crash"));
  EXPECT_THAT(report, HasSubstr("\nCrashed Thread (Non-MainThread) BackTrace:"));
  EXPECT_THAT(report, HasSubstr(" MainThread) Stack Trace"));
  EXPECT_THAT(report, HasSubstr("Thread " + std::to_string(getpid()) + " (PThread: "));
  EXPECT_THAT(report, Not(HasSubstr("(PThread: unknown")));
  // The crashed thread has its own heading and must not be listed again among the others. The
  // trailing space keeps id 123 from matching 1234.
  EXPECT_THAT(report, Not(HasSubstr("Thread " + std::to_string(workerTid.load()) + " ")));
  // The leading space matters: the heading "(Non-MainThread)" has a hyphen there and is not
  // counted, so just one listed thread may be marked as the main one.
  EXPECT_EQ(CrashCountOf(report, " MainThread)"), 1);
  EXPECT_EQ(out, report + "\n");
  EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(DvCrashHandlerTest, CleanUpRemovesOnlyOlderRegularReports)
{
  const std::string dir = Folder.Path() + "settings/";
  std::filesystem::create_directories(dir);
  // Carries a report's full name pattern with a timestamp and is a regular file, so it is the one
  // entry that has to go.
  WriteTestFile(dir + "DvCrashReport-01-01-2020-000000.log", "old");
  WriteTestFile(Folder.File("outside.log"), "keep");
  std::filesystem::create_symlink(Folder.File("outside.log"), dir + "DvCrashReport-02-01-2020-000000.log");
  WriteTestFile(dir + "DvCrashReport-notes.log", "mine");
  std::string error;
  ASSERT_TRUE(DvRotateAndWriteLog("report", error)) << error;
  const std::vector<std::string> names = Reports();
  // What remains is the link, the new report and the notes file, whose name has the prefix but no
  // timestamp.
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "DvCrashReport-02-01-2020-000000.log");  // a link: left alone
  EXPECT_EQ(names[2], "DvCrashReport-notes.log");
  EXPECT_EQ(ReadTestFile(dir + names[1]), "report\n");
  // The link's target must be neither removed nor written through the link.
  EXPECT_EQ(ReadTestFile(Folder.File("outside.log")), "keep");
}

TEST_F(DvCrashHandlerTest, UnwritableReportIsNamedAndStillShown)
{
  // A regular file where the folder should be makes writing fail for every user, root included,
  // which permission bits would not do.
  WriteTestFile(Folder.File("settings"), "a file, not a folder");
  AnswerCrashDialog();
  TThrowingObject object;
  object.Message = "cannot write";
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
  CrashLoopUntil([&] { return !Shown.empty(); });
  (void)testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_THAT(Shown[0], HasSubstr("cannot write"));
  EXPECT_THAT(err, HasSubstr("The crash report could not be written to \"" + Folder.Path() + "settings/DvCrashReport-"));
  EXPECT_EQ(ReadTestFile(Folder.File("settings")), "a file, not a folder");
}

// The signal paths, each in a child process of its own.
TEST(DvCrashHandlerDeathTest, ControlCQuitsWithoutQuestions)
{
  // The statement runs in a child process, so "forced" never reaches the parent; the exit code
  // carries the result: 7 if the force-quit callback ran and the application is terminated, 1
  // otherwise.
  EXPECT_EXIT(
      {
        DvCrashInstall();
        bool forced = false;
        DvCrashSetForceQuit([&] { forced = true; });
        Application->Initialize();
        raise(SIGINT);
        CrashLoopUntil([] { return Application->Terminated(); });
        std::_Exit(forced && Application->Terminated() ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST(DvCrashHandlerDeathTest, FatalSignalWritesAShortReportAndDiesByIt)
{
  // Exit code 1 is reached only if raise() returns. The test wants death by the signal itself, so
  // a handler that reports and then exits normally fails too; the text is a pattern matched
  // against the child's stderr.
  EXPECT_EXIT(
      {
        DvCrashInstall();
        raise(SIGSEGV);
        std::_Exit(1);
      },
      ::testing::KilledBySignal(SIGSEGV), "Duvessa crashed: fatal signal 11 \\(SIGSEGV\\)\nCrashed Thread BackTrace:\n");
}

// A bus error inside a mapped file that was cut meanwhile is repaired (the
// bytes past the new end read as zeros) and the program goes on; any other
// is fatal and reported.
TEST(DvCrashHandlerDeathTest, BusErrorsInsideCutMappedFilesAreRepairedOthersAreFatal)
{
  EXPECT_EXIT(
      {
        DvCrashInstall();
        raise(SIGBUS);
        std::_Exit(1);
      },
      ::testing::KilledBySignal(SIGBUS), "Duvessa crashed: fatal signal 7 \\(SIGBUS\\)\n");
  TTestFolder folder;
  const std::string path = folder.File("cut.bin");
  // 3 MiB of 'x'. The child cuts the file to nothing and reads at 2 MiB, past the new end, so a
  // zero there can only come from the repair. Code 2 means that the set-up failed: the data was
  // copied instead of mapped, or the cut did not work.
  WriteTestFile(path, std::string(std::size_t{3} << 20, 'x'));
  EXPECT_EXIT(
      {
        // The crash handler comes after the mapping's own guard, as in the
        // windowed program, and asks the registry first.
        const TVtFileMapping mapping = MappingOpen(path, 0);
        DvCrashInstall();
        if (mapping.Copied || ::truncate(path.c_str(), 0) != 0) std::_Exit(2);
        const volatile std::uint8_t* past = mapping.Data + (std::size_t{2} << 20);
        const bool zero = *past == 0;
        std::_Exit(zero && MappingChanged(mapping.Data) ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST(DvCrashHandlerDeathTest, UncaughtExceptionEndsWithCode100)
{
  // std::terminate is called inside the catch block, while the exception is still the current one.
  // Simply letting it escape would not do, as the death test macro catches exceptions that leave
  // its statement.
  EXPECT_EXIT(
      {
        DvCrashInstall();
        try {
          throw EAccessViolation("nobody catches this");
        } catch (...) {
          std::terminate();
        }
      },
      ::testing::ExitedWithCode(100), "");
}

}  // namespace
