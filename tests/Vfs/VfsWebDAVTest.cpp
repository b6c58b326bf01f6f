// The WebDAV profile and resource: names and URLs, the multistatus reader,
// and the resource against apache's mod_dav (its own configuration in the
// test folder, over http and https, Basic and Digest) and against a small
// server of the tests for answers apache never gives.
#include "DvLog.h"
#include "VfsCopyJobs.h"
#include "VfsEntryImpl.h"
#include "VfsJobs.h"
#include "VfsDavTestSupport.h"
#include "VfsTlsTestSupport.h"
#include "VfsWebDAV.h"
#include "VfsWriteJobs.h"
#include "VtSysUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>

using testing::HasSubstr;
using testing::Not;

namespace {

// The tests' own server for odd answers.
class TDavOddServer : public TTestServer {
public:
  // The script gets LogFile as its argument; tests read the requests it received from there once
  // their jobs are done.
  explicit TDavOddServer(const std::string& LogFile) : TTestServer({"python3", VFS_DAV_ODD_SERVER, LogFile}) {}
  // Path has to start with a slash, since it is appended directly to the port number.
  std::string URL(const std::string& Path) const { return "http://127.0.0.1:" + std::to_string(Port()) + Path; }
};

}  // namespace

// Fixture for one test's roots and jobs. Root() builds a profile and its resource, Load(), Read()
// and Run() execute one job each to its end and gather the log, and Tree() and DiskTree() write
// both sides as text of the same form, so that a listing can be compared with a disk in one check.
class VfsWebDAVTest : public VfsTlsTest {
protected:
  VfsWebDAVTest()
  {
    Log->SetEnabled(true);
    Log->SetMaxSize(5000);
  }
  ~VfsWebDAVTest() override
  {
    // The roots are torn down while Roots still refers to them, and in the destructor's body,
    // which runs before the members and the base class part are destroyed.
    for (const auto& root : Roots) root->DestroyRoot();
    Roots.clear();
  }

  // A saved profile "Dav" for URL and a root of its resource.
  TVfsRef<TVfsEntry> Root(const std::string& URL, bool Recursive, const std::string& User = DavUser,
                          const std::string& Password = DavPassword)
  {
    auto profile = std::make_unique<TWebDAVProfile>();
    profile->Policies = &Policies;
    profile->New();
    profile->BaseURL = URL;
    profile->Username = User;
    profile->SetPassword(Password);
    profile->SetRecursive(Recursive);
    // The number keeps the profiles of one test apart: the first is saved as "Dav0" and its root
    // has the spec "profile:Dav0". Both names read Roots.size() before push_back adds the root, so
    // they agree.
    profile->Save("Dav" + std::to_string(Roots.size()));
    Roots.push_back(TVfsEntry::CreateRoot(std::make_unique<TVfsWebDAVResource>(std::move(profile)),
                                          "profile:Dav" + std::to_string(Roots.size())));
    // Roots keeps its own reference, so a test may drop the returned one, as in
    // Load(Root(...).get()), and still reach the root as Roots.back().
    return Roots.back();
  }
  // The unchecked cast holds for roots made by Root(), whose resource is a TVfsWebDAVResource.
  static TVfsWebDAVResource& Dav(IVfsEntry* ARoot) { return *static_cast<TVfsWebDAVResource*>(ARoot->Resource()); }

