// Buttons, boxes and the wrapped bars: members set by code and by input, with
// the events each must and must not fire.
#include "LclButtons.h"
#include "LclComCtrlsBars.h"

#include "LclClasses.h"
#include "LclControls.h"
#include "LclForms.h"
#include "LclStdCtrls.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace {

// Writes "<name>:<event>" for every event it gets.
struct TEventLog {
  std::vector<std::string> Lines;
  std::string Last;
  // Events hand their sender over as void*, so the cast holds only for senders that are
  // TComponents. The name must have been set beforehand, or the line starts with a bare colon.
  void Add(void* Sender, const char* Event)
  {
    Lines.push_back(static_cast<TComponent*>(Sender)->Name() + ":" + Event);
  }
  void Click(void* Sender) { Add(Sender, "click"); }
  void Change(void* Sender) { Add(Sender, "change"); }
  // Joins the lines with single spaces, in the order they came, and empties the log, so a check
  // sees just what came since the last Take. Two lines "Box:change" and "Box:click" give
  // "Box:change Box:click"; no event gives an empty string.
  std::string Take()
  {
    std::string s;
    for (const std::string& l : Lines) s += (s.empty() ? "" : " ") + l;
    Lines.clear();
    return s;
  }
};

class LclButtons : public testing::Test {
protected:
  // Runs before each test on a fresh fixture. The form is already showing when the tests add
  // controls, so these steps work on live widgets; LclButtonsLazy covers the other order.
  void SetUp() override
  {
    Form.SetBounds(0, 0, 400, 300);
    Form.Show();
  }
  // The form is both owner and parent: as owner it frees the control, so the tests keep plain
  // pointers and delete nothing. The name is what the log prints for the control.
  template <typename T>
  T* Add(const char* Name, int Top)
  {
    auto* c = new T(&Form);
    c->SetName(Name);
    c->SetParent(&Form);
    c->SetBounds(10, Top, 150, 24);
    return c;
  }
  // Binds the click alone. OnChange belongs to the particular control classes, so the tests set it
  // themselves.
  void Hook(TControl& C) { C.OnClick = VtMethod<&TEventLog::Click>(&Log); }
  // One step of a test: an action, the events it logs, and a check of the
  // state it leaves.
  struct TStep {
    const char* Name;
    std::function<void()> Act;
    // Compared as a whole with what Take returns, so both the order and the absence of further
    // events count. An empty string means that the action must fire nothing.
    const char* Events;
    std::function<bool()> State;
  };
  // The steps share their controls, so each starts from the state the one before it left, and
  // moving or removing one changes what the later ones see. Take empties the log even when the
  // comparison fails, so a wrong event does not spill into the next step.
  void Run(std::span<const TStep> Steps)
  {
    for (const TStep& c : Steps) {
      c.Act();
      EXPECT_EQ(Log.Take(), c.Events) << c.Name;
      EXPECT_TRUE(c.State()) << c.Name;
    }
  }

  TCustomControl Form{nullptr};
  TEventLog Log;
};

