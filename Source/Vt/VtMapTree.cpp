#include "VtMapTree.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

// Leaves are the common fields only; both headers keep the data area aligned
// for pointers and 64-bit values.
static_assert(sizeof(TVtNode) == 24 && sizeof(TVtFolderNode) == 48);
static_assert(sizeof(TVtNode) % alignof(std::uint64_t) == 0 && sizeof(TVtFolderNode) % alignof(std::uint64_t) == 0);

// Brackets a bulk change with Updating(true) and Updating(false).
class TVtMapTree::TUpdateScope {
public:
  explicit TUpdateScope(TVtMapTree& Tree) : FTree(Tree) { FTree.Updating(true); }
  ~TUpdateScope() { FTree.Updating(false); }
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;

private:
  TVtMapTree& FTree;
};

TVtMapTree::TVtMapTree()
{
  FRoot = CreateNode(false);
  FRoot->VisibleCount = 1;
}

TVtMapTree::~TVtMapTree()
{
  DestroyNode(FRoot);
}

// ---------------------------------------------------------------------------
// Virtual operations

bool TVtMapTree::CanSwapSel() const
{
  return true;
}

bool TVtMapTree::NodeCanExpand(PVtNode Node) const
{
  return true;
}

bool TVtMapTree::NodeCanShow(PVtNode Node) const
{
  return true;
}

int TVtMapTree::NodeCompare(PVtNode A, PVtNode B) const
{
  if (A->IsLeaf != B->IsLeaf) return A->IsLeaf ? 1 : -1;
  const int result = ComparePtr(Data(A), Data(B));
  return FSortDescending ? -result : result;
}

void TVtMapTree::NodeDestroy(PVtNode Node)
{
}

void TVtMapTree::NodeExpandedChanged(PVtNode Node)
{
}

void TVtMapTree::SortChanged()
{
  OnSortChanged.Notify(this);
}

void TVtMapTree::SwapEx(PVtNode Node)
{
}

bool TVtMapTree::GetAsLeaf(PVtNode Node) const
{
  return ChildCount(Node) == 0;
}

bool TVtMapTree::GetExists(PVtNode Node, TVtSide Side) const
{
  return true;
}

void TVtMapTree::Updating(bool Starting)
{
}

PVtNode TVtMapTree::CreateNode(bool AsLeaf)
{
  const TDataType& data = AsLeaf ? FLeafData : FFolderData;
  const std::size_t size = (AsLeaf ? sizeof(TVtNode) : sizeof(TVtFolderNode)) + data.Size;
  void* memory = ::operator new(size);
  std::memset(memory, 0, size);
  PVtNode node = AsLeaf ? new (memory) TVtNode : new (memory) TVtFolderNode;
  node->IsLeaf = AsLeaf;
  if (data.Construct) {
    const auto freeOnFailure = VtOnScopeFail([memory] { ::operator delete(memory); });
    data.Construct(Data(node));
  }
  return node;
}

// ---------------------------------------------------------------------------
// Structure

void TVtMapTree::DestroyNode(PVtNode Node)
{
  if (!Node->IsLeaf) {
    TVtNodeDynArray& children = AsFolder(Node)->Children;
    for (PVtNode child : children) DestroyNode(child);
    children.clear();
  }
  // A hidden node may still carry a selection set on it directly.
  if (!Node->Selected.Empty()) --FSelCount;
  NodeDestroy(Node);
  const TDataType& data = Node->IsLeaf ? FLeafData : FFolderData;
  if (data.Destroy) data.Destroy(Data(Node));
  if (Node->IsLeaf)
    Node->~TVtNode();
  else
    AsFolder(Node)->~TVtFolderNode();
  ::operator delete(Node);
}

void TVtMapTree::SetSizeOfData(std::uint32_t Value)
{
  CheckUntyped();
  if (Value != FFolderData.Size) SetNodeData({Value}, FLeafData);
}

void TVtMapTree::SetSizeOfLeafData(std::uint32_t Value)
{
  CheckUntyped();
  FLeafData.Size = Value;
}

void TVtMapTree::CheckUntyped() const
{
  if (FFolderData.Destroy || FLeafData.Destroy)
    throw EListError("The data sizes of a tree with typed node data are fixed");
}

