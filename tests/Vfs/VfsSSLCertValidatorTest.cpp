// The certificate validator against real TLS servers (openssl s_server on
// the test certificates) through the HTTPS resources' base: system trust,
// the trust prompt and its three statements, decisions bound to host and
// port, the stores' files (read back with the openssl program), and client
// certificates in PEM, DER and PKCS #12 that a server requires.
#include "VfsTlsTestSupport.h"

#include "TestFiles.h"
#include "VfsFtpTestSupport.h"
#include "VfsJobs.h"
#include "VtFileAPI.h"
#include "VtHTTPClient.h"
#include "VtProcess.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <cstdio>

using testing::HasSubstr;
using testing::Not;

namespace {

// The output of a shell command; empty when it failed.
std::string ShellOutput(const std::string& Command)
{
  // A pipe that cannot be opened leaves this empty, so a caller sees the same result as for a
  // failed command.
  std::string out;
  if (FILE* pipe = ::popen(Command.c_str(), "r")) {
    char buffer[512];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // pclose returns the command's wait status. A non-zero exit drops even the text already read,
    // which is why a command that may end non-zero, like the grep count further down, ends with ";
    // true".
    if (::pclose(pipe) != 0) out.clear();
  }
  return out;
}

// Returns the nine permission bits, or -1 when stat fails, so a missing file can never compare
// equal to 0600.
int FileMode(const std::string& Path)
{
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

}  // namespace

// Adds the URL and the paths of the two store files to the TLS fixture. The tests drive the
// validator by queueing entries in CertAnswers and read what it asked from CertPrompts; with no
// entry queued, a prompt ends in a refusal.
class VfsSSLCertValidatorTest : public VfsTlsTest {
protected:
  std::string URL(const TTestServer& AServer, const std::string& AHost = "localhost")
  {
    return "https://" + AHost + ":" + std::to_string(AServer.Port()) + "/";
  }
  std::string Bundle() { return File(VfsTrustedCertsFile); }
  std::string Bindings() { return File(VfsTrustedCertsBindFile); }
};

TEST_F(VfsSSLCertValidatorTest, TheSystemsVerdictAndTheThreeStatementsOfThePrompt)
{
  // One connection and what the prompt must say. The last three flags are compared when Asked is
  // true; a case without a prompt has nothing to compare them with.
  struct TCase {
    const char* Name;
    const char* Cert;
    const char* Chain;
    const char* Host;  // connected to
    bool Asked, Authority, Date, Name_;
  };
  // Each refused case turns exactly one of the three statements false, so two statements swapped
  // with each other would show.
  const TCase cases[] = {
      {"trusted chain", "leaf", "inter", "localhost", false, true, true, true},
      {"self-signed for the right host", "self", "", "localhost", true, false, true, true},
      {"expired", "expired", "inter", "localhost", true, true, false, true},
      {"another host", "leaf", "inter", "127.0.0.2", true, true, true, false},
  };
  auto resource = Resource();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestServer server(ServerArgv(c.Cert, c.Chain, {}, "0.0.0.0:0"));
    ASSERT_NE(server.Port(), 0);
    // The prompts of the case before must go, because the count and front() below are meant for
    // this case alone.
    CertPrompts.clear();
    // Refused: the request fails with the system's reasons.
    const TJobStatus status = Fetch(*resource, URL(server, c.Host));
    // This has to be an ASSERT: front() on an empty list would be undefined.
    ASSERT_EQ(CertPrompts.size(), c.Asked ? 1u : 0u);
    if (!c.Asked) {
      EXPECT_EQ(status, jsSuccess) << Error;
      // Text from the served page shows that a body came through, beyond a handshake that
      // succeeded.
      EXPECT_THAT(Page, HasSubstr("Protocol"));
      continue;
    }
    EXPECT_EQ(status, jsError);
    const TVfsSSLCertPrompt& prompt = CertPrompts.front();
    EXPECT_EQ(prompt.Host, c.Host);
    EXPECT_EQ(prompt.Port, server.Port());
    // Comparing the DER bytes proves that the prompt shows the server's own certificate, also
    // where an intermediate was sent along with it.
    EXPECT_EQ(prompt.Certificate.DER, Certificates->DER(c.Cert));
    EXPECT_EQ(prompt.CertAuthorityValid, c.Authority);
    EXPECT_EQ(prompt.DateValid, c.Date);
    EXPECT_EQ(prompt.CommonNameValid, c.Name_);
  }
  // Nothing was trusted, nothing written.
  EXPECT_FALSE(VtFileExists(Bundle()));
  EXPECT_FALSE(VtFileExists(Bindings()));
}

