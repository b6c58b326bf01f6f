// Reading and writing files through the manager, on real files in a
// temporary folder: where the written content goes, what becomes of the old
// file, its links and its backup, and what a cancelled or failed write
// leaves behind.
#include "Dv/DvJobsTestSupport.h"
#include "TestFiles.h"
#include "VfsEntryImpl.h"
#include "VfsFileCache.h"
#include "VfsLocalResourceImpl.h"
#include "VfsManagerFiles.h"
#include "VfsManagerImpl.h"
#include "VfsTestStreamResource.h"
#include "VtStreams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using testing::HasSubstr;
using testing::ThrowsMessage;

namespace {

std::string ManagerFilesBackupName(const std::string& AFileName) { return AFileName + ".bak"; }

struct stat ManagerFilesLStat(const std::string& APath)
{
  struct stat st {};
  EXPECT_TRUE(VtGetLStat(APath, st)) << APath;
  return st;
}

}  // namespace

// A local root "/" of its own and the test folder's entry; backups are
// named "NAME.bak" unless a backup folder is set.
class TVfsManagerFilesTest : public TJobsTest {
protected:
  TVfsManagerFilesTest()
  {
    auto resource = std::make_unique<TVfsLocalResource>();
    Resource = resource.get();
    Root = TVfsEntry::CreateRoot(std::move(resource), "/");
    std::string rest;
    Dir = Resource->GetEntry(nullptr, nullptr, Root.get(), Folder.Path().substr(0, Folder.Path().size() - 1), rest);
    FOldBackupName = VfsGetBackupName.exchange(&ManagerFilesBackupName);
    FOldBackupDir = VfsBackupDir();
    VfsSetBackupDir({});
  }
  ~TVfsManagerFilesTest() override
  {
    for (auto& context : Contexts) context->WaitFor();
    VfsGetBackupName = FOldBackupName;
    VfsSetBackupDir(FOldBackupDir);
    Resource->Finalize();
    Root->DestroyRoot();
  }

  // Runs AContext to its end; true when every job succeeded.
  static bool Finish(TJobContext* AContext)
  {
    AContext->Run();
    return AContext->WaitFor();
  }

  // Asks for a place to write AName, writes AData there and finishes the
  // write: the file name handed out, "" when the write job failed. ACommit
  // receives the commit job.
  std::string Save(const std::string& AName, const std::string& AData, TVfsWriteOptions AOptions = {},
                   TJob** ACommit = nullptr, IVfsEntryEx* AFolder = nullptr)
  {
    TJobContext* context = NewContext();
    TVfsGetWriteFileJob* job = VfsManager()->GetWriteFile(context, AFolder ? AFolder : Dir.get(), AName, AOptions);
    if (!Finish(context)) return "";
    const std::string file = job->ResultFileName();
    WriteTestFile(file, AData);
    TJob* commit = VfsManager()->FinishFileWrite(file);
    if (ACommit) *ACommit = commit;
    Finish(context);
    return file;
  }

  IVfsEntryExRef Child(const std::string& AName)
  {
    IVfsEntryExRef child;
    Dir->FindChild(AName, child, false);
    return child;
  }

  TTestFolder Folder;
  TVfsLocalResource* Resource;
  TVfsRef<TVfsEntry> Root;
  IVfsEntryExRef Dir;

private:
  TVfsGetBackupName FOldBackupName;
  std::string FOldBackupDir;
};

TEST_F(TVfsManagerFilesTest, LocalEntriesAreReadWhereTheyLieAndLinksAreNoFiles)
{
  WriteTestFile(Folder.File("a.txt"), "alpha");
  ASSERT_TRUE(VtCreateSymlink("a.txt", Folder.File("link")));
  TJobContext* context = NewContext();
  TJob* listing = Dir->EnumChildren(context, false);
  ASSERT_TRUE(Finish(context));
  ASSERT_EQ(listing->Status(), jsSuccess);
  const IVfsEntryExRef file = Child("a.txt");
  const IVfsEntryExRef link = Child("link");
  ASSERT_TRUE(file && link);
  ASSERT_EQ(link->EntryType(), etLink);

  TJob* name = VfsManager()->GetReadFile(context, file.get());
  TJob* linkName = VfsManager()->GetReadFile(context, link.get());
  TJob* stream = VfsManager()->GetReadStream(context, file.get(), sbSequentialScan);
  TJob* linkStream = VfsManager()->GetReadStream(context, link.get(), sbNormal);
  Finish(context);

  EXPECT_EQ(name->GetResult().String, Folder.File("a.txt"));
  EXPECT_EQ(linkName->Status(), jsError);
  EXPECT_EQ(linkName->ErrorMessage(), "Opening a symlink as a file is not supported");
  const auto ReadAll = [](TJob* AJob) {
    auto s = std::static_pointer_cast<TStream>(AJob->GetResult().Object);
    std::string text(static_cast<std::size_t>(s->Size()), '\0');
    s->ReadBuffer(text.data(), s->Size());
    return text;
  };
  EXPECT_EQ(ReadAll(stream), "alpha");
  EXPECT_EQ(ReadAll(linkStream), "a.txt");
}

