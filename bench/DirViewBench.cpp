// The folder compare view over the two 100,000-file trees of the folder
// comparison benchmark (DirBenchTrees, fixed seed), offscreen, the windowed
// program run whole ("duvessa-gui A B"), trees in the page cache. Frames are
// the paint events of the folder tree (an application event filter that
// finds the tree a painted widget belongs to).
// - open, by size and time (the default rules) and by content (binary and
//   CRC-32, set as the folder comparison's defaults in the probe's own
//   settings before the window opens): from the program's spawn to the
//   first frame showing rows (target under 300 ms) and to the first frame
//   after the comparison is done, against the headless driver with the same
//   rules as a whole process from its spawn to its exit, and diff -rq A B
//   likewise; runs alternate (ours, driver, diff, ...) after one untimed run
//   of each, medians. The ratio is our final frame to the driver's time
//   (target at most 1.1x; by content also under 0.55x diff -rq's). The
//   counts of rows by status must be the driver's.
// - steps (one run, in the loaded view): select all with the status bar
//   updated, sort by size, a favourite display filter, swap: each from the
//   command to the next frame (target under 100 ms), 5 times each, medians.
//
// Options: --rounds=N (at least 5, default 7); --prepare=FOLDER writes the
// trees only; --steps=FOLDER runs only the steps over FOLDER's trees.
#include "BenchSupport.h"
#include "DirDriver.h"
#include "DirPeerLists.h"
#include "DirTreeView.h"
#include "DirTreeWork.h"
#include "DvGuiShell.h"
#include "DvJobs.h"
#include "LclWidgets.h"
#include "UiStatusBar.h"
#include "ViewDir.h"
#include "VtMainThread.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::int64_t DirViewBenchNow()
{
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double DirViewBenchMs(std::int64_t From) { return static_cast<double>(DirViewBenchNow() - From) / 1e6; }

double DirViewBenchMedian(std::vector<double> V)
{
  std::sort(V.begin(), V.end());
  return V.empty() ? -1 : V[V.size() / 2];
}

// The rows of a tree by status: "status=count" for every status counted.
std::string DirViewBenchCounts(TDirTree& Tree)
{
  std::string text;
  for (int s = 0; s < DirCompareStatusCount; ++s)
    if (const int n = Tree.GetStatusCounts(Tree.Root(), static_cast<TDirCompareStatus>(s)); n > 0)
      text += std::string(DirCompareStatusNames[s]) + "=" + std::to_string(n) + " ";
  return text;
}

// --- The probe: the windowed program's main with the frame counter.

std::int64_t DirViewBenchSpawnNs = 0;
bool DirViewBenchSteps = false;
// The rules of a run: "time" (the defaults), "binary" or "crc32".
std::string DirViewBenchMode = "time";

void DirViewBenchSetRules(TDirRules& Rules, const std::string& Mode)
{
  if (Mode != "time") DirSetPeerRules(Rules, Mode == "binary" ? TDirPeerMode::Binary : TDirPeerMode::CRC32);
}

struct TDirViewBenchFrames {
  TDirTreeView* Tree = nullptr;
  TDirView* View = nullptr;
  std::int64_t Paints = 0;
  double FirstRows = -1;  // ms since spawn
  double Final = -1;
  bool Done = false;
};
TDirViewBenchFrames DirViewBenchFrames;

bool DirViewBenchIdle(TDirView* View)
{
  TDirSession* s = View ? View->GetSession() : nullptr;
  if (!s || s->GetJobStatus() == jcsRunning || !s->Tree().Work().GetIsBkgndIdle()) return false;
  for (int i = 0; i < s->GetJobContextCount(); ++i)
    if (s->GetJobContexts(i)) return false;
  return true;
}

void DirViewBenchRunSteps();

class TDirViewBenchPaintFilter final : public QObject {
public:
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    if (Event->type() != QEvent::Paint) return false;
    TDirTreeView* tree = nullptr;
    for (QObject* o = Watched; o && !tree; o = o->parent()) tree = dynamic_cast<TDirTreeView*>(LclFindControl(o));
    if (!tree) return false;
    TDirViewBenchFrames& f = DirViewBenchFrames;
    if (!f.Tree) {
      f.Tree = tree;
      f.View = dynamic_cast<TDirView*>(tree->Owner());
    }
    if (tree != f.Tree || !f.View) return false;
    ++f.Paints;
    if (f.FirstRows < 0 && tree->ItemCount() > 0) f.FirstRows = DirViewBenchMs(DirViewBenchSpawnNs);
    if (f.Final < 0 && f.FirstRows >= 0 && DirViewBenchIdle(f.View)) {
      f.Final = DirViewBenchMs(DirViewBenchSpawnNs);
      QTimer::singleShot(0, [] { DirViewBenchRunSteps(); });
    }
    return false;
  }
};

