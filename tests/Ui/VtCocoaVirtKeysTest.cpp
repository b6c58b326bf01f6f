/*
 * Checks the way of a key from Qt's key event to a virtual key code, on to a shortcut and its
 * text, and back to a key event. Press builds the events by hand, with a key code that stands for
 * the key's place on the keyboard. The tables fix when the typed character decides and when the
 * place does. Shortcuts are then turned into menu texts and key sequences, and the sequences are
 * pressed again. The last test sends an event to a focused control, for which the mapping has to
 * be installed first.
 */
#include "VtCocoaVirtKeys.h"

#include "LclControls.h"
#include "LclWidgets.h"
#include "LclWindowTest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <string>

namespace {

// A key press as the X11 platform delivers it: Qt's key, the modifiers, the
// X key code (0: a synthetic event without one) and the text.
QKeyEvent Press(int Key, Qt::KeyboardModifiers Modifiers, quint32 KeyCode, const QString& Text = {})
{
  // The key code goes in as the native scan code; the native virtual key and native modifiers stay
  // 0, so the mapping can't lean on them.
  return QKeyEvent(QEvent::KeyPress, Key, Modifiers, KeyCode, 0, 0, Text);
}

struct TEventCase {
  const char* Name;
  int Key;
  Qt::KeyboardModifiers Modifiers;
  quint32 KeyCode;
  std::uint16_t VK;
};

constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
constexpr Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers Keypad = Qt::KeypadModifier;

TEST(VtKeyEvents, VirtualKeysOnEveryLayout)
{
  // Letters and digits are offsets: Q is 16 letters after A, so VK_A + 16. A shifted character
  // leads back to its key: ! with Shift gives VK_0 + 1, with key code 10 and with 0 alike.
  // Modifiers can change the result for one Qt key: Key_Plus is VK_OEM_PLUS with Shift at code 21
  // but 153 without it at code 35, and Key_Minus with the keypad flag is VK_SUBTRACT.
  const TEventCase cases[] = {
      // US layout
      {"a", Qt::Key_A, None, 38, VK_A},
      {"Shift+Q", Qt::Key_Q, Shift, 24, VK_A + 16},
      {"Ctrl+Z", Qt::Key_Z, Ctrl, 52, VK_A + 25},
      {"1", Qt::Key_1, None, 10, VK_0 + 1},
      {"0", Qt::Key_0, None, 19, VK_0},
      {"Shift+1 types !", Qt::Key_Exclam, Shift, 10, VK_0 + 1},
      {"Ctrl+Shift+8 types *", Qt::Key_Asterisk, Ctrl | Shift, 17, VK_0 + 8},
      {"Shift+/ types ?", Qt::Key_Question, Shift, 61, VK_OEM_2},
      {"Shift+= types +", Qt::Key_Plus, Shift, 21, VK_OEM_PLUS},
      {"synthetic Shift+1", Qt::Key_Exclam, Shift, 0, VK_0 + 1},
      {"-", Qt::Key_Minus, None, 20, VK_OEM_MINUS},
      {"\\", Qt::Key_Backslash, None, 51, VK_OEM_5},
      {"space", Qt::Key_Space, None, 65, VK_SPACE},
      {"Return", Qt::Key_Return, None, 36, VK_RETURN},
      {"keypad Enter", Qt::Key_Enter, Keypad, 104, VK_RETURN},
      {"keypad 5", Qt::Key_5, Keypad, 84, VK_0 + 5},
      {"keypad 5 without num lock", Qt::Key_Clear, Keypad, 84, VK_CLEAR},
      {"keypad *", Qt::Key_Asterisk, Keypad, 63, VK_MULTIPLY},
      {"keypad -", Qt::Key_Minus, Keypad, 82, VK_SUBTRACT},
      {"keypad decimal comma", Qt::Key_Comma, Keypad, 91, VK_DECIMAL},
      {"keypad Home", Qt::Key_Home, Keypad, 79, VK_HOME},
      {"F5", Qt::Key_F5, None, 71, VK_F1 + 4},
      {"Ctrl+F24", Qt::Key_F24, Ctrl, 0, VK_F24},
      {"Shift+Tab", Qt::Key_Backtab, Shift, 23, VK_TAB},
      {"Escape", Qt::Key_Escape, None, 9, VK_ESCAPE},
      {"Delete", Qt::Key_Delete, None, 119, VK_DELETE},
      {"Menu", Qt::Key_Menu, None, 135, VK_APPS},
      // German layout: the layout's character decides, not the position.
      {"German Ctrl+Z (US Y position)", Qt::Key_Z, Ctrl, 29, VK_A + 25},
      {"German Ctrl+Y (US Z position)", Qt::Key_Y, Ctrl, 52, VK_A + 24},
      {"German \u00E4", Qt::Key_Adiaeresis, None, 48, 180},
      {"German Shift+\u00E4", Qt::Key_Adiaeresis, Shift, 48, 180},
      {"German \u00DF", Qt::Key_ssharp, None, 20, 176},
      {"German +", Qt::Key_Plus, None, 35, 153},
      {"German Shift+7 types /", Qt::Key_Slash, Shift, 16, VK_OEM_2},
      {"German Shift+2 types \" (US Shift+' elsewhere)", Qt::Key_QuoteDbl, Shift, 11, 146},
      {"German dead circumflex", Qt::Key_Dead_Circumflex, None, 49, VK_OEM_3},
      // Cyrillic and Greek letters go by their position on the US layout.
      {"Russian Ctrl+\u0421", 0x0421, Ctrl, 54, VK_A + 2},
      {"Russian Ctrl+\u0424", 0x0424, Ctrl, 38, VK_A},
      {"Russian \u044F", 0x042F, None, 52, VK_A + 25},
      {"Russian Ctrl+Shift+\u0416 (US ;)", 0x0416, Ctrl | Shift, 47, VK_OEM_1},
      {"Greek Ctrl+\u03A8", 0x03A8, Ctrl, 54, VK_A + 2},
      {"Russian without key code", 0x0421, Ctrl, 0, VK_UNKNOWN},
      // Modifiers and keys without a code
      {"Shift", Qt::Key_Shift, Shift, 50, VK_SHIFT},
      {"Ctrl", Qt::Key_Control, Ctrl, 37, VK_CONTROL},
      {"Alt", Qt::Key_Alt, Qt::AltModifier, 64, VK_MENU},
      {"AltGr", Qt::Key_AltGr, None, 108, VK_MENU},
      {"Super", Qt::Key_Meta, Qt::MetaModifier, 133, VK_LWIN},
      {"Caps Lock", Qt::Key_CapsLock, None, 66, VK_CAPITAL},
      {"unknown", Qt::Key_unknown, None, 0, VK_UNKNOWN},
      {"volume key", Qt::Key_VolumeUp, None, 123, VK_UNKNOWN},
  };
  for (const TEventCase& c : cases) {
    const QKeyEvent event = Press(c.Key, c.Modifiers, c.KeyCode);
    EXPECT_EQ(VtKeyEventToVirtualKey(event), c.VK) << c.Name;
  }
}

TEST(VtKeyEvents, ModifiersAloneMakeNoShortcut)
{
  struct TCase {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    quint32 KeyCode;
    TShortCut ShortCut;
  };
  // The modifier keys do have virtual keys, such as VK_SHIFT, but as a shortcut they must give 0,
  // even when a second modifier is held. Menu counts as an ordinary key and keeps its Shift.
  const TCase cases[] = {
      {Qt::Key_Shift, Shift, 50, 0},
      {Qt::Key_Control, Ctrl, 37, 0},
      {Qt::Key_Control, Ctrl | Shift, 105, 0},
      {Qt::Key_Alt, Qt::AltModifier, 64, 0},
      {Qt::Key_AltGr, None, 108, 0},
      {Qt::Key_Meta, Qt::MetaModifier, 133, 0},
      {Qt::Key_Super_R, None, 134, 0},
      {Qt::Key_CapsLock, None, 66, 0},
      {Qt::Key_C, Ctrl, 54, scCtrl | (VK_A + 2)},
      {0x0421, Ctrl | Shift, 54, scCtrl | scShift | (VK_A + 2)},
      {Qt::Key_Menu, Shift, 135, scShift | VK_APPS},
  };
  for (const TCase& c : cases) {
    const QKeyEvent event = Press(c.Key, c.Modifiers, c.KeyCode);
    EXPECT_EQ(VtShortcut(VtKeyEventToVirtualKey(event), LclShiftState(event.modifiers(), {})), c.ShortCut)
        << "Qt key 0x" << std::hex << c.Key;
  }
}

TEST(VtKeyEvents, XKeyCodesOfTheUsLayout)
{
  // The result 0 means no character key. Code 0, which a synthetic event carries, gives it, and so
  // does 100000, far beyond the other codes listed.
  const std::pair<std::uint32_t, std::uint16_t> cases[] = {
      {10, VK_0 + 1}, {19, VK_0},    {20, VK_OEM_MINUS}, {21, VK_OEM_PLUS}, {24, VK_A + 16}, {34, VK_OEM_4},
      {35, VK_OEM_6}, {38, VK_A},    {47, VK_OEM_1},     {48, VK_OEM_7},    {49, VK_OEM_3},  {51, VK_OEM_5},
      {52, VK_A + 25}, {58, VK_A + 12}, {59, VK_OEM_COMMA}, {60, VK_OEM_PERIOD}, {61, VK_OEM_2},
      // not character keys of the main block
      {0, 0},         {9, 0},        {22, 0},            {23, 0},           {36, 0},         {50, 0},
      {62, 0},        {65, 0},       {84, 0},            {94, 0},           {255, 0},        {100000, 0},
  };
  for (const auto& [code, vk] : cases) EXPECT_EQ(VtXKeyCodeToVK(code), vk) << code;
}

TEST(VtShortcutTexts, QtsNativeTexts)
{
  // Key 0 gives an empty text even with modifiers, while a code without a Qt key keeps its
  // modifiers and shows U+FFFD in place of the key. Keypad keys carry "Num+", so in "Ctrl+Num++"
  // the last plus is the key and the one before it a separator.
  const std::pair<TShortCut, const char*> cases[] = {
      {scCtrl | scShift | 'Z', "Ctrl+Shift+Z"},
      {scCtrl | 'Z', "Ctrl+Z"},
      {0, ""},
      {scCtrl | scShift, ""},  // key 0: no text, no modifiers
      {VK_F1 + 4, "F5"},
      {scAlt | scShift | (VK_F1 + 11), "Alt+Shift+F12"},
      {scMeta | 'S', "Meta+S"},
      {scCtrl | VK_RETURN, "Ctrl+Return"},
      {VK_BACK, "Backspace"},
      {VK_SPACE, "Space"},
      {VK_DELETE, "Del"},
      {VK_PRIOR, "PgUp"},
      {VK_PAUSE, "Pause"},
      {VK_OEM_5, "\\"},
      {226, "\\"},
      {VK_OEM_COMMA, ","},
      {153, "+"},
      {180, "\u00C4"},                 // a layout's letter in upper case
      {scCtrl | VK_ADD, "Ctrl+Num++"},
      {VK_DECIMAL, "Num+."},
      {scCtrl | 136, "Ctrl+\uFFFD"},   // codes Qt has no key for
      {4095, "\uFFFD"},
      {300, "\uFFFD"},
  };
  for (const auto& [shortCut, text] : cases) EXPECT_EQ(VtShortcutToText(shortCut), text) << "0x" << std::hex << shortCut;
}

TEST(VtShortcutTexts, Hints)
{
  EXPECT_EQ(VtHintShortcut("Undo", scCtrl | 'Z'), "Undo (Ctrl+Z)");
  EXPECT_EQ(VtHintShortcut("Undo", 0), "Undo");
  // A shortcut of modifiers alone has no text, so no empty brackets are added.
  EXPECT_EQ(VtHintShortcut("Undo", scCtrl), "Undo");
  // The space before the bracket stays even when the hint itself is empty.
  EXPECT_EQ(VtHintShortcut("", VK_F1 + 4), " (F5)");
  EXPECT_EQ(VtHintShortcut("Redo", 'Z', TShiftState{ssCtrl, ssShift}), "Redo (Ctrl+Shift+Z)");
  // Key and shift state together make the shortcut here; Shift pressed alone makes none, so the
  // hint comes back unchanged.
  EXPECT_EQ(VtHintShortcut("Shift", VK_SHIFT, TShiftState{ssShift}), "Shift");
}

// Every virtual key with Ctrl: the key sequence a menu shows, pressed as a
// key event, is the same shortcut again.
TEST(VtShortcutTexts, KeySequencesPressBackAsTheirShortcut)
{
  for (std::uint16_t vk = 1; vk < 255; ++vk) {
    const QKeySequence sequence = VtShortcutToKeySequence(scCtrl | vk);
    ASSERT_EQ(sequence.count(), 1) << vk;
    const QKeyCombination combination = sequence[0];
    if (combination.key() == 0xFFFD) continue;  // no Qt key: no key event gives it either
    // Other flags may stand beside Ctrl: keypad keys carry KeypadModifier, and the press below has
    // to pass it on, since it separates keypad * from the * of the main block.
    EXPECT_TRUE(combination.keyboardModifiers().testFlag(Qt::ControlModifier)) << vk;
    // With key code 0 the mapping has only the Qt key and the modifiers to go by, so each sequence
    // must be clear without the key's place.
    const QKeyEvent event = Press(combination.key(), combination.keyboardModifiers(), 0);
    const std::uint16_t back = VtKeyEventToVirtualKey(event);
    if (vk == 226) {
      EXPECT_EQ(back, VK_OEM_5);  // the second backslash code is the first
    } else if (vk == 228) {
      EXPECT_EQ(back, VK_A + 8);  // the dotless i shows as its upper case, I
    } else {
      EXPECT_EQ(back, vk) << "Qt key 0x" << std::hex << combination.key();
    }
  }
  EXPECT_TRUE(VtShortcutToKeySequence(0).isEmpty());
  EXPECT_TRUE(VtShortcutToKeySequence(scAlt).isEmpty());
  EXPECT_EQ(VtShortcutToKeySequence(VK_MULTIPLY)[0], QKeyCombination(Qt::KeypadModifier, Qt::Key_Asterisk));
}

TEST(VtShortcutTexts, KeyStrings)
{
  // A letter gives its lower case here, unlike the upper case in a shortcut text. A modifier key
  // and code 255 give an empty string.
  EXPECT_EQ(VtVirtualKeyCodeToMacString(VK_A), "a");
  EXPECT_EQ(VtVirtualKeyCodeToMacString(VK_LEFT), QString(QChar(0xF702)));
  EXPECT_EQ(VtVirtualKeyCodeToMacString(254), QString(QChar(0x20AB)));
  EXPECT_EQ(VtVirtualKeyCodeToMacString(VK_SHIFT), "");
  EXPECT_EQ(VtVirtualKeyCodeToMacString(255), "");
}

// The key dispatch maps with the installed function: a Russian Ctrl+C
// reaches the focused control's KeyDown as Ctrl with the C key.
class TKeyDownControl : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
  // Stays 0 until KeyDown runs, so an event that does not arrive can't pass for the expected key.
  std::uint16_t LastKey = 0;
  TShiftState LastShift;
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override
  {
    LastKey = Key;
    LastShift = Shift;
  }
};

class VtKeyDispatch : public TLclWindowTest {
protected:
  VtKeyDispatch() : TLclWindowTest(200, 100) {}
};

TEST_F(VtKeyDispatch, ControlsGetTheMappedKey)
{
  VtInstallKeyMapping();
  auto* control = Make<TKeyDownControl>(10, 10, 80, 30);
  control->SetTabStop(true);
  control->SetFocus();
  // The event below goes to the application's focus widget, so without focus it would have the
  // wrong receiver or none; ASSERT stops the test before that.
  ASSERT_TRUE(control->Focused());
  // U+0421 comes from key code 54, the place of C on the US layout, and the text 0x03 is the
  // control character that Ctrl+C types.
  QKeyEvent event = Press(0x0421, Ctrl, 54, QString(QChar(0x03)));
  // sendEvent delivers before it returns, so the event can live on the stack and the recorded key
  // can be checked right away.
  QApplication::sendEvent(QApplication::focusWidget(), &event);
  EXPECT_EQ(control->LastKey, VK_A + 2);
  EXPECT_EQ(control->LastShift, TShiftState({ssCtrl}));
}

}  // namespace
