// The simple tree view: highlighted pieces drawn one after another, type-
// ahead ignoring case, sorting by text ignoring case, repaints on text and
// image changes only, and single selection under the mouse.
#include "UiSimpleTree.h"

#include "LclWindowTest.h"
#include "UiText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <string>
#include <vector>

namespace {

// Receives the view's and the tree's events.
struct TProbe {
  // Marks three characters from the fifth on, whatever the node: positions count from 1, so
  // "abcdefghij" gets "efg" highlighted.
  void Highlight(void*, PVtNode, std::int32_t& AIndex, std::int32_t& ALen)
  {
    AIndex = 5;
    ALen = 3;
  }
  void RangeChanged(void*, std::int32_t, std::int32_t) { ++Repaints; }
  void CurChanged(void*) { ++Changes; }
  int Repaints = 0;
  int Changes = 0;
};

// Puts a tree view in the test window. The view outlives the test body, so handlers that point to
// a local TProbe must be detached before the body ends.
class UiSimpleTreeTest : public TLclWindowTest {
protected:
  UiSimpleTreeTest() : TLclWindowTest(400, 300) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    View = new TUiSimpleTreeView(Window.get());
    View->SetParent(Window.get());
    View->SetBounds(0, 0, 300, 200);
    QApplication::processEvents();
  }
  TUiSimpleTreeView* View = nullptr;
};

TEST(UiSimpleTreePieces, HighlightSplitsTheText)
{
  const std::vector<TUiSimpleTreePiece> pieces = UiSimpleTreePieces("abcdefghij", 5, 3);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].Text, "abcd");
  EXPECT_FALSE(pieces[0].Underlined);
  EXPECT_EQ(pieces[1].Text, "efg");
  EXPECT_TRUE(pieces[1].Underlined);
  EXPECT_EQ(pieces[2].Text, "hij");
  EXPECT_FALSE(pieces[2].Underlined);
  // A length of 0 means no highlight, which leaves the text as one piece. The tab comes out as a
  // space.
  const std::vector<TUiSimpleTreePiece> whole = UiSimpleTreePieces("a\tb", 1, 0);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].Text, "a b");
}

TEST_F(UiSimpleTreeTest, HighlightPiecesFollowOneAnother)
{
  TUiSimpleTree& tree = View->GetItems();
  tree.AddNode(nullptr, true, "abcdefghij");
  // A null node stands for the invisible root, which must be expanded for its children to show as
  // rows.
  tree.SetExpanded(nullptr, true);
  TProbe probe;
  View->OnGetHighlight = VtMethod<&TProbe::Highlight>(&probe);
  // Grabbing paints the body at once, and LastPieceRects then holds the pieces of that painting;
  // the image itself isn't needed.
  View->Body().Handle()->grab();
  const std::vector<TRect>& rects = View->LastPieceRects();
  ASSERT_EQ(rects.size(), 3u);
  // Each piece starts exactly where the one before it ends, without gap or overlap.
  EXPECT_EQ(rects[0].Right, rects[1].Left);
  EXPECT_EQ(rects[1].Right, rects[2].Left);
  EXPECT_GT(rects[1].Width(), 0);
  View->OnGetHighlight = {};
}

// The rows of R in AImage where at least nine tenths of the pixels differ
// from the background at R's top left: a line drawn across the piece.
int CrossingRows(const QImage& AImage, const TRect& R)
{
  // The top left pixel must be free of ink, since every other pixel is compared with it.
  const QRgb background = AImage.pixel(R.Left, R.Top);
  int rows = 0;
  for (int y = R.Top; y < R.Bottom; ++y) {
    int inked = 0;
    for (int x = R.Left; x < R.Right; ++x)
      if (AImage.pixel(x, y) != background) ++inked;
    // Nine tenths in whole numbers: a piece 30 pixels wide needs 27 inked ones, as 27 * 10 reaches
    // 30 * 9.
    if (inked * 10 >= R.Width() * 9) ++rows;
  }
  return rows;
}