void DirViewBenchInstallFilter()
{
  // The rules as the folder comparison's defaults once the stores are
  // loaded, queued before the request of the command line opens the window.
  if (DirViewBenchMode != "time")
    VtQueueOnMainThread([] {
      std::unique_ptr<TSession> defaults = TDirCompareSession::ClassRec.CreateSession();
      defaults->OpenDefault(false);
      DirViewBenchSetRules(static_cast<TDirSession&>(*defaults).GetRules(), DirViewBenchMode);
      defaults->SaveAsDefault();
    });
  QApplication::instance()->installEventFilter(new TDirViewBenchPaintFilter);
  // The comparison may end between frames: a poll repaints the tree then.
  auto* poll = new QTimer(QApplication::instance());
  QObject::connect(poll, &QTimer::timeout, poll, [poll] {
    TDirViewBenchFrames& f = DirViewBenchFrames;
    if (f.Final >= 0) poll->stop();
    else if (f.Tree && DirViewBenchIdle(f.View)) f.Tree->Invalidate();
  });
  poll->start(2);
}

bool DirViewBenchUntil(const std::function<bool()>& Done)
{
  const std::int64_t start = DirViewBenchNow();
  while (!Done()) {
    if (DirViewBenchMs(start) > 10000) return false;
    QApplication::processEvents(QEventLoop::AllEvents);
    if (DvApplication) DvApplication->AppIdle();
  }
  return true;
}

// Command, then events until the view is idle with Ready answering true and
// the tree painted after that (a repaint asked for when none was due); the
// time in ms, or -1.
double DirViewBenchStep(const std::function<void()>& Command, const std::function<bool()>& Ready = {})
{
  TDirViewBenchFrames& f = DirViewBenchFrames;
  const std::int64_t start = DirViewBenchNow();
  Command();
  std::int64_t readyAt = -1;
  const bool ok = DirViewBenchUntil([&] {
    if (readyAt < 0 && DirViewBenchIdle(f.View) && (!Ready || Ready())) {
      readyAt = f.Paints;
      f.Tree->Invalidate();
    }
    return readyAt >= 0 && f.Paints > readyAt;
  });
  return ok ? DirViewBenchMs(start) : -1;
}

void DirViewBenchRunSteps()
{
  TDirViewBenchFrames& f = DirViewBenchFrames;
  if (f.Done) return;
  f.Done = true;
  TDirView* view = f.View;
  TDirSession* session = view->GetSession();
  std::printf("first rows frame %.1f ms, final frame %.1f ms, counts %s\n", f.FirstRows, f.Final,
              DirViewBenchCounts(session->Tree()).c_str());
  if (!DirViewBenchSteps) {
    std::fflush(stdout);
    std::_Exit(0);
  }
  int failed = 0;
  const auto report = [&failed](const char* Name, const std::vector<double>& Times) {
    const bool ok = std::none_of(Times.begin(), Times.end(), [](double D) { return D < 0; });
    failed |= !ok;
    std::printf("%s: median %.1f ms, worst %.1f ms (target under 100 ms)%s\n", Name, DirViewBenchMedian(Times),
                *std::max_element(Times.begin(), Times.end()), ok ? "" : ", a step never painted");
  };
  std::vector<double> select, sort, fav, swap;
  const int size = f.Tree->ColIndexOf(colSize);
  for (int i = 0; i < 5; ++i) {
    // The summary and the status bar follow within the selection event.
    select.push_back(DirViewBenchStep([&] { f.Tree->CmdSelect(tskAll); }, [view] { return view->Selection.ItemCount > 0; }));
    DirViewBenchStep([&] { f.Tree->CmdSelect(tskClear); });
    sort.push_back(DirViewBenchStep([&] { f.Tree->CmdSortByCol(0, size, i % 2 == 0); }));
    fav.push_back(DirViewBenchStep([&] {
      view->DisplayFilterFav(i % 2 == 0 ? TDirCompareFavDisplayFilter::favDiff : TDirCompareFavDisplayFilter::favCompareAll);
    }));
    swap.push_back(DirViewBenchStep([&] { view->SwapExecute(nullptr); }));
  }
  report("select all with the status bar", select);
  report("sort by size", sort);
  report("favourite display filter", fav);
  report("swap", swap);
  std::printf(failed ? "steps failed\n" : "steps done\n");
  std::fflush(stdout);
  std::_Exit(failed);
}