  // Runs the job AMake makes in a context whose log is Log; its status,
  // the log and the error in Logged.
  template <class TMake>
  TJobStatus Run(TMake AMake, const std::function<void(TJob*)>& AAfter = {})
  {
    // Each call has a context of its own that ends with the call. The job pointer is therefore
    // used up to the return and no further, and AAfter is the place to take a result out of the
    // job.
    TJobContext context(&LogOwner);
    TJob* job = AMake(&context);
    context.Run();
    context.WaitFor();
    if (AAfter) AAfter(job);
    // Logged grows over the runs of a test, so a check that some text is absent covers the earlier
    // runs too, while a check that it is present may match an older run. Error holds the last
    // job's text alone. Clearing the log keeps messages from being added twice.
    for (int i = 0; i < Log->Count(); ++i) Logged += Log->Messages(i) + "\n";
    Log->Clear();
    Error = job->ErrorMessage();
    Logged += Error + "\n";
    return job->Status();
  }
  TJobStatus Load(IVfsEntry* AFolder, bool ARecursive = false)
  {
    return Run([&](TJobContext* C) { return C->MakeJob<TVfsLoadDirJob>(AFolder, ARecursive); });
  }
  std::string Read(IVfsEntry* AEntry)
  {
    // Stays empty both for an empty file and for a job that delivered no stream, so tests compare
    // with content that is not empty.
    std::string data;
    Run([&](TJobContext* C) { return C->MakeJob<TVfsGetStreamJob>(AEntry); },
        [&data](TJob* AJob) {
          // The stream is taken in the callback, while the job still exists. It is rewound before
          // reading because its position after the transfer is not relied on.
          if (const std::shared_ptr<TStream> s = static_cast<TVfsGetStreamJob*>(AJob)->TakeStream()) {
            data.resize(static_cast<std::size_t>(s->Size()));
            s->SetPosition(0);
            if (!data.empty()) s->ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()));
          }
        });
    return data;
  }
  static IVfsEntryExRef Child(IVfsEntry* AFolder, const std::string& AName)
  {
    // Stays null when the folder knows no such child, which tests use to show that nothing was
    // listed. No load job is run here, so the folder must have been loaded before; in nested calls
    // the inner child must exist.
    IVfsEntryExRef child;
    static_cast<IVfsEntryEx*>(AFolder)->FindChild(AName, child, false);
    return child;
  }

  // "path|d or f|size|unix time" of every entry below AFolder, sorted.
  static std::string Tree(IVfsEntry* AFolder, const std::string& APrefix = {})
  {
    // Keyed by path, as in DiskTree, so the order in which the server or find names the items does
    // not matter and the two texts can be compared directly.
    std::map<std::string, std::string> lines;
    Collect(static_cast<IVfsEntryEx*>(AFolder), APrefix, lines);
    std::string out;
    for (const auto& [path, line] : lines) out += line + "\n";
    return out;
  }
  static void Collect(IVfsEntryEx* AFolder, const std::string& APrefix, std::map<std::string, std::string>& ALines)
  {
    // Walks the entries already in memory. A folder that was not loaded adds its own line but
    // nothing below it, which is why tests load the deeper folders themselves when the server
    // lists one level at a time.
    IVfsEnumEntriesExRef e = AFolder->EnumChildren(false);
    IVfsEntryExRef child;
    while (e->Next(child)) {
      const std::string path = APrefix + child->Name();
      // Entries hold local time; going through UTC to Unix seconds makes the value comparable with
      // the disk's in whatever time zone the test runs.
      const std::int64_t t = VtTimeToUnixTime(VtLocalTimeToUTC(DateTimeToVtTime(child->LastModified())));
      // A file gives "a.txt|f|5|1704164645", a folder "sub|d|0|": its size and time are left out
      // of the comparison.
      ALines[path] = path + "|" + (child->IsDir() ? "d|0|" : "f|" + std::to_string(child->Size()) + "|") +
                     (child->IsDir() ? std::string() : std::to_string(t));
      if (child->IsDir()) Collect(child.get(), path + "/", ALines);
    }
  }
  // The same lines for the disk, as find and stat give them.
  static std::string DiskTree(const std::string& ADir)
  {
    // %P is the path without the starting folder, %y the type letter, %s the size and %T@ the
    // modification time in seconds with a fraction. -mindepth 1 leaves out the folder itself,
    // which Tree does not list either.
    const std::string out =
        DavShell("cd " + DavQuoted(ADir) + " && find . -mindepth 1 -printf '%P|%y|%s|%T@\\n'");
    std::map<std::string, std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string x; std::getline(fields, x, '|');) f.push_back(x);
      // A name with a "|" in it would split into more than four fields and be dropped, so test
      // files must not use that character.
      if (f.size() != 4) continue;
      // The fraction is cut at the point, "1620284889.0000000000" becoming "1620284889", because
      // the listed times have whole seconds.
      lines[f[0]] = f[0] + "|" + f[1] + "|" + (f[1] == "d" ? "0|" : f[2] + "|" + f[3].substr(0, f[3].find('.')));
    }
    std::string result;
    for (const auto& [path, l] : lines) result += l + "\n";
    return result;
  }

  // Created for LogOwner, which the base class part has constructed by then; Run hands the same
  // owner to its contexts, so their messages arrive here.
  TDvLog* Log = new TDvLog(&LogOwner);
  std::string Logged;
  // Its size also numbers the saved profiles, so it must not shrink during a test.
  std::vector<TVfsRef<TVfsEntry>> Roots;
};

