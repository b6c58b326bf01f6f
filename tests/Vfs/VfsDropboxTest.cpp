// The Dropbox profile, its request and error texts, the sign-in with a
// pasted code and token renewal, and the resource's file operations against
// the tests' own Dropbox service (FakeDropbox.py over https with the test
// chain); the browser and the code dialog are played here.
#include "DvLog.h"
#include "DvRuntimeVars.h"
#include "VfsCopyJobs.h"
#include "VfsDropboxResourceImpl.h"
#include "VfsEntryImpl.h"
#include "VfsJobs.h"
#include "VfsTlsTestSupport.h"
#include "VfsWriteJobs.h"
#include "VtFileAPIShell.h"
#include "VtHTTPClient.h"
#include "VtXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

using testing::HasSubstr;
using testing::Not;

// Outside an anonymous namespace: the fixture below holds one.
class TFakeDropbox : public TTestServer {
public:
  // The last argument equals the key the fixture stores in dcsDropboxAppKey, so the two literals
  // have to change together.
  explicit TFakeDropbox(const TTestCertificates& Certs)
      : TTestServer({"python3", VFS_FAKE_DROPBOX, Certs.File("chain.pem"), Certs.File("leaf.key"), "test-app-key"})
  {
  }
  std::string Base() const { return "https://127.0.0.1:" + std::to_string(Port()); }
  // Fetches with the application's own HTTP client and builds the string from pointer and length,
  // so a body with zero bytes in it keeps its full size.
  std::string Get(const std::string& Path) const
  {
    TMemoryStream stream;
    VtHTTPDownload(Base() + Path, &stream);
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  }
  nlohmann::json Json(const std::string& Path) const { return nlohmann::json::parse(Get(Path)); }
  // The query is sent as it stands: callers percent-encode values with special characters
  // themselves, and may join several settings with "&", as "revoke=...&failtoken=1" does.
  void Control(const std::string& Query) const { Get("/_control?" + Query); }
  // Changes the service's files behind the client's back; the tree learns of it only through a
  // later job. The path is encoded here, so callers pass it plain. A path ending in "/" makes a
  // folder, and Deleted leaves an item that the service still knows, but as deleted.
  void Seed(const std::string& Path, std::int64_t Size = 0, bool Deleted = false) const
  {
    Get("/_seed?path=" + VtURLPercentEncode(Path) + "&size=" + std::to_string(Size) + (Deleted ? "&deleted=1" : ""));
  }
};

