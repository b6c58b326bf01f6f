// The column header fits its columns to its width (fixed ones at their
// widths, variable ones sharing the rest, nothing under 15), finds grips,
// resizes by dragging within the neighbours' spare width, re-bases the
// preferred widths after a drag, sorts by clicks, tells its parent of layout
// changes (once per bracket, not for captions alone) and hints captions that
// do not fit.
#include "UiSpeedHeader.h"

#include "LclGraphics.h"
#include "LclMessages.h"
#include "LclWindowTest.h"
#include "UiControls.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <vector>

namespace {

// Counts the header's callbacks so that tests can compare totals before and after an action.
// ParentInvalidate and TrackBegin only count and don't call the inherited methods.
class TTestHeader : public TUiSpeedHeader {
public:
  // With no alignment the header keeps the bounds and widths a test gives it instead of following
  // its parent's size.
  explicit TTestHeader(TComponent* AOwner) : TUiSpeedHeader(AOwner) { SetAlign(alNone); }
  void ParentInvalidate() override { ++ParentInvalidates; }
  void TrackBegin() override { ++TrackBegins; }
  // Unlike the other overrides this one passes the call on, because the end of a drag still needs
  // the inherited work.
  void TrackEnd() override
  {
    ++TrackEnds;
    TUiSpeedHeader::TrackEnd();
  }
  // Column and direction are read at the moment of the call, so the header must have updated both
  // before it calls CmdSort.
  void CmdSort() override { Sorts.push_back({SortCol(), SortDesc()}); }

  int ParentInvalidates = 0;
  int TrackBegins = 0;
  int TrackEnds = 0;
  std::vector<std::pair<int, bool>> Sorts;
};

struct TCol {
  int Width;
  bool Variable;
};

class UiSpeedHeaderTableTest : public TLclWindowTest {
protected:
  UiSpeedHeaderTableTest() : TLclWindowTest(500, 100) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    Header = Make<TTestHeader>(0, 0, 300, 25);
  }
  // Replaces all columns, so that one header can serve a whole case table. The index is taken
  // before ColInsert because the new column gets the old count as its index. The closing
  // ColAutoSize fits the columns even where AWidth equals the current width.
  void SetCols(const std::vector<TCol>& ACols, int AWidth)
  {
    Header->BeginUpdate();
    Header->ColClear();
    for (const TCol& c : ACols) {
      const int i = Header->ColCount();
      Header->ColInsert(i);
      Header->SetColWidth(i, c.Width);
      Header->SetColIsVariable(i, c.Variable);
    }
    Header->EndUpdate();
    Header->SetWidth(AWidth);
    Header->ColAutoSize();
  }
  // The widths as fitted to the header, with 0 for a hidden column. Preferred() gives the stored
  // widths, which the fitting leaves alone.
  std::vector<int> Visible() const
  {
    std::vector<int> widths;
    for (int i = 0; i < Header->ColCount(); ++i) widths.push_back(Header->GetColVisibleWidth(i));
    return widths;
  }
  std::vector<int> Preferred() const
  {
    std::vector<int> widths;
    for (int i = 0; i < Header->ColCount(); ++i) widths.push_back(Header->GetColWidth(i));
    return widths;
  }

  TTestHeader* Header = nullptr;
};

TEST_F(UiSpeedHeaderTableTest, FontChangeMakesIt25High)
{
  EXPECT_EQ(Header->Height(), 25);
  // Moving the height away from 25 first matters: otherwise the last check would pass even if the
  // font change did nothing.
  Header->SetHeight(40);
  Header->Font().SetHeight(-15);
  EXPECT_EQ(Header->Height(), 25);
}

TEST_F(UiSpeedHeaderTableTest, AutoSizesFixedAndVariableColumns)
{
  struct TCase {
    const char* Name;
    std::vector<TCol> Cols;
    int Width;
    std::vector<int> Expected;
  };
  // Variable columns share what the fixed ones leave, in proportion to their preferred widths, and
  // the last one takes the remainder. At 201 the rest is 101, so each share is 50.5, which rounds
  // to the even 50 and leaves 51; at 203 it is 51.5, giving 52 and 51. With 50 left for 10 and
  // 1000, the first share is under 1, is raised to 15, and the last gets 35. When the fixed ones
  // don't fit in 100, the variable one gets 15 and they split 85 as 42 and 43.
  const TCase cases[] = {
      {"variable share the rest", {{100, false}, {50, true}, {150, true}}, 300, {100, 50, 150}},
      {"a half goes down to even", {{100, false}, {50, true}, {50, true}}, 201, {100, 50, 51}},
      {"a half goes up to even", {{100, false}, {50, true}, {50, true}}, 203, {100, 52, 51}},
      {"a small share is raised to 15", {{250, false}, {10, true}, {1000, true}}, 300, {250, 15, 35}},
      {"fixed ones do not fit", {{100, false}, {100, false}, {50, true}}, 100, {42, 43, 15}},
      {"at most 15 a column", {{100, false}, {100, true}, {100, false}}, 45, {15, 15, 15}},
      {"no variable column", {{60, false}, {70, false}}, 300, {60, 70}},
  };
  for (const TCase& c : cases) {
    SetCols(c.Cols, c.Width);
    EXPECT_EQ(Visible(), c.Expected) << c.Name;
  }
}

