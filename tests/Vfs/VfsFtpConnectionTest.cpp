// The FTP connection interface's own algorithms (folder cache, VMS retry, the
// log lines of replies and commands), and the control connection against the
// tests' own servers on 127.0.0.1 (pyftpdlib, and a raw server for replies
// that break the rules).
#include "Dv/DvJobsTestSupport.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "VfsFtpTestSupport.h"
#include "VfsFtpControl.h"
#include "VfsFtpIndy10Connection.h"
#include "VfsFtpProfile.h"
#include "VfsFtpResourceImpl.h"
#include "VtFileAPI.h"
#include "VtScopeGuard.h"

#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <sstream>
#include <thread>

using testing::HasSubstr;
using testing::Not;

namespace {

// A connection whose server is a script of refusals: DoChangeDir records
// each folder sent and refuses those in Refused with their code.
class TScriptedFtpConnection final : public TVfsFtpStubConnection {
public:
  using TVfsFtpStubConnection::TVfsFtpStubConnection;

  // A folder is noted before the refusal check, so refused attempts and retries show up here too,
  // in the order they were sent.
  std::vector<std::string> Sent;
  std::vector<std::pair<std::string, std::int32_t>> Refused;
  // Counts how often the server was asked for the folder, which lets a test tell a remembered
  // answer from a fresh one.
  std::int32_t CurrentDirAsked = 0;

  // The script matches the folder text exactly: refusing "SUB" does not refuse "./SUB", so a retry
  // under another spelling can succeed unless it has an entry of its own.
  void DoChangeDir(const std::string& Dir) override
  {
    Sent.push_back(Dir);
    for (const auto& [dir, code] : Refused)
      if (dir == Dir) throw EVfsFtpReplyError(code, "refused");
  }
  // The answer stays "/home" whatever folder was entered before. A test that gets "/home"
  // therefore knows the value was asked for and not taken from an earlier ChangeDir.
  std::string DoGetCurrentDir() override
  {
    ++CurrentDirAsked;
    return "/home";
  }
};

// pyftpdlib serves FTPS through pyOpenSSL.
bool HavePyOpenSSL()
{
  // The static keeps the answer, so the Python process is started once per test run. The import's
  // output is discarded and only the exit status counts: 0 means the module loaded.
  static const bool have = std::system((FtpTestPython() + " -c 'import OpenSSL' >/dev/null 2>&1").c_str()) == 0;
  return have;
}

}  // namespace

namespace {

constexpr const char* User = FtpTestUser;
constexpr const char* Password = FtpTestPassword;

}  // namespace

// One pyftpdlib server over a fresh folder per test, logged in.
class TVfsFtpControlTest : public testing::Test {
protected:
  // No server is started here, since the tests need different server options. Each body calls
  // Start, or StartServer when it wants to connect by itself.
  void SetUp() override
  {
    if (!FtpTestHavePyftpdlib()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
  }

  // Order matters: the log is attached before Connect so that the greeting and any TLS commands
  // are recorded, and the TLS options are set before Connect because the explicit and implicit
  // modes are both negotiated inside it.
  void Start(const std::vector<std::string>& Options = {}, TVfsFtpTlsOptions Tls = {})
  {
    StartServer(Options);
    FFtp.SetLog(&FLog);
    FFtp.SetTimeout(10000);
    FFtp.SetTls(std::move(Tls));
    FFtp.Connect("127.0.0.1", static_cast<std::uint16_t>(FServer->Port()));
    FFtp.Login(User, Password);
  }

  // Options follow the fixed arguments, so the script sees the mode, the root folder, the user and
  // the password first. Calling this again replaces FServer, which the certificate test does for
  // each of its cases; the port then has to be read anew.
  void StartServer(const std::vector<std::string>& Options)
  {
    std::vector<std::string> argv = {FtpTestPython(), FtpTestServerScript(), "ftp", FRoot.Path(), User, Password};
    argv.insert(argv.end(), Options.begin(), Options.end());
    FServer = std::make_unique<TTestServer>(argv);
    ASSERT_NE(FServer->Port(), 0);
  }

  // Returns just the bytes from Offset on, not the whole file: offset 123456 of a 300000 byte file
  // gives 176544 bytes. The string is built from pointer and length, so zero bytes in the data do
  // not cut it short.
  std::string Download(const std::string& Name, std::int64_t Offset = 0)
  {
    TMemoryStream out;
    FFtp.SetTransferType(false);
    FFtp.Retrieve(Name, out, Offset);
    return std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.GetSize()));
  }

  // Data is the complete file even when resuming. The stream is moved to Offset first, so with
  // 300000 bytes and an offset of 200000 the last 100000 are left to send.
  void Upload(const std::string& Name, const std::string& Data, std::int64_t Offset = 0)
  {
    const std::string local = FLocal.File("upload");
    WriteTestFile(local, Data);
    TVtFileStream in(local, fmOpenRead);
    in.Seek(Offset, soBeginning);
    FFtp.SetTransferType(false);
    FFtp.Store(Name, in, Offset);
  }

  // Members are destroyed in reverse order: FFtp goes first, while the log it holds by pointer
  // still exists, then the server, and the folder it serves last. Keep that in mind when adding or
  // moving a member.
  TTestFolder FRoot;
  TTestFolder FLocal;
  std::unique_ptr<TTestServer> FServer;
  TRecordingLog FLog;
  TVfsFtpControl FFtp;
};

// ---------------------------------------------------------------------------
// The interface's base algorithms

TEST(VfsFtpConnection, ChangeDirCachesAbsoluteFoldersAndRetriesRelativeOnesOnVMS)
{
  struct TCase {
    const char* Name;
    TVfsFtpSystemType System;
    std::vector<std::string> Dirs;
    std::vector<std::pair<std::string, std::int32_t>> Refused;
    // The folders expected on the wire, retries included; a folder answered from the cache is
    // missing here.
    std::vector<std::string> Sent;
    bool Raises;
    // Empty means that the folder is unknown after the calls, as it is after a relative change. It
    // is compared just for the cases that do not raise.
    std::string CurrentDir;
  };
  // In the first row the second "/pub" equals the remembered folder, so one command goes out for
  // two calls. On VMS a relative "SUB" refused with 550 is sent again as "./SUB". A different
  // code, a different system or an absolute name ends in the exception after one attempt;
  // "DKA0:[A]" counts as absolute although it has no leading slash.
  const std::vector<TCase> cases = {
      {"same absolute folder twice", stUnix, {"/pub", "/pub"}, {}, {"/pub"}, false, "/pub"},
      {"another absolute folder", stUnix, {"/pub", "/tmp"}, {}, {"/pub", "/tmp"}, false, "/tmp"},
      {"relative folders always go", stUnix, {"sub", "sub"}, {}, {"sub", "sub"}, false, ""},
      {"VMS relative 550 is retried", stVMS, {"SUB"}, {{"SUB", 550}}, {"SUB", "./SUB"}, false, ""},
      {"VMS retry refused too", stVMS, {"SUB"}, {{"SUB", 550}, {"./SUB", 550}}, {"SUB", "./SUB"}, true, ""},
      {"VMS other code is not retried", stVMS, {"SUB"}, {{"SUB", 553}}, {"SUB"}, true, ""},
      {"Unix 550 is not retried", stUnix, {"sub"}, {{"sub", 550}}, {"sub"}, true, ""},
      {"VMS absolute 550 is not retried", stVMS, {"DKA0:[A]"}, {{"DKA0:[A]", 550}}, {"DKA0:[A]"}, true, ""},
  };
  TJobResource resource;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh connection per case, because both the remembered folder and the list of sent folders
    // carry over between calls.
    TScriptedFtpConnection connection(resource, c.System);
    connection.Refused = c.Refused;
    bool raised = false;
    for (const std::string& dir : c.Dirs) {
      // The exception is caught per folder, so a refusal does not keep the remaining folders of
      // the case from being tried.
      try {
        connection.ChangeDir(dir);
      } catch (const EVfsFtpReplyError&) {
        raised = true;
      }
    }
    EXPECT_EQ(connection.Sent, c.Sent);
    EXPECT_EQ(raised, c.Raises);
    if (!c.Raises) {
      EXPECT_EQ(connection.CurrentDir, c.CurrentDir);
    }
  }
}

TEST(VfsFtpConnection, ConnectForgetsTheFolderAndAnUnknownFolderIsAskedOnce)
{
  TJobResource resource;
  TScriptedFtpConnection connection(resource, stUnix);
  connection.ChangeDir("/pub");
  // ChangeDir to an absolute folder already settles the answer, hence the zero count on the next
  // line.
  EXPECT_EQ(connection.GetCurrentDir(), "/pub");
  EXPECT_EQ(connection.CurrentDirAsked, 0);
  // A new session starts in a folder of the server's choosing, so the remembered "/pub" must not
  // survive Connect. If it did, the next lines would still report "/pub".
  connection.Connect();
  EXPECT_FALSE(connection.Connecting);
  EXPECT_EQ(connection.GetCurrentDir(), "/home");
  // The second call has to come from the cache: two calls, one question to the server.
  EXPECT_EQ(connection.GetCurrentDir(), "/home");
  EXPECT_EQ(connection.CurrentDirAsked, 1);
  // A relative change makes the absolute folder unknown again, so the next GetCurrentDir has to
  // ask and the count rises to 2.
  connection.ChangeDir("rel");
  EXPECT_EQ(connection.GetCurrentDir(), "/home");
  EXPECT_EQ(connection.CurrentDirAsked, 2);
  // No job is active, so logging does nothing and raises nothing.
  connection.LogReceived("200 ok");
}