TEST_F(TVfsManagerFilesTest, AStreamOfAFileThatCannotBeOpenedFailsWhenTakenAndTheJobKeepsTheError)
{
  TJobContext* context = NewContext();
  auto* job = context->MakeJob<TVfsGetReadFileStreamJob>(Folder.File("missing"), sbNormal);
  EXPECT_EQ(job->Status(), jsSuccess);
  EXPECT_THAT([&] { job->GetResult(); }, ThrowsMessage<EFOpenError>(HasSubstr("missing")));
  EXPECT_EQ(job->Status(), jsError);
  Finish(context);
}

// Saving over an existing file: the content goes to a new file in the same
// folder that takes the target's name in one step; a backup keeps the old
// content beside it.
TEST_F(TVfsManagerFilesTest, SavingOverAFileRenamesATemporaryFileOfItsFolderOverIt)
{
  struct TCase {
    TVfsWriteOptions Options;
    bool BackupDir;
    std::vector<std::string> Names;  // in the folder afterwards
  };
  const TCase cases[] = {
      {{}, false, {"t.txt"}},
      {{woCreateBackup}, false, {"t.txt", "t.txt.bak"}},
      {{woCreateBackup}, true, {"t.txt"}},
  };
  // The backup folder does not exist yet: the first backup makes it.
  TTestFolder backups;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Names.size() + c.BackupDir);
    VfsSetBackupDir(c.BackupDir ? backups.File("saved") : "");
    WriteTestFile(Folder.File("t.txt"), "old");
    VtDeleteFile(Folder.File("t.txt.bak"));
    const ino_t before = ManagerFilesLStat(Folder.File("t.txt")).st_ino;
    TJob* commit = nullptr;
    const std::string file = Save("t.txt", "new content", c.Options, &commit);
    EXPECT_EQ(VtExtractFilePath(file), Folder.Path());
    EXPECT_NE(file, Folder.File("t.txt"));
    ASSERT_TRUE(commit);
    EXPECT_EQ(commit->Status(), jsSuccess) << commit->ErrorMessage();
    EXPECT_THAT(commit, testing::WhenDynamicCastTo<TVfsReplaceLocalFileJob*>(testing::NotNull()));
    EXPECT_EQ(ReadTestFile(Folder.File("t.txt")), "new content");
    // The written file itself took the name.
    EXPECT_NE(ManagerFilesLStat(Folder.File("t.txt")).st_ino, before);
    EXPECT_EQ(TestFolderNames(Folder.Path()), c.Names);
    if (c.BackupDir) {
      EXPECT_EQ(ReadTestFile(backups.File("saved/t.txt")), "old");
    } else if (c.Options.Contains(woCreateBackup)) {
      EXPECT_EQ(ReadTestFile(Folder.File("t.txt.bak")), "old");
    }
    const IVfsEntryExRef entry = Child("t.txt");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Size(), 11);
  }
}

