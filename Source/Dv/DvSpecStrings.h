// Spec strings: how a side or an item is named. A spec is a local path, a URL
// (VtIsURL), or a connection-profile spec "profile:NAME", optionally followed
// by "?" and a path inside the profile; a version-control tool may decorate a
// spec further.
//
// These helpers split and rebuild specs so that callers can treat every kind
// like a path: the file name, extension and folder of a URL or profile spec
// come from its path part only, never from the host or the profile name.
// "profile:" is a URL scheme to VtIsURL, so profile specs take the URL forms
// below, with the path part starting after the first "?". Local paths go to
// the plain path procedures of VtStrProcs.
//
// Pure string procedures on UTF-8 texts with 1-based byte positions; nothing
// touches the file system and only DvExtractURLPath raises.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

// Begins with "profile:", ASCII case ignored.
bool DvIsProfileSpec(std::string_view Spec);
// False when Spec is no profile spec. Otherwise Name is the text after
// "profile:" up to the first "?" (without a leading "//") and Path the text
// after that "?" (empty without one). Either output may be null; both are
// cleared first whenever given.
bool DvParseProfileSpec(std::string_view Spec, std::string* Name = nullptr, std::string* Path = nullptr);
// "profile:" + Name, then "?" + Path when Path is not empty.
std::string DvEncodeProfileSpec(std::string_view Name, std::string_view Path);

// The position of the path part's first character: after the first "?" of a
// profile spec; after the first "/" behind a URL's host (a "/" right after
// "://" is not that one); length + 1 when there is no path part; 1 for a
// local path.
int DvGetPathStart(std::string_view Spec);

// RelPath appended to Spec's path, with one "/" between them: inside the
// profile for a profile spec (a profile spec without path gets RelPath as
// its path, with no "/" in front).
std::string DvAddRelativePathToSpec(std::string_view Spec, std::string_view RelPath);

// File name, extension and folder as VtExtractFileName and its siblings
// answer them for local paths. For a URL the file name never starts before
// the path part, an extension is found only inside it, and the folder keeps
// at least everything before it (the whole URL of a host without a path).
std::string DvExtractFileName(std::string_view Spec);
std::string DvExtractFileExt(std::string_view Spec);
std::string DvChangeFileExt(std::string_view Spec, std::string_view Ext);
// Up to and including the last "/".
std::string DvExtractFilePath(std::string_view Spec);
// Without the final "/" (or the "?" that ends a profile spec's name).
std::string DvExtractFileDir(std::string_view Spec);

// The path of a profile spec, else the path part VtParseURL answers (without
// the leading "/", percent-decoded). Raises EVtException "Invalid URL:" for a
// spec that is neither.
std::string DvExtractURLPath(std::string_view Spec);

// Saved profile names live in folders joined with "/": the text before the
// last "/" (empty when there is none) and the text after it (the whole name
// when there is none).
std::string DvExtractProfileFolder(std::string_view Name);
std::string DvExtractProfileName(std::string_view Name);

// Removes version-control decorations from a spec. The version-control
// command-line unit installs its procedure at start-up; until then specs come
// back unchanged.
using TDvExtractVcsBasePathFunc = std::string (*)(std::string_view Spec);
extern std::atomic<TDvExtractVcsBasePathFunc> DvExtractVcsBasePathEx;

std::string DvExtractVcsBasePath(std::string_view Spec);
// VtExtractFileName of DvExtractVcsBasePath(Spec).
std::string DvExtractVcsFileName(std::string_view Spec);
