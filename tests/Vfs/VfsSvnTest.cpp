// The Subversion resource against real repositories the tests make with
// svnadmin and the svn client, read through file:// URLs and through
// svnserve (inetd mode behind InetdListener.py), and against a stand-in
// client for replies no real client gives. A wrapper "svn" first on PATH
// records every run's arguments and the length of its standard input.
#include "Dv/DvSettingsTestSupport.h"
#include "DvAdminPolicies.h"
#include "DvLog.h"
#include "DvProfiles.h"
#include "DvSpecStrings.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "VfsDavTestSupport.h"
#include "VfsEntryImpl.h"
#include "VfsFtpTestSupport.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"
#include "VfsRemotePrompts.h"
#include "VfsSshdTestSupport.h"
#include "VfsSvn.h"
#include "VfsUnixAttrs.h"
#include "VtFileAPI.h"
#include "VtFileAPIRun.h"
#include "VtStreams.h"
#include "VtTime.h"
#include "VtXML.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <thread>

#include <signal.h>
#include <unistd.h>

using testing::HasSubstr;
using testing::Not;

namespace {

constexpr const char* SvnTestUser = "alice";
constexpr const char* SvnTestPassword = "s3cret-Pw";
constexpr const char* RealSvn = "/usr/bin/svn";

bool HaveSvn() { return ::access(RealSvn, X_OK) == 0 && ::access("/usr/bin/svnserve", X_OK) == 0; }

// The shell's quoting of one word.
std::string Quoted(const std::string& S)
{
  std::string r = "'";
  for (char c : S) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

void RunShell(const std::string& ACommand)
{
  ASSERT_EQ(std::system(("set -e; " + ACommand + " >/dev/null 2>&1").c_str()), 0) << ACommand;
}

// One run of the client as the wrapper saw it.
struct TSvnRun {
  std::vector<std::string> Args;
  std::size_t InputLength = 0;
  pid_t Pid = 0;
  // "LC_ALL|LC_MESSAGES|LC_CTYPE|LANGUAGE" as the client saw them.
  std::string Locale;
};

// "svn" first on PATH: records its run, then plays the stand-in's reply
// (files out, err and rc of SVN_TEST_FAKE; out in pieces of 5 bytes a few
// milliseconds apart when SVN_TEST_FAKE_PIECES is set) or runs the real client.
constexpr const char* WrapperScript = R"SH(#!/bin/bash
input=$(cat; echo x); input=${input%x}
{ for a in "$@"; do printf '%s\037' "$a"; done; printf '\036%d\036%d\036%s|%s|%s|%s\n' "${#input}" "$$" "$LC_ALL" "$LC_MESSAGES" "$LC_CTYPE" "$LANGUAGE"; } >> "$SVN_TEST_RECORD"
if [ -n "$SVN_TEST_FAKE" ]; then
  if [ -n "$SVN_TEST_FAKE_PIECES" ]; then
    python3 -c 'import os, sys, time
d = open(sys.argv[1], "rb").read()
for i in range(0, len(d), 5):
    os.write(1, d[i:i + 5])
    time.sleep(0.002)' "$SVN_TEST_FAKE/out"
  else
    cat "$SVN_TEST_FAKE/out"
  fi
  cat "$SVN_TEST_FAKE/err" >&2; exit "$(cat "$SVN_TEST_FAKE/rc")"
fi
if [ -z "$input" ]; then exec /usr/bin/svn "$@" </dev/null; fi
printf '%s' "$input" | /usr/bin/svn "$@"
)SH";

}  // namespace

class VfsSvnTest : public TDvSettingsFolderTest {
protected:
  VfsSvnTest()
  {
    EXPECT_TRUE(VfsRegisterSvn(*VfsManager(), Policies));
    FSavedManager = std::move(ProfileManager);
    ProfileManager = std::make_unique<TProfileManager>();
    ProfileManager->SetPolicies(&Policies);
    EXPECT_EQ(ProfileManager->LoadGlobal(), "");
    WriteTestFile(Tools.File("svn"), WrapperScript);
    ::chmod(Tools.File("svn").c_str(), 0755);
    VtForceDirs(Tools.File("fake"));
  }
  ~VfsSvnTest() override
  {
    for (const auto& root : FRoots) root->DestroyRoot();
    FRoots.clear();
    VfsSetSvnLoginDialog({});
    VfsSetNetworkPasswordLookup({});
    ProfileManager = std::move(FSavedManager);
  }

  TVfsRef<TVfsEntry> RootFor(const std::string& ASpec)
  {
    FRoots.push_back(TVfsEntry::CreateRoot(CreateSvnResource(CreateSvnProfileFromSpec(ASpec)), "svn"));
    return FRoots.back();
  }
  static TVfsSVNResource& SvnOf(IVfsEntry* ARoot) { return *static_cast<TVfsSVNResource*>(ARoot->Resource()); }

  // The stand-in client's next reply.
  void Fake(const std::string& AOut, const std::string& AErr = {}, int ARc = 0)
  {
    WriteTestFile(Tools.File("fake/out"), AOut);
    WriteTestFile(Tools.File("fake/err"), AErr);
    WriteTestFile(Tools.File("fake/rc"), std::to_string(ARc));
  }

