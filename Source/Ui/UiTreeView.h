// The program's tree control on the control library's TTreeView: typed nodes
// (TUiTreeNode) in a typed collection (TUiTreeNodes), so subclasses make
// their own node classes; an event set of its own, typed with TUiTreeNode,
// that program code silences as a whole with IgnoreChanges; multi-selection
// (Ctrl-click toggles, Shift-click extends) answered in tree order.
// - IgnoreChanges: OnChange, OnExpanding, OnExpanded, OnCollapsing and
//   OnCollapsed are not called; OnEditing, OnEdited, OnCancelEdit and
//   OnDeletion still are.
// - Mouse: the left press selects the node under it after the widget's own
//   handling, unless it is on an expand button; empty space keeps the
//   selection unless AllowUnselected (then it empties and OnChange fires);
//   the right press selects before the context menu; a double click over an
//   expand button is ignored; Ctrl-click on the focused row that flips its
//   selection reports OnChange.
// - Deleting the selected node selects its previous visible sibling, else the
//   next one; a node freed with its subtree never hands the selection to
//   another node of that subtree.
// - Dragging over the tree: the expand timer (1000 ms) opens a collapsed
//   drop target with children; the scroll timer (100 ms) scrolls a line up or
//   down while the pointer is within ItemHeight of the top or bottom.
// - Looks: no tree lines, row selection, the content-background material as
//   the base colour (Color clNone), optional alternating rows (the palette's
//   AlternateBase, continued below the last node), the selected row's expand
//   arrow in the highlighted-text colour.
#pragma once

#include "LclComCtrls.h"
#include "LclTimer.h"
#include "UiCocoaVisualEffectView.h"

#include <memory>
#include <string>
#include <vector>

class TUiTreeNodes;
class TUiTreeView;

class TUiTreeNode : public TTreeNode {
public:
  explicit TUiTreeNode(TTreeNodes* AOwner) : TTreeNode(AOwner) {}
  // When the node (or a node below it) is the tree's selection, its previous
  // visible sibling, else its next one, becomes the only selected node;
  // without either the selection empties. Nothing while the tree is cleared
  // or destroyed.
  ~TUiTreeNode() override;

  TUiTreeView* GetTreeView() const;
  TUiTreeNode* GetFirstChild() const;
  TUiTreeNode* GetNext() const;
  TUiTreeNode* GetNextSibling() const;
  TUiTreeNode* GetNextVisible() const;
  TUiTreeNode* GetPrevVisible() const;
  TUiTreeNode* GetParent() const;
  // The child at Index; EListError for a bad one, as the base.
  TUiTreeNode* GetItems(int Index) const;

  // A nil Destination: naAddChild and naInsert become naAdd, naAddChildFirst
  // and naInsertBehind naAddFirst. The moved rows keep their images and
  // overlays (their Qt items are made anew from the nodes).
  void MoveTo(TUiTreeNode* Destination, TNodeAttachMode Mode);

private:
  // The selection inside this subtree moves to a sibling outside it.
  void MoveSelectionOut();
  bool FDestroying = false;
};

using TUiTreeNodeDynArray = std::vector<TUiTreeNode*>;

class TUiTreeNodes : public TTreeNodes {
public:
  explicit TUiTreeNodes(TUiTreeView* AOwner);

  TUiTreeNode* GetFirstNode() const;
  // By absolute index; nullptr for an index out of range.
  TUiTreeNode* GetItems(int Index) const;
  // The new node by Mode relative to ANode (nullptr: the top level), with
  // AText and AData.
  TUiTreeNode* AddNode(TUiTreeNode* ANode, const std::string& AText, void* AData, TNodeAttachMode AMode);
  // The new child of Parent at Index among its children (the last one when
  // Index is past them), with AText and AData.
  TUiTreeNode* AddChildAt(TUiTreeNode* Parent, int Index, const std::string& AText, void* AData);
};

