// The tree view on a QTreeWidget whose items point back to the nodes.
#include "LclComCtrls.h"

#include "LclControlsFont.h"
#include "LclGraphics.h"
#include "LclImageList.h"
#include "LclItemDelegate.h"
#include "LclWidgets.h"
#include "VtGraphics.h"
#include "VtScopeGuard.h"
#include "VtSysUtils.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <utility>

namespace {
// Keeps a tree of TTreeNode objects as the model and mirrors it in a QTreeWidget: items point to
// nodes under NodeRole, nodes to items through FItem. Changes by code go to the node first and are
// then pushed to the item with FPushing raised, which mutes Qt's signals. User actions come back
// through TLclComCtrlsBridge, which finds the control behind a widget and calls its private
// handlers. While FStale is set the items may lag behind the nodes, so code asks WidgetInStep()
// before using them; RebuildWidget then makes them anew.
QString TreeQ(const std::string& S) { return QString::fromStdString(S); }
// Role under which column 0 of an item holds its TTreeNode pointer as void*. A null value marks an
// item whose node was freed or moved, so readers must check for it.
constexpr int NodeRole = Qt::UserRole + 1;

QColor QtColor(TColor Color)
{
  const TColor rgb = ColorToRGB(Color);
  return {Red(rgb), Green(rgb), Blue(rgb)};
}

// A direction the style does not name is switched off. The test for "as needed" relies on the
// enumeration's order, with the ssAuto values from ssAutoHorizontal upwards. Example:
// ssAutoVertical gives ScrollBarAsNeeded for the vertical bar and ScrollBarAlwaysOff for the
// horizontal one.
Qt::ScrollBarPolicy Policy(TScrollStyle Style, bool Horizontal)
{
  const bool on = Horizontal ? (Style == ssHorizontal || Style == ssBoth || Style == ssAutoHorizontal || Style == ssAutoBoth)
                             : (Style == ssVertical || Style == ssBoth || Style == ssAutoVertical || Style == ssAutoBoth);
  if (!on) return Qt::ScrollBarAlwaysOff;
  return Style >= ssAutoHorizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn;
}
}  // namespace

// Carries over selected, focused and disabled; other owner-draw flags are dropped.
TCustomDrawState LclCustomDrawState(TOwnerDrawState State)
{
  TCustomDrawState result;
  if (State.Contains(odSelected)) result.Include(cdsSelected);
  if (State.Contains(odFocused)) result.Include(cdsFocused);
  if (State.Contains(odDisabled)) result.Include(cdsDisabled);
  return result;
}

// The widget's signals and events reach the tree view's private handlers here.
struct TLclComCtrlsBridge {
  // Runs Do inside LclDispatch on the tree view behind Widget. If there is none, Do is not run, so
  // callers preset their result (taken, drawn, h) to the answer that suits this case.
  template <typename TCall>
  static void Tree(const QObject* Widget, TCall&& Do)
  {
    if (auto* c = dynamic_cast<TCustomTreeView*>(LclControlOf(Widget))) LclDispatch(c, [&] { Do(*c); });
  }
  static void CurrentChanged(TCustomTreeView& C, QTreeWidgetItem* Item) { C.WidgetCurrentChanged(Item); }
  static void SelectionChanged(TCustomTreeView& C) { C.WidgetSelectionChanged(); }
  static bool ButtonPress(TCustomTreeView& C, int X, int Y) { return C.WidgetButtonPress(X, Y); }
  static void Commit(TCustomTreeView& C, const QModelIndex& Index, const std::string& Text) { C.WidgetCommit(Index, Text); }
  static void EditorClosed(TCustomTreeView& C, bool Cancel) { C.WidgetEditorClosed(Cancel); }
  static bool Paint(TCustomTreeView& C, TLclItemPaint& Item) { return C.PaintNode(Item); }
  static int Height(TCustomTreeView& C) { return C.FDefaultItemHeight; }
  // Lends the control's canvas to Painter for one CustomDraw call over the whole viewport and
  // hands the answer back in DefaultDraw.
  static void ControlStage(TCustomTreeView& C, QPainter& Painter, TCustomDrawStage Stage, bool& DefaultDraw)
  {
    const QRect r = C.Tree()->viewport()->rect();
    LclDrawOnCanvas(C, *C.FCanvas, Painter, [&] { DefaultDraw = C.CustomDraw(Bounds(0, 0, r.width(), r.height()), Stage); });
  }
  // Returns false to leave the branch area to Qt, true once the control has drawn the button
  // itself.
  static bool Branches(TCustomTreeView& C, QPainter& Painter, const QRect& R, const QModelIndex& Index)
  {
    TTreeNode* node = C.NodeAt(Index);
    if (!node || !node->HasChildren() || !C.IsCustomDrawnArrow(node)) return false;
    const int size = std::min(C.FIndent, R.height());
    // Takes the rightmost indent column, next to the node's content, and centres a square in it.
    // With R 38 wide from x 0, an indent of 19 and a height of 17, size is 17 and the left edge 37
    // + 1 - 19 + (19 - 17) / 2 = 20.
    const TRect button = Bounds(R.right() + 1 - C.FIndent + (C.FIndent - size) / 2, R.top() + (R.height() - size) / 2, size, size);
    LclDrawOnCanvas(C, *C.FCanvas, Painter, [&] { C.DrawArrow(node, button, !node->Expanded()); });
    return true;
  }
};

namespace {
// Presses on a node's button expand or collapse it through the tree view
// (which may veto); Qt's own expanding by the user is off.
class TTreeButtonFilter : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    // The second of two quick clicks arrives as a double-click instead of a press; without it,
    // fast clicking on a button would toggle just every other time.
    if (Event->type() != QEvent::MouseButtonPress && Event->type() != QEvent::MouseButtonDblClick) return false;
    auto& me = static_cast<QMouseEvent&>(*Event);
    if (me.button() != Qt::LeftButton) return false;
    // The filter sits on the viewport, while the control is found from the tree widget, its
    // parent.
    auto* viewport = qobject_cast<QWidget*>(Watched);
    bool taken = false;
    if (viewport)
      TLclComCtrlsBridge::Tree(viewport->parentWidget(), [&](TCustomTreeView& C) {
        taken = TLclComCtrlsBridge::ButtonPress(C, me.position().toPoint().x(), me.position().toPoint().y());
      });
    // True swallows the event, so a press on a button does not reach mousePressEvent and selects
    // nothing.
    return taken;
  }
};
}  // namespace

namespace {
// The tree view's widget: the control draws before and after the rows and,
// when it wants to, the nodes' buttons.
class TLclTreeWidget : public QTreeWidget {
public:
  using QTreeWidget::QTreeWidget;

protected:
  void paintEvent(QPaintEvent* Event) override
  {
    // A pre-paint handler can clear this to keep Qt from drawing the rows. The post-paint stage
    // runs either way, and its answer is not used any more.
    bool rows = true;
    Stage(cdPrePaint, rows);
    if (rows) QTreeWidget::paintEvent(Event);
    Stage(cdPostPaint, rows);
  }
  void drawBranches(QPainter* Painter, const QRect& R, const QModelIndex& Index) const override
  {
    bool drawn = false;
    TLclComCtrlsBridge::Tree(this, [&](TCustomTreeView& C) { drawn = TLclComCtrlsBridge::Branches(C, *Painter, R, Index); });
    if (!drawn) QTreeWidget::drawBranches(Painter, R, Index);
  }
  void mousePressEvent(QMouseEvent* Event) override
  {
    const Qt::MouseButton button = Event->button();
    if (button != Qt::LeftButton && button != Qt::RightButton && button != Qt::MiddleButton) {
      QTreeWidget::mousePressEvent(Event);
      return;
    }
    const TMouseButton mb = button == Qt::LeftButton ? mbLeft : button == Qt::RightButton ? mbRight : mbMiddle;
    const QPoint p = Event->position().toPoint();
    // Stays true when no tree view is found, so Qt then handles the press as usual.
    bool own = true;
    TLclComCtrlsBridge::Tree(this, [&](TCustomTreeView& C) { own = C.WidgetHandlesPress(mb, itemAt(p) != nullptr); });
    if (own)
      QTreeWidget::mousePressEvent(Event);
    else if (focusPolicy() & Qt::ClickFocus)
      setFocus(Qt::MouseFocusReason);
    const TShiftState shift = LclShiftState(Event->modifiers(), Event->buttons());
    // Told after Qt's own handling, so a selection made by this press is already in place.
    TLclComCtrlsBridge::Tree(this, [&](TCustomTreeView& C) { C.MousePressHandled(mb, shift, p.x(), p.y()); });
  }

private:
  void Stage(TCustomDrawStage Stage, bool& DefaultDraw)
  {
    TLclComCtrlsBridge::Tree(this, [&](TCustomTreeView& C) {
      if (!C.IsCustomDrawn(dtControl, Stage)) return;
      // Local to this call, so it has ended before QTreeWidget::paintEvent opens its own painter;
      // Qt allows one active painter per device.
      QPainter painter(viewport());
      TLclComCtrlsBridge::ControlStage(C, painter, Stage, DefaultDraw);
    });
  }
};
}  // namespace

