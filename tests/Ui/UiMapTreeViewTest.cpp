// The map tree view on a real map tree: row heights, headers sharing the
// width after their spacer groups, connecting lines that end at the last
// item existing on a side and skip missing ones, expand boxes, selected rows
// with an unselected bottom line, dimming that drops images but keeps the
// text in place, and no tree event after the view is gone. Screenshots of a
// folder-like tree in light and dark, plain and dimmed.
#include "UiMapTreeView.h"

#include "DvRuntimeVars.h"
#include "LclBitmaps.h"
#include "LclImageList.h"
#include "LclMessages.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiDraw.h"
#include "UiNativeDraw.h"
#include "UiTestMapTree.h"
#include "UiText.h"
#include "VtGraphics.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

class TTestView : public TUiMapTreeView {
public:
  TTestView(TComponent* AOwner, TVtMapTree& ATree) : TUiMapTreeView(AOwner, ATree) {}

  std::string GetColTextEx(PVtNode ANode, int, int AHdr, int ACol, int) override
  {
    const TTestMapItem& item = TTestMapTree::Item(ANode);
    if (ACol == 0) return item.Text[HeaderSide(AHdr)];
    if (ACol == 1) return TVtMapTree::IsLeaf(ANode) ? std::to_string(item.Key) + " KB" : std::string();
    return "2026-12-0" + std::to_string(item.Key % 9 + 1);
  }
  int GetItemImageIndex(PVtNode ANode, int, int) override { return TVtMapTree::IsLeaf(ANode) ? 1 : 0; }
  TColor GetItemSpotColor(PVtNode ANode, int, int) override
  {
    const TTestMapItem& item = TTestMapTree::Item(ANode);
    return !item.Exists[0] || !item.Exists[1] ? clRed : item.Key % 2 ? clBlue : clGreen;
  }
  int GetSpacerImageIndex(PVtNode ANode, int, int) override
  {
    const TTestMapItem& item = TTestMapTree::Item(ANode);
    return !item.Exists[0] ? 2 : !item.Exists[1] ? 3 : -1;
  }
  void DrawColBG(const TRect& R, PVtNode ANode, int ARow, int AHdr, int ACol) override
  {
    if (Hatch && !Items().GetExists(ANode, HeaderSide(AHdr))) {
      TCanvas& canvas = Body().Canvas();
      canvas.Font().SetColor(DimColor(clFaintLine));
      canvas.Brush().SetStyle(bsBDiagonal);
      TUiMapTreeView::DrawColBG(R, ANode, ARow, AHdr, ACol);
      canvas.Brush().SetStyle(bsSolid);
      return;
    }
    TUiMapTreeView::DrawColBG(R, ANode, ARow, AHdr, ACol);
  }
  void DrawColFG(const TRect& R, PVtNode ANode, int ARow, int AHdr, int ACol) override
  {
    TextLefts[{ARow, AHdr, ACol}] = R.Left;
    TUiMapTreeView::DrawColFG(R, ANode, ARow, AHdr, ACol);
  }
  void DrawItemImage(const TRect& R, PVtNode ANode, int ARow, int AHdr) override
  {
    ++ImageDraws;
    TUiMapTreeView::DrawItemImage(R, ANode, ARow, AHdr);
  }

  bool Hatch = false;
  std::map<std::tuple<int, int, int>, int> TextLefts;
  int ImageDraws = 0;
};

class UiMapTreeViewTest : public TLclWindowTest {
protected:
  UiMapTreeViewTest() : TLclWindowTest(700, 420) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    // A        both      row 0
    //   a1     both          1
    //   a2     both          2
    //   a3     left only     3
    // B        both          4 (collapsed: b1 hidden)
    // c        both          5
    Tree = std::make_unique<TTestMapTree>();
    const TTestMapFolders folders(*Tree);
    A = folders.A;
    A2 = folders.A2;
    A3 = folders.A3;
    B = folders.B;
    Tree->Add(Tree->Root(), false, "c", "c", 5);
    folders.Expand(*Tree);
    View = new TTestView(Window.get(), *Tree);
    View->SetParent(Window.get());
    View->SetBorderKind(bkNone);
    View->SetBounds(0, 0, 600, 300);
    View->SetHeaderCount(2);
    View->SetHeaderSide(1, 1);
    View->ColBeginUpdate();
    View->ColAdd();
    View->ColAdd();
    View->SetColText(0, "Name");
    View->SetColText(1, "Size");
    View->SetColIsVariable(0, true);
    View->SetColWidth(1, 50);
    View->ColAutoSize();
    View->ColEndUpdate();
    QApplication::processEvents();
  }
  void TearDown() override
  {
    Window.reset();
    Tree.reset();
  }
  QImage Shot()
  {
    View->Body().Repaint();
    return View->Body().Handle()->grab().toImage();
  }
  // The left edge of header Hdr in body coordinates.
  int HdrLeft(int Hdr) const { return View->Headers(Hdr).Left() - View->Body().Left(); }
  static TColor At(const QImage& AImage, int X, int Y)
  {
    const QRgb p = AImage.pixel(X, Y);
    return RGBToColor(qRed(p), qGreen(p), qBlue(p));
  }
  // Whether column X of the image has a pixel of AColor within rows [Y1, Y2).
  static bool HasColor(const QImage& AImage, int X, int Y1, int Y2, TColor AColor)
  {
    for (int y = Y1; y < Y2; ++y)
      if (At(AImage, X, y) == AColor) return true;
    return false;
  }

  std::unique_ptr<TTestMapTree> Tree;
  PVtNode A = nullptr, A2 = nullptr, A3 = nullptr, B = nullptr;
  TTestView* View = nullptr;
};

