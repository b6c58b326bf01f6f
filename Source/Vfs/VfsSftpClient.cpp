/*
 * Turns calls such as Open or Stat into SFTP packets, and the replies into values, errors or file
 * data. A request is built in a TWriter, numbered and entered in FOutstanding by Send, and
 * answered through ReadPacket, which strikes the id out again. Init has to come first, because
 * FVersion decides how names, attributes and open flags are laid out from then on. Single requests
 * wait for their reply in Call; Download and Upload keep several in flight and match replies by
 * id. A bad status raises an error, while a malformed packet also breaks the channel.
 */
#include "VfsSftpClient.h"

#include "VtCodePage.h"
#include "VtFormat.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace {

// The values are those on the wire and follow from the order of the names: FxpOpen is 3, FxpLink
// 21, FxpHandle 102. A name put in the middle of a run would shift the ones after it.
enum : std::uint8_t {
  FxpInit = 1, FxpVersion, FxpOpen, FxpClose, FxpRead, FxpWrite, FxpLstat, FxpFstat, FxpSetstat, FxpFsetstat,
  FxpOpendir, FxpReaddir, FxpRemove, FxpMkdir, FxpRmdir, FxpRealpath, FxpStat, FxpRename, FxpReadlink, FxpSymlink,
  FxpLink,
  FxpStatus = 101, FxpHandle, FxpData, FxpName, FxpAttrs,
  FxpExtended = 200, FxpExtendedReply
};

constexpr std::uint32_t AttrSize = 0x1;
constexpr std::uint32_t AttrUidGid = 0x2;  // version 3
constexpr std::uint32_t AttrPermissions = 0x4;
// Shares its bit with AttrAccessTime. Version 3 puts two 32-bit times behind it, access then
// modification, while version 4 on puts one 64-bit time, so a test of this bit has to go with a
// test of FVersion.
constexpr std::uint32_t AttrACModTime = 0x8;  // version 3
constexpr std::uint32_t AttrAccessTime = 0x8;
constexpr std::uint32_t AttrCreateTime = 0x10;
constexpr std::uint32_t AttrModifyTime = 0x20;
constexpr std::uint32_t AttrAcl = 0x40;
constexpr std::uint32_t AttrOwnerGroup = 0x80;
constexpr std::uint32_t AttrSubsecond = 0x100;
constexpr std::uint32_t AttrBits = 0x200;
constexpr std::uint32_t AttrAllocation = 0x400;
constexpr std::uint32_t AttrTextHint = 0x800;
constexpr std::uint32_t AttrMimeType = 0x1000;
constexpr std::uint32_t AttrLinkCount = 0x2000;
constexpr std::uint32_t AttrUntranslated = 0x4000;
constexpr std::uint32_t AttrCTime = 0x8000;
constexpr std::uint32_t AttrExtended = 0x80000000;

// The attributes asked for by STAT and LSTAT from version 4 on.
constexpr std::uint32_t WantedAttrs =
    AttrSize | AttrPermissions | AttrAccessTime | AttrCreateTime | AttrModifyTime | AttrOwnerGroup | AttrSubsecond;

// Version 3 sends no type byte, so the type comes from the file type bits of the Unix mode:
// 0100644 masked with 0170000 gives 0100000, a regular file.
TSftpFileType TypeOfMode(std::uint32_t Mode)
{
  switch (Mode & 0170000) {
    case 0100000: return sftRegular;
    case 0040000: return sftDirectory;
    case 0120000: return sftSymlink;
    case 0140000: return sftSocket;
    case 0020000: return sftCharDevice;
    case 0060000: return sftBlockDevice;
    case 0010000: return sftFifo;
    default: return sftUnknown;
  }
}

// The code is the index into the table, so the order of the texts matters. Code 13 gives "No
// media"; 14 is past the end and gives "SFTP error 14".
std::string StatusText(std::uint32_t Code)
{
  static constexpr std::string_view texts[] = {
      "OK", "End of file", "No such file", "Permission denied", "Failure", "Bad message", "No connection",
      "Connection lost", "Operation unsupported", "Invalid handle", "No such path", "File already exists",
      "Write protect", "No media"};
  return Code < std::size(texts) ? std::string(texts[Code]) : Format("SFTP error %d", {static_cast<std::int64_t>(Code)});
}

}  // namespace

// ---------------------------------------------------------------------------
// Packet building

class TVfsSftpClient::TWriter {
public:
  TWriter& U8(std::uint8_t V)
  {
    Data += static_cast<char>(V);
    return *this;
  }
  // Most significant byte first, as the protocol wants: 5 becomes the bytes 0, 0, 0, 5.
  TWriter& U32(std::uint32_t V)
  {
    for (int shift = 24; shift >= 0; shift -= 8) Data += static_cast<char>((V >> shift) & 0xFF);
    return *this;
  }
  TWriter& U64(std::uint64_t V)
  {
    U32(static_cast<std::uint32_t>(V >> 32));
    return U32(static_cast<std::uint32_t>(V));
  }
  TWriter& Str(std::string_view S)
  {
    U32(static_cast<std::uint32_t>(S.size()));
    Data.append(S);
    return *this;
  }
  std::string Data;
};

