#include "UnixVersionInfo.h"

#include "VtStringLists.h"

#include <memory>

namespace {

#define DV_STR2(X) #X
#define DV_STR(X) DV_STR2(X)

// The program's version, from the project version the build passes in.
constexpr const char* VersionStrings[] = {
  "MainVersion=" DV_STR(DV_VERSION_MAJOR),
  "SubVersion=" DV_STR(DV_VERSION_MINOR),
  "Release=" DV_STR(DV_VERSION_PATCH),
  "Built=" DV_STR(DV_VERSION_TWEAK),
  "Flags=0",
};

#undef DV_STR
#undef DV_STR2

}  // namespace

bool VersionInfoAvailable()
{
  return true;
}

const TVtStringList& VersionInfoStrings()
{
  static const std::unique_ptr<TVtStringList> strings = [] {
    auto list = std::make_unique<TVtStringList>();
    for (const char* s : VersionStrings) list->Add(s);
    return list;
  }();
  return *strings;
}
