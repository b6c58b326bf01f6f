// Drop-down fields on a fixed 1280 x 800 work area: where the drop control
// opens, the keys on an open and a closed face, clicks in and outside the
// popup, deactivation, nested requests and a face freed while open.
#include "UiDropCtrls.h"

#include "LclApplication.h"
#include "LclForms.h"
#include "LclInput.h"
#include "LclStdCtrls.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiUtils.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

namespace {

TRect FixedWorkArea(TPoint) { return TRect{0, 0, 1280, 800}; }

TEST(UiDropPlacement, BelowAboveClampedAndShifted)
{
  const TRect w{0, 0, 1280, 800};
  struct TCase {
    const char* Name;
    TPoint Face;
    int DropWidth, DropHeight;
    TPoint Expected;
  };
  const TCase cases[] = {
      {"room below opens below", {100, 100}, 150, 100, {100, 121}},
      {"30 above the bottom opens above", {100, 770}, 150, 100, {100, 670}},
      {"exactly fits below", {100, 667}, 150, 100, {100, 688}},
      {"no room: bottom 12 above the work-area bottom", {100, 300}, 150, 700, {100, 88}},
      {"taller than the area: never above its top", {100, 300}, 150, 900, {100, 0}},
      {"near the right edge: shifted left", {1200, 100}, 150, 100, {1130, 121}},
      {"wider than the area: never past the left edge", {1200, 100}, 1400, 100, {0, 121}},
  };
  for (const TCase& c : cases) {
    const TPoint p = UiDropPosition(c.Face, 21, c.DropWidth, c.DropHeight, w);
    EXPECT_EQ(p.X, c.Expected.X) << c.Name;
    EXPECT_EQ(p.Y, c.Expected.Y) << c.Name;
  }
}

// A drop-down on a shown, active form; counts its events.
class UiDropCtrlsTest : public testing::Test {
public:
  void SetUp() override
  {
    LclInstallInput();
    FSavedWorkArea = std::exchange(UiDropWorkArea, &FixedWorkArea);
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(100, 100, 400, 300);
    Other = new TEdit(Form.get());
    Other->SetParent(Form.get());
    Other->SetBounds(10, 200, 100, 23);
    LclTestShowActive(*Form);
  }
  void TearDown() override
  {
    Form.reset();
    UiDropWorkArea = FSavedWorkArea;
  }
  template <typename T>
  T* Make(int Left = 10, int Top = 10)
  {
    auto* c = new T(Form.get());
    c->SetParent(Form.get());
    c->SetBounds(Left, Top, 145, 23);
    c->OnDropDown = VtMethod<&UiDropCtrlsTest::Dropped>(this);
    c->OnCloseUp = VtMethod<&UiDropCtrlsTest::Closed>(this);
    c->SetFocus();
    return c;
  }
  void Dropped(void*) { ++Drops; }
  void Closed(void*) { ++CloseUps; }
  static QWidget* Popup(TUiDropControl* C) { return C->DropControl()->Widget(); }
  static int ItemIndex(TUiDropControl* C) { return dynamic_cast<TCustomListBox&>(*C->DropControl()).ItemIndex(); }
  // A key as Qt delivers it: to the open popup, else to the face's window.
  static void Key(TUiDropControl* C, Qt::Key K, Qt::KeyboardModifiers M = Qt::NoModifier)
  {
    if (C->DroppedDown())
      QTest::keyClick(Popup(C), K, M);
    else
      QTest::keyClick(C->Handle()->window()->windowHandle(), K, M);
  }
  // A press of button B at screen point P, delivered as Qt delivers it while
  // a popup is open: to the popup.
  static void PressAt(QWidget* W, QPoint Global, Qt::MouseButton B = Qt::LeftButton)
  {
    QMouseEvent press(QEvent::MouseButtonPress, W->mapFromGlobal(Global), Global, B, B, Qt::NoModifier);
    QApplication::sendEvent(W, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, W->mapFromGlobal(Global), Global, B, {}, Qt::NoModifier);
    QApplication::sendEvent(W, &release);
  }