// A new file is written beside its name too: until the write is finished the
// name holds nothing (a kill leaves no half file there), a cancelled write
// leaves nothing, and a finished one has the mode a file made there gets.
TEST_F(TVfsManagerFilesTest, ANewFileIsWrittenBesideItsNameAndACancelledWriteRemovesIt)
{
  TJobContext* context = NewContext();
  TVfsGetWriteStreamJob* job = VfsManager()->GetWriteStream(context, Dir.get(), "new.txt", {});
  ASSERT_TRUE(Finish(context));
  std::unique_ptr<TVfsWriteStream> stream = job->TakeStream();
  ASSERT_TRUE(stream);
  EXPECT_EQ(VtExtractFilePath(stream->FileName()), Folder.Path());
  EXPECT_TRUE(VtIsSiblingTempName(VtExtractFileName(stream->FileName())));
  stream->WriteBuffer("part", 4);
  EXPECT_FALSE(VtFileExists(Folder.File("new.txt")));
  VfsManager()->CancelStreamWrite(std::move(stream));
  Finish(context);
  EXPECT_THAT(TestFolderNames(Folder.Path()), testing::IsEmpty());

  // Finished, the file stays and the folder lists it.
  const std::string file = Save("kept.txt", "whole");
  EXPECT_TRUE(VtIsSiblingTempName(VtExtractFileName(file)));
  EXPECT_EQ(TestFolderNames(Folder.Path()), std::vector<std::string>{"kept.txt"});
  EXPECT_EQ(ReadTestFile(Folder.File("kept.txt")), "whole");
  EXPECT_EQ(ManagerFilesLStat(Folder.File("kept.txt")).st_mode & 07777, 0666 & ~VtProcessUmask());
  const IVfsEntryExRef entry = Child("kept.txt");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->Size(), 5);
}

// A file that appeared at the name while a new one was written is kept: the
// commit fails and the written file goes.
TEST_F(TVfsManagerFilesTest, ANewFileNeverReplacesOneThatAppearedMeanwhile)
{
  TJobContext* context = NewContext();
  TVfsGetWriteFileJob* job = VfsManager()->GetWriteFile(context, Dir.get(), "n.txt", {});
  ASSERT_TRUE(Finish(context));
  const std::string file = job->ResultFileName();
  WriteTestFile(file, "ours");
  WriteTestFile(Folder.File("n.txt"), "theirs");
  TJob* commit = VfsManager()->FinishFileWrite(file);
  Finish(context);
  EXPECT_EQ(commit->Status(), jsError);
  EXPECT_EQ(ReadTestFile(Folder.File("n.txt")), "theirs");
  EXPECT_EQ(TestFolderNames(Folder.Path()), std::vector<std::string>{"n.txt"});
}

TEST_F(TVfsManagerFilesTest, ACancelledWriteOverAFileLeavesItAndRemovesTheTemporaryFile)
{
  WriteTestFile(Folder.File("t.txt"), "old");
  TJobContext* context = NewContext();
  TVfsGetWriteStreamJob* job = VfsManager()->GetWriteStream(context, Dir.get(), "t.txt", {woCreateBackup});
  ASSERT_TRUE(Finish(context));
  std::unique_ptr<TVfsWriteStream> stream = job->TakeStream();
  ASSERT_TRUE(stream);
  const std::string temp = stream->FileName();
  EXPECT_EQ(VtExtractFilePath(temp), Folder.Path());
  stream->WriteBuffer("half", 4);
  VfsManager()->CancelStreamWrite(std::move(stream));
  Finish(context);
  EXPECT_EQ(ReadTestFile(Folder.File("t.txt")), "old");
  EXPECT_EQ(TestFolderNames(Folder.Path()), std::vector<std::string>{"t.txt"});
}

TEST_F(TVfsManagerFilesTest, FinishingANameNoWriteHandedOutOrFinishingTwiceIsRefused)
{
  EXPECT_THAT([&] { VfsManager()->FinishFileWrite(Folder.File("nobody.txt")); },
              ThrowsMessage<EResourceError>(HasSubstr("nobody.txt")));
  EXPECT_THAT([&] { VfsManager()->CancelFileWrite(Folder.File("nobody.txt")); },
              ThrowsMessage<EResourceError>(HasSubstr("nobody.txt")));
  const std::string file = Save("once.txt", "1");
  ASSERT_FALSE(file.empty());
  EXPECT_THAT([&] { VfsManager()->FinishFileWrite(file); },
              ThrowsMessage<EResourceError>(HasSubstr(VtExtractFileName(file))));
  EXPECT_EQ(ReadTestFile(Folder.File("once.txt")), "1");
}

