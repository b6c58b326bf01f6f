#include "UnixVersionInfo.h"

#include "VtStringLists.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

#define DV_STR2(X) #X
#define DV_STR(X) DV_STR2(X)

// The four parts of the project version as the build passes them in. The build
// puts a "0" before the release and build parts, which may be empty.
constexpr std::string_view VersionParts[] = {
  DV_STR(DV_VERSION_MAJOR), DV_STR(DV_VERSION_MINOR), DV_STR(DV_VERSION_PATCH), DV_STR(DV_VERSION_TWEAK),
};

#undef DV_STR
#undef DV_STR2

// A version part in decimal without leading zeros ("05" is "5", "00" is "0").
std::string Number(std::string_view Digits)
{
  const std::size_t first = Digits.find_first_not_of('0');
  return first == std::string_view::npos ? "0" : std::string(Digits.substr(first));
}

// The version strings, in the order of a version resource: the numbers first,
// then the texts.
const std::vector<std::pair<std::string, std::string>>& VersionInfoItems()
{
  static const std::vector<std::pair<std::string, std::string>> items = [] {
    const std::string major = Number(VersionParts[0]), minor = Number(VersionParts[1]);
    const std::string release = Number(VersionParts[2]), build = Number(VersionParts[3]);
    const std::string version = major + "." + minor + "." + release + "." + build;
    return std::vector<std::pair<std::string, std::string>>{
        {"SubVersion", minor},
        {"MainVersion", major},
        {"Built", build},
        {"Release", release},
        {"Flags", "0"},  // a release build: neither beta nor debug
        {"FileVersion", version},
        {"ProductName", "Duvessa"},
        {"ProductVersion", version},
    };
  }();
  return items;
}

bool VersionInfoSameName(std::string_view A, std::string_view B)
{
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i) {
    const auto lower = [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; };
    if (lower(A[i]) != lower(B[i])) return false;
  }
  return true;
}

}  // namespace

bool VersionInfoAvailable()
{
  return true;
}

std::string VersionInfoValue(std::string_view Name)
{
  for (const auto& [name, value] : VersionInfoItems())
    if (VersionInfoSameName(name, Name)) return value;
  return {};
}

const TVtStringList& VersionInfoStrings()
{
  static const std::unique_ptr<TVtStringList> strings = [] {
    auto list = std::make_unique<TVtStringList>();
    for (const auto& [name, value] : VersionInfoItems()) list->Add(name + "=" + value);
    return list;
  }();
  return *strings;
}
