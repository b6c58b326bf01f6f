// The key and certificate generator: the sizes and names it takes, key
// pairs read back by ssh-keygen and logging in to sshd, certificates read
// back by openssl and presented to openssl's server, and files written
// whole or not at all.
#include "TestFiles.h"
#include "TestServers.h"
#include "VfsKeyGen.h"
#include "VfsSshdTestSupport.h"
#include "VfsTlsTestSupport.h"
#include "VtHTTPClient.h"
#include "VtFileAPIShell.h"
#include "VtHTTPSClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace {

// These tests run the key and certificate generator in temporary folders, then judge its work from
// outside: by text that ssh-keygen, ssh and openssl print through Shell, and by what is on disk.
// The two helpers here serve the disk checks; the mode helper gives 0 when the file cannot be
// examined, so a missing file fails a comparison with 0600. Certificate tests start from one valid
// request, built by CertRequest, and change it as needed. The last test goes through the validator
// to a TLS server.
unsigned ModeOf(const std::string& APath)
{
  struct stat st {};
  return ::lstat(APath.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0u;
}

// Names in a folder, in the order ls sorts them. The -A option includes names starting with a dot,
// so a hidden temporary file left behind is counted too.
std::vector<std::string> FilesIn(const std::string& AFolder)
{
  std::vector<std::string> names;
  const std::string listing = Shell("ls -A '" + AFolder + "'");
  for (std::size_t start = 0; start < listing.size();) {
    const std::size_t end = listing.find('\n', start);
    // A last name without a newline makes end npos, and the huge count is cut off by substr at the
    // end of the text. For "a\nb" the second round starts at 2, takes "b" and sets start to 3,
    // which ends the loop.
    names.push_back(listing.substr(start, end - start));
    start = end == std::string::npos ? listing.size() : end + 1;
  }
  return names;
}

TEST(VfsKeyGen, SizesOfEachKeyType)
{
  struct TCase {
    TVfsSshKeyType Type;
    const char* Size;
    bool Valid;
  };
  // RSA sizes run from 3072 to 4096: 3136, which is 3072 + 64, passes, while 4160, which is 4096 +
  // 64, is too large. "+3072" and "03072" would give 3072 in a lenient number parser, so they show
  // that the text itself must be in plain form.
  const TCase cases[] = {
      {sktRSA, "3072", true},       {sktRSA, "3136", true},       {sktRSA, "4096", true},
      {sktRSA, "2048", false},      {sktRSA, "1024", false},      {sktRSA, "3000", false},
      {sktRSA, "4160", false},      {sktRSA, "", false},          {sktRSA, "+3072", false},
      {sktRSA, "03072", false},     {sktECDSA, "nistp256", true}, {sktECDSA, "nistp521", true},
      {sktECDSA, "3072", false},    {sktEdDSA, "Ed25519", true},  {sktEdDSA, "Ed448", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(VfsValidSshKeySize(c.Type, c.Size), c.Valid) << c.Type << " " << c.Size;
  // The offered list is shorter than what is accepted: 3136 is valid above but is not offered.
  EXPECT_EQ(VfsSshKeySizes(sktRSA), (std::vector<std::string>{"3072", "4096"}));
  EXPECT_EQ(VfsSshDefaultKeySize(sktRSA), "3072");
  EXPECT_EQ(VfsSshDefaultKeySize(sktECDSA), "nistp256");
  EXPECT_EQ(VfsSshKeySizes(sktEdDSA), std::vector<std::string>{"Ed25519"});
}

TEST(VfsKeyGen, ADefaultKeyNameFollowsTheTypeAndAnOwnNameStays)
{
  struct TCase {
    const char* Before;
    TVfsSshKeyType Type;
    const char* After;
  };
  // A default name is recognised whatever its case and is changed for the new type within its
  // folder. "mykey" and "idrsa" are not default names, so they stay even where the type would
  // suggest another. A name without a folder moves to the settings folder, and a folder without a
  // name gets the default name.
  const TCase cases[] = {
      {"/k/id_rsa", sktECDSA, "/k/id_ecdsa"},      {"/k/ID_RSA", sktEdDSA, "/k/id_ed25519"},
      {"/k/mykey", sktECDSA, "/k/mykey"},          {"", sktRSA, "/settings/id_rsa"},
      {"id_ecdsa", sktRSA, "/settings/id_rsa"},    {"/k/", sktEdDSA, "/k/id_ed25519"},
      {"/k/idrsa", sktRSA, "/k/idrsa"},
  };
  for (const TCase& c : cases) EXPECT_EQ(VfsSshKeyFileForType(c.Before, c.Type, "/settings/"), c.After) << c.Before;
  std::string expected = VtGetUsername() + "@" + VtGetHostname();
  // The cast matters: tolower is undefined for negative values, which a plain char can hold for
  // bytes above 127.
  for (char& ch : expected) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(VfsSshDefaultKeyComment(), expected);
}

// Each type with and without a passphrase: ssh-keygen reads the private key
// (with the passphrase) back to our ".pub" and names our fingerprint.
TEST(VfsKeyGen, KeyPairsAreWhatSshKeygenReadsBack)
{
  if (Shell("command -v ssh-keygen").empty()) GTEST_SKIP() << "ssh-keygen is not installed";
  struct TCase {
    TVfsSshKeyType Type;
    const char* Size;
    const char* Prefix;
  };
  // The prefixes end in a space, so the algorithm name must match as a whole field and not just as
  // the start of a longer one.
  const TCase cases[] = {{sktEdDSA, "Ed25519", "ssh-ed25519 "},
                         {sktECDSA, "nistp256", "ecdsa-sha2-nistp256 "},
                         {sktECDSA, "nistp384", "ecdsa-sha2-nistp384 "},
                         {sktECDSA, "nistp521", "ecdsa-sha2-nistp521 "},
                         {sktRSA, "3072", "ssh-rsa "}};
  TTestFolder folder;
  int n = 0;
  for (const TCase& c : cases)
    for (const std::string passphrase : {"", "pass phrase"}) {
      SCOPED_TRACE(std::string(c.Size) + " [" + passphrase + "]");
      // The counter gives each pair its own name, k0 to k9 for five sizes with two passphrases. It
      // also feeds the file count at the end, which comes to 20.
      const std::string file = folder.File("keys/k" + std::to_string(n++));
      const TVfsSshKeyPair pair = VfsGenerateSshKeyPair({c.Type, c.Size, "ann@box", passphrase, file});
      const std::string pub = ReadTestFile(file + ".pub");
      EXPECT_EQ(pub, pair.PublicKeyLine + "\n");
      EXPECT_TRUE(pub.starts_with(c.Prefix)) << pub;
      EXPECT_TRUE(pub.ends_with(" ann@box\n")) << pub;
      EXPECT_EQ(pub.find('\r'), std::string::npos);
      EXPECT_EQ(ModeOf(file), 0600u);
      EXPECT_EQ(ModeOf(file + ".pub"), 0644u);
      // Encrypted exactly when a passphrase was given.
      EXPECT_EQ(Shell("ssh-keygen -y -P '' -f " + file).empty(), !passphrase.empty());
      // The quotes keep "pass phrase" one argument despite its space.
      std::string derived = Shell("ssh-keygen -y -P '" + passphrase + "' -f " + file);
      if (derived.ends_with('\n')) derived.pop_back();
      // Compares the type and key fields without the comment. In "ssh-ed25519 AAAA ann@box" the
      // first space is at 11 and the second at 16, so 16 characters remain. If no comment follows,
      // the second find gives npos and the whole line is kept.
      EXPECT_EQ(derived.substr(0, derived.find(' ', derived.find(' ') + 1)), PublicKeyText(file + ".pub"));
      // The fingerprint text may have words before "SHA256:", which are cut away here. Comparing
      // the rest for equality also proves that nothing follows the hash, which the substring check
      // below would not notice.
      EXPECT_EQ("SHA256:" + pair.Fingerprint.substr(pair.Fingerprint.find("SHA256:") + 7),
                KeygenFingerprint(file + ".pub"));
      EXPECT_THAT(pair.Fingerprint, HasSubstr(KeygenFingerprint(file + ".pub")));
    }
  // The mask 077 picks the bits of group and others, so the folder holding private keys must be
  // closed to both.
  EXPECT_EQ(ModeOf(folder.File("keys")) & 077, 0u);
  // Nothing beside the pairs.
  EXPECT_EQ(FilesIn(folder.File("keys")).size(), 2u * n);
}

TEST(VfsKeyGen, AGeneratedKeyLogsInToSshd)
{
  if (!TSshdTestServer::Available() || Shell("command -v ssh").empty()) GTEST_SKIP() << "openssh is not installed";
  TTestFolder folder;
  MakeKey(folder.File("host"), "ed25519");
  for (const auto& [type, size] : {std::pair{sktEdDSA, "Ed25519"}, std::pair{sktECDSA, "nistp384"},
                                   std::pair{sktRSA, "3072"}}) {
    SCOPED_TRACE(size);
    const std::string key = folder.File(std::string("id_") + size);
    // The passphrase is empty because ssh runs in batch mode below and cannot ask for one.
    const TVfsSshKeyPair pair = VfsGenerateSshKeyPair({type, size, "test", "", key});
    WriteTestFile(folder.File("authorized_keys"), ReadTestFile(key + ".pub"));
    // The server lives for one round and starts after authorized_keys has received that round's
    // public key.
    const TSshdTestServer server({folder.File("host")}, folder.File("authorized_keys"));
    // The login must rest on this key alone: -F /dev/null shuts out the user's configuration and
    // IdentitiesOnly shuts out other keys held by an agent. LogLevel=ERROR silences the notice
    // about a newly added host, which 2>&1 would otherwise mix into the output compared below.
    const std::string out =
        Shell("ssh -F /dev/null -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null "
              "-o IdentitiesOnly=yes -o LogLevel=ERROR -i " + key + " -p " + std::to_string(server.Port()) +
              " 127.0.0.1 echo logged-in 2>&1");
    EXPECT_EQ(out, "logged-in\n");
  }
}

TEST(VfsKeyGen, APairIsWrittenWholeOrNotAtAllAndReplacesOnlyWhenAllowed)
{
  TTestFolder folder;
  const std::string file = folder.File("id_ed25519");
  WriteTestFile(file, "old key");
  WriteTestFile(file + ".pub", "old pub");
  // A try block instead of EXPECT_THROW, because the flag in the exception is checked as well: a
  // refusal to replace counts as a write error.
  try {
    VfsGenerateSshKeyPair({sktEdDSA, "Ed25519", "c", "", file});
    ADD_FAILURE() << "replaced without leave";
  } catch (const EVfsKeyGenError& e) {
    EXPECT_TRUE(e.WriteError);
  }
  EXPECT_EQ(ReadTestFile(file), "old key");
  EXPECT_EQ(ReadTestFile(file + ".pub"), "old pub");
  // Still two files, so the refused attempt left no temporary file.
  EXPECT_EQ(FilesIn(folder.Path()).size(), 2u);
  // The last field allows replacing; left out, as in the call above, it means no.
  VfsGenerateSshKeyPair({sktEdDSA, "Ed25519", "c", "", file, true});
  EXPECT_NE(ReadTestFile(file), "old key");
  EXPECT_EQ(ModeOf(file), 0600u);

  // A private key that cannot take its name (a folder is there): no ".pub".
  VtForceDirs(folder.File("taken"));
  // Replacing is allowed here, so the failure comes from the folder in the way and not from the
  // check for an existing file.
  EXPECT_THROW(VfsGenerateSshKeyPair({sktEdDSA, "Ed25519", "c", "", folder.File("taken"), true}), EVfsKeyGenError);
  EXPECT_FALSE(VtFileExists(folder.File("taken.pub")));

  // Below a regular file no folder can be made (as root too).
  WriteTestFile(folder.File("plain"), "x");
  try {
    VfsGenerateSshKeyPair({sktEdDSA, "Ed25519", "c", "", folder.File("plain/sub/id_ed25519")});
    ADD_FAILURE() << "no error";
  } catch (const EVfsKeyGenError& e) {
    EXPECT_TRUE(e.WriteError);
  }
  // The complete list also shows that neither failure left a partial file. Without the replaced
  // pair, just the two obstacles made by the test remain.
  EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"id_ed25519", "id_ed25519.pub", "plain", "taken"}));
}

