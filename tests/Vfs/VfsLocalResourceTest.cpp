// The manager's resolution of specs and the local resource's reads, on real
// trees in a temporary folder.
#include "Dv/DvJobsTestSupport.h"
#include "Dv/DvProfilesTestSupport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvAdminPolicies.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "VfsEntryImpl.h"
#include "VfsLocalResourceImpl.h"
#include "VfsLocalTree.h"
#include "VfsManagerImpl.h"
#include "VtStreams.h"
#include "VfsTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using testing::HasSubstr;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

struct TVfsResolved {
  IVfsEntryExRef Entry;
  std::string Rest;
};

// What one request of the local resource makes of a spec.
TVfsResolved VfsResolveLocal(std::string ASpec)
{
  const IVfsEntryExRef root = VfsManager()->GetRootEntry(ASpec);
  TVfsResolved result;
  result.Entry = root->Resource()->GetEntry(nullptr, nullptr, root.get(), ASpec, result.Rest);
  return result;
}

IVfsEntryExRef VfsChild(IVfsEntryEx* AFolder, const std::string& AName)
{
  IVfsEntryExRef child;
  AFolder->FindChild(AName, child, false);
  return child;
}

// The temporary folder without its trailing "/".
std::string VfsTestDir(const TTestFolder& AFolder)
{
  return AFolder.Path().substr(0, AFolder.Path().size() - 1);
}

// Fills the temporary folder: a name ending in "/" is a folder, any other an
// empty file. Answers the folder without its trailing "/".
std::string VfsFillTestDir(const TTestFolder& AFolder, std::initializer_list<std::string> AItems)
{
  const std::string t = VfsTestDir(AFolder);
  for (const std::string& item : AItems) {
    if (item.ends_with('/'))
      EXPECT_EQ(mkdir((t + "/" + item).c_str(), 0755), 0);
    else
      WriteTestFile(t + "/" + item, "");
  }
  return t;
}

}  // namespace

TEST(VfsEntryNames, OneCheckerRefusesWhatCannotBeOnePathComponent)
{
  struct TCase {
    std::string Name;
    bool Valid;
  };
  const TCase cases[] = {
      {"", false},         {".", false},  {"..", false},         {"a/b", false},  {"/", false},
      {{"a\0b", 3}, false}, {"...", true}, {"f\xFF\xFE", true},  {"\xC3\xA9", true}, {" .", true},
  };
  TVfsLocalTree tree;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(VfsIsValidEntryName(c.Name), c.Valid);
    if (!c.Valid) {
      EXPECT_THAT([&] { tree.Root->GetChild(c.Name, etFile, false); }, testing::Throws<EResourceError>());
    }
  }
}

TEST(VfsManagerResolution, SpecsResolveToTheDeepestExistingItemAndTheRest)
{
  TTestFolder folder;
  const std::string t = VfsTestDir(folder);
  ASSERT_EQ(mkdir((t + "/d").c_str(), 0755), 0);
  WriteTestFile(t + "/d/f.txt", "hello");
  WriteTestFile(t + "/plain.txt", "x");
  WriteTestFile(t + "/a.zip", "PK");
  WriteTestFile(t + "/$HOME", "dollar");
  ASSERT_EQ(symlink("d", (t + "/ld").c_str()), 0);
  ASSERT_EQ(symlink("d/f.txt", (t + "/lf").c_str()), 0);
  TVfsFakeZipKind zip;

  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", t.c_str(), 1);

  struct TCase {
    std::string Spec;
    std::string Entry;  // the expected entry's spec
    std::string Rest;
  };
  const TCase cases[] = {
      {t + "/d/x/y/z", t + "/d", "/x/y/z"},
      {t + "/ld/f.txt", t + "/ld/f.txt", ""},
      {t + "/lf", t + "/lf", ""},
      {t + "/a.zip/dir/f.txt", t + "/a.zip", "/dir/f.txt"},
      {t + "/plain.txt/sub", t + "/plain.txt", "/sub"},
      {"~", t, ""},
      {"~/d/f.txt", t + "/d/f.txt", ""},
      {t + "/d/../d//f.txt", t + "/d/f.txt", ""},
      {t + "/$HOME", t + "/$HOME", ""},
      {t + "/d/", t + "/d", ""},
      {"/no-such-top-folder-4711/x", "/", "/no-such-top-folder-4711/x"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Spec);
    const TVfsResolved r = VfsResolveLocal(c.Spec);
    ASSERT_TRUE(r.Entry);
    EXPECT_EQ(r.Entry->Spec(), c.Entry);
    EXPECT_EQ(r.Rest, c.Rest);
  }
  setenv("HOME", savedHome.c_str(), 1);

  // Through the link the walk enters the link's target; a path ending in a
  // link gives the target with the linked file's facts.
  const IVfsEntryExRef viaLink = VfsResolveLocal(t + "/ld/f.txt").Entry;
  EXPECT_TRUE(viaLink->ParentEx()->IsLinkTarget());
  const IVfsEntryExRef target = VfsResolveLocal(t + "/lf").Entry;
  EXPECT_TRUE(target->IsLinkTarget());
  EXPECT_EQ(target->Size(), 5);
  EXPECT_EQ(target->LinkPath(), "d/f.txt");
  // The archive file is a folder of its kind; the plain file is not.
  EXPECT_TRUE(VfsResolveLocal(t + "/a.zip").Entry->IsContainer());
  EXPECT_FALSE(VfsResolveLocal(t + "/plain.txt").Entry->IsContainer());
  EXPECT_EQ(VfsResolveLocal(t + "/$HOME").Entry->Size(), 6);

  // The caller's spec becomes the normalised form; local specs share "/".
  std::string spec = t + "//d/../d";
  const IVfsEntryExRef root = VfsManager()->GetRootEntry(spec);
  EXPECT_EQ(spec, t + "/d");
  std::string other = "/usr/bin";
  EXPECT_EQ(VfsManager()->GetRootEntry(other), root);
  EXPECT_EQ(root->Name(), "/");
  EXPECT_EQ(VfsManager()->GetExistingRoot("/"), root);
  std::string empty;
  EXPECT_FALSE(VfsManager()->GetRootEntry(empty));
}

