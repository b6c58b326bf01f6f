// The OAuth profile base, the OneDrive profile, the loopback listener and
// the OneDrive resource against the tests' own identity and Graph service
// (FakeOneDrive.py over https with the test chain), a browser played by
// curl through the desktop hand-off and the wait dialog answered here.
#include "DvLog.h"
#include "DvRuntimeVars.h"
#include "VfsCopyJobs.h"
#include "VfsEntryImpl.h"
#include "VfsJobs.h"
#include "VfsOneDrive.h"
#include "VfsTlsTestSupport.h"
#include "VfsWriteJobs.h"
#include "VtFileAPIShell.h"
#include "VtHTTPClient.h"
#include "VtMainThread.h"
#include "VtXML.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

using testing::HasSubstr;
using testing::Not;

// Outside an anonymous namespace: the fixture below holds one.
class TFakeOneDrive : public TTestServer {
public:
  // The last argument is the text the fixture also stores as dcsOneDriveClientID and that the
  // hand-written curl requests send as client_id, so a change here has to be made in those places
  // too.
  explicit TFakeOneDrive(const TTestCertificates& Certs)
      : TTestServer({"python3", VFS_FAKE_ONEDRIVE, Certs.File("chain.pem"), Certs.File("leaf.key"), "test-client"})
  {
  }
  std::string Base() const { return "https://127.0.0.1:" + std::to_string(Port()); }
  // The string is built from the stream's pointer and size, not as a C string, so file content
  // with zero bytes comes back whole.
  std::string Get(const std::string& Path) const
  {
    TMemoryStream stream;
    VtHTTPDownload(Base() + Path, &stream);
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  }
  nlohmann::json Json(const std::string& Path) const { return nlohmann::json::parse(Get(Path)); }
  // Query is pasted into the address without encoding and the answer is dropped. Settings are
  // joined with "&", as in "page=1&nextorigin=...", so a value must not contain that sign itself.
  void Control(const std::string& Query) const { Get("/_control?" + Query); }
  // Unlike Control, this encodes the path, so slashes and blanks in it survive the query. A
  // trailing slash, as in "docs/", is how the tests ask for a folder. If the answer has no text
  // under "id", the JSON conversion throws and the test fails there.
  std::string Seed(const std::string& Path, std::int64_t Size = 0) const
  {
    return Json("/_seed?path=" + VtURLPercentEncode(Path) + "&size=" + std::to_string(Size))["id"];
  }
};

