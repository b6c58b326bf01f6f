// The common controls with items: the tree view (QTreeWidget, one column, no
// header) and the list view in report style (QTreeWidget with columns).
//
// Their items are node objects of ours (TTreeNode, TListItem) owned by the
// item collections (TTreeNodes, TListItems) and kept in step with the Qt
// items, which point back to them; the Qt side is built when the widget is
// made. Events:
// - tree view: Selected set by code or by the user (click, keys, Ctrl-click
//   in a MultiSelect tree) fires Change (OnChange) when the selected node
//   changes; expanding and collapsing, by code or by the user (the button,
//   Right and Left, + and -), asks CanExpand/CanCollapse (OnExpanding,
//   OnCollapsing, which may veto) and then fires Expand/Collapse (OnExpanded,
//   OnCollapsed); every node freed fires Delete (OnDeletion), children first.
//   F2 (or EditText) starts editing the selected node unless ReadOnly or
//   OnEditing vetoes; Return ends it with OnEdited (which may change the
//   text) and Escape cancels it; OnEditingEnd follows either way.
// - list view: Selected set by code or by the user fires OnSelectItem for
//   each item whose state changes (the one losing it first) and OnChange;
//   the user's toggle of an item's check box fires OnItemChecked.
// A node or item freed while its row paints or its editor is open ends the
// paint and the editor without touching it: its Qt item forgets it at once
// and goes once the paint is over.
#pragma once

#include "LclClasses.h"
#include "LclControls.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class QModelIndex;
class QTreeWidget;
class QTreeWidgetItem;
class TCanvas;
class TChangeLink;
class TCustomImageList;
class TCustomTreeView;
class TLclItemDelegate;
struct TLclItemPaint;
struct TLclComCtrlsBridge;

// Custom drawing (IsCustomDrawn, CustomDrawItem).
enum TCustomDrawTarget : std::uint8_t { dtControl, dtItem, dtSubItem };
enum TCustomDrawStage : std::uint8_t { cdPrePaint, cdPostPaint, cdPreErase, cdPostErase };
enum TCustomDrawStateFlag : std::uint8_t { cdsSelected, cdsGrayed, cdsDisabled, cdsChecked, cdsFocused, cdsDefault,
  cdsHot, cdsMarked, cdsIndeterminate };
using TCustomDrawState = TVtSet<TCustomDrawStateFlag>;
// The custom-draw state of an item painted with the given owner-draw state.
TCustomDrawState LclCustomDrawState(TOwnerDrawState State);

// Where a point lies on a tree (GetHitTestInfoAt).
enum THitTest : std::uint8_t { htAbove, htBelow, htNowhere, htOnItem, htOnButton, htOnIcon, htOnIndent, htOnLabel,
  htOnRight, htOnStateIcon, htToLeft, htToRight };
using THitTests = TVtSet<THitTest>;

// ---------------------------------------------------------------------------
// Tree nodes

class TTreeNodes;

class TTreeNode {
public:
  explicit TTreeNode(TTreeNodes* AOwner);
  // Frees the children first; OnDeletion runs for each node; the node leaves
  // its parent and the tree.
  virtual ~TTreeNode();
  TTreeNode(const TTreeNode&) = delete;
  TTreeNode& operator=(const TTreeNode&) = delete;

  TTreeNodes* Owner() const { return FOwner; }
  TCustomTreeView* TreeView() const;
  const std::string& Text() const { return FText; }
  void SetText(const std::string& Value);
  void* Data() const { return FData; }
  void SetData(void* Value) { FData = Value; }
  TImageIndex ImageIndex() const { return FImageIndex; }
  void SetImageIndex(TImageIndex Value);
  TImageIndex SelectedIndex() const { return FSelectedIndex; }
  void SetSelectedIndex(TImageIndex Value);
  TImageIndex OverlayIndex() const { return FOverlayIndex; }
  void SetOverlayIndex(TImageIndex Value);
  // Children, or the promise of some (a button before they are added).
  bool HasChildren() const { return !FChildren.empty() || FHasChildren; }
  void SetHasChildren(bool Value);

