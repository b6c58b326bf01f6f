/*
 * Turns a ClearCase command line into the program's own options at start-up and later reduces
 * version-control specs to plain file names. VcsCmdLineInit first installs the base-path function,
 * then offers the arguments to each row of a converter table; the row that accepts also supplies
 * the exit-code converter. The conversion leaves its suffix in ClearCaseSuffix, and the ClearCase
 * path tests depend on it, so it has to run before specs are examined. Directory-diff listings are
 * opened separately, once the session's specs are known.
 */
#include "DvVcsArgs.h"

#include "DvJobs.h"
#include "DvSessions.h"
#include "DvSpecStrings.h"
#include "VfsClearCase.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"
#include "VtRegExpr.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <unistd.h>  // environ

#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>

// A plain global without a lock: ClearCaseConvertArgs must be done with it before other threads
// read it.
std::string ClearCaseSuffix;

namespace {

using TVcsArgsConverter = bool (*)(std::string_view Argv0, TDvCmdLineArgs& Args);

// Rows are searched by Name and by ExitCode as well as tried in order, so both must be unique to a
// row.
struct TVcsArgsConverters {
  std::string_view Name;
  TVcsArgsConverter Args;
  TDvExitCodeConvertFunc ExitCode;
};

constexpr TVcsArgsConverters VcsArgsConverters[] = {{"clearcase", &ClearCaseConvertArgs, &ClearCaseConvertExitCode}};

// The names "-fname" values take, by the side they name.
constexpr std::string_view VcsArgsPaths[] = {"vcscenter", "vcsleft", "vcsright"};

// CLEARCASE_XN_SFX decides even when set to an empty value. Otherwise one variable beginning
// "CLEARCASE_" is enough for "@@"; with none, the suffix stays as it was.
void VcsArgsSuffixFromEnvironment()
{
  if (const char* suffix = std::getenv("CLEARCASE_XN_SFX")) {
    ClearCaseSuffix = suffix;
    return;
  }
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).starts_with("CLEARCASE_")) {
      ClearCaseSuffix = "@@";
      return;
    }
}

// The comparison is case-sensitive and relies on GetArgv0 having lowered the name.
bool VcsArgsIsClearCaseName(std::string_view Name)
{
  return Name == "compare" || Name == "xcompare" || Name == "merge" || Name == "xmerge" || Name.starts_with("ccrc_") ||
         Name.ends_with("diffmrg");
}

// Argument K becomes "-Name=" followed by argument K+1, which goes.
void VcsArgsConvertValue(TDvCmdLineArgs& Args, std::size_t K, std::string_view Name)
{
  // The value is copied before the erase shifts the later arguments down, so K + 1 must exist.
  // "-fname", "a.c" becomes "-vcsleft=a.c", and the caller's next step lands behind the value,
  // which is never taken for an option.
  Args[K] = "-" + std::string(Name) + "=" + Args[K + 1];
  Args.erase(Args.begin() + static_cast<std::ptrdiff_t>(K) + 1);
}

// Reads a listing's second line; its text after the first ":", when it has one.
std::string VcsArgsListingVcsSpec(const std::string& LocalSpec)
{
  std::ifstream in(LocalSpec, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || !std::getline(in, line)) return {};
  // The binary stream keeps the "\r" of a CRLF line, which would otherwise end up in the spec.
  if (line.ends_with('\r')) line.pop_back();
  const std::size_t colon = line.find(':');
  return colon == std::string::npos ? std::string() : line.substr(colon + 1);
}

}  // namespace

TDvExitCodeConvertFunc VcsCmdLineInit(std::string_view Argv0, TDvCmdLineArgs& Args)
{
  DvVcsArgsInit();
  // A converter that answers false must leave Args untouched, since the next row gets the same
  // list.
  for (const TVcsArgsConverters& row : VcsArgsConverters)
    if (row.Args(Argv0, Args)) return row.ExitCode;
  return nullptr;
}

// The name can travel to another process, where a function's address would mean nothing.
std::string VcsExitCodeConverterName(TDvExitCodeConvertFunc Converter)
{
  if (!Converter) return {};
  for (const TVcsArgsConverters& row : VcsArgsConverters)
    if (row.ExitCode == Converter) return std::string(row.Name);
  return {};
}

