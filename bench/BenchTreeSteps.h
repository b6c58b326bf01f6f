// The step timing of the offscreen tree benchmarks: a step is a command plus
// the events it leaves pending (the repaint among them); our side's result
// carries the 99th percentile of its steps, which must stay under 16 ms,
// and the peer's goes to stderr only, so the answers compare equal.
#pragma once

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline void BenchSettle()
{
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// The 99th percentile of step times in milliseconds.
inline double BenchPercentile99(std::vector<std::int64_t> Steps)
{
  if (Steps.empty()) return 0;
  std::sort(Steps.begin(), Steps.end());
  return static_cast<double>(Steps[std::min(Steps.size() - 1, Steps.size() * 99 / 100)]) / 1e6;
}

inline std::string BenchWithSteps(const std::string& AResult, const std::vector<std::int64_t>& ASteps)
{
  char p99[64];
  std::snprintf(p99, sizeof p99, "; p99 %.2f ms", BenchPercentile99(ASteps));
  return AResult + p99;
}

inline std::string BenchPeerSteps(const std::string& AResult, const std::vector<std::int64_t>& ASteps)
{
  std::fprintf(stderr, "peer p99 %.2f ms\n", BenchPercentile99(ASteps));
  return AResult;
}

template <typename F>
std::int64_t BenchStep(F&& ACommand)
{
  const auto start = std::chrono::steady_clock::now();
  ACommand();
  BenchSettle();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

// Results agree when ours without its step percentile equals the peer's;
// ours must keep its 99th percentile under 16 ms.
inline std::string BenchAgreeSteps(const std::string& AOurs, const std::string& APeer)
{
  if (AOurs.substr(0, AOurs.find("; p99")) != APeer) return "results differ";
  const std::size_t at = AOurs.find("; p99 ");
  if (at == std::string::npos) return "no step times";
  if (std::stod(AOurs.substr(at + 6)) >= 16.0) return "our 99th percentile is 16 ms or more";
  return {};
}
