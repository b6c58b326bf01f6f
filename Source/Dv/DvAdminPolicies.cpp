#include "DvAdminPolicies.h"

#include "VtStringLists.h"
#include "VtUtf8.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <string_view>
#include <sys/stat.h>

constinit TDvAdminPolicies DvAdminPolicies;

namespace {

constexpr std::string_view PolicyKeys[DvAdminPolicyCount] = {"DisableCheckForUpdates", "DisableRemoteProfiles",
                                                             "DisableSavedPasswords"};
constexpr std::string_view OnValues[] = {"yes", "y", "true", "1", "on"};

// Without control and space characters at either end.
std::string_view TrimBlanks(std::string_view S)
{
  const auto blank = [](char C) { return static_cast<unsigned char>(C) <= ' '; };
  while (!S.empty() && blank(S.front())) S.remove_prefix(1);
  while (!S.empty() && blank(S.back())) S.remove_suffix(1);
  return S;
}

// No file at the path (or a path through something that is no folder).
bool FileMissing(const std::string& FileName)
{
  struct stat st;
  if (::stat(FileName.c_str(), &st) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR;
}

void ReportUnreadable(const std::string& FileName, const std::string& Reason)
{
  // TODO(settings report): hand this to the settings problem report once it exists.
  std::fprintf(stderr, "Administrator policy file %s cannot be read (%s); every policy is switched on.\n",
               FileName.c_str(), Reason.c_str());
}

}  // namespace

void TDvAdminPolicies::Read() const
{
  const std::string fileName = FileName();
  if (FileMissing(fileName)) return;
  TVtStringList lines;
  try {
    lines.LoadFromFile(fileName);
  } catch (const std::exception& E) {
    FOn.fill(true);
    ReportUnreadable(fileName, E.what());
    return;
  }
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string_view line = lines.Strings(i);
    const std::size_t eq = line.find('=');
    if (line.empty() || line.front() == '#' || eq == std::string_view::npos) continue;
    const std::string_view key = TrimBlanks(line.substr(0, eq));
    const std::string_view value = TrimBlanks(line.substr(eq + 1));
    for (int p = 0; p < DvAdminPolicyCount; ++p) {
      if (key != PolicyKeys[p]) continue;
      for (std::string_view on : OnValues)
        if (VtAsciiSameText(value, on)) FOn[static_cast<std::size_t>(p)] = true;
    }
  }
}

bool TDvAdminPolicies::GetBools(TDvAdminPolicy Policy) const
{
  std::call_once(FRead, [this] { Read(); });
  return FOn[static_cast<std::size_t>(Policy)];
}
