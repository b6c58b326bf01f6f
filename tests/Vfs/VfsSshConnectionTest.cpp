// The SSH session layer against real servers on 127.0.0.1: sshd in inetd
// mode with the test's own host keys and config (key and agent logins, the
// host-key trust prompts), and an asyncssh server for passwords,
// keyboard-interactive rounds and an old key exchange. Logins go through the
// FTP resource's pool with a test connection that opens the SFTP subsystem
// and does no file operations. No log line or error holds a secret.
#include "DvJobs.h"
#include "DvLog.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "VfsFtpResourceTestSupport.h"
#include "VfsFtpTestSupport.h"
#include "VfsJobs.h"
#include "VfsSshConnection.h"
#include "VfsSshTestSupport.h"
#include "VfsKeyGen.h"
#include "VfsSshdTestSupport.h"
#include "VtFileAPI.h"
#include "VtScopeGuard.h"
#include "VtSshApi.h"

#include <gmock/gmock.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <thread>

using testing::HasSubstr;
using testing::Not;

// Outside an anonymous namespace: the fixture below holds one.
struct THostKeyAnswers {
  std::deque<TVfsSshHostKeyAnswer> Queue;
  std::vector<TVfsSshHostKeyPrompt> Unknown;
  std::vector<TVfsSshHostKeyPrompt> Changed;

  void Install()
  {
    const auto answer = [this](std::vector<TVfsSshHostKeyPrompt>& AShown) {
      return [this, &AShown](TComponent*, const TVfsSshHostKeyPrompt& APrompt, TVfsSshHostKeyDone ADone) {
        AShown.push_back(APrompt);
        TVfsSshHostKeyAnswer a;
        if (!Queue.empty()) {
          a = Queue.front();
          Queue.pop_front();
        }
        ADone(a);
      };
    };
    VfsSetSftpValidateKeyDialog(answer(Unknown));
    VfsSetSftpValidateChangedKeyDialog(answer(Changed));
  }
};

class VfsSshConnectionTest : public VfsFtpResourceTest {
protected:
  void SetUp() override
  {
    // The default key files and the agent are the test's own.
    FSavedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    VtForceDirs(Folder.File("home/.ssh"));
    ::setenv("HOME", Folder.File("home").c_str(), 1);
    ::unsetenv("SSH_AUTH_SOCK");
    Log->SetEnabled(true);
    Log->SetMaxSize(5000);
    Log->SetIncludes(TDvLogIncludes{liConnection, liWarning, liDebug});
    VfsSetSftpConnectionFactory(
        [](TVfsFtpResource& AResource) { return std::make_unique<TSshTestConnection>(AResource); });
    HostKeys.Install();
    VfsSetSftpPassphraseDialog([this](TComponent*, const std::string& APrompt, const std::string&,
                                      const TVfsGetPasswordModalDoneProc& ADone) {
      PassphrasePrompts.push_back(APrompt);
      ADone(Passphrase, !Passphrase.empty());
    });
    VfsSetFtpLoginDialog([this](TComponent*, const TVfsFtpLoginPrompt& APrompt, TVfsFtpLoginDone ADone) {
      LoginPrompts.push_back(APrompt.PromptType);
      ADone(TVfsFtpLoginAnswer{});
    });
  }
  void TearDown() override
  {
    VfsSetSftpConnectionFactory({});
    VfsSetSftpValidateKeyDialog({});
    VfsSetSftpValidateChangedKeyDialog({});
    VfsSetSftpPassphraseDialog({});
    VfsSetSftpKeyboardAuthDialog({});
    ::setenv("HOME", FSavedHome.c_str(), 1);
    ::unsetenv("SSH_AUTH_SOCK");
  }

