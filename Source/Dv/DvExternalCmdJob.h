// The external-command job: runs a program in a child process on a worker
// thread (file-format conversions, Open With entries), optionally waits for
// it and keeps its exit status, and can put all such commands of one context
// in one thread group so that they run one at a time.
//
// The command is an argument vector, never a text for a shell: the program
// first (looked up in PATH when its name holds no "/"), then its arguments,
// each passed byte for byte. A command the user wrote as shell text is set
// with SetShellCommand and runs as "/bin/sh -c COMMAND sh ARGS...", the file
// names as its positional parameters. The child starts through TVtProcess:
// its own process group, standard input from /dev/null, nothing open beyond
// descriptors 0-2.
//
// Outcomes:
//   - a program that cannot be executed: the job succeeds, ProcessExitCode
//     127 (as a shell reports it);
//   - with ecWaitFor, an exit: the job succeeds with the exit status in
//     ProcessExitCode (the caller judges a non-zero status);
//   - with ecWaitFor, a child ended by a signal: the job fails naming the
//     signal, ProcessExitCode 128 + the signal number;
//   - a working folder that cannot be used, or no child to be made: the job
//     fails;
//   - cancelling a job that waits stops the command's whole process group
//     (SIGTERM, SIGKILL after 2 s), reaps it, and the job ends cancelled.
// Without ecWaitFor the job ends once the child has started; the child is
// reaped in the background when it ends.
#pragma once

#include "DvJobs.h"
#include "VtClasses.h"
#include "VtStrProcs.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr TVtResourceString SExternalCmdSignal{"dvexternalcmdjob.sexternalcmdsignal",
                                                      "\"%s\" was ended by signal %d (%s)"};

enum TExternalCmdOption : std::uint8_t {
  ecHideWindow,      // no effect here
  ecUseThreadGroup,  // the context's commands with this option run one at a time
  ecWaitFor,         // wait for the command and keep its exit status
};
using TExternalCmdOptions = TVtSet<TExternalCmdOption>;

class TExternalCmdJob : public TThreadJob {
public:
  explicit TExternalCmdJob(TJobContext* AContext);
  ~TExternalCmdJob() override;

  // Set before Run, read after completion.
  // The program, then its arguments.
  std::vector<std::string> Argv;
  // The folder the command runs in; empty means the executable's folder.
  std::string WorkingDir;

  // Argv := {"/bin/sh", "-c", Command, "sh", Args...}: Command refers to the
  // values as "$1", "$2", ... ("$@" for all).
  void SetShellCommand(const std::string& Command, const std::vector<std::string>& Args = {});

  // The command's exit status (see the top of this file); 0 until known.
  std::int32_t ProcessExitCode() const { return FProcessExitCode.load(); }

  TExternalCmdOptions CmdOptions() const { return FCmdOptions; }
  // When ecUseThreadGroup changes, the job's thread group becomes the
  // context's group "TExternalCmdJob", or 0 when the option is cleared.
  void SetOptions(TExternalCmdOptions AOptions);

  // The inherited cancellation; a command being waited for is stopped.
  void Cancel() override;

protected:
  void Execute() override;

private:
  std::atomic<std::int32_t> FProcessExitCode{0};
  TExternalCmdOptions FCmdOptions;
  // The cancel event: an eventfd Cancel signals, which the wait watches.
  int FCancelEvent = -1;
};
