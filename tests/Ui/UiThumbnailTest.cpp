// The overview strip: compression of many items into the pixel rows and the
// items each row covers, the item under a click, the wheel passed on to its
// target (and forgotten with it), colour queries held back until the rows
// are needed, scrolling requests with AllowScroll, and the painted columns,
// viewport frame and priority merge at the frame's lines.
#include "UiThumbnail.h"

#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiPanels.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <vector>

namespace {

TColor PixelAt(const QImage& Image, int X, int Y)
{
  const QRgb rgb = Image.pixel(X, Y);
  return RGBToColor(static_cast<std::uint8_t>(qRed(rgb)), static_cast<std::uint8_t>(qGreen(rgb)),
                    static_cast<std::uint8_t>(qBlue(rgb)));
}

// Answers the strip's questions from a list of per-item colours and counts
// what it is asked.
struct TStripOwner {
  std::vector<TUiThumbnailColors> Items;
  std::vector<std::pair<std::int64_t, std::int64_t>> Asked;
  std::vector<std::int64_t> MovedTo;
  std::vector<std::int64_t> MovedBy;
  int Locks = 0;
  int Unlocks = 0;
  bool LockedDuringMove = false;

  void GetColors(void*, std::int64_t First, std::int64_t Last, TUiThumbnailColors& Colors)
  {
    Asked.emplace_back(First, Last);
    for (std::int64_t i = First; i <= Last && i < static_cast<std::int64_t>(Items.size()); ++i)
      for (int c = 0; c < 3; ++c)
        if (Items[static_cast<std::size_t>(i)][c] == clRed || Colors[c] == clNone)
          Colors[c] = Items[static_cast<std::size_t>(i)][c];
  }
  void GetPriority(void*, int, TColor Color, int& Priority) { Priority = Color == clRed ? 5 : 1; }
  void Lock(void*) { ++Locks; }
  void Unlock(void*) { ++Unlocks; }
  void MoveTo(void*, std::int64_t Item)
  {
    LockedDuringMove = Locks > Unlocks;
    MovedTo.push_back(Item);
  }
  void MoveBy(void*, std::int64_t Amount) { MovedBy.push_back(Amount); }
};

class UiThumbnailTest : public TLclWindowTest {
protected:
  UiThumbnailTest() : TLclWindowTest(200, 240) {}
  TUiThumbnail* MakeStrip(int Height, std::int64_t Count, TColor Left = clBlue)
  {
    auto* strip = new TUiThumbnail(Window.get());
    strip->SetParent(Window.get());
    strip->SetBounds(10, 10, 39, Height);
    Owner.Items.assign(static_cast<std::size_t>(Count), TUiThumbnailColors{clGray, Left, clGreen});
    strip->OnGetColors = VtMethod<&TStripOwner::GetColors>(&Owner);
    strip->OnGetPriority = VtMethod<&TStripOwner::GetPriority>(&Owner);
    strip->OnLock = VtMethod<&TStripOwner::Lock>(&Owner);
    strip->OnUnlock = VtMethod<&TStripOwner::Unlock>(&Owner);
    strip->OnRequestMoveTo = VtMethod<&TStripOwner::MoveTo>(&Owner);
    strip->OnRequestMoveBy = VtMethod<&TStripOwner::MoveBy>(&Owner);
    strip->SetItemCount(Count);
    return strip;
  }
  QImage Grab(TUiThumbnail& Strip)
  {
    QApplication::processEvents();
    return Strip.Handle()->grab().toImage();
  }
  TStripOwner Owner;
};

TEST_F(UiThumbnailTest, WidthFollowsTheCentreColumn)
{
  TUiThumbnail* strip = MakeStrip(100, 10);
  // m, centre 3, left 7, right 7, m.
  EXPECT_EQ(strip->Width(), 7 + 3 + 7 + 7 + 7);
  strip->SetShowCenter(true);
  EXPECT_EQ(strip->Width(), 7 + 7 + 5 + 7 + 7);
}

TEST_F(UiThumbnailTest, ManyItemsAreCompressedIntoPixelRows)
{
  // 100 pixels less two margins of 7: 86 rows for 430 items; row i ends at
  // the truncated (i + 1) * 5, so the first row holds one item more.
  TUiThumbnail* strip = MakeStrip(100, 430);
  const std::vector<std::int64_t> starts = strip->RowStarts();
  ASSERT_EQ(starts.size(), 86u);
  EXPECT_EQ(starts[0], 0);
  EXPECT_EQ(starts[1], 6);
  EXPECT_EQ(starts[85], 426);
  // Every row's colours were asked for its whole range, under the lock.
  EXPECT_FALSE(Owner.Asked.empty());
  EXPECT_EQ(Owner.Locks, Owner.Unlocks);
  bool sawLastRange = false;
  for (const auto& [first, last] : Owner.Asked) sawLastRange |= first == 426 && last == 429;
  EXPECT_TRUE(sawLastRange);
  // Items map to their rows and back.
  const struct {
    std::int64_t Item;
    int Y;
  } cases[] = {{0, 7}, {5, 7}, {6, 8}, {429, 7 + 85}};
  for (const auto& c : cases) EXPECT_EQ(strip->ItemToY(c.Item), c.Y) << c.Item;
  EXPECT_EQ(strip->YToItem(0), 0);
  EXPECT_EQ(strip->YToItem(8), 6);
  EXPECT_EQ(strip->YToItem(99), 429);
}

TEST_F(UiThumbnailTest, FewItemsGetOneRowEach)
{
  TUiThumbnail* strip = MakeStrip(100, 20);
  EXPECT_TRUE(strip->RowStarts().empty());
  EXPECT_EQ(strip->ItemToY(3), 10);
  EXPECT_EQ(strip->YToItem(10), 3);
  // Below the last item the click goes to the last one.
  EXPECT_EQ(strip->YToItem(90), 19);
}

TEST_F(UiThumbnailTest, AClickAsksToMoveToTheItemUnderIt)
{
  TUiThumbnail* strip = MakeStrip(100, 20);
  QWidget* w = strip->Handle();
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(15, 12));
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(15, 12));
  ASSERT_FALSE(Owner.MovedTo.empty());
  EXPECT_EQ(Owner.MovedTo.front(), 5);
  EXPECT_TRUE(Owner.LockedDuringMove);
  EXPECT_EQ(Owner.Locks, Owner.Unlocks);
  // A right click asks nothing.
  Owner.MovedTo.clear();
  QTest::mouseClick(w, Qt::RightButton, Qt::NoModifier, QPoint(15, 12));
  EXPECT_TRUE(Owner.MovedTo.empty());
}

