// The FTP resource: specs and profiles, the resolution of specs to folder
// entries against a scripted server (Unix and VMS paths, the home folder,
// files and missing folders), and logins through the pool against a
// pyftpdlib server on 127.0.0.1: the password prompt, a refused password,
// a cancelled prompt, saving the password and switching to a saved profile.
#include "Dv/DvJobsTestSupport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvAdminPolicies.h"
#include "DvLog.h"
#include "DvProfileSecrets.h"
#include "DvProfiles.h"
#include "DvSpecStrings.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "VfsEntryImpl.h"
#include "VfsFtpIndy10Connection.h"
#include "VfsFtpProfile.h"
#include "VfsFtpResourceImpl.h"
#include "VfsFtpResourceTestSupport.h"
#include "VfsFtpTestSupport.h"
#include "VtDateTime.h"
#include "VfsCopyJobs.h"
#include "VfsJobs.h"
#include "VfsLocalTree.h"
#include "VtScopeGuard.h"
#include "VtTime.h"
#include "VfsManagerImpl.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using testing::HasSubstr;
using testing::Not;

namespace {

// A server of folders: absolute paths in Folders can be entered, others are
// refused with 550; relative Unix paths are taken from the current folder.
class TFolderServerConnection final : public TVfsFtpStubConnection {
public:
  TFolderServerConnection(TJobResource& AResource, TVfsFtpSystemType ASystem, std::string AHome,
                          std::set<std::string> AFolders)
      : TVfsFtpStubConnection(AResource, ASystem), Home(AHome), Folders(std::move(AFolders)), FAt(std::move(AHome))
  {
  }

  std::string Home;
  std::set<std::string> Folders;
  std::vector<std::string> Sent;

  void DoConnect() override { FAt = Home; }
  void DoChangeDir(const std::string& Dir) override
  {
    Sent.push_back(Dir);
    std::string to = Dir;
    if (System != stVMS && !Dir.empty() && Dir[0] != '/') to = (FAt == "/" ? "" : FAt) + "/" + Dir;
    if (!Folders.contains(to)) throw EVfsFtpReplyError(550, "No such folder");
    FAt = to;
  }
  std::string DoGetCurrentDir() override { return FAt; }

private:
  std::string FAt;
};

// The names from the root down to AEntry, joined by "/"; a second root
// shows as "[2]".
std::string TreePath(IVfsEntry* AEntry)
{
  std::string path;
  for (IVfsEntryRef e(AEntry); e && e->Parent(); e = e->Parent())
    path = (e->EntryType() == etRoot ? std::string("[2]") : e->Name()) + "/" + path;
  return "/" + path;
}

// A server that answers every listing with Listing and every MDTM from
// Times (UTC; a name not there is refused with 550).
class TListingServerConnection final : public TVfsFtpStubConnection {
public:
  TListingServerConnection(TJobResource& AResource, TVfsFtpSystemType ASystem)
      : TVfsFtpStubConnection(AResource, ASystem)
  {
  }

  std::vector<std::string> Listing;
  TVfsFtpFeatures Features{featFEAT, featMDTM};
  std::map<std::string, TDateTime> Times;
  std::vector<TFtpListOptions> Listed;
  int TimeQueries = 0;

