// The manager's job entry points, link-resolving enumeration and the change
// notifier it owns, end to end on real folders through the local resource.
#include "DvSessions.h"
#include "Dv/DvJobsTestSupport.h"
#include "TestFiles.h"
#include "VfsChangeNotifier.h"
#include "VfsEntryImpl.h"
#include "VfsJobs.h"
#include "VfsLocalResourceImpl.h"
#include "VfsLocalWatch.h"
#include "VfsManagerImpl.h"
#include "VfsResource.h"
#include "VtException.h"
#include "VtFileAPIRun.h"
#include "VtFileFilters.h"
#include "VtMainThread.h"
#include "VtProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::UnorderedElementsAre;

// Fixture that pairs a temporary folder with the job contexts from TJobsTest. A test asks the
// manager for a job in a fresh context, runs that context to its end and only then reads the job's
// result.
class TVfsManagerJobsTest : public TJobsTest {
protected:
  // The body runs before Folder, a member of this class, is destroyed, while the base that holds
  // Contexts goes last. Waiting here keeps unfinished jobs from working on a folder that is being
  // taken down.
  ~TVfsManagerJobsTest() override
  {
    for (auto& context : Contexts) context->WaitFor();
  }

  // The temporary folder without its trailing "/".
  std::string Dir() const { return Folder.Path().substr(0, Folder.Path().size() - 1); }

  // Runs the context's jobs and waits for them.
  bool RunAndWait(TJobContext* AContext)
  {
    AContext->Run();
    return AContext->WaitFor();
  }
  // Looks the spec up through a GetEntry job in a context of its own. A failed lookup gives an
  // entry that tests false, with the job's error text in AError; success sets AError to an empty
  // string, so text from an earlier call does not linger.
  IVfsEntryExRef Resolve(const std::string& ASpec, std::string* AError = nullptr)
  {
    TJobContext* context = NewContext();
    TVfsGetEntryJob* job = VfsManager()->GetEntry(context, ASpec);
    RunAndWait(context);
    if (AError) *AError = job->Status() == jsSuccess ? "" : job->GetErrorString();
    return job->Entry();
  }
  // Lists AFolder through its load job; what each child is seen as.
  std::vector<std::string> List(IVfsEntryEx* AFolder, bool AResolveLinks)
  {
    TJobContext* context = NewContext();
    TJob* job = AFolder->EnumChildren(context, AResolveLinks);
    EXPECT_TRUE(RunAndWait(context));
    std::vector<std::string> seen;
    // The result is read only after the context has finished. A job without one yields an empty
    // list here, and the expectation above reports the failed run.
    const IVfsEnumEntriesExRef children = VfsEnumJobResult(job);
    if (!children) return seen;
    for (IVfsEntryExRef child; children->Next(child);) {
      std::string what = child->Name();
      // IsDir is asked before the entry type, so a link shows as "link" only when it does not
      // itself answer as a folder. An unresolved link to a folder gives "to-dir link", its
      // resolved target "to-dir dir (target)".
      what += child->IsDir() ? " dir" : child->EntryType() == etLink ? " link" : " file";
      if (child->IsLinkBroken()) what += " broken";
      if (child->IsLinkTarget()) what += " (target)";
      seen.push_back(what);
    }
    return seen;
  }

  TTestFolder Folder;
};