// With blocks of 32768 and a pipeline of 16 a chunk is 524288 bytes. A start of 2000000 holds 3
// whole chunks, so the result is 2 chunks, 1048576. A start below two chunks gives 0, as does any
// argument that is zero or negative; that test also keeps the division from a zero divisor.
std::int64_t SftpResumePoint(std::int64_t StartPos, std::int64_t Block, std::int64_t Pipeline)
{
  if (StartPos <= 0 || Block <= 0 || Pipeline <= 0) return 0;
  const std::int64_t chunk = Block * Pipeline;
  return std::max<std::int64_t>(0, chunk * (StartPos / chunk - 1));
}

bool TVfsSftpClient::HasExtension(std::string_view Name) const
{
  return std::find(FExtensionNames.begin(), FExtensionNames.end(), Name) != FExtensionNames.end();
}

// Gives "" both for an unknown name and for one sent with empty data; HasExtension tells the two
// apart. Names known only from the "supported" lists have no entry here.
std::string TVfsSftpClient::ExtensionData(const std::string& Name) const
{
  const auto found = FExtensionData.find(Name);
  return found == FExtensionData.end() ? std::string() : found->second;
}

std::string TVfsSftpClient::EncodeName(const std::string& Name) const
{
  // FVersion is 0 until Init has read the server's version, so up to then the code page counts
  // here just as for version 3.
  if (FVersion >= 4 || FCodePage == 0 || FCodePage == 65001) return Name;
  bool error = false;
  std::string wire = VtWideToAnsiStr(error, VtUtf8ToUtf16(Name), FCodePage);
  if (error)
    throw EResourceError(Format("The name %s cannot be written in the server's code page", {VtUtf8Escaped(Name)}));
  return wire;
}

std::string TVfsSftpClient::DecodeName(std::string_view Wire) const
{
  if (FVersion >= 4 || FCodePage == 0 || FCodePage == 65001) return std::string(Wire);
  bool error = false;
  return VtUtf16ToUtf8(VtAnsiToWideStr(error, Wire, FCodePage));
}

// ---------------------------------------------------------------------------
// Packet reading

void TVfsSftpClient::ProtocolError(const std::string& Text)
{
  // Emptied before the throw so that Drain, run by a transfer's handler on the way out, finds
  // nothing to wait for on the broken channel.
  FOutstanding.clear();
  FChannel.Break();
  throw ESftpProtocolError("SFTP protocol error: " + Text);
}

void TVfsSftpClient::Unexpected(const TPacket& P)
{
  ProtocolError(Format("unexpected reply %d", {static_cast<std::int64_t>(P.Type)}));
}

// Copies out of FIn and refills it only when it is used up. One channel read may bring several
// packets or part of one; what is left between FInStart and FInEnd serves the next call. A Size of
// 0 returns without touching the channel.
void TVfsSftpClient::ReadExact(char* Data, std::size_t Size)
{
  while (Size > 0) {
    if (FInStart == FInEnd) {
      FInStart = 0;
      FInEnd = FChannel.Read(FIn.data(), FIn.size());
    }
    const std::size_t n = std::min(Size, FInEnd - FInStart);
    std::memcpy(Data, FIn.data() + FInStart, n);
    FInStart += n;
    Data += n;
    Size -= n;
  }
}

std::uint8_t TVfsSftpClient::U8(TPacket& P)
{
  // Pos never passes the end of Body, so the unsigned subtraction cannot wrap. Code that moves Pos
  // by hand has to keep to that, as U32 and Str rely on it too.
  if (P.Body.size() - P.Pos < 1) ProtocolError("short packet");
  return static_cast<std::uint8_t>(P.Body[P.Pos++]);
}

std::uint32_t TVfsSftpClient::U32(TPacket& P)
{
  if (P.Body.size() - P.Pos < 4) ProtocolError("short packet");
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(P.Body[P.Pos++]);
  return v;
}

std::uint64_t TVfsSftpClient::U64(TPacket& P)
{
  const std::uint64_t high = U32(P);
  return (high << 32) | U32(P);
}

// The view points into the packet's Body, so it is good only as long as the packet lives and Body
// is unchanged. Callers that keep the text copy it.
std::string_view TVfsSftpClient::Str(TPacket& P)
{
  const std::uint32_t length = U32(P);
  if (length > P.Body.size() - P.Pos) ProtocolError("string longer than its packet");
  const std::string_view s(P.Body.data() + P.Pos, length);
  P.Pos += length;
  return s;
}