// ---------------------------------------------------------------------------
// TTreeNode

TTreeNode::TTreeNode(TTreeNodes* AOwner) : FOwner(AOwner) {}

TTreeNode::~TTreeNode()
{
  // Has to run while the node is still in its parent's list, so that an OnDeletion handler can
  // still ask for its place in the tree.
  ReleaseFromTree();
  if (FOwner) {
    // Nodes mostly go from the back (a parent's children, Clear).
    auto& siblings = Siblings();
    // The base() of a reverse iterator lies one past the element it names, so std::next(at).base()
    // is the element itself. With the node last of 4, at is rbegin(), its base() is end(), and
    // next(at).base() is index 3.
    if (const auto at = std::find(siblings.rbegin(), siblings.rend(), this); at != siblings.rend())
      siblings.erase(std::next(at).base());
  }
}

// Frees the children from the last to the first, then fires OnDeletion for this node, then
// detaches it from the tree view. Handlers thus hear of children before their parent. A child's
// destructor takes it out of FChildren, which is what ends the loop.
void TTreeNode::ReleaseFromTree()
{
  // Makes a second call harmless, such as the destructor's after an earlier release.
  if (FReleased) return;
  FReleased = true;
  FDeleting = true;
  while (!FChildren.empty()) delete FChildren.back();
  TCustomTreeView* tree = TreeView();
  if (tree) {
    LclDispatch(tree, [&] { tree->Delete(this); });
    // Comes after the handler, which may still read the node's item, selection or edit state;
    // NodeFreed clears them.
    tree->NodeFreed(this);
  }
}

TCustomTreeView* TTreeNode::TreeView() const { return FOwner ? FOwner->Owner() : nullptr; }

// The list that holds this node: the parent's children, or the owner's roots. A node without a
// parent must have an owner here, which the destructor checks before calling.
std::vector<TTreeNode*>& TTreeNode::Siblings() const { return FParent ? FParent->FChildren : FOwner->FRoots; }

void TTreeNode::SetText(const std::string& Value)
{
  if (FText == Value) return;
  FText = Value;
  if (TCustomTreeView* tree = TreeView()) tree->PushNode(this);
}

void TTreeNode::SetImageIndex(TImageIndex Value)
{
  FImageIndex = Value;
  if (TCustomTreeView* tree = TreeView()) tree->PushNode(this);
}

void TTreeNode::SetSelectedIndex(TImageIndex Value)
{
  FSelectedIndex = Value;
  if (TCustomTreeView* tree = TreeView()) tree->PushNode(this);
}

void TTreeNode::SetOverlayIndex(TImageIndex Value)
{
  FOverlayIndex = Value;
  if (TCustomTreeView* tree = TreeView()) tree->PushNode(this);
}

void TTreeNode::SetHasChildren(bool Value)
{
  FHasChildren = Value;
  if (TCustomTreeView* tree = TreeView()) tree->PushNode(this);
}

// Asks the tree view first, then sets the flag, brings the widget into line and fires the event
// last, so an OnExpanded handler sees the new state. An unchanged value does nothing, and a veto
// leaves flag and widget as they were.
void TTreeNode::SetExpanded(bool Value)
{
  if (FExpanded == Value) return;
  TCustomTreeView* tree = TreeView();
  if (tree && !(Value ? tree->CanExpand(this) : tree->CanCollapse(this))) return;
  FExpanded = Value;
  if (!tree) return;
  tree->PushExpanded(this);
  if (Value)
    tree->Expand(this);
  else
    tree->Collapse(this);
}

// The recursion runs over a copy of FChildren, because handlers may add or remove siblings and
// would invalidate the iterators of the list itself. The children are expanded even when this
// node's own expansion was refused.
void TTreeNode::Expand(bool Recurse)
{
  SetExpanded(true);
  if (Recurse)
    for (TTreeNode* child : std::vector<TTreeNode*>(FChildren)) child->Expand(true);
}

void TTreeNode::Collapse(bool Recurse)
{
  SetExpanded(false);
  if (Recurse)
    for (TTreeNode* child : std::vector<TTreeNode*>(FChildren)) child->Collapse(true);
}

TTreeNode* TTreeNode::Items(int Index) const
{
  if (Index < 0 || Index >= Count()) throw EListError("Tree node index out of bounds");
  return FChildren[Index];
}

int TTreeNode::Level() const
{
  int level = 0;
  for (TTreeNode* p = FParent; p; p = p->FParent) ++level;
  return level;
}

int TTreeNode::Index() const
{
  // The position found last is checked first (walks ask it node after node).
  const auto& siblings = Siblings();
  // The hint is not updated when siblings come or go; comparing the entry with this shows whether
  // it still holds. If an earlier sibling of the node at 5 goes, the test at 5 fails, the search
  // finds 4 and 4 becomes the new hint.
  if (FIndexHint < siblings.size() && siblings[FIndexHint] == this) return static_cast<int>(FIndexHint);
  FIndexHint = static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
  return static_cast<int>(FIndexHint);
}

// Counts the steps back to the first root, so the cost grows with the position. With root A
// holding B and C, followed by root D, the walk from D passes C, B and A and gives 3.
int TTreeNode::AbsoluteIndex() const
{
  int index = 0;
  for (const TTreeNode* n = GetPrev(); n; n = n->GetPrev()) ++index;
  return index;
}

