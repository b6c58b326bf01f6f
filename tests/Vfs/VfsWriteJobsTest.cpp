// The write jobs over the local store, on real files in a temporary folder:
// folders, links, deleting and trashing, renaming, attributes, and creating
// missing folders.
#include "Dv/DvJobsTestSupport.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "TestMount.h"
#include "VfsJobs.h"
#include "VfsLocalResourceImpl.h"
#include "VfsManagerImpl.h"
#include "VfsTestStreamResource.h"
#include "VfsTestSupport.h"
#include "VfsWriteJobs.h"
#include "VtFileAPI.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

// Fixture that runs single write jobs on entries of the local tree. Resolve() turns a path into an
// entry, Run() executes a job to its end and returns its error, and the tests then compare three
// things: the disk, the entries in memory and the log.
class TVfsWriteJobsTest : public TJobsTest {
protected:
  // Limits the log to warnings and operation details, the kinds the checks of LogTexts() are
  // about.
  TVfsWriteJobsTest() { Log->SetIncludes(TDvLogIncludes{liWarning, liOpDetails}); }

  IVfsEntryExRef Resolve(const std::string& ASpec)
  {
    // A context without logging, so looking up entries adds nothing to the texts a test checks.
    TJobContext* context = NewContext();
    auto* job = context->MakeJob<TVfsGetEntryJob>(ASpec);
    job->Run();
    context->Run();
    context->WaitFor();
    // Handed out as a counted reference, which stays valid apart from the job. It is null if the
    // path leads to nothing, so tests assert it first.
    return job->Entry();
  }
  // Runs the job AMake makes in a new logging context, counted so that it
  // logs its summary; "" for success, else the job's error text.
  std::string Run(const std::function<TJob*(TJobContext*)>& AMake)
  {
    // The job is still read after WaitFor: NewContext keeps its contexts in the fixture, so they
    // last beyond this call.
    TJobContext* context = NewContext(true);
    TJob* job = AMake(context);
    job->SetCounted(true);
    job->Run();
    context->Run();
    context->WaitFor();
    return job->Status() == jsSuccess ? "" : job->GetErrorString();
  }
  // Asks the tree in memory and not the disk; tests check both, because a job has to change both.
  static bool HasChild(IVfsEntryEx* AFolder, const std::string& AName)
  {
    IVfsEntryExRef child;
    return AFolder->FindChild(AName, child, false);
  }
  static struct stat LStat(const std::string& APath)
  {
    // Zeroed first, so a path that does not exist gives a mode of 0 and fails the mode checks.
    // lstat describes a link itself and not its target.
    struct stat st{};
    lstat(APath.c_str(), &st);
    return st;
  }

  TTestFolder Folder;
};

