// Filling a tree: 10,000 top-level nodes with 9 children each (100,000
// nodes) are added to a shown tree view under BeginUpdate/EndUpdate, each
// top-level node expanded with its subtree once its children are in, until
// the widget shows them; the peer is a bare
// QTreeWidget of the same size doing the same (items added in one call,
// expandAll). Both run offscreen in the Fusion style, timed from the first
// node; both answer how many rows their widget holds and how many are
// expanded. No input files.
#include "BenchSupport.h"
#include "UiBenchSide.h"

#include "LclApplication.h"

#include "LclControls.h"
#include "UiTreeView.h"

#include <QCoreApplication>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int Parents = 10000;
constexpr int ChildrenEach = 9;
constexpr int ViewWidth = 400;
constexpr int ViewHeight = 800;

std::string NodeText(int Parent, int Child)
{
  return "node " + std::to_string(Parent) + (Child < 0 ? std::string() : "." + std::to_string(Child));
}

// The rows of a tree widget and how many of them are expanded.
std::string CountRows(QTreeWidget& Tree)
{
  int rows = 0;
  int expanded = 0;
  for (int i = 0; i < Tree.topLevelItemCount(); ++i) {
    QTreeWidgetItem* parent = Tree.topLevelItem(i);
    rows += 1 + parent->childCount();
    if (parent->isExpanded()) ++expanded;
  }
  return "rows " + std::to_string(rows) + ", expanded " + std::to_string(expanded);
}

std::string OurTree(TBenchTimer& Timer)
{
  TCustomControl window(nullptr);
  window.SetBounds(0, 0, ViewWidth, ViewHeight);
  auto* tree = new TUiTreeView(&window);
  tree->SetParent(&window);
  tree->SetBounds(0, 0, ViewWidth, ViewHeight);
  window.Show();
  if (!QTest::qWaitForWindowExposed(window.Handle())) throw std::runtime_error("the window did not show");
  QCoreApplication::processEvents();
  Timer.Start();
  TUiTreeNodes& items = tree->GetItems();
  items.BeginUpdate();
  for (int p = 0; p < Parents; ++p) {
    TUiTreeNode* parent = items.AddNode(nullptr, NodeText(p, -1), nullptr, naAdd);
    for (int c = 0; c < ChildrenEach; ++c) items.AddNode(parent, NodeText(p, c), nullptr, naAddChild);
    parent->Expand(true);
  }
  items.EndUpdate();
  QCoreApplication::processEvents();
  auto* widget = static_cast<QTreeWidget*>(tree->Handle());
  return CountRows(*widget);
}

std::string PeerTree(TBenchTimer& Timer)
{
  QTreeWidget tree;
  tree.setHeaderHidden(true);
  tree.setUniformRowHeights(true);
  tree.setGeometry(0, 0, ViewWidth, ViewHeight);
  tree.show();
  if (!QTest::qWaitForWindowExposed(&tree)) throw std::runtime_error("the tree did not show");
  QCoreApplication::processEvents();
  Timer.Start();
  QList<QTreeWidgetItem*> parents;
  parents.reserve(Parents);
  for (int p = 0; p < Parents; ++p) {
    auto* parent = new QTreeWidgetItem(QStringList(QString::fromStdString(NodeText(p, -1))));
    for (int c = 0; c < ChildrenEach; ++c)
      parent->addChild(new QTreeWidgetItem(QStringList(QString::fromStdString(NodeText(p, c)))));
    parents.append(parent);
  }
  tree.addTopLevelItems(parents);
  tree.expandAll();
  QCoreApplication::processEvents();
  return CountRows(tree);
}

}  // namespace

int main(int argc, char** argv)
{
  // A side's process gets the application (the driver needs none).
  const auto app = BenchGuiSideApp(argc, argv);
  return BenchMain(
      argc, argv, [](const std::string&) {},
      [](const std::string&) {
        TBenchCase c;
        c.Name = "fill-100000-and-expand";
        c.InProcess = true;
        c.Ours.Run = OurTree;
        c.Peer.Run = PeerTree;
        return std::vector<TBenchCase>{c};
      });
}