TTreeNode* TTreeNode::GetNextSibling() const
{
  const auto& siblings = Siblings();
  const int i = Index() + 1;
  return i < static_cast<int>(siblings.size()) ? siblings[i] : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const
{
  const int i = Index();
  return i > 0 ? Siblings()[i - 1] : nullptr;
}

// Walks a parent before its children: the first child if there is one, else the next sibling of
// this node or of the nearest ancestor that has one. Null after the last node.
TTreeNode* TTreeNode::GetNext() const
{
  if (!FChildren.empty()) return FChildren.front();
  for (const TTreeNode* n = this; n; n = n->FParent)
    if (TTreeNode* s = n->GetNextSibling()) return s;
  return nullptr;
}

// The reverse of GetNext: the last, deepest descendant of the previous sibling, or the parent when
// this is the first child. Null for the first root.
TTreeNode* TTreeNode::GetPrev() const
{
  TTreeNode* prev = GetPrevSibling();
  if (!prev) return FParent;
  while (!prev->FChildren.empty()) prev = prev->FChildren.back();
  return prev;
}

// Asks whether all ancestors are expanded; whether the row is scrolled into view plays no part.
bool TTreeNode::IsVisible() const
{
  for (TTreeNode* p = FParent; p; p = p->FParent)
    if (!p->FExpanded) return false;
  return true;
}

void TTreeNode::MakeVisible()
{
  std::vector<TTreeNode*> parents;
  for (TTreeNode* p = FParent; p; p = p->FParent) parents.push_back(p);
  // Opens from the root down, so an outer node is expanded before the ones inside it. A handler
  // may refuse one; the rest are still tried.
  for (auto p = parents.rbegin(); p != parents.rend(); ++p) (*p)->SetExpanded(true);
  TCustomTreeView* tree = TreeView();
  if (tree && tree->WidgetInStep() && FItem) tree->Tree()->scrollToItem(FItem);
}

// Like GetNext, but passes over the children of a collapsed node. The result is sure to be visible
// only if this node is.
TTreeNode* TTreeNode::GetNextVisible() const
{
  if (FExpanded && !FChildren.empty()) return FChildren.front();
  for (const TTreeNode* n = this; n; n = n->FParent)
    if (TTreeNode* s = n->GetNextSibling()) return s;
  return nullptr;
}

TTreeNode* TTreeNode::GetPrevVisible() const
{
  TTreeNode* prev = GetPrevSibling();
  if (!prev) return FParent;
  while (prev->FExpanded && !prev->FChildren.empty()) prev = prev->FChildren.back();
  return prev;
}

TTreeNode* TTreeNode::GetNextVisibleSibling() const
{
  return IsVisible() ? GetNextSibling() : nullptr;
}

TTreeNode* TTreeNode::GetPrevVisibleSibling() const
{
  return IsVisible() ? GetPrevSibling() : nullptr;
}

void TTreeNode::SetSelected(bool Value)
{
  TCustomTreeView* tree = TreeView();
  if (!tree || FSelected == Value) return;
  // With single selection the tree view keeps the one selected node, so the change is left to it,
  // OnChange included.
  if (!tree->FMultiSelect) {
    if (Value)
      tree->SetSelected(this);
    else if (tree->FSelectedNode == this)
      tree->SetSelected(nullptr);
    return;
  }
  FSelected = Value;
  auto& list = tree->FSelections;
  // Taking the node out before adding it avoids duplicates and keeps the latest selection at the
  // back.
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (Value) list.push_back(this);
  TTreeNode* current = tree->FSelectedNode;
  if (Value)
    current = this;
  else if (current == this)
    current = list.empty() ? nullptr : list.back();
  const bool changed = current != tree->FSelectedNode;
  tree->FSelectedNode = current;
  // The widget is brought into line before Change, so an OnChange handler finds both agreeing.
  // Change is left out when the current node stayed the same, as when another selected node is
  // deselected.
  tree->PushSelection();
  if (changed) tree->Change(current);
}

bool TTreeNode::Focused() const
{
  TCustomTreeView* tree = TreeView();
  return tree && tree->FSelectedNode == this;
}

void TTreeNode::SetFocused(bool Value)
{
  TCustomTreeView* tree = TreeView();
  if (!tree || Value == Focused()) return;
  if (!tree->FMultiSelect) {
    SetSelected(Value);
    return;
  }
  // With multiple selection the focus moves alone; FSelected and FSelections keep their contents.
  tree->FSelectedNode = Value ? this : nullptr;
  tree->PushSelection();
  tree->Change(tree->FSelectedNode);
}

void TTreeNode::SelectOnlyThis()
{
  TCustomTreeView* tree = TreeView();
  if (!tree) return;
  // Also resets this node's own FSelected; otherwise SetSelected(true) would return at once for a
  // selected node and leave the current node as it was.
  if (tree->FMultiSelect) tree->ClearSelection();
  SetSelected(true);
}

void TTreeNode::MoveTo(TTreeNode* Destination, TNodeAttachMode Mode)
{
  const bool asChild = Mode == naAddChild || Mode == naAddChildFirst;
  if (Destination == this && !asChild) return;
  // These checks come before the first change, so a refused move leaves the tree as it was. The
  // walk begins at Destination itself, so a node cannot become its own child either.
  for (TTreeNode* p = Destination; p; p = p->FParent)
    if (p == this) throw EInvalidOperation("A tree node cannot move into itself");
  if (!asChild && !Destination && (Mode == naInsert || Mode == naInsertBehind))
    throw EInvalidOperation("A tree node cannot be inserted next to no node");
  TCustomTreeView* tree = TreeView();
  // The old Qt items go while the node is still linked; Attach makes new ones through
  // NodeInserted.
  if (tree) tree->NodeRemoving(this);
  auto& old = Siblings();
  // Leaves the old list before the index is worked out, so Destination->Index() no longer counts
  // this node. Moving A before C in A, B, C: the list is B, C, the index 1, the result B, A, C.
  old.erase(std::remove(old.begin(), old.end(), this), old.end());
  // Without a destination the node goes to the root level.
  TTreeNode* parent = asChild ? Destination : (Destination ? Destination->FParent : nullptr);
  const auto& into = parent ? parent->FChildren : FOwner->FRoots;
  int index = 0;
  switch (Mode) {
    case naAdd: index = static_cast<int>(into.size()); break;
    case naAddFirst: index = 0; break;
    case naAddChild: index = static_cast<int>(into.size()); break;
    case naAddChildFirst: index = 0; break;
    case naInsert: index = Destination->Index(); break;
    case naInsertBehind: index = Destination->Index() + 1; break;
  }
  FOwner->Attach(this, parent, index);
}

void TTreeNode::Delete() { delete this; }

bool TTreeNode::EditText()
{
  TCustomTreeView* tree = TreeView();
  if (!tree || tree->FReadOnly || !tree->CanEdit(this)) return false;
  QTreeWidget* w = tree->Tree();
  if (!w || !tree->WidgetInStep() || !FItem) return false;
  // One editor at a time: an edit still open on another node is cancelled first.
  if (tree->FEditNode) tree->FEditNode->EndEdit(true);
  // Set before the editor opens, because WidgetCommit, WidgetEditorClosed and EndEdit work on
  // FEditNode.
  tree->FEditNode = this;
  tree->FEditCommitted = false;
  w->scrollToItem(FItem);
  w->editItem(FItem, 0);
  auto* delegate = static_cast<TLclItemDelegate*>(w->itemDelegate());
  // editItem has no result, so the delegate is asked whether an editor came up. If not, the mark
  // is withdrawn, or the tree would go on counting as being edited.
  if (!delegate->Editor()) {
    tree->FEditNode = nullptr;
    return false;
  }
  return true;
}

void TTreeNode::EndEdit(bool Cancel)
{
  TCustomTreeView* tree = TreeView();
  if (!tree || tree->FEditNode != this || !tree->Tree()) return;
  static_cast<TLclItemDelegate*>(tree->Tree()->itemDelegate())->EndEditor(Cancel);
}

TRect TTreeNode::DisplayRect(bool TextOnly) const
{
  TCustomTreeView* tree = TreeView();
  QTreeWidget* w = tree ? tree->Tree() : nullptr;
  // An empty rectangle stands for "not shown": no widget, no item, items out of step or a row that
  // is hidden.
  if (!w || !FItem || !tree->WidgetInStep()) return {};
  QRect r = w->visualItemRect(FItem);
  if (r.isEmpty()) return {};
  // The text is given 8 pixels extra, the same as in GetHitTestInfoAt, so label rectangle and
  // label hits agree. For an item at x 20, 100 wide with a text of 40, the label is 48 wide from x
  // 20; the full row starts at 0 and is 120 wide.
  if (TextOnly) r.setWidth(std::min(r.width(), w->fontMetrics().horizontalAdvance(TreeQ(FText)) + 8));
  else r.setLeft(0);
  return Bounds(r.x(), r.y(), r.width(), r.height());
}

// ---------------------------------------------------------------------------
// TTreeNodes

TTreeNodes::TTreeNodes(TCustomTreeView* AOwner) : FOwner(AOwner) {}

TTreeNodes::~TTreeNodes() { Clear(); }

// Text and data are set before Attach, because Attach leads to NodeInserted, which fills the Qt
// item from them. The owner is set here whatever the node's constructor was given.
TTreeNode* TTreeNodes::InsertNew(TTreeNode* Parent, int Index, const std::string& S, void* Data)
{
  TTreeNode* node = FOwner ? FOwner->CreateNode() : new TTreeNode(this);
  node->FOwner = this;
  node->FText = S;
  node->FData = Data;
  Attach(node, Parent, Index);
  return node;
}

// Links the node into the model first and tells the tree view afterwards, since the new item's
// place is taken from Node->Index() and Node->FParent.
void TTreeNodes::Attach(TTreeNode* Node, TTreeNode* Parent, int Index)
{
  Node->FParent = Parent;
  auto& list = Parent ? Parent->FChildren : FRoots;
  // An index out of range goes to the nearer end: in a list of 3, -1 becomes 0 and 9 becomes 3.
  list.insert(list.begin() + std::clamp(Index, 0, static_cast<int>(list.size())), Node);
  if (FOwner) FOwner->NodeInserted(Node);
}

// Node is the parent for the two child modes and a sibling for the others. Without a node the new
// one becomes a root: last for naAdd, naAddChild and naInsertBehind, first for naAddFirst,
// naAddChildFirst and naInsert.
TTreeNode* TTreeNodes::AddNode(TTreeNode* Node, const std::string& S, void* Data, TNodeAttachMode Mode)
{
  if (Node && Node->FOwner != this) throw EInvalidOperation("The tree node belongs to another tree");
  TTreeNode* parent = Node ? Node->FParent : nullptr;
  switch (Mode) {
    case naAdd: return InsertNew(parent, parent ? parent->Count() : TopLvlCount(), S, Data);
    case naAddFirst: return InsertNew(parent, 0, S, Data);
    case naAddChild: return InsertNew(Node, Node ? Node->Count() : TopLvlCount(), S, Data);
    case naAddChildFirst: return InsertNew(Node, 0, S, Data);
    case naInsert: return InsertNew(parent, Node ? Node->Index() : 0, S, Data);
    case naInsertBehind:
      return InsertNew(parent, Node ? Node->Index() + 1 : TopLvlCount(), S, Data);
  }
  return nullptr;
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* Sibling, const std::string& S, void* Data)
{
  return AddNode(Sibling, S, Data, naAdd);
}

TTreeNode* TTreeNodes::AddObjectFirst(TTreeNode* Sibling, const std::string& S, void* Data)
{
  return AddNode(Sibling, S, Data, naAddFirst);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* Parent, const std::string& S, void* Data)
{
  return AddNode(Parent, S, Data, naAddChild);
}

TTreeNode* TTreeNodes::AddChildObjectFirst(TTreeNode* Parent, const std::string& S, void* Data)
{
  return AddNode(Parent, S, Data, naAddChildFirst);
}

TTreeNode* TTreeNodes::InsertObject(TTreeNode* Sibling, const std::string& S, void* Data)
{
  return AddNode(Sibling, S, Data, naInsert);
}

TTreeNode* TTreeNodes::InsertObjectBehind(TTreeNode* Sibling, const std::string& S, void* Data)
{
  return AddNode(Sibling, S, Data, naInsertBehind);
}

void TTreeNodes::Delete(TTreeNode* Node) { delete Node; }

void TTreeNodes::Clear()
{
  if (FRoots.empty()) return;
  // Keeps NodeFreed from firing OnChange when the selected node goes.
  FClearing = true;
  const auto done = VtOnScopeExit([&] { FClearing = false; });
  // Marks the items stale, so they are left for one rebuild instead of being deleted from the
  // widget node by node.
  BeginUpdate();
  const auto end = VtOnScopeExit([&] { EndUpdate(); });
  while (!FRoots.empty()) delete FRoots.back();
}

void TTreeNodes::BeginUpdate()
{
  // The outermost call marks an existing widget stale. WidgetInStep() is then false and the push
  // methods do nothing, which makes large changes cheap.
  if (FUpdateCount++ == 0 && FOwner) FOwner->FStale = FOwner->Tree() != nullptr;
}

void TTreeNodes::EndUpdate()
{
  // A call without a matching BeginUpdate is ignored, and with nested updates just the last
  // EndUpdate goes on. The rebuild is queued, not run here, so items may still be stale right
  // after this returns.
  if (FUpdateCount == 0 || --FUpdateCount > 0) return;
  if (FOwner && FOwner->FStale) FOwner->RebuildLater();
}

// Walks the whole tree, children included, so it is better not called in a loop condition.
int TTreeNodes::Count() const
{
  int count = 0;
  for (const TTreeNode* n = GetFirstNode(); n; n = n->GetNext()) ++count;
  return count;
}

TTreeNode* TTreeNodes::TopLvlItems(int Index) const
{
  if (Index < 0 || Index >= TopLvlCount()) throw EListError("Tree node index out of bounds");
  return FRoots[Index];
}

// Steps forward from the first root in GetNext order. Going through a large tree by index repeats
// that walk for each node; GetNext avoids this. Negative and too large indexes both end in the
// throw.
TTreeNode* TTreeNodes::GetNodeFromIndex(int Index) const
{
  if (Index >= 0) {
    TTreeNode* n = GetFirstNode();
    for (int i = 0; n && i < Index; ++i) n = n->GetNext();
    if (n) return n;
  }
  throw EListError("Tree node index out of bounds");
}

// ---------------------------------------------------------------------------
// TCustomTreeView

TCustomTreeView::TCustomTreeView(TComponent* AOwner) : TWinControl(AOwner), FCanvas(LclNewControlCanvas())
{
  SetTabStop(true);
  FControlStyle.Exclude(csSetCaption);
  FControlStyle.Exclude(csClickEvents);
  SetBounds(0, 0, 121, 97);
}

// The order matters. The nodes go while widget and FNodes still exist, as NodeFreed uses both;
// DestroyWnd calls ForgetItems, which reads FNodes, so the list itself is released last.
// FDestroyingTree keeps OnChange quiet meanwhile.
TCustomTreeView::~TCustomTreeView()
{
  FDestroyingTree = true;
  SetImages(nullptr);
  if (FNodes) FNodes->Clear();
  DestroyWnd();
  FNodes.reset();
}

// Made on first use, so FNodes is null until someone asks for the items; methods that merely walk
// the nodes test it instead of calling this.
TTreeNodes& TCustomTreeView::Items()
{
  if (!FNodes) FNodes.reset(CreateNodes());
  return *FNodes;
}

TTreeNode* TCustomTreeView::CreateNode() { return new TTreeNode(FNodes.get()); }
TTreeNodes* TCustomTreeView::CreateNodes() { return new TTreeNodes(this); }

QTreeWidget* TCustomTreeView::Tree() const { return static_cast<QTreeWidget*>(Widget()); }

void TCustomTreeView::WSRegisterClass()
{
  TWinControl::WSRegisterClass();
  if (LclWidgetFactoryRegistered(typeid(TCustomTreeView))) return;
  LclRegisterWidgetFactory<TCustomTreeView>([](TWinControl& Control, const TCreateParams& Params) -> QWidget* {
    auto* tree = new TLclTreeWidget(Params.WndParent);
    tree->setColumnCount(1);
    tree->setHeaderHidden(true);
    // With these and the edit triggers off, expanding and editing go through SetExpanded and
    // EditText, where CanExpand, CanCollapse and CanEdit may refuse.
    tree->setItemsExpandable(false);
    tree->setExpandsOnDoubleClick(false);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The hooks hold the widget and look the control up on each call, so a call with no tree view
    // behind the widget does nothing.
    auto* delegate = new TLclItemDelegate(
        tree,
        [tree](TLclItemPaint& Item) {
          bool drawn = false;
          TLclComCtrlsBridge::Tree(tree, [&](TCustomTreeView& C) { drawn = TLclComCtrlsBridge::Paint(C, Item); });
          return drawn;
        },
        [tree](const QModelIndex&) {
          int h = 0;
          TLclComCtrlsBridge::Tree(tree, [&](TCustomTreeView& C) { h = TLclComCtrlsBridge::Height(C); });
          return h;
        });
    delegate->SetCommitHook([tree](const QModelIndex& Index, const std::string& Text) {
      TLclComCtrlsBridge::Tree(tree, [&](TCustomTreeView& C) { TLclComCtrlsBridge::Commit(C, Index, Text); });
    });
    QObject::connect(delegate, &QAbstractItemDelegate::closeEditor, tree,
                     [tree](QWidget*, QAbstractItemDelegate::EndEditHint Hint) {
                       TLclComCtrlsBridge::Tree(tree, [&](TCustomTreeView& C) {
                         // RevertModelCache is Qt's hint for an abandoned edit, as with Escape.
                         TLclComCtrlsBridge::EditorClosed(C, Hint == QAbstractItemDelegate::RevertModelCache);
                       });
                     });
    tree->setItemDelegate(delegate);
    LclInstallEventBridge(Control, *tree);
    LclBridgeViewport(Control, *tree);
    // One filter serves the viewports of all tree views, since it finds the control from the
    // watched object. The application object owns it.
    static auto* buttons = new TTreeButtonFilter(QCoreApplication::instance());
    tree->viewport()->installEventFilter(buttons);
    QObject::connect(tree, &QTreeWidget::currentItemChanged, tree, [tree](QTreeWidgetItem* Current, QTreeWidgetItem*) {
      TLclComCtrlsBridge::Tree(tree, [&](TCustomTreeView& C) { TLclComCtrlsBridge::CurrentChanged(C, Current); });
    });
    QObject::connect(tree, &QTreeWidget::itemSelectionChanged, tree, [tree] {
      TLclComCtrlsBridge::Tree(tree, [&](TCustomTreeView& C) { TLclComCtrlsBridge::SelectionChanged(C); });
    });
    return tree;
  });
}

void TCustomTreeView::DestroyWnd()
{
  // The Qt items die with the widget, so the nodes must let go of them first.
  ForgetItems();
  FEditNode = nullptr;
  TWinControl::DestroyWnd();
}

void TCustomTreeView::PushStateToWidget()
{
  TWinControl::PushStateToWidget();
  QTreeWidget* w = Tree();
  if (!w) return;
  w->setSelectionMode(FMultiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  w->setRootIsDecorated(FShowRoot && FShowButtons);
  w->setIndentation(FIndent);
  // Qt measures one row and takes its height for the others, which fits here because the
  // delegate's height hook answers with the same FDefaultItemHeight for any index.
  w->setUniformRowHeights(true);
  w->setAllColumnsShowFocus(RowSelect());
  w->setHorizontalScrollBarPolicy(Policy(FScrollBars, true));
  w->setVerticalScrollBarPolicy(Policy(FScrollBars, false));
  PushBackground();
  // Comes last because it restores the selection, which needs the selection mode set above.
  RebuildWidget();
}

// True when the nodes' FItem pointers and the widget's rows may be relied on. False without a
// widget, and from a BeginUpdate or RebuildLater until the rebuild.
bool TCustomTreeView::WidgetInStep() const { return Tree() && !FStale; }

TTreeNode* TCustomTreeView::NodeOf(const QTreeWidgetItem* Item)
{
  return Item ? static_cast<TTreeNode*>(Item->data(0, NodeRole).value<void*>()) : nullptr;
}

TTreeNode* TCustomTreeView::NodeAt(const QModelIndex& Index) const
{
  return static_cast<TTreeNode*>(Index.data(NodeRole).value<void*>());
}

void TCustomTreeView::MakeItem(TTreeNode* Node)
{
  QTreeWidget* w = Tree();
  QTreeWidgetItem* item = NewItem(Node);
  if (Node->FParent && Node->FParent->FItem)
    Node->FParent->FItem->insertChild(Node->Index(), item);
  else
    w->insertTopLevelItem(Node->Index(), item);
  // Follows the insertion because expansion and selection belong to the widget; on an item outside
  // it, setting them has no effect.
  PushItemStates(Node);
}

QTreeWidgetItem* TCustomTreeView::NewItem(TTreeNode* Node)
{
  // Made outside the widget, so no change is reported item by item.
  auto* item = new QTreeWidgetItem();
  item->setData(0, NodeRole, QVariant::fromValue(static_cast<void*>(Node)));
  // Set before FillItem, which works on Node->FItem.
  Node->FItem = item;
  FillItem(Node);
  if (!Node->FChildren.empty()) {
    QList<QTreeWidgetItem*> children;
    children.reserve(static_cast<qsizetype>(Node->FChildren.size()));
    for (TTreeNode* child : Node->FChildren) children.append(NewItem(child));
    // Children are built complete with their own subtrees and added in one step, which spares the
    // widget a report per row.
    item->addChildren(children);
  }
  return item;
}

// Clears the pointers only. The items themselves are deleted by w->clear() or together with the
// widget.
void TCustomTreeView::ForgetItems()
{
  if (!FNodes) return;
  const std::function<void(TTreeNode*)> forget = [&](TTreeNode* N) {
    N->FItem = nullptr;
    for (TTreeNode* child : N->FChildren) forget(child);
  };
  for (TTreeNode* root : FNodes->FRoots) forget(root);
}

void TCustomTreeView::PushItemStates(TTreeNode* Node)
{
  // A new item is collapsed and unselected. A leaf's expanded state waits
  // for its first child (NodeInserted).
  if (Node->FExpanded && Node->HasChildren()) Node->FItem->setExpanded(true);
  // The current node is selected in the widget as well.
  if (Node->FSelected || Node == FSelectedNode) Node->FItem->setSelected(true);
  for (TTreeNode* child : Node->FChildren) PushItemStates(child);
}

void TCustomTreeView::PushNode(TTreeNode* Node)
{
  // Nothing is lost by returning while the items are stale: the rebuild fills them from the nodes.
  if (!WidgetInStep() || !Node->FItem) return;
  const bool wasPushing = FPushing;
  FPushing = true;
  const auto done = VtOnScopeExit([&] { FPushing = wasPushing; });
  FillItem(Node);
}

namespace {
// The icons made during the running rebuild of a tree's widget, by image and
// selected image (shared by its items; the image list cannot change
// meanwhile); main thread only, nullptr outside a rebuild.
std::map<std::pair<int, int>, QIcon>* RebuildIcons = nullptr;
const TCustomTreeView* RebuildIconsTree = nullptr;
}  // namespace

void TCustomTreeView::FillItem(TTreeNode* Node)
{
  // Only what differs from the item's is set (each set is a change to report).
  QTreeWidgetItem* item = Node->FItem;
  item->setText(0, TreeQ(Node->FText));
  constexpr Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
  if (item->flags() != flags) item->setFlags(flags);
  // ShowIndicator gives a node marked as having children its button before a child exists, so a
  // handler can add them on expanding.
  const auto policy = Node->FHasChildren ? QTreeWidgetItem::ShowIndicator
                                         : QTreeWidgetItem::DontShowIndicatorWhenChildless;
  if (item->childIndicatorPolicy() != policy) item->setChildIndicatorPolicy(policy);
  QIcon icon;
  // The tree is compared too, because image indexes mean something only within one image list. If
  // 1000 nodes share the pair (3, 4), one icon is made and reused.
  if (RebuildIcons && RebuildIconsTree == this) {
    const std::pair<int, int> key{Node->FImageIndex, Node->FSelectedIndex};
    auto found = RebuildIcons->find(key);
    if (found == RebuildIcons->end())
      found = RebuildIcons->emplace(key, LclImageListIcon(FImages, key.first, key.second)).first;
    icon = found->second;
  } else
    icon = LclImageListIcon(FImages, Node->FImageIndex, Node->FSelectedIndex);
  // A null icon is still set when the item has one, to remove it; if both are null there is
  // nothing to change.
  if (!icon.isNull() || !item->icon(0).isNull()) item->setIcon(0, icon);
}

void TCustomTreeView::PushExpanded(TTreeNode* Node)
{
  if (!WidgetInStep() || !Node->FItem) return;
  const bool wasPushing = FPushing;
  FPushing = true;
  const auto done = VtOnScopeExit([&] { FPushing = wasPushing; });
  Node->FItem->setExpanded(Node->FExpanded);
  // Below Node only the expanded rows are told: a collapsed one's item is
  // collapsed already (new items are, and every change of a node pushes
  // it), and telling each row costs Qt a search of its siblings, so a row
  // of 20,000 collapsed children took 20,000 searches to expand.
  const auto below = [](auto& Self, TTreeNode* Parent) -> void {
    for (TTreeNode* child : Parent->FChildren) {
      if (child->FExpanded && child->FItem) child->FItem->setExpanded(true);
      // Goes on below collapsed children too, so an expanded node deeper down gets its state
      // although it is hidden for now.
      Self(Self, child);
    }
  };
  below(below, Node);
}

void TCustomTreeView::PushSelection()
{
  QTreeWidget* w = Tree();
  if (!WidgetInStep()) return;
  const bool wasPushing = FPushing;
  FPushing = true;
  const auto done = VtOnScopeExit([&] { FPushing = wasPushing; });
  // Current item and selection are separate things in Qt. In single mode ClearAndSelect sets both
  // at once; in multi mode NoUpdate moves the current item alone, and the selection is rebuilt
  // from FSelections below.
  if (FSelectedNode && FSelectedNode->FItem)
    w->setCurrentItem(FSelectedNode->FItem, 0,
                      FMultiSelect ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect);
  else
    w->setCurrentItem(nullptr);
  if (!FMultiSelect) {
    if (!FSelectedNode) w->clearSelection();
    return;
  }
  w->clearSelection();
  for (TTreeNode* n : FSelections)
    if (n->FItem) n->FItem->setSelected(true);
}

void TCustomTreeView::NodeInserted(TTreeNode* Node)
{
  if (!WidgetInStep()) return;
  // Items must not change while the delegate is painting them, so the insertion then waits for a
  // rebuild.
  if (TLclItemDelegate::Painting()) {
    RebuildLater();
    return;
  }
  const bool wasPushing = FPushing;
  FPushing = true;
  const auto done = VtOnScopeExit([&] { FPushing = wasPushing; });
  MakeItem(Node);
  if (TTreeNode* parent = Node->FParent) {
    PushNode(parent);
    // A node expanded while it had no children shows it from here on, with its first child.
    if (parent->FExpanded && parent->FItem && !parent->FItem->isExpanded()) parent->FItem->setExpanded(true);
  }
}

void TCustomTreeView::NodeRemoving(TTreeNode* Node)
{
  // Before a move: the Qt items of the subtree go (they are made anew).
  if (Node == FEditNode) Node->EndEdit(true);
  if (!Node->FItem) return;
  const std::function<void(TTreeNode*)> forget = [&](TTreeNode* N) {
    // The item may outlive this call, when the widget is stale or painting. With the role cleared,
    // NodeOf and NodeAt find null in it instead of a node it no longer stands for.
    if (N->FItem) N->FItem->setData(0, NodeRole, QVariant());
    N->FItem = nullptr;
    for (TTreeNode* child : N->FChildren) forget(child);
  };
  QTreeWidgetItem* item = Node->FItem;
  forget(Node);
  if (!WidgetInStep()) return;
  if (TLclItemDelegate::Painting()) {
    RebuildLater();
    return;
  }
  const bool wasPushing = FPushing;
  FPushing = true;
  const auto done = VtOnScopeExit([&] { FPushing = wasPushing; });
  // Deleting an item takes it out of the widget together with its child items; the nodes' pointers
  // to them were cleared above.
  delete item;
}

void TCustomTreeView::NodeFreed(TTreeNode* Node)
{
  const bool wasSelected = Node == FSelectedNode;
  if (Node == FEditNode) {
    // Cleared before the editor is closed, so WidgetEditorClosed finds no node and fires no
    // OnEditingEnd for one that is being freed.
    FEditNode = nullptr;
    if (QTreeWidget* w = Tree())
      if (auto* delegate = static_cast<TLclItemDelegate*>(w->itemDelegate())) delegate->EndEditor(true);
  }
  if (Node == FDropTarget) FDropTarget = nullptr;
  FSelections.erase(std::remove(FSelections.begin(), FSelections.end(), Node), FSelections.end());
  if (wasSelected) FSelectedNode = nullptr;
  if (QTreeWidgetItem* item = Node->FItem) {
    // While stale or painting, the item stays in the widget until the rebuild and must not lead
    // back to the freed node.
    item->setData(0, NodeRole, QVariant());
    Node->FItem = nullptr;
    if (WidgetInStep()) {
      if (TLclItemDelegate::Painting()) {
        RebuildLater();
      } else {
        FPushing = true;
        const auto done = VtOnScopeExit([&] { FPushing = false; });
        delete item;
        // When the current item is deleted Qt picks another one by itself; this sets the widget
        // back to FSelectedNode and FSelections.
        PushSelection();
      }
    }
  }
  // Fired last, when the tree view's own pointers to the node are gone. Clear and the destructor
  // suppress it.
  if (wasSelected && !FDestroyingTree && !FNodes->FClearing) Change(nullptr);
}

void TCustomTreeView::RebuildLater()
{
  // Set even when a rebuild is already queued, so the items count as stale from this moment.
  FStale = true;
  // One queued rebuild covers all changes made before it runs.
  if (FRebuildQueued || !Tree()) return;
  FRebuildQueued = true;
  // The QPointer turns null if the widget is destroyed before the deferred call.
  LclDeferItemRemoval([tree = QPointer<QTreeWidget>(Tree())] {
    TLclComCtrlsBridge::Tree(tree.data(), [](TCustomTreeView& C) {
      C.FRebuildQueued = false;
      // If an update is still open the rebuild is skipped; FStale stays set, and the closing
      // EndUpdate queues the next one.
      if (C.FNodes && C.FNodes->UpdateCount() == 0) C.RebuildWidget();
    });
  });
}

void TCustomTreeView::RebuildWidget()
{
  QTreeWidget* w = Tree();
  if (!w) return;
  FPushing = true;
  std::map<std::pair<int, int>, QIcon> icons;
  // The outer values are kept and put back, so a rebuild inside another one does not end the outer
  // one's icon cache.
  auto* const outerIcons = RebuildIcons;
  const TCustomTreeView* const outerTree = RebuildIconsTree;
  RebuildIcons = &icons;
  RebuildIconsTree = this;
  const auto done = VtOnScopeExit([&] {
    FPushing = false;
    RebuildIcons = outerIcons;
    RebuildIconsTree = outerTree;
  });
  // The nodes let go of the items before w->clear() deletes them.
  ForgetItems();
  w->clear();
  // Reset before the end, because PushSelection works only while WidgetInStep() holds.
  FStale = false;
  if (FNodes && !FNodes->FRoots.empty()) {
    QList<QTreeWidgetItem*> roots;
    roots.reserve(static_cast<qsizetype>(FNodes->FRoots.size()));
    for (TTreeNode* root : FNodes->FRoots) roots.append(NewItem(root));
    w->addTopLevelItems(roots);
    // A second pass, once the roots are in the widget, as expansion and selection cannot be set
    // before.
    for (TTreeNode* root : FNodes->FRoots) PushItemStates(root);
  }
  PushSelection();
}

void TCustomTreeView::SetSelected(TTreeNode* Value)
{
  // Selecting the current node again still counts when several are selected. With A, B and C
  // selected and C current, SetSelected(C) goes on and leaves C alone, and since the current node
  // is the same, OnChange does not fire.
  if (Value == FSelectedNode && (!FMultiSelect || FSelections.size() <= 1)) return;
  for (TTreeNode* n : FSelections) n->FSelected = false;
  FSelections.clear();
  if (FSelectedNode) FSelectedNode->FSelected = false;
  const bool changed = Value != FSelectedNode;
  FSelectedNode = Value;
  if (Value) {
    Value->FSelected = true;
    if (FMultiSelect) FSelections.push_back(Value);
  }
  PushSelection();
  if (changed) Change(Value);
}

TTreeNode* TCustomTreeView::Selections(int Index) const
{
  if (Index < 0 || Index >= SelectionCount()) throw EListError("Selection index out of bounds");
  return FSelections[Index];
}

// Clears the selected flags but not FSelectedNode, so with multiple selection the current node
// stays current. No OnChange fires.
void TCustomTreeView::ClearSelection()
{
  for (TTreeNode* n : FSelections) n->FSelected = false;
  FSelections.clear();
  if (FSelectedNode) FSelectedNode->FSelected = false;
  PushSelection();
}

// Shrinks the selection to the current node. In single mode FSelections stays empty and
// FSelectedNode alone carries the selection, so code for both modes must look at FMultiSelect
// first.
void TCustomTreeView::SetMultiSelect(bool Value)
{
  if (FMultiSelect == Value) return;
  FMultiSelect = Value;
  for (TTreeNode* n : FSelections) n->FSelected = false;
  FSelections.clear();
  if (FSelectedNode) {
    FSelectedNode->FSelected = true;
    if (Value) FSelections.push_back(FSelectedNode);
  }
  if (QTreeWidget* w = Tree())
    w->setSelectionMode(Value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  PushSelection();
}

void TCustomTreeView::SetOptions(TTreeViewOptions Value)
{
  FOptions = Value;
  if (QTreeWidget* w = Tree()) w->setAllColumnsShowFocus(RowSelect());
}

void TCustomTreeView::SetRowSelect(bool Value)
{
  TTreeViewOptions options = FOptions;
  if (Value)
    options.Include(tvoRowSelect);
  else
    options.Exclude(tvoRowSelect);
  SetOptions(options);
}

void TCustomTreeView::SetShowButtons(bool Value)
{
  FShowButtons = Value;
  // Qt joins the root level's indent and buttons in one setting, so it is on only if ShowRoot and
  // ShowButtons both are.
  if (QTreeWidget* w = Tree()) w->setRootIsDecorated(FShowRoot && FShowButtons);
}

void TCustomTreeView::SetShowRoot(bool Value)
{
  FShowRoot = Value;
  if (QTreeWidget* w = Tree()) w->setRootIsDecorated(FShowRoot && FShowButtons);
}

void TCustomTreeView::SetIndent(int Value)
{
  FIndent = std::max(0, Value);
  if (QTreeWidget* w = Tree()) w->setIndentation(FIndent);
}

void TCustomTreeView::SetDefaultItemHeight(int Value)
{
  FDefaultItemHeight = std::max(0, Value);
  // Qt keeps the row heights it has measured; the new height needs a fresh layout.
  if (QTreeWidget* w = Tree()) w->doItemsLayout();
}

void TCustomTreeView::SetImages(TCustomImageList* Value)
{
  if (LclSwapImageList(*this, FImages, Value, FImageLink, VtMethod<&TCustomTreeView::ImagesChanged>(this)))
    ImagesChanged(nullptr);
}

void TCustomTreeView::ImagesChanged(void* /*Sender*/)
{
  for (TTreeNode* n = FNodes ? FNodes->GetFirstNode() : nullptr; n; n = n->GetNext()) PushNode(n);
}

void TCustomTreeView::Notification(TComponent* AComponent, TOperation Operation)
{
  TWinControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FImages) {
    // Goes before ImagesChanged, which refills the icons from FImages while the list is being
    // removed.
    FImages = nullptr;
    ImagesChanged(nullptr);
  }
}

void TCustomTreeView::SetBackgroundColor(TColor Value)
{
  FBackgroundColor = Value;
  PushBackground();
}

// Starts from a fresh palette on each call, so a background or hidden selection set earlier leaves
// nothing behind when it is turned off.
void TCustomTreeView::PushBackground()
{
  QTreeWidget* w = Tree();
  if (!w) return;
  // The window colour follows the application palette (light or dark).
  QPalette palette;
  // clNone: no colour of its own either (what the widget's background role shows).
  if (FBackgroundColor != clWindow && FBackgroundColor != clDefault && FBackgroundColor != clNone)
    palette.setColor(QPalette::Base, QtColor(FBackgroundColor));
  if (FHideSelection)
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      // Gives selected rows the colours of unselected ones; the selection itself stays. The base
      // colour must already be set, as it is read from here.
      palette.setColor(group, QPalette::Highlight, palette.color(group, QPalette::Base));
      palette.setColor(group, QPalette::HighlightedText, palette.color(group, QPalette::Text));
    }
  w->setPalette(palette);
}

void TCustomTreeView::PushColorToWidget()
{
  TWinControl::PushColorToWidget();
  // Sets a whole palette, so it follows the inherited call and its colours win.
  PushBackground();
}

void TCustomTreeView::SetHideSelection(bool Value)
{
  if (FHideSelection == Value) return;
  FHideSelection = Value;
  PushBackground();
  if (QTreeWidget* w = Tree()) w->viewport()->update();
}

void TCustomTreeView::SetScrollBars(TScrollStyle Value)
{
  FScrollBars = Value;
  if (QTreeWidget* w = Tree()) {
    w->setHorizontalScrollBarPolicy(Policy(Value, true));
    w->setVerticalScrollBarPolicy(Policy(Value, false));
  }
}

void TCustomTreeView::SetDropTarget(TTreeNode* Value)
{
  FDropTarget = Value;
  if (QTreeWidget* w = Tree()) w->viewport()->update();
}

TTreeNode* TCustomTreeView::GetNodeAt(int X, int Y) const
{
  QTreeWidget* w = Tree();
  return w && WidgetInStep() ? NodeOf(w->itemAt(X, Y)) : nullptr;
}

THitTests TCustomTreeView::GetHitTestInfoAt(int X, int Y) const
{
  QTreeWidget* w = Tree();
  // Stale items could name the wrong node, so they give no hit.
  if (!w || !WidgetInStep()) return {htNowhere};
  QTreeWidgetItem* item = w->itemAt(X, Y);
  TTreeNode* node = NodeOf(item);
  if (!node) {
    // No row at this point: htNowhere, with htAbove or htBelow added when Y lies outside the
    // viewport.
    THitTests result{htNowhere};
    if (Y < 0) result.Include(htAbove);
    if (Y >= w->viewport()->height()) result.Include(htBelow);
    return result;
  }
  const QRect r = w->visualItemRect(item);
  if (X < r.x()) {
    // The button is the one indent column left of the item. With an item at x 38 and an
    // indentation of 19, X from 19 to 37 hits the button of a node with children; smaller values
    // are plain indent.
    const bool button = node->HasChildren() && X >= r.x() - w->indentation();
    return button ? THitTests{htOnButton} : THitTests{htOnIndent};
  }
  // Example: an item at x 38 with a text 40 wide gives 86, so X from 38 to 85 is the label and
  // anything beyond is htOnRight, which counts as the item too with RowSelect.
  const int textRight = r.x() + w->fontMetrics().horizontalAdvance(TreeQ(node->FText)) + 8;
  if (X < textRight) return {htOnItem, htOnLabel};
  return RowSelect() ? THitTests{htOnItem, htOnRight} : THitTests{htOnRight};
}

// Without a handler the answer is yes; a handler refuses by clearing allowed. CanCollapse and
// CanEdit work the same way.
bool TCustomTreeView::CanExpand(TTreeNode* Node)
{
  bool allowed = true;
  if (OnExpanding) OnExpanding(this, Node, allowed);
  return allowed;
}

bool TCustomTreeView::CanCollapse(TTreeNode* Node)
{
  bool allowed = true;
  if (OnCollapsing) OnCollapsing(this, Node, allowed);
  return allowed;
}

void TCustomTreeView::Expand(TTreeNode* Node)
{
  if (OnExpanded) OnExpanded(this, Node);
}

void TCustomTreeView::Collapse(TTreeNode* Node)
{
  if (OnCollapsed) OnCollapsed(this, Node);
}

void TCustomTreeView::Change(TTreeNode* Node)
{
  if (OnChange) OnChange(this, Node);
}

void TCustomTreeView::Delete(TTreeNode* Node)
{
  if (OnDeletion) OnDeletion(this, Node);
}

bool TCustomTreeView::CanEdit(TTreeNode* Node)
{
  bool allowed = true;
  if (OnEditing) OnEditing(this, Node, allowed);
  return allowed;
}

void TCustomTreeView::Edited(TTreeNode* Node, std::string& S)
{
  if (OnEdited) OnEdited(this, Node, S);
}

void TCustomTreeView::EditingEnd(TTreeNode* Node, bool Cancel)
{
  if (OnEditingEnd) OnEditingEnd(this, Node, Cancel);
}

// Without a handler this is false and drawing stays with Qt. OnCustomDraw counts after the rows,
// so it paints over them; OnCustomDrawItem counts before a row is drawn.
bool TCustomTreeView::IsCustomDrawn(TCustomDrawTarget Target, TCustomDrawStage Stage)
{
  if (Target == dtControl) return Stage == cdPostPaint && static_cast<bool>(OnCustomDraw);
  return Target == dtItem && Stage == cdPrePaint && static_cast<bool>(OnCustomDrawItem);
}

bool TCustomTreeView::CustomDrawItem(TTreeNode* Node, TCustomDrawState State, TCustomDrawStage Stage,
                                     bool& /*PaintImages*/)
{
  bool defaultDraw = true;
  if (Stage == cdPrePaint && OnCustomDrawItem) OnCustomDrawItem(this, Node, State, defaultDraw);
  return defaultDraw;
}

bool TCustomTreeView::CustomDraw(const TRect& ARect, TCustomDrawStage Stage)
{
  bool defaultDraw = true;
  if (Stage == cdPostPaint && OnCustomDraw) OnCustomDraw(this, ARect, defaultDraw);
  return defaultDraw;
}

void TCustomTreeView::DrawArrow(TTreeNode* /*Node*/, const TRect& ARect, bool Collapsed)
{
  if (OnCustomDrawArrow) OnCustomDrawArrow(this, ARect, Collapsed);
}

void TCustomTreeView::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  TWinControl::KeyDown(Key, Shift);
  // A handler that used the key has set it to 0. Keys with Ctrl, Alt, Meta or Shift are left
  // alone, and so is typing in the open editor.
  if (Key == 0 || IsEditing() || !(Shift * TShiftState{ssCtrl, ssAlt, ssMeta, ssShift}).Empty()) return;
  // Read after the inherited KeyDown, whose handlers may have changed the selection.
  TTreeNode* node = FSelectedNode;
  switch (Key) {
    case VK_F1 + 1:  // F2
      if (node) node->EditText();
      Key = 0;
      break;
    // The first press opens the node, the next one moves to its first child; Left mirrors this by
    // closing first and then moving to the parent. Key = 0 marks the key as used even if there was
    // nothing to do.
    case VK_RIGHT:
      if (node && node->HasChildren() && !node->Expanded())
        node->SetExpanded(true);
      else if (node && node->Expanded() && node->GetFirstChild())
        SetSelected(node->GetFirstChild());
      Key = 0;
      break;
    case VK_LEFT:
      if (node && node->Expanded())
        node->SetExpanded(false);
      else if (node && node->Parent())
        SetSelected(node->Parent());
      Key = 0;
      break;
    case VK_ADD:
      if (node) node->SetExpanded(true);
      Key = 0;
      break;
    case VK_SUBTRACT:
      if (node) node->SetExpanded(false);
      Key = 0;
      break;
    default:
      break;
  }
}