void TVtMapTree::SetNodeData(const TDataType& Folder, const TDataType& Leaf)
{
  ClearChildren(FRoot);
  PVtNode oldRoot = FRoot;
  TDataType oldFolder = FFolderData;
  const TDataType oldLeaf = FLeafData;
  FFolderData = Folder;
  FLeafData = Leaf;
  {
    const auto restoreOnFailure = VtOnScopeFail([&] {
      FFolderData = oldFolder;
      FLeafData = oldLeaf;
    });
    FRoot = CreateNode(false);
  }
  FRoot->VisibleCount = 1;
  FCacheNode = nullptr;
  // The old root goes with the layout it was made with.
  std::swap(FFolderData, oldFolder);
  DestroyNode(oldRoot);
  std::swap(FFolderData, oldFolder);
}

int TVtMapTree::AddChild(PVtNode Parent, PVtNode Node)
{
  const TVtNodeDynArray& children = AsFolder(Parent)->Children;
  int index = static_cast<int>(children.size());
  if (FSorted) {
    // A child comparing equal gives its own position.
    int lo = 0, hi = index;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      const int order = NodeCompare(children[static_cast<std::size_t>(mid)], Node);
      if (order < 0)
        lo = mid + 1;
      else if (order > 0)
        hi = mid;
      else
        lo = hi = mid;
    }
    index = lo;
  }
  InsertChild(Parent, index, Node);
  return index;
}

void TVtMapTree::InsertChild(PVtNode Parent, int Index, PVtNode Node)
{
  TVtNodeDynArray& children = AsFolder(Parent)->Children;
  if (children.size() == children.capacity())
    children.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(children.size()), 10)));
  children.insert(children.begin() + Index, Node);
  for (std::size_t i = static_cast<std::size_t>(Index); i < children.size(); ++i)
    children[i]->Index = static_cast<std::int32_t>(i);
  Node->Parent = Parent;
  if (RowsShown(Parent)) ShowAt(Node, RowOf(Node));
}

void TVtMapTree::InitChild(PVtNode Parent, TVtNodeDynArray Nodes, int Count)
{
  // Children the parent had already would be lost with its old array.
  ClearChildren(Parent);
  Nodes.resize(std::min(static_cast<std::size_t>(std::max(Count, 0)), Nodes.size()));
  for (std::size_t i = 0; i < Nodes.size(); ++i) {
    Nodes[i]->Parent = Parent;
    Nodes[i]->Index = static_cast<std::int32_t>(i);
  }
  AsFolder(Parent)->Children = std::move(Nodes);
}

void TVtMapTree::Unlink(PVtNode Node)
{
  TVtNodeDynArray& siblings = AsFolder(Node->Parent)->Children;
  siblings.erase(siblings.begin() + Node->Index);
  for (std::size_t i = static_cast<std::size_t>(Node->Index); i < siblings.size(); ++i)
    siblings[i]->Index = static_cast<std::int32_t>(i);
  Node->Parent = nullptr;
  Node->Index = 0;
}

void TVtMapTree::DeleteChild(PVtNode Parent, int Index)
{
  PVtNode node = Child(Parent, Index);
  if (Visible(node)) HideAt(node, VisibleIndex(node));
  Unlink(node);
  DestroyNode(node);
}

void TVtMapTree::DeleteNode(PVtNode Node)
{
  if (Node == FRoot) return;
  if (Node->Parent)
    DeleteChild(Node->Parent, Node->Index);
  else
    DestroyNode(Node);
}

void TVtMapTree::ClearChildren(PVtNode Node)
{
  if (ChildCount(Node) == 0) return;
  TVtNodeDynArray& children = AsFolder(Node)->Children;
  if (RowsShown(Node)) {
    TUpdateScope scope(*this);
    // Each child's rows start right after the node's row once the earlier ones are gone.
    const int row = VisibleIndex(Node) + 1;
    for (PVtNode child : children)
      if (Visible(child)) HideAt(child, row);
  }
  TVtNodeDynArray doomed;
  doomed.swap(children);
  for (PVtNode child : doomed) DestroyNode(child);
}