  std::vector<TSvnRun> Runs()
  {
    std::vector<TSvnRun> runs;
    const std::string text = VtFileExists(Tools.File("record")) ? ReadTestFile(Tools.File("record")) : "";
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      const std::string line = text.substr(start, end - start);
      start = end == std::string::npos ? text.size() : end + 1;
      TSvnRun run;
      const std::size_t mark = line.find('\036');
      std::string args = line.substr(0, mark);
      for (std::size_t p = 0, q; (q = args.find('\037', p)) != std::string::npos; p = q + 1)
        run.Args.push_back(args.substr(p, q - p));
      const std::size_t mark2 = line.find('\036', mark + 1);
      run.InputLength = std::stoul(line.substr(mark + 1, mark2 - mark - 1));
      const std::size_t mark3 = line.find('\036', mark2 + 1);
      run.Pid = std::stoi(line.substr(mark2 + 1, mark3 - mark2 - 1));
      run.Locale = line.substr(mark3 + 1);
      runs.push_back(std::move(run));
    }
    return runs;
  }

  // A repository of two authors: r1 (alice, 2024-03-09) imports a project,
  // r2 (bob, 2024-05-01) changes a file and adds one. AFolder/repo.
  static void MakeRepository(const std::string& AFolder)
  {
    const std::string repo = AFolder + "repo", src = AFolder + "src/";
    RunShell("svnadmin create " + Quoted(repo));
    VtForceDirs(src + "proj/trunk/sub");
    VtForceDirs(src + "proj/tags");
    WriteTestFile(src + "proj/trunk/a.txt", "first\n");
    WriteTestFile(src + "proj/trunk/sub/b.bin", FtpTestBytes(70000));
    WriteTestFile(src + "proj/trunk/with blank & 100%.txt", "odd\n");
    WriteTestFile(src + "top.txt", "");
    const std::string url = "file://" + repo;
    RunShell(std::string(RealSvn) + " import -q --username alice -m one " + Quoted(src) + " " + Quoted(url));
    RunShell(std::string(RealSvn) + " checkout -q " + Quoted(url) + " " + Quoted(AFolder + "wc"));
    WriteTestFile(AFolder + "wc/proj/trunk/a.txt", "second, longer\n");
    WriteTestFile(AFolder + "wc/proj/trunk/sub/c.txt", "new\n");
    RunShell(std::string(RealSvn) + " add -q " + Quoted(AFolder + "wc/proj/trunk/sub/c.txt"));
    RunShell(std::string(RealSvn) + " commit -q --username bob -m two " + Quoted(AFolder + "wc"));
    WriteTestFile(AFolder + "d1", "2024-03-09T07:05:00.000000Z");
    WriteTestFile(AFolder + "d2", "2024-05-01T10:30:15.250000Z");
    RunShell("svnadmin setrevprop " + Quoted(repo) + " -r 1 svn:date " + Quoted(AFolder + "d1"));
    RunShell("svnadmin setrevprop " + Quoted(repo) + " -r 2 svn:date " + Quoted(AFolder + "d2"));
  }

  TDvAdminPolicies Policies{Folder.File("no-policies")};
  TTestFolder Tools;
  TScopedEnv Path{"PATH", Tools.Path() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
  TScopedEnv Home{"HOME", Tools.Path()};
  TScopedEnv Record{"SVN_TEST_RECORD", Tools.File("record")};

  std::vector<TVfsRef<TVfsEntry>> FRoots;

private:
  std::unique_ptr<TProfileManager> FSavedManager;
};

// ---------------------------------------------------------------------------
// Specs and names

TEST_F(VfsSvnTest, SpecsEncodeParseAndProposeNames)
{
  struct TEncode {
    std::string URL, Path, Revision, Spec;
  };
  for (const TEncode& t : {
           TEncode{"https://h/repo", "a/b@c.txt", "", "svn+https://h/repo/a/b@c.txt@"},
           TEncode{"https://h/repo", "a/b@c.txt", "12", "svn+https://h/repo/a/b@c.txt@12"},
           TEncode{"https://h/repo/", "x", "", "svn+https://h/repo/x"},
           TEncode{"svn://h/repo", "x", "HEAD", "svn://h/repo/x@HEAD"},
           TEncode{"SVN+ssh://h/repo", "", "", "SVN+ssh://h/repo"},
           TEncode{"file:///srv/repo", "", "3", "svn+file:///srv/repo@3"},
           TEncode{"", "", "", ""},
       })
    EXPECT_EQ(SvnEncodeSpec(t.URL, t.Path, t.Revision), t.Spec) << t.URL << " " << t.Path;

  struct TParse {
    std::string Spec;
    bool OK;
    std::string URL, Server, Path, Revision, User, Password;
  };
  for (const TParse& t : {
           TParse{"svn+https://bob:pw@h.example:8443/repo/trunk/a.txt@42", true,
                  "https://h.example:8443/repo/trunk/a.txt", "https://h.example:8443/", "repo/trunk/a.txt", "42", "bob",
                  "pw"},
           TParse{"SVN+SSH://h/repo@HEAD", true, "svn+ssh://h/repo", "svn+ssh://h/", "repo", "HEAD", "", ""},
           TParse{"svn://h:3690/r/x@y@7", true, "svn://h:3690/r/x@y", "svn://h:3690/", "r/x@y", "7", "", ""},
           TParse{"svn+file:///srv/repo/trunk", true, "file:///srv/repo/trunk", "file:///", "srv/repo/trunk", "", "", ""},
           TParse{"https://h/repo", false, "", "", "", "", "", ""},
           TParse{"/local/path", false, "", "", "", "", "", ""},
       }) {
    std::string url = "x", server = "x", path = "x", revision = "x", user = "x", password = "x";
    EXPECT_EQ(SvnParseSpec(t.Spec, &url, &server, &path, &revision, &user, &password), t.OK) << t.Spec;
    EXPECT_EQ((std::vector<std::string>{url, server, path, revision, user, password}),
              (std::vector<std::string>{t.URL, t.Server, t.Path, t.Revision, t.User, t.Password}))
        << t.Spec;
  }

  struct TName {
    std::string URL, Revision, Name;
  };
  for (const TName& t : {
           TName{"https://h/repos/proj/trunk", "", "proj"},
           TName{"https://h/repos/proj/trunk/", "9", "proj@9"},
           TName{"https://h/repos/proj/branches/fix-1", "", "fix-1"},
           TName{"https://h/repos/proj/tags", "", "proj"},
           TName{"svn://h/proj/TRUNK/branches", "", "proj"},
           TName{"https://h/", "", "h"},
           TName{"", "", "New Subversion Profile"},
       }) {
    TSVNProfile profile;
    profile.URL = t.URL;
    profile.Revision = t.Revision;
    EXPECT_EQ(profile.GetAutoShortNameEx(), t.Name) << t.URL;
  }
}

