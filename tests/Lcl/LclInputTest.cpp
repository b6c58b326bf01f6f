/*
 * Checks how Qt key, mouse and wheel events become virtual keys, shift states and calls on
 * controls. The first three tests call the conversion functions directly with tables of input and
 * expected output. The rest build a real, active window, send it simulated input through QTest or
 * hand-made events, and compare the stages that small recording controls write to a shared log.
 * Since whole logs are often compared, the order of the entries is part of what is tested. Key
 * mapping, mouse capture and exception handler are shared by the whole process, so the tests that
 * change them put them back.
 */
#include "LclControls.h"
#include "LclInput.h"
#include "LclMessages.h"
#include "LclWidgets.h"
#include "LclWindowTest.h"
#include "VtException.h"
#include "VtScopeGuard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Qt names a shifted key by the symbol it types, while a virtual key names the physical key. The
// mapping therefore needs the modifiers as well: an asterisk is VK_MULTIPLY with the keypad
// modifier, but VK_0 + 8 with Shift.
TEST(LclInput, VirtualKeys)
{
  struct TCase {
    int QtKey;
    Qt::KeyboardModifiers Modifiers;
    std::uint16_t VK;
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
  const TCase cases[] = {
      {Qt::Key_A, none, VK_A},
      {Qt::Key_Z, Qt::ControlModifier, VK_A + 25},
      {Qt::Key_0, none, VK_0},
      {Qt::Key_Exclam, Qt::ShiftModifier, VK_0 + 1},  // Shift+1 keeps the digit's code
      {Qt::Key_ParenRight, Qt::ShiftModifier, VK_0},
      {Qt::Key_5, keypad, VK_0 + 5},                  // keypad digits are the ordinary ones
      {Qt::Key_Asterisk, keypad, VK_MULTIPLY},
      {Qt::Key_Asterisk, Qt::ShiftModifier, VK_0 + 8},  // Shift+8 on the main block
      {Qt::Key_Plus, keypad, VK_ADD},
      {Qt::Key_Plus, Qt::ShiftModifier, VK_OEM_PLUS},
      {Qt::Key_Minus, keypad, VK_SUBTRACT},
      {Qt::Key_Minus, none, VK_OEM_MINUS},
      {Qt::Key_Period, keypad, VK_DECIMAL},
      {Qt::Key_Period, none, VK_OEM_PERIOD},
      {Qt::Key_Slash, keypad, VK_DIVIDE},
      {Qt::Key_Question, Qt::ShiftModifier, VK_OEM_2},
      {Qt::Key_Enter, keypad, VK_RETURN},
      {Qt::Key_Return, none, VK_RETURN},
      {Qt::Key_Clear, keypad, VK_CLEAR},
      {Qt::Key_Tab, none, VK_TAB},
      {Qt::Key_Backtab, Qt::ShiftModifier, VK_TAB},
      {Qt::Key_Backspace, none, VK_BACK},
      {Qt::Key_Escape, none, VK_ESCAPE},
      {Qt::Key_Space, none, VK_SPACE},
      {Qt::Key_PageUp, none, VK_PRIOR},
      {Qt::Key_PageDown, none, VK_NEXT},
      {Qt::Key_End, none, VK_END},
      {Qt::Key_Home, none, VK_HOME},
      {Qt::Key_Left, none, VK_LEFT},
      {Qt::Key_Up, none, VK_UP},
      {Qt::Key_Right, none, VK_RIGHT},
      {Qt::Key_Down, keypad, VK_DOWN},
      {Qt::Key_Insert, none, VK_INSERT},
      {Qt::Key_Delete, none, VK_DELETE},
      {Qt::Key_Help, none, VK_HELP},
      {Qt::Key_Pause, none, VK_PAUSE},
      {Qt::Key_F1, none, VK_F1},
      {Qt::Key_F12, none, VK_F1 + 11},
      {Qt::Key_F24, none, VK_F24},
      {Qt::Key_Shift, Qt::ShiftModifier, VK_SHIFT},
      {Qt::Key_Control, Qt::ControlModifier, VK_CONTROL},
      {Qt::Key_Alt, Qt::AltModifier, VK_MENU},
      {Qt::Key_Meta, Qt::MetaModifier, VK_LWIN},
      {Qt::Key_Super_R, none, VK_RWIN},
      {Qt::Key_Menu, none, VK_APPS},
      {Qt::Key_CapsLock, none, VK_CAPITAL},
      {Qt::Key_NumLock, none, VK_NUMLOCK},
      {Qt::Key_ScrollLock, none, VK_SCROLL},
      {Qt::Key_Semicolon, none, VK_OEM_1},
      {Qt::Key_Colon, Qt::ShiftModifier, VK_OEM_1},
      {Qt::Key_Equal, none, VK_OEM_PLUS},
      {Qt::Key_Comma, none, VK_OEM_COMMA},
      {Qt::Key_Less, Qt::ShiftModifier, VK_OEM_COMMA},
      {Qt::Key_QuoteLeft, none, VK_OEM_3},
      {Qt::Key_AsciiTilde, Qt::ShiftModifier, VK_OEM_3},
      {Qt::Key_BracketLeft, none, VK_OEM_4},
      {Qt::Key_Backslash, none, VK_OEM_5},
      {Qt::Key_Bar, Qt::ShiftModifier, VK_OEM_5},
      {Qt::Key_BracketRight, none, VK_OEM_6},
      {Qt::Key_Apostrophe, none, VK_OEM_7},
      {Qt::Key_QuoteDbl, Qt::ShiftModifier, VK_OEM_7},
      {Qt::Key_Adiaeresis, none, VK_UNKNOWN},  // other layouts' letters have no code yet
      {Qt::Key_unknown, none, VK_UNKNOWN},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(LclQtKeyToVirtualKey(c.QtKey, c.Modifiers), c.VK) << "Qt key 0x" << std::hex << c.QtKey;
  }
  // The overload that takes an event must pick up both key and modifiers. A 7 with keypad and
  // Shift set together still counts as the plain digit, VK_0 + 7.
  const QKeyEvent event(QEvent::KeyPress, Qt::Key_7, Qt::KeypadModifier | Qt::ShiftModifier, "7");
  EXPECT_EQ(LclKeyEventToVirtualKey(event), VK_0 + 7);
}

TEST(LclInput, ShiftStates)
{
  EXPECT_EQ(LclShiftState(Qt::NoModifier, {}), TShiftState());
  EXPECT_EQ(LclShiftState(Qt::ControlModifier, {}), TShiftState({ssCtrl}));
  EXPECT_EQ(LclShiftState(Qt::MetaModifier, {}), TShiftState({ssMeta}));  // the Super key
  // The keypad modifier adds nothing to the set, so three Qt flags give two members here.
  EXPECT_EQ(LclShiftState(Qt::ShiftModifier | Qt::AltModifier | Qt::KeypadModifier, {}), TShiftState({ssShift, ssAlt}));
  EXPECT_EQ(LclShiftState(Qt::ControlModifier, Qt::LeftButton | Qt::MiddleButton), TShiftState({ssCtrl, ssLeft, ssMiddle}));
  // The back button has no member in the expected set, so the right button alone remains.
  EXPECT_EQ(LclShiftState(Qt::NoModifier, Qt::RightButton | Qt::BackButton), TShiftState({ssRight}));
  // Alt from the key data's flag, on top of what is held now.
  TShiftState withAlt = GetKeyShiftState();
  // The expected value starts from the live keyboard state, because KeyDataToShiftState merges
  // that in. Comparing with a fixed set would make the result depend on what is held down while
  // the test runs.
  withAlt.Include(ssAlt);
  EXPECT_EQ(KeyDataToShiftState(KF_ALTDOWN_KEYDATA), withAlt);
  EXPECT_EQ(KeyDataToShiftState(0), GetKeyShiftState());
}

TEST(LclInput, HintParts)
{
  struct TCase {
    const char* Hint;
    const char* Short;
    const char* Long;
  };
  // A hint without a bar serves as both parts, while a bar with nothing on one side leaves that
  // part empty. "Plain" thus gives "Plain" twice, but "Only short|" gives an empty long hint.
  const TCase cases[] = {
      {"Copy|Copies the selection to the clipboard", "Copy", "Copies the selection to the clipboard"},
      {"Plain", "Plain", "Plain"},
      {"", "", ""},
      {"|Only long", "", "Only long"},
      {"Only short|", "Only short", ""},
      {"a|b|c", "a", "b|c"},  // the first bar splits
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(GetShortHint(c.Hint), c.Short) << c.Hint;
    EXPECT_EQ(GetLongHint(c.Hint), c.Long) << c.Hint;
  }
}

// ---------------------------------------------------------------------------
// The key dispatch, focus moves and the mouse capture on real widgets

namespace LclInputDispatchTests {


using TLog = std::vector<std::string>;

// The letter codes equal the ASCII capitals, so the cast gives the letter itself: VK_A + 18 is 65
// + 18 = 83, "S". Other keys are logged as decimal numbers, which is why Ctrl appears as 17 and
// Alt as 18 in the expected logs.
std::string KeyName(std::uint16_t Key)
{
  if (Key >= VK_A && Key <= VK_A + 25) return std::string(1, static_cast<char>(Key));
  return std::to_string(Key);
}

// A drawn control that logs each key stage; WantKeys is its WM_GETDLGCODE answer.
class TKeyControl : public TCustomControl {
public:
  TKeyControl(TComponent* AOwner, TLog& ALog, std::string AName) : TCustomControl(AOwner), Log(ALog)
  {
    // The name prefixes the log entries, so it has to be unique within a test for the entries to
    // be told apart.
    SetName(AName);
    SetTabStop(true);
  }
  // Held by reference: the log must outlive the control, which the fixtures ensure by their member
  // order.
  TLog& Log;
  // A combination of DLGC_ flags. It is added to the answer with OR, so flags already in the
  // message are kept.
  LRESULT WantKeys = 0;
  std::uint16_t ConsumeInKeyDown = 0;   // KeyDown sets this key to 0
  std::uint16_t HandleInCNKeyDown = 0;  // CN_KEYDOWN answers handled for this key
  bool TakeDialogChar = false;
  std::uint16_t ThrowInKeyDown = 0;
  // The control deletes itself when KeyDown gets this key, which tests that the dispatch stops
  // using a control that has gone.
  std::uint16_t FreeInKeyDown = 0;

  void CNKeyDown(TLMKey& Message) override
  {
    Log.push_back(Name() + " CN_KEYDOWN " + KeyName(Message.CharCode));
    // A nonzero result tells the dispatch that the key has been dealt with. The release is still
    // delivered afterwards.
    if (Message.CharCode == HandleInCNKeyDown) Message.Result = 1;
  }
  void CNSysKeyDown(TLMKey& Message) override { Log.push_back(Name() + " CN_SYSKEYDOWN " + KeyName(Message.CharCode)); }
  void WMGetDlgCode(TLMGetDlgCode& Message) override { Message.Result |= WantKeys; }
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override
  {
    Log.push_back(Name() + " KeyDown " + KeyName(Key) + (Shift.Contains(ssCtrl) ? " ctrl" : ""));
    if (Key == ConsumeInKeyDown) Key = 0;
    if (Key == ThrowInKeyDown) throw std::runtime_error("KeyDown failed");
    // This has to stay the last statement, since no member may be touched once the object is gone.
    // The log entry is written before it for the same reason.
    if (Key == FreeInKeyDown) delete this;
  }
  void KeyUp(std::uint16_t& Key, TShiftState) override { Log.push_back(Name() + " KeyUp " + KeyName(Key)); }
  void UTF8KeyPress(std::string& Key) override { Log.push_back(Name() + " UTF8KeyPress " + Key); }
  void KeyPress(char& Key) override { Log.push_back(Name() + " KeyPress " + std::string(1, Key)); }
  // Answering false lets the dispatch go on and ask the next control; answering true ends the
  // search.
  bool DialogChar(TLMKey& Message) override
  {
    Log.push_back(Name() + " DialogChar " + KeyName(Message.CharCode));
    return TakeDialogChar;
  }
  void CMCancelMode(TCMCancelMode& Message) override
  {
    Log.push_back(Name() + " CM_CANCELMODE");
    // The inherited handler still runs after the entry is written, so recording does not replace
    // the normal cancel handling.
    TCustomControl::CMCancelMode(Message);
  }
};

// A window with the form's side of the dispatch.
class TKeyForm : public TCustomControl, public ILclFormKeys {
public:
  TKeyForm(TLog& ALog) : TCustomControl(nullptr), Log(ALog) { SetName("form"); }
  TLog& Log;
  TShortCut ShortCutKey = 0;
  bool Preview = false;
  bool HasDefault = true;

  bool IsShortCut(TLMKey& Message) override
  {
    Log.push_back("form IsShortCut " + KeyName(Message.CharCode));
    // Key code and modifiers are packed into one shortcut value before comparing, so Ctrl+S
    // matches while S alone does not. The modifiers come from the message's key data together with
    // the current keyboard state.
    return ShortCut(Message.CharCode, KeyDataToShiftState(Message.KeyData)) == ShortCutKey;
  }
  bool KeyPreview() const override { return Preview; }
  bool DialogKey(std::uint16_t Key, TShiftState) override
  {
    Log.push_back("form DialogKey " + KeyName(Key));
    // HasDefault stays true in these tests, so the form reports the dialog keys it is asked about
    // as taken.
    return HasDefault;
  }
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override
  {
    Log.push_back("form KeyDown " + KeyName(Key));
    TCustomControl::KeyDown(Key, Shift);
  }
};

// Gives a test a visible, active form with three focusable controls, c0 to c2, side by side. A
// test normally focuses one with Focus, sends keys with Key and then reads Log.
class LclKeys : public testing::Test {
protected:
  void SetUp() override
  {
    // Installed before the widgets are made, so that the input they receive later passes through
    // the dispatch under test.
    LclInstallInput();
    Form = std::make_unique<TKeyForm>(Log);
    Form->SetBounds(40, 40, 300, 200);
    for (int i = 0; i < 3; ++i) {
      auto* c = new TKeyControl(Form.get(), Log, "c" + std::to_string(i));
      c->SetParent(Form.get());
      // Starts at x = 10, 100 and 190 with a width of 80, leaving gaps of 10 so the controls do
      // not overlap.
      c->SetBounds(10 + 90 * i, 10, 80, 30);
      C.push_back(c);
    }
    // Comes last because keyboard focus needs an active window, and the controls must already be
    // in it.
    LclTestShowActive(*Form);
  }
  // The fatal assertion leaves this helper but not the calling test, so a test carries on after a
  // failed focus change.
  void Focus(TWinControl& Control)
  {
    Control.SetFocus();
    ASSERT_TRUE(Control.Focused()) << Control.Name();
  }
  void Key(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
  {
    // The key goes to the native window instead of a chosen widget, so Qt picks the receiver by
    // its own focus rules. Press and release are both sent, which is why the logs end with KeyUp.
    QTest::keyClick(Form->Handle()->windowHandle(), Key, Modifiers);
  }
  // Gives null when the focus is on something outside C, such as a control a test has added. It
  // reads the pointers in C, so a deleted control must be taken out of that list first.
  TWinControl* FocusedControl() const
  {
    for (TKeyControl* c : C)
      if (c->Focused()) return c;
    return nullptr;
  }

  // Declared before Form and therefore destroyed after it: the controls refer to this log for as
  // long as they live.
  TLog Log;
  std::unique_ptr<TKeyForm> Form;
  std::vector<TKeyControl*> C;  // owned by Form
};


// The settings of one step stay in force for the next ones, so the steps use different letters: S
// is the shortcut, B is handled in CN_KEYDOWN, C in KeyDown. Clearing the log between steps keeps
// the comparisons separate.
TEST_F(LclKeys, StagesInOrder)
{
  Focus(*C[1]);
  Key(Qt::Key_A);
  // Key stages carry the code, shown as a capital A, while the two character stages carry the
  // typed text, a small a.
  EXPECT_EQ(Log, TLog({"form IsShortCut A", "c1 CN_KEYDOWN A", "c1 KeyDown A", "c1 UTF8KeyPress a", "c1 KeyPress a",
                       "c1 KeyUp A"}));

  // The form's shortcut takes the key before the control sees it.
  Log.clear();
  // VK_A + 18 is S. Ctrl itself, logged as 17, passes through the normal stages first; S then
  // stops at IsShortCut, though both releases still reach the control.
  Form->ShortCutKey = ShortCut(VK_A + 18, {ssCtrl});
  Key(Qt::Key_S, Qt::ControlModifier);
  // (QTest presses and releases Ctrl around the key, as a keyboard does.)
  EXPECT_EQ(Log, TLog({"form IsShortCut 17", "c1 CN_KEYDOWN 17", "c1 KeyDown 17", "form IsShortCut S", "c1 KeyUp S",
                       "c1 KeyUp 17"}));
  // Another Ctrl key reaches KeyDown with ssCtrl.
  Log.clear();
  Key(Qt::Key_E, Qt::ControlModifier);
  // One entry is searched for instead of the whole log, because the Ctrl press and the releases
  // add entries of their own.
  EXPECT_NE(std::find(Log.begin(), Log.end(), "c1 KeyDown E ctrl"), Log.end());

  // CN_KEYDOWN handled: no KeyDown and no character.
  Log.clear();
  C[1]->HandleInCNKeyDown = VK_A + 1;
  Key(Qt::Key_B);
  EXPECT_EQ(Log, TLog({"form IsShortCut B", "c1 CN_KEYDOWN B", "c1 KeyUp B"}));

  // KeyDown setting the key to 0 consumes it: no character.
  Log.clear();
  C[1]->ConsumeInKeyDown = VK_A + 2;
  Key(Qt::Key_C);
  EXPECT_EQ(Log, TLog({"form IsShortCut C", "c1 CN_KEYDOWN C", "c1 KeyDown C", "c1 KeyUp C"}));

  // KeyPreview: the form's KeyDown first.
  Log.clear();
  // Preview puts the form between two stages of the focused control: after its CN_KEYDOWN but
  // before its KeyDown.
  Form->Preview = true;
  Key(Qt::Key_D);
  EXPECT_EQ(Log, TLog({"form IsShortCut D", "c1 CN_KEYDOWN D", "form KeyDown D", "c1 KeyDown D", "c1 UTF8KeyPress d",
                       "c1 KeyPress d", "c1 KeyUp D"}));
}

TEST_F(LclKeys, TheSetMappingDecidesEveryStagesKey)
{
  Focus(*C[1]);
  // Replaces the code for B by VK_A + 25, which is Z, and leaves other keys to the standard
  // mapping. The typed character is still b, because it comes from the event's text and not from
  // the code.
  LclSetKeyEventToVirtualKey([](const QKeyEvent& Event) -> std::uint16_t {
    return Event.key() == Qt::Key_B ? VK_A + 25 : LclQtKeyToVirtualKey(Event.key(), Event.modifiers());
  });
  // The mapping is global, so it is reset on leaving the scope even if the test ends early.
  // Passing nullptr brings back the standard mapping, which the last lines of the test confirm.
  const auto restore = VtOnScopeExit([] { LclSetKeyEventToVirtualKey(nullptr); });
  Key(Qt::Key_B);
  EXPECT_EQ(Log, TLog({"form IsShortCut Z", "c1 CN_KEYDOWN Z", "c1 KeyDown Z", "c1 UTF8KeyPress b", "c1 KeyPress b",
                       "c1 KeyUp Z"}));
  LclSetKeyEventToVirtualKey(nullptr);
  Log.clear();
  Key(Qt::Key_B);
  EXPECT_EQ(Log.front(), "form IsShortCut B");
}

// Every row starts with the focus on c1. A key the control wants must reach its KeyDown and leave
// the focus alone; an unwanted arrow or Tab moves the focus, and an unwanted Return or Escape goes
// to the form's DialogKey.
TEST_F(LclKeys, ArrowsTabAndDialogKeys)
{
  struct TCase {
    const char* Name;
    LRESULT WantKeys;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    int FocusAfter;        // index into C
    bool KeyDownSeen;      // the focused control's KeyDown had the key
    bool DialogKeySeen;    // the form's DialogKey was asked
  };
  // DLGC_WANTALLKEYS claims Return but not Tab, which needs DLGC_WANTTAB. With no flags, Right
  // goes from c1 to c2 and Up goes back to c0.
  const TCase cases[] = {
      {"arrow wanted", DLGC_WANTARROWS, Qt::Key_Right, Qt::NoModifier, 1, true, false},
      {"arrow not wanted moves on", 0, Qt::Key_Right, Qt::NoModifier, 2, false, false},
      {"arrow back", 0, Qt::Key_Up, Qt::NoModifier, 0, false, false},
      {"tab not wanted", DLGC_WANTARROWS, Qt::Key_Tab, Qt::NoModifier, 2, false, false},
      {"shift tab", 0, Qt::Key_Backtab, Qt::ShiftModifier, 0, false, false},
      {"tab wanted", DLGC_WANTTAB, Qt::Key_Tab, Qt::NoModifier, 1, true, false},
      {"all keys keep tab moving", DLGC_WANTALLKEYS, Qt::Key_Tab, Qt::NoModifier, 2, false, false},
      {"return to the form", DLGC_WANTARROWS, Qt::Key_Return, Qt::NoModifier, 1, false, true},
      {"return wanted", DLGC_WANTALLKEYS, Qt::Key_Return, Qt::NoModifier, 1, true, false},
      {"escape to the form", 0, Qt::Key_Escape, Qt::NoModifier, 1, false, true},
  };
  for (const TCase& c : cases) {
    Focus(*C[1]);
    C[1]->WantKeys = c.WantKeys;
    // Cleared after the focus has been set, so that the log holds just what the key under test
    // causes.
    Log.clear();
    Key(c.Key, c.Modifiers);
    EXPECT_EQ(FocusedControl(), C[c.FocusAfter]) << c.Name;
    // The expected entry is built with the same mapping the dispatch uses. Backtab therefore looks
    // for VK_TAB, logged as 9, and not for a key of its own.
    const std::string keyDown = "c1 KeyDown " + KeyName(LclQtKeyToVirtualKey(c.Key, c.Modifiers));
    EXPECT_EQ(std::count(Log.begin(), Log.end(), keyDown), c.KeyDownSeen ? 1 : 0) << c.Name;
    const bool dialogKey = std::any_of(Log.begin(), Log.end(), [](const std::string& s) { return s.starts_with("form DialogKey"); });
    EXPECT_EQ(dialogKey, c.DialogKeySeen) << c.Name;
    C[1]->WantKeys = 0;
  }
}

// Tab must walk into the panel and out again, following the tab order within each parent. The
// inner controls are owned by the form but have the panel as parent, and it is the parent that
// places them in the order.
TEST_F(LclKeys, TabFollowsTabOrder)
{
  // A panel with two controls of its own sits between c0 and c1; c2 takes no
  // tab stop.
  auto* panel = LclTestAdd<TCustomControl>(*Form, 10, 60, 200, 100);
  auto* inner0 = new TKeyControl(Form.get(), Log, "inner0");
  auto* inner1 = new TKeyControl(Form.get(), Log, "inner1");
  for (TKeyControl* c : {inner0, inner1}) c->SetParent(panel);
  inner0->SetBounds(5, 5, 50, 20);
  inner1->SetBounds(60, 5, 50, 20);
  // Puts inner1 ahead of inner0, against the order of creation, so that a walk by creation order
  // would fail the test.
  inner1->SetTabOrder(0);
  C[2]->SetTabStop(false);
  C[0]->SetTabOrder(0);
  panel->SetTabOrder(1);
  C[1]->SetTabOrder(2);
  C[2]->SetTabOrder(3);

  // The first control is repeated at the end, so the loop also checks that Tab wraps around from
  // c1. The panel and c2 are left out because the focus must pass them by.
  const std::vector<TWinControl*> order = {C[0], inner1, inner0, C[1], C[0]};
  Focus(*C[0]);
  for (std::size_t i = 1; i < order.size(); ++i) {
    Key(Qt::Key_Tab);
    EXPECT_TRUE(order[i]->Focused()) << "tab " << i << " should reach " << order[i]->Name();
  }
  // The walk forward ended on the repeated c0, index 4, so the first step back wraps to c1 at
  // index 3 and the last one reaches c0 at index 0.
  for (std::size_t i = order.size() - 1; i > 0; --i) {
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(order[i - 1]->Focused()) << "shift tab " << i << " should reach " << order[i - 1]->Name();
  }
}

// An exception in a key handler must reach the application's handler and leave the dispatch
// usable. The second half checks a control that disappears in the middle of its own key.
TEST_F(LclKeys, HandlerFaultsStopTheKey)
{
  std::vector<std::string> caught;
  const TVtExceptionHandler previous = VtGetApplicationExceptionHandler();
  // The handler refers to the local list of messages, so it must be replaced before that list goes
  // out of scope. Rethrowing is the way to get at the text inside an exception_ptr.
  VtSetApplicationExceptionHandler([&](void*, const std::exception_ptr& E) {
    try {
      std::rethrow_exception(E);
    } catch (const std::exception& e) {
      caught.push_back(e.what());
    }
  });
  Focus(*C[1]);
  // VK_A + 23 is X, so the A sent afterwards does not throw.
  C[1]->ThrowInKeyDown = VK_A + 23;
  Key(Qt::Key_X);  // the exception goes to the handler, not through Qt's loop
  EXPECT_EQ(caught, std::vector<std::string>({"KeyDown failed"}));
  Log.clear();
  Key(Qt::Key_A);  // the next key runs as ever
  EXPECT_EQ(Log, TLog({"form IsShortCut A", "c1 CN_KEYDOWN A", "c1 KeyDown A", "c1 UTF8KeyPress a", "c1 KeyPress a",
                       "c1 KeyUp A"}));
  VtSetApplicationExceptionHandler(previous);

  // A control freed in its own KeyDown gets nothing more.
  C[1]->FreeInKeyDown = VK_A + 25;
  Log.clear();
  Key(Qt::Key_Z);
  // (The release goes to the control Qt gave the focus to.)
  EXPECT_EQ(Log, TLog({"form IsShortCut Z", "c1 CN_KEYDOWN Z", "c1 KeyDown Z", "c2 KeyUp Z"}));
  // The control deleted itself, so its pointer must leave C before something reads the list again.
  C.erase(C.begin() + 1);
}

TEST_F(LclKeys, FocusStateComesBack)
{
  Focus(*C[2]);
  // The saved state is taken twice: once for a control that still exists when the focus is
  // restored, and once for one deleted in between.
  const TFocusState saved = SaveFocusState();
  Focus(*C[0]);
  RestoreFocusState(saved);
  EXPECT_TRUE(C[2]->Focused());
  const TFocusState gone = SaveFocusState();
  delete C[2];
  // C[2] was the last entry, so removing the end of the list drops exactly the deleted pointer.
  C.pop_back();
  Focus(*C[0]);
  RestoreFocusState(gone);  // its widget is gone: the focus stays
  EXPECT_TRUE(C[0]->Focused());
}

// A control on a Qt line edit: "a" typed becomes "b", "x" is dropped.
class TLineEditControl : public TWinControl {
public:
  explicit TLineEditControl(TComponent* AOwner) : TWinControl(AOwner) { SetTabStop(true); }
  // The cast is valid because the factory registered below creates a QLineEdit for this class.
  QLineEdit& Edit() { return *static_cast<QLineEdit*>(Handle()); }
  void WSRegisterClass() override
  {
    TWinControl::WSRegisterClass();
    // The check keeps a second call from registering the factory again.
    if (!LclWidgetFactoryRegistered(typeid(TLineEditControl)))
      LclRegisterWidgetFactory<TLineEditControl>([](TWinControl& Control, const TCreateParams& Params) -> QWidget* {
        auto* edit = new QLineEdit(Params.WndParent);
        // The bridge links the Qt editor to its control, so that the editor's events can be
        // offered to the control's handlers first.
        LclInstallEventBridge(Control, *edit);
        return edit;
      });
  }
  void UTF8KeyPress(std::string& Key) override
  {
    if (Key == "a") Key = "b";
    if (Key == "x") Key.clear();
  }
};

TEST_F(LclKeys, QtEditorsTypeWhatThePressLeaves)
{
  auto* edit = LclTestAdd<TLineEditControl>(*Form, 10, 100, 200, 24);
  Focus(*edit);
  // A is changed to b, X is emptied and C passes unchanged, so the editor receives "bc". Text
  // edited in UTF8KeyPress must therefore be what Qt types.
  for (Qt::Key k : {Qt::Key_A, Qt::Key_X, Qt::Key_C}) Key(k);
  EXPECT_EQ(edit->Edit().text().toStdString(), "bc");
  Key(Qt::Key_Left);  // a Qt editor keeps its arrows
  EXPECT_TRUE(edit->Focused());
  // The cursor stood at 2 after two characters, and one step left gives 1.
  EXPECT_EQ(edit->Edit().cursorPosition(), 1);
  Key(Qt::Key_Tab);  // but not Tab
  // The editor was added last, so Tab wraps around to the first control.
  EXPECT_TRUE(C[0]->Focused());
}

// A graphic control (a speed button) that takes its accelerator.
class TAccelControl : public TGraphicControl {
public:
  TAccelControl(TComponent* AOwner, TLog& ALog) : TGraphicControl(AOwner), Log(ALog) { SetCaption("&Go"); }
  TLog& Log;
  bool DialogChar(TLMKey& Message) override
  {
    // The caption "&Go" marks G as the accelerator, so Alt+G is taken here while other letters are
    // passed on.
    const bool mine = IsAccel(Message.CharCode, Caption());
    Log.push_back(std::string("graphic DialogChar ") + KeyName(Message.CharCode) + (mine ? " taken" : ""));
    return mine;
  }
};

TEST_F(LclKeys, AltLetterBecomesDialogChar)
{
  auto* accel = new TAccelControl(Form.get(), Log);
  accel->SetParent(Form.get());
  accel->SetBounds(10, 100, 40, 20);
  Focus(*C[0]);
  Key(Qt::Key_G, Qt::AltModifier);
  EXPECT_NE(std::find(Log.begin(), Log.end(), "graphic DialogChar G taken"), Log.end());
  Log.clear();
  // c2 now takes the character, so the search stops there. The focused c0 is asked first, then the
  // controls of the form in turn.
  C[2]->TakeDialogChar = true;
  Key(Qt::Key_O, Qt::AltModifier);
  EXPECT_EQ(Log, TLog({"form IsShortCut 18", "c0 CN_SYSKEYDOWN 18", "c0 KeyDown 18", "form IsShortCut O",
                       "c0 CN_SYSKEYDOWN O", "c0 KeyDown O", "c0 DialogChar O", "c1 DialogChar O", "c2 DialogChar O",
                       "c0 KeyUp O", "c0 KeyUp 18"}));  // the graphic control comes after c2
}


// A control that logs its mouse calls.
class TMouseControl : public TCustomControl {
public:
  TMouseControl(TComponent* AOwner, TLog& ALog, std::string AName) : TCustomControl(AOwner), Log(ALog)
  {
    SetName(AName);
  }
  TLog& Log;

  void MouseDown(TMouseButton, TShiftState Shift, int X, int Y) override
  {
    Log.push_back(Name() + " down " + Pos(X, Y) + (Shift.Contains(ssDouble) ? " double" : ""));
  }
  void MouseMove(TShiftState Shift, int X, int Y) override
  {
    // Moves without the left button are not logged, since stray pointer movement would upset the
    // exact comparisons.
    if (Shift.Contains(ssLeft)) Log.push_back(Name() + " move " + Pos(X, Y) + (MouseCapture() ? " captured" : ""));
  }
  void MouseUp(TMouseButton, TShiftState, int X, int Y) override { Log.push_back(Name() + " up " + Pos(X, Y)); }
  void Click() override { Log.push_back(Name() + " click"); }
  void DblClick() override { Log.push_back(Name() + " dblclick"); }
  bool DoMouseWheel(TShiftState, int WheelDelta, TPoint) override
  {
    Log.push_back(Name() + " wheel " + std::to_string(WheelDelta) + (LclWheelEventIsPrecise() ? " precise" : ""));
    // Answering true reports the wheel step as handled, so it is not offered further.
    return true;
  }
  bool DoMouseWheelHorz(TShiftState, int WheelDelta, TPoint) override
  {
    Log.push_back(Name() + " hwheel " + std::to_string(WheelDelta) + (LclWheelEventIsPrecise() ? " precise" : ""));
    return true;
  }
  void CMCancelMode(TCMCancelMode& Message) override
  {
    Log.push_back(Name() + " CM_CANCELMODE");
    TCustomControl::CMCancelMode(Message);
  }

  static std::string Pos(int X, int Y) { return std::to_string(X) + "," + std::to_string(Y); }
};

// Places two recording controls side by side that differ in style: one captures the mouse and
// knows double clicks, the other has plain clicks only. Tests give window coordinates and the log
// shows control coordinates, so (20, 20) in the window is 10,10 in the first control.
class LclMouse : public testing::Test {
protected:
  void SetUp() override
  {
    LclInstallInput();
    Window = std::make_unique<TCustomControl>(nullptr);
    Window->SetBounds(40, 40, 300, 200);
    Captures = new TMouseControl(Window.get(), Log, "captures");
    Captures->SetControlStyle(Captures->ControlStyle() + TControlStyle({csCaptureMouse, csClickEvents, csDoubleClicks}));
    Plain = new TMouseControl(Window.get(), Log, "plain");
    // Replaces the whole style instead of adding to it, so that no default flag can turn capture
    // on for this control.
    Plain->SetControlStyle(TControlStyle({csClickEvents}));
    for (TMouseControl* c : {Captures, Plain}) c->SetParent(Window.get());
    Captures->SetBounds(10, 10, 100, 50);
    Plain->SetBounds(150, 10, 100, 50);
    LclTestShowActive(*Window);
  }
  // Capture is shared by the whole process. It is given up here while the window still exists, so
  // that it cannot carry over to the next test.
  void TearDown() override { ReleaseCapture(); }
  QWindow* Win() const { return Window->Handle()->windowHandle(); }

  TLog Log;
  std::unique_ptr<TCustomControl> Window;
  TMouseControl* Captures = nullptr;  // owned by Window
  TMouseControl* Plain = nullptr;     // owned by Window
};


TEST_F(LclMouse, ClickAndDoubleClick)
{
  QTest::mouseClick(Win(), Qt::LeftButton, {}, QPoint(20, 20));
  // The click comes before the up entry, because Click runs ahead of MouseUp during the release.
  EXPECT_EQ(Log, TLog({"captures down 10,10", "captures click", "captures up 10,10"}));
  Log.clear();
  QTest::mouseDClick(Win(), Qt::LeftButton, {}, QPoint(30, 20));
  ASSERT_FALSE(Log.empty());
  // The simulated double click also sends ordinary presses, so the double entry is searched for.
  // Window point (30, 20) minus the control's origin (10, 10) gives 20,10.
  EXPECT_NE(std::find(Log.begin(), Log.end(), "captures down 20,10 double"), Log.end());
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "captures dblclick"), 1);
}

TEST_F(LclMouse, CaptureWhileDraggingOutside)
{
  QTest::mousePress(Win(), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(LclCaptureControl(), Captures);
  EXPECT_EQ(GetCapture(), Captures->Widget());
  QTest::mouseMove(Win(), QPoint(200, 150));  // over the other control and beyond
  QTest::mouseRelease(Win(), Qt::LeftButton, {}, QPoint(200, 150));
  // The captured control keeps getting positions relative to itself: (200, 150) minus (10, 10) is
  // 190,140. A release outside its bounds produces no click.
  EXPECT_EQ(Log, TLog({"captures down 10,10", "captures move 190,140 captured", "captures up 190,140"}));
  EXPECT_EQ(LclCaptureControl(), nullptr);

  // Without csCaptureMouse the press keeps no capture.
  Log.clear();
  QTest::mousePress(Win(), Qt::LeftButton, {}, QPoint(160, 20));
  EXPECT_EQ(LclCaptureControl(), nullptr);
  QTest::mouseRelease(Win(), Qt::LeftButton, {}, QPoint(160, 20));
  EXPECT_EQ(Log, TLog({"plain down 10,10", "plain click", "plain up 10,10"}));
}

TEST_F(LclMouse, CaptureLossSendsCancelMode)
{
  // Losing the capture to another control sends CM_CANCELMODE to the loser, while a deliberate
  // ReleaseCapture sends nothing. The log must therefore be the same before and after the release.
  SetCaptureControl(Captures);
  EXPECT_TRUE(Captures->MouseCapture());
  SetCaptureControl(Plain);  // taken away
  EXPECT_EQ(Log, TLog({"captures CM_CANCELMODE"}));
  EXPECT_TRUE(Plain->MouseCapture());
  ReleaseCapture();  // given back: nothing to cancel
  EXPECT_EQ(Log, TLog({"captures CM_CANCELMODE"}));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(SetCapture(Captures->Widget()), nullptr);  // by handle; answers the one before
  EXPECT_EQ(SetCapture(Plain->Widget()), Captures->Widget());
  EXPECT_EQ(LclCaptureControl(), Plain);
  ReleaseCapture();

  Log.clear();
  Plain->SetMouseCapture(true);
  // Sent directly to the form's widget, so the effect can be checked at once without really
  // changing the active window.
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(Window->Handle(), &deactivate);
  EXPECT_EQ(Log, TLog({"plain CM_CANCELMODE"}));
  EXPECT_EQ(LclCaptureControl(), nullptr);
}

TEST_F(LclMouse, WheelDeltas)
{
  struct TCase {
    QPoint Pixels, Angle;
    Qt::ScrollPhase Phase;
    const char* Expected;
  };
  // A vertical angle keeps its sign, but a horizontal one is reversed: -120 arrives as 120. The
  // row with a pixel distance and a scroll phase is the one reported as precise, and its delta
  // still comes from the angle.
  const TCase cases[] = {
      {{}, {0, 120}, Qt::NoScrollPhase, "captures wheel 120"},
      {{}, {0, -240}, Qt::NoScrollPhase, "captures wheel -240"},
      {{0, 5}, {0, 40}, Qt::ScrollUpdate, "captures wheel 40 precise"},
      {{}, {-120, 0}, Qt::NoScrollPhase, "captures hwheel 120"},
  };
  for (const TCase& c : cases) {
    Log.clear();
    QWidget* w = Captures->Widget();
    const QPointF at(20, 20);
    QWheelEvent wheel(at, w->mapToGlobal(at), c.Pixels, c.Angle, Qt::NoButton, Qt::NoModifier, c.Phase, false);
    QApplication::sendEvent(w, &wheel);
    EXPECT_EQ(Log, TLog({c.Expected})) << c.Expected;
  }
}

TEST_F(LclKeys, AltLetterOfAMenuMnemonicGoesToTheMenuBar)
{
  QMenuBar bar(Form->Handle());
  // The menu bar gets first claim on Alt with one of its mnemonics. Alt+O must trigger the action
  // without a DialogChar, while Alt+P matches no menu and goes through the dispatch.
  QAction* options = bar.addAction("&Options");
  bar.show();
  int triggered = 0;
  QObject::connect(options, &QAction::triggered, [&] { ++triggered; });
  Focus(*C[0]);
  Key(Qt::Key_O, Qt::AltModifier);
  EXPECT_EQ(triggered, 1);
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "c0 DialogChar O"), 0);
  Key(Qt::Key_P, Qt::AltModifier);  // no mnemonic: the dispatch has it
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "c0 DialogChar P"), 1);
}

