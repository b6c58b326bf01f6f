// Drop-down fields on a fixed 1280 x 800 work area: where the drop control
// opens, the keys on an open and a closed face, clicks in and outside the
// popup, deactivation, nested requests and a face freed while open.
#include "UiDropCtrls.h"

#include "LclApplication.h"
#include "LclForms.h"
#include "LclInput.h"
#include "LclMessages.h"
#include "LclStdCtrls.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiActions.h"
#include "UiStreaming.h"
#include "UiTimeZoneEdit.h"
#include "UiTreeView.h"
#include "UiUtils.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPalette>
#include <QString>
#include <QtGlobal>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Ignores the point it is given, so where a popup opens does not depend on the machine's screens.
// The fixture installs it in UiDropWorkArea; the bottom of 800 is also what the checks on popup
// bottoms count from.
TRect FixedWorkArea(TPoint) { return TRect{0, 0, 1280, 800}; }

// The offscreen platform warns on every popup that it cannot raise it or
// grab the keyboard; the fixture keeps those lines out of the output.
QtMessageHandler GPreviousHandler = nullptr;
// Matches by prefix, so other messages still reach the handler that was installed before.
// GPreviousHandler is null until the first SetUp has stored it, which is why it is tested before
// the call.
void QuietPopupWarnings(QtMsgType Type, const QMessageLogContext& Context, const QString& Message)
{
  if (Message.startsWith("This plugin does not support")) return;
  if (GPreviousHandler) GPreviousHandler(Type, Context, Message);
}

// Calls UiDropPosition directly, with the work area passed in, so this test needs no form, no
// popup and none of the fixture's set-up.
TEST(UiDropPlacement, BelowAboveClampedAndShifted)
{
  const TRect w{0, 0, 1280, 800};
  // Face is the top left corner of the face and Expected that of the popup, in the same
  // coordinates as the work area.
  struct TCase {
    const char* Name;
    TPoint Face;
    int DropWidth, DropHeight;
    TPoint Expected;
  };
  // The face is 21 high, so "below" is Face.Y + 21. A popup must end 12 above the area's bottom,
  // at 788: from 667 it spans 688 to 788 and just fits, from 770 it would end at 891 and goes
  // above, to 770 - 100 = 670. With 700 high neither side has room, so it is put at 788 - 700 =
  // 88; with 900 high that gives -112, raised to 0. Sideways, 1280 - 150 = 1130, and 1280 - 1400
  // is raised to 0.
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
  // The work area and the message filter are in place before the form is shown, so they already
  // hold for the first popup a test opens. The old work-area function is kept for TearDown,
  // because UiDropWorkArea is global and outlives the test.
  void SetUp() override
  {
    LclInstallInput();
    GPreviousHandler = qInstallMessageHandler(&QuietPopupWarnings);
    FSavedWorkArea = std::exchange(UiDropWorkArea, &FixedWorkArea);
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(100, 100, 400, 300);
    // Serves two purposes in the tests: a second control that can take the focus, and a spot on
    // the form that an open popup does not cover. It belongs to the form, so the fixture never
    // deletes it.
    Other = new TEdit(Form.get());
    Other->SetParent(Form.get());
    Other->SetBounds(10, 200, 100, 23);
    LclTestShowActive(*Form);
  }
  // The form goes first: a face may still be open at the end of a test, and its popup should close
  // while the fixed work area and the message filter still apply.
  void TearDown() override
  {
    Form.reset();
    UiDropWorkArea = FSavedWorkArea;
    qInstallMessageHandler(GPreviousHandler);
  }
  // Works for types that have the drop-down events. The size is fixed at 145 x 23, and tests rely
  // on it, for instance when they stack faces 30 apart or expect a hint 23 below the face's top.
  template <typename T>
  T* Make(int Left = 10, int Top = 10)
  {
    auto* c = new T(Form.get());
    c->SetParent(Form.get());
    c->SetBounds(Left, Top, 145, 23);
    c->OnDropDown = VtMethod<&UiDropCtrlsTest::Dropped>(this);
    c->OnCloseUp = VtMethod<&UiDropCtrlsTest::Closed>(this);
    // Each new face takes the focus, so after several calls the last one made has it.
    c->SetFocus();
    return c;
  }
  void Dropped(void*) { ++Drops; }
  void Closed(void*) { ++CloseUps; }
  static QWidget* Popup(TUiDropControl* C) { return C->DropControl()->Widget(); }
  // The cast is to a reference, so a drop control that is not a list box throws std::bad_cast
  // instead of yielding a wrong index.
  static int ItemIndex(TUiDropControl* C) { return dynamic_cast<TCustomListBox&>(*C->DropControl()).ItemIndex(); }
  // A key as Qt delivers it: to the open popup, else to the face's window.
  static void Key(TUiDropControl* C, Qt::Key K, Qt::KeyboardModifiers M = Qt::NoModifier)
  {
    // In the closed case the key goes to the form's window and Qt passes it on to the focus
    // widget, so the face must have the focus for the key to reach it.
    if (C->DroppedDown())
      QTest::keyClick(Popup(C), K, M);
    else
      QTest::keyClick(C->Handle()->window()->windowHandle(), K, M);
  }
  // A press of button B at screen point P, delivered as Qt delivers it while
  // a popup is open: to the popup.
  static void PressAt(QWidget* W, QPoint Global, Qt::MouseButton B = Qt::LeftButton)
  {
    // The local position is worked out from the global one and may lie outside W, even be
    // negative; that is how the popup can tell a press beside it from one inside. Both events are
    // sent synchronously, so the result can be checked on return. The release follows even when
    // the press has closed the popup, so W must survive being closed.
    QMouseEvent press(QEvent::MouseButtonPress, W->mapFromGlobal(Global), Global, B, B, Qt::NoModifier);
    QApplication::sendEvent(W, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, W->mapFromGlobal(Global), Global, B, {}, Qt::NoModifier);
    QApplication::sendEvent(W, &release);
  }

  std::unique_ptr<TForm> Form;
  TEdit* Other = nullptr;
  // Drops and CloseUps add up over a whole test and are not reset between openings.
  int Drops = 0;
  int CloseUps = 0;

private:
  TUiWorkAreaFunc FSavedWorkArea = nullptr;
};

