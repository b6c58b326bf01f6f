/*
 * Translates owner and group ids to names and back, and file modes to the ten-character text known
 * from ls and back. Names come from the system databases; a name they lack gets a synthetic id,
 * counted up from VFS_FIRST_SYNTHETIC_ID, that stands for its place in a table held in memory.
 * Such ids mean something only inside the running process. Owners and groups have separate tables
 * but share one lock, which UnixIdToStr and StrToUnixId take themselves.
 */
#include "VfsUnixAttrs.h"

#include "VtSysUtils.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// The system databases through the re-entrant calls, with a buffer grown on
// ERANGE up to a bound.
constexpr std::size_t UnixDbBufferLimit = 1 << 20;

// The strings in the returned record point into ABuffer, so a caller has to copy what it needs
// before the buffer is used again. The buffer starts at 16384 bytes and doubles on ERANGE up to
// 1048576; errors and missing entries both give nullopt.
template <class TRecord, class TKey, class TCall>
std::optional<TRecord> UnixDbLookup(TKey AKey, TCall ACall, std::vector<char>& ABuffer)
{
  if (ABuffer.empty()) ABuffer.resize(16384);
  for (;;) {
    TRecord record;
    TRecord* found = nullptr;
    const int error = ACall(AKey, &record, ABuffer.data(), ABuffer.size(), &found);
    if (error == ERANGE && ABuffer.size() < UnixDbBufferLimit) {
      ABuffer.resize(ABuffer.size() * 2);
      continue;
    }
    if (error != 0 || !found) return std::nullopt;
    return record;
  }
}

// One kind of id (owners or groups): the names the database does not know,
// each at its synthetic id.
struct TUnixIdTable {
  // Position i belongs to id VFS_FIRST_SYNTHETIC_ID + i, so names may be appended but not removed
  // or reordered.
  std::vector<std::string> Names;
  std::vector<char> Buffer;  // for the database calls; used under the lock

  std::optional<std::string> (*SystemName)(std::uint32_t Id, std::vector<char>& Buffer);
  std::optional<std::uint32_t> (*SystemId)(const std::string& Name, std::vector<char>& Buffer);
};

std::optional<std::string> UnixUserName(std::uint32_t Id, std::vector<char>& Buffer)
{
  const auto record = UnixDbLookup<passwd>(static_cast<uid_t>(Id), getpwuid_r, Buffer);
  if (!record) return std::nullopt;
  return std::string(record->pw_name);
}

std::optional<std::uint32_t> UnixUserId(const std::string& Name, std::vector<char>& Buffer)
{
  const auto record = UnixDbLookup<passwd>(Name.c_str(), getpwnam_r, Buffer);
  if (!record) return std::nullopt;
  return static_cast<std::uint32_t>(record->pw_uid);
}

std::optional<std::string> UnixGroupName(std::uint32_t Id, std::vector<char>& Buffer)
{
  const auto record = UnixDbLookup<group>(static_cast<gid_t>(Id), getgrgid_r, Buffer);
  if (!record) return std::nullopt;
  return std::string(record->gr_name);
}

std::optional<std::uint32_t> UnixGroupId(const std::string& Name, std::vector<char>& Buffer)
{
  const auto record = UnixDbLookup<group>(Name.c_str(), getgrnam_r, Buffer);
  if (!record) return std::nullopt;
  return static_cast<std::uint32_t>(record->gr_gid);
}

struct TUnixIdTables {
  std::mutex Lock;
  TUnixIdTable Owners{{}, {}, UnixUserName, UnixUserId};
  TUnixIdTable Groups{{}, {}, UnixGroupName, UnixGroupId};
};

TUnixIdTables& UnixIdTables()
{
  static TUnixIdTables tables;
  return tables;
}

// The database comes first, then the table, then the decimal text. With two names stored and
// neither id in the database, VFS_FIRST_SYNTHETIC_ID + 1 gives the second name and + 2 its own
// digits.
std::string UnixIdToStr(TUnixIdTable& ATable, std::uint32_t AId)
{
  if (AId == VFS_UNKNOWN_ID) return {};
  std::lock_guard lock(UnixIdTables().Lock);
  if (auto name = ATable.SystemName(AId, ATable.Buffer)) return *name;
  // Unsigned and 64 bits wide: for a smaller id it wraps to a huge value, hence the range test
  // beside it.
  const std::uint64_t index = AId - std::uint64_t(VFS_FIRST_SYNTHETIC_ID);
  if (AId >= VFS_FIRST_SYNTHETIC_ID && index < ATable.Names.size()) return ATable.Names[index];
  return std::to_string(AId);
}

std::uint32_t StrToUnixId(TUnixIdTable& ATable, std::string_view AName)
{
  if (AName.empty()) return VFS_UNKNOWN_ID;
  const std::string name(AName);
  std::lock_guard lock(UnixIdTables().Lock);
  // A database name wins over a number, so an account called "1000" is found by name.
  if (auto id = ATable.SystemId(name, ATable.Buffer)) return *id;
  for (std::size_t i = 0; i < ATable.Names.size(); ++i)
    if (ATable.Names[i] == name) return VFS_FIRST_SYNTHETIC_ID + static_cast<std::uint32_t>(i);
  // Plain decimal digits only: a name such as "x1" is a name, not hexadecimal.
  std::uint64_t number;
  if (VtParseDigits(AName, 10, VFS_UNKNOWN_ID - 1, number)) return static_cast<std::uint32_t>(number);
  // The last synthetic id would be the unknown one.
  if (ATable.Names.size() >= VFS_UNKNOWN_ID - VFS_FIRST_SYNTHETIC_ID) return VFS_UNKNOWN_ID;
  // New names are numbered in order of arrival. The search above has ruled out a duplicate, so a
  // stored name keeps its one id.
  ATable.Names.push_back(name);
  return VFS_FIRST_SYNTHETIC_ID + static_cast<std::uint32_t>(ATable.Names.size() - 1);
}