// --- The headless driver: the same comparison with the same rules.

int DirViewBenchDriver(const std::string& Mode, const std::string& A, const std::string& B)
{
  TDirDriver driver;
  driver.SetSpecs(A, B);
  DirViewBenchSetRules(driver.Rules(), Mode);
  if (!driver.Run() || driver.JobStatus() != jcsSuccess) return 1;
  std::printf("counts %s\n", DirViewBenchCounts(driver.Tree()).c_str());
  return 0;
}

// --- The driver of the runs.

// A run of Args: its exit status, printed lines and time from spawn to exit.
int DirViewBenchRun(const std::vector<std::string>& Args, const std::vector<std::string>& Env, std::string& Printed,
                    double& Ms, bool Echo = false)
{
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const std::int64_t start = DirViewBenchNow();
  std::vector<std::string> args = Args;
  for (std::string& a : args)
    if (a == "@START") a = std::to_string(start);
  const pid_t pid = BenchSpawn(args, Env, fds[1]);
  close(fds[1]);
  Printed.clear();
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
    Printed.append(buf, static_cast<std::size_t>(n));
    if (Echo) std::fwrite(buf, 1, static_cast<std::size_t>(n), stdout);
  }
  close(fds[0]);
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  Ms = DirViewBenchMs(start);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> DirViewBenchHome(const std::string& Folder)
{
  for (const char* dir : {"", "/home", "/config", "/data", "/cache", "/runtime"})
    if (::mkdir((Folder + dir).c_str(), 0700) != 0) throw std::runtime_error("cannot make " + Folder + dir);
  return {"HOME=" + Folder + "/home",          "XDG_CONFIG_HOME=" + Folder + "/config",
          "XDG_DATA_HOME=" + Folder + "/data", "XDG_CACHE_HOME=" + Folder + "/cache",
          "XDG_RUNTIME_DIR=" + Folder + "/runtime", "QT_QPA_PLATFORM=offscreen"};
}

std::string DirViewBenchAfter(const std::string& Printed, const std::string& Key)
{
  const std::size_t at = Printed.find(Key);
  if (at == std::string::npos) return {};
  const std::size_t end = Printed.find('\n', at);
  return Printed.substr(at + Key.size(), end == std::string::npos ? std::string::npos : end - at - Key.size());
}

