// The event-fed table grid: starting values without handlers, what the
// handlers change, OnChanged for selection and cursor changes, and a grid
// with no edit stack that ignores editing keys.
#include "UiVirtualTableView.h"

#include "LclTestSupport.h"
#include "LclWindowTest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using E = TUiTableEditor;

// Stands in for a user of the grid. Handlers are bound to the address of one instance, so what a
// test changes here, such as Width, shows at the next call, and the counters tell how often the
// grid called back.
class TGridHandlers {
public:
  void GetCellStr(void*, const TVtInteger2Pos& P, std::string& S)
  {
    S = std::to_string(P.Line) + ":" + std::to_string(P.Col);
  }
  void GetColWidth(void*, int, int& W) { W = Width; }
  // Only records the request and leaves Width alone, so a width read back after a drag shows what
  // the grid itself kept.
  void SetColWidth(void*, int ACol, int AWidth) { Set.push_back(std::to_string(ACol) + "=" + std::to_string(AWidth)); }
  void Changed(void*) { ++Changes; }
  void KeyDown(void*, std::uint16_t& Key, TShiftState)
  {
    ++Keys;
    // The key comes by reference, and zeroing it is how a handler takes it: the grid then has
    // nothing left to act on.
    Key = 0;
  }

  int Width = 50;
  std::vector<std::string> Set;
  int Changes = 0;
  int Keys = 0;
};

class UiVirtualTableViewTest : public TLclWindowTest {
protected:
  UiVirtualTableViewTest() : TLclWindowTest(420, 260) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    Grid = new TUiVirtualTableView(Window.get());
    Grid->SetParent(Window.get());
    Grid->SetBounds(0, 0, 400, 240);
    Grid->ColCountChanged(0, 4);
    Grid->ItemCountChanged(0, 30);
    Grid->Body().SetFocus();
    QApplication::processEvents();
  }
  QWidget* Body() const { return Grid->Body().Handle(); }
  // The middle of the cell, in the body's coordinates. Clicks there stay clear of the column
  // borders.
  QPoint At(int Row, int Col) const
  {
    const TRect r = Grid->GetCellRect(TVtInteger2Pos{Row, Col});
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }

  TUiVirtualTableView* Grid = nullptr;  // owned by Window
  TGridHandlers Handlers;
};

TEST_F(UiVirtualTableViewTest, WithoutHandlersEmptyCellsFiftyWideLettersAndNumbers)
{
  EXPECT_TRUE(Grid->Simple());
  EXPECT_EQ(Grid->BorderKind(), bkFlat);
  EXPECT_EQ(Grid->ScrollBars(), ssVertical);
  EXPECT_TRUE(Grid->ShowItemNum());
  EXPECT_EQ(Grid->GetColWidth(0), 50);
  EXPECT_EQ(Grid->GetCellStr({0, 0}), "");
  EXPECT_EQ(Grid->GetGutterImageIndex(0), -1);
  const struct {
    int Col;
    const char* Name;
  } names[] = {{0, "A"}, {1, "B"}, {3, "D"}};
  for (const auto& n : names) EXPECT_EQ(Grid->GetColName(n.Col), n.Name);
  // Row index 1 is item number 2, written as "2", or as "B" once letters are switched on.
  EXPECT_EQ(UiTableNumText(Grid->GetItemNum(1), Grid->AlphaItemNum()), "2");
  Grid->SetAlphaItemNum(true);
  EXPECT_EQ(UiTableNumText(Grid->GetItemNum(1), Grid->AlphaItemNum()), "B");
  // Row -1 answers with the item count set in SetUp, not with a row's number.
  EXPECT_EQ(Grid->GetItemNum(-1), 30);
}

TEST_F(UiVirtualTableViewTest, HandlersChangeTheStartingValuesAndWidthsStayAtLeastFifteen)
{
  Grid->OnGetCellStr = VtMethod<&TGridHandlers::GetCellStr>(&Handlers);
  Grid->OnGetColWidth = VtMethod<&TGridHandlers::GetColWidth>(&Handlers);
  EXPECT_EQ(Grid->GetCellStr({2, 3}), "2:3");
  // The handler is asked again at each read, so no notice to the grid is needed: 5 is raised to
  // 15, and 70 below comes back as it is.
  Handlers.Width = 5;
  EXPECT_EQ(Grid->GetColWidth(1), 15);
  Handlers.Width = 70;
  EXPECT_EQ(Grid->GetColWidth(1), 70);
}

