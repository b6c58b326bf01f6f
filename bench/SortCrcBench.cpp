// The external sort against the system's sort on the same file, and CRC32Bit
// against zlib's crc32 on the same buffer. Prints the ratios at the end.
#include "VtCRC.h"
#include "BenchSupport.h"
#include "VtSort.h"
#include "VtStreams.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int LineCount = 2000000;
constexpr std::size_t CrcBufferSize = 256u << 20;

// The input file of random lines, written once, and the output files, all in
// a fresh folder that is removed at exit.
class TSortFiles {
public:
  TSortFiles()
  {
    std::string name = std::filesystem::temp_directory_path() / "sort_crc_bench_XXXXXX";
    if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    Folder = name;
    Input = Folder + "/in.txt";
    Output = Folder + "/out.txt";
    std::mt19937 random(1);
    std::ofstream in(Input, std::ios::binary);
    std::string line;
    for (int i = 0; i < LineCount; ++i) {
      line.resize(1 + random() % 60);
      for (auto& c : line) c = static_cast<char>(' ' + random() % 95);
      in << line << '\n';
    }
  }
  ~TSortFiles() { std::filesystem::remove_all(Folder); }

  std::string Folder, Input, Output;
};

TSortFiles& Files()
{
  static TSortFiles files;
  return files;
}

// Sorts the lines of a file as memcmp orders them into another file.
class TFileLineSorter : public TVtSortList {
public:
  TFileLineSorter(const std::string& InFile, const std::string& OutFile)
      : FIn(InFile, std::ios::binary), FOut(std::fopen(OutFile.c_str(), "wb"))
  {
  }
  ~TFileLineSorter() override { std::fclose(FOut); }

  void Sort()
  {
    Run([this](void*, void* AValue) {
      if (!AValue) return;
      const std::string& s = Str(AValue);
      std::fwrite(s.data(), 1, s.size(), FOut);
      std::fputc('\n', FOut);
    });
  }

protected:
  void AssignItem(void* Dest, void* Source) override { Str(Dest) = Str(Source); }
  bool Bigger(void* A, void* B) override { return Str(A) > Str(B); }
  void CheckForCancel() override {}
  void* CreateItem() override { return new std::string; }
  void DestroyItem(void* Item) override { delete static_cast<std::string*>(Item); }
  void* GetNextItem() override { return std::getline(FIn, FLine) ? &FLine : nullptr; }
  void LoadItem(void* Item, TStream& Stream) override
  {
    std::uint32_t len = VtReadWord(Stream);
    if (len & 0x8000) len = (len & 0x7FFF) | static_cast<std::uint32_t>(VtReadWord(Stream)) << 15;
    std::string& s = Str(Item);
    s.resize(len);
    Stream.ReadBuffer(s.data(), len);
  }
  void SaveItem(void* Item, TStream& Stream) override { VtWriteStrA(Stream, Str(Item)); }

private:
  static std::string& Str(void* Item) { return *static_cast<std::string*>(Item); }

  std::ifstream FIn;
  std::FILE* FOut;
  std::string FLine;
};

void BM_VtSortList(benchmark::State& State)
{
  TSortFiles& files = Files();
  for (auto _ : State) {
    TFileLineSorter sorter(files.Input, files.Output);
    sorter.Sort();
  }
  State.SetItemsProcessed(State.iterations() * LineCount);
}

void BM_SystemSort(benchmark::State& State)
{
  TSortFiles& files = Files();
  std::vector<std::string> args = {"sort", "--parallel=1", "-S", "64M", "-T", files.Folder,
                                   "-o", files.Output, files.Input};
  for (auto _ : State)
    if (RunPeer(args, nullptr, {"LC_ALL=C"}) != 0) {
      State.SkipWithError("sort failed");
      break;
    }
  State.SetItemsProcessed(State.iterations() * LineCount);
}

const std::vector<std::uint8_t>& CrcBuffer()
{
  static const std::vector<std::uint8_t> buffer = [] {
    std::vector<std::uint8_t> result(CrcBufferSize);
    std::mt19937_64 random(2);
    for (auto& b : result) b = static_cast<std::uint8_t>(random());
    return result;
  }();
  return buffer;
}

void BM_CRC32Bit(benchmark::State& State)
{
  const auto& buffer = CrcBuffer();
  for (auto _ : State) benchmark::DoNotOptimize(~CRC32Bit(0xFFFFFFFFu, buffer.data(), buffer.size()));
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(buffer.size()));
}

void BM_ZlibCrc32(benchmark::State& State)
{
  const auto& buffer = CrcBuffer();
  for (auto _ : State) benchmark::DoNotOptimize(crc32_z(0, buffer.data(), buffer.size()));
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(buffer.size()));
}

// The ratios use the fastest of five repetitions, which is the least
// disturbed by other load on the machine.
double Fastest(const std::vector<double>& Times)
{
  return *std::min_element(Times.begin(), Times.end());
}

BENCHMARK(BM_VtSortList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_SystemSort)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_CRC32Bit)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)
    ->ComputeStatistics("min", Fastest);

// Keeps each benchmark's fastest real time per iteration for the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& Report) override
  {
    for (const auto& run : Report)
      if (run.aggregate_name == "min") Times[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(Report);
  }
  std::map<std::string, double> Times;
};

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* A, const char* B) {
    const auto a = reporter.Times.find(A), b = reporter.Times.find(B);
    if (a == reporter.Times.end() || b == reporter.Times.end() || b->second == 0) return;
    std::printf("%s / %s time ratio: %.2f\n", A, B, a->second / b->second);
  };
  ratio("BM_VtSortList", "BM_SystemSort");
  ratio("BM_CRC32Bit", "BM_ZlibCrc32");
  benchmark::Shutdown();
  return 0;
}