  // An SFTP profile for 127.0.0.1:APort (a URL's, unnamed) with AKeyFile as
  // its key file.
  std::unique_ptr<TProfile> Profile(std::int32_t APort, const std::string& AUserAndPassword = {},
                                    const std::string& AKeyFile = {})
  {
    std::unique_ptr<TProfile> profile = CreateFtpProfileFromSpec(
        "sftp://" + (AUserAndPassword.empty() ? "" : AUserAndPassword + "@") + "127.0.0.1:" + std::to_string(APort) +
        "/");
    static_cast<TFtpProfile&>(*profile).Login().SetSSHPrivateKeyFile(AKeyFile);
    return profile;
  }

  // Logs in on a new root of AProfile through the pool; the job's status.
  TJobStatus Login(std::unique_ptr<TProfile> AProfile)
  {
    auto root = RootFor(std::move(AProfile));
    TJobContext context(&LogOwner);
    auto* job = context.MakeJob<TVfsResourceGetEntryJob>(root.get(), FtpOf(root.get()).GetFtpSpec(""));
    context.Run();
    context.WaitFor();
    Logged.clear();
    for (int i = 0; i < Log->Count(); ++i) Logged += Log->Messages(i) + "\n";
    Log->Clear();
    Error = job->ErrorMessage();
    AllText += Logged + Error + "\n";
    return job->Status();
  }

  TStringList& Trusted() { return FtpDefaultProfile->Global().TrustedKeys(); }
  std::string HostPort(std::int32_t APort) { return "127.0.0.1:" + std::to_string(APort); }

  THostKeyAnswers HostKeys;
  std::string Passphrase;
  std::vector<std::string> PassphrasePrompts;
  std::vector<TVfsFtpLoginPromptType> LoginPrompts;
  TComponent LogOwner{nullptr};
  TDvLog* Log = new TDvLog(&LogOwner);
  std::string Logged;
  std::string Error;
  // Every log line and error of the test.
  std::string AllText;

private:
  std::string FSavedHome;
};

// ---------------------------------------------------------------------------
// Texts and arithmetic

TEST(VfsSshTextsTest, HostsThrottlePausesAndHostKeyOrder)
{
  EXPECT_EQ(SshShownHost("files.example", 22), "files.example");
  EXPECT_EQ(SshShownHost("files.example", 2222), "files.example:2222");
  struct {
    std::int64_t Bytes, Last;
    std::int32_t Rate;
    std::int64_t Ms;
  } const pauses[] = {{81920, 0, 64, 10000}, {81920, 0, 0, 0}, {163840, 81920, 64, 10000}, {100, 200, 64, 0},
                      {1024, 0, 1, 8000}};
  for (const auto& p : pauses) EXPECT_EQ(SshThrottlePauseMs(p.Bytes, p.Last, p.Rate), p.Ms) << p.Bytes << " " << p.Rate;
  TVtStringList trusted;
  trusted.Add("other:22=ecdsa-sha2-nistp256 AAAA");
  trusted.Add("Host:2222=ssh-rsa AAAA");
  // Only the kinds trusted for host:port move to the front; nothing is
  // added to libssh's own list (no SHA-1 "ssh-rsa", no DSS).
  const std::string list = SshHostKeyAlgorithms(trusted, "host:2222");
  EXPECT_TRUE(list.starts_with("rsa-sha2-512,rsa-sha2-256,ssh-ed25519,ecdsa-sha2-nistp521")) << list;
  EXPECT_THAT(list + ",", Not(HasSubstr("ssh-rsa,")));
  EXPECT_THAT(list, Not(HasSubstr("ssh-dss")));
  trusted.Add("host:2222=ssh-dss AAAA");
  EXPECT_EQ(SshHostKeyAlgorithms(trusted, "host:2222"), list);
  EXPECT_EQ(SshAuthTypeToStr(128), "Public key agent");
  EXPECT_EQ(SshAuthTypeToStr(64), "Invalid (64)");
  EXPECT_EQ(SshErrorMessage(114), "No more authentication methods available");
  EXPECT_EQ(SshErrorMessage(42), "Unknown SSH error (42)");
}

