#include "DvExternalCmdJob.h"

#include "DvJobsTestSupport.h"
#include "TestFiles.h"
#include "VtMainThread.h"
#include "VtProcess.h"
#include "VtStrProcs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A job in Context, which owns it.
TExternalCmdJob* NewCmdJob(TJobContext& Context, std::vector<std::string> Argv, std::string WorkingDir,
                           TExternalCmdOptions Options = {ecWaitFor})
{
  auto* job = Context.MakeJob<TExternalCmdJob>();
  job->Argv = std::move(Argv);
  job->WorkingDir = std::move(WorkingDir);
  job->SetOptions(Options);
  return job;
}

bool CmdProcessGone(pid_t Pid) { return access(("/proc/" + std::to_string(Pid)).c_str(), F_OK) != 0; }

// The numbers a command wrote to File ("$$ $!"), once it has written them.
std::vector<pid_t> ReadPids(const std::string& File)
{
  std::istringstream in(ReadTestFile(File));
  std::vector<pid_t> pids;
  for (pid_t pid; in >> pid;) pids.push_back(pid);
  return pids;
}

}  // namespace

class ExternalCmdJobTest : public TJobsTest {};

TEST_F(ExternalCmdJobTest, OutcomesOfCommands)
{
  TTestFolder folder;
  struct {
    const char* Name;
    std::vector<std::string> Argv;
    std::string WorkingDir;
    TExternalCmdOptions Options;
    TJobStatus Status;
    std::int32_t ExitCode;
    std::string Error;  // part of the job's error string
  } const cases[] = {
      {"exit status", VtShellArgv("exit 3"), {}, {ecWaitFor}, jsSuccess, 3, ""},
      {"success", {"true"}, folder.Path(), {ecWaitFor}, jsSuccess, 0, ""},
      {"missing program", {"duvessa-no-such-program"}, {}, {ecWaitFor}, jsSuccess, 127, ""},
      {"missing program, no wait", {folder.File("missing")}, {}, {}, jsSuccess, 127, ""},
      {"missing in the shell", VtShellArgv("duvessa-no-such-program 2>/dev/null"), {}, {ecWaitFor}, jsSuccess, 127, ""},
      {"killed", VtShellArgv("kill -KILL $$"), {}, {ecWaitFor}, jsError, 128 + SIGKILL,
       "\"/bin/sh\" was ended by signal 9 (SIGKILL)"},
      {"bad folder", {"true"}, folder.File("gone"), {ecWaitFor}, jsError, 0, "\"" + folder.File("gone") + "\" cannot be used"},
      {"bad folder, no wait", {"true"}, folder.File("gone"), {}, jsError, 0, "cannot be used"},
  };
  for (const auto& c : cases) {
    TJobContext& context = *NewContext();
    TExternalCmdJob* job = NewCmdJob(context, c.Argv, c.WorkingDir, c.Options);
    context.Run();
    ASSERT_TRUE(context.WaitFor()) << c.Name;
    EXPECT_EQ(job->Status(), c.Status) << c.Name << ": " << job->GetErrorString();
    EXPECT_EQ(job->ProcessExitCode(), c.ExitCode) << c.Name;
    if (c.Error.empty())
      EXPECT_EQ(job->GetErrorString(), "") << c.Name;
    else
      EXPECT_THAT(job->GetErrorString(), testing::HasSubstr(c.Error)) << c.Name;
  }
}

TEST_F(ExternalCmdJobTest, ArgumentsArriveByteForByte)
{
  TTestFolder folder;
  const std::string hostile = "a;touch x $(id) \"q\"";
  TJobContext& context = *NewContext();
  NewCmdJob(context, {DV_ARGV_DUMP, hostile, "", "`touch y`"}, folder.Path());
  TExternalCmdJob* shell = NewCmdJob(context, {}, folder.Path());
  shell->SetShellCommand("printf '%s|' \"$@\" > shell.out", {hostile, "$HOME"});
  context.Run();
  ASSERT_TRUE(context.WaitFor());
  EXPECT_EQ(context.Status(), jcsSuccess);
  EXPECT_EQ(ReadTestFile(folder.File("argv.out")), hostile + '\0' + '\0' + "`touch y`" + '\0');
  EXPECT_EQ(ReadTestFile(folder.File("shell.out")), hostile + "|$HOME|");
  EXPECT_FALSE(VtFileExists(folder.File("x")));
  EXPECT_FALSE(VtFileExists(folder.File("y")));
}

TEST_F(ExternalCmdJobTest, ChildHasNullInputAndOnlyStandardDescriptors)
{
  TTestFolder folder;
  // Opened without close-on-exec, as other code might.
  const int leaked = open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 3);
  TJobContext& context = *NewContext();
  TExternalCmdJob* cat = NewCmdJob(context, {"cat"}, folder.Path());
  // The shell's own descriptors, listed by a background child: the shell
  // makes that child's redirection after the fork, not in itself.
  TExternalCmdJob* fds = NewCmdJob(context, VtShellArgv("ls /proc/$$/fd > fds & wait"), folder.Path());
  const auto started = std::chrono::steady_clock::now();
  context.Run();
  ASSERT_TRUE(context.WaitFor());
  close(leaked);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(cat->Status(), jsSuccess);
  EXPECT_EQ(fds->Status(), jsSuccess);
  EXPECT_EQ(ReadTestFile(folder.File("fds")), "0\n1\n2\n");
}