TVfsSftpClient::TPacket TVfsSftpClient::ReadPacket()
{
  char header[5];
  ReadExact(header, 4);
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length = (length << 8) | static_cast<std::uint8_t>(header[i]);
  // Both limits are tested before the body is allocated. A length of 0 would otherwise make length
  // - 1 wrap round to a huge size.
  if (length > MaxPacket) ProtocolError(Format("packet of %d bytes", {static_cast<std::int64_t>(length)}));
  if (length < 1) ProtocolError("empty packet");
  ReadExact(header + 4, 1);
  TPacket p;
  p.Type = static_cast<std::uint8_t>(header[4]);
  p.Body.resize(length - 1);
  ReadExact(p.Body.data(), p.Body.size());
  // VERSION carries no request id, so its body starts with the version number. Id stays 0, which
  // Send never hands out, so such a packet in the middle of a transfer matches no request.
  if (p.Type == FxpVersion) return p;
  p.Id = U32(p);
  const auto found = FOutstanding.find(p.Id);
  if (found == FOutstanding.end())
    ProtocolError(Format("reply to request %d, which is not outstanding", {static_cast<std::int64_t>(p.Id)}));
  FOutstanding.erase(found);
  return p;
}

std::uint32_t TVfsSftpClient::Send(std::uint8_t Type, const std::string& Payload)
{
  const std::uint32_t id = FNextId++;
  // Skips 0 when the counter wraps, so that 0 never names a request.
  if (FNextId == 0) FNextId = 1;
  TWriter w;
  // The length field counts what follows it: the type byte, the four bytes of the id and the
  // payload, hence the 5.
  w.U32(static_cast<std::uint32_t>(Payload.size() + 5)).U8(Type).U32(id);
  w.Data.append(Payload);
  FOutstanding.emplace(id, true);
  SendRaw(w.Data);
  return id;
}

void TVfsSftpClient::SendRaw(std::string& Packet) { FChannel.Write(Packet.data(), Packet.size()); }

// Takes whatever packet comes next and does not compare its id with the one just sent. It
// therefore needs FOutstanding to be empty beforehand: a Call made from a Sink, Source or Progress
// callback could take the reply to one of the transfer's own requests.
TVfsSftpClient::TPacket TVfsSftpClient::Call(std::uint8_t Type, const std::string& Payload)
{
  Send(Type, Payload);
  return ReadPacket();
}

// Returns only for the OK status. Any other code raises ESftpStatusError, end of file included,
// which ReadDir counts on. The code is consumed from P, so a packet can be checked only once.
void TVfsSftpClient::CheckStatus(TPacket& P)
{
  if (P.Type != FxpStatus) Unexpected(P);
  const std::uint32_t code = U32(P);
  if (code == SftpStatusOK) return;
  // Some version 3 servers send the code alone.
  std::string message;
  if (P.Pos < P.Body.size()) message = VtUtf8Escaped(Str(P));
  if (message.empty()) message = StatusText(code);
  throw ESftpStatusError(code, message);
}

void TVfsSftpClient::ExpectOK(std::uint8_t Type, const std::string& Payload)
{
  TPacket p = Call(Type, Payload);
  CheckStatus(p);
}

std::string TVfsSftpClient::ExpectHandle(std::uint8_t Type, const std::string& Payload)
{
  TPacket p = Call(Type, Payload);
  if (p.Type == FxpStatus) {
    // CheckStatus comes back only when the status was OK. An OK without the handle that was asked
    // for is no valid answer, so it ends as a protocol error. The other methods that expect data
    // use the same pair of calls.
    CheckStatus(p);
    Unexpected(p);
  }
  if (p.Type != FxpHandle) Unexpected(p);
  const std::string_view handle = Str(p);
  if (handle.size() > 256) ProtocolError("handle longer than 256 bytes");
  return std::string(handle);
}

std::vector<TSftpName> TVfsSftpClient::ExpectNames(std::uint8_t Type, const std::string& Payload)
{
  TPacket p = Call(Type, Payload);
  if (p.Type == FxpStatus) {
    CheckStatus(p);
    Unexpected(p);
  }
  if (p.Type != FxpName) Unexpected(p);
  const std::uint32_t count = U32(p);
  // Each entry takes at least a name and its attribute flags.
  const std::size_t least = FVersion >= 4 ? 9 : 12;
  // At version 3 an entry has two string lengths and the flags, 12 bytes; from version 4 on one
  // string length, the flags and the type byte, 9 bytes. With 36 bytes left a version 3 reply can
  // thus claim at most 3 names, which bounds the reserve below.
  if (count > (p.Body.size() - p.Pos) / least) ProtocolError("more names than the packet holds");
  std::vector<TSftpName> names;
  names.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    TSftpName n;
    n.Name = DecodeName(Str(p));
    if (FVersion < 4) n.LongName = DecodeName(Str(p));
    n.Attrs = Attrs(p);
    names.push_back(std::move(n));
  }
  return names;
}

