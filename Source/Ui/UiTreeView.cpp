// The program's tree control: typed nodes, its own events, the selection,
// drag and painting rules over the control library's tree view.
#include "UiTreeView.h"

#include "LclGraphics.h"
#include "LclImageList.h"
#include "LclShims.h"
#include "LclWidgets.h"
#include "UiControls.h"
#include "UiImages.h"
#include "UiStreaming.h"
#include "UiText.h"
#include "UiUtils.h"
#include "VtGraphics.h"

#include <QAbstractSlider>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {
// The tree view's own widget, made by the control library, before the
// material is applied.
TLclWidgetFactory GTreeWidgetFactory = nullptr;

void ApplyMaterial(QWidget& AWidget, const TUiCocoaVisualEffect& AEffect)
{
  if (!AEffect.Enabled) return;
  TUiCocoaWSVisualEffectCustomControl::ApplyVisualEffect(AWidget, AEffect);
  if (auto* view = qobject_cast<QAbstractScrollArea*>(&AWidget))
    TUiCocoaWSVisualEffectCustomControl::ApplyVisualEffect(*view->viewport(), AEffect);
}

TUiTreeNode* Typed(TTreeNode* Node) { return static_cast<TUiTreeNode*>(Node); }

// The nodes of a tree asked through a const tree (the collection is made on
// first use).
TTreeNodes& ItemsOf(const TUiTreeView& Tree) { return const_cast<TUiTreeView&>(Tree).Items(); }
}  // namespace

// ---------------------------------------------------------------------------
// TUiTreeNode

TUiTreeNode::~TUiTreeNode()
{
  FDestroying = true;
  MoveSelectionOut();
  // The children and the tree's deletion event go while this still is a
  // typed node, so handlers and the children's own rules see one.
  ReleaseFromTree();
}

void TUiTreeNode::MoveSelectionOut()
{
  TUiTreeView* tree = GetTreeView();
  if (!tree || tree->FDestroying || Owner()->Clearing()) return;
  // An ancestor going too has moved the selection out of its subtree.
  for (TTreeNode* p = Parent(); p; p = p->Parent())
    if (Typed(p)->FDestroying) return;
  bool inside = false;
  for (TTreeNode* n = tree->Selected(); n && !inside; n = n->Parent()) inside = n == this;
  if (!inside) return;
  TTreeNode* next = GetPrevVisibleSibling();
  if (!next) next = GetNextVisibleSibling();
  if (next) next->SelectOnlyThis();
}

TUiTreeView* TUiTreeNode::GetTreeView() const { return dynamic_cast<TUiTreeView*>(TreeView()); }
TUiTreeNode* TUiTreeNode::GetFirstChild() const { return Typed(TTreeNode::GetFirstChild()); }
TUiTreeNode* TUiTreeNode::GetNext() const { return Typed(TTreeNode::GetNext()); }
TUiTreeNode* TUiTreeNode::GetNextSibling() const { return Typed(TTreeNode::GetNextSibling()); }
TUiTreeNode* TUiTreeNode::GetNextVisible() const { return Typed(TTreeNode::GetNextVisible()); }
TUiTreeNode* TUiTreeNode::GetPrevVisible() const { return Typed(TTreeNode::GetPrevVisible()); }
TUiTreeNode* TUiTreeNode::GetParent() const { return Typed(Parent()); }
TUiTreeNode* TUiTreeNode::GetItems(int Index) const { return Typed(Items(Index)); }

void TUiTreeNode::MoveTo(TUiTreeNode* Destination, TNodeAttachMode Mode)
{
  if (!Destination) {
    if (Mode == naAddChild || Mode == naInsert) Mode = naAdd;
    if (Mode == naAddChildFirst || Mode == naInsertBehind) Mode = naAddFirst;
  }
  // The moved rows are made anew from the nodes, overlays included.
  TTreeNode::MoveTo(Destination, Mode);
}

// ---------------------------------------------------------------------------
// TUiTreeNodes

TUiTreeNodes::TUiTreeNodes(TUiTreeView* AOwner) : TTreeNodes(AOwner) {}

