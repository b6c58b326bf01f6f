// Unix owners, groups and modes as texts. Local files report numeric ids;
// remote listings often report names only, and a name may be unknown here:
// such a name gets a synthetic id of its own, at or above
// VFS_FIRST_SYNTHETIC_ID, stable for the life of the process and never
// stored. 0xFFFFFFFF means unknown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::uint32_t VFS_UNKNOWN_ID = 0xFFFFFFFF;
inline constexpr std::uint32_t VFS_FIRST_SYNTHETIC_ID = 0xFF1B9E00;

// The user name the user database knows for the id; else the id in decimal
// (also for a synthetic id this process did not issue); a synthetic id gives
// its name back; unknown gives "".
std::string UnixOwnerToStr(std::uint32_t AUid);
// The database's id for the name; else the synthetic id of a name seen
// before; else a decimal number as the id; else a new synthetic id. "" gives
// unknown.
std::uint32_t StrToUnixOwner(std::string_view AName);
std::string UnixGroupToStr(std::uint32_t AGid);
std::uint32_t StrToUnixGroup(std::string_view AName);
// Equal ids, either unknown, or a synthetic id that names the other id's owner.
bool SameUnixOwner(std::uint32_t A, std::uint32_t B);
bool SameUnixGroup(std::uint32_t A, std::uint32_t B);

// The ten characters of a long listing ("drwxr-xr-x"), and back; a text of
// any other length gives 0.
std::string UnixModeToStr(std::uint16_t AMode);
std::uint16_t StrToUnixMode(std::string_view AText);