TEST(VfsFtpConnection, LinksThatCanBeEnteredAreFolders)
{
  TJobResource resource;
  TScriptedFtpConnection connection(resource, stUnix);
  // Whether a link is a folder is found out by trying to enter it. "dir-link" is not in the
  // script, so entering works and it is a folder; the refusal of "file-link" makes it a file and
  // must not escape as an exception.
  connection.Refused = {{"file-link", 550}};
  EXPECT_EQ(connection.ResolveLink("/pub", "dir-link"), etDir);
  EXPECT_EQ(connection.ResolveLink("/pub", "file-link"), etFile);
  // The scripted class overrides neither operation, so the inherited versions answer, and they
  // must report that the operation is unsupported instead of quietly doing nothing.
  EXPECT_THROW(connection.SetUnixOwner("x", 1, 2), EUnsupportedResourceOp);
  EXPECT_THROW(connection.CreateSymlink("x", "y"), EUnsupportedResourceOp);
}

TEST(VfsFtpConnection, RepliesAndCommandsBecomeTheirLogLines)
{
  using TLines = std::vector<std::string>;
  // The first line gets the six characters of "Recv> ", and later lines get six spaces in their
  // place. A feature line that has one space of its own therefore ends up with seven. White space
  // at the end of the reply is dropped, at the start it is kept, and a reply of nothing but white
  // space gives no lines.
  const std::vector<std::pair<std::string, TLines>> replies = {
      {"230 Login successful.\r\n", {"Recv> 230 Login successful."}},
      {"211-Features:\r\n MDTM\r\n211 End\r\n", {"Recv> 211-Features:", "       MDTM", "      211 End"}},
      {"220-a\n220 b", {"Recv> 220-a", "      220 b"}},
      {"  200 leading stays \t\r\n", {"Recv>   200 leading stays"}},
      {" \r\n\t", {}},
  };
  for (const auto& [text, lines] : replies) EXPECT_EQ(TVfsFtpConnection::ReceivedLogLines(text), lines) << text;

  // The mask has a fixed width of eight asterisks and appears even when PASS has no argument, so
  // the log gives away neither the length of a password nor whether there was one. Other commands
  // just lose the white space at their end.
  const std::vector<std::pair<std::string, std::string>> commands = {
      {"PASS s3cret", "Sent> PASS ********"},
      {"PASS", "Sent> PASS ********"},
      {"ACCT billing-42", "Sent> ACCT ********"},
      {"USER bob \r\n", "Sent> USER bob"},
      {"pass lower", "Sent> pass lower"},
  };
  for (const auto& [command, line] : commands) EXPECT_EQ(TVfsFtpIndy10Logger::SentLogLine(command), line);
}

// ---------------------------------------------------------------------------
// The control connection against real servers

TEST_F(TVfsFtpControlTest, LogsInLearnsTheServerAndMovesBetweenFolders)
{
  Start();
  EXPECT_EQ(FFtp.Greeting().Code, 220);
  // HasFeature answers from what this call read, so it has to come first.
  FFtp.ReadFeatures();
  EXPECT_TRUE(FFtp.HasFeature("MLST"));
  // Feature names are compared without regard to case but as whole names: "size" is found, while
  // "MLS" is not, although MLST begins with it.
  EXPECT_TRUE(FFtp.HasFeature("size"));
  EXPECT_TRUE(FFtp.HasFeature("MDTM"));
  EXPECT_FALSE(FFtp.HasFeature("MLS"));
  EXPECT_THAT(FFtp.System(), HasSubstr("UNIX"));
  EXPECT_EQ(FFtp.RetrieveCurrentDir(), "/");
  // The folder is made on disk, past the FTP server. In an FTP reply a quote inside a quoted path
  // is doubled, so RetrieveCurrentDir must undo the doubling to give back the name as it is on
  // disk.
  VtForceDirs(FRoot.File("a \"quoted\" dir"));
  FFtp.ChangeDir("a \"quoted\" dir");
  EXPECT_EQ(FFtp.RetrieveCurrentDir(), "/a \"quoted\" dir");
  // This call proves that an exception is raised, and the one after it looks at the code. Without
  // this line the try block would pass silently if nothing were thrown.
  EXPECT_THROW(FFtp.ChangeDir("/missing"), EVfsFtpReplyError);
  try {
    FFtp.ChangeDir("/missing");
  } catch (const EVfsFtpReplyError& E) {
    EXPECT_EQ(E.Code, 550);
  }
  // The password went out, but the log the logger masks receives it only as
  // the command; no reply echoes it.
  EXPECT_THAT(FLog.All, HasSubstr("S:PASS " + std::string(Password)));
  EXPECT_THAT(FLog.All, Not(HasSubstr("R:" + std::string(Password))));
  // Quit must leave the control disconnected, not merely send the command.
  FFtp.Quit();
  EXPECT_FALSE(FFtp.Connected());
}

TEST_F(TVfsFtpControlTest, AWrongPasswordIsALoginErrorWithoutThePassword)
{
  Start();
  // FFtp is already logged in by Start, so the refused login is tried on a second control
  // connection with its own state.
  TVfsFtpControl other;
  other.SetTimeout(10000);
  other.Connect("127.0.0.1", static_cast<std::uint16_t>(FServer->Port()));
  try {
    other.Login(User, "wrong-Secret-77");
    // FAIL returns from the test, so a login that unexpectedly succeeds does not go on to the
    // retry below.
    FAIL() << "the login went through";
  } catch (const EVfsFtpLoginError& E) {
    EXPECT_THAT(E.Message(), Not(HasSubstr("wrong-Secret-77")));
  }
  // A second attempt on the same connection with the right password works.
  other.Login(User, Password);
  // Asking for the folder shows that the session really is logged in and that replies still match
  // their commands after the refusal.
  EXPECT_EQ(other.RetrieveCurrentDir(), "/");
}

TEST_F(TVfsFtpControlTest, FilesGoDownAndUpWholeAndResumeFromAnOffset)
{
  Start();
  // The sizes cover an empty file, a single byte, and one byte more than 1 MiB, where the last
  // piece of a transfer in power-of-two blocks is a lone byte that is easily lost.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1024 * 1024 + 1}}) {
    SCOPED_TRACE(size);
    const std::string bytes = FtpTestBytes(size);
    WriteTestFile(FRoot.File("down.bin"), bytes);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing a megabyte of binary data, as
    // EXPECT_EQ would.
    EXPECT_TRUE(Download("down.bin") == bytes);
    Upload("up.bin", bytes);
    EXPECT_TRUE(ReadTestFile(FRoot.File("up.bin")) == bytes);
    EXPECT_EQ(FFtp.Size("up.bin"), static_cast<std::int64_t>(size));
  }
  const std::string bytes = FtpTestBytes(300000);
  WriteTestFile(FRoot.File("resume.bin"), bytes);
  // The helper's result starts at the offset, so it is compared with the tail of the file and not
  // with the whole.
  EXPECT_TRUE(Download("resume.bin", 123456) == bytes.substr(123456));
  // An upload cut short goes on from where the server's copy ends.
  WriteTestFile(FRoot.File("partial.bin"), bytes.substr(0, 200000));
  // The server's file already holds the first 200000 bytes. If the offset were ignored on either
  // side, the result would have the wrong length or the wrong contents.
  Upload("partial.bin", bytes, 200000);
  EXPECT_TRUE(ReadTestFile(FRoot.File("partial.bin")) == bytes);
  // A missing file is an ordinary answer for Size, reported as -1, whereas a download of it raises
  // the server's refusal.
  EXPECT_EQ(FFtp.Size("missing.bin"), -1);
  EXPECT_THROW(Download("missing.bin"), EVfsFtpReplyError);
  // The connection still serves after the refusal.
  EXPECT_TRUE(Download("resume.bin") == bytes);
}

TEST_F(TVfsFtpControlTest, ListingsAreRawLinesAndTimesAreTheFiles)
{
  Start();
  WriteTestFile(FRoot.File("one.txt"), "1");
  VtForceDirs(FRoot.File("sub"));
  // The same moment as the time stamp set on the file below, written as a TDateTime in UTC.
  const TDateTime when = EncodeDate(2021, 3, 4) + EncodeTime(5, 6, 7, 0);
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = 1614834367;  // 2021-03-04 05:06:07 UTC
  times[0].tv_nsec = times[1].tv_nsec = 0;
  // Sets the access and modification times directly on disk, so the expected time does not depend
  // on when the test runs.
  ASSERT_EQ(utimensat(AT_FDCWD, FRoot.File("one.txt").c_str(), times, 0), 0);
  const std::vector<std::string> list = FFtp.List("-a");
  EXPECT_THAT(list, testing::Contains(testing::EndsWith(" one.txt")));
  EXPECT_THAT(list, testing::Contains(testing::StartsWith("d")));
  // A listing leaves the connection in ASCII mode. Code that moves binary data afterwards has to
  // call SetTransferType(false) again, as the Download and Upload helpers do.
  EXPECT_TRUE(FFtp.AsciiMode());
  const std::vector<std::string> mlsd = FFtp.MLSD();
  // MLSD gives times in UTC, so the digits match the stamp whatever the time zone of the machine.
  EXPECT_THAT(mlsd, testing::Contains(testing::AllOf(HasSubstr("type=file"), HasSubstr("size=1;"),
                                                     HasSubstr("modify=20210304050607"), testing::EndsWith(" one.txt"))));
  EXPECT_THAT(mlsd, testing::Contains(testing::AllOf(HasSubstr("type=dir"), testing::EndsWith(" sub"))));
  // ModificationTime returns UTC without converting to local time; a conversion would shift the
  // value on machines in another zone.
  EXPECT_DOUBLE_EQ(FFtp.ModificationTime("one.txt"), when);
  EXPECT_THROW(FFtp.ModificationTime("none.txt"), EVfsFtpReplyError);
}

