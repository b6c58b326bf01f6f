/*
 * Builds forms, frames and menus in code and checks how they scale, take drops, answer shortcuts
 * and help requests, and behave as dummies. Forms that stand for designed ones set their
 * properties in a Design callback within their constructor, and the tests read what the form made
 * of them. Small log structs are attached as event handlers and count or record the calls.
 * TPagedForm serves the dummy tests both as a plain form and through CreateDummy, so the same
 * design can be compared in both roles. Forms without a design use the constructor with a second
 * argument of 0.
 */
#include "UiForms.h"

#include "LclButtons.h"
#include "LclClasses.h"
#include "LclExtCtrls.h"
#include "LclInput.h"
#include "LclMenus.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "LclTimer.h"
#include "UiControls.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "UiPostCallback.h"
#include "UiText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QImage>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Function keys and letters have consecutive codes: F6 lies five after F1, and K ten after A.
constexpr std::uint16_t VkF6 = VK_F1 + 5;
constexpr std::uint16_t VkK = VK_A + 10;

// The pixel height of a font whose text height is Wanted, or 0.
int FormFontHeightFor(int Wanted)
{
  TFont font;
  // The height is searched for because the text height it gives depends on the fonts of the
  // machine. The first match from 8 to 39 is taken, and it is returned negative, the form in which
  // a font height means the characters without the leading.
  for (int h = 8; h < 40; ++h) {
    font.SetHeight(-h);
    if (UiTextHeight(font) == Wanted) return -h;
  }
  return 0;
}

// What a test form is designed with. The defaults describe a design at 96 dpi on a font of text
// height 13, so a row names only what differs.
struct TDesign {
  TPosition Position = poDesigned;
  // With 0 SetTextHeight is not called at all, which leaves the form to its own default.
  int TextHeight = 0;  // none
  int PixelsPerInch = 96;
  int FontTextHeight = 13;  // the text height of the form's font on this screen
  bool AutoScroll = false;
};

// A form designed like the program's: client size, a panel at design pixels.
class TDesignedForm : public TUiForm {
public:
  TDesignedForm(TComponent* AOwner, const TDesign& D) : TUiForm(AOwner)
  {
    // Everything set in this callback counts as the design, and the rescale follows it. A property
    // set after Design would miss the scaling.
    Design([&] {
      Font().SetHeight(FormFontHeightFor(D.FontTextHeight));
      SetPixelsPerInch(D.PixelsPerInch);
      if (D.TextHeight) SetTextHeight(D.TextHeight);
      SetPosition(D.Position);
      SetAutoScroll(D.AutoScroll);
      SetClientWidth(260);
      SetClientHeight(130);
      Panel = new TPanel(this);
      Panel->SetParent(this);
      // The numbers are multiples of 13, so scaling by 16/13 gives whole pixels and rounding does
      // not blur the comparison.
      Panel->SetBounds(13, 26, 130, 65);
    });
  }
  TPanel* Panel = nullptr;
};

}  // namespace