void TVtMapTree::ClearAll()
{
  ClearChildren(FRoot);
  NodeDestroy(FRoot);
  if (!FRoot->Selected.Empty()) --FSelCount;
  TVtFolderNode* root = AsFolder(FRoot);
  root->Children = TVtNodeDynArray();
  root->Selected = {};
  root->Expanded = false;
  root->VisibleCount = 1;
  // The root's data start over as a new node's would.
  if (FFolderData.Destroy) FFolderData.Destroy(Data(root));
  std::memset(Data(root), 0, FFolderData.Size);
  if (FFolderData.Construct) FFolderData.Construct(Data(root));
  FCacheNode = nullptr;
}

void TVtMapTree::Move(PVtNode Node, PVtNode NewParent, int Index)
{
  if (Node->Parent == NewParent && Node->Index == Index) return;
  // Moving the root, into a leaf or into the node's own subtree would tear the tree apart.
  if (Node == FRoot || NewParent->IsLeaf || Node == NewParent || IsAncestor(Node, NewParent)) return;
  if (Visible(Node)) HideAt(Node, VisibleIndex(Node));
  if (Node->Parent) Unlink(Node);
  InsertChild(NewParent, Index, Node);
}

// ---------------------------------------------------------------------------
// Read access

int TVtMapTree::Level(PVtNode Node)
{
  int level = -1;
  for (PVtNode p = Node->Parent; p; p = p->Parent) ++level;
  return level;
}

bool TVtMapTree::IsAncestor(PVtNode Ancestor, PVtNode Node)
{
  if (!Node) return !Ancestor;
  for (PVtNode p = Node->Parent;; p = p->Parent) {
    if (p == Ancestor) return true;
    if (!p) return false;
  }
}

void TVtMapTree::GetPath(PVtNode Node, std::vector<int>& Path)
{
  Path.clear();
  for (PVtNode p = Node; p->Parent; p = p->Parent) Path.push_back(p->Index);
  std::reverse(Path.begin(), Path.end());
}

int TVtMapTree::ComparePaths(PVtNode A, PVtNode B)
{
  std::vector<int> pathA, pathB;
  GetPath(A, pathA);
  GetPath(B, pathB);
  const std::size_t common = std::min(pathA.size(), pathB.size());
  for (std::size_t i = 0; i < common; ++i)
    if (pathA[i] != pathB[i]) return pathA[i] - pathB[i];
  return static_cast<int>(pathA.size()) - static_cast<int>(pathB.size());
}

bool TVtMapTree::InRange(PVtNode Node, PVtNode A, PVtNode B)
{
  if (Node == A || Node == B) return true;
  if (A == B) return false;
  if (ComparePaths(A, B) > 0) std::swap(A, B);
  return ComparePaths(A, Node) < 0 && ComparePaths(Node, B) < 0;
}

// ---------------------------------------------------------------------------
// Rows
//
// A visible expanded folder has VisibleCount = 1 + the sum over its children,
// so the offset of a child's row from its parent's row can be summed from
// either end of the sibling array; the shorter end is used. The root counts as
// row -1.
void TVtMapTree::HideChildren(PVtNode Parent, const std::function<bool(PVtNode)>& Doomed)
{
  if (ChildCount(Parent) == 0 || !RowsShown(Parent)) return;
  TUpdateScope scope(*this);
  // A hidden child's rows are gone, so the next child starts where it did.
  int row = VisibleIndex(Parent) + 1;
  for (PVtNode child : AsFolder(Parent)->Children) {
    if (!Visible(child)) continue;
    if (Doomed(child))
      HideAt(child, row);
    else
      row += child->VisibleCount;
  }
}

void TVtMapTree::DeleteChildren(PVtNode Parent, const std::function<bool(PVtNode)>& Doomed)
{
  if (ChildCount(Parent) == 0) return;
  TUpdateScope scope(*this);
  HideChildren(Parent, Doomed);
  TVtNodeDynArray& children = AsFolder(Parent)->Children;
  TVtNodeDynArray doomed;
  std::size_t kept = 0;
  for (PVtNode child : children) {
    if (Doomed(child)) {
      doomed.push_back(child);
      continue;
    }
    child->Index = static_cast<std::int32_t>(kept);
    children[kept++] = child;
  }
  children.resize(kept);
  FCacheNode = nullptr;
  for (PVtNode child : doomed) {
    child->Parent = nullptr;
    child->Index = 0;
    DestroyNode(child);
  }
}

int TVtMapTree::Depth(PVtNode Node)
{
  int depth = 0;
  for (PVtNode p = Node->Parent; p; p = p->Parent) ++depth;
  return depth;
}

