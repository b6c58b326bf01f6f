#include "DvRun.h"

#include "DvLauncherSocket.h"
#include "DvUsage.h"
#include "DvVersion.h"
#include "VtFileAPI.h"
#include "VtSysUtils.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// The signals that interrupt the wait; blocked from the start and read
// through a signalfd, so the socket is removed whenever one ends the run.
sigset_t DvRunSignalSet()
{
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

int DvRunPidFd(pid_t Pid) { return static_cast<int>(syscall(SYS_pidfd_open, Pid, 0)); }

bool DvRunWriteAll(int Fd, const std::string& Text)
{
  std::size_t done = 0;
  while (done < Text.size()) {
    const ssize_t n = ::write(Fd, Text.data() + done, Text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The option's word in ASCII lower case up to its first "=", as the program
// reads it; empty for an argument that is no option.
std::string DvRunOptionWord(const std::string& Arg)
{
  if (Arg.size() < 2 || Arg[0] != '-') return {};
  std::string word;
  for (std::size_t i = 1; i < Arg.size() && Arg[i] != '='; ++i)
    word += static_cast<char>(Arg[i] >= 'A' && Arg[i] <= 'Z' ? Arg[i] - 'A' + 'a' : Arg[i]);
  return word;
}

bool DvRunHasOption(const std::vector<std::string>& Args, std::initializer_list<const char*> Names)
{
  for (const std::string& arg : Args) {
    const std::string word = DvRunOptionWord(arg);
    for (const char* name : Names)
      if (word == name) return true;
  }
  return false;
}

}  // namespace

TDvRun::TDvRun(int Argc, const char* const* Argv)
{
  for (int i = 1; i < Argc; ++i) FArgs.emplace_back(Argv[i]);
  const std::string argv0 = Argc > 0 && Argv[0] ? Argv[0] : "dvcli";
  const std::size_t slash = argv0.rfind('/');
  FExeName = slash == std::string::npos ? argv0 : argv0.substr(slash + 1);
  FOwnPid = ::getpid();
  // The program beside the launcher's own executable, links resolved; no
  // search along PATH.
  char exe[PATH_MAX];
  if (::realpath("/proc/self/exe", exe)) {
    const std::string self = exe;
    FProgram = self.substr(0, self.rfind('/') + 1) + "duvessa";
  } else {
    FProgram = "duvessa";
  }
}

TDvRun::~TDvRun()
{
  CloseSocket();
  for (const int fd : {FChildFd, FTrackedFd, FSignals})
    if (fd >= 0) ::close(fd);
}

bool TDvRun::IsUsageRequest(const std::vector<std::string>& Args)
{
  if (Args.size() != 1) return false;
  const std::string& arg = Args[0];
  return arg == "-?" || arg == "-h" || arg == "-H" || arg == "-help";
}

bool TDvRun::NeedsWait(const std::vector<std::string>& Args)
{
  for (const std::string& arg : Args)
    if (arg.starts_with('@') && !VtFileExists(arg)) return true;
  if (DvRunHasOption(Args, {"qc", "quickcompare"})) return true;
  return DvRunHasOption(Args, {"automerge"}) && !DvRunHasOption(Args, {"reviewconflicts"});
}

void TDvRun::Error(const TVtResourceString& Msg, std::initializer_list<std::string_view> Args) const
{
  // Each "%s" takes the next argument (the messages hold nothing else to
  // format; the launcher does without the formatting unit).
  const std::string text = VtLoadResString(Msg);
  std::string line;
  auto arg = Args.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "%s") == 0 && arg != Args.end()) {
      line += *arg++;
      ++i;
    } else {
      line += text[i];
    }
  }
  DvRunWriteAll(STDERR_FILENO, line + "\n");
}

int TDvRun::Usage() const
{
  if (DvRunWriteAll(STDOUT_FILENO, DvUsageStr(DvVersionStr(), FExeName, true))) return 0;
  return DvRunFailed;
}

