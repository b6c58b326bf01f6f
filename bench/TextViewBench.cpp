// The text view over 1,000,000-line pairs, offscreen, the windowed program
// run whole ("duvessa-gui a b"). Generated pairs (fixed seed): one where 1%
// of the lines were changed, inserted or deleted, one with a single changed
// line. Frames are the paint events of the editors (an application event
// filter that finds the text editor a painted widget belongs to).
// - open: from the program's spawn to the first frame that painted both
//   panes and to the first frame of both panes after the comparison's status
//   is final, against GNU diff on the same pair from its spawn to its exit;
//   runs alternate (ours, diff, ...) after one untimed run of each, medians.
//   The ratio is our final frame to diff's time (target 1.0x); our verdict
//   (differences found or not) must be diff's.
// - steps (one run on the 1% pair, after the open): Next Difference Section
//   1,000 times, command to repainted frame (targets: median 8 ms, 99th
//   percentile 16 ms); a jump to the first and to the last section; a
//   keystroke typed at row 500,000 (a letter, then Backspace, alternately),
//   key to the repainted frame with the comparison redone (targets 8 ms and
//   16 ms); Page Down (99th percentile 16 ms).
//
// Options: --rounds=N (at least 5, default 7); --write=FOLDER writes the
// pairs only.
#include "BenchSupport.h"
#include "DvForms.h"
#include "DvGuiShell.h"
#include "DvJobs.h"
#include "LclWidgets.h"
#include "ViewText.h"
#include "ViewTextEditor.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int ViewBenchLines = 1000000;

std::int64_t ViewBenchNow()
{
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double ViewBenchMs(std::int64_t From) { return static_cast<double>(ViewBenchNow() - From) / 1e6; }

double ViewBenchMedian(std::vector<double> V)
{
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

double ViewBenchP99(std::vector<double> V)
{
  std::sort(V.begin(), V.end());
  const auto i = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(V.size())));
  return V[std::clamp<std::size_t>(i, 1, V.size()) - 1];
}

// The pairs, as the text comparison benchmark makes them.
void ViewBenchWrite(const std::string& Folder) { WriteComparePairs(Folder, ViewBenchLines); }

// --- The probe: the windowed program's main with the frame counter.

std::int64_t ViewBenchSpawnNs = 0;
bool ViewBenchSteps = false;

struct TViewBenchFrames {
  TTextView* View = nullptr;
  std::int64_t Paints[2]{};     // paints of the left and right main editor
  std::int64_t FinalPaints[2]{};  // of them, paints with the status final
  std::int64_t LastPaintNs[2]{};  // the clock at the last paint
  double FirstBoth = -1;        // ms since spawn
  double FinalBoth = -1;
  double StatusFinal = -1;      // when a 2 ms poll first saw the status final
  bool StepsQueued = false;
};
TViewBenchFrames ViewBenchFrames;

bool ViewBenchFinal(TTextView* View)
{
  TFileSession* session = View->GetSession();
  return session && session->JobStatus() != jcsRunning && session->JobStatus() != jcsNew &&
         session->GetCompareStatus2() != fcsUnknownMod;
}

void ViewBenchRunSteps();

class TViewBenchPaintFilter final : public QObject {
public:
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    if (Event->type() != QEvent::Paint) return false;
    TTextEditor* editor = nullptr;
    for (QObject* o = Watched; o && !editor; o = o->parent()) editor = dynamic_cast<TTextEditor*>(LclFindControl(o));
    if (!editor || !editor->IsInput()) return false;
    TTextView* view = editor->View();
    TViewBenchFrames& f = ViewBenchFrames;
    if (!f.View) f.View = view;
    if (view != f.View) return false;
    int side = -1;
    if (editor == view->GetEditor(fsLeft, 0)) side = 0;
    if (editor == view->GetEditor(fsRight, 0)) side = 1;
    if (side < 0) return false;
    ++f.Paints[side];
    f.LastPaintNs[side] = ViewBenchNow();
    if (ViewBenchFinal(view)) ++f.FinalPaints[side];
    if (f.FirstBoth < 0 && f.Paints[0] && f.Paints[1]) f.FirstBoth = ViewBenchMs(ViewBenchSpawnNs);
    if (f.FinalBoth < 0 && f.FinalPaints[0] && f.FinalPaints[1]) {
      f.FinalBoth = ViewBenchMs(ViewBenchSpawnNs);
      if (!f.StepsQueued) {
        f.StepsQueued = true;
        QTimer::singleShot(0, [] { ViewBenchRunSteps(); });
      }
    }
    return false;
  }
};