TEST_F(TVfsWriteJobsTest, MakeFolderCreatesAnEmptyLoadedFolderAndAnExistingNameSucceeds)
{
  const IVfsEntryExRef dir = Resolve(Folder.Path());
  ASSERT_TRUE(dir);
  EXPECT_EQ(
      Run([&](TJobContext* c) { return c->MakeJob<TVfsMakeDirJob>(dir.get(), "new", nullptr, TVfsCopyToOptions()); }),
      "");
  EXPECT_TRUE(VtDirExists(Folder.File("new")));
  IVfsEntryExRef made;
  ASSERT_TRUE(dir->FindChild("new", made, false));
  // A folder just made is known to be empty, so it counts as loaded and needs no listing.
  EXPECT_TRUE(made->IsLoaded());
  IVfsEntryExRef none;
  EXPECT_FALSE(made->EnumChildren(false)->Next(none));

  // Known to the tree, and made by someone else meanwhile: both succeed.
  std::filesystem::create_directory(Folder.File("outside"));
  for (const char* name : {"new", "outside"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(
        Run([&](TJobContext* c) { return c->MakeJob<TVfsMakeDirJob>(dir.get(), name, nullptr, TVfsCopyToOptions()); }),
        "");
    EXPECT_TRUE(HasChild(dir.get(), name));
  }

  // A file of that name, and names that are not one component, fail.
  WriteTestFile(Folder.File("file"), "x");
  // The name exists, but not as a folder, so the success granted to existing folders does not
  // apply.
  EXPECT_THAT(
      Run([&](TJobContext* c) { return c->MakeJob<TVfsMakeDirJob>(dir.get(), "file", nullptr, TVfsCopyToOptions()); }),
      testing::StartsWith("Unable to create " + Folder.File("file") + ":"));
  for (const char* name : {"", ".", "..", "a/b"}) {
    SCOPED_TRACE(name);
    EXPECT_THAT(
        Run([&](TJobContext* c) { return c->MakeJob<TVfsMakeDirJob>(dir.get(), name, nullptr, TVfsCopyToOptions()); }),
        testing::HasSubstr("Target filename is invalid"));
  }
  // "a/b" must fail as a whole, without leaving its first part behind.
  EXPECT_FALSE(std::filesystem::exists(Folder.File("a")));
}

TEST_F(TVfsWriteJobsTest, OwnerAndModeWithOnlyTheModeChangedLogsSetModeAndKeepsSetIdBits)
{
  WriteTestFile(Folder.File("f"), "x");
  // Octal 4644 is the set-user-id bit with rw-r--r--. It is set before the entry is resolved, so
  // the entry knows it.
  chmod(Folder.File("f").c_str(), 04644);
  const IVfsEntryExRef file = Resolve(Folder.File("f"));
  ASSERT_TRUE(file);
  EXPECT_EQ(Run([&](TJobContext* c) {
              // Owner and group are the file's present ones and so count as unchanged, which
              // leaves the mode as the one thing to log.
              return c->MakeJob<TVfsSetUnixOwnerAndModeJob>(file.get(), 06600, file->UnixOwner(), file->UnixGroup());
            }),
            "");
  EXPECT_THAT(LogTexts(), testing::Contains("Set mode for " + file->LogSpec()));
  // The permission bits come from the job; the set-id and sticky bits are
  // the file's own, never the job's.
  EXPECT_EQ(LStat(Folder.File("f")).st_mode & 07777, 04600u);
  // The entry must hold the mode the file really got, not the one asked for. The mask removes the
  // file type bits.
  EXPECT_EQ(file->UnixMode() & 07777, 04600u);
}

TEST_F(TVfsWriteJobsTest, OwnerAndModeMessagesNameWhatChanges)
{
  WriteTestFile(Folder.File("f"), "x");
  chmod(Folder.File("f").c_str(), 0644);
  const IVfsEntryExRef file = Resolve(Folder.File("f"));
  ASSERT_TRUE(file);
  // "other" needs no real account behind it: the jobs of this test are made and asked for their
  // texts but not run, so nothing is changed and no privilege is needed.
  const std::uint32_t uid = file->UnixOwner(), gid = file->UnixGroup(), other = uid + 4242;
  const std::uint16_t same = file->UnixMode(), changed = 0600;
  const std::string spec = file->LogSpec();
  struct TCase {
    std::uint16_t Mode;
    std::uint32_t Owner, Group;
    const char* Log;
    const char* Prefix;
  };
  // The log names exactly what differs from the entry, while the error prefix speaks of the owner
  // and group as soon as either changes, even along with the mode. VFS_KEEP_ID counts as no
  // change, so the last case names the group alone.
  const TCase cases[] = {
      {changed, uid, gid, "Set mode for ", "Unable to set mode of "},
      {changed, other, gid, "Set owner/group and mode of ", "Unable to set owner/group of "},
      {same, other, gid, "Set owner of ", "Unable to set owner/group of "},
      {same, uid, other, "Set group for ", "Unable to set owner/group of "},
      {same, other, other, "Set owner and group of ", "Unable to set owner/group of "},
      {same, VFS_KEEP_ID, other, "Set group for ", "Unable to set owner/group of "},
  };
  TJobContext* context = NewContext();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Log);
    auto* job = context->MakeJob<TVfsSetUnixOwnerAndModeJob>(file.get(), c.Mode, c.Owner, c.Group);
    EXPECT_EQ(job->LogMessage(), c.Log + spec);
    EXPECT_EQ(job->ErrorStringPrefix(), c.Prefix + spec + ":");
  }
  // The owner job takes every given value as a change.
  EXPECT_EQ(context->MakeJob<TVfsSetUnixOwnerJob>(file.get(), VFS_KEEP_ID, gid)->LogMessage(), "Set group for " + spec);
  EXPECT_EQ(context->MakeJob<TVfsSetUnixOwnerJob>(file.get(), uid, VFS_KEEP_ID)->LogMessage(), "Set owner of " + spec);
  // Both ids equal the file's own, and yet both are named: unlike the job above, this one does not
  // compare with the entry.
  EXPECT_EQ(context->MakeJob<TVfsSetUnixOwnerJob>(file.get(), uid, gid)->LogMessage(),
            "Set owner and group of " + spec);
}

