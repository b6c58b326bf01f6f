/*
 * Checks a tree of folders and leaves that also keeps a flat list of visible rows, where the root
 * has no row and every other visible node has one. TTestTree answers the tree's virtual questions
 * from a small record in each node, and TRecorder turns its events into text, so tests can compare
 * both the final state and the exact order of notifications. Fixed scenarios come first, for rows,
 * selection, sorting and structure. At the end TRandomTree applies random operations to one tree
 * and compares it with a simple model and with a full recomputation, after each step and inside
 * each row count event.
 */
#include "VtMapTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <numeric>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Stored in the data area of folders and leaves alike. New nodes are zeroed, so without further
// setting a node can be shown, can be expanded and exists on no side.
struct TTestData {
  int Key;
  bool Hidden;          // NodeCanShow answers false
  bool NoExpand;        // NodeCanExpand answers false
  // The bit number is the side's value: 1 is left only, 2 is right only, 3 is both.
  std::uint8_t Exists;  // one bit per side
};

// Turns the flags in each node's record into the answers the tree asks for, and counts the
// callbacks it makes. Flags are read only when the tree asks, so changing one moves no row until a
// refresh, an expansion or an insertion.
class TTestTree : public TVtMapTree {
public:
  TTestTree()
  {
    SetSizeOfData(sizeof(TTestData));
    SetSizeOfLeafData(sizeof(TTestData));
    // Changing the data size replaces the root and reports the old one as destroyed, so the count
    // starts again from zero once setup is over.
    Destroyed = 0;
  }
  // Listeners may be gone by now; the tree itself still releases every node.
  ~TTestTree() override
  {
    OnCountChanged = {};
    OnRangeChanged = {};
    OnNodeVisibleChanged = {};
    OnSelChanged = {};
    OnSortChanged = {};
    // Done here because virtual calls still reach NodeDestroy of this class; in the base
    // destructor they would no longer do so.
    ClearAll();
  }

  // The cast holds because the constructor gives both kinds of node room for a TTestData. A tree
  // set up with smaller data must not use it.
  static TTestData& D(PVtNode Node) { return *static_cast<TTestData*>(Data(Node)); }
  // The node belongs to no parent yet. It has to be added to the tree or deleted by the caller,
  // and it starts as existing on both sides.
  PVtNode New(bool Leaf, int Key = 0)
  {
    PVtNode node = CreateNode(Leaf);
    D(node).Key = Key;
    D(node).Exists = 3;
    return node;
  }
  PVtNode Add(PVtNode Parent, bool Leaf, int Key = 0)
  {
    PVtNode node = New(Leaf, Key);
    AddChild(Parent, node);
    return node;
  }

  bool NodeCanShow(PVtNode Node) const override { return !D(Node).Hidden; }
  bool NodeCanExpand(PVtNode Node) const override { return !D(Node).NoExpand; }
  int NodeCompare(PVtNode A, PVtNode B) const override
  {
    // Folder against leaf is left to the base class, so the key and the direction only order nodes
    // of the same kind.
    if (A->IsLeaf != B->IsLeaf) return TVtMapTree::NodeCompare(A, B);
    // Gives -1, 0 or 1 without subtracting the keys: 4 against 7 is 0 - 1 = -1, which becomes 1
    // when descending.
    const int order = (D(A).Key > D(B).Key) - (D(A).Key < D(B).Key);
    return SortDescending() ? -order : order;
  }
  bool GetExists(PVtNode Node, TVtSide Side) const override { return (D(Node).Exists >> Side) & 1; }

  int Destroyed = 0;
  int UpdateDepth = 0;
  std::vector<PVtNode> ExpandedChanges;
  // The destructor clears the events but not this callback, so whatever it uses must outlive the
  // tree.
  std::function<void(PVtNode)> OnDestroy;

protected:
  void NodeDestroy(PVtNode Node) override
  {
    ++Destroyed;
    if (OnDestroy) OnDestroy(Node);
  }
  void NodeExpandedChanged(PVtNode Node) override { ExpandedChanges.push_back(Node); }
  void SwapEx(PVtNode Node) override
  {
    std::uint8_t& e = D(Node).Exists;
    // Exchanges bits 0 and 1 and keeps the rest: from 1, the middle term gives 2 and the others 0,
    // so left only becomes right only.
    e = static_cast<std::uint8_t>((e & ~3u) | ((e & 1u) << 1) | ((e >> 1) & 1u));
  }
  // Calls come in pairs that may nest. The depth may not drop below zero, and tests expect it to
  // be back at zero once an operation is over.
  void Updating(bool Starting) override
  {
    UpdateDepth += Starting ? 1 : -1;
    EXPECT_GE(UpdateDepth, 0);
  }
};

// Writes every notification as a line of text.
struct TRecorder {
  std::vector<std::string> Log;

  // A recorder declared after its tree is destroyed first. That works because the tree's
  // destructor empties its events before it releases any node.
  void Attach(TVtMapTree& Tree)
  {
    Tree.OnCountChanged.Add(VtMethod<&TRecorder::Count>(this));
    Tree.OnRangeChanged.Add(VtMethod<&TRecorder::Range>(this));
    Tree.OnNodeVisibleChanged.Add(VtMethod<&TRecorder::NodeVisible>(this));
    Tree.OnSelChanged.Add(VtMethod<&TRecorder::Sel>(this));
    Tree.OnSortChanged.Add(VtMethod<&TRecorder::Sort>(this));
  }
  // The row is where the change begins and the delta how many rows came or went: "count 4 -4"
  // means that rows 4 to 7 are gone.
  void Count(void*, std::int32_t Row, std::int32_t Delta) { Add("count", Row, Delta); }
  void Range(void*, std::int32_t First, std::int32_t Last) { Add("range", First, Last); }
  void NodeVisible(void*, PVtNode Node, std::int32_t Row) { Log.push_back("visible " + std::to_string(Row)); }
  void Sel(void*) { Log.push_back("sel"); }
  void Sort(void*) { Log.push_back("sort"); }
  void Add(const char* What, int A, int B) { Log.push_back(std::string(What) + " " + std::to_string(A) + " " + std::to_string(B)); }
  // Empties the log as it returns it, so each check sees only the events since the one before.
  std::vector<std::string> Take() { return std::exchange(Log, {}); }
};

using TLog = std::vector<std::string>;
const TVtSides kNone{};
const TVtSides kLeft{vtsLeft};
const TVtSides kRight{vtsRight};
const TVtSides kBoth{vtsLeft, vtsRight};

// The visible rows in display order, from the structure alone.
void CollectRows(PVtNode Node, std::vector<PVtNode>& Rows)
{
  for (int i = 0; i < TVtMapTree::ChildCount(Node); ++i) {
    PVtNode child = TVtMapTree::Child(Node, i);
    // Skipping a hidden child skips its whole subtree, whatever is expanded in there.
    if (!TVtMapTree::Visible(child)) continue;
    Rows.push_back(child);
    if (child->Expanded) CollectRows(child, Rows);
  }
}

std::vector<PVtNode> Rows(const TVtMapTree& Tree)
{
  std::vector<PVtNode> rows;
  // The root has no row of its own, but nothing is shown while it is collapsed.
  if (Tree.Root()->Expanded) CollectRows(Tree.Root(), rows);
  return rows;
}

// ---------------------------------------------------------------------------

