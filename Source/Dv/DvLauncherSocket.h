// Where a waiting launcher (dvcli) and the program meet: the folder and name
// of the launcher's datagram socket and the message ids, shared by both ends
// so they cannot drift apart.
//
// A waiting launcher binds a Unix datagram socket named DvLauncherSocketName
// in DvLauncherSocketFolder (the single-instance socket's folder, 0700 and
// the user's own when it is the runtime folder's) and reads one datagram per
// message: the 4-byte message id, then the 8-byte payload {sender's process
// id, value}, all host byte order; 12 bytes in all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Message ids: four characters read as a 32-bit integer, the first most
// significant.
inline constexpr std::uint32_t DvMsgNewPid = 0x44566E70;      // "DVnp"
inline constexpr std::uint32_t DvMsgExitCode = 0x44566472;    // "DVdr"
// The size of every message.
inline constexpr std::size_t DvLauncherMsgSize = 12;

std::string DvLauncherSocketFolder();
// That folder opened as an O_PATH descriptor (to close) once checked, made
// when Create is set; -1 when missing or not private. For launchers, tests.
int DvOpenLauncherSocketFolder(bool Create);
// "dvcli." and the id as a signed 32-bit decimal: nothing else of a request
// reaches the path.
std::string DvLauncherSocketName(std::uint32_t LauncherId);
