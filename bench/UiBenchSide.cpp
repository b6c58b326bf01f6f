/*
 * Sets up the offscreen application of a benchmark side and turns lists of step times in
 * nanoseconds into percentiles and result strings. BenchWithSteps writes the "; p99 " suffix that
 * BenchAgreeSteps later cuts off and parses, so both must keep the same text.
 */
#include "UiBenchSide.h"

#include "LclApplication.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStyleFactory>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

std::unique_ptr<TLclQApplication> BenchGuiSideApp(int& argc, char** argv)
{
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).starts_with("--side=")) {
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      // Qt picks its platform plugin while the application is constructed, so the variable has to
      // be set before this.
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

double BenchPercentileMs(std::vector<std::int64_t> ASteps, int APercent)
{
  if (ASteps.empty()) return 0;
  std::sort(ASteps.begin(), ASteps.end());
  // 200 steps at 99 percent give index 198; a single step gives index 0.
  return static_cast<double>(ASteps[std::min(ASteps.size() - 1, ASteps.size() * APercent / 100)]) / 1e6;
}

std::string BenchWithSteps(const char* ASide, const std::string& AResult, const std::vector<std::int64_t>& ASteps)
{
  std::fprintf(stderr, "  %s: step median %.3f ms, p99 %.3f ms\n", ASide, BenchPercentileMs(ASteps, 50),
               BenchPercentileMs(ASteps, 99));
  if (std::string(ASide) != "ours") return AResult;
  char p99[64];
  std::snprintf(p99, sizeof p99, "; p99 %.2f ms", BenchPercentileMs(ASteps, 99));
  return AResult + p99;
}

std::string BenchAgreeSteps(const std::string& AOurs, const std::string& APeer)
{
  if (AOurs.substr(0, AOurs.find("; p99")) != APeer) return "results differ";
  const std::size_t at = AOurs.find("; p99 ");
  if (at == std::string::npos) return "no step times";
  // The figure was rounded to two decimals, so 15.996 ms arrives as 16.00 and is refused.
  if (std::stod(AOurs.substr(at + 6)) >= 16.0) return "our 99th percentile is 16 ms or more";
  return {};
}
