#include "DvExternalCmdJob.h"

#include "VtFormat.h"
#include "VtProcess.h"
#include "VtSysUtils.h"

#include <cerrno>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr const char* ExternalCmdThreadGroupName = "TExternalCmdJob";

}  // namespace

TExternalCmdJob::TExternalCmdJob(TJobContext* AContext) : TThreadJob(AContext)
{
  FCancelEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (FCancelEvent < 0) RaiseLastOSError(errno);
}

TExternalCmdJob::~TExternalCmdJob()
{
  if (FCancelEvent >= 0) close(FCancelEvent);
}

void TExternalCmdJob::SetShellCommand(const std::string& Command, const std::vector<std::string>& Args)
{
  Argv = VtShellArgv(Command, Args);
}

void TExternalCmdJob::SetOptions(TExternalCmdOptions AOptions)
{
  if (AOptions.Contains(ecUseThreadGroup) != FCmdOptions.Contains(ecUseThreadGroup))
    SetThreadGroup(AOptions.Contains(ecUseThreadGroup) ? Context()->GetThreadGroup(ExternalCmdThreadGroupName) : 0);
  FCmdOptions = AOptions;
}

void TExternalCmdJob::Cancel()
{
  TThreadJob::Cancel();
  const std::uint64_t one = 1;
  // Full only after 2^64 - 2 cancels; the event stays set either way.
  [[maybe_unused]] const ssize_t written = write(FCancelEvent, &one, sizeof one);
}

void TExternalCmdJob::Execute()
{
  CheckForCancel(this);
  TVtProcessStartInfo info;
  info.Argv = Argv;
  info.WorkingDir = WorkingDir.empty() ? VtExePath() : WorkingDir;
  TVtProcess process;
  try {
    process.Start(info);
  } catch (const EOSError& E) {
    // Kept as text: the job's error string would give only the system's
    // text for the code, and this one names the folder.
    throw EJobError(E.Message());
  }
  if (!process.Started()) {
    FProcessExitCode = process.Exit().ExitCode;
    return;
  }
  if (!FCmdOptions.Contains(ecWaitFor)) return;  // the process reaps the child when it ends

  while (!process.WaitFor(std::chrono::minutes(1), FCancelEvent)) {
    if (IsCancelled()) {
      process.Stop();
      throw EJobCancelled();
    }
    // Set by a Cancel that did not cancel: cleared, so the wait blocks again.
    std::uint64_t count;
    [[maybe_unused]] const ssize_t got = read(FCancelEvent, &count, sizeof count);
  }
  const TVtProcessExit& exit = process.Exit();
  FProcessExitCode = exit.ShellStatus();
  if (exit.Signaled())
    throw EJobError(Format(VtLoadResString(SExternalCmdSignal), {Argv.front(), exit.Signal, VtSignalName(exit.Signal)}));
}
