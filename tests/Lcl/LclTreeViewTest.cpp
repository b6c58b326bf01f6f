/*
 * Drives a TTreeView by code and by simulated mouse and keyboard input, and checks its nodes, its
 * events and the QTreeWidget behind it against one another. The fixture puts a tree of A and
 * B[B1,B2] on an active window and routes the tree's events to a TRecorder, which turns them into
 * short log lines. A test acts, then takes the log, which also empties it, so that one step's
 * events do not run into the next comparison. ExpectInStep writes the nodes and the Qt items as
 * text in one shared format and compares the two. The drawing and image tests add their own
 * handlers and image lists to the same tree.
 */
#include "LclComCtrls.h"
#include "LclBitmaps.h"
#include "LclGraphics.h"
#include "LclImageList.h"
#include "LclInput.h"
#include "LclTestSupport.h"
#include "LclWidgets.h"
#include "LclWindowTest.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QIcon>
#include <QImage>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace LclTreeViewTests {
using TLog = std::vector<std::string>;

// A null node reads as "nil", so an event without a node, such as a cleared selection, still gives
// a line that can be compared: "change nil".
std::string Name(TTreeNode* Node) { return Node ? Node->Text() : "nil"; }

// "A[A1,A2],B": the nodes, and the same of the Qt items.
std::string Dump(const std::vector<TTreeNode*>& Nodes)
{
  std::string s;
  for (TTreeNode* n : Nodes) {
    if (!s.empty()) s += ",";
    s += n->Text();
    std::vector<TTreeNode*> children;
    for (int i = 0; i < n->Count(); ++i) children.push_back(n->Items(i));
    // A leaf adds no brackets: B with its two children gives "B[B1,B2]", A alone just "A".
    if (!children.empty()) s += "[" + Dump(children) + "]";
  }
  return s;
}

// Collects the top-level nodes by following the sibling links from the first one, then leaves the
// text to the overload above, which goes down by child index. A broken sibling link and a broken
// child list would thus both show in the result.
std::string Dump(TTreeNodes& Nodes)
{
  std::vector<TTreeNode*> roots;
  for (TTreeNode* n = Nodes.GetFirstNode(); n; n = n->GetNextSibling()) roots.push_back(n);
  return Dump(roots);
}

// The Qt counterpart of Dump. A null Parent stands for the top level, whose items QTreeWidget
// hands out through calls of its own. Commas and brackets must match those of Dump exactly, since
// ExpectInStep compares the two strings.
std::string DumpItems(QTreeWidgetItem* Parent, QTreeWidget& Tree)
{
  std::string s;
  const int count = Parent ? Parent->childCount() : Tree.topLevelItemCount();
  for (int i = 0; i < count; ++i) {
    QTreeWidgetItem* item = Parent ? Parent->child(i) : Tree.topLevelItem(i);
    if (!s.empty()) s += ",";
    s += item->text(0).toStdString();
    if (item->childCount() > 0) s += "[" + DumpItems(item, Tree) + "]";
  }
  return s;
}

struct TRecorder {
  TLog Log;
  // The answer given to the three events that can be refused: expanding, collapsing and editing.
  bool Allow = true;
  // When not empty, it replaces the typed text in Edited; when empty, the typed text stands.
  std::string EditedText;
  void Change(void*, TTreeNode* Node) { Log.push_back("change " + Name(Node)); }
  void Expanding(void*, TTreeNode* Node, bool& Allowed)
  {
    // Logged before the answer is given, so a refused attempt leaves this line with no "expanded"
    // line after it.
    Log.push_back("expanding " + Name(Node));
    Allowed = Allow;
  }
  void Expanded(void*, TTreeNode* Node) { Log.push_back("expanded " + Name(Node)); }
  void Collapsing(void*, TTreeNode* Node, bool& Allowed)
  {
    Log.push_back("collapsing " + Name(Node));
    Allowed = Allow;
  }
  void Collapsed(void*, TTreeNode* Node) { Log.push_back("collapsed " + Name(Node)); }
  void Deletion(void*, TTreeNode* Node) { Log.push_back("deletion " + Name(Node)); }
  void Editing(void*, TTreeNode* Node, bool& Allowed)
  {
    Log.push_back("editing " + Name(Node));
    Allowed = Allow;
  }
  void Edited(void*, TTreeNode* Node, std::string& S)
  {
    // S is logged before it is replaced: the line shows what was typed, while the node ends up
    // with EditedText.
    Log.push_back("edited " + Name(Node) + " " + S);
    if (!EditedText.empty()) S = EditedText;
  }
  void EditingEnd(void*, TTreeNode* Node, bool Cancel)
  {
    // The name is read when editing has ended, so after an accepted edit the line carries the
    // node's new text.
    Log.push_back(std::string(Cancel ? "cancelled " : "ended ") + Name(Node));
  }
  // Hands over the log and leaves an empty one. Tests also call it and ignore the result, to drop
  // the events of their own preparations.
  TLog Take() { return std::exchange(Log, {}); }
};