TEST_F(VfsWebDAVTest, ProfilesNameTheirServerAndEntriesEncodeTheirURLs)
{
  struct TNameCase {
    std::string BaseURL, Name;
  };
  // The name is the host with the port if the URL spells one out, even 443 for https. User and
  // password are left out, and a text that is no URL falls back to the general name.
  for (const TNameCase& t : {TNameCase{"http://host:8080/dav/", "host:8080"}, TNameCase{"https://files.example/x", "files.example"},
                             TNameCase{"https://joe:pw@h.example:443/", "h.example:443"},
                             TNameCase{"not a url", "New WebDAV Profile"}}) {
    TWebDAVProfile p;
    p.BaseURL = t.BaseURL;
    EXPECT_EQ(p.GetAutoShortNameEx(), t.Name) << t.BaseURL;
  }
  TWebDAVProfile withUser;
  withUser.BaseURL = "https://joe:pw@h.example/dav";
  EXPECT_EQ(withUser.GetLogSpec(), "https://h.example/dav");

  // No job runs in this test, so nothing needs to listen at port 1: the URLs are built from
  // entries made by hand.
  auto root = Root("http://127.0.0.1:1/base", true);
  TVfsWebDAVResource& dav = Dav(root.get());
  // With true as its last argument GetChild makes the entry and leaves it in an update, which the
  // EndUpdate that follows closes.
  IVfsEntryExRef dir = root->GetChild("a b#%ä", etDir, true);
  dir->EndUpdate();
  IVfsEntryExRef file = dir->GetChild("x?y.txt", etFile, true);
  file->EndUpdate();
  // The base gains the slash it lacked, and folders end in one. Each name is escaped byte by byte
  // in UTF-8: "ä" is the bytes C3 A4 and becomes %C3%A4. The form with a second argument names an
  // item that need not exist yet and adds no final slash.
  EXPECT_EQ(dav.EntryToURL(root.get()), "http://127.0.0.1:1/base/");
  EXPECT_EQ(dav.EntryToURL(dir.get()), "http://127.0.0.1:1/base/a%20b%23%25%C3%A4/");
  EXPECT_EQ(dav.EntryToURL(file.get()), "http://127.0.0.1:1/base/a%20b%23%25%C3%A4/x%3Fy.txt");
  EXPECT_EQ(dav.EntryToURL(dir.get(), "new dir"), "http://127.0.0.1:1/base/a%20b%23%25%C3%A4/new%20dir");
  EXPECT_EQ(dav.GetLogSpec(file.get()), "http://127.0.0.1:1/base/a b#%ä/x?y.txt");
  // Offered because the profile is recursive and no server has refused it so far; a refusal
  // withdraws it, as the tests with a server show.
  EXPECT_TRUE(dav.Features().Contains(vrfRecursiveRefresh));
  EXPECT_TRUE(dav.Features().Contains(vrfCaseSensitive));
}

