// The main control lays out body, bars and status bar in one row, paints the
// corner square only beside a bottom row, runs PerformUpdate once per
// outermost bracket, and its in-place editor ends on the right keys and
// clicks with the edited text.
#include "UiMainControl.h"

#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiPanels.h"
#include "UiStatusBar.h"
#include "VtGraphics.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include <string>
#include <vector>

namespace {

// Counts the two virtual hooks the tests watch. RepositionControls still calls the base, so the
// real layout happens and can be measured; PerformUpdate counts and does nothing else.
class TTestMain : public TUiMainControl {
public:
  explicit TTestMain(TComponent* AOwner) : TUiMainControl(AOwner)
  {
    auto* edit = new TUiFloatEdit(this);
    edit->SetVisible(false);
    SetFloat(edit);
  }
  // The cast holds because the constructor installs a TUiFloatEdit; a test that calls SetFloat
  // with another type must not use this accessor.
  TUiFloatEdit& Edit() const { return *static_cast<TUiFloatEdit*>(Float()); }
  void RepositionControls(const TRect& R) override
  {
    ++Layouts;
    TUiMainControl::RepositionControls(R);
  }
  void PerformUpdate() override { ++Updates; }

  int Layouts = 0;
  int Updates = 0;
};

// Receives the editor's end callback. Both vectors grow together, so index i in Texts and in
// Cancelled belongs to the same editing session.
struct THidden {
  void Hidden(void* /*Sender*/, const std::string& AText, bool ACancelled)
  {
    Texts.push_back(AText);
    Cancelled.push_back(ACancelled);
  }
  std::vector<std::string> Texts;
  std::vector<bool> Cancelled;
};

class UiMainControlTest : public TLclWindowTest {
protected:
  UiMainControlTest() : TLclWindowTest(400, 300) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    // The expected numbers in the tests, such as 300 - vw and 200 - bh, come from this 300 by 200
    // size and must change with it.
    Main = Make<TTestMain>(0, 0, 300, 200);
    QApplication::processEvents();
  }
  // Opens the editor over the body and checks that it is ready for keys. SelectName is written on
  // every call, so true from an earlier call does not carry over. Sessions add up in Hidden: the
  // second one in a test is found at index 1.
  void ShowFloat(const std::string& AText, bool ASelectName = false)
  {
    Main->Edit().SelectName = ASelectName;
    Main->FloatShow(AText, VtMethod<&THidden::Hidden>(&Hidden), Rect(10, 10, 110, 30));
    QApplication::processEvents();
    ASSERT_TRUE(Main->Edit().Visible());
    ASSERT_TRUE(Main->Edit().Focused());
  }

  TTestMain* Main = nullptr;
  THidden Hidden;
};

TEST_F(UiMainControlTest, LaysOutTheBottomRow)
{
  // Bar sizes are asked of the control, not fixed, so the expected values follow the scaling and
  // style of the machine.
  const int vw = GetUiScrollWidth(Main), bh = GetUiScrollHeight(Main);
  struct TCase {
    const char* Name;
    TScrollStyle Bars;
    bool Status;
    std::vector<int> Panels;
    int StatusWidth, HBarLeft, HBarWidth, BodyWidth, BodyHeight;
  };
  // The status bar takes the sum of its panels and the horizontal bar the rest of the body width.
  // Panels of 200 + 200 exceed the 300 wide body, so the status bar stops at 250 and leaves 50 for
  // the bar. Without a horizontal bar the status bar fills the body width, whatever its panels sum
  // to. The zeros in rows without a bar or status bar are not compared.
  const TCase cases[] = {
      {"panels wider than the body", ssHorizontal, true, {200, 200}, 250, 250, 50, 300, 200 - bh},
      {"panels summing to 0", ssHorizontal, true, {0}, 0, 0, 300, 300, 200 - bh},
      {"no horizontal bar", ssVertical, true, {100}, 300 - vw, 0, 0, 300 - vw, 200 - bh},
      {"both bars and a narrow panel", ssBoth, true, {100}, 100, 100, 300 - vw - 100, 300 - vw, 200 - bh},
      {"no bottom row", ssVertical, false, {}, 0, 0, 0, 300 - vw, 200},
  };
  for (const TCase& c : cases) {
    Main->StatusPanels().Clear();
    for (const int w : c.Panels) Main->StatusPanels().Add()->SetWidth(w);
    Main->SetStatusVisible(c.Status);
    Main->SetScrollBars(c.Bars);
    // Needed because setting ScrollBars to its present value lays out nothing: the second case
    // keeps ssHorizontal and changes just the panels.
    Main->DoResize();
    EXPECT_EQ(Main->Body().Width(), c.BodyWidth) << c.Name;
    EXPECT_EQ(Main->Body().Height(), c.BodyHeight) << c.Name;
    if (c.Status) {
      EXPECT_EQ(Main->StatusBar().Width(), c.StatusWidth) << c.Name;
      EXPECT_EQ(Main->StatusBar().Top(), 200 - bh) << c.Name;
    }
    if (Main->HScrollBar().Visible()) {
      EXPECT_EQ(Main->HScrollBar().Left(), c.HBarLeft) << c.Name;
      EXPECT_EQ(Main->HScrollBar().Width(), c.HBarWidth) << c.Name;
    }
    if (Main->VScrollBar().Visible()) {
      EXPECT_EQ(Main->VScrollBar().Left(), 300 - vw) << c.Name;
      EXPECT_EQ(Main->VScrollBar().Height(), c.BodyHeight) << c.Name;
    }
  }
}