TEST_F(TVfsManagerJobsTest, GetEntryFreshenAndRefreshWorkThroughJobs)
{
  std::filesystem::create_directory(Folder.File("sub"));
  WriteTestFile(Folder.File("sub/a.txt"), "a");
  const IVfsEntryExRef file = Resolve(Folder.File("sub/a.txt"));
  ASSERT_TRUE(file);
  const IVfsEntryExRef sub = file->ParentEx();
  EXPECT_EQ(file->Size(), 1);

  // Freshen brings one entry's metadata up to date.
  WriteTestFile(Folder.File("sub/a.txt"), "longer");
  // The entry still holds the size from when it was resolved, 1 byte; the file on disk now has 6.
  // Only the job run in this context brings the two together.
  TJobContext* context = NewContext();
  TJob* freshen = VfsManager()->Freshen(context, file.get());
  ASSERT_TRUE(RunAndWait(context));
  EXPECT_EQ(freshen->Status(), jsSuccess);
  EXPECT_EQ(file->Size(), 6);
  // A root has no folder to ask: nothing to do.
  const IVfsEntryRef root = GetRootEntry(file.get());
  // This context is not run: the job handed back for a root has already succeeded.
  TJob* noop = VfsManager()->Freshen(NewContext(), root.get());
  EXPECT_EQ(noop->Status(), jsSuccess);
  EXPECT_EQ(noop->InfoString(), "TVfsManager.Freshen(no-op)");

  // Refresh lists loaded folders again and freshens files.
  List(sub.get(), false);
  WriteTestFile(Folder.File("sub/b.txt"), "b");
  // Back from 6 bytes to 1, so the size checked at the end can only come from the refresh, not
  // from the Freshen above.
  WriteTestFile(Folder.File("sub/a.txt"), "a");
  TVfsEntryList list;
  list.Add(sub.get());
  list.Add(file.get());
  context = NewContext();
  VfsManager()->Refresh(context, list, false);
  ASSERT_TRUE(RunAndWait(context));
  IVfsEntryExRef added;
  // The file was written after the folder's listing, so finding the child shows that the refresh
  // listed the folder anew.
  EXPECT_TRUE(sub->FindChild("b.txt", added, false));
  EXPECT_EQ(file->Size(), 1);
}

namespace {

// Shows a file as a folder that the test fills itself.
class TVfsManagerTestArchive : public TVfsResource {
public:
  std::string GetSpec(IVfsEntry* AEntry) override { return AEntry->Name(); }
  TVfsResourceFeatures Features() override { return {vrfReadOnly}; }
};

}  // namespace

TEST_F(TVfsManagerJobsTest, RefreshingAnEntryInsideAnArchiveFreshensTheArchiveFile)
{
  // The kind is registered only while the file is resolved, which is when the entry becomes a
  // container. It is taken out again before the first assertion, so a failing assertion cannot
  // leave it behind for other tests.
  const int kind = VfsManager()->RegisterArchiveResource(
      "Test archive", "*.tarc", [](IVfsEntryEx*, void*) { return std::make_unique<TVfsManagerTestArchive>(); },
      nullptr, {});
  WriteTestFile(Folder.File("a.tarc"), "small");
  const IVfsEntryExRef archive = Resolve(Folder.File("a.tarc"));
  VfsManager()->UnregisterArchiveResource(kind);
  ASSERT_TRUE(archive && archive->IsContainer());
  // The child is put in by hand between BeginLoad and EndLoad. It has no counterpart on disk, so
  // refreshing it has to fall back on the archive file that holds it.
  archive->BeginLoad();
  const IVfsEntryExRef inner = archive->GetChild("inner.txt", etFile, false);
  archive->EndLoad();

  WriteTestFile(Folder.File("a.tarc"), "grown larger");
  TVfsEntryList list;
  list.Add(inner.get());
  TJobContext* context = NewContext();
  VfsManager()->Refresh(context, list, false);
  ASSERT_TRUE(RunAndWait(context));
  // "grown larger" is 12 bytes, where "small" was 5. Only the inner entry was in the list, so the
  // new size shows that the request was passed up to the archive.
  EXPECT_EQ(archive->Size(), 12);
}