TEST_F(UiMapTreeViewTest, RowHeights)
{
  struct TCase {
    int TextHeight;
    bool ShowLines;
    int Expected;
  };
  const TCase cases[] = {{11, false, 13}, {12, false, 13}, {12, true, 17}, {13, false, 17}, {16, true, 21}};
  for (const TCase& c : cases) {
    View->SetShowLines(c.ShowLines);
    EXPECT_EQ(View->CalcRowHeight(c.TextHeight), c.Expected) << c.TextHeight << c.ShowLines;
    EXPECT_EQ(View->RowHeight(), View->CalcRowHeight(UiTextHeight(View->Body().Font())));
  }
  View->Font().SetHeight(-20);
  EXPECT_EQ(View->RowHeight(), View->CalcRowHeight(UiTextHeight(View->Body().Font())));
  EXPECT_EQ(View->VisibleRows(), std::max(1, View->Body().ClientHeight() / View->RowHeight()));
}

TEST_F(UiMapTreeViewTest, HeadersShareTheWidthAfterTheirSpacers)
{
  View->SetScrollBars(ssNone);
  View->SetBounds(0, 0, 1000, 300);
  View->SetHeaderCount(3);
  ASSERT_EQ(View->Body().Width(), 1000);
  EXPECT_EQ(View->Headers(0).Width(), 333);
  EXPECT_EQ(View->Headers(1).Width(), 333);
  EXPECT_EQ(View->Headers(2).Width(), 334);
  EXPECT_EQ(View->Headers(2).Left(), 666);
  EXPECT_EQ(View->Headers(1).ColCount(), 2);  // new headers copy header 0's columns

  View->SetSpacerCount(2);
  View->SetSpacersVisible(1, true);
  const int s = ScaleValue(View, 30);
  EXPECT_EQ(View->HeadersWidth(), 1000 - 2 * s);
  EXPECT_EQ(View->Headers(1).Left(), View->HeaderWidth(0) + 2 * s);

  View->SetHeaderCount(0);
  EXPECT_EQ(View->HeaderCount(), 1);
  View->SetHeaderCount(9);
  EXPECT_EQ(View->HeaderCount(), TUiMapTreeView::MaxHeaders);
  EXPECT_LE(View->Cur().Range.High, TUiMapTreeView::MaxHeaders - 1);
  EXPECT_THROW(View->Headers(4), EListError);
}

TEST_F(UiMapTreeViewTest, ColumnLayoutIsSharedAndInset)
{
  View->CmdColResize(1, 70);
  EXPECT_EQ(View->ColWidth(1), 70);
  EXPECT_EQ(View->Headers(0).GetColWidth(1), 78);
  EXPECT_EQ(View->Headers(1).GetColVisibleWidth(1), View->Headers(0).GetColVisibleWidth(1));
  View->CmdColShow(1, false);
  EXPECT_FALSE(View->Headers(1).GetColVisible(1));
  EXPECT_EQ(View->HdrIndexOf(1), 1);
  EXPECT_EQ(View->HdrIndexOf(2), -1);
}