TEST_F(UiMainControlTest, ScrollBarsOfTheSameValueDoNotLayOut)
{
  Main->SetScrollBars(ssBoth);
  // Sampled after the first change, so the test does not depend on how many layouts the setup
  // caused.
  const int layouts = Main->Layouts;
  Main->SetScrollBars(ssBoth);
  EXPECT_EQ(Main->Layouts, layouts);
  Main->SetScrollBars(ssVertical);
  EXPECT_EQ(Main->Layouts, layouts + 1);
  EXPECT_EQ(Main->ScrollBars(), ssVertical);
}

TEST_F(UiMainControlTest, CornerOnlyWithTheVerticalBarAndABottomRow)
{
  struct TCase {
    TScrollStyle Bars;
    bool Status;
    bool Corner;
  };
  // A bottom row exists when either the horizontal bar or the status bar is shown. The first case
  // has the bar alone, the second the status bar alone; without the vertical bar there is no
  // corner, even with a status bar.
  const TCase cases[] = {{ssBoth, false, true},      {ssVertical, true, true}, {ssVertical, false, false},
                         {ssHorizontal, true, false}, {ssNone, true, false}};
  for (const TCase& c : cases) {
    Main->SetStatusVisible(c.Status);
    Main->SetScrollBars(c.Bars);
    Main->DoResize();
    const TRect corner = Main->CornerRect();
    EXPECT_EQ(!corner.IsEmpty(), c.Corner) << int(c.Bars) << c.Status;
    // An empty rectangle has no middle pixel to sample.
    if (!c.Corner) continue;
    EXPECT_EQ(corner.Top, Main->VScrollBar().Top() + Main->VScrollBar().Height());
    EXPECT_EQ(corner.Bottom, 200);
    Main->Repaint();
    const QImage shot = Main->Handle()->grab().toImage();
    const TColor window = ColorToRGB(GetStyleColor(StyleServices(Main), scWindow));
    // The middle keeps clear of the edges of the neighbouring controls. The channels are taken
    // apart and put together again because QRgb and TColor store red and blue in opposite order.
    const QRgb pixel = shot.pixel(corner.Left + corner.Width() / 2, corner.Top + corner.Height() / 2);
    EXPECT_EQ(RGBToColor(qRed(pixel), qGreen(pixel), qBlue(pixel)), window);
  }
}

TEST_F(UiMainControlTest, UpdateBracketsNest)
{
  Main->EndUpdate();  // none open: nothing
  EXPECT_EQ(Main->Updates, 0);
  EXPECT_EQ(Main->UpdateCount(), 0);
  // Three brackets open: the count goes 3, 2, 1 without an update, and the third EndUpdate brings
  // it to 0 and runs PerformUpdate once.
  for (int i = 0; i < 3; ++i) Main->BeginUpdate();
  Main->EndUpdate();
  Main->EndUpdate();
  EXPECT_EQ(Main->Updates, 0);
  Main->EndUpdate();
  EXPECT_EQ(Main->Updates, 1);
  // A surplus EndUpdate after real brackets must be ignored just like the one at the start.
  Main->EndUpdate();
  EXPECT_EQ(Main->Updates, 1);
}

// A bracket closed while the control is being freed runs no PerformUpdate.
class TClosingMain : public TTestMain {
public:
  explicit TClosingMain(TComponent* AOwner, int& AUpdates) : TTestMain(AOwner), FUpdates(AUpdates) { BeginUpdate(); }
  ~TClosingMain() override
  {
    // While this destructor body runs, virtual calls still reach TTestMain::PerformUpdate, so a
    // call would be counted. A result of 0 therefore means the call was not made, not that the
    // override was already gone.
    EndUpdate();
    // The counter dies with the object, so it is copied out to the test's variable, which has to
    // outlive the control.
    FUpdates = Updates;
  }

private:
  int& FUpdates;
};