// Fields have no tags: their place follows from the flags, the version and a fixed order. A field
// the caller has no use for must still be read, or everything after it, the next names of a
// listing included, would be read from the wrong place.
TSftpAttributes TVfsSftpClient::Attrs(TPacket& P)
{
  TSftpAttributes a;
  const std::uint32_t flags = U32(P);
  if (FVersion >= 4) {
    const std::uint8_t type = U8(P);
    // Type numbers outside 1 to 9 become sftUnknown, so the enum never holds a value without a
    // name.
    a.Type = type >= sftRegular && type <= sftFifo ? static_cast<TSftpFileType>(type) : sftUnknown;
  }
  if (flags & AttrSize) {
    a.HasSize = true;
    a.Size = U64(P);
  }
  if (FVersion < 4) {
    if (flags & AttrUidGid) {
      a.HasIds = true;
      a.Uid = U32(P);
      a.Gid = U32(P);
    }
    if (flags & AttrPermissions) {
      a.HasPermissions = true;
      a.Permissions = U32(P);
      a.Type = TypeOfMode(a.Permissions);
    }
    if (flags & AttrACModTime) {
      a.HasATime = a.HasMTime = true;
      a.ATime = U32(P);
      a.MTime = U32(P);
    }
  } else {
    if (FVersion >= 6 && (flags & AttrAllocation)) U64(P);
    if (flags & AttrOwnerGroup) {
      a.HasNames = true;
      a.Owner = VtUtf8Escaped(Str(P));
      a.Group = VtUtf8Escaped(Str(P));
    }
    if (flags & AttrPermissions) {
      a.HasPermissions = true;
      a.Permissions = U32(P);
    }
    // One flag covers all the times: when it is set, each time present is followed by a 32-bit
    // fraction. That is read to move past it and dropped, so times are whole seconds.
    const bool subsecond = flags & AttrSubsecond;
    const auto time = [&](std::uint32_t Flag, bool& Has, std::int64_t& Value) {
      if (!(flags & Flag)) return;
      Has = true;
      Value = static_cast<std::int64_t>(U64(P));
      if (subsecond) U32(P);
    };
    time(AttrAccessTime, a.HasATime, a.ATime);
    time(AttrCreateTime, a.HasCreateTime, a.CreateTime);
    time(AttrModifyTime, a.HasMTime, a.MTime);
    bool hasCTime = false;
    std::int64_t ctime = 0;
    // Read and dropped, as TSftpAttributes has no place for it. It stands between the modification
    // time and the ACL, so it cannot be skipped later.
    if (FVersion >= 6) time(AttrCTime, hasCTime, ctime);
    if (flags & AttrAcl) Str(P);
    if (FVersion >= 5 && (flags & AttrBits)) {
      U32(P);
      if (FVersion >= 6) U32(P);
    }
    if (FVersion >= 6) {
      if (flags & AttrTextHint) U8(P);
      if (flags & AttrMimeType) Str(P);
      if (flags & AttrLinkCount) U32(P);
      if (flags & AttrUntranslated) Str(P);
    }
  }
  if (flags & AttrExtended) {
    const std::uint32_t count = U32(P);
    // An extension is two strings, each with a four-byte length, so it takes at least 8 bytes.
    if (count > (P.Body.size() - P.Pos) / 8) ProtocolError("more attribute extensions than the packet holds");
    for (std::uint32_t i = 0; i < count; ++i) {
      Str(P);
      Str(P);
    }
  }
  return a;
}

// The flags go out before the fields, so they are gathered in a first pass and the fields written
// in a second. Both passes must test the same conditions in the protocol's order, or the server
// reads the fields wrongly. Ids are sent only at version 3, owner and group names only from
// version 4 on, and a create time not at all.
std::string TVfsSftpClient::EncodeAttrs(const TSftpAttributes& A) const
{
  TWriter w;
  std::uint32_t flags = 0;
  if (A.HasSize) flags |= AttrSize;
  if (A.HasPermissions) flags |= AttrPermissions;
  if (FVersion < 4) {
    if (A.HasIds) flags |= AttrUidGid;
    // Version 3 has one flag for both times. An access time alone is therefore not sent, and a
    // modification time alone is sent in both places.
    if (A.HasMTime) flags |= AttrACModTime;
  } else {
    if (A.HasNames) flags |= AttrOwnerGroup;
    if (A.HasATime) flags |= AttrAccessTime;
    if (A.HasMTime) flags |= AttrModifyTime;
  }
  w.U32(flags);
  if (FVersion >= 4) w.U8(A.Type);
  if (A.HasSize) w.U64(A.Size);
  if (FVersion < 4) {
    if (A.HasIds) w.U32(A.Uid).U32(A.Gid);
    if (A.HasPermissions) w.U32(A.Permissions);
    if (A.HasMTime)
      w.U32(static_cast<std::uint32_t>(A.HasATime ? A.ATime : A.MTime)).U32(static_cast<std::uint32_t>(A.MTime));
  } else {
    if (A.HasNames) w.Str(A.Owner).Str(A.Group);
    if (A.HasPermissions) w.U32(A.Permissions);
    if (A.HasATime) w.U64(static_cast<std::uint64_t>(A.ATime));
    if (A.HasMTime) w.U64(static_cast<std::uint64_t>(A.MTime));
  }
  return w.Data;
}

