// Writing zip, tar and compressed-stream archives through the write jobs, on
// archives the real tools make while the tests run; every result is checked
// by the tool that makes the kind and by listing it again.
#include "Dv/DvJobsTestSupport.h"
#include "DvRuntimeVars.h"
#include "TestFiles.h"
#include "VfsArchive7z.h"
#include "VfsArchiveTestSupport.h"
#include "VfsArchiveWrite.h"
#include "VfsArchiveZip.h"
#include "VfsCopyJobs.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"
#include "VfsTestStreamResource.h"
#include "VfsWriteJobs.h"
#include "VtFileAPI.h"
#include "VtFileAPIRun.h"
#include "VtStreams.h"
#include "VtTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <archive.h>

#include <ctime>
#include <functional>
#include <sys/stat.h>

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Sets up the archive kinds, runs write jobs on small archives and returns their failures as text,
// so that a test compares with "" for success. A typical test packs files with a tool, lists the
// archive, takes inner entries from that listing, hands them to jobs and runs these through Batch
// or One. The outcome is then seen from up to three sides: the entry tree the jobs worked on, a
// tree under a new root that reads the disk again, and the output of an outside tool. Sources must
// stay on the disk until the batch has been written. The last tests also call the rewrite and the
// name function directly.
class TVfsArchiveWriteTest : public TVfsArchiveTestBase {
protected:
  // The base class is built first, so its local root exists before the kinds are registered. The
  // members then follow their declaration order: zip kinds first, libarchive kinds second, which
  // the destructor undoes backwards.
  TVfsArchiveWriteTest() : Kinds(VfsRegisterZipArchiveKinds(*VfsManager())), SevenZipKinds(VfsRegisterLibarchiveKinds())
  {
  }
  // The base destructor waits for the contexts too, but it runs after this body. The wait is
  // needed here as well, or a job could still be running while its archive kind is removed.
  ~TVfsArchiveWriteTest() override
  {
    for (auto& context : Contexts) context->WaitFor();
    // The group registered last goes first, and its indexes from the highest down. With indexes 4,
    // 5 and 6, removing 4 first would move the others to 4 and 5, and the stored 5 and 6 would
    // then name the wrong kinds.
    for (auto it = SevenZipKinds.rbegin(); it != SevenZipKinds.rend(); ++it)
      VfsManager()->UnregisterArchiveResource(*it);
    // The kinds are gone before the roots: the base destructor finalizes those after this body, so
    // entries and resources of archives can outlive the registration of their kind.
    VfsUnregisterZipArchiveKinds(*VfsManager(), Kinds);
  }

  // Runs a tool in the test folder: its exit code and output.
  std::pair<int, std::string> Tool(const std::vector<std::string>& AArgv) { return RunTool(AArgv); }
  // A failing tool marks the test as failed but doesn't stop it, and the text is returned all the
  // same. That text mixes standard output and standard error, so commands compared for exact
  // output may have to drop the error stream themselves.
  std::string ToolOk(const std::vector<std::string>& AArgv)
  {
    // This is the Tool of this class, which hides the base class's function of the same name that
    // returns nothing. RunTool turns raising off, so a non-zero exit code arrives here as a value.
    const auto [code, text] = Tool(AArgv);
    EXPECT_EQ(code, 0) << AArgv[0] << ": " << text;
    return text;
  }

  // Runs the jobs AMake makes in one context (one batch on the archive's
  // connection): "" when all succeeded, else their errors.
  std::string Batch(const std::function<std::vector<TJob*>(TJobContext*)>& AMake)
  {
    TJobContext* context = NewContext();
    // AMake returns before the jobs are told to run, so the Inner lookups in it see the tree as it
    // was before the batch. An item made by one job can't be looked up for a later job of the same
    // batch.
    const std::vector<TJob*> jobs = AMake(context);
    for (TJob* job : jobs) job->Run();
    context->Run();
    context->WaitFor();
    // Each failed job adds its message and a ";", so a single failure "X" comes back as "X;" and a
    // cancelled job as "<cancelled>;". Tests therefore look for a part of the message instead of
    // comparing the whole text.
    std::string errors;
    for (TJob* job : jobs)
      if (job->Status() != jsSuccess)
        errors += (job->Status() == jsCancelled ? std::string("<cancelled>") : job->ErrorMessage()) + ";";
    return errors;
  }
  // Wraps the one job into a batch of one, so its error carries the trailing ";" too. Capturing
  // AMake by reference is fine because Batch calls it before it returns.
  std::string One(const std::function<TJob*(TJobContext*)>& AMake)
  {
    return Batch([&](TJobContext* C) { return std::vector<TJob*>{AMake(C)}; });
  }

  // A fresh entry tree over the disk lists the archive as written.
  std::vector<std::string> FreshTree(const std::string& AName)
  {
    // The reference that NewLocalRoot returns ends with this statement, but Roots holds the root
    // until the fixture is destroyed. Each call therefore adds one more root, and nothing cached
    // under an earlier root can hide what is on the disk.
    const IVfsEntryExRef host = LocalEntry(AName, NewLocalRoot().get());
    EXPECT_EQ(List(host.get()), "");
    return Tree(host.get());
  }

  // Answers the full path, which the put jobs take. A second call with the same name overwrites
  // the file, so loops either add the case's name or write the same text again.
  std::string Source(const std::string& AName, const std::string& AText)
  {
    WriteTestFile(Folder.File(AName), AText);
    return Folder.File(AName);
  }

  // Indexes at the manager, in order of registration. This member must stay declared before
  // SevenZipKinds, as that order decides which group is registered first.
  std::vector<int> Kinds;
  std::vector<int> SevenZipKinds;
};

// 2022-01-02 03:04:05 UTC.
constexpr std::int64_t ArcWriteTestTime = 1641092645;

