// The FTP connection through proxies and firewalls, each a real one on
// 127.0.0.1 in front of the tests' pyftpdlib server: tinyproxy for HTTP
// CONNECT, microsocks and the tests' own SOCKS 4, 4A and 5 proxy, and the
// tests' FTP firewall for each login style. Also a host name with addresses
// of both families, given by a hosts file of the test through nss_wrapper.
#include "Dv/DvJobsTestSupport.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "VfsFtpControl.h"
#include "VfsFtpIndy10Connection.h"
#include "VfsFtpProfile.h"
#include "VfsFtpTestSupport.h"
#include "VfsProxyTunnel.h"
#include "VtFileAPI.h"

#include <gmock/gmock.h>

#include <netdb.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

using testing::HasSubstr;
using testing::Not;

namespace {

std::string ProxyTestServerScript() { return VFS_PROXY_TEST_SERVER; }

// The lines of a proxy's log file.
std::vector<std::string> LogLines(const std::string& APath)
{
  std::vector<std::string> lines;
  std::istringstream in(VtFileExists(APath) ? ReadTestFile(APath) : std::string());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The traffic as the job's log gets it: sent commands through the
// logger's masking.
class TJobLogLines final : public IVfsFtpControlLog {
public:
  std::string All;
  void LogSentData(const std::string& Text) override { All += TVfsFtpIndy10Logger::SentLogLine(Text) + "\n"; }
  void LogReceivedData(const std::string& Text) override { All += Text + "\n"; }
  void LogStatus(const std::string& Text) override { All += Text + "\n"; }
};

constexpr const char* ProxyUser = "gate";
constexpr const char* ProxyPassword = "gate-Pw9";

}  // namespace

class VfsFtpProxyTest : public testing::Test {
protected:
  void SetUp() override
  {
    if (!FtpTestHavePyftpdlib()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
    FServer = std::make_unique<TTestServer>(
        std::vector<std::string>{FtpTestPython(), FtpTestServerScript(), "ftp", FRoot.Path(), FtpTestUser, FtpTestPassword});
    ASSERT_NE(FServer->Port(), 0);
    WriteTestFile(FRoot.File("served.bin"), FtpTestBytes(300000));
  }

  std::uint16_t ServerPort() const { return static_cast<std::uint16_t>(FServer->Port()); }

  void SetProxy(TFtpProxyType AType, int APort, const std::string& AUser, const std::string& APassword)
  {
    TFtpProxySettings& proxy = FProfile.Proxy();
    proxy.SetEnabled(true);
    proxy.SetProxyType(AType);
    proxy.SetHost("127.0.0.1");
    proxy.SetPort(APort);
    proxy.SetUsername(AUser);
    proxy.SetPassword(APassword);
  }

  // A connection to Host:Port with the tests' login, its traffic in Log.
  std::unique_ptr<TVfsIndy10FtpConnection> Open(const std::string& AHost, std::uint16_t APort, TJobLogLines& ALog)
  {
    FProfile.Login().SetHost(AHost);
    FProfile.Login().SetPort(APort);
    FProfile.Login().SetUsername(FtpTestUser);
    FProfile.Login().SetPassword(FtpTestPassword);
    auto connection = std::make_unique<TVfsIndy10FtpConnection>(FResource, FProfile);
    connection->Control().SetLog(&ALog);
    connection->Control().SetTimeout(10000);
    connection->UpdateLoginInfo();
    connection->Connect();
    return connection;
  }

  // A listing, a download and an upload through the connection, held to
  // the served disk.
  void ListAndTransfer(TVfsIndy10FtpConnection& AConnection)
  {
    AConnection.ListDir({floUseMLSD});
    EXPECT_THAT(AConnection.GetDirListing(), testing::Contains(HasSubstr("size=300000;")));
    EXPECT_THAT(AConnection.GetDirListing(), testing::Contains(testing::EndsWith(" served.bin")));
    const std::string local = FLocal.File("served.bin");
    AConnection.GetFile("served.bin", local, false);
    EXPECT_TRUE(ReadTestFile(local) == ReadTestFile(FRoot.File("served.bin")));
    AConnection.PutFile(local, "back.bin", 0, {}, 0, 0);
    EXPECT_TRUE(ReadTestFile(FRoot.File("back.bin")) == ReadTestFile(local));
    std::remove(FRoot.File("back.bin").c_str());
  }

  TTestFolder FRoot;
  TTestFolder FLocal;
  TTestFolder FLogs;
  std::unique_ptr<TTestServer> FServer;
  TJobResource FResource;
  TFtpProfile FProfile;
};

namespace {

// The tests' own SOCKS proxy; with a user, SOCKS 5 needs that login.
std::unique_ptr<TTestServer> StartSocksProxy(const std::string& ALog, const std::string& AUser = {},
                                             const std::string& APassword = {})
{
  std::vector<std::string> argv{FtpTestPython(), ProxyTestServerScript(), "socks", ALog};
  if (!AUser.empty()) argv.insert(argv.end(), {AUser, APassword});
  return std::make_unique<TTestServer>(argv);
}

TTestListeningProgram StartTinyproxy(bool ALogin)
{
  return TTestListeningProgram(
      "tinyproxy", std::string("printf 'Port %s\\nListen 127.0.0.1\\nAllow 127.0.0.1\\nMaxClients 20\\n"
                               "LogLevel Critical\\n") +
                       (ALogin ? std::string("BasicAuth ") + ProxyUser + " " + ProxyPassword + "\\n" : "") +
                       "' $PORT > $DIR/tinyproxy.conf && exec tinyproxy -d -c $DIR/tinyproxy.conf");
}

}  // namespace

// Every kind of tunnel carries the control connection and each data
// connection: the SOCKS log shows who resolved the name (SOCKS 4 here, 4A
// and 5 the proxy) and one tunnel per connection; the proxy's password
// never reaches the traffic log.
TEST_F(VfsFtpProxyTest, ListingsAndTransfersGoThroughHttpAndSocksTunnels)
{
  const std::string socksLog = FLogs.File("socks.log");
  const auto socks = StartSocksProxy(socksLog);
  const auto socksWithLogin = StartSocksProxy(FLogs.File("socks-login.log"), ProxyUser, ProxyPassword);
  TTestListeningProgram tinyproxy = StartTinyproxy(false);
  TTestListeningProgram tinyproxyWithLogin = StartTinyproxy(true);
  TTestListeningProgram microsocks("microsocks", std::string("exec microsocks -i 127.0.0.1 -p $PORT -u ") +
                                                     ProxyUser + " -P " + ProxyPassword);
  ASSERT_NE(socks->Port(), 0);
  ASSERT_NE(socksWithLogin->Port(), 0);
  const std::string port = std::to_string(ServerPort());
  struct TCase {
    const char* Name;
    TFtpProxyType Type;
    int ProxyPort;
    std::string User;
    std::string Password;
    std::string Host;
    // The line the tests' SOCKS proxy logged for the control connection.
    std::string SocksLine;
  };
  std::vector<TCase> cases = {
      {"SOCKS 4", fptSocks4, socks->Port(), ProxyUser, "", "localhost", "socks4 gate 127.0.0.1 " + port},
      {"SOCKS 4A", fptSocks4A, socks->Port(), ProxyUser, "", "localhost", "socks4a gate localhost " + port},
      {"SOCKS 5", fptSocks5, socks->Port(), "", "", "localhost", "socks5 localhost " + port},
      {"SOCKS 5 login", fptSocks5, socksWithLogin->Port(), ProxyUser, ProxyPassword, "127.0.0.1", ""},
  };
  if (tinyproxy.Available()) {
    cases.push_back({"HTTP", fptHttpProxy, tinyproxy.Port(), "", "", "127.0.0.1", ""});
    cases.push_back({"HTTP login", fptHttpProxy, tinyproxyWithLogin.Port(), ProxyUser, ProxyPassword, "127.0.0.1", ""});
  }
  if (microsocks.Available())
    cases.push_back({"microsocks", fptSocks5, microsocks.Port(), ProxyUser, ProxyPassword, "127.0.0.1", ""});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::remove(socksLog.c_str());
    SetProxy(c.Type, c.ProxyPort, c.User, c.Password);
    TJobLogLines log;
    // Active mode is asked for: the tunnel makes it passive.
    FProfile.Connection().SetPassive(false);
    const auto connection = Open(c.Host, ServerPort(), log);
    EXPECT_EQ(connection->GetCurrentDir(), "/");
    ListAndTransfer(*connection);
    connection->Disconnect();
    EXPECT_THAT(log.All, HasSubstr("through the proxy 127.0.0.1:" + std::to_string(c.ProxyPort)));
    EXPECT_THAT(log.All, HasSubstr("Active data connections cannot pass the proxy"));
    EXPECT_THAT(log.All, Not(HasSubstr("> PORT")));
    EXPECT_THAT(log.All, Not(HasSubstr(ProxyPassword)));
    if (!c.SocksLine.empty()) {
      const std::vector<std::string> lines = LogLines(socksLog);
      // The control connection, then the listing, download and upload.
      ASSERT_GE(lines.size(), 4u);
      EXPECT_EQ(lines[0], c.SocksLine);
      for (std::size_t i = 1; i < 4; ++i) EXPECT_THAT(lines[i], testing::StartsWith(c.SocksLine.substr(0, 7)));
    }
  }
}

// A proxy refusing its login fails the connect with an error that names the
// proxy, is neither a login error of the server (which would ask for the
// server's password again) nor a lost connection, and holds no password; so
// does a target the proxy cannot reach, and a proxy without a host.
TEST_F(VfsFtpProxyTest, RefusedProxyLoginsAndTargetsFailNamingTheProxyWithoutThePassword)
{
  const auto socks = StartSocksProxy(FLogs.File("socks.log"), ProxyUser, ProxyPassword);
  const std::string firewallLog = FLogs.File("firewall.log");
  const TTestServer firewall(std::vector<std::string>{FtpTestPython(), ProxyTestServerScript(), "firewall", "site",
                                                      "127.0.0.1:" + std::to_string(ServerPort()), ProxyUser,
                                                      ProxyPassword, firewallLog});
  TTestListeningProgram tinyproxy = StartTinyproxy(true);
  ASSERT_NE(socks->Port(), 0);
  ASSERT_NE(firewall.Port(), 0);
  struct TCase {
    const char* Name;
    TFtpProxyType Type;
    int Port;
    std::string Password;
    const char* Says;
  };
  std::vector<TCase> cases = {
      {"SOCKS 5", fptSocks5, socks->Port(), "wrong-Pw1", "refused the login of user \"gate\""},
      {"SOCKS 5 without a password", fptSocks5, socks->Port(), "", "asks for a login that was not given"},
      {"firewall", fptSite, firewall.Port(), "wrong-Pw1", "refused the login of user \"gate\""},
  };
  if (tinyproxy.Available()) {
    cases.push_back({"HTTP", fptHttpProxy, tinyproxy.Port(), "wrong-Pw1", "refused the login of user \"gate\""});
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SetProxy(c.Type, c.Port, ProxyUser, c.Password);
    TJobLogLines log;
    try {
      Open("127.0.0.1", ServerPort(), log);
      ADD_FAILURE() << "connected";
    } catch (const EVfsProxyError& E) {
      EXPECT_THAT(E.Message(), HasSubstr("127.0.0.1:" + std::to_string(c.Port)));
      EXPECT_THAT(E.Message(), HasSubstr(c.Says));
      EXPECT_THAT(E.Message(), Not(HasSubstr("wrong-Pw1")));
      TVfsIndy10FtpConnection connection(FResource, FProfile);
      EXPECT_FALSE(connection.IsDisconnectedError(E));
    }
    EXPECT_THAT(log.All, Not(HasSubstr("wrong-Pw1")));
    EXPECT_THAT(log.All, Not(HasSubstr(FtpTestPassword)));
  }
  // The firewall never passed the refused login on to the server.
  EXPECT_THAT(ReadTestFile(firewallLog), Not(HasSubstr("USER tester")));

  // A target the proxy cannot reach, and a proxy without a host.
  const auto open = StartSocksProxy(FLogs.File("open.log"));
  ASSERT_NE(open->Port(), 0);
  const TLoopbackPort closed(AF_INET, "127.0.0.1", false);
  SetProxy(fptSocks5, open->Port(), "", "");
  TJobLogLines log;
  EXPECT_THAT([&] { Open("127.0.0.1", closed.Port, log); },
              testing::ThrowsMessage<EVfsProxyError>(HasSubstr("The proxy 127.0.0.1:" + std::to_string(open->Port()) +
                                                               " refused the connection to 127.0.0.1:" +
                                                               std::to_string(closed.Port) + ": connection refused")));
  FProfile.Proxy().SetHost("");
  EXPECT_THAT([&] { Open("127.0.0.1", ServerPort(), log); },
              testing::ThrowsMessage<EVfsProxyError>(HasSubstr("no proxy host is set")));
}

// Each FTP proxy style sends its login sequence to the tests' firewall,
// which checks it command by command, logs into the server it was told and
// relays the session: listings and transfers then pass through it.
TEST_F(VfsFtpProxyTest, EachFirewallStyleLogsInWithItsOwnCommands)
{
  const std::string server = "127.0.0.1:" + std::to_string(ServerPort());
  const std::string password = FtpTestPassword;
  const std::vector<std::string> firewallLogin = {"USER gate", "PASS gate-Pw9"};
  struct TCase {
    TFtpProxyType Type;
    const char* Style;
    std::vector<std::string> Commands;
  };
  const auto withLogin = [&](std::vector<std::string> ACommands) {
    ACommands.insert(ACommands.begin(), firewallLogin.begin(), firewallLogin.end());
    return ACommands;
  };
  const std::vector<TCase> cases = {
      {fptTransparent, "transparent", withLogin({"USER tester", "PASS " + password})},
      {fptUserAtHost, "userathost", withLogin({"USER tester@" + server, "PASS " + password})},
      {fptSite, "site", withLogin({"SITE " + server, "USER tester", "PASS " + password})},
      {fptOpen, "open", withLogin({"OPEN " + server, "USER tester", "PASS " + password})},
      {fptUserAtHostProxyUser, "userathostproxyuser",
       {"USER tester@" + server + " gate", "PASS " + password, "ACCT gate-Pw9"}},
      {fptUserAtProxyUserAtHost, "useratproxyuserathost",
       {"USER tester@gate@" + server, "PASS " + password + "@gate-Pw9"}},
      {fptNovellBorderProxy, "novell", {"USER tester$" + server + "$gate", "PASS " + password + "$gate-Pw9"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Style);
    const std::string firewallLog = FLogs.File(std::string(c.Style) + ".log");
    const TTestServer firewall(std::vector<std::string>{FtpTestPython(), ProxyTestServerScript(), "firewall", c.Style,
                                                        server, ProxyUser, ProxyPassword, firewallLog});
    ASSERT_NE(firewall.Port(), 0);
    SetProxy(c.Type, firewall.Port(), ProxyUser, ProxyPassword);
    TJobLogLines log;
    // A transparent firewall is in the way to the server: the login's host
    // is where it listens. The others are told the server.
    const bool transparent = c.Type == fptTransparent;
    const auto connection = Open("127.0.0.1", transparent ? static_cast<std::uint16_t>(firewall.Port()) : ServerPort(), log);
    ListAndTransfer(*connection);
    connection->Disconnect();
    std::vector<std::string> received = LogLines(firewallLog);
    ASSERT_GE(received.size(), c.Commands.size());
    received.resize(c.Commands.size());
    EXPECT_EQ(received, c.Commands);
    // The traffic log masks both passwords and the account.
    EXPECT_THAT(log.All, Not(HasSubstr(ProxyPassword)));
    EXPECT_THAT(log.All, Not(HasSubstr(FtpTestPassword)));
    EXPECT_THAT(log.All, Not(HasSubstr("> HOST")));
  }
}

namespace {

constexpr const char* DualStackHost = "dualstack.duvessa.test";

// Whether the hosts file of the test answers for DualStackHost with both
// families (only in the child the test runs under nss_wrapper).
bool HostsFileServesBothFamilies()
{
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(DualStackHost, "21", &hints, &found) != 0) return false;
  bool v4 = false, v6 = false;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    v4 = v4 || a->ai_family == AF_INET;
    v6 = v6 || a->ai_family == AF_INET6;
  }
  freeaddrinfo(found);
  return v4 && v6;
}

}  // namespace

