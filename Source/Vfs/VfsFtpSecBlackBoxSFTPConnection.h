// The FTP resource's connection for SFTP profiles: the SSH session of
// TVfsSecBlackBoxSSHConnection (host key, login) with our own SFTP client
// (VfsSftpClient.h) on its "sftp" subsystem channel.
//
//   TVfsSecBlackBoxSFTPConnection sftp(resource);
//   sftp.Connect();                  // SSH, host key, login, INIT/VERSION, REALPATH "."
//   sftp.ChangeDir("/srv/data");     // OPENDIR/CLOSE, then REALPATH
//   sftp.ListDir({});                // one line per entry, attributes beside
//   sftp.GetFile("a.txt", local, false);
//
// No SFTP request is sent before the SSH layer has accepted the host key and
// logged in. The connection keeps its own current folder (SFTP has none);
// the resource hands it full paths. Listings come as lines (the long name,
// or "SFTP binary information for NAME") that ListParser reads together with
// each entry's attributes, which override what the text says.
//
// Text mode is on only when the server's newline (its "newline" extension;
// CR LF when it sends none) differs from ours: below version 4 line ends are
// then converted here, from version 4 on the server converts.
//
// Transfers are pipelined; for OpenSSH with AggressiveOpenSSHPipelining
// uploads go in 128 KiB blocks, 32 in flight. Abort during a transfer sets a
// flag that the next progress report acts on (the replies still outstanding
// are read, the handle closed, EJobCancelled raised); outside a transfer it
// shuts the session down, which ends a waiting request as a lost connection.
//
// Threads: as TVfsSecBlackBoxSSHConnection.
#pragma once

#include "VfsFtpListParsers.h"
#include "VfsSftpClient.h"
#include "VfsSshConnection.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ssh_channel_struct;

inline constexpr TVtResourceString SSftpBinaryInformation{"vfsftpsecblackboxsftpconnection.sbinaryinformation",
                                                          "SFTP binary information for %s"};
inline constexpr TVtResourceString SSftpChownNumeric{"vfsftpsecblackboxsftpconnection.schownnumeric",
                                                     "CHOWN requires numeric IDs"};
inline constexpr TVtResourceString SSftpNoModifiedTime{"vfsftpsecblackboxsftpconnection.snomodifiedtime",
                                                       "Last modified time not available"};
inline constexpr TVtResourceString SSftpUnexpectedResponse{"vfsftpsecblackboxsftpconnection.sunexpectedresponse",
                                                           "Unexpected server response"};
inline constexpr TVtResourceString SSftpVendorId{"vfsftpsecblackboxsftpconnection.svendorid",
                                                 "Vendor ID: %0:s %1:s, by %2:s"};
inline constexpr TVtResourceString SSftpUsingVersion{"vfsftpsecblackboxsftpconnection.susingversion",
                                                     "Using SFTP version %d."};

class TVfsSecBlackBoxSFTPConnection : public TVfsSecBlackBoxSSHConnection, private IVfsSftpChannel {
public:
  static constexpr std::string_view SystemDescription = "x-Veltrano-SFTP";

  explicit TVfsSecBlackBoxSFTPConnection(TVfsFtpResource& AResource);
  ~TVfsSecBlackBoxSFTPConnection() override;

  // The highest version offered at INIT (3 to 6).
  std::uint32_t OfferedVersion = TVfsSftpClient::MaxVersion;

  // The negotiated version (0 before the first connect).
  std::uint32_t Version() const { return FClient ? FClient->Version() : 0; }
  bool IsOpenSSH() const { return FIsOpenSSH; }
  // The server identifies as Tandem NonStop (no resume, sequential reads).
  bool IsTandemNonStop() const;
  // Below version 4 with text mode on: line ends converted here.
  bool UseFakeAsciiMode() const { return FAsciiMode && Version() < 4; }
  // The blocks and pipeline lengths of transfers; SetTransferBlocks fixes
  // them (0 keeps the automatic value).
  std::uint32_t UploadBlock() const { return FUploadBlock; }
  std::uint32_t UploadPipeline() const { return FUploadPipeline; }
  std::uint32_t DownloadBlock() const { return FDownloadBlock; }
  std::uint32_t DownloadPipeline() const { return FDownloadPipeline; }
  void SetTransferBlocks(std::uint32_t UploadBlock, std::uint32_t UploadPipeline, std::uint32_t DownloadBlock,
                         std::uint32_t DownloadPipeline);
  bool AutomaticBlocks() const { return FAutomaticBlocks; }
  TVfsSftpClient* Client() const { return FClient.get(); }