// Row of Node minus row of its parent, for a parent that shows its rows.
int TVtMapTree::RowOffset(PVtNode Node)
{
  PVtNode parent = Node->Parent;
  const TVtNodeDynArray& siblings = AsFolder(parent)->Children;
  const int i = Node->Index;
  const int n = static_cast<int>(siblings.size());
  if (i <= n - 1 - i) {
    int offset = 1;
    for (int j = 0; j < i; ++j) offset += siblings[static_cast<std::size_t>(j)]->VisibleCount;
    return offset;
  }
  int offset = parent->VisibleCount - Node->VisibleCount;
  for (int j = i + 1; j < n; ++j) offset -= siblings[static_cast<std::size_t>(j)]->VisibleCount;
  return offset;
}

// Row of To minus row of From, two children of the same parent.
int TVtMapTree::SiblingRowDistance(PVtNode From, PVtNode To)
{
  const TVtNodeDynArray& siblings = AsFolder(From->Parent)->Children;
  const int n = static_cast<int>(siblings.size());
  const int a = From->Index, b = To->Index;
  if (std::min(a, n - 1 - a) + std::min(b, n - 1 - b) < std::abs(b - a)) return RowOffset(To) - RowOffset(From);
  int rows = 0;
  for (int i = std::min(a, b); i < std::max(a, b); ++i) rows += siblings[static_cast<std::size_t>(i)]->VisibleCount;
  return b > a ? rows : -rows;
}

// The first visible node after Node's subtree in display order.
PVtNode TVtMapTree::FirstVisibleAfter(PVtNode Node)
{
  for (PVtNode p = Node; p->Parent; p = p->Parent) {
    const TVtNodeDynArray& siblings = AsFolder(p->Parent)->Children;
    for (std::size_t i = static_cast<std::size_t>(p->Index) + 1; i < siblings.size(); ++i)
      if (Visible(siblings[i])) return siblings[i];
  }
  return nullptr;
}

// The row Node has, or would have when shown; its parent must show its rows.
// With a cached row, both nodes climb to their nearest common ancestor and
// only the rows between them are counted.
int TVtMapTree::RowOf(PVtNode Node)
{
  if (Node == FRoot) return -1;
  if (Node == FCacheNode) return FCacheRow;
  if (!FCacheNode) {
    int row = -1;
    for (PVtNode p = Node; p != FRoot; p = p->Parent) row += RowOffset(p);
    return row;
  }
  PVtNode x = Node, y = FCacheNode;
  int dx = 0, dy = 0;  // row(Node) - row(x) and row(cache) - row(y)
  int depthX = Depth(x), depthY = Depth(y);
  for (; depthX > depthY; --depthX, x = x->Parent) dx += RowOffset(x);
  for (; depthY > depthX; --depthY, y = y->Parent) dy += RowOffset(y);
  while (x != y && x->Parent != y->Parent) {
    dx += RowOffset(x);
    x = x->Parent;
    dy += RowOffset(y);
    y = y->Parent;
  }
  if (x != y) dx += SiblingRowDistance(y, x);
  return FCacheRow - dy + dx;
}

int TVtMapTree::VisibleIndex(PVtNode Node)
{
  if (Node == FRoot || !Visible(Node)) return -1;
  FCacheRow = RowOf(Node);
  FCacheNode = Node;
  return FCacheRow;
}

