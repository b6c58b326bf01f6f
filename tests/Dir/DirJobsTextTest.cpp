// Content comparisons by the rules of the real text kind: the session pool
// under several threads, sessions of a pair's own settings, and rules-based
// jobs of a tree running several at once.
#include "DirJobs.h"
#include "DirTreeTestSupport.h"
#include "DirTreeWork.h"

#include "DvDirSession.h"
#include "DvFileSession.h"
#include "VtLineParse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class TDirJobsTextTest : public TDirTreeTest {
protected:
  void SetUp() override
  {
    ASSERT_NE(TextCompareSessionClass, nullptr) << "the text kinds publish their classes";
    SetRoot<TDirCompareSession>("LR");
  }
  TDirCompareSessionRecipe DefaultRecipe()
  {
    return {TextCompareSessionClass, Tree().Work().DefaultCompareSettings(TextCompareSessionClass), false};
  }
};

// Sessions handed out at once are never the same; released ones are reused
// while the counter holds, and go when it returns to 0.
TEST_F(TDirJobsTextTest, PoolNeverSharesASession)
{
  TDirContentSessionPool& pool = Tree().Work().JobState().Pool;
  const TDirCompareSessionRecipe recipe = DefaultRecipe();
  pool.AddRef();
  std::mutex lock;
  std::set<const TSession*> held;
  std::set<const TSession*> seen;
  bool shared = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 15; ++i) {
        std::unique_ptr<TSession> session = pool.GetSession(recipe, nullptr);
        {
          std::lock_guard guard(lock);
          shared |= !held.insert(session.get()).second;
          seen.insert(session.get());
        }
        std::this_thread::yield();
        {
          std::lock_guard guard(lock);
          held.erase(session.get());
        }
        pool.ReleaseSession(std::move(session));
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(shared);
  EXPECT_LE(seen.size(), 6u) << "idle sessions are reused";
  EXPECT_GE(pool.IdleCount(), 1);
  EXPECT_EQ(pool.BusyCount(), 0);
  pool.Release();
  EXPECT_EQ(pool.IdleCount(), 0);
  EXPECT_EQ(pool.RunningCount(), 0);
}

// A pair's own settings give a session of its own, freed on release; a
// session released while no job counts is freed too.
TEST_F(TDirJobsTextTest, PrivateSessionsAreFreedOnRelease)
{
  TDirContentSessionPool& pool = Tree().Work().JobState().Pool;
  TDirCompareSessionRecipe own = DefaultRecipe();
  own.Private = true;
  pool.AddRef();
  std::unique_ptr<TSession> a = pool.GetSession(own, nullptr);
  std::unique_ptr<TSession> b = pool.GetSession(own, nullptr);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(pool.PrivateCount(), 2);
  pool.ReleaseSession(std::move(a));
  pool.ReleaseSession(std::move(b));
  EXPECT_EQ(pool.PrivateCount(), 0);
  EXPECT_EQ(pool.IdleCount(), 0) << "never reused";
  std::unique_ptr<TSession> shared = pool.GetSession(DefaultRecipe(), nullptr);
  pool.ReleaseSession(std::move(shared));
  EXPECT_EQ(pool.IdleCount(), 1);
  pool.Release();
  EXPECT_EQ(pool.IdleCount(), 0);
  shared = pool.GetSession(DefaultRecipe(), nullptr);
  pool.ReleaseSession(std::move(shared));
  EXPECT_EQ(pool.IdleCount(), 0) << "no job runs: freed at once";
}

// Rules-based jobs of one tree on several threads: each pair's result comes
// by the text rules, a pair with settings of its own compares with a
// private copy of them, and the pool is empty afterwards.
TEST_F(TDirJobsTextTest, RulesBasedJobsRunSeveralAtOnce)
{
  Rules().SetBools(TDirRules::ipUseContentComparison, true);
  Rules().SetContentCompareKind(ccRulesBased);
  const std::int32_t threads = DirContentCompareThreads.exchange(3);
  std::vector<PVtNode> same, different;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "s" + std::to_string(i) + ".txt";
    MakeFile("L/" + name, "one\ntwo " + std::to_string(i) + "\n");
    MakeFile("R/" + name, "one\ntwo " + std::to_string(i) + "\n", 5);
    same.push_back(AddRow(nullptr, name, "LR"));
    const std::string other = "d" + std::to_string(i) + ".txt";
    MakeFile("L/" + other, "one\ntwo\n");
    MakeFile("R/" + other, "one\nsix\n");
    different.push_back(AddRow(nullptr, other, "LR"));
  }
  // The first different pair gets settings of its own.
  TFileInEntryArray entries{IVfsEntryRef(Tree().GetEntry(different[0], dsLeft)),
                            IVfsEntryRef(Tree().GetEntry(different[0], dsRight)), nullptr};
  const std::unique_ptr<TSession> source = TextCompareSessionClass->CreateSession();
  ASSERT_NE(Session->ChildItems().Get(TextCompareSessionClass, FileEntryToSpecArray(entries),
                                      static_cast<TFileSession*>(source.get()), true),
            nullptr);
  Tree().Work().QueueContentComparisons(nullptr, false);
  auto& jobs = Tree().Work().JobState().CompareJobs;
  ASSERT_EQ(jobs.size(), 12u);
  EXPECT_TRUE(jobs.at(different[0])->Recipe(false).Private);
  EXPECT_FALSE(jobs.at(different[1])->Recipe(false).Private);
  EXPECT_EQ(jobs.at(different[1])->Recipe(false).Settings, jobs.at(same[0])->Recipe(false).Settings)
      << "pairs without settings of their own share the class's snapshot";
  ASSERT_TRUE(RunUntil([this] { return Tree().Work().GetIsBkgndIdle(); }));
  for (PVtNode row : same) EXPECT_EQ(+Tree().GetStatus(row), +dcsSame);
  for (PVtNode row : different) EXPECT_EQ(+Tree().GetContentCompareStatus(row, fsCenter), +fcsSigMod);
  const TDirContentSessionPool& pool = Tree().Work().JobState().Pool;
  EXPECT_EQ(pool.RunningCount(), 0);
  EXPECT_EQ(pool.IdleCount(), 0);
  EXPECT_EQ(pool.BusyCount(), 0);
  EXPECT_EQ(pool.PrivateCount(), 0);
  EXPECT_EQ(Tree().Work().GetJobStatus(), jcsSuccess);
  DirContentCompareThreads = threads;
}