TEST_F(TVfsFtpControlTest, NamesWithLineBreaksOrNulAreRefusedBeforeSending)
{
  Start();
  // Taken after the login. Comparing the whole log with it at the end proves that no command went
  // out at all, including those that prepare a transfer.
  const std::string before = FLog.All;
  // FTP commands end at a line break, so a server would read "a\r\nDELE x" as two commands. The
  // name with the zero byte is built with its length, because a plain literal would stop at the
  // zero and leave just "a".
  for (const std::string& name : {std::string("a\r\nDELE x"), std::string("a\nb"), std::string("a\rb"),
                                  std::string("a\0b", 3)}) {
    EXPECT_THROW(FFtp.SendCmd("SIZE " + name), EVfsFtpUnsafeArgument);
    TMemoryStream out;
    EXPECT_THROW(FFtp.Retrieve(name, out, 0), EVfsFtpUnsafeArgument);
    EXPECT_THROW(FFtp.ChangeDir(name), EVfsFtpUnsafeArgument);
  }
  EXPECT_EQ(FLog.All, before);
  // The session must still be usable and in step after the refusals, since nothing was sent for
  // the server to answer.
  EXPECT_EQ(FFtp.RetrieveCurrentDir(), "/");
}

TEST_F(TVfsFtpControlTest, APassiveReplyNamingAnotherHostStillConnectsToThePeer)
{
  // 127.0.0.2 is also this machine: a listener there on the port the server
  // opens would be reached if the named address were used.
  Start({"--masquerade", "127.0.0.2"});
  WriteTestFile(FRoot.File("f"), "payload");
  EXPECT_EQ(Download("f"), "payload");
  // Confirms that the server really named the other host; without that the download would prove
  // nothing.
  EXPECT_THAT(FLog.All, HasSubstr("(127,0,0,2,"));
}

TEST_F(TVfsFtpControlTest, ActiveDataConnectionsRotateThroughTheSharedPortRange)
{
  Start();
  const std::string bytes = FtpTestBytes(300000);
  WriteTestFile(FRoot.File("f"), bytes);
  FFtp.SetPassive(false);
  // Ports below the ephemeral range, so no outgoing connection holds one;
  // a base of this process's own, so parallel runs do not meet.
  const std::int32_t base = 20000 + static_cast<std::int32_t>(getpid() % 3000) * 3;
  // Holds the last port used outside the control, so several connections can rotate through one
  // range. It is passed by pointer and has to stay alive while transfers may use it.
  TVfsFtpDataPortRange range;
  FFtp.SetActivePortRange(base, base + 2, &range);
  // Three downloads take the three ports in turn, and the upload after them has to wrap around to
  // the first.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Download("f") == bytes) << i;
  Upload("up", bytes);
  EXPECT_TRUE(ReadTestFile(FRoot.File("up")) == bytes);
  std::vector<std::string> ports;
  // Collects the arguments of the PORT commands from the traffic log. The 7 skips "S:PORT ", and
  // the text runs up to the line break.
  for (std::size_t at = FLog.All.find("S:PORT "); at != std::string::npos; at = FLog.All.find("S:PORT ", at + 1))
    ports.push_back(FLog.All.substr(at + 7, FLog.All.find('\n', at) - at - 7));
  // PORT writes the address and the port as decimal bytes, the high byte of the port first: 20000
  // becomes "78,32", as 78 * 256 + 32 = 20000.
  const auto portText = [](std::int32_t Port) {
    return "127,0,0,1," + std::to_string(Port >> 8) + "," + std::to_string(Port & 0xFF);
  };
  EXPECT_EQ(ports, (std::vector<std::string>{portText(base), portText(base + 1), portText(base + 2), portText(base)}));
  EXPECT_EQ(range.LastDataPort, base);
  // Setting a reversed range raises nothing; the error comes with the next active transfer, and
  // its text names both limits in the order given.
  FFtp.SetActivePortRange(23843, 23841, &range);
  EXPECT_THAT([&] { Download("f"); },
              testing::ThrowsMessage<EVfsFtpSocketError>(testing::StrEq("Invalid Port Range (23843 - 23841)")));
  FFtp.SetPassive(true);
  // The failure was local, so the same session has to serve again once it is back in passive mode.
  EXPECT_TRUE(Download("f") == bytes);
}

namespace {

int FamilyOf(int AFd)
{
  // sockaddr_storage has room for the addresses of both families. It starts zeroed, so if
  // getsockname failed the result would be 0, which is neither AF_INET nor AF_INET6.
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  getsockname(AFd, reinterpret_cast<sockaddr*>(&address), &length);
  return address.ss_family;
}

}  // namespace

// Both families of a host: the first's refusal moves on to the other at
// once, a first family that does not answer lets the other in after its
// head start, both refused report the first's error, and a cancel ends the
// connect.
TEST(VfsFtpControl, DualStackConnectsTryTheOtherFamilyAndCancelEndsThem)
{
  // The last argument decides whether something answers on the port: false gives an address that
  // refuses a connection, true one that accepts it.
  const TLoopbackPort v6Refusing(AF_INET6, "::1", false);
  const TLoopbackPort v4Refusing(AF_INET, "127.0.0.1", false);
  const TLoopbackPort v4(AF_INET, "127.0.0.1", true);
  const TLoopbackPort v6(AF_INET6, "::1", true);
  // IPv6 may be switched off on the machine. Port 0 shows that the address could not be used, and
  // the cases below need both families.
  if (v6.Port == 0) GTEST_SKIP() << "no IPv6 loopback here";
  // Unlike a refusing port, this one gives no answer at all, so a connect to it stays pending
  // until something else ends it.
  const TSilentPort silentPort;
  const sockaddr_storage silent = silentPort.Address;
  TVfsFtpControl ftp;
  ftp.SetTimeout(10000);
  int fd = ftp.ConnectDualStack({v6Refusing.Address(), v4.Address()});
  EXPECT_EQ(FamilyOf(fd), AF_INET);
  // ConnectDualStack hands its caller an open descriptor that the control does not close, so the
  // test closes it after looking at the family.
  close(fd);
  // With a silent first address there is no error to react to; the second family has to be started
  // by time alone and win while the first is still pending.
  fd = ftp.ConnectDualStack({silent, v6.Address()});
  EXPECT_EQ(FamilyOf(fd), AF_INET6);
  close(fd);
  try {
    ftp.ConnectDualStack({v4Refusing.Address(), v6Refusing.Address()});
    ADD_FAILURE() << "connected";
  } catch (const EVfsFtpSocketError& E) {
    EXPECT_THAT(E.Message(), HasSubstr("connect:"));
  }
  // The thread may run before the connect has begun or while it waits. The expectation has to hold
  // in both orders, so an Abort that comes early must still end the connect that follows.
  std::thread canceller([&ftp] { ftp.Abort(); });
  EXPECT_THROW(ftp.ConnectDualStack({silent}), EVfsFtpSocketSignaled);
  // A thread must be joined before it is destroyed, and the control it uses has to outlive it.
  canceller.join();
}

TEST(VfsFtpControl, AnActiveDataConnectionFromAnotherHostIsTurnedAway)
{
  if (!FtpTestHavePyftpdlib()) GTEST_SKIP() << "python3 is needed";
  TTestServer server({FtpTestPython(), FtpTestServerScript(), "odd", "active"});
  ASSERT_NE(server.Port(), 0);
  TRecordingLog log;
  TVfsFtpControl ftp;
  ftp.SetLog(&log);
  ftp.SetTimeout(10000);
  ftp.Connect("127.0.0.1", static_cast<std::uint16_t>(server.Port()));
  ftp.Login("anyone", "pw");
  // In active mode the control listens and the server connects to it, which is what gives another
  // host the chance to connect first.
  ftp.SetPassive(false);
  TMemoryStream out;
  // One stranger must not end the transfer: its connection is dropped and the listener goes on
  // waiting for the real server, whose data then arrives whole.
  ftp.Retrieve("x", out, 0);
  EXPECT_EQ(std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.GetSize())), "server data");
  EXPECT_THAT(log.All, HasSubstr("A data connection from another host was refused."));
}

