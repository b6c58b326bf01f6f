// The table view over a 1,000,000-row x 10-column CSV pair (fixed seed, 1 %
// of the rows changed on the right), offscreen at 1600 x 1000, the windowed
// program run whole ("duvessa-gui a b"), against a QTableView over a
// QAbstractTableModel that reads the same lines' cells (split at their
// commas when asked), in the grid's font, row height and column widths.
// A step is the command, then events until the grid (or the peer's
// viewport) painted again (at most 2 s):
// - page-down: the Page Down key, 500 times;
// - wheel: a wheel event of three rows down, 2,000 times;
// - jumps: 200 vertical scroll-bar positions from a fixed seed;
// - columns: the current cell one column right (the Right key) across all
//   columns, and back.
// The suites alternate (ours, the peer, ...) for five rounds after one
// untimed round of each; medians and 99th percentiles of all steps of a
// kind. Targets: our medians at most the peer's, our 99th percentiles under
// 16 ms. Both answer the top row the jumps ended on; they must agree.
// - hide-same: Show Differences on the loaded comparison, to the repainted
//   grid (target 200 ms), five times (Show All between, untimed).
// - open: from the program's spawn to the painted, complete comparison,
//   against "duvessa -qc a b" (the headless session to its verdict) from its
//   spawn to its exit; alternating, five rounds after one untimed round,
//   medians (target 1.1x).
//
// Options: --rounds=N (at least 5, default 5); --steps-only leaves out open.
#include "BenchSupport.h"
#include "DvForms.h"
#include "DvGuiShell.h"
#include "DvJobs.h"
#include "LclWidgets.h"
#include "TableSession.h"
#include "ViewTable.h"
#include "ViewTableEditor.h"
#include "VtScopeGuard.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QHeaderView>
#include <QObject>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef DV_DUVESSA_PROGRAM
#error "DV_DUVESSA_PROGRAM must name the program (build/duvessa)"
#endif

namespace {

// Runs as two kinds of process from one binary. The driver generates the CSV pair in a temporary
// folder, then starts this same program again with a probe argument and reads its output through a
// pipe. In a probe, DvGuiMain runs the real window while an application-wide event filter counts
// paints in TvFrames; the first paint that finds the comparison complete queues TvRun, which does
// the measuring and ends the process. Timing hangs on those counters: a step notes the count,
// issues its command and pumps events until the count grows. The driver judges the probe by its
// exit status and, for the open case, by the line it prints.
constexpr int TvRows = 1000000;
constexpr int TvCols = 10;

// The monotonic clock has one time base for all processes of the machine, so a value taken in the
// driver can be subtracted from one taken in a probe. It also doesn't jump when the wall clock is
// set.
std::int64_t TvNow()
{
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double TvMs(std::int64_t From) { return static_cast<double>(TvNow() - From) / 1e6; }

// Takes its values by copy, so sorting leaves the caller's step order alone. With an even count it
// answers the upper of the two middle values: of 4 sorted values, V[2]. No values give -1.
double TvMedian(std::vector<double> V)
{
  std::sort(V.begin(), V.end());
  return V.empty() ? -1 : V[V.size() / 2];
}

// Nearest rank, without interpolation. The 90 column steps of five rounds give ceil(89.1) = 90,
// thus index 89, the slowest step; 100 values give index 98. The clamp keeps the rank within 1 to
// the size.
double TvP99(std::vector<double> V)
{
  if (V.empty()) return -1;
  std::sort(V.begin(), V.end());
  const auto i = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(V.size())));
  return V[std::clamp<std::size_t>(i, 1, V.size()) - 1];
}