TEST_F(VfsSvnTest, TypedCredentialsStayOutOfSpecsAndProfilesMatchTheirServers)
{
  WriteTestFile(File("policies"), "DisableRemoteProfiles=yes\n");
  EXPECT_FALSE(VfsRegisterSvn(*VfsManager(), TDvAdminPolicies(File("policies"))));
  EXPECT_EQ(VfsManager()->GetProfileClass("svn+https"), &TSVNProfile::ClassRec);

  const std::string typed = "svn+https://bob:Top-Secret@h.example/repo/trunk@5";
  std::unique_ptr<TProfile> made = CreateSvnProfileFromSpec(typed);
  auto& profile = static_cast<TSVNProfile&>(*made);
  EXPECT_TRUE(profile.GetUnnamed());
  EXPECT_EQ(profile.URL, "https://h.example/");
  EXPECT_EQ(profile.Revision, "5");
  EXPECT_EQ(profile.Username, "bob");
  EXPECT_EQ(profile.Password, "Top-Secret");
  EXPECT_TRUE(SpecMatchesSvnProfile("svn+https://bob@H.EXAMPLE/repo/x@5", &profile));
  EXPECT_FALSE(SpecMatchesSvnProfile("svn+https://eve@h.example/repo/x@5", &profile));
  EXPECT_FALSE(SpecMatchesSvnProfile("svn+https://bob@h.example/repo/x@6", &profile));
  EXPECT_FALSE(SpecMatchesSvnProfile("svn+http://bob@h.example/repo/x@5", &profile));
  profile.URL = "https://h.example/repo";
  EXPECT_TRUE(SpecMatchesSvnProfile("svn+https://bob@h.example/repo@5", &profile));
  EXPECT_FALSE(SpecMatchesSvnProfile("svn+https://bob@h.example/repository/x@5", &profile));

  const auto root = RootFor(typed);
  TVfsSVNResource& svn = SvnOf(root.get());
  EXPECT_EQ(svn.GetSpec(root.get()), "svn+https://h.example/@5");
  EXPECT_EQ(svn.GetLogSpec(typed), "svn+https://bob@h.example/repo/trunk@5");
  EXPECT_EQ(profile.GetLogSpec(), "svn+https://h.example/repo@5");
  try {
    CreateSvnProfileFromSpec("https://bob:Top-Secret@h.example/repo");
    ADD_FAILURE() << "no error";
  } catch (const EResourceError& E) {
    EXPECT_EQ(std::string(E.what()), "Invalid URL: https://bob@h.example/repo");
  }
  EXPECT_TRUE(svn.Features().Contains(vrfReadOnly));
  EXPECT_TRUE(svn.Features().Contains(vrfCaseSensitive));
  EXPECT_EQ(svn.IdleTimeout(), 500);
}

// ---------------------------------------------------------------------------
// Replies of a stand-in client

