// Text search against grep: a plain literal against grep -c -F and a regular
// expression against grep -c -P, counting matching lines the way grep -c
// does. The text (200 MB of UTF-8 lines) is made once in a private temporary
// folder and removed at the end. grep reads the file itself, so the main
// runs of our side read the file into memory inside the timed loop too; the
// "InMemory" runs time the search alone (UTF-8 check included) for
// comparison. grep runs with LC_ALL=C.UTF-8, so that both sides treat the
// text as UTF-8. The ratios are printed after the runs.

#include "VtFind.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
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
#include <vector>

namespace {

constexpr std::int64_t FileSize = 200LL * 1000 * 1000;
// The literal occurs in about one line in thirty, among words that share
// its first letters; the expression finds dates, which occur about as often.
constexpr const char* Literal = "needle";
constexpr const char* Pattern = "\\b[12][0-9]{3}-[01][0-9]-[0-3][0-9]\\b";

std::string TempDir;
std::string TextFile;

void MakeText()
{
  char dir[] = "/tmp/findbench.XXXXXX";
  if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
  TempDir = dir;
  TextFile = TempDir + "/text.txt";
  const int fd = open(TextFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + TextFile);

  static const char* const words[] = {"the", "need", "needs", "noodle", "needless", "text", "files", "and",
                                      "folders", "2024-13", "1999", "caf\xC3\xA9", "na\xC3\xAFve", "\xE2\x82\xAC" "42",
                                      "\xF0\x9F\x98\x80", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"};
  constexpr unsigned wordCount = sizeof words / sizeof *words;
  std::mt19937 random(42);
  std::string chunk;
  std::int64_t written = 0;
  while (written < FileSize) {
    chunk.clear();
    while (chunk.size() < (1 << 20)) {
      const unsigned count = 1 + random() % 14;
      for (unsigned i = 0; i < count; ++i) {
        const unsigned pick = random() % 400;
        if (pick == 0) chunk += Literal;
        else if (pick == 1) {
          const auto year = static_cast<unsigned>(1990 + random() % 40);
          const auto month = static_cast<unsigned>(1 + random() % 12);
          const auto day = static_cast<unsigned>(1 + random() % 28);
          char date[16];
          std::snprintf(date, sizeof date, "%u-%02u-%02u", year, month, day);
          chunk += date;
        } else
          chunk += words[pick % wordCount];
        chunk += ' ';
      }
      chunk += '\n';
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

std::string ReadText()
{
  const int fd = open(TextFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + TextFile);
  struct stat info;
  fstat(fd, &info);
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  if (done != text.size()) throw std::runtime_error("cannot read " + TextFile);
  return text;
}

// grep's count of matching lines, -1 on failure. Its output goes to a pipe:
// with stdout on /dev/null grep stops at the first match, like -q.
long RunGrep(const std::vector<std::string>& Args)
{
  std::string output;
  // grep exits with 1 when no line matched.
  const int status = RunPeer(Args, &output, {"LC_ALL=C.UTF-8"});
  return status < 0 || status > 1 ? -1 : std::strtol(output.c_str(), nullptr, 10);
}

// Counts the lines with a match: after each match the search goes on at the
// start of the next line.
long CountLines(TVtFind& Find)
{
  const std::string& text = Find.GetInputStr();
  long lines = 0;
  Find.SetInputStrIndex(1);
  while (Find.Match(true)) {
    ++lines;
    const std::size_t from = static_cast<std::size_t>(Find.GetMatchStrIndex() - 1);
    const void* lineEnd = std::memchr(text.data() + from, '\n', text.size() - from);
    if (!lineEnd) break;
    Find.SetInputStrIndex(static_cast<int>(static_cast<const char*>(lineEnd) - text.data()) + 2);
  }
  return lines;
}

std::map<std::string, long> Counts;  // by benchmark name, to check that both sides agree

void Grep(benchmark::State& State, const char* Name, const char* Mode, const char* What)
{
  const std::vector<std::string> args = {"grep", "-c", Mode, "--", What, TextFile};
  long count = -1;
  for (auto _ : State)
    if ((count = RunGrep(args)) < 0) {
      State.SkipWithError("grep failed");
      break;
    }
  Counts[Name] = count;
  State.counters["lines"] = static_cast<double>(count);
  State.SetBytesProcessed(State.iterations() * FileSize);
}

void Find(benchmark::State& State, const char* Name, bool IsRegExp, const char* What, bool InMemory)
{
  TVtFind find;
  find.SetFindDef({true, What, IsRegExp, false});
  const std::string text = InMemory ? ReadText() : std::string();
  long count = -1;
  for (auto _ : State) {
    if (InMemory) {
      State.PauseTiming();
      std::string copy = text;
      State.ResumeTiming();
      find.SetInputStr(std::move(copy));
    } else
      find.SetInputStr(ReadText());
    count = CountLines(find);
  }
  Counts[Name] = count;
  State.counters["lines"] = static_cast<double>(count);
  State.SetBytesProcessed(State.iterations() * FileSize);
}

void BM_GrepFixed(benchmark::State& State) { Grep(State, "BM_GrepFixed", "-F", Literal); }
void BM_FindLiteral(benchmark::State& State) { Find(State, "BM_FindLiteral", false, Literal, false); }
void BM_FindLiteralInMemory(benchmark::State& State) { Find(State, "BM_FindLiteralInMemory", false, Literal, true); }
void BM_GrepPerl(benchmark::State& State) { Grep(State, "BM_GrepPerl", "-P", Pattern); }
void BM_FindRegExpr(benchmark::State& State) { Find(State, "BM_FindRegExpr", true, Pattern, false); }
void BM_FindRegExprInMemory(benchmark::State& State) { Find(State, "BM_FindRegExprInMemory", true, Pattern, true); }

BENCHMARK(BM_GrepFixed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindLiteral)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindLiteralInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrepPerl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindRegExpr)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindRegExprInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the real time per iteration of every run by name.
class TRecordingReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> Times;
  void ReportRuns(const std::vector<Run>& Runs) override
  {
    for (const Run& run : Runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        Times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(Runs);
  }
};

void PrintRatio(const TRecordingReporter& Reporter, const std::string& Ours, const std::string& Grep)
{
  const auto ours = Reporter.Times.find(Ours + "/real_time");
  const auto grep = Reporter.Times.find(Grep + "/real_time");
  if (ours == Reporter.Times.end() || grep == Reporter.Times.end() || grep->second <= 0) return;
  const long ourCount = Counts[Ours], grepCount = Counts[Grep];
  std::printf("%s / %s = %.2f (%ld and %ld lines)%s\n", Ours.c_str(), Grep.c_str(), ours->second / grep->second,
              ourCount, grepCount, ourCount == grepCount ? "" : "  LINE COUNTS DIFFER");
}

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
    PrintRatio(reporter, "BM_FindLiteral", "BM_GrepFixed");
    PrintRatio(reporter, "BM_FindLiteralInMemory", "BM_GrepFixed");
    PrintRatio(reporter, "BM_FindRegExpr", "BM_GrepPerl");
    PrintRatio(reporter, "BM_FindRegExprInMemory", "BM_GrepPerl");
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
    result = 1;
  }
  RemoveText();
  benchmark::Shutdown();
  return result;
}