TEST(VfsFtpControl, CompressedTransfersDeflateWhatIsSentAndInflateWhatComes)
{
  if (!FtpTestHavePyftpdlib()) GTEST_SKIP() << "python3 is needed";
  TTestFolder folder;
  // The server writes one line per upload to this file: the name, the bytes that came over the
  // wire and the bytes it kept.
  const std::string log = folder.File("stored.log");
  TTestServer server({FtpTestPython(), FtpTestServerScript(), "odd", "modez", log});
  ASSERT_NE(server.Port(), 0);
  TRecordingLog traffic;
  TVfsFtpControl ftp;
  ftp.SetLog(&traffic);
  ftp.SetTimeout(10000);
  ftp.Connect("127.0.0.1", static_cast<std::uint16_t>(server.Port()));
  ftp.Login("anyone", "pw");
  ftp.ReadFeatures();
  std::string text;
  // The text repeats after 100 lines, so it deflates very well. It comes to 1236000 bytes, an
  // average of 30.9 per line.
  for (int i = 0; i < 40000; ++i) text += "line " + std::to_string(i % 100) + " of a compressible file\n";
  // Compression is switched on first and off second, so the second round also shows that the
  // control returns to MODE S on the same session.
  for (const bool compress : {true, false}) {
    SCOPED_TRACE(compress);
    ftp.SetCompress(compress);
    const std::string name = compress ? "z.txt" : "s.txt";
    WriteTestFile(folder.File("up"), text);
    {
      TVtFileStream in(folder.File("up"), fmOpenRead);
      ftp.Store(name, in, 0);
    }
    // Compressing tells what the transfer really used, not just what was asked for with
    // SetCompress.
    EXPECT_EQ(ftp.Compressing(), compress);
    TMemoryStream out;
    ftp.Retrieve(name, out, 0);
    EXPECT_TRUE(std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.GetSize())) == text);
  }
  // Listings travel over data connections as well, so they too must be inflated before they are
  // split into lines.
  ftp.SetCompress(true);
  EXPECT_THAT(ftp.List(""), testing::ElementsAre("z.txt", "s.txt"));
  // What went over the wire: deflated in MODE Z, whole in MODE S.
  std::istringstream lines(ReadTestFile(log));
  // The lines stand in the order of the uploads: the compressed one first, the plain one second.
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  std::istringstream z(first), s(second);
  std::string name;
  std::size_t sent = 0, kept = 0;
  z >> name >> sent >> kept;
  EXPECT_EQ(kept, text.size());
  // At least a tenfold saving is expected: fewer than 123600 bytes for the 1236000 of the text.
  // Data sent unchanged under MODE Z would fail here.
  EXPECT_LT(sent * 10, text.size());
  s >> name >> sent >> kept;
  EXPECT_EQ(sent, text.size());
  EXPECT_THAT(traffic.All, HasSubstr("S:MODE Z"));
  EXPECT_THAT(traffic.All, HasSubstr("S:MODE S"));
}

TEST_F(TVfsFtpControlTest, AbortEndsATransferAtOnceAndTheServerTakesANewConnection)
{
  // The slowed server keeps the transfer running long enough for the cancel to land in the middle
  // of it.
  Start({"--slow"});
  WriteTestFile(FRoot.File("big.bin"), FtpTestBytes(4 * 1024 * 1024));
  TMemoryStream out;
  // Set by the progress callback on this thread and read by the canceller, so it has to be atomic.
  // It makes the cancel wait until the transfer is really under way.
  std::atomic<bool> started{false};
  std::chrono::steady_clock::time_point aborted;
  std::thread canceller([&] {
    while (!started) std::this_thread::yield();
    aborted = std::chrono::steady_clock::now();
    FFtp.Abort();
  });
  FFtp.SetTransferType(false);
  EXPECT_THROW(FFtp.Retrieve("big.bin", out, 0, [&](std::int64_t) { started = true; }), EVfsFtpSocketSignaled);
  const auto ended = std::chrono::steady_clock::now();
  canceller.join();  // before the abort time is read
  // The socket timeout is 10 seconds. Ending within one second shows that Abort wakes the waiting
  // transfer and does not leave it to run into the timeout.
  EXPECT_LT(ended - aborted, std::chrono::seconds(1));
  EXPECT_LT(out.GetSize(), 4 * 1024 * 1024);
  // After a cancel the connection is given up; a new one logs in.
  FFtp.ClearSignal();
  // The signal has been cleared by now, or these calls would still count as cancelled. WriteRaw
  // sends ABOR without reading a reply, since replies of the broken-off transfer may still be on
  // their way; the connection is then dropped, not brought back in step.
  FFtp.WriteRaw("ABOR");
  FFtp.Disconnect();
  FFtp.Connect("127.0.0.1", static_cast<std::uint16_t>(FServer->Port()));
  FFtp.Login(User, Password);
  EXPECT_EQ(FFtp.RetrieveCurrentDir(), "/");
}

TEST_F(TVfsFtpControlTest, ADownloadCutMidwayResumesFromWhatArrived)
{
  // The server cuts the data connection after about this many bytes, well short of the 1048577 of
  // the file.
  Start({"--drop-after", "300000"});
  const std::string bytes = FtpTestBytes(1024 * 1024 + 1);
  WriteTestFile(FRoot.File("big.bin"), bytes);
  TTestFolder local;
  {
    // The inner block closes the stream, so the file size read afterwards covers what was written.
    TVtFileStream out(local.File("big.bin"), fmCreate);
    FFtp.SetTransferType(false);
    // Any exception will do here: the cut can show up as a reply from the server or as a lost
    // connection.
    EXPECT_ANY_THROW(FFtp.Retrieve("big.bin", out, 0));
  }
  const std::int64_t arrived = VtGetFilesize(local.File("big.bin"));
  EXPECT_GT(arrived, 0);
  EXPECT_LT(arrived, static_cast<std::int64_t>(bytes.size()));
  // The control connection may or may not survive the cut, so a new login is made only when it is
  // gone.
  if (!FFtp.Connected()) {
    FFtp.Connect("127.0.0.1", static_cast<std::uint16_t>(FServer->Port()));
    FFtp.Login(User, Password);
  }
  {
    // Opening for read and write keeps the bytes that arrived, where fmCreate would empty the
    // file. The stream is moved to its end so that the rest is appended, and the offset passed to
    // Retrieve has to equal that size.
    TVtFileStream out(local.File("big.bin"), fmOpenReadWrite);
    out.Seek(0, soEnd);
    FFtp.Retrieve("big.bin", out, arrived);
  }
  EXPECT_EQ(std::system(("cmp -s '" + FRoot.File("big.bin") + "' '" + local.File("big.bin") + "'").c_str()), 0);
  // The equal files alone would also result from a full second download; the REST command shows
  // that it resumed.
  EXPECT_THAT(FLog.All, HasSubstr("REST " + std::to_string(arrived)));
}

TEST_F(TVfsFtpControlTest, ThrottledTransfersPausePerBufferAndAbortEndsAPause)
{
  // Rate is in bits per second and Pause in milliseconds, so the pause is Bytes * 8 * 1000 / Rate.
  // 8192 bytes are 65536 bits and take 1000 ms at 65536 bits per second. A rate of 0 means no
  // limit and no pause. The last row needs 64-bit arithmetic throughout.
  struct TCase {
    std::int64_t Bytes;
    std::int64_t Rate;
    std::int64_t Pause;
  };
  for (const TCase& c : std::vector<TCase>{{8192, 65536, 1000},
                                           {128 * 1024, 512 * 1024, 2000},
                                           {100, 0, 0},
                                           {std::int64_t{1} << 40, 8, (std::int64_t{1} << 40) * 1000}})
    EXPECT_EQ(TVfsFtpControl::ThrottlePause(c.Bytes, c.Rate), c.Pause) << c.Bytes << " at " << c.Rate;
  Start();
  WriteTestFile(FRoot.File("big.bin"), FtpTestBytes(1024 * 1024));
  // One bit per second: the pause after the first buffer would last days.
  FFtp.SetThrottle(1, 1);
  FFtp.SetTransferType(false);
  for (const bool upload : {false, true}) {
    SCOPED_TRACE(upload ? "upload" : "download");
    // A new flag for each direction; one left set from the download would let the canceller fire
    // before the upload had begun.
    std::atomic<bool> started{false};
    std::thread canceller([&] {
      while (!started) std::this_thread::yield();
      FFtp.Abort();
    });
    TMemoryStream data;
    if (upload) {
      // Writing leaves the stream at its end, so it has to go back to the start or Store would
      // find nothing to send.
      data.WriteBuffer(FtpTestBytes(1024 * 1024).data(), 1024 * 1024);
      data.Seek(0, soBeginning);
      // By the time the cancel comes the transfer is most likely sleeping in its pause and not
      // waiting on a socket, so the pause itself has to be woken by Abort.
      EXPECT_THROW(FFtp.Store("up.bin", data, 0, [&](std::int64_t) { started = true; }), EVfsFtpSocketSignaled);
    } else {
      EXPECT_THROW(FFtp.Retrieve("big.bin", data, 0, [&](std::int64_t) { started = true; }), EVfsFtpSocketSignaled);
      EXPECT_LT(data.GetSize(), 1024 * 1024);
    }
    canceller.join();
    // The cancelled session is given up here as well, so that the upload round begins with a fresh
    // login.
    FFtp.ClearSignal();
    FFtp.WriteRaw("ABOR");
    FFtp.Disconnect();
    FFtp.Connect("127.0.0.1", static_cast<std::uint16_t>(FServer->Port()));
    FFtp.Login(User, Password);
  }
}

