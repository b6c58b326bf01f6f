// Dialog buttons placed by the button panel (help left, confirming group
// right-aligned, tab order, hidden buttons parked, one added help button);
// speed buttons as radio groups, clicks only on release over the button,
// drop-down menus on click but not as context menus, asRight growing left;
// the Close button closing a window shown without a modal loop.
#include "UiButtons.h"

#include "LclMenus.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiForms.h"
#include "UiText.h"
#include "VtStrProcs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPoint>
#include <QTest>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using TMakeBtn = std::function<TUiSpecialBtn*(TComponent*)>;

// Wraps a constructor call so a case table can name button classes as values. Nothing is built
// until the loop calls the maker with its own form as owner, so each round gets new buttons.
template <typename T>
TMakeBtn MakeBtn()
{
  return [](TComponent* AOwner) -> TUiSpecialBtn* { return new T(AOwner); };
}

// Help requests end up in Topics instead of opening a help viewer, so a test can check both the
// keyword and how many requests were made.
class TUiCountingForm : public TUiForm {
public:
  using TUiForm::TUiForm;
  void InvokeHelpTopic(const std::string& AKeyword) override { Topics.push_back(AKeyword); }
  std::vector<std::string> Topics;
};

// Records where it was asked to pop up instead of showing.
class TUiRecordingMenu : public TPopupMenu {
public:
  using TPopupMenu::TPopupMenu;
  void Popup(int X, int Y) override { Shown.push_back(Point(X, Y)); }
  std::vector<TPoint> Shown;
};

// Walks the panel's own list, so a help button the panel added itself is counted along with those
// the test made. The cast also matches classes derived from TUiHelpBtn.
int HelpButtons(const TUiBtnPanel& Panel)
{
  int n = 0;
  for (int i = 0; i < Panel.Count(); ++i)
    if (dynamic_cast<TUiHelpBtn*>(Panel.Items(i))) ++n;
  return n;
}

}  // namespace

class UiDialogButtonsTest : public TLclWindowTest {
protected:
  UiDialogButtonsTest() : TLclWindowTest(360, 160) {}

public:
  // Public because the tests take its address through this class's name. They are derived classes,
  // and C++ does not let a derived class form a pointer to a protected member that way.
  void Count(void* /*Sender*/) { ++Fired; }
  // Starts at 0 in every test, since the framework builds a new fixture for each one. A test that
  // loops over cases and expects absolute counts has to reset it itself.
  int Fired = 0;
};