class LclTreeView : public testing::Test {
protected:
  void SetUp() override
  {
    LclInstallInput();
    Window = std::make_unique<TCustomControl>(nullptr);
    Window->SetBounds(40, 40, 260, 260);
    // The window both owns the tree and is its parent, so freeing the window frees the tree; the
    // fixture holds plain pointers to it and its nodes.
    Tree = new TTreeView(Window.get());
    Tree->SetParent(Window.get());
    Tree->SetBounds(10, 10, 240, 240);
    Tree->OnChange = VtMethod<&TRecorder::Change>(&R);
    Tree->OnExpanding = VtMethod<&TRecorder::Expanding>(&R);
    Tree->OnExpanded = VtMethod<&TRecorder::Expanded>(&R);
    Tree->OnCollapsing = VtMethod<&TRecorder::Collapsing>(&R);
    Tree->OnCollapsed = VtMethod<&TRecorder::Collapsed>(&R);
    Tree->OnDeletion = VtMethod<&TRecorder::Deletion>(&R);
    Tree->OnEditing = VtMethod<&TRecorder::Editing>(&R);
    Tree->OnEdited = VtMethod<&TRecorder::Edited>(&R);
    Tree->OnEditingEnd = VtMethod<&TRecorder::EditingEnd>(&R);
    TTreeNodes& n = Tree->Items();
    // The handlers are connected by now, but adding nodes logs nothing. B stays collapsed when it
    // gets its children, so a test has to expand it before it can click B1 or B2.
    A = n.Add(nullptr, "A");
    B = n.Add(nullptr, "B");
    B1 = n.AddChild(B, "B1");
    B2 = n.AddChild(B, "B2");
    LclTestShowActive(*Window);
    // A failed ASSERT in LclTestShowActive returns from that helper only. Without this check the
    // set-up would go on with a window that is not active.
    if (HasFatalFailure()) return;
    Tree->SetFocus();
  }
  void TearDown() override
  {
    // The tree is freed after TearDown, together with the fixture's Window. With these two
    // handlers gone, the end of the nodes and of the selection is no longer reported.
    Tree->OnDeletion = {};
    Tree->OnChange = {};
  }
  // Asked for on each call instead of being stored, so a test does not hold on to a widget across
  // an update that makes it anew. The cast is unchecked and relies on the tree's handle being a
  // QTreeWidget.
  QTreeWidget& Qt() const { return *static_cast<QTreeWidget*>(Tree->Handle()); }
  void ExpectInStep()
  {
    // Rows can be rebuilt from a queued event, as after a node was freed during a paint, so
    // pending events run before the two sides are compared.
    QApplication::processEvents();
    EXPECT_EQ(DumpItems(nullptr, Qt()), Dump(Tree->Items()));
  }
  void Key(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
  {
    // The key goes to the native window and Qt passes it on to the widget with the focus: the tree
    // after SetUp, or the line edit while a node is edited.
    QTest::keyClick(Window->Handle()->windowHandle(), Key, Modifiers);
  }
  void ClickNode(TTreeNode* Node, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
  {
    const TRect r = Node->DisplayRect(true);
    // The rectangle is empty for a node that is not shown, for instance under a collapsed parent.
    // The assertion ends this helper only; the calling test goes on.
    ASSERT_FALSE(IsRectEmpty(r)) << Node->Text();
    // Four pixels into the text and half way down the row, which keeps clear of the button to the
    // left of the text.
    QTest::mouseClick(Qt().viewport(), Qt::LeftButton, Modifiers, QPoint(r.Left + 4, r.Top + r.Height() / 2));
  }
  TTreeNode* CurrentNode() const
  {
    QTreeWidgetItem* item = Qt().currentItem();
    if (!item) return nullptr;
    // Qt's current item is turned back into a node by position: the node found two pixels inside
    // the item's rectangle. This works only while that item is scrolled into view.
    const QRect r = Qt().visualItemRect(item);
    return Tree->GetNodeAt(r.x() + 2, r.y() + 2);
  }
  // The in-place editor is a line edit below the viewport; the result is null while none is open.
  QLineEdit* Editor() const { return Qt().viewport()->findChild<QLineEdit*>(); }

  // Declared before Window and so destroyed after it: the handlers bound to R have a live object
  // for as long as the tree exists.
  TRecorder R;
  std::unique_ptr<TCustomControl> Window;
  TTreeView* Tree = nullptr;  // owned by Window
  TTreeNode* A = nullptr;
  TTreeNode* B = nullptr;
  TTreeNode* B1 = nullptr;
  TTreeNode* B2 = nullptr;
};

// A hidden selection is painted in the window colour of the palette in
// force, also after the application's palette changed.
TEST_F(LclTreeView, AHiddenSelectionFollowsThePaletteInForce)
{
  Tree->SetSelected(A);
  Tree->SetHideSelection(true);
  // Two changes in a row, so the second pass shows that the colours follow a later change and are
  // not just taken once.
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    LclTestSetDark(dark);
    const QPalette palette = Qt().palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      // With Highlight equal to Base and HighlightedText equal to Text, a selected row looks like
      // any other row.
      EXPECT_EQ(palette.color(group, QPalette::Highlight), QApplication::palette().color(group, QPalette::Base));
      EXPECT_EQ(palette.color(group, QPalette::HighlightedText), QApplication::palette().color(group, QPalette::Text));
    }
  }
  Tree->SetHideSelection(false);
  LclTestSetDark(true);
  EXPECT_EQ(Qt().palette().color(QPalette::Active, QPalette::Highlight),
            QApplication::palette().color(QPalette::Active, QPalette::Highlight));
  // The appearance belongs to the whole application, so it is put back to light for the tests that
  // run after this one.
  LclTestSetDark(false);
}