TEST(MapTreeNodes, FreshTreeHasNoRows)
{
  TTestTree tree;
  EXPECT_EQ(tree.VisibleCount(), 0);
  // The root answers -1 for both row and level, so its direct children are at level 0.
  EXPECT_EQ(tree.VisibleIndex(tree.Root()), -1);
  EXPECT_EQ(tree.NextVisibleEx(nullptr, 1), nullptr);
  EXPECT_EQ(tree.NextVisibleEx(nullptr, -1), nullptr);
  EXPECT_EQ(tree.Next(true, nullptr), nullptr);
  EXPECT_EQ(tree.Next(false, nullptr), nullptr);
  EXPECT_EQ(tree.Level(tree.Root()), -1);
  EXPECT_FALSE(tree.Expanded(tree.Root()));
  EXPECT_EQ(tree.SelCount(), 0);
}

TEST(MapTreeNodes, RecordsAreZeroedAndLeavesSmall)
{
  TTestTree tree;
  EXPECT_LT(sizeof(TVtNode), sizeof(TVtFolderNode));
  PVtNode leaf = tree.CreateNode(true);
  PVtNode folder = tree.CreateNode(false);
  for (PVtNode node : {leaf, folder}) {
    const auto* bytes = static_cast<const unsigned char*>(TVtMapTree::Data(node));
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(TTestData), [](unsigned char b) { return b == 0; }));
    // Records may hold 64-bit members, so the data area must start at a multiple of 8 in both node
    // sizes.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % alignof(std::uint64_t), 0u);
    EXPECT_EQ(node->VisibleCount, 0);
    EXPECT_EQ(node->Parent, nullptr);
  }
  EXPECT_TRUE(tree.IsLeaf(leaf));
  EXPECT_FALSE(tree.IsLeaf(folder));
  EXPECT_EQ(tree.ChildCount(leaf), 0);
  // IsLeaf tells how the node was created, while AsLeaf also answers true for a folder without
  // children.
  EXPECT_TRUE(tree.AsLeaf(folder));  // no children yet

  // The data area stays put while the node moves about the tree.
  void* data = TVtMapTree::Data(leaf);
  tree.AddChild(tree.Root(), folder);
  tree.AddChild(folder, leaf);
  EXPECT_FALSE(tree.AsLeaf(folder));
  // Putting the leaf at position 0 of the root pushes the folder from index 0 to 1.
  tree.Move(leaf, tree.Root(), 0);
  EXPECT_EQ(TVtMapTree::Data(leaf), data);
  EXPECT_EQ(tree.IndexOf(folder), 1);
}

TEST(MapTreeNodes, PathsLevelsAndAncestry)
{
  TTestTree tree;
  PVtNode r = tree.Root();
  PVtNode a = tree.Add(r, false);
  PVtNode a0 = tree.Add(a, true);
  PVtNode a1 = tree.Add(a, false);
  PVtNode a10 = tree.Add(a1, true);
  PVtNode b = tree.Add(r, true);

  std::vector<int> path;
  tree.GetPath(a1, path);
  // The path lists child positions from the top down: a is child 0 of the root and a1 is child 1
  // of a. Asking for the root's path afterwards must also discard these old entries.
  EXPECT_EQ(path, (std::vector<int>{0, 1}));
  tree.GetPath(r, path);
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(tree.Level(a), 0);
  EXPECT_EQ(tree.Level(a10), 2);

  struct TCase {
    PVtNode A, B;
    bool Ancestor;
    int PathOrder;  // sign of ComparePaths
  };
  // An ancestor sorts before its descendants, siblings sort by position, and a node is not its own
  // ancestor.
  const std::vector<TCase> cases = {
      {r, a10, true, -1},  {a, a10, true, -1},  {a10, a, false, 1}, {a0, a10, false, -1},
      {a1, a1, false, 0},  {a10, b, false, -1}, {b, a, false, 1},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(tree.IsAncestor(c.A, c.B), c.Ancestor);
    const int order = tree.ComparePaths(c.A, c.B);
    EXPECT_EQ((order > 0) - (order < 0), c.PathOrder);
  }
  // Null stands above every node, so it is an ancestor of anything, null included, and nothing but
  // null is an ancestor of null.
  EXPECT_TRUE(tree.IsAncestor(nullptr, nullptr));
  EXPECT_TRUE(tree.IsAncestor(nullptr, a));
  EXPECT_FALSE(tree.IsAncestor(a, nullptr));

  EXPECT_TRUE(tree.InRange(a1, a0, b));
  EXPECT_TRUE(tree.InRange(a1, b, a0));  // either end may come first
  EXPECT_TRUE(tree.InRange(a0, a0, b));
  // Both ends belong to the range, but a comes before its child a0 in path order and so lies
  // outside.
  EXPECT_FALSE(tree.InRange(a, a0, b));
  EXPECT_FALSE(tree.InRange(a1, a0, a0));
}

TEST(MapTreeNodes, NextWalksEveryNodeBothWays)
{
  TTestTree tree;
  PVtNode r = tree.Root();
  PVtNode a = tree.Add(r, false);
  PVtNode a0 = tree.Add(a, false);
  PVtNode a00 = tree.Add(a0, true);
  PVtNode a1 = tree.Add(a, true);
  PVtNode b = tree.Add(r, false);  // an empty folder
  PVtNode c = tree.Add(r, true);
  // A parent comes before its children. Nothing is expanded here, so the walk must not depend on
  // visibility, and it does not return the root.
  const std::vector<PVtNode> order = {a, a0, a00, a1, b, c};

  std::vector<PVtNode> forward, backward;
  for (PVtNode n = tree.Next(true, nullptr); n; n = tree.Next(true, n)) forward.push_back(n);
  for (PVtNode n = tree.Next(false, nullptr); n; n = tree.Next(false, n)) backward.push_back(n);
  EXPECT_EQ(forward, order);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, order);

  EXPECT_EQ(tree.NextSibling(true, a0), a1);
  EXPECT_EQ(tree.NextSibling(false, a0), nullptr);
  EXPECT_EQ(tree.NextSibling(true, r), nullptr);
}

// ---------------------------------------------------------------------------

TEST(MapTreeRows, AddingUnderExpandedRootRaisesRowEvents)
{
  TTestTree tree;
  TRecorder rec;
  rec.Attach(tree);
  tree.SetExpanded(tree.Root(), true);
  EXPECT_EQ(rec.Take(), TLog{});  // nothing to show yet, and the root has no row to repaint
  PVtNode n0 = tree.Add(tree.Root(), true);
  PVtNode n1 = tree.Add(tree.Root(), true);
  PVtNode n2 = tree.Add(tree.Root(), true);
  // An insertion reports the count first and the node second, a removal the other way round, so
  // the node has a row whenever it is reported. The first row of the empty list comes with the
  // count alone.
  EXPECT_EQ(rec.Take(), (TLog{"count 0 1", "count 1 1", "visible 1", "count 2 1", "visible 2"}));
  EXPECT_EQ(tree.VisibleIndex(n0), 0);
  EXPECT_EQ(tree.VisibleIndex(n1), 1);
  EXPECT_EQ(tree.VisibleIndex(n2), 2);
  EXPECT_EQ(tree.VisibleCount(), 3);
  // Null stands before the first row for positive steps and after the last for negative ones. With
  // three rows, -3 reaches row 0 and 4 runs off the end.
  EXPECT_EQ(tree.NextVisibleEx(nullptr, 1), n0);
  EXPECT_EQ(tree.NextVisibleEx(nullptr, -1), n2);
  EXPECT_EQ(tree.NextVisibleEx(nullptr, -3), n0);
  EXPECT_EQ(tree.NextVisibleEx(nullptr, 4), nullptr);
  EXPECT_EQ(tree.NextVisibleEx(n2, -2), n0);
  EXPECT_EQ(tree.NextVisible(true, n2), nullptr);

  tree.DeleteNode(n1);
  EXPECT_EQ(rec.Take(), (TLog{"visible 1", "count 1 -1"}));
  EXPECT_EQ(tree.VisibleIndex(n2), 1);
  EXPECT_EQ(tree.Destroyed, 1);
}

