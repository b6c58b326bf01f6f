/*
 * Probes displays with bare socket connections that are closed at once, and replaces the running
 * process with the windowed program when one opens. DvHandOverToGui asks in turn whether the
 * request needs a window, whether the program is there and whether a display opens; execv is
 * reached only after all three. A refused display leaves its reason in a file-level string, which
 * the next DvHandOverToGui call clears.
 */
#include "DvDisplay.h"

#include "DvCmdLineArgs.h"
#include "VtFileAPI.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Connects a stream socket to the local socket Path ("@..." the abstract
// name); true when the peer accepted.
bool DisplayConnectLocal(const std::string& Path)
{
  sockaddr_un addr{};
  // The strict bound leaves room for the closing zero that a file path needs; Path[0] below relies
  // on the path not being empty.
  if (Path.empty() || Path.size() >= sizeof(addr.sun_path)) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, Path.data(), Path.size());
  socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + Path.size());
  // An abstract name starts with a zero byte and is delimited by len alone, so an extra zero would
  // make it another name. "@/tmp/.X11-unix/X0" counts 18 bytes; the same path without "@" counts
  // 17 plus its zero.
  if (Path[0] == '@')
    addr.sun_path[0] = '\0';
  else
    ++len;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len);
  } while (rc != 0 && errno == EINTR);
  ::close(fd);
  return rc == 0;
}

bool DisplayConnectTcp(const std::string& Host, int Port)
{
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(Host.c_str(), std::to_string(Port).c_str(), &hints, &found) != 0) return false;
  bool ok = false;
  for (addrinfo* a = found; a && !ok; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    ok = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
    ::close(fd);
  }
  ::freeaddrinfo(found);
  return ok;
}

bool DisplayWaylandOpens(const char* Display)
{
  std::string path = Display;
  if (path.empty()) return false;
  // A bare name is looked up in the runtime folder: "wayland-0" with /run/user/1000 gives
  // /run/user/1000/wayland-0.
  if (path[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    path = std::string(runtime) + "/" + path;
  }
  return DisplayConnectLocal(path);
}

// DISPLAY is [host]:number[.screen]; a local server listens on
// /tmp/.X11-unix/X<number> (and its abstract twin), a remote one on TCP
// 6000 + number.
bool DisplayXOpens(std::string_view Display)
{
  // The last colon splits, as a host may hold colons itself. "localhost:10.0" gives host
  // "localhost" and number 10, hence port 6010.
  const std::size_t colon = Display.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string host(Display.substr(0, colon));
  std::string_view rest = Display.substr(colon + 1);
  rest = rest.substr(0, rest.find('.'));
  // At most five digits pass, so atoi cannot overflow.
  if (rest.empty() || rest.find_first_not_of("0123456789") != std::string_view::npos || rest.size() > 5) return false;
  const int number = std::atoi(std::string(rest).c_str());
  // "unix/:0" is left with an empty host and so takes the local branch.
  if (host.starts_with("unix/")) host.erase(0, 5);
  if (host.empty() || host == "unix") {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    return DisplayConnectLocal("@" + path) || DisplayConnectLocal(path);
  }
  return DisplayConnectTcp(host, 6000 + number);
}

}  // namespace

bool DvDisplayCanOpen(std::string& Why)
{
  Why.clear();
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  // A platform named explicitly is accepted without a probe.
  if (platform && *platform) return true;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A Wayland socket that refuses is not final: DISPLAY is still tried.
  if (wayland && *wayland && DisplayWaylandOpens(wayland)) return true;
  const char* x = std::getenv("DISPLAY");
  if (x && *x && DisplayXOpens(x)) return true;
  if ((!wayland || !*wayland) && (!x || !*x))
    Why = "No display is set (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM)";
  else
    Why = std::string("The display ") + (x && *x ? x : wayland) + " cannot be opened";
  return false;
}

std::string DvGuiProgramPath()
{
  std::string self(4096, '\0');
  // readlink writes no closing zero, so its return value sets the length.
  const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) return {};
  self.resize(static_cast<std::size_t>(n));
  const std::size_t slash = self.rfind('/');
  if (slash == std::string::npos) return {};
  std::string gui = self.substr(0, slash + 1) + "duvessa-gui";
  return ::access(gui.c_str(), X_OK) == 0 ? gui : std::string();
}

bool DvRequestNeedsWindow(const TDvCmdLineRequest& Request)
{
  if (Request.Given(dcoQuickCompare)) return false;
  if (Request.Given(dcoAutoMerge) && !Request.Given(dcoReviewConflicts)) return false;
  // An "@" argument that is an existing file is a path to open, not a script.
  if (Request.Given(dcoSilent))
    for (const std::string& arg : Request.Positionals)
      if (arg.starts_with('@') && !VtFileExists(arg)) return false;
  return true;
}

namespace {

std::string NoDisplayReason;

}  // namespace

const std::string& DvNoDisplayReason() { return NoDisplayReason; }

void DvHandOverToGui(char** Argv)
{
  NoDisplayReason.clear();
  if (!DvRequestNeedsWindow(DvCmdLineRequest)) return;
  const std::string gui = DvGuiProgramPath();
  if (gui.empty()) return;
  std::string why;
  if (!DvDisplayCanOpen(why)) {
    NoDisplayReason = why.empty() ? std::string("no display") : why;
    return;
  }
  // execv discards stdio buffers, so pending output would be lost without these flushes.
  std::fflush(stdout);
  std::fflush(stderr);
  ::setenv(DvHandedOverEnv, std::to_string(::getpid()).c_str(), 1);
  ::execv(gui.c_str(), Argv);
  // Not started: this program answers as without it.
  ::unsetenv(DvHandedOverEnv);
}