// Makes one line of ten fields from the generator and the id. The id and the text field (Id % 977)
// depend on Id alone, so a row drawn again for the same id keeps both and differs in the drawn
// fields. Days stop at 28 so that every month has them.
std::string TvRow(std::mt19937& Random, int Id)
{
  std::uniform_int_distribution<int> number(0, 1000000), month(1, 12), day(1, 28), name(0, 99999), kind(0, 3);
  static const char* const kinds[] = {"alpha", "beta", "gamma", "delta"};
  std::string row = std::to_string(Id) + "," + std::to_string(number(Random)) + "," +
                    std::to_string(number(Random) / 1000) + "." + std::to_string(number(Random) % 1000) + ",2024-";
  const int m = month(Random), d = day(Random);
  row += (m < 10 ? "0" : "") + std::to_string(m) + "-" + (d < 10 ? "0" : "") + std::to_string(d);
  row += ",name" + std::to_string(name(Random)) + "," + kinds[kind(Random)] + "," +
         std::to_string(number(Random) - 500000) + ",text " + std::to_string(Id % 977) + "," +
         std::to_string(number(Random) % 2) + "," + std::to_string(number(Random) % 100) + "\n";
  return row;
}

void TvWrite(const std::string& Folder)
{
  std::ofstream a(Folder + "/a.csv", std::ios::binary), b(Folder + "/b.csv", std::ios::binary);
  const std::string header = "id,n1,n2,date,name,kind,n3,text,flag,pct\n";
  a << header;
  b << header;
  // Two generators keep the sides apart: the left rows come from the first alone, so which rows
  // are changed has no influence on them. The second both picks the changed rows and draws their
  // replacements.
  std::mt19937 random(148), changes(841);
  // Ids run from 1 to 999,999; with the header line, each file has exactly TvRows lines, the count
  // that TvComplete and the row limits below rely on.
  for (int id = 1; id < TvRows; ++id) {
    const std::string row = TvRow(random, id);
    a << row;
    b << (changes() % 100 == 0 ? TvRow(changes, id) : row);
  }
  if (!a || !b) throw std::runtime_error("cannot write the pair");
}

// --- The probe: the windowed program's main with a paint counter.

bool TvSteps = false;
// The driver's clock reading from just before it spawned this probe, handed over on the command
// line; the open time counts from here and so includes process start.
std::int64_t TvSpawnNs = 0;
int TvRounds = 5;

struct TTvFrames {
  TTableView* View = nullptr;
  std::int64_t Paints = 0;      // the left main grid's body
  std::int64_t PeerPaints = 0;  // the peer's viewport
  QWidget* PeerViewport = nullptr;
  // Set once TvRun is queued, so that later paints of the complete view don't start a second run.
  bool Queued = false;
};
TTvFrames TvFrames;

void TvRun();

// True once the session's jobs have succeeded and its rows are all there. Rows paired by the
// comparison can number more than one file's lines, hence at least TvRows rather than exactly.
bool TvComplete(TTableView* View)
{
  TTableSession* session = View->GetSession();
  return session && session->GetAllJobStatus() == jcsSuccess && session->GetSheetCount() > 0 &&
         session->GetCount(0) >= TvRows;
}

// Sits on the application object and so sees the events of every widget. It answers false
// throughout: it counts paints and lets them go on to their widgets. The count grows just before
// the widget handles its paint.
class TTvPaintFilter final : public QObject {
public:
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    if (Event->type() != QEvent::Paint) return false;
    TTvFrames& f = TvFrames;
    // The peer's viewport is told by its address and dealt with first, before the search for one
    // of the program's own editors.
    if (f.PeerViewport && Watched == f.PeerViewport) {
      ++f.PeerPaints;
      return false;
    }
    // The paint may go to a widget inside the editor, so the walk climbs the parents until one
    // belongs to a TTableEditor. The first editor met ends the walk; a widget outside any editor
    // falls through uncounted.
    for (QObject* o = Watched; o; o = o->parent()) {
      TControl* control = LclFindControl(o);
      auto* editor = dynamic_cast<TTableEditor*>(control);
      if (!editor) continue;
      if (!f.View) f.View = &editor->View();
      if (editor->Side() == fsLeft && !editor->Details()) ++f.Paints;
      if (!f.Queued && TvComplete(f.View)) {
        f.Queued = true;
        // A zero timer fires from the event loop after this paint has been handled. Calling TvRun
        // directly would run its nested event processing, and end the process, from inside a paint
        // event.
        QTimer::singleShot(0, [] { TvRun(); });
      }
      return false;
    }
    return false;
  }
};

