// Keeping the machine from idle sleep while long jobs run.
//
// Keep-awake is a systemd-logind "idle" inhibitor over sd-bus (libsystemd,
// opened at first use), held as its descriptor; every bus exchange has a 2 s
// bound, and sd-bus is asked only when a system bus can exist
// (DBUS_SYSTEM_BUS_ADDRESS or the standard socket). Job workers and connection
// threads ask deferred (VtPowerKeepAwakeAfter, VtPowerKeepAwakeDelay 2 s): a
// helper thread takes the inhibitor only for a request still held when its
// time comes, so a short run never loads libsystemd or talks to the bus.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// A keep-awake request; 0 is none.
using TVtKeepAwakeHandle = std::uint32_t;

// Asks the login manager not to put the machine to sleep when the user is
// idle, under Reason ("Duvessa is busy" when empty). The request lasts until
// VtPowerClearKeepAwake. 0 when there is no system bus or login manager, or
// it refused; that takes at most a short time-out, never the bus's default.
// Any thread.
TVtKeepAwakeHandle VtPowerKeepAwake(const std::string& Reason);

// How long work runs before its deferred keep-awake request reaches the
// login manager: a short run does not ask at all.
inline constexpr std::chrono::milliseconds VtPowerKeepAwakeDelay{2000};

// VtPowerKeepAwake once Delay has passed, unless the request was cleared
// before: work that ends sooner never talks to the bus. The answer comes at
// once: a handle (whose request may still fail later), or 0 when there is
// no system bus. A helper thread takes the requests when they are due; it
// starts with the first. Any thread.
TVtKeepAwakeHandle VtPowerKeepAwakeAfter(const std::string& Reason,
                                         std::chrono::milliseconds Delay = VtPowerKeepAwakeDelay);

// Ends the request, deferred or not. 0 and handles already cleared do nothing. Any thread.
void VtPowerClearKeepAwake(TVtKeepAwakeHandle Handle);
