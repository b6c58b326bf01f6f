// The SFTP protocol of our own, versions 3 to 6, over any byte channel (the
// SFTP connection runs it on libssh's "sftp" subsystem channel). It knows
// packets, attributes, names and the server's extensions ("versions",
// "newline", "vendor-id", "supported", "supported2", "check-file"), and moves
// file data with pipelined READ and WRITE requests; it knows nothing of
// profiles, jobs or prompts.
//
//   TVfsSftpClient sftp(channel);
//   sftp.Init();                                 // INIT 6, VERSION, version-select
//   const std::string home = sftp.RealPath(".");
//   std::string h = sftp.Open(home + "/a.txt", sofRead);
//   sftp.Download(h, 0, 65536, 16, sink, progress); // to the end of the file
//   sftp.Close(h);
//
// Hostile servers: every length in a packet (the packet's own, strings,
// counts, attribute extensions) is checked against what the packet holds
// before anything is allocated; a packet above MaxPacket, a reply to a
// request that is not outstanding (unknown or repeated id) or a packet that
// breaks the format is a protocol error: the channel is broken (Break) and
// ESftpProtocolError raised, so the connection is lost, never out of step.
//
// Names are UTF-8 for the caller; on the wire UTF-8 from version 4 on, and
// for version 3 in the code page SetCodePage names (0 or 65001: UTF-8),
// converted through iconv without transliteration: a name the code page
// cannot hold fails before anything is sent.
//
// One thread uses a client at a time.
#pragma once

#include "VfsSshConnection.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the client reads and writes: the subsystem channel.
class IVfsSftpChannel {
public:
  // At least one byte, at most Size; raises when the channel ended, failed
  // or timed out.
  virtual std::size_t Read(void* Data, std::size_t Size) = 0;
  virtual void Write(const void* Data, std::size_t Size) = 0;
  // Ends the channel after a protocol error (the session goes too).
  virtual void Break() = 0;

protected:
  ~IVfsSftpChannel() = default;
};

// The server answered a request with a status other than OK.
class ESftpStatusError : public EResourceError {
public:
  ESftpStatusError(std::uint32_t ACode, std::string Message) : EResourceError(std::move(Message)), Code(ACode) {}
  std::uint32_t Code;
  VT_EXCEPTION_BODY(ESftpStatusError)
};

// The server broke the protocol; the channel is broken.
VT_DECLARE_EXCEPTION(ESftpProtocolError, EVfsSshError)

inline constexpr std::uint32_t SftpStatusOK = 0;
inline constexpr std::uint32_t SftpStatusEOF = 1;
inline constexpr std::uint32_t SftpStatusNoSuchFile = 2;
inline constexpr std::uint32_t SftpStatusFailure = 4;

// The file types of the protocol (version 4 numbering; version 3 derives
// them from the permissions).
enum TSftpFileType : std::uint8_t {
  sftRegular = 1, sftDirectory, sftSymlink, sftSpecial, sftUnknown, sftSocket, sftCharDevice, sftBlockDevice, sftFifo
};

// Attributes as the caller sees them: each part with its Has flag. Owner
// and group names (version 4 on) are UTF-8; times are Unix seconds, UTC.
struct TSftpAttributes {
  TSftpFileType Type = sftUnknown;
  bool HasSize = false;
  std::uint64_t Size = 0;
  bool HasIds = false;  // version 3
  std::uint32_t Uid = 0;
  std::uint32_t Gid = 0;
  bool HasNames = false;  // version 4 on
  std::string Owner;
  std::string Group;
  bool HasPermissions = false;
  std::uint32_t Permissions = 0;
  bool HasATime = false;
  std::int64_t ATime = 0;
  bool HasMTime = false;
  std::int64_t MTime = 0;
  bool HasCreateTime = false;  // version 4 on
  std::int64_t CreateTime = 0;
};

// One entry of a NAME reply: its name, the long listing text (version 3
// only, else empty) and its attributes.
struct TSftpName {
  std::string Name;
  std::string LongName;
  TSftpAttributes Attrs;
};

// Open flags, mapped onto each version's own.
enum TSftpOpenFlag : std::uint32_t { sofRead = 1, sofWrite = 2, sofCreate = 4, sofTruncate = 8, sofText = 16 };

class TVfsSftpClient {
public:
  static constexpr std::uint32_t MaxPacket = 256 * 1024;
  // The largest READ or WRITE block: a block and its packet's header fit
  // in MaxPacket.
  static constexpr std::uint32_t MaxBlock = MaxPacket - 1024;
  static constexpr std::uint32_t MaxVersion = 6;

  explicit TVfsSftpClient(IVfsSftpChannel& AChannel) : FChannel(AChannel) {}

  // INIT with AMaxVersion (3 to 6) and the VERSION reply; a server that
  // answers 3 but lists a higher version of ours in "versions" is switched
  // to it with "version-select".
  void Init(std::uint32_t AMaxVersion = MaxVersion);
  std::uint32_t Version() const { return FVersion; }

  // The server's facts from VERSION (empty when not sent).
  struct TVendor {
    bool Known = false;
    std::string Name, Product, ProductVersion;
    std::uint64_t Build = 0;
  };
  const TVendor& Vendor() const { return FVendor; }
  const std::string& Newline() const { return FNewline; }
  const std::string& Versions() const { return FVersions; }
  // The names of the VERSION packet's extensions, then those "supported"
  // and "supported2" list besides, each once; whether the server named any.
  const std::vector<std::string>& ExtensionNames() const { return FExtensionNames; }
  bool ExtensionsListed() const { return FExtensionsListed; }
  const std::vector<std::string>& AttributeExtensionNames() const { return FAttributeExtensionNames; }
  bool HasExtension(std::string_view Name) const;
  // The data the VERSION packet gave an extension ("" when none).
  std::string ExtensionData(const std::string& Name) const;