TEST_F(UiVirtualTableViewTest, DraggingABorderChangesTheWidthOnlyThroughTheHandler)
{
  const TRect r = Grid->GetCellRect(TVtInteger2Pos{0, 0});
  // The right edge of column 0, halfway down the header, is where a press takes hold of the
  // border.
  const QPoint border(r.Right, Grid->HeaderHeight() / 2);
  // The second pass grabs the same point as the first, which works only because the width is still
  // 50 after the first drag.
  for (const bool handler : {false, true}) {
    if (handler) Grid->OnSetColWidth = VtMethod<&TGridHandlers::SetColWidth>(&Handlers);
    QTest::mousePress(Body(), Qt::LeftButton, {}, border);
    QTest::mouseMove(Body(), border + QPoint(30, 0));
    QTest::mouseRelease(Body(), Qt::LeftButton, {}, border + QPoint(30, 0));
    EXPECT_EQ(Grid->GetColWidth(0), 50) << handler;
    EXPECT_EQ(Handlers.Set.empty(), !handler);
  }
  // 50 pixels plus a drag of 30 gives 80 for column 0. Just the first report is compared, so a
  // drag may report more than once.
  EXPECT_EQ(Handlers.Set.front(), "0=80");
}

TEST_F(UiVirtualTableViewTest, OnChangedForSelectionAndCursorButNotForCurPosC)
{
  Grid->OnChanged = VtMethod<&TGridHandlers::Changed>(&Handlers);
  // Moving the cursor by code is silent. It also puts the cursor on row 3, so that the click on
  // row 2 below is a real move.
  Grid->SetCurPosC({3, 1});
  EXPECT_EQ(Handlers.Changes, 0);
  const struct {
    const char* Name;
    std::function<void()> Act;
  } cases[] = {
      {"a click moves the cursor", [this] { QTest::mouseClick(Body(), Qt::LeftButton, {}, At(2, 1)); }},
      {"a shift click selects", [this] { QTest::mouseClick(Body(), Qt::LeftButton, Qt::ShiftModifier, At(4, 2)); }},
      {"a key moves the cursor", [this] { QTest::keyClick(Body(), Qt::Key_Down); }},
      {"selecting rows", [this] { Grid->CmdSelectItems({5, 7}, false); }},
  };
  // The cases build on each other's cursor and selection. Each needs at least one more call, not
  // exactly one, since a single action may report several times.
  for (const auto& c : cases) {
    const int before = Handlers.Changes;
    c.Act();
    EXPECT_GT(Handlers.Changes, before) << c.Name;
  }
}

TEST_F(UiVirtualTableViewTest, WithoutAnEditStackEditingKeysDoNothing)
{
  Grid->OnGetCellStr = VtMethod<&TGridHandlers::GetCellStr>(&Handlers);
  Grid->OnChanged = VtMethod<&TGridHandlers::Changed>(&Handlers);
  for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_X, Qt::Key_Return}) {
    QTest::keyClick(Body(), key);
    EXPECT_EQ(Grid->Float(), nullptr) << key;
  }
  EXPECT_FALSE(Grid->CmdModify());
  EXPECT_EQ(Handlers.Changes, 0);
  // OnKeyDown sees the key first and may take it from the grid.
  Grid->OnKeyDown = VtMethod<&TGridHandlers::KeyDown>(&Handlers);
  // Down moved the cursor in the test above; here the handler takes the key, so the position saved
  // now must still hold.
  const TVtInteger2Pos cur = Grid->CurPosC();
  QTest::keyClick(Body(), Qt::Key_Down);
  EXPECT_EQ(Handlers.Keys, 1);
  EXPECT_EQ(Grid->CurPosC(), cur);
}

}  // namespace
