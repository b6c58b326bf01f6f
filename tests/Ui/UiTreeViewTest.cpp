// The program's tree: selection in tree order, events silenced as a whole,
// click, right-click and deletion rules, drags that expand and scroll,
// moves to the top level, alternating stripes below the last node, and
// nodes freed while an editor or a timer refers to them.
#include "UiTreeView.h"

#include "LclDrag.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiForms.h"
#include "UiStreaming.h"
#include "UiUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace UiTreeViewTests {

using TLog = std::vector<std::string>;

// Null gives "nil", so that expectations can name "no node" like any other result.
std::string Name(const TTreeNode* Node) { return Node ? Node->Text() : "nil"; }

std::string Names(const TUiTreeNodeDynArray& Nodes)
{
  std::string s;
  for (const TUiTreeNode* n : Nodes) s += (s.empty() ? "" : " ") + Name(n);
  return s;
}

// Logs the tree's events; OnChange with the selected node at that moment.
class TTreeRecorder {
public:
  TUiTreeView* Tree = nullptr;
  TLog Log;
  // The answer given to the tree when it asks whether a node may be edited.
  bool AllowEdit = true;

  // Has to be called for every new tree, because the handlers belong to the tree; the log carries
  // on across trees.
  void Attach(TUiTreeView& ATree)
  {
    Tree = &ATree;
    ATree.OnChange = VtMethod<&TTreeRecorder::Change>(this);
    ATree.OnExpanding = VtMethod<&TTreeRecorder::Expanding>(this);
    ATree.OnExpanded = VtMethod<&TTreeRecorder::Expanded>(this);
    ATree.OnCollapsing = VtMethod<&TTreeRecorder::Collapsing>(this);
    ATree.OnCollapsed = VtMethod<&TTreeRecorder::Collapsed>(this);
    ATree.OnEditing = VtMethod<&TTreeRecorder::Editing>(this);
    ATree.OnEdited = VtMethod<&TTreeRecorder::Edited>(this);
    ATree.OnCancelEdit = VtMethod<&TTreeRecorder::CancelEdit>(this);
    ATree.OnDeletion = VtMethod<&TTreeRecorder::Deletion>(this);
  }
  // The event brings no node along, so the selection is read at this very moment. That exposes a
  // change reported too early or for a passing selection.
  void Change(void*) { Log.push_back("change " + Name(Tree->GetSelected())); }
  void Expanding(void*, TUiTreeNode* N, bool&) { Log.push_back("expanding " + Name(N)); }
  void Expanded(void*, TUiTreeNode* N) { Log.push_back("expanded " + Name(N)); }
  void Collapsing(void*, TUiTreeNode* N, bool&) { Log.push_back("collapsing " + Name(N)); }
  void Collapsed(void*, TUiTreeNode* N) { Log.push_back("collapsed " + Name(N)); }
  void Editing(void*, TUiTreeNode* N, bool& Allowed)
  {
    Log.push_back("editing " + Name(N));
    Allowed = AllowEdit;
  }
  // The node still has its old text here and the new one comes in S, which is why renaming C logs
  // "edited C to C2".
  void Edited(void*, TUiTreeNode* N, std::string& S) { Log.push_back("edited " + Name(N) + " to " + S); }
  void CancelEdit(void*, TUiTreeNode* N) { Log.push_back("cancel " + Name(N)); }
  void Deletion(void*, TUiTreeNode* N) { Log.push_back("deletion " + Name(N)); }
  // Hands over the log and leaves it empty, so that each check sees only what happened since the
  // last one.
  TLog Take() { return std::exchange(Log, {}); }
};

// A control that starts a drag when pressed.
class TDragSource : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override
  {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    // True starts the drag at once, without waiting for the mouse to travel some distance first.
    BeginDrag(true);
  }
};

// Accepts every drag.
class TDropRecorder {
public:
  void DragOver(void*, void*, int, int, TDragState, bool& Accept) { Accept = true; }
};

}  // namespace UiTreeViewTests

