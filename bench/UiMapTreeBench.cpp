// The map tree view over 1,000 folders of 100 files (101,000 rows expanded;
// two headers of four columns each; every 37th file missing on the right)
// in a 1600 x 1000 offscreen view, against a QTreeView with uniform row
// heights over a QAbstractItemModel of the same rows with eight columns, in
// the same font and the Fusion style. A step is the command plus the events
// it leaves pending (the repaint among them):
// - page-down: one page at a time from the top to the last row;
// - scroll-3: three rows down, 2,000 times;
// - expand-all from collapsed, collapse-all from expanded;
// - select-all, and sort by the name column descending (the tree re-sorts).
// Both answer the rows shown and where they ended; our side also prints its
// slowest 1% of steps (the 99th percentile), which must stay under 16 ms.
#include "BenchSupport.h"
#include "UiBenchSide.h"

#include "LclApplication.h"
#include "LclControls.h"
#include "UiMapTreeView.h"
#include "UiTestMapTree.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int Folders = 1000;
constexpr int FilesEach = 100;
constexpr int Rows = Folders * (FilesEach + 1);
constexpr int ViewWidth = 1600;
constexpr int ViewHeight = 1000;
constexpr int ScrollSteps = 2000;

// Element 0 of a folder's vector is the folder itself, with Size 0 and Right true; elements 1 to
// 100 are its files.
struct TRow {
  std::string Name;
  int Size = 0;
  bool Right = true;
};

// The same rows for both sides, from a fixed seed: folder names, then
// their files, each with a size.
std::vector<std::vector<TRow>> MakeRows()
{
  // The standard fixes the sequence mt19937 gives for a seed, so both sides get equal rows
  // although each calls MakeRows for itself. Adding or moving a draw below changes the rows that
  // follow.
  std::mt19937 random(20261229);
  std::vector<std::vector<TRow>> folders(Folders);
  for (int f = 0; f < Folders; ++f) {
    folders[f].resize(FilesEach + 1);
    folders[f][0].Name = "folder " + std::to_string(random() % 100000);
    for (int i = 1; i <= FilesEach; ++i) {
      TRow& row = folders[f][i];
      row.Name = "file " + std::to_string(random() % 1000000) + ".txt";
      row.Size = static_cast<int>(random() % 100000);
      // Files are numbered through all folders: the first one missing is file 37 of folder 0, and
      // in folder 1 it is file 11, since 100 + 11 = 3 * 37.
      row.Right = (f * FilesEach + i) % 37 != 0;
    }
  }
  return folders;
}

// --- Ours

class TBenchView : public TUiMapTreeView {
public:
  using TUiMapTreeView::TUiMapTreeView;
  std::string GetColTextEx(PVtNode ANode, int, int AHdr, int ACol, int) override
  {
    const TTestMapItem& item = TTestMapTree::Item(ANode);
    // These cases follow TPeerModel::data, so that both sides format the same kind of text per
    // cell. Change the two together, or the timings compare different work.
    switch (ACol) {
      case 0: return item.Text[HeaderSide(AHdr)];
      case 1: return TVtMapTree::IsLeaf(ANode) ? std::to_string(item.Key) + " KB" : std::string();
      case 2: return "2026-12-" + std::to_string(item.Key % 28 + 1);
      default: return TVtMapTree::IsLeaf(ANode) ? "Text" : "Folder";
    }
  }
};