namespace {

// Sorted, so that a comparison does not depend on the order in which the service or the tree gives
// the children.
std::vector<std::string> DropboxChildNames(IVfsEntry* AFolder)
{
  std::vector<std::string> names;
  IVfsEnumEntriesExRef children = static_cast<IVfsEntryEx*>(AFolder)->EnumChildren(false);
  IVfsEntryExRef child;
  while (children->Next(child)) names.push_back(child->Name());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Plays the user's part of a sign-in. A job that needs one hands a URL to the browser hook, which
// records it in Launched; the dialog hook then downloads that URL from the service and passes on
// the code found in the page. Settings, hooks and the registered class outlast a test, so whatever
// the constructor changes there the destructor has to put back.
class VfsDropboxTest : public VfsTlsTest {
protected:
  VfsDropboxTest()
  {
    Log->SetEnabled(true);
    Log->SetMaxSize(5000);
    Log->SetIncludes(TDvLogIncludes{liConnection, liWarning});
    EXPECT_TRUE(VfsRegisterDropbox(*VfsManager(), Policies));
    DvSetCloudSetting(dcsDropboxAppKey, "test-app-key");
    // One service plays all three addresses. Fake is a member and so already exists when this body
    // runs, which is why its port can be used here.
    for (TDvCloudSetting s : {dcsDropboxApiURL, dcsDropboxContentURL, dcsDropboxAuthorizeURL}) DvSetCloudSetting(s, Fake.Base());
    // The call returns the hooks it replaces, kept for the destructor. The new one opens nothing
    // and only records the URL; it captures this and must not outlive the fixture.
    FSavedHandoffs = VtSetDesktopHandoffs({{}, [this](const std::string& AURL) {
                                             Launched.push_back(AURL);
                                             return true;
                                           },
                                           {},
                                           {}});
    // The user pastes the code the authorization page showed.
    VfsSetOAuthCodeDialog([this](TComponent*, const TVfsOAuthCodePrompt& APrompt, TVfsOAuthCodeDone ADone) {
      Prompts.push_back(APrompt.Service);
      std::string page;
      if (!Launched.empty()) {
        TMemoryStream stream;
        // The last recorded URL belongs to the attempt now being asked about; earlier attempts
        // have left theirs in the list.
        VtHTTPDownload(Launched.back(), &stream);
        page.assign(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
      }
      // A page "CODE:abc" gives ADone(true, "abc"), the 5 being the length of "CODE:". Any other
      // page, or no launched URL at all, answers as a user who gives no code.
      ADone(page.starts_with("CODE:"), page.starts_with("CODE:") ? page.substr(5) : std::string());
    });
  }
  ~VfsDropboxTest() override
  {
    // The roots go first, while the service, the log and the profile class they were made with are
    // still there.
    for (const auto& root : Roots) root->DestroyRoot();
    Roots.clear();
    // The kind leaves the class list again: other tests see the kinds they register.
    GetProfileClasses().Remove(&TDropboxProfile::ClassRec);
    VtSetDesktopHandoffs(FSavedHandoffs);
    VfsSetOAuthCodeDialog({});
    // The sign-in test freezes this clock and leaves the reset to this line. The profile's own
    // clock, TDropboxProfile::SetClock, is not reset here: a test that sets it must clear it.
    TVfsDropboxResource::SetUtcClock({});
    for (TDvCloudSetting s : {dcsDropboxAppKey, dcsDropboxApiURL, dcsDropboxContentURL, dcsDropboxAuthorizeURL})
      DvSetCloudSetting(s, {});
  }

  // Makes a root over a fresh, not signed-in profile. An empty name skips Save, which gives an
  // unnamed profile that exists in memory only. The root's title, such as "profile:Box", is also
  // how a lookup path begins. The copy kept in Roots lets the destructor destroy the root even
  // when a test ends early.
  TVfsRef<TVfsEntry> Root(const std::string& Name)
  {
    auto profile = std::make_unique<TDropboxProfile>();
    profile->New();
    if (!Name.empty()) profile->Save(Name);
    Roots.push_back(TVfsEntry::CreateRoot(std::make_unique<TVfsDropboxResource>(std::move(profile)),
                                          "profile:" + (Name.empty() ? std::string("unnamed") : Name)));
    return Roots.back();
  }
  // The cast is unchecked, so pass only roots made by Root(). The reference points into the root's
  // resource and is good only while that lives.
  static TDropboxProfile& ProfileOf(IVfsEntry* ARoot) { return *static_cast<TVfsDropboxResource*>(ARoot->Resource())->Profile(); }

  // Runs one job to its end and returns its status. The job is used only while the local context
  // exists, so a caller that wants a result from it must take it in AAfter. Error holds the last
  // run's message alone, while Logged grows over all runs; clearing the log after copying keeps a
  // line from being collected twice.
  template <class TMake>
  TJobStatus Run(TMake AMake, const std::function<void(TJob*)>& AAfter = {})
  {
    TJobContext context(&LogOwner);
    TJob* job = AMake(&context);
    context.Run();
    context.WaitFor();
    if (AAfter) AAfter(job);
    for (int i = 0; i < Log->Count(); ++i) Logged += Log->Messages(i) + "\n";
    Log->Clear();
    Error = job->ErrorMessage();
    Logged += Error + "\n" + job->InfoString() + "\n";
    return job->Status();
  }
  // On a profile without a token this load is also what sets off the sign-in.
  TJobStatus Load(IVfsEntry* AFolder)
  {
    return Run([&](TJobContext* C) { return C->MakeJob<TVfsLoadDirJob>(AFolder, false); });
  }
  // Uploads ASize bytes of AFill, so a test can work out the expected size and hash by itself.
  // Each call overwrites the same local file, which works because Run waits for the job before
  // returning.
  TJobStatus Put(IVfsEntry* AFolder, const std::string& AName, std::int64_t ASize, char AFill = 'x')
  {
    const std::string local = Files.File("upload.bin");
    WriteTestFile(local, std::string(static_cast<std::size_t>(ASize), AFill));
    return Run([&](TJobContext* C) { return C->MakeJob<TVfsPutFileJob>(local, AFolder, AName, nullptr); });
  }
  // Gives an empty reference when there is no such child; the tests use that to check that an
  // entry has gone.
  static IVfsEntryExRef Child(IVfsEntry* AFolder, const std::string& AName)
  {
    IVfsEntryExRef child;
    static_cast<IVfsEntryEx*>(AFolder)->FindChild(AName, child, false);
    return child;
  }
  // The service returns its whole log each time; FSeen remembers how much of it was handed out.
  // With 7 entries and FSeen at 4 the result is entries 4 to 6, and FSeen becomes 7. A bare call
  // therefore discards what has happened so far, so that the next count covers only later
  // requests.
  nlohmann::json Requests()
  {
    nlohmann::json all = Fake.Json("/_log");
    nlohmann::json fresh = nlohmann::json::array();
    for (std::size_t i = FSeen; i < all.size(); ++i) fresh.push_back(all[i]);
    FSeen = all.size();
    return fresh;
  }
  // Compares the whole path: "/2/files/list_folder" does not count
  // "/2/files/list_folder/continue".
  static int Count(const nlohmann::json& ARequests, const std::string& APath)
  {
    return static_cast<int>(std::count_if(ARequests.begin(), ARequests.end(), [&](const auto& r) { return r["path"] == APath; }));
  }
  // A signed-in named profile's root with its first listing done.
  TVfsRef<TVfsEntry> SignedIn(const std::string& Name = "Box")
  {
    auto root = Root(Name);
    // EXPECT and not ASSERT, because a gtest ASSERT can only stand in a function that returns
    // void.
    EXPECT_EQ(Load(root.get()), jsSuccess) << Error;
    // Drops the requests of the sign-in and first listing, so that a test counts only its own.
    Requests();
    return root;
  }

  // Declared ahead of Roots, so it is initialized before them and destroyed after them.
  TFakeDropbox Fake{*Certificates};
  TTestFolder Files;
  TDvLog* Log = new TDvLog(&LogOwner);
  // Log lines, error texts and info strings of every Run; the sign-in test searches it for issued
  // tokens.
  std::string Logged;
  std::vector<TVfsRef<TVfsEntry>> Roots;
  // One URL for each time a browser was asked for, so its size tells how often the user was
  // bothered.
  std::vector<std::string> Launched;
  std::vector<std::string> Prompts;

private:
  TVtDesktopHandoffs FSavedHandoffs;
  std::size_t FSeen = 0;
};

TEST_F(VfsDropboxTest, ProfilesProposeNamesAndKeepTheFamiliarNameOnlyUnnamed)
{
  TDropboxProfile p;
  p.New();
  // The familiar name wins over the display name; once it is empty the display name takes its
  // place.
  p.SetStrs(TDropboxProfile::ipFamiliarName, "Ann");
  p.SetDisplayName("Ann Smith");
  EXPECT_EQ(p.GetAutoShortNameEx(), "Ann's Dropbox");
  p.SetStrs(TDropboxProfile::ipFamiliarName, "");
  EXPECT_EQ(p.GetAutoShortNameEx(), "Ann Smith's Dropbox");
  EXPECT_EQ(p.ClassTitle(), "Dropbox Profile");

  // Starts from a clean flag: setting the path root the profile already has must not mark it as
  // modified, setting another one must.
  p.SetModified(false);
  p.SetPathRoot(dbprHome);
  EXPECT_FALSE(p.Modified());
  p.SetPathRoot(dbprTeam);
  EXPECT_TRUE(p.Modified());

  p.SetStrs(TDropboxProfile::ipFamiliarName, "Ann");
  p.SetStrs(TDropboxProfile::ipRootNamespaceID, "222");
  p.Save("Box");
  ASSERT_TRUE(p.GetNode());
  // Saving under a name leaves the familiar name out of the stored node, though the other two
  // values are written.
  EXPECT_FALSE(p.GetNode()->NodeOf("FamiliarName"));
  EXPECT_TRUE(p.GetNode()->NodeOf("RootNamespaceID"));
  EXPECT_TRUE(p.GetNode()->NodeOf("PathRoot"));

  // A code pasted with no attempt pending is refused; a pending one expires.
  EXPECT_FALSE(p.SetAuthorizationCode("pasted"));
  auto now = std::chrono::steady_clock::now();
  // The lambda reads the local variable by reference, so adding to "now" moves the profile's clock
  // without waiting.
  TDropboxProfile::SetClock([&now] { return now; });
  p.BeginSignIn("verifier");
  EXPECT_TRUE(p.SetAuthorizationCode("pasted"));
  EXPECT_TRUE(p.HasPendingCode());
  // Exactly the lifetime, not a moment more: a code of that age already counts as expired.
  now += TDropboxProfile::PendingLifetime;
  std::string code, verifier;
  EXPECT_FALSE(p.PendingCode(code, verifier));
  // The installed clock refers to a local variable of this test, so it has to go before the test
  // returns.
  TDropboxProfile::SetClock({});
}

TEST_F(VfsDropboxTest, RequestTextsAreAsciiJsonAndErrorsSpeakTheApisWords)
{
  struct TQuoteCase {
    std::string Text, Quoted;
  };
  // Everything outside printable ASCII is escaped, DEL included, with upper-case hex digits. A
  // character above U+FFFF becomes a surrogate pair: for U+1F600, less 0x10000, 0xF600 remains;
  // its upper ten bits are 0x3D and its lower ten 0x200, giving D83D and DE00.
  for (const TQuoteCase& t : {TQuoteCase{"a/b c", "\"a/b c\""}, TQuoteCase{"\xC3\xA9", "\"\\u00E9\""},
                              TQuoteCase{"\x1F", "\"\\u001F\""}, TQuoteCase{"q\"\\\t\r\n", "\"q\\\"\\\\\\t\\r\\n\""},
                              TQuoteCase{"\xF0\x9F\x98\x80", "\"\\uD83D\\uDE00\""}, TQuoteCase{"\x7F", "\"\\u007F\""}})
    EXPECT_EQ(VfsDropboxQuoteJsonString(t.Text), t.Quoted) << t.Text;

  auto root = Root("Box");
  // Both entries are put into the tree by hand, each GetChild followed by its EndUpdate. No job
  // runs, so the path texts are checked without a sign-in.
  IVfsEntryExRef f = root->GetChild("f", etDir, true);
  f->EndUpdate();
  IVfsEntryExRef a = f->GetChild("a.txt", etFile, true);
  a->EndUpdate();
  // The root is the empty string and not "/", and a child name added to it gets just one slash.
  EXPECT_EQ(TVfsDropboxResource::EntryToJsonPath(root.get()), "\"\"");
  EXPECT_EQ(TVfsDropboxResource::EntryToJsonPath(a.get()), "\"/f/a.txt\"");
  EXPECT_EQ(TVfsDropboxResource::EntryToJsonPath(root.get(), "n"), "\"/n\"");
  auto& dropbox = *static_cast<TVfsDropboxResource*>(root->Resource());
  // Home needs no id. Team puts the stored namespace id into the header text and throws while
  // there is none, rather than sending a header without it.
  EXPECT_EQ(dropbox.PathRootHeader(), "Dropbox-API-Path-Root: {\".tag\": \"home\"}");
  ProfileOf(root.get()).SetPathRoot(dbprTeam);
  EXPECT_THROW(dropbox.PathRootHeader(), EResourceError);  // no namespace id yet
  ProfileOf(root.get()).SetStrs(TDropboxProfile::ipRootNamespaceID, "222");
  EXPECT_EQ(dropbox.PathRootHeader(), "Dropbox-API-Path-Root: {\".tag\": \"root\", \"root\": \"222\"}");

  struct TErrorCase {
    long Status;
    std::string Body, Message;
  };
  // The cases show the order of choice: a user_message wins; otherwise the nested ".tag" values
  // are followed, so to, conflict, folder ends as "There is a folder in the way"; an unknown tag
  // is quoted by name. The 400 body is plain text and is passed on, while the 500 body is dropped
  // for the status text.
  for (const TErrorCase& t : {
           TErrorCase{409, R"({"error_summary":"x/","error":{".tag":"path"},"user_message":"Say it my way"})", "Say it my way"},
           TErrorCase{409, R"({"error_summary":"path/not_found/..","error":{".tag":"path","path":{".tag":"not_found"}}})",
                      "There is nothing at the given path"},
           TErrorCase{409, R"({"error_summary":"other/../","error":{".tag":"other"}})", "Unrecognized error (other)"},
           TErrorCase{409, R"({"error_summary":"to/conflict/folder/","error":{".tag":"to","to":{".tag":"conflict","conflict":{".tag":"folder"}}}})",
                      "There is a folder in the way"},
           TErrorCase{409, R"({"error_summary":"too_many_files/","error":{".tag":"too_many_files"}})",
                      "The operation would involve more than 10,000 files and folders"},
           TErrorCase{400, "Error in call to API function: bad path", "Error in call to API function: bad path"},
           TErrorCase{500, "boom", "HTTP request failed with code 500, Internal Server Error"}}) {
    EXPECT_EQ(VfsDropboxErrorOf(t.Status, t.Body).Message(), t.Message) << t.Body;
  }
  // Valid JSON that is not an object is no error description, so the call throws instead of
  // returning a message.
  EXPECT_THROW(VfsDropboxErrorOf(409, "[1]"), EVfsCloudJsonError);
}

TEST_F(VfsDropboxTest, SignInPastesACodeSavesTheTokensAndRenewsThem)
{
  auto root = Root("Box");
  TDropboxProfile& profile = ProfileOf(root.get());
  // No token: the browser, the code, tokens saved, the account read.
  ASSERT_EQ(Load(root.get()), jsSuccess) << Error;
  ASSERT_EQ(Launched.size(), 1u);
  EXPECT_EQ(Prompts, std::vector<std::string>{"Dropbox"});
  EXPECT_EQ(profile.DisplayName(), "Ann Smith");
  EXPECT_EQ(profile.Email(), "ann@example.org");
  EXPECT_EQ(profile.Strs(TDropboxProfile::ipRootNamespaceID), "222");
  // Reads the profile back from its node, which shows that the tokens were stored and not just
  // held by the live object.
  TDropboxProfile stored;
  stored.Open(profile.GetNode());
  EXPECT_EQ(stored.AccessToken(), profile.AccessToken());
  EXPECT_FALSE(stored.RefreshToken().empty());
  nlohmann::json r = Requests();
  // The account answer is what supplies the namespace ids, so that request goes without a path
  // root; folder listings carry one.
  for (const auto& x : r) {
    if (x["path"] == "/2/users/get_current_account") {
      EXPECT_TRUE(x["pathroot"].is_null());
    } else if (x["path"] == "/2/files/list_folder") {
      EXPECT_FALSE(x["pathroot"].is_null());
    }
  }

  // An expiry equal to now renews nothing; one passed renews first.
  const TDateTime now = TVfsDropboxResource::UtcNow();
  // With time standing still the comparison with the expiry is exact. The clock stays frozen for
  // the rest of this test.
  TVfsDropboxResource::SetUtcClock([now] { return now; });
  profile.SetAccessTokenExpiresAt(now);
  ASSERT_EQ(Load(root.get()), jsSuccess) << Error;
  EXPECT_EQ(Count(Requests(), "/oauth2/token"), 0);
  const std::string refresh = profile.RefreshToken();
  // A TDateTime counts days, so 1.0 / 86400 is one second.
  profile.SetAccessTokenExpiresAt(now - 1.0 / 86400);
  ASSERT_EQ(Load(root.get()), jsSuccess) << Error;
  EXPECT_EQ(Count(Requests(), "/oauth2/token"), 1);
  EXPECT_GT(profile.AccessTokenExpiresAt(), now);
  EXPECT_EQ(profile.RefreshToken(), refresh);  // the renewal gave none: the stored one stays

  // 401 expired renews; 401 invalid asks again; no refresh token asks at once.
  Fake.Control("expires=0&expire=" + profile.AccessToken());
  ASSERT_EQ(Load(root.get()), jsSuccess) << Error;
  EXPECT_EQ(Count(Requests(), "/oauth2/token"), 1);
  EXPECT_EQ(Launched.size(), 1u);
  EXPECT_EQ(profile.AccessTokenExpiresAt(), 0);  // no "expires_in": no known expiry
  Fake.Control("revoke=" + profile.AccessToken());
  ASSERT_EQ(Load(root.get()), jsSuccess) << Error;
  EXPECT_EQ(Launched.size(), 2u);
  // Empties the count before the next case, which expects exactly one token request.
  Requests();
  // Without a refresh token a renewal cannot be tried: the one token request counted below is the
  // code exchange, and a vain renewal would make it two.
  profile.SetRefreshToken("");
  Fake.Control("expire=" + profile.AccessToken());
  ASSERT_EQ(Load(root.get()), jsSuccess) << Error;
  EXPECT_EQ(Launched.size(), 3u);
  nlohmann::json tokenRequests = Requests();
  EXPECT_EQ(Count(tokenRequests, "/oauth2/token"), 1);  // the exchange only

  // A failed token request keeps the code pending for the next attempt.
  Fake.Control("revoke=" + profile.AccessToken() + "&failtoken=1");
  EXPECT_EQ(Load(root.get()), jsError);
  EXPECT_THAT(Error, HasSubstr("The token service is resting."));
  EXPECT_TRUE(profile.HasPendingCode());
  ASSERT_EQ(Load(root.get()), jsSuccess) << Error;
  // The failed load took the count from 3 to 4. The load after it used the pending code, so no
  // further browser was opened.
  EXPECT_EQ(Launched.size(), 4u);
  EXPECT_FALSE(profile.HasPendingCode());
  // An error answer whose type carries a charset is not read as JSON.
  Fake.Control("revoke=" + profile.AccessToken() + "&failtoken=1&tokentype=" +
               VtURLPercentEncode("application/json; charset=utf-8"));
  EXPECT_EQ(Load(root.get()), jsError);
  EXPECT_THAT(Error, HasSubstr("HTTP request failed with code 400, Bad Request"));
  // The service fails in the same way as before; only the content type differs, and with it the
  // text shown.
  EXPECT_THAT(Error, Not(HasSubstr("resting")));

  // Every attempt had its own verifier; no request carried a secret or a
  // token request a query.
  const nlohmann::json state = Fake.Json("/_state");
  std::vector<std::string> challenges = state["challenges"];
  std::sort(challenges.begin(), challenges.end());
  // After sorting, equal challenges would be neighbours; unique returning the end means that none
  // were.
  EXPECT_EQ(std::unique(challenges.begin(), challenges.end()), challenges.end());
  // Reads the whole log directly, since Requests() would leave out everything already handed out.
  for (const auto& x : Fake.Json("/_log")) {
    EXPECT_THAT(x["fields"].dump(), Not(HasSubstr("client_secret")));
    if (x["path"] == "/oauth2/token") {
      EXPECT_EQ(x["query"], "");
      EXPECT_EQ(x["auth"], "");
    }
  }
  // No token the service ever issued may turn up in the log lines, errors or info strings
  // collected by Run.
  for (const auto& secret : state["issued"]) EXPECT_THAT(Logged, Not(HasSubstr(secret.get<std::string>())));
}

TEST_F(VfsDropboxTest, AnUnnamedProfileSavesNothingAndTheAccountJobNeverPrompts)
{
  // A root namespace id that is not all digits is not taken.
  Fake.Control("rootns=" + VtURLPercentEncode("12\r\nX-Evil: 1"));
  auto root = Root("");
  ASSERT_EQ(Load(root.get()), jsSuccess) << Error;
  // Only the bad root id is refused; the home id from the same account is still taken.
  EXPECT_EQ(ProfileOf(root.get()).Strs(TDropboxProfile::ipRootNamespaceID), "");
  EXPECT_EQ(ProfileOf(root.get()).Strs(TDropboxProfile::ipHomeNamespaceID), "111");
  EXPECT_TRUE(ProfileOf(root.get()).GetUnnamed());
  EXPECT_FALSE(ProfileOf(root.get()).AccessToken().empty());
  // The tokens work from memory, yet the profile manager has nothing stored.
  EXPECT_EQ(ProfileManager->GetChildCount(nullptr), 0);

  auto other = Root("Other");
  auto* resource = static_cast<TVfsDropboxResource*>(other->Resource());
  // This profile never signed in. The job has to fail rather than start a sign-in, so the count of
  // launches stays at the one made by the first root.
  EXPECT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsDropboxRefreshAccountDetailsJob>(resource); }), jsError);
  EXPECT_THAT(Error, HasSubstr("Not signed in to Dropbox"));
  EXPECT_EQ(Launched.size(), 1u);

