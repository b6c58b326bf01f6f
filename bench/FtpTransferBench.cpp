// The FTP control connection against curl: 1 GiB down from and up to vsftpd
// on 127.0.0.1, over plain FTP and over explicit FTPS (curl --ssl-reqd),
// passive data connections, binary mode. vsftpd runs in inetd mode under the
// tests' listener, started by the driver when it prepares the folder and
// left running for every round; it serves the folder's "root" to anonymous
// logins, the FTPS one with a certificate the driver makes for 127.0.0.1,
// which both sides trust. Downloads go to /dev/null; each side reports the
// bytes it received, an upload the size of the file the server wrote.
#include "BenchSupport.h"
#include "FtpBenchSupport.h"
#include "VfsFtpControl.h"
#include "VtFileAPI.h"
#include "VtStreams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The shift is done in 64 bits, so the count stays a std::int64_t from here to the byte totals:
// 1073741824.
constexpr std::int64_t FileSize = std::int64_t{1} << 30;

// The two servers differ only in the options appended for "tls". The names "plain" and "tls" given
// to StartVsftpd are the keys Cases later passes to PortOf, so both places must change together.
// The certificate is made before the server whose configuration names it.
void Prepare(const std::string& Folder)
{
  VtForceDirs(Folder + "/root");
  VtForceDirs(Folder + "/empty");
  WriteGeneratedFile(Folder + "/root/big.bin", FileSize, [](std::string& Data) {
    // Being static, x carries the sequence on from one 65,536-byte block to the next, so blocks do
    // not repeat each other. The top byte is taken because the low bits of such a generator have
    // short cycles: the lowest byte alone would repeat every 256 steps.
    static std::uint32_t x = 12345;
    for (int i = 0; i < 1 << 16; ++i) {
      x = x * 1103515245u + 12345u;
      Data.push_back(static_cast<char>(x >> 24));
    }
  });
  // The address stands in subjectAltName as an IP entry because clients check a numeric host
  // against that. -nodes leaves the key without a passphrase, so the server can load it
  // unattended.
  if (RunPeer({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
               "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", Folder + "/key.pem", "-out",
               Folder + "/cert.pem"}) != 0)
    throw std::runtime_error("openssl could not make the certificate");
  const std::string common = "listen=NO\nlisten_ipv6=NO\nrun_as_launching_user=YES\nseccomp_sandbox=NO\n"
                             "anonymous_enable=YES\nno_anon_password=YES\nlocal_enable=NO\nwrite_enable=YES\n"
                             "anon_upload_enable=YES\nanon_other_write_enable=YES\nanon_world_readable_only=NO\n"
                             "anon_umask=022\nsecure_chroot_dir=" + Folder + "/empty\nanon_root=" + Folder + "/root\n";
  StartVsftpd(FTP_BENCH_INETD_LISTENER, Folder, "plain", common);
  // With require_ssl_reuse a data connection must resume the control connection's TLS session, so
  // a client that opens a fresh session for data fails its transfer.
  StartVsftpd(FTP_BENCH_INETD_LISTENER, Folder, "tls", common + "ssl_enable=YES\nrsa_cert_file=" + Folder + "/cert.pem\nrsa_private_key_file=" +
                                 Folder + "/key.pem\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\n"
                                 "force_anon_data_ssl=YES\nrequire_ssl_reuse=YES\nssl_ciphers=HIGH\n");
}

// A failed stat gives "missing", which can never equal a byte count.
std::string FileSizeOf(const std::string& Path)
{
  struct stat st {};
  return stat(Path.c_str(), &st) == 0 ? std::to_string(st.st_size) : "missing";
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  std::vector<TBenchCase> cases;
  for (const bool tls : {false, true}) {
    const std::string name = tls ? "tls" : "plain";
    const std::string url = "ftp://127.0.0.1:" + std::to_string(PortOf(Folder, name)) + "/";
    std::vector<std::string> curl = {"curl", "-s", "--ftp-pasv"};
    if (tls) curl.insert(curl.end(), {"--ssl-reqd", "--cacert", Folder + "/cert.pem"});
    // OpenSSL takes its default trust from these two variables. Pointing the directory at the
    // empty folder leaves the benchmark's certificate as the only trusted one; curl gets the same
    // file through --cacert.
    const std::vector<std::string> env = {"SSL_CERT_FILE=" + Folder + "/cert.pem", "SSL_CERT_DIR=" + Folder + "/empty"};
    // Captures are by value because the cases outlive this loop turn and Cases itself. TLS is set
    // before Connect, and the transfer type after Login.
    const auto connect = [=](TVfsFtpControl& Ftp) {
      Ftp.SetTimeout(60000);
      if (tls) Ftp.SetTls({ftmExplicit, true, {}, false, {}});
      Ftp.Connect("127.0.0.1", PortOf(Folder, name));
      Ftp.Login("anonymous", "bench@example.com");
      Ftp.SetTransferType(false);
    };
    TBenchCase down{"RETR " + name + "/curl" + (tls ? " --ssl-reqd" : ""),
                    {.Run = [=](TBenchTimer&) {
                       TVfsFtpControl ftp;
                       connect(ftp);
                       TVtFileStream sink("/dev/null", fmOpenWrite);
                       std::int64_t received = 0;
                       // The callback overwrites received instead of adding to it, so N has to be
                       // the running total.
                       ftp.Retrieve("big.bin", sink, 0, [&](std::int64_t N) { received = N; });
                       ftp.Quit();
                       return std::to_string(received);
                     },
                     .Env = env},
                    {.Command = [&] {
                      // This lambda is called on the spot, so capturing by reference is fine here.
                      // It extends a copy, leaving curl's common arguments unchanged for the
                      // upload case.
                      auto c = curl;
                      c.insert(c.end(), {"-o", "/dev/null", "-w", "%{size_download}", url + "big.bin"});
                      return c;
                    }()},
                    false};
    // Each side and mode has its own target, so a size read back belongs to the side that reports
    // it.
    const std::string oursUp = Folder + "/root/up-ours-" + name + ".bin";
    const std::string peerUp = Folder + "/root/up-curl-" + name + ".bin";
    TBenchCase up{"STOR " + name + "/curl -T" + (tls ? " --ssl-reqd" : ""),
                  {.Run = [=](TBenchTimer&) {
                     TVfsFtpControl ftp;
                     connect(ftp);
                     TVtFileStream source(Folder + "/root/big.bin", fmOpenRead);
                     ftp.Store("up-ours-" + name + ".bin", source, 0);
                     ftp.Quit();
                     // Nothing is counted while sending; Result ignores this string and takes the
                     // size from the stored file.
                     return std::string();
                   },
                   .Env = env,
                   .Result = [=](const std::string&) { return FileSizeOf(oursUp); }},
                  {.Command = [&] {
                     auto c = curl;
                     c.insert(c.end(), {"-T", Folder + "/root/big.bin", url + "up-curl-" + name + ".bin"});
                     return c;
                   }(),
                   .Result = [=](const std::string&) { return FileSizeOf(peerUp); }},
                  false};
    cases.push_back(std::move(down));
    cases.push_back(std::move(up));
  }
  return cases;
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(argc, argv, Prepare, Cases);
}
