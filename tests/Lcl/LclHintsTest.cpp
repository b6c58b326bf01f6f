#include "LclApplication.h"
#include "LclForms.h"
#include "LclHints.h"
#include "LclScreen.h"
#include "LclTestSupport.h"
#include "VtScopeGuard.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWindow>
#include <QWidget>

// A hint window is our own tool-tip window: CalcHintRect measures the text
// with margins (wrapped at the maximum width), ActivateHint shows it there.
TEST(LclHintWindow, MeasuresAndShows)
{
  THintWindow hint(nullptr);
  const TRect one = hint.CalcHintRect(300, "Compare the selected files", nullptr);
  EXPECT_EQ(one.Left, 0);
  EXPECT_EQ(one.Top, 0);
  EXPECT_GT(one.Width(), hint.Canvas().TextWidth("Compare the selected files"));
  const TRect wrapped = hint.CalcHintRect(80, "Compare the selected files", nullptr);
  EXPECT_LE(wrapped.Width(), 80);
  EXPECT_GT(wrapped.Height(), one.Height());

  TRect r = one;
  OffsetRect(r, 40, 30);
  hint.ActivateHint(r, "Compare the selected files");
  ASSERT_TRUE(hint.Visible());
  QWidget* w = hint.Handle();
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::ToolTip));
  EXPECT_EQ(w->geometry(), QRect(40, 30, one.Width(), one.Height()));
  EXPECT_EQ(hint.Caption(), "Compare the selected files");
  const QImage image = w->grab().toImage();
  const TColor info = ColorToRGB(clInfoBk);
  EXPECT_EQ(image.pixelColor(w->width() / 2, 1), QColor(Red(info), Green(info), Blue(info)))
      << "background is the info colour";
  const TColor frame = ColorToRGB(clInfoText);
  EXPECT_EQ(image.pixelColor(0, w->height() / 2), QColor(Red(frame), Green(frame), Blue(frame))) << "frame";
  LclTestShot(*w, "hint-window");
  hint.Hide();
  EXPECT_FALSE(hint.Visible());
}

namespace {

// A hint window class of the test's own.
class TTestHintWindow : public THintWindow {
public:
  using THintWindow::THintWindow;
  static THintWindow* Make(TComponent* AOwner) { return new TTestHintWindow(AOwner); }
};

// A control whose CM_HINTSHOW places its hint, keeps it 4 s and narrows the
// rectangle the pointer may move in.
class THintControl : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
  void CMHintShow(TCMHintShow& Message) override
  {
    Seen = *Message.HintInfo;
    THintInfo& info = *Message.HintInfo;
    info.HintWindowClass = &TTestHintWindow::Make;
    info.HintPos = ClientToScreen({5, 40});
    info.HideTimeout = 4000;
    info.CursorRect = Rect(0, 0, 50, 30);
  }
  THintInfo Seen;  // the info as CM_HINTSHOW got it
};

struct THintLog {
  bool CanShow = true;
  std::string Seen;
  void ShowHint(void*, std::string& HintStr, bool& Show, THintInfo& Info)
  {
    Seen = HintStr;
    HintStr = "Changed: " + HintStr;
    Show = CanShow;
    EXPECT_EQ(Info.HideTimeout, 4000);
  }
};

class LclHintsTest : public testing::Test {
protected:
  void SetUp() override
  {
    Application->SetHintPause(1);
    Form.SetBounds(100, 100, 200, 100);
    Control = new THintControl(&Form);
    Control->SetParent(&Form);
    Control->SetBounds(10, 10, 100, 60);
    Control->SetHint("Left folder|The folder on the left side");
    Control->SetShowHint(true);
    Events.OnShowHint = VtMethod<&THintLog::ShowHint>(&Log);
    Form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.Widget()));
  }
  void TearDown() override
  {
    Application->CancelHint();
    Application->SetHintPause(500);
  }

  // Rests the pointer on the control at P (client coordinates) until the
  // hint shows.
  bool PointAt(TPoint P)
  {
    QTest::mouseMove(Form.Widget()->windowHandle(), QPoint(1, 1));  // Qt drops a move to where the pointer is
    QTest::mouseMove(Form.Widget()->windowHandle(), QPoint(Control->Left() + P.X, Control->Top() + P.Y));
    return QTest::qWaitFor([] { return LclActiveHint() != nullptr; }, 5000);
  }

  TForm Form{nullptr};
  THintControl* Control = nullptr;
  TApplicationEvents Events{nullptr};
  THintLog Log;
};