// Top-level folders at rows 0..3; the last holds four leaves.
struct TFourChildren {
  TTestTree Tree;
  TRecorder Rec;
  PVtNode Folder;
  std::vector<PVtNode> Leaves;

  TFourChildren()
  {
    // The root is expanded first, so each top-level folder gets its row as it is added. The leaves
    // go into a collapsed folder and have none yet.
    Tree.SetExpanded(Tree.Root(), true);
    for (int i = 0; i < 3; ++i) Tree.Add(Tree.Root(), false);
    Folder = Tree.Add(Tree.Root(), false);
    for (int i = 0; i < 4; ++i) Leaves.push_back(Tree.Add(Folder, true, i));
    // Setup also causes notifications. The list is cleared and the recorder attached last, so
    // tests see only what they cause themselves.
    Tree.ExpandedChanges.clear();
    Rec.Attach(Tree);
  }
};

TEST(MapTreeRows, ExpandAndCollapseAFolder)
{
  TFourChildren f;
  f.Tree.SetExpanded(f.Folder, true);
  // The four leaves are inserted at row 4, right below the folder in row 3, and then the folder's
  // own row is repainted because its state changed.
  EXPECT_EQ(f.Rec.Take(), (TLog{"count 4 4", "range 3 3"}));
  EXPECT_EQ(f.Tree.ExpandedChanges, std::vector<PVtNode>{f.Folder});
  EXPECT_EQ(f.Tree.VisibleIndex(f.Leaves[3]), 7);

  f.Tree.SetSelected(f.Leaves[1], kLeft);
  EXPECT_EQ(f.Rec.Take(), (TLog{"sel", "range 5 5"}));
  EXPECT_EQ(f.Tree.SelCount(), 1);

  f.Tree.SetExpanded(f.Folder, false);
  // Collapsing first drops the selection of the leaf that loses its row, then removes rows 4 to 7,
  // then repaints the folder.
  EXPECT_EQ(f.Rec.Take(), (TLog{"sel", "count 4 -4", "range 3 3"}));
  EXPECT_EQ(f.Tree.SelCount(), 0);
  EXPECT_EQ(f.Tree.Selected(f.Leaves[1]), kNone);
  EXPECT_EQ(f.Tree.VisibleIndex(f.Leaves[1]), -1);
  EXPECT_EQ(f.Tree.VisibleCount(), 4);
  EXPECT_EQ(f.Tree.UpdateDepth, 0);

  f.Tree.SetExpanded(f.Folder, false);  // unchanged: nothing at all
  EXPECT_EQ(f.Rec.Take(), TLog{});
  // One expansion and one collapse; the repeated collapse adds no third entry.
  EXPECT_EQ(f.Tree.ExpandedChanges.size(), 2u);
}

TEST(MapTreeRows, RefusedOrLeafExpansion)
{
  TFourChildren f;
  TTestTree::D(f.Folder).NoExpand = true;
  f.Tree.SetExpanded(f.Folder, true);
  EXPECT_FALSE(f.Tree.Expanded(f.Folder));
  EXPECT_EQ(f.Tree.ExpandedChanges, std::vector<PVtNode>{f.Folder});  // told even when refused
  EXPECT_FALSE(f.Tree.Expand(f.Leaves[0], -1));
  EXPECT_FALSE(f.Tree.Expanded(f.Leaves[0]));
  EXPECT_EQ(f.Rec.Take(), TLog{});
}

TEST(MapTreeRows, NodeCanShowDecidesWhenRowsAreShown)
{
  TFourChildren f;
  TTestTree::D(f.Leaves[2]).Hidden = true;
  f.Tree.SetExpanded(f.Folder, true);
  // Leaf 2 is left out, so only three rows appear and leaf 3 moves up to row 6.
  EXPECT_EQ(f.Rec.Take(), (TLog{"count 4 3", "range 3 3"}));
  EXPECT_FALSE(f.Tree.Visible(f.Leaves[2]));
  EXPECT_EQ(f.Tree.VisibleIndex(f.Leaves[3]), 6);

  TTestData& d = TTestTree::D(f.Leaves[2]);
  d.Hidden = false;
  TTestTree::D(f.Leaves[0]).Hidden = true;
  f.Tree.RefreshChildren(f.Tree.Root());
  // Siblings are refreshed in order. Leaf 0 leaves row 4 first, so leaf 1 moves to 4 and leaf 3 to
  // 5, and then leaf 2 comes in at row 5 ahead of leaf 3. Starting at the root reaches these
  // grandchildren too.
  EXPECT_EQ(f.Rec.Take(), (TLog{"visible 4", "count 4 -1", "count 5 1", "visible 5"}));
  EXPECT_EQ(f.Tree.VisibleIndex(f.Leaves[1]), 4);
  EXPECT_EQ(f.Tree.VisibleIndex(f.Leaves[2]), 5);

  // A node whose NodeCanShow is false stays hidden on insertion too.
  PVtNode hidden = f.Tree.New(true);
  TTestTree::D(hidden).Hidden = true;
  f.Tree.AddChild(f.Folder, hidden);
  EXPECT_EQ(f.Rec.Take(), TLog{});
  EXPECT_FALSE(f.Tree.Visible(hidden));
}

TEST(MapTreeRows, SetVisible)
{
  TFourChildren f;
  f.Tree.SetVisible(f.Leaves[0], true);  // the parent is collapsed
  EXPECT_FALSE(f.Tree.Visible(f.Leaves[0]));
  EXPECT_EQ(f.Rec.Take(), TLog{});

  f.Tree.SetExpanded(f.Folder, true);
  f.Rec.Take();
  f.Tree.SetVisible(f.Leaves[1], false);
  EXPECT_EQ(f.Rec.Take(), (TLog{"visible 5", "count 5 -1"}));
  // Hiding a node that is already hidden, or the root, must raise nothing.
  f.Tree.SetVisible(f.Leaves[1], false);
  f.Tree.SetVisible(f.Tree.Root(), false);
  EXPECT_EQ(f.Rec.Take(), TLog{});
  f.Tree.SetVisible(f.Leaves[1], true);
  // Its place among its siblings was kept, so the leaf comes back to row 5.
  EXPECT_EQ(f.Rec.Take(), (TLog{"count 5 1", "visible 5"}));
  EXPECT_EQ(f.Tree.VisibleIndex(f.Leaves[1]), 5);
  EXPECT_EQ(f.Tree.UpdateDepth, 0);
}