TEST_F(VfsWebDAVTest, MultistatusRepliesAreReadByNamespaceAndHrefsMustNameOneItemBelowTheFolder)
{
  // Any prefix bound to "DAV:" counts; the "D" prefix bound elsewhere does not.
  const std::vector<TVfsDavObject> objects = VfsReadDavMultistatus(
      "<?xml version='1.0'?><x:multistatus xmlns:x='DAV:' xmlns:D='urn:other'>"
      "<x:response><x:href> /d/a.txt </x:href><x:propstat><x:prop><x:getcontentlength>12</x:getcontentlength>"
      "<x:getlastmodified>Tue, 02 Jan 2024 03:04:05 GMT</x:getlastmodified><x:resourcetype/></x:prop>"
      "<x:status>HTTP/1.1 200 OK</x:status></x:propstat></x:response>"
      "<x:response><x:href>/d/sub/</x:href><x:propstat><x:prop><x:resourcetype><x:collection/></x:resourcetype>"
      "<x:creationdate>2024-01-02T03:04:05Z</x:creationdate><x:getlastmodified>bad</x:getlastmodified></x:prop>"
      "<x:status>HTTP/1.1 200 OK</x:status></x:propstat></x:response>"
      "<D:response><D:href>/d/other</D:href></D:response>"
      "<x:response><x:href>/d/refused</x:href><x:propstat><x:prop/><x:status>HTTP/1.1 403 Forbidden</x:status>"
      "</x:propstat></x:response></x:multistatus>");
  // Two of the four responses count: the D:response belongs to "urn:other", and the properties of
  // /d/refused came with a 403. The blanks around the first href are gone as well.
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].Href, "/d/a.txt");
  EXPECT_EQ(objects[0].Size, 12);
  EXPECT_FALSE(objects[0].Collection);
  // 1704164645 is 2024-01-02 03:04:05 UTC. The reader gives local time, hence the way back through
  // UTC. Both date forms, that of HTTP and the ISO one, lead to this value.
  EXPECT_EQ(VtTimeToUnixTime(VtLocalTimeToUTC(objects[0].LastModified)), 1704164645);
  EXPECT_TRUE(objects[1].Collection);
  EXPECT_EQ(objects[1].LastModified, 0);  // unreadable: nil
  EXPECT_EQ(VtTimeToUnixTime(VtLocalTimeToUTC(objects[1].CreationDate)), 1704164645);

  // Three refusals: XML that ends too early, a well-formed root element that is not a multistatus,
  // and a document type, even though its entity is never used.
  EXPECT_THROW(VfsReadDavMultistatus("<D:multistatus xmlns:D='DAV:'><D:response>"), Exception);
  EXPECT_THROW(VfsReadDavMultistatus("<D:other xmlns:D='DAV:'/>"), EVfsWebDAVError);
  EXPECT_THROW(VfsReadDavMultistatus("<!DOCTYPE m [<!ENTITY e 'x'>]><D:multistatus xmlns:D='DAV:'/>"), Exception);

  struct TCase {
    std::string Href, Base;
    bool Recursive, Ok;
    std::string Rest;
  };
  // Href and Base carry no leading slash here. The folder itself, "d/" or "d", is no item of its
  // own listing, ".." is refused even in a recursive one, and a final slash is dropped from the
  // rest. The NUL case passes its length of 5, since the string would otherwise end as the
  // acceptable "d/n".
  for (const TCase& t : {TCase{"d/a.txt", "d/", false, true, "a.txt"}, TCase{"d/sub/", "d/", false, true, "sub"},
                         TCase{"d/", "d/", false, false, ""}, TCase{"d", "d/", false, false, ""},
                         TCase{"e/a.txt", "d/", false, false, ""}, TCase{"d/../x", "d/", true, false, ""},
                         TCase{"d/..", "d/", false, false, ""}, TCase{"d/.", "d/", false, false, ""},
                         TCase{"d/a/b", "d/", false, false, ""}, TCase{"d/a/b", "d/", true, true, "a/b"},
                         TCase{"d/a//b", "d/", true, false, ""}, TCase{std::string("d/n\0x", 5), "d/", false, false, ""},
                         TCase{"top.txt", "", false, true, "top.txt"}}) {
    // Fresh for each case, so the empty Rest of a refused href shows that no partial path was left
    // in it.
    std::string rest;
    EXPECT_EQ(VfsDavRelativePath(t.Href, t.Base, t.Recursive, rest), t.Ok) << t.Href;
    EXPECT_EQ(rest, t.Rest) << t.Href;
  }
}

TEST_F(VfsWebDAVTest, OddServersAreReadSafely)
{
  TTestFolder logs;
  TDavOddServer server(logs.File("requests"));
  ASSERT_NE(server.Port(), 0);

  // Hostile and odd hrefs are skipped and logged; the folder itself makes no entry.
  auto hostile = Root(server.URL("/hostile/"), false);
  ASSERT_EQ(Load(hostile.get()), jsSuccess) << Logged;
  EXPECT_EQ(Tree(hostile.get()), "full url.txt|f|7|1704164645\nok.txt|f|3|1704164645\nsub|d|0|\n");
  // The log quotes the hrefs as they were sent. Decoded, %2F would put a slash inside a name,
  // %2e%2e would be the parent folder and %00 a NUL.
  for (const char* skipped : {"/hostile/../escape.txt", "/other/x.txt", "/hostile/a%2Fb", "/hostile/%2e%2e",
                              "/hostile/.", "/hostile/nul%00x"})
    EXPECT_THAT(Logged, HasSubstr(std::string("skipped the listed item \"") + skipped + "\""));
  // The listed folder appears in its own reply by the rules of WebDAV, so leaving it out is no
  // reason for a message, with or without the final slash.
  EXPECT_THAT(Logged, Not(HasSubstr("\"/hostile/\"")));
  EXPECT_THAT(Logged, Not(HasSubstr("\"/hostile\"")));

  // Malformed and document-typed replies fail the listing.
  EXPECT_EQ(Load(Root(server.URL("/malformed/"), false).get()), jsError);
  EXPECT_THAT(Error, HasSubstr("Parsing Error"));
  EXPECT_EQ(Load(Root(server.URL("/doctype/"), false).get()), jsError);
  // Roots.back() is the root of /doctype/, the last one made.
  EXPECT_EQ(Child(Roots.back().get(), "x"), nullptr);

  // A PROPPATCH whose 207 carries a 403 inside is a protocol error.
  IVfsEntryExRef f = hostile->GetChild("ok.txt", etFile, false);
  // The reply as a whole has a success status, 207; the job must look at the status inside it to
  // notice the refusal.
  EXPECT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsSetLastModifiedJob>(f.get(), VtNow()); }), jsError);
  EXPECT_THAT(Error, HasSubstr("HTTP protocol error"));

  // A server that offers NTLM only gets no credentials; the login is asked.
  auto ntlm = Root(server.URL("/ntlm/"), false);
  EXPECT_EQ(Load(ntlm.get()), jsError);
  // LoginAnswers is empty here, so the one prompt counts as cancelled and the load fails.
  EXPECT_EQ(LoginPrompts.size(), 1u);
  // A redirect elsewhere is not followed.
  EXPECT_EQ(Load(Root(server.URL("/redirect/"), false).get()), jsError);

  // Read at the end, so it covers the requests of all the loads above. Their profiles hold a saved
  // login, which must not be sent to a server that has not asked for it in an accepted way.
  const std::string requests = ReadTestFile(logs.File("requests"));
  EXPECT_THAT(requests, Not(HasSubstr("Basic")));
  EXPECT_THAT(requests, Not(HasSubstr("NTLM")));
  EXPECT_THAT(requests, Not(HasSubstr("/elsewhere/")));
  EXPECT_THAT(Logged, Not(HasSubstr(DavPassword)));
}