using TUiTreeViewCancelEditEvent = TVtMethodEvent<TUiTreeNode*>;
using TUiTreeViewCollapsedEvent = TVtMethodEvent<TUiTreeNode*>;
using TUiTreeViewCollapsingEvent = TVtMethodEvent<TUiTreeNode*, bool&>;
using TUiTreeViewDeletionEvent = TVtMethodEvent<TUiTreeNode*>;
using TUiTreeViewEditedEvent = TVtMethodEvent<TUiTreeNode*, std::string&>;
using TUiTreeViewEditingEvent = TVtMethodEvent<TUiTreeNode*, bool&>;
using TUiTreeViewExpandedEvent = TVtMethodEvent<TUiTreeNode*>;
using TUiTreeViewExpandingEvent = TVtMethodEvent<TUiTreeNode*, bool&>;

class TUiTreeView : public TTreeView {
public:
  explicit TUiTreeView(TComponent* AOwner);
  // The nodes go first (OnDeletion for each), with no selection rules.
  ~TUiTreeView() override;

  bool AllowUnselected() const { return FAllowUnselected; }
  void SetAllowUnselected(bool Value) { FAllowUnselected = Value; }
  bool IgnoreChanges() const { return FIgnoreChanges; }
  // Qt's selection model reports at once, so no change made while ignoring
  // is reported after it is cleared.
  void SetIgnoreChanges(bool Value);
  const TUiCocoaVisualEffect& CocoaVisualEffect() const { return FCocoaVisualEffect; }
  void SetCocoaVisualEffect(const TUiCocoaVisualEffect& Value);
  bool UseAlternatingRowBackgroundColors() const { return FUseAlternatingRowBackgroundColors; }
  void SetUseAlternatingRowBackgroundColors(bool Value);

  TUiTreeNodes& GetItems();
  TUiTreeNode* GetSelected() const;
  void SetSelected(TUiTreeNode* Node);
  // Selected becomes Node; OnChange runs once either way (directly when Node
  // was selected already), unless IgnoreChanges.
  void ChangeSelected(TUiTreeNode* Node);
  int GetSelCount() const { return SelectionCount(); }
  TUiTreeNode* GetSelFirstNode() const;
  // The selected nodes in tree order; the selected node of a single-selection
  // tree; none.
  TUiTreeNodeDynArray GetSelNodes() const;
  // Node's child at Index, or (nil Node) the top-level node at Index; nullptr
  // for an index out of range.
  TUiTreeNode* GetChild(TUiTreeNode* Node, int Index) const;
  int GetChildCount(TUiTreeNode* Node) const;
  TUiTreeNode* GetNodeAt(int X, int Y) const;
  TUiTreeNode* GetDropTarget() const;
  void SetDropTarget(TUiTreeNode* Value);
  // The default row height (what the rows have).
  int ItemHeight() const;
  // Ends a running in-place edit keeping the text.
  void ForceEndEdit();
  int GetIdealWidth();
  int GetIdealHeight();

  // Sets the tree's background colour too.
  void SetColor(TColor Value) override;

  // A TUiTreeNode; a subclass's own node class derives from it (the typed
  // accessors rely on that).
  TTreeNode* CreateNode() override;
  TTreeNodes* CreateNodes() override;
  bool CanCollapse(TTreeNode* Node) override;
  bool CanExpand(TTreeNode* Node) override;
  bool CanEdit(TTreeNode* Node) override;
  void Collapse(TTreeNode* Node) override;
  void Expand(TTreeNode* Node) override;
  void Change(TTreeNode* Node) override;
  void Delete(TTreeNode* Node) override;
  void Edited(TTreeNode* Node, std::string& S) override;
  void EditingEnd(TTreeNode* Node, bool Cancel) override;
  bool IsCustomDrawn(TCustomDrawTarget Target, TCustomDrawStage Stage) override;
  bool CustomDraw(const TRect& ARect, TCustomDrawStage Stage) override;
  bool IsCustomDrawnArrow(TTreeNode* Node) override;
  void DrawArrow(TTreeNode* Node, const TRect& ARect, bool Collapsed) override;