TEST_F(UiSpeedHeaderTableTest, AHiddenColumnKeepsItsWidth)
{
  SetCols({{80, false}, {60, false}, {50, true}}, 300);
  Header->CmdColShow(1, false);
  // The variable column takes up the hidden one's 60 pixels: 300 - 80 = 220, and 160 again once it
  // is shown.
  EXPECT_EQ(Visible(), (std::vector<int>{80, 0, 220}));
  EXPECT_EQ(Header->GetColWidth(1), 60);
  // The flag gives the direction: true searches forward from the index, false backward. Both calls
  // must step over hidden column 1.
  EXPECT_EQ(Header->ColNextVisible(true, 0), 2);
  EXPECT_EQ(Header->ColNextVisible(false, 2), 0);
  Header->CmdColShow(1, true);
  EXPECT_EQ(Visible(), (std::vector<int>{80, 60, 160}));
}

TEST_F(UiSpeedHeaderTableTest, FindsColumnsAndGrips)
{
  Header->AllowColResize = true;
  SetCols({{100, false}, {100, false}, {100, false}}, 300);
  const int g = ScaleValue(Header, 4);
  struct TCase {
    int X;
    bool Found;
    int Col;
    bool Grip;
  };
  // A grip reaches less than g pixels to either side of an edge and belongs to the column on its
  // left, so with g = 4 the positions 97 to 103 are column 0's grip, while 96 and 104 are plain
  // caption. The last column's right edge has no grip, hence the plain hit at 297.
  const TCase cases[] = {{50, true, 0, false},        {100 - g, true, 0, false}, {100 - g + 1, true, 0, true},
                         {100 + g - 1, true, 0, true}, {100 + g, true, 1, false}, {297, true, 2, false},
                         {300 + 1, false, -1, false}};
  for (const TCase& c : cases) {
    // Start values that no case expects together show that ColFind sets both results even when it
    // finds nothing.
    int col = -2;
    bool grip = true;
    EXPECT_EQ(Header->ColFind(c.X, col, grip), c.Found) << c.X;
    EXPECT_EQ(col, c.Col) << c.X;
    EXPECT_EQ(grip, c.Grip) << c.X;
  }
  Header->AllowColResize = false;
  int col = -1;
  bool grip = true;
  // With resizing off, the same edge is an ordinary position, and 100 is already the first pixel
  // of column 1.
  EXPECT_TRUE(Header->ColFind(100, col, grip));
  EXPECT_EQ(col, 1);
  EXPECT_FALSE(grip);
}

TEST_F(UiSpeedHeaderTableTest, DragsWithinLimitsAndRebasesWidths)
{
  Header->AllowColResize = true;
  struct TCase {
    const char* Name;
    int ToX;
    std::vector<int> Expected;
  };
  // Column 0 starts at 0 and is grabbed exactly at its edge, so the target X is also the width
  // asked for. The next column pays first: 130 takes 30 from it. Only when it is down to 15 does
  // the one after give way, so the widest possible is 300 - 15 - 15 = 270.
  const TCase cases[] = {{"to the left stops at 15", -100, {15, 185, 100}},
                         {"to the right stops when the rest is at 15", 500, {270, 15, 15}},
                         {"a little wider", 130, {130, 70, 100}}};
  for (const TCase& c : cases) {
    SetCols({{100, false}, {100, false}, {100, false}}, 300);
    const int begins = Header->TrackBegins, ends = Header->TrackEnds;
    Header->MouseDown(mbLeft, {}, 100, 5);
    EXPECT_EQ(Header->TrackState(), tsResizes) << c.Name;
    EXPECT_EQ(Header->TrackBegins, begins + 1) << c.Name;
    // The halfway move checks that widths follow the latest position instead of adding up from
    // move to move.
    Header->MouseMove({}, (100 + c.ToX) / 2, 5);
    Header->MouseMove({}, c.ToX, 5);
    EXPECT_EQ(Visible(), c.Expected) << c.Name;
    // During the drag only the visible widths change; the preferred ones take over the result at
    // the release.
    EXPECT_EQ(Preferred(), (std::vector<int>{100, 100, 100})) << c.Name;
    Header->MouseUp(mbLeft, {}, c.ToX, 5);
    EXPECT_EQ(Header->TrackEnds, ends + 1) << c.Name;
    EXPECT_EQ(Preferred(), c.Expected) << c.Name;
    EXPECT_TRUE(Header->Sorts.empty());
  }
}

