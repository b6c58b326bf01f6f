// The SSH session layer with nothing above it, for the SSH tests and the
// SSH benchmark: a connection that opens the SFTP subsystem once logged in
// and does no file operations (each raises EUnsupportedResourceOp).
#pragma once

#include "VfsMain.h"
#include "VfsSshConnection.h"
#include "VtSshApi.h"

#include <cstdint>
#include <string>
#include <vector>

// The SSH layer with the SFTP subsystem opened and no file operations.
class TSshTestConnection : public TVfsSecBlackBoxSSHConnection {
public:
  using TVfsSecBlackBoxSSHConnection::TVfsSecBlackBoxSSHConnection;
  ~TSshTestConnection() override { CloseSubsystem(); }

  // Pauses asked for, when Record is set (else the real wait).
  bool Record = false;
  std::vector<std::int64_t> Pauses;

  bool GetAsciiMode() override { return false; }
  void SetAsciiMode(bool) override {}
  const std::vector<std::string>& GetDirListing() override { return FNone; }
  TVfsFtpFeatures GetServerFeatures() override { return {}; }
  std::string GetSystemDescription() override { return ServerSoftware(); }
  void DeleteFile(const std::string&) override { throw EUnsupportedResourceOp(); }
  std::uint32_t GetCRC32(const std::string&) override { throw EUnsupportedResourceOp(); }
  void GetFile(const std::string&, const std::string&, bool) override { throw EUnsupportedResourceOp(); }
  std::int64_t GetFileSize(const std::string&) override { throw EUnsupportedResourceOp(); }
  TDateTime GetFileTime(const std::string&, TVfsFtpTimezone) override { throw EUnsupportedResourceOp(); }
  void ListDir(TFtpListOptions) override { throw EUnsupportedResourceOp(); }
  void MakeDir(const std::string&) override { throw EUnsupportedResourceOp(); }
  void Move(const std::string&, const std::string&) override { throw EUnsupportedResourceOp(); }
  void PutFile(const std::string&, const std::string&, std::int64_t, TVfsFtpPutFileAttrs, std::uint16_t,
               TDateTime) override
  {
    throw EUnsupportedResourceOp();
  }
  void RemoveDir(const std::string&) override { throw EUnsupportedResourceOp(); }
  void Rename(const std::string&, const std::string&) override { throw EUnsupportedResourceOp(); }
  void SetFileTime(const std::string&, TDateTime) override { throw EUnsupportedResourceOp(); }
  void SetUnixMode(const std::string&, std::uint16_t) override { throw EUnsupportedResourceOp(); }

protected:
  void DoChangeDir(const std::string&) override {}
  std::string DoGetCurrentDir() override { return "/"; }
  void OpenSubsystem() override
  {
    const TVtSshApi& ssh = VtSsh();
    FSftp = ssh.sftp_new(Session());
    if (!FSftp || ssh.sftp_init(FSftp) != SSH_OK) throw EVfsSshError("The SFTP subsystem did not open");
  }
  void CloseSubsystem() override
  {
    if (FSftp) VtSsh().sftp_free(FSftp);
    FSftp = nullptr;
  }
  bool ThrottleWait(std::int64_t Milliseconds) override
  {
    if (!Record) return TVfsSecBlackBoxSSHConnection::ThrottleWait(Milliseconds);
    Pauses.push_back(Milliseconds);
    return false;
  }

private:
  std::vector<std::string> FNone;
  sftp_session FSftp = nullptr;
};
