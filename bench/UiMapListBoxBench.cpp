// The map list box over 1,000,000 generated items ("item N", every third in
// coloured runs) in an 800 x 1000 offscreen list, against a QListView over a
// QAbstractListModel of the same strings in the same font with uniform item
// sizes. A step is the command plus the events it leaves pending (the
// repaint among them):
// - page-down: the Page Down key, 500 times;
// - jumps: 200 scroll-bar positions from a fixed seed.
// Both answer where they ended; our side also prints its 99th percentile of
// steps, which must stay under 16 ms.
#include "BenchSupport.h"
#include "UiBenchSide.h"

#include "LclApplication.h"
#include "LclControls.h"
#include "UiMapListBox.h"

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QListView>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int Items = 1000000;
constexpr int ViewWidth = 800;
constexpr int ViewHeight = 1000;
constexpr int PageSteps = 500;
constexpr int Jumps = 200;
const char* const FontName = "DejaVu Sans";
constexpr int FontSize = 10;

std::string ItemText(int AItem) { return "item " + std::to_string(AItem) + " of the generated list"; }

std::vector<int> JumpTargets()
{
  std::mt19937 random(20261230);
  std::vector<int> t;
  for (int i = 0; i < Jumps; ++i) t.push_back(static_cast<int>(random() % (Items - 100)));
  return t;
}

std::string PagesAnswer(int ATop) { return ATop > 5000 ? "500 pages past item 5000" : "ended at " + std::to_string(ATop); }

// --- Ours

class TBenchList : public TUiMapListBox {
public:
  using TUiMapListBox::TUiMapListBox;
  std::string GetText(int AItem) override { return ItemText(AItem); }
  TUiDrawSegDynArray GetSegs(int AItem) override
  {
    if (AItem % 3 != 1) return {};
    return {TUiDrawSeg{clNone, clDefault, {}, "item "}, TUiDrawSeg{TColor(0xC0FFFF), clRed, {}, std::to_string(AItem)},
            TUiDrawSeg{clNone, clDefault, {}, " of the generated list"}};
  }
};

struct TOurs {
  TOurs()
  {
    Window.SetBounds(0, 0, ViewWidth, ViewHeight);
    List = new TBenchList(&Window);
    List->SetParent(&Window);
    List->SetBorderKind(bkNone);
    List->SetScrollBars(ssBoth);
    List->SetBounds(0, 0, ViewWidth, ViewHeight);
    List->Body().Font().SetName(FontName);
    List->Body().Font().SetSize(FontSize);
    List->ItemCountChanged(0, Items);
    Window.Show();
    if (!QTest::qWaitForWindowExposed(Window.Handle())) throw std::runtime_error("the window did not show");
    List->Body().SetFocus();
    BenchSettle();
  }
  QWidget* Body() const { return List->Body().Handle(); }

  TCustomControl Window{nullptr};
  TBenchList* List = nullptr;
};

std::string OurPageDown(TBenchTimer& Timer)
{
  TOurs ours;
  std::vector<std::int64_t> steps;
  Timer.Start();
  for (int i = 0; i < PageSteps; ++i) steps.push_back(BenchStep([&] { QTest::keyClick(ours.Body(), Qt::Key_PageDown); }));
  return BenchWithSteps("ours", PagesAnswer(ours.List->TopItem()), steps);
}

std::string OurJumps(TBenchTimer& Timer)
{
  TOurs ours;
  std::vector<std::int64_t> steps;
  const std::vector<int> targets = JumpTargets();
  Timer.Start();
  for (const int t : targets) steps.push_back(BenchStep([&] { ours.List->CmdVScroll(scTrack, t, true); }));
  return BenchWithSteps("ours", "top " + std::to_string(ours.List->TopItem()), steps);
}

// --- The peer

class TPeerModel : public QAbstractListModel {
public:
  int rowCount(const QModelIndex& AParent) const override { return AParent.isValid() ? 0 : Items; }
  QVariant data(const QModelIndex& AIndex, int ARole) const override
  {
    if (ARole != Qt::DisplayRole) return {};
    return QString::fromStdString(ItemText(AIndex.row()));
  }
};

struct TPeer {
  TPeer()
  {
    View.setModel(&Model);
    View.setUniformItemSizes(true);
    View.setSelectionMode(QAbstractItemView::ExtendedSelection);
    View.setFont(QFont(FontName, FontSize));
    View.resize(ViewWidth, ViewHeight);
    View.show();
    if (!QTest::qWaitForWindowExposed(&View)) throw std::runtime_error("the list did not show");
    View.setFocus();
    View.setCurrentIndex(Model.index(0, 0));
    BenchSettle();
  }
  int Top() const { return View.indexAt(QPoint(2, 2)).row(); }

  TPeerModel Model;
  QListView View;
};

std::string PeerPageDown(TBenchTimer& Timer)
{
  TPeer peer;
  std::vector<std::int64_t> steps;
  Timer.Start();
  for (int i = 0; i < PageSteps; ++i) steps.push_back(BenchStep([&] { QTest::keyClick(&peer.View, Qt::Key_PageDown); }));
  return BenchWithSteps("peer", PagesAnswer(peer.Top()), steps);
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

// Our 99th percentile must stay under 16 ms; the places need not match to
// the item (the page sizes differ by the item heights), only be reached.
std::string AgreeSteps(const std::string& AOurs, const std::string& APeer)
{
  const std::size_t at = AOurs.find("; p99 ");
  if (at == std::string::npos) return "no step times";
  if (std::stod(AOurs.substr(at + 6)) >= 16.0) return "our 99th percentile is 16 ms or more";
  if (AOurs.rfind("500 pages", 0) == 0 && APeer.rfind("500 pages", 0) != 0) return "the peer did not page";
  return {};
}

}  // namespace

int main(int argc, char** argv)
{
  const auto app = BenchGuiSideApp(argc, argv);
  return BenchMain(
      argc, argv, [](const std::string&) {},
      [](const std::string&) {
        const auto make = [](const char* AName, auto AOurs, auto APeer) {
          TBenchCase c;
          c.Name = AName;
          c.InProcess = true;
          c.Ours.Run = AOurs;
          c.Peer.Run = APeer;
          c.Agree = AgreeSteps;
          return c;
        };
        return std::vector<TBenchCase>{
            make("page-down-500", OurPageDown, PeerPageDown),
            make("jumps-200", OurJumps, PeerJumps),
        };
      });
}
