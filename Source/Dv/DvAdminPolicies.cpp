/*
 * Reads the administrator's policy file into an array of switches and an array of values, and
 * answers queries from them. Both getters pass through the same once flag, so whichever query
 * comes first fills FOn and FValues for the other getter too. Read creates FValues before any of
 * its early returns, because GetString dereferences it even when the file is missing or
 * unreadable.
 */
#include "DvAdminPolicies.h"

#include "DvVersion.h"
#include "VtFormat.h"
#include "VtStringLists.h"
#include "VtUtf8.h"

#include <cerrno>
#include <exception>
#include <string_view>
#include <sys/stat.h>

constinit TDvAdminPolicies DvAdminPolicies;

namespace {

// Both key tables are indexed by the value of their enum, so their order must follow
// TDvAdminPolicy and TDvAdminValue.
constexpr std::string_view PolicyKeys[DvAdminPolicyCount] = {"DisableCheckForUpdates", "DisableRemoteProfiles",
                                                             "DisableSavedPasswords"};
constexpr std::string_view ValueKeys[DvAdminValueCount] = {
    "UpdateSite",       "UpdateKey",     "OneDriveClientID", "OneDriveAuthorizeURL", "OneDriveTokenURL",
    "OneDriveGraphURL", "DropboxAppKey", "DropboxApiURL",    "DropboxContentURL",    "DropboxAuthorizeURL"};
constexpr std::string_view PolicyOnValues[] = {"yes", "y", "true", "1", "on"};

// Without control and space characters at either end.
std::string_view TrimPolicyText(std::string_view S)
{
  // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be negative
  // and count as blanks.
  const auto blank = [](char C) { return static_cast<unsigned char>(C) <= ' '; };
  while (!S.empty() && blank(S.front())) S.remove_prefix(1);
  while (!S.empty() && blank(S.back())) S.remove_suffix(1);
  return S;
}

// No file at the path (or a path through something that is no folder).
bool PolicyFileMissing(const std::string& FileName)
{
  struct stat st;
  if (::stat(FileName.c_str(), &st) == 0) return false;
  // Other errors, such as EACCES, do not count as missing: Read then tries to load the file, and a
  // failure there switches every policy on.
  return errno == ENOENT || errno == ENOTDIR;
}

}  // namespace

void TDvAdminPolicies::Read() const
{
  FValues = std::make_unique<std::array<std::string, DvAdminValueCount>>();
  const std::string fileName = FileName();
  if (PolicyFileMissing(fileName)) return;
  TVtStringList lines;
  try {
    lines.LoadFromFile(fileName);
  } catch (const std::exception& E) {
    FOn.fill(true);
    DvReportSettingsProblem(Format(VtLoadResString(SDvAdminPoliciesUnreadable), {fileName, std::string(E.what())}));
    return;
  }
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string_view line = lines.Strings(i);
    // The first "=" splits the line, so a value may contain more: "UpdateKey=/a=b" gives "/a=b".
    const std::size_t eq = line.find('=');
    if (line.empty() || line.front() == '#' || eq == std::string_view::npos) continue;
    const std::string_view key = TrimPolicyText(line.substr(0, eq));
    const std::string_view value = TrimPolicyText(line.substr(eq + 1));
    for (int p = 0; p < DvAdminPolicyCount; ++p) {
      if (key != PolicyKeys[p]) continue;
      for (std::string_view on : PolicyOnValues)
        if (VtAsciiSameText(value, on)) FOn[static_cast<std::size_t>(p)] = true;
    }
    for (int v = 0; v < DvAdminValueCount; ++v) {
      std::string& stored = (*FValues)[static_cast<std::size_t>(v)];
      if (key == ValueKeys[v] && stored.empty()) stored = value;
    }
  }
}

bool TDvAdminPolicies::GetBools(TDvAdminPolicy Policy) const
{
  std::call_once(FRead, [this] { Read(); });
  return FOn[static_cast<std::size_t>(Policy)];
}

std::string TDvAdminPolicies::GetString(TDvAdminValue Value) const
{
  std::call_once(FRead, [this] { Read(); });
  return (*FValues)[static_cast<std::size_t>(Value)];
}