TEST_F(TVfsManagerJobsTest, ArchiveKindsClaimTheNamesTheirMasksMatch)
{
  // Tails, a plain name, wildcards inside, a class and a non-ASCII tail,
  // against names in other letter cases, without a dot, with a backslash and
  // in other scripts: a claim is what the mask set's own matching says.
  const std::string masks = "*.zip;*.tar.gz;*.Z;Makefile.arc;a?c.x;*[0-9].vol;*.\xC3\xA9t\xC3\xA9;*.";
  const int kind = VfsManager()->RegisterArchiveResource(
      "Test archive", masks, [](IVfsEntryEx*, void*) { return std::make_unique<TVfsManagerTestArchive>(); }, nullptr,
      {});
  for (const std::string name :
       {"a.zip", "A.ZIP", "zip", ".zip", "a.zip.txt", "b.tar.gz", "B.TAR.GZ", "b.gz", "c.z", "c.Z", "makefile.ARC",
        "xmakefile.arc", "abc.x", "ac.x", "disk7.vol", "disk.vol", "x.\xC3\xA9t\xC3\xA9", "x.\xC3\x89T\xC3\x89",
        "x.e\xCC\x81te\xCC\x81", "noext", "a\\b.zip", "\xE6\x96\x87.zip", "\xE6\x96\x87.txt", ""}) {
    TVtFileMaskSet set(masks);
    // The mask set built from the same string serves as the reference, so a name added to the list
    // above needs no expected answer of its own.
    EXPECT_EQ(VfsManager()->ArchiveKindClaims(name), set.Matches(name)) << name;
  }
  // Fixed answers beside the comparison: the loop would also hold if both sides refused each name,
  // or accepted each one.
  EXPECT_TRUE(VfsManager()->ArchiveKindClaims("A.ZIP"));
  EXPECT_FALSE(VfsManager()->ArchiveKindClaims("a.txt"));
  VfsManager()->UnregisterArchiveResource(kind);
  EXPECT_FALSE(VfsManager()->ArchiveKindClaims("a.zip"));
}

TEST_F(TVfsManagerJobsTest, ForceDirsOfASpecNoStoreServesIsAJobFailedAlready)
{
  // One spec has a scheme that no store handles, the other a home folder of an unknown user. The
  // info string is the same for both; only the error text tells them apart.
  const struct {
    std::string Spec, Error;
  } cases[] = {
      {"nosuchscheme:x/y", "Unsupported profile type: nosuchscheme"},
      {"~nosuchuser.vfs/x", "Unrecognized path format: ~nosuchuser.vfs/x"},
  };
  for (const auto& c : cases) {
    // The context is not run. The caller gets a job rather than an exception or null, and can read
    // its status and error at once.
    TJob* job = VfsManager()->ForceDirs(NewContext(), c.Spec);
    EXPECT_EQ(job->Status(), jsError) << c.Spec;
    EXPECT_EQ(job->InfoString(), "TVfsManager.ForceDirs(<invalid>)");
    EXPECT_EQ(job->ErrorMessage(), c.Error);
  }
}

TEST_F(TVfsManagerJobsTest, ANameThatIsNotUtf8IsShownEscapedAndKeptAsBytes)
{
  // The bytes FF and FE do not occur in valid UTF-8, so this name cannot be decoded as text. Name
  // and Spec must return it byte for byte, or the file could no longer be opened by its spec;
  // LogSpec writes each such byte as a backslash, an x and two hex digits.
  const std::string name = "f\xFF\xFE";
  WriteTestFile(Folder.File(name), "x");
  const IVfsEntryExRef entry = Resolve(Folder.File(name));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->Name(), name);
  EXPECT_EQ(entry->Spec(), Folder.File(name));
  EXPECT_EQ(entry->LogSpec(), Folder.File("f\\xFF\\xFE"));

  std::string error;
  // A path below a plain file cannot be resolved. The failure is used to check that error texts
  // carry the escaped form too, not the raw bytes.
  EXPECT_FALSE(Resolve(Folder.File(name + "/below"), &error));
  EXPECT_THAT(error, HasSubstr("Unable to load " + Folder.File("f\\xFF\\xFE/below") + ":"));
}

