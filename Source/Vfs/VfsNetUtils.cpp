/*
 * Serves the network resources with MIME types for file names, readable error texts, parsed ISO
 * 8601 stamps and checks or escapes for names and text. The MIME table is the state that threads
 * share here: the first lookup builds it, publishes it through an atomic pointer, and later
 * lookups only read it. VfsSetMimeTypesFile stores the path before it drops the table, so that the
 * next lookup reads the new file.
 */
#include "VfsNetUtils.h"

#include "VtDateTime.h"
#include "VtException.h"
#include "VtHTTPSClient.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Extensions (with their dot, lower case), sorted, to their types.
using TMimeTable = std::vector<std::pair<std::string, std::string>>;

// Null until the first lookup and again after VfsFreeMimeTypes. It owns the published table, which
// is not changed any more, so readers need no lock.
std::atomic<const TMimeTable*> MimeTypes{nullptr};
std::mutex MimeFileLock;
std::string MimeFile;

std::string LowerAscii(std::string_view S)
{
  std::string result(S);
  for (char& c : result) c = VtAsciiLower(c);
  return result;
}

bool IsAsciiAlnum(char C)
{
  return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

bool IsBlank(char C)
{
  return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

// Several threads may build a table at once; the one whose exchange still finds null publishes its
// own. A file that can't be opened yields an empty table, which is published too, so that it is
// not tried again at each lookup.
const TMimeTable* BuildMimeTypes()
{
  std::string path;
  {
    // The path is copied so that the lock is not held while the file is read.
    std::lock_guard lock(MimeFileLock);
    path = MimeFile.empty() ? "/etc/mime.types" : MimeFile;
  }
  auto table = std::make_unique<TMimeTable>();
  std::ifstream in(path);
  if (!in) {
    VtOutputDebugString("Unable to load mime.types: %s: %s", {path, std::strerror(errno ? errno : ENOENT)});
  } else {
    for (std::string line; std::getline(in, line);) {
      // Without a "#" find gives npos, and the minimum leaves the line as it is.
      line.resize(std::min(line.find('#'), line.size()));
      // A type must begin in the first column, so indented lines are skipped as well.
      if (line.empty() || !IsAsciiAlnum(line.front())) continue;
      std::size_t at = 0;
      while (at < line.size() && !IsBlank(line[at])) ++at;
      const std::string type = line.substr(0, at);
      while (at < line.size()) {
        while (at < line.size() && IsBlank(line[at])) ++at;
        const std::size_t start = at;
        while (at < line.size() && !IsBlank(line[at])) ++at;
        // "text/html html HTM" adds ".html" and ".htm", both for text/html; a type without
        // extensions adds nothing.
        if (at > start) table->emplace_back("." + LowerAscii(std::string_view(line).substr(start, at - start)), type);
      }
    }
  }
  // The binary search of the lookup needs this order. As the sort is stable, an extension listed
  // twice keeps its file order and the first type wins.
  std::stable_sort(table->begin(), table->end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  const TMimeTable* expected = nullptr;
  // On failure the exchange puts the other thread's table into expected.
  if (MimeTypes.compare_exchange_strong(expected, table.get())) return table.release();
  return expected;  // another thread published first; ours goes
}

}  // namespace

std::string DvFileNameToMimeType(const std::string& FileName)
{
  const TMimeTable* table = MimeTypes.load();
  if (!table) table = BuildMimeTypes();
  const std::string ext = LowerAscii(VtExtractFileExt(FileName));
  // Keys have at least one character after their dot, so an empty extension or a lone dot can't
  // match.
  if (ext.size() < 2) return VfsDefaultMimeType;
  const auto it = std::lower_bound(table->begin(), table->end(), ext,
                                   [](const auto& Item, const std::string& Key) { return Item.first < Key; });
  return it != table->end() && it->first == ext ? it->second : std::string(VfsDefaultMimeType);
}

void VfsSetMimeTypesFile(const std::string& Path)
{
  {
    std::lock_guard lock(MimeFileLock);
    MimeFile = Path;
  }
  VfsFreeMimeTypes();
}

void VfsFreeMimeTypes()
{
  // The pointer is taken out before the delete, so two calls can't free the same table.
  delete MimeTypes.exchange(nullptr);
}

void DvFixupSecBlackBoxErrorMessage(Exception& E)
{
  if (auto* tls = dynamic_cast<EVtTLSError*>(&E)) {
    // A certificate may have several reasons and the first match below decides: one both expired
    // and of an unknown authority is reported as expired. An empty set means that the handshake
    // failed for another cause.
    const TVtCertReasons& reasons = tls->Reasons;
    const TVtResourceString* text = &SSslHandshakeFailure;
    if (reasons.Contains(vrRevoked))
      text = &SSslRevokedCertificate;
    else if (reasons.Contains(vrExpired))
      text = &SSslExpiredCertificate;
    else if (reasons.Contains(vrUnknownCA))
      text = &SSslUnknownAuthority;
    else if (!reasons.Empty())
      text = &SSslInvalidCertificate;
    E.SetMessage(VtLoadResString(*text));
    return;
  }
  auto* os = dynamic_cast<EOSError*>(&E);
  if (!os) return;
  struct TText {
    int Code;
    const TVtResourceString* Text;
  };
  static const TText texts[] = {
      {EADDRINUSE, &SSocketAddressInUse},  {EAGAIN, &SSocketResourceUnavailable}, {EALREADY, &SSocketAlreadyInProgress},
      {ECONNRESET, &SSocketConnectionReset}, {EISCONN, &SSocketAlreadyConnected},  {ESHUTDOWN, &SSocketShutdown},
      {ETIMEDOUT, &SSocketTimedOut},
  };
  for (const TText& t : texts)
    if (os->ErrorCode == t.Code) E.SetMessage(VtLoadResString(*t.Text));
}

bool DvIsIntranet(const std::string& /*Host*/)
{
  return false;
}

namespace {

// A run of exactly ACount digits at AAt.
bool Digits(std::string_view S, std::size_t& AAt, std::size_t ACount, int& AValue)
{
  if (AAt + ACount > S.size()) return false;
  AValue = 0;
  for (std::size_t i = 0; i < ACount; ++i) {
    const char c = S[AAt + i];
    if (c < '0' || c > '9') return false;
    AValue = AValue * 10 + (c - '0');
  }
  // The position moves only when all digits were there; after a failure AValue may hold part of a
  // number.
  AAt += ACount;
  return true;
}

bool Separator(std::string_view S, std::size_t& AAt, char C, bool AExtended)
{
  // The basic form has no separators: nothing is consumed.
  if (!AExtended) return true;
  if (AAt >= S.size() || S[AAt] != C) return false;
  ++AAt;
  return true;
}

}  // namespace

bool TryISO8601TimeToVtTime(std::string_view Text, TVtTime& Time)
{
  Time = 0;
  if (Text.empty()) return false;
  std::size_t at = 0;
  int year, month, day;
  if (!Digits(Text, at, 4, year)) return false;
  // The character after the year sets the form for the time as well: "2024-03-01T1230" fails for
  // want of its colon.
  const bool extended = at < Text.size() && Text[at] == '-';
  if (!Separator(Text, at, '-', extended) || !Digits(Text, at, 2, month) || !Separator(Text, at, '-', extended) ||
      !Digits(Text, at, 2, day))
    return false;
  TDateTime date;
  if (!TryEncodeDate(year, month, day, date)) return false;
  double seconds = 0;
  double offsetMinutes = 0;
  if (at < Text.size() && (Text[at] == 'T' || Text[at] == 't' || Text[at] == ' ')) {
    ++at;
    int hour, minute, second = 0;
    if (!Digits(Text, at, 2, hour) || !Separator(Text, at, ':', extended) || !Digits(Text, at, 2, minute)) return false;
    const bool haveSeconds = at < Text.size() && (extended ? Text[at] == ':' : Text[at] >= '0' && Text[at] <= '9');
    if (haveSeconds && (!Separator(Text, at, ':', extended) || !Digits(Text, at, 2, second))) return false;
    double fraction = 0;
    if (haveSeconds && at < Text.size() && (Text[at] == '.' || Text[at] == ',')) {
      ++at;
      double scale = 0.1;
      const std::size_t start = at;
      // Each digit weighs a tenth of the one before: ".25" adds 2 * 0.1 + 5 * 0.01 = 0.25 seconds.
      for (; at < Text.size() && Text[at] >= '0' && Text[at] <= '9'; ++at, scale /= 10) fraction += (Text[at] - '0') * scale;
      if (at == start) return false;
    }
    // Serves as a range check only; the sum in seconds below keeps the fraction.
    TDateTime check;
    if (!TryEncodeTime(hour, minute, second, 0, check)) return false;
    seconds = hour * 3600.0 + minute * 60.0 + second + fraction;
    if (at < Text.size() && (Text[at] == 'Z' || Text[at] == 'z')) {
      ++at;
    } else if (at < Text.size() && (Text[at] == '+' || Text[at] == '-')) {
      const int sign = Text[at] == '-' ? -1 : 1;
      ++at;
      int oh, om = 0;
      if (!Digits(Text, at, 2, oh)) return false;
      if (at < Text.size()) {
        // The colon is optional here, so "+02", "+0200" and "+02:00" all work in the extended
        // form.
        if (extended && Text[at] == ':') ++at;
        if (!Digits(Text, at, 2, om)) return false;
      }
      if (oh > 23 || om > 59) return false;
      offsetMinutes = sign * (oh * 60.0 + om);
    }
  }
  // Anything left over makes the whole text invalid.
  if (at != Text.size()) return false;
  // 14:30:05+02:00 gives 52205 - 7200 = 45005 seconds, which is 12:30:05 UTC. A difference below
  // zero falls on the day before.
  const TVtTime utc = DateTimeToVtTime(date + (seconds - offsetMinutes * 60.0) / 86400.0);
  Time = VtUTCToLocalTime(utc);
  return true;
}

bool VfsIsValidRemoteName(std::string_view Name)
{
  return !Name.empty() && Name != "." && Name != ".." && Name.find('/') == std::string_view::npos &&
         Name.find('\0') == std::string_view::npos;
}

std::string VfsPrintableText(std::string S)
{
  // Bytes from 0x80 up stay, so UTF-8 text survives; the cast matters because a plain char can be
  // negative there.
  for (char& c : S)
    if (static_cast<unsigned char>(c) < ' ' || c == '\x7f') c = '?';
  return S;
}

std::string VfsXmlEscaped(std::string_view S)
{
  std::string r;
  for (char c : S) {
    switch (c) {
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '&': r += "&amp;"; break;
      case '"': r += "&quot;"; break;
      default: r += c;
    }
  }
  return r;
}
