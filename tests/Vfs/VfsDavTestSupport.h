// The WebDAV tests' apache: apache2 with mod_dav, its own configuration in
// a folder of its own (outside the private temporary folder, which apache's
// user cannot enter when the tests run as root), Basic or Digest login,
// depth infinity on or off, http or https with the test chain; for the
// Subversion tests also mod_dav_svn serving the repository SvnRepository()
// as /svn/ to anyone.
#pragma once

#include "TestFiles.h"
#include "TestServers.h"
#include "VtFileAPI.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

enum TDavAuth { daBasic, daDigest };

inline constexpr const char* DavUser = "davuser";
inline constexpr const char* DavPassword = "s3cret-Dav-pw";
inline constexpr const char* DavRealm = "dav realm";

inline std::string DavShell(const std::string& Command)
{
  std::string out;
  FILE* p = popen(Command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

inline std::string DavQuoted(const std::string& S)
{
  return "'" + S + "'";
}

// apache2 with mod_dav on a free port of 127.0.0.1, serving the folder Disk()
// as /dav/; its request log names each request's method, path,
// Authorization header, status and Depth header.
class TDavApache {
public:
  TDavApache(TDavAuth Auth, bool DepthInfinity, bool Https, const TTestCertificates& Certs, bool Svn = false)
  {
    // Outside the private temporary folder, which apache's user cannot enter.
    std::string name = "/tmp/dv-dav-XXXXXX";
    if (mkdtemp(name.data())) FDir = name + "/";
    const std::string dir = FDir;
    DavShell("chmod 755 " + DavQuoted(dir));
    VtForceDirs(Disk());
    VtForceDirs(dir + "lock");
    if (Auth == daBasic) {
      DavShell("printf %s " + DavQuoted(DavPassword) + " | htpasswd -i -c " + DavQuoted(dir + "users") + " " + DavUser +
            " 2>/dev/null");
    } else {
      const std::string hash = DavShell("printf %s " + DavQuoted(std::string(DavUser) + ":" + DavRealm + ":" + DavPassword) +
                                     " | md5sum | cut -d' ' -f1");
      WriteTestFile(dir + "users", std::string(DavUser) + ":" + DavRealm + ":" + hash.substr(0, 32) + "\n");
    }
    const std::string m = "/usr/lib/apache2/modules/";
    std::string conf;
    for (const char* mod : {"mpm_prefork", "authn_core", "authn_file", "authz_core", "authz_user", "auth_basic",
                            "auth_digest", "dav", "dav_fs", "ssl", "socache_shmcb"})
      conf += std::string("LoadModule ") + mod + "_module " + m + "mod_" + mod + ".so\n";
    if (Svn)
      conf += "LoadModule dav_svn_module " + m + "mod_dav_svn.so\n<Location /svn>\n  DAV svn\n  SVNPath " +
              SvnRepository() + "\n  Require all granted\n</Location>\n";
    conf += "Listen 127.0.0.1:@PORT@\nServerName 127.0.0.1\nPidFile " + dir + "httpd.pid\nErrorLog " + dir +
            "error.log\nDefaultRuntimeDir " + dir + "\nMutex file:" + dir + " default\nDavLockDB " + dir +
            "lock/DavLock\nLogFormat \"%m %U %{Authorization}i %>s depth=%{Depth}i\" dav\nCustomLog " + dir + "access.log dav\n" +
            "DocumentRoot " + dir + "www\nStartServers 1\nMaxRequestWorkers 4\n";
    if (geteuid() == 0) conf += "User nobody\nGroup nogroup\n";
    if (Https)
      conf += "SSLEngine on\nSSLCertificateFile " + Certs.File("chain.pem") + "\nSSLCertificateKeyFile " +
              Certs.File("leaf.key") + "\n";
    conf += "<Directory " + Disk() + ">\n  Dav On\n  DavDepthInfinity " + (DepthInfinity ? "On" : "Off") +
            "\n  AuthName \"" + DavRealm + "\"\n";
    conf += Auth == daBasic ? "  AuthType Basic\n  AuthBasicProvider file\n  AuthUserFile " + dir + "users\n"
                            : "  AuthType Digest\n  AuthDigestProvider file\n  AuthUserFile " + dir + "users\n";
    conf += "  Require valid-user\n</Directory>\n";
    WriteTestFile(dir + "httpd.tmpl", conf);
    FScheme = Https ? "https" : "http";
    // A port taken between its choice and apache's start: once more. A test
    // that dies gives apache a TERM, which ends its workers too (a KILL
    // would leave them running).
    for (int attempt = 0; attempt < 3 && (!FProgram || FProgram->Port() == 0); ++attempt)
      FProgram = std::make_unique<TTestListeningProgram>(
          "apache2", "sed \"s/@PORT@/$PORT/\" " + DavQuoted(dir + "httpd.tmpl") + " > " + DavQuoted(dir + "httpd.conf") +
                         " && exec setpriv --pdeathsig TERM -- /usr/sbin/apache2 -f " + DavQuoted(dir + "httpd.conf") +
                         " -DFOREGROUND");
  }
  ~TDavApache()
  {
    // apache's own stop first: it ends its workers and removes its pid file.
    const std::string pidFile = FDir + "httpd.pid";
    if (!FDir.empty() && VtFileExists(pidFile)) {
      const pid_t pid = static_cast<pid_t>(std::atoi(ReadTestFile(pidFile).c_str()));
      if (pid > 0 && kill(pid, SIGTERM) == 0)
        for (int i = 0; i < 250 && VtFileExists(pidFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FProgram.reset();
    if (!FDir.empty()) VtEraseDir(FDir);
  }

  bool Available() const { return FProgram && FProgram->Available() && FProgram->Port() != 0; }
  std::string Disk() const { return FDir + "www/dav/"; }
  std::string URL(const std::string& Host = "127.0.0.1") const
  {
    return FScheme + "://" + Host + ":" + std::to_string(FProgram->Port()) + "/dav/";
  }
  // Where a Subversion test makes the repository apache serves as /svn/
  // (with "svnadmin create"), and its URL.
  std::string SvnRepository() const { return FDir + "repo"; }
  std::string SvnURL(const std::string& Host = "127.0.0.1") const
  {
    return FScheme + "://" + Host + ":" + std::to_string(FProgram->Port()) + "/svn";
  }
  std::string Dir() const { return FDir; }
  std::string RequestLog() const { return ReadTestFileIfAny(FDir + "access.log"); }
  // The disk as apache's user owns it (files the test made).
  void Own() const
  {
    if (geteuid() == 0) {
      DavShell("chown -R nobody:nogroup " + DavQuoted(Disk()) + " " + DavQuoted(FDir + "lock"));
      if (VtDirExists(SvnRepository())) DavShell("chown -R nobody:nogroup " + DavQuoted(SvnRepository()));
    }
  }

private:
  static std::string ReadTestFileIfAny(const std::string& Path)
  {
    return VtFileExists(Path) ? ReadTestFile(Path) : std::string();
  }
  std::string FDir;
  std::string FScheme;
  std::unique_ptr<TTestListeningProgram> FProgram;
};
