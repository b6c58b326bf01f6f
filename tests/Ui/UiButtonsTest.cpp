// Buttons size to their captions and keep the edge they name; check boxes and
// radio controls load silently and fire once for the firing operations; a
// button drag starts past 10 pixels and then clicks nothing; accelerators
// never click; a word-wrapped check box breaks at the last space that fits.
#include "UiButtons.h"

#include "LclDrag.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiControls.h"
#include "UiForms.h"
#include "UiStreaming.h"
#include "UiText.h"
#include "UiUtils.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPalette>
#include <QPoint>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

// Exercises the button controls in a real 480 by 260 window, largely through tables of cases: a
// case makes a fresh control, acts on it by property, direct call or simulated input, and then
// compares its size, text or state. Click events land in Count, and the total in Fired belongs to
// the whole fixture, so the looping tests that use it set it back to 0 for each case. Expected
// widths are measured with UiTextWidth instead of being written as constants, because they depend
// on the fonts at hand. Tests about help topics and stored designs build a form of their own.
class UiButtonsTest : public TLclWindowTest {
protected:
  UiButtonsTest() : TLclWindowTest(480, 260) {}

public:
  // Creates a control for the case lambdas, which hold only a UiButtonsTest reference. It has to
  // be public: TEST_F derives a class from the fixture, and C++ lets no derived class use a
  // protected member through a plain base reference.
  template <typename T>
  T* Add(int Left, int Top, int Width, int Height)
  {
    return Make<T>(Left, Top, Width, Height);
  }
  // Public for the same reason: the tests name it as &UiButtonsTest::Count from a derived class.
  void Count(void* /*Sender*/) { ++Fired; }
  int Fired = 0;
};

namespace {

class TUiButtonsHelpForm : public TUiForm {
public:
  using TUiForm::TUiForm;
  // Records the topic instead of opening any help, so a test can compare what a click asked for.
  void InvokeHelpTopic(const std::string& AKeyword) override { Topics.push_back(AKeyword); }
  std::vector<std::string> Topics;
};

}  // namespace

