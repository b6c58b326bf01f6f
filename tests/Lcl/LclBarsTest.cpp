// The drawn bars: tool bar placement with rows and OnButtonsPlaced, separators,
// drop-down buttons, check buttons, and status bar panels.
#include "LclComCtrlsBars.h"

#include "LclActions.h"
#include "LclControls.h"
#include "LclMenus.h"
#include "LclScrolling.h"
#include "LclSpin.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A popup menu that records where it was asked to show.
class TRecordingMenu : public TPopupMenu {
public:
  using TPopupMenu::TPopupMenu;
  std::vector<TPoint> Shown;
  // The base Popup is not called, so no real menu opens and the test runs straight on to look at
  // the recorded point.
  void Popup(int X, int Y) override { Shown.push_back(Point(X, Y)); }
};

// Its methods are bound to the controls' events with VtMethod, which needs the address of an
// instance, so the instance has to live as long as the bar can still raise events.
struct TPlacedLog {
  int Calls = 0;
  std::vector<TControl*> Controls;
  // Pixels added to the left of the last button's rectangle; at 0 the handler leaves the layout as
  // the bar made it.
  int ShiftLast = 0;
  // Rects comes by reference and holds the places worked out by the bar, so what the handler
  // writes there is where the buttons end up.
  void Placed(void* /*Sender*/, const std::vector<TControl*>& AControls, std::vector<TRect>& Rects)
  {
    ++Calls;
    Controls = AControls;
    // An empty layout is possible, and back() on an empty vector is undefined, hence the check.
    if (!Rects.empty()) OffsetRect(Rects.back(), ShiftLast, 0);
  }
  int Clicks = 0;
  void Click(void* /*Sender*/) { ++Clicks; }
};

// The form is 100 wide and each plain button 20 by 22, so a row holds at most five plain buttons
// and the tests can give exact bounds.
class LclToolBar : public testing::Test {
protected:
  void SetUp() override
  {
    Form.SetBounds(0, 0, 100, 200);
    Bar = new TToolBar(&Form);
    Bar->SetParent(&Form);
    // Without edge borders the rows start at (0, 0) and the bar's height is just the sum of its
    // rows, which the expected values count on.
    Bar->SetEdgeBorders({});
    Bar->SetButtonWidth(20);
    Bar->SetButtonHeight(22);
    Bar->OnButtonsPlaced = VtMethod<&TPlacedLog::Placed>(&Log);
  }
  // The style is set before the parent, so the button already has it when it joins the bar. The
  // form owns the button, so tests don't delete it.
  TToolButton* Add(TToolButtonStyle Style = tbsButton)
  {
    auto* b = new TToolButton(&Form);
    b->SetStyle(Style);
    b->SetParent(Bar);
    return b;
  }

  TPlacedLog Log;  // outlives the form, whose freeing still places buttons
  // Members are destroyed in reverse order of declaration, so this has to stay below Log.
  TCustomControl Form{nullptr};
  TToolBar* Bar = nullptr;
};