TUiTreeNode* TUiTreeNodes::GetFirstNode() const { return Typed(TTreeNodes::GetFirstNode()); }

TUiTreeNode* TUiTreeNodes::GetItems(int Index) const
{
  if (Index < 0) return nullptr;
  TTreeNode* n = TTreeNodes::GetFirstNode();
  for (int i = 0; n && i < Index; ++i) n = n->GetNext();
  return Typed(n);
}

TUiTreeNode* TUiTreeNodes::AddNode(TUiTreeNode* ANode, const std::string& AText, void* AData, TNodeAttachMode AMode)
{
  return Typed(TTreeNodes::AddNode(ANode, AText, AData, AMode));
}

TUiTreeNode* TUiTreeNodes::AddChildAt(TUiTreeNode* Parent, int Index, const std::string& AText, void* AData)
{
  TUiTreeNode* before = Parent->GetFirstChild();
  for (int i = 0; before && i < Index; ++i) before = before->GetNextSibling();
  return before ? AddNode(before, AText, AData, naInsert) : AddNode(Parent, AText, AData, naAddChild);
}

// ---------------------------------------------------------------------------
// TUiTreeView

TUiTreeView::TUiTreeView(TComponent* AOwner)
    : TTreeView(AOwner), FExpandTimer(new TTimer(this)), FScrollTimer(new TTimer(this))
{
  FExpandTimer->SetEnabled(false);
  FExpandTimer->SetInterval(1000);
  FExpandTimer->SetOnTimer(VtMethod<&TUiTreeView::DragTimerTimer>(this));
  FScrollTimer->SetEnabled(false);
  FScrollTimer->SetInterval(100);
  FScrollTimer->SetOnTimer(VtMethod<&TUiTreeView::ScrollTimerTimer>(this));
  TTreeViewOptions options = Options();
  options.Include(tvoRowSelect);
  SetOptions(options);
  SetShowLines(false);
  SetColor(clNone);
}

TUiTreeView::~TUiTreeView()
{
  *FAlive = false;
  FDestroying = true;
  FExpandTimer->SetEnabled(false);
  FScrollTimer->SetEnabled(false);
  GetItems().Clear();
}

void TUiTreeView::SetIgnoreChanges(bool Value) { FIgnoreChanges = Value; }

void TUiTreeView::SetCocoaVisualEffect(const TUiCocoaVisualEffect& Value)
{
  if (FCocoaVisualEffect == Value) return;
  FCocoaVisualEffect = Value;
  if (HandleAllocated()) TUiCocoaWSVisualEffectCustomControl::SetVisualEffect(*this, Value);
  if (QWidget* w = Widget()) ApplyMaterial(*w, Value);
}

void TUiTreeView::SetUseAlternatingRowBackgroundColors(bool Value)
{
  if (FUseAlternatingRowBackgroundColors == Value) return;
  FUseAlternatingRowBackgroundColors = Value;
  Invalidate();
}

TUiTreeNodes& TUiTreeView::GetItems() { return static_cast<TUiTreeNodes&>(Items()); }
TUiTreeNode* TUiTreeView::GetSelected() const { return Typed(Selected()); }
void TUiTreeView::SetSelected(TUiTreeNode* Node) { TTreeView::SetSelected(Node); }

void TUiTreeView::ChangeSelected(TUiTreeNode* Node)
{
  if (Node != Selected()) {
    SetSelected(Node);
  } else if (!FIgnoreChanges && OnChange) {
    OnChange(this);
  }
}

TUiTreeNode* TUiTreeView::GetSelFirstNode() const
{
  return SelectionCount() > 0 ? Typed(Selections(0)) : GetSelected();
}

TUiTreeNodeDynArray TUiTreeView::GetSelNodes() const
{
  TUiTreeNodeDynArray result;
  const int count = SelectionCount();
  if (count == 0) {
    if (TUiTreeNode* node = GetSelected()) result.push_back(node);
    return result;
  }
  // One walk in tree order (children by index, never sibling searches) until
  // every selected node is found.
  std::unordered_set<const TTreeNode*> wanted;
  for (int i = 0; i < count; ++i) wanted.insert(Selections(i));
  result.reserve(wanted.size());
  const std::function<bool(TTreeNode*)> walk = [&](TTreeNode* N) {
    if (wanted.count(N) != 0) {
      result.push_back(Typed(N));
      if (result.size() == wanted.size()) return true;
    }
    for (int i = 0; i < N->Count(); ++i)
      if (walk(N->Items(i))) return true;
    return false;
  };
  const TTreeNodes& items = ItemsOf(*this);
  for (int i = 0; i < items.TopLvlCount(); ++i)
    if (walk(items.TopLvlItems(i))) break;
  return result;
}