TEST_F(TVfsManagerJobsTest, SessionsReadEntrySpecsAndHoldEntries)
{
  const std::string name = "f\xFF";
  WriteTestFile(Folder.File(name), "x");
  IVfsEntryExRef entry = Resolve(Folder.File(name));
  ASSERT_TRUE(entry);
  EXPECT_EQ(EntryToSpec(entry.get()), Folder.File(name));
  EXPECT_EQ(EntryToLogSpec(entry.get()), Folder.File("f\\xFF"));
  EXPECT_EQ(EntryToSpec(nullptr), "");
  EXPECT_TRUE(TSession::GetIsTempEx(Folder.Path(), entry.get(), "/elsewhere"));
  // Folder.Path() + "f" is a leading part of the entry's path as a string, but not a folder above
  // it. The answer must be false, so a bare prefix comparison would not do.
  EXPECT_FALSE(TSession::GetIsTempEx(Folder.Path() + "f", entry.get(), Folder.File(name)));

  // The session data's reference keeps the entry after every other is gone.
  TDirSessionData data;
  data.Entries[dsLeft] = entry;
  // Kept only to compare addresses at the end; it does not hold the entry alive.
  IVfsEntry* raw = entry.get();
  entry.reset();
  EXPECT_EQ(EntryToSpec(data.Entries[dsLeft].get()), Folder.File(name));
  // The copy must hold a reference of its own: once data is replaced by an empty value, the copy
  // alone keeps the entry, and it is still the same object.
  TDirSessionData copy = data;
  data = TDirSessionData();
  EXPECT_EQ(copy.Entries[dsLeft].get(), raw);
}

TEST_F(TVfsManagerJobsTest, EnumerationResolvingLinksShowsTargetsAndLeavesBrokenAndLoopingLinks)
{
  std::filesystem::create_directory(Folder.File("d"));
  WriteTestFile(Folder.File("d/in.txt"), "in");
  WriteTestFile(Folder.File("f.txt"), "f");
  // The targets are relative, so they are taken from the folder the link is in. loop-a and loop-b
  // point at each other and lead to no file, which is why they are expected as broken just like
  // the link to a missing name.
  std::filesystem::create_symlink("f.txt", Folder.File("to-file"));
  std::filesystem::create_symlink("d", Folder.File("to-dir"));
  std::filesystem::create_symlink("missing", Folder.File("broken"));
  std::filesystem::create_symlink("loop-b", Folder.File("loop-a"));
  std::filesystem::create_symlink("loop-a", Folder.File("loop-b"));
  const IVfsEntryExRef dir = Resolve(Dir());
  ASSERT_TRUE(dir);

  // Without resolving, links stay links, yet the broken ones are already marked as such.
  EXPECT_THAT(List(dir.get(), false),
              UnorderedElementsAre("d dir", "f.txt file", "to-file link", "to-dir link", "broken link broken",
                                   "loop-a link broken", "loop-b link broken"));
  // With resolving, a target takes the link's place but is listed under the link's name:
  // "to-file", not "f.txt". Links without a reachable target stay in the list as links instead of
  // dropping out.
  EXPECT_THAT(List(dir.get(), true),
              UnorderedElementsAre("d dir", "f.txt file", "to-file file (target)", "to-dir dir (target)",
                                   "broken link broken", "loop-a link broken", "loop-b link broken"));

  // The folder a link leads to lists through its own load job.
  IVfsEntryExRef link;
  // The folder's own child is still the link after the resolving listing; its target is reached
  // through LinkTarget.
  ASSERT_TRUE(dir->FindChild("to-dir", link, false));
  const IVfsEntryExRef target = link->LinkTarget();
  ASSERT_TRUE(target);
  EXPECT_THAT(List(target.get(), true), ElementsAre("in.txt file"));
}

// ---------------------------------------------------------------------------
// The manager's change notifier