TEST(VfsManagerResolution, SpecsNoStoreServesFailWithTheirMessage)
{
  struct TCase {
    std::string Spec;
    std::string Message;
  };
  const std::string none = "~nosuchuser4711/x";
  const TCase cases[] = {
      {"foo://host/x", "Unsupported profile type: foo"},
      {"PROFILE:Nowhere", "Profile not found: Nowhere"},
      {none, "Unrecognized path format: " + none},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Spec);
    std::string spec = c.Spec;
    EXPECT_THAT([&] { VfsManager()->GetRootEntry(spec); }, ThrowsMessage<EResourceError>(StrEq(c.Message)));
  }
  EXPECT_EQ(EUnsupportedProfile("TFtpProfile").Message(), "Unsupported profile type: Ftp");
}

// A server share's URL resolves below the folder where GVfs mounted it (a
// stand-in "gio" first on PATH mounts it at a test folder), the share mounted
// once; the entries found there are named by the share's URL again.
TEST(VfsLocalResourceShares, ASharesURLResolvesBelowItsMountPointAndKeepsItsName)
{
  TTestFolder mounted, bin;
  const std::string share = VfsFillTestDir(mounted, {"sub/", "sub/file.txt"});
  WriteTestFile(bin.File("gio"), "#!/bin/sh\n"
                                 "echo \"$1\" >> " + bin.File("calls") + "\n"
                                 "[ \"$1\" = info ] && echo 'local path: " + share + "'\n"
                                 "exit 0\n");
  ASSERT_EQ(chmod(bin.File("gio").c_str(), 0755), 0);
  const char* path = std::getenv("PATH");
  const TScopedEnv pathEnv("PATH", bin.Path() + ":" + (path ? path : "/usr/bin:/bin"));

  const TVfsResolved file = VfsResolveLocal("smb://ann:pw@nas.lan/media/sub/file.txt");
  ASSERT_TRUE(file.Entry);
  EXPECT_EQ(file.Rest, "");
  EXPECT_EQ(file.Entry->LocalSpec(), share + "/sub/file.txt");
  EXPECT_EQ(file.Entry->Spec(), "smb://ann@nas.lan/media/sub/file.txt");
  const TVfsResolved missing = VfsResolveLocal("smb://ann@nas.lan/media/sub/new/x.txt");
  EXPECT_EQ(missing.Entry->LocalSpec(), share + "/sub");
  EXPECT_EQ(missing.Rest, "/new/x.txt");
  EXPECT_EQ(ReadTestFile(bin.File("calls")), "mount\ninfo\n");
}