  void Abort() override;
  bool Connected() override;
  // Also during a transfer the session goes.
  void Disconnect() override;
  bool GetAsciiMode() override { return FAsciiMode; }
  void SetAsciiMode(bool Value) override;
  std::uint32_t GetCodePage() override { return FCodePage; }
  const std::vector<std::string>& GetDirListing() override { return FListing; }
  // The entries of the last listing, beside GetDirListing's lines.
  const std::vector<TSftpName>& ListedEntries() const { return FEntries; }
  const TFtpListParser* ListParser() override;
  TVfsFtpFeatures GetServerFeatures() override;
  std::string GetSystemDescription() override { return std::string(SystemDescription); }

  void CreateSymlink(const std::string& LinkPath, const std::string& Target) override;
  void DeleteFile(const std::string& Name) override;
  std::uint32_t GetCRC32(const std::string& Name) override;
  void GetFile(const std::string& RemoteName, const std::string& LocalName, bool Resume) override;
  std::int64_t GetFileSize(const std::string& Name) override;
  TDateTime GetFileTime(const std::string& Name, TVfsFtpTimezone Zone) override;
  void ListDir(TFtpListOptions Options) override;
  void MakeDir(const std::string& Name) override;
  void Move(const std::string& OldPath, const std::string& NewPath) override { Rename(OldPath, NewPath); }
  void PutFile(const std::string& LocalName, const std::string& RemoteName, std::int64_t StartPos,
               TVfsFtpPutFileAttrs Attrs, std::uint16_t Mode, TDateTime Time) override;
  std::string ReadLink(const std::string& Dir, const std::string& Name) override;
  TVfsEntryType ResolveLink(const std::string& Dir, const std::string& Name) override;
  void RemoveDir(const std::string& Name) override;
  void Rename(const std::string& OldName, const std::string& NewName) override;
  void SetFileTime(const std::string& Name, TDateTime Time) override;
  void SetUnixMode(const std::string& Name, std::uint16_t Mode) override;
  void SetUnixOwner(const std::string& Name, std::uint32_t Owner, std::uint32_t Group) override;

  // An entry's attributes as a listing item (the item's own name, its
  // owner and permissions from a long name are kept where the attributes
  // have none).
  static void ExtractFileInfo(const TSftpAttributes& Attrs, TFtpListItem& Item);

protected:
  void DoConnect() override;
  void DoChangeDir(const std::string& Dir) override;
  std::string DoGetCurrentDir() override { return FWorkingDir; }
  void OpenSubsystem() override;
  void CloseSubsystem() override;
  // Ends early, as cancelled, once an abort was asked for.
  bool ThrottleWait(std::int64_t Milliseconds) override;

private:
  class TParser;

  // IVfsSftpChannel on the subsystem channel.
  std::size_t Read(void* Data, std::size_t Size) override;
  void Write(const void* Data, std::size_t Size) override;
  void Break() override;

  TVfsSftpClient& Sftp();
  // Relative names are below WorkingDir.
  std::string FullPath(const std::string& Name) const;
  void LogServerInformation();
  // Progress of a transfer: the base's report, then a requested abort.
  void TransferProgress(std::int64_t Bytes);
  void StartTransfer(TVfsFtpTransferMode AMode);
  void StopTransfer();

  std::unique_ptr<TVfsSftpClient> FClient;
  ssh_channel_struct* FChannel = nullptr;
  std::unique_ptr<TParser> FParser;
  std::vector<std::string> FListing;
  std::vector<TSftpName> FEntries;
  std::string FWorkingDir;
  std::uint32_t FCodePage = 0;
  bool FAsciiMode = false;
  bool FIsOpenSSH = false;
  bool FAutomaticBlocks = true;
  std::uint32_t FUploadBlock = 32768;
  std::uint32_t FUploadPipeline = 32;
  std::uint32_t FDownloadBlock = 131072;
  std::uint32_t FDownloadPipeline = 32;
  bool FFixedBlocks = false;
  std::atomic<bool> FInTransfer{false};
  std::atomic<bool> FAbortRequested{false};
};
