/*
 * Collects free functions on byte strings: paths, URLs, replacing and trimming, delimited lists,
 * encodings, and a few facts about the running process. Most take a view or a value and return a
 * new string, so they share no state and can be called in any order. The larger ones build on the
 * small ones: URL parsing and building on the percent codecs, the list readers on VtStrToFields,
 * the bundle look-ups on the executable's path. Shared mutable state is limited to the browser
 * agent and the resource-string translator, each behind its own mutex. Functions that take or
 * return a position as int count from 1.
 */
#include "VtStrProcs.h"

#include "VtUtf8.h"

#include <link.h>
#include <syslog.h>
#include <unistd.h>

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// Upper case serves the percent encoder, lower case the build identifier.
constexpr char HexDigits[] = "0123456789ABCDEF";
constexpr char LowerHexDigits[] = "0123456789abcdef";

constexpr bool IsWhitespace(char C)
{
  return C == '\t' || C == '\n' || C == '\r' || C == ' ';
}

constexpr bool IsAsciiLetter(char C)
{
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

constexpr bool IsDigit(char C)
{
  return C >= '0' && C <= '9';
}

constexpr bool IsHexDigit(char C)
{
  return IsDigit(C) || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f');
}

TVtByteSet ByteSet(std::string_view Chars)
{
  TVtByteSet result;
  // The cast keeps bytes from 0x80 up from becoming negative positions where char is signed.
  for (char c : Chars) result.set(static_cast<unsigned char>(c));
  return result;
}

const TVtByteSet& WhitespaceSet()
{
  static const TVtByteSet set = ByteSet("\t\n\r ");
  return set;
}

// A port: decimal digits only, within the 32-bit signed range; -1 otherwise.
int ParsePort(std::string_view S)
{
  // Ten digits at most keep the sum below far from 64-bit overflow; the final test then cuts at
  // the 32-bit limit. "2147483647" passes, "2147483648" gives -1, and so does an empty text.
  if (S.empty() || S.size() > 10) return -1;
  std::int64_t value = 0;
  for (char c : S) {
    if (!IsDigit(c)) return -1;
    value = value * 10 + (c - '0');
  }
  return value <= INT32_MAX ? static_cast<int>(value) : -1;
}

// The leading "//server/share" of a path, the only drive form the runtime's
// path procedures know on this system; empty otherwise.
std::string_view UNCDrive(std::string_view Path)
{
  if (Path.size() < 2 || Path[0] != '/' || Path[1] != '/') return {};
  std::size_t share = Path.find('/', 2);
  // "//srv/share/a" gives "//srv/share"; "//srv" has no share and is returned whole. The min turns
  // a missing third separator into the end of the path.
  if (share == std::string_view::npos) return Path;
  return Path.substr(0, std::min(Path.find('/', share + 1), Path.size()));
}

// The folder names of a folder part ending in "/": an absolute folder's first
// element is empty; empty names from doubled separators are skipped.
std::vector<std::string_view> FolderElements(std::string_view Folder)
{
  std::vector<std::string_view> result;
  std::size_t start = 0;
  for (std::size_t slash; (slash = Folder.find('/', start)) != std::string_view::npos; start = slash + 1) {
    std::string_view name = Folder.substr(start, slash - start);
    // "/a//b/" gives "", "a" and "b". The empty first name keeps an absolute folder from matching
    // a relative one. Text after the last "/" is ignored, and the views point into Folder, which
    // has to outlive them.
    if (!name.empty() || slash == 0) result.push_back(name);
  }
  return result;
}

// Occurrence positions for VtStringReplace: the first 16 without touching the
// heap, then a vector that grows by half its size.
class TPositionList {
public:
  void Add(std::size_t Pos)
  {
    if (FCount < FInline.size()) {
      FInline[FCount] = Pos;
    } else {
      // FCount includes the 16 inline entries, so the request always exceeds the vector's size:
      // the first overflow asks for 24 slots, and once those are full FCount is 40 and 60 are
      // asked for.
      if (FHeap.size() == FHeap.capacity()) FHeap.reserve(FCount + FCount / 2);
      FHeap.push_back(Pos);
    }
    ++FCount;
  }
  std::size_t Count() const { return FCount; }
  std::size_t operator[](std::size_t I) const { return I < FInline.size() ? FInline[I] : FHeap[I - FInline.size()]; }

private:
  // Left uninitialised on purpose of cost: only the first FCount slots hold positions.
  std::array<std::size_t, 16> FInline;
  std::vector<std::size_t> FHeap;
  std::size_t FCount = 0;
};

// Which of the folders the bundle's resources live in; empty when neither exists.
std::string ResourcesFolder()
{
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path exeFolder = fs::path(VtExeName()).parent_path();
  // The order decides when both exist. For an executable in /opt/x/bin the first candidate lies
  // under /opt/x/share, the second is /opt/x/bin/Resources/. The error code makes an unreadable or
  // absent folder count as "no" rather than throw.
  for (const char* relative : {"../share/duvessa/", "Resources/"}) {
    fs::path folder = (exeFolder / relative).lexically_normal();
    if (fs::is_directory(folder, error)) return folder.string();
  }
  return {};
}

// Guards BrowserAgentValue, which is only read or written with this held.
std::mutex BrowserAgentLock;
std::string BrowserAgentValue;

}  // namespace

// ---------------------------------------------------------------------------
// Paths

std::string VtExtractFilePath(std::string_view Path)
{
  std::size_t slash = Path.rfind('/');
  // The separator stays with the folder: "/a/b.txt" gives "/a/", and "b.txt" gives an empty
  // string. VtExtractFilePath plus VtExtractFileName therefore rebuilds the path exactly.
  return slash == std::string_view::npos ? std::string() : std::string(Path.substr(0, slash + 1));
}