TEST(VfsManagerArchiveKinds, TheFirstKindWhoseMasksMatchDecides)
{
  TVfsFakeZipKind zip;
  TVfsManager& m = *VfsManager();
  EXPECT_EQ(m.GetArchiveResourceName(zip.Index()), "Fake zip");
  EXPECT_TRUE(m.CanCreateArchive("x.ZIP"));
  EXPECT_FALSE(m.CanCreateArchive("x.txt"));
  EXPECT_THAT(m.ArchiveMasks(), HasSubstr("*.jar;*.zip"));
  m.SetArchiveResourceMasks(zip.Index(), "*.zap");
  EXPECT_EQ(m.GetArchiveResourceMasks(zip.Index()), "*.zap");
  EXPECT_EQ(m.GetArchiveResourceMasksDefault(zip.Index()), "*.zip;*.jar");
  EXPECT_FALSE(m.CanCreateArchive("x.zip"));

  // A file of a matching name becomes a folder at birth, a folder and a file
  // of another name do not (the listing asks for each before it takes the
  // entry lock).
  TTestFolder folder;
  const std::string t = VfsFillTestDir(folder, {"dir.zap/", "file.zap", "file.zip"});
  TVfsLocalTree tree;
  const IVfsEntryExRef dir = tree.Get(t);
  TVfsLocalTree::Load(dir.get());
  EXPECT_TRUE(VfsChild(dir.get(), "file.zap")->IsContainer());
  EXPECT_TRUE(VfsChild(dir.get(), "file.zap")->IsFile());
  EXPECT_EQ(VfsChild(dir.get(), "dir.zap")->Resource(), tree.Resource);
  EXPECT_FALSE(VfsChild(dir.get(), "file.zip")->IsContainer());
}

TEST(VfsLocalNames, NamesAreTheBytesTheFolderReturned)
{
  TTestFolder folder;
  const std::string t = VfsTestDir(folder);
  const std::string bytes = "f\xFF\xFE";
  const std::string nfd = "e\xCC\x81";
  const std::string nfc = "\xC3\xA9";
  WriteTestFile(t + "/" + bytes, "raw");
  WriteTestFile(t + "/" + nfd, "decomposed");

  TVfsLocalTree tree;
  const IVfsEntryExRef dir = tree.Get(t);
  TVfsLocalTree::Load(dir.get());
  EXPECT_THAT(TVfsLocalTree::Names(dir.get()), testing::UnorderedElementsAre(bytes, nfd));

  // Found, listed and resolved unchanged.
  const IVfsEnumEntriesExRef children = dir->EnumChildren(false);
  IVfsEntryExRef found;
  ASSERT_TRUE(children->Find(bytes, found, true));
  EXPECT_EQ(found->Name(), bytes);
  EXPECT_EQ(found->Size(), 3);
  std::string rest;
  EXPECT_EQ(tree.Get(t + "/" + bytes, &rest), found);
  EXPECT_EQ(rest, "");
  EXPECT_EQ(found->Spec(), t + "/" + bytes);
  EXPECT_EQ(tree.Resource->AnsiClean(nfc), nfc);

  // Either spelling of the accented name finds the one entry; the disk keeps
  // the decomposed name.
  IVfsEntryExRef byNfc;
  IVfsEntryExRef byNfd;
  ASSERT_TRUE(children->Find(nfc, byNfc, true));
  ASSERT_TRUE(children->Find(nfd, byNfd, true));
  EXPECT_EQ(byNfc, byNfd);
  EXPECT_EQ(byNfc->Name(), nfd);
  TVfsLocalTree::Load(dir.get());
  EXPECT_EQ(ReadTestFile(t + "/" + nfd), "decomposed");
  EXPECT_FALSE(VtFileExists(t + "/" + nfc));
}

TEST(VfsLocalLinks, LinkLoopsAndOverlongChainsAreBrokenAndFolderLoopsAreSeen)
{
  TTestFolder folder;
  const std::string t = VfsTestDir(folder);
  ASSERT_EQ(mkdir((t + "/d").c_str(), 0755), 0);
  WriteTestFile(t + "/end", "x");
  // chainN leads to "end" through N links.
  for (int n = 1; n <= 41; ++n) {
    const std::string next = n == 1 ? "end" : "chain" + std::to_string(n - 1);
    ASSERT_EQ(symlink(next.c_str(), (t + "/chain" + std::to_string(n)).c_str()), 0);
  }
  ASSERT_EQ(symlink("loopb", (t + "/loopa").c_str()), 0);
  ASSERT_EQ(symlink("loopa", (t + "/loopb").c_str()), 0);
  ASSERT_EQ(symlink("..", (t + "/d/up").c_str()), 0);

  TVfsLocalTree tree;
  const IVfsEntryExRef dir = tree.Get(t);
  TVfsLocalTree::Load(dir.get());
  EXPECT_FALSE(VfsChild(dir.get(), "chain40")->IsLinkBroken());
  EXPECT_EQ(VfsChild(dir.get(), "chain40")->LinkTarget()->Size(), 1);
  EXPECT_TRUE(VfsChild(dir.get(), "chain41")->IsLinkBroken());
  EXPECT_TRUE(VfsChild(dir.get(), "loopa")->IsLinkBroken());

  const IVfsEntryExRef d = VfsChild(dir.get(), "d");
  TVfsLocalTree::Load(d.get());
  const IVfsEntryExRef up = VfsChild(d.get(), "up")->LinkTarget();
  ASSERT_TRUE(up);
  EXPECT_TRUE(up->IsDir());
  EXPECT_TRUE(up->IsLinkRecursive(nullptr));
  // Resolving through the loop ends in the same folder again.
  std::string rest;
  EXPECT_TRUE(tree.Get(t + "/d/up/d/up/d/up", &rest)->IsLinkRecursive(nullptr));
  EXPECT_EQ(rest, "");
}

