// The body view: which regions a paint event asks for after scrolls, updates,
// resizes and hides, the pixels on screen after pixels were moved, the
// transparent view, and a failing paint. The screen pixels are the window's
// as the platform shows them (offscreen: its backing store), not a fresh
// rendering. The cases run on the offscreen platform and once under Xvfb.
#include "UnixControls.h"

#include "UiControls.h"

#include "LclApplication.h"
#include "LclGraphics.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "VtException.h"
#include "VtScopeGuard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QTest>

#include <string>
#include <vector>

namespace {

constexpr int RowH = 10;

TColor RowColor(int Row)
{
  static constexpr TColor colors[] = {clRed, clBlue, clYellow, clFuchsia, clAqua};
  return colors[((Row % 5) + 5) % 5];
}

// A body control that draws rows of RowH pixels in colours by row number,
// the first at -Offset, each with its number at the left, and records the
// clip of each paint.
class TTestBody : public TUiCustomControl {
public:
  using TUiCustomControl::TUiCustomControl;
  void WSRegisterClass() override
  {
    TUiCustomControl::WSRegisterClass();
    TUiCocoaWSBodyControl::Register<TTestBody>();
  }
  void DoPaint() override
  {
    InPaint = true;
    const auto done = VtOnScopeExit([this] { InPaint = false; });
    Paints.push_back(Canvas().Painter()->clipRegion());
    if (Raise) throw EVtException("the row painter broke");
    if (Color() == clNone) {  // paints only a square at the top left
      Canvas().Brush().SetColor(clRed);
      Canvas().FillRect(Rect(0, 0, 20, 20));
      return;
    }
    const TRect clip = Canvas().ClipRect();
    for (int row = (clip.Top + Offset) / RowH; row * RowH - Offset < clip.Bottom; ++row) {
      Canvas().Brush().SetColor(RowColor(row));
      Canvas().FillRect(Rect(0, row * RowH - Offset, Width(), (row + 1) * RowH - Offset));
      Canvas().Brush().SetStyle(bsClear);
      const TColor back = RowColor(row);
      Canvas().Font().SetColor(back == clYellow || back == clAqua ? clBlack : clWhite);
      Canvas().TextOut(4, row * RowH - Offset - 1, "row " + std::to_string(row));
      Canvas().Brush().SetStyle(bsSolid);
    }
  }

  std::vector<QRegion> Paints;
  int Offset = 0;
  bool Raise = false;
  bool InPaint = false;
};

// The union of the recorded paints.
QRegion Painted(const TTestBody& Body)
{
  QRegion all;
  for (const QRegion& r : Body.Paints) all += r;
  return all;
}

struct TReport {
  std::string Message;
  std::string Detail;
  bool DuringPaint = false;
};

class UnixControlsTest : public testing::Test {
public:
  void Catch(void*, Exception& E)
  {
    const auto* a = dynamic_cast<const EVtAssertionFailed*>(&E);
    Reports.push_back({E.Message(), a ? a->DebugContext : std::string(), Body->InPaint});
  }

protected:
  void SetUp() override
  {
    BadJuju = false;
    Window = std::make_unique<TCustomControl>(nullptr);
    Window->SetColor(clLime);
    Window->SetBounds(40, 40, 240, 180);
    Body = LclTestAdd<TTestBody>(*Window, 20, 10, 200, 150);
    Body->Font().SetSize(7);
    Window->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window->Handle()));
    Settle();
    Body->Paints.clear();
  }
  void TearDown() override
  {
    Application->OnException = {};
    BadJuju = false;
  }

  TUiCocoaCustomScrollControl& View() { return *UiCocoaScrollControlOf(*Body); }
  // Lets the pending paints and posted calls run (and reach the X server).
  static void Settle()
  {
    for (int i = 0; i < 4; ++i) {
      QCoreApplication::processEvents();
      if (QGuiApplication::platformName() == "xcb") QTest::qWait(30);
    }
  }
  // The window's pixels as the platform shows them.
  QImage Screen() const
  {
    QWidget* w = Window->Handle();
    return w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  }
  // The colour on screen at (X, Y) of the body.
  static TColor At(const QImage& Screen, int X, int Y)
  {
    const QRgb c = Screen.pixel(20 + X, 10 + Y);
    return static_cast<TColor>(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16));
  }
  // Every row on screen shows the colour its content row has at Offset.
  void ExpectRowsMatchOffset()
  {
    const QImage screen = Screen();
    for (int y = RowH / 2; y < Body->Height(); y += RowH / 2)
      EXPECT_EQ(At(screen, 150, y), RowColor((y + Body->Offset) / RowH)) << "y " << y;
  }
  std::unique_ptr<TCustomControl> Window;
  TTestBody* Body = nullptr;
  std::vector<TReport> Reports;
};

TEST_F(UnixControlsTest, TheBodyGetsTheOpaqueBackingStoreView)
{
  ASSERT_NE(UiCocoaScrollControlOf(*Body), nullptr);
  EXPECT_TRUE(View().testAttribute(Qt::WA_OpaquePaintEvent));
  ExpectRowsMatchOffset();
  LclTestShot(*Window->Handle(), "body-view-rows");
}