// The node at Row. Near the cached row it climbs out of the cached node over
// the siblings in between, else it descends from the root; inside a folder it
// counts from whichever end of the children is nearer.
PVtNode TVtMapTree::NodeAtRow(int Row)
{
  const int count = VisibleCount();
  if (Row < 0 || Row >= count) return nullptr;
  PVtNode node = FRoot;
  int row = -1;
  if (FCacheNode && std::abs(Row - FCacheRow) < std::min(Row + 1, count - Row)) {
    node = FCacheNode;
    row = FCacheRow;
    while (Row < row || Row >= row + node->VisibleCount) {
      PVtNode parent = node->Parent;
      const TVtNodeDynArray& siblings = AsFolder(parent)->Children;
      const int n = static_cast<int>(siblings.size());
      int i = node->Index;
      if (Row > row) {
        int r = row + node->VisibleCount;
        for (++i; i < n && Row >= r + siblings[static_cast<std::size_t>(i)]->VisibleCount; ++i)
          r += siblings[static_cast<std::size_t>(i)]->VisibleCount;
        if (i < n) {
          node = siblings[static_cast<std::size_t>(i)];
          row = r;
        } else {
          node = parent;
          row = r - parent->VisibleCount;
        }
      } else {
        int r = row;
        for (--i; i >= 0; --i) {
          r -= siblings[static_cast<std::size_t>(i)]->VisibleCount;
          if (Row >= r) break;
        }
        if (i >= 0) {
          node = siblings[static_cast<std::size_t>(i)];
          row = r;
        } else {
          node = parent;
          row = r - 1;
        }
      }
    }
  }
  while (row != Row) {
    const TVtNodeDynArray& children = AsFolder(node)->Children;
    const int ahead = Row - row - 1;
    if (ahead < node->VisibleCount - 1 - ahead) {
      int r = row + 1;
      for (PVtNode child : children) {
        if (Row < r + child->VisibleCount) {
          node = child;
          row = r;
          break;
        }
        r += child->VisibleCount;
      }
    } else {
      int r = row + node->VisibleCount;
      for (auto it = children.rbegin(); it != children.rend(); ++it) {
        r -= (*it)->VisibleCount;
        if (Row >= r) {
          node = *it;
          row = r;
          break;
        }
      }
    }
  }
  FCacheNode = node;
  FCacheRow = Row;
  return node;
}

PVtNode TVtMapTree::NextVisibleEx(PVtNode Node, int N)
{
  const int row = Node ? VisibleIndex(Node) : N > 0 ? -1 : VisibleCount();
  return NodeAtRow(row + N);
}

void TVtMapTree::AddToAncestors(PVtNode Node, int Delta)
{
  for (PVtNode p = Node->Parent; p; p = p->Parent) p->VisibleCount += Delta;
}

void TVtMapTree::RowsInserted(int Row, int Count)
{
  if (FCacheNode && FCacheRow >= Row) FCacheRow += Count;
}

// Count rows at Row, the visible rows of Block's subtree or of its children,
// were removed. A cached node among them gives way to the next visible node.
void TVtMapTree::RowsRemoved(int Row, int Count, PVtNode Block)
{
  if (!FCacheNode || FCacheRow < Row) return;
  if (FCacheRow >= Row + Count) {
    FCacheRow -= Count;
  } else {
    FCacheNode = FirstVisibleAfter(Block);
    FCacheRow = Row;
  }
}

// ---------------------------------------------------------------------------
// Showing and hiding

// Makes Node a row when NodeCanShow agrees, with the rows of its children when
// it is expanded; answers the rows added. Ancestors are left to the caller.
int TVtMapTree::ShowSubtree(PVtNode Node)
{
  if (!NodeCanShow(Node)) return 0;
  Node->VisibleCount = 1 + (Node->Expanded ? ShowChildren(Node) : 0);
  return Node->VisibleCount;
}

int TVtMapTree::ShowChildren(PVtNode Node)
{
  const TVtNodeDynArray& children = AsFolder(Node)->Children;
  int rows = 0;
  for (auto it = children.rbegin(); it != children.rend(); ++it) rows += ShowSubtree(*it);
  return rows;
}

// Hides Node and its visible descendants, dropping their selections; answers
// how many selections were dropped. Ancestors are left to the caller.
int TVtMapTree::HideSubtree(PVtNode Node)
{
  int deselected = 0;
  if (Node->Expanded)
    for (PVtNode child : AsFolder(Node)->Children)
      if (Visible(child)) deselected += HideSubtree(child);
  Node->VisibleCount = 0;
  if (!Node->Selected.Empty()) {
    Node->Selected = {};
    --FSelCount;
    ++deselected;
  }
  return deselected;
}

void TVtMapTree::NotifyDeselected(int Count)
{
  for (int i = 0; i < Count; ++i) OnSelChanged.Notify(this);
}

void TVtMapTree::ShowAt(PVtNode Node, int Row)
{
  const int rows = ShowSubtree(Node);
  if (rows == 0) return;
  AddToAncestors(Node, rows);
  RowsInserted(Row, rows);
  FCacheNode = Node;
  FCacheRow = Row;
  OnCountChanged.Notify(this, Row, rows);
  if (Row > 0) OnNodeVisibleChanged.Notify(this, Node, Row);
}

