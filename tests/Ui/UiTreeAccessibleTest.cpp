// The map tree view's body seen through Qt's accessibility: a table of the
// page's rows, cells per visible column of every header with the captions as
// names, titles numbered from the top row, cell rectangles over the painted
// cells, hit tests, and nothing answered once the view is gone.
#include "UiMapTreeView.h"

#include "LclWindowTest.h"
#include "UiTestMapTree.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>

#include <map>
#include <memory>
#include <string>

namespace {

// A view whose cell texts can be predicted: column 0 shows the item's text for the header's side,
// the others show key * 10 + column, so key 100 in column 1 reads "1001". It also records where
// cells are painted.
class TAxView : public TUiMapTreeView {
public:
  TAxView(TComponent* AOwner, TVtMapTree& ATree) : TUiMapTreeView(AOwner, ATree) {}
  std::string GetColTextEx(PVtNode ANode, int, int AHdr, int ACol, int) override
  {
    const TTestMapItem& item = TTestMapTree::Item(ANode);
    return ACol == 0 ? item.Text[HeaderSide(AHdr) % 2] : std::to_string(item.Key * 10 + ACol);
  }
  bool GetColShowWS(PVtNode, int, int, int) override { return false; }
  void DrawColFG(const TRect& R, PVtNode ANode, int ARow, int AHdr, int ACol) override
  {
    // The key is the row with header * 10 + column, so {2, 21} is row 2, header 2, column 1. It
    // stays unique below ten columns.
    Lefts[{ARow, AHdr * 10 + ACol}] = R.Left;
    TUiMapTreeView::DrawColFG(R, ANode, ARow, AHdr, ACol);
  }
  std::map<std::pair<int, int>, int> Lefts;
};

class UiTreeAccessibleTest : public TLclWindowTest {
protected:
  UiTreeAccessibleTest() : TLclWindowTest(700, 420) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    // The tree comes first because the view keeps working on the tree it is given.
    Tree = std::make_unique<TTestMapTree>();
    Tree->Expand(Tree->Root(), -1);
    View = new TAxView(Window.get(), *Tree);
    UiTestLayOutView(*View, *Window, 1, {{"Name", 0}, {"Size", 60}, {"Date", 70}});
    QApplication::processEvents();
  }
  void TearDown() override
  {
    // The window goes first and takes the view with it; the tree must outlive the view that refers
    // to it.
    Window.reset();
    Tree.reset();
  }
  void AddRows(int N)
  {
    // Added counts on across calls, so 3 rows followed by 497 give r0 to r499 with unique keys.
    for (int i = 0; i < N; ++i, ++Added) {
      const std::string t = "r" + std::to_string(Added);
      Tree->Add(Tree->Root(), false, t, t, Added);
    }
  }
  QAccessibleInterface* Grid() { return QAccessible::queryAccessibleInterface(View->Body().Handle()); }
  QPoint Origin() { return View->Body().Handle()->mapToGlobal(QPoint(0, 0)); }

  std::unique_ptr<TTestMapTree> Tree;
  // Owned by the window; a test that deletes it must also clear this pointer.
  TAxView* View = nullptr;
  int Added = 0;
};

TEST_F(UiTreeAccessibleTest, EmptyTreeHasNoRows)
{
  QAccessibleInterface* grid = Grid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->role(), QAccessible::Table);
  EXPECT_EQ(grid->childCount(), 0);
  const QPoint o = Origin();
  for (const QPoint p : {o, o + QPoint(10, 10), o + QPoint(100, 200), o - QPoint(0, 5)})
    EXPECT_EQ(grid->childAt(p.x(), p.y()), nullptr);
}

TEST_F(UiTreeAccessibleTest, RowsOfThePage)
{
  AddRows(3);
  QAccessibleInterface* grid = Grid();
  EXPECT_EQ(grid->childCount(), 3);
  AddRows(497);
  ASSERT_GT(View->ItemCount(), View->VisibleRows());
  // Of the 500 rows only those on the page are children, and scrolling leaves their number
  // unchanged.
  EXPECT_EQ(grid->childCount(), View->VisibleRows());
  View->SetTopRow(100);
  EXPECT_EQ(grid->childCount(), View->VisibleRows());
  // Child indexes count from the top of the page, while descriptions carry the row's number in the
  // whole list: child 0 is row 100 here.
  QAccessibleInterface* top = grid->child(0);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->role(), QAccessible::Row);
  EXPECT_EQ(top->text(QAccessible::Description), "Row:100");
  EXPECT_EQ(top->text(QAccessible::Name), "r100");
  QAccessibleInterface* second = top->child(1);
  EXPECT_EQ(second->text(QAccessible::Description), "Cell:100:1");
  EXPECT_EQ(second->text(QAccessible::Value), "1001");
  // A point on a row between two cells answers the row; below the rows none.
  const QPoint o = Origin();
  const int y = o.y() + View->RowHeight() / 2;
  EXPECT_EQ(grid->childAt(o.x() + 20, y), top->child(0));
  EXPECT_EQ(grid->childAt(o.x() + 20, o.y() - 3), nullptr);
}

