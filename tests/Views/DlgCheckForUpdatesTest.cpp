// Program updates and news without a window: the reply processing and the
// schedule as tables, the request URL with its flags and encoding, the
// state's stored values and notices, and the transfers against a local HTTPS
// server that counts the checks.
#include "DlgCheckForUpdates.h"

#include "TestEnv.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "VtDateTime.h"
#include "VtHTTPClient.h"
#include "VtMainThread.h"
#include "VtSettingsTree.h"
#include "VtStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Records the indexes of the change notices after each change.
class TNoticeRecorder : public TCheckForUpdatesState {
public:
  using TCheckForUpdatesState::TCheckForUpdatesState;
  // The base version is not called, so a notice goes no further than this list. A path with more
  // than one index belongs to something nested and is dropped, as is the announcement before a
  // change.
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override
  {
    if (!AChanging && Path.size() == 1) Notices.push_back(Path[0]);
  }
  // In order of arrival with repeats kept, so a test can see both that a notice came and that a
  // second one did not.
  std::vector<std::int32_t> Notices;
};

// The time of day is deliberate: it lets the tests tell a moment stored whole, as LastChecked is,
// from a date cut to its day, which must equal std::floor(Today).
const TDateTime Today = EncodeDate(2026, 12, 30) + EncodeTime(15, 30, 0, 0);

}  // namespace

TEST(CheckForUpdatesTest, RepliesUpdateTheBuildAndANewMessage)
{
  // Apart from the reply itself, each field is the state expected afterwards; Message says whether
  // the notice ipMessage must have been among those raised.
  struct TCase {
    const char* Name;
    const char* Reply;
    std::int32_t Build;
    const char* Title;
    std::int32_t Days;
    TDateTime Date;
    bool Message;
  };
  // The reply carries the cut-off as text in the short date format. Formatting it with the default
  // settings keeps the row valid whatever that format is.
  const TDateTime cutoff = EncodeDate(2027, 1, 15);
  const std::string cutoffText = FormatDateTime(DefaultFormatSettings().ShortDateFormat, cutoff, DefaultFormatSettings());
  // The table below holds only a pointer into this string, so it has to live as long as the table.
  const std::string withDate = "latestbuild=\"1200\" msgtitle=\"News\" msgbody=\"Body\" msgdays=\"3\" msgcutoff=\"" +
                               cutoffText + "\"";
  // Each row starts from title Old, body Kept, 5 days and 2026-01-01. Where title and body both
  // match, the build is still taken but msgdays="9" is ignored and 5 stays. In the other rows the
  // message is replaced as a whole: a missing msgdays gives 0 instead of keeping 5, and a missing
  // or unreadable cut-off becomes the current day.
  const TCase cases[] = {
      {"a new message", withDate.c_str(), 1200, "News", 3, cutoff, true},
      {"the same title and body", "latestbuild=\"1300\" msgtitle=\"Old\" msgbody=\"Kept\" msgdays=\"9\"", 1300, "Old",
       5, EncodeDate(2026, 1, 1), false},
      {"a cut-off that is no date", "msgtitle=\"T\" msgbody=\"B\" msgcutoff=\"soon\"", 0, "T", 0, std::floor(Today),
       true},
      {"an empty title", "latestbuild=\"x\" msgtitle=\"\" msgbody=\"B\"", 0, "", 0, std::floor(Today), true},
      {"no attributes at all", "<html></html>", 0, "", 0, std::floor(Today), true},
  };
  for (const TCase& c : cases) {
    TNoticeRecorder state;
    state.SetMsgTitle("Old");
    state.SetMsgBody("Kept");
    state.SetMsgDays(5);
    state.SetMsgDate(EncodeDate(2026, 1, 1));
    // The setters above raise notices too; without this, their entries would mix with those of the
    // reply.
    state.Notices.clear();
    CheckForUpdatesReply(state, c.Reply, Today);
    EXPECT_EQ(state.Build(), c.Build) << c.Name;
    // The check counts as made whatever came back, even for a reply without attributes, so the
    // schedule starts again from here.
    EXPECT_EQ(state.LastChecked(), Today) << c.Name;
    EXPECT_EQ(state.MsgTitle(), c.Title) << c.Name;
    EXPECT_EQ(state.MsgDays(), c.Days) << c.Name;
    EXPECT_EQ(state.MsgDate(), c.Date) << c.Name;
    const bool message = std::find(state.Notices.begin(), state.Notices.end(), TCheckForUpdatesState::ipMessage) !=
                         state.Notices.end();
    EXPECT_EQ(message, c.Message) << c.Name;
    // The day from which the message's days are counted is set only along with a new message. For
    // the unchanged one nothing is claimed about it here.
    if (c.Message) {
      EXPECT_EQ(state.MsgDaysDate(), std::floor(Today)) << c.Name;
    }
  }
}

