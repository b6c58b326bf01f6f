// The application of a side's process in the offscreen control benchmarks,
// and their step timing: a step is a command plus the events it leaves
// pending (the repaint among them); our side's result carries the 99th
// percentile of its steps, which must stay under 16 ms, and the peer's goes
// to stderr only, so the answers compare equal.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TLclQApplication;

// In a side's process (an argument "--side=..."): the application,
// offscreen, in the Fusion style, initialised. The driver gets none. The
// caller includes LclApplication.h to hold it.
std::unique_ptr<TLclQApplication> BenchGuiSideApp(int& argc, char** argv);

// Runs the posted events and the events pending (the repaint among them).
void BenchSettle();

// The APercent-th percentile of the step times (ns) in milliseconds.
double BenchPercentileMs(std::vector<std::int64_t> ASteps, int APercent);

// Prints the side's step median and 99th percentile to stderr; our side
// ("ours") answers AResult with "; p99 N ms" added, the peer AResult alone.
std::string BenchWithSteps(const char* ASide, const std::string& AResult, const std::vector<std::int64_t>& ASteps);

// The time (ns) of ACommand and the events it leaves pending.
template <typename F>
std::int64_t BenchStep(F&& ACommand)
{
  const auto start = std::chrono::steady_clock::now();
  ACommand();
  BenchSettle();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}
// The 99th percentile of step times in milliseconds.
inline double BenchPercentile99(std::vector<std::int64_t> Steps) { return BenchPercentileMs(std::move(Steps), 99); }
// Our side's and the peer's forms of the side-named one.
inline std::string BenchWithSteps(const std::string& AResult, const std::vector<std::int64_t>& ASteps)
{
  return BenchWithSteps("ours", AResult, ASteps);
}
inline std::string BenchPeerSteps(const std::string& AResult, const std::vector<std::int64_t>& ASteps)
{
  return BenchWithSteps("peer", AResult, ASteps);
}
// Results agree when ours without its step percentile equals the peer's;
// ours must keep its 99th percentile under 16 ms.
std::string BenchAgreeSteps(const std::string& AOurs, const std::string& APeer);