TEST_F(TVfsFtpControlTest, DisconnectFromAnotherThreadEndsATransferAsALostConnection)
{
  Start({"--slow"});
  WriteTestFile(FRoot.File("big.bin"), FtpTestBytes(4 * 1024 * 1024));
  TMemoryStream out;
  std::atomic<bool> started{false};
  std::thread closer([&] {
    while (!started) std::this_thread::yield();
    // Ends the connection without signalling a cancel. The transfer on the other thread has to
    // notice this and stop by itself.
    FFtp.Disconnect();
  });
  FFtp.SetTransferType(false);
  // A cancel is caught ahead of the general socket error, so it cannot pass for the expected
  // result. The two must stay distinct, because a lost connection may be worth a reconnect while a
  // cancel is the user's wish.
  try {
    FFtp.Retrieve("big.bin", out, 0, [&](std::int64_t) { started = true; });
    ADD_FAILURE() << "the transfer went on";
  } catch (const EVfsFtpSocketSignaled&) {
    ADD_FAILURE() << "taken for a cancel";
  } catch (const EVfsFtpSocketError& E) {
    EXPECT_THAT(E.Message(), HasSubstr("Disconnected"));
  }
  // Disconnect has to be finished on the other thread before the state is checked and the same
  // control connects again.
  closer.join();
  EXPECT_FALSE(FFtp.Connected());
  // No ClearSignal is needed, in contrast to the path after Abort: Disconnect leaves no signal
  // behind.
  FFtp.Connect("127.0.0.1", static_cast<std::uint16_t>(FServer->Port()));
  FFtp.Login(User, Password);
  EXPECT_EQ(FFtp.RetrieveCurrentDir(), "/");
}

TEST(VfsFtpControl, RepliesBeyondTheCapsFailAndMultiLineRepliesAreWhole)
{
  struct TCase {
    const char* Kind;
    bool Fails;
  };
  // The first two kinds exceed a limit, one with a single line and the other with the reply as a
  // whole. The limits keep a server from making the client collect data without end.
  for (const TCase& c : {TCase{"longline", true}, TCase{"longreply", true}, TCase{"multiline", false}}) {
    SCOPED_TRACE(c.Kind);
    TTestServer server({FtpTestPython(), FtpTestServerScript(), "odd", c.Kind});
    ASSERT_NE(server.Port(), 0);
    TVfsFtpControl ftp;
    ftp.SetTimeout(10000);
    if (c.Fails) {
      // The greeting is already too long, so it is Connect that fails, and with a socket error,
      // because there is no complete reply whose code could be reported.
      EXPECT_THROW(ftp.Connect("127.0.0.1", static_cast<std::uint16_t>(server.Port())), EVfsFtpSocketError);
      continue;
    }
    ftp.Connect("127.0.0.1", static_cast<std::uint16_t>(server.Port()));
    // Lines keeps the reply as received, while Message drops the code and the character after it.
    // The middle line carries no code, so it stays as it is, leading space included.
    EXPECT_EQ(ftp.Greeting().Lines, (std::vector<std::string>{"220-first", " second", "220 last"}));
    EXPECT_EQ(ftp.Greeting().Message(), "first\n second\nlast");
    // The second argument lists the reply codes that count as success. The right answer to NOOP
    // also shows that the greeting was read to its end and no line was left over.
    EXPECT_EQ(ftp.SendCmd("NOOP", {200}).Message(), "got NOOP");
  }
}

// ---------------------------------------------------------------------------
// TLS

TEST_F(TVfsFtpControlTest, ExplicitTlsChecksTheCertificateAndProtectsTheData)
{
  if (!HavePyOpenSSL()) GTEST_SKIP() << "python3-openssl is not installed";
  TTestCertificates certificates;
  TTestFolder empty;
  // OpenSSL takes its default trust from SSL_CERT_DIR and SSL_CERT_FILE. Pointing the first at an
  // empty folder leaves the file named per case as the one source of trust, whatever is installed
  // on the machine.
  TScopedEnv trustedDir("SSL_CERT_DIR", empty.Path());
  const std::vector<std::string> good = {"--tls", certificates.File("chain.pem"), certificates.File("leaf.key")};
  const std::vector<std::string> wrong = {"--tls", certificates.File("wrong.pem"), certificates.File("wrong.key")};
  const std::vector<std::string> expired = {"--tls", certificates.File("expired-chain.pem"),
                                            certificates.File("expired.key")};
  struct TCase {
    const char* Name;
    std::vector<std::string> Server;
    // The authority file that the client trusts in this case, put into SSL_CERT_FILE.
    std::string Trusted;
    bool Accept;  // the validator hook takes what fails
    TVtCertReason Reason;  // vrFailure: the connect succeeds
  };
  const std::vector<TCase> cases = {
      {"trusted chain", good, "root.pem", false, vrFailure},
      {"unknown authority", good, "stranger.pem", false, vrUnknownCA},
      {"another host's certificate", wrong, "stranger.pem", false, vrIdentityMismatch},
      {"expired certificate", expired, "root.pem", false, vrExpired},
      {"accepted by the hook", good, "stranger.pem", true, vrFailure},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The variable has to be set before the control connects and is scoped to this round of the
    // loop, so the next case starts with its own file.
    TScopedEnv trusted("SSL_CERT_FILE", certificates.File(c.Trusted));
    StartServer(c.Server);
    TVfsFtpControl ftp;
    TRecordingLog log;
    ftp.SetLog(&log);
    ftp.SetTimeout(10000);
    TVtCertReasons asked;
    // The hook notes the reasons it was asked about and then answers as the case says, so the test
    // can see both whether it was called and what it was told.
    ftp.SetTls({ftmExplicit, true, [&](const TVtCertificate&, TVtCertValidity, TVtCertReasons Reasons) {
                  asked = Reasons;
                  return c.Accept;
                }, false, {}});
    try {
      ftp.Connect("127.0.0.1", static_cast<std::uint16_t>(FServer->Port()));
      ftp.Login(User, Password);
      // Reached only if the connect and the login went through, which is right just for the cases
      // without an expected reason.
      EXPECT_EQ(c.Reason, vrFailure) << "connected";
    } catch (const EVtTLSError& E) {
      // A certificate can fail in more than one way at once, so the test looks for the expected
      // reason among those reported and does not ask for it to be the sole one.
      EXPECT_TRUE(E.Reasons.Contains(c.Reason)) << E.Message();
      EXPECT_THAT(E.Message(), HasSubstr(VtCertReasonsText(TVtCertReasons{c.Reason})));
      // Refused before any login data went out.
      EXPECT_THAT(log.All, Not(HasSubstr("USER")));
      continue;
    }
    // The hook is consulted only about certificates that fail the check. For the trusted chain no
    // reasons were recorded; for the accepted one there must be some.
    EXPECT_EQ(c.Accept, !asked.Empty());
    EXPECT_TRUE(ftp.Secure());
    // 0x0303 is the protocol number of TLS 1.2.
    EXPECT_GE(ftp.TlsVersion(), 0x0303);
    WriteTestFile(FRoot.File("secret.bin"), FtpTestBytes(100000));
    TMemoryStream out;
    ftp.SetTransferType(false);
    ftp.Retrieve("secret.bin", out, 0);
    EXPECT_EQ(out.GetSize(), 100000);
    const std::string local = FLocal.File("tls-up");
    WriteTestFile(local, FtpTestBytes(70000));
    TVtFileStream in(local, fmOpenRead);
    // Uploads, downloads and listings open data connections of their own, so each is tried once
    // under TLS.
    ftp.Store("tls-up.bin", in, 0);
    EXPECT_TRUE(ReadTestFile(FRoot.File("tls-up.bin")) == FtpTestBytes(70000));
    EXPECT_THAT(ftp.List(""), testing::Contains(testing::EndsWith(" tls-up.bin")));
    // PROT P is the command that asks for encrypted data connections; without it TLS would cover
    // the control connection alone.
    EXPECT_THAT(log.All, HasSubstr("S:PROT P"));
    ftp.Quit();
  }
}

TEST_F(TVfsFtpControlTest, AServerRefusingAuthTlsFailsBeforeAnythingGoesInClear)
{
  StartServer({});
  TVfsFtpControl ftp;
  TRecordingLog log;
  ftp.SetLog(&log);
  ftp.SetTimeout(10000);
  ftp.SetTls({ftmExplicit, true, {}, false, {}});
  // The server has no TLS and refuses AUTH. That refusal has to end the connect with a reply
  // error, never a fall back to an unencrypted login.
  EXPECT_THROW(ftp.Connect("127.0.0.1", static_cast<std::uint16_t>(FServer->Port())), EVfsFtpReplyError);
  EXPECT_THAT(log.All, HasSubstr("S:AUTH TLS"));
  EXPECT_THAT(log.All, Not(HasSubstr("USER")));
}

TEST(VfsFtpControl, ClearingTheCommandChannelSendsTheCommandsAfterTheLoginInClear)
{
  if (!FtpTestHavePyftpdlib()) GTEST_SKIP() << "python3 is needed";
  TTestCertificates certificates;
  TTestFolder empty;
  TScopedEnv trustedDir("SSL_CERT_DIR", empty.Path());
  TScopedEnv trusted("SSL_CERT_FILE", certificates.File("root.pem"));
  const std::string log = empty.File("clear.log");
  TTestServer server(
      {FtpTestPython(), FtpTestServerScript(), "odd", "ccc", certificates.File("chain.pem"), certificates.File("leaf.key"), log});
  ASSERT_NE(server.Port(), 0);
  TVfsFtpControl ftp;
  ftp.SetTimeout(10000);
  // The fourth field asks for the command channel to be cleared once the login is done; in the
  // other TLS tests it is false.
  TVfsFtpTlsOptions tls{ftmExplicit, true, {}, true, {}};
  ftp.SetTls(tls);
  ftp.Connect("127.0.0.1", static_cast<std::uint16_t>(server.Port()));
  ftp.Login("anyone", "the-password");
  // Secure describes the command channel as it is now, so it turns false although the login itself
  // was encrypted.
  EXPECT_FALSE(ftp.Secure());
  EXPECT_EQ(ftp.RetrieveCurrentDir(), "/clear");
  // The login went over TLS; only what follows CCC is clear.
  const std::string clear = ReadTestFile(log);
  // The server logs the connection and what reaches it unencrypted. USER or PASS in this text
  // would mean that the login had been sent in clear.
  EXPECT_EQ(clear, "accepted\nclear: PWD\n");
}