int DirViewBenchDrive(int Rounds)
{
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/dir_view_bench.XXXXXX";
  if (!mkdtemp(folder.data())) throw std::runtime_error("cannot make the benchmark's folder");
  const std::string a = folder + "/A", b = folder + "/B";
  DirGenerateTrees(a, b, DirBenchTrees());
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  int failed = 0;
  for (const std::string mode : {"time", "binary", "crc32"}) {
    // Settings of the mode's own: the defaults one mode stores stay its own.
    const std::vector<std::string> env = DirViewBenchHome(folder + "/probe-" + mode);
    std::vector<double> first, final, driver, diff;
    for (int round = -1; round < Rounds && !failed; ++round) {
      std::string ours, theirs, diffOut;
      double oursMs = 0, driverMs = 0, diffMs = 0;
      const int s1 = DirViewBenchRun({self, "--probe", "@START", mode, a, b}, env, ours, oursMs);
      const int s2 = DirViewBenchRun({self, "--driver", mode, a, b}, {}, theirs, driverMs);
      const int s3 = DirViewBenchRun({"diff", "-rq", a, b}, {}, diffOut, diffMs);
      if (s1 != 0 || ours.rfind("first rows frame", 0) != 0) {
        std::printf("%s: our run failed (status %d): %s\n", mode.c_str(), s1, ours.c_str());
        failed = 1;
        break;
      }
      if (s2 != 0 || s3 < 0 || s3 > 1) {
        std::printf("%s: a peer failed (driver %d, diff %d)\n", mode.c_str(), s2, s3);
        failed = 1;
        break;
      }
      if (DirViewBenchAfter(ours, "counts ") != DirViewBenchAfter(theirs, "counts ")) {
        std::printf("%s: the counts differ: ours %s, the driver's %s\n", mode.c_str(),
                    DirViewBenchAfter(ours, "counts ").c_str(), DirViewBenchAfter(theirs, "counts ").c_str());
        failed = 1;
        break;
      }
      if (round < 0) continue;
      const double f = std::stod(DirViewBenchAfter(ours, "first rows frame "));
      const double l = std::stod(DirViewBenchAfter(ours, "final frame "));
      first.push_back(f);
      final.push_back(l);
      driver.push_back(driverMs);
      diff.push_back(diffMs);
      std::printf("  %s round %d: first rows frame %.1f ms, final frame %.1f ms; driver %.1f ms; diff -rq %.1f ms\n",
                  mode.c_str(), round + 1, f, l, driverMs, diffMs);
    }
    if (failed) break;
    std::printf("open %s: first rows frame median %.1f ms (target under 300 ms); final frame median %.1f ms, driver "
                "median %.1f ms, ratio %.2fx (target at most 1.1x); diff -rq median %.1f ms, ratio %.2fx%s; "
                "counts agree (%d rounds)\n",
                mode.c_str(), DirViewBenchMedian(first), DirViewBenchMedian(final), DirViewBenchMedian(driver),
                DirViewBenchMedian(final) / DirViewBenchMedian(driver), DirViewBenchMedian(diff),
                DirViewBenchMedian(final) / DirViewBenchMedian(diff), mode == "time" ? "" : " (target under 0.55x)",
                Rounds);
  }
  if (!failed) {
    std::string printed;
    double ms = 0;
    if (DirViewBenchRun({self, "--probe-steps", "@START", "time", a, b}, DirViewBenchHome(folder + "/probe-steps"),
                        printed, ms, true) != 0)
      failed = 1;
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return failed;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc == 6 && (std::string(argv[1]) == "--probe" || std::string(argv[1]) == "--probe-steps")) {
    DirViewBenchSteps = std::string(argv[1]) == "--probe-steps";
    DirViewBenchSpawnNs = std::stoll(argv[2]);
    DirViewBenchMode = argv[3];
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    alarm(600);  // a probe whose view never paints ends all the same
    std::vector<char*> args = {argv[0], argv[4], argv[5], nullptr};
    return DvGuiMain(3, args.data(), DirViewBenchInstallFilter);
  }
  if (argc == 5 && std::string(argv[1]) == "--driver") return DirViewBenchDriver(argv[2], argv[3], argv[4]);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    if (argc == 2 && std::string(argv[1]).starts_with("--prepare=")) {
      const std::string folder = argv[1] + 10;
      DirGenerateTrees(folder + "/A", folder + "/B", DirBenchTrees());
      return 0;
    }
    if (argc == 2 && std::string(argv[1]).starts_with("--steps=")) {
      const std::string folder = argv[1] + 8;
      const std::string home = folder + "/probe-" + std::to_string(::getpid());
      std::string printed;
      double ms = 0;
      const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
      const int status = DirViewBenchRun({self, "--probe-steps", "@START", "time", folder + "/A", folder + "/B"},
                                         DirViewBenchHome(home), printed, ms, true);
      std::error_code ec;
      std::filesystem::remove_all(home, ec);
      return status;
    }
    int rounds = 7;
    for (int i = 1; i < argc; ++i)
      if (std::string(argv[i]).starts_with("--rounds=")) rounds = std::max(5, std::atoi(argv[i] + 9));
    return DirViewBenchDrive(rounds);
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    return 1;
  }
}