TEST_F(UiTreeAccessibleTest, CellsPerVisibleColumnOfEveryHeader)
{
  AddRows(5);
  // The same row interface is kept through the changes below, so its cells must be counted afresh
  // on each call.
  QAccessibleInterface* row = Grid()->child(0);
  ASSERT_EQ(row->childCount(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(row->child(i)->text(QAccessible::Name), QString::fromStdString(View->ColText(i)));
  View->SetHeaderCount(2);
  View->SetHeaderSide(1, 1);
  ASSERT_EQ(row->childCount(), 6);
  // The second header repeats the three columns, hence i % 3 for the caption, while the cell
  // number runs on from 0 to 5.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(row->child(i)->text(QAccessible::Name), QString::fromStdString(View->ColText(i % 3)));
    EXPECT_EQ(row->child(i)->text(QAccessible::Description), QStringLiteral("Cell:0:%1").arg(i));
  }
  // Hiding a column takes one cell from each header, 6 - 2 = 4, and the remaining cells are
  // numbered without gaps.
  View->CmdColShow(1, false);
  ASSERT_EQ(row->childCount(), 4);
  const char* names[] = {"Name", "Date", "Name", "Date"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(row->child(i)->text(QAccessible::Name), names[i]);
    EXPECT_EQ(row->child(i)->text(QAccessible::Description), QStringLiteral("Cell:0:%1").arg(i));
  }
}

TEST_F(UiTreeAccessibleTest, ThirdSideCellsLieOverThePaintedCells)
{
  AddRows(5);
  View->SetSpacerCount(0);
  View->SetHeaderCount(3);
  View->SetHeaderSide(1, 1);
  View->SetHeaderSide(2, 0);  // the test tree has two sides
  QApplication::processEvents();
  // Grabbing forces a paint, which fills Lefts with the positions compared below.
  View->Body().Handle()->grab();
  QAccessibleInterface* row = Grid()->child(2);
  ASSERT_EQ(row->childCount(), 9);
  const QPoint o = Origin();
  for (int col = 1; col < 3; ++col) {
    // The third header's cells follow the 2 * 3 cells of the first two, so its column col is child
    // 6 + col.
    const QRect r = row->child(6 + col)->rect();
    // The rectangle handed to the painting starts 4 pixels inside the cell's accessible rectangle.
    EXPECT_EQ(r.left() - o.x() + 4, View->Lefts.at({2, 20 + col})) << col;
    EXPECT_EQ(r.top() - o.y(), 2 * View->RowHeight());
    EXPECT_EQ(r.height(), View->RowHeight());
  }
  // Column 0 is compared with its header's left edge instead of the painted position.
  EXPECT_EQ(row->child(6)->rect().left() - o.x(), View->Headers(2).Left() - View->Body().Left() + 1);
}

TEST_F(UiTreeAccessibleTest, NothingAnsweredOnceTheViewIsGone)
{
  AddRows(3);
  QAccessibleInterface* grid = Grid();
  QAccessibleInterface* row = grid->child(0);
  ASSERT_NE(row, nullptr);
  // The id is taken while the row is alive: the plain pointer may dangle once the view is deleted,
  // whereas a lookup by id can be made at any time.
  const QAccessible::Id id = QAccessible::uniqueId(row);
  delete View;
  View = nullptr;
  // The row may be kept by a screen reader: it answers nothing.
  QAccessibleInterface* kept = QAccessible::accessibleInterface(id);
  // Both outcomes are accepted: the interface is gone from the registry, or it is still there but
  // invalid and empty.
  if (kept) {
    EXPECT_FALSE(kept->isValid());
    EXPECT_TRUE(kept->text(QAccessible::Name).isEmpty());
    EXPECT_EQ(kept->childCount(), 0);
  }
}

}  // namespace
