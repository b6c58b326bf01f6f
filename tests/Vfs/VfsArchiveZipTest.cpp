// Zip, tar and compressed-stream archives on archives the real tools make
// while the tests run: listings per kind, single streams, hostile archives
// copied out, the decompression caps, zip passwords and archives inside
// archives.
#include "Dv/DvJobsTestSupport.h"
#include "DvRuntimeVars.h"
#include "TestFiles.h"
#include "VfsArchiveLibarchive.h"
#include "VfsArchiveTestSupport.h"
#include "VfsArchiveWrite.h"
#include "VfsArchiveZip.h"
#include "VfsCopyJobs.h"
#include "VfsFileCache.h"
#include "VfsLocalTree.h"
#include "VfsManagerImpl.h"
#include "VfsUnixAttrs.h"
#include "VtCRC.h"
#include "VtFileAPI.h"
#include "VtFileAPIRun.h"
#include "VtStreams.h"
#include "VtTime.h"

#include <archive.h>
#include <archive_entry.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <sys/stat.h>
#include <unistd.h>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

// Answers password prompts from a list, as a dialog would, on a later
// main-thread turn; installed while it lives.

class TVfsZipArchiveTest : public TJobsTest {
protected:
  TVfsZipArchiveTest() : Kinds(VfsRegisterZipArchiveKinds(*VfsManager())) {}
  ~TVfsZipArchiveTest() override
  {
    for (auto& context : Contexts) context->WaitFor();
    Contexts.clear();
    VfsUnregisterZipArchiveKinds(*VfsManager(), Kinds);
  }

  // Runs a tool in the test folder; its output when it fails.
  void Run(const std::vector<std::string>& AArgv)
  {
    const auto [code, text] = VfsArcTestRunTool(Folder.Path(), AArgv);
    ASSERT_EQ(code, 0) << AArgv[0] << " " << (AArgv.size() > 1 ? AArgv[1] : "") << ": " << text;
  }

  IVfsEntryExRef Entry(const std::string& AName)
  {
    std::string rest;
    IVfsEntryExRef entry = Local.Get(Folder.Path() + AName, &rest);
    EXPECT_EQ(rest, "") << AName;
    return entry;
  }

  // Lists AHost: "" on success, else the job's error.
  std::string List(IVfsEntryEx* AHost)
  {
    TJobContext* context = NewContext(true);
    TJob* job = AHost->IsLoaded() ? AHost->Refresh(context, false, 0) : AHost->EnumChildren(context, false);
    context->Run();
    context->WaitFor();
    if (job->Status() == jsCancelled) return "<cancelled>";
    return job->Status() == jsSuccess ? "" : job->ErrorMessage();
  }

  static std::vector<std::string> Tree(IVfsEntryEx* AHost) { return VfsArcTestTree(AHost); }
  static IVfsEntryExRef Inner(IVfsEntryEx* AHost, const std::string& APath) { return VfsArcTestInner(AHost, APath); }

  // The content of an inner file through the manager, or "error: ...".
  std::string Read(IVfsEntryEx* AEntry)
  {
    TJobContext* context = NewContext();
    TJob* job = VfsManager()->GetReadFile(context, AEntry);
    context->Run();
    context->WaitFor();
    if (job->Status() != jsSuccess) return "error: " + job->ErrorMessage();
    const std::string text = ReadTestFile(job->GetResult().String);
    VfsManager()->ReleaseReadFile(AEntry);
    return text;
  }

  // Copies the tree of AHost into the local folder ADest as a caller
  // would: folders made first, then files, links last, each file and link
  // by a copy job. Answers the jobs' errors.
  std::vector<std::string> CopyOut(IVfsEntryEx* AHost, const std::string& ADest)
  {
    std::vector<std::pair<IVfsEntryExRef, std::string>> files;
    std::vector<std::pair<IVfsEntryExRef, std::string>> links;
    std::vector<std::pair<IVfsEntryExRef, std::string>> todo{{AHost, ADest}};
    while (!todo.empty()) {
      auto [folder, path] = todo.back();
      todo.pop_back();
      const IVfsEnumEntriesExRef children = folder->EnumChildren(false);
      IVfsEntryExRef child;
      while (children->Next(child)) {
        if (child->IsDir()) {
          EXPECT_EQ(mkdir(Folder.File(path + "/" + child->Name()).c_str(), 0755), 0);
          todo.emplace_back(child, path + "/" + child->Name());
        } else {
          (child->EntryType() == etLink ? links : files).emplace_back(child, path);
        }
      }
    }
    std::vector<std::string> errors;
    for (auto* group : {&files, &links}) {
      TJobContext* context = NewContext();
      std::vector<TJob*> jobs;
      for (const auto& [entry, path] : *group) {
        const IVfsEntryExRef dest = Entry(path);
        jobs.push_back(context->MakeJob<TVfsCopyToJob>(entry.get(), dest.get(), "", TVfsCopyToOptions()));
        jobs.back()->Run();
      }
      context->Run();
      context->WaitFor();
      for (TJob* job : jobs)
        if (job->Status() != jsSuccess) errors.push_back(job->ErrorMessage());
    }
    return errors;
  }