TDvExitCodeConvertFunc VcsExitCodeConverterNamed(std::string_view Name)
{
  for (const TVcsArgsConverters& row : VcsArgsConverters)
    if (row.Name == Name) return row.ExitCode;
  return nullptr;
}

std::string GetArgv0(std::string_view Argv0)
{
  std::string token;
  for (const char c : Argv0)
    if (c != '"') token += c;
  std::string name = VtExtractFileName(token);
  for (char& c : name) c = VtAsciiLower(c);
  // Tested after lowering, so "XMERGE.EXE" gives "xmerge".
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  return name;
}

bool ClearCaseConvertArgs(std::string_view Argv0, TDvCmdLineArgs& Args)
{
  // Runs before the name check, so a start under another name still recognises ClearCase specs.
  VcsArgsSuffixFromEnvironment();
  const std::string name = GetArgv0(Argv0);
  if (!VcsArgsIsClearCaseName(name)) return false;
  if (ClearCaseSuffix.empty()) ClearCaseSuffix = "@@";

  bool baseNoValue = false;
  bool seenBase = false;
  std::size_t pathIdx = 0;
  // Counted beforehand because the loop below replaces the "-fname" entries as it goes.
  std::size_t fnameCount = 0;
  for (const std::string& arg : Args)
    if (arg == "-fname") ++fnameCount;

  // The last argument is never examined: every conversion takes a value.
  for (std::size_t k = 0; k + 1 < Args.size(); ++k) {
    const std::string& arg = Args[k];
    if (arg == "-base") {
      seenBase = true;
      const std::string& next = Args[k + 1];
      if (next.empty() || next[0] != '-')
        VcsArgsConvertValue(Args, k, "center");
      else
        baseNoValue = true;
    } else if (arg == "-fname") {
      // With fewer than three paths and no "-base" so far there is no center, so two "-fname"
      // values become left and right.
      if (pathIdx == 0 && !seenBase && fnameCount < 3) pathIdx = 1;
      // Only three sides have a version-control path: a further "-fname"
      // and its value are left as they are.
      if (pathIdx < std::size(VcsArgsPaths)) {
        // After a "-base" without a value the first path is the center file itself: "-base -fname
        // a -fname b -fname c" gives "-center=a", "-vcsleft=b" and "-vcsright=c", with "-base"
        // left in place.
        VcsArgsConvertValue(Args, k, pathIdx == 0 && baseNoValue ? "center" : VcsArgsPaths[pathIdx]);
        ++pathIdx;
      }
    } else if (arg == "-out") {
      VcsArgsConvertValue(Args, k, "mergeoutput");
    } else if (arg == "-status_only") {
      Args[k] = "-qc";
    } else if (arg == "-blank_ignore") {
      Args[k] = "-ignoreunimportant";
    } else if (arg == "-directory") {
      if (name != "merge" && name != "xmerge") Args[k] = "-clearcaseddiff";
    }
  }

  if (name == "merge") {
    bool abort = false;
    // "-abort" stays in the list; it only keeps "-reviewconflicts" from being added.
    for (const std::string& arg : Args) abort = abort || VtAsciiSameText(arg, "-abort");
    Args.emplace_back("-automerge");
    if (!abort) Args.emplace_back("-reviewconflicts");
  }
  return true;
}

// The unsigned cast turns negative codes into large ones, so -1 gives 1, not 0.
std::int32_t ClearCaseConvertExitCode(std::int32_t Code) { return static_cast<std::uint32_t>(Code) <= 2 ? 0 : 1; }

