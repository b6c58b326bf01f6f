// The SFTP connection against real servers on 127.0.0.1: OpenSSH's
// sftp-server under sshd in inetd mode (version 3, the test's own host and
// user keys), an asyncssh server (versions 3 to 6, "newline", "vendor-id",
// "supported2", "check-file-name"), and a broken server that sshd runs as its
// subsystem. What each operation does is checked on the served disk. The
// packet layer's length checks run against scripted bytes.
#include "DvJobs.h"
#include "DvLog.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "VfsEntryImpl.h"
#include "VfsFtpResourceTestSupport.h"
#include "VfsFtpSecBlackBoxSFTPConnection.h"
#include "VfsFtpTestSupport.h"
#include "VfsJobs.h"
#include "VfsSftpClient.h"
#include "VfsSshdTestSupport.h"
#include "VfsUnixAttrs.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"

#include <gmock/gmock.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

using testing::HasSubstr;

namespace {

// ---------------------------------------------------------------------------
// Scripted bytes

// A channel that answers with scripted bytes and records what was written.
class TScriptedChannel final : public IVfsSftpChannel {
public:
  // The server's side of the talk, fixed before the client starts. Pos is the read position in it,
  // and Written collects what the client sends.
  std::string Input;
  std::size_t Pos = 0;
  std::string Written;
  bool Broken = false;

  std::size_t Read(void* Data, std::size_t Size) override
  {
    // Running out of script throws the transport's error instead of returning 0. A client that
    // waits for more data than the script holds thus fails differently from one that detects a
    // protocol error.
    if (Pos == Input.size()) throw EVfsSshError("end of the script");
    // May return less than was asked for, as a real channel does; the caller has to go on reading.
    const std::size_t n = std::min(Size, Input.size() - Pos);
    std::memcpy(Data, Input.data() + Pos, n);
    Pos += n;
    return n;
  }
  void Write(const void* Data, std::size_t Size) override { Written.append(static_cast<const char*>(Data), Size); }
  void Break() override { Broken = true; }
};

// Big-endian, as SFTP sends its numbers: U32(256 * 1024 + 1) gives the bytes 00 04 00 01.
std::string U32(std::uint32_t V)
{
  return {static_cast<char>(V >> 24), static_cast<char>(V >> 16), static_cast<char>(V >> 8), static_cast<char>(V)};
}
// The length in front counts the body alone, not its own four bytes. Version3 below is 00 00 00
// 05, then 02, then 00 00 00 03.
std::string Packet(const std::string& Body) { return U32(static_cast<std::uint32_t>(Body.size())) + Body; }
// An SFTP string: its length in four bytes, then its bytes without a terminator.
std::string Str(const std::string& S) { return U32(static_cast<std::uint32_t>(S.size())) + S; }
// The server's VERSION packet (type 2) naming version 3 without extensions, as it answers the
// client's INIT.
const std::string Version3 = Packet("\x02" + U32(3));

}  // namespace

// Type 0x68 is a NAME reply and 0x65 a STATUS. Each reply lies about a length, a count or a
// request id, and the client has to notice that from the bytes it has, before it trusts the number
// for an allocation or a loop.
TEST(VfsSftpClientTest, HostilePacketsBreakTheChannelBeforeAnythingIsAllocated)
{
  // The reply to the first request (id 1) of a version 3 session.
  struct TCase {
    const char* Name;
    std::string Reply;
  } const cases[] = {
      {"a packet of 2 GiB", U32(0x80000000) + "\x68" + U32(1)},
      {"a packet just above 256 KiB", U32(256 * 1024 + 1) + "\x68" + U32(1)},
      {"an empty packet", U32(0)},
      {"four billion names in eight bytes", Packet("\x68" + U32(1) + U32(0xFFFFFFFF) + std::string(8, '\0'))},
      {"a name longer than its packet", Packet("\x68" + U32(1) + U32(1) + U32(0x7FFFFFFF) + "x")},
      {"attribute extensions beyond the packet",
       Packet("\x68" + U32(1) + U32(1) + Str("a") + Str("a") + U32(0x80000000) + U32(0x10000000))},
      {"a reply to a request never sent", Packet("\x65" + U32(7) + U32(0))},
      {"a reply to the request twice",
       Packet("\x68" + U32(1) + U32(1) + Str("/") + Str("") + U32(0)) + Packet("\x68" + U32(1) + U32(0))},
      {"a short status", Packet("\x65" + U32(1) + "\x00\x00")},
  };
  // A new channel and client for each case, because a broken channel cannot be used again.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScriptedChannel channel;
    // VERSION comes first, as Init consumes it; the hostile reply is then what the first request
    // reads.
    channel.Input = Version3 + c.Reply;
    TVfsSftpClient sftp(channel);
    sftp.Init();
    // Init itself must succeed, so that the error below belongs to the reply and not to the
    // handshake.
    EXPECT_EQ(sftp.Version(), 3u);
    // The repeated reply is seen at the request after the first.
    EXPECT_THROW(
        {
          sftp.RealPath(".");
          sftp.RealPath(".");
        },
        ESftpProtocolError);
    // Throwing is not enough: after such a packet the position in the stream can no longer be
    // relied on, so the channel must be broken as well.
    EXPECT_TRUE(channel.Broken);
  }
}

// Two sessions: one where the server answers with 3 but lists higher versions, and one that stays
// at 3, where the names go through a code page.
TEST(VfsSftpClientTest, VersionThreeNamesTakeTheCodePageAndAServerListingHigherVersionsIsSwitched)
{
  TScriptedChannel channel;
  // VERSION 3 naming "versions" 3,4,6 and "newline"; then OK for
  // version-select.
  channel.Input = Packet("\x02" + U32(3) + Str("versions") + Str("3,4,6") + Str("newline") + Str("\r\n")) +
                  Packet("\x65" + U32(1) + U32(0) + Str("") + Str(""));
  TVfsSftpClient sftp(channel);
  // The client offers at most 5. The server lists 3, 4 and 6, so 6 is above the offer, 5 is not
  // listed, and 4 is the highest that both sides have.
  sftp.Init(5);
  EXPECT_EQ(sftp.Version(), 4u);
  EXPECT_EQ(sftp.Newline(), "\r\n");
  // The switch is itself a request, carrying the chosen version as text. It is the first request,
  // so the scripted OK for id 1 answers it.
  EXPECT_THAT(channel.Written, HasSubstr(Str("version-select") + Str("4")));

  TScriptedChannel latin;
  latin.Input = Version3;
  TVfsSftpClient old(latin);
  old.Init();
  // 28591 is Latin-1. The letter é is C3 A9 in the program's UTF-8 and the single byte E9 on the
  // wire, in both directions.
  old.SetCodePage(28591);
  EXPECT_EQ(old.EncodeName("caf\xC3\xA9"), "caf\xE9");
  EXPECT_EQ(old.DecodeName("caf\xE9"), "caf\xC3\xA9");
  // No transliteration: a character Latin-1 lacks fails before sending.
  EXPECT_THROW(old.EncodeName("\xE2\x82\xAC"), EResourceError);
  // With code page 0 the bytes pass unchanged, so the euro sign that Latin-1 could not take now
  // goes through as its three UTF-8 bytes.
  old.SetCodePage(0);
  EXPECT_EQ(old.EncodeName("\xE2\x82\xAC"), "\xE2\x82\xAC");
}