TEST_F(VfsSshConnectionTest, ThrottlingPausesByTheTransfersDirectionAndACancelEndsAPause)
{
  auto root = RootFor(Profile(22));
  TFtpProfile& profile = FtpOf(root.get()).FtpProfile();
  profile.Transfer().SetDownloadThrottleKbps(64);
  profile.Transfer().SetUploadThrottleKbps(0);
  TSshTestConnection connection(FtpOf(root.get()));
  connection.Record = true;
  connection.BeginTransfer(tmDownload);
  connection.UpdateProgress(81920);
  connection.UpdateProgress(81920 + 8192);
  connection.BeginTransfer(tmUpload);
  connection.UpdateProgress(1 << 20);
  connection.EndTransfer();
  EXPECT_EQ(connection.Pauses, (std::vector<std::int64_t>{10000, 1000}));

  // A real pause of ten seconds ends at a cancel from another thread.
  connection.Record = false;
  connection.BeginTransfer(tmDownload);
  const auto start = std::chrono::steady_clock::now();
  std::thread canceller([&connection] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    connection.Abort();
  });
  EXPECT_THROW(connection.UpdateProgress(81920), EJobCancelled);
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(VfsSshConnectionTest, ADisconnectEndsAConnectToASilentListenerAtOnce)
{
  // A listener that never answers: the TCP connect succeeds, the server's
  // identification never comes.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  auto root = RootFor(Profile(ntohs(address.sin_port)));
  TSshTestConnection connection(FtpOf(root.get()));
  std::thread canceller([&connection] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    connection.Disconnect();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(connection.Connect(), EJobCancelled);
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1) + std::chrono::milliseconds(300));
  ::close(listener);
}

// ---------------------------------------------------------------------------
// sshd: keys and host-key trust

class VfsSshdTest : public VfsSshConnectionTest {
protected:
  void SetUp() override
  {
    if (!TSshdTestServer::Available()) GTEST_SKIP() << "openssh-server is not installed";
    VfsSshConnectionTest::SetUp();
    MakeKey(Folder.File("host_ed25519"), "ed25519");
    MakeKey(Folder.File("host_rsa"), "rsa");
    MakeKey(Folder.File("user"), "ed25519");
    WriteTestFile(Folder.File("authorized_keys"), ReadTestFile(Folder.File("user.pub")));
  }
};