TEST_F(UiMapTreeViewTest, ConnectingLinesAndBoxes)
{
  const QImage shot = Shot();
  const int rh = View->RowHeight();
  const int s = ScaleValue(View, 16);
  const TColor grey = 0x808080;
  const TColor white = ColorToRGB(View->Color());
  for (int hdr = 0; hdr < 2; ++hdr) {
    const int left = HdrLeft(hdr) + (hdr > 0 ? 1 : 0);
    // Row 0 with a box starts its line at the middle: nothing above the box,
    // dots below it.
    const int x0 = left + 4 + s / 2;
    const int mid0 = (rh - 1) / 2;
    EXPECT_FALSE(HasColor(shot, x0, 0, mid0 - 5, grey)) << hdr;
    EXPECT_TRUE(HasColor(shot, x0, mid0 + 6, rh, grey)) << hdr;
    // A is expanded: a minus; B collapsed: a plus.
    const TColor frame = VtDimColor(ColorToRGB(clWindowText), 20, white);
    EXPECT_EQ(At(shot, x0, mid0), frame) << hdr;
    EXPECT_EQ(At(shot, x0, mid0 - 2), white) << hdr;
    const int mid4 = 4 * rh + mid0;
    EXPECT_EQ(At(shot, x0, mid4), frame) << hdr;
    EXPECT_EQ(At(shot, x0, mid4 - 2), frame) << hdr;
    // The leaf c shows no box.
    EXPECT_NE(At(shot, x0, 5 * rh + mid0), frame) << hdr;
  }
  // a2 (row 2): on the left a3 follows, so the line runs on to the bottom;
  // on the right a2 is the last existing child: the line ends at the middle.
  const int top2 = 2 * rh, mid2 = top2 + (rh - 1) / 2;
  const int xl = HdrLeft(0) + 4 + 2 * s - s / 2;
  const int xr = HdrLeft(1) + 1 + 4 + 2 * s - s / 2;
  EXPECT_TRUE(HasColor(shot, xl, top2, mid2, grey));
  EXPECT_TRUE(HasColor(shot, xl, mid2 + 1, top2 + rh - 1, grey));
  EXPECT_TRUE(HasColor(shot, xr, top2, mid2, grey));
  EXPECT_FALSE(HasColor(shot, xr, mid2 + 1, top2 + rh, grey));
  // a3 (row 3) is missing on the right: right of its parent's line only
  // background, no text, no line; on the left its text is drawn.
  const int top3 = 3 * rh;
  bool plain = true;
  for (int y = top3; y < top3 + rh; ++y)
    for (int x = HdrLeft(1) + 1 + 4 + s; x < View->Body().ClientWidth(); ++x)
      if (At(shot, x, y) != white) plain = false;
  EXPECT_TRUE(plain);
  EXPECT_TRUE(View->TextLefts.count({3, 0, 0}));
  EXPECT_FALSE(View->TextLefts.count({3, 1, 0}));
}

TEST_F(UiMapTreeViewTest, SelectedRowKeepsItsBottomLine)
{
  Tree->SetSelected(A2, TVtSides{0});
  const QImage shot = Shot();
  const int rh = View->RowHeight();
  const int x = HdrLeft(1) - 3;  // the right end of header 0's last column
  const TColor selected = ColorToRGB(View->Body().Focused() ? clHighlight : clInactiveCaption);
  EXPECT_EQ(At(shot, x, 2 * rh + 2), selected);
  EXPECT_EQ(At(shot, x, 3 * rh - 1), ColorToRGB(View->Color()));
  EXPECT_EQ(At(shot, HdrLeft(1) + 20, 2 * rh + 2), ColorToRGB(View->Color()));  // not on the right
}

TEST_F(UiMapTreeViewTest, DimmingDropsImagesButKeepsTheText)
{
  auto* images = new TCustomImageList(Window.get());
  images->SetWidth(16);
  images->SetHeight(16);
  TBitmap bitmap;
  LclTestFillBitmap(bitmap, 16, 16, clYellow);
  images->Add(&bitmap, nullptr);
  LclTestFillBitmap(bitmap, 16, 16, clBlue);
  images->Add(&bitmap, nullptr);
  View->SetImages(images);
  View->SetShowLeafImage(true);
  Shot();
  const auto plain = View->TextLefts;
  EXPECT_GT(View->ImageDraws, 0);
  View->ImageDraws = 0;
  View->TextLefts.clear();
  View->SetDimPct(50);
  Shot();
  EXPECT_EQ(View->ImageDraws, 0);
  EXPECT_EQ(View->TextLefts, plain);
  delete images;  // a freed list leaves the view
  EXPECT_EQ(View->Images(), nullptr);
  Shot();
}

TEST_F(UiMapTreeViewTest, NoTreeEventAfterTheViewIsGone)
{
  EXPECT_EQ(Tree->OnCountChanged.Count(), 1);
  delete View;
  View = nullptr;
  EXPECT_EQ(Tree->OnCountChanged.Count(), 0);
  EXPECT_EQ(Tree->OnRangeChanged.Count(), 0);
  EXPECT_EQ(Tree->OnNodeVisibleChanged.Count(), 0);
  EXPECT_EQ(Tree->OnSelChanged.Count(), 0);
  EXPECT_EQ(Tree->OnSortChanged.Count(), 0);
  Tree->Add(Tree->Root(), false, "d", "d", 6);
  Tree->Expand(B, 4);
  Tree->SelectAll(TVtSides{0, 1});
  Tree->SetSort(1, 0, true);
  Tree->NodeChanged(A2);
  EXPECT_EQ(Tree->VisibleCount(), 8);
}