// Needs the application object to exist. The timer looks every millisecond until a visible
// top-level window at least 400 pixels wide turns up, gives it the benchmark's size and stops;
// narrower windows are passed over.
void TvInstallFilter()
{
  QApplication::instance()->installEventFilter(new TTvPaintFilter);
  auto* size = new QTimer(QApplication::instance());
  QObject::connect(size, &QTimer::timeout, size, [size] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->width() >= 400) {
        w->resize(1600, 1000);
        size->stop();
      }
  });
  size->start(1);
}

// Pumps events without sleeping, so no wait granularity gets into the measured times. Done is
// asked before the limit is checked: a condition met during one long batch of events still counts
// as met. With a Done that is never true, it serves as a plain wait that keeps the program's
// events and idle work going.
bool TvUntil(const std::function<bool()>& Done, double Limit)
{
  const std::int64_t start = TvNow();
  while (!Done()) {
    if (TvMs(start) > Limit) return false;
    QApplication::processEvents(QEventLoop::AllEvents);
    if (DvApplication) DvApplication->AppIdle();
  }
  return true;
}

// The command, then events until Count grew: ms, or -1 (2 s). Once a step
// never painted, the rest of the run is not timed (-1 at once).
bool TvStuck = false;
// Names the kind of step under way, for the message about a step that never painted; the suites
// set it before their steps.
const char* TvLabel = "";
double TvStep(const std::int64_t& Count, const std::function<void()>& Command)
{
  if (TvStuck) return -1;
  // Count is a reference into TvFrames that the paint filter raises meanwhile. It is read before
  // the command because a command may paint at once, before it returns; read afterwards, that
  // paint would be missed and the step would run into its limit.
  const std::int64_t before = Count;
  const std::int64_t start = TvNow();
  Command();
  if (TvUntil([&] { return Count > before; }, 2000)) return TvMs(start);
  TvStuck = true;
  std::printf("a step never painted: %s\n", TvLabel);
  return -1;
}