TEST_F(UiThumbnailTest, ScrollingStripAsksToMoveByBeyondItsEdges)
{
  TUiThumbnail* strip = MakeStrip(100, 1000);
  strip->SetAllowScroll(true);
  ASSERT_NE(strip->VScrollBar(), nullptr);
  EXPECT_TRUE(strip->RowStarts().empty());
  const struct {
    int Y;
    std::int64_t By;
  } cases[] = {{-5, -6}, {110, 110 - 99}};
  for (const auto& c : cases) {
    Owner.MovedBy.clear();
    strip->MouseMoveEx(10, c.Y);
    ASSERT_EQ(Owner.MovedBy.size(), 1u) << c.Y;
    EXPECT_EQ(Owner.MovedBy[0], c.By) << c.Y;
  }
  // The wheel scrolls the strip itself.
  strip->DoMouseWheel({}, -30, Point(5, 5));
  EXPECT_EQ(strip->TopRow(), 30);
}

TEST_F(UiThumbnailTest, WheelGoesToItsTargetUntilTheTargetIsFreed)
{
  TUiThumbnail* strip = MakeStrip(100, 20);
  struct TWheelCatcher : TUiPanel {
    using TUiPanel::TUiPanel;
    int Wheels = 0;
    bool DoMouseWheel(TShiftState, int, TPoint) override
    {
      ++Wheels;
      return true;
    }
  };
  auto* target = new TWheelCatcher(Window.get());
  target->SetParent(Window.get());
  strip->SetWheelTarget(target);
  EXPECT_TRUE(strip->DoMouseWheel({}, 120, Point(5, 5)));
  EXPECT_EQ(target->Wheels, 1);
  delete target;
  EXPECT_EQ(strip->WheelTarget(), nullptr);
  EXPECT_FALSE(strip->DoMouseWheel({}, 120, Point(5, 5)));
}

TEST_F(UiThumbnailTest, ColoursAreAskedOnceWhenTheRowsAreNeeded)
{
  TUiThumbnail* strip = MakeStrip(100, 430);
  // Changes in and out of an update bracket ask nothing yet.
  Owner.Asked.clear();
  strip->BeginUpdate();
  strip->InvalidateItems(10, 12);
  strip->InvalidateAll();
  strip->EndUpdate();
  strip->SetItemCount(431);
  strip->InvalidateAll();
  strip->BeginUpdate();
  strip->SetViewport({100, 120});
  strip->SetCurItemIndex(110);
  strip->EndUpdate();
  EXPECT_TRUE(Owner.Asked.empty());
  // The paint builds the rows once, one question per row.
  strip->Repaint();
  QApplication::processEvents();
  EXPECT_EQ(Owner.Asked.size(), 86u);
  EXPECT_EQ(strip->RowStarts().size(), 86u);
  EXPECT_EQ(Owner.Asked.size(), 86u);
  // A hidden strip asks nothing.
  strip->SetVisible(false);
  Owner.Asked.clear();
  strip->InvalidateAll();
  QApplication::processEvents();
  EXPECT_TRUE(Owner.Asked.empty());
}

TEST_F(UiThumbnailTest, PaintsColumnsFrameAndMergesAtTheFrameLines)
{
  TUiThumbnail* strip = MakeStrip(100, 40, clBlue);
  // Item 9 lies under the frame's top line (viewport 10..20): its red left
  // colour weighs more and moves onto item 10.
  Owner.Items[9][1] = clRed;
  strip->SetViewport({10, 20});
  strip->Repaint();
  const QImage shot = Grab(*strip);
  const int centreX = 7 + 1;
  const int leftX = 7 + 3 + 3;
  const int rightX = 7 + 3 + 7 + 3;
  const int y10 = strip->ItemToY(10);
  EXPECT_EQ(PixelAt(shot, leftX, y10), clRed);
  EXPECT_EQ(PixelAt(shot, rightX, y10), clGreen);
  EXPECT_EQ(PixelAt(shot, centreX, strip->ItemToY(15)), clGray);
  // Outside the frame the colours are dimmed toward the background.
  EXPECT_NE(PixelAt(shot, rightX, strip->ItemToY(30)), clGreen);
  // The frame's line on the row of item 9, in grey.
  EXPECT_EQ(PixelAt(shot, leftX, y10 - 1), TColor(0x808080));
  // No items: the edge only.
  strip->SetItemCount(0);
  strip->Repaint();
  const QImage empty = Grab(*strip);
  EXPECT_NE(PixelAt(empty, leftX, 20), clBlue);
  EXPECT_NE(PixelAt(empty, leftX, 20), clRed);
}

}  // namespace