  bool Expanded() const { return FExpanded; }
  // Asks CanExpand (CanCollapse) first; OnExpanded (OnCollapsed) after.
  void SetExpanded(bool Value);
  void Expand(bool Recurse);
  void Collapse(bool Recurse);

  int Count() const { return static_cast<int>(FChildren.size()); }
  // Raises EListError for a bad index.
  TTreeNode* Items(int Index) const;
  TTreeNode* Parent() const { return FParent; }
  // 0 for a top-level node.
  int Level() const;
  // The position among the siblings.
  int Index() const;
  // The position in the whole tree (in GetNext order).
  int AbsoluteIndex() const;
  TTreeNode* GetFirstChild() const { return FChildren.empty() ? nullptr : FChildren.front(); }
  TTreeNode* GetLastChild() const { return FChildren.empty() ? nullptr : FChildren.back(); }
  // The next node in tree order: first child, next sibling, or a parent's next sibling.
  TTreeNode* GetNext() const;
  TTreeNode* GetPrev() const;
  TTreeNode* GetNextSibling() const;
  TTreeNode* GetPrevSibling() const;
  // Visible: every parent expanded.
  bool IsVisible() const;
  // Expands every parent (the top one first) and scrolls the node into the
  // tree's view.
  void MakeVisible();
  TTreeNode* GetNextVisible() const;
  TTreeNode* GetPrevVisible() const;
  TTreeNode* GetNextVisibleSibling() const;
  TTreeNode* GetPrevVisibleSibling() const;

  bool Selected() const { return FSelected; }
  void SetSelected(bool Value);
  bool Focused() const;
  void SetFocused(bool Value);
  // Selects this node alone.
  void SelectOnlyThis();

  // Moves the node (with its children) to Destination by Mode; no deletion
  // events. Moving a node into itself raises EInvalidOperation.
  void MoveTo(TTreeNode* Destination, TNodeAttachMode Mode);
  // Frees the node.
  void Delete();
  // Starts in-place editing (CanEdit first); false when it did not start.
  bool EditText();
  void EndEdit(bool Cancel);
  // The row's rectangle (TextOnly: the text's) in client coordinates; empty
  // when the node is not shown.
  TRect DisplayRect(bool TextOnly) const;

protected:
  // What the destructor does before the node leaves its siblings: frees the
  // children, runs the tree's deletion for the node and forgets it. A
  // subclass whose tree handles it as the subclass calls it at the end of its
  // own destructor, while the node still is one; it runs once.
  void ReleaseFromTree();

private:
  friend class TTreeNodes;
  friend class TCustomTreeView;
  friend struct TLclComCtrlsBridge;
  std::vector<TTreeNode*>& Siblings() const;

  TTreeNodes* FOwner;
  TTreeNode* FParent = nullptr;
  std::vector<TTreeNode*> FChildren;  // owned
  std::string FText;
  void* FData = nullptr;
  TImageIndex FImageIndex = -1;
  TImageIndex FSelectedIndex = -1;
  TImageIndex FOverlayIndex = -1;
  bool FHasChildren = false;
  bool FExpanded = false;
  bool FSelected = false;
  bool FDeleting = false;
  bool FReleased = false;
  mutable std::size_t FIndexHint = 0;  // where Index found the node last
  QTreeWidgetItem* FItem = nullptr;  // owned by the widget
};

// The nodes of a tree view, owned by it.
class TTreeNodes : public TPersistent {
public:
  explicit TTreeNodes(TCustomTreeView* AOwner);
  ~TTreeNodes() override;

