// The data model behind tree-shaped comparison displays: a tree of nodes that
// are rows, shown or hidden, expanded or collapsed and selected per side. Every
// node keeps the number of visible rows of its subtree, so rows and nodes are
// found from each other without walking the whole tree, and views are told
// exactly which rows appeared, disappeared or need repainting.
#pragma once

#include "VtClasses.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <vector>

struct TVtNode;
using PVtNode = TVtNode*;
using TVtNodeDynArray = std::vector<PVtNode>;

// The fields every node has. A leaf is exactly this record followed by its data
// area, so that leaves (usually the great majority) stay small.
struct TVtNode {
  PVtNode Parent = nullptr;         // nullptr only for the root
  std::int32_t Index = 0;           // position in the parent's children
  std::int32_t VisibleCount = 0;    // visible rows of the subtree including the node; 0 when hidden
  TVtSides Selected;                // the sides on which the row is selected
  bool IsLeaf = false;              // fixed at creation; a leaf has no children
  bool Expanded = false;            // always false for leaves
};

// A folder node: the common fields, its children, then its data area.
struct TVtFolderNode : TVtNode {
  TVtNodeDynArray Children;         // size() is the child count; capacity grows by VtNewLength
};

using TVtInteger2Event = TVtMethodEvent<std::int32_t, std::int32_t>;
using TVtInteger2EventList = TVtMethodEventList<std::int32_t, std::int32_t>;
using TVtNodeVisibleChangedEvent = TVtMethodEvent<PVtNode, std::int32_t>;
using TVtNodeVisibleChangedEventList = TVtMethodEventList<PVtNode, std::int32_t>;

// Receives the current sides of a row and may change them.
using TVtSelectCustomCallback = std::function<void(void* Sender, PVtNode ANode, TVtSides& ASides)>;

// The tree owns its nodes. Subclasses keep their own data in the data area of
// every node and answer the virtual questions below from it.
//
// Rows: the root is never a row; its children become rows once it is
// expanded. A node is a row (visible) only while its parent is a visible,
// expanded folder, and whether it is becomes decided from NodeCanShow each
// time rows are shown (expanding, inserting, refreshing).
//
// A subclass that releases data in NodeDestroy must call ClearAll in its own
// destructor: by the time this class's destructor frees the nodes, the
// subclass's overrides no longer run.
class TVtMapTree {
public:
  TVtMapTree();
  TVtMapTree(const TVtMapTree&) = delete;
  TVtMapTree& operator=(const TVtMapTree&) = delete;
  virtual ~TVtMapTree();

  // Node ranges: OnCountChanged(Row, Delta) rows were inserted (Delta > 0) or
  // removed at Row; OnRangeChanged(First, Last) rows to repaint;
  // OnNodeVisibleChanged(Node, Row) a node is shown (Row > 0) or about to be hidden.
  TVtInteger2EventList OnCountChanged;
  TVtInteger2EventList OnRangeChanged;
  TVtNodeVisibleChangedEventList OnNodeVisibleChanged;
  TVtNotifyEventList OnSelChanged;
  TVtNotifyEventList OnSortChanged;

  // --- Virtual questions and operations ---
  virtual bool CanSwapSel() const;                       // Swap also swaps the selection sides
  virtual bool NodeCanExpand(PVtNode Node) const;
  virtual bool NodeCanShow(PVtNode Node) const;          // a row when its parent's rows are shown
  virtual int NodeCompare(PVtNode A, PVtNode B) const;   // folders first, then by data address
  virtual bool GetAsLeaf(PVtNode Node) const;            // drawn without an expander
  virtual bool GetExists(PVtNode Node, TVtSide Side) const;
  virtual void CollapseAll(PVtNode Node);
  // A zero-filled node with a data area of SizeOfData or SizeOfLeafData bytes.
  virtual PVtNode CreateNode(bool AsLeaf);
  virtual void ExpandAll(PVtNode Node);
  virtual void ExpandAllVisible(PVtNode Node);
  // Sorts the children of Node with NodeCompare, then those of every folder child.
  virtual void SortChildren(PVtNode Node);

  // --- Structure ---
  PVtNode Root() const { return FRoot; }
  std::uint32_t SizeOfData() const { return FFolderData.Size; }
  // A change clears the whole tree and creates the root again with the new size.
  void SetSizeOfData(std::uint32_t Value);
  std::uint32_t SizeOfLeafData() const { return FLeafData.Size; }
  // Takes effect for leaves created afterwards.
  void SetSizeOfLeafData(std::uint32_t Value);