// The parameters are the login scheme, whether the server allows a listing of depth infinity, and
// whether it is reached over https.
class VfsWebDAVApacheTest : public VfsWebDAVTest,
                            public testing::WithParamInterface<std::tuple<TDavAuth, bool, bool>> {};

TEST_P(VfsWebDAVApacheTest, AServerFolderListsReadsAndWritesAsItsDisk)
{
  const auto [auth, infinity, https] = GetParam();
  TDavApache apache(auth, infinity, https, *Certificates);
  ASSERT_TRUE(apache.Available()) << "apache2 with mod_dav is needed (scripts/install-deps)";
  const std::string disk = apache.Disk();
  // The names carry a blank, "#", "%" and "ä", which break if a URL is escaped or decoded once too
  // often or not at all.
  VtForceDirs(disk + "sub dir/deep#1/");
  VtForceDirs(disk + "empty/");
  WriteTestFile(disk + "a.txt", "alpha");
  WriteTestFile(disk + "sub dir/100% ä.txt", std::string(100000, 'x'));
  WriteTestFile(disk + "sub dir/deep#1/z", "zz");
  // A time well in the past shows that the listed time is the server's and not that of the moment
  // of loading.
  DavShell("touch -d '2021-05-06 07:08:09 UTC' " + DavQuoted(disk + "a.txt"));
  apache.Own();

  auto root = Root(apache.URL(), true);
  TVfsWebDAVResource& dav = Dav(root.get());
  ASSERT_EQ(Load(root.get(), true), jsSuccess) << Logged;
  // 2 stands for a server that answered at depth infinity, 1 for one that refused it. The feature
  // follows this, although the profile asked for recursion in both cases.
  EXPECT_EQ(dav.DepthInfinity(), infinity ? 2 : 1);
  EXPECT_EQ(dav.Features().Contains(vrfRecursiveRefresh), infinity);
  if (!infinity) {
    // One level only: the folders below load on their own.
    ASSERT_EQ(Load(Child(root.get(), "sub dir").get()), jsSuccess) << Logged;
    ASSERT_EQ(Load(Child(Child(root.get(), "sub dir").get(), "deep#1").get()), jsSuccess) << Logged;
    ASSERT_EQ(Load(Child(root.get(), "empty").get()), jsSuccess) << Logged;
  }
  EXPECT_EQ(Tree(root.get()), DiskTree(disk));
  EXPECT_EQ(Read(Child(Child(root.get(), "sub dir").get(), "100% ä.txt").get()), std::string(100000, 'x'));
  EXPECT_TRUE(LoginPrompts.empty());

  // Writes, with the source's time; apache keeps its own time for uploads.
  TTestFolder local;
  WriteTestFile(local.File("up load.txt"), "uploaded");
  // Serves the upload as the source of a time: the 2021 date set above, which differs clearly from
  // the time of the upload.
  IVfsEntryExRef source = Child(root.get(), "a.txt");
  ASSERT_EQ(Run([&](TJobContext* C) {
              return C->MakeJob<TVfsPutFileJob>(local.File("up load.txt"), root.get(), "up load.txt", source.get());
            }),
            jsSuccess)
      << Logged;
  EXPECT_EQ(ReadTestFile(disk + "up load.txt"), "uploaded");
  // apache refuses to set "getlastmodified": the upload keeps the server's
  // time (as its disk has it) and stops trying; asked directly, it fails.
  EXPECT_EQ(dav.SetTimeSupport(), 1);
  EXPECT_EQ(Child(root.get(), "up load.txt")->Size(), 8);
  // Both sides are whole Unix seconds: the entry's time by way of UTC, the disk's by stat's %Y.
  EXPECT_EQ(VtTimeToUnixTime(VtLocalTimeToUTC(DateTimeToVtTime(Child(root.get(), "up load.txt")->LastModified()))),
            std::stoll(DavShell("stat -c %Y " + DavQuoted(disk + "up load.txt"))));
  EXPECT_EQ(Run([&](TJobContext* C) {
              return C->MakeJob<TVfsSetLastModifiedJob>(Child(root.get(), "up load.txt").get(), source->LastModified());
            }),
            jsError);
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsMakeDirJob>(root.get(), "new #dir", nullptr, TVfsCopyToOptions{}); }),
            jsSuccess)
      << Logged;
  EXPECT_TRUE(VtDirExists(disk + "new #dir"));
  // Renaming onto an existing name fails and leaves both.
  EXPECT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsRenameJob>(Child(root.get(), "up load.txt").get(), "a.txt"); }),
            jsError);
  EXPECT_EQ(ReadTestFile(disk + "a.txt"), "alpha");
  EXPECT_EQ(ReadTestFile(disk + "up load.txt"), "uploaded");
  // The entry is looked up under its old name, so this also needs the refused rename to have left
  // the tree as it was.
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsRenameJob>(Child(root.get(), "up load.txt").get(), "b%.txt"); }),
            jsSuccess)
      << Logged;
  EXPECT_EQ(ReadTestFile(disk + "b%.txt"), "uploaded");
  // Finds "b%.txt" in the tree without a new listing: the rename job itself must have updated the
  // entry.
  ASSERT_EQ(Run([&](TJobContext* C) {
              return C->MakeJob<TVfsMoveToJob>(Child(root.get(), "b%.txt").get(), Child(root.get(), "new #dir").get(),
                                               "moved.txt", TVfsCopyToOptions{});
            }),
            jsSuccess)
      << Logged;
  EXPECT_EQ(ReadTestFile(disk + "new #dir/moved.txt"), "uploaded");
  EXPECT_FALSE(VtFileExists(disk + "b%.txt"));
  // The folder still has files in it; a WebDAV DELETE of a collection takes everything below it
  // along.
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsRemoveDirJob>(Child(root.get(), "sub dir").get(), false); }),
            jsSuccess)
      << Logged;
  EXPECT_FALSE(VtDirExists(disk + "sub dir"));
  ASSERT_EQ(Run([&](TJobContext* C) { return C->MakeJob<TVfsDeleteFileJob>(Child(root.get(), "a.txt").get(), false); }),
            jsSuccess)
      << Logged;
  EXPECT_FALSE(VtFileExists(disk + "a.txt"));
  // A fresh listing agrees with the disk after all of it.
  auto again = Root(apache.URL(), true);
  ASSERT_EQ(Load(again.get(), true), jsSuccess) << Logged;
  if (!infinity) {
    ASSERT_EQ(Load(Child(again.get(), "new #dir").get()), jsSuccess) << Logged;
  }
  EXPECT_EQ(Tree(again.get()), DiskTree(disk));
  EXPECT_EQ(Tree(root.get()), DiskTree(disk));

  // The server saw no credentials before its first challenge, and Digest
  // where it asked for it; nothing of ours holds the password.
  const std::string requests = apache.RequestLog();
  // The first line is the first request: it came without a user, shown as "-", and was answered
  // with 401.
  EXPECT_THAT(requests.substr(0, requests.find('\n')), HasSubstr(" - 401"));
  if (auth == daDigest) {
    EXPECT_THAT(requests, Not(HasSubstr("Basic ")));
  }
  EXPECT_THAT(Logged + AllText, Not(HasSubstr(DavPassword)));
}