  TCustomTreeView* Owner() const { return FOwner; }
  // Adding by attach mode (nullptr: the top level): Add/AddObject the last
  // sibling of Sibling, AddObjectFirst the first; AddChild/AddChildObject the
  // last child of Parent, AddChildObjectFirst the first; InsertObject before
  // Sibling, InsertObjectBehind after it.
  TTreeNode* Add(TTreeNode* Sibling, const std::string& S) { return AddObject(Sibling, S, nullptr); }
  TTreeNode* AddObject(TTreeNode* Sibling, const std::string& S, void* Data);
  TTreeNode* AddObjectFirst(TTreeNode* Sibling, const std::string& S, void* Data);
  TTreeNode* AddChild(TTreeNode* Parent, const std::string& S) { return AddChildObject(Parent, S, nullptr); }
  TTreeNode* AddChildObject(TTreeNode* Parent, const std::string& S, void* Data);
  TTreeNode* AddChildObjectFirst(TTreeNode* Parent, const std::string& S, void* Data);
  TTreeNode* InsertObject(TTreeNode* Sibling, const std::string& S, void* Data);
  TTreeNode* InsertObjectBehind(TTreeNode* Sibling, const std::string& S, void* Data);
  // Any of the above by Mode relative to Node.
  TTreeNode* AddNode(TTreeNode* Node, const std::string& S, void* Data, TNodeAttachMode Mode);
  void Delete(TTreeNode* Node);
  void Clear();
  // Updates nest; the widget is rebuilt once at the last EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  TTreeNode* GetFirstNode() const { return FRoots.empty() ? nullptr : FRoots.front(); }
  // Every node, at any level.
  int Count() const;
  // By absolute index; EListError for a bad one.
  TTreeNode* Item(int Index) const { return GetNodeFromIndex(Index); }
  TTreeNode* GetNodeFromIndex(int Index) const;
  int TopLvlCount() const { return static_cast<int>(FRoots.size()); }
  // The top-level node at Index; EListError for a bad one.
  TTreeNode* TopLvlItems(int Index) const;
  // Inside Clear (every node is going).
  bool Clearing() const { return FClearing; }

private:
  friend class TTreeNode;
  friend class TCustomTreeView;
  // Places a new node (made by the tree's CreateNode) at Index of Parent's children.
  TTreeNode* InsertNew(TTreeNode* Parent, int Index, const std::string& S, void* Data);
  void Attach(TTreeNode* Node, TTreeNode* Parent, int Index);

  TCustomTreeView* FOwner;
  std::vector<TTreeNode*> FRoots;  // owned
  int FUpdateCount = 0;
  bool FClearing = false;
};

// ---------------------------------------------------------------------------
// TCustomTreeView

using TTVChangedEvent = TVtMethodEvent<TTreeNode*>;
using TTVExpandingEvent = TVtMethodEvent<TTreeNode*, bool&>;
using TTVExpandedEvent = TVtMethodEvent<TTreeNode*>;
using TTVEditingEvent = TVtMethodEvent<TTreeNode*, bool&>;
using TTVEditedEvent = TVtMethodEvent<TTreeNode*, std::string&>;
using TTVEditingEndEvent = TVtMethodEvent<TTreeNode*, bool>;
using TTVCustomDrawItemEvent = TVtMethodEvent<TTreeNode*, TCustomDrawState, bool&>;
using TTVCustomDrawEvent = TVtMethodEvent<TRect, bool&>;
using TTVCustomDrawArrowEvent = TVtMethodEvent<TRect, bool>;

class TCustomTreeView : public TWinControl {
public:
  explicit TCustomTreeView(TComponent* AOwner);
  // Frees the nodes (OnDeletion for each) before the widget goes.
  ~TCustomTreeView() override;