  // Data areas that hold C++ objects: the tree constructs a TFolder in every
  // folder node and a TLeaf in every leaf it creates (after zero-filling), and
  // destroys them right after NodeDestroy, so no path leaks or frees them
  // twice. Clears the whole tree; the sizes are then fixed (changing them raises).
  template <typename TFolder, typename TLeaf = TFolder>
  void SetDataTypes()
  {
    SetNodeData(DataTypeOf<TFolder>(), DataTypeOf<TLeaf>());
  }
  // The data area of a node as the type given to SetDataTypes.
  template <typename T>
  static T& DataAs(PVtNode Node)
  {
    return *std::launder(static_cast<T*>(Data(Node)));
  }

  // Inserts at the sorted position when Sorted, else at the end; answers the position.
  int AddChild(PVtNode Parent, PVtNode Node);
  void InsertChild(PVtNode Parent, int Index, PVtNode Node);
  // Hands a parent whose children are not shown a whole children array (the
  // first Count entries are the children) without showing rows or raising events.
  void InitChild(PVtNode Parent, TVtNodeDynArray Nodes, int Count);
  void DeleteChild(PVtNode Parent, int Index);
  void DeleteNode(PVtNode Node);
  void ClearChildren(PVtNode Node);
  // Hides, or deletes, the children Doomed names, in one pass over Parent's
  // children: many rows leave in linear time.
  void HideChildren(PVtNode Parent, const std::function<bool(PVtNode)>& Doomed);
  void DeleteChildren(PVtNode Parent, const std::function<bool(PVtNode)>& Doomed);
  void ClearAll();
  // Index is the position among NewParent's children once Node was taken out.
  void Move(PVtNode Node, PVtNode NewParent, int Index);

  // --- Read access ---
  static PVtNode Parent(PVtNode Node) { return Node->Parent; }
  static PVtNode Child(PVtNode Node, int I) { return AsFolder(Node)->Children[static_cast<std::size_t>(I)]; }
  static int ChildCount(PVtNode Node)
  {
    return Node->IsLeaf ? 0 : static_cast<int>(AsFolder(Node)->Children.size());
  }
  static int IndexOf(PVtNode Node) { return Node->Index; }
  static bool IsLeaf(PVtNode Node) { return Node->IsLeaf; }
  bool AsLeaf(PVtNode Node) const { return GetAsLeaf(Node); }
  // The node's data area; 8-byte aligned and stable for the node's lifetime.
  static void* Data(PVtNode Node)
  {
    return reinterpret_cast<char*>(Node) + (Node->IsLeaf ? sizeof(TVtNode) : sizeof(TVtFolderNode));
  }
  static int Level(PVtNode Node);  // -1 for the root, 0 for its children
  // Whether Ancestor is a strict ancestor of Node; with a nullptr argument,
  // true only when Ancestor is nullptr.
  static bool IsAncestor(PVtNode Ancestor, PVtNode Node);
  // The Index values from the top-level ancestor down to Node; empty for the root.
  static void GetPath(PVtNode Node, std::vector<int>& Path);
  // Tree order: the first differing path element decides, else the shorter path.
  static int ComparePaths(PVtNode A, PVtNode B);
  // Node is A or B, or lies strictly between them in tree order.
  static bool InRange(PVtNode Node, PVtNode A, PVtNode B);

  // --- Visibility ---
  static bool Visible(PVtNode Node) { return Node->VisibleCount > 0; }
  // Shows or hides the row now, when the parent is a visible expanded folder.
  void SetVisible(PVtNode Node, bool Value);
  // Shows or hides every descendant whose NodeCanShow answer no longer
  // matches its visibility.
  void RefreshChildren(PVtNode Node);
  int VisibleCount() const { return FRoot->VisibleCount - 1; }
  int VisibleIndex(PVtNode Node);  // the node's row; -1 for the root and hidden nodes
  // The node N rows after (N > 0) or -N rows before (N < 0) Node. From
  // nullptr, N = 1 gives the first row and N = -1 the last. nullptr when the
  // rows run out.
  PVtNode NextVisibleEx(PVtNode Node, int N);

  // --- Expanding and collapsing ---
  static bool Expanded(PVtNode Node) { return Node->Expanded; }
  // Expands Node whose row is Row (-1 for the root or a hidden node). False
  // when NodeCanExpand refuses or Node is a leaf.
  bool Expand(PVtNode Node, int Row);
  void SetExpanded(PVtNode Node, bool Value);