// The popup gets the keys and the mouse while it is open, yet the focus stays on the face, both
// for Qt and for the control itself.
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
  // The popup's top left corner is the face's bottom left corner. This holds because the form at
  // (100, 100) leaves ample room below the face in the 1280 x 800 area.
  EXPECT_EQ(popup->geometry().topLeft(), QPoint(origin.X, origin.Y + c->Height()));
  // The size is that of the dummy's own drop control; it is not stretched or cut to the face's
  // width of 145.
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

// Each row brings the face into its starting state, sends one key and checks whether it is open
// afterwards. Accepting and cancelling both show here just as a closed face; what gets chosen is
// checked in the combo tree tests.
TEST_F(UiDropCtrlsTest, KeysOnAnOpenAndAClosedFace)
{
  struct TCase {
    const char* Name;
    bool Open;
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    bool OpenAfter;
  };
  // Space and F4 work both ways, while Ctrl+Down opens a closed face but leaves an open one alone.
  // Down without Ctrl changes neither state, as it is meant for moving inside the open list.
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
    // Closes the face again, so that a row that leaves it open does not affect the next one.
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
    // Remembered before the press, since a click that is to do nothing must not move the current
    // item either, and a cancelling one must leave it as it was.
    const int before = ItemIndex(c);
    // The outside point lies on Other. In form coordinates the popup covers about 33 to 133
    // downwards and Other starts at 200, so the two cannot overlap.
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
  // Makes sure the application counts as active, so that the next call is a real change to
  // inactive.
  Application->SetActive(true);
  Application->SetActive(false);
  EXPECT_FALSE(c->DroppedDown());
  Application->SetActive(true);

  // Lies at x 600, clear of the first form, which ends at 500. The press is still sent to the
  // popup, with a position over this window, because an open popup receives the mouse first.
  TForm second(nullptr);
  second.SetBounds(600, 100, 200, 200);
  second.Show();
  c->SetDroppedDown(true);
  PressAt(Popup(c), second.Handle()->mapToGlobal(QPoint(50, 50)));
  EXPECT_FALSE(c->DroppedDown());
  // One close-up for each of the two openings: a cancelled drop-down raises the event too.
  EXPECT_EQ(CloseUps, 2);
}