TEST_F(VfsSSLCertValidatorTest, AcceptedWithTheBoxOffIsTrustedForThisHostAndPortUntilTheProgramEnds)
{
  // The setting starts on and is saved, so that the change to off made by the prompt's answer can
  // be seen both in memory and in the stored profile.
  FtpDefaultProfile->Global().SetAddKeysToCache(true);
  FtpDefaultProfile->Save();
  {
    // A second profile object reads the stored state, which shows that the save took place before
    // the test relies on it.
    TFtpDefaultProfile before;
    before.Open();
    ASSERT_TRUE(before.Global().AddKeysToCache());
  }
  TTestServer server(ServerArgv("self"));
  // The same certificate on a second port: between the two servers nothing but the port differs.
  TTestServer other(ServerArgv("self"));
  ASSERT_NE(server.Port(), 0);
  ASSERT_NE(other.Port(), 0);
  auto resource = Resource();
  // The first flag accepts the certificate, the second is the state of the box. One prompt uses up
  // one entry, so a second prompt would be refused.
  CertAnswers.push_back({true, false});
  // Accepted: the request is repeated once and succeeds.
  EXPECT_EQ(Fetch(*resource, URL(server)), jsSuccess) << Error;
  ASSERT_EQ(CertPrompts.size(), 1u);
  EXPECT_TRUE(CertPrompts[0].AlwaysTrust);  // the box starts as the setting says
  // The box was answered off, and that answer is written back to the setting.
  EXPECT_FALSE(FtpDefaultProfile->Global().AddKeysToCache());
  // Stored off too.
  TFtpDefaultProfile stored;
  stored.Open();
  EXPECT_FALSE(stored.Global().AddKeysToCache());
  // No answer is queued any more. Were the validator to ask again, this request would fail, so its
  // success shows the remembered decision.
  EXPECT_EQ(Fetch(*resource, URL(server)), jsSuccess) << Error;
  EXPECT_EQ(CertPrompts.size(), 1u);
  // The same certificate elsewhere is asked about again (and refused here).
  EXPECT_EQ(Fetch(*resource, URL(other)), jsError);
  EXPECT_EQ(CertPrompts.size(), 2u);
  EXPECT_EQ(CertPrompts[1].Port, other.Port());
  EXPECT_FALSE(VtFileExists(Bundle()));
  EXPECT_FALSE(VtFileExists(Bindings()));
  // After a restart it is asked about again.
  VfsFreeSSLCertValidator();
  // Freeing the validator drops the decisions held in memory, and neither store file exists to
  // bring them back. With no answer queued the new prompt is refused.
  EXPECT_EQ(Fetch(*resource, URL(server)), jsError);
  EXPECT_EQ(CertPrompts.size(), 3u);
}