// Window is declared after Tree and so is destroyed before it; the tree must outlive the view that
// was given a reference to it. View is a plain pointer that is not deleted here, as it gets Window
// for its owner.
struct TOurs {
  TOurs()
  {
    for (const std::vector<TRow>& folder : MakeRows()) {
      PVtNode parent = Tree.Add(Tree.Root(), true, folder[0].Name, folder[0].Name);
      // Starts at 1 because element 0 has just been added as the parent. A file missing on the
      // right is added with an empty right name, so the row still exists and the row count stays
      // that of the peer.
      for (std::size_t i = 1; i < folder.size(); ++i)
        Tree.Add(parent, false, folder[i].Name, folder[i].Right ? folder[i].Name : std::string(), folder[i].Size);
    }
    Tree.Expand(Tree.Root(), -1);
    Tree.ExpandAll(Tree.Root());
    Window.SetBounds(0, 0, ViewWidth, ViewHeight);
    View = new TBenchView(&Window, Tree);
    View->SetParent(&Window);
    View->SetBounds(0, 0, ViewWidth, ViewHeight);
    View->SetHeaderCount(2);
    // Puts side 1 under the second header; GetColTextEx asks HeaderSide for it to choose between
    // the two names of an item.
    View->SetHeaderSide(1, 1);
    View->ColBeginUpdate();
    for (int c = 0; c < 4; ++c) View->ColAdd();
    View->SetColIsVariable(0, true);
    View->ColAutoSize();
    View->ColEndUpdate();
    Window.Show();
    // The wait ends with false after a timeout. Throwing then keeps a window that never painted
    // from giving fast but meaningless times.
    if (!QTest::qWaitForWindowExposed(Window.Handle())) throw std::runtime_error("the window did not show");
    // Handles what showing the window left pending, which would otherwise be charged to the first
    // measured step.
    BenchSettle();
  }
  // The text must match TPeer::Where letter for letter, since BenchAgreeSteps compares the
  // strings. Ending at the last row is worded without a row number, because the two views may fit
  // different numbers of rows on a page.
  std::string Where() const
  {
    return "rows " + std::to_string(View->ItemCount()) +
           (View->TopRow() + View->VisibleRows() >= View->ItemCount() ? ", at the end" : ", top " + std::to_string(View->TopRow()));
  }

  TTestMapTree Tree;
  TCustomControl Window{nullptr};
  TBenchView* View = nullptr;
};

std::string OurPageDown(TBenchTimer& Timer)
{
  TOurs ours;
  std::vector<std::int64_t> steps;
  Timer.Start();
  // The number of steps follows from the page size and is not fixed. With 50 rows visible, a step
  // from top 0 goes to top 50, and the loop ends once the last row is in view.
  while (ours.View->TopRow() + ours.View->VisibleRows() < ours.View->ItemCount())
    steps.push_back(BenchStep([&] { ours.View->SetTopRow(ours.View->TopRow() + ours.View->VisibleRows()); }));
  return BenchWithSteps(ours.Where(), steps);
}

std::string OurScroll(TBenchTimer& Timer)
{
  TOurs ours;
  std::vector<std::int64_t> steps;
  Timer.Start();
  for (int i = 0; i < ScrollSteps; ++i) steps.push_back(BenchStep([&] { ours.View->SetTopRow(ours.View->TopRow() + 3); }));
  return BenchWithSteps("top " + std::to_string(ours.View->TopRow()), steps);
}

std::string OurExpandAll(TBenchTimer& Timer)
{
  TOurs ours;
  ours.Tree.CollapseAll(ours.Tree.Root());
  // Expanding the root after CollapseAll gives the state that the peer's collapseAll leaves:
  // folders shown, their files hidden.
  ours.Tree.Expand(ours.Tree.Root(), -1);
  // The repaint after collapsing is done here, so that the timed step holds the expansion alone.
  BenchSettle();
  Timer.Start();
  BenchStep([&] { ours.Tree.ExpandAll(ours.Tree.Root()); });
  return "rows " + std::to_string(ours.View->ItemCount());
}

std::string OurCollapseAll(TBenchTimer& Timer)
{
  TOurs ours;
  Timer.Start();
  // Both calls form one step, so the events are run once, after the tree has reached its final
  // state.
  BenchStep([&] {
    ours.Tree.CollapseAll(ours.Tree.Root());
    ours.Tree.Expand(ours.Tree.Root(), -1);
  });
  return "rows " + std::to_string(ours.View->ItemCount());
}

std::string OurSelectAll(TBenchTimer& Timer)
{
  TOurs ours;
  Timer.Start();
  BenchStep([&] { ours.Tree.SelectAll(TVtSides{0, 1}); });
  return "selected " + std::to_string(ours.Tree.SelCount());
}

std::string OurSort(TBenchTimer& Timer)
{
  TOurs ours;
  Timer.Start();
  BenchStep([&] { ours.Tree.SetSort(0, 0, true); });
  // Reads the top row after sorting. Its left name is compared with the peer's FirstName, which
  // shows that both sorted by the same key and direction.
  PVtNode first = ours.Tree.NextVisibleEx(nullptr, 1);
  return "rows " + std::to_string(ours.View->ItemCount()) + ", first " + TTestMapTree::Item(first).Text[0];
}

// --- The peer

class TPeerModel : public QAbstractItemModel {
public:
  explicit TPeerModel(std::vector<std::vector<TRow>> AFolders) : FFolders(std::move(AFolders)) {}