int TDvRun::Run()
{
  if (IsUsageRequest(FArgs)) return Usage();
  // Blocked before the socket exists: a signal then always finds the run
  // able to remove it. The program gets the default mask back.
  const sigset_t signals = DvRunSignalSet();
  ::sigprocmask(SIG_BLOCK, &signals, nullptr);
  const bool needsWait = NeedsWait(FArgs);
  const bool waiting = needsWait || FExeName == "dvcli";
  if (waiting) {
    FSignals = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (FSignals < 0) {
      Error(SDvRunNoWait, {FExeName, SysErrorMessage(errno)});
      return DvRunFailed;
    }
    if (!OpenSocket()) return DvRunFailed;
  }
  if (!Launch(waiting)) return DvRunFailed;
  if (!waiting) return 0;
  return Wait(needsWait);
}

bool TDvRun::OpenSocket()
{
  FFolder = DvOpenLauncherSocketFolder(true);
  if (FFolder < 0) {
    Error(SDvRunNoFolder, {FExeName, DvLauncherSocketFolder()});
    return false;
  }
  FSocketName = DvLauncherSocketName(static_cast<std::uint32_t>(FOwnPid));
  const std::string folder = DvLauncherSocketFolder();
  // A socket of that name is a launcher's that ended without removing it
  // (the process id is ours now); anything else is left alone.
  struct stat st {};
  if (::fstatat(FFolder, FSocketName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISSOCK(st.st_mode) || ::unlinkat(FFolder, FSocketName.c_str(), 0) != 0) {
      const int error = S_ISSOCK(st.st_mode) ? errno : EEXIST;
      Error(SDvRunNoSocket, {FExeName, folder, SysErrorMessage(error)});
      FSocketName.clear();
      return false;
    }
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Through the checked folder's descriptor: the folder tested is the one used.
  const std::string path = "/proc/self/fd/" + std::to_string(FFolder) + "/" + FSocketName;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  FSocket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const int on = 1;
  if (FSocket < 0 || ::setsockopt(FSocket, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
      ::bind(FSocket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    const int error = errno;
    if (FSocket >= 0) ::close(FSocket);
    FSocket = -1;
    FSocketName.clear();
    Error(SDvRunNoSocket, {FExeName, folder, SysErrorMessage(error)});
    return false;
  }
  return true;
}

void TDvRun::CloseSocket()
{
  if (FSocket >= 0) {
    ::close(FSocket);
    FSocket = -1;
  }
  if (FFolder >= 0) {
    if (!FSocketName.empty()) ::unlinkat(FFolder, FSocketName.c_str(), 0);
    ::close(FFolder);
    FFolder = -1;
  }
  FSocketName.clear();
}

bool TDvRun::Launch(bool Waiting)
{
  std::vector<std::string> args{FProgram, "-sudodvcli"};
  // Only a launcher that waits names itself: a later process with this
  // process id must get no answer meant for this one.
  if (Waiting) args.push_back("-dvcliwnd=" + std::to_string(FOwnPid));
  args.insert(args.end(), FArgs.begin(), FArgs.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults = DvRunSignalSet();
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const int rc = ::posix_spawn(&FChild, FProgram.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    FChild = -1;
    Error(SDvRunNoProgram, {FExeName, FProgram, SysErrorMessage(rc)});
    return false;
  }
  FTracked = FChild;
  if (Waiting) {
    // The child is ours until reaped, so its descriptor names it.
    FChildFd = DvRunPidFd(FChild);
    if (FChildFd < 0) {
      Error(SDvRunNoWait, {FExeName, SysErrorMessage(errno)});
      ::kill(FChild, SIGTERM);
      ReapChild();
      return false;
    }
  }
  return true;
}

void TDvRun::ReapChild()
{
  if (FChild <= 0) return;
  int status = 0;
  while (::waitpid(FChild, &status, 0) < 0 && errno == EINTR) {
  }
  FChild = -1;
  if (FChildFd >= 0) {
    ::close(FChildFd);
    FChildFd = -1;
  }
}

void TDvRun::Track(pid_t ProcessId)
{
  if (ProcessId == FTracked) return;
  if (FTrackedFd >= 0) ::close(FTrackedFd);
  FTrackedFd = -1;
  FTracked = ProcessId;
  FTrackedEnded = false;
  if (ProcessId == FChild) return;
  FTrackedFd = DvRunPidFd(ProcessId);
  // Ended already: only a report still waiting on the socket can answer.
  if (FTrackedFd < 0) FTrackedEnded = true;
}

void TDvRun::Receive(std::uint32_t MsgId, pid_t Sender, std::uint32_t Value)
{
  if (MsgId == DvMsgNewPid) {
    // The process that serves the request names itself; a value naming any
    // other process is nobody's to give.
    if (static_cast<pid_t>(Value) == Sender) Track(Sender);
  } else if (MsgId == DvMsgExitCode) {
    if (Sender == FTracked) {
      FExitCode = static_cast<std::int32_t>(Value);
      FHaveExitCode = true;
    }
  }
}

bool TDvRun::Drain()
{
  while (!FHaveExitCode) {
    unsigned char buf[DvLauncherMsgSize + 4];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    iovec iov{buf, sizeof buf};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(FSocket, &msg, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (static_cast<std::size_t>(n) != DvLauncherMsgSize || (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) continue;
    const ucred* cred = nullptr;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len == CMSG_LEN(sizeof(ucred)))
        cred = reinterpret_cast<const ucred*>(CMSG_DATA(c));
    if (!cred || cred->uid != ::geteuid()) continue;
    std::uint32_t msgId = 0, value = 0;
    std::int32_t sender = 0;
    std::memcpy(&msgId, buf, 4);
    std::memcpy(&sender, buf + 4, 4);
    std::memcpy(&value, buf + 8, 4);
    if (sender != cred->pid || sender <= 0) continue;
    Receive(msgId, sender, value);
  }
  return FHaveExitCode;
}

int TDvRun::Wait(bool SignalChild)
{
  int interrupted = 0;
  for (;;) {
    // Messages first: a report or a hand-over that came with an end counts.
    // Once interrupted only the child's end is awaited.
    if (interrupted == 0 && Drain()) break;
    if (interrupted != 0 && FChild <= 0) break;
    if (interrupted == 0 && FTrackedEnded) {
      FExitCode = DvRunEndedSilently;
      break;
    }
    pollfd fds[4];
    nfds_t count = 0;
    fds[count++] = {FSignals, POLLIN, 0};
    if (interrupted == 0) fds[count++] = {FSocket, POLLIN, 0};
    if (FChildFd >= 0) fds[count++] = {FChildFd, POLLIN, 0};
    if (interrupted == 0 && FTrackedFd >= 0) fds[count++] = {FTrackedFd, POLLIN, 0};
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      Error(SDvRunNoWait, {FExeName, SysErrorMessage(errno)});
      return DvRunFailed;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      const int fd = fds[i].fd;
      if (fd == FSignals) {
        signalfd_siginfo info{};
        while (::read(FSignals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
          if (interrupted == 0) interrupted = static_cast<int>(info.ssi_signo);
          // Passed on only to a program that serves this request alone.
          if (SignalChild && FChild > 0) ::kill(FChild, static_cast<int>(info.ssi_signo));
        }
        if (!SignalChild || FChild <= 0) return 128 + interrupted;
      } else if (fd == FChildFd) {
        const bool tracked = FTracked == FChild;
        ReapChild();
        if (tracked) FTrackedEnded = true;
      } else if (fd == FTrackedFd) {
        ::close(FTrackedFd);
        FTrackedFd = -1;
        FTrackedEnded = true;
      }
    }
  }
  if (interrupted != 0) return 128 + interrupted;
  return FExitCode;
}
