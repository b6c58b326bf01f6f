// File operations killed (SIGKILL) at random moments: a child runs the
// operation through the real jobs (VfsKillHelper.cpp) and is killed at a
// moment drawn from a fixed seed over the measured length of a whole run.
// After each kill every path holds its old or its new content and nothing
// but those and our hidden temporaries lies in the folders; after the next
// run that succeeds no temporary is left.
#include "TestFiles.h"
#include "TestKillChild.h"
#include "VfsArchiveTestSupport.h"
#include "VtFileAPI.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>


namespace {

constexpr int KillCount = 30;
constexpr unsigned KillSeed = 53;

// Bytes no compression shrinks, the same for every run.
std::string KillTestData(std::size_t ASize, unsigned ASeed)
{
  std::mt19937_64 random(ASeed);
  std::string data(ASize, '\0');
  for (std::size_t i = 0; i + 8 <= ASize; i += 8) {
    const std::uint64_t value = random();
    std::memcpy(data.data() + i, &value, 8);
  }
  return data;
}

// The content at APath, nothing when nothing lies there.
std::optional<std::string> KillTestContent(const std::string& APath)
{
  const int fd = open(APath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    EXPECT_EQ(errno, ENOENT) << APath;
    if (fd >= 0) close(fd);
    return std::nullopt;
  }
  std::string data(static_cast<std::size_t>(st.st_size), '\0');
  const ssize_t n = pread(fd, data.data(), data.size(), 0);
  close(fd);
  data.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return data;
}

// The members of a tar.gz and their contents; nothing when it cannot be read
// to its end.
std::optional<std::map<std::string, std::string>> KillTestMembers(const std::string& APath)
{
  archive* a = archive_read_new();
  archive_read_support_filter_all(a);
  archive_read_support_format_tar(a);
  std::map<std::string, std::string> members;
  bool ok = archive_read_open_filename(a, APath.c_str(), 65536) == ARCHIVE_OK;
  archive_entry* entry;
  int r = ARCHIVE_OK;
  while (ok && (r = archive_read_next_header(a, &entry)) == ARCHIVE_OK) {
    std::string& data = members[archive_entry_pathname(entry)];
    char buffer[65536];
    la_ssize_t n;
    while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<std::size_t>(n));
    ok = n == 0;
  }
  ok = ok && r == ARCHIVE_EOF;
  archive_read_free(a);
  if (!ok) return std::nullopt;
  return members;
}

}  // namespace

class TVfsKillTest : public testing::Test {
protected:
  TVfsKillTest()
  {
    for (const char* name : {"src", "dst", "tmp"}) mkdir(Folder.File(name).c_str(), 0755);
  }

  // One operation under test.
  struct TKillCase {
    std::vector<std::string> Args;
    // Puts the old state back; temporaries left by kills stay.
    std::function<void()> Reset;
    // Every path holds its old or its new content: failures are test failures.
    std::function<void()> Check;
    // The folders written and the names they hold when all is done.
    std::map<std::string, std::set<std::string>> Folders;
    // The names they held before, where others.
    std::map<std::string, std::set<std::string>> OldNames = {};
  };

  // Starts the helper; after its start byte (false when it ended before).
  bool Start(const std::vector<std::string>& AArgs, pid_t& APid)
  {
    std::vector<std::string> argv = {VFS_KILL_HELPER};
    argv.insert(argv.end(), AArgs.begin(), AArgs.end());
    return StartKillChild(std::move(argv), Folder.File("tmp"), APid);
  }
  static int Reap(pid_t APid) { return ReapKillChild(APid); }

  // A whole run: its length from the start byte, the run's success expected.
  std::chrono::nanoseconds RunToEnd(const TKillCase& ACase)
  {
    pid_t pid;
    const bool started = Start(ACase.Args, pid);
    const auto start = std::chrono::steady_clock::now();
    const int status = Reap(pid);
    EXPECT_TRUE(started);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return std::chrono::steady_clock::now() - start;
  }

  // The names of each folder but our temporaries; their count in ATemps.
  std::map<std::string, std::set<std::string>> Names(const TKillCase& ACase, int& ATemps)
  {
    std::map<std::string, std::set<std::string>> names;
    ATemps = 0;
    for (const auto& [folder, expected] : ACase.Folders) {
      auto& list = names[folder];
      for (const std::string& name : TestFolderNames(folder)) {
        if (VtIsSiblingTempName(name)) ++ATemps;
        else list.insert(name);
      }
    }
    return names;
  }

  void RunKills(const TKillCase& ACase)
  {
    // The shorter of two whole runs: the first may find cold caches.
    std::chrono::nanoseconds length = std::chrono::nanoseconds::max();
    for (int i = 0; i < 2; ++i) {
      ACase.Reset();
      length = std::min(length, RunToEnd(ACase));
      ACase.Check();
    }
    std::mt19937 random(KillSeed);
    // Kills spread over the measured run and a fifth past it; a run that
    // ended before its kill (the measured runs were slowed by a busy
    // machine) narrows the spread, so later kills land inside runs.
    std::int64_t spread = length.count() * 6 / 5;
    int killed = 0;
    for (int i = 0; i < KillCount && !HasFailure(); ++i) {
      SCOPED_TRACE(testing::Message() << "kill " << i);
      ACase.Reset();
      pid_t pid;
      const std::chrono::nanoseconds delay(std::uniform_int_distribution<std::int64_t>(0, spread)(random));
      if (Start(ACase.Args, pid)) std::this_thread::sleep_for(delay);
      kill(pid, SIGKILL);
      const int status = Reap(pid);
      if (WIFSIGNALED(status)) ++killed;
      else spread = spread * 3 / 4;
      ACase.Check();
      int temps;
      for (const auto& [folder, names] : Names(ACase, temps))
        for (const std::string& name : names) {
          const bool old = ACase.OldNames.count(folder) && ACase.OldNames.at(folder).count(name);
          EXPECT_TRUE(old || ACase.Folders.at(folder).count(name))
              << folder << "/" << name << " after a kill at " << delay.count() << " ns";
        }
    }
    // Kills that came after the end would show nothing.
    EXPECT_GT(killed, 0);
    ACase.Reset();
    RunToEnd(ACase);
    ACase.Check();
    int temps;
    EXPECT_EQ(Names(ACase, temps), ACase.Folders);
    EXPECT_EQ(temps, 0);
  }