// Sides are opened one after another, and a failed one is skipped without stopping the rest. The
// entry is stored before the file test, so a side that already is a folder or container is kept as
// it is.
void ClearCaseInitDDiff(TDirSessionData& Data)
{
  auto context = std::make_unique<TJobContext>(nullptr);
  for (std::size_t side = 0; side < Data.Specs.size(); ++side) {
    if (Data.Specs[side].empty()) continue;
    TVfsGetEntryJob* job = VfsManager()->GetEntry(context.get(), Data.Specs[side]);
    job->Run();
    job->WaitForBad();
    if (job->Status() != jsSuccess) continue;
    const IVfsEntryExRef entry = job->Entry();
    if (!entry) continue;
    Data.Entries[side] = entry;
    if (entry->EntryType() != etFile || entry->IsContainer()) continue;
    entry->SetResource(std::make_unique<TVfsClearCaseDDiffResource>(entry.get()));
    if (entry->IsLocal() && Data.VcsSpecs[side].empty()) Data.VcsSpecs[side] = VcsArgsListingVcsSpec(entry->LocalSpec());
  }
  context->WaitForBad();
}

bool IsClearCasePath(std::string_view Spec)
{
  // An empty suffix would be found at position 0, and every spec beginning with "/" would pass as
  // ClearCase's.
  if (ClearCaseSuffix.empty()) return false;
  const std::size_t p = Spec.find(ClearCaseSuffix);
  if (p == std::string_view::npos) return false;
  const std::size_t end = p + ClearCaseSuffix.size();
  return end == Spec.size() || Spec[end] == '/' || Spec[end] == '\\';
}

std::string ExtractClearCaseBasePath(std::string_view Spec)
{
  // The last branch counts, since folders can carry versions too: "/src@@/main/2/a.c@@/main/4"
  // gives "/src@@/main/2/a.c".
  const std::size_t main = Spec.rfind("/main/");
  if (main == std::string_view::npos) return {};
  std::size_t end = main;  // the base path's length
  const std::size_t len = ClearCaseSuffix.size();
  // The length check keeps end - len from wrapping below zero.
  if (end >= len && Spec.substr(end - len, len) == ClearCaseSuffix) end -= len;
  return std::string(Spec.substr(0, end));
}

bool IsSvnPath(std::string_view Spec) { return VtExtractURLScheme(Spec).starts_with("svn"); }

std::string ExtractSvnBasePath(std::string_view Spec)
{
  TVtRegExpr re;
  re.SetExpression(R"((@\d+|@\{[^}]+\})(/|$))");
  std::string result(Spec);
  if (!re.Match(result)) return result;
  // Only the revision goes: a "/" after it still separates two names.
  const std::size_t at = static_cast<std::size_t>(re.GetMatchStrIndex()) - 1;
  // In "t@12/a.c" the match "@12/" is four long; three characters go, leaving "t/a.c".
  std::size_t len = static_cast<std::size_t>(re.GetMatchStrLen());
  if (len > 0 && result[at + len - 1] == '/') --len;
  result.erase(at, len);
  return result;
}

bool IsHttpPath(std::string_view Spec)
{
  const std::string scheme = VtExtractURLScheme(Spec);
  return scheme == "http" || scheme == "https";
}

std::string ExtractHttpBasePath(std::string_view Spec)
{
  std::size_t start = Spec.find("://");
  start = start == std::string_view::npos ? 0 : start + 3;
  const std::size_t stop = std::min(Spec.find_first_of("?#", start), Spec.size());
  const std::size_t slash = Spec.substr(0, stop).rfind('/');
  std::string document;
  // A slash before start belongs to "://", so a URL with only a host has no document.
  if (slash != std::string_view::npos && slash >= start) {
    std::string_view segment = Spec.substr(slash + 1, stop - slash - 1);
    segment = segment.substr(0, segment.find(';'));
    // Parameters are cut before decoding, so an encoded ";" stays in the name; the file name is
    // taken after it, so "x%2Fy.c" gives "y.c".
    document = VtExtractFileName(VtPercentDecode(std::string(segment)));
  }
  return document.empty() ? "file.htm" : document;
}

std::string ExtractVcsBasePath(std::string_view Spec)
{
  if (IsClearCasePath(Spec)) return ExtractClearCaseBasePath(Spec);
  if (IsSvnPath(Spec)) return ExtractSvnBasePath(Spec);
  if (IsHttpPath(Spec)) return ExtractHttpBasePath(Spec);
  return std::string(Spec);
}

void DvVcsArgsInit() { DvExtractVcsBasePathEx.store(&ExtractVcsBasePath); }