TEST_F(VfsSshdTest, UnknownKeysAreAskedForAndTrustedOnlyWhenAcceptedWithTheBoxTicked)
{
  TSshdTestServer server({Folder.File("host_ed25519")}, Folder.File("authorized_keys"));
  ASSERT_NE(server.Port(), 0);
  const std::string fingerprint = "ED25519 " + KeygenFingerprint(Folder.File("host_ed25519.pub"));
  const std::string entry = HostPort(server.Port()) + "=" + PublicKeyText(Folder.File("host_ed25519.pub"));

  // Headless: no prompt to ask, so the key is refused, and the message
  // names the host and the fingerprint.
  VfsSetSftpValidateKeyDialog({});
  EXPECT_EQ(Login(Profile(server.Port(), "", Folder.File("user"))), jsError);
  EXPECT_THAT(Error, HasSubstr(HostPort(server.Port())));
  EXPECT_THAT(Error, HasSubstr(fingerprint));
  EXPECT_THAT(Logged, HasSubstr("Server key [" + fingerprint + "]"));
  HostKeys.Install();

  // Rejected: nothing changes.
  HostKeys.Queue = {{false, true}};
  EXPECT_EQ(Login(Profile(server.Port(), "", Folder.File("user"))), jsError);
  ASSERT_EQ(HostKeys.Unknown.size(), 1u);
  EXPECT_EQ(HostKeys.Unknown[0].Host, HostPort(server.Port()));
  EXPECT_EQ(HostKeys.Unknown[0].Fingerprint, fingerprint);
  EXPECT_FALSE(HostKeys.Unknown[0].AddToCache);
  EXPECT_EQ(Trusted().Count(), 0);
  EXPECT_FALSE(FtpDefaultProfile->Global().AddKeysToCache());

  // Accepted without adding: logged in, asked again next time.
  HostKeys.Queue = {{true, false}, {true, true}};
  EXPECT_EQ(Login(Profile(server.Port(), "", Folder.File("user"))), jsSuccess) << Logged << Error;
  EXPECT_THAT(Logged, HasSubstr("Public key authorization successful."));
  EXPECT_THAT(Logged, HasSubstr("Server software: SSH-2.0-OpenSSH"));
  EXPECT_EQ(Trusted().Count(), 0);
  // Accepted and added: one entry, and the choice is the next default.
  EXPECT_EQ(Login(Profile(server.Port(), "", Folder.File("user"))), jsSuccess) << Logged << Error;
  ASSERT_EQ(HostKeys.Unknown.size(), 3u);
  FtpDefaultProfile->Refresh();
  ASSERT_EQ(Trusted().Count(), 1);
  EXPECT_EQ(Trusted().Strings(0), entry);
  EXPECT_TRUE(FtpDefaultProfile->Global().AddKeysToCache());
  // Trusted now: no prompt.
  EXPECT_EQ(Login(Profile(server.Port(), "", Folder.File("user"))), jsSuccess) << Logged << Error;
  EXPECT_EQ(HostKeys.Unknown.size(), 3u);

  // Another key of the same kind for this host: the changed-key prompt, its
  // box off; refused changes nothing, replaced updates the entry.
  MakeKey(Folder.File("other_ed25519"), "ed25519");
  const std::string old = HostPort(server.Port()) + "=" + PublicKeyText(Folder.File("other_ed25519.pub"));
  Trusted().SetStrings(0, old);
  FtpDefaultProfile->Save();
  HostKeys.Queue = {{false, true}, {true, true}};
  EXPECT_EQ(Login(Profile(server.Port(), "", Folder.File("user"))), jsError);
  FtpDefaultProfile->Refresh();
  EXPECT_EQ(Trusted().Strings(0), old);
  EXPECT_EQ(Login(Profile(server.Port(), "", Folder.File("user"))), jsSuccess) << Logged << Error;
  ASSERT_EQ(HostKeys.Changed.size(), 2u);
  EXPECT_FALSE(HostKeys.Changed[0].AddToCache);
  EXPECT_EQ(HostKeys.Unknown.size(), 3u);
  FtpDefaultProfile->Refresh();
  ASSERT_EQ(Trusted().Count(), 1);
  EXPECT_EQ(Trusted().Strings(0), entry);
}

TEST_F(VfsSshdTest, TrustedKindsAreProposedFirstAndAnotherKindIsAnUnknownKey)
{
  // RSA trusted, Ed25519 offered too: RSA is negotiated, nobody is asked.
  {
    TSshdTestServer server({Folder.File("host_ed25519"), Folder.File("host_rsa")}, Folder.File("authorized_keys"));
    ASSERT_NE(server.Port(), 0);
    Trusted().Add(HostPort(server.Port()) + "=" + PublicKeyText(Folder.File("host_rsa.pub")));
    FtpDefaultProfile->Save();
    EXPECT_EQ(Login(Profile(server.Port(), "", Folder.File("user"))), jsSuccess) << Logged << Error;
    EXPECT_THAT(Logged, HasSubstr("Server key [RSA " + KeygenFingerprint(Folder.File("host_rsa.pub")) + "]"));
    EXPECT_TRUE(HostKeys.Unknown.empty());
    EXPECT_TRUE(HostKeys.Changed.empty());
  }
  // Ed25519 only: an unknown key, not a changed one; a second entry.
  TSshdTestServer server({Folder.File("host_ed25519")}, Folder.File("authorized_keys"));
  ASSERT_NE(server.Port(), 0);
  Trusted().Clear();
  Trusted().Add(HostPort(server.Port()) + "=" + PublicKeyText(Folder.File("host_rsa.pub")));
  FtpDefaultProfile->Save();
  HostKeys.Queue = {{true, true}};
  EXPECT_EQ(Login(Profile(server.Port(), "", Folder.File("user"))), jsSuccess) << Logged << Error;
  EXPECT_EQ(HostKeys.Unknown.size(), 1u);
  EXPECT_TRUE(HostKeys.Changed.empty());
  FtpDefaultProfile->Refresh();
  ASSERT_EQ(Trusted().Count(), 2);
  EXPECT_EQ(Trusted().Strings(1), HostPort(server.Port()) + "=" + PublicKeyText(Folder.File("host_ed25519.pub")));
}