TEST_F(UiMapTreeViewTest, FollowsTheTree)
{
  EXPECT_EQ(View->ItemCount(), 6);
  Tree->Expand(B, 4);
  EXPECT_EQ(View->ItemCount(), 7);
  Tree->SetSorted(true);
  EXPECT_TRUE(View->Headers(1).AllowSort);
  View->Headers(1).CmdSortBy(0, true);  // the names sort the same on every side
  EXPECT_EQ(Tree->SortSide(), 0);
  EXPECT_TRUE(Tree->SortDescending());
  EXPECT_EQ(View->Headers(0).SortCol(), 0);
  EXPECT_EQ(View->Headers(1).SortCol(), 0);
  Tree->SetExpanded(A, false);
  EXPECT_EQ(View->ItemCount(), 4);
}

TEST(UiMapTreeViewShot, FolderTree)
{
  LclInstallInput();
  // The tree outlives the view that observes it.
  TTestMapTree tree;
  TCustomControl window(nullptr);
  window.SetBounds(40, 40, 720, 330);
  LclTestShowActive(window);
  const auto fill = [&tree](PVtNode AParent, int ALevel, int& AKey, auto&& AFill) -> void {
    for (int i = 0; i < 3; ++i) {
      const std::string name = (ALevel < 2 ? "Folder " : "file") + std::to_string(AKey) + (ALevel < 2 ? "" : ".txt");
      const bool left = AKey % 7 != 3, right = AKey % 5 != 2;
      PVtNode node = tree.Add(AParent, ALevel < 2, left ? name : "", right ? name : "", AKey * 13);
      ++AKey;
      if (ALevel < 2 && i < 2) AFill(node, ALevel + 1, AKey, AFill);
    }
  };
  int key = 1;
  fill(tree.Root(), 0, key, fill);
  tree.Expand(tree.Root(), -1);
  tree.ExpandAll(tree.Root());
  PVtNode second = tree.NextVisibleEx(nullptr, 4);
  tree.SetSelected(second, TVtSides{0, 1});

  auto* images = new TCustomImageList(&window);
  images->SetWidth(16);
  images->SetHeight(16);
  TBitmap bitmap;
  for (const TColor c : {TColor(0x3CB4E6), TColor(0xC08040), TColor(0x3030D0), TColor(0x30A030)}) {
    LclTestFillBitmap(bitmap, 16, 16, c);
    images->Add(&bitmap, nullptr);
  }
  auto* view = new TTestView(&window, tree);
  view->SetParent(&window);
  view->SetBounds(10, 10, 700, 310);
  view->Hatch = true;
  view->SetHeaderCount(2);
  view->SetHeaderSide(1, 1);
  view->SetSpacersVisible(1, true);
  view->SetSpacerImages(0, images);
  view->SetImages(images);
  view->SetShowItemSpot(true);
  view->ColBeginUpdate();
  for (int i = 0; i < 3; ++i) view->ColAdd();
  view->SetColText(0, "Name");
  view->SetColText(1, "Size");
  view->SetColText(2, "Modified");
  view->SetColIsVariable(0, true);
  view->SetColWidth(1, 50);
  view->SetColWidth(2, 80);
  view->ColAutoSize();
  view->ColEndUpdate();

  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    UiDarkViews = dark;
    view->Body().Perform(CM_STYLECHANGED);
    for (const int dim : {0, 50}) {
      view->SetDimPct(dim);
      view->Repaint();
      view->Body().Repaint();
      QApplication::processEvents();
      const QImage shot = window.Handle()->grab().toImage();
      const QString name = QStringLiteral("/map-tree-%1-dim%2.png").arg(dark ? "dark" : "light").arg(dim);
      EXPECT_TRUE(shot.save(folder + name));
      // The spacer header cell is painted in the header colour.
      const int spacerX = 10 + view->Headers(1).Left() - ScaleValue(view, 30) / 2;
      const QRgb face = shot.pixel(spacerX, 10 + view->HeaderHeight() / 2);
      EXPECT_EQ(RGBToColor(qRed(face), qGreen(face), qBlue(face)), ColorToRGB(view->Headers(0).Color())) << dark;
      // The body follows the window colour of the appearance.
      EXPECT_EQ(view->Color(), ColorToRGB(clWindow)) << dark;
    }
  }
  UiDarkViews = false;
  LclTestSetDark(false);
}

}  // namespace