void ViewBenchInstallFilter()
{
  QApplication::instance()->installEventFilter(new TViewBenchPaintFilter);
  auto* poll = new QTimer(QApplication::instance());
  QObject::connect(poll, &QTimer::timeout, poll, [poll] {
    TViewBenchFrames& f = ViewBenchFrames;
    if (f.View && ViewBenchFinal(f.View)) {
      f.StatusFinal = ViewBenchMs(ViewBenchSpawnNs);
      poll->stop();
    }
  });
  poll->start(2);
}

// Runs events until Done answers true (at most 20 s); answers whether it did.
bool ViewBenchUntil(const std::function<bool()>& Done)
{
  const std::int64_t start = ViewBenchNow();
  while (!Done()) {
    if (ViewBenchMs(start) > 20000) return false;
    QApplication::processEvents(QEventLoop::AllEvents);
    if (DvApplication) DvApplication->AppIdle();
  }
  return true;
}

// One step: Command, then events until the main editor of Side painted
// (with the status final when Final). Answers the time in ms, or -1.
double ViewBenchStep(int Side, bool Final, const std::function<void()>& Command)
{
  TViewBenchFrames& f = ViewBenchFrames;
  const std::int64_t before = f.Paints[Side], finalBefore = f.FinalPaints[Side];
  const std::int64_t start = ViewBenchNow();
  Command();
  const bool ok = ViewBenchUntil([&] {
    return Final ? f.FinalPaints[Side] > finalBefore : f.Paints[Side] > before;
  });
  return ok ? ViewBenchMs(start) : -1;
}

bool ViewBenchAll(const std::vector<double>& V)
{
  return std::none_of(V.begin(), V.end(), [](double D) { return D < 0; });
}

