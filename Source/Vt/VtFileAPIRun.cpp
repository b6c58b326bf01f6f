#include "VtFileAPIRun.h"

#include "VtEvent.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStreams.h"
#include "VtSysUtils.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr TVtResourceString SConsoleNonZeroExit{"vtfileapi.sconsolenonzeroexit",
                                                "Process returned with a non-zero exit code (%d)"};
constexpr TVtResourceString SConsoleSignal{"vtfileapi.sconsolesignal", "Process was ended by signal %d (%s)"};
constexpr TVtResourceString SConsoleCannotStart{"vtfileapi.sconsolecannotstart", "The program \"%s\" cannot be run: %s"};
constexpr TVtResourceString SConsoleCancelled{"vtfileapi.sconsolecancelled", "The command was cancelled"};
constexpr TVtResourceString SConsoleTimeLimit{"vtfileapi.sconsoletimelimit",
                                              "The command did not finish within its time limit of %d ms"};
constexpr TVtResourceString SConsoleOutputLimit{"vtfileapi.sconsoleoutputlimit",
                                                "The command wrote more than its limit of %d bytes of output"};
constexpr TVtResourceString SAppleScriptUnsupported{"vtfileapi.sapplescriptunsupported",
                                                    "AppleScript is not available on this system"};
constexpr TVtResourceString SAdminNeedsPkexec{
    "vtfileapi.sadminneedspkexec",
    "Running a script with administrator rights needs pkexec (package pkexec), which is not installed"};

using TRunClock = std::chrono::steady_clock;

// Output moves in pieces of this size from a pipe to its stream.
constexpr std::size_t ConsoleChunkSize = 64 * 1024;

enum class TRunOutcome : std::uint8_t { roDone, roCancelled, roTimeLimit, roOutputLimit };