TEST_F(LclButtons, ByCodeAndByInput)
{
  auto* button = Add<TButton>("Button", 10);
  auto* box = Add<TCheckBox>("Box", 40);
  auto* grayBox = Add<TCheckBox>("Gray", 70);
  auto* radioA = Add<TRadioButton>("RadioA", 100);
  auto* radioB = Add<TRadioButton>("RadioB", 130);
  for (TControl* c : std::vector<TControl*>{button, box, grayBox, radioA, radioB}) Hook(*c);
  // The casts give the braced list a single element type, without which it cannot be deduced.
  // Check boxes and radio buttons share OnChange through TCustomCheckBox; the push button has no
  // place here.
  for (TCustomCheckBox* c : {static_cast<TCustomCheckBox*>(box), static_cast<TCustomCheckBox*>(grayBox),
                             static_cast<TCustomCheckBox*>(radioA), static_cast<TCustomCheckBox*>(radioB)})
    c->OnChange = VtMethod<&TEventLog::Change>(&Log);
  // Only this box may become gray. The other one keeps the default, and the "box grayed refused"
  // step relies on that: its state stays cbUnchecked and no event fires.
  grayBox->SetAllowGrayed(true);
  // Qt check boxes and radio buttons take clicks on their indicator and label, not over their
  // whole width. The point is 8 pixels from the left edge and at half of the 24 pixel height, so
  // it meets the indicator; the middle of a 150 pixel wide control could miss.
  const auto click = [](TControl* C) { QTest::mouseClick(C->Widget(), Qt::LeftButton, {}, QPoint(8, 12)); };

  // A set by code that changes the value fires change and then click, just as a mouse click does,
  // and setting the same value fires nothing. The gray box goes from unchecked to grayed to
  // checked in two clicks. Clicking radio B logs a change for A, which loses its check, but a
  // click for B alone. In the caption the single & is taken out, while the doubled one stays
  // doubled in Qt's text.
  const TStep cases[] = {
      {"button caption", [&] { button->SetCaption("&Save && Close"); }, "",
       [&] { return static_cast<QPushButton*>(button->Widget())->text() == "Save && Close"; }},
      {"button clicked", [&] { click(button); }, "Button:click", [] { return true; }},
      {"button space", [&] { QTest::keyClick(button->Widget(), Qt::Key_Space); }, "Button:click", [] { return true; }},
      {"box checked by code", [&] { box->SetChecked(true); }, "Box:change Box:click",
       [&] { return static_cast<QCheckBox*>(box->Widget())->isChecked(); }},
      {"box same value", [&] { box->SetChecked(true); }, "", [&] { return box->Checked(); }},
      {"box clicked", [&] { click(box); }, "Box:change Box:click", [&] { return box->State() == cbUnchecked; }},
      {"box grayed refused", [&] { box->SetState(cbGrayed); }, "", [&] { return box->State() == cbUnchecked; }},
      {"gray box click 1", [&] { click(grayBox); }, "Gray:change Gray:click", [&] { return grayBox->State() == cbGrayed; }},
      {"gray box click 2", [&] { click(grayBox); }, "Gray:change Gray:click", [&] { return grayBox->State() == cbChecked; }},
      {"radio A by code", [&] { radioA->SetChecked(true); }, "RadioA:change RadioA:click",
       [&] { return radioA->Checked() && !radioB->Checked(); }},
      {"radio B clicked", [&] { click(radioB); }, "RadioA:change RadioB:change RadioB:click",
       [&] {
         // Looks at the members and at A's Qt button too, since the control and its widget each
         // hold a checked state and the two must agree.
         return !radioA->Checked() && radioB->Checked() &&
                !static_cast<QRadioButton*>(radioA->Widget())->isChecked();
       }},
      {"radio B clicked again", [&] { click(radioB); }, "",
       [&] { return radioB->Checked() && static_cast<QRadioButton*>(radioB->Widget())->isChecked(); }},
  };
  Run(cases);
}