TEST_F(LclToolBar, PlacesInInsertionOrderWithRows)
{
  // Differs from the first row's 22, so the tops of the rows (0, 22, 38) show which height was
  // used for which row.
  Bar->SetNewRowButtonHeight(16);
  std::vector<TToolButton*> b;
  b.push_back(Add());
  b.push_back(Add());
  b.push_back(Add(tbsSeparator));  // 8 wide
  b.push_back(Add());
  b.push_back(Add());               // 68 + 20 > 100: the next row
  b.push_back(Add());
  b[5]->SetWrap(true);
  b.push_back(Add());               // after a Wrap: the third row
  b[0]->SetLeft(300);               // moved by code: the order still counts
  Bar->ReAlign();

  // Lefts add up the widths before them: 0, 20, 40, then 40 + 8 = 48 after the separator, then 68.
  // The sixth button would end at 88 + 20 = 108, past the form's 100, so it opens the second row
  // at 22; the third row starts at 22 + 16 = 38.
  const TRect expected[] = {
      Bounds(0, 0, 20, 22),  Bounds(20, 0, 20, 22), Bounds(40, 0, 8, 22),  Bounds(48, 0, 20, 22),
      Bounds(68, 0, 20, 22), Bounds(0, 22, 20, 16), Bounds(0, 38, 20, 16),
  };
  // The fifth button fits (68 + 20 = 88); rows start with the sixth (a Wrap
  // forces the seventh down).
  for (std::size_t i = 0; i < b.size(); ++i) EXPECT_EQ(b[i]->BoundsRect(), expected[i]) << i;
  EXPECT_EQ(Bar->RowCount(), 3);
  EXPECT_EQ(Bar->Height(), 22 + 16 + 16);  // AutoSize: the rows' height
  // Separators are reported to the handler too, in insertion order. The assertion stops the test
  // on a different count, since the loop below indexes both lists.
  ASSERT_EQ(Log.Controls.size(), b.size());
  for (std::size_t i = 0; i < b.size(); ++i) EXPECT_EQ(Log.Controls[i], b[i]);

  // A hidden button leaves no gap; not wrapable: one row however long.
  b[1]->Hide();
  // Hiding is enough to close the gap; no ReAlign is called here.
  EXPECT_EQ(b[2]->Left(), 20);
  Bar->SetWrapable(false);
  // A break can also come from a button's own Wrap, so it is cleared as well before a single row
  // is expected.
  b[5]->SetWrap(false);
  EXPECT_EQ(Bar->RowCount(), 1);
  // With the second button hidden the lefts run 0, 20, 28, 48, 68, 88, so the last button ends at
  // 108 and stays in the row although the bar is only 100 wide.
  EXPECT_EQ(b.back()->BoundsRect(), Bounds(88, 0, 20, 22));
  EXPECT_EQ(Bar->Height(), 22);
}

// A tool button that widens its preferred size to 7/6 of its height.
class TWideToolButton : public TToolButton {
public:
  using TToolButton::TToolButton;
  void GetPreferredSize(int& PreferredWidth, int& PreferredHeight, bool Raw, bool WithThemeSpace) override
  {
    TToolButton::GetPreferredSize(PreferredWidth, PreferredHeight, Raw, WithThemeSpace);
    // The multiplication has to come first, as 7 / 6 alone is 1 in integers. For a height of 22
    // this gives 154 / 6 = 25, plus 10 is 35, which beats the bar's width of 20.
    PreferredWidth = std::max(PreferredWidth, PreferredHeight * 7 / 6 + 10);
  }
};

// The bar and AutoSize take a button's overridden preferred size.
TEST_F(LclToolBar, PreferredSizeOfASubclass)
{
  TToolButton* plain = Add();
  auto* wide = new TWideToolButton(&Form);
  wide->SetParent(Bar);
  TToolButton* after = Add();
  Bar->ReAlign();
  EXPECT_EQ(plain->BoundsRect(), Bounds(0, 0, 20, 22));
  EXPECT_EQ(wide->BoundsRect(), Bounds(20, 0, 35, 22));  // 22 * 7 / 6 + 10
  EXPECT_EQ(after->Left(), 55);

  // This button has no parent, so its width can come only from AutoSize and not from a bar's
  // layout.
  TWideToolButton loose(nullptr);
  loose.SetBounds(0, 0, 10, 30);
  loose.SetAutoSize(true);
  EXPECT_EQ(loose.Width(), 45);  // 30 * 7 / 6 + 10
}

TEST_F(LclToolBar, ButtonsPlacedMayMoveThem)
{
  TToolButton* first = Add();
  TToolButton* last = Add();
  Log.ShiftLast = 30;
  // Placing may already have happened while the buttons were added, so the test compares with the
  // count so far instead of expecting a fixed number.
  const int calls = Log.Calls;
  Bar->ReAlign();
  EXPECT_GT(Log.Calls, calls);
  EXPECT_EQ(first->Left(), 0);
  EXPECT_EQ(last->Left(), 50);  // placed at 20, moved by the handler
}