// Handlers that open or close again while the face opens or closes.
class TReentrant {
public:
  explicit TReentrant(TUiDropControl& C) : FC(C) {}
  // Asks for closing while the opening is still under way.
  void Dropped(void*)
  {
    ++Drops;
    FC.SetDroppedDown(false);
  }
  // Asks for opening while the closing is still under way.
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

// If nested requests were obeyed, the two handlers would keep setting each other off: opening
// closes, closing opens. One event of each kind after one open and one close shows that neither
// request got through.
TEST_F(UiDropCtrlsTest, NestedRequestsAreIgnoredAndTheGuardIsCleared)
{
  auto* c = Make<TUiDummyDropControl>();
  TReentrant r(*c);
  // These replace the handlers set by Make, so the counts to look at are those of r and not those
  // of the fixture.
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
  // Closing through loss of focus runs Closed as well, which again asks to reopen, and the face
  // must still end up closed. The opening after it would fail if the guard had stayed set.
  Other->SetFocus();
  EXPECT_FALSE(c->DroppedDown());
  c->SetDroppedDown(true);
  EXPECT_TRUE(c->DroppedDown());
}

TEST_F(UiDropCtrlsTest, AFaceFreedWhileOpenClosesItsPopupFirst)
{
  auto* c = Make<TUiDummyDropControl>();
  c->SetDroppedDown(true);
  // A QPointer turns null when its widget is destroyed, so the check after the delete is valid
  // whether the popup was freed with the face or merely hidden.
  QPointer<QWidget> popup = Popup(c);
  ASSERT_TRUE(popup && popup->isVisible());
  delete c;
  EXPECT_TRUE(!popup || !popup->isVisible());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  // Its deactivation handler went with it.
  Application->SetActive(true);
  // Becoming inactive is what makes an open face cancel, so a handler left registered would run on
  // the freed face here.
  Application->SetActive(false);
  Application->SetActive(true);
}

// A handled flag of true tells the caller that no context menu is to be shown. While the face is
// closed the flag must be left alone, so that the usual menu can still appear.
TEST_F(UiDropCtrlsTest, RightClickOnTheOpenFaceShowsNoContextMenu)
{
  auto* c = Make<TUiDummyDropControl>();
  bool handled = false;
  c->SetDroppedDown(true);
  c->DoContextPopup({5, 5}, handled);
  EXPECT_TRUE(handled);
  c->SetDroppedDown(false);
  // Reset because the first call has set it; otherwise the second check would see the old value.
  handled = false;
  c->DoContextPopup({5, 5}, handled);
  EXPECT_FALSE(handled);
}

TEST_F(UiDropCtrlsTest, CheckListShowsTheCheckedItemsAndNeverAccepts)
{
  auto* c = Make<TUiCheckListComboBox>();
  int clicks = 0;
  // VtMethod binds a member function to an object, so the count is kept through a small object
  // that points to the local variable.
  struct TCounter {
    int* N;
    void Clicked(void*) { ++*N; }
  } counter{&clicks};
  c->OnClickCheck = VtMethod<&TCounter::Clicked>(&counter);
  for (const char* s : {"A", "B", "C"}) c->AddItem(s, nullptr);
  c->SetChecked(1, true);
  c->SetChecked(2, true);
  // The face joins the checked items in list order with a comma and a space. Checking by code does
  // not raise OnClickCheck, which the zero count shows, the handler being attached already.
  EXPECT_EQ(c->Text(), "B, C");
  EXPECT_EQ(clicks, 0);

  c->SetDroppedDown(true);
  ASSERT_TRUE(c->DroppedDown());
  QWidget* popup = Popup(c);
  // Three rows and the border at top and bottom: the popup is exactly as tall as its items need.
  EXPECT_EQ(popup->height(), 3 * c->ListBox()->ItemRect(0).Height() + 2 * UiBorderHeight());
  LclTestShot(*popup, "drop-checklist");
  // On the dummy Space accepts and closes; here the list stays open and the checks are unchanged.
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
  // The popup is a scroll area, whose viewport receives the mouse events and whose coordinates
  // ItemRect uses. The 40 pixels to the right take the click clear of the check box, so the text
  // of a row must toggle it as well.
  auto* viewport = static_cast<QAbstractScrollArea*>(popup)->viewport();
  QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(r.Left + 40, r.Top + 2));
  EXPECT_EQ(c->Text(), "A, B, C");
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(c->DroppedDown());
  Key(c, Qt::Key_Return);
  EXPECT_FALSE(c->DroppedDown());
  LclTestShot(*Form->Handle(), "drop-checklist-face");
}

// In both looks every face shows the left and right columns of its frame,
// focused or not: each differs clearly from the fill just inside it.
TEST_F(UiDropCtrlsTest, FacesShowTheirWholeFrame)
{
  // The last face made holds the focus, so the loop sees both a focused and an unfocused frame.
  const std::vector<TUiDropControl*> faces{Make<TUiDummyDropControl>(10, 10), Make<TUiCheckListComboBox>(10, 40),
                                           Make<TUiComboTree>(10, 70)};
  // The sum of the differences in red, green and blue, from 0 to 765. The limit of 30 used below
  // is met, for example, when each channel differs by a little more than 10.
  const auto distance = [](QColor A, QColor B) {
    return std::abs(A.red() - B.red()) + std::abs(A.green() - B.green()) + std::abs(A.blue() - B.blue());
  };
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    for (TUiDropControl* c : faces) {
      const QImage shot = c->Handle()->grab().toImage();
      // Half way down, the row stays clear of the frame's corners. The outermost column is
      // compared with one four pixels further in, on both sides alike.
      const int w = shot.width(), y = shot.height() / 2;
      const char* look = dark ? "dark" : "light";
      EXPECT_GT(distance(shot.pixelColor(0, y), shot.pixelColor(4, y)), 30) << look << " left, " << typeid(*c).name();
      EXPECT_GT(distance(shot.pixelColor(w - 1, y), shot.pixelColor(w - 5, y)), 30)
          << look << " right, " << typeid(*c).name();
    }
  }
  // The appearance is shared by the whole test program, so it is put back to light for the tests
  // that follow.
  LclTestSetDark(false);
}

