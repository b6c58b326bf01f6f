// The windowed program's start and hand-over, offscreen, whole processes:
// "duvessa a b" of two 1,000-line texts (fixed seed, differing) to the first
// painted main window, and a second instance's "duvessa c d" forwarded to a
// running holder, from its start to its end (it ends after the holder
// queued and acknowledged the request). No peer: the figures are absolute
// (targets 200 ms and 30 ms). The probe also prints the CPU time its
// process (all threads) had used by the first paint: a fairer figure than
// the time on a machine that other work shares.
//
// A process cannot tell its own first paint, so the first case runs this
// program with --probe: the windowed program's main (DvGuiMain) on the same
// request with an application event filter that prints the time from the
// driver's spawn (CLOCK_MONOTONIC, passed in argv) to the first paint of a
// top-level window, then ends. The driver alternates probe runs and forwarded
// requests after one untimed run of each; each instance has its own HOME and
// XDG folders, and the holder is ended before the driver returns.
//
// Options: --rounds=N (at least 5, default 7).
#include "BenchSupport.h"
#include "DvGuiShell.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifndef DV_DUVESSA_PROGRAM
#error "DV_DUVESSA_PROGRAM must name the program (build/duvessa)"
#endif
#ifndef DV_DUVESSA_GUI_PROGRAM
#error "DV_DUVESSA_GUI_PROGRAM must name the windowed program (build/duvessa-gui)"
#endif

extern char** environ;

