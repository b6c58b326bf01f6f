// A whole folder comparison of two generated trees of 100,000 files in 1,000
// folders (fixed seed; a few files differ in size, in content at equal size
// and time, or exist on one side), through the headless driver, trees in the
// page cache, both sides whole processes:
// - size-and-time: the comparison by size and time against a bare stat walk
//   of both trees (find A B -printf '%s %T@\n' > /dev/null); the rows that
//   differ must equal rsync -rtn --itemize-changes --delete
//   --modify-window=2's list (taken once while preparing);
// - content-binary, content-crc32: by content (both kinds) against
//   diff -rq A B; the rows that differ must equal diff's.
//
// With --phases the program instead runs each comparison five times, each in
// a fresh process, over trees it writes (or --dir=FOLDER's) and prints the
// median milliseconds until listing, alignment and installing ended (build),
// until the content comparisons ended, and the total.
#include "BenchSupport.h"
#include "DirDriver.h"
#include "DirPeerLists.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

void DirBenchPrepare(const std::string& Folder)
{
  DirGenerateTrees(Folder + "/A", Folder + "/B", DirBenchTrees());
  // The peers' lists are taken once: rsync is no part of a timed run.
  const auto write = [&](const std::string& Name, const std::string& Text) { WriteWholeFile(Folder + "/" + Name, Text); };
  write("rsync.list", DirListText(DirRsyncList(Folder + "/A", Folder + "/B")));
  write("diff.list", DirListText(DirDiffList(Folder + "/A", Folder + "/B")));
}

std::string DirBenchOurs(const std::string& Folder, TDirPeerMode Mode, TDirDriverTimes* Times = nullptr)
{
  TDirDriver driver;
  driver.SetSpecs(Folder + "/A", Folder + "/B");
  DirSetPeerRules(driver.Rules(), Mode);
  if (!driver.Run()) throw std::runtime_error("the comparison did not end");
  if (driver.JobStatus() != jcsSuccess) throw std::runtime_error("the comparison failed:\n" + driver.LogText());
  if (Times) *Times = driver.Times();
  return DirListText(DirDriverDiffList(driver.Rows()));
}

std::vector<TBenchCase> DirBenchCases(const std::string& Folder)
{
  const std::string left = Folder + "/A", right = Folder + "/B";
  std::vector<TBenchCase> cases;
  {
    TBenchCase c;
    c.Name = "size-and-time";
    c.Ours.Run = [Folder](TBenchTimer&) { return DirBenchOurs(Folder, TDirPeerMode::SizeAndTime); };
    c.Ours.Result = [](const std::string& Printed) { return Printed; };
    c.Peer.Command = {"sh", "-c", "find \"$1\" \"$2\" -printf '%s %T@\\n' > /dev/null", "sh", left, right};
    c.Agree = [Folder](const std::string& Ours, const std::string&) -> std::string {
      const std::string rsync = ReadWholeFile(Folder + "/rsync.list");
      return Ours == rsync ? std::string() : "the rows that differ are not rsync's:\n" + rsync;
    };
    cases.push_back(std::move(c));
  }
  for (TDirPeerMode mode : {TDirPeerMode::Binary, TDirPeerMode::CRC32}) {
    TBenchCase c;
    c.Name = mode == TDirPeerMode::Binary ? "content-binary" : "content-crc32";
    c.Ours.Run = [Folder, mode](TBenchTimer&) { return DirBenchOurs(Folder, mode); };
    c.Ours.Result = [](const std::string& Printed) { return Printed; };
    // diff answers 1 when the trees differ.
    c.Peer.Command = {"sh", "-c", "diff -rq \"$1\" \"$2\"; test $? -le 1", "sh", left, right};
    c.Peer.Result = [left, right](const std::string& Printed) {
      return DirListText(DirParseDiff(Printed, left, right));
    };
    cases.push_back(std::move(c));
  }
  return cases;
}

std::int64_t DirBenchMedian(std::vector<std::int64_t> Values)
{
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

const char* DirBenchModeName(TDirPeerMode Mode)
{
  return Mode == TDirPeerMode::SizeAndTime ? "size-and-time" : Mode == TDirPeerMode::Binary ? "content-binary" : "content-crc32";
}

// One run in this process: "BUILD COMPARE TOTAL" milliseconds.
int DirBenchPhaseRun(const std::string& Folder, int Mode)
{
  TDirDriverTimes times;
  DirBenchOurs(Folder, static_cast<TDirPeerMode>(Mode), &times);
  std::printf("%lld %lld %lld\n", static_cast<long long>(times.Build), static_cast<long long>(times.Compare),
              static_cast<long long>(times.Total));
  return 0;
}

// Each run in a fresh process, as the measured cases: entries a run read
// (their sums among them) are not there for the next.
int DirBenchPhases(std::string Folder)
{
  const bool own = Folder.empty();
  if (own) {
    Folder = (std::filesystem::temp_directory_path() / ("dir-compare-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(Folder);
    DirBenchPrepare(Folder);
  }
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  int status = 0;
  for (TDirPeerMode mode : {TDirPeerMode::SizeAndTime, TDirPeerMode::Binary, TDirPeerMode::CRC32}) {
    std::vector<std::int64_t> build, compare, total;
    for (int run = 0; run < 5; ++run) {
      std::string output;
      if (RunPeer({self, "--phase-run=" + std::to_string(static_cast<int>(mode)), "--dir=" + Folder}, &output) != 0) {
        std::printf("%s: run failed\n", DirBenchModeName(mode));
        status = 1;
        break;
      }
      long long b = 0, c = 0, t = 0;
      if (std::sscanf(output.c_str(), "%lld %lld %lld", &b, &c, &t) != 3) continue;
      build.push_back(b);
      compare.push_back(c);
      total.push_back(t);
    }
    if (total.empty()) continue;
    std::printf("%s: build %lld ms, content until %lld ms, total %lld ms (medians of %zu)\n", DirBenchModeName(mode),
                static_cast<long long>(DirBenchMedian(build)), static_cast<long long>(DirBenchMedian(compare)),
                static_cast<long long>(DirBenchMedian(total)), total.size());
  }
  if (own) std::filesystem::remove_all(Folder);
  return status;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc == 3 && std::string(argv[1]).starts_with("--phase-run=") && std::string(argv[2]).starts_with("--dir="))
    return DirBenchPhaseRun(std::string(argv[2]).substr(6), std::stoi(std::string(argv[1]).substr(12)));
  if (argc >= 2 && std::strcmp(argv[1], "--phases") == 0)
    return DirBenchPhases(argc >= 3 && std::string(argv[2]).starts_with("--dir=") ? std::string(argv[2]).substr(6) : "");
  // --prepare=FOLDER writes the trees and the peers' lists only (to look at a run).
  if (argc == 2 && std::string(argv[1]).starts_with("--prepare=")) {
    DirBenchPrepare(std::string(argv[1]).substr(10));
    return 0;
  }
  return BenchMain(argc, argv, DirBenchPrepare, DirBenchCases);
}