TEST_F(VfsSSLCertValidatorTest, AcceptedWithTheBoxOnIsStoredInTheBundleAndBoundToHostAndPort)
{
  TTestServer server(ServerArgv("self"));
  TTestServer other(ServerArgv("self"));
  ASSERT_NE(server.Port(), 0);
  auto resource = Resource();
  // Accepted with the box on, which is what makes the validator write both files.
  CertAnswers.push_back({true, true});
  EXPECT_EQ(Fetch(*resource, URL(server)), jsSuccess) << Error;
  EXPECT_TRUE(FtpDefaultProfile->Global().AddKeysToCache());
  // A PKCS #7 bundle the openssl program reads, and the binding beside it.
  const std::string printed =
      ShellOutput("openssl pkcs7 -inform DER -print_certs -noout -in " + Bundle() + " 2>&1");
  // ShellOutput returns nothing when openssl fails, so a match also shows that it could parse the
  // bundle.
  EXPECT_THAT(printed, HasSubstr("subject=CN = localhost"));
  const std::string sha = VtCertificateSHA256(Certificates->DER("self"));
  // The whole file is compared: one line for each binding, made of host, port and the SHA-256 of
  // the certificate, with nothing before or after it.
  EXPECT_EQ(ReadTestFile(Bindings()), "localhost:" + std::to_string(server.Port()) + " " + sha + "\n");
  EXPECT_EQ(FileMode(Bundle()), 0600);
  EXPECT_EQ(FileMode(Bindings()), 0600);
  // A new validator (as after a restart) asks nothing for it.
  VfsFreeSSLCertValidator();
  // The new validator has only the two files to go by. With no answer queued, a prompt would turn
  // this into an error.
  EXPECT_EQ(Fetch(*resource, URL(server)), jsSuccess) << Error;
  EXPECT_EQ(CertPrompts.size(), 1u);
  // Another port: asked; trusted there too, the bundle keeps one copy.
  CertAnswers.push_back({true, true});
  EXPECT_EQ(Fetch(*resource, URL(other)), jsSuccess) << Error;
  ASSERT_EQ(CertPrompts.size(), 2u);
  // The certificate has now been accepted for two ports, but the bundle is a set of certificates
  // and the ports live in the bindings file. One entry here and two lines there is the expected
  // state.
  EXPECT_EQ(VtCertificatesFromPKCS7(ReadTestFile(Bundle())).size(), 1u);
  // A substring is enough, since the file now holds a line for each port and their order is not
  // part of this check.
  EXPECT_THAT(ReadTestFile(Bindings()), HasSubstr("localhost:" + std::to_string(other.Port()) + " " + sha));
  // No temporary file is left beside them.
  EXPECT_EQ(ShellOutput("ls " + Folder.Path() + " | grep -c XXXX; true"), "0\n");
}

TEST_F(VfsSSLCertValidatorTest, ABundleEntryWithoutABindingIsAskedAboutOnceThenBound)
{
  // A bundle of an older version: certificates only.
  WriteTestFile(Bundle(), VtCertificatesToPKCS7({Certificates->DER("self")}));
  // The bundle is in place before the first request, so the validator finds the certificate there
  // but no binding for any host.
  TTestServer server(ServerArgv("self"));
  ASSERT_NE(server.Port(), 0);
  auto resource = Resource();
  // Being in the bundle does not by itself give trust to a host and port; without this answer the
  // request would be refused.
  CertAnswers.push_back({true, true});
  EXPECT_EQ(Fetch(*resource, URL(server)), jsSuccess) << Error;
  EXPECT_EQ(CertPrompts.size(), 1u);
  // Accepting adds the missing binding and must not add a second copy of a certificate the bundle
  // already has.
  EXPECT_EQ(VtCertificatesFromPKCS7(ReadTestFile(Bundle())).size(), 1u);
  VfsFreeSSLCertValidator();
  // Now the binding is on the disk, and the fresh validator succeeds without another prompt.
  EXPECT_EQ(Fetch(*resource, URL(server)), jsSuccess) << Error;
  EXPECT_EQ(CertPrompts.size(), 1u);
}

