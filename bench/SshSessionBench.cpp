// SSH sessions against OpenSSH's client: 100 times connect, host-key check,
// Ed25519 key login, SFTP subsystem open and close, on one sshd on
// 127.0.0.1, against "sftp -b /dev/null -o BatchMode=yes" with the same key
// and the host key trusted in advance on both sides. sshd runs in inetd
// mode under the tests' listener with the driver's own host key and config
// (one sshd process per connection, as for the peer). Both sides answer the
// number of sessions that logged in.
#include "BenchSupport.h"
#include "FtpBenchSupport.h"
#include "DvProfiles.h"
#include "VfsFtpProfile.h"
#include "VfsFtpResourceImpl.h"
#include "VfsSshTestSupport.h"
#include "VtFileAPI.h"

#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>


namespace {

constexpr int Sessions = 100;

std::string Port(const std::string& Folder) { return std::to_string(PortOf(Folder, "sshd")); }

void Prepare(const std::string& Folder)
{
  for (const std::string key : {"host", "user"})
    if (RunPeer({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", Folder + "/" + key}) != 0)
      throw std::runtime_error("ssh-keygen could not make a key");
  if (::geteuid() == 0) VtForceDirs("/run/sshd");
  WriteWholeFile(Folder + "/sshd_config",
                 "HostKey " + Folder + "/host\nAuthorizedKeysFile " + Folder +
                     "/user.pub\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                     "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\nPidFile none\n"
                     "Subsystem sftp internal-sftp\nLogLevel ERROR\n");
  StartInetdServer(SSH_BENCH_INETD_LISTENER, Folder, "sshd", {"/usr/sbin/sshd", "-i", "-f", Folder + "/sshd_config"});
  const std::string hostKey = ReadWholeFile(Folder + "/host.pub");
  WriteWholeFile(Folder + "/known_hosts", "[127.0.0.1]:" + Port(Folder) + " " + hostKey);
}

std::string Ours(const std::string& Folder)
{
  ProfileManager = std::make_unique<TProfileManager>();
  ProfileManager->LoadDummy();
  FtpDefaultProfile = std::make_unique<TFtpDefaultProfile>();
  const std::string hostKey = ReadWholeFile(Folder + "/host.pub");
  FtpDefaultProfile->Global().TrustedKeys().Add("127.0.0.1:" + Port(Folder) + "=" +
                                                hostKey.substr(0, hostKey.find(' ', hostKey.find(' ') + 1)));
  ProfileManager->InstanceAdd(FtpDefaultProfile.get());
  auto profile = std::make_unique<TFtpProfile>();
  profile->Login().SetProtocol(fpSFTP);
  profile->Login().SetHost("127.0.0.1");
  profile->Login().SetPort(std::stoi(Port(Folder)));
  profile->Login().SetSSHPrivateKeyFile(Folder + "/user");
  int loggedIn = 0;
  {
    TVfsFtpResource resource(std::move(profile));
    for (int i = 0; i < Sessions; ++i) {
      TSshTestConnection connection(resource);
      connection.Connect();
      if (connection.Connected()) ++loggedIn;
      connection.Disconnect();
    }
  }
  ProfileManager->InstanceRemove(FtpDefaultProfile.get());
  FtpDefaultProfile.reset();
  ProfileManager.reset();
  return std::to_string(loggedIn);
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  // The peer counts the sessions that ended well.
  const std::string sftp = "sftp -q -b /dev/null -o BatchMode=yes -o IdentitiesOnly=yes -o IdentityFile=" + Folder +
                           "/user -o UserKnownHostsFile=" + Folder +
                           "/known_hosts -o StrictHostKeyChecking=yes -o GlobalKnownHostsFile=/dev/null -F /dev/null "
                           "-P " + Port(Folder) + " 127.0.0.1";
  const std::string loop = "n=0; for i in $(seq " + std::to_string(Sessions) + "); do " + sftp +
                           " >/dev/null 2>&1 && n=$((n+1)); done; echo $n";
  return {TBenchCase{"connect, key login, SFTP open and close x" + std::to_string(Sessions) + "/sftp -b",
                     {.Run = [Folder](TBenchTimer&) { return Ours(Folder); }},
                     {.Command = {"sh", "-c", loop}},
                     false}};
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(argc, argv, Prepare, Cases);
}