TEST_F(LclTreeView, AddInEveryAttachMode)
{
  struct TCase {
    TNodeAttachMode Mode;
    int Relative;  // 0 none, 1 A, 2 B1
    const char* Tree;
  };
  // X is the node added, and the text is the whole tree afterwards. Relative to B1, naAdd puts X
  // last among B1's siblings, naInsert right before B1 and naInsertBehind right after it. Without
  // a relative node, X goes to the top level.
  const std::vector<TCase> cases = {
      {naAdd, 2, "A,B[B1,B2,X]"},          {naAdd, 0, "A,B[B1,B2],X"},
      {naAddFirst, 2, "A,B[X,B1,B2]"},     {naAddFirst, 0, "X,A,B[B1,B2]"},
      {naAddChild, 1, "A[X],B[B1,B2]"},    {naAddChild, 0, "A,B[B1,B2],X"},
      {naAddChildFirst, 2, "A,B[B1[X],B2]"}, {naInsert, 2, "A,B[X,B1,B2]"},
      {naInsert, 1, "X,A,B[B1,B2]"},       {naInsertBehind, 2, "A,B[B1,X,B2]"},
      {naInsertBehind, 1, "A,X,B[B1,B2]"},
  };
  for (const TCase& c : cases) {
    TTreeNode* relative = c.Relative == 1 ? A : c.Relative == 2 ? B1 : nullptr;
    TTreeNode* x = Tree->Items().AddNode(relative, "X", nullptr, c.Mode);
    EXPECT_EQ(Dump(Tree->Items()), c.Tree) << c.Mode << " " << c.Relative;
    ExpectInStep();
    // Taking X out again gives the next case the same starting tree, which the check below
    // confirms.
    x->Delete();
    EXPECT_EQ(Dump(Tree->Items()), "A,B[B1,B2]");
  }
  // The named forms.
  TTreeNodes& n = Tree->Items();
  int data = 0;
  // "first" goes to the head of A's level, "b0" to the head of B's children, "b15" right before
  // B2, "b3" right behind it, and "a1" below A.
  TTreeNode* first = n.AddObjectFirst(A, "first", &data);
  n.AddChildObjectFirst(B, "b0", nullptr);
  n.InsertObject(B2, "b15", nullptr);
  n.InsertObjectBehind(B2, "b3", nullptr);
  n.AddChildObject(A, "a1", nullptr);
  EXPECT_EQ(first->Data(), &data);
  EXPECT_EQ(Dump(n), "first,A[a1],B[b0,B1,b15,B2,b3]");
  ExpectInStep();
  // Nodes are numbered from the top down, children right after their parent: first 0, A 1, a1 2, B
  // 3, b0 4, B1 5, b15 6, B2 7, b3 8. B2 is therefore 7 in the tree but 3 among B's children.
  EXPECT_EQ(n.Count(), 9);
  EXPECT_EQ(n.Item(4)->Text(), "b0");
  EXPECT_EQ(B2->AbsoluteIndex(), 7);
  EXPECT_EQ(B2->Index(), 3);
  EXPECT_EQ(B2->Level(), 1);
  EXPECT_EQ(B2->Parent(), B);
  EXPECT_EQ(Name(B2->GetNext()), "b3");
  EXPECT_EQ(Name(B2->GetPrevSibling()), "b15");
  EXPECT_EQ(Name(A->GetNextSibling()), "B");
  EXPECT_EQ(Name(A->GetFirstChild()), "a1");
  EXPECT_EQ(Name(A->GetNextVisible()), "B");  // A is collapsed
  A->SetExpanded(true);
  EXPECT_EQ(Name(A->GetNextVisible()), "a1");
  EXPECT_EQ(Name(B->GetPrevVisible()), "a1");
  // The limits: one past the last of nine nodes, a negative index, one past B's five children, and
  // the first entry of an empty selection.
  EXPECT_THROW(n.Item(9), EListError);
  EXPECT_THROW(n.GetNodeFromIndex(-1), EListError);
  EXPECT_THROW(B->Items(5), EListError);
  EXPECT_THROW(Tree->Selections(0), EListError);
}