std::string VtExtractFileName(std::string_view Path)
{
  std::size_t slash = Path.rfind('/');
  return std::string(slash == std::string_view::npos ? Path : Path.substr(slash + 1));
}

std::string VtExtractFileDir(std::string_view Path)
{
  std::size_t slash = Path.rfind('/');
  if (slash == std::string_view::npos) return {};
  // The separator is dropped, as in "/a" for "/a/b", except where dropping it would change the
  // root or split a doubled one: "/b" gives "/" and "a//b" gives "a//".
  if (slash == 0 || Path[slash - 1] == '/') ++slash;
  return std::string(Path.substr(0, slash));
}

namespace {

// The position of the extension's dot, or npos.
std::size_t ExtensionDot(std::string_view Name)
{
  std::size_t dot = Name.rfind('.');
  if (dot == std::string_view::npos) return dot;
  std::size_t slash = Name.rfind('/');
  // A dot before the last "/" belongs to a folder, so "/a.b/c" has no extension. A leading dot
  // does count: ".profile" is all extension.
  return slash != std::string_view::npos && slash > dot ? std::string_view::npos : dot;
}

}  // namespace

std::string VtExtractFileExt(std::string_view Name)
{
  std::size_t dot = ExtensionDot(Name);
  return dot == std::string_view::npos ? std::string() : std::string(Name.substr(dot));
}

std::string VtChangeFileExt(std::string_view Name, std::string_view Ext)
{
  // Without an extension the position is npos and the min keeps the whole name. Ext is appended as
  // given and has to bring its own dot: "a.txt" with ".bak" gives "a.bak".
  std::string result(Name.substr(0, std::min(ExtensionDot(Name), Name.size())));
  result += Ext;
  return result;
}

std::string VtIncludeTrailingPathDelimiter(std::string_view Path)
{
  std::string result(Path);
  // An empty path becomes "/".
  if (result.empty() || result.back() != '/') result += '/';
  return result;
}

std::string VtExcludeTrailingPathDelimiter(std::string_view Path)
{
  // One separator goes at most: "a//" becomes "a/", and "/" becomes empty.
  if (!Path.empty() && Path.back() == '/') Path.remove_suffix(1);
  return std::string(Path);
}

bool VtIsPathDelimiter(std::string_view S, int I)
{
  return I >= 1 && static_cast<std::size_t>(I) <= S.size() && S[I - 1] == '/';
}

bool VtIsRelativePath(std::string_view Path)
{
  // An empty path is not called relative.
  return !Path.empty() && Path[0] != '/';
}

bool VtStartsFilename(std::string_view Folder, std::string_view Path)
{
  if (!Path.starts_with(Folder)) return false;
  // The match has to end at a folder boundary: "/a/b" covers "/a/b" and "/a/b/c" but not "/a/bc".
  // Reading Path[Folder.size()] is in range because the prefix matched and equal lengths were
  // dealt with first.
  return Path.size() == Folder.size() || (!Folder.empty() && Folder.back() == '/') || Path[Folder.size()] == '/';
}

std::string VtExtractRelativePath(std::string_view Base, std::string_view Dest)
{
  std::string_view baseDrive = UNCDrive(Base), destDrive = UNCDrive(Dest);
  // No chain of "../" leads from one share to another, so Dest is returned unchanged.
  if (baseDrive != destDrive) return std::string(Dest);
  // Only the part up to the last "/" counts as the base folder, so a base meant as a folder has to
  // end in "/". The two folder strings are named locals because the element lists below are views
  // into them.
  std::string baseFolder = VtExtractFilePath(Base.substr(baseDrive.size()));
  std::string destFolder = VtExtractFilePath(Dest.substr(destDrive.size()));
  std::vector<std::string_view> baseNames = FolderElements(baseFolder);
  std::vector<std::string_view> destNames = FolderElements(destFolder);
  std::size_t common = 0;
  while (common < baseNames.size() && common < destNames.size() &&
         VtSameFilename(baseNames[common], destNames[common]))
    ++common;
  // For base "/a/b/x" and destination "/a/c/y" the common elements are "" and "a"; "b" costs one
  // "../", then "c/" and the file name follow: "../c/y".
  std::string result;
  for (std::size_t i = common; i < baseNames.size(); ++i) result += "../";
  for (std::size_t i = common; i < destNames.size(); ++i) {
    result += destNames[i];
    result += '/';
  }
  result += VtExtractFileName(Dest);
  return result;
}

// Shortens a path for display by one folder per call, in place, until it is empty. With "/" as
// Delim, "/a/b/c" becomes "/.../b/c", then "/.../c", then "/", then "".
void VtCutFirstDirectory(std::string& Path, std::string_view Delim)
{
  if (Path.empty()) return;
  bool rooted = Path[0] == '/';
  if (rooted) {
    // Without this case a lone root would get its separator back at the end, and a caller looping
    // until the path is empty would never finish.
    if (Path.size() == 1) {
      Path.clear();
      return;
    }
    Path.erase(0, 1);
  }
  // The "..." and delimiter of a previous step.
  if (Path.starts_with("...") && std::string_view(Path).substr(3).starts_with(Delim)) Path.erase(0, 3 + Delim.size());
  std::size_t slash = Path.find('/');
  // Only a file name is left, so there is no folder to cut and the name itself goes.
  if (slash == std::string::npos) {
    Path.clear();
  } else {
    Path.erase(0, slash + 1);
    Path.insert(0, Delim);
    Path.insert(0, "...");
  }
  if (rooted) Path.insert(0, Delim);
}