TEST_F(VfsSvnTest, RepliesBecomeEntriesOrClearErrors)
{
  const TScopedEnv fake("SVN_TEST_FAKE", Tools.File("fake"));
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lists>\n<list path=\"x\">\n";
  const std::string tail = "</list>\n</lists>\n";
  const std::string commit = "<commit revision=\"7\"><author>carol</author><date>2024-03-09T07:05:00.5Z</date></commit>";

  // Entries without a name are skipped; without author the owner is unknown.
  Fake(head + "<entry kind=\"file\"><name>f.txt</name><size>12</size>" + commit + "</entry>\n" +
       "<entry kind=\"dir\"><name>d</name><commit revision=\"3\"><date>2024-01-02T03:04:05Z</date></commit></entry>\n" +
       "<entry kind=\"file\"><size>1</size>" + commit + "</entry>\n" + tail);
  const auto root = RootFor("svn://h/repo");
  TVfsSVNResource& svn = SvnOf(root.get());
  bool recursive = true;
  svn.LoadDir(nullptr, nullptr, root.get(), recursive);
  EXPECT_FALSE(recursive);
  IVfsEntryExRef f, d;
  ASSERT_TRUE(root->FindChild("f.txt", f, false));
  ASSERT_TRUE(root->FindChild("d", d, false));
  int count = 0;
  for (IVfsEnumEntriesExRef children = root->EnumChildren(false); children->Next(f);) ++count;
  EXPECT_EQ(count, 2);
  ASSERT_TRUE(root->FindChild("f.txt", f, false));
  EXPECT_TRUE(f->IsFile());
  EXPECT_EQ(f->Size(), 12);
  EXPECT_EQ(f->VcsVersion(), "7");
  EXPECT_EQ(UnixOwnerToStr(f->UnixOwner()), "carol");
  EXPECT_EQ(DateTimeToDigitStr(f->LastModified()),
            DateTimeToDigitStr(VtUTCToLocalTime(VtTimeOfDigitStr("2024-03-09 07:05:00"))));
  EXPECT_TRUE(d->IsDir());
  EXPECT_EQ(d->UnixOwner(), VFS_UNKNOWN_ID);
  EXPECT_EQ(d->Size(), -1);
  EXPECT_EQ(d->VcsVersion(), "3");
  // The same reply in pieces (read while the client writes): the same entries.
  {
    const TScopedEnv pieces("SVN_TEST_FAKE_PIECES", "1");
    const auto again = RootFor("svn://h/repo");
    SvnOf(again.get()).LoadDir(nullptr, nullptr, again.get(), recursive);
    std::vector<std::string> seen;
    IVfsEntryExRef child;
    for (IVfsEnumEntriesExRef children = again->EnumChildren(false); children->Next(child);)
      seen.push_back(child->Name() + "|" + std::to_string(child->Size()) + "|" + child->VcsVersion() + "|" +
                     DateTimeToDigitStr(child->LastModified()));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"d|-1|3|" + DateTimeToDigitStr(d->LastModified()),
                                              "f.txt|12|7|" + DateTimeToDigitStr(f->LastModified())}));
  }
  // The URL the client was given: the folder, a bare "@" and no revision.
  ASSERT_FALSE(Runs().empty());
  EXPECT_EQ(Runs().back().Args.back(), "svn://h/@");

  struct TCase {
    const char* Name;
    std::string Url, Out, Err;
    int Rc;
    std::function<bool(const std::exception&)> Expected;
    std::string Message;
  };
  const auto is = [](auto* AType) {
    return [](const std::exception& E) { return dynamic_cast<const std::remove_pointer_t<decltype(AType)>*>(&E) != nullptr; };
  };
  const auto isExact = [](auto* AType) {
    return [](const std::exception& E) { return typeid(E) == typeid(std::remove_pointer_t<decltype(AType)>); };
  };
  std::string deep = "<lists>";
  for (int i = 0; i < 300; ++i) deep += "<list>";
  const std::vector<TCase> cases = {
      {"no commit", "svn://h/r", head + "<entry kind=\"file\"><name>x</name></entry>" + tail, "", 0,
       is((ESVNInvalidXML*)nullptr), "Invalid XML response"},
      {"author without text", "svn://h/r", head + "<entry kind=\"file\"><name>x</name><commit revision=\"1\"><author></author></commit></entry>" + tail,
       "", 0, is((ESVNInvalidXML*)nullptr), "Invalid XML response"},
      {"a name that leaves the folder", "svn://h/r", head + "<entry kind=\"file\"><name>..</name>" + commit + "</entry>" + tail,
       "", 0, is((ESVNInvalidXML*)nullptr), "Invalid XML response"},
      {"a name with a slash", "svn://h/r", head + "<entry kind=\"file\"><name>a/b</name>" + commit + "</entry>" + tail,
       "", 0, is((ESVNInvalidXML*)nullptr), "Invalid XML response"},
      {"no list", "svn://h/r", "<?xml version=\"1.0\"?><lists/>", "", 0, is((ESVNInvalidXML*)nullptr),
       "Invalid XML response"},
      {"not XML", "svn://h/r", "garbage <", "", 0, is((ESVNInvalidXML*)nullptr), "Invalid XML response"},
      {"no output", "svn://h/r", "", "", 0, is((ESVNInvalidXML*)nullptr), "Invalid XML response"},
      {"an external entity", "svn://h/r",
       "<?xml version=\"1.0\"?><!DOCTYPE lists [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + head.substr(head.find("<lists>")) +
           "<entry kind=\"file\"><name>&x;</name>" + commit + "</entry>" + tail,
       "", 0, is((ESVNInvalidXML*)nullptr), "Invalid XML response"},
      {"nesting past the reader's limit", "svn://h/r", deep, "", 0, is((ESVNInvalidXML*)nullptr),
       "Invalid XML response"},
      {"silent failure without a user", "svn://h/r", "", "", 1, is((ESVNAuthError*)nullptr), ""},
      {"silent failure of a local repository", "svn+file:///srv/r", "", "", 1, isExact((EVtConsoleError*)nullptr),
       "Process returned with a non-zero exit code (1)"},
      {"only the summary line", "svn+file:///srv/r", "",
       "\nsvn: A problem occurred; see other errors for details\n\n", 1, isExact((EVtConsoleError*)nullptr),
       "Process returned with a non-zero exit code (1)"},
      {"refused login", "svn://u@h/r", "",
       "svn: E170013: Unable to connect to a repository at URL 'svn://h/r'\nsvn: E215004: No more credentials\n", 1,
       is((ESVNAuthError*)nullptr),
       "svn: E170013: Unable to connect to a repository at URL 'svn://h/r'\nsvn: E215004: No more credentials"},
      {"missing path", "svn://u@h/r", "", "svn: warning: W160013: path not found\nsvn: A problem occurred; see other errors for details\n", 1,
       isExact((ESVNError*)nullptr), "svn: warning: W160013: path not found"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Fake(c.Out, c.Err, c.Rc);
    const auto r = RootFor(c.Url);
    bool again = false;
    try {
      SvnOf(r.get()).LoadDir(nullptr, nullptr, r.get(), again);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& E) {
      EXPECT_TRUE(c.Expected(E)) << typeid(E).name() << ": " << E.what();
      EXPECT_EQ(std::string(E.what()), c.Message);
      if (dynamic_cast<const ESVNAuthError*>(&E)) {
        EXPECT_TRUE(SvnOf(r.get()).IsLoginError(nullptr, dynamic_cast<const Exception&>(E)));
      }
    }
  }
}

TEST_F(VfsSvnTest, AMissingClientIsNamed)
{
  if (::access("/usr/local/bin/svn", X_OK) == 0) GTEST_SKIP() << "/usr/local/bin/svn exists";
  const TTestFolder empty;
  const TScopedEnv path("PATH", empty.Path());
  const auto root = RootFor("svn://h/repo");
  bool again = false;
  try {
    SvnOf(root.get()).LoadDir(nullptr, nullptr, root.get(), again);
    ADD_FAILURE() << "no error";
  } catch (const ESVNError& E) {
    EXPECT_EQ(std::string(E.what()), "svn executable not found");
  }
  EXPECT_EQ(SvnOf(root.get()).SvnLocation(), 2);
}

// ---------------------------------------------------------------------------
// Real repositories

