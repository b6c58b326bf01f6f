// Reading a large text with the line reader against counting its lines with
// wc -l, in UTF-8 and in Shift-JIS. Each text (200 MB, mixed line lengths,
// some non-ASCII words) is made once in a private temporary folder and
// removed at the end; the reader's line count is checked against wc's, and
// the ratios of the median times are printed after the runs.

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
std::string ShiftJISFile;

// The same shape of text in both files: mostly ASCII words, a non-ASCII one
// now and then. The Shift-JIS words have trail bytes in the ASCII range
// ("\x95\x5C" is a kanji, not a backslash) and half-width katakana.
const char* const Utf8Words[] = {"the", "line", "reader", "compares", "text", "files", "and", "folders",
                                 "caf\xC3\xA9", "na\xC3\xAFve", "\xE2\x82\xAC" "42", "\xF0\x9F\x98\x80",
                                 "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "x", "0123456789"};
const char* const ShiftJISWords[] = {"the", "line", "reader", "compares", "text", "files", "and", "folders",
                                     "\x93\xFA\x96\x7B\x8C\xEA",             // Japanese
                                     "\x83\x65\x83\x4C\x83\x58\x83\x67",     // text (katakana)
                                     "\x94\xE4\x8A\x72",                     // comparison
                                     "\xCC\xA7\xB2\xD9",                     // file (half-width katakana)
                                     "\x87\x40\x87\x41\x87\x42",             // circled digits (NEC row 13)
                                     "\x8A\xBF\x8E\x9A\x82\xCC\x8D\x73",     // a line of kanji
                                     "\x95\x5C\x8E\xA6"};                    // display

void MakeText(const std::string& File, const char* const (&Words)[15])
{
  const int fd = open(File.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + File);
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
        chunk += Words[w < 60 ? w % 8 : 8 + w % 7];
        chunk += ' ';
      }
      chunk += random() % 8 == 0 ? "\r\n" : "\n";
    }
    if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
      close(fd);
      throw std::runtime_error("cannot write " + File);
    }
    written += static_cast<std::int64_t>(chunk.size());
  }
  close(fd);
}

void MakeTexts()
{
  char dir[] = "/tmp/linereadbench.XXXXXX";
  if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
  TempDir = dir;
  TextFile = TempDir + "/text.txt";
  ShiftJISFile = TempDir + "/shift-jis.txt";
  MakeText(TextFile, Utf8Words);
  MakeText(ShiftJISFile, ShiftJISWords);
}

void RemoveText()
{
  for (const std::string& file : {TextFile, ShiftJISFile})
    if (!file.empty()) unlink(file.c_str());
  if (!TempDir.empty()) rmdir(TempDir.c_str());
}

// The lines wc -l counts in a file (its LF bytes), or -1.
std::int64_t WcLines(const std::string& File)
{
  std::string output;
  if (RunPeer({"wc", "-l", File}, &output) != 0) return -1;
  return std::strtoll(output.c_str(), nullptr, 10);
}

void WcL(benchmark::State& State, const std::string& File)
{
  for (auto _ : State)
    if (RunPeer({"wc", "-l", File}) != 0) {
      State.SkipWithError("wc failed");
      break;
    }
  State.SetBytesProcessed(State.iterations() * FileSize);
}

void BM_WcL(benchmark::State& State)
{
  WcL(State, TextFile);
}

void BM_WcLShiftJIS(benchmark::State& State)
{
  WcL(State, ShiftJISFile);
}

// Detects, decodes and splits the whole file, one new line record per line;
// the lines with an ending must be as many as wc -l counts (every ending of
// these texts holds an LF).
void ReadLines(benchmark::State& State, const std::string& File, TVtCodePage Expected)
{
  const std::int64_t peerLines = WcLines(File);
  std::int64_t lines = 0;
  for (auto _ : State) {
    TVtFileStream stream(File, fmOpenRead | fmShareDenyWrite);
    TVtLineParser parser(stream);
    lines = 0;
    for (;;) {
      const TVtLine line = parser.NextLine();
      benchmark::DoNotOptimize(line.Text.data());
      if (line.Ending == leNone) break;
      ++lines;
    }
    if (parser.CodePageError) State.SkipWithError("decoding error");
    if (parser.GetCodePage() != Expected) State.SkipWithError("wrong code page detected");
  }
  if (lines != peerLines) State.SkipWithError("line count differs from wc -l");
  State.counters["lines"] = static_cast<double>(lines);
  State.SetBytesProcessed(State.iterations() * FileSize);
}

void BM_LineReader(benchmark::State& State)
{
  ReadLines(State, TextFile, CP_UTF8);
}

void BM_LineReaderShiftJIS(benchmark::State& State)
{
  ReadLines(State, ShiftJISFile, 932);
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
BENCHMARK(BM_WcLShiftJIS)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->DisplayAggregatesOnly();
BENCHMARK(BM_LineReaderShiftJIS)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->DisplayAggregatesOnly();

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
    MakeTexts();
    TRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* Name, const char* Base, const char* BaseLabel) {
      const auto it = reporter.Times.find(std::string(Name) + "/repeats:7/real_time");
      const auto base = reporter.Times.find(std::string(Base) + "/repeats:7/real_time");
      if (it != reporter.Times.end() && base != reporter.Times.end() && base->second > 0)
        std::printf("%s / %s = %.2f (medians)\n", Name, BaseLabel, it->second / base->second);
    };
    ratio("BM_LineReader", "BM_WcL", "wc -l");
    ratio("BM_LineReaderReuse", "BM_WcL", "wc -l");
    ratio("BM_LineReaderShiftJIS", "BM_WcLShiftJIS", "wc -l");
    ratio("BM_LineReaderShiftJIS", "BM_LineReader", "BM_LineReader");
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
    result = 1;
  }
  RemoveText();
  benchmark::Shutdown();
  return result;
}