  std::unique_ptr<TForm> Form;
  TEdit* Other = nullptr;
  int Drops = 0;
  int CloseUps = 0;

private:
  TUiWorkAreaFunc FSavedWorkArea = nullptr;
};

TEST_F(UiDropCtrlsTest, OpensAsPopupBelowTheFaceWithoutTakingTheFocus)
{
  auto* c = Make<TUiDummyDropControl>();
  c->SetDroppedDown(true);
  ASSERT_TRUE(c->DroppedDown());
  QWidget* popup = Popup(c);
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->windowType(), Qt::Popup);
  EXPECT_EQ(QApplication::activePopupWidget(), popup);
  const TPoint origin = c->ClientToScreen({0, 0});
  EXPECT_EQ(popup->geometry().topLeft(), QPoint(origin.X, origin.Y + c->Height()));
  EXPECT_EQ(popup->size(), QSize(150, 100));
  EXPECT_EQ(QApplication::focusWidget(), c->Widget());
  EXPECT_TRUE(c->Focused());
  EXPECT_EQ(Drops, 1);
  LclTestShot(*popup, "drop-dummy");
  c->SetDroppedDown(false);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(CloseUps, 1);
  EXPECT_EQ(QApplication::focusWidget(), c->Widget());
}

TEST_F(UiDropCtrlsTest, KeysOnAnOpenAndAClosedFace)
{
  struct TCase {
    const char* Name;
    bool Open;
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    bool OpenAfter;
  };
  const TCase cases[] = {
      {"Return on a closed face does nothing", false, Qt::Key_Return, {}, false},
      {"Return on an open face accepts", true, Qt::Key_Return, {}, false},
      {"Escape cancels", true, Qt::Key_Escape, {}, false},
      {"Space opens", false, Qt::Key_Space, {}, true},
      {"Space accepts", true, Qt::Key_Space, {}, false},
      {"Ctrl+Down opens", false, Qt::Key_Down, Qt::ControlModifier, true},
      {"Ctrl+Up opens", false, Qt::Key_Up, Qt::ControlModifier, true},
      {"Ctrl+Down does not close", true, Qt::Key_Down, Qt::ControlModifier, true},
      {"F4 opens", false, Qt::Key_F4, {}, true},
      {"F4 closes", true, Qt::Key_F4, {}, false},
      {"Down alone keeps it open", true, Qt::Key_Down, {}, true},
      {"Down alone does not open", false, Qt::Key_Down, {}, false},
  };
  auto* c = Make<TUiDummyDropControl>();
  for (const TCase& k : cases) {
    c->SetDroppedDown(k.Open);
    ASSERT_EQ(c->DroppedDown(), k.Open) << k.Name;
    Key(c, k.Key, k.Mods);
    EXPECT_EQ(c->DroppedDown(), k.OpenAfter) << k.Name;
    EXPECT_EQ(QApplication::focusWidget(), c->Widget()) << k.Name;
    c->SetDroppedDown(false);
  }
}

TEST_F(UiDropCtrlsTest, ClicksInAndOutsideThePopup)
{
  auto* c = Make<TUiDummyDropControl>();
  struct TCase {
    const char* Name;
    bool Inside;
    Qt::MouseButton Button;
    bool OpenAfter;
  };
  const TCase cases[] = {
      {"right click inside does nothing", true, Qt::RightButton, true},
      {"middle click inside does nothing", true, Qt::MiddleButton, true},
      {"right press outside is swallowed", false, Qt::RightButton, true},
      {"left press outside cancels", false, Qt::LeftButton, false},
  };
  for (const TCase& k : cases) {
    c->SetDroppedDown(true);
    QWidget* popup = Popup(c);
    const int before = ItemIndex(c);
    const QPoint at = k.Inside ? popup->mapToGlobal(QPoint(20, 30)) : Other->Handle()->mapToGlobal(QPoint(5, 5));
    PressAt(popup, at, k.Button);
    EXPECT_EQ(c->DroppedDown(), k.OpenAfter) << k.Name;
    EXPECT_EQ(ItemIndex(c), before) << k.Name;
    c->SetDroppedDown(false);
  }
}

TEST_F(UiDropCtrlsTest, DeactivatingTheApplicationAndClickingAnotherWindowCancel)
{
  auto* c = Make<TUiDummyDropControl>();
  c->SetDroppedDown(true);
  Application->SetActive(true);
  Application->SetActive(false);
  EXPECT_FALSE(c->DroppedDown());
  Application->SetActive(true);

  TForm second(nullptr);
  second.SetBounds(600, 100, 200, 200);
  second.Show();
  c->SetDroppedDown(true);
  PressAt(Popup(c), second.Handle()->mapToGlobal(QPoint(50, 50)));
  EXPECT_FALSE(c->DroppedDown());
  EXPECT_EQ(CloseUps, 2);
}