// Handlers hear of the dropped selections and the removed rows once the
// counts and the row cache are consistent again.
void TVtMapTree::HideAt(PVtNode Node, int Row)
{
  OnNodeVisibleChanged.Notify(this, Node, Row);
  const int rows = Node->VisibleCount;
  const int deselected = HideSubtree(Node);
  AddToAncestors(Node, -rows);
  RowsRemoved(Row, rows, Node);
  NotifyDeselected(deselected);
  OnCountChanged.Notify(this, Row, -rows);
}

// Hides the rows below a visible node at Row (-1 for the root) and repaints its row.
void TVtMapTree::HideChildRows(PVtNode Node, int Row)
{
  const int rows = Node->VisibleCount - 1;
  int deselected = 0;
  for (PVtNode child : AsFolder(Node)->Children)
    if (Visible(child)) deselected += HideSubtree(child);
  Node->VisibleCount = 1;
  AddToAncestors(Node, -rows);
  RowsRemoved(Row + 1, rows, Node);
  NotifyDeselected(deselected);
  if (rows > 0) OnCountChanged.Notify(this, Row + 1, -rows);
  if (Row >= 0) OnRangeChanged.Notify(this, Row, Row);
}

void TVtMapTree::SetVisible(PVtNode Node, bool Value)
{
  PVtNode parent = Node->Parent;
  if (!parent || !RowsShown(parent) || Visible(Node) == Value) return;
  TUpdateScope scope(*this);
  if (Value)
    ShowAt(Node, RowOf(Node));
  else
    HideAt(Node, VisibleIndex(Node));
}

void TVtMapTree::RefreshChildren(PVtNode Node)
{
  if (Node->IsLeaf || !RowsShown(Node)) return;
  TUpdateScope scope(*this);
  int row = VisibleIndex(Node) + 1;
  RefreshRows(Node, row);
}

// Row is the row of the first child of Node and advances past its subtree.
void TVtMapTree::RefreshRows(PVtNode Node, int& Row)
{
  const TVtNodeDynArray& children = AsFolder(Node)->Children;
  for (std::size_t i = 0; i < children.size(); ++i) {
    PVtNode child = children[i];
    const bool show = NodeCanShow(child);
    if (Visible(child)) {
      if (!show) {
        HideAt(child, Row);
      } else {
        ++Row;
        if (child->Expanded) RefreshRows(child, Row);
      }
    } else if (show) {
      ShowAt(child, Row);
      Row += child->VisibleCount;
    }
  }
}

// ---------------------------------------------------------------------------
// Expanding and collapsing

bool TVtMapTree::Expand(PVtNode Node, int Row)
{
  if (Node->IsLeaf || !NodeCanExpand(Node)) return false;
  if (Node->Expanded) return true;
  Node->Expanded = true;
  if (Visible(Node)) {
    const int rows = ShowChildren(Node);
    if (rows > 0) {
      Node->VisibleCount += rows;
      AddToAncestors(Node, rows);
      RowsInserted(Row + 1, rows);
      OnCountChanged.Notify(this, Row + 1, rows);
    }
    if (Row >= 0) OnRangeChanged.Notify(this, Row, Row);
  }
  return true;
}

void TVtMapTree::SetExpanded(PVtNode Node, bool Value)
{
  if (Node->IsLeaf || Node->Expanded == Value) return;
  {
    TUpdateScope scope(*this);
    if (Value) {
      Expand(Node, VisibleIndex(Node));
    } else {
      Node->Expanded = false;
      if (Visible(Node)) HideChildRows(Node, VisibleIndex(Node));
    }
  }
  NodeExpandedChanged(Node);
}

// Clears Expanded of Node and every folder below it.
void TVtMapTree::CollapseFlags(PVtNode Node)
{
  if (Node->IsLeaf) return;
  if (Node->Expanded) {
    Node->Expanded = false;
    NodeExpandedChanged(Node);
  }
  const TVtNodeDynArray& children = AsFolder(Node)->Children;
  for (std::size_t i = 0; i < children.size(); ++i) CollapseFlags(children[i]);
}