  // Without an app key the load fails with an error that names the missing setting.
  DvSetCloudSetting(dcsDropboxAppKey, "");
  auto third = Root("Third");
  EXPECT_EQ(Load(third.get()), jsError);
  EXPECT_THAT(Error, HasSubstr("DropboxAppKey"));
}

TEST_F(VfsDropboxTest, FoldersAreListedReadWrittenAndChangedInTheApisTerms)
{
  // Two items a page: the five files of /docs come as 2, 2 and 1, which is one list_folder and two
  // continue requests.
  Fake.Control("page=2");
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) Fake.Seed(std::string("/docs/") + name, 10);
  Fake.Seed("/gone.txt", 1, true);
  auto root = SignedIn();
  IVfsEntryExRef docs = Child(root.get(), "docs");
  ASSERT_TRUE(docs);
  ASSERT_EQ(Load(docs.get()), jsSuccess) << Error;
  EXPECT_EQ(DropboxChildNames(docs.get()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}));
  EXPECT_EQ(Count(Requests(), "/2/files/list_folder/continue"), 2);

  // A refresh of an item deleted meanwhile takes it out.
  Fake.Seed("/docs/e.txt", 1, true);
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsFreshenJob>(Child(docs.get(), "e.txt").get()); }), jsSuccess)
      << Error;
  EXPECT_FALSE(Child(docs.get(), "e.txt"));

  // Download: content and metadata.
  IVfsEntryExRef b = Child(docs.get(), "b.txt");
  std::string data;
  // The stream is taken in the second callback because the job is gone once Run returns; data is
  // declared outside to outlive it.
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsGetStreamJob>(b.get()); },
                [&data](TJob* AJob) {
                  if (auto s = static_cast<TVfsGetStreamJob*>(AJob)->TakeStream()) {
                    data.resize(static_cast<std::size_t>(s->Size()));
                    // Reads from the beginning, wherever the job left the position.
                    s->SetPosition(0);
                    s->ReadBuffer(data.data(), s->Size());
                  }
                }),
            jsSuccess)
      << Error;
  EXPECT_EQ(data.size(), 10u);

  // Uploads: "add" for a new name, "update" with the stored revision.
  ASSERT_EQ(Put(docs.get(), "new.txt", 3), jsSuccess) << Error;
  // Taken before the upload of b.txt, because the update has to name the revision known until
  // then.
  const std::string rev = static_cast<IVfsEntryEx*>(b.get())->ExAttr().GetStringAttr(TVfsDropboxResource::RevisionAttribute());
  ASSERT_FALSE(rev.empty());
  ASSERT_EQ(Put(docs.get(), "b.txt", 4), jsSuccess) << Error;
  // The "arg" value is itself JSON text and is parsed a second time. dump() writes no spaces and
  // sorts the keys, so comparing plain strings is reliable.
  std::vector<std::string> modes;
  for (const auto& x : Requests())
    if (x["path"] == "/2/files/upload") modes.push_back(nlohmann::json::parse(x["arg"].get<std::string>())["mode"].dump());
  EXPECT_EQ(modes, (std::vector<std::string>{R"({".tag":"add"})", R"({".tag":"update","update":")" + rev + "\"}"}));
  EXPECT_EQ(Child(docs.get(), "b.txt")->Size(), 4);

  // Copy, move, rename, delete, folders; errors in the API's words.
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsCopyToJob>(b.get(), root.get(), "copy.txt", TVfsCopyToOptions{}); }),
            jsSuccess)
      << Error;
  // Nothing was reloaded: the job itself has to enter the new item in the tree.
  EXPECT_TRUE(Child(root.get(), "copy.txt"));
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsRenameJob>(Child(root.get(), "copy.txt").get(), "renamed.txt"); }),
            jsSuccess)
      << Error;
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsMakeDirJob>(root.get(), "made", nullptr, TVfsCopyToOptions{}); }),
            jsSuccess)
      << Error;
  ASSERT_EQ(Run([&](TJobContext* C) {
              return C->MakeJob<TVfsMoveToJob>(Child(root.get(), "renamed.txt").get(), Child(root.get(), "made").get(),
                                               "moved.txt", TVfsCopyToOptions{});
            }),
            jsSuccess)
      << Error;
  EXPECT_TRUE(Child(Child(root.get(), "made").get(), "moved.txt"));
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsRemoveDirJob>(docs.get(), false); }), jsSuccess) << Error;
  // Asks the service for its files, since a tree that looks right does not prove that the requests
  // did their work.
  const nlohmann::json files = Fake.Json("/_state")["files"];
  EXPECT_TRUE(files.contains("/made/moved.txt"));
  EXPECT_FALSE(files.contains("/docs/a.txt"));
  EXPECT_FALSE(files.contains("/renamed.txt"));
  // A folder the tree does not know yet: the service's own message.
  Fake.Seed("/made/x/", 0);
  EXPECT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsMakeDirJob>(Child(root.get(), "made").get(), "x", nullptr, TVfsCopyToOptions{}); }),
            jsError);
  EXPECT_THAT(Error, testing::EndsWith("There's already a folder there."));

  // A lookup of a deleted item names its tag.
  EXPECT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsResourceGetEntryJob>(root.get(), "profile:Box?gone.txt"); }), jsError);
  EXPECT_THAT(Error, HasSubstr("Unrecognized item type (deleted)"));
}