// Lists one folder of the local resource in a resource job.
class TVfsLocalLoadJob : public TResourceJob {
public:
  TVfsLocalLoadJob(TJobContext* AContext, IVfsEntryEx* AFolder)
      : TResourceJob(AContext, AFolder->Resource()), Folder(AFolder)
  {
  }
  IVfsEntryExRef Folder;

protected:
  void Execute(TJobConnection* AConnection) override
  {
    bool recursive = false;
    static_cast<TVfsLocalResource*>(Resource())->LoadDir(AConnection, this, Folder.get(), recursive);
  }
};

class TVfsLocalLoadTest : public TJobsTest {
protected:
  // Lists AFolder in a job as user nobody when the test runs as root (who
  // may list every folder).
  std::string LoadAsUser(IVfsEntryEx* AFolder)
  {
    TJobContext* context = NewContext();
    auto* job = context->MakeJob<TVfsLocalLoadJob>(AFolder);
    const passwd* nobody = geteuid() == 0 ? getpwnam("nobody") : nullptr;
    if (nobody) {
      EXPECT_EQ(seteuid(nobody->pw_uid), 0);
    }
    context->Run();
    context->WaitFor();
    if (nobody) {
      EXPECT_EQ(seteuid(0), 0);
    }
    return job->Status() == jsError ? job->ErrorMessage() : "";
  }
};

TEST_F(TVfsLocalLoadTest, AFolderThatCannotBeListedKeepsItsChildrenUntilItIsGone)
{
  // The private temporary folder is closed to other users: nobody needs a
  // path it may walk.
  std::string t = "/tmp/vfsloadXXXXXX";
  ASSERT_NE(mkdtemp(t.data()), nullptr);
  const std::unique_ptr<std::string, void (*)(std::string*)> erase(&t, [](std::string* P) { VtEraseDir(*P); });
  ASSERT_EQ(chmod(t.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((t + "/locked").c_str(), 0755), 0);
  WriteTestFile(t + "/locked/a", "a");
  WriteTestFile(t + "/locked/b", "b");

  TVfsLocalTree tree;
  const IVfsEntryExRef locked = tree.Get(t + "/locked");
  EXPECT_EQ(LoadAsUser(locked.get()), "");
  ASSERT_THAT(TVfsLocalTree::Names(locked.get()), testing::UnorderedElementsAre("a", "b"));
  const IVfsEntryExRef parent = locked->ParentEx();

  ASSERT_EQ(chmod((t + "/locked").c_str(), 0), 0);
  EXPECT_THAT(LoadAsUser(locked.get()), HasSubstr(std::strerror(EACCES)));
  EXPECT_THAT(TVfsLocalTree::Names(locked.get()), testing::UnorderedElementsAre("a", "b"));
  EXPECT_FALSE(locked->IsDeleted());

  ASSERT_TRUE(VtEraseDir(t + "/locked"));
  EXPECT_NE(LoadAsUser(locked.get()), "");
  EXPECT_TRUE(locked->IsDeleted());
  EXPECT_FALSE(VfsChild(parent.get(), "locked"));
}

TEST(VfsLocalRead, ContentAndAttributesComeFromTheDisk)
{
  TTestFolder folder;
  const std::string t = VfsTestDir(folder);
  WriteTestFile(t + "/f", "content");
  ASSERT_EQ(chmod((t + "/f").c_str(), 0640), 0);
  ASSERT_EQ(mkfifo((t + "/pipe").c_str(), 0600), 0);

  TVfsLocalTree tree;
  const IVfsEntryExRef dir = tree.Get(t);
  TVfsLocalTree::Load(dir.get());
  const IVfsEntryExRef f = VfsChild(dir.get(), "f");
  EXPECT_EQ(f->EntryType(), etFile);
  EXPECT_EQ(f->Size(), 7);
  EXPECT_EQ(f->UnixMode() & 0777, 0640);
  EXPECT_EQ(VfsChild(dir.get(), "pipe")->EntryType(), etUnknown);
  // One device below the root: only the root carries the number.
  EXPECT_EQ(GetDeviceId(f.get()), GetDeviceId(tree.Root.get()));
  std::uint32_t device = 0;
  EXPECT_FALSE(f->ExAttr().GetCustomAttr(VfsDeviceIdAttr(), &device));
  EXPECT_TRUE(tree.Resource->IsSameResource(f.get(), dir.get()));

  TMemoryStream stream;
  tree.Resource->GetStream(nullptr, nullptr, f.get(), &stream);
  EXPECT_EQ(std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size())), "content");
  tree.Resource->GetFile(nullptr, nullptr, f.get(), t + "/copy");
  EXPECT_EQ(ReadTestFile(t + "/copy"), "content");

  // Freshen sees a change and a removal.
  WriteTestFile(t + "/f", "longer content");
  tree.Resource->Freshen(nullptr, nullptr, f.get());
  EXPECT_EQ(f->Size(), 14);
  ASSERT_EQ(unlink((t + "/f").c_str()), 0);
  tree.Resource->Freshen(nullptr, nullptr, f.get());
  EXPECT_TRUE(f->IsDeleted());
}