  TTreeNodes& Items();
  // The selected (current) node; setting it fires Change when it differs.
  TTreeNode* Selected() const { return FSelectedNode; }
  void SetSelected(TTreeNode* Value);
  // The selected nodes of a MultiSelect tree, in the order they were selected.
  int SelectionCount() const { return static_cast<int>(FSelections.size()); }
  TTreeNode* Selections(int Index) const;
  void ClearSelection();
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  // Kept; the widget selects with Ctrl (toggle) and Shift (range).
  TMultiSelectStyle MultiSelectStyle() const { return FMultiSelectStyle; }
  void SetMultiSelectStyle(TMultiSelectStyle Value) { FMultiSelectStyle = Value; }
  TTreeViewOptions Options() const { return FOptions; }
  void SetOptions(TTreeViewOptions Value);
  bool RowSelect() const { return FOptions.Contains(tvoRowSelect); }
  void SetRowSelect(bool Value);
  bool ShowLines() const { return FShowLines; }
  void SetShowLines(bool Value) { FShowLines = Value; }
  bool ShowButtons() const { return FShowButtons; }
  void SetShowButtons(bool Value);
  bool ShowRoot() const { return FShowRoot; }
  void SetShowRoot(bool Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  int Indent() const { return FIndent; }
  void SetIndent(int Value);
  int DefaultItemHeight() const { return FDefaultItemHeight; }
  void SetDefaultItemHeight(int Value);
  // The nodes' images (ImageIndex, SelectedIndex for the selected row);
  // watched: a freed list is forgotten, a changed one redrawn.
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  TColor BackgroundColor() const { return FBackgroundColor; }
  void SetBackgroundColor(TColor Value);
  // A hidden selection is painted as the rows around it (it stays selected).
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  // The node a drag would drop on (drawn selected).
  TTreeNode* DropTarget() const { return FDropTarget; }
  void SetDropTarget(TTreeNode* Value);

  // Client coordinates.
  TTreeNode* GetNodeAt(int X, int Y) const;
  THitTests GetHitTestInfoAt(int X, int Y) const;
  bool IsEditing() const { return FEditNode != nullptr; }
  TTreeNode* EditingNode() const { return FEditNode; }

  virtual TTreeNode* CreateNode();
  virtual TTreeNodes* CreateNodes();
  virtual bool CanExpand(TTreeNode* Node);
  virtual bool CanCollapse(TTreeNode* Node);
  virtual void Expand(TTreeNode* Node);
  virtual void Collapse(TTreeNode* Node);
  virtual void Change(TTreeNode* Node);
  virtual void Delete(TTreeNode* Node);
  virtual bool CanEdit(TTreeNode* Node);
  // OnEdited; S may change.
  virtual void Edited(TTreeNode* Node, std::string& S);
  virtual void EditingEnd(TTreeNode* Node, bool Cancel);
  // Custom drawing: whether this control draws Target at Stage (OnCustomDrawItem
  // assigned: items before painting); CustomDrawItem answers DefaultDraw.
  // Before painting the canvas has the row's colours; with DefaultDraw the
  // row is then filled with the canvas's brush and its text drawn in its font.
  virtual bool IsCustomDrawn(TCustomDrawTarget Target, TCustomDrawStage Stage);
  virtual bool CustomDrawItem(TTreeNode* Node, TCustomDrawState State, TCustomDrawStage Stage, bool& PaintImages);
  // Whether the item custom drawing covers Node's row; the others keep the
  // style's painting (their icons among it).
  virtual bool IsCustomDrawnNode(TTreeNode* /*Node*/) { return true; }
  // The whole control (dtControl): before the rows (DefaultDraw false skips
  // them) and after them (OnCustomDraw at cdPostPaint when assigned), with
  // the client rectangle.
  virtual bool CustomDraw(const TRect& ARect, TCustomDrawStage Stage);
  // The node-paint hook for a node's button: with OnCustomDrawArrow the
  // button of every node with children is drawn by it (ARect the button's
  // square, Collapsed its state) instead of the style's.
  virtual void DrawArrow(TTreeNode* Node, const TRect& ARect, bool Collapsed);
  // Whether DrawArrow draws Node's button (OnCustomDrawArrow assigned).
  virtual bool IsCustomDrawnArrow(TTreeNode* /*Node*/) { return static_cast<bool>(OnCustomDrawArrow); }
  // After the widget's own handling of a mouse press (selection, current
  // node) on a row or empty space; a press on a button never gets here.
  virtual void MousePressHandled(TMouseButton /*Button*/, TShiftState /*Shift*/, int /*X*/, int /*Y*/) {}
  // Whether the widget's own handling of a press (OnRow: on a row, not empty
  // space) runs; without it the press only focuses. MousePressHandled follows
  // either way.
  virtual bool WidgetHandlesPress(TMouseButton /*Button*/, bool /*OnRow*/) { return true; }
  TCanvas& Canvas() const { return *FCanvas; }

  TTVChangedEvent OnChange;
  TTVExpandingEvent OnExpanding;
  TTVExpandedEvent OnExpanded;
  TTVExpandingEvent OnCollapsing;
  TTVExpandedEvent OnCollapsed;
  TTVExpandedEvent OnDeletion;
  TTVEditingEvent OnEditing;
  TTVEditedEvent OnEdited;
  TTVEditingEndEvent OnEditingEnd;
  TTVCustomDrawItemEvent OnCustomDrawItem;
  TTVCustomDrawEvent OnCustomDraw;
  TTVCustomDrawArrowEvent OnCustomDrawArrow;

  void WSRegisterClass() override;
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
  void WMGetDlgCode(TLMGetDlgCode& Message) override;
  // The nodes forget their Qt items first.
  void DestroyWnd() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  void PushStateToWidget() override;
  // A palette change recomputes the colours taken from the palette (the
  // hidden selection's, which equal the window colour of the new palette).
  void PushColorToWidget() override;
  QTreeWidget* Tree() const;

private:
  friend class TTreeNode;
  friend class TTreeNodes;
  friend struct TLclComCtrlsBridge;
  // Qt side of the nodes.
  bool WidgetInStep() const;
  void MakeItem(TTreeNode* Node);
  // The Qt items of Node's subtree, not yet in the widget; their expanded and
  // selected states once they are.
  QTreeWidgetItem* NewItem(TTreeNode* Node);
  void PushItemStates(TTreeNode* Node);
  // Every node forgets its Qt item.
  void ForgetItems();
  void PushNode(TTreeNode* Node);
  void FillItem(TTreeNode* Node);
  void PushExpanded(TTreeNode* Node);
  void PushSelection();
  void NodeInserted(TTreeNode* Node);
  void NodeRemoving(TTreeNode* Node);
  void NodeFreed(TTreeNode* Node);
  void RebuildWidget();
  void RebuildLater();
  void PushBackground();
  void ImagesChanged(void* Sender);
  static TTreeNode* NodeOf(const QTreeWidgetItem* Item);
  TTreeNode* NodeAt(const QModelIndex& Index) const;
  // From the widget.
  void WidgetCurrentChanged(QTreeWidgetItem* Item);
  void WidgetSelectionChanged();
  bool WidgetButtonPress(int X, int Y);
  void WidgetCommit(const QModelIndex& Index, const std::string& Text);
  void WidgetEditorClosed(bool Cancel);
  bool PaintNode(TLclItemPaint& Item);

  std::unique_ptr<TTreeNodes> FNodes;
  std::unique_ptr<TCanvas> FCanvas;
  TTreeNode* FSelectedNode = nullptr;     // observed
  std::vector<TTreeNode*> FSelections;    // observed, in selection order
  TTreeNode* FEditNode = nullptr;         // observed
  TTreeNode* FDropTarget = nullptr;       // observed
  bool FEditCommitted = false;
  bool FMultiSelect = false;
  TMultiSelectStyle FMultiSelectStyle{msControlSelect};
  TTreeViewOptions FOptions;
  bool FShowLines = true;
  bool FShowButtons = true;
  bool FShowRoot = true;
  bool FReadOnly = false;
  int FIndent = 15;
  int FDefaultItemHeight = 0;
  TCustomImageList* FImages = nullptr;  // observed (free notification)
  std::unique_ptr<TChangeLink> FImageLink;
  TColor FBackgroundColor = clWindow;
  bool FHideSelection = false;
  TScrollStyle FScrollBars = ssAutoBoth;
  bool FPushing = false;
  bool FStale = false;           // the Qt items wait for a rebuild
  bool FRebuildQueued = false;
  bool FDestroyingTree = false;
};

class TTreeView : public TCustomTreeView {
public:
  using TCustomTreeView::TCustomTreeView;
};

// ---------------------------------------------------------------------------
// List view (report style)

class TCustomListView;
class TListItems;

class TListColumn : public TCollectionItem {
public:
  explicit TListColumn(TCollection* ACollection) : TCollectionItem(ACollection) {}
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  int Width() const { return FWidth; }
  void SetWidth(int Value);
  void Assign(TPersistent* Source) override;

private:
  std::string FCaption;
  int FWidth = 50;
};

class TListColumns : public TOwnedCollection {
public:
  explicit TListColumns(TCustomListView* AOwner);
  TListColumn* Add() { return static_cast<TListColumn*>(TCollection::Add()); }
  TListColumn* Insert(int Index) { return static_cast<TListColumn*>(TCollection::Insert(Index)); }
  TListColumn* Items(int Index) const { return static_cast<TListColumn*>(TCollection::Items(Index)); }

protected:
  void Update(TCollectionItem* Item) override;
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override;

private:
  TCustomListView* FView;
};

class TListItem {
public:
  explicit TListItem(TListItems* AOwner);
  // Leaves the list (Selected and ItemFocused forget it).
  virtual ~TListItem();
  TListItem(const TListItem&) = delete;
  TListItem& operator=(const TListItem&) = delete;