// In both looks the open list shows its current row highlighted and every
// check box whole, a few pixels in from the popup's left edge.
TEST_F(UiDropCtrlsTest, CheckListPopupShowsTheCurrentRowAndWholeCheckBoxes)
{
  auto* c = Make<TUiCheckListComboBox>();
  for (const char* s : {"A", "B", "C"}) c->AddItem(s, nullptr);
  c->SetChecked(1, true);
  c->SetDroppedDown(true);
  ASSERT_TRUE(c->DroppedDown());
  QWidget* popup = Popup(c);
  // The grabbed image includes the popup's frame, while ItemRect counts from the viewport, so the
  // viewport's offset has to be added to each position.
  const QPoint viewport = static_cast<QAbstractScrollArea*>(popup)->viewport()->geometry().topLeft();
  const auto rowMiddle = [&](int Index) {
    const TRect r = c->ListBox()->ItemRect(Index);
    return viewport.y() + (r.Top + r.Bottom) / 2;
  };
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    const QImage shot = popup->grab().toImage();
    // Both colours are read inside the loop because the palette changes with the look. The active
    // group is named explicitly, as the popup never holds the focus.
    const QColor highlight = popup->palette().color(QPalette::Active, QPalette::Highlight);
    const QColor base = popup->palette().color(QPalette::Active, QPalette::Base);
    const char* look = dark ? "dark" : "light";
    // Left of the check boxes: the row's own colour, nothing of a box.
    for (int x = viewport.x(); x < viewport.x() + 2; ++x) {
      // Item 0 is current, item 1 checked and item 2 unchecked; a checked row must not be coloured
      // like the current one.
      EXPECT_EQ(shot.pixelColor(x, rowMiddle(0)), highlight) << look << " current row, x " << x;
      EXPECT_EQ(shot.pixelColor(x, rowMiddle(1)), base) << look << " checked row, x " << x;
      EXPECT_EQ(shot.pixelColor(x, rowMiddle(2)), base) << look << " unchecked row, x " << x;
    }
    // One pixel in from the last column of the viewport, taking the right border to be as wide as
    // the left: with a border of 1 and a width of 150 this is column 147. It shows that the
    // highlight runs the full width of the row.
    EXPECT_EQ(shot.pixelColor(shot.width() - viewport.x() - 2, rowMiddle(0)), highlight) << look;
  }
  LclTestSetDark(false);
}

TEST_F(UiDropCtrlsTest, AClickOnTheFaceOpensAndTheReleaseKeepsItOpen)
{
  std::vector<TUiDropControl*> faces{Make<TUiDummyDropControl>(10, 10), Make<TUiCheckListComboBox>(10, 40),
                                     Make<TUiComboTree>(10, 70)};
  dynamic_cast<TUiComboTree*>(faces[2])->Items().AddNode(nullptr, "leaf", nullptr, naAdd);
  // The mouse events go to the form's window, not to the face, so Qt itself decides who receives
  // them. That matters for the release, which comes when the popup is already open and must not be
  // taken for a click that closes it.
  QWindow* window = Form->Handle()->windowHandle();
  for (TUiDropControl* c : faces) {
    const QPoint at = c->Handle()->mapTo(Form->Handle(), QPoint(20, 10));
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    ASSERT_TRUE(c->DroppedDown()) << typeid(*c).name();
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    EXPECT_TRUE(c->DroppedDown()) << typeid(*c).name();
    // Closed, the face no longer looks pressed.
    c->SetDroppedDown(false);
    EXPECT_FALSE(c->Down()) << typeid(*c).name();
  }
}

// A combo tree: top-level "a" (children "b" (child "c") and "d") and "e".
class UiComboTreeTest : public UiDropCtrlsTest {
public:
  // The base set-up must run first, as Make needs the form. With nothing expanded, "a" and "e" are
  // the visible nodes.
  void SetUp() override
  {
    UiDropCtrlsTest::SetUp();
    Tree = Make<TUiComboTree>();
    Tree->OnSelect = VtMethod<&UiComboTreeTest::Selected>(this);
    TUiTreeNodes& items = Tree->Items();
    A = items.AddNode(nullptr, "a", nullptr, naAdd);
    B = items.AddNode(A, "b", nullptr, naAddChild);
    C = items.AddNode(B, "c", nullptr, naAddChild);
    D = items.AddNode(A, "d", nullptr, naAddChild);
    E = items.AddNode(nullptr, "e", nullptr, naAdd);
  }
  void Selected(void*) { ++Selects; }
  // Lets leaves be chosen and refuses nodes with children. Tests attach it themselves where they
  // need it.
  void RefuseGroups(void*, TUiTreeNode* ANode, bool& ACanSelect) { ACanSelect = !ANode->HasChildren(); }
  // Whole rows in the tree's height less 2 pixels, with a partial row dropped: at an item height
  // of 18, a height of 74 gives 72 / 18 = 4.
  int Rows() const { return (Tree->TreeView()->Height() - 2) / Tree->TreeView()->ItemHeight(); }
  QWidget* Viewport() const { return static_cast<QAbstractScrollArea*>(Popup(Tree))->viewport(); }
  // The middle of the node's text in viewport coordinates, for use with Viewport(). The node must
  // be shown, so its parents have to be expanded first.
  QPoint At(TUiTreeNode* N) const
  {
    const TRect r = N->DisplayRect(true);
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }

  TUiComboTree* Tree = nullptr;
  TUiTreeNode *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr, *E = nullptr;
  int Selects = 0;
};

