// The picture view over two 6000 x 4000 PNG pictures (a smooth gradient,
// fixed seed, 1% of the pixels changed), offscreen in a 1600 x 1000 window:
// - open: from the tab's opening (the view made, both paths set and the
//   comparison started) to the first frame of the difference pane after the
//   comparison's end, against ImageMagick's compare -metric AE on the same
//   pair (it decodes and compares both pictures); in process, each side in
//   a fresh process, runs alternate, medians. Our count of differing pixels
//   must be compare's (target at most 1.2x).
// - --budgets: one view at 100 %: 200 scroll steps of the left pane, each
//   repainting all three panes (99th percentile under 16 ms), and 20 zoom
//   changes, each re-laid out and repainted (every one under 50 ms).
#include "BenchSupport.h"
#include "DvActions.h"
#include "DvColors.h"
#include "DvForms.h"
#include "DvImages.h"
#include "DvPrefs.h"
#include "DvSessionManager.h"
#include "DvState.h"
#include "DvVersion.h"
#include "DvViews.h"
#include "LclApplication.h"
#include "PixImageApi.h"
#include "UiImgList.h"
#include "UiPanels.h"
#include "UiSpecCtrls.h"
#include "UiUtils.h"
#include "ViewPix.h"
#include "VtFileAPI.h"

#include <QApplication>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t ViewBenchWidth = 6000, ViewBenchHeight = 4000;

// A gradient PPM; Changed alters every hundredth pixel (fixed seed).
void WriteGradient(const std::string& FileName, bool Changed)
{
  std::mt19937 changes(161);
  std::int32_t y = 0;
  const std::string header =
      "P6\n" + std::to_string(ViewBenchWidth) + " " + std::to_string(ViewBenchHeight) + "\n255\n";
  WriteGeneratedFile(FileName, static_cast<std::int64_t>(header.size()) + std::int64_t{ViewBenchWidth} * ViewBenchHeight * 3,
                     [&](std::string& Data) {
                       if (y == 0 && Data.empty()) Data += header;
                       if (y >= ViewBenchHeight) return;
                       for (std::int32_t x = 0; x < ViewBenchWidth; ++x) {
                         unsigned char px[3] = {static_cast<unsigned char>(x * 255 / ViewBenchWidth),
                                                static_cast<unsigned char>(y * 255 / ViewBenchHeight), 90};
                         if (Changed && changes() % 100 == 0) px[2] = 200;
                         Data.append(reinterpret_cast<const char*>(px), 3);
                       }
                       ++y;
                     });
}

void Prepare(const std::string& Folder)
{
  for (const bool changed : {false, true}) {
    const std::string name = Folder + (changed ? "/b" : "/a");
    WriteGradient(name + ".ppm", changed);
    if (RunPeer({"convert", name + ".ppm", name + ".png"}) != 0)
      throw std::runtime_error("convert could not write " + name + ".png");
    std::filesystem::remove(name + ".ppm");
  }
}

void Idle()
{
  QApplication::processEvents();
  DvApplication->AppIdle();
}

double MsSince(std::chrono::steady_clock::time_point Start)
{
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
}

// The program's windows offscreen, with their settings in a fresh folder.
class TViewBenchApp {
public:
  TViewBenchApp() : FApp(FArgc, FArgv)
  {
    if (PixImageFormats(nullptr, 0) == 0) throw std::runtime_error("the picture module is missing");
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    Application->Initialize();
    UiInitialize();
    DvApplication->Install();
    DvSetSettingsDir(FFolder);
    PrefsManager = std::make_unique<TPrefsManager>();
    PrefsManager->LoadGlobal();
    StateManager = std::make_unique<TStateManager>();
    StateManager->LoadGlobal();
    CommandsManager = std::make_unique<TCommandsManager>();
    CommandsManager->LoadGlobal();
    ColorsManager = std::make_unique<TColorsManager>();
    ColorsManager->LoadGlobal();
    ImageManager = TDvImages::CreateAlias(nullptr, DvGetImageManager(false));
    FSessions.LoadGlobal();
    DvSetSessionManager(&FSessions);
  }
  ~TViewBenchApp()
  {
    DvForceQuit();
    for (int i = 0; i < 5; ++i) Idle();
    DvSetSessionManager(nullptr);
    delete ImageManager;
    ImageManager = nullptr;
    ColorsManager.reset();
    CommandsManager.reset();
    StateManager.reset();
    PrefsManager.reset();
    std::filesystem::remove_all(FFolder);
  }

private:
  static inline int FArgc = 1;
  static inline char FName[] = "pix_view_bench";
  static inline char* FArgv[] = {FName, nullptr};
  TLclQApplication FApp;
  const std::string FFolder = VtCreateTempDir();
  TSessionManager FSessions;
};