using namespace UiTreeViewTests;

// A window with the tree at (10, 10), 240 x 240: A, B (B1, B2 collapsed), C, D.
class UiTreeViewTest : public TLclWindowTest {
protected:
  UiTreeViewTest() : TLclWindowTest(360, 300) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    // A fatal failure in the base set-up does not stop this function by itself, and no tree should
    // be built on a window that may not be there.
    if (HasFatalFailure()) return;
    MakeTree();
  }
  // A fresh tree (the one before goes).
  void MakeTree()
  {
    // Deleting null is harmless on the first call. Later calls invalidate all node pointers of the
    // old tree, and the lines below replace every one of them.
    delete Tree;
    Tree = Make<TUiTreeView>(10, 10, 240, 240);
    TUiTreeNodes& n = Tree->GetItems();
    A = n.AddNode(nullptr, "A", nullptr, naAdd);
    B = n.AddNode(nullptr, "B", nullptr, naAdd);
    B1 = n.AddNode(B, "B1", nullptr, naAddChild);
    B2 = n.AddNode(B, "B2", nullptr, naAddChild);
    C = n.AddNode(nullptr, "C", nullptr, naAdd);
    D = n.AddNode(nullptr, "D", nullptr, naAdd);
    // Attached only after the nodes are in, so that building the tree logs nothing.
    R.Attach(*Tree);
    Tree->SetFocus();
    QApplication::processEvents();
  }
  void TearDown() override
  {
    // A test that stopped halfway may have left a drag running, which must not reach the next
    // test.
    LclCancelDrag();
    // R is a member of this class and is destroyed before the base class and its window. Without
    // this, a deletion event fired while the window frees the tree would reach a dead recorder.
    if (Tree) Tree->ClearEvents();
  }
  // Fetched from the tree on each call and not stored, since the widget can be made again during a
  // test.
  QTreeWidget& Qt() const { return *static_cast<QTreeWidget*>(Tree->Handle()); }
  // A point just inside the node's text, halfway down the row. The node has to be displayed, so
  // its parent must be expanded first.
  QPoint RowPoint(TTreeNode* Node) const
  {
    const TRect r = Node->DisplayRect(true);
    return {r.Left + 4, r.Top + r.Height() / 2};
  }
  void Click(TTreeNode* Node, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
  {
    QTest::mouseClick(Qt().viewport(), Qt::LeftButton, Modifiers, RowPoint(Node));
  }
  // Below the last row.
  QPoint EmptyPoint() const { return {40, Qt().viewport()->height() - 10}; }
  // The editor is a child of the viewport and is found by its type; null when nothing is being
  // edited.
  QLineEdit* Editor() const { return Qt().viewport()->findChild<QLineEdit*>(); }
  // A point of the window for a point of the viewport.
  QPoint InWindow(QPoint ViewportPoint) const
  {
    return Qt().viewport()->mapTo(Window->Handle(), ViewportPoint);
  }
  // Events sent to the native window pass through Qt's own dispatching, which context menus and
  // drags need; those sent to a widget skip it.
  QWindow* Win() const { return Window->Handle()->windowHandle(); }

public:  // the case tables name the nodes
  TTreeRecorder R;
  TUiTreeView* Tree = nullptr;  // owned by Window
  TUiTreeNode* A = nullptr;
  TUiTreeNode* B = nullptr;
  TUiTreeNode* B1 = nullptr;
  TUiTreeNode* B2 = nullptr;
  TUiTreeNode* C = nullptr;
  TUiTreeNode* D = nullptr;
};

