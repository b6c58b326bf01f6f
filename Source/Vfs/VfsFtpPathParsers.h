// Server paths of the FTP family: the syntaxes of Unix, VMS and MVS servers
// turned into one neutral record and back, and for each server type the
// parser, generator and Unix-path test to use and whether commands name
// files by their full path. The FTP resource picks the row once per server
// from the system type its connection reports and uses it for every path it
// sends or receives.
//
//   const TVfsFtpSystemSpecifics& specifics = GetSystemSpecifics(stVMS);
//   TVfsFtpPath path = specifics.ParsePath("DKA0:[USERS.SMITH]LOGIN.COM;3");
//   path.Components;                           // "DKA0:", "USERS", "SMITH", "LOGIN.COM;3"
//   specifics.GeneratePath(path, ptURL);       // "DKA0:[USERS.SMITH]/LOGIN.COM;3"
//
// Every function here is pure: no state, no server, any thread. Parsing
// takes any text and never fails; what a server sends is read as far as it
// follows its syntax.
#pragma once

#include "VfsMain.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The operating-system family of a server; selects the path syntax.
enum TVfsFtpSystemType : std::uint8_t { stUnknown, stMVS, stUnix, stVMS, stZVM };

// A server path in neutral form.
struct TVfsFtpPath {
  // Leading steps to the parent folder (Unix "..", VMS "-"); meaningful only
  // when Relative.
  std::int32_t UpCount = 0;
  // From parsing etUnknown, etDir or etFile; built from an entry, its type.
  // Decides whether the last component is a file name.
  TVfsEntryType EntryType = etUnknown;
  // Relative to the current (or home) folder.
  bool Relative = false;
  // Folder names from the top, then the file name when there is one. On VMS
  // the first may be a device (ending with ":").
  std::vector<std::string> Components;
  // In Unix syntax (VMS and MVS servers accept it too).
  bool IsUnix = false;

  bool operator==(const TVfsFtpPath&) const = default;
};

// A path to send to the server, or one to put into a spec.
enum TVfsFtpGeneratedPathType : std::uint8_t { ptRemote, ptURL };

using TVfsFtpGeneratePathFunc = std::string (*)(const TVfsFtpPath& Path, TVfsFtpGeneratedPathType PathType);
using TVfsFtpParsePathFunc = TVfsFtpPath (*)(std::string_view Text);
using TVfsFtpIsUnixPathFunc = bool (*)(std::string_view Text);

struct TVfsFtpSystemSpecifics {
  TVfsFtpGeneratePathFunc GeneratePath;
  TVfsFtpParsePathFunc ParsePath;
  TVfsFtpIsUnixPathFunc IsUnixPath;
  // Commands name files by their full path instead of changing to the parent
  // folder first and naming the file alone (the resource also sets it for
  // every SFTP profile).
  bool UseFullPaths;
};

// The row of SystemType: Unix syntax for stUnknown, stUnix and stZVM (the
// last with full paths), VMS and MVS syntax for their types.
const TVfsFtpSystemSpecifics& GetSystemSpecifics(TVfsFtpSystemType SystemType);

// Unix: "/" starts an absolute path, "./" or nothing a relative one; leading
// ".." of a relative path count as UpCount, later "." and ".." stay
// components; a trailing "/" adds nothing; EntryType stays etUnknown.
TVfsFtpPath ParseUnixPath(std::string_view S);
// "../" UpCount times (relative) or "/" (absolute), then the components
// joined by "/"; the path type plays no part.
std::string GenerateUnixPath(const TVfsFtpPath& P, TVfsFtpGeneratedPathType PathType = ptRemote);
bool UnixIsUnixPath(std::string_view S);

// VMS: "DEVICE:[DIR.SUB]NAME.EXT;VERSION"; "[-" steps up, "[." is relative,
// a leading "000000" of an absolute path is the top and no folder; a path
// without "[" is relative; a trailing name makes the path a file.
TVfsFtpPath ParseVMSPath(std::string_view S);
// The device, "[" folders "]" ("[000000]" for the top), and the file name,
// after a "/" in specs (ptURL).
std::string GenerateVMSPath(const TVfsFtpPath& P, TVfsFtpGeneratedPathType PathType = ptRemote);
bool VMSIsUnixPath(std::string_view S);

// MVS: "'QUAL.QUAL'/MEMBER" is a data set with a member; anything that does
// not start with a quote (or is a lone quote) is a Unix path.
TVfsFtpPath ParseMVSPath(std::string_view S);
std::string GenerateMVSPath(const TVfsFtpPath& P, TVfsFtpGeneratedPathType PathType = ptRemote);
bool MVSIsUnixPath(std::string_view S);