void TVtMapTree::CollapseAll(PVtNode Node)
{
  if (Node->IsLeaf) return;
  TUpdateScope scope(*this);
  const TVtNodeDynArray& children = AsFolder(Node)->Children;
  if (Node == FRoot) {
    // The top-level rows stay; everything below them goes.
    int row = 0;
    for (PVtNode child : children)
      if (Visible(child)) {
        if (child->Expanded) HideChildRows(child, row);
        row += child->VisibleCount;
      }
    for (std::size_t i = 0; i < children.size(); ++i) CollapseFlags(children[i]);
  } else {
    if (RowsShown(Node)) HideChildRows(Node, VisibleIndex(Node));
    CollapseFlags(Node);
  }
}

// Expands Node, whose row is Row (-1 when it has none), and the folders below
// it in pre-order. Already expanded folders are descended into without being
// expanded again.
void TVtMapTree::ExpandTree(PVtNode Node, int Row, bool VisibleOnly)
{
  if (Node->IsLeaf) return;
  const bool wasExpanded = Node->Expanded;
  if (!Expand(Node, Row)) return;
  if (!wasExpanded) NodeExpandedChanged(Node);
  const TVtNodeDynArray& children = AsFolder(Node)->Children;
  int row = Row + 1;
  for (std::size_t i = 0; i < children.size(); ++i) {
    PVtNode child = children[i];
    const bool shown = Visible(child);
    if (!shown && VisibleOnly) continue;
    ExpandTree(child, shown ? row : -1, VisibleOnly);
    if (shown) row += child->VisibleCount;
  }
}

void TVtMapTree::ExpandAll(PVtNode Node)
{
  TUpdateScope scope(*this);
  ExpandTree(Node, VisibleIndex(Node), false);
}

void TVtMapTree::ExpandAllVisible(PVtNode Node)
{
  if (!Visible(Node)) return;
  TUpdateScope scope(*this);
  ExpandTree(Node, VisibleIndex(Node), true);
}

// ---------------------------------------------------------------------------
// Selection

void TVtMapTree::SetSelected(PVtNode Node, TVtSides Sides)
{
  const TVtSides old = Node->Selected;
  if (old == Sides) return;
  TUpdateScope scope(*this);
  Node->Selected = Sides;
  if (old.Empty())
    ++FSelCount;
  else if (Sides.Empty())
    --FSelCount;
  OnSelChanged.Notify(this);
  const int row = VisibleIndex(Node);
  OnRangeChanged.Notify(this, row, row);
}

void TVtMapTree::SelectAll(TVtSides Sides)
{
  SelectCustom([Sides](void*, PVtNode, TVtSides& ASides) { ASides = Sides; });
}

void TVtMapTree::SelectCustom(const TVtSelectCustomCallback& Callback)
{
  if (VisibleCount() == 0) return;
  TUpdateScope scope(*this);
  for (PVtNode node = NodeAtRow(0); node; node = NextVisible(true, node)) {
    TVtSides sides = node->Selected;
    Callback(this, node, sides);
    SetSelected(node, sides);
  }
}

void TVtMapTree::SelectRange(PVtNode A, PVtNode B, TVtSides Sides, bool Add)
{
  auto apply = [&](PVtNode Node) { SetSelected(Node, Add ? Node->Selected + Sides : Node->Selected - Sides); };
  if (A == B) {
    apply(A);
    return;
  }
  if (!Visible(A)) return;
  TUpdateScope scope(*this);
  for (PVtNode node = A; node; node = NextVisible(true, node)) {
    apply(node);
    if (node == B) break;
  }
}