TEST_F(LclButtons, RadioGroupAndBars)
{
  auto* group = Add<TRadioGroup>("Group", 10);
  group->SetBounds(10, 10, 200, 120);
  group->Items().Add("One");
  group->Items().Add("Two");
  group->Items().Add("Three");
  Hook(*group);
  // The range is left at its default. The clamping step relies on its upper end of 10, where
  // position 99 lands.
  auto* track = Add<TTrackBar>("Track", 140);
  track->OnChange = VtMethod<&TEventLog::Change>(&Log);
  auto* pages = Add<TPageControl>("Pages", 170);
  pages->SetBounds(220, 10, 170, 120);
  // The form owns the sheets, while SetPageControl makes them pages. Ownership and page membership
  // are separate.
  for (const char* caption : {"First", "Second"}) {
    auto* sheet = new TTabSheet(&Form);
    sheet->SetCaption(caption);
    sheet->SetPageControl(pages);
  }
  // Bound after the sheets have joined, so that the log starts without anything their joining may
  // raise.
  pages->OnChange = VtMethod<&TEventLog::Change>(&Log);
  auto* progress = Add<TProgressBar>("Progress", 200);
  auto* tabs = static_cast<QTabWidget*>(pages->Widget());
  // Lets events that are already posted run, so the tab bar is laid out before a step asks for a
  // tab's rectangle and clicks in its middle.
  QTest::qWait(0);

  // Deleting the selected third item resets the index to -1 without a click. The track goes 4,
  // then 99 clamped to 10, then 9 by the Left key, then 5 when the maximum shrinks, with a change
  // for each move. Selecting a page by code is silent, while a click on its tab fires OnChange. A
  // marquee shows as a Qt maximum of 0, Qt's busy indicator, and the position of 20 is back once
  // the style is normal again.
  const TStep cases[] = {
      {"group index by code", [&] { group->SetItemIndex(1); }, "Group:click",
       [&] { return group->ItemButton(1)->isChecked() && !group->ItemButton(0)->isChecked(); }},
      {"group button clicked", [&] { QTest::mouseClick(group->ItemButton(2), Qt::LeftButton, {}, QPoint(5, 5)); },
       "Group:click", [&] { return group->ItemIndex() == 2 && !group->ItemButton(1)->isChecked(); }},
      {"group same button", [&] { QTest::mouseClick(group->ItemButton(2), Qt::LeftButton, {}, QPoint(5, 5)); }, "",
       [&] { return group->ItemIndex() == 2 && group->ItemButton(2)->isChecked(); }},
      {"group items changed", [&] { group->Items().Delete(2); }, "",
       [&] { return group->ItemIndex() == -1 && group->ItemButton(2) == nullptr; }},
      {"track by code", [&] { track->SetPosition(4); }, "Track:change",
       [&] { return static_cast<QSlider*>(track->Widget())->value() == 4; }},
      {"track same value", [&] { track->SetPosition(4); }, "", [] { return true; }},
      {"track clamped", [&] { track->SetPosition(99); }, "Track:change", [&] { return track->Position() == 10; }},
      {"track key", [&] { QTest::keyClick(track->Widget(), Qt::Key_Left); }, "Track:change",
       [&] { return track->Position() == 9; }},
      {"track range", [&] { track->SetMax(5); }, "Track:change", [&] { return track->Position() == 5; }},
      {"page by code", [&] { pages->SetActivePageIndex(1); }, "",
       [&] { return tabs->currentIndex() == 1 && pages->Pages(1)->Visible() && !pages->Pages(0)->Visible(); }},
      {"page tab clicked",
       [&] { QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center()); },
       "Pages:change", [&] { return pages->ActivePageIndex() == 0 && pages->Pages(0)->Visible(); }},
      {"page tab hidden", [&] { pages->Pages(1)->SetTabVisible(false); }, "",
       [&] { return tabs->count() == 1 && pages->ActivePageIndex() == 0; }},
      {"progress by code", [&] { progress->SetPosition(30); }, "",
       [&] { return static_cast<QProgressBar*>(progress->Widget())->value() == 30; }},
      {"progress clamped", [&] { progress->SetMax(20); }, "",
       [&] { return progress->Position() == 20 && static_cast<QProgressBar*>(progress->Widget())->maximum() == 20; }},
      {"progress marquee", [&] { progress->SetStyle(pbstMarquee); }, "",
       [&] { return static_cast<QProgressBar*>(progress->Widget())->maximum() == 0; }},
      {"progress normal", [&] { progress->SetStyle(pbstNormal); }, "",
       [&] { return static_cast<QProgressBar*>(progress->Widget())->value() == 20; }},
  };
  Run(cases);
  // By now the group has two items and the page control two sheets, one with its tab hidden. Index
  // 2 is therefore the first bad page index. The empty log below shows that a refused index fires
  // nothing.
  EXPECT_THROW(group->SetItemIndex(5), EListError);
  EXPECT_THROW(pages->SetActivePageIndex(2), EListError);
  EXPECT_EQ(Log.Take(), "");
}

}  // namespace