// The children list stays sorted however the folder returns its names, and
// a second listing keeps the entries that stayed.
TEST(VfsLocalListing, ChildrenStaySortedAndKeepTheirEntriesAcrossListings)
{
  TTestFolder folder;
  const std::string t = VfsFillTestDir(
      folder, {"b", "B", "_b", "a", "10", "9", "a-name-longer-than-fifteen-bytes", "\xC3\xA9", "f\xFF", "sub/"});
  ASSERT_EQ(symlink("b", (t + "/link").c_str()), 0);

  TVfsLocalTree tree;
  const IVfsEntryExRef dir = tree.Get(t);
  const auto expectSortedAndFound = [&](const std::vector<std::string>& AExpected) {
    const std::vector<std::string> names = TVfsLocalTree::Names(dir.get());
    EXPECT_THAT(names, testing::UnorderedElementsAreArray(AExpected));
    std::vector<IVfsEntryExRef> children;
    for (const std::string& name : names) {
      children.push_back(VfsChild(dir.get(), name));
      ASSERT_TRUE(children.back()) << name;
      EXPECT_EQ(children.back()->Name(), name);
    }
    for (std::size_t i = 1; i < children.size(); ++i)
      EXPECT_LT(SortCompareEntries(children[i - 1].get(), children[i].get(), true, nullptr), 0)
          << names[i - 1] << " before " << names[i];
  };
  TVfsLocalTree::Load(dir.get());
  expectSortedAndFound({"b", "B", "_b", "a", "10", "9", "a-name-longer-than-fifteen-bytes", "\xC3\xA9", "f\xFF",
                        "sub", "link"});
  EXPECT_EQ(VfsChild(dir.get(), "link")->LinkTarget()->Name(), "link");
  EXPECT_TRUE(VfsChild(dir.get(), "sub")->IsDir());

  const IVfsEntryExRef kept = VfsChild(dir.get(), "B");
  const IVfsEntryExRef gone = VfsChild(dir.get(), "_b");
  ASSERT_EQ(unlink((t + "/_b").c_str()), 0);
  ASSERT_EQ(unlink((t + "/9").c_str()), 0);
  WriteTestFile(t + "/B", "grown");
  VfsFillTestDir(folder, {"0first", "am", "zz"});
  TVfsLocalTree::Load(dir.get());
  expectSortedAndFound({"b", "B", "a", "10", "a-name-longer-than-fifteen-bytes", "\xC3\xA9", "f\xFF", "sub", "link",
                        "0first", "am", "zz"});
  EXPECT_EQ(VfsChild(dir.get(), "B"), kept);
  EXPECT_EQ(kept->Size(), 5);
  EXPECT_TRUE(gone->IsDeleted());
}

