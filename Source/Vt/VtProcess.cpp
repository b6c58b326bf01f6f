#include "VtProcess.h"

#include "VtFormat.h"
#include "VtStrProcs.h"
#include "VtSysUtils.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

constexpr TVtResourceString SProcessWorkingDir{"vtprocess.sprocessworkingdir",
                                               "The working folder \"%s\" cannot be used: %s"};

using TProcessClock = std::chrono::steady_clock;

// Errors of posix_spawn that mean the child itself could not be made, as
// opposed to a program that could not be executed in it.
bool IsSpawnResourceError(int Error)
{
  return Error == EAGAIN || Error == ENOMEM || Error == ENOSYS || Error == EMFILE || Error == ENFILE;
}

TVtProcessExit ExitFromStatus(int Status)
{
  TVtProcessExit exit;
  if (WIFSIGNALED(Status))
    exit.Signal = WTERMSIG(Status);
  else
    exit.ExitCode = WEXITSTATUS(Status);
  return exit;
}

// Reaps Pid in the background once it ends; nobody asks for its status.
void ReapInBackground(pid_t Pid)
{
  try {
    std::thread([Pid] {
      int status = 0;
      while (waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child stays a zombie until the process ends.
  }
}

// The descriptors made for one Start, closed on every way out unless taken.
struct TSpawnFds {
  int Pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  int Dir = -1;

  ~TSpawnFds()
  {
    for (auto& pipe : Pipes)
      for (int fd : pipe)
        if (fd >= 0) close(fd);
    if (Dir >= 0) close(Dir);
  }

  int Take(int& Fd)
  {
    const int fd = Fd;
    Fd = -1;
    return fd;
  }
};

// posix_spawn's file actions and attributes, destroyed with the holder.
struct TSpawnSetup {
  posix_spawn_file_actions_t Actions;
  posix_spawnattr_t Attr;
  bool HaveActions = false;
  bool HaveAttr = false;

  ~TSpawnSetup()
  {
    if (HaveActions) posix_spawn_file_actions_destroy(&Actions);
    if (HaveAttr) posix_spawnattr_destroy(&Attr);
  }
};

void CheckSpawnCall(int Rc)
{
  if (Rc != 0) RaiseLastOSError(Rc);
}

}  // namespace

std::string TVtProcessExit::Description() const
{
  if (Signal) return Format("signal %d (%s)", {Signal, VtSignalName(Signal)});
  return Format("exit code %d", {ExitCode});
}

std::string VtSignalName(int Signal)
{
  const char* abbrev = sigabbrev_np(Signal);
  return abbrev ? std::string("SIG") + abbrev : "SIG" + std::to_string(Signal);
}

std::vector<std::string> VtShellArgv(const std::string& Command, const std::vector<std::string>& Args)
{
  std::vector<std::string> argv{"/bin/sh", "-c", Command, "sh"};
  argv.insert(argv.end(), Args.begin(), Args.end());
  return argv;
}

TVtProcess::~TVtProcess()
{
  CloseFd(FStdIn);
  CloseFd(FStdOut);
  CloseFd(FStdErr);
  CloseFd(FPidFd);
  if (FPid > 0 && !FReaped) ReapInBackground(FPid);
}

void TVtProcess::CloseFd(int& Fd)
{
  if (Fd >= 0) close(Fd);
  Fd = -1;
}

void TVtProcess::CloseStdIn() { CloseFd(FStdIn); }

void TVtProcess::Start(const TVtProcessStartInfo& Info)
{
  if (Info.Argv.empty()) throw EArgumentException("No program to run");
  if (FStartCalled) throw EArgumentException("The process has been started already");

  TSpawnFds fds;
  if (!Info.WorkingDir.empty()) {
    // Opened here, so that an unusable folder is told apart from a program
    // that cannot be executed; the child changes into the open folder.
    fds.Dir = open(Info.WorkingDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int error = fds.Dir < 0 ? errno : access(Info.WorkingDir.c_str(), X_OK) != 0 ? errno : 0;
    if (error != 0)
      throw EOSError(Format(VtLoadResString(SProcessWorkingDir), {Info.WorkingDir, SysErrorMessage(error)}), 0, error);
  }
  const TVtProcessStdio modes[3] = {Info.StdIn, Info.StdOut, Info.StdErr};
  for (int i = 0; i < 3; ++i)
    if (modes[i] == TVtProcessStdio::psPipe && pipe2(fds.Pipes[i], O_CLOEXEC) != 0) RaiseLastOSError(errno);

  std::vector<char*> argv;
  argv.reserve(Info.Argv.size() + 1);
  for (const std::string& arg : Info.Argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  TSpawnSetup setup;
  CheckSpawnCall(posix_spawn_file_actions_init(&setup.Actions));
  setup.HaveActions = true;
  CheckSpawnCall(posix_spawnattr_init(&setup.Attr));
  setup.HaveAttr = true;
  for (int i = 0; i < 3; ++i) {
    switch (modes[i]) {
      case TVtProcessStdio::psNull:
        CheckSpawnCall(posix_spawn_file_actions_addopen(&setup.Actions, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0));
        break;
      case TVtProcessStdio::psPipe:
        // The child's end: the read end of the input pipe, the write end of the others.
        CheckSpawnCall(posix_spawn_file_actions_adddup2(&setup.Actions, fds.Pipes[i][i == 0 ? 0 : 1], i));
        break;
      case TVtProcessStdio::psInherit:
        break;
    }
  }
  if (fds.Dir >= 0) CheckSpawnCall(posix_spawn_file_actions_addfchdir_np(&setup.Actions, fds.Dir));
  // Descriptors opened without close-on-exec by any code of this process stay here.
  CheckSpawnCall(posix_spawn_file_actions_addclosefrom_np(&setup.Actions, 3));

  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  CheckSpawnCall(posix_spawnattr_setsigdefault(&setup.Attr, &all));
  CheckSpawnCall(posix_spawnattr_setsigmask(&setup.Attr, &none));
  CheckSpawnCall(posix_spawnattr_setpgroup(&setup.Attr, 0));
  // A session leader leads its own group already (setpgid would refuse it).
  CheckSpawnCall(posix_spawnattr_setflags(
      &setup.Attr, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                      (Info.NewSession ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP))));

  FStartCalled = true;
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &setup.Actions, &setup.Attr, argv.data(), environ);
  if (rc != 0 && IsSpawnResourceError(rc)) RaiseLastOSError(rc);

  // The caller's ends; the child's ends close with fds.
  FStdIn = fds.Take(fds.Pipes[0][1]);
  FStdOut = fds.Take(fds.Pipes[1][0]);
  FStdErr = fds.Take(fds.Pipes[2][0]);
  if (rc != 0) {
    FStartError = rc;
    FReaped = true;
    FExit = TVtProcessExit{VtProcessCannotStartExitCode, 0};
    return;
  }
  FPid = pid;
  // A descriptor to wait on with a time limit; without one, waits poll.
  FPidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

bool TVtProcess::TryReap(bool Block)
{
  if (FReaped) return true;
  int status = 0;
  pid_t rc;
  while ((rc = waitpid(FPid, &status, Block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
  }
  if (rc == 0) return false;
  if (rc < 0)
    // Reaped elsewhere (SIGCHLD ignored by the program): the status is lost.
    FExit = TVtProcessExit{-1, 0};
  else
    FExit = ExitFromStatus(status);
  FReaped = true;
  CloseFd(FPidFd);
  return true;
}

TVtProcessExit TVtProcess::Wait()
{
  TryReap(true);
  return FExit;
}

bool TVtProcess::WaitFor(std::chrono::milliseconds Timeout, int WakeFd)
{
  if (TryReap(false)) return true;
  const auto deadline = TProcessClock::now() + Timeout;
  for (;;) {
    // Rounded up, here and in Stop: a wait never ends before its time.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TProcessClock::now());
    if (left.count() <= 0) return TryReap(false);
    // Without a pidfd the child is looked at every 10 ms.
    const int slice = static_cast<int>(FPidFd >= 0 ? std::min<std::int64_t>(left.count(), 60'000)
                                                   : std::min<std::int64_t>(left.count(), 10));
    pollfd fds[2] = {{WakeFd, POLLIN, 0}, {FPidFd, POLLIN, 0}};
    const int count = poll(fds, 2, slice);
    if (count < 0 && errno != EINTR) RaiseLastOSError(errno);
    if (TryReap(false)) return true;
    if (count > 0 && fds[0].revents != 0) return false;
  }
}

TVtProcessExit TVtProcess::Stop(std::chrono::milliseconds Grace)
{
  if (FPid <= 0) return FExit;
  const auto groupGone = [this] { return kill(-FPid, 0) != 0 && errno == ESRCH; };
  if (groupGone()) return Wait();
  kill(-FPid, SIGTERM);
  const auto deadline = TProcessClock::now() + Grace;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TProcessClock::now());
    if (left.count() <= 0) break;
    // Checked often: what stays of the group once the child has gone.
    WaitFor(std::min(left, std::chrono::milliseconds(20)));
    if (FReaped && groupGone()) return FExit;
  }
  kill(-FPid, SIGKILL);
  return Wait();
}