TUiTreeNode* TUiTreeView::GetChild(TUiTreeNode* Node, int Index) const
{
  if (Index < 0 || Index >= GetChildCount(Node)) return nullptr;
  return Node ? Node->GetItems(Index) : Typed(ItemsOf(*this).TopLvlItems(Index));
}

int TUiTreeView::GetChildCount(TUiTreeNode* Node) const
{
  return Node ? Node->Count() : ItemsOf(*this).TopLvlCount();
}

TUiTreeNode* TUiTreeView::GetNodeAt(int X, int Y) const { return Typed(TTreeView::GetNodeAt(X, Y)); }
TUiTreeNode* TUiTreeView::GetDropTarget() const { return Typed(DropTarget()); }
void TUiTreeView::SetDropTarget(TUiTreeNode* Value) { TTreeView::SetDropTarget(Value); }

int TUiTreeView::ItemHeight() const
{
  if (DefaultItemHeight() > 0) return DefaultItemHeight();
  QTreeWidget* w = Tree();
  if (!w) return UiTextHeight(Font()) + 4;
  if (w->topLevelItemCount() > 0)
    if (const int h = w->visualItemRect(w->topLevelItem(0)).height(); h > 0) return h;
  return w->fontMetrics().height() + 4;
}

void TUiTreeView::ForceEndEdit()
{
  if (TTreeNode* node = EditingNode()) node->EndEdit(false);
}

int TUiTreeView::GetIdealWidth()
{
  const int image = Images() ? WidthForControl(*Images(), this) : 0;
  int result = 0;
  for (TTreeNode* n = Items().GetFirstNode(); n; n = n->GetNext())
    result = std::max(result, (n->Level() + 2) * Indent() + image + UiTextWidth(this, n->Text()));
  return result + GetUiScrollWidth(this);
}

int TUiTreeView::GetIdealHeight() { return Items().Count() * ItemHeight() + GetUiScrollHeight(this); }

void TUiTreeView::SetColor(TColor Value)
{
  TTreeView::SetColor(Value);
  SetBackgroundColor(Value);
}

void TUiTreeView::PushColorToWidget()
{
  TTreeView::PushColorToWidget();
  if (QWidget* w = Widget()) ApplyMaterial(*w, FCocoaVisualEffect);
}

TTreeNode* TUiTreeView::CreateNode() { return new TUiTreeNode(&Items()); }
TTreeNodes* TUiTreeView::CreateNodes() { return new TUiTreeNodes(this); }

bool TUiTreeView::CanCollapse(TTreeNode* Node)
{
  bool allowed = TTreeView::CanCollapse(Node);
  if (!FIgnoreChanges && OnCollapsing) OnCollapsing(this, Typed(Node), allowed);
  return allowed;
}

bool TUiTreeView::CanExpand(TTreeNode* Node)
{
  bool allowed = TTreeView::CanExpand(Node);
  if (!FIgnoreChanges && OnExpanding) OnExpanding(this, Typed(Node), allowed);
  return allowed;
}

bool TUiTreeView::CanEdit(TTreeNode* Node)
{
  bool allowed = TTreeView::CanEdit(Node);
  if (OnEditing) OnEditing(this, Typed(Node), allowed);
  return allowed;
}

void TUiTreeView::Collapse(TTreeNode* Node)
{
  TTreeView::Collapse(Node);
  if (!FIgnoreChanges && OnCollapsed) OnCollapsed(this, Typed(Node));
}

void TUiTreeView::Expand(TTreeNode* Node)
{
  TTreeView::Expand(Node);
  if (!FIgnoreChanges && OnExpanded) OnExpanded(this, Typed(Node));
}

