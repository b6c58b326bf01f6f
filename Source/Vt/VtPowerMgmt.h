// Keeping the machine from idle sleep while long jobs run.
#pragma once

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

// Ends the request. 0 and handles already cleared do nothing. Any thread.
void VtPowerClearKeepAwake(TVtKeepAwakeHandle Handle);
