// SFTP transfers against OpenSSH's client: a 1 GiB file downloaded and
// uploaded through one sshd on 127.0.0.1 (inetd mode under the tests'
// listener, OpenSSH's sftp-server, the driver's own host key and config),
// against "sftp -b" with the same key, the host key trusted in advance on
// both sides and the same cipher (the server allows only
// chacha20-poly1305). Each side connects, logs in, moves the file and
// disconnects; the upload is also run with aggressive OpenSSH pipelining
// (128 KiB blocks, 32 in flight). The result is whether the file that
// arrived equals the source (cmp).
#include "BenchSupport.h"
#include "FtpBenchSupport.h"
#include "DvProfiles.h"
#include "VfsFtpProfile.h"
#include "VfsFtpResourceImpl.h"
#include "VfsFtpSecBlackBoxSFTPConnection.h"
#include "VtFileAPI.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>


namespace {

// The brace initialiser makes the shift 64 bits wide; the result is 1,073,741,824 bytes.
constexpr std::int64_t FileSize = std::int64_t{1} << 30;
// Used twice, in the server's Ciphers line and in the peer's -c option. Our side is given no
// cipher, so the server's single choice is what holds it to the same one.
constexpr const char* Cipher = "chacha20-poly1305@openssh.com";

// Looks the port up under the name that Prepare passes to StartInetdServer, so the two strings
// must match.
std::string Port(const std::string& Folder) { return std::to_string(PortOf(Folder, "sshd")); }

void Prepare(const std::string& Folder)
{
  // Each call leaves a private key under the plain name and the public one beside it with .pub;
  // both halves of both pairs are used below.
  for (const std::string key : {"host", "user"})
    if (RunPeer({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", Folder + "/" + key}) != 0)
      throw std::runtime_error("ssh-keygen could not make a key");
  // A fixed seed gives the same file contents on every run.
  std::mt19937 random(1);
  WriteGeneratedFile(Folder + "/big.bin", FileSize, [&random](std::string& Data) {
    // The top byte of each 32-bit number, 16 KiB a call, so 65,536 calls make 1 GiB.
    for (int i = 0; i < 16384; ++i) Data += static_cast<char>(random() >> 24);
  });
  // An sshd started by root exits when its privilege separation directory is missing.
  if (::geteuid() == 0) VtForceDirs("/run/sshd");
  // The -d option starts sftp-server in Folder, which is why both clients can use bare remote
  // names such as big.bin. The user's .pub file already has the authorized_keys line format, so it
  // serves unchanged.
  WriteWholeFile(Folder + "/sshd_config",
                 "HostKey " + Folder + "/host\nAuthorizedKeysFile " + Folder +
                     "/user.pub\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                     "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\nPidFile none\n"
                     "Ciphers " + Cipher + "\nSubsystem sftp /usr/lib/openssh/sftp-server -d " + Folder +
                     "\nLogLevel ERROR\n");
  // Needs the configuration file written above, and has to come before the Port call below.
  StartInetdServer(SFTP_BENCH_INETD_LISTENER, Folder, "sshd", {"/usr/sbin/sshd", "-i", "-f", Folder + "/sshd_config"});
  const std::string hostKey = ReadWholeFile(Folder + "/host.pub");
  // known_hosts wants the bracketed [host]:port form for a port other than 22.
  WriteWholeFile(Folder + "/known_hosts", "[127.0.0.1]:" + Port(Folder) + " " + hostKey);
  WriteWholeFile(Folder + "/get.batch", "get big.bin down-peer.bin\n");
  WriteWholeFile(Folder + "/put.batch", "put big.bin up-peer.bin\n");
}

enum TDirection { Download, Upload, AggressiveUpload };

std::string Ours(const std::string& Folder, TDirection Direction)
{
  // These globals are built anew for each run and torn down at its end, so no run inherits state
  // from the one before.
  ProfileManager = std::make_unique<TProfileManager>();
  ProfileManager->LoadDummy();
  FtpDefaultProfile = std::make_unique<TFtpDefaultProfile>();
  const std::string hostKey = ReadWholeFile(Folder + "/host.pub");
  // Keeps the key type and the key and cuts the comment: in "ssh-ed25519 KEY me@box" the blanks
  // are at 11 and 15, so the first 15 characters remain.
  FtpDefaultProfile->Global().TrustedKeys().Add("127.0.0.1:" + Port(Folder) + "=" +
                                                hostKey.substr(0, hostKey.find(' ', hostKey.find(' ') + 1)));
  ProfileManager->InstanceAdd(FtpDefaultProfile.get());
  auto profile = std::make_unique<TFtpProfile>();
  profile->Login().SetProtocol(fpSFTP);
  profile->Login().SetHost("127.0.0.1");
  profile->Login().SetPort(std::stoi(Port(Folder)));
  profile->Login().SetSSHPrivateKeyFile(Folder + "/user");
  profile->Transfer().SetAggressiveOpenSSHPipelining(Direction == AggressiveUpload);
  {
    // The inner block destroys the connection, then the resource it refers to, before the profile
    // globals go.
    TVfsFtpResource resource(std::move(profile));
    TVfsSecBlackBoxSFTPConnection connection(resource);
    connection.Connect();
    if (Direction == Download)
      connection.GetFile("big.bin", Folder + "/down-ours.bin", false);
    else
      connection.PutFile(Folder + "/big.bin", "up-ours.bin", 0, {}, 0, 0);
    connection.Disconnect();
  }
  // The manager was handed a raw pointer, so the profile is taken out before its owner frees it.
  ProfileManager->InstanceRemove(FtpDefaultProfile.get());
  FtpDefaultProfile.reset();
  ProfileManager.reset();
  return {};
}

// Whether File arrived whole, then removed for the next run.
std::string Arrived(const std::string& Folder, const std::string& File)
{
  // A missing file also makes cmp fail and counts as different. Removing the file keeps an old
  // copy from passing for the next run's result.
  const std::string path = Folder + "/" + File;
  const int status = RunPeer({"cmp", "-s", Folder + "/big.bin", path});
  std::remove(path.c_str());
  return status == 0 ? "equal to the source" : "differs from the source";
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  const std::vector<std::string> sftp = {"sftp", "-q", "-o", "BatchMode=yes", "-o", "IdentitiesOnly=yes", "-o",
                                         "IdentityFile=" + Folder + "/user", "-o",
                                         "UserKnownHostsFile=" + Folder + "/known_hosts", "-o",
                                         "StrictHostKeyChecking=yes", "-o", "GlobalKnownHostsFile=/dev/null", "-F",
                                         "/dev/null", "-c", Cipher, "-P", Port(Folder)};
  // A shell is needed for the cd, which makes the batch file's local names resolve in Folder, and
  // for the redirection.
  const auto peer = [&](const std::string& Batch) {
    std::vector<std::string> command = {"sh", "-c", ""};
    std::string line = "cd '" + Folder + "' &&";
    for (const std::string& a : sftp) line += " '" + a + "'";
    command[2] = line + " -b " + Batch + " 127.0.0.1 >/dev/null";
    return command;
  };
  // Folder and File are captured by value because the lambdas run after Cases has returned.
  const auto side = [Folder](TDirection Direction, const std::string& File) {
    return TBenchSide{.Run = [Folder, Direction](TBenchTimer&) { return Ours(Folder, Direction); },
                      .Result = [Folder, File](const std::string&) { return Arrived(Folder, File); }};
  };
  const auto peerSide = [&](const std::string& Batch, const std::string& File) {
    return TBenchSide{.Command = peer(Batch), .Result = [Folder, File](const std::string&) { return Arrived(Folder, File); }};
  };
  // Both upload cases share their target names, which works because Arrived deletes the file after
  // each check.
  return {
      TBenchCase{"download 1 GiB/sftp -b", side(Download, "down-ours.bin"), peerSide("get.batch", "down-peer.bin"), false},
      TBenchCase{"upload 1 GiB/sftp -b", side(Upload, "up-ours.bin"), peerSide("put.batch", "up-peer.bin"), false},
      TBenchCase{"upload 1 GiB, aggressive OpenSSH pipelining/sftp -b", side(AggressiveUpload, "up-ours.bin"),
                 peerSide("put.batch", "up-peer.bin"), false},
  };
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(argc, argv, Prepare, Cases);
}
