/*
 * Checks TDvLog through its ring of entries, group filter, redirects, announcements and auto-save
 * file, and DvGetLog's search up the owners. Apart from the owner search, the tests start from
 * MakeEnabledLog, add entries and read them back from the log or the saved file. TLogListener
 * records the events a log raises. Entries added on the main thread are announced at once, while
 * those of a worker wait until DrainLogCalls runs the posted calls. The save tests work with real
 * files and, for the retry, with real time.
 */
#include "DvLog.h"
#include "TestFiles.h"
#include "VtMainThread.h"
#include "VtStringLists.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

void DrainLogCalls()
{
  // Repeats until a pass has nothing left to do, so calls posted while others run are run too.
  while (VtProcessMainThreadCalls()) {
  }
}

// Index 0 is the oldest entry kept, so the texts come out in the order they were added.
std::vector<std::string> LogTexts(const TDvLog& Log)
{
  std::vector<std::string> texts;
  for (int i = 0; i < Log.Count(); ++i) texts.push_back(Log.Messages(i));
  return texts;
}

// Uses lstat, so a link is judged itself and not its target. A missing path gives 0, which matches
// none of the expected modes. The mask keeps the setuid, setgid and sticky bits, so a stray one
// fails the comparison too.
unsigned ModeOf(const std::string& Path)
{
  struct stat st {};
  return lstat(Path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A new log starts disabled and would drop what is added, so it is enabled here. Its groups stay
// empty, which is why most tests add lmtInfo, the type that needs no group.
std::unique_ptr<TDvLog> MakeEnabledLog(int AMaxSize)
{
  auto log = std::make_unique<TDvLog>(nullptr);
  log->SetMaxSize(AMaxSize);
  log->SetEnabled(true);
  return log;
}

// Counts OnAdded and OnCleared calls.
struct TLogListener {
  void Added(void*, std::int32_t ACount) { AddedCounts.push_back(ACount); }
  void Cleared(void* Sender) { ClearedBy.push_back(Sender); }
  // The log keeps a pointer to this listener, so the listener must stay alive for as long as the
  // log can raise events.
  void Listen(TDvLog& Log)
  {
    Log.OnAdded = VtMethod<&TLogListener::Added>(this);
    Log.OnCleared = VtMethod<&TLogListener::Cleared>(this);
  }
  std::vector<std::int32_t> AddedCounts;
  std::vector<void*> ClearedBy;
};

}  // namespace

TEST(DvLogRing, KeepsTheNewestEntriesUpToTheCapacity)
{
  struct TCase {
    int MaxSize;
    int Adds;
    int FirstKept;
    int Overwritten;
  };
  // In {3, 5, 2, 2} five adds meet three places: "2", "3" and "4" stay and two entries are
  // overwritten. A size of zero or less still keeps one entry, so {-4, 3, 2, 2} ends with just
  // "2". The last case never fills its ring.
  for (const TCase& c : std::vector<TCase>{{3, 5, 2, 2}, {3, 3, 0, 0}, {0, 2, 1, 1}, {-4, 3, 2, 2}, {300, 700, 400, 400},
                                           {1000, 600, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "MaxSize " << c.MaxSize << ", " << c.Adds << " adds");
    auto log = MakeEnabledLog(c.MaxSize);
    for (int i = 0; i < c.Adds; ++i) log->Add(std::to_string(i), lmtInfo);
    const int kept = c.Adds - c.FirstKept;
    ASSERT_EQ(log->Count(), kept);
    EXPECT_EQ(log->OverwrittenCount(), c.Overwritten);
    for (int i = 0; i < kept; ++i) ASSERT_EQ(log->Messages(i), std::to_string(c.FirstKept + i)) << "index " << i;
    // The index after the newest entry and a negative one both give an empty item and do not
    // raise.
    EXPECT_EQ(log->Items(kept).Text, "");
    EXPECT_EQ(log->Items(-1).Text, "");
  }
}

TEST(DvLogRing, ItemsAreCopiesWithTheirTagsAndTime)
{
  auto log = MakeEnabledLog(3);
  int context = 0, resource = 0, connection = 0;
  const TVtTime before = VtNow();
  // The addresses of three locals serve as tags that cannot be mixed up; the test only compares
  // the pointers.
  log->Add("a", lmtInfo, &context, &resource, &connection);
  TStringList lines;
  lines.Add("b");
  lines.Add("c");
  // One single entry and a list of two fill the three places exactly, so nothing is overwritten
  // yet.
  log->Add(lines, lmtInfo);
  const TDvLogItem item = log->Items(0);
  EXPECT_EQ(item.Context, &context);
  EXPECT_EQ(item.Resource, &resource);
  EXPECT_EQ(item.Connection, &connection);
  EXPECT_GE(item.Time, before);
  EXPECT_EQ(log->Items(1).Time, log->Items(2).Time);  // one time for a list
  EXPECT_THAT(LogTexts(*log), testing::ElementsAre("a", "b", "c"));
  EXPECT_EQ(log->Items(5).Text, "");
  EXPECT_EQ(log->Items(5).Time, 0);
  EXPECT_EQ(log->Items(5).Context, nullptr);

  TLogListener listener;
  listener.Listen(*log);
  log->Clear();
  EXPECT_EQ(log->Count(), 0);
  EXPECT_EQ(log->OverwrittenCount(), 0);
  EXPECT_THAT(listener.ClearedBy, testing::ElementsAre(log.get()));
}

TEST(DvLogFilter, MessageTypesPassByTheirGroup)
{
  struct TCase {
    TDvLogMessageType Type;
    TDvLogIncludes Groups;  // its group, or none for lmtInfo
  };
  const TDvLogIncludes all{liConnection, liDebug, liOpDetails, liOpSummary, liWarning};
  for (const TCase& c : std::vector<TCase>{{lmtConnectionReceived, {liConnection}},
                                           {lmtConnectionSent, {liConnection}},
                                           {lmtConnectionStatus, {liConnection}},
                                           {lmtDebug, {liDebug}},
                                           {lmtOpDetails, {liOpDetails}},
                                           {lmtOpSummary, {liOpSummary}},
                                           {lmtWarning, {liWarning}},
                                           {lmtInfo, {}}}) {
    SCOPED_TRACE(testing::Message() << "type " << int(c.Type));
    auto log = MakeEnabledLog(10);
    // Each type is added three times: with the groups a new log has, with all groups but its own,
    // and with its own alone. lmtDebug keeps only "own", while lmtInfo passes even when no group
    // is set.
    log->Add("empty", c.Type);
    log->SetIncludes(all - c.Groups);
    log->Add("others", c.Type);
    log->SetIncludes(c.Groups);
    log->Add("own", c.Type);
    if (c.Type == lmtInfo)
      EXPECT_THAT(LogTexts(*log), testing::ElementsAre("empty", "others", "own"));
    else
      EXPECT_THAT(LogTexts(*log), testing::ElementsAre("own"));
  }
  auto log = MakeEnabledLog(10);
  log->SetIncludes(liDebug, true);
  EXPECT_TRUE(log->GetIncludes(liDebug));
  EXPECT_FALSE(log->GetIncludes(liWarning));
  log->SetIncludes(liDebug, false);
  EXPECT_TRUE(log->Includes().Empty());
  log->SetEnabled(false);
  // lmtInfo gets past every filter, so only the disabled state can have dropped this entry.
  log->Add("dropped", lmtInfo);
  EXPECT_EQ(log->Count(), 0);
}

TEST(DvLogRedirect, TargetStoresReadsAndClearsUntilItIsFreed)
{
  DrainLogCalls();
  auto a = MakeEnabledLog(10);
  auto b = MakeEnabledLog(10);
  auto c = MakeEnabledLog(10);
  TLogListener listenerC;
  listenerC.Listen(*c);
  // This makes a chain from a over b to c. An entry given to a is stored in c alone; a reads it
  // through Messages although its own Count stays 0.
  a->RedirectTo(b.get());
  b->RedirectTo(c.get());
  a->Add("via a", lmtInfo);
  EXPECT_EQ(a->Count(), 0);
  EXPECT_EQ(b->Count(), 0);
  EXPECT_EQ(c->Count(), 1);
  EXPECT_EQ(a->Messages(0), "via a");
  EXPECT_THAT(listenerC.AddedCounts, testing::ElementsAre(1));
  // Clear travels down the chain as well, and the event names c as its sender, not the log that
  // was asked.
  a->Clear();
  EXPECT_EQ(c->Count(), 0);
  EXPECT_THAT(listenerC.ClearedBy, testing::ElementsAre(c.get()));

  // Freeing the final target leaves b disabled; a still goes to b.
  c.reset();
  EXPECT_EQ(b->RedirectTarget(), nullptr);
  EXPECT_FALSE(b->Enabled());
  EXPECT_TRUE(a->Enabled());
  // The entry still goes to b, which is now disabled, and is dropped there.
  a->Add("dropped", lmtInfo);
  EXPECT_EQ(b->Count(), 0);
  b.reset();
  EXPECT_FALSE(a->Enabled());
  // Losing its target disabled a, so it has to be enabled again before it stores entries of its
  // own.
  a->SetEnabled(true);
  a->Add("own again", lmtInfo);
  EXPECT_THAT(LogTexts(*a), testing::ElementsAre("own again"));

  // A redirect that was undone asks for no notice any more.
  auto d = MakeEnabledLog(10);
  a->RedirectTo(d.get());
  a->RedirectTo(nullptr);
  d.reset();
  EXPECT_TRUE(a->Enabled());
}

TEST(DvLogRedirect, RingOfRedirectsIsRefused)
{
  auto a = MakeEnabledLog(10);
  auto b = MakeEnabledLog(10);
  a->RedirectTo(b.get());
  // With a already going to b, this would close a ring in which no log is the final store. A log
  // redirected to itself is the shortest such ring.
  EXPECT_THAT([&] { b->RedirectTo(a.get()); }, testing::Throws<EArgumentException>());
  EXPECT_THAT([&] { a->RedirectTo(a.get()); }, testing::Throws<EArgumentException>());
  EXPECT_EQ(b->RedirectTarget(), nullptr);
  // The refused calls changed nothing: b is still the end of the chain and takes the entry.
  a->Add("reaches b", lmtInfo);
  EXPECT_EQ(b->Count(), 1);
}

TEST(DvLogAdded, WorkerEntriesAreAnnouncedOncePerMainThreadTurn)
{
  DrainLogCalls();
  auto log = MakeEnabledLog(100);
  TLogListener listener;
  listener.Listen(*log);
  // The join makes sure all ten entries are in the log before the check, so an empty AddedCounts
  // means they are waiting for the main thread.
  std::thread([&log] {
    for (int i = 0; i < 10; ++i) log->Add(std::to_string(i), lmtInfo);
  }).join();
  EXPECT_TRUE(listener.AddedCounts.empty());
  DrainLogCalls();
  // One call reports all ten entries, not ten calls with one each.
  EXPECT_THAT(listener.AddedCounts, testing::ElementsAre(10));

  log->Add("main", lmtInfo);  // on the main thread: at once
  EXPECT_THAT(listener.AddedCounts, testing::ElementsAre(10, 1));

  // A log freed with an announcement posted leaves nothing behind.
  std::thread([&log] { log->Add("late", lmtInfo); }).join();
  log.reset();
  // Runs whatever was posted for the freed log; the unchanged counts show that "late" was not
  // announced.
  DrainLogCalls();
  EXPECT_THAT(listener.AddedCounts, testing::ElementsAre(10, 1));
}

TEST(DvLogAutoSave, WritesOneLinePerEntryIntoAPrivateFile)
{
  TTestFolder folder;
  // "$HOME" is a folder name here, not a variable.
  const std::string path = folder.File("logs/$HOME/run.log");
  auto log = MakeEnabledLog(10);
  log->SetAutoSaveFilename(path);
  EXPECT_EQ(log->AutoSaveFilename(), path);
  log->Add("first entry", lmtInfo);
  log->Add("two\r\nlines\nin one", lmtInfo);
  // A saved line is the time, two spaces, the text and a line feed. Each CR or LF inside the text
  // becomes one space, so "\r\n" leaves two spaces and "\n" one, and the entry stays on one line.
  const std::string expected = VtDateTimeToStr(log->Items(0).Time) + "  first entry\n" +
                               VtDateTimeToStr(log->Items(1).Time) + "  two  lines in one\n";
  EXPECT_EQ(ReadTestFile(path), expected);
  EXPECT_EQ(log->Messages(1), "two\r\nlines\nin one");  // kept as given in the log
  EXPECT_EQ(ModeOf(path), 0600u);
  // The folders made on the way to the file are closed to other users too, not just the file
  // itself.
  EXPECT_EQ(ModeOf(folder.File("logs")), 0700u);
  EXPECT_EQ(ModeOf(folder.File("logs/$HOME")), 0700u);

  // The file only grows: a new log appends to it.
  log = MakeEnabledLog(10);
  log->SetAutoSaveFilename(path);
  log->Add("next", lmtInfo);
  EXPECT_EQ(ReadTestFile(path), expected + VtDateTimeToStr(log->Items(0).Time) + "  next\n");
}

TEST(DvLogAutoSave, FailedSaveIsRetriedAfterTheIntervalAndOnFree)
{
  TTestFolder folder;
  const std::string path = folder.File("run.log");
  const std::string victim = folder.File("victim");
  WriteTestFile(victim, "keep");
  // A link in the file's place is never followed: the save fails.
  ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
  auto log = MakeEnabledLog(10);
  log->SetSaveRetryMs(300);
  EXPECT_EQ(log->SaveRetryMs(), 300);
  log->SetAutoSaveFilename(path);
  log->Add("1", lmtInfo);
  // The way is free from here on, but the next add comes too soon after the failed save to use it.
  ASSERT_EQ(unlink(path.c_str()), 0);
  log->Add("2", lmtInfo);  // within the interval: kept back
  EXPECT_FALSE(VtFileExists(path));
  // Sleeps a little longer than the 300 ms interval, so the next add may try again.
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  // The save is tried as part of adding, so it takes a third entry to set it off. It then writes
  // the two held back first, in their order.
  log->Add("3", lmtInfo);
  EXPECT_EQ(ReadTestFile(victim), "keep");
  std::vector<std::string> lines = SplitString(ReadTestFile(path), "\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_THAT(lines[2], testing::EndsWith("  3"));
  EXPECT_THAT(lines[0], testing::EndsWith("  1"));

  // Freeing the log tries once more at once.
  const std::string second = folder.File("second.log");
  ASSERT_EQ(symlink(victim.c_str(), second.c_str()), 0);
  log = MakeEnabledLog(10);
  // This log keeps its default retry interval, which must be longer than the time between the two
  // adds for "b" to be held back.
  log->SetAutoSaveFilename(second);
  log->Add("a", lmtInfo);
  ASSERT_EQ(unlink(second.c_str()), 0);
  log->Add("b", lmtInfo);
  EXPECT_FALSE(VtFileExists(second));
  log.reset();
  lines = SplitString(ReadTestFile(second), "\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[1], testing::EndsWith("  b"));
}

TEST(DvLogAutoSave, FolderThatCannotBeMadeDropsTheEntriesSoFar)
{
  TTestFolder folder;
  // A plain file stands where the path needs a folder, so the folders for run.log cannot be made.
  WriteTestFile(folder.File("blocker"), "");
  auto log = MakeEnabledLog(10);
  log->SetAutoSaveFilename(folder.File("blocker/sub/run.log"));
  log->Add("lost", lmtInfo);
  ASSERT_TRUE(VtDeleteFile(folder.File("blocker")));
  // Unlike the failed save above, this one needs no waiting, and "lost" is not written later: the
  // file holds one line.
  log->Add("saved", lmtInfo);
  std::vector<std::string> lines = SplitString(ReadTestFile(folder.File("blocker/sub/run.log")), "\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], testing::EndsWith("  saved"));
}

TEST(DvGetLog, FindsTheFirstLogUpTheOwners)
{
  TComponent root(nullptr);
  // Each component made with new belongs to the owner it is given, which frees it, so there is no
  // delete here.
  auto* view = new TComponent(&root);
  auto* rootLog = new TDvLog(&root);
  auto* job = new TComponent(view);
  // Neither job nor view has a log at this point, so the search climbs to root. Once view has one,
  // the nearer log wins.
  EXPECT_EQ(DvGetLog(job), rootLog);
  EXPECT_EQ(DvGetLog(&root), rootLog);
  auto* viewLog = new TDvLog(view);
  new TDvLog(view);  // a second one is not chosen
  EXPECT_EQ(DvGetLog(job), viewLog);
  EXPECT_EQ(DvGetLog(view), viewLog);
  TComponent alone(nullptr);
  EXPECT_EQ(DvGetLog(&alone), nullptr);
  EXPECT_EQ(DvGetLog(nullptr), nullptr);
}