namespace {

// Indexed by the value of TVfsEntryChangeType, so the order must follow that enumeration.
const char* const ManagerChangeNames[] = {"none", "removed", "added", "content", "metadata"};

// Collects notices as "name:change" text. The list has no lock, so notices have to arrive on the
// thread that also calls Heard, here while the main loop runs.
struct TManagerNoticeLog {
  std::vector<std::string> Notices;
  void OnChange(void*, IVfsEntry* AEntry, TVfsEntryChangeType AChange)
  {
    Notices.push_back(AEntry->Name() + ":" + ManagerChangeNames[AChange]);
  }
  // The event points at this object, so the log must stay alive until its watches are removed.
  // Each call builds a new event; removing a watch relies on it matching the one that was added.
  TVfsEntryChangedEvent Event() { return VtMethod<&TManagerNoticeLog::OnChange>(this); }
  // True once each expected notice has come at least once. Order, repeats and additional notices
  // do not matter, since one change on disk may be reported more than once.
  bool Heard(const std::vector<std::string>& AExpected) const
  {
    return std::ranges::all_of(AExpected, [&](const std::string& e) { return std::ranges::count(Notices, e) > 0; });
  }
};

}  // namespace

TEST_F(TVfsManagerJobsTest, OutsideChangesInAWatchedFolderArriveThroughTheManagersLoadJobs)
{
  std::filesystem::create_directory(Folder.File("w"));
  for (const char* name : {"old.txt", "keep.txt", "gone.txt"}) WriteTestFile(Folder.File(std::string("w/") + name), "abc");
  const IVfsEntryExRef folder = Resolve(Folder.File("w"));
  ASSERT_TRUE(folder);
  TVfsManager& manager = *VfsManager();
  TManagerNoticeLog heard;
  manager.AddEntryChangeWatch(folder.get(), false, heard.Event());
  // Listed through its load job after the watch was added: the load starts
  // the live updates.
  List(folder.get(), false);
  // The live watch must be in place before the files are touched, otherwise the changes below
  // could come too early to be seen.
  ASSERT_TRUE(VtRunMainLoopUntil([&] { return manager.ChangeNotifier().LocalWatch().IsWatched(folder.get()); }, 1000));

  const auto start = std::chrono::steady_clock::now();
  // Another process makes the changes, so none of them passes through the manager. The folder is
  // passed as $1 and needs no quoting inside the script; && makes a failing step show in the exit
  // code.
  const TVtProcessExit exit = VtRunConsoleArgv(
      {"/bin/sh", "-c", "cd \"$1\" && echo n > new.txt && mv old.txt moved.txt && echo more >> keep.txt && rm gone.txt",
       "sh", Folder.File("w")},
      {});
  ASSERT_EQ(exit.ExitCode, 0);
  // A rename arrives as two notices, the new name added and the old one removed.
  const std::vector<std::string> expected{"new.txt:added", "moved.txt:added", "old.txt:removed", "keep.txt:content",
                                          "gone.txt:removed"};
  EXPECT_TRUE(VtRunMainLoopUntil([&] { return heard.Heard(expected); }, 2000))
      << testing::PrintToString(heard.Notices);
  // The clock was started before the shell ran, so the two seconds cover the commands as well as
  // the notices.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

  // The watched folder itself goes: its watch ends without an error.
  std::vector<std::string> raised;
  // The handler refers to the local list, so it is taken off again before the list goes out of
  // scope.
  VtSetApplicationExceptionHandler([&raised](void*, const std::exception_ptr&) { raised.push_back("raised"); });
  const IVfsEntryExRef dir = folder->ParentEx();
  // The parent is watched as well, because the removal of "w" is reported as a change among the
  // parent's children.
  manager.AddEntryChangeWatch(dir.get(), false, heard.Event());
  List(dir.get(), false);
  std::filesystem::remove_all(Folder.File("w"));
  TJobContext* context = NewContext();
  dir->Refresh(context, false, 0);
  RunAndWait(context);
  EXPECT_TRUE(VtRunMainLoopUntil([&] { return heard.Heard({"w:removed"}); }, 2000));
  // Pending notifications are finished first, so that the check below does not depend on how far
  // they had got.
  manager.WaitForPendingChangeNotifications();
  EXPECT_FALSE(manager.ChangeNotifier().LocalWatch().IsWatched(folder.get()));
  VtSetApplicationExceptionHandler(nullptr);
  EXPECT_TRUE(raised.empty());
  // Both handlers are still registered, even though the removed folder's live watch has already
  // ended. Once both are gone, no watched folder may remain.
  manager.RemoveEntryChangeWatch(dir.get(), heard.Event());
  manager.RemoveEntryChangeWatch(folder.get(), heard.Event());
  EXPECT_EQ(manager.ChangeNotifier().LocalWatch().WatchedCount(), 0);
}

