#include "DvSpecStrings.h"

#include "VtClasses.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <algorithm>

std::atomic<TDvExtractVcsBasePathFunc> DvExtractVcsBasePathEx{nullptr};

namespace {

constexpr std::string_view SpecProfilePrefix = "profile:";
constexpr std::size_t SpecNoPos = std::string_view::npos;

// The 0-based index where the path part of a URL or profile spec begins;
// Spec.size() when there is none.
std::size_t SpecPathIndex(std::string_view Spec, std::size_t SchemeLen)
{
  if (DvIsProfileSpec(Spec)) {
    const std::size_t question = Spec.find('?');
    return question == SpecNoPos ? Spec.size() : question + 1;
  }
  // The host starts behind "://"; a "/" right there (an empty host) is not
  // the one that ends it.
  const std::size_t from = SchemeLen + 4;
  const std::size_t slash = from < Spec.size() ? Spec.find('/', from) : SpecNoPos;
  return slash == SpecNoPos ? Spec.size() : slash + 1;
}

// The path part's index when Spec is a URL (or a profile spec).
bool SpecURLPathIndex(std::string_view Spec, std::size_t& Index)
{
  int schemeLen;
  if (!VtFindURLScheme(Spec, schemeLen)) return false;
  Index = SpecPathIndex(Spec, static_cast<std::size_t>(schemeLen));
  return true;
}

// The index of the last character of Chars before the path part, or the
// path part's own index, whichever is later.
std::size_t SpecLastOfInPath(std::string_view Spec, std::string_view Chars, std::size_t PathIndex)
{
  const std::size_t last = Spec.find_last_of(Chars);
  return last == SpecNoPos ? PathIndex : std::max(last, PathIndex);
}

// Where a URL's file name starts: after its last "/", but not before the
// path part.
std::size_t SpecNameIndex(std::string_view Spec, std::size_t PathIndex)
{
  const std::size_t slash = Spec.rfind('/');
  return slash == SpecNoPos ? PathIndex : std::max(slash + 1, PathIndex);
}

}  // namespace

bool DvIsProfileSpec(std::string_view Spec)
{
  return Spec.size() >= SpecProfilePrefix.size() && VtAsciiSameText(Spec.substr(0, SpecProfilePrefix.size()), SpecProfilePrefix);
}

bool DvParseProfileSpec(std::string_view Spec, std::string* Name, std::string* Path)
{
  if (Name) Name->clear();
  if (Path) Path->clear();
  if (!DvIsProfileSpec(Spec)) return false;
  std::string_view rest = Spec.substr(SpecProfilePrefix.size());
  const std::size_t question = rest.find('?');
  std::string_view name = rest.substr(0, question);
  if (name.starts_with("//")) name.remove_prefix(2);
  if (Name) *Name = name;
  if (Path && question != SpecNoPos) *Path = rest.substr(question + 1);
  return true;
}

std::string DvEncodeProfileSpec(std::string_view Name, std::string_view Path)
{
  std::string result(SpecProfilePrefix);
  result += Name;
  if (!Path.empty()) {
    result += '?';
    result += Path;
  }
  return result;
}

int DvGetPathStart(std::string_view Spec)
{
  std::size_t index;
  if (!SpecURLPathIndex(Spec, index)) return 1;
  return static_cast<int>(index) + 1;
}

std::string DvAddRelativePathToSpec(std::string_view Spec, std::string_view RelPath)
{
  std::string name, path;
  if (DvParseProfileSpec(Spec, &name, &path)) {
    // A path that ends in "/" (the profile's root "/") gets no second one.
    if (!path.empty()) path = VtIncludeTrailingPathDelimiter(path);
    path += RelPath;
    return DvEncodeProfileSpec(name, path);
  }
  std::string result = VtIsURL(Spec) ? VtAddURLSlash(Spec) : VtIncludeTrailingPathDelimiter(Spec);
  result += RelPath;
  return result;
}

std::string DvExtractFileName(std::string_view Spec)
{
  std::size_t pathIndex;
  if (!SpecURLPathIndex(Spec, pathIndex)) return VtExtractFileName(Spec);
  return std::string(Spec.substr(SpecNameIndex(Spec, pathIndex)));
}

std::string DvExtractFileExt(std::string_view Spec)
{
  std::size_t pathIndex;
  if (!SpecURLPathIndex(Spec, pathIndex)) return VtExtractFileExt(Spec);
  const std::size_t dot = SpecLastOfInPath(Spec, "./", pathIndex);
  return dot < Spec.size() && Spec[dot] == '.' ? std::string(Spec.substr(dot)) : std::string();
}

std::string DvChangeFileExt(std::string_view Spec, std::string_view Ext)
{
  std::size_t pathIndex;
  if (!SpecURLPathIndex(Spec, pathIndex)) return VtChangeFileExt(Spec, Ext);
  const std::size_t dot = SpecLastOfInPath(Spec, "./", pathIndex);
  std::string result(dot < Spec.size() && Spec[dot] == '.' ? Spec.substr(0, dot) : Spec);
  result += Ext;
  return result;
}

std::string DvExtractFilePath(std::string_view Spec)
{
  std::size_t pathIndex;
  if (!SpecURLPathIndex(Spec, pathIndex)) return VtExtractFilePath(Spec);
  return std::string(Spec.substr(0, SpecNameIndex(Spec, pathIndex)));
}

std::string DvExtractFileDir(std::string_view Spec)
{
  std::size_t pathIndex;
  if (!SpecURLPathIndex(Spec, pathIndex)) return VtExtractFileDir(Spec);
  // A URL's path part starts behind its scheme, so pathIndex is at least 1.
  const std::size_t last = SpecLastOfInPath(Spec, "/", pathIndex - 1);
  std::string_view dir = Spec.substr(0, last + 1);
  if (dir.ends_with('/') || dir.ends_with('?')) dir.remove_suffix(1);
  return std::string(dir);
}

std::string DvExtractURLPath(std::string_view Spec)
{
  std::string path;
  if (DvParseProfileSpec(Spec, nullptr, &path)) return path;
  if (!VtParseURL(Spec, nullptr, nullptr, nullptr, nullptr, nullptr, &path)) throw EVtException(VtLoadResString(SInvalidURL));
  return path;
}

std::string DvExtractProfileFolder(std::string_view Name)
{
  const std::size_t slash = Name.rfind('/');
  return slash == SpecNoPos ? std::string() : std::string(Name.substr(0, slash));
}

std::string DvExtractProfileName(std::string_view Name)
{
  const std::size_t slash = Name.rfind('/');
  return std::string(slash == SpecNoPos ? Name : Name.substr(slash + 1));
}

std::string DvExtractVcsBasePath(std::string_view Spec)
{
  const TDvExtractVcsBasePathFunc func = DvExtractVcsBasePathEx.load();
  return func ? func(Spec) : std::string(Spec);
}

std::string DvExtractVcsFileName(std::string_view Spec)
{
  return VtExtractFileName(DvExtractVcsBasePath(Spec));
}
