// The colour field: the colour mapping both ways, the grid's value model
// (selection, keyboard moves, cells under the mouse), the field's keys and
// clicks, and the one colour panel that writes every change to the active
// field once and never to a freed or released one.
#include "UiColorWell.h"

#include "LclTestSupport.h"
#include "LclWindowTest.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>

namespace {

TEST(UiColorWellMapping, ColorsGoToThePanelAndBack)
{
  struct TCase {
    TColor Color;
    bool IsSystem;
    int Entry;
    bool IsDefault;
    TColor Back;  // what the panel's colour gives back
  };
  const TCase cases[] = {
      {clDefault, false, -1, true, clDefault},
      {clWindow, true, 0, false, clWindow},
      {clBtnFace, true, 2, false, clBtnFace},
      {clInactiveCaptionText, true, 11, false, clInactiveCaptionText},
      {clForm, true, 10, false, clInactiveCaption},  // one way only
      {static_cast<TColor>(0x123456), false, -1, false, static_cast<TColor>(0x123456)},
      {clBlack, false, -1, false, clBlack},
      {clWhite, false, -1, false, clWhite},
      {clMenu, false, -1, false, ColorToRGB(clMenu)},  // a system colour outside the table: its RGB value
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(VtColorToStr(c.Color));
    bool system = !c.IsSystem;
    const TUiNSColor ns = UiColorToNSColor(c.Color, system);
    EXPECT_EQ(system, c.IsSystem);
    EXPECT_EQ(ns.SystemEntry, c.Entry);
    EXPECT_EQ(IsDefaultColor(ns), c.IsDefault);
    EXPECT_EQ(IsSystemColor(ns), c.IsSystem);
    EXPECT_EQ(NSColorToColor(ns), c.Back);
    const TColor rgb = ColorToRGB(c.IsDefault ? clWhite : c.Back);  // a system colour looks like the palette's
    EXPECT_EQ(ns.Color, QColor(Red(rgb), Green(rgb), Blue(rgb)));
  }
}

TEST(UiColorWellMapping, PanelColorsOfOtherSpecsAreRoundedToRGB)
{
  struct TCase {
    QColor Color;
    TColor Expected;
  };
  const TCase cases[] = {
      {QColor(0x56, 0x34, 0x12), static_cast<TColor>(0x123456)},
      {QColor::fromRgbF(0.5f, 0.0f, 1.0f), static_cast<TColor>(0xFF0080)},
      {QColor::fromHsv(0, 255, 255), clRed},
      {QColor::fromCmyk(0, 0, 0, 0), clWhite},
      {QColor(), clBlack},  // no conversion
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Color.name().toStdString());
    EXPECT_EQ(NSColorToColor(TUiNSColor{c.Color}), c.Expected);
  }
}

class UiColorGridTest : public TLclWindowTest {
public:
  UiColorGridTest() : TLclWindowTest(300, 500) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    Grid = new TUiDropColorControl(Window.get());
    Grid->SetParent(Window.get());
  }
  TUiDropColorControl* Grid = nullptr;
};

TEST_F(UiColorGridTest, SelectedIsAlwaysAnEntryOrTheCustomColor)
{
  struct TCase {
    bool AllowDefault;
    TColor Color;
    int Index;
    TColor Custom;
    TColor Selected;
  };
  const TCase cases[] = {
      {true, clDefault, 0, clDefault, clDefault},
      {false, clDefault, 1, clDefault, clBlack},  // no default row: $000000
      {true, clBlack, 1, clDefault, clBlack},
      {true, static_cast<TColor>(0x003399), 2, clDefault, static_cast<TColor>(0x003399)},
      {true, clWhite, 40, clDefault, clWhite},
      {true, clBtnFace, 43, clDefault, clBtnFace},
      {true, clInactiveCaptionText, 52, clDefault, clInactiveCaptionText},
      {true, static_cast<TColor>(0x123456), 53, static_cast<TColor>(0x123456), static_cast<TColor>(0x123456)},
      {true, clMenu, 53, clMenu, clMenu},  // a system colour outside the table
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(VtColorToStr(c.Color) + (c.AllowDefault ? " with default" : " without default"));
    Grid->SetAllowDefault(c.AllowDefault);
    Grid->SetSelected(static_cast<TColor>(0x654321));  // start elsewhere
    Grid->SetSelected(c.Color);
    EXPECT_EQ(Grid->CurrentIndex(), c.Index);
    EXPECT_EQ(Grid->CommittedIndex(), c.Index);
    EXPECT_EQ(Grid->CustomColor(), c.Custom);
    EXPECT_EQ(Grid->Selected(), c.Selected);
  }
}

TEST_F(UiColorGridTest, ANewCustomColorReplacesTheOldOneAndAnEntryClearsIt)
{
  Grid->SetSelected(static_cast<TColor>(0x123456));
  Grid->SetSelected(static_cast<TColor>(0x654321));
  EXPECT_EQ(Grid->CurrentIndex(), 53);
  EXPECT_EQ(Grid->Selected(), static_cast<TColor>(0x654321));
  Grid->SetSelected(clRed);
  EXPECT_EQ(Grid->CurrentIndex(), 17);
  EXPECT_EQ(Grid->CustomColor(), clDefault);
}