// Two batches run on each kind, because the second needs what the first one made: it renames
// new.txt and moves a folder into made/.
TEST_F(TVfsArchiveWriteTest, EveryWritableKindTakesEachChangeAndItsToolReadsTheResult)
{
  // mkdir makes one level at a time, so the parents come first. dir/ holds both a file and a
  // subfolder, which lets one test delete inside a folder and later move it with contents left in
  // it.
  ASSERT_EQ(::mkdir(Folder.File("src").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(Folder.File("src/dir").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(Folder.File("src/dir/sub").c_str(), 0755), 0);
  WriteTestFile(Folder.File("src/dir/a.txt"), "alpha\n");
  WriteTestFile(Folder.File("src/dir/sub/c.txt"), "charlie\n");
  WriteTestFile(Folder.File("src/b.txt"), "bravo\n");
  struct TCase {
    std::string Name;
    std::string Make;                  // shell command run in src/
    std::vector<std::string> Check;    // the tool's own test of the archive
    std::vector<std::string> Listing;  // a verbose listing: names and modes
  };
  // Make runs inside src/, hence the "../" before the archive names, while Check and Listing run
  // in the test folder itself. For the compressed tars, Check tests the compression layer and
  // Listing then has tar read what is inside.
  const std::vector<TCase> cases = {
      {"t.tar", "tar -cf ../t.tar dir b.txt", {"tar", "-tf", "t.tar"}, {"tar", "-tvf", "t.tar"}},
      {"t.tgz", "tar -czf ../t.tgz dir b.txt", {"gzip", "-t", "t.tgz"}, {"tar", "-tvzf", "t.tgz"}},
      {"t.tbz2", "tar -cjf ../t.tbz2 dir b.txt", {"bzip2", "-t", "t.tbz2"}, {"tar", "-tvjf", "t.tbz2"}},
      {"t.txz", "tar -cJf ../t.txz dir b.txt", {"xz", "-t", "t.txz"}, {"tar", "-tvJf", "t.txz"}},
      {"t.tzst", "tar --zstd -cf ../t.tzst dir b.txt", {"zstd", "-tq", "t.tzst"}, {"tar", "--zstd", "-tvf", "t.tzst"}},
      {"t.zip", "zip -qr ../t.zip dir b.txt", {"unzip", "-tq", "t.zip"}, {"unzip", "-Z", "t.zip"}},
  };
  // The entries carry local times, so the UTC seconds are converted before they are handed to the
  // job and compared later.
  const TDateTime time = VtUTCToLocalTime(UnixTimeToVtTime(ArcWriteTestTime));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ToolOk({"sh", "-c", "cd src && " + c.Make});
    const IVfsEntryExRef host = LocalEntry(c.Name);
    ASSERT_EQ(List(host.get()), "");
    const std::string added = Source("added-" + c.Name, "new file\n");
    const std::string replaced = Source("replaced-" + c.Name, "bravo two\n");
    // A put, a replacement, a read of the replaced file in the same batch,
    // a new folder and a deletion.
    const IVfsEntryExRef b = Inner(host.get(), "b.txt");
    // The entry b was looked up before the batch, when it still stood for the old "bravo" content.
    // The read job uses that same entry after the put has replaced the file.
    const std::string readBack = Folder.File("same-batch-" + c.Name);
    // The order of the jobs matters: the put of b.txt stands before the read of it, so the read
    // has to deliver the new content although both belong to one batch.
    EXPECT_EQ(Batch([&](TJobContext* C) {
                return std::vector<TJob*>{
                    C->MakeJob<TVfsPutFileJob>(added, host.get(), "new.txt", nullptr),
                    C->MakeJob<TVfsPutFileJob>(replaced, host.get(), "b.txt", nullptr),
                    C->MakeJob<TVfsGetFileJob>(b.get(), readBack),
                    C->MakeJob<TVfsMakeDirJob>(host.get(), "made", nullptr, TVfsCopyToOptions()),
                    C->MakeJob<TVfsDeleteFileJob>(Inner(host.get(), "dir/a.txt").get(), false),
                };
              }),
              "");
    // "bravo\n" here would mean that the read went to the old archive and missed the replacement
    // pending in its own batch.
    EXPECT_EQ(ReadTestFile(readBack), "bravo two\n");
    // dir/ loses a.txt but keeps sub/c.txt. The list is in the sorted order that Tree produces,
    // with a folder directly before its contents.
    EXPECT_EQ(FreshTree(c.Name), (std::vector<std::string>{"b.txt", "dir/", "dir/sub/", "dir/sub/c.txt", "made/",
                                                            "new.txt"}));
    // A rename, a folder moved into another, a time and a mode.
    const std::string bSpec = Inner(host.get(), "b.txt")->Spec();
    // The targets are looked up while the batch is built, so made/ must already be in this tree
    // from the first batch. The host was not listed again in between, which also tests that its
    // tree followed the first commit.
    EXPECT_EQ(Batch([&](TJobContext* C) {
                return std::vector<TJob*>{
                    C->MakeJob<TVfsRenameJob>(Inner(host.get(), "new.txt").get(), "renamed.txt"),
                    C->MakeJob<TVfsMoveToJob>(Inner(host.get(), "dir").get(), Inner(host.get(), "made").get(), "dir",
                                              TVfsCopyToOptions()),
                    C->MakeJob<TVfsSetLastModifiedJob>(Inner(host.get(), "b.txt").get(), time),
                    C->MakeJob<TVfsSetUnixModeJob>(Inner(host.get(), "b.txt").get(), 0600),
                };
              }),
              "");
    // Moving dir must carry its whole subtree: dir/sub/c.txt becomes made/dir/sub/c.txt, and no
    // dir/ stays at the top.
    const std::vector<std::string> expected{"b.txt", "made/", "made/dir/", "made/dir/sub/", "made/dir/sub/c.txt",
                                            "renamed.txt"};
    // The first comparison looks at the tree the jobs kept up to date, the second at a new listing
    // from the disk. A change applied to one but not the other fails one of the two.
    EXPECT_EQ(Tree(host.get()), expected);
    EXPECT_EQ(FreshTree(c.Name), expected);
    EXPECT_EQ(Read(host.get(), "renamed.txt"), "new file\n");
    EXPECT_EQ(Read(host.get(), "made/dir/sub/c.txt"), "charlie\n");
    EXPECT_EQ(Read(host.get(), "b.txt"), "bravo two\n");
    const IVfsEntryExRef fresh = LocalEntry(c.Name, NewLocalRoot().get());
    ASSERT_EQ(List(fresh.get()), "");
    // Times count in days, so 1.5 / 86400 is one and a half seconds. A store with two-second
    // steps, as in a zip's DOS time field, would turn 03:04:05 into :04 or :06, one second off and
    // within the tolerance.
    EXPECT_NEAR(Inner(fresh.get(), "b.txt")->LastModified(), time, 1.5 / 86400);
    // The mode includes the file type: 0100000 for a regular file plus the 0600 that was set.
    EXPECT_EQ(Inner(fresh.get(), "b.txt")->UnixMode(), 0100600);
    // The making tool accepts the archive and lists the same.
    ToolOk(c.Check);
    const std::string listing = ToolOk(c.Listing);
    EXPECT_THAT(listing, HasSubstr("made/dir/sub/c.txt"));
    EXPECT_THAT(listing, HasSubstr("renamed.txt"));
    // The deleted a.txt can be searched for as plain text because none of the remaining names,
    // b.txt, c.txt and renamed.txt, contains it.
    EXPECT_THAT(listing, Not(HasSubstr("a.txt")));
    EXPECT_THAT(listing, testing::ContainsRegex("-rw------- .*b\\.txt"));
    if (c.Name == "t.zip") {
      // Zip times are local wall-clock times: unzip shows the set time.
      char local[32];
      // The expected text is built in the zone of the test process. In UTC it would be
      // "20220102.030405": 15 characters and the closing zero, well within the 32 bytes.
      const std::time_t t = ArcWriteTestTime;
      std::strftime(local, sizeof local, "%Y%m%d.%H%M%S", std::localtime(&t));
      EXPECT_THAT(ToolOk({"unzip", "-Z", "-T", "t.zip", "b.txt"}), HasSubstr(local));
    } else {
      // A tar stores seconds since 1970, so the zone affects just the display. TZ=UTC pins it and
      // lets the expected text be a constant.
      EXPECT_THAT(ToolOk({"sh", "-c", "TZ=UTC tar --full-time -tvf " + c.Name + " b.txt"}),
                  HasSubstr("2022-01-02 03:04:05"));
    }
  }
}

// The failure is forced at commit time, by a cap, so that the jobs themselves are accepted first.
// What follows checks the file, the tree in memory, leftover files, a new listing and a read.
TEST_F(TVfsArchiveWriteTest, AFailedCommitLeavesTheArchiveByteForByteAndTheTreeAsOnDisk)
{
  ASSERT_EQ(::mkdir(Folder.File("src").c_str(), 0755), 0);
  // 100000 equal bytes pack into far less than the 50000 set below, so the size of the archive
  // wouldn't reach the cap. The unpacked bytes that pass through while the old item is copied do.
  WriteTestFile(Folder.File("src/big.txt"), std::string(100000, 'x'));
  WriteTestFile(Folder.File("src/keep.txt"), "keep\n");
  ToolOk({"sh", "-c", "cd src && tar -czf ../f.tgz big.txt keep.txt && zip -q ../f.zip big.txt keep.txt"});
  for (const std::string name : {"f.tgz", "f.zip"}) {
    SCOPED_TRACE(name);
    const std::string before = ReadTestFile(Folder.File(name));
    const IVfsEntryExRef host = LocalEntry(name);
    ASSERT_EQ(List(host.get()), "");
    const std::string added = Source("added", "new\n");
    {
      // Copying the old items passes the bytes one batch may unpack.
      TVfsArcCapOverride<std::int64_t> cap(VfsArchiveMaxCommitBytes, 50000);
      // The batch both adds and removes an item, so a tree left half changed would show either
      // new.txt or a missing keep.txt.
      const std::string errors = Batch([&](TJobContext* C) {
        return std::vector<TJob*>{C->MakeJob<TVfsPutFileJob>(added, host.get(), "new.txt", nullptr),
                                  C->MakeJob<TVfsDeleteFileJob>(Inner(host.get(), "keep.txt").get(), false)};
      });
      EXPECT_THAT(errors, HasSubstr("in one batch"));
    }
    EXPECT_EQ(ReadTestFile(Folder.File(name)), before);
    // The host has not been listed again at this point: the failed commit itself must have taken
    // both pending changes back out of the tree.
    EXPECT_THAT(Tree(host.get()), ElementsAre("big.txt", "keep.txt"));
    // No temporary file stays beside the archive.
    for (const std::string& file : TestFolderNames(Folder.Path())) EXPECT_FALSE(VtIsSiblingTempName(file)) << file;
    // The entry is already loaded, so List refreshes it. That must work on the same host after the
    // failure, and its result must agree with the tree just checked.
    EXPECT_EQ(List(host.get()), "");
    EXPECT_THAT(Tree(host.get()), ElementsAre("big.txt", "keep.txt"));
    // The cap's override ended with the block above, so this read runs under the normal limit. It
    // also shows that the item whose deletion failed can still be opened.
    EXPECT_EQ(Read(host.get(), "keep.txt"), "keep\n");
  }
}

TEST_F(TVfsArchiveWriteTest, AnArchiveWithoutWritePermissionIsReadOnly)
{
  WriteTestFile(Folder.File("r.txt"), "r\n");
  ToolOk({"sh", "-c", "zip -q ro.zip r.txt && chmod 0444 ro.zip"});
  const std::string before = ReadTestFile(Folder.File("ro.zip"));
  const IVfsEntryExRef host = LocalEntry("ro.zip");
  ASSERT_EQ(List(host.get()), "");
  // The feature is checked after the listing and before the first write attempt, so a caller can
  // learn that the archive is read-only without provoking an error.
  EXPECT_TRUE(host->Resource()->Features().Contains(vrfReadOnly));
  const std::string source = Source("s", "s\n");
  EXPECT_THAT(One([&](TJobContext* C) { return C->MakeJob<TVfsPutFileJob>(source, host.get(), "s.txt", nullptr); }),
              HasSubstr("Read-only archive"));
  EXPECT_EQ(ReadTestFile(Folder.File("ro.zip")), before);
  // The kinds libarchive cannot write stay read-only.
  ToolOk({"sh", "-c", "lzma -k r.txt"});
  // The -k keeps r.txt, so the stream appears beside it under the name r.txt.lzma.
  const IVfsEntryExRef lzma = LocalEntry("r.txt.lzma");
  ASSERT_EQ(List(lzma.get()), "");
  EXPECT_TRUE(lzma->Resource()->Features().Contains(vrfReadOnly));
  // The put operation itself is missing here, in addition to the read-only feature, because this
  // kind can't be written whatever the file's permissions are.
  EXPECT_FALSE(lzma->Resource()->Operations().Contains(vroPutFile));
}

TEST_F(TVfsArchiveWriteTest, ATarWhoseNamesStartWithDotSlashKeepsThePrefixForNewItems)
{
  ASSERT_EQ(::mkdir(Folder.File("src").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(Folder.File("src/docs").c_str(), 0755), 0);
  WriteTestFile(Folder.File("src/docs/a.txt"), "a\n");
  // Files only, no folder items, every name "./...".
  ToolOk({"sh", "-c", "cd src && tar -cf ../p.tar ./docs/a.txt"});
  // The archive holds a single item, ./docs/a.txt. The folder docs has no item of its own, yet the
  // put below finds it as an entry, derived from the path of the file.
  const IVfsEntryExRef host = LocalEntry("p.tar");
  ASSERT_EQ(List(host.get()), "");
  const std::string added = Source("added", "n\n");
  EXPECT_EQ(Batch([&](TJobContext* C) {
              return std::vector<TJob*>{
                  C->MakeJob<TVfsPutFileJob>(added, Inner(host.get(), "docs").get(), "n.txt", nullptr),
                  C->MakeJob<TVfsPutFileJob>(added, host.get(), "top.txt", nullptr)};
            }),
            "");
  // The names are checked as tar prints them, since Tree shows canonical paths and would hide
  // whether "./" was written.
  const std::string names = ToolOk({"tar", "-tf", "p.tar"});
  EXPECT_THAT(names, HasSubstr("./docs/a.txt\n"));
  EXPECT_THAT(names, HasSubstr("./docs/n.txt\n"));
  // The prefix applies at the top level as well as in a folder that already has such names.
  // Without it the archive would mix "./docs/a.txt" with a plain "top.txt".
  EXPECT_THAT(names, HasSubstr("./top.txt\n"));
}

// Putting one harmless file rewrites the whole archive, and the old items pass through the same
// naming rule as new ones.
TEST_F(TVfsArchiveWriteTest, HostileStoredNamesAreWrittenInsideTheArchive)
{
  ASSERT_EQ(::mkdir(Folder.File("src").c_str(), 0755), 0);
  WriteTestFile(Folder.File("src/x"), "x\n");
  ToolOk({"sh", "-c",
          "cd src && bsdtar -cf ../h.tar -P -s ',^x$,../../up,' x && bsdtar -rf ../h.tar -P -s ',^x$,/abs,' x"});
  const IVfsEntryExRef host = LocalEntry("h.tar");
  ASSERT_EQ(List(host.get()), "");
  const std::string added = Source("added", "n\n");
  EXPECT_EQ(One([&](TJobContext* C) { return C->MakeJob<TVfsPutFileJob>(added, host.get(), "n.txt", nullptr); }), "");
  const std::string names = ToolOk({"tar", "-tf", "h.tar"});
  // "../../up" loses its climbing parts and becomes "up", "/abs" loses its slash and becomes
  // "abs". The comparison is exact, so it also fixes the order: old items as they stood, then the
  // new one.
  EXPECT_EQ(names, "up\nabs\nn.txt\n");
}

// A gzip stream holds one file. Putting a file under its present name replaces the content, while
// another name would need a second item and is refused.
TEST_F(TVfsArchiveWriteTest, AGzipStreamIsReplacedAndRenamedButTakesNoSecondName)
{
  WriteTestFile(Folder.File("notes.txt"), "old notes\n");
  ToolOk({"gzip", "notes.txt"});
  const IVfsEntryExRef host = LocalEntry("notes.txt.gz");
  ASSERT_EQ(List(host.get()), "");
  const std::string source = Source("src.txt", "new notes\n");
  EXPECT_THAT(One([&](TJobContext* C) { return C->MakeJob<TVfsPutFileJob>(source, host.get(), "other.txt", nullptr); }),
              HasSubstr("does not support"));
  EXPECT_EQ(One([&](TJobContext* C) { return C->MakeJob<TVfsPutFileJob>(source, host.get(), "notes.txt", nullptr); }),
            "");
  EXPECT_EQ(ToolOk({"gzip", "-dc", "notes.txt.gz"}), "new notes\n");
  // This renames the item inside, which works because a gzip header has a field for the file name.
  // The archive on the disk is still notes.txt.gz.
  EXPECT_EQ(
      One([&](TJobContext* C) { return C->MakeJob<TVfsRenameJob>(Inner(host.get(), "notes.txt").get(), "n.txt"); }),
      "");
  EXPECT_THAT(Tree(host.get()), ElementsAre("n.txt"));
  EXPECT_EQ(Read(host.get(), "n.txt"), "new notes\n");
  // bzip2 and xz streams take a new content but no rename.
  WriteTestFile(Folder.File("s.txt"), "s\n");
  // xz replaces s.txt by s.txt.xz. That format has no field for a file name, so there is nowhere
  // to store a new one, which is why the rename at the end must fail.
  ToolOk({"xz", "s.txt"});
  const IVfsEntryExRef xz = LocalEntry("s.txt.xz");
  ASSERT_EQ(List(xz.get()), "");
  EXPECT_EQ(One([&](TJobContext* C) { return C->MakeJob<TVfsPutFileJob>(source, xz.get(), "s.txt", nullptr); }), "");
  EXPECT_EQ(ToolOk({"xz", "-dc", "s.txt.xz"}), "new notes\n");
  // Just the failure is demanded, not a certain message.
  EXPECT_NE(One([&](TJobContext* C) { return C->MakeJob<TVfsRenameJob>(Inner(xz.get(), "s.txt").get(), "t.txt"); }),
            "");
}

TEST_F(TVfsArchiveWriteTest, AnEncryptedZipIsWrittenAgainInItsOwnMethodWithItsPassword)
{
  WriteTestFile(Folder.File("one.txt"), "first\n");
  ToolOk({"zip", "-q", "-P", "s3cret", "trad.zip", "one.txt"});
  ToolOk({"7z", "a", "-bd", "-tzip", "-mem=AES256", "-ps3cret", "aes.zip", "one.txt"});
  // The copies are taken before the changes. They serve the last step, which needs an archive
  // whose password was not yet given; the originals have theirs remembered by then.
  ToolOk({"sh", "-c", "cp trad.zip nogui-trad.zip && cp aes.zip nogui-aes.zip"});
  for (const std::string name : {"trad.zip", "aes.zip"}) {
    SCOPED_TRACE(name);
    const IVfsEntryExRef host = LocalEntry(name);
    ASSERT_EQ(List(host.get()), "");
    const std::string source = Source("two-" + name, "second\n");
    {
      // A wrong password is asked again; a cancel ends the put unchanged.
      // The traditional method checks a password by one byte, so one wrong
      // password in 256 gets past the check: use one that the tool skips
      // (one that gets past it reads as a bad CRC that "may instead be
      // incorrect password").
      std::string wrong = "wrong";
      // The candidates are "wrong", "wrong1", "wrong2" and so on. The loop stops at the first one
      // that unzip reports as skipped, which shows that this password fails the check byte and
      // will be asked for again. The AES archive keeps the plain "wrong".
      if (name == "trad.zip")
        for (int i = 0; i < 64; ++i, wrong = "wrong" + std::to_string(i))
          if (Tool({"unzip", "-tq", "-P", wrong, name}).second.find("skipped because of incorrect password") !=
              std::string::npos)
            break;
      TVfsArcPromptScript prompt;
      // Two answers are scripted: the wrong password, confirmed, and then a cancel. Further
      // prompts would be cancelled too, because the script answers an empty queue that way.
      prompt.Answers = {{wrong, true}, {"", false}};
      EXPECT_NE(One([&](TJobContext* C) { return C->MakeJob<TVfsPutFileJob>(source, host.get(), "two.txt", nullptr); }),
                "");
      // Exactly two prompts came up. The first starts empty, and the second offers the password
      // that was just refused so that the user can correct it.
      EXPECT_THAT(prompt.Initials, ElementsAre("", wrong));
      // Listing the names with -Z1 needs no password, as a zip encrypts the contents and not the
      // directory.
      EXPECT_THAT(ToolOk({"unzip", "-Z1", name}), Not(HasSubstr("two.txt")));
    }
    {
      TVfsArcPromptScript prompt;
      // There is one answer for two changes. A second prompt would find the script empty, count as
      // cancelled and make the folder job fail.
      prompt.Answers = {{"s3cret", true}};
      EXPECT_EQ(One([&](TJobContext* C) { return C->MakeJob<TVfsPutFileJob>(source, host.get(), "two.txt", nullptr); }),
                "");
      // Asked once per archive: the next change reuses it.
      EXPECT_EQ(One([&](TJobContext* C) {
                  return C->MakeJob<TVfsMakeDirJob>(host.get(), "d", nullptr, TVfsCopyToOptions());
                }),
                "");
      EXPECT_EQ(prompt.Prompts.size(), 1u);
    }
    // Both members open with the password, and only with it.
    for (const char* member : {"one.txt", "two.txt"})
      EXPECT_EQ(ToolOk({"sh", "-c", "7z e -so -ps3cret " + name + " " + member + " 2>/dev/null"}),
                member == std::string("one.txt") ? "first\n" : "second\n");
    // The tool's test reads all members, including the old one that the rewrite had to decrypt and
    // encrypt again.
    EXPECT_THAT(ToolOk({"7z", "t", "-ps3cret", name}), HasSubstr("Everything is Ok"));
    EXPECT_NE(Tool({"7z", "t", "-pwrong", name}).first, 0);
    if (name == "trad.zip") {
      EXPECT_EQ(ToolOk({"unzip", "-p", "-P", "s3cret", name, "two.txt"}), "second\n");
    }
    // The rewrite must keep the method it found, so a traditional zip isn't turned into an AES one
    // or the reverse.
    EXPECT_EQ(VfsZipFactsOf(Folder.File(name)).Encryption, name == "aes.zip" ? zeAes : zeTraditional);
    // Without a prompt a needed password fails clearly.
    const IVfsEntryExRef other = LocalEntry("nogui-" + name);
    // The listing succeeds without a password, so the error comes from the write. Both prompt
    // scripts have ended by now, and each cleared the prompt handler when it went.
    ASSERT_EQ(List(other.get()), "");
    EXPECT_THAT(
        One([&](TJobContext* C) { return C->MakeJob<TVfsMakeDirJob>(other.get(), "e", nullptr, TVfsCopyToOptions()); }),
        HasSubstr("Password required"));
  }
}

TEST_F(TVfsArchiveWriteTest, NewEmptyArchivesOfEachCreatableKindAreAcceptedByTheTools)
{
  struct TCase {
    std::string Name;
    std::vector<std::string> Check;
  };
  const std::vector<TCase> cases = {
      {"n.zip", {"unzip", "-tq", "n.zip"}},   {"n.tar", {"tar", "-tvf", "n.tar"}},
      {"n.tgz", {"tar", "-tvzf", "n.tgz"}},   {"n.tbz", {"tar", "-tvjf", "n.tbz"}},
      {"n.txz", {"tar", "-tvJf", "n.txz"}},   {"n.tar.zst", {"tar", "--zstd", "-tvf", "n.tar.zst"}},
  };
  // The empty path stands for the test folder itself, in which the new archives are made.
  const IVfsEntryExRef folder = LocalEntry("");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The job for making a folder is used here with a name that ends like an archive: the result
    // is an empty archive file, not a directory.
    EXPECT_EQ(One([&](TJobContext* C) {
                return C->MakeJob<TVfsMakeDirJob>(folder.get(), c.Name, nullptr, TVfsCopyToOptions());
              }),
              "");
    ASSERT_TRUE(VtFileExists(Folder.File(c.Name)));
    const auto [code, text] = Tool(c.Check);
    // unzip answers 1 ("warning") for a zip without members.
    EXPECT_TRUE(code == 0 || (c.Name == "n.zip" && code == 1)) << text;
    // The new archive takes a file.
    const IVfsEntryExRef host = LocalEntry(c.Name, NewLocalRoot().get());
    // An archive without items must list without an error before it can take its first file.
    ASSERT_EQ(List(host.get()), "");
    const std::string source = Source("in-" + c.Name, "in\n");
    EXPECT_EQ(One([&](TJobContext* C) { return C->MakeJob<TVfsPutFileJob>(source, host.get(), "in.txt", nullptr); }),
              "");
    EXPECT_THAT(FreshTree(c.Name), ElementsAre("in.txt"));
  }
  // A new gzip stream starts empty and takes its one file.
  EXPECT_EQ(One([&](TJobContext* C) {
              return C->MakeJob<TVfsMakeDirJob>(folder.get(), "e.txt.gz", nullptr, TVfsCopyToOptions());
            }),
            "");
  const IVfsEntryExRef gz = LocalEntry("e.txt.gz", NewLocalRoot().get());
  ASSERT_EQ(List(gz.get()), "");
  const std::string source = Source("e-src", "e\n");
  EXPECT_EQ(One([&](TJobContext* C) { return C->MakeJob<TVfsPutFileJob>(source, gz.get(), "e.txt", nullptr); }), "");
  EXPECT_EQ(ToolOk({"gzip", "-dc", "e.txt.gz"}), "e\n");
}

TEST_F(TVfsArchiveWriteTest, HardLinksFollowARenamedFileAndKeepTheDataOfADeletedOne)
{
  ASSERT_EQ(::mkdir(Folder.File("src").c_str(), 0755), 0);
  // tar stores the data with the first name it meets, here a, and writes b and c as links to a.
  // Renaming or deleting a therefore affects the other two.
  WriteTestFile(Folder.File("src/a"), "shared\n");
  ASSERT_EQ(::link(Folder.File("src/a").c_str(), Folder.File("src/b").c_str()), 0);
  ASSERT_EQ(::link(Folder.File("src/a").c_str(), Folder.File("src/c").c_str()), 0);
  // Each block below changes a, so each gets its own copy of the archive.
  ToolOk({"sh", "-c", "cd src && tar -cf ../r.tar a b c && cp ../r.tar ../d.tar"});
  {
    const IVfsEntryExRef host = LocalEntry("r.tar");
    ASSERT_EQ(List(host.get()), "");
    // The stored link targets must follow the rename. Links still pointing to a would lead to an
    // item that no longer exists, and c could not be read.
    EXPECT_EQ(One([&](TJobContext* C) { return C->MakeJob<TVfsRenameJob>(Inner(host.get(), "a").get(), "z"); }), "");
    const std::string listing = ToolOk({"tar", "-tvf", "r.tar"});
    EXPECT_THAT(listing, HasSubstr("b link to z"));
    EXPECT_THAT(listing, HasSubstr("c link to z"));
    EXPECT_EQ(Read(host.get(), "c"), "shared\n");
  }
  {
    const IVfsEntryExRef host = LocalEntry("d.tar");
    ASSERT_EQ(List(host.get()), "");
    // With a gone, its data must move to the next name: b becomes the real file, and c, which
    // pointed to a, now points to b.
    EXPECT_EQ(One([&](TJobContext* C) { return C->MakeJob<TVfsDeleteFileJob>(Inner(host.get(), "a").get(), false); }),
              "");
    EXPECT_THAT(FreshTree("d.tar"), ElementsAre("b", "c"));
    const std::string listing = ToolOk({"tar", "-tvf", "d.tar"});
    EXPECT_THAT(listing, HasSubstr("c link to b"));
    EXPECT_EQ(Read(host.get(), "b"), "shared\n");
    // c is read through its link, so this checks that the target was rewritten to a name that
    // holds the data.
    EXPECT_EQ(Read(host.get(), "c"), "shared\n");
  }
}

TEST_F(TVfsArchiveWriteTest, AZipWithoutUnixAttributesRefusesModesUntilItIsWritten)
{
  WriteTestFile(Folder.File("f.txt"), "f\n");
  // MS-DOS attributes only.
  ToolOk({"zip", "-qk", "dos.zip", "f.txt"});
  // With -k zip also stores the name in DOS form, in capitals, which is why the item is looked up
  // as F.TXT below.
  const IVfsEntryExRef host = LocalEntry("dos.zip");
  ASSERT_EQ(List(host.get()), "");
  // This is a copy of the set as it stands before the write. The check after the put asks the
  // resource again, since the set changes with the archive's content.
  const TVfsResourceOperations ops = host->Resource()->Operations();
  EXPECT_FALSE(ops.Contains(vroSetUnixMode));
  EXPECT_FALSE(ops.Contains(vroSetUnixOwner));
  EXPECT_FALSE(ops.Contains(vroCreateSymLink));
  EXPECT_THAT(
      One([&](TJobContext* C) { return C->MakeJob<TVfsSetUnixModeJob>(Inner(host.get(), "F.TXT").get(), 0600); }),
      HasSubstr("does not support"));
  const std::string source = Source("g", "g\n");
  EXPECT_EQ(One([&](TJobContext* C) { return C->MakeJob<TVfsPutFileJob>(source, host.get(), "g.txt", nullptr); }), "");
  // libarchive writes Unix attributes for every item.
  EXPECT_TRUE(host->Resource()->Operations().Contains(vroSetUnixMode));
  // The same job that was refused above now succeeds, on the old item: the put of g.txt rewrote
  // all items, not just its own.
  EXPECT_EQ(One([&](TJobContext* C) { return C->MakeJob<TVfsSetUnixModeJob>(Inner(host.get(), "F.TXT").get(), 0600); }),
            "");
  EXPECT_THAT(ToolOk({"unzip", "-Z", "dos.zip"}), testing::ContainsRegex("-rw------- .*F\\.TXT"));
}

TEST_F(TVfsArchiveWriteTest, ALinkCopiedIntoATarStaysALinkResolvedOnlyInside)
{
  // Links that lead nowhere on the disk are copied as links: "in" names an
  // item of the archive, "out" a file outside it.
  WriteTestFile(Folder.File("t.txt"), "t\n");
  // t.txt is packed and then removed from the disk, so the link "in" is broken there and finds its
  // target just inside the archive.
  ToolOk({"sh", "-c", "tar -cf l.tar t.txt && rm t.txt"});
  ASSERT_EQ(::symlink("t.txt", Folder.File("in").c_str()), 0);
  ASSERT_EQ(::symlink("../../etc/passwd", Folder.File("out").c_str()), 0);
  const IVfsEntryExRef host = LocalEntry("l.tar");
  ASSERT_EQ(List(host.get()), "");
  const IVfsEntryExRef folder = LocalEntry("");
  ASSERT_EQ(List(folder.get()), "");
  // The target name is empty, and the items arrive under their own names, as the listing below
  // shows.
  EXPECT_EQ(Batch([&](TJobContext* C) {
              return std::vector<TJob*>{
                  C->MakeJob<TVfsCopyToJob>(LocalEntry("in").get(), host.get(), "", TVfsCopyToOptions()),
                  C->MakeJob<TVfsCopyToJob>(LocalEntry("out").get(), host.get(), "", TVfsCopyToOptions())};
            }),
            "");
  const std::string listing = ToolOk({"tar", "-tvf", "l.tar"});
  EXPECT_THAT(listing, HasSubstr("in -> t.txt"));
  EXPECT_THAT(listing, HasSubstr("out -> ../../etc/passwd"));
  const IVfsEntryExRef fresh = LocalEntry("l.tar", NewLocalRoot().get());
  ASSERT_EQ(List(fresh.get()), "");
  // The same link is whole here because its target is looked for among the archive's items, where
  // t.txt exists. "out" climbs above the archive's root and counts as broken.
  EXPECT_FALSE(Inner(fresh.get(), "in")->IsLinkBroken());
  EXPECT_TRUE(Inner(fresh.get(), "out")->IsLinkBroken());
  EXPECT_EQ(Read(fresh.get(), "in"), "t\n");
}

TEST_F(TVfsArchiveWriteTest, ZipItemsKeepAndTakeDosAttributesWhichTarRefuses)
{
  WriteTestFile(Folder.File("a.txt"), "a\n");
  WriteTestFile(Folder.File("b.txt"), "b\n");
  ToolOk({"sh", "-c", "zip -q d.zip a.txt b.txt && tar -cf d.tar a.txt"});
  const IVfsEntryExRef host = LocalEntry("d.zip");
  ASSERT_EQ(List(host.get()), "");
  // 0x21 is read-only (0x01) plus archive (0x20), which zipinfo prints as "rdo arc".
  EXPECT_EQ(One([&](TJobContext* C) { return C->MakeJob<TVfsSetDOSAttrJob>(Inner(host.get(), "a.txt").get(), 0x21); }),
            "");
  // A later batch keeps them.
  const std::string source = Source("c", "c\n");
  EXPECT_EQ(One([&](TJobContext* C) { return C->MakeJob<TVfsPutFileJob>(source, host.get(), "c.txt", nullptr); }), "");
  EXPECT_THAT(ToolOk({"zipinfo", "-v", "d.zip", "a.txt"}),
              testing::ContainsRegex("MS-DOS file attributes \\(21 hex\\): +rdo arc"));
  // b.txt was copied by the same rewrites as a.txt and must not pick up its attributes.
  EXPECT_THAT(ToolOk({"zipinfo", "-v", "d.zip", "b.txt"}),
              testing::ContainsRegex("MS-DOS file attributes \\(00 hex\\): +none"));
  ToolOk({"unzip", "-tq", "d.zip"});
  const IVfsEntryExRef fresh = LocalEntry("d.zip", NewLocalRoot().get());
  ASSERT_EQ(List(fresh.get()), "");
  EXPECT_EQ(Inner(fresh.get(), "a.txt")->DosAttr(), 0x21);
  const IVfsEntryExRef tar = LocalEntry("d.tar");
  ASSERT_EQ(List(tar.get()), "");
  // A tar header has no field for DOS attributes, so the change is refused instead of being
  // dropped silently.
  EXPECT_THAT(One([&](TJobContext* C) { return C->MakeJob<TVfsSetDOSAttrJob>(Inner(tar.get(), "a.txt").get(), 0x21); }),
              HasSubstr("does not support"));
}

TEST_F(TVfsArchiveWriteTest, A7zTakesEachChangeAndIsWrittenUnencryptedWhile7zAccepts)
{
  ASSERT_EQ(::mkdir(Folder.File("src").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(Folder.File("src/dir").c_str(), 0755), 0);
  WriteTestFile(Folder.File("src/dir/a.txt"), "alpha\n");
  WriteTestFile(Folder.File("src/b.txt"), "bravo\n");
  ToolOk({"sh", "-c", "cd src && 7z a -bd ../t.7z dir b.txt"});
  const IVfsEntryExRef host = LocalEntry("t.7z");
  ASSERT_EQ(List(host.get()), "");
  EXPECT_FALSE(host->Resource()->Features().Contains(vrfReadOnly));
  const std::string added = Source("added", "new file\n");
  const std::string replaced = Source("replaced", "bravo two\n");
  const std::string readBack = Folder.File("same-batch");
  const IVfsEntryExRef b = Inner(host.get(), "b.txt");
  // The put is made before the read and also stands before it in the list, so both the creation
  // order and the run order have the replacement first.
  EXPECT_EQ(Batch([&](TJobContext* C) {
              auto* put = C->MakeJob<TVfsPutFileJob>(replaced, host.get(), "b.txt", nullptr);
              auto* read = C->MakeJob<TVfsGetFileJob>(b.get(), readBack);
              return std::vector<TJob*>{C->MakeJob<TVfsPutFileJob>(added, host.get(), "new.txt", nullptr), put, read,
                                        C->MakeJob<TVfsMakeDirJob>(host.get(), "made", nullptr, TVfsCopyToOptions()),
                                        C->MakeJob<TVfsDeleteFileJob>(Inner(host.get(), "dir/a.txt").get(), false)};
            }),
            "");
  EXPECT_EQ(ReadTestFile(readBack), "bravo two\n");
  const TDateTime time = VtUTCToLocalTime(UnixTimeToVtTime(ArcWriteTestTime));
  // Unlike the batch for zip and tar, this one sets no Unix mode; it covers the rename, the move
  // and the time.
  EXPECT_EQ(Batch([&](TJobContext* C) {
              return std::vector<TJob*>{
                  C->MakeJob<TVfsRenameJob>(Inner(host.get(), "new.txt").get(), "renamed.txt"),
                  C->MakeJob<TVfsMoveToJob>(Inner(host.get(), "dir").get(), Inner(host.get(), "made").get(), "dir",
                                            TVfsCopyToOptions()),
                  C->MakeJob<TVfsSetLastModifiedJob>(Inner(host.get(), "b.txt").get(), time)};
            }),
            "");
  // dir/ lost its single file in the first batch. It stays as an empty folder and moves as one.
  const std::vector<std::string> expected{"b.txt", "made/", "made/dir/", "renamed.txt"};
  EXPECT_EQ(Tree(host.get()), expected);
  EXPECT_EQ(FreshTree("t.7z"), expected);
  EXPECT_EQ(Read(host.get(), "renamed.txt"), "new file\n");
  EXPECT_EQ(Read(host.get(), "b.txt"), "bravo two\n");
  EXPECT_THAT(ToolOk({"7z", "t", "t.7z"}), HasSubstr("Everything is Ok"));
  // The -slt listing prints one property per line, including times and encryption. TZ=UTC makes
  // the time comparable with a constant.
  const std::string slt = ToolOk({"sh", "-c", "TZ=UTC 7z l -slt t.7z"});
  EXPECT_THAT(slt, HasSubstr("Path = renamed.txt"));
  EXPECT_THAT(slt, HasSubstr("Path = made/dir"));
  EXPECT_THAT(slt, HasSubstr("Modified = 2022-01-02 03:04:05"));
  EXPECT_THAT(slt, Not(HasSubstr("a.txt")));
  EXPECT_THAT(slt, Not(HasSubstr("Encrypted = +")));

  // An encrypted 7z stays read-only.
  ToolOk({"sh", "-c", "cd src && 7z a -bd -psecret ../enc.7z b.txt"});
  const IVfsEntryExRef enc = LocalEntry("enc.7z");
  // Without header encryption a 7z leaves its names readable, so the listing needs no password and
  // just the write is refused.
  ASSERT_EQ(List(enc.get()), "");
  EXPECT_THAT(One([&](TJobContext* C) { return C->MakeJob<TVfsPutFileJob>(added, enc.get(), "x.txt", nullptr); }),
              HasSubstr("Read-only archive"));
  EXPECT_TRUE(enc->Resource()->Features().Contains(vrfReadOnly));
}

TEST_F(TVfsArchiveWriteTest, ANew7zIsAcceptedBy7zAndTakesFilesAndStreams)
{
  const IVfsEntryExRef folder = LocalEntry("");
  EXPECT_EQ(One([&](TJobContext* C) {
              return C->MakeJob<TVfsMakeDirJob>(folder.get(), "n.7z", nullptr, TVfsCopyToOptions());
            }),
            "");
  EXPECT_THAT(ToolOk({"7z", "t", "n.7z"}), HasSubstr("Everything is Ok"));
  // A new root is used so that n.7z is found as the file now on the disk, independent of the
  // folder entry it was made through.
  const IVfsEntryExRef host = LocalEntry("n.7z", NewLocalRoot().get());
  ASSERT_EQ(List(host.get()), "");
  EXPECT_THAT(Tree(host.get()), ElementsAre());
  const std::string source = Source("in", "in\n");
  EXPECT_EQ(One([&](TJobContext* C) { return C->MakeJob<TVfsPutFileJob>(source, host.get(), "in.txt", nullptr); }), "");
  // A file copied out of another archive arrives as that store's content.
  WriteTestFile(Folder.File("s.txt"), "streamed\n");
  ToolOk({"zip", "-q", "other.zip", "s.txt"});
  const IVfsEntryExRef other = LocalEntry("other.zip");
  ASSERT_EQ(List(other.get()), "");
  // Source and target are items of two different archives, so there is no file on the disk that a
  // put could name; s.txt is removed from neither side.
  EXPECT_EQ(One([&](TJobContext* C) {
              return C->MakeJob<TVfsCopyToJob>(Inner(other.get(), "s.txt").get(), host.get(), "", TVfsCopyToOptions());
            }),
            "");
  EXPECT_THAT(FreshTree("n.7z"), ElementsAre("in.txt", "s.txt"));
  EXPECT_EQ(ToolOk({"sh", "-c", "7z e -so n.7z s.txt 2>/dev/null"}), "streamed\n");
  EXPECT_THAT(ToolOk({"7z", "t", "n.7z"}), HasSubstr("Everything is Ok"));
}

namespace {

// Enables the tar format and no decompression filter, which suffices for the uncompressed archive
// that the test below rewrites.
void ArcWriteTestTarSetup(archive* A)
{
  archive_read_support_format_tar(A);
}
// Writes plain tar headers and adds pax headers just for items that need them. No compression
// filter is added, so the output stays an uncompressed tar.
void ArcWriteTestTarWriter(archive* A)
{
  archive_write_set_format_pax_restricted(A);
}

} // namespace

TEST_F(TVfsArchiveWriteTest, ARewriteThatIsCancelledOrLosesItsSourceLeavesTheArchiveAndNoTemporaryFile)
{
  WriteTestFile(Folder.File("k.txt"), "keep\n");
  ToolOk({"tar", "-cf", "w.tar", "k.txt"});
  const std::string before = ReadTestFile(Folder.File("w.tar"));
  // The edit list describes the new archive in full: an old item that isn't named in it is
  // dropped. This one is copied from the first item of the old archive, index 0.
  TVfsArchiveEditItem kept;
  kept.Name = "k.txt";
  kept.Source = aesOld;
  kept.OldIndex = 0;
  // This item comes from a file on the disk that doesn't exist yet. The mode, with its file type,
  // is given by the test and not read from that file.
  TVfsArchiveEditItem put;
  put.Name = "p.txt";
  put.Source = aesLocalFile;
  put.LocalFile = Folder.File("vanished");
  put.Mode = S_IFREG | 0644;
  TVfsArchiveRewrite rewrite;
  rewrite.FileName = Folder.File("w.tar");
  rewrite.ReadSetup = ArcWriteTestTarSetup;
  rewrite.WriteSetup = ArcWriteTestTarWriter;
  rewrite.ArchiveName = "w.tar";
  rewrite.KindName = "tar";
  TVfsArchiveCapChecker caps("w.tar");
  // The put's file is gone by the commit.
  EXPECT_THROW(VfsArchiveRewrite(rewrite, {kept, put}, caps), EResourceError);
  // The kept item stands first in the list, so the failure concerns the second item. The archive
  // must still be the old one, byte for byte.
  EXPECT_EQ(ReadTestFile(Folder.File("w.tar")), before);
  // Cancelled between items.
  WriteTestFile(put.LocalFile, "p\n");
  // The first question is answered no (1 > 1) and the second yes (2 > 1), so the rewrite is
  // stopped after it has started and not before.
  int asked = 0;
  rewrite.Cancelled = [&asked] { return ++asked > 1; };
  EXPECT_THROW(VfsArchiveRewrite(rewrite, {kept, put}, caps), EJobCancelled);
  EXPECT_EQ(ReadTestFile(Folder.File("w.tar")), before);
  // One check covers both attempts: neither the error nor the cancel may leave its temporary file.
  for (const std::string& file : TestFolderNames(Folder.Path())) EXPECT_FALSE(VtIsSiblingTempName(file)) << file;
  // Not cancelled: both items, the file's mode kept.
  ASSERT_EQ(::chmod(Folder.File("w.tar").c_str(), 0640), 0);
  rewrite.Cancelled = nullptr;
  VfsArchiveRewrite(rewrite, {kept, put}, caps);
  EXPECT_EQ(ToolOk({"tar", "-tf", "w.tar"}), "k.txt\np.txt\n");
  struct stat st;
  ASSERT_EQ(::stat(Folder.File("w.tar").c_str(), &st), 0);
  // The mask removes the file type and leaves the permissions. 0640 has to be carried over,
  // because a replaced file would otherwise take the mode of the new one.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Written through a link, the link stays and the file it leads to changes.
  ASSERT_EQ(::symlink("w.tar", Folder.File("l.tar").c_str()), 0);
  rewrite.FileName = Folder.File("l.tar");
  // The list now lacks p.txt. Its absence from w.tar at the end shows that the change reached the
  // file behind the link.
  VfsArchiveRewrite(rewrite, {kept}, caps);
  // lstat looks at the link itself. stat would follow it and report a regular file even if the
  // link were intact.
  ASSERT_EQ(::lstat(Folder.File("l.tar").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ToolOk({"tar", "-tf", "w.tar"}), "k.txt\n");
}

TEST(VfsArchiveWriteNames, NamesThatWouldLeaveTheArchiveAreWrittenCanonical)
{
  // Climbing stops at the root: in "a/../../b" the first ".." cancels a, the second has nothing
  // left to cancel, and b remains. Backslashes count as separators and the drive is dropped, but
  // "..b" is an ordinary name. A leading "./" is kept.
  const std::pair<std::string, std::string> cases[] = {
      {"a/b.txt", "a/b.txt"}, {"./a/b", "./a/b"},     {"../../x", "x"},  {"/etc/x", "etc/x"},
      {"a/../../b", "b"},     {"C:\\win\\x", "win/x"}, {"a/..b", "a/..b"},
  };
  for (const auto& [name, written] : cases) EXPECT_EQ(VfsArchiveWriteName(name, false), written) << name;
  // With the folder flag the name ends in a slash, while the leading one still goes.
  EXPECT_EQ(VfsArchiveWriteName("/d/", true), "d/");
}

TEST_F(TVfsArchiveWriteTest, AChangedZipInsideATarGzIsWrittenIntoItAndTheTarGzPutBackAfterIt)
{
  // The tar.gz on the disk, and on a store that is not the disk.
  for (const bool remote : {false, true}) {
    SCOPED_TRACE(remote);
    // The folder and the store belong to one round of the loop, so nothing that uses them may live
    // on after it.
    TTestFolder far;
    TTestStreamStore store(far.Path(), "stream://nested");
    WriteTestFile(Folder.File("inner.txt"), "nested\n");
    ToolOk({"sh", "-c",
            "rm -rf pack outer.tar.gz && mkdir pack && zip -q pack/inner.zip inner.txt && tar -czf outer.tar.gz pack"});
    if (remote) ToolOk({"cp", "outer.tar.gz", far.File("outer.tar.gz")});
    const IVfsEntryExRef outer = remote ? store.Find("outer.tar.gz") : LocalEntry("outer.tar.gz");
    ASSERT_TRUE(outer);
    ASSERT_EQ(List(outer.get()), "");
    // The zip is itself an item of the tar.gz and is listed through it, so saving it means
    // changing its container too.
    const IVfsEntryExRef zip = Inner(outer.get(), "pack/inner.zip");
    ASSERT_TRUE(zip);
    ASSERT_EQ(List(zip.get()), "");

    // One batch changes both archives. The new inner zip has to be in place before the tar.gz is
    // put back, or the outer file would carry the old one.
    EXPECT_EQ(Batch([&](TJobContext* C) {
                return std::vector<TJob*>{
                    C->MakeJob<TVfsPutFileJob>(Source("added.txt", "added\n"), zip.get(), "added.txt", nullptr),
                    C->MakeJob<TVfsPutFileJob>(Source("top.txt", "top\n"), outer.get(), "top.txt", nullptr)};
              }),
              "");
    if (remote) {
      // Both changes reach the store in a single transfer. Two would mean that the tar.gz was sent
      // once for its own change and again for the inner zip.
      EXPECT_EQ(store.Resource->PutStreamCalls, 1);
      // The stored result replaces the local copy, so the checks below read the same path in both
      // rounds.
      ToolOk({"cp", far.File("outer.tar.gz"), "outer.tar.gz"});
    }
    EXPECT_THAT(ToolOk({"tar", "-tzf", "outer.tar.gz"}), AllOf(HasSubstr("pack/inner.zip"), HasSubstr("top.txt")));
    ToolOk({"sh", "-c", "rm -rf out && mkdir out && tar -xzf outer.tar.gz -C out"});
    const std::string test = ToolOk({"unzip", "-t", "out/pack/inner.zip"});
    EXPECT_THAT(test, AllOf(HasSubstr("inner.txt"), HasSubstr("added.txt"), HasSubstr("No errors")));
    EXPECT_EQ(ToolOk({"unzip", "-p", "out/pack/inner.zip", "added.txt"}), "added\n");
    // After the commit neither archive may have changes waiting or regard its listing as stale,
    // the inner one included.
    for (const IVfsEntryExRef& host : {outer, zip}) {
      auto* arc = dynamic_cast<TVfsArchiveResource*>(host->Resource());
      ASSERT_TRUE(arc);
      EXPECT_FALSE(arc->IsDirty()) << host->Name();
      EXPECT_FALSE(arc->IsOutOfDate()) << host->Name();
    }
    // The contexts belong to the fixture and would outlive this round, whereas store and far end
    // with it.
    Contexts.clear();
  }
}

TEST_F(TVfsArchiveWriteTest, NamesThatAreNoUtf8AreWrittenAsTheirBytesAndReadBack)
{
  // Each archive's names as bytes in hex (with the zip's UTF-8 flag), sorted.
  const std::string names =
      "import sys, tarfile, zipfile\n"
      "f = sys.argv[1]\n"
      "if f.endswith('.zip'):\n"
      "  r = [i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437').hex() +\n"
      "       (' utf8' if i.flag_bits & 0x800 else ' bytes') for i in zipfile.ZipFile(f).infolist()]\n"
      "else:\n"
      "  r = [m.name.encode('utf-8', 'surrogateescape').hex()\n"
      "       for m in tarfile.open(f, encoding='utf-8', errors='surrogateescape')]\n"
      "print('\\n'.join(sorted(r)))\n";
  // The first two names hold single Latin-1 bytes that don't form valid UTF-8, while the third has
  // the same kind of letter in its two-byte form. Each escape ends at a character that is no hex
  // digit.
  const std::string latin = "caf\xe9.txt", put = "na\xefve.txt", utf8 = "\xc3\xa9t\xc3\xa9.txt";
  const auto hex = [](const std::string& S) {
    std::string result;
    // The loop variable must be unsigned: as a signed char, 0xe9 would be negative and index
    // outside the digits. As it is, it gives "e" and "9".
    for (unsigned char c : S) result += "0123456789abcdef"[c >> 4], result += "0123456789abcdef"[c & 15];
    return result;
  };
  WriteTestFile(Folder.File(latin), "latin\n");
  const std::string source = Source("src.txt", "put\n");
  WriteTestFile(Folder.File("k.txt"), "k\n");
  ToolOk({"sh", "-c", "zip -q n.zip k.txt && tar -cf n.tar k.txt && tar -czf n.tar.gz k.txt"});
  for (const std::string name : {"n.zip", "n.tar", "n.tar.gz"}) {
    SCOPED_TRACE(name);
    const IVfsEntryExRef host = LocalEntry(name);
    ASSERT_EQ(List(host.get()), "");
    ASSERT_EQ(List(LocalEntry("").get()), "");
    // The names arrive in two ways: the copy takes its name from the file on the disk, the puts
    // get theirs as an argument.
    EXPECT_EQ(Batch([&](TJobContext* C) {
                return std::vector<TJob*>{
                    C->MakeJob<TVfsCopyToJob>(LocalEntry(latin).get(), host.get(), "", TVfsCopyToOptions()),
                    C->MakeJob<TVfsPutFileJob>(source, host.get(), put, nullptr),
                    C->MakeJob<TVfsPutFileJob>(source, host.get(), utf8, nullptr)};
              }),
              "");
    const bool zip = name == "n.zip";
    const std::string bytes = zip ? " bytes\n" : "\n";
    // In the zip just the valid UTF-8 name beyond ASCII has the flag; the others, k.txt included,
    // are written without it. A tar has no such flag, so its lines are bare hex.
    EXPECT_EQ(ToolOk({"python3", "-c", names, name}), hex(latin) + bytes + hex("k.txt") + bytes + hex(put) + bytes +
                                                          hex(utf8) + (zip ? " utf8\n" : "\n"));
    const IVfsEntryExRef fresh = LocalEntry(name, NewLocalRoot().get());
    ASSERT_EQ(List(fresh.get()), "");
    // Strings compare by unsigned bytes, so the name starting with 0xc3 sorts after the ones
    // starting with plain letters.
    EXPECT_THAT(Tree(fresh.get()), ElementsAre(latin, "k.txt", put, utf8));
    EXPECT_EQ(Read(fresh.get(), latin), "latin\n");
    EXPECT_EQ(Read(fresh.get(), put), "put\n");
    // Kept through the next rewrite, as they are.
    EXPECT_EQ(One([&](TJobContext* C) { return C->MakeJob<TVfsPutFileJob>(source, fresh.get(), "z.txt", nullptr); }),
              "");
    // The old names pass through another rewrite, started from a fresh listing. A name converted
    // while reading or writing would come out here with different bytes.
    EXPECT_EQ(ToolOk({"python3", "-c", names, name}), hex(latin) + bytes + hex("k.txt") + bytes + hex(put) + bytes +
                                                          hex("z.txt") + bytes + hex(utf8) + (zip ? " utf8\n" : "\n"));
    EXPECT_EQ(Read(fresh.get(), latin), "latin\n");
  }
  // A 7z stores its names as UTF-16: one that is no UTF-8 is refused and
  // the archive stays as it was.
  ToolOk({"7z", "a", "-bd", "-bso0", "n.7z", "k.txt"});
  const std::string before = ReadTestFile(Folder.File("n.7z"));
  const IVfsEntryExRef seven = LocalEntry("n.7z");
  ASSERT_EQ(List(seven.get()), "");
  EXPECT_THAT(One([&](TJobContext* C) { return C->MakeJob<TVfsPutFileJob>(source, seven.get(), put, nullptr); }),
              HasSubstr("it is not UTF-8"));
  EXPECT_EQ(ReadTestFile(Folder.File("n.7z")), before);
  // The refusal concerns the one name, not the archive: the same entry then takes a name that is
  // valid UTF-8.
  EXPECT_EQ(One([&](TJobContext* C) { return C->MakeJob<TVfsPutFileJob>(source, seven.get(), utf8, nullptr); }), "");
  const IVfsEntryExRef sevenFresh = LocalEntry("n.7z", NewLocalRoot().get());
  ASSERT_EQ(List(sevenFresh.get()), "");
  EXPECT_EQ(Read(sevenFresh.get(), utf8), "put\n");
  for (const std::string& file : TestFolderNames(Folder.Path())) EXPECT_FALSE(VtIsSiblingTempName(file)) << file;
}