  // The internal id tells the level: 0 for a folder, the folder's row plus 1 for a file. File row
  // 4 of folder 7 gets id 8. Without the plus 1, the files of folder 0 would look like folders.
  QModelIndex index(int Row, int Column, const QModelIndex& Parent) const override
  {
    if (!Parent.isValid()) return createIndex(Row, Column, quintptr(0));
    return createIndex(Row, Column, quintptr(Parent.row() + 1));
  }
  QModelIndex parent(const QModelIndex& Index) const override
  {
    const quintptr folder = Index.internalId();
    // Undoes the id: 8 leads back to folder row 7. The parent is given in column 0, where Qt
    // expects the children of a row to hang.
    return folder == 0 ? QModelIndex() : createIndex(static_cast<int>(folder - 1), 0, quintptr(0));
  }
  int rowCount(const QModelIndex& Parent) const override
  {
    if (!Parent.isValid()) return static_cast<int>(FFolders.size());
    // Id 0 is a folder; a file has no children.
    return Parent.internalId() == 0 ? FilesEach : 0;
  }
  int columnCount(const QModelIndex&) const override { return 8; }
  QVariant data(const QModelIndex& Index, int Role) const override
  {
    if (Role != Qt::DisplayRole) return {};
    const quintptr folder = Index.internalId();
    // The plus 1 on the row skips the folder's own element: id 8 with row 4 reads FFolders[7][5].
    const TRow& row = folder == 0 ? FFolders[Index.row()][0] : FFolders[folder - 1][Index.row() + 1];
    // Columns 0 to 3 are the left side and 4 to 7 the right, and the remainder by 4 gives both the
    // same texts: column 6 is the right side's date.
    const bool right = Index.column() >= 4;
    if (right && !row.Right) return {};
    switch (Index.column() % 4) {
      case 0: return QString::fromStdString(row.Name);
      case 1: return folder == 0 ? QString() : QString::number(row.Size) + QStringLiteral(" KB");
      case 2: return QStringLiteral("2026-12-%1").arg(row.Size % 28 + 1);
      default: return folder == 0 ? QStringLiteral("Folder") : QStringLiteral("Text");
    }
  }
  void sort(int Column, Qt::SortOrder Order) override
  {
    if (Column != 0) return;
    // The view has to hear of the change before the rows move and again afterwards; layoutChanged
    // is what makes it lay out the new order.
    emit layoutAboutToBeChanged();
    // Descending swaps the operands and does not negate the result, so equal names are less in
    // neither direction, as std::sort requires. Names compare as text: "folder 9" comes after
    // "folder 10000".
    const auto less = [Order](const TRow& A, const TRow& B) {
      return Order == Qt::AscendingOrder ? A.Name < B.Name : B.Name < A.Name;
    };
    // Moves whole folder vectors by the name in element 0, so the files travel with their folder.
    std::sort(FFolders.begin(), FFolders.end(),
              [&less](const std::vector<TRow>& A, const std::vector<TRow>& B) { return less(A[0], B[0]); });
    // Element 0 stays out of the sort. In ascending order "file 5.txt" comes before "folder 7", so
    // a file would otherwise land in the folder's place.
    for (std::vector<TRow>& folder : FFolders) std::sort(folder.begin() + 1, folder.end(), less);
    emit layoutChanged();
  }
  const std::string& FirstName() const { return FFolders[0][0].Name; }

private:
  std::vector<std::vector<TRow>> FFolders;
};

// Model is declared before Tree, so the view is destroyed first and never outlives its model.
struct TPeer {
  TPeer() : Model(MakeRows())
  {
    // Lets the view take one row's height for all of them and not measure every row.
    Tree.setUniformRowHeights(true);
    Tree.setModel(&Model);
    Tree.setGeometry(0, 0, ViewWidth, ViewHeight);
    Tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Expanded one by one before the first layout: the view only notes them
    // (expandAll lays out at once, which takes minutes at this size).
    for (int f = 0; f < Folders; ++f) Tree.setExpanded(Model.index(f, 0, {}), true);
    Tree.show();
    if (!QTest::qWaitForWindowExposed(&Tree)) throw std::runtime_error("the tree did not show");
    BenchSettle();
  }
  QScrollBar& Bar() { return *Tree.verticalScrollBar(); }
  // Counted from the expanded state of the folders: 1000 * 101 = 101,000 rows when all are open,
  // 1,000 when all are closed.
  int Shown()
  {
    int rows = 0;
    for (int f = 0; f < Folders; ++f) rows += 1 + (Tree.isExpanded(Model.index(f, 0, {})) ? FilesEach : 0);
    return rows;
  }
  std::string Where()
  {
    return "rows " + std::to_string(Shown()) +
           (Bar().value() >= Bar().maximum() ? ", at the end" : ", top " + std::to_string(Bar().value()));
  }

