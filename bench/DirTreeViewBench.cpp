// The folder tree control over the folder benchmark's two trees of 100,000
// files (DirBenchTrees, DirPeerLists.h), compared by content through the
// headless driver and shown in a 1600 x 1000 offscreen TDirTreeView with all
// ten columns on both sides, against a QTreeView with uniform row heights
// over a QAbstractItemModel of the same rows and 20 columns, whose data()
// formats sizes, dates, modes and owners with the same routines ours calls,
// in the same font and the Fusion style. A step is the command plus the events it
// leaves pending (UiBenchSide.h):
// - page-down: one page at a time from the top to the last row;
// - wheel: three rows down, 2,000 times;
// - expand-all from collapsed, collapse-all from expanded.
// The comparison and the window are made before the clock starts. Both
// answer the rows shown and where they ended; our 99th percentile of steps
// must stay under 16 ms.
#include "BenchSupport.h"
#include "UiBenchSide.h"

#include "DirColorImages.h"
#include "DirDriver.h"
#include "DirPeerLists.h"
#include "DirState.h"
#include "DirTree.h"
#include "DirTreeView.h"
#include "DvColors.h"
#include "DvDynImages.h"
#include "DvForms.h"
#include "DvImages.h"
#include "LclApplication.h"
#include "LclControls.h"
#include "VfsMain.h"
#include "VfsUnixAttrs.h"
#include "VtStrProcsConvert.h"
#include "VtTime.h"
#include "VtUtf8.h"

#include <QAbstractItemModel>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Both windows take this size, so a change here alters the painted area of the two sides alike.
constexpr int ViewWidth = 1600;
constexpr int ViewHeight = 1000;
// The case name "wheel-3-rows-2000" in main spells this count out, so change the two together.
constexpr int ScrollSteps = 2000;

// Only the trees are written. Both sides make their own comparison of them, so no peer list is
// stored as the other folder benchmarks do.
void DirTreeBenchPrepare(const std::string& Folder)
{
  DirGenerateTrees(Folder + "/A", Folder + "/B", DirBenchTrees());
}

// The folder colours and the images in them, as the windowed start-up makes
// them, with the settings below Folder.
struct TDirTreeBenchStores {
  // The order matters: the settings folder is set before the colours are loaded, and ColorsManager
  // exists before OnLoaded is bound to the object it holds.
  explicit TDirTreeBenchStores(const std::string& Folder)
  {
    DvApplication->Install();
    std::filesystem::create_directories(Folder + "/settings");
    DvSetSettingsDir(Folder + "/settings");
    ColorsManager = std::make_unique<TColorsManager>();
    ColorsManager->LoadGlobal();
    DvInstallDynImages();
    DirInstallColorImages();
    TDvImages::OnLoaded = VtMethod<&TColorsManager::ImageManagerLoaded>(ColorsManager.get());
    Images.reset(TDvImages::CreateAlias(nullptr, DvGetImageManager(false)));
    ImageManager = Images.get();
  }
  // Clears the two globals while what they refer to still exists: a destructor's body runs before
  // the members go, so ImageManager is null by the time Images frees its alias. ColorsManager
  // stays until the next construction replaces it.
  ~TDirTreeBenchStores()
  {
    ImageManager = nullptr;
    TDvImages::OnLoaded = {};
  }
  // Owns the alias; the global ImageManager only borrows it.
  std::unique_ptr<TDvImages> Images;
};

// The comparison of the two trees by content, every folder expanded.
struct TDirTreeBenchCompare {
  // Both sides build one of these, so the view and the peer's model start from the same rows. Run
  // is called a second time to finish the work that expanding the folders leaves; a failure of
  // either run throws, so no case is measured on a partial tree.
  explicit TDirTreeBenchCompare(const std::string& Folder)
  {
    Driver.SetSpecs(Folder + "/A", Folder + "/B");
    DirSetPeerRules(Driver.Rules(), TDirPeerMode::Binary);
    if (!Driver.Run()) throw std::runtime_error("the comparison did not end");
    Driver.Tree().ExpandAllVisible(Driver.Tree().Root());
    if (!Driver.Run()) throw std::runtime_error("the expansion did not end");
  }
  TDirDriver Driver;
};

