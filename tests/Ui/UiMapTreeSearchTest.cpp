// The map tree view's sorting, type-ahead search, in-place renaming and hints
// on a shown view: sort arrows across headers and spacer header cells,
// cycling and refining searches with the beep after a full cycle, renames
// that apply only changed names and cancel when their row goes, and hints
// only for truncated cells.
#include "UiMapTreeView.h"

#include "DvRuntimeVars.h"
#include "LclMessages.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiTestMapTree.h"
#include "UiText.h"
#include "VtBeep.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

class TSearchView : public TUiMapTreeView {
public:
  TSearchView(TComponent* AOwner, TVtMapTree& ATree) : TUiMapTreeView(AOwner, ATree) {}
  std::string GetColTextEx(PVtNode ANode, int, int AHdr, int ACol, int) override
  {
    const TTestMapItem& item = TTestMapTree::Item(ANode);
    return ACol == 0 ? item.Text[HeaderSide(AHdr)] : std::to_string(item.Key);
  }
  TVtSides GetSearchSides(PVtNode ANode) override
  {
    const std::string& text = TTestMapTree::Item(ANode).Text[0];
    return QString::fromStdString(text).startsWith(QString::fromStdString(SearchStr()), Qt::CaseInsensitive)
               ? TVtSides{0}
               : TVtSides{};
  }
  void RenameApply(PVtNode ANode, int AHdr, const std::string& AText) override
  {
    Applied.push_back(TTestMapTree::Item(ANode).Text[0] + "@" + std::to_string(AHdr) + "=" + AText);
  }
  void DrawColFG(const TRect& R, PVtNode ANode, int ARow, int AHdr, int ACol) override
  {
    TextLefts[{ARow, AHdr * 10 + ACol}] = R.Left;
    TUiMapTreeView::DrawColFG(R, ANode, ARow, AHdr, ACol);
  }
  std::vector<std::string> Applied;
  std::map<std::pair<int, int>, int> TextLefts;
};

class UiMapTreeSearchTest : public TLclWindowTest {
protected:
  UiMapTreeSearchTest() : TLclWindowTest(700, 420) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    Tree = std::make_unique<TTestMapTree>();
    PVtNode r = Tree->Root();
    // apple, avocado, banana, apricot, F (f1, f2)
    for (const char* t : {"apple", "avocado", "banana", "apricot"}) Tree->Add(r, false, t, t, ++Keys);
    F = Tree->Add(r, true, "F", "F");
    F1 = Tree->Add(F, false, "f1", "f1", ++Keys);
    Tree->Add(F, false, "f2", "f2", ++Keys);
    Tree->Expand(r, -1);
    Tree->Expand(F, 4);
    View = new TSearchView(Window.get(), *Tree);
    UiTestLayOutView(*View, *Window, 2, {{"Name", 0}, {"Size", 60}});
    View->Body().SetFocus();
    QApplication::processEvents();
    VtSetBeepHook([this] { ++Beeps; });
  }
  void TearDown() override
  {
    VtSetBeepHook({});
    Window.reset();
    Tree.reset();
  }
  void Type(const char* AText) { QTest::keyClicks(View->Body().Handle(), AText); }
  void Paint() { View->Body().Handle()->grab(); }

  std::unique_ptr<TTestMapTree> Tree;
  PVtNode F = nullptr, F1 = nullptr;
  TSearchView* View = nullptr;
  int Keys = 0;
  int Beeps = 0;
};