TEST_F(UiComboTreeTest, RowsFollowTheVisibleNodesAndGrowBeforeChildrenAppear)
{
  Tree->SetDroppedDown(true);
  ASSERT_TRUE(Tree->DroppedDown());
  EXPECT_EQ(Tree->GetVisibleChildCount(), 2);
  EXPECT_EQ(Rows(), 2);
  // The tree is as tall as the expanded node will need by the time the node's
  // expanded handler runs (the tree grew in the expanding step).
  int rowsWhenExpanded = 0;
  // Records the row count at the moment the event runs. Checking after SetExpanded returns could
  // not tell growth before the children appear from growth after it.
  struct TWatch {
    UiComboTreeTest* T;
    int* Rows;
    void Expanded(void*, TUiTreeNode*) { *Rows = T->Rows(); }
  } watch{this, &rowsWhenExpanded};
  Tree->TreeView()->OnExpanded = VtMethod<&TWatch::Expanded>(&watch);
  A->SetExpanded(true);
  // Expanding "a" shows "b" and "d" beside "a" and "e", which makes 4; "c" stays hidden because
  // "b" is still collapsed.
  EXPECT_EQ(rowsWhenExpanded, 4);
  EXPECT_EQ(Rows(), 4);
  LclTestShot(*Popup(Tree), "drop-combotree");
  Tree->SetDroppedDown(false);

  struct TCase {
    int Nodes;
    int Rows;
  };
  // An empty tree still gets one row, and 12 nodes stop at 8, the limit that applies when no
  // drop-down count is set.
  for (const TCase& k : {TCase{0, 1}, TCase{3, 3}, TCase{8, 8}, TCase{12, 8}}) {
    Tree->Items().Clear();
    for (int i = 0; i < k.Nodes; ++i) Tree->Items().AddNode(nullptr, "n" + std::to_string(i), nullptr, naAdd);
    Tree->SetDroppedDown(true);
    EXPECT_EQ(Rows(), k.Rows) << k.Nodes << " nodes";
    Tree->SetDroppedDown(false);
  }
}

// In both looks the open tree shows the chosen node's row highlighted and
// the expand buttons whole, a few pixels in from the popup's left edge.
TEST_F(UiComboTreeTest, OpenTreeShowsTheChosenRowAndWholeButtons)
{
  Tree->SetSelected(E);
  Tree->SetDroppedDown(true);
  ASSERT_TRUE(Tree->DroppedDown());
  QWidget* popup = Popup(Tree);
  const QPoint viewport = Viewport()->geometry().topLeft();
  // Read after opening, when the tree has its final size and scroll position.
  const TRect chosen = E->DisplayRect(true);
  const int group = viewport.y() + At(A).y();
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    const QImage shot = popup->grab().toImage();
    const QColor highlight = popup->palette().color(QPalette::Active, QPalette::Highlight);
    const QColor base = popup->palette().color(QPalette::Active, QPalette::Base);
    const char* look = dark ? "dark" : "light";
    // One pixel inside the corner of the text rectangle, where the highlight shows and the letter
    // does not cover it.
    EXPECT_EQ(shot.pixelColor(viewport.x() + chosen.Left + 1, viewport.y() + chosen.Top + 1), highlight) << look;
    for (int x = viewport.x(); x < viewport.x() + 2; ++x)
      EXPECT_EQ(shot.pixelColor(x, group), base) << look << " left of the expand button, x " << x;
  }
  LclTestSetDark(false);
}

TEST_F(UiComboTreeTest, TheWorkAreaCapsTheOpenTree)
{
  Tree->Items().Clear();
  TUiTreeNode* group = Tree->Items().AddNode(nullptr, "group", nullptr, naAdd);
  for (int i = 0; i < 100; ++i) Tree->Items().AddNode(group, "n" + std::to_string(i), nullptr, naAddChild);
  // A count of 100 takes the usual row limit out of play, so that the work area is what stops the
  // tree. The group is expanded while open, which tests the cap on growth and not just on opening.
  Tree->SetDropDownCount(100);
  Tree->SetDroppedDown(true);
  group->SetExpanded(true);
  EXPECT_EQ(Tree->TreeView()->Height(), Tree->GetMaxDropDownHeight());
  const QRect g = Popup(Tree)->geometry();
  EXPECT_GE(g.top(), 0);
  // The same margin of 12 above the work-area bottom as in the placement test.
  EXPECT_LE(g.bottom(), 800 - 12);
}

TEST_F(UiComboTreeTest, ChoosingWithTheMouse)
{
  // "c" and "d" need their parents expanded to have a place that can be clicked.
  A->SetExpanded(true);
  B->SetExpanded(true);
  Tree->SetSelected(E);
  // Setting the node by code does not raise OnSelect; the event is for choices made by the user.
  EXPECT_EQ(Selects, 0);
  Tree->SetDroppedDown(true);
  // A group node clicked neither accepts nor closes.
  QTest::mouseClick(Viewport(), Qt::LeftButton, {}, At(A));
  EXPECT_TRUE(Tree->DroppedDown());
  EXPECT_EQ(Selects, 0);
  // GetSelected on the combo is the committed node. The open tree has a selection of its own,
  // which may move without changing this one.
  EXPECT_EQ(Tree->GetSelected(), E);
  // A leaf clicked is chosen.
  QTest::mouseClick(Viewport(), Qt::LeftButton, {}, At(C));
  EXPECT_FALSE(Tree->DroppedDown());
  EXPECT_EQ(Selects, 1);
  EXPECT_EQ(Tree->GetSelected(), C);
  EXPECT_EQ(UiNodePath(Tree->GetSelected()), "a/b/c");
  LclTestShot(*Form->Handle(), "drop-combotree-face");

  struct TCase {
    const char* Name;
    TUiTreeNode* Pressed;
    TUiTreeNode* Chosen;
    int Selects;
  };
  // Letting go outside ends the drop-down in both cases, and the pressed node decides the outcome:
  // "d" is a leaf and becomes the choice with one event, "b" is a group, so "c" stays and no event
  // comes.
  for (const TCase& k : {TCase{"a leaf pressed, released outside: chosen", D, D, 1},
                         TCase{"a group pressed, released outside: closed unchosen", B, C, 0}}) {
    Tree->SetSelected(C);
    Selects = 0;
    Tree->SetDroppedDown(true);
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, At(k.Pressed));
    // 30 pixels below the viewport's last row, so no node is under the pointer on release.
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, QPoint(At(k.Pressed).x(), Viewport()->height() + 30));
    EXPECT_FALSE(Tree->DroppedDown()) << k.Name;
    EXPECT_EQ(Tree->GetSelected(), k.Chosen) << k.Name;
    EXPECT_EQ(Selects, k.Selects) << k.Name;
  }
}