// After the pause the control's CM_HINTSHOW and OnShowHint decide: the
// test's window class shows the changed text at HintPos, with the control's
// hide time-out; the short hint part is the hint, the long one the status.
TEST_F(LclHintsTest, ShowsAsTheControlAndEventsSay)
{
  ASSERT_TRUE(PointAt({20, 10}));
  const TLclActiveHint* hint = LclActiveHint();
  EXPECT_EQ(hint->Control, Control);
  EXPECT_NE(dynamic_cast<TTestHintWindow*>(hint->Window), nullptr);
  EXPECT_EQ(Log.Seen, "Left folder");
  EXPECT_EQ(hint->Window->Caption(), "Changed: Left folder");
  EXPECT_TRUE(hint->Window->Visible());
  const TPoint pos = Control->ClientToScreen({5, 40});
  EXPECT_EQ(hint->Window->Handle()->geometry().topLeft(), QPoint(pos.X, pos.Y));
  EXPECT_EQ(hint->Info.HideTimeout, 4000);
  EXPECT_EQ(Application->Hint(), "The folder on the left side");
  LclTestShot(*hint->Window->Handle(), "hint-custom");
}

// CM_HINTSHOW sees the application's defaults already: the short part of
// the hint, the hint window class, the hide time-out and the maximum width.
TEST_F(LclHintsTest, TheControlSeesTheDefaults)
{
  Application->SetHintHidePause(3000);
  const auto restore = VtOnScopeExit([] { Application->SetHintHidePause(2500); });
  ASSERT_TRUE(PointAt({20, 10}));
  const THintInfo& seen = Control->Seen;
  EXPECT_EQ(seen.HintControl, Control);
  EXPECT_EQ(seen.HintStr, "Left folder");
  EXPECT_EQ(seen.HintWindowClass, Application->HintWindowClass());
  EXPECT_NE(seen.HintWindowClass, nullptr);
  EXPECT_EQ(seen.HideTimeout, 3000);
  EXPECT_EQ(seen.HintMaxWidth, Screen->Width());
  EXPECT_GT(seen.HintMaxWidth, 0);
}

// Leaving the cursor rectangle hides the hint; a press does too.
TEST_F(LclHintsTest, LeavingTheCursorRectHides)
{
  ASSERT_TRUE(PointAt({20, 10}));
  THintWindow* window = LclActiveHint()->Window;
  QTest::mouseMove(Form.Widget()->windowHandle(), QPoint(Control->Left() + 40, Control->Top() + 20));
  EXPECT_NE(LclActiveHint(), nullptr) << "still inside";
  QTest::mouseMove(Form.Widget()->windowHandle(), QPoint(Control->Left() + 70, Control->Top() + 20));
  EXPECT_EQ(LclActiveHint(), nullptr);
  EXPECT_FALSE(window->Visible());
}

// OnShowHint may refuse the hint; a hint whose control is freed while it
// shows is hidden at once.
TEST_F(LclHintsTest, RefusedAndFreed)
{
  Log.CanShow = false;
  QTest::mouseMove(Form.Widget()->windowHandle(), QPoint(1, 1));
  QTest::mouseMove(Form.Widget()->windowHandle(), QPoint(Control->Left() + 20, Control->Top() + 10));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Log.Seen.empty(); }, 5000));
  EXPECT_EQ(LclActiveHint(), nullptr);
  EXPECT_EQ(Log.Seen, "Left folder");

  Log.CanShow = true;
  Application->CancelHint();
  TLMessage move{WM_MOUSEMOVE, 0, LclPointToLParam(20, 12)};
  Application->HintMouseMessage(Control, move);
  ASSERT_TRUE(QTest::qWaitFor([] { return LclActiveHint() != nullptr; }, 5000));
  THintWindow* window = LclActiveHint()->Window;
  delete Control;
  EXPECT_EQ(LclActiveHint(), nullptr);
  EXPECT_FALSE(window->Visible());
  QTest::qWait(10);
  EXPECT_EQ(LclActiveHint(), nullptr);
}

// A control freed while its hint pause runs: nothing shows, nothing runs.
TEST_F(LclHintsTest, FreedDuringThePause)
{
  Application->SetHintPause(30);
  QTest::mouseMove(Form.Widget()->windowHandle(), QPoint(1, 1));
  QTest::mouseMove(Form.Widget()->windowHandle(), QPoint(Control->Left() + 20, Control->Top() + 10));
  delete Control;
  QTest::qWait(80);
  EXPECT_EQ(LclActiveHint(), nullptr);
  EXPECT_EQ(Log.Seen, "");
}

}  // namespace
