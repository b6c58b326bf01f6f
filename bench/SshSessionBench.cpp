// SSH sessions against OpenSSH's client: 100 times connect, host-key check,
// Ed25519 key login, SFTP subsystem open and close, on one sshd on
// 127.0.0.1, against "sftp -b /dev/null -o BatchMode=yes" with the same key
// and the host key trusted in advance on both sides. sshd runs in inetd
// mode under the tests' listener with the driver's own host key and config
// (one sshd process per connection, as for the peer). Both sides answer the
// number of sessions that logged in.
#include "BenchSupport.h"
#include "DvProfiles.h"
#include "VfsFtpProfile.h"
#include "VfsFtpResourceImpl.h"
#include "VfsSshTestSupport.h"
#include "VtFileAPI.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int Sessions = 100;

std::string Port(const std::string& Folder)
{
  const std::string text = ReadWholeFile(Folder + "/sshd.port");
  return std::to_string(std::stoi(text.substr(text.find(':') + 1)));
}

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
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string portFile = Folder + "/sshd.port";
  posix_spawn_file_actions_addopen(&actions, 1, portFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> args = {"setpriv", "--pdeathsig", "KILL", "--", "python3", SSH_BENCH_INETD_LISTENER,
                                   "/usr/sbin/sshd", "-i", "-f", Folder + "/sshd_config"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "setpriv", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start the listener");
  for (int i = 0; i < 200 && ReadWholeFile(portFile).find('\n') == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (ReadWholeFile(portFile).find('\n') == std::string::npos) throw std::runtime_error("the listener did not start");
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