namespace {

// Follows the two dialog roles from the buttons to the form and back: a button registers itself as
// default or cancel control, the form's DialogKey clicks it, and the click leaves the button's
// modal result on the form.
TEST(LclButtonsForm, DefaultCancelAndModalResult)
{
  TForm form(nullptr);
  auto* ok = new TButton(&form);
  ok->SetDefault(true);  // before it is on the form
  ok->SetModalResult(mrOK);
  ok->SetParent(&form);
  auto* cancel = new TButton(&form);
  cancel->SetParent(&form);
  // The role is given after the parent here and before it for the other button. Both orders must
  // end with the form knowing its control.
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  EXPECT_EQ(form.DefaultControl(), ok);
  EXPECT_EQ(form.CancelControl(), cancel);

  TEventLog log;
  ok->SetName("Ok");
  ok->OnClick = VtMethod<&TEventLog::Click>(&log);
  // True means that the key was used. Return clicks the default button, which both sets the form's
  // modal result and runs OnClick.
  EXPECT_TRUE(form.DialogKey(VK_RETURN, {}));
  EXPECT_EQ(form.ModalResult(), mrOK);
  EXPECT_EQ(log.Take(), "Ok:click");
  // Cleared so that the mrCancel checked next can come only from the Escape key.
  form.SetModalResult(mrNone);
  EXPECT_TRUE(form.DialogKey(VK_ESCAPE, {}));
  EXPECT_EQ(form.ModalResult(), mrCancel);

  // The caption's accelerator clicks the button.
  ok->SetCaption("&Apply");
  form.Show();
  TLMKey key{CM_DIALOGCHAR, 'A', 0, 0};
  EXPECT_TRUE(ok->DialogChar(key));
  EXPECT_EQ(log.Take(), "Ok:click");
  // P is a letter of "&Apply" but not the one behind the &, so the button leaves the key to others
  // and does not click.
  key.CharCode = 'P';
  EXPECT_FALSE(ok->DialogChar(key));
  EXPECT_EQ(log.Take(), "");

  cancel->SetCancel(false);
  EXPECT_EQ(form.CancelControl(), nullptr);
  // The form still owns the button, so the pointer stays valid; only the parent is gone. With no
  // default control left, Return finds nothing to click and DialogKey returns false.
  ok->SetParent(nullptr);  // leaving the form takes its default role away
  EXPECT_EQ(form.DefaultControl(), nullptr);
  EXPECT_FALSE(form.DialogKey(VK_RETURN, {}));
}

// The focus decides which button shows itself as the default: a focused
// button, or the Default button while the focus is on a non-button.
TEST(LclButtonsForm, TheFocusMovesTheActiveDefault)
{
  TForm form(nullptr);
  auto* ok = new TButton(&form);
  auto* other = new TButton(&form);
  auto* edit = new TEdit(&form);
  int top = 10;
  for (TWinControl* c : std::initializer_list<TWinControl*>{ok, other, edit}) {
    c->SetParent(&form);
    c->SetBounds(10, top, 100, 24);
    top += 30;
  }
  ok->SetDefault(true);
  form.Show();
  // Qt gives the keyboard focus only to widgets of the active window, so the steps below cannot
  // work before the window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.Widget()));
  const auto shown = [](TButton* B) { return qobject_cast<QPushButton*>(B->Widget())->isDefault(); };
  struct TStep {
    TWinControl* Focus;
    bool OkActive, OtherActive;
  };
  int n = 0;
  // Focus on the plain button moves the active default to it, and focus on the edit gives it back
  // to the Default button. The last two steps pass straight between the two buttons, without a
  // non-button in between.
  for (const TStep& step : {TStep{other, false, true}, TStep{edit, true, false}, TStep{ok, true, false},
                            TStep{other, false, true}, TStep{ok, true, false}}) {
    step.Focus->SetFocus();
    // The focus may arrive through the event loop rather than within SetFocus, so this waits up to
    // five seconds. The checks below would otherwise read the state of the previous step.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ActiveControl() == step.Focus; }, 5000));
    SCOPED_TRACE(++n);
    // Active is the control's own answer and isDefault is what the Qt button draws. Both are
    // checked because the focus change has to reach the two of them.
    EXPECT_EQ(ok->Active(), step.OkActive);
    EXPECT_EQ(other->Active(), step.OtherActive);
    EXPECT_EQ(shown(ok), step.OkActive);
    EXPECT_EQ(shown(other), step.OtherActive);
  }
}

}  // namespace