// A scroll moves the pixels that stay and repaints only what they uncovered;
// one that moves everything out repaints all of the rectangle; one whose
// rectangle leaves the view repaints the union of the rectangle and its
// target, cut to the view.
TEST_F(UnixControlsTest, ScrollRepaintsOnlyTheUncoveredPart)
{
  const QRect all(0, 0, 200, 150);
  struct TCase {
    const char* Name;
    TRect R;
    int DX, DY;
    QRegion Repainted;
    QRect Pending = {};  // asked for before the scroll: it moves with the pixels
  } cases[] = {
      {"down by one row", Rect(0, 0, 200, 150), 0, 10, QRect(0, 0, 200, 10)},
      {"with a pending update", Rect(0, 0, 200, 150), 0, 10, QRegion(0, 0, 200, 10) + QRegion(20, 40, 30, 20),
       QRect(20, 30, 30, 20)},
      {"up by one row", Rect(0, 0, 200, 150), 0, -10, QRect(0, 140, 200, 10)},
      {"left by 10", Rect(0, 0, 200, 150), -10, 0, QRect(190, 0, 10, 150)},
      {"part of the view", Rect(0, 30, 200, 130), 0, 20, QRect(0, 30, 200, 20)},
      {"larger than the view", Rect(0, 0, 200, 150), 0, 160, QRegion(all)},
      {"exactly its height", Rect(0, 0, 200, 150), 0, -150, QRegion(all)},
      {"rectangle leaves the view", Rect(0, 100, 200, 170), 0, -10, QRect(0, 90, 200, 60)},
      {"empty rectangle", Rect(0, 0, 0, 150), 0, 10, QRegion()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    View().update();
    Settle();
    Body->Paints.clear();
    if (!c.Pending.isEmpty()) View().update(c.Pending);
    View().ScrollRect(c.R, c.DX, c.DY);
    Settle();
    EXPECT_EQ(Painted(*Body), c.Repainted);
    EXPECT_LE(Body->Paints.size(), 1u);
  }
}

// After scrolls by whole rows the screen shows exactly what a full paint at
// the new offset shows: the moved pixels are the right ones.
TEST_F(UnixControlsTest, ScrolledPixelsMatchTheContent)
{
  for (const int rows : {1, 1, 3, -2, 1}) {
    Body->Offset += rows * RowH;
    View().ScrollRect(Rect(0, 0, 200, 150), 0, -rows * RowH);
    Settle();
    SCOPED_TRACE(Body->Offset);
    ExpectRowsMatchOffset();
  }
  LclTestShot(*Window->Handle(), "body-view-scrolled");
}

TEST_F(UnixControlsTest, UpdatesMergeAndResizeHideOrScreenChangeRepaintAll)
{
  View().SetNeedsDisplayInRect(Rect(10, 20, 60, 40));
  View().SetNeedsDisplayInRect(Rect(10, 20, 60, 40));
  Settle();
  ASSERT_EQ(Body->Paints.size(), 1u);
  EXPECT_EQ(Body->Paints[0], QRegion(10, 20, 50, 20));

  Body->Paints.clear();
  Body->SetBounds(20, 10, 180, 160);
  Settle();
  EXPECT_EQ(Painted(*Body), QRegion(0, 0, 180, 160));

  Body->Paints.clear();
  Body->Hide();
  Settle();
  Body->Show();
  Settle();
  EXPECT_EQ(Painted(*Body), QRegion(0, 0, 180, 160));

  Body->Paints.clear();
  QEvent screenChange(QEvent::ScreenChangeInternal);
  QCoreApplication::sendEvent(&View(), &screenChange);
  Settle();
  EXPECT_EQ(Painted(*Body), QRegion(0, 0, 180, 160));
}

// A view of colour clNone is transparent: the parent shows where the control
// paints nothing; it is not opaque, so its scrolls repaint the rectangle.
TEST_F(UnixControlsTest, ClNoneViewKeepsTheParentVisible)
{
  Body->SetColor(clNone);
  View().update();
  Settle();
  EXPECT_FALSE(View().testAttribute(Qt::WA_OpaquePaintEvent));
  const QImage screen = Screen();
  EXPECT_EQ(At(screen, 5, 5), clRed);
  EXPECT_EQ(At(screen, 100, 100), clLime);
  EXPECT_EQ(At(screen, 30, 5), clLime);
  LclTestShot(*Window->Handle(), "body-view-transparent");

  Body->Paints.clear();
  View().ScrollRect(Rect(0, 0, 200, 150), 0, 10);
  Settle();
  EXPECT_EQ(Painted(*Body), QRegion(0, 0, 200, 150));

  Body->SetColor(clWhite);
  Settle();
  EXPECT_TRUE(View().testAttribute(Qt::WA_OpaquePaintEvent));
}

// A raising Paint never leaves the paint event: the view fills plain from
// then on, ignores scrolls, and the failure is reported once, after painting.
TEST_F(UnixControlsTest, RaisingPaintFillsPlainAndReportsOnce)
{
  Application->OnException = VtMethod<&UnixControlsTest::Catch>(this);
  Body->SetColor(clWhite);
  Body->Raise = true;
  View().update();
  Settle();
  EXPECT_TRUE(BadJuju);
  ASSERT_EQ(Body->Paints.size(), 1u);
  View().update();
  View().ScrollRect(Rect(0, 0, 200, 150), 0, 10);
  Body->Raise = false;
  View().update(0, 0, 50, 50);
  Settle();
  EXPECT_EQ(Body->Paints.size(), 1u);  // never asked to paint again
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].Message, "BitmapContext Error in drawRect");
  EXPECT_EQ(Reports[0].Detail, "the row painter broke");
  EXPECT_FALSE(Reports[0].DuringPaint);
  const QImage screen = Screen();
  EXPECT_EQ(At(screen, 5, 5), clWhite);
  EXPECT_EQ(At(screen, 150, 120), clWhite);
}

}  // namespace