namespace {

// Runs Command and answers its output.
std::string OneDriveShell(const std::string& Command)
{
  // Blocks until the command closes its output. The exit status is dropped and a failed popen
  // gives an empty string, so callers judge by the text alone. Standard error is not captured
  // unless the command itself adds 2>&1.
  std::string out;
  FILE* p = popen(Command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

// The single quotes keep the shell from acting on the &, ? and # of an address. S goes in
// unchanged, so it must not hold a single quote of its own.
std::string OneDriveQuoted(const std::string& S)
{
  return "'" + S + "'";
}

// Sorted, so that tests can compare with a fixed list whatever order the folder enumerates in.
std::vector<std::string> OneDriveChildNames(IVfsEntry* AFolder)
{
  std::vector<std::string> names;
  IVfsEnumEntriesExRef children = static_cast<IVfsEntryEx*>(AFolder)->EnumChildren(false);
  IVfsEntryExRef child;
  while (children->Next(child)) names.push_back(child->Name());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Connects the pieces of a sign-in: the settings send the profile to Fake, the hand-off ends in
// Browse and the wait dialog in the counters below. Settings, dialog, hand-offs, clock and class
// list are shared by the whole process, so whatever a test changes there must be undone in the
// destructor. Jobs go through Run, which gathers their messages in Logged for the search for
// secrets.
class VfsOneDriveTest : public VfsTlsTest {
protected:
  // Fake is a member with an initializer, so it has been constructed before this body runs and its
  // port can go into the settings.
  VfsOneDriveTest()
  {
    Log->SetEnabled(true);
    Log->SetMaxSize(5000);
    Log->SetIncludes(TDvLogIncludes{liConnection, liWarning});
    EXPECT_TRUE(VfsRegisterOneDrive(*VfsManager(), Policies));
    DvSetCloudSetting(dcsOneDriveClientID, "test-client");
    DvSetCloudSetting(dcsOneDriveAuthorizeURL, Fake.Base() + "/authorize");
    DvSetCloudSetting(dcsOneDriveTokenURL, Fake.Base() + "/token");
    DvSetCloudSetting(dcsOneDriveGraphURL, Fake.Base());
    VfsSetOAuthWaitDialog([this](TComponent*, const TVfsOAuthWaitPrompt& APrompt, std::function<void()> ACancel) {
      WaitTexts.push_back(APrompt.Text);
      ++WaitCount;
      CancelWait = std::move(ACancel);
      // The cancel call is queued and not made here, because the close handle is returned only
      // after this line. It therefore arrives once the wait has been set up, as a click would.
      if (CancelAtOnce) VtQueueOnMainThread([this] { CancelWait(); });
      return TVfsOAuthWaitClose([this] { ++WaitsClosed; });
    });
    // Only the second hand-off is filled, the one that receives an address to open. The previous
    // set is kept so that the destructor can put it back.
    FSavedHandoffs = VtSetDesktopHandoffs({{}, [this](const std::string& AURL) { return Browse(AURL); }, {}, {}});
  }
  ~VfsOneDriveTest() override
  {
    // Roots go first, while the profile kind is still registered and the fake is still running,
    // since Fake is a member and outlives this body.
    for (const auto& root : Roots) root->DestroyRoot();
    Roots.clear();
    // The kind leaves the class list again: other tests see the kinds they register.
    GetProfileClasses().Remove(&TOneDriveProfile::ClassRec);
    // The threads use this object's Pages and PageLock, so they must end before the members do.
    // Destroying a thread that is still joinable would also terminate the program.
    for (std::thread& t : Browsers) t.join();
    VtSetDesktopHandoffs(FSavedHandoffs);
    VfsSetOAuthWaitDialog({});
    VfsOAuthSetClock({});
    for (TDvCloudSetting s : {dcsOneDriveClientID, dcsOneDriveAuthorizeURL, dcsOneDriveTokenURL, dcsOneDriveGraphURL})
      DvSetCloudSetting(s, {});
  }

  // The browser: curl follows the authorization page's redirects to the
  // listener (unless only the address is to be recorded).
  bool Browse(const std::string& AURL)
  {
    Launched.push_back(AURL);
    // Raised after the address has been stored: a thread that sees the new count may then read
    // Launched.back().
    ++LaunchCount;
    if (!BrowserFollows) return true;
    // Returns to the sign-in at once and lets curl run beside it, because the listener's redirect
    // can only be served while the sign-in goes on. AURL is captured by value as the thread
    // outlives this call.
    Browsers.emplace_back([this, AURL] {
      // With 2>&1 a curl failure ends up in Pages as text, where a failing expectation will show
      // it.
      const std::string page = OneDriveShell("curl -sS -L --max-redirs 5 --cacert " + OneDriveQuoted(Certificates->File("root.pem")) +
                                     " " + OneDriveQuoted(AURL) + " 2>&1");
      const std::lock_guard guard(PageLock);
      Pages.push_back(page);
    });
    return true;
  }

  // A OneDrive profile (saved as Name unless Name is empty) with a refresh
  // token the fake knows, and a root of its resource.
  TVfsRef<TVfsEntry> Root(const std::string& Name, const std::string& RefreshToken = {})
  {
    // Without RefreshToken the profile has none, so loading the root has to go through the
    // browser. With one, the fake is told of it first, and it is set before Save so that the
    // stored profile holds it as well. Roots keeps a second reference, so the destructor can
    // destroy the root even when an ASSERT leaves the test early.
    auto profile = std::make_unique<TOneDriveProfile>();
    profile->New();
    if (!RefreshToken.empty()) {
      Fake.Control("refresh=" + RefreshToken);
      profile->SetRefreshToken(RefreshToken);
    }
    if (!Name.empty()) profile->Save(Name);
    Roots.push_back(TVfsEntry::CreateRoot(std::make_unique<TVfsOneDriveResource>(std::move(profile)),
                                          "profile:" + (Name.empty() ? std::string("unnamed") : Name)));
    return Roots.back();
  }
  static TOneDriveProfile& ProfileOf(IVfsEntry* ARoot)
  {
    // The cast is unchecked: it holds for entries made by Root, whose resource is a
    // TVfsOneDriveResource. The profile belongs to that resource, so the reference must not be
    // used after the root has gone.
    return *static_cast<TVfsOneDriveResource*>(ARoot->Resource())->Profile();
  }

  template <class TMake>
  TJobStatus Run(TMake AMake, const std::function<void(TJob*)>& AAfter = {})
  {
    // AMake creates the job in a context that lives only for this call. The job itself is not
    // returned, so a caller who wants more than its status has to fetch it in AAfter, which runs
    // after the job has ended and before the context goes.
    TJobContext context(&LogOwner);
    TJob* job = AMake(&context);
    context.Run();
    context.WaitFor();
    if (AAfter) AAfter(job);
    // Messages are moved to Logged and the log is emptied, so each one is added once over several
    // runs. The error and info texts are added too, which puts them under the same search for
    // secrets. Error holds the last run's text alone.
    for (int i = 0; i < Log->Count(); ++i) Logged += Log->Messages(i) + "\n";
    Log->Clear();
    Error = job->ErrorMessage();
    Logged += Error + "\n" + job->InfoString() + "\n";
    return job->Status();
  }
  TJobStatus Load(IVfsEntry* AFolder)
  {
    return Run([&](TJobContext* C) { return C->MakeJob<TVfsLoadDirJob>(AFolder, false); });
  }
  std::string Read(IVfsEntry* AEntry)
  {
    std::string data;
    // The stream is taken in the after-step, while the job still exists. A job that delivers no
    // stream leaves data empty, so a failed read and an empty file look the same here.
    Run([&](TJobContext* C) { return C->MakeJob<TVfsGetStreamJob>(AEntry); },
        [&data](TJob* AJob) {
          if (const std::shared_ptr<TStream> s = static_cast<TVfsGetStreamJob*>(AJob)->TakeStream()) {
            data.resize(static_cast<std::size_t>(s->Size()));
            // The position is set back to the start, since the job may leave it elsewhere after
            // filling the stream.
            s->SetPosition(0);
            if (!data.empty()) s->ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()));
          }
        });
    return data;
  }
  TJobStatus Put(IVfsEntry* AFolder, const std::string& AName, std::int64_t ASize, char AFill = 'x')
  {
    // The local file is the same one for each upload and is overwritten. AFill lets a test tell
    // one upload's content from another's.
    const std::string local = Files.File("upload.bin");
    WriteTestFile(local, std::string(static_cast<std::size_t>(ASize), AFill));
    return Run([&](TJobContext* C) { return C->MakeJob<TVfsPutFileJob>(local, AFolder, AName, nullptr); });
  }
  static IVfsEntryExRef Child(IVfsEntry* AFolder, const std::string& AName)
  {
    // The result of FindChild is not looked at: a name that is not there shows as a reference that
    // tests false, which is how tests check that an entry has gone.
    IVfsEntryExRef child;
    static_cast<IVfsEntryEx*>(AFolder)->FindChild(AName, child, false);
    return child;
  }
  static std::string IdOf(IVfsEntry* AEntry)
  {
    return static_cast<IVfsEntryEx*>(AEntry)->ExAttr().GetStringAttr(TVfsOneDriveResource::IdAttribute());
  }
  // The requests the fake saw since the last call.
  nlohmann::json Requests()
  {
    // The fake answers its whole log each time and FSeen remembers how much was handed out. With 5
    // entries seen and 8 in the log, entries 5 to 7 are returned and FSeen becomes 8. A call thus
    // also resets the starting point for the next one.
    nlohmann::json all = Fake.Json("/_log");
    nlohmann::json fresh = nlohmann::json::array();
    for (std::size_t i = FSeen; i < all.size(); ++i) fresh.push_back(all[i]);
    FSeen = all.size();
    return fresh;
  }
  // Every code, verifier and token the sign-ins used appears in no text of the test.
  void ExpectNoSecretsIn(const std::string& AText)
  {
    // The issued list is fetched at the time of the call, so this belongs at the end of a test,
    // when the sign-ins are done and Logged is complete.
    const nlohmann::json state = Fake.Json("/_state");
    for (const auto& secret : state["issued"]) EXPECT_THAT(AText, Not(HasSubstr(secret.get<std::string>())));
    EXPECT_THAT(AText, Not(HasSubstr("pre-authorised-secret")));
  }

  TFakeOneDrive Fake{*Certificates};
  TTestFolder Files;
  TDvLog* Log = new TDvLog(&LogOwner);
  std::string Logged;
  std::vector<TVfsRef<TVfsEntry>> Roots;
  std::vector<std::string> Launched;
  bool BrowserFollows = true;
  std::vector<std::thread> Browsers;
  // Guards Pages against the browser threads, which append to it. Tests read Pages without the
  // lock, but only after joining those threads.
  std::mutex PageLock;
  std::vector<std::string> Pages;
  std::vector<std::string> WaitTexts;
  // What threads of a test poll (the vectors are the main thread's).
  std::atomic<std::size_t> LaunchCount{0};
  std::atomic<std::size_t> WaitCount{0};
  std::function<void()> CancelWait;
  bool CancelAtOnce = false;
  int WaitsClosed = 0;

private:
  TVtDesktopHandoffs FSavedHandoffs;
  std::size_t FSeen = 0;
};

TEST_F(VfsOneDriveTest, ProfilesProposeNamesKeepTheFirstNameOnlyUnnamedAndSignOutWithTheirPasswords)
{
  struct TNameCase {
    std::string First, Display, Name;
  };
  // The name is built from the first name if there is one, else from the display name, else it is
  // the plain product name without a possessive.
  for (const TNameCase& t : {TNameCase{"Ann", "Ann Smith", "Ann's OneDrive"}, TNameCase{"", "Ann Smith", "Ann Smith's OneDrive"},
                             TNameCase{"", "", "OneDrive"}}) {
    TOneDriveProfile p;
    p.SetFirstName(t.First);
    p.SetDisplayName(t.Display);
    EXPECT_EQ(p.GetAutoShortNameEx(), t.Name);
  }
  TOneDriveProfile p;
  p.New();
  EXPECT_EQ(p.HelpKeyword(), "ProfileOneDrive");
  // The profile has no name yet, so its first name counts as stored. After Save("Drive") below,
  // the node has no FirstName while the display name and both tokens are there.
  EXPECT_TRUE(p.IsPropStored(TOneDriveProfile::ipFirstName));
  p.SetFirstName("Ann");
  p.SetDisplayName("Ann Smith");
  p.SetEmail("ann@example.org");
  p.SetAccessToken("access secret");
  p.SetRefreshToken("refresh secret");
  p.Save("Drive");
  TVtXMLElement* node = p.GetNode();
  ASSERT_TRUE(node);
  EXPECT_FALSE(node->NodeOf("FirstName"));
  EXPECT_TRUE(node->NodeOf("DisplayName"));
  EXPECT_TRUE(node->NodeOf("AccessToken"));
  EXPECT_TRUE(node->NodeOf("RefreshToken"));

  // An equal name is no change; another one is.
  p.SetModified(false);
  p.SetDisplayName("Ann Smith");
  EXPECT_FALSE(p.Modified());
  p.SetDisplayName("Ann B. Smith");
  EXPECT_TRUE(p.Modified());

  p.ClearPasswords(*node);
  EXPECT_FALSE(node->NodeOf("AccessToken"));
  EXPECT_FALSE(node->NodeOf("RefreshToken"));
  EXPECT_TRUE(node->NodeOf("DisplayName"));
  EXPECT_TRUE(node->NodeOf("Email"));
}

TEST_F(VfsOneDriveTest, TheListenerAnswersEachRequestAlsoBesideASpareConnection)
{
  std::vector<TVfsOAuthOutcome> outcomes;
  std::string code;
  TVfsOAuthPages pages;
  pages.Title = "T";
  pages.Accepted = "Accepted <ok>";
  // The callback may add outcomes more than once, so they are collected in a list. That lets the
  // test show that the refused requests below reported nothing.
  auto server = TVfsOAuthRedirectServer::Start("/x", pages, "the-state", [&](const TVfsOAuthResult& AResult) {
    outcomes.push_back(AResult.Outcome);
    code = AResult.Code;
  });
  const std::string base = "http://127.0.0.1:" + std::to_string(server->Port());
  EXPECT_EQ(server->RedirectURL(), base + "/x/oauth2redirect");
  // A connection that sends nothing (a browser's spare one) holds nobody up.
  const int idle = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(server->Port()));
  ASSERT_EQ(::connect(idle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Without -L the 302 itself is reported and not the page it leads to. If the listener stalled,
  // --max-time would end curl with the code 000 and the comparison would fail instead of hanging.
  const auto status = [](const std::string& AArgs) {
    return OneDriveShell("curl -s -o /dev/null -w '%{http_code}' --max-time 5 " + AArgs);
  };
  struct TCase {
    std::string Args, Status;
  };
  // The order matters. A redirect without the state is refused with 400 and does not use up the
  // sign-in, so c2 with the right state still gets its 302. After that the redirect address is
  // spent, and c3 gets 404 although its state is right.
  for (const TCase& t : {TCase{OneDriveQuoted(base + "/dvlogo.png"), "200"}, TCase{OneDriveQuoted(base + "/elsewhere"), "404"},
                         TCase{"-H " + OneDriveQuoted("X-Big: " + std::string(9000, 'a')) + " " + OneDriveQuoted(base + "/x/oauth2success"), "431"},
                         TCase{"-X POST " + OneDriveQuoted(base + "/x/oauth2redirect"), "405"},
                         TCase{OneDriveQuoted(base + "/x/oauth2redirect?code=c1"), "400"},
                         TCase{OneDriveQuoted(base + "/x/oauth2redirect?code=c2&state=the-state"), "302"},
                         TCase{OneDriveQuoted(base + "/x/oauth2redirect?code=c3&state=the-state"), "404"}})
    EXPECT_EQ(status(t.Args), t.Status) << t.Args;
  EXPECT_THAT(OneDriveShell("curl -s " + OneDriveQuoted(base + "/x/oauth2success")), HasSubstr("Accepted &lt;ok&gt;"));
  ::close(idle);
  // The shell calls above block this thread, so the main loop is run here until the outcome has
  // come in.
  EXPECT_TRUE(VtRunMainLoopUntil([&] { return !outcomes.empty(); }, 5000));
  EXPECT_EQ(outcomes, std::vector<TVfsOAuthOutcome>{oaoCode});
  EXPECT_EQ(code, "c2");
  server->Stop();
}

TEST_F(VfsOneDriveTest, TheBrowserSignInChecksStateAndVerifierAndReadsTheAccount)
{
  struct TAccountCase {
    std::string Mail, Upn, Email;
    bool Named, WrongStateFirst;
  };
  std::vector<std::string> challenges;
  // The mail address wins over the user principal name. An empty mail falls back to that name, but
  // only if it contains an @, so "ann-without-at" leaves the email empty.
  for (const TAccountCase& t : {TAccountCase{"ann@example.org", "x@y", "ann@example.org", true, true},
                                TAccountCase{"", "ann@corp.example", "ann@corp.example", false, false},
                                TAccountCase{"", "ann-without-at", "", true, false}}) {
    SCOPED_TRACE(t.Upn);
    Fake.Control("mail=" + t.Mail + "&upn=" + t.Upn);
    // In the wrong-state case Browse only records the address, because the thread below plays the
    // browser and must send its forged redirect first.
    BrowserFollows = !t.WrongStateFirst;
    const std::size_t launched = Launched.size();
    auto root = Root(t.Named ? "Drive" + std::to_string(Roots.size()) : "");
    if (t.WrongStateFirst) {
      // The wrong state is answered 400 and ignored; the right one then completes.
      Launched.clear();
      LaunchCount = 0;
      // Load does not return before the sign-in ends, so the requests have to come from another
      // thread. It waits for LaunchCount, reset just above, and then takes the listener's address
      // from the recorded URL.
      std::thread browser([&] {
        while (LaunchCount.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::string redirect;
        ASSERT_TRUE(VtFindURLQueryValue(Launched.back(), "redirect_uri", redirect));
        const std::string root = OneDriveQuoted(Certificates->File("root.pem"));
        const std::string status = OneDriveShell("curl -s -o /dev/null -w '%{http_code}' " + OneDriveQuoted(redirect + "?code=forged&state=wrong"));
        EXPECT_EQ(status, "400");
        OneDriveShell("curl -sS -L --cacert " + root + " " + OneDriveQuoted(Launched.back()));
      });
      EXPECT_EQ(Load(root.get()), jsSuccess) << Error;
      browser.join();
    } else {
      EXPECT_EQ(Load(root.get()), jsSuccess) << Error;
    }
    ASSERT_EQ(Launched.size(), t.WrongStateFirst ? 1u : launched + 1);
    const std::string url = Launched.back();
    EXPECT_TRUE(url.starts_with(Fake.Base() + "/authorize?")) << url;
    std::string challenge, method, redirect;
    EXPECT_TRUE(VtFindURLQueryValue(url, "code_challenge", challenge));
    EXPECT_TRUE(VtFindURLQueryValue(url, "code_challenge_method", method));
    EXPECT_TRUE(VtFindURLQueryValue(url, "redirect_uri", redirect));
    EXPECT_EQ(method, "S256");
    EXPECT_TRUE(redirect.starts_with("http://127.0.0.1:")) << redirect;
    challenges.push_back(challenge);
    EXPECT_EQ(WaitTexts.back(), "Waiting for OneDrive authorization");

    TOneDriveProfile& profile = ProfileOf(root.get());
    EXPECT_EQ(profile.DisplayName(), "Ann Smith");
    EXPECT_EQ(profile.Email(), t.Email);
    EXPECT_EQ(profile.FirstName(), "Ann");
    EXPECT_EQ(profile.RefreshToken(), Fake.Json("/_state")["refresh"].back().get<std::string>());
    if (t.Named) {
      // Saved at once: the stored profile holds the new refresh token.
      TOneDriveProfile stored;
      stored.Open(profile.GetNode());
      EXPECT_EQ(stored.RefreshToken(), profile.RefreshToken());
      EXPECT_EQ(stored.Email(), t.Email);
    }
  }
  EXPECT_EQ(WaitsClosed, 3);
  // A fresh verifier each time; the token requests carried the verifier in
  // their body, never a secret, never a query.
  EXPECT_NE(challenges[0], challenges[1]);
  EXPECT_NE(challenges[1], challenges[2]);
  int exchanges = 0;
  for (const auto& r : Requests()) {
    if (r["path"] != "/token") continue;
    EXPECT_EQ(r["query"], "");
    EXPECT_THAT(r["fields"].dump(), Not(HasSubstr("client_secret")));
    if (r["fields"].dump().find("code_verifier") != std::string::npos) ++exchanges;
  }
  EXPECT_EQ(exchanges, 3);
  ExpectNoSecretsIn(Logged);
}

TEST_F(VfsOneDriveTest, ARefreshTokenOpensWithoutTheBrowserAndARotatedOneIsSavedAtOnce)
{
  // With rotate=1 the fake hands out a new refresh token in place of "rt-seeded". The profile must
  // hold the new one both in memory and in its stored node, or the next start would present the
  // old one.
  Fake.Control("rotate=1");
  auto root = Root("Drive", "rt-seeded");
  EXPECT_EQ(Load(root.get()), jsSuccess) << Error;
  EXPECT_TRUE(Launched.empty());
  EXPECT_TRUE(WaitTexts.empty());
  EXPECT_EQ(OneDriveChildNames(root.get()), std::vector<std::string>{});  // an empty drive's root, loaded
  EXPECT_TRUE(root->IsLoaded());
  TOneDriveProfile& profile = ProfileOf(root.get());
  EXPECT_NE(profile.RefreshToken(), "rt-seeded");
  TOneDriveProfile stored;
  stored.Open(profile.GetNode());
  EXPECT_EQ(stored.RefreshToken(), profile.RefreshToken());

  // The fake refuses a missing or wrong verifier.
  const std::string rootPem = OneDriveQuoted(Certificates->File("root.pem"));
  const std::string challenge = VfsOAuthS256Challenge("the right verifier");
  // The empty entry adds no code_verifier field at all; the other sends a wrong one. Each round
  // fetches its own code, so the second refusal cannot come from a code already used.
  for (const std::string& verifier : {std::string(), std::string("&code_verifier=wrong")}) {
    // curl does not follow the redirect here and prints its target, so nothing needs to listen on
    // port 1.
    const std::string location = OneDriveShell(
        "curl -s -o /dev/null -w '%{redirect_url}' --cacert " + rootPem + " " +
        OneDriveQuoted(Fake.Base() + "/authorize?client_id=test-client&code_challenge_method=S256&code_challenge=" +
                       challenge + "&redirect_uri=http://127.0.0.1:1/x&state=s"));
    std::string code;
    ASSERT_TRUE(VtFindURLQueryValue(location, "code", code)) << location;
    const std::string answer = OneDriveShell("curl -s --cacert " + rootPem + " -d " +
                                             OneDriveQuoted("grant_type=authorization_code&client_id=test-client&code=" + code +
                                                            "&redirect_uri=http://127.0.0.1:1/x" + verifier) +
                                             " " + OneDriveQuoted(Fake.Base() + "/token"));
    EXPECT_THAT(answer, HasSubstr("does not match the code_challenge"));
  }
  ExpectNoSecretsIn(Logged);
}

TEST_F(VfsOneDriveTest, SignInsThatBringNoCodeEndCancelled)
{
  enum TEnd { EndCancel, EndDenied, EndTimeOut };
  std::atomic<std::int64_t> shift{0};
  VfsOAuthSetClock([&shift] { return std::chrono::steady_clock::now() + std::chrono::minutes(shift.load()); });
  // The order counts: the clock thread below waits for the third wait dialog, so EndTimeOut has to
  // be the third case.
  for (TEnd end : {EndCancel, EndDenied, EndTimeOut}) {
    SCOPED_TRACE(static_cast<int>(end));
    Fake.Control(std::string("authorize=") + (end == EndDenied ? "deny" : "hold"));
    CancelAtOnce = end == EndCancel;
    shift = 0;
    std::thread clock;
    if (end == EndTimeOut)
      clock = std::thread([&] {
        while (WaitCount.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Moving the clock on by 6 minutes passes the limit of 5 without any real waiting. It
        // happens only once the wait is open, so that the wait began at the unshifted time.
        shift = 6;
      });
    auto root = Root("Drive" + std::to_string(Roots.size()));
    EXPECT_EQ(Load(root.get()), jsCancelled) << Error;
    if (clock.joinable()) clock.join();
    std::string redirect;
    ASSERT_TRUE(VtFindURLQueryValue(Launched.back(), "redirect_uri", redirect));
    std::string state;
    ASSERT_TRUE(VtFindURLQueryValue(Launched.back(), "state", state));
    // A redirect after the wait gets 404.
    EXPECT_EQ(OneDriveShell("curl -s -o /dev/null -w '%{http_code}' " + OneDriveQuoted(redirect + "?code=late&state=" + state)), "404");
    EXPECT_TRUE(ProfileOf(root.get()).RefreshToken().empty());
    if (end == EndTimeOut) {
      EXPECT_THAT(Logged, HasSubstr("not completed within 5 minutes"));
    }
  }
  // Joined here so that Pages is complete. The list must then be cleared, because the destructor
  // joins what is left in it and joining a thread twice throws.
  for (std::thread& t : Browsers) t.join();
  Browsers.clear();
  // The denied sign-in showed the cancellation page, escaped.
  bool denied = false;
  for (const std::string& page : Pages) denied = denied || page.find("OneDrive authorization cancelled.") != std::string::npos;
  EXPECT_TRUE(denied);
  EXPECT_EQ(WaitsClosed, 3);
  ExpectNoSecretsIn(Logged);
}

TEST_F(VfsOneDriveTest, AFailedRedirectShowsTheProviderTextEscaped)
{
  Fake.Control("authorize=fail");
  auto root = Root("Drive");
  EXPECT_EQ(Load(root.get()), jsCancelled);
  for (std::thread& t : Browsers) t.join();
  Browsers.clear();
  ASSERT_EQ(Pages.size(), 1u);
  EXPECT_THAT(Pages[0], HasSubstr("Unable to complete OneDrive authorization."));
  EXPECT_THAT(Pages[0], HasSubstr("&lt;b&gt;broken&lt;/b&gt; &amp; gone"));
  // The log is plain text and keeps the provider's characters as they came, while the page above
  // shows them escaped.
  EXPECT_THAT(Logged, HasSubstr("Unable to authenticate: <b>broken</b> & gone"));
}

TEST_F(VfsOneDriveTest, WithoutAnApplicationOrWindowsThereIsNoSignIn)
{
  DvSetCloudSetting(dcsOneDriveClientID, "");
  // The refresh token is known to the fake, so the missing client ID alone makes this load fail.
  // It is an error that names the setting, whereas the missing dialog further down ends as
  // cancelled.
  auto root = Root("Drive", "rt-known");
  EXPECT_EQ(Load(root.get()), jsError);
  EXPECT_THAT(Error, HasSubstr("OneDriveClientID"));
  DvSetCloudSetting(dcsOneDriveClientID, "test-client");
  VfsSetOAuthWaitDialog({});
  auto other = Root("Other");
  EXPECT_EQ(Load(other.get()), jsCancelled);
  EXPECT_THAT(Logged, HasSubstr("Sign in to OneDrive from the windowed program"));
  EXPECT_TRUE(Launched.empty());
}

TEST_F(VfsOneDriveTest, TheDriveIsListedReadAndWrittenWithTheTokenOnlyOnItsOrigin)
{
  // Two entries a page turn the five files into pages of 2, 2 and 1, the three requests counted
  // below.
  Fake.Control("page=2");
  const std::string dirId = Fake.Seed("docs/");
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) Fake.Seed(std::string("docs/") + name, 10);
  // Seeding b.txt again with 300 bytes sets it apart from its 10-byte neighbours.
  Fake.Seed("docs/b.txt", 300);
  auto root = Root("Drive", "rt-known");
  ASSERT_EQ(Load(root.get()), jsSuccess) << Error;
  IVfsEntryExRef docs = Child(root.get(), "docs");
  ASSERT_TRUE(docs);
  EXPECT_EQ(IdOf(docs.get()), dirId);
  ASSERT_EQ(Load(docs.get()), jsSuccess) << Error;
  // Three pages, all of them listed.
  EXPECT_EQ(OneDriveChildNames(docs.get()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}));
  int pages = 0;
  for (const auto& r : Requests())
    if (r["method"] == "GET" && r["path"] == "/v1.0/me/drive/items/" + dirId + "/children") ++pages;
  EXPECT_EQ(pages, 3);

  // Content through the redirect to the other origin, without the token.
  const std::string content = Read(Child(docs.get(), "b.txt").get());
  EXPECT_EQ(content.size(), 300u);
  EXPECT_EQ(content, Fake.Get("/_content?id=" + IdOf(Child(docs.get(), "b.txt").get())));

  // One PUT at the threshold, a session one byte above (chunks checked by the fake).
  ASSERT_EQ(Put(docs.get(), "at limit.bin", TVfsOneDriveResource::UploadThreshold), jsSuccess) << Error;
  ASSERT_EQ(Put(docs.get(), "above.bin", TVfsOneDriveResource::UploadThreshold + 1, 'y'), jsSuccess) << Error;
  std::vector<std::string> ranges;
  int puts = 0;
  for (const auto& r : Requests()) {
    if (r["method"] == "PUT" && r["host"] == "127.0.0.1") ++puts;
    if (r["method"] == "PUT" && r["host"] == "localhost") ranges.push_back(r["range"]);
  }
  EXPECT_EQ(puts, 1);
  // The total is the threshold of 4194304 plus one. The first chunk carries 3276800 bytes and the
  // second the remaining 917505; range ends are inclusive, so the last one is 4194304.
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes 0-3276799/4194305", "bytes 3276800-4194304/4194305"}));
  const nlohmann::json tree = Fake.Json("/_state")["tree"];
  EXPECT_EQ(tree["docs/at limit.bin"]["size"], TVfsOneDriveResource::UploadThreshold);
  EXPECT_EQ(tree["docs/above.bin"]["size"], TVfsOneDriveResource::UploadThreshold + 1);
  EXPECT_EQ(Fake.Get("/_content?id=" + tree["docs/above.bin"]["id"].get<std::string>()),
            std::string(static_cast<std::size_t>(TVfsOneDriveResource::UploadThreshold + 1), 'y'));

  // Names go percent-encoded into the addresses.
  ASSERT_EQ(Put(docs.get(), "a b#%?.txt", 3), jsSuccess) << Error;
  EXPECT_TRUE(Fake.Json("/_state")["tree"].contains("docs/a b#%?.txt"));

  // Replacing keeps the id; so does renaming; folders, moves, times, deletes.
  const std::string aId = IdOf(Child(docs.get(), "a.txt").get());
  ASSERT_EQ(Put(docs.get(), "a.txt", 5, 'z'), jsSuccess) << Error;
  EXPECT_EQ(IdOf(Child(docs.get(), "a.txt").get()), aId);
  EXPECT_EQ(Child(docs.get(), "a.txt")->Size(), 5);
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsRenameJob>(Child(docs.get(), "a.txt").get(), "renamed.txt"); }),
            jsSuccess)
      << Error;
  EXPECT_EQ(IdOf(Child(docs.get(), "renamed.txt").get()), aId);
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsMakeDirJob>(root.get(), "made", nullptr, TVfsCopyToOptions{}); }),
            jsSuccess)
      << Error;
  IVfsEntryExRef made = Child(root.get(), "made");
  ASSERT_TRUE(made);
  // A folder just made counts as loaded, so it can take the move below without being listed first.
  EXPECT_TRUE(made->IsLoaded());
  ASSERT_EQ(Run([&](TJobContext* C) {
              return C->MakeJob<TVfsMoveToJob>(Child(docs.get(), "renamed.txt").get(), made.get(), "moved.txt",
                                               TVfsCopyToOptions{});
            }),
            jsSuccess)
      << Error;
  EXPECT_EQ(IdOf(Child(made.get(), "moved.txt").get()), aId);
  EXPECT_FALSE(Child(docs.get(), "renamed.txt"));
  // The job is given local time. Starting from a UTC value and converting it makes the expected
  // text the same in any time zone.
  const TDateTime when = VtTimeToDateTime(VtUTCToLocalTime(VtEncodeDateTime(2023, 4, 5, 6, 7, 8, 0)));
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsSetLastModifiedJob>(Child(made.get(), "moved.txt").get(), when); }),
            jsSuccess)
      << Error;
  EXPECT_EQ(Fake.Json("/_state")["tree"]["made/moved.txt"]["modified"], "2023-04-05T06:07:08Z");
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsRemoveDirJob>(docs.get(), false); }), jsSuccess) << Error;
  EXPECT_FALSE(Child(root.get(), "docs"));
  EXPECT_FALSE(Fake.Json("/_state")["tree"].contains("docs/c.txt"));

  // The token went to the Graph origin only, and to every request there.
  for (const auto& r : Fake.Json("/_log")) {
    if (r["path"] == "/token") continue;
    EXPECT_EQ(r["auth"], r["host"] == "127.0.0.1") << r.dump();
  }
  ExpectNoSecretsIn(Logged);
}