// Three of the eight combinations, chosen so that each parameter takes both of its values at least
// once.
INSTANTIATE_TEST_SUITE_P(AuthDepthScheme, VfsWebDAVApacheTest,
                         testing::Values(std::make_tuple(daBasic, true, false), std::make_tuple(daDigest, false, false),
                                         std::make_tuple(daDigest, true, true)));

TEST_F(VfsWebDAVTest, AWrongPasswordAsksForTheLoginAndACancelFailsTheJob)
{
  TDavApache apache(daDigest, true, false, *Certificates);
  ASSERT_TRUE(apache.Available());
  WriteTestFile(apache.Disk() + "a.txt", "alpha");
  apache.Own();

  // Cancelled: the job fails, nothing is listed.
  auto root = Root(apache.URL(), false, DavUser, "wrong");
  EXPECT_EQ(Load(root.get()), jsError) << Logged;
  EXPECT_THAT(Error, HasSubstr("401"));
  EXPECT_EQ(Child(root.get(), "a.txt"), nullptr);
  // Stops the test if there is no prompt, since the lines below index the first one.
  ASSERT_EQ(LoginPrompts.size(), 1u);
  EXPECT_EQ(LoginPrompts[0].Realm, DavRealm);
  EXPECT_FALSE(LoginPrompts[0].WarnBasic);
  EXPECT_TRUE(LoginPrompts[0].ShowSave);

  // Typed without saving: used, not stored.
  LoginAnswers.push_back({true, DavUser, DavPassword, false});
  auto typed = Root(apache.URL(), false, DavUser, "wrong");
  ASSERT_EQ(Load(typed.get()), jsSuccess) << Logged;
  EXPECT_NE(Child(typed.get(), "a.txt"), nullptr);
  // The profile keeps the wrong password, so the typed one was used for the connection alone.
  EXPECT_EQ(Dav(typed.get()).Profile()->Password(), "wrong");
  EXPECT_THAT(Logged, Not(HasSubstr(DavPassword)));
}