PVtNode TVtMapTree::NextSelected(bool Forward, PVtNode Node)
{
  if (FSelCount == 0) return nullptr;
  for (PVtNode node = NextVisible(Forward, Node); node; node = NextVisible(Forward, node))
    if (!node->Selected.Empty()) return node;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Navigation

PVtNode TVtMapTree::Next(bool Forward, PVtNode Node) const
{
  if (Forward) {
    if (!Node) Node = FRoot;
    if (ChildCount(Node) > 0) return Child(Node, 0);
    for (; Node->Parent; Node = Node->Parent)
      if (PVtNode sibling = NextSibling(true, Node)) return sibling;
    return nullptr;
  }
  PVtNode node;
  if (!Node) {
    node = FRoot;
  } else {
    if (!Node->Parent) return nullptr;
    node = NextSibling(false, Node);
    if (!node) return Node->Parent == FRoot ? nullptr : Node->Parent;
  }
  while (ChildCount(node) > 0) node = Child(node, ChildCount(node) - 1);
  return node == FRoot ? nullptr : node;
}

PVtNode TVtMapTree::NextSibling(bool Forward, PVtNode Node)
{
  PVtNode parent = Node->Parent;
  if (!parent) return nullptr;
  const int i = Node->Index + (Forward ? 1 : -1);
  return i >= 0 && i < ChildCount(parent) ? Child(parent, i) : nullptr;
}

PVtNode TVtMapTree::NextVisibleSibling(bool Forward, PVtNode Node)
{
  PVtNode parent = Node->Parent;
  if (!parent || !RowsShown(parent)) return nullptr;
  const TVtNodeDynArray& siblings = AsFolder(parent)->Children;
  const int step = Forward ? 1 : -1;
  for (int i = Node->Index + step; i >= 0 && i < static_cast<int>(siblings.size()); i += step)
    if (Visible(siblings[static_cast<std::size_t>(i)])) return siblings[static_cast<std::size_t>(i)];
  return nullptr;
}

PVtNode TVtMapTree::NextVisible(bool Forward, PVtNode Node)
{
  return NextVisibleEx(Node, Forward ? 1 : -1);
}

PVtNode TVtMapTree::NextExists(bool Forward, TVtSide Side, PVtNode Node)
{
  for (PVtNode node = NextVisible(Forward, Node); node; node = NextVisible(Forward, node))
    if (GetExists(node, Side)) return node;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Sorting

void TVtMapTree::SortChildren(PVtNode Node)
{
  // Rows below any sorted folder may move, not only below the root.
  FCacheNode = nullptr;
  if (!Node->IsLeaf) {
    TVtNodeDynArray& children = AsFolder(Node)->Children;
    const auto less = [this](PVtNode A, PVtNode B) { return NodeCompare(A, B) < 0; };
    // A key that orders the rows as they stand (a swap that sorts by the
    // other side, a sort asked for again) leaves them, rows of equal keys
    // too: one look at each pair instead of a sort of them all.
    if (!std::is_sorted(children.begin(), children.end(), less)) {
      std::sort(children.begin(), children.end(), less);
      for (std::size_t i = 0; i < children.size(); ++i) children[i]->Index = static_cast<std::int32_t>(i);
    }
    for (std::size_t i = 0; i < children.size(); ++i)
      if (!children[i]->IsLeaf) SortChildren(children[i]);
  }
  if (Node == FRoot) SortChanged();
}

void TVtMapTree::SetSorted(bool Value)
{
  if (Value == FSorted) return;
  FSorted = Value;
  if (Value) SortChildren(FRoot);
}

void TVtMapTree::SetSort(TVtSide Side, int Column, bool Descending)
{
  if (Side == FSortSide && Column == FSortColumn && Descending == FSortDescending) return;
  FSortSide = Side;
  FSortColumn = Column;
  FSortDescending = Descending;
  SortChildren(FRoot);
}

// ---------------------------------------------------------------------------
// Side changes

void TVtMapTree::Swap()
{
  TUpdateScope scope(*this);
  const bool swapSelection = CanSwapSel();
  for (PVtNode node = FRoot; node; node = Next(true, node)) {
    SwapEx(node);
    if (swapSelection) SetSelected(node, VtSideSetSwapped(node->Selected));
  }
  if (VisibleCount() > 0) OnRangeChanged.Notify(this, 0, VisibleCount() - 1);
}

void TVtMapTree::SiblingChanged(PVtNode Node, TVtSide Side)
{
  PVtNode parent = Node->Parent;
  if (!parent || parent == FRoot || !Visible(Node)) return;
  for (PVtNode s = NextVisibleSibling(true, Node); s; s = NextVisibleSibling(true, s))
    if (GetExists(s, Side)) return;
  PVtNode above = parent;
  for (PVtNode s = NextVisibleSibling(false, Node); s; s = NextVisibleSibling(false, s))
    if (GetExists(s, Side)) {
      above = s;
      break;
    }
  const int first = VisibleIndex(above) + 1;
  const int last = VisibleIndex(Node) - 1;
  if (first <= last) OnRangeChanged.Notify(this, first, last);
}

void TVtMapTree::NodeChanged(PVtNode Node)
{
  if (Node == FRoot || !Visible(Node)) return;
  const int row = VisibleIndex(Node);
  OnRangeChanged.Notify(this, row, row);
}