TEST(MapTreeRows, CollapseAllAndExpandAll)
{
  TTestTree tree;
  PVtNode r = tree.Root();
  PVtNode a = tree.Add(r, false);
  PVtNode a0 = tree.Add(a, false);
  tree.Add(a0, true);
  PVtNode a1 = tree.Add(a, false);
  tree.Add(a1, true);
  PVtNode b = tree.Add(r, false);
  tree.Add(b, true);
  // ExpandAll must pass over this folder, so the leaf inside it stays without a row.
  TTestTree::D(a1).NoExpand = true;

  TRecorder rec;
  rec.Attach(tree);
  // The root shows a and b. Opening a at row 0 adds a0 and a1 at row 1, and opening a0 at row 1
  // adds its leaf at row 2. That pushes a1 to 3 and b to 4, so the leaf of b lands at row 5.
  tree.ExpandAll(r);
  // Pre-order with the row each folder has once the folders before it are open.
  EXPECT_EQ(rec.Take(), (TLog{"count 0 2", "count 1 2", "range 0 0", "count 2 1", "range 1 1",
                              "count 5 1", "range 4 4"}));
  EXPECT_EQ(tree.ExpandedChanges, (std::vector<PVtNode>{r, a, a0, b}));
  EXPECT_FALSE(tree.Expanded(a1));
  EXPECT_EQ(tree.VisibleCount(), 6);

  tree.ExpandedChanges.clear();
  tree.CollapseAll(r);
  // Collapsing a removes a0, its leaf and a1 together, and b is then at row 1. The folder a0 is
  // collapsed too, but without row events because its rows are already gone.
  EXPECT_EQ(rec.Take(), (TLog{"count 1 -3", "range 0 0", "count 2 -1", "range 1 1"}));
  EXPECT_TRUE(tree.Expanded(r));  // the top-level rows stay
  EXPECT_EQ(tree.ExpandedChanges, (std::vector<PVtNode>{a, a0, b}));
  EXPECT_EQ(tree.VisibleCount(), 2);

  // Only visible folders below a visible node: a0 is under the collapsed a.
  tree.ExpandedChanges.clear();
  TTestTree::D(a1).NoExpand = false;
  tree.ExpandAllVisible(b);
  EXPECT_EQ(tree.ExpandedChanges, std::vector<PVtNode>{b});
  // With b hidden, ExpandAllVisible leaves it alone, and collapsing a again changes nothing, so
  // the list still holds only the earlier entry.
  tree.SetVisible(b, false);
  tree.ExpandAllVisible(b);
  tree.CollapseAll(a);
  EXPECT_EQ(tree.ExpandedChanges, std::vector<PVtNode>{b});
  EXPECT_EQ(tree.UpdateDepth, 0);
}

// ---------------------------------------------------------------------------

TEST(MapTreeSelection, SelectAllRangeAndCustom)
{
  TFourChildren f;
  f.Tree.SetExpanded(f.Folder, true);
  f.Rec.Take();
  const std::vector<PVtNode> rows = Rows(f.Tree);

  // Both ends are included, so rows 2 to 5 make four. Passing false takes the sides away again,
  // which leaves rows 2, 3 and 5 selected.
  f.Tree.SelectRange(rows[2], rows[5], kLeft, true);
  EXPECT_EQ(f.Tree.SelCount(), 4);
  f.Tree.SelectRange(rows[4], rows[4], kLeft, false);
  EXPECT_EQ(f.Tree.SelCount(), 3);
  EXPECT_EQ(f.Tree.NextSelected(true, nullptr), rows[2]);
  EXPECT_EQ(f.Tree.NextSelected(true, rows[3]), rows[5]);
  EXPECT_EQ(f.Tree.NextSelected(false, nullptr), rows[5]);
  EXPECT_EQ(f.Tree.NextSelected(false, rows[2]), nullptr);

  f.Rec.Take();
  f.Tree.SelectAll(kNone);
  EXPECT_EQ(f.Tree.SelCount(), 0);
  // Each node that loses its selection raises its own pair of events; they are not merged into one
  // range.
  EXPECT_EQ(f.Rec.Take(), (TLog{"sel", "range 2 2", "sel", "range 3 3", "sel", "range 5 5"}));
  EXPECT_EQ(f.Tree.NextSelected(true, nullptr), nullptr);

  f.Tree.SelectCustom([&](void* Sender, PVtNode Node, TVtSides& Sides) {
    EXPECT_EQ(Sender, &f.Tree);
    // Sides is passed by reference, and leaving it alone keeps the node as it is. Rows 1, 3, 5 and
    // 7 are chosen here.
    if (f.Tree.VisibleIndex(Node) % 2) Sides = kRight;
  });
  EXPECT_EQ(f.Tree.SelCount(), 4);
  EXPECT_EQ(f.Tree.Selected(rows[7]), kRight);

  // A range whose end does not follow its start stops at the last row.
  f.Tree.SelectAll(kNone);
  // The ends are not exchanged: selection starts at row 6, does not meet row 1 on the way and ends
  // with row 7, which makes two.
  f.Tree.SelectRange(rows[6], rows[1], kBoth, true);
  EXPECT_EQ(f.Tree.SelCount(), 2);
  EXPECT_EQ(f.Tree.UpdateDepth, 0);
}

TEST(MapTreeSelection, SelectionOfHiddenAndDeletedNodes)
{
  TFourChildren f;
  f.Tree.SetSelected(f.Leaves[0], kLeft);  // selected while hidden
  // The node has no row, so the repaint range is -1 to -1. Listeners have to accept that.
  EXPECT_EQ(f.Rec.Take(), (TLog{"sel", "range -1 -1"}));
  EXPECT_EQ(f.Tree.SelCount(), 1);
  f.Tree.DeleteNode(f.Leaves[0]);
  EXPECT_EQ(f.Tree.SelCount(), 0);

  f.Tree.SetExpanded(f.Folder, true);
  f.Tree.SetSelected(f.Leaves[1], kRight);
  // Besides deleting the nodes, ClearAll drops them from the selection count and leaves the root
  // collapsed.
  f.Tree.ClearAll();
  EXPECT_EQ(f.Tree.SelCount(), 0);
  EXPECT_EQ(f.Tree.VisibleCount(), 0);
  EXPECT_FALSE(f.Tree.Expanded(f.Tree.Root()));
}

TEST(MapTreeSelection, SwapExchangesLeftAndRight)
{
  struct TCase {
    TVtSides Before, After;
  };
  // Only left and right trade places; the center is kept and both sides together stay as they are.
  const std::vector<TCase> cases = {
      {kLeft, kRight}, {kRight, kLeft}, {kBoth, kBoth}, {TVtSides{vtsLeft, vtsCenter}, TVtSides{vtsRight, vtsCenter}}};
  TTestTree tree;
  tree.SetExpanded(tree.Root(), true);
  std::vector<PVtNode> nodes;
  for (const TCase& c : cases) {
    nodes.push_back(tree.Add(tree.Root(), true));
    tree.SetSelected(nodes.back(), c.Before);
    TTestTree::D(nodes.back()).Exists = 1;
  }
  TRecorder rec;
  rec.Attach(tree);
  tree.Swap();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(tree.Selected(nodes[i]), cases[i].After);
    EXPECT_FALSE(tree.GetExists(nodes[i], vtsLeft));
    EXPECT_TRUE(tree.GetExists(nodes[i], vtsRight));
  }
  // Every row may look different after a swap, so the last event covers the whole list, here rows
  // 0 to 3.
  EXPECT_EQ(rec.Log.back(), "range 0 3");
  EXPECT_EQ(tree.SelCount(), 4);
}

// ---------------------------------------------------------------------------

TEST(MapTreeSort, BaseOrderPutsFoldersFirst)
{
  for (bool descending : {false, true}) {
    TVtMapTree tree;
    tree.SetSort(vtsLeft, 0, descending);
    std::vector<PVtNode> nodes;
    // Kinds alternate, starting with a leaf, so the four folders have to move ahead of the four
    // leaves. The direction does not change that.
    for (int i = 0; i < 8; ++i) nodes.push_back(tree.CreateNode(i % 2 == 0));
    for (PVtNode node : nodes) tree.AddChild(tree.Root(), node);
    tree.SortChildren(tree.Root());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(tree.IsLeaf(tree.Child(tree.Root(), i)), i >= 4) << descending;
    for (int i = 1; i < 8; ++i)
      EXPECT_LE(tree.NodeCompare(tree.Child(tree.Root(), i - 1), tree.Child(tree.Root(), i)), 0);
  }
}