TEST(UiForms, CreatePlacesAndRescalesTheDesign)
{
  // The expected factors need both text heights exactly; on a machine without such fonts the test
  // is skipped and does not fail.
  if (FormFontHeightFor(13) == 0 || FormFontHeightFor(16) == 0) GTEST_SKIP() << "no font gives text heights 13 and 16";
  struct TCase {
    const char* Name;
    TDesign Design;
    float Factor;
    TRect Panel;
  };
  const TRect same = Rect(13, 26, 143, 91);
  // Scaled by 16/13, the left 13 becomes 16, the top 26 becomes 32, the width 130 becomes 160 and
  // the height 65 becomes 80, so the right edge is 176 and the bottom 112.
  const TRect by16to13 = Rect(16, 32, 176, 112);
  // At 120 dpi the factor 13/10 agrees with 13 * 96 / 120 = 10.4 taken as 10. Position and size
  // are rounded separately: the top 33.8 becomes 34 and the height 84.5 becomes 85, so the bottom
  // is 119, where scaling the edge 91 itself would give 118.
  const TCase cases[] = {
      {"a centred design opens at the default position", {poScreenCenter, 13, 96, 13, true}, 1.0f, same},
      {"no text height scales as 13", {poDesigned, 0, 96, 16}, 16.0f / 13, by16to13},
      {"text height 13 on a font of 16", {poDesigned, 13, 96, 16}, 16.0f / 13, by16to13},
      {"text height 16 on a font of 16", {poDesigned, 16, 96, 16}, 1.0f, same},
      {"a design at 120 dpi", {poDesigned, 13, 120, 13}, 13.0f / 10, Rect(17, 34, 186, 119)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDesignedForm form(nullptr, c.Design);
    // Position and AutoScroll end the same in every row, also in the first one, which was designed
    // centred and with AutoScroll on.
    EXPECT_EQ(form.Position(), poDefaultPosOnly);
    EXPECT_FALSE(form.AutoScroll());
    // The design values are reported as they were given, not converted to the screen; a missing
    // text height reads as 13.
    EXPECT_EQ(form.GetDesignDPI(), c.Design.PixelsPerInch);
    EXPECT_EQ(form.GetDesignTextHeight(), c.Design.TextHeight ? c.Design.TextHeight : 13);
    EXPECT_FLOAT_EQ(form.ScaleFactor(), c.Factor);
    EXPECT_EQ(form.Panel->BoundsRect(), c.Panel);
    // The client size given while loading is the outer size too (scaled).
    EXPECT_EQ(form.Width(), std::lround(260 * c.Factor));
  }
}

// The form runs OnCreate after the rescale; a form made without a design
// step keeps every rescale, also after its first show.
TEST(UiForms, ScaleFactorOfANewFormFollowsEveryRescale)
{
  // Factors multiply: two scalings by 2/1 give 4, and the step from 96 to 144 dpi, a factor of
  // 1.5, makes it 6. Showing the form in between must not reset it.
  TUiForm form(nullptr, 0);
  EXPECT_FLOAT_EQ(form.ScaleFactor(), 1.0f);
  form.ChangeScale(2, 1);
  form.ChangeScale(2, 1);
  EXPECT_FLOAT_EQ(form.ScaleFactor(), 4.0f);
  form.Show();
  EXPECT_FLOAT_EQ(form.ScaleFactor(), 4.0f);
  form.AutoAdjustLayout(lapAutoAdjustForDPI, 96, 144, 0, 0);
  EXPECT_FLOAT_EQ(form.ScaleFactor(), 6.0f);
  form.Hide();
}

TEST(UiForms, BorderStyleKeepsAutoScrollOnlyOnSizeableForms)
{
  struct TCase {
    TFormBorderStyle From;
    bool AutoScroll;
    TFormBorderStyle To;
    bool Wanted;
  };
  // Going to a fixed border switches AutoScroll off, going to another sizeable one keeps it, and
  // no change of border switches it on.
  const TCase cases[] = {
      {bsSizeable, true, bsDialog, false},    {bsDialog, false, bsSizeable, false},
      {bsSizeable, true, bsSizeToolWin, true}, {bsSizeable, true, bsSingle, false},
      {bsSizeable, false, bsSizeable, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.From) << " -> " << int(c.To));
    TUiForm form(nullptr, 0);
    // The starting border is set before AutoScroll, since a change of border may clear the flag
    // that the row wants to begin with.
    form.SetBorderStyle(c.From);
    form.SetAutoScroll(c.AutoScroll);
    form.SetBorderStyle(c.To);
    EXPECT_EQ(form.AutoScroll(), c.Wanted);
  }
  // Off on the way to a dialog stays off on the way back.
  TUiForm form(nullptr, 0);
  form.SetAutoScroll(true);
  form.SetBorderStyle(bsDialog);
  form.SetBorderStyle(bsSizeable);
  EXPECT_FALSE(form.AutoScroll());
}

// ---------------------------------------------------------------------------
// Drops