TEST(VfsFtpControl, ImplicitTlsGreetsOverTlsAndATls10ServerFailsAfterOneHandshake)
{
  TTestCertificates certificates;
  TTestFolder empty;
  TScopedEnv trustedDir("SSL_CERT_DIR", empty.Path());
  TScopedEnv trusted("SSL_CERT_FILE", certificates.File("root.pem"));
  TTestFolder logs;
  for (const std::string kind : {"implicit", "tls10"}) {
    SCOPED_TRACE(kind);
    const std::string log = logs.File(kind);
    TTestServer server(
        {FtpTestPython(), FtpTestServerScript(), "odd", kind, certificates.File("chain.pem"), certificates.File("leaf.key"), log});
    ASSERT_NE(server.Port(), 0);
    TVfsFtpControl ftp;
    ftp.SetTimeout(10000);
    ftp.SetTls({ftmImplicit, true, {}, false, {}});
    if (kind == "tls10") {
      EXPECT_THROW(ftp.Connect("127.0.0.1", static_cast<std::uint16_t>(server.Port())), EVtTLSError);
      // One "accepted" line means one connection: after the failed handshake the client must not
      // try again with weaker settings.
      EXPECT_EQ(ReadTestFile(log), "accepted\n");
      continue;
    }
    ftp.Connect("127.0.0.1", static_cast<std::uint16_t>(server.Port()));
    // In implicit mode the handshake comes before the greeting, so the reply checked next was
    // already read through TLS.
    EXPECT_TRUE(ftp.Secure());
    EXPECT_EQ(ftp.Greeting().Code, 220);
    EXPECT_EQ(ftp.SendCmd("NOOP", {200}).Message(), "got NOOP");
  }
}

// ---------------------------------------------------------------------------
// The FTP and FTPS connection

// ---------------------------------------------------------------------------
// vsftpd

TEST(VfsFtpVsftpd, FilesGoBothWaysWholeOverPlainFtpAndOverTlsWithTheSessionResumed)
{
  if (!TVsftpdTestServer::Available()) GTEST_SKIP() << "vsftpd is not installed";
  TTestCertificates certificates;
  TTestFolder empty;
  TScopedEnv trustedDir("SSL_CERT_DIR", empty.Path());
  TScopedEnv trusted("SSL_CERT_FILE", certificates.File("root.pem"));
  // The same steps run without and with TLS, and what is expected of Secure and DataSessionReused
  // follows the flag.
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "explicit TLS" : "plain");
    TTestFolder root;
    VtForceDirs(root.File("pub"));
    const TVsftpdTestServer server(root.Path(), tls ? certificates.File("chain.pem") : std::string(),
                                   tls ? certificates.File("leaf.key") : std::string());
    ASSERT_NE(server.Port(), 0);
    TVfsFtpControl ftp;
    TRecordingLog log;
    ftp.SetLog(&log);
    ftp.SetTimeout(10000);
    if (tls) ftp.SetTls({ftmExplicit, true, {}, false, {}});
    // Adds the recorded traffic to the test output when an exception leaves this scope. It is
    // declared after the log it refers to, so it runs while the log still exists.
    const auto showLog = VtOnScopeFail([&log] { ADD_FAILURE() << log.All; });
    ftp.Connect("127.0.0.1", server.Port());
    ftp.Login("anonymous", "tester@example.com");
    EXPECT_EQ(ftp.Secure(), tls);
    TTestFolder local;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1024 * 1024 + 1}}) {
      SCOPED_TRACE(size);
      const std::string bytes = FtpTestBytes(size);
      // Each size gets its own name; "pub/f1", the one-byte file, is used again after the loop.
      const std::string name = "pub/f" + std::to_string(size);
      WriteTestFile(local.File("up"), bytes);
      {
        TVtFileStream in(local.File("up"), fmOpenRead);
        ftp.SetTransferType(false);
        ftp.Store(name, in, 0);
      }
      EXPECT_TRUE(ReadTestFile(root.File(name)) == bytes);
      TMemoryStream out;
      ftp.Retrieve(name, out, 0);
      EXPECT_TRUE(std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.GetSize())) == bytes);
      // By default vsftpd demands that a TLS data connection resume the session of the control
      // connection, so transfers fail without this. Over plain FTP there is no session to resume.
      EXPECT_EQ(ftp.DataSessionReused(), tls);
    }
    // Active mode too; vsftpd connects from its own port 20 only as root.
    ftp.SetPassive(false);
    TMemoryStream out;
    ftp.Retrieve("pub/f1", out, 0);
    // The size of "pub/f1" as uploaded in the loop, now fetched over a connection that the server
    // opened.
    EXPECT_EQ(out.GetSize(), 1);
    ftp.Quit();
    EXPECT_THAT(server.Log(), HasSubstr("OK DOWNLOAD"));
  }
}

TEST(VfsFtpIndy10Connection, ATruncatedRecursiveListingLosesItsLastSection)
{
  // The wording depends on the language of the server, so several texts are recognised. A count of
  // matches alone is not enough, as the last line shows.
  EXPECT_TRUE(TVfsIndy10FtpConnection::SaysListingTruncated("226 Output truncated to 2000 matches"));
  EXPECT_TRUE(TVfsIndy10FtpConnection::SaysListingTruncated("226 Ausgabe beschr\xc3\xa4nkt auf 2000"));
  EXPECT_TRUE(TVfsIndy10FtpConnection::SaysListingTruncated("226 \xe6\x88\xaa\xe7\x9f\xad"));
  EXPECT_FALSE(TVfsIndy10FtpConnection::SaysListingTruncated("226 12 matches total"));
  struct TCase {
    std::vector<std::string> Lines;
    std::vector<std::string> Kept;
    // The return value: whether a section header was found and cut off.
    bool Dropped;
  };
  // Everything from the last header on goes, together with the blank line before it, since the
  // server may have stopped inside that section. In the first row "./a:" stands at index 2 and the
  // blank at index 1, so just the entry at index 0 stays. A listing that is a single section ends
  // up empty.
  const std::vector<TCase> cases = {
      {{"-rw-r--r-- 1 a b 1 Jan 1 2020 x", "", "./a:", "-rw-r--r-- 1 a b 1 Jan 1 2020 y"},
       {"-rw-r--r-- 1 a b 1 Jan 1 2020 x"},
       true},
      // A file whose name ends with a colon is no header.
      {{"-rw-r--r-- 1 a b 1 Jan 1 2020 x:", "-rw-r--r-- 1 a b 1 Jan 1 2020 y"},
       {"-rw-r--r-- 1 a b 1 Jan 1 2020 x:", "-rw-r--r-- 1 a b 1 Jan 1 2020 y"},
       false},
      {{"./a:", "-rw-r--r-- 1 a b 1 Jan 1 2020 y"}, {}, true},
      // Without the blank line the entry before the header stays.
      {{"-rw-r--r-- 1 a b 1 Jan 1 2020 x", "./a:", "-rw-r--r-- 1 a b 1 Jan 1 2020 y"},
       {"-rw-r--r-- 1 a b 1 Jan 1 2020 x"},
       true},
  };
  for (const TCase& c : cases) {
    // The function edits the list in place, so it works on a copy of the constant case.
    std::vector<std::string> lines = c.Lines;
    EXPECT_EQ(TVfsIndy10FtpConnection::DropLastListingSection(lines), c.Dropped);
    EXPECT_EQ(lines, c.Kept);
  }
}

TEST(VfsFtpIndy10Connection, SystemTypeAndServerSoftwareComeFromTheServersTexts)
{
  // The system is judged by how the text begins and without regard to case, which is why "unixoid"
  // passes for Unix. Windows_NT is treated as Unix too, and an empty or unfamiliar text gives
  // stUnknown.
  const std::vector<std::pair<std::string, TVfsFtpSystemType>> systems = {
      {"UNIX Type: L8", stUnix}, {"Windows_NT", stUnix}, {"VMS V7.3", stVMS}, {"MVS is the operating system", stMVS},
      {"z/VM V6", stZVM},        {"OS/2", stUnknown},    {"", stUnknown},      {"unixoid", stUnix},
  };
  for (const auto& [text, type] : systems) EXPECT_EQ(TVfsIndy10FtpConnection::SystemTypeOf(text), type) << text;
  // Here case does matter: "proftpd" in small letters is not recognised. When a greeting names
  // both products, ProFTPD wins.
  const std::vector<std::pair<std::string, TVfsFtpServerSoft>> greetings = {
      {"220 ProFTPD Server (Debian)", fssProFTPD}, {"220---------- Welcome to Pure-FTPd [privsep] ----------", fssPureFTPd},
      {"220 (vsFTPd 3.0.3)", fssVsFTPd},           {"220 pyftpdlib 1.5.7 ready.", fssUnknown},
      {"220 proftpd", fssUnknown},                  {"220 Pure-FTPd and ProFTPD", fssProFTPD},
  };
  for (const auto& [text, soft] : greetings) EXPECT_EQ(TVfsIndy10FtpConnection::ServerSoftOf(text), soft) << text;
}