void TUiTreeView::Change(TTreeNode* Node)
{
  if (!Node && !FAllowUnselected) return;
  TTreeView::Change(Node);
  if (!FIgnoreChanges && OnChange) OnChange(this);
}

void TUiTreeView::Delete(TTreeNode* Node)
{
  TTreeView::Delete(Node);
  if (OnDeletion) OnDeletion(this, Typed(Node));
  if (Node == DropTarget()) FExpandTimer->SetEnabled(false);
  if (Node == FDownNode) FDownNode = nullptr;
  // The last node going while selected: the selection empties first.
  if (!FDestroying && !Items().Clearing() && Items().TopLvlCount() == 1 && Items().GetFirstNode() == Node &&
      Selected() == Node)
    TTreeView::SetSelected(nullptr);
}

void TUiTreeView::Edited(TTreeNode* Node, std::string& S)
{
  TTreeView::Edited(Node, S);
  if (OnEdited) OnEdited(this, Typed(Node), S);
}

void TUiTreeView::EditingEnd(TTreeNode* Node, bool Cancel)
{
  TTreeView::EditingEnd(Node, Cancel);
  if (Cancel && OnCancelEdit) OnCancelEdit(this, Typed(Node));
}

bool TUiTreeView::IsCustomDrawn(TCustomDrawTarget Target, TCustomDrawStage Stage)
{
  if (FUseAlternatingRowBackgroundColors && Target == dtControl && Stage == cdPrePaint) return true;
  return TTreeView::IsCustomDrawn(Target, Stage);
}

bool TUiTreeView::CustomDraw(const TRect& ARect, TCustomDrawStage Stage)
{
  if (Stage == cdPrePaint && FUseAlternatingRowBackgroundColors) PaintStripes(ARect);
  return TTreeView::CustomDraw(ARect, Stage);
}

void TUiTreeView::PaintStripes(const TRect& ARect)
{
  // Before the rows: every band of a row's height whose bottom divided by the
  // height is even gets the alternate colour, down to the client bottom, so
  // the stripes go on below the last node. The rows draw over them with a
  // clear background (a selected row with its highlight).
  QTreeWidget* w = Tree();
  const int h = ItemHeight();
  if (!w || h <= 0) return;
  int top = ARect.Top;
  if (QTreeWidgetItem* first = w->itemAt(0, 0)) top = w->visualItemRect(first).top();
  const QColor alternate = w->palette().color(QPalette::AlternateBase);
  TCanvas& canvas = Canvas();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(RGBToColor(alternate.red(), alternate.green(), alternate.blue()));
  for (int y = top; y < ARect.Bottom; y += h)
    if ((y + h - ARect.Top) / h % 2 == 0) canvas.FillRect(TRect{ARect.Left, y, ARect.Right, y + h});
}

bool TUiTreeView::IsCustomDrawnArrow(TTreeNode* Node)
{
  return SelectedArrow(Node) || TTreeView::IsCustomDrawnArrow(Node);
}

bool TUiTreeView::SelectedArrow(TTreeNode* Node)
{
  return RowSelect() && Node && Node->Selected() && Focused();
}

void TUiTreeView::DrawArrow(TTreeNode* Node, const TRect& ARect, bool Collapsed)
{
  if (!SelectedArrow(Node)) {
    TTreeView::DrawArrow(Node, ARect, Collapsed);
    return;
  }
  // A triangle in the highlighted-text colour in the middle half of the
  // button's square.
  const int size = std::max(6, (ARect.Width() + 1) / 2);
  const int left = ARect.Left + (ARect.Width() - size) / 2;
  const int top = ARect.Top + (ARect.Height() - size) / 2;
  const TRect r{left, top, left + size, top + size};
  TCanvas& canvas = Canvas();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(clHighlightText);
  canvas.Pen().SetColor(clHighlightText);
  if (Collapsed)
    canvas.Polygon({TPoint{r.Left + 1, r.Top}, TPoint{r.Left + 1, r.Bottom - 2},
                    TPoint{r.Right - 1, (r.Top + r.Bottom - 2) / 2}});
  else
    canvas.Polygon({TPoint{r.Left, r.Top}, TPoint{r.Right - 2, r.Top},
                    TPoint{(r.Left + r.Right - 2) / 2, r.Bottom - 2}});
}

