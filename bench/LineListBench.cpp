// Converting the line endings of a 1,000,000-line text to Windows endings in
// the line list, and undoing it: the text as read, and the text after every
// other line was edited and saved (edited and source runs in turn). There is
// no peer program for an in-memory line list, so the times are absolute: the
// median of seven runs, each on a fresh list read from the same file, after
// one run that warms the page cache and the heap. Every run checks its result
// with cmp: saved after the conversion, the text is its lines each ended by
// CR LF; saved after the undo, it is the text before, byte for byte.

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
std::string SavedFile;  // what a run saves

// The text as read, or with every other line edited first; the files of what
// the list holds before the conversion and after it, and the times of the runs.
struct TVariant {
  bool EditFirst;
  std::string Before, Converted;
  std::vector<double> ConvertTimes, UndoTimes;
};
TVariant AsRead{false, {}, {}, {}, {}};
TVariant Edited{true, {}, {}, {}, {}};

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
  AsRead.Before = TempDir + "/mixed.txt";
  AsRead.Converted = TempDir + "/converted.txt";
  Edited.Before = TempDir + "/edited.txt";
  Edited.Converted = TempDir + "/edited-converted.txt";
  SavedFile = TempDir + "/saved.txt";
  static const char* const words[] = {"the", "line", "list", "converts", "endings", "caf\xC3\xA9", "\xE2\x82\xAC" "42", "0123456789"};
  static const char* const endings[] = {"\n", "\r\n", "\r"};
  std::mt19937 random(42);
  std::string text, converted, edited, editedConverted;
  for (int i = 0; i < LineCount; ++i) {
    std::string line = std::to_string(i);
    for (unsigned n = random() % 10; n > 0; --n) {
      line += ' ';
      line += words[random() % 8];
    }
    const char* ending = endings[random() % 3];
    const std::string mark = i % 2 == 0 ? "x" : "";
    text += line + ending;
    converted += line + "\r\n";
    edited += mark + line + ending;
    editedConverted += mark + line + "\r\n";
  }
  for (const auto& [name, data] : {std::pair{&AsRead.Before, &text}, std::pair{&AsRead.Converted, &converted},
                                   std::pair{&Edited.Before, &edited}, std::pair{&Edited.Converted, &editedConverted}})
    WriteGeneratedFile(*name, static_cast<std::int64_t>(data->size()), [data](std::string& Data) { Data += *data; });
}

void RemoveText()
{
  for (const std::string* name : {&AsRead.Before, &AsRead.Converted, &Edited.Before, &Edited.Converted, &SavedFile})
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

// One run: a fresh list read from the file (its even lines edited and saved
// for the edited variant), converted, checked, undone, checked. Answers what
// went wrong, or nothing.
const char* ConvertAndUndo(const TVariant& Variant, double& Convert, double& Undo)
{
  TVtFileStream stream(AsRead.Before, fmOpenRead | fmShareDenyWrite);
  TBenchLineList list;
  list.Load(stream, CP_UTF8);
  if (list.GetCount() != LineCount + 1 || list.GetEndingStyle() != lesMixed) return "the text did not load as written";
  if (Variant.EditFirst) {
    list.Stack.BeginAdd(1, nullptr);
    for (std::int32_t i = 0; i < LineCount; i += 2) list.Stack.Add(list.InsertCreate({i, 1}, VtStrToLines("x")), true);
    list.Stack.EndAdd(nullptr, 1);
    list.SaveCompleted();
  }

  auto start = std::chrono::steady_clock::now();
  list.Stack.BeginAdd(1, nullptr);
  list.Stack.Add(list.ModifyEndingStyleCreate(lesWindows), true);
  list.Stack.EndAdd(nullptr, 1);
  Convert = Seconds(start);
  if (list.GetEndingStyle() != lesWindows || !SavesAs(list, Variant.Converted)) return "the converted text is wrong";

  start = std::chrono::steady_clock::now();
  list.Stack.GetSuccess(ekUndo);
  Undo = Seconds(start);
  if (list.GetNeedsSave() || !SavesAs(list, Variant.Before)) return "the text after the undo is not the one before";
  return nullptr;
}

void BM_ConvertAndUndo(benchmark::State& State, TVariant* Variant)
{
  for (auto _ : State) {
    double convert = 0, undo = 0;
    if (const char* error = ConvertAndUndo(*Variant, convert, undo)) {
      State.SkipWithError(error);
      return;
    }
    Variant->ConvertTimes.push_back(convert);
    Variant->UndoTimes.push_back(undo);
    State.SetIterationTime(convert + undo);
  }
}

double Median(std::vector<double> V)
{
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : V[V.size() / 2];
}

}  // namespace

BENCHMARK_CAPTURE(BM_ConvertAndUndo, as_read, &AsRead)->UseManualTime()->Iterations(1)->Repetitions(7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertAndUndo, edited, &Edited)->UseManualTime()->Iterations(1)->Repetitions(7)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int result = 0;
  try {
    MakeText();
    // One run first, so that every measured run finds the file and the heap as warm.
    double convert = 0, undo = 0;
    if (const char* error = ConvertAndUndo(AsRead, convert, undo)) throw std::runtime_error(error);
    benchmark::RunSpecifiedBenchmarks();
    for (const TVariant* variant : {&AsRead, &Edited}) {
      if (variant->ConvertTimes.size() < 5) {
        result = 1;
        continue;
      }
      std::printf("%d lines%s, median of %zu runs: conversion to CR LF %.0f ms, its undo %.0f ms\n", LineCount,
                  variant->EditFirst ? ", every other line edited and saved" : " as read", variant->ConvertTimes.size(),
                  Median(variant->ConvertTimes) * 1000, Median(variant->UndoTimes) * 1000);
    }
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
    result = 1;
  }
  RemoveText();
  benchmark::Shutdown();
  return result;
}