// An unknown id matches anything, so the relation is not transitive. Two different ids of the same
// range never match; across the ranges the names decide, as when an account appears after its name
// got a synthetic id. Must be called without the lock, which UnixIdToStr takes.
bool SameUnixId(TUnixIdTable& ATable, std::uint32_t A, std::uint32_t B)
{
  if (A == B || A == VFS_UNKNOWN_ID || B == VFS_UNKNOWN_ID) return true;
  if ((A >= VFS_FIRST_SYNTHETIC_ID) == (B >= VFS_FIRST_SYNTHETIC_ID)) return false;
  return UnixIdToStr(ATable, A) == UnixIdToStr(ATable, B);
}

}  // namespace

std::string UnixOwnerToStr(std::uint32_t AUid)
{
  return UnixIdToStr(UnixIdTables().Owners, AUid);
}

std::uint32_t StrToUnixOwner(std::string_view AName)
{
  return StrToUnixId(UnixIdTables().Owners, AName);
}

std::string UnixGroupToStr(std::uint32_t AGid)
{
  return UnixIdToStr(UnixIdTables().Groups, AGid);
}

std::uint32_t StrToUnixGroup(std::string_view AName)
{
  return StrToUnixId(UnixIdTables().Groups, AName);
}

bool SameUnixOwner(std::uint32_t A, std::uint32_t B)
{
  return SameUnixId(UnixIdTables().Owners, A, B);
}

bool SameUnixGroup(std::uint32_t A, std::uint32_t B)
{
  return SameUnixId(UnixIdTables().Groups, A, B);
}

// 0x81ED gives "-rwxr-xr-x" and 0x43FF gives "drwxrwxrwt". A type not listed, 0x8000 among them,
// keeps the '-'.
std::string UnixModeToStr(std::uint16_t AMode)
{
  std::string text(10, '-');
  switch (AMode & 0xF000) {
  case 0xC000: text[0] = 's'; break;
  case 0xA000: text[0] = 'l'; break;
  case 0x6000: text[0] = 'b'; break;
  case 0x4000: text[0] = 'd'; break;
  case 0x2000: text[0] = 'c'; break;
  case 0x1000: text[0] = 'p'; break;
  default: break;
  }
  // Read, write and execute of owner, group and others, each with its
  // special bit (set-user-id, set-group-id, sticky) shown in the third place.
  struct TTriple {
    std::uint16_t Read, Write, Exec, Special;
    char Both, SpecialOnly;
  };
  static constexpr TTriple triples[3] = {{0x0100, 0x0080, 0x0040, 0x0800, 's', 'S'},
                                         {0x0020, 0x0010, 0x0008, 0x0400, 's', 'S'},
                                         {0x0004, 0x0002, 0x0001, 0x0200, 't', 'T'}};
  for (std::size_t i = 0; i < 3; ++i) {
    const TTriple& t = triples[i];
    char* p = text.data() + 1 + 3 * i;
    if (AMode & t.Read) p[0] = 'r';
    if (AMode & t.Write) p[1] = 'w';
    const bool exec = AMode & t.Exec, special = AMode & t.Special;
    // One letter carries both bits: small with execute, capital without. 0x89ED therefore shows as
    // "-rwsr-xr-x".
    p[2] = special ? (exec ? t.Both : t.SpecialOnly) : (exec ? 'x' : '-');
  }
  return text;
}

// Any length but 10 gives 0; unexpected letters just set no bit. '-' becomes 0x8000, so 0x01ED
// written by UnixModeToStr and read back comes out as 0x81ED.
std::uint16_t StrToUnixMode(std::string_view AText)
{
  if (AText.size() != 10) return 0;
  std::uint16_t mode = 0;
  switch (AText[0]) {
  case '-': mode = 0x8000; break;
  case 'b': mode = 0x6000; break;
  case 'c': mode = 0x2000; break;
  case 'd': mode = 0x4000; break;
  case 'l': mode = 0xA000; break;
  case 'p': mode = 0x1000; break;
  case 's': mode = 0xC000; break;
  default: break;
  }
  const auto is = [&](std::size_t Pos, std::string_view Chars) { return Chars.find(AText[Pos]) != std::string_view::npos; };
  if (AText[1] == 'r') mode |= 0x0100;
  if (AText[2] == 'w') mode |= 0x0080;
  if (is(3, "sx")) mode |= 0x0040;
  if (is(3, "Ss")) mode |= 0x0800;
  if (AText[4] == 'r') mode |= 0x0020;
  if (AText[5] == 'w') mode |= 0x0010;
  if (is(6, "sx")) mode |= 0x0008;
  // 'L' and 'l' give set-group-id without execute, which is why the test above does not list them.
  if (is(6, "LSls")) mode |= 0x0400;
  if (AText[7] == 'r') mode |= 0x0004;
  if (AText[8] == 'w') mode |= 0x0002;
  if (is(9, "tx")) mode |= 0x0001;
  if (is(9, "Tt")) mode |= 0x0200;
  return mode;
}