namespace {

// Counts the pixels of a column range of Image in the highlight colour.
int HighlightPixels(const QImage& Image, int FromX, int ToX, QColor Highlight)
{
  // ToX is exclusive. Only exact matches count, so pixels blended with the background at an edge
  // are left out.
  int n = 0;
  for (int x = FromX; x < ToX; ++x)
    for (int y = 0; y < Image.height(); ++y)
      if (Image.pixelColor(x, y) == Highlight) ++n;
  return n;
}

// The sheets' widgets are the tab widget's pages: only the active one shows,
// inside the pane's frame.
TEST(LclPageControl, TheSheetsAreTheTabWidgetsPages)
{
  TCustomControl form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  auto* pages = LclTestAdd<TPageControl>(form, 10, 10, 280, 180);
  std::vector<TTabSheet*> sheets;
  for (const char* caption : {"First", "Second", "Third"}) {
    auto* sheet = new TTabSheet(&form);
    sheet->SetCaption(caption);
    sheet->SetPageControl(pages);
    auto* button = new TButton(&form);
    button->SetCaption(caption);
    button->SetParent(sheet);
    // The size is read before the sheet is pushed, so the buttons stand at 10, 50 and 90, and the
    // sheets look different in a picture.
    button->SetBounds(10 + 40 * static_cast<int>(sheets.size()), 10, 100, 26);
    sheets.push_back(sheet);
  }
  form.Show();
  auto* tabs = static_cast<QTabWidget*>(pages->Widget());
  ASSERT_EQ(tabs->count(), 3);
  for (int i = 0; i < 3; ++i) {
    // Checked first because a null on both sides would let the comparison below pass.
    ASSERT_NE(sheets[i]->Widget(), nullptr) << i;
    EXPECT_EQ(tabs->widget(i), sheets[i]->Widget()) << i;
  }

  // Compares three views of the same fact: the control's index, the tab widget's index and which
  // sheet widget is visible. It reads all three sheets, so it can be used only while none of them
  // is freed.
  const auto expectShown = [&](int Active, const char* Step) {
    SCOPED_TRACE(Step);
    EXPECT_EQ(pages->ActivePageIndex(), Active);
    EXPECT_EQ(tabs->currentIndex(), Active);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sheets[i]->Widget()->isVisible(), i == Active) << i;
    // The sheet fills the pane inside its frame.
    QWidget* sheet = sheets[Active]->Widget();
    // Qt keeps pages inside an inner widget, so the corner is mapped to the tab widget's
    // coordinates first. Left and Top of a sheet must count from that same origin.
    const QRect placed(sheet->mapTo(tabs, QPoint(0, 0)), sheet->size());
    EXPECT_EQ(placed, QRect(QPoint(sheets[Active]->Left(), sheets[Active]->Top()), sheet->size()));
    EXPECT_EQ(sheet->size(), QSize(sheets[Active]->Width(), sheets[Active]->Height()));
  };
  expectShown(0, "first shown");
  pages->SetActivePageIndex(2);
  expectShown(2, "by code");
  QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
  expectShown(1, "by a click");
  LclTestShot(*form.Widget(), "PageControlSheets");