TEST(CheckForUpdatesTest, TheScheduleByDaysAndPolicy)
{
  struct TCase {
    const char* Name;
    TDateTime LastChecked;
    int DayAmount;
    bool Disabled;
    bool Due;
  };
  // The bound is inclusive: with 7 days, 6.5 elapsed days are not enough and exactly 7 are. A last
  // check of 0 means never and is due at once, unless the day amount is 0 or the policy disables
  // checks, which both win over it.
  const TCase cases[] = {
      {"never checked", 0, 7, false, true},
      {"six and a half days ago", Today - 6.5, 7, false, false},
      {"seven days ago", Today - 7, 7, false, true},
      {"day amount 0", 0, 0, false, false},
      {"checks disabled by policy", 0, 7, true, false},
  };
  for (const TCase& c : cases) {
    TCheckForUpdatesState state;
    state.SetLastChecked(c.LastChecked);
    state.SetChecksDisabled(c.Disabled);
    // The current time is an argument, so the rows do not depend on the clock of the machine.
    EXPECT_EQ(CheckForUpdatesDue(state, c.DayAmount, Today), c.Due) << c.Name;
  }
}

TEST(CheckForUpdatesTest, TheQueryKeepsItsOrderFlagsAndEncoding)
{
  TUpdateQuery query;
  query.Product = "duvessa5";
  query.Minor = 2;
  query.Maintenance = 0;
  query.Build = 1234;
  // An ampersand inside a value would start a new parameter if it went out as it is, so it has to
  // arrive as %26. The space in the system version likewise becomes %20, not a plus sign.
  query.Language = "pt&BR";
  query.OsVersion = "6.1.0-18 amd64";
  // The query reports this machine name as oscpu=i386, not under its own name.
  query.Machine = "i686";
  // Without a site there is no URL at all, not a relative one.
  EXPECT_EQ(GetCheckForUpdatesURL("", query), "");
  EXPECT_EQ(GetCheckForUpdatesURL("https://updates.example.org", query),
            "https://updates.example.org/checkupdates.php?product=duvessa5&minor=2&maint=0&build=1234&edition=pro"
            "&cpuarch=x86_64&lang=pt%26BR&platform=linux&osver=6.1.0-18%20amd64&oscpu=i386");
  // The three flags appear as bare names without a value, and each has its fixed place: beta
  // before lang, silent and dark between lang and platform.
  query.Beta = query.Silent = query.Dark = true;
  // An empty machine name leaves the oscpu parameter out instead of sending it empty.
  query.Machine.clear();
  const std::string url = GetCheckForUpdatesURL("https://u.example", query);
  EXPECT_NE(url.find("&cpuarch=x86_64&beta&lang=pt%26BR&silent&dark&platform=linux&osver="), std::string::npos)
      << url;
  EXPECT_EQ(url.find("oscpu"), std::string::npos);
}

TEST(CheckForUpdatesTest, TheStateStoresItsValuesAndDatesAsDays)
{
  TNoticeRecorder state;
  state.SetMsgDate(Today);
  EXPECT_EQ(state.MsgDate(), std::floor(Today));
  state.SetBuild(5);
  // Storing the value already held raises no notice, so the list below has one entry for the build
  // and not two.
  state.SetBuild(5);
  EXPECT_EQ(state.Notices, (std::vector<std::int32_t>{TCheckForUpdatesState::ipMsgDate, TCheckForUpdatesState::ipBuild}));
  state.SetMsgTitle("T");
  state.SetLastChecked(Today);
  auto tree = std::make_unique<TVtSettingsTree>("Root");
  state.SaveEx(tree.get(), false);
  // A fresh state, so whatever it holds after loading can only have come through the tree.
  TCheckForUpdatesState read;
  read.LoadEx(tree.get());
  EXPECT_EQ(read.Build(), 5);
  EXPECT_EQ(read.MsgTitle(), "T");
  // The last check keeps its time of day through saving and loading, while the message date comes
  // back as a whole day.
  EXPECT_EQ(read.LastChecked(), Today);
  EXPECT_EQ(read.MsgDate(), std::floor(Today));
  EXPECT_EQ(DvUpdateSite(), "");  // none configured: nothing is ever contacted
}