TEST(MapTreeSort, SortKeyAndSortedFlag)
{
  TTestTree tree;
  TRecorder rec;
  rec.Attach(tree);
  PVtNode r = tree.Root();
  tree.SetExpanded(r, true);
  for (int key : {3, 1, 2}) tree.Add(r, true, key);
  PVtNode folder = tree.Add(r, false, 9);
  for (int key : {5, 4}) tree.Add(folder, true, key);
  tree.SetExpanded(folder, true);
  auto keys = [&](PVtNode Parent) {
    std::vector<int> result;
    for (int i = 0; i < tree.ChildCount(Parent); ++i) result.push_back(TTestTree::D(tree.Child(Parent, i)).Key);
    return result;
  };
  rec.Take();

  // A fresh tree already has this key, so the call is no change and the insertion order stays.
  tree.SetSort(0, 0, false);  // the current key: nothing moves
  EXPECT_EQ(keys(r), (std::vector<int>{3, 1, 2, 9}));
  EXPECT_EQ(rec.Take(), TLog{});

  tree.SetSort(0, 1, false);  // a new key sorts although Sorted is false
  // The folder with key 9 goes first because of its kind, and only the leaves follow their keys.
  // The sort also goes down into the folder, yet raises a single event.
  EXPECT_EQ(keys(r), (std::vector<int>{9, 1, 2, 3}));
  EXPECT_EQ(keys(folder), (std::vector<int>{4, 5}));
  EXPECT_EQ(rec.Take(), TLog{"sort"});
  // Row 0 is the folder, rows 1 and 2 are its leaves, and the root's other children take rows 3 to
  // 5.
  EXPECT_EQ(tree.VisibleIndex(tree.Child(r, 3)), 5);
  EXPECT_EQ(tree.IndexOf(tree.Child(r, 3)), 3);

  tree.SetSort(0, 1, true);
  EXPECT_EQ(keys(r), (std::vector<int>{9, 3, 2, 1}));
  tree.SetSorted(true);  // sorts with the current key
  EXPECT_EQ(rec.Take(), (TLog{"sort", "sort"}));
  // The keys are 9, 3, 2, 1 in descending order, so the new 2 goes in at index 2. Key 0 then goes
  // to the end at index 5, and with sorting off key 7 is simply appended at 6.
  EXPECT_EQ(tree.AddChild(r, tree.New(true, 2)), 2);  // before the equal key
  EXPECT_EQ(tree.AddChild(r, tree.New(true, 0)), 5);
  tree.SetSorted(false);
  EXPECT_EQ(tree.AddChild(r, tree.New(true, 7)), 6);
  // The open folder's two leaves lie in between, so each row is the child index plus 2: 4, 7 and
  // 8.
  EXPECT_EQ(rec.Take(), (TLog{"count 4 1", "visible 4", "count 7 1", "visible 7", "count 8 1", "visible 8"}));
}

// ---------------------------------------------------------------------------

TEST(MapTreeStructure, InitChildMoveAndClear)
{
  TTestTree tree;
  PVtNode r = tree.Root();
  TRecorder rec;
  rec.Attach(tree);
  // The array may be longer than the number of children; the count passed to InitChild decides how
  // many are taken.
  TVtNodeDynArray nodes(16, nullptr);
  for (int i = 0; i < 5; ++i) nodes[static_cast<std::size_t>(i)] = tree.New(i % 2 == 0, i);
  tree.InitChild(r, nodes, 5);
  EXPECT_EQ(rec.Take(), TLog{});
  EXPECT_EQ(tree.ChildCount(r), 5);
  EXPECT_EQ(tree.Parent(tree.Child(r, 4)), r);
  EXPECT_EQ(tree.IndexOf(tree.Child(r, 4)), 4);

  tree.SetExpanded(r, true);
  EXPECT_EQ(rec.Take(), TLog{"count 0 5"});
  PVtNode folder = tree.Child(r, 1);
  PVtNode moved = tree.Child(r, 4);
  tree.SetExpanded(folder, true);
  rec.Take();

  tree.Move(moved, folder, 0);
  // The move is reported as a removal from row 4 and an insertion at row 2, right below the folder
  // in row 1.
  EXPECT_EQ(rec.Take(), (TLog{"visible 4", "count 4 -1", "count 2 1", "visible 2"}));
  EXPECT_EQ(tree.VisibleIndex(moved), 2);
  tree.Move(moved, folder, 0);  // already there
  tree.Move(folder, moved, 0);  // into its own subtree
  tree.Move(folder, folder, 0);
  tree.Move(tree.Child(r, 0), moved, 0);  // into a leaf
  EXPECT_EQ(rec.Take(), TLog{});
  EXPECT_EQ(tree.Parent(folder), r);

  // A second InitChild releases the children the folder had.
  TVtNodeDynArray fresh{tree.New(true, 7)};
  tree.Destroyed = 0;
  // The only child of the folder is the node moved there before, so exactly one is released and
  // its row goes away.
  tree.InitChild(folder, fresh, 1);
  EXPECT_EQ(tree.Destroyed, 1);
  EXPECT_EQ(rec.Take(), (TLog{"visible 2", "count 2 -1"}));
  EXPECT_FALSE(tree.Visible(tree.Child(folder, 0)));  // new children wait for a refresh
  tree.RefreshChildren(folder);
  EXPECT_EQ(tree.VisibleIndex(tree.Child(folder, 0)), 2);
  rec.Take();

  tree.Destroyed = 0;
  tree.ClearChildren(r);
  // Children go from the front, so each one is at row 0 when its turn comes. The folder takes its
  // child's row with it, which gives the -2.
  EXPECT_EQ(rec.Take(), (TLog{"visible 0", "count 0 -1", "visible 0", "count 0 -2", "visible 0", "count 0 -1",
                              "visible 0", "count 0 -1"}));
  EXPECT_EQ(tree.Destroyed, 5);
  EXPECT_EQ(tree.ChildCount(r), 0);
  // Unlike ClearAll, clearing the root's children leaves it expanded, so nodes added later are
  // shown.
  EXPECT_TRUE(tree.Expanded(r));
  EXPECT_EQ(tree.VisibleCount(), 0);
}

TEST(MapTreeStructure, DataSizeChangeStartsAgain)
{
  TTestTree tree;
  tree.SetExpanded(tree.Root(), true);
  tree.Add(tree.Add(tree.Root(), false), true);
  tree.Destroyed = 0;
  // Existing nodes have data areas of the old size, so all of them are released and a new root is
  // made, collapsed and zeroed.
  tree.SetSizeOfData(64);
  EXPECT_EQ(tree.Destroyed, 3);  // both nodes and the old root
  EXPECT_EQ(tree.ChildCount(tree.Root()), 0);
  EXPECT_FALSE(tree.Expanded(tree.Root()));
  EXPECT_EQ(tree.VisibleCount(), 0);
  const auto* bytes = static_cast<const unsigned char*>(TVtMapTree::Data(tree.Root()));
  EXPECT_TRUE(std::all_of(bytes, bytes + 64, [](unsigned char b) { return b == 0; }));
}

// Node data that are C++ objects: every one constructed is destroyed once.
struct TCounted {
  static inline int Live = 0;
  std::string Name = "fresh";
  TCounted() { ++Live; }
  // Without copying, and so without an implicit move, every live object has passed through the
  // counting constructor.
  TCounted(const TCounted&) = delete;
  ~TCounted() { --Live; }
};