  // A sheet's widget made again is its page again; a freed sheet takes its tab.
  sheets[1]->RecreateWnd();
  ASSERT_EQ(tabs->count(), 3);
  // The new widget has to return to index 1, not to the end, and stay the current page although
  // the old one left the tab widget in between.
  EXPECT_EQ(tabs->widget(1), sheets[1]->Widget());
  expectShown(1, "recreated");
  // The tabs after the freed one move down: the second sheet goes from index 1 to 0 and stays the
  // active page. The first entry of the vector dangles from here on, so expectShown is no longer
  // called.
  delete sheets[0];
  EXPECT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->widget(0), sheets[1]->Widget());
  EXPECT_EQ(pages->ActivePage(), sheets[1]);
}

// A sheet's OnShow runs each time it becomes the shown page, by code or by a
// click on its tab, and not while it stays shown or when another one goes.
TEST(LclPageControl, OnShowWhenASheetBecomesTheShownPage)
{
  struct TShows {
    std::vector<std::string> Names;
    void Show(void* Sender) { Names.push_back(static_cast<TTabSheet*>(Sender)->Caption()); }
  } shows;
  TCustomControl form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  auto* pages = LclTestAdd<TPageControl>(form, 10, 10, 280, 180);
  for (const char* caption : {"First", "Second", "Third"}) {
    auto* sheet = new TTabSheet(&form);
    sheet->SetCaption(caption);
    // Set before the sheet joins, so that the first sheet's own showing is caught as well.
    sheet->OnShow = VtMethod<&TShows::Show>(&shows);
    sheet->SetPageControl(pages);
  }
  form.Show();
  auto* tabs = static_cast<QTabWidget*>(pages->Widget());
  // Index 2 shows "Third" once, since repeating it changes nothing. The click shows "Second", -1
  // shows no sheet and logs nothing, and index 1 then logs "Second" again because it had been
  // left. "First" comes from the start, when the form is shown.
  pages->SetActivePageIndex(2);
  pages->SetActivePageIndex(2);
  QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
  pages->SetActivePageIndex(-1);
  pages->SetActivePageIndex(1);
  EXPECT_EQ(shows.Names, (std::vector<std::string>{"First", "Third", "Second", "Second"}));
}

// A page control that owns its sheets frees them after its own part is gone:
// their tabs leaving reach it no more.
TEST(LclPageControl, FreedWithTheSheetsItOwns)
{
  TCustomControl form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  auto* pages = LclTestAdd<TPageControl>(form, 10, 10, 280, 180);
  for (const char* caption : {"First", "Second"}) {
    // Owned by the page control and not by the form as in the tests above, so deleting the page
    // control also deletes its sheets.
    auto* sheet = new TTabSheet(pages);
    sheet->SetCaption(caption);
    sheet->SetPageControl(pages);
  }
  pages->SetActivePageIndex(1);
  form.Show();
  // Makes sure that real tabs exist before the delete; without widgets the sheets would have no
  // tabs to take away.
  ASSERT_EQ(static_cast<QTabWidget*>(pages->Widget())->count(), 2);
  delete pages;
  EXPECT_EQ(form.ControlCount(), 0);
}

