#include "LclInput.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QWheelEvent>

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
  const QKeyEvent event(QEvent::KeyPress, Qt::Key_7, Qt::KeypadModifier | Qt::ShiftModifier, "7");
  EXPECT_EQ(LclKeyEventToVirtualKey(event), VK_0 + 7);
}

TEST(LclInput, ShiftStates)
{
  EXPECT_EQ(LclShiftStateOf(Qt::NoModifier), TShiftState());
  EXPECT_EQ(LclShiftStateOf(Qt::ControlModifier), TShiftState({ssCtrl}));
  EXPECT_EQ(LclShiftStateOf(Qt::MetaModifier), TShiftState({ssMeta}));  // the Super key
  EXPECT_EQ(LclShiftStateOf(Qt::ShiftModifier | Qt::AltModifier | Qt::KeypadModifier), TShiftState({ssShift, ssAlt}));
  EXPECT_EQ(LclShiftStateOf(Qt::ControlModifier, Qt::LeftButton | Qt::MiddleButton),
            TShiftState({ssCtrl, ssLeft, ssMiddle}));
  EXPECT_EQ(LclShiftStateOf(Qt::NoModifier, Qt::RightButton | Qt::BackButton), TShiftState({ssRight}));
  // Alt from the key data's flag, with nothing held.
  EXPECT_EQ(KeyDataToShiftState(0x20000000), TShiftState({ssAlt}));
  EXPECT_EQ(KeyDataToShiftState(0), TShiftState());
}

TEST(LclInput, WheelDeltas)
{
  struct TCase {
    QPoint Pixels, Angle;
    Qt::ScrollPhase Phase;
    Qt::Orientation Orientation;
    int Delta;
    bool Precise;
  };
  const TCase cases[] = {
      {{}, {0, 120}, Qt::NoScrollPhase, Qt::Vertical, 120, false},     // a notch up
      {{}, {0, -240}, Qt::NoScrollPhase, Qt::Vertical, -240, false},   // two down
      {{}, {120, 0}, Qt::NoScrollPhase, Qt::Horizontal, -120, false},  // Qt's left is negative here
      {{}, {120, 0}, Qt::NoScrollPhase, Qt::Vertical, 0, false},
      {{0, -7}, {0, -50}, Qt::ScrollUpdate, Qt::Vertical, -50, true},  // a touchpad's fraction of a step
      {{0, 9}, {}, Qt::NoScrollPhase, Qt::Vertical, 9, true},          // pixels only
      {{}, {0, 30}, Qt::ScrollBegin, Qt::Vertical, 30, true},          // a phase alone is precise too
  };
  for (const TCase& c : cases) {
    const QWheelEvent event({5, 5}, {5, 5}, c.Pixels, c.Angle, Qt::NoButton, Qt::NoModifier, c.Phase, false);
    const TLclWheelDelta delta = LclWheelDeltaOf(event, c.Orientation);
    EXPECT_EQ(delta.Delta, c.Delta) << c.Angle.x() << "," << c.Angle.y();
    EXPECT_EQ(delta.Precise, c.Precise) << c.Angle.x() << "," << c.Angle.y();
  }
}

TEST(LclInput, HintParts)
{
  struct TCase {
    const char* Hint;
    const char* Short;
    const char* Long;
  };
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