TEST_F(UiComboTreeTest, KeysMoveReturnChoosesOrTogglesEscapeRestores)
{
  Tree->OnGetCanSelect = VtMethod<&UiComboTreeTest::RefuseGroups>(this);
  Tree->SetSelected(E);
  Tree->SetDroppedDown(true);
  // Moves the selection inside the open tree; the committed node is still "e", which Escape brings
  // back below.
  Tree->TreeView()->SetSelected(A);
  // Return on a refused node toggles it open and shut; the drop-down stays.
  Key(Tree, Qt::Key_Return);
  EXPECT_TRUE(A->Expanded());
  EXPECT_TRUE(Tree->DroppedDown());
  EXPECT_EQ(Rows(), 4);
  Key(Tree, Qt::Key_Return);
  EXPECT_FALSE(A->Expanded());
  EXPECT_EQ(Rows(), 2);
  // Escape puts the committed node back.
  Key(Tree, Qt::Key_Escape);
  EXPECT_FALSE(Tree->DroppedDown());
  EXPECT_EQ(Tree->GetSelected(), E);
  EXPECT_EQ(Selects, 0);
  // Arrows move inside the open tree while the face keeps the focus; Return
  // on a leaf chooses it.
  Tree->SetDroppedDown(true);
  // Reopened, the tree starts from the committed "e". With "a" collapsed, Up leads straight to
  // "a"; Right expands it, and two Downs go to "b" and then to "d", because "b" is collapsed and
  // hides "c".
  Key(Tree, Qt::Key_Up);
  EXPECT_EQ(Tree->TreeView()->GetSelected(), A);
  EXPECT_EQ(Tree->GetSelected(), E);
  EXPECT_EQ(QApplication::focusWidget(), Tree->Widget());
  Key(Tree, Qt::Key_Right);
  Key(Tree, Qt::Key_Down);
  Key(Tree, Qt::Key_Down);
  EXPECT_EQ(Tree->TreeView()->GetSelected(), D);
  Key(Tree, Qt::Key_Return);
  EXPECT_FALSE(Tree->DroppedDown());
  EXPECT_EQ(Tree->GetSelected(), D);
  EXPECT_EQ(Selects, 1);
}

TEST_F(UiComboTreeTest, AFreedNodeIsForgotten)
{
  Tree->SetSelected(C);
  Tree->SetDroppedDown(true);
  // Freeing "b" frees its child "c", the committed node, while the tree is open. The combo must
  // let go of it at once, and closing afterwards must not bring the old pointer back.
  delete B;
  EXPECT_EQ(Tree->GetSelected(), nullptr);
  Tree->SetDroppedDown(false);
  EXPECT_EQ(Tree->GetSelected(), nullptr);
  EXPECT_EQ(UiNodePath(nullptr), "");
}

TEST_F(UiDropCtrlsTest, TimeZonesGroupedByRegion)
{
  auto* t = Make<TUiTimeZoneEdit>();
  // Before any choice and on the automatic entry the value is empty.
  EXPECT_EQ(t->GetItemIndex(), -1);
  EXPECT_EQ(t->GetValue(), "");
  TUiTreeNode* first = t->Items().GetFirstNode();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Text(), STimeZoneAutoDetect);
  struct TCase {
    const char* Set;
    const char* Value;
    const char* Path;
  };
  // An unknown name falls back to the automatic entry, whose value is empty. Underscores are shown
  // as spaces in the tree, but the value keeps them.
  const TCase cases[] = {
      {"", "", STimeZoneAutoDetect},
      {"Nowhere/Special", "", STimeZoneAutoDetect},
      {"UTC", "UTC", "(UTC) Coordinated Universal Time"},
      {"America/Argentina/Buenos_Aires", "America/Argentina/Buenos_Aires", "America/Argentina/Buenos Aires"},
      {"Europe/Paris", "Europe/Paris", "Europe/Paris"},
  };
  for (const TCase& k : cases) {
    // Starts from a real zone, so that an empty result must come from the second call and not from
    // a value that was never set.
    t->SetValue("Europe/Paris");
    t->SetValue(k.Set);
    EXPECT_EQ(t->GetValue(), k.Value) << k.Set;
    EXPECT_EQ(UiNodePath(t->GetSelected()), k.Path) << k.Set;
  }
  // Region, sub-region and leaf, each a node of its own.
  t->SetValue("America/Argentina/Buenos_Aires");
  TUiTreeNode* leaf = t->GetSelected();
  // Checked before the parents are read below, as a missing level would be a null pointer there.
  ASSERT_TRUE(leaf && leaf->GetParent() && leaf->GetParent()->GetParent());
  EXPECT_EQ(leaf->GetParent()->Text(), "Argentina");
  EXPECT_EQ(leaf->GetParent()->GetParent()->Text(), "America");
  EXPECT_EQ(leaf->GetParent()->GetParent()->GetParent(), nullptr);
  // A group node cannot be chosen.
  t->SetDroppedDown(true);
  t->TreeView()->SetSelected(leaf->GetParent());
  // CanAccept judges the node selected in the open tree, not the committed one.
  EXPECT_FALSE(t->CanAccept());
  t->TreeView()->SetSelected(leaf);
  EXPECT_TRUE(t->CanAccept());
  LclTestShot(*Popup(t), "drop-timezone");
  t->SetDroppedDown(false);
  // Each leaf's index gives its zone back.
  for (int i : {0, 1, 2, 40}) {
    t->SetItemIndex(i);
    EXPECT_EQ(t->GetItemIndex(), i);
  }
  // An index past the last zone clears the choice; it neither keeps the previous 40 nor stops at
  // the end of the list.
  t->SetItemIndex(100000);
  EXPECT_EQ(t->GetItemIndex(), -1);
}