class TVfsIndy10FtpConnectionTest : public TVfsFtpControlTest {
protected:
  // The server must be running already, as its port is read here. The login data goes into the
  // profile first, UpdateLoginInfo then brings it into the connection, and only after that can
  // Connect use it.
  std::unique_ptr<TVfsIndy10FtpConnection> Open(const std::string& UserName, const std::string& APassword)
  {
    FProfile.Login().SetHost("127.0.0.1");
    FProfile.Login().SetPort(FServer->Port());
    FProfile.Login().SetUsername(UserName);
    FProfile.Login().SetPassword(APassword);
    auto connection = std::make_unique<TVfsIndy10FtpConnection>(FResource, FProfile);
    connection->UpdateLoginInfo();
    connection->Connect();
    return connection;
  }

  // The connection keeps using the resource and the profile after it is built, so both live in the
  // fixture and outlast the connections that the tests open.
  TJobResource FResource;
  TFtpProfile FProfile;
};

TEST_F(TVfsIndy10FtpConnectionTest, LearnsTheServerListsAndChangesFolders)
{
  StartServer({"--anonymous"});
  const auto connection = Open(User, Password);
  EXPECT_EQ(connection->GetSystemType(), stUnix);
  EXPECT_EQ(connection->ServerSoft(), fssUnknown);
  EXPECT_EQ(connection->GetTimeZoneBias(), -1);
  // 65001 is the code page number of UTF-8.
  EXPECT_EQ(connection->GetCodePage(), 65001u);
  const TVfsFtpFeatures features = connection->GetServerFeatures();
  for (const TVfsFtpFeature f : {featFEAT, featMDTM, featMFMT, featMLST, featResume})
    EXPECT_TRUE(features.Contains(f)) << int(f);
  // These are extensions that pyftpdlib does not offer, so a feature set that simply contained
  // everything would fail here.
  for (const TVfsFtpFeature f : {featCHOWN, featSiteUTime, featXCRC}) EXPECT_FALSE(features.Contains(f)) << int(f);
  VtForceDirs(FRoot.File("sub"));
  WriteTestFile(FRoot.File("sub/.hidden"), "h");
  WriteTestFile(FRoot.File("sub/shown"), "s");
  connection->ChangeDir("/sub");
  EXPECT_EQ(connection->GetCurrentDir(), "/sub");
  // The flags choose the command: MLSD gives lines with facts such as "type=file", while the calls
  // below expect a plain listing that ends with the name.
  connection->ListDir({floUseMLSD});
  EXPECT_THAT(connection->GetDirListing(), testing::Contains(testing::AllOf(HasSubstr("type=file"), testing::EndsWith(" shown"))));
  connection->ListDir({floShowHidden});
  EXPECT_THAT(connection->GetDirListing(), testing::Contains(testing::EndsWith(" .hidden")));
  // The profile's passive switch is read at each transfer.
  FProfile.Connection().SetPassive(false);
  connection->ListDir({});
  EXPECT_THAT(connection->GetDirListing(), testing::Contains(testing::EndsWith(" shown")));
  // Checked after the listing, because the control takes over the profile's setting when a
  // transfer starts and not when the profile changes.
  EXPECT_FALSE(connection->Control().Passive());
  FProfile.Connection().SetPassive(true);
  // Anonymous logs in with the e-mail address as its password and never prompts.
  const auto anonymous = Open("", "");
  EXPECT_EQ(anonymous->GetCurrentDir(), "/");
}

TEST_F(TVfsIndy10FtpConnectionTest, HostGoesBeforeTheLoginUntilTheServerRefusesIt)
{
  StartServer({});
  FProfile.Login().SetHost("127.0.0.1");
  FProfile.Login().SetPort(FServer->Port());
  FProfile.Login().SetUsername(User);
  FProfile.Login().SetPassword(Password);
  // Both values belong to the resource and not to one connection, so they stand outside the loop
  // and outlive the connections that share them.
  TVfsFtpDataPortRange ports;
  std::atomic<bool> hostUsable{true};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    TRecordingLog log;
    TVfsIndy10FtpConnection connection(FResource, FProfile);
    // Has to come before Connect, which reads the flag to decide about sending HOST and clears it
    // on a refusal.
    connection.ShareWithResource(ports, hostUsable);
    connection.Control().SetLog(&log);
    connection.UpdateLoginInfo();
    connection.Connect();
    // pyftpdlib knows no HOST: the first connection learns it for all.
    EXPECT_EQ(log.All.find("S:HOST 127.0.0.1") != std::string::npos, i == 0);
    if (i == 0) {
      // HOST tells the server which site is meant, so it is of use only before the user name is
      // sent.
      EXPECT_LT(log.All.find("S:HOST"), log.All.find("S:USER"));
    }
    EXPECT_FALSE(hostUsable);
    EXPECT_EQ(connection.GetCurrentDir(), "/");
  }
}

