/*
 * Exercises the change notifier in two stages: first with changes queued by hand on a tree in
 * memory, then with a real folder that a shell process alters. Watchers append what they hear to a
 * log, and the tests compare that log after the main loop has been served, since delivery happens
 * there and not inside AddChange. In the local folder tests a disk event leads to the refresh
 * hook, which lists the folder again; the entry changes this causes go through the manager's
 * change sink back into the notifier and out as notices. The sink is shared by the whole program,
 * so the fixture sets it and clears it again.
 */
#include "DvLog.h"
#include "TestFiles.h"
#include "VfsChangeNotifier.h"
#include "VfsTestSupport.h"
#include "VtException.h"
#include "VtFileAPIRun.h"
#include "VtMainThread.h"
#include "VtProcess.h"

#include <dirent.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

// Indexed by the numeric value of TVfsEntryChangeType, so the names must stay in the order of that
// enumeration.
const char* const NotifierChangeNames[] = {"none", "removed", "added", "content", "metadata"};

// Records "name:change" for each notice a watcher hears.
struct TNoticeLog {
  std::vector<std::string> Notices;
  int Raise = 0;  // raise on this many more notices

  void OnChange(void*, IVfsEntry* AEntry, TVfsEntryChangeType AChange)
  {
    // Recorded before the throw below, so a notice whose handler raises still appears in the log.
    Notices.push_back(AEntry->Name() + ":" + NotifierChangeNames[AChange]);
    if (Raise > 0) {
      --Raise;
      throw std::runtime_error("handler failed");
    }
  }
  // Each call builds a new event for the same object and method. RemoveWatch is given such a
  // second event and has to match it to the one passed to AddWatch.
  TVfsEntryChangedEvent Event() { return VtMethod<&TNoticeLog::OnChange>(this); }
};

}  // namespace

class VfsChangeNotifierTest : public testing::Test {
protected:
  // Serves the main loop while it waits, which is why the timer in the long burst test can tick
  // during this call.
  void Deliver() { Notifier.WaitForPending(); }

  // Declared before the tree, so it is destroyed after it, and after the members of a derived
  // fixture too.
  TVfsChangeNotifier Notifier;
  TTestVfsTree Tree;
};

TEST_F(VfsChangeNotifierTest, WatcherHearsOfItsFolderAndBelowButNotOfSiblings)
{
  TTestVfsTree::Load(Tree.Root.get(), {{"a", etDir}, {"b", etDir}});
  const IVfsEntryExRef a = TTestVfsTree::Child(Tree.Root.get(), "a");
  const IVfsEntryExRef b = TTestVfsTree::Child(Tree.Root.get(), "b");
  TTestVfsTree::Load(a.get(), {{"x"}, {"sub", etDir}});
  TTestVfsTree::Load(b.get(), {{"y"}});
  const IVfsEntryExRef sub = TTestVfsTree::Child(a.get(), "sub");
  TTestVfsTree::Load(sub.get(), {{"deep"}});

  TNoticeLog onA, onAll;
  Notifier.AddWatch(a.get(), false, onA.Event());
  // A null folder watches everything, whatever the root.
  Notifier.AddWatch(nullptr, false, onAll.Event());
  for (const IVfsEntryExRef& e : {a, TTestVfsTree::Child(a.get(), "x"), TTestVfsTree::Child(sub.get(), "deep"), b,
                                  TTestVfsTree::Child(b.get(), "y")})
    Notifier.AddChange(e.get(), ectChangeContent);
  Deliver();
  EXPECT_THAT(onA.Notices, ElementsAre("a:content", "x:content", "deep:content"));
  EXPECT_THAT(onAll.Notices, ElementsAre("a:content", "x:content", "deep:content", "b:content", "y:content"));

  // Removed, the watcher hears nothing more; the other still hears all.
  Notifier.RemoveWatch(a.get(), onA.Event());
  // Queued after the removal, so only onAll may hear it: onA stays at its three earlier notices.
  Notifier.AddChange(a.get(), ectRemoved);
  Deliver();
  EXPECT_EQ(onA.Notices.size(), 3u);
  EXPECT_EQ(onAll.Notices.back(), "a:removed");
}