// write() to a pipe whose reader has gone, without the SIGPIPE that would end
// this program: the signal is blocked for the call and a SIGPIPE it caused is
// taken back before the mask is restored.
ssize_t WriteWithoutSigPipe(int Fd, const char* Data, std::size_t Size)
{
  sigset_t pipeSet, old, pending;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  const ssize_t written = write(Fd, Data, Size);
  const int error = errno;
  if (written < 0 && error == EPIPE && !wasPending) {
    const timespec zero{};
    while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = error;
  return written;
}

// Milliseconds for poll until Deadline (rounded up, so the deadline has
// passed when it returns 0); -1 for no deadline.
int PollTimeout(TRunClock::time_point Deadline)
{
  if (Deadline == TRunClock::time_point::max()) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - TRunClock::now()).count();
  return static_cast<int>(std::clamp<std::int64_t>(left, 0, 60'000));
}

// One run of a started child: its pipes served until both output pipes have
// closed, then the child waited for, watching the cancel event and the limits.
class TConsoleRun {
public:
  TConsoleRun(TVtProcess& Process, const TVtConsoleRunOptions& Options)
      : FProcess(Process), FOptions(Options), FBuffer(ConsoleChunkSize),
        FCancelFd(Options.CancelEvent ? Options.CancelEvent->Handle() : -1)
  {
    if (Options.TimeLimit.count() > 0) FDeadline = TRunClock::now() + Options.TimeLimit;
  }

  TRunOutcome Run()
  {
    const TRunOutcome outcome = PumpPipes();
    return outcome == TRunOutcome::roDone ? AwaitExit() : outcome;
  }

private:
  TRunOutcome PumpPipes()
  {
    int outFd = FProcess.StdOutFd(), errFd = FProcess.StdErrFd();
    int inFd = FProcess.StdInFd();
    std::string_view input = FOptions.StdIn.value_or(std::string_view());
    if (inFd >= 0 && (input.empty() || fcntl(inFd, F_SETFL, fcntl(inFd, F_GETFL) | O_NONBLOCK) != 0)) {
      FProcess.CloseStdIn();
      inFd = -1;
    }
    while (outFd >= 0 || errFd >= 0) {
      pollfd fds[4] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}, {FCancelFd, POLLIN, 0}};
      // Asked on every pass: a child that writes all the time keeps poll busy.
      const int timeout = PollTimeout(FDeadline);
      if (timeout == 0) return TRunOutcome::roTimeLimit;
      if (poll(fds, 4, timeout) < 0) {
        if (errno == EINTR) continue;
        RaiseLastOSError(errno);
      }
      if (fds[3].revents != 0) return TRunOutcome::roCancelled;
      if (fds[0].revents != 0 && !ReadPipe(outFd, FOptions.StdOut)) return TRunOutcome::roOutputLimit;
      if (fds[1].revents != 0 && !ReadPipe(errFd, FOptions.StdErr)) return TRunOutcome::roOutputLimit;
      if (fds[2].revents != 0) {
        // POLLERR alone: the child closed its input.
        ssize_t written = -1;
        int error = EPIPE;
        if (fds[2].revents & POLLOUT) {
          written = WriteWithoutSigPipe(inFd, input.data(), std::min(input.size(), ConsoleChunkSize));
          error = errno;
        }
        if (written > 0) input.remove_prefix(static_cast<std::size_t>(written));
        // All written, or the child will read no more: the rest is dropped.
        if (input.empty() || (written < 0 && error != EINTR && error != EAGAIN)) {
          FProcess.CloseStdIn();
          inFd = -1;
        }
      }
    }
    FProcess.CloseStdIn();
    return TRunOutcome::roDone;
  }

  // Moves what Fd holds to Stream; Fd becomes -1 at its end. False when the
  // output limit is passed.
  bool ReadPipe(int& Fd, TStream* Stream)
  {
    const ssize_t count = read(Fd, FBuffer.data(), FBuffer.size());
    if (count > 0) {
      FOutput += static_cast<std::uint64_t>(count);
      if (FOptions.OutputLimit != 0 && FOutput > FOptions.OutputLimit) return false;
      if (Stream) Stream->WriteBuffer(FBuffer.data(), count);
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
      Fd = -1;
    }
    return true;
  }

  TRunOutcome AwaitExit()
  {
    while (!FProcess.HasExited()) {
      const int timeout = PollTimeout(FDeadline);
      if (timeout == 0) return FProcess.WaitFor(std::chrono::milliseconds(0)) ? TRunOutcome::roDone : TRunOutcome::roTimeLimit;
      if (FProcess.WaitFor(std::chrono::milliseconds(timeout < 0 ? 60'000 : timeout), FCancelFd)) break;
      if (FOptions.CancelEvent && FOptions.CancelEvent->IsSet()) return TRunOutcome::roCancelled;
    }
    return TRunOutcome::roDone;
  }

  TVtProcess& FProcess;
  const TVtConsoleRunOptions& FOptions;
  std::vector<char> FBuffer;
  int FCancelFd;
  TRunClock::time_point FDeadline = TRunClock::time_point::max();
  std::uint64_t FOutput = 0;
};

[[noreturn]] void RaiseCancelled(std::uint32_t ExitCode)
{
  throw EVtConsoleError(VtLoadResString(SConsoleCancelled), ExitCode, TVtConsoleErrorKind::ceCancelled);
}

// The command as a person reads it: the arguments separated by blanks, each
// that holds a blank or a quote in double quotes with '"' and '\' escaped.
std::string CommandAsText(const std::vector<std::string>& Argv)
{
  std::string text;
  for (const std::string& arg : Argv) {
    if (!text.empty()) text += ' ';
    if (!arg.empty() && arg.find_first_of(" \t\n\"'\\$`;&|<>()*?[]{}~#") == std::string::npos) {
      text += arg;
      continue;
    }
    text += '"';
    for (char c : arg) {
      if (c == '"' || c == '\\') text += '\\';
      text += c;
    }
    text += '"';
  }
  return text;
}

std::string MemoryText(TMemoryStream& Stream)
{
  return std::string(static_cast<const char*>(Stream.Memory()), static_cast<std::size_t>(Stream.Size()));
}

bool IsExecutableFile(const std::string& Path)
{
  struct stat st;
  return stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(Path.c_str(), X_OK) == 0;
}

}  // namespace

EVtConsoleError::EVtConsoleError(std::uint32_t ExitCode)
    : EVtException(Format(VtLoadResString(SConsoleNonZeroExit), {ExitCode})), ExitCode(ExitCode),
      Kind(TVtConsoleErrorKind::ceExitCode)
{
}

TVtProcessExit VtRunConsoleArgv(const std::vector<std::string>& Argv, const TVtConsoleRunOptions& Options)
{
  if (Options.CancelEvent && Options.CancelEvent->IsSet()) RaiseCancelled(0);
  TVtProcessStartInfo info;
  info.Argv = Argv;
  info.WorkingDir = Options.WorkDir;
  info.StdIn = Options.StdIn ? TVtProcessStdio::psPipe : TVtProcessStdio::psNull;
  info.StdOut = TVtProcessStdio::psPipe;
  info.StdErr = TVtProcessStdio::psPipe;
  info.NewSession = Options.NewSession;
  TVtProcess process;
  process.Start(info);
  if (!process.Started()) {
    if (Options.RaiseOnError)
      throw EVtConsoleError(Format(VtLoadResString(SConsoleCannotStart), {Argv[0], SysErrorMessage(process.StartError())}),
                            VtProcessCannotStartExitCode, TVtConsoleErrorKind::ceCannotStart);
    return process.Exit();
  }

  TRunOutcome outcome;
  {
    // A stream or the system failed: the child is not left behind.
    const auto stopOnFailure = VtOnScopeFail([&] { process.Stop(Options.StopGrace); });
    outcome = TConsoleRun(process, Options).Run();
  }
  if (outcome != TRunOutcome::roDone) {
    const auto status = static_cast<std::uint32_t>(process.Stop(Options.StopGrace).ShellStatus());
    switch (outcome) {
      case TRunOutcome::roCancelled:
        RaiseCancelled(status);
      case TRunOutcome::roTimeLimit:
        throw EVtConsoleError(Format(VtLoadResString(SConsoleTimeLimit), {Options.TimeLimit.count()}), status,
                              TVtConsoleErrorKind::ceTimeLimit);
      default:
        throw EVtConsoleError(Format(VtLoadResString(SConsoleOutputLimit), {Options.OutputLimit}), status,
                              TVtConsoleErrorKind::ceOutputLimit);
    }
  }

  const TVtProcessExit& exit = process.Exit();
  if (Options.RaiseOnError && exit.ShellStatus() != 0) {
    if (exit.Signaled())
      throw EVtConsoleError(Format(VtLoadResString(SConsoleSignal), {exit.Signal, VtSignalName(exit.Signal)}),
                            static_cast<std::uint32_t>(exit.ShellStatus()));
    throw EVtConsoleError(static_cast<std::uint32_t>(exit.ExitCode));
  }
  return exit;
}

int VtRunConsoleApp(const std::string& CommandLine, const std::string& WorkDir, TStream* StdOut, TStream* StdErr,
                    bool RaiseOnError, const TVtEvent* CancelEvent)
{
  TVtConsoleRunOptions options;
  options.WorkDir = WorkDir;
  options.StdOut = StdOut;
  options.StdErr = StdErr;
  options.RaiseOnError = RaiseOnError;
  options.CancelEvent = CancelEvent;
  return VtRunConsoleArgv({"/bin/sh", "-c", CommandLine}, options).ShellStatus();
}

bool VtOsxDoShellScript(const std::string& Script, std::string& Output, bool AsAdmin)
{
  std::vector<std::string> argv{"/bin/sh", "-c", Script};
  if (AsAdmin) {
    const std::string pkexec = VtWhich("pkexec");
    if (pkexec.empty()) {
      Output = VtLoadResString(SAdminNeedsPkexec);
      return false;
    }
    // Without the desktop's agent pkexec must fail rather than ask on the
    // terminal, where this program cannot answer.
    argv.insert(argv.begin(), {pkexec, "--disable-internal-agent"});
  }
  TMemoryStream out, err;
  TVtConsoleRunOptions options;
  options.StdOut = &out;
  options.StdErr = &err;
  bool failed = false;
  try {
    VtRunConsoleArgv(argv, options);
  } catch (const EVtConsoleError&) {
    failed = true;
  }
  failed = failed || err.Size() != 0;
  if (failed)
    Output = "Script:\n" + CommandAsText(argv) + "\n\nErrMsg:\n" + MemoryText(err);
  else
    Output = MemoryText(out);
  return !failed;
}

bool VtRunAppleScript(const std::string& /*Source*/, std::string& Output)
{
  Output = VtLoadResString(SAppleScriptUnsupported);
  return false;
}

std::string VtWhich(const std::string& Name)
{
  if (Name.empty()) return {};
  if (Name.find('/') != std::string::npos) return IsExecutableFile(Name) ? Name : std::string();
  std::string path;
  if (const char* env = std::getenv("PATH")) {
    path = env;
  } else {
    path.resize(confstr(_CS_PATH, nullptr, 0));
    confstr(_CS_PATH, path.data(), path.size());
    path.resize(std::strlen(path.c_str()));
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    // An empty entry is the current folder, as for exec.
    const std::string folder = end == start ? "." : path.substr(start, end - start);
    const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + Name;
    if (IsExecutableFile(candidate)) return candidate;
    if (end == path.size()) return {};
    start = end + 1;
  }
}
