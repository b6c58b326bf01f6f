// Copy and move jobs, and the local resource's uploads, copies and moves, on
// real files in a temporary folder; a stream-only store stands for a remote
// one.
#include "Dv/DvJobsTestSupport.h"
#include "TestFiles.h"
#include "VfsCopyJobs.h"
#include "VfsEntryImpl.h"
#include "VfsFileCache.h"
#include "VfsLocalResourceImpl.h"
#include "VfsLocalTree.h"
#include "VfsTestStreamResource.h"
#include "VtStreams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::UnorderedElementsAre;

// A temporary folder ("src/" and "dst/" inside) seen through a private local
// root, and jobs run to their end.
class TVfsCopyJobsTest : public TJobsTest {
protected:
  TVfsCopyJobsTest()
  {
    mkdir(Folder.File("src").c_str(), 0755);
    mkdir(Folder.File("dst").c_str(), 0755);
  }
  ~TVfsCopyJobsTest() override
  {
    VfsSetLocalCopyHook(nullptr);
    for (auto& context : Contexts) context->WaitFor();
  }

  // The local folder or file at the path below the temporary folder, a
  // folder listed.
  IVfsEntryExRef Entry(const std::string& APath)
  {
    std::string rest;
    IVfsEntryExRef entry = Tree.Get(Folder.File(APath), &rest);
    EXPECT_EQ(rest, "") << APath;
    if (entry->IsDir()) Tree.Load(entry.get());
    return entry;
  }
  static std::vector<std::string> Names(IVfsEntryEx* AFolder) { return TVfsLocalTree::Names(AFolder); }
  // The names on disk in the folder at APath below the temporary folder.
  std::vector<std::string> DiskNames(const std::string& APath)
  {
    std::vector<std::string> names;
    TVtFindData data;
    if (VtFindFirst(Folder.File(APath) + "/*", data)) {
      do
        if (data.Name != "." && data.Name != "..") names.push_back(data.Name);
      while (VtFindNext(data));
      VtFindClose(data);
    }
    return names;
  }
  // Runs AJob's context to its end; the job's final state.
  static TJobStatus Finish(TJob* AJob)
  {
    AJob->Context()->Run();
    AJob->Context()->WaitFor();
    return AJob->Status();
  }
  TJobStatus Copy(IVfsEntry* ASource, IVfsEntry* ADest, const std::string& ANewName, TVfsCopyToOptions AOptions = {})
  {
    return Finish(NewContext()->MakeJob<TVfsCopyToJob>(ASource, ADest, ANewName, AOptions));
  }
  TJobStatus Move(IVfsEntry* ASource, IVfsEntry* ADest, const std::string& ANewName)
  {
    return Finish(NewContext()->MakeJob<TVfsMoveToJob>(ASource, ADest, ANewName, TVfsCopyToOptions()));
  }

  TTestFolder Folder;
  TVfsLocalTree Tree;
  TVfsLocalResource* Local = Tree.Resource;
};

// Copying Readme.TXT over readme.txt: with the option the copy takes the
// source's case, on the disk and in the tree, whether the disk copies or the
// source's store writes the file.
TEST_F(TVfsCopyJobsTest, NameCaseOfTheSourceReplacesTheTargetsOnlyWithTheOption)
{
  mkdir(Folder.File("remote").c_str(), 0755);
  TTestStreamStore store(Folder.File("remote"));
  WriteTestFile(Folder.File("src/Readme.TXT"), "new");
  WriteTestFile(Folder.File("remote/Readme.TXT"), "new");
  struct TCase {
    TVfsCopyToOptions Options;
    bool FromStore;
    const char* Expected;
  };
  for (const TCase& c : {TCase{{ctoCopyNameCase}, false, "Readme.TXT"}, TCase{{}, false, "readme.txt"},
                         TCase{{ctoCopyNameCase}, true, "Readme.TXT"}, TCase{{}, true, "readme.txt"}}) {
    SCOPED_TRACE(testing::Message() << c.Expected << c.FromStore);
    WriteTestFile(Folder.File("dst/readme.txt"), "old");
    const IVfsEntryExRef dst = Entry("dst");
    const IVfsEntryExRef source = c.FromStore ? store.Find("Readme.TXT") : Entry("src/Readme.TXT");
    EXPECT_EQ(Copy(source.get(), dst.get(), "readme.txt", c.Options), jsSuccess);
    EXPECT_THAT(DiskNames("dst"), ElementsAre(c.Expected));
    EXPECT_EQ(ReadTestFile(Folder.File("dst/") + c.Expected), "new");
    EXPECT_THAT(Names(dst.get()), ElementsAre(c.Expected));
    unlink((Folder.File("dst/") + c.Expected).c_str());
  }
}

