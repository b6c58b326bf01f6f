// The table editor over 1,000,000 rows x 20 columns (20,000,000 generated
// cells: texts naming their cell and right-aligned numbers from a fixed
// sequence, one frozen row) in a 1600 x 1000 offscreen grid, against a
// QTableView over a QAbstractTableModel of the same cells (numbers right
// aligned) in the same font, the same fixed row height and column widths,
// the Fusion style. A step is the command plus the events it leaves pending
// (the repaint among them):
// - page-down: the Page Down key, 500 times;
// - wheel: a wheel event of three rows down, 2,000 times;
// - jumps: 200 scroll-bar positions from a fixed seed;
// - scroll-right: one column right until the last columns show, 40 times
//   from the first column;
// - drag-select: a drag selection growing by 50 rows a tick to 10,001 rows
//   (the peer selects the same ranges through its selection model).
// Both answer where they ended; our side also prints its 99th percentile of
// steps, which must stay under 16 ms.
// - paste: 100,000 rows x 20 tab-separated cells (quoted cells among them)
//   from the clipboard into an editable grid as one undo group, against awk
//   splitting the same text at its tabs; both answer the number of cells;
// - copy: the same number of generated cells copied to the clipboard in the
//   clipboard format, against the same awk split.
#include "BenchSupport.h"
#include "UiBenchSide.h"

#include "LclApplication.h"
#include "LclControls.h"
#include "LclTimer.h"
#include "TestTableEditor.h"

#include "VtClipbrd.h"

#include <QAbstractTableModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int Rows = 1000000;
constexpr int Cols = 20;
constexpr int ColWidth = 110;
constexpr int ViewWidth = 1600;
constexpr int ViewHeight = 1000;
constexpr int PageSteps = 500;
constexpr int WheelSteps = 2000;
constexpr int Jumps = 200;
constexpr int RightRounds = 40;
constexpr int DragRows = 50;   // rows a drag tick moves
constexpr int DragTicks = 200;
const char* const FontName = "DejaVu Sans";
constexpr int FontSize = 10;

std::vector<int> JumpTargets()
{
  std::mt19937 random(20261230);
  std::vector<int> t;
  for (int i = 0; i < Jumps; ++i) t.push_back(static_cast<int>(random() % (Rows - 100)));
  return t;
}

void SetBenchFont(TFont& AFont)
{
  AFont.SetName(FontName);
  AFont.SetSize(FontSize);
}

std::string PagesAnswer(int ATop) { return ATop > 5000 ? "500 pages past row 5000" : "ended at " + std::to_string(ATop); }

// --- Ours

struct TOurs {
  TOurs()
  {
    Window.SetBounds(0, 0, ViewWidth, ViewHeight);
    Grid = new TTestTableEditor(&Window);
    Grid->SetParent(&Window);
    Grid->SetBorderKind(bkNone);
    Grid->SetScrollBars(ssBoth);
    Grid->SetBounds(0, 0, ViewWidth, ViewHeight);
    SetBenchFont(Grid->Font());
    SetBenchFont(Grid->Body().Font());
    Grid->SetShowItemNum(true);
    Grid->DefaultWidth = ColWidth;
    Grid->SetTable(Rows, Cols);
    Grid->SetFrozenItemCount(1);
    Window.Show();
    if (!QTest::qWaitForWindowExposed(Window.Handle())) throw std::runtime_error("the window did not show");
    BenchSettle();
    if (!Grid->Faults.empty()) throw std::runtime_error(Grid->Faults.front());
  }
  // The first scrolled row as the peer counts its top row.
  int Top() const { return Grid->TopItem() - Grid->FrozenItemCount(); }
  QWidget* Body() const { return Grid->Body().Handle(); }

  TCustomControl Window{nullptr};
  TTestTableEditor* Grid = nullptr;
};

std::string OurPageDown(TBenchTimer& Timer)
{
  TOurs ours;
  std::vector<std::int64_t> steps;
  Timer.Start();
  for (int i = 0; i < PageSteps; ++i) steps.push_back(BenchStep([&] { QTest::keyClick(ours.Body(), Qt::Key_PageDown); }));
  return BenchWithSteps("ours", PagesAnswer(ours.Top()), steps);
}