namespace {

// svnserve in inetd mode serving the folder ARoot; each repository's
// svnserve.conf says who may read.
std::unique_ptr<TTestServer> StartSvnserve(const std::string& ARoot)
{
  return std::make_unique<TTestServer>(
      std::vector<std::string>{FtpTestPython(), FtpTestInetdListener(), "/usr/bin/svnserve", "-i", "-r", ARoot});
}

void ConfigureServe(const std::string& ARepo, bool AAnonymous)
{
  WriteTestFile(ARepo + "/conf/svnserve.conf",
                std::string("[general]\nanon-access = ") + (AAnonymous ? "read" : "none") +
                    "\nauth-access = read\npassword-db = passwd\nrealm = test\n");
  WriteTestFile(ARepo + "/conf/passwd", std::string("[users]\n") + SvnTestUser + " = " + SvnTestPassword + "\n");
}

// What the real client says: "svn list -R" lines, "svn cat", info fields.
std::vector<std::string> ClientList(const std::string& AUrl)
{
  std::vector<std::string> lines;
  const std::string out = TestShellOutput(std::string(RealSvn) + " list -R --non-interactive -- " + Quoted(AUrl));
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

struct TClientInfo {
  std::string Revision, Author, Date;
  std::int64_t Size = -1;
};

TClientInfo ClientInfo(const std::string& AUrl)
{
  TMemoryStream out;
  VtRunConsoleArgv({RealSvn, "info", "--xml", "--non-interactive", "--", AUrl},
                   TVtConsoleRunOptions{.WorkDir = {}, .StdOut = &out, .StdIn = {}});
  out.Seek(0, TSeekOrigin::soBeginning);
  TVtXMLTree tree;
  tree.LoadFromStream(out);
  TClientInfo info;
  TVtXMLNode* entry = tree.NodeOf("info/entry");
  if (!entry) return info;
  info.Revision = entry->NodeOf("commit")->AttrStr("revision");
  info.Author = entry->NodeOf("commit/author/text()")->Val();
  info.Date = entry->NodeOf("commit/date/text()")->Val();
  if (entry->AttrOf("size")) info.Size = std::stoll(entry->AttrStr("size"));
  return info;
}

// The tree below AFolder, loaded folder by folder, as "svn list -R" writes it.
void LoadAll(TVfsSVNResource& ASvn, IVfsEntryEx* AFolder, const std::string& APrefix, std::vector<std::string>& ALines,
             std::vector<IVfsEntryExRef>& AFiles)
{
  bool again = false;
  ASvn.LoadDir(nullptr, nullptr, AFolder, again);
  IVfsEnumEntriesExRef children = AFolder->EnumChildren(false);
  IVfsEntryExRef child;
  while (children->Next(child)) {
    const std::string path = APrefix + child->Name();
    if (child->IsDir()) {
      ALines.push_back(path + "/");
      LoadAll(ASvn, child.get(), path + "/", ALines, AFiles);
    } else {
      ALines.push_back(path);
      AFiles.push_back(child);
    }
  }
}

std::string StreamText(TVfsSVNResource& ASvn, IVfsEntryEx* AEntry)
{
  TMemoryStream out;
  ASvn.GetStream(nullptr, nullptr, AEntry, &out);
  return std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size()));
}

}  // namespace

TEST_F(VfsSvnTest, ADeepUrlAsksOnceMovesToTheRepositoryRootAndKnownEntriesAskNobody)
{
  if (!HaveSvn()) GTEST_SKIP() << "subversion is not installed";
  TTestFolder served;
  MakeRepository(served.Path());
  const std::string repoUrl = "file://" + served.File("repo");
  const std::string spec = "svn+" + repoUrl + "/proj/trunk/sub/c.txt";
  const auto root = RootFor(spec);
  TVfsSVNResource& svn = SvnOf(root.get());
  std::string remaining = "x";
  const IVfsEntryExRef found = svn.GetEntry(nullptr, nullptr, root.get(), spec, remaining);
  EXPECT_EQ(remaining, "");
  ASSERT_EQ(Runs().size(), 1u);
  EXPECT_EQ(Runs()[0].Args[0], "info");
  EXPECT_EQ(Runs()[0].Args.back(), repoUrl + "/proj/trunk/sub/c.txt@");
  EXPECT_TRUE(svn.RootVerified());
  EXPECT_EQ(svn.Profile()->URL, repoUrl);
  EXPECT_EQ(TVfsCloudResource::EntryToPath(found.get()), "proj/trunk/sub/c.txt");
  EXPECT_TRUE(found->IsFile());
  EXPECT_EQ(found->VcsVersion(), "2");
  EXPECT_EQ(UnixOwnerToStr(found->UnixOwner()), "bob");
  EXPECT_EQ(found->Size(), 4);
  EXPECT_TRUE(found->Parent()->IsDir());
  EXPECT_EQ(svn.GetSpec(found.get()), "svn+" + repoUrl + "/proj/trunk/sub/c.txt");

  // Entries known already (the file, a folder on its way) run no client.
  for (const std::string& known : {spec, "svn+" + repoUrl + "/proj/trunk"}) {
    const IVfsEntryExRef again = svn.GetEntry(nullptr, nullptr, root.get(), known, remaining);
    EXPECT_TRUE(again);
  }
  EXPECT_EQ(Runs().size(), 1u);
  // A saved profile: "profile:" specs, its URL kept; after one "svn info"
  // the root and the folders on the way are known.
  TSVNProfile saved;
  saved.New();
  saved.URL = repoUrl + "/proj";
  saved.Revision = "1";
  saved.Save("Work/Proj");
  auto opened = std::make_unique<TSVNProfile>();
  opened->Open(ProfileManager->NodeOf("TSVNProfile", "Work/Proj", false));
  FRoots.push_back(TVfsEntry::CreateRoot(CreateSvnResource(std::move(opened)), "profile:Work/Proj"));
  TVfsSVNResource& named = SvnOf(FRoots.back().get());
  const std::size_t before = Runs().size();
  const IVfsEntryExRef a = named.GetEntry(nullptr, nullptr, FRoots.back().get(), "profile:Work/Proj?trunk/a.txt", remaining);
  ASSERT_TRUE(a);
  EXPECT_EQ(named.Profile()->URL, repoUrl + "/proj");
  EXPECT_EQ(a->Size(), 6);
  EXPECT_EQ(a->VcsVersion(), "1");
  EXPECT_EQ(named.GetSpec(a.get()), "profile:Work/Proj?trunk/a.txt");
  EXPECT_EQ(named.GetLogSpec(a.get()), "svn+" + repoUrl + "/proj/trunk/a.txt@1");
  EXPECT_EQ(named.GetLogSpec("profile:Work/Proj?trunk/a.txt"), repoUrl + "/proj/trunk/a.txt");
  EXPECT_EQ(Runs().size(), before + 1);
  EXPECT_EQ(Runs().back().Args.back(), repoUrl + "/proj/trunk/a.txt@1");
  EXPECT_TRUE(named.RootVerified());
  named.GetEntry(nullptr, nullptr, FRoots.back().get(), "profile:Work/Proj", remaining);
  named.GetEntry(nullptr, nullptr, FRoots.back().get(), "profile:Work/Proj?trunk", remaining);
  EXPECT_EQ(Runs().size(), before + 1);

  // A path that does not exist is the client's error.
  EXPECT_THROW(svn.GetEntry(nullptr, nullptr, root.get(), "svn+" + repoUrl + "/proj/none", remaining), ESVNError);
}