// A control on a Qt combo box.
class TComboControl : public TWinControl {
public:
  explicit TComboControl(TComponent* AOwner) : TWinControl(AOwner) { SetTabStop(true); }
  QComboBox& Combo() { return *static_cast<QComboBox*>(Handle()); }
  void WSRegisterClass() override
  {
    TWinControl::WSRegisterClass();
    if (!LclWidgetFactoryRegistered(typeid(TComboControl)))
      LclRegisterWidgetFactory<TComboControl>([](TWinControl& Control, const TCreateParams& Params) -> QWidget* {
        auto* combo = new QComboBox(Params.WndParent);
        combo->addItems({"one", "two", "three"});
        LclInstallEventBridge(Control, *combo);
        return combo;
      });
  }
};

TEST_F(LclKeys, AnOpenPopupKeepsItsKeys)
{
  // The list of a combo box lies in a popup window under the combo box.
  auto* combo = LclTestAdd<TComboControl>(*Form, 10, 100, 120, 24);
  Focus(*combo);
  // While the list is open, Tab belongs to the popup. The combo box was added last, so a Tab
  // handled by the form would wrap to c0, and that is the control checked.
  combo->Combo().showPopup();
  ASSERT_NE(QApplication::activePopupWidget(), nullptr);
  Key(Qt::Key_Tab);
  EXPECT_FALSE(C[0]->Focused());
  combo->Combo().hidePopup();
}

TEST_F(LclKeys, AQtDialogOverTheFormIsNoneOfItsControls)
{
  // The dialog's widget is a child of the form's widget, yet its keys and presses must not count
  // as the form's. An empty log shows that not even the form's shortcut check was asked.
  QDialog dialog(Form->Handle());  // as a file dialog is
  auto* edit = new QLineEdit(&dialog);
  dialog.resize(200, 80);
  dialog.show();
  dialog.activateWindow();
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  edit->setFocus();
  QTest::keyClick(dialog.windowHandle(), Qt::Key_A);
  QTest::keyClick(dialog.windowHandle(), Qt::Key_Right);
  EXPECT_EQ(Log, TLog());
  EXPECT_EQ(edit->text().toStdString(), "a");
  QTest::mousePress(dialog.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(LclCaptureControl(), nullptr);  // the form would capture a press of its own
  QTest::mouseRelease(dialog.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
}

}  // namespace LclInputDispatchTests