// --- Ours

struct TOurs {
  explicit TOurs(const std::string& Folder) : Stores(Folder), Compare(Folder)
  {
    Window.SetBounds(0, 0, ViewWidth, ViewHeight);
    View = new TDirTreeView(&Window, Compare.Driver.Tree());
    View->SetParent(&Window);
    View->SetBounds(0, 0, ViewWidth, ViewHeight);
    View->UpdateCols();
    // Every column is switched on, whichever are shown by default, to match the 20 columns of
    // TPeerModel.
    View->ColBeginUpdate();
    for (int c = 0; c < View->ColCount(); ++c) View->CmdColShow(c, true);
    View->ColEndUpdate();
    Window.Show();
    // Qt paints a window only once it is exposed; without this wait the first steps could be timed
    // with no painting in them.
    if (!QTest::qWaitForWindowExposed(Window.Handle())) throw std::runtime_error("the window did not show");
    // Works off the events left by showing the window, so they do not count in the caller's first
    // step.
    BenchSettle();
  }
  TDirTree& Tree() { return Compare.Driver.Tree(); }
  // The end is reported without a row number, since the two sides need not stop at the same top
  // row. With 100 rows and 40 visible, top 60 gives "rows 100, at the end" and top 59 gives "rows
  // 100, top 59".
  std::string Where() const
  {
    return "rows " + std::to_string(View->ItemCount()) +
           (View->TopRow() + View->VisibleRows() >= View->ItemCount() ? ", at the end"
                                                                       : ", top " + std::to_string(View->TopRow()));
  }

  // Members are built in this order and destroyed in reverse: the window and its view go first,
  // then the tree the view shows, then the images. Keep Stores and Compare above Window.
  TDirTreeBenchStores Stores;
  TDirTreeBenchCompare Compare;
  TCustomControl Window{nullptr};
  TDirTreeView* View = nullptr;  // owned by Window
};

// Stops as soon as the last row is in view. With 100 rows and 40 visible, tops 0 and 40 each lead
// to a step, and after the second the end is reached.
std::string OurPageDown(TBenchTimer& Timer, const std::string& Folder)
{
  TOurs ours(Folder);
  std::vector<std::int64_t> steps;
  Timer.Start();
  while (ours.View->TopRow() + ours.View->VisibleRows() < ours.View->ItemCount())
    steps.push_back(BenchStep([&] { ours.View->SetTopRow(ours.View->TopRow() + ours.View->VisibleRows()); }));
  return BenchWithSteps(ours.Where(), steps);
}

// Sets the top row directly; no wheel event is sent. The 2,000 steps of 3 rows ask for row 6,000
// in the end, and the answer names the top row actually reached.
std::string OurWheel(TBenchTimer& Timer, const std::string& Folder)
{
  TOurs ours(Folder);
  std::vector<std::int64_t> steps;
  Timer.Start();
  for (int i = 0; i < ScrollSteps; ++i)
    steps.push_back(BenchStep([&] { ours.View->SetTopRow(ours.View->TopRow() + 3); }));
  return BenchWithSteps("top " + std::to_string(ours.View->TopRow()), steps);
}

// TOurs starts with every folder expanded, so the tree is first collapsed and settled before the
// clock starts. The step's own time is dropped; only the row count is answered.
std::string OurExpandAll(TBenchTimer& Timer, const std::string& Folder)
{
  TOurs ours(Folder);
  ours.Tree().CollapseAll(ours.Tree().Root());
  BenchSettle();
  Timer.Start();
  BenchStep([&] { ours.Tree().ExpandAllVisible(ours.Tree().Root()); });
  return "rows " + std::to_string(ours.View->ItemCount());
}

// Needs no preparation, as TOurs already leaves every folder expanded.
std::string OurCollapseAll(TBenchTimer& Timer, const std::string& Folder)
{
  TOurs ours(Folder);
  Timer.Start();
  BenchStep([&] { ours.Tree().CollapseAll(ours.Tree().Root()); });
  return "rows " + std::to_string(ours.View->ItemCount());
}