struct TFolderRecord {
  TCounted Counted;
  std::vector<int> Extra{1, 2, 3};
};

class TTypedTree : public TVtMapTree {
public:
  // The first type is used for folders, the root included, and the second for leaves.
  TTypedTree() { SetDataTypes<TFolderRecord, TCounted>(); }
  // ClearAll still leaves a fresh root with a live record. The base destructor has to release that
  // one for the count to reach zero.
  ~TTypedTree() override { ClearAll(); }
};

TEST(MapTreeStructure, TypedNodeDataLiveExactlyAsLongAsTheirNodes)
{
  // The counter is static and outlives a test, so it is reset before the tree exists.
  TCounted::Live = 0;
  {
    TTypedTree tree;
    EXPECT_EQ(TCounted::Live, 1);  // the root's
    PVtNode folder = tree.CreateNode(false);
    tree.AddChild(tree.Root(), folder);
    EXPECT_EQ(TVtMapTree::DataAs<TFolderRecord>(folder).Extra.size(), 3u);
    for (int i = 0; i < 5; ++i) {
      PVtNode leaf = tree.CreateNode(true);
      TVtMapTree::DataAs<TCounted>(leaf).Name = std::string(100, 'x');  // owns heap memory
      tree.AddChild(folder, leaf);
    }
    // One record for the root, one for the folder and five for the leaves.
    EXPECT_EQ(TCounted::Live, 7);
    tree.DeleteChild(folder, 0);
    EXPECT_EQ(TCounted::Live, 6);
    PVtNode detached = tree.CreateNode(true);  // never installed
    tree.DeleteNode(detached);
    EXPECT_EQ(TCounted::Live, 6);
    TVtMapTree::DataAs<TFolderRecord>(tree.Root()).Counted.Name = "changed";
    tree.ClearAll();
    EXPECT_EQ(TCounted::Live, 1);
    // The root's record is constructed again by ClearAll, so the changed name is gone.
    EXPECT_EQ(TVtMapTree::DataAs<TFolderRecord>(tree.Root()).Counted.Name, "fresh");
    // Once the records have types, a size in bytes can no longer be set for them.
    EXPECT_THROW(tree.SetSizeOfLeafData(8), EListError);
    tree.AddChild(tree.Root(), tree.CreateNode(true));
    EXPECT_EQ(TCounted::Live, 2);
  }
  EXPECT_EQ(TCounted::Live, 0);
}

TEST(MapTreeStructure, SiblingChangedRepaintsTheLinesAbove)
{
  TTestTree tree;
  PVtNode r = tree.Root();
  tree.SetExpanded(r, true);
  PVtNode top = tree.Add(r, false);  // row 0
  PVtNode s0 = tree.Add(top, false);
  tree.Add(s0, true);
  PVtNode s1 = tree.Add(top, true);
  PVtNode s2 = tree.Add(top, true);
  tree.ExpandAll(r);  // rows: top 0, s0 1, its child 2, s1 3, s2 4
  TRecorder rec;
  rec.Attach(tree);

  // The first child exists on the left only, the second on the right only and the third on both.
  // The child below s0 exists on both sides as created.
  TTestTree::D(s0).Exists = 1;
  TTestTree::D(s1).Exists = 2;
  TTestTree::D(s2).Exists = 3;
  // The repaint runs from just below the nearest earlier sibling that exists on the side, or else
  // the parent, to just above the node. For s2 on the left that is from 1 + 1 to 4 - 1, rows 2 to
  // 3.
  struct TCase {
    PVtNode Node;
    TVtSide Side;
    TLog Expected;
  };
  const std::vector<TCase> cases = {
      {s2, vtsLeft, {"range 2 3"}},   // from after s0, the last earlier sibling on the left
      {s2, vtsRight, {}},             // empty span: s1 is right above
      {s1, vtsLeft, {}},              // s2 below exists on the left
      {s2, vtsCenter, {"range 1 3"}}, // nothing above on that side: from after the parent
      {top, vtsLeft, {}},             // top-level
  };
  for (const TCase& c : cases) {
    tree.SiblingChanged(c.Node, c.Side);
    EXPECT_EQ(rec.Take(), c.Expected);
  }
  tree.NodeChanged(s1);
  tree.NodeChanged(r);
  // Only s1 is reported, at row 3; the root has no row to repaint.
  EXPECT_EQ(rec.Take(), TLog{"range 3 3"});
  EXPECT_EQ(tree.NextExists(true, vtsRight, tree.Child(s0, 0)), s1);
  // Going back from s2, s1 is passed over because it exists only on the right.
  EXPECT_EQ(tree.NextExists(false, vtsLeft, s2), tree.Child(s0, 0));
  EXPECT_EQ(tree.NextVisibleSibling(false, s2), s1);
  tree.SetExpanded(top, false);
  // Once top is collapsed its children have no rows, so there is no visible sibling to find.
  EXPECT_EQ(tree.NextVisibleSibling(false, s2), nullptr);
}

// ---------------------------------------------------------------------------
// Random operations on one tree. After every operation, and within every row
// count notification, the incremental state is checked against a
// recomputation: visible counts and links from the structure, rows and row
// lookups from a walk in display order, visibility and expansion from a model
// (a node is a row exactly when its parent is a visible expanded folder and
// NodeCanShow agrees, as long as NodeCanShow changes are followed by a refresh).

class TRandomTree {
public:
  explicit TRandomTree(unsigned Seed) : FRandom(Seed)
  {
    // The root is not made through New, so its entry in the model is added here.
    FExpanded[FTree.Root()] = false;
    // Dropping a node's entry as it is destroyed keeps the model limited to nodes that exist.
    FTree.OnDestroy = [this](PVtNode Node) { FExpanded.erase(Node); };
    FTree.OnCountChanged.Add(VtMethod<&TRandomTree::CountChanged>(this));
    FTree.OnRangeChanged.Add(VtMethod<&TRandomTree::RangeChanged>(this));
    FTree.OnNodeVisibleChanged.Add(VtMethod<&TRandomTree::NodeVisibleChanged>(this));
  }

  TTestTree& Tree() { return FTree; }
  int MostRows() const { return FMostRows; }