TEST_F(UiTreeViewTest, MadeForRowsWithoutLinesOnTheContentBackground)
{
  EXPECT_TRUE(Tree->RowSelect());
  EXPECT_FALSE(Tree->ShowLines());
  EXPECT_EQ(Tree->Color(), clNone);
  EXPECT_EQ(Tree->CocoaVisualEffect(), UiCocoaContentBackgroundVisualEffect);
  EXPECT_EQ(Qt().viewport()->backgroundRole(), QPalette::Base);
  // Ctrl-click is the multi-selection click here: the style stays.
  Tree->SetMultiSelectStyle(TMultiSelectStyle{msControlSelect, msShiftSelect});
  EXPECT_EQ(Tree->MultiSelectStyle(), (TMultiSelectStyle{msControlSelect, msShiftSelect}));
  EXPECT_EQ(Tree->ExpandTimer().Interval(), 1000);
  EXPECT_EQ(Tree->ScrollTimer().Interval(), 100);
  // Both timers stay off until a drag calls for them.
  EXPECT_FALSE(Tree->ExpandTimer().Enabled());
  EXPECT_FALSE(Tree->ScrollTimer().Enabled());
}

TEST_F(UiTreeViewTest, AMaterialIsTheViewsBackground)
{
  struct TCase {
    const char* Name;
    TUiCocoaVisualEffect Effect;
    bool HasMaterial;
    QPalette::ColorRole Role;
  };
  const TCase cases[] = {
      {"sidebar", UiCocoaSidebarVisualEffect, true, QPalette::Window},
      {"none: the widget is made again", UiCocoaNoVisualEffect, false, QPalette::Base},
      {"content background again", UiCocoaContentBackgroundVisualEffect, true, QPalette::Base},
      {"header, updated in place", UiCocoaContentHeaderVisualEffect, true, QPalette::Button},
  };
  // The cases build on each other: the second takes the material away, the third brings it back
  // and the fourth changes it on a widget that already has one.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Tree->SetCocoaVisualEffect(c.Effect);
    EXPECT_EQ(TUiCocoaWSVisualEffectCustomControl::HasVisualEffect(Qt()), c.HasMaterial);
    EXPECT_EQ(Qt().viewport()->backgroundRole(), c.Role);
    EXPECT_EQ(Name(Tree->GetItems().GetFirstNode()), "A");  // the rows are there again
    // Four top-level rows, A to D; B's children are not counted.
    EXPECT_EQ(Qt().topLevelItemCount(), 4);
  }
}

TEST_F(UiTreeViewTest, SelectedNodesComeInTreeOrder)
{
  Tree->SetMultiSelect(true);
  // Clicked in the order C, A, B, so that the order of clicking and the order in the tree differ.
  Click(C, Qt::ControlModifier);
  Click(A, Qt::ControlModifier);
  Click(B, Qt::ControlModifier);
  EXPECT_EQ(Names(Tree->GetSelNodes()), "A B C");
  EXPECT_EQ(Tree->GetSelCount(), 3);
  // Unlike the list, this gives the node that was selected first in time.
  EXPECT_EQ(Name(Tree->GetSelFirstNode()), "C");
  // Children come between their parent and its next sibling.
  B->Expand(false);
  Click(D, Qt::ControlModifier);
  Click(B2, Qt::ControlModifier);
  Click(B, Qt::ControlModifier);  // off again
  // From A B C, the clicks add D and B2 and take B away. B2 keeps its place before C although its
  // parent is no longer selected.
  EXPECT_EQ(Names(Tree->GetSelNodes()), "A B2 C D");

  struct TCase {
    const char* Name;
    TUiTreeNode* UiTreeViewTest::*Select;  // nullptr: none
    const char* Expected;
  };
  const TCase cases[] = {
      {"one selected", &UiTreeViewTest::B1, "B1"},
      {"none selected", nullptr, ""},
  };
  // From here on the list has to work from the single selection: one node or an empty list.
  Tree->SetMultiSelect(false);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Tree->SetSelected(c.Select ? this->*c.Select : nullptr);
    EXPECT_EQ(Names(Tree->GetSelNodes()), c.Expected);
  }
}