namespace {

struct TDropLog {
  // Copies the paths out, because the list is passed by reference and belongs to the caller. Only
  // the last drop is kept, while Calls tells how many there were.
  void Drop(void*, int X, int Y, TStrings& ASpecs, bool AAreDirs)
  {
    ++Calls;
    Pos = TPoint{X, Y};
    Specs.clear();
    for (int i = 0; i < ASpecs.Count(); ++i) Specs.push_back(ASpecs.Strings(i));
    AreDirs = AAreDirs;
  }
  int Calls = 0;
  TPoint Pos;
  std::vector<std::string> Specs;
  bool AreDirs = false;
};

}  // namespace

// HOME points at a fresh folder holding "file.txt" and the folder "sub".
class UiFormsDrop : public testing::Test {
protected:
  void SetUp() override
  {
    const char* home = std::getenv("HOME");
    // Copied into a string, since the pointer from getenv may no longer hold once HOME is set
    // below. The optional tells an unset HOME from an empty one.
    if (home) FOldHome = home;
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    Home = std::filesystem::temp_directory_path() / ("ui-forms-drop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(Home / "sub");
    // The temporary stream is closed at the end of the statement, so the file exists before the
    // first drop.
    std::ofstream(Home / "file.txt") << "x";
    ::setenv("HOME", Home.c_str(), 1);
  }
  // The environment belongs to the whole process, so HOME must be put back, or removed if it was
  // not set, before other tests read it.
  void TearDown() override
  {
    if (FOldHome)
      ::setenv("HOME", FOldHome->c_str(), 1);
    else
      ::unsetenv("HOME");
    std::filesystem::remove_all(Home);
  }
  std::filesystem::path Home;

private:
  std::optional<std::string> FOldHome;
};

TEST_F(UiFormsDrop, NormalisedLocalPathsInDropOrder)
{
  const std::string home = Home.string();
  struct TCase {
    const char* Name;
    QList<QUrl> Urls;
    int Calls;
    std::vector<std::string> Specs;
    bool AreDirs;
  };
  // "~" becomes the home folder and ".." is resolved, while a closing slash is kept. One folder
  // among the paths makes AreDirs true. "gone.txt" does not exist but is still passed on, as a
  // file. If no usable path is left, the handler is not called at all.
  const TCase cases[] = {
      {"a file and a folder",
       {QUrl::fromLocalFile(QString::fromStdString(home + "/file.txt")), QUrl::fromLocalFile("~/sub/")},
       1,
       {home + "/file.txt", home + "/sub/"},
       true},
      {"a folder first, with dots", {QUrl::fromLocalFile(QString::fromStdString(home + "/sub/../sub")), QUrl::fromLocalFile("~/file.txt")},
       1,
       {home + "/sub", home + "/file.txt"},
       true},
      {"files only", {QUrl::fromLocalFile("~/file.txt"), QUrl::fromLocalFile("~/gone.txt")}, 1,
       {home + "/file.txt", home + "/gone.txt"}, false},
      {"an http URL among them is ignored",
       {QUrl("http://example.org/sub"), QUrl::fromLocalFile("~/file.txt")}, 1, {home + "/file.txt"}, false},
      {"only an http URL", {QUrl("http://example.org/sub")}, 0, {}, false},
      {"an unknown user's home", {QUrl::fromLocalFile("~no-such-user-here/a")}, 0, {}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TUiForm form(nullptr, 0);
    TDropLog log;
    form.OnDropFiles = VtMethod<&TDropLog::Drop>(&log);
    form.SetAllowDropFiles(true);
    form.Show();
    QMimeData data;
    data.setUrls(c.Urls);
    // A drag enters a widget before it drops, so both events are sent in that order with the same
    // data and position. Sending them straight to the widget needs no real mouse.
    QDragEnterEvent enter(QPoint(30, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.Widget(), &enter);
    QDropEvent drop(QPointF(30, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.Widget(), &drop);
    EXPECT_EQ(log.Calls, c.Calls);
    EXPECT_EQ(log.Specs, c.Specs);
    EXPECT_EQ(log.AreDirs, c.AreDirs);
    // Without a call the log holds no position to compare.
    if (c.Calls) {
      EXPECT_EQ(log.Pos, (TPoint{30, 40}));
    }
    form.Hide();
  }
}

// ---------------------------------------------------------------------------
// Shortcuts and help

namespace {

struct TShortCutLog {
  // Key and shift state are packed into one shortcut value for comparison. The answer is written
  // in both cases, so the form always gets a definite yes or no from this handler.
  void Key(void*, std::uint16_t AKey, TShiftState AShift, bool& AHandled)
  {
    Keys.push_back(::ShortCut(AKey, AShift));
    AHandled = Handle;
  }
  bool Handle = false;
  std::vector<TShortCut> Keys;
};

class THelpForm : public TUiForm {
public:
  using TUiForm::TUiForm;
  // Records the keyword in place of opening a topic, so a test can see which one was chosen and
  // that it was asked for once.
  void InvokeHelpTopic(const std::string& AKeyword) override { Topics.push_back(AKeyword); }
  std::vector<std::string> Topics;
};

}  // namespace

namespace {

struct TShortCutClickLog {
  void Click(void*) { ++Clicks; }
  int Clicks = 0;
};

}  // namespace

// The handler decides first; without its answer the menu does.
TEST(UiForms, OnShortCutAnswersBeforeTheMenu)
{
  struct TCase {
    bool Handler, Handle, MenuItem;
    bool IsShortCut;
    int Clicks;
  };
  // The rows pair the handler's answer with a menu item. If the handler takes the key the item is
  // not clicked, as in the third row; if it declines, the item gets its one click and the result
  // is true all the same.
  const TCase cases[] = {
      {true, true, false, true, 0},  {true, false, false, false, 0}, {true, true, true, true, 0},
      {true, false, true, true, 1},  {false, false, true, true, 1},  {false, false, false, false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Handler << c.Handle << c.MenuItem);
    TUiForm form(nullptr, 0);
    TShortCutLog log;
    log.Handle = c.Handle;
    if (c.Handler) form.OnShortCut = VtMethod<&TShortCutLog::Key>(&log);
    TShortCutClickLog clicks;
    if (c.MenuItem) {
      // The form owns the menu and the menu owns the item, so both go with the form at the end of
      // the round.
      auto* menu = new TUiMainMenu(&form);
      auto* item = new TMenuItem(menu);
      item->SetShortCut(::ShortCut(VkK, {}));
      item->OnClick = VtMethod<&TShortCutClickLog::Click>(&clicks);
      menu->Items()->Add(item);
      form.SetMenu(menu);
    }
    // The key message is filled in by hand and given to IsShortCut directly, so the form need not
    // be shown or focused.
    TLMKey key;
    key.Msg = CN_KEYDOWN;
    key.CharCode = VkK;
    EXPECT_EQ(form.IsShortCut(key), c.IsShortCut);
    EXPECT_EQ(clicks.Clicks, c.Clicks);
    // The handler must have seen the key exactly once, also in the rows where the menu answers.
    if (c.Handler) {
      EXPECT_EQ(log.Keys, (std::vector<TShortCut>{::ShortCut(VkK, {})}));
    }
  }
}

// Follows the Owner of two menus as windows take them and let them go. A menu belongs to the
// window that has it and returns to its first owner afterwards. The menus are freed by their
// owners, so the test deletes none.
TEST(UiForms, SetMenuMovesTheMenuBetweenWindows)
{
  TUiForm home(nullptr, 0);
  TUiForm other(nullptr, 0);
  auto* menu = new TUiMainMenu(&home);
  menu->Items()->Add(new TMenuItem(menu));
  other.Show();
  other.SetMenu(menu);
  EXPECT_EQ(other.GetMenu(), menu);
  EXPECT_EQ(menu->Owner(), &other);
  // The Qt menu bar is looked up among the window's children; the pointer is kept to prove below
  // that setting the same menu again does not rebuild it.
  QMenuBar* bar = other.Widget()->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  // The menu it has already: the same bar, the same owner.
  other.SetMenu(menu);
  EXPECT_EQ(other.Widget()->findChild<QMenuBar*>(), bar);
  EXPECT_EQ(menu->Owner(), &other);
  // Let go: back to the form that made it.
  other.SetMenu(nullptr);
  EXPECT_EQ(other.Menu(), nullptr);
  EXPECT_EQ(other.Widget()->findChild<QMenuBar*>(), nullptr);
  EXPECT_EQ(menu->Owner(), &home);
  // Taken by the next window while another one has it.
  home.SetMenu(menu);
  auto* second = new TUiMainMenu(&other);
  // Replacing a menu does two moves at once: the old one goes back to its first owner, here the
  // same form, and the new one comes over from the other form.
  home.SetMenu(second);
  EXPECT_EQ(home.Menu(), second);
  EXPECT_EQ(menu->Owner(), &home);  // its own home
  EXPECT_EQ(second->Owner(), &home);
  home.SetMenu(nullptr);
  EXPECT_EQ(second->Owner(), &other);
  other.Hide();
}

// A menu whose first owner is gone stays with the window that lets go of it.
TEST(UiForms, SetMenuKeepsAMenuWhoseFirstOwnerIsFreed)
{
  TUiForm other(nullptr, 0);
  // Kept on the heap so that it can be destroyed before the form that borrows its menu.
  auto home = std::make_unique<TUiForm>(nullptr, 0);
  auto* menu = new TUiMainMenu(home.get());
  // The menu now belongs to the other form, so it survives the reset of its first owner on the
  // next line.
  other.SetMenu(menu);
  home.reset();
  EXPECT_EQ(menu->InitialOwner(), nullptr);
  other.SetMenu(nullptr);
  EXPECT_EQ(menu->Owner(), &other);
}

TEST(UiForms, InvokeHelpFindsTheNearestKeyword)
{
  struct TCase {
    const char* Name;
    bool Focused;           // the edit in the outer panel is the active control
    const char* Outer;      // keyword of the visible panel holding the edit
    const char* Hidden;     // keyword of an invisible panel before it
    const char* Inner;      // keyword of the edit
    const char* Sibling;    // keyword of a panel after the outer one
    std::vector<std::string> Topics;
  };
  // With an active control the search goes from it up through its parents. Without one it goes
  // down through the visible children in order, so "inner" within the outer panel comes before
  // "sibling", and "hidden" is passed over. Where no keyword is found, nothing is invoked.
  const TCase cases[] = {
      {"the focused control's parent panel", true, "outer", "", "", "sibling", {"outer"}},
      {"the focused control itself", true, "outer", "", "inner", "", {"inner"}},
      {"nothing focused: depth first, visible only", false, "", "hidden", "inner", "sibling", {"inner"}},
      {"nothing focused: the next sibling", false, "", "hidden", "", "sibling", {"sibling"}},
      {"no keyword anywhere", true, "", "", "", "", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    THelpForm form(nullptr, 0);
    // The order in which the panels get their parent matters: hidden, outer, sibling is the order
    // the search is expected to follow.
    auto* hidden = new TPanel(&form);
    hidden->SetParent(&form);
    hidden->SetVisible(false);
    hidden->SetHelpKeyword(c.Hidden);
    auto* outer = new TPanel(&form);
    outer->SetParent(&form);
    outer->SetHelpKeyword(c.Outer);
    auto* edit = new TPanel(&form);
    edit->SetParent(outer);
    edit->SetHelpKeyword(c.Inner);
    auto* sibling = new TPanel(&form);
    sibling->SetParent(&form);
    sibling->SetHelpKeyword(c.Sibling);
    // The active control is set on the form itself, which works here without showing the form.
    if (c.Focused) form.SetActiveControl(edit);
    form.InvokeHelp();
    EXPECT_EQ(form.Topics, c.Topics);
  }
}

// ---------------------------------------------------------------------------
// Dummy instances

namespace {

// Destroys is counted apart from the other events, because OnDestroy is the one handler a dummy
// keeps. The log must outlive the form, so the tests declare it first.
struct TEventLog {
  void Event(void*) { ++Events; }
  void Destroyed(void*) { ++Destroys; }
  int Events = 0;
  int Destroys = 0;
};

// Three pages in a view on the form, and three more in a view inside a
// panel the form owns.
class TPagedForm : public TUiForm {
public:
  TPagedForm(TComponent* AOwner, TEventLog* Log) : TUiForm(AOwner)
  {
    // Attaches handlers of several kinds: the form's own, a button's, a timer's and a posted call.
    // A dummy has to silence each of them, wherever in the form it sits.
    Design([&] {
      SetCaption("Preview");
      SetClientWidth(240);
      SetClientHeight(120);
      SetColor(clWindow);
      OnShow = VtMethod<&TEventLog::Event>(Log);
      OnResize = VtMethod<&TEventLog::Event>(Log);
      OnDestroy = VtMethod<&TEventLog::Destroyed>(Log);
      OnCreate = VtMethod<&TEventLog::Event>(Log);
      View = new TUiActivePanelView(this);
      View->SetParent(this);
      View->SetAlign(alClient);
      const TColor colours[] = {clRed, clGreen, clBlue};
      for (TColor colour : colours) {
        auto* page = new TUiActivePanel(this);
        page->SetParent(View);
        page->SetColor(colour);
        // The page is not in the list yet, so the size plus one numbers the captions from "Page
        // 1".
        page->SetCaption("Page " + std::to_string(Pages.size() + 1));
        Pages.push_back(page);
      }
      Holder = new TPanel(this);
      Holder->SetParent(this);
      Holder->SetAlign(alBottom);
      Holder->SetHeight(32);
      // This view is owned by the panel and its pages by the view, not by the form. Code that
      // walks only the form's own components would not find them.
      Inner = new TUiActivePanelView(Holder);
      Inner->SetParent(Holder);
      Inner->SetAlign(alClient);
      for (int i = 0; i < 3; ++i) {
        auto* page = new TUiActivePanel(Inner);
        page->SetParent(Inner);
      }
      Inner->Items(0)->SetVisible(true);  // not loaded with the form: it is the holder's
      Button = new TButton(this);
      Button->SetParent(Holder);
      Button->SetBounds(4, 4, 80, 24);
      Button->SetCaption("Close");
      Button->OnClick = VtMethod<&TEventLog::Event>(Log);
      Timer = new TTimer(this);
      Timer->SetOnTimer(VtMethod<&TEventLog::Event>(Log));
      // With an interval of 1 the timer is due many times within the short wait of the handler
      // test.
      Timer->SetInterval(1);
      Calls = new TUiPostCallbackHandler(Holder);
      // Posted while the form is still being made, so the call is pending when the constructor
      // returns.
      Calls->PostCallback(TUiCallbackEvent(VtMethod<&TEventLog::Event>(Log)));
    });
  }
  TUiActivePanelView* View = nullptr;
  std::vector<TUiActivePanel*> Pages;
  TPanel* Holder = nullptr;
  TUiActivePanelView* Inner = nullptr;
  TButton* Button = nullptr;
  TTimer* Timer = nullptr;
  TUiPostCallbackHandler* Calls = nullptr;
};

}  // namespace

TEST(UiFormsDummy, HandlersAreDetachedButOnDestroy)
{
  TEventLog log;
  {
    // CreateDummy passes its arguments on to the constructor and leaves the new form to the
    // caller, here to the unique_ptr.
    std::unique_ptr<TPagedForm> form(TUiForm::CreateDummy<TPagedForm>(nullptr, &log));
    EXPECT_TRUE(form->IsDummy());
    // OnCreate (and OnResize while the design was rescaled) ran as usual.
    const int created = log.Events;
    // Only a lower bound is checked, as the number of resize events depends on the rescale. The
    // count kept above is what the later steps are compared with.
    EXPECT_GE(created, 1);
    form->Show();
    EXPECT_EQ(log.Events, created) << "show";
    form->SetBounds(0, 0, 300, 200);
    EXPECT_EQ(log.Events, created) << "resize";
    form->Button->Click();
    EXPECT_EQ(log.Events, created) << "click";
    // Runs the event loop, without which neither the timer nor the posted call could arrive and
    // the check would prove nothing.
    QTest::qWait(20);  // the timer's periods and the posted call
    form->Hide();
    EXPECT_EQ(log.Events, created);
    EXPECT_EQ(log.Destroys, 0);
  }
  // Checked after the inner block, because OnDestroy runs when the form is deleted there.
  EXPECT_EQ(log.Destroys, 1);
  // The next form made is no dummy.
  TPagedForm plain(nullptr, &log);
  EXPECT_FALSE(plain.IsDummy());
  plain.Timer->SetEnabled(false);
}

TEST(UiFormsDummy, EscapeCancelsAndF6StepsThroughEveryPageView)
{
  struct TCase {
    std::uint16_t Key;
    TShiftState Shift;
    int Page;  // of both views, from page 0
    TModalResult Result;
  };
  // There are three pages, so F6 goes from 0 to 1 and Shift+F6 wraps from 0 to 2. With Ctrl the
  // key does nothing, and Escape sets the modal result without turning a page.
  const TCase cases[] = {
      {VkF6, {}, 1, mrNone},
      {VkF6, {ssShift}, 2, mrNone},
      {VkF6, {ssCtrl}, 0, mrNone},
      {VK_ESCAPE, {}, 0, mrCancel},
  };
  TEventLog log;
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Key << " " << c.Shift.Contains(ssShift));
    // Each key is tried on a plain form as well, where it must leave both the pages and the modal
    // result as they were.
    for (const bool dummy : {false, true}) {
      std::unique_ptr<TPagedForm> form(dummy ? TUiForm::CreateDummy<TPagedForm>(nullptr, &log)
                                             : new TPagedForm(nullptr, &log));
      form->Timer->SetEnabled(false);
      ASSERT_EQ(form->View->Index(), 0);
      std::uint16_t key = c.Key;
      form->KeyDown(key, c.Shift);
      EXPECT_EQ(form->View->Index(), dummy ? c.Page : 0) << dummy;
      // The inner view must step too, although it belongs to the panel and not to the form.
      EXPECT_EQ(form->Inner->Index(), dummy ? c.Page : 0) << dummy;
      EXPECT_EQ(form->ModalResult(), dummy ? c.Result : mrNone) << dummy;
    }
  }
}

TEST(UiFormsDummy, Screenshot)
{
  TEventLog log;
  std::unique_ptr<TPagedForm> form(TUiForm::CreateDummy<TPagedForm>(nullptr, &log));
  form->Timer->SetEnabled(false);
  std::uint16_t key = VkF6;
  // Steps both views to their second page, so the picture shows that the paging reached them.
  form->KeyDown(key, {});
  form->Show();
  LclTestShot(*form->Widget(), "dummy-form");
  form->Hide();
}

// ---------------------------------------------------------------------------
// Frames

namespace {

struct TFrameScaleCall {
  int M, D;
  bool AutoAdjust;
  // The defaulted comparison lets the test compare the whole list of calls in one expectation.
  friend bool operator==(const TFrameScaleCall&, const TFrameScaleCall&) = default;
};

class TLogFrame : public TUiFrame {
public:
  TLogFrame(TComponent* AOwner, TEventLog* Log) : TUiFrame(AOwner)
  {
    Design([&] {
      OnResize = VtMethod<&TEventLog::Event>(Log);
      Child = new TPanel(this);
      Child->SetParent(this);
      Child->OnResize = VtMethod<&TEventLog::Event>(Log);
    });
  }
  // Only records the call and does not pass it on to the base class.
  void DoChangeScale(int M, int D, bool AAutoAdjust) override { Scales.push_back({M, D, AAutoAdjust}); }
  std::vector<TFrameScaleCall> Scales;
  TPanel* Child = nullptr;
};

}  // namespace

TEST(UiFrames, RescaleHookAndDummy)
{
  TEventLog log;
  TLogFrame frame(nullptr, &log);
  EXPECT_FALSE(frame.IsDummy());
  EXPECT_FALSE(frame.AutoScroll());
  EXPECT_TRUE(frame.ControlStyle().Contains(csNoFocus));
  frame.ChangeScale(3, 2);
  frame.AutoAdjustLayout(lapAutoAdjustForDPI, 96, 120, 0, 0);
  // ChangeScale hands its 3 and 2 through with false. The step from 96 to 120 dpi is a factor of
  // 1.25, which arrives as 125 over 100 with true.
  EXPECT_EQ(frame.Scales, (std::vector<TFrameScaleCall>{{3, 2, false}, {125, 100, true}}));

  std::unique_ptr<TLogFrame> dummy(TUiFrame::CreateDummy<TLogFrame>(nullptr, &log));
  EXPECT_TRUE(dummy->IsDummy());
  // Building the frame may already have raised events, so the count is compared with this value
  // and not with 0.
  const int before = log.Events;
  dummy->SetBounds(0, 0, 100, 100);
  EXPECT_EQ(log.Events, before);  // the frame's own OnResize is gone
}

TEST(UiFrames, ActivateControlAnswersEnabled)
{
  TUiForm form(nullptr, 0);
  auto* frame = new TUiFrame(&form);
  frame->SetParent(&form);
  auto* on = new TPanel(&form);
  on->SetParent(frame);
  auto* off = new TPanel(&form);
  off->SetParent(frame);
  off->SetEnabled(false);
  // The form is shown and active before the calls, so that the enabled panel can become its active
  // control.
  LclTestShowActive(form);
  // The disabled panel is tried first; the active control checked afterwards can then only come
  // from the second call.
  EXPECT_FALSE(frame->ActivateControl(off));
  EXPECT_TRUE(frame->ActivateControl(on));
  EXPECT_EQ(form.ActiveControl(), on);
  form.Hide();
}

// A frame that paints nothing still covers its area with the window colour.
TEST(UiFrames, EmptyFrameFillsTheWindowColour)
{
  TUiForm form(nullptr, 0);
  form.SetBounds(0, 0, 120, 80);
  auto* frame = new TUiFrame(&form);
  frame->SetParent(&form);
  frame->SetBounds(10, 10, 60, 40);
  LclTestShowActive(form);
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    LclTestSetDark(dark);
    // The image has exactly the size of the frame, and magenta is a colour the window palette is
    // not expected to hold, so an unpainted pixel stands out.
    QImage image(frame->Widget()->size(), QImage::Format_ARGB32);
    image.fill(Qt::magenta);  // whatever the frame leaves unpainted
    frame->Widget()->render(&image);
    // Read after the switch between light and dark, so the expected colour belongs to the same
    // palette the frame was painted with.
    const QRgb window = QApplication::palette().color(QPalette::Active, QPalette::Window).rgb();
    // The frame is 60 by 40, so (59, 39) is its last pixel; with the first corner and the middle
    // it shows that the fill reaches the whole area.
    for (const QPoint p : {QPoint(0, 0), QPoint(30, 20), QPoint(59, 39)}) EXPECT_EQ(image.pixel(p), window);
  }
  // The dark setting reaches beyond this form, so it is put back for the tests that follow.
  LclTestSetDark(false);
  form.Hide();
}

// The keys come from the focused control of a shown dummy.
TEST(UiFormsDummy, KeysOfItsControlsReachTheForm)
{
  // Here the keys go to the native window and not to KeyDown, so the input handling must be
  // installed before the first one is sent.
  LclInstallInput();
  TEventLog log;
  std::unique_ptr<TPagedForm> form(TUiForm::CreateDummy<TPagedForm>(nullptr, &log));
  form->Timer->SetEnabled(false);
  LclTestShowActive(*form);
  // The focused button sits in the panel, not directly on the form, so the key has to travel up
  // from a nested control.
  form->Button->SetFocus();
  QTest::keyClick(form->Widget()->windowHandle(), Qt::Key_F6);
  EXPECT_EQ(form->View->Index(), 1);
  // Two steps back from page 1 go to 0 and then wrap to 2, the last of the three pages.
  QTest::keyClick(form->Widget()->windowHandle(), Qt::Key_F6, Qt::ShiftModifier);
  QTest::keyClick(form->Widget()->windowHandle(), Qt::Key_F6, Qt::ShiftModifier);
  EXPECT_EQ(form->View->Index(), 2);
  QTest::keyClick(form->Widget()->windowHandle(), Qt::Key_Escape);
  EXPECT_EQ(form->ModalResult(), mrCancel);
  form->Hide();
}