  // Every path below the test folder, folders with a trailing "/".
  std::vector<std::string> DiskTree(const std::string& ASub = {})
  {
    std::vector<std::string> result;
    std::vector<std::string> todo{ASub};
    while (!todo.empty()) {
      const std::string sub = todo.back();
      todo.pop_back();
      for (const std::string& name : TestFolderNames(Folder.Path() + sub)) {
        struct stat st;
        if (lstat((Folder.Path() + sub + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
          result.push_back(sub + name + "/");
          todo.push_back(sub + name + "/");
        } else {
          result.push_back(sub + name);
        }
      }
    }
    std::sort(result.begin(), result.end());
    return result;
  }

  TTestFolder Folder;
  TVfsLocalTree Local;
  std::vector<int> Kinds;
};

// The tree every listing case packs: a folder with a file and an empty
// folder, a file with mode 0640, a link to the file in the folder; every
// time 2020-09-13 12:26:40 UTC.
constexpr std::int64_t ZipTestTime = 1600000000;

void MakeZipTestSource(TVfsZipArchiveTest& ATest, const std::string& AFolder)
{
  ASSERT_EQ(mkdir(AFolder.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((AFolder + "dir").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((AFolder + "dir/empty").c_str(), 0755), 0);
  WriteTestFile(AFolder + "dir/a.txt", "alpha\n");
  WriteTestFile(AFolder + "b.bin", "bravo");
  ASSERT_EQ(chmod((AFolder + "b.bin").c_str(), 0640), 0);
  ASSERT_EQ(symlink("dir/a.txt", (AFolder + "lnk").c_str()), 0);
  (void)ATest;
}

TEST_F(TVfsZipArchiveTest, EveryKindListsNamesSizesTimesModesLinksAndEmptyFoldersAndReadsItems)
{
  MakeZipTestSource(*this, Folder.File("src/"));
  Run({"touch", "-h", "-d", "@1600000000", "src/dir/a.txt", "src/dir/empty", "src/dir", "src/b.bin", "src/lnk"});
  struct TCase {
    std::string Name;
    std::vector<std::string> Argv;  // run in the source folder
  };
  const std::string up = "../";
  const std::vector<TCase> cases = {
      {"t.zip", {"zip", "-qry", up + "t.zip", "dir", "b.bin", "lnk"}},
      {"t.tar", {"tar", "-cf", up + "t.tar", "dir", "b.bin", "lnk"}},
      {"t.tar.gz", {"tar", "-czf", up + "t.tar.gz", "dir", "b.bin", "lnk"}},
      {"t.tgz", {"tar", "-czf", up + "t.tgz", "dir", "b.bin", "lnk"}},
      {"src.tbz", {"tar", "-cjf", up + "src.tbz", "dir", "b.bin", "lnk"}},
      {"t.tar.xz", {"tar", "-cJf", up + "t.tar.xz", "dir", "b.bin", "lnk"}},
      // GNU tar's --lzma may write xz: the lzma tool writes the old format.
      {"t.tar.lzma", {"sh", "-c", "tar -cf - dir b.bin lnk | lzma -c > ../t.tar.lzma"}},
      {"t.tzst", {"tar", "--zstd", "-cf", up + "t.tzst", "dir", "b.bin", "lnk"}},
      {"t.tar.Z", {"tar", "-Zcf", up + "t.tar.Z", "dir", "b.bin", "lnk"}},
  };
  const TDateTime time = VtUTCToLocalTime(UnixTimeToVtTime(ZipTestTime));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> argv = {"sh", "-c", "cd src && exec \"$0\" \"$@\""};
    argv.insert(argv.end(), c.Argv.begin(), c.Argv.end());
    Run(argv);
    const IVfsEntryExRef host = Entry(c.Name);
    ASSERT_TRUE(host && host->Resource());
    ASSERT_EQ(List(host.get()), "");
    EXPECT_THAT(Tree(host.get()), ElementsAre("b.bin", "dir/", "dir/a.txt", "dir/empty/", "lnk"));
    const IVfsEntryExRef a = Inner(host.get(), "dir/a.txt");
    const IVfsEntryExRef b = Inner(host.get(), "b.bin");
    const IVfsEntryExRef lnk = Inner(host.get(), "lnk");
    ASSERT_TRUE(a && b && lnk);
    EXPECT_EQ(a->Size(), 6);
    EXPECT_EQ(b->Size(), 5);
    EXPECT_NEAR(b->LastModified(), time, 1.0 / 86400);
    EXPECT_NEAR(Inner(host.get(), "dir/empty")->LastModified(), time, 1.0 / 86400);
    EXPECT_EQ(b->UnixMode(), 0100640);
    EXPECT_EQ(Inner(host.get(), "dir")->UnixMode() & 0170000, 0040000);
    EXPECT_EQ(lnk->EntryType(), etLink);
    EXPECT_EQ(lnk->LinkPath(), "dir/a.txt");
    EXPECT_FALSE(lnk->IsLinkBroken());
    EXPECT_EQ(Read(a.get()), "alpha\n");
    EXPECT_EQ(Read(b.get()), "bravo");
    ASSERT_TRUE(lnk->LinkTarget());
    EXPECT_EQ(lnk->LinkTarget()->Size(), 6);
    EXPECT_EQ(Read(lnk->LinkTarget().get()), "alpha\n");
  }
}

TEST_F(TVfsZipArchiveTest, TarItemsTakeTheirOwnerAndGroupFromStoredNamesElseFromStoredNumbers)
{
  WriteTestFile(Folder.File("n.txt"), "n");
  struct TCase {
    std::string Options;  // GNU tar's
    std::string Owner;    // as UnixOwnerToStr shows the entry's owner
    std::string Group;
  };
  const std::vector<TCase> cases = {
      // A name the user database knows wins over the stored number.
      {"--owner=root:4242 --group=root:4343", "root", "root"},
      // An unknown name keeps its name (a synthetic id), not the number.
      {"--owner=vfsnosuchowner:4242 --group=vfsnosuchgroup:4343", "vfsnosuchowner", "vfsnosuchgroup"},
      // Without names the stored numbers stand.
      {"--numeric-owner --owner=4242 --group=4343", "4242", "4343"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(c.Options);
    const std::string name = "o" + std::to_string(i) + ".tar";
    Run({"sh", "-c", "tar -cf " + name + " " + c.Options + " n.txt"});
    const IVfsEntryExRef host = Entry(name);
    ASSERT_EQ(List(host.get()), "");
    const IVfsEntryExRef item = Inner(host.get(), "n.txt");
    ASSERT_TRUE(item);
    EXPECT_EQ(UnixOwnerToStr(item->UnixOwner()), c.Owner);
    EXPECT_EQ(UnixGroupToStr(item->UnixGroup()), c.Group);
  }
  EXPECT_EQ(Inner(Entry("o0.tar").get(), "n.txt")->UnixOwner(), 0u);
  EXPECT_EQ(Inner(Entry("o2.tar").get(), "n.txt")->UnixOwner(), 4242u);
}

// What libarchive's seekable zip reader reports of each item, in its order.
static std::vector<TVfsZipCdItem> VfsZipLibarchiveItems(const std::string& AFileName)
{
  std::vector<TVfsZipCdItem> result;
  TVfsLaReader reader(
      AFileName, [](archive* A) { archive_read_support_format_zip_seekable(A); }, "test", "zip");
  while (archive_entry* e = reader.Next()) {
    TVfsZipCdItem item;
    item.Name = VfsLaPathName(e);
    item.Size = archive_entry_size(e);
    item.MTime = archive_entry_mtime(e);
    item.Mode = archive_entry_mode(e);
    item.Uid = static_cast<std::uint32_t>(archive_entry_uid(e));
    item.Gid = static_cast<std::uint32_t>(archive_entry_gid(e));
    item.Encrypted = archive_entry_is_encrypted(e);
    result.push_back(item);
  }
  return result;
}

TEST_F(TVfsZipArchiveTest, TheCentralDirectoryListsWhatLibarchiveListsOrLeavesTheArchiveToIt)
{
  ASSERT_EQ(mkdir(Folder.File("c").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Folder.File("c/dir").c_str(), 0750), 0);
  WriteTestFile(Folder.File("c/dir/a.txt"), "alpha\n");
  WriteTestFile(Folder.File("c/b.bin"), std::string(70000, 'b'));
  WriteTestFile(Folder.File("c/empty"), "");
  ASSERT_EQ(chmod(Folder.File("c/b.bin").c_str(), 0640), 0);
  ASSERT_EQ(chmod(Folder.File("c/empty").c_str(), 0444), 0);
  Run({"touch", "-d", "2019-07-01 10:20:30", Folder.File("c/dir/a.txt"), Folder.File("c/b.bin")});
  struct TCase {
    std::string Name;
    std::string Command;  // run in c/
    bool Direct;          // read from the directory, else left to libarchive
  };
  const std::vector<TCase> cases = {
      {"plain.zip", "zip -qr ../plain.zip dir b.bin empty", true},
      // No extra fields: times are DOS local times.
      {"nox.zip", "zip -qrX ../nox.zip dir b.bin empty", true},
      {"p7.zip", "7z a -bd -bso0 -tzip ../p7.zip dir b.bin empty", true},
      // Made as on DOS (-k): DOS attributes only.
      {"dos.zip", "zip -qrk ../dos.zip dir b.bin", true},
      {"dosro.zip", "zip -qk ../dosro.zip empty", false},
      {"trad.zip", "zip -qr -P pw ../trad.zip dir b.bin", true},
      {"aes.zip", "7z a -bd -bso0 -tzip -mem=AES256 -ppw ../aes.zip dir b.bin", true},
      // Data descriptors after the data, written to a pipe.
      {"stream.zip", "zip -q -r - dir b.bin | cat > ../stream.zip", true},
      {"z64.zip", "zip -qr -fz ../z64.zip dir b.bin", true},
      {"link.zip", "ln -s b.bin lnk && zip -qry ../link.zip b.bin lnk && rm lnk", false},
      {"sfx.zip", "zip -q ../in.zip b.bin && printf 'prefix' | cat - ../in.zip > ../sfx.zip", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Run({"sh", "-c", "cd c && " + c.Command});
    std::vector<TVfsZipCdItem> direct;
    ASSERT_EQ(VfsZipReadCentralDirectory(Folder.File(c.Name), direct), c.Direct);
    if (!c.Direct) continue;
    // The writer's facts agree with its own scan of the directory.
    const TVfsZipFacts facts = VfsZipFactsOf(Folder.File(c.Name));
    const TVfsZipFacts fromItems = VfsZipFactsOfDirectory(direct);
    EXPECT_EQ(fromItems.Entries, facts.Entries);
    EXPECT_EQ(fromItems.UnixAttrs, facts.UnixAttrs);
    EXPECT_EQ(fromItems.Encryption, facts.Encryption);
    for (const TVfsZipCdItem& item : direct) EXPECT_EQ(item.DosAttr, facts.DosAttrs.at(item.Name)) << item.Name;
    const std::vector<TVfsZipCdItem> expected = VfsZipLibarchiveItems(Folder.File(c.Name));
    ASSERT_EQ(direct.size(), expected.size());
    for (std::size_t i = 0; i < direct.size(); ++i) {
      SCOPED_TRACE(expected[i].Name);
      EXPECT_EQ(direct[i].Name, expected[i].Name);
      EXPECT_EQ(direct[i].Size, expected[i].Size);
      EXPECT_EQ(direct[i].MTime, expected[i].MTime);
      EXPECT_EQ(direct[i].Mode, expected[i].Mode) << std::oct << direct[i].Mode << " " << expected[i].Mode;
      EXPECT_EQ(direct[i].Uid, expected[i].Uid);
      EXPECT_EQ(direct[i].Gid, expected[i].Gid);
      EXPECT_EQ(direct[i].Encrypted, expected[i].Encrypted);
    }
  }
  std::vector<TVfsZipCdItem> none;
  WriteTestFile(Folder.File("not.zip"), "PK\x05\x06 but no zip");
  EXPECT_FALSE(VfsZipReadCentralDirectory(Folder.File("not.zip"), none));
  EXPECT_FALSE(VfsZipReadCentralDirectory(Folder.File("missing.zip"), none));
}

TEST_F(TVfsZipArchiveTest, ASingleStreamListsOneFileNamedAfterTheArchiveAndLearnsItsSizeWhenRead)
{
  struct TCase {
    std::string Name;
    std::string Command;  // makes Name from notes.txt
    std::string Item;
  };
  const std::vector<TCase> cases = {
      {"notes.txt.gz", "gzip -c notes.txt > notes.txt.gz", "notes.txt"},
      {"notes.txt.bz2", "bzip2 -c notes.txt > notes.txt.bz2", "notes.txt"},
      {"notes.txt.xz", "xz -c notes.txt > notes.txt.xz", "notes.txt"},
      {"notes.txt.lzma", "lzma -c notes.txt > notes.txt.lzma", "notes.txt"},
      {"notes.txt.zst", "zstd -q -c notes.txt > notes.txt.zst", "notes.txt"},
      {"notes.txt.Z", "compress -c notes.txt > notes.txt.Z", "notes.txt"},
      // A ".bz" names a stream; one whose name says tar lists the tar.
      {"src.tbz.bz", "bzip2 -c notes.txt > src.tbz.bz", "src.tbz"},
  };
  WriteTestFile(Folder.File("notes.txt"), "hello notes\n");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Run({"sh", "-c", c.Command});
    const IVfsEntryExRef host = Entry(c.Name);
    ASSERT_TRUE(host && host->Resource());
    ASSERT_EQ(List(host.get()), "");
    EXPECT_THAT(Tree(host.get()), ElementsAre(c.Item));
    const IVfsEntryExRef item = Inner(host.get(), c.Item);
    ASSERT_TRUE(item);
    EXPECT_EQ(Read(item.get()), "hello notes\n");
    EXPECT_EQ(item->Size(), 12);
  }
  EXPECT_EQ(VfsZipStreamItemName("src.tbz"), "src.tar");
  EXPECT_EQ(VfsZipStreamItemName("a.TGZ"), "a.tar");

  // A file that is not compressed is no stream of the kind.
  WriteTestFile(Folder.File("plain.gz"), "not gzip\n");
  const IVfsEntryExRef plain = Entry("plain.gz");
  EXPECT_THAT(List(plain.get()), HasSubstr("does not appear to be a valid gzip archive"));
}

TEST_F(TVfsZipArchiveTest, AHostileTarCopiedOutWritesNothingOutsideTheTargetAndNoSetIdBit)
{
  // Made by GNU tar: -P keeps "../" and "/" names, --transform renames
  // members (and hard link targets), --delete drops the hard link's file.
  ASSERT_EQ(mkdir(Folder.File("h").c_str(), 0755), 0);
  for (const char* name : {"x", "y", "z", "pw", "p"}) WriteTestFile(Folder.File(std::string("h/") + name), name);
  WriteTestFile(Folder.File("h/s"), "setuid");
  ASSERT_EQ(chmod(Folder.File("h/s").c_str(), 04755), 0);
  ASSERT_EQ(symlink("../../etc", Folder.File("h/l").c_str()), 0);
  ASSERT_EQ(link(Folder.File("h/p").c_str(), Folder.File("h/hp").c_str()), 0);
  Run({"sh", "-c",
       "cd h && tar -cPf ../hostile.tar --transform='s,^x$,../../x,;s,^y$,/etc/x,;s,^z$,a/../../b,;"
       "s,^pw$,l/passwd,;s,^p$,/etc/passwd,' x y z l pw p hp s && tar --delete -Pf ../hostile.tar /etc/passwd"});
  const IVfsEntryExRef host = Entry("hostile.tar");
  ASSERT_EQ(List(host.get()), "");
  EXPECT_THAT(Tree(host.get()), ElementsAre("b", "etc/", "etc/x", "l/", "l/passwd", "s", "x"));
  EXPECT_EQ(Inner(host.get(), "x")->ExAttr().GetStringAttr(VfsStoredPathAttr()), "../../x");
  // The hard link to a file the archive does not hold is left out, said in the log.
  EXPECT_FALSE(Inner(host.get(), "hp"));
  EXPECT_THAT(LogTexts(), testing::Contains(HasSubstr("hp is a hard link to /etc/passwd")));
  EXPECT_EQ(Inner(host.get(), "s")->UnixMode() & 07777, 04755);

  ASSERT_EQ(mkdir(Folder.File("out").c_str(), 0755), 0);
  const std::vector<std::string> before = DiskTree();
  const std::vector<std::string> errors = CopyOut(host.get(), "out");
  std::vector<std::string> outside;
  for (const std::string& path : DiskTree())
    if (!path.starts_with("out/") && std::find(before.begin(), before.end(), path) == before.end())
      outside.push_back(path);
  EXPECT_THAT(outside, ElementsAre());
  EXPECT_NE(access("/etc/x", F_OK), 0);
  EXPECT_EQ(ReadTestFile(Folder.File("out/x")), "x");
  EXPECT_EQ(ReadTestFile(Folder.File("out/etc/x")), "y");
  EXPECT_EQ(ReadTestFile(Folder.File("out/b")), "z");
  EXPECT_EQ(ReadTestFile(Folder.File("out/l/passwd")), "pw");
  struct stat st;
  ASSERT_EQ(lstat(Folder.File("out/s").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755);
  EXPECT_EQ(ReadTestFile(Folder.File("out/s")), "setuid");
  EXPECT_NE(lstat(Folder.File("out/hp").c_str(), &st), 0);
  for (const std::string& error : errors) ADD_FAILURE() << error;
}

TEST_F(TVfsZipArchiveTest, AZipOfAGibibyteOfZerosFailsPastTheItemCapAndLeavesNoFile)
{
  Run({"sh", "-c", "truncate -s 1G zeros && zip -q1 bomb.zip zeros && rm zeros"});
  const IVfsEntryExRef host = Entry("bomb.zip");
  ASSERT_EQ(List(host.get()), "");
  const IVfsEntryExRef zeros = Inner(host.get(), "zeros");
  ASSERT_TRUE(zeros);
  EXPECT_EQ(zeros->Size(), std::int64_t(1) << 30);
  const std::int64_t oldCap = VfsArchiveMaxItemBytes.exchange(8 << 20);
  ASSERT_EQ(mkdir(Folder.File("out").c_str(), 0755), 0);
  const std::vector<std::string> errors = CopyOut(host.get(), "out");
  VfsArchiveMaxItemBytes = oldCap;
  EXPECT_THAT(errors, ElementsAre(HasSubstr("unpacks to more than 8388608 bytes")));
  EXPECT_THAT(TestFolderNames(Folder.File("out")), ElementsAre());
}

TEST_F(TVfsZipArchiveTest, ZippedZerosPastTheRatioFloorFailOnTheRatioCapAndLeaveNoFile)
{
  // Deflated zeros unpack about 1030 times larger than they are stored.
  Run({"sh", "-c", "truncate -s 200M zeros && zip -q bomb.zip zeros && rm zeros"});
  const IVfsEntryExRef host = Entry("bomb.zip");
  ASSERT_EQ(List(host.get()), "");
  const IVfsEntryExRef zeros = Inner(host.get(), "zeros");
  ASSERT_TRUE(zeros);
  // The item and batch caps lie far above the item: only the ratio stops it.
  TVfsArcCapOverride<std::int64_t> item(VfsArchiveMaxItemBytes, std::int64_t(1) << 32);
  TVfsArcCapOverride<std::int64_t> batch(VfsArchiveMaxCommitBytes, std::int64_t(1) << 32);
  TVfsArcCapOverride<std::int32_t> ratio(VfsArchiveMaxRatio, 1000);
  TVfsArcCapOverride<std::int64_t> floor(VfsArchiveRatioFloor, 4 << 20);
  ASSERT_EQ(mkdir(Folder.File("out").c_str(), 0755), 0);
  EXPECT_THAT(CopyOut(host.get(), "out"), ElementsAre(HasSubstr("unpacks more than 1000 times larger")));
  EXPECT_THAT(TestFolderNames(Folder.File("out")), ElementsAre());
  // Only the start of what came out: a read that got through would be 200 MiB.
  EXPECT_THAT(Read(zeros.get()).substr(0, 300), HasSubstr("times larger"));
}

TEST_F(TVfsZipArchiveTest, AnEncryptedZipAsksOncePerArchiveAgainAfterAWrongPasswordAndFailsWithoutAPrompt)
{
  WriteTestFile(Folder.File("one.txt"), "first\n");
  WriteTestFile(Folder.File("two.txt"), "second\n");
  struct TCase {
    std::string Name;
    std::vector<std::string> Argv;
  };
  const std::vector<TCase> cases = {
      {"trad.zip", {"zip", "-q", "-P", "s3cret", "trad.zip", "one.txt", "two.txt"}},
      {"aes.zip", {"7z", "a", "-bd", "-bso0", "-tzip", "-mem=AES256", "-ps3cret", "aes.zip", "one.txt", "two.txt"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Run(c.Argv);
    const IVfsEntryExRef host = Entry(c.Name);
    ASSERT_EQ(List(host.get()), "");
    const IVfsEntryExRef one = Inner(host.get(), "one.txt");
    const IVfsEntryExRef two = Inner(host.get(), "two.txt");
    ASSERT_TRUE(one && two);
    EXPECT_TRUE(one->IsEncrypted());
    // No prompt installed: the read fails saying why.
    EXPECT_THAT(Read(one.get()), HasSubstr("Password required for"));
    {
      TVfsArcPromptScript prompt;
      prompt.Answers = {{"wrong", true}, {"s3cret", true}};
      EXPECT_EQ(Read(one.get()), "first\n");
      EXPECT_EQ(Read(two.get()), "second\n");
      EXPECT_THAT(prompt.Initials, ElementsAre("", "wrong"));
    }
    {
      TVfsArcPromptScript prompt;
      EXPECT_EQ(Read(two.get()), "second\n");  // remembered for the archive
      EXPECT_THAT(prompt.Initials, ElementsAre());
    }
  }
}

// Traditional encryption checks a password against one byte of its header:
// a wrong one passes that check in one archive of 256 and then fails the
// item's CRC. It is asked again as any wrong password is (such an archive is
// made until unzip finds one).
TEST_F(TVfsZipArchiveTest, AWrongPasswordThatPassesTheTraditionalCheckIsAskedAgain)
{
  WriteTestFile(Folder.File("one.txt"), "first\n");
  bool made = false;
  for (int i = 0; i < 4000 && !made; ++i) {
    Run({"sh", "-c", "rm -f trad.zip && zip -q -P s3cret trad.zip one.txt"});
    made = VfsArcTestRunTool(Folder.Path(), {"unzip", "-P", "wrong", "-t", "trad.zip"}).second.find("bad CRC") !=
           std::string::npos;
  }
  ASSERT_TRUE(made);
  const IVfsEntryExRef host = Entry("trad.zip");
  ASSERT_EQ(List(host.get()), "");
  const IVfsEntryExRef one = Inner(host.get(), "one.txt");
  ASSERT_TRUE(one);
  TVfsArcPromptScript prompt;
  prompt.Answers = {{"wrong", true}, {"s3cret", true}};
  EXPECT_EQ(Read(one.get()), "first\n");
  EXPECT_THAT(prompt.Initials, ElementsAre("", "wrong"));
}

TEST_F(TVfsZipArchiveTest, AZipInsideATarGzIsListedAndReadThroughBothArchives)
{
  WriteTestFile(Folder.File("inner.txt"), "nested\n");
  Run({"sh", "-c", "zip -q inner.zip inner.txt && mkdir pack && mv inner.zip pack/ && tar -czf outer.tar.gz pack"});
  const IVfsEntryExRef outer = Entry("outer.tar.gz");
  ASSERT_EQ(List(outer.get()), "");
  const IVfsEntryExRef zip = Inner(outer.get(), "pack/inner.zip");
  ASSERT_TRUE(zip && zip->Resource());
  ASSERT_EQ(List(zip.get()), "");
  EXPECT_THAT(Tree(zip.get()), ElementsAre("inner.txt"));
  EXPECT_EQ(Read(Inner(zip.get(), "inner.txt").get()), "nested\n");
}

TEST_F(TVfsZipArchiveTest, AZipMemberStoredWithBackslashesIsListedWithFoldersAndReadByItsStoredName)
{
  // python3's zipfile stores a name as given. With a Unix file type the
  // central directory is read directly; without one libarchive reads it.
  struct TCase {
    std::string Name;
    std::string Attr;  // the external attributes python writes
  };
  const std::vector<TCase> cases = {{"typed.zip", "0o100644 << 16"}, {"untyped.zip", "0o644 << 16"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Run({"python3", "-c",
         "import zipfile\n"
         "with zipfile.ZipFile('" + c.Name + "', 'w') as z:\n"
         "  for n, t in (('a\\\\b.txt', 'back\\n'), ('c.txt', 'c\\n')):\n"
         "    i = zipfile.ZipInfo(n, (2020, 1, 2, 3, 4, 6))\n"
         "    i.external_attr = " + c.Attr + "\n"
         "    z.writestr(i, t)\n"});
    const IVfsEntryExRef host = Entry(c.Name);
    ASSERT_EQ(List(host.get()), "");
    EXPECT_THAT(Tree(host.get()), ElementsAre("a/", "a/b.txt", "c.txt"));
    const IVfsEntryExRef b = Inner(host.get(), "a/b.txt");
    ASSERT_TRUE(b);
    EXPECT_EQ(Read(b.get()), "back\n");
    EXPECT_EQ(Read(Inner(host.get(), "c.txt").get()), "c\n");
  }
}

TEST_F(TVfsZipArchiveTest, AZipRebuiltOutsideWithAMemberOfTheSameSizeAndTimeServesTheNewMember)
{
  // zip -X stores the member's DOS time alone: both builds list m.txt with
  // the same size and time, only the archive file's own time differs.
  ASSERT_EQ(mkdir(Folder.File("src").c_str(), 0755), 0);
  WriteTestFile(Folder.File("src/a.txt"), "a\n");
  const auto build = [&](const std::string& AText, const std::string& AZipTime, const std::string& AFirst = {}) {
    WriteTestFile(Folder.File("src/m.txt"), AText);
    Run({"sh", "-c",
         "cd src && touch -d @1600000000 m.txt && rm -f ../r.zip && zip -qX ../r.zip " + AFirst + " m.txt && touch -d @" +
             AZipTime + " ../r.zip"});
  };
  build("old member\n", "1600000100");
  const std::string spec = Folder.File("r.zip/m.txt");
  const auto resolve = [&] {
    TJobContext* context = NewContext();
    TVfsGetEntryJob* job = VfsManager()->GetEntry(context, spec);
    context->Run();
    context->WaitFor();
    return job->Entry();
  };
  const IVfsEntryExRef first = resolve();
  ASSERT_TRUE(first);
  EXPECT_EQ(Read(first.get()), "old member\n");
  std::uint32_t oldCrc = 0;
  EXPECT_EQ(first->GetCRC32(oldCrc), gaValid);
  EXPECT_EQ(oldCrc, CRC32Bit("old member\n"));
  EXPECT_TRUE(VfsManager()->FileCache().IsCached(first.get()));
  build("new member\n", "1600000200");
  // A fresh resolution of the same spec.
  const IVfsEntryExRef second = resolve();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Size(), first->Size());
  // No sum of the old member is offered for the new one.
  std::uint32_t crc = 0;
  if (second->GetCRC32(crc) == gaValid) {
    EXPECT_EQ(crc, CRC32Bit("new member\n"));
  }
  EXPECT_EQ(Read(second.get()), "new member\n");
  // Through a tree of the folder listed again, and the archive with it.
  ASSERT_EQ(List(Entry("").get()), "");
  const IVfsEntryExRef host = Entry("r.zip");
  ASSERT_EQ(List(host.get()), "");
  const IVfsEntryExRef member = Inner(host.get(), "m.txt");
  EXPECT_EQ(Read(member.get()), "new member\n");
  build("3rd member\n", "1600000300");
  ASSERT_EQ(List(Entry("").get()), "");
  ASSERT_EQ(List(host.get()), "");
  EXPECT_EQ(Read(member.get()), "3rd member\n");
  // Rebuilt with another member before it: read from where it lies now,
  // before the archive is listed again.
  build("4th member\n", "1600000400", "a.txt");
  ASSERT_EQ(List(Entry("").get()), "");
  EXPECT_EQ(Read(member.get()), "4th member\n");
  // Rebuilt in another order into a file of the same size and time: a
  // member never read is read from where it lies now.
  const IVfsEntryExRef a = Inner(host.get(), "a.txt");
  ASSERT_TRUE(a);
  Run({"sh", "-c", "cd src && rm ../r.zip && zip -qX ../r.zip m.txt a.txt && touch -d @1600000400 ../r.zip"});
  ASSERT_EQ(List(Entry("").get()), "");
  EXPECT_EQ(Read(a.get()), "a\n");
}

// A member reached through a folder never listed, the archive rebuilt
// outside with a new time (the member keeps its size and time), then the
// folder listed for the first time: the listing raises the archive's change,
// and the stream, the local copy and a fresh resolution give the new member.
TEST_F(TVfsZipArchiveTest, AZipRebuiltBeforeItsFolderIsFirstListedServesTheNewMember)
{
  ASSERT_EQ(mkdir(Folder.File("src").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Folder.File("D").c_str(), 0755), 0);
  const auto build = [&](const std::string& AText, const std::string& AZipTime) {
    WriteTestFile(Folder.File("src/v.txt"), AText);
    Run({"sh", "-c",
         "cd src && touch -d @1600000000 v.txt && rm -f ../D/r.zip && zip -qX ../D/r.zip v.txt && touch -d @" +
             AZipTime + " ../D/r.zip"});
  };
  const auto resolve = [&](const std::string& ASpec) {
    TJobContext* context = NewContext();
    TVfsGetEntryJob* job = VfsManager()->GetEntry(context, ASpec);
    context->Run();
    context->WaitFor();
    return job->Entry();
  };
  const auto stream = [&](IVfsEntryEx* AEntry) {
    TJobContext* context = NewContext();
    auto* job = context->MakeJob<TVfsGetStreamJob>(AEntry);
    job->Run();
    context->Run();
    context->WaitFor();
    if (job->Status() != jsSuccess) return "error: " + job->ErrorMessage();
    const std::shared_ptr<TStream> content = job->TakeStream();
    std::string text(static_cast<std::size_t>(content->Size()), '\0');
    content->SetPosition(0);
    content->ReadBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    return text;
  };
  build("old member\n", "1600000100");
  const std::string spec = Folder.File("D/r.zip/v.txt");
  const IVfsEntryExRef member = resolve(spec);
  ASSERT_TRUE(member);
  EXPECT_EQ(Read(member.get()), "old member\n");
  build("new member\n", "1600000200");

  const IVfsEntryExRef folder = resolve(Folder.File("D"));
  ASSERT_TRUE(folder);
  ASSERT_FALSE(folder->IsLoaded());
  TJobContext* context = NewContext(true);
  TJob* listing = folder->EnumChildren(context, false);
  context->Run();
  context->WaitFor();
  ASSERT_EQ(listing->Status(), jsSuccess) << listing->ErrorMessage();

  const IVfsEntryExRef fresh = resolve(spec);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(stream(member.get()), "new member\n");
  EXPECT_EQ(stream(fresh.get()), "new member\n");
  EXPECT_EQ(Read(fresh.get()), "new member\n");
}

TEST_F(TVfsZipArchiveTest, ZipAndGzipMembersOfferTheCrcTheirArchiveKeepsWithoutBeingRead)
{
  const std::string text = "summed content\n";
  WriteTestFile(Folder.File("s.txt"), text);
  const std::uint32_t expected = CRC32Bit(text);
  struct TCase {
    std::string Name;
    std::string Command;
    std::string Item;
    bool Offered;  // the listing offers the sum
  };
  const std::vector<TCase> cases = {
      {"d.zip", "zip -q d.zip s.txt", "s.txt", true},
      // A link: libarchive lists the zip, the sum comes from its directory.
      {"l.zip", "ln -s s.txt l && zip -qy l.zip s.txt l && rm l", "s.txt", true},
      // AES keeps no sum.
      {"aes.zip", "7z a -bd -bso0 -tzip -mem=AES256 -ppw aes.zip s.txt", "s.txt", false},
      {"s.txt.gz", "gzip -c s.txt > s.txt.gz", "s.txt", true},
      {"t.tar", "tar -cf t.tar s.txt", "s.txt", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Run({"sh", "-c", c.Command});
    const IVfsEntryExRef host = Entry(c.Name);
    ASSERT_EQ(List(host.get()), "");
    const IVfsEntryExRef item = Inner(host.get(), c.Item);
    ASSERT_TRUE(item);
    std::uint32_t crc = 0;
    EXPECT_EQ(item->GetCRC32(crc), c.Offered ? gaValid : gaNotAvailable);
    if (c.Offered) {
      EXPECT_EQ(crc, expected);
    }
    EXPECT_FALSE(VfsManager()->FileCache().IsCached(item.get()));
  }
  // Two gzip members: the trailer sums only the last, the read sums all.
  WriteTestFile(Folder.File("a.txt"), "first\n");
  Run({"sh", "-c", "gzip -c a.txt > two.txt.gz && gzip -c s.txt >> two.txt.gz"});
  const IVfsEntryExRef twoHost = Entry("two.txt.gz");
  ASSERT_EQ(List(twoHost.get()), "");
  const IVfsEntryExRef two = Inner(twoHost.get(), "two.txt");
  ASSERT_TRUE(two);
  EXPECT_EQ(Read(two.get()), "first\n" + text);
  std::uint32_t crc = 0;
  EXPECT_EQ(two->GetCRC32(crc), gaValid);
  EXPECT_EQ(crc, CRC32Bit("first\n" + text));
}