// Pairs the generator made, each type with and without a passphrase, log
// in through the program's own SSH sessions.
TEST_F(VfsSshdTest, GeneratedKeyPairsLogIn)
{
  TSshdTestServer server({Folder.File("host_ed25519")}, Folder.File("authorized_keys"));
  ASSERT_NE(server.Port(), 0);
  Trusted().Add(HostPort(server.Port()) + "=" + PublicKeyText(Folder.File("host_ed25519.pub")));
  FtpDefaultProfile->Save();
  struct TCase {
    TVfsSshKeyType Type;
    const char* Size;
    std::string Passphrase;
  };
  const TCase cases[] = {{sktEdDSA, "Ed25519", ""},
                         {sktEdDSA, "Ed25519", "generated Phrase"},
                         {sktECDSA, "nistp384", "generated Phrase"},
                         {sktRSA, "3072", ""}};
  int n = 0;
  for (const auto& [type, size, passphrase] : cases) {
    SCOPED_TRACE(std::string(size) + " [" + passphrase + "]");
    const std::string key = Folder.File("generated" + std::to_string(n++));
    VfsGenerateSshKeyPair({type, size, "test", passphrase, key});
    WriteTestFile(Folder.File("authorized_keys"), ReadTestFile(key + ".pub"));
    Passphrase = passphrase;
    PassphrasePrompts.clear();
    EXPECT_EQ(Login(Profile(server.Port(), "", key)), jsSuccess) << Logged << Error;
    EXPECT_EQ(PassphrasePrompts.size(), passphrase.empty() ? 0u : 1u);
  }
}

TEST_F(VfsSshdTest, EncryptedKeysAreAskedForOnlyWhenNeededAndOncePerProcess)
{
  TSshdTestServer server({Folder.File("host_ed25519")}, Folder.File("authorized_keys"));
  ASSERT_NE(server.Port(), 0);
  Trusted().Add(HostPort(server.Port()) + "=" + PublicKeyText(Folder.File("host_ed25519.pub")));
  FtpDefaultProfile->Save();
  MakeKey(Folder.File("locked"), "ed25519", "pass-Phrase1");
  MakeKey(Folder.File("stranger"), "ed25519", "other-Phrase2");
  WriteTestFile(Folder.File("authorized_keys"),
                ReadTestFile(Folder.File("user.pub")) + ReadTestFile(Folder.File("locked.pub")));

  // With its .pub beside it: offered without asking, asked once when the
  // server accepts it, not again on the next connection.
  Passphrase = "pass-Phrase1";
  EXPECT_EQ(Login(Profile(server.Port(), "", Folder.File("locked"))), jsSuccess) << Logged << Error;
  EXPECT_EQ(PassphrasePrompts, (std::vector<std::string>{Folder.File("locked")}));
  EXPECT_EQ(Login(Profile(server.Port(), "", Folder.File("locked"))), jsSuccess) << Logged << Error;
  EXPECT_EQ(PassphrasePrompts.size(), 1u);

  // Not authorized: never asked; the next key logs in.
  PassphrasePrompts.clear();
  auto profile = Profile(server.Port(), "", Folder.File("stranger"));
  static_cast<TFtpProfile&>(*profile).Global().SetSSHPrivateKeyFile(Folder.File("user"));
  EXPECT_EQ(Login(std::move(profile)), jsSuccess) << Logged << Error;
  EXPECT_TRUE(PassphrasePrompts.empty());

  // Without a .pub: asked only once every other method failed.
  WriteTestFile(Folder.File("home/.ssh/id_ed25519"), ReadTestFile(Folder.File("locked")));
  ::chmod(Folder.File("home/.ssh/id_ed25519").c_str(), 0600);
  profile = Profile(server.Port(), "", Folder.File("stranger"));
  EXPECT_EQ(Login(std::move(profile)), jsSuccess) << Logged << Error;
  EXPECT_EQ(PassphrasePrompts, (std::vector<std::string>{Folder.File("home/.ssh/id_ed25519")}));
  EXPECT_LT(Logged.find("Public key authorization failed."), Logged.find("Public key authorization successful."));
  EXPECT_LT(Logged.find("Public key agent authorization failed."), Logged.find("Public key authorization successful."));
  EXPECT_THAT(AllText, Not(HasSubstr("Phrase")));
}