TEST(VfsSftpClientTest, ResumePointsAreWholeChunksOneBeforeTheLast)
{
  struct {
    // A chunk is Block times Pipeline, 32768 * 4 = 131072. For 300000 two whole chunks fit, and
    // one is given up because writes in flight may have left gaps in it, which leaves 131072.
    // 262144 is exactly two chunks and gives the same; 131072 is one chunk and gives 0. The last
    // case lies far above 32 bits, so it also checks that the arithmetic is done in 64.
    std::int64_t StartPos, Block, Pipeline, Expected;
  } const cases[] = {
      {300000, 32768, 4, 131072}, {100000, 32768, 4, 0}, {131072, 32768, 4, 0}, {262144, 32768, 4, 131072},
      {0, 32768, 4, 0},           {-5, 32768, 4, 0},     {std::int64_t{5} << 40, 131072, 32, (std::int64_t{5} << 40) - 4194304},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SftpResumePoint(c.StartPos, c.Block, c.Pipeline), c.Expected) << c.StartPos;
}

// ---------------------------------------------------------------------------
// Real servers

namespace {

// Asks the stat program for one format, so that the disk is judged by something other than the
// code under test. The path stands in single quotes and must not contain one.
std::string StatOf(const std::string& AFormat, const std::string& APath)
{
  std::string out = TestShellOutput("stat -c '" + AFormat + "' '" + APath + "'");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The CRC-32 as zlib computes it, to compare with the sum the server reports.
std::uint32_t Crc32Of(const std::string& AData)
{
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(AData.data()), static_cast<uInt>(AData.size())));
}

// The served folder's entries as "name type size mtime mode [target]",
// sorted, as stat sees them on the disk.
std::vector<std::string> DiskEntries(const std::string& AFolder)
{
  std::vector<std::string> lines;
  // The fields are the name, the type letter, the size, the modification time in seconds with a
  // fraction, the octal mode and the link target. The depth limits leave out the folder itself and
  // what lies deeper.
  const std::string out = TestShellOutput("cd '" + AFolder + "' && find . -mindepth 1 -maxdepth 1 -printf '%P %y %s %T@ %m %l\\n'");
  std::size_t start = 0;
  while (start < out.size()) {
    // For a last line without a newline, end is npos: substr then takes the rest, and start moves
    // to the end so that the loop stops.
    const std::size_t end = out.find('\n', start);
    std::string line = out.substr(start, end - start);
    start = end == std::string::npos ? out.size() : end + 1;
    // Whole seconds of the time; sizes of folders and links are not compared.
    std::vector<std::string> f;
    std::size_t p = 0;
    // Five fields end at a space and what remains is the target. "big.bin f 700000 1500000000.5
    // 640 " becomes "big.bin f 700000 1500000000 640". The split is at the first space, so a name
    // in these folders must not contain one.
    for (int i = 0; i < 5; ++i) {
      const std::size_t q = line.find(' ', p);
      f.push_back(line.substr(p, q - p));
      p = q + 1;
    }
    // Empty for anything but a link, as the line then ends with the space after the mode.
    const std::string target = line.substr(p);
    const std::string size = f[1] == "f" ? f[2] : "-";
    lines.push_back(f[0] + " " + f[1] + " " + size + " " + f[3].substr(0, f[3].find('.')) + " " + f[4] +
                    (target.empty() ? "" : " -> " + target));
  }
  // find reports in directory order and a server may list in another, so both sides are sorted
  // before they are compared.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The same letters that find prints for %y; whatever is neither folder nor link counts as a file.
char TypeLetter(IVfsEntryEx* AEntry)
{
  switch (AEntry->EntryType()) {
    case etDir: return 'd';
    case etLink: return 'l';
    default: return 'f';
  }
}

}  // namespace

class VfsSftpTest : public VfsFtpResourceTest {
protected:
  void SetUp() override
  {
    // Copied into a string, because the pointer from getenv may no longer be valid once setenv has
    // changed the variable. HOME then points to an empty folder and the agent socket is removed,
    // so the keys of the user running the tests play no part.
    FSavedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    VtForceDirs(Folder.File("home/.ssh"));
    ::setenv("HOME", Folder.File("home").c_str(), 1);
    ::unsetenv("SSH_AUTH_SOCK");
  }
  void TearDown() override
  {
    // Takes back the factory that Open installed; it is global and would otherwise reach the tests
    // that follow.
    VfsSetSftpConnectionFactory({});
    ::setenv("HOME", FSavedHome.c_str(), 1);
  }

  // An SFTP root for 127.0.0.1:APort whose host key is trusted already.
  TVfsRef<TVfsEntry> TrustedRoot(std::int32_t APort, const std::string& AHostPub, const std::string& ALogin,
                                 const std::string& AKeyFile = {})
  {
    // Port and address together are the key of a trusted host key, which matters here because the
    // port differs from run to run.
    const std::string hostPort = "127.0.0.1:" + std::to_string(APort);
    // The key is entered before a connection is made, so that the connect finds it and has no
    // reason to ask about an unknown host.
    FtpDefaultProfile->Global().TrustedKeys().Add(hostPort + "=" + AHostPub);
    auto profile = CreateFtpProfileFromSpec("sftp://" + ALogin + "@" + hostPort + "/");
    // Without a key file the setting stays empty, and the login rests on the password given in
    // ALogin.
    static_cast<TFtpProfile&>(*profile).Login().SetSSHPrivateKeyFile(AKeyFile);
    return RootFor(std::move(profile));
  }

