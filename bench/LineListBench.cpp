// Converting the line endings of a 1,000,000-line text to Windows endings in
// the line list, and undoing it. There is no peer program for an in-memory
// line list, so the times are absolute: the median of seven runs, each on a
// fresh list read from the same file, after one run that warms the page cache
// and the heap. Every run checks its result with cmp: saved after the
// conversion, the text is the original lines each ended by CR LF; saved after
// the undo, it is the original file byte for byte.

#include "BenchSupport.h"
#include "VtFileAPI.h"
#include "VtLineList.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int LineCount = 1000000;

std::string TempDir;
std::string TextFile;       // the text
std::string ConvertedFile;  // its lines, each ended by CR LF
std::string SavedFile;      // what a run saves
std::vector<double> ConvertTimes, UndoTimes;

// A side's line store as a text side uses it: its own edit stack, load errors raised.
class TBenchLineList : public TVtLineList {
public:
  TVtEditStack& GetEditStack() override { return Stack; }
  TVtEditStack Stack;

protected:
  bool NeedsRaise(const Exception&) override { return true; }
};

// Numbered lines of mixed lengths, ended by LF, CR LF or CR at random, the
// last one too. (An empty line after a CR would make a CR LF of the two.)
void MakeText()
{
  char dir[] = "/tmp/linelistbench.XXXXXX";
  if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
  TempDir = dir;
  TextFile = TempDir + "/mixed.txt";
  ConvertedFile = TempDir + "/converted.txt";
  SavedFile = TempDir + "/saved.txt";
  static const char* const words[] = {"the", "line", "list", "converts", "endings", "caf\xC3\xA9", "\xE2\x82\xAC" "42", "0123456789"};
  static const char* const endings[] = {"\n", "\r\n", "\r"};
  std::mt19937 random(42);
  std::string text, converted;
  for (int i = 0; i < LineCount; ++i) {
    std::string line = std::to_string(i);
    for (unsigned n = random() % 10; n > 0; --n) {
      line += ' ';
      line += words[random() % 8];
    }
    text += line;
    text += endings[random() % 3];
    converted += line;
    converted += "\r\n";
  }
  for (const auto& [name, data] : {std::pair{&TextFile, &text}, std::pair{&ConvertedFile, &converted}})
    WriteGeneratedFile(*name, static_cast<std::int64_t>(data->size()), [data](std::string& Data) { Data += *data; });
}

void RemoveText()
{
  for (const std::string* name : {&TextFile, &ConvertedFile, &SavedFile})
    if (!name->empty()) unlink(name->c_str());
  if (!TempDir.empty()) rmdir(TempDir.c_str());
}

double Seconds(std::chrono::steady_clock::time_point Start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Whether the list, saved, is the file Expected byte for byte.
bool SavesAs(TVtLineList& List, const std::string& Expected)
{
  {
    TVtFileStream out(SavedFile, fmCreate);
    TVtLineWriter writer(out, List.GetCodePage());
    List.Save(writer, false);
    writer.Flush();
  }
  return RunPeer({"cmp", "-s", SavedFile, Expected}) == 0;
}

// One run: a fresh list read from the file, converted, checked, undone,
// checked. Answers what went wrong, or nothing.
const char* ConvertAndUndo(double& Convert, double& Undo)
{
  TVtFileStream stream(TextFile, fmOpenRead | fmShareDenyWrite);
  TBenchLineList list;
  list.Load(stream, CP_UTF8);
  if (list.GetCount() != LineCount + 1 || list.GetEndingStyle() != lesMixed) return "the text did not load as written";

  auto start = std::chrono::steady_clock::now();
  list.Stack.BeginAdd(1, nullptr);
  list.Stack.Add(list.ModifyEndingStyleCreate(lesWindows), true);
  list.Stack.EndAdd(nullptr, 1);
  Convert = Seconds(start);
  if (list.GetEndingStyle() != lesWindows || !SavesAs(list, ConvertedFile)) return "the converted text is wrong";

  start = std::chrono::steady_clock::now();
  list.Stack.GetSuccess(ekUndo);
  Undo = Seconds(start);
  if (!list.GetMatchesStream() || !SavesAs(list, TextFile)) return "the text after the undo is not the original";
  return nullptr;
}

void BM_ConvertAndUndo(benchmark::State& State)
{
  for (auto _ : State) {
    double convert = 0, undo = 0;
    if (const char* error = ConvertAndUndo(convert, undo)) {
      State.SkipWithError(error);
      return;
    }
    ConvertTimes.push_back(convert);
    UndoTimes.push_back(undo);
    State.SetIterationTime(convert + undo);
  }
}

double Median(std::vector<double> V)
{
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : V[V.size() / 2];
}

}  // namespace

BENCHMARK(BM_ConvertAndUndo)->UseManualTime()->Iterations(1)->Repetitions(7)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int result = 0;
  try {
    MakeText();
    // One run first, so that every measured run finds the file and the heap as warm.
    double convert = 0, undo = 0;
    if (const char* error = ConvertAndUndo(convert, undo)) throw std::runtime_error(error);
    benchmark::RunSpecifiedBenchmarks();
    if (ConvertTimes.size() >= 5)
      std::printf("%d lines, median of %zu runs: conversion to CR LF %.0f ms, its undo %.0f ms\n", LineCount,
                  ConvertTimes.size(), Median(ConvertTimes) * 1000, Median(UndoTimes) * 1000);
    else
      result = 1;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
    result = 1;
  }
  RemoveText();
  benchmark::Shutdown();
  return result;
}