TEST_F(VfsSSLCertValidatorTest, ADamagedBundleIsKeptAsideWhenANewOneIsWritten)
{
  // These bytes cannot be read as PKCS #7, so the validator starts with no stored certificates and
  // has to ask.
  WriteTestFile(Bundle(), "not a bundle");
  TTestServer server(ServerArgv("self"));
  ASSERT_NE(server.Port(), 0);
  auto resource = Resource();
  CertAnswers.push_back({true, true});
  EXPECT_EQ(Fetch(*resource, URL(server)), jsSuccess) << Error;
  // The unreadable file keeps its content byte for byte under the new name, while the bundle
  // itself holds just the certificate accepted now.
  EXPECT_EQ(ReadTestFile(Bundle() + ".damaged"), "not a bundle");
  EXPECT_EQ(VtCertificatesFromPKCS7(ReadTestFile(Bundle())).size(), 1u);
}

TEST_F(VfsSSLCertValidatorTest, HeadlessAnUntrustedCertificateIsRefusedWithItsReasons)
{
  // An empty function takes the dialog away, as in a program without a user interface.
  VfsSetValidateSSLCertDialog({});
  TTestServer server(ServerArgv("self"));
  ASSERT_NE(server.Port(), 0);
  auto resource = Resource();
  EXPECT_EQ(Fetch(*resource, URL(server)), jsError);
  // With nobody to ask, the reasons have to reach the user through the error text of the request.
  EXPECT_THAT(Error, HasSubstr("unknown certification authority"));
  // Without a job nobody is asked either.
  TVtCertValidity validity;
  TVtCertReasons reasons;
  // The validator is called directly here, with a null job and a certificate whose chain is empty.
  // The verdict comes back in the last two arguments.
  SSLCertValidator().CertificateValidate(nullptr, "localhost", server.Port(), {Certificates->DER("self"), {}},
                                         validity, reasons);
  EXPECT_EQ(validity, cvSelfSigned);
  EXPECT_TRUE(reasons.Contains(vrUnknownCA));
}

TEST_F(VfsSSLCertValidatorTest, OnlyTheServersOwnCertificateIsJudged)
{
  // The intermediate, as the second certificate of a chain: never asked.
  const TVtCertificate intermediate{Certificates->DER("inter"), {Certificates->DER("leaf"), Certificates->DER("inter")}};
  // The check runs inside a job, where a prompt would be possible, so the empty prompt list below
  // means that none was wanted. No server is needed, as the certificate is handed over directly.
  EXPECT_EQ(RunJob([&](TJob* AJob) {
              TVtCertValidity validity;
              TVtCertReasons reasons;
              SSLCertValidator().CertificateValidate(AJob, "localhost", 443, intermediate, validity, reasons);
              // The judged certificate is the second entry of its own chain, not the first, and is
              // passed as valid without reasons; the verdict on the chain is left to the call for
              // the leaf.
              EXPECT_EQ(validity, cvOk);
              EXPECT_TRUE(reasons.Empty());
            }),
            jsSuccess);
  EXPECT_TRUE(CertPrompts.empty());
}

// ---------------------------------------------------------------------------
// Client certificates

class VfsClientCertTest : public VfsTlsTest {
protected:
  // The base comes first, because the commands below sign with its root certificate and key.
  static void SetUpTestSuite()
  {
    VfsTlsTest::SetUpTestSuite();
    Files = new TTestFolder;
    const std::string d = Files->Path() + "/";
    // An EC key and a certificate request are made, the tests' root signs the request, and the
    // pair is then packed as PEM, as DER certificate followed by DER key, and as PKCS #12 without
    // and with a password. The damaged file is the first 300 bytes of the protected one. The steps
    // are joined with &&, so "ok" is printed only when all of them worked.
    const std::string make =
        "cd " + d + " && openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout client.key "
        "-out client.csr -subj /CN=Test\\ Client 2>/dev/null && openssl x509 -req -in client.csr -CA " +
        Certificates->File("root.pem") + " -CAkey " + Certificates->File("root.key") +
        " -set_serial 77 -days 30 -out client.pem 2>/dev/null && cat client.pem client.key > client-pem.pem && "
        "openssl x509 -in client.pem -outform DER -out cert.der && openssl pkey -in client.key -outform DER -out "
        "key.der && cat cert.der key.der > client.der && openssl pkcs12 -export -in client.pem -inkey client.key "
        "-passout pass: -out nopass.p12 && openssl pkcs12 -export -in client.pem -inkey client.key -passout "
        "pass:Sesame-42 -out secret.p12 && head -c 300 secret.p12 > damaged.p12 && echo ok";
    ASSERT_EQ(ShellOutput(make), "ok\n");
  }
  static void TearDownTestSuite()
  {
    // Torn down in the reverse order of the setup, and reset to null so that no stale pointer
    // remains.
    delete Files;
    Files = nullptr;
    VfsTlsTest::TearDownTestSuite();
  }