TEST_F(VfsDropboxTest, UploadsFrom150MiBGoInSessionsOf4MiBWindows)
{
  auto root = SignedIn();
  // 1 MiB under the threshold, which must still go up in a single request.
  const std::int64_t below = TVfsDropboxResource::SessionThreshold - (1 << 20);
  ASSERT_EQ(Put(root.get(), "below.bin", below), jsSuccess) << Error;
  // Exactly the threshold already uses a session, so the limit is inclusive.
  ASSERT_EQ(Put(root.get(), "exact.bin", TVfsDropboxResource::SessionThreshold, 'y'), jsSuccess) << Error;
  std::vector<std::string> sequence;
  std::vector<std::int64_t> lengths;
  // The prefix takes in the plain upload and all session calls, in the order the service logged
  // them.
  for (const auto& x : Requests())
    if (std::string(x["path"]).starts_with("/2/files/upload")) {
      sequence.push_back(x["path"]);
      lengths.push_back(x["length"]);
    }
  // Guards the indexing below, which needs the plain upload, a start and a finish.
  ASSERT_GE(sequence.size(), 3u);
  EXPECT_EQ(sequence.front(), "/2/files/upload");
  EXPECT_EQ(lengths.front(), below);
  EXPECT_EQ(sequence[1], "/2/files/upload_session/start");
  EXPECT_EQ(lengths[1], TVfsDropboxResource::ChunkSize);
  EXPECT_EQ(sequence.back(), "/2/files/upload_session/finish");
  EXPECT_LE(lengths.back(), TVfsDropboxResource::ChunkSize);
  // All but the plain upload, the start and the finish must be appends. With 150 MiB in full 4 MiB
  // windows, the start and 36 appends carry 148 MiB and the finish the last 2 MiB: 39 requests, 36
  // of them appends.
  EXPECT_EQ(std::count(sequence.begin(), sequence.end(), "/2/files/upload_session/append_v2"),
            static_cast<long>(sequence.size()) - 3);
  const nlohmann::json files = Fake.Json("/_state")["files"];
  EXPECT_EQ(files["/exact.bin"]["size"], TVfsDropboxResource::SessionThreshold);
  // The helper serves here as a plain SHA-256 over the bytes that were sent, so content is
  // compared as well as size.
  EXPECT_EQ(files["/exact.bin"]["sha256"],
            VtCertificateSHA256(std::string(static_cast<std::size_t>(TVfsDropboxResource::SessionThreshold), 'y')));
  EXPECT_EQ(files["/below.bin"]["size"], below);
}