TEST_F(VfsChangeNotifierTest, ManyNoticesFromAWorkerKeepTheirOrderAcrossTheRingsGrowth)
{
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) names.push_back("f" + std::to_string(i));
  Tree.Root->BeginLoad();
  for (const std::string& n : names) Tree.Root->GetChild(n, etFile, false);
  Tree.Root->EndLoad();
  TNoticeLog all;
  Notifier.AddWatch(nullptr, false, all.Event());
  // Ten delivered first, so the ring grows while its read position is not 0.
  for (int i = 0; i < 10; ++i) Notifier.AddChange(TTestVfsTree::Child(Tree.Root.get(), names[i]).get(), ectAdded);
  Deliver();
  std::thread worker([&] {
    for (int i = 10; i < 60; ++i)
      Notifier.AddChange(TTestVfsTree::Child(Tree.Root.get(), names[i]).get(), ectAdded);
  });
  worker.join();
  // Nothing was delivered while the main thread sat in join(), so the count is exact: 60 names
  // less the 10 delivered before.
  EXPECT_EQ(Notifier.PendingCount(), 50);
  Deliver();
  std::vector<std::string> expected;
  for (const std::string& n : names) expected.push_back(n + ":added");
  // Comparing the full list catches a lost, doubled or misplaced notice, including at the seam
  // between the first ten and the rest.
  EXPECT_THAT(all.Notices, ElementsAreArray(expected));
}

TEST_F(VfsChangeNotifierTest, RaisingHandlerIsRemovedAndTheOthersStillHear)
{
  TTestVfsTree::Load(Tree.Root.get(), {{"f"}, {"g"}});
  std::vector<std::string> handled;
  VtSetApplicationExceptionHandler([&handled](void*, const std::exception_ptr& E) {
    handled.push_back(VtCaptureException(E)->Message());
  });
  TNoticeLog failing, steady;
  // Only "f" raises. Were the watcher kept, it would record "g:content" without raising, so its
  // single entry below proves the removal.
  failing.Raise = 1;
  Notifier.AddWatch(nullptr, false, steady.Event());
  Notifier.AddWatch(nullptr, false, failing.Event());
  Notifier.AddChange(TTestVfsTree::Child(Tree.Root.get(), "f").get(), ectChangeContent);
  Notifier.AddChange(TTestVfsTree::Child(Tree.Root.get(), "g").get(), ectChangeContent);
  Deliver();
  // The handler holds a reference to the local vector above and must not stay installed after this
  // test.
  VtSetApplicationExceptionHandler(nullptr);
  EXPECT_THAT(failing.Notices, ElementsAre("f:content"));
  EXPECT_THAT(steady.Notices, ElementsAre("f:content", "g:content"));
  EXPECT_THAT(handled, ElementsAre("handler failed"));
}

namespace {

// Counts passes through OnUpdating and makes each notice take 100 ms.
struct TSlowWatcher {
  std::vector<std::chrono::steady_clock::time_point> Starts, Ends;
  std::vector<int> TicksAtStart;
  // Must be set before the first pass starts, because OnUpdating reads through it.
  int* Ticks = nullptr;
  int Heard = 0;
  bool Inside = false;
  bool Nested = false;