  TListItems* Owner() const { return FOwner; }
  TCustomListView* ListView() const;
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  // The texts of the further columns.
  TStrings& SubItems() const { return *FSubItems; }
  bool Checked() const { return FChecked; }
  // OnItemChecked when it changes.
  void SetChecked(bool Value);
  bool Selected() const;
  void SetSelected(bool Value);
  bool Focused() const;
  void SetFocused(bool Value);
  int Index() const;
  void* Data() const { return FData; }
  void SetData(void* Value) { FData = Value; }
  TImageIndex ImageIndex() const { return FImageIndex; }
  void SetImageIndex(TImageIndex Value);
  // Scrolls the list so the item shows.
  void MakeVisible(bool PartialOK);
  void Delete() { delete this; }
  // Starts editing the caption (OnEditing first); false when it did not.
  bool EditCaption();

protected:
  // What the destructor does first: the list view forgets the item (a
  // selection or edit of it ends). A subclass whose view handles it as the
  // subclass calls it in its own destructor, while the item still is one;
  // it runs once.
  void ReleaseFromList();

private:
  friend class TListItems;
  friend class TCustomListView;
  friend class TListSubItems;
  bool FReleased = false;
  TListItems* FOwner;
  std::string FCaption;
  std::unique_ptr<TStrings> FSubItems;
  bool FChecked = false;
  void* FData = nullptr;
  TImageIndex FImageIndex = -1;
  QTreeWidgetItem* FItem = nullptr;  // owned by the widget
};

class TListItems : public TPersistent {
public:
  explicit TListItems(TCustomListView* AOwner);
  ~TListItems() override;
  TCustomListView* Owner() const { return FOwner; }
  // A new item (the list view's CreateListItem) at the end, or at Index.
  TListItem* Add();
  TListItem* Insert(int Index);
  // Raises EListError for a bad index.
  TListItem* Item(int Index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  void Delete(int Index) { delete Item(Index); }
  void Clear();
  // The widget is rebuilt once at the last EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

private:
  friend class TListItem;
  friend class TCustomListView;
  TCustomListView* FOwner;
  std::vector<TListItem*> FItems;  // owned
  int FUpdateCount = 0;
};

enum TItemChange : std::uint8_t { ctText, ctImage, ctState };
using TLVChangeEvent = TVtMethodEvent<TListItem*, TItemChange>;
using TLVSelectItemEvent = TVtMethodEvent<TListItem*, bool>;
using TLVCheckedItemEvent = TVtMethodEvent<TListItem*>;
using TLVEditingEvent = TVtMethodEvent<TListItem*, bool&>;
using TLVEditedEvent = TVtMethodEvent<TListItem*, std::string&>;
using TLVCustomDrawItemEvent = TVtMethodEvent<TListItem*, TCustomDrawState, bool&>;
using TLVCustomDrawSubItemEvent = TVtMethodEvent<TListItem*, int, TCustomDrawState, bool&>;

class TCustomListView : public TWinControl {
public:
  explicit TCustomListView(TComponent* AOwner);
  ~TCustomListView() override;