// ---------------------------------------------------------------------------
// URLs

bool VtFindURLScheme(std::string_view S, int& Len)
{
  Len = 0;
  // The shortest hit is two characters and a colon, as in "ab:". The i >= 2 below keeps a single
  // letter and colon, such as "c:", from passing as a scheme.
  if (S.size() < 3 || !IsAsciiLetter(S[0])) return false;
  for (std::size_t i = 1; i < S.size(); ++i) {
    char c = S[i];
    if (c == ':' && i >= 2) {
      // The length excludes the colon, so Len is also the colon's zero-based position, which
      // VtParseURL relies on.
      Len = static_cast<int>(i);
      return true;
    }
    if (!IsAsciiLetter(c) && !IsDigit(c) && c != '+') return false;
  }
  return false;
}

bool VtFindURLScheme(std::string_view S)
{
  int len;
  return VtFindURLScheme(S, len);
}

std::string VtExtractURLScheme(std::string_view S)
{
  int len;
  if (!VtFindURLScheme(S, len)) return {};
  std::string result(S.substr(0, len));
  // Scheme names are lowered so that callers can compare them directly.
  for (char& c : result) c = VtAsciiLower(c);
  return result;
}

bool VtParseURL(std::string_view URL, std::string* Scheme, std::string* User, std::string* Password,
                std::string* Host, int* Port, std::string* Path, std::string* Query)
{
  // Each output may be null when the caller does not want it. Clearing first means a false return
  // leaves empty strings and port -1, never values from an earlier call.
  for (std::string* text : {Scheme, User, Password, Host, Path, Query})
    if (text) text->clear();
  if (Port) *Port = -1;
  int schemeLen;
  if (!VtFindURLScheme(URL, schemeLen)) return false;
  if (Scheme) *Scheme = VtExtractURLScheme(URL);

  std::size_t colon = static_cast<std::size_t>(schemeLen);
  // Without "//" this stays at the scheme's colon, so everything after it is read as the path.
  std::size_t end = colon;  // where the path or query part begins
  if (URL.size() > colon + 3 && URL.substr(colon + 1, 2) == "//") {
    std::size_t start = colon + 3;
    end = std::min(URL.find_first_of("/?", start), URL.size());
    std::string_view authority = URL.substr(start, end - start);

    // The last "@" separates the login from the host, so a password may hold a bare one: "u:p@q@h"
    // gives user "u", password "p@q" and host "h".
    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      std::string_view userInfo = authority.substr(0, at);
      // The first colon ends the user name, and later ones belong to the password. Splitting comes
      // before decoding, so an encoded "%3A" in the name does not split it.
      std::size_t separator = userInfo.find(':');
      if (User) *User = VtPercentDecode(std::string(userInfo.substr(0, separator)));
      if (Password && separator != std::string_view::npos)
        *Password = VtPercentDecode(std::string(userInfo.substr(separator + 1)));
      authority.remove_prefix(at + 1);
    }
    // In "[::1]:22" the colons of the address must not end the host, so the closing bracket is
    // sought instead and included; the host comes out as "::1" and the port as 22.
    std::size_t hostEnd = authority.find(authority.starts_with('[') ? ']' : ':');
    if (hostEnd != std::string_view::npos && authority[hostEnd] == ']') ++hostEnd;
    hostEnd = std::min(hostEnd, authority.size());
    if (Host) *Host = VtStripIPv6Brackets(VtPercentDecode(std::string(authority.substr(0, hostEnd))));
    if (Port && hostEnd < authority.size())
      *Port = ParsePort(VtPercentDecode(std::string(authority.substr(hostEnd + 1))));
  }

  // Nothing follows the delimiter, or there is none. This test also makes the read of URL[end]
  // below valid.
  if (end + 1 >= URL.size()) return true;
  std::string_view rest = URL.substr(end + 1);
  if (URL[end] == '?') {
    // The query is handed out still encoded: decoding it here would make an encoded "&" or "="
    // look like a separator to VtFindURLQueryValue.
    if (Query) *Query = rest;
    return true;
  }
  std::size_t question = rest.find('?');
  if (Path) *Path = VtPercentDecode(std::string(rest.substr(0, question)));
  if (Query && question != std::string_view::npos) *Query = rest.substr(question + 1);
  return true;
}

std::string VtEncodeURL(std::string_view Scheme, std::string_view User, std::string_view Password,
                        std::string_view Host, int Port, std::string_view Path)
{
  // "%" is encoded in every part as well, since VtParseURL decodes them all.
  static const TVtByteSet userChars = ByteSet("%/:?"), passwordChars = ByteSet("%/?"),
                                hostChars = ByteSet("%/?@"), pathChars = ByteSet("%?");
  std::string result(Scheme);
  result += "://";
  if (!User.empty()) {
    result += VtPercentEncode(std::string(User), userChars);
    // A password is written only together with a user name.
    if (!Password.empty()) {
      result += ':';
      result += VtPercentEncode(std::string(Password), passwordChars);
    }
    result += '@';
  }
  // Brackets keep the colons of an IPv6 address apart from the one before the port; VtParseURL
  // removes them again.
  bool bracket = Host.find(':') != std::string_view::npos;
  if (bracket) result += '[';
  result += VtPercentEncode(std::string(Host), hostChars);
  if (bracket) result += ']';
  // A negative port means none, matching the -1 that VtParseURL reports.
  if (Port >= 0) {
    result += ':';
    result += std::to_string(Port);
  }
  // The "/" is always added, so Path is passed without a leading one.
  result += '/';
  result += VtPercentEncode(std::string(Path), pathChars);
  return result;
}