  void SetUp() override
  {
    VfsTlsTest::SetUp();
    // Each question is recorded and answered with the front of the queue. An empty queue gives an
    // empty answer and false, which stands for a cancel.
    VfsSetSftpPassphraseDialog([this](TComponent*, const std::string& APrompt, const std::string&,
                                      const TVfsGetPasswordModalDoneProc& ADone) {
      PasswordPrompts.push_back(APrompt);
      std::string answer;
      if (!Passwords.empty()) {
        answer = Passwords.front();
        Passwords.pop_front();
      }
      ADone(answer, !answer.empty());
    });
  }

  // CertificateNeeded on a worker; the certificate when it gave one.
  std::shared_ptr<const TVtClientCertificate> Load(const std::string& AFile)
  {
    std::shared_ptr<const TVtClientCertificate> certificate;
    bool loaded = false;
    RunJob([&](TJob* AJob) { loaded = SSLCertValidator().CertificateNeeded(AJob, AFile, certificate); });
    // The return value and the pointer must agree: true with a null pointer, or false with a
    // certificate, is a failure.
    EXPECT_EQ(loaded, certificate != nullptr);
    return certificate;
  }

  // Hides the base's File, so that a plain name in these tests means one of the generated client
  // files.
  static std::string File(const std::string& AName) { return Files->File(AName); }

  static TTestFolder* Files;
  std::deque<std::string> Passwords;
  std::vector<std::string> PasswordPrompts;
};

TTestFolder* VfsClientCertTest::Files = nullptr;

// The capital -Verify makes s_server refuse a client without a certificate; the lower-case option
// would merely request one.
TEST_F(VfsClientCertTest, EachFormatLoadsAndIsPresentedToAServerThatRequiresOne)
{
  // The server requires a certificate under the tests' root.
  TTestServer server(ServerArgv("leaf", "inter", {"-Verify", "1", "-CAfile", Certificates->File("root.pem")}));
  ASSERT_NE(server.Port(), 0);
  const std::string url = "https://localhost:" + std::to_string(server.Port()) + "/";
  // A new client for each download, so that no connection or certificate from an earlier call can
  // help a later one.
  const auto download = [&](std::shared_ptr<const TVtClientCertificate> ACertificate) {
    TVtHTTPSClient client;
    client.ClientCertificate = std::move(ACertificate);
    TMemoryStream page;
    VtHTTPDownload(client, url, &page);
    return page.Size() > 0;
  };
  // The counter-check: without a certificate the server refuses, so the successes below come from
  // the certificate presented.
  EXPECT_THROW(download(nullptr), EOSError);
  // One password for four files. If an unprotected file asked, it would use up the entry, and the
  // protected one at the end would get a cancel.
  Passwords = {"Sesame-42"};
  for (const char* name : {"client-pem.pem", "client.der", "nopass.p12", "secret.p12"}) {
    SCOPED_TRACE(name);
    const auto certificate = Load(File(name));
    ASSERT_NE(certificate, nullptr);
    // All four files carry the same certificate, hence the single DER file to compare with.
    EXPECT_EQ(certificate->DER(), ReadTestFile(File("cert.der")));
    EXPECT_TRUE(download(certificate));
  }
  // Only the protected file asked, once.
  ASSERT_EQ(PasswordPrompts.size(), 1u);
  EXPECT_THAT(PasswordPrompts[0], HasSubstr("secret.p12"));
  // A second load finds the password in the cache.
  EXPECT_NE(Load(File("secret.p12")), nullptr);
  // The queue is empty by now, so a second question would have been a cancel and the load would
  // have given null.
  EXPECT_EQ(PasswordPrompts.size(), 1u);
  // The password must not turn up in the collected text, although it was entered and kept for the
  // second load.
  EXPECT_THAT(AllText, Not(HasSubstr("Sesame-42")));
}