  // --- Selection ---
  int SelCount() const { return FSelCount; }
  static TVtSides Selected(PVtNode Node) { return Node->Selected; }
  void SetSelected(PVtNode Node, TVtSides Sides);
  void SelectAll(TVtSides Sides);  // every row gets exactly Sides
  void SelectCustom(const TVtSelectCustomCallback& Callback);
  // Adds Sides to (or removes them from) every row from A to B inclusive; B
  // must not come before A. The walk stops at the last row when B is no row after A.
  void SelectRange(PVtNode A, PVtNode B, TVtSides Sides, bool Add);
  PVtNode NextSelected(bool Forward, PVtNode Node);

  // --- Navigation ---
  // Full depth-first order, visible or not; from nullptr the first or last node.
  PVtNode Next(bool Forward, PVtNode Node) const;
  static PVtNode NextSibling(bool Forward, PVtNode Node);
  static PVtNode NextVisibleSibling(bool Forward, PVtNode Node);
  PVtNode NextVisible(bool Forward, PVtNode Node);
  PVtNode NextExists(bool Forward, TVtSide Side, PVtNode Node);

  // --- Sorting ---
  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  TVtSide SortSide() const { return FSortSide; }
  int SortColumn() const { return FSortColumn; }
  bool SortDescending() const { return FSortDescending; }
  // Stores a new sort key and sorts the whole tree, whether Sorted or not.
  void SetSort(TVtSide Side, int Column, bool Descending);

  // --- Side changes ---
  // Exchanges sides 0 and 1 of every node (SwapEx) and of the selection.
  void Swap();
  // Repaints the rows whose drawing on Side depends on Node's existence there.
  void SiblingChanged(PVtNode Node, TVtSide Side);
  void NodeChanged(PVtNode Node);

protected:
  virtual void NodeDestroy(PVtNode Node);          // before the node's memory is freed
  virtual void NodeExpandedChanged(PVtNode Node);  // after a node was expanded or collapsed
  virtual void SortChanged();                      // notifies OnSortChanged
  virtual void SwapEx(PVtNode Node);               // swaps the per-side data of one node
  // Called with true before and false after every bulk change.
  virtual void Updating(bool Starting);

private:
  class TUpdateScope;

  // The layout of one kind of data area; Construct and Destroy are nullptr
  // for plain zero-filled bytes.
  struct TDataType {
    std::uint32_t Size = 0;
    void (*Construct)(void* Area) = nullptr;
    void (*Destroy)(void* Area) = nullptr;
  };
  template <typename T>
  static TDataType DataTypeOf()
  {
    static_assert(alignof(T) <= alignof(std::uint64_t), "node data areas are 8-byte aligned");
    return {sizeof(T), [](void* Area) { new (Area) T(); }, [](void* Area) { static_cast<T*>(Area)->~T(); }};
  }
  void SetNodeData(const TDataType& Folder, const TDataType& Leaf);
  void CheckUntyped() const;

  static TVtFolderNode* AsFolder(PVtNode Node) { return static_cast<TVtFolderNode*>(Node); }
  static bool RowsShown(PVtNode Node) { return Node->VisibleCount > 0 && Node->Expanded; }

  void DestroyNode(PVtNode Node);
  void Unlink(PVtNode Node);

  // Rows and the row cache.
  static int Depth(PVtNode Node);
  static int RowOffset(PVtNode Node);
  static int SiblingRowDistance(PVtNode From, PVtNode To);
  static PVtNode FirstVisibleAfter(PVtNode Node);
  int RowOf(PVtNode Node);
  PVtNode NodeAtRow(int Row);
  static void AddToAncestors(PVtNode Node, int Delta);
  void RowsInserted(int Row, int Count);
  void RowsRemoved(int Row, int Count, PVtNode Block);

  // Showing and hiding rows.
  int ShowSubtree(PVtNode Node);
  int ShowChildren(PVtNode Node);
  int HideSubtree(PVtNode Node);
  void ShowAt(PVtNode Node, int Row);
  void HideAt(PVtNode Node, int Row);
  void HideChildRows(PVtNode Node, int Row);
  void NotifyDeselected(int Count);
  void RefreshRows(PVtNode Node, int& Row);
  void CollapseFlags(PVtNode Node);
  void ExpandTree(PVtNode Node, int Row, bool VisibleOnly);

  PVtNode FRoot = nullptr;
  TDataType FFolderData;
  TDataType FLeafData;
  int FSelCount = 0;
  bool FSorted = false;
  TVtSide FSortSide = 0;
  int FSortColumn = 0;
  bool FSortDescending = false;
  // The node whose row was found last, and that row; kept valid on every
  // count change.
  PVtNode FCacheNode = nullptr;
  int FCacheRow = -1;
};