TEST_F(UiButtonsTest, AutoSizeKeepsTheNamedEdgeAndTheMinimum)
{
  struct TCase {
    const char* Name;
    TUiAutoSize AutoSize;
    std::string Caption;
    // Selects the expected width: the measured one when true, the minimum of 73 when false. The
    // asNone case doesn't look at it.
    bool Long;  // wider than the minimum
  };
  const std::string longCaption = "&A much longer caption than the button has room for";
  const TCase cases[] = {
      {"right edge kept", asRight, longCaption, true},
      {"left edge kept", asLeft, longCaption, true},
      {"short right: minimum", asRight, "&Ok", false},
      {"short left: minimum", asLeft, "&Ok", false},
      {"none: width as set", asNone, longCaption, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* b = Make<TUiButton>(200, 10, 90, 23);
    b->SetAutoSize2(c.AutoSize);
    // Both edges are taken after the mode is set and before the caption, so the checks below cover
    // only the move that the caption causes.
    const int left = b->Left(), right = b->Left() + b->Width();
    b->SetCaption(c.Caption);
    // The ampersand is a mark and not drawn, so it is left out of the measured text; 16 pixels are
    // added to that width.
    const int ideal = UiTextWidth(b->Font(), VtStripAmpersand(c.Caption)) + 16;
    if (c.AutoSize == asNone) {
      EXPECT_EQ(b->Width(), 90);
    } else {
      // The button was made 90 wide, so "&Ok" has to bring it down to 73: sizing shrinks as well
      // as grows.
      EXPECT_EQ(b->Width(), c.Long ? ideal : 73);
      // Makes sure the long caption really passes the minimum with the font in use; otherwise the
      // case would not show growth.
      if (c.Long) {
        EXPECT_GT(ideal, 73);
      }
    }
    if (c.AutoSize == asRight)
      EXPECT_EQ(b->Left() + b->Width(), right);
    else
      EXPECT_EQ(b->Left(), left);
    EXPECT_EQ(b->Height(), 23);
    delete b;
  }
}

TEST_F(UiButtonsTest, AutoSizeWaitsForAParentAndLoading)
{
  // Built without a parent and on the stack, so the default size can be read before any window is
  // involved.
  TUiButton b(nullptr);
  EXPECT_EQ(b.Width(), 73);
  EXPECT_EQ(b.Height(), 23);
  b.SetAutoSize2(asLeft);
  b.SetCaption("A caption far too long for seventy-three pixels");
  EXPECT_EQ(b.Width(), 73);  // no parent yet
  // The caption is not set again, so the growth checked next has to come from gaining the parent.
  b.SetParent(Window.get());
  EXPECT_GT(b.Width(), 73);
  // Takes the button out of the window before it goes out of scope, as the window outlives this
  // test body.
  b.SetParent(nullptr);
}

// Check boxes and radio buttons: silent setters, firing operations.
TEST_F(UiButtonsTest, SilentSettersAndFiringOperations)
{
  struct TCase {
    const char* Name;
    // Gets the fixture as an argument, so the table can be const and its lambdas need no captures.
    std::function<void(UiButtonsTest&)> Act;
    int Fired;
  };
  const TCase cases[] = {
      {"check box SetChecked2", [](UiButtonsTest& T) {
         auto* b = T.Add<TUiCheckBox>(10, 10, 100, 20);
         b->OnClick = VtMethod<&UiButtonsTest::Count>(&T);
         b->SetChecked2(true);
         EXPECT_TRUE(b->Checked());
         // A setter that silenced the event by dropping the handler for good would pass the count
         // of 0, so the handler itself is checked too.
         EXPECT_TRUE(b->OnClick);  // put back
       }, 0},
      {"check box ClickChecked", [](UiButtonsTest& T) {
         auto* b = T.Add<TUiCheckBox>(10, 10, 100, 20);
         b->OnClick = VtMethod<&UiButtonsTest::Count>(&T);
         b->ClickChecked(true);
         EXPECT_TRUE(b->Checked());
       }, 1},
      {"check box user click", [](UiButtonsTest& T) {
         auto* b = T.Add<TUiCheckBox>(10, 10, 100, 20);
         b->SetCaption("Box");
         b->OnClick = VtMethod<&UiButtonsTest::Count>(&T);
         QTest::mouseClick(b->Handle(), Qt::LeftButton, {}, QPoint(8, b->Height() / 2));
         EXPECT_TRUE(b->Checked());
       }, 1},
      {"radio SetChecked2", [](UiButtonsTest& T) {
         auto* b = T.Add<TUiRadioButton>(10, 10, 100, 20);
         b->OnClick = VtMethod<&UiButtonsTest::Count>(&T);
         b->SetChecked2(true);
         EXPECT_TRUE(b->Checked());
       }, 0},
      {"radio ClickChecked", [](UiButtonsTest& T) {
         auto* b = T.Add<TUiRadioButton>(10, 10, 100, 20);
         b->OnClick = VtMethod<&UiButtonsTest::Count>(&T);
         b->ClickChecked(true);
       }, 1},
      {"group SetItemIndex", [](UiButtonsTest& T) {
         auto* g = T.Add<TUiRadioGroup>(10, 10, 200, 100);
         g->Items().Add("One");
         g->Items().Add("Two");
         g->OnClick = VtMethod<&UiButtonsTest::Count>(&T);
         g->SetItemIndex(1);
         EXPECT_EQ(g->ItemIndex(), 1);
       }, 0},
      {"group bad SetItemIndex puts the handler back", [](UiButtonsTest& T) {
         auto* g = T.Add<TUiRadioGroup>(10, 10, 200, 100);
         g->Items().Add("One");
         g->OnClick = VtMethod<&UiButtonsTest::Count>(&T);
         // Index 5 with a single item has to throw. The one expected event comes from the
         // ClickItemIndex call after it, which proves that the handler survived the exception.
         EXPECT_ANY_THROW(g->SetItemIndex(5));
         g->ClickItemIndex(0);
       }, 1},
      {"group ClickItemIndex", [](UiButtonsTest& T) {
         auto* g = T.Add<TUiRadioGroup>(10, 10, 200, 100);
         g->Items().Add("One");
         g->Items().Add("Two");
         g->OnClick = VtMethod<&UiButtonsTest::Count>(&T);
         g->ClickItemIndex(1);
         EXPECT_EQ(g->ItemIndex(), 1);
       }, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Reset before Act, because the cases share one counter and their controls stay in the window.
    Fired = 0;
    c.Act(*this);
    EXPECT_EQ(Fired, c.Fired);
  }
}

TEST_F(UiButtonsTest, DragStartsPastTenPixelsAndThenClicksNothing)
{
  // Comes before the first press, since the cases ask LclDragSource which control is being
  // dragged.
  LclInstallDragManager();
  struct TCase {
    int DX, DY;
    bool Drag;
  };
  // The distance is the sum of both offsets, not the straight line: 5 and 5 make 10 and stay a
  // click, while 6 and 5 make 11 and drag, although the direct distance is only about 7.8.
  const TCase cases[] = {{10, 0, false}, {11, 0, true}, {5, 5, false}, {6, 5, true}, {0, 0, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.DX << "," << c.DY);
    auto* b = Make<TUiButton>(20, 20, 120, 40);
    b->SetCaption("Drag me");
    b->SetAllowDrag(true);
    b->OnClick = VtMethod<&UiButtonsTest::Count>(this);
    Fired = 0;
    const QPoint start(30, 15);
    QTest::mousePress(b->Handle(), Qt::LeftButton, {}, start);
    QTest::mouseMove(b->Handle(), start + QPoint(c.DX, c.DY));
    EXPECT_EQ(b->DragStarted(), c.Drag);
    // The button's own flag and the global drag source have to agree, in the cases without a drag
    // as well.
    EXPECT_EQ(LclDragSource() == b, c.Drag);
    QTest::mouseRelease(b->Handle(), Qt::LeftButton, {}, start + QPoint(c.DX, c.DY));
    EXPECT_EQ(Fired, c.Drag ? 0 : 1);
    // The release clears the flag even after a drag, so the next press starts afresh.
    EXPECT_FALSE(b->DragStarted());
    // Ends any drag still going before its source is deleted in the next line.
    LclCancelDrag();
    delete b;
  }
}

// The marked letter with Alt clicks the button, as in the desktops' dialogs;
// typed alone it is no accelerator of a plain window. The widget's text has
// no mark: Qt would make a shortcut of it, and keys go through one filter.
TEST_F(UiButtonsTest, AcceleratorsClickWithAlt)
{
  auto* b = Make<TUiButton>(10, 10, 80, 23);
  b->SetCaption("&Yes");
  b->OnClick = VtMethod<&UiButtonsTest::Count>(this);
  auto* other = Make<TUiButton>(100, 10, 80, 23);
  // Focus sits on the other button, so a click counted on the first one can't come from its having
  // the focus.
  other->SetFocus();
  Key(Qt::Key_Y, Qt::NoModifier);
  // Runs the event loop briefly, so that a click delivered later than the key would still be
  // counted before the check.
  QTest::qWait(1);
  EXPECT_EQ(Fired, 0);
  Key(Qt::Key_Y, Qt::AltModifier);
  QTest::qWait(1);
  EXPECT_EQ(Fired, 1);
  // A disabled button takes no accelerator.
  b->SetEnabled(false);
  Key(Qt::Key_Y, Qt::AltModifier);
  QTest::qWait(1);
  EXPECT_EQ(Fired, 1);
  EXPECT_EQ(qobject_cast<QAbstractButton*>(b->Handle())->text(), "Yes");
  EXPECT_EQ(b->Caption(), "&Yes");
}

TEST_F(UiButtonsTest, HelpKeywordOpensTheTopicOnlyWithoutAHandler)
{
  struct TCase {
    const char* Name;
    std::string Keyword;
    bool Handler;
    std::vector<std::string> Topics;
  };
  const TCase cases[] = {
      {"keyword, no handler", "options-general", false, {"options-general"}},
      {"keyword and handler", "options-general", true, {}},
      {"no keyword", "", false, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A form per case keeps the recorded topics apart; the button is placed on it because the
    // topic is sent to the form.
    TUiButtonsHelpForm form(nullptr, 0);
    auto* b = LclTestAdd<TUiButton>(form, 10, 10, 80, 23);
    b->SetHelpKeyword(c.Keyword);
    Fired = 0;
    if (c.Handler) b->OnClick = VtMethod<&UiButtonsTest::Count>(this);
    b->Click();
    // The two results exclude each other: a handler gives one event and no topic, a keyword alone
    // gives a topic and no event, and with neither nothing happens.
    EXPECT_EQ(form.Topics, c.Topics);
    EXPECT_EQ(Fired, c.Handler ? 1 : 0);
  }
}

TEST_F(UiButtonsTest, CheckBoxSizesToItsCaption)
{
  const std::string caption = "&Compare file contents";
  // Caption text without its mark, plus the width of the check mark, plus 7 pixels.
  const int width = UiTextWidth(Window->Font(), VtStripAmpersand(caption)) + GetUiCheckWidth(nullptr) + 7;
  struct TCase {
    TUiAutoSize AutoSize;
    int Width;
    bool RightKept;
  };
  const TCase cases[] = {{asLeft, width, false}, {asRight, width, true}, {asNone, 300, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.AutoSize));
    auto* b = Make<TUiCheckBox>(100, 10, 300, 20);
    b->SetAutoSize2(c.AutoSize);
    b->SetCaption(caption);
    EXPECT_EQ(b->Width(), c.Width);
    // The box starts out from 100 to 400, so asRight has to end at 400 still, and the other modes
    // have to begin at 100.
    EXPECT_EQ(c.RightKept ? b->Left() + b->Width() : b->Left(), c.RightKept ? 400 : 100);
    delete b;
  }
}

TEST_F(UiButtonsTest, WordWrappedCheckBoxBreaksAtTheLastSpaceThatFits)
{
  struct TCase {
    const char* Name;
    std::string Caption;
    // Only whether this is empty counts: a filled value selects the branch that works out the
    // break from measured widths, so the test holds with any font.
    std::string FitsUpTo;  // the first line that must fit
    // Compared as it stands when not empty. With both fields empty the case is the single word
    // that is too wide.
    std::string Shown;
  };
  const TCase cases[] = {
      {"two lines", "Show the hidden files and folders too", "Show the hidden files and", ""},
      {"short words", "a b c d e f g h i j k l m n o p q r s t u v w x y z", "a", ""},
      {"fits", "Short", "", "Short"},
      {"one long word", "Averyveryveryverylongwordwithoutspaces and", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* b = Make<TUiCheckBox>(10, 10, 100, 40);
    b->SetAutoSize2(asNone);
    b->SetWordWrap(true);
    // The width left for text beside the check mark. It stays valid after the caption is set, as
    // asNone keeps the box at its 100 pixels.
    const int room = b->ClientWidth() - GetUiCheckWidth(b) - 7;
    b->SetCaption(c.Caption);
    EXPECT_EQ(b->Caption(), c.Caption);
    // The qualified call reads the base's text, which holds the line break, while the box's own
    // Caption still returns what was set.
    const std::string shown = b->TControl::Caption();
    if (!c.Shown.empty()) {
      EXPECT_EQ(shown, c.Shown);
    } else if (!c.FitsUpTo.empty()) {
      // Compute the expected break: the longest prefix ending before a space
      // that fits.
      std::string s = c.Caption;
      while (UiTextWidth(b->Font(), s) > room && s.rfind(' ') != std::string::npos) s = s.substr(0, s.rfind(' '));
      // The space after the fitting part becomes the line break, so the length stays the same: if
      // only "a b" of "a b c d" fits, s has size 3 and the result is "a b", a break, "c d". This
      // needs a caption wider than the room, so that s.size() is the index of a space.
      std::string expected = c.Caption;
      expected[s.size()] = '\n';
      EXPECT_EQ(shown, expected);
      EXPECT_LE(UiTextWidth(b->Font(), shown.substr(0, shown.find('\n'))), room);
      // The first line has to be the longest possible: with one more word it no longer fits. If no
      // further space follows, find gives npos and the whole caption is measured.
      EXPECT_GT(UiTextWidth(b->Font(), c.Caption.substr(0, c.Caption.find(' ', s.size() + 1))), room);
    } else {
      // The first word alone is too wide: broken after it.
      EXPECT_EQ(shown, "Averyveryveryverylongwordwithoutspaces\nand");
    }
    delete b;
  }
}

// A caption that arrives past SetCaption (a stored design, an action link)
// is the kept caption too, and sizes the box.
TEST_F(UiButtonsTest, CheckBoxKeepsACaptionSetThroughTheBase)
{
  auto* b = Make<TUiCheckBox>(10, 10, 300, 20);
  // The cast makes the call as code that knows just TControl would.
  static_cast<TControl*>(b)->SetCaption("&Recurse into folders");
  EXPECT_EQ(b->Caption(), "&Recurse into folders");
  EXPECT_EQ(b->Width(), UiTextWidth(b->Font(), "Recurse into folders") + GetUiCheckWidth(b) + 7);
}

TEST_F(UiButtonsTest, RadioButtonSizesToItsCaption)
{
  auto* r = Make<TUiRadioButton>(10, 10, 300, 20);
  r->SetCaption("&Binary");
  EXPECT_EQ(r->Width(), UiTextWidth(r->Font(), "Binary") + GetUiRadioWidth(r) + 7);
  // Unlike the other two controls, the radio button takes a plain bool here and no edge.
  r->SetAutoSize2(false);
  // Back to a width that the short caption would not give, so that any sizing would show.
  r->SetWidth(300);
  r->SetCaption("&Text");
  EXPECT_EQ(r->Width(), 300);
}

TEST_F(UiButtonsTest, Screenshot)
{
  auto* ok = Make<TUiButton>(10, 10, 73, 23);
  ok->SetAutoSize2(asLeft);
  ok->SetCaption("&OK");
  auto* cancel = Make<TUiButton>(390, 10, 73, 23);
  // The right edge is at 463, so the long caption has to grow to the left, into the free space of
  // the window.
  cancel->SetAutoSize2(asRight);
  cancel->SetCaption("Cancel and discard the changes");
  auto* check = Make<TUiCheckBox>(10, 50, 100, 20);
  check->SetCaption("&Compare contents");
  check->SetChecked2(true);
  auto* wrap = Make<TUiCheckBox>(10, 80, 140, 40);
  wrap->SetAutoSize2(asNone);
  wrap->SetWordWrap(true);
  wrap->SetCaption("Show hidden files and folders");
  auto* radio = Make<TUiRadioButton>(200, 50, 100, 20);
  radio->SetCaption("&Binary");
  radio->SetChecked2(true);
  auto* group = Make<TUiRadioGroup>(200, 80, 200, 100);
  group->SetCaption("Compare by");
  group->Items().Add("Size");
  group->Items().Add("Contents");
  group->SetItemIndex(1);
  LclTestShot(*Window->Handle(), "buttons");
}

// The group's button-face colour follows the palette into the dark look.
TEST_F(UiButtonsTest, RadioGroupColourFollowsThePalette)
{
  auto* g = Make<TUiRadioGroup>(10, 10, 200, 100);
  g->Items().Add("One");
  // The group exists before the first switch, so it has to follow a change and not just pick its
  // colour when made. Ending with false leaves the light look for later tests.
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark);
    LclTestSetDark(dark);
    EXPECT_EQ(g->Handle()->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
  }
}

// A design sets the states silently and reads modal results by name.
TEST_F(UiButtonsTest, DesignsSetStatesSilently)
{
  // Both calls come before the design is read, as its text names control classes and constants.
  UiStreamingInitialize();
  UiButtonsInitialize();
  TUiForm form(nullptr);
  form.SetName("Form");
  // AutoSize stands before Caption, so the caption is what widens the button. The group has no
  // items, and its index of -1 has to load without an exception.
  UiReadDesign(form,
               "object Form: TUiForm\n"
               "  object Ok: TUiButton\n"
               "    Left = 300\n"
               "    Width = 80\n"
               "    AutoSize = asRight\n"
               "    Caption = 'A long caption for the ok button'\n"
               "    ModalResult = mrOk\n"
               "  end\n"
               "  object Box: TUiCheckBox\n"
               "    Caption = '&Recurse'\n"
               "    Checked = True\n"
               "  end\n"
               "  object Group: TUiRadioGroup\n"
               "    ItemIndex = -1\n"
               "  end\n"
               "end\n");
  auto* ok = dynamic_cast<TUiButton*>(form.FindComponent("Ok"));
  auto* box = dynamic_cast<TUiCheckBox*>(form.FindComponent("Box"));
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(ok->ModalResult(), mrOK);
  EXPECT_EQ(ok->AutoSize(), asRight);
  // 300 plus 80: the right edge as stored, although the caption has made the button wider.
  EXPECT_EQ(ok->Left() + ok->Width(), 380);
  EXPECT_GT(ok->Width(), 80);
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(box->Caption(), "&Recurse");
  EXPECT_FALSE(UiModalResultAsIdent);
}