void TCustomTreeView::WMGetDlgCode(TLMGetDlgCode& Message)
{
  TWinControl::WMGetDlgCode(Message);
  // Claims the arrow keys, which a form otherwise takes to move the focus between controls.
  Message.Result |= DLGC_WANTARROWS;
  // The open editor takes Return, Escape and Tab.
  if (IsEditing()) Message.Result |= DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTCHARS;
}

void TCustomTreeView::WidgetCurrentChanged(QTreeWidgetItem* Item)
{
  // The selection's signal follows a click; the current item alone counts
  // only when it is selected already (keys in a single-selection tree).
  if (FPushing || !Item || !Item->isSelected()) return;
  WidgetSelectionChanged();
}

void TCustomTreeView::WidgetSelectionChanged()
{
  QTreeWidget* w = Tree();
  if (FPushing || !w || !WidgetInStep()) return;
  TTreeNode* current = NodeOf(w->currentItem());
  if (!FMultiSelect) {
    // Qt can keep a current item that is not selected, as after Ctrl+click on the selected row;
    // this counts as no selection.
    if (current && !current->FItem->isSelected()) current = nullptr;
    // One click can raise both connected signals. The second finds nothing new and ends here, so
    // OnChange fires once.
    if (current == FSelectedNode) return;
    if (FSelectedNode) FSelectedNode->FSelected = false;
    FSelectedNode = current;
    if (current) current->FSelected = true;
    Change(current);
    return;
  }
  // Nodes still selected keep their order and new ones go to the back, where
  // TTreeNode::SetSelected looks for the next current node. With A and B selected, dropping A and
  // adding C gives B, C.
  std::vector<TTreeNode*> kept;
  for (TTreeNode* n : FSelections)
    if (n->FItem && n->FItem->isSelected())
      kept.push_back(n);
    else
      n->FSelected = false;
  for (QTreeWidgetItem* item : w->selectedItems())
    if (TTreeNode* n = NodeOf(item); n && !n->FSelected) {
      n->FSelected = true;
      kept.push_back(n);
    }
  FSelections = kept;
  // Extending the selection without moving the current node fires no OnChange.
  if (current != FSelectedNode) {
    FSelectedNode = current;
    Change(current);
  }
}