// A wheel event of ANotches notches down on AWidget.
void Wheel(QWidget* AWidget, int ANotches)
{
  const QPoint at(AWidget->width() / 2, AWidget->height() / 2);
  QWheelEvent event(at, AWidget->mapToGlobal(at), QPoint(), QPoint(0, -120 * ANotches), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(AWidget, &event);
}

std::string OurWheel(TBenchTimer& Timer)
{
  TOurs ours;
  std::vector<std::int64_t> steps;
  Timer.Start();
  // Our rows move one per notch; three notches are the peer's three rows.
  for (int i = 0; i < WheelSteps; ++i) steps.push_back(BenchStep([&] { Wheel(ours.Body(), 3); }));
  return BenchWithSteps("ours", "top " + std::to_string(ours.Top()), steps);
}

std::string OurJumps(TBenchTimer& Timer)
{
  TOurs ours;
  std::vector<std::int64_t> steps;
  const std::vector<int> targets = JumpTargets();
  Timer.Start();
  for (const int t : targets)
    steps.push_back(BenchStep([&] {
      ours.Grid->CmdVScroll(scTrack, t, true);
      ours.Grid->VScrollUpdate();
    }));
  return BenchWithSteps("ours", "top " + std::to_string(ours.Top()), steps);
}

std::string OurScrollRight(TBenchTimer& Timer)
{
  TOurs ours;
  std::vector<std::int64_t> steps;
  int moves = 0;
  Timer.Start();
  for (int round = 0; round < RightRounds; ++round) {
    ours.Grid->CmdHScrollTo(0, false);
    BenchSettle();
    for (int last = -1; ours.Grid->TopCol() != last;) {
      last = ours.Grid->TopCol();
      steps.push_back(BenchStep([&] { ours.Grid->CmdHScroll(scLineDown, 0, false); }));
      if (ours.Grid->TopCol() != last) ++moves;
    }
  }
  return BenchWithSteps("ours", "columns moved " + std::to_string(moves), steps);
}

std::string OurDrag(TBenchTimer& Timer)
{
  TOurs ours;
  TTestTableEditor& grid = *ours.Grid;
  const TRect cell = grid.GetCellRect(TVtInteger2Pos{1, 1});
  QTest::mousePress(ours.Body(), Qt::LeftButton, {}, QPoint(cell.Left + 5, cell.Top + 5));
  BenchSettle();
  // Far enough below the body that each tick moves DragRows rows.
  const int y = grid.Body().ClientHeight() + (DragRows - 1) * grid.ItemHeight();
  grid.BodyMouseMove(TShiftState{ssLeft}, cell.Left + 5, y);
  // The steps are the ticks themselves: the 40 ms timer must not add its own.
  for (int i = 0; i < grid.ComponentCount(); ++i)
    if (auto* timer = dynamic_cast<TTimer*>(grid.Components(i))) timer->SetEnabled(false);
  grid.ActiveTimerTimer(nullptr);  // the first tick leaves the page; later ones scroll
  std::vector<std::int64_t> steps;
  Timer.Start();
  for (int i = 1; i < DragTicks; ++i) steps.push_back(BenchStep([&] { grid.ActiveTimerTimer(nullptr); }));
  grid.BodyMouseUp(mbLeft, {}, cell.Left + 5, y);
  const TVtIntegerRangeDynArray ranges = grid.Sel().GetItemRanges();
  const int selected = ranges.empty() ? 0 : ranges.back().High - ranges.front().Low + 1;
  return BenchWithSteps("ours", "rows selected " + std::to_string(selected), steps);
}

// --- The peer

class TPeerModel : public QAbstractTableModel {
public:
  int rowCount(const QModelIndex& AParent) const override { return AParent.isValid() ? 0 : Rows; }
  int columnCount(const QModelIndex& AParent) const override { return AParent.isValid() ? 0 : Cols; }
  QVariant data(const QModelIndex& AIndex, int ARole) const override
  {
    if (ARole == Qt::DisplayRole)
      return QString::fromStdString(TTestTableEditor::GeneratedText(AIndex.row(), AIndex.column()));
    if (ARole == Qt::TextAlignmentRole)
      return QVariant::fromValue(Qt::AlignVCenter |
                                 (TTestTableEditor::NumberCol(AIndex.column()) ? Qt::AlignRight : Qt::AlignLeft));
    return {};
  }
};

struct TPeer {
  TPeer()
  {
    View.setModel(&Model);
    TFont font;
    SetBenchFont(font);
    View.setFont(font.QtFont());
    View.setGeometry(0, 0, ViewWidth, ViewHeight);
    View.setSelectionMode(QAbstractItemView::ExtendedSelection);
    View.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    View.setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    // The same fixed row height as ours: the text height plus 3.
    QHeaderView& rows = *View.verticalHeader();
    rows.setSectionResizeMode(QHeaderView::Fixed);
    rows.setMinimumSectionSize(1);
    rows.setDefaultSectionSize(QFontMetrics(font.QtFont()).height() + 3);
    View.horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    View.horizontalHeader()->setDefaultSectionSize(ColWidth);
    View.show();
    if (!QTest::qWaitForWindowExposed(&View)) throw std::runtime_error("the table did not show");
    View.setFocus();
    View.setCurrentIndex(Model.index(0, 0));
    BenchSettle();
  }
  int Top() const { return View.rowAt(0); }

  TPeerModel Model;
  QTableView View;
};

std::string PeerPageDown(TBenchTimer& Timer)
{
  TPeer peer;
  std::vector<std::int64_t> steps;
  Timer.Start();
  for (int i = 0; i < PageSteps; ++i) steps.push_back(BenchStep([&] { QTest::keyClick(&peer.View, Qt::Key_PageDown); }));
  return BenchWithSteps("peer", PagesAnswer(peer.Top()), steps);
}

std::string PeerWheel(TBenchTimer& Timer)
{
  TPeer peer;
  std::vector<std::int64_t> steps;
  Timer.Start();
  for (int i = 0; i < WheelSteps; ++i) steps.push_back(BenchStep([&] { Wheel(peer.View.viewport(), 1); }));
  return BenchWithSteps("peer", "top " + std::to_string(peer.Top()), steps);
}

std::string PeerJumps(TBenchTimer& Timer)
{
  TPeer peer;
  std::vector<std::int64_t> steps;
  const std::vector<int> targets = JumpTargets();
  Timer.Start();
  for (const int t : targets) steps.push_back(BenchStep([&] { peer.View.verticalScrollBar()->setValue(t); }));
  return BenchWithSteps("peer", "top " + std::to_string(peer.Top()), steps);
}

std::string PeerScrollRight(TBenchTimer& Timer)
{
  TPeer peer;
  QScrollBar& bar = *peer.View.horizontalScrollBar();
  std::vector<std::int64_t> steps;
  int moves = 0;
  Timer.Start();
  for (int round = 0; round < RightRounds; ++round) {
    bar.setValue(0);
    BenchSettle();
    for (int last = -1; bar.value() != last;) {
      last = bar.value();
      steps.push_back(BenchStep([&] { bar.triggerAction(QAbstractSlider::SliderSingleStepAdd); }));
      if (bar.value() != last) ++moves;
    }
  }
  return BenchWithSteps("peer", "columns moved " + std::to_string(moves), steps);
}

std::string PeerDrag(TBenchTimer& Timer)
{
  TPeer peer;
  QItemSelectionModel& selection = *peer.View.selectionModel();
  std::vector<std::int64_t> steps;
  int last = 1 + DragRows;
  selection.select(QItemSelection(peer.Model.index(1, 1), peer.Model.index(last, 1)),
                   QItemSelectionModel::ClearAndSelect);
  BenchSettle();
  Timer.Start();
  for (int i = 1; i < DragTicks; ++i)
    steps.push_back(BenchStep([&] {
      last += DragRows;
      const QModelIndex to = peer.Model.index(last, 1);
      selection.select(QItemSelection(peer.Model.index(1, 1), to), QItemSelectionModel::ClearAndSelect);
      selection.setCurrentIndex(to, QItemSelectionModel::NoUpdate);
      peer.View.scrollTo(to);
    }));
  return BenchWithSteps("peer", "rows selected " + std::to_string(last), steps);
}

// --- Paste

constexpr int PasteRows = 100000;
constexpr int PasteCols = 20;
const char* const PasteFile = "paste.tsv";

// Every seventh cell is quoted (holding a doubled quote), so that the
// parser's quote rule runs; none holds a tab or a line break, so awk counts
// the same cells.
void WritePasteFile(const std::string& AFolder)
{
  std::ofstream out(AFolder + "/" + PasteFile, std::ios::binary);
  for (int r = 0; r < PasteRows; ++r) {
    for (int c = 0; c < PasteCols; ++c) {
      if (c > 0) out << '\t';
      if ((r * PasteCols + c) % 7 == 0)
        out << "\"q \"\"" << r << "\"\"\"";
      else
        out << "r" << r << " c" << c;
    }
    out << '\n';
  }
}

// The owner of the paste: its cells in one flat array, each write an undo
// item on the edit stack.
class TPasteTable : public TTestTableEditor {
public:
  using TTestTableEditor::TTestTableEditor;

  void ModifyCell(const TVtInteger2Pos& C, const std::string& AText, bool& AFailed) override
  {
    if (C.Line < 0 || C.Line >= Rows || C.Col < 0 || C.Col >= Cols) {
      AFailed = true;
      return;
    }
    Stack.Add(std::make_unique<TItem>(Cells[static_cast<std::size_t>(C.Line) * PasteCols + C.Col], AText), true);
    ++Written;
  }

  std::vector<std::string> Cells = std::vector<std::string>(static_cast<std::size_t>(PasteRows) * PasteCols);
  std::int64_t Written = 0;

private:
  class TItem : public TVtEditItem {
  public:
    TItem(std::string& ACell, const std::string& AText) : FCell(ACell), FOther(AText) {}
    void Edit(TVtEditKind) override { FCell.swap(FOther); }

  private:
    std::string& FCell;
    std::string FOther;
  };
};

std::string OurPaste(const std::string& AFolder)
{
  std::ifstream in(AFolder + "/" + PasteFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  QGuiApplication::clipboard()->setText(QString::fromStdString(text.str()));
  TCustomControl window(nullptr);
  window.SetBounds(0, 0, 800, 600);
  auto* grid = new TPasteTable(&window);
  grid->SetParent(&window);
  grid->SetBounds(0, 0, 800, 600);
  grid->Editable = true;
  grid->SetTable(PasteRows, PasteCols);
  grid->CmdInsert(TUiTableEditor::ikPaste);
  if (!grid->Faults.empty()) throw std::runtime_error(grid->Faults.front());
  if (grid->Stack.GroupCount() != 1) throw std::runtime_error("not one undo group");
  if (grid->Cells[1] != "r0 c1" || grid->Cells[7] != "q \"0\"") throw std::runtime_error("cells written wrong");
  return std::to_string(grid->Written) + " cells";
}

std::string OurCopy(const std::string&)
{
  VtClipboardInitialize();
  TCustomControl window(nullptr);
  window.SetBounds(0, 0, 800, 600);
  auto* grid = new TTestTableEditor(&window);
  grid->SetParent(&window);
  grid->SetBounds(0, 0, 800, 600);
  grid->SetTable(PasteRows, PasteCols);
  grid->CmdSelect(TUiTableEditor::skAll);
  grid->CmdCopy();
  if (!grid->Faults.empty()) throw std::runtime_error(grid->Faults.front());
  const std::string text = QGuiApplication::clipboard()->text().toStdString();
  const auto separators = std::count(text.begin(), text.end(), '\t') + std::count(text.begin(), text.end(), '\n');
  return std::to_string(text.empty() ? 0 : separators + 1) + " cells";
}

// awk prints one field a line: the cells are its lines.
std::string PeerPasteResult(const std::string& APrinted)
{
  return std::to_string(std::count(APrinted.begin(), APrinted.end(), '\n')) + " cells";
}

// The results must be equal; our 99th percentile must stay under 16 ms.
std::string AgreeSteps(const std::string& AOurs, const std::string& APeer)
{
  if (AOurs.substr(0, AOurs.find("; p99")) != APeer) return "results differ";
  const std::size_t at = AOurs.find("; p99 ");
  if (at == std::string::npos) return "no step times";
  if (std::stod(AOurs.substr(at + 6)) >= 16.0) return "our 99th percentile is 16 ms or more";
  return {};
}

}  // namespace

int main(int argc, char** argv)
{
  const auto app = BenchGuiSideApp(argc, argv);
  return BenchMain(
      argc, argv, WritePasteFile,
      [](const std::string& AFolder) {
        const auto make = [](const char* AName, auto AOurs, auto APeer) {
          TBenchCase c;
          c.Name = AName;
          c.InProcess = true;
          c.Ours.Run = AOurs;
          c.Peer.Run = APeer;
          c.Agree = AgreeSteps;
          return c;
        };
        TBenchCase paste;
        paste.Name = "paste-100000x20";
        paste.Ours.Run = [AFolder](TBenchTimer&) { return OurPaste(AFolder); };
        paste.Peer.Command = {"awk", "-F\t", "{for(i=1;i<=NF;i++)print $i}", AFolder + "/" + PasteFile};
        paste.Peer.Result = PeerPasteResult;
        TBenchCase copy = paste;
        copy.Name = "copy-100000x20";
        copy.Ours.Run = [AFolder](TBenchTimer&) { return OurCopy(AFolder); };
        return std::vector<TBenchCase>{
            paste,
            copy,
            make("page-down-500", OurPageDown, PeerPageDown),
            make("wheel-2000", OurWheel, PeerWheel),
            make("jumps-200", OurJumps, PeerJumps),
            make("scroll-right", OurScrollRight, PeerScrollRight),
            make("drag-select-10000", OurDrag, PeerDrag),
        };
      });
}