  TTestFolder Folder;
};

namespace {

// Checks that APath holds nothing or AData; true when it holds AData.
bool KillTestOldOrNew(const std::string& APath, const std::string& AData)
{
  const std::optional<std::string> there = KillTestContent(APath);
  EXPECT_TRUE(!there || *there == AData) << APath << " holds " << there->size() << " bytes of another content";
  return there && *there == AData;
}

}  // namespace

TEST_F(TVfsKillTest, ACopyToANewName)
{
  const std::string data = KillTestData(32 << 20, 1);
  const std::string source = Folder.File("src/a.bin"), target = Folder.File("dst/b.bin");
  WriteTestFile(source, data);
  struct stat kept;
  ASSERT_EQ(stat(source.c_str(), &kept), 0);
  RunKills({{"copy", source, Folder.File("dst"), "b.bin"},
            [&] { unlink(target.c_str()); },
            [&] {
              // The source is only read: the same file, untouched since it
              // was written (its bytes are compared at the end).
              struct stat st;
              EXPECT_TRUE(stat(source.c_str(), &st) == 0 && st.st_ino == kept.st_ino && st.st_size == kept.st_size &&
                          st.st_mtim.tv_sec == kept.st_mtim.tv_sec && st.st_mtim.tv_nsec == kept.st_mtim.tv_nsec);
              KillTestOldOrNew(target, data);
            },
            {{Folder.File("src"), {"a.bin"}}, {Folder.File("dst"), {"b.bin"}}}});
  EXPECT_TRUE(KillTestOldOrNew(source, data));
}

TEST_F(TVfsKillTest, ASaveOfANewFile)
{
  const std::string data = KillTestData(16 << 20, 2);
  const std::string source = Folder.File("data.bin"), target = Folder.File("dst/saved.txt");
  WriteTestFile(source, data);
  RunKills({{"save", Folder.File("dst"), "saved.txt", source},
            [&] { unlink(target.c_str()); },
            [&] { KillTestOldOrNew(target, data); },
            {{Folder.File("dst"), {"saved.txt"}}}});
}

TEST_F(TVfsKillTest, AMoveAcrossVolumes)
{
  std::string other = "/dev/shm/vfs-kill-XXXXXX";
  struct stat here, there;
  if (!mkdtemp(other.data())) GTEST_SKIP() << "no /dev/shm";
  const bool twoVolumes =
      stat(other.c_str(), &there) == 0 && stat(Folder.Path().c_str(), &here) == 0 && here.st_dev != there.st_dev;
  if (!twoVolumes) {
    VtEraseDir(other);
    GTEST_SKIP() << "/dev/shm and the test folder are one volume";
  }
  const std::string data = KillTestData(16 << 20, 3);
  const std::string source = other + "/m.bin", target = Folder.File("dst/m.bin");
  RunKills({{"move", source, Folder.File("dst"), "m.bin"},
            [&] {
              if (!KillTestContent(source)) WriteTestFile(source, data);
              unlink(target.c_str());
            },
            [&] {
              const bool moved = KillTestOldOrNew(target, data);
              const bool kept = KillTestOldOrNew(source, data);
              EXPECT_TRUE(moved || kept) << "the file is gone";
            },
            {{other, {}}, {Folder.File("dst"), {"m.bin"}}},
            {{other, {"m.bin"}}}});
  VtEraseDir(other);
}

TEST_F(TVfsKillTest, AMoveOutOfATarGz)
{
  const std::string member = KillTestData(1 << 20, 4), kept = KillTestData(1 << 20, 5);
  WriteTestFile(Folder.File("src/m.bin"), member);
  WriteTestFile(Folder.File("src/keep.bin"), kept);
  const auto [code, text] = VfsArcTestRunTool(Folder.File("src"), {"tar", "-czf", "../a.tar.gz", "m.bin", "keep.bin"});
  ASSERT_EQ(code, 0) << text;
  unlink(Folder.File("src/m.bin").c_str());
  unlink(Folder.File("src/keep.bin").c_str());
  const std::string host = Folder.File("a.tar.gz"), target = Folder.File("dst/m.bin");
  const std::string original = ReadTestFile(host);
  const std::map<std::string, std::string> before = {{"m.bin", member}, {"keep.bin", kept}};
  const std::map<std::string, std::string> after = {{"keep.bin", kept}};
  RunKills({{"unarc", host, "m.bin", Folder.File("dst")},
            [&] {
              if (KillTestContent(host) != original) WriteTestFile(host, original);
              unlink(target.c_str());
            },
            [&] {
              const bool moved = KillTestOldOrNew(target, member);
              const std::optional<std::map<std::string, std::string>> members = KillTestMembers(host);
              ASSERT_TRUE(members) << "the archive cannot be read";
              EXPECT_TRUE(*members == before || *members == after) << members->size() << " members";
              if (*members == after) {
                EXPECT_TRUE(moved) << "the member is gone";
              } else {
                EXPECT_EQ(*KillTestContent(host), original);
              }
            },
            {{Folder.Path(), {"a.tar.gz", "dst", "src", "tmp"}}, {Folder.File("dst"), {"m.bin"}}}});
}
