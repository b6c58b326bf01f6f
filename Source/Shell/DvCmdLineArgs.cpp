/*
 * Parses a command line once into a request record and answers questions from it. The record's
 * constructor splits each option into a lower-case key and a value, matches the key against the
 * name table and collects the remaining arguments as positionals and paths. The process-wide
 * arguments and request are filled by DvSetProcessCmdLine, and until then the request reports no
 * option as given. The standalone helpers either share the same key matching or build a temporary
 * record, so they follow the same rules.
 */
#include "DvCmdLineArgs.h"

#include "DvFileSessionHelpers.h"
#include "VtFileAPI.h"
#include "VtUtf8.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <utility>

// clang-format off
const std::array<TDvCmdLineOptionNames, dcoCount> DvCmdLineOptionNames{{
    {"?", "h", "help"},
    {"postupdate"},
    {"exportdummy"},
    {"showdfm"},
    {"showdfms"},
    {"silent"},
    {"closescript"},
    {"dvcliwnd"},
    {"clearcaseddiff"},
    {"fv", "fileviewer"},
    {"qc", "quickcompare"},
    {"edit"},
    {"automerge"},
    {"reviewconflicts"},
    {"force"},
    {"iu", "ignoreunimportant"},
    {"ro", "readonly"},
    {"ro1", "lro", "leftreadonly"},
    {"ro2", "rro", "rightreadonly"},
    {"ro3", "cro", "centerreadonly"},
    {"title1", "lefttitle"},
    {"title2", "righttitle"},
    {"title3", "centertitle"},
    {"title4", "outputtitle"},
    {"vcs1", "vcsleft"},
    {"vcs2", "vcsright"},
    {"vcs3", "vcscenter"},
    {"vcs4", "vcsoutput"},
    {"center"},
    {"mergeoutput"},
    {"savetarget"},
    {"sync"},
    {"expandall"},
    {"filters"},
    {"favorleft"},
    {"favorright"},
    {"embed"},
}};
// clang-format on

TDvCmdLineArgs DvCmdLineArgs;
bool DvHasCmdLineArgs = false;
TDvCmdLineRequest DvCmdLineRequest;

namespace {

// A lone "-" is too short to be an option. "--silent" is one, but its key becomes "-silent", which
// matches no name.
bool CmdLineArgsIsOption(std::string_view Arg) { return Arg.size() > 1 && Arg[0] == '-'; }

// An option's word up to its first "=" (lower case) and the value after it.
// The word is folded ASCII only, so its length, and with it the value's
// position, is the argument's own. Every name an option can match is its
// key: names hold no "=".
struct TCmdLineOptionKey {
  explicit TCmdLineOptionKey(std::string_view Option)
  {
    // Only the first "=" splits: "-FV=Text=a" gives the key "fv" and the value "Text=a".
    const std::string_view word = Option.substr(1);
    const std::size_t equals = word.find('=');
    // Without a "=" equals is npos, the largest size, so the minimum is the word's own length.
    Key.reserve(std::min(equals, word.size()));
    for (const char c : word.substr(0, equals)) Key += VtAsciiLower(c);
    if (equals != std::string_view::npos) Value = word.substr(equals + 1);
  }
  std::string Key;
  // A view into the argument, so the key must not outlive that string.
  std::string_view Value;
};

std::uint64_t CmdLineLauncherId(const std::string& Value)
{
  std::uint64_t id = 0;
  const char* end = Value.data() + Value.size();
  const auto [ptr, ec] = std::from_chars(Value.data(), end, id, 10);
  // The digits must fill the whole value: "12x", "-5", an empty value and a number beyond 64 bits
  // all give 0.
  return !Value.empty() && ec == std::errc() && ptr == end ? id : 0;
}

}  // namespace

TDvCmdLineRequest::TDvCmdLineRequest(const TDvCmdLineArgs& Args)
{
  for (std::size_t index = 0; index < Args.size(); ++index) {
    const std::string& arg = Args[index];
    if (!CmdLineArgsIsOption(arg)) {
      // Each positional adds exactly one entry to Paths as well, so the two lists keep matching
      // indexes.
      Positionals.push_back(arg);
      if (arg == "-")
        Paths.emplace_back("stdin://");
      else if (arg == "/dev/null")
        Paths.emplace_back();
      else
        Paths.push_back(arg);
      continue;
    }
    // Counted before any name is tried, so unknown and repeated options count too.
    ++OptionCount;
    const TCmdLineOptionKey key(arg);
    for (std::size_t option = 0; option < dcoCount; ++option) {
      TDvCmdLineOptionArg& given = Options[option];
      // Keeps the first match: with "-fv=A -fileviewer=B" the value stays "A".
      if (given.Given) continue;
      for (const std::string_view name : DvCmdLineOptionNames[option])
        if (!name.empty() && name == key.Key) {
          given.Given = true;
          given.Value.assign(key.Value);
          given.Index = index;
          break;
        }
    }
  }
  // Has to follow the loop, which fills the option's value.
  LauncherId = CmdLineLauncherId(Value(dcoDvcliWnd));
  NoBackups = FileCmdLineHasSwitch(Args, "nobackups");
}