std::string VtAddURLSlash(std::string_view URL)
{
  return VtIncludeTrailingPathDelimiter(URL);
}

std::string VtStripIPv6Brackets(std::string_view Host)
{
  // The length test keeps a one-character text from being cut; a bracket without its partner
  // stays.
  if (Host.size() >= 2 && Host.front() == '[' && Host.back() == ']') Host = Host.substr(1, Host.size() - 2);
  return std::string(Host);
}

bool VtFindURLQueryValue(std::string_view URL, std::string_view Name, std::string& Value)
{
  // Value is empty whenever the result is false.
  Value.clear();
  std::string query;
  if (!VtParseURL(URL, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &query) || query.empty()) return false;
  std::string_view q = query;
  std::size_t pos = 0;
  while (pos + 1 < q.size()) {
    // Searching from pos + 1 means a key has at least one character.
    std::size_t equals = q.find('=', pos + 1);
    if (equals == std::string_view::npos) return false;
    std::size_t amp = q.find('&', equals + 1);
    std::string_view key = q.substr(pos, equals - pos);
    // Keys are compared as they stand in the URL, still encoded and ignoring ASCII case; the first
    // match wins. In "x=1&name=a%20b", "name" gives "a b".
    if (VtAsciiSameText(key, Name)) {
      std::size_t valueEnd = std::min(amp, q.size());
      Value = VtPercentDecode(std::string(q.substr(equals + 1, valueEnd - equals - 1)));
      return true;
    }
    if (amp == std::string_view::npos) return false;
    pos = amp + 1;
  }
  return false;
}

std::string VtURLPercentEncode(std::string_view S)
{
  // The set is a complement, so every byte outside the listed ones is encoded, including those of
  // UTF-8 sequences: a space becomes "%20" and "/" becomes "%2F".
  static const TVtByteSet reserved =
      ~ByteSet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
  return VtPercentEncode(std::string(S), reserved);
}

std::string VtPercentEncode(std::string S, const TVtByteSet& Chars)
{
  // Counting first lets the result be allocated once at its exact size, each hit adding two bytes.
  // For VtPercentDecode to restore the text, Chars has to contain "%".
  std::size_t count = 0;
  for (char c : S) count += Chars.test(static_cast<unsigned char>(c));
  if (count == 0) return S;
  std::string result(S.size() + 2 * count, '\0');
  char* out = result.data();
  for (char c : S) {
    auto byte = static_cast<unsigned char>(c);
    if (Chars.test(byte)) {
      *out++ = '%';
      *out++ = HexDigits[byte >> 4];
      *out++ = HexDigits[byte & 15];
    } else {
      *out++ = c;
    }
  }
  return result;
}

std::string VtPercentDecode(std::string S)
{
  std::size_t count = 0;
  // This loop and the writing loop below must accept exactly the same sequences, since the count
  // fixes the size of the buffer that the second one fills unchecked.
  for (std::size_t i = 0; i + 2 < S.size(); ++i)
    if (S[i] == '%' && IsHexDigit(S[i + 1]) && IsHexDigit(S[i + 2])) {
      ++count;
      i += 2;
    }
  if (count == 0) return S;
  std::string result(S.size() - 2 * count, '\0');
  char* out = result.data();
  // Malformed sequences are copied as they are, and decoded output is not scanned again: "%2541"
  // gives "%41".
  for (std::size_t i = 0; i < S.size(); ++i) {
    if (S[i] == '%' && i + 2 < S.size() && IsHexDigit(S[i + 1]) && IsHexDigit(S[i + 2])) {
      *out++ = static_cast<char>(VtHexDigit(S[i + 1]) * 16 + VtHexDigit(S[i + 2]));
      i += 2;
    } else {
      *out++ = S[i];
    }
  }
  return result;
}

bool VtPercentIsEncodingU(std::string_view S, int I)
{
  if (I < 1 || static_cast<std::size_t>(I) + 2 > S.size()) return false;
  return S[I - 1] == '%' && IsHexDigit(S[I]) && IsHexDigit(S[I + 1]);
}

// ---------------------------------------------------------------------------
// Replacing, stripping, trimming and case

std::string VtStringReplace(std::string S, std::string_view Old, std::string_view New, TVtReplaceFlags Flags)
{
  if (Old.empty() || Old.size() > S.size()) return S;
  if (!Flags.Contains(rfReplaceAll)) {
    std::size_t pos = S.find(Old);
    if (pos != std::string::npos) S.replace(pos, Old.size(), New);
    return S;
  }
  // Equal lengths of one byte need neither a position list nor a second buffer.
  if (Old.size() == 1 && New.size() == 1) {
    std::replace(S.begin(), S.end(), Old[0], New[0]);
    return S;
  }
  TPositionList found;
  // Matches do not overlap, since the search resumes behind each one: "aaa" holds "aa" once. Only
  // the original text is searched, so an Old inside New is not replaced again.
  for (std::size_t pos = S.find(Old); pos != std::string::npos; pos = S.find(Old, pos + Old.size())) found.Add(pos);
  if (found.Count() == 0) return S;
  // Subtracting before adding keeps the unsigned arithmetic from wrapping. Replacing ";" by ten
  // characters in "a;b;c" gives 5 - 2 + 20 = 23.
  std::string result(S.size() - found.Count() * Old.size() + found.Count() * New.size(), '\0');
  char* out = result.data();
  std::size_t from = 0;
  for (std::size_t i = 0; i < found.Count(); ++i) {
    out = std::copy(S.data() + from, S.data() + found[i], out);
    out = std::copy(New.begin(), New.end(), out);
    from = found[i] + Old.size();
  }
  // The stretch after the last match; the loop copies only what stands before each one.
  std::copy(S.data() + from, S.data() + S.size(), out);
  return result;
}