TEST_F(ExternalCmdJobTest, EmptyWorkingDirMeansTheExecutablesFolder)
{
  TTestFolder folder;
  TJobContext& context = *NewContext();
  NewCmdJob(context, VtShellArgv("pwd > \"$1\"", {folder.File("pwd")}), {});
  context.Run();
  ASSERT_TRUE(context.WaitFor());
  EXPECT_EQ(ReadTestFile(folder.File("pwd")), VtExcludeTrailingPathDelimiter(VtExePath()) + "\n");
}

TEST_F(ExternalCmdJobTest, CancelStopsTheCommandAndWhatItStarted)
{
  TTestFolder folder;
  TJobContext& context = *NewContext();
  TExternalCmdJob* job = NewCmdJob(context, VtShellArgv("sleep 1000 & echo $$ $! > pids.tmp; mv pids.tmp pids; wait"),
                                   folder.Path());
  context.Run();
  ASSERT_TRUE(RunUntil([&] { return VtFileExists(folder.File("pids")); }, 10000));
  const std::vector<pid_t> pids = ReadPids(folder.File("pids"));
  ASSERT_EQ(pids.size(), 2u);
  const auto cancelled = std::chrono::steady_clock::now();
  context.Cancel();
  ASSERT_TRUE(context.WaitFor());
  EXPECT_EQ(job->Status(), jsCancelled);
  EXPECT_EQ(context.Status(), jcsCancelled);
  // The shell led the group; it and the background sleep are gone.
  EXPECT_TRUE(RunUntil([&] { return kill(-pids[0], 0) != 0 && errno == ESRCH; },
                                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       3s - (std::chrono::steady_clock::now() - cancelled)).count())));
  EXPECT_TRUE(CmdProcessGone(pids[0]));
}

TEST_F(ExternalCmdJobTest, ChildIsReapedWithoutWaitFor)
{
  TTestFolder folder;
  TJobContext& context = *NewContext();
  TExternalCmdJob* job = NewCmdJob(context, VtShellArgv("echo $$ > pids.tmp; mv pids.tmp pids; sleep 0.3"),
                                   folder.Path(), {});
  context.Run();
  ASSERT_TRUE(context.WaitFor());
  EXPECT_EQ(job->Status(), jsSuccess);
  // The job ended while the command still ran.
  ASSERT_TRUE(RunUntil([&] { return VtFileExists(folder.File("pids")); }, 10000));
  const std::vector<pid_t> pids = ReadPids(folder.File("pids"));
  ASSERT_EQ(pids.size(), 1u);
  // Neither running nor left as a zombie.
  EXPECT_TRUE(RunUntil([&] { return CmdProcessGone(pids[0]); }, 5000));
}

TEST_F(ExternalCmdJobTest, ThreadGroupRunsCommandsOneAtATime)
{
  // Each command holds a folder as a lock for a while and notes when it
  // finds the lock taken.
  const std::string command = "mkdir busy 2>/dev/null || echo overlap >> log; sleep 0.5; rmdir busy 2>/dev/null; :";
  for (const bool grouped : {true, false}) {
    TTestFolder folder;
    TJobContext& context = *NewContext();
    const TExternalCmdOptions options =
        grouped ? TExternalCmdOptions{ecWaitFor, ecUseThreadGroup} : TExternalCmdOptions{ecWaitFor};
    TExternalCmdJob* first = NewCmdJob(context, VtShellArgv(command), folder.Path(), options);
    TExternalCmdJob* second = NewCmdJob(context, VtShellArgv(command), folder.Path(), options);
    EXPECT_EQ(first->ThreadGroup(), grouped ? 1 : 0);
    EXPECT_EQ(second->ThreadGroup(), first->ThreadGroup());
    context.Run();
    ASSERT_TRUE(context.WaitFor());
    EXPECT_EQ(context.Status(), jcsSuccess);
    EXPECT_EQ(ReadTestFile(folder.File("log")), grouped ? "" : "overlap\n") << (grouped ? "grouped" : "apart");
  }
}

TEST_F(ExternalCmdJobTest, OptionsSetAndClearTheThreadGroup)
{
  TJobContext& context = *NewContext();
  EXPECT_EQ(context.GetThreadGroup("Other"), 1);
  auto* job = context.MakeJob<TExternalCmdJob>();
  EXPECT_TRUE(job->CmdOptions().Empty());
  EXPECT_EQ(job->ThreadGroup(), 0);
  job->SetOptions({ecUseThreadGroup, ecHideWindow});
  EXPECT_EQ(job->ThreadGroup(), 2);
  job->SetOptions({ecUseThreadGroup, ecWaitFor});
  EXPECT_EQ(job->ThreadGroup(), 2);
  job->SetOptions({ecWaitFor});
  EXPECT_EQ(job->ThreadGroup(), 0);
  EXPECT_EQ(job->CmdOptions(), TExternalCmdOptions{ecWaitFor});
  EXPECT_EQ(job->InfoString(), "TExternalCmdJob");
}
