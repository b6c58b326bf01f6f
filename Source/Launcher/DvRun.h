// The command-line launcher dvcli: starts the program "duvessa" beside its
// own executable with the request, and, when the caller needs a result,
// waits for the exit code the serving process reports on the launcher's
// datagram socket (DvLauncherSocket.h) and exits with it.
//
// The program runs as "duvessa -sudodvcli [-dvcliwnd=<own pid>] ARGS" in a
// session of its own, with the launcher's working folder, environment and
// standard streams; the arguments pass byte for byte. Only a waiting launcher
// passes -dvcliwnd, and its socket "dvcli.<pid>" exists before the program
// starts, so no message is lost.
//
// A message counts only at exactly 12 bytes, with kernel credentials of this
// user whose process is the payload's sender. "DVnp" moves the tracking to
// its sender when its value is the sender's own process id (the process that
// serves the request after a hand-over); "DVdr" from the tracked process ends
// the wait with its value. When the tracked process ends the socket is read
// empty first, and then 111 (ended silently) is the answer.
//
// Exit status: the reported code; 111 when the tracked process ended without
// one; 0 without waiting and after the usage; 100 with one line on stderr
// when the socket or the program cannot be had; 128 + N when signal N
// (SIGINT, SIGTERM, SIGHUP) interrupted the wait. The signal is passed on to
// the program only when it serves the request alone (a script, a quick
// compare, an automatic merge without review), and the launcher then waits
// for its end. The socket is removed in every case.
#pragma once

#include "VtStrProcs.h"

#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

inline constexpr TVtResourceString SDvRunNoSocket{"dvrun.snosocket",
                                                  "%s: the launcher's socket cannot be made in \"%s\": %s"};
inline constexpr TVtResourceString SDvRunNoFolder{
    "dvrun.snofolder", "%s: the folder \"%s\" for the launcher's socket is missing or not private"};
inline constexpr TVtResourceString SDvRunNoProgram{"dvrun.snoprogram", "%s: the program \"%s\" cannot be started: %s"};
inline constexpr TVtResourceString SDvRunNoWait{"dvrun.snowait", "%s: the wait for the program failed: %s"};

// The exit codes of the launcher itself.
inline constexpr int DvRunEndedSilently = 111;
inline constexpr int DvRunFailed = 100;

class TDvRun {
public:
  // Start-up: the executable name (Argv[0] after its last "/"), the own
  // process id and the program beside the launcher's executable (links
  // resolved).
  TDvRun(int Argc, const char* const* Argv);
  ~TDvRun();
  TDvRun(const TDvRun&) = delete;
  TDvRun& operator=(const TDvRun&) = delete;

  // The whole run: the usage, or the launch and the wait; the exit status.
  int Run();

  // Whether the request needs a result: a script ("@" and a name that is no
  // existing file), a quick compare (-qc, -quickcompare, with or without a
  // value) or an automatic merge without review. Options are matched as the
  // program matches them (the word in any case, "=" and a value allowed).
  static bool NeedsWait(const std::vector<std::string>& Args);
  // Exactly one argument, and it is "-?", "-h" (in any case) or "-help".
  static bool IsUsageRequest(const std::vector<std::string>& Args);

private:
  int Usage() const;
  // Binds the socket; false after the stderr line.
  bool OpenSocket();
  void CloseSocket();
  // Starts the program; false after the stderr line.
  bool Launch(bool Waiting);
  int Wait(bool SignalChild);
  // Reads every message waiting on the socket; true when the wait ended.
  bool Drain();
  void Receive(std::uint32_t MsgId, pid_t Sender, std::uint32_t Value);
  void Track(pid_t ProcessId);
  void ReapChild();
  void Error(const TVtResourceString& Msg, std::initializer_list<std::string_view> Args) const;

  std::vector<std::string> FArgs;
  std::string FExeName;
  std::string FProgram;
  pid_t FOwnPid = 0;
  int FExitCode = 99;
  bool FHaveExitCode = false;
  int FFolder = -1;
  int FSocket = -1;
  std::string FSocketName;
  int FSignals = -1;
  pid_t FChild = -1;
  int FChildFd = -1;
  pid_t FTracked = -1;
  // The tracked process's descriptor when it is not the child; -1 otherwise
  // or when it could not be opened (it had ended already).
  int FTrackedFd = -1;
  bool FTrackedEnded = false;
};
