// A mirror killed (SIGKILL) at moments spread over the length of a whole
// run: a child mirrors L to R through the real sync operation
// (OpCopyKillHelper.cpp) over a tree with replaced files, deleted files and
// folders, new folders and names that change between file and folder.
// After each kill every path of R holds its original or its final content
// and no partial file lies anywhere; a second run finishes the work. Kills
// at fixed moments of the replaced files' shared flush do the same.
#include "TestFiles.h"
#include "TestKillChild.h"
#include "VtFileAPI.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

#ifdef DV_SANITIZED_TESTS
constexpr std::size_t SyncKillFileSize = 256u << 10;  // the same moments, at a sanitizer's speed
#else
constexpr std::size_t SyncKillFileSize = 2u << 20;
#endif
constexpr int SyncKillCount = 20;

std::string SyncKillData(std::size_t Size, std::mt19937_64& Random)
{
  std::string data(Size, '\0');
  for (std::size_t i = 0; i + 8 <= Size; i += 8) {
    const std::uint64_t value = Random();
    std::memcpy(data.data() + i, &value, 8);
  }
  return data;
}

}  // namespace

class OpSyncKill : public testing::Test {
protected:
  TTestFolder Folder;
  // Relative path -> content, of the files of the source and of the
  // original target.
  std::map<std::string, std::string> Source, Original;

  void Put(const std::string& Side, const std::string& Rel, const std::string& Content, int Age)
  {
    const std::string path = Folder.File(Side + "/" + Rel);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteTestFile(path, Content);
    const std::time_t when = 1700000000 - Age;
    timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    (Side == "L" ? Source : Original)[Rel] = Content;
  }
  // L and the pristine target R0, from a fixed seed.
  void MakeTrees()
  {
    std::mt19937_64 random(20);
    const auto size = [&] { return SyncKillFileSize / 2 + random() % SyncKillFileSize; };
    for (int i = 0; i < 12; ++i) {
      const std::string rel = "rep/f" + std::to_string(i);
      Put("L", rel, SyncKillData(size(), random), 0);  // newer
      Put("R0", rel, SyncKillData(size(), random), 3600);
      Put("L", "same/s" + std::to_string(i), "same " + std::to_string(i), 7200);
      Put("R0", "same/s" + std::to_string(i), "same " + std::to_string(i), 7200);
      Put("R0", "del/f" + std::to_string(i), SyncKillData(4096, random), 0);
      Put("R0", "deldir/d" + std::to_string(i % 3) + "/f" + std::to_string(i), "gone", 0);
      Put("L", "new/d" + std::to_string(i % 4) + "/f" + std::to_string(i), SyncKillData(size(), random), 0);
    }
    // A file on one side where a folder is on the other.
    Put("L", "swap1", SyncKillData(size(), random), 0);
    Put("R0", "swap1/inner", "a folder's file", 0);
    Put("L", "swap2/inner", SyncKillData(size(), random), 0);
    Put("R0", "swap2", "a file where the source has a folder", 0);
  }
  void Reset()
  {
    std::filesystem::remove_all(Folder.File("R"));
    ASSERT_EQ(TestShellOutput("cp -a '" + Folder.File("R0") + "' '" + Folder.File("R") + "' 2>&1"), "");
    std::filesystem::create_directories(Folder.File("tmp"));
  }
  // KillAt: the child kills itself once that many new files are complete
  // beside their names (0: never).
  bool Start(pid_t& Pid, int KillAt = 0)
  {
    std::vector<std::string> args = {DIROP_KILL_HELPER, "sync", Folder.File("L"), Folder.File("R")};
    if (KillAt > 0) args.push_back(std::to_string(KillAt));
    return StartKillChild(std::move(args), Folder.File("tmp"), Pid);
  }
  // A second run completes the work.
  void Complete()
  {
    pid_t pid;
    ASSERT_TRUE(Start(pid));
    const int again = ReapKillChild(pid);
    EXPECT_TRUE(WIFEXITED(again) && WEXITSTATUS(again) == 0) << "status " << again;
    EXPECT_EQ(TestShellOutput("rsync -rcn --delete -i --exclude='.*' '" + Folder.File("L") + "/' '" + Folder.File("R") +
                              "/' 2>&1"),
              "");
    Check();
  }
  // Every file of R is a sibling temporary or holds the original or the
  // final content of its path.
  void Check()
  {
    const std::string root = Folder.File("R");
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
      if (!item.is_regular_file()) continue;
      const std::string rel = item.path().string().substr(root.size() + 1);
      SCOPED_TRACE(rel);
      if (VtIsSiblingTempName(item.path().filename().string())) continue;
      const std::string content = ReadTestFile(item.path().string());
      const auto source = Source.find(rel), original = Original.find(rel);
      EXPECT_TRUE((source != Source.end() && source->second == content) ||
                  (original != Original.end() && original->second == content))
          << "a partial or unknown file of " << content.size() << " bytes";
    }
  }
};

TEST_F(OpSyncKill, EveryPathHoldsItsOriginalOrFinalContent)
{
  MakeTrees();
  Reset();
  pid_t pid;
  ASSERT_TRUE(Start(pid));
  const auto start = std::chrono::steady_clock::now();
  const int status = ReapKillChild(pid);
  const auto length = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  const std::string l = Folder.File("L"), r = Folder.File("R");
  ASSERT_EQ(TestShellOutput("rsync -rcn --delete -i '" + l + "/' '" + r + "/' 2>&1"), "");
  for (int i = 0; i < SyncKillCount && !HasFailure(); ++i) {
    SCOPED_TRACE(testing::Message() << "kill " << i);
    Reset();
    if (Start(pid)) std::this_thread::sleep_for(length * (i + 1) / (SyncKillCount + 1));
    kill(pid, SIGKILL);
    ReapKillChild(pid);
    Check();
    if (i % 5 == 4) Complete();
  }
}

// Replaced files are flushed together before their renames: a kill while
// complete new files wait beside their names for that flush (or for their
// renames after it) leaves each name its old content.
TEST_F(OpSyncKill, AKillWhileWrittenFilesAwaitTheirSharedFlushLeavesEveryPathWhole)
{
  MakeTrees();
  for (const int killAt : {1, 5, 13}) {
    SCOPED_TRACE(testing::Message() << "killed at the new file " << killAt);
    Reset();
    pid_t pid;
    ASSERT_TRUE(Start(pid, killAt));
    const int status = ReapKillChild(pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    Check();
    Complete();
  }
}