TEST_F(VfsSshdTest, AKeyInTheAgentLogsInAndTheBannerIsLoggedAsPlainText)
{
  WriteTestFile(Folder.File("banner"), "Welcome\x1b[2J here\n");
  TSshdTestServer server({Folder.File("host_ed25519")}, Folder.File("authorized_keys"),
                         "Banner " + Folder.File("banner") + "\n");
  ASSERT_NE(server.Port(), 0);
  Trusted().Add(HostPort(server.Port()) + "=" + PublicKeyText(Folder.File("host_ed25519.pub")));
  FtpDefaultProfile->Save();
  const std::string socket = Folder.File("agent.sock");
  const std::string started = Shell("ssh-agent -a " + socket);
  const std::size_t at = started.find("SSH_AGENT_PID=");
  ASSERT_NE(at, std::string::npos) << started;
  const int pid = std::atoi(started.c_str() + at + 14);
  const auto stop = VtOnScopeExit([pid] { ::kill(pid, SIGTERM); });
  ASSERT_FALSE(Shell("SSH_AUTH_SOCK=" + socket + " ssh-add -q " + Folder.File("user") + " 2>&1 && echo ok").empty());
  ::setenv("SSH_AUTH_SOCK", socket.c_str(), 1);
  EXPECT_EQ(Login(Profile(server.Port())), jsSuccess) << Logged << Error;
  EXPECT_THAT(Logged, HasSubstr("Public key agent authorization successful."));
  EXPECT_THAT(Logged, HasSubstr("Welcome\\x1B[2J here"));
  EXPECT_EQ(Logged.find('\x1b'), std::string::npos);
}

// ---------------------------------------------------------------------------
// asyncssh: passwords, keyboard-interactive, key exchange

class VfsSshAsyncTest : public VfsSshConnectionTest {
protected:
  void SetUp() override
  {
    if (!HaveAsyncssh()) GTEST_SKIP() << "python3-asyncssh is not installed";
    VfsSshConnectionTest::SetUp();
    HostKeys.Queue.assign(20, TVfsSshHostKeyAnswer{true, false});
  }

  std::unique_ptr<TTestServer> Serve(const std::string& AMode, const std::string& ASecret = {})
  {
    auto server = std::make_unique<TTestServer>(
        std::vector<std::string>{FtpTestPython(), VFS_SSH_TEST_SERVER, AMode, ASecret});
    EXPECT_NE(server->Port(), 0);
    return server;
  }
};