std::string VtStripEx(std::string_view S, const TVtByteSet& Chars, bool Keep)
{
  std::string result;
  result.reserve(S.size());
  for (char c : S)
    if (Chars.test(static_cast<unsigned char>(c)) == Keep) result += c;
  return result;
}

std::string VtStripWhitespace(std::string_view S)
{
  return VtStripEx(S, WhitespaceSet(), false);
}

std::string VtStripNonWhitespace(std::string_view S)
{
  return VtStripEx(S, WhitespaceSet(), true);
}

std::string VtTrimWhitespace(std::string S)
{
  std::size_t first = 0, last = S.size();
  while (first < last && IsWhitespace(S[first])) ++first;
  while (last > first && IsWhitespace(S[last - 1])) --last;
  // Untouched text is handed back without a copy.
  if (first == 0 && last == S.size()) return S;
  return S.substr(first, last - first);
}

// Control and space characters are all ASCII, so trimming the UTF-16 text
// directly gives what trimming its UTF-8 form would, without the conversions.
std::u16string VtTrimLeftW(std::u16string W)
{
  std::size_t first = 0;
  while (first < W.size() && W[first] <= u' ') ++first;
  W.erase(0, first);
  return W;
}

std::u16string VtTrimRightW(std::u16string W)
{
  std::size_t last = W.size();
  while (last > 0 && W[last - 1] <= u' ') --last;
  W.resize(last);
  return W;
}

std::string VtStripTrailLineBreak(std::string_view S)
{
  // Removes a single "\n"; a "\r" before it stays.
  if (S.ends_with('\n')) S.remove_suffix(1);
  return std::string(S);
}

std::string VtStripEnclosingQuotes(std::string_view S)
{
  // The length test keeps a lone quote from counting as both ends.
  if (S.size() >= 2 && S.front() == '"' && S.back() == '"') S = S.substr(1, S.size() - 2);
  return std::string(S);
}

std::string VtStripEllipsis(std::string_view S)
{
  if (S.ends_with("...")) S.remove_suffix(3);
  return std::string(S);
}

std::string VtStripAmpersand(std::string_view S)
{
  std::string result;
  result.reserve(S.size());
  // "&File" gives "File", "a&&b" gives "a&b", and a mark at the very end is dropped.
  for (std::size_t i = 0; i < S.size(); ++i) {
    if (S[i] != '&') {
      result += S[i];
    } else if (i + 1 < S.size()) {
      // The character after the accelerator mark is kept as it is, even another "&".
      result += S[++i];
    }
  }
  return result;
}

std::string VtAllowAmpersand(std::string_view S)
{
  std::string result;
  result.reserve(S.size());
  for (char c : S) {
    // Doubling makes VtStripAmpersand give back the original text.
    if (c == '&') result += '&';
    result += c;
  }
  return result;
}

std::string VtHint(std::string_view Caption, std::string_view Long)
{
  // "&Open..." becomes "Open"; the "|" that splits short from long hint is written even when Long
  // is empty.
  std::string result = VtStripAmpersand(VtStripEllipsis(Caption));
  result += '|';
  result += Long;
  return result;
}

std::string VtTitlecase(std::string_view S)
{
  std::string result(S);
  for (std::size_t i = 0; i < result.size(); ++i)
    result[i] = i == 0 || result[i - 1] == ' ' ? VtAsciiUpper(result[i]) : VtAsciiLower(result[i]);
  return result;
}

namespace {

// ICU makes its shared normalizers once, behind atomics of its own that a
// race checker cannot see; a local static hands each one to every thread
// through the language's own guard. Null when ICU has no data for it.
const icu::Normalizer2* StrProcsNormalizer(TVtNormalizationForm Form)
{
  static const icu::Normalizer2* const nfc = [] {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(error);
    return U_SUCCESS(error) ? n : nullptr;
  }();
  static const icu::Normalizer2* const nfd = [] {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(error);
    return U_SUCCESS(error) ? n : nullptr;
  }();
  return Form == NFC ? nfc : nfd;
}

}  // namespace

std::string VtNormalizeString(std::string S, TVtNormalizationForm Form)
{
  // ASCII text is identical in both forms, so the common case skips ICU. When ICU has no data or
  // reports an error, the input comes back unchanged.
  if (VtIsASCII(S)) return S;
  const icu::Normalizer2* normalizer = StrProcsNormalizer(Form);
  if (!normalizer) return S;
  UErrorCode error = U_ZERO_ERROR;
  std::string result;
  icu::StringByteSink<std::string> sink(&result, static_cast<std::int32_t>(S.size()));
  normalizer->normalizeUTF8(0, icu::StringPiece(S.data(), static_cast<std::int32_t>(S.size())), sink, nullptr,
                            error);
  return U_SUCCESS(error) ? result : S;
}

bool VtIsASCII(std::string_view S, int Start)
{
  // Start counts from 1; values below 1 scan everything, and a start past the end gives true.
  for (std::size_t i = Start > 1 ? static_cast<std::size_t>(Start) - 1 : 0; i < S.size(); ++i)
    if (static_cast<unsigned char>(S[i]) >= 0x80) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Fields, lists and splitting

std::string VtFieldsToStr(const std::vector<std::string>& Fields)
{
  // Trailing empty fields are left out; every field before the last written
  // one is written, empty or not.
  std::size_t count = Fields.size();
  while (count > 0 && Fields[count - 1].empty()) --count;
  std::string result;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) result += ';';
    // A ";" inside a field is spelled out so that it cannot be taken for a separator;
    // VtStrToFields reverses it. The fields "a;b", "", "c", "" give "aSEMI_COLONb;;c".
    result += VtStringReplace(Fields[i], ";", "SEMI_COLON", {rfReplaceAll});
  }
  return result;
}