TEST_F(VfsSvnTest, ListingsContentAndMetadataEqualTheClientsAtEachRevision)
{
  if (!HaveSvn()) GTEST_SKIP() << "subversion is not installed";
  TTestFolder served;
  MakeRepository(served.Path());
  ConfigureServe(served.File("repo"), true);
  const auto server = StartSvnserve(served.Path());
  ASSERT_NE(server->Port(), 0);
  const std::string serveUrl = "svn://127.0.0.1:" + std::to_string(server->Port()) + "/repo";
  const std::string fileUrl = "file://" + served.File("repo");
  // Messages in English whatever the locale says; the character type kept.
  const TScopedEnv all("LC_ALL", "de_DE.UTF-8");
  const TScopedEnv language("LANGUAGE", "de");
  for (const std::string& base : {serveUrl, fileUrl}) {
    for (const std::string& revision : {std::string(), std::string("1")}) {
      SCOPED_TRACE(base + "@" + revision);
      const std::string spec = SvnEncodeSpec(base, "proj", revision);
      const auto root = RootFor(spec);
      TVfsSVNResource& svn = SvnOf(root.get());
      std::string remaining;
      const IVfsEntryExRef proj = svn.GetEntry(nullptr, nullptr, root.get(), spec, remaining);
      ASSERT_TRUE(proj);
      std::vector<std::string> lines;
      std::vector<IVfsEntryExRef> files;
      LoadAll(svn, proj.get(), "", lines, files);
      std::sort(lines.begin(), lines.end());
      const std::string peg = "@" + (revision.empty() ? std::string("HEAD") : revision);
      EXPECT_EQ(lines, ClientList(base + "/proj" + peg));
      ASSERT_FALSE(files.empty());
      for (const IVfsEntryExRef& file : files) {
        const std::string path = TVfsCloudResource::EntryToPath(file.get());
        SCOPED_TRACE(path);
        // The client's own URL of the file: each name percent-encoded.
        std::string clientUrl = base;
        std::string rest = path;
        while (!rest.empty()) clientUrl += "/" + VtURLPercentEncode(GetNextPathName(rest));
        clientUrl += peg;
        EXPECT_EQ(StreamText(svn, file.get()),
                  TestShellOutput(std::string(RealSvn) + " cat --non-interactive -- " + Quoted(clientUrl)));
        const TClientInfo info = ClientInfo(clientUrl);
        EXPECT_EQ(file->VcsVersion(), info.Revision);
        EXPECT_EQ(UnixOwnerToStr(file->UnixOwner()), info.Author);
        EXPECT_EQ(file->Size(), info.Size);
        EXPECT_EQ(DateTimeToDigitStr(file->LastModified()),
                  DateTimeToDigitStr(VtUTCToLocalTime(VtTimeOfDigitStr(info.Date))));
      }
    }
  }
  // Neither run held a password, nor had one on its input.
  for (const TSvnRun& run : Runs()) {
    EXPECT_EQ(run.InputLength, 0u);
    EXPECT_THAT(run.Args, testing::Contains("--non-interactive"));
    EXPECT_THAT(run.Args, testing::Contains("--no-auth-cache"));
    EXPECT_THAT(run.Args, testing::Contains("servers:global:store-plaintext-passwords=no"));
    EXPECT_EQ(run.Args[run.Args.size() - 2], "--");
    EXPECT_EQ(run.Locale, "|C|de_DE.UTF-8|");
  }
}

// ---------------------------------------------------------------------------
// Logins and cancelling through the pool

namespace {

struct TSvnLoginAnswers {
  std::deque<TVfsSvnLoginAnswer> Queue;
  std::vector<TVfsSvnLoginPrompt> Shown;

  void Install()
  {
    VfsSetSvnLoginDialog([this](TComponent*, const TVfsSvnLoginPrompt& APrompt, TVfsFtpLoginDone ADone) {
      Shown.push_back(APrompt);
      TVfsSvnLoginAnswer answer;
      if (!Queue.empty()) {
        answer = Queue.front();
        Queue.pop_front();
      }
      ADone(answer);
    });
  }
};

}  // namespace

