// The application of a side's process in the offscreen control benchmarks,
// and the timing of their steps.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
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
