// The table editor on a shown window over a generated table: gutter width
// from the widest number, row and column letters, frozen rows and their
// geometry, scroll limits, header borders and pointer shapes, "#" overflow,
// hints, pixel probes (marker strip, cursor triangles and frame, faint
// lines, the line under the frozen rows, the hatch after scrolling),
// mouse and key selection, auto-scrolling drags, rows and columns inserted
// and deleted, the keyboard menu's place, 64-bit column sums, counts the
// grid was not told and the destruction guard. Every test fails when a data
// call breaks the descendant's rules (TestTableEditor.h). Screenshots in
// light and dark, focused and unfocused.
#include "TestTableEditor.h"

#include "DvRuntimeVars.h"
#include "LclBitmaps.h"
#include "LclImageList.h"
#include "LclMessages.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiControls.h"
#include "UiText.h"
#include "VtGraphics.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QWheelEvent>

#include <memory>
#include <string>
#include <vector>

namespace {

using E = TUiTableEditor;

// A TColor has red in its lowest byte, so the hex digits read blue, green, red. Px builds its
// colours in the same order, which lets the two be compared directly.
constexpr TColor TriangleColor = 0xFF9933;  // red 51, green 153, blue 255

// Shows a grid of 120 rows and 12 columns in a window. Tests send Qt events to Body() or call the
// grid's handlers directly, and read the result from the grid's state, from SelText or from pixels
// of Shot. The grid notes broken data rules in Faults, so a test can fail in TearDown although its
// own checks passed.
class UiTableEditorTest : public TLclWindowTest {
protected:
  UiTableEditorTest() : TLclWindowTest(700, 420) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    Grid = new TTestTableEditor(Window.get());
    Grid->SetParent(Window.get());
    Grid->SetBorderKind(bkNone);
    Grid->SetBounds(0, 0, 600, 300);
    Grid->SetShowItemNum(true);
    Grid->SetTable(120, 12);
    QApplication::processEvents();
  }
  void TearDown() override
  {
    // Null after the test that deletes the grid itself.
    if (Grid) {
      EXPECT_TRUE(Grid->Faults.empty()) << Grid->Faults.front();
      EXPECT_EQ(Grid->Locks, Grid->Unlocks);
      EXPECT_EQ(Grid->LockDepth, 0);
    }
    Window.reset();
  }
  QWidget* Body() const { return Grid->Body().Handle(); }
  // The middle of a cell, in body coordinates.
  QPoint At(int Row, int Col) const
  {
    const TRect r = Grid->GetCellRect(TVtInteger2Pos{Row, Col});
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  QPoint Gutter(int Row) const { return {Grid->GutterWidth() / 2, At(Row, 0).y()}; }
  // The x is the middle of the column, outside the three pixels at each edge where a press would
  // resize instead of select.
  QPoint Header(int Col) const { return {At(0, Col).x(), Grid->HeaderHeight() / 2 + 4}; }
  void Click(QPoint P, Qt::KeyboardModifiers M = {}, Qt::MouseButton B = Qt::LeftButton)
  {
    QTest::mousePress(Body(), B, M, P);
    QTest::mouseRelease(Body(), B, M, P);
  }
  void Key(Qt::Key K, Qt::KeyboardModifiers M = {}) { QTest::keyClick(Body(), K, M); }
  // Repaints first, so the picture shows a body painted afresh. A test that wants to see what
  // scrolling left behind must not use it.
  QImage Shot() const
  {
    Grid->Body().Repaint();
    return Body()->grab().toImage();
  }
  static TColor Px(const QImage& AImage, int X, int Y)
  {
    const QRgb p = AImage.pixel(X, Y);
    return RGBToColor(qRed(p), qGreen(p), qBlue(p));
  }
  // The selection as "rows lo-hi,... cols lo-hi".
  std::string SelText() const
  {
    std::string s;
    for (const TVtIntegerRange& r : Grid->Sel().GetItemRanges())
      s += (s.empty() ? "" : ",") + std::to_string(r.Low) + "-" + std::to_string(r.High);
    const TVtIntegerRange c = Grid->Sel().ColRange();
    return s + " cols " + std::to_string(c.Low) + "-" + std::to_string(c.High);
  }

  TTestTableEditor* Grid = nullptr;  // owned by Window
};

// ---------------------------------------------------------------------------
// Numbers, names and sizes

TEST(UiTableNumText, LettersDigitsStarAndNothing)
{
  // The letters count without a zero digit: Z is 26, AA is 27, ZZ is 26 * 26 + 26 = 702 and AAA
  // follows. Zero gives the star in both styles, a negative number gives no text.
  const struct {
    int Num;
    bool Alpha;
    const char* Text;
  } cases[] = {{1, true, "A"},   {26, true, "Z"},     {27, true, "AA"}, {702, true, "ZZ"}, {703, true, "AAA"},
               {0, true, "*"},   {0, false, "*"},     {-1, true, ""},   {-5, false, ""},   {1, false, "1"},
               {120, false, "120"}};
  for (const auto& c : cases) EXPECT_EQ(UiTableNumText(c.Num, c.Alpha), c.Text) << c.Num << " " << c.Alpha;
}

TEST_F(UiTableEditorTest, GutterWidthComesFromTheWidestNumberText)
{
  TCanvas& canvas = Grid->Body().Canvas();
  // The canvas measures with its current font, so the body's font has to be set before the widths
  // are worked out.
  canvas.SetFont(&Grid->Body().Font());
  // Adds up the gutter from its parts: 8, 2, the average width of the characters and 4, each
  // scaled on its own. At 96 dpi that is 14 pixels plus the text. Scaling the sum instead could
  // round differently.
  const auto width = [&](int AChars, bool ADigits) {
    return UiScaleFrom96(Grid, 8) + UiScaleFrom96(Grid, 2) + UiAveCharWidth(canvas, AChars, ADigits) +
           UiScaleFrom96(Grid, 4);
  };
  EXPECT_EQ(Grid->GutterWidth(), width(3, true));  // "120"
  Grid->SetAlphaItemNum(true);
  // 120 is 4 * 26 + 16, hence "DP": two letters in place of three digits.
  EXPECT_EQ(Grid->GutterWidth(), width(2, false));  // "DP"
  Grid->SetAlphaItemNum(false);
  Grid->SetTable(0, 12);
  // An empty table still keeps room for one digit.
  EXPECT_EQ(Grid->GutterWidth(), width(1, true));  // "0"
  Grid->SetShowItemNum(false);
  EXPECT_EQ(Grid->GutterWidth(), UiScaleFrom96(Grid, 8));
}

TEST_F(UiTableEditorTest, GutterImagesWidenTheGutterUntilTheListIsFreed)
{
  const int plain = Grid->GutterWidth();
  auto* images = new TCustomImageList(Window.get());
  images->SetWidth(16);
  images->SetHeight(16);
  Grid->SetGutterImages(images);
  Grid->GutterImageIndexes = {{2, 0}};
  // The image adds its own width and a scaled gap of 2 to the gutter.
  EXPECT_EQ(Grid->GutterWidth(), plain + UiScaleFrom96(Grid, 2) + 16);
  // The list belongs to the window, not to the grid, and can go first. The grid must then drop its
  // pointer and take back the width.
  delete images;
  EXPECT_EQ(Grid->GutterImages(), nullptr);
  EXPECT_EQ(Grid->GutterWidth(), plain);
  // Row 2 still has an image index, so this paint would touch the freed list if the grid had kept
  // it.
  Shot();
}

TEST_F(UiTableEditorTest, ColumnNamesAreLettersAndAGapColumnIsAStar)
{
  Grid->SetTable(3, 30);
  Grid->GapCols = {28};
  // The names are asked for directly here, not from within one of the grid's own operations, so
  // the test has to hold the lock the descendant expects around data calls.
  Grid->Lock();
  // The qualified call reaches the base class version even if the descendant overrides it. The
  // index counts from 0 and the number from 1, so 25 is Z and 26 is AA; 28 would be AC but is a
  // gap.
  EXPECT_EQ(Grid->TUiTableEditor::GetColName(0), "A");
  EXPECT_EQ(Grid->TUiTableEditor::GetColName(25), "Z");
  EXPECT_EQ(Grid->TUiTableEditor::GetColName(26), "AA");
  EXPECT_EQ(Grid->TUiTableEditor::GetColName(28), "*");
  Grid->Unlock();
}

TEST_F(UiTableEditorTest, FrozenRowsStayOnTopOfTheScrolledOnes)
{
  Grid->SetFrozenItemCount(2);
  // Frozen rows are not part of the scrolled ones, so the first row that can be at the top is the
  // one after them.
  EXPECT_EQ(Grid->TopItem(), 2);
  Grid->CmdVScrollTo(10, false);
  ASSERT_EQ(Grid->TopItem(), 10);
  const int hh = Grid->HeaderHeight(), ih = Grid->ItemHeight();
  EXPECT_EQ(Grid->ItemToY(10, false), hh + 2 * ih);  // the third drawn row
  int item = -1;
  // The point is in the second drawn row. With false it finds the frozen row 1. With true the
  // frozen rows are ignored and the scrolled ones are counted on upwards: row 10 is third, so the
  // second place is row 9.
  EXPECT_TRUE(Grid->YToItem(hh + ih + 1, item, false));
  EXPECT_EQ(item, 1);
  EXPECT_TRUE(Grid->YToItem(hh + ih + 1, item, true));
  EXPECT_EQ(item, 9);
  Grid->CellsDrawn.clear();
  Grid->Body().Repaint();
  // Cells are drawn row by row; runs with the same row are folded into one entry to get the order
  // of rows.
  std::vector<int> rows;
  for (const TVtInteger2Pos& c : Grid->CellsDrawn)
    if (rows.empty() || rows.back() != c.Line) rows.push_back(c.Line);
  // Stops the test here, as the indexes below would read past a shorter list.
  ASSERT_GE(rows.size(), 3U);
  EXPECT_EQ(rows[0], 0);
  EXPECT_EQ(rows[1], 1);
  EXPECT_EQ(rows[2], 10);
}

TEST_F(UiTableEditorTest, VerticalScrollStopsAtTheLastPageAndTheFrozenRows)
{
  Grid->SetFrozenItemCount(2);
  Grid->CmdVScrollTo(1000000000, false);
  // Together with the next two checks: the last row is fully visible and the space below it is
  // less than one more row.
  EXPECT_EQ(Grid->TopItem(), 120 - Grid->ItemsInPage());
  EXPECT_LE(Grid->ItemToY(119, false) + Grid->ItemHeight(), Grid->Body().ClientHeight());
  EXPECT_GT(Grid->ItemToY(119, false) + 2 * Grid->ItemHeight(), Grid->Body().ClientHeight());
  Grid->CmdVScrollTo(0, false);
  EXPECT_EQ(Grid->TopItem(), 2);
  // A taller minimum body lowers the limit.
  Grid->SetBodyMinHeight(Grid->Body().ClientHeight() * 2);
  Grid->CmdVScrollTo(1000000000, false);
  EXPECT_EQ(Grid->TopItem(), 120 - Grid->ItemsInPageEx(Grid->Body().ClientHeight() * 2));
}

TEST_F(UiTableEditorTest, WheelEventsScrollRowsAndColumns)
{
  const QPoint at(100, 100);
  // The delta of -360 is three notches of 120 and moves three rows, with one scroll update for the
  // event and not one for each row.
  QWheelEvent down(at, Body()->mapToGlobal(at), QPoint(), QPoint(0, -360), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(Body(), &down);
  EXPECT_EQ(Grid->TopItem(), 3);
  EXPECT_EQ(Grid->VScrollUpdates, 1);
  // A sideways notch moves as many columns as the system setting for wheel lines says, so the test
  // asks Qt for the number.
  QWheelEvent right(at, Body()->mapToGlobal(at), QPoint(), QPoint(-120, 0), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(Body(), &right);
  EXPECT_EQ(Grid->TopCol(), QApplication::wheelScrollLines());
}

TEST_F(UiTableEditorTest, HorizontalWheelStopsWhenTheLastColumnsFill)
{
  // Twelve columns of 80 do not fit into 600 pixels, and 20 notches are more than enough to reach
  // the end. Here +120 goes right, whereas the Qt event in the test above needs -120 for it. One
  // more notch must leave the column unchanged.
  for (int i = 0; i < 20; ++i) Grid->DoMouseWheelHorz({}, 120, TPoint{});
  const int last = Grid->TopCol();
  EXPECT_EQ(last, 12 - Grid->ColsInPagePrev(12, -1));
  Grid->DoMouseWheelHorz({}, 120, TPoint{});
  EXPECT_EQ(Grid->TopCol(), last);
}

// ---------------------------------------------------------------------------
// Hit testing, pointer, hints

TEST_F(UiTableEditorTest, HeaderBorderWithinThreePixelsAndItsPointer)
{
  // 80 is the default column width, as nothing is in Grid->Widths.
  const int edge = Grid->GutterWidth() + 80;  // column 0's right edge
  const int y = Grid->HeaderHeight() / 2;
  const struct {
    int Dx;
    bool Border;
  } cases[] = {{-3, true}, {3, true}, {0, true}, {-4, false}, {4, false}};
  // Runs every mix of the two states to show which pointer wins: a border before anything else,
  // then the disjoint state, then the busy one, then the plain arrow.
  for (const bool disjoint : {false, true})
    for (const bool busy : {false, true}) {
      Grid->SetDisjoint(disjoint);
      Grid->SetBusy(busy);
      for (const auto& c : cases) {
        TUiTableHitData hit;
        Grid->HitTest(edge + c.Dx, y, hit);
        EXPECT_EQ(hit.Part, E::hpHeader);
        EXPECT_EQ(hit.OnBorder, c.Border) << c.Dx;
        Grid->BodyUpdateCursor(edge + c.Dx, y);
        const TCursor other = disjoint ? crHelp : busy ? crAppStart : crArrow;
        EXPECT_EQ(Grid->Cursor(), c.Border ? crHSplit : other) << c.Dx << disjoint << busy;
      }
    }
  // A body point beside the edge is in the column under it, never a border.
  TUiTableHitData hit;
  // In the body there is no border zone, so 2 pixels right of the edge is simply column 1.
  Grid->HitTest(edge + 2, At(3, 1).y(), hit);
  EXPECT_EQ(hit.Part, E::hpBody);
  EXPECT_EQ(hit.PosC, (TVtInteger2Pos{3, 1}));
  EXPECT_FALSE(hit.OnBorder);
  Grid->HitTest(2, 2, hit);
  EXPECT_EQ(hit.Part, E::hpGutterTop);
  Grid->HitTest(2, At(5, 0).y(), hit);
  EXPECT_EQ(hit.Part, E::hpGutter);
  EXPECT_EQ(hit.PosC.Line, 5);
}

TEST_F(UiTableEditorTest, EmptyGridHitsTheBodyWithoutHint)
{
  Grid->SetTable(0, 0);
  TUiTableHitData hit;
  Grid->HitTest(300, 200, hit);
  EXPECT_EQ(hit.Part, E::hpBody);
  // With no rows or columns the position is still {0, 0}, which does not name an existing cell.
  // Callers have to check the counts before they read data for it.
  EXPECT_EQ(hit.PosC, (TVtInteger2Pos{0, 0}));
  EXPECT_TRUE(hit.Hint.empty());
  const QImage shot = Shot();
  EXPECT_EQ(Px(shot, 300, 200), ColorToRGB(Grid->Color()));
}

TEST_F(UiTableEditorTest, HintForTextAtLeastTheColumnLessTwelve)
{
  TCanvas& canvas = Grid->Body().Canvas();
  canvas.SetFont(&Grid->Body().Font());
  const std::string text = "a hint text";
  const int w = UiTextWidth(canvas.Font(), text);
  Grid->Texts[{4, 0}] = text;
  // The rule is text width >= column width - 12. For a text of w, a column of w + 12 gives w >= w
  // and a hint, while w + 13 gives w >= w + 1 and none.
  for (const auto& [width, hinted] : {std::pair{w + 12, true}, std::pair{w + 11, true}, std::pair{w + 13, false}}) {
    Grid->Widths[0] = width;
    TUiTableHitData hit;
    // The cell's middle moves with the width set above, so the point is worked out again each
    // time.
    Grid->HitTest(At(4, 0).x(), At(4, 0).y(), hit);
    EXPECT_EQ(hit.Hint, hinted ? text : "") << width;
  }
  // The hint machinery gets the cell as its rectangle.
  Grid->Widths[0] = w + 12;
  THintInfo info;
  info.CursorPos = TPoint{At(4, 0).x(), At(4, 0).y()};
  Grid->BodyHintShow(info);
  EXPECT_EQ(info.HintStr, text);
  const TRect cell = Grid->GetCellRect(TVtInteger2Pos{4, 0});
  EXPECT_EQ(info.CursorRect.Left, cell.Left);
  // The hint is placed by the cell and not by the pointer: 3 pixels in from its left and 1 above
  // its top.
  EXPECT_EQ(info.CursorPos.X, cell.Left + 3);
  EXPECT_EQ(info.CursorPos.Y, cell.Top - 1);
}

TEST_F(UiTableEditorTest, NumbersThatDoNotFitShowOneHashPerByte)
{
  TCanvas& canvas = Grid->Body().Canvas();
  canvas.SetFont(&Grid->Body().Font());
  // The letter is one character but two bytes in UTF-8, hence two hashes; "-12345" gives six. Only
  // right-aligned text is replaced, since a clipped number there could be read as a smaller one.
  EXPECT_EQ(UiTableFitStr(canvas, "\xC3\xA9", taRightJustify, 2), "##");
  EXPECT_EQ(UiTableFitStr(canvas, "-12345", taRightJustify, 10), "######");
  EXPECT_EQ(UiTableFitStr(canvas, "-12345", taLeftJustify, 10), "-12345");
  EXPECT_EQ(UiTableFitStr(canvas, "12", taRightJustify, 200), "12");
  // Painted: a right-aligned number too wide looks like its hashes; a
  // left-aligned one is clipped digits.
  Grid->Widths[1] = 40;
  Grid->Widths[0] = 40;
  Grid->Texts[{3, 1}] = "1234567890";
  // Ten hashes for the ten digits of row 3, so the two cells must look the same when painted.
  Grid->Texts[{4, 1}] = "##########";
  Grid->Texts[{5, 1}] = "1234567890";
  Grid->Alignments[1] = taRightJustify;
  // Moves the cursor away, so that its frame isn't part of the compared cells.
  Grid->SetCurPosC(TVtInteger2Pos{0, 5});
  const QImage shot = Shot();
  const auto cell = [&](int ARow) {
    const TRect r = Grid->GetCellRect(TVtInteger2Pos{ARow, 1});
    // Leaves out the top line and the right line of the cell, so only background and text are
    // compared.
    return shot.copy(r.Left, r.Top + 1, r.Width() - 1, r.Height() - 1);
  };
  EXPECT_EQ(cell(3), cell(4));
  Grid->Alignments[1] = taLeftJustify;
  // A second picture; the cell lambda keeps reading the first one, where column 1 was still
  // right-aligned.
  const QImage left = Shot();
  const TRect r = Grid->GetCellRect(TVtInteger2Pos{5, 1});
  EXPECT_NE(left.copy(r.Left, r.Top + 1, r.Width() - 1, r.Height() - 1), cell(4));
}

// ---------------------------------------------------------------------------
// Pixels

TEST_F(UiTableEditorTest, PixelProbes)
{
  Grid->SetFrozenItemCount(2);
  Grid->Markers = {{3, clRed}, {4, clLime}};
  // Rows 0 and 1 are frozen and the top row is 2, so the cursor's row 3 lies among the scrolled
  // rows and its cell is in view.
  Grid->SetCurPosC(TVtInteger2Pos{3, 1});
  Grid->Body().SetFocus();
  QApplication::processEvents();
  ASSERT_TRUE(Grid->Body().Focused());
  QImage shot = Shot();
  const int ih = Grid->ItemHeight(), hh = Grid->HeaderHeight(), gw = Grid->GutterWidth();
  const int s1 = UiScaleFrom96(Grid, 1), s5 = UiScaleFrom96(Grid, 5);
  const TRect c31 = Grid->GetCellRect(TVtInteger2Pos{3, 1});
  // The marker strip in each row's colour (row 3 carries the triangle).
  EXPECT_EQ(Px(shot, 1, At(4, 0).y()), TColor(clLime));
  // The triangle covers the strip at the middle of row 3, so the marker is probed 6 pixels lower,
  // at 96 dpi.
  EXPECT_EQ(Px(shot, UiScaleFrom96(Grid, 8), At(3, 0).y() + s5 + 1), TColor(clRed));
  EXPECT_EQ(Px(shot, 1, At(5, 0).y()), ColorToRGB(Grid->GutterBGColor()));
  // The cursor's triangles: right in the gutter, down in the header.
  EXPECT_EQ(Px(shot, s1 + 1, c31.Top + ih / 2), TriangleColor);
  EXPECT_EQ(Px(shot, (c31.Left + c31.Right) / 2, s1 + 1), TriangleColor);
  // The frame, focused.
  EXPECT_EQ(Px(shot, c31.Left, (c31.Top + c31.Bottom) / 2), TriangleColor);
  // The last pixel column of a cell belongs to the faint line, as the probe at c52.Right - 1
  // shows, so the frame lies one pixel further in.
  EXPECT_EQ(Px(shot, c31.Right - 2, (c31.Top + c31.Bottom) / 2), TriangleColor);
  // Faint lines: a cell's top and right, the gutter's right, a header
  // cell's right edge, under the last frozen row across gutter and cells.
  const TRect c52 = Grid->GetCellRect(TVtInteger2Pos{5, 2});
  EXPECT_EQ(Px(shot, c52.Left + 20, c52.Top), TColor(clFaintLine));
  EXPECT_EQ(Px(shot, c52.Right - 1, c52.Top + 3), TColor(clFaintLine));
  EXPECT_EQ(Px(shot, gw - 1, c52.Top + 3), TColor(clFaintLine));
  EXPECT_EQ(Px(shot, c52.Right - 1, hh - 3), TColor(clFaintLine));
  // The last pixel line of the second frozen row, which is still inside that row and not on the
  // first scrolled one.
  const int frozenBottom = hh + 2 * ih - 1;
  EXPECT_EQ(Px(shot, gw / 2 + 2, frozenBottom), TColor(clFaintLine));
  EXPECT_EQ(Px(shot, c52.Left + 20, frozenBottom), TColor(clFaintLine));
  // Unfocused: a faint frame while ShowUnfocused, none without.
  Window->SetFocus();
  // Lets the focus change be handled before the picture; the assertion after it stops the test if
  // focus has not left the body.
  QApplication::processEvents();
  ASSERT_FALSE(Grid->Body().Focused());
  shot = Shot();
  EXPECT_EQ(Px(shot, c31.Left, (c31.Top + c31.Bottom) / 2), TColor(clFaintLine));
  Grid->SetShowUnfocused(false);
  shot = Shot();
  EXPECT_EQ(Px(shot, c31.Left, (c31.Top + c31.Bottom) / 2), ColorToRGB(Grid->Color()));
}

TEST_F(UiTableEditorTest, HatchedGapsKeepTheirPhaseWhenScrolled)
{
  // Scrolling by pixels and painting afresh must give the same hatch.
  Grid->GapRows = {20, 21, 22};
  Grid->GapCols = {2};
  // Row 0 is out of view at both scroll positions, so no cursor frame disturbs the comparison.
  Grid->SetCurPosC(TVtInteger2Pos{0, 6});
  Grid->CmdVScrollTo(15, false);
  // Makes sure row 15 is painted at the top, so that the scrolling below has a finished picture to
  // move.
  Shot();
  Grid->CmdVScrollTo(16, false);
  Grid->CmdHScrollTo(1, false);
  QApplication::processEvents();
  // Not taken with Shot, whose repaint would draw everything anew before the comparison. A hatch
  // tied to the window and not to the scrolled content would show a break where moved and new
  // parts meet.
  const QImage scrolled = Body()->grab().toImage();
  Grid->InvalidateBody();
  const QImage fresh = Shot();
  EXPECT_EQ(scrolled, fresh);
  // The gap rows show the hatch: both colours in a gap cell.
  const TRect gap = Grid->GetCellRect(TVtInteger2Pos{21, 4});
  bool line = false, back = false;
  // Walks along one pixel line inside the cell, away from its border lines, until both the hatch
  // colour and the background have been met.
  for (int x = gap.Left + 1; x < gap.Right - 1; ++x) {
    const TColor c = Px(fresh, x, gap.Top + 5);
    line = line || c == TColor(clFaintLine);
    back = back || c == ColorToRGB(Grid->Color());
  }
  EXPECT_TRUE(line && back);
}

// ---------------------------------------------------------------------------
// Mouse and keys

TEST_F(UiTableEditorTest, ClicksMoveTheCursorAndShiftSelectsABlock)
{
  Click(At(2, 1));
  // Extends from the anchor at {2, 1}, which the plain click set; the cursor goes to the clicked
  // cell.
  Click(At(5, 3), Qt::ShiftModifier);
  EXPECT_EQ(SelText(), "2-5 cols 1-3");
  EXPECT_EQ(Grid->CurPosC(), (TVtInteger2Pos{5, 3}));
  // A plain click drops the selection and moves the anchor too, so the next shift-click starts
  // here.
  Click(At(6, 2));
  EXPECT_FALSE(Grid->Sel().GetExists());
  EXPECT_EQ(Grid->CurPosC(), (TVtInteger2Pos{6, 2}));
  EXPECT_EQ(Grid->AnchorC(), (TVtInteger2Pos{6, 2}));
}

TEST_F(UiTableEditorTest, GutterSelectsRowsAndCtrlAddsOrDeselects)
{
  Click(Gutter(3));
  EXPECT_EQ(SelText(), "3-3 cols 0--1");
  // Dragging down the gutter extends by rows.
  QTest::mousePress(Body(), Qt::LeftButton, {}, Gutter(3));
  // The move only notes the point and starts the timer; the selection grows on the tick. Calling
  // the tick by hand keeps the test independent of real time.
  Grid->BodyMouseMove(TShiftState{ssLeft}, Gutter(6).x(), Gutter(6).y());
  EXPECT_TRUE(Grid->ActiveTimerRunning());
  Grid->ActiveTimerTimer(nullptr);
  EXPECT_EQ(SelText(), "3-6 cols 0--1");
  QTest::mouseRelease(Body(), Qt::LeftButton, {}, Gutter(6));
  EXPECT_FALSE(Grid->ActiveTimerRunning());
  EXPECT_EQ(Grid->ActiveMode(), E::amNone);
  // Ctrl-click adds a row; in the body too.
  Click(Gutter(9), Qt::ControlModifier);
  EXPECT_EQ(SelText(), "3-6,9-9 cols 0--1");
  Click(At(11, 2), Qt::ControlModifier);
  EXPECT_EQ(SelText(), "3-6,9-9,11-11 cols 0--1");
  // Ctrl on a selected row starts a deselecting drag.
  QTest::mousePress(Body(), Qt::LeftButton, Qt::ControlModifier, Gutter(4));
  // Whether the pressed row was selected decides the mode of the whole drag. Row 4 was, so it is
  // taken out and splits 3-6 into 3-3 and 5-6; the drag on to row 5 then removes that one as well.
  EXPECT_EQ(Grid->ActiveMode(), E::amDeselect);
  EXPECT_EQ(SelText(), "3-3,5-6,9-9,11-11 cols 0--1");
  Grid->BodyMouseMove(TShiftState{ssLeft, ssCtrl}, Gutter(5).x(), Gutter(5).y());
  Grid->ActiveTimerTimer(nullptr);
  EXPECT_EQ(SelText(), "3-3,6-6,9-9,11-11 cols 0--1");
  QTest::mouseRelease(Body(), Qt::LeftButton, Qt::ControlModifier, Gutter(5));
  // Shift-click in the body with several ranges extends them as whole rows.
  Click(At(8, 3), Qt::ShiftModifier);
  EXPECT_TRUE(Grid->Sel().GetWholeRows());
  // The anchor is row 4, where the last press was made. The extension runs from there to row 8 and
  // replaces all the earlier ranges, and the clicked column 3 plays no part.
  EXPECT_EQ(SelText(), "4-8 cols 0--1");
}

TEST_F(UiTableEditorTest, HeaderSelectsColumnsInEveryRowAndTheCornerAllCells)
{
  Click(Header(2));
  // A column selection is a block over all 120 rows with a column range of its own, not a
  // whole-row selection.
  EXPECT_EQ(SelText(), "0-119 cols 2-2");
  TVtInteger2Pos anyRow{77, 2};
  EXPECT_TRUE(Grid->Sel().FindC(anyRow, E::hpBody));
  EXPECT_TRUE(Grid->Sel().FindC(anyRow, E::hpHeader));
  QTest::mousePress(Body(), Qt::LeftButton, {}, Header(2));
  Grid->BodyMouseMove(TShiftState{ssLeft}, Header(4).x(), Header(4).y());
  Grid->ActiveTimerTimer(nullptr);
  QTest::mouseRelease(Body(), Qt::LeftButton, {}, Header(4));
  EXPECT_EQ(SelText(), "0-119 cols 2-4");
  // The corner selects all cells as a block too, with columns 0 to 11. It therefore reads
  // differently from all rows selected in the gutter, which would end in "0--1".
  Click(QPoint(2, 2));
  EXPECT_EQ(SelText(), "0-119 cols 0-11");
  EXPECT_FALSE(Grid->Sel().GetWholeRows());
}

TEST_F(UiTableEditorTest, DraggingOutsideTheBodyScrollsByDistance)
{
  const int ih = Grid->ItemHeight(), h = Grid->Body().ClientHeight(), w = Grid->Body().ClientWidth();
  QTest::mousePress(Body(), Qt::LeftButton, {}, At(2, 1));
  // Below: (distance past the body less one row) div row height per tick.
  const int y = h + 2 * ih + 1;
  Grid->BodyMouseMove(TShiftState{ssLeft}, At(2, 1).x(), y);
  ASSERT_TRUE(Grid->ActiveTimerRunning());
  Grid->ActiveTimerTimer(nullptr);
  EXPECT_EQ(Grid->CurPosC().Line, 2 + 3);
  Grid->ActiveTimerTimer(nullptr);
  EXPECT_EQ(Grid->CurPosC().Line, 2 + 6);
  EXPECT_EQ(SelText(), "2-8 cols 1-1");
  // Right: (distance past the body less 15) div 15 columns per tick.
  Grid->BodyMouseMove(TShiftState{ssLeft}, w + 44, At(4, 1).y());
  Grid->ActiveTimerTimer(nullptr);
  // (44 + 15) / 15 is 59 / 15 = 3 columns, so the cursor goes from column 1 to 4, and the grid has
  // to scroll along to keep it in view.
  EXPECT_EQ(Grid->CurPosC().Col, 1 + (44 + 15) / 15);
  EXPECT_GE(Grid->TopCol() + Grid->ColsInPage(), Grid->CurPosC().Col + 1);
  Grid->BodyMouseUp(mbLeft, {}, w + 44, At(4, 1).y());
  EXPECT_FALSE(Grid->ActiveTimerRunning());
  // A tick already queued when the button went up must not move the cursor any more.
  Grid->ActiveTimerTimer(nullptr);  // a late tick does nothing
  EXPECT_EQ(Grid->CurPosC().Col, 1 + (44 + 15) / 15);
}

TEST_F(UiTableEditorTest, DragTickOverTenThousandRowsStaysQuick)
{
  // A drag far below a 20,000-row table moves by rows each tick; it asks
  // only for the rows on the page.
  Grid->SetTable(20000, 12);
  QTest::mousePress(Body(), Qt::LeftButton, {}, At(1, 1));
  // 5000 rows below the body give 5001 rows a tick, so three ticks take the cursor from row 1 past
  // row 15,000.
  Grid->BodyMouseMove(TShiftState{ssLeft}, 60, Grid->Body().ClientHeight() + 5000 * Grid->ItemHeight());
  for (int i = 0; i < 3; ++i) {
    Grid->RowsAsked.clear();
    Grid->ActiveTimerTimer(nullptr);
    QApplication::processEvents();
    // Checked after every tick: rows passed over are never asked for, so the cost depends on the
    // page and not on the distance.
    for (const int r : Grid->RowsAsked) EXPECT_LE(r, Grid->TopItem() + Grid->ItemsInPage()) << r;
  }
  EXPECT_GE(Grid->CurPosC().Line, 10000);
  EXPECT_EQ(Grid->Sel().GetCurItemLow(), 1);
  Grid->BodyMouseUp(mbLeft, {}, 60, 0);
}

TEST_F(UiTableEditorTest, PageAndArrowKeys)
{
  Click(At(3, 2));
  const int page = Grid->ItemsInPage();
  Key(Qt::Key_PageDown);
  // Without Shift the page keys and Home scroll the view and leave the cursor where it is. With
  // Shift, Page Down moves the cursor and extends the selection from row 3.
  EXPECT_EQ(Grid->TopItem(), page);
  EXPECT_EQ(Grid->CurPosC().Line, 3);
  EXPECT_FALSE(Grid->Sel().GetExists());
  Key(Qt::Key_PageDown, Qt::ShiftModifier);
  EXPECT_EQ(Grid->CurPosC().Line, 3 + page);
  EXPECT_EQ(SelText(), "3-" + std::to_string(3 + page) + " cols 2-2");
  Key(Qt::Key_Home);
  EXPECT_EQ(Grid->TopItem(), 0);
  EXPECT_EQ(Grid->CurPosC().Line, 3 + page);
  Key(Qt::Key_Down, Qt::ControlModifier);
  // Ctrl+Down goes to the last cell of the table, so the column changes along with the row.
  EXPECT_EQ(Grid->CurPosC(), (TVtInteger2Pos{119, 11}));
  EXPECT_EQ(Grid->TopItem(), 120 - page);
  Key(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Grid->CurPosC(), (TVtInteger2Pos{119, 0}));
  EXPECT_EQ(SelText(), "119-119 cols 0-11");
  Key(Qt::Key_Up);
  EXPECT_EQ(Grid->CurPosC(), (TVtInteger2Pos{118, 0}));
  EXPECT_FALSE(Grid->Sel().GetExists());
  Key(Qt::Key_Return);
  // In this fixture Return has the effect of a double click on the cursor cell.
  EXPECT_EQ(Grid->DblClicks, 1);
  EXPECT_GE(Grid->VScrollUpdates, 2);
}

// Cell {60, 11} is out of view both ways, so one move changes the cursor, both scroll positions
// and the selection. Inside the bracket nothing is sent. EndUpdate then sends each kind once, in
// an order that receivers may rely on.
TEST_F(UiTableEditorTest, NotificationsComeInOrderAndWaitForTheBracket)
{
  Grid->Notes.clear();
  Grid->BeginUpdate();
  Grid->CmdMoveTo(TVtInteger2Pos{60, 11}, {}, ssBoth);
  EXPECT_TRUE(Grid->Notes.empty());
  Grid->EndUpdate();
  EXPECT_EQ(Grid->Notes, (std::vector<std::string>{"Cur", "TopItem", "TopCol", "Page", "Sel"}));
}

TEST_F(UiTableEditorTest, KeyboardMenuOpensAtTheCursorCellBelowItsRow)
{
  Grid->CmdHScrollTo(3, false);
  ASSERT_EQ(Grid->TopCol(), 3);
  Grid->Widths[3] = 50;
  Grid->Widths[4] = 70;
  Grid->CmdMoveTo(TVtInteger2Pos{4, 5}, {}, ssNone);
  const TPoint p = Grid->PopupPoint();
  // Column 5 starts after columns 3 and 4, the first ones shown, so their widths 50 + 70 are added
  // to the gutter.
  EXPECT_EQ(p.X, Grid->GutterWidth() + 50 + 70);
  // Row 4 is the fifth row shown; five row heights below the header is its bottom edge.
  EXPECT_EQ(p.Y, Grid->HeaderHeight() + 5 * Grid->ItemHeight());
  Grid->CmdMoveTo(TVtInteger2Pos{4, 1}, {}, ssNone);  // left of the first column shown
  // The move leaves the scroll position alone, so column 1 is out of view and the menu is held at
  // the first column instead of lying over the gutter or outside.
  EXPECT_EQ(Grid->PopupPoint().X, Grid->GutterWidth());
}

// ---------------------------------------------------------------------------
// Rows and columns inserted and deleted

TEST_F(UiTableEditorTest, RowAndColumnChangesKeepCursorAndSelection)
{
  // Deleting the rows holding the cursor: the row now at the point, or the last.
  Grid->SetCurPosC(TVtInteger2Pos{10, 2});
  // Rows 8 to 12 go, the cursor's row 10 among them, and the cursor takes row 8. Of the 115 rows
  // left, the next deletion removes the last five, 110 to 114, so the cursor falls back to row
  // 109.
  Grid->SetRows(8, -5);
  EXPECT_EQ(Grid->CurPosC().Line, 8);
  Grid->SetCurPosC(TVtInteger2Pos{112, 2});
  Grid->SetRows(110, -5);
  EXPECT_EQ(Grid->CurPosC().Line, 109);
  // Inserting rows inside a selected block: whole rows, first to last.
  Click(At(3, 1));
  Click(At(6, 4), Qt::ShiftModifier);
  // Two rows inserted at 5 split the block 3-6 into 3-4 and 7-8. The new rows are not selected,
  // and the column range is given up for whole rows.
  Grid->SetRows(5, 2);
  EXPECT_EQ(SelText(), "3-4,7-8 cols 0--1");
  // Deleting the first column of a column block clears it; later ones shorten it.
  Click(At(3, 2));
  Click(At(6, 5), Qt::ShiftModifier);
  // Columns 3 and 4 of the block 2-5 go. What stays selected is the part before the deletion,
  // column 2; deleting that one too clears the selection.
  Grid->SetCols(3, -2);
  EXPECT_EQ(SelText(), "3-6 cols 2-2");
  Grid->SetCols(2, -1);
  EXPECT_FALSE(Grid->Sel().GetExists());
  // A deletion from inside the frozen rows resets them; the top stays valid.
  Grid->SetFrozenItemCount(3);
  Grid->CmdVScrollTo(100, false);
  // The deletion starts at row 1, inside the three frozen rows, and takes the rows around the top
  // row with it. 22 rows remain.
  Grid->SetRows(1, -90);
  EXPECT_EQ(Grid->FrozenItemCount(), 0);
  // The max covers a page that holds more rows than the table has left.
  EXPECT_LE(Grid->TopItem(), std::max(0, Grid->ItemCount() - Grid->ItemsInPage()));
  Grid->SetRows(0, -Grid->ItemCount());
  EXPECT_EQ(Grid->TopItem(), 0);
  EXPECT_EQ(Grid->CurPosC().Line, 0);
}

// The height follows from showing one row: the first pane adds its header, the second is the row
// alone. Moving the cursor changes the row shown, and Page Down or extending downwards leaves it.
TEST_F(UiTableEditorTest, DetailsPanesShowOneRowAndTheSecondHasNoHeader)
{
  for (const int side : {0, 1}) {
    auto* pane = new TTestTableEditor(Window.get(), side, true);
    pane->DetailsPane = true;
    pane->SetParent(Window.get());
    pane->SetTable(30, 5);
    QApplication::processEvents();
    EXPECT_EQ(pane->HeaderVisible(), side == 0);
    EXPECT_NE(pane->Align(), alClient);
    EXPECT_FALSE(pane->StatusVisible());
    EXPECT_EQ(pane->GutterWidth(), 0);
    EXPECT_EQ(pane->Height(), pane->ItemHeight() + pane->HeaderHeight());
    // The cursor's row is the one row shown; pages and extending rows do nothing.
    pane->CmdMoveToItem(7);
    EXPECT_EQ(pane->TopItem(), 7);
    pane->CmdMove(E::mkPageDown, false);
    pane->CmdMove(E::mkDown, true);
    EXPECT_EQ(pane->CurPosC().Line, 7);
    // TearDown looks only at Grid, so each pane has its own check before it is deleted.
    EXPECT_TRUE(pane->Faults.empty()) << pane->Faults.front();
    delete pane;
  }
}

// ---------------------------------------------------------------------------
// Faults and safety

TEST_F(UiTableEditorTest, CountsNotToldAreNeverRead)
{
  // The descendant has more rows and columns than it told.
  Grid->SetTable(10, 4);
  // SetTable changes the counts and tells the grid; setting the members changes the descendant
  // alone. From here on each step takes another path that could read past row 9 or column 3, and
  // such a read would end up in Faults.
  Grid->Rows = 500;
  Grid->Cols = 40;
  Grid->CmdVScrollTo(400, false);
  Grid->CmdHScrollTo(30, false);
  Shot();
  TUiTableHitData hit;
  Grid->HitTest(580, 290, hit);
  Grid->BodyMouseMove({}, 580, 290);
  QTest::mousePress(Body(), Qt::LeftButton, {}, QPoint(580, 290));
  Grid->BodyMouseMove(TShiftState{ssLeft}, 900, 900);
  Grid->ActiveTimerTimer(nullptr);
  QTest::mouseRelease(Body(), Qt::LeftButton, {}, QPoint(580, 290));
  Grid->CmdSelectItems(TVtIntegerRange{0, 400}, false);
  // The range 0 to 400 is cut to the 10 rows the grid knows.
  EXPECT_EQ(SelText(), "0-9 cols 0--1");
  EXPECT_LE(Grid->CurPosC().Line, 9);
  EXPECT_LE(Grid->CurPosC().Col, 3);
}

TEST_F(UiTableEditorTest, TwentyThousandWideColumnsDoNotWrap)
{
  // 20,000 columns of 200 are 4,000,000 pixels, more than a position has to stay exact for on an
  // ordinary screen. The sums are compared in 64 bits, on both sides of the gutter.
  Grid->DefaultWidth = 200;
  Grid->SetTable(5, 20000);
  Grid->CmdHScrollTo(1000000, false);
  const int top = Grid->TopCol();
  EXPECT_EQ(top, 20000 - Grid->ColsInPagePrev(20000, -1));
  EXPECT_EQ(Grid->ColLeft(0), Grid->GutterWidth() - std::int64_t{200} * top);
  Grid->CmdHScrollTo(0, false);
  EXPECT_EQ(Grid->ColLeft(19999), Grid->GutterWidth() + std::int64_t{200} * 19999);
  EXPECT_GT(Grid->ColLeft(19999), std::int64_t{1} << 21);
  Grid->CmdMoveTo(TVtInteger2Pos{2, 19999}, {}, ssBoth);
  // Bringing the last column into view stops at the same first column as scrolling to the end
  // does.
  EXPECT_EQ(Grid->TopCol(), top);
  TUiTableHitData hit;
  Grid->HitTest(Grid->Body().ClientWidth() - 5, At(2, 19999).y(), hit);
  EXPECT_EQ(hit.PosC.Col, 19999);
  Shot();
}

TEST_F(UiTableEditorTest, NothingOfTheDescendantOnceDestructionBegan)
{
  // A drag with its timer running is the state with the most that could still call back later.
  QTest::mousePress(Body(), Qt::LeftButton, {}, At(2, 1));
  Grid->BodyMouseMove(TShiftState{ssLeft}, 60, 2000);
  ASSERT_TRUE(Grid->ActiveTimerRunning());
  const int locks = Grid->Locks;
  // From here the descendant's part counts as gone, though the object is still there. Paint, tick,
  // hit test and hint must all return without a data call, which the unchanged number of locks
  // shows.
  Grid->BeginDestroy();
  Grid->Body().Repaint();
  Grid->ActiveTimerTimer(nullptr);
  TUiTableHitData hit;
  Grid->HitTest(100, 100, hit);
  THintInfo info;
  info.CursorPos = TPoint{100, 100};
  Grid->BodyHintShow(info);
  EXPECT_FALSE(Grid->ActiveTimerRunning());
  EXPECT_EQ(Grid->Locks, locks);
  delete Grid;
  // The window would free the grid in TearDown, where Grid is also read. Null makes TearDown skip
  // its checks, and the deletion has already taken the grid from its owner.
  Grid = nullptr;
  // Events still queued for the deleted grid or its body would be delivered now.
  QApplication::processEvents();
}

// ---------------------------------------------------------------------------
// Screenshots

TEST(UiTableEditorShot, FrozenGapsSelectionOverflowAndHeaderImages)
{
  LclInstallInput();
  TCustomControl window(nullptr);
  window.SetBounds(40, 40, 720, 330);
  LclTestShowActive(window);
  auto* images = new TCustomImageList(&window);
  images->SetWidth(16);
  images->SetHeight(16);
  TBitmap bitmap;
  for (const TColor c : {TColor(0x3CB4E6), TColor(0x30A030)}) {
    LclTestFillBitmap(bitmap, 16, 16, c);
    images->Add(&bitmap, nullptr);
  }
  auto* grid = new TTestTableEditor(&window);
  grid->SetParent(&window);
  grid->SetBounds(10, 10, 700, 310);
  grid->SetShowItemNum(true);
  grid->SetHeaderImages(images);
  grid->HeaderImageIndexes = {{1, 0}, {4, 1}};
  grid->GapRows = {6};
  grid->GapCols = {3};
  grid->Markers = {{5, TColor(0x4040E0)}, {7, TColor(0x40A040)}, {8, TColor(0x40A040)}};
  grid->Widths = {{1, 50}, {3, 60}};
  grid->Texts[{4, 1}] = "123456789";
  grid->Segs[{2, 0}] = {TUiDrawSeg{clNone, clBlack, {}, "r2 "}, TUiDrawSeg{TColor(0xC0FFFF), clRed, {}, "coloured"}};
  grid->SetTable(60, 9);
  grid->SetFrozenItemCount(1);
  grid->CmdVScrollTo(4, false);
  grid->CmdMoveTo(TVtInteger2Pos{7, 2}, {}, ssNone);
  grid->CmdMoveTo(TVtInteger2Pos{9, 4}, TUiTableMoveFlags{E::mfSelect}, ssNone);
  // Adds row 12 to the block made by the two moves above. Neither the moves nor this step may
  // scroll, or the frozen row, the gaps and the marked rows would not stand where the pictures
  // expect them.
  grid->CmdSelectAdd(12);
  EXPECT_EQ(grid->TopItem(), 4);
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    UiDarkViews = dark;
    // The switches alone repaint nothing. Both the grid and its body are told, since each has
    // colours of its own to take up.
    grid->Perform(CM_STYLECHANGED);
    grid->Body().Perform(CM_STYLECHANGED);
    for (const bool focused : {true, false}) {
      if (focused)
        grid->Body().SetFocus();
      else
        window.SetFocus();
      // The focus change has to be handled before the picture, because it decides how the cursor
      // frame is drawn.
      QApplication::processEvents();
      EXPECT_EQ(grid->Body().Focused(), focused);
      grid->Body().Repaint();
      const QImage shot = window.Handle()->grab().toImage();
      const QString name =
          QStringLiteral("/table-editor-%1-%2.png").arg(dark ? "dark" : "light").arg(focused ? "focused" : "unfocused");
      EXPECT_TRUE(shot.save(folder + name));
      EXPECT_EQ(grid->Color(), ColorToRGB(clWindow)) << dark;
      EXPECT_EQ(grid->GutterBGColor(), ColorToRGB(clBtnFace)) << dark;
    }
  }
  EXPECT_TRUE(grid->Faults.empty()) << grid->Faults.front();
  // Both dark switches are global to the test program and would otherwise reach the tests that run
  // after this one.
  UiDarkViews = false;
  LclTestSetDark(false);
}

}  // namespace