TEST_F(VfsSvnTest, ARefusedLoginAsksTheDialogRetriesAndNeverShowsThePassword)
{
  if (!HaveSvn()) GTEST_SKIP() << "subversion is not installed";
  TTestFolder served;
  MakeRepository(served.Path());
  ConfigureServe(served.File("repo"), false);
  const auto server = StartSvnserve(served.Path());
  ASSERT_NE(server->Port(), 0);
  const std::string url = "svn://127.0.0.1:" + std::to_string(server->Port()) + "/repo";
  TComponent logOwner(nullptr);
  auto* log = new TDvLog(&logOwner);
  log->SetEnabled(true);
  log->SetMaxSize(5000);
  log->SetIncludes(TDvLogIncludes{liConnection, liWarning});
  std::string logged;
  const auto resolve = [&](IVfsEntryEx* ARoot, const std::string& ASpec) {
    TJobContext context(&logOwner);
    auto* job = context.MakeJob<TVfsResourceGetEntryJob>(ARoot, ASpec);
    context.Run();
    context.WaitFor();
    logged += job->ErrorMessage() + "\n";
    return job->Status();
  };

  TSvnLoginAnswers answers;
  answers.Install();
  // No user: refused, asked; a wrong password: refused, asked again.
  // The second answer lets the client keep the login: in its store, never in
  // clear (checked at the end).
  answers.Queue = {{true, SvnTestUser, "wrong-Pw", false}, {true, SvnTestUser, SvnTestPassword, true}};
  const auto root = RootFor(url + "/proj/trunk");
  EXPECT_EQ(resolve(root.get(), url + "/proj/trunk"), jsSuccess) << logged;
  ASSERT_EQ(answers.Shown.size(), 2u);
  EXPECT_EQ(answers.Shown[0].UserName, "");
  EXPECT_EQ(answers.Shown[1].UserName, SvnTestUser);
  EXPECT_EQ(answers.Shown[0].Site, "svn://127.0.0.1:" + std::to_string(server->Port()) + "/");
  TVfsSVNResource& svn = SvnOf(root.get());
  EXPECT_EQ(svn.Profile()->URL, url);
  EXPECT_TRUE(svn.SavePassword());
  EXPECT_FALSE(answers.Shown[1].SavePassword);
  ASSERT_FALSE(Runs().empty());
  EXPECT_THAT(Runs().back().Args, Not(testing::Contains("--no-auth-cache")));
  EXPECT_THAT(Runs().back().Args, testing::Contains("servers:global:store-plaintext-passwords=no"));
  // The login holds for the listing that follows.
  IVfsEntryExRef trunk;
  std::string remaining;
  trunk = svn.GetEntry(nullptr, nullptr, root.get(), url + "/proj/trunk", remaining);
  ASSERT_TRUE(trunk);
  {
    TJobContext context(&logOwner);
    auto* job = context.MakeJob<TVfsLoadDirJob>(trunk.get(), false);
    context.Run();
    context.WaitFor();
    EXPECT_EQ(job->Status(), jsSuccess) << job->ErrorMessage();
    logged += job->ErrorMessage() + "\n";
  }
  IVfsEntryExRef a;
  EXPECT_TRUE(trunk->FindChild("a.txt", a, false));

  // No answer: the job fails with the client's refusal.
  const auto other = RootFor(url);
  EXPECT_EQ(resolve(other.get(), url + "/proj"), jsError) << logged;
  EXPECT_THAT(logged, HasSubstr("svn: E170001: Can't get username or password"));
  EXPECT_EQ(answers.Shown.size(), 3u);

  // A URL's user whose network password the keyring holds asks nobody.
  std::vector<std::string> asked;
  VfsSetNetworkPasswordLookup([&asked](std::string_view AScheme, std::string_view AUser, std::string_view AHost,
                                       int APort, std::string& APassword) {
    asked.push_back(std::string(AScheme) + "://" + std::string(AUser) + "@" + std::string(AHost) + ":" +
                    std::to_string(APort));
    APassword = SvnTestPassword;
    return krFound;
  });
  const std::string userUrl = "svn://" + std::string(SvnTestUser) + "@127.0.0.1:" + std::to_string(server->Port()) + "/repo";
  const auto keyed = RootFor(userUrl + "/proj");
  EXPECT_EQ(resolve(keyed.get(), userUrl + "/proj"), jsSuccess) << logged;
  EXPECT_EQ(answers.Shown.size(), 3u);
  EXPECT_EQ(asked, (std::vector<std::string>{"svn://alice@127.0.0.1:" + std::to_string(server->Port())}));

  // The password went on standard input, only when one was known, never
  // into an argument.
  const std::vector<TSvnRun> runs = Runs();
  ASSERT_GE(runs.size(), 4u);
  std::size_t withInput = 0;
  for (const TSvnRun& run : runs) {
    for (const std::string& arg : run.Args) {
      EXPECT_THAT(arg, Not(HasSubstr(SvnTestPassword)));
      EXPECT_THAT(arg, Not(HasSubstr("wrong-Pw")));
    }
    const bool known = std::find(run.Args.begin(), run.Args.end(), "--password-from-stdin") != run.Args.end();
    if (known)
      EXPECT_THAT(run.InputLength, testing::AnyOf(std::string("wrong-Pw").size() + 1, std::string(SvnTestPassword).size() + 1));
    else
      EXPECT_EQ(run.InputLength, 0u);
    withInput += known ? 1 : 0;
  }
  EXPECT_GE(withInput, 3u);
  for (int i = 0; i < log->Count(); ++i) logged += log->Messages(i) + "\n";
  EXPECT_THAT(logged, Not(HasSubstr(SvnTestPassword)));
  EXPECT_THAT(logged, Not(HasSubstr("wrong-Pw")));
  // Nothing kept the credentials on disk.
  EXPECT_THAT(TestShellOutput("grep -rl " + Quoted(SvnTestPassword) + " " + Quoted(Tools.Path()) + " " +
                              Quoted(Folder.Path()) + " 2>/dev/null"),
              "");
}

