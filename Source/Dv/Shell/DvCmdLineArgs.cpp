/*
 * Keeps the process's arguments and answers questions about any argument list. Option lookups go
 * through GetArgVal and its matcher, while paths are whatever CmdLineArgsIsOption rejects.
 * DvIsForcedSolo combines both kinds of test, and reads the stored arguments when given nullptr,
 * so DvSetProcessCmdLineArgs must have run by then.
 */
#include "DvCmdLineArgs.h"

#include "VtFileAPI.h"
#include "VtUtf8.h"

#include <unistd.h>

#include <charconv>

TDvCmdLineArgs DvCmdLineArgs;
bool DvHasCmdLineArgs = false;

namespace {

// Whether Arg is an option matching Name (lower case); Value is what follows
// the "=" then. The word is folded ASCII only, so its length, and with it the
// value's position, is the argument's own.
bool CmdLineArgsMatch(std::string_view Arg, std::string_view Name, std::string& Value)
{
  if (Arg.size() < 2 || Arg[0] != '-' || Name.empty()) return false;
  const std::string_view word = Arg.substr(1);
  if (word.size() < Name.size()) return false;
  for (std::size_t i = 0; i < Name.size(); ++i)
    if (VtAsciiLower(word[i]) != Name[i]) return false;
  if (word.size() == Name.size()) {
    Value.clear();
    return true;
  }
  // For the name "qc", "-QC=Ab" gives the value "Ab" and "-qc" an empty one, while "-qcx" stops
  // here because "x" is not "=".
  if (word[Name.size()] != '=') return false;
  Value.assign(word.substr(Name.size() + 1));
  return true;
}

// A lone "-" is too short to be an option, which lets DvCmdLinePaths read it as standard input.
bool CmdLineArgsIsOption(const std::string& Arg) { return Arg.size() > 1 && Arg[0] == '-'; }

}  // namespace

bool GetArgVal(const TDvCmdLineArgs& Args, TDvArgNames Names, std::string& Value)
{
  for (const std::string& arg : Args)
    for (std::string_view name : Names)
      if (CmdLineArgsMatch(arg, name, Value)) return true;
  // A failed match leaves Value alone, so it is cleared here to keep a caller's earlier text from
  // passing as an answer.
  Value.clear();
  return false;
}

bool GetArg(const TDvCmdLineArgs& Args, TDvArgNames Names)
{
  std::string value;
  return GetArgVal(Args, Names, value);
}

std::uint64_t GetDvcliWnd(const TDvCmdLineArgs& Args)
{
  std::string value;
  if (!GetArgVal(Args, {"dvcliwnd"}, value) || value.empty()) return 0;
  std::uint64_t id = 0;
  const char* end = value.data() + value.size();
  const auto [ptr, ec] = std::from_chars(value.data(), end, id, 10);
  // The whole value must be digits that fit 64 bits: "12x" stops before the end and "-5" fails at
  // once, so both give 0.
  return ec == std::errc() && ptr == end ? id : 0;
}

std::vector<std::string> DvCmdLinePaths(const TDvCmdLineArgs& Args)
{
  std::vector<std::string> paths;
  for (const std::string& arg : Args) {
    if (CmdLineArgsIsOption(arg)) continue;
    if (arg == "-")
      paths.emplace_back("stdin://");
    else if (arg == "/dev/null")
      paths.emplace_back();
    else
      paths.push_back(arg);
  }
  return paths;
}

bool DvIsForcedSolo(const TDvCmdLineArgs* Args)
{
  const TDvCmdLineArgs& args = Args ? *Args : DvCmdLineArgs;
  for (const std::string& arg : args) {
    // The file is looked up with the "@" included, so an existing file literally named "@run" does
    // not count here.
    if (arg.starts_with('@') && !VtFileExists(arg)) return true;
  }
  for (const std::string& arg : args)
    if (arg == "-") return true;
  for (const std::string& arg : args)
    if (!arg.empty() && arg[0] != '-' && arg[0] != '@' && VtIsPipe(arg)) return true;
  if (GetArg(args, {"qc", "quickcompare"})) return true;
  if (GetArg(args, {"automerge"}) && !GetArg(args, {"reviewconflicts"})) return true;
  if (GetArg(args, {"exportdummy"})) return true;
  if (GetArg(args, {"showdfm", "showdfms"})) return true;
  // The effective user counts, so a process started by another user but running with root's rights
  // is included.
  return geteuid() == 0;
}

void DvSetProcessCmdLineArgs(int Argc, const char* const* Argv)
{
  DvCmdLineArgs.clear();
  for (int i = 1; i < Argc; ++i) DvCmdLineArgs.emplace_back(Argv[i]);
  DvHasCmdLineArgs = !DvCmdLineArgs.empty();
}
