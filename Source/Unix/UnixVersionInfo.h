// The program's own version information: name=value strings such as
// "MainVersion" and "SubVersion", looked up without regard to case. The
// program carries no version resource; the values come from the build.
#pragma once

#include <string>
#include <string_view>

class TVtStringList;

// True when the running program carries version information.
bool VersionInfoAvailable();
// The version strings as name=value items; empty when none are available.
// Built once on first use; safe to call from any thread.
const TVtStringList& VersionInfoStrings();
// The value of the string of that name (any case); empty when there is none.
// Needs no string list (small programs read the version through it).
std::string VersionInfoValue(std::string_view Name);