TEST(UiDialogButtons, PanelPlacesAndTabOrdersTheButtons)
{
  struct TCase {
    const char* Name;
    std::vector<TMakeBtn> Buttons;  // made in this order; Items follow it
    // For "ok cancel help", Left {2} and Right {1, 0} mean Help at the left edge, then Cancel and
    // OK in the right group with OK outermost.
    std::vector<int> Left;          // indexes into Buttons, left to right
    std::vector<int> Right;
    // True numbers the panel's buttons from 0 and puts the other control after them; false gives
    // the other control 0 and starts the buttons at 1.
    bool ItemTabOrder0;
  };
  // The first two cases differ in the tab order flag alone. Cancel has no fixed side: it joins
  // Help on the left in the wizard, but stays in the right group beside OK or between No and Yes.
  const std::vector<TCase> cases = {
      {"ok cancel help", {MakeBtn<TUiOkBtn>(), MakeBtn<TUiCancelBtn>(), MakeBtn<TUiHelpBtn>()}, {2}, {1, 0}, true},
      {"buttons after the others", {MakeBtn<TUiOkBtn>(), MakeBtn<TUiCancelBtn>(), MakeBtn<TUiHelpBtn>()}, {2}, {1, 0},
       false},
      {"wizard",
       {MakeBtn<TUiNextBtn>(), MakeBtn<TUiCancelBtn>(), MakeBtn<TUiBackBtn>(), MakeBtn<TUiHelpBtn>()},
       {3, 1},
       {2, 0},
       true},
      {"yes no cancel", {MakeBtn<TUiYesBtn>(), MakeBtn<TUiCancelBtn>(), MakeBtn<TUiNoBtn>()}, {}, {2, 1, 0}, true},
      {"close advanced", {MakeBtn<TUiCloseBtn>(), MakeBtn<TUiAdvancedBtn>()}, {1}, {0}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TUiForm form(nullptr, 0);
    form.SetBounds(0, 0, 420, 200);
    auto* panel = new TUiBtnPanel(&form);
    panel->SetParent(&form);
    panel->SetItemTabOrder0(c.ItemTabOrder0);
    // A plain button among the special ones. It must not show up in Count or Items, yet it takes
    // part in the tab order.
    auto* other = LclTestAdd<TButton>(*panel, 150, 8, 40, 23);
    std::vector<TUiSpecialBtn*> b;
    for (const TMakeBtn& make : c.Buttons) {
      b.push_back(make(&form));
      b.back()->SetParent(panel);
    }
    // Fatal on a mismatch, because the checks below assume that every button made here was
    // registered with the panel.
    ASSERT_EQ(panel->Count(), static_cast<int>(b.size()));
    EXPECT_EQ(panel->Items(0), b[0]);
    // An index one past the last button gives null rather than an error.
    EXPECT_EQ(panel->Items(panel->Count()), nullptr);

    // The left group starts 8 pixels in, with gaps of 7. If Help is 24 wide, the next button must
    // start at 8 + 24 + 7 = 39.
    int x = 8;
    for (int i : c.Left) {
      EXPECT_EQ(b[i]->Left(), x) << i;
      // Continues from where the button really is, not from where it was expected, so one
      // misplaced button does not make all the following ones fail too.
      x = b[i]->Left() + b[i]->Width() + 7;
    }
    // The right group is checked from the outside in. On a panel 420 wide the last button must end
    // at 412; if it is 75 wide it starts at 337, and its neighbour must end at 330.
    x = panel->Width() - 8;
    for (auto it = c.Right.rbegin(); it != c.Right.rend(); ++it) {
      EXPECT_EQ(b[*it]->Left() + b[*it]->Width(), x) << *it;
      x = b[*it]->Left() - 7;
    }
    for (TUiSpecialBtn* button : b) EXPECT_EQ(button->Top(), 8);

    // Tabbing follows the order on screen, not the order of creation. The wizard gives 3, 1, 2, 0:
    // Help, Cancel, Back, Next.
    std::vector<int> order = c.Left;
    order.insert(order.end(), c.Right.begin(), c.Right.end());
    const int first = c.ItemTabOrder0 ? 0 : 1;
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(b[order[i]]->TabOrder(), first + static_cast<int>(i));
    EXPECT_EQ(other->TabOrder(), c.ItemTabOrder0 ? static_cast<int>(b.size()) : 0);
  }
}

TEST(UiDialogButtons, FixedButtonsCarryTheirRoles)
{
  struct TCase {
    TMakeBtn Make;
    std::string Caption;
    TModalResult Result;
    bool Default;
    bool Cancel;
  };
  // Close reports mrCancel and answers to both Enter and Esc. Next shares mrOK with OK, while
  // Back, Help and Advanced carry mrNone and so do not end a modal dialog by their result.
  const std::vector<TCase> cases = {
      {MakeBtn<TUiOkBtn>(), "OK", mrOK, true, false},
      {MakeBtn<TUiCancelBtn>(), "Cancel", mrCancel, false, true},
      {MakeBtn<TUiCloseBtn>(), "Close", mrCancel, true, true},
      {MakeBtn<TUiYesBtn>(), "&Yes", mrYes, false, false},
      {MakeBtn<TUiNoBtn>(), "&No", mrNo, false, false},
      {MakeBtn<TUiAllBtn>(), "&All", mrAll, false, false},
      {MakeBtn<TUiNoToAllBtn>(), "N&o to All", mrNoToAll, false, false},
      {MakeBtn<TUiYesToAllBtn>(), "Yes to &All", mrYesToAll, false, false},
      {MakeBtn<TUiNextBtn>(), "&Next >", mrOK, true, false},
      {MakeBtn<TUiBackBtn>(), "< &Back", mrNone, false, false},
      {MakeBtn<TUiHelpBtn>(), "&Help", mrNone, false, false},
      {MakeBtn<TUiAdvancedBtn>(), "", mrNone, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Caption);
    TUiForm form(nullptr, 0);
    TUiSpecialBtn* b = c.Make(&form);
    b->SetName("Button1");  // the name never becomes the caption
    EXPECT_EQ(b->Caption(), c.Caption);
    EXPECT_FALSE(b->IsCaptionStored());
    EXPECT_EQ(b->ModalResult(), c.Result);
    EXPECT_EQ(b->Default(), c.Default);
    EXPECT_EQ(b->Cancel(), c.Cancel);
    EXPECT_EQ(b->AutoSize(), asLeft);
  }
}

TEST(UiDialogButtons, HidingCancelMovesOkToTheEdgeAndParksCancel)
{
  TUiForm form(nullptr, 0);
  form.SetBounds(0, 0, 420, 200);
  auto* panel = new TUiBtnPanel(&form);
  panel->SetParent(&form);
  auto* ok = new TUiOkBtn(&form);
  ok->SetParent(panel);
  auto* cancel = new TUiCancelBtn(&form);
  cancel->SetParent(panel);
  ASSERT_LT(ok->Left() + ok->Width(), panel->Width());
  // Cancel starts out directly left of OK, so OK is already the outer button before anything is
  // hidden.
  ASSERT_EQ(cancel->Left() + cancel->Width() + 7, ok->Left());

  cancel->Hide();
  EXPECT_EQ(ok->Left() + ok->Width(), panel->Width() - 8);
  // Parked with its right edge at 0, just outside the panel's left side.
  EXPECT_EQ(cancel->Left(), -cancel->Width());
  // Of the two places, 0 and 1, the hidden button takes the last, which leaves the first to OK.
  EXPECT_EQ(cancel->TabOrder(), 1);

  cancel->Show();
  EXPECT_EQ(cancel->Left() + cancel->Width() + 7, ok->Left());
}

TEST(UiDialogButtons, HelpBorderIconAddsOneHelpButton)
{
  {
    SCOPED_TRACE("added once");
    TUiCountingForm form(nullptr, 0);
    form.SetBorderIcons(TBorderIcons{biSystemMenu, biHelp});
    form.SetBounds(0, 0, 420, 200);
    auto* panel = new TUiBtnPanel(&form);
    panel->SetParent(&form);
    (new TUiOkBtn(&form))->SetParent(panel);
    // Each layout pass sees the help border icon again and must find the button added earlier
    // instead of adding another. The resize below is one more chance to get this wrong.
    for (int i = 0; i < 5; ++i) panel->RepositionControls();
    panel->SetBounds(0, 0, 400, 39);
    EXPECT_EQ(HelpButtons(*panel), 1);
    TUiSpecialBtn* help = panel->BtnOf(typeid(TUiHelpBtn));
    ASSERT_NE(help, nullptr);
    // The form owns the added button, just as it owns those the tests create, although the panel
    // is its parent.
    EXPECT_EQ(help->Owner(), &form);
    EXPECT_EQ(help->Left(), 8);
    EXPECT_EQ(help->Width(), 24);
    EXPECT_EQ(help->Height(), 24);
  }
  {
    SCOPED_TRACE("one there already");
    TUiCountingForm form(nullptr, 0);
    form.SetBorderIcons(TBorderIcons{biSystemMenu, biHelp});
    // The help button goes in before the panel joins the form, so it is already there when the
    // panel can first see the form's border icons.
    auto* panel = new TUiBtnPanel(&form);
    (new TUiHelpBtn(&form))->SetParent(panel);
    panel->SetParent(&form);
    panel->RepositionControls();
    EXPECT_EQ(HelpButtons(*panel), 1);
  }
  {
    SCOPED_TRACE("no help icon");
    // Border icons are left at their defaults here, so this case also relies on biHelp not being
    // among them.
    TUiCountingForm form(nullptr, 0);
    auto* panel = new TUiBtnPanel(&form);
    panel->SetParent(&form);
    (new TUiOkBtn(&form))->SetParent(panel);
    EXPECT_EQ(HelpButtons(*panel), 0);
  }
}

TEST(UiDialogButtons, HelpButtonOpensTheFormHelp)
{
  TUiCountingForm form(nullptr, 0);
  auto* edit = LclTestAdd<TButton>(form, 10, 10, 60, 23);
  // The help button has no keyword of its own, so the topic has to come from this other control on
  // the form.
  edit->SetHelpKeyword("compare-options");
  auto* help = LclTestAdd<TUiHelpBtn>(form, 10, 40, 24, 24);
  help->Click();
  EXPECT_EQ(form.Topics, std::vector<std::string>{"compare-options"});
}

TEST_F(UiDialogButtonsTest, CloseButtonClosesAWindowShownWithoutModalLoop)
{
  // Without a handler the click closes the window. With one, the handler runs and the window stays
  // open, which is why the expected visibility equals the flag.
  for (const bool handler : {false, true}) {
    SCOPED_TRACE(handler ? "with OnClick" : "without");
    TUiForm form(nullptr, 0);
    form.SetBounds(60, 60, 300, 120);
    auto* close = LclTestAdd<TUiCloseBtn>(form, 10, 10, 80, 23);
    Fired = 0;
    if (handler) close->OnClick = VtMethod<&UiDialogButtonsTest::Count>(this);
    form.Show();
    ASSERT_TRUE(form.Visible());
    QTest::mouseClick(close->Widget(), Qt::LeftButton, {}, QPoint(10, 10));
    // Lets queued events run first, so a close that is carried out later than the click is still
    // seen.
    QApplication::processEvents();
    EXPECT_EQ(Fired, handler ? 1 : 0);
    EXPECT_EQ(form.Visible(), handler);
  }
}

TEST_F(UiDialogButtonsTest, SpeedButtonsOfOneGroupActAsRadioButtons)
{
  auto* a = Make<TUiSpeedButton>(10, 10, 40, 22);
  auto* b = Make<TUiSpeedButton>(60, 10, 40, 22);
  auto* loose = Make<TUiSpeedButton>(110, 10, 40, 22);
  for (TUiSpeedButton* s : {a, b, loose}) {
    s->SetAutoCheck(true);
    s->OnClick = VtMethod<&UiDialogButtonsTest::Count>(this);
  }
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  // The steps build on each other: each row gives the state of all three buttons after its click,
  // starting from the row before. Reordering them changes the expected values.
  struct TStep {
    TUiSpeedButton* Clicked;
    bool A, B, Loose;
  };
  const std::vector<TStep> steps = {
      {a, true, false, false},     // checks
      {a, true, false, false},     // the checked one stays checked
      {b, false, true, false},     // the other takes it over
      {loose, false, true, true},  // no group: a toggle
      {loose, false, true, false},
  };
  int clicks = 0;
  for (const TStep& s : steps) {
    QTest::mouseClick(s.Clicked->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
    ++clicks;
    EXPECT_EQ(a->Checked(), s.A);
    EXPECT_EQ(b->Checked(), s.B);
    EXPECT_EQ(loose->Checked(), s.Loose);
    // OnClick fires on every click, even the second one on a, which leaves its checked state as it
    // was.
    EXPECT_EQ(Fired, clicks);
  }
}

TEST_F(UiDialogButtonsTest, SpeedButtonClicksOnlyWhenReleasedOverIt)
{
  auto* s = Make<TUiSpeedButton>(10, 10, 40, 22);
  s->OnClick = VtMethod<&UiDialogButtonsTest::Count>(this);
  QWidget* w = s->Widget();
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(s->Pressed());
  // The point is relative to the button, which is 40 x 22, so (80, 40) lies outside it on both
  // axes.
  QTest::mouseMove(w, QPoint(80, 40));
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(80, 40));
  EXPECT_FALSE(s->Pressed());
  EXPECT_EQ(Fired, 0);

  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Fired, 1);
  // A disabled button ignores the click, so the count stays at 1.
  s->SetEnabled(false);
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Fired, 1);
}