// Files being written beside their targets (or left by a killed write) are
// never listed, so no comparison or sync offers them; names that only look
// alike are.
TEST(VfsLocalListing, SiblingTemporariesAreNeverListed)
{
  TTestFolder folder;
  const std::string p = "." + STempFilePrefix();
  const std::string t =
      VfsFillTestDir(folder, {"a.txt", p + "1A2B_1", p + "7FFFFFF0_3", p + "1A2B_1.txt", p + "x_1", "b.txt"});
  TVfsLocalTree tree;
  const IVfsEntryExRef dir = tree.Get(t);
  TVfsLocalTree::Load(dir.get());
  EXPECT_THAT(TVfsLocalTree::Names(dir.get()),
              testing::UnorderedElementsAre("a.txt", "b.txt", p + "1A2B_1.txt", p + "x_1"));
}

// A listing knows a program by its name, composed or not; a folder with such
// a name is none.
TEST(VfsLocalListing, ProgramsAreKnownByTheirNames)
{
  TTestFolder folder;
  const std::string t = VfsFillTestDir(folder, {"setup.exe", "e\xCC\x81.EXE", "readme.txt", "tool.exe/"});
  TVfsLocalTree tree;
  const IVfsEntryExRef dir = tree.Get(t);
  TVfsLocalTree::Load(dir.get());
  const std::pair<const char*, TVfsGetAttribute> cases[] = {
      {"setup.exe", gaNotAvailable}, {"e\xCC\x81.EXE", gaNotAvailable}, {"readme.txt", gaValid}, {"tool.exe", gaValid}};
  for (const auto& [name, answer] : cases) {
    const IVfsEntryExRef child = VfsChild(dir.get(), name);
    ASSERT_TRUE(child) << name;
    TVfsVersion version;
    EXPECT_EQ(child->GetExeVersion(version), answer) << name;
  }
}

// Read-only means the current user may not write the item (through a link:
// its target), as the system answers, whatever the mode bits say.
TEST(VfsLocalListing, ReadOnlyIsWhatTheUserMayNotWrite)
{
  // As root the test drops its real user to nobody, whose rights the write
  // test asks for; the folder lies where nobody may walk.
  std::string t = "/tmp/vfsroXXXXXX";
  ASSERT_NE(mkdtemp(t.data()), nullptr);
  const std::unique_ptr<std::string, void (*)(std::string*)> erase(&t, [](std::string* P) { VtEraseDir(*P); });
  ASSERT_EQ(chmod(t.c_str(), 0755), 0);
  for (const auto& [name, mode] : {std::pair{"rw", 0666}, {"ro", 0444}, {"owners", 0644}}) {
    WriteTestFile(t + "/" + name, "");
    ASSERT_EQ(chmod((t + "/" + name).c_str(), static_cast<mode_t>(mode)), 0);
  }
  ASSERT_EQ(symlink("ro", (t + "/to-ro").c_str()), 0);
  ASSERT_EQ(symlink("rw", (t + "/to-rw").c_str()), 0);

  TVfsLocalTree tree;
  const IVfsEntryExRef dir = tree.Get(t);
  const passwd* nobody = getuid() == 0 ? getpwnam("nobody") : nullptr;
  {
    if (nobody) {
      ASSERT_EQ(setresuid(nobody->pw_uid, nobody->pw_uid, 0), 0);
    }
    const std::unique_ptr<const passwd, void (*)(const passwd*)> restore(
        nobody, [](const passwd*) { EXPECT_EQ(setresuid(0, 0, 0), 0); });
    TVfsLocalTree::Load(dir.get());
  }

  EXPECT_FALSE(VfsChild(dir.get(), "rw")->IsReadOnly());
  EXPECT_TRUE(VfsChild(dir.get(), "ro")->IsReadOnly());
  // Root's file with its owner's write bit: nobody may not write it.
  EXPECT_EQ(VfsChild(dir.get(), "owners")->IsReadOnly(), nobody != nullptr);
  EXPECT_TRUE(VfsChild(dir.get(), "to-ro")->IsReadOnly());
  EXPECT_TRUE(VfsChild(dir.get(), "to-ro")->LinkTarget()->IsReadOnly());
  EXPECT_FALSE(VfsChild(dir.get(), "to-rw")->IsReadOnly());
}

