// Find in files over a generated source-like tree, offscreen, in a shown
// main window's results panel: 10,000 files of about 20 KB (200 MB, fixed
// seed) in 100 folders, plain ASCII lines and UTF-8 ones, 1,000 planted hit
// lines. Peer: GNU grep on the same tree, -rnF for the literal, -rnP for the
// expression. Rounds alternate (ours, grep, ...) after one untimed run of
// each, so both find the tree in the page cache; medians of the rounds.
// Each case prints our whole search (start to "Search completed") against
// grep's run, the ratio (target at most 3x: we load every file as a text
// edit view would), the first hit shown after the start (target 200 ms), the
// longest step of the window's loop meanwhile (target 100 ms), our time per
// file, and whether the (file, line) pairs equal grep's.
//
// Options: --rounds=N (at least 5, default 5); --files=N (default 10000,
// for a quick check).
#include "BenchSupport.h"
#include "DvActions.h"
#include "DvColors.h"
#include "DlgTextFindInFiles.h"
#include "DvForms.h"
#include "DvImages.h"
#include "DvPrefs.h"
#include "DvSessionManager.h"
#include "DvState.h"
#include "DvViews.h"
#include "LclApplication.h"
#include "UiUtils.h"
#include "ViewText.h"
#include "VtFileAPI.h"

#include <QApplication>
#include <QStyleFactory>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using TFifClock = std::chrono::steady_clock;
using TFifHits = std::set<std::pair<std::string, int>>;

double FifMsSince(TFifClock::time_point Start)
{
  return std::chrono::duration<double, std::milli>(TFifClock::now() - Start).count();
}

double FifMedian(std::vector<double> Values)
{
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

// The tree: Files files in folders of 100; every Files/1000-th file carries
// one planted line ("FIFNEEDLE" and a digit), a tenth of them in UTF-8 text.
void FifWriteTree(const std::string& Root, int Files)
{
  std::mt19937 random(20261230);
  const int every = std::max(1, Files / 1000);
  for (int f = 0; f < Files; ++f) {
    const std::string dir = Root + "/d" + std::to_string(f / 100);
    if (f % 100 == 0) VtCreateDir(dir);
    const bool planted = f % every == 0;
    int line = 0;
    const int plantAt = 50 + static_cast<int>(random() % 200);
    WriteGeneratedFile(dir + "/f" + std::to_string(f) + ".txt", 20000, [&](std::string& Data) {
      const int kind = (f / every) % 10;
      if (planted && line == plantAt)
        Data += (kind == 0 ? "  // Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC FIFNEEDLE" : "  call(FIFNEEDLE") +
                std::to_string(kind) + ");\n";
      else
        Data += GeneratedCodeLine(random);
      ++line;
    });
  }
}

// grep's (file, line) pairs.
TFifHits FifGrepHits(const std::string& Output)
{
  TFifHits hits;
  std::size_t at = 0;
  while (at < Output.size()) {
    std::size_t end = Output.find('\n', at);
    if (end == std::string::npos) end = Output.size();
    const std::string line = Output.substr(at, end - at);
    at = end + 1;
    const std::size_t c1 = line.find(':');
    const std::size_t c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
    if (c2 == std::string::npos) continue;
    hits.insert({line.substr(0, c1), std::atoi(line.substr(c1 + 1, c2 - c1 - 1).c_str())});
  }
  return hits;
}

struct TFifRun {
  double TotalMs = 0;
  double FirstHitMs = -1;
  double LongestStepMs = 0;
  TFifHits Hits;
  std::string Status;
};

TFifRun FifRunOurs(TTextFindResultsPanel& Panel, const TVtFindDef& Def, const std::string& Root)
{
  TFifRun run;
  const auto start = TFifClock::now();
  Panel.Start(Def, Root, "*.txt", true);
  auto step = TFifClock::now();
  while (Panel.Searching()) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    DvApplication->AppIdle();
    const auto now = TFifClock::now();
    run.LongestStepMs = std::max(run.LongestStepMs, std::chrono::duration<double, std::milli>(now - step).count());
    step = now;
    if (run.FirstHitMs < 0 && Panel.Count() > 0) run.FirstHitMs = FifMsSince(start);
  }
  run.TotalMs = FifMsSince(start);
  run.Status = Panel.StatusText(0);
  for (const TTextFindResultsItem& item : Panel.Items()) run.Hits.insert({item.Spec, item.Line + 1});
  return run;
}

}  // namespace