// ---------------------------------------------------------------------------
// Certificates

TVfsClientCertRequest CertRequest(const std::string& AFile)
{
  TVfsClientCertRequest r;
  // 400 days of 86400 seconds, well ahead of now, so the date does not get in the way of tests
  // that change another field.
  r.NotAfter = std::time(nullptr) + 400 * 86400;
  r.CommonName = "Ann Example";
  r.Organization = "Example Org";
  r.OrganizationalUnit = "Duvessa user";
  r.Locality = "Villeneuve";
  r.StateOrProvince = "Sud";
  r.Country = "FR";
  r.EmailAddress = "ann@example.org";
  // The space makes quoting necessary wherever a shell command passes this password on.
  r.Password = "pfx secret";
  r.FileName = AFile;
  return r;
}

TEST(VfsKeyGen, ACertificateIsWhatOpensslReadsWithThePassword)
{
  TTestFolder folder;
  TVfsClientCertRequest request = CertRequest(folder.File("certs/SSLClientCert.pfx"));
  VfsGenerateClientCertificate(request);
  const std::string pfx = "'" + request.FileName + "'";
  EXPECT_EQ(ModeOf(request.FileName), 0600u);
  EXPECT_TRUE(Shell("openssl pkcs12 -info -noout -passin pass:wrong -in " + pfx + " 2>/dev/null").empty());
  // openssl reports the MAC and cipher on its error stream, so 2>&1 brings them into the text.
  const std::string info = Shell("openssl pkcs12 -info -noout -passin 'pass:pfx secret' -in " + pfx + " 2>&1");
  EXPECT_THAT(info, HasSubstr("MAC: sha256"));
  EXPECT_THAT(info, HasSubstr("AES-256-CBC"));
  const std::string text = Shell("openssl pkcs12 -nokeys -clcerts -passin 'pass:pfx secret' -in " + pfx +
                                 " | openssl x509 -noout -text -nameopt RFC2253 -enddate");
  // RFC2253 order prints the name backwards: the country, first in the certificate, comes last
  // here. The issuer checked next begins with the same name, as the certificate is issued by its
  // own subject.
  EXPECT_THAT(text, HasSubstr("Subject: emailAddress=ann@example.org,CN=Ann Example,OU=Duvessa user,O=Example Org,"
                              "L=Villeneuve,ST=Sud,C=FR"));
  EXPECT_THAT(text, HasSubstr("Issuer: emailAddress=ann@example.org,CN=Ann Example"));
  EXPECT_THAT(text, HasSubstr("Signature Algorithm: sha256WithRSAEncryption"));
  EXPECT_THAT(text, HasSubstr("Public-Key: (3072 bit)"));
  EXPECT_THAT(text, HasSubstr("CA:FALSE"));
  EXPECT_THAT(text, HasSubstr("Digital Signature, Key Encipherment"));
  EXPECT_THAT(text, HasSubstr("TLS Web Client Authentication"));
  EXPECT_THAT(text, HasSubstr("Version: 3"));
  char end[64];
  const std::tm* tm = std::gmtime(&request.NotAfter);
  // %e pads a one-digit day with a space, as openssl does: "Jan  5", where %d would give "Jan 05"
  // and never match. The time is taken as GMT for the same reason.
  std::strftime(end, sizeof end, "notAfter=%b %e %H:%M:%S %Y GMT", tm);
  EXPECT_THAT(text, HasSubstr(end));
  // 128 bits of serial: 16 byte pairs.
  const std::string serial = Shell("openssl pkcs12 -nokeys -clcerts -passin 'pass:pfx secret' -in " + pfx +
                                   " | openssl x509 -noout -serial");
  // Seven characters of "serial=", 32 hex digits and the newline make 40. A serial with fewer
  // bytes would print fewer digits and fail.
  EXPECT_EQ(serial.size(), std::string("serial=").size() + 32 + 1) << serial;

  // The program's own loader opens it with the password only.
  TVtClientCertificate::TLoadResult result;
  EXPECT_FALSE(TVtClientCertificate::Load(ReadTestFile(request.FileName), "", result));
  // The result must say that a password is needed, not just that loading failed, so that a caller
  // can tell when asking the user makes sense.
  EXPECT_EQ(result, TVtClientCertificate::clrPasswordNeeded);
  EXPECT_TRUE(TVtClientCertificate::Load(ReadTestFile(request.FileName), "pfx secret", result));

  // An existing file stays unless replacing was allowed.
  const std::string before = ReadTestFile(request.FileName);
  EXPECT_THROW(VfsGenerateClientCertificate(request), EVfsKeyGenError);
  EXPECT_EQ(ReadTestFile(request.FileName), before);
}