  // A connection of the root's resource, connected as the pool does it.
  TVfsSecBlackBoxSFTPConnection& Open(IVfsEntry* ARoot, std::uint32_t AOffered = 6)
  {
    TVfsFtpResource& resource = FtpOf(ARoot);
    // The factory outlives this call, so it captures the version by value. It sets the offer
    // before the connection is opened, as the version is agreed on during the connect.
    VfsSetSftpConnectionFactory([AOffered](TVfsFtpResource& AResource) {
      auto connection = std::make_unique<TVfsSecBlackBoxSFTPConnection>(AResource);
      connection->OfferedVersion = AOffered;
      return connection;
    });
    // The fixture owns the connection, and the returned reference lasts as long as the element
    // does. More calls may move the pointers inside the vector, but not the connections they point
    // to.
    FConnections.push_back(resource.CreateConnection());
    resource.OpenConnection(FConnections.back().get(), nullptr);
    // The cast relies on the factory above, which makes no other type.
    return static_cast<TVfsSecBlackBoxSFTPConnection&>(*FConnections.back());
  }

  // The home folder's entries as the resource loads them, in DiskEntries' form.
  std::vector<std::string> Listed(IVfsEntry* ARoot, TVfsSecBlackBoxSFTPConnection& AConnection)
  {
    TVfsFtpResource& resource = FtpOf(ARoot);
    // The entry for the folder the login starts in; loading it fills the children that are read
    // below.
    const IVfsEntryExRef home = resource.CreateEntriesForPath(static_cast<IVfsEntryEx*>(ARoot), resource.InitialDir());
    bool recursive = false;
    // Goes through the resource rather than the connection, so the conversion from the server's
    // attributes to entries is covered as well.
    resource.LoadDir(&AConnection, nullptr, home.get(), recursive);
    std::vector<std::string> lines;
    IVfsEnumEntriesExRef children = home->EnumChildren(false);
    IVfsEntryExRef child;
    while (children->Next(child)) {
      char mode[8];
      // The mask keeps the permission and special bits and drops the file type, and %o writes no
      // leading zero, the form find uses: 0640 becomes "640".
      std::snprintf(mode, sizeof mode, "%o", child->UnixMode() & 07777u);
      const char type = TypeLetter(child.get());
      // Entries hold local time while the disk's list has seconds since 1970 in UTC, hence the two
      // conversions. Sizes of folders and links become "-" as in DiskEntries.
      lines.push_back(child->Name() + " " + type + " " + (type == 'f' ? std::to_string(child->Size()) : "-") + " " +
                      std::to_string(VtTimeToUnixTime(VtLocalTimeToUTC(child->LastModified()))) + " " + mode +
                      (type == 'l' ? " -> " + child->LinkPath() : ""));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  std::vector<std::unique_ptr<TJobConnection>> FConnections;

private:
  std::string FSavedHome;
};

// OpenSSH's own server with a new host and user key for each test. The served folder is where the
// session starts, so the tests can use relative names.
class VfsSftpOpenSshTest : public VfsSftpTest {
protected:
  void SetUp() override
  {
    // A skip in SetUp keeps the test body from running, so Server is never used while it is null.
    if (!TSshdTestServer::Available() || ::access(SftpServer, X_OK) != 0)
      GTEST_SKIP() << "openssh-server is not installed";
    VfsSftpTest::SetUp();
    MakeKey(Folder.File("host"), "ed25519");
    MakeKey(Folder.File("user"), "ed25519");
    // The public half of the test's user key is the single key that may log in.
    WriteTestFile(Folder.File("authorized_keys"), ReadTestFile(Folder.File("user.pub")));
    // The login's home folder is the served one.
    Server = std::make_unique<TSshdTestServer>(std::vector<std::string>{Folder.File("host")},
                                               Folder.File("authorized_keys"), std::string(),
                                               std::string(SftpServer) + " -d " + Served.Path());
    ASSERT_NE(Server->Port(), 0);
  }

  TVfsRef<TVfsEntry> Root()
  {
    // Logs in as the account that runs the tests, since an sshd without root rights cannot switch
    // to another.
    return TrustedRoot(Server->Port(), PublicKeyText(Folder.File("host.pub")), VtGetUsername(), Folder.File("user"));
  }

  static constexpr const char* SftpServer = "/usr/lib/openssh/sftp-server";
  TTestFolder Served;
  std::unique_ptr<TSshdTestServer> Server;
};

TEST_F(VfsSftpOpenSshTest, ListingsTransfersAndChangesMatchTheServedDisk)
{
  // 700000 is no multiple of 32768 (21 * 32768 = 688128), so a transfer in blocks of that size
  // ends with a short one.
  const std::string bytes = FtpTestBytes(700000);
  WriteTestFile(Served.File("big.bin"), bytes);
  WriteTestFile(Served.File("empty"), "");
  VtForceDirs(Served.File("sub"));
  ASSERT_EQ(::symlink("big.bin", Served.File("link").c_str()), 0);
  // An uncommon mode, so that a listing that made up a default would not match.
  ASSERT_EQ(::chmod(Served.File("big.bin").c_str(), 0640), 0);
  const auto root = Root();
  // Set before Open, so that the connect finds it. At version 3 the automatic choice gives 0,
  // names passed as they are.
  FtpOf(root.get()).FtpProfile().Server().SetCodePage(TFtpServerSettings::CodePageAutomatic);
  TVfsSecBlackBoxSFTPConnection& sftp = Open(root.get());
  // Open offers version 6, but OpenSSH's server speaks 3 and the session settles on that.
  EXPECT_EQ(sftp.Version(), 3u);
  EXPECT_TRUE(sftp.IsOpenSSH());
  EXPECT_EQ(sftp.GetCodePage(), 0u);
  EXPECT_EQ(FtpOf(root.get()).InitialDir() + "/", Served.Path());
  EXPECT_FALSE(sftp.GetServerFeatures().Contains(featXCRC));
  // One comparison covers names, types, sizes, times, modes and the link's target, and the empty
  // file and the folder with them.
  EXPECT_EQ(Listed(root.get(), sftp), DiskEntries(Served.Path()));

  // Downloads, also resumed from a local part.
  TTestFolder local;
  sftp.GetFile(Served.File("big.bin"), local.File("big.bin"), false);
  EXPECT_EQ(ReadTestFile(local.File("big.bin")), bytes);
  // A true prefix of the file, of the kind an interrupted download leaves. The last argument of
  // GetFile asks to resume from it.
  WriteTestFile(local.File("part.bin"), bytes.substr(0, 123456));
  sftp.GetFile(Served.File("big.bin"), local.File("part.bin"), true);
  EXPECT_EQ(ReadTestFile(local.File("part.bin")), bytes);
  // A local file longer than the server's is fetched again whole.
  WriteTestFile(local.File("long.bin"), bytes + "more");
  // Nothing could be resumed behind the end of the server's file, so the part is discarded; "more"
  // left at the end would make the comparison fail.
  sftp.GetFile("big.bin", local.File("long.bin"), true);
  EXPECT_EQ(ReadTestFile(local.File("long.bin")), bytes);
  sftp.GetFile("empty", local.File("empty"), false);
  EXPECT_EQ(ReadTestFile(local.File("empty")), "");

  // Uploads overwrite; the server's file is the local one.
  WriteTestFile(Served.File("up.bin"), std::string(900000, 'x'));
  // The file there is longer than the new one. Without truncation 200000 bytes of 'x' would remain
  // behind the upload.
  sftp.PutFile(local.File("big.bin"), "up.bin", 0, {}, 0, 0);
  EXPECT_EQ(ReadTestFile(Served.File("up.bin")), bytes);

  // Queries.
  EXPECT_EQ(sftp.GetFileSize("big.bin"), 700000);
  // A missing file is an answer here, not an exception.
  EXPECT_EQ(sftp.GetFileSize("missing"), -1);
  // The size is that of the target; the link itself would report the 7 characters of "big.bin".
  EXPECT_EQ(sftp.GetFileSize("link"), 700000);
  EXPECT_EQ(sftp.ResolveLink(Served.Path(), "link"), etFile);
  EXPECT_EQ(sftp.ReadLink(Served.Path(), "link"), "big.bin");
  EXPECT_EQ(sftp.ReadLink(Served.Path(), "big.bin"), "");

  // Changes, each seen on the disk.
  const TDateTime when = VtUTCToLocalTime(UnixTimeToVtTime(1500000000));
  sftp.SetFileTime("big.bin", when);
  EXPECT_EQ(StatOf("%Y", Served.File("big.bin")), "1500000000");
  EXPECT_EQ(VtTimeToUnixTime(sftp.GetFileTime("big.bin", tzUTC)), 1500000000);
  sftp.SetUnixMode("big.bin", 0604);
  EXPECT_EQ(StatOf("%a", Served.File("big.bin")), "604");
  const std::string owner = StatOf("%u:%g", Served.File("big.bin"));
  // With both ids unknown nothing may change, and the call must not write the placeholder to the
  // file.
  sftp.SetUnixOwner("big.bin", VFS_UNKNOWN_ID, VFS_UNKNOWN_ID);
  EXPECT_EQ(StatOf("%u:%g", Served.File("big.bin")), owner);
  // The message is checked as well as the type, so a refusal by the server is not taken for the
  // client's own. Version 3 carries numeric ids, and a name without one on this system has nothing
  // that could be sent.
  try {
    sftp.SetUnixOwner("big.bin", StrToUnixOwner("no-such-user-here"), VFS_UNKNOWN_ID);
    ADD_FAILURE() << "a synthetic owner was sent";
  } catch (const ESftpStatusError& E) {
    EXPECT_EQ(E.Message(), "CHOWN requires numeric IDs");
  }
  // Giving a file away takes root rights. The group was passed as unknown and must stay: an owner
  // of "0:0" becomes "1:0".
  if (::geteuid() == 0) {
    sftp.SetUnixOwner("big.bin", 1, VFS_UNKNOWN_ID);
    EXPECT_EQ(StatOf("%u:%g", Served.File("big.bin")), "1:" + owner.substr(owner.find(':') + 1));
  }
  // OpenSSH takes the target first: the link on the disk points at it.
  sftp.CreateSymlink("made-link", "sub");
  // readlink prints the stored text, so swapped arguments would show up as a missing or wrongly
  // named link.
  EXPECT_EQ(TestShellOutput("readlink '" + Served.File("made-link") + "'"), "sub\n");
  sftp.MakeDir("new");
  EXPECT_TRUE(VtDirExists(Served.File("new")));
  // The new path lies in another folder, so this is a move and not just a change of name.
  sftp.Rename("new", "sub/moved");
  EXPECT_TRUE(VtDirExists(Served.File("sub/moved")));
  sftp.RemoveDir("sub/moved");
  EXPECT_FALSE(VtDirExists(Served.File("sub/moved")));
  sftp.DeleteFile("up.bin");
  EXPECT_FALSE(VtFileExists(Served.File("up.bin")));
  // The file is gone already. The server's refusal comes as a status error, and unlike a protocol
  // error it leaves the session usable.
  EXPECT_THROW(sftp.DeleteFile("up.bin"), ESftpStatusError);
  EXPECT_TRUE(sftp.Connected());
  // Listed once more over the same connection, so the changes made through it show in the entries
  // too.
  EXPECT_EQ(Listed(root.get(), sftp), DiskEntries(Served.Path()));
}

TEST_F(VfsSftpOpenSshTest, AggressivePipeliningUploadsInBlocksOf128KiBWith32InFlight)
{
  // 5 MiB are 40 blocks of 128 KiB, more than the 32 that may be in flight, so the pipeline fills
  // and has to wait for replies.
  const std::string bytes = FtpTestBytes(5 << 20);
  TTestFolder local;
  WriteTestFile(local.File("f.bin"), bytes);
  for (const bool aggressive : {false, true}) {
    SCOPED_TRACE(aggressive);
    const auto root = Root();
    // Has to be set before Open, as the block sizes are settled while connecting.
    FtpOf(root.get()).FtpProfile().Transfer().SetAggressiveOpenSSHPipelining(aggressive);
    TVfsSecBlackBoxSFTPConnection& sftp = Open(root.get());
    EXPECT_EQ(sftp.AutomaticBlocks(), !aggressive);
    if (aggressive) {
      // 32 requests of 128 KiB each put up to 4 MiB on the way at once.
      EXPECT_EQ(sftp.UploadBlock(), 131072u);
      EXPECT_EQ(sftp.UploadPipeline(), 32u);
    }
    sftp.PutFile(local.File("f.bin"), "f.bin", 0, {}, 0, 0);
    EXPECT_EQ(ReadTestFile(Served.File("f.bin")), bytes);
  }
}

TEST_F(VfsSftpOpenSshTest, TextModeIsEmulatedWithCrLfOnTheServerAndLfHere)
{
  // An empty line and a last line without a newline are the two places where a conversion easily
  // adds or loses one.
  const std::string unix = "one\ntwo\n\nthree";
  TTestFolder local;
  WriteTestFile(local.File("unix.txt"), unix);
  const auto root = Root();
  TVfsSecBlackBoxSFTPConnection& sftp = Open(root.get());
  // OpenSSH names no newline: CR LF is taken as the server's.
  sftp.SetAsciiMode(true);
  ASSERT_TRUE(sftp.GetAsciiMode());
  // Version 3 has no text flag for opening a file, so the client converts the bytes itself.
  EXPECT_TRUE(sftp.UseFakeAsciiMode());
  sftp.PutFile(local.File("unix.txt"), "dos.txt", 0, {}, 0, 0);
  const std::string dos = ReadTestFile(Served.File("dos.txt"));
  // The two newlines in a row become two CR LF pairs, and nothing is added behind "three".
  EXPECT_EQ(dos, "one\r\ntwo\r\n\r\nthree");
  // A second opinion where the tool is installed. It converts the local file in place, so from
  // here on the original text is in the variable alone.
  if (!TestShellOutput("command -v unix2dos").empty()) {
    TestShellOutput("unix2dos -q '" + local.File("unix.txt") + "' 2>/dev/null");
    EXPECT_EQ(dos, ReadTestFile(local.File("unix.txt")));
  }
  sftp.GetFile("dos.txt", local.File("back.txt"), false);
  EXPECT_EQ(ReadTestFile(local.File("back.txt")), unix);
  // With text mode off again the same file must arrive unchanged, its CR LF included.
  sftp.SetAsciiMode(false);
  sftp.GetFile("dos.txt", local.File("raw.txt"), false);
  EXPECT_EQ(ReadTestFile(local.File("raw.txt")), dos);
}

TEST_F(VfsSftpOpenSshTest, AResumedUploadRestartsAtWholeChunksAndEndsEqualToTheFile)
{
  const std::string bytes = FtpTestBytes(400000);
  TTestFolder local;
  WriteTestFile(local.File("f.bin"), bytes);
  const auto root = Root();
  TVfsSecBlackBoxSFTPConnection& sftp = Open(root.get());
  // Fixed blocks make the resume point predictable: 4 * 32768 is a chunk of 131072 bytes.
  sftp.SetTransferBlocks(32768, 4, 32768, 4);
  // What the cut upload left: its first chunk marked, so that a restart
  // behind it shows.
  struct {
    // What the caller claims is on the server, what really is there, and whether the marked first
    // bytes must survive. 300000 restarts at 131072 and leaves them; 100000 is less than a chunk
    // and restarts at 0; in the last case the server holds 50000 bytes, so resuming at 131072
    // would leave a hole and the upload starts over.
    std::int64_t StartPos;
    std::size_t RemoteLength;
    bool FirstChunkKept;
  } const cases[] = {{300000, 300000, true}, {100000, 100000, false}, {300000, 50000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.StartPos);
    std::string part = bytes.substr(0, c.RemoteLength);
    // The marks differ from the real content, so whether they survive tells where the upload
    // began.
    std::fill_n(part.begin(), std::min<std::size_t>(1000, part.size()), 'M');
    WriteTestFile(Served.File("f.bin"), part);
    sftp.PutFile(local.File("f.bin"), "f.bin", c.StartPos, {}, 0, 0);
    const std::string served = ReadTestFile(Served.File("f.bin"));
    ASSERT_EQ(served.size(), bytes.size());
    EXPECT_EQ(served.substr(0, 1000) == std::string(1000, 'M'), c.FirstChunkKept);
    // Behind the marks the file must be right in each case, wherever the upload began.
    EXPECT_EQ(served.substr(1000), bytes.substr(1000));
  }
}

TEST_F(VfsSftpOpenSshTest, AnUploadCutByADisconnectGoesOnFromTheServersSizeAfterTheReconnect)
{
  const std::string bytes = FtpTestBytes(3 << 20);
  TTestFolder local;
  WriteTestFile(local.File("f.bin"), bytes);
  const auto root = Root();
  // 8192 kilobits a second are about 1 MiB a second, so 3 MiB take about three seconds and the cut
  // after 700 ms falls inside the transfer.
  FtpOf(root.get()).FtpProfile().Transfer().SetUploadThrottleKbps(8192);
  TVfsSecBlackBoxSFTPConnection& sftp = Open(root.get());
  sftp.SetTransferBlocks(32768, 4, 0, 0);
  // The disconnect comes from a second thread, while this one is inside PutFile.
  std::thread cutter([&sftp] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    sftp.Disconnect();
  });
  // The base type is expected, because the error depends on which read or write the cut happens to
  // hit.
  EXPECT_THROW(sftp.PutFile(local.File("f.bin"), "f.bin", 0, {}, 0, 0), Exception);
  // Joined before the first ASSERT: a failed one returns from the test, and destroying a thread
  // that was not joined ends the process.
  cutter.join();
  EXPECT_FALSE(sftp.Connected());
  const std::int64_t cut = static_cast<std::int64_t>(ReadTestFile(Served.File("f.bin")).size());
  // These two confirm that the cut really hit a transfer in progress; without them the resume
  // below might prove nothing.
  ASSERT_GT(cut, 0);
  ASSERT_LT(cut, static_cast<std::int64_t>(bytes.size()));
  FtpOf(root.get()).FtpProfile().Transfer().SetUploadThrottleKbps(0);
  sftp.Connect();
  // The start is the size the server reports now. From there PutFile goes back to a whole chunk,
  // so blocks that were lost in flight are sent again.
  sftp.PutFile(local.File("f.bin"), "f.bin", sftp.GetFileSize("f.bin"), {}, 0, 0);
  EXPECT_EQ(ReadTestFile(Served.File("f.bin")), bytes);
}

TEST_F(VfsSftpOpenSshTest, ACancelStopsADownloadAtTheNextBlockAndTheConnectionGoesOn)
{
  const std::string bytes = FtpTestBytes(4 << 20);
  WriteTestFile(Served.File("big.bin"), bytes);
  TTestFolder local;
  const auto root = Root();
  // Slow enough that the download is still running when the cancel comes.
  FtpOf(root.get()).FtpProfile().Transfer().SetDownloadThrottleKbps(4096);
  TVfsSecBlackBoxSFTPConnection& sftp = Open(root.get());
  // Abort is called from another thread, as a user's cancel would be. The delay leaves the
  // download time to start.
  std::thread canceller([&sftp] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    sftp.Abort();
  });
  // A cancel has its own exception type, so that it is not reported as a failure of the
  // connection.
  EXPECT_THROW(sftp.GetFile("big.bin", local.File("big.bin"), false), EJobCancelled);
  canceller.join();
  // The part received so far stays on the disk and is shorter than the whole.
  EXPECT_LT(ReadTestFile(local.File("big.bin")).size(), bytes.size());
  // The replies still outstanding were read: the session is in step.
  ASSERT_TRUE(sftp.Connected());
  FtpOf(root.get()).FtpProfile().Transfer().SetDownloadThrottleKbps(0);
  // The same session is used without a reconnect. A reply left over from the cancelled transfer
  // would be taken for the answer to a new request, and the bytes would not match.
  sftp.GetFile("big.bin", local.File("big.bin"), false);
  EXPECT_EQ(ReadTestFile(local.File("big.bin")), bytes);
  // Outside a transfer an abort ends the session; the pool connects anew.
  sftp.Abort();
  EXPECT_FALSE(sftp.Connected());
  // The connection object can be used again after the abort; the query proves the new session
  // works.
  sftp.Connect();
  EXPECT_EQ(sftp.GetFileSize("big.bin"), static_cast<std::int64_t>(bytes.size()));
}