bool TCustomTreeView::WidgetButtonPress(int X, int Y)
{
  if (!GetHitTestInfoAt(X, Y).Contains(htOnButton)) return false;
  if (TTreeNode* node = GetNodeAt(X, Y)) node->SetExpanded(!node->Expanded());
  // True even if a handler refused the change: the press belonged to the button and must not
  // select the row.
  return true;
}

void TCustomTreeView::WidgetCommit(const QModelIndex& Index, const std::string& Text)
{
  TTreeNode* node = NodeAt(Index);
  if (!node || node != FEditNode) return;
  // Tells WidgetEditorClosed that text was accepted; Qt sends the commit before it closes the
  // editor.
  FEditCommitted = true;
  std::string s = Text;
  // The handler gets a copy it may alter; what it leaves in s becomes the node's text.
  Edited(node, s);
  if (FEditNode == node) node->SetText(s);  // unless the handler freed it
}

void TCustomTreeView::WidgetEditorClosed(bool Cancel)
{
  TTreeNode* node = FEditNode;
  // Cleared before the event, so the handler finds the edit over and may start another.
  FEditNode = nullptr;
  // Closing without a commit counts as cancelled, even if Qt's hint does not say so.
  if (node) EditingEnd(node, Cancel || !FEditCommitted);
}