// A read-only file stays read-only only when asked to; its content is
// replaced either way.
TEST_F(TVfsManagerFilesTest, AReadOnlyTargetIsReplacedAndKeepsItsStateWithKeepReadOnly)
{
  struct TCase {
    TVfsWriteOptions Options;
    mode_t Mode;
  };
  for (const TCase& c : {TCase{{woKeepReadOnly}, 0444}, TCase{{}, 0644}}) {
    SCOPED_TRACE(c.Mode);
    VtDeleteFile(Folder.File("ro.txt"));
    WriteTestFile(Folder.File("ro.txt"), "old");
    ASSERT_EQ(chmod(Folder.File("ro.txt").c_str(), 0444), 0);
    TJob* commit = nullptr;
    Save("ro.txt", "new", c.Options, &commit);
    ASSERT_TRUE(commit);
    EXPECT_EQ(commit->Status(), jsSuccess) << commit->ErrorMessage();
    EXPECT_EQ(ReadTestFile(Folder.File("ro.txt")), "new");
    EXPECT_EQ(ManagerFilesLStat(Folder.File("ro.txt")).st_mode & 07777, c.Mode);
  }
}

TEST(VfsManagerFiles, ClearReadOnlyTouchesOnlyAFileWithoutTheOwnerWriteBit)
{
  TTestFolder folder;
  const std::string path = folder.File("f");
  WriteTestFile(path, "x");
  std::uint16_t mode = 0;
  std::uint32_t flags = 7;
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  EXPECT_FALSE(ClearReadOnly(path, mode, flags));
  ASSERT_EQ(chmod(path.c_str(), 0440), 0);
  EXPECT_TRUE(ClearReadOnly(path, mode, flags));
  EXPECT_EQ(mode, 0440);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(ManagerFilesLStat(path).st_mode & 07777, 0640u);
  ResetReadOnly(path, mode, flags);
  EXPECT_EQ(ManagerFilesLStat(path).st_mode & 07777, 0440u);
  EXPECT_FALSE(ClearReadOnly(folder.File("missing"), mode, flags));
}

// A file with a second name keeps it: a symbolic link keeps linking to the
// file that gets the new content, and a hard-linked file gets it where it
// is, so both names show it. A failed write leaves the old content under
// every name.
class TVfsManagerFilesLinkTest : public TVfsManagerFilesTest {
protected:
  // "target" holds "old"; "name" is the file saved through, a link to it.
  void MakeLink(bool ASymbolic)
  {
    VtDeleteFile(Folder.File("name"));
    VtDeleteFile(Folder.File("target"));
    WriteTestFile(Folder.File("target"), "old");
    if (ASymbolic)
      ASSERT_TRUE(VtCreateSymlink("target", Folder.File("name")));
    else
      ASSERT_EQ(link(Folder.File("target").c_str(), Folder.File("name").c_str()), 0);
  }
  void ExpectLinked(bool ASymbolic, const std::string& AContent)
  {
    EXPECT_EQ(ReadTestFile(Folder.File("target")), AContent);
    EXPECT_EQ(ReadTestFile(Folder.File("name")), AContent);
    const struct stat name = ManagerFilesLStat(Folder.File("name"));
    if (ASymbolic) {
      EXPECT_TRUE(S_ISLNK(name.st_mode));
      EXPECT_EQ(VtGetSymlinkTarget(Folder.File("name")), "target");
    } else {
      EXPECT_EQ(name.st_ino, ManagerFilesLStat(Folder.File("target")).st_ino);
      EXPECT_EQ(name.st_nlink, 2u);
    }
    EXPECT_THAT(TestFolderNames(Folder.Path()), testing::ElementsAre("name", "target"));
  }
};

TEST_F(TVfsManagerFilesLinkTest, ALinkedTargetKeepsItsLinkWhenSavedOver)
{
  for (const bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "symbolic" : "hard");
    MakeLink(symbolic);
    TJob* commit = nullptr;
    Save("name", "new content", {}, &commit);
    ASSERT_TRUE(commit);
    EXPECT_EQ(commit->Status(), jsSuccess) << commit->ErrorMessage();
    ExpectLinked(symbolic, "new content");
  }
}

TEST_F(TVfsManagerFilesLinkTest, AFailedSaveOverASymbolicLinkLeavesTheFileItLeadsTo)
{
  MakeLink(true);
  VtReplaceFileFaultHook = [](TVtReplaceStep AStep) { return AStep == rsRename ? EIO : 0; };
  TJob* commit = nullptr;
  Save("name", "new content", {}, &commit);
  VtReplaceFileFaultHook = nullptr;
  ASSERT_TRUE(commit);
  EXPECT_EQ(commit->Status(), jsError);
  ExpectLinked(true, "old");
}