TEST_F(VfsSftpOpenSshTest, ABrokenServerFailsTheConnectCleanly)
{
  // Each mode makes the server misbehave in another way. The program runs as sshd's SFTP
  // subsystem, so the login still succeeds and the failure belongs to the SFTP layer.
  for (const char* mode : {"oversized", "name-count", "long-string", "wrong-id", "cut"}) {
    SCOPED_TRACE(mode);
    const TSshdTestServer broken({Folder.File("host")}, Folder.File("authorized_keys"), {},
                                 FtpTestPython() + " " + VFS_SFTP_HOSTILE_SERVER + " " + mode);
    ASSERT_NE(broken.Port(), 0);
    const auto root =
        TrustedRoot(broken.Port(), PublicKeyText(Folder.File("host.pub")), VtGetUsername(), Folder.File("user"));
    TVfsFtpResource& resource = FtpOf(root.get());
    // Made without Open, which expects the connect to succeed and so could not be used here.
    const std::unique_ptr<TJobConnection> connection = resource.CreateConnection();
    // A plain catch instead of EXPECT_THROW, because the exception is needed for the next check.
    try {
      resource.OpenConnection(connection.get(), nullptr);
      ADD_FAILURE() << "connected";
    } catch (const EVfsSshError& E) {
      // The error has to count as a lost connection, so that the resource does not go on using
      // this one.
      EXPECT_TRUE(resource.IsDisconnectedError(connection.get(), E)) << E.Message();
    }
    // After the failure the connection must not be reported as open.
    EXPECT_FALSE(resource.Connected(connection.get()));
    resource.FreeConnection(connection.get());
  }
}