// The underline is painted, under the highlighted piece only, on the simple
// glyph path (ASCII) and the shaped one (other characters).
TEST_F(UiSimpleTreeTest, TheHighlightIsUnderlinedInPixels)
{
  View->SetBounds(40, 60, 300, 200);
  TUiSimpleTree& tree = View->GetItems();
  TProbe probe;
  View->OnGetHighlight = VtMethod<&TProbe::Highlight>(&probe);
  // The second text is split into several literals because "b" and "f" are hex digits and would be
  // read as part of the escape before them.
  for (const char* text : {"abcdefghij", "\xc3\xa4" "bcd\xc3\xa9" "fghij"}) {
    SCOPED_TRACE(text);
    tree.Clear();
    tree.AddNode(nullptr, true, text);
    tree.SetExpanded(nullptr, true);
    // Painted inside its window away from its corner, as on screen.
    QWidget* body = View->Body().Handle();
    const QImage image = body->window()->grab().toImage();
    std::vector<TRect> rects = View->LastPieceRects();
    ASSERT_EQ(rects.size(), 3u);
    // The piece rectangles are relative to the body but the image shows the whole window, so they
    // are moved by the body's place in it.
    const QPoint at = body->mapTo(body->window(), QPoint(0, 0));
    for (TRect& r : rects) OffsetRect(r, at.x(), at.y());
    // A thicker underline may fill several rows, so one is only the minimum.
    EXPECT_GE(CrossingRows(image, rects[1]), 1);
    EXPECT_EQ(CrossingRows(image, rects[0]), 0);
    EXPECT_EQ(CrossingRows(image, rects[2]), 0);
  }
  View->OnGetHighlight = {};
}

TEST_F(UiSimpleTreeTest, TypeAheadSortAndRepaints)
{
  TUiSimpleTree& tree = View->GetItems();
  tree.SetSorted(true);
  // Added out of order and in mixed case: comparing case would put "Readme" before "alpha2".
  for (const char* t : {"beta", "Alpha", "report", "alpha2", "Readme"}) tree.AddNode(nullptr, true, t);
  tree.SetExpanded(nullptr, true);
  std::vector<std::string> order;
  for (int i = 0; i < tree.GetChildCount(nullptr); ++i) order.push_back(tree.GetText(tree.GetChild(nullptr, i)));
  EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "alpha2", "beta", "Readme", "report"}));
  // The third argument reverses the order, so the last text comes first. The next call to SetSort
  // restores the ascending order that the steps below rely on.
  tree.SetSort(0, 0, true);
  EXPECT_EQ(tree.GetText(tree.GetChild(nullptr, 0)), "report");
  tree.SetSort(0, 0, false);

  View->Body().SetFocus();
  QApplication::processEvents();
  View->CmdMoveBy(0, false);
  // Both "Readme" and "report" begin with these letters when case is ignored; the first in sorted
  // order is taken.
  QTest::keyClicks(View->Body().Handle(), "Re");
  EXPECT_EQ(tree.GetText(View->Cur().Node), "Readme");
  EXPECT_EQ(TVtMapTree::Selected(View->Cur().Node), TVtSides{0});

  TProbe probe;
  int& repaints = probe.Repaints;
  tree.OnRangeChanged.Add(VtMethod<&TProbe::RangeChanged>(&probe));
  // Child 1 is "alpha2". Its new text "alpha3" still sorts between "Alpha" and "beta", so the node
  // keeps its place.
  PVtNode node = tree.GetChild(nullptr, 1);
  tree.SetTag(node, 7);
  // A tag isn't shown, so setting it must not cause a repaint, unlike the text and the image
  // below.
  EXPECT_EQ(repaints, 0);
  EXPECT_EQ(tree.GetTag(node), 7);
  tree.SetText(node, "alpha3");
  EXPECT_EQ(repaints, 1);
  tree.SetImageIndex(node, 2);
  EXPECT_EQ(repaints, 2);
  // Remove gets a newly built method value, which must equal the one added for the handler to be
  // found.
  tree.OnRangeChanged.Remove(VtMethod<&TProbe::RangeChanged>(&probe));
}

TEST_F(UiSimpleTreeTest, SingleSelectionFollowsTheMouse)
{
  TUiSimpleTree& tree = View->GetItems();
  for (const char* t : {"one", "two", "three", "four"}) tree.AddNode(nullptr, true, t);
  tree.SetExpanded(nullptr, true);
  TProbe probe;
  View->OnCurChanged = VtMethod<&TProbe::CurChanged>(&probe);
  const int rh = View->RowHeight();
  QWidget* body = View->Body().Handle();
  QTest::mouseClick(body, Qt::LeftButton, {}, QPoint(40, rh / 2));
  // The clicks land in the middle of rows 0 and 2. With Shift a multiple selection would cover
  // three rows; here the selection moves to "three" alone.
  QTest::mouseClick(body, Qt::LeftButton, Qt::ShiftModifier, QPoint(40, 2 * rh + rh / 2));
  EXPECT_EQ(View->Cur().Row, 2);
  EXPECT_EQ(tree.SelCount(), 1);
  EXPECT_EQ(TVtMapTree::Selected(View->Cur().Node), TVtSides{0});
  EXPECT_GT(probe.Changes, 0);
  View->OnCurChanged = {};
}

}  // namespace