void ViewBenchRunSteps()
{
  TViewBenchFrames& f = ViewBenchFrames;
  TTextView* view = f.View;
  TFileSession* session = view->GetSession();
  const bool differ = session->GetCompareStatus2() >= fcsInsigMod;
  std::printf("open first frame of both panes %.1f ms, final frame %.1f ms, verdict %s, sections %d, "
              "status seen final %.1f ms\n",
              f.FirstBoth, f.FinalBoth, differ ? "differ" : "same",
              view->TextSession().Text().GetMap().GetSectionCount(), f.StatusFinal < 0 ? f.FinalBoth : f.StatusFinal);
  if (!ViewBenchSteps) {
    std::fflush(stdout);
    std::_Exit(0);
  }
  int failed = 0;
  TTextEditor* left = view->GetEditor(fsLeft, 0);
  view->SetCur(fsLeft, false);
  QWidget* widget = left->Handle();
  left->CmdMoveToLine(0);
  ViewBenchUntil([] { return true; });

  std::vector<double> next;
  for (int i = 0; i < 1000; ++i) next.push_back(ViewBenchStep(0, false, [view] { view->DiffSectionNextExecute(nullptr); }));
  failed |= !ViewBenchAll(next);
  std::printf("next difference section, 1000 steps: median %.2f ms (target 8 ms), p99 %.2f ms (target 16 ms), "
              "worst %.2f ms, ends at line %d\n",
              ViewBenchMedian(next), ViewBenchP99(next), *std::max_element(next.begin(), next.end()),
              left->CurPos().Line);

  // The first and the last section, each from the other end.
  std::vector<double> first, last;
  for (int i = 0; i < 7; ++i) {
    left->CmdMoveToLine(left->LineCount() - 1);
    ViewBenchUntil([] { return true; });
    first.push_back(ViewBenchStep(0, false, [left] { left->CmdMoveToDiffSection(true, false, true); }));
    const int firstLine = left->CurPos().Line;
    last.push_back(ViewBenchStep(0, false, [left] {
      left->CmdMoveToLine(left->LineCount() - 1);
      left->CmdMoveToDiffSection(false, false, false);
    }));
    if (i == 0) std::printf("first section at line %d, last at line %d\n", firstLine, left->CurPos().Line);
  }
  failed |= !ViewBenchAll(first) || !ViewBenchAll(last);
  std::printf("to the first section: median %.2f ms, worst %.2f ms; from the first to the last: median %.2f ms, "
              "worst %.2f ms (7 rounds)\n",
              ViewBenchMedian(first), *std::max_element(first.begin(), first.end()), ViewBenchMedian(last),
              *std::max_element(last.begin(), last.end()));

  // Keystrokes at row 500,000: does the comparison run as a job after one?
  left->CmdMoveToLine(ViewBenchLines / 2);
  left->SetFocus();
  ViewBenchUntil([] { return true; });
  const std::u16string before = view->TextSession().Text().GetStrW(fsLeft, left->CurPos().Line);
  bool sawJob = false;
  const std::int64_t probe = ViewBenchNow();
  QTest::keyClick(widget, Qt::Key_Q);
  ViewBenchUntil([&] {
    sawJob |= session->JobStatus() == jcsRunning;
    return ViewBenchMs(probe) > 500;
  });
  const std::u16string after = view->TextSession().Text().GetStrW(fsLeft, left->CurPos().Line);
  std::printf("keystroke edits the row: %s; the comparison %s\n", after != before ? "yes" : "NO",
              sawJob ? "runs as a job after it" : "is redone within the key");
  failed |= after == before;
  ViewBenchStep(0, true, [widget] { QTest::keyClick(widget, Qt::Key_Backspace); });
  std::vector<double> keys, keyFirstPaint;
  std::vector<bool> keyEdited, keyEditedByFrame;
  std::vector<int> keyCol;  // the caret's column before the key
  for (int i = 0; i < 200; ++i) {
    bool running = false;
    const std::int64_t before2 = f.FinalPaints[0], paints = f.Paints[0];
    const std::int64_t start = ViewBenchNow();
    double firstPaint = -1;
    // Whether the key's edit was made within it and by the frame: the row one
    // character longer after a letter, shorter after a Backspace.
    const std::int32_t row = left->CurPos().Line;
    const auto length = [&] {
      return static_cast<std::int64_t>(view->TextSession().Text().GetStrW(fsLeft, row).size());
    };
    const std::int64_t edited = length() + (i % 2 == 0 ? 1 : -1);
    keyCol.push_back(left->CurPos().Col);
    QTest::keyClick(widget, i % 2 == 0 ? Qt::Key_Q : Qt::Key_Backspace);
    keyEdited.push_back(length() == edited);
    const bool ok = ViewBenchUntil([&] {
      running |= session->JobStatus() == jcsRunning;
      if (firstPaint < 0 && f.Paints[0] > paints) firstPaint = static_cast<double>(f.LastPaintNs[0] - start) / 1e6;
      return f.FinalPaints[0] > before2 && (running || !sawJob) && ViewBenchFinal(view);
    });
    keys.push_back(ok ? ViewBenchMs(start) : -1);
    keyFirstPaint.push_back(firstPaint);
    keyEditedByFrame.push_back(length() == edited);
  }
  failed |= !ViewBenchAll(keys);
  std::string slow;
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i] > 16) {
      char buf[192];
      std::snprintf(buf, sizeof buf,
                    " %zu (%s at column %d, %.1f ms, first paint after %.1f ms, edited within the key: %s, by the "
                    "frame: %s)",
                    i, i % 2 == 0 ? "letter" : "Backspace", keyCol[i], keys[i], keyFirstPaint[i],
                    keyEdited[i] ? "yes" : "no", keyEditedByFrame[i] ? "yes" : "no");
      slow += buf;
    }
  std::printf("keys over 16 ms:%s\n", slow.empty() ? " none" : slow.c_str());
  // A key that made no edit ends its wait at an unrelated frame (the caret's
  // blink): its time is not a keystroke's.
  std::vector<double> editedKeys;
  int dropped = 0;
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keyEditedByFrame[i]) editedKeys.push_back(keys[i]);
    else ++dropped;
  std::printf("keys that made no edit: %d of %zu%s\n", dropped, keys.size(), dropped ? " (a fault of the view)" : "");
  failed |= dropped > 0;
  if (!editedKeys.empty())
    std::printf("the %zu keys that edited: median %.2f ms (target 8 ms), p99 %.2f ms (target 16 ms), worst %.2f ms\n",
                editedKeys.size(), ViewBenchMedian(editedKeys), ViewBenchP99(editedKeys),
                *std::max_element(editedKeys.begin(), editedKeys.end()));
  std::printf("keystroke at row %d to the repainted frame, comparison redone, 200 keys: median %.2f ms (target 8 ms), "
              "p99 %.2f ms (target 16 ms), worst %.2f ms\n",
              ViewBenchLines / 2, ViewBenchMedian(keys), ViewBenchP99(keys), *std::max_element(keys.begin(), keys.end()));

  left->CmdMoveToLine(0);
  ViewBenchUntil([] { return true; });
  std::vector<double> pages;
  for (int i = 0; i < 500; ++i)
    pages.push_back(ViewBenchStep(0, false, [widget] { QTest::keyClick(widget, Qt::Key_PageDown); }));
  failed |= !ViewBenchAll(pages);
  std::printf("page down, 500 steps: median %.2f ms, p99 %.2f ms (target 16 ms), worst %.2f ms, ends at line %d\n",
              ViewBenchMedian(pages), ViewBenchP99(pages), *std::max_element(pages.begin(), pages.end()),
              left->CurPos().Line);
  std::printf(failed ? "steps failed\n" : "steps done\n");
  std::fflush(stdout);
  std::_Exit(failed);
}