TEST_F(UiDialogButtonsTest, DropDownOpensOnClickBelowTheButtonNotAsContextMenu)
{
  auto* menu = new TUiRecordingMenu(Window.get());
  auto* s = Make<TUiSpeedButton>(10, 10, 40, 22);
  s->SetPopupMenu(menu);
  s->SetDropDown(true);
  auto* bit = Make<TUiBitBtn>(60, 10, 60, 24);
  bit->SetPopupMenu(menu);
  bit->SetDropDown(true);
  // Both buttons share one menu, so its record is cleared each round. The vector type is spelled
  // out because the two pointers have different types and a bare list could not be deduced.
  for (TControl* c : std::vector<TControl*>{s, bit}) {
    menu->Shown.clear();
    c->Perform(WM_CONTEXTMENU, 0, LclPointToLParam(5, 5));
    EXPECT_TRUE(menu->Shown.empty());
    QTest::mouseClick(c->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(menu->Shown.size(), 1u);
    // The menu opens at the button's bottom left corner in screen coordinates: client point (0,
    // 22) for the speed button and (0, 24) for the other.
    EXPECT_EQ(menu->Shown[0], c->ClientToScreen(Point(0, c->Height())));
    EXPECT_EQ(menu->PopupComponent(), c);
  }
  // Without DropDown the menu is an ordinary context menu.
  s->SetDropDown(false);
  menu->Shown.clear();
  s->Perform(WM_CONTEXTMENU, 0, LclPointToLParam(5, 5));
  EXPECT_EQ(menu->Shown.size(), 1u);
}

TEST_F(UiDialogButtonsTest, SpeedButtonAutoSize)
{
  const std::string longer = "A longer caption";
  // Measured without the "&", which marks the accelerator and takes no width, plus 16 pixels of
  // padding. If "Go" is 18 wide the button is 34; a 16 pixel image beside it plus a gap of 8 makes
  // 58.
  const int text = UiTextWidth(Window->Font(), "Go") + 16;
  struct TCase {
    const char* Name;
    TUiAutoSize AutoSize;
    TUiBtnLayout Layout;
    bool Glyph;
    int Width;  // for "&Go"
  };
  const std::vector<TCase> cases = {
      {"keeps the left edge", asLeft, blImageLeft, false, text},
      {"keeps the right edge", asRight, blImageLeft, false, text},
      {"image beside", asLeft, blImageLeft, true, text + 16 + 8},
      {"image above adds nothing", asLeft, blImageTop, true, text},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* s = Make<TUiSpeedButton>(200, 10, 23, 22);
    if (c.Glyph) {
      TBitmap glyph;
      LclTestFillBitmap(glyph, 16, 16, clRed);
      s->SetGlyph(&glyph);
    }
    s->SetLayout(c.Layout);
    s->SetCaption("&Go");
    s->SetAutoSize2(c.AutoSize);
    EXPECT_EQ(s->Width(), c.Width);
    // Both edges are read after the first sizing, which has already changed the width from 23. The
    // longer caption must then move one edge and leave the other where it is.
    const int right = s->Left() + s->Width();
    const int left = s->Left();
    s->SetCaption(longer);
    EXPECT_GT(s->Width(), c.Width);
    if (c.AutoSize == asRight)
      EXPECT_EQ(s->Left() + s->Width(), right);
    else
      EXPECT_EQ(s->Left(), left);
    // Removed by hand so the next case does not put its button on top of this one.
    delete s;
  }
}

TEST_F(UiDialogButtonsTest, SpeedButtonAcceleratorClicks)
{
  auto* s = Make<TUiSpeedButton>(10, 10, 60, 22);
  s->SetCaption("&Swap");
  s->OnClick = VtMethod<&UiDialogButtonsTest::Count>(this);
  TLMKey key;
  key.Msg = CM_DIALOGCHAR;
  key.CharCode = 'S';
  EXPECT_TRUE(s->DialogChar(key));
  // W occurs in "Swap" but is not the marked letter, so the key is refused and the count stays at
  // 1.
  key.CharCode = 'W';
  EXPECT_FALSE(s->DialogChar(key));
  EXPECT_EQ(Fired, 1);
}

TEST_F(UiDialogButtonsTest, ShowMoreButtonTogglesAndNamesItsHint)
{
  auto* s = Make<TUiShowMoreButton>(10, 10, 22, 22);
  s->SetHint("ignored");
  s->OnClick = VtMethod<&UiDialogButtonsTest::Count>(this);
  for (const bool checked : {true, false}) {
    QTest::mouseClick(s->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(s->Checked(), checked);
    THintInfo info;
    // Filled with the button's own hint first, so the check shows that the message handler
    // replaces "ignored" with its own text.
    info.HintStr = s->Hint();
    s->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
    // The hint names what the next click will do, not the present state: a checked button offers
    // "Show Less".
    EXPECT_EQ(info.HintStr, checked ? "Show Less" : "Show More");
  }
  EXPECT_EQ(Fired, 2);
}

// Makes no checks of its own; the picture is for looking at. Both panels get Help and Cancel
// before the confirming buttons, so the placement seen is the panel's work.
TEST_F(UiDialogButtonsTest, Screenshots)
{
  auto* rows = Make<TUiPanel>(0, 0, 360, 120);
  auto* panel = new TUiBtnPanel(Window.get());
  panel->SetParent(rows);
  (new TUiHelpBtn(Window.get()))->SetParent(panel);
  (new TUiCancelBtn(Window.get()))->SetParent(panel);
  (new TUiOkBtn(Window.get()))->SetParent(panel);
  auto* wizard = new TUiBtnPanel(Window.get());
  wizard->SetAlign(alTop);
  wizard->SetParent(rows);
  (new TUiHelpBtn(Window.get()))->SetParent(wizard);
  (new TUiCancelBtn(Window.get()))->SetParent(wizard);
  (new TUiBackBtn(Window.get()))->SetParent(wizard);
  (new TUiNextBtn(Window.get()))->SetParent(wizard);

  // The speed buttons start 23 wide and grow to the right, so their left edges are set 70 pixels
  // apart to leave room for the captions.
  auto* toggle = Make<TUiSpeedButton>(10, 125, 23, 22);
  toggle->SetAutoCheck(true);
  toggle->SetCaption("Bold");
  toggle->SetAutoSize2(asLeft);
  toggle->SetChecked(true);
  auto* plain = Make<TUiSpeedButton>(80, 125, 23, 22);
  plain->SetCaption("Italic");
  plain->SetAutoSize2(asLeft);
  auto* drop = Make<TUiSpeedButton>(150, 125, 23, 22);
  drop->SetCaption("Options");
  drop->SetDropDown(true);
  drop->SetAutoSize2(asLeft);
  auto* more = Make<TUiShowMoreButton>(260, 125, 22, 22);
  (void)more;
  auto* bit = Make<TUiBitBtn>(10, 130 + 22 + 4, 90, 24);
  bit->SetCaption("Compare");
  auto* bitDrop = Make<TUiBitBtn>(110, 130 + 22 + 4, 90, 24);
  bitDrop->SetCaption("Merge");
  bitDrop->SetDropDown(true);
  // Pending layout and paint events are handled before the picture is taken.
  QApplication::processEvents();
  LclTestShot(*Window->Handle(), "dialog-buttons");
}