std::vector<std::string> VtStrToFields(std::string_view S, int MinCount)
{
  // The first MinCount slots exist from the start, so callers can index them even when S has fewer
  // fields: "a;b" with 3 gives "a", "b" and "". With MinCount 0 an empty text still gives one
  // empty field.
  std::vector<std::string> result(static_cast<std::size_t>(std::max(MinCount, 0)));
  std::size_t index = 0;
  std::size_t start = 0;
  for (;;) {
    // The length 2 is spelled out because the set includes a NUL, at which splitting also stops.
    std::size_t end = S.find_first_of(std::string_view(";\0", 2), start);
    bool last = end == std::string_view::npos || S[end] == '\0';
    if (last) end = S.size();
    std::string field = VtStringReplace(std::string(S.substr(start, end - start)), "SEMI_COLON", ";", {rfReplaceAll});
    if (index < result.size())
      result[index] = std::move(field);
    else
      result.push_back(std::move(field));
    ++index;
    if (last) break;
    start = end + 1;
  }
  return result;
}

std::string VtIntListToStr(const TVtIntegerDynArray& List, int Offset)
{
  std::string result;
  for (std::size_t i = 0; i < List.size(); ++i) {
    if (i > 0) result += ';';
    // Adding in 64 bits keeps a value near the 32-bit limits from overflowing.
    result += std::to_string(static_cast<std::int64_t>(List[i]) + Offset);
  }
  return result;
}

TVtIntegerDynArray VtStrToIntList(std::string_view S, int Min, int Max, int Offset)
{
  TVtIntegerDynArray result;
  for (const std::string& field : VtStrToFields(S)) {
    std::int32_t value;
    // Fields that are not numbers are skipped, so the result may be shorter than the list.
    if (!TryStrToInt(field, value)) continue;
    std::int64_t shifted = static_cast<std::int64_t>(value) + Offset;
    // Min and Max apply to the value after the offset; the check also precedes the narrowing.
    // "1;x;300" with limits 0 and 255 and no offset gives only 1.
    if (shifted >= Min && shifted <= Max) result.push_back(static_cast<std::int32_t>(shifted));
  }
  return result;
}

