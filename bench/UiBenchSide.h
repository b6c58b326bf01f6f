// The application of a side's process in the offscreen control benchmarks,
// and their step timing: a step is a command plus the events it leaves
// pending (the repaint among them); our side's result carries the 99th
// percentile of its steps, which must stay under 16 ms, and the peer's goes
// to stderr only, so the answers compare equal.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TLclQApplication;

// In a side's process (an argument "--side=..."): the application,
// offscreen, in the Fusion style, initialised. The driver gets none. The
// caller includes LclApplication.h to hold it.
std::unique_ptr<TLclQApplication> BenchGuiSideApp(int& argc, char** argv);

// Sends the posted events and processes the pending ones.
void BenchSettle();
// Nanoseconds of ACommand and BenchSettle.
std::int64_t BenchStep(const std::function<void()>& ACommand);
// The 99th percentile of step times in milliseconds.
double BenchPercentile99(std::vector<std::int64_t> Steps);
// AResult and "; p99 X ms"; the peer's form prints the percentile to stderr.
std::string BenchWithSteps(const std::string& AResult, const std::vector<std::int64_t>& ASteps);
std::string BenchPeerSteps(const std::string& AResult, const std::vector<std::int64_t>& ASteps);
// Results agree when ours without its step percentile equals the peer's;
// ours must keep its 99th percentile under 16 ms.
std::string BenchAgreeSteps(const std::string& AOurs, const std::string& APeer);