void DvSetProcessCmdLine(TDvCmdLineArgs Args)
{
  // Args is moved from here, so the lines below read the global instead.
  DvCmdLineArgs = std::move(Args);
  DvHasCmdLineArgs = !DvCmdLineArgs.empty();
  DvCmdLineRequest = TDvCmdLineRequest(DvCmdLineArgs);
  FileNoBackups = DvCmdLineRequest.NoBackups;
}

void DvSetProcessCmdLineArgs(int Argc, const char* const* Argv)
{
  // The test also covers an Argc of 0, where Argv + 1 would lie past the end of the range.
  DvSetProcessCmdLine(Argc > 1 ? TDvCmdLineArgs(Argv + 1, Argv + Argc) : TDvCmdLineArgs());
}

bool GetArgVal(const TDvCmdLineArgs& Args, TDvArgNames Names, std::string& Value)
{
  // The order of the arguments decides, not the order of Names.
  for (const std::string& arg : Args) {
    if (!CmdLineArgsIsOption(arg)) continue;
    const TCmdLineOptionKey key(arg);
    for (std::string_view name : Names)
      if (!name.empty() && name == key.Key) {
        Value.assign(key.Value);
        return true;
      }
  }
  Value.clear();
  return false;
}

bool GetArg(const TDvCmdLineArgs& Args, TDvArgNames Names)
{
  std::string value;
  return GetArgVal(Args, Names, value);
}

std::uint64_t GetDvcliWnd(const TDvCmdLineArgs& Args) { return TDvCmdLineRequest(Args).LauncherId; }

std::vector<std::string> DvCmdLinePaths(const TDvCmdLineArgs& Args) { return TDvCmdLineRequest(Args).Paths; }

bool DvTakeLauncherRequest(TDvCmdLineArgs& Args, std::uint64_t& LauncherId)
{
  const auto marker = std::find(Args.begin(), Args.end(), "-sudodvcli");
  if (marker == Args.end()) return false;
  auto first = marker + 1;
  if (first != Args.end()) {
    // Parses this one argument alone, so a launcher id further along is not taken. An id of 0 or
    // one that is no number leaves the argument in Args and LauncherId unchanged.
    const TDvCmdLineRequest next(TDvCmdLineArgs{*first});
    if (next.Given(dcoDvcliWnd) && next.LauncherId != 0) {
      LauncherId = next.LauncherId;
      ++first;
    }
  }
  // Drops everything up to and including the marker, and a launcher id that was taken: "-sudodvcli
  // -dvcliwnd=7 a" leaves "a" and the id 7.
  Args.erase(Args.begin(), first);
  return true;
}

bool DvIsForcedSolo(const TDvCmdLineRequest& Request) { return DvRequestRunsSolo(Request) || geteuid() == 0; }

bool DvRequestRunsSolo(const TDvCmdLineRequest& Request)
{
  for (const std::string& arg : Request.Positionals)
    if (arg.starts_with('@') && !VtFileExists(arg)) return true;
  for (const std::string& arg : Request.Positionals)
    if (arg == "-") return true;
  for (const std::string& arg : Request.Positionals)
    if (!arg.empty() && arg[0] != '-' && arg[0] != '@' && VtIsPipe(arg)) return true;
  if (Request.Given(dcoQuickCompare)) return true;
  if (Request.Given(dcoAutoMerge) && !Request.Given(dcoReviewConflicts)) return true;
  if (Request.Given(dcoExportDummy)) return true;
  return Request.Given(dcoShowDfm) || Request.Given(dcoShowDfms);
}

bool DvIsForcedSolo(const TDvCmdLineArgs* Args)
{
  // A null Args uses the record already parsed, while a given one is parsed anew on each call.
  return Args ? DvIsForcedSolo(TDvCmdLineRequest(*Args)) : DvIsForcedSolo(DvCmdLineRequest);
}