TEST_F(UiSpeedHeaderTableTest, ClicksSort)
{
  Header->AllowSort = true;
  SetCols({{100, false}, {100, false}, {100, false}}, 300);
  const auto click = [this](int XDown, int XUp) {
    Header->MouseDown(mbLeft, {}, XDown, 5);
    EXPECT_EQ(Header->TrackState(), tsPressed);
    Header->MouseUp(mbLeft, {}, XUp, 5);
  };
  click(50, 50);
  click(50, 250);  // released outside the caption: still sorts by it
  click(50, 50);
  click(150, 150);
  // The first click on a column sorts ascending and each further one flips the direction. Going to
  // column 1 starts ascending again.
  const std::vector<std::pair<int, bool>> expected{{0, false}, {0, true}, {0, false}, {1, false}};
  EXPECT_EQ(Header->Sorts, expected);
  // Cancel mode ends a press like a release.
  Header->MouseDown(mbLeft, {}, 150, 5);
  TCMCancelMode message;
  Header->CMCancelMode(message);
  EXPECT_FALSE(Header->GetTracking());
  EXPECT_EQ(Header->Sorts.back(), (std::pair<int, bool>{1, true}));
}

TEST_F(UiSpeedHeaderTableTest, TellsTheParentOfLayoutChangesOnly)
{
  SetCols({{100, false}, {100, true}}, 300);
  auto* other = Make<TTestHeader>(0, 30, 300, 25);
  // Both headers now have equal columns, so the caption set next is their only difference.
  other->ColAssign(*Header);
  other->SetColText(0, "Name");
  // Taken after the setup, whose own layout changes must not count.
  const int before = Header->ParentInvalidates;
  Header->ColAssign(*other);  // captions only
  EXPECT_EQ(Header->GetColText(0), "Name");
  EXPECT_EQ(Header->ParentInvalidates, before);
  other->CmdColResize(0, 120);
  Header->ColAssign(*other);
  EXPECT_EQ(Header->GetColVisibleWidth(0), 120);
  EXPECT_EQ(Header->ParentInvalidates, before + 1);
  Header->ColAssign(*other);  // equal: nothing
  EXPECT_EQ(Header->ParentInvalidates, before + 1);

  // Three changes in one bracket give a single call, made when the bracket closes. Column 1 ends
  // up hidden, so the layout really differs from before.
  Header->BeginUpdate();
  Header->CmdColShow(0, false);
  Header->CmdColShow(0, true);
  Header->CmdColShow(1, false);
  Header->EndUpdate();
  EXPECT_EQ(Header->ParentInvalidates, before + 2);
  Header->EndUpdate();  // none open: nothing
  EXPECT_EQ(Header->ParentInvalidates, before + 2);
}

TEST_F(UiSpeedHeaderTableTest, HintsOnlyCaptionsThatDoNotFit)
{
  Header->AllowColResize = true;
  SetCols({{60, false}, {100, false}, {100, false}}, 300);
  Header->SetColText(0, "A caption far too long for its column");
  Header->SetColText(1, "Size");
  const int g = ScaleValue(Header, 4);
  struct TCase {
    int X;
    std::string Hint;
  };
  // The second position lies in column 0's grip, where no hint is given although that caption is
  // cut. "Size" fits its 100 pixels, and the third column has no caption set.
  const TCase cases[] = {
      {20, "A caption far too long for its column"}, {60 - g + 1, ""}, {120, ""}, {280, ""}};
  for (const TCase& c : cases) {
    THintInfo info;
    // The preset text shows that the header clears the hint where none applies, rather than
    // leaving it as it was.
    info.HintStr = "stale";
    info.CursorPos = Point(c.X, 5);
    TCMHintShow message;
    message.HintInfo = &info;
    Header->CMHintShow(message);
    EXPECT_EQ(info.HintStr, c.Hint) << c.X;
  }
}

TEST_F(UiSpeedHeaderTableTest, PaintsWithoutVisibleColumns)
{
  SetCols({{100, false}}, 300);
  Header->CmdColShow(0, false);
  Header->ColAutoSize();  // nothing visible: nothing to do
  int col = 0;
  bool grip = true;
  // Position 10 is within the header's width, but no visible column covers it.
  EXPECT_FALSE(Header->ColFind(10, col, grip));
  Header->Repaint();
  const QImage shot = Header->Handle()->grab().toImage();
  EXPECT_EQ(shot.width(), 300);
}

}  // namespace