TEST_F(UiColorGridTest, KeyMovesByEntriesAndRowsKeepTheColumn)
{
  struct TCase {
    const char* Name;
    bool AllowDefault;
    int Start;
    bool Row;  // MoveRowBy, else MoveBy
    int Delta;
    int Expected;
  };
  const TCase cases[] = {
      {"right along a row", true, 1, false, 1, 2},
      {"right into the next row", true, 8, false, 1, 9},
      {"left from the first colour to Default", true, 1, false, -1, 0},
      {"left stops at Default", true, 0, false, -1, 0},
      {"left without Default stops at the first colour", false, 1, false, -1, 1},
      {"right stops at More", true, 53, false, 1, 53},
      {"right from the last system colour to More", true, 52, false, 1, 53},
      {"down a user row keeps the column", true, 3, true, 1, 11},
      {"down from the last user row to the first system colour", true, 35, true, 1, 41},
      {"up from the first user row to Default", true, 3, true, -1, 0},
      {"up from the first user row without Default stays", false, 3, true, -1, 3},
      {"down from Default to the first user row's column", true, 0, true, 1, 1},
      {"down from the last system colour to More", true, 52, true, 1, 53},
      {"down stops at More", true, 53, true, 1, 53},
      {"up from More to the last system colour", true, 53, true, -1, 52},
      {"up from a system colour to the column of the last user row", true, 41, true, -1, 33},
      {"two rows down", true, 2, true, 2, 18},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Grid->SetAllowDefault(c.AllowDefault);
    Grid->SetSelectedIndex(c.Start);
    if (c.Row)
      Grid->MoveRowBy(c.Delta);
    else
      Grid->MoveBy(c.Delta);
    EXPECT_EQ(Grid->CurrentIndex(), c.Expected);
  }
}

TEST_F(UiColorGridTest, TheColumnIsRememberedThroughTheSingleRows)
{
  Grid->SetSelectedIndex(38);  // last user row, column 5
  Grid->MoveRowBy(1);
  Grid->MoveRowBy(1);
  EXPECT_EQ(Grid->CurrentIndex(), 42);
  Grid->MoveRowBy(-2);
  EXPECT_EQ(Grid->CurrentIndex(), 38);
}

TEST_F(UiColorGridTest, CellsAndPointsGiveTheEntries)
{
  struct TCase {
    bool AllowDefault;
    int Row;
    int Col;
    int Expected;
  };
  const TCase cells[] = {
      {true, -1, 0, 53}, {true, 0, 5, 0},   {true, 1, 0, 1},   {true, 1, 7, 8},   {true, 5, 7, 40},
      {true, 6, 3, 41},  {true, 17, 0, 52}, {true, 18, 0, 53}, {true, 40, 0, 53}, {false, 0, 2, 3},
      {false, 4, 7, 40}, {false, 5, 0, 41}, {false, 17, 0, 53},
  };
  for (const TCase& c : cells) {
    SCOPED_TRACE(std::to_string(c.Row) + "," + std::to_string(c.Col) + (c.AllowDefault ? "" : " no default"));
    Grid->SetAllowDefault(c.AllowDefault);
    EXPECT_EQ(Grid->CellToIndex(c.Row, c.Col), c.Expected);
  }

  Grid->SetAllowDefault(true);
  const int cell = Grid->CellSize();
  ASSERT_GT(cell, 0);
  EXPECT_EQ(cell % 2, 0);
  EXPECT_EQ(Grid->Width(), 8 * cell + 2);
  EXPECT_EQ(Grid->Height(), 19 * cell + 2);
  int index = 99;
  EXPECT_TRUE(Grid->Find(1 + cell * 7 + 1, 1 + cell + 1, index));
  EXPECT_EQ(index, 8);
  EXPECT_TRUE(Grid->Find(Grid->Width() - 1, 1 + cell * 2 + 1, index));  // the right border: the last column
  EXPECT_EQ(index, 16);
  EXPECT_FALSE(Grid->Find(-1, 5, index));
  EXPECT_EQ(index, -1);
  EXPECT_FALSE(Grid->Find(5, Grid->Height(), index));
  Grid->SetAllowDefault(false);
  EXPECT_EQ(Grid->Height(), 18 * cell + 2);
  EXPECT_TRUE(Grid->Find(2, 2, index));
  EXPECT_EQ(index, 1);
}

TEST_F(UiColorGridTest, TurningTheDefaultOffMovesADefaultSelection)
{
  Grid->SetSelected(clDefault);
  Grid->SetAllowDefault(false);
  EXPECT_EQ(Grid->CurrentIndex(), 1);
  EXPECT_EQ(Grid->CommittedIndex(), 1);
  EXPECT_EQ(Grid->Selected(), clBlack);
}

TEST_F(UiColorGridTest, CancelRestoresTheCommittedEntryAndAcceptCommits)
{
  Grid->SetSelected(clBtnFace);
  Grid->SetSelectedIndex(5);
  Grid->Cancel();
  EXPECT_EQ(Grid->CurrentIndex(), 43);
  Grid->SetSelectedIndex(5);
  EXPECT_TRUE(Grid->Accept());
  EXPECT_EQ(Grid->CommittedIndex(), 5);
  Grid->SetSelectedIndex(9);
  Grid->Cancel();
  EXPECT_EQ(Grid->Selected(), UserColors[4]);
}

}  // namespace