// --- The driver.

// One probe run: its printed lines and exit status.
int ViewBenchProbe(const std::vector<std::string>& Env, const std::string& A, const std::string& B, bool Steps,
                   std::string& Printed)
{
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const std::int64_t start = ViewBenchNow();
  std::vector<std::string> args{"/proc/self/exe", Steps ? "--probe-steps" : "--probe", std::to_string(start), A, B};
  const pid_t pid = BenchSpawn(args, Env, fds[1]);
  close(fds[1]);
  Printed.clear();
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
    Printed.append(buf, static_cast<std::size_t>(n));
    if (Steps) std::fwrite(buf, 1, static_cast<std::size_t>(n), stdout);
  }
  close(fds[0]);
  return pid > 0 ? BenchWait(pid) : -1;
}

// diff's run, spawn to exit: its exit status (1 when the files differ).
int ViewBenchDiff(const std::string& A, const std::string& B, double& Ms)
{
  const std::int64_t start = ViewBenchNow();
  const pid_t pid = BenchSpawn({"diff", A, B}, {}, -1);
  const int status = pid > 0 ? BenchWait(pid) : -1;
  Ms = ViewBenchMs(start);
  return status;
}

std::vector<std::string> ViewBenchHome(const std::string& Folder)
{
  for (const char* dir : {"", "/home", "/config", "/data", "/cache", "/runtime"})
    if (::mkdir((Folder + dir).c_str(), 0700) != 0) throw std::runtime_error("cannot make " + Folder + dir);
  return {"HOME=" + Folder + "/home",          "XDG_CONFIG_HOME=" + Folder + "/config",
          "XDG_DATA_HOME=" + Folder + "/data", "XDG_CACHE_HOME=" + Folder + "/cache",
          "XDG_RUNTIME_DIR=" + Folder + "/runtime", "QT_QPA_PLATFORM=offscreen"};
}

