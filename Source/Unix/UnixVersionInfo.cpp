#include "UnixVersionInfo.h"

#include "VtStringLists.h"

#include <memory>
#include <string>
#include <string_view>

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

}  // namespace

bool VersionInfoAvailable()
{
  return true;
}

const TVtStringList& VersionInfoStrings()
{
  static const std::unique_ptr<TVtStringList> strings = [] {
    const std::string major = Number(VersionParts[0]), minor = Number(VersionParts[1]);
    const std::string release = Number(VersionParts[2]), build = Number(VersionParts[3]);
    const std::string version = major + "." + minor + "." + release + "." + build;
    auto list = std::make_unique<TVtStringList>();
    // The numbers first, then the texts, in the order of a version resource.
    list->Add("SubVersion=" + minor);
    list->Add("MainVersion=" + major);
    list->Add("Built=" + build);
    list->Add("Release=" + release);
    list->Add("Flags=0");  // a release build: neither beta nor debug
    list->Add("FileVersion=" + version);
    list->Add("ProductName=Duvessa");
    list->Add("ProductVersion=" + version);
    return list;
  }();
  return *strings;
}