TEST_F(LclTreeView, MoveInEveryAttachMode)
{
  struct TCase {
    TNodeAttachMode Mode;
    int Destination;  // 0 none, 1 A, 2 B1
    const char* Tree;
  };
  // B2 is the node moved in each case. For naAdd with A, it leaves B and becomes the last node on
  // A's level: "A,B[B1],B2".
  const std::vector<TCase> cases = {
      {naAdd, 1, "A,B[B1],B2"},        {naAdd, 0, "A,B[B1],B2"},       {naAddFirst, 2, "A,B[B2,B1]"},
      {naAddFirst, 0, "B2,A,B[B1]"},   {naAddChild, 1, "A[B2],B[B1]"}, {naAddChildFirst, 2, "A,B[B1[B2]]"},
      {naInsert, 1, "B2,A,B[B1]"},     {naInsertBehind, 1, "A,B2,B[B1]"},
  };
  for (const TCase& c : cases) {
    TTreeNode* dest = c.Destination == 1 ? A : c.Destination == 2 ? B1 : nullptr;
    B2->MoveTo(dest, c.Mode);
    EXPECT_EQ(Dump(Tree->Items()), c.Tree) << c.Mode << " " << c.Destination;
    ExpectInStep();
    // Puts B2 back for the next case. It has to work from every place a case leaves it in, even
    // from below B1 itself.
    B2->MoveTo(B1, naInsertBehind);
    EXPECT_EQ(Dump(Tree->Items()), "A,B[B1,B2]");
  }
  EXPECT_TRUE(R.Take().empty());  // moves delete nothing
  B->SetExpanded(true);
  B->MoveTo(A, naAddChild);  // a subtree moves whole and stays expanded
  ExpectInStep();
  EXPECT_TRUE(Qt().topLevelItem(0)->child(0)->isExpanded());
  // B1 lies below A by now, so this move would put A into its own subtree. Both refused moves
  // throw and leave the tree as it was.
  EXPECT_THROW(A->MoveTo(B1, naAddChild), EInvalidOperation);
  EXPECT_THROW(A->MoveTo(A, naAddChild), EInvalidOperation);
  EXPECT_EQ(Dump(Tree->Items()), "A[B[B1,B2]]");
}

TEST_F(LclTreeView, DeletionChildrenFirst)
{
  Tree->SetSelected(B1);
  R.Take();
  B->Delete();
  // Children go before their parent, the last child first. The selected B1 is lost on the way, so
  // "change nil" comes right after its deletion and before that of B.
  EXPECT_EQ(R.Take(), TLog({"deletion B2", "deletion B1", "change nil", "deletion B"}));
  EXPECT_EQ(Tree->Selected(), nullptr);
  ExpectInStep();
  Tree->Items().Add(nullptr, "C");
  Tree->Items().Clear();
  // The top-level nodes are also cleared from the last to the first: C, then A.
  EXPECT_EQ(R.Take(), TLog({"deletion C", "deletion A"}));
  ExpectInStep();
  EXPECT_EQ(Qt().topLevelItemCount(), 0);
}