TEST(VfsKeyGen, ACertificateNeedsEveryFieldATwoLetterCountryAndAPassword)
{
  TTestFolder folder;
  // Applies one change to a fresh valid request, so the exception can be put down to that change.
  // The lambdas capture nothing, which lets them convert to the plain function pointer. Bad input
  // raises EArgumentException, unlike the EVfsKeyGenError of a failed write.
  const auto refused = [&](void (*Change)(TVfsClientCertRequest&)) {
    TVfsClientCertRequest r = CertRequest(folder.File("c.pfx"));
    Change(r);
    EXPECT_THROW(VfsGenerateClientCertificate(r), EArgumentException);
  };
  refused([](TVfsClientCertRequest& r) { r.CommonName.clear(); });
  refused([](TVfsClientCertRequest& r) { r.Organization.clear(); });
  refused([](TVfsClientCertRequest& r) { r.OrganizationalUnit.clear(); });
  refused([](TVfsClientCertRequest& r) { r.Locality.clear(); });
  refused([](TVfsClientCertRequest& r) { r.StateOrProvince.clear(); });
  refused([](TVfsClientCertRequest& r) { r.EmailAddress.clear(); });
  refused([](TVfsClientCertRequest& r) { r.Country = "F"; });
  refused([](TVfsClientCertRequest& r) { r.Country = "fr"; });
  refused([](TVfsClientCertRequest& r) { r.Password.clear(); });
  refused([](TVfsClientCertRequest& r) { r.KeyBits = 2048; });
  refused([](TVfsClientCertRequest& r) { r.NotAfter = std::time(nullptr) - 60; });
  // The refusals come before anything is written: no file is left by any of them.
  EXPECT_TRUE(FilesIn(folder.Path()).empty());
  for (const auto& [text, valid] : {std::pair{"FR", true}, std::pair{"F", false}, std::pair{"FRA", false},
                                    std::pair{"f1", false}, std::pair{"", false}})
    EXPECT_EQ(VfsValidCountryCode(text), valid) << text;
}

