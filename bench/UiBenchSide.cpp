#include "UiBenchSide.h"

#include "LclApplication.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStyleFactory>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

std::unique_ptr<TLclQApplication> BenchGuiSideApp(int& argc, char** argv)
{
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).starts_with("--side=")) {
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      auto app = std::make_unique<TLclQApplication>(argc, argv);
      QApplication::setStyle(QStyleFactory::create("Fusion"));
      Application->Initialize();
      return app;
    }
  return nullptr;
}

void BenchSettle()
{
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

std::int64_t BenchStep(const std::function<void()>& ACommand)
{
  const auto start = std::chrono::steady_clock::now();
  ACommand();
  BenchSettle();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

double BenchPercentile99(std::vector<std::int64_t> Steps)
{
  if (Steps.empty()) return 0;
  std::sort(Steps.begin(), Steps.end());
  return static_cast<double>(Steps[std::min(Steps.size() - 1, Steps.size() * 99 / 100)]) / 1e6;
}

std::string BenchWithSteps(const std::string& AResult, const std::vector<std::int64_t>& ASteps)
{
  char p99[64];
  std::snprintf(p99, sizeof p99, "; p99 %.2f ms", BenchPercentile99(ASteps));
  return AResult + p99;
}

std::string BenchPeerSteps(const std::string& AResult, const std::vector<std::int64_t>& ASteps)
{
  std::fprintf(stderr, "peer p99 %.2f ms\n", BenchPercentile99(ASteps));
  return AResult;
}

std::string BenchAgreeSteps(const std::string& AOurs, const std::string& APeer)
{
  if (AOurs.substr(0, AOurs.find("; p99")) != APeer) return "results differ";
  const std::size_t at = AOurs.find("; p99 ");
  if (at == std::string::npos) return "no step times";
  if (std::stod(AOurs.substr(at + 6)) >= 16.0) return "our 99th percentile is 16 ms or more";
  return {};
}