bool TCustomTreeView::PaintNode(TLclItemPaint& Item)
{
  TTreeNode* node = NodeAt(Item.Index);
  if (!node) return true;  // freed: its row waits for the rebuild
  const bool pre = IsCustomDrawn(dtItem, cdPrePaint);
  const bool post = IsCustomDrawn(dtItem, cdPostPaint);
  // False leaves the row to Qt's drawing, true means it needs none.
  if ((!pre && !post) || !IsCustomDrawnNode(node)) return false;
  const TCustomDrawState state = LclCustomDrawState(Item.State);
  bool defaultDraw = true;
  bool paintImages = true;
  LclDrawOnCanvas(*this, *FCanvas, *Item.Painter, [&] {
    // The drop target is drawn like a selected row, even when the selection is hidden.
    const bool selected = (state.Contains(cdsSelected) && !FHideSelection) || node == FDropTarget;
    // Colours are set before the handler runs, so it can change them and still leave the drawing
    // to the default code below.
    FCanvas->Brush().SetColor(selected ? clHighlight : FBackgroundColor);
    FCanvas->Brush().SetStyle(bsSolid);
    FCanvas->Font().SetColor(selected ? clHighlightText : clWindowText);
    if (pre) defaultDraw = CustomDrawItem(node, state, cdPrePaint, paintImages);
    // Compares the pointer without touching the node. NodeFreed clears the role and, while
    // painting, leaves the item in place, so the index can still be asked.
    if (NodeAt(Item.Index) != node) return;  // freed by the handler
    if (defaultDraw) {
      FCanvas->FillRect(Item.Rect);
      // Centres the text in the row: Top 40, a height of 20 and a text height of 14 give y = 40 +
      // 6 / 2 = 43.
      const int y = Item.Rect.Top + (Item.Rect.Height() - FCanvas->TextHeight(node->Text())) / 2;
      FCanvas->TextOut(Item.Rect.Left + 2, y, node->Text());
    }
    if (post) CustomDrawItem(node, state, cdPostPaint, paintImages);
  });
  return true;
}
