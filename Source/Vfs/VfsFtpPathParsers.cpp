#include "VfsFtpPathParsers.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<TVfsFtpSystemSpecifics, 5> SystemSpecifics = {{
    {&GenerateUnixPath, &ParseUnixPath, &UnixIsUnixPath, false},  // stUnknown
    {&GenerateMVSPath, &ParseMVSPath, &MVSIsUnixPath, false},     // stMVS
    {&GenerateUnixPath, &ParseUnixPath, &UnixIsUnixPath, false},  // stUnix
    {&GenerateVMSPath, &ParseVMSPath, &VMSIsUnixPath, false},     // stVMS
    {&GenerateUnixPath, &ParseUnixPath, &UnixIsUnixPath, true},   // stZVM
}};

void FtpPathJoin(std::string& Result, const std::vector<std::string>& Parts, std::size_t First, std::size_t End,
                 char Separator)
{
  for (std::size_t i = First; i < End; ++i) {
    if (i > First) Result += Separator;
    Result += Parts[i];
  }
}

}  // namespace

const TVfsFtpSystemSpecifics& GetSystemSpecifics(TVfsFtpSystemType SystemType)
{
  const std::size_t index = SystemType < SystemSpecifics.size() ? SystemType : stUnknown;
  return SystemSpecifics[index];
}

// ---------------------------------------------------------------------------
// Unix

TVfsFtpPath ParseUnixPath(std::string_view S)
{
  TVfsFtpPath result;
  result.IsUnix = true;
  std::size_t start = 0;
  if (S.starts_with('/')) {
    start = 1;
  } else {
    result.Relative = true;
    if (S.starts_with("./")) start = 2;
  }
  while (start < S.size()) {
    // The search begins one character after the start, so no component is
    // empty ("a//b" gives "a" and "/b").
    const std::size_t slash = S.find('/', start + 1);
    const std::string_view component = S.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (result.Relative && result.Components.empty() && component == "..")
      ++result.UpCount;
    else
      result.Components.emplace_back(component);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return result;
}

std::string GenerateUnixPath(const TVfsFtpPath& P, TVfsFtpGeneratedPathType /*PathType*/)
{
  std::string result;
  if (P.Relative)
    for (std::int32_t i = 0; i < P.UpCount; ++i) result += "../";
  else
    result = "/";
  FtpPathJoin(result, P.Components, 0, P.Components.size(), '/');
  return result;
}

bool UnixIsUnixPath(std::string_view)
{
  return true;
}

// ---------------------------------------------------------------------------
// VMS

TVfsFtpPath ParseVMSPath(std::string_view S)
{
  TVfsFtpPath result;
  result.EntryType = etDir;
  const std::size_t colon = S.find(':');
  const bool hasDevice = colon != std::string_view::npos;
  std::size_t i = 0;
  if (hasDevice) {
    result.Components.emplace_back(S.substr(0, colon + 1));
    i = colon + 1;
  }
  const std::size_t n = S.size();
  if (i + 1 < n && S[i] == '[') {
    ++i;
    while (i + 1 < n && S[i] == '-') {
      result.Relative = true;
      ++result.UpCount;
      ++i;
    }
    if (i + 1 < n && S[i] == '.') {
      result.Relative = true;
      ++i;
    }
    if (i >= n) return result;
    if (S[i] == ']') {
      ++i;
    } else {
      for (;;) {
        const std::size_t delimiter = S.find_first_of(".]", i + 1);
        const std::string_view name = S.substr(i, delimiter == std::string_view::npos ? delimiter : delimiter - i);
        const bool first = result.Components.size() == (hasDevice ? 1u : 0u);
        if (name != "000000" || result.Relative || !first) result.Components.emplace_back(name);
        if (delimiter == std::string_view::npos) {
          i = n;
          break;
        }
        i = delimiter + 1;
        if (S[delimiter] == ']' || i >= n) break;
      }
    }
  } else {
    // A bare name, or a device alone.
    result.Relative = true;
  }
  if (i >= n) return result;
  if (S[i] == '/') ++i;
  if (i < n) {
    result.Components.emplace_back(S.substr(i));
    result.EntryType = etFile;
  }
  return result;
}

std::string GenerateVMSPath(const TVfsFtpPath& P, TVfsFtpGeneratedPathType PathType)
{
  std::string result;
  const std::vector<std::string>& parts = P.Components;
  std::size_t first = 0;
  if (!parts.empty() && parts.front().ends_with(':')) {
    result = parts.front();
    first = 1;
  }
  // The folders end before the last component unless the path is a folder.
  std::size_t end = parts.size();
  if (P.EntryType != etDir && end > 0) --end;
  const bool hasFolder = end > first;
  if (P.UpCount > 0 || hasFolder) {
    result += '[';
    result.append(static_cast<std::size_t>(std::max<std::int32_t>(P.UpCount, 0)), '-');
    if (hasFolder && P.Relative) result += '.';
    if (hasFolder) FtpPathJoin(result, parts, first, end, '.');
    result += ']';
  } else if (!P.Relative) {
    result += "[000000]";
  }
  if (P.EntryType == etFile && !parts.empty()) {
    if (PathType == ptURL) result += '/';
    result += parts.back();
  }
  return result;
}

bool VMSIsUnixPath(std::string_view)
{
  return false;
}

// ---------------------------------------------------------------------------
// MVS

bool MVSIsUnixPath(std::string_view S)
{
  return !(S.size() > 1 && S.front() == '\'');
}

TVfsFtpPath ParseMVSPath(std::string_view S)
{
  if (MVSIsUnixPath(S)) return ParseUnixPath(S);
  TVfsFtpPath result;
  result.EntryType = etDir;
  std::size_t quote = S.rfind('\'');
  const bool closed = quote != 0;
  if (!closed) quote = S.size();
  const std::string_view qualifiers = S.substr(1, quote - 1);
  for (std::size_t start = 0; !qualifiers.empty();) {
    const std::size_t dot = qualifiers.find('.', start);
    result.Components.emplace_back(qualifiers.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (closed && quote + 1 < S.size() && S[quote + 1] == '/') {
    result.Components.emplace_back(S.substr(quote + 2));
    result.EntryType = etFile;
  }
  return result;
}

std::string GenerateMVSPath(const TVfsFtpPath& P, TVfsFtpGeneratedPathType PathType)
{
  if (P.IsUnix) return GenerateUnixPath(P, PathType);
  if (P.Components.empty()) return {};
  std::size_t count = P.Components.size();
  if (P.EntryType == etFile) --count;
  std::string result;
  if (count > 0) {
    result = '\'';
    FtpPathJoin(result, P.Components, 0, count, '.');
    result += '\'';
  }
  if (P.EntryType == etFile) {
    if (!result.empty()) result += '/';
    result += P.Components.back();
  }
  return result;
}
