// How a request's command line is read: which arguments are options and how
// an option is matched, which are paths, the process's own arguments, and the
// rule that makes a request run in an instance of its own.
//
// An argument is an option when it begins with "-"; its word is the rest in
// lower case. An option matches a name when its word equals the name or
// continues with "=" right after it; the value is the rest of the argument
// after that "=", case kept. The first argument matching any of the names
// wins. Arguments beginning with "/" are never options.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// A command line: the arguments in order, the program path not among them.
using TDvCmdLineArgs = std::vector<std::string>;
using TDvArgNames = std::initializer_list<std::string_view>;

// The process's own arguments (as the process was given them) and whether
// there are any; filled once at start-up. DvSolo lives in DvAppHooks.h.
extern TDvCmdLineArgs DvCmdLineArgs;
extern bool DvHasCmdLineArgs;
// Fills both from main's arguments (Argv[0], the program path, left out).
void DvSetProcessCmdLineArgs(int Argc, const char* const* Argv);

// True when an option matches one of Names (lower case); Value is its value,
// empty otherwise or when it has none.
bool GetArgVal(const TDvCmdLineArgs& Args, TDvArgNames Names, std::string& Value);
bool GetArg(const TDvCmdLineArgs& Args, TDvArgNames Names);
// The launcher id of "dvcliwnd" (unsigned decimal); 0 when absent or not a
// number.
std::uint64_t GetDvcliWnd(const TDvCmdLineArgs& Args);
// The path arguments in order: every argument that is not an option, "-"
// read as "stdin://" and "/dev/null" as an empty path (a side left empty).
std::vector<std::string> DvCmdLinePaths(const TDvCmdLineArgs& Args);
// True when the request must run in an instance of its own (a script, a
// pipe or standard input, a quick compare, an automatic merge without
// review, the developer switches, running as root). nullptr: the process's
// own arguments.
bool DvIsForcedSolo(const TDvCmdLineArgs* Args);