  void Step()
  {
    enum TOp {
      opAdd, opInitChild, opDelete, opClearChildren, opMove, opSetExpanded, opExpandAll, opExpandAllVisible,
      opCollapseAll, opSetVisible, opRefresh, opSetSelected, opSelectAll, opSelectRange, opSelectCustom, opSort,
      opSwap, opCount
    };
    PVtNode root = FTree.Root();
    const std::vector<PVtNode> nodes = Nodes();
    const std::vector<PVtNode> folders = Folders();
    // From 150 nodes on, adding falls from weight 25 to 2 and deleting rises from 6 to 16, so the
    // tree stops growing and the checks stay affordable.
    const bool big = nodes.size() >= 150;
    // The entries follow the order of TOp, so a new operation needs its weight at the same
    // position.
    const int weights[opCount] = {big ? 2 : 25, 2, big ? 16 : 6, 1, 6, 12, 3, 2, 1, 7, 5, 9, 2, 3, 1, 4, 2};
    int pick = Int(std::accumulate(std::begin(weights), std::end(weights), 0));
    // The loop subtracts weights until the rest falls inside one. In a small tree a pick of 30
    // leaves 5 after opAdd and 3 after opInitChild, which is below 6 and means opDelete.
    int op = 0;
    while (pick >= weights[op]) pick -= weights[op++];

    // This is null in an empty tree and is not the root. The list of folders starts with the root
    // and so is not empty.
    PVtNode node = nodes.empty() ? nullptr : nodes[static_cast<std::size_t>(Int(static_cast<int>(nodes.size())))];
    PVtNode folder = Chance(10) ? root : folders[static_cast<std::size_t>(Int(static_cast<int>(folders.size())))];
    const std::vector<PVtNode> rows = Rows(FTree);
    PVtNode row = rows.empty() ? nullptr : rows[static_cast<std::size_t>(Int(static_cast<int>(rows.size())))];
    switch (op) {
      case opAdd: {
        PVtNode fresh = New(Chance(60));
        if (Chance(50))
          FTree.AddChild(folder, fresh);
        else
          FTree.InsertChild(folder, Int(FTree.ChildCount(folder) + 1), fresh);
        break;
      }
      // The children are attached while their folder is still outside the tree, so the whole
      // subtree arrives with one AddChild.
      case opInitChild: {
        PVtNode fresh = New(false);
        TVtNodeDynArray children(8, nullptr);
        const int count = Int(6);
        for (int i = 0; i < count; ++i) children[static_cast<std::size_t>(i)] = New(Chance(50));
        FTree.InitChild(fresh, children, count);
        FTree.AddChild(folder, fresh);
        break;
      }
      case opDelete:
        // Nodes with three or more children are deleted less often, so that large subtrees live
        // long enough to matter.
        if (node && (FTree.ChildCount(node) < 3 || Chance(20))) FTree.DeleteNode(node);
        break;
      case opClearChildren:
        if (folder != root || Chance(10)) FTree.ClearChildren(folder);
        break;
      // Under its own parent the node's target is one of the present positions, while under
      // another parent the end is allowed too. With three children that means 0 to 2 or 0 to 3.
      case opMove:
        // Sometimes into the node's own subtree, which must be refused.
        if (node) FTree.Move(node, folder, Int(FTree.ChildCount(folder) + (node->Parent == folder ? 0 : 1)));
        break;
      case opSetExpanded: {
        const bool value = Chance(folder == root ? 95 : 85);
        // NodeCanExpand can refuse an expansion but not a collapse, so the model changes only when
        // the tree is expected to.
        if (!value || !TTestTree::D(folder).NoExpand) FExpanded[folder] = value;
        FTree.SetExpanded(folder, value);
        break;
      }
      case opExpandAll:
        ModelExpandAll(folder, false);
        FTree.ExpandAll(folder);
        break;
      case opExpandAllVisible:
        if (ModelVisible(folder)) ModelExpandAll(folder, true);
        FTree.ExpandAllVisible(folder);
        break;
      case opCollapseAll:
        // CollapseAll on the root leaves the root itself expanded, so the model starts with its
        // children.
        if (folder == root) {
          for (int i = 0; i < FTree.ChildCount(root); ++i) ModelCollapse(FTree.Child(root, i));
        } else {
          ModelCollapse(folder);
        }
        FTree.CollapseAll(folder);
        break;
      case opSetVisible:
        if (node) {
          const bool show = Chance(50);
          // The flag is set along with the call. Under a collapsed parent SetVisible has no effect
          // at once, but the flag decides later when the parent opens, and the model reads the
          // flag.
          TTestTree::D(node).Hidden = !show;
          FTree.SetVisible(node, show);
        }
        break;
      case opRefresh:
        // Flags change only below the folder, because just that part is refreshed next. The walk
        // visits a subtree without gaps, so it can stop at the first node outside.
        for (PVtNode n = FTree.Next(true, folder); n && FTree.IsAncestor(folder, n); n = FTree.Next(true, n))
          if (Chance(10)) TTestTree::D(n).Hidden = !TTestTree::D(n).Hidden;
        FTree.RefreshChildren(folder);
        break;
      case opSetSelected:
        if (row) FTree.SetSelected(row, RandomSides());
        break;
      case opSelectAll:
        FTree.SelectAll(Chance(50) ? kNone : RandomSides());
        break;
      case opSelectRange:
        if (row) {
          PVtNode last = rows[static_cast<std::size_t>(Int(static_cast<int>(rows.size())))];
          // SelectRange does not exchange its ends and would run on to the last row, so they are
          // put in order first.
          if (FTree.VisibleIndex(last) < FTree.VisibleIndex(row)) std::swap(row, last);
          FTree.SelectRange(row, last, RandomSides(), Chance(70));
        }
        break;
      case opSelectCustom:
        FTree.SelectCustom([this](void*, PVtNode, TVtSides& Sides) {
          if (Chance(30)) Sides = RandomSides();
        });
        break;
      case opSort:
        switch (Int(3)) {
          case 0: FTree.SetSort(Int(2), Int(3), Chance(50)); break;
          case 1: FTree.SetSorted(Chance(50)); break;
          default: FTree.SortChildren(folder); break;
        }
        break;
      default:
        SwapTwice();
        break;
    }
  }

  // Compares the tree with the structure, the model and a fresh walk over the rows. It runs
  // between operations, when every update has ended.
  void Check()
  {
    ASSERT_EQ(FTree.UpdateDepth, 0);
    // The root counts itself in its own visible count although it has no row, hence the 1.
    CheckStructure(FTree.VisibleCount() + 1);
    FMostRows = std::max(FMostRows, FTree.VisibleCount());
    std::vector<PVtNode> all = Nodes();
    all.push_back(FTree.Root());
    for (PVtNode node : all) {
      // A node the model does not know makes at() throw, so a missed registration cannot pass as
      // collapsed.
      EXPECT_EQ(node->Expanded, FExpanded.at(node));
      if (node != FTree.Root()) {
        EXPECT_EQ(FTree.Visible(node), ModelVisible(node));
      }
      if (!node->Selected.Empty()) {
        EXPECT_TRUE(FTree.Visible(node));  // only rows get selected here
      }
    }
    // Every node, in random order so that the row cache is left anywhere.
    const std::vector<PVtNode> rows = Rows(FTree);
    std::unordered_map<PVtNode, int> rowOf;
    for (std::size_t i = 0; i < rows.size(); ++i) rowOf[rows[i]] = static_cast<int>(i);
    std::shuffle(all.begin(), all.end(), FRandom);
    for (PVtNode node : all) {
      const auto it = rowOf.find(node);
      EXPECT_EQ(FTree.VisibleIndex(node), it == rowOf.end() ? -1 : it->second);
    }
  }

private:
  // Gives 0 to N - 1. N must be positive, since 0 would divide by zero, so callers make sure there
  // is something to choose from.
  int Int(int N) { return static_cast<int>(FRandom() % static_cast<unsigned>(N)); }
  bool Chance(int Percent) { return Int(100) < Percent; }
  // Three bits, one for each side, so the result may also be empty.
  TVtSides RandomSides() { return TVtSides::FromBits(static_cast<std::uint32_t>(Int(8))); }

  PVtNode New(bool Leaf)
  {
    PVtNode node = FTree.New(Leaf, Int(20));
    TTestData& d = TTestTree::D(node);
    d.Hidden = Chance(10);
    d.NoExpand = Chance(5);
    d.Exists = static_cast<std::uint8_t>(Int(4));
    FExpanded[node] = false;
    return node;
  }

  std::vector<PVtNode> Nodes()
  {
    std::vector<PVtNode> result;
    for (PVtNode n = FTree.Next(true, nullptr); n; n = FTree.Next(true, n)) result.push_back(n);
    return result;
  }
  std::vector<PVtNode> Folders()
  {
    std::vector<PVtNode> result{FTree.Root()};
    for (PVtNode n : Nodes())
      if (!n->IsLeaf) result.push_back(n);
    return result;
  }