  void WSRegisterClass() override;
  void ClearEvents() override;
  void CMEnabledChanged(TLMessage& Message) override;
  void WMLButtonDown(TLMMouse& Message) override;
  void WMRButtonDown(TLMMouse& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MousePressHandled(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  // Only a left press on a row is the widget's (empty space changes the
  // selection only through the click rule, the right press through ours).
  bool WidgetHandlesPress(TMouseButton Button, bool OnRow) override;
  void DblClick() override;
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
  void DoDragMsg(TCMDrag& DragMsg) override;
  void DragOver(void* Source, int X, int Y, TDragState State, bool& Accept) override;
  void DoEndDrag(void* Target, int X, int Y) override;

  // The tree's events; they stand in for the base tree's of the same names,
  // which stay unassigned.
  TUiTreeViewCancelEditEvent OnCancelEdit;
  TNotifyEvent OnChange;
  TUiTreeViewCollapsedEvent OnCollapsed;
  TUiTreeViewCollapsingEvent OnCollapsing;
  TUiTreeViewDeletionEvent OnDeletion;
  TUiTreeViewEditedEvent OnEdited;
  TUiTreeViewEditingEvent OnEditing;
  TUiTreeViewExpandedEvent OnExpanded;
  TUiTreeViewExpandingEvent OnExpanding;

  // The drag timers, for the drag rules (and tests that tick them).
  TTimer& ExpandTimer() { return *FExpandTimer; }
  TTimer& ScrollTimer() { return *FScrollTimer; }
  // Expands a collapsed drop target with children.
  void DragTimerTimer(void* Sender);
  // Scrolls a line up (Tag 0) or down (Tag 1).
  void ScrollTimerTimer(void* Sender);

protected:
  void PushColorToWidget() override;

private:
  friend class TUiTreeNode;
  bool OnExpandButton(int X, int Y) const;
  void PaintStripes(const TRect& ARect);
  // The selected row's arrow is ours (row selection, focus).
  bool SelectedArrow(TTreeNode* Node);

  TTimer* FExpandTimer;  // owned as component
  TTimer* FScrollTimer;  // owned as component
  TDragObject* FDragObject = nullptr;
  TUiCocoaVisualEffect FCocoaVisualEffect = UiCocoaContentBackgroundVisualEffect;
  bool FAllowUnselected = false;
  bool FIgnoreChanges = false;
  bool FUseAlternatingRowBackgroundColors = false;
  bool FDestroying = false;
  // Whether the last left press was on an expand button.
  bool FPressOnButton = false;
  // MouseDown: the selected node and its state before the widget's handling.
  TUiTreeNode* FDownNode = nullptr;
  bool FDownSelected = false;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);  // false once destroyed
};

// While it lives, Tree raises no change notices (IgnoreChanges); the
// earlier setting comes back at its end.
class TUiTreeQuiet {
public:
  explicit TUiTreeQuiet(TUiTreeView& Tree) : FTree(Tree), FIgnoring(Tree.IgnoreChanges()) { Tree.SetIgnoreChanges(true); }
  ~TUiTreeQuiet() { FTree.SetIgnoreChanges(FIgnoring); }
  TUiTreeQuiet(const TUiTreeQuiet&) = delete;
  TUiTreeQuiet& operator=(const TUiTreeQuiet&) = delete;

private:
  TUiTreeView& FTree;
  bool FIgnoring;
};

// A rebuild of Tree while it lives: quiet, its updates batched, its nodes
// cleared at the start.
class TUiTreeRebuild {
public:
  explicit TUiTreeRebuild(TUiTreeView& Tree) : FQuiet(Tree), FItems(Tree.GetItems())
  {
    FItems.BeginUpdate();
    FItems.Clear();
  }
  ~TUiTreeRebuild() { FItems.EndUpdate(); }
  TUiTreeRebuild(const TUiTreeRebuild&) = delete;
  TUiTreeRebuild& operator=(const TUiTreeRebuild&) = delete;

private:
  TUiTreeQuiet FQuiet;
  TUiTreeNodes& FItems;
};

// Moves Node before the Index-th child of Parent (nullptr: the top level),
// Node itself not counted; past the end (or a negative Index) it goes last.
// For a tree that shows a store's order, Index being the store's position.
void UiTreePlaceNode(TUiTreeView& Tree, TUiTreeNode* Node, TUiTreeNode* Parent, int Index);

// The stored-design names of the tree classes (start-up, once).
void UiTreeViewInitialize();
