/*
 * Routes an exit code to its receiver: the process's own code is stored, while a launcher's is
 * converted if a converter is registered for it and then sent as one datagram to that launcher's
 * Unix socket. DvInstallExitCodeDelivery has to run before codes take this route. Ending the
 * program is only a request, kept in an atomic flag and announced through a hook and a queued
 * wake-up.
 */
#include "DvExitCodes.h"

#include "DvAppHooks.h"
#include "VtMainThread.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

TDvExitCodeConvertFunc DvExitCodeConverter = nullptr;
std::function<bool()> DvCanTerminate;

namespace {

// How long a message may wait for room in the launcher's queue.
constexpr int ExitCodesSendTimeoutSeconds = 1000;

std::atomic<bool> ExitCodesTerminateRequested{false};

// The process's own exit code, or a launcher's through its registered
// converter; each launcher's converter is used once.
void ExitCodesDeliver(std::uint64_t Receiver, std::int32_t Code)
{
  if (Receiver == DvProcessExitCodeReceiver) {
    DvSetProcessExitCode(DvExitCodeConverter ? DvExitCodeConverter(Code) : Code);
    return;
  }
  auto& table = DvExitCodeConverterTable();
  if (const auto found = table.find(Receiver); found != table.end()) {
    const TDvExitCodeConvertFunc converter = found->second;
    // The function pointer is copied out first because erasing invalidates the iterator. A second
    // code for the same id would go out unconverted.
    table.erase(found);
    if (converter) Code = converter(Code);
  }
  MacOSSendExitCodeEvent(Receiver, Code);
}

}  // namespace

std::unordered_map<std::uint64_t, TDvExitCodeConvertFunc>& DvExitCodeConverterTable()
{
  static std::unordered_map<std::uint64_t, TDvExitCodeConvertFunc> table(16);
  return table;
}

int MacOSSendNSPortMessage(std::uint32_t LauncherId, std::uint32_t MsgId, std::uint32_t Value)
{
  const int dir = DvOpenLauncherSocketFolder(false);
  if (dir < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Through the checked folder's descriptor: the folder tested is the one used.
  const std::string path = "/proc/self/fd/" + std::to_string(dir) + "/" + DvLauncherSocketName(LauncherId);
  int result = -1;
  const int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // The path must be shorter than sun_path so that its terminating zero fits too; a longer one
  // leaves the result at -1.
  if (sock >= 0 && path.size() < sizeof addr.sun_path) {
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const timeval timeout{ExitCodesSendTimeoutSeconds, 0};
    setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    unsigned char message[DvLauncherMsgSize];
    const std::int32_t pid = getpid();
    // Bytes 0 to 3 hold the message id, 4 to 7 the sender's process id and 8 to 11 the value, all
    // in host byte order.
    std::memcpy(message, &MsgId, 4);
    std::memcpy(message + 4, &pid, 4);
    std::memcpy(message + 8, &Value, 4);
    if (sendto(sock, message, sizeof message, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) ==
        static_cast<ssize_t>(sizeof message))
      result = 0;
  }
  if (sock >= 0) close(sock);
  // Kept open until after the send, because the socket's path runs through this descriptor.
  close(dir);
  return result;
}

void MacOSSendExitCodeEvent(std::uint64_t LauncherId, std::int32_t Code)
{
  // The cast keeps the bits of a negative code: -1 travels as 4294967295. A failed send goes
  // unreported.
  MacOSSendNSPortMessage(static_cast<std::uint32_t>(LauncherId), DvMsgExitCode, static_cast<std::uint32_t>(Code));
}

void MacOSSendPidChangeEvent(std::uint64_t LauncherId, std::int32_t ProcessId)
{
  MacOSSendNSPortMessage(static_cast<std::uint32_t>(LauncherId), DvMsgNewPid, static_cast<std::uint32_t>(ProcessId));
}

void DvInstallExitCodeDelivery() { DvSetExitCodeHook(&ExitCodesDeliver); }

std::function<void()> DvOnTerminateRequested;

void DvTerminateIfDone()
{
  if (DvCanTerminate && !DvCanTerminate()) return;
  DvTerminate();
}

void DvTerminate()
{
  // Set before the hook and the wake-up, so whatever they start already sees the request.
  ExitCodesTerminateRequested.store(true);
  if (DvOnTerminateRequested) DvOnTerminateRequested();
  // Wakes a main loop that waits for calls, so it sees the request now.
  VtQueueOnMainThread([] {});
}

bool DvTerminateRequested() { return ExitCodesTerminateRequested.load(); }

void DvClearTerminateRequest() { ExitCodesTerminateRequested.store(false); }