void TUiTreeView::WSRegisterClass()
{
  TTreeView::WSRegisterClass();
  if (LclWidgetFactoryRegistered(typeid(TUiTreeView))) return;
  GTreeWidgetFactory = LclFindWidgetFactory(*this);
  LclRegisterWidgetFactory<TUiTreeView>([](TWinControl& Control, const TCreateParams& Params) -> QWidget* {
    QWidget* w = GTreeWidgetFactory(Control, Params);
    if (w) ApplyMaterial(*w, static_cast<TUiTreeView&>(Control).CocoaVisualEffect());
    return w;
  });
}

void TUiTreeView::ClearEvents()
{
  TTreeView::ClearEvents();
  OnCancelEdit = {};
  OnChange = {};
  OnCollapsed = {};
  OnCollapsing = {};
  OnDeletion = {};
  OnEdited = {};
  OnEditing = {};
  OnExpanded = {};
  OnExpanding = {};
}

void TUiTreeView::CMEnabledChanged(TLMessage& Message)
{
  TTreeView::CMEnabledChanged(Message);
  UiEnabledChanged(this);
}

bool TUiTreeView::OnExpandButton(int X, int Y) const { return GetHitTestInfoAt(X, Y).Contains(htOnButton); }

void TUiTreeView::WMLButtonDown(TLMMouse& Message)
{
  FPressOnButton = OnExpandButton(Message.XPos, Message.YPos);
  TTreeView::WMLButtonDown(Message);
}

void TUiTreeView::WMRButtonDown(TLMMouse& Message)
{
  const auto alive = FAlive;
  TTreeView::WMRButtonDown(Message);
  if (!*alive) return;
  // The context menu (which follows the press) applies to the clicked row;
  // the row is looked up after the handlers, which may have changed the tree.
  TUiTreeNode* node = GetNodeAt(Message.XPos, Message.YPos);
  if ((node || FAllowUnselected) && node != Selected()) SetSelected(node);
}

void TUiTreeView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  FDownNode = GetSelected();
  FDownSelected = FDownNode && FDownNode->Selected();
  TTreeView::MouseDown(Button, Shift, X, Y);
}

bool TUiTreeView::WidgetHandlesPress(TMouseButton Button, bool OnRow)
{
  return Button == mbMiddle || (Button == mbLeft && OnRow);
}

void TUiTreeView::MousePressHandled(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TTreeView::MousePressHandled(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  // Ctrl-click on the focused row flipped its selection: the widget kept the
  // same current node, so it reported nothing.
  TUiTreeNode* down = std::exchange(FDownNode, nullptr);
  if (down && down == Selected() && down->Selected() != FDownSelected && !FIgnoreChanges && OnChange) {
    const auto alive = FAlive;
    OnChange(this);
    if (!*alive) return;
  }
  if (FPressOnButton) return;
  TUiTreeNode* node = GetNodeAt(X, Y);
  if ((node || FAllowUnselected) && node != Selected()) SetSelected(node);
}

void TUiTreeView::DblClick()
{
  TPoint p;
  if (GetCursorPos(p)) {
    p = ScreenToClient(p);
    if (OnExpandButton(p.X, p.Y)) return;
  }
  TTreeView::DblClick();
}

void TUiTreeView::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  if (Key == VK_F1 + 1 && Shift.Empty() && IsEditing()) {  // F2 while editing: keep the text
    ForceEndEdit();
    Key = 0;
    return;
  }
  TTreeView::KeyDown(Key, Shift);
}