TEST_F(VfsWebDAVTest, ASelfSignedServerIsUsedOnlyWhenTheUserTrustsItsCertificate)
{
  // The server shows a certificate of an unknown root: refused, then accepted.
  TDavApache apache(daBasic, true, true, *Certificates);
  ASSERT_TRUE(apache.Available());
  WriteTestFile(apache.Disk() + "a.txt", "alpha");
  apache.Own();
  // Points the trusted roots at another certificate, so the server's chain ends at a root nobody
  // here knows. Dropping the validator afterwards makes the next connection set one up under this
  // variable.
  TScopedEnv otherRoot{"SSL_CERT_FILE", Certificates->File("stranger.pem")};
  VfsFreeSSLCertValidator();
  EXPECT_EQ(Load(Root(apache.URL(), false).get()), jsError);
  ASSERT_EQ(CertPrompts.size(), 1u);
  CertAnswers.push_back({true, false});
  auto trusted = Root(apache.URL(), false);
  ASSERT_EQ(Load(trusted.get()), jsSuccess) << Logged;
  // One answer was queued for the load; the read succeeds without another, so the acceptance still
  // holds.
  EXPECT_EQ(Read(Child(trusted.get(), "a.txt").get()), "alpha");
}

namespace {

// How many requests of a request log are PROPFINDs of depth infinity, the
// rounds a login challenge refused (401) not counted.
std::size_t InfinityRequests(const std::string& ALog)
{
  // A challenged request is sent again with the login; counting its 401 round too would give 2 for
  // a single listing. The server's log lines must start with the method and end with the depth.
  std::size_t count = 0;
  std::istringstream in(ALog);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("PROPFIND ") && line.ends_with(" depth=infinity") && line.find(" 401 ") == std::string::npos)
      ++count;
  return count;
}

}  // namespace

TEST_F(VfsWebDAVTest, AServerThatRefusedDepthInfinityIsAskedOneLevelAtATimeFromThenOn)
{
  TDavApache apache(daBasic, false, false, *Certificates);
  ASSERT_TRUE(apache.Available());
  VtForceDirs(apache.Disk() + "sub/deeper/");
  WriteTestFile(apache.Disk() + "sub/deeper/z.txt", "z");
  apache.Own();
  auto root = Root(apache.URL(), true);
  // Three recursive loads, of the root, a folder below it and the root again. The first is refused
  // at depth infinity and goes on with one level; the other two must not try it again, hence the
  // single request counted below.
  ASSERT_EQ(Load(root.get(), true), jsSuccess) << Logged;
  ASSERT_EQ(Load(Child(root.get(), "sub").get(), true), jsSuccess) << Logged;
  ASSERT_EQ(Load(root.get(), true), jsSuccess) << Logged;
  EXPECT_EQ(Dav(root.get()).DepthInfinity(), 1);
  EXPECT_FALSE(Dav(root.get()).Features().Contains(vrfRecursiveRefresh));
  EXPECT_NE(Child(Child(root.get(), "sub").get(), "deeper"), nullptr);
  const std::string requests = apache.RequestLog();
  EXPECT_EQ(InfinityRequests(requests), 1u) << requests;
  EXPECT_THAT(Logged, HasSubstr("no listing of depth infinity"));
}

