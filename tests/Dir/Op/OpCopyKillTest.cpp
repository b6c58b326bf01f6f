// Copies of large files killed (SIGKILL) at moments spread over the length
// of a whole run: a child copies through the real folder operation
// (OpCopyKillHelper.cpp). After each kill every target holds its old or its
// new content, a backup holds the old one, and nothing else but sibling
// temporaries lies in the target folder.
#include "TestFiles.h"
#include "TestKillChild.h"
#include "VtFileAPI.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>


namespace {

#ifdef DV_SANITIZED_TESTS
constexpr std::size_t KillFileSize = 32u << 20;  // the same moments, at a sanitizer's speed
#else
constexpr std::size_t KillFileSize = 200u << 20;
#endif
constexpr int KillCount = 6;

std::string KillData(std::size_t Size, unsigned Seed)
{
  std::mt19937_64 random(Seed);
  std::string data(Size, '\0');
  for (std::size_t i = 0; i + 8 <= Size; i += 8) {
    const std::uint64_t value = random();
    std::memcpy(data.data() + i, &value, 8);
  }
  return data;
}

}  // namespace

class OpCopyKill : public testing::Test {
protected:
  TTestFolder Folder;
  const std::string NewA = KillData(KillFileSize, 1), NewB = KillData(KillFileSize, 2);
  const std::string OldA = "the old bytes of a";

  // L holds the new a and b; R the old a (older, so no question is asked).
  void Reset()
  {
    std::filesystem::remove_all(Folder.File("R"));
    std::filesystem::create_directories(Folder.File("R"));
    std::filesystem::create_directories(Folder.File("tmp"));
    if (!std::filesystem::exists(Folder.File("L/b.dat"))) {
      std::filesystem::create_directories(Folder.File("L"));
      WriteTestFile(Folder.File("L/a.dat"), NewA);
      WriteTestFile(Folder.File("L/b.dat"), NewB);
    }
    WriteTestFile(Folder.File("R/a.dat"), OldA);
    const auto old = std::filesystem::last_write_time(Folder.File("L/a.dat")) - std::chrono::hours(1);
    std::filesystem::last_write_time(Folder.File("R/a.dat"), old);
  }
  bool Start(pid_t& Pid)
  {
    return StartKillChild({DIROP_KILL_HELPER, Folder.File("L"), Folder.File("R")}, Folder.File("tmp"), Pid);
  }
  static int Reap(pid_t Pid) { return ReapKillChild(Pid); }
  // Every name of R is a, b, a's backup or a sibling temporary, each with
  // one of the contents it may have; a is always there.
  void Check(bool Complete)
  {
    for (const std::string& name : TestFolderNames(Folder.File("R"))) {
      SCOPED_TRACE(name);
      if (VtIsSiblingTempName(name)) {
        EXPECT_FALSE(Complete);
        continue;
      }
      const std::string content = ReadTestFile(Folder.File("R/" + name));
      if (name == "a.dat") EXPECT_TRUE(content == OldA || content == NewA) << content.size();
      else if (name == "b.dat") EXPECT_TRUE(content == NewB) << content.size();
      else if (name == "a.~dat") EXPECT_EQ(content, OldA);
      else ADD_FAILURE() << "unexpected name";
    }
    EXPECT_TRUE(std::filesystem::exists(Folder.File("R/a.dat")));  // never renamed away
    if (Complete) {
      EXPECT_EQ(ReadTestFile(Folder.File("R/a.dat")), NewA);
      EXPECT_EQ(ReadTestFile(Folder.File("R/b.dat")), NewB);
      EXPECT_TRUE(std::filesystem::exists(Folder.File("R/a.~dat")));
    }
    EXPECT_EQ(ReadTestFile(Folder.File("L/a.dat")), NewA);
  }
};

TEST_F(OpCopyKill, EveryTargetHoldsItsOldOrNewContent)
{
  Reset();
  pid_t pid;
  ASSERT_TRUE(Start(pid));
  const auto start = std::chrono::steady_clock::now();
  const int status = Reap(pid);
  const auto length = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  Check(true);
  for (int i = 0; i < KillCount && !HasFailure(); ++i) {
    SCOPED_TRACE(testing::Message() << "kill " << i);
    Reset();
    if (Start(pid)) std::this_thread::sleep_for(length * (i + 1) / (KillCount + 1));
    kill(pid, SIGKILL);
    Reap(pid);
    Check(false);
  }
}
