// Version-control tools that run the program under a name of their own
// (ClearCase's "compare", "xmerge", ...): their arguments turned into the
// program's options before anything else reads them, the program's exit
// codes mapped back to what the tool expects, directory-diff listings opened
// as folders, and the real file name behind a version-control spec.
#pragma once

#include "DvCmdLineArgs.h"
#include "DvExitCodes.h"

#include <string>
#include <string_view>

struct TDirSessionData;

// The version-extended naming suffix of ClearCase ("@@" unless the
// environment names another); empty until a ClearCase command line or
// environment was seen. Set at start-up, read afterwards.
extern std::string ClearCaseSuffix;

// Tries each known tool's conversion on the process's own arguments (Args,
// changed in place; Argv0 the program path as the process got it); the exit
// code converter of the first that recognised its command line, else
// nullptr. Installs ExtractVcsBasePath first (DvVcsArgsInit): the start-up
// calls this before anything reads a spec.
TDvExitCodeConvertFunc VcsCmdLineInit(std::string_view Argv0, TDvCmdLineArgs& Args);
// The name of a converter VcsCmdLineInit returns ("clearcase"), by which a
// request handed to another instance names it; empty for nullptr or a
// converter of no tool.
std::string VcsExitCodeConverterName(TDvExitCodeConvertFunc Converter);
// The converter of that name; nullptr when no tool has it.
TDvExitCodeConvertFunc VcsExitCodeConverterNamed(std::string_view Name);
// The program's name as the tool invoked it: Argv0 without double quotes,
// its file name, lower case, a final ".exe" removed.
std::string GetArgv0(std::string_view Argv0);

// Rewrites ClearCase's arguments into the program's options when Argv0 names
// one of ClearCase's tools ("compare", "xcompare", "merge", "xmerge", a name
// beginning "ccrc_" or ending "diffmrg"); sets ClearCaseSuffix from the
// environment whatever the name. True when the command line was ClearCase's.
bool ClearCaseConvertArgs(std::string_view Argv0, TDvCmdLineArgs& Args);
// 0 for 0, 1 and 2 (the same, or merged), 1 for anything else.
std::int32_t ClearCaseConvertExitCode(std::int32_t Code);
// Opens each given side of Data (left, right, center, output) and makes a
// file among them a folder of its directory-diff listing; a local listing's
// second line names the side's version-control spec (after its first ":")
// unless one was given. A side that cannot be opened stays without entry.
void ClearCaseInitDDiff(TDirSessionData& Data);

// A spec holding ClearCaseSuffix followed by its end, "/" or "\".
bool IsClearCasePath(std::string_view Spec);
// The element path before the suffix of the last "/main/" branch:
// "/vobs/src/a.c@@/main/4" gives "/vobs/src/a.c"; empty without "/main/".
std::string ExtractClearCaseBasePath(std::string_view Spec);
// A URL whose scheme begins with "svn" (svn, svn+ssh).
bool IsSvnPath(std::string_view Spec);
// The URL without its peg revision ("@123" or "@{date}" before a "/" or the
// end).
std::string ExtractSvnBasePath(std::string_view Spec);
// An http or https URL.
bool IsHttpPath(std::string_view Spec);
// The URL's document: the last segment of its path, without query,
// fragment or ";" parameters, percent-decoded; "file.htm" when empty.
std::string ExtractHttpBasePath(std::string_view Spec);
// The base path by the first test that holds (ClearCase, Subversion, HTTP);
// otherwise Spec unchanged.
std::string ExtractVcsBasePath(std::string_view Spec);

// Installs ExtractVcsBasePath as DvExtractVcsBasePathEx (static registrars
// of a static library may be dropped, so this is an explicit call).
void DvVcsArgsInit();
