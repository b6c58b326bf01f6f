#include "VtPowerMgmt.h"

#include "VtDynLoad.h"
#include "VtSysUtils.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace {

// libsystemd's sd-bus, opened at the first keep-awake request (VtDynLoad).
struct TPowerSdBusApi {
  decltype(&::sd_bus_open_system) sd_bus_open_system;
  decltype(&::sd_bus_call_method_async) sd_bus_call_method_async;
  decltype(&::sd_bus_process) sd_bus_process;
  decltype(&::sd_bus_wait) sd_bus_wait;
  decltype(&::sd_bus_close_unref) sd_bus_close_unref;
  decltype(&::sd_bus_message_is_method_error) sd_bus_message_is_method_error;
  decltype(&::sd_bus_message_read) sd_bus_message_read;
};

const TPowerSdBusApi& PowerSdBus()
{
  static const TPowerSdBusApi api = [] {
    TPowerSdBusApi a;
    const TVtDynLib lib("libsystemd.so.0");
    VT_DYN_RESOLVE(lib, a, sd_bus_open_system);
    VT_DYN_RESOLVE(lib, a, sd_bus_call_method_async);
    VT_DYN_RESOLVE(lib, a, sd_bus_process);
    VT_DYN_RESOLVE(lib, a, sd_bus_wait);
    VT_DYN_RESOLVE(lib, a, sd_bus_close_unref);
    VT_DYN_RESOLVE(lib, a, sd_bus_message_is_method_error);
    VT_DYN_RESOLVE(lib, a, sd_bus_message_read);
    return a;
  }();
  return api;
}

// The login manager answers at once; a bus that does not answer within this
// time is taken as no bus.
constexpr std::uint64_t ReplyTimeoutUsec = 2'000'000;

// Each request is a descriptor of the login manager's inhibitor: it lasts
// while the descriptor is open. A deferred request waits in Pending until
// its time; while the helper thread asks the bus for it, it is in Taking
// (false when it was cleared meanwhile). The state is never freed: the
// helper thread may still wait on it while the process ends.
struct TPowerState {
  std::mutex Lock;
  std::condition_variable Changed;
  std::map<TVtKeepAwakeHandle, int> Inhibitors;
  struct TPending {
    std::chrono::steady_clock::time_point Due;
    std::string Reason;
  };
  std::map<TVtKeepAwakeHandle, TPending> Pending;
  std::map<TVtKeepAwakeHandle, bool> Taking;
  TVtKeepAwakeHandle LastHandle = 0;
  bool HelperRunning = false;

  // A handle no request holds; under Lock.
  TVtKeepAwakeHandle NewHandle()
  {
    do ++LastHandle;
    while (LastHandle == 0 || Inhibitors.contains(LastHandle) || Pending.contains(LastHandle) ||
           Taking.contains(LastHandle));
    return LastHandle;
  }
};

TPowerState& PowerState()
{
  static TPowerState* const state = new TPowerState;
  return *state;
}

struct TInhibitReply {
  bool Done = false;
  int Fd = -1;
};

int OnInhibitReply(sd_bus_message* Reply, void* UserData, sd_bus_error*)
{
  const TPowerSdBusApi& sd = PowerSdBus();
  auto& result = *static_cast<TInhibitReply*>(UserData);
  result.Done = true;
  int fd = -1;
  // The descriptor belongs to the message: keep a copy of our own.
  if (!sd.sd_bus_message_is_method_error(Reply, nullptr) && sd.sd_bus_message_read(Reply, "h", &fd) > 0)
    result.Fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  return 0;
}