// A local HTTPS server under the tests' own root, configured as the update
// site for the test's time.
class UpdateSiteTest : public ::testing::Test {
protected:
  // SSL_CERT_FILE makes the tests' own root the trusted one, so the client accepts the server's
  // certificate chain with verification left on.
  UpdateSiteTest()
      : FTrusted("SSL_CERT_FILE", FCertificates.File("root.pem")),
        FServer("https", {FCertificates.File("chain.pem"), FCertificates.File("leaf.key")})
  {
  }
  ~UpdateSiteTest() override
  {
    // The body runs before the members are destroyed, so a check still under way ends while the
    // server and the certificates exist. The site is shared by the whole process and is cleared
    // for the tests that expect none.
    EndSilentCheckForUpdates();
    DvSetUpdateSite("");
  }

  // The port is known only once the server runs. There is no slash at the end, since an update
  // site must be a bare origin and the paths are appended to it.
  std::string Site() const { return "https://127.0.0.1:" + std::to_string(FServer.Port()); }
  // How many checks the server answered.
  int Checks()
  {
    // The count is fetched with the plain download function and not with TUpdateHTTPGet, so it
    // also works in a test where no update site is set.
    TMemoryStream text;
    VtHTTPDownload(Site() + "/count", &text);
    return std::stoi(std::string(static_cast<const char*>(text.Memory()), static_cast<std::size_t>(text.Size())));
  }

  // Declared first because the two members after it are built from its files; members are
  // initialised in the order of declaration.
  TTestCertificates FCertificates;
  TScopedEnv FTrusted;
  TTestHTTPServer FServer;
};