  // Walks up to the root: a node has a row only if it may be shown and every folder above it is
  // expanded and visible. The root counts as visible here.
  bool ModelVisible(PVtNode Node)
  {
    if (Node == FTree.Root()) return true;
    PVtNode parent = Node->Parent;
    return !TTestTree::D(Node).Hidden && FExpanded.at(parent) && ModelVisible(parent);
  }
  void ModelExpandAll(PVtNode Node, bool VisibleOnly)
  {
    // A folder that refuses to expand also ends the descent, so the folders below it keep their
    // state.
    if (Node->IsLeaf || TTestTree::D(Node).NoExpand) return;
    FExpanded[Node] = true;
    for (int i = 0; i < FTree.ChildCount(Node); ++i) {
      PVtNode child = FTree.Child(Node, i);
      if (!VisibleOnly || ModelVisible(child)) ModelExpandAll(child, VisibleOnly);
    }
  }
  // Goes through all levels, including those without rows, and does not ask NoExpand, which holds
  // back expansion only.
  void ModelCollapse(PVtNode Node)
  {
    if (Node->IsLeaf) return;
    FExpanded[Node] = false;
    for (int i = 0; i < FTree.ChildCount(Node); ++i) ModelCollapse(FTree.Child(Node, i));
  }

  // Swapping changes both sides of data and selection; swapping again restores them.
  void SwapTwice()
  {
    struct TState {
      TVtSides Selected;
      std::uint8_t Exists;
    };
    std::vector<PVtNode> all = Nodes();
    all.push_back(FTree.Root());
    std::vector<TState> before;
    for (PVtNode node : all) before.push_back({node->Selected, TTestTree::D(node).Exists});
    FTree.Swap();
    for (std::size_t i = 0; i < all.size(); ++i) {
      EXPECT_EQ(all[i]->Selected, VtSideSetSwapped(before[i].Selected));
      EXPECT_EQ(FTree.GetExists(all[i], vtsLeft), ((before[i].Exists >> 1) & 1) != 0);
    }
    FTree.Swap();
    for (std::size_t i = 0; i < all.size(); ++i) {
      EXPECT_EQ(all[i]->Selected, before[i].Selected);
      EXPECT_EQ(TTestTree::D(all[i]).Exists, before[i].Exists);
    }
    // Half of the time the tree is left swapped, so later steps also start from that state.
    if (Chance(50)) FTree.Swap();
  }

  // Links, visible counts and the selection count against the structure;
  // row lookups against the rows in display order.
  void CheckStructure(int ExpectedRootCount)
  {
    int selected = 0;
    // Counts the selected nodes on the way, so one walk verifies links, visible counts and the
    // selection count.
    EXPECT_EQ(CheckCounts(FTree.Root(), selected), ExpectedRootCount);
    EXPECT_EQ(FTree.SelCount(), selected);
    const std::vector<PVtNode> rows = Rows(FTree);
    const int n = static_cast<int>(rows.size());
    // A mismatch ends this check, because the lookups below index the collected rows by the tree's
    // count.
    ASSERT_EQ(FTree.VisibleCount(), n);
    for (int k = 0; k < std::min(n, 6); ++k) {
      const int i = Int(n);
      EXPECT_EQ(FTree.NextVisibleEx(nullptr, i + 1), rows[static_cast<std::size_t>(i)]);
      // Counted from the end: with 8 rows, row 5 is reached by 5 - 8 = -3.
      EXPECT_EQ(FTree.NextVisibleEx(nullptr, i - n), rows[static_cast<std::size_t>(i)]);
      // Most steps are between -6 and 6 and the others between -n and n, so both near moves and
      // jumps past either end occur. Those past an end must answer null.
      const int step = Chance(80) ? Int(13) - 6 : Int(2 * n + 1) - n;
      const int target = i + step;
      EXPECT_EQ(FTree.NextVisibleEx(rows[static_cast<std::size_t>(i)], step),
                target >= 0 && target < n ? rows[static_cast<std::size_t>(target)] : nullptr);
      EXPECT_EQ(FTree.VisibleIndex(rows[static_cast<std::size_t>(i)]), i);
    }
  }

  // Answers the node's visible count recomputed from its children.
  int CheckCounts(PVtNode Node, int& Selected)
  {
    int sum = 0;
    for (int i = 0; i < FTree.ChildCount(Node); ++i) {
      PVtNode child = FTree.Child(Node, i);
      EXPECT_EQ(child->Parent, Node);
      EXPECT_EQ(child->Index, i);
      sum += CheckCounts(child, Selected);
    }
    if (!Node->Selected.Empty()) ++Selected;
    EXPECT_FALSE(Node->IsLeaf && Node->Expanded);
    // The root is exempt because its count includes itself and is 1 even when nothing is shown.
    if (Node != FTree.Root() && Node->VisibleCount == 0) {
      EXPECT_EQ(sum, 0);  // nothing visible below a hidden node
      return 0;
    }
    if (!Node->Expanded) {
      EXPECT_EQ(sum, 0);
    }
    // An expanded folder with three visible leaves counts 4, while a visible leaf or collapsed
    // folder counts 1.
    EXPECT_EQ(Node->VisibleCount, 1 + sum);
    return 1 + sum;
  }

  // Runs in the middle of a tree operation, so counts and row lookups must already be right when
  // the event is raised. The model is not consulted here.
  void CountChanged(void*, std::int32_t Row, std::int32_t Delta)
  {
    EXPECT_NE(Delta, 0);
    EXPECT_GE(Row, 0);
    // Removed rows must have been in the list as it was before: row 4 with -4 needs at least 8
    // rows. An insertion may start right after the last row.
    EXPECT_LE(Row + std::max(0, -Delta), FMirrorRows);
    FMirrorRows += Delta;
    EXPECT_EQ(FMirrorRows, FTree.VisibleCount());
    CheckStructure(FMirrorRows + 1);
  }
  void RangeChanged(void*, std::int32_t First, std::int32_t Last)
  {
    // A changed node without a row is reported as -1.
    EXPECT_GE(First, -1);
    EXPECT_LE(First, Last);
    EXPECT_LT(Last, FTree.VisibleCount());
  }
  void NodeVisibleChanged(void*, PVtNode Node, std::int32_t Row)
  {
    EXPECT_TRUE(FTree.Visible(Node));
    EXPECT_EQ(FTree.VisibleIndex(Node), Row);
  }

  std::mt19937 FRandom;
  std::unordered_map<PVtNode, bool> FExpanded;  // declared before the tree, which reports into it when it goes
  int FMirrorRows = 0;                          // the row count a view keeps from the notifications
  int FMostRows = 0;
  TTestTree FTree;
};

TEST(MapTreeProperty, IncrementalStateMatchesRecomputation)
{
  for (unsigned seed : {1u, 2u, 3u}) {
    TRandomTree random(seed);
    for (int step = 0; step < 2000; ++step) {
      random.Step();
      random.Check();
      // A failed assertion inside Check only returns from Check, so the loop looks for failures
      // itself and stops at the first bad step. Later steps would only repeat the damage.
      if (::testing::Test::HasFailure()) FAIL() << "seed " << seed << ", step " << step;
    }
    // Guards the test itself, since a walk that kept the tree tiny would pass without proving
    // much.
    EXPECT_GE(random.MostRows(), 40) << "the walk should reach trees with many rows";
  }
}

}  // namespace