// --- The peer

// One row side as the model keeps it: what the columns are formatted from.
struct TPeerSide {
  // False when the row has no entry on this side; data() then leaves all ten of its columns empty.
  bool Exists = false;
  bool File = false;
  std::string Name, Path, Revision;
  // A negative size is shown as "--".
  std::int64_t Size = -1;
  TDateTime Modified = 0;
  std::uint16_t Mode = 0;
  std::uint32_t Owner = 0, Group = 0;
};

// Links are indexes into the node vector, not pointers, because the vector moves its nodes as it
// grows.
struct TPeerNode {
  int Parent = -1;  // -1: a top row
  // The position in the parent's Children, or among the top rows; parent() needs it to make an
  // index without searching.
  int RowInParent = 0;
  std::vector<int> Children;
  // Indexed by TDirSide when filled and by column / 10 when read.
  TPeerSide Sides[2];
};

// The shown rows of the compared tree, every folder expanded, with their
// parents.
std::vector<TPeerNode> CollectRows(TDirTree& Tree, std::vector<int>& Tops)
{
  // Walks the rows from top to bottom and keeps the chain of open ancestors on a stack. For rows
  // A, A/x, B: A becomes node 0 with parent -1, x finds A on the stack and gets parent 0, and B
  // pops A and is a top row again. A parent thus always has a smaller index than its children,
  // which TPeer::Shown relies on.
  std::vector<TPeerNode> nodes;
  std::vector<std::pair<PVtNode, int>> stack;  // ancestors and their node indexes
  for (PVtNode row = Tree.NextVisibleEx(nullptr, 1); row; row = Tree.NextVisibleEx(row, 1)) {
    while (!stack.empty() && !TVtMapTree::IsAncestor(stack.back().first, row)) stack.pop_back();
    TPeerNode node;
    node.Parent = stack.empty() ? -1 : stack.back().second;
    std::vector<int>& siblings = node.Parent < 0 ? Tops : nodes[static_cast<std::size_t>(node.Parent)].Children;
    node.RowInParent = static_cast<int>(siblings.size());
    for (const TDirSide side : {dsLeft, dsRight}) {
      IVfsEntry* entry = Tree.GetEntry(row, side);
      if (!entry) continue;
      TPeerSide& s = node.Sides[side];
      s.Exists = true;
      s.File = entry->IsFile();
      s.Name = entry->Name();
      s.Path = Tree.GetPath(row, side);
      s.Revision = entry->VcsVersion();
      s.Size = entry->Size();
      s.Modified = entry->LastModified();
      s.Mode = entry->UnixMode();
      s.Owner = entry->UnixOwner();
      s.Group = entry->UnixGroup();
    }
    const int index = static_cast<int>(nodes.size());
    // Must come before the push_back into nodes: siblings may refer to a Children vector inside
    // nodes, and growing nodes would leave that reference dangling.
    siblings.push_back(index);
    nodes.push_back(std::move(node));
    if (!TVtMapTree::IsLeaf(row)) stack.emplace_back(row, index);
  }
  return nodes;
}

// A read-only copy of the rows, taken once. Each index carries its node's number as internal id,
// which stays right because the nodes never change after construction.
class TPeerModel : public QAbstractItemModel {
public:
  explicit TPeerModel(TDirTree& Tree) : FNodes(CollectRows(Tree, FTops)) {}