namespace {

std::int64_t GuiBenchNow()
{
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t GuiBenchSpawnNs = 0;

// Ends the probe at the first paint of a main window with the time since spawn.
class TGuiBenchPaintFilter final : public QObject {
public:
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    if (Event->type() == QEvent::Paint) {
      // Main windows are forms on plain widgets: any paint within a
      // top-level window (not a hint or a menu) is the window's paint.
      auto* widget = qobject_cast<QWidget*>(Watched);
      QWidget* w = widget ? widget->window() : nullptr;
      if (w && w->windowType() == Qt::Window && w->isVisible()) {
        const double ms = static_cast<double>(GuiBenchNow() - GuiBenchSpawnNs) / 1e6;
        timespec cpu{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        const double cpuMs = static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;
        std::printf("first paint %.1f ms, window \"%s\", CPU %.1f ms\n", ms, w->windowTitle().toUtf8().constData(),
                    cpuMs);
        std::fflush(stdout);
        std::_Exit(0);
      }
    }
    return false;
  }
};

void GuiBenchInstallFilter() { QApplication::instance()->installEventFilter(new TGuiBenchPaintFilter); }

std::vector<std::string> GuiBenchHome(const std::string& Folder)
{
  for (const char* dir : {"", "/home", "/config", "/data", "/cache", "/runtime"})
    if (::mkdir((Folder + dir).c_str(), 0700) != 0) throw std::runtime_error("cannot make " + Folder + dir);
  return {"HOME=" + Folder + "/home",          "XDG_CONFIG_HOME=" + Folder + "/config",
          "XDG_DATA_HOME=" + Folder + "/data", "XDG_CACHE_HOME=" + Folder + "/cache",
          "XDG_RUNTIME_DIR=" + Folder + "/runtime", "QT_QPA_PLATFORM=offscreen"};
}

bool GuiBenchHasSocket(const std::string& Folder)
{
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(Folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_socket(ec)) return true;
  return false;
}

double GuiBenchMedian(std::vector<double> V)
{
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

// One probe run: spawn to exit, and the printed first-paint time.
bool GuiBenchProbe(const std::vector<std::string>& Env, const std::string& A, const std::string& B, double& Whole,
                   double& Paint, double& Cpu, std::string& Printed)
{
  int fds[2];
  if (pipe(fds) != 0) return false;
  const std::int64_t start = GuiBenchNow();
  const pid_t pid = BenchSpawn({"/proc/self/exe", "--probe", std::to_string(start), A, B}, Env, fds[1]);
  close(fds[1]);
  Printed.clear();
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) Printed.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  const int status = pid > 0 ? BenchWait(pid) : -1;
  Whole = static_cast<double>(GuiBenchNow() - start) / 1e6;
  // The window shown must be the comparison of the pair.
  if (status != 0 || Printed.rfind("first paint ", 0) != 0 || Printed.find("a.txt <--> b.txt") == std::string::npos ||
      Printed.find("Text Compare") == std::string::npos)
    return false;
  Paint = std::stod(Printed.substr(12));
  const std::size_t cpu = Printed.rfind(", CPU ");
  if (cpu == std::string::npos) return false;
  Cpu = std::stod(Printed.substr(cpu + 6));
  return true;
}

bool GuiBenchForward(const std::vector<std::string>& Env, const std::string& C, const std::string& D, double& Ms)
{
  const std::int64_t start = GuiBenchNow();
  const pid_t pid = BenchSpawn({DV_DUVESSA_PROGRAM, C, D}, Env, -1);
  const int status = pid > 0 ? BenchWait(pid) : -1;
  Ms = static_cast<double>(GuiBenchNow() - start) / 1e6;
  return status == 0;
}

void GuiBenchText(const std::string& FileName, unsigned Seed, unsigned ChangeEvery)
{
  std::mt19937 random(96);
  std::mt19937 changes(Seed);
  std::string text;
  for (int line = 0; line < 1000; ++line) {
    text += GeneratedCodeLine(random);
    if (ChangeEvery && line % ChangeEvery == 0) {
      text.pop_back();
      text += " changed " + std::to_string(changes() % 1000) + "\n";
    }
  }
  WriteWholeFile(FileName, text);
}

int GuiBenchDrive(int Rounds)
{
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/gui_start_bench.XXXXXX";
  if (!mkdtemp(folder.data())) throw std::runtime_error("cannot make the benchmark's folder");
  const std::string a = folder + "/a.txt", b = folder + "/b.txt", c = folder + "/c.txt", d = folder + "/d.txt";
  GuiBenchText(a, 1, 0);
  GuiBenchText(b, 2, 37);
  GuiBenchText(c, 3, 0);
  GuiBenchText(d, 4, 41);
  const std::vector<std::string> probeEnv = GuiBenchHome(folder + "/probe");
  const std::vector<std::string> holderEnv = GuiBenchHome(folder + "/holder");
  int failed = 0;
  const pid_t holder = BenchSpawn({DV_DUVESSA_GUI_PROGRAM}, holderEnv, -1);
  for (int i = 0; holder > 0 && i < 1000 && !GuiBenchHasSocket(folder + "/holder/runtime"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (holder <= 0 || !GuiBenchHasSocket(folder + "/holder/runtime")) {
    std::printf("the holder did not start listening\n");
    failed = 1;
  }
  std::vector<double> whole, paint, cpu, forward;
  std::string printed;
  for (int round = -1; !failed && round < Rounds; ++round) {
    double w = 0, p = 0, u = 0, f = 0;
    if (!GuiBenchProbe(probeEnv, a, b, w, p, u, printed)) {
      std::printf("probe run failed: %s\n", printed.c_str());
      failed = 1;
      break;
    }
    if (!GuiBenchForward(holderEnv, c, d, f)) {
      std::printf("forwarded request failed\n");
      failed = 1;
      break;
    }
    if (round < 0) continue;
    whole.push_back(w);
    paint.push_back(p);
    cpu.push_back(u);
    forward.push_back(f);
    std::printf("round %d: first paint %.1f ms (CPU %.1f ms, process %.1f ms), forwarded %.1f ms\n", round + 1, p, u, w,
                f);
  }
  if (holder > 0) {
    kill(holder, SIGTERM);
    for (int i = 0; i < 300 && waitpid(holder, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (kill(holder, 0) == 0) {
      kill(holder, SIGKILL);
      waitpid(holder, nullptr, 0);
    }
  }
  if (!failed) {
    std::printf("probe: %s", printed.c_str());
    std::printf("duvessa a b to first paint: median %.1f ms (CPU median %.1f ms, process to exit %.1f ms), target 200 ms "
                "(%d rounds)\n",
                GuiBenchMedian(paint), GuiBenchMedian(cpu), GuiBenchMedian(whole), Rounds);
    std::printf("duvessa c d forwarded to a holder, start to end: median %.1f ms, target 30 ms (%d rounds)\n",
                GuiBenchMedian(forward), Rounds);
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return failed;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc >= 3 && std::string(argv[1]) == "--probe") {
    GuiBenchSpawnNs = std::stoll(argv[2]);
    alarm(60);  // a probe whose window never paints ends all the same
    std::vector<char*> args = {argv[0]};
    args.insert(args.end(), argv + 3, argv + argc);
    args.push_back(nullptr);
    return DvGuiMain(static_cast<int>(args.size()) - 1, args.data(), GuiBenchInstallFilter);
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int rounds = 7;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).starts_with("--rounds=")) rounds = std::max(5, std::atoi(argv[i] + 9));
  try {
    return GuiBenchDrive(rounds);
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    return 1;
  }
}
