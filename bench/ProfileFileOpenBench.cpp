// The profile file-open dialog opening on a local folder of 100,000 files,
// offscreen: from the request until every entry is listed (sorted, folders
// first) and the window is painted, against GNU ls listing the folder long
// in its default order, by name (ls -l DIR: this ls has no --sort=name).
// Both answer the number of files; budget 3x.
//
// Options: --rounds=N (at least 5, default 7).
#include "BenchSupport.h"
#include "DlgProfileFile.h"
#include "DvForms.h"
#include "LclApplication.h"
#include "UiListBox.h"
#include "UiUtils.h"

#include <QApplication>
#include <QStyleFactory>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int Files = 100000;

// Loop passes until Done (two minutes at most).
bool LoopUntil(const std::function<bool()>& Done)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!Done() && std::chrono::steady_clock::now() < end) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    DvApplication->AppIdle();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return Done();
}

std::string Ours(TBenchTimer& Timer, const std::string& Folder)
{
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "profile_file_open_bench";
  char* argv[] = {name, nullptr};
  // Left to the process's end, like the window: the timer stops when this
  // side returns, and tearing down the list is no part of opening it.
  new TLclQApplication(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  Application->Initialize();
  UiInitialize();
  DvApplication->Install();
  auto* window = new TDvForm(nullptr);
  window->SetBounds(100, 100, 420, 520);
  window->Show();
  QApplication::processEvents();

  Timer.Start();
  auto* dialog = new TProfileFileOpenDialog(window);
  dialog->SetFileName(Folder + "/file 1.txt");
  dialog->ShowModalAsync(TVtModalResultProc([](TModalResult) {}));
  int rows = 0;
  LoopUntil([&] {
    rows = dialog->ListView->GetItems().Count();
    return rows > 0 && !dialog->Busy();
  });
  dialog->Widget()->repaint();
  return std::to_string(rows);
}

std::string Peer(TBenchTimer& Timer, const std::string& Folder)
{
  Timer.Start();
  std::string out;
  RunPeer({"ls", "-l", Folder}, &out);
  // Without the "total" line.
  return std::to_string(std::count(out.begin(), out.end(), '\n') - 1);
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(
      argc, argv,
      [](const std::string& Folder) {
        const std::string tree = Folder + "/tree";
        std::filesystem::create_directory(tree);
        for (int i = 0; i < Files; ++i) WriteWholeFile(tree + "/file " + std::to_string(i) + ".txt", "");
      },
      [](const std::string& Folder) {
        const std::string tree = Folder + "/tree";
        TBenchCase c;
        c.Name = "open on 100,000 files";
        c.InProcess = true;
        c.Ours.Run = [tree](TBenchTimer& Timer) { return Ours(Timer, tree); };
        c.Peer.Run = [tree](TBenchTimer& Timer) { return Peer(Timer, tree); };
        return std::vector<TBenchCase>{c};
      });
}