TEST_F(VfsClientCertTest, AWrongPasswordIsAskedAgainACancelOrABadFileGivesNone)
{
  // A wrong password leads to another question within the same load, so one call uses both
  // entries.
  Passwords = {"wrong", "Sesame-42"};
  EXPECT_NE(Load(File("secret.p12")), nullptr);
  EXPECT_EQ(PasswordPrompts.size(), 2u);
  // A cancel gives none (a fresh validator: its cache is empty).
  VfsFreeSSLCertValidator();
  PasswordPrompts.clear();
  // The first question gets the wrong password, the second finds the queue empty and is cancelled:
  // two prompts and no certificate.
  Passwords = {"wrong"};
  EXPECT_EQ(Load(File("secret.p12")), nullptr);
  EXPECT_EQ(PasswordPrompts.size(), 2u);
  // Missing, damaged, empty name, a certificate without its key: none, and no question.
  PasswordPrompts.clear();
  // A file that cannot be used must not be mistaken for one with a wrong password, which would ask
  // in vain. The damaged file was cut from a protected one and still may not ask.
  for (const std::string& file : {File("missing.p12"), File("damaged.p12"), std::string(), File("client.pem"),
                                  Certificates->File("openssl.cnf")}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(Load(file), nullptr);
  }
  EXPECT_TRUE(PasswordPrompts.empty());
  EXPECT_THAT(AllText, Not(HasSubstr("Sesame-42")));
  // A password that was rejected is kept out of the text just as the right one is.
  EXPECT_THAT(AllText, Not(HasSubstr("wrong")));
}

// ---------------------------------------------------------------------------
// FTPS

TEST_F(VfsSSLCertValidatorTest, FtpsAsksTheSharedValidatorForTheProfilesHostAndPort)
{
  if (!TVsftpdTestServer::Available()) GTEST_SKIP() << "vsftpd is not installed";
  TTestFolder served;
  WriteTestFile(served.File("f.txt"), "over tls");
  const TVsftpdTestServer server(served.Path(), Certificates->File("self.pem"), Certificates->File("self.key"));
  ASSERT_NE(server.Port(), 0);
  // Each call builds a new root and job context, so that each login opens a connection of its own
  // and the validator is consulted anew.
  const auto login = [&] {
    const auto root = RootFor("ftps://127.0.0.1:" + std::to_string(server.Port()) + "/");
    TJobContext context(&LogOwner);
    auto* job = context.MakeJob<TVfsResourceGetEntryJob>(root.get(), FtpOf(root.get()).GetFtpSpec(""));
    context.Run();
    context.WaitFor();
    // The context owns the job, so its message and status are copied out before the context goes
    // out of scope.
    Error = job->ErrorMessage();
    return job->Status();
  };
  // Refused: the connection fails before the login.
  EXPECT_EQ(login(), jsError);
  ASSERT_EQ(CertPrompts.size(), 1u);
  EXPECT_EQ(CertPrompts[0].Host, "127.0.0.1");
  EXPECT_EQ(CertPrompts[0].Port, server.Port());
  EXPECT_FALSE(CertPrompts[0].CertAuthorityValid);
  EXPECT_TRUE(CertPrompts[0].CommonNameValid);
  // Accepted for this run: the next connections are not asked.
  CertAnswers.push_back({true, false});
  EXPECT_EQ(login(), jsSuccess) << Error;
  // No answer is left for this login; it succeeds on the decision remembered from the one before.
  EXPECT_EQ(login(), jsSuccess) << Error;
  EXPECT_EQ(CertPrompts.size(), 2u);
}