// A host name with ::1 first and 127.0.0.1 second: a server only on IPv4
// is reached (IPv6 refused goes on to IPv4), a port refused on both
// reports the refusal, and a cancel while IPv4 neither connects nor fails
// ends the connect. The test runs itself again with nss_wrapper's hosts file.
TEST(VfsFtpDualStack, AHostNameOfBothFamiliesFromTheHostsFile)
{
  if (!std::getenv("NSS_WRAPPER_HOSTS")) {
    const char* wrapper = "/usr/lib/x86_64-linux-gnu/libnss_wrapper.so";
    if (::access(wrapper, R_OK) != 0) GTEST_SKIP() << "libnss-wrapper is not installed";
    const TLoopbackPort v6(AF_INET6, "::1", true);
    if (v6.Port == 0) GTEST_SKIP() << "no IPv6 loopback here";
    TTestFolder folder;
    WriteTestFile(folder.File("hosts"), std::string("::1 ") + DualStackHost + "\n127.0.0.1 " + DualStackHost + "\n");
    const char* asan = std::getenv("ASAN_OPTIONS");
    // nss_wrapper's own locks confuse the thread sanitizer's mutex checks.
    const char* tsan = std::getenv("TSAN_OPTIONS");
    // The child runs this one test whole, whatever shard of the suite the parent is.
    const std::string command =
        std::string("env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_STATUS_FILE LD_PRELOAD=") +
        wrapper + " NSS_WRAPPER_HOSTS=" + folder.File("hosts") + " ASAN_OPTIONS='" +
        (asan ? std::string(asan) + ":" : std::string()) + "verify_asan_link_order=0' TSAN_OPTIONS='" +
        (tsan ? std::string(tsan) + " " : std::string()) + "report_mutex_bugs=0' /proc/" +
        std::to_string(::getpid()) + "/exe --gtest_filter=VfsFtpDualStack.* > " + folder.File("out") + " 2>&1";
    const int rc = std::system(command.c_str());
    const std::string out = ReadTestFile(folder.File("out"));
    EXPECT_EQ(rc, 0) << out;
    EXPECT_THAT(out, HasSubstr("[  PASSED  ] 1 test")) << out;
    EXPECT_THAT(out, Not(HasSubstr("SKIPPED"))) << out;
    return;
  }
  ASSERT_TRUE(HostsFileServesBothFamilies());
  if (!FtpTestHavePyftpdlib()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
  TTestFolder root;
  WriteTestFile(root.File("here.txt"), "here");
  const TTestServer server(
      std::vector<std::string>{FtpTestPython(), FtpTestServerScript(), "ftp", root.Path(), FtpTestUser, FtpTestPassword});
  ASSERT_NE(server.Port(), 0);
  TVfsFtpControl ftp;
  TJobLogLines log;
  ftp.SetLog(&log);
  ftp.SetTimeout(10000);
  ftp.Connect(DualStackHost, static_cast<std::uint16_t>(server.Port()));
  ftp.Login(FtpTestUser, FtpTestPassword);
  EXPECT_THAT(ftp.List(""), testing::Contains(testing::EndsWith(" here.txt")));
  ftp.Quit();

  const TLoopbackPort refused(AF_INET, "127.0.0.1", false);
  try {
    ftp.Connect(DualStackHost, refused.Port);
    ADD_FAILURE() << "connected";
  } catch (const EVfsFtpSocketError& E) {
    EXPECT_THAT(E.Message(), HasSubstr("connect:"));
  }

  const TSilentPort silent;
  const std::uint16_t silentPort = ntohs(reinterpret_cast<const sockaddr_in&>(silent.Address).sin_port);
  std::atomic<bool> done{false};
  std::thread canceller([&] {
    // Until the connect gave up: an Abort before it began is cleared by it.
    while (!done) {
      ftp.Abort();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  EXPECT_THROW(ftp.Connect(DualStackHost, silentPort), EVfsFtpSocketSignaled);
  done = true;
  canceller.join();
}
