// The home view over a large session store, offscreen: 5,000 saved sessions
// in 200 folders (25 each) and 100 auto-saved ones, in a temporary settings
// folder. Two figures, each the median of its rounds:
// - build: a home view added as a tab of a shown main window (its
//   construction and the tree built at Parented) until the loop is idle;
// - keystroke: one key typed into the search field (a digit, then
//   Backspace, alternately) until the tree is rebuilt and repainted.
// No peer fits: the budgets are absolute (200 ms and 33 ms, a 30 Hz frame).
//
// Options: --rounds=N (at least 5, default 9).
#include "DvForms.h"
#include "DvGeneralPrefs.h"
#include "DvImages.h"
#include "DvPrefs.h"
#include "DvSessionManager.h"
#include "DvState.h"
#include "DvVersion.h"
#include "DvViews.h"
#include "LclApplication.h"
#include "LclStdCtrls.h"
#include "UiTreeView.h"
#include "UiUtils.h"
#include "ViewHome.h"
#include "VtFileAPI.h"
#include "VtSysUtils.h"
#include "VtTime.h"

#include <QApplication>
#include <QStyleFactory>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// 200 folders of 25 make the 5,000 sessions that the result label at the end names as fixed text,
// so a change here must be carried over there.
constexpr int Folders = 200;
constexpr int SessionsPerFolder = 25;
constexpr int AutoSaved = 100;

double MsSince(std::chrono::steady_clock::time_point Start)
{
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
}

// Takes a copy, so sorting leaves the caller's list in order. An even count gives the upper
// middle: index 9 of 18 values. The list must not be empty, which the minimum of 5 rounds ensures.
double Median(std::vector<double> Values)
{
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

// Name goes into the XML unescaped, so it must hold no markup characters. N only makes the two
// paths distinct.
std::string Session(const std::string& Name, int N)
{
  return "<TTextCompareSession Value=\"" + Name + "\"><Specs><Left Value=\"/data/project" + std::to_string(N) +
         "/left.txt\"/><Right Value=\"/data/project" + std::to_string(N) +
         "/right.txt\"/></Specs></TTextCompareSession>";
}

void WriteStore(const std::string& Folder)
{
  std::string body;
  for (int f = 0; f < Folders; ++f) {
    body += "<TSessionFolder Value=\"Folder " + std::to_string(f) + "\"><Items>";
    // Numbers stay unique while a folder holds at most 100 sessions: folder 3, session 7 gives
    // 307. The highest, 19924, stays below the 90000 where the auto-saved ones start.
    for (int s = 0; s < SessionsPerFolder; ++s) body += Session("Session " + std::to_string(s), f * 100 + s);
    body += "</Items></TSessionFolder>\n";
  }
  body += "<TSessionFolder><Items><TSessionFolder><Items>";
  // Starting at 1000 keeps every name at four digits, so text order is also number order.
  for (int a = 0; a < AutoSaved; ++a) body += Session("Auto " + std::to_string(1000 + a), 90000 + a);
  body += "</Items></TSessionFolder></Items></TSessionFolder>\n";
  std::ofstream out(Folder + "/VUDuzezuzo.xml");
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VUDuzezuzo Version=\"2\" MinVersion=\"2\">\n"
      << body << "</VUDuzezuzo>\n";
}

void Idle()
{
  // One pass can queue work for the next, hence several; the count is fixed, not a wait for an
  // empty queue.
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    DvApplication->AppIdle();
  }
}

}  // namespace

int main(int argc, char** argv)
{
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int rounds = 9;
  // The prefix is 9 characters long, hence the offset. A value that is not a number reads as 0 and
  // so becomes 5.
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).starts_with("--rounds=")) rounds = std::max(5, std::atoi(argv[i] + 9));
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt picks its platform while this object is constructed, so the variable must be set before it.
  TLclQApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  Application->Initialize();
  UiInitialize();
  DvApplication->Install();

  const std::string folder = VtCreateTempDir();
  // The store must be on disk and the settings folder set before the managers below load from it.
  WriteStore(folder);
  DvSetSettingsDir(folder);
  PrefsManager = std::make_unique<TPrefsManager>();
  PrefsManager->LoadGlobal();
  StateManager = std::make_unique<TStateManager>();
  StateManager->LoadGlobal();
  ImageManager = TDvImages::CreateAlias(nullptr, DvGetImageManager(false));
  auto manager = std::make_unique<TSessionManager>();
  manager->LoadGlobal();
  DvSetSessionManager(manager.get());
  // Each session is dated 0.2 before the previous one, so the hundredth lies 19.8 back and no two
  // share a time.
  if (TVtXMLElement* autoFolder = manager->AutoSavedFolderNode(false))
    for (int i = 0; i < manager->GetChildCount(autoFolder); ++i)
      manager->SetLastModified(manager->GetChild(autoFolder, i), VtNow() - i * 0.2);

  auto* form = new TViewForm(&THomeView::ClassRec, false, 0);
  form->SetBounds(0, 0, 1000, 760);
  form->Show();
  if (!QTest::qWaitForWindowExposed(form->Handle())) {
    std::printf("the window did not show\n");
    return 1;
  }
  Idle();

  std::vector<double> build;
  // Round 0 only warms up and is not recorded. Closing the tab falls outside the measured time.
  for (int r = 0; r < rounds + 1; ++r) {
    const auto start = std::chrono::steady_clock::now();
    TView* view = form->AddTab(nullptr, -1, false);
    Idle();
    if (r > 0) build.push_back(MsSince(start));
    view->CloseTab();
    Idle();
  }

  auto* home = dynamic_cast<THomeView*>(form->ActiveView);
  if (!home) {
    std::printf("no home view\n");
    return 1;
  }
  const int nodes = home->SessionsTreeView->GetItems().Count();
  home->SessionsSearchEdit->SetFocus();
  Idle();
  QWidget* edit = home->SessionsSearchEdit->Handle();
  QWidget* tree = home->SessionsTreeView->Handle();
  std::vector<double> keys;
  // Even rounds type the digit and odd ones delete it, so the text never grows. The first pair is
  // not recorded: 9 rounds give 20 keystrokes and 18 times.
  for (int r = 0; r < 2 * rounds + 2; ++r) {
    const auto start = std::chrono::steady_clock::now();
    QTest::keyClick(edit, r % 2 == 0 ? Qt::Key_7 : Qt::Key_Backspace);
    // repaint() paints before it returns, where update() would only queue the painting, so the
    // time includes it.
    tree->repaint();
    if (r >= 2) keys.push_back(MsSince(start));
    Idle();
  }
  std::printf("home-build-5000-sessions: median %.1f ms (budget 200 ms), %d tree nodes\n", Median(build), nodes);
  std::printf("home-search-keystroke: median %.1f ms (budget 33 ms), worst %.1f ms\n", Median(keys),
              *std::max_element(keys.begin(), keys.end()));
  // Only the medians decide the exit code; the worst keystroke is just printed.
  const bool ok = Median(build) <= 200 && Median(keys) <= 33;
  DvForceQuit();
  Idle();
  // The registered pointer does not own the manager, so it is cleared before the manager is
  // destroyed.
  DvSetSessionManager(nullptr);
  manager.reset();
  delete ImageManager;
  ImageManager = nullptr;
  StateManager.reset();
  PrefsManager.reset();
  std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}