// ---------------------------------------------------------------------------
// The session

void TVfsSftpClient::Init(std::uint32_t AMaxVersion)
{
  // Values out of range are moved to the nearest limit: 2 becomes 3, 9 becomes 6.
  AMaxVersion = std::clamp<std::uint32_t>(AMaxVersion, 3, MaxVersion);
  TWriter w;
  // INIT has no request id, so it goes through SendRaw and leaves FOutstanding alone. The 5 is the
  // type byte plus the four bytes of the version.
  w.U32(5).U8(FxpInit).U32(AMaxVersion);
  SendRaw(w.Data);
  TPacket p = ReadPacket();
  if (p.Type != FxpVersion) Unexpected(p);
  ReadVersion(p);
  if (FVersion == 3 && AMaxVersion > 3 && !FVersions.empty()) {
    std::uint32_t best = 3;
    std::string_view list = FVersions;
    while (!list.empty()) {
      const std::size_t comma = list.find(',');
      const std::string_view item = list.substr(0, comma);
      // Only single digits from 4 up to the version asked for count. With "2,3,5,6" and a limit of
      // 5 the 5 wins; with "2,3" best stays 3 and nothing is sent.
      if (item.size() == 1 && item[0] >= '4' && item[0] <= static_cast<char>('0' + AMaxVersion))
        best = std::max<std::uint32_t>(best, static_cast<std::uint32_t>(item[0] - '0'));
      // Must stay ahead of remove_prefix: npos + 1 wraps to 0, so the last item would never be
      // removed and the loop would not end.
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
    if (best > 3) {
      TWriter v;
      v.Str("version-select").Str(std::to_string(best));
      ExpectOK(FxpExtended, v.Data);
      // Set only once the server has agreed. A refusal raises in ExpectOK and leaves FVersion at
      // 3.
      FVersion = best;
    }
  }
}

void TVfsSftpClient::ReadVersion(TPacket& P)
{
  FVersion = U32(P);
  if (FVersion < 3 || FVersion > MaxVersion)
    ProtocolError(Format("the server offers version %d", {static_cast<std::int64_t>(FVersion)}));
  FExtensionNames.clear();
  FExtensionData.clear();
  FAttributeExtensionNames.clear();
  FExtensionsListed = false;
  // The rest of the packet is pairs of name and data up to its end. Names not handled below are
  // still recorded, with their data.
  while (P.Pos < P.Body.size()) {
    const std::string name(Str(P));
    const std::string data(Str(P));
    AddExtensionName(name);
    FExtensionData[name] = data;
    if (name == "newline") {
      FNewline = data;
    } else if (name == "versions") {
      FVersions = VtUtf8Escaped(data);
    } else if (name == "vendor-id") {
      // The data of this extension has a format of its own. Put in a TPacket, it is read with the
      // same bounds checks, against its own length and not that of the outer packet.
      TPacket v;
      v.Body = data;
      FVendor.Known = true;
      FVendor.Name = VtUtf8Escaped(Str(v));
      FVendor.Product = VtUtf8Escaped(Str(v));
      FVendor.ProductVersion = VtUtf8Escaped(Str(v));
      FVendor.Build = U64(v);
    } else if (name == "supported" || name == "supported2") {
      ReadSupported(data, name == "supported2");
    }
  }
  if (!FExtensionNames.empty()) FExtensionsListed = true;
}

void TVfsSftpClient::ReadSupported(std::string_view Data, bool Two)
{
  TPacket s;
  s.Body = std::string(Data);
  U32(s);  // attribute mask
  U32(s);  // attribute bits
  U32(s);  // open flags
  U32(s);  // access mask
  U32(s);  // max read size
  FExtensionsListed = true;
  if (!Two) {
    while (s.Pos < s.Body.size()) AddExtensionName(std::string(Str(s)));
    return;
  }
  s.Pos += 4;  // open and block vectors
  // Pos was moved by hand, so it is checked before the next read; past the end, the subtraction in
  // U32 would wrap and its length test would pass.
  if (s.Pos > s.Body.size()) ProtocolError("short \"supported2\"");
  std::uint32_t count = U32(s);
  // A name takes at least its four-byte length, so 40 bytes left hold at most 10 names.
  if (count > (s.Body.size() - s.Pos) / 4) ProtocolError("more names than \"supported2\" holds");
  for (std::uint32_t i = 0; i < count; ++i) FAttributeExtensionNames.emplace_back(Str(s));
  // A second list follows the first: attribute extensions come first, then the extensions proper.
  // The order cannot be changed.
  count = U32(s);
  if (count > (s.Body.size() - s.Pos) / 4) ProtocolError("more names than \"supported2\" holds");
  for (std::uint32_t i = 0; i < count; ++i) AddExtensionName(std::string(Str(s)));
}

void TVfsSftpClient::AddExtensionName(const std::string& Name)
{
  if (!HasExtension(Name)) FExtensionNames.push_back(Name);
}

// ---------------------------------------------------------------------------
// Requests

std::string TVfsSftpClient::RealPath(const std::string& Path)
{
  TWriter w;
  w.Str(EncodeName(Path));
  // Version 6: no check of the path's existence.
  if (FVersion >= 6) w.U8(1);
  const std::vector<TSftpName> names = ExpectNames(FxpRealpath, w.Data);
  // Also keeps names[0] valid, since a NAME reply may hold no entry.
  if (names.size() != 1) ProtocolError("REALPATH answered with other than one name");
  return names[0].Name;
}

TSftpAttributes TVfsSftpClient::Stat(const std::string& Path, bool Follow)
{
  TWriter w;
  w.Str(EncodeName(Path));
  // From version 4 on the request says which attributes are wanted. The server may still leave
  // some out, so callers go by the Has flags.
  if (FVersion >= 4) w.U32(WantedAttrs);
  TPacket p = Call(Follow ? FxpStat : FxpLstat, w.Data);
  if (p.Type == FxpStatus) {
    CheckStatus(p);
    Unexpected(p);
  }
  if (p.Type != FxpAttrs) Unexpected(p);
  return Attrs(p);
}

void TVfsSftpClient::SetStat(const std::string& Path, const TSftpAttributes& Attrs)
{
  TWriter w;
  w.Str(EncodeName(Path));
  w.Data += EncodeAttrs(Attrs);
  ExpectOK(FxpSetstat, w.Data);
}

std::string TVfsSftpClient::OpenDir(const std::string& Path)
{
  TWriter w;
  w.Str(EncodeName(Path));
  return ExpectHandle(FxpOpendir, w.Data);
}

bool TVfsSftpClient::ReadDir(const std::string& Handle, std::vector<TSftpName>& Names)
{
  TWriter w;
  w.Str(Handle);
  try {
    // The reply is decoded in full before Names is touched, so one that fails halfway adds
    // nothing. A reply with no entries still returns true: the end of the folder is told by the
    // result, not by whether Names grew.
    std::vector<TSftpName> more = ExpectNames(FxpReaddir, w.Data);
    for (TSftpName& n : more) Names.push_back(std::move(n));
    return true;
  } catch (const ESftpStatusError& E) {
    if (E.Code == SftpStatusEOF) return false;
    throw;
  }
}

std::string TVfsSftpClient::Open(const std::string& Path, std::uint32_t Flags)
{
  TWriter w;
  w.Str(EncodeName(Path));
  // Up to version 4 one word of independent bits says it all; version 5 splits it into an access
  // mask and a way to open. Write, create and truncate together give 0x1A in the first form, and
  // access 0x102 with flags 1 in the second.
  if (FVersion < 5) {
    std::uint32_t pflags = 0;
    if (Flags & sofRead) pflags |= 0x1;
    if (Flags & sofWrite) pflags |= 0x2;
    if (Flags & sofCreate) pflags |= 0x8;
    if (Flags & sofTruncate) pflags |= 0x10;
    if ((Flags & sofText) && FVersion == 4) pflags |= 0x40;
    w.U32(pflags);
  } else {
    std::uint32_t access = 0;
    if (Flags & sofRead) access |= 0x1 | 0x80;
    if (Flags & sofWrite) access |= 0x2 | 0x100;
    // These are alternatives, not bits: 1 creates or truncates, 2 opens an existing file, 3 opens
    // or creates, 4 truncates an existing file.
    std::uint32_t flags = (Flags & sofCreate) ? ((Flags & sofTruncate) ? 1u : 3u) : ((Flags & sofTruncate) ? 4u : 2u);
    if (Flags & sofText) flags |= 0x20;
    w.U32(access).U32(flags);
  }
  // No Has flag is set, so the server picks the new file's attributes. The type is filled in
  // because from version 4 on its byte is sent in any case.
  TSftpAttributes none;
  none.Type = sftRegular;
  w.Data += EncodeAttrs(none);
  return ExpectHandle(FxpOpen, w.Data);
}

void TVfsSftpClient::Close(const std::string& Handle)
{
  TWriter w;
  w.Str(Handle);
  ExpectOK(FxpClose, w.Data);
}

void TVfsSftpClient::Remove(const std::string& Path)
{
  TWriter w;
  w.Str(EncodeName(Path));
  ExpectOK(FxpRemove, w.Data);
}

void TVfsSftpClient::MakeDir(const std::string& Path)
{
  TWriter w;
  w.Str(EncodeName(Path));
  TSftpAttributes folder;
  folder.Type = sftDirectory;
  w.Data += EncodeAttrs(folder);
  ExpectOK(FxpMkdir, w.Data);
}

void TVfsSftpClient::RemoveDir(const std::string& Path)
{
  TWriter w;
  w.Str(EncodeName(Path));
  ExpectOK(FxpRmdir, w.Data);
}

void TVfsSftpClient::Rename(const std::string& OldPath, const std::string& NewPath)
{
  TWriter w;
  w.Str(EncodeName(OldPath)).Str(EncodeName(NewPath));
  // The flags word exists from version 5 on; 0 asks for no overwriting. Older requests end after
  // the two names.
  if (FVersion >= 5) w.U32(0);
  ExpectOK(FxpRename, w.Data);
}

void TVfsSftpClient::Symlink(const std::string& LinkPath, const std::string& Target, bool TargetFirst)
{
  TWriter w;
  if (FVersion >= 6) {
    // LINK makes hard links too; the final 1 asks for a symbolic one. Its order of names is fixed,
    // so TargetFirst has no effect here.
    w.Str(EncodeName(LinkPath)).Str(EncodeName(Target)).U8(1);
    ExpectOK(FxpLink, w.Data);
    return;
  }
  if (TargetFirst)
    w.Str(EncodeName(Target)).Str(EncodeName(LinkPath));
  else
    w.Str(EncodeName(LinkPath)).Str(EncodeName(Target));
  ExpectOK(FxpSymlink, w.Data);
}

std::string TVfsSftpClient::ReadLink(const std::string& Path)
{
  TWriter w;
  w.Str(EncodeName(Path));
  const std::vector<TSftpName> names = ExpectNames(FxpReadlink, w.Data);
  if (names.size() != 1) ProtocolError("READLINK answered with other than one name");
  return names[0].Name;
}

std::pair<std::string, std::string> TVfsSftpClient::CheckFileName(const std::string& Path,
                                                                  const std::string& Algorithms, std::uint64_t Start,
                                                                  std::uint64_t Length, std::uint32_t BlockSize)
{
  TWriter w;
  w.Str("check-file-name").Str(EncodeName(Path)).Str(Algorithms).U64(Start).U64(Length).U32(BlockSize);
  TPacket p = Call(FxpExtended, w.Data);
  if (p.Type == FxpStatus) {
    CheckStatus(p);
    Unexpected(p);
  }
  if (p.Type != FxpExtendedReply) Unexpected(p);
  // Some servers put the request's name first; the algorithm follows.
  std::string algorithm(Str(p));
  if (algorithm == "check-file") algorithm = Str(p);
  // The hashes are raw bytes without a length of their own, so they are whatever is left of the
  // packet.
  return {algorithm, p.Body.substr(p.Pos)};
}

// ---------------------------------------------------------------------------
// Transfers

void TVfsSftpClient::Drain()
{
  // Called while another exception is being handled, so a failure here is swallowed and the
  // caller's throw passes on the first one. Reading the late replies keeps them from being taken
  // as answers to the next request.
  try {
    while (!FOutstanding.empty()) ReadPacket();
  } catch (...) {
    FOutstanding.clear();
    FChannel.Break();
  }
}

void TVfsSftpClient::Download(const std::string& Handle, std::uint64_t Offset, std::uint32_t Block,
                              std::uint32_t Pipeline, const std::function<void(const char*, std::size_t)>& Sink,
                              const TProgress& Progress)
{
  // A Block of 0 would ask for nothing and never advance, and a Pipeline of 0 would end the
  // transfer at once without moving a byte.
  Block = std::clamp<std::uint32_t>(Block, 512, MaxBlock);
  Pipeline = std::max<std::uint32_t>(Pipeline, 1);
  struct TRequest {
    std::uint32_t Id;
    std::uint64_t Offset;
    std::uint32_t Length;
    bool Done = false;
    bool Eof = false;
    std::string Data;
  };
  std::deque<TRequest> queue;  // by offset
  std::uint64_t next = Offset;
  bool eofSeen = false;
  bool ended = false;
  std::int64_t moved = 0;
  const auto request = [&](std::uint64_t At, std::uint32_t Length) {
    TWriter w;
    w.Str(Handle).U64(At).U32(Length);
    TRequest r{Send(FxpRead, w.Data), At, Length, false, false, {}};
    return r;
  };
  try {
    while (true) {
      // The queue also counts blocks that have arrived but wait for an earlier one. That bounds
      // the data held back to Pipeline times Block when one reply is slow.
      while (!eofSeen && queue.size() < Pipeline) {
        queue.push_back(request(next, Block));
        next += Block;
      }
      if (queue.empty()) break;
      TPacket p = ReadPacket();
      const auto it = std::find_if(queue.begin(), queue.end(), [&p](const TRequest& R) { return R.Id == p.Id; });
      if (it == queue.end()) Unexpected(p);
      if (p.Type == FxpStatus) {
        // Reading the code moves Pos, so this is done on a copy; CheckStatus has to read the same
        // code again from p.
        TPacket copy = p;
        if (U32(copy) == SftpStatusEOF) {
          it->Done = it->Eof = true;
          // Stops new requests at once, while ended is set only when this block reaches the front.
          // Blocks before it that are still on their way are thus delivered.
          eofSeen = true;
        } else {
          CheckStatus(p);
          Unexpected(p);
        }
      } else if (p.Type == FxpData) {
        const std::string_view data = Str(p);
        if (data.size() > it->Length) ProtocolError("more data than asked for");
        it->Done = true;
        it->Data.assign(data);
        if (data.empty()) {
          it->Eof = true;
          eofSeen = true;
        } else if (data.size() < it->Length) {
          // The rest of this block is asked for again, in its place.
          const auto index = it - queue.begin();
          // If 20000 bytes come for a request of 32768 at offset 65536, the rest is 12768 bytes at
          // 85536.
          TRequest rest = request(it->Offset + data.size(), it->Length - static_cast<std::uint32_t>(data.size()));
          // Placed right after its first part, which keeps the queue in file order. The position
          // is kept as an index because inserting into a deque invalidates its iterators, so the
          // one found above must not be used after this.
          queue.insert(queue.begin() + index + 1, std::move(rest));
        }
      } else {
        Unexpected(p);
      }
      bool progressed = false;
      // Replies may come in any order, but only finished blocks at the front are handed on, so
      // Sink sees the data in file order.
      while (!queue.empty() && queue.front().Done) {
        // Blocks after the end (the file shrank, or was never that long)
        // are dropped as they arrive.
        if (queue.front().Eof) ended = true;
        if (!ended) {
          Sink(queue.front().Data.data(), queue.front().Data.size());
          moved += static_cast<std::int64_t>(queue.front().Data.size());
          progressed = true;
        }
        queue.pop_front();
      }
      if (progressed && Progress) Progress(moved);
    }
  } catch (...) {
    Drain();
    throw;
  }
}

void TVfsSftpClient::Upload(const std::string& Handle, std::uint64_t Offset, std::uint32_t Block,
                            std::uint32_t Pipeline, const std::function<std::size_t(char*, std::size_t)>& Source,
                            const TProgress& Progress)
{
  Block = std::clamp<std::uint32_t>(Block, 512, MaxBlock);
  Pipeline = std::max<std::uint32_t>(Pipeline, 1);
  std::string buffer(Block, '\0');
  std::map<std::uint32_t, std::uint32_t> inFlight;  // id -> length
  std::uint64_t at = Offset;
  std::int64_t acknowledged = 0;
  bool end = false;
  try {
    while (true) {
      while (!end && inFlight.size() < Pipeline) {
        std::size_t filled = 0;
        // Source may give less than asked for without being at its end, so the block is filled up
        // first: 20000 bytes and then 12768 make one write of 32768. Only a 0 ends the data, and
        // what was gathered before it still goes out as a shorter last block.
        while (filled < Block) {
          const std::size_t n = Source(buffer.data() + filled, Block - filled);
          if (n == 0) {
            end = true;
            break;
          }
          filled += n;
        }
        // Without this, a source that ends exactly on a block boundary, or is empty, would cause a
        // write of no bytes.
        if (filled == 0) break;
        TWriter w;
        w.Str(Handle).U64(at).Str(std::string_view(buffer.data(), filled));
        inFlight.emplace(Send(FxpWrite, w.Data), static_cast<std::uint32_t>(filled));
        at += filled;
      }
      if (inFlight.empty()) break;
      TPacket p = ReadPacket();
      const auto it = inFlight.find(p.Id);
      if (it == inFlight.end()) Unexpected(p);
      CheckStatus(p);
      // Counts bytes the server has confirmed, not bytes sent. Confirmations may come out of
      // order, so after a failure this total need not be an unbroken stretch from Offset.
      acknowledged += it->second;
      inFlight.erase(it);
      if (Progress) Progress(acknowledged);
    }
  } catch (...) {
    // Takes in the replies to the writes still in flight, whether the server, Source or Progress
    // raised the error. The handle stays open, and closing it is up to the caller.
    Drain();
    throw;
  }
}
