// A connection of the FTP family without a server, for tests of the code
// above the protocol: every operation does nothing (or answers "unknown");
// tests override the few they script.
#pragma once

#include "TestFiles.h"
#include "TestServers.h"
#include "VfsFtpControl.h"
#include "VfsFtpResourceImpl.h"
#include "VtFileAPI.h"

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// The login of the tests' pyftpdlib servers.
inline constexpr const char* FtpTestUser = "tester";
inline constexpr const char* FtpTestPassword = "s3cret-Pw";

// Size bytes of a fixed pseudo-random sequence.
inline std::string FtpTestBytes(std::size_t Size)
{
  std::mt19937 random(static_cast<unsigned>(Size));
  std::string bytes(Size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

inline std::string FtpTestServerScript() { return VFS_FTP_TEST_SERVER; }

// The system's interpreter, where Debian's python3-pyftpdlib is installed
// (one found first on PATH may not see it).
inline std::string FtpTestPython()
{
  return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

inline bool FtpTestHavePyftpdlib()
{
  static const bool have = std::system((FtpTestPython() + " -c 'import pyftpdlib' >/dev/null 2>&1").c_str()) == 0;
  return have;
}

inline std::string FtpTestInetdListener() { return VFS_FTP_INETD_LISTENER; }

// vsftpd in inetd mode on 127.0.0.1, serving Root to anonymous logins (read
// and write, no password asked); with a certificate chain and key, explicit
// TLS is required for the login and the data, and a data connection must
// resume the control connection's TLS session.
class TVsftpdTestServer {
public:
  static constexpr const char* Program = "/usr/sbin/vsftpd";
  static bool Available() { return ::access(Program, X_OK) == 0; }

  // AImplicit: TLS from the first byte, on port 990 of one of the tests'
  // loopback addresses (Port() is 0 when none of them can be bound).
  explicit TVsftpdTestServer(const std::string& Root, const std::string& Chain = {}, const std::string& Key = {},
                             bool AImplicit = false)
  {
    std::string config = "listen=NO\nlisten_ipv6=NO\nrun_as_launching_user=YES\nseccomp_sandbox=NO\n"
                         "anonymous_enable=YES\nno_anon_password=YES\nlocal_enable=NO\nwrite_enable=YES\n"
                         "anon_upload_enable=YES\nanon_mkdir_write_enable=YES\nanon_other_write_enable=YES\n"
                         "anon_world_readable_only=NO\nanon_umask=022\nsecure_chroot_dir=" +
                         FFolder.File("empty") + "\nanon_root=" + Root +
                         "\nvsftpd_log_file=" + FFolder.File("vsftpd.log") + "\nxferlog_enable=YES\n"
                         "log_ftp_protocol=YES\nls_recurse_enable=YES\n";
    if (!Chain.empty())
      config += "ssl_enable=YES\nrsa_cert_file=" + Chain + "\nrsa_private_key_file=" + Key +
                "\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\n"
                "require_ssl_reuse=YES\nssl_tlsv1=NO\nssl_sslv2=NO\nssl_sslv3=NO\n";
    if (AImplicit) config += "implicit_ssl=YES\n";
    VtForceDirs(FFolder.File("empty"));
    WriteTestFile(FFolder.File("vsftpd.conf"), config);
    std::vector<std::string> argv{FtpTestPython(), FtpTestInetdListener()};
    if (AImplicit)
      for (const std::string& host : TTestCertificates::ImplicitTlsHosts()) {
        argv.push_back("--bind");
        argv.push_back(host + ":990");
      }
    argv.insert(argv.end(), {Program, FFolder.File("vsftpd.conf")});
    FServer = std::make_unique<TTestServer>(argv);
  }

  std::uint16_t Port() const { return static_cast<std::uint16_t>(FServer->Port()); }
  const std::string& Host() const { return FServer->Host(); }
  std::string Log() const { return VtFileExists(FFolder.File("vsftpd.log")) ? ReadTestFile(FFolder.File("vsftpd.log")) : ""; }

private:
  TTestFolder FFolder;
  std::unique_ptr<TTestServer> FServer;
};

// ProFTPD in inetd mode on 127.0.0.1, serving Root to FtpTestUser (a user
// of its own AuthUserFile, with this process's ids) with FtpTestPassword.
// Its package is unpacked by scripts/install-deps, not installed (it
// excludes vsftpd's).
class TProftpdTestServer {
public:
  static constexpr const char* Program = "/opt/duvessa-test-servers/proftpd-core/usr/sbin/proftpd";
  static bool Available() { return ::access(Program, X_OK) == 0; }

  explicit TProftpdTestServer(const std::string& Root)
  {
    const std::string uid = std::to_string(::getuid());
    const std::string gid = std::to_string(::getgid());
    const passwd* user = ::getpwuid(::getuid());
    const group* userGroup = ::getgrgid(::getgid());
    std::string hash = TestShellOutput(std::string("openssl passwd -6 '") + FtpTestPassword + "'");
    while (!hash.empty() && hash.back() == '\n') hash.pop_back();
    WriteTestFile(FFolder.File("passwd"), std::string(FtpTestUser) + ":" + hash + ":" + uid + ":" + gid + "::" + Root +
                                              ":/bin/sh\n");
    WriteTestFile(FFolder.File("group"), "testers:x:" + gid + ":\n");
    // ProFTPD refuses user files others can read.
    ::chmod(FFolder.File("passwd").c_str(), 0600);
    ::chmod(FFolder.File("group").c_str(), 0600);
    const std::string config =
        "ServerType inetd\nServerName \"tests\"\nDefaultServer on\nUseIPv6 off\nUseReverseDNS off\n"
        "RequireValidShell off\nRootLogin on\nWtmpLog off\nDelayTable none\n"
        "AuthOrder mod_auth_file.c\nAuthUserFile " + FFolder.File("passwd") + "\nAuthGroupFile " +
        FFolder.File("group") + "\nUser " + std::string(user ? user->pw_name : "nobody") + "\nGroup " +
        std::string(userGroup ? userGroup->gr_name : "nogroup") + "\nScoreboardFile " +
        FFolder.File("scoreboard") + "\nPidFile " + FFolder.File("pid") + "\nSystemLog " + FFolder.File("proftpd.log") +
        "\nTransferLog none\nAllowOverwrite on\nTimesGMT on\n<Limit SITE_CHMOD>\n  AllowAll\n</Limit>\n";
    WriteTestFile(FFolder.File("proftpd.conf"), config);
    FServer = std::make_unique<TTestServer>(std::vector<std::string>{
        FtpTestPython(), FtpTestInetdListener(), Program, "-q", "-c", FFolder.File("proftpd.conf")});
  }

  std::uint16_t Port() const { return static_cast<std::uint16_t>(FServer->Port()); }
  std::string Log() const
  {
    return VtFileExists(FFolder.File("proftpd.log")) ? ReadTestFile(FFolder.File("proftpd.log")) : "";
  }

private:
  TTestFolder FFolder;
  std::unique_ptr<TTestServer> FServer;
};

// Pure-FTPd in inetd mode on 127.0.0.1, serving Root to FtpTestUser with
// FtpTestPassword: a virtual user of its own puredb file, with this
// process's ids (nobody's when they are root's, which Pure-FTPd refuses;
// Root and the folder above it are then opened to everyone). Recursive
// listings stop after RecursionLimit entries, as Pure-FTPd's -L has it. Its
// package is unpacked by scripts/install-deps, not installed (it excludes
// vsftpd's).
class TPureFtpdTestServer {
public:
  static constexpr const char* Program = "/opt/duvessa-test-servers/pure-ftpd/usr/sbin/pure-ftpd";
  static constexpr const char* PasswordTool = "/opt/duvessa-test-servers/pure-ftpd/usr/bin/pure-pw";
  static bool Available() { return ::access(Program, X_OK) == 0 && ::access(PasswordTool, X_OK) == 0; }

  explicit TPureFtpdTestServer(const std::string& Root, int RecursionLimit = 2000)
  {
    const bool root = ::getuid() == 0;
    const std::string uid = std::to_string(root ? 65534 : ::getuid());
    const std::string gid = std::to_string(root ? 65534 : ::getgid());
    std::string folder = Root;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (root) {
      ::chmod(folder.c_str(), 0755);
      ::chmod(folder.substr(0, folder.rfind('/')).c_str(), 0755);
    }
    // A SHA-512 crypt hash: pure-pw's own hash takes seconds to check.
    std::string hash = TestShellOutput(std::string("openssl passwd -6 '") + FtpTestPassword + "'");
    while (!hash.empty() && hash.back() == '\n') hash.pop_back();
    WriteTestFile(FFolder.File("passwd"),
                  std::string(FtpTestUser) + ":" + hash + ":" + uid + ":" + gid + "::" + folder + "/./::::::::::::\n");
    const std::string command = std::string(PasswordTool) + " mkdb '" + FFolder.File("passwd.pdb") + "' -f '" +
                                FFolder.File("passwd") + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "pure-pw did not make the user database";
    FServer = std::make_unique<TTestServer>(std::vector<std::string>{
        FtpTestPython(), FtpTestInetdListener(), Program, "-l", "puredb:" + FFolder.File("passwd.pdb"), "-E", "-H",
        "-L", std::to_string(RecursionLimit) + ":20"});
  }

  std::uint16_t Port() const { return static_cast<std::uint16_t>(FServer->Port()); }

private:
  TTestFolder FFolder;
  std::unique_ptr<TTestServer> FServer;
};

// Records what the control connection logs.
class TRecordingLog final : public IVfsFtpControlLog {
public:
  std::string All;
  void LogSentData(const std::string& Text) override { All += "S:" + Text + "\n"; }
  void LogReceivedData(const std::string& Text) override { All += "R:" + Text + "\n"; }
  void LogStatus(const std::string& Text) override { All += "T:" + Text + "\n"; }
};

inline sockaddr_storage LoopbackAddress(int AFamily, const char* AText, std::uint16_t APort)
{
  sockaddr_storage address{};
  if (AFamily == AF_INET6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(APort);
    inet_pton(AF_INET6, AText, &v6->sin6_addr);
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(APort);
    inet_pton(AF_INET, AText, &v4->sin_addr);
  }
  return address;
}

// A listening socket on AText (or, with AListen false, a port nobody
// listens on: bound and closed).
struct TLoopbackPort {
  TLoopbackPort(int AFamily, const char* AText, bool AListen) : Family(AFamily), Text(AText)
  {
    Fd = socket(AFamily, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address = LoopbackAddress(AFamily, AText, 0);
    socklen_t length = AFamily == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (bind(Fd, reinterpret_cast<sockaddr*>(&address), length) != 0) return;
    getsockname(Fd, reinterpret_cast<sockaddr*>(&address), &length);
    Port = ntohs(AFamily == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                     : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (AListen) {
      listen(Fd, 4);
    } else {
      close(Fd);
      Fd = -1;
    }
  }
  ~TLoopbackPort()
  {
    if (Fd >= 0) close(Fd);
  }
  sockaddr_storage Address() const { return LoopbackAddress(Family, Text, Port); }

  int Family;
  const char* Text;
  int Fd = -1;
  std::uint16_t Port = 0;
};

// A port whose connects neither succeed nor fail: a listener whose queue a
// first connection fills and that never accepts.
struct TSilentPort {
  TSilentPort()
  {
    Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address = LoopbackAddress(AF_INET, "127.0.0.1", 0);
    socklen_t length = sizeof(sockaddr_in);
    bind(Fd, reinterpret_cast<sockaddr*>(&address), length);
    listen(Fd, 0);
    getsockname(Fd, reinterpret_cast<sockaddr*>(&address), &length);
    Address = address;
    Filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(Filler, reinterpret_cast<sockaddr*>(&address), length);
  }
  ~TSilentPort()
  {
    close(Filler);
    close(Fd);
  }

  int Fd = -1;
  int Filler = -1;
  sockaddr_storage Address{};
};

class TVfsFtpStubConnection : public TVfsFtpConnection {
public:
  explicit TVfsFtpStubConnection(TJobResource& AResource, TVfsFtpSystemType ASystem)
      : TVfsFtpConnection(AResource), System(ASystem)
  {
  }

  TVfsFtpSystemType System;

  void DoConnect() override {}
  void DoChangeDir(const std::string&) override {}
  std::string DoGetCurrentDir() override { return "/"; }
  bool IsReplyError(const Exception& E, std::int32_t& Code) override
  {
    const auto* reply = dynamic_cast<const EVfsFtpReplyError*>(&E);
    Code = reply ? reply->Code : -1;
    return reply != nullptr;
  }
  TVfsFtpSystemType GetSystemType() override { return System; }

  void Abort() override {}
  bool Connected() override { return true; }
  void Disconnect() override {}
  bool IsDisconnectedError(const Exception&) override { return false; }
  bool GetAsciiMode() override { return false; }
  void SetAsciiMode(bool) override {}
  const std::vector<std::string>& GetDirListing() override { return FNone; }
  TVfsFtpFeatures GetServerFeatures() override { return {}; }
  std::string GetSystemDescription() override { return {}; }
  std::int32_t GetTimeZoneBias() override { return -1; }
  void SetTimeZoneBias(std::int32_t) override {}
  void DeleteFile(const std::string&) override {}
  std::uint32_t GetCRC32(const std::string&) override { return 0; }
  void GetFile(const std::string&, const std::string&, bool) override {}
  std::int64_t GetFileSize(const std::string&) override { return -1; }
  TDateTime GetFileTime(const std::string&, TVfsFtpTimezone) override { return 0; }
  void ListDir(TFtpListOptions) override {}
  void MakeDir(const std::string&) override {}
  void Move(const std::string&, const std::string&) override {}
  void PutFile(const std::string&, const std::string&, std::int64_t, TVfsFtpPutFileAttrs, std::uint16_t,
               TDateTime) override
  {
  }
  void RemoveDir(const std::string&) override {}
  void Rename(const std::string&, const std::string&) override {}
  void SetFileTime(const std::string&, TDateTime) override {}
  void SetUnixMode(const std::string&, std::uint16_t) override {}

private:
  std::vector<std::string> FNone;
};