// The certificate as a client's, loaded through the validator (which asks
// for its password), against openssl's server that demands one.
class VfsKeyGenClientCertTest : public VfsTlsTest {};

TEST_F(VfsKeyGenClientCertTest, ACertificateServesAsClientCertificateThroughTheValidator)
{
  TVfsClientCertRequest request = CertRequest(Folder.File("client.pfx"));
  VfsGenerateClientCertificate(request);
  // Exports the certificate without its key for the server to trust. With -out nothing reaches
  // standard output, so "echo ok" supplies the text that tells success from failure.
  ASSERT_FALSE(Shell("openssl pkcs12 -nokeys -clcerts -passin 'pass:pfx secret' -in '" + request.FileName +
                     "' -out '" + Folder.File("client.pem") + "' && echo ok")
                   .empty());
  std::vector<std::string> prompts;
  // Stands in for the password dialog: it records the prompt and answers at once, so no window or
  // user is needed.
  VfsSetSftpPassphraseDialog([&](TComponent*, const std::string& APrompt, const std::string&,
                                 const TVfsGetPasswordModalDoneProc& ADone) {
    prompts.push_back(APrompt);
    ADone("pfx secret", true);
  });
  std::shared_ptr<const TVtClientCertificate> certificate;
  RunJob([&](TJob* AJob) { SSLCertValidator().CertificateNeeded(AJob, request.FileName, certificate); });
  ASSERT_NE(certificate, nullptr) << Error;
  // One prompt: the right answer is accepted the first time and not asked for again.
  EXPECT_EQ(prompts.size(), 1u);

  // The capital -Verify demands a client certificate, and -verify_return_error ends the handshake
  // if it does not verify. As the certificate is its own issuer, its exported copy serves as the
  // CA file.
  TTestServer server(ServerArgv("leaf", "inter", {"-Verify", "1", "-verify_return_error", "-CAfile",
                                                  Folder.File("client.pem")}));
  ASSERT_NE(server.Port(), 0);
  const std::string url = "https://localhost:" + std::to_string(server.Port()) + "/";
  // A new client for each download, so nothing from an earlier connection can carry over into the
  // next.
  const auto download = [&](std::shared_ptr<const TVtClientCertificate> ACertificate) {
    TVtHTTPSClient client;
    client.ClientCertificate = std::move(ACertificate);
    TMemoryStream page;
    VtHTTPDownload(client, url, &page);
    return std::string(static_cast<const char*>(page.Memory()), static_cast<std::size_t>(page.Size()));
  };
  // Without a certificate the download must fail; otherwise the success below would not prove that
  // the certificate was what opened the way.
  EXPECT_THROW(download(nullptr), EOSError);
  // The page has to contain the certificate's common name, which shows that the server received
  // this certificate.
  EXPECT_THAT(download(certificate), HasSubstr("Ann Example"));
}

}  // namespace