TEST_F(UiMapTreeSearchTest, SortArrowsAcrossHeaders)
{
  Tree->SetSorted(true);
  View->Headers(1).CmdSortBy(0, false);  // the names: both headers, header 0's side
  EXPECT_EQ(View->Headers(0).SortCol(), 0);
  EXPECT_EQ(View->Headers(1).SortCol(), 0);
  EXPECT_EQ(Tree->SortSide(), 0);
  View->Headers(1).CmdSortBy(1, true);  // a size column: its own header, its side
  EXPECT_EQ(View->Headers(0).SortCol(), -1);
  EXPECT_EQ(View->Headers(1).SortCol(), 1);
  EXPECT_TRUE(View->Headers(1).SortDesc());
  EXPECT_EQ(Tree->SortSide(), 1);
  EXPECT_EQ(Tree->SortColumn(), 1);

  Tree->SetSorted(false);
  View->UpdateHeadersSort();
  EXPECT_FALSE(View->Headers(0).AllowSort);
  EXPECT_FALSE(View->Headers(1).AllowSort);
  // A spacer header cell still sorts, and a second press turns the direction.
  const int x = View->Headers(1).Left() - 10, y = View->Headers(0).Top() + 2;
  int hdr = -1, spacer = -1;
  ASSERT_TRUE(View->HitTest(x, y, hdr, spacer));
  EXPECT_EQ(hdr, 1);
  EXPECT_EQ(spacer, 0);
  QTest::mouseClick(View->Handle(), Qt::LeftButton, {}, QPoint(x, y));
  EXPECT_EQ(Tree->SortColumn(), View->ColCount());
  EXPECT_EQ(Tree->SortSide(), 1);
  EXPECT_FALSE(Tree->SortDescending());
  EXPECT_EQ(View->Headers(0).SortCol(), -1);
  EXPECT_EQ(View->Headers(1).SortCol(), -1);
  Tree->SetSorted(true);  // kept sorted, the cell shows the sort and toggles
  View->Headers(0).CmdSortBy(0, false);
  QTest::mouseClick(View->Handle(), Qt::LeftButton, {}, QPoint(x, y));
  EXPECT_EQ(View->SortSpacerHdr(), 1);
  EXPECT_EQ(View->SortSpacer(), 0);
  EXPECT_FALSE(View->SortSpacerDesc());
  EXPECT_EQ(View->Headers(0).SortCol(), -1);
  QTest::mouseClick(View->Handle(), Qt::LeftButton, {}, QPoint(x, y));
  EXPECT_TRUE(Tree->SortDescending());
  EXPECT_TRUE(View->SortSpacerDesc());
}

TEST_F(UiMapTreeSearchTest, TypeAheadCyclesRefinesAndBeeps)
{
  View->CmdMoveBy(0, false);  // apple, row 0
  struct TStep {
    const char* Text;
    bool EndFirst;  // end the running search before typing
    int Row;
  };
  const TStep steps[] = {
      {"a", false, 1},   // a new search skips the current row: avocado
      {"a", true, 3},    // the same letter again: the next match, apricot
      {"a", true, 0},    // wraps to apple
      {"p", false, 0},   // "ap" refines on the current row
      {"r", false, 3},   // "apr": apricot
      {"Z", false, 3},   // nothing: the cursor stays
  };
  for (const TStep& s : steps) {
    if (s.EndFirst) View->SearchTimerTimer(nullptr);
    Type(s.Text);
    EXPECT_EQ(View->Cur().Row, s.Row) << View->SearchStr();
  }
  EXPECT_EQ(Beeps, 1);
  View->SearchTimerTimer(nullptr);
  Type("b");
  Type(" ");
  EXPECT_EQ(View->SearchStr(), "b ");
  EXPECT_EQ(View->Cur().Row, 2);
  QTest::qWait(1200);  // the search times out
  EXPECT_TRUE(View->SearchStr().empty());
  EXPECT_FALSE(View->Searching());
}

TEST_F(UiMapTreeSearchTest, RenameAppliesOnlyChangedNames)
{
  View->CmdMoveToNode(F1);
  Paint();
  const int textLeft = View->TextLefts.at({View->Cur().Row, 0});
  View->Rename(0);
  auto* edit = dynamic_cast<TUiFloatEdit*>(View->Float());
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->Visible());
  EXPECT_EQ(edit->Text(), "f1");
  EXPECT_EQ(View->RenameNode(), F1);
  // The field starts at the text: the zero-width cell rectangle lies at the
  // text less its 4-pixel inset, and the field one pixel right of it.
  EXPECT_EQ(edit->Left(), textLeft - 4 + 1);
  EXPECT_TRUE(View->GetColText(F1, View->Cur().Row, 0, 0, 100).empty());
  edit->FloatHide(false);  // unchanged
  EXPECT_TRUE(View->Applied.empty());
  EXPECT_EQ(View->RenameNode(), nullptr);

  View->Rename(0);
  edit->SetText("g1");
  edit->FloatHide(true);  // cancelled
  EXPECT_TRUE(View->Applied.empty());

  View->Rename(1);
  edit->SetText("g1");
  edit->FloatHide(false);
  ASSERT_EQ(View->Applied.size(), 1u);
  EXPECT_EQ(View->Applied[0], "f1@1=g1");

  View->Rename(0);
  edit->SetText("h1");
  Tree->SetExpanded(F, false);  // the row goes: cancelled before the node can go
  EXPECT_EQ(View->RenameNode(), nullptr);
  EXPECT_FALSE(edit->Visible());
  EXPECT_EQ(View->Applied.size(), 1u);
}