// A file created in a watched folder while the folder is being listed,
// after the listing read it: the watch's refresh comes before that listing
// ends, and must list the folder once more rather than join it. Both for
// the folder's first listing and for a later one.
TEST_F(TVfsManagerJobsTest, AFileCreatedWhileItsFolderIsListedArrivesAfterTheListing)
{
  std::filesystem::create_directory(Folder.File("w"));
  WriteTestFile(Folder.File("w/old.txt"), "abc");
  const IVfsEntryExRef folder = Resolve(Folder.File("w"));
  ASSERT_TRUE(folder);
  TVfsManager& manager = *VfsManager();
  TManagerNoticeLog heard;
  manager.AddEntryChangeWatch(folder.get(), false, heard.Event());
  // The next listing of the folder creates the file once it has read it, and
  // then takes long enough for the watch's batch to reach the main thread.
  std::string create;
  // Arms the hook for one listing. It is atomic because the hook may run on another thread than
  // the test; the file name is set before it is raised, so the hook reads a finished string.
  std::atomic<bool> armed{false};
  VfsSetLocalListedHook([&](const std::string& AFolder) {
    // The folder is compared first, so listing another folder leaves the hook armed. The exchange
    // lets one listing through, and the repeated listing that the watch causes does not create the
    // file or sleep again.
    if (AFolder != Folder.File("w") || !armed.exchange(false)) return;
    WriteTestFile(Folder.File("w/" + create), "late");
    std::this_thread::sleep_for(std::chrono::milliseconds(4 * TVfsLocalWatch::DebounceMs));
  });
  // Reads the children the folder already holds and sorts them, so the comparison does not rest on
  // listing order.
  const auto children = [&] {
    std::vector<std::string> names;
    const IVfsEnumEntriesExRef list = AsTVfsEntry(folder.get())->EnumChildren(false);
    for (IVfsEntryExRef child; list->Next(child);) names.push_back(child->Name());
    std::ranges::sort(names);
    return names;
  };

  create = "first.txt";
  armed = true;
  List(folder.get(), false);
  // The listing had read the folder before the file existed, so this notice needs a further
  // listing after it.
  EXPECT_TRUE(VtRunMainLoopUntil([&] { return heard.Heard({"first.txt:added"}); }, 3000))
      << testing::PrintToString(heard.Notices);

  create = "second.txt";
  armed = true;
  TJobContext* context = NewContext();
  // The folder is loaded by now, so this listing comes from a refresh rather than from a first
  // load.
  folder->Refresh(context, false, 0);
  EXPECT_TRUE(RunAndWait(context));
  EXPECT_TRUE(VtRunMainLoopUntil([&] { return heard.Heard({"second.txt:added"}); }, 3000))
      << testing::PrintToString(heard.Notices);
  EXPECT_THAT(children(), ElementsAre("first.txt", "old.txt", "second.txt"));

  // The hook refers to locals of this test and must be cleared before they end.
  VfsSetLocalListedHook(nullptr);
  manager.RemoveEntryChangeWatch(folder.get(), heard.Event());
}
