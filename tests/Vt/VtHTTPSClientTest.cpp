#include "VtHTTPSClient.h"
#include "VtHTTPClient.h"
#include "VtProcess.h"
#include "VtStreams.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "TestServers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

using testing::HasSubstr;

// ---------------------------------------------------------------------------
// Proxies

TEST(HTTPProxy, ExclusionMasksMatchTheDomainAndItsSubdomainsOrOneHost)
{
  struct TCase {
    const char* Host;
    const char* Mask;
    bool Matches;
  };
  const TCase cases[] = {
      {"example.com", "*.example.com", true},      {"www.example.com", "*.example.com", true},
      {"a.b.EXAMPLE.com", "*.example.COM", true},  {"myexample.com", "*.example.com", false},
      {"example.com", "*example.com", true},       {"www.example.com", "*example.com", true},
      {"myexample.com", "*example.com", false},    {"example.org", "*.example.com", false},
      {"anything", "*", false},                    {"", "*", true},
      {"example.com", "example.com", true},        {"EXAMPLE.com", "example.COM", true},
      {"www.example.com", "example.com", false},   {"example.com", ".example.com", false},
      {"example.com", "", false},                  {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.10", "127.0.0.1", false},          {"x.example.com", "*.com", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VtMatchesMacOSProxyExclusionMask(c.Host, c.Mask), c.Matches) << c.Host << " / " << c.Mask;
}

TEST(HTTPProxy, TheEnvironmentNamesTheProxyOfAURLUnlessNoProxyExcludesItsHost)
{
  struct TCase {
    std::optional<std::string> HttpProxy, HttpsProxy, NoProxy;
    const char* URL;
    bool Use;
    const char *User, *Password, *Host;
    int Port;
    const char* Scheme = "http";  // of a proxy used
  };
  const std::optional<std::string> none;
  const std::string proxy = "http://ann:p%40ss@proxy.lan:8080/";
  const TCase cases[] = {
      {proxy, none, none, "http://example.com/x", true, "ann", "p@ss", "proxy.lan", 8080},
      {proxy, none, none, "https://example.com/x", false, "", "", "", -1},
      {none, proxy, none, "https://example.com/x", true, "ann", "p@ss", "proxy.lan", 8080},
      {none, proxy, none, "http://example.com/x", false, "", "", "", -1},
      {"proxy.lan:3128", none, none, "http://example.com/", true, "", "", "proxy.lan", 3128},
      {"localhost:3128", none, none, "http://example.com/", true, "", "", "localhost", 3128},
      {"http://proxy.lan", none, none, "http://example.com/", true, "", "", "proxy.lan", -1},
      {"http://[::1]:3128", none, none, "http://example.com/", true, "", "", "::1", 3128},
      {"socks5://proxy.lan:1080", none, none, "http://example.com/", true, "", "", "proxy.lan", 1080, "socks5"},
      {"socks5h://u:p@proxy.lan", none, none, "http://example.com/", true, "u", "p", "proxy.lan", -1, "socks5h"},
      {none, "https://proxy.lan:8443", none, "https://example.com/", true, "", "", "proxy.lan", 8443, "https"},
      {"ftp://proxy.lan:21", none, none, "http://example.com/", false, "", "", "", -1},
      // Address ranges, and masks or ranges for one port (the scheme's own when the URL names none).
      {proxy, none, "10.0.0.0/8,.corp:8443", "http://10.1.2.3/", false, "", "", "", -1},
      {proxy, none, "10.0.0.0/8,.corp:8443", "http://11.1.2.3/", true, "ann", "p@ss", "proxy.lan", 8080},
      {proxy, none, "10.0.0.0/8,.corp:8443", "http://a.corp:8443/", false, "", "", "", -1},
      {proxy, none, "10.0.0.0/8,.corp:8443", "http://a.corp/", true, "ann", "p@ss", "proxy.lan", 8080},
      {none, proxy, "example.com:443", "https://example.com/", false, "", "", "", -1},
      {proxy, none, "192.168.4.0/22", "http://192.168.7.255/", false, "", "", "", -1},
      {proxy, none, "192.168.4.0/22", "http://192.168.8.0/", true, "ann", "p@ss", "proxy.lan", 8080},
      {proxy, none, "fd00::/8 [::1]:81", "http://[fd12::1]/", false, "", "", "", -1},
      {proxy, none, "fd00::/8 [::1]:81", "http://[::1]:81/", false, "", "", "", -1},
      {proxy, none, "fd00::/8 [::1]:81", "http://[::1]:82/", true, "ann", "p@ss", "proxy.lan", 8080},
      {proxy, none, "10.0.0.0/33,10.0.0.0/x,example.com:x", "http://10.0.0.1/", true, "ann", "p@ss", "proxy.lan", 8080},
      {proxy, none, "10.0.0.0/8", "http://10.example/", true, "ann", "p@ss", "proxy.lan", 8080},
      {"", none, none, "http://example.com/", false, "", "", "", -1},
      {proxy, none, "example.com", "http://example.com/", false, "", "", "", -1},
      {proxy, none, "example.com", "http://www.example.com/", true, "ann", "p@ss", "proxy.lan", 8080},
      {proxy, none, ".example.com", "http://example.com/", false, "", "", "", -1},
      {proxy, none, ".example.com", "http://www.EXAMPLE.com/", false, "", "", "", -1},
      {proxy, none, ".example.com", "http://myexample.com/", true, "ann", "p@ss", "proxy.lan", 8080},
      {proxy, none, "*.example.com", "http://a.example.com/", false, "", "", "", -1},
      {proxy, none, "localhost, 127.0.0.1 [::1]", "http://127.0.0.1:81/", false, "", "", "", -1},
      {proxy, none, "localhost,127.0.0.1,[::1]", "http://[::1]/", false, "", "", "", -1},
      {proxy, none, "localhost,127.0.0.1", "http://10.0.0.1/", true, "ann", "p@ss", "proxy.lan", 8080},
      {proxy, none, "*", "http://any.where/", false, "", "", "", -1},
      {proxy, none, "", "http://any.where/", true, "ann", "p@ss", "proxy.lan", 8080},
      {proxy, none, none, "not a url", false, "", "", "", -1},
  };
  for (const auto& c : cases) {
    TScopedEnv httpProxy("http_proxy", c.HttpProxy), httpsProxy("https_proxy", c.HttpsProxy),
        httpsProxyUpper("HTTPS_PROXY", none), noProxy("no_proxy", c.NoProxy), noProxyUpper("NO_PROXY", none);
    bool use = !c.Use;
    std::string user = "?", password = "?", host = "?";
    int port = 0;
    std::string scheme = "?";
    VtGetHTTPProxyInfoForURL(c.URL, use, user, password, host, port, &scheme);
    EXPECT_EQ(use, c.Use) << c.URL << " no_proxy " << c.NoProxy.value_or("(none)");
    EXPECT_EQ(scheme, c.Use ? c.Scheme : "") << c.URL;
    EXPECT_EQ(user, c.User) << c.URL;
    EXPECT_EQ(password, c.Password) << c.URL;
    EXPECT_EQ(host, c.Host) << c.URL;
    EXPECT_EQ(port, c.Port) << c.URL;
  }
}

TEST(HTTPProxy, UpperCaseNamesServeWhenTheLowerCaseOnesAreUnset)
{
  TScopedEnv httpsProxy("https_proxy", std::nullopt), httpsProxyUpper("HTTPS_PROXY", "http://up.lan:1"),
      noProxy("no_proxy", std::nullopt), noProxyUpper("NO_PROXY", "skip.lan"), httpProxy("http_proxy", std::nullopt),
      httpProxyUpper("HTTP_PROXY", "http://never.lan:2");
  bool use;
  std::string user, password, host;
  int port;
  VtGetHTTPProxyInfoForURL("https://a.lan/", use, user, password, host, port);
  EXPECT_TRUE(use);
  EXPECT_EQ(host, "up.lan");
  VtGetHTTPProxyInfoForURL("https://skip.lan/", use, user, password, host, port);
  EXPECT_FALSE(use);
  // HTTP_PROXY is not read: a web server's CGI environment sets it from a request header.
  VtGetHTTPProxyInfoForURL("http://a.lan/", use, user, password, host, port);
  EXPECT_FALSE(use);
}

TEST(HTTPProxy, URLsLoseTheirPasswordOrTheirUserInformationForMessages)
{
  struct TCase {
    const char* URL;
    const char* WithoutPassword;
    const char* WithoutUserInfo;
  };
  const TCase cases[] = {
      {"http://joe:secret@host/path", "http://joe@host/path", "http://host/path"},
      {"https://joe:se:cret@host:8080/p?q=a:b@c", "https://joe@host:8080/p?q=a:b@c", "https://host:8080/p?q=a:b@c"},
      {"http://joe@host/p:q@r", "http://joe@host/p:q@r", "http://host/p:q@r"},
      {"http://host:8080/", "http://host:8080/", "http://host:8080/"},
      {"http://:secret@host", "http://@host", "http://host"},
      {"https://a@b:c@host/", "https://a@b@host/", "https://host/"},
      {"ftp://a:b@c", "ftp://a@c", "ftp://c"},
      {"no url at all: x@y", "no url at all: x@y", "no url at all: x@y"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(VtURLWithoutPassword(c.URL), c.WithoutPassword) << c.URL;
    EXPECT_EQ(VtURLWithoutUserInfo(c.URL), c.WithoutUserInfo) << c.URL;
  }
}

// ---------------------------------------------------------------------------
// TLS

// The certificates, with the test root as the only trusted certificate and
// no proxy of the environment in the way.
class TLSFixture : public testing::Test {
protected:
  static void SetUpTestSuite() { Certificates = new TTestCertificates; }
  static void TearDownTestSuite()
  {
    delete Certificates;
    Certificates = nullptr;
  }

  // openssl s_server with its status page, on the given certificate files
  // and protocol options.
  static std::vector<std::string> ServerArgv(const std::string& Cert, const std::vector<std::string>& Options)
  {
    std::vector<std::string> argv = {"openssl", "s_server", "-accept", "127.0.0.1:0", "-www",
                                     "-cert", Certificates->File(Cert + ".pem"), "-key",
                                     Certificates->File(Cert + ".key")};
    argv.insert(argv.end(), Options.begin(), Options.end());
    return argv;
  }

  static TTestCertificates* Certificates;
  TTestFolder FEmptyFolder;
  TScopedEnv FTrustedFile{"SSL_CERT_FILE", Certificates->File("root.pem")};
  TScopedEnv FTrustedDir{"SSL_CERT_DIR", FEmptyFolder.Path()};
  TScopedEnv FHttpsProxy{"https_proxy", std::nullopt};
  TScopedEnv FHttpsProxyUpper{"HTTPS_PROXY", std::nullopt};
  TScopedEnv FHttpProxy{"http_proxy", std::nullopt};
};

TTestCertificates* TLSFixture::Certificates = nullptr;

TEST_F(TLSFixture, TLS12WithTheTrustedRootAndAnIntermediateIsAccepted)
{
  TTestServer server(ServerArgv("leaf", {"-cert_chain", Certificates->File("inter.pem"), "-tls1_2"}));
  for (const char* host : {"localhost", "127.0.0.1"}) {
    const std::string url = "https://" + std::string(host) + ":" + std::to_string(server.Port()) + "/";
    TVtHTTPSClient client;
    client.SetURL(url);
    EXPECT_NO_THROW(client.Open()) << host;
    TMemoryStream page;
    VtHTTPDownload(client, url, &page);
    const std::string text(static_cast<const char*>(page.Memory()), static_cast<std::size_t>(page.Size()));
    EXPECT_THAT(text, HasSubstr("Protocol  : TLSv1.2")) << host;
  }
}

TEST_F(TLSFixture, AServerOfTLS10OnlyIsRefusedOnTheFirstHandshake)
{
  // The server takes one connection only: a second attempt would find no
  // server and report that instead of the refused handshake.
  TTestServer server(ServerArgv("leaf", {"-cert_chain", Certificates->File("inter.pem"), "-tls1", "-cipher",
                                         "DEFAULT@SECLEVEL=0", "-naccept", "1"}));
  TVtHTTPSClient client;
  client.SetURL("https://localhost:" + std::to_string(server.Port()) + "/");
  EXPECT_THAT([&] { client.Open(); },
              testing::Throws<EVtTLSError>(testing::AllOf(
                  testing::Property(&EVtTLSError::CertificateError, false),
                  testing::Property(&EVtTLSError::Message, testing::ContainsRegex("protocol|version")))));
}

TEST_F(TLSFixture, AnUnknownRootAndAnotherHostAreBothReported)
{
  TTestServer server(ServerArgv("wrong", {"-tls1_2"}));
  const std::string url = "https://localhost:" + std::to_string(server.Port()) + "/";
  const auto bothReasons = testing::AllOf(
      testing::Field(&EVtTLSError::Validity, cvInvalid),
      testing::Field(&EVtTLSError::Reasons, TVtCertReasons{vrUnknownCA, vrIdentityMismatch}),
      testing::Property(&EVtTLSError::Message,
                        HasSubstr("unknown certification authority, issued for another host name")));
  TVtHTTPSClient client;
  client.SetURL(url);
  EXPECT_THAT([&] { client.Open(); }, testing::Throws<EVtTLSError>(bothReasons));
  TMemoryStream page;
  EXPECT_THAT([&] { VtHTTPDownload(url, &page); }, testing::Throws<EVtTLSError>(bothReasons));
  EXPECT_EQ(page.Size(), 0);
}

TEST_F(TLSFixture, ARedirectFromHttpsToHttpIsRefused)
{
  TTestHTTPServer server("https", {Certificates->File("chain.pem"), Certificates->File("leaf.key")});
  TMemoryStream page;
  VtHTTPDownload(server.URL("/redirect?to=/file%3Fsize%3D4", "localhost"), &page);
  EXPECT_EQ(page.Size(), 4);
  EXPECT_THAT([&] { VtHTTPDownload(server.URL("/redirect?to=http://localhost:1/x", "localhost"), &page); },
              testing::Throws<EVtHttpClientError>(testing::AllOf(
                  testing::Field(&EVtHttpClientError::StatusCode, 302u),
                  testing::Property(&EVtHttpClientError::Message, HasSubstr("from https to http://localhost:1/x")))));
}

TEST_F(TLSFixture, CertificatesAreValidatedWithEveryReasonAndOnlyAsTheServersOwn)
{
  const std::string leaf = Certificates->DER("leaf"), inter = Certificates->DER("inter");
  const std::string wrong = Certificates->DER("wrong"), stranger = Certificates->DER("stranger");
  struct TCase {
    const char* Name;
    TVtCertificate Certificate;
    const char* Host;
    TVtCertValidity Validity;
    TVtCertReasons Reasons;
  };
  const TCase cases[] = {
      {"chain for localhost", {leaf, {leaf, inter}}, "localhost", cvOk, {}},
      {"chain for its address", {leaf, {leaf, inter}}, "127.0.0.1", cvOk, {}},
      {"no host name to check", {leaf, {leaf, inter}}, "", cvOk, {}},
      {"chain for another host", {leaf, {leaf, inter}}, "other.example", cvInvalid, {vrIdentityMismatch}},
      {"chain for another address", {leaf, {leaf, inter}}, "127.0.0.2", cvInvalid, {vrIdentityMismatch}},
      {"without its intermediate", {leaf, {}}, "localhost", cvInvalid, {vrUnknownCA}},
      {"unknown root and host", {wrong, {wrong, stranger}}, "localhost", cvInvalid, {vrUnknownCA, vrIdentityMismatch}},
      {"self-signed", {Certificates->DER("self"), {}}, "localhost", cvSelfSigned, {vrUnknownCA}},
      {"a CA as server", {inter, {}}, "localhost", cvInvalid, {vrIdentityMismatch, vrNoKeyUsage}},
      {"intermediate of a chain", {inter, {leaf, inter}}, "localhost", cvOk, {}},
      {"untrusted root of a chain", {stranger, {wrong, stranger}}, "localhost", cvOk, {}},
      {"unreadable", {"not a certificate", {}}, "localhost", cvInvalid, {vrBadData}},
  };
  for (const auto& c : cases) {
    TVtCertValidity validity = cvStorageError;
    TVtCertReasons reasons = {vrBlocked};
    VtValidateCertificateForSSL(c.Certificate, c.Host, validity, reasons);
    EXPECT_EQ(validity, c.Validity) << c.Name;
    EXPECT_EQ(VtCertReasonsText(reasons), VtCertReasonsText(c.Reasons)) << c.Name;
  }
}

TEST_F(TLSFixture, TrustFollowsTheCertificateFileOfTheEnvironment)
{
  const std::string leaf = Certificates->DER("leaf"), inter = Certificates->DER("inter");
  TVtCertValidity validity;
  TVtCertReasons reasons;
  {
    TScopedEnv other("SSL_CERT_FILE", Certificates->File("stranger.pem"));
    VtValidateCertificateForSSL({leaf, {leaf, inter}}, "localhost", validity, reasons);
    EXPECT_EQ(reasons, TVtCertReasons{vrUnknownCA});
  }
  VtValidateCertificateForSSL({leaf, {leaf, inter}}, "localhost", validity, reasons);
  EXPECT_EQ(validity, cvOk);
}

TEST_F(TLSFixture, PEMTextsGiveTheirCertificatesInOrder)
{
  const std::string chain = ReadTestFile(Certificates->File("chain.pem"));
  const std::vector<std::string> both = VtCertificatesFromPEM("junk before\n" + chain +
                                                              ReadTestFile(Certificates->File("leaf.key")));
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0], Certificates->DER("leaf"));
  EXPECT_EQ(both[1], Certificates->DER("inter"));
  EXPECT_NE(both[0], both[1]);
  EXPECT_TRUE(VtCertificatesFromPEM("").empty());
}