TEST_F(LclToolBar, ClicksCheckButtonsAndDropDowns)
{
  Form.Show();
  TToolButton* plain = Add();
  TToolButton* check = Add(tbsCheck);
  TToolButton* drop = Add(tbsDropDown);
  TToolButton* dropOnly = Add(tbsButtonDrop);
  auto* menu = new TRecordingMenu(&Form);
  drop->SetDropdownMenu(menu);
  dropOnly->SetDropdownMenu(menu);
  // All four buttons share one counter, so each check below also shows that no other button added
  // a click.
  for (TToolButton* b : {plain, check, drop, dropOnly}) b->OnClick = VtMethod<&TPlacedLog::Click>(&Log);
  EXPECT_EQ(drop->Width(), 32);  // the arrow part added

  QTest::mouseClick(plain->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Log.Clicks, 1);
  QTest::mouseClick(check->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(check->Down());
  QTest::mouseClick(check->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(check->Down());
  // Each click on the check button both toggles Down and raises OnClick, so two more clicks are
  // counted after the plain button's one.
  EXPECT_EQ(Log.Clicks, 3);
  // A press that leaves the button before the release is no click.
  QTest::mousePress(plain->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  // The button is 20 wide, so x = 50 lies outside it.
  QTest::mouseRelease(plain->Widget(), Qt::LeftButton, {}, QPoint(50, 5));
  EXPECT_EQ(Log.Clicks, 3);

  // The drop-down's face clicks; its arrow opens the menu below the button.
  QTest::mouseClick(drop->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Log.Clicks, 4);
  EXPECT_TRUE(menu->Shown.empty());
  // The button is 32 wide, so this is x = 28, inside the 12 pixels that the arrow adds to the
  // right of the face.
  QTest::mouseClick(drop->Widget(), Qt::LeftButton, {}, QPoint(drop->Width() - 4, 5));
  EXPECT_EQ(Log.Clicks, 4);
  ASSERT_EQ(menu->Shown.size(), 1u);
  // The menu opens at the button's lower left corner, given in screen coordinates.
  EXPECT_EQ(menu->Shown[0], drop->ClientToScreen(Point(0, drop->Height())));
  EXPECT_EQ(menu->PopupComponent(), drop);
  // On this style the face itself opens the menu: x = 5 was a click on the drop-down button above,
  // but here it adds a second popup and no click.
  QTest::mousePress(dropOnly->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(dropOnly->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(menu->Shown.size(), 2u);
  EXPECT_EQ(Log.Clicks, 4);

  delete menu;  // the buttons forget it
  EXPECT_EQ(drop->DropdownMenu(), nullptr);
  EXPECT_FALSE(drop->CheckMenuDropdown());
}

// Keeps the order of drawing as well as the rectangles, so a panel drawn twice or out of turn
// shows up.
struct TPanelLog {
  std::vector<std::pair<int, TRect>> Drawn;
  void Draw(void* /*Sender*/, TStatusPanel* Panel, const TRect& R) { Drawn.emplace_back(Panel->Index(), R); }
};

TEST(LclStatusBar, PanelsAndHints)
{
  TCustomControl form(nullptr);
  form.SetBounds(0, 0, 300, 100);
  auto* bar = new TStatusBar(&form);
  bar->SetParent(&form);
  EXPECT_EQ(bar->Top(), 100 - bar->Height());  // aligned to the bottom
  bar->Panels().Add()->SetWidth(80);
  bar->Panels().Add()->SetWidth(60);
  // Inserting at the front moves the others up by one, so the widths are now 40, 80, 60 and each
  // panel's Index follows its new place.
  bar->Panels().Insert(0)->SetWidth(40);
  EXPECT_EQ(bar->Panels().Count(), 3);
  EXPECT_EQ(bar->Panels().Items(1)->Width(), 80);
  EXPECT_EQ(bar->Panels().Items(1)->Index(), 1);
  EXPECT_EQ(bar->PanelRect(0), Rect(0, 0, 40, bar->ClientHeight()));
  EXPECT_EQ(bar->PanelRect(1), Rect(40, 0, 120, bar->ClientHeight()));
  EXPECT_EQ(bar->PanelRect(2), Rect(120, 0, 300, bar->ClientHeight()));  // the last takes the rest
  // An index past the last panel gives an empty rectangle, not an error.
  EXPECT_TRUE(IsRectEmpty(bar->PanelRect(3)));

  THintAction hint(nullptr);
  hint.SetHint("Copies the file");
  EXPECT_FALSE(bar->ExecuteAction(&hint));  // without AutoHint
  bar->SetAutoHint(true);
  EXPECT_TRUE(bar->ExecuteAction(&hint));
  EXPECT_TRUE(bar->SimplePanel());
  EXPECT_EQ(bar->SimpleText(), "Copies the file");
  // While the simple text is showing, the panels have no area of their own.
  EXPECT_TRUE(IsRectEmpty(bar->PanelRect(0)));
  hint.SetHint("");
  // An empty hint still counts as handled; it ends the simple text and brings the panels back.
  EXPECT_TRUE(bar->ExecuteAction(&hint));
  EXPECT_FALSE(bar->SimplePanel());
  TAction other(nullptr);
  // AutoHint is on here, so the refusal comes from the kind of action: only hint actions are
  // taken.
  EXPECT_FALSE(bar->ExecuteAction(&other));

  // Each panel is drawn through DrawPanel, which OnDrawPanel takes over.
  TPanelLog log;
  bar->OnDrawPanel = VtMethod<&TPanelLog::Draw>(&log);
  form.Show();
  // Rendering into a pixmap paints the bar at once, without waiting for the event loop, so the log
  // is complete on the next line.
  bar->Widget()->grab();
  ASSERT_EQ(log.Drawn.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(log.Drawn[i].first, i);
    EXPECT_EQ(log.Drawn[i].second, bar->PanelRect(i));
  }
}

}  // namespace

namespace {

// Both events go into one list of text lines, so their order can be compared as well as their
// values.
struct TScrollLog {
  std::vector<std::string> Lines;
  int Clamp = -1;  // OnScroll moves positions above this back to it (-1: never)
  void Change(void* /*Sender*/) { Lines.push_back("change"); }
  void Scroll(void* /*Sender*/, TScrollCode Code, int& Pos)
  {
    // Logged before the clamp below, so the line shows the position asked for and not the one the
    // handler settles on.
    Lines.push_back("scroll " + std::to_string(Code) + " " + std::to_string(Pos));
    if (Clamp >= 0 && Pos > Clamp) Pos = Clamp;
  }
  // Joins the lines with commas and empties the list, so the next case sees only its own events.
  std::string Take()
  {
    std::string s;
    for (const std::string& l : Lines) s += (s.empty() ? "" : ", ") + l;
    Lines.clear();
    return s;
  }
};

TEST(LclScrolling, ScrollBarSpinEditAndScrollBox)
{
  // Declared before the form, so it outlives the controls whose events are bound to it.
  TScrollLog log;
  TCustomControl form(nullptr);
  form.SetBounds(0, 0, 300, 300);
  auto* bar = new TScrollBar(&form);
  bar->SetParent(&form);
  // Position 0, range 0 to 100, page 10. The page keeps the highest position at 100 - 10 + 1 = 91,
  // which the case asking for 500 runs into.
  bar->SetParams(0, 0, 100, 10);
  bar->SetSmallChange(5);
  bar->SetLargeChange(20);
  // Bound after the range is set, so events from that step can't get into the first case's log.
  bar->OnChange = VtMethod<&TScrollLog::Change>(&log);
  bar->OnScroll = VtMethod<&TScrollLog::Scroll>(&log);
  auto* spin = new TSpinEdit(&form);
  spin->SetParent(&form);
  spin->SetTop(30);
  spin->SetMinValue(-5);
  spin->SetMaxValue(20);
  spin->OnChange = VtMethod<&TScrollLog::Change>(&log);
  auto* box = LclTestAdd<TScrollBox>(form, 0, 60, 200, 150);
  auto* inner = new TCustomControl(&form);
  inner->SetParent(box);
  inner->SetBounds(10, 10, 400, 500);
  form.Show();
  // Acting on the Qt widgets stands in for the user, and calling the Lcl setters for code. The
  // scroll bar raises OnScroll only for the user; OnChange comes either way.
  auto* qbar = static_cast<QScrollBar*>(bar->Widget());
  auto* qspin = static_cast<QSpinBox*>(spin->Widget());

  struct TCase {
    const char* Name;
    std::function<void()> Act;
    const char* Events;
    std::function<bool()> State;
  };
  // The cases depend on their order, as each starts where the last one ended. A line up takes the
  // bar from 91 to 86, a page of 10 to 76, and the next page down asks for 86, which the handler
  // turns into 78. The number after "scroll" is the scroll code.
  const TCase cases[] = {
      {"bar by code", [&] { bar->SetPosition(40); }, "change", [&] { return qbar->value() == 40; }},
      {"bar same", [&] { bar->SetPosition(40); }, "", [] { return true; }},
      {"bar clamped to the page", [&] { bar->SetPosition(500); }, "change", [&] { return bar->Position() == 91; }},
      {"bar line by user", [&] { qbar->triggerAction(QAbstractSlider::SliderSingleStepSub); },
       "scroll 0 86, change", [&] { return bar->Position() == 86; }},
      {"bar page by user", [&] { qbar->triggerAction(QAbstractSlider::SliderPageStepSub); },
       "scroll 2 76, change", [&] { return bar->Position() == 76; }},
      {"bar handler moves it", [&] { log.Clamp = 78; qbar->triggerAction(QAbstractSlider::SliderPageStepAdd); },
       "scroll 3 86, change", [&] { return bar->Position() == 78 && qbar->value() == 78; }},
      {"bar params", [&] { log.Clamp = -1; bar->SetParams(5, 0, 50, 0); }, "change",
       [&] { return bar->Position() == 5 && qbar->maximum() == 50; }},
      {"spin by code", [&] { spin->SetValue(7); }, "change", [&] { return qspin->value() == 7; }},
      {"spin clamped", [&] { spin->SetValue(99); }, "change", [&] { return spin->Value() == 20; }},
      {"spin key", [&] { QTest::keyClick(qspin, Qt::Key_Down); }, "change", [&] { return spin->Value() == 19; }},
      {"spin typed", [&] {
         // With the old 19 selected, typing replaces it. Each key changes the value, first to 1
         // and then to 12, which makes two events.
         qspin->findChild<QLineEdit*>()->selectAll();
         QTest::keyClicks(qspin, "12");
       }, "change, change", [&] { return spin->Value() == 12; }},
      {"spin range", [&] { spin->SetMaxValue(10); }, "change", [&] { return spin->Value() == 10; }},
  };
  for (const TCase& c : cases) {
    c.Act();
    EXPECT_EQ(log.Take(), c.Events) << c.Name;
    EXPECT_TRUE(c.State()) << c.Name;
  }

  // The scroll box: ranges from its child; scrolling moves the child.
  TControlScrollBar& vert = box->VertScrollBar();
  // The range reaches to the child's far edge, its offset included: 10 + 500 down and 10 + 400
  // across.
  EXPECT_EQ(vert.Range(), 510);
  EXPECT_EQ(box->HorzScrollBar().Range(), 410);
  EXPECT_TRUE(vert.IsScrollBarVisible());
  EXPECT_LT(box->ClientWidth(), 200 - 2);  // the vertical bar takes room
  vert.SetPosition(100);
  // The child's Top is its unscrolled 10 less the position: 10 - 100 = -90.
  EXPECT_EQ(inner->Top(), -90);
  vert.SetPosition(10000);
  EXPECT_EQ(vert.Position(), vert.MaxPosition());
  EXPECT_EQ(inner->Top(), 10 - vert.MaxPosition());
  auto* area = static_cast<QScrollArea*>(box->Widget());
  // Now from the Qt side: the Lcl position and the child have to follow the widget's own scroll
  // bar.
  area->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(vert.Position(), 0);
  EXPECT_EQ(inner->Top(), 10);
  box->Perform(WM_VSCROLL, scLineDown);
  EXPECT_EQ(vert.Position(), vert.Increment());
  EXPECT_EQ(area->verticalScrollBar()->value(), vert.Increment());
  // The child now ends at 10 + 50 = 60, well within the box's height of 150.
  inner->SetHeight(50);  // fits now: no bar, back at the top
  EXPECT_FALSE(vert.IsScrollBarVisible());
  EXPECT_EQ(vert.Position(), 0);
}

// The children's widgets lie in the scroll area's content widget, sized to
// their extent: scrolling moves them there and the viewport clips them (the
// frame and the bars stay clear of them).
TEST(LclScrolling, ScrollBoxChildrenLieInTheContentWidget)
{
  TCustomControl form(nullptr);
  form.SetBounds(0, 0, 260, 200);
  auto* box = LclTestAdd<TScrollBox>(form, 10, 10, 200, 150);
  auto* inner = new TCustomControl(&form);
  inner->SetParent(box);
  inner->SetBounds(10, 10, 400, 500);
  // Red marks the child's pixels, so the grabbed image shows where it was painted.
  inner->SetColor(clRed);
  form.Show();
  auto* area = static_cast<QScrollArea*>(box->Widget());
  QWidget* content = area->widget();
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(inner->Widget()->parentWidget(), content);
  EXPECT_EQ(content->size(), QSize(box->HorzScrollBar().Range(), box->VertScrollBar().Range()));
  // Maps anew on each call, so it gives the child's actual place on screen after every scroll,
  // independent of Left and Top.
  const auto inViewport = [&] { return inner->Widget()->mapTo(area->viewport(), QPoint(0, 0)); };
  EXPECT_EQ(inViewport(), QPoint(10, 10));

  box->VertScrollBar().SetPosition(100);
  box->HorzScrollBar().SetPosition(30);
  EXPECT_EQ(inner->Top(), -90);
  EXPECT_EQ(inner->Left(), -20);
  EXPECT_EQ(inViewport(), QPoint(-20, -90));
  // The viewport itself stays put just inside the frame; only what lies in it moves.
  EXPECT_EQ(area->viewport()->mapTo(area, QPoint(0, 0)), QPoint(area->frameWidth(), area->frameWidth()));

  const QImage image = area->grab().toImage();
  const QColor red(Qt::red);
  // The bar's centre is mapped into the area's coordinates, because the image is a grab of the
  // whole area.
  const QPoint vbar = area->verticalScrollBar()->mapTo(area, area->verticalScrollBar()->rect().center());
  const QPoint hbar = area->horizontalScrollBar()->mapTo(area, area->horizontalScrollBar()->rect().center());
  // The scrolled child spans from (-20, -90) to (380, 410), beyond the 200 by 150 box on every
  // side, so without clipping it would paint these points red.
  EXPECT_NE(image.pixelColor(image.width() / 2, 0), red) << "top frame";
  EXPECT_NE(image.pixelColor(0, image.height() / 2), red) << "left frame";
  EXPECT_NE(image.pixelColor(vbar), red) << "vertical bar";
  EXPECT_NE(image.pixelColor(hbar), red) << "horizontal bar";
  // Shows that the child was painted at all; without this the checks above would also pass on an
  // image with no red in it.
  EXPECT_EQ(image.pixelColor(area->frameWidth() + 5, area->frameWidth() + 5), red) << "inside the viewport";
  LclTestShot(*form.Widget(), "ScrollBoxScrolled");

  // Scrolled back by the user: the child is where it started.
  area->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
  area->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(inner->Top(), 10);
  EXPECT_EQ(inViewport(), QPoint(10, 10));
}

}  // namespace