  TViewStyle ViewStyle() const { return vsReport; }
  void SetViewStyle(TViewStyle) {}
  TListColumns& Columns() const { return *FColumns; }
  TListItems& Items();
  TListItem* Selected() const { return FSelected; }
  void SetSelected(TListItem* Value);
  TListItem* ItemFocused() const { return FFocused; }
  void SetItemFocused(TListItem* Value);
  // The selected item's index, -1 for none; a bad index raises EListError.
  int ItemIndex() const { return FSelected ? FSelected->Index() : -1; }
  void SetItemIndex(int Value);
  // Client coordinates.
  TListItem* GetItemAt(int X, int Y) const;
  TListItem* TopItem() const;
  int VisibleRowCount() const;
  bool Checkboxes() const { return FCheckboxes; }
  void SetCheckboxes(bool Value);
  bool RowSelect() const { return FRowSelect; }
  void SetRowSelect(bool Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  // The items' images (ImageIndex); watched as the tree view's Images.
  TCustomImageList* SmallImages() const { return FSmallImages; }
  void SetSmallImages(TCustomImageList* Value);
  bool IsEditing() const { return FEditItem != nullptr; }

  virtual TListItem* CreateListItem();
  virtual TListItems* CreateListItems();
  virtual void Change(TListItem* Item, TItemChange AChange);
  virtual void DoSelectItem(TListItem* Item, bool Selected);
  virtual void ItemChecked(TListItem* Item);
  virtual bool CanEdit(TListItem* Item);
  virtual void Edit(TListItem* Item, std::string& S);
  // Custom drawing as the tree view's; sub-items (columns after the first)
  // have their own stage (dtSubItem, OnCustomDrawSubItem).
  virtual bool IsCustomDrawn(TCustomDrawTarget Target, TCustomDrawStage Stage);
  virtual bool CustomDrawItem(TListItem* Item, TCustomDrawState State, TCustomDrawStage Stage);
  virtual bool CustomDrawSubItem(TListItem* Item, int SubItem, TCustomDrawState State, TCustomDrawStage Stage);
  TCanvas& Canvas() const { return *FCanvas; }

  TLVChangeEvent OnChange;
  TLVSelectItemEvent OnSelectItem;
  TLVCheckedItemEvent OnItemChecked;
  TLVEditingEvent OnEditing;
  TLVEditedEvent OnEdited;
  TLVCustomDrawItemEvent OnCustomDrawItem;
  TLVCustomDrawSubItemEvent OnCustomDrawSubItem;

  void WSRegisterClass() override;
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
  void WMGetDlgCode(TLMGetDlgCode& Message) override;
  void DestroyWnd() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  void PushStateToWidget() override;
  QTreeWidget* View() const;

private:
  friend class TListItem;
  friend class TListItems;
  friend class TListColumns;
  friend class TListSubItems;
  friend struct TLclListViewBridge;
  bool WidgetInStep() const { return View() && !FStale; }
  // Skip: a column that is coming or going (not to be touched).
  void PushColumns(const TCollectionItem* Skip = nullptr);
  void PushItem(TListItem* Item);
  void MakeItem(TListItem* Item);
  void PushSelection();
  void ItemInserted(TListItem* Item);
  void ItemFreed(TListItem* Item);
  void RebuildWidget();
  void RebuildLater();
  void Select(TListItem* Value, bool FromWidget);
  static TListItem* ItemOf(const QModelIndex& Index);
  void WidgetSelectionChanged();
  void WidgetItemChanged(QTreeWidgetItem* Item);
  void WidgetCommit(const QModelIndex& Index, const std::string& Text);
  void WidgetEditorClosed();
  bool PaintCell(TLclItemPaint& Cell);
  void ImagesChanged(void* Sender);

  std::unique_ptr<TListColumns> FColumns;
  std::unique_ptr<TListItems> FItems;
  std::unique_ptr<TCanvas> FCanvas;
  TListItem* FSelected = nullptr;  // observed
  TListItem* FFocused = nullptr;   // observed
  TListItem* FEditItem = nullptr;  // observed
  bool FCheckboxes = false;
  bool FRowSelect = false;
  bool FReadOnly = false;
  TCustomImageList* FSmallImages = nullptr;  // observed (free notification)
  std::unique_ptr<TChangeLink> FImageLink;
  bool FPushing = false;
  bool FStale = false;
  bool FRebuildQueued = false;
  bool FDestroyingView = false;
};

class TListView : public TCustomListView {
public:
  using TCustomListView::TCustomListView;
};