void TUiTreeView::DoDragMsg(TCMDrag& DragMsg)
{
  switch (DragMsg.DragMessage) {
    case dmDragEnter:
      FDragObject = DragMsg.DragRec ? DragMsg.DragRec->Source : nullptr;
      break;
    case dmDragMove:
      if (DragMsg.DragRec) {
        const TPoint p = ScreenToClient(DragMsg.DragRec->Pos);
        if (!GetNodeAt(p.X, p.Y) && FDragObject) {
          FDragObject->HideDragImage();
          SetDropTarget(nullptr);
          FDragObject->ShowDragImage();
        }
      }
      break;
    default:
      break;
  }
  const auto alive = FAlive;
  TTreeView::DoDragMsg(DragMsg);
  if (!*alive) return;
  if (DragMsg.DragMessage == dmDragLeave || DragMsg.DragMessage == dmDragCancel ||
      DragMsg.DragMessage == dmDragDrop) {
    // The drag is over (a drop sends no leave): its state goes.
    FDragObject = nullptr;
    FExpandTimer->SetEnabled(false);
    FScrollTimer->SetEnabled(false);
    SetDropTarget(nullptr);
  }
}

void TUiTreeView::DragOver(void* Source, int X, int Y, TDragState State, bool& Accept)
{
  if (FDestroying) {
    Accept = false;
    return;
  }
  TTreeView::DragOver(Source, X, Y, State, Accept);
  // The drop target follows the pointer.
  if (State != dsDragLeave)
    if (TUiTreeNode* node = GetNodeAt(X, Y)) SetDropTarget(node);
  if (State == dsDragEnter) FExpandTimer->SetEnabled(true);
  if (State == dsDragLeave) FExpandTimer->SetEnabled(false);
  // A drop target again after the one under the pointer was freed.
  if (State == dsDragMove && DropTarget() && !FExpandTimer->Enabled()) FExpandTimer->SetEnabled(true);
  const int h = ItemHeight();
  if (State != dsDragLeave && Y < h) {
    FScrollTimer->SetTag(0);
    FScrollTimer->SetEnabled(true);
  } else if (State != dsDragLeave && Height() - h < Y) {
    FScrollTimer->SetTag(1);
    FScrollTimer->SetEnabled(true);
  } else {
    FScrollTimer->SetEnabled(false);
  }
}

void TUiTreeView::DoEndDrag(void* Target, int X, int Y)
{
  FExpandTimer->SetEnabled(false);
  FScrollTimer->SetEnabled(false);
  TTreeView::DoEndDrag(Target, X, Y);
}

void TUiTreeView::DragTimerTimer(void* /*Sender*/)
{
  TUiTreeNode* node = GetDropTarget();
  if (!node || !node->HasChildren() || node->Expanded()) return;
  if (FDragObject) FDragObject->HideDragImage();
  node->Expand(false);
  // The target is drawn again.
  SetDropTarget(nullptr);
  SetDropTarget(node);
  if (FDragObject) FDragObject->ShowDragImage();
}

void TUiTreeView::ScrollTimerTimer(void* Sender)
{
  QTreeWidget* w = Tree();
  if (!w) return;
  const bool down = static_cast<TTimer*>(Sender)->Tag() == 1;
  w->verticalScrollBar()->triggerAction(down ? QAbstractSlider::SliderSingleStepAdd
                                             : QAbstractSlider::SliderSingleStepSub);
}

// ---------------------------------------------------------------------------

void UiTreeViewInitialize()
{
  static bool done = false;
  if (done) return;
  done = true;
  UiRegisterControlClass<TUiTreeView>("TUiTreeView");
  // Nodes are known by name, but a design makes them through their tree's
  // Items, never as components of their own.
  RegisterClass("TUiTreeNode", [](TComponent*, TComponent*) -> TComponent* { return nullptr; });
}

void UiTreePlaceNode(TUiTreeView& Tree, TUiTreeNode* Node, TUiTreeNode* Parent, int Index)
{
  std::vector<TUiTreeNode*> siblings;
  for (TUiTreeNode* s = Parent ? Parent->GetFirstChild() : Tree.GetItems().GetFirstNode(); s; s = s->GetNextSibling())
    if (s != Node) siblings.push_back(s);
  if (Index >= 0 && Index < static_cast<int>(siblings.size())) {
    Node->MoveTo(siblings[static_cast<std::size_t>(Index)], naInsert);
  } else if (!siblings.empty()) {
    Node->MoveTo(siblings.back(), naAdd);
  } else if (Parent) {
    Node->MoveTo(Parent, naAddChild);
  }
}