int main(int argc, char** argv)
{
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int rounds = 5;
  int files = 10000;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--rounds=")) rounds = std::max(5, std::atoi(argv[i] + 9));
    if (arg.starts_with("--files=")) files = std::max(100, std::atoi(argv[i] + 8));
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TLclQApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  Application->Initialize();
  UiInitialize();
  DvApplication->Install();

  const std::string folder = VtCreateTempDir();
  const std::string root = folder + "/tree";
  VtCreateDir(root);
  std::printf("writing %d files...\n", files);
  FifWriteTree(root, files);
  DvSetSettingsDir(folder);
  PrefsManager = std::make_unique<TPrefsManager>();
  PrefsManager->LoadGlobal();
  StateManager = std::make_unique<TStateManager>();
  StateManager->LoadGlobal();
  CommandsManager = std::make_unique<TCommandsManager>();
  CommandsManager->LoadGlobal();
  ColorsManager = std::make_unique<TColorsManager>();
  ColorsManager->LoadGlobal();
  ImageManager = TDvImages::CreateAlias(nullptr, DvGetImageManager(false));
  auto sessions = std::make_unique<TSessionManager>();
  DvSetSessionManager(sessions.get());

  auto* form = new TViewForm(GetSessionViewClass(TextEditSessionClass), false, 0);
  form->SetBounds(0, 0, 1000, 760);
  form->Show();
  auto* panel = dynamic_cast<TTextFindResultsPanel*>(form->ResultsPanel);
  if (!panel || !QTest::qWaitForWindowExposed(form->Handle())) {
    std::printf("no window with a results panel\n");
    return 1;
  }

  struct TCase {
    const char* Name;
    TVtFindDef Def;
    std::vector<std::string> Grep;
  };
  TVtFindDef literal;
  literal.FindStr = "FIFNEEDLE";
  literal.CaseSensitive = true;
  TVtFindDef expression = literal;
  expression.FindStr = "FIF(NEE|NAA)DLE[0-4]";
  expression.IsRegExp = true;
  const std::vector<TCase> cases{
      {"find-in-files-literal", literal, {"grep", "-rnF", "--include=*.txt", "FIFNEEDLE", root}},
      {"find-in-files-expression", expression, {"grep", "-rnP", "--include=*.txt", "FIF(NEE|NAA)DLE[0-4]", root}}};
  bool ok = true;
  for (const TCase& c : cases) {
    std::vector<double> ours, peer, first, steps;
    TFifRun last;
    std::string grepOut;
    for (int r = 0; r <= rounds; ++r) {
      TFifRun run = FifRunOurs(*panel, c.Def, root);
      std::string out;
      const auto start = TFifClock::now();
      RunPeer(c.Grep, &out);
      const double grepMs = FifMsSince(start);
      if (r == 0) continue;  // the untimed warm-up of each side
      ours.push_back(run.TotalMs);
      peer.push_back(grepMs);
      first.push_back(run.FirstHitMs);
      steps.push_back(run.LongestStepMs);
      last = std::move(run);
      grepOut = std::move(out);
    }
    const TFifHits expected = FifGrepHits(grepOut);
    const bool agree = last.Hits == expected && last.Status == "Search completed";
    const double ratio = FifMedian(ours) / std::max(0.001, FifMedian(peer));
    std::printf("%s: ours median %.0f ms, grep median %.0f ms, ratio %.2fx (target 3x, %d rounds), first hit %.0f ms "
                "(target 200), longest loop step %.0f ms (target 100), %.3f ms per file; %zu hits, %s\n",
                c.Name, FifMedian(ours), FifMedian(peer), ratio, rounds, FifMedian(first), FifMedian(steps),
                FifMedian(ours) / files, last.Hits.size(), agree ? "outputs agree" : "OUTPUTS DIFFER");
    ok = ok && agree;
  }
  DvForceQuit();
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    DvApplication->AppIdle();
  }
  DvSetSessionManager(nullptr);
  sessions.reset();
  delete ImageManager;
  ImageManager = nullptr;
  ColorsManager.reset();
  CommandsManager.reset();
  StateManager.reset();
  PrefsManager.reset();
  std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}