  QModelIndex index(int Row, int Column, const QModelIndex& Parent) const override
  {
    const std::vector<int>& children = Parent.isValid() ? Node(Parent).Children : FTops;
    if (Row < 0 || Row >= static_cast<int>(children.size())) return {};
    return createIndex(Row, Column, quintptr(children[static_cast<std::size_t>(Row)]));
  }
  // The parent index is in column 0, the only column for which rowCount reports children.
  QModelIndex parent(const QModelIndex& Index) const override
  {
    const int parent = Node(Index).Parent;
    if (parent < 0) return {};
    return createIndex(FNodes[static_cast<std::size_t>(parent)].RowInParent, 0, quintptr(parent));
  }
  int rowCount(const QModelIndex& Parent) const override
  {
    if (Parent.isValid() && Parent.column() != 0) return 0;
    return static_cast<int>((Parent.isValid() ? Node(Parent).Children : FTops).size());
  }
  int columnCount(const QModelIndex&) const override { return 20; }
  // Column 13, for example, is side 1 and case 3, the revision. Roles other than the display text
  // get nothing, so the peer draws no icons or colours of its own from the model.
  QVariant data(const QModelIndex& Index, int Role) const override
  {
    if (Role != Qt::DisplayRole) return {};
    const TPeerSide& s = Node(Index).Sides[Index.column() / 10];
    if (!s.Exists) return {};
    std::string text;
    switch (Index.column() % 10) {
      case 0: text = DirTreeDisplayText(s.Name); break;
      case 1:
        // Only files have an extension, and a leading dot does not start one: "a.tar.gz" gives
        // "gz", ".profile" gives nothing.
        if (const std::size_t dot = s.Name.rfind('.'); s.File && dot != std::string::npos && dot > 0)
          text = DirTreeDisplayText(s.Name.substr(dot + 1));
        break;
      case 2: text = DirTreeDisplayText(s.Path); break;
      case 3: text = DirTreeDisplayText(s.Revision); break;
      case 4: text = s.Size < 0 ? std::string("--") : VtIntToFormattedStr(s.Size); break;
      case 5: break;  // CRC: read on demand, as ours
      case 6: text = VtDateToLocaleStr(s.Modified, dsMediumDate, tsMediumTime); break;
      case 7: text = UnixModeToStr(s.Mode); break;
      case 8: text = DirTreeDisplayText(UnixOwnerToStr(s.Owner)); break;
      default: text = DirTreeDisplayText(UnixGroupToStr(s.Group)); break;
    }
    return QString::fromStdString(text);
  }
  int Rows() const { return static_cast<int>(FNodes.size()); }
  const std::vector<TPeerNode>& Nodes() const { return FNodes; }

private:
  const TPeerNode& Node(const QModelIndex& Index) const { return FNodes[static_cast<std::size_t>(Index.internalId())]; }
  // Must stay declared before FNodes: CollectRows fills it while FNodes is being initialised, so
  // it has to be constructed by then.
  std::vector<int> FTops;
  std::vector<TPeerNode> FNodes;
};

struct TPeer {
  explicit TPeer(const std::string& Folder) : Compare(Folder), Model(Compare.Driver.Tree())
  {
    Tree.setUniformRowHeights(true);
    Tree.setModel(&Model);
    Tree.setGeometry(0, 0, ViewWidth, ViewHeight);
    // Expanded one by one before the first layout: the view only notes them.
    ExpandEach();
    Tree.show();
    if (!QTest::qWaitForWindowExposed(&Tree)) throw std::runtime_error("the tree did not show");
    BenchSettle();
  }
  // Rows without children are skipped. Parents precede their children in Nodes(), so each folder
  // is expanded after the one that holds it.
  void ExpandEach()
  {
    for (std::size_t i = 0; i < Model.Nodes().size(); ++i)
      if (!Model.Nodes()[i].Children.empty()) Tree.setExpanded(IndexOf(static_cast<int>(i)), true);
  }
  // Climbs to the top row by recursion, then builds the indexes on the way back, one level for
  // each ancestor.
  QModelIndex IndexOf(int Node) const
  {
    const TPeerNode& node = Model.Nodes()[static_cast<std::size_t>(Node)];
    return Model.index(node.RowInParent, 0, node.Parent < 0 ? QModelIndex() : IndexOf(node.Parent));
  }
  // QTreeView scrolls by item here, so the bar's value is a row number and its page step a count
  // of rows.
  QScrollBar& Bar() { return *Tree.verticalScrollBar(); }
  // The rows shown: those whose ancestors are all expanded.
  int Shown()
  {
    // One pass is enough, because a parent's entry in open is settled before its children are
    // reached. The test of visible matters: a folder can still be marked expanded inside a
    // collapsed one, and its children must not count.
    int rows = 0;
    std::vector<bool> open(Model.Nodes().size());
    for (std::size_t i = 0; i < Model.Nodes().size(); ++i) {
      const TPeerNode& node = Model.Nodes()[i];
      const bool visible = node.Parent < 0 || open[static_cast<std::size_t>(node.Parent)];
      if (visible) ++rows;
      open[i] = visible && !node.Children.empty() && Tree.isExpanded(IndexOf(static_cast<int>(i)));
    }
    return rows;
  }
  // Keeps the wording of TOurs::Where, so that the answers of the two sides can be compared as
  // text.
  std::string Where()
  {
    return "rows " + std::to_string(Shown()) +
           (Bar().value() >= Bar().maximum() ? ", at the end" : ", top " + std::to_string(Bar().value()));
  }