// Files that are no text compare by their bytes: a pair the text rules
// cannot read keeps the bytes' answer, whether the files differ in size or
// only in a byte, and the row is a conflict, not undecided.
TEST_F(TDirJobsTextTest, FilesTheRulesCannotReadKeepTheBytesAnswer)
{
  Rules().SetBools(TDirRules::ipUseContentComparison, true);
  Rules().SetContentCompareKind(ccRulesBased);
  // Control bytes (binary) and bytes that are no UTF-8.
  std::string binary = "\x7F" "ELF\x02\x01\x01";
  for (int i = 0; i < 200; ++i) binary += std::string("\0\xFF\x01\xFE", 4) + static_cast<char>(i);
  std::string changed = binary;
  changed[10] = '\x02';
  const struct {
    const char* Name;
    std::string Left, Right;
  } cases[] = {
      {"tail.bin", binary, binary + "tail"},
      {"byte.bin", binary, changed},
      {"both.bin", binary, changed + "tail"},
  };
  std::vector<PVtNode> rows;
  for (const auto& c : cases) {
    MakeFile(std::string("L/") + c.Name, c.Left);
    MakeFile(std::string("R/") + c.Name, c.Right);
    rows.push_back(AddRow(nullptr, c.Name, "LR"));
  }
  Tree().Work().QueueContentComparisons(nullptr, false);
  ASSERT_TRUE(RunUntil([this] { return Tree().Work().GetIsBkgndIdle(); }));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(cases[i].Name);
    EXPECT_EQ(+Tree().GetContentCompareStatus(rows[i], fsCenter), +fcsBinaryMod);
    EXPECT_EQ(+Tree().GetStatus(rows[i]), +dcsConflict);
  }
  EXPECT_EQ(Tree().Work().GetFailedRowCount(), 0);
  EXPECT_EQ(Tree().Work().GetJobStatus(), jcsSuccess);
}

// Texts the detected code page cannot decode (KOI8-U after a first block of
// UTF-8) are compared by the rules in ISO-8859-1: the rows have the rules'
// answer, and nothing failed.
TEST_F(TDirJobsTextTest, TextsTheDetectedCodePageCannotDecodeCompareByTheRules)
{
  Rules().SetBools(TDirRules::ipUseContentComparison, true);
  Rules().SetContentCompareKind(ccRulesBased);
  std::string text;
  while (text.size() <= TVtLineParser::BlockSize) text += "Gr\xC3\xBC\xC3\x9F" "e\n";
  text += "\xF7\xC9\xD7\xCF\xC4\xC9\xD4\xD8 \xA6\xCE\xC6\xCF\xD2\xCD\xC1\xC3\xA6\xC0\n";
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  MakeFile("L/same.txt", text);
  MakeFile("R/same.txt", crlf);
  MakeFile("L/other.txt", text);
  MakeFile("R/other.txt", text + "more\n");
  const PVtNode same = AddRow(nullptr, "same.txt", "LR");
  const PVtNode other = AddRow(nullptr, "other.txt", "LR");
  Tree().Work().QueueContentComparisons(nullptr, false);
  ASSERT_TRUE(RunUntil([this] { return Tree().Work().GetIsBkgndIdle(); }));
  EXPECT_EQ(+Tree().GetContentCompareStatus(same, fsCenter), +fcsNoMod);
  EXPECT_EQ(+Tree().GetStatus(same), +dcsSame);
  EXPECT_EQ(+Tree().GetContentCompareStatus(other, fsCenter), +fcsSigMod);
  EXPECT_EQ(Tree().Work().GetFailedRowCount(), 0);
  EXPECT_EQ(Tree().Work().GetJobStatus(), jcsSuccess);
}
