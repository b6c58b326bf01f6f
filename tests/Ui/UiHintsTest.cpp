// The ellipsis hint window measures and draws in the font of the hint's
// control; the caret stays with the control it was made for and a move
// always leaves it shown.
#include "UiHints.h"

#include "LclApplication.h"
#include "LclGraphics.h"
#include "LclShims.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <memory>
#include <string>

namespace {

const std::string LongText = "C:\\Projects\\Duvessa\\a rather long file name that was cut.txt";

TEST(UiHints, EllipsisWindowTakesTheControlsFont)
{
  auto control = std::make_unique<TCustomControl>(nullptr);
  control->Font().SetName("Menlo");
  control->Font().SetSize(20);
  THintInfo info;
  info.HintControl = control.get();

  std::unique_ptr<THintWindow> plain(UiNewHintWindow(nullptr));
  std::unique_ptr<THintWindow> ellipsis(UiNewEllipsisHintWindow(nullptr));
  EXPECT_NE(dynamic_cast<TUiCustomHintWindow*>(plain.get()), nullptr);
  ASSERT_NE(dynamic_cast<TUiCustomHintWindow*>(ellipsis.get()), nullptr);

  const TRect small = plain->CalcHintRect(2000, LongText, &info);  // the plain one keeps its font
  const TRect big = ellipsis->CalcHintRect(2000, LongText, &info);
  EXPECT_EQ(ellipsis->Font().Size(), 20);
  EXPECT_EQ(ellipsis->Font().Name(), "Menlo");
  EXPECT_GT(big.Height(), small.Height());
  EXPECT_GT(big.Width(), small.Width());

  // Showing takes the font too (a window measured with another control's).
  auto other = std::make_unique<TCustomControl>(nullptr);
  other->Font().SetSize(9);
  info.HintControl = other.get();
  ellipsis->ActivateHintData(Rect(40, 40, 40 + big.Width(), 40 + big.Height()), LongText, &info);
  EXPECT_EQ(ellipsis->Font().Size(), 9);
  info.HintControl = control.get();
  ellipsis->ActivateHintData(Rect(40, 40, 40 + big.Width(), 40 + big.Height()), LongText, &info);
  EXPECT_EQ(ellipsis->Font().Size(), 20);
  LclTestShot(*ellipsis->Handle(), "hint-ellipsis");

  // Without the hint information the window keeps the font it has.
  EXPECT_EQ(ellipsis->CalcHintRect(2000, LongText, nullptr), big);
  ellipsis->Hide();
  plain->ActivateHint(Rect(40, 100, 40 + small.Width(), 100 + small.Height()), LongText);
  LclTestShot(*plain->Handle(), "hint-plain");
  plain->Hide();
}

class UiCaretTest : public TLclWindowTest {
protected:
  UiCaretTest() : TLclWindowTest(200, 100) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    Editor = Make<TCustomControl>(10, 10, 80, 60);
    Editor->SetColor(clWhite);
    Other = Make<TCustomControl>(100, 10, 80, 60);
    Other->SetColor(clWhite);
  }
  void TearDown() override { DestroyCaret(); }
  // Whether Control shows a caret bar (2 x 12) at client point P.
  static bool ShowsCaretAt(TCustomControl& Control, TPoint P)
  {
    QWidget* w = Control.Handle();
    const QImage shot = w->grab().toImage();
    return shot.pixelColor(P.X, P.Y + 6) == w->palette().color(QPalette::Text);
  }

  TCustomControl* Editor = nullptr;
  TCustomControl* Other = nullptr;
};

TEST_F(UiCaretTest, SetPosShowsTheCaretHoweverItWasHidden)
{
  TUiCaret caret;
  caret.SetPos(Point(5, 5));  // before Create: nothing
  EXPECT_EQ(caret.Handle, nullptr);
  EXPECT_FALSE(ShowCaret(nullptr));

  caret.Create(*Editor, 2, 12);
  EXPECT_EQ(caret.Handle, Editor->Handle());
  EXPECT_FALSE(caret.Shown);
  EXPECT_FALSE(ShowsCaretAt(*Editor, Point(0, 0)));  // made hidden

  struct TStep {
    const char* Name;
    void (*Before)(TUiCaret&);
    TPoint P;
  } steps[] = {
      {"from hidden", [](TUiCaret&) {}, Point(20, 10)},
      {"while shown", [](TUiCaret&) {}, Point(30, 12)},
      {"after a hide", [](TUiCaret& C) { C.Hide(); }, Point(12, 20)},
      {"after two hides", [](TUiCaret& C) { C.Hide(); C.Hide(); }, Point(40, 30)},
      {"after show and hide", [](TUiCaret& C) { C.Show(); C.Show(); C.Hide(); }, Point(8, 8)},
  };
  TPoint last{-1, -1};
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Name);
    s.Before(caret);
    caret.SetPos(s.P);
    EXPECT_TRUE(caret.Shown);
    EXPECT_TRUE(ShowsCaretAt(*Editor, s.P));
    if (last.X >= 0) {
      EXPECT_FALSE(ShowsCaretAt(*Editor, last));
    }
    last = s.P;
  }
  caret.Hide();
  EXPECT_FALSE(ShowsCaretAt(*Editor, last));
  caret.Destroy();
  EXPECT_EQ(caret.Handle, nullptr);
  EXPECT_FALSE(ShowCaret(nullptr));  // gone
}

TEST_F(UiCaretTest, SecondCreateKeepsTheFirstCaret)
{
  TUiCaret caret;
  caret.Create(*Editor, 2, 12);
  caret.Create(*Other, 2, 12);
  EXPECT_EQ(caret.Handle, Editor->Handle());
  caret.SetPos(Point(20, 10));
  EXPECT_TRUE(ShowsCaretAt(*Editor, Point(20, 10)));
  EXPECT_FALSE(ShowsCaretAt(*Other, Point(20, 10)));
  EXPECT_FALSE(HideCaret(Other->Handle()));  // the other control has none

  // Destroying a caret that another control's has replaced leaves that one.
  TUiCaret second;
  second.Create(*Other, 2, 12);  // replaces the first one (one caret at a time)
  second.SetPos(Point(20, 10));
  caret.Destroy();
  EXPECT_TRUE(ShowsCaretAt(*Other, Point(20, 10)));
  second.Destroy();
  EXPECT_FALSE(ShowCaret(nullptr));
}

}  // namespace
