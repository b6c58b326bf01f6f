// The folder script engine: reading, the command table, exit codes, the log.
#include "DirScript.h"

#include "DirSession.h"
#include "DirTree.h"
#include "DirTreeTestSupport.h"
#include "Dv/DvMessageDlgTestSupport.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "DvMessageDlg.h"
#include "OpBase.h"
#include "OpTestSupport.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "TestKillChild.h"
#include "VtDateTime.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtMainThread.h"
#include "VtScopeGuard.h"
#include "VtStringLists.h"
#include "VtTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

TVtTime DirScriptTestClock() { return EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0); }

// A job that fails when its name starts with "fail"; "wait" runs until it is
// cancelled, having asked the main thread to run Started once.
class TScriptTestJob : public TThreadJob {
public:
  TScriptTestJob(TJobContext* AContext, std::string AName, std::function<void()> AStarted)
      : TThreadJob(AContext), FName(std::move(AName)), FStarted(std::move(AStarted))
  {
  }

protected:
  void Execute() override
  {
    if (FName.starts_with("fail")) throw EVtException("refused");
    if (FName == "wait") {
      VtQueueOnMainThread(FStarted);
      while (!IsCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

private:
  std::string FName;
  std::function<void()> FStarted;
};

// One counted job per selected row (its left name), asking first when Ask is
// set; Refuse ends it cancelled without any job, as an operation that finds
// its base folder gone.
class TScriptTestOp : public TOpBase {
public:
  TScriptTestOp(TComponent* AOwner, TDirSession& ASession, std::function<void()> AStarted)
      : TOpBase(AOwner, ASession, selMultiSource, {}), FStarted(std::move(AStarted))
  {
    SummaryFailed = "Failed to test %s items.";
    SummarySucceeded = "Successfully tested %s items.";
    SetPermittedSides({dsLeft});
  }
  bool Ask = false;
  bool Refuse = false;

protected:
  void CreateJobs(PVtNode Node, TDirSides Sides, bool /*IncludeFiltered*/) override
  {
    if (Refuse) {
      SetCancelled(true);
      return;
    }
    if (!Sides.Contains(dsLeft)) return;
    const IVfsEntryRef entry = GetFreshEntry(Node, dsLeft);
    if (!entry) return;
    if (Ask && !ShowConfirmation("Test %s?", entry.get(), FYesToAll, FNoToAll)) return;
    auto* job = GetContext()->MakeJob<TScriptTestJob>(entry->Name(), FStarted);
    job->SetCounted(true);
    JobCreated(Node, job);
  }

private:
  std::function<void()> FStarted;
  bool FYesToAll = false, FNoToAll = false;
};

// The engine with test commands: "record" keeps its arguments, "timestamp"
// the digit form of ScriptArgToDateTime's answer, "specfail" raises a spec
// error, "ask" asks a question at once and "askposted" from a main-thread
// call, and "testop" [ask|refuse] NAME... runs a test operation over the
// rows of those names (a job per row, named after the row: "fail..." fails,
// "wait" waits for its cancel, which OnStarted may give).
class TTestScriptEngine : public TDirScriptEngine {
public:
  TTestScriptEngine() : TDirScriptEngine(nullptr)
  {
    AddCommand("record", [this](const TVtStringList& Args) {
      std::vector<std::string> args;
      for (int i = 0; i < Args.Count(); ++i) args.push_back(Args.Strings(i));
      Calls.push_back(args);
    });
    AddCommand("timestamp", [this](const TVtStringList& Args) {
      CheckArgCount(Args, 1, 1);
      Calls.push_back({VtTimeToDigitStr(ScriptArgToDateTime(Args.Strings(0)))});
    });
    AddCommand("specfail", [](const TVtStringList&) { throw ESpecError("Unable to load base folder"); });
    AddCommand("ask", [this](const TVtStringList&) { DvMessageDlg(this, "Go on?", dmtConfirmation, 0); });
    AddCommand("askposted", [this](const TVtStringList&) {
      bool asked = false;
      VtQueueOnMainThread([this, &asked] {
        asked = true;
        DvMessageDlg(this, "Go on?", dmtConfirmation, 0);
      });
      VtRunMainLoopUntil([&asked] { return asked; }, 10000);
    });
    AddCommand("testop", [this](const TVtStringList& Args) {
      TScriptTestOp op(this, Session(), [this] {
        if (OnStarted) OnStarted();
      });
      TDirTree& tree = Session().Tree();
      tree.SelectAll({});
      for (int i = 0; i < Args.Count(); ++i) {
        if (Args.Strings(i) == "ask") {
          op.Ask = true;
          continue;
        }
        if (Args.Strings(i) == "refuse") {
          op.Refuse = true;
          continue;
        }
        for (int r = 0; r < TDirTree::ChildCount(tree.Root()); ++r) {
          PVtNode row = TDirTree::Child(tree.Root(), r);
          if (IVfsEntry* entry = tree.GetEntry(row, dsLeft); entry && entry->Name() == Args.Strings(i))
            tree.SetSelected(row, TVtSides{dsLeft});
        }
      }
      ConfirmationMode = op.ConfirmationMode();
      RunOperation(op);
      ConfirmationMode = op.ConfirmationMode();
    });
  }

  // Runs Script with Params.
  int Run(const std::string& Script, const std::vector<std::string>& Params = {})
  {
    Lines().SetText(Script);
    TVtStringList params;
    for (const std::string& param : Params) params.Add(param);
    SetParams(&params);
    return Execute();
  }
  std::vector<std::string> Entries() const
  {
    std::vector<std::string> entries;
    for (int i = 0; i < Log().Count(); ++i) entries.push_back(Log().Messages(i));
    return entries;
  }

  std::vector<std::vector<std::string>> Calls;
  std::function<void()> OnStarted;
  TOpConfirmationMode ConfirmationMode = cmPrompt;
};

std::string ReadText(const std::string& Path)
{
  std::ifstream in(Path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

class DirScript : public TDirTreeTest {
protected:
  DirScript() { DirScriptClockHook = DirScriptTestClock; }
  ~DirScript() override { DirScriptClockHook = nullptr; }

  // The engine's session comparing L and R (files a, b, fail1, wait on the
  // left, a on the right).
  void LoadTree(TTestScriptEngine& Engine)
  {
    for (const char* name : {"a", "b", "fail1", "wait"}) MakeFile(std::string("L/") + name, "x");
    MakeFile("R/a", "x");
    Engine.Session().SetSpecs(dsLeft, Folder.File("L"));
    Engine.Session().SetSpecs(dsRight, Folder.File("R"));
    Engine.Session().ProcessChanges();
    ASSERT_TRUE(RunUntil([&Engine] { return Engine.Session().Tree().Work().GetIsBkgndIdle(); }));
    ASSERT_EQ(TDirTree::ChildCount(Engine.Session().Tree().Root()), 4);
  }
};

// Lines are split first and then expanded inside each argument: comments,
// continuations and quotes are read from the text as written, so a parameter
// holding blanks, quotes, "#" or a final "&" stays one argument.
TEST_F(DirScript, ReadingAsATable)
{
  const TScopedEnv home("HOME", std::string("/home/tester"));
  const TScopedEnv unset("DIRSCRIPT_UNSET", std::nullopt);
  using TCalls = std::vector<std::vector<std::string>>;
  struct TCase {
    const char* Script;
    std::vector<std::string> Params;
    TCalls Calls;
  };
  const std::vector<TCase> cases = {
      {"\n# a comment\n   \t\n  # another", {}, {}},
      {"record %1 &\n%2", {"a", "b"}, {{"a", "b"}}},
      {"record a &\n# a comment line adds nothing", {}, {{"a"}}},
      {"record %3 x", {"a", "b"}, {{"x"}}},
      {"record \"%3\"", {"a", "b"}, {{""}}},
      {"record 100%%", {}, {{"100%"}}},
      {"record 50%", {}, {{"50%"}}},
      {"record %DIRSCRIPT_UNSET%HOME%", {}, {{"%DIRSCRIPT_UNSET/home/tester"}}},
      {"record %0x%", {}, {{"%0x%"}}},
      {"record %date% %fn_time% %DATE%", {}, {{"2024-03-05", "14-07-09", "2024-03-05"}}},
      {"record \u201Ca b\u201D", {}, {{"a b"}}},
      {"RECORD Left->Right", {}, {{"Left->Right"}}},
      {"record lt->rt # first copy", {}, {{"lt->rt"}}},
      {"record \"a # b\" c#d", {}, {{"a # b", "c#d"}}},
      {"record %1 %2 %3 %4", {"a b", "x#y", "z&", "q\"r"}, {{"a b", "x#y", "z&", "q\"r"}}},
      {"record %1", {"# not a comment"}, {{"# not a comment"}}},
      {"record one\nrecord two", {}, {{"one"}, {"two"}}},
  };
  for (const TCase& c : cases) {
    TTestScriptEngine engine;
    EXPECT_EQ(engine.Run(c.Script, c.Params), 0) << c.Script;
    EXPECT_EQ(engine.Calls, c.Calls) << c.Script;
    // Every line is echoed, expanded, then the completion entry.
    const std::vector<std::string> entries = engine.Entries();
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(engine.Lines().Count() + 1)) << c.Script;
    EXPECT_THAT(entries.back(), testing::StartsWith("Script completed in ")) << c.Script;
  }
  {
    TTestScriptEngine engine;
    EXPECT_EQ(engine.Run("record %1 # %2", {"a b", "c"}), 0);
    EXPECT_THAT(engine.Entries(), ElementsAre(">> record a b # c", testing::StartsWith("Script completed in ")));
  }
}

// A failing line ends the script with its code; the rest is not run, the
// error and then the completion entry are the last entries.
TEST_F(DirScript, FailuresAsATable)
{
  struct TCase {
    const char* Script;
    bool Silent;
    int Code;
    std::string Message;
    bool Last = false;  // the script's last line
  };
  const std::vector<TCase> cases = {
      {"bogus 1", false, 106, "Unknown command \"bogus\""},
      {"BOGUS", false, 106, "Unknown command \"bogus\""},
      {"beep now", false, 106, "Too many arguments"},
      {"option", false, 106, "Not enough arguments"},
      {"option stop-on-error confirm:no-to-all", false, 106, "Too many arguments"},
      {"option Confirm:Maybe", false, 106, "Unexpected argument(s) \"Confirm:Maybe\""},
      {"option fast", false, 106, "Unexpected argument(s) \"fast\""},
      {"record x &", false, 106, "Unterminated line continuation", true},
      {"timestamp 2024-13-05", false, 106,
       "Invalidate timestamp argument.  Try \"now\" or an explicit date like \"" +
           VtDateTimeToStr(DirScriptTestClock()) + "\""},
      {"specfail", false, 107, "Unable to load base folder"},
      {"option confirm:prompt", true, 100, "\"prompt\" is not a supported confirm type when running silently"},
      {"ask", true, 100, "Attempted to open a \"TestScriptEngine\" dialog when running silently"},
      {"askposted", true, 100, "Attempted to open a \"TestScriptEngine\" dialog when running silently"},
  };
  for (const TCase& c : cases) {
    TTestScriptEngine engine;
    engine.SetSilent(c.Silent);
    EXPECT_EQ(engine.Run(std::string("record before\n") + c.Script + (c.Last ? "" : "\nrecord after")), c.Code)
        << c.Script;
    EXPECT_EQ(engine.Calls, (std::vector<std::vector<std::string>>{{"before"}})) << c.Script;
    // The error, the message box's text unless silent (logged, as nobody
    // answers here), then the completion entry.
    std::vector<std::string> entries = engine.Entries();
    ASSERT_GE(entries.size(), 3u);
    EXPECT_THAT(entries.back(), testing::StartsWith("Script completed in ")) << c.Script;
    entries.pop_back();
    if (!c.Silent) {
      EXPECT_EQ(entries.back(), "A fatal error has occurred:\n\n" + c.Message + "\n\nThe script will now exit.");
      entries.pop_back();
    }
    EXPECT_EQ(entries.back(), "Fatal Scripting Error: " + c.Message) << c.Script;
    EXPECT_THAT(engine.LogText(), Not(HasSubstr(">> record after"))) << c.Script;
  }
}

// The locale's form first, then ISO 8601 dates with an optional time.
TEST_F(DirScript, TimestampArguments)
{
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"3/5/2024 14:00", "2024-03-05 14:00:00"},
      {"2024-03-05", "2024-03-05 00:00:00"},
      {"2024-03-05 14:00", "2024-03-05 14:00:00"},
      {"2024-03-05T14:00:05", "2024-03-05 14:00:05"},
  };
  for (const auto& [text, expected] : cases) {
    TTestScriptEngine engine;
    EXPECT_EQ(engine.Run("timestamp \"" + text + "\""), 0) << text;
    EXPECT_EQ(engine.Calls, (std::vector<std::vector<std::string>>{{expected}})) << text;
  }
  for (const char* bad : {"2024-03-05X14:00", "2024-03-05 14", "2024-03-05 14:00:05z", "yesterday", "2024-02-30"}) {
    TTestScriptEngine engine;
    EXPECT_EQ(engine.Run(std::string("timestamp \"") + bad + "\""), 106) << bad;
  }
}

// Passwords of URLs with user information never reach the log or its file;
// the command gets the real URL.
TEST_F(DirScript, EchoMasksURLPasswords)
{
  const std::string file = Folder.File("run.log");
  TTestScriptEngine engine;
  EXPECT_EQ(engine.Run("log " + file + "\n" + "record sftp://bob:s3cret@host/dir https://ann:pa55@web.example/x?q=1\n" +
                           "record %1 ftp://anon@host/ plain:word@x",
                       {"https://eve:hidden@site/"}),
            0);
  EXPECT_EQ(engine.Calls, (std::vector<std::vector<std::string>>{
                              {"sftp://bob:s3cret@host/dir", "https://ann:pa55@web.example/x?q=1"},
                              {"https://eve:hidden@site/", "ftp://anon@host/", "plain:word@x"}}));
  const std::string expected1 = ">> record sftp://bob:********@host/dir https://ann:********@web.example/x?q=1";
  const std::string expected2 = ">> record https://eve:********@site/ ftp://anon@host/ plain:word@x";
  for (const std::string& text : {engine.LogText(), ReadText(file)}) {
    EXPECT_THAT(text, HasSubstr(expected1));
    EXPECT_THAT(text, HasSubstr(expected2));
    for (const char* secret : {"s3cret", "pa55", "hidden"}) EXPECT_THAT(text, Not(HasSubstr(secret)));
  }
}

// The log file starts with the echo of the log command, gets every later
// entry, is appended to with "append:" (its folder made), never follows a
// final link, and "none" takes no file.
TEST_F(DirScript, LogCommand)
{
  const std::string file = Folder.File("logs/run.txt");
  for (int run = 0; run < 2; ++run) {
    TTestScriptEngine engine;
    EXPECT_EQ(engine.Run("record first\n# note\nlog verbose append:" + file + "\nrecord run" + std::to_string(run)), 0);
    EXPECT_EQ(engine.LogFileName(), file);
  }
  std::vector<std::string> lines;
  {
    std::istringstream in(ReadText(file));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 6u);
  for (int run = 0; run < 2; ++run) {
    EXPECT_THAT(lines[run * 3], testing::EndsWith("  >> log verbose append:" + file));
    EXPECT_THAT(lines[run * 3 + 1], testing::EndsWith("  >> record run" + std::to_string(run)));
    EXPECT_THAT(lines[run * 3 + 2], HasSubstr("  Script completed in "));
  }
  {
    // Without "append:" the file is rewritten.
    TTestScriptEngine engine;
    EXPECT_EQ(engine.Run("log normal " + file), 0);
    EXPECT_THAT(ReadText(file), Not(HasSubstr("run1")));
    EXPECT_FALSE(engine.Log().GetIncludes(liOpDetails));
    EXPECT_TRUE(engine.Log().GetIncludes(liOpSummary));
  }
  {
    TTestScriptEngine engine;
    EXPECT_EQ(engine.Run("log none " + Folder.File("out.txt")), 106);
    EXPECT_THAT(engine.LogText(), HasSubstr("Fatal Scripting Error: Too many arguments"));
    EXPECT_FALSE(std::filesystem::exists(Folder.File("out.txt")));
  }
  {
    TTestScriptEngine engine;
    EXPECT_EQ(engine.Run("log " + file + "\nlog none\nrecord quiet"), 0);
    EXPECT_THAT(ReadText(file), Not(HasSubstr("quiet")));
    EXPECT_FALSE(engine.Log().GetIncludes(liWarning));
  }
  {
    MakeFile("target.txt", "kept");
    MakeLink("logs/link.txt", Folder.File("target.txt"));
    TTestScriptEngine engine;
    EXPECT_EQ(engine.Run("log " + Folder.File("logs/link.txt")), 100);
    EXPECT_EQ(ReadText(Folder.File("target.txt")), "kept");
  }
}

// Exit codes of operations: failed items 104 (also when stop-on-error stops
// the script), items declined by the confirmation mode are skipped (0), an
// operation ending cancelled on its own 100; a fatal code wins over 104.
TEST_F(DirScript, OperationExitCodes)
{
  struct TCase {
    const char* Script;
    bool Silent;
    int Code;
    int Failed;
    std::vector<std::vector<std::string>> Calls;
  };
  const std::vector<TCase> cases = {
      {"testop a b\nrecord after", false, 0, 0, {{"after"}}},
      {"testop a fail1\nrecord after", false, 104, 1, {{"after"}}},
      {"option stop-on-error\ntestop a fail1\nrecord after", true, 104, 1, {}},
      {"testop ask a b\nrecord after", true, 0, 0, {{"after"}}},
      {"option confirm:yes-to-all\ntestop ask fail1\nrecord after", true, 104, 1, {{"after"}}},
      {"testop refuse a\nrecord after", false, 100, 0, {}},
      {"testop fail1\nbogus", false, 106, 1, {}},
  };
  for (const TCase& c : cases) {
    TTestScriptEngine engine;
    LoadTree(engine);
    engine.SetSilent(c.Silent);
    EXPECT_EQ(engine.Run(c.Script), c.Code) << c.Script;
    EXPECT_EQ(engine.FailedCount(), c.Failed) << c.Script;
    EXPECT_EQ(engine.Calls, c.Calls) << c.Script;
    EXPECT_THAT(engine.LogText(), Not(HasSubstr(">> User Cancelled"))) << c.Script;
  }
  {
    // Silent without a confirm option: every question is answered no.
    TTestScriptEngine engine;
    LoadTree(engine);
    engine.SetSilent(true);
    EXPECT_EQ(engine.Run("testop ask a b"), 0);
    EXPECT_EQ(engine.ConfirmationMode, cmNoToAll);
    EXPECT_THAT(engine.LogText(), HasSubstr("2 items skipped."));
  }
  {
    // The stop-on-error question: Yes goes on, Yes to All stops asking.
    TDvTestAnswers answers;
    answers.Answers = {dmbYesToAll};
    TTestScriptEngine engine;
    LoadTree(engine);
    EXPECT_EQ(engine.Run("option stop-on-error\ntestop fail1\ntestop fail1\nrecord after"), 104);
    EXPECT_EQ(engine.Calls, (std::vector<std::vector<std::string>>{{"after"}}));
    ASSERT_EQ(answers.Texts().size(), 1u);
    EXPECT_THAT(answers.Texts()[0], testing::StartsWith("The following error has occurred:\n\n"));
    EXPECT_THAT(answers.Texts()[0], testing::EndsWith("\n\nContinue script?"));
  }
  {
    // No stops the script: the failed items still give 104.
    TDvTestAnswers answers;
    answers.Answers = {dmbNo};
    TTestScriptEngine engine;
    LoadTree(engine);
    EXPECT_EQ(engine.Run("option stop-on-error\ntestop fail1\nrecord after"), 104);
    EXPECT_TRUE(engine.Calls.empty());
  }
}

// Cancel while an operation runs: 103, ">> User Cancelled" before the
// completion entry, no further command; the hooks are given back.
TEST_F(DirScript, CancelDuringAnOperation)
{
  int handled = 0;
  VtSetApplicationExceptionHandler([&handled](void*, const std::exception_ptr&) { ++handled; });
  int modals = 0;
  DvSetModalStartedHook([&modals](TComponent*) { ++modals; });
  {
    TTestScriptEngine engine;
    LoadTree(engine);
    engine.SetSilent(true);
    engine.OnStarted = [&engine] { engine.Cancel(); };
    EXPECT_EQ(engine.Run("testop wait\nrecord after"), 103);
    EXPECT_TRUE(engine.Calls.empty());
    const std::vector<std::string> entries = engine.Entries();
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[entries.size() - 2], ">> User Cancelled");
    EXPECT_FALSE(engine.Executing());
  }
  VtHandleApplicationException(nullptr, std::make_exception_ptr(EVtException("after")));
  DvModalStarted(nullptr);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(modals, 1);
  VtSetApplicationExceptionHandler({});
  DvSetModalStartedHook({});
}

// The thread sanitizer's runtime runs a signal's handler at the next call it
// intercepts and, under load, now and then not at all: the signal cases prove
// the engine's handling in the other builds.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DIRSCRIPT_SIGNALS_UNRELIABLE
#endif
#endif

// SIGTERM to a process running a script: the script is cancelled and the
// process ends with 103, having logged ">> User Cancelled".
TEST_F(DirScript, SigtermCancels)
{
#ifdef DIRSCRIPT_SIGNALS_UNRELIABLE
  GTEST_SKIP() << "signals are not delivered reliably under the thread sanitizer";
#endif
  MakeDir("tmp");
  const std::string logFile = Folder.File("child.log");
  pid_t pid = 0;
  ASSERT_TRUE(StartKillChild({DIROP_SCRIPT_HELPER, logFile}, Folder.File("tmp"), pid));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const int status = ReapKillChild(pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 103);
  const std::string log = ReadText(logFile);
  EXPECT_THAT(log, HasSubstr("Fatal Scripting Error: Interrupted by SIGTERM"));
  EXPECT_THAT(log, HasSubstr(">> User Cancelled"));
  EXPECT_THAT(log, Not(HasSubstr(">> record after")));
}

// A second signal while the script is being cancelled ends the process.
TEST_F(DirScript, SecondSignalEndsTheProcess)
{
#ifdef DIRSCRIPT_SIGNALS_UNRELIABLE
  GTEST_SKIP() << "signals are not delivered reliably under the thread sanitizer";
#endif
  MakeDir("tmp");
  const std::string marker = Folder.File("cancelled");
  pid_t pid = 0;
  ASSERT_TRUE(StartKillChild({DIROP_SCRIPT_HELPER, Folder.File("child.log"), marker}, Folder.File("tmp"), pid));
  ASSERT_EQ(kill(pid, SIGINT), 0);
  EXPECT_TRUE(RunUntil([&marker] { return std::filesystem::exists(marker); }, 60000));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const int status = ReapKillChild(pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_THAT(ReadText(Folder.File("child.log")), HasSubstr("Fatal Scripting Error: Interrupted by SIGINT"));
}

// A bare script name runs the file of the current folder when there is one
// (another file of the same name in the shared script folder cannot shadow
// it), else the shared folder's; a name with a folder part is read as it is.
class DirScriptFiles : public TOpSettingsTest {};

TEST_F(DirScriptFiles, LoadFromFile)
{
  MakeFile("cwd/both.txt", "record cwd");
  MakeFile("shared/both.txt", "record shared");
  MakeFile("shared/only.txt", "record shared only");
  MakeFile("other/both.txt", "record other");
  GetDvPrefs().SetStrs(TDvPrefs::ipScriptSharedDir, Folder.File("shared"));
  const std::filesystem::path oldCwd = std::filesystem::current_path();
  std::filesystem::current_path(Folder.File("cwd"));
  const auto back = VtOnScopeExit([&oldCwd] { std::filesystem::current_path(oldCwd); });
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"both.txt", "record cwd"},
      {"only.txt", "record shared only"},
      {"../other/both.txt", "record other"},
      {Folder.File("shared/both.txt"), "record shared"},
  };
  for (const auto& [name, expected] : cases) {
    TDirScriptEngine engine(nullptr);
    engine.LoadFromFile(name);
    EXPECT_EQ(engine.Lines().Text(), expected + "\n") << name;
  }
  TDirScriptEngine engine(nullptr);
  EXPECT_THROW(engine.LoadFromFile("missing.txt"), EFOpenError);
}

// A script file's final line ending starts no line of its own: a last line
// ending in "&" has no successor, with or without that line ending.
TEST_F(DirScriptFiles, ALastLineEndingInAmpersandIsUnterminated)
{
  const std::vector<std::pair<std::string, int>> cases = {
      {"criteria binary &\n", 106},        {"criteria binary &\r\n", 106}, {"criteria binary &", 106},
      {"criteria &\nbinary\n", 0},         {"criteria binary\n", 0},
  };
  for (const auto& [text, code] : cases) {
    SCOPED_TRACE(text);
    MakeFile("s.txt", text);
    TDirScriptEngine engine(nullptr);
    engine.SetSilent(true);
    engine.LoadFromFile(Folder.File("s.txt"));
    EXPECT_EQ(engine.Execute(), code) << engine.LogText();
    if (code != 0) {
      EXPECT_THAT(engine.LogText(), HasSubstr("Fatal Scripting Error: Unterminated line continuation\n"));
    }
  }
}