TEST_F(TVfsWriteJobsTest, RenamingOrDeletingALinksTargetWorksOnTheLink)
{
  WriteTestFile(Folder.File("target.txt"), "content");
  // The target is relative, so the link still leads to the file after it is renamed within the
  // folder.
  ASSERT_EQ(symlink("target.txt", Folder.File("link").c_str()), 0);
  // Resolving the link gives an entry that stands for its target, hence the check of IsLinkTarget;
  // the jobs must act on the link all the same.
  const IVfsEntryExRef target = Resolve(Folder.File("link"));
  ASSERT_TRUE(target);
  ASSERT_TRUE(target->IsLinkTarget());
  EXPECT_EQ(Run([&](TJobContext* c) { return c->MakeJob<TVfsRenameJob>(target.get(), "link2"); }), "");
  EXPECT_TRUE(S_ISLNK(LStat(Folder.File("link2")).st_mode));
  // symlink_status looks at the link itself. Following it could report a leftover link as missing
  // if its target were gone.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Folder.File("link"))));
  EXPECT_EQ(ReadTestFile(Folder.File("target.txt")), "content");
  EXPECT_THAT(LogTexts(), testing::Contains("Renamed " + Folder.File("link") + " to link2"));

  // Resolved again under the new name, so the deletion starts from a fresh look at the link.
  const IVfsEntryExRef target2 = Resolve(Folder.File("link2"));
  ASSERT_TRUE(target2);
  EXPECT_EQ(Run([&](TJobContext* c) { return c->MakeJob<TVfsDeleteFileJob>(target2.get(), false); }), "");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Folder.File("link2"))));
  EXPECT_EQ(ReadTestFile(Folder.File("target.txt")), "content");
  EXPECT_FALSE(HasChild(Resolve(Folder.Path()).get(), "link2"));
}