TEST_F(TVfsCopyJobsTest, AnEmptyNewNameCopiesUnderTheSourcesNameWithItsModeAndTime)
{
  WriteTestFile(Folder.File("src/a.sh"), "#!/bin/sh\n");
  chmod(Folder.File("src/a.sh").c_str(), 0750);
  VtSetFileTime(Folder.File("src/a.sh"), VtEncodeDateTime(2001, 2, 3, 4, 5, 6, 0), true);
  const IVfsEntryExRef dst = Entry("dst");
  EXPECT_EQ(Copy(Entry("src/a.sh").get(), dst.get(), ""), jsSuccess);
  struct stat st;
  ASSERT_EQ(stat(Folder.File("dst/a.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(VtGetFileTime(Folder.File("dst/a.sh")), VtGetFileTime(Folder.File("src/a.sh")));
  EXPECT_EQ(ReadTestFile(Folder.File("dst/a.sh")), "#!/bin/sh\n");
  EXPECT_THAT(Names(dst.get()), ElementsAre("a.sh"));
}

// Whether the mode the new file was created with already is the source's or
// not, the copy ends with the source's permission bits.
TEST_F(TVfsCopyJobsTest, ANewTargetEndsWithTheSourcesModeWhateverItWasCreatedWith)
{
  // The process's mask, read without setting it (pool threads may be
  // creating files meanwhile).
  mode_t mask = 022;
  std::istringstream status(ReadTestFile("/proc/self/status"));
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Umask:")) mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  const IVfsEntryExRef dst = Entry("dst");
  for (const mode_t mode : {mode_t(0666) & ~mask, mode_t(0666), mode_t(0600), mode_t(0755), mode_t(0400)}) {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    const std::string name = "m" + std::to_string(mode);
    WriteTestFile(Folder.File("src/" + name), "x");
    ASSERT_EQ(chmod(Folder.File("src/" + name).c_str(), mode), 0);
    EXPECT_EQ(Copy(Entry("src/" + name).get(), dst.get(), ""), jsSuccess);
    struct stat st;
    ASSERT_EQ(stat(Folder.File("dst/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}

// The copied entry in the tree says what the disk says of the new file:
// size, permission bits, time and the read-only flag.
TEST_F(TVfsCopyJobsTest, TheCopiedEntryMatchesTheNewFileOnDisk)
{
  const IVfsEntryExRef dst = Entry("dst");
  for (const mode_t mode : {mode_t(0640), mode_t(0444)}) {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    const std::string name = "e" + std::to_string(mode);
    WriteTestFile(Folder.File("src/" + name), std::string(1000 + mode, 'x'));
    ASSERT_EQ(chmod(Folder.File("src/" + name).c_str(), mode), 0);
    VtSetFileTime(Folder.File("src/" + name), VtEncodeDateTime(2003, 4, 5, 6, 7, 8, 0), true);
    ASSERT_EQ(Copy(Entry("src/" + name).get(), dst.get(), ""), jsSuccess);
    IVfsEntryExRef copied;
    ASSERT_TRUE(dst->FindChild(name, copied, false));
    struct stat st;
    ASSERT_EQ(stat(Folder.File("dst/" + name).c_str(), &st), 0);
    EXPECT_EQ(copied->Size(), st.st_size);
    EXPECT_EQ(copied->Size(), 1000 + mode);
    EXPECT_EQ(copied->UnixMode() & 07777, mode);
    // Read-only: no write bit for the owner, or no write access for us.
    EXPECT_EQ(copied->IsReadOnly(), !(mode & S_IWUSR) || access(Folder.File("dst/" + name).c_str(), W_OK) != 0);
    EXPECT_EQ(DateTimeToVtTime(copied->LastModified()), VtGetFileTime(Folder.File("dst/" + name)));
  }
}

// A copy beside its source, new and then over the first copy, leaves the
// source as it was.
TEST_F(TVfsCopyJobsTest, ACopyInsideItsOwnFolderMakesThenReplacesTheCopy)
{
  WriteTestFile(Folder.File("src/a.txt"), "first");
  const IVfsEntryExRef src = Entry("src");
  EXPECT_EQ(Copy(Entry("src/a.txt").get(), src.get(), "b.txt"), jsSuccess);
  WriteTestFile(Folder.File("src/a.txt"), "second");
  EXPECT_EQ(Copy(Entry("src/a.txt").get(), src.get(), "b.txt"), jsSuccess);
  EXPECT_EQ(ReadTestFile(Folder.File("src/a.txt")), "second");
  EXPECT_EQ(ReadTestFile(Folder.File("src/b.txt")), "second");
  EXPECT_THAT(DiskNames("src"), UnorderedElementsAre("a.txt", "b.txt"));
  EXPECT_THAT(Names(src.get()), ElementsAre("a.txt", "b.txt"));
}

// Copies into a folder reuse what they know of it only while its path still
// leads there: a folder put in its place since receives the next copy.
TEST_F(TVfsCopyJobsTest, ACopyGoesIntoTheFolderThatLiesAtTheDestinationsPathNow)
{
  WriteTestFile(Folder.File("src/a.txt"), "first");
  WriteTestFile(Folder.File("src/b.txt"), "second");
  const IVfsEntryExRef dst = Entry("dst");
  EXPECT_EQ(Copy(Entry("src/a.txt").get(), dst.get(), ""), jsSuccess);
  ASSERT_EQ(rename(Folder.File("dst").c_str(), Folder.File("old").c_str()), 0);
  ASSERT_EQ(mkdir(Folder.File("dst").c_str(), 0755), 0);
  EXPECT_EQ(Copy(Entry("src/b.txt").get(), dst.get(), ""), jsSuccess);
  EXPECT_THAT(DiskNames("old"), ElementsAre("a.txt"));
  EXPECT_THAT(DiskNames("dst"), ElementsAre("b.txt"));
  EXPECT_EQ(ReadTestFile(Folder.File("dst/b.txt")), "second");
  // Gone altogether: the copy fails and writes nowhere.
  ASSERT_EQ(rename(Folder.File("dst").c_str(), Folder.File("older").c_str()), 0);
  EXPECT_EQ(Copy(Entry("src/a.txt").get(), dst.get(), ""), jsError);
  EXPECT_THAT(DiskNames("older"), ElementsAre("b.txt"));
  EXPECT_THAT(DiskNames("old"), ElementsAre("a.txt"));
}

TEST_F(TVfsCopyJobsTest, ALinkIsRecreatedAsALink)
{
  WriteTestFile(Folder.File("src/target.txt"), "content");
  ASSERT_EQ(symlink("target.txt", Folder.File("src/link").c_str()), 0);
  IVfsEntryExRef link;
  ASSERT_TRUE(Entry("src")->FindChild("link", link, false));
  ASSERT_EQ(link->EntryType(), etLink);
  EXPECT_EQ(Copy(link.get(), Entry("dst").get(), ""), jsSuccess);
  EXPECT_EQ(VtGetSymlinkTarget(Folder.File("dst/link")), "target.txt");
}

// A copied link or file replaces whatever file or link lies at the target
// name, in one step, on the disk and in the tree; a folder there stays, as
// does the old item when the copy fails; nothing is left beside the name.
TEST_F(TVfsCopyJobsTest, ALinkOrFileReplacesAFileOrLinkAtTheTargetName)
{
  WriteTestFile(Folder.File("src/new.txt"), "new");
  ASSERT_EQ(symlink("new.txt", Folder.File("src/link").c_str()), 0);
  IVfsEntryExRef link, file;
  ASSERT_TRUE(Entry("src")->FindChild("link", link, false));
  ASSERT_TRUE(Entry("src")->FindChild("new.txt", file, false));
  struct TCase {
    const char* Name;
    TVfsEntryType Source;
    TVfsEntryType Old;  // what lies at the target name before
    bool Cancel;        // the file's copy is cancelled once complete, before its rename
    TJobStatus Status;
  };
  for (const TCase& c : {TCase{"link over a link", etLink, etLink, false, jsSuccess},
                         TCase{"link over a file", etLink, etFile, false, jsSuccess},
                         TCase{"link over a folder", etLink, etDir, false, jsError},
                         TCase{"file over a link", etFile, etLink, false, jsSuccess},
                         TCase{"file over a link, cancelled", etFile, etLink, true, jsCancelled}}) {
    SCOPED_TRACE(c.Name);
    const std::string target = Folder.File("dst/t");
    if (c.Old == etLink) {
      ASSERT_EQ(symlink("old.txt", target.c_str()), 0);
    } else if (c.Old == etFile) {
      WriteTestFile(target, "old");
    } else {
      ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
      WriteTestFile(target + "/inner", "inner");
    }
    const IVfsEntryExRef dst = Entry("dst");
    if (c.Cancel)
      VfsSetLocalCopyHook([](TJob* AJob, std::int64_t ADone) {
        if (ADone < 0) AJob->Cancel();
      });
    EXPECT_EQ(Copy(c.Source == etLink ? link.get() : file.get(), dst.get(), "t"), c.Status);
    VfsSetLocalCopyHook(nullptr);
    EXPECT_THAT(DiskNames("dst"), ElementsAre("t"));
    const bool replaced = c.Status == jsSuccess;
    const TVfsEntryType now = replaced ? c.Source : c.Old;
    IVfsEntryExRef child;
    ASSERT_TRUE(dst->FindChild("t", child, false));
    EXPECT_EQ(child->EntryType(), now);
    if (now == etLink) {
      EXPECT_EQ(VtGetSymlinkTarget(target), replaced ? "new.txt" : "old.txt");
    } else if (now == etFile) {
      EXPECT_EQ(VtGetSymlinkTarget(target), "");
      EXPECT_EQ(ReadTestFile(target), replaced ? "new" : "old");
    } else {
      EXPECT_EQ(ReadTestFile(target + "/inner"), "inner");
      unlink((target + "/inner").c_str());
    }
    remove(target.c_str());
  }
}

TEST_F(TVfsCopyJobsTest, AMoveOnOneDiskIsOneRename)
{
  WriteTestFile(Folder.File("src/a.txt"), "moved");
  const std::int64_t inode = VtGetFileInode(Folder.File("src/a.txt"));
  const IVfsEntryExRef src = Entry("src");
  const IVfsEntryExRef dst = Entry("dst");
  IVfsEntryExRef file;
  ASSERT_TRUE(src->FindChild("a.txt", file, false));
  EXPECT_EQ(Move(file.get(), dst.get(), "b.txt"), jsSuccess);
  EXPECT_EQ(VtGetFileInode(Folder.File("dst/b.txt")), inode);
  EXPECT_THAT(DiskNames("src"), ElementsAre());
  EXPECT_THAT(Names(src.get()), ElementsAre());
  EXPECT_THAT(Names(dst.get()), ElementsAre("b.txt"));
}

TEST_F(TVfsCopyJobsTest, AMoveAcrossStoresCopiesThenDeletesAndAFailedCopyKeepsTheSource)
{
  mkdir(Folder.File("remote").c_str(), 0755);
  TTestStreamStore store(Folder.File("remote"));
  WriteTestFile(Folder.File("remote/r.txt"), "remote content");
  const IVfsEntryExRef dst = Entry("dst");

  store.Resource->FailGetStream = true;
  EXPECT_EQ(Move(store.Find("r.txt").get(), dst.get(), ""), jsError);
  EXPECT_EQ(ReadTestFile(Folder.File("remote/r.txt")), "remote content");
  EXPECT_THAT(DiskNames("dst"), ElementsAre());

  store.Resource->FailGetStream = false;
  store.Resource->GetStreamCalls = 0;
  EXPECT_EQ(Move(store.Find("r.txt").get(), dst.get(), ""), jsSuccess);
  EXPECT_EQ(store.Resource->GetStreamCalls, 1);
  EXPECT_EQ(ReadTestFile(Folder.File("dst/r.txt")), "remote content");
  EXPECT_THAT(DiskNames("remote"), ElementsAre());
  EXPECT_THAT(Names(store.Root.get()), ElementsAre());
  EXPECT_THAT(Names(dst.get()), ElementsAre("r.txt"));
}

// A new target takes its name only once it is complete (a kill leaves the
// name free, never a half file): while the data goes and once it is written
// but not yet in place, nothing lies there. The same for a file the source's
// store writes and for a move across volumes; at the end the file has the
// mode a new file gets and the folder holds nothing else.
TEST_F(TVfsCopyJobsTest, ANewTargetTakesItsNameOnlyWhenComplete)
{
  const std::string data(3 * 1024 * 1024 + 5, 'd');
  WriteTestFile(Folder.File("src/a.bin"), data);
  mkdir(Folder.File("remote").c_str(), 0755);
  TTestStreamStore store(Folder.File("remote"));
  WriteTestFile(Folder.File("remote/a.bin"), data);
  std::string other = "/dev/shm/vfs-copy-XXXXXX";
  struct stat here, there;
  const bool haveOther = mkdtemp(other.data()) != nullptr && stat(other.c_str(), &there) == 0 &&
                         stat(Folder.Path().c_str(), &here) == 0 && here.st_dev != there.st_dev;
  struct TCase {
    const char* Name;
    std::function<TJobStatus()> Run;
  };
  const std::vector<TCase> cases = {
      {"local copy", [&] { return Copy(Entry("src/a.bin").get(), Entry("dst").get(), "b.bin"); }},
      {"from a store", [&] { return Copy(store.Find("a.bin").get(), Entry("dst").get(), "b.bin"); }},
      {"move across volumes", [&] {
         WriteTestFile(other + "/a.bin", data);
         const IVfsEntryExRef source = Tree.Get(other + "/a.bin");
         return Move(source.get(), Entry("dst").get(), "b.bin");
       }}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (std::string(c.Name) == "move across volumes" && !haveOther) continue;
    int calls = 0, seen = 0;
    VfsSetLocalCopyHook([&](TJob*, std::int64_t) {
      ++calls;
      struct stat st;
      if (lstat(Folder.File("dst/b.bin").c_str(), &st) == 0) ++seen;
    });
    EXPECT_EQ(c.Run(), jsSuccess);
    VfsSetLocalCopyHook(nullptr);
    EXPECT_GT(calls, 0);
    EXPECT_EQ(seen, 0);
    EXPECT_THAT(DiskNames("dst"), ElementsAre("b.bin"));
    EXPECT_EQ(ReadTestFile(Folder.File("dst/b.bin")), data);
    unlink(Folder.File("dst/b.bin").c_str());
  }
  if (haveOther) VtEraseDir(other);
}

TEST_F(TVfsCopyJobsTest, ACopyToAStreamStoreUploadsTheStream)
{
  mkdir(Folder.File("remote").c_str(), 0755);
  TTestStreamStore store(Folder.File("remote"));
  WriteTestFile(Folder.File("src/up.txt"), "uploaded");
  EXPECT_EQ(Copy(Entry("src/up.txt").get(), store.Root.get(), ""), jsSuccess);
  EXPECT_EQ(store.Resource->PutStreamCalls, 1);
  EXPECT_EQ(ReadTestFile(Folder.File("remote/up.txt")), "uploaded");
}

// A copy stopped at any point leaves an existing target as it was and no
// file beside it; a new target is gone again.
TEST_F(TVfsCopyJobsTest, ACancelledCopyLeavesTheTargetUnchanged)
{
  constexpr std::int64_t Size = 100 * 1024 * 1024;
  std::string source(Size, '\0');
  for (std::int64_t i = 0; i < Size; i += 4096) source[i] = static_cast<char>('a' + (i / 4096) % 26);
  WriteTestFile(Folder.File("src/big.bin"), source);
  source.clear();
  const std::string old = "the old content";
  struct TCase {
    const char* Name;
    std::int64_t CancelAt;  // bytes done; -1 once complete, before the rename
    bool Existing;
  };
  for (const TCase& c : {TCase{"first step", 0, true}, TCase{"halfway", Size / 2, true},
                         TCase{"last step", Size, true}, TCase{"complete", -1, true},
                         TCase{"new target halfway", Size / 2, false}}) {
    SCOPED_TRACE(c.Name);
    if (c.Existing) WriteTestFile(Folder.File("dst/big.bin"), old);
    VfsSetLocalCopyHook([&](TJob* AJob, std::int64_t ADone) {
      if (c.CancelAt < 0 ? ADone < 0 : ADone >= c.CancelAt) AJob->Cancel();
    });
    const TJobStatus status = Copy(Entry("src/big.bin").get(), Entry("dst").get(), "");
    VfsSetLocalCopyHook(nullptr);
    EXPECT_EQ(status, jsCancelled);
    if (c.Existing) {
      EXPECT_THAT(DiskNames("dst"), ElementsAre("big.bin"));
      EXPECT_EQ(ReadTestFile(Folder.File("dst/big.bin")), old);
    } else {
      EXPECT_THAT(DiskNames("dst"), ElementsAre());
    }
    unlink(Folder.File("dst/big.bin").c_str());
  }
}

// The source's store writing the local target itself: a failed transfer
// leaves an existing file byte for byte and removes a new one.
TEST_F(TVfsCopyJobsTest, AFailedDownloadLeavesAnExistingTargetAndRemovesANewOne)
{
  mkdir(Folder.File("remote").c_str(), 0755);
  TTestStreamStore store(Folder.File("remote"));
  WriteTestFile(Folder.File("remote/r.bin"), std::string(300000, 'r'));
  store.Resource->FailGetStream = true;
  store.Resource->FailAfterBytes = 100000;
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing);
    if (existing) WriteTestFile(Folder.File("dst/r.bin"), "old");
    EXPECT_EQ(Copy(store.Find("r.bin").get(), Entry("dst").get(), ""), jsError);
    if (existing) {
      EXPECT_EQ(ReadTestFile(Folder.File("dst/r.bin")), "old");
    }
    EXPECT_THAT(DiskNames("dst"), existing ? std::vector<std::string>{"r.bin"} : std::vector<std::string>{});
    unlink(Folder.File("dst/r.bin").c_str());
  }
}

TEST_F(TVfsCopyJobsTest, ANameThatIsNotUTF8SurvivesCopyAndMove)
{
  const std::string name = "\xFF\xFE.bin";
  WriteTestFile(Folder.File("src/" + name), "bytes");
  const IVfsEntryExRef dst = Entry("dst");
  EXPECT_EQ(Copy(Entry("src/" + name).get(), dst.get(), ""), jsSuccess);
  EXPECT_EQ(ReadTestFile(Folder.File("dst/" + name)), "bytes");
  mkdir(Folder.File("moved").c_str(), 0755);
  IVfsEntryExRef copied;
  ASSERT_TRUE(dst->FindChild(name, copied, false));
  const IVfsEntryExRef moved = Entry("moved");
  EXPECT_EQ(Move(copied.get(), moved.get(), ""), jsSuccess);
  EXPECT_EQ(ReadTestFile(Folder.File("moved/" + name)), "bytes");
  EXPECT_THAT(DiskNames("dst"), ElementsAre());
  EXPECT_THAT(Names(moved.get()), ElementsAre(name));
}

// A link at the target name, there before the copy or put there while it
// runs, is replaced; the file it leads to keeps its content.
TEST_F(TVfsCopyJobsTest, ALinkAtTheTargetNameIsReplacedNeverWrittenThrough)
{
  mkdir(Folder.File("remote").c_str(), 0755);
  TTestStreamStore store(Folder.File("remote"));
  WriteTestFile(Folder.File("remote/t.txt"), std::string(3 << 20, 'n'));
  WriteTestFile(Folder.File("src/t.txt"), std::string(3 << 20, 'n'));
  const std::string victim = Folder.File("victim.txt");
  const std::string target = Folder.File("dst/t.txt");
  struct TCase {
    const char* Name;
    bool FromStore;  // the stream store writes the target, else a copy on the disk
    bool DuringCopy;
  };
  for (const TCase& c : {TCase{"copy, link before", false, false}, TCase{"copy, link placed while copying", false, true},
                         TCase{"download, link before", true, false}}) {
    SCOPED_TRACE(c.Name);
    WriteTestFile(victim, "victim");
    if (c.DuringCopy) {
      WriteTestFile(target, "old");
      VfsSetLocalCopyHook([&](TJob*, std::int64_t ADone) {
        if (ADone > 0 && VtFileExists(target) && !VtGetSymlinkTarget(target).size()) {
          unlink(target.c_str());
          symlink(victim.c_str(), target.c_str());
        }
      });
    } else {
      ASSERT_EQ(symlink(victim.c_str(), target.c_str()), 0);
    }
    const IVfsEntryExRef source = c.FromStore ? store.Find("t.txt") : Entry("src/t.txt");
    EXPECT_EQ(Copy(source.get(), Entry("dst").get(), ""), jsSuccess);
    VfsSetLocalCopyHook(nullptr);
    EXPECT_EQ(ReadTestFile(victim), "victim");
    EXPECT_EQ(VtGetSymlinkTarget(target), "");
    EXPECT_EQ(ReadTestFile(target), std::string(3 << 20, 'n'));
    unlink(target.c_str());
  }
}

// The resource's own uploads: a put over an existing file keeps its look, a
// template from another store gives its time and permissions but no set-id
// or sticky bits.
TEST_F(TVfsCopyJobsTest, UploadsTakeTheTemplatesPermissionsWithoutSetIdBitsFromAnotherStore)
{
  mkdir(Folder.File("remote").c_str(), 0755);
  TTestStreamStore store(Folder.File("remote"));
  WriteTestFile(Folder.File("remote/x"), "x");
  const IVfsEntryExRef remote = store.Find("x");
  remote->SetUnixMode(S_IFREG | 04755);
  const IVfsEntryExRef dst = Entry("dst");
  TMemoryStream data;
  data.WriteBuffer("put", 3);
  data.SetPosition(0);
  Local->PutStream(nullptr, nullptr, &data, dst.get(), "p", remote.get());
  struct stat st;
  ASSERT_EQ(stat(Folder.File("dst/p").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(ReadTestFile(Folder.File("dst/p")), "put");

  WriteTestFile(Folder.File("src/f"), "file");
  chmod(Folder.File("dst/p").c_str(), 0604);
  Local->PutFile(nullptr, nullptr, Folder.File("src/f"), dst.get(), "p", nullptr);
  ASSERT_EQ(stat(Folder.File("dst/p").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u | S_IWUSR);
  EXPECT_EQ(ReadTestFile(Folder.File("dst/p")), "file");
  EXPECT_THAT(DiskNames("dst"), ElementsAre("p"));
}

// A download into a local folder is written by the source's store itself,
// unless the caller forbids it: then the content comes through the cache.
// Between two stores that are not the disk the content always does.
TEST_F(TVfsCopyJobsTest, ADownloadBypassesTheCacheUnlessForbidden)
{
  mkdir(Folder.File("remote").c_str(), 0755);
  mkdir(Folder.File("other").c_str(), 0755);
  TTestStreamStore store(Folder.File("remote"));
  TTestStreamStore other(Folder.File("other"), "stream://other");
  WriteTestFile(Folder.File("remote/r.txt"), "remote content");
  const IVfsEntryExRef source = store.Find("r.txt");
  const IVfsEntryExRef dst = Entry("dst");
  TVfsFileCache& cache = VfsManager()->FileCache();
  struct TCase {
    TVfsCopyToOptions Options;
    bool ToOtherStore;
    bool Cached;
  };
  for (const TCase& c : {TCase{{}, false, false}, TCase{{ctoDontBypassCache}, false, true}, TCase{{}, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.Options.Contains(ctoDontBypassCache) << c.ToOtherStore);
    cache.InvalidateCache(source.get());
    IVfsEntry* dest = c.ToOtherStore ? static_cast<IVfsEntry*>(other.Root.get()) : dst.get();
    EXPECT_EQ(Copy(source.get(), dest, "copy.txt", c.Options), jsSuccess);
    EXPECT_EQ(ReadTestFile(Folder.File(c.ToOtherStore ? "other/copy.txt" : "dst/copy.txt")), "remote content");
    EXPECT_EQ(cache.IsCached(source.get()), c.Cached);
  }
  cache.InvalidateCache(source.get());
}