TEST_F(UiMapTreeSearchTest, RenameOfADeletedNodeIsCancelled)
{
  View->CmdMoveToNode(F1);
  View->Rename(0);
  Tree->DeleteNode(F1);
  EXPECT_EQ(View->RenameNode(), nullptr);
  EXPECT_TRUE(View->Applied.empty());
}

TEST_F(UiMapTreeSearchTest, HintsOnlyForTruncatedCells)
{
  Paint();
  const int rh = View->RowHeight();
  THintInfo info;
  info.CursorPos = TPoint{View->TextLefts.at({0, 0}) + 2, rh / 2};
  View->BodyHintShow(info);
  EXPECT_TRUE(info.HintStr.empty());  // "apple" fits

  View->SetColIsVariable(0, false);
  View->SetColWidth(0, 30);
  QApplication::processEvents();
  View->TextLefts.clear();
  Paint();
  const int textLeft = View->TextLefts.at({1, 0});
  info = THintInfo{};
  info.CursorPos = TPoint{textLeft + 2, rh + rh / 2};
  View->BodyHintShow(info);
  EXPECT_EQ(info.HintStr, "avocado");
  EXPECT_EQ(info.CursorPos.X, textLeft - 3);
  EXPECT_EQ(info.CursorPos.Y, rh - 2);
  EXPECT_EQ(info.CursorRect.Top, rh);
  EXPECT_EQ(info.CursorRect.Bottom, 2 * rh);
}

// A two-sided selection with the cursor in the spacer, a rename field, and
// a view sorted by its spacer column, light and dark.
TEST_F(UiMapTreeSearchTest, Shots)
{
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  const auto shots = [this, &folder](const char* AName) {
    for (const bool dark : {false, true}) {
      LclTestSetDark(dark);
      UiDarkViews = dark;
      View->Body().Perform(CM_STYLECHANGED);
      View->Repaint();
      View->Body().Repaint();
      QApplication::processEvents();
      const QImage shot = View->Handle()->grab().toImage();
      EXPECT_TRUE(shot.save(folder + QStringLiteral("/map-tree-%1-%2.png").arg(AName, dark ? "dark" : "light")));
    }
    UiDarkViews = false;
    LclTestSetDark(false);
  };
  Tree->SetSorted(true);
  const int x = View->Headers(1).Left() - 10, y = View->Headers(0).Top() + 2;
  QTest::mouseClick(View->Handle(), Qt::LeftButton, {}, QPoint(x, y));
  ASSERT_EQ(View->SortSpacerHdr(), 1);
  const int rh = View->RowHeight();
  const int spacerX = View->Headers(1).Left() - View->Body().Left() - 10;
  QTest::mouseClick(View->Body().Handle(), Qt::LeftButton, {}, QPoint(spacerX, rh / 2));
  QTest::mouseClick(View->Body().Handle(), Qt::LeftButton, Qt::ShiftModifier, QPoint(spacerX, 2 * rh + rh / 2));
  ASSERT_EQ(View->Cur().Range.Low, 0);
  ASSERT_EQ(View->Cur().Range.High, 1);
  ASSERT_EQ(Tree->SelCount(), 3);
  shots("two-sided-spacer-sort");
  View->CmdMoveToNode(F1);
  View->Rename(0);
  auto* edit = dynamic_cast<TUiFloatEdit*>(View->Float());
  ASSERT_NE(edit, nullptr);
  shots("rename");
  edit->FloatHide(true);
}

}  // namespace
