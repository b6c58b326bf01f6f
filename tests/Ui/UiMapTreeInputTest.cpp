// The map tree view's cursor and selection driven by real mouse presses and
// keys on a shown view: side ranges from clicks and Shift+Left/Right, the
// pending selection of a press committed on release, Ctrl and right clicks,
// dragging below the body, scrolling keys, expanding by keys and boxes, and
// the cursor following rows that go away, the tree emptied and rows added.
#include "UiMapTreeView.h"

#include "LclWindowTest.h"
#include "UiTestMapTree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>
#include <string>

namespace {

class TInputView : public TUiMapTreeView {
public:
  TInputView(TComponent* AOwner, TVtMapTree& ATree) : TUiMapTreeView(AOwner, ATree) {}
  std::string GetColTextEx(PVtNode ANode, int, int AHdr, int, int) override
  {
    return TTestMapTree::Item(ANode).Text[HeaderSide(AHdr)];
  }
};

class UiMapTreeInputTest : public TLclWindowTest {
protected:
  UiMapTreeInputTest() : TLclWindowTest(700, 420) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    // A (a1, a2, a3) expanded, B (b1) collapsed, then 40 files: 45 rows.
    Tree = std::make_unique<TTestMapTree>();
    const TTestMapFolders folders(*Tree);
    A = folders.A;
    A2 = folders.A2;
    B = folders.B;
    for (int i = 0; i < 40; ++i)
      Tree->Add(Tree->Root(), false, "f" + std::to_string(i), "f" + std::to_string(i), 10 + i);
    folders.Expand(*Tree);
    View = new TInputView(Window.get(), *Tree);
    UiTestLayOutView(*View, *Window, 2, {{"Name", 0}});
    QApplication::processEvents();
    Tree->SelectAll({});
  }
  void TearDown() override
  {
    Window.reset();
    Tree.reset();
  }
  QWidget* Body() const { return View->Body().Handle(); }
  int HdrLeft(int Hdr) const { return View->Headers(Hdr).Left() - View->Body().Left(); }
  // A point in the columns of header Hdr (-1: the spacer before header 1) on row Row of the page.
  QPoint At(int Hdr, int Row) const
  {
    const int x = Hdr < 0 ? HdrLeft(1) - 10 : HdrLeft(Hdr) + 60;
    return {x, (Row - View->TopRow()) * View->RowHeight() + View->RowHeight() / 2};
  }
  void Press(QPoint P, Qt::KeyboardModifiers M = {}, Qt::MouseButton B = Qt::LeftButton)
  {
    QTest::mousePress(Body(), B, M, P);
  }
  void Release(QPoint P, Qt::KeyboardModifiers M = {}, Qt::MouseButton B = Qt::LeftButton)
  {
    QTest::mouseRelease(Body(), B, M, P);
  }
  void Click(QPoint P, Qt::KeyboardModifiers M = {}, Qt::MouseButton B = Qt::LeftButton)
  {
    Press(P, M, B);
    Release(P, M, B);
  }
  void Key(Qt::Key K, Qt::KeyboardModifiers M = {}) { QTest::keyClick(Body(), K, M); }
  PVtNode Row(int R) const { return Tree->NextVisibleEx(nullptr, R + 1); }
  TVtSides Sel(int R) const { return TVtMapTree::Selected(Row(R)); }
  bool CurIs(int Low, int High) const { return View->Cur().Range.Low == Low && View->Cur().Range.High == High; }

  std::unique_ptr<TTestMapTree> Tree;
  PVtNode A = nullptr, A2 = nullptr, B = nullptr;
  TInputView* View = nullptr;
};

