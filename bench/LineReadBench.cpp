// Reading a large UTF-8 text with the line reader against counting its lines
// with wc -l. The text (200 MB, mixed line lengths, some non-ASCII) is made
// once in a private temporary folder and removed at the end; the ratio of the
// two times is printed after the runs.

#include "VtFileAPI.h"
#include "VtLineParse.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

extern char** environ;

namespace {

constexpr std::int64_t FileSize = 200LL * 1000 * 1000;

std::string TempDir;
std::string TextFile;

void MakeText()
{
  char dir[] = "/tmp/linereadbench.XXXXXX";
  if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
  TempDir = dir;
  TextFile = TempDir + "/text.txt";
  const int fd = open(TextFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + TextFile);

  static const char* const words[] = {"the", "line", "reader", "compares", "text", "files", "and", "folders",
                                      "caf\xC3\xA9", "na\xC3\xAFve", "\xE2\x82\xAC" "42", "\xF0\x9F\x98\x80",
                                      "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "x", "0123456789"};
  std::mt19937 random(42);
  std::string chunk;
  std::int64_t written = 0;
  while (written < FileSize) {
    chunk.clear();
    while (chunk.size() < (1 << 20)) {
      // mostly short and medium lines, some long and some empty ones
      const unsigned kind = random() % 16;
      const unsigned count = kind == 0 ? 0 : kind < 12 ? random() % 12 : 20 + random() % 60;
      for (unsigned i = 0; i < count; ++i) {
        // non-ASCII words are rarer than the plain ones
        const unsigned w = random() % 64;
        chunk += words[w < 60 ? w % 8 : 8 + w % 7];
        chunk += ' ';
      }
      chunk += random() % 8 == 0 ? "\r\n" : "\n";
    }
    if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
      close(fd);
      throw std::runtime_error("cannot write " + TextFile);
    }
    written += static_cast<std::int64_t>(chunk.size());
  }
  close(fd);
}

void RemoveText()
{
  if (!TextFile.empty()) unlink(TextFile.c_str());
  if (!TempDir.empty()) rmdir(TempDir.c_str());
}

void BM_WcL(benchmark::State& State)
{
  for (auto _ : State)
    if (RunPeer({"wc", "-l", TextFile}) != 0) {
      State.SkipWithError("wc failed");
      break;
    }
  State.SetBytesProcessed(State.iterations() * FileSize);
}

// Detects, decodes and splits the whole file, one new line record per line.
void BM_LineReader(benchmark::State& State)
{
  std::int64_t lines = 0;
  for (auto _ : State) {
    TVtFileStream stream(TextFile, fmOpenRead | fmShareDenyWrite);
    TVtLineParser parser(stream);
    lines = 0;
    for (;;) {
      const TVtLine line = parser.NextLine();
      benchmark::DoNotOptimize(line.Text.data());
      ++lines;
      if (line.Ending == leNone) break;
    }
    if (parser.CodePageError) State.SkipWithError("decoding error");
  }
  State.counters["lines"] = static_cast<double>(lines);
  State.SetBytesProcessed(State.iterations() * FileSize);
}

// The same, reusing one line record.
void BM_LineReaderReuse(benchmark::State& State)
{
  for (auto _ : State) {
    TVtFileStream stream(TextFile, fmOpenRead | fmShareDenyWrite);
    TVtLineParser parser(stream);
    TVtLine line;
    do {
      parser.NextLine(line);
      benchmark::DoNotOptimize(line.Text.data());
    } while (line.Ending != leNone);
  }
  State.SetBytesProcessed(State.iterations() * FileSize);
}

// Other programs may be running: each is measured several times, and the
// medians are compared.
BENCHMARK(BM_WcL)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->DisplayAggregatesOnly();
BENCHMARK(BM_LineReader)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->DisplayAggregatesOnly();
BENCHMARK(BM_LineReaderReuse)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->DisplayAggregatesOnly();

// Keeps the median real time per iteration of every benchmark by name (the
// time of its only run when it was not repeated).
class TRecordingReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> Times;
  void ReportRuns(const std::vector<Run>& Runs) override
  {
    for (const Run& run : Runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        Times[run.run_name.str()] = run.GetAdjustedRealTime();
      else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
        Times[run.run_name.str()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(Runs);
  }
};

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int result = 0;
  try {
    MakeText();
    TRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto wc = reporter.Times.find("BM_WcL/repeats:7/real_time");
    if (wc != reporter.Times.end() && wc->second > 0) {
      for (const char* name : {"BM_LineReader/repeats:7/real_time", "BM_LineReaderReuse/repeats:7/real_time"}) {
        const auto it = reporter.Times.find(name);
        if (it != reporter.Times.end()) std::printf("%s / wc -l = %.2f (medians)\n", name, it->second / wc->second);
      }
    }
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
    result = 1;
  }
  RemoveText();
  benchmark::Shutdown();
  return result;
}
