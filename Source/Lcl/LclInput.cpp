/*
 * Turns Qt key codes into virtual keys through range arithmetic and fixed tables, and holds small
 * helpers for shift state, hint text and focus. The key dispatch enters through the event version,
 * which prefers an installed mapping and otherwise falls back to the tables. That mapping is the
 * one piece of mutable state here; the tables are constant.
 */
#include "LclInput.h"

#include "LclMessages.h"
#include "LclWidgets.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>

namespace {

// Keys whose code does not follow from a character.
constexpr TLclQtKeyCode NamedKeys[] = {
    {Qt::Key_Backspace, VK_BACK},   {Qt::Key_Tab, VK_TAB},          {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Clear, VK_CLEAR},      {Qt::Key_Return, VK_RETURN},    {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT},      {Qt::Key_Control, VK_CONTROL},  {Qt::Key_Alt, VK_MENU},
    {Qt::Key_AltGr, VK_MENU},       {Qt::Key_Pause, VK_PAUSE},      {Qt::Key_CapsLock, VK_CAPITAL},
    {Qt::Key_Escape, VK_ESCAPE},    {Qt::Key_Space, VK_SPACE},      {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},    {Qt::Key_End, VK_END},          {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT},        {Qt::Key_Up, VK_UP},            {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},        {Qt::Key_Insert, VK_INSERT},    {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Help, VK_HELP},        {Qt::Key_Meta, VK_LWIN},        {Qt::Key_Super_L, VK_LWIN},
    {Qt::Key_Super_R, VK_RWIN},     {Qt::Key_Menu, VK_APPS},        {Qt::Key_NumLock, VK_NUMLOCK},
    {Qt::Key_ScrollLock, VK_SCROLL},
};

// Printable keys of the US layout, shifted or not.
constexpr TLclQtKeyCode CharKeys[] = {
    {';', VK_OEM_1},      {':', VK_OEM_1},      {'=', VK_OEM_PLUS},  {'+', VK_OEM_PLUS},   {',', VK_OEM_COMMA},
    {'<', VK_OEM_COMMA},  {'-', VK_OEM_MINUS},  {'_', VK_OEM_MINUS}, {'.', VK_OEM_PERIOD}, {'>', VK_OEM_PERIOD},
    {'/', VK_OEM_2},      {'?', VK_OEM_2},      {'`', VK_OEM_3},     {'~', VK_OEM_3},      {'[', VK_OEM_4},
    {'{', VK_OEM_4},      {'\\', VK_OEM_5},     {'|', VK_OEM_5},     {']', VK_OEM_6},      {'}', VK_OEM_6},
    {'\'', VK_OEM_7},     {'"', VK_OEM_7},      {')', VK_0},         {'!', VK_0 + 1},      {'@', VK_0 + 2},
    {'#', VK_0 + 3},      {'$', VK_0 + 4},      {'%', VK_0 + 5},     {'^', VK_0 + 6},      {'&', VK_0 + 7},
    {'*', VK_0 + 8},      {'(', VK_0 + 9},
};

// The keypad's own codes (its digits are the ordinary ones).
constexpr TLclQtKeyCode KeypadKeys[] = {
    {'*', VK_MULTIPLY}, {'+', VK_ADD}, {'-', VK_SUBTRACT}, {'.', VK_DECIMAL}, {',', VK_DECIMAL}, {'/', VK_DIVIDE},
};

TLclKeyEventToVirtualKey KeyEventMapping = nullptr;

// Linear search in which the first match wins. The caller's tests treat a miss as false, so they
// rely on VK_UNKNOWN being 0.
std::uint16_t FindKey(const auto& Table, int QtKey)
{
  for (const TLclQtKeyCode& k : Table)
    if (k.QtKey == QtKey) return k.VK;
  return VK_UNKNOWN;
}

}  // namespace

std::uint16_t LclQtKeyToVirtualKey(int QtKey, Qt::KeyboardModifiers Modifiers)
{
  // The offset within the range carries over: Qt::Key_C is Key_A + 2 and gives VK_A + 2.
  if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z) return static_cast<std::uint16_t>(VK_A + (QtKey - Qt::Key_A));
  if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) return static_cast<std::uint16_t>(VK_0 + (QtKey - Qt::Key_0));
  if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24) return static_cast<std::uint16_t>(VK_F1 + (QtKey - Qt::Key_F1));
  // Must run before the CharKeys lookup, which also holds these characters: '+' gives VK_ADD with
  // the keypad modifier, VK_OEM_PLUS without. A keypad key missing from this table, such as Enter,
  // falls through to the next ones.
  if (Modifiers.testFlag(Qt::KeypadModifier))
    if (const std::uint16_t vk = FindKey(KeypadKeys, QtKey)) return vk;
  if (const std::uint16_t vk = FindKey(NamedKeys, QtKey)) return vk;
  return FindKey(CharKeys, QtKey);
}

std::span<const TLclQtKeyCode> LclNamedKeys() { return NamedKeys; }
std::span<const TLclQtKeyCode> LclKeypadKeys() { return KeypadKeys; }

std::uint16_t LclKeyEventToVirtualKey(const QKeyEvent& Event)
{
  // The mapping's answer is final: a 0 from it is not retried with the tables.
  if (KeyEventMapping) return KeyEventMapping(Event);
  return LclQtKeyToVirtualKey(Event.key(), Event.modifiers());
}

void LclSetKeyEventToVirtualKey(TLclKeyEventToVirtualKey Mapping)
{
  KeyEventMapping = Mapping;
}

TShiftState GetKeyShiftState()
{
  return LclShiftState(QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons());
}

TShiftState KeyDataToShiftState(std::intptr_t KeyData)
{
  TShiftState result = GetKeyShiftState();
  // The flag can only add ssAlt. Without it, ssAlt stays set if Alt is held now.
  if ((KeyData & KF_ALTDOWN_KEYDATA) != 0) result.Include(ssAlt);
  return result;
}

std::string GetShortHint(const std::string& Hint)
{
  // Without a bar, find gives npos and substr copies the whole hint.
  return Hint.substr(0, Hint.find('|'));
}

std::string GetLongHint(const std::string& Hint)
{
  const std::size_t bar = Hint.find('|');
  // Splits at the first bar only: "a|b|c" gives "b|c", and "a|" gives an empty text.
  return bar == std::string::npos ? Hint : Hint.substr(bar + 1);
}

TFocusState SaveFocusState()
{
  // With no focus widget the saved pointer is null, and restoring it does nothing.
  return {QApplication::focusWidget()};
}

void RestoreFocusState(const TFocusState& State)
{
  // The QPointer is null once its widget is destroyed. A hidden or disabled widget is skipped too,
  // leaving the focus where it is.
  if (State.Widget && State.Widget->isVisible() && State.Widget->isEnabled()) State.Widget->setFocus();
}