TEST_F(UiTreeViewTest, CtrlClickOnTheFocusedRowReportsItsFlip)
{
  Tree->SetMultiSelect(true);
  Click(A, Qt::ControlModifier);
  Click(C, Qt::ControlModifier);
  // Drops the events of the first two clicks, so that only the third is judged.
  R.Take();
  Click(C, Qt::ControlModifier);  // C stays the focused row, now unselected
  EXPECT_EQ(R.Take(), TLog({"change C"}));
  EXPECT_EQ(Names(Tree->GetSelNodes()), "A");
}

TEST_F(UiTreeViewTest, ChangeSelectedReportsOnce)
{
  Tree->SetSelected(A);
  R.Take();
  struct TCase {
    const char* Name;
    TUiTreeNode* UiTreeViewTest::*Node;
    const char* Expected;
  };
  const TCase cases[] = {
      {"the selected node", &UiTreeViewTest::A, "change A"},
      {"another node", &UiTreeViewTest::C, "change C"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A node that is already selected must be reported too, although nothing changes; for another
    // node, the selection and the explicit report must not add up to two events.
    Tree->ChangeSelected(this->*c.Node);
    EXPECT_EQ(R.Take(), TLog({c.Expected}));
  }
}

TEST_F(UiTreeViewTest, IgnoreChangesSilencesAllButEditingAndDeletion)
{
  Tree->SetIgnoreChanges(true);
  Tree->SetSelected(A);
  Tree->ChangeSelected(A);
  Click(C);
  B->Expand(false);
  B->Collapse(false);
  // Only the events are held back; the selection itself has followed the calls and the click.
  EXPECT_EQ(Name(Tree->GetSelected()), "C");
  EXPECT_TRUE(R.Take().empty());

  ASSERT_TRUE(C->EditText());
  Editor()->setText("C2");
  Key(::Qt::Key_Return);
  ASSERT_TRUE(D->EditText());
  Key(::Qt::Key_Escape);
  D->Delete();
  // Nothing but these five entries: edits ended by Return and by Escape, and the deletion, pass
  // through the silence, with no "change" among them.
  EXPECT_EQ(R.Take(), TLog({"editing C", "edited C to C2", "editing D", "cancel D", "deletion D"}));

  Tree->SetIgnoreChanges(false);
  // Gives queued notifications the chance to arrive; one that was merely postponed would show up
  // in the next check.
  QApplication::processEvents();
  EXPECT_TRUE(R.Take().empty());  // nothing comes late
  B->Expand(false);
  EXPECT_EQ(R.Take(), TLog({"expanding B", "expanded B"}));
}

TEST_F(UiTreeViewTest, ClickOnEmptySpaceEmptiesOnlyWhenAllowed)
{
  struct TCase {
    bool AllowUnselected;
    const char* Selected;
    TLog Log;
  };
  const TCase cases[] = {
      {false, "A", {}},
      {true, "nil", {"change nil"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.AllowUnselected);
    Tree->SetAllowUnselected(c.AllowUnselected);
    // Each case starts with A selected, and the events of getting there are thrown away.
    Click(A);
    R.Take();
    QTest::mouseClick(Qt().viewport(), ::Qt::LeftButton, {}, EmptyPoint());
    EXPECT_EQ(Name(Tree->GetSelected()), c.Selected);
    EXPECT_EQ(R.Take(), c.Log);
  }
}

TEST_F(UiTreeViewTest, RightPressSelectsBeforeTheContextMenu)
{
  struct TPopupRecorder {
    TUiTreeView* Tree;
    // "none" differs from the "nil" of an empty selection, so a popup that never came can be told
    // from one that came with nothing selected.
    std::string SelectedAtPopup = "none";
    void Popup(void*, TPoint, bool& Handled)
    {
      SelectedAtPopup = Name(Tree->GetSelected());
      // Marks the request as dealt with, so that no menu opens and holds up the test.
      Handled = true;
    }
  } popup{Tree};
  Tree->OnContextPopup = VtMethod<&TPopupRecorder::Popup>(&popup);
  Tree->SetSelected(A);
  // The press goes to the native window, because Qt derives the context menu event there; a press
  // sent straight to the viewport would produce none.
  const QPoint p = InWindow(RowPoint(C));
  QTest::mousePress(Win(), ::Qt::RightButton, {}, p);
  QTest::mouseRelease(Win(), ::Qt::RightButton, {}, p);
  QApplication::processEvents();
  EXPECT_EQ(popup.SelectedAtPopup, "C");
  EXPECT_EQ(Name(Tree->GetSelected()), "C");
  // The recorder is a local and would be gone while the tree still held a handler pointing to it.
  Tree->OnContextPopup = {};
}

TEST_F(UiTreeViewTest, DeletingTheSelectedNodeSelectsASiblingOutsideIt)
{
  struct TCase {
    const char* Name;
    TUiTreeNode* UiTreeViewTest::*Selected;
    TUiTreeNode* UiTreeViewTest::*Deleted;
    const char* Expected;  // selected afterwards
  };
  const TCase cases[] = {
      {"previous visible sibling", &UiTreeViewTest::C, &UiTreeViewTest::C, "B"},
      {"the next when first", &UiTreeViewTest::A, &UiTreeViewTest::A, "B"},
      {"a child of the deleted subtree", &UiTreeViewTest::B2, &UiTreeViewTest::B, "A"},
      {"a first child of the deleted subtree", &UiTreeViewTest::B1, &UiTreeViewTest::B, "A"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // B's children must be displayed for the cases that select one of them.
    B->Expand(false);
    Tree->SetSelected(this->*c.Selected);
    R.Take();
    (this->*c.Deleted)->Delete();
    EXPECT_EQ(Name(Tree->GetSelected()), c.Expected);
    // No node of the deleted subtree was ever selected on the way.
    for (const std::string& line : R.Take()) {
      // Tests for the prefix "change"; deletion entries are passed over. With B2 selected and B
      // deleted, a stop at B1 or B on the way to A would be caught here.
      if (line.rfind("change", 0) == 0) {
        EXPECT_EQ(line, std::string("change ") + c.Expected);
      }
    }
    // The deleted nodes' pointers are dead, so the next case needs a whole new tree.
    MakeTree();
  }
}

TEST_F(UiTreeViewTest, DeletingTheOnlyNodeEmptiesTheSelection)
{
  // Leaves A as the only node, so that no sibling can take over the selection.
  for (TUiTreeNode* n : {B, C, D}) n->Delete();
  Tree->SetSelected(A);
  R.Take();
  A->Delete();
  EXPECT_EQ(Tree->GetSelected(), nullptr);
  // The selection becomes empty without a "change nil"; the deletion is the only event.
  EXPECT_EQ(R.Take(), TLog({"deletion A"}));
}

TEST_F(UiTreeViewTest, ChildrenOutOfRangeAreNil)
{
  struct TCase {
    const char* Name;
    TUiTreeNode* UiTreeViewTest::*Parent;  // nullptr: the top level
    int Index;
    const char* Expected;
  };
  const TCase cases[] = {
      {"top level", nullptr, 2, "C"},
      {"past the last top-level node", nullptr, 4, "nil"},
      {"far past it", nullptr, 100, "nil"},
      {"negative", nullptr, -1, "nil"},
      {"child", &UiTreeViewTest::B, 1, "B2"},
      {"past the last child", &UiTreeViewTest::B, 2, "nil"},
      {"negative child", &UiTreeViewTest::B, -1, "nil"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Indexes count the direct children of the parent, or the top-level nodes for null, from 0.
    // With A to D on top, 3 is the last valid one and 4 gives null.
    EXPECT_EQ(Name(Tree->GetChild(c.Parent ? this->*c.Parent : nullptr, c.Index)), c.Expected);
  }
  EXPECT_EQ(Tree->GetChildCount(nullptr), 4);
  EXPECT_EQ(Tree->GetChildCount(B), 2);
  // This index runs over all nodes in tree order, those under a collapsed parent included: A 0, B
  // 1, B1 2, B2 3, C 4, D 5.
  const std::pair<int, const char*> items[] = {{0, "A"}, {3, "B2"}, {5, "D"}, {6, "nil"}, {-1, "nil"}, {1000, "nil"}};
  for (const auto& [index, expected] : items) EXPECT_EQ(Name(Tree->GetItems().GetItems(index)), expected) << index;
}

TEST_F(UiTreeViewTest, MoveToNoDestinationGoesToTheTopLevel)
{
  struct TCase {
    TNodeAttachMode Mode;
    const char* Roots;
  };
  const TCase cases[] = {
      {naAddChild, "A B C D B1"},
      {naInsert, "A B C D B1"},
      {naAdd, "A B C D B1"},
      {naAddChildFirst, "B1 A B C D"},
      {naInsertBehind, "B1 A B C D"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Roots);
    // A move may rebuild the node's row underneath; its overlay has to come through that.
    B1->SetOverlayIndex(2);
    // With no destination the five modes come down to two places: naAddChildFirst and
    // naInsertBehind put the node in front, the other three at the end.
    B1->MoveTo(nullptr, c.Mode);
    std::string roots;
    for (TUiTreeNode* n = Tree->GetItems().GetFirstNode(); n; n = n->GetNextSibling())
      roots += (roots.empty() ? "" : " ") + n->Text();
    EXPECT_EQ(roots, c.Roots);
    EXPECT_EQ(B1->GetParent(), nullptr);
    EXPECT_EQ(B1->OverlayIndex(), 2);
    // Puts B1 back as B's first child, so that every case starts from the same tree.
    B1->MoveTo(B, naAddChildFirst);
  }
}

TEST_F(UiTreeViewTest, F2EditsAndEndsKeepingTheText)
{
  Tree->SetSelected(A);
  R.Take();
  Key(::Qt::Key_F2);
  ASSERT_NE(Editor(), nullptr);
  Editor()->setText("A2");
  // While the editor is open, the same key ends the edit and keeps the typed text, as the "edited"
  // entry below shows.
  Key(::Qt::Key_F2);
  QApplication::processEvents();
  EXPECT_EQ(A->Text(), "A2");
  EXPECT_FALSE(Tree->IsEditing());
  EXPECT_EQ(R.Take(), TLog({"editing A", "edited A to A2"}));
}

TEST_F(UiTreeViewTest, NodeFreedUnderTheEditorOrTheExpandTimer)
{
  ASSERT_TRUE(C->EditText());
  Editor()->setText("typed");
  // Deletes the node while its editor is open with text not yet accepted. The edit has to end
  // without writing to the node or reporting "edited".
  C->Delete();
  QApplication::processEvents();
  EXPECT_FALSE(Tree->IsEditing());
  for (const std::string& line : R.Take()) EXPECT_EQ(line.find("edited"), std::string::npos) << line;

  // A drag over B: B is the drop target the expand timer would open.
  TDropRecorder drop;
  Tree->OnDragOver = VtMethod<&TDropRecorder::DragOver>(&drop);
  TDragRec rec;
  TDragObject object;
  rec.Source = &object;
  // The record carries screen coordinates, whereas RowPoint gives local ones.
  rec.Pos = Tree->ClientToScreen(TPoint{RowPoint(B).x(), RowPoint(B).y()});
  // The drag message is made by hand and given to the tree directly, so no mouse and no real drag
  // are involved.
  TCMDrag msg{CM_DRAG, dmDragEnter, &rec, 0};
  Tree->DoDragMsg(msg);
  EXPECT_EQ(Tree->GetDropTarget(), B);
  EXPECT_TRUE(Tree->ExpandTimer().Enabled());
  // Freeing the drop target has to clear the reference and stop the timer, or the next tick would
  // expand a freed node.
  B->Delete();
  EXPECT_EQ(Tree->GetDropTarget(), nullptr);
  EXPECT_FALSE(Tree->ExpandTimer().Enabled());
  Tree->DragTimerTimer(&Tree->ExpandTimer());  // a late tick finds nothing
  // Leaving must also work when the node that was the target no longer exists.
  msg.DragMessage = dmDragLeave;
  Tree->DoDragMsg(msg);
  Tree->OnDragOver = {};
}

TEST_F(UiTreeViewTest, DragHeldOverACollapsedNodeExpandsIt)
{
  // Placed to the right of the tree, which ends at x = 250; the press at (290, 30) falls inside
  // it.
  auto* source = Make<TDragSource>(270, 10, 60, 60);
  TDropRecorder drop;
  Tree->OnDragOver = VtMethod<&TDropRecorder::DragOver>(&drop);
  QTest::mousePress(Win(), ::Qt::LeftButton, {}, QPoint(290, 30));
  const QPoint over = InWindow(RowPoint(B));
  QTest::mouseMove(Win(), over + QPoint(0, 1));
  QTest::mouseMove(Win(), over);
  EXPECT_TRUE(LclDragRunning());
  EXPECT_EQ(Tree->GetDropTarget(), B);
  EXPECT_FALSE(B->Expanded());
  // The expand timer runs for 1000 ms; the 10 seconds are only an upper limit for slow machines,
  // and the wait ends as soon as B is open.
  EXPECT_TRUE(QTest::qWaitFor([&] { return B->Expanded(); }, 10000));
  QTest::mouseRelease(Win(), ::Qt::LeftButton, {}, over);
  // Dropping ends the drag and must leave neither timer running.
  EXPECT_FALSE(Tree->ExpandTimer().Enabled());
  EXPECT_FALSE(Tree->ScrollTimer().Enabled());
  Tree->OnDragOver = {};
  (void)source;
}

TEST_F(UiTreeViewTest, DragNearAnEdgeScrollsALineAtATime)
{
  Tree->GetItems().BeginUpdate();
  // With A to D this makes 44 top-level rows, more than fit, so there is something to scroll.
  for (int i = 0; i < 40; ++i) Tree->GetItems().AddNode(nullptr, "N" + std::to_string(i), nullptr, naAdd);
  Tree->GetItems().EndUpdate();
  QApplication::processEvents();
  QScrollBar* bar = Qt().verticalScrollBar();
  // Starts away from the top, so that a step up is possible as well as a step down.
  bar->setValue(10);
  const int h = Tree->ItemHeight();
  ASSERT_GT(h, 0);
  struct TCase {
    const char* Name;
    int Y;
    bool Scrolls;
    // The direction the timer keeps between ticks: 0 for up, 1 for down.
    int Tag;
    int Step;  // rows moved per tick
  };
  const int bottom = Tree->Height();
  const TCase cases[] = {
      {"near the top", h / 2, true, 0, -1},
      {"in the middle", bottom / 2, false, 0, 0},
      {"near the bottom", bottom - h / 2, true, 1, 1},
  };
  bool accept = false;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Tree->DragOver(nullptr, 40, c.Y, dsDragMove, accept);
    EXPECT_EQ(Tree->ScrollTimer().Enabled(), c.Scrolls);
    if (!c.Scrolls) continue;
    EXPECT_EQ(Tree->ScrollTimer().Tag(), c.Tag);
    const int before = bar->value();
    // Calls the tick by hand, so that exactly one step is measured, without depending on the
    // clock.
    Tree->ScrollTimerTimer(&Tree->ScrollTimer());
    EXPECT_EQ(bar->value(), before + c.Step);
  }
  // Held near the top, the timer itself scrolls.
  Tree->DragOver(nullptr, 40, 1, dsDragMove, accept);
  // The steps of the table cancel out, -1 and +1 from 10, so the bar still has room to move up.
  const int before = bar->value();
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() < before; }, 10000));
  // Leaving stops the scrolling even though the position is still close to the edge.
  Tree->DragOver(nullptr, 40, 1, dsDragLeave, accept);
  EXPECT_FALSE(Tree->ScrollTimer().Enabled());
}