TEST_F(UiMainControlTest, NoPerformUpdateWhileBeingFreed)
{
  // Starts at a value the destructor cannot leave behind, so the test also fails if the control is
  // never freed.
  int updates = -1;
  auto* closing = new TClosingMain(Window.get(), updates);
  closing->SetParent(Window.get());
  Window.reset();
  EXPECT_EQ(updates, 0);
}

TEST_F(UiMainControlTest, FloatEndsOnKeys)
{
  ShowFloat("name.txt");
  // The key replaces the whole name, since ShowFloat without SelectName leaves all text selected:
  // the result is "x", not "name.txtx". A cancelled edit still reports the edited text and leaves
  // it to the handler to drop it.
  Key(Qt::Key_X);
  Key(Qt::Key_Escape);
  EXPECT_FALSE(Main->Edit().Visible());
  ASSERT_EQ(Hidden.Texts, std::vector<std::string>{"x"});
  EXPECT_TRUE(Hidden.Cancelled[0]);
  EXPECT_TRUE(Main->Body().Focused());

  ShowFloat("name.txt");
  Key(Qt::Key_Return, Qt::ShiftModifier);  // not the editor's: the edit keeps going
  EXPECT_TRUE(Main->Edit().Visible());
  Key(Qt::Key_Return);
  EXPECT_FALSE(Main->Edit().Visible());
  ASSERT_EQ(Hidden.Texts.size(), 2u);
  EXPECT_EQ(Hidden.Texts[1], "name.txt");
  EXPECT_FALSE(Hidden.Cancelled[1]);

  ShowFloat("abc");
  Main->FloatCancel();
  ASSERT_EQ(Hidden.Texts.size(), 3u);
  EXPECT_TRUE(Hidden.Cancelled[2]);
  Main->FloatCancel();  // already hidden: nothing more
  EXPECT_EQ(Hidden.Texts.size(), 3u);
}

TEST_F(UiMainControlTest, FloatAcceptsAClickOutside)
{
  ShowFloat("name.txt");
  // The editor was opened at 10,10 to 110,30, so this point of the body lies outside it.
  QTest::mouseClick(Main->Body().Handle(), Qt::LeftButton, {}, QPoint(200, 150));
  QApplication::processEvents();
  EXPECT_FALSE(Main->Edit().Visible());
  ASSERT_EQ(Hidden.Texts, std::vector<std::string>{"name.txt"});
  EXPECT_FALSE(Hidden.Cancelled[0]);
}

TEST_F(UiMainControlTest, FloatAcceptsAWheelAndAFormResize)
{
  ShowFloat("name.txt");
  // An angle delta of -120 is one wheel notch towards the user. sendEvent delivers it before
  // returning, so the result can be checked at once.
  QWheelEvent wheel(QPointF(50, 50), QPointF(90, 90), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(Main->Body().Handle(), &wheel);
  EXPECT_FALSE(Main->Edit().Visible());
  ASSERT_EQ(Hidden.Texts.size(), 1u);
  EXPECT_FALSE(Hidden.Cancelled[0]);

  ShowFloat("name.txt");  // and a resize of its window
  // The window was created 400 by 300; the new size must differ, or there would be no resize to
  // react to.
  Window->SetBounds(40, 40, 420, 320);
  QApplication::processEvents();
  EXPECT_FALSE(Main->Edit().Visible());
  ASSERT_EQ(Hidden.Texts.size(), 2u);
  EXPECT_FALSE(Hidden.Cancelled[1]);
}

TEST_F(UiMainControlTest, FloatSizesAndSelectsTheName)
{
  struct TCase {
    const char* Text;
    const char* Selected;
  };
  // The name ends at the last dot, so just ".gz" stays unselected in the first case. A leading dot
  // starts no extension, and without a dot the whole text is the name.
  const TCase cases[] = {{"archive.tar.gz", "archive.tar"}, {".profile", ".profile"}, {"README", "README"}};
  for (const TCase& c : cases) {
    ShowFloat(c.Text, true);
    EXPECT_EQ(Main->Edit().SelText(), c.Selected) << c.Text;
    // The editor starts one pixel right of the requested left edge of 10. Its width may grow
    // beyond the requested 100 to fit the text, but not past the body's client width less 10.
    EXPECT_EQ(Main->Edit().Left(), 11);
    EXPECT_EQ(Main->Edit().Top(), 10);
    EXPECT_GE(Main->Edit().Width(), 100);
    EXPECT_LE(Main->Edit().Width(), Main->Body().ClientWidth() - 10);
    Main->FloatCancel();
  }
}

}  // namespace
