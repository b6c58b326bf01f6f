// One request that a later instance hands to the running one: its working
// folder ("DVcd"), the waiting launcher's process id ("DVpn", absent when no
// launcher waits), its arguments ("DVal") and the name of the exit-code
// mapping its answers need ("DVxc", absent when none), as one
// length-prefixed binary message:
//
//   u32 size of the rest | "DVrq" | records: tag (4 bytes) u32 length data
//   "DVcd": the folder's bytes; "DVpn": 4 bytes; "DVal": u32 count, then
//   per argument u32 length and its bytes; "DVxc": the name's bytes
//
// All numbers little-endian. A message over VtInstanceRequestMaxBytes, with
// more than VtInstanceRequestMaxArgs arguments, an unknown or repeated tag,
// or lengths that do not add up is malformed and taken as a whole or not at
// all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t VtInstanceRequestMaxBytes = 1024 * 1024;
inline constexpr std::size_t VtInstanceRequestMaxArgs = 4096;

struct TVtInstanceRequest {
  std::string CurDir;
  std::optional<std::int32_t> LauncherPid;
  std::vector<std::string> Args;
  // The sender's exit-code mapping, by name; empty when none applies.
  std::string ExitCodeMapping;
  bool operator==(const TVtInstanceRequest&) const = default;
};

// The whole message, its size prefix included; empty when the request is
// over the limits.
std::string VtEncodeInstanceRequest(const TVtInstanceRequest& Request);
// The message after its size prefix (Body); false with Error set when it is
// malformed (Request is then left as it was).
bool VtDecodeInstanceRequest(std::string_view Body, TVtInstanceRequest& Request, std::string& Error);