// Opening shows the chosen zone: its region and sub-region expanded, its
// row scrolled into the open tree.
TEST_F(UiDropCtrlsTest, OpeningShowsTheChosenZone)
{
  auto* t = Make<TUiTimeZoneEdit>();
  t->SetValue("America/Argentina/Buenos_Aires");
  TUiTreeNode* leaf = t->GetSelected();
  ASSERT_NE(leaf, nullptr);
  t->SetDroppedDown(true);
  ASSERT_TRUE(t->DroppedDown());
  // True when every parent is expanded; whether the row is also scrolled into view is what the
  // rectangle checks below are for.
  EXPECT_TRUE(leaf->IsVisible());
  auto* viewport = static_cast<QAbstractScrollArea*>(Popup(t))->viewport();
  const TRect r = leaf->DisplayRect(false);
  EXPECT_FALSE(r.IsEmpty());
  EXPECT_GE(r.Top, 0);
  EXPECT_LE(r.Bottom, viewport->height());
  // Looks the node up again from its rectangle, which shows that the row is really drawn where
  // DisplayRect says.
  EXPECT_EQ(t->TreeView()->GetNodeAt(r.Left + 2, (r.Top + r.Bottom) / 2), leaf);
  LclTestShot(*Popup(t), "drop-timezone-chosen");
  t->SetDroppedDown(false);
  EXPECT_EQ(t->GetValue(), "America/Argentina/Buenos_Aires");
}

TEST_F(UiDropCtrlsTest, TreeButtonFollowsItsActionAndGivesTheFocusBack)
{
  Other->SetFocus();
  // Built by hand because Make would give it the focus, which has to stay on Other for the last
  // part of the test.
  auto* b = new TUiTreeButton(Form.get());
  b->SetParent(Form.get());
  b->SetBounds(200, 10, 40, 40);
  b->Items().AddNode(nullptr, "one", nullptr, naAdd);
  TUiAction action(Form.get());
  action.SetShortCaption("Views");
  action.SetImageIndex(3);
  b->SetAction(&action);
  EXPECT_EQ(b->Caption(), "Views");
  EXPECT_EQ(b->ImageIndex(), 3);
  // A later change to the action must reach the button without SetAction being called again.
  action.SetShortCaption("Panes");
  EXPECT_EQ(b->Caption(), "Panes");
  const int narrow = b->Height();
  // UiSetShowCaption is a function pointer, so it is checked before it is called.
  ASSERT_NE(UiSetShowCaption, nullptr);
  UiSetShowCaption(b, true);
  EXPECT_TRUE(b->ShowCaption());
  EXPECT_GT(b->Height(), narrow);
  EXPECT_FALSE(b->TabStop());
  IUiToolControl* tool = dynamic_cast<IUiTreeButton*>(b);
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->Action(), &action);

  // Names the control that must have the focus again once the drop-down is cancelled.
  Form->SetActiveControl(Other);
  QTest::mouseClick(b->Handle(), Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(b->DroppedDown());
  LclTestShot(*Form->Handle(), "drop-treebutton");
  Key(b, Qt::Key_Escape);
  EXPECT_FALSE(b->DroppedDown());
  EXPECT_EQ(Form->ActiveControl(), Other);
  EXPECT_EQ(QApplication::focusWidget(), Other->Widget());
  // The action is a local variable and goes at the end of this body, while the button lives on
  // until TearDown frees the form, so the link is cut first.
  b->SetAction(nullptr);
}

// The closed button's ink (caption and arrow) keeps the same margin on the
// right as on the left, in both looks.
TEST_F(UiDropCtrlsTest, TreeButtonArrowKeepsTheLeftMargin)
{
  auto* b = new TUiTreeButton(Form.get());
  b->SetParent(Form.get());
  // Sets the left edge and leaves the size to the button, since its own layout is what is
  // measured.
  b->SetLeft(200);
  b->SetCaption("Panes");
  b->SetShowCaption(true);
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    const QImage shot = b->Handle()->grab().toImage();
    // The corner pixel stands for the background, and whatever differs from it counts as ink.
    const QRgb background = shot.pixel(0, 0);
    // Start values beyond both ends: if no ink is found, right stays below left and the assertion
    // stops the test.
    int left = shot.width(), right = -1;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (shot.pixel(x, y) != background) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    ASSERT_GE(right, left) << (dark ? "dark" : "light");
    // The right margin is the number of columns after the last ink: in a width of 60 with ink from
    // 6 to 53 it is 60 - 1 - 53 = 6, equal to the left. One pixel of difference is allowed.
    EXPECT_LE(std::abs(left - (shot.width() - 1 - right)), 1) << (dark ? "dark" : "light") << " ink " << left << ".."
                                                                << right << " of " << shot.width();
  }
  LclTestSetDark(false);
}

