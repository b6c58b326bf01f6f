// Running other programs and waiting for them, with their output captured.
//
// The argument form (VtRunConsoleArgv) is what the program's own code uses:
// a program and its arguments, never a text for a shell. VtRunConsoleApp
// runs a command line a user wrote, through "/bin/sh -c". Both start the
// child through TVtProcess (own process group, standard input from
// /dev/null unless input is given, no descriptor beyond 0-2), serve its
// standard output and error in one poll loop so that neither pipe can fill
// up and stall it, and reap it on every way out.
#pragma once

#include "VtClasses.h"
#include "VtProcess.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TStream;
class TVtEvent;

// Why a run raised EVtConsoleError.
enum class TVtConsoleErrorKind : std::uint8_t {
  ceMessage,      // raised with a message only (a conversion that failed)
  ceExitCode,     // the program ended with a non-zero status
  ceCannotStart,  // the program could not be executed (missing, not executable)
  ceCancelled,    // the cancel event was set; the program was stopped
  ceTimeLimit,    // the program ran longer than its time limit and was stopped
  ceOutputLimit,  // the program wrote more than its output limit and was stopped
};

class EVtConsoleError : public EVtException {
public:
  explicit EVtConsoleError(std::string Msg) : EVtException(std::move(Msg)) {}
  EVtConsoleError(std::string Msg, std::uint32_t ExitCode, TVtConsoleErrorKind Kind = TVtConsoleErrorKind::ceExitCode)
      : EVtException(std::move(Msg)), ExitCode(ExitCode), Kind(Kind) {}
  // "Process returned with a non-zero exit code (N)".
  explicit EVtConsoleError(std::uint32_t ExitCode);

  bool Cancelled() const { return Kind == TVtConsoleErrorKind::ceCancelled; }

  // The program's status as a shell writes "$?" (128 + N for signal N);
  // 0 when raised with a message only.
  std::uint32_t ExitCode = 0;
  TVtConsoleErrorKind Kind = TVtConsoleErrorKind::ceMessage;
  VT_EXCEPTION_BODY(EVtConsoleError)
};

struct TVtConsoleRunOptions {
  // The child's current folder; empty keeps the caller's. A folder that
  // cannot be used raises EOSError naming it.
  std::string WorkDir;
  // Where standard output and error go; an absent stream drops what comes.
  // An exception from a stream stops the program and passes on.
  TStream* StdOut = nullptr;
  TStream* StdErr = nullptr;
  // The program's standard input; /dev/null when absent. The bytes must stay
  // valid for the call. A program that stops reading loses the rest.
  std::optional<std::string_view> StdIn;
  // A non-zero exit status (or a signal, or a program that cannot start)
  // raises EVtConsoleError; otherwise the caller reads it from the result.
  bool RaiseOnError = true;
  // Set by another thread: the program is stopped and the call raises
  // EVtConsoleError marked cancelled. Not started at all when already set.
  const TVtEvent* CancelEvent = nullptr;
  // 0: none. Past it the program is stopped and EVtConsoleError raised.
  std::chrono::milliseconds TimeLimit{0};
  // Bytes of standard output and error together; 0: none. Past it the
  // program is stopped and EVtConsoleError raised.
  std::uint64_t OutputLimit = 0;
  // How long a stopped program gets between SIGTERM and SIGKILL.
  std::chrono::milliseconds StopGrace{2000};
  // The program leads a session of its own: it has no terminal to ask on.
  bool NewSession = false;
};

// Runs Argv (the program, looked up in PATH when its name has no "/", then
// its arguments) and waits for it to end and for both its output pipes to
// close. Answers how it ended. Raises EOSError when the pipes or the child
// cannot be created, EVtConsoleError as the options say.
TVtProcessExit VtRunConsoleArgv(const std::vector<std::string>& Argv, const TVtConsoleRunOptions& Options);

// Runs CommandLine with "/bin/sh -c" in WorkDir (empty: the current folder)
// with standard input from /dev/null. Answers the exit status as "$?" gives
// it; with RaiseOnError a non-zero one raises EVtConsoleError(status).
// CancelEvent, when given, stops the command (SIGTERM to its group, SIGKILL
// after 2 s) and raises EVtConsoleError marked cancelled.
int VtRunConsoleApp(const std::string& CommandLine, const std::string& WorkDir, TStream* StdOut, TStream* StdErr,
                    bool RaiseOnError, const TVtEvent* CancelEvent = nullptr);

// Runs the shell script Script with "/bin/sh -c", with administrator rights
// through pkexec when AsAdmin (the desktop's authentication agent asks for
// the password). True when it exited with 0 and wrote nothing to standard
// error; Output is then its standard output. On failure Output is
// "Script:\n" + the command as text + "\n\nErrMsg:\n" + its error output, or
// a message saying why administrator rights cannot be had. Errors creating
// the child or its pipes raise EOSError.
bool VtOsxDoShellScript(const std::string& Script, std::string& Output, bool AsAdmin);

// AppleScript does not exist here: false, and Output says so.
bool VtRunAppleScript(const std::string& Source, std::string& Output);

// The path of the program Name as exec would find it through PATH: the first
// regular, executable file of that exact name in a folder of PATH (the
// system's default path when PATH is unset). A Name holding "/" is answered
// when it names such a file. Empty when nothing is found. The name is never
// read by a shell, so blanks and shell signs are part of it.
std::string VtWhich(const std::string& Name);