TEST_F(VfsWebDAVTest, AListingPastTheSizeCapFallsBackToOneLevelOrFails)
{
  TTestFolder logs;
  TDavOddServer server(logs.File("requests"));
  ASSERT_NE(server.Port(), 0);
  // Past the cap at depth infinity only: the listing is one level, and the
  // resource asks one level at a time from then on.
  auto huge = Root(server.URL("/huge/"), true);
  ASSERT_EQ(Load(huge.get(), true), jsSuccess) << Logged;
  // "deep" appears without content, since the smaller listing that replaced the large one covers
  // one level. The job still succeeds, as the fallback happens within it.
  EXPECT_EQ(Tree(huge.get()), "a.txt|f|5|1704164645\ndeep|d|0|\n");
  EXPECT_EQ(Dav(huge.get()).DepthInfinity(), 1);
  EXPECT_THAT(Logged, HasSubstr("the reply is too large"));
  ASSERT_EQ(Load(huge.get(), true), jsSuccess) << Logged;
  EXPECT_EQ(InfinityRequests(ReadTestFile(logs.File("requests"))), 1u);
  // Past the cap at depth 1: the listing fails, nothing is listed.
  auto all = Root(server.URL("/huge-all/"), false);
  EXPECT_EQ(Load(all.get()), jsError);
  EXPECT_THAT(Error, HasSubstr("the reply is too large"));
  EXPECT_EQ(Child(all.get(), "deep"), nullptr);
}

TEST_F(VfsWebDAVTest, AProxysLoginIsAskedOnItsRefusalThenTheServersSavedLoginIsUsed)
{
  // The shell writes the configuration with the port it was given, then exec puts tinyproxy in its
  // own place; with -d it stays in the foreground, so the started process is the proxy itself.
  TTestListeningProgram tinyproxy(
      "tinyproxy", "printf 'Port %s\\nListen 127.0.0.1\\nAllow 127.0.0.1\\nMaxClients 20\\nLogLevel Critical\\n"
                   "BasicAuth ann Tiny-Pw2\\n' $PORT > $DIR/tinyproxy.conf && exec tinyproxy -d -c $DIR/tinyproxy.conf");
  ASSERT_TRUE(tinyproxy.Available()) << "tinyproxy is needed (scripts/install-deps)";
  ASSERT_NE(tinyproxy.Port(), 0);
  TDavApache apache(daBasic, true, false, *Certificates);
  ASSERT_TRUE(apache.Available());
  WriteTestFile(apache.Disk() + "a.txt", "alpha");
  apache.Own();
  TScopedEnv env("http_proxy", "http://127.0.0.1:" + std::to_string(tinyproxy.Port()));
  TScopedEnv noProxy("no_proxy", "");
  // One answer for the proxy's prompt. Were the server's login asked too, there would be none left
  // for it.
  LoginAnswers.push_back({true, "ann", "Tiny-Pw2", false});
  auto root = Root(apache.URL(), false);
  ASSERT_EQ(Load(root.get()), jsSuccess) << Logged;
  EXPECT_EQ(Read(Child(root.get(), "a.txt").get()), "alpha");
  // One prompt, the proxy's: the server's login came from the profile.
  ASSERT_EQ(LoginPrompts.size(), 1u);
  EXPECT_EQ(LoginPrompts[0].Server, "http://127.0.0.1:" + std::to_string(tinyproxy.Port()));
  // The server's own prompt offers saving, the proxy's does not.
  EXPECT_FALSE(LoginPrompts[0].ShowSave);
  EXPECT_THAT(apache.RequestLog(), HasSubstr("PROPFIND /dav/ Basic"));
  EXPECT_THAT(Logged + AllText, Not(HasSubstr("Tiny-Pw2")));
  EXPECT_THAT(Logged + AllText, Not(HasSubstr(DavPassword)));
}