namespace {

// Records what a transfer reported.
struct TTransferRecorder {
  void Text(void*, const std::string& Value) { Results.push_back("text " + Value); }
  void Error(void*, const std::string& Value) { Results.push_back("error " + Value); }
  void FileDone(void*) { Results.push_back("file"); }
  // Progress is kept apart from Results, so that Results holds nothing but the events that end a
  // transfer and its size can be compared with 1.
  void Progress(void*, std::int64_t Total, std::int64_t Read)
  {
    LastTotal = Total;
    LastRead = Read;
  }
  void Connect(TUpdateHTTPGet& Get)
  {
    Get.OnText = VtMethod<&TTransferRecorder::Text>(this);
    Get.OnError = VtMethod<&TTransferRecorder::Error>(this);
    Get.OnFileDone = VtMethod<&TTransferRecorder::FileDone>(this);
    Get.OnProgress = VtMethod<&TTransferRecorder::Progress>(this);
  }
  bool WaitForEnd(TUpdateHTTPGet& Get)
  {
    // Both conditions are needed: the transfer must be idle and its event must have arrived. False
    // means that 30 seconds passed without that.
    return VtRunMainLoopUntil([&] { return !Get.Busy() && !Results.empty(); }, 30'000);
  }
  std::vector<std::string> Results;
  // The value -1 means that no progress was reported yet; 0 would be a possible report.
  std::int64_t LastTotal = -1, LastRead = -1;
};

}  // namespace

TEST_F(UpdateSiteTest, WithoutASiteNothingIsAsked)
{
  DvSetUpdateSite("");
  TCheckForUpdatesState state;
  EXPECT_FALSE(CheckForUpdatesOnSchedule(state, 7, Today));
  SilentCheckForUpdates(state);
  TUpdateHTTPGet get;
  TTransferRecorder recorder;
  recorder.Connect(get);
  // The server would answer this address, so the error comes from the missing site and not from
  // the network.
  get.GetString(Site() + "/checkupdates.php");
  ASSERT_TRUE(recorder.WaitForEnd(get));
  ASSERT_EQ(recorder.Results.size(), 1u);
  EXPECT_TRUE(recorder.Results[0].starts_with("error ")) << recorder.Results[0];
  // The condition never holds, so this just runs the main loop for 200 ms, time enough for a check
  // started by mistake to show up in the state or in the server's count.
  VtRunMainLoopUntil([] { return false; }, 200);
  EXPECT_EQ(state.LastChecked(), 0);
  EXPECT_EQ(Checks(), 0);
}

TEST_F(UpdateSiteTest, ASilentCheckAsksOnceAndTakesTheReply)
{
  DvSetUpdateSite(Site());
  TCheckForUpdatesState state;
  // Day amount 0 starts nothing even though this state was never checked; the next call, with 7
  // days, returns true because it starts the check.
  EXPECT_FALSE(CheckForUpdatesOnSchedule(state, 0, Today));
  EXPECT_TRUE(CheckForUpdatesOnSchedule(state, 7, Today));
  SilentCheckForUpdates(state);  // one is running: not asked twice
  ASSERT_TRUE(VtRunMainLoopUntil([&] { return state.Build() == 99999; }, 30'000));
  EXPECT_EQ(state.MsgTitle(), "News");
  EXPECT_EQ(state.MsgDays(), 3);
  // The moment comes from the running check and not from Today, so the test asks only that it was
  // set.
  EXPECT_NE(state.LastChecked(), 0);
  EXPECT_EQ(Checks(), 1);
  EXPECT_FALSE(CheckForUpdatesDue(state, 7, state.LastChecked() + 1));
}

TEST_F(UpdateSiteTest, TransfersStayOnTheSiteAndWithinTheirLimits)
{
  DvSetUpdateSite(Site());
  // The same server and port under another name, so a refusal can only come from comparing the
  // origin.
  const std::string other = "https://localhost:" + std::to_string(FServer.Port());
  struct TCase {
    const char* Name;
    std::string URL;
    std::size_t Limit;
    const char* Expected;  // the start of the result
  };
  // The appended 0 lengthens the port, as in 40123 to 401230, which a mere comparison of
  // beginnings would accept. Redirects fail even when they stay on the site. In the last row no
  // length is announced, so the limit of 1000 has to be applied to the bytes as they arrive.
  const TCase cases[] = {
      {"the site's reply", Site() + "/checkupdates.php", UpdateReplyLimit, "text <update latestbuild=\"99999\""},
      {"another host of the same server", other + "/checkupdates.php", UpdateReplyLimit, "error "},
      {"a site that only begins the same", Site() + "0/checkupdates.php", UpdateReplyLimit, "error "},
      {"a redirect to another host", Site() + "/redirect?to=" + other + "/checkupdates.php", UpdateReplyLimit,
       "error "},
      {"a redirect on the site", Site() + "/redirect?to=/checkupdates.php", UpdateReplyLimit, "error "},
      {"a reply above the limit", Site() + "/file?size=70000", UpdateReplyLimit, "error "},
      {"a reply without a length above the limit", Site() + "/no-length", 1000, "error "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TUpdateHTTPGet get;
    TTransferRecorder recorder;
    recorder.Connect(get);
    get.GetString(c.URL, c.Limit);
    ASSERT_TRUE(recorder.WaitForEnd(get));
    ASSERT_EQ(recorder.Results.size(), 1u);
    EXPECT_TRUE(recorder.Results[0].starts_with(c.Expected)) << recorder.Results[0];
  }
  // Only the first row reached the check page; the refused addresses and both redirects were
  // stopped before a request for it.
  EXPECT_EQ(Checks(), 1);
}

TEST_F(UpdateSiteTest, AFileTransferWritesANewFileAndLeavesNoneWhenItFails)
{
  DvSetUpdateSite(Site());
  TTestFolder folder;
  {
    TUpdateHTTPGet get;
    TTransferRecorder recorder;
    recorder.Connect(get);
    get.GetFile(Site() + "/file?size=300000", folder.File("package.zip"));
    ASSERT_TRUE(recorder.WaitForEnd(get));
    EXPECT_EQ(recorder.Results, std::vector<std::string>{"file"});
    EXPECT_EQ(ReadTestFile(folder.File("package.zip")).size(), 300000u);
    struct stat st;
    ASSERT_EQ(::stat(folder.File("package.zip").c_str(), &st), 0);
    // Only the owner may read or write the package. The mask removes the file type bits from the
    // mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  {
    // A name that exists is neither written nor removed.
    TUpdateHTTPGet get;
    TTransferRecorder recorder;
    recorder.Connect(get);
    // This asks for 10 bytes under the name of the finished package, so the size of 300000 below
    // shows that the earlier file was left alone.
    get.GetFile(Site() + "/file?size=10", folder.File("package.zip"));
    ASSERT_TRUE(recorder.WaitForEnd(get));
    ASSERT_EQ(recorder.Results.size(), 1u);
    EXPECT_TRUE(recorder.Results[0].starts_with("error ")) << recorder.Results[0];
    EXPECT_EQ(ReadTestFile(folder.File("package.zip")).size(), 300000u);
  }
  {
    // Aborted mid-transfer: the error, and no file.
    TUpdateHTTPGet get;
    TTransferRecorder recorder;
    recorder.Connect(get);
    get.GetFile(Site() + "/slow", folder.File("slow.zip"));
    // Waiting for the first bytes makes sure that the abort meets a transfer already writing.
    ASSERT_TRUE(VtRunMainLoopUntil([&] { return recorder.LastRead > 0; }, 30'000));
    EXPECT_EQ(recorder.LastTotal, 1 << 20);
    get.Abort();
    ASSERT_TRUE(recorder.WaitForEnd(get));
    ASSERT_EQ(recorder.Results.size(), 1u);
    EXPECT_TRUE(recorder.Results[0].starts_with("error ")) << recorder.Results[0];
    EXPECT_FALSE(::access(folder.File("slow.zip").c_str(), F_OK) == 0);
  }
  {
    // Freed mid-transfer: no event, no file.
    TTransferRecorder recorder;
    {
      TUpdateHTTPGet get;
      recorder.Connect(get);
      get.GetFile(Site() + "/slow", folder.File("freed.zip"));
      ASSERT_TRUE(VtRunMainLoopUntil([&] { return recorder.LastRead > 0; }, 30'000));
    }
    VtRunMainLoopUntil([] { return false; }, 200);
    EXPECT_TRUE(recorder.Results.empty());
    EXPECT_FALSE(::access(folder.File("freed.zip").c_str(), F_OK) == 0);
  }
}

// Aborted right after it started, while it waits for a server that answers
// nothing: during the TLS handshake (a port that is listened on and never
// served) and at the first read of the body. The transfer ends with the
// error long before the client's own time-outs (30 s to connect, 60 s
// without a byte), and leaves no file.
TEST_F(UpdateSiteTest, AnAbortEndsAStalledTransferAtOnce)
{
  // The address leaves the port at 0, so the system picks a free one and getsockname reads it
  // back. Nothing calls accept, yet the system completes the TCP connection from the listen queue,
  // and the client then waits for a TLS answer that never comes.
  const int mute = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(mute, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ASSERT_EQ(::bind(mute, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(mute, 4), 0);
  ASSERT_EQ(::getsockname(mute, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string muteSite = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  TTestFolder folder;
  const struct {
    const char* Name;
    std::string Site;
    std::string Path;
  } cases[] = {
      {"handshake", muteSite, "/x.tar.xz"},
      {"first read", Site(), "/stall"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Transfers go only to the configured site, so it has to change along with the case.
    DvSetUpdateSite(c.Site);
    const std::string file = folder.File(std::string(c.Name) + ".part");
    TUpdateHTTPGet get;
    TTransferRecorder recorder;
    recorder.Connect(get);
    get.GetFile(c.Site + c.Path, file);
    // Gives the transfer 300 ms to reach the point where it stalls before it is aborted.
    VtRunMainLoopUntil([] { return false; }, 300);
    get.Abort();
    ASSERT_TRUE(VtRunMainLoopUntil([&] { return !get.Busy() && !recorder.Results.empty(); }, 10'000));
    ASSERT_EQ(recorder.Results.size(), 1u);
    EXPECT_TRUE(recorder.Results[0].starts_with("error ")) << recorder.Results[0];
    EXPECT_NE(::access(file.c_str(), F_OK), 0);
  }
  ::close(mute);
}

TEST(CheckForUpdatesTest, TheSiteMustBeAnHttpsOrigin)
{
  // Paths are appended to the site as text, so anything after the host and port is refused, even a
  // single slash, and so are a user part, plain http and an empty host.
  const struct {
    const char* Site;
    bool Origin;
  } cases[] = {
      {"https://updates.example.org", true}, {"https://127.0.0.1:8443", true}, {"http://updates.example.org", false},
      {"https://updates.example.org/", false}, {"https://user@updates.example.org", false},
      {"https://updates.example.org?x", false}, {"https://", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsUpdateSiteOrigin(c.Site), c.Origin) << c.Site;
}