TEST_F(TVfsManagerFilesLinkTest, AFailedSaveOverAHardLinkedFilePutsItsOldContentBack)
{
  MakeLink(false);
  // Files may grow to 8 bytes: the old content fits, the new does not.
  const std::string content(64, 'n');
  TJobContext* context = NewContext();
  TVfsGetWriteFileJob* job = VfsManager()->GetWriteFile(context, Dir.get(), "name", {});
  ASSERT_TRUE(Finish(context));
  WriteTestFile(job->ResultFileName(), content);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  TJob* commit = VfsManager()->FinishFileWrite(job->ResultFileName());
  Finish(context);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(commit->Status(), jsError);
  ExpectLinked(false, "old");
}

TEST_F(TVfsManagerFilesTest, ExecutableVersionsAreReadFromTheFileAndALinkMarksAnError)
{
  WriteTestFile(Folder.File("tool.exe"), "MZ");
  ASSERT_TRUE(VtCreateSymlink("tool.exe", Folder.File("link.exe")));
  TJobContext* context = NewContext();
  Dir->EnumChildren(context, false);
  ASSERT_TRUE(Finish(context));
  const IVfsEntryExRef tool = Child("tool.exe");
  const IVfsEntryExRef link = Child("link.exe");
  ASSERT_TRUE(tool && link);
  TVfsVersion version = 1;
  ASSERT_EQ(tool->GetExeVersion(version), gaNotAvailable);
  context->MakeJob<TVfsGetExeVersionJob>(tool.get())->Run();
  context->MakeJob<TVfsGetExeVersionJob>(link.get())->Run();
  Finish(context);
  // Only the running program has version information.
  EXPECT_EQ(tool->GetExeVersion(version), gaValid);
  EXPECT_EQ(version, NIL_VERSION);
  EXPECT_EQ(link->GetExeVersion(version), gaError);
}

// A store that is not the local disk: the content is written to a private
// temporary file and uploaded on finish; a backup is the old file renamed,
// or copied where the store keeps backups as copies.
class TVfsManagerFilesStoreTest : public TVfsManagerFilesTest {
protected:
  TVfsManagerFilesStoreTest() : Store(std::make_unique<TTestStreamStore>(StoreFolder.Path())) {}
  ~TVfsManagerFilesStoreTest() override
  {
    for (auto& context : Contexts) context->WaitFor();
    Store.reset();
  }

  static ino_t Inode(const std::string& APath) { return ManagerFilesLStat(APath).st_ino; }

  TTestFolder StoreFolder;
  std::unique_ptr<TTestStreamStore> Store;
};

TEST_F(TVfsManagerFilesStoreTest, SavingIntoAnotherStoreUploadsAfterABackupByRenameOrByCopy)
{
  struct TCase {
    bool AsCopy;
    bool OldBackup;  // a backup of that name is there already
  };
  for (const TCase& c : {TCase{false, false}, TCase{false, true}, TCase{true, false}, TCase{true, true}}) {
    SCOPED_TRACE(testing::Message() << "copy " << c.AsCopy << ", old backup " << c.OldBackup);
    WriteTestFile(StoreFolder.File("t.txt"), "old");
    VtDeleteFile(StoreFolder.File("t.txt.bak"));
    if (c.OldBackup) WriteTestFile(StoreFolder.File("t.txt.bak"), "older");
    const ino_t old = Inode(StoreFolder.File("t.txt"));
    Store->Resource->SetFeature(vrfBackupAsCopy, c.AsCopy);
    Store->Load(Store->Root.get());
    const int puts = Store->Resource->PutStreamCalls;
    TJob* commit = nullptr;
    const std::string file = Save("t.txt", "new content", {woCreateBackup}, &commit, Store->Root.get());
    ASSERT_FALSE(file.empty());
    EXPECT_NE(VtExtractFilePath(file), StoreFolder.Path());
    EXPECT_FALSE(VtFileExists(file));
    ASSERT_TRUE(commit);
    EXPECT_EQ(commit->Status(), jsSuccess) << commit->ErrorMessage();
    EXPECT_THAT(commit, testing::WhenDynamicCastTo<TVfsPutLocalFileJob*>(testing::NotNull()));
    EXPECT_EQ(ReadTestFile(StoreFolder.File("t.txt")), "new content");
    EXPECT_EQ(ReadTestFile(StoreFolder.File("t.txt.bak")), "old");
    // Renamed, the old file is the backup; copied, the old file was
    // written over.
    EXPECT_EQ(Inode(StoreFolder.File(c.AsCopy ? "t.txt" : "t.txt.bak")), old);
    EXPECT_EQ(Store->Resource->PutStreamCalls, puts + (c.AsCopy ? 2 : 1));
  }
}