  void OnChange(void*, IVfsEntry*, TVfsEntryChangeType)
  {
    ++Heard;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  void OnUpdating(void*, bool AStarting)
  {
    // Equal values mean a start inside an open pass (both true) or an end without a start (both
    // false). Once set, the flag stays set.
    Nested |= AStarting == Inside;
    Inside = AStarting;
    (AStarting ? Starts : Ends).push_back(std::chrono::steady_clock::now());
    if (AStarting) TicksAtStart.push_back(*Ticks);
  }
};

}  // namespace

TEST_F(VfsChangeNotifierTest, LongBurstArrivesInPassesOfAboutASecondWithTheMainLoopServedBetween)
{
  TTestVfsTree::Load(Tree.Root.get(), {{"f"}});
  const IVfsEntryExRef f = TTestVfsTree::Child(Tree.Root.get(), "f");
  int ticks = 0;
  // The timer runs on the main thread, which the handler's sleep blocks. The count can therefore
  // grow only when a pass has ended and the loop is served.
  TVtMainThreadTimer timer([&ticks] { ++ticks; });
  timer.SetInterval(20);
  timer.SetEnabled(true);
  TSlowWatcher slow;
  slow.Ticks = &ticks;
  Notifier.AddWatch(nullptr, false, VtMethod<&TSlowWatcher::OnChange>(&slow),
                    VtMethod<&TSlowWatcher::OnUpdating>(&slow));
  for (int i = 0; i < 30; ++i) Notifier.AddChange(f.get(), ectChangeContent);
  Deliver();

  EXPECT_EQ(slow.Heard, 30);
  EXPECT_FALSE(slow.Nested);
  // Each start needs its end, or the loop below would index past Ends.
  ASSERT_EQ(slow.Starts.size(), slow.Ends.size());
  // 11 + 11 + 8 notices of 100 ms on an idle machine; a loaded one sleeps
  // longer and splits the burst into more passes, never into fewer.
  ASSERT_GE(slow.Starts.size(), 3u);
  using std::chrono::milliseconds;
  // Eleven notices of 100 ms take about 1100 ms, which leaves some 200 ms of slack.
  for (std::size_t i = 0; i < slow.Starts.size(); ++i)
    EXPECT_LT(slow.Ends[i] - slow.Starts[i], milliseconds(1300)) << "pass " << i;
  for (std::size_t i = 1; i < slow.TicksAtStart.size(); ++i)
    EXPECT_GT(slow.TicksAtStart[i], slow.TicksAtStart[i - 1]) << "no timer tick before pass " << i;
}

// ---------------------------------------------------------------------------
// Live updates of local folders

namespace {

// Spells specs as paths on disk.
class TNotifierLocalResource : public TTestVfsResource {
public:
  // The root is created with a disk path as its name, so an entry's spec is already the path that
  // LocalSpec has to return.
  TNotifierLocalResource() : TTestVfsResource({vrfIsLocalDisk}) {}
  std::string GetLocalSpec(IVfsEntry* AEntry) override { return GetSpec(AEntry); }
};

// Lists a real folder into its entry as a resource would (names and sizes).
void NotifierListFolder(IVfsEntryEx* AFolder, const std::string& APath)
{
  AFolder->BeginLoad();
  if (DIR* dir = ::opendir(APath.c_str())) {
    while (const dirent* d = ::readdir(dir)) {
      const std::string name = d->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      // lstat does not follow links, so a link to a folder is listed as a file. A name deleted
      // since readdir returned it is skipped.
      if (::lstat((APath + "/" + name).c_str(), &st) != 0) continue;
      const IVfsEntryExRef child = AFolder->GetChild(name, S_ISDIR(st.st_mode) ? etDir : etFile, true);
      child->SetSize(st.st_size);
      child->EndUpdate();
    }
    ::closedir(dir);
  }
  // Reached even when the folder cannot be opened, so each BeginLoad gets its EndLoad.
  AFolder->EndLoad();
}

}  // namespace

class VfsLocalWatchTest : public VfsChangeNotifierTest {
protected:
  VfsLocalWatchTest()
  {
    // Path() ends with "/", which is cut off here because the listing adds its own: "/x/" becomes
    // "/x", and a child "/x/name".
    RootPath = Folder.Path().substr(0, Folder.Path().size() - 1);
    Root = TVfsEntry::CreateRoot(std::make_unique<TNotifierLocalResource>(), RootPath);
    // Records the request, then lists only the folder itself. The recursive flag is noted for the
    // tests but not acted on.
    Notifier.SetRefreshHook([this](IVfsEntry* AFolder, bool ARecursive) {
      Refreshes.push_back(AFolder->Name() + (ARecursive ? " recursive" : ""));
      NotifierListFolder(AsTVfsEntry(AFolder), AFolder->LocalSpec());
    });
    VfsManager()->SetChangeSink(&Notifier);
  }
  ~VfsLocalWatchTest() override
  {
    // Cleared first, so that destroying the root sends no changes to the notifier and the manager
    // keeps no pointer to it once the fixture is gone.
    VfsManager()->SetChangeSink(nullptr);
    Root->DestroyRoot();
  }
  void Sh(const std::string& AScript)
  {
    // The argument after the script becomes $0 and RootPath becomes $1, so scripts use "$1" and
    // the path needs no escaping.
    const TVtProcessExit exit = VtRunConsoleArgv({"/bin/sh", "-c", AScript, "sh", RootPath}, {});
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(exit.ExitCode, 0) << AScript;
  }
  // Accepts the expected notices in any order and among others. The log is not emptied between
  // calls, so a notice already heard counts at once.
  bool WaitFor(const std::vector<std::string>& AExpected, TNoticeLog& ALog, int AMs = 2000)
  {
    return VtRunMainLoopUntil(
        [&] {
          for (const std::string& e : AExpected)
            if (std::find(ALog.Notices.begin(), ALog.Notices.end(), e) == ALog.Notices.end()) return false;
          return true;
        },
        AMs);
  }