// ---------------------------------------------------------------------------
// asyncssh: versions 3 to 6

class VfsSftpAsyncsshTest : public VfsSftpTest {
protected:
  void SetUp() override
  {
    if (!HaveAsyncssh()) GTEST_SKIP() << "python3-asyncssh is not installed";
    VfsSftpTest::SetUp();
    MakeKey(Folder.File("host"), "ed25519");
    // The server script gets the served folder, the password it accepts and its host key.
    Server = std::make_unique<TTestServer>(std::vector<std::string>{FtpTestPython(), VFS_SFTP_TEST_SERVER,
                                                                    Served.Path(), "secret", Folder.File("host")});
    ASSERT_NE(Server->Port(), 0);
  }

  TVfsRef<TVfsEntry> Root()
  {
    // The password is part of the login and no key file is named, so this fixture covers password
    // login where the OpenSSH one covers keys.
    return TrustedRoot(Server->Port(), PublicKeyText(Folder.File("host.pub")), "anna:secret");
  }

  TTestFolder Served;
  std::unique_ptr<TTestServer> Server;
};

TEST_F(VfsSftpAsyncsshTest, EachVersionListsTransfersLinksAndSumsAsTheDiskHasIt)
{
  const std::string bytes = FtpTestBytes(300000);
  WriteTestFile(Served.File("data.bin"), bytes);
  WriteTestFile(Served.File("caf\xC3\xA9.txt"), "x");
  VtForceDirs(Served.File("dir"));
  TTestFolder local;
  // The upload lacks the first 1000 bytes of data.bin, so that the two files cannot be mistaken
  // for each other.
  WriteTestFile(local.File("up.bin"), bytes.substr(1000));
  // The rounds share the served folder. Each one removes what it made, or the next would meet a
  // link or file that already exists.
  for (const std::uint32_t version : {3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(version);
    const auto root = Root();
    FtpOf(root.get()).FtpProfile().Server().SetCodePage(TFtpServerSettings::CodePageAutomatic);
    TVfsSecBlackBoxSFTPConnection& sftp = Open(root.get(), version);
    EXPECT_EQ(sftp.Version(), version);
    EXPECT_FALSE(sftp.IsOpenSSH());
    // From version 4 on names are UTF-8 by the protocol, code page 65001. Version 3 says nothing
    // about them, and the automatic setting leaves them alone.
    EXPECT_EQ(sftp.GetCodePage(), version > 3 ? 65001u : 0u);
    EXPECT_TRUE(sftp.Client()->Vendor().Known);
    EXPECT_EQ(sftp.Client()->Newline(), "\r\n");
    EXPECT_TRUE(sftp.GetServerFeatures().Contains(featXCRC));
    // The server's sum is compared with one computed here over the same bytes.
    EXPECT_EQ(sftp.GetCRC32("/data.bin"), Crc32Of(bytes));
    EXPECT_EQ(FtpOf(root.get()).InitialDir(), "/");

    // Names, types, sizes and times as the disk has them; owners by name
    // from version 4 on.
    std::vector<std::string> expected = DiskEntries(Served.Path());
    // The non-ASCII name is part of the comparison, so it must decode properly at each version.
    EXPECT_EQ(Listed(root.get(), sftp), expected);
    const std::vector<TSftpName>& entries = sftp.ListedEntries();
    // An empty list would let the loop below pass without having checked anything.
    ASSERT_FALSE(entries.empty());
    for (const TSftpName& e : entries) {
      if (e.Name == "." || e.Name == "..") continue;
      // Version 3 sends a line in the style of "ls -l" with each name and numeric owners; later
      // versions drop that line and send owner and group names in the attributes.
      EXPECT_EQ(e.LongName.empty(), version > 3) << e.Name;
      EXPECT_EQ(e.Attrs.HasNames, version > 3) << e.Name;
    }
    if (version > 3) {
      // Without long names from the server there is no listing text to show, so the connection
      // writes its own from the attributes.
      const std::vector<std::string>& lines = sftp.GetDirListing();
      EXPECT_NE(std::find(lines.begin(), lines.end(), "SFTP binary information for data.bin"), lines.end());
    }

    // The link path comes first (no OpenSSH here), or LINK from version 6.
    // The server maps absolute targets into its root.
    sftp.CreateSymlink("/made", "/data.bin");
    // On the disk the link holds the full path below the served folder, while the client reads
    // back the path as seen from the server's root.
    EXPECT_EQ(TestShellOutput("readlink '" + Served.File("made") + "'"), Served.File("data.bin") + "\n");
    EXPECT_EQ(sftp.ReadLink("/", "made"), "/data.bin");
    // Removed directly on the disk, so that the next version can create the link again and its
    // listing starts from the same folder.
    ASSERT_EQ(::unlink(Served.File("made").c_str()), 0);

    sftp.PutFile(local.File("up.bin"), "/up.bin", 0, {}, 0, 0);
    EXPECT_EQ(ReadTestFile(Served.File("up.bin")), bytes.substr(1000));
    sftp.GetFile("/data.bin", local.File("down.bin"), false);
    EXPECT_EQ(ReadTestFile(local.File("down.bin")), bytes);
    sftp.SetFileTime("/up.bin", VtUTCToLocalTime(UnixTimeToVtTime(1400000000)));
    EXPECT_EQ(StatOf("%Y", Served.File("up.bin")), "1400000000");
    sftp.SetUnixMode("/up.bin", 0611);
    EXPECT_EQ(StatOf("%a", Served.File("up.bin")), "611");
    // Moved into the folder and deleted there, which leaves both as they were at the start of the
    // round.
    sftp.Rename("/up.bin", "/dir/up.bin");
    EXPECT_TRUE(VtFileExists(Served.File("dir/up.bin")));
    sftp.DeleteFile("/dir/up.bin");
    EXPECT_EQ(sftp.GetFileSize("/dir/up.bin"), -1);
    // Text mode: CR LF is the server's newline.
    sftp.SetAsciiMode(true);
    EXPECT_TRUE(sftp.GetAsciiMode());
    // Version 4 brought a text mode of its own, so the client's conversion is needed for version 3
    // alone.
    EXPECT_EQ(sftp.UseFakeAsciiMode(), version < 4);
    sftp.SetAsciiMode(false);
    // Closed at the end of each round; the object stays in FConnections until the fixture goes.
    FtpOf(root.get()).CloseConnection(FConnections.back().get());
  }
}

TEST_F(VfsSftpAsyncsshTest, VersionThreeNamesComeInTheProfilesCodePage)
{
  // The name holds the single byte E9, which is Latin-1 for é and not valid UTF-8, so it cannot be
  // read properly without the code page.
  WriteTestFile(Served.File("caf\xE9.txt"), "latin");
  const auto root = Root();
  FtpOf(root.get()).FtpProfile().Server().SetCodePage(28591);
  TVfsSecBlackBoxSFTPConnection& sftp = Open(root.get(), 3);
  EXPECT_EQ(sftp.GetCodePage(), 28591u);
  sftp.ListDir({});
  std::vector<std::string> names;
  for (const TSftpName& e : sftp.ListedEntries()) names.push_back(e.Name);
  // These are the names as the connection received them, so the two dot entries are included.
  // Their order is up to the server.
  EXPECT_THAT(names, testing::UnorderedElementsAre(".", "..", "caf\xC3\xA9.txt"));
  TTestFolder local;
  // The way back: the UTF-8 name must be encoded to the byte E9 again, or the server would not
  // find the file.
  sftp.GetFile("/caf\xC3\xA9.txt", local.File("got"), false);
  EXPECT_EQ(ReadTestFile(local.File("got")), "latin");
}

TEST_F(VfsSftpAsyncsshTest, TheConnectReportNamesTheServerAndNoLogLineHoldsThePassword)
{
  // The owner links the two: it holds the log and is passed to the job context, so the job's
  // messages arrive in that log.
  TComponent owner(nullptr);
  auto* log = new TDvLog(&owner);
  log->SetEnabled(true);
  log->SetMaxSize(5000);
  // Debug lines are included on purpose, as the search for the password below should cover the
  // most detailed output.
  log->SetIncludes(TDvLogIncludes{liConnection, liWarning, liDebug});
  WriteTestFile(Served.File("f.txt"), "x");
  const auto root = Root();
  TJobContext context(&owner);
  // The connection is made by the resource for this job and not by Open, so the report is the one
  // a normal operation writes.
  auto* job = context.MakeJob<TVfsResourceGetEntryJob>(root.get(), FtpOf(root.get()).GetFtpSpec("/f.txt"));
  context.Run();
  context.WaitFor();
  EXPECT_EQ(job->Status(), jsSuccess) << job->ErrorMessage();
  std::string logged;
  // Joined into one text, so that the checks do not depend on which line or in which order
  // something was logged.
  for (int i = 0; i < log->Count(); ++i) logged += log->Messages(i) + "\n";
  for (const char* line : {"Connected to 127.0.0.1 port ", "Vendor ID: AsyncSSH ", "Using SFTP version 6.",
                           "Server information:", "  Extensions:", "    check-file-name", "Current Folder: /"})
    EXPECT_THAT(logged, HasSubstr(line));
  // The first and the last occurrence are the same, so the extension is named exactly once.
  EXPECT_EQ(logged.find("check-file-name"), logged.rfind("check-file-name"));
  EXPECT_THAT(logged, testing::Not(HasSubstr("secret")));
}

// ---------------------------------------------------------------------------
// ProFTPD's mod_sftp: version 6

namespace {

// ProFTPD in inetd mode with mod_sftp, serving Root as FtpTestUser's home
// (an AuthUserFile of its own, this process's ids) with FtpTestPassword and
// the host key HostKey; versions 1 to 6 allowed.
class TProftpdSftpTestServer {
public:
  static constexpr const char* Program = "/opt/duvessa-test-servers/proftpd-core/usr/sbin/proftpd";
  static constexpr const char* Modules = "/opt/duvessa-test-servers/proftpd-mod-crypto/usr/lib/proftpd";
  // Both the program and the module have to be there, because the configuration loads mod_sftp at
  // run time.
  static bool Available()
  {
    return ::access(Program, X_OK) == 0 && VtFileExists(std::string(Modules) + "/mod_sftp.so");
  }

  TProftpdSftpTestServer(const std::string& Root, const std::string& HostKey)
  {
    // Either lookup can give null for an id without an entry; the configuration below then falls
    // back to nobody and nogroup.
    const passwd* user = ::getpwuid(::getuid());
    const group* userGroup = ::getgrgid(::getgid());
    // A SHA-512 crypt hash with a random salt. openssl ends it with a newline, which would split
    // the line of the user file and is removed next.
    std::string hash = TestShellOutput(std::string("openssl passwd -6 '") + FtpTestPassword + "'");
    while (!hash.empty() && hash.back() == '\n') hash.pop_back();
    // The fields are name, hash, user id, group id, an empty comment, home and shell. With this
    // process's ids the server can read and write the test's files, and the home is where relative
    // names start.
    WriteTestFile(FFolder.File("passwd"), std::string(FtpTestUser) + ":" + hash + ":" + std::to_string(::getuid()) +
                                              ":" + std::to_string(::getgid()) + "::" + Root + ":/bin/sh\n");
    WriteTestFile(FFolder.File("group"), "testers:x:" + std::to_string(::getgid()) + ":\n");
    ::chmod(FFolder.File("passwd").c_str(), 0600);
    ::chmod(FFolder.File("group").c_str(), 0600);
    // The server's own files all lie in the private folder, so that nothing outside it is touched
    // and two servers do not get in each other's way.
    WriteTestFile(FFolder.File("proftpd.conf"),
                  "ServerType inetd\nServerName \"tests\"\nDefaultServer on\nUseIPv6 off\nUseReverseDNS off\n"
                  "RequireValidShell off\nRootLogin on\nWtmpLog off\nDelayTable none\nAuthOrder mod_auth_file.c\n"
                  "AuthUserFile " + FFolder.File("passwd") + "\nAuthGroupFile " + FFolder.File("group") +
                  "\nUser " + std::string(user ? user->pw_name : "nobody") + "\nGroup " +
                  std::string(userGroup ? userGroup->gr_name : "nogroup") + "\nScoreboardFile " +
                  FFolder.File("scoreboard") + "\nPidFile " + FFolder.File("pid") + "\nSystemLog " +
                  FFolder.File("proftpd.log") + "\nTransferLog none\nAllowOverwrite on\nModulePath " + Modules +
                  "\nLoadModule mod_sftp.c\nSFTPEngine on\nSFTPHostKey " + HostKey +
                  "\nSFTPAuthMethods password\nSFTPClientMatch \".*\" sftpProtocolVersion 1-6\n");
    // The listener script starts the program for a connection, as inetd would. The -n option keeps
    // it in the foreground, and -c names the configuration just written.
    FServer = std::make_unique<TTestServer>(std::vector<std::string>{
        FtpTestPython(), FtpTestInetdListener(), Program, "-q", "-n", "-c", FFolder.File("proftpd.conf")});
  }

  std::int32_t Port() const { return FServer->Port(); }

private:
  // Declared before the server and therefore destroyed after it, so the configuration and log
  // files exist as long as the server runs.
  TTestFolder FFolder;
  std::unique_ptr<TTestServer> FServer;
};

}  // namespace

// Uses the plain fixture, since this server is built in the test itself.
TEST_F(VfsSftpTest, ProftpdAtVersionSixListsTransfersAndLinksAsTheDiskHasIt)
{
  if (!TProftpdSftpTestServer::Available()) GTEST_SKIP() << "proftpd's mod_sftp is not unpacked";
  MakeKey(Folder.File("host"), "ed25519");
  TTestFolder served;
  const std::string bytes = FtpTestBytes(500000);
  WriteTestFile(served.File("data.bin"), bytes);
  VtForceDirs(served.File("dir"));
  const TProftpdSftpTestServer server(served.Path(), Folder.File("host"));
  ASSERT_NE(server.Port(), 0);
  const auto root = TrustedRoot(server.Port(), PublicKeyText(Folder.File("host.pub")),
                                std::string(FtpTestUser) + ":" + FtpTestPassword);
  FtpOf(root.get()).FtpProfile().Server().SetCodePage(TFtpServerSettings::CodePageAutomatic);
  TVfsSecBlackBoxSFTPConnection& sftp = Open(root.get());
  // Open's default offer of 6 is accepted as it is.
  EXPECT_EQ(sftp.Version(), 6u);
  EXPECT_EQ(sftp.GetCodePage(), 65001u);
  EXPECT_FALSE(sftp.IsOpenSSH());
  // "check-file" without CRC-32: no sums from the server, whose refusal
  // is an SFTP error.
  EXPECT_TRUE(sftp.Client()->HasExtension("check-file"));
  // The extension alone is not enough to claim the feature: CRC-32 must be among the sums the
  // server can compute.
  EXPECT_FALSE(sftp.GetServerFeatures().Contains(featXCRC));
  EXPECT_THROW(sftp.GetCRC32("data.bin"), ESftpStatusError);
  // The refused sum was a status reply, so the session goes on and the listing below uses it.
  EXPECT_TRUE(sftp.Connected());
  EXPECT_EQ(Listed(root.get(), sftp), DiskEntries(served.Path()));
  // LINK, the link path first (the server stores the target's full path).
  sftp.CreateSymlink("made", "data.bin");
  // Both sides are resolved to a full path, so the check does not depend on whether the link
  // stores a relative or an absolute target.
  EXPECT_EQ(TestShellOutput("readlink -f '" + served.File("made") + "'"),
            TestShellOutput("readlink -f '" + served.File("data.bin") + "'"));
  // Its newline is ours: text mode needs no conversion.
  sftp.SetAsciiMode(true);
  // Text mode was asked for but reports off, because with equal newlines there is nothing to
  // convert.
  EXPECT_FALSE(sftp.GetAsciiMode());
  TTestFolder local;
  // Text mode is still requested here and for the upload, and the binary content must come through
  // both unchanged.
  sftp.GetFile("data.bin", local.File("down.bin"), false);
  EXPECT_EQ(ReadTestFile(local.File("down.bin")), bytes);
  sftp.PutFile(local.File("down.bin"), "up.bin", 0, {}, 0, 0);
  EXPECT_EQ(ReadTestFile(served.File("up.bin")), bytes);
}
