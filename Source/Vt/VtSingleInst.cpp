#include "VtSingleInst.h"

#include "VtStrProcs.h"
#include "VtThreads.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>
#include <thread>

int DvLockH = -1;
TVtExistingInstanceFound VtExistingInstanceFound;
TVtInstanceRequestReceived VtInstanceRequestReceived;

namespace {

// How long a later instance keeps trying to reach the holder: the holder may
// have taken the lock a moment ago and not be listening yet.
constexpr auto HolderConnectWindow = std::chrono::seconds(2);
constexpr auto HolderConnectPause = std::chrono::milliseconds(20);
// How often a process waiting for the lock tries it again.
constexpr auto LockFreePause = std::chrono::milliseconds(50);
// A request must arrive whole within this time; its sender waits this long
// for the acknowledgement.
constexpr auto RequestReadWindow = std::chrono::seconds(2);
constexpr auto RequestAckWindow = std::chrono::seconds(10);

// Reads Size bytes into Out before Deadline; false on an end, an error or
// the deadline. Zero bytes read at an end set Empty.
bool ReadWithin(int Fd, char* Out, std::size_t Size, std::chrono::steady_clock::time_point Deadline, bool* Empty)
{
  std::size_t got = 0;
  while (got < Size) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{Fd, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    const ssize_t n = read(Fd, Out + got, Size - got);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      if (Empty) *Empty = got == 0;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(int Fd, std::string_view Data)
{
  while (!Data.empty()) {
    const ssize_t n = send(Fd, Data.data(), Data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    Data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void RequestDropped(const std::string& Why)
{
  std::fprintf(stderr, "A request from another instance was dropped: %s\n", Why.c_str());
}

// One connection of a later instance: nothing (it only asked who holds the
// lock) or one request.
void ServeConnection(int Conn)
{
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(Conn, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return;
  const auto deadline = std::chrono::steady_clock::now() + RequestReadWindow;
  char head[4];
  bool empty = false;
  if (!ReadWithin(Conn, head, sizeof head, deadline, &empty)) {
    if (!empty) RequestDropped("it did not arrive in time");
    return;
  }
  if (cred.uid != geteuid()) return RequestDropped("it came from another user");
  std::uint32_t size = 0;
  for (int i = 0; i < 4; ++i) size |= static_cast<std::uint32_t>(static_cast<unsigned char>(head[i])) << (8 * i);
  if (size > VtInstanceRequestMaxBytes) return RequestDropped("the request is too long");
  std::string body(size, '\0');
  if (!ReadWithin(Conn, body.data(), body.size(), deadline, nullptr)) return RequestDropped("it did not arrive in time");
  TVtInstanceRequest request;
  std::string error;
  if (!VtDecodeInstanceRequest(body, request, error)) return RequestDropped(error);
  if (VtInstanceRequestReceived && VtInstanceRequestReceived(std::move(request))) WriteAll(Conn, "A");
}

// Where the holder's socket lives. A folder of our own below the runtime
// folder must be private to the user; the lock file's folder (the settings
// folder) is taken as it is, and the peer's user is checked instead.
struct TSocketPlace {
  std::string Folder;
  std::string Name;
  bool OwnFolder = false;
};

// The folder alone; Name is left empty.
TSocketPlace SocketFolderOf(const std::string& LockFile)
{
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return {VtIncludeTrailingPathDelimiter(runtime) + "duvessa-5", {}, true};
  std::string folder = VtExcludeTrailingPathDelimiter(VtExtractFilePath(LockFile));
  if (folder.empty()) folder = LockFile.starts_with('/') ? "/" : ".";
  return {folder, {}, false};
}

TSocketPlace SocketPlace(const std::string& LockFile, const struct stat& LockStat)
{
  TSocketPlace place = SocketFolderOf(LockFile);
  if (place.OwnFolder) {
    char name[64];
    std::snprintf(name, sizeof name, "lock-%llx-%llx", static_cast<unsigned long long>(LockStat.st_dev),
                  static_cast<unsigned long long>(LockStat.st_ino));
    place.Name = name;
  } else {
    place.Name = VtExtractFileName(LockFile) + ".sock";
  }
  return place;
}

// Opens the socket's folder as a path descriptor; our own folder is made when
// Create is set and refused unless it is a real folder of this user that
// nobody else may enter. -1 when it cannot be used.
int OpenSocketFolder(const TSocketPlace& Place, bool Create)
{
  if (!Place.OwnFolder) return open(Place.Folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (Create && mkdir(Place.Folder.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  const int dir = open(Place.Folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return -1;
  struct stat st;
  if (fstat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    close(dir);
    return -1;
  }
  return dir;
}

// The socket's address, reached through the folder's descriptor: the name
// always fits into an address, however deep the folder, and the folder that
// was checked is the one used.
bool SocketAddress(int Dir, const std::string& Name, sockaddr_un& Addr)
{
  Addr = {};
  Addr.sun_family = AF_UNIX;
  const std::string path = "/proc/self/fd/" + std::to_string(Dir) + "/" + Name;
  if (path.size() >= sizeof Addr.sun_path) return false;
  std::memcpy(Addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Accepts the connections of later instances, one at a time: a connection
// that sends nothing only told its peer who holds the lock (its peer
// credentials were fixed when it connected); one that sends a request has it
// served (ServeConnection).
class TSingleInstThread : public TVtThread {
public:
  TSingleInstThread(int Socket, int Wake) : TVtThread(true, 256 * 1024), FSocket(Socket), FWake(Wake) {}

protected:
  void DoExecute() override
  {
    pollfd fds[2] = {{FSocket, POLLIN, 0}, {FWake, POLLIN, 0}};
    while (!Terminated()) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if (fds[0].revents & POLLIN) {
        const int conn = accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn >= 0) {
          try {
            ServeConnection(conn);
          } catch (const std::exception& E) {
            RequestDropped(E.what());
          }
          close(conn);
        }
      } else if (fds[0].revents != 0) {
        return;
      }
    }
  }

private:
  int FSocket;
  int FWake;
};

// What this process holds as the single instance, released when it ends.
struct TInstanceState {
  int Dir = -1;
  std::string SocketName;
  int Socket = -1;
  int Wake = -1;
  std::unique_ptr<TSingleInstThread> Listener;
  // Where the holder of the lock listens, kept once the lock file is open;
  // Holding once this process took the lock.
  TSocketPlace Place;
  bool Holding = false;

  ~TInstanceState()
  {
    StopListening();
    if (DvLockH >= 0) close(DvLockH);
    DvLockH = -1;
  }

  // The socket is removed while the lock is still held: no other instance
  // can have bound that name meanwhile.
  void StopListening()
  {
    if (Listener) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const auto n = write(Wake, &one, sizeof one);
      Listener.reset();
    }
    if (Socket >= 0) {
      unlinkat(Dir, SocketName.c_str(), 0);
      close(Socket);
    }
    for (int fd : {Wake, Dir})
      if (fd >= 0) close(fd);
    Dir = Socket = Wake = -1;
  }

  void StartListening(const TSocketPlace& Place)
  {
    Dir = OpenSocketFolder(Place, true);
    sockaddr_un addr;
    if (Dir < 0 || !SocketAddress(Dir, Place.Name, addr)) return StopListening();
    // A socket left by a holder that was killed; anything else is kept, and
    // then nobody listens.
    struct stat st;
    if (fstatat(Dir, Place.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode))
      unlinkat(Dir, Place.Name.c_str(), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return StopListening();
    if (bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
      close(sock);
      return StopListening();
    }
    Socket = sock;
    SocketName = Place.Name;
    Wake = eventfd(0, EFD_CLOEXEC);
    if (Wake < 0 || listen(Socket, 16) != 0) return StopListening();
    try {
      Listener = std::make_unique<TSingleInstThread>(Socket, Wake);
      Listener->Start();
    } catch (...) {
      Listener.reset();
      StopListening();
    }
  }
};

TInstanceState& InstanceState()
{
  static TInstanceState state;
  return state;
}

bool TakeLock(int Fd)
{
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;  // l_start and l_len 0: the whole file, however long
  return fcntl(Fd, F_OFD_SETLK, &lock) == 0;
}

enum class THolder { Unreachable, OtherUser, Found };

// Connects to the holder's socket and reads its process id from the peer
// credentials, which the kernel took when the holder started listening.
THolder AskHolder(const TSocketPlace& Place, pid_t& ProcessId)
{
  const int dir = OpenSocketFolder(Place, false);
  if (dir < 0) return THolder::Unreachable;
  sockaddr_un addr;
  THolder result = THolder::Unreachable;
  const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (sock >= 0 && SocketAddress(dir, Place.Name, addr) &&
      connect(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(sock, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred) {
      result = cred.uid == geteuid() ? THolder::Found : THolder::OtherUser;
      ProcessId = cred.pid;
    }
  }
  if (sock >= 0) close(sock);
  close(dir);
  return result;
}

}  // namespace

bool VtSendInstanceRequest(const std::string& LockFile, const TVtInstanceRequest& Request)
{
  const std::string message = VtEncodeInstanceRequest(Request);
  if (message.empty()) return false;
  struct stat st;
  if (stat(LockFile.c_str(), &st) != 0) return false;
  const TSocketPlace place = SocketPlace(LockFile, st);
  const int dir = OpenSocketFolder(place, false);
  if (dir < 0) return false;
  sockaddr_un addr;
  bool acknowledged = false;
  const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock >= 0 && SocketAddress(dir, place.Name, addr) &&
      connect(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(sock, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
        cred.uid == geteuid() && WriteAll(sock, message)) {
      char ack = 0;
      acknowledged = ReadWithin(sock, &ack, 1, std::chrono::steady_clock::now() + RequestAckWindow, nullptr) &&
                     ack == 'A';
    }
  }
  if (sock >= 0) close(sock);
  close(dir);
  return acknowledged;
}

bool IsAppAlreadyRunning(const std::string& LockFile)
{
  if (DvLockH >= 0) return false;
  const int fd = open(LockFile.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  DvLockH = fd;
  TInstanceState& state = InstanceState();  // closes the lock file when the program ends
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  const TSocketPlace place = SocketPlace(LockFile, st);
  state.Place = place;
  const auto deadline = std::chrono::steady_clock::now() + HolderConnectWindow;
  for (;;) {
    if (TakeLock(fd)) {
      state.Holding = true;
      state.StartListening(place);
      return false;
    }
    if (errno != EAGAIN && errno != EACCES) return false;  // no locks on this file system
    pid_t pid = 0;
    switch (AskHolder(place, pid)) {
      case THolder::Found:
        if (pid == getpid()) return false;
        if (VtExistingInstanceFound) VtExistingInstanceFound(pid);
        return true;
      case THolder::OtherUser:
        return false;
      case THolder::Unreachable:
        break;
    }
    // The holder may have just taken the lock, or just ended.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(HolderConnectPause);
  }
}

bool VtTakeLockWhenFree(std::chrono::milliseconds Timeout)
{
  TInstanceState& state = InstanceState();
  if (state.Holding) return true;
  if (DvLockH < 0 || state.Place.Name.empty()) return false;
  // The holder's lock goes with its last descriptor of the file, as it ends
  // (also while it is not yet reaped), however its process id is reused.
  const auto deadline = std::chrono::steady_clock::now() + Timeout;
  for (;;) {
    if (TakeLock(DvLockH)) {
      state.Holding = true;
      state.StartListening(state.Place);
      return true;
    }
    if (errno != EAGAIN && errno != EACCES) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(LockFreePause);
  }
}

std::string VtSingleInstSocketPath(const std::string& LockFile)
{
  struct stat st;
  if (stat(LockFile.c_str(), &st) != 0) return {};
  const TSocketPlace place = SocketPlace(LockFile, st);
  return VtIncludeTrailingPathDelimiter(place.Folder) + place.Name;
}

std::string VtSingleInstFolder(const std::string& LockFile)
{
  return SocketFolderOf(LockFile).Folder;
}

int VtSingleInstOpenFolder(const std::string& LockFile, bool Create)
{
  return OpenSocketFolder(SocketFolderOf(LockFile), Create);
}
