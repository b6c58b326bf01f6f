// The print preview of the side-by-side report of a 1,000,000-line pair (the
// text benchmarks' pair, WriteComparePairs), offscreen, against poppler's
// pdftoppm rasterising page 1 of the same report printed to PDF at 96 dots
// per inch. Figures, each the median of its rounds:
// - build: the meta report built from the compared session (reported apart);
// - first page: the preview's first request (page 0: the pages counted up to
//   500, then page 1 drawn into its picture), once the report is built;
//   budget twice pdftoppm's time for page 1;
// - page step: one further page of the open preview; budget 100 ms.
// The exit status is 1 when a budget is missed.
//
// Options: --rounds=N (at least 3, default 5).
#include "BenchSupport.h"

#include "DvColors.h"
#include "DvJobs.h"
#include "DvPrefs.h"
#include "DvPrintSupport.h"
#include "DvReport.h"
#include "LclApplication.h"
#include "TextReport.h"
#include "TextRules.h"
#include "TextSession.h"
#include "VtComponent.h"
#include "VtFileAPI.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

double PreviewBenchMs(std::chrono::steady_clock::time_point Start)
{
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
}

double PreviewBenchMedian(std::vector<double> Values)
{
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

// Runs one output job of Report and waits for it.
void PreviewBenchRun(TDvReport& Report, const std::function<TReportJob*(TJobContext*)>& Make)
{
  TJobContext context(nullptr);
  TReportJob* job = Make(&context);
  context.Run();
  context.WaitFor();
  if (job->Status() != jsSuccess) throw std::runtime_error("the report job failed: " + job->ErrorMessage());
}

int PreviewBenchMain(const std::string& Folder, int Rounds)
{
  WriteComparePairs(Folder, 1000000);
  DvSetSettingsDir(Folder + "/settings");
  std::filesystem::create_directories(Folder + "/settings");
  ColorsManager = std::make_unique<TColorsManager>();
  ColorsManager->LoadGlobal();
  DvRegisterReportPrintSupport();

  TTextCompareSession session;
  TLineAlignDef def = session.GetRules().AlignDef();
  def.AlignKind = alignQuick;
  session.GetRules().SetAlignDef(def);
  session.SetSpecs(fsLeft, Folder + "/left.txt");
  session.SetSpecs(fsRight, Folder + "/right.txt");
  {
    TJobContext context(nullptr);
    std::string error;
    if (!session.Generate(&context, genCompareFull, error)) throw std::runtime_error("the comparison failed: " + error);
    context.Run();
    if (!context.WaitFor()) throw std::runtime_error("the comparison's jobs failed");
  }

  std::vector<double> builds, firsts, steps, peers;
  const std::string pdf = Folder + "/page1.pdf";
  for (int round = 0; round < Rounds; ++round) {
    TComponent owner(nullptr);
    TDvReport report(&owner, TTextReportState::ClassRec);
    report.Init(&session);
    report.State().SetOutputFormat(ofPrinter);
    report.State().SetLayout(layoutSideBySide);
    report.PrinterInit(nullptr);
    report.Printer()->SetPreviewMode(true);
    auto start = std::chrono::steady_clock::now();
    report.Build();
    builds.push_back(PreviewBenchMs(start));

    TReportPicture picture;
    start = std::chrono::steady_clock::now();
    PreviewBenchRun(report, [&](TJobContext* C) { return report.PreviewJobCreate(C, 0, &picture); });
    firsts.push_back(PreviewBenchMs(start));
    start = std::chrono::steady_clock::now();
    PreviewBenchRun(report, [&](TJobContext* C) { return report.PreviewJobCreate(C, 2, &picture); });
    steps.push_back(PreviewBenchMs(start));

    // The peer: page 1 of the same report printed to PDF, rasterised.
    if (round == 0) {
      report.PrinterInit(nullptr);
      report.Printer()->SetOutputFileName(pdf);
      PreviewBenchRun(report, [&](TJobContext* C) { return report.PrintJobCreate(C, 1, 1, 1); });
    }
    start = std::chrono::steady_clock::now();
    if (RunPeer({"pdftoppm", "-f", "1", "-l", "1", "-r", "96", "-png", pdf, Folder + "/page"}) != 0)
      throw std::runtime_error("pdftoppm failed (poppler-utils)");
    peers.push_back(PreviewBenchMs(start));
  }
  const double build = PreviewBenchMedian(builds), first = PreviewBenchMedian(firsts);
  const double step = PreviewBenchMedian(steps), peer = PreviewBenchMedian(peers);
  std::printf("report-build-1000000-lines: median %.1f ms\n", build);
  std::printf("preview-first-page: median %.1f ms, pdftoppm page 1 %.1f ms (budget %.1f ms)\n", first, peer, 2 * peer);
  std::printf("preview-page-step: median %.1f ms (budget 100 ms)\n", step);
  ColorsManager.reset();
  DvSetReportPrintSupport(nullptr);
  return first <= 2 * peer && step < 100 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
  int rounds = 5;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).starts_with("--rounds=")) rounds = std::max(3, std::atoi(argv[i] + 9));
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TLclQApplication app(argc, argv);
  const std::string folder = VtCreateTempDir();
  int status = 1;
  try {
    status = PreviewBenchMain(folder, rounds);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "report_preview_bench: %s\n", E.what());
  }
  VtEraseDir(folder);
  return status;
}