// The listing answers most write tests from the status it read (owner and
// bits, the capability, the immutable flag); whatever it answers equals the
// system's own test for the same user: files of other owners, group and
// others' bits, access lists that grant or are masked, an immutable file,
// folders and links.
TEST(VfsLocalListing, ReadOnlyFromTheStatusAgreesWithTheSystem)
{
  std::string t = "/tmp/vfsrobXXXXXX";
  ASSERT_NE(mkdtemp(t.data()), nullptr);
  const std::unique_ptr<std::string, void (*)(std::string*)> erase(&t, [](std::string* P) { VtEraseDir(*P); });
  ASSERT_EQ(chmod(t.c_str(), 0755), 0);
  const bool root = getuid() == 0;
  const passwd* nobody = root ? getpwnam("nobody") : nullptr;
  const uid_t other = nobody ? nobody->pw_uid : getuid();
  struct TItem {
    const char* Name;
    mode_t Mode;
    bool OthersOwn;
  };
  const TItem items[] = {{"own-rw", 0644, false}, {"own-ro", 0444, false}, {"theirs-rw", 0644, true},
                         {"theirs-ro", 0444, true}, {"group-w", 0664, false}, {"others-w", 0646, false},
                         {"none", 0000, false}, {"acl-grants", 0600, false}, {"acl-masked", 0600, false},
                         {"immutable", 0666, false}};
  for (const TItem& item : items) {
    const std::string file = t + "/" + item.Name;
    WriteTestFile(file, "");
    ASSERT_EQ(chmod(file.c_str(), item.Mode), 0);
    if (item.OthersOwn && root) {
      ASSERT_EQ(chown(file.c_str(), other, static_cast<gid_t>(-1)), 0);
    }
  }
  ASSERT_EQ(mkdir((t + "/dir-ro").c_str(), 0555), 0);
  ASSERT_EQ(symlink("own-ro", (t + "/to-own-ro").c_str()), 0);
  // Access lists naming the other user with read and write: under a mask
  // with write, and under one without.
  const auto setAcl = [&](const char* Name, std::uint16_t Mask) {
    struct [[gnu::packed]] TEntry {
      std::uint16_t Tag, Perm;
      std::uint32_t Id;
    };
    struct [[gnu::packed]] {
      std::uint32_t Version = 2;
      TEntry Entries[5];
    } acl{2, {{0x01, 6, 0xFFFFFFFF}, {0x02, 6, other}, {0x04, 4, 0xFFFFFFFF}, {0x10, Mask, 0xFFFFFFFF}, {0x20, 0, 0xFFFFFFFF}}};
    return setxattr((t + "/" + Name).c_str(), "system.posix_acl_access", &acl, sizeof acl, 0) == 0;
  };
  const bool acls = setAcl("acl-grants", 6) && setAcl("acl-masked", 4);
  const auto setImmutable = [](const std::string& File, bool On) {
    const int fd = open(File.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = On ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
  };
  const bool immutable = root && setImmutable(t + "/immutable", true);
  const std::unique_ptr<const std::string, std::function<void(const std::string*)>> mutableAgain(
      &t, [&](const std::string* P) { setImmutable(*P + "/immutable", false); });
  if (!acls) std::printf("access lists not supported here\n");
  if (!immutable) std::printf("immutable flag not set (needs root)\n");

  TVfsLocalTree tree;
  const IVfsEntryExRef dir = tree.Get(t);
  std::vector<uid_t> users{geteuid()};
  if (nobody) users.push_back(nobody->pw_uid);
  for (const uid_t user : users) {
    SCOPED_TRACE(user);
    std::vector<std::pair<std::string, bool>> system;
    {
      if (user != geteuid()) {
        ASSERT_EQ(setresuid(user, user, 0), 0);
      }
      const std::unique_ptr<const uid_t, void (*)(const uid_t*)> restore(
          root && user != 0 ? &user : nullptr, [](const uid_t*) { EXPECT_EQ(setresuid(0, 0, 0), 0); });
      TVfsLocalTree::Load(dir.get());
      for (const char* name : {"own-rw", "own-ro", "theirs-rw", "theirs-ro", "group-w", "others-w", "none",
                               "acl-grants", "acl-masked", "immutable", "dir-ro", "to-own-ro"})
        system.emplace_back(name, faccessat(AT_FDCWD, (t + "/" + name).c_str(), W_OK, AT_EACCESS) != 0);
    }
    for (const auto& [name, readOnly] : system) {
      const IVfsEntryExRef child = VfsChild(dir.get(), name);
      ASSERT_NE(child, nullptr) << name;
      // A file without its owner's write bit also shows as read-only.
      struct stat st{};
      ASSERT_EQ(lstat((t + "/" + name).c_str(), &st), 0);
      const bool bits = S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
      EXPECT_EQ(child->IsReadOnly(), readOnly || bits) << name;
    }
  }
}

// A remote store made from a profile: all resolution needs of it.
class TVfsProfiledResource : public TVfsResource {
public:
  explicit TVfsProfiledResource(std::unique_ptr<TProfile> AProfile) : FProfile(std::move(AProfile)) {}
  std::string GetSpec(IVfsEntry* AEntry) override { return AEntry->Name(); }
  TVfsResourceFeatures Features() override { return {}; }
  TProfile* Profile() override { return FProfile.get(); }

private:
  std::unique_ptr<TProfile> FProfile;
};

class TVfsProfileResolutionTest : public TDvSettingsFolderTest {
protected:
  TVfsProfileResolutionTest()
  {
    Profiles->LoadGlobal();
    VfsManager()->SetProfileManager(Profiles.get());
  }
  ~TVfsProfileResolutionTest() override { VfsManager()->SetProfileManager(nullptr); }
  static IVfsEntryExRef Root(std::string ASpec) { return VfsManager()->GetRootEntry(ASpec); }

  TTestProfileKinds Kinds;
  std::unique_ptr<TProfileManager> Profiles = std::make_unique<TProfileManager>();
};

TEST_F(TVfsProfileResolutionTest, SavedProfilesAndURLsOfRegisteredSchemesShareTheirRoots)
{
  Profiles->AddChild(nullptr, &TTestTokenProfile::ClassRec, "Work");
  Profiles->AddChild(nullptr, &TTestFtpProfile::ClassRec, "Files");
  // The kind of "Work" gets a store; the FTP kind has none.
  static bool registered = false;
  if (!registered) {
    registered = true;
    VfsManager()->RegisterSpecToProfile(
        {"vfstok"}, &TTestTokenProfile::ClassRec,
        [](const std::string& ASpec, TProfile*) { return ASpec.starts_with("vfstok://shared/"); },
        [](const std::string&) { return std::make_unique<TTestTokenProfile>(); });
    VfsManager()->RegisterRootResource(&TTestTokenProfile::ClassRec, [](std::unique_ptr<TProfile> AProfile) {
      return std::make_unique<TVfsProfiledResource>(std::move(AProfile));
    });
  }

  const IVfsEntryExRef work = Root("vfstok://shared/a");
  EXPECT_EQ(work->Name(), "profile:Work");
  ASSERT_TRUE(work->Resource()->Profile());
  EXPECT_EQ(work->Resource()->Profile()->ClassType(), &TTestTokenProfile::ClassRec);
  EXPECT_EQ(Root("vfstok://shared/b"), work);
  EXPECT_EQ(Root("profile:Work"), work);

  // No saved profile matches: an unsaved one gets a root of its own.
  const IVfsEntryExRef other = Root("vfstok://other/a");
  EXPECT_THAT(other->Name(), testing::MatchesRegex("profile:anonymous_profile_[0-9A-F]{8,}"));
  EXPECT_NE(other, work);

  EXPECT_THAT([] { Root("profile:Files"); },
              ThrowsMessage<EUnsupportedProfile>(StrEq("Unsupported profile type: TestFtp")));
  EXPECT_THAT([] { Root("profile:Nobody"); }, ThrowsMessage<EResourceError>(StrEq("Profile not found: Nobody")));

  // The administrator may switch remote stores off.
  TTestFolder folder;
  WriteTestFile(folder.File("policies"), "DisableRemoteProfiles=yes\n");
  TDvAdminPolicies policies(folder.File("policies"));
  VfsManager()->SetPolicies(&policies);
  EXPECT_THAT([] { Root("vfsnone://x"); },
              ThrowsMessage<EResourceError>(StrEq("Remote profiles are disabled by administrator")));
  VfsManager()->SetPolicies(&DvAdminPolicies);
}

TEST(VfsPlaceholders, APlaceholderBecomesItsEntryOnceItsFolderHasIt)
{
  TTestFolder folder;
  const std::string t = VfsFillTestDir(folder, {"d/", "d/f"});
  TVfsLocalTree tree;
  const IVfsEntryExRef dir = tree.Get(t);
  const auto d = VfsManager()->GetPlaceholder(dir.get(), "d");
  const auto f = VfsManager()->GetPlaceholder(d, "f");
  const auto missing = VfsManager()->GetPlaceholder(d, "missing");
  TVfsLocalTree::Load(dir.get());
  TVfsLocalTree::Load(VfsChild(dir.get(), "d").get());
  EXPECT_EQ(f->ConvertToEntry()->Spec(), t + "/d/f");
  EXPECT_THAT([&] { missing->ConvertToEntry(); },
              ThrowsMessage<EVtException>(StrEq("Could not find \"missing\" in \"" + t + "/d\"")));
}
