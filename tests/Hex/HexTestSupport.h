// Hex sessions on real files for the hex tests: a folder per test, sessions
// of the registered kind run to their end, the rows as runs, and what the
// process holds open or mapped.
#pragma once

#include "../TestFiles.h"
#include "DvJobs.h"
#include "HexMap.h"
#include "HexSession.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// A file of Size bytes that are all zero, written as a hole.
inline void WriteSparseTestFile(const std::string& Path, std::int64_t Size)
{
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << Path;
  EXPECT_EQ(::ftruncate(fd, Size), 0) << Path;
  ::close(fd);
}

inline void WriteTestBytes(const std::string& Path, const TVtBytes& Bytes)
{
  WriteTestFile(Path, std::string(Bytes.begin(), Bytes.end()));
}

// How many descriptors of this process are open on Path.
inline int HexOpenDescriptors(const std::string& Path)
{
  int count = 0;
  for (const auto& item : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(item.path(), error) == Path) ++count;
  }
  return count;
}

// Whether Path is mapped into this process.
inline bool HexIsMapped(const std::string& Path)
{
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.size() >= Path.size() && line.compare(line.size() - Path.size(), Path.size(), Path) == 0) return true;
  return false;
}

class THexTest : public ::testing::Test {
protected:
  TTestFolder Folder;

  std::string File(const std::string& Name, const std::string& Bytes)
  {
    WriteTestFile(Folder.File(Name), Bytes);
    return Folder.File(Name);
  }
  std::string File(const std::string& Name, const TVtBytes& Bytes)
  {
    WriteTestBytes(Folder.File(Name), Bytes);
    return Folder.File(Name);
  }

  static std::unique_ptr<THexSession> Create(const std::string& Left, const std::string& Right,
                                             THexAlignKind Kind = alignComplete)
  {
    std::unique_ptr<TSession> session = HexCompareSessionClass->CreateSession();
    std::unique_ptr<THexSession> hex(static_cast<THexSession*>(session.release()));
    hex->GetRules().SetAlignKind(Kind);
    hex->SetSpecs(fsLeft, Left);
    hex->SetSpecs(fsRight, Right);
    return hex;
  }
  // Runs the session's changes to their end; the job status.
  static TJobContextStatus Run(THexSession& Session)
  {
    Session.ProcessChanges();
    if (TJobContext* context = Session.ChangesContext()) context->WaitFor();
    return Session.JobStatus();
  }
  static std::vector<THexMapRangeEx> Runs(const THexMap& Map)
  {
    std::vector<THexMapRangeEx> runs;
    for (std::int64_t r = 0; r < Map.RangeCount(); ++r) runs.push_back(Map.GetRanges(r));
    return runs;
  }
  // The runs with neighbours of one kind joined.
  static std::vector<THexMapRangeEx> JoinedRuns(const THexMap& Map)
  {
    std::vector<THexMapRangeEx> runs;
    for (const THexMapRangeEx& run : Runs(Map))
      if (!runs.empty() && runs.back().Mod == run.Mod) runs.back().Count += run.Count;
      else runs.push_back(run);
    return runs;
  }
};

inline bool operator==(const THexMapRangeEx& A, const THexMapRangeEx& B) { return A.Count == B.Count && A.Mod == B.Mod; }
inline void PrintTo(const THexMapRangeEx& Run, std::ostream* Out) { *Out << "{" << Run.Count << ", " << +Run.Mod << "}"; }