  // Version 3 names: 0 and 65001 are UTF-8.
  void SetCodePage(std::uint32_t ACodePage) { FCodePage = ACodePage; }

  std::string RealPath(const std::string& Path);
  // STAT (Follow) or LSTAT.
  TSftpAttributes Stat(const std::string& Path, bool Follow);
  void SetStat(const std::string& Path, const TSftpAttributes& Attrs);
  std::string OpenDir(const std::string& Path);
  // Appends the next entries; false at the end of the folder.
  bool ReadDir(const std::string& Handle, std::vector<TSftpName>& Names);
  std::string Open(const std::string& Path, std::uint32_t Flags);
  void Close(const std::string& Handle);
  void Remove(const std::string& Path);
  void MakeDir(const std::string& Path);
  void RemoveDir(const std::string& Path);
  // Overwrites nothing.
  void Rename(const std::string& OldPath, const std::string& NewPath);
  // Version 3 to 5: SYMLINK with the link path first, or with the target
  // first when TargetFirst (OpenSSH's order); version 6: LINK.
  void Symlink(const std::string& LinkPath, const std::string& Target, bool TargetFirst);
  std::string ReadLink(const std::string& Path);
  // "check-file-name": the algorithm the server used and its hash bytes
  // (all blocks' hashes together).
  std::pair<std::string, std::string> CheckFileName(const std::string& Path, const std::string& Algorithms,
                                                    std::uint64_t Start, std::uint64_t Length, std::uint32_t BlockSize);

  // Moved: bytes transferred by this call so far. May raise (a cancel): the
  // transfer then reads the replies still outstanding and passes it on.
  using TProgress = std::function<void(std::int64_t Moved)>;
  // READ from Offset to the end of the file, Pipeline requests of Block
  // bytes in flight (short replies asked for again); Sink gets the data in
  // file order.
  void Download(const std::string& Handle, std::uint64_t Offset, std::uint32_t Block, std::uint32_t Pipeline,
                const std::function<void(const char*, std::size_t)>& Sink, const TProgress& Progress);
  // WRITE what Source gives (0 at its end) from Offset on, Pipeline requests
  // of at most Block bytes in flight.
  void Upload(const std::string& Handle, std::uint64_t Offset, std::uint32_t Block, std::uint32_t Pipeline,
              const std::function<std::size_t(char*, std::size_t)>& Source, const TProgress& Progress);

  // Wire forms, for the tests.
  std::string EncodeName(const std::string& Name) const;
  std::string DecodeName(std::string_view Wire) const;

private:
  struct TPacket {
    std::uint8_t Type = 0;
    std::uint32_t Id = 0;
    std::string Body;  // after the id (VERSION: after the version)
    std::size_t Pos = 0;
  };
  class TWriter;

  std::uint32_t Send(std::uint8_t Type, const std::string& Payload);
  void SendRaw(std::string& Packet);
  // The next packet, with its id checked against the outstanding requests
  // (and removed from them).
  TPacket ReadPacket();
  void ReadExact(char* Data, std::size_t Size);
  // The reply to the only outstanding request Id.
  TPacket Call(std::uint8_t Type, const std::string& Payload);
  // Raises the status of P unless it is OK (EOF too).
  void CheckStatus(TPacket& P);
  void ExpectOK(std::uint8_t Type, const std::string& Payload);
  std::string ExpectHandle(std::uint8_t Type, const std::string& Payload);
  std::vector<TSftpName> ExpectNames(std::uint8_t Type, const std::string& Payload);
  [[noreturn]] void ProtocolError(const std::string& Text);
  [[noreturn]] void Unexpected(const TPacket& P);
  // Reads the replies still outstanding and drops them; breaks the
  // channel when that fails.
  void Drain();

  std::uint8_t U8(TPacket& P);
  std::uint32_t U32(TPacket& P);
  std::uint64_t U64(TPacket& P);
  std::string_view Str(TPacket& P);
  TSftpAttributes Attrs(TPacket& P);
  std::string EncodeAttrs(const TSftpAttributes& A) const;
  void ReadVersion(TPacket& P);
  void ReadSupported(std::string_view Data, bool Two);
  void AddExtensionName(const std::string& Name);

  IVfsSftpChannel& FChannel;
  std::uint32_t FVersion = 0;
  std::uint32_t FCodePage = 0;
  std::uint32_t FNextId = 1;
  std::map<std::uint32_t, bool> FOutstanding;  // ids of requests without a reply
  TVendor FVendor;
  std::string FNewline;
  std::string FVersions;
  std::vector<std::string> FExtensionNames;
  std::map<std::string, std::string> FExtensionData;
  std::vector<std::string> FAttributeExtensionNames;
  bool FExtensionsListed = false;
  std::vector<char> FIn = std::vector<char>(256 * 1024);
  std::size_t FInStart = 0;
  std::size_t FInEnd = 0;
};

// The point a resumed upload restarts at: StartPos moved back to a whole
// number of pipelined chunks (Block × Pipeline), one chunk before the last
// complete one; never negative, in 64 bits.
std::int64_t SftpResumePoint(std::int64_t StartPos, std::int64_t Block, std::int64_t Pipeline);
