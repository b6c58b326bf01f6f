// Child processes: every external program the system runs starts here.
//
// A program runs from an argument vector, never from a text a shell would
// read: the program first (looked up in PATH when its name holds no "/"),
// then its arguments, each handed over byte for byte. The child starts
//   - in a process group of its own, so that a stop reaches everything it
//     started and a terminal's keys do not (or, when asked, in a session of
//     its own, for a child meant to outlive the caller);
//   - with standard input from /dev/null (or a pipe when asked), standard
//     output and error inherited (or pipes when asked);
//   - with every signal at its default disposition and none blocked;
//   - with no descriptor open beyond 0, 1 and 2, also those other code
//     opened without close-on-exec;
//   - in its working folder, which is checked first: a folder that cannot be
//     used raises EOSError naming it, and the program is not started.
// A program that cannot be executed (missing, not executable, not a program)
// does not raise: the process answers Started() false with the system's
// error, and its exit code is 127, as a shell reports it. Only failing to
// create the child or its pipes raises EOSError.
//
// A command the user wrote is shell text by intent: VtShellArgv runs it as
// "/bin/sh -c COMMAND sh ARG1 ARG2 ...", so the command refers to the values
// as "$1", "$2", ... ("$@" for all) and they are never pasted into it.
//
// Every child is reaped: by Wait, WaitFor or Stop, and otherwise, when the
// object goes while the child runs, by a waiter of its own in the background.
// A TVtProcess belongs to one thread at a time.
//
// Every child process starts here, through posix_spawnp: an argument vector, a
// process group of its own, standard input from /dev/null (or a pipe), every
// signal at its default and none blocked, no descriptor beyond 0-2
// (posix_spawn_file_actions_addclosefrom_np, glibc 2.34+). glibc's spawn
// leaves its two internal real-time signals ignored in the child. Waits with a
// time limit poll a pidfd.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

inline constexpr int VtProcessCannotStartExitCode = 127;

// Where one of the child's standard descriptors comes from or goes to.
enum class TVtProcessStdio {
  psNull,     // /dev/null
  psInherit,  // the caller's own descriptor
  psPipe,     // a pipe whose other end the TVtProcess holds
};

struct TVtProcessStartInfo {
  // The program, then its arguments; must not be empty.
  std::vector<std::string> Argv;
  // The child's current folder; empty keeps the caller's.
  std::string WorkingDir{};
  TVtProcessStdio StdIn = TVtProcessStdio::psNull;
  TVtProcessStdio StdOut = TVtProcessStdio::psInherit;
  TVtProcessStdio StdErr = TVtProcessStdio::psInherit;
  // The child leads a session of its own (and so its own process group): no
  // terminal and no signal sent to the caller's group or session reaches it.
  bool NewSession = false;
};

// How a child ended.
struct TVtProcessExit {
  int ExitCode = 0;  // its exit status; 127 when it could not be started
  int Signal = 0;    // the signal that ended it, 0 when it exited

  bool Signaled() const { return Signal != 0; }
  // Exit code, or 128 + the signal number, as a shell writes "$?".
  int ShellStatus() const { return Signal ? 128 + Signal : ExitCode; }
  // "exit code N" or "signal N (SIGNAME)".
  std::string Description() const;
};

class TVtProcess {
public:
  TVtProcess() = default;
  TVtProcess(const TVtProcess&) = delete;
  TVtProcess& operator=(const TVtProcess&) = delete;
  // Closes the pipes; a child that has not been reaped is left running and
  // reaped in the background when it ends.
  ~TVtProcess();

  // Starts the child (see the top of this file). Raises EArgumentException
  // for an empty Argv or a second Start, EOSError for a working folder that
  // cannot be used and when the child or its pipes cannot be created.
  void Start(const TVtProcessStartInfo& Info);

  // False when the program could not be executed; StartError() then holds
  // the system's error number and the exit is code 127 at once.
  bool Started() const { return FPid > 0; }
  int StartError() const { return FStartError; }
  // The child, which also leads its process group; 0 when not started.
  pid_t Pid() const { return FPid; }

  // The caller's ends of the pipes asked for (close-on-exec), else -1. The
  // process owns them; CloseStdIn ends the child's input.
  int StdInFd() const { return FStdIn; }
  int StdOutFd() const { return FStdOut; }
  int StdErrFd() const { return FStdErr; }
  void CloseStdIn();

  // The child has been reaped (or never started); Exit() is then final.
  bool HasExited() const { return FReaped; }
  const TVtProcessExit& Exit() const { return FExit; }

  // Waits until the child ends and reaps it.
  TVtProcessExit Wait();
  // Waits at most Timeout; true when the child has ended and been reaped.
  // A readable WakeFd (an eventfd or pipe another thread signals, for a
  // cancellation) ends the wait early; the caller drains it.
  bool WaitFor(std::chrono::milliseconds Timeout, int WakeFd = -1);
  // Ends the child's whole process group: SIGTERM, then SIGKILL to what is
  // left of the group after Grace, then reaps the child. Answers how it
  // ended (the child may have ended on its own meanwhile).
  TVtProcessExit Stop(std::chrono::milliseconds Grace = std::chrono::seconds(2));

private:
  bool TryReap(bool Block);
  void CloseFd(int& Fd);

  pid_t FPid = 0;
  int FPidFd = -1;  // pidfd of the child, where the kernel has them
  int FStartError = 0;
  bool FStartCalled = false;
  bool FReaped = false;
  TVtProcessExit FExit;
  int FStdIn = -1;
  int FStdOut = -1;
  int FStdErr = -1;
};

// The argument vector that runs the user-written shell Command with Args as
// its positional parameters: {"/bin/sh", "-c", Command, "sh", Args...}.
std::vector<std::string> VtShellArgv(const std::string& Command, const std::vector<std::string>& Args = {});

// "SIGTERM" for 15 and so on; "SIG" + the number for one without a name.
std::string VtSignalName(int Signal);