TEST_F(VfsOneDriveTest, AFailedChunkCancelsItsSessionAndAPageOffTheServiceFailsTheListing)
{
  Fake.Control("failchunk=1");
  auto root = Root("Drive", "rt-known");
  ASSERT_EQ(Load(root.get()), jsSuccess) << Error;
  // Ten bytes above the threshold make this a session upload, so there is a session to cancel when
  // the chunk fails.
  EXPECT_EQ(Put(root.get(), "big.bin", TVfsOneDriveResource::UploadThreshold + 10), jsError);
  EXPECT_THAT(Error, HasSubstr("The chunk was lost. (generalException)"));
  const nlohmann::json state = Fake.Json("/_state");
  EXPECT_EQ(state["cancelled"].size(), 1u);
  EXPECT_FALSE(state["tree"].contains("big.bin"));

  Fake.Seed("x/1.txt", 1);
  Fake.Seed("x/2.txt", 1);
  // The files were seeded after the first load, so the root is loaded again to make "x" appear.
  ASSERT_EQ(Load(root.get()), jsSuccess) << Error;
  // One entry a page forces a next link for the two files. It points to the same port under the
  // name localhost, which is another origin although the same server answers.
  Fake.Control("page=1&nextorigin=https://localhost:" + std::to_string(Fake.Port()));
  IVfsEntryExRef x = Child(root.get(), "x");
  ASSERT_TRUE(x);
  EXPECT_EQ(Load(x.get()), jsError);
  EXPECT_THAT(Error, HasSubstr("continues off the service"));
  // The first page had brought an entry, but a listing that fails part way leaves the folder
  // without children rather than with some of them.
  EXPECT_EQ(OneDriveChildNames(x.get()), std::vector<std::string>{});
  ExpectNoSecretsIn(Logged);
}