// A shown window with a picture view; the view once the pair is compared
// and the difference pane painted.
TPixView* OpenView(const std::string& Left, const std::string& Right)
{
  auto* form = new TViewForm(&TPixCompareView::ClassRec, false, 0);
  form->SetBounds(0, 0, 1600, 1000);
  form->Show();
  auto* view = dynamic_cast<TPixView*>(form->ActiveView);
  if (!view) throw std::runtime_error("no picture view");
  view->Specs().Edits[fsLeft]->SetText(Left);
  view->Specs().Edits[fsRight]->SetText(Right);
  view->AcceptClick(view->Specs().AcceptBtns[fsLeft]);
  TPixSession* session = view->GetSession();
  const auto started = std::chrono::steady_clock::now();
  while (session->JobStatus() == jcsRunning || !session->GetMap().DiffBitmap() ||
         view->Images[fsCenter]->Width() == 0) {
    if (session->JobStatus() != jcsRunning && session->JobStatus() != jcsSuccess)
      throw std::runtime_error("the pictures could not be compared");
    if (MsSince(started) > 120000) throw std::runtime_error("the comparison did not end");
    Idle();
  }
  // The first frame of the difference pane.
  view->ScrollBoxes[fsCenter]->Handle()->repaint();
  return view;
}

std::string Ours(const std::string& Folder, TBenchTimer& Timer)
{
  TViewBenchApp app;
  Timer.Start();
  TPixView* view = OpenView(Folder + "/a.png", Folder + "/b.png");
  const TPixStatCounts counts = view->GetSession()->GetMap().GetStatCounts(false);
  return std::to_string(counts.Total() - counts[statNo]);
}

std::string Peer(const std::string& Folder, TBenchTimer& Timer)
{
  std::string output;
  Timer.Start();
  RunPeer({"sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>&1; exit 0", Folder + "/a.png", Folder + "/b.png"},
          &output);
  return output;
}

int Budgets()
{
  const std::string folder = VtCreateTempDir();
  Prepare(folder);
  int failed = 0;
  {
    TViewBenchApp app;
    TPixView* view = OpenView(folder + "/a.png", folder + "/b.png");
    view->ZoomActualClick(nullptr);
    for (int i = 0; i < 5; ++i) Idle();
    const auto repaintAll = [view] {
      for (TUiScrollBox* box : view->ScrollBoxes) box->Handle()->repaint();
    };
    std::vector<double> steps;
    for (int i = 0; i < 200; ++i) {
      const auto start = std::chrono::steady_clock::now();
      view->ScrollBoxScrollBy(view->ScrollBoxes[fsLeft], i % 40 < 20 ? 20 : -20, 10);
      repaintAll();
      steps.push_back(MsSince(start));
      Idle();
    }
    std::vector<double> zooms;
    for (int i = 0; i < 20; ++i) {
      const auto start = std::chrono::steady_clock::now();
      view->Zoom(fsCenter, i % 2 == 0);
      repaintAll();
      zooms.push_back(MsSince(start));
      Idle();
    }
    std::sort(steps.begin(), steps.end());
    std::sort(zooms.begin(), zooms.end());
    const double p99 = steps[steps.size() * 99 / 100];
    std::printf("scroll-step-100pct: median %.2f ms, 99th percentile %.2f ms (budget 16 ms)\n",
                steps[steps.size() / 2], p99);
    std::printf("zoom-change: median %.2f ms, largest %.2f ms (budget 50 ms)\n", zooms[zooms.size() / 2],
                zooms.back());
    failed = p99 >= 16 || zooms.back() >= 50;
  }
  std::filesystem::remove_all(folder);
  return failed;
}

}  // namespace

int main(int argc, char** argv)
{
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (argc > 1 && std::string(argv[1]) == "--budgets") return Budgets();
  return BenchMain(argc, argv, Prepare, [](const std::string& Folder) {
    return std::vector<TBenchCase>{{"open-24mp/first-frame",
                                    {.Run = [Folder](TBenchTimer& Timer) { return Ours(Folder, Timer); }},
                                    {.Run = [Folder](TBenchTimer& Timer) { return Peer(Folder, Timer); }},
                                    true,
                                    [](const std::string& Ours, const std::string& Peer) {
                                      return std::stod(Ours) == std::stod(Peer) ? std::string()
                                                                                : "ours " + Ours + ", compare " + Peer;
                                    }}};
  });
}