TEST_F(LclTreeView, ExpandAndCollapseWithVetoes)
{
  QTreeWidgetItem* b = Qt().topLevelItem(1);
  const auto button = [&](TTreeNode* Node) {
    const TRect r = Node->DisplayRect(true);
    // The button lies in the indent left of the text, so half an indent back from the text's left
    // edge hits its middle. The hit test confirms the point before it is clicked.
    const QPoint p(r.Left - Tree->Indent() / 2, r.Top + r.Height() / 2);
    EXPECT_TRUE(Tree->GetHitTestInfoAt(p.x(), p.y()).Contains(htOnButton));
    QTest::mouseClick(Qt().viewport(), Qt::LeftButton, {}, p);
  };
  struct TCase {
    const char* Name;
    bool Allow;
    std::function<void()> Act;
    TLog Events;
    bool Expanded;
  };
  // The cases run in this order on one tree, each starting from the state the one before left.
  // "Left", for example, needs B selected and expanded by "Right".
  const std::vector<TCase> cases = {
      {"by code", true, [&] { B->SetExpanded(true); }, {"expanding B", "expanded B"}, true},
      {"the same again fires nothing", true, [&] { B->Expand(false); }, {}, true},
      {"collapse vetoed", false, [&] { B->Collapse(false); }, {"collapsing B"}, true},
      {"collapse", true, [&] { B->SetExpanded(false); }, {"collapsing B", "collapsed B"}, false},
      {"the button, vetoed", false, [&] { button(B); }, {"expanding B"}, false},
      {"the button", true, [&] { button(B); }, {"expanding B", "expanded B"}, true},
      {"the button again", true, [&] { button(B); }, {"collapsing B", "collapsed B"}, false},
      {"Right", true,
       [&] {
         Tree->SetSelected(B);
         // Selecting B logs "change B", which is not part of what this case expects.
         R.Take();
         Key(Qt::Key_Right);
       },
       {"expanding B", "expanded B"}, true},
      {"Left", true, [&] { Key(Qt::Key_Left); }, {"collapsing B", "collapsed B"}, false},
  };
  for (const TCase& c : cases) {
    R.Allow = c.Allow;
    c.Act();
    EXPECT_EQ(R.Take(), c.Events) << c.Name;
    EXPECT_EQ(B->Expanded(), c.Expanded) << c.Name;
    // The Qt item is checked as well as the node: a refused click on the button must not leave the
    // two apart.
    EXPECT_EQ(b->isExpanded(), c.Expanded) << c.Name;
  }
  // A node without children shows a button with HasChildren.
  EXPECT_FALSE(A->HasChildren());
  A->SetHasChildren(true);
  EXPECT_TRUE(A->HasChildren());
  EXPECT_EQ(Qt().topLevelItem(0)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
  B->Expand(true);
  EXPECT_TRUE(B1->IsVisible());
}

// MakeVisible expands the parents, the top one first, and scrolls a node far
// below the view into it.
TEST_F(LclTreeView, MakeVisibleExpandsTheParentsAndScrolls)
{
  for (int i = 0; i < 40; ++i) Tree->Items().AddChild(B2, "x" + std::to_string(i));
  TTreeNode* deep = Tree->Items().AddChild(Tree->Items().AddChild(B, "B3"), "deep");
  // B2 is expanded while B is still collapsed. Once B opens, B2's forty rows come in above B3 and
  // push "deep" out of the view.
  B2->Expand(false);
  R.Take();
  deep->MakeVisible();
  // Only the collapsed ancestors report. B2 is a sibling of B3 and is not touched.
  EXPECT_EQ(R.Take(), (TLog{"expanding B", "expanded B", "expanding B3", "expanded B3"}));
  EXPECT_TRUE(deep->IsVisible());
  const TRect r = deep->DisplayRect(false);
  EXPECT_FALSE(IsRectEmpty(r));
  EXPECT_GE(r.Top, 0);
  EXPECT_LE(r.Bottom, Qt().viewport()->height());
}

// The widget made again after an update: expanded nodes open (a leaf once
// it gets its first child), the selected node selected.
TEST_F(LclTreeView, RebuiltWidgetKeepsExpandedAndSelectedStates)
{
  Tree->Items().BeginUpdate();
  B->Expand(false);
  // With no child there is nothing to open in the Qt tree yet. The node has to remember the state
  // until "A1" is added below.
  A->Expand(false);  // a leaf
  Tree->SetSelected(B2);
  Tree->Items().EndUpdate();
  ExpectInStep();
  EXPECT_TRUE(Qt().topLevelItem(1)->isExpanded());
  EXPECT_TRUE(Qt().topLevelItem(1)->child(1)->isSelected());
  EXPECT_EQ(CurrentNode(), B2);
  Tree->Items().AddChild(A, "A1");
  ExpectInStep();
  EXPECT_TRUE(Qt().topLevelItem(0)->isExpanded());
}

TEST_F(LclTreeView, SelectionByCodeAndByInput)
{
  B->SetExpanded(true);
  R.Take();
  struct TCase {
    const char* Name;
    std::function<void()> Act;
    TLog Events;
    TTreeNode* Selected;
  };
  // Each case starts from the selection the one before left: "Down" gets to B2 because B1 was
  // clicked before it.
  const std::vector<TCase> cases = {
      {"by code", [&] { Tree->SetSelected(A); }, {"change A"}, A},
      {"the same node fires nothing", [&] { Tree->SetSelected(A); }, {}, A},
      {"a click", [&] { ClickNode(B1); }, {"change B1"}, B1},
      {"a click on the selected node", [&] { ClickNode(B1); }, {}, B1},
      {"Down", [&] { Key(Qt::Key_Down); }, {"change B2"}, B2},
      {"the node's Selected", [&] { B->SetSelected(true); }, {"change B"}, B},
      {"none", [&] { Tree->SetSelected(nullptr); }, {"change nil"}, nullptr},
  };
  for (const TCase& c : cases) {
    c.Act();
    EXPECT_EQ(R.Take(), c.Events) << c.Name;
    EXPECT_EQ(Tree->Selected(), c.Selected) << c.Name;
    // Tree and Qt widget must agree on the node; with no selection, Qt must have no current item
    // either.
    EXPECT_EQ(CurrentNode(), c.Selected) << c.Name;
  }
  EXPECT_EQ(Tree->SelectionCount(), 0);  // a single-selection tree keeps no list
  EXPECT_EQ(Tree->GetNodeAt(B1->DisplayRect(true).Left + 2, B1->DisplayRect(true).Top + 2), B1);
}

TEST_F(LclTreeView, MultiSelectionWithCtrlClick)
{
  Tree->SetMultiSelect(true);
  B->SetExpanded(true);
  ClickNode(A);
  ClickNode(B2, Qt::ControlModifier);
  ClickNode(B1, Qt::ControlModifier);
  // Each click reports once, with the node that was clicked, also when the others stay selected.
  EXPECT_EQ(R.Take(), TLog({"expanding B", "expanded B", "change A", "change B2", "change B1"}));
  ASSERT_EQ(Tree->SelectionCount(), 3);
  EXPECT_EQ(Tree->Selections(0), A);  // in the order selected
  EXPECT_EQ(Tree->Selections(1), B2);
  EXPECT_EQ(Tree->Selections(2), B1);
  EXPECT_TRUE(B2->Selected());
  ClickNode(B2, Qt::ControlModifier);  // toggles it off
  EXPECT_FALSE(B2->Selected());
  EXPECT_EQ(Tree->SelectionCount(), 2);
  A->SelectOnlyThis();
  EXPECT_EQ(Tree->SelectionCount(), 1);
  EXPECT_EQ(Qt().selectedItems().size(), 1);
  B1->SetSelected(true);  // by code: added
  EXPECT_EQ(Tree->SelectionCount(), 2);
  EXPECT_EQ(Qt().selectedItems().size(), 2);
  Tree->ClearSelection();
  EXPECT_EQ(Qt().selectedItems().size(), 0);
}

TEST_F(LclTreeView, InPlaceEditingWithF2)
{
  Tree->SetSelected(A);
  R.Take();
  // Return accepts; OnEdited may change the text.
  Key(Qt::Key_F2);
  ASSERT_TRUE(Tree->IsEditing());
  ASSERT_NE(Editor(), nullptr);
  Editor()->setText("typed");
  R.EditedText = "final";
  Key(Qt::Key_Return);
  // Three steps show in the log: permission asked, the typed text offered, and the end, by which
  // time the node is called "final".
  EXPECT_EQ(R.Take(), TLog({"editing A", "edited A typed", "ended final"}));
  EXPECT_FALSE(Tree->IsEditing());
  EXPECT_EQ(A->Text(), "final");
  EXPECT_EQ(Qt().topLevelItem(0)->text(0).toStdString(), "final");
  // Escape cancels.
  R.EditedText.clear();
  Key(Qt::Key_F2);
  ASSERT_NE(Editor(), nullptr);
  Editor()->setText("dropped");
  Key(Qt::Key_Escape);
  // There is no "edited" line, so a cancelled text is not offered to OnEdited.
  EXPECT_EQ(R.Take(), TLog({"editing final", "cancelled final"}));
  EXPECT_EQ(A->Text(), "final");
  // OnEditing vetoes; ReadOnly never starts.
  R.Allow = false;
  Key(Qt::Key_F2);
  EXPECT_FALSE(Tree->IsEditing());
  EXPECT_EQ(R.Take(), TLog({"editing final"}));
  R.Allow = true;
  Tree->SetReadOnly(true);
  // For a read-only tree, EditText returns false without even asking OnEditing.
  EXPECT_FALSE(A->EditText());
  EXPECT_TRUE(R.Take().empty());
  Tree->SetReadOnly(false);
  // EndEdit by code.
  ASSERT_TRUE(A->EditText());
  Editor()->setText("by code");
  A->EndEdit(false);
  EXPECT_EQ(A->Text(), "by code");
  EXPECT_EQ(R.Take(), TLog({"editing final", "edited final by code", "ended by code"}));
}

TEST_F(LclTreeView, NodeFreedWhileItsEditorIsOpen)
{
  Tree->SetSelected(B);
  ASSERT_TRUE(B->EditText());
  // A QPointer becomes null when Qt destroys the editor, so the check after the deletion can
  // accept an editor that is gone as well as one that is only hidden.
  QPointer<QLineEdit> editor = Editor();
  ASSERT_TRUE(editor);
  editor->setText("never");
  R.Take();
  B->Delete();
  EXPECT_FALSE(Tree->IsEditing());
  QApplication::processEvents();
  EXPECT_TRUE(!editor || !editor->isVisible());
  // There is no "edited", "ended" or "cancelled" line, as the typed text goes with its node. B
  // itself was selected here, so "change nil" follows its deletion.
  EXPECT_EQ(R.Take(), TLog({"deletion B2", "deletion B1", "deletion B", "change nil"}));
  ExpectInStep();
  Key(Qt::Key_Return);  // nothing left to commit
  EXPECT_TRUE(R.Take().empty());
}

// Custom drawing: each row on the canvas; a node freed from the handler.
struct TCustomDraw {
  TCanvas* Canvas = nullptr;
  TTreeNode* FreeMe = nullptr;
  std::vector<std::string> Drawn;
  void Draw(void*, TTreeNode* Node, TCustomDrawState State, bool& DefaultDraw)
  {
    Drawn.push_back(Node->Text());
    if (Node == FreeMe) {
      // Cleared first, so the deletion happens once. Node is invalid after Delete, hence the
      // return before its level is read.
      FreeMe = nullptr;
      Node->Delete();
      return;
    }
    // Selected rows are left out and keep the colours of the selection.
    if (Node->Level() > 0 && !State.Contains(cdsSelected)) {
      Canvas->Brush().SetColor(TColor(0xD0F0FF));
      Canvas->Font().SetColor(clMaroon);
    }
    DefaultDraw = true;
  }
};

TEST_F(LclTreeView, CustomDrawnRowsAndANodeFreedWhilePainting)
{
  TCustomDraw draw;
  draw.Canvas = &Tree->Canvas();
  Tree->OnCustomDrawItem = VtMethod<&TCustomDraw::Draw>(&draw);
  TTreeNode* b3 = Tree->Items().AddChild(B, "B3");
  Tree->Items().AddChild(B2, "B2a");
  B->Expand(true);
  Tree->SetSelected(B2);
  // repaint paints before it returns, so the rows are in the log for the next line, in the order
  // they are shown.
  Qt().viewport()->repaint();
  EXPECT_EQ(draw.Drawn, TLog({"A", "B", "B1", "B2", "B2a", "B3"}));
  LclTestShot(*Window->Handle(), "treeview-customdrawn");

  draw.Drawn.clear();
  draw.FreeMe = B1;
  R.Take();
  Qt().viewport()->repaint();
  EXPECT_EQ(R.Take(), TLog({"deletion B1"}));
  QApplication::processEvents();  // the rows are rebuilt after the paint
  ExpectInStep();
  EXPECT_EQ(Dump(Tree->Items()), "A,B[B2[B2a],B3]");
  draw.Drawn.clear();
  Qt().viewport()->repaint();
  EXPECT_EQ(draw.Drawn, TLog({"A", "B", "B2", "B2a", "B3"}));
  EXPECT_EQ(Tree->Selected(), B2);
  (void)b3;
}
// The control after its rows, and the nodes' buttons by the program.
struct TControlDraw {
  TCanvas* Canvas = nullptr;
  std::vector<TRect> After;
  TLog Arrows;
  void Draw(void*, TRect R, bool& DefaultDraw)
  {
    After.push_back(R);
    Canvas->Pen().SetColor(clRed);
    Canvas->MoveTo(R.Left + 4, R.Bottom - 6);
    Canvas->LineTo(R.Right - 4, R.Bottom - 6);
    DefaultDraw = true;
  }
  void Arrow(void*, TRect R, bool Collapsed)
  {
    // The width is logged along with the state, so the test can check the size of the square as
    // well as the number of calls.
    Arrows.push_back(std::string(Collapsed ? "collapsed " : "expanded ") + std::to_string(R.Width()));
    Canvas->Brush().SetColor(Collapsed ? clGreen : clNavy);
    Canvas->FillRect(Rect(R.Left + 3, R.Top + 3, R.Right - 3, R.Bottom - 3));
  }
};

TEST_F(LclTreeView, ControlPostPaintAndButtonHook)
{
  TControlDraw draw;
  draw.Canvas = &Tree->Canvas();
  Tree->OnCustomDraw = VtMethod<&TControlDraw::Draw>(&draw);
  Tree->OnCustomDrawArrow = VtMethod<&TControlDraw::Arrow>(&draw);
  EXPECT_TRUE(Tree->IsCustomDrawn(dtControl, cdPostPaint));
  EXPECT_FALSE(Tree->IsCustomDrawn(dtControl, cdPrePaint));
  Qt().viewport()->repaint();
  ASSERT_EQ(draw.After.size(), 1u);
  EXPECT_EQ(draw.After[0], Rect(0, 0, Qt().viewport()->width(), Qt().viewport()->height()));
  // A square as wide as the indent or the row, whichever is less; for B
  // only, as A has no children.
  const std::string size = std::to_string(std::min(Tree->Indent(), Qt().visualItemRect(Qt().topLevelItem(1)).height()));
  EXPECT_EQ(draw.Arrows, TLog({"collapsed " + size}));
  draw.Arrows.clear();
  B->Expand(false);
  Qt().viewport()->repaint();
  // B1 and B2 are shown now but have no children, so B's button is still the only one drawn.
  EXPECT_EQ(draw.Arrows, TLog({"expanded " + size}));
  LclTestShot(*Window->Handle(), "treeview-buttons");
}

TEST_F(LclTreeView, NodeImagesFromTheImageList)
{
  auto* images = new TImageList(nullptr);
  images->SetWidth(12);
  images->SetHeight(12);
  for (TColor c : {clGreen, clRed}) {
    TBitmap bitmap;
    LclTestFillBitmap(bitmap, 12, 12, c);
    images->Add(&bitmap, nullptr);
  }
  Tree->SetImages(images);
  A->SetImageIndex(0);
  A->SetSelectedIndex(1);
  B->SetImageIndex(5);  // none such: no image
  // The same item is looked at again after the list is freed, so it must not be replaced in
  // between.
  QTreeWidgetItem* a = Qt().topLevelItem(0);
  ASSERT_FALSE(a->icon(0).isNull());
  // Green is image 0, the normal one, and red is image 1, which shows only in the selected mode of
  // the icon.
  EXPECT_EQ(a->icon(0).pixmap(12, 12).toImage().pixelColor(5, 5), QColor(0, 128, 0));
  EXPECT_EQ(a->icon(0).pixmap(12, 12, QIcon::Selected).toImage().pixelColor(5, 5), QColor(255, 0, 0));
  EXPECT_TRUE(Qt().topLevelItem(1)->icon(0).isNull());
  Tree->SetSelected(A);
  LclTestShot(*Window->Handle(), "treeview-images");
  delete images;  // the tree forgets a freed list
  EXPECT_EQ(Tree->Images(), nullptr);
  EXPECT_TRUE(a->icon(0).isNull());
}
TEST_F(LclTreeView, NodesBuiltInOneUpdateEachShowTheirOwnImages)
{
  auto images = std::make_unique<TImageList>(nullptr);
  images->SetWidth(12);
  images->SetHeight(12);
  for (TColor c : {clGreen, clRed, clBlue}) {
    TBitmap bitmap;
    LclTestFillBitmap(bitmap, 12, 12, c);
    images->Add(&bitmap, nullptr);
  }
  Tree->SetImages(images.get());
  struct TCase {
    int Image;
    int Selected;
    QColor Normal;
    QColor Chosen;  // invalid: none of its own (Qt tints the normal one)
  };
  // The same normal image appears with different selected ones, 0 with 1 and 0 with 2. A row that
  // took over the icon of another row with the same normal image would show the wrong selected
  // colour.
  const std::vector<TCase> cases{{0, 1, QColor(0, 128, 0), QColor(255, 0, 0)},
                                 {1, 0, QColor(255, 0, 0), QColor(0, 128, 0)},
                                 {0, 1, QColor(0, 128, 0), QColor(255, 0, 0)},
                                 {0, 2, QColor(0, 128, 0), QColor(0, 0, 255)},
                                 {2, -1, QColor(0, 0, 255), QColor()}};
  TTreeNodes& nodes = Tree->Items();
  nodes.BeginUpdate();
  // This frees A, B, B1 and B2 too; the fixture's pointers to them must not be used from here on.
  nodes.Clear();
  for (const TCase& c : cases) {
    TTreeNode* n = nodes.Add(nullptr, "N");
    n->SetImageIndex(c.Image);
    n->SetSelectedIndex(c.Selected);
  }
  nodes.EndUpdate();
  ASSERT_EQ(Qt().topLevelItemCount(), static_cast<int>(cases.size()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const QIcon icon = Qt().topLevelItem(static_cast<int>(i))->icon(0);
    EXPECT_EQ(icon.pixmap(12, 12).toImage().pixelColor(5, 5), cases[i].Normal);
    if (cases[i].Chosen.isValid()) {
      EXPECT_EQ(icon.pixmap(12, 12, QIcon::Selected).toImage().pixelColor(5, 5), cases[i].Chosen);
    }
  }
  // The list ends with this test, before the fixture's tree does, so the tree lets go of it first.
  Tree->SetImages(nullptr);
}
}  // namespace LclTreeViewTests
