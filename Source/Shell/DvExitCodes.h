// A comparison's exit code on its way to whoever asked for it: the table of
// converters registered for waiting launchers, the messages to a launcher's
// socket (DvLauncherSocket.h), and the rule that ends the program when
// nothing is left.
#pragma once

#include "DvLauncherSocket.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

// Maps an exit code to the one the asker expects (a version-control tool's).
using TDvExitCodeConvertFunc = std::int32_t (*)(std::int32_t Code);

// The converter of the process's own exit code (nullptr when none applies).
extern TDvExitCodeConvertFunc DvExitCodeConverter;
// Converters of the launchers still waiting, by launcher id. Main thread.
std::unordered_map<std::uint64_t, TDvExitCodeConvertFunc>& DvExitCodeConverterTable();

// Sends one message {own process id, Value} to launcher LauncherId's socket,
// waiting up to 1000 s for room; 0 when it was sent, -1 otherwise (a missing
// folder or socket, silently).
int MacOSSendNSPortMessage(std::uint32_t LauncherId, std::uint32_t MsgId, std::uint32_t Value);
void MacOSSendExitCodeEvent(std::uint64_t LauncherId, std::int32_t Code);
void MacOSSendPidChangeEvent(std::uint64_t LauncherId, std::int32_t ProcessId);

// Installs the delivery above as DvSetExitCode's (DvAppHooks.h): the process
// exit code for DvProcessExitCodeReceiver (through DvExitCodeConverter), a
// launcher's registered converter and a "DVdr" for any other id.
void DvInstallExitCodeDelivery();

// The veto of DvTerminateIfDone; the program ends unless it answers false.
extern std::function<bool()> DvCanTerminate;
// Asks the main loop to end unless DvCanTerminate vetoes it.
void DvTerminateIfDone();
// Asks the main loop to end, whatever keeps the program.
void DvTerminate();
// Run when the program is asked to end (the windowed program's loop ends
// then); unset headless.
extern std::function<void()> DvOnTerminateRequested;
// Whether the program was asked to end (the headless main loop's test).
bool DvTerminateRequested();
// Forgets the request (a new run of the loop, tests).
void DvClearTerminateRequest();