TEST_F(UiTreeViewTest, AlternatingStripesGoOnBelowTheLastNode)
{
  Tree->SetUseAlternatingRowBackgroundColors(true);
  // The selected row is band 0, which the loop below skips, so the selection colour never gets
  // into the samples.
  Tree->SetSelected(A);
  QApplication::processEvents();
  const QImage shot = Qt().viewport()->grab().toImage();
  const int h = Tree->ItemHeight();
  const QColor base = Qt().palette().color(QPalette::Base);
  const QColor alternate = Qt().palette().color(QPalette::AlternateBase);
  // With equal colours the comparison below would pass for any painting.
  ASSERT_NE(base, alternate);
  // Rows A, B, C, D; then bands of the row height down to the bottom. A band
  // whose bottom over the height is even is striped: the second, the fourth ...
  const int x = shot.width() - 4;
  // Band 1, the row of B, ends at 2 * h; 2 is even, so it is striped, and band 2 is plain. A band
  // cut off at the bottom is left out. Samples are taken near the right edge, away from the short
  // texts.
  for (int band = 1; (band + 1) * h <= shot.height(); ++band) {
    SCOPED_TRACE(band);
    const QColor pixel = shot.pixelColor(x, band * h + h / 2);
    EXPECT_EQ(pixel, band % 2 == 1 ? alternate : base);
  }
  // B is collapsed, so D is band 3; a larger count makes sure that stripes without a node were
  // really compared.
  ASSERT_GT(shot.height() / h, 7);  // some bands lie below the last node
}