int ViewBenchOpen(const std::string& Name, const std::vector<std::string>& Env, const std::string& A,
                  const std::string& B, int Rounds)
{
  std::vector<double> first, final, peer;
  std::string printed, verdict;
  for (int round = -1; round < Rounds; ++round) {
    const int status = ViewBenchProbe(Env, A, B, false, printed);
    double ms = 0;
    const int diffStatus = ViewBenchDiff(A, B, ms);
    if (status != 0 || printed.rfind("open first frame", 0) != 0) {
      std::printf("%s: our run failed (status %d): %s\n", Name.c_str(), status, printed.c_str());
      return 1;
    }
    if (diffStatus != 0 && diffStatus != 1) {
      std::printf("%s: diff failed (status %d)\n", Name.c_str(), diffStatus);
      return 1;
    }
    const bool ourDiffer = printed.find("verdict differ") != std::string::npos;
    if (ourDiffer != (diffStatus == 1)) {
      std::printf("%s: verdicts differ: ours %s, diff's status %d\n", Name.c_str(), printed.c_str(), diffStatus);
      return 1;
    }
    verdict = ourDiffer ? "differences found" : "no differences";
    if (round < 0) continue;
    const double a = std::stod(printed.substr(printed.find("panes ") + 6));
    const double b = std::stod(printed.substr(printed.find("final frame ") + 12));
    first.push_back(a);
    final.push_back(b);
    peer.push_back(ms);
    std::printf("  round %d: first frame %.1f ms, final frame %.1f ms; diff %.1f ms\n", round + 1, a, b, ms);
  }
  std::printf("%s: ours median %.1f ms (first frame of both panes %.1f ms), diff median %.1f ms, ratio %.2fx "
              "(target 1.0x, %d rounds), verdicts agree (%s)\n",
              Name.c_str(), ViewBenchMedian(final), ViewBenchMedian(first), ViewBenchMedian(peer),
              ViewBenchMedian(final) / ViewBenchMedian(peer), Rounds, verdict.c_str());
  return 0;
}

double ViewBenchLoad()
{
  double load = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1;
    std::fclose(f);
  }
  return load;
}

int ViewBenchDrive(int Rounds)
{
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/text_view_bench.XXXXXX";
  if (!mkdtemp(folder.data())) throw std::runtime_error("cannot make the benchmark's folder");
  ViewBenchWrite(folder);
  const std::vector<std::string> env = ViewBenchHome(folder + "/probe");
  std::printf("load before %.2f\n", ViewBenchLoad());
  int failed = 0;
  failed |= ViewBenchOpen("open-1pct-changed", env, folder + "/left.txt", folder + "/right.txt", Rounds);
  failed |= ViewBenchOpen("open-one-changed", env, folder + "/left.txt", folder + "/one.txt", Rounds);
  std::string printed;
  if (ViewBenchProbe(env, folder + "/left.txt", folder + "/right.txt", true, printed) != 0) {
    std::printf("the steps failed\n");
    failed = 1;
  }
  std::printf("load after %.2f\n", ViewBenchLoad());
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return failed;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc >= 3 && (std::string(argv[1]) == "--probe" || std::string(argv[1]) == "--probe-steps")) {
    ViewBenchSteps = std::string(argv[1]) == "--probe-steps";
    ViewBenchSpawnNs = std::stoll(argv[2]);
    alarm(ViewBenchSteps ? 600 : 120);  // a probe whose view never paints ends all the same
    std::vector<char*> args = {argv[0]};
    args.insert(args.end(), argv + 3, argv + argc);
    args.push_back(nullptr);
    return DvGuiMain(static_cast<int>(args.size()) - 1, args.data(), ViewBenchInstallFilter);
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // --write=FOLDER: only the pairs, into an existing folder (to profile a
  // probe by hand: text_view_bench --probe 0 FOLDER/left.txt FOLDER/right.txt).
  if (argc == 2 && std::string(argv[1]).starts_with("--write=")) {
    try {
      ViewBenchWrite(argv[1] + 8);
      return 0;
    } catch (const std::exception& e) {
      std::printf("%s\n", e.what());
      return 1;
    }
  }
  int rounds = 7;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).starts_with("--rounds=")) rounds = std::max(5, std::atoi(argv[i] + 9));
  try {
    return ViewBenchDrive(rounds);
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    return 1;
  }
}
