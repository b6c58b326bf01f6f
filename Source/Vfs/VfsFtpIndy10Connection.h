// The FTP resource's connection for plain FTP and FTPS (explicit AUTH TLS, or
// implicit TLS on port 990): TVfsFtpConnection carried out over our own
// control connection (VfsFtpControl.h), with the server's facts learned at
// each login (system type, server software, features, time zone, code page).
//
//   TVfsIndy10FtpConnection connection(resource, profile);
//   connection.Connect();                       // login, SYST, FEAT
//   connection.ListDir({floUseMLSD});           // MLSD when offered, else LIST
//   connection.GetFile("a.txt", local, false);  // RETR into the local file
//
// The settings of the profile are read once, at construction (host, port,
// TLS, proxy, time-outs, code page); passive mode and the transfer type are read at
// each transfer. Login data: the profile's user name ("anonymous" with the
// e-mail address when empty) and its password. TLS is one handshake at TLS
// 1.2 or newer: a stored minimum below it is raised, with a status line.
//
// Threads: the connection thread that owns it, and a cancelling thread for
// Abort and Disconnect.
#pragma once

#include "VfsFtpControl.h"
#include "VfsFtpResourceImpl.h"

#include <memory>
#include <string>
#include <vector>

class TFtpProfile;
class TFtpProxySettings;

// The server software, from the greeting; selects workarounds.
enum TVfsFtpServerSoft : std::uint8_t { fssUnknown, fssProFTPD, fssPureFTPd, fssVsFTPd };

inline constexpr TVtResourceString SFtpListingTruncated{
    "vfsftpindy10connection.slistingtruncated", "The server cut the folder listing short; entries may be missing."};

inline constexpr TVtResourceString SFtpTlsMinimumRaised{
    "vfsftpindy10connection.stlsminimumraised",
    "TLS versions below 1.2 are not offered; connecting with TLS 1.2 or newer."};

class TVfsIndy10FtpConnection final : public TVfsFtpConnection {
public:
  // AProfile must outlive the connection (the resource owns both).
  TVfsIndy10FtpConnection(TJobResource& AResource, const TFtpProfile& AProfile);
  ~TVfsIndy10FtpConnection() override;

  // The system type from the start of a SYST reply.
  static TVfsFtpSystemType SystemTypeOf(std::string_view Description);
  // The first of "ProFTPD", "Pure-FTPd", "vsFTPd" in a greeting.
  static TVfsFtpServerSoft ServerSoftOf(std::string_view Greeting);

  TVfsFtpServerSoft ServerSoft() const { return FServerSoft; }

  // Whether the last line of a listing's final reply says (in one of
  // Pure-FTPd's languages) that the listing was cut short.
  static bool SaysListingTruncated(std::string_view LastLine);
  // Drops the last, incomplete section of a truncated recursive listing:
  // its header, a blank line before it and everything after it; false
  // when the listing has no section header (nothing dropped).
  static bool DropLastListingSection(std::vector<std::string>& Lines);
  // What the connection shares with the resource's other connections: the
  // active data ports' rotation and whether HOST is still worth sending (a
  // refusal clears it for all); both must outlive the connection. Until
  // set, the connection keeps its own.
  void ShareWithResource(TVfsFtpDataPortRange& APorts, std::atomic<bool>& AHostCommandUsable);
  TVfsFtpControl& Control() { return FFtp; }

  void Abort() override;
  bool Connected() override;
  void Disconnect() override;
  bool UpdateLoginInfo() override;
  bool IsDisconnectedError(const Exception& E) override;
  bool IsReplyError(const Exception& E, std::int32_t& Code) override;

  bool GetAsciiMode() override { return FAscii; }
  void SetAsciiMode(bool Value) override { FAscii = Value; }
  std::uint32_t GetCodePage() override { return FCodePage; }
  const std::vector<std::string>& GetDirListing() override { return FListing; }
  TVfsFtpFeatures GetServerFeatures() override;
  std::string GetSystemDescription() override { return FSystemDescription; }
  TVfsFtpSystemType GetSystemType() override { return FSystemType; }
  std::int32_t GetTimeZoneBias() override { return FTimeZoneBias; }
  void SetTimeZoneBias(std::int32_t Value) override { FTimeZoneBias = Value; }

  void CreateSymlink(const std::string& LinkPath, const std::string& Target) override;
  void DeleteFile(const std::string& Name) override;
  std::uint32_t GetCRC32(const std::string& Name) override;
  void GetFile(const std::string& RemoteName, const std::string& LocalName, bool Resume) override;
  std::int64_t GetFileSize(const std::string& Name) override;
  TDateTime GetFileTime(const std::string& Name, TVfsFtpTimezone Zone) override;
  void ListDir(TFtpListOptions Options) override;
  void MakeDir(const std::string& Name) override;
  void Move(const std::string& OldPath, const std::string& NewPath) override;
  void PutFile(const std::string& LocalName, const std::string& RemoteName, std::int64_t StartPos,
               TVfsFtpPutFileAttrs Attrs, std::uint16_t Mode, TDateTime Time) override;
  void RemoveDir(const std::string& Name) override;
  void Rename(const std::string& OldName, const std::string& NewName) override;
  void SetFileTime(const std::string& Name, TDateTime Time) override;
  void SetUnixMode(const std::string& Name, std::uint16_t Mode) override;

protected:
  void DoConnect() override;
  void DoChangeDir(const std::string& Dir) override;
  std::string DoGetCurrentDir() override;

private:
  enum TXcrcQuoting : std::uint8_t { xqUnknown, xqUnquoted, xqQuoted };

  // The proxy group: an HTTP or SOCKS tunnel, or an FTP firewall's login
  // (the control connection then goes to the firewall).
  void SetupProxy(const TFtpProxySettings& Proxy);
  // Passive or active data connections and compression, as the profile
  // says now.
  void ApplyTransferSettings();
  // Pure-FTPd cuts long listings short: a recursive one loses its last
  // section, and the user is told once (the tip, through the active job).
  void HandleTruncatedListing(TFtpListOptions Options);

  const TFtpProfile& FProfile;
  TVfsFtpIndy10Logger FLogger;
  TVfsFtpDataPortRange FOwnPorts;
  std::atomic<bool> FOwnHostCommandUsable{true};
  std::atomic<bool>* FHostCommandUsable = &FOwnHostCommandUsable;
  TVfsFtpControl FFtp;
  std::string FHost;
  std::uint16_t FPort = 0;
  bool FRaiseTlsMinimum = false;
  TVfsFtpTlsOptions FTls;
  std::string FUser;
  std::string FPassword;  // wiped when replaced and at the end
  bool FAscii = false;
  std::uint32_t FCodePage = 65001;
  bool FSwitchToUTF8 = false;
  std::vector<std::string> FListing;
  std::string FSystemDescription;
  TVfsFtpSystemType FSystemType = stUnknown;
  TVfsFtpServerSoft FServerSoft = fssUnknown;
  std::int32_t FTimeZoneBias = -1;
  TXcrcQuoting FXcrcQuoting = xqUnknown;
  std::int64_t FResumeBase = 0;
};
