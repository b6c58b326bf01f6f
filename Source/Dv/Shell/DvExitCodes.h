// A comparison's exit code on its way to whoever asked for it: the table of
// converters registered for waiting launchers, the 8-byte messages to a
// launcher's socket, and the rule that ends the program when nothing is left.
#pragma once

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

// Message ids: four characters read as a 32-bit integer, the first most
// significant.
inline constexpr std::uint32_t DvMsgNewPid = 0x44566E70;      // "DVnp"
inline constexpr std::uint32_t DvMsgExitCode = 0x44566472;    // "DVdr"

// A waiting launcher binds a Unix datagram socket named DvLauncherSocketName
// in DvLauncherSocketFolder (the single-instance socket's folder, 0700 and
// the user's own when it is the runtime folder's) and reads one datagram per
// message: the 4-byte message id, then the 8-byte payload {sender's process
// id, value}, all host byte order.
std::string DvLauncherSocketFolder();
// That folder opened as an O_PATH descriptor (to close) once checked, made
// when Create is set; -1 when missing or not private. For launchers, tests.
int DvOpenLauncherSocketFolder(bool Create);
// "dvcli." and the id as a signed 32-bit decimal: nothing else of a request
// reaches the path.
std::string DvLauncherSocketName(std::uint32_t LauncherId);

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
// Whether the program was asked to end (the headless main loop's test).
bool DvTerminateRequested();
// Forgets the request (a new run of the loop, tests).
void DvClearTerminateRequest();
