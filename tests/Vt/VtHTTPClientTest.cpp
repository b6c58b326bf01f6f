#include "VtHTTPClient.h"
#include "VtHTTPSClient.h"
#include "VtMainThread.h"
#include "VtStrProcs.h"
#include "VtStreams.h"
#include "TestEnv.h"
#include "TestServers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using testing::HasSubstr;
using testing::Not;

namespace {

std::string DownloadedText(TMemoryStream& Stream)
{
  return std::string(static_cast<const char*>(Stream.Memory()), static_cast<std::size_t>(Stream.Size()));
}

// What the server's /file body holds.
std::string FileBody(std::size_t Size)
{
  std::string body(Size, '\0');
  for (std::size_t i = 0; i < Size; ++i) body[i] = static_cast<char>(i % 65536 % 251);
  return body;
}

}  // namespace

// A port of 127.0.0.1 bound for the life of the object. Without Listen it
// refuses connections; with it, it takes them and never answers.
struct TLoopbackPort {
  explicit TLoopbackPort(bool Listen)
  {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (Fd >= 0 && bind(Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        (!Listen || listen(Fd, 4) == 0) && getsockname(Fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      Port = ntohs(address.sin_port);
  }
  TLoopbackPort(const TLoopbackPort&) = delete;
  TLoopbackPort& operator=(const TLoopbackPort&) = delete;
  ~TLoopbackPort() { close(Fd); }

  int Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int Port = 0;
};

// Everything a download reported.
struct TDownloadLog {
  std::vector<std::pair<std::int64_t, TVtTime>> Headers;
  std::vector<std::pair<std::int64_t, std::int64_t>> Progress;
  bool ProgressBeforeHeaders = false;

  TVtHttpProgressEvent OnProgress()
  {
    return [this](std::int64_t Completed, std::int64_t Total) {
      if (Headers.empty()) ProgressBeforeHeaders = true;
      Progress.emplace_back(Completed, Total);
    };
  }
  TVtHttpHeadersReadEvent OnHeaders()
  {
    return [this](std::int64_t Length, TVtTime Modified) { Headers.emplace_back(Length, Modified); };
  }
};

// A download with no proxy of the environment in its way, against the test's server.
class HTTPDownloadFixture : public testing::Test {
protected:
  void Download(const std::string& URL, TStream* Stream)
  {
    VtHTTPDownload(URL, Stream, FLog.OnProgress(), FLog.OnHeaders());
  }

  TScopedEnv FHttpProxy{"http_proxy", std::nullopt};
  TScopedEnv FHttpsProxy{"https_proxy", std::nullopt};
  TScopedEnv FHttpsProxyUpper{"HTTPS_PROXY", std::nullopt};
  TScopedEnv FNoProxy{"no_proxy", std::nullopt};
  TScopedEnv FNoProxyUpper{"NO_PROXY", std::nullopt};
  TTestHTTPServer FServer;
  TMemoryStream FStream;
  TDownloadLog FLog;
};

TEST_F(HTTPDownloadFixture, GetWritesTheBodyAfterTheHeadersAndReportsProgressToTheLength)
{
  constexpr std::int64_t size = 3 * 65536 + 123;
  Download(FServer.URL("/file?size=" + std::to_string(size)), &FStream);
  EXPECT_EQ(DownloadedText(FStream), FileBody(size));
  ASSERT_EQ(FLog.Headers.size(), 1u);
  EXPECT_EQ(FLog.Headers[0].first, size);
  EXPECT_DOUBLE_EQ(FLog.Headers[0].second, VtEncodeDateTime(1994, 11, 6, 8, 49, 37, 0));
  EXPECT_FALSE(FLog.ProgressBeforeHeaders);
  ASSERT_FALSE(FLog.Progress.empty());
  for (std::size_t i = 1; i < FLog.Progress.size(); ++i) EXPECT_GT(FLog.Progress[i].first, FLog.Progress[i - 1].first);
  EXPECT_EQ(FLog.Progress.back(), std::make_pair(size, size));

  // The same from a worker thread, which has no main-thread calls to serve.
  TMemoryStream again;
  std::string error;
  std::thread worker([&] {
    try {
      VtHTTPDownload(FServer.URL("/file?size=" + std::to_string(size)), &again);
    } catch (const std::exception& E) {
      error = E.what();
    }
  });
  worker.join();
  EXPECT_EQ(error, "");
  EXPECT_EQ(DownloadedText(again), FileBody(size));
}

TEST_F(HTTPDownloadFixture, WithoutAStreamOnlyTheHeadersAreAskedFor)
{
  // The length of "HEAD".
  Download(FServer.URL("/method"), nullptr);
  Download(FServer.URL("/file?size=5000"), nullptr);
  EXPECT_EQ(FLog.Headers, (std::vector<std::pair<std::int64_t, TVtTime>>{
                              {4, 0}, {5000, VtEncodeDateTime(1994, 11, 6, 8, 49, 37, 0)}}));
  EXPECT_TRUE(FLog.Progress.empty());
}

TEST_F(HTTPDownloadFixture, ResponsesWithoutLengthOrWithAnOddDateReportMinusOneAndZero)
{
  Download(FServer.URL("/no-length"), &FStream);
  EXPECT_EQ(DownloadedText(FStream), std::string(3000, 'x'));
  ASSERT_EQ(FLog.Headers.size(), 1u);
  EXPECT_EQ(FLog.Headers[0].first, -1);
  ASSERT_FALSE(FLog.Progress.empty());
  for (const auto& [completed, total] : FLog.Progress) EXPECT_EQ(total, -1);

  FLog = {};
  Download(FServer.URL("/odd-date"), nullptr);
  ASSERT_EQ(FLog.Headers.size(), 1u);
  EXPECT_EQ(FLog.Headers[0], std::make_pair(std::int64_t{8}, TVtTime{0}));
}

TEST_F(HTTPDownloadFixture, ErrorStatusRaisesWithItsCodeWritesNothingAndReportsNoHeaders)
{
  for (TStream* stream : {static_cast<TStream*>(&FStream), static_cast<TStream*>(nullptr)}) {
    EXPECT_THAT([&] { Download(FServer.URL("/missing"), stream); },
                testing::Throws<EVtHttpClientError>(testing::AllOf(
                    testing::Field(&EVtHttpClientError::StatusCode, 404u),
                    testing::Property(&EVtHttpClientError::Message, "Not Found"))));
  }
  EXPECT_EQ(FStream.Size(), 0);
  EXPECT_TRUE(FLog.Headers.empty());
  EXPECT_TRUE(FLog.Progress.empty());
}

TEST_F(HTTPDownloadFixture, RedirectsAreFollowedOnlyToHttpAndHttpsAndOnlySoOften)
{
  Download(FServer.URL("/redirect?to=/file%3Fsize%3D10"), &FStream);
  EXPECT_EQ(DownloadedText(FStream), FileBody(10));
  EXPECT_EQ(FLog.Headers.size(), 1u);

  FStream.Clear();
  FLog = {};
  EXPECT_THAT([&] { Download(FServer.URL("/redirect?to=ftp://127.0.0.1/file"), &FStream); },
              testing::Throws<EVtHttpClientError>(testing::AllOf(
                  testing::Field(&EVtHttpClientError::StatusCode, 302u),
                  testing::Property(&EVtHttpClientError::Message, HasSubstr("ftp://127.0.0.1/file")))));
  EXPECT_EQ(FStream.Size(), 0);
  EXPECT_TRUE(FLog.Headers.empty());

  EXPECT_THAT([&] { Download(FServer.URL("/loop"), &FStream); },
              testing::Throws<EVtHttpClientError>(testing::AllOf(
                  testing::Field(&EVtHttpClientError::StatusCode, 307u),
                  testing::Property(&EVtHttpClientError::Message, HasSubstr("more than 10 redirects")))));
  EXPECT_THAT([&] { Download("ftp://127.0.0.1/file", &FStream); }, testing::Throws<EVtHttpClientError>());
}

TEST_F(HTTPDownloadFixture, AnExceptionFromProgressEndsTheTransferAtOnce)
{
  int calls = 0;
  std::int64_t receivedAtCancel = 0;
  EXPECT_THAT(
      [&] {
        VtHTTPDownload(FServer.URL("/big"), &FStream, [&](std::int64_t Completed, std::int64_t Total) {
          ++calls;
          receivedAtCancel = Completed;
          EXPECT_EQ(Total, std::int64_t{1} << 30);
          throw EAbort("cancelled");
        });
      },
      testing::ThrowsMessage<EAbort>("cancelled"));
  EXPECT_EQ(calls, 1);
  EXPECT_GT(receivedAtCancel, 0);
  EXPECT_EQ(FStream.Size(), receivedAtCancel);
}

TEST_F(HTTPDownloadFixture, DeadTransfersEndWithATimeOut)
{
  // A server that stops sending after ten bytes of a hundred.
  TVtHTTPSClient client;
  client.StallTimeoutMs = 2000;
  EXPECT_THAT([&] { VtHTTPDownload(client, FServer.URL("/stall"), &FStream); },
              testing::Throws<EOSError>(testing::Field(&EOSError::ErrorCode, ETIMEDOUT)));
  EXPECT_EQ(DownloadedText(FStream), "0123456789");

  // A port whose connections nobody accepts: the TLS handshake never ends.
  const TLoopbackPort silent(true);
  ASSERT_NE(silent.Port, 0);
  client.ConnectTimeoutMs = 500;
  client.StallTimeoutMs = 60'000;
  EXPECT_THAT([&] { VtHTTPDownload(client, "https://127.0.0.1:" + std::to_string(silent.Port) + "/", &FStream); },
              testing::Throws<EOSError>(testing::Field(&EOSError::ErrorCode, ETIMEDOUT)));
}

TEST_F(HTTPDownloadFixture, AWaitHookEndsATransferThatMovesNoByte)
{
  // The stalled server sends nothing after its first ten bytes: only the
  // hook, called while the transfer waits, can end it before the time-out.
  TVtHTTPSClient client;
  const auto start = std::chrono::steady_clock::now();
  int calls = 0;
  client.OnWait = [&] {
    ++calls;
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500)) throw EAbort("cancelled");
  };
  EXPECT_THAT([&] { VtHTTPDownload(client, FServer.URL("/stall"), &FStream); },
              testing::ThrowsMessage<EAbort>("cancelled"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_GE(calls, 3);
  EXPECT_EQ(DownloadedText(FStream), "0123456789");
}

TEST_F(HTTPDownloadFixture, TheURLsUserInformationNeverReachesAMessage)
{
  const TLoopbackPort closed(false);
  ASSERT_NE(closed.Port, 0);
  const std::string refused = "http://joe:s3cr3t@127.0.0.1:" + std::to_string(closed.Port) + "/x";

  const std::string withPassword = "http://joe:s3cr3t@127.0.0.1:" + std::to_string(FServer.Port());
  // Messages show URLs without their user information.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {refused, "http://127.0.0.1:" + std::to_string(closed.Port) + "/x"},
      {withPassword + "/missing", "Not Found"},
      {withPassword + "/redirect?to=ftp://ann:s3cr3t@127.0.0.1/x", "ftp://127.0.0.1/x"},
      {"ftp://joe:s3cr3t@127.0.0.1/x", "ftp://127.0.0.1/x"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT([&] { Download(c.first, &FStream); },
                testing::ThrowsMessage<Exception>(
                    testing::AllOf(HasSubstr(c.second), Not(HasSubstr("s3cr3t")), Not(HasSubstr("joe")), Not(HasSubstr("ann")))))
        << c.first;
  }
}

TEST_F(HTTPDownloadFixture, RequestsCarryTheUserAgentAndTheURLsCredentials)
{
  struct TAgent {
    std::string Saved = VtBrowserAgent();
    ~TAgent() { VtSetBrowserAgent(Saved); }
  } restore;
  VtSetBrowserAgent("Duvessa/5.0");
  const std::string agent = TVtHTTPSClient::UserAgent();
  EXPECT_THAT(agent, testing::MatchesRegex("Duvessa/5\\.0 libcurl/[0-9]+\\.[0-9]+\\.[0-9]+.*"));
  // Credentials go out only when the server asks for them.
  const std::string base = "http://joe:pw@127.0.0.1:" + std::to_string(FServer.Port());
  Download(base + "/echo", &FStream);
  EXPECT_EQ(DownloadedText(FStream), "agent=" + agent + " auth=");
  FStream.SetSize(0);
  Download(base + "/auth", &FStream);
  // "joe:pw" in base64.
  EXPECT_EQ(DownloadedText(FStream), "auth=Basic am9lOnB3");
  // Without credentials the challenge is the error 401.
  EXPECT_THAT([&] { Download("http://127.0.0.1:" + std::to_string(FServer.Port()) + "/auth", &FStream); },
              testing::Throws<EVtHttpClientError>(
                  testing::Field(&EVtHttpClientError::StatusCode, testing::Eq(401u))));
}

TEST_F(HTTPDownloadFixture, WaitingOnTheMainThreadServesItsCalls)
{
  // /gate answers only once /open was asked for, which a queued call does.
  // Should the wait not serve the call, the stall time-out ends the download.
  ASSERT_TRUE(VtIsMainThread());
  TMemoryStream opened;
  VtQueueOnMainThread([&] { VtHTTPDownload(FServer.URL("/open"), &opened); });
  TVtHTTPSClient client;
  client.StallTimeoutMs = 20'000;
  VtHTTPDownload(client, FServer.URL("/gate"), &FStream);
  EXPECT_EQ(DownloadedText(opened), "ok");
  EXPECT_EQ(DownloadedText(FStream), "opened");
}

// Downloads through the proxy of the environment: the test's proxy answers
// every request itself.
TEST_F(HTTPDownloadFixture, HttpProxyOfTheEnvironmentCarriesRequestsUnlessNoProxyExcludesTheHost)
{
  TTestHTTPServer proxy("proxy");
  TScopedEnv proxyEnv("http_proxy", "http://ann:pw@127.0.0.1:" + std::to_string(proxy.Port()));
  Download("http://far.example:81/path?q=1", &FStream);
  // "ann:pw" in base64.
  EXPECT_EQ(DownloadedText(FStream), "proxied GET http://far.example:81/path?q=1 auth=Basic YW5uOnB3");

  FStream.Clear();
  TScopedEnv noProxy("no_proxy", "far.example, 127.0.0.1");
  Download(FServer.URL("/file?size=3"), &FStream);
  EXPECT_EQ(DownloadedText(FStream), FileBody(3));
}

// Downloads through real proxies of the system: tinyproxy for an http proxy,
// microsocks (with a user and password) for SOCKS5, the test's own proxy
// behind TLS for an https one; no_proxy's address ranges and ports go
// direct; a proxy that refuses is named in the error without its password.
TEST_F(HTTPDownloadFixture, DownloadsGoThroughHttpHttpsAndSocksProxies)
{
  TTestListeningProgram tinyproxy(
      "tinyproxy", "printf 'Port %s\\nListen 127.0.0.1\\nAllow 127.0.0.1\\nMaxClients 20\\nLogLevel Critical\\n' "
                   "$PORT > $DIR/tinyproxy.conf && exec tinyproxy -d -c $DIR/tinyproxy.conf");
  TTestListeningProgram microsocks("microsocks", "exec microsocks -i 127.0.0.1 -p $PORT -u ann -P 's3cret'");
  if (!tinyproxy.Available() || !microsocks.Available()) GTEST_SKIP() << "tinyproxy or microsocks is not installed";
  ASSERT_NE(tinyproxy.Port(), 0);
  ASSERT_NE(microsocks.Port(), 0);
  const std::string file = FServer.URL("/file?size=5000");
  {
    TScopedEnv proxyEnv("http_proxy", "http://127.0.0.1:" + std::to_string(tinyproxy.Port()));
    Download(file, &FStream);
    EXPECT_EQ(DownloadedText(FStream), FileBody(5000));
  }
  for (const std::string scheme : {"socks5", "socks5h"}) {
    SCOPED_TRACE(scheme);
    FStream.Clear();
    TScopedEnv proxyEnv("http_proxy", scheme + "://ann:s3cret@127.0.0.1:" + std::to_string(microsocks.Port()));
    Download(file, &FStream);
    EXPECT_EQ(DownloadedText(FStream), FileBody(5000));
  }

  // A proxy that refuses, unless no_proxy sends the URL past it.
  TLoopbackPort closed(false);
  const std::string refusing = "socks5h://ann:s3cret@127.0.0.1:" + std::to_string(closed.Port);
  {
    TScopedEnv proxyEnv("http_proxy", refusing);
    try {
      Download(file, &FStream);
      ADD_FAILURE() << "the refusing proxy was not used";
    } catch (const std::exception& E) {
      EXPECT_THAT(E.what(), testing::HasSubstr("through the proxy socks5h://127.0.0.1:" + std::to_string(closed.Port)));
      EXPECT_THAT(E.what(), testing::Not(testing::HasSubstr("s3cret")));
    }
    for (const std::string& noProxy : {std::string("10.0.0.0/8,127.0.0.0/8"), "127.0.0.1:" + std::to_string(FServer.Port())}) {
      SCOPED_TRACE(noProxy);
      TScopedEnv noProxyEnv("no_proxy", noProxy);
      FStream.Clear();
      Download(file, &FStream);
      EXPECT_EQ(DownloadedText(FStream), FileBody(5000));
    }
    TScopedEnv otherPort("no_proxy", "127.0.0.1:1");
    EXPECT_ANY_THROW(Download(file, &FStream));
  }

  // An https proxy whose certificate the trusted root signed carries the
  // request; one the system does not trust fails it.
  TTestCertificates certificates;
  TScopedEnv trusted("SSL_CERT_FILE", certificates.File("root.pem"));
  TTestHTTPServer tlsProxy("https-proxy", {certificates.File("chain.pem"), certificates.File("leaf.key")});
  TTestHTTPServer strangeProxy("https-proxy", {certificates.File("self.pem"), certificates.File("self.key")});
  {
    TScopedEnv proxyEnv("http_proxy", "https://ann:pw@127.0.0.1:" + std::to_string(tlsProxy.Port()));
    FStream.Clear();
    Download("http://far.example:81/path?q=1", &FStream);
    EXPECT_EQ(DownloadedText(FStream), "proxied GET http://far.example:81/path?q=1 auth=Basic YW5uOnB3");
  }
  {
    TScopedEnv proxyEnv("http_proxy", "https://127.0.0.1:" + std::to_string(strangeProxy.Port()));
    EXPECT_ANY_THROW(Download("http://far.example:81/path", &FStream));
  }
}

TEST(HTTPLastModified, ReadsOnlyTheHttpDateForm)
{
  const TVtTime expected = VtEncodeDateTime(1994, 11, 6, 8, 49, 37, 0);
  const std::vector<std::pair<std::string, TVtTime>> cases = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", expected},
      {"sun, 6 NOV 1994 08:49:37 GMT", expected},
      {"Mon, 06 Nov 1994 08:49:37 GMT", expected},  // the day name is not checked against the date
      {"Sunday, 06-Nov-94 08:49:37 GMT", 0},
      {"Sun Nov  6 08:49:37 1994", 0},
      {"Sun, 06 Nov 1994 08:49:37 UTC", 0},
      {"Sun, 06 Nov 1994 08:49:37 GMT ", 0},
      {"Sun, 31 Feb 1994 08:49:37 GMT", 0},
      {"Sun, 06 Nov 1994 24:00:00 GMT", 0},
      {"Sun, 006 Nov 1994 08:49:37 GMT", 0},
      {"Sun, 06 Nov 1994 8:49:37 GMT", 0},
      {"", 0},
  };
  for (const auto& [text, time] : cases) EXPECT_DOUBLE_EQ(VtParseHTTPLastModified(text), time) << text;
}