TEST_F(VfsSvnTest, CancelStopsAClientThatWaitsForAServer)
{
  if (!HaveSvn()) GTEST_SKIP() << "subversion is not installed";
  // A server that accepts and never says a word.
  const TTestServer silent(std::vector<std::string>{FtpTestPython(), FtpTestInetdListener(), "sleep", "60"});
  ASSERT_NE(silent.Port(), 0);
  const auto root = RootFor("svn://127.0.0.1:" + std::to_string(silent.Port()) + "/repo");
  const IVfsEntryExRef file = root->GetChild("f.txt", etFile, true);
  file->EndUpdate();
  TJobContext context(nullptr);
  auto* job = context.MakeJob<TVfsGetStreamJob>(file.get());
  context.Run();
  // Once the client runs, another thread cancels the job.
  std::atomic<bool> running{false};
  std::chrono::steady_clock::time_point cancelled;
  std::thread canceller([&] {
    for (int i = 0; i < 400 && Runs().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    running = !Runs().empty();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancelled = std::chrono::steady_clock::now();
    job->Cancel();
  });
  context.WaitFor();
  const auto ended = std::chrono::steady_clock::now();
  canceller.join();
  ASSERT_TRUE(running);
  EXPECT_LT(ended - cancelled, std::chrono::seconds(3));
  EXPECT_EQ(job->Status(), jsCancelled);
  EXPECT_NE(::kill(Runs()[0].Pid, 0), 0);
}

TEST_F(VfsSvnTest, OverHttpsARepositoryIsReadOnlyOnceTheClientTrustsItsCertificate)
{
  if (!HaveSvn()) GTEST_SKIP() << "subversion is not installed";
  TTestCertificates certificates;
  TDavApache apache(daBasic, false, true, certificates, true);
  ASSERT_TRUE(apache.Available()) << "apache2 with mod_dav_svn is needed (scripts/install-deps)";
  MakeRepository(apache.Dir());
  apache.Own();
  // The client holds the name to the certificate's DNS name.
  const std::string url = "svn+" + apache.SvnURL("localhost");
  // The test root is nobody's: the client's refusal, not a login.
  {
    const auto root = RootFor(url + "/proj");
    TVfsSVNResource& svn = SvnOf(root.get());
    std::string remaining;
    try {
      svn.GetEntry(nullptr, nullptr, root.get(), url + "/proj/trunk", remaining);
      ADD_FAILURE() << "no error";
    } catch (const ESVNError& E) {
      EXPECT_FALSE(svn.IsLoginError(nullptr, E)) << E.what();
      EXPECT_THAT(std::string(E.what()), HasSubstr("svn: E230001: Server SSL certificate verification failed"));
    }
    EXPECT_FALSE(svn.RootVerified());
  }
  // Trusted in the client's own configuration: the tree and the content are
  // the client's.
  VtForceDirs(Tools.File(".subversion"));
  WriteTestFile(Tools.File(".subversion/servers"),
                "[global]\nssl-authority-files = " + certificates.File("root.pem") + "\n");
  const auto root = RootFor(url + "/proj");
  TVfsSVNResource& svn = SvnOf(root.get());
  std::string remaining;
  const IVfsEntryExRef proj = svn.GetEntry(nullptr, nullptr, root.get(), url + "/proj", remaining);
  ASSERT_TRUE(proj);
  EXPECT_EQ(svn.Profile()->URL, apache.SvnURL("localhost"));
  std::vector<std::string> lines;
  std::vector<IVfsEntryExRef> files;
  LoadAll(svn, proj.get(), "", lines, files);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, ClientList(apache.SvnURL("localhost") + "/proj@HEAD"));
  const IVfsEntryExRef a = svn.GetEntry(nullptr, nullptr, root.get(), url + "/proj/trunk/a.txt", remaining);
  ASSERT_TRUE(a);
  EXPECT_EQ(StreamText(svn, a.get()), "second, longer\n");
  EXPECT_EQ(UnixOwnerToStr(a->UnixOwner()), "bob");
}

TEST_F(VfsSvnTest, AnSshTunnelListsAndReadsAsTheClientDoesAndKeepsItsScheme)
{
  if (!HaveSvn() || !TSshdTestServer::Available()) GTEST_SKIP() << "subversion and OpenSSH are needed";
  TTestFolder keys;
  MakeKey(keys.File("host"), "ed25519");
  MakeKey(keys.File("user"), "ed25519");
  WriteTestFile(keys.File("authorized_keys"), ReadTestFile(keys.File("user.pub")));
  TSshdTestServer sshd({keys.File("host")}, keys.File("authorized_keys"));
  ASSERT_NE(sshd.Port(), 0);
  const std::string port = std::to_string(sshd.Port());
  WriteTestFile(keys.File("known_hosts"), "[127.0.0.1]:" + port + " " + PublicKeyText(keys.File("host.pub")) + "\n");
  // The tunnel's own port and login (a URL's port is no ssh port to the
  // client): the test's key, the host key known, never a question.
  const TScopedEnv tunnel("SVN_SSH", "ssh -p " + port + " -i " + keys.File("user") + " -o IdentitiesOnly=yes -o UserKnownHostsFile=" +
                                         keys.File("known_hosts") + " -o StrictHostKeyChecking=yes -o BatchMode=yes");
  TTestFolder served;
  MakeRepository(served.Path());
  const std::string base = "svn+ssh://127.0.0.1" + served.File("repo");
  const std::string spec = SvnEncodeSpec(base, "proj", "");
  EXPECT_EQ(spec, base + "/proj");
  const auto root = RootFor(spec);
  TVfsSVNResource& svn = SvnOf(root.get());
  std::string remaining;
  const IVfsEntryExRef proj = svn.GetEntry(nullptr, nullptr, root.get(), spec, remaining);
  ASSERT_TRUE(proj);
  EXPECT_EQ(svn.Profile()->URL, base);
  std::vector<std::string> lines;
  std::vector<IVfsEntryExRef> files;
  LoadAll(svn, proj.get(), "", lines, files);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, ClientList(base + "/proj@HEAD"));
  for (const IVfsEntryExRef& file : files) {
    std::string clientUrl = base;
    std::string rest = TVfsCloudResource::EntryToPath(file.get());
    while (!rest.empty()) clientUrl += "/" + VtURLPercentEncode(GetNextPathName(rest));
    EXPECT_EQ(StreamText(svn, file.get()),
              TestShellOutput(std::string(RealSvn) + " cat --non-interactive -- " + Quoted(clientUrl + "@HEAD")));
  }
  EXPECT_EQ(svn.GetSpec(proj.get()), base + "/proj");
  for (const TSvnRun& run : Runs()) EXPECT_THAT(run.Args.back(), testing::StartsWith(base + "/"));
}