std::uint64_t NowUsec()
{
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// sd-bus's own choice of the system bus: the variable, else the standard
// socket. Without either there is no bus to ask, and libsystemd (with the
// libraries under it) is not worth loading to learn that.
bool PowerSystemBusMayExist()
{
  return std::getenv("DBUS_SYSTEM_BUS_ADDRESS") || ::access("/run/dbus/system_bus_socket", F_OK) == 0;
}

// The inhibitor's descriptor, or -1. A connection of its own per request
// keeps threads apart (sd-bus objects are not shared between threads), and
// our own wait bounds the whole exchange, sign-on included. Without
// libsystemd there is no bus to ask: -1 too.
int TakeIdleInhibitor(const char* Why)
{
  if (!PowerSystemBusMayExist()) return -1;
  const TPowerSdBusApi* api = nullptr;
  try {
    api = &PowerSdBus();
  } catch (const EOSError&) {
    return -1;
  }
  const TPowerSdBusApi& sd = *api;
  sd_bus* bus = nullptr;
  if (sd.sd_bus_open_system(&bus) < 0) return -1;  // honours DBUS_SYSTEM_BUS_ADDRESS
  TInhibitReply reply;
  if (sd.sd_bus_call_method_async(bus, nullptr, "org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", "Inhibit", OnInhibitReply, &reply, "ssss", "idle",
                               "Duvessa", Why, "block") >= 0) {
    const std::uint64_t deadline = NowUsec() + ReplyTimeoutUsec;
    while (!reply.Done) {
      const int r = sd.sd_bus_process(bus, nullptr);
      if (r < 0) break;
      if (r > 0) continue;
      const std::uint64_t now = NowUsec();
      if (now >= deadline || sd.sd_bus_wait(bus, deadline - now) < 0) break;
    }
  }
  sd.sd_bus_close_unref(bus);  // frees the pending call, which no longer sees reply
  return reply.Fd;
}

// The helper thread: takes each deferred request's inhibitor when it is due,
// one at a time, outside the lock.
void PowerDeferredLoop()
{
  TPowerState& state = PowerState();
  std::unique_lock lock(state.Lock);
  for (;;) {
    if (state.Pending.empty()) {
      state.Changed.wait(lock);
      continue;
    }
    auto due = state.Pending.begin();
    for (auto i = state.Pending.begin(); i != state.Pending.end(); ++i)
      if (i->second.Due < due->second.Due) due = i;
    if (std::chrono::steady_clock::now() < due->second.Due) {
      state.Changed.wait_until(lock, due->second.Due);
      continue;
    }
    const TVtKeepAwakeHandle handle = due->first;
    const std::string reason = std::move(due->second.Reason);
    state.Pending.erase(due);
    state.Taking.emplace(handle, true);
    lock.unlock();
    const int fd = TakeIdleInhibitor(reason.c_str());
    lock.lock();
    const auto taking = state.Taking.find(handle);
    const bool wanted = taking->second;
    state.Taking.erase(taking);
    if (fd < 0) continue;
    if (wanted) state.Inhibitors.emplace(handle, fd);
    else close(fd);
  }
}

const char* PowerReasonText(const std::string& Reason)
{
  return Reason.empty() ? "Duvessa is busy" : Reason.c_str();
}

}  // namespace

TVtKeepAwakeHandle VtPowerKeepAwake(const std::string& Reason)
{
  const int fd = TakeIdleInhibitor(PowerReasonText(Reason));
  if (fd < 0) return 0;
  TPowerState& state = PowerState();
  std::lock_guard lock(state.Lock);
  const TVtKeepAwakeHandle handle = state.NewHandle();
  state.Inhibitors.emplace(handle, fd);
  return handle;
}

TVtKeepAwakeHandle VtPowerKeepAwakeAfter(const std::string& Reason, std::chrono::milliseconds Delay)
{
  if (!PowerSystemBusMayExist()) return 0;
  TPowerState& state = PowerState();
  std::lock_guard lock(state.Lock);
  if (!state.HelperRunning) {
    try {
      std::thread([] {
        pthread_setname_np(pthread_self(), "KeepAwake");
        PowerDeferredLoop();
      }).detach();
    } catch (const std::system_error&) {
      return 0;  // no thread to spare: no request
    }
    state.HelperRunning = true;
  }
  const TVtKeepAwakeHandle handle = state.NewHandle();
  state.Pending.emplace(handle, TPowerState::TPending{std::chrono::steady_clock::now() + Delay, PowerReasonText(Reason)});
  state.Changed.notify_one();
  return handle;
}

void VtPowerClearKeepAwake(TVtKeepAwakeHandle Handle)
{
  TPowerState& state = PowerState();
  int fd = -1;
  {
    std::lock_guard lock(state.Lock);
    if (state.Pending.erase(Handle) > 0) {
      state.Changed.notify_one();
      return;
    }
    if (const auto taking = state.Taking.find(Handle); taking != state.Taking.end()) {
      taking->second = false;  // the helper closes what it gets
      return;
    }
    const auto it = state.Inhibitors.find(Handle);
    if (it == state.Inhibitors.end()) return;
    fd = it->second;
    state.Inhibitors.erase(it);
  }
  close(fd);
}