TEST_F(TVfsWriteJobsTest, RenameRefusesBadAndExistingNamesInOneStep)
{
  WriteTestFile(Folder.File("a.txt"), "a");
  WriteTestFile(Folder.File("b.txt"), "b");
  const IVfsEntryExRef a = Resolve(Folder.File("a.txt"));
  ASSERT_TRUE(a);
  struct TCase {
    const char* Name;
    const char* Error;
  };
  // The last case gives the file its own name, which counts as taken in a folder that respects
  // case.
  const TCase cases[] = {{"", "Target filename is invalid"},      {".", "Target filename is invalid"},
                         {"..", "Target filename is invalid"},    {"x/y", "Target filename is invalid"},
                         {"b.txt", "Target file already exists"}, {"a.txt", "Target file already exists"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The exact text shows the prefix with the full path and the reason behind it, and that the
    // refusal comes from the job's own checks.
    EXPECT_EQ(Run([&](TJobContext* ctx) { return ctx->MakeJob<TVfsRenameJob>(a.get(), c.Name); }),
              "Unable to rename " + Folder.File("a.txt") + ": " + c.Error);
  }
  EXPECT_EQ(ReadTestFile(Folder.File("a.txt")), "a");
  EXPECT_EQ(ReadTestFile(Folder.File("b.txt")), "b");

  // The parent form looks the name up among the folder's known children
  // when it runs, without listing the folder.
  const IVfsEntryExRef dir = Resolve(Folder.Path());
  // Resolving b.txt makes it a known child. The rename by parent and name below depends on that,
  // since it does not list the folder; "missing" is unknown and fails.
  ASSERT_TRUE(Resolve(Folder.File("b.txt")));
  EXPECT_THAT(Run([&](TJobContext* c) { return c->MakeJob<TVfsRenameJob>(dir.get(), "missing", "x"); }),
              testing::HasSubstr("Target folder does not exist"));
  EXPECT_EQ(Run([&](TJobContext* c) { return c->MakeJob<TVfsRenameJob>(dir.get(), "b.txt", "c.txt"); }), "");
  EXPECT_EQ(ReadTestFile(Folder.File("c.txt")), "b");

  // In a folder that ignores case, a change of case is the same item.
  dir->SetCaseSensitive(false);
  // A lookup of "A.TXT" now finds a.txt, the very item being renamed. It must not be refused as an
  // existing target.
  EXPECT_EQ(Run([&](TJobContext* c) { return c->MakeJob<TVfsRenameJob>(a.get(), "A.TXT"); }), "");
  EXPECT_EQ(ReadTestFile(Folder.File("A.TXT")), "a");
  EXPECT_TRUE(HasChild(dir.get(), "A.TXT"));
}

TEST_F(TVfsWriteJobsTest, ANameThatIsNotUtf8SurvivesMakeRenameAndDelete)
{
  // The bytes FF and FE occur nowhere in valid UTF-8, so any conversion on the way to the disk
  // would change or reject these names.
  const std::string name = "\xFF\xFE.bin", renamed = "\xFE\xFF-2.bin", folder = "\xFF\xFE dir";
  WriteTestFile(Folder.File(name), "bytes");
  const IVfsEntryExRef file = Resolve(Folder.File(name));
  ASSERT_TRUE(file);
  // The entry keeps the raw bytes; the escaped form belongs to the log.
  EXPECT_EQ(file->Name(), name);
  EXPECT_EQ(Run([&](TJobContext* c) { return c->MakeJob<TVfsRenameJob>(file.get(), renamed); }), "");
  EXPECT_EQ(ReadTestFile(Folder.File(renamed)), "bytes");
  // The log shows both names escaped; the disk keeps the bytes.
  EXPECT_THAT(LogTexts(), testing::Contains("Renamed " + Folder.File("\\xFF\\xFE.bin") + " to \\xFE\\xFF-2.bin"));
  EXPECT_FALSE(std::filesystem::exists(Folder.File(name)));
  const IVfsEntryExRef dir = Resolve(Folder.Path());
  IVfsEntryExRef moved;
  // The renamed entry has to be found by its new bytes in the tree, without another listing.
  ASSERT_TRUE(dir->FindChild(renamed, moved, false));
  EXPECT_EQ(Run([&](TJobContext* c) { return c->MakeJob<TVfsDeleteFileJob>(moved.get(), false); }), "");
  EXPECT_FALSE(std::filesystem::exists(Folder.File(renamed)));
  EXPECT_FALSE(HasChild(dir.get(), renamed));

  EXPECT_EQ(
      Run([&](TJobContext* c) { return c->MakeJob<TVfsMakeDirJob>(dir.get(), folder, nullptr, TVfsCopyToOptions()); }),
      "");
  IVfsEntryExRef made;
  ASSERT_TRUE(dir->FindChild(folder, made, false));
  EXPECT_EQ(Run([&](TJobContext* c) { return c->MakeJob<TVfsRemoveDirJob>(made.get(), false); }), "");
  EXPECT_FALSE(std::filesystem::exists(Folder.File(folder)));
}

TEST_F(TVfsWriteJobsTest, DeletingSomethingGoneAlreadySucceedsAndAFullFolderStays)
{
  WriteTestFile(Folder.File("f"), "x");
  std::filesystem::create_directories(Folder.File("full/inner"));
  const IVfsEntryExRef file = Resolve(Folder.File("f"));
  const IVfsEntryExRef full = Resolve(Folder.File("full"));
  ASSERT_TRUE(file && full);
  // Removed after it was resolved, so the job holds an entry whose file is gone. The aim of the
  // deletion is met already, so it succeeds and still takes the entry out of the tree.
  std::filesystem::remove(Folder.File("f"));
  EXPECT_EQ(Run([&](TJobContext* c) { return c->MakeJob<TVfsDeleteFileJob>(file.get(), false); }), "");
  EXPECT_FALSE(HasChild(Resolve(Folder.Path()).get(), "f"));
  // The job does not empty a local folder: with "inner" in it the removal fails, and nothing below
  // is touched.
  EXPECT_THAT(Run([&](TJobContext* c) { return c->MakeJob<TVfsRemoveDirJob>(full.get(), false); }),
              testing::StartsWith("Unable to delete " + Folder.File("full") + ":"));
  EXPECT_TRUE(VtDirExists(Folder.File("full/inner")));
}

TEST_F(TVfsWriteJobsTest, TrashingMovesToTheTrashAndARefusedTrashKeepsTheFileAndFailsTheJob)
{
  // The refusal needs a volume whose own trash cannot be made: a volume of
  // the test's own (a privileged run) with a file where the trash would go,
  // or one whose top folder the user may not write to.
  const std::string volume = Folder.File("volume");
  std::filesystem::create_directory(volume);
  TTestMount mount(volume);
  if (mount.Mounted()) {
    // A plain file under the name of the user's trash folder on this volume, so that the folder
    // cannot be created.
    WriteTestFile(volume + "/.Trash-" + std::to_string(getuid()), "not a folder");
  } else {
    std::string top = volume;
    struct stat st{}, up{};
    // Climbs while the parent lies on the same device and ends at the volume's top folder. If the
    // temporary folder belongs to the root file system, this ends at "/", which an ordinary user
    // cannot write to, and the test goes on; if /tmp is a volume of its own, it ends there.
    while (top != "/" && stat(top.c_str(), &st) == 0 && stat(VtExtractFileDir(top).c_str(), &up) == 0 &&
           up.st_dev == st.st_dev)
      top = VtExtractFileDir(top);
    // In a writable top folder the trash would simply be made and the refusal could not be brought
    // about, so the test is skipped.
    if (access(top.c_str(), W_OK) == 0) GTEST_SKIP() << "the volume's own trash could be made at " << top;
  }
  std::filesystem::create_directory(volume + "/sub");
  WriteTestFile(volume + "/sub/keep.txt", "kept");

  {
    // The home trash lies below this path. Making the path a plain file rules that trash out too,
    // and the block limits the setting to the refused case.
    const TScopedEnv dataHome("XDG_DATA_HOME", Folder.File("data-file"));
    WriteTestFile(Folder.File("data-file"), "");
    const IVfsEntryExRef file = Resolve(volume + "/sub/keep.txt");
    const IVfsEntryExRef sub = Resolve(volume + "/sub");
    ASSERT_TRUE(file && sub);
    // A refused trash must not turn into a permanent deletion, although true asks for the trash:
    // the job fails and the file stays on the disk and in the tree.
    EXPECT_THAT(Run([&](TJobContext* c) { return c->MakeJob<TVfsDeleteFileJob>(file.get(), true); }),
                testing::AllOf(testing::StartsWith("Unable to delete " + volume + "/sub/keep.txt:"),
                               testing::HasSubstr("not deleted")));
    EXPECT_EQ(ReadTestFile(volume + "/sub/keep.txt"), "kept");
    EXPECT_TRUE(HasChild(sub.get(), "keep.txt"));
    // A failed deletion must not leave a summary that claims success.
    EXPECT_THAT(LogTexts(), testing::Not(testing::Contains(testing::HasSubstr("Deleted"))));
  }

  // With a usable trash the file goes there and leaves the tree.
  const TScopedEnv dataHome("XDG_DATA_HOME", Folder.File("data"));
  WriteTestFile(Folder.File("gone.txt"), "trashed");
  const IVfsEntryExRef gone = Resolve(Folder.File("gone.txt"));
  ASSERT_TRUE(gone);
  EXPECT_EQ(Run([&](TJobContext* c) { return c->MakeJob<TVfsDeleteFileJob>(gone.get(), true); }), "");
  EXPECT_FALSE(std::filesystem::exists(Folder.File("gone.txt")));
  // Trashed files lie under Trash/files in the data folder, by the freedesktop.org trash layout.
  EXPECT_EQ(ReadTestFile(Folder.File("data/Trash/files/gone.txt")), "trashed");
  EXPECT_FALSE(HasChild(Resolve(Folder.Path()).get(), "gone.txt"));
  EXPECT_THAT(LogTexts(), testing::Contains("Deleted " + Folder.File("gone.txt")));
}

TEST_F(TVfsWriteJobsTest, TouchAndLinkCreation)
{
  WriteTestFile(Folder.File("f"), "x");
  const IVfsEntryExRef file = Resolve(Folder.File("f"));
  ASSERT_TRUE(file);
  const TDateTime when = VtEncodeDateTime(2020, 2, 29, 12, 34, 56, 0);
  EXPECT_EQ(Run([&](TJobContext* c) { return c->MakeJob<TVfsSetLastModifiedJob>(file.get(), when); }), "");
  // TDateTime counts days, so 1.0 / 86400 is one second of tolerance.
  EXPECT_NEAR(VtGetFileTime(Folder.File("f")), when, 1.0 / 86400);
  EXPECT_NEAR(file->LastModified(), when, 1.0 / 86400);
  EXPECT_THAT(LogTexts(), testing::Contains("Touched " + file->LogSpec()));

  // A link is made as a link, never through an existing name: a link made
  // over one replaces what lies there (the file a link there leads to keeps
  // its content), a folder there stays.
  const IVfsEntryExRef dir = Resolve(Folder.Path());
  // The cast relies on the entry coming from a path on the disk, which the local store serves.
  auto* local = static_cast<TVfsLocalResource*>(dir->Resource());
  local->CreateSymLink(nullptr, nullptr, dir.get(), "ln", "f", nullptr);
  EXPECT_EQ(VtGetSymlinkTarget(Folder.File("ln")), "f");
  EXPECT_TRUE(HasChild(dir.get(), "ln"));
  // The new target does not exist, which a link allows. f keeping its content shows that the old
  // link was replaced and not followed.
  local->CreateSymLink(nullptr, nullptr, dir.get(), "ln", "elsewhere", nullptr);
  EXPECT_EQ(VtGetSymlinkTarget(Folder.File("ln")), "elsewhere");
  EXPECT_EQ(ReadTestFile(Folder.File("f")), "x");
  std::filesystem::create_directory(Folder.File("sub"));
  // A folder in the place of the link cannot be replaced, so the call throws and the folder
  // remains.
  EXPECT_THAT([&] { local->CreateSymLink(nullptr, nullptr, dir.get(), "sub", "elsewhere", nullptr); },
              testing::Throws<EOSError>());
  EXPECT_TRUE(VtDirExists(Folder.File("sub")));
}

TEST_F(TVfsWriteJobsTest, ForceFoldersCreatesTheMissingFoldersAndItsPlaceholderNamesTheLast)
{
  std::filesystem::create_directory(Folder.File("a"));
  TJobContext* context = NewContext();
  // "a" exists, "b" and "c" do not. ForceDirs returns a general job, and the cast confirms that it
  // is the kind that offers a placeholder.
  TJob* force = VfsManager()->ForceDirs(context, Folder.File("a/b/c"));
  auto* forceDirs = dynamic_cast<TVfsForceDirsJob*>(force);
  ASSERT_TRUE(forceDirs);
  // A job into the last folder, built before the folder exists.
  auto* make = context->MakeJob<TVfsMakeDirJob>(forceDirs->GetPlaceholder(), "d", nullptr, TVfsCopyToOptions());
  // The strong dependency makes the second job wait for the folders and fail if they cannot be
  // made. Without it the job could reach the placeholder before it stands for a folder.
  make->AddDependency(force, jdtStrong);
  make->Run();
  context->Run();
  context->WaitFor();
  ASSERT_EQ(make->Status(), jsSuccess) << make->GetErrorString();
  EXPECT_TRUE(VtDirExists(Folder.File("a/b/c/d")));
  const IVfsEntryExRef c = forceDirs->Folder();
  EXPECT_EQ(c->Name(), "c");
  EXPECT_EQ(c->LocalSpec(), Folder.File("a/b/c"));
  // Built with the placeholder, the job ends up with the real folder as its destination.
  EXPECT_EQ(make->DestDir(), c.get());

  // Below a file nothing can be created, and the job into it fails too.
  WriteTestFile(Folder.File("a/file"), "");
  context = NewContext();
  force = VfsManager()->ForceDirs(context, Folder.File("a/file/x"));
  // The cast needs no check here: a store serves this path, so the job is of the same kind as
  // above, though it will fail when it runs.
  make = context->MakeJob<TVfsMakeDirJob>(static_cast<TVfsForceDirsJob*>(force)->GetPlaceholder(), "y", nullptr,
                                          TVfsCopyToOptions());
  make->AddDependency(force, jdtStrong);
  make->Run();
  context->Run();
  context->WaitFor();
  EXPECT_NE(force->Status(), jsSuccess);
  EXPECT_NE(make->Status(), jsSuccess);
  EXPECT_EQ(ReadTestFile(Folder.File("a/file")), "");

  // A spec no store serves gives a failed job at once.
  context = NewContext();
  force = VfsManager()->ForceDirs(context, "nosuchscheme://host/a/b");
  // Completed without having been run. Its kind may differ, so it is not cast and no placeholder
  // is asked for.
  EXPECT_TRUE(force->IsCompleted());
  EXPECT_NE(force->Status(), jsSuccess);
  EXPECT_EQ(force->InfoString(), "TVfsManager.ForceDirs(<invalid>)");
}

TEST_F(TVfsWriteJobsTest, AReadOnlyStoreRefusesEveryWriteJob)
{
  auto resource = std::make_unique<TTestVfsResource>(TVfsResourceFeatures{vrfReadOnly});
  // The resource moves into the root below; this pointer keeps it reachable for closing its
  // connections at the end.
  TTestVfsResource* store = resource.get();
  TVfsRef<TVfsEntry> root = TVfsEntry::CreateRoot(std::move(resource), "ro:");
  IVfsEntryExRef file = root->GetChild("f", etFile, false);
  IVfsEntryExRef dir = root->GetChild("d", etDir, false);
  // The lambdas refer to the entries by reference and build the jobs when called, so the entries
  // must stay set until the loop is done.
  const std::vector<std::function<TJob*(TJobContext*)>> jobs = {
      [&](TJobContext* c) { return c->MakeJob<TVfsDeleteFileJob>(file.get(), false); },
      [&](TJobContext* c) { return c->MakeJob<TVfsRemoveDirJob>(dir.get(), false); },
      [&](TJobContext* c) { return c->MakeJob<TVfsRenameJob>(file.get(), "g"); },
      [&](TJobContext* c) { return c->MakeJob<TVfsSetUnixModeJob>(file.get(), 0600); },
      [&](TJobContext* c) { return c->MakeJob<TVfsSetLastModifiedJob>(file.get(), 1.0); },
      [&](TJobContext* c) { return c->MakeJob<TVfsMakeDirJob>(root.get(), "n", nullptr, TVfsCopyToOptions()); },
  };
  // The ending is compared, as each job puts its own prefix before the common reason.
  for (const auto& make : jobs) EXPECT_THAT(Run(make), testing::EndsWith(": Read-only resource"));
  // A refused job logs no summary.
  EXPECT_THAT(LogTexts(), testing::Each(testing::Not(testing::AnyOf(
                              testing::StartsWith("Deleted "), testing::StartsWith("Renamed "),
                              testing::StartsWith("Set "), testing::StartsWith("Touched ")))));
  // The order matters: first the jobs end, then the connections close, then the entry references
  // go, and the root is destroyed last, when nothing uses its tree any more.
  for (auto& context : Contexts) context->WaitFor();
  store->CloseAllConnections();
  file = nullptr;
  dir = nullptr;
  root->DestroyRoot();
}

TEST_F(TVfsWriteJobsTest, PostOpRefreshReListsEachDestinationFolderOnceAfterTheUploads)
{
  WriteTestFile(Folder.File("src.txt"), "payload");
  WriteTestFile(Folder.File("archive.zip"), "");
  for (const bool postOp : {true, false}) {
    SCOPED_TRACE(postOp);
    TTestFolder remote;
    std::filesystem::create_directory(remote.File("d1"));
    std::filesystem::create_directory(remote.File("d2"));
    TTestStreamStore store(remote.Path());
    // Both runs do the same work; this feature alone decides whether the folders are listed again
    // after the uploads.
    store.Resource->SetFeature(vrfPostOpRefresh, postOp);
    const IVfsEntryExRef d1 = store.Find("d1"), d2 = store.Find("d2");
    ASSERT_TRUE(d1 && d2);
    // Loading both folders first brings their count to 1, the base for the numbers checked below.
    store.Load(d1.get());
    store.Load(d2.get());
    // A local archive that the context changed: putting it back is a freshen
    // of its entry, in the pass before the folders are listed again.
    const IVfsEntryExRef archive = Resolve(Folder.File("archive.zip"));
    ASSERT_TRUE(archive);

    TJobContext* context = NewContext();
    std::vector<TVfsPutFileJob*> jobs;
    // Two files go to d1 and one to d2, so that one listing for each folder can be told from one
    // for each upload.
    for (const auto& [dir, name] : {std::pair{d1, "a"}, std::pair{d1, "b"}, std::pair{d2, "c"}})
      jobs.push_back(context->MakeJob<TVfsPutFileJob>(Folder.File("src.txt"), dir.get(), name, nullptr));
    // Puts the archive on the list of things to upload after the jobs, which gives the context an
    // upload pass besides the refresh.
    jobs[0]->AddToSharedEntryList(VFS_NEEDS_UPLOAD, archive.get());
    for (TJob* job : jobs) job->Run();
    context->Run();
    context->WaitFor();
    for (TJob* job : jobs) EXPECT_EQ(job->Status(), jsSuccess) << job->GetErrorString();

    EXPECT_EQ(store.Resource->PutStreamCalls, 3);
    EXPECT_EQ(ReadTestFile(remote.File("d1/b")), "payload");
    // With the feature it is the first load plus one refresh, 2 even for d1 with its two uploads.
    // Without it the first load remains the only one.
    EXPECT_EQ(store.Resource->LoadDirCount("d1"), postOp ? 2 : 1);
    EXPECT_EQ(store.Resource->LoadDirCount("d2"), postOp ? 2 : 1);
    EXPECT_EQ(store.Resource->LoadDirCount(""), 1);
    // The new files are in the tree in both runs, so the entries do not depend on the refresh.
    EXPECT_TRUE(HasChild(d1.get(), "a") && HasChild(d1.get(), "b") && HasChild(d2.get(), "c"));
    // Shared data has no type of its own; the cast must name the type it was stored with. The
    // numbers tell in which pass each batch ran, and the upload has to come before the refresh,
    // which would otherwise list the folders too early.
    const auto upload = std::static_pointer_cast<std::int32_t>(context->SharedData(VFS_UPLOAD_ITERATION));
    const auto refresh = std::static_pointer_cast<std::int32_t>(context->SharedData(VFS_REFRESH_ITERATION));
    ASSERT_TRUE(upload);
    if (postOp) {
      ASSERT_TRUE(refresh);
      EXPECT_LT(*upload, *refresh);
    } else {
      EXPECT_FALSE(refresh);
    }
  }
}

TEST_F(TVfsWriteJobsTest, MakeFolderOfAnArchiveNameMakesAnEmptyArchiveToBeWritten)
{
  // Has to live through the whole test: it is what makes a ".zip" name count as an archive here.
  const TVfsFakeZipKind zip;
  TTestFolder remote;
  TTestStreamStore store(remote.Path());
  store.Load(store.Root.get());
  IVfsEntry* dest = store.Root.get();
  TJobContext* context = NewContext();
  // Holds the context open, so the list the upload batch takes can be seen.
  TTestGate gate;
  // Waits at the gate, so the context cannot finish and go on to its upload batch while the test
  // looks at the list.
  context->MakeJob<TTestJob>([&](TTestJob&) { gate.Wait(); })->Run();
  TJob* make = context->MakeJob<TVfsMakeDirJob>(dest, "new.zip", nullptr, TVfsCopyToOptions());
  make->Run();
  context->Run();
  // Waits for this job alone; waiting for the context here would never end, as the gate is still
  // closed.
  make->WaitFor();
  // Taken before the gate opens, because the batch removes the list from the context, as the last
  // check on it shows. The shared pointer keeps the list readable afterwards.
  const std::shared_ptr<TVfsEntryList> queued = VfsSharedEntryList(context, VFS_NEEDS_UPLOAD);
  gate.Open();
  context->WaitFor();
  EXPECT_EQ(make->Status(), jsSuccess);
  ASSERT_TRUE(queued);
  ASSERT_EQ(queued->Count(), 1);
  EXPECT_EQ(queued->Items(0)->Name(), "new.zip");
  IVfsEntryExRef archive;
  ASSERT_TRUE(store.Root->FindChild("new.zip", archive, false));
  // In the tree the archive is a file that can hold entries, loaded and empty like a new folder.
  EXPECT_EQ(archive->EntryType(), etFile);
  EXPECT_TRUE(archive->IsContainer() && archive->IsLoaded());
  IVfsEntryExRef none;
  EXPECT_FALSE(archive->EnumChildren(false)->Next(none));
  // Written by the archive's store in the upload batch, not as a folder.
  EXPECT_FALSE(std::filesystem::exists(remote.File("new.zip")));
  EXPECT_FALSE(context->SharedData(VFS_NEEDS_UPLOAD));

  // A folder as template, or a name no kind claims, makes a folder.
  const IVfsEntryExRef folderTemplate = store.Find("");
  // The template decides before the name: with a folder as template even "dir.zip" becomes a real
  // folder. "plain" has no template and no archive ending.
  const std::pair<const char*, IVfsEntry*> cases[] = {{"dir.zip", folderTemplate.get()}, {"plain", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(Run([&](TJobContext* ctx) {
                return ctx->MakeJob<TVfsMakeDirJob>(dest, c.first, c.second, TVfsCopyToOptions());
              }),
              "");
    EXPECT_TRUE(VtDirExists(remote.File(c.first)));
  }
}