TEST_F(TVfsIndy10FtpConnectionTest, TransfersResumeConvertTextAndSetAttributes)
{
  StartServer({});
  const auto connection = Open(User, Password);
  const std::string bytes = FtpTestBytes(200001);
  WriteTestFile(FRoot.File("data.bin"), bytes);
  const std::string local = FLocal.File("data.bin");
  // The local file holds the first 70000 of 200001 bytes. With the last argument of GetFile true
  // the download goes on from there and fetches the other 130001; with false, as in the second
  // call, it starts over.
  WriteTestFile(local, bytes.substr(0, 70000));
  connection->GetFile("data.bin", local, true);
  EXPECT_TRUE(ReadTestFile(local) == bytes);
  connection->GetFile("data.bin", local, false);
  EXPECT_TRUE(ReadTestFile(local) == bytes);
  connection->PutFile(local, "copy.bin", 0, {}, 0, 0);
  EXPECT_TRUE(ReadTestFile(FRoot.File("copy.bin")) == bytes);
  // Text mode: the server sends CR LF, the local file has LF.
  WriteTestFile(FRoot.File("text.txt"), "one\ntwo\n");
  connection->SetAsciiMode(true);
  connection->GetFile("text.txt", FLocal.File("text.txt"), false);
  EXPECT_EQ(ReadTestFile(FLocal.File("text.txt")), "one\ntwo\n");
  connection->SetAsciiMode(false);
  // In binary mode the bytes come as they are on the server's disk, which has plain LF here. The
  // result equals the text download, although no conversion took place.
  connection->GetFile("text.txt", FLocal.File("raw.txt"), false);
  EXPECT_EQ(ReadTestFile(FLocal.File("raw.txt")), "one\ntwo\n");

  EXPECT_EQ(connection->GetFileSize("copy.bin"), 200001);
  const TDateTime when = EncodeDate(2020, 2, 29) + EncodeTime(23, 58, 1, 0);
  // SetFileTime expects local time, so the UTC moment is converted first; GetFileTime is then
  // asked for UTC and must give back the same moment. A February 29 shortly before midnight shows
  // any slip over the day or the leap day.
  connection->SetFileTime("copy.bin", VtUTCToLocalTime(when));
  struct stat st {};
  ASSERT_EQ(stat(FRoot.File("copy.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1583020681);  // 2020-02-29 23:58:01 UTC
  EXPECT_DOUBLE_EQ(connection->GetFileTime("copy.bin", tzUTC), when);
  connection->SetUnixMode("copy.bin", 0640);
  ASSERT_EQ(stat(FRoot.File("copy.bin").c_str(), &st), 0);
  // st_mode also holds the file type, so the mask keeps just the permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  connection->Rename("copy.bin", "moved.bin");
  // The new name is checked as well as the old one, and before anything is sent; the next line
  // shows that the embedded command had no effect.
  EXPECT_THROW(connection->Rename("moved.bin", "bad\r\nDELE moved.bin"), EVfsFtpUnsafeArgument);
  EXPECT_TRUE(VtFileExists(FRoot.File("moved.bin")));
  connection->MakeDir("made");
  connection->RemoveDir("made");
  connection->DeleteFile("moved.bin");
  // What is left must be the two files made at the start: the folder was removed, and the copy was
  // renamed and then deleted.
  EXPECT_EQ(TestFolderNames(FRoot.Path()), (std::vector<std::string>{"data.bin", "text.txt"}));
  // pyftpdlib has no XCRC: the refusal is a reply error with its code.
  try {
    connection->GetCRC32("data.bin");
    FAIL() << "no refusal";
  } catch (const Exception& E) {
    std::int32_t code = 0;
    EXPECT_TRUE(connection->IsReplyError(E, code));
    // Codes from 500 up are permanent refusals. The session is still good after one, so it must
    // not be taken for a lost connection, which would set off a needless reconnect.
    EXPECT_GE(code, 500);
    EXPECT_FALSE(connection->IsDisconnectedError(E));
  }
}

TEST_F(TVfsIndy10FtpConnectionTest, RefusedLoginsCancelsAndLostConnectionsAreToldApart)
{
  StartServer({"--slow"});
  EXPECT_THROW(Open(User, "not-the-password"), EVfsFtpLoginError);
  const auto connection = Open(User, Password);
  std::int32_t code = 0;
  // With 421 the server says that it is closing the connection, so this reply counts as a lost
  // connection, whereas 550 concerns a single request.
  EXPECT_TRUE(connection->IsDisconnectedError(EVfsFtpReplyError(421, "closing")));
  EXPECT_FALSE(connection->IsDisconnectedError(EVfsFtpReplyError(550, "no")));
  EXPECT_FALSE(connection->IsReplyError(EVfsFtpSocketError("gone"), code));
  // The variable started at 0, so the -1 was written by IsReplyError to say that there is no reply
  // code.
  EXPECT_EQ(code, -1);
  EXPECT_TRUE(connection->IsDisconnectedError(EVfsFtpSocketError("gone")));
  // A cancel during a transfer ends it at once; the connection counts as
  // lost and the next connect logs in again.
  WriteTestFile(FRoot.File("big.bin"), FtpTestBytes(2 * 1024 * 1024));
  std::atomic<bool> started{false};
  std::thread canceller([&] {
    while (!started) std::this_thread::yield();
    connection->Abort();
  });
  TMemoryStream out;
  try {
    // The transfer is started on the control itself, because its progress callback is needed to
    // time the cancel.
    connection->Control().Retrieve("big.bin", out, 0, [&](std::int64_t) { started = true; });
    ADD_FAILURE() << "not cancelled";
  } catch (const Exception& E) {
    EXPECT_TRUE(connection->IsDisconnectedError(E)) << E.Message();
  }
  canceller.join();
  connection->Disconnect();
  connection->Connect();
  EXPECT_EQ(connection->GetCurrentDir(), "/");
}

// ---------------------------------------------------------------------------
// The traffic log of a job

namespace {

// A resource whose connections all work for one job.
class TLoggingResource final : public TJobResource {
public:
  // While this is null no job is active and the logger writes nothing, so a test has to set it
  // before it expects entries.
  TJob* Job = nullptr;
  TJob* ActiveJob(TJobConnection*) override { return Job; }
};

}  // namespace

class TVfsFtpTrafficLogTest : public TJobsTest {
protected:
  // The log is given room for 1000 entries and limited to the connection group, so that Entries
  // shows traffic lines and nothing else.
  TVfsFtpTrafficLogTest()
  {
    Log->SetMaxSize(1000);
    Log->SetIncludes(TDvLogIncludes{liConnection});
  }

  std::vector<std::pair<std::string, TDvLogMessageType>> Entries() const
  {
    std::vector<std::pair<std::string, TDvLogMessageType>> entries;
    for (int i = 0; i < Log->Count(); ++i) entries.emplace_back(Log->Items(i).Text, Log->Items(i).MessageType);
    return entries;
  }
};

TEST_F(TVfsFtpTrafficLogTest, TheLoggerMasksSecretsAlignsRepliesAndSkipsRepeatedDisconnects)
{
  TLoggingResource resource;
  TJobContext* context = NewContext(true);
  resource.Job = context->MakeJob<TTestJob>();
  TScriptedFtpConnection connection(resource, stUnix);
  TVfsFtpIndy10Logger logger(connection);
  // Nothing was connected yet, so this first "Disconnected." must leave no entry. Of the two
  // further down, which follow a "Connected.", just the first is logged.
  logger.LogStatus("Disconnected.");
  logger.LogSentData("PASS hunter2");
  logger.LogReceivedData("211-Features:\r\n MLST\r\n211 End\r\n");
  logger.LogStatus("Connected.\r\n");
  logger.LogStatus("Disconnected.");
  logger.LogStatus("Disconnected.");
  using TEntries = std::vector<std::pair<std::string, TDvLogMessageType>>;
  // A reply of several lines is one entry per line, aligned under the first.
  const TEntries expected = {
      {"Sent> PASS ********", lmtConnectionSent},
      {"Recv> 211-Features:", lmtConnectionReceived},
      {"       MLST", lmtConnectionReceived},
      {"      211 End", lmtConnectionReceived},
      {"Stat> Connected.", lmtConnectionStatus},
      {"Stat> Disconnected.", lmtConnectionStatus},
  };
  EXPECT_EQ(Entries(), expected);
  // The entries carry the connection they belong to, so the traffic of several connections of one
  // job can be told apart.
  for (int i = 0; i < Log->Count(); ++i) EXPECT_EQ(Log->Items(i).Connection, &connection);
}

TEST_F(TVfsFtpTrafficLogTest, ALoggedSessionNeverShowsThePassword)
{
  if (!FtpTestHavePyftpdlib()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
  TTestFolder root;
  TTestServer server({FtpTestPython(), FtpTestServerScript(), "ftp", root.Path(), User, Password});
  ASSERT_NE(server.Port(), 0);
  TLoggingResource resource;
  TJobContext* context = NewContext(true);
  resource.Job = context->MakeJob<TTestJob>();
  TFtpProfile profile;
  profile.Login().SetHost("127.0.0.1");
  profile.Login().SetPort(server.Port());
  profile.Login().SetUsername(User);
  profile.Login().SetPassword(Password);
  {
    TVfsIndy10FtpConnection connection(resource, profile);
    connection.UpdateLoginInfo();
    connection.Connect();
    connection.ListDir({});
    // A refused command puts an error reply into the log too, so the search for the password also
    // covers that path.
    EXPECT_THROW(connection.ChangeDir("/missing"), EVfsFtpReplyError);
    connection.Disconnect();
  }
  // Finding the masked line shows that the login really was logged; with an empty log the search
  // for the password would pass without proving anything.
  bool masked = false;
  for (const auto& [text, type] : Entries()) {
    if (text == "Sent> PASS ********") masked = true;
    EXPECT_THAT(text, Not(HasSubstr(Password)));
  }
  EXPECT_TRUE(masked);
}

TEST(VfsFtpIndy10Connection, ChecksumsLearnTheQuotingAndKeepTheLow32Bits)
{
  TTestFolder folder;
  const std::string log = folder.File("commands");
  TTestServer server({FtpTestPython(), FtpTestServerScript(), "odd", "xcrc", log});
  ASSERT_NE(server.Port(), 0);
  TJobResource resource;
  TFtpProfile profile;
  profile.Login().SetHost("127.0.0.1");
  profile.Login().SetPort(server.Port());
  profile.Login().SetUsername("someone");
  TVfsIndy10FtpConnection connection(resource, profile);
  connection.UpdateLoginInfo();
  connection.Connect();
  EXPECT_TRUE(connection.GetServerFeatures().Contains(featXCRC));
  // A name without spaces is sent as it is, so this call teaches the connection nothing about
  // quoting.
  EXPECT_EQ(connection.GetCRC32("plain"), 0x10u);
  EXPECT_EQ(connection.GetCRC32("a b"), 0x2B3C4D5Eu);  // quoted refused with 550, then unquoted
  EXPECT_EQ(connection.GetCRC32("c d"), 0xABCDu);      // the unquoted form is kept
  EXPECT_THROW(connection.GetCRC32("bad"), EVfsFtpReplyError);
  const std::string commands = ReadTestFile(log);
  // The exact order shows the learning: "a b" goes out twice, first quoted and then bare, while "c
  // d" goes out once and bare. Without the remembered form, names with spaces would cost an extra
  // refused command each time.
  EXPECT_THAT(commands, HasSubstr("XCRC plain\nXCRC \"a b\"\nXCRC a b\nXCRC c d\nXCRC bad\n"));
}

TEST_F(TVfsFtpTrafficLogTest, AStoredTlsMinimumBelowTwelveIsRaisedWithAStatusLine)
{
  if (!FtpTestHavePyftpdlib() || !HavePyOpenSSL()) GTEST_SKIP() << "python3-pyftpdlib or python3-openssl is not installed";
  TTestCertificates certificates;
  TTestFolder empty;
  TScopedEnv trustedDir("SSL_CERT_DIR", empty.Path());
  TScopedEnv trusted("SSL_CERT_FILE", certificates.File("root.pem"));
  TTestFolder root;
  TTestServer server({FtpTestPython(), FtpTestServerScript(), "ftp", root.Path(), User, Password, "--tls",
                      certificates.File("chain.pem"), certificates.File("leaf.key")});
  ASSERT_NE(server.Port(), 0);
  TLoggingResource resource;
  resource.Job = NewContext(true)->MakeJob<TTestJob>();
  TFtpProfile profile;
  profile.Login().SetProtocol(fpExplicitSSL);
  profile.Login().SetHost("127.0.0.1");
  profile.Login().SetPort(server.Port());
  profile.Login().SetUsername(User);
  profile.Login().SetPassword(Password);
  // The stored minimum takes part only when the limits are switched on, so both settings are
  // needed to reach the adjustment.
  profile.Connection().SetTLSVersionLimited(true);
  profile.Connection().SetTLSVersionMin(ftpTLS10);
  TVfsIndy10FtpConnection connection(resource, profile);
  connection.UpdateLoginInfo();
  connection.Connect();
  EXPECT_TRUE(connection.Control().Secure());
  // The version in use is at least TLS 1.2 although the profile allows 1.0.
  EXPECT_GE(connection.Control().TlsVersion(), 0x0303);
  // The text is loaded from the same resource string that the message uses, so rewording it does
  // not break the test.
  EXPECT_THAT(Entries(), testing::Contains(std::pair<std::string, TDvLogMessageType>(
                             "Stat> " + VtLoadResString(SFtpTlsMinimumRaised), lmtConnectionStatus)));
  connection.Disconnect();
}