  TTestFolder Folder;
  std::string RootPath;
  TVfsRef<TVfsEntry> Root;
  std::vector<std::string> Refreshes;
};

TEST_F(VfsLocalWatchTest, ChangesByAnotherProcessArriveAsNoticesOnTheMainThread)
{
  WriteTestFile(Folder.File("old.txt"), "abc");
  WriteTestFile(Folder.File("keep.txt"), "abc");
  // Listed before the watch begins, so both files are known entries and the later changes are told
  // as differences from this state.
  NotifierListFolder(Root.get(), RootPath);
  TNoticeLog log;
  Notifier.AddWatch(Root.get(), false, log.Event());
  ASSERT_TRUE(Notifier.LocalWatch().IsWatched(Root.get()));

  Sh("cd \"$1\" && echo new > new.txt && mv old.txt moved.txt && echo longer >> keep.txt");
  EXPECT_TRUE(WaitFor({"new.txt:added", "moved.txt:added", "old.txt:removed", "keep.txt:content"}, log));
  Sh("cd \"$1\" && rm new.txt");
  EXPECT_TRUE(WaitFor({"new.txt:removed"}, log));
  // A burst of events in one folder is one refresh.
  EXPECT_LE(Refreshes.size(), 3u);
}

TEST_F(VfsLocalWatchTest, FoldersBelowAreWatchedOnceLoadedAndARemovedOneEndsItsWatchQuietly)
{
  ASSERT_EQ(::mkdir(Folder.File("sub").c_str(), 0700), 0);
  NotifierListFolder(Root.get(), RootPath);
  TNoticeLog log;
  Notifier.AddWatch(Root.get(), false, log.Event());
  const IVfsEntryExRef sub = TTestVfsTree::Child(Root.get(), "sub");
  EXPECT_FALSE(Notifier.LocalWatch().IsWatched(sub.get()));  // not loaded yet
  NotifierListFolder(sub.get(), Folder.File("sub"));
  // Tells the notifier that the listing is complete; the watch on the root then extends to this
  // folder.
  Notifier.FolderLoaded(sub.get());
  EXPECT_TRUE(Notifier.LocalWatch().IsWatched(sub.get()));

  Sh("cd \"$1\" && echo x > sub/inner.txt");
  EXPECT_TRUE(WaitFor({"inner.txt:added"}, log));
  std::vector<std::string> handled;
  VtSetApplicationExceptionHandler([&handled](void*, const std::exception_ptr&) { handled.push_back("raised"); });
  Sh("cd \"$1\" && rm -r sub");
  EXPECT_TRUE(WaitFor({"sub:removed"}, log));
  // The notice of the removal can come before the watch itself is dropped, so this waits up to a
  // second more.
  VtRunMainLoopUntil([&] { return !Notifier.LocalWatch().IsWatched(sub.get()); }, 1000);
  VtSetApplicationExceptionHandler(nullptr);
  EXPECT_FALSE(Notifier.LocalWatch().IsWatched(sub.get()));
  EXPECT_TRUE(handled.empty());
  EXPECT_EQ(Notifier.LocalWatch().WatchedCount(), 1);

  // A watcher that goes takes the watches it alone covered with it.
  Notifier.RemoveWatch(Root.get(), log.Event());
  EXPECT_EQ(Notifier.LocalWatch().WatchedCount(), 0);
}

TEST_F(VfsLocalWatchTest, LostEventsRefreshEveryTopWatchedFolderWithEverythingBelow)
{
  for (const char* name : {"a", "a/deep", "b"}) ASSERT_EQ(::mkdir(Folder.File(name).c_str(), 0700), 0);
  NotifierListFolder(Root.get(), RootPath);
  const IVfsEntryExRef a = TTestVfsTree::Child(Root.get(), "a");
  NotifierListFolder(a.get(), Folder.File("a"));
  NotifierListFolder(TTestVfsTree::Child(a.get(), "deep").get(), Folder.File("a/deep"));
  TNoticeLog heard;
  Notifier.AddWatch(a.get(), false, heard.Event());
  Notifier.AddWatch(TTestVfsTree::Child(Root.get(), "b").get(), false, heard.Event());
  // The two are "a" and "a/deep".
  EXPECT_EQ(Notifier.LocalWatch().WatchedCount(), 2);  // "b" was never listed
  TVfsLocalWatch::TBatch lost;
  // The batch carries the overflow mark and no events, and is handed over directly, with no need
  // to flood the system's queue.
  lost.Overflow = true;
  Notifier.LocalWatch().HandleBatch(lost);
  // "a/deep" gets no refresh of its own because the recursive one for "a" covers it, and "b" has
  // no watch to refresh.
  EXPECT_THAT(Refreshes, ElementsAre("a recursive"));
}

TEST_F(VfsLocalWatchTest, AtTheWatchLimitLiveUpdatesStopWithOneWarning)
{
  for (const char* name : {"a", "b", "c"}) ASSERT_EQ(::mkdir(Folder.File(name).c_str(), 0700), 0);
  NotifierListFolder(Root.get(), RootPath);
  for (const char* name : {"a", "b", "c"})
    NotifierListFolder(TTestVfsTree::Child(Root.get(), name).get(), Folder.File(name));
  TDvLog log(nullptr);
  log.SetEnabled(true);
  log.SetIncludes(liWarning, true);
  Notifier.SetLog(&log);
  // The root and its three listed folders need four watches, so the limit of two is hit while
  // AddWatch is still adding them.
  Notifier.LocalWatch().SetWatchLimit(2);
  TNoticeLog heard;
  Notifier.AddWatch(Root.get(), false, heard.Event());
  Notifier.FolderLoaded(TTestVfsTree::Child(Root.get(), "a").get());  // stopped already: nothing happens

  EXPECT_TRUE(Notifier.LocalWatch().Stopped());
  EXPECT_EQ(Notifier.LocalWatch().WatchedCount(), 0);
  // A second warning, for instance from the FolderLoaded call above, would make this 2.
  ASSERT_EQ(log.Count(), 1);
  EXPECT_EQ(log.Items(0).MessageType, lmtWarning);
  // Notices from the program's own changes still arrive.
  Deliver();
  // Drops whatever was queued before, so the final check sees only the change made next.
  heard.Notices.clear();
  Notifier.AddChange(TTestVfsTree::Child(Root.get(), "a").get(), ectChangeMetadata);
  Deliver();
  EXPECT_THAT(heard.Notices, ElementsAre("a:metadata"));
}

TEST_F(VfsLocalWatchTest, ANotifierBeingDestroyedDeliversNothingMore)
{
  NotifierListFolder(Root.get(), RootPath);
  // Separate from the fixture's notifier, which remains the change sink; this one gets its change
  // directly through AddChange.
  auto notifier = std::make_unique<TVfsChangeNotifier>();
  TNoticeLog heard;
  notifier->AddWatch(Root.get(), false, heard.Event());
  ASSERT_TRUE(notifier->LocalWatch().IsWatched(Root.get()));  // its reading thread runs
  notifier->AddChange(Root.get(), ectChangeMetadata);
  // Stopping the reading thread serves the main loop, where the pass waits.
  notifier.reset();
  EXPECT_TRUE(heard.Notices.empty());
  // Runs any call still queued for the main thread, to show that no pass outlives its notifier.
  VtProcessMainThreadCalls(0);
  EXPECT_TRUE(heard.Notices.empty());
}