  TPeerModel Model;
  QTreeView Tree;
};

std::string PeerPageDown(TBenchTimer& Timer)
{
  TPeer peer;
  std::vector<std::int64_t> steps;
  Timer.Start();
  // The bar cuts a value off at its maximum, so a short last page lands exactly on the end and the
  // loop stops.
  while (peer.Bar().value() < peer.Bar().maximum())
    steps.push_back(BenchStep([&] { peer.Bar().setValue(peer.Bar().value() + peer.Bar().pageStep()); }));
  return BenchPeerSteps(peer.Where(), steps);
}

std::string PeerScroll(TBenchTimer& Timer)
{
  TPeer peer;
  std::vector<std::int64_t> steps;
  Timer.Start();
  // In the view's default per-item scroll mode a bar value is a row, so adding 3 moves three rows
  // as in OurScroll; 2,000 steps from the top reach 6000.
  for (int i = 0; i < ScrollSteps; ++i) steps.push_back(BenchStep([&] { peer.Bar().setValue(peer.Bar().value() + 3); }));
  return BenchPeerSteps("top " + std::to_string(peer.Bar().value()), steps);
}

std::string PeerExpandAll(TBenchTimer& Timer)
{
  TPeer peer;
  peer.Tree.collapseAll();
  BenchSettle();
  Timer.Start();
  BenchStep([&] { peer.Tree.expandAll(); });
  return "rows " + std::to_string(peer.Shown());
}

std::string PeerCollapseAll(TBenchTimer& Timer)
{
  TPeer peer;
  Timer.Start();
  BenchStep([&] { peer.Tree.collapseAll(); });
  return "rows " + std::to_string(peer.Shown());
}

std::string PeerSelectAll(TBenchTimer& Timer)
{
  TPeer peer;
  Timer.Start();
  BenchStep([&] { peer.Tree.selectAll(); });
  // Every row counts once, as a row selected on both sides does in the tree.
  int rows = 0;
  // A range covers rows under a single parent, so the heights of the folder range and of the file
  // ranges have to be added up. Looking at column 0 alone keeps a row from counting again for its
  // other columns.
  for (const QItemSelectionRange& range : peer.Tree.selectionModel()->selection())
    if (range.left() == 0) rows += range.height();
  return "selected " + std::to_string(rows);
}

std::string PeerSort(TBenchTimer& Timer)
{
  TPeer peer;
  Timer.Start();
  BenchStep([&] { peer.Tree.sortByColumn(0, Qt::DescendingOrder); });
  return "rows " + std::to_string(peer.Shown()) + ", first " + peer.Model.FirstName();
}

}  // namespace

int main(int argc, char** argv)
{
  // Held until main returns, because the widgets of both sides need a living application. Without
  // a "--side=" argument it is null.
  const auto app = BenchGuiSideApp(argc, argv);
  return BenchMain(
      argc, argv, [](const std::string&) {},
      [](const std::string&) {
        const auto make = [](const char* AName, auto AOurs, auto APeer, bool ASteps) {
          TBenchCase c;
          c.Name = AName;
          c.InProcess = true;
          c.Ours.Run = AOurs;
          c.Peer.Run = APeer;
          // Only results built by BenchWithSteps carry the "; p99" suffix; for the others
          // BenchAgreeSteps would answer "no step times".
          if (ASteps) c.Agree = BenchAgreeSteps;
          return c;
        };
        return std::vector<TBenchCase>{
            make("page-down-101000", OurPageDown, PeerPageDown, true),
            make("scroll-3-rows-2000", OurScroll, PeerScroll, true),
            make("expand-all-100000", OurExpandAll, PeerExpandAll, false),
            make("collapse-all-100000", OurCollapseAll, PeerCollapseAll, false),
            make("select-all-101000", OurSelectAll, PeerSelectAll, false),
            make("sort-by-name", OurSort, PeerSort, false),
        };
      });
}