  void ListDir(TFtpListOptions AOptions) override { Listed.push_back(AOptions); }
  const std::vector<std::string>& GetDirListing() override { return Listing; }
  TVfsFtpFeatures GetServerFeatures() override { return Features; }
  TDateTime GetFileTime(const std::string& AName, TVfsFtpTimezone) override
  {
    ++TimeQueries;
    const auto it = Times.find(AName);
    if (it == Times.end()) throw EVfsFtpReplyError(550, "No such file");
    return it->second;
  }
};

// A listing line of a Unix server for a file of ASize bytes changed at AWhen
// (its date without the year, as servers list recent files).
std::string UnixLine(char AType, std::int64_t ASize, TDateTime AWhen, const std::string& AName)
{
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  DecodeDate(AWhen, y, mo, d);
  DecodeTime(AWhen, h, mi, s, ms);
  char text[128];
  std::snprintf(text, sizeof text, "%crw-r--r--   1 anna  staff %8lld %s %2d %02d:%02d ", AType,
                static_cast<long long>(ASize), months[mo - 1], d, h, mi);
  return text + AName;
}

// Two days ago at AHour:AMinute: listed with a time of day, without a year.
TDateTime RecentTime(int AHour, int AMinute) { return std::floor(VtNow()) - 2 + EncodeTime(AHour, AMinute, 0, 0); }

// The child of AFolder named AName, or nothing.
IVfsEntryExRef ChildOf(IVfsEntryEx* AFolder, const std::string& AName)
{
  IVfsEntryExRef child;
  if (!AFolder->FindChild(AName, child, false)) return nullptr;
  return child;
}

// The names of AFolder's children, sorted.
std::vector<std::string> ChildNames(IVfsEntryEx* AFolder)
{
  std::vector<std::string> names;
  IVfsEnumEntriesExRef children = AFolder->EnumChildren(false);
  IVfsEntryExRef child;
  while (children->Next(child)) names.push_back(child->Name());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// The fixture whose resources log in to scripted listing servers.
class VfsFtpListingTest : public VfsFtpResourceTest {
protected:
  ~VfsFtpListingTest() override { FScripted.clear(); }

  // A root for ASpec whose resource is logged in to a scripted listing
  // server (the fixture's); a known zone sets the time-zone bias to 0.
  TListingServerConnection& Scripted(const std::string& ASpec, TVfsFtpSystemType ASystem, TVfsRef<TVfsEntry>& ARoot,
                                     bool AZoneKnown = true, TVfsFtpFeatures AFeatures = {featFEAT, featMDTM})
  {
    ARoot = RootFor(ASpec);
    TVfsFtpResource& resource = FtpOf(ARoot.get());
    auto server = std::make_unique<TListingServerConnection>(resource, ASystem);
    TListingServerConnection& scripted = *server;
    FScripted.push_back(std::move(server));
    scripted.Features = AFeatures;
    resource.OpenConnection(&scripted, nullptr);
    if (AZoneKnown) resource.SetTimeZoneBias(0);
    return scripted;
  }

private:
  std::vector<std::unique_ptr<TVfsFtpStubConnection>> FScripted;
};

TEST_F(VfsFtpResourceTest, SpecsMakeProfilesWithoutShowingThePasswordAndRegistrationFollowsThePolicy)
{
  const std::unique_ptr<TProfile> made = CreateFtpProfileFromSpec("ftps://anna:pa55@Files.Example:2121/pub/x");
  auto* profile = dynamic_cast<TFtpProfile*>(made.get());
  ASSERT_TRUE(profile);
  EXPECT_TRUE(profile->GetUnnamed());
  EXPECT_EQ(profile->Login().Protocol(), fpExplicitSSL);
  EXPECT_EQ(profile->Login().Port(), 2121);
  EXPECT_EQ(profile->Login().Host(), "Files.Example");
  EXPECT_EQ(profile->Login().Username(), "anna");
  EXPECT_EQ(profile->Login().GetPassword(), "pa55");
  EXPECT_TRUE(SpecMatchesFtpProfile("ftps://anna:other@files.example:2121/", profile));
  EXPECT_FALSE(SpecMatchesFtpProfile("ftps://bob@files.example:2121/", profile));
  EXPECT_FALSE(SpecMatchesFtpProfile("ftp://anna@files.example:2121/", profile));
  // "scp" belongs to the family but makes no profile; a password stays out
  // of the message.
  EXPECT_THAT([] { CreateFtpProfileFromSpec("scp://host/a"); },
              testing::ThrowsMessage<EResourceError>(testing::StrEq("Invalid URL: scp://host/a")));
  EXPECT_THAT([] { CreateFtpProfileFromSpec("http://joe:secret@host/a"); },
              testing::ThrowsMessage<EResourceError>(Not(HasSubstr("secret"))));
  EXPECT_THROW(CreateFtpResource(std::make_unique<TFtpDefaultProfile>()), EInvalidCast);

  // The resource's specs never hold the password either; before the server
  // is known the root is the absolute "/".
  const auto root = RootFor("ftp://anna:pa55@h/");
  EXPECT_EQ(root->Resource()->GetSpec(root.get()), "ftp://anna@h//");
  EXPECT_EQ(root->Resource()->GetLogSpec(root.get()), "ftp://anna@h//");
  EXPECT_TRUE(FtpOf(root.get()).PasswordSet());
  const TVfsResourceFeatures features = root->Resource()->Features();
  for (const TVfsResourceFeature f : {vrfIsFTP, vrfSmartGetEntry, vrfTruncTimes, vrfCaseSensitive, vrfUnixAttrs})
    EXPECT_TRUE(features.Contains(f)) << int(f);
  EXPECT_FALSE(features.Contains(vrfRecursiveRefresh));

  WriteTestFile(File("policies"), "DisableRemoteProfiles=yes\n");
  const TDvAdminPolicies disabled(File("policies"));
  TVfsManager manager;
  EXPECT_FALSE(VfsRegisterFtpResource(manager, disabled));
  EXPECT_EQ(manager.GetProfileClass("ftp"), nullptr);
  EXPECT_TRUE(VfsRegisterFtpResource(manager, Policies));
  for (const char* scheme : {"ftp", "ftps", "sftp", "scp"})
    EXPECT_EQ(manager.GetProfileClass(scheme), &TFtpProfile::ClassRec) << scheme;
  std::string spec = "ftp://anna@h.example/pub";
  const IVfsEntryExRef made2 = manager.GetRootEntry(spec);
  ASSERT_TRUE(made2);
  EXPECT_TRUE(dynamic_cast<TVfsFtpResource*>(made2->Resource()));
}

TEST_F(VfsFtpResourceTest, SpecsResolveToTheDeepestFolderTheServerEnters)
{
  const auto root = RootFor("ftp://u@h/");
  TVfsFtpResource& resource = FtpOf(root.get());
  TFolderServerConnection unix(resource, stUnix, "/home/u",
                               {"/", "/home", "/home/u", "/home/u/x", "/home/uv", "/pub", "/pub/a"});
  resource.OpenConnection(&unix, nullptr);
  EXPECT_EQ(resource.InitialDir(), "/home/u");
  EXPECT_TRUE(resource.InitialDirIsUnix());
  struct TCase {
    const char* Spec;
    const char* Entry;
    const char* Remaining;
  };
  const std::vector<TCase> cases = {
      {"ftp://u@h/", "/home/u/", ""},
      {"ftp://u@h//", "/", ""},
      {"ftp://u@h//pub/a/b.txt", "/pub/a/", "b.txt"},
      {"ftp://u@h//pub/c/b.txt", "/pub/", "c/b.txt"},
      {"ftp://u@h/x/y/", "/home/u/x/", "y"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Spec);
    std::string remaining = "stale";
    const IVfsEntryExRef entry = resource.GetEntry(&unix, nullptr, root.get(), c.Spec, remaining);
    ASSERT_TRUE(entry);
    EXPECT_EQ(TreePath(entry.get()), c.Entry);
    EXPECT_EQ(remaining, c.Remaining);
  }
  // Inside the home folder a spec path is relative, outside it absolute.
  IVfsEntryExRef y = resource.CreateEntriesForPath(root.get(), "/home/u/x/y");
  EXPECT_EQ(resource.EntryToSpecPath(y.get()), "x/y");
  EXPECT_EQ(resource.GetSpec(y.get()), "ftp://u@h/x/y");
  EXPECT_EQ(resource.GetRemotePath(y.get()), "/home/u/x/y");
  EXPECT_EQ(resource.EntryToSpecPath(resource.CreateEntriesForPath(root.get(), "/home/uv/x").get()), "/home/uv/x");
  EXPECT_EQ(resource.EntryToSpecPath(resource.CreateEntriesForPath(root.get(), "/home/u").get()), "");
  // A server that lets nothing be entered: its refusal reaches the job.
  unix.Folders.clear();
  std::string remaining;
  EXPECT_THROW(resource.GetEntry(&unix, nullptr, root.get(), "ftp://u@h//q/r/s", remaining), EVfsFtpReplyError);
}

TEST_F(VfsFtpResourceTest, VmsSpecsSplitAtTheFirstSlashAndAFailedFolderIsNotRetriedOnItsParent)
{
  const auto root = RootFor("ftp://u@vms/");
  TVfsFtpResource& resource = FtpOf(root.get());
  TFolderServerConnection vms(resource, stVMS, "DKA0:[USERS.SMITH]", {"DKA0:[USERS.SMITH]", "DKA0:[DIR]"});
  resource.OpenConnection(&vms, nullptr);
  EXPECT_FALSE(resource.InitialDirIsUnix());
  std::string remaining;
  const IVfsEntryExRef entry = resource.GetEntry(&vms, nullptr, root.get(), "ftp://u@vms/DKA0:[DIR]/FILE.TXT;1", remaining);
  EXPECT_EQ(TreePath(entry.get()), "/DKA0:/DIR/");
  EXPECT_EQ(remaining, "FILE.TXT;1");
  EXPECT_EQ(resource.GetRemotePath(entry.get()), "DKA0:[DIR]");
  vms.Sent.clear();
  EXPECT_THROW(resource.GetEntry(&vms, nullptr, root.get(), "ftp://u@vms/DKA0:[NONE.SUB]/F.TXT", remaining),
               EVfsFtpReplyError);
  EXPECT_EQ(vms.Sent, std::vector<std::string>{"DKA0:[NONE.SUB]"});

  // On an MVS server whose home is a data set, Unix paths live below the
  // second root and come out as Unix paths again.
  const auto mvsRoot = RootFor("ftp://u@mvs/");
  TVfsFtpResource& mvsResource = FtpOf(mvsRoot.get());
  TFolderServerConnection mvs(mvsResource, stMVS, "'USER.DATA'", {"'USER.DATA'"});
  mvsResource.OpenConnection(&mvs, nullptr);
  EXPECT_FALSE(mvsResource.InitialDirIsUnix());
  const IVfsEntryExRef unixEntry = mvsResource.CreateEntriesForPath(mvsRoot.get(), "/u/local");
  EXPECT_EQ(TreePath(unixEntry.get()), "/[2]/u/local/");
  EXPECT_EQ(mvsResource.GetRemotePath(unixEntry.get()), "/u/local");
  EXPECT_EQ(mvsResource.GetRemotePath(mvsResource.CreateEntriesForPath(mvsRoot.get(), "'USER.DATA'").get()),
            "'USER.DATA'");
}

TEST_F(VfsFtpListingTest, RecursiveListingsLoadEachSectionIntoItsFolder)
{
  TVfsRef<TVfsEntry> root;
  TListingServerConnection& server = Scripted("ftp://u@h/", stUnix, root);
  TVfsFtpResource& resource = FtpOf(root.get());
  resource.FtpProfile().Listing().SetListOptions({floUseMLSD, floRecursive});
  const TDateTime when = RecentTime(9, 30);
  server.Listing = {UnixLine('-', 3, when, "top.txt"), UnixLine('-', 4, when, "notes:"),
                    UnixLine('d', 4096, when, "a"), "", "./a:", UnixLine('d', 4096, when, "b"), "", "./a/b:",
                    UnixLine('-', 5, when, "deep.txt"), "", "../../etc:", UnixLine('-', 9, when, "passwd"),
                    "", "/pub/a/../../x:", UnixLine('-', 9, when, "shadow")};
  IVfsEntryExRef pub = resource.CreateEntriesForPath(root.get(), "/pub");
  bool recursive = true;
  resource.LoadDir(&server, nullptr, pub.get(), recursive);
  EXPECT_TRUE(recursive);
  EXPECT_EQ(resource.RecursiveListing.load(), boolTrue);
  // MLSD cannot list recursively: LIST -R was asked for.
  ASSERT_EQ(server.Listed.size(), 1u);
  EXPECT_TRUE(server.Listed[0].Contains(floRecursive));
  EXPECT_FALSE(server.Listed[0].Contains(floUseMLSD));
  // A file whose name ends with a colon is an entry, not a section.
  ASSERT_TRUE(ChildOf(pub.get(), "notes:"));
  EXPECT_EQ(ChildOf(pub.get(), "notes:")->Size(), 4);
  IVfsEntryExRef a = ChildOf(pub.get(), "a");
  ASSERT_TRUE(a);
  IVfsEntryExRef b = ChildOf(a.get(), "b");
  ASSERT_TRUE(b);
  IVfsEntryExRef deep = ChildOf(b.get(), "deep.txt");
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->Size(), 5);
  EXPECT_EQ(resource.GetRemotePath(deep.get()), "/pub/a/b/deep.txt");
  // A section of a folder outside the listed one is not loaded anywhere.
  EXPECT_FALSE(ChildOf(pub.get(), "passwd"));
  EXPECT_FALSE(resource.CreateEntriesForPath(root.get(), "/etc")->IsLoaded());
  EXPECT_FALSE(ChildOf(a.get(), ".."));
  EXPECT_EQ(ChildNames(a.get()), std::vector<std::string>{"b"});

  // A server that ignores -R with folders in its answer: recursion is off
  // for the resource; one without folders teaches nothing.
  TVfsRef<TVfsEntry> flatRoot;
  TListingServerConnection& flatServer = Scripted("ftp://u@flat/", stUnix, flatRoot);
  TVfsFtpResource& flat = FtpOf(flatRoot.get());
  flat.FtpProfile().Listing().SetListOptions({floRecursive});
  flatServer.Listing = {UnixLine('-', 1, when, "f")};
  recursive = true;
  flat.LoadDir(&flatServer, nullptr, flatRoot.get(), recursive);
  EXPECT_EQ(flat.RecursiveListing.load(), boolUnknown);
  flatServer.Listing.push_back(UnixLine('d', 1, when, "sub"));
  recursive = true;
  flat.LoadDir(&flatServer, nullptr, flatRoot.get(), recursive);
  EXPECT_FALSE(recursive);
  EXPECT_EQ(flat.RecursiveListing.load(), boolFalse);
  EXPECT_FALSE(flat.Features().Contains(vrfRecursiveRefresh));
  recursive = true;
  flat.LoadDir(&flatServer, nullptr, flatRoot.get(), recursive);
  EXPECT_FALSE(flatServer.Listed.back().Contains(floRecursive));
}

TEST_F(VfsFtpListingTest, ListedNamesThatCouldLeaveTheFolderAreSkipped)
{
  TVfsRef<TVfsEntry> root;
  TListingServerConnection& server = Scripted("ftp://u@h/", stUnix, root);
  TVfsFtpResource& resource = FtpOf(root.get());
  const TDateTime when = RecentTime(9, 30);
  server.Listing = {UnixLine('-', 1, when, ".."), UnixLine('-', 1, when, "../x"), UnixLine('-', 1, when, "a/b"),
                    UnixLine('-', 1, when, std::string("n\0ul", 4)), UnixLine('-', 1, when, "."),
                    UnixLine('-', 2, when, "ok")};
  bool recursive = false;
  resource.LoadDir(&server, nullptr, root.get(), recursive);
  EXPECT_EQ(ChildNames(root.get()), std::vector<std::string>{"ok"});
}

TEST_F(VfsFtpListingTest, LinksVmsVersionsAndMlsdFolderFacts)
{
  TVfsRef<TVfsEntry> root;
  TListingServerConnection& server = Scripted("ftp://u@h/", stUnix, root);
  TVfsFtpResource& resource = FtpOf(root.get());
  const TDateTime when = RecentTime(9, 30);
  server.Listing = {UnixLine('-', 7, when, "y"), UnixLine('l', 3, when, "x -> ./y"),
                    UnixLine('l', 3, when, "w -> ./z"), UnixLine('l', 9, when, "data -> /srv/data"),
                    UnixLine('l', 9, when, "notes.txt -> /srv/notes.txt")};
  bool recursive = false;
  resource.LoadDir(&server, nullptr, root.get(), recursive);
  IVfsEntryExRef x = ChildOf(root.get(), "x");
  ASSERT_TRUE(x);
  EXPECT_FALSE(x->IsLinkBroken());
  EXPECT_EQ(x->LinkPath(), "./y");
  ASSERT_TRUE(x->LinkTarget());
  EXPECT_EQ(x->LinkTarget()->EntryType(), etFile);
  EXPECT_EQ(x->LinkTarget()->Size(), 7);
  EXPECT_TRUE(ChildOf(root.get(), "w")->IsLinkBroken());
  // Fast resolution guesses by the name, never entering the target.
  ASSERT_TRUE(ChildOf(root.get(), "data")->LinkTarget());
  EXPECT_EQ(ChildOf(root.get(), "data")->LinkTarget()->EntryType(), etDir);
  EXPECT_EQ(ChildOf(root.get(), "data")->LinkPath(), "/srv/data");
  EXPECT_EQ(ChildOf(root.get(), "notes.txt")->LinkTarget()->EntryType(), etFile);

  // VMS versions: one entry per file, with the data of its highest version
  // in either order of the lines.
  TVfsRef<TVfsEntry> vmsRoot;
  TListingServerConnection& vmsServer = Scripted("ftp://u@vms/", stVMS, vmsRoot);
  TVfsFtpResource& vms = FtpOf(vmsRoot.get());
  vms.FtpProfile().Listing().SetHideVMSVersions(true);
  vms.FtpProfile().Listing().SetListOptions({});
  for (const bool highFirst : {false, true}) {
    SCOPED_TRACE(highFirst);
    std::vector<std::string> lines = {"A.TXT;1              1/4      4-MAR-2024 12:30     [ANNA]  (RWED,RWED,RE,)",
                                      "A.TXT;3              3/4      5-MAR-2024 12:30     [ANNA]  (RWED,RWED,RE,)"};
    if (highFirst) std::swap(lines[0], lines[1]);
    vmsServer.Listing = lines;
    const IVfsEntryExRef folder = vms.CreateEntriesForPath(vmsRoot.get(), "DKA0:[USERS]");
    vms.LoadDir(&vmsServer, nullptr, folder.get(), recursive);
    ASSERT_TRUE(ChildOf(folder.get(), "A.TXT"));
    EXPECT_EQ(ChildOf(folder.get(), "A.TXT")->Size(), 3 * 512);
    EXPECT_FALSE(ChildOf(folder.get(), "A.TXT;1"));
  }

  // MLSD: the listed folder and its parent are no entries.
  TVfsRef<TVfsEntry> mlsdRoot;
  TListingServerConnection& mlsdServer = Scripted("ftp://u@mlsd/", stUnix, mlsdRoot, false, {featFEAT, featMDTM, featMLST});
  TVfsFtpResource& mlsd = FtpOf(mlsdRoot.get());
  mlsdServer.Listing = {"type=cdir;modify=20240304123015; /pub", "type=pdir;modify=20240304123015; ..",
                        "type=dir;modify=20240304123015; sub", "type=file;size=4;UNIX.mode=0640;modify=20240304123015; f"};
  mlsd.LoadDir(&mlsdServer, nullptr, mlsdRoot.get(), recursive);
  EXPECT_EQ(ChildNames(mlsdRoot.get()), (std::vector<std::string>{"f", "sub"}));
  EXPECT_EQ(ChildOf(mlsdRoot.get(), "f")->UnixMode(), 0100640);
  EXPECT_EQ(ChildOf(mlsdRoot.get(), "f")->LastModified(),
            VtUTCToLocalTime(EncodeDate(2024, 3, 4) + EncodeTime(12, 30, 15, 0)));
}

TEST_F(VfsFtpListingTest, TheServersTimeZoneIsLearnedOnceAndABogusAnswerIsNot)
{
  EXPECT_EQ(FtpTimeZoneText(0), "UTC");
  EXPECT_EQ(FtpTimeZoneText(-120), "UTC+02:00");
  EXPECT_EQ(FtpTimeZoneText(300), "UTC-05:00");
  EXPECT_EQ(FtpTimeZoneText(-330), "UTC+05:30");
  const TDateTime listed = RecentTime(10, 30);
  TVfsRef<TVfsEntry> root;
  TListingServerConnection& server = Scripted("ftp://u@east/", stUnix, root, false);
  TVfsFtpResource& resource = FtpOf(root.get());
  ASSERT_EQ(resource.TimeZoneBias(), -1);
  // A server one hour east of UTC: its listing is an hour ahead of MDTM.
  server.Times = {{"f", listed - 1.0 / 24}, {"g", listed}};
  server.Listing = {UnixLine('-', 1, listed, "f"), UnixLine('-', 1, listed, "g")};
  bool recursive = false;
  resource.LoadDir(&server, nullptr, root.get(), recursive);
  EXPECT_EQ(resource.TimeZoneBias(), -60);
  EXPECT_EQ(server.TimeQueries, 1);
  EXPECT_NEAR(ChildOf(root.get(), "g")->LastModified(), VtUTCToLocalTime(listed - 1.0 / 24), 1e-6);

  // An answer days away from the listing teaches nothing.
  TVfsRef<TVfsEntry> bogusRoot;
  TListingServerConnection& bogusServer = Scripted("ftp://u@bogus/", stUnix, bogusRoot, false);
  TVfsFtpResource& bogus = FtpOf(bogusRoot.get());
  bogusServer.Times = {{"f", listed + 3}};
  bogusServer.Listing = {UnixLine('-', 1, listed, "f")};
  bogus.LoadDir(&bogusServer, nullptr, bogusRoot.get(), recursive);
  EXPECT_EQ(bogus.TimeZoneBias(), -1);
  EXPECT_EQ(ChildOf(bogusRoot.get(), "f")->LastModified(), listed);

  // A listed date without a time keeps the exact time of the same day that
  // an earlier listing gave.
  bogus.SetTimeZoneBias(0);
  int y = 0, mo = 0, d = 0;
  DecodeDate(listed, y, mo, d);
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  bogusServer.Listing = {std::string("-rw-r--r--   1 anna  staff        1 ") + months[mo - 1] + " " +
                         std::to_string(d) + " " + std::to_string(y) + " f"};
  const TDateTime before = ChildOf(bogusRoot.get(), "f")->LastModified();
  bogus.LoadDir(&bogusServer, nullptr, bogusRoot.get(), recursive);
  EXPECT_EQ(ChildOf(bogusRoot.get(), "f")->LastModified(), before);
}

namespace {

// A tree of files, folders and links with blanks, UTF-8 and a final colon
// in names, changed an hour ago (servers list recent times to the minute).
void MakeServedTree(const TTestFolder& ARoot)
{
  VtForceDirs(ARoot.File("sub/deeper"));
  VtForceDirs(ARoot.File("with blank"));
  WriteTestFile(ARoot.File("a.txt"), "alpha");
  WriteTestFile(ARoot.File("sub/b b.txt"), std::string(70000, 'b'));
  WriteTestFile(ARoot.File("sub/deeper/\xc3\xa4rger.txt"), "umlaut");
  WriteTestFile(ARoot.File("with blank/notes:"), "colon");
  WriteTestFile(ARoot.File("empty"), "");
  ::chmod(ARoot.File("a.txt").c_str(), 0640);
  ASSERT_EQ(::symlink("a.txt", ARoot.File("to-a").c_str()), 0);
  ASSERT_EQ(::symlink("sub/deeper", ARoot.File("to-deeper").c_str()), 0);
  ASSERT_EQ(std::system(("find '" + ARoot.Path() + "' -mindepth 1 -exec touch -h -d '-1 hour' {} +").c_str()), 0);
}

// One line per entry below AFolder: path, type, size, time to the minute,
// mode and link target; as find prints them.
void DumpEntries(IVfsEntryEx* AFolder, const std::string& APrefix, std::vector<std::string>& ALines)
{
  IVfsEnumEntriesExRef children = AFolder->EnumChildren(false);
  IVfsEntryExRef child;
  while (children->Next(child)) {
    const std::string path = APrefix + child->Name();
    const char type = child->IsLink() ? 'l' : child->IsDir() ? 'd' : 'f';
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
    DecodeDate(child->LastModified(), y, mo, d);
    DecodeTime(child->LastModified(), h, mi, sec, ms);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d\t%o", y, mo, d, h, mi, child->UnixMode() & 07777);
    ALines.push_back(path + "\t" + type + "\t" + (type == 'f' ? std::to_string(child->Size()) : "") + "\t" + text +
                     "\t" + child->LinkPath());
    if (type == 'd') DumpEntries(child.get(), path + "/", ALines);
  }
}

// How a server shows links: as links with their targets; followed, without
// modes (pyftpdlib's MLSD); as links without their targets (ProFTPD's MLSD).
enum TServedLinks : std::uint8_t { slTargets, slFollowed, slNoTargets };

std::vector<std::string> FindLines(const std::string& ARoot, TServedLinks ALinks)
{
  const bool followed = ALinks == slFollowed;
  const std::string out = TestShellOutput(std::string("find ") + (followed ? "-L '" : "'") + ARoot +
                                     "' -mindepth 1 -printf '%P\\t%y\\t%s\\t%TY-%Tm-%Td %TH:%TM\\t%m\\t%l\\n'");
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    std::string line = out.substr(start, end - start);
    start = end == std::string::npos ? out.size() : end + 1;
    // Folders and links list no size of their own to compare.
    std::vector<std::string> fields;
    for (std::size_t from = 0;;) {
      const std::size_t tab = line.find('\t', from);
      fields.push_back(line.substr(from, tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    if (fields[1] != "f") fields[2].clear();
    if (followed) fields[4] = "0";
    if (ALinks == slNoTargets) fields[5].clear();
    lines.push_back(fields[0] + "\t" + fields[1] + "\t" + fields[2] + "\t" + fields[3] + "\t" + fields[4] + "\t" +
                    fields[5]);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace

// Real servers on 127.0.0.1 list a generated tree: every entry equals what
// find sees on the served disk, listed folder by folder and in one
// recursive listing (LIST -R), by LIST and by MLSD.
TEST_F(VfsFtpResourceTest, ServedTreesLoadAsFindSeesThem)
{
  if (!TVsftpdTestServer::Available()) GTEST_SKIP() << "vsftpd is not installed";
  if (!FtpTestHavePyftpdlib()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
  if (!TProftpdTestServer::Available()) GTEST_SKIP() << "proftpd is not installed";
  TTestFolder served;
  MakeServedTree(served);
  const TVsftpdTestServer vsftpd(served.Path());
  const TTestServer pyftpd(
      std::vector<std::string>{FtpTestPython(), FtpTestServerScript(), "ftp", served.Path(), FtpTestUser, FtpTestPassword});
  const TProftpdTestServer proftpd(served.Path());
  ASSERT_NE(vsftpd.Port(), 0);
  ASSERT_NE(pyftpd.Port(), 0);
  ASSERT_NE(proftpd.Port(), 0);
  struct TCase {
    const char* Name;
    std::string Url;
    TFtpListOptions Options;
    bool Recursive;
    TServedLinks Links;
  };
  const std::string vsUrl = "ftp://127.0.0.1:" + std::to_string(vsftpd.Port()) + "/";
  const std::string pyUrl = std::string("ftp://") + FtpTestUser + ":" + FtpTestPassword + "@127.0.0.1:" +
                            std::to_string(pyftpd.Port()) + "/";
  const std::string proUrl = std::string("ftp://") + FtpTestUser + ":" + FtpTestPassword + "@127.0.0.1:" +
                             std::to_string(proftpd.Port()) + "/";
  std::vector<TCase> cases = {
      {"vsftpd LIST", vsUrl, {}, false, slTargets},
      {"vsftpd LIST -R", vsUrl, {floRecursive}, true, slTargets},
      {"pyftpdlib LIST", pyUrl, {}, false, slTargets},
      {"pyftpdlib MLSD", pyUrl, {floUseMLSD}, false, slFollowed},
      {"proftpd LIST", proUrl, {}, false, slTargets},
      {"proftpd LIST -R", proUrl, {floRecursive}, true, slTargets},
      {"proftpd MLSD", proUrl, {floUseMLSD}, false, slNoTargets},
  };
  std::unique_ptr<TPureFtpdTestServer> pureftpd;
  if (TPureFtpdTestServer::Available()) {
    pureftpd = std::make_unique<TPureFtpdTestServer>(served.Path());
    ASSERT_NE(pureftpd->Port(), 0);
    const std::string pureUrl = std::string("ftp://") + FtpTestUser + ":" + FtpTestPassword + "@127.0.0.1:" +
                                std::to_string(pureftpd->Port()) + "/";
    cases.push_back({"pure-ftpd LIST", pureUrl, {}, false, slTargets});
    cases.push_back({"pure-ftpd LIST -R", pureUrl, {floRecursive}, true, slTargets});
    cases.push_back({"pure-ftpd MLSD", pureUrl, {floUseMLSD}, false, slNoTargets});
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto root = RootFor(c.Url);
    TVfsFtpResource& resource = FtpOf(root.get());
    resource.FtpProfile().Listing().SetListOptions(c.Options);
    const std::unique_ptr<TJobConnection> connection = resource.CreateConnection();
    resource.OpenConnection(connection.get(), nullptr);
    // The served folder is the login's home (not the server's root: the
    // tests' vsftpd runs unchrooted).
    const IVfsEntryExRef home = resource.CreateEntriesForPath(root.get(), resource.InitialDir());
    bool recursive = c.Recursive;
    resource.LoadDir(connection.get(), nullptr, home.get(), recursive);
    EXPECT_EQ(recursive, c.Recursive);
    // Folder by folder where the listing was not recursive.
    const std::function<void(IVfsEntryEx*)> loadBelow = [&](IVfsEntryEx* AFolder) {
      IVfsEnumEntriesExRef children = AFolder->EnumChildren(false);
      IVfsEntryExRef child;
      while (children->Next(child))
        if (child->IsDir() && !child->IsLink()) {
          bool again = false;
          resource.LoadDir(connection.get(), nullptr, child.get(), again);
          loadBelow(child.get());
        }
    };
    if (!c.Recursive) loadBelow(home.get());
    std::vector<std::string> lines;
    DumpEntries(home.get(), "", lines);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, FindLines(served.Path(), c.Links));
    resource.CloseConnection(connection.get());
    resource.FreeConnection(connection.get());
  }
}

namespace {

// A job that only carries a transfer's position for operations run here.
class TPositionJob final : public TResourceJob {
public:
  using TResourceJob::TResourceJob;

protected:
  void Execute(TJobConnection*) override {}
};

std::string StatText(const std::string& AFormat, const std::string& APath)
{
  std::string out = TestShellOutput("stat -c '" + AFormat + "' '" + APath + "'");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace

// The file operations against pyftpdlib serving a folder: what each does is
// checked on the served disk.
TEST_F(VfsFtpResourceTest, FileOperationsChangeTheServedDisk)
{
  if (!FtpTestHavePyftpdlib()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
  TTestFolder served;
  TTestFolder local;
  VtForceDirs(served.File("sub"));
  VtForceDirs(served.File("gone"));
  const std::string bytes = FtpTestBytes(300000);
  WriteTestFile(served.File("f.bin"), bytes);
  WriteTestFile(served.File("t.txt"), "one\ntwo\n");
  const TTestServer server(std::vector<std::string>{FtpTestPython(), FtpTestServerScript(), "ftp", served.Path(),
                                                    FtpTestUser, FtpTestPassword});
  ASSERT_NE(server.Port(), 0);
  const auto root = RootFor(std::string("ftp://") + FtpTestUser + ":" + FtpTestPassword + "@127.0.0.1:" +
                            std::to_string(server.Port()) + "/");
  TVfsFtpResource& resource = FtpOf(root.get());
  resource.FtpProfile().Transfer().SetTransferType(fttBinary);
  const std::unique_ptr<TJobConnection> connection = resource.CreateConnection();
  const std::unique_ptr<TJobConnection> other = resource.CreateConnection();
  resource.OpenConnection(connection.get(), nullptr);
  resource.OpenConnection(other.get(), nullptr);
  const auto close = VtOnScopeExit([&] {
    for (TJobConnection* c : {connection.get(), other.get()}) resource.CloseConnection(c);
  });
  TComponent owner(nullptr);
  TJobContext context(&owner);
  auto* job = context.MakeJob<TPositionJob>(&resource);
  TJobConnection* conn = connection.get();
  const IVfsEntryExRef home = resource.CreateEntriesForPath(root.get(), resource.InitialDir());
  bool recursive = false;
  resource.LoadDir(conn, job, home.get(), recursive);
  const IVfsEntryExRef file = ChildOf(home.get(), "f.bin");
  ASSERT_TRUE(file);

  // Down whole; a rerun whose local file is complete fetches nothing (the
  // local bytes, of the right size, stay as they are).
  resource.GetFile(conn, job, file.get(), local.File("f.bin"));
  EXPECT_TRUE(ReadTestFile(local.File("f.bin")) == bytes);
  const std::string sameSize(bytes.size(), 'x');
  WriteTestFile(local.File("f.bin"), sameSize);
  job->SetProgressPosition(1000);
  resource.GetFile(conn, job, file.get(), local.File("f.bin"));
  EXPECT_TRUE(ReadTestFile(local.File("f.bin")) == sameSize);
  // A rerun with a part fetched goes on from its end; one whose part does
  // not fit is fetched again whole.
  WriteTestFile(local.File("f.bin"), bytes.substr(0, 1000));
  job->SetProgressPosition(1000);
  resource.GetFile(conn, job, file.get(), local.File("f.bin"));
  EXPECT_TRUE(ReadTestFile(local.File("f.bin")) == bytes);
  // Text mode is never resumed: the whole file comes again.
  resource.FtpProfile().Transfer().SetTransferType(fttASCII);
  WriteTestFile(local.File("t.txt"), "one\n");
  job->SetProgressPosition(4);
  resource.GetFile(conn, job, ChildOf(home.get(), "t.txt").get(), local.File("t.txt"));
  EXPECT_EQ(ReadTestFile(local.File("t.txt")), "one\ntwo\n");
  resource.FtpProfile().Transfer().SetTransferType(fttBinary);

  // Up with the source's time and mode; the first upload of a resource whose
  // time zone is unknown reloads its folder once to learn it.
  WriteTestFile(local.File("up.bin"), bytes.substr(5));
  ::chmod(local.File("up.bin").c_str(), 0604);
  ASSERT_EQ(std::system(("touch -d '2021-05-06 07:08:09' '" + local.File("up.bin") + "'").c_str()), 0);
  const auto source = TVfsEntry::CreateRoot(nullptr, "local");
  const auto dropSource = VtOnScopeExit([&source] { source->DestroyRoot(); });
  const IVfsEntryExRef sourceFile = source->GetChild("up.bin", etFile, false);
  sourceFile->SetLastModified(VtGetFileTime(local.File("up.bin")));
  sourceFile->SetUnixMode(0100604);
  resource.SetTimeZoneBias(-1);
  resource.SetTimeSupport = boolUnknown;
  job->SetProgressPosition(0);
  resource.PutFile(conn, job, local.File("up.bin"), home.get(), "up.bin", sourceFile.get());
  EXPECT_TRUE(ReadTestFile(served.File("up.bin")) == bytes.substr(5));
  EXPECT_EQ(StatText("%Y %a", served.File("up.bin")), StatText("%Y %a", local.File("up.bin")));
  EXPECT_FALSE(resource.FirstUploadTimeProbe.load());
  EXPECT_EQ(resource.SetTimeSupport.load(), boolTrue);

  // An existing folder made again is no error and stays unloaded; a new one
  // is known to be empty.
  resource.MakeDir(conn, job, home.get(), "sub", nullptr, {});
  EXPECT_FALSE(ChildOf(home.get(), "sub")->IsLoaded());
  resource.MakeDir(conn, job, home.get(), "new", nullptr, {});
  EXPECT_TRUE(VtDirExists(served.File("new")));
  EXPECT_TRUE(ChildOf(home.get(), "new")->IsLoaded());
  // Modes keep the entry's type bits.
  IVfsEntryExRef sub = ChildOf(home.get(), "sub");
  sub->SetUnixMode(0x41FF);
  resource.SetUnixMode(conn, job, sub.get(), 0x1ED);
  EXPECT_EQ(sub->UnixMode(), 0x41ED);
  EXPECT_EQ(StatText("%a", served.File("sub")), "755");
  // A folder's time refused with 550 says nothing of files.
  resource.SetTimeSupport = boolUnknown;
  EXPECT_THROW(resource.SetLastModified(conn, job, sub.get(), VtNow()), EVfsFtpReplyError);
  EXPECT_EQ(resource.SetTimeSupport.load(), boolUnknown);

  // Rename, move, delete.
  resource.Rename(conn, job, ChildOf(home.get(), "up.bin").get(), "renamed.bin");
  EXPECT_TRUE(VtFileExists(served.File("renamed.bin")));
  EXPECT_TRUE(ChildOf(home.get(), "renamed.bin"));
  resource.MoveTo(conn, job, ChildOf(home.get(), "renamed.bin").get(), sub.get(), "moved.bin");
  EXPECT_TRUE(ReadTestFile(served.File("sub/moved.bin")) == bytes.substr(5));
  EXPECT_FALSE(ChildOf(home.get(), "renamed.bin"));
  resource.DeleteFile(conn, job, ChildOf(sub.get(), "moved.bin").get(), false);
  EXPECT_FALSE(VtFileExists(served.File("sub/moved.bin")));

  // A folder removed while another connection had it as current: that one
  // asks the server again (and is refused) instead of trusting its cache.
  auto& second = static_cast<TVfsFtpConnection&>(*other);
  const std::string gone = resource.GetRemotePath(ChildOf(home.get(), "gone").get());
  second.ChangeDir(gone);
  resource.RemoveDir(conn, job, ChildOf(home.get(), "gone").get(), false);
  EXPECT_FALSE(VtDirExists(served.File("gone")));
  EXPECT_THROW(second.ChangeDir(gone), EVfsFtpReplyError);
}

// ProFTPD sets times (MFMT) and modes (SITE CHMOD) that stat shows and MDTM
// reads back.
TEST_F(VfsFtpResourceTest, TimesAndModesSetOnProftpdAreTheServedFiles)
{
  if (!TProftpdTestServer::Available()) GTEST_SKIP() << "proftpd is not installed";
  TTestFolder served;
  WriteTestFile(served.File("f.txt"), "text");
  const TProftpdTestServer server(served.Path());
  ASSERT_NE(server.Port(), 0);
  const auto root = RootFor(std::string("ftp://") + FtpTestUser + ":" + FtpTestPassword + "@127.0.0.1:" +
                            std::to_string(server.Port()) + "/");
  TVfsFtpResource& resource = FtpOf(root.get());
  const std::unique_ptr<TJobConnection> connection = resource.CreateConnection();
  resource.OpenConnection(connection.get(), nullptr);
  const auto close = VtOnScopeExit([&] { resource.CloseConnection(connection.get()); });
  EXPECT_TRUE(resource.ServerFeatures().Contains(featMFMT));
  const IVfsEntryExRef home = resource.CreateEntriesForPath(root.get(), resource.InitialDir());
  bool recursive = false;
  resource.LoadDir(connection.get(), nullptr, home.get(), recursive);
  const IVfsEntryExRef file = ChildOf(home.get(), "f.txt");
  ASSERT_TRUE(file);
  const TDateTime when = VtUTCToLocalTime(EncodeDate(2020, 2, 29) + EncodeTime(13, 14, 15, 0));
  resource.SetLastModified(connection.get(), nullptr, file.get(), when);
  EXPECT_EQ(StatText("%Y", served.File("f.txt")), "1582982055");
  auto& conn = static_cast<TVfsFtpConnection&>(*connection);
  conn.ChangeDir(resource.InitialDir());
  EXPECT_NEAR(conn.GetFileTime("f.txt", tzLocal), when, 1.0 / 86400);
  resource.SetUnixMode(connection.get(), nullptr, file.get(), 0640);
  EXPECT_EQ(StatText("%a", served.File("f.txt")), "640");
  EXPECT_EQ(resource.ChmodSupport.load(), boolTrue);
}

// Implicit FTPS: an "ftps" spec on port 990 speaks TLS from the first byte
// (vsftpd with implicit_ssl on a loopback address of the tests).
TEST_F(VfsFtpResourceTest, ImplicitTlsOnPort990ListsAndDownloads)
{
  if (!TVsftpdTestServer::Available()) GTEST_SKIP() << "vsftpd is not installed";
  const std::vector<std::string> hosts = TTestCertificates::ImplicitTlsHosts();
  const bool bindable = std::any_of(hosts.begin(), hosts.end(), [](const std::string& AHost) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(990);
    ::inet_pton(AF_INET, AHost.c_str(), &address.sin_addr);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
  });
  if (!bindable) GTEST_SKIP() << "port 990 cannot be bound here (needs root or CAP_NET_BIND_SERVICE)";
  TTestCertificates certificates;
  TTestFolder empty;
  TScopedEnv trustedDir("SSL_CERT_DIR", empty.Path());
  TScopedEnv trusted("SSL_CERT_FILE", certificates.File("root.pem"));
  TTestFolder served;
  WriteTestFile(served.File("f.txt"), "over tls");
  const TVsftpdTestServer server(served.Path(), certificates.File("chain.pem"), certificates.File("leaf.key"), true);
  ASSERT_EQ(server.Port(), 990);
  const auto root = RootFor("ftps://" + server.Host() + ":990/");
  TVfsFtpResource& resource = FtpOf(root.get());
  const std::unique_ptr<TJobConnection> connection = resource.CreateConnection();
  resource.OpenConnection(connection.get(), nullptr);
  const auto close = VtOnScopeExit([&] { resource.CloseConnection(connection.get()); });
  EXPECT_TRUE(static_cast<TVfsIndy10FtpConnection&>(*connection).Control().Secure());
  const IVfsEntryExRef home = resource.CreateEntriesForPath(root.get(), resource.InitialDir());
  bool recursive = false;
  resource.LoadDir(connection.get(), nullptr, home.get(), recursive);
  ASSERT_TRUE(ChildOf(home.get(), "f.txt"));
  TTestFolder local;
  TComponent owner(nullptr);
  TJobContext context(&owner);
  auto* job = context.MakeJob<TPositionJob>(&resource);
  resource.GetFile(connection.get(), job, ChildOf(home.get(), "f.txt").get(), local.File("f.txt"));
  EXPECT_EQ(ReadTestFile(local.File("f.txt")), "over tls");
}

// A local file copied to an FTP folder through the jobs and the resource's
// pooled connections equals its source on the served disk, and the touch
// after the upload gives it the source's time.
TEST_F(VfsFtpResourceTest, ACopyFromLocalToFtpEqualsItsSourceWithItsTime)
{
  if (!FtpTestHavePyftpdlib()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
  TTestFolder served;
  TTestFolder local;
  WriteTestFile(local.File("copy me.bin"), FtpTestBytes(200000));
  ASSERT_EQ(std::system(("touch -d '2022-03-04 05:06:07' '" + local.File("copy me.bin") + "'").c_str()), 0);
  const TTestServer server(std::vector<std::string>{FtpTestPython(), FtpTestServerScript(), "ftp", served.Path(),
                                                    FtpTestUser, FtpTestPassword});
  ASSERT_NE(server.Port(), 0);
  TVfsLocalTree tree;
  std::string rest;
  const IVfsEntryExRef source = tree.Get(local.File("copy me.bin"), &rest);
  ASSERT_EQ(rest, "");
  const auto root = RootFor(std::string("ftp://") + FtpTestUser + ":" + FtpTestPassword + "@127.0.0.1:" +
                            std::to_string(server.Port()) + "/");
  TVfsFtpResource& resource = FtpOf(root.get());
  resource.FtpProfile().Transfer().SetTransferType(fttBinary);
  const auto finalize = VtOnScopeExit([&resource] { resource.Finalize(); });
  TComponent owner(nullptr);
  TJobContext context(&owner);
  // The served folder is the login's home.
  auto* find = context.MakeJob<TVfsResourceGetEntryJob>(root.get(), "ftp://127.0.0.1/");
  context.Run();
  context.WaitFor();
  ASSERT_EQ(find->Status(), jsSuccess) << find->ErrorMessage();
  const IVfsEntryExRef home = find->Found();
  ASSERT_TRUE(home);
  TJobContext copying(&owner);
  auto* copy = copying.MakeJob<TVfsCopyToJob>(source.get(), home.get(), "", TVfsCopyToOptions{});
  copying.Run();
  copying.WaitFor();
  ASSERT_EQ(copy->Status(), jsSuccess) << copy->ErrorMessage();
  EXPECT_EQ(std::system(("cmp -s '" + local.File("copy me.bin") + "' '" + served.File("copy me.bin") + "'").c_str()), 0);
  EXPECT_EQ(StatText("%Y", served.File("copy me.bin")), StatText("%Y", local.File("copy me.bin")));
}

TEST_F(VfsFtpResourceTest, VmsDeletesEveryVersionOfANameWithoutOne)
{
  struct TDeletingServer final : TVfsFtpStubConnection {
    using TVfsFtpStubConnection::TVfsFtpStubConnection;
    std::vector<std::string> Deleted;
    void DeleteFile(const std::string& AName) override { Deleted.push_back(AName); }
  };
  const auto root = RootFor("ftp://u@vms/");
  TVfsFtpResource& resource = FtpOf(root.get());
  TDeletingServer server(resource, stVMS);
  resource.OpenConnection(&server, nullptr);
  const IVfsEntryExRef folder = resource.CreateEntriesForPath(root.get(), "DKA0:[USERS]");
  for (const char* name : {"A.TXT", "A.TXT;2"})
    resource.DeleteFile(&server, nullptr, folder->GetChild(name, etFile, false).get(), false);
  EXPECT_EQ(server.Deleted, (std::vector<std::string>{"A.TXT;*", "A.TXT;2"}));
}

TEST_F(VfsFtpResourceTest, ADialogAnsweredAfterItsResourceWasFreedChangesNothing)
{
  TVfsFtpLoginDone pending;
  VfsSetFtpLoginDialog(
      [&](TComponent*, const TVfsFtpLoginPrompt&, TVfsFtpLoginDone ADone) { pending = std::move(ADone); });
  std::unique_ptr<TVfsResource> resource = CreateFtpResource(CreateFtpProfileFromSpec("ftp://u@h/"));
  int answered = -1;
  static_cast<TVfsFtpResource&>(*resource).ShowLoginDialog(nullptr, lptEnterPassword,
                                                           [&](bool AOK) { answered = AOK ? 1 : 0; });
  ASSERT_TRUE(pending);
  EXPECT_EQ(answered, -1);
  resource.reset();
  pending(TVfsFtpLoginAnswer{true, "u", "pw", true});
  EXPECT_EQ(answered, 0);
  EXPECT_EQ(ProfileManager->GetChildCount(&ProfileManager->GetRoot()), 0);
}

// ---------------------------------------------------------------------------
// Logins through the pool

// Outside an anonymous namespace: the fixture below holds one.
// Answers login dialogs from a queue and records what they were shown.
struct TLoginAnswers {
  std::deque<TVfsFtpLoginAnswer> Queue;
  std::vector<TVfsFtpLoginPrompt> Shown;

  void Install()
  {
    VfsSetFtpLoginDialog([this](TComponent*, const TVfsFtpLoginPrompt& APrompt, TVfsFtpLoginDone ADone) {
      Shown.push_back(APrompt);
      TVfsFtpLoginAnswer answer;
      if (!Queue.empty()) {
        answer = Queue.front();
        Queue.pop_front();
      }
      ADone(answer);
    });
  }
};

class VfsFtpResourceLoginTest : public VfsFtpResourceTest {
protected:
  void SetUp() override
  {
    if (!FtpTestHavePyftpdlib()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
    Log->SetEnabled(true);
    Log->SetMaxSize(5000);
    Log->SetIncludes(TDvLogIncludes{liConnection, liWarning});
    // Anonymous logins are let in read-only.
    FServer = std::make_unique<TTestServer>(std::vector<std::string>{
        FtpTestPython(), FtpTestServerScript(), "ftp", FRoot.Path(), FtpTestUser, FtpTestPassword, "--anonymous"});
    ASSERT_NE(FServer->Port(), 0);
    Answers.Install();
  }

  std::string Url(const std::string& AUser)
  {
    return "ftp://" + AUser + "@127.0.0.1:" + std::to_string(FServer->Port()) + "/";
  }

  // Resolves ASpec on ARoot through the pool; the job's final status.
  TJobStatus Resolve(IVfsEntryEx* ARoot, const std::string& ASpec, std::string& AFound)
  {
    TJobContext context(&LogOwner);
    auto* job = context.MakeJob<TVfsResourceGetEntryJob>(ARoot, ASpec);
    context.Run();
    context.WaitFor();
    if (IVfsEntryExRef found = job->Found()) AFound = TreePath(found.get());
    for (int i = 0; i < Log->Count(); ++i) Logged += Log->Messages(i) + "\n";
    Logged += job->ErrorMessage();
    return job->Status();
  }

  TLoginAnswers Answers;
  TTestFolder FRoot;
  std::unique_ptr<TTestServer> FServer;
  TComponent LogOwner{nullptr};
  TDvLog* Log = new TDvLog(&LogOwner);
  std::string Logged;
};

TEST_F(VfsFtpResourceLoginTest, PromptsRetryAfterARefusalSaveWhenAskedAndSwitchToTheSavedProfile)
{
  VtForceDirs(FRoot.File("pub"));
  // A missing password is asked for; a wrong one is refused and asked again.
  Answers.Queue = {{true, FtpTestUser, "wrong-pw", false}, {true, FtpTestUser, FtpTestPassword, true}};
  auto first = RootFor(Url(FtpTestUser));
  std::string found;
  EXPECT_EQ(Resolve(first.get(), Url(FtpTestUser) + "pub/x.txt", found), jsSuccess) << Logged;
  EXPECT_EQ(found, "/pub/");
  ASSERT_EQ(Answers.Shown.size(), 2u);
  EXPECT_EQ(Answers.Shown[0].PromptType, lptEnterPassword);
  EXPECT_EQ(Answers.Shown[0].UserName, FtpTestUser);
  EXPECT_EQ(Answers.Shown[1].PromptType, lptInvalidLogin);
  // Saving the password saved the unnamed profile under an automatic name,
  // its password encrypted; the next dialog starts with saving on.
  TFtpProfile& saved = FtpOf(first.get()).FtpProfile();
  EXPECT_FALSE(saved.GetUnnamed());
  const std::string file = ReadTestFile(File("DVProfiles.xml"));
  EXPECT_THAT(file, HasSubstr("TFtpProfile"));
  EXPECT_THAT(file, Not(HasSubstr(FtpTestPassword)));
  EXPECT_FALSE(FtpDefaultProfile->Global().DontSavePasswords());
  // A saved profile's specs name it; logs still show the URL, no password.
  EXPECT_EQ(FtpOf(first.get()).GetSpec(first.get()), DvEncodeProfileSpec(saved.LongName(), ""));
  EXPECT_EQ(FtpOf(first.get()).GetLogSpec(DvEncodeProfileSpec(saved.LongName(), "pub/x.txt")), Url(FtpTestUser) + "pub/x.txt");

  // The same login again: the password confirmed in this process, no dialog.
  auto second = RootFor(Url(FtpTestUser));
  EXPECT_EQ(Resolve(second.get(), Url(FtpTestUser), found), jsSuccess) << Logged;
  EXPECT_EQ(Answers.Shown.size(), 2u);

  // A cancelled dialog cancels the job.
  auto third = RootFor(Url("nobody"));
  EXPECT_EQ(Resolve(third.get(), Url("nobody"), found), jsCancelled);
  EXPECT_EQ(Answers.Shown.size(), 3u);
  EXPECT_FALSE(FtpOf(third.get()).PasswordSet());

  // Another user name typed for an unsaved profile whose login matches a
  // saved one: the resource goes on with the saved profile.
  Answers.Queue = {{true, FtpTestUser, FtpTestPassword, false}};
  auto fourth = RootFor(Url("nobody"));
  EXPECT_EQ(Resolve(fourth.get(), Url("nobody"), found), jsSuccess) << Logged;
  EXPECT_EQ(Answers.Shown.size(), 4u);
  EXPECT_EQ(FtpOf(fourth.get()).FtpProfile().LongName(), saved.LongName());
  EXPECT_TRUE(FtpDefaultProfile->Global().DontSavePasswords());
  // No password ever reached a log line or an error.
  EXPECT_THAT(Logged, Not(HasSubstr(FtpTestPassword)));
  EXPECT_THAT(Logged, Not(HasSubstr("wrong-pw")));
}

TEST_F(VfsFtpResourceLoginTest, WithoutADialogAMissingPasswordCancelsAndAnonymousNeedsNone)
{
  VfsSetFtpLoginDialog({});
  std::string found;
  // A URL's login whose password the keyring holds asks nobody.
  Keyed["ftp://" + std::string(FtpTestUser) + "@127.0.0.1:" + std::to_string(FServer->Port())] = FtpTestPassword;
  auto keyed = RootFor(Url(FtpTestUser));
  EXPECT_EQ(Resolve(keyed.get(), Url(FtpTestUser), found), jsSuccess) << Logged;
  auto root = RootFor(Url("someone"));
  EXPECT_EQ(Resolve(root.get(), Url("someone"), found), jsCancelled);
  // Anonymous logs in with the e-mail address and never asks.
  auto anonymousRoot = RootFor(Url("anonymous"));
  EXPECT_EQ(Resolve(anonymousRoot.get(), Url("anonymous"), found), jsSuccess) << Logged;
  EXPECT_EQ(found, "/");
  EXPECT_TRUE(Answers.Shown.empty());
}

// A password typed into a URL is kept for the process: the URL without it
// logs in without a dialog; other specs pass as they are.
TEST_F(VfsFtpResourceLoginTest, APasswordTypedIntoAUrlIsKeptAndTheUrlWithoutItLogsIn)
{
  VfsSetFtpLoginDialog({});
  const std::string typed = "ftp://" + std::string(FtpTestUser) + ":" + FtpTestPassword + "@127.0.0.1:" +
                            std::to_string(FServer->Port()) + "/";
  EXPECT_EQ(VfsFtpKeepUrlPassword(typed), Url(FtpTestUser));
  for (const std::string& spec : {std::string("/tmp/x"), Url("someone"), std::string("https://u:p@host/a")})
    EXPECT_EQ(VfsFtpKeepUrlPassword(spec), spec);
  std::string found;
  auto root = RootFor(Url(FtpTestUser));
  EXPECT_EQ(Resolve(root.get(), Url(FtpTestUser), found), jsSuccess) << Logged;
  EXPECT_TRUE(Answers.Shown.empty());
  EXPECT_THAT(Logged, Not(HasSubstr(FtpTestPassword)));
}

TEST_F(VfsFtpResourceLoginTest, TwoConnectionsLearnTheServerAtOnceWhileTheCoreReadsWhatTheyLearned)
{
  VtForceDirs(FRoot.File("a/b"));
  const std::string url = "ftp://" + std::string(FtpTestUser) + ":" + FtpTestPassword + "@127.0.0.1:" +
                          std::to_string(FServer->Port()) + "/";
  auto root = RootFor(url);
  TVfsFtpResource& resource = FtpOf(root.get());
  std::atomic<int> done{0};
  std::vector<std::string> found(2);
  std::vector<std::thread> workers;
  for (int i = 0; i < 2; ++i)
    workers.emplace_back([&, i] {
      std::unique_ptr<TJobConnection> connection = resource.CreateConnection();
      try {
        resource.OpenConnection(connection.get(), nullptr);
        std::string remaining;
        const IVfsEntryExRef entry = resource.GetEntry(connection.get(), nullptr, root.get(), url + "a/b/c.txt", remaining);
        found[static_cast<std::size_t>(i)] = TreePath(entry.get()) + remaining;
      } catch (const Exception& E) {
        found[static_cast<std::size_t>(i)] = E.Message();
      }
      resource.CloseConnection(connection.get());
      resource.FreeConnection(connection.get());
      ++done;
    });
  while (done < 2) {
    resource.Features();
    resource.Operations();
    resource.InitialDir();
    resource.CodePage();
    resource.GetSpec(root.get());
  }
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(found, (std::vector<std::string>{"/a/b/c.txt", "/a/b/c.txt"}));
  EXPECT_EQ(resource.InitialDir(), "/");
  EXPECT_EQ(resource.MdtmSupport, boolTrue);
  EXPECT_EQ(resource.SetTimeSupport, boolTrue);
  EXPECT_FALSE(resource.Operations().Contains(vroGetCRC32));
}

// A recursive listing that Pure-FTPd cut short (its final reply says so),
// from a scripted server greeting as Pure-FTPd and from Pure-FTPd itself
// (-L 5: top.txt, a, b, a/a1.txt, b/b1.txt, and not b/b2.txt): the last,
// incomplete section is dropped, so its folder stays unloaded and is listed
// again on its own; the sections before it load.
TEST_F(VfsFtpResourceTest, APureFtpdListingCutShortLosesItsIncompleteLastSection)
{
  TTestFolder served;
  VtForceDirs(served.File("a"));
  VtForceDirs(served.File("b"));
  WriteTestFile(served.File("top.txt"), "top");
  WriteTestFile(served.File("a/a1.txt"), "a1");
  WriteTestFile(served.File("b/b1.txt"), "b1");
  WriteTestFile(served.File("b/b2.txt"), "b2");
  const TTestServer scripted(std::vector<std::string>{FtpTestPython(), FtpTestServerScript(), "odd", "pureftpd"});
  ASSERT_NE(scripted.Port(), 0);
  std::vector<std::pair<std::string, std::string>> servers = {
      {"scripted", "ftp://anyone:pw@127.0.0.1:" + std::to_string(scripted.Port()) + "/"}};
  std::unique_ptr<TPureFtpdTestServer> pureftpd;
  if (TPureFtpdTestServer::Available()) {
    pureftpd = std::make_unique<TPureFtpdTestServer>(served.Path(), 5);
    ASSERT_NE(pureftpd->Port(), 0);
    servers.emplace_back("pure-ftpd", std::string("ftp://") + FtpTestUser + ":" + FtpTestPassword + "@127.0.0.1:" +
                                          std::to_string(pureftpd->Port()) + "/");
  }
  for (const auto& [name, url] : servers) {
    SCOPED_TRACE(name);
    const auto root = RootFor(url);
    TVfsFtpResource& resource = FtpOf(root.get());
    resource.FtpProfile().Listing().SetListOptions({floRecursive});
    TVfsIndy10FtpConnection connection(resource, resource.FtpProfile());
    connection.UpdateLoginInfo();
    connection.Connect();
    ASSERT_EQ(connection.ServerSoft(), fssPureFTPd);
    resource.OpenConnection(&connection, nullptr);
    const IVfsEntryExRef home = resource.CreateEntriesForPath(root.get(), resource.InitialDir());
    bool recursive = true;
    resource.LoadDir(&connection, nullptr, home.get(), recursive);
    EXPECT_EQ(ChildNames(home.get()), (std::vector<std::string>{"a", "b", "top.txt"}));
    const IVfsEntryExRef a = ChildOf(home.get(), "a");
    const IVfsEntryExRef b = ChildOf(home.get(), "b");
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->IsLoaded());
    EXPECT_EQ(ChildNames(a.get()), std::vector<std::string>{"a1.txt"});
    EXPECT_FALSE(b->IsLoaded());
    EXPECT_EQ(ChildNames(b.get()), std::vector<std::string>{});
    connection.Disconnect();
  }
}

// The default profile's proxy reaches the pooled connections of a resource
// made from a URL: a folder loads through the tests' SOCKS 5 proxy, whose
// log shows the control and the data connection, and the job's log never
// shows the proxy's password.
TEST_F(VfsFtpResourceTest, AFolderLoadsThroughTheDefaultProfilesSocksProxy)
{
  if (!FtpTestHavePyftpdlib()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
  TTestFolder served;
  TTestFolder logs;
  WriteTestFile(served.File("through.txt"), "proxied");
  const TTestServer server(std::vector<std::string>{FtpTestPython(), FtpTestServerScript(), "ftp", served.Path(),
                                                    FtpTestUser, FtpTestPassword});
  const TTestServer proxy(
      std::vector<std::string>{FtpTestPython(), VFS_PROXY_TEST_SERVER, "socks", logs.File("socks.log"), "gate", "gate-Pw9"});
  ASSERT_NE(server.Port(), 0);
  ASSERT_NE(proxy.Port(), 0);
  TFtpProxySettings& settings = FtpDefaultProfile->Proxy();
  settings.SetEnabled(true);
  settings.SetProxyType(fptSocks5);
  settings.SetHost("127.0.0.1");
  settings.SetPort(proxy.Port());
  settings.SetUsername("gate");
  settings.SetPassword("gate-Pw9");
  // Profiles made from a URL take the defaults as stored; the proxy's
  // password is stored encrypted.
  FtpDefaultProfile->Save();
  EXPECT_EQ(std::system(("grep -rq 'fptSocks5' '" + Folder.Path() + "'").c_str()), 0);
  EXPECT_NE(std::system(("grep -rq 'gate-Pw9' '" + Folder.Path() + "'").c_str()), 0);
  const auto root = RootFor(std::string("ftp://") + FtpTestUser + ":" + FtpTestPassword + "@127.0.0.1:" +
                            std::to_string(server.Port()) + "/");
  TVfsFtpResource& resource = FtpOf(root.get());
  const auto finalize = VtOnScopeExit([&resource] { resource.Finalize(); });
  TComponent owner(nullptr);
  auto* log = new TDvLog(&owner);
  log->SetEnabled(true);
  log->SetIncludes(TDvLogIncludes{liConnection, liWarning});
  log->SetMaxSize(1000);
  TJobContext context(&owner);
  auto* load = context.MakeJob<TVfsLoadDirJob>(root.get(), false);
  context.Run();
  context.WaitFor();
  ASSERT_EQ(load->Status(), jsSuccess) << load->ErrorMessage();
  ASSERT_TRUE(ChildOf(root.get(), "through.txt"));
  EXPECT_EQ(ChildOf(root.get(), "through.txt")->Size(), 7);
  const std::string socks = ReadTestFile(logs.File("socks.log"));
  EXPECT_THAT(socks, HasSubstr("socks5 127.0.0.1 " + std::to_string(server.Port()) + "\n"));
  EXPECT_EQ(std::count(socks.begin(), socks.end(), '\n'), 2) << socks;
  std::string logged;
  for (int i = 0; i < log->Count(); ++i) logged += log->Messages(i) + "\n";
  EXPECT_THAT(logged, HasSubstr("through the proxy 127.0.0.1:" + std::to_string(proxy.Port())));
  EXPECT_THAT(logged, Not(HasSubstr("gate-Pw9")));
  EXPECT_THAT(logged, Not(HasSubstr(FtpTestPassword)));
}

// A folder listing Pure-FTPd cut short without recursion keeps what came
// and shows the tip once, on the main thread, owned by the job's window.
TEST_F(VfsFtpResourceTest, APureFtpdListingCutShortShowsTheTipThroughTheJob)
{
  if (!TPureFtpdTestServer::Available()) GTEST_SKIP() << "pure-ftpd is not unpacked";
  TTestFolder served;
  for (const char* name : {"f1", "f2", "f3", "f4", "f5"}) WriteTestFile(served.File(name), name);
  const TPureFtpdTestServer server(served.Path(), 3);
  ASSERT_NE(server.Port(), 0);
  std::vector<TComponent*> shown;
  const std::thread::id mainThread = std::this_thread::get_id();
  bool onMainThread = true;
  VfsSetFtpTruncatedListingTip([&](TComponent* AOwner) {
    shown.push_back(AOwner);
    onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
  });
  const auto unhook = VtOnScopeExit([] { VfsSetFtpTruncatedListingTip({}); });
  const auto root = RootFor(std::string("ftp://") + FtpTestUser + ":" + FtpTestPassword + "@127.0.0.1:" +
                            std::to_string(server.Port()) + "/");
  TVfsFtpResource& resource = FtpOf(root.get());
  resource.FtpProfile().Listing().SetListOptions({});
  const auto finalize = VtOnScopeExit([&resource] { resource.Finalize(); });
  TComponent owner(nullptr);
  TJobContext context(&owner);
  auto* load = context.MakeJob<TVfsLoadDirJob>(root.get(), false);
  context.Run();
  context.WaitFor();
  ASSERT_EQ(load->Status(), jsSuccess) << load->ErrorMessage();
  EXPECT_EQ(ChildNames(root.get()), (std::vector<std::string>{"f1", "f2", "f3"}));
  EXPECT_EQ(shown, std::vector<TComponent*>{&owner});
  EXPECT_TRUE(onMainThread);
}