TVtIntegerDynArray VtStrToIntListEx(std::string_view S, int Min, int Max, int Offset)
{
  TVtIntegerDynArray result = VtStrToIntList(S, Min, Max, Offset);
  // Sorting has to come first, since std::unique only drops neighbouring duplicates: "3;1;3"
  // becomes 1, 3.
  VtIntListSort(result);
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

std::string VtCharSetToStr(const TVtCharSet& Set)
{
  std::string result;
  for (int i = 0; i < Set.Count(); ++i) {
    if (i > 0) result += ';';
    result += std::to_string(static_cast<unsigned>(Set.Items(i)));
  }
  return result;
}

TVtCharSet VtStrToCharSet(std::string_view S)
{
  TVtCharSet result;
  // The limits 0 to 65535 make the cast to char16_t lossless.
  for (std::int32_t code : VtStrToIntListEx(S, 0, 65535, 0)) result.Add(static_cast<char16_t>(code));
  return result;
}

void VtSplitQuotedAndWhitespaceDelimited(std::string_view S, std::vector<std::string>& List)
{
  // S must not be a view of a string held in List, as this would destroy it.
  List.clear();
  while (!S.empty()) {
    bool quoted = false;
    std::size_t end = 0;
    // Quotes switch the splitting off and on anywhere in a word and are then removed: a "b c"d
    // gives the words "a" and "b cd". An unclosed quote runs to the end, and a leading space
    // yields an empty first word.
    for (; end < S.size(); ++end) {
      if (S[end] == '"')
        quoted = !quoted;
      else if (!quoted && (S[end] == ' ' || S[end] == '\t'))
        break;
    }
    std::string word;
    for (char c : S.substr(0, end))
      if (c != '"') word += c;
    List.push_back(std::move(word));
    while (end < S.size() && (S[end] == ' ' || S[end] == '\t')) ++end;
    S.remove_prefix(end);
  }
}

void VtCommaAdd(std::string& S, std::string_view Item)
{
  // Empty items add no separator, so a list never shows ", , " because of them.
  if (Item.empty()) return;
  if (!S.empty()) S += ", ";
  S += Item;
}

int VtFindDelimiter(std::string_view Delims, std::string_view S, int Start)
{
  // Start and the result count from 1, which leaves 0 free to mean "not found". Delims is a set of
  // single characters, not a phrase.
  std::size_t from = Start > 1 ? static_cast<std::size_t>(Start) - 1 : 0;
  if (from >= S.size()) return 0;
  std::size_t pos = S.find_first_of(Delims, from);
  return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

// ---------------------------------------------------------------------------
// Encodings

namespace {

constexpr char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each Base64 character; -1 outside the alphabet.
constexpr std::array<std::int8_t, 256> Base64Values = [] {
  std::array<std::int8_t, 256> values{};
  // The padding "=" also stays at -1, which is how VtBase64Decode notices the end of the data.
  values.fill(-1);
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(Base64Alphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}();

}  // namespace

std::string VtBase64Encode(const TVtBytes& Bytes)
{
  return VtBase64Encode(Bytes.data(), Bytes.size());
}

std::string VtBase64Encode(const void* Data, std::size_t Len)
{
  const auto* in = static_cast<const std::uint8_t*>(Data);
  // Four characters per started group of three bytes. Filling with "=" up front supplies the
  // padding; the tail below overwrites only the characters that carry data.
  std::string result((Len + 2) / 3 * 4, '=');
  char* out = result.data();
  std::size_t i = 0;
  for (; i + 3 <= Len; i += 3, out += 4) {
    std::uint32_t group = in[i] << 16 | in[i + 1] << 8 | in[i + 2];
    out[0] = Base64Alphabet[group >> 18];
    out[1] = Base64Alphabet[(group >> 12) & 63];
    out[2] = Base64Alphabet[(group >> 6) & 63];
    out[3] = Base64Alphabet[group & 63];
  }
  // One or two bytes are left, the missing ones counting as zero bits. The single byte 0x4D gives
  // indices 19 and 16, hence "TQ==".
  if (i < Len) {
    std::uint32_t group = in[i] << 16 | (i + 1 < Len ? in[i + 1] << 8 : 0);
    out[0] = Base64Alphabet[group >> 18];
    out[1] = Base64Alphabet[(group >> 12) & 63];
    if (i + 1 < Len) out[2] = Base64Alphabet[(group >> 6) & 63];
  }
  return result;
}

TVtBytes VtBase64Decode(std::string_view S)
{
  // A length that is not a multiple of four gives an empty result, the same as empty input.
  if (S.empty() || S.size() % 4 != 0) return {};
  TVtBytes result(S.size() / 4 * 3);
  std::size_t produced = 0;
  for (std::size_t i = 0; i < S.size(); i += 4) {
    std::uint32_t group = 0;
    int valid = 0;
    while (valid < 4) {
      std::int8_t value = Base64Values[static_cast<unsigned char>(S[i + valid])];
      if (value < 0) break;
      group = group << 6 | static_cast<std::uint32_t>(value);
      ++valid;
    }
    // Left-aligning a short group lets the same shifts extract its bytes. "TQ==" has two valid
    // characters, 19 and 16, making 1232; shifted by 12 bits that is 0x4D0000, whose top byte is
    // 0x4D.
    group <<= 6 * (4 - valid);
    // Four characters give three bytes, three give two, two give one.
    int bytes = valid > 1 ? valid - 1 : 0;
    for (int b = 0; b < bytes; ++b) result[produced++] = static_cast<std::uint8_t>(group >> (16 - 8 * b));
    // The first character outside the alphabet ends the decoding, and the bytes gained before it
    // are kept.
    if (valid < 4) break;
  }
  result.resize(produced);
  return result;
}

std::string VtHTMLEncode(std::string_view S)
{
  std::string result;
  result.reserve(S.size());
  for (char c : S) {
    // "&" is encoded even where it already starts an entity, so encoding twice shows the entity's
    // text. The apostrophe stays, which suits element text and attributes in double quotes.
    switch (c) {
      case '<': result += "&lt;"; break;
      case '>': result += "&gt;"; break;
      case '"': result += "&quot;"; break;
      case '&': result += "&amp;"; break;
      default: result += c;
    }
  }
  return result;
}

std::string VtDeobfuscateStr(const TVtBytes& Bytes)
{
  std::string result;
  if (Bytes.size() < 2) return result;
  // The first two bytes, low byte first, are a control word whose bit pairs tell how many bytes to
  // skip after each one taken.
  const unsigned word = Bytes[0] | Bytes[1] << 8;
  unsigned control = word;
  for (std::size_t i = 2; i < Bytes.size();) {
    result += static_cast<char>(Bytes[i]);
    i += 1 + (control & 3);
    // The pairs are used from the low end, and the word is reloaded once no higher bits remain.
    // With word 9 the skips alternate between 1 and 2, so offsets 2, 4, 7 and 9 are taken.
    control = control < 4 ? word : control >> 2;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Process, environment and bundle

std::string VtExeName()
{
  // Read once and kept, so a later rename of the executable is not noticed; a failed read is kept
  // as an empty name as well.
  static const std::string name = [] {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
  }();
  return name;
}

std::string VtExePath()
{
  return VtExtractFilePath(VtExeName());
}

std::string VtBundleFilePath(std::string_view Name)
{
  std::string folder = ResourcesFolder();
  if (folder.empty() || Name.empty()) return {};
  std::string path = VtIncludeTrailingPathDelimiter(folder);
  path += Name;
  std::error_code error;
  // An empty result means "no such file", so callers need no check of their own at that moment.
  return std::filesystem::is_regular_file(path, error) ? path : std::string();
}

std::string VtBundleKeyToPath(std::string_view Key)
{
  std::string folder = ResourcesFolder();
  if (folder.empty()) return {};
  // A file that cannot be opened makes the first getline fail, giving an empty result.
  std::ifstream info(VtIncludeTrailingPathDelimiter(folder) + "Info.txt");
  std::string line;
  while (std::getline(info, line)) {
    std::string_view text = line;
    if (text.ends_with('\r')) text.remove_suffix(1);
    std::size_t equals = text.find('=');
    // Keys match exactly, case included, and the first match settles it, even when the file it
    // names does not exist. Only the first "=" separates, so the value may contain more.
    if (equals != std::string_view::npos && text.substr(0, equals) == Key)
      return VtBundleFilePath(text.substr(equals + 1));
  }
  return {};
}

namespace {

// The GNU build-id bytes of the main executable; empty when it has none.
std::vector<std::uint8_t> MainBuildId()
{
  std::vector<std::uint8_t> id;
  dl_iterate_phdr(
      [](dl_phdr_info* Info, std::size_t, void* Data) -> int {
        // The callback captures nothing because it has to convert to a plain C function pointer;
        // the result vector travels through Data instead.
        auto& found = *static_cast<std::vector<std::uint8_t>*>(Data);
        for (int h = 0; h < Info->dlpi_phnum; ++h) {
          const ElfW(Phdr)& header = Info->dlpi_phdr[h];
          if (header.p_type != PT_NOTE) continue;
          const std::size_t align = header.p_align == 8 ? 8 : 4;
          auto pad = [align](std::size_t N) { return (N + align - 1) & ~(align - 1); };
          const auto* note = reinterpret_cast<const std::uint8_t*>(Info->dlpi_addr + header.p_vaddr);
          std::size_t size = header.p_memsz;
          while (size >= sizeof(ElfW(Nhdr))) {
            const auto* nhdr = reinterpret_cast<const ElfW(Nhdr)*>(note);
            std::size_t nameAt = sizeof(ElfW(Nhdr)), descAt = nameAt + pad(nhdr->n_namesz);
            std::size_t next = descAt + pad(nhdr->n_descsz);
            // A note whose stated sizes run past the segment ends the walk before its contents are
            // touched.
            if (next > size) break;
            // The name length of 4 includes the terminating NUL, which memcmp compares too.
            if (nhdr->n_type == NT_GNU_BUILD_ID && nhdr->n_namesz == 4 && std::memcmp(note + nameAt, "GNU", 4) == 0) {
              found.assign(note + descAt, note + descAt + nhdr->n_descsz);
              return 1;
            }
            note += next;
            size -= next;
          }
        }
        return 1;  // the first object is the main executable; stop there
      },
      &id);
  return id;
}

}  // namespace

std::string VtBundleUUID()
{
  std::vector<std::uint8_t> id = MainBuildId();
  // Sixteen bytes are needed for the 8-4-4-4-12 layout; longer ids are cut, so a 20-byte one loses
  // its last four. Only the layout is a UUID's, as no version bits are set.
  if (id.size() < 16) return {};
  std::string result;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) result += '-';
    result += LowerHexDigits[id[i] >> 4];
    result += LowerHexDigits[id[i] & 15];
  }
  return result;
}

bool VtGetEnvironmentVariable(const std::string& Name, std::string& Value)
{
  const char* value = std::getenv(Name.c_str());
  Value = value ? value : "";
  // The result tells an unset variable from one set to an empty text; Value is empty in both
  // cases.
  return value != nullptr;
}

std::string VtReplaceEnvVars(std::string_view S)
{
  std::string result(S);
  std::size_t pos = 0;
  while (pos + 1 < result.size()) {
    std::size_t dollar = result.find('$', pos);
    if (dollar == std::string::npos) break;
    std::size_t nameEnd = dollar + 1;
    // Names are bare letters, digits and "_"; a form with braces is not recognised and stays in
    // the text.
    while (nameEnd < result.size() &&
           (IsAsciiLetter(result[nameEnd]) || IsDigit(result[nameEnd]) || result[nameEnd] == '_'))
      ++nameEnd;
    std::string name = result.substr(dollar + 1, nameEnd - dollar - 1);
    std::string value;
    if (!name.empty() && VtGetEnvironmentVariable(name, value)) {
      result.replace(dollar, nameEnd - dollar, value);
      // Continuing behind the inserted value means a "$" inside it is not expanded, which also
      // rules out endless replacement. Unknown variables are left as written.
      pos = dollar + value.size();
    } else {
      // At the name's last character, or right after the "$" when there is no name.
      pos = name.empty() ? dollar + 1 : nameEnd - 1;
    }
  }
  return result;
}

// ---------------------------------------------------------------------------
// Debugging output

void VtOutputDebugString(std::string_view S)
{
  std::string line(S);
  line += '\n';
  // Text and line break go out in one call, so lines from several threads do not mix within
  // stdout; the flush shows them at once.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  line.pop_back();
  // The fixed "%s" keeps percent signs in the message from being read as format directives.
  syslog(LOG_DEBUG, "%s", line.c_str());
}

void VtOutputDebugString(std::string_view Fmt, std::initializer_list<TVtFormatArg> Args)
{
  VtOutputDebugString(Format(Fmt, Args));
}

// ---------------------------------------------------------------------------
// Unit-level values

std::string VtBrowserAgent()
{
  std::lock_guard lock(BrowserAgentLock);
  // The copy is made while the lock is still held, so a concurrent VtSetBrowserAgent cannot change
  // it halfway.
  return BrowserAgentValue;
}

void VtSetBrowserAgent(std::string Value)
{
  std::lock_guard lock(BrowserAgentLock);
  BrowserAgentValue = std::move(Value);
}

namespace {

// Held by shared pointer so that a translator being replaced finishes the
// calls in flight.
std::mutex ResStringTranslatorLock;
std::shared_ptr<const TVtResStringTranslator> ResStringTranslatorValue;

}  // namespace

void VtSetResStringTranslator(TVtResStringTranslator Translator)
{
  // An empty translator is stored as null, which returns VtLoadResString to the built-in texts.
  // Allocating before taking the lock keeps the locked part short.
  auto value = Translator ? std::make_shared<const TVtResStringTranslator>(std::move(Translator)) : nullptr;
  std::lock_guard lock(ResStringTranslatorLock);
  ResStringTranslatorValue = std::move(value);
}

std::string VtLoadResString(const TVtResourceString& S)
{
  std::shared_ptr<const TVtResStringTranslator> translator;
  {
    std::lock_guard lock(ResStringTranslatorLock);
    // Only the pointer is copied under the lock. The call happens outside it, so a translator may
    // itself load strings or install a successor without deadlock.
    translator = ResStringTranslatorValue;
  }
  std::string text;
  // A false result from the translator discards whatever it wrote and falls back to the built-in
  // text.
  if (translator && (*translator)(S.Key, text)) return text;
  return S.Text;
}