// The hint a control answers for the pointer at P.
THintInfo HintAt(TControl& C, TPoint P)
{
  THintInfo info;
  info.HintControl = &C;
  info.CursorPos = P;
  info.CursorRect = C.ClientRect();
  // A starting text that no case expects, so an empty result means that the control cleared it and
  // did not simply leave it alone.
  info.HintStr = "plain";
  // The control answers by changing the structure behind the pointer. Perform returns after the
  // message is handled, so a local variable will do.
  C.Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  return info;
}

TEST_F(UiDropCtrlsTest, HintsShowCutTextsWhole)
{
  auto* c = Make<TUiCheckListComboBox>();
  c->AddItem("a rather long first item", nullptr);
  c->AddItem("and a second one as long", nullptr);
  c->AddItem("x", nullptr);
  struct TCase {
    const char* Name;
    bool First, Second, Focused;
    std::string Hint;
    TPoint At;
  };
  // At is the hint's expected place in the face's client coordinates: over the face, or at 23, the
  // face's height, which puts it just below so that a focused face stays readable.
  const TCase cases[] = {
      {"a short text has none", false, false, false, "", {}},
      {"a long text over the face", true, true, false, "a rather long first item, and a second one as long", {1, 1}},
      {"below the focused face", true, true, true, "a rather long first item, and a second one as long", {1, 23}},
  };
  for (const TCase& k : cases) {
    c->SetChecked(0, k.First);
    c->SetChecked(1, k.Second);
    // Checks "x" when the first item is unchecked, so the first case has a short text and not an
    // empty one.
    c->SetChecked(2, !k.First);
    if (k.Focused)
      c->SetFocus();
    else
      Other->SetFocus();
    const THintInfo info = HintAt(*c, {5, 5});
    EXPECT_EQ(info.HintStr, k.Hint) << k.Name;
    if (!k.Hint.empty()) {
      EXPECT_EQ(info.HintPos, c->ClientToScreen(k.At)) << k.Name;
    }
  }

  auto* tree = Make<TUiComboTree>(10, 60);
  tree->Items().AddNode(nullptr, "short", nullptr, naAdd);
  tree->Items().AddNode(nullptr, std::string(60, 'w'), nullptr, naAdd);
  tree->SetDroppedDown(true);
  // Narrowed after opening, since opening sets the size. At 80 pixels the 60 letters cannot fit,
  // while "short" still does.
  tree->TreeView()->SetBounds(tree->TreeView()->Left(), tree->TreeView()->Top(), 80, tree->TreeView()->Height());
  for (TUiTreeNode* n = tree->Items().GetFirstNode(); n; n = n->GetNextSibling()) {
    const TRect r = n->DisplayRect(true);
    const THintInfo info = HintAt(*tree->TreeView(), {r.Left + 2, (r.Top + r.Bottom) / 2});
    // A text that fits gets no hint; a cut one is given whole.
    EXPECT_EQ(info.HintStr, n->Text() == "short" ? "" : n->Text()) << n->Text();
  }
  tree->SetDroppedDown(false);
}

TEST(UiDropCtrlsStartUp, ClassHooksAreSet)
{
  ASSERT_NE(UiDropControlClass, nullptr);
  // Made without owner or parent: the class test must work on the object alone.
  TUiDummyDropControl face(nullptr);
  TEdit edit(nullptr);
  EXPECT_TRUE(UiDropControlClass(&face));
  EXPECT_FALSE(UiDropControlClass(&edit));
  EXPECT_EQ(UiSetShowCaption, &SetTreeButtonShowCaption);

  TForm form(nullptr);
  form.SetName("Form");
  // The reader creates these components from the class names in the text, so each class must have
  // been registered under its name at start-up.
  UiReadDesign(form,
               "object Form: TForm\n"
               "  object Checks: TUiCheckListComboBox\n  end\n"
               "  object Tree: TUiComboTree\n  end\n"
               "  object Button: TUiTreeButton\n  end\n"
               "  object Zone: TUiTimeZoneEdit\n  end\n"
               "end\n");
  // A component that was not created gives null, and so does one of another class, so each check
  // covers both.
  EXPECT_NE(dynamic_cast<TUiCheckListComboBox*>(form.FindComponent("Checks")), nullptr);
  EXPECT_NE(dynamic_cast<TUiComboTree*>(form.FindComponent("Tree")), nullptr);
  EXPECT_NE(dynamic_cast<TUiTreeButton*>(form.FindComponent("Button")), nullptr);
  EXPECT_NE(dynamic_cast<TUiTimeZoneEdit*>(form.FindComponent("Zone")), nullptr);
}

}  // namespace