// Handlers that open or close again while the face opens or closes.
class TReentrant {
public:
  explicit TReentrant(TUiDropControl& C) : FC(C) {}
  void Dropped(void*)
  {
    ++Drops;
    FC.SetDroppedDown(false);
  }
  void Closed(void*)
  {
    ++CloseUps;
    FC.SetDroppedDown(true);
  }
  int Drops = 0;
  int CloseUps = 0;

private:
  TUiDropControl& FC;
};

TEST_F(UiDropCtrlsTest, NestedRequestsAreIgnoredAndTheGuardIsCleared)
{
  auto* c = Make<TUiDummyDropControl>();
  TReentrant r(*c);
  c->OnDropDown = VtMethod<&TReentrant::Dropped>(&r);
  c->OnCloseUp = VtMethod<&TReentrant::Closed>(&r);
  c->SetDroppedDown(true);
  EXPECT_TRUE(c->DroppedDown());
  c->SetDroppedDown(false);
  EXPECT_FALSE(c->DroppedDown());
  EXPECT_EQ(r.Drops, 1);
  EXPECT_EQ(r.CloseUps, 1);
  // Focus moving elsewhere while open closes; the guard is free again.
  c->SetDroppedDown(true);
  ASSERT_TRUE(c->DroppedDown());
  Other->SetFocus();
  EXPECT_FALSE(c->DroppedDown());
  c->SetDroppedDown(true);
  EXPECT_TRUE(c->DroppedDown());
}

TEST_F(UiDropCtrlsTest, AFaceFreedWhileOpenClosesItsPopupFirst)
{
  auto* c = Make<TUiDummyDropControl>();
  c->SetDroppedDown(true);
  QPointer<QWidget> popup = Popup(c);
  ASSERT_TRUE(popup && popup->isVisible());
  delete c;
  EXPECT_TRUE(!popup || !popup->isVisible());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(UiDropCtrlsTest, RightClickOnTheOpenFaceShowsNoContextMenu)
{
  auto* c = Make<TUiDummyDropControl>();
  bool handled = false;
  c->SetDroppedDown(true);
  c->DoContextPopup({5, 5}, handled);
  EXPECT_TRUE(handled);
  c->SetDroppedDown(false);
  handled = false;
  c->DoContextPopup({5, 5}, handled);
  EXPECT_FALSE(handled);
}

TEST_F(UiDropCtrlsTest, CheckListShowsTheCheckedItemsAndNeverAccepts)
{
  auto* c = Make<TUiCheckListComboBox>();
  int clicks = 0;
  struct TCounter {
    int* N;
    void Clicked(void*) { ++*N; }
  } counter{&clicks};
  c->OnClickCheck = VtMethod<&TCounter::Clicked>(&counter);
  for (const char* s : {"A", "B", "C"}) c->AddItem(s, nullptr);
  c->SetChecked(1, true);
  c->SetChecked(2, true);
  EXPECT_EQ(c->Text(), "B, C");
  EXPECT_EQ(clicks, 0);

  c->SetDroppedDown(true);
  ASSERT_TRUE(c->DroppedDown());
  QWidget* popup = Popup(c);
  EXPECT_EQ(popup->height(), 3 * c->ListBox()->ItemRect(0).Height() + 2 * UiBorderHeight());
  LclTestShot(*popup, "drop-checklist");
  Key(c, Qt::Key_Space);
  EXPECT_TRUE(c->DroppedDown());
  EXPECT_EQ(c->Text(), "B, C");
  // Down moves inside the open list; the face keeps the focus.
  EXPECT_EQ(c->ListBox()->ItemIndex(), 0);
  Key(c, Qt::Key_Down);
  EXPECT_EQ(c->ListBox()->ItemIndex(), 1);
  EXPECT_EQ(QApplication::focusWidget(), c->Widget());
  // A press right of the first item's check box toggles it.
  const TRect r = c->ListBox()->ItemRect(0);
  auto* viewport = static_cast<QAbstractScrollArea*>(popup)->viewport();
  QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(r.Left + 40, r.Top + 2));
  EXPECT_EQ(c->Text(), "A, B, C");
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(c->DroppedDown());
  Key(c, Qt::Key_Return);
  EXPECT_FALSE(c->DroppedDown());
  LclTestShot(*Form->Handle(), "drop-checklist-face");
}

}  // namespace