TEST_F(UiMapTreeInputTest, SideRangesFromClicksAndShiftArrows)
{
  Click(At(-1, 1));
  EXPECT_TRUE(CurIs(0, 1));
  EXPECT_EQ(Sel(1), (TVtSides{0, 1}));
  Click(At(1, 2));
  EXPECT_TRUE(CurIs(1, 1));
  EXPECT_EQ(Sel(2), TVtSides{1});
  EXPECT_TRUE(Sel(1).Empty());
  Click(At(0, 2));
  Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_TRUE(CurIs(0, 1));
  EXPECT_EQ(Sel(2), (TVtSides{0, 1}));
  Key(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_TRUE(CurIs(0, 0));
  EXPECT_EQ(Sel(2), TVtSides{0});
  EXPECT_EQ(View->Cur().Row, 2);
}

TEST_F(UiMapTreeInputTest, PressLeavesTheSelectionPendingAndDragScrollsBelowTheBody)
{
  Click(At(0, 5));
  Press(At(0, 2));
  EXPECT_EQ(Tree->SelCount(), 0);           // cleared at once
  EXPECT_TRUE(View->SelFind(Row(2), {0}));  // drawn as pending
  Release(At(0, 2));
  EXPECT_EQ(Sel(2), TVtSides{0});
  EXPECT_EQ(Tree->SelCount(), 1);

  const int rh = View->RowHeight(), h = View->Body().ClientHeight();
  Press(At(0, 0));
  QTest::mouseMove(Body(), QPoint(60, h + 2 * rh + 1));
  View->BodyMouseMove(TShiftState{ssLeft}, 60, h + 2 * rh + 1);
  EXPECT_TRUE(View->ActiveTimerRunning());
  View->ActiveTimerTick(nullptr);  // one row plus one per full row height below
  EXPECT_EQ(View->Cur().Row, 3);
  View->ActiveTimerTick(nullptr);
  EXPECT_EQ(View->Cur().Row, 6);
  EXPECT_EQ(Tree->SelCount(), 0);
  View->BodyMouseUp(mbLeft, {}, 60, h + 2 * rh + 1);
  EXPECT_FALSE(View->ActiveTimerRunning());
  EXPECT_EQ(Tree->SelCount(), 7);
  EXPECT_EQ(View->ActiveMode(), tamNone);
}

TEST_F(UiMapTreeInputTest, DragTimerStopsWhenTheTreeEmpties)
{
  Press(At(0, 0));
  View->BodyMouseMove(TShiftState{ssLeft}, 60, View->Body().ClientHeight() + 40);
  ASSERT_TRUE(View->ActiveTimerRunning());
  Tree->ClearAll();
  EXPECT_FALSE(View->ActiveTimerRunning());
  EXPECT_EQ(View->ActiveMode(), tamNone);
  View->ActiveTimerTick(nullptr);  // a late tick reads nothing
  EXPECT_EQ(View->Cur().Row, 0);
  EXPECT_EQ(View->Cur().Node, nullptr);
}

TEST_F(UiMapTreeInputTest, CtrlAndRightClicks)
{
  Click(At(0, 1));
  Click(At(0, 3), Qt::ControlModifier);  // added
  EXPECT_EQ(Tree->SelCount(), 2);
  Press(At(0, 1), Qt::ControlModifier);  // deselected only on release
  EXPECT_EQ(Sel(1), TVtSides{0});
  EXPECT_FALSE(View->SelFind(Row(1), {0}));
  Release(At(0, 1), Qt::ControlModifier);
  EXPECT_TRUE(Sel(1).Empty());
  EXPECT_EQ(Sel(3), TVtSides{0});

  Click(At(0, 1));
  Click(At(0, 4), Qt::ShiftModifier);
  EXPECT_EQ(Tree->SelCount(), 4);
  Click(At(0, 2), {}, Qt::RightButton);  // on the selection: kept
  EXPECT_EQ(Tree->SelCount(), 4);
  Click(At(0, 7), {}, Qt::RightButton);  // elsewhere: just that row
  EXPECT_EQ(Tree->SelCount(), 1);
  EXPECT_EQ(Sel(7), TVtSides{0});
  EXPECT_EQ(View->Cur().Row, 7);
}

TEST_F(UiMapTreeInputTest, ScrollKeysKeepTheCursor)
{
  Click(At(0, 1));
  const int count = View->ItemCount(), page = View->VisibleRows();
  ASSERT_GT(count, 2 * page);
  struct TCase {
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    int Top, Cur;  // -1: unchanged / the last row
  };
  const TCase cases[] = {
      {Qt::Key_End, {}, count - page, 1},      {Qt::Key_Home, {}, 0, 1},
      {Qt::Key_PageDown, {}, page, 1},         {Qt::Key_PageUp, {}, 0, 1},
      {Qt::Key_Down, Qt::AltModifier, -1, count - 1}, {Qt::Key_Up, Qt::AltModifier, 0, 0},
  };
  for (const TCase& c : cases) {
    Key(c.Key, c.Mods);
    EXPECT_EQ(View->Cur().Row, c.Cur) << c.Key;
    if (c.Top >= 0) {
      EXPECT_EQ(View->TopRow(), c.Top) << c.Key;
    }
  }
}

TEST_F(UiMapTreeInputTest, ExpandAndMoveByKeys)
{
  Click(At(0, 0));                 // A, expanded
  Key(Qt::Key_Right);              // first child
  EXPECT_EQ(View->Cur().Node, Row(1));
  Key(Qt::Key_Left);               // a leaf: to the parent
  EXPECT_EQ(View->Cur().Node, A);
  Key(Qt::Key_Left);               // expanded: collapses
  EXPECT_FALSE(TVtMapTree::Expanded(A));
  EXPECT_EQ(View->Cur().Row, 0);
  Key(Qt::Key_Left);               // collapsed at top level: stays
  EXPECT_EQ(View->Cur().Row, 0);
  EXPECT_EQ(View->Cur().Node, A);
  Key(Qt::Key_Down);
  EXPECT_EQ(View->Cur().Node, B);
  Key(Qt::Key_Right);              // collapsed: expands
  EXPECT_TRUE(TVtMapTree::Expanded(B));
  EXPECT_EQ(View->Cur().Node, B);
}

TEST_F(UiMapTreeInputTest, CollapsingByTheBoxMovesTheCursorToTheFolder)
{
  Click(At(0, 2));
  ASSERT_EQ(View->Cur().Node, A2);
  const QPoint box(HdrLeft(0) + 4 + ScaleValue(View, 16) / 2, View->RowHeight() / 2);
  Click(box);
  EXPECT_FALSE(TVtMapTree::Expanded(A));
  EXPECT_EQ(View->Cur().Node, A);
  EXPECT_EQ(View->Cur().Row, 0);
  EXPECT_EQ(View->ItemCount(), 42);
}

TEST_F(UiMapTreeInputTest, CursorFollowsRowsThatGo)
{
  Click(At(0, 2));  // a2
  PVtNode next = Row(3);
  Tree->DeleteNode(A2);
  EXPECT_EQ(View->Cur().Row, 2);
  EXPECT_EQ(View->Cur().Node, next);
  Key(Qt::Key_Down, Qt::AltModifier);
  const int last = View->ItemCount() - 1;
  Tree->DeleteNode(Row(last));
  EXPECT_EQ(View->Cur().Row, last - 1);
  EXPECT_EQ(View->Cur().Node, Row(last - 1));

  Click(At(1, 1));
  Tree->ClearAll();
  EXPECT_EQ(View->ItemCount(), 0);
  EXPECT_TRUE(CurIs(0, 1));
  EXPECT_EQ(View->Cur().Row, 0);
  EXPECT_TRUE(View->Anchor() == View->Cur());
  Tree->Add(Tree->Root(), false, "n", "n");
  Tree->Expand(Tree->Root(), -1);
  ASSERT_EQ(View->ItemCount(), 1);
  EXPECT_EQ(View->Cur().Node, Row(0));
  EXPECT_EQ(Sel(0), (TVtSides{0, 1}));
}

TEST_F(UiMapTreeInputTest, ColumnUnderThePointer)
{
  View->ColBeginUpdate();
  View->SetColText(View->ColAdd(), "Size");
  View->SetColWidth(1, 60);
  View->ColAutoSize();
  View->ColEndUpdate();
  const int left1 = HdrLeft(1) + 1;  // after the spacer group: no divider pixel
  const int w0 = View->Headers(1).GetColVisibleWidth(0);
  struct TCase {
    int X, Col;
  };
  // In the spacer group before header 1 the pointer is right of header 0's
  // columns: its last visible column.
  const TCase cases[] = {{HdrLeft(0) + 5, 0}, {left1 + 5, 0}, {left1 + w0 + 5, 1}, {HdrLeft(1) - 5, 1}};
  for (const TCase& c : cases) EXPECT_EQ(View->ColAtX(c.X), c.Col) << c.X;
  View->CmdColShow(1, false);
  View->CmdColShow(0, false);
  EXPECT_EQ(View->ColAtX(HdrLeft(0) + 5), -1);
}

}  // namespace