  // The model is built from Compare's tree, and the view is destroyed before the model it shows;
  // keep this order.
  TDirTreeBenchCompare Compare;
  TPeerModel Model;
  QTreeView Tree;
};

// The bar clamps its value to the maximum, which ends the loop: with maximum 60 and page step 40
// it goes 0, 40, 60.
std::string PeerPageDown(TBenchTimer& Timer, const std::string& Folder)
{
  TPeer peer(Folder);
  std::vector<std::int64_t> steps;
  Timer.Start();
  while (peer.Bar().value() < peer.Bar().maximum())
    steps.push_back(BenchStep([&] { peer.Bar().setValue(peer.Bar().value() + peer.Bar().pageStep()); }));
  return BenchPeerSteps(peer.Where(), steps);
}

std::string PeerWheel(TBenchTimer& Timer, const std::string& Folder)
{
  TPeer peer(Folder);
  std::vector<std::int64_t> steps;
  Timer.Start();
  for (int i = 0; i < ScrollSteps; ++i) steps.push_back(BenchStep([&] { peer.Bar().setValue(peer.Bar().value() + 3); }));
  return BenchPeerSteps("top " + std::to_string(peer.Bar().value()), steps);
}

// The constructor expanded every folder, so they are collapsed and settled before the clock
// starts, as in OurExpandAll.
std::string PeerExpandAll(TBenchTimer& Timer, const std::string& Folder)
{
  TPeer peer(Folder);
  peer.Tree.collapseAll();
  BenchSettle();
  Timer.Start();
  BenchStep([&] { peer.Tree.expandAll(); });
  return "rows " + std::to_string(peer.Shown());
}

std::string PeerCollapseAll(TBenchTimer& Timer, const std::string& Folder)
{
  TPeer peer(Folder);
  Timer.Start();
  BenchStep([&] { peer.Tree.collapseAll(); });
  return "rows " + std::to_string(peer.Shown());
}

}  // namespace

int main(int argc, char** argv)
{
  // Qt needs the application object before any widget, so it is made before the cases run and
  // lives until BenchMain returns.
  const auto app = BenchGuiSideApp(argc, argv);
  return BenchMain(argc, argv, DirTreeBenchPrepare, [](const std::string& Folder) {
    // Takes Folder by reference, as it is only called within this lambda; the Run functions copy
    // it, because the cases are returned and outlive the call.
    const auto make = [&Folder](const char* AName, auto AOurs, auto APeer, bool ASteps) {
      TBenchCase c;
      c.Name = AName;
      c.InProcess = true;
      c.Ours.Run = [Folder, AOurs](TBenchTimer& Timer) { return AOurs(Timer, Folder); };
      c.Peer.Run = [Folder, APeer](TBenchTimer& Timer) { return APeer(Timer, Folder); };
      // Only the scrolling cases answer with step times; the other two answer a plain row count
      // and keep the default Agree.
      if (ASteps) c.Agree = BenchAgreeSteps;
      return c;
    };
    return std::vector<TBenchCase>{
        make("page-down", OurPageDown, PeerPageDown, true),
        make("wheel-3-rows-2000", OurWheel, PeerWheel, true),
        make("expand-all", OurExpandAll, PeerExpandAll, false),
        make("collapse-all", OurCollapseAll, PeerCollapseAll, false),
    };
  });
}