TEST_F(VfsSshAsyncTest, AStoredPasswordGoesFirstAndAWrongOneIsALoginError)
{
  const auto server = Serve("password", "pw-Secret9");
  EXPECT_EQ(Login(Profile(server->Port(), "tester:pw-Secret9")), jsSuccess) << Logged << Error;
  EXPECT_THAT(Logged, HasSubstr("Password authorization successful."));
  EXPECT_THAT(Logged, Not(HasSubstr("authorization failed")));
  EXPECT_TRUE(LoginPrompts.empty());

  // Refused: the resource's login dialog asks for another (cancelled here).
  EXPECT_NE(Login(Profile(server->Port(), "tester:wrong-Secret8")), jsSuccess);
  EXPECT_THAT(Logged, HasSubstr("Password authorization failed."));
  EXPECT_EQ(LoginPrompts, (std::vector<TVfsFtpLoginPromptType>{lptInvalidLogin}));

  // No password: asked for by the resource once nothing else is left.
  LoginPrompts.clear();
  EXPECT_EQ(Login(Profile(server->Port(), "tester")), jsCancelled);
  EXPECT_EQ(LoginPrompts, (std::vector<TVfsFtpLoginPromptType>{lptEnterPassword}));
  // A URL's password in the keyring serves once nothing else is left.
  LoginPrompts.clear();
  Keyed["sftp://tester@" + HostPort(server->Port())] = "pw-Secret9";
  EXPECT_EQ(Login(Profile(server->Port(), "tester")), jsSuccess) << Logged << Error;
  EXPECT_TRUE(LoginPrompts.empty());
  Keyed.clear();
  // A URL without a user name is never asked for a password.
  LoginPrompts.clear();
  EXPECT_NE(Login(Profile(server->Port())), jsSuccess);
  EXPECT_THAT(LoginPrompts, Not(testing::Contains(lptEnterPassword)));
  EXPECT_THAT(AllText, Not(HasSubstr("Secret")));
}

TEST_F(VfsSshAsyncTest, KeyboardInteractiveTakesTheStoredPasswordOnceThenAsks)
{
  std::vector<TVfsSshKeyboardPrompt> shown;
  VfsSetSftpKeyboardAuthDialog([&shown](TComponent*, const TVfsSshKeyboardPrompt& APrompt, TVfsSshKeyboardDone ADone) {
    shown.push_back(APrompt);
    ADone(true, {"42"});
  });
  const auto server = Serve("kbd-stored", "kb-Secret7");
  EXPECT_EQ(Login(Profile(server->Port(), "tester:kb-Secret7")), jsSuccess) << Logged << Error;
  EXPECT_THAT(Logged, HasSubstr("Trying stored password for keyboard-interactive authentication"));
  EXPECT_THAT(Logged, HasSubstr("Keyboard interactive authorization successful."));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Prompts, (std::vector<std::string>{"Code:"}));
  EXPECT_THAT(AllText, Not(HasSubstr("Secret")));
}

TEST_F(VfsSshAsyncTest, SeveralKeyboardPromptsReachTheDialogWithTheirEchoFlagsAndACancelRefuses)
{
  std::vector<TVfsSshKeyboardPrompt> shown;
  VfsSetSftpKeyboardAuthDialog([&shown](TComponent*, const TVfsSshKeyboardPrompt& APrompt, TVfsSshKeyboardDone ADone) {
    shown.push_back(APrompt);
    if (shown.size() == 1)
      ADone(true, {"a", "b", "c"});
    else
      ADone(false, {});
  });
  const auto server = Serve("kbd-three");
  EXPECT_EQ(Login(Profile(server->Port(), "tester")), jsSuccess) << Logged << Error;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Prompts, (std::vector<std::string>{"Name:", "PIN:", "Secret:"}));
  EXPECT_EQ(shown[0].Echo, (std::vector<bool>{true, false, false}));
  // The server's texts arrive with their control bytes escaped.
  EXPECT_EQ(shown[0].Name, "Login\\x07");
  EXPECT_EQ(shown[0].Instruction, "Three\\x1B[1m answers");
  EXPECT_NE(Login(Profile(server->Port(), "tester")), jsSuccess);
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_THAT(Logged, HasSubstr("Keyboard interactive authorization failed."));
}

TEST_F(VfsSshAsyncTest, AServerOfferingOnlyAnOldKeyExchangeIsRefused)
{
  const auto server = Serve("kex-group1");
  EXPECT_EQ(Login(Profile(server->Port(), "tester")), jsError);
  // libssh finds no common key exchange, or the server hangs up first.
  EXPECT_THAT(Logged, HasSubstr("Connection failed:"));
  EXPECT_TRUE(HostKeys.Unknown.empty());
}