TEST(LclTrackBar, SelectionRangeDrawnOverTheGroove)
{
  TCustomControl form(nullptr);
  form.SetBounds(0, 0, 240, 60);
  auto* bar = LclTestAdd<TTrackBar>(form, 0, 0, 220, 40);
  bar->SetMax(100);
  // Keeps the thumb at the left end, clear of the columns counted below.
  bar->SetPosition(0);
  bar->SetSelStart(50);
  bar->SetSelEnd(80);
  form.Show();
  QWidget* w = bar->Widget();
  const QColor highlight = w->palette().color(QPalette::Highlight);
  // The grab paints the widget into an image, so the colours can be counted. With a width of 220
  // the columns counted inside the range are 121 to 153, and those before it 33 to 87.
  const QImage shown = w->grab().toImage();
  const int width = shown.width();
  // Inside the range (about 55% .. 75% of the way), not before it.
  EXPECT_GT(HighlightPixels(shown, width * 55 / 100, width * 70 / 100, highlight), 10);
  EXPECT_EQ(HighlightPixels(shown, width * 15 / 100, width * 40 / 100, highlight), 0);
  bar->SetShowSelRange(false);
  const QImage hidden = w->grab().toImage();
  EXPECT_EQ(HighlightPixels(hidden, width * 55 / 100, width * 70 / 100, highlight), 0);
}

}  // namespace

namespace {

// Rebuilds its group's items from the group's click handler.
struct TItemsRebuilder {
  TRadioGroup* Group = nullptr;
  int Clicks = 0;
  // Clear removes the very button whose click is being handled, so the group may not free it
  // before the handler and Qt's own mouse handling have returned.
  void Click(void* /*Sender*/)
  {
    ++Clicks;
    Group->Items().Clear();
    Group->Items().Add("Fresh");
  }
};

TEST(LclRadioGroup, ItemsChangedFromItsOwnClick)
{
  TCustomControl form(nullptr);
  form.SetBounds(0, 0, 200, 150);
  auto* group = new TRadioGroup(&form);
  group->SetParent(&form);
  group->Items().Add("One");
  group->Items().Add("Two");
  TItemsRebuilder rebuilder{group};
  group->OnClick = VtMethod<&TItemsRebuilder::Click>(&rebuilder);
  form.Show();
  // A QPointer turns null when its object is deleted, so it can tell a removed button from a freed
  // one without touching freed memory.
  QPointer<QAbstractButton> clicked = group->ItemButton(1);
  QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(rebuilder.Clicks, 1);
  // The item that was clicked no longer exists, and its index 1 must not be carried over to the
  // new list.
  EXPECT_EQ(group->ItemIndex(), -1);
  ASSERT_NE(group->ItemButton(0), nullptr);
  EXPECT_EQ(group->ItemButton(0)->text(), "Fresh");
  EXPECT_FALSE(clicked && clicked->isVisible());  // the old button is gone or going
  // Runs the pending deleteLater calls now. No event loop is running here to do so, and the old
  // button must really go instead of staying hidden.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(clicked.isNull());
}

}  // namespace

namespace {

TEST(LclGroupBox, AlignedChildrenSitBelowTheTitle)
{
  TGroupBox box(nullptr);
  box.SetCaption("Options");
  box.SetBounds(0, 0, 200, 120);
  auto* child = new TCustomControl(&box);
  child->SetParent(&box);
  child->SetAlign(alClient);
  box.Show();
  QWidget* w = box.Handle();
  // The child's widget covers the group box's contents, not its title.
  QStyleOptionGroupBox option;
  // The style works out the contents from the option, so the title and the parts shown must match
  // the real box. Without the text the rectangle would leave no room for a title.
  option.initFrom(w);
  option.rect = w->rect();
  option.text = "Options";
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  const QRect contents = w->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, w);
  // Guards the comparisons below: they would say little about the title if the contents began at
  // the very top.
  EXPECT_GT(contents.top(), 5);
  EXPECT_EQ(child->Widget()->geometry(), contents);
  EXPECT_EQ(box.ClientWidth(), contents.width());
  EXPECT_EQ(box.ClientHeight(), contents.height());
}

}  // namespace