// The left file's lines, split when asked.
class TTvModel final : public QAbstractTableModel {
public:
  explicit TTvModel(const std::string& Path)
  {
    std::ifstream in(Path, std::ios::binary);
    for (std::string line; std::getline(in, line);) FLines.push_back(std::move(line));
  }
  int rowCount(const QModelIndex& Parent) const override { return Parent.isValid() ? 0 : static_cast<int>(FLines.size()); }
  int columnCount(const QModelIndex& Parent) const override { return Parent.isValid() ? 0 : TvCols; }
  QVariant data(const QModelIndex& Index, int Role) const override
  {
    if (Role == Qt::TextAlignmentRole) {
      const int c = Index.column();
      // The columns that hold numbers: id, n1, n2, n3, flag and pct. Row 0 is the header line,
      // which the model shows as an ordinary row, and stays left-aligned.
      const bool number = Index.row() > 0 && (c <= 2 || c == 6 || c >= 8);
      return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (Role != Qt::DisplayRole) return {};
    const std::string& line = FLines[static_cast<std::size_t>(Index.row())];
    // Steps over one comma per column, then cuts at the next comma or the line's end. Column 2 of
    // "7,12,3.4" moves from 0 to 2 to 5, finds no further comma and answers "3.4". A line with too
    // few fields answers an empty string.
    std::size_t from = 0;
    for (int c = 0; c < Index.column() && from != std::string::npos; ++c) {
      from = line.find(',', from);
      if (from != std::string::npos) ++from;
    }
    if (from == std::string::npos) return QString();
    const std::size_t to = line.find(',', from);
    return QString::fromUtf8(line.data() + from,
                             static_cast<qsizetype>((to == std::string::npos ? line.size() : to) - from));
  }

private:
  std::vector<std::string> FLines;
};

struct TTvSuite {
  std::vector<double> Pages, Wheel, Jumps, Cols;
  int Top = -1;
};

void TvPrint(const char* Name, const std::vector<double>& Ours, const std::vector<double>& Peer)
{
  // An unpainted step is recorded as -1 and takes part in the sort like a time, so the printed
  // line must say when the figures contain such steps.
  const bool painted = std::none_of(Ours.begin(), Ours.end(), [](double D) { return D < 0; });
  std::printf("%s, %zu steps: ours median %.3f ms p99 %.3f ms (target < 16 ms)%s; QTableView median %.3f ms p99 "
              "%.3f ms; median ratio %.2fx (target <= 1x)\n",
              Name, Ours.size(), TvMedian(Ours), TvP99(Ours), painted ? "" : ", a step never painted", TvMedian(Peer),
              TvP99(Peer), TvMedian(Ours) / TvMedian(Peer));
}

// Runs inside the windowed program, on its event loop. The open probe prints its time and ends
// here; the steps probe builds the peer beside the live view, runs both suites in turn, prints the
// figures and then times the hiding of same rows. It doesn't return: both paths leave through
// _Exit.
void TvRun()
{
  TTvFrames& f = TvFrames;
  TTableView* view = f.View;
  if (!TvSteps) {
    std::printf("open painted %.1f ms\n", TvMs(TvSpawnNs));
    // _Exit writes out no stdio buffers, and stdout is a pipe here, so without the flush the
    // driver would get no line. It also skips destructors, which keeps the teardown of a
    // million-row view out of the run.
    std::fflush(stdout);
    std::_Exit(0);
  }
  TTableEditor* left = view->ActivateEditor(fsLeft, false);
  QWidget* body = left->Body().Widget();
  // The peer in the grid's font, row height and column widths.
  TTvModel model(view->GetSession()->GetSpecs(fsLeft));
  QTableView peer;
  peer.setModel(&model);
  peer.setFont(left->Body().Font().QtFont());
  peer.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  peer.verticalHeader()->setDefaultSectionSize(left->ItemHeight());
  peer.verticalHeader()->setMinimumSectionSize(1);
  peer.horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  {
    left->Lock();
    const auto unlock = VtOnScopeExit([left] { left->Unlock(); });
    for (int c = 0; c < TvCols; ++c) peer.setColumnWidth(c, left->GetColWidth(c));
  }
  peer.setWordWrap(false);
  peer.resize(1600, 1000);
  peer.show();
  f.PeerViewport = peer.viewport();
  // The peer's first paint, with its layout of a million rows, is waited for here so that it
  // doesn't land in the first timed step.
  TvUntil([&] { return f.PeerPaints > 0; }, 5000);

  // Keys go to the active window's focused control.
  const auto activate = [](QWidget* Widget) {
    QWidget* window = Widget->window();
    window->raise();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    Widget->setFocus();
    // Never satisfied, so it just handles events for 30 ms and lets the activation and focus
    // change settle before keys are sent.
    TvUntil([] { return false; }, 30);
  };
  const auto ours = [&](TTvSuite& S) {
    activate(body);
    left->CmdVScrollTo(0, false);
    left->CmdHScrollTo(0, false);
    TvUntil([] { return false; }, 30);
    TvLabel = "ours, page down";
    for (int i = 0; i < 500; ++i)
      S.Pages.push_back(TvStep(f.Paints, [body] { QTest::keyClick(body, Qt::Key_PageDown); }));
    TvLabel = "ours, wheel";
    for (int i = 0; i < 2000; ++i)
      S.Wheel.push_back(TvStep(f.Paints, [body] {
        // An angle delta of 120 is one notch of a common wheel, and the minus sign turns it
        // downwards. sendEvent delivers the event before it returns, so it can live on the stack;
        // the paint it causes is what the step waits for.
        QWheelEvent wheel(QPointF(200, 200), body->mapToGlobal(QPointF(200, 200)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(body, &wheel);
      }));
    // Seeded anew in each round and with the same value as in the peer's suite, so both sides jump
    // to the same 200 rows in the same order.
    std::mt19937 seed(200);
    for (int i = 0; i < 200; ++i) {
      // Targets end 100 rows short of the last row, so that a page fits below each one and the
      // scroll position isn't cut back at the end of the table.
      const int top = static_cast<int>(seed() % static_cast<unsigned>(TvRows - 100));
      TvLabel = "ours, jumps";
      S.Jumps.push_back(TvStep(f.Paints, [left, top] { left->CmdVScrollTo(top, false); }));
    }
    // Read before the column steps, so it is the row the last jump led to.
    S.Top = left->TopItem();
    TvLabel = "ours, columns";
    // Nine steps right and nine back, 18 a round, end on the column they began on. Going further
    // would press against the edge, where a key need not cause a paint.
    for (int c = 1; c < TvCols; ++c) S.Cols.push_back(TvStep(f.Paints, [body] { QTest::keyClick(body, Qt::Key_Right); }));
    for (int c = TvCols - 2; c >= 0; --c)
      S.Cols.push_back(TvStep(f.Paints, [body] { QTest::keyClick(body, Qt::Key_Left); }));
  };
  const auto theirs = [&](TTvSuite& S) {
    QWidget* viewport = peer.viewport();
    peer.verticalScrollBar()->setValue(0);
    peer.horizontalScrollBar()->setValue(0);
    // The arrow and page keys move the peer's current cell, so each round puts it back to the
    // first cell as well as the scroll bars.
    peer.setCurrentIndex(model.index(0, 0));
    activate(&peer);
    TvUntil([] { return false; }, 30);
    TvLabel = "peer, page down";
    for (int i = 0; i < 500; ++i)
      S.Pages.push_back(TvStep(f.PeerPaints, [&peer] { QTest::keyClick(&peer, Qt::Key_PageDown); }));
    TvLabel = "peer, wheel";
    for (int i = 0; i < 2000; ++i)
      S.Wheel.push_back(TvStep(f.PeerPaints, [viewport] {
        QWheelEvent wheel(QPointF(200, 200), viewport->mapToGlobal(QPointF(200, 200)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
      }));
    std::mt19937 seed(200);
    for (int i = 0; i < 200; ++i) {
      const int top = static_cast<int>(seed() % static_cast<unsigned>(TvRows - 100));
      TvLabel = "peer, jumps";
      S.Jumps.push_back(TvStep(f.PeerPaints, [&peer, top] { peer.verticalScrollBar()->setValue(top); }));
    }
    S.Top = peer.rowAt(0);
    TvLabel = "peer, columns";
    for (int c = 1; c < TvCols; ++c)
      S.Cols.push_back(TvStep(f.PeerPaints, [&peer] { QTest::keyClick(&peer, Qt::Key_Right); }));
    for (int c = TvCols - 2; c >= 0; --c)
      S.Cols.push_back(TvStep(f.PeerPaints, [&peer] { QTest::keyClick(&peer, Qt::Key_Left); }));
  };
  // The warm-up suites are thrown away, but a step that got stuck in them still stops the timed
  // rounds through TvStuck.
  TTvSuite warmOurs, warmPeer, allOurs, allPeer;
  ours(warmOurs);
  theirs(warmPeer);
  std::printf("warm-up rounds done%s\n", TvStuck ? ", a step never painted" : "");
  for (int round = 0; round < TvRounds && !TvStuck; ++round) {
    TTvSuite a, b;
    ours(a);
    theirs(b);
    std::printf("  round %d: page down median ours %.3f ms, QTableView %.3f ms\n", round + 1, TvMedian(a.Pages),
                TvMedian(b.Pages));
    // Appends each side's steps to its totals, so medians and percentiles are taken over all
    // rounds at once: five rounds give 2,500 page, 10,000 wheel, 1,000 jump and 90 column steps.
    // Top is overwritten, leaving the last round's row.
    for (auto [from, to] : {std::pair{&a, &allOurs}, std::pair{&b, &allPeer}}) {
      to->Pages.insert(to->Pages.end(), from->Pages.begin(), from->Pages.end());
      to->Wheel.insert(to->Wheel.end(), from->Wheel.begin(), from->Wheel.end());
      to->Jumps.insert(to->Jumps.end(), from->Jumps.begin(), from->Jumps.end());
      to->Cols.insert(to->Cols.end(), from->Cols.begin(), from->Cols.end());
      to->Top = from->Top;
    }
  }
  TvPrint("page down", allOurs.Pages, allPeer.Pages);
  TvPrint("wheel", allOurs.Wheel, allPeer.Wheel);
  TvPrint("scroll-bar jumps", allOurs.Jumps, allPeer.Jumps);
  TvPrint("columns", allOurs.Cols, allPeer.Cols);
  // Both are on the last jump's row after the jumps (ours counts the names
  // row as row 0 as the model does).
  std::printf("last top row: ours %d, QTableView %d%s\n", allOurs.Top, allPeer.Top,
              allOurs.Top == allPeer.Top ? " (agree)" : " (DIFFER)");
  peer.hide();
  // Taken out of the filter while the peer still exists; from here on only the view's own paints
  // matter.
  f.PeerViewport = nullptr;

  // Hide same rows.
  std::vector<double> hide;
  TUiAction* diffs = view->FindAction("FavDiff");
  TUiAction* all = view->FindAction("FavCompareAll");
  for (int i = 0; i < 5 && diffs && all; ++i) {
    TTableSession* session = view->GetSession();
    const std::int64_t start = TvNow();
    // Both readings come before Execute, so work done and paints made within the call itself are
    // counted.
    const std::int64_t paints = f.Paints;
    diffs->Execute();
    // About 1 % of the rows differ, some 10,000, so fewer than 100,000 shows that the same rows
    // are gone. The paint alone wouldn't do: the grid may repaint before the rows have been
    // filtered.
    const bool done = TvUntil(
        [&] { return session->GetCount(0) < TvRows / 10 && f.Paints > paints; }, 5000);
    hide.push_back(done ? TvMs(start) : -1);
    all->Execute();
    // The next run must start from the full table, or its condition on the row count would hold
    // from the start.
    TvUntil([&] { return session->GetCount(0) >= TvRows; }, 10000);
  }
  std::printf("hide same rows, %zu runs: median %.1f ms, worst %.1f ms (target 200 ms), rows shown %d\n",
              hide.size(), TvMedian(hide), hide.empty() ? -1.0 : *std::max_element(hide.begin(), hide.end()),
              view->GetSession()->GetCount(0));
  std::fflush(stdout);
  // The status carries the check on the top rows to the driver, which reports any status but 0 as
  // a failure of the steps.
  std::_Exit(allOurs.Top == allPeer.Top ? 0 : 1);
}

// --- The driver.

int TvProbe(const std::vector<std::string>& Env, const std::string& A, const std::string& B, bool Steps,
            std::string& Printed)
{
  // Starts this program again as a probe and returns its status, or -1 when the pipe or the
  // process couldn't be made. The output is read to its end before the wait: a probe that filled
  // the pipe with nobody reading would block and never exit.
  int fds[2];
  if (pipe(fds) != 0) return -1;
  std::vector<std::string> args{"/proc/self/exe", Steps ? "--probe-steps" : "--probe", std::to_string(TvNow()),
                                std::to_string(TvRounds), A, B};
  const pid_t pid = BenchSpawn(args, Env, fds[1]);
  // The parent's copy of the write end must go, as read reports the end only when no process holds
  // one; otherwise the loop below would wait forever after the probe's exit.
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

std::vector<std::string> TvHome(const std::string& Folder)
{
  // The empty entry comes first and makes the folder itself, which mkdir needs before it can make
  // the others in it. An existing folder is an error, so this works once per folder.
  for (const char* dir : {"", "/home", "/config", "/data", "/cache", "/runtime"})
    if (::mkdir((Folder + dir).c_str(), 0700) != 0) throw std::runtime_error("cannot make " + Folder + dir);
  return {"HOME=" + Folder + "/home",          "XDG_CONFIG_HOME=" + Folder + "/config",
          "XDG_DATA_HOME=" + Folder + "/data", "XDG_CACHE_HOME=" + Folder + "/cache",
          "XDG_RUNTIME_DIR=" + Folder + "/runtime", "QT_QPA_PLATFORM=offscreen"};
}

// Each round runs the probe and then the headless session; round -1 runs both but records neither.
// Any exit status from 0 up is accepted from the headless session and printed, while the probe
// must exit with 0 and begin its output with the expected words.
int TvOpen(const std::vector<std::string>& Env, const std::string& A, const std::string& B)
{
  std::vector<double> ours, peer;
  std::string printed;
  for (int round = -1; round < TvRounds; ++round) {
    const int status = TvProbe(Env, A, B, false, printed);
    const std::int64_t start = TvNow();
    const pid_t pid = BenchSpawn({DV_DUVESSA_PROGRAM, "-qc", A, B}, Env, -1);
    const int qc = pid > 0 ? BenchWait(pid) : -1;
    const double qcMs = TvMs(start);
    if (status != 0 || printed.rfind("open painted", 0) != 0) {
      std::printf("open: our run failed (status %d): %s\n", status, printed.c_str());
      return 1;
    }
    if (qc < 0) {
      std::printf("open: duvessa -qc failed\n");
      return 1;
    }
    if (round < 0) continue;
    // Skips past "painted " (8 characters); stod stops at the blank before the unit, so "open
    // painted 1234.5 ms" gives 1234.5. The check on the output's start above makes sure the text
    // is there.
    const double shown = std::stod(printed.substr(printed.find("painted ") + 8));
    ours.push_back(shown);
    peer.push_back(qcMs);
    std::printf("  round %d: painted complete comparison %.1f ms; duvessa -qc %.1f ms (exit %d)\n", round + 1, shown,
                qcMs, qc);
  }
  std::printf("open 1m x 10: ours median %.1f ms, headless session median %.1f ms, ratio %.2fx (target 1.1x)\n",
              TvMedian(ours), TvMedian(peer), TvMedian(ours) / TvMedian(peer));
  return 0;
}

bool TvStepsOnly = false;

int TvDrive()
{
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/table_view_bench.XXXXXX";
  // mkdtemp writes the final name over the X's, so folder holds the real path from here on. The
  // guard is set up only after that succeeded, and uses the error-code form of remove_all so that
  // leaving the scope can't throw.
  if (!mkdtemp(folder.data())) throw std::runtime_error("cannot make the benchmark's folder");
  const auto remove = VtOnScopeExit([&folder] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  });
  TvWrite(folder);
  const std::vector<std::string> env = TvHome(folder + "/probe");
  int failed = TvStepsOnly ? 0 : TvOpen(env, folder + "/a.csv", folder + "/b.csv");
  std::string printed;
  const int status = TvProbe(env, folder + "/a.csv", folder + "/b.csv", true, printed);
  if (status != 0) {
    std::printf("the steps failed (status %d)\n", status);
    failed = 1;
  }
  return failed;
}

}  // namespace

int main(int argc, char** argv)
{
  // The probe's arguments are the mode, the spawn time, the rounds and then the two files. The
  // first three are cut out, so the windowed program sees its name and the files: of 6 arguments 3
  // are left, and the closing null isn't counted.
  if (argc >= 4 && (std::string(argv[1]) == "--probe" || std::string(argv[1]) == "--probe-steps")) {
    TvSteps = std::string(argv[1]) == "--probe-steps";
    TvSpawnNs = std::stoll(argv[2]);
    TvRounds = std::max(5, std::atoi(argv[3]));
    alarm(TvSteps ? 1800 : 300);  // a probe whose view never completes ends all the same
    std::vector<char*> args = {argv[0]};
    args.insert(args.end(), argv + 4, argv + argc);
    args.push_back(nullptr);
    return DvGuiMain(static_cast<int>(args.size()) - 1, args.data(), TvInstallFilter);
  }
  // Line buffering lets progress show up line by line when stdout is a pipe or file too, in step
  // with the probe's output that is passed on.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).starts_with("--rounds="))
      TvRounds = std::max(5, std::atoi(argv[i] + 9));
    else if (std::string(argv[i]) == "--steps-only")
      TvStepsOnly = true;
  try {
    return TvDrive();
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    return 1;
  }
}
