// The SSH tests' servers and helpers: sshd in inetd mode for the current
// user with the test's own host keys, keys made with ssh-keygen, and whether
// asyncssh is there for the Python servers.
#pragma once

#include "TestFiles.h"
#include "TestServers.h"
#include "VfsFtpTestSupport.h"
#include "VtFileAPI.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// The output of a shell command; empty when it failed.
inline std::string Shell(const std::string& Command)
{
  std::string out;
  if (FILE* pipe = ::popen(Command.c_str(), "r")) {
    char buffer[512];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    if (::pclose(pipe) != 0) out.clear();
  }
  return out;
}

// A key pair made with ssh-keygen (Passphrase empty: unencrypted).
inline void MakeKey(const std::string& Path, const std::string& Type, const std::string& Passphrase = {})
{
  ASSERT_FALSE(Shell("ssh-keygen -q -t " + Type + " -N '" + Passphrase + "' -C test -f " + Path + " && echo ok").empty());
}

// The first two fields of a .pub file: "TYPE BASE64".
inline std::string PublicKeyText(const std::string& PubFile)
{
  const std::string text = ReadTestFile(PubFile);
  return text.substr(0, text.find(' ', text.find(' ') + 1));
}

// What ssh-keygen -lf prints as the fingerprint: "SHA256:...".
inline std::string KeygenFingerprint(const std::string& PubFile)
{
  const std::string line = Shell("ssh-keygen -lf " + PubFile);
  const std::size_t at = line.find("SHA256:");
  return at == std::string::npos ? "" : line.substr(at, line.find(' ', at) - at);
}

// sshd in inetd mode for the current user: public-key logins against an
// authorized_keys file of the test, the host keys given, SFTP subsystem.
class TSshdTestServer {
public:
  static constexpr const char* Program = "/usr/sbin/sshd";
  static bool Available() { return ::access(Program, X_OK) == 0 && !Shell("command -v ssh-keygen").empty(); }

  // Extra: more config lines; Subsystem: the "sftp" subsystem's command.
  TSshdTestServer(const std::vector<std::string>& HostKeys, const std::string& AuthorizedKeys,
                  const std::string& Extra = {}, const std::string& Subsystem = "internal-sftp")
  {
    // As root sshd wants its privilege-separation folder.
    if (::geteuid() == 0) VtForceDirs("/run/sshd");
    std::string config = "AuthorizedKeysFile " + AuthorizedKeys +
                         "\nStrictModes no\nUsePAM no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                         "PubkeyAuthentication yes\nPermitRootLogin prohibit-password\nPidFile none\n"
                         "Subsystem sftp " + Subsystem + "\nLogLevel ERROR\n";
    for (const std::string& key : HostKeys) config += "HostKey " + key + "\n";
    config += Extra;
    WriteTestFile(FFolder.File("sshd_config"), config);
    FServer = std::make_unique<TTestServer>(std::vector<std::string>{
        FtpTestPython(), FtpTestInetdListener(), Program, "-i", "-f", FFolder.File("sshd_config")});
  }

  std::int32_t Port() const { return FServer->Port(); }

private:
  TTestFolder FFolder;
  std::unique_ptr<TTestServer> FServer;
};

inline bool HaveAsyncssh()
{
  static const bool have = std::system((FtpTestPython() + " -c 'import asyncssh' >/dev/null 2>&1").c_str()) == 0;
  return have;
}