TEST_F(TVfsManagerFilesStoreTest, ACancelledWriteIntoAnotherStoreUploadsNothing)
{
  WriteTestFile(StoreFolder.File("t.txt"), "old");
  Store->Load(Store->Root.get());
  TJobContext* context = NewContext();
  TVfsGetWriteFileJob* job = VfsManager()->GetWriteFile(context, Store->Root.get(), "t.txt", {woCreateBackup});
  ASSERT_TRUE(Finish(context));
  const std::string file = job->ResultFileName();
  WriteTestFile(file, "half");
  VfsManager()->CancelFileWrite(file);
  Finish(context);
  EXPECT_FALSE(VtFileExists(file));
  EXPECT_EQ(Store->Resource->PutStreamCalls, 0);
  EXPECT_EQ(ReadTestFile(StoreFolder.File("t.txt")), "old");
  EXPECT_EQ(TestFolderNames(StoreFolder.Path()), std::vector<std::string>{"t.txt"});
}

TEST_F(TVfsManagerFilesStoreTest, ContentOfAnotherStoreIsReadThroughOneCachedCopy)
{
  WriteTestFile(StoreFolder.File("r.txt"), "remote");
  const IVfsEntryExRef entry = Store->Find("r.txt");
  ASSERT_TRUE(entry);
  TJobContext* context = NewContext();
  TJob* name = VfsManager()->GetReadFile(context, entry.get());
  TJob* stream = VfsManager()->GetReadStream(context, entry.get(), sbNormal);
  ASSERT_TRUE(Finish(context));
  const std::string file = name->GetResult().String;
  EXPECT_NE(VtExtractFilePath(file), StoreFolder.Path());
  EXPECT_EQ(ReadTestFile(file), "remote");
  VfsManager()->ReleaseReadFile(entry.get());
  auto* cached = dynamic_cast<TVfsGetCachedStreamJob*>(stream);
  ASSERT_TRUE(cached);
  const std::shared_ptr<TStream> content = cached->TakeStream();
  ASSERT_TRUE(content);
  std::string text(static_cast<std::size_t>(content->Size()), '\0');
  content->ReadBuffer(text.data(), content->Size());
  EXPECT_EQ(text, "remote");
  EXPECT_EQ(Store->Resource->GetStreamCalls, 1);
}

// A stream handed out commits what was written when the manager finishes
// it, and also when its owner simply frees it.
TEST_F(TVfsManagerFilesTest, AWriteStreamCommitsWhenFinishedOrFreed)
{
  for (const bool finish : {true, false}) {
    SCOPED_TRACE(finish ? "finished" : "freed");
    WriteTestFile(Folder.File("s.txt"), "old");
    TJobContext* context = NewContext();
    TVfsGetWriteStreamJob* job = VfsManager()->GetWriteStream(context, Dir.get(), "s.txt", {});
    ASSERT_TRUE(Finish(context));
    std::unique_ptr<TVfsWriteStream> stream = job->TakeStream();
    ASSERT_TRUE(stream);
    EXPECT_FALSE(job->TakeStream());
    stream->WriteBuffer("streamed", 8);
    if (finish)
      VfsManager()->FinishStreamWrite(std::move(stream));
    else
      stream.reset();
    EXPECT_TRUE(Finish(context));
    EXPECT_EQ(ReadTestFile(Folder.File("s.txt")), "streamed");
    EXPECT_EQ(TestFolderNames(Folder.Path()), std::vector<std::string>{"s.txt"});
  }
}

TEST_F(TVfsManagerFilesLinkTest, AHardLinkedTargetSavedWithABackupKeepsItsLinkAndTheBackupTheOldContent)
{
  MakeLink(false);
  TJob* commit = nullptr;
  Save("name", "new content", {woCreateBackup}, &commit);
  ASSERT_TRUE(commit);
  EXPECT_EQ(commit->Status(), jsSuccess) << commit->ErrorMessage();
  EXPECT_EQ(ReadTestFile(Folder.File("name.bak")), "old");
  VtDeleteFile(Folder.File("name.bak"));
  ExpectLinked(false, "new content");
}
