// How a request's command line is read: the one parser that turns the
// arguments into a request record (TDvCmdLineRequest: every option the shell
// reads, the paths, the launcher id), the process's own arguments and
// request, and the rule that makes a request run in an instance of its own.
//
// The process gets argv, so the request is the arguments as given (never
// joined and split again); a version-control tool's arguments are converted
// (DvVcsArgs) before they are parsed. An argument is an option when it is
// longer than "-" and begins with "-"; its word is the rest in lower case
// (ASCII only, so the value keeps its place). An option matches a name when
// its word equals the name or continues with "=" right after it; the value is
// the rest of the argument after that "=", case kept ("-opt:value" is an
// option of its own, matching nothing). Options the shell does not know are
// counted and otherwise ignored. The first argument matching any of an
// option's names wins. "-nobackups" alone is read as the file sessions read
// a switch (FileCmdLineHasSwitch: the whole argument, no value). Arguments
// beginning with "/" are never options; every argument that is not an option
// is a path, in order. Nothing outside this
// unit looks at the arguments for options: the shell reads the record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// A command line: the arguments in order, the program path not among them.
using TDvCmdLineArgs = std::vector<std::string>;
using TDvArgNames = std::initializer_list<std::string_view>;

// The options the shell reads; each has its names in one table of the
// parser (DvCmdLineOptionNames), the first its own.
enum TDvCmdLineOption : std::uint8_t {
  dcoHelp,               // "?", "h", "help"
  dcoPostUpdate,         // "postupdate"
  dcoExportDummy,        // "exportdummy"
  dcoShowDfm,            // "showdfm"
  dcoShowDfms,           // "showdfms"
  dcoSilent,             // "silent"
  dcoCloseScript,        // "closescript"
  dcoDvcliWnd,           // "dvcliwnd"
  dcoClearCaseDDiff,     // "clearcaseddiff"
  dcoFileViewer,         // "fv", "fileviewer"
  dcoQuickCompare,       // "qc", "quickcompare"
  dcoEdit,               // "edit"
  dcoAutoMerge,          // "automerge"
  dcoReviewConflicts,    // "reviewconflicts"
  dcoForce,              // "force"
  dcoIgnoreUnimportant,  // "iu", "ignoreunimportant"
  dcoReadOnly,           // "ro", "readonly"
  dcoReadOnlyLeft,       // "ro1", "lro", "leftreadonly"
  dcoReadOnlyRight,      // "ro2", "rro", "rightreadonly"
  dcoReadOnlyCenter,     // "ro3", "cro", "centerreadonly"
  dcoTitleLeft,          // "title1", "lefttitle"
  dcoTitleRight,         // "title2", "righttitle"
  dcoTitleCenter,        // "title3", "centertitle"
  dcoTitleOutput,        // "title4", "outputtitle"
  dcoVcsLeft,            // "vcs1", "vcsleft"
  dcoVcsRight,           // "vcs2", "vcsright"
  dcoVcsCenter,          // "vcs3", "vcscenter"
  dcoVcsOutput,          // "vcs4", "vcsoutput"
  dcoCenter,             // "center"
  dcoMergeOutput,        // "mergeoutput"
  dcoSaveTarget,         // "savetarget"
  dcoSync,               // "sync"
  dcoExpandAll,          // "expandall"
  dcoFilters,            // "filters"
  dcoFavorLeft,          // "favorleft"
  dcoFavorRight,         // "favorright"
  dcoEmbed,              // "embed"
  dcoCount
};

// The names of each option (lower case), indexed by TDvCmdLineOption.
using TDvCmdLineOptionNames = std::array<std::string_view, 3>;
extern const std::array<TDvCmdLineOptionNames, dcoCount> DvCmdLineOptionNames;

// One option as the command line gave it: whether an argument matched, and
// the value and place among the arguments of the first one that did (the
// value empty when it had none).
struct TDvCmdLineOptionArg {
  bool Given = false;
  std::string Value;
  std::size_t Index = 0;
};

// A command line parsed once: every option the shell reads, the paths and
// the launcher id.
struct TDvCmdLineRequest {
  TDvCmdLineRequest() = default;
  // The parser.
  explicit TDvCmdLineRequest(const TDvCmdLineArgs& Args);

  bool Given(TDvCmdLineOption Option) const { return Options[Option].Given; }
  const std::string& Value(TDvCmdLineOption Option) const { return Options[Option].Value; }
  // All arguments, options (known or not) and paths.
  std::size_t ArgCount() const { return OptionCount + Positionals.size(); }

  std::array<TDvCmdLineOptionArg, dcoCount> Options;
  // The arguments that are options, known or not.
  std::size_t OptionCount = 0;
  // The arguments that are no options, as given, in order.
  std::vector<std::string> Positionals;
  // The same as paths: "-" read as "stdin://" and "/dev/null" as an empty
  // path (a side left empty).
  std::vector<std::string> Paths;
  // The launcher id of "dvcliwnd" (unsigned decimal); 0 when absent or not
  // a number.
  std::uint64_t LauncherId = 0;
  // "-nobackups" is among the arguments, as a switch without a value
  // (FileCmdLineHasSwitch); the process's request sets FileNoBackups.
  bool NoBackups = false;
};

// The process's own arguments (as the process was given them, converted for
// a version-control tool), whether there are any, and their request; filled
// once at start-up. DvSolo lives in DvAppHooks.h.
extern TDvCmdLineArgs DvCmdLineArgs;
extern bool DvHasCmdLineArgs;
extern TDvCmdLineRequest DvCmdLineRequest;
// Fills the three from Args, and FileNoBackups from the request.
void DvSetProcessCmdLine(TDvCmdLineArgs Args);
// The same from main's arguments (Argv[0], the program path, left out).
void DvSetProcessCmdLineArgs(int Argc, const char* const* Argv);

// The matching rule on its own, as the parser applies it: true when an
// option of Args matches one of Names (lower case); Value is its value,
// empty otherwise or when it has none.
bool GetArgVal(const TDvCmdLineArgs& Args, TDvArgNames Names, std::string& Value);
bool GetArg(const TDvCmdLineArgs& Args, TDvArgNames Names);
// TDvCmdLineRequest(Args).LauncherId and .Paths.
std::uint64_t GetDvcliWnd(const TDvCmdLineArgs& Args);
std::vector<std::string> DvCmdLinePaths(const TDvCmdLineArgs& Args);
// A launcher's request on the process's own command line (dvcli starts the
// program as "duvessa -sudodvcli [-dvcliwnd=<id>] ARGS"): when Args holds the
// exact argument "-sudodvcli", Args becomes the arguments after it, less a
// launcher id option right after it, whose id goes to LauncherId; true then.
// Otherwise Args and LauncherId stay as they are and the answer is false.
bool DvTakeLauncherRequest(TDvCmdLineArgs& Args, std::uint64_t& LauncherId);
// True when the request must run in an instance of its own (a script, a
// pipe or standard input, a quick compare, an automatic merge without
// review, the developer switches, running as root). nullptr: the process's
// own request.
bool DvIsForcedSolo(const TDvCmdLineRequest& Request);
// The same without the superuser rule: what the request itself asks.
bool DvRequestRunsSolo(const TDvCmdLineRequest& Request);
bool DvIsForcedSolo(const TDvCmdLineArgs* Args);