namespace {

// State set before the widgets exist reaches them when they are made.
TEST(LclButtonsLazy, StateSetBeforeTheWidgetArrives)
{
  TCustomControl form(nullptr);
  form.SetBounds(0, 0, 400, 300);
  // Gives the parent last, after the caller has set the state, and sets only the top, so the
  // control keeps its default left and size.
  const auto place = [&](TControl* C, int Top) {
    C->SetParent(&form);
    C->SetTop(Top);
    return C;
  };
  auto* button = new TButton(&form);
  button->SetCaption("&Run");
  button->SetDefault(true);
  place(button, 0);
  auto* box = new TCheckBox(&form);
  // Must come before the gray state, which a box that does not allow it refuses.
  box->SetAllowGrayed(true);
  box->SetState(cbGrayed);
  box->SetCaption("Grey");
  place(box, 30);
  auto* radio = new TRadioButton(&form);
  radio->SetChecked(true);
  place(radio, 60);
  auto* group = new TRadioGroup(&form);
  group->Items().SetCommaText("a,b,c,d");
  // Four items in two columns make two rows: a and b on the left, c and d on the right, with c
  // level with a.
  group->SetColumns(2);
  group->SetItemIndex(3);
  place(group, 90);
  auto* track = new TTrackBar(&form);
  track->SetOrientation(trVertical);
  // The maximum goes first: against the default maximum of 10, a position of 20 would be cut down.
  track->SetMax(50);
  track->SetPosition(20);
  place(track, 200);
  auto* progress = new TProgressBar(&form);
  progress->SetMax(10);
  progress->SetPosition(4);
  place(progress, 230);
  auto* pages = new TPageControl(&form);
  for (const char* caption : {"One", "Two", "Three"}) {
    auto* sheet = new TTabSheet(&form);
    sheet->SetCaption(caption);
    sheet->SetPageControl(pages);
  }
  pages->SetActivePageIndex(2);
  place(pages, 250);
  // Confirms the premise of the test: so far the state lives in the controls alone, and Show makes
  // the widgets.
  EXPECT_EQ(button->Widget(), nullptr);
  form.Show();

  auto* qbutton = static_cast<QPushButton*>(button->Widget());
  EXPECT_EQ(qbutton->text(), "Run");
  EXPECT_TRUE(qbutton->isDefault());
  auto* qbox = static_cast<QCheckBox*>(box->Widget());
  EXPECT_TRUE(qbox->isTristate());
  EXPECT_EQ(qbox->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(qbox->text(), "Grey");
  EXPECT_TRUE(static_cast<QRadioButton*>(radio->Widget())->isChecked());
  ASSERT_NE(group->ItemButton(3), nullptr);
  EXPECT_TRUE(group->ItemButton(3)->isChecked());
  EXPECT_EQ(group->ItemButton(3)->text(), "d");
  // Two columns filled top to bottom: c and d in the second.
  EXPECT_EQ(group->ItemButton(0)->x(), group->ItemButton(1)->x());
  EXPECT_GT(group->ItemButton(2)->x(), group->ItemButton(0)->x());
  EXPECT_EQ(group->ItemButton(2)->y(), group->ItemButton(0)->y());
  auto* qtrack = static_cast<QSlider*>(track->Widget());
  EXPECT_EQ(qtrack->orientation(), Qt::Vertical);
  EXPECT_EQ(qtrack->maximum(), 50);
  EXPECT_EQ(qtrack->value(), 20);
  auto* qprogress = static_cast<QProgressBar*>(progress->Widget());
  EXPECT_EQ(qprogress->maximum(), 10);
  EXPECT_EQ(qprogress->value(), 4);
  auto* tabs = static_cast<QTabWidget*>(pages->Widget());
  EXPECT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->currentIndex(), 2);
  EXPECT_EQ(tabs->tabText(1), "Two");
  ASSERT_NE(pages->Pages(2)->Widget(), nullptr);
  EXPECT_TRUE(pages->Pages(2)->Widget()->isVisible());
  EXPECT_FALSE(pages->Pages(0)->Visible());  // hidden sheets get their widget when shown
}

}  // namespace