TEST_F(UiTreeViewTest, Screenshot)
{
  Tree->SetUseAlternatingRowBackgroundColors(true);
  // Opened so that the picture shows child rows and a selected parent; nothing is asserted about
  // it here.
  B->Expand(false);
  Tree->SetSelected(B);
  Tree->SetFocus();
  QApplication::processEvents();
  LclTestShot(*Tree->Handle(), "tree-view");
}

// Designs name trees; nodes are known by name but come only through a tree.
TEST(UiTreeViewDesign, ATreeIsReadAndANodeIsNoComponent)
{
  // The class names are looked up below, so both registrations have to run before that.
  UiStreamingInitialize();
  UiTreeViewInitialize();
  const std::vector<std::string> names = RegisteredClassNames();
  // Being registered by name is not enough to be read as a component, which the second design
  // below checks.
  EXPECT_NE(std::find(names.begin(), names.end(), "TUiTreeNode"), names.end());
  TUiForm form(nullptr);
  form.SetName("Form");
  UiReadDesign(form,
               "object Form: TUiForm\n"
               "  object Tree: TUiTreeView\n"
               "    Left = 4\n"
               "  end\n"
               "end\n");
  auto* tree = dynamic_cast<TUiTreeView*>(form.FindComponent("Tree"));
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->Parent(), &form);
  // Shows that the properties were read too, and not just the object created.
  EXPECT_EQ(tree->Left(), 4);
  // A second form, so that the failing design does not mix with the one already read.
  TUiForm other(nullptr);
  other.SetName("Other");
  try {
    UiReadDesign(other,
                 "object Other: TUiForm\n"
                 "  object Node: TUiTreeNode\n"
                 "  end\n"
                 "end\n");
    ADD_FAILURE() << "a node read as a component";
  } catch (const std::exception& e) {
    // The message has to name the class that was turned down, so that a faulty design can be
    // traced.
    EXPECT_NE(std::string(e.what()).find("TUiTreeNode"), std::string::npos) << e.what();
  }
}
